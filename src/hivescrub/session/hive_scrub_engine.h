#pragma once
// One registry scan session at a time for a window: a thread per scan module
// (or one cached scanner in place of the five registry-wide crawls), their
// findings gathered on the main thread, filtered through the ignore lists,
// completed (alias paths, key content, descriptions, severities) and handed
// to the window one by one, then the end of the session with the number of
// findings and their severity sum.
//
// Everything here runs on the main thread; the threads reach the engine only
// through their synchronised events, and every event carries the session id
// it belongs to, so events of a killed session are dropped. The engine
// outlives the events of its threads: the handlers the threads hold go
// through a gate that the destructor closes, after it has stopped every
// thread and waited for each one's end signal.
//
// Who frees what: each module thread and the cached scanner frees itself at
// its end. A thread leaves the engine's live list when its end is announced;
// at the end of the run that hand-over returns unrun and the thread frees
// itself still listed, so the engine never calls a thread: it kills,
// detaches and waits for it through the end signal they share, which outlives
// both. What the threads read of the engine's objects is handed to them at
// their creation, on this thread: the options and the analyzer are copied,
// and so are the builder's ignore keys (the builder is rebuilt only on this
// thread). The accessor cache is shared under its own lock; the crawl
// worker reads only what no one changes while a session runs.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/fast_cache.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "foundation/small_containers.h"
#include "hivescrub/cleaner_language.h"
#include "hivescrub/reg_error_list.h"
#include "platform/conversions.h"
#include "platform/time_zone.h"

class THiveScrub;
class TCachedScanner;
class TThread;
class TThreadEndSignal;
class TFastRegistryCache;
class THiveScrubIgnoreListBuilder;
class TRegistryCache;
class TRegistryDataAnalyzer;
class TRegistryErrorVerificator;
class TSoftwareNameKnowledge;
class TStringList;

class THiveScrubEngine {
public:
    using TAddNewItemEvent = std::function<void(void* Sender, const QString& SessionID, const QString& Group,
                                                const TRegistryErrorEx& NewItem)>;
    // ThreadID: the ended module thread's scan module, -1 for the cached scanner.
    using TTerminateEvent = std::function<void(void* Sender, const QString& SessionID, int ThreadID)>;
    using TTerminateExEvent =
        std::function<void(void* Sender, const QString& SessionID, int RegErrors, int SeveritySum)>;
    using TUpdateValuesEvent =
        std::function<void(void* Sender, const QString& SessionID, int Values, int Keys)>;
    using TUpdateScreenEvent = std::function<void(void* Sender)>;
    // ThreadMode: -1 for the engine's own lines, else the thread's scan module.
    using TDebugEvent =
        std::function<void(void* Sender, const QString& SessionID, int ThreadMode, const QString& LogEntry)>;
    using TProgressEvent = std::function<void(void* Sender, const QString& SessionID, int Step,
                                              int CurStepProgress, int OverAllProgress)>;

    // The verifiers and the analyzer are the engine's own copies of REV and
    // RDA; the builder is shared and must outlive the engine.
    THiveScrubEngine(TRegistryErrorVerificator* REV, TRegistryDataAnalyzer* RDA,
                     THiveScrubIgnoreListBuilder* HSILB);
    // Kills the session, closes the gate of the threads' handlers and waits
    // (serving their synchronised calls) until every thread started has
    // ended; a queued end of session is dropped.
    virtual ~THiveScrubEngine();
    THiveScrubEngine(const THiveScrubEngine&) = delete;
    THiveScrubEngine& operator=(const THiveScrubEngine&) = delete;

    void SetSafetySettings(TSafetySetting SafetySetting);
    // RegistryCache, ProgramDirs and RDA may be null; FastRegistryCache is
    // the threads' shared accessor cache and must outlive the engine.
    void SetOptions(const TScanOptions& Options, int Abbrevation, const QString& MetaDBFilename,
                    TRegistryCache* RegistryCache, const TStringList* ProgramDirs,
                    TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA);
    void SetLang(const TCleanerLanguage& Lang);
    // The software-name knowledge of the completion (not owned); null gives
    // back the engine's own.
    void SetSoftwareNameKnowledge(TSoftwareNameKnowledge* Knowledge);
    // Starts a session. A session that starts no thread (no list, an empty
    // one) ends all the same: its OnTerminateEx (0, 0) is queued and comes
    // after Start has returned. Returns true.
    bool Start(const TIntList* ScanModules, const QString& SessionID);
    // Aborts the running session: every thread is told to stop, no pipeline
    // runs and no OnTerminateEx comes (during the pipeline, OnTerminateEx
    // still comes, with an empty session id). Nothing without a session.
    void Kill();

    int ThreadsRunning() const { return FThreadsRunning; }
    const QString& SessionID() const { return FSessionID; }
    bool Killed() const { return FKilled; }

    TAddNewItemEvent OnAddNewItem;
    TTerminateEvent OnTerminate;
    TTerminateExEvent OnTerminateEx;
    TUpdateValuesEvent OnUpdateValues;
    TUpdateScreenEvent OnUpdateScreen;
    TDebugEvent OnDebugEvent;
    TProgressEvent OnProgressEvent;

    // The end-of-session steps, in their order; public for the tests.
    void ApplyIgnoreLists();
    void ExpandResults();
    void ProcessResults();
    // The names of known software, not installed, that left findings (alphabetical).
    std::unique_ptr<TFastStringList> PerformDeepAnalyzis();
    void AddToScreen(const TRegistryErrorEx& Error, const QString& ForcedGroup);
    // The completed copy of a finding; an empty Key means the finding is dropped.
    TRegistryErrorEx FinalizeRegistryError(const TRegistryErrorEx& RegError);
    QString GetPossibleSoftwareName(const QString& Key);
    // The key's last-write time in local time, in the options' date format; N_A when unknown.
    QString GetLastModifiedTime(const QString& Key);
    // A time read as UTC made local by the machine's zone as it stands now.
    double AdjustRegDateTime(double DateTime);

    // How many threads work the pipeline's verdicts out before its steps ask
    // for them: 0 (the default) one per core, 1 the main thread alone, -1 none
    // (each step asks as it goes). The findings handed on are the same.
    void SetPreparingThreads(int Threads) { FPreparingThreads = Threads; }

    // The session's findings, for the tests (the pipeline clears them).
    TRegErrorList& Errors() { return FErrors; }
    const QString& CurrentUserKey() const { return FCurrentUserKey; }
    // The registry cache the crawls of this engine teach.
    TRegistryCache& RegistryCache() { return *FRegistryCache; }
    int RegErrors() const { return FRegErrors; }
    int SeveritySum() const { return FSeveritySum; }

    // The handlers of the threads' events (main thread); public so that a
    // thread's events can be pointed at them.
    void Internal_OnAddNewItem(TThread* Sender, const QString& SessionID, const TRegistryError& NewItem);
    void Internal_OnUpdateValues(TThread* Sender, const QString& SessionID, int Values, int Keys);
    void Internal_OnUpdateScreen(TThread* Sender);
    void Internal_OnDebugEvent(TThread* Sender, const QString& SessionID, int ThreadMode,
                               const QString& LogEntry);
    void Internal_OnKeyEvent(const QString& Key);
    void Internal_OnEntryEvent(const QString& Key, const QString& Entry, const QString& Value);
    // ThreadID: the ending module thread's index, or -1 for another sender.
    void Internal_OnTerminate(TThread* Sender, const QString& SessionID, int ThreadID);

private:
    struct TGate;
    struct TThreadSlot {
        THiveScrub* Thread = nullptr;
        int Module = 0;
    };
    // A thread of any session that has not announced its end yet. It frees
    // itself at its end, which may come with no announcement (at the end of
    // the run its last hand-over returns unrun): it is told to stop through
    // EndSignal, which it shares with the engine; Thread only tells its events
    // apart and is never called.
    struct TLiveThread {
        const TThread* Thread = nullptr;
        std::shared_ptr<TThreadEndSignal> EndSignal;
    };
    void ThreadEnded(TThread* Sender);
    void KillLiveThreads();

    void StartNonCached();
    THiveScrub* CreateThread(int ThreadID, int ScanModule);
    void StartCached();
    void QueueSessionEnd();
    void RunPipeline(void* Sender);
    void Trace(const QString& Line);
    void Progress(int Step, int CurStepProgress, int OverAllProgress);
    bool OnMainThread(const char* Method) const;
    // Whether the completion would refuse this part of a whole key.
    bool RefusesKeyPart(const TRegistryErrorEx& Part);
    // While the pipeline runs, verdicts that depend on their texts alone and
    // key times are worked out once per text or key: tens of thousands of
    // findings share a few thousand keys, and the same finding is asked
    // about in several steps. The machine's zone and date settings are read
    // once per pipeline too. Outside the pipeline every call asks afresh.
    bool DangerousKey(const QString& Key);
    bool CanAddAsRegError(const QString& Key, const QString& Entry, const QString& Value);
    QString KeyTime(const QString& Key);
    bool MRUData(const QString& Text);
    // A history finding: code 220, or a key, name or data of recent use.
    bool History(const TRegistryErrorEx& Error);
    // The machine's zone and date settings as a key time is told in.
    struct TTimeFacts {
        DWORD ZoneKind = TIME_ZONE_ID_INVALID;
        DYNAMIC_TIME_ZONE_INFORMATION Zone;
        TFormatSettings DateSettings;
    };
    struct TPipelineMemo {
        bool On = false;
        QHash<QString, bool> Dangerous;
        QHash<QString, bool> CanAdd;
        QHash<QString, QString> KeyTimes;
        QHash<QString, bool> MRU;
        std::optional<TTimeFacts> Time;
    };
    TPipelineMemo FMemo;
    int FPreparingThreads = 0;
    const TTimeFacts& PipelineTimeFacts();
    static double LocalTime(double DateTime, DWORD ZoneKind, const DYNAMIC_TIME_ZONE_INFORMATION& Zone);
    // The key's last-write time told with Facts; N_A when unknown.
    QString KeyTimeText(const QString& Key, const TTimeFacts& Facts) const;
    // FinalizeRegistryError but the key time.
    TRegistryErrorEx FinalizeTexts(const TRegistryErrorEx& RegError) const;

    // The pipeline's verdicts on each finding that depend only on its texts and
    // on what the pipeline does not change (the lists, the registry) are
    // worked out before the steps that ask for them, on several threads
    // (ShareOutWork), while this thread keeps pumping; the steps then take them
    // over for the very finding they were made for, and ask afresh for any other.
    // The dangerous-key and verifier verdicts go into the memo before the ignore
    // lists are applied; the hand-on's are kept per finding.
    struct TPreparedFinding {
        bool Ready = false;
        TRegistryErrorEx Source;  // the finding as prepared
        bool MayBeFileType = false;
        bool History = false;
        TRegistryErrorEx Item;  // FinalizeRegistryError(Source)
        bool PathRefused = false;
        bool DataRefused = false;  // by every text but the group
        bool CanAdd = false;
        bool Validates = false;
        QString ValidKey, ValidShowKey;
        bool ItemHistory = false;
    };
    // One preparing thread's answers by text: findings share keys, names and texts.
    struct TPrepareScratch {
        QHash<QString, bool> MRU;
        QHash<QString, bool> PathListed;
        QHash<QString, bool> DataListed;
        QHash<QString, QString> KeyTimes;
    };
    // The verdicts PrepareVerdicts puts in the memo, for one finding.
    struct TPreparedVerdict {
        bool Ready = false;
        bool Dangerous = false;
        bool CanAdd = false;
        QString Text;  // the memo's text of the verifier verdict
    };
    // The memo's text of a verifier verdict on the three texts.
    static QString VerdictText(const QString& Key, const QString& Entry, const QString& Value);
    void PrepareVerdicts();
    // Known: the preparing thread's dangerous-key answers.
    void PrepareVerdict(const TRegistryErrorEx& Error, QHash<QString, bool>& Known,
                        TPreparedVerdict& Out) const;
    std::vector<TPreparedFinding> PrepareHandOn();
    // CanAdd: the memo's verifier verdicts as they were when the work began;
    // FullPath and FullData: the full-path and full-data lists it is told with.
    void PrepareFinding(const TRegistryErrorEx& Error, const TTimeFacts& Time,
                        const QHash<QString, bool>& CanAdd, const TIgnoreList& FullPath,
                        const TIgnoreList& FullData, TPrepareScratch& Scratch, TPreparedFinding& Out) const;

    // The findings of each crawl are prepared while the session runs on: the
    // crawl thread offers them once its walk is done (on its own thread), and
    // a worker of the engine works both kinds of verdicts out for them (on as
    // many threads as the pipeline would use) while the crawl thread pauses
    // and hands them over. The pipeline stops the worker and takes what is
    // ready for each finding it was made for; it works out the rest itself.
    // The worker reads only what no one changes while a session runs (the
    // verifier, the texts, the options); every setter and Kill stop it first.
    struct TCrawlJob {
        TThread* Sender = nullptr;
        std::vector<TRegistryErrorEx> Findings;  // as the engine will store them
        std::vector<TPreparedVerdict> Verdicts;
        std::vector<TPreparedFinding> HandOn;
        std::size_t Cursor = 0;  // main thread: where the sender's next hand-over is looked for
    };
    class TCrawlPreparer;
    // Worker thread: both kinds of verdicts for Job's findings, until Stop.
    void PrepareCrawlJob(TCrawlJob& Job, const std::atomic<bool>& Stop, const TIgnoreList& FullPath,
                         const TIgnoreList& FullData, int Threads) const;
    void StartPreparer();
    // Stops the worker; Forget also drops what it prepared.
    void StopPreparer(bool Forget);
    // The crawl job's record of finding Index of FErrors, when it was made for Error.
    TCrawlJob* PreparedJob(int Index, const TRegistryErrorEx& Error, std::size_t& At);
    std::shared_ptr<TCrawlPreparer> FPreparer;
    // Per record of FErrors, in order: its crawl job and its index there (null: none).
    std::vector<std::pair<TCrawlJob*, std::size_t>> FPreparedAt;
    TTimeFacts FPrepareTime;  // what the worker tells key times with
    static bool SameTimeFacts(const TTimeFacts& A, const TTimeFacts& B);
    // Whether the crawl jobs' hand-on was told with the full-path and
    // full-data lists of now and with Time.
    bool CrawlJobsHold(const TTimeFacts& Time) const;
    void AddToScreen(const TRegistryErrorEx& Error, const QString& ForcedGroup,
                     const TPreparedFinding* Prepared);
    // Key (full, long root names) as the key that holds its data: a key of
    // the classes root as the user's or the machine's classes key, whichever
    // the root shows; any other key, or one neither holds, as it is.
    QString KeyHoldingData(const QString& Key) const;
    // The lower-cased identity of a finding by the key it names, whatever
    // path named it: the current user's key under HKEY_USERS is the current
    // user's key.
    QString OneKeyIdentity(const QString& Key, const QString& Entry, bool FullKey) const;
    // Between two parts of prepared work: the pump, and whether to go on.
    bool PumpBetween();
    // Appends K's content below it as findings like Reference; false when a
    // part would be refused (then nothing is appended).
    bool AddKeyContent(const QString& Key, const TRegistryErrorEx& Reference, const QSet<QString>& Seen,
                       QSet<QString>& Added, std::vector<TRegistryErrorEx>& Found);

    std::unique_ptr<TRegistryErrorVerificator> FREV;
    std::unique_ptr<TRegistryErrorVerificator> FREV2;
    TScanOptions FOptions;
    TIntList FScanModules{100};
    TRegErrorList FErrors{500};
    TCleanerLanguage FLang;
    TFastAntiDupe FAntiDupe1{false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT};
    TFastAntiDupe FAntiDupe2{false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT};
    int FAbbrevation = 0;
    bool FKilled = false;
    std::vector<TThreadSlot> FThreads;
    QString FSessionID;
    int FThreadsRunning = 0;
    std::unique_ptr<TRegistryCache> FRegistryCache;
    TFastRegistryCache* FFastRegistryCache = nullptr;
    TFastAntiDupe FCachedKeys{false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT};
    // The key of the last entry event and whether FCachedKeys holds it.
    QString FLastEntryKey;
    bool FLastEntryKeyCached = false;
    QString FMetaDBFilename;
    bool FOnTerminateDone = false;
    int FRegErrors = 0;
    int FSeveritySum = 0;
    std::unique_ptr<TRegistryDataAnalyzer> FRDA;
    THiveScrubIgnoreListBuilder* FHSILB = nullptr;
    TFastStringList FProgramDirs;
    DWORD FLastScreenUpdate = 0;
    DYNAMIC_TIME_ZONE_INFORMATION FTimeZone;
    QString FCurrentUserKey;
    bool FScansStarted = false;
    TIgnoreList FIgnoreList{false};
    TIgnoreList FFullDataIL{false};
    TIgnoreList FFullPathIL{false};

    std::unique_ptr<TSoftwareNameKnowledge> FOwnSoftwareNames;
    TSoftwareNameKnowledge* FSoftwareNames = nullptr;
    std::vector<TLiveThread> FLive;
    std::shared_ptr<TGate> FGate;
    QObject FQueue;  // the context of queued calls: they die with the engine
};
