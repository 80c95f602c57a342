#pragma once
// The initial set-up (window 143), shown once, by the tutorial, on the first
// run: it analyses the machine (the first-run analysis walks the registry and
// lists the program files of the fixed drives) while two file-extension
// collectors count the extensions and names of the first two fixed drives;
// then it writes the file-system cache "FileCache.dat", the registry cache
// "SysCache.dat" and the common data "ComDa.dat" into the cache folder,
// records its statistics, shows a self-closing box, asks the shell to start
// the program anew and ends this run. "FileCache.dat" is what tells later
// starts that the first run is over.
//
// Everything runs on the main thread: the analysis reports through its
// synchronised events, the collectors through their completion calls. The
// message pump runs inside the progress update and the handlers, so handlers
// nest inside one another's pumping; the progress update's skip rule keeps
// that cheap.
//
// A set-up that cannot go on (a shared object missing, the file cache not
// written) leaves the quiet mode of the messages, writes the error into its
// message panel and gives the window back; closing it ends the program with
// no start anew and no cache files. The program's end during the analysis
// stops the analysis and the collectors and waits for their threads.
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "core/xform.h"
#include "platform/win_types.h"

class QLabel;
class QProgressBar;
class TFastStringList;
class THalvixPanel;
class THXGroupBox;
class TRegistryCache;
class TStringList;
class TSystemHealthAnalyzer;
class TThreadedFileExtCollector;
class TTimer;

constexpr int kInitialSetupWindowNumber = 143;
void RegisterInitialSetupForm();

// The window's client size.
constexpr int kSetupClientWidth = 645;
constexpr int kSetupClientHeight = 436;
// The progress bar's range and the bands of its three stages.
constexpr int kSetupProgressMax = 700;
constexpr int kSetupStageBand = 100;
constexpr int kSetupFinalBand = 20;
// A second update within this many milliseconds with the same stages does nothing.
constexpr DWORD kSetupProgressSkipMs = 500;

// The lists of "ComDa.dat", each sorted with A-Z folded and without repeats.
struct TSetupCommonData {
    TSetupCommonData();
    ~TSetupCommonData();
    std::unique_ptr<TFastStringList> CommonExts, SpecialExts, FileNames, DirNames;
};
// Writes Data as "ComDa.dat" (protected, compressed; the four lists under the
// name "0" of their sub-sections, in the order SetupRDA reads them),
// replacing the whole file. The store's result, 0 when written.
int WriteCommonDataFile(const QString& Filename, const TSetupCommonData& Data);

// The formats of the statistics: "MM.DD.YYYY, HH:NN:SS" ("Date"), the whole
// days since 30 December 1899 ("DateEx"), seconds with two decimals
// ("Runtime") and "dd.mm.yyyy hh:nn:ss" ("LastWrite").
QString SetupStatsDate(const QDateTime& When);
QString SetupStatsDateEx(const QDateTime& When);
QString SetupStatsRuntime(DWORD Milliseconds);
QString SetupStatsLastWrite(const QDateTime& When);

class TInitialSetupForm : public TXForm {
    Q_OBJECT
public:
    explicit TInitialSetupForm(QWidget* Parent = nullptr);
    // Stops the analysis and the collectors and waits for their threads.
    ~TInitialSetupForm() override;

    // ---- Window events
    void FormCreate();
    void XFormShow();
    void FormResize();
    void XFormAfterShow();

    // ---- The run
    void StartAnalysis();
    void SystemAnalyzer_Start();
    void FileExtCollector_Start();
    void FileExtCollector_End();
    // Appends the Windows, system, documents and both Program Files folders,
    // the user accounts' folders and the running processes' folders to
    // ProgDirs, then every part of each entry but its drive to DirList.
    static void AddProgDirs(TStringList& ProgDirs, TStringList& DirList);
    void UpdateProgress();
    void IsAnalysisDone();
    void AnalysisDone();
    // The self-closing box over this window; returns when it has closed. Always 0.
    int ShowAutoCloseMessageBox(const QString& Msg, int DlgType = 0, int HelpCtx = 0, int Buttons = 0);

    // ---- The analysis's events
    void SystemAnalyzer_OnTerminate(int RegErrors, int RegErrorSeveritySum, int TempFiles);
    void SystemAnalyzer_OnAddFileCacheFiles(TSystemHealthAnalyzer* Sender, const TStringList& Files);
    void SystemAnalyzer_OnProgress(int Progress);
    void SystemAnalyzer_OnScreenUpdate(TSystemHealthAnalyzer* Sender);
    void SystemAnalyzer_CacheDone(TRegistryCache* RegCache);

    void ProgressTimerTimer();

    // ---- Controls (object names as the translator finds them)
    THalvixPanel* WorkingPanel;
    THXGroupBox* gbInitialSetup;
    QLabel *lblFirstRunInfo2a, *lblFirstRunInfo3;
    QProgressBar* ProgressBar;
    QLabel* lblFirstRunInfo2b;
    TTimer *PseudoProgressTimer, *ProgressTimer, *Timer1;

    // ---- Fields
    bool FBackupCreationDone = false;
    bool FSystemAnalysisDone = false;
    bool FFinalizationDone = false;
    // Freed with the window, which stops and waits for the analysis's threads
    // (see its header); the collectors' holders stop and wait for theirs.
    std::unique_ptr<TSystemHealthAnalyzer> FSystemAnalyzer;
    DWORD FLastProgress = 0;
    QString FLastProgressState;
    std::unique_ptr<TThreadedFileExtCollector> FFileExtCollector1;
    std::unique_ptr<TThreadedFileExtCollector> FFileExtCollector2;
    DWORD FStartTime = 0;
    int FFileCount = 0;
    // Set when the set-up stopped on an error: the window is the user's again.
    bool FStopped = false;

    // For tests: given to each collector as its tick source; and run after a
    // running collector was told to stop, before it is waited for.
    std::function<DWORD(const QString& Dir)> CollectorTicks;
    std::function<void(TThreadedFileExtCollector* Collector)> OnCollectorKilled;
    // For tests: run with the analysis made, before it starts.
    std::function<void(TSystemHealthAnalyzer* Analyzer)> OnAnalyzerMade;

    // Set once the window was closed before the set-up's end: the program ends, nothing is written.
    bool FClosed = false;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    // A close before the end stops the analysis and the collectors and ends the program.
    void closeEvent(QCloseEvent* Event) override;

private:
    // Counts the analysis's events (and its start) under way on the stack.
    struct THandlerDepth {
        explicit THandlerDepth(int& Depth) : FDepth(Depth) { ++FDepth; }
        ~THandlerDepth() { --FDepth; }
        THandlerDepth(const THandlerDepth&) = delete;
        THandlerDepth& operator=(const THandlerDepth&) = delete;
        int& FDepth;
    };
    // Tells a running collector to stop and waits for its finish notice.
    void StopCollector(TThreadedFileExtCollector& Collector);
    // The collectors stopped and freed; the analysis freed unless one of its events is under way.
    void StopWorkers();
    void BuildControls();
    // Main thread and the run still going; false (after the assertion's
    // report) on another thread.
    bool InHandler(const char* Name) const;
    // The set-up cannot go on: the error in this window's panel, the window
    // the user's again.
    void StopOnError(const QString& Text);
    // The folder detector's first detection, waited for when it still runs.
    void WaitForFolderDetection();
    // Deletes an old cache file before its save; false when it is there still.
    static void RemoveOldCacheFile(const QString& Filename);
    void Trace(const QString& Text) const;
    int FPosition = 0;
    int FHandlerDepth = 0;
    bool FStarted = false;
    bool FOverlaid = false;
};

extern TInitialSetupForm* InitialSetupForm;
