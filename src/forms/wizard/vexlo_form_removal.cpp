// Step 7, the removal run: the ticked programs' uninstallers in a first pass,
// then the programs without one, the files and the start-up entries. A row
// counts as removed only when what it names is gone afterwards; whatever
// stayed is logged as "Not removed: ".
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/system_helpers.h"
#include "forms/removal_run.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/safe_delete.h"
#include "foundation/string_utils.h"
#include "foundation/system_dir_detector.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_pump.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"

namespace {

constexpr int kRegistryCallerId = 153;

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// An empty path counts as absent without asking the system, and so does a path whose attributes
// cannot be read. Folders count as present, not just files.
bool PathExists(const QString& Path) {
    return !Path.isEmpty() && GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// The runner writes into its own list; its lines join the wizard's log as
// they are, without a time of their own.
class TRunnerLog {
public:
    // Keeps a reference to the form, so it must not outlive it.
    explicit TRunnerLog(TVexloForm& Form) : FForm(Form) {}
    TStringList* List() { return &FLines; }
    void Flush() {
        // Forwarded lines stay in the list and FDone marks where the next flush starts, so the
        // runner may append but must not clear. With three lines flushed and two added since, the
        // next call sends indexes 3 and 4.
        for (; FDone < FLines.Count(); ++FDone) FForm.LogWithoutTime(FLines[FDone]);
    }

private:
    TVexloForm& FForm;
    TStringList FLines;
    int FDone = 0;
};

}  // namespace

// Walks the ticked rows twice on the calling thread, while ProcessMessages keeps the window
// responsive. Every way out after the abort panel is shown has to hide it again and re-enable the
// buttons. The outcome is left in FStep, or in a close when the run was aborted.
void TVexloForm::IterateSoftwareResultsList() {
    FStartTime = GetTickCount();
    if (FAborted) return;
    const int ticked = AdvResultsList1->GetCheckedCount();
    Log(QStringLiteral("Starting the removal of the selected software items (") + QString::number(ticked) +
        QStringLiteral(" / ") + QString::number(AdvResultsList1->GetItemCount()) + QStringLiteral(")..."));
    // This exit comes before the panel is shown, so there is nothing to undo. It moves on to the
    // same step as a finished run, but leaves FCanRunOnDoneAction untouched.
    if (ticked == 0) {
        Log(QStringLiteral("Nothing selected, quit..."));
        FStep = kStepHiveScrubScanning;
        UpdateScreenContent();
        return;
    }
    // One bar step per ticked row, whatever its type.
    ProgressBar3->setRange(0, ticked);
    ProgressBar3->setValue(0);
    edtCurSoftware->clear();
    WorkingAbortPanel2->show();
    WorkingAbortPanel2->raise();
    // Back and Next do nothing while the run works: they look it too.
    ButtonPanel->setEnabled(false);
    LayoutPages();
    const bool automate = rdAutomatic->isChecked();
    const qint64 baseTimeout =
        RemovalBaseTimeout(chkFullyAutomatic->isChecked(), rdCloseWhenDone->isChecked(), automate);
    int failed = 0;

    TRunnerLog runnerLog(*this);
    std::unique_ptr<TFastStringList> desktopDirs = GetAllDesktopDirs();
    std::unique_ptr<TFastStringList> startMenuDirs = GetAllStartMenuDirs();
    // Without Tools.SystemDirs the runner is handed a null program folder list.
    std::unique_ptr<TFastStringList> programDirs =
        Tools.SystemDirs ? Tools.SystemDirs->GetProgramDirs(nullptr) : nullptr;
    // The runner gets bare pointers to the three folder lists and to the log's list. They are
    // declared before it, so they are destroyed after it; keep that order.
    auto uninstaller = std::make_unique<TAppUninstaller>(Tools.HiveScrubIgnoreListBuilder, desktopDirs.get(),
                                                         startMenuDirs.get(), programDirs.get());
    // The address of FAborted is handed over, not its value, so an Abort click during a long
    // uninstall is visible to the runner.
    uninstaller->Setup(runnerLog.List(), &FIgnoreDirs, automate, true, &FAborted);
    runnerLog.Flush();
    for (const TRemovalWord& word : RemovalButtonWords(L)) {
        // A word without a label is left out of the log but still reaches the runner below.
        if (!word.LogLabel.isEmpty()) Log(word.LogLabel + QStringLiteral(" = ") + Quoted(word.Text));
        switch (word.Kind) {
            case rwkNext:
                uninstaller->AddLocalizedNextString(word.Text);
                break;
            case rwkFinish:
                uninstaller->AddLocalizedFinishString(word.Text);
                break;
            case rwkClose:
                uninstaller->AddLocalizedCloseString(word.Text);
                break;
            case rwkNo:
                uninstaller->AddLocalizedNoString(word.Text);
                break;
            case rwkReboot:
                uninstaller->AddLocalizedRebootString(word.Text);
                break;
        }
    }

    TStringList closeWindows;
    // A refusal here stops the whole run before a single row is touched, and closeWindows supplies
    // the titles for the message.
    const bool canRun = uninstaller->CanBeRun(closeWindows);
    runnerLog.Flush();
    if (!canRun) {
        const QString titles = closeWindows.ToStringList().join(QStringLiteral(", "));
        // Text 175 is used for exactly one window, 176 for any other count. The titles are joined,
        // so two windows show as "A, B".
        ShowError(InsertData(L.Errors[closeWindows.Count() == 1 ? 175 : 176], titles));
        Log(QStringLiteral("Cannot be run!"));
        uninstaller.reset();
        WorkingAbortPanel2->hide();
        ButtonPanel->setEnabled(true);
        // The user goes back to the options step and can start again once the windows are closed.
        FStep = kStepOptions;
        UpdateScreenContent();
        return;
    }

    // One program through the runner; the row goes when the run ended.
    const auto runProgram = [&](TInstalledApp* App, qint64 Timeout) {
        // The log is saved before another program's uninstaller starts, so that the lines so far
        // survive if that run ends this process or the session.
        SaveLog();
        uninstaller->SetApp(App);
        // The runner's list grows over all programs, so the size before the run marks where this
        // program's share begins. With 2 before and 5 after, indexes 2 to 4 are new.
        const int startupsBefore = int(uninstaller->StartupValuesRemoved().size());
        const int result = uninstaller->Run(automate, true, Timeout);
        // Start-up values that started the removed program's files count as removed start-up entries.
        const QStringList& startupsGone = uninstaller->StartupValuesRemoved();
        for (int i = startupsBefore; i < startupsGone.size(); ++i) {
            // Stored in the folded form that StartupValueGone looks up, so the second pass neither
            // deletes nor counts this entry again.
            FStartupValuesGone.insert(StartupValueKey(startupsGone[i]));
            ++FStartupsRemoved;
        }
        runnerLog.Flush();
        // Only 1 means the run ended properly; every other result falls through to the error text
        // and keeps the row.
        if (result == 1) {
            const QString message = InsertData(L.Infos[129], App->Name);
            if (Tools.MsgManager) Tools.MsgManager->ShowInfoMessage(this, message);
            Log(message);
            SaveLog();
            // This takes out the row the iterator stands on, not one looked up by App. The lambda
            // must therefore be called for the iterator's current row alone.
            RLI1->DoRemoveCurrentItem();
            ++FSoftwareUninstalled;
            return;
        }
        // 180: refused as security software; anything else: nothing was run or
        // removed (aborted, or a program this machine cannot run), and why.
        const QString message =
            result == 180
                ? InsertData(L.Errors[180], App->Name)
                : InsertData(L.Errors[184], QStringList{App->Name, uninstaller->LeftOverRemovalSkipped()});
        ShowError(message);
        Log(message);
        SaveLog();
        ++failed;
        if (result == 180) {
            Sleep(1000);
            ProcessMessages();
        }
    };
    const auto showRow = [&](const QString& Caption) {
        Log(QString());
        // Shown before the work starts, because an uninstaller can hold this loop for a long time.
        Log(QStringLiteral("Line: ") + Caption);
        edtCurSoftware->setText(Caption);
        ProcessMessages();
    };
    const auto advance = [&] {
        // Capped at the maximum, so an extra row cannot push the bar past its range.
        ProgressBar3->setValue(std::min(ProgressBar3->value() + 1, ProgressBar3->maximum()));
        ProcessMessages();
    };

    for (int pass = 1; pass <= 2 && !FAborted; ++pass) {
        Log(QStringLiteral("Iteration ") + QString::number(pass) + u'.');
        // Each pass fills the bar once: it tells how far the pass is.
        ProgressBar3->setValue(0);
        // While this is set the form refuses to close, since the loop still uses its rows and
        // members. The close is made up for after the loop.
        FWorking = true;
        try {
            // Each pass starts from the top again; the rows of programs removed in the first pass
            // are no longer in the list.
            RLI1->StartIteration(false, nullptr);
            while (POGLItem row = RLI1->GetNextItemEx(true, true, false)) {
                // Abort can be clicked during any ProcessMessages call, so the flag is read again
                // before each row is touched.
                if (FAborted) break;
                // Set before the row is handled, so even a run that is aborted or fails midway
                // marks the software list as out of date.
                FRegenSoftList = true;
                TCrapItem* item = CrapItemOf(row);
                const QString caption = RLI1->GetItemsData(0);
                // Decides which pass owns a program row. All other rows merely advance the bar in
                // pass 1: with ten ticked rows and four such programs it still takes ten steps.
                const bool withUninstaller =
                    item && item->CrapType == ctSoftware && item->App && !item->App->UninstallerExe.isEmpty();
                if (pass == 1) {
                    if (withUninstaller) {
                        showRow(caption);
                        Log(QStringLiteral("Item type: Installed Software (with uninstaller)"));
                        qint64 timeout = baseTimeout;
                        const QString folder = item->App->InstallPath;
                        if (!folder.isEmpty()) {
                            const qint64 bytes = GetDirSize(folder, true, 5);
                            Log(QStringLiteral("Installation directory ") + Quoted(folder) +
                                QStringLiteral(" (size: ") + QString::number(RoundedMegabytes(bytes)) +
                                QStringLiteral(" mb)"));
                            // A known installation folder lets the time limit take its size into
                            // account; without one the base limit stands.
                            timeout = RemovalTimeout(baseTimeout, bytes);
                        }
                        runProgram(item->App, timeout);
                    }
                } else {
                    showRow(caption);
                    // A row without a payload is shown and counted on the bar, but nothing is
                    // removed for it.
                    if (item) RemoveSecondPassRow(*item, withUninstaller, runProgram, baseTimeout);
                }
                advance();
            }
            RLI1->StopIteration();
        } catch (...) {
        }
        // Also reached after an exception, which ends the current pass but not the run. If the
        // flag stayed set, the form would go on refusing to close.
        FWorking = false;
    }

    // Milliseconds to whole seconds, rounded down: 90500 gives 90.
    FRunTime = (GetTickCount() - FStartTime) / 1000;
    Log(QStringLiteral("...Done! Runtime: ") + QString::number(FRunTime));
    // Counts failed program runs; files and start-up entries that stayed have their own "Not
    // removed: " lines.
    if (failed > 0) Log(QStringLiteral("Failed: ") + QString::number(failed));
    SaveLog();
    // Released before the form may close below, because the runner holds pointers to FIgnoreDirs
    // and FAborted.
    uninstaller.reset();
    WorkingAbortPanel2->hide();
    ButtonPanel->setEnabled(true);
    if (FAborted) {
        // The close the Abort asked for was refused while the loop ran: it is done now.
        Log(QStringLiteral("Removal aborted, closing."));
        SaveLog();
        CloseOnce();
        return;
    }
    FCanRunOnDoneAction = true;
    FStep = kStepHiveScrubScanning;
    UpdateScreenContent();
}

void TVexloForm::RemoveSecondPassRow(TCrapItem& Item, bool WithUninstaller,
                                     const std::function<void(TInstalledApp*, qint64)>& RunProgram,
                                     qint64 BaseTimeout) {
    switch (Item.CrapType) {
        case ctSoftware:
            // A program with an uninstaller had its turn in the first pass. If that failed, its
            // row is still here and is not tried a second time.
            if (WithUninstaller || !Item.App) return;
            Log(QStringLiteral("Item type: Installed Software (without uninstaller)"));
            RunProgram(Item.App, BaseTimeout);
            return;
        case ctFile: {
            Log(QStringLiteral("Item type: File"));
            Log(QStringLiteral("Filename = ") + Quoted(Item.Filename));
            // Existence is checked before and after, so a file that was already missing is not
            // counted as removed; it is logged as not removed.
            const bool existed = PathExists(Item.Filename);
            SafeDeleteFile(Item.Filename, false);
            if (existed && !PathExists(Item.Filename))
                ++FFilesRemoved;
            else
                Log(QStringLiteral("Not removed: ") + Item.Filename);
            return;
        }
        case ctStartup:
            Log(QStringLiteral("Item type: Autorun Software"));
            // Counted already when it went with its program's left-overs.
            if (StartupValueGone(Item.StartApp))
                Log(QStringLiteral("Removed with its program: ") + Item.Filename);
            else if (DeleteStartupProgram(Item.StartApp))
                ++FStartupsRemoved;
            else
                Log(QStringLiteral("Not removed: ") + Item.Filename);
            // Each entry's removal is written at once: a run ended now keeps it.
            SaveRegistryChanges();
            return;
    }
}

// Folds key and name to one spelling, so that the runner's report and a list row can be compared
// as plain text. Only A to Z are lowered ('A' is 65, 'a' is 97), and a backslash right before the
// bar is dropped: "HKCU\Run\|Foo" and "hkcu\run|foo" both give "hkcu\run|foo".
QString TVexloForm::StartupValueKey(const QString& KeyAndName) {
    QString folded = KeyAndName;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    folded.replace(QLatin1String("\\|"), QLatin1String("|"));
    return folded;
}

bool TVexloForm::StartupValueGone(const TStartingApp& App) const {
    // An entry started from a file has no registry value to look up, so it goes on to the normal
    // deletion.
    if (App.StartupByRegKey.isEmpty()) return false;
    // Key and name must come from the same pair: the source pair when SourceKey is set, otherwise
    // the start-up pair. DeleteStartupProgram chooses the same way; change both together.
    const QString key = App.SourceKey.isEmpty() ? App.StartupByRegKey : App.SourceKey;
    const QString name = App.SourceKey.isEmpty() ? App.StartupRegEntry : App.SourceName;
    return FStartupValuesGone.contains(StartupValueKey(key + u'|' + name));
}

// Handles the file and the registry value of one entry, and returns true when at least one of them
// is really gone.
bool TVexloForm::DeleteStartupProgram(const TStartingApp& App) {
    bool removed = false;
    if (!App.StartupByFile.isEmpty()) {
        Log(QStringLiteral("Deleting startup file (") + Quoted(App.StartupByFile) + u')');
        const bool existed = PathExists(App.StartupByFile);
        SafeDeleteFile(App.StartupByFile, false);
        removed = existed && !PathExists(App.StartupByFile);
    }
    if (App.StartupByRegKey.isEmpty()) return removed;
    const QString key = App.SourceKey.isEmpty() ? App.StartupByRegKey : App.SourceKey;
    Log(QStringLiteral("Deleting startup registry data (Key: ") + Quoted(key) + u')');
    // The key is named as the 64-bit view names it ("WOW6432Node\" written
    // out), so it is opened in that view and nowhere else.
    TFastRegistry reg(false, kRegistryCallerId, Env.Information.Windows.Win64bit, true);
    // A key that cannot be opened does not cancel a file deletion that succeeded above.
    if (!reg.OpenKey(key, false)) return removed;
    const QString name = App.SourceKey.isEmpty() ? App.StartupRegEntry : App.SourceName;
    Log(QStringLiteral("Key exists! Deleting entry ") + Quoted(name));
    TStartupRemovalResult result = RemoveStartupRegistration(reg, App.SourceKind, name, App.ValuePart);
    if (!result.Reason.isEmpty()) Log(result.Reason);
    return removed || result.Removed;
}
