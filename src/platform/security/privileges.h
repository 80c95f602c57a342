#pragma once
// The privileges of the program's access token. Which ones the token holds
// is a fact of the machine: SeChangeNotifyPrivilege always (enabled from the
// start), SeBackupPrivilege, SeRestorePrivilege and SeShutdownPrivilege when
// the machine's facts grant them ("user.privileges" of machine.json); every
// other privilege Windows knows is looked up but not held. What the program
// enables lasts while the same machine is current.
#include <QString>

#include "platform/win_types.h"

struct LUID {
    DWORD LowPart = 0;
    LONG HighPart = 0;
};
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes = 0;
};
// One entry is 16 bytes; a longer list follows the first entry.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount = 0;
    LUID_AND_ATTRIBUTES Privileges[1];
};

constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

constexpr LONG ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr LONG ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr LONG ERROR_PRIVILEGE_NOT_HELD = 1314;

// The locally unique id of a privilege by name (any letter case).
// lpSystemName: empty for the local system; another gives ERROR_BAD_NETPATH.
// An unknown name gives ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(const QString& lpSystemName, const QString& lpName, LUID* lpLuid);

// As Windows: the token needs TOKEN_ADJUST_PRIVILEGES (and TOKEN_QUERY for
// PreviousState). Privileges the token holds are enabled or disabled; the call
// still succeeds when some are not held, with the last error
// ERROR_NOT_ALL_ASSIGNED (else ERROR_SUCCESS). PreviousState receives the
// earlier state of those that changed; a buffer too small for it gives
// ERROR_INSUFFICIENT_BUFFER, *ReturnLength the size needed, and changes nothing.
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, const TOKEN_PRIVILEGES* NewState,
                           DWORD BufferLength, TOKEN_PRIVILEGES* PreviousState, DWORD* ReturnLength);

// Whether the program's token holds the privilege, and whether it is enabled now.
bool PrivilegeHeld(const QString& Name);
bool PrivilegeEnabled(const QString& Name);
// Back to the state of a fresh token (tests).
void ResetTokenPrivileges();
