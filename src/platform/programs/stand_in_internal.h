#pragma once
// The scripted stand-in programs (their format: stand_in_script_internal.h)
// as a back-end of the launcher. A stand-in runs on the main thread in its
// process's turns: its first turn starts it (after its start delay), the
// buttons pressed, Return and close requests of its windows queue what the
// script says, and the turn after does it. Its timed steps (a progress bar
// filling, "after") are main-thread timers on the platform clock, which only
// queue their actions too, so nothing a stand-in does runs inside the window
// table's or the clock's own calls.
//
// Its changes to the machine go through the Win32 calls, as any program's:
// a deletion or a write outside the machine or on a read-only one fails and
// the stand-in goes on, as an uninstaller that cannot remove a file does.
#include <memory>

#include "platform/program_launcher_internal.h"

std::unique_ptr<TProgramBackEnd> MakeStandInBackEnd();
