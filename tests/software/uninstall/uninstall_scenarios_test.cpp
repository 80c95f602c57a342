// Whole runs against the scripted stand-in uninstallers on the virtual
// clock: watched in manual mode while a person presses the buttons, missing
// files and the other forms of a command, a windowless uninstaller, a
// progress page, Windows Installer, an abort, a program the machine cannot
// run, and the Installer service that must outlive a run.
#include <limits>

#include "platform/launcher.h"
#include "platform/timer.h"
#include "platform/window_api.h"
#include "support/windows/scripted_person.h"
#include "support/wine/pe_exports_image.h"
#include "uninstall_support.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
const QString kCode = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
constexpr qint64 kNoLimit = std::numeric_limits<int>::max();

TRemoval AcmeNote() {
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\uninstall.exe"};
    removal.Folders = {kFolder};
    removal.Keys = {kUninstallKey};
    return removal;
}

void Installed(TUninstallRun& R, const QString& Uninstaller, const QString& Script) {
    R.M.File(kFolder + "\\AcmeNote.exe", "MZ")
        .File(kFolder + "\\readme.txt", "hello")
        .Value(kUninstallKey, "DisplayName", "AcmeNote");
    if (!Script.isEmpty()) R.M.StandIn(Uninstaller, Script);
    R.App.Name = QStringLiteral("AcmeNote");
    R.App.InstallPath = kFolder + u'\\';
    R.App.ExeName = kFolder + "\\AcmeNote.exe";
    R.App.Uninstaller = u'"' + Uninstaller + u'"';
    R.App.UninstallerExe = Uninstaller;
}

}  // namespace

// Manual mode: the uninstaller's copy is watched while the person walks its
// pages; the runner presses nothing, and the largest time-out never expires.
TEST(UninstallScenarios, ManualModeWatchesTheNsisCopyWhileThePersonPresses) {
    TUninstallRun r;
    Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(AcmeNote()));
    TAppUninstaller& u = r.Open(true);
    TScriptedPerson person;
    person.Press(QStringLiteral("&Next >"), 40000)
        .Press(QStringLiteral("&Uninstall"), 45000)
        .Press("&Finish", 52000);
    EXPECT_EQ(u.Run(false, true, kNoLimit), 1);
    EXPECT_EQ(person.Record(), QStringList({"pressed &Next >", "pressed &Uninstall", "pressed &Finish"}));
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(
        "Uninstallation started for \"AcmeNote\" with a timeout of 2147483647 sec using method 1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Mode: Manual")));
    EXPECT_FALSE(log.contains(QStringLiteral("ABORT: TIMEOUT!")));
    EXPECT_EQ(Count(log, QStringLiteral("New Uninstaller window detected! Caption: \"AcmeNote Uninstall")),
              1);
    EXPECT_EQ(Count(log, QStringLiteral("Clicking")), 0);
    EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("IsUninstallerRunning = False")) ||
                log.contains(QStringLiteral("No window handle, quit!")));
    EXPECT_TRUE(log.contains(QStringLiteral("Uninstallation result: 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("Final uninstallation result: 1")));
    // The uninstaller did its work; the runner's own steps ran after it.
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_TRUE(log.contains("Files in installation dir before uninstallation: 3"));
    EXPECT_TRUE(log.contains("B1 \"" + kFolder + "\\uninstall.exe\" exists = False"));
    EXPECT_EQ(WindowCaptioned(QStringLiteral("AcmeNote Uninstall ")), 0u);
}

// A missing file is not found (2); only automatic mode goes on to the
// other forms, here the other Program Files folder where the file is.
TEST(UninstallScenarios, AMissingFileGivesZeroAndAlternativesOnlyInAutomaticMode) {
    for (bool automatic : {false, true}) {
        TUninstallRun r;
        Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(AcmeNote()));
        TAppUninstaller& u = r.Open(false);
        r.App.Uninstaller = QStringLiteral("C:\\Program Files\\AcmeNote\\uninstall.exe");
        EXPECT_EQ(u.Run(automatic, true, 30), 1);
        const QStringList log = r.Lines();
        EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 0, CPR: 2"))) << automatic;
        EXPECT_EQ(log.contains("AlternateRun: NU \"" + kFolder + "\\uninstall.exe\""), automatic);
        EXPECT_EQ(Count(log, QStringLiteral("Process created!")) > 0, automatic);
    }
}

// Once a form of the command has worked, the forms after it are passed over.
// This uninstaller leaves itself behind, but its program's main file goes, so
// the form that worked counts as the removal at once: the last form, the
// program's own uninstaller file, is not started once more.
TEST(UninstallScenarios, AnAlternativeThatWorkedEndsTheAlternatives) {
    TUninstallRun r;
    TRemoval removal = AcmeNote();
    removal.Files = {kFolder + "\\AcmeNote.exe"};
    removal.Folders.clear();
    Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(removal));
    TAppUninstaller& u = r.Open(false);
    r.App.Uninstaller = QStringLiteral("C:\\Program Files\\AcmeNote\\uninstall.exe");
    EXPECT_EQ(u.Run(true, true, 30), 1);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 0, CPR: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Mode: 1, Res: 1, CPR: 0")));
    // The program is gone after the first way of the form that worked, so the
    // second way is not tried.
    EXPECT_FALSE(log.contains(QStringLiteral("DoRun Mode: 2, Res: 1, CPR: 0")));
    // The other Program Files folder and the uninstaller file are the same command here.
    const QString tried = "AlternateRun: NU \"" + kFolder + "\\uninstall.exe\"";
    const int last = int(log.lastIndexOf(tried));
    ASSERT_GT(last, int(log.indexOf(tried)));
    ASSERT_LT(last + 1, log.size());
    EXPECT_EQ(log[last + 1], QStringLiteral("Skip3..."));
    // The command as given, then the form that worked, once.
    EXPECT_EQ(Count(log, QStringLiteral("Uninstall String = ")), 2) << log.join("\n").toStdString();
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
}

// An uninstaller that ends without showing a window leaves 0; the
// alternative without quotes starts it again.
TEST(UninstallScenarios, AWindowlessUninstallerRunsAgainWithoutItsQuotes) {
    TUninstallRun r;
    r.M.StandIn("C:\\tools\\silent.exe", QStringLiteral("start exit 0\n"));
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Silent");
    r.App.Uninstaller = QStringLiteral("\"C:\\tools\\silent.exe\"");
    EXPECT_EQ(u.Run(true, false, 30), 1);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 0, CPR: 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("AlternateRun: NU \"C:\\tools\\silent.exe\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Mode: 1, Res: 0, CPR: 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Mode: 2, Res: 0, CPR: 0")));
    EXPECT_EQ(Count(log, QStringLiteral("Process created!")), 3);
}

// A progress page with nothing to press: manual mode waits for it to its
// end; automatic mode takes it as the uninstaller's window in every pass,
// posts Return to it (which counts as a press, the post having gone) and so
// sees it to its end as well.
TEST(UninstallScenarios, AProgressOnlyUninstallerIsWatchedToItsEnd) {
    for (bool automatic : {false, true}) {
        TUninstallRun r;
        TRemoval removal = AcmeNote();
        removal.ProgressMs = 200000;
        Installed(r, QStringLiteral("C:\\tools\\quiet.exe"), ProgressOnlyUninstaller(removal));
        TAppUninstaller& u = r.Open();
        EXPECT_EQ(u.Run(automatic, false, 400), 1);
        const QStringList log = r.Lines();
        EXPECT_FALSE(log.contains(QStringLiteral("ABORT: TIMEOUT!"))) << automatic;
        EXPECT_EQ(Count(log, QStringLiteral("IsUninstallerRunning = True")) > 0, automatic);
        EXPECT_EQ(Count(log, QStringLiteral("Button count: 0")) > 0, automatic);
        EXPECT_EQ(log.contains(QStringLiteral("Uninstallation result: 1")), automatic);
        EXPECT_FALSE(log.contains(QStringLiteral("No interesting buttons found, quit! (ButtonsClicked: 0)")));
        EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe")) << automatic;
        EXPECT_TRUE(PidsNamed(QStringLiteral("quiet.exe")).isEmpty());
    }
}

// Automatic mode ends a hung uninstaller at its time-out, with its windows and processes.
TEST(UninstallScenarios, AHungUninstallerIsEndedAtItsTimeOut) {
    TUninstallRun r;
    TRemoval removal = AcmeNote();
    Installed(r, QStringLiteral("C:\\tools\\hung.exe"), HungUninstaller(removal));
    TAppUninstaller& u = r.Open();
    int execRes = -1;
    // The runner presses nothing yet, so the hung window is given up on as a
    // window without anything to press; the manual run below shows the time-out.
    EXPECT_LE(u.DoRun(true, 5, execRes, r.App.Uninstaller, 1), 0);
    EXPECT_TRUE(PidsNamed(QStringLiteral("hung.exe")).isEmpty());
    r.Log.Clear();
    EXPECT_EQ(u.DoRun(false, 5, execRes, r.App.Uninstaller, 1), -2);
    EXPECT_TRUE(r.Logged(QStringLiteral("ABORT: TIMEOUT!")));
    EXPECT_TRUE(PidsNamed(QStringLiteral("hung.exe")).isEmpty());
    EXPECT_TRUE(PathExists(kFolder + "\\AcmeNote.exe"));
}

// While another uninstaller is open the run does not begin, and its caption is handed over.
TEST(UninstallScenarios, CanBeRunIsFalseWhileAnotherUninstallerIsOpen) {
    TUninstallRun r;
    r.M.StandIn("C:\\tools\\foo.exe", PlainWindow(QStringLiteral("Uninstall Foo")));
    TAppUninstaller& u = r.Open();
    u.SetApp(nullptr);
    TStringList close;
    EXPECT_TRUE(u.CanBeRun(close));
    EXPECT_TRUE(close.IsEmpty());
    TStarted foo;
    StartProgram(foo, QStringLiteral("C:\\tools\\foo.exe"));
    Sleep(100);
    EXPECT_FALSE(u.CanBeRun(close));
    EXPECT_EQ(close.ToStringList(), QStringList({"Uninstall Foo"}));
    EXPECT_TRUE(r.Logged(QStringLiteral("Windows to be closed: 1")));
    EXPECT_TRUE(r.Logged(QStringLiteral("CanBeRun...")));
}

// A Windows Installer entry as the lister gives it ("/X"): its Yes/No
// question is answered Yes and the product removed; Windows Installer's service, running before the run, is
// left alone while the msiexec this run started is ended.
TEST(UninstallScenarios, AWindowsInstallerEntryIsRemovedAndTheServiceSurvives) {
    TUninstallRun r;
    TMsiProduct product;
    product.Code = kCode;
    product.Removal = AcmeNote();
    product.Removal.Files = {kFolder + "\\AcmeNote.exe"};
    product.Removal.Folders.clear();
    Installed(r, QString(), QString());
    for (const char* place : {"C:\\windows\\system32\\msiexec.exe", "C:\\windows\\syswow64\\msiexec.exe"})
        r.M.StandIn(QString::fromLatin1(place), MsiexecStandIn({product}));
    r.M.Process(790, 4, "C:\\Windows\\System32\\services.exe")
        .Process(800, 790, "C:\\Windows\\System32\\msiexec.exe");
    TAppUninstaller& u = r.Open(true);
    r.App.Uninstaller = "MsiExec.exe /X" + kCode;
    r.App.UninstallerExe = QStringLiteral("MsiExec.exe");
    EXPECT_EQ(u.Run(true, false, 30), 1);
    const QStringList log = r.Lines();
    // The question is answered Yes and the progress watched: no other form is needed.
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"Yes\", Score: 1300 (i=1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Uninstallation result: 1")));
    EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0);
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_TRUE(PathExists(kFolder + "\\readme.txt"));
    EXPECT_TRUE(Running(800));
    EXPECT_EQ(PidsNamed(QStringLiteral("msiexec.exe")), QList<DWORD>({800}));
    EXPECT_EQ(WindowCaptioned(QStringLiteral("Windows Installer")), 0u);
    // Outside a run's bounds the same name would take the service too.
    EXPECT_TRUE(u.KillProcessByExename(QStringLiteral("MsiExec.exe")));
    EXPECT_FALSE(Running(800));
}

// Ending by name keeps to what this run owns: a rundll32 that was running
// before stays, the one the uninstaller started ends with it.
TEST(UninstallScenarios, EndingByNameKeepsToWhatTheRunStarted) {
    TUninstallRun r;
    r.M.Process(810, 4, "C:\\Windows\\System32\\rundll32.exe")
        .Process(811, 4, "C:\\tools\\helper.exe")
        .StandIn("C:\\Windows\\System32\\rundll32.exe", PlainWindow(QStringLiteral("Remove Gadget")))
        .StandIn("C:\\Windows\\SysWOW64\\rundll32.exe", PlainWindow(QStringLiteral("Remove Gadget")));
    TAppUninstaller& u = r.Open(false);
    r.App.Name = QStringLiteral("Gadget");
    r.App.Uninstaller = QStringLiteral("rundll32.exe C:\\tools\\gadget.dll,Uninstall");
    EXPECT_EQ(u.Run(false, false, 5), 1);
    EXPECT_TRUE(Running(810));
    EXPECT_TRUE(Running(811));
    EXPECT_EQ(PidsNamed(QStringLiteral("rundll32.exe")), QList<DWORD>({810}));
}

// The user's abort stops the watching and leaves the program as it is: no
// left-over removal, and the wizard neither counts nor announces it.
TEST(UninstallScenarios, AnAbortMidRunRemovesNothing) {
    TUninstallRun r;
    Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(AcmeNote()));
    TAppUninstaller& u = r.Open();
    TTimer abort;
    abort.SetInterval(40000);
    abort.OnTimer = [&](TTimer* Sender) {
        r.Aborted = true;
        Sender->SetEnabled(false);
    };
    abort.SetEnabled(true);
    EXPECT_EQ(u.Run(false, true, kNoLimit), 0);
    const QStringList log = r.Lines();
    EXPECT_EQ(Count(log, QStringLiteral("Finalize Uninstallation")), 0);
    EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0);
    EXPECT_EQ(u.LeftOverRemovalSkipped(), QStringLiteral("aborted by the user"));
    EXPECT_TRUE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_TRUE(PathExists(kFolder + "\\readme.txt"));
    // Later programs are not started either.
    EXPECT_EQ(u.Run(true, true, 30), 0);
    EXPECT_EQ(Count(r.Lines(), QStringLiteral("Starting Uninstaller")), 1);
}

// A real Windows program on a machine served by stand-ins only cannot run:
// nothing of the intact program is removed, and the launcher's reason is logged.
TEST(UninstallScenarios, AnUninstallerTheMachineCannotRunRemovesNothing) {
    TUninstallRun r;
    Installed(r, QString(), QString());
    r.M.File(kFolder + "\\uninstall.exe",
             pe_exports::PeImage(pe_exports::ExportSection(QStringLiteral("uninstall.exe"), {})));
    r.App.Uninstaller = u'"' + kFolder + "\\uninstall.exe\" /S";
    r.App.UninstallerExe = kFolder + "\\uninstall.exe";
    TAppUninstaller& u = r.Open();
    EXPECT_EQ(u.Run(true, true, 30), 0);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: -1, CPR: 193")));
    EXPECT_GE(Count(log, QStringLiteral("AlternateRun: NU")), 2);
    EXPECT_EQ(Count(log, QStringLiteral("Finalize Uninstallation")), 0);
    EXPECT_EQ(Count(log, QStringLiteral("The uninstaller cannot run on this machine: ")), 1);
    EXPECT_FALSE(u.LeftOverRemovalSkipped().isEmpty());
    EXPECT_TRUE(PathExists(kFolder + "\\AcmeNote.exe"));
}

// Another program's uninstaller of the same file name, running before the
// run began, outlives the ending by name; the one this run started does not.
TEST(UninstallScenarios, AnEarlierProcessOfTheSameNameIsNotEnded) {
    TUninstallRun r;
    Installed(r, QStringLiteral("C:\\tools\\uninstall.exe"), HungUninstaller(AcmeNote()));
    r.M.Process(820, 4, "C:\\Program Files\\Other\\uninstall.exe");
    TAppUninstaller& u = r.Open();
    EXPECT_EQ(u.Run(false, false, 5), 1);
    EXPECT_TRUE(r.Logged(QStringLiteral("ABORT: TIMEOUT!")));
    EXPECT_EQ(PidsNamed(QStringLiteral("uninstall.exe")), QList<DWORD>({820}));
    EXPECT_EQ(WindowCaptioned(QStringLiteral("AcmeNote Uninstall")), 0u);
    for (const QString& line : r.Starting(QStringLiteral("New uninstallation process detected")))
        EXPECT_FALSE(line.contains(QLatin1String("ProcessID: 820"))) << line.toStdString();
}
