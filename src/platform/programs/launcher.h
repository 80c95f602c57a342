#pragma once
// Starting, awaiting and ending programs on the current machine, with
// Win32's calls. What runs is the launcher's (program_launcher_internal.h):
// a scripted stand-in program, or nothing (ERROR_BAD_EXE_FORMAT for a file
// the machine cannot run, a real Windows program where no Wine serves the
// machine, a damaged script); nothing ever runs on the host.
//
// Started programs act in their turns on the main thread, when the program
// pumps its messages, sleeps, sends to their windows or waits for them. On
// the virtual clock a wait moves the clock to the next moment something is
// due, so an uninstall takes no real time.
#include <QString>
#include <functional>

#include "platform/processes.h"
#include "platform/win_types.h"

// The first line of a scripted stand-in program's file (the format is the
// platform's own; a file that starts so runs as a stand-in).
inline constexpr const char* kStandInMarker = "VEXLO STAND-IN 1";

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD PROCESS_NAME_NATIVE = 0x00000001;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// CreateProcessW's flags the launcher knows (the others are accepted and have no effect).
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

struct STARTUPINFOW {
    DWORD cb = sizeof(STARTUPINFOW);
    QString lpDesktop;
    QString lpTitle;
    DWORD dwX = 0, dwY = 0, dwXSize = 0, dwYSize = 0;
    DWORD dwXCountChars = 0, dwYCountChars = 0, dwFillAttribute = 0;
    DWORD dwFlags = 0;
    WORD wShowWindow = 0;
    HANDLE hStdInput = 0, hStdOutput = 0, hStdError = 0;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = 0;
    HANDLE hThread = 0;
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Starts a program; the program file is found from lpApplicationName, or
// from the first token of lpCommandLine, by Windows' rules
// (platform/command_line.h). FALSE with ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_ACCESS_DENIED (a folder),
// ERROR_BAD_EXE_FORMAT (a file the machine cannot run), ERROR_DIRECTORY (a
// current folder that is missing), ERROR_NOT_ENOUGH_MEMORY (the machine's
// process limit) or ERROR_NOT_READY (no machine); CreateProcessFailureReason
// says why in words. Both handles are closed with CloseHandle.
BOOL CreateProcessW(const QString& lpApplicationName, const QString& lpCommandLine,
                    const void* lpProcessAttributes, const void* lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, const void* lpEnvironment, const QString& lpCurrentDirectory,
                    const STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
// Why the calling thread's last CreateProcessW failed, for a log; empty after a success.
QString CreateProcessFailureReason();

// Needs PROCESS_TERMINATE; FALSE with ERROR_ACCESS_DENIED for a process that
// has ended, the system's own processes and the program itself.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
// STILL_ACTIVE while the process runs.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);
// A process or thread handle: WAIT_OBJECT_0 once it has ended, WAIT_TIMEOUT
// when the time passed first, WAIT_FAILED with ERROR_INVALID_HANDLE. On the
// virtual clock a wait that nothing can end any more (no timer of the
// clock's is due, no message waits) ends with WAIT_TIMEOUT at once instead of
// holding the program for ever, INFINITE or not.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// 0 once the process waits for input (or has ended), WAIT_TIMEOUT while it is
// still busy starting, WAIT_FAILED for a handle that is no process.
DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
// Creation and exit times on the platform clock; a running process's exit time is zero.
BOOL GetProcessTimes(HANDLE hProcess, FILETIME* lpCreationTime, FILETIME* lpExitTime, FILETIME* lpKernelTime,
                     FILETIME* lpUserTime);
// The program file's full path (flags 0) or its device form (PROCESS_NAME_NATIVE);
// *lpdwSize holds the room in characters with the terminator and receives the
// length without it. ERROR_INSUFFICIENT_BUFFER when the room is too small.
BOOL QueryFullProcessImageNameW(HANDLE hProcess, DWORD dwFlags, QString* lpExeName, DWORD* lpdwSize);

// Takes the machine back from whatever ran programs in it. The stand-ins keep
// nothing outside the machine's own state; Wine is ended (its agent, then,
// within a bounded wait, its server) and the machine read again as Wine left
// it. When programs that are not ours (the user's own) keep Wine's server up,
// the machine stays lent and its registry is taken as Wine holds it, every
// change then made in Wine too, and Error says so. False with why (Wine
// neither ended nor gave its registry); the machine stays lent then.
bool ReclaimMachine(QString& Error);
// Whether the current machine is lent to what runs its programs (Wine) so that
// a change asked for now would first wait for it to give the machine back.
bool MachineLent();
// Called on the main thread before the current machine is lent: the
// program's own threads that read the machine end first, since taking it
// back replaces the registry, facts and environment they read. Empty: none.
void SetBeforeLendHook(std::function<void()> Hook);

// Gives the current machine's running programs their turn (on the main
// thread only); the message pump, sleeps and waits call it.
void RunProgramsTurn();
