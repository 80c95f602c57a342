#pragma once
// The program's own process as Windows describes it to itself: the path of
// its program file (a machine fact, by default "%ProgramFiles%\Vexlo\Vexlo.exe")
// with that file's version resource (the build's four numbers), the Windows
// version record, the attached debugger, the error mode and the quit message
// of its message loop.
#include <QString>

#include "platform/win_types.h"

using HMODULE = std::uintptr_t;

// GetVersionExW's record.
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
    QString szCSDVersion;  // the service pack, e.g. "Service Pack 1"
};

// SetErrorMode.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;
constexpr UINT SEM_NOALIGNMENTFAULTEXCEPT = 0x0004;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// hModule 0: the program file's full path, cut to nSize - 1 characters; the
// length copied. 0 and ERROR_NOT_READY without a machine, ERROR_MOD_NOT_FOUND
// for any other module.
DWORD GetModuleFileNameW(HMODULE hModule, QString* lpFilename, DWORD nSize);
// The program file's path on the current machine; empty without a machine.
QString ProgramFilePath();
// The build's version as the program file's version resource gives it.
struct TBuildVersion {
    WORD Major, Minor, Release, Build;
};
TBuildVersion ProgramBuildVersion();
// The version block of the program file (a VS_VERSIONINFO with its fixed
// part) when Filename names it and no such file is in the machine; the
// version calls answer from it. False otherwise.
bool ProgramVersionBlock(const QString& Filename, QByteArray& Block);

// From the registry's "CurrentVersion", "CurrentBuildNumber" and "CSDVersion"
// of HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion, the platform id from
// the machine's facts. FALSE with ERROR_NOT_READY without a machine,
// ERROR_INVALID_PARAMETER for a record of the wrong size.
BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation);

// Why the program runs as a 64-bit process on this 64-bit machine (it has no
// 32-bit half, see TMachine::Wow64Process); empty on every other machine.
QString NativeProcessReason();

// The machine's fact, else whether the host process is being traced.
BOOL IsDebuggerPresent();

// Sets the process's error mode and returns the one before.
UINT SetErrorMode(UINT uMode);
UINT GetErrorMode();

// Posts the quit message to the Qt application's loop (it ends with nExitCode
// once it takes the message) and counts it. A quit message still waiting when
// its run of the program has ended ends no later run's loop.
void PostQuitMessage(int nExitCode);
int PostedQuitMessages();

// The program started anew: the shell was asked to open its own file. The
// process runs the program again once the present run has ended (nothing runs
// on the host). Any thread.
void RequestProgramRestart();
bool ProgramRestartRequested();
// Answers whether a restart was requested and forgets the request.
bool TakeProgramRestartRequest();

// The runs of the program in this process, counted from 0; a call queued in
// one run can tell by it that its run has ended.
int ProgramRun();
// A new run begins as in a new process: the next run number, no quit message
// counted, the error mode 0. The restart request stays.
void BeginProgramRun();
// For tests: the count, the error mode and the restart request back to none.
void ResetProgramProcess();
