/*
 * Tests the program's start and shut-down code against a simulated Windows machine. Files and
 * folders are usually described first, then the machine is opened, then
 * InitProgramDirsAndSettingsManager sets up the folders, the settings and the folder verifier, and
 * DetectEnvironment fills in the rest; InitalizeApplication stands in for these calls in the later
 * tests. Results land in the process-wide records Env, Tools and GlobalVars, so the fixture resets
 * the process around each of its tests. The verifier works on its own thread and must be waited
 * for before its files are checked. The last group calls TerminateApplication and measures its
 * waits on the test clock.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>
#include <stdexcept>

#include "components/adv_outlook_list_sorter.h"
#include "core/file_verificator.h"
#include "core/message_log.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/xform.h"
#include "foundation/core_services.h"
#include "foundation/debug_log.h"
#include "foundation/filename_extractor.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/program_process.h"
#include "platform/threads.h"
#include "support/core_fixture.h"
#include "support/test_env.h"

namespace {

// Folder results are compared as plain strings, so a trailing backslash counts: A("Temp\\") is the
// form held in Env.AppDirs, while A("Temp") only serves for looking at the disk.
QString A(const QString& Relative) {
    return TCoreFixture::App(Relative);
}

// A Windows 7 machine with the program's folder; InitProgramDirsAndSettingsManager
// and the rest run on it.
class StartUpTest : public testing::Test {
protected:
    // The reset comes first so that records left by an earlier test cannot leak in. The machine is
    // described but not opened, which leaves each test free to add files and folders before it
    // calls Open().
    void SetUp() override {
        ResetProgramProcess();
        F.Machine.Windows7().Folder(TCoreFixture::AppDir());
    }
    // Runs while F still exists, because the fixture's members are destroyed only after TearDown;
    // the global records are therefore dropped before the machine they were built on.
    void TearDown() override { ResetProgramProcess(); }
    TMachine* Open() { return F.Open(); }
    // Acts on the current machine, so the tests call it after Open(). A null Value means the
    // variable is unset.
    void SetVariable(const char* Name, const QString& Value) {
        CurrentMachine()->Environment().Set(QString::fromLatin1(Name), Value);
    }

    TCoreFixture F;
};

TEST_F(StartUpTest, FixPath) {
    Open();
    struct TCase {
        const char* Label;
        QString Path;
        TAppPathType Type;
        QString Expected;
    };
    const TCase cases[] = {
        {"relative with backslashes", "\\Cache\\", aptCacheDir, A("Cache\\")},
        {"relative without", "Cache", aptCacheDir, A("Cache\\")},
        {"blanks trimmed", "  Lang  ", aptLanguageDir, A("Lang\\")},
        {"doubled backslashes", "Deep\\\\Er", aptCacheDir, A("Deep\\Er\\")},
        {"three backslashes: one pass leaves two, invalid", "\\\\Deep", aptCacheDir, A("Cache\\")},
        {"one character", "X", aptCacheDir, A("X\\")},
        {"empty: the program folder", "", aptConfigDir, TCoreFixture::AppDir()},
        {"absolute without backslash", "C:\\Data\\Cache", aptCacheDir, "C:\\Data\\Cache\\"},
        {"absolute with backslash", "C:\\Data\\Other\\", aptCacheDir, "C:\\Data\\Other\\"},
        {"invalid absolute", "C:\\bad|name", aptCacheDir, A("Cache\\")},
        {"invalid relative", "a?b", aptLanguageDir, A("Languages\\")},
        {"a drive alone is not absolute, and invalid below", "C:", aptTempDir, A("Temp\\")},
    };
    for (const TCase& c : cases) {
        const QString result = FixPath(c.Path, c.Type);
        EXPECT_EQ(result, c.Expected) << c.Label;
        // FixPath also has to create the folder it returns, not just name it; the check is limited
        // to results that can exist on disk.
        if (IsValidFilename(result)) {
            EXPECT_TRUE(F.Machine.HostExists(result)) << c.Label << ": created";
        }
    }
}

// TEMP is tried first, then TMP, and a variable counts only if its folder exists. C:\Gone is never
// created, so TEMP=C:\Gone with TMP=C:\T2 ends up below C:\T2. With neither usable, the result is
// the program's own Temp folder.
TEST_F(StartUpTest, PrepareTempDir) {
    F.Machine.Folder("C:\\T1").Folder("C:\\T2");
    Open();
    struct TCase {
        const char* Label;
        QString Temp, Tmp;  // null: unset
        QString Expected;
    };
    const TCase cases[] = {
        {"TEMP valid", "C:\\T1", "C:\\T2", "C:\\T1\\zq88HX_2013\\"},
        {"TEMP with a backslash", "C:\\T1\\", QString(), "C:\\T1\\zq88HX_2013\\"},
        {"TEMP missing, TMP valid", "C:\\Gone", "C:\\T2", "C:\\T2\\zq88HX_2013\\"},
        {"both missing", "C:\\Gone", "C:\\Gone2", A("Temp\\")},
        {"both unset", QString(), QString(), A("Temp\\")},
    };
    for (const TCase& c : cases) {
        SetVariable("TEMP", c.Temp);
        SetVariable("TMP", c.Tmp);
        EXPECT_EQ(PrepareTempDir(), c.Expected) << c.Label;
        // Both sides are booleans: the returned folder must exist in every case but the fallback.
        // PrepareTempDir creates its subfolder below a system folder, yet only names A("Temp\\")
        // and leaves its creation to the folder verifier.
        EXPECT_EQ(F.Machine.HostExists(c.Expected), c.Expected != A("Temp\\")) << c.Label;
    }
}

// MainSettings.dat decides where the settings folder lies. A value that starts with a backslash is
// taken below the program folder and an absolute one as it stands; in both cases the file must
// stay unchanged byte for byte. A bare name or an empty value is written back in the normal form.
TEST_F(StartUpTest, MainSettingsNamesTheSettingsFolder) {
    struct TCase {
        const char* Label;
        QByteArray File;  // null: no file
        QString ConfigDir;
        // For the missing file this is a null QByteArray, which Qt compares equal to an empty one,
        // so the empty file made by the verifier matches it.
        QByteArray FileAfter;
    };
    const QByteArray rewritten = "[SettingsDir]\r\n10=Data=\\Settings\\\r\n\r\n";
    const TCase cases[] = {
        {"missing", QByteArray(), A("Settings\\"), QByteArray()},
        {"no backslash: rewritten", "[SettingsDir]\r\nData=Settings\r\n", A("Settings\\"), rewritten},
        {"empty: rewritten", "[SettingsDir]\r\nData=\r\n", A("Settings\\"), rewritten},
        {"a folder of its own", "[SettingsDir]\r\nData=\\Conf\\\r\n", A("Conf\\"),
         "[SettingsDir]\r\nData=\\Conf\\\r\n"},
        {"absolute", "[SettingsDir]\r\nData=C:\\VexloSettings\r\n", "C:\\VexloSettings\\",
         "[SettingsDir]\r\nData=C:\\VexloSettings\r\n"},
    };
    for (const TCase& c : cases) {
        // A separate machine per case, so that a file rewritten by one case is not what the next
        // one reads. The class's own F stays unopened in this test.
        TCoreFixture f;
        f.Machine.Windows7().Folder(TCoreFixture::AppDir());
        if (!c.File.isNull()) f.Machine.File(A("MainSettings.dat"), c.File);
        f.Open();
        InitProgramDirsAndSettingsManager();
        EXPECT_EQ(Env.AppDirs.ConfigDir, c.ConfigDir) << c.Label;
        EXPECT_TRUE(f.Machine.HostExists(c.ConfigDir)) << c.Label;
        // A missing file is made, empty, by the folder verifier.
        Tools.ThreadedFileVerificator->WaitFor();
        EXPECT_TRUE(f.Machine.HostExists(A("MainSettings.dat"))) << c.Label;
        EXPECT_EQ(f.Machine.ReadHost(A("MainSettings.dat")), c.FileAfter) << c.Label;
        // An ASSERT because the next line dereferences the pointer; a failure ends the whole test,
        // not just this case.
        ASSERT_NE(Tools.Settings, nullptr);
        EXPECT_EQ(Tools.Settings->StorageDirectory(), c.ConfigDir) << c.Label;
    }
}

// When reading fails, the default settings folder is used, and the entry that could not be read
// must be neither replaced nor deleted.
TEST_F(StartUpTest, AnUnreadableMainSettingsIsLeftAlone) {
    F.Machine.Folder(A("MainSettings.dat"));  // a folder in its place: reading fails
    Open();
    InitProgramDirsAndSettingsManager();
    EXPECT_EQ(Env.AppDirs.ConfigDir, A("Settings\\"));
    EXPECT_TRUE(QFileInfo(F.Machine.HostPath(A("MainSettings.dat"))).isDir());
}

TEST_F(StartUpTest, ProgramFoldersAndTheVerifierLists) {
    F.Machine.Folder("C:\\T1");
    Open();
    SetVariable("TEMP", "C:\\T1");
    InitProgramDirsAndSettingsManager();
    const TAppDirs& d = Env.AppDirs;
    EXPECT_EQ(d.AppDir, TCoreFixture::AppDir());
    EXPECT_TRUE(Env.ProgramStarting);
    EXPECT_EQ(d.CacheDir, A("Cache\\"));
    EXPECT_EQ(d.LangDir, A("Languages\\"));
    EXPECT_EQ(d.TempDir, "C:\\T1\\zq88HX_2013\\");
    // The tasks, snapshot and backup folders all fall back to the program folder when nothing
    // configures them, which is why it turns up repeatedly in the list below.
    EXPECT_EQ(d.TasksDir, d.AppDir);
    EXPECT_EQ(d.SnapshotDir, d.AppDir);
    EXPECT_EQ(d.BackupDir, d.AppDir);
    EXPECT_FALSE(F.Machine.HostExists(A("Temp"))) << "the verifier makes it";

    // The comparison covers order and repeats. MustExist has nine entries, three of them the
    // program folder; ClearReadOnly is the same sequence without those three, so six remain.
    const TProgramFolderLists lists = ProgramFolderLists();
    EXPECT_EQ(lists.MustExist,
              (QStringList{A("Settings\\"), "C:\\T1\\zq88HX_2013\\", A("Languages\\"), A("Cache\\"), d.AppDir,
                           d.AppDir, A("Settings\\Preferences"), A("MainSettings.dat"), d.AppDir}));
    EXPECT_EQ(lists.ClearReadOnly,
              (QStringList{A("Settings\\"), "C:\\T1\\zq88HX_2013\\", A("Languages\\"), A("Cache\\"),
                           A("Settings\\Preferences"), A("MainSettings.dat")}))
        << "never the program folder";

    // ProgramFolderLists reads Env.AppDirs at each call, so the change shows at once. The verifier
    // already holds the lists from start-up, and the checks below compare it with the copy taken
    // before this line.
    Env.AppDirs.CacheDir = "D:\\";
    EXPECT_FALSE(ProgramFolderLists().ClearReadOnly.contains("D:\\")) << "never a drive root";

    // The folder verifier got the lists and made what was missing.
    ASSERT_NE(Tools.ThreadedFileVerificator, nullptr);
    // The verifier creates folders on its own thread; without this wait the checks below would
    // race with it.
    Tools.ThreadedFileVerificator->WaitFor();
    EXPECT_FALSE(Tools.ThreadedFileVerificator->IsProcessing());
    EXPECT_EQ(Tools.ThreadedFileVerificator->VerifyAttribList().ToStringList(), lists.ClearReadOnly);
    for (const QString& path : lists.MustExist) EXPECT_TRUE(F.Machine.HostExists(path)) << path.toStdString();
    // Neither of these two entries ends in a backslash, yet Preferences must become a folder and
    // MainSettings.dat an empty file.
    EXPECT_TRUE(QFileInfo(F.Machine.HostPath(A("Settings\\Preferences"))).isDir());
    EXPECT_EQ(F.Machine.ReadHost(A("MainSettings.dat")), QByteArray()) << "made empty";

    // The configured folders were written as defaults.
    Tools.Settings->FlushCaches();
    const QString directories = QString::fromUtf8(F.Machine.ReadHost(A("Settings\\Directories.dat")));
    EXPECT_TRUE(directories.contains("Cache=\\Cache\\")) << directories.toStdString();
    EXPECT_TRUE(directories.contains("Languages=\\Languages\\"));
}

// TEMP and TMP unset or missing: the temporary folder below the program
// folder, which the folder verifier makes.
TEST_F(StartUpTest, WithoutATemporaryFolderTheVerifierMakesTheProgramsOwn) {
    F.Machine.File(A("Languages\\English.lng"), "x", FILE_ATTRIBUTE_READONLY);
    Open();
    // Proves that the flag was really set on the simulated disk; otherwise the last check could
    // pass without the verifier having cleared anything.
    ASSERT_TRUE(GetFileAttributesW(A("Languages\\English.lng")) & FILE_ATTRIBUTE_READONLY);
    SetVariable("TEMP", "C:\\Gone");
    SetVariable("TMP", QString());
    InitProgramDirsAndSettingsManager();
    EXPECT_EQ(Env.AppDirs.TempDir, A("Temp\\"));
    Tools.ThreadedFileVerificator->WaitFor();
    EXPECT_TRUE(QFileInfo(F.Machine.HostPath(A("Temp"))).isDir());
    EXPECT_FALSE(GetFileAttributesW(A("Languages\\English.lng")) & FILE_ATTRIBUTE_READONLY)
        << "the languages folder's files lose their read-only flags";
}

// The flags depend on the arguments alone, so no machine is opened. The rows sit on the
// boundaries: version 5.2 counts as XP only on 64-bit, and on 32-bit 5.1 build 2600 is the last
// one taken for XP, 2601 already being Vista.
TEST(WindowsVersionFlags, ByVersionAndWordSize) {
    struct TCase {
        const char* Label;
        DWORD Major, Minor, Build, Platform;
        bool Win64;
        TWindowsVersionFlags Expected;
    };
    // The arguments go by position: NT4, 2000, XP, Vista, 7, 8. A 1 in third place therefore means
    // XP; no expected row sets more than one flag, and some set none.
    auto flags = [](bool NT4, bool W2k, bool XP, bool Vista, bool W7, bool W8) {
        TWindowsVersionFlags f;
        f.WinNT4 = NT4, f.Win2k = W2k, f.WinXP = XP, f.WinVista = Vista, f.Win7 = W7, f.Win8 = W8;
        return f;
    };
    const TCase cases[] = {
        {"64-bit 5.2: XP", 5, 2, 3790, 2, true, flags(0, 0, 1, 0, 0, 0)},
        {"32-bit 5.2: none", 5, 2, 3790, 2, false, flags(0, 0, 0, 0, 0, 0)},
        {"32-bit 5.1 build 2600: XP", 5, 1, 2600, 2, false, flags(0, 0, 1, 0, 0, 0)},
        {"32-bit 5.1 build 2601: Vista", 5, 1, 2601, 2, false, flags(0, 0, 0, 1, 0, 0)},
        {"32-bit 5.0: 2000", 5, 0, 2195, 2, false, flags(0, 1, 0, 0, 0, 0)},
        {"32-bit NT4", 4, 0, 1381, 2, false, flags(1, 0, 0, 0, 0, 0)},
        {"32-bit 4.0 not NT", 4, 0, 950, 1, false, flags(0, 0, 0, 0, 0, 0)},
        {"64-bit NT4 stays off", 4, 0, 1381, 2, true, flags(0, 0, 0, 0, 0, 0)},
        {"Vista", 6, 0, 6002, 2, true, flags(0, 0, 0, 1, 0, 0)},
        {"7 is also below build 7000? no", 6, 1, 7601, 2, true, flags(0, 0, 0, 0, 1, 0)},
        {"8", 6, 2, 9200, 2, false, flags(0, 0, 0, 0, 0, 1)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WindowsVersionFlags(c.Major, c.Minor, c.Build, c.Platform, c.Win64), c.Expected) << c.Label;
}

TEST_F(StartUpTest, DetectEnvironment) {
    F.Machine.File(A("DebugMode.dat"));
    Open();
    InitProgramDirsAndSettingsManager();
    // Separates the moment of detection from the earlier start-up steps, so AppStartTime matches
    // the current tick only if DetectEnvironment itself takes it.
    TestClock().Advance(500);
    DetectEnvironment();
    EXPECT_EQ(AppStartTime, GetTickCount());
    EXPECT_TRUE(Env.DebugMode);
    EXPECT_FALSE(Env.DevelopMode);
    EXPECT_EQ(DebugLog(), nullptr) << "debug mode: no log";
    const TWindowsInfo& w = Env.Information.Windows;
    EXPECT_EQ(w.VerString, "6.1.7601");
    EXPECT_TRUE(w.Win64bit);
    EXPECT_TRUE(w.Win7);
    EXPECT_FALSE(w.WinVista);
    // The same machine has Win7 set above but wvWindowsXP here; the two records are not
    // interchangeable, and code that needs the exact version has to read the flags.
    EXPECT_EQ(Env.Information.WindowsVersion, wvWindowsXP);
    EXPECT_EQ(Env.Information.Dirs.Windows, "C:\\windows\\");
    EXPECT_EQ(Env.Information.System.FixedDrives, "c");
    EXPECT_TRUE(Env.SimpleGUImode);
    EXPECT_EQ(Env.RunTimeMode, rtmNormal);
    EXPECT_EQ(Env.TransRefProgDef, "zq88/HXLite");
    EXPECT_EQ(Env.TransRefProgVer, "2.1");
    EXPECT_EQ(Env.TransRefLangVer, "3.4");
    ASSERT_TRUE(GlobalVars.OpenedForms && GlobalVars.GlobalIgnoreList && GlobalVars.GlobalIgnoreListEM);
    EXPECT_TRUE(GlobalVars.OpenedForms->Sorted());
    EXPECT_NE(Tools.FileSystemCache, nullptr);
    EXPECT_EQ(GlobalVars.HomepageUrl, "https://vexlo.invalid/services/app_enter.php?id=4&H=0");
    // HomepageUrl() follows the current base, whereas GlobalVars.HomepageUrl was filled during
    // detection. This base has no trailing slash and the one restored below has one; the path is
    // joined with a single slash either way. The base is put back so that later tests in this
    // process do not inherit it.
    SetWebServiceBase("http://test.invalid");
    EXPECT_EQ(HomepageUrl(), "http://test.invalid/services/app_enter.php?id=4&H=0");
    SetWebServiceBase("https://vexlo.invalid/");
}

TEST_F(StartUpTest, TheScanEnginesSharedObjectsAreMadeAndFreed) {
    Open();
    InitProgramDirsAndSettingsManager();
    DetectEnvironment();
    ASSERT_NE(Tools.RegistryCache, nullptr);
    EXPECT_EQ(Tools.RegistryCache->KeyCount(), 0);
    ASSERT_NE(Tools.HiveScrubIgnoreListBuilder, nullptr);
    ASSERT_NE(Tools.RegistryDataAnalyzer, nullptr);
    ASSERT_NE(Tools.RegistryErrorVerificator, nullptr);
    // Has the lists built before the reset, so that the builder is torn down with its work done
    // and not only in its fresh state.
    Tools.HiveScrubIgnoreListBuilder->BuildLists();
    EXPECT_TRUE(Tools.HiveScrubIgnoreListBuilder->ListsDone());
    // Called directly, and not left to TearDown, so that the emptied pointers can be checked.
    ResetGlobalRecords();
    EXPECT_EQ(Tools.RegistryCache, nullptr);
    EXPECT_EQ(Tools.HiveScrubIgnoreListBuilder, nullptr);
    EXPECT_EQ(Tools.RegistryDataAnalyzer, nullptr);
    EXPECT_EQ(Tools.RegistryErrorVerificator, nullptr);
}

TEST_F(StartUpTest, TheSorterGetsTheUsersDateFormat) {
    F.Machine.File(A("Settings\\Settings.dat"), "[Defaults]\r\nDateFormat=YYYY-MM-DD HH:NN\r\n");
    Open();
    // Sort_Settings is a global that may still hold a format from an earlier test; clearing it
    // shows that the value checked at the end was set by this start-up.
    Sort_Settings.DateFormat.clear();
    InitProgramDirsAndSettingsManager();
    DetectEnvironment();
    ASSERT_NE(Tools.AdvOutlookListSorter, nullptr);
    EXPECT_EQ(Tools.AdvOutlookListSorter->DateFormat(), "YYYY-MM-DD HH:NN");
    EXPECT_EQ(Sort_Settings.DateFormat, "YYYY-MM-DD HH:NN");
}

// Develop mode takes both conditions together; the two failing rows remove one at a time.
TEST(DevelopMode, NeedsTheDebuggerAndTheMarkerFile) {
    struct TCase {
        const char* Label;
        bool Debugger, Marker, Expected;
    };
    const TCase cases[] = {
        {"both", true, true, true},
        {"no debugger", false, true, false},
        {"no marker", true, false, false},
    };
    for (const TCase& c : cases) {
        TCoreFixture f;
        f.Machine.Windows7().Folder(TCoreFixture::AppDir()).Facts([&](TMachineFacts& x) {
            x.DebuggerPresent = c.Debugger ? 1 : 0;
        });
        if (c.Marker) f.Machine.File(A("Developmode.dat"));
        f.Open();
        InitProgramDirsAndSettingsManager();
        DetectEnvironment();
        EXPECT_EQ(Env.DevelopMode, c.Expected) << c.Label;
        EXPECT_FALSE(Env.DebugMode) << c.Label;
        // Without DebugMode.dat, DebugLog() returns a pseudo log, while in debug mode it returns
        // null. Code that uses the log has to cope with both.
        ASSERT_NE(DebugLog(), nullptr) << c.Label;
        EXPECT_TRUE(DebugLog()->IsPseudo()) << c.Label;
    }
}

TEST_F(StartUpTest, FirstWindowAndTheCoreServices) {
    Open();
    InitalizeApplication();
    EXPECT_EQ(GetErrorMode(), UINT(SEM_FAILCRITICALERRORS));
    // The choice is made anew at each call: 106 while Cache\FileCache.dat is absent, 153 as soon
    // as it exists.
    EXPECT_EQ(FirstWindowNumber(), 106);
    F.Machine.File(A("Cache\\FileCache.dat"), "x");
    EXPECT_EQ(FirstWindowNumber(), 153);

    Tools.Settings->AddData("Misc", "S", "k", "stored");
    // The stored value has to win over the default "def", which shows that the services read from
    // the same settings manager that was written to above.
    EXPECT_EQ(CoreServices().GetData("Misc", "S", "k", "def"), "stored");
    EXPECT_EQ(CoreServices().ProgramDir(), TCoreFixture::AppDir());
    EXPECT_EQ(CoreServices().GlobalIgnoreList(), GlobalVars.GlobalIgnoreList.get());
    EXPECT_TRUE(CoreServices().IsDangerousFile(A("Settings\\Other.dat")));
    // The exemption is narrow: only a .dat file lying directly in Preferences is not dangerous. A
    // subfolder or another extension makes it dangerous again. TerminateApplication deletes by the
    // same pattern.
    EXPECT_FALSE(CoreServices().IsDangerousFile(A("Settings\\Preferences\\p.dat")));
    EXPECT_TRUE(CoreServices().IsDangerousFile(A("Settings\\Preferences\\sub\\p.dat")));
    EXPECT_TRUE(CoreServices().IsDangerousFile(A("Settings\\Preferences\\p.txt")));
}

TEST_F(StartUpTest, TheMessageManagerAnswersForTheCoreServices) {
    Open();
    InitalizeApplication();
    ASSERT_NE(Tools.MsgManager, nullptr);
    TXForm form;
    form.setObjectName("ServicesForm");
    form.show();
    CoreServices().ShowErrorMessage(&form, "Through the services");
    ASSERT_NE(form.MessageLog(), nullptr);
    EXPECT_TRUE(form.MessageLog()->IsVisible());
    EXPECT_EQ(Tools.MsgManager->MessagesShown(), 1);
    // Only one answer is queued for two identical questions. The second call must return IDNO
    // without opening another box, hence a single box in Shown().
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_EQ(CoreServices().ShowConfirmation(&form, "Sure?", false, true), IDNO);
    EXPECT_EQ(CoreServices().ShowConfirmation(&form, "Sure?", false, true), IDNO);
    EXPECT_EQ(TestMessageBox().Shown().size(), 1u);

    Env.RunTimeMode = rtmAutomation;
    // Carries Env.RunTimeMode over to the message manager, so it is called after each change of
    // the mode.
    UpdateApplicationRunMode();
    EXPECT_TRUE(Tools.MsgManager->SilentMode());
    EXPECT_TRUE(Tools.MsgManager->SuperSilentMode());
    Env.RunTimeMode = rtmNormal;
    UpdateApplicationRunMode();
    EXPECT_FALSE(Tools.MsgManager->SilentMode());
}

class TerminateTest : public StartUpTest {
protected:
    // Lays out the Preferences files before the program starts: two that the shut-down should
    // delete, one with another extension and one in a subfolder that it should keep.
    // PerSessionOnly=True is what switches the deletion on. The wait for the verifier keeps its
    // work out of the times and files the tests measure.
    void SetUp() override {
        StartUpTest::SetUp();
        F.Machine.File(A("Settings\\Preferences\\one.dat"), "1")
            .File(A("Settings\\Preferences\\two.DAT"), "2")
            .File(A("Settings\\Preferences\\keep.txt"), "3")
            .File(A("Settings\\Preferences\\sub\\deep.dat"), "4")
            .File(A("Settings\\PrefSaving.dat"), "[AutoSaving]\r\nPerSessionOnly=True\r\n");
        Open();
        InitalizeApplication();
        Tools.ThreadedFileVerificator->WaitFor();
        Window.setObjectName("Shown");
        Window.show();
    }
    // A QWidget may only be constructed once a QApplication exists, and this member is built with
    // the fixture object, before SetUp runs.
    QWidget Window;
};

TEST_F(TerminateTest, TheFirstCallHidesDeletesWaitsAndPostsFourQuits) {
    const qint64 before = TestClock().Elapsed();
    TerminateApplication(32316, false);
    EXPECT_TRUE(Tools.MsgManager->SilentMode() && Tools.MsgManager->SuperSilentMode());
    // Two waits of 1,000 ms; each deletion waits a moment for its file.
    EXPECT_GE(TestClock().Elapsed() - before, 2000);
    // The upper bound leaves under 100 ms for deleting one.dat and two.DAT together, so a third
    // long wait would be noticed.
    EXPECT_LT(TestClock().Elapsed() - before, 2100);
    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(Env.RunTimeMode, rtmTerminated);
    EXPECT_EQ(PostedQuitMessages(), 4);
    // The first call only asks the program to quit; the flag turns true with the second call, as
    // the next test shows.
    EXPECT_FALSE(ApplicationTerminating());
    EXPECT_TRUE(Tools.Settings->ProgramAboutToTerminateOn());
    EXPECT_EQ(GetErrorMode(), UINT(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                                   SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOOPENFILEERRORBOX));
    EXPECT_FALSE(F.Machine.HostExists(A("Settings\\Preferences\\one.dat")));
    // The extension is matched without regard to case, so .DAT goes as well.
    EXPECT_FALSE(F.Machine.HostExists(A("Settings\\Preferences\\two.DAT")));
    EXPECT_TRUE(F.Machine.HostExists(A("Settings\\Preferences\\keep.txt")));
    EXPECT_TRUE(F.Machine.HostExists(A("Settings\\Preferences\\sub\\deep.dat")));
    // Settings are now written at once.
    Tools.Settings->AddData("Misc", "S", "k", "v");
    Tools.Settings->FlushCaches();
    EXPECT_TRUE(F.Machine.HostExists(A("Settings\\Misc.dat")));
    // The quit requests are still queued for the application object; left there, they could end an
    // event loop started by a later test.
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

TEST_F(TerminateTest, TheSecondCallOnlyTerminates) {
    TerminateApplication(32316, false);
    // Created after the first call, so it would vanish if the second call ran the deletion again.
    // The window is shown again for the same reason.
    F.Machine.File(A("Settings\\Preferences\\again.dat"), "5");
    Window.show();
    const qint64 before = TestClock().Elapsed();
    TerminateApplication(32316, false);
    EXPECT_EQ(TestClock().Elapsed(), before) << "no wait";
    EXPECT_TRUE(Window.isVisible()) << "not hidden again";
    EXPECT_TRUE(F.Machine.HostExists(A("Settings\\Preferences\\again.dat")));
    EXPECT_TRUE(ApplicationTerminating());
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

TEST_F(TerminateTest, AWindowsShutdownWaitsLessAndPostsNothing) {
    // Changed after start-up, so the shut-down has to read the current setting and not the one
    // loaded from the file. With no deletions there are no extra short waits, and the time below
    // can be checked exactly.
    Tools.Settings->AddData("PrefSaving", "AutoSaving", "PerSessionOnly", false);
    const qint64 before = TestClock().Elapsed();
    TerminateApplication(1, true);
    EXPECT_EQ(TestClock().Elapsed() - before, 1200);
    EXPECT_EQ(PostedQuitMessages(), 0);
    EXPECT_TRUE(F.Machine.HostExists(A("Settings\\Preferences\\one.dat"))) << "PerSessionOnly off";
}

TEST_F(TerminateTest, AnExceptionInsideEndsTheShutDownSilently) {
    TXForm form;
    form.setObjectName("Throwing");
    form.show();
    // Opens the message panel, so that the shut-down has something to empty and the resize really
    // happens.
    form.XLog_AddError("Disk full.");
    ASSERT_TRUE(form.MessageLog()->IsVisible());
    // Emptying the panels resizes the window, whose handler throws.
    form.OnResize = [](TXForm*) { throw std::runtime_error("resize failed"); };
    EXPECT_NO_THROW(TerminateApplication(32316, false));
    // Removes the handler before the form is destroyed, so that no later resize can throw outside
    // the guarded call.
    form.OnResize = nullptr;
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

// A worker that runs until it is told to stop, as the program's workers do.
class TPausingWorker : public TThread {
public:
    // Stopping has to happen in this class's destructor: the thread runs Execute and counts in
    // Rounds, and both belong to this part of the object, which is gone by the time the base
    // destructor runs. Terminate comes first, since WaitFor would otherwise wait for a loop that
    // nobody ends.
    ~TPausingWorker() override {
        Terminate();
        WaitFor();
    }
    // Atomic because the worker thread changes it while another thread may read it.
    std::atomic<int> Rounds{0};

protected:
    // The loop ends only when Pause returns false, which is how a stop request reaches the worker.
    void Execute() override {
        while (Pause(500, GetTickCount())) ++Rounds;
    }
};

TEST_F(TerminateTest, TheShutDownTellsTheRunningWorkersToStop) {
    TPausingWorker worker;
    worker.Start();
    TerminateApplication(32316, false);
    // The test never calls Terminate itself before this point, so the request must have come from
    // TerminateApplication.
    EXPECT_TRUE(worker.Terminated());
    // Being told to stop is not the same as having stopped; the wait lets Execute return before
    // Finished and the thread count are checked.
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(RunningThreadCount(), 0);
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

}  // namespace
