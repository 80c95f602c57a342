// The one-time start-up job on fixture machines: its steps once whoever calls,
// the analyzer's data files (good and bad), the Dovekit left-overs, the
// uninstaller's shortcuts, the statistics and the settings files it makes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "core/core_unit.h"
#include "core/file_verificator.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/shortcut_unit.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/conversions.h"
#include "platform/machine.h"
#include "support/core_fixture.h"
#include "support/test_env.h"

namespace {

QString A(const QString& Relative) {
    return TCoreFixture::App(Relative);
}

// gtest messages stream std::string, so paths and texts go through here before they are shown on a
// failure.
std::string S(const QString& Text) {
    return Text.toStdString();
}

// The machine is laid out in SetUp, but the application stays down until a test calls Start. A
// test can therefore put files or folders in place first and see how the start deals with them.
// gtest builds a new object for each test, so F is new each time too.
class CoreUnitTest : public testing::Test {
protected:
    void SetUp() override { F.Machine.Windows7().Folder(TCoreFixture::AppDir()); }
    // The hook is global and may hold a lambda that refers to a test's local variables. Left set,
    // it would outlive them and be called by a later test.
    void TearDown() override { SetRunOnceOnStartupStepHook(nullptr); }
    // The order matters: the machine is opened before the application initialises on it, and the
    // wait keeps the verificator's background work from overlapping the test's own steps.
    void Start() {
        F.Open();
        InitalizeApplication();
        Tools.ThreadedFileVerificator->WaitFor();
    }
    // Values set through Tools.Settings may still sit in its caches, so they are flushed before
    // the section's file is read straight from the host.
    QString SettingsText(const QString& Section) {
        Tools.Settings->FlushCaches();
        return QString::fromUtf8(F.Machine.ReadHost(A("Settings\\") + Section + QStringLiteral(".dat")));
    }
    TCoreFixture F;
};

// The caller owns the list. Used as *Lines(...) inside a call, the temporary lives until that
// whole expression ends, so the callee can read it but must not keep its address.
std::unique_ptr<TFastStringList> Lines(std::initializer_list<const char*> Texts) {
    auto list = std::make_unique<TFastStringList>();
    for (const char* text : Texts) list->Add(QString::fromUtf8(text));
    return list;
}

// "ComDa.dat" as the initial set-up writes it: four sub-sections, each list
// under "0", compressed, under the common data's password.
bool WriteCommonData(const QString& File, const QString& Password = ProtectedIniFilePassword(pifCommonData)) {
    TFastIniFileEx store;
    store.AddList(QStringLiteral("CommonFileExts"), QStringLiteral("0"),
                  *Lines({".dat", ".dll", ".exe", ".txt"}));
    store.AddList(QStringLiteral("SpecialFileExts"), QStringLiteral("0"), *Lines({".backup1", ".old~1"}));
    store.AddList(QStringLiteral("FileNames"), QStringLiteral("0"),
                  *Lines({"my_data.backup1", "read-me", "x.y.backup2"}));
    store.AddList(QStringLiteral("DirNames"), QStringLiteral("0"),
                  *Lines({"my_folder", "program files", "users", "vexlo", "windows"}));
    // SaveToFile reports success as 0, which is turned here into the true that ASSERT_TRUE
    // expects.
    return store.SaveToFile(File, Password, true) == 0;
}

// "JD.dat" as the first-run analysis writes it.
bool WriteJunkData(const QString& File) {
    TFastIniFileEx store;
    store.AddList(QStringLiteral("JunkData"), QStringLiteral("0"), *Lines({"c:\\junk one", "d:\\junk two"}));
    return store.SaveToFile(File, ProtectedIniFilePassword(pifJunkData), true) == 0;
}

TEST_F(CoreUnitTest, TheStepsRunOnceWhoeverCalls) {
    Start();
    QList<int> steps;
    // Set after Start, so the list holds just what the two calls below report.
    SetRunOnceOnStartupStepHook([&](int Step) { steps << Step; });
    EXPECT_FALSE(RunOnceOnStartupDone);
    RunOnceOnStartup();  // the initial set-up's direct call
    RunOnceOnStartup();  // the after-show step's queued call
    // One comparison checks both order and count: if the second call ran the job again, the list
    // would hold twenty entries.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(RunOnceOnStartupDone);
    ASSERT_NE(Tools.SystemDirs, nullptr);
    EXPECT_EQ(Tools.SystemDirs->CacheDir(), A("Cache\\"));
}

// The folder detector reads the machine's drives and registry on a thread of
// its own, and taking the machine back from Wine replaces both: a lending
// waits for the detector to end. Here it is held at its start, so without
// the wait it would still run after the lending.
TEST_F(CoreUnitTest, TheFolderDetectorEndsBeforeTheMachineIsLent) {
    Start();
    RunOnceOnStartup();
    // The job has made its own detector by now. It is deleted first, because the pointer is about
    // to be replaced by a detector held at its start.
    delete Tools.SystemDirs;
    Tools.SystemDirs = new TSystemDirDetector(nullptr, Env.AppDirs.CacheDir, nullptr, true);
    ASSERT_TRUE(Tools.SystemDirs->ThreadRunning());
    TMachine* machine = CurrentMachine();
    ASSERT_TRUE(machine);
    QString error;
    ASSERT_TRUE(machine->Lend(QStringLiteral("Wine runs an uninstaller in it"), error))
        << error.toStdString();
    // Its end is handed to the main thread's queue.
    for (int turn = 0; turn < 100 && Tools.SystemDirs->ThreadRunning(); ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Tools.SystemDirs->ThreadRunning());
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
}

TEST_F(CoreUnitTest, SetupRDALoadsBothFilesIntoTheAnalyzer) {
    Start();
    // Both files are written after Start, so what the analyzer holds below comes from the explicit
    // SetupRDA call.
    ASSERT_TRUE(WriteCommonData(A("Cache\\ComDa.dat")));
    ASSERT_TRUE(WriteJunkData(A("Cache\\JD.dat")));
    SetupRDA();
    const TRegistryDataAnalyzer& rda = *Tools.RegistryDataAnalyzer;
    // The counts follow the lists written above: four common extensions, two special ones, three
    // file names, five folder names and two junk entries.
    EXPECT_EQ(rda.GetCommonFileExtCount(), 4);
    EXPECT_EQ(rda.GetSpecialFileExtCount(), 2);
    EXPECT_EQ(rda.CommonFileNames().Count(), 3);
    EXPECT_EQ(rda.CommonDirNames().Count(), 5);
    EXPECT_EQ(rda.JunkData().Count(), 2);
    // A look-up by text shows that the entries themselves came through, which a matching count
    // alone would not.
    EXPECT_EQ(rda.CommonDirNames().IndexOf(QStringLiteral("vexlo")) >= 0, true);
}

// Files that cannot be read give nothing, and say nothing: the analyzer keeps
// the data it had.
TEST_F(CoreUnitTest, SetupRDAWithFilesItCannotReadKeepsTheAnalyzersData) {
    Start();
    const TRegistryDataAnalyzer& rda = *Tools.RegistryDataAnalyzer;
    // Taken after Start and before any SetupRDA call here, these are the counts that every bad
    // file must leave unchanged.
    const int commonBefore = rda.GetCommonFileExtCount();
    const int specialBefore = rda.GetSpecialFileExtCount();
    const QString path = A("Cache\\ComDa.dat");
    ASSERT_TRUE(WriteCommonData(path));
    // The bytes of a valid file are kept as raw material: one case cuts them in half, another
    // repeats them.
    const QByteArray good = F.Machine.ReadHost(path);
    // Whole copies are appended until the size reaches 10 << 20, that is 10,485,760 bytes. The
    // result still begins with a complete valid file, so its start alone does not give it away.
    QByteArray huge = good;
    while (huge.size() < (10 << 20)) huge += good;
    struct TCase {
        const char* What;
        // Puts the bad file in place. The lambdas hold path, good and huge by reference, so these
        // must outlive the table.
        std::function<void()> Lay;
    };
    const TCase cases[] = {
        {"no files", [&] { QFile::remove(F.Machine.HostPath(path)); }},
        {"damaged", [&] { F.Machine.File(path, QByteArray(4000, 'Q')); }},
        {"cut in the middle", [&] { F.Machine.File(path, good.left(good.size() / 2)); }},
        {"empty", [&] { F.Machine.File(path, QByteArray()); }},
        {"of another password", [&] { WriteCommonData(path, QStringLiteral("0123456789ab")); }},
        {"10 MB", [&] { F.Machine.File(path, huge); }},
        {"a folder in its place",
         [&] {
             // A folder cannot take a name that a file still holds, and the previous case left a
             // file there.
             QFile::remove(F.Machine.HostPath(path));
             F.Machine.Folder(path);
         }},
    };
    for (const TCase& c : cases) {
        c.Lay();
        F.Machine.File(A("Cache\\JD.dat"), c.What);  // never a sealed file
        // Read anew for each case, so a message shown during one case is not blamed on the next.
        const int shown = Tools.MsgManager->MessagesShown();
        SetupRDA();
        EXPECT_EQ(rda.GetCommonFileExtCount(), commonBefore) << c.What;
        EXPECT_EQ(rda.GetSpecialFileExtCount(), specialBefore) << c.What;
        EXPECT_EQ(rda.JunkData().Count(), 0) << c.What;
        EXPECT_EQ(Tools.MsgManager->MessagesShown(), shown) << c.What;
        EXPECT_TRUE(TestMessageBox().Shown().empty()) << c.What;
        // File calls would not clear a folder away. Without this, a case added after the folder
        // one could not put its file at the same path.
        if (QFileInfo(F.Machine.HostPath(path)).isDir()) QDir(F.Machine.HostPath(path)).removeRecursively();
    }
}

TEST_F(CoreUnitTest, SetupRegistryDataAnalyzerSetsTheSetUpsOptions) {
    Start();
    // The first two options are set to the opposite of what the set-up should give, so a call that
    // did nothing would fail. RunMode gets a value that must survive.
    TScanOptions options;
    options.SafetySetting = ssMostAggressive;
    options.Windows64bits = false;
    options.RunMode = 7;
    Tools.RegistryDataAnalyzer->SetOptions(options);
    SetupRegistryDataAnalyzer();
    EXPECT_EQ(Tools.RegistryDataAnalyzer->Options().SafetySetting, ssDefault);
    EXPECT_EQ(Tools.RegistryDataAnalyzer->Options().Windows64bits, Env.Information.Windows.Win64bit);
    EXPECT_TRUE(Tools.RegistryDataAnalyzer->Options().Windows64bits) << "the fixture is 64-bit";
    EXPECT_EQ(Tools.RegistryDataAnalyzer->Options().RunMode, 7) << "the rest is kept";
}

// Each case needs a registry of its own, so the test builds a machine per turn and opens it
// without starting the application.
TEST(UnsetupDovekitor, EmptiesTheToolsBootCommandOnly) {
    struct TCase {
        const char* What;
        std::function<void(TMachineFixture&)> Lay;
        // Whether the command must be emptied. It also decides the expected type and the expected
        // SetupType.
        bool Emptied;
    };
    const QString setup = QStringLiteral("HKLM\\System\\Setup");
    const TCase cases[] = {
        {"its program in capitals, with folder and arguments",
         [&](TMachineFixture& M) { M.Value(setup, "CmdLine", "\"C:\\Tools\\DOVEKIT.EXE\" /compact /boot"); },
         true},
        {"an expandable text",
         [&](TMachineFixture& M) { M.ExpandValue(setup, "CmdLine", "%SystemDrive%\\Dovekit.exe"); }, true},
        {"another program",
         [&](TMachineFixture& M) { M.Value(setup, "CmdLine", "C:\\Windows\\system32\\oobe.exe"); }, false},
        {"a multi-text that names it",
         [&](TMachineFixture& M) { M.MultiValue(setup, "CmdLine", {"C:\\Tools\\Dovekit.exe"}); }, false},
        {"a number", [&](TMachineFixture& M) { M.DwordValue(setup, "CmdLine", 7); }, false},
        {"an empty text", [&](TMachineFixture& M) { M.Value(setup, "CmdLine", ""); }, false},
    };
    for (const TCase& c : cases) {
        TMachineFixture m;
        // Every case gets SetupType 2 and the two Run values, so the cases differ in CmdLine
        // alone.
        m.Windows7()
            .DwordValue(setup, "SetupType", 2)
            .Value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "zq88 Halvix Dovekit",
                   "C:\\Tools\\Dovekit.exe")
            .Value("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Other", "C:\\Other.exe");
        c.Lay(m);
        m.Open();
        const QString setupKey = QStringLiteral("HKEY_LOCAL_MACHINE\\System\\Setup");
        TFastRegistry before(true, 0);
        ASSERT_TRUE(before.OpenKey(setupKey)) << c.What;
        // Type and text are noted before the call, so a command that must stay is compared with
        // itself, whatever ReadStringEx gives for a number or a multi-text.
        const int type = before.GetDataTypeEx("CmdLine");
        const QString command = before.ReadStringEx("CmdLine");
        UnsetupDovekitor();
        TFastRegistry after(true, 0);
        ASSERT_TRUE(after.OpenKey(setupKey)) << c.What;
        // An emptied command becomes a plain text even if it was expandable before: type 2 turns
        // into type 1.
        EXPECT_EQ(after.GetDataTypeEx("CmdLine"), c.Emptied ? 1 /* REG_SZ */ : type) << c.What;
        EXPECT_EQ(after.ReadStringEx("CmdLine"), c.Emptied ? QString() : command) << c.What;
        // SetupType goes to 0 together with the command. For the empty text this is the telling
        // check, as its CmdLine reads the same whether or not it was rewritten.
        EXPECT_EQ(after.ReadValueEx("SetupType"), c.Emptied ? "0" : "2") << c.What;
        TFastRegistry run(true, 0);
        ASSERT_TRUE(run.OpenKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
        // The tool's Run entry goes in every case, even when the boot command belongs to another
        // program.
        EXPECT_FALSE(run.ValueExists("zq88 Halvix Dovekit")) << c.What;
        EXPECT_TRUE(run.ValueExists("Other")) << c.What;
    }
}

TEST(UnsetupDovekitor, KeysThatAreMissingSkipTheirSteps) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    UnsetupDovekitor();
    TFastRegistry registry(true, 0);
    EXPECT_FALSE(registry.OpenKey("HKEY_LOCAL_MACHINE\\System\\Setup\\Absent")) << "nothing is made";
}

// "name : value" lines of lnkinfo, the first of each name.
QHash<QString, QString> LnkInfo(const QString& HostFile) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/lnkinfo"), {HostFile});
    QHash<QString, QString> fields;
    // A tool that does not finish within 30 seconds gives an empty table, so the caller's
    // comparisons fail rather than hang.
    if (!process.waitForFinished(30000)) return fields;
    // The name stops at the first colon and loses its trailing blanks, while the value takes the
    // rest of the line, colons included. A tab, "Local path", two tabs and ": C:\x" give "Local
    // path" and "C:\x".
    static const QRegularExpression line(QStringLiteral("^\\t+([^:\\t][^:]*?)\\s*: (.*)$"));
    for (const QString& text : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch() && !fields.contains(match.captured(1)))
            fields.insert(match.captured(1), match.captured(2));
    }
    return fields;
}

TEST_F(CoreUnitTest, TheUninstallersShortcutsAreMadeWhereMissing) {
    F.Machine.Folder(A("Uninstall"));
    Start();
    SetupUninstallerShortcuts();
    const QString target = A("Uninstall\\Uninstall.exe");
    // The leading space belongs to the expected text. The closing quote is passed through A along
    // with the file name, so the whole path ends up quoted.
    const QString arguments = QStringLiteral(" /U:\"") + A("Uninstall\\uninstall.xml\"");
    for (const QString& link : {A("Uninstall.lnk"), A("Uninstall\\Uninstall.lnk")}) {
        TShortcutInfo info;
        ASSERT_TRUE(ShortcutUnit::GetShortcutInfo(link, info)) << S(link);
        EXPECT_EQ(info.Path, target) << S(link);
        EXPECT_EQ(info.Args, arguments) << S(link);
        EXPECT_EQ(info.Desc, QStringLiteral("Uninstall")) << S(link);
        EXPECT_EQ(info.WorkDir, A("Uninstall\\")) << S(link);
        // Without the tool, the checks made through ShortcutUnit above still count. With it, a
        // second and independent reader must find the same fields in the file.
        if (!QFile::exists(QStringLiteral("/usr/bin/lnkinfo"))) continue;
        const QHash<QString, QString> fields = LnkInfo(F.Machine.HostPath(link));
        EXPECT_EQ(fields.value("Local path"), target) << S(link);
        EXPECT_EQ(fields.value("Command line arguments"), arguments) << S(link);
        EXPECT_EQ(fields.value("Description"), QStringLiteral("Uninstall")) << S(link);
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/lnkinfo")))
        std::printf("lnkinfo (Debian package liblnk-utils) is not installed; its cross-check was skipped\n");
    // An existing shortcut is left as it is; without the folder only the first is made.
    F.Machine.File(A("Uninstall.lnk"), "kept");
    // The file now holds plain text that is no shortcut at all, so this call shows that existence
    // decides, not content.
    SetupUninstallerShortcuts();
    EXPECT_EQ(F.Machine.ReadHost(A("Uninstall.lnk")), QByteArray("kept"));
}

TEST_F(CoreUnitTest, WithoutTheUninstallFolderOnlyTheProgramFoldersShortcutIsMade) {
    Start();
    SetupUninstallerShortcuts();
    EXPECT_TRUE(F.Machine.HostExists(A("Uninstall.lnk")));
    // The call must not create the folder just to have a place for the second shortcut.
    EXPECT_FALSE(F.Machine.HostExists(A("Uninstall")));
}

TEST_F(CoreUnitTest, RunStatisticsCountTheStartsAndKeepTheFirstDate) {
    Start();
    const TDateTime now = DateTimeFromQt(PlatformNow());
    UpdateRunStatistics();
    // The default of -1 tells a counter that was not written from one that holds a real count.
    EXPECT_EQ(Tools.Settings->GetData("Statistics", "General", "Startups", qint32(-1)), 1);
    const double first = Tools.Settings->GetData("Statistics", "General", "FirstRun", 0.0);
    // TDateTime counts in days, so 1.0 / 86400 allows a difference of one second.
    EXPECT_NEAR(first, now, 1.0 / 86400);
    // Three days in milliseconds, 259,200,000. A first date wrongly written again would now differ
    // clearly from the stored one.
    TestClock().Advance(3 * 86400000u);
    UpdateRunStatistics();
    EXPECT_EQ(Tools.Settings->GetData("Statistics", "General", "Startups", qint32(-1)), 2);
    EXPECT_EQ(Tools.Settings->GetData("Statistics", "General", "FirstRun", 0.0), first) << "kept";
    // A stored date that rounds to 0 counts as missing, so the next call writes the current one.
    // That call also raises the counter to 3.
    Tools.Settings->AddData("Statistics", "General", "FirstRun", 0.4);
    UpdateRunStatistics();
    EXPECT_GT(Tools.Settings->GetData("Statistics", "General", "FirstRun", 0.0), now) << "0.4 rounds to 0";
    // With the statistics switched off, the fourth call must leave the counter at the 3 reached by
    // the third.
    Tools.Settings->AddData("Interface", "Settings", "ShowStats", false);
    UpdateRunStatistics();
    EXPECT_EQ(Tools.Settings->GetData("Statistics", "General", "Startups", qint32(-1)), 3) << "not counted";
}

TEST_F(CoreUnitTest, TheJobMakesTagSystemAndClearsTheRestartRequest) {
    Start();
    Tools.Settings->AddData("Misc", "ShowOnce", "RestartHX", true);
    RunOnceOnStartup();
    // The default is true, so a value that was merely removed would fail here: the job has to
    // store false.
    EXPECT_FALSE(Tools.Settings->GetData("Misc", "ShowOnce", "RestartHX", true));
    const QString tags = SettingsText("TagSystem");
    EXPECT_TRUE(tags.contains("width=331")) << S(tags);
    EXPECT_TRUE(tags.contains("height=396")) << S(tags);
    EXPECT_TRUE(tags.contains("[editor]")) << S(tags);
}

// The registry cache a previous run saved is loaded by the job, so the
// first scan starts from it; a file too small to hold one is not read.
TEST(CoreUnitJob, LoadsTheSavedRegistryCache) {
    // The two key counts are chosen to land on either side of kMinFileSize: 1000 keys give a file
    // worth reading, 3 do not.
    for (const int keys : {1000, 3}) {
        SCOPED_TRACE(keys);
        TCoreFixture f;
        f.Machine.Windows7().Folder(TCoreFixture::AppDir());
        f.Open();
        InitalizeApplication();
        Tools.ThreadedFileVerificator->WaitFor();
        // A separate cache object plays the previous run, so the application's own cache stays
        // empty until the job loads the file.
        TRegistryCache saved;
        for (int i = 0; i < keys; ++i)
            saved.AddKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tidy Notes\\Documents\\%1").arg(i));
        const QString file = Env.AppDirs.CacheDir + QStringLiteral("SysCache.dat");
        ASSERT_TRUE(saved.SaveToFile(file));
        const bool large = GetFileSize(file) > TRegistryCache::kMinFileSize;
        // Guards the premise: if the file format or the limit changed so that both files fell on
        // one side, the test would stop here instead of checking the wrong thing.
        ASSERT_EQ(large, keys == 1000) << GetFileSize(file);
        ASSERT_NE(Tools.RegistryCache, nullptr);
        ASSERT_EQ(Tools.RegistryCache->KeyCount(), 0);
        RunOnceOnStartup();
        if (!large) {
            EXPECT_EQ(Tools.RegistryCache->KeyCount(), 0);
        }
        int found = 0;
        // The keys were added without a trailing backslash and are asked for with one, so both
        // spellings must lead to the same key. Each hit adds 1, which makes 1000 for the large
        // file and 0 for the small.
        for (int i = 0; i < keys; ++i)
            found += Tools.RegistryCache->ContainsKey(
                QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tidy Notes\\Documents\\%1\\").arg(i));
        EXPECT_EQ(found, large ? keys : 0);
    }
}

TEST_F(CoreUnitTest, AnExistingTagSystemFileIsLeftAlone) {
    // Laid before Start, so neither the start nor the direct call below may replace it or add the
    // missing height.
    F.Machine.File(A("Settings\\TagSystem.dat"), "[editor]\r\nwidth=500\r\n");
    Start();
    VerifyTagSystemStorageFile();
    EXPECT_EQ(SettingsText("TagSystem"), QStringLiteral("[editor]\r\nwidth=500\r\n"));
}

TEST_F(CoreUnitTest, TheGlobalIgnoreListFillsBothListsAndTheSearchFoldersFollowTheDetector) {
    Start();
    TFastStringList words;
    // The words cover the clean-up: blanks around a drive, an empty line, and one folder in two
    // spellings. "  D:  " must come out as "D:\", as the queries below expect.
    words.AddStrings(QStringList{"  D:  ", "", "C:\\Keep\\", "c:\\keep\\", "Secret"});
    Tools.Settings->AddData("GlobalIgnoreList", "GlobalIgnoreList", words);
    UpdateGlobalVars_SearchDirs();
    EXPECT_TRUE(GlobalVars.SearchDirs->IsEmpty()) << "no detector yet";
    // The cache file starts with a UTF-8 byte order mark. The literal is split after it because C
    // is a hex digit, and "\xBF" directly followed by "C" would be read as one longer escape.
    F.Machine.File(A("Cache\\SearchDirs.dat"),
                   "\xEF\xBB\xBF"
                   "C:\\Users\\\r\nD:\\Data\\\r\n");
    RunOnceOnStartup();
    for (const char* text : {"D:\\", "C:\\Keep\\", "Secret"}) {
        EXPECT_TRUE(GlobalVars.GlobalIgnoreList->Query(QString::fromLatin1(text))) << text;
        EXPECT_TRUE(GlobalVars.GlobalIgnoreListEM->Query(QString::fromLatin1(text))) << text;
    }
    // The word "Secret" matches as a part of a longer path, not just as the whole text.
    EXPECT_TRUE(GlobalVars.GlobalIgnoreList->Query(QStringLiteral("C:\\Users\\Secret\\x")))
        << "contained words";
    EXPECT_FALSE(GlobalVars.GlobalIgnoreList->Query(QStringLiteral("C:\\Other")));
    // The detector's search folders (from its cache file while it works), the
    // ignored drive d: left out.
    EXPECT_FALSE(GlobalVars.SearchDirs->IsEmpty());
    for (const QString& dir : GlobalVars.SearchDirs->ToStringList())
        EXPECT_FALSE(dir.startsWith(QLatin1String("D:"), Qt::CaseInsensitive)) << S(dir);
}

}  // namespace
