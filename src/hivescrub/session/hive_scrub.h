#pragma once
// The scan module thread: one per scan module of a session. It either runs
// the targeted scans of one module (2 to 15) or crawls one registry root
// (100 to 104), judging every key name, value name and value data with its
// own analyzer and recording the names of files that do not exist. Its
// findings go, without duplicates and without those the user's ignore words
// match, one by one to the engine on the main thread. It reports counts and
// screen-update ticks, stops analysing after 600 seconds, and announces its
// end. Every hand-over is a Synchronize: the thread waits while the main
// thread runs the handler.
//
// The thread is created suspended and frees itself when it ends. The engine
// assigns the events, starts it, and may Kill it from the main thread. Kill
// also ends the thread's pauses, so a killed thread ends promptly whatever
// the clock does. Before the receiver goes away it calls Detach (no handler
// runs from then on) and waits for EndSignal(): the signal is set as the
// thread's last act, when it no longer uses anything it was given. A
// receiver that may outlive the thread (one whose end hand-over may return
// unrun, at the end of the run) kills and detaches it through EndSignal(),
// never through the thread itself. The end of the run (Terminate) stops the
// thread at the same points as a kill: its walk at the next key or value.
//
// What the thread reads of the main thread's objects is handed to it in its
// constructor, which runs on the main thread: the options and the analyzer
// are copied, the builder's walk ignore lists read; a crawl's judges are
// copies of the thread's own analyzer and never read the builder.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/ignore_list.h"
#include "hivescrub/reg_error_list.h"
#include "platform/conversions.h"
#include "platform/string_list.h"
#include "platform/threads.h"

class TFastRegistryCache;
class THiveScrubIgnoreListBuilder;
class TRegIterator;
class TRegistryDataAnalyzer;
class TRegistrySpecialScanners;

// The scan modules a thread runs.
enum THiveScrubModule : int {
    hsmAddRemove = 2,
    hsmFileExtensions = 3,
    hsmFonts = 4,
    hsmMenuOrder = 5,
    hsmUninstallRunSoftware = 6,
    hsmSoftwareLeftOvers = 7,
    hsmHelpFiles = 8,
    hsmAppPaths = 9,
    hsmOpenWith = 10,
    hsmShared = 11,
    hsmMRUs = 12,
    hsmOLE = 13,
    hsmDeepSoftwareTrace = 14,
    hsmMRUsSecond = 15,
    hsmCrawlLocalMachine = 100,
    hsmCrawlCurrentUser = 101,
    hsmCrawlCurrentConfig = 102,
    hsmCrawlUsers = 103,
    hsmCrawlClassesRoot = 104,
};

// Modules below this number have targeted scans.
constexpr int kFirstCrawlModule = 20;
// The analysis gives up after this many seconds.
constexpr int kHiveScrubTimeOutSeconds = 600;

// The root a crawl module walks ("HKEY_LOCAL_MACHINE" ...); empty for any
// other module.
QString CrawlRootOfModule(int Module);
bool IsTargetedModule(int Module);  // 2 to 15

// The events of the scan threads (this one and the cached scanner). Sender is
// the thread; handlers run on the main thread.
using TOnScanAddNewItem =
    std::function<void(TThread* Sender, const QString& SessionID, const TRegistryError& NewItem)>;
using TOnScanTerminate = std::function<void(TThread* Sender, const QString& SessionID, int ThreadID)>;
using TOnScanUpdateValues =
    std::function<void(TThread* Sender, const QString& SessionID, int Values, int Keys)>;
using TOnScanUpdateScreen = std::function<void(TThread* Sender)>;
using TOnScanDebugEvent =
    std::function<void(TThread* Sender, const QString& SessionID, int ThreadMode, const QString& LogEntry)>;
using TOnScanKeyEvent = std::function<void(const QString& Key)>;
using TOnScanEntryEvent = std::function<void(const QString& Key, const QString& Entry, const QString& Value)>;

// What a self-freeing worker and whoever waits for it share, so it outlives
// both: the receiver's kill and detach, and the end signal, set once as the
// worker's very last act. The receiver kills and detaches through this, never
// through the worker itself: the worker may have freed itself already (at the
// end of the run its last hand-over returns unrun, so the receiver never hears
// of its end).
class TThreadEndSignal {
public:
    void Set();
    bool IsSet() const;
    // Waits until set; on the main thread the Synchronize calls of every
    // worker are served meanwhile.
    void Wait();

    // The receiver: the worker's own kill runs while the worker lives (and
    // not at all once it is going); Killed holds from here on either way.
    void Kill();
    // The receiver: from now on no event reaches its handlers.
    void Detach() { FDetached.store(true, std::memory_order_release); }
    bool Killed() const { return FKilled.load(std::memory_order_acquire); }
    bool Detached() const { return FDetached.load(std::memory_order_acquire); }
    // The worker: what Kill does to it, set in its constructor and cleared
    // (null) first thing in its destructor; a kill under way ends before the
    // clearing returns.
    void SetOnKill(std::function<void()> Action);

private:
    mutable std::mutex FGuard;
    std::condition_variable FChanged;
    bool FSet = false;
    std::mutex FKillGuard;
    std::function<void()> FOnKill;  // guarded by FKillGuard
    std::atomic<bool> FKilled{false};
    std::atomic<bool> FDetached{false};
};

class THiveScrub : public TThread {
public:
    // Created suspended. Options is copied (its lists too); the cache and the
    // builder are shared and must outlive the thread; RDA is copied.
    static THiveScrub* Create(int ThreadID, const QString& SessionID, const TScanOptions& Options,
                              TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA,
                              THiveScrubIgnoreListBuilder* HSILB);
    THiveScrub(int ThreadID, const QString& SessionID, const TScanOptions& Options,
               TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA,
               THiveScrubIgnoreListBuilder* HSILB);
    ~THiveScrub() override;

    // Main thread: no more findings are handed over, a running crawl stops at
    // its next key or value, pauses end. The end is still announced.
    void Kill();
    // Main thread: from now on no event reaches a handler (the handlers stay
    // stored, unrun, so the worker never sees them change).
    void Detach() { FEndSignal->Detach(); }
    // Kill and Detach for a receiver that may outlive the thread.
    std::shared_ptr<TThreadEndSignal> EndSignal() const { return FEndSignal; }

    int GetThreadsScanModule() const;
    // The thread's index in its session (its slot in the engine's array).
    int ScanThreadID() const { return FThreadID; }
    const QString& SessionID() const { return FSessionID; }
    bool Killed() const { return FKilled.load(std::memory_order_acquire); }
    bool TimedOut() const { return FTimeOut.load(std::memory_order_acquire); }

    // The events; assigned before Start. This OnTerminate hides TThread's:
    // it carries the session and the thread's index.
    TOnScanTerminate OnTerminate;
    TOnScanUpdateScreen OnUpdateScreen;
    TOnScanAddNewItem OnAddNewItem;
    TOnScanUpdateValues OnUpdateValues;
    TOnScanDebugEvent OnDebugEvent;
    TOnScanEntryEvent OnEntryEvent;
    TOnScanKeyEvent OnKeyEvent;
    // Not an event of the main thread: runs on this thread once a crawl's
    // walk is done, with the crawl's findings (unless the thread was killed
    // or timed out), so that the receiver may start working on them while
    // the thread pauses and hands them over. Assigned before Start.
    std::function<void(TThread* Sender, const TRegErrorList& Findings)> OnCrawlFindings;

protected:
    void Execute() override;

private:
    friend class THiveScrubTestAccess;

    void Init();
    void StartAnalysis();
    void RunModule(bool Is64BitPass);
    void RunTargetedScans(bool Is64BitPass);
    void StartRegCrawler(const QString& Root);
    void OnAnalyzeKey(const QString& Key, const QString& KeyOwner, const QString& MatchedSearchWord,
                      TDateTime LastModified);
    void OnAnalyzeEntry(const QString& Key, const QString& Entry, const QString& Value);
    bool OwnerNamesNoAccount(const QString& Key) const;
    // A crawl's keys and values go in batches to analyzers on threads of
    // their own, which work out the verdicts (each text's verdict is its
    // own) while the walk goes on; once it is done, the findings are
    // recorded in the order walked.
    struct TPendingVerdict {
        QString Key, Entry, Value;  // a key's last name stands in Entry
        bool IsKey = false;
        bool Ownerless = false;
        TFileRefLocationType Where = frltNone;  // the verdict: where the missing file was named
        QString File;
    };
    class TCrawlJudges;
    void HandToJudges();
    void RecordJudged();
    void DropJudges();
    void Record(const std::vector<TPendingVerdict>& Batch);
    static void Judge(TRegistryDataAnalyzer& Analyzer, TPendingVerdict& Item);
    void OnScansUpdateValues(const QString& SessionID, int Values, int Keys);
    void IncKeyCount(bool Final = false);
    void UpdateScreen();
    void TestTimeOut();
    void OnIteratorDone();
    void ProcessResults();
    // Killed, or told to end with every other thread at the end of the run.
    bool Ending() const { return Killed() || Terminated(); }
    bool Stopped() const { return Ending() || TimedOut(); }
    bool Detached() const { return FEndSignal->Detached(); }
    // Sleeps on the platform clock; ends early once killed.
    void PauseFor(DWORD Milliseconds);
    void Trace(const QString& Text);

    // Key and entry events and the crawl's count reports wait in FWalkEvents
    // and go to the main thread together, in one hand-over, as do the
    // findings of ProcessResults; every other hand-over carries the events
    // waiting before its own, so the receiver sees everything in the order it
    // happened.
    struct TWalkEvent {
        enum TKind : quint8 { weKey, weEntry, weCounts };
        QString Key, Entry, Value;
        TKind Kind = weKey;
        int Values = 0, Keys = 0;  // of a count report
    };
    void QueueWalkEvent(const QString& Key, const QString& Entry, const QString& Value, bool IsKey);
    void QueueCountReport(int Values, int Keys);
    void QueueEvent(TWalkEvent&& Event);
    void FlushWalkEvents();
    bool HandOver(const std::function<void()>& Method);
    void DoOnWalkEvents();
    void DoOnAddNewItems();

    void DoOnAddNewItem();
    void DoOnUpdateValues();
    void DoOnUpdateScreen();
    void DoOnTerminate();
    void DoOnDebugEvent();
    void DoOnKeyEvent();
    void DoOnEntryEvent();

    std::unique_ptr<TRegistryDataAnalyzer> FRDA;
    // A crawl's analyzers on threads of their own (guarded by FGuard while
    // set or cleared), and the batch being filled.
    std::unique_ptr<TCrawlJudges> FJudges;
    std::vector<TPendingVerdict> FPending;
    // The targeted scans of modules below 20.
    std::unique_ptr<TRegistrySpecialScanners> FRSS;
    std::unique_ptr<TRegIterator> FIterator;  // guarded by FGuard while set or cleared
    std::unique_ptr<TRegErrorList> FMasterErrorList;
    TRegistryError FNewItem;
    std::unique_ptr<TIgnoreList> FIgnoreList;
    TFastRegistryCache* FFastRegistryCache = nullptr;
    THiveScrubIgnoreListBuilder* FHSILB = nullptr;
    DWORD FAnalysisStarted = 0;
    std::atomic<bool> FTimeOut{false};
    mutable std::mutex FGuard;
    int FThreadID = 0;
    QString FSessionID;
    DWORD FLastKeyUpdate = 0;
    int FValuesAnalyzed = 0;  // guarded by FGuard
    int FKeysAnalyzed = 0;    // guarded by FGuard
    int FReportValues = 0;    // the counts being delivered
    int FReportKeys = 0;
    DWORD FLastUpdate = 0;
    std::atomic<bool> FKilled{false};
    TScanOptions FOptions;
    TStringList FSkipKeys;
    TStringList FIgnoreKeysSL;
    TStringList FKeyIgnoreWordsSL;
    QString FEventKey, FEventEntry, FEventValue;
    QString FDebugMessage;
    std::vector<TWalkEvent> FWalkEvents;
    DWORD FWalkEventsSince = 0;
    std::vector<TRegistryError> FNewItems;
    std::shared_ptr<TThreadEndSignal> FEndSignal;
};
