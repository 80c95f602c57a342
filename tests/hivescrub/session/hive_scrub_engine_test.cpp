// Whole scan sessions on fixture machines, run on the virtual clock: the
// threads' findings completed and handed on, the order of the events, the
// branch with the cached scanner, and the session's end in every case.
#include <gtest/gtest.h>

#include <QSet>

#include "foundation/smart_updater.h"
#include "hivescrub/registry_cache.h"
#include "qstring_print.h"
#include "session_fixture.h"

namespace {

const std::initializer_list<int> kCrawls = {100, 101, 102, 103, 104};

// The missing and the present files of a small machine.
void LayOutFiles(TMachineFixture& M, bool Win64) {
    M.File("C:\\Program Files\\Acme\\acme.exe", "MZ")
        .Value("HKLM\\Software\\Acme", "Present", "C:\\Program Files\\Acme\\acme.exe")
        .Value("HKLM\\Software\\Acme", "Gone", "C:\\Program Files\\Gone Corp\\gone.exe")
        .Value("HKCU\\Software\\Acme", "Letter", "C:\\Acme Docs\\letter.txt");
    if (!Win64) {
        TKeyOwner owner;
        owner.Kind = koDeletedAccount;
        owner.Sid = QStringLiteral("S-1-5-21-1-2-3-1003");
        owner.Account = QStringLiteral("old");
        M.Key("HKCU\\Software\\Orphan").KeyOwner("HKCU\\Software\\Orphan", owner);
    }
}

const TRecordedEvent* FindEntry(const TSessionFixture& F, const QString& KeyPart, const QString& Entry) {
    for (const TRecordedEvent& e : F.Events)
        if (e.Kind == "item" && !e.Item.FullKey && e.Item.Entry == Entry &&
            e.Item.Key.contains(KeyPart, Qt::CaseInsensitive))
            return &e;
    return nullptr;
}

int Count(const QStringList& List, const QString& Text) {
    return int(List.count(Text));
}

// The cache a window would hand in, with Keys keys.
std::unique_ptr<TRegistryCache> CacheOf(int Keys) {
    auto cache = std::make_unique<TRegistryCache>();
    for (int i = 0; i < Keys; ++i)
        cache->AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Cached%1").arg(i));
    return cache;
}

}  // namespace

class CrawlSession : public testing::TestWithParam<bool> {};

TEST_P(CrawlSession, ReportsMissingFilesInOrderAndEndsOnce) {
    const bool win64 = GetParam();
    TSessionFixture f(win64);
    LayOutFiles(f.Fixture(), win64);
    f.Open(ssMostAggressive);
    ASSERT_TRUE(f.Run(kCrawls));

    const TRecordedEvent* gone = FindEntry(f, "\\Acme\\", "Gone");
    QStringList seen;
    for (const TRecordedEvent& e : f.Events)
        if (e.Kind == "item") seen << e.Item.Key + ":" + e.Item.Entry;
    ASSERT_NE(gone, nullptr) << seen.join(" | ");
    EXPECT_EQ(gone->Item.ErrorCode, 120);
    EXPECT_EQ(gone->Group, "item 27");
    EXPECT_EQ(gone->Item.Severity, 99) << "an exe doubles 80";
    EXPECT_EQ(gone->Item.DetailedReason, "item 104");
    EXPECT_TRUE(gone->Item.ErrorDesc.startsWith("missing C:\\Program Files")) << gone->Item.ErrorDesc;
    EXPECT_TRUE(gone->Item.Key.startsWith("HKEY_LOCAL_MACHINE\\Software\\", Qt::CaseInsensitive));
    EXPECT_EQ(gone->Item.Key.contains("Wow6432Node", Qt::CaseInsensitive), win64)
        << "the 64-bit spelling of a redirected key: " << gone->Item.Key;
    const TRecordedEvent* letter = FindEntry(f, "HKEY_CURRENT_USER\\Software\\Acme\\", "Letter");
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->Item.Severity, 80);
    EXPECT_EQ(FindEntry(f, "\\Acme\\", "Present"), nullptr);
    const TRecordedEvent* orphan = f.Find("HKEY_CURRENT_USER\\Software\\Orphan\\");
    if (win64) {
        EXPECT_EQ(orphan, nullptr) << "owners are read on 32-bit Windows only";
    } else {
        ASSERT_NE(orphan, nullptr);
        EXPECT_EQ(orphan->Item.ErrorCode, 240);
        EXPECT_EQ(orphan->Group, "item 36");
        EXPECT_EQ(orphan->Item.Severity, 85);
    }

    // Each crawl ends once; every finding comes after the last thread's end,
    // and the session's end comes once, last, with their count and severities.
    const QStringList kinds = f.Kinds();
    QList<int> modules;
    int severities = 0, items = 0;
    for (const TRecordedEvent& e : f.Events) {
        if (e.Kind == "terminate") modules << e.A;
        if (e.Kind == "item") {
            severities += e.Item.Severity;
            ++items;
        }
        EXPECT_TRUE(e.SessionID == "S1") << e.Kind;
    }
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(modules, QList<int>({100, 101, 102, 103, 104}));
    EXPECT_EQ(Count(kinds, "end"), 1);
    EXPECT_EQ(kinds.last(), "end");
    EXPECT_GT(kinds.indexOf("item"), kinds.lastIndexOf("terminate"));
    EXPECT_EQ(f.Events.back().A, items);
    EXPECT_EQ(f.Events.back().B, severities);
    EXPECT_TRUE(f.Engine->SessionID().isEmpty());

    QStringList steps;
    for (const TRecordedEvent& e : f.Events) {
        if (e.Kind != "progress") continue;
        const QString step = QStringLiteral("%1/%2").arg(e.A).arg(e.C);
        if (steps.isEmpty() || steps.last() != step) steps << step;
    }
    EXPECT_EQ(steps, QStringList({"0/0", "1/0", "2/1", "2/2", "3/4", "3/3", "3/5", "3/6", "3/7"}));
}

INSTANTIATE_TEST_SUITE_P(Views, CrawlSession, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Win64" : "Win32";
                         });

// The crawls of a 64-bit machine name every key as its 64-bit view does: a
// key both views share natively, once (not again through its link below
// Wow6432Node), a key only the 32-bit view has with its Wow6432Node.
TEST(HiveScrubEngine, CrawlsNameASharedKeyOnceAndARedirectedKeyThroughWow6432Node) {
    const QString studio = QStringLiteral("C:\\Program Files\\Gone Studio\\");
    const QString appPath =
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\studio.exe");
    TSessionFixture f;
    f.Fixture()
        .Value(appPath, "", studio + "studio.exe", fv64)
        .Value(appPath, "Path", studio + "bin\\studio.dll", fv32)
        .Value("HKLM\\Software\\Gone Studio", "InstallDir",
               "C:\\Program Files (x86)\\Gone Studio\\studio.exe", fv32)
        .Value("HKLM\\Software\\Classes\\Protocols\\Handler\\gonestudio", "Module", studio + "protocol.dll",
               fv64);
    THiveScrubEngine& engine = f.Open(ssMostAggressive);
    ASSERT_TRUE(f.Run(kCrawls));
    const QString lm = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
    const QString native = lm + "Microsoft\\Windows\\CurrentVersion\\App Paths\\studio.exe\\";
    // Keys compare without regard to case: the completion spells its other names in lower case.
    const auto lower = [](QStringList Lines) {
        for (QString& line : Lines) line = line.toLower();
        Lines.sort();
        return Lines;
    };
    QStringList found;
    for (const TRegistryErrorEx& item : f.Items())
        if (item.Key.contains("Studio", Qt::CaseInsensitive))
            found << QStringLiteral("%1 | %2 | %3").arg(item.Key, item.Entry).arg(item.ErrorCode);
    // The shared class key comes from the classes root, once, as the machine's key that holds it.
    EXPECT_EQ(lower(found), lower({
                                lm + "Classes\\Protocols\\Handler\\gonestudio\\ | Module | 120",
                                native + " | @ | 120",
                                native + " | Path | 120",
                                lm + "Wow6432Node\\Gone Studio\\ | InstallDir | 120",
                            }));
    // The session's count is that of its findings; the registry cache learns the one name.
    EXPECT_EQ(f.Events.back().Kind, "end");
    EXPECT_EQ(f.Events.back().A, int(f.Items().size()));
    EXPECT_TRUE(engine.RegistryCache().ContainsKey(native));
    EXPECT_FALSE(engine.RegistryCache().ContainsKey(
        lm + "Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\studio.exe\\"));
    EXPECT_TRUE(engine.RegistryCache().ContainsKey(lm + "Wow6432Node\\Gone Studio\\"));
}

// A session that starts nothing ends all the same, once, after Start returned.
TEST(HiveScrubEngine, ASessionWithoutModulesEndsOnce) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    for (const bool absent : {true, false}) {
        f.Events.clear();
        f.Ends = 0;
        TIntList empty;
        const QString id = absent ? "absent" : "empty";
        EXPECT_TRUE(engine.Start(absent ? nullptr : &empty, id));
        EXPECT_EQ(f.Ends, 0) << "not from within Start";
        ASSERT_TRUE(RunSession([&] { return f.Ends > 0; }));
        RunSession([] { return false; }, 2000);
        ASSERT_EQ(f.Ends, 1) << id;
        EXPECT_EQ(f.Events.back().SessionID, id);
        EXPECT_EQ(f.Events.back().A, 0);
        EXPECT_EQ(f.Events.back().B, 0);
        EXPECT_TRUE(engine.SessionID().isEmpty());
    }
}

TEST(HiveScrubEngine, AnUnknownModuleRunsNothingAndEnds) {
    TSessionFixture f;
    f.Open();
    ASSERT_TRUE(f.Run({99}));
    EXPECT_EQ(f.Kinds().filter("terminate").size(), 1);
    EXPECT_EQ(f.Events.back().Kind, "end");
    for (const TRecordedEvent& e : f.Events)
        if (e.Kind == "terminate") {
            EXPECT_EQ(e.A, 99);
        }
}

TEST(HiveScrubEngine, EventsOfAnotherSessionAreIgnored) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    TRegistryError item;
    item.Key = "HKEY_CURRENT_USER\\Software\\Acme\\";
    item.Entry = "V";
    item.ErrorCode = 120;
    TIntList modules;
    modules.add(99);
    engine.Start(&modules, "S1");
    engine.Internal_OnAddNewItem(nullptr, "S0", item);
    EXPECT_EQ(engine.Errors().Count(), 0);
    engine.Internal_OnAddNewItem(nullptr, "S1", item);
    EXPECT_EQ(engine.Errors().Count(), 1);
    engine.Internal_OnTerminate(nullptr, "S0", 0);
    EXPECT_EQ(engine.ThreadsRunning(), 1);
    ASSERT_TRUE(RunSession([&] { return f.Ends > 0 && RunningThreadCount() == 0; }));
    engine.Internal_OnAddNewItem(nullptr, "S1", item);
    engine.Internal_OnTerminate(nullptr, "S1", 0);
    EXPECT_EQ(engine.Errors().Count(), 0) << "after the end every event is ignored";
    EXPECT_EQ(f.Ends, 1);
}

// The threads' count reports bring the screen up to date once more than
// 200 ms have gone by since it last was.
TEST(HiveScrubEngine, CountReportsUpdateTheScreenAtMostEvery200Ms) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    int screens = 0;
    engine.OnUpdateScreen = [&](void*) { ++screens; };
    // The pump has just run, so none runs during the few hundred ms below,
    // and the clock moves on without firing timers: the session, which starts
    // no thread, stays open until served.
    ResetSmartUpdate();
    TestClock().Charge(1000);
    SmartUpdate();
    TIntList none;
    engine.Start(&none, "S1");
    engine.Internal_OnUpdateScreen(nullptr);
    ASSERT_EQ(screens, 1);
    engine.Internal_OnUpdateValues(nullptr, "S1", 5, 1);
    TestClock().Charge(200);
    engine.Internal_OnUpdateValues(nullptr, "S1", 5, 1);
    EXPECT_EQ(screens, 1) << "200 ms are not more than 200 ms";
    TestClock().Charge(100);
    engine.Internal_OnUpdateValues(nullptr, "S1", 5, 1);
    engine.Internal_OnUpdateValues(nullptr, "S1", 5, 1);
    EXPECT_EQ(screens, 2) << "300 ms later, two count reports update the screen once";
    ASSERT_TRUE(RunSession([&] { return f.Ends > 0 && RunningThreadCount() == 0; }));
}

// Which threads a session starts: the cached scanner (-1) in place of the
// five crawls only with a cache of 50 keys, fast mode and module 100.
TEST(HiveScrubEngine, TheCachedScannerReplacesTheCrawlsInFastMode) {
    struct TCase {
        const char* Label;
        int CacheKeys, RunMode;
        std::vector<int> Modules;
        int Threads;
        bool Cached;
    };
    const std::vector<int> wizard = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};
    const TCase cases[] = {
        {"the wizard's list, fast mode", 50, 1, wizard, 11, true},
        {"the wizard's list, run mode 2", 50, 2, wizard, 16, false},
        {"a cache of 49 keys", 49, 1, wizard, 16, false},
        {"crawls without 100", 50, 1, {101, 102}, 2, false},
    };
    for (const TCase& c : cases) {
        TSessionFixture f;
        f.Fixture().Value("HKCU\\Software\\Acme", "Letter", "C:\\Acme Docs\\letter.txt");
        THiveScrubEngine& engine = f.Open(ssMostAggressive, c.RunMode);
        const auto cache = CacheOf(c.CacheKeys);
        f.Configure(cache.get());
        TIntList modules;
        for (int m : c.Modules) modules.add(m);
        engine.Start(&modules, "S1");
        EXPECT_EQ(engine.ThreadsRunning(), c.Threads + (c.Cached ? 1 : 0)) << c.Label;
        ASSERT_TRUE(RunSession([&] { return f.Ends > 0 && RunningThreadCount() == 0; })) << c.Label;
        QList<int> ended;
        for (const TRecordedEvent& e : f.Events)
            if (e.Kind == "terminate") ended << e.A;
        EXPECT_EQ(ended.size(), c.Threads + (c.Cached ? 1 : 0)) << c.Label;
        EXPECT_EQ(ended.contains(-1), c.Cached) << c.Label;
        EXPECT_EQ(ended.contains(100), !c.Cached && c.Modules.front() != 101) << c.Label;
        EXPECT_EQ(f.Ends, 1) << c.Label;
    }
}

// The crawls teach the engine's cache the keys whose values name files.
TEST(HiveScrubEngine, CrawlsTeachTheRegistryCache) {
    TSessionFixture f;
    f.Fixture()
        .Value("HKCU\\Software\\Acme", "Letter", "C:\\Acme Docs\\letter.txt")
        .Value("HKCU\\Software\\Vars", "Home", "%USERPROFILE%\\x")
        .Value("HKCU\\Software\\Plain", "Count", "12")
        .Value("HKCU\\Software\\Percent", "Share", "100%% done")
        .Value("HKCU\\Software\\Named", "C:\\Named\\tool.exe", "1")
        .Value("HKCU\\Software\\Touchpad", "Driver", "C:\\x\\Synaptics.dll");
    THiveScrubEngine& engine = f.Open();
    ASSERT_TRUE(f.Run({101}));
    EXPECT_TRUE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Named\\")) << "a value name";
    EXPECT_FALSE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Percent\\"))
        << "two percent signs side by side name no variable";
    EXPECT_FALSE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Touchpad\\"))
        << "data the built-in lists keep from every finding";
    EXPECT_TRUE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Acme\\"));
    EXPECT_TRUE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Vars\\"));
    EXPECT_FALSE(engine.RegistryCache().ContainsKey("HKEY_CURRENT_USER\\Software\\Plain\\"));
}

TEST(HiveScrubEngine, AKilledScanSendsNoEndAndASecondKillDoesNothing) {
    TSessionFixture f;
    LayOutFiles(f.Fixture(), true);
    THiveScrubEngine& engine = f.Open();
    TIntList modules;
    for (int m : kCrawls) modules.add(m);
    engine.Start(&modules, "S1");
    const qint64 started = TestClock().Elapsed();
    RunSession([&] { return TestClock().Elapsed() - started > 150; });
    engine.Kill();
    engine.Kill();
    EXPECT_TRUE(engine.Killed());
    const std::size_t atKill = f.Events.size();
    ASSERT_TRUE(RunUntilNoThreadRuns());
    RunSession([] { return false; }, 3000);
    EXPECT_EQ(f.Events.size(), atKill) << "nothing of the killed session arrives";
    EXPECT_EQ(f.Ends, 0);
    // A new session follows at once and ends normally.
    ASSERT_TRUE(f.Run({101}, "S2"));
    EXPECT_EQ(f.Ends, 1);
    EXPECT_EQ(f.Events.back().SessionID, "S2");
    EXPECT_NE(FindEntry(f, "HKEY_CURRENT_USER\\Software\\Acme\\", "Letter"), nullptr);
}

TEST(HiveScrubEngine, AKillDuringThePipelineEndsWithAnEmptySessionID) {
    TSessionFixture f;
    LayOutFiles(f.Fixture(), true);
    THiveScrubEngine& engine = f.Open();
    engine.OnAddNewItem = [&](void*, const QString& Id, const QString& Group, const TRegistryErrorEx& Item) {
        f.Events.push_back({"item", Id, Group, Item});
        engine.Kill();
    };
    ASSERT_TRUE(f.Run({100, 101}));
    EXPECT_EQ(f.Ends, 1);
    EXPECT_EQ(f.Events.back().Kind, "end");
    EXPECT_TRUE(f.Events.back().SessionID.isEmpty());
    // The hand-on looks at the kill every 100 findings: these few all go.
    EXPECT_GE(f.Kinds().filter("item").size(), 1);
}

// A worker that analyses for more than 600 s (virtual) hands nothing over;
// the session still ends, once.
TEST(HiveScrubEngine, TimedOutCrawlsHandOverNothingAndTheSessionEnds) {
    TSessionFixture f;
    LayOutFiles(f.Fixture(), true);
    f.Open();
    TIntList modules;
    for (int m : kCrawls) modules.add(m);
    f.Engine->Start(&modules, "S1");
    TestClock().SetTickCountStep(20000);  // every look at the clock costs 20 s
    const bool ended = RunSession([&] { return f.Ends > 0 && RunningThreadCount() == 0; }, qint64(1) << 40);
    TestClock().SetTickCountStep(0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(f.Ends, 1);
    EXPECT_TRUE(f.Kinds().filter("item").isEmpty());
    EXPECT_EQ(f.Events.back().A, 0);
}

// A window may start the next session from the end of the last one.
TEST(HiveScrubEngine, ASessionStartedFromTheEndOfAnotherRunsToItsEnd) {
    for (const bool withModules : {true, false}) {
        TSessionFixture f;
        THiveScrubEngine& engine = f.Open();
        TIntList next;
        if (withModules) next.add(99);
        QStringList ends;
        engine.OnTerminateEx = [&](void*, const QString& Id, int, int) {
            ends << Id;
            if (ends.size() == 1) engine.Start(&next, "S2");
        };
        TIntList first;
        first.add(99);
        engine.Start(&first, "S1");
        ASSERT_TRUE(RunSession([&] { return ends.size() >= 2 && RunningThreadCount() == 0; }, 60000))
            << withModules << ": " << ends.join(",");
        EXPECT_EQ(ends, QStringList({"S1", "S2"}));
        EXPECT_TRUE(engine.SessionID().isEmpty());
    }
}

// A thread's trace lines reach the window marked as the engine's forwarding,
// with the thread's module; the engine's own lines carry -1.
TEST(HiveScrubEngine, TraceLinesNameTheirSource) {
    TSessionFixture f;
    LayOutFiles(f.Fixture(), true);
    THiveScrubEngine& engine = f.Open();
    QStringList threadLines;
    int engineLines = 0;
    engine.OnDebugEvent = [&](void*, const QString&, int Mode, const QString& Line) {
        if (Mode == -1)
            ++engineLines;
        else
            threadLines << QString::number(Mode) + " " + Line;
    };
    engine.OnUpdateScreen = [](void*) { throw std::runtime_error("the window failed"); };
    ASSERT_TRUE(f.Run({101}));
    EXPECT_EQ(f.Ends, 1) << "a failing handler does not stop the session";
    EXPECT_GT(engineLines, 5);
    ASSERT_FALSE(threadLines.isEmpty());
    EXPECT_TRUE(
        threadLines.contains("101 THiveScrubEngine.Internal_OnDebugEvent:Exception DoOnUpdateScreen!"))
        << threadLines.join("\n");
}
