#pragma once
// Threads as Windows and the VCL give them: a small non-zero number per
// thread, the main thread the start names, and TThread, a worker created
// suspended that runs Execute once Start is called.
//
// A worker hands work to the main thread with Synchronize: the call waits
// until the main thread has run it, which it does whenever it handles its
// messages (ProcessMessages, so also in SmartUpdate), in WaitFor, and on Qt's
// event loop. Every wait is a std::condition_variable, never a queued Qt
// call alone, so that a race checker sees each hand-over. Once the calls are
// released (at the end of the run) a Synchronize returns at once, unrun.
//
// The threads that run are listed, so that the shut-down can tell them all
// to stop and wait for them before the objects they use are freed.
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "platform/win_types.h"

DWORD GetCurrentThreadId();
// The main thread: the one that called SetMainThread, or else the first
// thread that asked.
DWORD MainThreadId();
void SetMainThread();
bool IsMainThread();

// True inside the Execute of a TThread told to end (its Terminated); false on
// the main thread and on threads that are not TThreads. For work that does
// not know the thread it runs on (a download) and stops with it.
bool CurrentThreadTerminated();

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
public:
    // Created suspended: nothing runs until Start.
    TThread();
    // A thread that runs is told to stop and waited for; one never started
    // ends at once, its Execute never run. A subclass whose Execute uses the
    // subclass's own members stops the thread in its own destructor
    // (Terminate, WaitFor): this one comes after those members are gone.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread; a second call does nothing.
    void Start();
    // Asks Execute to end: Terminated turns true, and the thread's waits on
    // the platform clock (Pause) and for a server (internet.h) end early.
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
    // Waits until Execute and OnTerminate have ended and gives ReturnValue; on the
    // main thread the Synchronize calls of every thread are served meanwhile.
    // A thread never started gives ReturnValue at once. Not for a thread that
    // frees itself.
    int WaitFor();

    bool Started() const { return FStarted.load(std::memory_order_acquire); }
    bool Finished() const { return FFinished.load(std::memory_order_acquire); }
    DWORD ThreadID() const { return FThreadID.load(std::memory_order_acquire); }
    // The exception that ended Execute, if one did.
    std::exception_ptr FatalException() const;

    // The thread deletes itself once it ends; set before Start, or by the
    // main thread inside a Synchronize call of the thread (its hand-over
    // orders the write before the thread's own read at its end).
    bool FreeOnTerminate = false;
    // Kept for the thread; the host's scheduler is not asked to change.
    TThreadPriority Priority = tpNormal;
    // Runs on the main thread (through Synchronize) after Execute has ended.
    std::function<void(TThread* Sender)> OnTerminate;

protected:
    virtual void Execute() = 0;
    // Runs Method on the main thread and waits for it; at once when called
    // there. An exception of Method is raised again here. False when the
    // call was released unrun.
    bool Synchronize(const std::function<void()>& Method);
    // Sleeps Milliseconds on the platform clock, counted from Since (a tick
    // count read earlier), or less when the thread is told to stop; false then.
    bool Pause(DWORD Milliseconds, DWORD Since);

    std::atomic<int> ReturnValue{0};
    // What Terminated reads, for a helper of the thread that stops with it.
    const std::atomic<bool>& TerminatedFlag() const { return FTerminated; }

private:
    void Run();

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<DWORD> FThreadID{0};
    bool FEnded = false;  // guarded by the hand-over lock of threads.cpp
    std::exception_ptr FFatalException;
};

// Synchronize calls waiting, run on the calling (main) thread; true when any ran.
bool CheckSynchronize();
// Every waiting Synchronize call returns unrun, and so does each later one,
// until ResumeSynchronize. The end of the run does this before waiting for
// the threads.
void ReleaseSynchronize();
void ResumeSynchronize();

// For tests: while hand-overs are held, a worker's Synchronize waits before
// its call is queued, so the main thread runs none of them and no worker
// that still has something to hand over (its end, say) can end. A test makes
// the state "the threads still run" so, never hoping for it. LetHandOversGo
// lets the waiting calls on; ReleaseSynchronize returns them unrun.
void HoldHandOvers();
void LetHandOversGo();
// For tests: while thread ends are held, a worker whose Execute and
// OnTerminate are done waits before it leaves the running threads (and before
// it frees itself): it is still on its way out. LetThreadEndsGo lets them end.
// Nothing may wait for a held thread meanwhile.
void HoldThreadEnds();
void LetThreadEndsGo();

// The threads started and not yet ended.
int RunningThreadCount();
// Terminate on every running thread.
void TerminateRunningThreads();
// Waits until no thread runs, serving Synchronize calls on the main thread.
void WaitForRunningThreads();
