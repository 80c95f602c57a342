// The wizard's roads through its steps, its confirmations, the restore point,
// the end of a run and its log, driven as a person drives the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QStackedWidget>

#include "components/adv_outlook_list.h"
#include "components/color_log.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/result_list_iterator.h"
#include "core/message_log.h"
#include "core/system_helpers.h"
#include "foundation/restore_point.h"
#include "foundation/string_utils.h"
#include "platform/exit_windows.h"
#include "platform/program_process.h"
#include "platform/system_restore.h"
#include "support/wizard_driver.h"

namespace {

// Rows of the software list, added where the listing routines add theirs.
void AddRows(TVexloForm* Form, int Count) {
    Form->OnSoftwareListFilled = [Count](TVexloForm* Sender) {
        for (int i = 0; i < Count; ++i)
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Program %1").arg(i + 1),
                                  QStringList(), nullptr);
    };
}

void TickAll(TAdvOutlookList* List) {
    for (POGLItem item = List->GetNextItem(nullptr); item; item = List->GetNextItem(item))
        if (!List->IsGroupItem(item)) List->CheckItem(item, true);
}

QStringList Steps(std::initializer_list<int> Numbers) {
    QStringList names;
    for (int n : Numbers) names << StepName(n);
    return names;
}

class WizardTest : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    TWizardMachine M;
};

// The wizard's message panel as plain text.
QString PanelText(TVexloForm* Form) {
    return Form->MessageLog() ? Form->MessageLog()->ColorLog()->toPlainText() : QString();
}

int CountOf(const QStringList& Lines, const QString& Text) {
    return int(Lines.count(Text));
}

// The manifest of the machine's restore point of that number; empty when there is none.
QJsonObject Manifest(qint64 Sequence) {
    QFile file(RestorePointHostFolder(Sequence) + QStringLiteral("/manifest.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int RestorePointCount(TWizardMachine& M) {
    return int(QDir(M.F.Machine.Folder() + QStringLiteral("/restore-points"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// Options page choices.
enum TUninstallChoice { ucAutomatic, ucManual };
enum THiveScrubChoice { hcAuto, hcManual, hcNone };

QRadioButton* UninstallRadio(TVexloForm* Form, TUninstallChoice Choice) {
    return Choice == ucAutomatic ? Form->rdAutomatic : Form->rdManual;
}
QRadioButton* HiveScrubRadio(TVexloForm* Form, THiveScrubChoice Choice) {
    return Choice == hcAuto     ? Form->rdHiveScrubAuto
           : Choice == hcManual ? Form->rdHiveScrubManual
                                : Form->rdNoHiveScrub;
}

// The manual road up to the options page: the list built with Rows rows, all ticked, the backup page passed.
void ManualToOptions(TWizardDriver& D, int Rows = 2) {
    AddRows(D.Form, Rows);
    D.Next();  // the list is built
    ASSERT_EQ(D.Form->FStep, 3);
    TickAll(D.Form->AdvResultsList1);
    D.Next();  // backup page
    ASSERT_EQ(D.Form->FStep, 4);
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
    EXPECT_FALSE(d.Form->gbWhenDoneOptions->isVisible());
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page1_welcome")));
}

TEST_F(WizardTest, TheRoadsThroughTheSteps) {
    struct TRoad {
        const char* Label;
        bool FullyAutomatic;
        THiveScrubChoice HiveScrub;
        QStringList Steps;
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
        TWizardMachine m;
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        TestMessageBox().Clear();
        const int quits = PostedQuitMessages();
        if (road.FullyAutomatic) {
            AddRows(d.Form, 3);
            d.Click(d.Form->chkFullyAutomatic);
            d.Next();
        } else {
            ManualToOptions(d, 3);
            d.Click(HiveScrubRadio(d.Form, road.HiveScrub));
            d.Next();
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
        EXPECT_EQ(d.Boxes.size(), 1) << "one summary";
        EXPECT_EQ(CountOf(d.LogTexts(), QStringLiteral("Desired action: Close...")), 1);
        EXPECT_EQ(PostedQuitMessages() - quits, 4) << "one end of the program";
        EXPECT_TRUE(SessionEndJournal().empty());
        // A restore point was begun and finished on every road.
        EXPECT_EQ(RestorePointCount(m), 1);
        EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
        EXPECT_EQ(d.Form->FRestoreNumber, -1);
    }
}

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
            TestMessageBox().QueueAnswer(answer);
            d.Next();
            ASSERT_FALSE(TestMessageBox().Shown().empty());
            EXPECT_EQ(TestMessageBox().Shown()[0].Text, L.Confirmations[c.Confirmation]);
            if (answer == IDYES) {
                EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Step: cSTEP_UNINSTALLING")));
                EXPECT_GE(d.Form->FStep, 9);
            } else {
                EXPECT_EQ(d.Form->FStep, 6);
                EXPECT_EQ(d.Form->CurrentPage(), 4);
                EXPECT_TRUE(d.Form->isVisible());
                EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Starting the removal")));
            }
        }
}

TEST_F(WizardTest, WithoutARestorePointTheQuestionComesOnce) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Next();
    TickAll(d.Form->AdvResultsList1);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 4);
    d.Click(d.Form->chkCreateSRP);
    EXPECT_FALSE(d.Form->chkCreateSRP->isChecked());
    TestMessageBox().Clear();
    TestMessageBox().QueueAnswer(IDNO);
    d.Next();
    ASSERT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[104]});
    EXPECT_EQ(d.Form->FStep, 4) << "No keeps the backup page";
    EXPECT_EQ(d.Form->CurrentPage(), 3);
    d.Next();
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[104]}) << "asked once";
    EXPECT_EQ(d.Form->FStep, 6);
    EXPECT_EQ(RestorePointCount(M), 0);
    EXPECT_EQ(d.Form->FRestoreNumber, -1);
}

TEST_F(WizardTest, SystemRestoreSwitchedOffInTheNativeKeyKeepsTheBackupPage) {
    struct TCase {
        const char* Label;
        const char* Native;  // nullptr: no value
        const char* Redirected;
        bool Enabled;
    };
    const TCase cases[] = {
        {"native 1", "1", nullptr, false},
        {"native 1, redirected 0", "1", "0", false},
        {"redirected 1 only", nullptr, "1", true},
        {"native 0", "0", nullptr, true},
    };
    const QString key =
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TWizardMachine m;
        if (c.Native)
            m.F.Machine.DwordValue(key, QStringLiteral("DisableSR"), DWORD(QByteArray(c.Native).toInt()),
                                   fv64);
        if (c.Redirected)
            m.F.Machine.DwordValue(key, QStringLiteral("DisableSR"), DWORD(QByteArray(c.Redirected).toInt()),
                                   fv32);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        AddRows(d.Form, 1);
        d.Next();
        TickAll(d.Form->AdvResultsList1);
        d.Next();
        d.Next();
        if (c.Enabled) {
            EXPECT_EQ(d.Form->FStep, 6);
            EXPECT_FALSE(PanelText(d.Form).contains(L.Errors[174]));
        } else {
            EXPECT_EQ(d.Form->FStep, 4);
            EXPECT_EQ(d.Form->CurrentPage(), 3);
            EXPECT_TRUE(PanelText(d.Form).contains(L.Errors[174])) << PanelText(d.Form).toStdString();
            EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Done! System Restore is DISABLED!")));
            EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("DisableSR=\"1\"")));
            EXPECT_EQ(RestorePointCount(m), 0);
        }
    }
}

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

TEST_F(WizardTest, BackAtTheWelcomePageClosesTheWizard) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    const int quits = PostedQuitMessages();
    d.Back();
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(d.Form->FClosed);
    EXPECT_TRUE(d.LoggedSteps().contains(QStringLiteral("Unknown! (0)")));
    EXPECT_TRUE(d.Boxes.isEmpty()) << "no removal, no summary";
    EXPECT_EQ(PostedQuitMessages() - quits, 4);
}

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
    EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("begun"));
}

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
    POGLItem first = list->GetNextItem(nullptr);
    while (first && list->IsGroupItem(first)) first = list->GetNextItem(first);
    ASSERT_TRUE(first);
    list->CheckItem(first, true);
    d.Back();
    EXPECT_EQ(d.Form->FStep, 2);
    EXPECT_EQ(d.Form->CurrentPage(), 2);
    EXPECT_EQ(d.Form->AdvResultsList1->GetItemCount(), 2);
    EXPECT_EQ(d.Form->AdvResultsList1->GetCheckedCount(), 1) << "ticks kept";
    d.Next();
    EXPECT_EQ(d.Form->FStep, 3);
    EXPECT_EQ(builds, 1);
}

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
    EXPECT_FALSE(d.Form->FUSCLock);
}

TEST_F(WizardTest, UnderADebugger) {
    TWizardMachine m;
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
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[111]});
    EXPECT_EQ(d.Boxes.size(), 1) << "the summary";
    EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Desired action")));
    EXPECT_EQ(RestorePointCount(m), 0);
    EXPECT_FALSE(d.Form->isVisible());
}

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

TEST_F(WizardTest, TheComputerRestartsOrShutsDownOnlyAfterAFullyAutomaticRun) {
    struct TCase {
        const char* Label;
        int Radio;  // 1 reboot, 2 shut down
        bool UntickTheMode;
        bool AbortInTheScan;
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
        d.Click(d.Form->chkFullyAutomatic);
        d.Click(c.Radio == 1 ? d.Form->rdRebootWhenDone : d.Form->rdShutdownWhenDone);
        if (c.AbortInTheScan)
            d.Form->OnHiveScrubListFilled = [&d](TVexloForm* Sender) { d.Click(Sender->AbortBtn3); };
        if (c.UntickTheMode) {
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
            EXPECT_EQ(journal[0].Flags & EWX_FORCE, 0u) << "other programs are not closed unsaved";
        }
        EXPECT_EQ(CountOf(d.LogTexts(), QString::fromLatin1(c.Action)), 1);
        EXPECT_EQ(d.Boxes.size(), 1);
        EXPECT_FALSE(d.Form->isVisible()) << "the wizard closes in every case";
        EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
    }
}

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
    EXPECT_EQ(d.LoggedSteps().mid(4), Steps({1, 2, 3, 7, 8, 10, 11, 12}));
    EXPECT_TRUE(d.LogTexts().contains(
        QStringLiteral("Starting the removal of the selected software items (1 / 1)...")));
    EXPECT_FALSE(d.Form->isVisible());
}

TEST_F(WizardTest, FullyAutomaticModeBeginsARestorePointBeforeTheRemoval) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AddRows(d.Form, 1);
    d.Click(d.Form->chkFullyAutomatic);
    d.Next();
    const QStringList texts = d.LogTexts();
    const int begun = int(texts.indexOf(QStringLiteral("...Done! ID = 1")));
    const int removal = int(texts.indexOf(QStringLiteral("Step: cSTEP_UNINSTALLING")));
    ASSERT_GE(begun, 0) << texts.join(u'\n').toStdString();
    EXPECT_LT(begun, removal);
    EXPECT_EQ(Manifest(1).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
}

TEST_F(WizardTest, ARestorePointThatCannotBeBegunIsReportedWithTheSystemsText) {
    struct TCase {
        const char* Label;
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
             F.File(QStringLiteral("C:\\windows\\syswow64\\srclient.dll"), QByteArray("MZ"));
         },
         ERROR_SERVICE_DISABLED},
        {"the points' folder cannot be made",
         [](TMachineFixture& F) {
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
            const QString expected = InsertData(L.Errors[183], WinAPIErrorCodeToErrorMessage(int(c.Code)));
            if (automatic) {
                d.Click(d.Form->chkFullyAutomatic);
                d.Next();
                EXPECT_EQ(d.Form->FStep, 3);
                EXPECT_TRUE(d.Form->isVisible());
                EXPECT_TRUE(d.Form->ButtonPanel->isVisible());
                EXPECT_FALSE(d.Form->chkFullyAutomatic->isChecked());
                EXPECT_FALSE(d.Form->FFullyAutomatic);
                EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Starting the removal")))
                    << "nothing removed";
            } else if (c.Code == ERROR_SERVICE_DISABLED && QByteArray(c.Label).contains("switched off")) {
                continue;  // the manual road stops at the check before (L.Errors[174])
            } else {
                d.Next();
                TickAll(d.Form->AdvResultsList1);
                d.Next();
                d.Next();
                EXPECT_EQ(d.Form->FStep, 6) << "the options page without a restore point";
            }
            EXPECT_TRUE(PanelText(d.Form).contains(expected)) << PanelText(d.Form).toStdString();
            EXPECT_EQ(d.Form->FRestoreNumber, -1);
        }
}

TEST_F(WizardTest, TheRestorePointIsDescribedByTheCaptionAndEndedByAClose) {
    for (const int closeAt : {6, 9}) {
        SCOPED_TRACE(closeAt);
        TWizardMachine m;
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ManualToOptions(d);
        const QString caption = d.Form->windowTitle();
        EXPECT_EQ(Manifest(1).value(QStringLiteral("description")).toString(), caption);
        const int quits = PostedQuitMessages();
        if (closeAt == 9) {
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
    EXPECT_NE(Env.RunTimeMode, rtmTerminated);
}

}  // namespace
