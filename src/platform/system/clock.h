#pragma once
// Time as the program sees it: the 32-bit millisecond tick count, sleeping and
// the wall clock. The real clock is the host's; tests install a virtual clock
// on which a wait is a step of time, not a real pause.
#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/win_types.h"

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds since the clock's start, wrapping at 2^32 like GetTickCount.
    virtual DWORD TickCount() = 0;
    virtual void Sleep(DWORD Milliseconds) = 0;
    // Sleeps until the tick count has reached Ticks (at once when it has),
    // or until *Stop turns true. A deadline worked out from a tick count read
    // earlier stays right however far the clock moved in between, where
    // Sleep(Ticks - earlier) would count from the moment of the call.
    // The plain form sleeps once, for the time left.
    virtual void SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop = nullptr);
    // Lets every SleepUntil look at its stop flag again.
    virtual void WakeSleepers() {}
    virtual QDateTime Now() = 0;
    // The time a call took, where the clock keeps such costs (a virtual
    // clock: it moves on without firing timers); the real clock ignores it.
    virtual void Charge(DWORD Milliseconds) { (void)Milliseconds; }
};

class TSystemClock final : public TClock {
public:
    DWORD TickCount() override;
    void Sleep(DWORD Milliseconds) override;
    void SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop = nullptr) override;
    void WakeSleepers() override;
    QDateTime Now() override;

private:
    std::mutex FLock;
    std::condition_variable FWake;
};

// A clock that moves only when told to. A sleep on the main thread moves it
// forward by the time slept (so a waiting loop there makes progress); a sleep
// on another thread waits until the clock has been moved past its end, by
// Advance or by the main thread's sleeps.
// On the main thread, moving the clock fires the timers (platform/timer.h)
// that fall due, each at its own moment.
class TVirtualClock final : public TClock {
public:
    explicit TVirtualClock(DWORD StartTicks = 1000,
                           QDateTime StartTime = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    ~TVirtualClock() override;

    DWORD TickCount() override;
    void Sleep(DWORD Milliseconds) override;
    // On the main thread the clock moves on to Ticks.
    void SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop = nullptr) override;
    void WakeSleepers() override;
    QDateTime Now() override;

    void Advance(DWORD Milliseconds);
    // For tests of responsiveness: every read of the tick count moves the
    // clock on by Milliseconds (0, the default, leaves it standing), as if
    // the work between two reads took that long. Timers fire at the next Advance.
    void SetTickCountStep(DWORD Milliseconds);
    // Moves the clock on by Milliseconds without firing timers (they fire at the next Advance).
    void Charge(DWORD Milliseconds) override;
    // Milliseconds this clock has moved since its creation, without wrapping.
    qint64 Elapsed();
    // Lets every sleeping thread go at once, for tearing a test down.
    void ReleaseSleepers();
    // How far the clock must move for the first thread sleeping on it to wake;
    // -1 while no thread sleeps on it (one whose time has come, or whose stop
    // flag is up, is not asleep). With ThreadId, only that thread's sleep
    // counts. A test that moves the clock only while its worker sleeps moves
    // it no faster than the worker could have worked.
    qint64 NextSleeperDue(DWORD ThreadId = 0);
    // Threads other than the main one sleeping on this clock whose time has
    // not come (nor their stop flag): a driver of the clock moves it on only
    // when every worker waits for it.
    int WaitingSleepers();

private:
    std::mutex FLock;
    std::condition_variable FMoved;
    DWORD FStartTicks;
    QDateTime FStartTime;
    qint64 FElapsed = 0;
    DWORD FTickCountStep = 0;
    bool FReleased = false;
    struct TSleeper {
        qint64 Until;
        const std::atomic<bool>* Stop;
        DWORD Thread;
    };
    std::vector<TSleeper*> FSleepers;

    void MoveTo(qint64 Elapsed);
};

// The clock in use: the system clock unless another was installed. The
// installed clock stays owned by the caller; nullptr goes back to the system clock.
TClock& PlatformClock();
void SetPlatformClock(TClock* Clock);

// For tests of responsiveness: every registry and file call of the platform
// made on the main thread charges the clock Milliseconds (TClock::Charge), as
// if the call took that long; a call made inside another is part of it.
// 0, the default, charges nothing. The platform's own folder walk
// (files_find.h) is one call for each folder it opens.
void SetPlatformCallCharge(DWORD Milliseconds);
DWORD PlatformCallCharge();

DWORD GetTickCount();
void Sleep(DWORD Milliseconds);
void SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop = nullptr);
QDateTime PlatformNow();
