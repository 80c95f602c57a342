#pragma once
// Ending the Windows session. The machine is a folder, so nothing ends: each
// call is written to the session journal, which tests read, and a granted
// restart, shut-down or log-off is shown to the user in a message box.
#include <QString>
#include <vector>

#include "platform/win_types.h"

constexpr UINT EWX_LOGOFF = 0x00000000;
constexpr UINT EWX_SHUTDOWN = 0x00000001;
constexpr UINT EWX_REBOOT = 0x00000002;
constexpr UINT EWX_FORCE = 0x00000004;
constexpr UINT EWX_POWEROFF = 0x00000008;
constexpr UINT EWX_FORCEIFHUNG = 0x00000010;

// One call of ExitWindowsEx as the journal keeps it.
struct TSessionEnd {
    UINT Flags = 0;
    DWORD Reason = 0;
    bool Granted = false;  // false: the shutdown privilege was not enabled
};

// As Windows: a shut-down, restart or power-off needs SeShutdownPrivilege
// enabled in the program's token, else FALSE with ERROR_PRIVILEGE_NOT_HELD;
// a log-off needs none. Without a machine: FALSE with ERROR_NOT_READY.
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

// Another program of the machine (a stand-in) ended the session with its
// own rights: journalled as granted; nothing is shown, since that program
// would have done the asking.
void RecordProgramSessionEnd(UINT Flags, DWORD Reason);

// What a granted call with these flags would do, in words.
QString SessionEndText(UINT Flags);

// Every call since the last clearing, in order.
std::vector<TSessionEnd> SessionEndJournal();
void ClearSessionEndJournal();
