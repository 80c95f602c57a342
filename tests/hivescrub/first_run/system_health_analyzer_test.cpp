#include <gtest/gtest.h>

#include "foundation/filename_extractor.h"
#include "health_analysis_fixture.h"
#include "platform/clock.h"
#include "qstring_print.h"
#include "support/test_env.h"

namespace {

const QString kCache = QStringLiteral("C:\\ProgramData\\Vexlo\\Cache\\");
const QString kJunkFile = kCache + QStringLiteral("JD.dat");

// A machine with one missing file named under each root, one in a key both
// views share, and two temporary folders.
void SmallMachine(TMachineFixture& M) {
    M.Value("HKLM\\Software\\GoneVendor\\Tool", "Path", "C:\\Program Files\\GoneTool\\gonetool.exe")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gonetool.exe", "",
               "C:\\Program Files\\GoneTool\\gonetool.exe")
        .Value("HKCU\\Software\\GoneVendor\\Viewer", "Exe", "C:\\Program Files\\GoneViewer\\viewer.exe")
        .Value("HKCR\\GoneType.Document\\shell\\open\\command", "",
               "\"C:\\Program Files\\GoneType\\gt.exe\" \"%1\"")
        .Value("HKU\\.DEFAULT\\Software\\GoneVendor\\Pad", "Exe", "C:\\Program Files\\GonePad\\pad.exe")
        .Value("HKCU\\Software\\Classes\\GoneUser.Document\\shell\\open\\command", "",
               "\"C:\\Program Files\\GoneUser\\gu.exe\" \"%1\"")
        .Folder(kCache)
        .File("C:\\Temp1\\a.tmp", "x")
        .File("C:\\Temp1\\b.TMP", "x")
        .File("C:\\Temp1\\keep.txt", "x")
        .File("C:\\Temp1\\sub\\c.chk", "x")
        .File("C:\\Temp1\\sub\\deeper\\d.tmp", "x")
        .File("C:\\Temp2\\e.gid", "x")
        .File("C:\\Temp2\\f.doc.~1", "x");
}

// As the walks spell them: the fixture's HKLM\Software is the 32-bit view's,
// a key both views share is named (and counted) once, natively, and the
// user's hive is walked as HKEY_CURRENT_USER and again below HKEY_USERS.
const QString kSharedKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gonetool.exe\\");
const QStringList kMissingKeys = {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\GoneVendor\\Tool\\",
                                  kSharedKey,
                                  "HKEY_CURRENT_USER\\Software\\GoneVendor\\Viewer\\",
                                  "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\GoneVendor\\Viewer\\",
                                  "HKEY_CLASSES_ROOT\\GoneType.Document\\shell\\open\\command\\",
                                  "HKEY_USERS\\.DEFAULT\\Software\\GoneVendor\\Pad\\",
                                  "HKEY_CLASSES_ROOT\\GoneUser.Document\\shell\\open\\command\\"};
// The keys the totals count: each key once, whichever of its names the walks
// reach it by (the user's twin below HKEY_USERS and the user's class key
// below HKEY_CURRENT_USER are the keys counted through their other names).
const int kCountedKeys = int(kMissingKeys.size()) - 1;

TStringList& Lines(TStringList& L, const QStringList& Items) {
    for (const QString& s : Items) L.Add(s);
    return L;
}

// Runs the analysis of the machine as it stands; Extra adds to it first.
struct TRun {
    explicit TRun(const std::function<void(TMachineFixture&)>& Extra = {}) {
        if (Extra) Extra(Machine.Fixture());
        Machine.Open();
        Shared = std::make_unique<THealthShared>();
    }
    TDetectedMachine Machine;
    std::unique_ptr<THealthShared> Shared;
    THealthEvents Events;
};

int ErrorsOfBareMachine() {
    TRun run([](TMachineFixture& M) { M.Folder(kCache); });
    auto a = run.Shared->Make(kCache);
    RecordEvents(*a, run.Events);
    EXPECT_TRUE(RunAnalysis(*a, run.Events));
    return run.Events.RegErrors;
}

}  // namespace

TEST(SystemHealthAnalyzer, SmallMachineWithoutDrivesCompletesOnceWithItsErrorsAndTemporaryFiles) {
    const int bare = ErrorsOfBareMachine();
    TRun run(SmallMachine);
    auto a = run.Shared->Make(kCache);
    TStringList temps;
    a->SetSettings(nullptr, &Lines(temps, {"C:\\Temp1", "C:\\Temp2\\", "C:\\NoSuchTemp"}), QString(),
                   QString(), nullptr, nullptr);
    RecordEvents(*a, run.Events);
    ASSERT_TRUE(RunAnalysis(*a, run.Events));
    const THealthEvents& e = run.Events;

    EXPECT_EQ(e.Order, QStringList({"cache", "done"}));
    EXPECT_EQ(e.Done, 1);
    EXPECT_EQ(e.RegErrors, bare + kCountedKeys);
    EXPECT_EQ(e.SeveritySum, 50 * e.RegErrors);
    // One level deep: Temp1's own two, its sub-folder's one, not the one below; Temp2's two.
    EXPECT_EQ(e.TempFiles, 5);
    for (const QString& key : kMissingKeys)
        EXPECT_TRUE(e.CacheKeys.contains(key, Qt::CaseInsensitive)) << key << "\n" << e.CacheKeys.join("\n");
    EXPECT_EQ(e.CacheKeys.filter("gonetool.exe", Qt::CaseInsensitive), QStringList({kSharedKey}));
    EXPECT_EQ(a->ThreadsStarted(), 4);

    ASSERT_FALSE(e.Progress.empty());
    EXPECT_EQ(e.Progress.front(), 0);
    EXPECT_EQ(e.Progress.back(), 100);
    for (std::size_t i = 0; i < e.Progress.size(); ++i) {
        EXPECT_GE(e.Progress[i], 0);
        EXPECT_LE(e.Progress[i], 100);
        if (i > 0) {
            EXPECT_GE(e.Progress[i], e.Progress[i - 1]) << i;
        }
    }
    // Serving more calls raises nothing more.
    RunUntilNoThreadRuns(1000);
    TestClock().Advance(100);
    CheckSynchronize();
    EXPECT_EQ(e.Done, 1);
}

TEST(SystemHealthAnalyzer, DrivesKeepEachLetterOnceInLowerCase) {
    TRun run;
    struct TCase {
        QString Given, Kept;
    };
    for (const TCase& c : {TCase{"c", "c"}, TCase{"CDc", "cd"}, TCase{"c1d:\\ e", "cde"}, TCase{"", ""},
                           TCase{"zZaA9", "za"}}) {
        auto a = run.Shared->Make(QString());
        a->SetSettings(nullptr, nullptr, c.Given, QString(), nullptr, nullptr);
        EXPECT_EQ(a->Drives(), c.Kept) << c.Given;
    }
}

TEST(SystemHealthAnalyzer, TemporaryFolderMissingOrIgnoredCountsNothing) {
    TRun run([](TMachineFixture& M) {
        M.File("C:\\Temp1\\a.tmp", "x").File("C:\\Temp1\\skipme.tmp", "x").File("C:\\Stash\\b.tmp", "x");
        // A link back into the folder is not entered, or its files would count again.
        M.Link("C:\\Temp1\\loop", "C:\\Temp1");
    });
    auto a = run.Shared->Make(QString());
    TStringList words;
    a->SetSettings(nullptr, nullptr, QString(), QString(), nullptr, &Lines(words, {"skipme", "stash"}));
    EXPECT_EQ(a->CountTempFiles("C:\\Temp1", 1), 1);
    EXPECT_EQ(a->CountTempFiles("C:\\Stash", 1), 0);
    EXPECT_EQ(a->CountTempFiles("C:\\NotThere", 1), 0);
    EXPECT_EQ(a->CountTempFiles(QString(), 1), 0);
}

TEST(SystemHealthAnalyzer, GoodJunkDataRules) {
    TRun run;
    auto a = run.Shared->Make(QString());
    struct TCase {
        QString Text;
        bool Good;
    };
    for (const TCase& c : {
             TCase{"mode:fast;level:3", true}, TCase{"some.setting.name", true},
             TCase{"%UNSET_VAR%-like-value", true}, TCase{"rate/limit/high", true},
             TCase{"abcdefghijklmnop", false},    // none of the marks
             TCase{"a:b.c:d", false},             // 7 characters
             TCase{"mode:fast\rlevel:3", false},  // CR
             TCase{QString("mode:fast") + QChar(0) + "x", false},
             TCase{"HKEY_LOCAL_MACHINE\\Software\\Thing", false}, TCase{"HKEY_LOCAL_MACHINE:Software", true},
             TCase{"C:\\Windows\\notepad.exe", false},  // names a file
         })
        EXPECT_EQ(a->IsGoodJunkData(c.Text), c.Good) << c.Text;
}

TEST(SystemHealthAnalyzer, SlowTextWithoutFileNameLandsInJunkFileAndIsReadBack) {
    const QString slow = QStringLiteral("layout:compact;pane:left");
    const QString slowPlain = QStringLiteral("compactlayoutleftpane");
    const QString slowHkey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Thing");
    const QString quick = QStringLiteral("layout:wide;pane:right");
    TRun run([&](TMachineFixture& M) {
        M.Folder(kCache)
            .Value("HKLM\\Software\\JunkVendor", "Layout", slow)
            .Value("HKLM\\Software\\JunkVendor", "Plain", slowPlain)
            .Value("HKLM\\Software\\JunkVendor", "Ref", slowHkey)
            .Value("HKLM\\Software\\JunkVendor", "Quick", quick);
    });
    auto a = run.Shared->Make(kCache);
    RecordEvents(*a, run.Events);
    a->OnJudging = [&](const QString& Text) {
        if (Text == slow || Text == slowPlain || Text == slowHkey) TestClock().Advance(25);
    };
    ASSERT_TRUE(RunAnalysis(*a, run.Events));
    bool loaded = false;
    const QStringList junk = ReadJunkFile(kJunkFile, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(junk, QStringList({slow}));

    // Handed to an analyzer, its extractor passes the text over.
    TStringList list;
    Lines(list, junk);
    TFilenameExtractor extractor;
    TStringList names;
    extractor.SetCommonData(nullptr, nullptr, nullptr, nullptr, &list);
    EXPECT_EQ(extractor.ExtractFilenames(slow, names), 0);
    TRegistryDataAnalyzer reader;
    reader.SetCommonData(nullptr, nullptr, nullptr, nullptr, &list);
    ASSERT_EQ(reader.JunkData().Count(), 1);
    EXPECT_EQ(reader.JunkData()[0], slow);
}

TEST(SystemHealthAnalyzer, JunkFileKeepsTheTwoHundredSlowestSorted) {
    QStringList texts;
    for (int i = 0; i < 201; ++i)
        texts << QStringLiteral("%1setting:value:%2").arg(QChar(u'a' + (i * 7) % 26)).arg(i);
    TRun run([&](TMachineFixture& M) {
        M.Folder(kCache);
        for (int i = 0; i < texts.size(); ++i)
            M.Value("HKLM\\Software\\JunkVendor", QString("V%1").arg(i), texts[i]);
    });
    auto a = run.Shared->Make(kCache);
    RecordEvents(*a, run.Events);
    // Text i takes 21 + i ms: text 0 is the fastest.
    a->OnJudging = [&](const QString& Text) {
        const int i = texts.indexOf(Text);
        if (i >= 0) TestClock().Advance(DWORD(21 + i));
    };
    ASSERT_TRUE(RunAnalysis(*a, run.Events));
    QStringList expected = texts.mid(1);
    std::sort(expected.begin(), expected.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(ReadJunkFile(kJunkFile), expected);
}

TEST(SystemHealthAnalyzer, NoUsableCacheFolderWritesNothingYetCompletes) {
    const QString slow = QStringLiteral("layout:compact;pane:left");
    struct TCase {
        QString CacheDir;
        QString Probe;
    };
    for (const TCase& c :
         {TCase{QString(), kJunkFile}, TCase{"C:\\NoSuchCache\\", "C:\\NoSuchCache\\JD.dat"}}) {
        TRun run([&](TMachineFixture& M) {
            M.Folder(kCache).Value("HKLM\\Software\\JunkVendor", "Layout", slow);
        });
        auto a = run.Shared->Make(c.CacheDir);
        RecordEvents(*a, run.Events);
        a->OnJudging = [&](const QString& Text) {
            if (Text == slow) TestClock().Advance(25);
        };
        ASSERT_TRUE(RunAnalysis(*a, run.Events)) << c.CacheDir;
        EXPECT_EQ(run.Events.Done, 1);
        EXPECT_TRUE(a->JunkData().Exists(slow));
        EXPECT_FALSE(run.Machine.Fixture().HostExists(c.Probe)) << c.Probe;
        EXPECT_FALSE(run.Machine.Fixture().HostExists("C:\\NoSuchCache")) << c.CacheDir;
    }
}

TEST(SystemHealthAnalyzer, DestroyAtOnceAfterStartRaisesNothing) {
    TRun run(SmallMachine);
    THealthEvents& e = run.Events;
    {
        auto a = run.Shared->Make(kCache);
        RecordEvents(*a, e);
        a->Start();
        e.Progress.clear();
    }
    // What is left of a thread that frees itself no longer touches the analyzer.
    EXPECT_TRUE(RunUntilNoThreadRuns(2000));
    RunSession([] { return false; }, 2000);
    EXPECT_TRUE(e.Progress.empty());
    EXPECT_EQ(e.Done, 0);
    EXPECT_TRUE(e.Order.isEmpty());
}

TEST(SystemHealthAnalyzer, DestroyWhileWalkersRunStopsThemAndRaisesNothing) {
    // Enough keys under one root that its walker still walks after handing
    // over its first batch of events.
    TRun run([](TMachineFixture& M) {
        SmallMachine(M);
        for (int i = 0; i < 1500; ++i) M.Key(QStringLiteral("HKCU\\Software\\Many\\K%1").arg(i));
    });
    THealthEvents& e = run.Events;
    int keys = 0;
    {
        auto a = run.Shared->Make(kCache);
        RecordEvents(*a, e);
        a->OnJudging = [&](const QString&) { ++keys; };
        a->Start();
        // Serve some of the walkers' calls, then go while they still walk: the
        // walker whose call was just served cannot end while its ends and
        // hand-overs are held, however fast the rest of the walk went.
        RunSession([&] {
            if (keys <= 40) return false;
            HoldThreadEnds();
            HoldHandOvers();
            return true;
        });
        EXPECT_GT(RunningThreadCount(), 0);
        LetHandOversGo();
        LetThreadEndsGo();
        e = THealthEvents();
    }
    const int judged = keys;
    // What is left of a thread that frees itself no longer touches the analyzer.
    EXPECT_TRUE(RunUntilNoThreadRuns(2000));
    RunSession([] { return false; }, 2000);
    EXPECT_EQ(keys, judged);
    EXPECT_EQ(e.Done, 0);
    EXPECT_TRUE(e.Progress.empty());
}

TEST(SystemHealthAnalyzer, SmallMachineWithDriveCListsItsProgramFilesAndCompletesOnce) {
    const int bare = ErrorsOfBareMachine();
    TRun run([](TMachineFixture& M) {
        SmallMachine(M);
        M.File("C:\\Program Files\\Tool\\tool.exe", "MZ")
            .File("C:\\Program Files\\Tool\\tool.log", "x")
            .File("C:\\Program Files\\Tool\\notes.txt", "x")
            .File("C:\\Program Files\\Tool\\backup\\old.exe", "MZ");
    });
    auto a = run.Shared->Make(kCache);
    TStringList temps;
    a->SetSettings(nullptr, &Lines(temps, {"C:\\Temp1", "C:\\Temp2"}), "C", QString(), nullptr, nullptr);
    RecordEvents(*a, run.Events);
    ASSERT_TRUE(RunAnalysis(*a, run.Events));
    const THealthEvents& e = run.Events;
    EXPECT_EQ(a->ThreadsStarted(), 5);
    EXPECT_EQ(e.Done, 1);
    EXPECT_EQ(e.RegErrors, bare + kCountedKeys);
    EXPECT_EQ(e.SeveritySum, 50 * e.RegErrors);
    EXPECT_EQ(e.TempFiles, 5);
    EXPECT_TRUE(e.Files.contains("c:\\program files\\tool\\tool.exe")) << e.Files.join("\n");
    EXPECT_TRUE(e.Files.contains("c:\\program files\\tool\\tool.log"));
    EXPECT_FALSE(e.Files.contains("c:\\program files\\tool\\notes.txt"));
    EXPECT_FALSE(e.Files.contains("c:\\program files\\tool\\backup\\old.exe"));
    // The registry cache comes before the results, and both only at the end.
    ASSERT_GE(e.Order.size(), 2);
    EXPECT_EQ(e.Order.mid(e.Order.size() - 2), QStringList({"cache", "done"}));
    EXPECT_EQ(e.Order.count("cache"), 1);
    ASSERT_FALSE(e.Progress.empty());
    EXPECT_EQ(e.Progress.front(), 0);
    EXPECT_EQ(e.Progress.back(), 100);
    for (std::size_t i = 1; i < e.Progress.size(); ++i) EXPECT_GE(e.Progress[i], e.Progress[i - 1]) << i;
}

TEST(SystemHealthAnalyzer, DestroyWhileWalkersAndFileCacheThreadsRunRaisesNothing) {
    TRun run([](TMachineFixture& M) {
        SmallMachine(M);
        for (int i = 0; i < 2000; ++i)
            M.File(QStringLiteral("C:\\Program Files\\Many\\f%1.dll").arg(i), "MZ");
    });
    THealthEvents& e = run.Events;
    int judged = 0;
    {
        auto a = run.Shared->Make(kCache);
        a->SetSettings(nullptr, nullptr, "c", QString(), nullptr, nullptr);
        RecordEvents(*a, e);
        a->OnJudging = [&](const QString&) { ++judged; };
        a->Start();
        // A first batch is in and the file-cache thread has many more to list.
        RunSession([&] { return judged > 20 && !e.Files.isEmpty(); });
        ASSERT_LT(e.Files.size(), 1000);
        ASSERT_LT(e.Progress.back(), 100);
        e = THealthEvents();
    }
    const int before = judged;
    // What is left of a thread that frees itself no longer touches the analyzer.
    EXPECT_TRUE(RunUntilNoThreadRuns(2000));
    RunSession([] { return false; }, 2000);
    EXPECT_EQ(judged, before);
    EXPECT_EQ(e.Done, 0);
    EXPECT_TRUE(e.Order.isEmpty());
    EXPECT_TRUE(e.Progress.empty());
}

// At the end of the run the waiting hand-overs return unrun: a file-cache
// thread frees itself without its end reaching the analyzer (as when the
// set-up is closed during its analysis at the program's end). The analyzer
// destroyed after that must not reach the freed thread.
TEST(SystemHealthAnalyzer, DestroyAfterThreadsWhoseEndWasNeverHandedOver) {
    TRun run([](TMachineFixture& M) {
        SmallMachine(M);
        for (int i = 0; i < 300; ++i) M.File(QStringLiteral("C:\\Program Files\\Many\\f%1.dll").arg(i), "MZ");
    });
    THealthEvents& e = run.Events;
    auto a = run.Shared->Make(kCache);
    a->SetSettings(nullptr, nullptr, "c", QString(), nullptr, nullptr);
    RecordEvents(*a, e);
    a->Start();
    ASSERT_GT(RunningThreadCount(), 0);
    ReleaseSynchronize();
    const bool ranOut = RunUntilNoThreadRuns(60000);
    ResumeSynchronize();
    ASSERT_TRUE(ranOut);
    EXPECT_EQ(e.Done, 0);
    a.reset();
    EXPECT_EQ(RunningThreadCount(), 0);
}
