#include "hivescrub/cached_scanner.h"

#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"

TCachedScanner* TCachedScanner::Create(const QString& SessionID, TRegistryCache* RegistryCache,
                                       TRegistryDataAnalyzer* RDA, THiveScrubIgnoreListBuilder* HSILB) {
    return new TCachedScanner(SessionID, RegistryCache, RDA, HSILB);
}
TCachedScanner::TCachedScanner(const QString& SessionID, TRegistryCache*, TRegistryDataAnalyzer*,
                               THiveScrubIgnoreListBuilder*)
    : FSessionID(SessionID), FEndSignal(std::make_shared<TThreadEndSignal>()) {}
TCachedScanner::~TCachedScanner() {
    FEndSignal->Set();
}
void TCachedScanner::Kill() {
    FKilled.store(true);
}
void TCachedScanner::Execute() {}
