#include "hivescrub/registry_cache.h"

TRegistryCache::TRegistryCache() {}
void TRegistryCache::Clear() {}
int TRegistryCache::KeyCount() const {
    return 0;
}
std::unique_ptr<TStringList> TRegistryCache::GetKeys() const {
    return std::make_unique<TStringList>();
}
void TRegistryCache::CopyDataFrom(const TRegistryCache&) {}
void TRegistryCache::AddKey(const QString&) {}
bool TRegistryCache::ContainsKey(const QString&) const {
    return false;
}
bool TRegistryCache::SaveToFile(const QString&) {
    return false;
}
bool TRegistryCache::LoadFromFile(const QString&) {
    return false;
}
void TRegistryCache::AddSoftwareBranches() {}
std::unique_ptr<TRegErrorList> TRegistryCache::GetFileNames(const std::atomic<bool>*) {
    return std::make_unique<TRegErrorList>(10);
}
bool ContainsFileNameV1(const QByteArray&) {
    return false;
}
bool ContainsFileNameV2(const QByteArray&) {
    return false;
}
void ApplySimpleEncryption(QByteArray&) {}
void LoadRegistryCache(TRegistryCache*, TRegistryDataAnalyzer*, const QString&,
                       const std::function<void(const QString& Line)>&) {}
