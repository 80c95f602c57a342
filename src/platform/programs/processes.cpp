/*
 * Answers Win32's process, module, token and SID calls from the current machine's launcher records
 * and facts. A snapshot copies the running records into a handle object, and the First and Next
 * calls walk that copy with a cursor kept beside it; an opened process handle shares its record
 * instead. Module handles are not stored anywhere: they are worked out from a module's place in
 * its list, so they hold only while the list keeps its order. Failures leave their reason in the
 * last error.
 */
#include "platform/processes.h"

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/program_launcher_internal.h"

namespace {

// Counts the requests for the process table, by snapshot or by EnumProcesses, even those that fail
// for want of a machine. Atomic, so calls from several threads lose no count.
std::atomic<int> GProcessTableReads{0};

// Pseudo handles, matched by value: ProcessOf and OpenThreadToken compare with them before or
// instead of looking in the handle table.
constexpr HANDLE kCurrentProcess = ~HANDLE(0);
constexpr HANDLE kCurrentThread = ~HANDLE(1);
constexpr DWORD kOwnProcessId = 0x1F00;
// Module handles are the module's place in the process's list, plus a base.
constexpr HMODULE kModuleBase = 0x00400000;
constexpr HMODULE kModuleStride = 0x00010000;
// Lies below kModuleBase, so it cannot be taken for a place in a module list.
constexpr HMODULE kProgramModule = 0x00010000;

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

// Sets the error and gives FALSE in one step; in the helpers that return bool the value converts
// to false.
BOOL Fail(DWORD Error) {
    SetLastError(Error);
    return kFalse;
}

QString FileNamePart(const QString& Path) {
    const qsizetype at = Path.lastIndexOf(u'\\');
    return at < 0 ? Path : Path.mid(at + 1);
}

// A process whose path is a bare name has no program file to show, and OpenProcess and FillModules
// refuse it with ERROR_ACCESS_DENIED.
bool HasFolder(const QString& Path) {
    return Path.contains(u'\\');
}

// The modules of a process of the facts: its module list, or the program file alone.
QStringList ModulesOf(const TMachineProcess& Process) {
    if (!Process.Modules.isEmpty()) return Process.Modules;
    return HasFolder(Process.ExePath) ? QStringList{Process.ExePath} : QStringList();
}

// A running process: one of the facts' or one the launcher started.
std::shared_ptr<TProcessRecord> FindRecord(DWORD Pid) {
    TProgramLauncher* launcher = CurrentLauncher();
    return launcher ? launcher->Find(Pid) : nullptr;
}

std::vector<std::shared_ptr<TProcessRecord>> RunningRecords() {
    TProgramLauncher* launcher = CurrentLauncher();
    return launcher ? launcher->Running() : std::vector<std::shared_ptr<TProcessRecord>>();
}

// Holds copies, so programs that start or end later do not change a walk under way. The cursors
// belong to the object, so all users of one handle move the same ones.
class TSnapshot final : public THandleObject {
public:
    std::vector<PROCESSENTRY32W> Processes;
    std::vector<MODULEENTRY32W> Modules;
    size_t NextProcess = 0;
    size_t NextModule = 0;
};

class TTokenObject final : public THandleObject {
public:
    bool Administrator = false;
    DWORD Access = 0;
};

std::vector<MODULEENTRY32W> ModuleEntries(DWORD Pid, const QStringList& Paths) {
    std::vector<MODULEENTRY32W> entries;
    for (qsizetype i = 0; i < Paths.size(); ++i) {
        MODULEENTRY32W entry;
        entry.dwSize = sizeof(MODULEENTRY32W);
        entry.th32ProcessID = Pid;
        // Place 2 becomes 0x00400000 + 2 * 0x00010000 = 0x00420000. EnumProcessModules and
        // GetModuleHandleW use the same formula and ModuleText reverses it, so a change here must
        // be made in all of them.
        entry.hModule = kModuleBase + HMODULE(i) * kModuleStride;
        entry.szModule = FileNamePart(Paths[i]);
        entry.szExePath = Paths[i];
        entries.push_back(entry);
    }
    return entries;
}

QStringList OwnModules() {
    QStringList paths;
    for (const QString& path : LoadedModuleNames()) paths << path;
    return paths;
}

// Id 0 means the calling program, as in Windows. Its modules come from OwnModules, since it is
// answered without a launcher record.
bool FillModules(TSnapshot& Snapshot, DWORD Pid) {
    if (Pid == 0 || Pid == kOwnProcessId) {
        Snapshot.Modules = ModuleEntries(kOwnProcessId, OwnModules());
        return true;
    }
    const std::shared_ptr<TProcessRecord> record = FindRecord(Pid);
    if (!record) return Fail(ERROR_INVALID_PARAMETER);
    const TMachineProcess& process = record->Process;
    // The program counts as a 32-bit one, and Windows gives such a caller ERROR_PARTIAL_COPY for
    // the modules of a 64-bit process; ModulePaths does the same.
    if (process.Is64Bit) return Fail(ERROR_PARTIAL_COPY);
    if (!HasFolder(process.ExePath)) return Fail(ERROR_ACCESS_DENIED);
    Snapshot.Modules = ModuleEntries(Pid, ModulesOf(process));
    return true;
}

// Serves both lists of a snapshot: the member pointers choose the vector and the cursor that
// belongs to it. First sets the cursor back to the start, so one handle can be walked again and
// again.
template <class T>
BOOL NextEntry(HANDLE hSnapshot, T* Entry, std::vector<T> TSnapshot::*List, size_t TSnapshot::*Next,
               bool First) {
    auto snapshot = LookupHandleAs<TSnapshot>(hSnapshot);
    if (!snapshot || !Entry) return Fail(ERROR_INVALID_HANDLE);
    // The caller sets dwSize before each call. The check stands before the cursor is touched, so a
    // refused call skips no entry.
    if (Entry->dwSize < sizeof(T)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (First) (*snapshot).*Next = 0;
    const std::vector<T>& list = (*snapshot).*List;
    size_t& next = (*snapshot).*Next;
    // The cursor stays at the end: after three entries each further Next call fails here again. An
    // empty list fails here at First.
    if (next >= list.size()) return Fail(ERROR_NO_MORE_FILES);
    *Entry = list[next++];
    return kTrue;
}

// For the pseudo handle a new object is made up on each call, with just the rights ModulePaths
// asks for; any other handle must be a process object in the handle table.
std::shared_ptr<TProcessObject> ProcessOf(HANDLE hProcess) {
    if (hProcess == kCurrentProcess) {
        auto own = std::make_shared<TProcessObject>();
        own->Record = std::make_shared<TProcessRecord>();
        own->Record->Process.Pid = kOwnProcessId;
        own->Record->Process.Modules = OwnModules();
        own->Record->Process.ExePath = own->Record->Process.Modules.value(0);
        own->Access = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
        return own;
    }
    return LookupHandleAs<TProcessObject>(hProcess);
}

// The module list of an opened process, or an error left in GetLastError.
bool ModulePaths(HANDLE hProcess, QStringList& Paths) {
    auto object = ProcessOf(hProcess);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    // PROCESS_VM_READ alone is not enough: one of the two query rights must come with it. The bits
    // are those the caller named in OpenProcess, which stores them as given.
    if (!(object->Access & PROCESS_VM_READ) ||
        !(object->Access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)))
        return Fail(ERROR_ACCESS_DENIED);
    if (object->Record->Process.Is64Bit) return Fail(ERROR_PARTIAL_COPY);
    Paths = ModulesOf(object->Record->Process);
    return true;
}

// Size counts the terminator, so at most Size - 1 characters are kept: "kernel32.dll" with Size 9
// becomes "kernel32" and 8 is returned. A cut text is still a success; 0 with an error comes from
// a missing buffer or no room.
DWORD CopyCut(const QString& Text, QString* Buffer, DWORD Size) {
    if (!Buffer || Size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    *Buffer = Text.left(qsizetype(Size) - 1);
    return DWORD(Buffer->size());
}

DWORD ModuleText(HANDLE hProcess, HMODULE hModule, QString* Buffer, DWORD Size, bool BaseName) {
    QStringList paths;
    if (!ModulePaths(hProcess, paths)) return 0;
    qsizetype at = 0;
    // Handle 0 stands for the first module. Others must lie on a stride: 0x00430000 gives
    // 0x00030000 / 0x00010000 = place 3, while 0x00430001 is refused.
    if (hModule != 0) {
        if (hModule < kModuleBase || (hModule - kModuleBase) % kModuleStride != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        at = qsizetype((hModule - kModuleBase) / kModuleStride);
    }
    if (at >= paths.size()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CopyCut(BaseName ? FileNamePart(paths[at]) : paths[at], Buffer, Size);
}

// The SIDs of the token's groups, each as its authority and sub-authorities.
struct TGroupSid {
    // The last of the six authority bytes; WriteSid leaves the other five zero.
    BYTE Authority;
    std::vector<DWORD> Subs;
    DWORD Attributes;
};

std::vector<TGroupSid> TokenGroupSids(bool Administrator) {
    const DWORD on = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    // S-1-1-0 (Everyone) and S-1-5-32-545 (Users) are in every token. S-1-5-32-544
    // (Administrators) is added for an administrator alone, so a caller learns its standing by
    // looking for that group.
    std::vector<TGroupSid> groups = {{1, {0}, on},
                                     {5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}, on}};
    if (Administrator) groups.push_back({5, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, on});
    groups.push_back({5, {4}, on});   // INTERACTIVE
    groups.push_back({5, {11}, on});  // Authenticated Users
    return groups;
}

// The header before the sub-authorities takes 8 bytes and each sub-authority 4, so a SID with two
// is 8 + 2 * 4 = 16 bytes long.
DWORD SidLength(size_t SubCount) {
    return DWORD(offsetof(SID, SubAuthority) + SubCount * sizeof(DWORD));
}

// The caller provides SidLength(Subs.size()) bytes at At. The sub-authorities are copied apart
// from the header because the SID structure itself declares room for one only.
void WriteSid(BYTE* At, BYTE Authority, const std::vector<DWORD>& Subs) {
    SID header{};
    header.Revision = 1;
    header.SubAuthorityCount = BYTE(Subs.size());
    header.IdentifierAuthority.Value[5] = Authority;
    std::memcpy(At, &header, offsetof(SID, SubAuthority));
    std::memcpy(At + offsetof(SID, SubAuthority), Subs.data(), Subs.size() * sizeof(DWORD));
}

// Lays out the table of groups first and the SIDs behind it in the same buffer. The table's
// entries point into that buffer, so they are good only while it lives, and a byte copy of it
// elsewhere would still point to the old place.
BOOL FillTokenGroups(bool Administrator, void* Buffer, DWORD Length, DWORD* ReturnLength) {
    const std::vector<TGroupSid> groups = TokenGroupSids(Administrator);
    const size_t table = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    size_t needed = table;
    // Each SID is rounded up to 8 bytes: one sub-authority makes 12 bytes, which take 16. The
    // writing loop below must step by the same amount, or the SIDs would no longer fit the size
    // reported.
    for (const TGroupSid& group : groups) needed += (SidLength(group.Subs.size()) + 7) & ~size_t(7);
    // Set before the room is checked, so a caller can ask first without a buffer and then call
    // again with one of this size.
    if (ReturnLength) *ReturnLength = DWORD(needed);
    if (!Buffer || Length < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    BYTE* bytes = static_cast<BYTE*>(Buffer);
    auto* result = static_cast<TOKEN_GROUPS*>(Buffer);
    result->GroupCount = DWORD(groups.size());
    size_t at = table;
    for (size_t i = 0; i < groups.size(); ++i) {
        WriteSid(bytes + at, groups[i].Authority, groups[i].Subs);
        SID_AND_ATTRIBUTES entry{bytes + at, groups[i].Attributes};
        std::memcpy(bytes + offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES), &entry,
                    sizeof(entry));
        at += (SidLength(groups[i].Subs.size()) + 7) & ~size_t(7);
    }
    return kTrue;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
    if (dwFlags & TH32CS_SNAPPROCESS) ++GProcessTableReads;
    TMachine* machine = CurrentMachine();
    if (!machine) {
        SetLastError(ERROR_NOT_READY);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<TSnapshot>();
    if (dwFlags & TH32CS_SNAPPROCESS)
        for (const auto& record : RunningRecords()) {
            const TMachineProcess& process = record->Process;
            PROCESSENTRY32W entry;
            entry.dwSize = sizeof(PROCESSENTRY32W);
            entry.th32ProcessID = process.Pid;
            entry.th32ParentProcessID = process.ParentPid;
            entry.szExeFile = FileNamePart(process.ExePath);
            snapshot->Processes.push_back(entry);
        }
    // One snapshot can hold both lists. The process id matters for the modules only, but when they
    // fail the whole snapshot is dropped, the process list with it.
    if ((dwFlags & (TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32)) && !FillModules(*snapshot, th32ProcessID))
        return INVALID_HANDLE_VALUE;
    return AllocateHandle(snapshot);
}

BOOL Process32FirstW(HANDLE hSnapshot, PROCESSENTRY32W* lppe) {
    return NextEntry(hSnapshot, lppe, &TSnapshot::Processes, &TSnapshot::NextProcess, true);
}

BOOL Process32NextW(HANDLE hSnapshot, PROCESSENTRY32W* lppe) {
    return NextEntry(hSnapshot, lppe, &TSnapshot::Processes, &TSnapshot::NextProcess, false);
}

BOOL Module32FirstW(HANDLE hSnapshot, MODULEENTRY32W* lpme) {
    return NextEntry(hSnapshot, lpme, &TSnapshot::Modules, &TSnapshot::NextModule, true);
}

BOOL Module32NextW(HANDLE hSnapshot, MODULEENTRY32W* lpme) {
    return NextEntry(hSnapshot, lpme, &TSnapshot::Modules, &TSnapshot::NextModule, false);
}

int ProcessTableReads() {
    return GProcessTableReads.load();
}

BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, DWORD* lpcbNeeded) {
    ++GProcessTableReads;
    TMachine* machine = CurrentMachine();
    if (!machine) return Fail(ERROR_NOT_READY);
    if (!lpidProcess || !lpcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    Q_UNUSED(machine);
    const auto processes = RunningRecords();
    const DWORD room = cb / sizeof(DWORD);
    DWORD filled = 0;
    // Short room is no error: cb 10 has room for two whole ids, and with more processes running
    // the size returned is 8, the bytes written. A caller that finds its room filled should try
    // again with more.
    for (; filled < room && filled < DWORD(processes.size()); ++filled)
        lpidProcess[filled] = processes[filled]->Process.Pid;
    *lpcbNeeded = filled * DWORD(sizeof(DWORD));
    return kTrue;
}

HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
    Q_UNUSED(bInheritHandle);
    if (!CurrentMachine()) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    // Id 0 is refused without a lookup, with the same error as an unknown id.
    const std::shared_ptr<TProcessRecord> record = dwProcessId == 0 ? nullptr : FindRecord(dwProcessId);
    if (!record) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!HasFolder(record->Process.ExePath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    auto object = std::make_shared<TProcessObject>();
    // Shared, not copied: the record lives at least as long as this object, and changes made to it
    // later show through the handle.
    object->Record = record;
    object->Access = dwDesiredAccess;
    return AllocateHandle(object);
}

BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded) {
    QStringList paths;
    if (!ModulePaths(hProcess, paths)) return kFalse;
    if (!lpcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    *lpcbNeeded = DWORD(paths.size()) * DWORD(sizeof(HMODULE));
    // The size returned above is what the full list needs, not what is written here as in
    // EnumProcesses; when it is more than cb, the caller needs a larger array. With cb 0 the array
    // is not touched.
    const DWORD room = cb / sizeof(HMODULE);
    for (DWORD i = 0; i < room && i < DWORD(paths.size()); ++i)
        lphModule[i] = kModuleBase + HMODULE(i) * kModuleStride;
    return kTrue;
}

DWORD GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, QString* lpFilename, DWORD nSize) {
    return ModuleText(hProcess, hModule, lpFilename, nSize, false);
}

DWORD GetModuleBaseNameW(HANDLE hProcess, HMODULE hModule, QString* lpBaseName, DWORD nSize) {
    return ModuleText(hProcess, hModule, lpBaseName, nSize, true);
}

HANDLE GetCurrentProcess() {
    return kCurrentProcess;
}

BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process) {
    if (!Wow64Process) return Fail(ERROR_INVALID_PARAMETER);
    const TMachineRegistry* registry = CurrentRegistry();
    if (!registry) return Fail(ERROR_NOT_READY);
    auto object = ProcessOf(hProcess);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    // TRUE needs a 64-bit machine and a process that is not 64-bit; for the program itself the
    // registry's Wow64Process must agree as well.
    const bool own = object->Record->Process.Pid == kOwnProcessId;
    *Wow64Process =
        registry->Is64BitMachine() && !object->Record->Process.Is64Bit && (!own || registry->Wow64Process())
            ? kTrue
            : 0;
    return kTrue;
}

HANDLE GetCurrentThread() {
    return kCurrentThread;
}

DWORD GetCurrentProcessId() {
    return kOwnProcessId;
}

std::vector<QString> LoadedModuleNames() {
    QString system;
    // Without this fallback a failed call would leave paths with no folder in front, such as
    // "\kernel32.dll".
    if (GetSystemDirectoryW(&system, MAX_PATH) == 0) system = QStringLiteral("C:\\windows\\system32");
    std::vector<QString> names;
    // The order matters, since a module's place becomes its handle: ntdll.dll at place 1 is
    // 0x00410000. A name put in anywhere but at the end shifts the handles of those after it.
    for (const char* name : {"kernel32.dll", "ntdll.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                             "shell32.dll", "shlwapi.dll", "ole32.dll", "comctl32.dll", "version.dll"})
        names.push_back(system + u'\\' + QLatin1String(name));
    return names;
}

HMODULE GetModuleHandleW(const QString& lpModuleName) {
    const std::vector<QString> names = LoadedModuleNames();
    if (lpModuleName.isEmpty()) return kProgramModule;
    QString wanted = lpModuleName;
    // Only the file name is searched for a dot, so one in a folder's name does not count. "user32"
    // becomes "user32.dll", found at place 2, and gives 0x00420000.
    if (!FileNamePart(wanted).contains(u'.')) wanted += QStringLiteral(".dll");
    for (size_t i = 0; i < names.size(); ++i) {
        // A bare name is compared with file names alone; a name with a folder must match the full
        // path.
        const QString& candidate = HasFolder(wanted) ? names[i] : FileNamePart(names[i]);
        if (candidate.compare(wanted, Qt::CaseInsensitive) == 0)
            return kModuleBase + HMODULE(i) * kModuleStride;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

// Never succeeds: no thread has a token of its own here. For the current thread ERROR_NO_TOKEN
// says so, the usual sign for a caller to go on to OpenProcessToken.
BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, HANDLE* TokenHandle) {
    Q_UNUSED(DesiredAccess);
    Q_UNUSED(OpenAsSelf);
    if (!TokenHandle) return Fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = 0;
    if (ThreadHandle != kCurrentThread) return Fail(ERROR_INVALID_HANDLE);
    return Fail(ERROR_NO_TOKEN);
}

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle) {
    if (!TokenHandle) return Fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = 0;
    TMachine* machine = CurrentMachine();
    if (!machine) return Fail(ERROR_NOT_READY);
    if (ProcessHandle != kCurrentProcess) return Fail(ERROR_ACCESS_DENIED);
    auto token = std::make_shared<TTokenObject>();
    // Copied at this moment, so a later change of the machine's facts does not alter a token
    // already open.
    token->Administrator = machine->Facts().Administrator;
    token->Access = DesiredAccess;
    *TokenHandle = AllocateHandle(token);
    return kTrue;
}

bool TokenHandleAccess(HANDLE TokenHandle, DWORD* Access) {
    auto token = LookupHandleAs<TTokenObject>(TokenHandle);
    if (!token) return false;
    if (Access) *Access = token->Access;
    return true;
}

BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                         void* TokenInformation, DWORD TokenInformationLength, DWORD* ReturnLength) {
    auto token = LookupHandleAs<TTokenObject>(TokenHandle);
    if (!token) return Fail(ERROR_INVALID_HANDLE);
    if (TokenInformationClass != TokenGroups) return Fail(ERROR_INVALID_PARAMETER);
    return FillTokenGroups(token->Administrator, TokenInformation, TokenInformationLength, ReturnLength);
}

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid) {
    if (!pIdentifierAuthority || !pSid || nSubAuthorityCount > 8) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD all[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                          nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    // Allocated with new[], so it must be given back through FreeSid. All eight sub-authority
    // parameters are passed in, but only the first nSubAuthorityCount are copied.
    BYTE* bytes = new BYTE[SidLength(nSubAuthorityCount)];
    SID header{};
    header.Revision = 1;
    header.SubAuthorityCount = nSubAuthorityCount;
    header.IdentifierAuthority = *pIdentifierAuthority;
    std::memcpy(bytes, &header, offsetof(SID, SubAuthority));
    std::memcpy(bytes + offsetof(SID, SubAuthority), all, nSubAuthorityCount * sizeof(DWORD));
    *pSid = bytes;
    return kTrue;
}

// Accepts null, which delete[] ignores. The SIDs in a GetTokenInformation result must not come
// here: they are part of the caller's buffer and were not allocated singly.
void* FreeSid(PSID pSid) {
    delete[] static_cast<BYTE*>(pSid);
    return nullptr;
}

DWORD GetLengthSid(PSID pSid) {
    if (!pSid) return 0;
    // Byte 1 of a SID is its sub-authority count, from which the length follows.
    return SidLength(static_cast<const BYTE*>(pSid)[1]);
}

BOOL EqualSid(PSID pSid1, PSID pSid2) {
    if (!pSid1 || !pSid2) return kFalse;
    const DWORD length = GetLengthSid(pSid1);
    // Lengths are compared first, so memcmp stays inside both SIDs: S-1-5-11 has 12 bytes and
    // S-1-5-32-545 has 16, and they differ without a look at the bytes.
    return length == GetLengthSid(pSid2) && std::memcmp(pSid1, pSid2, length) == 0;
}
