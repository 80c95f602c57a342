#pragma once
// The cached scanner: in the fast mode it takes the place of the five
// registry-wide crawls. It reads only the values of the registry cache's keys
// and reports those that name missing files as findings with code 120. It
// runs on a thread of its own, frees itself at its end, and hands everything
// over through Synchronize. Its OnTerminate carries the thread index -1.
//
// As with THiveScrub, the receiver that goes away first calls Kill and
// Detach on EndSignal() (never on the scanner, which may be gone) and then
// waits for it.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "hivescrub/hive_scrub.h"
#include "hivescrub/reg_error_list.h"
#include "platform/threads.h"

class THiveScrubIgnoreListBuilder;
class TRegistryCache;
class TRegistryDataAnalyzer;

class TCachedScanner : public TThread {
public:
    // Screen updates and count reports come at these candidates.
    static constexpr int kScreenEvery = 85, kScreenAt = 30;
    static constexpr int kCountsEvery = 301, kCountsAt = 99;
    // The scanner ends no earlier than this after it began reading.
    static constexpr DWORD kMinimumRun = 5000;

    // Created suspended, with its own copy of RegistryCache's keys and its own
    // analyzer (a copy of RDA, given HSILB).
    static TCachedScanner* Create(const QString& SessionID, TRegistryCache* RegistryCache,
                                  TRegistryDataAnalyzer* RDA, THiveScrubIgnoreListBuilder* HSILB);
    TCachedScanner(const QString& SessionID, TRegistryCache* RegistryCache, TRegistryDataAnalyzer* RDA,
                   THiveScrubIgnoreListBuilder* HSILB);
    ~TCachedScanner() override;

    // Main thread: stops reading and waiting; no more findings; the end is
    // still announced.
    void Kill();
    void Detach() { FEndSignal->Detach(); }
    // Kill and Detach for a receiver that may outlive the thread.
    std::shared_ptr<TThreadEndSignal> EndSignal() const { return FEndSignal; }
    const QString& SessionID() const { return FSessionID; }
    bool Killed() const { return FKilled.load(std::memory_order_acquire); }
    // Killed, or told to end with every other thread at the end of the run.
    bool Ending() const { return Killed() || Terminated(); }

    // This OnTerminate hides TThread's.
    TOnScanTerminate OnTerminate;
    TOnScanUpdateScreen OnUpdateScreen;
    TOnScanAddNewItem OnAddNewItem;
    TOnScanUpdateValues OnUpdateValues;
    TOnScanDebugEvent OnDebugEvent;

protected:
    void Execute() override;

private:
    void Analyze();
    void OnCacheUpdateValues(int Values, int Keys);
    void DeliverCounts();
    void Trace(const QString& Text);

    std::unique_ptr<TRegistryCache> FRegistryCache;
    std::unique_ptr<TRegistryDataAnalyzer> FRDA;
    TRegistryError FRegError;
    QString FSessionID;
    int FKeysAnalyzed = 0;    // guarded by FGuard
    int FValuesAnalyzed = 0;  // guarded by FGuard
    std::mutex FGuard;
    std::atomic<bool> FKilled{false};
    std::shared_ptr<TThreadEndSignal> FEndSignal;
};
