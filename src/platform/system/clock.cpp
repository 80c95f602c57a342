#include "platform/clock.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "platform/threads.h"
#include "platform/timer.h"

DWORD TSystemClock::TickCount() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<DWORD>(started.elapsed() + 1000);
}

void TSystemClock::Sleep(DWORD Milliseconds) {
    if (Milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

QDateTime TSystemClock::Now() {
    return QDateTime::currentDateTime();
}

TVirtualClock::TVirtualClock(DWORD StartTicks, QDateTime StartTime)
    : FStartTicks(StartTicks), FStartTime(std::move(StartTime)) {}

TVirtualClock::~TVirtualClock() {
    ForgetTimersOf(this);
    ReleaseSleepers();
}

DWORD TVirtualClock::TickCount() {
    std::lock_guard lock(FLock);
    return static_cast<DWORD>(FStartTicks + static_cast<quint64>(FElapsed));
}

void TVirtualClock::Sleep(DWORD Milliseconds) {
    if (IsMainThread()) {
        Advance(Milliseconds);
        return;
    }
    std::unique_lock lock(FLock);
    const qint64 until = FElapsed + Milliseconds;
    if (Milliseconds == 0) {
        lock.unlock();
        std::this_thread::yield();
        return;
    }
    FMoved.wait(lock, [&] { return FReleased || FElapsed >= until; });
}

QDateTime TVirtualClock::Now() {
    std::lock_guard lock(FLock);
    return FStartTime.addMSecs(FElapsed);
}

void TVirtualClock::MoveTo(qint64 Elapsed) {
    {
        std::lock_guard lock(FLock);
        if (Elapsed > FElapsed) FElapsed = Elapsed;
    }
    FMoved.notify_all();
}

void TVirtualClock::Advance(DWORD Milliseconds) {
    qint64 target;
    {
        std::lock_guard lock(FLock);
        target = FElapsed + Milliseconds;
    }
    if (IsMainThread()) {
        // Each due timer fires at its own moment, in order.
        qint64 due = 0;
        while (TTimer* timer = NextDueTimer(this, target, due)) {
            MoveTo(due);
            FireTimer(timer);
        }
    }
    MoveTo(target);
}

qint64 TVirtualClock::Elapsed() {
    std::lock_guard lock(FLock);
    return FElapsed;
}

void TVirtualClock::ReleaseSleepers() {
    {
        std::lock_guard lock(FLock);
        FReleased = true;
    }
    FMoved.notify_all();
}

static TSystemClock GSystemClock;
static std::atomic<TClock*> GClock{nullptr};

TClock& PlatformClock() {
    TClock* clock = GClock.load(std::memory_order_acquire);
    return clock ? *clock : GSystemClock;
}

void SetPlatformClock(TClock* Clock) {
    GClock.store(Clock, std::memory_order_release);
}

DWORD GetTickCount() {
    return PlatformClock().TickCount();
}
void Sleep(DWORD Milliseconds) {
    PlatformClock().Sleep(Milliseconds);
}
QDateTime PlatformNow() {
    return PlatformClock().Now();
}
