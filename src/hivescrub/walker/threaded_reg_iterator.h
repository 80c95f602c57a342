#pragma once
// A registry walk on a thread of its own. Each event has a direct handler,
// called on the worker (it must touch only data of its own), and a
// synchronised one (name ending in _Sync), run on the main thread while the
// worker waits; when both are set the synchronised one runs first. The
// thread is created suspended; StartIteration stores the start key and starts
// it. The owner frees it: a walk that runs is stopped and waited for, one
// never started ends at once.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "hivescrub/reg_iterator.h"
#include "platform/threads.h"

class TThreadedRegIterator : public TThread {
public:
    using TNotifyEvent = std::function<void(TThreadedRegIterator* Sender)>;

    TThreadedRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                         const TStringList* IgnoreWords, const TStringList* SearchWords, TDataPull PullData);
    ~TThreadedRegIterator() override;

    void StartIteration(const QString& Key, T64BitRegSettings Do64BitRegistry);
    // Ends the walk at its next key or value.
    void Kill();
    // Start's result of the walk (0 until it has run).
    int StartResult() const { return FStartResult.load(std::memory_order_acquire); }

    TOnKeyEvent OnKey;
    TOnKeyEventEx OnKeyEx;
    TOnEntryEvent OnEntry;
    TOnEntryEventEx OnEntryEx;
    TNotifyEvent OnDone;
    TOnKeyEvent OnKey_Sync;
    TOnKeyEventEx OnKeyEx_Sync;
    TOnEntryEvent OnEntry_Sync;
    TOnEntryEventEx OnEntryEx_Sync;
    TNotifyEvent OnDone_Sync;

protected:
    void Execute() override;

private:
    void ConnectRelays();

    std::unique_ptr<TRegIterator> FIterator;
    std::atomic<bool> FStart{false};
    QString FStartKey;
    T64BitRegSettings FDo64BitRegistry = rsBothViews;
    std::mutex FGuard;
    std::condition_variable FStartChanged;
    std::atomic<int> FStartResult{0};

    // The hand-over of the synchronised events: written by the worker, read
    // on the main thread while the worker waits for it.
    QString FCurKey, FCurKeyOwner, FCurMatchedSearchWord, FCurEntry, FCurValue;
    TMatchedData FCurHitType = mdNone;
    DWORD FCurEntryType = 0;
    TDateTime FCurLastModified = 0;
};
