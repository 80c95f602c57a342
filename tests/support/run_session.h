#pragma once
// Drives a scan session on the virtual clock, as the program's message loop
// would: the main thread serves the workers' synchronised calls and its own
// queued calls, and moves TestClock() on in small steps, but only while every
// running worker sleeps on the clock, so virtual time never runs ahead of a
// worker that is still busy. Header only, like core_fixture.h.
//
//   bool ended = false;
//   engine.OnTerminateEx = [&](auto...) { ended = true; };
//   engine.Start(&modules, "S1");
//   ASSERT_TRUE(RunSession([&] { return ended; }));
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/threads.h"
#include "support/test_env.h"

// True once Done() holds; false when LimitMs of virtual time passed first.
// A worker that neither sleeps nor calls the main thread for RealGuardMs of
// real time (one that waits for something else) does not stop the clock.
inline bool RunSession(const std::function<bool()>& Done, qint64 LimitMs = 700000, DWORD StepMs = 10,
                       qint64 RealGuardMs = 200) {
    TVirtualClock& clock = TestClock();
    const qint64 start = clock.Elapsed();
    QElapsedTimer stalled;
    stalled.start();
    for (;;) {
        const bool served = CheckSynchronize();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (Done()) return true;
        if (clock.Elapsed() - start > LimitMs) return false;
        if (served) {
            stalled.restart();
            continue;
        }
        const int running = RunningThreadCount();
        if (running > 0 && clock.WaitingSleepers() < running && stalled.elapsed() < RealGuardMs) {
            std::this_thread::yield();
            continue;
        }
        clock.Advance(StepMs);
        stalled.restart();
    }
}

// Serves the workers until none runs (or LimitMs of virtual time passed).
inline bool RunUntilNoThreadRuns(qint64 LimitMs = 700000) {
    return RunSession([] { return RunningThreadCount() == 0; }, LimitMs);
}
