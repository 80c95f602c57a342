#pragma once
// How a wait of the platform ends when the TThread that waits is told to
// stop. A wait that is not on the platform clock (one for the network thread,
// say) keeps a TStopWake while it waits: Terminate of the waiting thread then
// calls its Wake, which wakes the wait; the wait looks at Stopped beside its
// own condition.
//
//   const TStopWake stop([&] { { std::lock_guard g(Lock); } Changed.notify_all(); });
//   std::unique_lock guard(Lock);
//   Changed.wait(guard, [&] { return stop.Stopped() || Ready; });
//
// Wake runs on the thread that calls Terminate, under the lock of the wakes
// (and of the running threads, from TerminateRunningThreads): it may take
// the lock its wait sleeps under, but nothing else. So the wake is made
// before that lock is taken and ends after it is let go. On the main thread
// and on threads that are not TThreads a wake does nothing and Stopped is
// always false.
#include <functional>

#include "platform/threads.h"

class TStopWake {
public:
    explicit TStopWake(std::function<void()> Wake);
    ~TStopWake();
    TStopWake(const TStopWake&) = delete;
    TStopWake& operator=(const TStopWake&) = delete;

    // The waiting thread was told to stop.
    bool Stopped() const { return FThread && FThread->Terminated(); }

private:
    friend class TThread;
    friend bool WaitForStopWake(const TThread& Thread, int Milliseconds);

    TThread* const FThread;  // the TThread this runs on, or null
    const std::function<void()> FWake;
};

// For tests: waits until Thread keeps a TStopWake, that is, sits in (or is on
// its way into) a wait its Terminate ends; false when none came in the bound
// (real time, so only a failing test waits long).
bool WaitForStopWake(const TThread& Thread, int Milliseconds = 20000);
