/*
 * Pumps the main thread's waiting messages for loops that call in on every iteration. The stop
 * flag, the thread and the re-entry flag are checked before the clock, and the tick count is
 * stored after the pump, so the pause runs from its end.
 */
#include "foundation/smart_updater.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/threads.h"

namespace {
// Only the main thread reads or writes these two; the stop flag may be set from anywhere.
DWORD GLOBAL_SU_LastUpdate = 0;
bool GLOBAL_SU_IsUpdating = false;
std::atomic<bool> GLOBAL_SU_IsStopped{false};

class TUpdatingFlag {
public:
    TUpdatingFlag() { GLOBAL_SU_IsUpdating = true; }
    ~TUpdatingFlag() { GLOBAL_SU_IsUpdating = false; }
    TUpdatingFlag(const TUpdatingFlag&) = delete;
    TUpdatingFlag& operator=(const TUpdatingFlag&) = delete;
};
}  // namespace

DWORD TicksElapsed(DWORD ASavedTicksValue) {
    // Unsigned subtraction survives the wrap: saved 0xFFFFFF00 and now 0x100 gives 0x200, 512 ms.
    return GetTickCount() - ASavedTicksValue;
}

void SmartUpdate() {
    if (GLOBAL_SU_IsStopped.load() || !IsMainThread() || GLOBAL_SU_IsUpdating) return;
    TUpdatingFlag Updating;
    if (TicksElapsed(GLOBAL_SU_LastUpdate) <= 800) return;
    Sleep(0);
    ProcessMessages();
    GLOBAL_SU_LastUpdate = GetTickCount();
}

bool InSmartUpdate() {
    return IsMainThread() && GLOBAL_SU_IsUpdating;
}

void StopSmartUpdate() {
    GLOBAL_SU_IsStopped.store(true);
}

void ResetSmartUpdate() {
    GLOBAL_SU_IsStopped.store(false);
    GLOBAL_SU_LastUpdate = 0;
}
