#pragma once
// A registry walk on a thread of its own. Each event has a direct handler,
// called on the worker (it must touch only data of its own), and a
// synchronised one (name ending in _Sync), run on the main thread. The
// synchronised key and entry events go over in batches, in order: a batch
// leaves when it holds 256 events or its first is 20 ms old, before the done
// event and at the walk's end; the worker waits while the main thread runs
// it. An event with both handlers goes over at once, so its synchronised
// handler runs first. After Kill, or once the owner frees the walker, the
// rest of a batch is dropped.
// The thread is created suspended; StartIteration stores the start key and
// starts it. The owner frees it: a walk that runs is stopped and waited for, with no
// handler run from then on (not even the done ones); one never started ends
// at once. The owner's freeing is what ends the thread's life: the thread
// never frees itself, so a hand-over returned unrun at the end of the run
// (the walk then goes on with no handler run) leaves nothing dangling. The
// end of the run (Terminate) ends the walk itself, as Kill does. The lists
// it is given are copied into its walker at its creation.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "hivescrub/reg_iterator.h"
#include "platform/threads.h"

class TThreadedRegIterator : public TThread {
public:
    using TNotifyEvent = std::function<void(TThreadedRegIterator* Sender)>;

    TThreadedRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                         const TStringList* IgnoreWords, const TStringList* SearchWords, TDataPull PullData);
    ~TThreadedRegIterator() override;

    // The walker's SetSharedKeysOnce; before StartIteration.
    void SetSharedKeysOnce(bool On) { FIterator->SetSharedKeysOnce(On); }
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

    // One synchronised key or entry event waiting for the main thread.
    enum class TEventKind : unsigned char { Key, KeyEx, Entry, EntryEx };
    struct TEvent {
        TEventKind Kind = TEventKind::Key;
        QString Key{}, KeyOwner{}, Word{}, Entry{}, Value{};
        TDateTime LastModified = 0;
        TMatchedData HitType = mdNone;
        DWORD EntryType = 0;
    };
    // Worker side: queues an event, sending the batch when it is full or
    // old, or at once when Now is set.
    void QueueEvent(TEvent&& Event, bool Now);
    void FlushEvents();
    // The done events, unless the owner is freeing the walker.
    void ReportDone();
    // Main thread: runs the waiting batch while the worker waits.
    void RunEvents();
    bool Stopping() const { return FKilled.load(std::memory_order_acquire) || Terminated(); }

    std::unique_ptr<TRegIterator> FIterator;
    std::atomic<bool> FStart{false};
    QString FStartKey;
    T64BitRegSettings FDo64BitRegistry = rsBothViews;
    std::mutex FGuard;
    std::condition_variable FStartChanged;
    std::atomic<int> FStartResult{0};

    std::atomic<bool> FKilled{false};
    std::atomic<bool> FFreeing{false};

    // The batch of synchronised events: filled by the worker, read on the
    // main thread while the worker waits for it.
    std::vector<TEvent> FEvents;
    DWORD FEventsSince = 0;
};
