#include "hivescrub/threaded_reg_iterator.h"

TThreadedRegIterator::TThreadedRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                                           const TStringList* IgnoreWords, const TStringList* SearchWords,
                                           TDataPull PullData)
    : FIterator(std::make_unique<TRegIterator>(IgnoreKeys, KeyIgnoreWords, IgnoreWords, SearchWords, PullData,
                                               nullptr)) {}

TThreadedRegIterator::~TThreadedRegIterator() {
    // The walk uses this object's members: it ends before they go.
    Terminate();
    Kill();
    { std::lock_guard lock(FGuard); }
    FStartChanged.notify_all();
    WaitFor();
}

void TThreadedRegIterator::StartIteration(const QString& Key, T64BitRegSettings Do64BitRegistry) {
    {
        std::lock_guard lock(FGuard);
        FStartKey = Key;
        FDo64BitRegistry = Do64BitRegistry;
        FStart.store(true, std::memory_order_release);
    }
    FStartChanged.notify_all();
    Start();
}

void TThreadedRegIterator::Kill() {
    std::lock_guard lock(FGuard);
    FIterator->Kill();
}

void TThreadedRegIterator::Execute() {
    QString key;
    T64BitRegSettings view;
    {
        std::unique_lock lock(FGuard);
        FStartChanged.wait(lock, [this] { return FStart.load() || Terminated(); });
        // Started and then freed before StartIteration: no walk, no report.
        if (!FStart.load()) return;
        key = FStartKey;
        view = FDo64BitRegistry;
    }
    ConnectRelays();
    try {
        FStartResult.store(FIterator->Start(key, view), std::memory_order_release);
    } catch (...) {
        if (OnDone_Sync) Synchronize([this] { OnDone_Sync(this); });
        if (OnDone) OnDone(this);
        throw;
    }
    if (OnDone_Sync) Synchronize([this] { OnDone_Sync(this); });
    if (OnDone) OnDone(this);
}

void TThreadedRegIterator::ConnectRelays() {
    if (OnKey || OnKey_Sync)
        FIterator->OnKey = [this](const QString& Key) {
            if (OnKey_Sync) {
                FCurKey = Key;
                Synchronize([this] { OnKey_Sync(FCurKey); });
            }
            if (OnKey) OnKey(Key);
        };
    if (OnKeyEx || OnKeyEx_Sync)
        FIterator->OnKeyEx = [this](const QString& Key, const QString& KeyOwner, const QString& Word,
                                    TDateTime LastModified) {
            if (OnKeyEx_Sync) {
                FCurKey = Key;
                FCurKeyOwner = KeyOwner;
                FCurMatchedSearchWord = Word;
                FCurLastModified = LastModified;
                Synchronize(
                    [this] { OnKeyEx_Sync(FCurKey, FCurKeyOwner, FCurMatchedSearchWord, FCurLastModified); });
            }
            if (OnKeyEx) OnKeyEx(Key, KeyOwner, Word, LastModified);
        };
    if (OnEntry || OnEntry_Sync)
        FIterator->OnEntry = [this](const QString& Key, const QString& Entry, const QString& Value) {
            if (OnEntry_Sync) {
                FCurKey = Key;
                FCurEntry = Entry;
                FCurValue = Value;
                Synchronize([this] { OnEntry_Sync(FCurKey, FCurEntry, FCurValue); });
            }
            if (OnEntry) OnEntry(Key, Entry, Value);
        };
    if (OnEntryEx || OnEntryEx_Sync)
        FIterator->OnEntryEx = [this](const QString& Key, const QString& Entry, const QString& Value,
                                      const QString& Word, TMatchedData HitType, DWORD EntryType) {
            if (OnEntryEx_Sync) {
                FCurKey = Key;
                FCurEntry = Entry;
                FCurValue = Value;
                FCurMatchedSearchWord = Word;
                FCurHitType = HitType;
                FCurEntryType = EntryType;
                Synchronize([this] {
                    OnEntryEx_Sync(FCurKey, FCurEntry, FCurValue, FCurMatchedSearchWord, FCurHitType,
                                   FCurEntryType);
                });
            }
            if (OnEntryEx) OnEntryEx(Key, Entry, Value, Word, HitType, EntryType);
        };
}
