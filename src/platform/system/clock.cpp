/*
 * Answers the program's questions about time and its sleeps through one replaceable clock, the
 * system clock unless another has been set. The virtual clock keeps its own elapsed milliseconds,
 * which move only when code moves them: the main thread's sleeps advance the time and fire due
 * timers on the way, while other threads wait until it has reached their moment. Registry and file
 * calls can also cost time, charged once for the outermost call on the main thread. A clock that
 * is set is not owned here, so it must outlive its use.
 */
#include "platform/clock.h"

#include "platform/call_charge_internal.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/launcher.h"
#include "platform/threads.h"
#include "platform/timer.h"

DWORD TSystemClock::TickCount() {
    // Counting starts with the first call, which returns about 1000, not with the start of the
    // machine.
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

namespace {
// Milliseconds from Now to Ticks when Ticks lies ahead (within half the
// wrap), else 0.
DWORD TicksAhead(DWORD Ticks, DWORD Now) {
    // Unsigned subtraction carries over the wrap: Ticks 0x10 with Now 0xFFFFFFF0 gives 32. Ticks
    // 100 with Now 150 gives 0xFFFFFFCE, above half the range, and so counts as passed.
    const DWORD ahead = Ticks - Now;
    return ahead < 0x80000000u ? ahead : 0;
}
bool Stopped(const std::atomic<bool>* Stop) {
    return Stop && Stop->load(std::memory_order_acquire);
}
}  // namespace

// The plain form looks at Stop once; a flag raised during the sleep does not shorten it.
void TClock::SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop) {
    if (!Stopped(Stop)) Sleep(TicksAhead(Ticks, TickCount()));
}

void TSystemClock::SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop) {
    // A deadline already reached (a pause of no time) takes no lock: the
    // scan threads make one for every key.
    if (TicksAhead(Ticks, TickCount()) == 0 || Stopped(Stop)) return;
    std::unique_lock lock(FLock);
    for (;;) {
        const DWORD ahead = TicksAhead(Ticks, TickCount());
        if (ahead == 0 || Stopped(Stop)) return;
        // A wait can end early or without cause, so the loop works out the remaining time and
        // tests the flag again.
        FWake.wait_for(lock, std::chrono::milliseconds(ahead));
    }
}

// Raise the stop flag before calling this. Taking the lock, even briefly, makes sure that a
// sleeper which has just tested its flag is already waiting, so the notice cannot slip in between.
void TSystemClock::WakeSleepers() {
    { std::lock_guard lock(FLock); }
    FWake.notify_all();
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
    // Every reading moves time on by the step: from 1000 with a step of 5, two readings give 1005
    // and 1010. A loop that polls the ticks thus reaches its deadline.
    FElapsed += FTickCountStep;
    return static_cast<DWORD>(FStartTicks + static_cast<quint64>(FElapsed));
}

void TVirtualClock::SetTickCountStep(DWORD Milliseconds) {
    std::lock_guard lock(FLock);
    FTickCountStep = Milliseconds;
}

// Moves time without firing timers, unlike Advance, and wakes sleepers to look again.
void TVirtualClock::Charge(DWORD Milliseconds) {
    if (Milliseconds == 0) return;
    {
        std::lock_guard lock(FLock);
        FElapsed += Milliseconds;
    }
    FMoved.notify_all();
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
    // The sleeper lives on this stack and the list holds only its address, so it must be taken out
    // before returning. The wait gives the lock back held, which covers the erase.
    TSleeper me{until, nullptr, GetCurrentThreadId()};
    FSleepers.push_back(&me);
    FMoved.wait(lock, [&] { return FReleased || FElapsed >= until; });
    FSleepers.erase(std::find(FSleepers.begin(), FSleepers.end(), &me));
}

void TVirtualClock::SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop) {
    if (IsMainThread()) {
        if (!Stopped(Stop)) Advance(TicksAhead(Ticks, TickCount()));
        return;
    }
    std::unique_lock lock(FLock);
    // The ticks are worked out from FElapsed here because TickCount would take FLock again and add
    // its step.
    TSleeper me{FElapsed + qint64(TicksAhead(Ticks, DWORD(FStartTicks + static_cast<quint64>(FElapsed)))),
                Stop, GetCurrentThreadId()};
    FSleepers.push_back(&me);
    FMoved.wait(lock, [&] {
        return FReleased || Stopped(Stop) ||
               TicksAhead(Ticks, DWORD(FStartTicks + static_cast<quint64>(FElapsed))) == 0;
    });
    FSleepers.erase(std::find(FSleepers.begin(), FSleepers.end(), &me));
}

int TVirtualClock::WaitingSleepers() {
    std::lock_guard lock(FLock);
    int waiting = 0;
    for (const TSleeper* sleeper : FSleepers)
        if (!FReleased && sleeper->Until > FElapsed && !Stopped(sleeper->Stop)) ++waiting;
    return waiting;
}

// Milliseconds until the next waiting sleeper is due, or -1 if none waits; ThreadId 0 means any
// thread. At 100 elapsed, sleepers due at 130 and 180 give 30.
qint64 TVirtualClock::NextSleeperDue(DWORD ThreadId) {
    std::lock_guard lock(FLock);
    // A sleeper whose time has come (or whose stop flag is up) is waking and
    // counts no more.
    qint64 next = -1;
    for (const TSleeper* sleeper : FSleepers) {
        if (FReleased || sleeper->Until <= FElapsed || Stopped(sleeper->Stop)) continue;
        if (ThreadId != 0 && sleeper->Thread != ThreadId) continue;
        if (next < 0 || sleeper->Until - FElapsed < next) next = sleeper->Until - FElapsed;
    }
    return next;
}

void TVirtualClock::WakeSleepers() {
    { std::lock_guard lock(FLock); }
    FMoved.notify_all();
}

QDateTime TVirtualClock::Now() {
    std::lock_guard lock(FLock);
    return FStartTime.addMSecs(FElapsed);
}

void TVirtualClock::MoveTo(qint64 Elapsed) {
    {
        std::lock_guard lock(FLock);
        // Time does not run backwards: if a fired timer has already moved it past the target, the
        // later call changes nothing.
        if (Elapsed > FElapsed) FElapsed = Elapsed;
    }
    FMoved.notify_all();
}

void TVirtualClock::Advance(DWORD Milliseconds) {
    qint64 target;
    {
        std::lock_guard lock(FLock);
        // The target is fixed before any timer fires. From 100, an advance of 50 with a timer due
        // at 120 stops at 120, fires it, then goes on to 150.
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
// Null stands for the system clock. The release store and acquire load let a thread that sees the
// pointer also see the finished clock behind it.
static std::atomic<TClock*> GClock{nullptr};

TClock& PlatformClock() {
    TClock* clock = GClock.load(std::memory_order_acquire);
    return clock ? *clock : GSystemClock;
}

void SetPlatformClock(TClock* Clock) {
    GClock.store(Clock, std::memory_order_release);
}

namespace {
std::atomic<DWORD> GCallCharge{0};
thread_local int GChargedCallDepth = 0;
}  // namespace

void SetPlatformCallCharge(DWORD Milliseconds) {
    GCallCharge.store(Milliseconds, std::memory_order_relaxed);
}

DWORD PlatformCallCharge() {
    return GCallCharge.load(std::memory_order_relaxed);
}

TChargedCall::TChargedCall() {
    // The depth is counted per thread and raised even when nothing is charged, because the
    // destructor lowers it every time.
    if (GChargedCallDepth++ != 0) return;
    const DWORD charge = GCallCharge.load(std::memory_order_relaxed);
    if (charge != 0 && IsMainThread()) PlatformClock().Charge(charge);
}

TChargedCall::~TChargedCall() {
    --GChargedCallDepth;
}

DWORD GetTickCount() {
    return PlatformClock().TickCount();
}
void Sleep(DWORD Milliseconds) {
    // The machine's programs act while the program sleeps: what was posted
    // to them before, and what their timers did meanwhile.
    RunProgramsTurn();
    PlatformClock().Sleep(Milliseconds);
    RunProgramsTurn();
}
void SleepUntil(DWORD Ticks, const std::atomic<bool>* Stop) {
    PlatformClock().SleepUntil(Ticks, Stop);
}
QDateTime PlatformNow() {
    return PlatformClock().Now();
}
