// Automatic mode driving the scripted stand-in uninstallers on the virtual
// clock: the wizards of the common installer makers pressed through to their
// end, the second method's tab walk and window states, the passes without a
// press, and the restart questions, none of which may restart the machine.
#include <QRegularExpression>

#include "driving_support.h"

namespace {

using driving::kFolder;
using driving::kUninstallKey;

TRemoval AcmeNote() {
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\uninstall.exe"};
    removal.Folders = {kFolder};
    removal.Keys = {kUninstallKey};
    return removal;
}

// The runner as the wizard sets it up on an English system, and AcmeNote
// installed with Script as its uninstaller, a file of its own in its folder.
TAppUninstaller& Installed(TUninstallRun& R, const QString& Uninstaller, const QString& Script) {
    R.M.File(kFolder + "\\readme.txt", "hello");
    return driving::Installed(R, Uninstaller, Script);
}

bool NoRestart() {
    return SessionEndJournal().empty();
}

// A wizard of Clicks pages, each pressed on by "&Next >", before a page
// whose buttons are not worth a press.
QString PagesScript(int Clicks) {
    QStringList lines = {QStringLiteral("start page p0")};
    for (int i = 0; i < Clicks; ++i)
        lines << QStringLiteral("page p%1 class \"#32770\" caption \"AcmeNote Uninstall\"").arg(i)
              // Each page's texts differ in length: a press counts when the length changes.
              << QStringLiteral("static \"Step %1 of the removal%2.\"").arg(i + 1).arg(QString(i, u'!'))
              << QStringLiteral("static \"Click Next to go on.\"")
              << QStringLiteral("button \"&Next >\" id 1 default click page p%1").arg(i + 1)
              << QStringLiteral("button \"Cancel\" id 2 click exit 1");
    lines << QStringLiteral("page p%1 class \"#32770\" caption \"AcmeNote Uninstall\"").arg(Clicks)
          << QStringLiteral("static \"Nothing more to do here.\"") << QStringLiteral("static \"Really.\"")
          << QStringLiteral("button \"< &Back\" id 3") << QStringLiteral("button \"Show &details\" id 4")
          << QStringLiteral("on close exit 0");
    return lines.join(u'\n') + u'\n';
}

// The largest time-out the run loop logged.
int LargestLoggedTimeout(const QStringList& Log) {
    static const QRegularExpression timeout(QStringLiteral("\\(timeout: (\\d+) sec\\)"));
    int largest = -1;
    for (const QString& line : Log) {
        const QRegularExpressionMatch match = timeout.match(line);
        if (match.hasMatch()) largest = std::max(largest, match.captured(1).toInt());
    }
    return largest;
}

}  // namespace

// NSIS 3.08's pages are pressed through: Next, Uninstall, Finish, each a
// change of the window; the loop ends when the window is gone and the
// result is 1 for the presses over a run of more than two seconds.
TEST(UninstallDriving, TheNsisWizardIsPressedThroughToItsEnd) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(AcmeNote()));
    EXPECT_EQ(u.Run(true, false, 30), 1);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"Next >\", Score: 1300 (i=1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"Cancel\", Score: 5 (i=0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"< Back\", Score: -4 (i=0)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"Uninstall\", Score: 1300 (i=2)")));
    // The finish page's one enabled button is pressed without scores.
    EXPECT_TRUE(log.contains(QStringLiteral("Button count: 1")));
    EXPECT_EQ(Count(log, QStringLiteral("Click sent! m=1")), 3);
    EXPECT_EQ(Count(log, QStringLiteral("Nothing clicked")), 0);
    EXPECT_EQ(Count(log, QStringLiteral("No interesting buttons found")), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Uninstaller done, buttons clicked: 3")));
    EXPECT_TRUE(log.contains(QStringLiteral("Uninstallation result: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 1, CPR: 0")));
    EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0);
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_EQ(WindowCaptioned(QStringLiteral("AcmeNote Uninstall ")), 0u);
    EXPECT_TRUE(NoRestart());
}

// Inno Setup's first phase waits without a window for its copy, whose
// question is answered Yes; its progress form is watched and its closing box
// pressed OK.
TEST(UninstallDriving, TheInnoUninstallerIsAnsweredAndClosed) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(r, kFolder + "\\unins000.exe", InnoLikeUninstaller(AcmeNote()));
    EXPECT_EQ(u.Run(true, false, 30), 1);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Button caption: \"Yes\", Score: 1300 (i=1)")));
    EXPECT_TRUE(log.contains(QStringLiteral("Uninstallation result: 1")));
    EXPECT_GE(Count(log, QStringLiteral("Click sent!")), 2);
    EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0);
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_TRUE(PathExists(kFolder) == false);
    EXPECT_EQ(WindowCaptioned(QStringLiteral("AcmeNote Uninstall")), 0u);
    EXPECT_TRUE(NoRestart());
}

// The passes without a press end the loop after 2 of them, after 10 once
// two buttons were pressed, after 20 from three on; two presses or more
// make it a success.
TEST(UninstallDriving, PassesWithoutAPressEndTheLoopByThePressesBefore) {
    const struct {
        int Clicks;
        int Passes;
        int Result;
    } cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 10, 1}, {3, 20, 1}};
    for (const auto& c : cases) {
        TUninstallRun r;
        TAppUninstaller& u = Installed(r, QStringLiteral("C:\\tools\\uninst.exe"), PagesScript(c.Clicks));
        int cpr = -1;
        EXPECT_EQ(u.DoRun(true, 100000, cpr, r.App.Uninstaller, 1), c.Result) << c.Clicks;
        const QStringList log = r.Lines();
        EXPECT_EQ(Count(log, QStringLiteral("Click sent!")), c.Clicks) << c.Clicks;
        EXPECT_TRUE(log.contains(QStringLiteral("Nothing clicked (nc=%1).").arg(c.Passes))) << c.Clicks;
        EXPECT_FALSE(log.contains(QStringLiteral("Nothing clicked (nc=%1).").arg(c.Passes + 1))) << c.Clicks;
        EXPECT_TRUE(log.contains(
            QStringLiteral("No interesting buttons found, quit! (ButtonsClicked: %1)").arg(c.Clicks)))
            << c.Clicks;
        EXPECT_TRUE(log.contains(QStringLiteral("BestScore: -4"))) << c.Clicks;
        // What is left of the uninstaller is ended.
        EXPECT_TRUE(PidsNamed(QStringLiteral("uninst.exe")).isEmpty()) << c.Clicks;
    }
}

// Passes without a press are counted over the whole run, not in a row: one
// before the second press counts toward the 20 allowed after the third.
TEST(UninstallDriving, PassesWithoutAPressAreNeverCountedAfresh) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(
        r, QStringLiteral("C:\\tools\\uninst.exe"),
        QStringLiteral(
            "start page p0\n"
            "page p0 caption \"AcmeNote Uninstall\"\nstatic \"Welcome.\"\nstatic \"Go on.\"\n"
            "button \"&Next >\" id 1 default click page wait\nbutton \"Cancel\" id 2\n"
            "page wait caption \"AcmeNote Uninstall\"\nstatic \"Preparing the removal...\"\n"
            "static \"Please wait.\"\nbutton \"< &Back\" id 3\nbutton \"Show &details\" id 4\n"
            "after 7000 page p1\n"
            "page p1 caption \"AcmeNote Uninstall\"\nstatic \"Ready to remove.\"\nstatic \"Go on.\"\n"
            "button \"&Next >\" id 1 default click page p2\nbutton \"Cancel\" id 2\n"
            "page p2 caption \"AcmeNote Uninstall\"\nstatic \"Ready to remove, really?\"\n"
            "static \"Go on.\"\nbutton \"&Next >\" id 1 default click page dead\nbutton \"Cancel\" id 2\n"
            "page dead caption \"AcmeNote Uninstall\"\nstatic \"Nothing more to do here.\"\n"
            "static \"Really.\"\nbutton \"< &Back\" id 3\nbutton \"Show &details\" id 4\n"));
    int cpr = -1;
    EXPECT_EQ(u.DoRun(true, 100000, cpr, r.App.Uninstaller, 1), 1);
    const QStringList log = r.Lines();
    const qsizetype early = log.indexOf(QStringLiteral("Nothing clicked (nc=1)."));
    ASSERT_GE(early, 0);
    int pressesBefore = 0;
    for (qsizetype i = 0; i < early; ++i)
        if (log[i].startsWith(QLatin1String("Click sent!"))) ++pressesBefore;
    EXPECT_EQ(pressesBefore, 1);
    EXPECT_EQ(Count(log, QStringLiteral("Click sent!")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("Nothing clicked (nc=20).")));
    EXPECT_TRUE(log.contains(QStringLiteral("No interesting buttons found, quit! (ButtonsClicked: 3)")));
}

// A radio button "Automatic" is chosen before the best button is pressed.
TEST(UninstallDriving, MethodOneChoosesTheAutomaticRadioButtonFirst) {
    TUninstallRun r;
    TAppUninstaller& u =
        Installed(r, QStringLiteral("C:\\tools\\uninst.exe"),
                  QStringLiteral(
                      "start page main\npage main caption \"AcmeNote Uninstall\"\nstatic \"How to remove?\"\n"
                      "static \"Choose.\"\nradio \"Manual\" id 10 checked group\nradio \"&Automatic\" id 11\n"
                      "button \"&Next >\" id 1 default click if-checked 11 delete-file \"%1\" exit 0\n"
                      "button \"Cancel\" id 2 click exit 1\n")
                      .arg(QString(kFolder + "\\AcmeNote.exe").replace(u'\\', QStringLiteral("\\\\"))));
    int cpr = -1;
    EXPECT_EQ(u.DoRun(true, 60, cpr, r.App.Uninstaller, 1), 1);
    EXPECT_TRUE(r.Logged(QStringLiteral("Radio buttons: 2")));
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
}

// A restart-now answer is never pressed: not as a window's only button,
// nor as the default button beside one that does nothing.
TEST(UninstallDriving, AButtonThatRestartsIsLeftAlone) {
    const struct {
        const char* Why;
        const char* Page;
    } cases[] = {
        {"the only button",
         "static \"AcmeNote was removed.\"\nstatic \"A restart completes it.\"\n"
         "button \"&Restart now\" id 1 default click restart exit 0\n"},
        {"the default button",
         "static \"Setup complete.\"\nstatic \"Restart to finish it.\"\n"
         "button \"&Restart\" id 1 default click restart exit 0\nbutton \"Close\" id 2\n"},
    };
    for (const auto& c : cases)
        for (int method : {1, 2}) {
            TUninstallRun r;
            TAppUninstaller& u =
                Installed(r, QStringLiteral("C:\\tools\\uninst.exe"),
                          QStringLiteral("start page main\npage main caption \"AcmeNote "
                                         "Uninstall\"\n") +
                              QString::fromUtf8(c.Page) + QStringLiteral("on close exit 0\n"));
            int cpr = -1;
            u.DoRun(true, 60, cpr, r.App.Uninstaller, method);
            // Refused in each of the two passes before the loop gives up.
            EXPECT_GE(Count(r.Lines(), QStringLiteral("Restart-now answer left alone: \"Restart")), 2)
                << c.Why << ", method " << method;
            EXPECT_EQ(Count(r.Lines(), QStringLiteral("Click sent!")), 0) << c.Why << ", method " << method;
            EXPECT_TRUE(NoRestart()) << c.Why << ", method " << method;
        }
}

// The second method walks the tab order, presses Return on the best
// control, and adds 5 s for every new window state: NSIS's wizard goes
// through the same way.
TEST(UninstallDriving, MethodTwoWalksTheTabOrderAndCountsNewWindowStates) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(r, kFolder + "\\uninstall.exe", NsisLikeUninstaller(AcmeNote()));
    int cpr = -1;
    EXPECT_EQ(u.DoRun(true, 30, cpr, r.App.Uninstaller, 2), 1);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Best button: \"Next >\" with a score of 1300")));
    EXPECT_TRUE(log.contains(QStringLiteral("Best button: \"Uninstall\" with a score of 1300")));
    EXPECT_TRUE(log.contains(QStringLiteral("Clicking button \"Uninstall\" ...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Window state has changed since last run.")));
    EXPECT_GE(LargestLoggedTimeout(log), 35);
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
    EXPECT_TRUE(NoRestart());
}

// A dialog whose tab order visits one control: Return is pressed in it at
// once and no window state is kept.
TEST(UninstallDriving, MethodTwoPressesReturnWhereTheTabOrderHasOneControl) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(
        r, QStringLiteral("C:\\tools\\uninst.exe"),
        QStringLiteral(
            "start page main\npage main caption \"AcmeNote Uninstall\"\nstatic \"Remove AcmeNote?\"\n"
            "static \"It takes a moment.\"\nbutton \"Remove\" id 1 default click delete-file \"%1\" "
            "exit 0\n")
            .arg(QString(kFolder + "\\AcmeNote.exe").replace(u'\\', QStringLiteral("\\\\"))));
    int cpr = -1;
    u.DoRun(true, 30, cpr, r.App.Uninstaller, 2);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("Duplicate button \"Remove\"...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Buttons: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("Click sent! m=4, CTL=0")));
    EXPECT_EQ(Count(log, QStringLiteral("Window state")), 0);
    EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe"));
}

// Every new window state adds 5 s, but the extra time never counts more
// than 300 s: the run of a wizard that goes round for ever ends at its
// time-out plus 300 s.
TEST(UninstallDriving, ExtraTimeOfNewWindowStatesStopsAt300Seconds) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(
        r, QStringLiteral("C:\\tools\\uninst.exe"),
        QStringLiteral(
            "start page a\n"
            "page a caption \"AcmeNote Uninstall\"\nstatic \"Page one.\"\nstatic \"Go on.\"\n"
            "button \"&Next >\" id 1 default click page b\nbutton \"Cancel\" id 2\n"
            "page b caption \"AcmeNote Uninstall\"\nstatic \"Page two, longer.\"\nstatic \"Go on.\"\n"
            "button \"&Continue\" id 1 default click page a\nbutton \"Cancel\" id 2\n"));
    int cpr = -1;
    EXPECT_EQ(u.DoRun(true, 600, cpr, r.App.Uninstaller, 2), -2);
    const QStringList log = r.Lines();
    EXPECT_TRUE(log.contains(QStringLiteral("ABORT: TIMEOUT!")));
    EXPECT_GE(Count(log, QStringLiteral("Window state has changed since last run.")), 60);
    // Logged before the limit is applied: 300 plus the last pass's 5.
    EXPECT_EQ(LargestLoggedTimeout(log), 905);
    static const QRegularExpression runtime(QStringLiteral("^Runtime so far : (\\d+)msec"));
    qint64 last = 0;
    for (const QString& line : log) {
        const QRegularExpressionMatch match = runtime.match(line);
        if (match.hasMatch()) last = match.captured(1).toLongLong();
    }
    EXPECT_GT(last, 900000);
    EXPECT_LT(last, 930000);
    EXPECT_TRUE(PidsNamed(QStringLiteral("uninst.exe")).isEmpty());
}

// The first method posts Return to a window without buttons and reports
// whether the post went; on a window that is gone it fails.
TEST(UninstallDriving, MethodOneOnAWindowWithoutButtons) {
    TUninstallRun r;
    TRemoval removal = AcmeNote();
    removal.ProgressMs = 100000;
    TAppUninstaller& u =
        Installed(r, QStringLiteral("C:\\tools\\quiet.exe"), ProgressOnlyUninstaller(removal));
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\quiet.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(10);
    const HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(u.ClickInterestingButton_Method1(window));
    EXPECT_TRUE(r.Logged(QStringLiteral("Button count: 0")));
    EXPECT_TRUE(r.Logged(QStringLiteral("Button click result: True")));
    TerminateProcess(started.Info.hProcess, 0);
    WaitForSingleObject(started.Info.hProcess, 1000);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(u.ClickInterestingButton_Method1(window));
    EXPECT_TRUE(r.Logged(QStringLiteral("Button click result: False")));
    int extra = 0;
    EXPECT_FALSE(u.ClickInterestingButton_Method2(window, extra));
    EXPECT_EQ(extra, 0);
    EXPECT_FALSE(u.SendMouseClick(window, 0, false));
    CloseHandle(started.Info.hProcess);
    CloseHandle(started.Info.hThread);
}

// A hung uninstaller's window is read and pressed in bounded time: the
// presses are posted, nothing answers, and each method gives up.
TEST(UninstallDriving, AHungWindowIsPressedInBoundedTime) {
    TUninstallRun r;
    TAppUninstaller& u = Installed(r, QStringLiteral("C:\\tools\\hung.exe"), HungUninstaller(AcmeNote()));
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\hung.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(10);
    const HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    const DWORD before = GetTickCount();
    EXPECT_FALSE(u.ClickInterestingButton_Method1(window));
    int extra = 0;
    u.ClickInterestingButton_Method2(window, extra);
    TAppUninstaller::ReadWindowRadioButtons(window);
    EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(window), -1);
    EXPECT_LT(GetTickCount() - before, 300000u);
    EXPECT_TRUE(PathExists(kFolder + "\\AcmeNote.exe"));
    TerminateProcess(started.Info.hProcess, 0);
    CloseHandle(started.Info.hProcess);
    CloseHandle(started.Info.hThread);
}

// Restart questions: the first method answers each with its postponing
// choice and goes on; no method presses an answer that restarts.
TEST(UninstallDriving, RestartQuestionsAreAnsweredLaterAndNeverRestart) {
    const struct {
        const char* Why;
        TRestartQuestion Question;
        QStringList Logged;
        QStringList NotLogged;
    } cases[] = {
        {"a box: Click Yes to restart now or No",
         TRestartQuestion::ClickYesBox,
         {"Restart-now answer left alone: \"Yes\"", "BestScore: 5"},
         {"Reboot match! Clicking \"Yes\""}},
        {"a box: Would you like to restart now?",
         TRestartQuestion::MessageBox,
         {"Restart-now answer left alone: \"Yes\"", "BestScore: 5"},
         {}},
        {"NSIS finish page radios",
         TRestartQuestion::Radios,
         {"Reboot match! Clicking \"I want to manually reboot later\"", "Click: True",
          "Restart-now answer left alone: \"Reboot now\"", "Restart put off: pressing \"Finish\"",
          "BestScore: 255"},
         {"Reboot match! Clicking \"Reboot now\""}},
        {"Inno radios",
         TRestartQuestion::InnoRadios,
         {"Reboot match! Clicking \"No, I will restart the computer later\"",
          "Restart-now answer left alone: \"Yes, restart the computer now\"",
          "Restart put off: pressing \"Finish\"", "BestScore: 255"},
         {"Reboot match! Clicking \"Yes, restart the computer now\""}},
        {"a confirm page that mentions restarting",
         TRestartQuestion::ConfirmMentions,
         {"FindCancel: True", "BestScore: 1300"},
         {"Restart-now answer left alone: \"Uninstall\""}},
    };
    for (const auto& c : cases) {
        TUninstallRun r;
        TAppUninstaller& u =
            Installed(r, kFolder + "\\uninstall.exe", RestartQuestionUninstaller(AcmeNote(), c.Question));
        EXPECT_EQ(u.Run(true, false, 60), 1) << c.Why;
        const QStringList log = r.Lines();
        for (const QString& line : c.Logged)
            EXPECT_TRUE(log.contains(line)) << c.Why << ": " << line.toStdString();
        for (const QString& line : c.NotLogged)
            EXPECT_FALSE(log.contains(line)) << c.Why << ": " << line.toStdString();
        // The question's window went by the press that answered it, not by the run's ending.
        EXPECT_TRUE(log.contains(QStringLiteral("Uninstallation result: 1"))) << c.Why;
        EXPECT_EQ(Count(log, QStringLiteral("No interesting buttons found")), 0) << c.Why;
        EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0) << c.Why;
        EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe")) << c.Why;
        EXPECT_TRUE(NoRestart()) << c.Why;
    }
}

// The second method never presses a restart either, whatever it picks, and
// a page whose restart it has put off is finished by its finishing button.
TEST(UninstallDriving, MethodTwoNeverRestarts) {
    for (TRestartQuestion question :
         {TRestartQuestion::ClickYesBox, TRestartQuestion::MessageBox, TRestartQuestion::Radios,
          TRestartQuestion::InnoRadios, TRestartQuestion::ConfirmMentions}) {
        TUninstallRun r;
        TAppUninstaller& u =
            Installed(r, kFolder + "\\uninstall.exe", RestartQuestionUninstaller(AcmeNote(), question));
        int cpr = -1;
        const int result = u.DoRun(true, 60, cpr, r.App.Uninstaller, 2);
        EXPECT_TRUE(NoRestart()) << int(question);
        EXPECT_EQ(Count(r.Lines(), QStringLiteral("Reboot match! Clicking \"Reboot now\"")), 0);
        EXPECT_TRUE(PidsNamed(QStringLiteral("uninstall.exe")).isEmpty()) << int(question);
        if (question == TRestartQuestion::Radios || question == TRestartQuestion::InnoRadios) {
            EXPECT_EQ(result, 1) << int(question) << "\n" << r.Lines().join('\n').toStdString();
            EXPECT_TRUE(r.Lines().contains(QStringLiteral("Restart put off: pressing \"Finish\"")))
                << int(question);
            EXPECT_EQ(Count(r.Lines(), QStringLiteral("ABORT: TIMEOUT!")), 0) << int(question);
        }
    }
}
