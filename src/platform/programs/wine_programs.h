#pragma once
// The Wine side of the machine's programs as callers outside the platform
// see it: whether Wine serves a machine, the environment wine is started
// with, and figures of the current machine's agent for benchmarks and tests.
// The back-end itself is the launcher's (wine_back_end_internal.h).
//
// Wine runs in real time: a caller that waits for Wine's programs does so on
// the system clock (a wait on the virtual clock ends when nothing of its own is due).
#include <QProcessEnvironment>
#include <QString>

#include "platform/win_types.h"

// Whether Wine made the prefix: its system32\kernel32.dll is one of Wine's builtin DLLs.
bool IsWineMadeMachine(const QString& Folder);
// Whether Wine made the current machine; false without one.
bool CurrentMachineMadeByWine();
// The host's wine program, or empty when it is not installed.
QString WineProgramPath();
// The agent program file the build made, or empty when it was not built.
QString WineAgentPath();
// The environment wine is started with (HOME, TMPDIR, DISPLAY ...): the
// process's own unless a test sets another; empty resets it.
void SetWineEnvironment(const QProcessEnvironment& Environment);
QProcessEnvironment WineEnvironment();

// Figures of the back-end of the current machine, for benchmarks and tests.
struct TWineFigures {
    bool Active = false;  // an agent is running
    quint64 RoundTrips = 0;
    int Restarts = 0;
    DWORD AgentPid = 0;
    QString Display;  // the X display Wine's windows are on
};
TWineFigures CurrentWineFigures();
// The questions every agent of this process was asked, those of ended agents
// too (a run that takes the machine back ends its agent).
quint64 WineAgentRoundTrips();
// Asks the current machine's agent a no-op question; false when none answers.
bool PingWineAgent();
// What Wine itself says of a window of the window table that mirrors one of
// Wine's: the foreground window, the focus and active window of the window's
// thread (our handles, 0 for windows not mirrored), and whether it is hung.
// False when the window is not Wine's or the agent did not answer.
struct TWineWindowState {
    HWND Foreground = 0;
    HWND Focus = 0;
    HWND Active = 0;
    bool Hung = false;
};
bool WineWindowState(HWND Window, TWineWindowState& State);
// Makes the next read of the current machine's windows and processes ask Wine again.
void RefreshWineMirror();
