#include "hivescrub/hive_scrub.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/assert_unit.h"
#include "foundation/fast_registry.h"
#include "foundation/filename_extractor.h"
#include "foundation/string_utils.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/reg_iterator.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/account_sids.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

constexpr int kMasterListSize = 1000;
constexpr int kOwnerCallerID = 4121;
constexpr DWORD kScreenInterval = 500;
constexpr DWORD kCountInterval = 100;
constexpr DWORD kCountIntervalAlways = 500;
constexpr int kCountThreshold = 100;
// Key and entry events handed over together: at most this many, or this old.
constexpr std::size_t kWalkEventBatch = 256;
constexpr DWORD kWalkEventAge = 20;
constexpr std::size_t kNewItemBatch = 256;
// A crawl's keys and values go to its analyzers in batches of this many; it
// starts one analyzer a core, at most this many.
constexpr std::size_t kJudgeBatch = 1024;
constexpr unsigned kMaxJudges = 4;

// Keys whose missing owner says nothing: the system's own branches.
const char* const kOwnerlessExempt[] = {"PerfLib",
                                        "Component based servic",
                                        "HKEY_LOCAL_MACHINE\\BCD00000000\\",
                                        "\\Objects",
                                        "System",
                                        "Security",
                                        "\\SAM",
                                        "\\WOW64",
                                        "\\WOW32",
                                        "acronis"};
const char* const kOwnerlessExemptTops[] = {"Software", "WOW6432node", "WOW3264node", ".Default"};

// The name without the spaces, slashes and '&' around it.
QStringView StripDecoration(QStringView Name) {
    const auto decoration = [](QChar c) { return c.isSpace() || c == u'\\' || c == u'/' || c == u'&'; };
    while (!Name.isEmpty() && decoration(Name.front())) Name = Name.mid(1);
    while (!Name.isEmpty() && decoration(Name.back())) Name.chop(1);
    return Name;
}

// The report's text is made only for a report: the walk asks these of every
// key and value, the deliveries of every event.
bool MainThreadOnly(const char* Method) {
    const DWORD thread = GetCurrentThreadId();
    const DWORD main = MainThreadId();
    return thread == main ||
           AssertEx(thread, main, true, QStringLiteral("THiveScrub.") + QLatin1String(Method));
}

bool WorkerOnly(const char* Method) {
    const DWORD thread = GetCurrentThreadId();
    const DWORD main = MainThreadId();
    return thread != main ||
           AssertEx(thread, main, false, QStringLiteral("THiveScrub.") + QLatin1String(Method));
}

}  // namespace

void TThreadEndSignal::Set() {
    {
        std::lock_guard lock(FGuard);
        FSet = true;
    }
    FChanged.notify_all();
}

bool TThreadEndSignal::IsSet() const {
    std::lock_guard lock(FGuard);
    return FSet;
}

void TThreadEndSignal::Wait() {
    const bool main = IsMainThread();
    std::unique_lock lock(FGuard);
    while (!FSet) {
        if (!main) {
            FChanged.wait(lock);
            continue;
        }
        // The worker may be waiting for a call only this thread can serve:
        // look at the queue again every millisecond.
        FChanged.wait_for(lock, std::chrono::milliseconds(1));
        if (FSet) break;
        lock.unlock();
        CheckSynchronize();
        lock.lock();
    }
}

void TThreadEndSignal::Kill() {
    std::lock_guard lock(FKillGuard);
    FKilled.store(true, std::memory_order_release);
    if (FOnKill) FOnKill();
}

void TThreadEndSignal::SetOnKill(std::function<void()> Action) {
    std::lock_guard lock(FKillGuard);
    FOnKill = std::move(Action);
}

QString CrawlRootOfModule(int Module) {
    switch (Module) {
        case hsmCrawlLocalMachine:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
        case hsmCrawlCurrentUser:
            return QStringLiteral("HKEY_CURRENT_USER");
        case hsmCrawlCurrentConfig:
            return QStringLiteral("HKEY_CURRENT_CONFIG");
        case hsmCrawlUsers:
            return QStringLiteral("HKEY_USERS");
        case hsmCrawlClassesRoot:
            return QStringLiteral("HKEY_CLASSES_ROOT");
        default:
            return QString();
    }
}

bool IsTargetedModule(int Module) {
    return Module >= hsmAddRemove && Module <= hsmMRUsSecond;
}

// The analyzers of one crawl, each a copy of the crawl's own on a thread of
// its own. One more is started with each batch handed in, up to one a core
// (at most kMaxJudges), so a crawl of less than a batch makes none. They take
// the batches in turn; the crawl thread takes the judged batches back in the
// order it handed them in, as they are done and at the end of its walk.
class THiveScrub::TCrawlJudges {
public:
    using TBatch = std::vector<TPendingVerdict>;

    TCrawlJudges(TRegistryDataAnalyzer& Model, const TScanOptions& Options)
        : FModel(Model),
          FOptions(Options),
          FMaxJudges(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJudges)) {}
    ~TCrawlJudges() {
        Stop();
        Join();
    }
    TCrawlJudges(const TCrawlJudges&) = delete;
    TCrawlJudges& operator=(const TCrawlJudges&) = delete;

    // On the crawl thread, which owns the model analyzer.
    void Add(TBatch&& Batch) {
        {
            std::lock_guard lock(FLock);
            FBatches.push_back({std::move(Batch), false});
        }
        FWake.notify_one();
        if (FWorkers.size() < FMaxJudges) StartJudge();
    }

    // The batches at the front that are judged, each to Take in order; a
    // verdict that threw is thrown here, on the crawl thread.
    template <class TTake>
    void TakeDone(const TTake& Take) {
        for (;;) {
            TBatch batch;
            {
                std::lock_guard lock(FLock);
                if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
                if (FBatches.empty() || !FBatches.front().Done) return;
                batch = std::move(FBatches.front().Items);
                FBatches.pop_front();
                ++FTaken;
            }
            Take(batch);
        }
    }

    // Every batch handed in, judged, to Take in order; the threads are gone.
    // After Stop, what is left unjudged is dropped.
    template <class TTake>
    void Finish(const TTake& Take) {
        Join();
        if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
        if (FStopped.load(std::memory_order_relaxed)) return;
        // What no thread took (none was started or could be) is judged here,
        // by the crawl's own analyzer: no thread uses it.
        for (std::size_t i = FNext - FTaken; i < FBatches.size(); ++i) {
            for (TPendingVerdict& item : FBatches[i].Items) Judge(FModel, item);
            FBatches[i].Done = true;
        }
        TakeDone(Take);
    }

    // From any thread: no batch is begun or finished from now on.
    void Stop() {
        {
            std::lock_guard lock(FLock);
            FStopped.store(true, std::memory_order_relaxed);
        }
        FWake.notify_all();
    }

private:
    struct TSlot {
        TBatch Items;
        bool Done = false;
    };

    void StartJudge() {
        auto analyzer = std::make_unique<TRegistryDataAnalyzer>();
        analyzer->CopyFrom(FModel);
        analyzer->SetOptions(FOptions);
        FAnalyzers.push_back(std::move(analyzer));
        try {
            FWorkers.emplace_back([this, a = FAnalyzers.back().get()] { Work(*a); });
        } catch (const std::system_error&) {
            // No more threads to be had: those there are, or the crawl
            // thread at the end, judge the rest.
            FAnalyzers.pop_back();
            FMaxJudges = FWorkers.size();
        }
    }

    void Work(TRegistryDataAnalyzer& Analyzer) {
        for (;;) {
            TBatch* batch = nullptr;
            std::size_t index = 0;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FStopped || FNext - FTaken < FBatches.size() || FClosing; });
                if (FStopped || FNext - FTaken >= FBatches.size()) return;
                index = FNext++;
                batch = &FBatches[index - FTaken].Items;
            }
            try {
                for (TPendingVerdict& item : *batch) {
                    if (FStopped.load(std::memory_order_relaxed)) return;
                    Judge(Analyzer, item);
                }
            } catch (...) {
                // The crawl ends on it as it would had it judged the item itself.
                std::lock_guard lock(FLock);
                if (!FError) FError = std::current_exception();
                FStopped.store(true, std::memory_order_relaxed);
                FWake.notify_all();
                return;
            }
            std::lock_guard lock(FLock);
            // Nothing before it is taken while it is worked on: its place is still the same.
            FBatches[index - FTaken].Done = true;
        }
    }

    // The threads take what is left (none after Stop) and end.
    void Join() {
        {
            std::lock_guard lock(FLock);
            FClosing = true;
        }
        FWake.notify_all();
        for (std::thread& worker : FWorkers) worker.join();
        FWorkers.clear();
    }

    TRegistryDataAnalyzer& FModel;
    const TScanOptions& FOptions;
    std::size_t FMaxJudges;
    std::vector<std::unique_ptr<TRegistryDataAnalyzer>> FAnalyzers;
    std::vector<std::thread> FWorkers;
    std::mutex FLock;
    std::condition_variable FWake;
    // A deque: a batch being judged keeps its place while batches are
    // added behind it and taken before it.
    std::deque<TSlot> FBatches;
    std::size_t FNext = 0;   // batches begun, counted from the first handed in
    std::size_t FTaken = 0;  // batches taken back
    bool FClosing = false;
    std::atomic<bool> FStopped{false};
    std::exception_ptr FError;  // the first verdict that threw, for the crawl thread
};

THiveScrub* THiveScrub::Create(int ThreadID, const QString& SessionID, const TScanOptions& Options,
                               TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA,
                               THiveScrubIgnoreListBuilder* HSILB) {
    return new THiveScrub(ThreadID, SessionID, Options, FastRegistryCache, RDA, HSILB);
}

THiveScrub::THiveScrub(int ThreadID, const QString& SessionID, const TScanOptions& Options,
                       TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA,
                       THiveScrubIgnoreListBuilder* HSILB)
    : FFastRegistryCache(FastRegistryCache), FHSILB(HSILB), FEndSignal(std::make_shared<TThreadEndSignal>()) {
    std::lock_guard lock(FGuard);
    FThreadID = ThreadID;
    FSessionID = SessionID;
    CopyTScanOptions(FOptions, Options);
    FRDA = std::make_unique<TRegistryDataAnalyzer>();
    if (RDA) FRDA->CopyFrom(*RDA);
    if (FOptions.ScanModule < kFirstCrawlModule) {
        FRSS = TRegistrySpecialScanners::Create(RDA, FFastRegistryCache, SessionID);
        FRSS->SetOptions(FOptions);
        FRSS->OnUpdateValues = [this](TRegistrySpecialScanners*, const QString& ID, int Keys, int Values) {
            OnScansUpdateValues(ID, Values, Keys);
        };
        // A scan under way stops at its next key or value once the thread is
        // killed: its findings would not be handed over anyway.
        FRSS->SetStopQuery([this] { return Stopped(); });
    }
    if (FHSILB) FHSILB->GetRegIteratorIgnoreKeys(FIgnoreKeysSL, FKeyIgnoreWordsSL, FOptions.RunMode > 2);
    FMasterErrorList = std::make_unique<TRegErrorList>(kMasterListSize);
    FIgnoreList = std::make_unique<TIgnoreList>(false);
    if (Options.IgnoreList) FIgnoreList->SetData(Options.IgnoreList, false);
    FRDA->SetOptions(FOptions);
    FEndSignal->SetOnKill([this] { Kill(); });
}

THiveScrub::~THiveScrub() {
    // A receiver's kill from now on reaches only the shared flags.
    FEndSignal->SetOnKill(nullptr);
    // Everything that may still touch the machine goes before the signal:
    // whoever waits for it may take the machine down at once.
    {
        std::lock_guard lock(FGuard);
        FIterator.reset();
    }
    FRSS.reset();
    FRDA.reset();
    FMasterErrorList.reset();
    FIgnoreList.reset();
    FEndSignal->Set();
}

void THiveScrub::Kill() {
    {
        std::lock_guard lock(FGuard);
        FKilled.store(true, std::memory_order_release);
        if (FIterator) FIterator->Kill();
        if (FJudges) FJudges->Stop();
    }
    Terminate();
}

int THiveScrub::GetThreadsScanModule() const {
    std::lock_guard lock(FGuard);
    return FOptions.ScanModule;
}

void THiveScrub::PauseFor(DWORD Milliseconds) {
    Pause(Milliseconds, GetTickCount());
}

void THiveScrub::Trace(const QString& Text) {
    if (!OnDebugEvent) return;
    FDebugMessage = Text;
    if (IsMainThread())
        DoOnDebugEvent();
    else
        HandOver([this] { DoOnDebugEvent(); });
}

void THiveScrub::Execute() {
    PauseFor(0);
    PauseFor(DWORD(qMax(0, FThreadID * FOptions.ScanModule)) + 10);
    try {
        try {
            Init();
            try {
                StartAnalysis();
            } catch (...) {
                Trace(QStringLiteral("Exception Execute1!"));
            }
        } catch (...) {
            Trace(QStringLiteral("Exception Execute2!"));
        }
    } catch (...) {
    }
    OnIteratorDone();
}

void THiveScrub::Init() {
    UpdateScreen();
    const DWORD now = GetTickCount();
    FLastUpdate = now;
    FAnalysisStarted = now;
    FLastKeyUpdate = now;
    FTimeOut.store(false, std::memory_order_release);
    FreeOnTerminate = true;
    Priority = FOptions.Idle ? tpIdle : tpNormal;
}

void THiveScrub::StartAnalysis() {
    if (!WorkerOnly("StartAnalysis")) return;
    const int module = FOptions.ScanModule;
    if (FRSS && module != hsmOLE) FRSS->SetOptions(FOptions);
    try {
        if (IsTargetedModule(module) && module != hsmOLE) {
            if (Is64bitWindows() && GLOBAL_Wow64DisableWow64FsRedirection &&
                GLOBAL_Wow64RevertWow64FsRedirection) {
                TWow64FsRedirectionOff redirectionOff;
                RunModule(true);
            }
        }
        RunModule(false);
    } catch (...) {
        PauseFor(500);
        IncKeyCount(true);
        UpdateScreen();
        throw;
    }
    PauseFor(500);
    IncKeyCount(true);
    UpdateScreen();
}

void THiveScrub::RunModule(bool Is64BitPass) {
    if (Ending()) return;
    const QString root = CrawlRootOfModule(FOptions.ScanModule);
    if (!root.isEmpty()) {
        if (!Is64BitPass) StartRegCrawler(root);
        return;
    }
    if (IsTargetedModule(FOptions.ScanModule)) RunTargetedScans(Is64BitPass);
    // Any other module runs nothing; the thread still ends as usual.
}

void THiveScrub::RunTargetedScans(bool Is64BitPass) {
    if (!FRSS) return;
    switch (FOptions.ScanModule) {
        case hsmFileExtensions:
            FRSS->Scan_FileExtensions(Is64BitPass);
            break;
        case hsmFonts:
            FRSS->Scan_Fonts(Is64BitPass);
            break;
        case hsmMenuOrder:
            FRSS->Scan_MenuOrder(Is64BitPass);
            break;
        case hsmHelpFiles:
            FRSS->Scan_HelpFiles(Is64BitPass);
            break;
        case hsmAppPaths:
            FRSS->Scan_AppPaths(Is64BitPass);
            break;
        case hsmOpenWith:
            FRSS->Scan_OpenWith(Is64BitPass);
            break;
        case hsmOLE:
            // Lists both views itself; the thread runs it once.
            FRSS->Scan_OLE();
            break;
        case hsmDeepSoftwareTrace:
            FRSS->Scan_DeepSoftwareTraceScan(Is64BitPass);
            break;
        case hsmAddRemove:
            FRSS->Scan_AddRemove(Is64BitPass);
            break;
        case hsmUninstallRunSoftware:
            FRSS->Scan_UninstallKeys(Is64BitPass);
            FRSS->Scan_RunKeys(Is64BitPass);
            FRSS->Scan_Software(Is64BitPass);
            break;
        case hsmSoftwareLeftOvers:
            FRSS->Scan_SoftwareLeftOvers(Is64BitPass);
            break;
        case hsmShared:
            FRSS->Scan_Shared1(Is64BitPass);
            FRSS->Scan_Shared2(Is64BitPass);
            break;
        case hsmMRUs:
            FRSS->Scan_MRUs1(false, Is64BitPass);
            FRSS->Scan_MRUs2(Is64BitPass);
            break;
        case hsmMRUsSecond:
            FRSS->Scan_MRUs1(true, Is64BitPass);
            break;
        default:
            // The other targeted modules' scans are not here yet.
            break;
    }
    // What the scans counted since their last report goes out with the
    // thread's closing count report.
    int keys = 0, values = 0;
    FRSS->TakeCounts(keys, values);
    std::lock_guard lock(FGuard);
    FKeysAnalyzed += keys;
    FValuesAnalyzed += values;
}

void THiveScrub::StartRegCrawler(const QString& Root) {
    if (!WorkerOnly("StartRegCrawler")) return;
    try {
        TStringList ignoreKeys, ignoreWords;
        ignoreKeys.AddStrings(FSkipKeys);
        ignoreKeys.AddStrings(FIgnoreKeysSL);
        TDataPull pull = {dpEntryNames, dpStringValues};
        if (!FOptions.Windows64bits) pull = {dpEntryNames, dpStringValues, dpKeyOwner};
        {
            std::lock_guard lock(FGuard);
            FIterator = std::make_unique<TRegIterator>(&ignoreKeys, &FKeyIgnoreWordsSL, &ignoreWords, nullptr,
                                                       pull, FFastRegistryCache);
            // A key both views share is walked once, as the 64-bit view names it.
            FIterator->SetSharedKeysOnce(true);
            // The end of the run stops the walk as a kill does.
            FIterator->SetAlsoStoppedBy(&TerminatedFlag());
            if (Killed()) FIterator->Kill();
            FIterator->OnKeyEx = [this](const QString& Key, const QString& KeyOwner, const QString& Word,
                                        TDateTime LastModified) {
                OnAnalyzeKey(Key, KeyOwner, Word, LastModified);
            };
            FIterator->OnEntry = [this](const QString& Key, const QString& Entry, const QString& Value) {
                OnAnalyzeEntry(Key, Entry, Value);
            };
        }
        {
            auto judges = std::make_unique<TCrawlJudges>(*FRDA, FOptions);
            std::lock_guard lock(FGuard);
            FJudges = std::move(judges);
            if (Killed()) FJudges->Stop();
        }
        PauseFor(0);
        PauseFor(100);
        FIterator->Start(Root, FOptions.Do64BitRegistry);
        RecordJudged();
        FlushWalkEvents();
        if (OnCrawlFindings && !Stopped()) OnCrawlFindings(this, *FMasterErrorList);
        // The walk is over and nothing of a crawl asks the analyzer again:
        // its caches of every text judged go now, while the thread pauses,
        // not after its end.
        {
            std::lock_guard lock(FGuard);
            FIterator.reset();
        }
        FRDA.reset();
    } catch (...) {
        DropJudges();
        FPending.clear();
        Trace(QStringLiteral("Exception StartRegCrawler!"));
    }
}

void THiveScrub::OnAnalyzeKey(const QString& Key, const QString& KeyOwner, const QString&, TDateTime) {
    if (Stopped()) return;
    if (!WorkerOnly("OnAnalyzeKey")) return;
    if (OnKeyEvent) QueueWalkEvent(Key, QString(), QString(), true);
    if (Key.size() <= 1) return;

    // The last name; a trailing backslash does not count.
    const qsizetype slash = Key.size() >= 3 ? Key.lastIndexOf(u'\\', Key.size() - 3) : -1;
    QString topKey = slash < 0 ? Key : Key.mid(slash + 1);
    if (topKey.endsWith(u'\\')) topKey.chop(1);

    TPendingVerdict item;
    item.IsKey = true;
    if (!FOptions.Windows64bits && KeyOwner.isEmpty()) {
        bool exempt = false;
        for (const char* part : kOwnerlessExempt)
            if (Key.contains(QLatin1String(part), Qt::CaseInsensitive)) exempt = true;
        const QStringView bare = StripDecoration(topKey);
        for (const char* top : kOwnerlessExemptTops)
            if (bare.compare(QLatin1String(top), Qt::CaseInsensitive) == 0) exempt = true;
        item.Ownerless = !exempt && OwnerNamesNoAccount(Key);
    }
    item.Key = Key;
    item.Entry = std::move(topKey);
    FPending.push_back(std::move(item));
    if (FPending.size() >= kJudgeBatch) HandToJudges();
    IncKeyCount();
}

// A key is ownerless only when its owner SID names a deleted, invalid or
// unknown account. A key whose security cannot be read, or that has no
// owner at all, tells nothing about its owner and is left alone.
bool THiveScrub::OwnerNamesNoAccount(const QString& Key) const {
    TFastRegistry reg(true, kOwnerCallerID);
    if (!reg.OpenKey(Key)) return false;
    alignas(8) BYTE descriptor[1024];
    DWORD size = sizeof descriptor;
    if (RegGetKeySecurity(reg.CurrentKey(), OWNER_SECURITY_INFORMATION, descriptor, &size) != ERROR_SUCCESS)
        return false;
    PSID owner = nullptr;
    BOOL defaulted = 0;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !IsValidSid(owner))
        return false;
    QString name, domain;
    SID_NAME_USE use = SidTypeUnknown;
    SetLastError(0);
    if (!LookupAccountSidW(QString(), owner, &name, nullptr, &domain, nullptr, &use))
        return GetLastError() == DWORD(ERROR_NONE_MAPPED);
    return use == SidTypeDeletedAccount || use == SidTypeInvalid || use == SidTypeUnknown;
}

void THiveScrub::OnAnalyzeEntry(const QString& Key, const QString& Entry, const QString& Value) {
    if (Stopped()) return;
    if (!WorkerOnly("OnAnalyzeEntry")) return;
    if (OnEntryEvent) QueueWalkEvent(Key, Entry, Value, false);
    if (!Value.isEmpty() || !Entry.isEmpty()) {
        TPendingVerdict item;
        item.Key = Key;
        item.Entry = Entry;
        item.Value = Value;
        FPending.push_back(std::move(item));
        if (FPending.size() >= kJudgeBatch) HandToJudges();
    }
    std::lock_guard lock(FGuard);
    ++FValuesAnalyzed;
}

// One key's last name, or one value's data and then (when the data names no
// missing file) its name, judged by Analyzer.
void THiveScrub::Judge(TRegistryDataAnalyzer& Analyzer, TPendingVerdict& Item) {
    if (Item.IsKey) {
        if (Analyzer.AnalyzeData(Item.Entry, false).Filename == arInvalid) Item.Where = frltTopKey;
        return;
    }
    const auto judge = [&](const QString& Text, TFileRefLocationType Where) {
        const TAnalyzerResult verdict = Analyzer.AnalyzeData(Text, true);
        if (verdict.Filename != arInvalid) return false;
        if (IsValidFilename(verdict.Info))
            Item.File = verdict.Info;
        else if (IsValidFilename(Text))
            Item.File = Text;
        Item.Where = Where;
        return true;
    };
    if (!Item.Value.isEmpty() && judge(Item.Value, frltValue)) return;
    if (!Item.Entry.isEmpty()) judge(Item.Entry, frltEntry);
}

void THiveScrub::HandToJudges() {
    if (!FPending.empty() && FJudges) FJudges->Add(std::move(FPending));
    FPending.clear();
    if (FJudges && !Ending())
        FJudges->TakeDone([this](const std::vector<TPendingVerdict>& Batch) { Record(Batch); });
}

// Once the walk is done: the last batch goes too, and the findings of every
// batch are recorded in the order walked. A killed crawl hands nothing over,
// so its batches are dropped.
void THiveScrub::RecordJudged() {
    HandToJudges();
    if (FJudges && !Ending())
        FJudges->Finish([this](const std::vector<TPendingVerdict>& Batch) {
            if (!Ending()) Record(Batch);
        });
    DropJudges();
}

// Kill may stop the judges from another thread; they are let go under the
// guard and shut down outside it.
void THiveScrub::DropJudges() {
    std::unique_ptr<TCrawlJudges> judges;
    {
        std::lock_guard lock(FGuard);
        judges = std::move(FJudges);
    }
}

void THiveScrub::Record(const std::vector<TPendingVerdict>& Batch) {
    for (const TPendingVerdict& item : Batch) {
        if (item.IsKey) {
            if (item.Ownerless) FMasterErrorList->AddError(item.Key, 240);
            if (item.Where == frltTopKey) {
                TFileReference ref{item.Entry, UpOneDir(item.Key), QString(), frltTopKey};
                FMasterErrorList->AddError(item.Key, ref, 120);
            }
        } else if (item.Where != frltNone) {
            FMasterErrorList->AddError(item.Key, item.Entry, item.Value,
                                       TFileReference{item.File, item.Key, item.Entry, item.Where}, 120);
        }
    }
}

void THiveScrub::OnScansUpdateValues(const QString& SessionID, int Values, int Keys) {
    if (SessionID != FSessionID) return;
    {
        std::lock_guard lock(FGuard);
        FReportValues = FValuesAnalyzed + Values;
        FReportKeys = FKeysAnalyzed + Keys;
        FValuesAnalyzed = 0;
        FKeysAnalyzed = 0;
    }
    HandOver([this] { DoOnUpdateValues(); });
}

// Final: the closing step, which reports whatever was counted since the last
// report; without it the counts of up to half a second would never be told.
void THiveScrub::IncKeyCount(bool Final) {
    if (!WorkerOnly("IncKeyCount")) return;
    try {
        bool report = false;
        int values = 0, keys = 0;
        {
            std::lock_guard lock(FGuard);
            ++FKeysAnalyzed;
            const DWORD now = GetTickCount();
            const DWORD d = now - FLastKeyUpdate;
            if ((d > kCountInterval && FKeysAnalyzed > kCountThreshold) ||
                FValuesAnalyzed > kCountThreshold || d > kCountIntervalAlways || Final) {
                report = true;
                values = FValuesAnalyzed;
                keys = FKeysAnalyzed;
                FValuesAnalyzed = 0;
                FKeysAnalyzed = 0;
                FLastKeyUpdate = now;
            }
        }
        if (report) {
            // The report joins the events waiting: a crawl makes one for
            // every hundred values, and each waits for the main thread.
            QueueCountReport(values, keys);
            UpdateScreen();
        }
        if (FOptions.Idle) PauseFor(1);
    } catch (...) {
        Trace(QStringLiteral("Exception IncKeyCount!"));
    }
}

void THiveScrub::UpdateScreen() {
    if (Ending()) return;
    try {
        const DWORD now = GetTickCount();
        if (now - FLastUpdate >= kScreenInterval) {
            FLastUpdate = now;
            PauseFor(10);
            HandOver([this] { DoOnUpdateScreen(); });
            TestTimeOut();
        }
        PauseFor(0);
    } catch (...) {
        Trace(QStringLiteral("Exception UpdateScreen!"));
    }
}

void THiveScrub::TestTimeOut() {
    if (TimedOut() || FAnalysisStarted == 0) return;
    if ((GetTickCount() - FAnalysisStarted) / 1000 > DWORD(kHiveScrubTimeOutSeconds))
        FTimeOut.store(true, std::memory_order_release);
}

void THiveScrub::OnIteratorDone() {
    {
        std::lock_guard lock(FGuard);
        FIterator.reset();
    }
    try {
        ProcessResults();
    } catch (...) {
    }
    // The last screen update comes before the end is announced: after
    // OnTerminate the receiver may be gone.
    UpdateScreen();
    try {
        HandOver([this] { DoOnTerminate(); });
    } catch (...) {
    }
}

void THiveScrub::ProcessResults() {
    // The targeted scans' findings join the thread's list, each identity (the
    // key with a trailing backslash, then ":" and the value name for a value
    // finding) once: the two passes find many of them twice.
    if (FRSS && !Stopped()) {
        TFastAntiDupe seen(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
        const TRegErrorList& scans = FRSS->Errors();
        for (int i = 0; i < scans.Count(); ++i) {
            const TRegistryError item = scans.GetItem(i);
            if (item.Key.isEmpty()) continue;
            QString identity = item.Key;
            if (!identity.endsWith(u'\\')) identity += u'\\';
            if (!item.FullKey) identity += u':' + item.Entry;
            if (seen.Query(identity)) continue;
            seen.Add(identity);
            if (item.FullKey)
                FMasterErrorList->AddError(item.Key, item.FileReference, item.ErrorCode);
            else
                FMasterErrorList->AddError(item.Key, item.Entry, item.Value, item.FileReference,
                                           item.ErrorCode);
        }
    }
    for (int i = 0; i < FMasterErrorList->Count(); ++i) {
        if (Stopped()) return;
        const TRegistryError item = FMasterErrorList->GetItem(i);
        if (item.Key.isEmpty()) continue;
        if (FIgnoreList->Query(item.Key) || FIgnoreList->Query(item.Entry) ||
            FIgnoreList->Query(item.Value) || FIgnoreList->Query(item.FileReference.ReferencedFilename))
            continue;
        FNewItems.push_back(item);
        if (FNewItems.size() >= kNewItemBatch) HandOver([this] { DoOnAddNewItems(); });
    }
    if (!FNewItems.empty()) HandOver([this] { DoOnAddNewItems(); });
}

void THiveScrub::DoOnAddNewItems() {
    for (const TRegistryError& item : FNewItems) {
        if (Stopped() || Detached()) break;
        FNewItem = item;
        DoOnAddNewItem();
    }
    FNewItems.clear();
}

void THiveScrub::QueueWalkEvent(const QString& Key, const QString& Entry, const QString& Value, bool IsKey) {
    TWalkEvent event;
    event.Key = Key;
    event.Kind = IsKey ? TWalkEvent::weKey : TWalkEvent::weEntry;
    if (!IsKey) {
        event.Entry = Entry;
        event.Value = Value;
    }
    QueueEvent(std::move(event));
}

void THiveScrub::QueueCountReport(int Values, int Keys) {
    TWalkEvent event;
    event.Kind = TWalkEvent::weCounts;
    event.Values = Values;
    event.Keys = Keys;
    QueueEvent(std::move(event));
}

void THiveScrub::QueueEvent(TWalkEvent&& Event) {
    if (FWalkEvents.empty()) FWalkEventsSince = GetTickCount();
    FWalkEvents.push_back(std::move(Event));
    if (FWalkEvents.size() >= kWalkEventBatch || GetTickCount() - FWalkEventsSince >= kWalkEventAge)
        FlushWalkEvents();
}

void THiveScrub::FlushWalkEvents() {
    if (FWalkEvents.empty() || IsMainThread()) return;
    Synchronize([this] { DoOnWalkEvents(); });
    FWalkEvents.clear();
}

// The events waiting go in the same hand-over, first.
bool THiveScrub::HandOver(const std::function<void()>& Method) {
    if (FWalkEvents.empty() || IsMainThread()) return Synchronize(Method);
    const bool ran = Synchronize([&] {
        DoOnWalkEvents();
        Method();
    });
    FWalkEvents.clear();
    return ran;
}

// A kill from a handler holds back the rest of the key and entry events
// waiting; the count reports still go, as each would have on its own.
void THiveScrub::DoOnWalkEvents() {
    bool held = false;
    for (const TWalkEvent& event : FWalkEvents) {
        if (Detached()) break;
        if (event.Kind == TWalkEvent::weCounts) {
            FReportValues = event.Values;
            FReportKeys = event.Keys;
            DoOnUpdateValues();
            continue;
        }
        held = held || Stopped();
        if (held) continue;
        FEventKey = event.Key;
        if (event.Kind == TWalkEvent::weKey) {
            DoOnKeyEvent();
        } else {
            FEventEntry = event.Entry;
            FEventValue = event.Value;
            DoOnEntryEvent();
        }
    }
}

void THiveScrub::DoOnAddNewItem() {
    if (!MainThreadOnly("DoOnAddNewItem") || Detached()) return;
    if (Stopped() || !OnAddNewItem) return;
    try {
        OnAddNewItem(this, FSessionID, FNewItem);
    } catch (...) {
        Trace(QStringLiteral("Exception DoOnAddNewItem!"));
    }
}

void THiveScrub::DoOnUpdateValues() {
    if (!MainThreadOnly("DoOnUpdateValues") || Detached()) return;
    if (!OnUpdateValues) return;
    try {
        OnUpdateValues(this, FSessionID, FReportValues, FReportKeys);
    } catch (...) {
        Trace(QStringLiteral("Exception DoOnUpdateValues!"));
    }
}

void THiveScrub::DoOnUpdateScreen() {
    if (!MainThreadOnly("DoOnUpdateScreen") || Detached()) return;
    if (!OnUpdateScreen) return;
    try {
        OnUpdateScreen(this);
    } catch (...) {
        Trace(QStringLiteral("Exception DoOnUpdateScreen!"));
    }
}

void THiveScrub::DoOnTerminate() {
    if (!MainThreadOnly("DoOnTerminate") || Detached()) return;
    if (!OnTerminate) return;
    try {
        OnTerminate(this, FSessionID, FThreadID);
    } catch (...) {
        Trace(QStringLiteral("Exception DoOnTerminate!"));
    }
}

void THiveScrub::DoOnDebugEvent() {
    if (!MainThreadOnly("DoOnDebugEvent") || Detached()) return;
    if (OnDebugEvent && !FDebugMessage.isEmpty()) {
        try {
            OnDebugEvent(this, FSessionID, FOptions.ScanModule, FDebugMessage);
        } catch (...) {
        }
    }
    FDebugMessage.clear();
}

void THiveScrub::DoOnKeyEvent() {
    if (!MainThreadOnly("DoOnKeyEvent") || Detached()) return;
    if (OnKeyEvent && !FEventKey.isEmpty()) {
        try {
            OnKeyEvent(FEventKey);
        } catch (...) {
        }
    }
    FEventKey.clear();
}

void THiveScrub::DoOnEntryEvent() {
    if (!MainThreadOnly("DoOnEntryEvent") || Detached()) return;
    if (OnEntryEvent && !FEventKey.isEmpty()) {
        try {
            OnEntryEvent(FEventKey, FEventEntry, FEventValue);
        } catch (...) {
        }
    }
    FEventKey.clear();
    FEventEntry.clear();
    FEventValue.clear();
}
