/*
 * Picks out, among the file names held by the cached registry keys, those the analyzer judges
 * invalid, and reports each as a finding. Analyze does the work on the scanner's own thread: it
 * collects candidates from a private copy of the cache, puts them through a private analyzer and
 * hands results over in synchronized calls. Those calls test for detachment again on arrival,
 * since the receiver may have gone in the meantime. FGuard protects the two counters, which drop
 * to zero at every delivery, so a receiver gets increments, not totals.
 */
#include "hivescrub/cached_scanner.h"

#include "foundation/assert_unit.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"

namespace {

constexpr int kTraceEvery = 500;
// Five steps of 1000 make 5000, the value of kMinimumRun, so the closing wait can fill the whole
// minimum even when reading took no time.
constexpr int kWaitRounds = 5;
constexpr DWORD kWaitStep = 1000;

}  // namespace

TCachedScanner* TCachedScanner::Create(const QString& SessionID, TRegistryCache* RegistryCache,
                                       TRegistryDataAnalyzer* RDA, THiveScrubIgnoreListBuilder* HSILB) {
    return new TCachedScanner(SessionID, RegistryCache, RDA, HSILB);
}

TCachedScanner::TCachedScanner(const QString& SessionID, TRegistryCache* RegistryCache,
                               TRegistryDataAnalyzer* RDA, THiveScrubIgnoreListBuilder* HSILB)
    : FSessionID(SessionID), FEndSignal(std::make_shared<TThreadEndSignal>()) {
    std::lock_guard lock(FGuard);
    FRegistryCache = std::make_unique<TRegistryCache>();
    // Without a source the new cache stays empty, and the scan then has no candidates.
    if (RegistryCache) FRegistryCache->CopyDataFrom(*RegistryCache);
    FRDA = std::make_unique<TRegistryDataAnalyzer>();
    if (RDA) FRDA->CopyFrom(*RDA);
    FRDA->SetHSILB(HSILB);
    // The callback holds a bare this, which is why the destructor takes it back before anything
    // else.
    FEndSignal->SetOnKill([this] { Kill(); });
}

TCachedScanner::~TCachedScanner() {
    // A receiver's kill from now on reaches only the shared flags.
    FEndSignal->SetOnKill(nullptr);
    // What may still touch the machine goes before the signal.
    FRDA.reset();
    FRegistryCache.reset();
    FEndSignal->Set();
}

void TCachedScanner::Kill() {
    // Both marks are needed: FKilled holds back findings already on their way to OnAddNewItem,
    // while the terminated flag is the one GetFileNames polls.
    FKilled.store(true, std::memory_order_release);
    Terminate();
}

void TCachedScanner::Trace(const QString& Text) {
    if (!OnDebugEvent) return;
    Synchronize([this, Text] {
        if (FEndSignal->Detached() || !OnDebugEvent) return;
        try {
            OnDebugEvent(this, FSessionID, -1, Text);
        } catch (...) {
        }
    });
}

void TCachedScanner::DeliverCounts() {
    int values, keys;
    {
        // Reading and zeroing under one lock loses no increment in between. The lock is released
        // before Synchronize, so a handler never runs with FGuard held.
        std::lock_guard lock(FGuard);
        values = FValuesAnalyzed;
        keys = FKeysAnalyzed;
        FValuesAnalyzed = 0;
        FKeysAnalyzed = 0;
    }
    if (!OnUpdateValues) return;
    Synchronize([this, values, keys] {
        if (FEndSignal->Detached() || !OnUpdateValues) return;
        try {
            OnUpdateValues(this, FSessionID, values, keys);
        } catch (...) {
        }
    });
}

void TCachedScanner::OnCacheUpdateValues(int Values, int Keys) {
    {
        std::lock_guard lock(FGuard);
        // Assigned, not added: the cache reports what it read since its last report, and
        // DeliverCounts has already passed on the earlier numbers.
        FValuesAnalyzed = Values;
        FKeysAnalyzed = Keys;
    }
    DeliverCounts();
}

void TCachedScanner::Execute() {
    FreeOnTerminate = true;
    try {
        Analyze();
    } catch (...) {
    }
}

void TCachedScanner::Analyze() {
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), false, QStringLiteral("TCachedScanner.Analyze")))
        return;
    try {
        Trace(QStringLiteral("CScanner.Start"));
        FRDA->ClearAnalyzeDataCache();
        {
            std::lock_guard lock(FGuard);
            FKeysAnalyzed = 1;
            FValuesAnalyzed = 1;
        }
        DeliverCounts();
        const DWORD started = GetTickCount();
        FRegistryCache->OnUpdateValues = [this](TRegistryCache*, const QString&, int Values, int Keys) {
            OnCacheUpdateValues(Values, Keys);
        };
        // A kill terminates the thread too.
        std::unique_ptr<TRegErrorList> candidates = FRegistryCache->GetFileNames(&TerminatedFlag());
        for (int i = 0; i < candidates->Count() && !Ending(); ++i) {
            {
                std::lock_guard lock(FGuard);
                ++FValuesAnalyzed;
            }
            // With 85 and 30 this falls on candidates 30, 115, 200 and so on; the count reports
            // below fall on 99, 400, 701.
            if (i % kScreenEvery == kScreenAt && OnUpdateScreen)
                Synchronize([this] {
                    if (FEndSignal->Detached() || !OnUpdateScreen) return;
                    try {
                        OnUpdateScreen(this);
                    } catch (...) {
                    }
                });
            if (i % kCountsEvery == kCountsAt) DeliverCounts();
            const TRegistryError candidate = candidates->GetItem(i);
            if (candidate.Key.isEmpty() || candidate.FileReference.ReferencedFilename.isEmpty()) continue;
            if (i % kTraceEvery == 0)
                Trace(QStringLiteral("CScanner %1 of %2: %3")
                          .arg(i)
                          .arg(candidates->Count())
                          .arg(candidate.FileReference.ReferencedFilename));
            const TAnalyzerResult verdict =
                FRDA->AnalyzeData(candidate.FileReference.ReferencedFilename, false);
            if (verdict.Filename != arInvalid) continue;
            // The synchronized call reads this member, so it may be overwritten only after that
            // call is done.
            FRegError = candidate;
            FRegError.ErrorCode = 120;
            // The name the analyzer worked out replaces the raw text here; Value still holds the
            // data as read.
            FRegError.FileReference.ReferencedFilename = verdict.Info;
            if (OnAddNewItem)
                Synchronize([this] {
                    // Killed is tested here as well, so a kill that comes during the analysis
                    // still suppresses this finding.
                    if (FEndSignal->Detached() || Killed() || !OnAddNewItem) return;
                    try {
                        OnAddNewItem(this, FSessionID, FRegError);
                    } catch (...) {
                    }
                });
            std::lock_guard lock(FGuard);
            ++FKeysAnalyzed;
        }
        candidates.reset();
        FRegistryCache->OnUpdateValues = nullptr;
        for (int round = 0; round < kWaitRounds && !Ending(); ++round) {
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
            // 0x00000100 gives 512. A scan that took 3200 ms pauses twice and leaves at about
            // 5200.
            if (GetTickCount() - started >= kMinimumRun) break;
            Pause(kWaitStep, GetTickCount());
        }
    } catch (...) {
    }
    // Placed after the try block, so the end is announced after a kill or an exception too.
    Trace(QStringLiteral("CScanner.Start Launching OnTerminate..."));
    if (OnTerminate)
        Synchronize([this] {
            if (FEndSignal->Detached() || !OnTerminate) return;
            try {
                OnTerminate(this, FSessionID, -1);
            } catch (...) {
            }
        });
}
