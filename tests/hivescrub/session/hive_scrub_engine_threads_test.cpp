// The engine and its threads under the race checker (the tsan preset runs
// these): kills and restarts in a row, and an engine destroyed while its
// crawls or its cached scanner still run. No handler may run once the engine
// is gone, and every thread has ended when its destructor returns.
#include <gtest/gtest.h>

#include <QSet>

#include "hivescrub/registry_cache.h"
#include "qstring_print.h"
#include "session_fixture.h"

namespace {

void LayOutFiles(TMachineFixture& M) {
    for (int i = 0; i < 40; ++i)
        M.Value(QStringLiteral("HKCU\\Software\\Busy\\K%1").arg(i), "File",
                QStringLiteral("C:\\Busy\\gone%1.txt").arg(i));
    M.Value("HKLM\\Software\\Busy", "Tool", "C:\\Busy Tools\\tool.exe");
}

// Records whatever reaches the window, and whether it came after the engine went.
struct TWatch {
    bool Gone = false;
    int AfterGone = 0;
    int Events = 0;
    void Attach(THiveScrubEngine& Engine) {
        auto seen = [this] {
            ++Events;
            if (Gone) ++AfterGone;
        };
        Engine.OnAddNewItem = [seen](void*, const QString&, const QString&, const TRegistryErrorEx&) {
            seen();
        };
        Engine.OnTerminate = [seen](void*, const QString&, int) { seen(); };
        Engine.OnTerminateEx = [seen](void*, const QString&, int, int) { seen(); };
        Engine.OnUpdateValues = [seen](void*, const QString&, int, int) { seen(); };
        Engine.OnUpdateScreen = [seen](void*) { seen(); };
        Engine.OnDebugEvent = [seen](void*, const QString&, int, const QString&) { seen(); };
        Engine.OnProgressEvent = [seen](void*, const QString&, int, int, int) { seen(); };
    }
};

void Serve(qint64 Milliseconds) {
    const qint64 start = TestClock().Elapsed();
    RunSession([&] { return TestClock().Elapsed() - start >= Milliseconds; });
}

}  // namespace

TEST(HiveScrubEngineThreads, KillsAndRestartsEndWithTheLastSessionOnly) {
    TSessionFixture f;
    LayOutFiles(f.Fixture());
    THiveScrubEngine& engine = f.Open();
    TIntList modules;
    for (int m : {100, 101, 102, 103, 104}) modules.add(m);
    for (int round = 0; round < 20; ++round) {
        engine.Start(&modules, QStringLiteral("K%1").arg(round));
        Serve(20 + 37 * (round % 7));  // kill at another point of the crawl each time
        engine.Kill();
    }
    ASSERT_TRUE(f.Run({100, 101, 102, 103, 104}, "Last"));
    ASSERT_TRUE(RunUntilNoThreadRuns());
    EXPECT_EQ(f.Ends, 1);
    QSet<QString> ids;
    int items = 0;
    for (const TRecordedEvent& e : f.Events) {
        if (e.Kind == "item" || e.Kind == "end" || e.Kind == "terminate") ids.insert(e.SessionID);
        if (e.Kind == "item") ++items;
    }
    EXPECT_EQ(ids, QSet<QString>({"Last"})) << "no killed session got as far as a thread's end";
    EXPECT_GE(items, 41);
    EXPECT_EQ(f.Events.back().Kind, "end");
}

TEST(HiveScrubEngineThreads, DestroyMidScanWaitsAndRunsNoHandlerAfter) {
    for (const qint64 after : {0, 15, 120, 400}) {
        TSessionFixture f;
        LayOutFiles(f.Fixture());
        f.Open();
        TWatch watch;
        watch.Attach(*f.Engine);
        TIntList modules;
        for (int m : {100, 101, 102, 103, 104, 99}) modules.add(m);
        f.Engine->Start(&modules, "S1");
        Serve(after);
        f.Engine.reset();
        watch.Gone = true;
        // Each thread has given its last sign; what is left is its own clean-up.
        EXPECT_TRUE(RunUntilNoThreadRuns(100)) << after;
        Serve(2000);
        EXPECT_EQ(watch.AfterGone, 0) << after;
        EXPECT_GT(watch.Events, 0) << after;
    }
}

TEST(HiveScrubEngineThreads, DestroyWithTheCachedScannerRunning) {
    TSessionFixture f;
    LayOutFiles(f.Fixture());
    f.Open(ssMostAggressive, 1);
    auto cache = std::make_unique<TRegistryCache>();
    for (int i = 0; i < 40; ++i)
        cache->AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Busy\\K%1").arg(i));
    for (int i = 0; i < 20; ++i)
        cache->AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Absent%1").arg(i));
    f.Configure(cache.get());
    TWatch watch;
    watch.Attach(*f.Engine);
    TIntList modules;
    for (int m : {2, 100, 101, 102, 103, 104}) modules.add(m);
    f.Engine->Start(&modules, "S1");
    EXPECT_EQ(f.Engine->ThreadsRunning(), 2) << "the cached scanner and module 2";
    Serve(1500);  // the scanner waits out its five seconds
    ASSERT_GT(RunningThreadCount(), 0);
    f.Engine.reset();
    watch.Gone = true;
    EXPECT_TRUE(RunUntilNoThreadRuns(100));
    Serve(8000);
    EXPECT_EQ(watch.AfterGone, 0);
}

// Kill stops the cached scanner too: the session's threads are all gone
// long before the scanner's five seconds are up.
TEST(HiveScrubEngineThreads, KillStopsTheCachedScanner) {
    TSessionFixture f;
    LayOutFiles(f.Fixture());
    THiveScrubEngine& engine = f.Open(ssMostAggressive, 1);
    auto cache = std::make_unique<TRegistryCache>();
    for (int i = 0; i < 60; ++i)
        cache->AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Busy\\K%1").arg(i % 40));
    for (int i = 0; i < 20; ++i)
        cache->AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Absent%1").arg(i));
    f.Configure(cache.get());
    TIntList modules;
    modules.add(100);
    engine.Start(&modules, "S1");
    Serve(500);
    const qint64 killed = TestClock().Elapsed();
    engine.Kill();
    ASSERT_TRUE(RunUntilNoThreadRuns());
    EXPECT_LT(TestClock().Elapsed() - killed, 2000);
    EXPECT_EQ(f.Ends, 0);
}

// The end a session without modules queues dies with the engine.
TEST(HiveScrubEngineThreads, AQueuedEndDiesWithTheEngine) {
    TSessionFixture f;
    f.Open();
    TWatch watch;
    watch.Attach(*f.Engine);
    f.Engine->Start(nullptr, "S1");
    const int before = watch.Events;
    f.Engine.reset();
    watch.Gone = true;
    Serve(1000);
    EXPECT_EQ(watch.AfterGone, 0);
    EXPECT_GT(before, 0);
}

// The pipeline's verdicts worked out beforehand by several threads, by the
// main thread alone, or asked for step by step: one and the same hand-on, on
// a machine of hundreds of findings of every kind the completion tells apart.
TEST(HiveScrubEngineThreads, PreparedVerdictsHandOnWhatTheStepsWouldGiveAlone) {
    TSessionFixture f;
    TMachineFixture& m = f.Fixture();
    const QString kinds[] = {"tool.exe", "core.dll", "notes.txt", "cache.tmp", "Temp\\old.bak", "movie.avi"};
    for (int i = 0; i < 240; ++i) {
        const QString key = QStringLiteral("%1\\Software\\Vendor%2\\Product %3")
                                .arg(i % 3 == 0 ? "HKCU" : "HKLM")
                                .arg(i % 7)
                                .arg(i % 40);
        m.Value(key, QStringLiteral("File%1").arg(i),
                QStringLiteral("C:\\Program Files\\Vendor%1\\%2").arg(i % 7).arg(kinds[i % 6]));
        if (i % 5 == 0)
            m.Value(key, QStringLiteral("LastFile%1").arg(i),
                    QString::fromUtf16(u"C:\\Docs\\caf\u00e9 %1.doc").arg(i));
        if (i % 11 == 0)
            m.Value(key + "\\RecentMRU", QStringLiteral("Item%1").arg(i),
                    QStringLiteral("C:\\Windows\\System32\\gone%1.dll").arg(i));
        if (i % 9 == 0)
            m.Value(QStringLiteral("HKLM\\Software\\Classes\\.ext%1\\shell\\open\\command").arg(i), QString(),
                    QStringLiteral("\"C:\\Gone\\opener%1.exe\" \"%%1\"").arg(i));
    }
    m.Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs", "MRUList",
            "C:\\Docs\\gone.doc");
    THiveScrubEngine& engine = f.Open(ssMostAggressive);
    // Each run's findings with their groups (in the order of their keys: the
    // threads' ends, and so the order findings arrive in, may differ) and its end.
    std::vector<QStringList> runs;
    for (int threads : {0, 1, -1, 4}) {
        engine.SetPreparingThreads(threads);
        f.Events.clear();
        ASSERT_TRUE(f.Run({100, 101, 102, 103, 104}));
        QStringList run;
        for (const TRecordedEvent& e : f.Events) {
            const TRegistryErrorEx& i = e.Item;
            if (e.Kind == "item")
                run << QStringList{i.Key,
                                   i.Entry,
                                   i.Value,
                                   e.Group,
                                   i.ErrorDesc,
                                   i.DetailedReason,
                                   i.LastModified,
                                   i.ShowKey,
                                   i.FileReference.ReferencedFilename,
                                   QString::number(i.Severity),
                                   QString::number(i.ErrorCode),
                                   QString::number(i.FullKey)}
                           .join(u'|');
            if (e.Kind == "end") run << QStringLiteral("end %1 %2").arg(e.A).arg(e.B);
        }
        std::sort(run.begin(), run.end());
        runs.push_back(run);
    }
    ASSERT_GT(f.Items().size(), 300u) << "enough findings for several threads";
    for (std::size_t r = 1; r < runs.size(); ++r) EXPECT_EQ(runs[r], runs[0]) << "run " << r;
}

// At the end of the run the waiting hand-overs return unrun, so a thread's
// end never reaches the engine: the thread frees itself while the engine
// still lists it. The engine destroyed after that must not reach the thread.
TEST(HiveScrubEngineThreads, AnEngineOutlivesThreadsWhoseEndWasNeverHandedOver) {
    TSessionFixture f;
    LayOutFiles(f.Fixture());
    f.Open();
    TIntList modules;
    modules.add(101);
    f.Engine->Start(&modules, "S1");
    ASSERT_EQ(f.Engine->ThreadsRunning(), 1);
    f.Engine->Kill();
    ReleaseSynchronize();
    const bool ranOut = RunUntilNoThreadRuns(5000);
    ResumeSynchronize();
    ASSERT_TRUE(ranOut);
    EXPECT_EQ(f.Ends, 0);
    f.Engine.reset();
    EXPECT_EQ(RunningThreadCount(), 0);
}

// The end of the run tells every thread to end (TerminateRunningThreads) and
// waits for them: a crawl nobody killed stops at its next key, so the
// program ends within a second, not after the whole walk.
TEST(HiveScrubEngineThreads, TheEndOfTheRunStopsACrawlThatIsStillWalking) {
    TSessionFixture f;
    constexpr int kKeys = 5000;
    for (int i = 0; i < kKeys; ++i)
        f.Fixture().Value(QStringLiteral("HKCU\\Software\\Large\\Branch%1\\Leaf%2").arg(i / 100).arg(i % 100),
                          "File", QStringLiteral("C:\\Large\\file%1.txt").arg(i));
    // A crawl at idle priority rests after each key: it walks a few keys each
    // step of the clock, far from the end of the branch after a second.
    f.Options.Idle = true;
    f.Open();
    int keys = 0;
    f.Engine->OnUpdateValues = [&](void*, const QString&, int, int Keys) { keys += Keys; };
    TIntList modules;
    modules.add(101);
    f.Engine->Start(&modules, "S1");
    Serve(1000);
    ASSERT_EQ(RunningThreadCount(), 1) << "the crawl still walks";
    ASSERT_GT(keys, 0);
    ASSERT_LT(keys, kKeys / 10);
    const int keysAtTheEnd = keys;
    const qint64 endAsked = TestClock().Elapsed();
    TerminateRunningThreads();
    ASSERT_TRUE(RunUntilNoThreadRuns(1000)) << "the crawl ran on after the end of the run";
    EXPECT_LE(TestClock().Elapsed() - endAsked, 1000);
    EXPECT_LT(keys - keysAtTheEnd, kKeys / 10) << "the walk went on after the end was asked";
}
