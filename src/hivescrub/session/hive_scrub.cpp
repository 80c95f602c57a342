#include "hivescrub/hive_scrub.h"

#include "hivescrub/reg_iterator.h"
#include "hivescrub/registry_data_analyzer.h"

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

void TThreadEndSignal::Wait() {}

QString CrawlRootOfModule(int) {
    return QString();
}
bool IsTargetedModule(int Module) {
    return Module >= 2 && Module <= 15;
}

THiveScrub* THiveScrub::Create(int ThreadID, const QString& SessionID, const TScanOptions& Options,
                               TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer* RDA,
                               THiveScrubIgnoreListBuilder* HSILB) {
    return new THiveScrub(ThreadID, SessionID, Options, FastRegistryCache, RDA, HSILB);
}

THiveScrub::THiveScrub(int ThreadID, const QString& SessionID, const TScanOptions& Options,
                       TFastRegistryCache* FastRegistryCache, TRegistryDataAnalyzer*,
                       THiveScrubIgnoreListBuilder* HSILB)
    : FFastRegistryCache(FastRegistryCache),
      FHSILB(HSILB),
      FThreadID(ThreadID),
      FSessionID(SessionID),
      FEndSignal(std::make_shared<TThreadEndSignal>()) {
    CopyTScanOptions(FOptions, Options);
}

THiveScrub::~THiveScrub() {
    FEndSignal->Set();
}

void THiveScrub::Kill() {
    FKilled.store(true);
}
int THiveScrub::GetThreadsScanModule() const {
    return FOptions.ScanModule;
}
void THiveScrub::Execute() {}
