#pragma once
// The throttled message pump of long loops: windows stay responsive while the
// main thread works, without paying for a pump on every iteration.
#include "platform/win_types.h"

// Handles the waiting window messages when the caller is the main thread,
// pumping is not switched off, no pump is already running (a message handler
// that calls back in returns at once) and more than 800 ms have passed since
// the last pump. Any thread may call it; only the main thread pumps.
void SmartUpdate();
// Switches pumping off for the rest of the run (the first step of shut-down).
void StopSmartUpdate();
// Milliseconds since the tick count ASavedTicksValue, across the 32-bit wrap.
DWORD TicksElapsed(DWORD ASavedTicksValue);

// Whether the pump running now was made by SmartUpdate (main thread; for
// tests that tell its pumps from the ones a caller makes itself).
bool InSmartUpdate();
// For tests: pumping on again, as at start-up (no pump made yet).
void ResetSmartUpdate();
