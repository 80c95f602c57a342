// A real NSIS uninstaller whose last page asks for a restart, built here with
// makensis and installed silently into a prefix Wine made: Modern UI's
// components and directory pages, a page of our own with a "Keep settings"
// check box, the progress page and a finish page with "Reboot now" (checked)
// and "I want to manually reboot later". The program keeps its settings where
// real programs do (a key below its publisher's, a folder in the user's
// application data, a start-up value), which its uninstaller leaves. Listed
// and removed as the wizard does it in automatic mode (the runner, then the
// left-over removal from the lister's record): the restart is put off and the
// finish page pressed, the settings go (and the publisher's key they leave
// empty), nothing else in the machine changes, nothing restarts, and Wine's
// server is gone afterwards. And the same with a
// person's program open that asks to save its text when asked to close: it is
// left alone, with a line in the log saying so, and though it keeps Wine's
// server up the left-overs go, made in Wine's registry.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/cust_types.h"
#include "core/safety_net.h"
#include "foundation/core_services.h"
#include "foundation/fast_registry.h"
#include "foundation/ignore_list.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/clock.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/string_list.h"
#include "platform/window_api.h"
#include "platform/wine_programs.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/machine_diff.h"
#include "support/program_records.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"
#include "uninstall_support.h"

#ifndef VEXLO_WINE_DIALOG
#define VEXLO_WINE_DIALOG ""
#endif

namespace {

const char* const kPlannerScript = R"(Unicode true
Target amd64-unicode
!include "MUI2.nsh"
!include "nsDialogs.nsh"
Name "Wine Planner"
OutFile "wineplanner-setup.exe"
InstallDir "$PROGRAMFILES64\Wine Planner"
RequestExecutionLevel admin
Var KeepBox
Var Keep
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_DIRECTORY
UninstPage custom un.KeepPage un.KeepLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"
Function un.KeepPage
  !insertmacro MUI_HEADER_TEXT "Your settings" "Choose whether your settings stay."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Keep settings"
  Pop $KeepBox
  nsDialogs::Show
FunctionEnd
Function un.KeepLeave
  ${NSD_GetState} $KeepBox $Keep
FunctionEnd
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "wineplanner.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Wine Planner"
  CreateShortcut "$SMPROGRAMS\Wine Planner\Wine Planner.lnk" "$INSTDIR\wineplanner.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner" "DisplayName" "Wine Planner"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner" "Publisher" "Wine Test Ltd"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner" "DisplayIcon" "$INSTDIR\wineplanner.exe,0"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "Software\Wine Test Ltd\Wine Planner" "Language" "en"
  WriteRegStr HKCU "Software\Wine Test Ltd\Wine Planner\Window" "Left" "10"
  WriteRegStr HKCU "Software\Wine Test Ltd\Wine Planner\Recent" "File1" "C:\plans\garden.plan"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Wine Planner" '"$INSTDIR\wineplanner.exe" /tray'
  CreateDirectory "$APPDATA\Wine Planner"
  FileOpen $0 "$APPDATA\Wine Planner\settings.ini" w
  FileWrite $0 "[view]$\r$\nzoom=2$\r$\n"
  FileClose $0
SectionEnd
Section "un.Program files" UnProgram
  SectionIn RO
  SetRegView 64
  Delete "$INSTDIR\wineplanner.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WinePlanner"
  SetRebootFlag true
SectionEnd
Section "un.Start menu entries" UnShortcuts
  Delete "$SMPROGRAMS\Wine Planner\Wine Planner.lnk"
  RMDir "$SMPROGRAMS\Wine Planner"
SectionEnd
)";

bool InstallWinePlanner(TWinePrefix& Wine, std::string& Error) {
    return wine_programs::InstallNsisPackage(
        Wine, QStringLiteral("wineplanner"), kPlannerScript, QStringLiteral("wineplanner.exe"),
        program_records::Program(QStringLiteral("Wine Planner"), QStringLiteral("2.0.1"),
                                 QStringLiteral("Wine Test Ltd"), QStringLiteral("Wine Planner")),
        Error);
}

const QString kPublisherKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Wine Test Ltd");
const QString kSettingsKey = kPublisherKey + QStringLiteral("\\Wine Planner");
const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunValue = QStringLiteral("Wine Planner");
const QString kUninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WinePlanner");
const QString kFolder = QStringLiteral("C:\\Program Files\\Wine Planner");
// The person's program: the test dialog in its note-taking mode, below Program Files,
// where the process pass of automatic mode would end a program without a window.
const QString kNotesFolder = QStringLiteral("C:\\Program Files\\Plain Notes");
const QString kNotesCaption = QStringLiteral("Shopping list - Notes");

// What Wine itself rewrites in the machine whenever a Windows program runs in
// it, whatever the program: the values' old lines go and new ones come.
struct TWineRewrite {
    const char* Value;  // "<key>|<name>" as the registry snapshot spells the key
    const char* Why;
};
const TWineRewrite kWineRewrites[] = {
    // The display adapter's driver date: Wine's display driver writes the time of each session's start.
    {R"(hklm\system\currentcontrolset\control\class\{4d36e968-e325-11ce-bfc1-08002be10318}\0000|DriverDateData)",
     "Wine's display driver, at each start"},
    // The monitor's rectangle and work area as Wine keeps them, taken from the X
    // display the programs run on; the template was made on one of another size.
    {R"(hklm\system\currentcontrolset\enum\display\default_monitor\0000&0000\properties\{233a9ef3-afc4-4abd-b564-c32f21f1535b}\0003|)",
     "Wine's monitor rectangle, from the display"},
    {R"(hklm\system\currentcontrolset\enum\display\default_monitor\0000&0000\properties\{233a9ef3-afc4-4abd-b564-c32f21f1535b}\0004|)",
     "Wine's monitor work area, from the display"},
};

// The unexplained changes without Wine's own rewrites; a rewrite is a value's
// old line gone and a new one come, neither alone.
QStringList WithoutWinesRewrites(const QStringList& Unexplained) {
    QStringList out = Unexplained;
    for (const TWineRewrite& rewrite : kWineRewrites) {
        const QString gone = QStringLiteral("gone: VAL ") + QLatin1String(rewrite.Value) + u'|';
        const QString came = QStringLiteral("came: VAL ") + QLatin1String(rewrite.Value) + u'|';
        const auto at = [&](const QString& Start) {
            for (int i = 0; i < out.size(); ++i)
                if (out[i].startsWith(Start)) return i;
            return -1;
        };
        const int g = at(gone), c = at(came);
        if (g < 0 || c < 0) continue;
        out.removeAt(std::max(g, c));
        out.removeAt(std::min(g, c));
    }
    return out;
}

// The shown top-level windows of the process with that caption.
std::vector<HWND> ShownWindows(DWORD Pid, const QString& Caption) {
    std::vector<HWND> out;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            DWORD pid = 0;
            GetWindowThreadProcessId(Window, &pid);
            QString text;
            GetWindowTextW(Window, &text, 256);
            if (pid == Pid && IsWindowVisible(Window) && text == Caption) out.push_back(Window);
            return BOOL(1);
        },
        0);
    return out;
}

// The prefix with the planner installed, opened as the current machine as
// the wizard has it: the safety net, the ignore list and the core's services.
class RestartFinishWine : public testing::Test {
protected:
    void SetUp() override {
        const QString skip = wine_programs::NsisOnWineSkipReason(FWine);
        if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
        std::string error;
        ASSERT_TRUE(FWine.Create(error)) << error;
        ASSERT_TRUE(InstallWinePlanner(FWine, error)) << error;
        ASSERT_TRUE(QFile::exists(FWine.DriveC() + "/Program Files/Wine Planner/uninstall.exe"));
        ASSERT_TRUE(QDir().mkpath(QDir(FWine.DriveC()).filePath("vexlo")));
        SetPlatformClock(&FClock);  // Wine runs in real time
        SetWineEnvironment(FWine.Environment());
        FEnvironmentSet = true;
        QString why;
        FMachine = TMachine::Open(FWine.Path(), TMachineOptions(), why);
        ASSERT_TRUE(FMachine) << why.toStdString();
        SetCurrentMachine(FMachine.get());
        Detect64bitWindows();
        Env.AppDirs.AppDir = "C:\\vexlo\\";
        ClearSessionEndJournal();
        Tools.SafetyNet = &FNet;
        GlobalVars.GlobalIgnoreList = std::make_unique<TIgnoreList>(true);
        InstallCoreServices();
        // What the program keeps of its own, which its uninstaller does not take.
        ASSERT_TRUE(KeyExists64(kSettingsKey + "\\Window"));
        ASSERT_TRUE(KeyExists64(kSettingsKey + "\\Recent"));
        ASSERT_TRUE(ValueExists64(kRunKey, kRunValue));
        FDataFolder = GetAppDataDir() + "Wine Planner";
        ASSERT_NE(GetFileAttributesW(FDataFolder + "\\settings.ini"), INVALID_FILE_ATTRIBUTES)
            << FDataFolder.toStdString();
    }

    void TearDown() override {
        Tools.SafetyNet = nullptr;
        if (FMachine) {
            // A test that stopped half-way leaves no program of its own running.
            if (FNotes.hProcess) {
                TerminateProcess(FNotes.hProcess, 1);
                WaitForSingleObject(FNotes.hProcess, 30000);
                CloseHandle(FNotes.hProcess);
                CloseHandle(FNotes.hThread);
            }
            QString reclaim;
            ReclaimMachine(reclaim);
            SetCurrentMachine(nullptr);
            FMachine.reset();
        }
        if (FEnvironmentSet) {
            SetWineEnvironment(QProcessEnvironment());
            SetPlatformClock(&TestClock());
        }
    }

    // The planner as the wizard's list has it, its left-overs in its record.
    TInstalledApp* ListPlanner() {
        auto list = FLister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!list) return nullptr;
        FList = std::move(list);
        for (int i = 0; i < FList->Count(); ++i) {
            auto* app = static_cast<TInstalledApp*>(FList->Objects(i));
            if (app && !app->Deleted && app->Name == "Wine Planner") return app;
        }
        return nullptr;
    }

    // The removal of one listed program as the wizard runs it in automatic
    // mode: the runner with the left-over search's helpers, the button words,
    // other programs' windows asked to close, a small program's time-out.
    int RemoveAsTheWizardDoes(TInstalledApp* App, TStringList& Log) {
        THiveScrubIgnoreListBuilder builder(true);
        const auto desktops = GetAllDesktopDirs();
        const auto menus = GetAllStartMenuDirs();
        bool aborted = false;
        TAppUninstaller u(&builder, desktops.get(), menus.get(), nullptr);
        u.Setup(&Log, nullptr, true, true, &aborted);
        u.SetApp(App);
        AddEnglishWizardWords(u);
        QElapsedTimer took;
        took.start();
        const int result = u.Run(true, true, 30);
        FRunMs = took.elapsed();
        return result;
    }

    // The run ended by the uninstaller's own end, the restart put off, never chosen.
    static void ExpectFinishedWithoutRestart(const QStringList& Lines) {
        const std::string text = Lines.join('\n').toStdString();
        EXPECT_TRUE(Lines.contains(QStringLiteral("DoRun Res: 1, CPR: 0"))) << text;
        EXPECT_EQ(Count(Lines, QStringLiteral("ABORT: TIMEOUT!")), 0) << text;
        EXPECT_EQ(Count(Lines, QStringLiteral("AlternateRun")), 0) << text;
        EXPECT_GE(Count(Lines, QStringLiteral("Reboot match! Clicking \"I want to manually reboot later\"")),
                  1)
            << text;
        EXPECT_EQ(Count(Lines, QStringLiteral("Reboot match! Clicking \"Reboot now\"")), 0) << text;
        EXPECT_GE(Count(Lines, QStringLiteral("Restart put off: pressing ")), 1) << text;
        EXPECT_TRUE(Lines.contains(QStringLiteral("Final uninstallation result: 1"))) << text;
        EXPECT_TRUE(SessionEndJournal().empty());
    }

    // What the removal is to change: the program's own folders, its keys and
    // its start-up value; everything else stays.
    std::vector<TExpectedChange> PlannerChanges(bool LeftOvers) const {
        std::vector<TExpectedChange> uninstalled = {
            {TChangeKind::File, kFolder, "uninstall: its uninstaller"},
            {TChangeKind::File, GetStartMenuDir() + "Wine Planner", "uninstall: its uninstaller"},
            {TChangeKind::Key, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WinePlanner",
             "uninstall: its uninstaller"},
        };
        if (!LeftOvers) return uninstalled;
        const std::vector<TExpectedChange> leftOvers = {
            {TChangeKind::Key, "HKCU\\Software\\Wine Test Ltd\\Wine Planner", "left-overs: the settings key"},
            {TChangeKind::Key, "HKCU\\Software\\Wine Test Ltd",
             "left-overs: the publisher's key it left empty"},
            {TChangeKind::File, FDataFolder, "left-overs: the data folder"},
            {TChangeKind::Value, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|Wine Planner",
             "left-overs: the start-up value"},
        };
        uninstalled.insert(uninstalled.end(), leftOvers.begin(), leftOvers.end());
        return uninstalled;
    }

    // The program's places gone, the machine otherwise as it was.
    void ExpectPlannerGone(const TMachineSnapshot& Before, const std::vector<TExpectedChange>& Extra,
                           const QStringList& Lines, bool LeftOvers = true) {
        const std::string text = Lines.join('\n').toStdString();
        EXPECT_EQ(GetFileAttributesW(kFolder + "\\wineplanner.exe"), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(KeyExists64(kUninstallKey));
        if (LeftOvers) {
            EXPECT_FALSE(KeyExists64(kSettingsKey)) << text;
            EXPECT_FALSE(KeyExists64(kPublisherKey)) << text;
            EXPECT_FALSE(ValueExists64(kRunKey, kRunValue)) << text;
            EXPECT_EQ(GetFileAttributesW(FDataFolder), INVALID_FILE_ATTRIBUTES) << text;
        }
        std::vector<TExpectedChange> table = PlannerChanges(LeftOvers);
        table.insert(table.end(), Extra.begin(), Extra.end());
        // NSIS's uninstaller runs from a copy of itself in the user's Temp,
        // which cannot delete itself while it runs: it leaves the copy to be
        // deleted at the next restart, a pending rename of the session manager's.
        QStringList copies;
        for (const QString& user :
             QDir(FWine.DriveC() + "/users").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& copy :
                 QDir(FWine.DriveC() + "/users/" + user + "/Temp").entryList({"~nsu*.tmp"}, QDir::Dirs))
                copies << "C:\\users\\" + user + "\\Temp\\" + copy;
        EXPECT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
        for (const QString& copy : copies)
            table.push_back(
                {TChangeKind::File, copy, "uninstall: its running copy, for the next restart", true});
        table.push_back(
            {TChangeKind::Value,
             "HKLM\\System\\CurrentControlSet\\Control\\Session Manager|PendingFileRenameOperations",
             "uninstall: its running copy, for the next restart", true});
        const TMachineDiff diff =
            DiffMachine(Before, SnapshotMachine(FWine.Path()), table, {Env.AppDirs.AppDir});
        EXPECT_TRUE(WithoutWinesRewrites(diff.Unexplained).isEmpty()) << diff.Report().toStdString();
        EXPECT_TRUE(diff.NotDone.isEmpty()) << diff.Report().toStdString();
    }

    void ExpectNoServerLeft() {
        EXPECT_TRUE(TMachine::WineServerReason(FWine.Path(), QString(), FWine.Environment().value("TMPDIR"))
                        .isEmpty());
    }

    static QString GetStartMenuDir() {
        return GetAppDataDir() + "Microsoft\\Windows\\Start Menu\\Programs\\";
    }

    TWinePrefix FWine;
    TSystemClock FClock;
    TCoreFixture FCore;
    TSafetyNet FNet{QString()};
    std::unique_ptr<TMachine> FMachine;
    TInstalledAppLister FLister{false};
    std::unique_ptr<TFastStringList> FList;
    QString FDataFolder;
    PROCESS_INFORMATION FNotes{};  // the person's program, while it runs
    qint64 FRunMs = 0;
    bool FEnvironmentSet = false;
};

}  // namespace

TEST_F(RestartFinishWine, AModernUiUninstallerAskingForARestartIsFinishedWithoutOne) {
    TInstalledApp* planner = ListPlanner();
    ASSERT_TRUE(planner) << FLister.DebugSL.Text().toStdString();
    const TMachineSnapshot before = SnapshotMachine(FWine.Path());
    TStringList log;
    const int result = RemoveAsTheWizardDoes(planner, log);
    const QStringList lines = log.ToStringList();
    EXPECT_EQ(result, 1) << lines.join('\n').toStdString();
    ExpectFinishedWithoutRestart(lines);
    QString reclaim;
    ASSERT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
    EXPECT_FALSE(FMachine->ReadOnly());
    ExpectPlannerGone(before, {}, lines);
    std::printf("Restart-asking removal: the run took %.1f s\n", double(FRunMs) / 1000);
    ExpectNoServerLeft();
}

TEST_F(RestartFinishWine, APersonsProgramAskingToSaveStaysOpenThroughTheRemoval) {
    if (!QFile::exists(QStringLiteral(VEXLO_WINE_DIALOG)))
        GTEST_SKIP() << "Skipped: the test dialog was not built (no mingw-w64 cross compiler).";
    const QString notesHost = FWine.DriveC() + "/Program Files/Plain Notes/notes.exe";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(notesHost).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_WINE_DIALOG), notesHost));
    TInstalledApp* planner = ListPlanner();
    ASSERT_TRUE(planner) << FLister.DebugSL.Text().toStdString();
    const TMachineSnapshot before = SnapshotMachine(FWine.Path());

    STARTUPINFOW startup;
    PROCESS_INFORMATION& notes = FNotes;
    ASSERT_TRUE(CreateProcessW(QString(), "\"" + kNotesFolder + "\\notes.exe\" /ask", nullptr, nullptr, 0, 0,
                               nullptr, QString(), &startup, &notes))
        << CreateProcessFailureReason().toStdString();
    EXPECT_EQ(WaitForInputIdle(notes.hProcess, 30000), 0u);
    QElapsedTimer shown;
    shown.start();
    while (ShownWindows(notes.dwProcessId, kNotesCaption).empty() && shown.elapsed() < 30000) Sleep(25);
    const std::vector<HWND> notesWindows = ShownWindows(notes.dwProcessId, kNotesCaption);
    ASSERT_EQ(notesWindows.size(), 1u);

    TStringList log;
    const int result = RemoveAsTheWizardDoes(planner, log);
    const QStringList lines = log.ToStringList();
    const std::string text = lines.join('\n').toStdString();
    EXPECT_EQ(result, 1) << text;
    ExpectFinishedWithoutRestart(lines);
    // Still open, its question to its user up, its program running; and the log says why.
    // (The machine could not be taken back, so the agent was started again:
    // its windows have new handles here, Wine's own being the same.)
    EXPECT_EQ(ShownWindows(notes.dwProcessId, kNotesCaption).size(), 1u);
    EXPECT_EQ(ShownWindows(notes.dwProcessId, QStringLiteral("Notes")).size(), 1u);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(notes.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Window \"") + kNotesCaption +
        QStringLiteral("\" stays open after the close request (it may be asking its user something): left "
                       "alone, its program \"") +
        kNotesFolder + QStringLiteral("\\notes.exe\" keeps running.")))
        << text;

    // The person's program keeps Wine's server running, so the machine cannot
    // be taken back: its registry is read as Wine holds it, and the left-overs
    // go all the same, their keys deleted in Wine too.
    EXPECT_EQ(Count(lines, QStringLiteral("Wine's server stays up for programs that are open (") +
                               kNotesFolder + QStringLiteral("\\notes.exe)")),
              1)
        << text;
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& Line) {
        return Line.endsWith(QLatin1String("the left-over removal is skipped."));
    })) << text;
    EXPECT_FALSE(KeyExists64(kSettingsKey)) << text;
    EXPECT_FALSE(ValueExists64(kRunKey, kRunValue)) << text;

    // Its user ends it; then nothing of Wine's is left, and the machine read
    // again as Wine wrote it shows the program gone with its left-overs (the
    // dialog marks its start in the user's hive).
    EXPECT_TRUE(TerminateProcess(notes.hProcess, 1));
    EXPECT_EQ(WaitForSingleObject(notes.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(notes.hProcess);
    CloseHandle(notes.hThread);
    notes = PROCESS_INFORMATION{};
    QString reclaim;
    ASSERT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
    EXPECT_FALSE(FMachine->Live());
    ExpectPlannerGone(
        before, {{TChangeKind::Key, "HKCU\\Software\\Vexlo Wine Test", "the person's program's start", true}},
        lines);
    std::printf("Restart-asking removal beside a program asking to save: the run took %.1f s\n",
                double(FRunMs) / 1000);
    ExpectNoServerLeft();
}
