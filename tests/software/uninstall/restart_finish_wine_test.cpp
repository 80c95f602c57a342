// A real NSIS uninstaller whose last page asks for a restart, built here with
// makensis and installed silently into a prefix Wine made: Modern UI's
// components and directory pages, a page of our own with a "Keep settings"
// check box, the progress page and a finish page with "Reboot now" (checked)
// and "I want to manually reboot later". Driven by the runner in automatic
// mode, the restart is put off and the finish page pressed: the run ends by
// the uninstaller's own end, nothing restarts, and Wine's server is gone
// afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include "core/cust_types.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/string_list.h"
#include "platform/wine_programs.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"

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
    const QString setup = QDir(Wine.DriveC()).filePath(QStringLiteral("setup"));
    if (!QDir().mkpath(setup) ||
        !wine_programs::WriteHostFile(setup + QStringLiteral("/wineplanner.nsi"), kPlannerScript) ||
        !wine_programs::WriteHostFile(
            setup + QStringLiteral("/wineplanner.exe"),
            program_records::Program(QStringLiteral("Wine Planner"), QStringLiteral("2.0.1"),
                                     QStringLiteral("Wine Test Ltd"), QStringLiteral("Wine Planner")))) {
        Error = "cannot write the installer's sources";
        return false;
    }
    int exitCode = -1;
    if (!Wine.RunHost(QStringLiteral("makensis"),
                      {QStringLiteral("-V2"), setup + QStringLiteral("/wineplanner.nsi")}, Error, &exitCode))
        return false;
    if (exitCode != 0) {
        Error = "makensis failed with " + std::to_string(exitCode);
        return false;
    }
    if (!Wine.Run({QStringLiteral("C:\\setup\\wineplanner-setup.exe"), QStringLiteral("/S")}, Error,
                  &exitCode))
        return false;
    if (exitCode != 0) {
        Error = "the installer failed with " + std::to_string(exitCode);
        return false;
    }
    return Wine.WaitServer(Error);
}

int Count(const QStringList& Lines, const QString& Start) {
    int n = 0;
    for (const QString& line : Lines) n += line.startsWith(Start) ? 1 : 0;
    return n;
}

}  // namespace

TEST(RestartFinishWine, AModernUiUninstallerAskingForARestartIsFinishedWithoutOne) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "Skipped: makensis (nsis) is not installed.";
    if (WineAgentPath().isEmpty())
        GTEST_SKIP()
            << "Skipped: the mingw-w64 cross compiler is not installed, so the Wine agent was not built.";
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Skipped: Xvfb is not installed.";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(InstallWinePlanner(wine, error)) << error;
    const QString folder = wine.DriveC() + "/Program Files/Wine Planner";
    ASSERT_TRUE(QFile::exists(folder + "/uninstall.exe"));
    ASSERT_TRUE(QDir().mkpath(QDir(wine.DriveC()).filePath("vexlo")));

    TSystemClock clock;  // Wine runs in real time
    SetPlatformClock(&clock);
    SetWineEnvironment(wine.Environment());
    {
        TCoreFixture core;
        QString why;
        auto machine = TMachine::Open(wine.Path(), TMachineOptions(), why);
        ASSERT_TRUE(machine) << why.toStdString();
        SetCurrentMachine(machine.get());
        Detect64bitWindows();
        Env.AppDirs.AppDir = "C:\\vexlo\\";
        ClearSessionEndJournal();

        TInstalledAppLister lister(false);
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        TInstalledApp* planner = nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            auto* app = static_cast<TInstalledApp*>(list->Objects(i));
            if (!app->Deleted && app->Name == "Wine Planner") planner = app;
        }
        ASSERT_TRUE(planner) << lister.DebugSL.Text().toStdString();

        TStringList log;
        bool aborted = false;
        TAppUninstaller u(nullptr, nullptr, nullptr, nullptr);
        u.Setup(&log, nullptr, true, true, &aborted);
        u.SetApp(planner);
        TAppUninstaller::TLocalizedWords words;
        words.SystemNext = {"Next >", "Continue", "Yes"};
        words.SystemNo = {"No"};
        words.SystemFinish = {"OK"};
        u.AddWizardButtonWords(words);
        QElapsedTimer took;
        took.start();
        // The wizard's time-out for a small program in automatic mode.
        const int result = u.Run(true, false, 30);
        const qint64 runMs = took.elapsed();
        const QStringList lines = log.ToStringList();
        const std::string text = lines.join('\n').toStdString();
        EXPECT_EQ(result, 1) << text;
        EXPECT_TRUE(lines.contains(QStringLiteral("DoRun Res: 1, CPR: 0"))) << text;
        EXPECT_EQ(Count(lines, QStringLiteral("ABORT: TIMEOUT!")), 0) << text;
        EXPECT_EQ(Count(lines, QStringLiteral("AlternateRun")), 0) << text;
        // Put off, then finished: never the answer that restarts.
        EXPECT_GE(Count(lines, QStringLiteral("Reboot match! Clicking \"I want to manually reboot later\"")),
                  1)
            << text;
        EXPECT_EQ(Count(lines, QStringLiteral("Reboot match! Clicking \"Reboot now\"")), 0) << text;
        EXPECT_GE(Count(lines, QStringLiteral("Restart put off: pressing ")), 1) << text;
        EXPECT_TRUE(SessionEndJournal().empty());
        EXPECT_TRUE(lines.contains(QStringLiteral("Final uninstallation result: 1"))) << text;
        QString reclaim;
        ASSERT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
        EXPECT_FALSE(machine->ReadOnly());
        EXPECT_EQ(GetFileAttributesW("C:\\Program Files\\Wine Planner\\wineplanner.exe"),
                  INVALID_FILE_ATTRIBUTES);
        SetCurrentMachine(nullptr);
        machine.reset();
        std::printf("Restart-asking removal: the run took %.1f s\n", double(runMs) / 1000);
    }
    SetWineEnvironment(QProcessEnvironment());
    SetPlatformClock(&TestClock());
    // No server of Wine's is left serving the prefix, and the program is gone from its hives.
    EXPECT_TRUE(
        TMachine::WineServerReason(wine.Path(), QString(), wine.Environment().value("TMPDIR")).isEmpty());
    QFile system(wine.Path() + "/system.reg");
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    EXPECT_FALSE(system.readAll().contains("Uninstall\\\\WinePlanner]"));
    EXPECT_FALSE(QFile::exists(folder + "/wineplanner.exe"));
}
