// The wizard's state machine, its buttons and the software list's frame
// (step 2). The removal run (step 7) is in vexlo_form_removal.cpp, the
// registry scan (step 8) and the deletion of its findings (step 10) in
// vexlo_form_registry.cpp.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/list_helpers.h"
#include "core/message_manager.h"
#include "core/system_helpers.h"
#include "forms/vexlo_form.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/program_process.h"
#include "software/app_uninstaller.h"

namespace {

const char* const kStepNames[] = {"cSTEP_WELCOME",
                                  "cSTEP_SOFTWARELIST_GENERATING",
                                  "cSTEP_SOFTWARELIST_READY",
                                  "cSTEP_RESTOREPOINT_QUERY",
                                  "cSTEP_RESTOREPOINT_CREATION",
                                  "cSTEP_OPTIONS",
                                  "cSTEP_UNINSTALLING",
                                  "cSTEP_HIVESCRUB_SCANNING",
                                  "cSTEP_HIVESCRUB_READY",
                                  "cSTEP_HIVESCRUB_DELETING",
                                  "cSTEP_RESTOREPOINT_FINALIZE",
                                  "cSTEP_ALLDONE"};

// Clears the re-entry lock and saves the log when a pass of the state machine ends, also by an exception.
class TScreenContentGuard {
public:
    explicit TScreenContentGuard(TVexloForm& Form) : FForm(Form) {}
    ~TScreenContentGuard() {
        FForm.FUSCLock = false;
        try {
            FForm.SaveLog();
        } catch (...) {
        }
    }

private:
    TVexloForm& FForm;
};

}  // namespace

QString StepName(int Step) {
    if (Step >= 1 && Step <= 12) return QString::fromLatin1(kStepNames[Step - 1]);
    return QStringLiteral("Unknown! (") + QString::number(Step) + u')';
}

int PageOfStep(int Step) {
    static const int kPages[] = {1, 2, 2, 3, 4, 4, 5, 6, 6, 6, 6, 6};
    return Step >= 1 && Step <= 12 ? kPages[Step - 1] : -1;
}

void TVexloForm::ShowError(const QString& Text) {
    if (Tools.MsgManager) Tools.MsgManager->ShowErrorMessage(this, Text);
}

int TVexloForm::Confirm(int Number) {
    return Tools.MsgManager ? Tools.MsgManager->ShowConfirmation(this, L.Confirmations[Number], false, false)
                            : int(IDYES);
}

void TVexloForm::LeaveFullyAutomaticMode() {
    chkFullyAutomatic->setChecked(false);
    FFullyAutomatic = false;
    ButtonPanel->setEnabled(true);
    ButtonPanel->show();
    UpdateEnableStates();
}

// --- The state machine ---------------------------------------------------------------

void TVexloForm::UpdateScreenContent() {
    if (FUSCLock && FUSCLockStep == FStep) return;
    FUSCLock = true;
    FUSCLockStep = FStep;
    TScreenContentGuard guard(*this);

    Log(QStringLiteral("Step: ") + StepName(FStep));
    SaveLog();
    if (FDebugger) setWindowTitle(FBaseCaption + QStringLiteral(" - Step: ") + StepName(FStep));
    if (FStep < 1) {
        CloseOnce();
        // A close refused (just after showing) leaves the wizard on its first page, not on none.
        if (!FClosed && !FClosing) FStep = kStepWelcome;
    }

    // The removal walks only the rows a typed filter lets through: a ticked row it hides would silently stay.
    if (FStep == kStepRestorePointQuery && AdvResultsList1->InFilterMode())
        AdvResultsList1->SetInFilterMode(false);
    if (FStep == kStepRestorePointQuery &&
        !view_IsValidInput(this, AdvResultsList1, tsmAtLeastOne, tsdtItem)) {
        FStep = kStepSoftwareListReady;
        return;
    }
    if (!chkFullyAutomatic->isChecked()) {
        if (FStep == kStepRestorePointCreation && !chkCreateSRP->isChecked()) {
            if (FConf104Shown || FDebugger) {
                FStep = kStepOptions;
            } else {
                FConf104Shown = true;
                FStep = Confirm(104) == IDYES ? kStepOptions : kStepRestorePointQuery;
            }
            UpdateScreenContent();
            return;
        }
        if (FStep == kStepUninstalling) {
            int number = 112;
            if (rdAutomatic->isChecked())
                number = rdHiveScrubAuto->isChecked() ? 107 : rdHiveScrubManual->isChecked() ? 109 : 111;
            else
                number = rdHiveScrubAuto->isChecked() ? 108 : rdHiveScrubManual->isChecked() ? 110 : 112;
            // The automatic uninstall asks the open programs to close: the question names them.
            QString question = L.Confirmations[number];
            const QStringList open =
                rdAutomatic->isChecked() ? TAppUninstaller::OpenProgramsToClose() : QStringList();
            if (!open.isEmpty())
                question += QStringLiteral("<br><br>") +
                            InsertData(L.Confirmations[113], open.join(QStringLiteral(", ")));
            const int answer = Tools.MsgManager
                                   ? Tools.MsgManager->ShowConfirmation(this, question, false, false)
                                   : int(IDYES);
            if (answer != IDYES) {
                FStep = kStepOptions;
                UpdateScreenContent();
                return;
            }
        }
    }
    // A road back from the removal to the pages of the manual road leaves fully automatic mode.
    if (FFullyAutomatic && FStep >= kStepRestorePointQuery && FStep <= kStepOptions)
        LeaveFullyAutomaticMode();
    if (FStep == kStepHiveScrubScanning && rdNoHiveScrub->isChecked()) FStep = kStepRestorePointFinalize;

    SetStatusBarText(QString());
    pcBack->show();
    const int page = PageOfStep(FStep);
    ShowPage(page);
    Log(QStringLiteral("CurTab: ") + QString::number(page));
    UpdateEnableStates();
    ProcessMessages();

    if (FStep == kStepSoftwareListGenerating) {
        FRunTime = 0;
        FFilesRemoved = 0;
        FSoftwareUninstalled = 0;
        FStartupsRemoved = 0;
        FStartupValuesGone.clear();
        FOnDoneActionDone = false;
        FFullyAutomatic = chkFullyAutomatic->isChecked();
        if (FFullyAutomatic) {
            chkCreateSRP->setChecked(true);
            rdAutomatic->setChecked(true);
            rdHiveScrubAuto->setChecked(true);
        }
        ButtonPanel->setVisible(!FFullyAutomatic);
        // A list built under the other mode is built again, so that its ticks follow this mode.
        if (FListBuiltFullyAutomatic != FFullyAutomatic) FRegenSoftList = true;
        GenerateSoftwareList();
    }
    if (FStep == kStepRestorePointCreation && !chkFullyAutomatic->isChecked()) {
        if (chkCreateSRP->isChecked() && !IsSystemRestoreEnabled()) {
            ShowError(L.Errors[174]);
            FStep = kStepRestorePointQuery;
            UpdateScreenContent();
            return;
        }
        SetErrorMode(SEM_FAILCRITICALERRORS);
        if (chkCreateSRP->isChecked()) CreateSystemRestorePoint();
    }
    if (FStep == kStepUninstalling) IterateSoftwareResultsList();
    if (FStep == kStepHiveScrubScanning) StartRegistryCleaner();
    if (FStep == kStepHiveScrubDeleting) IterateHiveScrubResultsList();
    if (FStep >= kStepAllDone) {
        PerformOnDoneAction();
        CloseOnce();
    }

    SetStatusBarVisible((FStep == kStepSoftwareListReady && WorkingAbortPanel->isHidden()) ||
                        (FStep == kStepHiveScrubReady && WorkingAbortPanel3->isHidden()));
    if (FStep == kStepSoftwareListReady || FStep == kStepHiveScrubReady) UpdateStatusBar();

    if (chkFullyAutomatic->isChecked() && FStep == kStepSoftwareListReady) {
        // The welcome page promises a restore point in this mode: one is begun before anything is removed.
        if (!FDebugger && !FSystemRestoreCreated && !BeginRestorePoint()) {
            // System Restore switched off or not there: no point can be made at all, so the
            // road goes on without one and says so. Any other failure leaves the mode.
            if (FRestoreFailure != ERROR_SERVICE_DISABLED) {
                LeaveFullyAutomaticMode();
                LayoutPages();
                return;
            }
            FNoRestorePointReason = QStringLiteral("No System Restore point was made: ") +
                                    WinAPIErrorCodeToErrorMessage(int(FRestoreFailure));
            Log(FNoRestorePointReason);
        }
        FStep = kStepUninstalling;
        UpdateScreenContent();
    } else if (FStep == kStepRestorePointFinalize) {
        // Finishing the point leads on to the last step itself.
        FinalizeSystemRestorePoint();
        if (FStep != kStepAllDone) {
            FStep = kStepAllDone;
            UpdateScreenContent();
        }
    } else {
        LayoutPages();
    }
}

// A step's failure stays inside the wizard: the pass has cleared its lock and saved the log.
void TVexloForm::BackBtnClick() {
    if (FWorking || FHiveScrubDeleting) return;
    --FStep;
    try {
        UpdateScreenContent();
    } catch (...) {
    }
}

void TVexloForm::NextBtnClick() {
    if (FWorking || FHiveScrubDeleting) return;
    ++FStep;
    try {
        UpdateScreenContent();
    } catch (...) {
    }
}

void TVexloForm::AbortBtnClick() {
    FAborted = true;
    WorkingAbortPanel->hide();
    WorkingAbortPanel3->hide();
    Log(QStringLiteral("Abort button clicked!"));
    SaveLog();
    if (HSE) HSE->Kill();
    CloseOnce();
}

void TVexloForm::UpdateEnableStates() {
    pnlTop1->setVisible(WorkingAbortPanel->isHidden());
    gbWhenDoneOptions->setVisible(chkFullyAutomatic->isChecked());
    LayoutPages();
    ProcessMessages();
}

// --- The steps' work -----------------------------------------------------------------

void TVexloForm::GenerateSoftwareList() {
    FAborted = false;
    if (!FRegenSoftList) return;
    FRegenSoftList = false;
    FAntiDupe.Clear();
    ClearSoftwareList();
    AdvResultsList1->hide();
    AdvResultsList1->ListOperationStart();
    WorkingAbortPanel->show();
    WorkingAbortPanel->raise();
    ButtonPanel->setEnabled(false);
    const bool tipShown = !HXInfoPanel2->isHidden();
    HXInfoPanel2->hide();
    UpdateEnableStates();
    SetStatusBarText(QString());
    ProcessMessages();
    try {
        // An abort ends the build at the next item: the sources after it are not begun.
        ListStartupSoftware();
        if (!FAborted) ListInstalledSoftware();
        if (!FAborted) ListDesktopJunk();
        if (!FAborted) ListStartMenuJunk();
        if (OnSoftwareListFilled) OnSoftwareListFilled(this);
        SaveLog();
    } catch (...) {
    }
    if (FAborted) {
        ClearSoftwareList();
        FRegenSoftList = true;
    }
    AdvResultsList1->ListOperationEnd();
    FListBuiltFullyAutomatic = FFullyAutomatic;
    // The ticks are set before the list is shown: its first paint is the list as it is offered.
    if (!FAborted) PreTickSoftwareList();
    WorkingAbortPanel->hide();
    ButtonPanel->setEnabled(true);
    AdvResultsList1->show();
    HXInfoPanel2->setVisible(tipShown);
    ProcessMessages();
    if (FAborted) return;
    FStep = kStepSoftwareListReady;
    bool shown = false;
    try {
        UpdateScreenContent();
        UpdateEnableStates();
        shown = true;
    } catch (...) {
    }
    if (shown && !FClosed && Tools.AdvOutlookListSorter) {
        Tools.AdvOutlookListSorter->SetSortDirection(1);
        Tools.AdvOutlookListSorter->StartSort(AdvResultsList1, 0, false, false);
    }
}
