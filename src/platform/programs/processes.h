#pragma once
// The running processes of the current machine (its facts' process table) as
// the 32-bit program sees them: tool-help snapshots, the process-status calls
// and the process's access token.
//
// A process whose path the facts hide (a bare name) cannot be opened
// (ERROR_ACCESS_DENIED), nor can the idle process 0 (ERROR_INVALID_PARAMETER).
// Modules of a 64-bit process are out of reach of the 32-bit program
// (ERROR_PARTIAL_COPY), as on Windows.
#include <QString>
#include <vector>

#include "platform/handles.h"
#include "platform/win_types.h"

using HMODULE = std::uintptr_t;

// CreateToolhelp32Snapshot.
constexpr DWORD TH32CS_SNAPHEAPLIST = 0x00000001;
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;
constexpr DWORD TH32CS_SNAPTHREAD = 0x00000004;
constexpr DWORD TH32CS_SNAPMODULE = 0x00000008;
constexpr DWORD TH32CS_SNAPMODULE32 = 0x00000010;

// OpenProcess.
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;

struct PROCESSENTRY32W {
    DWORD dwSize = 0;
    DWORD cntUsage = 0;
    DWORD th32ProcessID = 0;
    DWORD th32ModuleID = 0;
    DWORD cntThreads = 1;
    DWORD th32ParentProcessID = 0;
    LONG pcPriClassBase = 8;
    DWORD dwFlags = 0;
    QString szExeFile;  // the file name only, as Windows gives it since Vista
};

struct MODULEENTRY32W {
    DWORD dwSize = 0;
    DWORD th32ModuleID = 1;
    DWORD th32ProcessID = 0;
    DWORD GlblcntUsage = 0xFFFF;
    DWORD ProccntUsage = 0xFFFF;
    HMODULE hModule = 0;
    QString szModule;   // the file name
    QString szExePath;  // the full path
};

// A snapshot of the processes (TH32CS_SNAPPROCESS) and, with TH32CS_SNAPMODULE,
// of the modules of th32ProcessID (0: the program itself). Closed with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
BOOL Process32FirstW(HANDLE hSnapshot, PROCESSENTRY32W* lppe);
BOOL Process32NextW(HANDLE hSnapshot, PROCESSENTRY32W* lppe);
BOOL Module32FirstW(HANDLE hSnapshot, MODULEENTRY32W* lpme);
BOOL Module32NextW(HANDLE hSnapshot, MODULEENTRY32W* lpme);

// Fills at most cb / 4 process ids; *lpcbNeeded receives the bytes filled.
BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, DWORD* lpcbNeeded);
// How often the process table was read (EnumProcesses, and snapshots with
// TH32CS_SNAPPROCESS), since the start of the process: for tests and benches.
int ProcessTableReads();
// 0 and the error in GetLastError when the process cannot be opened.
HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
// Module handles, the program file first; *lpcbNeeded receives the bytes all of them need.
BOOL EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, DWORD* lpcbNeeded);
// The full path of a module (0: the program file), cut to nSize - 1
// characters; the length copied, 0 on failure.
DWORD GetModuleFileNameExW(HANDLE hProcess, HMODULE hModule, QString* lpFilename, DWORD nSize);
DWORD GetModuleBaseNameW(HANDLE hProcess, HMODULE hModule, QString* lpBaseName, DWORD nSize);

// The program's own process: a pseudo handle and its id (not in the machine's table).
HANDLE GetCurrentProcess();
// Whether a process runs under WOW64: a 32-bit process on a 64-bit machine,
// the program itself among them. Without a current registry: FALSE and
// ERROR_NOT_READY.
BOOL IsWow64Process(HANDLE hProcess, BOOL* Wow64Process);
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
// A module loaded in the program's own process, by name with or without
// ".dll" (any letter case) or by full path; 0 and ERROR_MOD_NOT_FOUND when not loaded.
HMODULE GetModuleHandleW(const QString& lpModuleName);
// The modules the program has loaded, as full paths in the system folder.
std::vector<QString> LoadedModuleNames();

// --- Security: the program's access token ------------------------------------
constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenGroups = 2, TokenPrivileges = 3 };

struct SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];
};
// A security identifier laid out as Windows keeps it: the sub-authorities follow the header.
struct SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];
};
using PSID = void*;

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
};

constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};

// A thread never has a token of its own here: OpenThreadToken fails with ERROR_NO_TOKEN.
BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, HANDLE* TokenHandle);
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
// The access a token handle was opened with; false when the handle is no token.
bool TokenHandleAccess(HANDLE TokenHandle, DWORD* Access);
// TokenGroups: the user's groups (Everyone, Users, and Administrators for an
// administrator; under user-account control that group is deny-only).
// ERROR_INSUFFICIENT_BUFFER with *ReturnLength set when the buffer is too small.
BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                         void* TokenInformation, DWORD TokenInformationLength, DWORD* ReturnLength);
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* pIdentifierAuthority, BYTE nSubAuthorityCount,
                              DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                              DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                              DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid);
void* FreeSid(PSID pSid);
BOOL EqualSid(PSID pSid1, PSID pSid2);
DWORD GetLengthSid(PSID pSid);
