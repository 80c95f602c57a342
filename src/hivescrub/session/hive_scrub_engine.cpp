/*
 * Runs one registry scan session at a time from the main thread. Start launches module threads, or
 * the cached scanner for the crawl modules; their handlers collect findings in FErrors, and once
 * the last thread has ended RunPipeline filters and processes them and reports the totals.
 * FSessionID ties this together: findings and thread ends that carry another id are dropped, so
 * clearing it ends a session at once. Meanwhile a worker may prepare verdicts on the crawls'
 * findings, and it has to be stopped before anything it reads is changed.
 */
#include "hivescrub/hive_scrub_engine.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/assert_unit.h"
#include "foundation/shared_work.h"
#include "foundation/smart_updater.h"
#include "hivescrub/cached_scanner.h"
#include "hivescrub/current_user_key.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/software_name_knowledge.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/threads.h"

// The handlers the threads hold reach the engine only through this, and only
// while it is open; the destructor closes it.
struct THiveScrubEngine::TGate {
    // There is no lock around this pointer, so the handlers that read it must run on the thread
    // that destroys the engine. Each handler shares ownership of the gate, which therefore
    // outlives the engine for as long as a thread holds one.
    THiveScrubEngine* Engine = nullptr;
};

namespace {

// Start removes all five when the cached scanner takes over, and otherwise starts the preparer if
// at least one of them is asked for.
const int kCrawlModules[] = {100, 101, 102, 103, 104};
constexpr int kCachedScannerThreadMode = -1;
// Inclusive: 50 cached keys are enough for the cached scanner, 49 send every module to its own
// thread.
constexpr int kMinimumCachedKeys = 50;
// Milliseconds, as GetTickCount gives them; the test is strict, so 200 elapsed forwards nothing
// and 201 does.
constexpr DWORD kScreenForwardInterval = 200;

QString SafetyName(TSafetySetting Setting) {
    switch (Setting) {
        case ssSafest:
            return QStringLiteral("ssSafest");
        case ssDefault:
            return QStringLiteral("ssDefault");
        case ssAggressive:
            return QStringLiteral("ssAggressive");
        case ssMostAggressive:
            return QStringLiteral("ssMostAggressive");
    }
    return QString::number(int(Setting));
}

}  // namespace

// The worker that prepares the crawls' findings while the session runs.
class THiveScrubEngine::TCrawlPreparer {
public:
    // Starts nothing: the ignore lists below have to be filled before Begin lets the worker read
    // them.
    TCrawlPreparer(const THiveScrubEngine* Engine, int Threads) : FEngine(Engine), FThreads(Threads) {}
    ~TCrawlPreparer() { Close(); }
    TCrawlPreparer(const TCrawlPreparer&) = delete;
    TCrawlPreparer& operator=(const TCrawlPreparer&) = delete;

    // Made before Begin and only read afterwards: the lists the worker tells
    // the hand-on with, and their words, for the pipeline to compare.
    TIgnoreList FullPath{false};
    TIgnoreList FullData{false};
    QStringList PathWords, DataWords;

    void Begin() {
        // Starting the thread makes all that was written before it visible to the worker, which is
        // why the lists need no lock as long as nobody changes them later.
        FWorker = std::thread([this] { Run(); });
    }

    // A crawl thread, with the findings it recorded: they are copied as the
    // engine will store them, and wait for the worker.
    void Offer(TThread* Sender, const TRegErrorList& Findings) {
        auto job = std::make_unique<TCrawlJob>();
        job->Sender = Sender;
        // Going through a second list gives the findings the form AddError gives them in FErrors,
        // and empty keys are left out as in Internal_OnAddNewItem. PreparedJob compares both
        // copies with ==, so a difference here would lose the match.
        TRegErrorList stored(Findings.Count());
        for (int i = 0; i < Findings.Count(); ++i) {
            const TRegistryError item = Findings.GetItem(i);
            if (!item.Key.isEmpty()) stored.AddError(item);
        }
        job->Findings.reserve(std::size_t(stored.Count()));
        for (int i = 0; i < stored.Count(); ++i) job->Findings.push_back(stored.GetItemEx(i));
        // Sized before the job is queued, so that Verdicts[n] and HandOn[n] belong to Findings[n]
        // from the start.
        job->Verdicts.resize(job->Findings.size());
        job->HandOn.resize(job->Findings.size());
        {
            // The closed test and the push share one lock, so no job can join the queue after
            // Close has set FClosed. The copying above is done without it and holds up nobody.
            std::lock_guard lock(FLock);
            if (FClosed) return;
            FJobs.push_back(std::move(job));
        }
        FWake.notify_all();
    }

    // Main thread: no further work begins; returns once the worker has
    // ended. What it prepared stays.
    void Close() {
        {
            // Set under the lock, so the worker cannot miss the wake between testing FClosed and
            // going to sleep. FStop is atomic because a job under way looks at it without the
            // lock; relaxed order is enough, as it carries no data with it.
            std::lock_guard lock(FLock);
            FClosed = true;
            FStop.store(true, std::memory_order_relaxed);
        }
        FWake.notify_all();
        // The test allows repeated calls: the pipeline closes once to read the results, again to
        // forget them, and the destructor closes too. The join also makes the worker's last writes
        // visible here.
        if (FWorker.joinable()) FWorker.join();
    }

    // Main thread: the job Sender offered, if any. Its Findings do not change;
    // the verdicts are read only after Close.
    TCrawlJob* JobOf(TThread* Sender) {
        // Crawl threads may be adding jobs at this moment. The pointer stays good after the lock
        // is released, because jobs are held by unique_ptr and none is removed while the preparer
        // lives.
        std::lock_guard lock(FLock);
        for (const auto& job : FJobs)
            if (job->Sender == Sender) return job.get();
        return nullptr;
    }

private:
    void Run() {
        for (;;) {
            TCrawlJob* job = nullptr;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FClosed || FNext < FJobs.size(); });
                // Closing wins over waiting jobs: those are left without verdicts, and
                // PrepareVerdicts works out whatever is not Ready.
                if (FClosed) return;
                job = FJobs[FNext++].get();
            }
            // Done outside the lock, so that Offer and JobOf do not wait for a whole job.
            FEngine->PrepareCrawlJob(*job, FStop, FullPath, FullData, FThreads);
        }
    }

    // Not owned and read from the worker thread, hence const. The engine's setters call
    // StopPreparer before they touch what is read through it.
    const THiveScrubEngine* FEngine;
    const int FThreads;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::unique_ptr<TCrawlJob>> FJobs;  // in the order offered
    std::size_t FNext = 0;                         // the next job to work on
    bool FClosed = false;
    std::atomic<bool> FStop{false};
    std::thread FWorker;
};

void THiveScrubEngine::SetSoftwareNameKnowledge(TSoftwareNameKnowledge* Knowledge) {
    // Null goes back to the engine's own knowledge. A given one is not owned and must live as long
    // as the engine uses it.
    FSoftwareNames = Knowledge ? Knowledge : FOwnSoftwareNames.get();
}

THiveScrubEngine::THiveScrubEngine(TRegistryErrorVerificator* REV, TRegistryDataAnalyzer* RDA,
                                   THiveScrubIgnoreListBuilder* HSILB)
    : FHSILB(HSILB), FGate(std::make_shared<TGate>()) {
    FGate->Engine = this;
    // The engine checks with its own two verificators, so later changes of its safety settings do
    // not touch the caller's REV. FREV judges findings in the pipeline, FREV2 judges entries for
    // the cache in Internal_OnEntryEvent.
    FREV = std::make_unique<TRegistryErrorVerificator>(HSILB);
    FREV2 = std::make_unique<TRegistryErrorVerificator>(HSILB);
    if (REV) {
        FREV->CopyFrom(*REV);
        FREV2->CopyFrom(*REV);
    }
    FREV2->SetSafetySettings(ssMostAggressive);
    FRDA = std::make_unique<TRegistryDataAnalyzer>();
    if (RDA) FRDA->CopyFrom(*RDA);
    FRDA->SetHSILB(HSILB);
    if (FHSILB) FHSILB->SetDataAnalyzerIgnoreLists(FFullDataIL, FFullPathIL);
    FRegistryCache = std::make_unique<TRegistryCache>();
    FOwnSoftwareNames = std::make_unique<TSoftwareNameKnowledge>();
    FSoftwareNames = FOwnSoftwareNames.get();
    GetDynamicTimeZoneInformation(&FTimeZone);
    FCurrentUserKey = DetectCurrentUserKey();
}

THiveScrubEngine::~THiveScrubEngine() {
    // Goes first, as the worker reads this engine through a raw pointer and Close returns only
    // after it has ended.
    StopPreparer(true);
    FKilled = true;
    FSessionID.clear();
    // Every thread is stopped and let go of before it is waited for, so that
    // none of their calls reaches this half-destroyed engine.
    // They are reached only through what each shares with the engine: a
    // thread whose end was never handed over (at the end of the run) is
    // still listed, and may have freed itself already.
    std::vector<std::shared_ptr<TThreadEndSignal>> ends;
    for (const TLiveThread& live : FLive) {
        live.EndSignal->Kill();
        live.EndSignal->Detach();
        ends.push_back(live.EndSignal);
    }
    FLive.clear();
    // From here on a late handler finds null and returns, also during the waits below.
    FGate->Engine = nullptr;
    for (const auto& end : ends)
        if (end) end->Wait();
}

bool THiveScrubEngine::OnMainThread(const char* Method) const {
    // The report's text is made only for a report: the handlers ask this of every event.
    const DWORD thread = GetCurrentThreadId();
    const DWORD main = MainThreadId();
    // On the wrong thread the answer is whatever AssertEx returns; on false the callers leave
    // without touching any state.
    return thread == main ||
           AssertEx(thread, main, true, QStringLiteral("THiveScrubEngine.") + QLatin1String(Method));
}

void THiveScrubEngine::Trace(const QString& Line) {
    if (OnDebugEvent) OnDebugEvent(this, FSessionID, -1, Line);
}

void THiveScrubEngine::Progress(int Step, int CurStepProgress, int OverAllProgress) {
    if (OnProgressEvent) OnProgressEvent(this, FSessionID, Step, CurStepProgress, OverAllProgress);
}

void THiveScrubEngine::SetSafetySettings(TSafetySetting SafetySetting) {
    // What the worker reads changes: its verdicts would not hold.
    StopPreparer(true);
    // Start sets FREV, FREV2 and FRDA again from FOptions.SafetySetting, so for these three a
    // value given here lasts only until the next Start.
    FREV->SetSafetySettings(SafetySetting);
    FREV2->SetSafetySettings(SafetySetting);
    FRDA->SetSafetySetting(SafetySetting);
    if (FHSILB) FHSILB->SetSafetySetting(SafetySetting);
}

void THiveScrubEngine::SetOptions(const TScanOptions& Options, int Abbrevation, const QString& MetaDBFilename,
                                  TRegistryCache* RegistryCache, const TStringList* ProgramDirs,
                                  TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA) {
    StopPreparer(true);
    CopyTScanOptions(FOptions, Options);
    FAbbrevation = Abbrevation;
    FMetaDBFilename = MetaDBFilename;
    // The copy comes before SetHSILB and SetOptions, so that the engine's builder and the new
    // options have the last word over what RDA brought along.
    if (RDA) FRDA->CopyFrom(*RDA);
    FRDA->SetHSILB(FHSILB);
    FRDA->SetOptions(FOptions);
    if (RegistryCache) FRegistryCache->CopyDataFrom(*RegistryCache);
    // Kept as a pointer and handed to the module threads, so the caller must keep it alive while
    // they run. Unlike the other pointers here, null replaces the former value instead of leaving
    // it.
    FFastRegistryCache = FastRegistryCache;
    // A failed copy is traced and the remaining options still take effect; the same holds for the
    // ignore list below.
    try {
        if (ProgramDirs) {
            FProgramDirs.Clear();
            FProgramDirs.AddStrings(*ProgramDirs);
        }
    } catch (...) {
        Trace(QStringLiteral("Exception SetOptions1"));
    }
    if (FHSILB) FHSILB->SetDataAnalyzerIgnoreLists(FFullDataIL, FFullPathIL);
    try {
        if (Options.IgnoreList) FIgnoreList.SetData(Options.IgnoreList, false);
    } catch (...) {
        Trace(QStringLiteral("Exception SetOptions2"));
    }
}

void THiveScrubEngine::SetLang(const TCleanerLanguage& Lang) {
    StopPreparer(true);
    FLang = Lang;
}

bool THiveScrubEngine::Start(const TIntList* ScanModules, const QString& SessionID) {
    if (!OnMainThread("Start")) return false;
    StopPreparer(true);
    FSessionID = SessionID;
    Progress(0, 0, 0);
    // While this is false, Internal_OnTerminate does not run the pipeline even at a count of zero.
    // The count rises thread by thread, so the first of three threads could end and bring it back
    // to 0 before the second has started.
    FScansStarted = false;
    FKilled = false;
    FAntiDupe1.Clear();
    FAntiDupe2.Clear();
    FThreadsRunning = 0;
    FOnTerminateDone = false;
    // Findings a killed session left behind are not this session's.
    FErrors.Clear();
    FThreads.clear();
    FRDA->SetSafetySetting(FOptions.SafetySetting);
    FREV->SetSafetySettings(FOptions.SafetySetting);
    FREV2->SetSafetySettings(FOptions.SafetySetting);
    FRDA->ClearAnalyzeDataCache();
    FRegErrors = 0;
    FSeveritySum = 0;
    FScanModules.clear();
    if (ScanModules) FScanModules.copyFrom(ScanModules);
    Trace(QStringLiteral("Session %1: %2 modules (%3), safety %4")
              .arg(SessionID)
              .arg(FScanModules.Count())
              .arg(FScanModules.List(QStringLiteral(",")), SafetyName(FOptions.SafetySetting)));
    // The cached scanner needs three things: enough cached keys, a RunMode below 2 and module 100
    // in the list. Without one of them each module gets its own thread.
    if (FScanModules.Count() > 0) {
        if (FRegistryCache->KeyCount() >= kMinimumCachedKeys && FOptions.RunMode < 2 &&
            FScanModules.Exists(100)) {
            Trace(QStringLiteral("Branch: the cached scanner replaces the registry-wide crawls (%1 keys)")
                      .arg(FRegistryCache->KeyCount()));
            // Must come before StartNonCached, which makes a thread for each module still listed.
            // Of 100, 103 and 7 only 7 keeps a thread of its own.
            for (int module : kCrawlModules) FScanModules.deleteValue(module);
            StartCached();
            if (FScanModules.Count() > 0) StartNonCached();
        } else {
            Trace(QStringLiteral("Branch: module threads for every module"));
            bool crawls = false;
            for (int module : kCrawlModules) crawls = crawls || FScanModules.Exists(module);
            // Must come before StartNonCached, because CreateThread connects OnCrawlFindings only
            // if FPreparer is already set. A negative FPreparingThreads turns preparing off, here
            // and in PrepareVerdicts.
            if (crawls && FPreparingThreads >= 0) StartPreparer();
            StartNonCached();
        }
    }
    Sleep(100);
    FScansStarted = true;
    // A session that started nothing (or whose threads all ended while it was
    // starting) ends once this call has returned.
    if (FThreadsRunning <= 0) QueueSessionEnd();
    return true;
}

void THiveScrubEngine::QueueSessionEnd() {
    // A copy, so that the queued call can tell whether its session was killed or replaced before
    // its turn came.
    const QString session = FSessionID;
    // Queued on FQueue rather than called, so OnTerminateEx cannot reach the caller before Start
    // has returned. Qt drops the call if FQueue is destroyed first, so it does not run on a dead
    // engine.
    QMetaObject::invokeMethod(
        &FQueue,
        [this, session] {
            if (FSessionID.isEmpty() || FSessionID != session || FOnTerminateDone || FThreadsRunning > 0)
                return;
            FOnTerminateDone = true;
            RunPipeline(this);
            // A handler of OnTerminateEx may have started another session, whose id must stay.
            if (FSessionID == session) FSessionID.clear();
        },
        Qt::QueuedConnection);
}

void THiveScrubEngine::StartNonCached() {
    const int count = FScanModules.Count();
    FThreads.assign(std::size_t(count + 1), TThreadSlot());
    std::vector<THiveScrub*> created;
    // All threads and their slots exist before the first one is started. The index i is also the
    // ThreadID by which Internal_OnTerminate finds the slot again.
    for (int i = 0; i < count; ++i) {
        THiveScrub* thread = CreateThread(i, FScanModules.get(i));
        FThreads[std::size_t(i)] = {thread, FScanModules.get(i)};
        created.push_back(thread);
        Trace(QStringLiteral("Thread %1 created for module %2").arg(i).arg(FScanModules.get(i)));
    }
    Progress(1, 0, 0);
    Sleep(0);
    Sleep(100);
    for (THiveScrub* thread : created) {
        // Listed before it runs, so that Kill and the destructor can reach it from its first
        // moment. The end signal is shared and stays usable even if the thread object has freed
        // itself.
        FLive.push_back({thread, thread->EndSignal()});
        thread->Start();
        ++FThreadsRunning;
        Trace(QStringLiteral("Thread of module %1 started").arg(thread->GetThreadsScanModule()));
    }
}

THiveScrub* THiveScrubEngine::CreateThread(int ThreadID, int ScanModule) {
    TScanOptions options;
    // Each thread gets its own copy of the options, with its own module set; FOptions stays
    // unchanged.
    CopyTScanOptions(options, FOptions);
    options.ScanModule = ScanModule;
    options.Do64BitRegistry = rsBothViews;
    THiveScrub* thread =
        THiveScrub::Create(ThreadID, FSessionID, options, FFastRegistryCache, FRDA.get(), FHSILB);
    Sleep(0);
    Sleep(100);
    // The handlers capture the gate and not this: a thread can outlive the engine, and a captured
    // engine pointer would then dangle.
    const std::shared_ptr<TGate> gate = FGate;
    thread->OnAddNewItem = [gate](TThread* Sender, const QString& SessionID, const TRegistryError& NewItem) {
        if (gate->Engine) gate->Engine->Internal_OnAddNewItem(Sender, SessionID, NewItem);
    };
    thread->OnTerminate = [gate](TThread* Sender, const QString& SessionID, int ThreadID) {
        if (!gate->Engine) return;
        // Done before the session check in Internal_OnTerminate, so that a thread of a killed
        // session leaves FLive too and is not reached for after its end.
        gate->Engine->ThreadEnded(Sender);
        gate->Engine->Internal_OnTerminate(Sender, SessionID, ThreadID);
    };
    thread->OnUpdateValues = [gate](TThread* Sender, const QString& SessionID, int Values, int Keys) {
        if (gate->Engine) gate->Engine->Internal_OnUpdateValues(Sender, SessionID, Values, Keys);
    };
    thread->OnUpdateScreen = [gate](TThread* Sender) {
        if (gate->Engine) gate->Engine->Internal_OnUpdateScreen(Sender);
    };
    thread->OnDebugEvent = [gate](TThread* Sender, const QString& SessionID, int ThreadMode,
                                  const QString& Line) {
        if (gate->Engine) gate->Engine->Internal_OnDebugEvent(Sender, SessionID, ThreadMode, Line);
    };
    thread->OnKeyEvent = [gate](const QString& Key) {
        if (gate->Engine) gate->Engine->Internal_OnKeyEvent(Key);
    };
    thread->OnEntryEvent = [gate](const QString& Key, const QString& Entry, const QString& Value) {
        if (gate->Engine) gate->Engine->Internal_OnEntryEvent(Key, Entry, Value);
    };
    // On the crawl thread: straight to this session's worker, which refuses
    // it once stopped.
    if (FPreparer)
        thread->OnCrawlFindings = [preparer = FPreparer](TThread* Sender, const TRegErrorList& Findings) {
            preparer->Offer(Sender, Findings);
        };
    Sleep(0);
    Sleep(100);
    return thread;
}

void THiveScrubEngine::StartCached() {
    ++FThreadsRunning;
    TCachedScanner* scanner = TCachedScanner::Create(FSessionID, FRegistryCache.get(), FRDA.get(), FHSILB);
    const std::shared_ptr<TGate> gate = FGate;
    scanner->OnAddNewItem = [gate](TThread* Sender, const QString& SessionID, const TRegistryError& NewItem) {
        if (gate->Engine) gate->Engine->Internal_OnAddNewItem(Sender, SessionID, NewItem);
    };
    scanner->OnTerminate = [gate](TThread* Sender, const QString& SessionID, int) {
        if (!gate->Engine) return;
        gate->Engine->ThreadEnded(Sender);
        // The cached scanner has no slot in FThreads; -1 fails the range test there, and
        // OnTerminate gets -1 as its module.
        gate->Engine->Internal_OnTerminate(Sender, SessionID, -1);
    };
    scanner->OnUpdateValues = [gate](TThread* Sender, const QString& SessionID, int Values, int Keys) {
        if (gate->Engine) gate->Engine->Internal_OnUpdateValues(Sender, SessionID, Values, Keys);
    };
    scanner->OnUpdateScreen = [gate](TThread* Sender) {
        if (gate->Engine) gate->Engine->Internal_OnUpdateScreen(Sender);
    };
    if (OnDebugEvent) {
        // Straight to the window's handler, while the engine lives.
        scanner->OnDebugEvent = [gate](TThread* Sender, const QString& SessionID, int, const QString& Line) {
            // Tested again at each call, since the window may have taken its handler away after
            // the scanner was set up.
            if (gate->Engine && gate->Engine->OnDebugEvent)
                gate->Engine->OnDebugEvent(Sender, SessionID, kCachedScannerThreadMode, Line);
        };
    }
    scanner->Priority = tpHigher;
    Sleep(0);
    Sleep(100);
    FLive.push_back({scanner, scanner->EndSignal()});
    scanner->Start();
    Trace(QStringLiteral("Cached scanner started"));
}

void THiveScrubEngine::ThreadEnded(TThread* Sender) {
    // Only the pointer is compared, the thread itself is not touched.
    FLive.erase(std::remove_if(FLive.begin(), FLive.end(),
                               [Sender](const TLiveThread& live) { return live.Thread == Sender; }),
                FLive.end());
}

void THiveScrubEngine::KillLiveThreads() {
    for (const TLiveThread& live : FLive) live.EndSignal->Kill();
}

void THiveScrubEngine::Kill() {
    if (!OnMainThread("Kill")) return;
    if (FSessionID.isEmpty()) return;
    // Must precede the changes below: the worker is joined here, and what it prepared for this
    // session is thrown away.
    StopPreparer(true);
    FKilled = true;
    FSessionID.clear();
    // Every thread of the session stops, the cached scanner too: none of them
    // has anything left to give that the session would still take.
    KillLiveThreads();
    // Only the slots go. FLive keeps each thread until its own OnTerminate arrives, so the
    // destructor can still wait for those that have not finished.
    FThreads.clear();
    Trace(QStringLiteral("Session killed"));
}

void THiveScrubEngine::Internal_OnAddNewItem(TThread* Sender, const QString& SessionID,
                                             const TRegistryError& NewItem) {
    if (!OnMainThread("Internal_OnAddNewItem") || SessionID != FSessionID || FSessionID.isEmpty()) return;
    SmartUpdate();
    if (NewItem.Key.isEmpty()) return;
    // AddError may refuse a finding, and an unchanged count is how that shows. Nothing may be
    // noted for a refused one, or FPreparedAt would run ahead of FErrors.
    const int before = FErrors.Count();
    FErrors.AddError(NewItem);
    if (FErrors.Count() == before) return;
    // Keeps one entry for each index of FErrors. A new entry has no job, which is how findings of
    // other threads remain and are worked out by PrepareVerdicts.
    FPreparedAt.resize(std::size_t(FErrors.Count()));
    // A crawl hands its findings over in the order it offered them, less
    // those the user's ignore words drop.
    TCrawlJob* job = FPreparer ? FPreparer->JobOf(Sender) : nullptr;
    if (!job) return;
    const auto same = [&](const TRegistryErrorEx& Offered) {
        return Offered.Key == NewItem.Key && Offered.Entry == NewItem.Entry &&
               Offered.Value == NewItem.Value && Offered.FullKey == NewItem.FullKey &&
               Offered.ErrorCode == NewItem.ErrorCode && Offered.FileReference == NewItem.FileReference;
    };
    // The search starts behind the last match. With A, B and C offered and B dropped, A matches at
    // 0, then C passes over 1, matches at 2 and leaves the cursor at 3. Without a match the cursor
    // stays, so one unknown finding does not spoil those after it.
    for (std::size_t at = job->Cursor; at < job->Findings.size(); ++at) {
        if (!same(job->Findings[at])) continue;
        FPreparedAt.back() = {job, at};
        job->Cursor = at + 1;
        break;
    }
}

void THiveScrubEngine::Internal_OnUpdateValues(TThread* Sender, const QString& SessionID, int Values,
                                               int Keys) {
    if (!OnMainThread("Internal_OnUpdateValues") || SessionID != FSessionID || FSessionID.isEmpty()) return;
    SmartUpdate();
    if (OnUpdateValues) OnUpdateValues(Sender, FSessionID, Values, Keys);
    // Lets the screen follow value updates as well, at a limited rate. Internal_OnUpdateScreen
    // notes the time itself, so a direct screen update also puts off the next forwarded one.
    if (TicksElapsed(FLastScreenUpdate) > kScreenForwardInterval) Internal_OnUpdateScreen(Sender);
}

void THiveScrubEngine::Internal_OnUpdateScreen(TThread* Sender) {
    if (!OnMainThread("Internal_OnUpdateScreen") || !FScansStarted || FSessionID.isEmpty()) return;
    SmartUpdate();
    FLastScreenUpdate = GetTickCount();
    if (OnUpdateScreen) OnUpdateScreen(Sender);
}

void THiveScrubEngine::Internal_OnDebugEvent(TThread* Sender, const QString& SessionID, int ThreadMode,
                                             const QString& LogEntry) {
    if (!OnMainThread("Internal_OnDebugEvent") || SessionID != FSessionID || FSessionID.isEmpty()) return;
    SmartUpdate();
    if (OnDebugEvent)
        OnDebugEvent(Sender, FSessionID, ThreadMode,
                     QStringLiteral("THiveScrubEngine.Internal_OnDebugEvent:") + LogEntry);
}

void THiveScrubEngine::Internal_OnKeyEvent(const QString&) {
    if (!OnMainThread("Internal_OnKeyEvent")) return;
    SmartUpdate();
}

void THiveScrubEngine::Internal_OnEntryEvent(const QString& Key, const QString& Entry, const QString& Value) {
    if (!OnMainThread("Internal_OnEntryEvent")) return;
    SmartUpdate();
    // A key the cache already holds needs none of the tests below. A key's
    // values come one after the other: the answer for the last key is kept.
    if (Key != FLastEntryKey) {
        FLastEntryKey = Key;
        FLastEntryKeyCached = FCachedKeys.Query(Key);
    }
    if (FLastEntryKeyCached) return;
    const QByteArray entry = AnsiFromUnicode(Entry);
    const QByteArray value = AnsiFromUnicode(Value);
    // A file name in either the entry or its data is enough, found by either of the two tests.
    // FREV2 is asked only after that.
    const bool namesFile = ContainsFileNameV1(entry) || ContainsFileNameV2(entry) ||
                           ContainsFileNameV1(value) || ContainsFileNameV2(value);
    if (!namesFile || !FREV2->CanAddAsRegError(Key, Entry, Value)) return;
    // Start counts the keys of FRegistryCache to decide on the cached scanner, and FCachedKeys
    // answers whether a key is already in it. Both must be added to together, or a key would be
    // entered twice or missed.
    FRegistryCache->AddKey(Key);
    FCachedKeys.Add(Key);
    // The kept answer for this key was still false; without this its next matching value would add
    // the key again.
    FLastEntryKeyCached = true;
}

void THiveScrubEngine::Internal_OnTerminate(TThread* Sender, const QString& SessionID, int ThreadID) {
    if (!OnMainThread("Internal_OnTerminate") || SessionID != FSessionID || FSessionID.isEmpty()) return;
    SmartUpdate();
    --FThreadsRunning;
    int module = -1;
    if (ThreadID >= 0 && ThreadID < int(FThreads.size())) {
        TThreadSlot& slot = FThreads[std::size_t(ThreadID)];
        // The slot must still hold this very thread, otherwise the module is reported as -1. The
        // slot is then emptied in either case.
        if (slot.Thread == Sender) module = slot.Module;
        slot = TThreadSlot();
    }
    Trace(QStringLiteral("Thread %1 (module %2) ended, %3 running")
              .arg(ThreadID)
              .arg(module)
              .arg(FThreadsRunning));
    const QString session = FSessionID;
    if (OnTerminate) OnTerminate(Sender, FSessionID, module);
    if (FSessionID != session) return;  // the window started another session meanwhile
    // FOnTerminateDone keeps the pipeline to one run for each session, shared with the queued end
    // from QueueSessionEnd.
    if (FThreadsRunning <= 0 && !FOnTerminateDone && FScansStarted) {
        FOnTerminateDone = true;
        FThreadsRunning = 0;
        RunPipeline(Sender);
    }
    // Compared once more, because OnTerminateEx at the end of the pipeline may also have started a
    // session.
    if (FThreadsRunning <= 0 && FSessionID == session) FSessionID.clear();
}

void THiveScrubEngine::RunPipeline(void* Sender) {
    Trace(QStringLiteral("Pipeline: %1 findings gathered").arg(FErrors.ItemCount()));
    // The worker must have ended before its verdicts are read, but its jobs are still needed, so
    // they are not forgotten yet.
    StopPreparer(false);
    FMemo = TPipelineMemo();
    // From here to the reset below, DangerousKey, CanAddAsRegError and KeyTime remember their
    // answers. Kept longer, they could be out of date after a change of settings or of the
    // registry.
    FMemo.On = true;
    try {
        PrepareVerdicts();
        ApplyIgnoreLists();
        ExpandResults();
        ProcessResults();
    } catch (...) {
        // The steps left over are skipped, but the totals are still reported, so a listener learns
        // of the session's end.
        Trace(QStringLiteral("Exception in the end-of-session pipeline"));
    }
    FMemo = TPipelineMemo();
    StopPreparer(true);
    Trace(QStringLiteral("Pipeline done: %1 findings, severity sum %2").arg(FRegErrors).arg(FSeveritySum));
    if (OnTerminateEx) OnTerminateEx(Sender, FSessionID, FRegErrors, FSeveritySum);
}

// Registry names and data hold no NUL, so it parts the three texts.
QString THiveScrubEngine::VerdictText(const QString& Key, const QString& Entry, const QString& Value) {
    // Without the separators, key "ab" with entry "c" and key "a" with entry "bc" would give the
    // same text and share one verdict. The 2 in the reserved size is for the two separators.
    QString text;
    text.reserve(Key.size() + Entry.size() + Value.size() + 2);
    text.append(Key).append(QChar(0)).append(Entry).append(QChar(0)).append(Value);
    return text;
}

void THiveScrubEngine::PrepareVerdict(const TRegistryErrorEx& Error, QHash<QString, bool>& Known,
                                      TPreparedVerdict& Out) const {
    // Leaves Ready unset, so an empty key enters no verdict in the memo.
    if (Error.Key.isEmpty()) return;
    const auto seen = Known.constFind(Error.Key);
    // Known belongs to the calling thread alone and saves asking again for a key with several
    // findings. IsDangerousKey and the verificator have no such copy, so they must bear calls from
    // several threads at once.
    Out.Dangerous =
        seen != Known.cend() ? seen.value() : Known.insert(Error.Key, IsDangerousKey(Error.Key)).value();
    Out.CanAdd = FREV->CanAddAsRegError(Error.Key, Error.Entry, Error.Value);
    Out.Text = VerdictText(Error.Key, Error.Entry, Error.Value);
    Out.Ready = true;
}

void THiveScrubEngine::PrepareVerdicts() {
    if (FPreparingThreads < 0) return;
    const int count = FErrors.Count();
    std::vector<TRegistryErrorEx> errors;
    errors.reserve(std::size_t(count));
    // Copied out first, so that the threads below read a vector nobody changes and not FErrors.
    for (int i = 0; i < count; ++i) errors.push_back(FErrors.GetItemEx(i));
    std::vector<TPreparedVerdict> verdicts(errors.size());
    // What the crawl jobs prepared is taken over; the rest is worked out here.
    std::vector<int> left;
    for (int i = 0; i < count; ++i) {
        std::size_t at = 0;
        TCrawlJob* job = PreparedJob(i, errors[std::size_t(i)], at);
        if (job && job->Verdicts[at].Ready)
            verdicts[std::size_t(i)] = std::move(job->Verdicts[at]);
        else
            left.push_back(i);
    }
    // A key's findings lie together, so each thread asks about a key once.
    const int leftCount = int(left.size());
    // One table for each thread slot, so none needs a lock. The size is taken from the same count
    // and thread setting that ShareOutWork gets, which keeps Slot in range.
    std::vector<QHash<QString, bool>> dangerous(std::size_t(SharedWorkThreads(leftCount, FPreparingThreads)));
    ShareOutWork(
        leftCount,
        [&](int n, int Slot) {
            const std::size_t i = std::size_t(left[std::size_t(n)]);
            PrepareVerdict(errors[i], dangerous[std::size_t(Slot)], verdicts[i]);
        },
        [this] { return PumpBetween(); }, FPreparingThreads);
    FMemo.Dangerous.reserve(FMemo.Dangerous.size() + count);
    FMemo.CanAdd.reserve(FMemo.CanAdd.size() + count);
    // The memo has no lock and is therefore filled after the shared work, by one thread. Verdicts
    // not Ready are passed over; DangerousKey and CanAddAsRegError work those out when asked.
    for (int i = 0; i < count; ++i) {
        const TPreparedVerdict& v = verdicts[std::size_t(i)];
        if (!v.Ready) continue;
        FMemo.Dangerous.insert(errors[std::size_t(i)].Key, v.Dangerous);
        FMemo.CanAdd.insert(v.Text, v.CanAdd);
    }
}

void THiveScrubEngine::StartPreparer() {
    auto preparer = std::make_shared<TCrawlPreparer>(this, FPreparingThreads);
    // The lists the hand-on will be told with, as the pipeline reads them.
    if (FHSILB) {
        // Data comes first here, while PrepareCrawlJob takes the path list first. Both have the
        // same type, so the compiler would not notice a swap.
        FHSILB->SetDataAnalyzerIgnoreLists(preparer->FullData, preparer->FullPath);
    } else {
        preparer->FullPath.CopyFrom(FFullPathIL);
        preparer->FullData.CopyFrom(FFullDataIL);
    }
    preparer->PathWords = preparer->FullPath.GetList();
    preparer->DataWords = preparer->FullData.GetList();
    // Noted before the worker begins, for CrawlJobsHold to compare with the time facts of the
    // pipeline.
    FPrepareTime.ZoneKind = GetDynamicTimeZoneInformation(&FPrepareTime.Zone);
    FPrepareTime.DateSettings = GetFormatSettings();
    preparer->Begin();
    FPreparer = std::move(preparer);
}

void THiveScrubEngine::StopPreparer(bool Forget) {
    if (FPreparer) FPreparer->Close();
    if (!Forget) return;
    FPreparer.reset();
    // The entries point into the preparer's jobs and must go with them.
    FPreparedAt.clear();
}

bool THiveScrubEngine::CrawlJobsHold(const TTimeFacts& Time) const {
    // Equal lists means the same words in the same order. PrepareVerdicts does not ask this:
    // verdicts depend on the settings, and the setters throw the jobs away when those change.
    return FPreparer && SameTimeFacts(FPrepareTime, Time) && FPreparer->PathWords == FFullPathIL.GetList() &&
           FPreparer->DataWords == FFullDataIL.GetList();
}

THiveScrubEngine::TCrawlJob* THiveScrubEngine::PreparedJob(int Index, const TRegistryErrorEx& Error,
                                                           std::size_t& At) {
    if (Index < 0 || std::size_t(Index) >= FPreparedAt.size()) return nullptr;
    const auto [job, at] = FPreparedAt[std::size_t(Index)];
    // The whole finding is compared and not just its index, so one that was changed or replaced in
    // FErrors since is not given another's results. At is written only on success.
    if (!job || !(job->Findings[at] == Error)) return nullptr;
    At = at;
    return job;
}

void THiveScrubEngine::ApplyIgnoreLists() {
    const int count = FErrors.Count();
    // Counts upward over a number taken beforehand, so it relies on Delete keeping the other
    // findings at their index. Slots with an empty key are skipped.
    for (int i = 0; i < count; ++i) {
        const TRegistryErrorEx e = FErrors.GetItemEx(i);
        if (e.Key.isEmpty()) continue;
        // Error code 115 is spared only this test; the user's ignore list and the verificator
        // below still apply to it.
        if (e.ErrorCode != 115 && DangerousKey(e.Key)) {
            FErrors.Delete(i);
            continue;
        }
        if (FIgnoreList.Query(QStringList{e.Key, e.Entry, e.Value, e.FileReference.ReferencedFilename,
                                          e.ErrorDesc, e.LastModified, e.ShowKey, e.DetailedReason})) {
            FErrors.Delete(i);
            continue;
        }
        if (!CanAddAsRegError(e.Key, e.Entry, e.Value)) FErrors.Delete(i);
    }
}

bool THiveScrubEngine::DangerousKey(const QString& Key) {
    if (!FMemo.On) return IsDangerousKey(Key);
    // PrepareVerdicts has usually filled this already; a key it did not cover is worked out here
    // and remembered for the rest of the run.
    const auto known = FMemo.Dangerous.constFind(Key);
    if (known != FMemo.Dangerous.cend()) return known.value();
    const bool dangerous = IsDangerousKey(Key);
    FMemo.Dangerous.insert(Key, dangerous);
    return dangerous;
}

bool THiveScrubEngine::CanAddAsRegError(const QString& Key, const QString& Entry, const QString& Value) {
    if (!FMemo.On) return FREV->CanAddAsRegError(Key, Entry, Value);
    const QString text = VerdictText(Key, Entry, Value);
    const auto known = FMemo.CanAdd.constFind(text);
    if (known != FMemo.CanAdd.cend()) return known.value();
    const bool can = FREV->CanAddAsRegError(Key, Entry, Value);
    FMemo.CanAdd.insert(text, can);
    return can;
}

QString THiveScrubEngine::KeyTime(const QString& Key) {
    if (!FMemo.On) return GetLastModifiedTime(Key);
    // However many findings a key has, its time is read once in a run, and they all get the same
    // text.
    const auto known = FMemo.KeyTimes.constFind(Key);
    if (known != FMemo.KeyTimes.cend()) return known.value();
    const QString time = GetLastModifiedTime(Key);
    FMemo.KeyTimes.insert(Key, time);
    return time;
}
