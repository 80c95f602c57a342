/*
 * Runs workers and hands their work to the main thread. Start lists a worker under the hand-over
 * lock, Run executes it and takes it off the list, and Synchronize queues a call that
 * CheckSynchronize runs on the main thread while the worker sleeps until it is done. One lock and
 * one condition serve all of these waits, so each waiter tests its own predicate and changes are
 * announced with notify_all. Stop wakes have a separate lock, which TerminateRunningThreads takes
 * while it holds the hand-over lock; taking the two in the opposite order could deadlock.
 */
#include "platform/threads.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/threads_internal.h"

static std::atomic<DWORD> GNextThreadId{1};
static std::atomic<DWORD> GMainThreadId{0};

DWORD GetCurrentThreadId() {
    // A thread gets its number the first time it asks, so numbers follow the order of asking, from
    // 1. 0 stays free to mean that no main thread is known yet.
    thread_local const DWORD id = GNextThreadId.fetch_add(1);
    return id;
}

DWORD MainThreadId() {
    // Read before the exchange: every thread asks, a write would make them queue.
    if (const DWORD main = GMainThreadId.load(std::memory_order_acquire)) return main;
    DWORD expected = 0;
    // When two threads ask at once, one exchange succeeds; the loser leaves the value alone and
    // reads the winner's number below.
    GMainThreadId.compare_exchange_strong(expected, GetCurrentThreadId());
    return GMainThreadId.load();
}

void SetMainThread() {
    GMainThreadId.store(GetCurrentThreadId());
}

bool IsMainThread() {
    return GetCurrentThreadId() == MainThreadId();
}

namespace {

// One call a worker waits on; it lives on the worker's stack until Done.
struct TSyncCall {
    const std::function<void()>* Method = nullptr;
    // Written and read under the hand-over lock. Ran and Error are set before it, so a worker that
    // sees Done also sees them.
    bool Done = false;
    bool Ran = false;
    std::exception_ptr Error;
};

// The hand-over between the threads and the main thread: the waiting calls,
// the running threads and each thread's end, under one lock and one condition.
struct THandOver {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TSyncCall*> Calls;
    std::vector<TThread*> Running;
    int Ending = 0;  // threads that free themselves, between leaving Running and their deletion
    bool Released = false;
    bool Held = false;      // HoldHandOvers
    bool EndsHeld = false;  // HoldThreadEnds
};

// Never freed: a thread that frees itself may still leave it while the program ends.
THandOver& HandOver() {
    static THandOver* handOver = new THandOver;
    return *handOver;
}

// A main thread that sits in Qt's event loop is woken through an event
// counter it watches; the worker only writes to it, so no Qt object crosses
// the threads (the race checker cannot follow Qt's own queues). The waits
// themselves never depend on this.
std::atomic<int> GWakeFd{-1};
QPointer<QSocketNotifier> GWakeNotifier;

// Made on the main thread, once an application exists.
void WatchWakeUps() {
    QCoreApplication* app = QCoreApplication::instance();
    // The QPointer turns null when the application deletes its child notifier, so a later
    // application gets a new one on the same descriptor.
    if (!app || GWakeNotifier || !IsMainThread()) return;
    int fd = GWakeFd.load();
    if (fd < 0) {
        fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) return;
        GWakeFd.store(fd);
    }
    GWakeNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(GWakeNotifier.data(), &QSocketNotifier::activated, [fd] {
        quint64 count;
        // Empties the counter until the non-blocking read fails; a counter left above zero would
        // keep the notifier firing.
        while (read(fd, &count, sizeof count) == sizeof count) {
        }
        CheckSynchronize();
    });
}

void WakeMainThread() {
    const int fd = GWakeFd.load();
    if (fd < 0) return;
    const quint64 one = 1;
    // The result may be ignored: a write that would block means the counter is already far above
    // zero, so the main thread has a wake-up pending.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

// The TThread whose Execute runs on this thread; null on every other thread.
thread_local TThread* TCurrentThread = nullptr;

// The stop wakes alive, under a lock of their own: Terminate calls those of
// its thread. Never freed, as the hand-over is not.
struct TStopWakes {
    std::mutex Lock;
    std::condition_variable Joined;
    std::vector<TStopWake*> Alive;
};

TStopWakes& StopWakes() {
    static TStopWakes* wakes = new TStopWakes;
    return *wakes;
}

}  // namespace

TStopWake::TStopWake(std::function<void()> Wake) : FThread(TCurrentThread), FWake(std::move(Wake)) {
    if (!FThread) return;
    TStopWakes& w = StopWakes();
    {
        std::lock_guard lock(w.Lock);
        // Listed only when made inside an Execute; the notify below is for WaitForStopWake.
        w.Alive.push_back(this);
    }
    w.Joined.notify_all();
}

TStopWake::~TStopWake() {
    if (!FThread) return;
    TStopWakes& w = StopWakes();
    // Waits out a Terminate that is calling wakes under this lock. Once the destructor returns,
    // FWake is not called again and what it captured may go.
    std::lock_guard lock(w.Lock);
    w.Alive.erase(std::remove(w.Alive.begin(), w.Alive.end(), this), w.Alive.end());
}

bool WaitForStopWake(const TThread& Thread, int Milliseconds) {
    TStopWakes& w = StopWakes();
    std::unique_lock lock(w.Lock);
    return w.Joined.wait_for(lock, std::chrono::milliseconds(Milliseconds), [&] {
        return std::any_of(w.Alive.begin(), w.Alive.end(),
                           [&](const TStopWake* Wake) { return Wake->FThread == &Thread; });
    });
}

bool CurrentThreadTerminated() {
    return TCurrentThread && TCurrentThread->Terminated();
}

TThread::TThread() = default;

TThread::~TThread() {
    // False when never started, already joined, or detached by a thread that frees itself. A
    // std::thread destroyed while joinable would end the program.
    if (FThread.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TThread::Start() {
    WatchWakeUps();
    THandOver& h = HandOver();
    // Held until FThread is assigned. Run takes the same lock first, so the worker cannot reach
    // its own detach before the handle exists.
    std::lock_guard lock(h.Lock);
    if (FStarted.load()) return;
    FStarted.store(true, std::memory_order_release);
    h.Running.push_back(this);
    FThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
    // Set before the wakes, so that a wait woken by them finds Terminated already true.
    FTerminated.store(true, std::memory_order_release);
    PlatformClock().WakeSleepers();
    TStopWakes& w = StopWakes();
    std::lock_guard lock(w.Lock);
    for (TStopWake* wake : w.Alive)
        if (wake->FThread == this) wake->FWake();
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(HandOver().Lock);
    return FFatalException;
}

void TThread::Run() {
    THandOver& h = HandOver();
    { std::lock_guard lock(h.Lock); }  // Start has stored FThread
    FThreadID.store(GetCurrentThreadId(), std::memory_order_release);
    std::exception_ptr error;
    // Set around Execute alone: a stop wake made later on this thread, after Execute, belongs to
    // no TThread.
    TCurrentThread = this;
    try {
        Execute();
    } catch (...) {
        error = std::current_exception();
    }
    TCurrentThread = nullptr;
    {
        std::lock_guard lock(h.Lock);
        FFatalException = error;
    }
    // Finished turns true before OnTerminate runs and while the thread is still listed, so it does
    // not mean that the object may be deleted; WaitFor does.
    FFinished.store(true, std::memory_order_release);
    if (OnTerminate) {
        // An exception that left the thread's function would end the program, so one from
        // OnTerminate is dropped.
        try {
            Synchronize([this] { OnTerminate(this); });
        } catch (...) {
        }
    }
    std::unique_lock lock(h.Lock);
    h.Changed.wait(lock, [&] { return !h.EndsHeld; });
    h.Running.erase(std::remove(h.Running.begin(), h.Running.end(), this), h.Running.end());
    // Set under the lock in the same step as leaving Running, so WaitFor and RunningThreadCount
    // agree.
    FEnded = true;
    if (!FreeOnTerminate) {
        lock.unlock();
        h.Changed.notify_all();
        return;
    }
    // Counts the thread until its deletion is over; otherwise WaitForRunningThreads could return
    // while the destructor still runs.
    ++h.Ending;
    // Makes FThread unjoinable, so that the destructor below does not wait for the very thread it
    // runs on.
    FThread.detach();
    lock.unlock();
    // Done without the lock, so that a subclass's destructor may call functions that take it. From
    // here on only h and locals are used.
    delete this;
    lock.lock();
    --h.Ending;
    lock.unlock();
    h.Changed.notify_all();
}

int TThread::WaitFor() {
    if (!Started()) return ReturnValue.load();
    THandOver& h = HandOver();
    const bool main = IsMainThread();
    for (;;) {
        std::unique_lock lock(h.Lock);
        // The main thread also wakes for queued calls: the awaited worker may itself be waiting in
        // Synchronize, and neither would ever go on.
        h.Changed.wait(lock, [&] { return FEnded || (main && !h.Calls.empty()); });
        if (FEnded) break;
        lock.unlock();
        CheckSynchronize();
    }
    // A thread cannot join itself, and a handle already joined is no longer joinable.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
    return ReturnValue.load();
}

bool TThread::Synchronize(const std::function<void()>& Method) {
    if (IsMainThread()) {
        Method();
        return true;
    }
    THandOver& h = HandOver();
    // May live on the stack because this function does not return before Done is set, by
    // CheckSynchronize or ReleaseSynchronize.
    TSyncCall call;
    call.Method = &Method;
    {
        std::unique_lock lock(h.Lock);
        h.Changed.wait(lock, [&] { return !h.Held || h.Released; });
        // Tested under the same lock as the push, so no call can slip into the queue after
        // ReleaseSynchronize has emptied it.
        if (h.Released) return false;
        h.Calls.push_back(&call);
    }
    // This reaches a main thread sleeping in WaitFor or WaitForRunningThreads; the wake-up after
    // it reaches one in Qt's event loop.
    h.Changed.notify_all();
    WakeMainThread();
    {
        std::unique_lock lock(h.Lock);
        h.Changed.wait(lock, [&] { return call.Done; });
    }
    if (call.Error) std::rethrow_exception(call.Error);
    return call.Ran;
}

bool TThread::Pause(DWORD Milliseconds, DWORD Since) {
    // With Since 1000 and 500 milliseconds the end is tick 1500, so work done since the reading
    // shortens the sleep instead of delaying the next round.
    SleepUntil(Since + Milliseconds, &FTerminated);
    return !Terminated();
}

bool CheckSynchronize() {
    if (!IsMainThread()) return false;
    THandOver& h = HandOver();
    bool any = false;
    for (;;) {
        TSyncCall* call;
        {
            std::lock_guard lock(h.Lock);
            if (h.Calls.empty()) break;
            call = h.Calls.front();
            // Taken off before it runs, so a Method that comes back here through a nested message
            // loop does not run it twice. The lock is free meanwhile, so other workers can queue.
            h.Calls.pop_front();
        }
        try {
            (*call->Method)();
            call->Ran = true;
        } catch (...) {
            call->Error = std::current_exception();
        }
        {
            std::lock_guard lock(h.Lock);
            // The worker may return as soon as this lock is let go, and its call goes with its
            // stack; do not touch call after this block.
            call->Done = true;
        }
        h.Changed.notify_all();
        any = true;
    }
    return any;
}

void ReleaseSynchronize() {
    THandOver& h = HandOver();
    {
        std::lock_guard lock(h.Lock);
        h.Released = true;
        // Ran stays false, so these Synchronize calls return false. A call CheckSynchronize has
        // already taken is not in the list and completes normally.
        for (TSyncCall* call : h.Calls) call->Done = true;
        h.Calls.clear();
    }
    h.Changed.notify_all();
}

void ResumeSynchronize() {
    std::lock_guard lock(HandOver().Lock);
    // Needs no notify: no wait is for Released to turn false.
    HandOver().Released = false;
}

void HoldHandOvers() {
    std::lock_guard lock(HandOver().Lock);
    HandOver().Held = true;
}

void LetHandOversGo() {
    THandOver& h = HandOver();
    {
        std::lock_guard lock(h.Lock);
        h.Held = false;
    }
    h.Changed.notify_all();
}

void HoldThreadEnds() {
    std::lock_guard lock(HandOver().Lock);
    HandOver().EndsHeld = true;
}

void LetThreadEndsGo() {
    THandOver& h = HandOver();
    {
        std::lock_guard lock(h.Lock);
        h.EndsHeld = false;
    }
    h.Changed.notify_all();
}

int RunningThreadCount() {
    THandOver& h = HandOver();
    std::lock_guard lock(h.Lock);
    return int(h.Running.size()) + h.Ending;
}

void TerminateRunningThreads() {
    THandOver& h = HandOver();
    // Held throughout, so no listed thread can leave Running and delete itself during the loop.
    std::lock_guard lock(h.Lock);
    for (TThread* thread : h.Running) thread->Terminate();
}

void WaitForRunningThreads() {
    THandOver& h = HandOver();
    const bool main = IsMainThread();
    for (;;) {
        std::unique_lock lock(h.Lock);
        h.Changed.wait(lock,
                       [&] { return (h.Running.empty() && h.Ending == 0) || (main && !h.Calls.empty()); });
        // Tested again because the wait also ends for a queued call, which is then served without
        // the lock.
        if (h.Running.empty() && h.Ending == 0) return;
        lock.unlock();
        CheckSynchronize();
    }
}
