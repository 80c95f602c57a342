#pragma once
// Small helpers the grouped list's sources share.
#include <functional>
#include <utility>

#include "foundation/smart_updater.h"

// Runs its action when the scope ends, also when it is left by an exception.
class TScopeExit {
public:
    explicit TScopeExit(std::function<void()> Action) : FAction(std::move(Action)) {}
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    std::function<void()> FAction;
};

// The throttled pump of long loops on the main thread.
inline void PumpMessages() {
    SmartUpdate();
}
