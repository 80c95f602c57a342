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
// While Wine runs programs the machine is lent to it (saved first, then
// read-only); ReclaimMachine ends the agent, waits until the prefix's
// wineserver has ended and reads the machine again.
//
// Where no DISPLAY is set, the back-end starts Xvfb for Wine's windows and
// ends it with the launcher.
#include <QProcessEnvironment>
#include <QString>
#include <memory>

#include "platform/program_launcher_internal.h"

// Why the machine is refused changes while it is lent.
inline constexpr const char* kLentReason =
    "The machine is lent to Wine: its Windows programs are running. Changes wait until they have ended.";

// Whether Wine made the prefix: its system32\kernel32.dll is one of Wine's builtin DLLs.
bool IsWineMadeMachine(const QString& Folder);
// The host's wine program, or empty when it is not installed.
QString WineProgramPath();
// The agent program file the build made, or empty when it was not built.
QString WineAgentPath();
// The environment wine is started with (HOME, TMPDIR, DISPLAY ...): the
// process's own unless a test sets another; empty resets it.
void SetWineEnvironment(const QProcessEnvironment& Environment);
QProcessEnvironment WineEnvironment();

// The Wine back-end for a launcher's machine when it is the one to use: the
// facts' ProgramRunner, else a prefix Wine made with wine installed; nullptr otherwise.
std::unique_ptr<TProgramBackEnd> MakeWineBackEnd(TProgramLauncher& Launcher);

// Figures of the back-end of the current machine, for benchmarks and tests.
struct TWineFigures {
    bool Active = false;  // an agent is running
    quint64 RoundTrips = 0;
    int Restarts = 0;
    DWORD AgentPid = 0;
};
TWineFigures CurrentWineFigures();
// Asks the current machine's agent a no-op question; false when none answers.
bool PingWineAgent();
// Makes the next read of the current machine's windows and processes ask Wine again.
void RefreshWineMirror();
