// The wizard's registry step: the scan session of step 8 over the wizard's
// modules, the engine's events (the findings that must not be touched are
// dropped here), the module list, list 2's rows and hints, and the deletion
// of the ticked findings at step 10 in the 64-bit view.
//
// A ticked whole-key finding is deleted whole only when nothing below its key
// is to stay: no row of that key or below it is unticked, and no finding of
// it was dropped here. Otherwise the key stays and only its ticked rows go.
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/hive_scrub_language.h"
#include "core/list_helpers.h"
#include "core/safety_net.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/smart_updater.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/program_process.h"

namespace {

constexpr int kRegistryCallerId = 153;
// Returned by sizeHint for each row whatever its text, so the rows really are of one height, as
// setUniformItemSizes in CreateHiveScrubEngine promises the list.
constexpr int kModuleRowHeight = 18;
// Every targeted scan from 2 to 13 but 7, then the registry-wide crawls.
const int kWizardScanModules[] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// Internal errors are for the developers: a plain box in the debug and developer modes only.
void InternalError(const QString& Text) {
    if (Env.DebugMode || Env.DevelopMode) MessageBoxW(0, Text, ApplicationTitle(), MB_OK);
}

// The row carries its progress object as a plain QObject pointer in the UserRole data and does not
// own it. A null row, a row without such data or an object of another class gives nullptr, so
// callers must test the result.
TModuleProgressItem* ProgressOf(const QListWidgetItem* Item) {
    return Item ? dynamic_cast<TModuleProgressItem*>(Item->data(Qt::UserRole).value<QObject*>()) : nullptr;
}

// The rows of the module list are the wizard's to draw.
class TModulesListDelegate final : public QStyledItemDelegate {
public:
    TModulesListDelegate(TVexloForm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        FForm->ModulesListDrawItem(*Painter, Index.row(), Option.rect,
                                   Option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        const QFontMetrics metrics(Option.font);
        // The 20 pixels on the left are the room for the icon: ModulesListDrawItem starts the text
        // at the same offset, so the two must change together. The 4 are free space behind the
        // text.
        return QSize(20 + metrics.horizontalAdvance(Index.data(Qt::DisplayRole).toString()) + 4,
                     kModuleRowHeight);
    }

private:
    TVexloForm* FForm;
};

// Lets the list iterator move a Qt progress bar through the IProgressBar interface. The bar is
// borrowed, so it has to outlive this object.
class TProgressBarOf final : public IProgressBar {
public:
    explicit TProgressBarOf(QProgressBar* Bar) : FBar(Bar) {}
    int Position() const override { return FBar->value(); }
    void SetPosition(int Value) override { FBar->setValue(Value); }
    int Max() const override { return FBar->maximum(); }
    void SetMax(int Value) override { FBar->setMaximum(Value); }

private:
    QProgressBar* FBar;
};

// A key as the deletion compares keys: lower-cased, ending with a backslash,
// with the spellings the completion lists one key under (the classes of
// HKEY_CLASSES_ROOT, of the machine and of the user, the 32-bit classes, the
// current user's hive under HKEY_USERS) made one.
QString ComparedKey(const QString& Key, const QString& CurrentUserKey) {
    QString key = Key.toLower();
    // The closing backslash makes prefix tests stop at whole key names: "hklm\soft\" is no prefix
    // of "hklm\software\", while "hklm\soft" would be.
    if (!key.endsWith(u'\\')) key += u'\\';
    // Swaps the leading From for To and tells whether it matched. The result ends the loop over
    // the short root names and decides whether the second classes spelling is still tried.
    const auto replace = [&key](const QString& From, const QString& To) {
        if (!key.startsWith(From)) return false;
        key = To + key.mid(From.size());
        return true;
    };
    static const std::pair<const char*, const char*> kShort[] = {{"hklm\\", "hkey_local_machine\\"},
                                                                 {"hkcu\\", "hkey_current_user\\"},
                                                                 {"hkcr\\", "hkey_classes_root\\"},
                                                                 {"hku\\", "hkey_users\\"},
                                                                 {"hkcc\\", "hkey_current_config\\"}};
    // The short root names are written out first because every later replacement looks for the
    // long ones. A key has one root, so the loop stops at the first match.
    for (const auto& [from, to] : kShort)
        if (replace(QLatin1String(from), QLatin1String(to))) break;
    if (!CurrentUserKey.isEmpty())
        replace(CurrentUserKey.toLower() + u'\\', QStringLiteral("hkey_current_user\\"));
    const QString classes = QStringLiteral("hkey_local_machine\\software\\classes\\");
    // At most one of the two applies. "HKCR\.abc" has become "hkey_classes_root\.abc\" by now and
    // ends as "hkey_local_machine\software\classes\.abc\"; the same key under the user's classes
    // ends there too. A finding in one of these places therefore counts for the others when a key
    // is to be kept.
    replace(QStringLiteral("hkey_classes_root\\"), classes) ||
        replace(QStringLiteral("hkey_current_user\\software\\classes\\"), classes);
    // The 32-bit classes have two paths as well: "HKLM\Software\Wow6432Node\Classes\X" becomes
    // "hkey_local_machine\software\classes\wow6432node\x\", the form the other path has already.
    replace(QStringLiteral("hkey_local_machine\\software\\wow6432node\\classes\\"),
            classes + QStringLiteral("wow6432node\\"));
    return key;
}

// How many of the sorted Keys are Key or lie below it.
int KeysAtOrBelow(const QStringList& Keys, const QString& Key) {
    int count = 0;
    // In a sorted list all strings that begin with Key stand together, starting at the lower
    // bound, so the walk can stop at the first one that does not. Both sides must come from
    // ComparedKey and Keys must be sorted. With "a\", "a\b\" and "ab\" the key "a\" gives 2. A key
    // listed twice counts twice, as two findings of one key do.
    for (auto it = std::lower_bound(Keys.begin(), Keys.end(), Key); it != Keys.end() && it->startsWith(Key);
         ++it)
        ++count;
    return count;
}

QString HintLine(const QString& Label, const QString& Value) {
    return Label + QStringLiteral(": ") + Value;
}

}  // namespace

// --- Creation --------------------------------------------------------------------

void TVexloForm::CreateHiveScrubEngine() {
    FFastRegistryCache = std::make_unique<TFastRegistryCache>();
    // The engine needs all three shared tools. Without them HSE stays null, which the other
    // methods test for, and StartRegistryCleaner ends the scan without a session.
    if (Tools.RegistryErrorVerificator && Tools.RegistryDataAnalyzer && Tools.HiveScrubIgnoreListBuilder) {
        HSE = std::make_unique<THiveScrubEngine>(Tools.RegistryErrorVerificator, Tools.RegistryDataAnalyzer,
                                                 Tools.HiveScrubIgnoreListBuilder);
        // A value other than ssSafest tells RenewHiveScrubEngine that this engine was not yet
        // built with the lists of the safest level.
        FHiveScrubEngineLists = -1;
    }
    // The view does not take ownership of a delegate; ModulesList as the parent is what frees it.
    ModulesList->setItemDelegate(new TModulesListDelegate(this, ModulesList));
    ModulesList->setUniformItemSizes(true);
    ModulesList->setSelectionMode(QAbstractItemView::NoSelection);
    ModulesList->setFocusPolicy(Qt::NoFocus);
    AdvResultsList2->OnGetItemHint = [this](TAdvOutlookList*, POGLItem Item, int, QString& HintText) {
        // The hint text is replaced only for rows that stand for a finding; for other rows it
        // stays as the list passed it in.
        const QString hint = HiveScrubListHint(Item);
        if (!hint.isEmpty()) HintText = hint;
    };
}

void TVexloForm::RenewHiveScrubEngine() {
    THiveScrubIgnoreListBuilder* builder = Tools.HiveScrubIgnoreListBuilder;
    // Once the engine has been rebuilt for the safest level, later scans of this form keep it and
    // return here.
    if (!HSE || !builder || !Tools.RegistryErrorVerificator || FHiveScrubEngineLists == int(ssSafest)) return;
    // The verifiers hold the builder's lists as they were when they were made
    // (the shared one at start-up, before any level was chosen): the lines of
    // the safest level reach neither the shared one nor the engine's copy.
    // The engine has no session running here: its threads have ended or been told to stop.
    TRegistryErrorVerificator current(builder);
    // The new verifier has the builder's present lists but not the safety settings chosen for the
    // shared one. They are carried over before CopyFrom, which would otherwise replace them with
    // those of the new object.
    current.SetSafetySettings(Tools.RegistryErrorVerificator->SafetySettings());
    Tools.RegistryErrorVerificator->CopyFrom(current);
    // The old engine is destroyed before its successor is built; assigning the new one directly
    // would have both alive for a moment.
    HSE.reset();
    HSE = std::make_unique<THiveScrubEngine>(Tools.RegistryErrorVerificator, Tools.RegistryDataAnalyzer,
                                             builder);
    FHiveScrubEngineLists = int(ssSafest);
}

// --- List 2 ----------------------------------------------------------------------

void TVexloForm::ClearHiveScrubList() {
    // The rows go first, since they hold bare pointers to the findings that FHiveScrubItems owns.
    // Freeing the findings earlier would leave rows pointing at freed memory.
    RLI2->Clear();
    FHiveScrubItems.clear();
    FHiveScrubItemSet.clear();
    // Refused keys belong to one scan. Left over from an earlier one, they would keep whole keys
    // from being deleted after the next.
    FHiveScrubRefusedKeys.clear();
}

const TRegistryErrorEx* TVexloForm::HiveScrubItemOf(POGLItem Item) const {
    if (!Item || !RLI2) return nullptr;
    void* data = RLI2->GetItemsPointerEx(Item);
    // The row's pointer is untyped, so it is cast only when the set knows it as a finding of this
    // scan. Any other pointer gives nullptr.
    return data && FHiveScrubItemSet.contains(data) ? static_cast<const TRegistryErrorEx*>(data) : nullptr;
}

QString TVexloForm::HiveScrubListHint(POGLItem Item) const {
    const TRegistryErrorEx* item = HiveScrubItemOf(Item);
    if (!item) return QString();
    return QStringList{HintLine(L.Columns[13], item->Key), HintLine(L.Columns[14], item->Entry),
                       HintLine(L.Columns[15], item->Value), HintLine(L.Columns[26], item->ErrorDesc),
                       HintLine(L.Columns[45], item->DetailedReason)}
        .join(QStringLiteral("\r\n"));
}

// --- Step 8: the scan ------------------------------------------------------------

void TVexloForm::StartRegistryCleaner() {
    if (FAborted || rdNoHiveScrub->isChecked()) return;
    ClearHiveScrubList();
    // The rows' progress items go with their rows.
    for (int i = 0; i < ModulesList->count(); ++i) delete ProgressOf(ModulesList->item(i));
    ModulesList->clear();
    lblKeys->setText(QStringLiteral("0"));
    lblValues->setText(QStringLiteral("0"));
    lblSpeed->setText(QStringLiteral("0"));
    SetStatusBarText(QString());
    // From here the wizard waits in its scanning state: buttons off, abort panel in front, list
    // hidden and inside a list operation. HiveScrub_OnTerminateEx reverses each of these, so a
    // change here needs its counterpart there.
    ButtonPanel->setEnabled(false);
    WorkingAbortPanel3->show();
    WorkingAbortPanel3->raise();
    AdvResultsList2->hide();
    AdvResultsList2->ListOperationStart();
    ProcessMessages();
    // An abort in the pump ends the step before a session begins.
    if (FAborted) return;
    // For the whole process, Windows now returns critical errors, such as a drive without a
    // medium, to the calling code instead of stopping the scan with a message box.
    SetErrorMode(SEM_FAILCRITICALERRORS);

    TScanOptions options;
    options.Idle = false;
    options.NoMRU = true;
    options.DateFormat = QStringLiteral("DD.MM.YYYY");
    options.SafetySetting = ssSafest;
    options.Windows64bits = Env.Information.Windows.Win64bit;
    options.ConfDir = Env.AppDirs.ConfigDir;
    options.WindowsVersion = Env.Information.WindowsVersion;
    options.RunMode = 2;
    // Each scan has its own ID. The handlers that receive one compare it with FSessionID, so late
    // events of an earlier session are dropped.
    FSessionID = GenerateSessionID();
    if (Tools.RegistryCache && Tools.RegistryDataAnalyzer)
        LoadRegistryCache(Tools.RegistryCache, Tools.RegistryDataAnalyzer, Env.AppDirs.CacheDir);

    if (Tools.HiveScrubIgnoreListBuilder) {
        // The level is set and the lists are built before RenewHiveScrubEngine runs, because that
        // method makes the verifier and the engine from the builder's lists as they are at that
        // moment.
        Tools.HiveScrubIgnoreListBuilder->SetSafetySetting(ssSafest);
        Tools.HiveScrubIgnoreListBuilder->BuildLists();
    }
    RenewHiveScrubEngine();
    if (Tools.RegistryDataAnalyzer) {
        Tools.RegistryDataAnalyzer->SetOptions(options);
        Tools.RegistryDataAnalyzer->SetSafetySetting(ssSafest);
    }
    if (Tools.RegistryErrorVerificator) Tools.RegistryErrorVerificator->SetSafetySettings(ssSafest);
    if (HSE) HSE->SetSafetySettings(ssSafest);
    if (Tools.RegistryDataAnalyzer) Tools.RegistryDataAnalyzer->ClearAnalyzeDataCache();
    TCleanerLanguage lang;
    InitializeHiveScrubLangStruct(lang);

    FEntriesAnalyzed = 0;
    FKeysAnalyzed = 0;
    FTopSpeed = 0;
    TIntList modules(100);
    QList<int> moduleNumbers;
    // The same numbers go into two lists in the same order: one tells the engine what to scan, the
    // other fills the rows the user sees.
    for (const int module : kWizardScanModules) {
        modules.add(module);
        moduleNumbers << module;
    }
    InitHiveScrubModuleList(moduleNumbers, ModulesList);
    ProcessMessages();
    if (FAborted) return;

    if (!HSE) {
        // Without the shared tools there is nothing to scan with: the scan ends at once.
        FHiveScrubStartTime = GetTickCount();
        if (OnHiveScrubListFilled) OnHiveScrubListFilled(this);
        // The current session ID is passed so that the handler's own check lets the call through.
        // It then restores the panels and moves to the next step with an empty list, as after a
        // scan that found nothing.
        HiveScrub_OnTerminateEx(nullptr, FSessionID, 0, 0);
        return;
    }
    // The handlers are attached at every scan, since RenewHiveScrubEngine may just have replaced
    // the engine, and before Start, so that no event is missed.
    HSE->OnAddNewItem = [this](void* Sender, const QString& SessionID, const QString& Group,
                               const TRegistryErrorEx& NewItem) {
        HiveScrub_OnAddNewItem(Sender, SessionID, Group, NewItem);
    };
    HSE->OnTerminateEx = [this](void* Sender, const QString& SessionID, int RegErrors, int SeveritySum) {
        HiveScrub_OnTerminateEx(Sender, SessionID, RegErrors, SeveritySum);
    };
    HSE->OnTerminate = [this](void* Sender, const QString& SessionID, int ThreadID) {
        HiveScrub_OnTerminateThread(Sender, SessionID, ThreadID);
    };
    HSE->OnUpdateValues = [this](void* Sender, const QString& SessionID, int Values, int Keys) {
        HiveScrub_OnUpdateValues(Sender, SessionID, Values, Keys);
    };
    HSE->OnUpdateScreen = [this](void* Sender) { HiveScrub_OnUpdateScreen(Sender); };
    HSE->OnDebugEvent = nullptr;
    HSE->OnProgressEvent = nullptr;

    const qint32 abbreviation =
        Tools.Settings ? Tools.Settings->GetData(QStringLiteral("HiveScrub"), QStringLiteral("Abbreviate"),
                                                 QStringLiteral("Mode"), qint32(1))
                       : 1;
    const std::unique_ptr<TFastStringList> programDirs = ProgramDirsOutsideIgnoreList();
    HSE->SetOptions(options, abbreviation, Env.AppDirs.ConfigDir + QStringLiteral("MetaDB.xdat"),
                    Tools.RegistryCache, programDirs.get(), FFastRegistryCache.get(),
                    Tools.RegistryDataAnalyzer);
    HSE->SetLang(lang);

    // Taken before Start, because HiveScrub_OnUpdateScreen measures the speed from this moment.
    FHiveScrubStartTime = GetTickCount();
    HSE->Start(&modules, FSessionID);
    if (OnHiveScrubListFilled) OnHiveScrubListFilled(this);
    ProcessMessages();
}

void TVexloForm::RefuseHiveScrubItem(const TRegistryErrorEx& Item, const QString& Message) {
    // The key is kept in its compared form, for entry findings as well as whole-key ones, so that
    // DeleteHiveScrubItem can spare any key at or above it. An empty message refuses the finding
    // without a box.
    FHiveScrubRefusedKeys << ComparedKey(Item.Key, HSE ? HSE->CurrentUserKey() : QString());
    if (!Message.isEmpty()) InternalError(Message);
}

void TVexloForm::HiveScrub_OnAddNewItem(void*, const QString& SessionID, const QString& Group,
                                        const TRegistryErrorEx& NewItem) {
    // Events count only for the running session, on the form that is the current wizard, while it
    // is visible and not aborted. The other session handlers begin with the same test.
    if (SessionID.isEmpty() || SessionID != FSessionID || VexloForm != this || !isVisible() || FAborted)
        return;
    try {
        SmartUpdate();
        // FAborted is read a second time because SmartUpdate has run since the first test; an
        // abort set in between drops the finding too.
        if (NewItem.Key.isEmpty() || FAborted) return;
        // Findings with this code skip the dangerous-key test and the safety net, but the ignore
        // list below still applies to them.
        const bool exempt = NewItem.ErrorCode == 115;
        if (!exempt && IsDangerousKey(NewItem.Key)) {
            RefuseHiveScrubItem(NewItem, QStringLiteral("Internal Error IDK ") + Quoted(NewItem.Key));
            return;
        }
        if (GlobalVars.GlobalIgnoreList &&
            GlobalVars.GlobalIgnoreList->Query(QStringList{
                Group, NewItem.Key, NewItem.Entry, NewItem.Value, NewItem.FileReference.ReferencedFilename,
                NewItem.ErrorDesc, NewItem.LastModified, NewItem.ShowKey, NewItem.DetailedReason})) {
            // Refused without a message, but still recorded: a ticked whole-key finding above this
            // key must not take the ignored one along.
            RefuseHiveScrubItem(NewItem, QString());
            return;
        }
        if (!exempt) {
            // No safety net, no removal.
            TSafetyNet* net = Tools.SafetyNet;
            // A whole-key finding is judged by its key alone, an entry finding by key and entry.
            // With no net both conditions are true and the finding is refused.
            if (NewItem.FullKey && (!net || !net->CanRegKeyBeRemoved(NewItem.Key, false))) {
                RefuseHiveScrubItem(
                    NewItem, QStringLiteral("Internal Error: SafetyNet-CRKBR-1A ") + Quoted(NewItem.Key));
                return;
            }
            if (!NewItem.FullKey && (!net || !net->CanRegEntryBeRemoved(NewItem.Key, NewItem.Entry, false))) {
                RefuseHiveScrubItem(NewItem, QStringLiteral("Internal Error: SafetyNet-CREBR-2A ") +
                                                 Quoted(NewItem.Key) + QStringLiteral(", ") +
                                                 Quoted(NewItem.Entry));
                return;
            }
        }
        // The list row gets a bare pointer to this copy, so the copy has to live as long as the
        // row. If AddItem returns false, the copy is freed on return and is entered nowhere.
        auto item = std::make_unique<TRegistryErrorEx>(NewItem);
        // ShowKey is for display only; the deletion works with the Key of the stored finding.
        const QString caption = NewItem.ShowKey.isEmpty() ? NewItem.Key : NewItem.ShowKey;
        if (!RLI2->AddItem(L.ListCaptions[14], caption,
                           QStringList{NewItem.Entry, NewItem.Value, NewItem.DetailedReason}, item.get()))
            return;
        FHiveScrubItemSet.insert(item.get());
        // Moving the owning pointer leaves the finding at its address, so the pointers in the row
        // and in the set stay valid while the container grows.
        FHiveScrubItems.push_back(std::move(item));
    } catch (...) {
    }
}

void TVexloForm::HiveScrub_OnTerminateEx(void*, const QString& SessionID, int, int) {
    if (SessionID.isEmpty() || SessionID != FSessionID || VexloForm != this || !isVisible() || FAborted)
        return;
    SmartUpdate();
    if (FAborted) return;
    AdvResultsList2->ListOperationEnd();
    WorkingAbortPanel3->hide();
    ButtonPanel->setEnabled(true);
    AdvResultsList2->show();
    // The columns are measured now because the texts of all rows are in place and the list is
    // visible again.
    ShareReviewColumns(true);
    ProcessMessages();
    OutlookListSelect(AdvResultsList2, sAll, true);
    UpdateEnableStates();
    // In automatic mode the wizard goes straight on to the deletion; otherwise it stops at the
    // step where the user can review the ticks.
    FStep = rdHiveScrubAuto->isChecked() ? kStepHiveScrubDeleting : kStepHiveScrubReady;
    UpdateScreenContent();
}

void TVexloForm::HiveScrub_OnTerminateThread(void*, const QString& SessionID, int ThreadID) {
    if (SessionID.isEmpty() || SessionID != FSessionID || VexloForm != this || !isVisible() || FAborted)
        return;
    if (ThreadID < 0) return;
    for (int i = 0; i < ModulesList->count(); ++i) {
        TModuleProgressItem* progress = ProgressOf(ModulesList->item(i));
        // One call completes one row: if two rows carry the same thread ID, the second is marked
        // by the next call, as completed rows are passed over.
        if (progress && progress->ThreadID == ThreadID && !progress->Completed) {
            progress->Completed = true;
            ModulesList->viewport()->update();
            break;
        }
    }
}

void TVexloForm::HiveScrub_OnUpdateValues(void*, const QString& SessionID, int Values, int Keys) {
    if (SessionID.isEmpty() || SessionID != FSessionID || VexloForm != this || !isVisible() || FAborted)
        return;
    // The event brings increments, not totals. The labels are not touched here;
    // HiveScrub_OnUpdateScreen writes them.
    FEntriesAnalyzed += Values;
    FKeysAnalyzed += Keys;
    SmartUpdate();
}

void TVexloForm::HiveScrub_OnUpdateScreen(void*) {
    if (VexloForm != this || !isVisible() || FAborted) return;
    lblValues->setText(QString::number(FEntriesAnalyzed));
    lblKeys->setText(QString::number(FKeysAnalyzed));
    // Whole seconds since the start: no speed within the first.
    const DWORD seconds = TicksElapsed(FHiveScrubStartTime) / 1000;
    if (seconds > 0) {
        // Values and keys count alike: 12,000 values and 3,000 keys after 6.5 seconds give 15,000
        // / 6 = 2,500, as the half second was cut off above. FTopSpeed keeps the highest figure of
        // the scan.
        const double speed = (double(FEntriesAnalyzed) + double(FKeysAnalyzed)) / seconds;
        FTopSpeed = std::max(FTopSpeed, speed);
        lblSpeed->setText(QString::number(qint64(std::nearbyint(speed))) + u' ' + L.ScanReport[6].trimmed());
    }
    SmartUpdate();
}

void TVexloForm::ModulesListDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected) {
    const QPalette& palette = ModulesList->palette();
    Canvas.fillRect(Rect, Selected ? palette.highlight() : palette.base());
    const TModuleProgressItem* progress = ProgressOf(ModulesList->item(Index));
    const std::size_t icon = progress && progress->Completed ? 1 : 0;
    // Image 1 marks a finished module and image 0 one still to be done. If the image list is too
    // short, the row is drawn without an icon.
    if (icon < ImageList.size()) Canvas.drawImage(QPoint(Rect.left() + 2, Rect.top()), ImageList[icon]);
    const QListWidgetItem* item = ModulesList->item(Index);
    if (!item) return;
    const QFontMetrics metrics(ModulesList->font());
    Canvas.setFont(ModulesList->font());
    Canvas.setPen(Selected ? palette.highlightedText().color() : palette.text().color());
    const int top = Rect.top() + (Rect.height() - metrics.height()) / 2;
    // drawText takes the baseline, not the upper edge, hence the ascent. In a row of 18 pixels a
    // font 14 high with an ascent of 11 starts 2 pixels down and has its baseline at 13.
    Canvas.drawText(QPoint(Rect.left() + 20, top + metrics.ascent()), item->text());
}

// --- Step 10: the deletion -------------------------------------------------------

void TVexloForm::IterateHiveScrubResultsList() {
    FStartTime = GetTickCount();
    if (FAborted) return;
    // The deletion walks only the rows a typed filter lets through: a ticked row it hides would silently
    // stay.
    if (AdvResultsList2->InFilterMode()) AdvResultsList2->SetInFilterMode(false);
    // Counted after the filter is off, so that the figures in the log cover the whole list.
    const int ticked = AdvResultsList2->GetCheckedCount();
    Log(QStringLiteral("Starting the removal of the selected registry items (") + QString::number(ticked) +
        QStringLiteral(" / ") + QString::number(AdvResultsList2->GetItemCount()) + QStringLiteral(")..."));
    if (ticked == 0) {
        Log(QStringLiteral("Nothing selected, quit..."));
        FStep = kStepRestorePointFinalize;
        UpdateScreenContent();
        return;
    }
    const QString userKey = HSE ? HSE->CurrentUserKey() : QString();
    QStringList unticked;
    for (POGLItem row = AdvResultsList2->GetNextItem(nullptr); row; row = AdvResultsList2->GetNextItem(row))
        if (!AdvResultsList2->IsGroupItem(row) && row->iCheckState != 1)
            if (const TRegistryErrorEx* item = HiveScrubItemOf(row))
                unticked << ComparedKey(item->Key, userKey);
    // KeysAtOrBelow does a binary search, so both lists must be sorted before the first deletion.
    // The refused keys are sorted in a copy.
    unticked.sort();
    QStringList refused = FHiveScrubRefusedKeys;
    refused.sort();

    FHiveScrubDeleting = true;
    // Findings spell their keys as the 64-bit view does: they are opened there, as spelled.
    auto reg =
        std::make_unique<TFastRegistry>(false, kRegistryCallerId, Env.Information.Windows.Win64bit, true);
    // Declared outside the try block so that the bar is still there when StopIteration runs.
    TProgressBarOf bar(ProgressBar3);
    try {
        RLI2->StartIteration(false, &bar);
        // An abort takes effect between two rows: the deletion under way is finished, and the rows
        // after it are left alone.
        while (!FAborted) {
            const POGLItem row = RLI2->GetNextItemEx(true, true, false);
            if (!row) break;
            Log(QStringLiteral("Line: ") + RLI2->GetItemsData(0));
            if (const TRegistryErrorEx* item = HiveScrubItemOf(row))
                DeleteHiveScrubItem(*reg, *item, unticked, refused);
        }
    } catch (...) {
    }
    // Stopping has a try block of its own: neither an error in the loop nor one here may skip
    // saving the registry changes and moving to the next step.
    try {
        RLI2->StopIteration();
    } catch (...) {
    }
    reg.reset();
    // The deletions are written at once: a run ended now keeps them.
    SaveRegistryChanges();
    FHiveScrubDeleting = false;
    // Whole seconds are added to the run time shown in the final summary; 7,900 milliseconds add
    // 7.
    FRunTime += (GetTickCount() - FStartTime) / 1000;
    Log(QStringLiteral("...Done!"));
    SaveLog();
    FStep = kStepRestorePointFinalize;
    UpdateScreenContent();
}

void TVexloForm::DeleteHiveScrubItem(TFastRegistry& Reg, const TRegistryErrorEx& Item,
                                     const QStringList& Unticked, const QStringList& Refused) {
    // One registry object serves all rows, so the key of the row before is closed first. A key
    // that no longer opens, for instance because an earlier row deleted a key above it, is passed
    // over without a log line.
    Reg.CloseKey();
    if (Item.Key.isEmpty() || !Reg.OpenKey(Item.Key, false)) return;
    Log(QStringLiteral("Key ") + Quoted(Item.Key) + QStringLiteral(" exists..."));
    // An entry finding removes just its one value, so it needs no look at the unticked and refused
    // keys.
    if (!Item.FullKey) {
        Log(QStringLiteral("Deleting entry ") + Quoted(Item.Entry));
        Log(QStringLiteral("Result code = ") + QString::number(Reg.DeleteValueEx(Item.Entry)));
        return;
    }
    const QString key = ComparedKey(Item.Key, HSE ? HSE->CurrentUserKey() : QString());
    // For a ticked HKCR\Acme, an unticked row at HKLM\Software\Classes\Acme\Shell counts as 1,
    // because both are compared in the same spelling, and the key stays. Ticked entry rows of that
    // key are still deleted by their own calls.
    const int kept = KeysAtOrBelow(Unticked, key), refused = KeysAtOrBelow(Refused, key);
    if (kept > 0 || refused > 0) {
        if (kept > 0) Log(QStringLiteral("Keeping the key, unticked items: ") + QString::number(kept));
        if (refused > 0) Log(QStringLiteral("Keeping the key, refused items: ") + QString::number(refused));
        return;
    }
    Log(QStringLiteral("Deleting the entire key..."));
    // The open key's path below its root, deleted from the root in the view it opened in.
    const QString below = Reg.CurrentPath();
    Reg.CloseKey();
    Log(QStringLiteral("Result code = ") + QString::number(Reg.DeleteKeyEx(u'\\' + below)));
}

// Divides the list's width among columns 1 to 4: key, entry, value and reason. With Measure the
// width the key column needs is worked out from the rows; without it the need stored earlier is
// shared out again over the present width. The widths set are remembered in FReviewShare, and an
// empty FReviewShare means that nothing is to be shared.
void TVexloForm::ShareReviewColumns(bool Measure) {
    TAdvOutlookList* list = AdvResultsList2;
    TAdvOutlookColumns& columns = list->Columns();
    if (columns.Count() < 5) return;
    TAdvOutlookColumn* key = columns.Items(1);
    if (Measure) {
        // Widths of this list the person set in an earlier run were saved and restored: they stay.
        if (Tools.Settings) {
            const QString id = TSettingsManager::__GetListViewID(list);
            for (int i = 0; i < columns.Count(); ++i)
                if (!Tools.Settings->GetData(QStringLiteral("Columns"), id, QString::number(i), QString())
                         .isEmpty()) {
                    // One saved width is enough to leave all columns alone. Emptying the record
                    // makes later calls without Measure return early as well.
                    FReviewShare.clear();
                    return;
                }
        }
        // The key's root and its first two names ("HKCU\\Software\\Acme Tools\\"), beside the
        // check box and the indentation the first column's rows have.
        const QFontMetrics metrics(key->Font().Font());
        int need = 0;
        for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
            if (list->IsGroupItem(item)) continue;
            const QString text = RLI2->GetItemsDataEx(item, 0);
            qsizetype end = -1;
            for (int names = 0; names < 3; ++names) {
                end = text.indexOf(u'\\', end + 1);
                if (end < 0) break;
            }
            // The text is measured up to its third backslash: "HKCU\Software\Acme Tools\Setup"
            // counts as far as "HKCU\Software\Acme Tools\". A key with fewer than three
            // backslashes is measured whole.
            need = std::max(need, metrics.horizontalAdvance(end < 0 ? text : text.left(end + 1)));
        }
        FReviewKeyNeed = need + 6 + list->SubIndentation() + (list->CheckBoxes() ? 17 : 0);
    } else if (FReviewShare.empty()) {
        return;
    } else {
        // A width the person changed since the last share is theirs.
        for (int i = 1; i < columns.Count() && i < int(FReviewShare.size()); ++i)
            if (columns.Items(i)->Width() != FReviewShare[std::size_t(i)]) return;
    }
    const int width = list->HeaderListClientWidth();
    if (width <= 0) return;
    // The key column gets what it needs, but at least 30 and at most 55 percent. At a width of
    // 1,000 a need of 420 stays 420 and leaves 580 for the others; a need of 700 is cut to 550.
    const int keyWidth = std::clamp(FReviewKeyNeed, width * 30 / 100, width * 55 / 100);
    const int rest = width - keyWidth;
    // With 580 left, entry and value may each take 60 to 145. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow: with 200 left, a quarter
    // would be 50.
    const int entryWidth = std::clamp(list->GetMaxWidthOfColumn(2), 60, std::max(60, rest / 4));
    const int valueWidth = std::clamp(list->GetMaxWidthOfColumn(3), 60, std::max(60, rest / 4));
    // The reason column takes what remains: 580 less 145 and 60 gives 375. In a very narrow list
    // it keeps 60, and the columns together may then be wider than the list.
    const int reasonWidth = std::max(60, rest - entryWidth - valueWidth);
    FReviewShare.assign(std::size_t(columns.Count()), 0);
    FReviewShare[0] = columns.Items(0)->Width();
    const int widths[] = {keyWidth, entryWidth, valueWidth, reasonWidth};
    for (int i = 1; i < 5; ++i) {
        columns.Items(i)->SetWidth(widths[i - 1]);
        // The width is read back instead of storing the one asked for. If the column settled on
        // another value, the next share would otherwise take the difference for a change by the
        // person.
        FReviewShare[std::size_t(i)] = columns.Items(i)->Width();
    }
    for (int i = 5; i < columns.Count(); ++i) FReviewShare[std::size_t(i)] = columns.Items(i)->Width();
}
