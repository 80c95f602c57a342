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
