/*
 * Drives timers on either of two clocks. On a virtual clock Start lists the timer, and the clock
 * asks NextDueTimer and calls FireTimer as it moves; otherwise a QTimer fires it. Both ways end in
 * Fire, and the shared list has no lock.
 */
#include "platform/timer.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"

struct TTimerScheduler {
    static std::vector<TTimer*>& Running() {
        static std::vector<TTimer*> Timers;
        return Timers;
    }
};

TTimer::TTimer() = default;

TTimer::~TTimer() {
    Stop();
}

void TTimer::SetInterval(DWORD Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    if (FEnabled) {
        Stop();
        Start();
    }
}

void TTimer::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    if (Value)
        Start();
    else
        Stop();
}

void TTimer::Start() {
    // The timer stays enabled but unscheduled; a later SetInterval with another value starts it.
    if (FInterval == 0) return;
    if (auto* Virtual = dynamic_cast<TVirtualClock*>(&PlatformClock())) {
        FVirtualClock = Virtual;
        FDue = Virtual->Elapsed() + FInterval;
        TTimerScheduler::Running().push_back(this);
        return;
    }
    if (!FQtTimer) {
        FQtTimer = std::make_unique<QTimer>();
        QObject::connect(FQtTimer.get(), &QTimer::timeout, [this] { Fire(); });
    }
    // QTimer takes an int, so a larger DWORD is capped instead of turning negative.
    FQtTimer->start(int(std::min<DWORD>(FInterval, 0x7FFFFFFF)));
}

void TTimer::Stop() {
    if (FQtTimer) FQtTimer->stop();
    auto& Timers = TTimerScheduler::Running();
    Timers.erase(std::remove(Timers.begin(), Timers.end(), this), Timers.end());
    FVirtualClock = nullptr;
}

void TTimer::Fire() {
    if (FEnabled && OnTimer) OnTimer(this);
}

TTimer* NextDueTimer(TVirtualClock* Clock, qint64 Target, qint64& Due) {
    TTimer* Best = nullptr;
    for (TTimer* Timer : TTimerScheduler::Running()) {
        if (Timer->FVirtualClock != Clock || Timer->FDue > Target) continue;
        // The strict comparison lets the timer listed first win when two are due together.
        if (!Best || Timer->FDue < Best->FDue) Best = Timer;
    }
    if (Best) Due = Best->FDue;
    return Best;
}

void FireTimer(TTimer* Timer) {
    // Counted from the due time, not from now: 1000 with interval 250 becomes 1250. It comes
    // before Fire because OnTimer may restart or delete the timer.
    Timer->FDue += Timer->FInterval;
    Timer->Fire();
}

void ForgetTimersOf(TVirtualClock* Clock) {
    auto& Timers = TTimerScheduler::Running();
    for (TTimer* Timer : Timers)
        if (Timer->FVirtualClock == Clock) Timer->FVirtualClock = nullptr;
    // Listed timers have a clock until the loop above clears it, so null marks exactly those to
    // drop.
    Timers.erase(std::remove_if(Timers.begin(), Timers.end(), [](TTimer* T) { return !T->FVirtualClock; }),
                 Timers.end());
}
