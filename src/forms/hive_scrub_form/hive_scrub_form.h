#pragma once
// The registry cleaner (window 3): the options of a stand-alone registry
// scan on eight picture tabs (scan depth, history data, extra safety words,
// a custom choice of scan modules, scan mode, automatic options, search and
// ignore words, grouping) with Start and Cancel, and a scan engine of its own.
//
// The program makes the window hidden and never shows it: its check list of
// scan modules, translated like every caption, names the scan modules the
// wizard's registry page lists (InitHiveScrubModuleList finds the list by its
// name, "CheckListBox1", and relies on the order of its items). Shown, it
// starts scans whose findings it neither keeps nor shows.
//
// Main thread only; the engine's threads report through its synchronised
// events, which this window drops unless they carry the current session id.
// Destroying the window stops the engine's threads and waits for them first,
// then frees the registry accessor cache they read.
#include <QList>
#include <QString>
#include <memory>

#include "core/cust_types.h"
#include "core/xform.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "hivescrub/reg_error_list.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class THalvixPanel;
class THiveScrubEngine;
class THXGroupBox;
class THXInfoPanel;
class THXWarningPanel;
class TIntList;
class TdobImageTab;
class TdobImageTabControl;

// The window's number in the window registry, and its factory.
constexpr int kHiveScrubFormNumber = 3;
void RegisterHiveScrubForm();

// The items of the module list (CheckListBox1) and of the options list (CheckListBox2).
constexpr int kModuleItemCount = 14;
constexpr int kMRUModuleItem = 12;
constexpr int kOptionRemoveAll = 0;
constexpr int kOptionFixAll = 1;
constexpr int kOptionIdle = 2;
constexpr int kOptionNoRecreated = 3;
constexpr int kOptionNoScanReport = 5;
// The ignore word that option 3 adds: entries Windows makes again by itself.
inline constexpr char kRecreatedEntriesWord[] = "\\App Management\\ARPCache\\";

class THiveScrubForm : public TXForm {
    Q_OBJECT
public:
    explicit THiveScrubForm(QWidget* Parent = nullptr);
    ~THiveScrubForm() override;

    // ---- Controls (object names as the translator and the shared code find them)
    TdobImageTabControl* PageControl = nullptr;
    // The pages in tab order: engine settings, additional safety, options,
    // mode, advanced options, search words, ignore words, grouping.
    QList<TdobImageTab*> Pages;
    // Tab 1.
    THXGroupBox* gbEngineSettings = nullptr;
    QSlider* TrackBar = nullptr;  // 0 (safest, at the top) to 3 (most findings)
    QLabel *lblHighSecInfo = nullptr, *lblLowSecInfo = nullptr, *lblSelectedSettings = nullptr,
           *lblEngineSettingLegend = nullptr;
    THXWarningPanel* WarningPanel1 = nullptr;
    THXGroupBox* gbHistory = nullptr;
    QCheckBox* chkMRUscan = nullptr;
    THXInfoPanel* HXInfoPanel4 = nullptr;
    // Tab 2.
    THXGroupBox* gbAdditionalSafety = nullptr;
    QLabel* lblSafety = nullptr;
    QCheckBox *chkAntiVirus = nullptr, *chkFirewall = nullptr, *chkServer = nullptr, *chkBackup = nullptr;
    THXInfoPanel* HXInfoPanel1 = nullptr;
    // Tab 3.
    THXGroupBox* gbAdvancedEngineSettings = nullptr;
    QCheckBox* chkCustomScans = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    THXWarningPanel* HXWarningPanel2 = nullptr;
    // Tab 4.
    THXGroupBox* gbScanMode = nullptr;
    QRadioButton *rdFastMode = nullptr, *rdNormalMode = nullptr, *rdReferenceMode = nullptr;
    QLabel *lblFastMode = nullptr, *lblNormalMode = nullptr, *lblReferenceMode = nullptr;
    // Tab 5.
    THXGroupBox* gbAdvancedOptions = nullptr;
    QListWidget* CheckListBox2 = nullptr;
    // Tab 6.
    THXGroupBox* gbSearchWords = nullptr;
    QPlainTextEdit* memSearchWords = nullptr;
    THXInfoPanel* HXInfoPanel2 = nullptr;
    // Tab 7.
    THXGroupBox* gbIgnoreWords = nullptr;
    QPlainTextEdit* memIgnoreWords = nullptr;
    // Tab 8.
    THXGroupBox* gbGrouping = nullptr;
    QRadioButton *rdGrouping0 = nullptr, *rdGrouping1 = nullptr, *rdGrouping2 = nullptr,
                 *rdGrouping3 = nullptr, *rdGrouping4 = nullptr;
    // Below the tabs.
    THalvixPanel* ButtonPanel = nullptr;
    QLabel *imgSavePref = nullptr, *imgDelPref = nullptr;
    QComboBox* cmbSavedSettings = nullptr;
    QWidget* ButtonPanel2 = nullptr;
    QPushButton *StartBtn = nullptr, *CancelBtn = nullptr, *Button1 = nullptr;

    // ---- Fields, in this order
    DWORD FStartTime = 0;
    TRunTimeMode FOrigRunTimeMode = rtmNormal;
    int FEntriesAnalyzed = 0, FKeysAnalyzed = 0;
    double FTopSpeed = 0;
    QString FSessionID;
    std::unique_ptr<TFastRegistryCache> FFastRegistryCache;
    std::unique_ptr<TIgnoreList> FIgnoreList, FSearchWords;
    // Freed with the window: its destruction stops the scan threads and waits
    // for each one's end signal (see the engine's header).
    std::unique_ptr<THiveScrubEngine> HSE;
    bool GetFormStateMode = false;
    // The run mode was switched to automation by this window and is to be
    // given back when the scan ends or the window goes.
    bool FRunModeSwitched = false;
    // The safety setting whose built-in lists the engine's verifier holds; -1: none known.
    int FEngineLists = -1;
    // What the last start handed to the engine: the options and the lists they point to.
    TScanOptions FScanOptions;
    TFastStringList FScanIgnoreWords, FScanSearchWords;

    // ---- Window events
    void FormCreate();
    void FormShow();
    void XFormAfterShow();
    void XFormDestroy();
    void FormResize();
    void PageControlChange();
    void TrackBarChange();
    void chkCustomScansKeyUp();
    void chkCustomScansMouseUp();
    void chkMRUscanKeyUp();
    void chkMRUscanMouseUp();
    void CheckListBox2KeyUp();
    void CheckListBox2MouseUp();
    void memSearchWordsChange();
    void WarningPanel1Hide(THXWarningPanel* Sender);
    void HXInfoPanel1Hide(THXWarningPanel* Sender);
    void StartBtnClick();
    void CancelBtnClick();

    // ---- Keeping the controls consistent
    void UpdateEnabledStates();
    void UpdateScanModuleList();
    void UpdateTabModifiedIcons();
    bool IsValidInput();
    bool WarnUserIfNeeded();

    // ---- The steps of a start, in their order
    // The safety setting of a track-bar position (ssDefault for one outside 0 to 3).
    static TSafetySetting SafetySettingOf(int Position);
    // The scan options of the controls (step 4); the lists are filled by CollectScanWords.
    void FillScanOptions(TScanOptions& Options) const;
    // The ignore words (memo, global ignore list, the safety groups, option 3) and the search words.
    void CollectScanWords(TFastStringList& IgnoreWords, TFastStringList& SearchWords) const;
    // The scan modules of the ticked items of the module list, in item order.
    void CollectScanModules(TIntList& Modules) const;
    // The engine made anew, over a shared verifier holding the lists built for
    // Safety, unless it was made so for this setting already.
    void RenewEngineForLists(TSafetySetting Safety);

    // ---- The engine's events (each drops a call of another session)
    void OnAddNewItem(void* Sender, const QString& SessionID, const QString& Group,
                      const TRegistryErrorEx& NewItem);
    void OnScanTerminate(void* Sender, const QString& SessionID, int RegErrors, int SeveritySum);
    void OnThreadTerminate(void* Sender, const QString& SessionID, int ThreadID);
    void OnUpdateValues(void* Sender, const QString& SessionID, int Values, int Keys);
    void OnUpdateScreen(void* Sender);
    void OnProgress(void* Sender, const QString& SessionID, int Step, int CurStepProgress,
                    int OverAllProgress);
    void OnDebugEvent(void* Sender, const QString& SessionID, int ThreadMode, const QString& LogEntry);

    // ---- Helpers
    // The heading lines of a check list (the first module item, and lines of "--" or nothing).
    static bool IsHeadingItem(const QListWidget* List, int Index);
    static bool IsItemTicked(const QListWidget* List, int Index);
    static void SetItemTicked(QListWidget* List, int Index, bool Ticked);
    // The position of the track bar: 0 to 3.
    int Level() const;
    // The run mode an automatic option switched to automation goes back to
    // what it was (not once the program is shutting down).
    void RestoreRunMode();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    bool FLayingOut = false;
    int FPendingUp = 0;
    void RunPendingUpHandlers();

    void BuildControls();
    void BuildEngineSettingsPage();
    void BuildSafetyPage();
    void BuildOptionsPage();
    void BuildModePage();
    void BuildAdvancedOptionsPage();
    void BuildWordsPages();
    void BuildGroupingPage();
    void BuildButtonPanel();
    TdobImageTab* NewPage(const QString& Name, const QString& Caption, int Picture);
    // Places the controls of every page and of the bottom panel.
    void LayoutControls();
    void FormHide();
    void SetupFormConstraints();
    bool HintPanelSetting(int Tag);
    bool WarningPanelSetting(int Number);
    void ProcessMessages();
};

extern THiveScrubForm* HiveScrubForm;
