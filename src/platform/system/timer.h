#pragma once
// A main-thread timer that raises OnTimer every Interval milliseconds while
// Enabled. It runs on the clock in force when it is enabled: on the system
// clock through Qt's event loop, on a virtual clock whenever that clock is
// moved forward on the main thread (Advance, or a main-thread Sleep), once for
// every interval passed, at the moment it falls due.
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/win_types.h"

class TClock;
class TVirtualClock;

class TTimer;
// Called by the virtual clock while it moves to Target on the main thread:
// the earliest timer of Clock due at or before Target, or nullptr, and when
// it is due.
TTimer* NextDueTimer(TVirtualClock* Clock, qint64 Target, qint64& Due);
void FireTimer(TTimer* Timer);
// The clock is going: its timers stop.
void ForgetTimersOf(TVirtualClock* Clock);

class TTimer {
public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    DWORD Interval() const { return FInterval; }
    // Restarts a running timer from now. 0 stops it from firing.
    void SetInterval(DWORD Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    std::function<void(TTimer* Sender)> OnTimer;

private:
    friend struct TTimerScheduler;
    friend TTimer* NextDueTimer(TVirtualClock* Clock, qint64 Target, qint64& Due);
    friend void FireTimer(TTimer* Timer);
    friend void ForgetTimersOf(TVirtualClock* Clock);
    DWORD FInterval = 1000;
    bool FEnabled = false;
    TVirtualClock* FVirtualClock = nullptr;  // the clock it runs on, when virtual
    qint64 FDue = 0;                         // on that clock's elapsed time
    std::unique_ptr<QTimer> FQtTimer;

    void Start();
    void Stop();
    void Fire();
};
