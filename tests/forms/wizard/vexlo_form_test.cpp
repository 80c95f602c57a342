// The wizard's roads through its steps, its confirmations, the restore point,
// the end of a run and its log, driven as a person drives the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>

#include "components/adv_outlook_list.h"
#include "components/color_log.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/outlook_grouped_list_control.h"
#include "components/result_list_iterator.h"
#include "components/vista_popup_menu.h"
#include "core/default_form_actions.h"
#include "core/message_log.h"
#include "core/system_helpers.h"
#include "foundation/restore_point.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/exit_windows.h"
#include "platform/machine.h"
#include "platform/program_fixtures.h"
#include "platform/program_process.h"
#include "platform/save_dialog.h"
#include "platform/system_restore.h"
#include "platform/timer.h"
#include "platform/win_file_types.h"
#include "software/autorun_analyzer.h"
#include "support/windows/wizard_driver.h"

namespace {

// Rows of the software list, added where the listing routines add theirs.
void AddRows(TVexloForm* Form, int Count) {
    // The rows are not added here but when the wizard fills its list, so this has to be called
    // before the Next that builds it. Count is captured by value because the hook runs after this
    // function has returned, and a later assignment to the hook replaces these rows.
    Form->OnSoftwareListFilled = [Count](TVexloForm* Sender) {
        for (int i = 0; i < Count; ++i)
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Program %1").arg(i + 1),
                                  QStringList(), nullptr);
    };
}

// GetNextItem(nullptr) gives the first item and each later call the one after it. Group headings
// are part of that walk and are passed over, so only program rows are ticked.
void TickAll(TAdvOutlookList* List) {
    for (POGLItem item = List->GetNextItem(nullptr); item; item = List->GetNextItem(item))
        if (!List->IsGroupItem(item)) List->CheckItem(item, true);
}

// Turns step numbers into the names the log uses, so that an expected road can be compared whole,
// order and repeats included, with the driver's LoggedSteps.
QStringList Steps(std::initializer_list<int> Numbers) {
    QStringList names;
    for (int n : Numbers) names << StepName(n);
    return names;
}

// Gives each test a started machine of its own. A test that must change the registry, files or
// facts before the start, or that runs several cases, makes a local machine instead and has to ask
// that one, not M, for its results.
class WizardTest : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    TWizardMachine M;
};

// The wizard's message panel as plain text.
QString PanelText(TVexloForm* Form) {
    // A form without a message log gives an empty string, so a search for an error text fails in
    // the ordinary way instead of following a null pointer.
    return Form->MessageLog() ? Form->MessageLog()->ColorLog()->toPlainText() : QString();
}

// Counts lines equal to Text as a whole. A stamped line such as "12:00:00 - Step: ..." would not
// match the bare text, so callers pass lines from LogTexts.
int CountOf(const QStringList& Lines, const QString& Text) {
    return int(Lines.count(Text));
}

// The manifest of the machine's restore point of that number; empty when there is none.
QJsonObject Manifest(qint64 Sequence) {
    // The path is one on the host, so the file is read with plain Qt and not through the machine.
    // A missing file or broken JSON both end in an empty object, whose "state" reads as an empty
    // string and so equals neither "begun" nor "ended".
    QFile file(RestorePointHostFolder(Sequence) + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Each restore point is one subfolder, so only directories are counted. A missing restore-points
// folder counts as 0, and so does a plain file standing in its place.
int RestorePointCount(TWizardMachine& M) {
    return int(QDir(M.F.Machine.Folder() + QStringLiteral("/restore-points"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Options page choices.
enum TUninstallChoice { ucAutomatic, ucManual };
// The choices for the cleaning after the removal: hcAuto deletes without a stop, hcManual stops at
// step 9 for a review of the findings, and hcNone leaves out the scan's steps 9 and 10.
enum THiveScrubChoice { hcAuto, hcManual, hcNone };

QRadioButton* UninstallRadio(TVexloForm* Form, TUninstallChoice Choice) {
    return Choice == ucAutomatic ? Form->rdAutomatic : Form->rdManual;
}
// The three buttons exclude one another, so clicking the one returned here is enough to replace
// whatever default the page came up with.
QRadioButton* HiveScrubRadio(TVexloForm* Form, THiveScrubChoice Choice) {
    return Choice == hcAuto     ? Form->rdHiveScrubAuto
           : Choice == hcManual ? Form->rdHiveScrubManual
                                : Form->rdNoHiveScrub;
}

// The manual road up to the options page: the list built with Rows rows, all ticked, the backup page passed.
void ManualToOptions(TWizardDriver& D, int Rows = 2) {
    // The hook has to be in place before the first Next, because that call builds the list and
    // stops at step 3.
    AddRows(D.Form, Rows);
    D.Next();  // the list is built
    // A failed ASSERT leaves only this helper; the calling test goes on from whatever step was
    // reached. The first failure reported is therefore the one to look at.
    ASSERT_EQ(D.Form->FStep, 3);
    TickAll(D.Form->AdvResultsList1);
    D.Next();  // backup page
    ASSERT_EQ(D.Form->FStep, 4);
    // One press passes two steps: step 5 begins the restore point and goes on by itself to step 6,
    // so the form never rests at 5.
    D.Next();  // restore point, then options
    ASSERT_EQ(D.Form->FStep, 6);
}

TEST_F(WizardTest, ShowsTheWelcomePageFirst) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_EQ(d.Form->FStep, 1);
    EXPECT_EQ(d.Form->CurrentPage(), 1);
    EXPECT_EQ(d.Form->pcBack->count(), 1);
    EXPECT_TRUE(d.Form->ButtonPanel->isVisible());
    // The choice of what happens after the run belongs to the fully automatic mode, which is off
    // at the start.
    EXPECT_FALSE(d.Form->gbWhenDoneOptions->isVisible());
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page1_welcome")));
}

// Runs each road from the welcome page to the end and compares the full list of logged steps. What
// differs between the roads is where they pause, which steps they leave out and whether the user
// is asked; the ending checks are the same for all four.
TEST_F(WizardTest, TheRoadsThroughTheSteps) {
    struct TRoad {
        const char* Label;
        bool FullyAutomatic;
        // Clicked on the manual roads only. The fully automatic row goes with the default and
        // names hcAuto because its steps include the cleaning.
        THiveScrubChoice HiveScrub;
        QStringList Steps;
        // The number of message boxes from the welcome page to the end. The manual roads ask once,
        // before the removal; the fully automatic one asks nothing.
        int Confirmations;
    };
    const TRoad roads[] = {
        {"manual, automatic cleaning", false, hcAuto, Steps({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}), 1},
        {"manual, reviewed cleaning", false, hcManual, Steps({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 1},
        {"manual, no cleaning", false, hcNone, Steps({1, 2, 3, 4, 5, 6, 7, 8, 11, 12}), 1},
        {"fully automatic", true, hcAuto, Steps({1, 2, 3, 7, 8, 10, 11, 12}), 0},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Label);
        // A new machine for each road lets the restore points start from nothing, so that a count
        // of 1 and manifest number 1 belong to this road alone.
        TWizardMachine m;
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        TestMessageBox().Clear();
        // The counter also holds the quits of earlier windows in this process, so only the
        // difference across this road means anything.
        const int quits = PostedQuitMessages();
        if (road.FullyAutomatic) {
            AddRows(d.Form, 3);
            d.Click(d.Form->chkFullyAutomatic);
            // A single press carries the form from step 1 to step 12, since no page of this mode
            // waits for the user.
            d.Next();
        } else {
            ManualToOptions(d, 3);
            d.Click(HiveScrubRadio(d.Form, road.HiveScrub));
            d.Next();
            // Only the reviewed cleaning comes to rest, at step 9 on page 6, and needs one more
            // Next. The other two manual roads have already run to step 12 within the press above.
            if (road.HiveScrub == hcManual) {
                ASSERT_EQ(d.Form->FStep, 9);
                EXPECT_EQ(d.Form->CurrentPage(), 6);
                d.Next();
            }
        }
        EXPECT_EQ(d.LoggedSteps(), road.Steps);
        EXPECT_EQ(d.Form->FStep, 12);
        EXPECT_FALSE(d.Form->isVisible());
        EXPECT_TRUE(d.Form->FClosed);
        EXPECT_EQ(int(TestMessageBox().Shown().size()), road.Confirmations);
        // The summary is collected in Boxes and is not among the message boxes counted above, so a
        // manual road shows 1 in each place and the automatic road 0 and 1.
        EXPECT_EQ(d.Boxes.size(), 1) << "one summary";
        EXPECT_EQ(CountOf(d.LogTexts(), QStringLiteral("Desired action: Close...")), 1);
        // One shutdown of the program posts four quit messages. A second pass through the closing
        // code would show as eight.
        EXPECT_EQ(PostedQuitMessages() - quits, 4) << "one end of the program";
        EXPECT_TRUE(SessionEndJournal().empty());
        // A restore point was begun and finished on every road.
        EXPECT_EQ(RestorePointCount(m), 1);
        EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
        // The form holds -1 while it has no open restore point, so this says that the finished
        // point was let go.
        EXPECT_EQ(d.Form->FRestoreNumber, -1);
    }
}

// Two ways to uninstall and three ways to clean give six questions, numbered 107 to 112, and each
// is answered once with Yes and once with No. That makes twelve runs, each on its own machine.
TEST_F(WizardTest, TheRemovalIsConfirmedByTheChosenOptions) {
    struct TCase {
        TUninstallChoice Uninstall;
        THiveScrubChoice HiveScrub;
        int Confirmation;
    };
    const TCase cases[] = {{ucAutomatic, hcAuto, 107},   {ucManual, hcAuto, 108},
                           {ucAutomatic, hcManual, 109}, {ucManual, hcManual, 110},
                           {ucAutomatic, hcNone, 111},   {ucManual, hcNone, 112}};
    for (const TCase& c : cases)
        for (const int answer : {IDYES, IDNO}) {
            SCOPED_TRACE(
                QStringLiteral("confirmation %1, answer %2").arg(c.Confirmation).arg(answer).toStdString());
            TWizardMachine m;
            m.Start();
            TWizardDriver d;
            ASSERT_TRUE(d.Show());
            ManualToOptions(d);
            d.Click(UninstallRadio(d.Form, c.Uninstall));
            d.Click(HiveScrubRadio(d.Form, c.HiveScrub));
            TestMessageBox().Clear();
            // The question comes up inside Next, so its answer has to be waiting beforehand.
            TestMessageBox().QueueAnswer(answer);
            d.Next();
            ASSERT_FALSE(TestMessageBox().Shown().empty());
            // Only the first box is compared, as the choice of question is what is tested here.
            EXPECT_EQ(TestMessageBox().Shown()[0].Text, L.Confirmations[c.Confirmation]);
            if (answer == IDYES) {
                EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Step: cSTEP_UNINSTALLING")));
                // A lower limit is enough: with the reviewed cleaning the form rests at step 9,
                // with the other two it has reached 12.
                EXPECT_GE(d.Form->FStep, 9);
            } else {
                // No must leave the wizard where it was, on the options page and still open, with
                // no line about a removal in the log.
                EXPECT_EQ(d.Form->FStep, 6);
                EXPECT_EQ(d.Form->CurrentPage(), 4);
                EXPECT_TRUE(d.Form->isVisible());
                // The lines are joined because the text is searched for as a part of a line;
                // contains on the list itself would match whole lines only.
                EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Starting the removal")));
            }
        }
}

// Unticking the restore point brings one question. Answering No stays on the page, but the
// question counts as asked, so the next press goes on without a point.
TEST_F(WizardTest, WithoutARestorePointTheQuestionComesOnce) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    TickAll(d.Form->AdvResultsList1);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 4);
    // The box is ticked by default on this machine, so one click takes the tick away, which the
    // next line makes sure of.
    d.Click(d.Form->chkCreateSRP);
    EXPECT_FALSE(d.Form->chkCreateSRP->isChecked());
    TestMessageBox().Clear();
    TestMessageBox().QueueAnswer(IDNO);
    d.Next();
    ASSERT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[104]});
    EXPECT_EQ(d.Form->FStep, 4) << "No keeps the backup page";
    EXPECT_EQ(d.Form->CurrentPage(), 3);
    d.Next();
    // The record was not cleared in between, so a list that still holds the single text proves
    // that the second press showed no box.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[104]}) << "asked once";
    EXPECT_EQ(d.Form->FStep, 6);
    EXPECT_EQ(RestorePointCount(M), 0);
    EXPECT_EQ(d.Form->FRestoreNumber, -1);
}

// System Restore is judged by the registry's 64-bit view. A value in the 32-bit view changes
// nothing: 1 in the native view with 0 in the redirected one still counts as off, and 1 in the
// redirected view alone counts as on.
TEST_F(WizardTest, SystemRestoreSwitchedOffInTheNativeKeyKeepsTheBackupPage) {
    struct TCase {
        const char* Label;
        // DisableSR as written to the 64-bit view. The numbers are kept as text so that a null
        // pointer can mean that the value is absent, which is a different case from 0.
        const char* Native;  // nullptr: no value
        // DisableSR as written to the 32-bit view.
        const char* Redirected;
        bool Enabled;
        // Looked at only when DisableSR is absent: 0 then means off and 1440 on, while a DisableSR
        // of 0 wins over an interval of 0. The default lets the rows that do not need it leave it
        // out.
        const char* Interval = nullptr;  // the native restore-point interval, nullptr: none
    };
    const TCase cases[] = {
        {"native 1", "1", nullptr, false},
        {"native 1, redirected 0", "1", "0", false},
        {"redirected 1 only", nullptr, "1", true},
        {"native 0", "0", nullptr, true},
        // Without the switch, an interval of 0 says restore points are off.
        {"interval 0 only", nullptr, nullptr, false, "0"},
        {"interval 1440 only", nullptr, nullptr, true, "1440"},
        {"switch 0 before interval 0", "0", nullptr, true, "0"},
    };
    const QString key =
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TWizardMachine m;
        // The values are written before the machine is started, so the wizard finds them from its
        // first look.
        if (c.Native)
            m.F.Machine.DwordValue(key, QStringLiteral("DisableSR"), DWORD(QByteArray(c.Native).toInt()),
                                   fv64);
        if (c.Redirected)
            m.F.Machine.DwordValue(key, QStringLiteral("DisableSR"), DWORD(QByteArray(c.Redirected).toInt()),
                                   fv32);
        if (c.Interval)
            m.F.Machine.DwordValue(key, QStringLiteral("RPSessionInterval"),
                                   DWORD(QByteArray(c.Interval).toInt()), fv64);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        AddRows(d.Form, 1);
        d.Next();
        TickAll(d.Form->AdvResultsList1);
        d.Next();
        // This press leaves the backup page and is the one that runs the check. The press before
        // it only opened the page.
        d.Next();
        if (c.Enabled) {
            EXPECT_EQ(d.Form->FStep, 6);
            EXPECT_FALSE(PanelText(d.Form).contains(L.Errors[174]));
        } else {
            EXPECT_EQ(d.Form->FStep, 4);
            EXPECT_EQ(d.Form->CurrentPage(), 3);
            EXPECT_TRUE(PanelText(d.Form).contains(L.Errors[174])) << PanelText(d.Form).toStdString();
            // Of the cases that are switched off, only "native 1" has neither of the other two
            // values, so the picture is taken once.
            if (!c.Redirected && !c.Interval) {
                EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page3_system_restore_off")));
            }
            EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Done! System Restore is DISABLED!")));
            // The log names the value that decided. The three rows that get here are the two with
            // a native 1 and the one where an interval of 0 decided alone.
            if (c.Native)
                EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("DisableSR=\"1\"")));
            else
                EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("RPSessionInterval=\"0\"")));
            // The check comes before the point is begun, so refusing must leave no folder behind.
            EXPECT_EQ(RestorePointCount(m), 0);
        }
    }
}

// The step is logged on entry, before the selection is looked at. So 4 stands in the log although
// the form falls back to 3, and the fallback itself logs no second 3.
TEST_F(WizardTest, NextWithNothingTickedKeepsTheListAndLogsTheStepFirst) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 2);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    d.Next();
    EXPECT_EQ(d.Form->FStep, 3);
    EXPECT_EQ(d.Form->CurrentPage(), 2);
    EXPECT_EQ(d.LoggedSteps(), Steps({1, 2, 3, 4}));
    EXPECT_TRUE(PanelText(d.Form).contains(L.InsufInput[57])) << PanelText(d.Form).toStdString();
}

// Back from step 1 leads to step 0, which has no name and is logged as "Unknown! (0)" before the
// window closes.
TEST_F(WizardTest, BackAtTheWelcomePageClosesTheWizard) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const int quits = PostedQuitMessages();
    d.Back();
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(d.Form->FClosed);
    EXPECT_TRUE(d.LoggedSteps().contains(QStringLiteral("Unknown! (0)")));
    // The summary belongs to a removal that ran, so giving up at the start shows none.
    EXPECT_TRUE(d.Boxes.isEmpty()) << "no removal, no summary";
    EXPECT_EQ(PostedQuitMessages() - quits, 4);
}

TEST_F(WizardTest, BackRightAfterShowingKeepsTheWelcomePage) {
    TWizardDriver d;
    // With false the driver leaves the clock within the time in which a close is refused. Plain
    // Show(), as in the test before this one, leaves the window ready to be closed at once.
    ASSERT_TRUE(d.Show(false));
    d.Back();  // the close that follows comes within the first half second and is refused
    EXPECT_TRUE(d.Form->isVisible());
    EXPECT_EQ(d.Form->FStep, 1);
    EXPECT_EQ(d.Form->CurrentPage(), 1);
    EXPECT_NE(Env.RunTimeMode, rtmTerminated);
    // One second is past the half second of refusal, so the same button now closes the window.
    TestClock().Advance(1000);
    d.Back();
    EXPECT_FALSE(d.Form->isVisible());
}

// Back leads to step 5, which finds the point already there, makes no second one and moves forward
// again. The options page therefore stays, and the log line is the only trace of the press.
TEST_F(WizardTest, BackFromTheOptionsPageKeepsTheOneRestorePoint) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    ManualToOptions(d);
    ASSERT_EQ(RestorePointCount(M), 1);
    d.Back();
    EXPECT_EQ(d.Form->FStep, 6);
    EXPECT_EQ(d.Form->CurrentPage(), 4);
    EXPECT_EQ(RestorePointCount(M), 1) << "one manifest only";
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Restore point already created, quit.")));
    // The point stays open while the wizard does; it is marked as ended only when the run finishes
    // or the window closes.
    EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("begun"));
}

// Back goes to step 2, which shows the same page, and building the list is skipped because one
// exists. The builds counter tells a kept list from one that was built again with the same rows.
TEST_F(WizardTest, BackFromTheListKeepsTheList) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    int builds = 0;
    d.Form->OnSoftwareListFilled = [&builds](TVexloForm* Sender) {
        ++builds;
        Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Tidy Notes"), QStringList(),
                              nullptr);
        Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("PhotoQuick"), QStringList(),
                              nullptr);
    };
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    // The first item is a group heading, so the walk goes on until it meets a row that can be
    // ticked.
    POGLItem first = list->GetNextItem(nullptr);
    while (first && list->IsGroupItem(first)) first = list->GetNextItem(first);
    ASSERT_TRUE(first);
    list->CheckItem(first, true);
    d.Back();
    EXPECT_EQ(d.Form->FStep, 2);
    EXPECT_EQ(d.Form->CurrentPage(), 2);
    EXPECT_EQ(d.Form->AdvResultsList1->GetItemCount(), 2);
    EXPECT_EQ(d.Form->AdvResultsList1->GetCheckedCount(), 1) << "ticks kept";
    // Step 2 is passed a second time here and must go on to step 3 with the list it has.
    d.Next();
    EXPECT_EQ(d.Form->FStep, 3);
    EXPECT_EQ(builds, 1);
}

// The form's lock turns away a call made from inside the pass for the same step. Without it the
// inner call would build the list again, run this hook again and so nest without end; nested
// staying at 1 and step 2 being logged once show that it holds.
TEST_F(WizardTest, ANestedCallForTheSameStepDoesNothing) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    int nested = 0;
    d.Form->OnSoftwareListFilled = [&nested](TVexloForm* Sender) {
        ++nested;
        Sender->UpdateScreenContent();  // still at step 2, inside step 2's pass
    };
    d.Next();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(d.LoggedSteps(), Steps({1, 2, 3}));
    // The lock has to be released after the pass, or every later step would be turned away as
    // well.
    EXPECT_FALSE(d.Form->FUSCLock);
}

// With a debugger present the wizard starts with other defaults: no restore point and no cleaning.
// It also shows the current step in its title, asks nothing about the missing point and runs no
// done action at the end.
TEST_F(WizardTest, UnderADebugger) {
    TWizardMachine m;
    // The fact is set before the start, since the defaults are already in place when the window
    // first shows.
    m.F.Machine.Facts([](TMachineFacts& Facts) { Facts.DebuggerPresent = 1; });
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_TRUE(d.Form->windowTitle().contains(QStringLiteral("Step: cSTEP_WELCOME")))
        << d.Form->windowTitle().toStdString();
    EXPECT_FALSE(d.Form->chkCreateSRP->isChecked());
    EXPECT_TRUE(d.Form->rdNoHiveScrub->isChecked());
    AddRows(d.Form, 2);
    d.Next();
    EXPECT_TRUE(d.Form->windowTitle().contains(QStringLiteral("Step: cSTEP_SOFTWARELIST_READY")));
    TickAll(d.Form->AdvResultsList1);
    TestMessageBox().Clear();
    d.Next();
    d.Next();
    EXPECT_EQ(d.Form->FStep, 6) << "no question about the restore point";
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    d.Next();  // confirmation 111, answered Yes
    // The automatic uninstall with no cleaning is question 111, which follows from the two
    // defaults checked above.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[111]});
    EXPECT_EQ(d.Boxes.size(), 1) << "the summary";
    // The other roads log one line with the desired action at their end. Here the summary still
    // shows but that line is missing.
    EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Desired action")));
    EXPECT_EQ(RestorePointCount(m), 0);
    EXPECT_FALSE(d.Form->isVisible());
}

// In this mode the rows would otherwise be ticked by the wizard itself. With a debugger present
// they stay unticked, so the run ends with nothing selected, and the reboot that was asked for
// does not happen.
TEST_F(WizardTest, UnderADebuggerFullyAutomaticModeBeginsNoPointAndTicksNothing) {
    TWizardMachine m;
    m.F.Machine.Facts([](TMachineFacts& Facts) { Facts.DebuggerPresent = 1; });
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 2);
    d.Form->SetMode(vxfmAutoReboot);
    d.Next();
    EXPECT_EQ(RestorePointCount(m), 0);
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Nothing selected, quit...")));
    EXPECT_TRUE(SessionEndJournal().empty());
    EXPECT_FALSE(d.Form->isVisible());
}

// Goes through the modes in one window, so each SetMode also has to undo what the one before it
// set. The three radio checks together show that exactly one action is chosen each time.
TEST_F(WizardTest, SetModeTicksTheModeAndTheDoneAction) {
    struct TCase {
        TVexloFormMode Mode;
        bool Automatic;
        int Radio;  // 0 close, 1 reboot, 2 shut down
    };
    const TCase cases[] = {
        {vxfmDefault, false, 0}, {vxfmAuto, true, 0}, {vxfmAutoReboot, true, 1}, {vxfmAutoShutDown, true, 2}};
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        d.Form->SetMode(c.Mode);
        EXPECT_EQ(d.Form->chkFullyAutomatic->isChecked(), c.Automatic);
        EXPECT_EQ(d.Form->gbWhenDoneOptions->isVisible(), c.Automatic);
        EXPECT_EQ(d.Form->rdCloseWhenDone->isChecked(), c.Radio == 0);
        EXPECT_EQ(d.Form->rdRebootWhenDone->isChecked(), c.Radio == 1);
        EXPECT_EQ(d.Form->rdShutdownWhenDone->isChecked(), c.Radio == 2);
    }
}

// A restart or shutdown needs two things at the end: the mode still ticked and a run that was not
// aborted. If either is missing, the chosen action falls back to closing the wizard.
TEST_F(WizardTest, TheComputerRestartsOrShutsDownOnlyAfterAFullyAutomaticRun) {
    struct TCase {
        const char* Label;
        int Radio;  // 1 reboot, 2 shut down
        bool UntickTheMode;
        bool AbortInTheScan;
        // The exact flags expected at the end of the session. 0 means that the journal must stay
        // empty.
        UINT Flags;  // 0: no session end
        const char* Action;
    };
    const TCase cases[] = {
        {"reboot", 1, false, false, EWX_REBOOT | EWX_FORCEIFHUNG, "Desired action: Reboot..."},
        {"shut down", 2, false, false, EWX_SHUTDOWN | EWX_FORCEIFHUNG, "Desired action: Shutdown..."},
        {"reboot chosen, mode unticked", 1, true, false, 0, "Desired action: Close..."},
        {"reboot, aborted in the scan", 1, false, true, 0, "Desired action: Close..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TWizardMachine m;
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        // The mode is ticked first because the group with the done actions can be seen, and
        // clicked, only while it is on.
        d.Click(d.Form->chkFullyAutomatic);
        d.Click(c.Radio == 1 ? d.Form->rdRebootWhenDone : d.Form->rdShutdownWhenDone);
        // The abort has to come while the scan runs, and this hook is called from within it.
        // Clicking after Next returned would be too late, since the run would be over.
        if (c.AbortInTheScan)
            d.Form->OnHiveScrubListFilled = [&d](TVexloForm* Sender) { d.Click(Sender->AbortBtn3); };
        if (c.UntickTheMode) {
            // The second click takes the mode away but leaves the reboot button chosen. The run
            // then goes the manual way, and the leftover choice must have no effect.
            d.Click(d.Form->chkFullyAutomatic);
            EXPECT_FALSE(d.Form->gbWhenDoneOptions->isVisible());
            ManualToOptions(d);
            d.Next();
        } else {
            AddRows(d.Form, 2);
            d.Next();
        }
        const auto journal = SessionEndJournal();
        if (c.Flags == 0) {
            EXPECT_TRUE(journal.empty());
        } else {
            ASSERT_EQ(journal.size(), 1u);
            EXPECT_EQ(journal[0].Flags, c.Flags);
            // EWX_FORCEIFHUNG is 0x10 and EWX_FORCE is 0x4, so a reboot's flags are 0x12 and
            // masking them with 0x4 gives 0. Only programs that hang are forced; the others can
            // still ask to save.
            EXPECT_EQ(journal[0].Flags & EWX_FORCE, 0u) << "other programs are not closed unsaved";
        }
        EXPECT_EQ(CountOf(d.LogTexts(), QString::fromLatin1(c.Action)), 1);
        EXPECT_EQ(d.Boxes.size(), 1);
        EXPECT_FALSE(d.Form->isVisible()) << "the wizard closes in every case";
        // The aborted run too must close its restore point, not just the runs that went to the
        // end.
        EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
    }
}

// No rows are added, so the mode finds nothing to tick and goes straight to step 12. The window
// must close all the same, with no summary and with a single set of quit messages.
TEST_F(WizardTest, TheLastStepAlwaysClosesTheWindowOnce) {
    // Fully automatic mode with nothing to tick: no removal ran, so no done action.
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const int quits = PostedQuitMessages();
    d.Click(d.Form->chkFullyAutomatic);
    d.Next();
    EXPECT_EQ(d.Form->FStep, 12);
    EXPECT_TRUE(d.Boxes.isEmpty());
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(d.Form->FClosed);
    EXPECT_EQ(Env.RunTimeMode, rtmTerminated) << "closing the wizard ends the program";
    EXPECT_EQ(PostedQuitMessages() - quits, 4) << "once";
}

// The manual road keeps a list that exists, but ticking the fully automatic mode afterwards has it
// built anew. The row count in the log, 1 of 1, shows that the new list replaced the old one and
// did not add to it.
TEST_F(WizardTest, FullyAutomaticModeChosenAfterAListExistsBuildsItAgainAndGoesOn) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    int builds = 0;
    d.Form->OnSoftwareListFilled = [&builds](TVexloForm* Sender) {
        ++builds;
        Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Tidy Notes"), QStringList(),
                              nullptr);
    };
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    d.Back();
    d.Back();
    ASSERT_EQ(d.Form->FStep, 1);
    d.Click(d.Form->chkFullyAutomatic);
    d.Next();
    EXPECT_EQ(builds, 2);
    // The log reads 1, 2, 3, then 2 and 1 from the two Backs. Leaving out the first four names
    // starts the comparison at the 1 of the second Back, which is also the first step of the
    // automatic run.
    EXPECT_EQ(d.LoggedSteps().mid(4), Steps({1, 2, 3, 7, 8, 10, 11, 12}));
    EXPECT_TRUE(d.LogTexts().contains(
        QStringLiteral("Starting the removal of the selected software items (1 / 1)...")));
    EXPECT_FALSE(d.Form->isVisible());
}

// Order is what matters: the point has to exist before the first change. The places of the two
// lines in the log are compared for that.
TEST_F(WizardTest, FullyAutomaticModeBeginsARestorePointBeforeTheRemoval) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Click(d.Form->chkFullyAutomatic);
    d.Next();
    const QStringList texts = d.LogTexts();
    const int begun = int(texts.indexOf(QStringLiteral("...Done! ID = 1")));
    const int removal = int(texts.indexOf(QStringLiteral("Step: cSTEP_UNINSTALLING")));
    // indexOf gives -1 for a line that is missing, and -1 would pass the comparison below, so the
    // presence of the line is checked first.
    ASSERT_GE(begun, 0) << texts.join(u'\n').toStdString();
    EXPECT_LT(begun, removal);
    EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
}

// A restore point a killed begin left without its manifest, and without
// its copies, is removed when the wizard starts, and the log says so; the
// next point gets the next number.
TEST_F(WizardTest, AStartRemovesAHalfBegunRestorePointAndSaysSo) {
    // The bare folder is what a killed begin leaves. It is made after the machine started but
    // before the window shows, so it is the showing that has to find and remove it.
    const QString broken = M.F.Machine.Folder() + QStringLiteral("/restore-points/3");
    ASSERT_TRUE(QDir().mkpath(broken));
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral(
        "Restore point 3 had no manifest and its hive copies are not whole: it was removed.")));
    EXPECT_FALSE(QFile::exists(broken));
}

// Each way of failing is tried on both roads. The manual road goes on to the options page without
// a point. The automatic one goes on only if System Restore is not available at all, and otherwise
// stops before anything is removed.
TEST_F(WizardTest, ARestorePointThatCannotBeBegunIsReportedWithTheSystemsText) {
    struct TCase {
        const char* Label;
        // Brings about the failure on the machine, before it is started.
        std::function<void(TMachineFixture&)> Setup;
        DWORD Code;
    };
    const TCase cases[] = {
        {"System Restore switched off",
         [](TMachineFixture& F) {
             F.DwordValue(
                 QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"),
                 QStringLiteral("DisableSR"), 1, fv64);
         },
         ERROR_SERVICE_DISABLED},
        {"no client library",
         [](TMachineFixture& F) {
             // A file of two bytes carries the library's name but cannot be loaded as one, which
             // gives the same error code as System Restore being switched off.
             F.File(QStringLiteral("C:\\windows\\syswow64\\srclient.dll"), QByteArray("MZ"));
         },
         ERROR_SERVICE_DISABLED},
        {"a machine that is only read", [](TMachineFixture& F) { F.ReadOnly(); }, ERROR_ACCESS_DENIED},
        {"the points' folder cannot be made",
         [](TMachineFixture& F) {
             // A plain file takes the name of the folder, so the folder cannot be made. Opening it
             // for writing is enough to create it.
             QFile blocker(F.Folder() + QStringLiteral("/restore-points"));
             blocker.open(QIODevice::WriteOnly);
         },
         ERROR_INTERNAL_ERROR},
    };
    for (const TCase& c : cases)
        for (const bool automatic : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(c.Label), automatic ? "fully automatic" : "manual")
                             .toStdString());
            TWizardMachine m;
            c.Setup(m.F.Machine);
            m.Start();
            TWizardDriver d;
            ASSERT_TRUE(d.Show());
            AddRows(d.Form, 2);
            // The text the system has for the code is put into error 183. The comparison is built
            // from the same two parts, so it holds in any language of the system's messages.
            const QString expected = InsertData(L.Errors[183], WinAPIErrorCodeToErrorMessage(int(c.Code)));
            // An unavailable service will not come back by waiting, so the automatic run is let
            // through. The read-only machine and the blocked folder take the branch after this one
            // and stop the run.
            if (automatic && c.Code == ERROR_SERVICE_DISABLED) {
                // No restore point can be made there at all: the road goes on without one,
                // and the log and the summary say so.
                d.Click(d.Form->chkFullyAutomatic);
                d.Next();
                const QString none = QStringLiteral("No System Restore point was made: ") +
                                     WinAPIErrorCodeToErrorMessage(int(c.Code));
                const QStringList texts = d.LogTexts();
                EXPECT_TRUE(texts.contains(none)) << texts.join(u'\n').toStdString();
                EXPECT_EQ(d.Form->FStep, kStepAllDone);
                ASSERT_EQ(d.Boxes.size(), 1);
                // The reason stands at the very end of the summary, so the user meets it even
                // without opening the log.
                EXPECT_TRUE(d.Boxes[0].endsWith(none)) << d.Boxes[0].toStdString();
                EXPECT_TRUE(d.LoggedSteps().contains(StepName(kStepUninstalling)));
            } else if (automatic) {
                d.Click(d.Form->chkFullyAutomatic);
                d.Next();
                // The run stops at the finished list and hands over to the user: the buttons are
                // back and the mode is off, both in its box and in the form's own flag, so that
                // the next press of Next does not start an automatic run.
                EXPECT_EQ(d.Form->FStep, 3);
                EXPECT_TRUE(d.Form->isVisible());
                EXPECT_TRUE(d.Form->ButtonPanel->isVisible());
                EXPECT_FALSE(d.Form->chkFullyAutomatic->isChecked());
                EXPECT_FALSE(d.Form->FFullyAutomatic);
                EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Starting the removal")))
                    << "nothing removed";
            } else if (c.Code == ERROR_SERVICE_DISABLED && QByteArray(c.Label).contains("switched off")) {
                // Two cases share this error code, so the label has to tell them apart. Without
                // the library the earlier check still passes and the failure shows at the begin;
                // only the switched-off case never gets that far.
                continue;  // the manual road stops at the check before (L.Errors[174])
            } else {
                d.Next();
                TickAll(d.Form->AdvResultsList1);
                d.Next();
                d.Next();
                EXPECT_EQ(d.Form->FStep, 6) << "the options page without a restore point";
            }
            // The failure is told in two places. A run that goes on by itself writes it to the
            // log, while a run that stops or waits for the user shows it in the message panel.
            if (automatic && c.Code == ERROR_SERVICE_DISABLED)
                EXPECT_TRUE(d.LogTexts().contains(
                    QStringLiteral("...Done! Restore Point creation failed with error code: ") +
                    WinAPIErrorCodeToErrorMessage(int(c.Code))));
            else
                EXPECT_TRUE(PanelText(d.Form).contains(expected)) << PanelText(d.Form).toStdString();
            EXPECT_EQ(d.Form->FRestoreNumber, -1);
        }
}

// Closes the window once before the removal, at step 6, and once after it, at step 9. In both
// cases the open point must be ended exactly once; the summary and the done action belong to the
// second case only.
TEST_F(WizardTest, TheRestorePointIsDescribedByTheCaptionAndEndedByAClose) {
    for (const int closeAt : {6, 9}) {
        SCOPED_TRACE(closeAt);
        TWizardMachine m;
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ManualToOptions(d);
        const QString caption = d.Form->windowTitle();
        // The description is taken from the window's title, so the user finds the point under the
        // wizard's name in the list of the system.
        EXPECT_EQ(Manifest(1).value(QStringLiteral("description")).toString(), caption);
        const int quits = PostedQuitMessages();
        if (closeAt == 9) {
            // The reviewed cleaning is the one choice that makes the form rest after the removal,
            // which leaves a moment in which to close it.
            d.Click(d.Form->rdHiveScrubManual);
            d.Next();
            ASSERT_EQ(d.Form->FStep, 9);
        }
        d.Form->close();
        EXPECT_FALSE(d.Form->isVisible());
        EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
        EXPECT_EQ(PostedQuitMessages() - quits, 4) << "one end of the program";
        // A close after the removal step shows the summary and runs the done action, once each.
        EXPECT_EQ(d.Boxes.size(), closeAt == 9 ? 1 : 0);
        EXPECT_EQ(CountOf(d.LogTexts(), QStringLiteral("Desired action: Close...")), closeAt == 9 ? 1 : 0);
        EXPECT_EQ(CountOf(d.LogTexts(), QStringLiteral("Finalizing System Restore Point...")), 1);
    }
}

// Either flag alone must hold the form: while one is set, Next, Back and closing do nothing. The
// flags are set by hand because a real removal would have finished before the test could press a
// button.
TEST_F(WizardTest, BackAndNextWaitWhileARemovalLoopRuns) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    for (bool* flag : {&d.Form->FWorking, &d.Form->FHiveScrubDeleting}) {
        *flag = true;
        d.Next();
        d.Back();
        d.Form->close();
        EXPECT_EQ(d.Form->FStep, 3);
        EXPECT_TRUE(d.Form->isVisible()) << "the close is refused";
        *flag = false;
    }
    // A refused close must not have begun the end of the program either, although the window
    // stayed.
    EXPECT_NE(Env.RunTimeMode, rtmTerminated);
}

}  // namespace

namespace {

// The log file's bytes as lines ended by CR LF.
QByteArray LogBytes(const QStringList& Lines) {
    // Every line gets its CR LF, the last one too, so an empty list gives no bytes at all.
    // toLatin1 serves only for texts within Latin-1; the euro sign, for one, needs its bytes
    // written out.
    QByteArray bytes;
    for (const QString& line : Lines) bytes += line.toLatin1() + "\r\n";
    return bytes;
}

class WizardLogTest : public WizardTest {
protected:
    // Reads the file afresh at each call, so that two calls around an action show what that action
    // wrote.
    QByteArray File() { return M.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log")); }
};

// Follows the rules for saving one line at a time: at the end of a step, at every tenth line, and
// at once when a text contains "done" or "abort" in any case. Other lines wait in memory, which is
// why the file is checked after each step.
TEST_F(WizardLogTest, TheFileByteForByte) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    QStringList lines = {QStringLiteral("Vexlo Log"),
                         QStringLiteral("Vexlo [W7-x64] - Wizard"),
                         QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Languages\\English.lng"),
                         QStringLiteral("Windows 6.1.7601"),
                         QStringLiteral("15.12.2026"),
                         QString(),
                         QStringLiteral("12:00:00 - Step: cSTEP_WELCOME"),
                         QStringLiteral("12:00:00 - CurTab: 1")};
    // The header's five lines, an empty one and the two of the welcome step make eight.
    EXPECT_EQ(File(), LogBytes(lines)) << "saved at the end of each step";
    // The clock stands at 12:00:01 once the window is shown, so 61 seconds more give the 12:01:02
    // expected below. The hour added later gives 13:01:02.
    TestClock().Advance(61000);
    d.Form->LogWithoutTime(QStringLiteral("OEM=\"\""));
    EXPECT_EQ(File(), LogBytes(lines)) << "the 9th line waits";
    d.Form->Log(QStringLiteral("ten"));
    lines << QStringLiteral("OEM=\"\"") << QStringLiteral("12:01:02 - ten");
    EXPECT_EQ(File(), LogBytes(lines)) << "saved at the 10th line";
    TestClock().Advance(3600000);
    d.Form->Log(QStringLiteral("eleven"));
    EXPECT_EQ(File(), LogBytes(lines));
    d.Form->Log(QStringLiteral("Twelve is DONE"));
    lines << QStringLiteral("13:01:02 - eleven") << QStringLiteral("13:01:02 - Twelve is DONE");
    EXPECT_EQ(File(), LogBytes(lines)) << "saved on \"done\"";
    d.Form->Log(QString());
    d.Form->Log(QStringLiteral("Abort button clicked!"));
    lines << QString() << QStringLiteral("13:01:02 - Abort button clicked!");
    EXPECT_EQ(File(), LogBytes(lines)) << "an empty text, then saved on \"abort\"";
}

// A long log: each save adds its lines, and the file is whole again after it
// was changed, shortened or removed behind the wizard's back.
TEST_F(WizardLogTest, ALongLogStaysWholeThroughChangesBehindItsBack) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // The texts contain neither of the words that save at once, so only the count of lines decides
    // when the file is written.
    const auto lines = [&](int From, int Count) {
        for (int i = From; i < From + Count; ++i) d.Form->Log(QStringLiteral("line %1").arg(i));
    };
    // The content the file should have: all lines up to the last full ten. After the first 2000
    // lines the log has 2008 with its eight at the start, so the last eight are still waiting and
    // 2000 are expected.
    const auto saved = [&] {
        QStringList upTo = d.Form->FLog;
        while (upTo.size() % 10 != 0) upTo.removeLast();
        return LogBytes(upTo);
    };
    lines(0, 2000);
    EXPECT_EQ(File(), saved());
    const struct {
        const char* What;
        // Empty content also marks the middle case, in which the file is cut to half its length.
        // The removal is told apart by its text in What.
        QByteArray Content;  // empty: the file is removed
    } changes[] = {{"longer", "someone else's text that is rather longer than one line\r\n"},
                   {"another of the same start", QByteArray()},
                   {"removed", QByteArray()}};
    int from = 2000;
    for (const auto& c : changes) {
        const QString host = M.F.Machine.HostPath(TCoreFixture::App("Vexlo.log"));
        if (QByteArray(c.What) == "removed") {
            ASSERT_TRUE(QFile::remove(host));
        } else if (c.Content.isEmpty()) {
            // ReadWrite opens the file without emptying it, so the half that stays is the true
            // beginning of the log. A save that only looked at the first lines would take it for
            // whole.
            QFile file(host);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() / 2));
        } else {
            M.F.Machine.File(TCoreFixture::App("Vexlo.log"), c.Content);
        }
        // Thirteen lines are sure to pass a multiple of ten, so at least one save happens after
        // each change: 2008 becomes 2021, then 2034, then 2047.
        lines(from, 13);
        from += 13;
        EXPECT_EQ(File(), saved()) << c.What;
    }
}

// Hiding and showing the window starts over at step 1, but the log goes on: the header is not
// written again, and the second run's steps follow those of the first.
TEST_F(WizardLogTest, ASecondRunInTheSameWindowAppends) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    d.Form->hide();
    ASSERT_TRUE(xf2_ShowForm(kVexloFormNumber, -1, 0));
    // Lets the welcome step, which follows the showing, finish before it is looked at.
    QApplication::processEvents();
    EXPECT_EQ(d.Form->FStep, 1);
    const QStringList texts = d.LogTexts();
    EXPECT_EQ(CountOf(texts, QStringLiteral("Vexlo Log")), 1) << "one header";
    EXPECT_EQ(CountOf(texts, QStringLiteral("Step: cSTEP_WELCOME")), 2);
    EXPECT_EQ(texts.last(), QStringLiteral("CurTab: 1"));
    EXPECT_EQ(File(), LogBytes(d.Form->FLog));
}

// While the machine is lent to Wine (an uninstaller running in it), the
// log's saves ask nothing of the machine, since each would wait for Wine's
// server to end: the lines are kept and written, all of them in their order,
// at the first save once the machine is back.
TEST_F(WizardLogTest, WhileTheMachineIsLentTheLinesAreKeptAndWrittenOnceItIsBack) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const QByteArray before = File();
    ASSERT_FALSE(before.isEmpty());
    TMachine* machine = CurrentMachine();
    ASSERT_TRUE(machine);
    QString error;
    ASSERT_TRUE(machine->Lend(QStringLiteral("Wine runs an uninstaller in it"), error))
        << error.toStdString();
    // The count is taken after the lending, so that only requests made by the log's own saves can
    // raise it.
    const int asked = machine->ChangesAskedWhileLent();
    // Enough lines to pass several multiples of ten, each of which would have saved the file at
    // any other time.
    for (int i = 1; i <= 45; ++i) d.Form->LogWithoutTime(QStringLiteral("runner line %1").arg(i));
    d.Form->Log(QStringLiteral("Uninstallation is DONE"));  // a line that saves at once
    d.Form->SaveLog();
    EXPECT_EQ(machine->ChangesAskedWhileLent(), asked) << "no save asked the machine back";
    EXPECT_EQ(File(), before) << "nothing written while lent";
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
    d.Form->Log(QStringLiteral("Back"));
    // "Back" is not a text that saves by itself, so the save is asked for here.
    d.Form->SaveLog();
    EXPECT_EQ(File(), LogBytes(d.Form->FLog));
    const QStringList lines = QString::fromLatin1(File()).split(QStringLiteral("\r\n"));
    qsizetype at = lines.indexOf(QString::fromLatin1(before.split('\r').at(0)));
    EXPECT_EQ(at, 0);
    for (int i = 1; i <= 45; ++i) {
        const qsizetype line = lines.indexOf(QStringLiteral("runner line %1").arg(i));
        // Each line has to stand after the one before it. A missing line gives -1 and fails here
        // too, since at is never below 0.
        EXPECT_GT(line, at) << i;
        at = line;
    }
    qsizetype done = -1;
    // This line carries a time, so it is found by its ending, and the last match counts.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].endsWith(QLatin1String(" - Uninstallation is DONE"))) done = i;
    EXPECT_GT(done, at);
}

// A new start keeps the record of the runs before it: its lines follow the
// file's, a last line a kill cut off is closed with a note, and of a very
// long file the last lines stay.
TEST(WizardLog, ANewStartAppendsToTheRecordOfTheRunsBefore) {
    // The earlier record has to be in place before the machine starts, so these tests do without
    // the fixture and its machine that is already running.
    const QByteArray whole =
        "Vexlo Log\r\n12:00:00 - Step: cSTEP_UNINSTALLING\r\n12:00:05 - Deleting: C:\\a\r\n";
    QByteArray big;
    // A little over 9 MiB is written, which is above the 8 MiB that the check at the end allows,
    // so the beginning has to be cut away.
    for (int i = 0; big.size() < (9 << 20); ++i)
        big += "12:00:00 - Deleting: C:\\folder\\file " + QByteArray::number(i) + "\r\n";
    const struct {
        const char* Why;
        // Empty means that no file is made at all, which is not the same as an empty file.
        QByteArray Before;
        QByteArray Kept;  // what the file begins with afterwards
    } cases[] = {
        {"a whole record", whole, whole},
        {"a killed run's cut last line", whole + "12:00:06 - Deleting: C:\\Pro",
         whole + "12:00:06 - Deleting: C:\\Pro\r\n(the run above ended here: its last line was cut off)\r\n"},
        {"no earlier log", QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        TWizardMachine m;
        if (!c.Before.isEmpty()) m.F.Machine.File(TCoreFixture::App("Vexlo.log"), c.Before);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        // A text with "done" in it saves at once, so the file holds every line of the form's log
        // when it is read.
        d.Form->Log(QStringLiteral("Done."));
        EXPECT_EQ(m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log")), c.Kept + LogBytes(d.Form->FLog))
            << c.Why;
    }
    TWizardMachine m;
    m.F.Machine.File(TCoreFixture::App("Vexlo.log"), big);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Form->Log(QStringLiteral("Done."));
    const QByteArray after = m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log"));
    const QByteArray own = LogBytes(d.Form->FLog);
    // A whole line has to follow the note, which shows that the cut was made at the start of a
    // line and not in the middle of one.
    EXPECT_TRUE(after.startsWith("(the earlier runs' first lines are left out)\r\n12:00:00 - Deleting: "));
    EXPECT_TRUE(after.endsWith(big.right(1000) + own));
    // 100 bytes leave room for the note on the lines left out; the new run's own lines come on top
    // of the 8 MiB.
    EXPECT_LE(after.size(), (8 << 20) + 100 + own.size());
}

TEST_F(WizardLogTest, TextsOutsideTheCodePageAreQuestionMarks) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // The three Cyrillic letters have no place in the code page and become one question mark each.
    // The umlaut is kept as F6 and the euro sign as 80, as in Windows-1252, so the expected bytes
    // are written out below. The "done" at the end makes the line save at once.
    d.Form->Log(QString::fromUtf8("Löschen \xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC done"));
    EXPECT_TRUE(File().endsWith(QByteArray("12:00:01 - L\xF6schen ??? \x80 done\r\n")))
        << File().right(40).toStdString();
}

// A save that fails must not stop the wizard or lose lines. The folder is looked for again at each
// save, and the first that succeeds writes the log from its first line.
TEST(WizardLog, AFolderThatCannotBeWrittenIsTriedAgainAtEachSave) {
    TWizardMachine m;
    // The drive has to exist before the start; the program's folder is pointed at it later, before
    // the window opens.
    m.F.Machine.Drive(u'D', DRIVE_CDROM, QStringLiteral("DISC"));
    m.Start();
    TWizardDriver d;
    // The program folder on a disc: nothing is written, the wizard goes on.
    Env.AppDirs.AppDir = QStringLiteral("D:\\Vexlo\\");
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    EXPECT_EQ(d.Form->FStep, 3);
    // The folder is remembered only after a save into it has worked, so an empty text means that
    // the search goes on.
    EXPECT_TRUE(d.Form->FLogSaveDir.isEmpty());
    EXPECT_FALSE(m.F.Machine.HostExists(TCoreFixture::App("Vexlo.log")));
    // Once the folder can be written, the next save writes the whole log.
    Env.AppDirs.AppDir = TCoreFixture::AppDir();
    d.Form->Log(QStringLiteral("Done."));
    EXPECT_EQ(d.Form->FLogSaveDir, TCoreFixture::AppDir());
    EXPECT_EQ(m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log")), LogBytes(d.Form->FLog));
}

TEST(WizardLog, AReadOnlyLogFileIsLeftAsItIs) {
    TWizardMachine m;
    // The read-only attribute stands for the user's wish to keep the file, so neither the step's
    // save nor the one forced by "Done." may change it, and the wizard still reaches step 3.
    m.F.Machine.File(TCoreFixture::App("Vexlo.log"), "an older log\r\n", FILE_ATTRIBUTE_READONLY);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    d.Form->Log(QStringLiteral("Done."));
    EXPECT_EQ(d.Form->FStep, 3);
    EXPECT_EQ(m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log")), QByteArray("an older log\r\n"));
}

// --- On screen ---------------------------------------------------------------------

// The pixel of the window's picture at a point of Control.
QColor PixelAt(TVexloForm* Form, QWidget* Control, QPoint Point) {
    // The whole window is drawn, not the control alone, so a hidden control gives the colour of
    // the page behind it. The point is used as a pixel of the picture, which holds at a scale of
    // 1.
    const QImage picture = Form->grab().toImage();
    return picture.pixelColor(Control->mapTo(Form, Point));
}

// Whether a pixel of that colour lies inside Area of Control, in the window's picture.
bool ColourInside(TVexloForm* Form, QWidget* Control, const QRect& Area, QRgb Colour) {
    const QImage picture = Form->grab().toImage();
    // Area is given in the control's own coordinates and moved to those of the window. QRect's
    // right and bottom are the last pixels inside, hence the loops that include them; an empty
    // area finds nothing.
    const QRect rect(Control->mapTo(Form, Area.topLeft()), Area.size());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) return true;
    return false;
}

// The groups of the welcome page stand as a stack on the bottom of the page. Ticking the mode puts
// one more group at the lower end and moves the other two up, and unticking takes it away again.
TEST_F(WizardTest, TheModeCheckBoxShowsTheDoneOptions) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    const QColor page(0xF0, 0xF0, 0xF0);
    const int pageBottom = f->TabSheet1->height();
    // QRect's bottom is one less than y plus height, hence the 1 added here and in the lines
    // below. 65 is the height of a top panel.
    EXPECT_EQ(f->gbAutomation->geometry().bottom() + 1, pageBottom - 65)
        << "the stack ends a top panel above";
    // Hidden, the group leaves the plain page colour at its place; shown, it has to paint over it.
    EXPECT_EQ(PixelAt(f, f->gbWhenDoneOptions, f->gbWhenDoneOptions->rect().center()), page);
    d.Click(f->chkFullyAutomatic);
    EXPECT_TRUE(f->chkFullyAutomatic->isChecked());
    EXPECT_TRUE(f->gbWhenDoneOptions->isVisible());
    EXPECT_NE(PixelAt(f, f->gbWhenDoneOptions, f->gbWhenDoneOptions->rect().center()), page);
    EXPECT_EQ(f->gbWhenDoneOptions->geometry().bottom() + 1, pageBottom - 65);
    EXPECT_EQ(f->gbAutomation->geometry().bottom() + 1, f->gbWhenDoneOptions->y()) << "no gaps";
    EXPECT_EQ(f->gbWelcome->geometry().bottom() + 1, f->gbAutomation->y());
    EXPECT_EQ(f->gbWelcome->x() + f->gbWelcome->width() / 2, f->TabSheet1->width() / 2) << "centred";
    d.Click(f->rdShutdownWhenDone);
    EXPECT_TRUE(f->rdShutdownWhenDone->isChecked());
    EXPECT_FALSE(f->rdCloseWhenDone->isChecked());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page1_fully_automatic")));
    d.Click(f->chkFullyAutomatic);
    EXPECT_FALSE(f->gbWhenDoneOptions->isVisible());
    EXPECT_EQ(PixelAt(f, f->gbWhenDoneOptions, f->gbWhenDoneOptions->rect().center()), page);
}

TEST_F(WizardTest, TheMinimumSizeAndAShortWindow) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    QApplication::processEvents();
    // The minimum leaves room for all three groups, although one is hidden now, so ticking the
    // mode never needs a larger window.
    EXPECT_EQ(f->minimumHeight(), f->gbWelcome->height() + f->gbAutomation->height() +
                                      f->gbWhenDoneOptions->height() + 65 + f->ButtonPanel->height() + 100);
    EXPECT_EQ(f->minimumWidth(), f->gbWelcome->width() + 100);
    EXPECT_GE(f->height(), f->minimumHeight());
    // Shorter than the stack needs: it starts one top panel below the page's top.
    f->setMinimumSize(0, 0);
    // The minimum size was taken away first, as Qt would not let the window become smaller than
    // that.
    f->resize(f->width(), 300);
    QApplication::processEvents();
    f->LayoutPages();
    EXPECT_EQ(f->gbWelcome->y(), 65);
    // The restore point's closing panel is centred in the client area.
    const QPoint centre = f->WorkingPanel2->geometry().center();
    // One pixel of difference is allowed, because the centre of an even width or height is
    // rounded.
    EXPECT_LE(std::abs(centre.x() - f->pcBack->rect().center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - f->pcBack->rect().center().y()), 1);
    EXPECT_EQ(f->WorkingPanel2->parentWidget(), f->pcBack);
}

// Walks through the whole reviewed road and takes a picture of every page. States that exist only
// inside a call are caught from the list hooks or by ScreenshotWhen; the rest are taken while the
// form rests at a step.
TEST_F(WizardTest, EveryPageOnScreen) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    d.SummaryScreenshot = QStringLiteral("wizard_summary_box");
    f->OnSoftwareListFilled = [&d](TVexloForm* Sender) {
        EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page2_generating")));
        for (const char* name : {"Tidy Notes", "PhotoQuick Viewer", "SearchBar Helper"})
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QString::fromLatin1(name), QStringList(),
                                  nullptr);
        Sender->RLI1->AddItem(QStringLiteral("Desktop files"),
                              QStringLiteral("C:\\users\\user\\Desktop\\Free Offers.url"), QStringList(),
                              nullptr);
    };
    f->OnHiveScrubListFilled = [&d](TVexloForm* Sender) {
        EXPECT_FALSE(Sender->ButtonPanel->isEnabled()) << "while the scan runs";
        EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page6_scanning")));
        for (const char* key : {"HKCU\\Software\\Tidy Notes", "HKLM\\Software\\Old Game Demo"})
            Sender->RLI2->AddItem(QStringLiteral("Registry entries"), QString::fromLatin1(key),
                                  QStringList{QStringLiteral("@"), QString(),
                                              QStringLiteral("The key belongs to no installed program.")},
                                  nullptr);
    };
    d.Next();
    ASSERT_EQ(f->FStep, 3);
    TickAll(f->AdvResultsList1);
    f->UpdateStatusBar();
    EXPECT_TRUE(f->StatusBarVisible());
    // Four rows ticked, none highlighted, four in all: three programs and one desktop file.
    EXPECT_EQ(f->StatusBarText(), InsertData(L.SelCount[2], QStringList{"4", "0", "4"}));
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page2_list")));
    // Step titles in black and captions in silver, inside their labels.
    const auto probeTop = [f](QLabel* Title, QLabel* Caption) {
        EXPECT_TRUE(ColourInside(f, Title, Title->rect(), 0x000000)) << Title->objectName().toStdString();
        // The caption's label begins 4 pixels above the title's lower edge, so the area to look at
        // starts at 4 in the caption's own coordinates. Leaving out those 4 keeps the title's
        // black letters from being counted as the caption's.
        const QRect below(0, Title->y() + Title->height() - Caption->y(), Caption->width(),
                          Caption->height() - (Title->y() + Title->height() - Caption->y()));
        EXPECT_TRUE(ColourInside(f, Caption, below, 0xC0C0C0)) << Caption->objectName().toStdString();
        EXPECT_FALSE(ColourInside(f, Caption, below, 0x000000)) << Caption->objectName().toStdString();
        EXPECT_EQ(Title->x(), 4);
        EXPECT_EQ(Caption->x(), 4);
        EXPECT_EQ(Caption->y(), Title->geometry().bottom() + 1 - 4);
    };
    probeTop(f->lblStep1, f->lblStep1info);
    d.Next();
    ASSERT_EQ(f->FStep, 4);
    probeTop(f->lblStep2, f->lblStep2info);
    EXPECT_FALSE(f->StatusBarVisible());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page3_backup")));
    // Has to be set up before Next: the working panel shows only while the restore point is being
    // made, and it is gone again when the call returns.
    d.ScreenshotWhen([f] { return f->WorkingPanel->isVisible(); },
                     QStringLiteral("wizard_page4_restore_point"));
    d.Next();
    ASSERT_EQ(f->FStep, 6);
    probeTop(f->lblStep3, f->lblStep3info);
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page4_options")));
    d.Click(f->rdHiveScrubManual);
    // Waiting for the program's name as well keeps the picture from being taken when the panel is
    // up but still blank.
    d.ScreenshotWhen(
        [f] { return f->WorkingAbortPanel2->isVisible() && !f->edtCurSoftware->text().isEmpty(); },
        QStringLiteral("wizard_page5_removal"));
    d.Next();
    ASSERT_EQ(f->FStep, 9);
    probeTop(f->lblStep5, f->lblStep5info);
    EXPECT_TRUE(f->StatusBarVisible());
    EXPECT_EQ(f->AdvResultsList2->GetCheckedCount(), 2) << "every finding ticked";
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page6_review")));
    d.ScreenshotWhen([f] { return f->WorkingPanel2->isVisible(); },
                     QStringLiteral("wizard_page6_finalizing"));
    d.Next();
    // The list gives the order too: restore point, removal, closing of the point.
    EXPECT_EQ(d.Saved,
              (QStringList{"wizard_page4_restore_point", "wizard_page5_removal", "wizard_page6_finalizing"}));
    EXPECT_EQ(d.Boxes.size(), 1);
    EXPECT_TRUE(d.SummaryScreenshotSaved);
    // The rows carry no data of a real program, so the run goes through every step and still
    // removes no file.
    EXPECT_TRUE(d.Boxes.value(0).contains(QStringLiteral("Files removed: 0")))
        << d.Boxes.value(0).toStdString();
    EXPECT_FALSE(f->isVisible());
}

TEST_F(WizardTest, TheSelectionKeysActAtTheTwoListStepsOnly) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    f->activateWindow();
    // Key shortcuts reach a window only when it is active, so the test waits for that before
    // pressing any.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    AddRows(f, 3);
    f->OnHiveScrubListFilled = [](TVexloForm* Sender) {
        for (const char* key : {"HKCU\\Software\\A", "HKCU\\Software\\B"})
            Sender->RLI2->AddItem(QStringLiteral("Registry entries"), QString::fromLatin1(key), QStringList(),
                                  nullptr);
    };
    d.Next();
    ASSERT_EQ(f->FStep, 3);
    TAdvOutlookList* list = f->AdvResultsList1;
    d.Key(Qt::Key_A, Qt::ControlModifier, f);
    EXPECT_EQ(list->GetCheckedCount(), 3) << "Ctrl+A";
    d.Key(Qt::Key_N, Qt::ControlModifier, f);
    EXPECT_EQ(list->GetCheckedCount(), 0) << "Ctrl+N";
    POGLItem first = list->GetNextItem(nullptr);
    while (first && list->IsGroupItem(first)) first = list->GetNextItem(first);
    list->CheckItem(first, true);
    // One row of three is ticked, so turning the selection round leaves the other two.
    d.Key(Qt::Key_I, Qt::ControlModifier, f);
    EXPECT_EQ(list->GetCheckedCount(), 2) << "Ctrl+I";
    // Highlighting is separate from ticking. The turn before left this row unticked, so a tick on
    // it now can come only from Ctrl+M.
    list->UnselectAll();
    list->SelectItem(first);
    d.Key(Qt::Key_M, Qt::ControlModifier, f);
    EXPECT_TRUE(first->iCheckState == 1) << "Ctrl+M ticks the highlighted row";
    const int ticked = list->GetCheckedCount();
    // At step 2 the list shows, but the keys do nothing.
    d.Back();
    ASSERT_EQ(f->FStep, 2);
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_N, Qt::Key_I}) {
        d.Key(key, Qt::ControlModifier, f);
        EXPECT_EQ(list->GetCheckedCount(), ticked) << "step 2";
    }
    d.Next();
    TickAll(list);
    d.Next();
    d.Next();
    ASSERT_EQ(f->FStep, 6);
    d.Key(Qt::Key_N, Qt::ControlModifier, f);
    EXPECT_EQ(list->GetCheckedCount(), 3) << "the options page";
    d.Click(f->rdHiveScrubManual);
    d.Next();
    ASSERT_EQ(f->FStep, 9);
    TAdvOutlookList* findings = f->AdvResultsList2;
    // The findings of the scan arrive ticked, unlike the rows of the software list.
    EXPECT_EQ(findings->GetCheckedCount(), 2);
    d.Key(Qt::Key_N, Qt::ControlModifier, f);
    EXPECT_EQ(findings->GetCheckedCount(), 0) << "Ctrl+N at step 9";
    d.Key(Qt::Key_A, Qt::ControlModifier, f);
    EXPECT_EQ(findings->GetCheckedCount(), 2) << "Ctrl+A at step 9";
    // Unticking every finding and going on: nothing to delete, straight on to the end.
    d.Key(Qt::Key_N, Qt::ControlModifier, f);
    d.Next();
    // The numbers are the ticked entries and all entries, so the start is logged even if there is
    // nothing to do.
    EXPECT_TRUE(d.LogTexts().contains(
        QStringLiteral("Starting the removal of the selected registry items (0 / 2)...")));
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Nothing selected, quit...")));
    EXPECT_EQ(f->FStep, 12);
}

TEST_F(WizardTest, TypingIntoTheListFiltersIt) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    f->OnSoftwareListFilled = [](TVexloForm* Sender) {
        for (const char* name : {"Tidy Notes", "PhotoQuick Viewer", "SearchBar Helper"})
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QString::fromLatin1(name), QStringList(),
                                  nullptr);
    };
    d.Next();
    ASSERT_EQ(f->FStep, 3);
    TAdvOutlookList* list = f->AdvResultsList1;
    // The first letter is typed into the list, which opens the filter field and passes the letter
    // on. The rest goes straight into the field, and together they make "view", which matches
    // "Viewer" regardless of case.
    QTest::keyClick(list->List(), 'v');
    ASSERT_TRUE(list->InFilterMode());
    QTest::keyClicks(list->FilterEdit(), QStringLiteral("iew"));
    // The filter waits for a pause in the typing, so the test's clock is moved on and the timer is
    // given its turn before the rows are counted.
    TestClock().Advance(1000);
    QApplication::processEvents();
    EXPECT_EQ(list->FilterText(), QStringLiteral("view"));
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page2_filtered")));
}

TEST_F(WizardTest, TheBottomLinkOpensThroughTheShell) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const QString text = d.Form->lblBottomPanel->text();
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"") + GlobalVars.HomepageUrl.toHtmlEscaped()))
        << text.toStdString();
    // Sends the label's signal directly, so the test does not depend on where the link is drawn.
    emit d.Form->lblBottomPanel->linkActivated(GlobalVars.HomepageUrl);
    ASSERT_EQ(TestUrlOpener().Opened().size(), 1u);
}

TEST_F(WizardTest, ClosingTheTipStoresItsChoice) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_FALSE(d.Form->HXInfoPanel1->isVisible()) << "hidden in every case";
    d.Form->HXInfoPanel2Hide(d.Form->HXInfoPanel2);
    // The default passed in is true, so false can only come from a stored value. The other panel's
    // entry still gives the default, which shows that only this tip was put away.
    EXPECT_FALSE(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                         QStringLiteral("Vexlo2"), true));
    EXPECT_TRUE(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                        QStringLiteral("Vexlo1"), true));
}

// Looks the controls up by their object names, so renaming one, or losing its name, fails here
// even if the member itself still exists.
TEST_F(WizardTest, ControlsCarryTheirNamesAndTheTimerWaits) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    for (const char* name : {"PageControl1",
                             "pcBack",
                             "TabSheet1",
                             "TabSheet6",
                             "pnlTop1",
                             "pnlTop5",
                             "lblStep1",
                             "lblStep5info",
                             "lblStep0info",
                             "gbWelcome",
                             "gbAutomation",
                             "gbWhenDoneOptions",
                             "chkFullyAutomatic",
                             "rdCloseWhenDone",
                             "rdRebootWhenDone",
                             "rdShutdownWhenDone",
                             "HXInfoPanel1",
                             "AdvResultsList1",
                             "WorkingAbortPanel",
                             "AbortBtn",
                             "HXInfoPanel2",
                             "gbBackup",
                             "chkCreateSRP",
                             "gbUninstall",
                             "rdAutomatic",
                             "rdManual",
                             "gbHiveScrub",
                             "rdHiveScrubAuto",
                             "rdHiveScrubManual",
                             "rdNoHiveScrub",
                             "WorkingPanel",
                             "WorkingAbortPanel2",
                             "edtCurSoftware",
                             "ProgressBar3",
                             "AbortBtn2",
                             "AdvResultsList2",
                             "WorkingAbortPanel3",
                             "lblKeys",
                             "lblValues",
                             "lblSpeed",
                             "ModulesList",
                             "AbortBtn3",
                             "ButtonPanel",
                             "lblBottomPanel",
                             "ButtonPanel2",
                             "BackBtn",
                             "NextBtn",
                             "WorkingPanel2",
                             "PopUpMenu1"})
        EXPECT_NE(d.Form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    auto* timer = d.Form->findChild<TFormTimer*>(QStringLiteral("ShowVersionUpdateFormTimer"));
    ASSERT_NE(timer, nullptr);
    // The object found by name wraps the timer, and the form's member points to the timer inside
    // it, so both must be the same one.
    EXPECT_EQ(&timer->Timer, d.Form->ShowVersionUpdateFormTimer);
    EXPECT_EQ(d.Form->ShowVersionUpdateFormTimer->Interval(), 500u);
    // Showing the wizard must not start this timer; it only has its interval set.
    EXPECT_FALSE(d.Form->ShowVersionUpdateFormTimer->Enabled());
    EXPECT_EQ(d.Form->ImageList.size(), 2u);
    // The translator put the language file's captions on the window.
    EXPECT_EQ(d.Form->gbWhenDoneOptions->Caption(), QStringLiteral("And what should happen afterwards?"));
    EXPECT_EQ(d.Form->SelectAll1->text(), QStringLiteral("All"));
    EXPECT_EQ(d.Form->Print1->text(), QStringLiteral("Print ..."));
}

TEST_F(WizardTest, AbortWhileTheListIsBuiltEmptiesItAndCloses) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // The checks sit inside the hook because the working panel and the locked buttons exist only
    // while the list is being built.
    d.Form->OnSoftwareListFilled = [&d](TVexloForm* Sender) {
        Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Tidy Notes"), QStringList(),
                              nullptr);
        EXPECT_TRUE(Sender->WorkingAbortPanel->isVisible());
        EXPECT_FALSE(Sender->pnlTop1->isVisible()) << "the top panel gives way to the working panel";
        EXPECT_FALSE(Sender->ButtonPanel->isEnabled());
        EXPECT_FALSE(Sender->NextBtn->isEnabled());
        d.Click(Sender->AbortBtn);
    };
    d.Next();
    EXPECT_TRUE(d.Form->FAborted);
    // The row added before the abort is thrown away too, so that half a list is never taken for a
    // whole one. The flag below makes the next pass build it again.
    EXPECT_EQ(d.Form->AdvResultsList1->GetItemCount(), 0);
    EXPECT_TRUE(d.Form->FRegenSoftList) << "built anew next time";
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Abort button clicked!")));
    EXPECT_FALSE(d.LogTexts().contains(QStringLiteral("Step: cSTEP_SOFTWARELIST_READY")));
    EXPECT_TRUE(d.Boxes.isEmpty());
}

// Does with a real click what the test of the stored choice does by calling the handler, and also
// checks that the list moves up into the free room.
TEST_F(WizardTest, AClickOnTheTipHidesItForGood) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    ASSERT_TRUE(d.Form->HXInfoPanel2->isVisible());
    // Kept from before the click, to show that the list really moved and was not at the top
    // already.
    const int listTop = d.Form->AdvResultsList1->y();
    QTest::mouseClick(d.Form->HXInfoPanel2, Qt::LeftButton, Qt::NoModifier,
                      d.Form->HXInfoPanel2->rect().center());
    QApplication::processEvents();
    EXPECT_FALSE(d.Form->HXInfoPanel2->isVisible());
    EXPECT_FALSE(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                         QStringLiteral("Vexlo2"), true));
    EXPECT_TRUE(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                        QStringLiteral("Vexlo1"), true));
    EXPECT_EQ(d.Form->AdvResultsList1->y(), 65) << "the list takes the tip's room";
    EXPECT_LT(d.Form->AdvResultsList1->y(), listTop);
}

TEST_F(WizardTest, TheStartUpJobIsQueuedOnceAfterTheFirstShow) {
    int runs = 0;
    // The hook belongs to the whole process, so the one found here is put back at the end for the
    // tests that follow.
    const auto saved = FormActionHooks().RunOnceOnStartup;
    FormActionHooks().RunOnceOnStartup = [&runs] { ++runs; };
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // The first round lets the job run. The window is then hidden and shown again, and the second
    // round, after the same wait, must still count one run.
    for (int i = 0; i < 2; ++i) {
        TestClock().Advance(2100);
        QApplication::processEvents();
        EXPECT_TRUE(GlobalVars.RunOnceOnStartupExecuted);
        EXPECT_EQ(runs, 1);
        d.Form->hide();
        ASSERT_TRUE(xf2_ShowForm(kVexloFormNumber, -1, 0));
    }
    FormActionHooks().RunOnceOnStartup = saved;
}

TEST_F(WizardTest, TheListsMenuOpensAtTheListStepsOnly) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 2);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    POGLItem row = list->GetNextItem(nullptr);
    while (row && list->IsGroupItem(row)) row = list->GetNextItem(row);
    ASSERT_TRUE(row);
    // On the row, right of its text.
    const QRect rect = list->List()->GetDisplayRect(row);
    const QPoint at(rect.right() - 40, rect.center().y());
    // Mouse events for the rows go to the viewport of a scrolling list, not to the list widget
    // itself.
    QWidget* rows = list->List()->viewport();
    QTest::mouseClick(rows, Qt::RightButton, Qt::NoModifier, at);
    QApplication::processEvents();
    EXPECT_TRUE(d.Form->PopUpMenu1->isVisible());
    EXPECT_EQ(d.Form->PopUpMenu1->actions().value(0)->text(), QStringLiteral("Select"));
    d.Form->PopUpMenu1->hide();
    d.Back();
    ASSERT_EQ(d.Form->FStep, 2);
    // Step 2 shows the same page with the same rows, so the same point hits the same row and only
    // the step can make the difference.
    QTest::mouseClick(rows, Qt::RightButton, Qt::NoModifier, at);
    QApplication::processEvents();
    EXPECT_FALSE(d.Form->PopUpMenu1->isVisible()) << "no menu at step 2";
}

TEST_F(WizardTest, SaveListAsWritesTheListAtItsStepOnly) {
    TScriptedSaveDialog dialog;
    SetSaveDialogService(&dialog);
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.Form));
    AddRows(d.Form, 2);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    // The answer is queued before the key is pressed, because the dialog is asked for while the
    // key is being handled.
    dialog.QueueAnswer({QStringLiteral("C:\\users\\user\\list.txt"), 1, 500});
    d.Key(Qt::Key_S, Qt::ControlModifier, d.Form);
    EXPECT_EQ(dialog.Requests().size(), 1u);
    const QByteArray saved = M.F.Machine.ReadHost(QStringLiteral("C:\\users\\user\\list.txt"));
    EXPECT_TRUE(saved.contains("Program 2")) << saved.toStdString();
    d.Back();
    ASSERT_EQ(d.Form->FStep, 2);
    d.Key(Qt::Key_S, Qt::ControlModifier, d.Form);
    // The count still being 1 shows that the dialog was not even opened at this step.
    EXPECT_EQ(dialog.Requests().size(), 1u) << "no dialog at step 2";
    // The service holds a pointer to the local dialog, so it has to be reset before the dialog
    // goes out of scope.
    SetSaveDialogService(nullptr);
}

}  // namespace

// The status bar counts the ticked rows, the selected rows and all rows, in that order.
TEST_F(WizardTest, TheStatusBarCountsTickedSelectedAndAllRows) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 4);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    TickAll(list);
    POGLItem first = list->GetNextItem(nullptr);
    while (first && list->IsGroupItem(first)) first = list->GetNextItem(first);
    ASSERT_TRUE(first);
    // Leaves three of the four rows ticked. None is highlighted, which gives the 3, 0 and 4
    // expected below.
    list->CheckItem(first, false);
    d.Form->UpdateStatusBar();
    EXPECT_EQ(d.Form->StatusBarText(), InsertData(L.SelCount[2], QStringList{"3", "0", "4"}));
}

// Start-up entries that are never offered: those in the system's own
// folders, the Windows sidebar and the helpers of a virtual machine.
TEST_F(WizardTest, StartUpEntriesThatAreNeverOffered) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    struct TCase {
        const char* Path;
        const char* Entry;
        const char* Description;
        // Whether the entry is to appear in the list.
        bool Offered;
    };
    // The rows come in close pairs. In the sidebar's folder only the sidebar itself is held back,
    // not gadget.exe. In the system's folders wbem and drivers count, but a subfolder of another
    // name does not. For the last three rows the path is the same, so the entry's name or its
    // description decides.
    const TCase cases[] = {
        {"C:\\Program Files\\Tidy Notes\\tidytray.exe", "tidytray.exe", "Tidy tray", true},
        {"C:\\Program Files\\Windows Sidebar\\sidebar.exe", "sidebar.exe", "Windows Desktop Gadgets", false},
        {"C:\\Program Files (x86)\\Windows Sidebar\\Sidebar.exe", "Sidebar", "", false},
        {"C:\\Program Files\\Windows Sidebar\\gadget.exe", "gadget.exe", "", true},
        {"C:\\windows\\system32\\tidyhelp.exe", "tidyhelp.exe", "", false},
        {"C:\\windows\\system32\\wbem\\tidywmi.exe", "tidywmi.exe", "", false},
        {"C:\\windows\\system32\\drivers\\tidydrv.exe", "tidydrv.exe", "", false},
        {"C:\\windows\\SysWOW64\\tidyhelp.exe", "tidyhelp.exe", "", false},
        {"C:\\windows\\system32\\Tidy\\tidyhelp.exe", "tidyhelp.exe", "", true},
        {"C:\\Program Files\\Oracle\\VBoxTray.exe", "Oracle VirtualBox Guest Additions Tray", "", false},
        {"C:\\Program Files\\Oracle\\VBoxTray.exe", "VBoxTray.exe", "Shares of VBOXSVR", false},
        {"C:\\Program Files\\Oracle\\VBoxTray.exe", "VBoxTray.exe", "VirtualBox tray", true},
    };
    for (const TCase& c : cases) {
        TAutorunAnalyzerItem item;
        item.Path = QString::fromUtf8(c.Path);
        item.Entry = QString::fromUtf8(c.Entry);
        item.Description = QString::fromUtf8(c.Description);
        // Despite its name, IsStartupJunk returns true for an entry that is offered and false for
        // one that is held back, so it is compared with Offered directly.
        EXPECT_EQ(d.Form->IsStartupJunk(item), c.Offered) << c.Path << " / " << c.Entry;
    }
}

// The folders that are never taken for a program's own folder: handed to the
// lister and to the removal of left-overs.
TEST_F(WizardTest, FoldersNeverTakenForAProgramsOwn) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const TFastStringList& dirs = d.Form->FIgnoreDirs;
    for (const QString& dir :
         {GetDesktopDir(), GetCommonAppDataDir(), GetMyDocumentsDir(), GetProgramFilesDir(),
          GetProgramFilesDirX86(), GetStartMenuDir(), GetStartMenuDirCommon(), GetSystemDir(),
          GetWindowsDir(), Env.AppDirs.AppDir}) {
        // An empty text would say nothing about the folder, so a folder that could not be found
        // out fails here first.
        ASSERT_FALSE(dir.isEmpty());
        int at = 0;
        EXPECT_TRUE(dirs.Find(dir, at)) << dir.toStdString();
    }
    int at = 0;
    // A folder below a listed one must not be found, as a program's own folder usually lies there.
    // The text is simply joined, which relies on the listed folder ending in a backslash.
    EXPECT_FALSE(dirs.Find(GetProgramFilesDir() + QStringLiteral("Tidy Notes\\"), at));
}

// The automatic uninstall asks the other programs to close: its question
// names the open ones, and the manual uninstall, which closes nothing, does not.
TEST(WizardOpenPrograms, TheQuestionBeforeTheAutomaticUninstallNamesTheOpenPrograms) {
    for (const bool automatic : {true, false}) {
        SCOPED_TRACE(automatic ? "automatic uninstall" : "manual uninstall");
        TWizardMachine m;
        // With a debugger present the cleaning and the restore point are off by default, so the
        // questions to expect are 111 and 112 and none comes before them.
        m.F.Machine.Facts([](TMachineFacts& Facts) { Facts.DebuggerPresent = 1; });
        // A small scripted program with one window. Its caption is what the question has to name,
        // and the text in its edit field makes it a program with unsaved work.
        m.F.Machine.StandIn(QStringLiteral("C:\\tools\\notes.exe"),
                            QStringLiteral("start page main\n"
                                           "page main class \"NotesEditor\" caption \"Untitled - Notes\"\n"
                                           "edit \"my unsaved notes\"\n"
                                           "on close exit 0\n"));
        m.Start();
        TStarted editor;
        StartProgram(editor, QStringLiteral("C:\\tools\\notes.exe"));
        ASSERT_TRUE(editor.Ok);
        // Real time, not the test's clock: the program runs as a process of its own and needs a
        // moment to open its window.
        Sleep(100);
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        // The welcome page tells the fully automatic mode's user the same.
        EXPECT_TRUE(d.Form->lblAutoModeInfo->text().contains(QStringLiteral(
            "Open programs are asked to close before each uninstaller runs; a program that asks "
            "you to save your work is left open.")))
            << d.Form->lblAutoModeInfo->text().toStdString();
        AddRows(d.Form, 2);
        d.Next();
        TickAll(d.Form->AdvResultsList1);
        d.Next();
        d.Next();
        ASSERT_EQ(d.Form->FStep, 6);
        (automatic ? d.Form->rdAutomatic : d.Form->rdManual)->setChecked(true);
        TestMessageBox().Clear();
        d.Next();
        // For the automatic uninstall the list of open programs is added to question 111 after an
        // empty line; the manual uninstall shows question 112 and nothing more.
        const QString question =
            automatic ? L.Confirmations[111] + QStringLiteral("<br><br>") +
                            InsertData(L.Confirmations[113], QStringLiteral("Untitled - Notes"))
                      : L.Confirmations[112];
        EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{question});
        // GetExitCodeProcess gives STILL_ACTIVE as long as the program runs, so naming it in the
        // question must not have closed it.
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(editor.Info.hProcess, &code) && code == STILL_ACTIVE)
            << "no program was removed, so none was asked to close";
    }
}
