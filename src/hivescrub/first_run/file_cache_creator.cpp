#include "hivescrub/file_cache_creator.h"

bool FileCacheMayBeAdded(const QString&, bool) {
    return false;
}
bool FileCacheSkippedFolderName(const QString&) {
    return false;
}
bool FileCacheListedFileName(const QString&) {
    return false;
}

TFileCacheCreator* TFileCacheCreator::Create(const QString& Dir) {
    return new TFileCacheCreator(Dir);
}

TFileCacheCreator::TFileCacheCreator(const QString& Dir)
    : FDir(Dir), FEndSignal(std::make_shared<TThreadEndSignal>()) {
    FreeOnTerminate = true;
    Priority = tpIdle;
}

TFileCacheCreator::~TFileCacheCreator() {
    FEndSignal->Set();
}

void TFileCacheCreator::Kill() {
    FKilled.store(true, std::memory_order_release);
    Terminate();
}

void TFileCacheCreator::Execute() {}
