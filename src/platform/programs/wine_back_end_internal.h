#pragma once
// The Wine back-end: the machine's Windows programs run in Wine, in the
// machine folder as its prefix. Our agent (agent/, run by wine) starts them
// and answers for their processes and windows; the windows are mirrored in
// the window table, under Wine's own process and thread ids, so that the
// Win32 window calls read them as they read a stand-in's. A click, Return or
// close that reaches a mirrored window, and any message the table does not
// answer itself, goes on to the window in Wine.
//
// The mirror and the process list are asked for afresh at most once per turn
// of the programs, and only after a message went to Wine or time passed: the
// reads in between are served from what the last answer said.
//
// Focus moved by the table (WM_NEXTDLGCTL, Tab) and a window made the
// foreground or active one or brought to the top go on to Wine's window. A
// top-level window's walk record says whether Wine takes it for hung; the
// table then treats its process as a hung owner (SMTO_ABORTIFHUNG at once).
//
// While Wine runs programs the machine is lent to it (saved first, then
// read-only); ReclaimMachine ends the agent, waits until the prefix's
// wineserver has ended and reads the machine again. A change asked for while
// lent (a registry or file write) takes the machine back first when none of
// the programs we started in Wine still runs, else fails as on a read-only machine.
//
// Where no DISPLAY is set, the back-end starts Xvfb for Wine's windows and
// ends it with the launcher.
#include <QString>
#include <memory>

#include "platform/program_launcher_internal.h"
#include "platform/wine_programs.h"

// Why the machine is refused changes while it is lent.
inline constexpr const char* kLentReason =
    "The machine is lent to Wine: its Windows programs are running. Changes wait until they have ended.";

// The Wine back-end for a launcher's machine when it is the one to use: the
// facts' ProgramRunner, else a prefix Wine made with wine installed; nullptr otherwise.
std::unique_ptr<TProgramBackEnd> MakeWineBackEnd(TProgramLauncher& Launcher);
