#pragma once
// The first-run analysis of the machine: four registry walkers (one per
// root) whose keys and values are judged on the main thread by the
// analyzer's own copy of the registry data analyzer, one file-cache thread
// per fixed drive listing program files for the file-system cache, and the
// temporary files counted on the main thread. When every thread has ended
// the keys found invalid are handed over (OnSysCacheCreated), the texts that
// were slow to judge and name no file are written to "JD.dat" in the cache
// folder, and the three results are reported (OnAnalyzisDone), exactly once.
//
// Everything but the walks and the listings happens on the main thread: the
// walkers and the file-cache threads hand their findings over through
// Synchronize and wait. Destroying the analyzer stops every thread and waits
// for it while serving their queued calls; no event is raised from the
// moment the destructor begins.
//
// Who frees what: the analyzer owns its walkers and frees them (each one's
// destructor stops and waits for its thread). The file-cache threads free
// themselves; the analyzer reaches them only through the end signals it
// shares with them (kill, detach, wait), since at the end of the run their
// last hand-over returns unrun and they go without their end ever reaching
// the analyzer. What the threads read of the main thread's objects is handed
// to them at their start: the walkers' ignore lists are copied into each one,
// a file-cache thread is given only its drive.
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/filename_extractor.h"
#include "foundation/ignore_list.h"
#include "foundation/small_containers.h"
#include "hivescrub/registry_cache.h"
#include "platform/string_list.h"
#include "platform/threads.h"

class TFileCacheCreator;
class THiveScrubIgnoreListBuilder;
class TRegistryDataAnalyzer;
class TRegistryErrorVerificator;
class TThreadEndSignal;
class TThreadedRegIterator;

// The registry roots the analysis walks, in this order.
extern const std::array<QString, 4> kSystemHealthRoots;

class TSystemHealthAnalyzer {
public:
    using TOnAnalyzisDone = std::function<void(int RegErrors, int RegErrorSeveritySum, int TempFiles)>;
    using TOnNotify = std::function<void(TSystemHealthAnalyzer* Sender)>;
    // Files: the file-cache thread's batch, full lower-case paths, valid during the call.
    using TOnAddFiles = std::function<void(TSystemHealthAnalyzer* Sender, const TStringList& Files)>;
    using TOnProgressEvent = std::function<void(int Progress)>;
    using TOnDebugEvent = std::function<void(TSystemHealthAnalyzer* Sender, const QString& SessionID,
                                             const QString& Text, int)>;
    using TOnRegCacheCreated = std::function<void(TRegistryCache* RegistryCache)>;

    // Each invalid text adds this much to the severity sum.
    static constexpr int kInvalidSeverity = 50;
    // A judgement that takes longer than this (ms) makes its text a junk candidate.
    static constexpr DWORD kSlowJudgementMs = 20;
    // "JD.dat" keeps this many of the slowest texts.
    static constexpr int kMaxJunkLines = 200;
    static constexpr int kMaxFileCacheThreads = 50;
    static constexpr int kJunkDataMinLength = 11;

    // REV and RDA are copied; HSILB must outlive the analyzer. CacheDir is
    // where "JD.dat" goes (empty: nowhere).
    TSystemHealthAnalyzer(const TRegistryErrorVerificator* REV, TRegistryDataAnalyzer* RDA,
                          THiveScrubIgnoreListBuilder* HSILB, const QString& CacheDir);
    // Stops and waits for every walker and file-cache thread, serving their
    // queued calls meanwhile; no event runs from here on.
    ~TSystemHealthAnalyzer();
    TSystemHealthAnalyzer(const TSystemHealthAnalyzer&) = delete;
    TSystemHealthAnalyzer& operator=(const TSystemHealthAnalyzer&) = delete;

    // Absent lists are passed over. Drives keeps each letter a-z once, lower
    // case, in the order given; anything else in it is dropped.
    void SetSettings(const TStringList* SearchDirs, const TStringList* TempDirs, const QString& Drives,
                     const QString& ConfigDir, const TStringList* ProgramDirs,
                     const TStringList* IgnoreWords);
    // Main thread: starts the walkers and the file-cache threads and counts
    // the temporary files; returns once that is done. The results follow
    // through the events while the main thread serves the threads' calls.
    void Start();

    // The temporary files in Dir and, while MaxSubDirs > 0, in its
    // sub-folders (reparse points not entered); 0 for a missing or ignored folder.
    int CountTempFiles(const QString& Dir, int MaxSubDirs) const;
    // Whether a text that was slow to judge may go into the junk list.
    bool IsGoodJunkData(const QString& Text);

    // Whether the analysis has completed (OnAnalyzisDone raised).
    bool Completed() const { return FCompleted; }
    const QString& Drives() const { return FDrives; }
    const TIntStringList& JunkData() const { return *FJunkData; }
    TRegistryCache& RegistryCache() { return *FRegistryCache; }
    int ThreadsStarted() const { return FMaxThreads; }

    // For tests: runs inside each timed judgement, with the text being judged,
    // so that a test may move the clock to make that text slow.
    std::function<void(const QString& Text)> OnJudging;

    TOnAnalyzisDone OnAnalyzisDone;
    TOnNotify OnScreenUpdate;
    TOnAddFiles OnAddFileCacheFiles;
    TOnProgressEvent OnProgress;
    TOnDebugEvent OnDebugEvent;
    TOnRegCacheCreated OnSysCacheCreated;

private:
    void StartWalkers();
    void StartFileCacheThreads();
    void CountAllTempFiles();
    // True when the text was judged invalid.
    // Judges Text; an invalid one is counted when Counted is set.
    bool Judge(const QString& Text, bool Counted = true);
    // Whether the walks reach Key by another of its names too, and count it
    // there: the current user's hive below HKEY_USERS is HKEY_CURRENT_USER,
    // the user's classes are walked through the classes root.
    bool CountedElsewhere(const QString& Key) const;
    void WalkerKey(const QString& Key);
    void WalkerEntry(const QString& Key, const QString& Entry, const QString& Value);
    void WalkerDone();
    void FileCacheAddFiles(const TStringList& Files);
    void FileCacheScreenUpdate();
    void FileCacheTerminate(TThread* Sender);
    void ProgressStep();
    void Complete();
    void SaveJunkData();
    void Debug(const QString& Text);

    std::unique_ptr<TRegistryErrorVerificator> FREV;
    std::unique_ptr<TRegistryDataAnalyzer> FRDA;
    TStringList FSearchDirs;
    TStringList FTempDirs;
    TStringList FProgramDirs;
    TStringList FIgnoreWordsSL;
    TStringList FIgnoreKeysSL;
    TStringList FKeyIgnoreWordsSL;
    TIgnoreList FIgnoreList{false};
    TStringList FCommonFileExts;
    QString FDrives;
    QString FConfigDir;
    QString FSessionID;
    std::unique_ptr<TIntStringList> FJunkData;
    QString FCacheDir;
    std::unique_ptr<TRegistryCache> FRegistryCache;
    THiveScrubIgnoreListBuilder* FHSILB = nullptr;
    int FHiveScrubThreadsRunning = 0;
    std::unique_ptr<TFilenameExtractor> FFilenameExtracator;
    int FRegErrors = 0;
    // The current user's key below HKEY_USERS, empty when not found.
    QString FCurrentUserKey;
    int FRegErrorSeveritySum = 0;
    int FTempFiles = 0;
    int FMaxThreads = 0;
    bool FKilled = false;
    int FCacheCreatorThreadsRunning = 0;
    // A thread's entry is cleared in its terminate handler: it frees itself
    // after (or without the handler, at the end of the run). The entries only
    // tell the threads' events apart; they are stopped through their end signals.
    std::array<TFileCacheCreator*, kMaxFileCacheThreads> FCacheCreatorThreads{};
    std::vector<std::shared_ptr<TThreadEndSignal>> FCacheCreatorEnds;
    std::array<std::unique_ptr<TThreadedRegIterator>, 4> FRegIterators;

    bool FTempFilesCounted = false;
    bool FCompleted = false;
    bool FDestroying = false;
};
