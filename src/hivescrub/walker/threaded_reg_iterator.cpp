/*
 * Runs a registry walk on a worker thread and passes its findings to handlers there, on the main
 * thread, or both. StartIteration leaves the key and view under FGuard and wakes Execute, which
 * connects the relays, runs the walker and reports the end. The relays call direct handlers on the
 * spot and queue events for synchronised ones in FEvents, which FlushEvents hands to RunEvents.
 * Handlers must be set before StartIteration, since the relays are chosen once, before the walk.
 */
#include "hivescrub/threaded_reg_iterator.h"

#include "platform/clock.h"

namespace {
// A batch of synchronised events leaves at this many events or this age.
constexpr std::size_t kEventBatch = 256;
constexpr DWORD kEventAge = 20;
}  // namespace

TThreadedRegIterator::TThreadedRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                                           const TStringList* IgnoreWords, const TStringList* SearchWords,
                                           TDataPull PullData)
    : FIterator(std::make_unique<TRegIterator>(IgnoreKeys, KeyIgnoreWords, IgnoreWords, SearchWords, PullData,
                                               nullptr)) {
    // The end of the run ends the walk itself, not only its reports.
    FIterator->SetAlsoStoppedBy(&TerminatedFlag());
}

TThreadedRegIterator::~TThreadedRegIterator() {
    // The walk uses this object's members: it ends before they go, and
    // reports nothing more.
    FFreeing.store(true, std::memory_order_release);
    // FFreeing has to be set first: the other way round, the worker could end its walk in between
    // and still call a done handler.
    Terminate();
    Kill();
    { std::lock_guard lock(FGuard); }
    // FGuard has been taken since the terminated flag was set, so a worker in Execute has either
    // seen the flag or is already waiting and hears this call.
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

// The flag goes up before the lock is asked for, so waiting events are dropped from that moment.
// Execute holds FGuard only while it copies the start, so a handler may call this without blocking
// itself.
void TThreadedRegIterator::Kill() {
    FKilled.store(true, std::memory_order_release);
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
        // What was reported before the failure still goes over; a handler
        // that fails in it does not keep the done events back.
        try {
            FlushEvents();
        } catch (...) {
            FEvents.clear();
        }
        ReportDone();
        throw;
    }
    // QueueEvent looks at the limits only when an event arrives, so a last batch of, say, 3 events
    // would stay behind without this call.
    FlushEvents();
    ReportDone();
}

// A killed walk still reports its end, as Stopping is not asked here. FFreeing is tested again on
// the main thread and before OnDone because the owner may begin to free the walker in the
// meantime.
void TThreadedRegIterator::ReportDone() {
    if (FFreeing.load(std::memory_order_acquire)) return;
    if (OnDone_Sync)
        Synchronize([this] {
            if (!FFreeing.load(std::memory_order_acquire)) OnDone_Sync(this);
        });
    if (OnDone && !FFreeing.load(std::memory_order_acquire)) OnDone(this);
}

void TThreadedRegIterator::QueueEvent(TEvent&& Event, bool Now) {
    if (Stopping()) return;
    if (FEvents.empty()) FEventsSince = GetTickCount();
    FEvents.push_back(std::move(Event));
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF8 to
    // 0x0000000C it gives 20, and the batch leaves.
    if (Now || FEvents.size() >= kEventBatch || GetTickCount() - FEventsSince >= kEventAge) FlushEvents();
}

void TThreadedRegIterator::FlushEvents() {
    if (FEvents.empty()) return;
    // Empties the batch on each way out: after a run, on a stop, or when Synchronize throws.
    // Otherwise the same events would go over again.
    struct TClear {
        std::vector<TEvent>& Events;
        ~TClear() { Events.clear(); }
    } clear{FEvents};
    if (Stopping()) return;
    Synchronize([this] { RunEvents(); });
}

// A kill from a handler, or the owner freeing the walker, holds back the
// rest of the batch.
void TThreadedRegIterator::RunEvents() {
    for (const TEvent& e : FEvents) {
        if (Stopping()) break;
        switch (e.Kind) {
            case TEventKind::Key:
                if (OnKey_Sync) OnKey_Sync(e.Key);
                break;
            case TEventKind::KeyEx:
                if (OnKeyEx_Sync) OnKeyEx_Sync(e.Key, e.KeyOwner, e.Word, e.LastModified);
                break;
            case TEventKind::Entry:
                if (OnEntry_Sync) OnEntry_Sync(e.Key, e.Entry, e.Value);
                break;
            case TEventKind::EntryEx:
                if (OnEntryEx_Sync) OnEntryEx_Sync(e.Key, e.Entry, e.Value, e.Word, e.HitType, e.EntryType);
                break;
        }
    }
}

// The strings are copied into the event because it may wait in the batch after the callback
// returns. A direct handler makes Now true: with 3 events waiting, a key with both handlers sends
// all 4 over before OnKey runs.
void TThreadedRegIterator::ConnectRelays() {
    if (OnKey || OnKey_Sync)
        FIterator->OnKey = [this](const QString& Key) {
            if (OnKey_Sync) QueueEvent(TEvent{.Kind = TEventKind::Key, .Key = Key}, bool(OnKey));
            if (OnKey) OnKey(Key);
        };
    if (OnKeyEx || OnKeyEx_Sync)
        FIterator->OnKeyEx = [this](const QString& Key, const QString& KeyOwner, const QString& Word,
                                    TDateTime LastModified) {
            if (OnKeyEx_Sync)
                QueueEvent(TEvent{.Kind = TEventKind::KeyEx,
                                  .Key = Key,
                                  .KeyOwner = KeyOwner,
                                  .Word = Word,
                                  .LastModified = LastModified},
                           bool(OnKeyEx));
            if (OnKeyEx) OnKeyEx(Key, KeyOwner, Word, LastModified);
        };
    if (OnEntry || OnEntry_Sync)
        FIterator->OnEntry = [this](const QString& Key, const QString& Entry, const QString& Value) {
            if (OnEntry_Sync)
                QueueEvent(TEvent{.Kind = TEventKind::Entry, .Key = Key, .Entry = Entry, .Value = Value},
                           bool(OnEntry));
            if (OnEntry) OnEntry(Key, Entry, Value);
        };
    if (OnEntryEx || OnEntryEx_Sync)
        FIterator->OnEntryEx = [this](const QString& Key, const QString& Entry, const QString& Value,
                                      const QString& Word, TMatchedData HitType, DWORD EntryType) {
            if (OnEntryEx_Sync)
                QueueEvent(TEvent{.Kind = TEventKind::EntryEx,
                                  .Key = Key,
                                  .Word = Word,
                                  .Entry = Entry,
                                  .Value = Value,
                                  .HitType = HitType,
                                  .EntryType = EntryType},
                           bool(OnEntryEx));
            if (OnEntryEx) OnEntryEx(Key, Entry, Value, Word, HitType, EntryType);
        };
}
