#pragma once
// The wizard, the program's main window (number 153): six pages led by one
// step counter and one state machine, UpdateScreenContent, which shows the
// step's page, asks its confirmations and starts its work. Closing the wizard
// ends the program; every close finishes a begun restore point and, once the
// removal step has run, shows the summary and runs the done action. The
// wizard writes its own log, "Vexlo.log", beside the program.
//
// Restarting or shutting the computer down at the end happens only in fully
// automatic mode and only when the run was not aborted; any other end closes
// the program. Main thread only.
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/xform.h"
#include "forms/software_list.h"
#include "foundation/fast_cache.h"
#include "foundation/fast_string_list.h"
#include "platform/timer.h"
#include "platform/win_types.h"

class QAction;
class QCheckBox;
class QPainter;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TAdvOutlookList;
class TFastRegistry;
class TFastRegistryCache;
class THiveScrubEngine;
class TInstalledApp;
class TInstalledAppLister;
class POGLItem;
class THalvixPanel;
class THXGroupBox;
class THXInfoPanel;
class TRestorePoint;
class TResultListIterator;
class TVistaPopUpMenu;
struct TRegistryErrorEx;

enum TVexloFormMode { vxfmDefault, vxfmAuto, vxfmAutoReboot, vxfmAutoShutDown };

// The steps and the names the log gives them.
constexpr int kStepWelcome = 1;
constexpr int kStepSoftwareListGenerating = 2;
constexpr int kStepSoftwareListReady = 3;
constexpr int kStepRestorePointQuery = 4;
constexpr int kStepRestorePointCreation = 5;
constexpr int kStepOptions = 6;
constexpr int kStepUninstalling = 7;
constexpr int kStepHiveScrubScanning = 8;
constexpr int kStepHiveScrubReady = 9;
constexpr int kStepHiveScrubDeleting = 10;
constexpr int kStepRestorePointFinalize = 11;
constexpr int kStepAllDone = 12;
// "cSTEP_WELCOME" ... "cSTEP_ALLDONE"; any other step "Unknown! (" + number + ")".
QString StepName(int Step);
// The page (1 to 6) of a step; -1 for a step without one.
int PageOfStep(int Step);

// A timer as a named component of its window, found by name like the controls
// (the platform's timers are no Qt objects).
class TFormTimer : public QObject {
    Q_OBJECT
public:
    TFormTimer(const QString& Name, QObject* Owner) : QObject(Owner) { setObjectName(Name); }
    TTimer Timer;
};

// The window's number in the window registry, and its factory.
constexpr int kVexloFormNumber = 153;
// Registers the wizard's factory with the window registry.
void RegisterVexloForm();

class TVexloForm : public TXForm {
    Q_OBJECT
public:
    explicit TVexloForm(QWidget* Parent = nullptr);
    ~TVexloForm() override;

    // ---- Controls (object names as the translator and the shared code find them)
    QStackedWidget* PageControl1;  // never shown: holds the pages not on show
    QStackedWidget* pcBack;        // client-aligned: holds the one page on show
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5, *TabSheet6;
    THalvixPanel* pnlTop0;  // the welcome page's caption strip
    THalvixPanel *pnlTop1, *pnlTop2, *pnlTop3, *pnlTop4, *pnlTop5;
    QLabel *lblStep1, *lblStep2, *lblStep3, *lblStep4, *lblStep5;
    QLabel *lblStep0info, *lblStep1info, *lblStep2info, *lblStep3info, *lblStep4info, *lblStep5info;
    // Page 1, welcome.
    THXGroupBox *gbWelcome, *gbAutomation, *gbWhenDoneOptions;
    QLabel *lblWelcomeText, *lblAutoModeInfo;
    QCheckBox* chkFullyAutomatic;
    QRadioButton *rdCloseWhenDone, *rdRebootWhenDone, *rdShutdownWhenDone;
    THXInfoPanel* HXInfoPanel1;
    // Page 2, software list.
    TAdvOutlookList* AdvResultsList1;
    THalvixPanel* WorkingAbortPanel;
    QLabel *lblWorking1, *imgBusy1;
    QPushButton* AbortBtn;
    THXInfoPanel* HXInfoPanel2;
    // Page 3, backup.
    THXGroupBox* gbBackup;
    QLabel* lblBackupInfo;
    QCheckBox* chkCreateSRP;
    // Page 4, options.
    THXGroupBox *gbUninstall, *gbHiveScrub, *WorkingPanel;
    QRadioButton *rdAutomatic, *rdManual;
    QLabel *lblAutomaticInfo, *lblManualInfo, *lblHiveScrubInfo, *lblWorkingPanel;
    QRadioButton *rdHiveScrubAuto, *rdHiveScrubManual, *rdNoHiveScrub;
    // Page 5, removal.
    THalvixPanel* WorkingAbortPanel2;
    QLabel *lblWorking2, *imgBusy2, *lblCurrentlyRemoving;
    QLineEdit* edtCurSoftware;
    QProgressBar* ProgressBar3;
    QPushButton* AbortBtn2;
    // Page 6, registry.
    TAdvOutlookList* AdvResultsList2;
    THalvixPanel* WorkingAbortPanel3;
    QLabel *lblWorking3, *imgBusy3;
    QLabel *lblKeysCaption, *lblKeys, *lblValuesCaption, *lblValues, *lblSpeedCaption, *lblSpeed;
    QListWidget* ModulesList;
    QPushButton* AbortBtn3;
    // Outside the pages.
    THalvixPanel* ButtonPanel;
    QLabel* lblBottomPanel;
    QWidget* ButtonPanel2;
    QPushButton *BackBtn, *NextBtn;
    THXGroupBox* WorkingPanel2;
    QLabel* lblWorkingPanel2;
    TVistaPopUpMenu* PopUpMenu1;
    QMenu* Select1;
    QAction *SelectAll1, *SelectNone1, *SelectInverse1, *SelectHighlighted1, *SaveListAs1, *Print1;
    std::vector<QImage> ImageList;  // module pending, module done
    TTimer* ShowVersionUpdateFormTimer;

    // ---- Fields, in this order
    int FStep = 1;
    std::unique_ptr<TResultListIterator> RLI1, RLI2;
    QString FSessionID;
    int FEntriesAnalyzed = 0, FKeysAnalyzed = 0;
    double FTopSpeed = 0;
    DWORD FHiveScrubStartTime = 0;
    // The registry accessor cache the scan's threads share; it outlives the engine.
    std::unique_ptr<TFastRegistryCache> FFastRegistryCache;
    std::unique_ptr<TRestorePoint> FRestorePoint;
    qint64 FRestoreNumber = -1;
    bool FFullyAutomatic = false;
    QStringList FLog;
    QString FLogSaveDir;
    // The log as written: the earlier runs' record, then its first FLogBytesLines lines in the code page,
    // and how many of those bytes the file was last known to hold (-1:
    // unknown, the next save rewrites it whole).
    QByteArray FLogBytes;
    // The record of the runs before this one, which FLogBytes begins with.
    QByteArray FLogEarlier;
    int FLogBytesLines = 0;
    qint64 FLogBytesOnDisk = -1;
    bool FConf104Shown = false;
    bool FRegenSoftList = true;
    int FFilesRemoved = 0, FStartupsRemoved = 0, FSoftwareUninstalled = 0;
    // The start-up values that went with their program's left-overs, "key|name" A-Z folded.
    QSet<QString> FStartupValuesGone;
    DWORD FRunTime = 0;
    DWORD FStartTime = 0;
    bool FOnDoneActionDone = false;
    bool FCanRunOnDoneAction = false;
    bool FSystemRestoreCreated = false;
    // Why the fully automatic road went on without a restore point (System Restore is off or
    // not there); empty when one was made or none was asked for. The summary says it.
    QString FNoRestorePointReason;
    // The code of the last restore point that could not be begun (0: none failed).
    DWORD FRestoreFailure = 0;
    bool FUSCLock = false;
    int FUSCLockStep = -1;
    bool FWorking = false;
    // The registry scan engine, made with the window; it goes before the
    // accessor cache and the controls its events reach.
    // Freed with the window: its destruction stops the scan threads and waits
    // for each one's end signal (see the engine's header).
    std::unique_ptr<THiveScrubEngine> HSE;
    bool FAborted = false;
    // The mode the list in AdvResultsList1 was built under.
    bool FListBuiltFullyAutomatic = false;
    // The deletion loop of step 10 runs.
    bool FHiveScrubDeleting = false;
    // A close of the window is under way, or the window was closed since it was shown.
    bool FClosing = false;
    bool FClosed = false;

    // ---- The software list
    // The lister of installed programs (no dates), made at creation; its
    // records are the rows' programs and live as long as the window.
    std::unique_ptr<TInstalledAppLister> FInstalledApps;
    std::unique_ptr<TFastStringList> FInstalledAppList;
    // Every file below every start-menu and desktop folder, read once per window.
    TFastStringList FStartMenuFiles{false, true, false};
    TFastStringList FDesktopFiles{false, true, false};
    // Folders that are never a program's own, and folders whose start-up programs are never offered.
    TFastStringList FIgnoreDirs{false, true, false};
    TFastStringList FDangerousInstDirs{false, true, false};
    // The rows added in this build.
    TFastCache<bool> FAntiDupe{false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT};

    // Rows of callers of their own, added to the software list after the
    // listing routines, before the pre-ticking.
    std::function<void(TVexloForm* Sender)> OnSoftwareListFilled;
    // The same for the registry list, once its scan has started.
    std::function<void(TVexloForm* Sender)> OnHiveScrubListFilled;

    // ---- The state machine
    void UpdateScreenContent();
    void BackBtnClick();
    void NextBtnClick();
    void AbortBtnClick();
    void UpdateEnableStates();
    void SetMode(TVexloFormMode Mode);

    // ---- Window events
    void XFormCreate();
    void XFormShow();
    void XFormAfterShow();
    void XFormHide();
    void XFormCloseQuery(bool& CanClose);
    void XFormResize();
    void ConfigFonts();
    void SetupFormConstraints();
    void HXInfoPanel2Hide(THXInfoPanel* Sender);
    // The popup menu: Mode 0 to 3 the selection entries, 4 save, 5 print.
    void PopupMenuAction(int Mode);
    // The list the popup menu and its keys act on: list 1 at step 3, list 2 at step 9, else null.
    TAdvOutlookList* PopupMenuList() const;
    void UpdateStatusBar();

    // ---- The log
    void Log(const QString& Text);
    // A line without time stamp, saved by the same rule as Log's.
    void LogWithoutTime(const QString& Text);
    void SaveLog();
    // Adds the bytes of FLogBytes after the first Held to File, which must hold Held bytes.
    bool AppendLog(const QString& File, qint64 Held);

    // ---- Restore point and the end of a run
    bool IsSystemRestoreEnabled();
    bool CreateSystemRestorePoint();
    void FinalizeSystemRestorePoint();
    void PerformOnDoneAction();
    int ShowAutoCloseMessageBox(const QString& Msg, int DlgType, int Buttons, int HelpCtx);

    // ---- The steps' work (frames: the later routines fill in the work)
    void GenerateSoftwareList();
    void IterateSoftwareResultsList();
    // Pass 2's work on one row: a program without an uninstaller through RunProgram, a file, a start-up
    // entry.
    void RemoveSecondPassRow(TCrapItem& Item, bool WithUninstaller,
                             const std::function<void(TInstalledApp*, qint64)>& RunProgram,
                             qint64 BaseTimeout);
    // Removes one start-up entry: its file, or its part, value or sub-key; true when that is gone now.
    bool DeleteStartupProgram(const TStartingApp& App);
    // Whether the entry's value went with its program's left-overs in this run.
    bool StartupValueGone(const TStartingApp& App) const;
    static QString StartupValueKey(const QString& KeyAndName);
    void StartRegistryCleaner();
    void IterateHiveScrubResultsList();

    // ---- The registry step (vexlo_form_registry.cpp)
    // The engine over the shared verifier, analyzer and ignore-list builder,
    // the module list's drawing and list 2's hints; at creation.
    void CreateHiveScrubEngine();
    // The engine's events; each but the screen update drops events of
    // another session, of a hidden window and after an abort.
    void HiveScrub_OnAddNewItem(void* Sender, const QString& SessionID, const QString& Group,
                                const TRegistryErrorEx& NewItem);
    void HiveScrub_OnTerminateEx(void* Sender, const QString& SessionID, int RegErrors, int SeveritySum);
    void HiveScrub_OnTerminateThread(void* Sender, const QString& SessionID, int ThreadID);
    void HiveScrub_OnUpdateValues(void* Sender, const QString& SessionID, int Values, int Keys);
    void HiveScrub_OnUpdateScreen(void* Sender);
    // One row of ModulesList: the pending or done icon at left + 2, the text at left + 20.
    void ModulesListDrawItem(QPainter& Canvas, int Index, const QRect& Rect, bool Selected);
    // The finding a row of list 2 holds; null for any other row.
    const TRegistryErrorEx* HiveScrubItemOf(POGLItem Item) const;
    // The item hint of a row of list 2.
    QString HiveScrubListHint(POGLItem Item) const;

    // ---- The software list's sources and tests
    void ListStartupSoftware();
    void ListInstalledSoftware();
    void ListDesktopJunk();
    void ListStartMenuJunk();
    bool IsStartupJunk(const TAutorunAnalyzerItem& Item) const;
    bool IsDesktopOrStartMenuJunk(const QString& Filename) const;
    bool IsNewOEMPC();
    void BuildStarMenuAndDesktopFileLists();
    void InitIgnoreDirs();
    void InitDangerousInstDirs();
    // Ticks the rows a run without questions removes.
    void PreTickSoftwareList();
    // The payload of a row of list 1 that a listing routine added; null for any other row.
    TCrapItem* CrapItemOf(POGLItem Item) const;
    // The item hint of a row of list 1.
    QString SoftwareListHint(POGLItem Item) const;

    // The page on show (1 to 6), -1 for none.
    int CurrentPage() const;
    // The geometry pass of every page.
    void LayoutPages();
    // The review's visible columns share the list's width: the key as wide as
    // the widest row's root and first two names need (30 to 55 % of the
    // width), entry and value their texts' width up to a quarter of the rest
    // each, the reason the remainder. Measure takes the rows' keys anew (the
    // list was filled); without it the last measure is used, and widths the
    // person set (or had saved) are left as they are.
    void ShareReviewColumns(bool Measure);
    // The widths ShareReviewColumns last gave the review's columns, by column.
    const std::vector<int>& ReviewColumnShare() const { return FReviewShare; }
    // The bottom bar's text: the version and the home page's address, shortened
    // in the middle with an ellipsis to the room it has; the whole address is
    // the link's target and the label's tooltip.
    void UpdateBottomLink();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    bool FDebugger = false;
    QString FBaseCaption;
    DWORD FShownTick = 0;
    QString FBottomIntro;
    QString FBottomAddress;
    int FReviewKeyNeed = 0;
    std::vector<int> FReviewShare;

    void BuildControls();
    void BuildWelcomePage();
    void BuildListPage();
    void BuildBackupPage();
    void BuildOptionsPage();
    void BuildRemovalPage();
    void BuildRegistryPage();
    void BuildBottomPanel();
    void BuildPopupMenu();
    // Adds a row of list 1 that owns its payload.
    void AddCrapRow(const QString& Group, const QString& Caption, std::unique_ptr<TCrapItem> Item);
    void ListJunkFiles(bool Desktop);
    // Empties list 1 and frees its payloads.
    void ClearSoftwareList();
    // The payloads of the rows of list 1, by row data.
    std::vector<std::unique_ptr<TCrapItem>> FCrapItems;
    QSet<const void*> FCrapItemSet;
    // The findings of the rows of list 2, and the keys of the findings the
    // step dropped (as compared, see vexlo_form_registry.cpp).
    std::vector<std::unique_ptr<TRegistryErrorEx>> FHiveScrubItems;
    QSet<const void*> FHiveScrubItemSet;
    QStringList FHiveScrubRefusedKeys;
    // The level of the built-in lists the engine's own verifier was made with; -1 unknown.
    int FHiveScrubEngineLists = -1;
    // Empties list 2 and frees its findings.
    void ClearHiveScrubList();
    // Drops a finding: remembered, and shown in the debug modes with Message.
    void RefuseHiveScrubItem(const TRegistryErrorEx& Item, const QString& Message);
    // The engine and the shared verifier made again over the lists of the safest level, once they are built.
    void RenewHiveScrubEngine();
    // Deletes one ticked finding; Unticked and Refused are the compared keys of
    // the unticked rows and of the dropped findings, sorted.
    void DeleteHiveScrubItem(TFastRegistry& Reg, const TRegistryErrorEx& Item, const QStringList& Unticked,
                             const QStringList& Refused);
    bool FFileListsBuilt = false;
    void ShowPage(int Page);
    void AddLogLine(const QString& Line, const QString& Text);
    // Begins a restore point described by the caption; false (and the error
    // shown) when none could be begun.
    bool BeginRestorePoint();
    // Fully automatic mode is switched off and the bottom panel shown again.
    void LeaveFullyAutomaticMode();
    // Closes the window unless a close is under way or it was closed already.
    void CloseOnce();
    void ShowError(const QString& Text);
    int Confirm(int Number);
};

extern TVexloForm* VexloForm;
