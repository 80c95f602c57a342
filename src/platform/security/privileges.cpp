/*
 * Keeps the enabled privileges of the program's token in one process-wide set guarded by GLock.
 * Whether a privilege is held is read from the current machine's facts, while the set records only
 * what is switched on. AdjustTokenPrivileges checks the handle's rights, works out the changes,
 * reports the earlier state and only then alters the set. The set starts afresh when the current
 * machine changes or after a reset.
 */
#include "platform/privileges.h"

#include <QSet>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/processes.h"

namespace {

// Windows' privileges with their ids.
struct TPrivilegeName {
    const char* Name;
    DWORD Id;
};
constexpr TPrivilegeName kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},
    {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeLockMemoryPrivilege", 4},
    {"SeIncreaseQuotaPrivilege", 5},
    {"SeMachineAccountPrivilege", 6},
    {"SeTcbPrivilege", 7},
    {"SeSecurityPrivilege", 8},
    {"SeTakeOwnershipPrivilege", 9},
    {"SeLoadDriverPrivilege", 10},
    {"SeSystemProfilePrivilege", 11},
    {"SeSystemtimePrivilege", 12},
    {"SeProfileSingleProcessPrivilege", 13},
    {"SeIncreaseBasePriorityPrivilege", 14},
    {"SeCreatePagefilePrivilege", 15},
    {"SeCreatePermanentPrivilege", 16},
    {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeAuditPrivilege", 21},
    {"SeSystemEnvironmentPrivilege", 22},
    {"SeChangeNotifyPrivilege", 23},
    {"SeRemoteShutdownPrivilege", 24},
    {"SeUndockPrivilege", 25},
    {"SeSyncAgentPrivilege", 26},
    {"SeEnableDelegationPrivilege", 27},
    {"SeManageVolumePrivilege", 28},
    {"SeImpersonatePrivilege", 29},
    {"SeCreateGlobalPrivilege", 30},
    {"SeTrustedCredManAccessPrivilege", 31},
    {"SeRelabelPrivilege", 32},
    {"SeIncreaseWorkingSetPrivilege", 33},
    {"SeTimeZonePrivilege", 34},
    {"SeCreateSymbolicLinkPrivilege", 35},
};
constexpr DWORD kChangeNotify = 23;
constexpr DWORD kBackup = 17;
constexpr DWORD kRestore = 18;
constexpr DWORD kShutdown = 19;

DWORD IdOf(const QString& Name) {
    for (const TPrivilegeName& p : kPrivileges)
        if (Name.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0) return p.Id;
    // Zero can mean an unknown name because the table's ids start at 2; Held answers false for it.
    return 0;
}

// The enabled privileges of the token, for the machine they were set on.
std::mutex GLock;
const TMachine* GMachine = nullptr;
QSet<DWORD> GEnabled;
// Forces the first Enabled call to fill the set even when no machine is current, where comparing
// the null pointers alone would see no change.
bool GFresh = true;

// Under GLock.
QSet<DWORD>& Enabled() {
    const TMachine* machine = CurrentMachine();
    // Machines are told apart by address and only the latest is remembered, so going to another
    // machine and back also loses what was enabled, once this has run in between.
    if (GFresh || machine != GMachine) {
        GMachine = machine;
        GEnabled = {kChangeNotify};
        GFresh = false;
    }
    return GEnabled;
}

// Reads only the machine's facts and takes no lock, which lets AdjustTokenPrivileges call it while
// holding GLock.
bool Held(DWORD Id) {
    const TMachine* machine = CurrentMachine();
    if (!machine) return false;
    const TMachineFacts& facts = machine->Facts();
    switch (Id) {
        case kChangeNotify:
            return true;
        case kBackup:
            return facts.BackupPrivilege;
        case kRestore:
            return facts.RestorePrivilege;
        case kShutdown:
            return facts.ShutdownPrivilege;
        default:
            return false;
    }
}

BOOL Fail(DWORD Error) {
    SetLastError(Error);
    return 0;
}

DWORD ListSize(DWORD Count) {
    // The structure already contains one entry, so an empty list takes as much room as one entry:
    // 16 bytes for none or one, 28 for two.
    return DWORD(offsetof(TOKEN_PRIVILEGES, Privileges) +
                 std::max<DWORD>(Count, 1) * sizeof(LUID_AND_ATTRIBUTES));
}

}  // namespace

BOOL LookupPrivilegeValueW(const QString& lpSystemName, const QString& lpName, LUID* lpLuid) {
    if (!lpLuid) return Fail(ERROR_INVALID_PARAMETER);
    if (!lpSystemName.isEmpty()) return Fail(ERROR_BAD_NETPATH);
    const DWORD id = IdOf(lpName);
    if (id == 0) return Fail(ERROR_NO_SUCH_PRIVILEGE);
    lpLuid->LowPart = id;
    lpLuid->HighPart = 0;
    return 1;
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, const TOKEN_PRIVILEGES* NewState,
                           DWORD BufferLength, TOKEN_PRIVILEGES* PreviousState, DWORD* ReturnLength) {
    DWORD access = 0;
    if (!TokenHandleAccess(TokenHandle, &access)) return Fail(ERROR_INVALID_HANDLE);
    if (!(access & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
    if (PreviousState && !(access & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
    if (!DisableAllPrivileges && !NewState) return Fail(ERROR_INVALID_PARAMETER);

    std::lock_guard<std::mutex> guard(GLock);
    QSet<DWORD>& enabled = Enabled();
    // The wanted state of each privilege named, in order.
    std::vector<std::pair<DWORD, bool>> wanted;
    bool allAssigned = true;
    if (DisableAllPrivileges) {
        // The ids are copied out first because the set must not change while it is being walked.
        // NewState is ignored in this mode, and SeChangeNotifyPrivilege is switched off too.
        for (DWORD id : enabled) wanted.emplace_back(id, false);
    } else {
        for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& entry = NewState->Privileges[i];
            // Known ids fit in the low part, so any other high part becomes 0, which is never
            // held. Such an entry is skipped and the rest still take effect.
            const DWORD id = entry.Luid.HighPart == 0 ? entry.Luid.LowPart : 0;
            if (!Held(id)) {
                allAssigned = false;
                continue;
            }
            wanted.emplace_back(id, (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0);
        }
    }
    std::vector<std::pair<DWORD, bool>> changes;
    // Only real changes are kept: enabling a privilege that is already on appears neither in
    // PreviousState nor in the size needed.
    for (const auto& [id, on] : wanted)
        if (enabled.contains(id) != on) changes.emplace_back(id, on);

    if (PreviousState || ReturnLength) {
        const DWORD need = ListSize(DWORD(changes.size()));
        if (ReturnLength) *ReturnLength = need;
        // This must come before the set is touched, so that a call with too small a buffer changes
        // nothing. A caller passing only ReturnLength gets the size and the changes are still
        // made.
        if (PreviousState && BufferLength < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (PreviousState) {
        // Entries after the first lie beyond the declared one-element array, so the list is
        // written by byte offset.
        auto* bytes = reinterpret_cast<unsigned char*>(PreviousState);
        const DWORD count = DWORD(changes.size());
        std::memcpy(bytes, &count, sizeof count);
        for (size_t i = 0; i < changes.size(); ++i) {
            LUID_AND_ATTRIBUTES before;
            before.Luid.LowPart = changes[i].first;
            // A change to on means the privilege was off, so the opposite state is stored. Passing
            // the filled structure back as NewState therefore undoes the call.
            before.Attributes = changes[i].second ? 0 : SE_PRIVILEGE_ENABLED;
            std::memcpy(bytes + offsetof(TOKEN_PRIVILEGES, Privileges) + i * sizeof(LUID_AND_ATTRIBUTES),
                        &before, sizeof before);
        }
    }
    for (const auto& [id, on] : changes) {
        if (on)
            enabled.insert(id);
        else
            enabled.remove(id);
    }
    // The last error is set on success as well, since a return of 1 does not tell whether every
    // named privilege was held.
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return 1;
}

bool PrivilegeHeld(const QString& Name) {
    return Held(IdOf(Name));
}

bool PrivilegeEnabled(const QString& Name) {
    const DWORD id = IdOf(Name);
    // Being in the set is not enough; the machine's facts must also grant the privilege.
    if (!Held(id)) return false;
    std::lock_guard<std::mutex> guard(GLock);
    return Enabled().contains(id);
}

void ResetTokenPrivileges() {
    std::lock_guard<std::mutex> guard(GLock);
    // The set is rebuilt by the next Enabled call, not here.
    GFresh = true;
}
