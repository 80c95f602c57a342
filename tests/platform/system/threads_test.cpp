/*
 * Runs worker threads against the main thread and checks hand-overs, pauses on a virtual clock,
 * termination and waiting for the end. The test body plays the main thread, so a worker blocked in
 * Sync goes on only once the body calls something that serves hand-overs, such as WaitFor,
 * ProcessMessages or CheckSynchronize. Latches force the order of steps between the two sides.
 * Values written inside a handed-over call can be plain variables, while those a worker writes
 * itself are atomic.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/threads.h"
#include "support/test_env.h"

namespace {

// A thread whose work is a function of the test; Sync hands a call to the main thread.
class TTestThread : public TThread {
public:
    explicit TTestThread(std::function<void(TTestThread&)> Work) : FWork(std::move(Work)) {}
    // Ends the worker while FWork still exists, because the members die after this body and
    // Execute would then call a destroyed function. A thread that was never started has nothing to
    // wait for, and one that frees itself is deleted as part of its own end.
    ~TTestThread() override {
        if (Started() && !FreeOnTerminate) {
            Terminate();
            WaitFor();
        }
        // Comes after the wait, so the callback sees a worker that has ended.
        if (OnDestroyed) OnDestroyed();
    }
    bool Sync(const std::function<void()>& Method) { return Synchronize(Method); }
    bool Nap(DWORD Milliseconds, DWORD Since) { return Pause(Milliseconds, Since); }
    void SetResult(int Value) { ReturnValue = Value; }
    std::function<void()> OnDestroyed;

protected:
    void Execute() override { FWork(*this); }

private:
    std::function<void(TTestThread&)> FWork;
};

// Waits (really, bounded) until a worker has reached a point; only a failing test waits long.
class TLatch {
public:
    void Open() {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        // The lock is already released here, so a woken waiter can take it at once.
        FChanged.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(FLock);
        // The predicate is tested under the lock before any sleep, so an Open that came first is
        // not missed and a spurious wake-up changes nothing. False means 20 real seconds went by
        // without an Open.
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FOpen; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
};

class ThreadsTest : public testing::Test {
protected:
    void TearDown() override {
        // A test may leave hand-overs released, as ReleasedCallsReturnUnrun does; resuming here
        // keeps that from the next test. The locals of the test body are gone by now, so their
        // destructors have already waited for the workers.
        ResumeSynchronize();
        EXPECT_EQ(RunningThreadCount(), 0);
    }
};

TEST_F(ThreadsTest, ACreatedThreadRunsNothingUntilStartAndEndsAtOnceUnstarted) {
    std::atomic<bool> ran{false};
    {
        TTestThread thread([&](TTestThread&) { ran = true; });
        EXPECT_FALSE(thread.Started());
        EXPECT_EQ(RunningThreadCount(), 0);
        // Waiting for an unstarted thread returns 0 at once instead of blocking.
        EXPECT_EQ(thread.WaitFor(), 0);
    }
    EXPECT_FALSE(ran);
}

TEST_F(ThreadsTest, SynchronizeRunsOnTheMainThreadWhileTheWorkerWaits) {
    // Needs no atomic: it is written by the main thread itself, from inside WaitFor.
    DWORD ranOn = 0;
    std::atomic<bool> afterCall{false};
    TTestThread thread([&](TTestThread& self) {
        EXPECT_TRUE(self.Sync([&] { ranOn = GetCurrentThreadId(); }));
        afterCall = true;
        self.SetResult(7);
    });
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 7);  // WaitFor serves the call
    EXPECT_TRUE(afterCall);
    EXPECT_EQ(ranOn, GetCurrentThreadId());
    EXPECT_NE(thread.ThreadID(), GetCurrentThreadId());
}

TEST_F(ThreadsTest, ProcessMessagesServesTheWaitingCalls) {
    std::atomic<bool> done{false};
    int served = 0;
    TTestThread thread([&](TTestThread& self) {
        for (int i = 0; i < 3; ++i) self.Sync([&] { ++served; });
        done = true;
    });
    thread.Start();
    // The bound is in real time, so a hand-over that is never served ends the loop instead of
    // spinning forever.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < limit) ProcessMessages();
    // The worker sets done before Execute returns, so it may still be ending when the loop stops.
    thread.WaitFor();
    EXPECT_EQ(served, 3);
}

TEST_F(ThreadsTest, ReleasedCallsReturnUnrun) {
    TLatch waiting;
    std::atomic<int> results{0};
    bool ran = false;
    TTestThread thread([&](TTestThread& self) {
        waiting.Open();
        const bool first = self.Sync([&] { ran = true; });
        const bool later = self.Sync([&] { ran = true; });
        // The 4 shows that the worker got past both calls; a served first call would add 1 and a
        // served second one 2. A result of 0 would mean the line was never reached.
        results = (first ? 1 : 0) + (later ? 2 : 0) + 4;
    });
    thread.Start();
    ASSERT_TRUE(waiting.Wait());
    // The latch opens just before the first Sync, so the release may come before that call or
    // while it waits. Either way it must return false, and WaitFor must not run it afterwards.
    ReleaseSynchronize();
    thread.WaitFor();
    EXPECT_EQ(results, 4);  // both unrun
    EXPECT_FALSE(ran);
}

// The holds a test makes "the threads still run" with: a held hand-over is
// neither served nor returned until let go; a held end keeps the thread among
// the running ones after its work is done.
TEST_F(ThreadsTest, HeldHandOversAndEndsWaitUntilLetGo) {
    TLatch working, done;
    std::atomic<bool> handedOver{false};
    bool ran = false;
    TTestThread thread([&](TTestThread& self) {
        working.Open();
        handedOver = self.Sync([&] { ran = true; });
        done.Open();
    });
    // Both holds are set before Start, so the worker cannot slip past them.
    HoldHandOvers();
    HoldThreadEnds();
    thread.Start();
    ASSERT_TRUE(working.Wait());
    // Holds whether or not the call has arrived yet, since a held one is not served either.
    EXPECT_FALSE(CheckSynchronize());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handedOver);
    LetHandOversGo();
    while (!ran) CheckSynchronize();  // the call comes, and only the main thread can serve it
    // The worker stores handedOver before it opens this latch, so the value is settled when it is
    // read below.
    ASSERT_TRUE(done.Wait());
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(RunningThreadCount(), 1) << "its end is held";
    LetThreadEndsGo();
    thread.WaitFor();
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST_F(ThreadsTest, AnExceptionOfTheCallIsRaisedInTheWorker) {
    std::atomic<bool> caught{false};
    TTestThread thread([&](TTestThread& self) {
        try {
            // The lambda throws on the main thread, inside WaitFor, and the exception is carried
            // back to come out of Sync here.
            self.Sync([] { throw std::runtime_error("on main"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(caught);
}

TEST_F(ThreadsTest, AnExceptionEndsExecuteAndOnTerminateStillRunsOnTheMainThread) {
    DWORD terminatedOn = 0;
    TTestThread thread([](TTestThread&) { throw std::runtime_error("worker"); });
    // Set before Start, so the worker cannot end without it. WaitFor serves this call as it does a
    // Sync.
    thread.OnTerminate = [&](TThread* Sender) {
        EXPECT_EQ(Sender, &thread);
        terminatedOn = GetCurrentThreadId();
    };
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.FatalException() != nullptr);
    EXPECT_EQ(terminatedOn, GetCurrentThreadId());
}

TEST_F(ThreadsTest, TerminateEndsAPauseOnAClockThatDoesNotMove) {
    TLatch pausing;
    // Starts as true, so the false expected below must come from Nap.
    std::atomic<bool> result{true};
    TTestThread thread([&](TTestThread& self) {
        const DWORD since = GetTickCount();
        pausing.Open();
        result = self.Nap(60000, since);
    });
    const qint64 before = TestClock().Elapsed();
    thread.Start();
    ASSERT_TRUE(pausing.Wait());
    // The clock stands still, so the 60000 can never run out and only termination ends the pause.
    // It may arrive before Nap begins or during it, with the same result.
    TerminateRunningThreads();
    thread.WaitFor();
    EXPECT_FALSE(result);
    EXPECT_EQ(TestClock().Elapsed(), before);
}

TEST_F(ThreadsTest, APauseCountsFromTheTicksReadBeforeIt) {
    // The two latches fix the order: the worker reads the ticks, the clock moves, then the pause
    // begins. Its deadline of since + 100 is then already 50 in the past.
    TLatch read, advanced;
    std::atomic<bool> result{false};
    TTestThread thread([&](TTestThread& self) {
        const DWORD since = GetTickCount();
        read.Open();
        advanced.Wait();
        result = self.Nap(100, since);  // the clock already moved 150 past since
    });
    thread.Start();
    ASSERT_TRUE(read.Wait());
    TestClock().Advance(150);
    advanced.Open();
    thread.WaitFor();  // no further step of the clock is needed
    EXPECT_TRUE(result);
}

TEST_F(ThreadsTest, AThreadThatFreesItselfIsGoneWhenTheRunningThreadsAreWaitedFor) {
    std::atomic<bool> destroyed{false};
    auto* thread = new TTestThread([](TTestThread& self) {
        while (self.Nap(1000, GetTickCount())) {
        }
    });
    // Options are set before Start, and the pointer is not used after it, because the thread
    // deletes itself at its end.
    thread->FreeOnTerminate = true;
    thread->OnDestroyed = [&] { destroyed = true; };
    thread->Start();
    // A stable count: the clock does not move, so the first Nap lasts until termination.
    EXPECT_EQ(RunningThreadCount(), 1);
    TerminateRunningThreads();
    WaitForRunningThreads();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST_F(ThreadsTest, WaitingForTheRunningThreadsServesTheirCalls) {
    // Shared by three workers without a lock, because the main thread runs their calls one after
    // another.
    int served = 0;
    std::vector<std::unique_ptr<TTestThread>> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(
            std::make_unique<TTestThread>([&](TTestThread& self) { self.Sync([&] { ++served; }); }));
        threads.back()->Start();
    }
    WaitForRunningThreads();
    EXPECT_EQ(served, 3);
    // Counts running threads, not objects: the three objects still exist in the vector.
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST_F(ThreadsTest, DestroyingARunningThreadStopsAndWaitsForIt) {
    // Declared outside the block so that it outlives the thread that writes it.
    std::atomic<bool> ended{false};
    {
        TTestThread thread([&](TTestThread& self) {
            while (self.Nap(500, GetTickCount())) {
            }
            ended = true;
        });
        // The block ends right after this, so the destructor must make Nap return false and wait
        // until ended is set.
        thread.Start();
    }
    EXPECT_TRUE(ended);
}

// A worker that read the ticks and is overtaken by an Advance before it
// sleeps: a sleep until a deadline from those ticks needs no further step.
TEST_F(ThreadsTest, SleepUntilADeadlineAlreadyPassedReturnsOnAWorker) {
    TLatch read, advanced;
    std::thread worker([&] {
        const DWORD now = GetTickCount();
        read.Open();
        advanced.Wait();
        // The deadline is now + 10 and the clock already stands at now + 301. If this waited for
        // another step, the join below would never return.
        SleepUntil(now + 10);
    });
    ASSERT_TRUE(read.Wait());
    TestClock().Advance(301);
    advanced.Open();
    worker.join();
}

TEST_F(ThreadsTest, SleepUntilOnTheMainThreadMovesTheClockToTheDeadline) {
    const DWORD start = GetTickCount();
    // On the main thread nobody else would move the clock, so the sleep advances it itself.
    SleepUntil(start + 250);
    EXPECT_EQ(GetTickCount(), start + 250);
    SleepUntil(start + 100);  // passed: no move
    EXPECT_EQ(GetTickCount(), start + 250);
}

}  // namespace
