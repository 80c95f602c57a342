/*
 * Offers the Win32 process calls on top of the current machine's TProgramLauncher. CreateProcessW
 * has the launcher start a program and wraps the resulting record in a process and a thread
 * handle; the other process calls go from a handle back to that shared record. Programs advance in
 * the turns that WaitUntil gives them, so a wait is also what drives them forward. Failures are
 * reported through the thread's last error, and a failed start also leaves a reason in words.
 */
#include "platform/launcher.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/message_pump.h"
#include "platform/program_launcher_internal.h"
#include "platform/program_process.h"
#include "platform/threads.h"
#include "platform/timer.h"

namespace {

constexpr HANDLE kCurrentProcess = ~HANDLE(0);
constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;
// A wait for ever on the virtual clock still ends after this much time of it,
// so that a timer that fires again and again cannot hold the program.
constexpr qint64 kLongestVirtualWait = qint64(24) * 3600 * 1000;
// Between two looks on the real clock.
constexpr DWORD kRealStep = 10;
// Turns in a row without time passing before a wait takes the programs for
// a loop that never settles (a program starting copies of itself for ever).
constexpr int kMostTurnsWithoutTime = 10000;

// One per thread, so the reason must be read on the thread that called CreateProcessW, before its
// next call there.
thread_local QString GFailureReason;

BOOL Fail(DWORD Error) {
    SetLastError(Error);
    return kFalse;
}

bool MayQuery(DWORD Access) {
    return (Access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) != 0 ||
           (Access & PROCESS_ALL_ACCESS) == PROCESS_ALL_ACCESS || (Access & MAXIMUM_ALLOWED) != 0;
}

bool MayTerminate(DWORD Access) {
    return (Access & PROCESS_TERMINATE) != 0 || (Access & MAXIMUM_ALLOWED) != 0;
}

// The record behind a process or thread handle, or nullptr.
std::shared_ptr<TProcessRecord> WaitableRecord(HANDLE Handle) {
    // A thread handle leads to the record of its whole process, so waiting for either handle ends
    // at the same moment.
    if (auto process = LookupHandleAs<TProcessObject>(Handle)) return process->Record;
    if (auto thread = LookupHandleAs<TThreadObject>(Handle)) return thread->Record;
    return nullptr;
}

// A record the launcher no longer finds by its process id counts as ended, even if its flag still
// says running. With no launcher, the flag alone decides.
bool HasEnded(const std::shared_ptr<TProcessRecord>& Record) {
    TProgramLauncher* launcher = CurrentLauncher();
    if (!launcher) return !Record->Running;
    return !launcher->Find(Record->Process.Pid) || !Record->Running;
}

// Waits until Done holds or the time passes; programs get their turns meanwhile.
DWORD WaitUntil(const std::function<bool()>& Done, DWORD Milliseconds) {
    const DWORD start = GetTickCount();
    auto* clock = dynamic_cast<TVirtualClock*>(&PlatformClock());
    int turnsWithoutTime = 0;
    for (;;) {
        RunProgramsTurn();
        // Checked after a turn and before the time limit, so a wait of 0 milliseconds still runs
        // the programs once and can report success.
        if (Done()) return WAIT_OBJECT_0;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32.
        const DWORD waited = GetTickCount() - start;
        if (Milliseconds != INFINITE && waited >= Milliseconds) return WAIT_TIMEOUT;
        // On the main thread a virtual clock is moved from one due timer to the next; other
        // threads, and a real clock, poll in the branch below.
        if (clock && IsMainThread()) {
            const qint64 remaining = Milliseconds == INFINITE ? kLongestVirtualWait - qint64(waited)
                                                              : qint64(Milliseconds) - qint64(waited);
            if (remaining <= 0) return WAIT_TIMEOUT;
            const qint64 now = clock->Elapsed();
            qint64 due = 0;
            TProgramLauncher* launcher = CurrentLauncher();
            // While programs have work they get further turns with no time passing. The 10000th
            // such turn in a row falls through, so time moves on and the limit can be reached.
            if (launcher && launcher->HasWork() && ++turnsWithoutTime < kMostTurnsWithoutTime) continue;
            turnsWithoutTime = 0;
            // With no timer due before the limit, a finite wait sleeps the rest so that the clock
            // shows its full length; an endless one gives up at once.
            if (!NextDueTimer(clock, now + remaining, due)) {
                // Nothing that is due can change anything any more.
                if (Milliseconds != INFINITE) Sleep(DWORD(remaining));
                return WAIT_TIMEOUT;
            }
            // At least 1 millisecond, or a timer already due would leave the clock standing and
            // the loop without progress.
            Sleep(DWORD(std::max<qint64>(1, due - now)));
        } else {
            ProcessMessages();
            // Never negative, as the time limit was checked above. A wait of 25 ms sleeps at most
            // 10, 10 and then 5.
            const DWORD left = Milliseconds == INFINITE ? kRealStep : Milliseconds - waited;
            Sleep(std::min(left, kRealStep));
        }
    }
}

FILETIME Zero() {
    return FILETIME();
}

}  // namespace

// The attributes, handle inheritance, creation flags and environment have no effect, and the
// start-up record is only checked for null. On success the caller receives two handles; on failure
// lpProcessInformation is left untouched.
BOOL CreateProcessW(const QString& lpApplicationName, const QString& lpCommandLine,
                    const void* lpProcessAttributes, const void* lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, const void* lpEnvironment, const QString& lpCurrentDirectory,
                    const STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation) {
    Q_UNUSED(lpProcessAttributes);
    Q_UNUSED(lpThreadAttributes);
    Q_UNUSED(bInheritHandles);
    Q_UNUSED(dwCreationFlags);
    Q_UNUSED(lpEnvironment);
    GFailureReason.clear();
    TProgramLauncher* launcher = CurrentLauncher();
    if (!launcher) {
        GFailureReason = QStringLiteral("no machine is open");
        return Fail(ERROR_NOT_READY);
    }
    if (!lpStartupInfo || !lpProcessInformation) {
        GFailureReason = QStringLiteral("no start-up record or no place for the process's handles");
        return Fail(ERROR_INVALID_PARAMETER);
    }
    TStartRequest request;
    request.ApplicationName = lpApplicationName;
    request.CommandLine = lpCommandLine;
    request.CurrentFolder = lpCurrentDirectory;
    request.ParentPid = GetCurrentProcessId();
    const QString program = ProgramFilePath();
    // "C:\Apps\a.exe" gives "C:\Apps". Without a backslash the index is -1, which left() would
    // take as the whole string; the clamp to 0 yields an empty folder instead.
    request.ProgramFolder = program.left(std::max<qsizetype>(0, program.lastIndexOf(u'\\')));
    DWORD error = ERROR_SUCCESS;
    const std::shared_ptr<TProcessRecord> record = launcher->Start(request, error, GFailureReason);
    if (!record) return Fail(error);
    auto process = std::make_shared<TProcessObject>();
    process->Record = record;
    // The creator gets every right, so the checks in the calls below pass for this handle.
    process->Access = PROCESS_ALL_ACCESS;
    auto thread = std::make_shared<TThreadObject>();
    thread->Record = record;
    lpProcessInformation->hProcess = AllocateHandle(process);
    lpProcessInformation->hThread = AllocateHandle(thread);
    lpProcessInformation->dwProcessId = record->Process.Pid;
    lpProcessInformation->dwThreadId = record->ThreadId;
    return kTrue;
}

QString CreateProcessFailureReason() {
    return GFailureReason;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    // The program cannot end itself through this call.
    if (hProcess == kCurrentProcess) return Fail(ERROR_ACCESS_DENIED);
    auto object = ProcessObjectOf(hProcess);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!MayTerminate(object->Access)) return Fail(ERROR_ACCESS_DENIED);
    TProgramLauncher* launcher = CurrentLauncher();
    // Process ids 0 and 4 belong to Windows' own idle and system processes, which are not to be
    // ended.
    if (!launcher || object->Record->Process.Pid <= 4) return Fail(ERROR_ACCESS_DENIED);
    if (!launcher->End(object->Record, uExitCode)) return Fail(ERROR_ACCESS_DENIED);
    return kTrue;
}

// A program whose own exit code equals STILL_ACTIVE looks as if it were running;
// WaitForSingleObject with 0 milliseconds tells the two apart.
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
    if (!lpExitCode) return Fail(ERROR_INVALID_PARAMETER);
    if (hProcess == kCurrentProcess) {
        *lpExitCode = STILL_ACTIVE;
        return kTrue;
    }
    auto object = ProcessObjectOf(hProcess);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!MayQuery(object->Access)) return Fail(ERROR_ACCESS_DENIED);
    *lpExitCode = object->Record->Running ? STILL_ACTIVE : object->Record->ExitCode.load();
    return kTrue;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    const std::shared_ptr<TProcessRecord> record = WaitableRecord(hHandle);
    if (!record) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitUntil([&] { return HasEnded(record); }, dwMilliseconds);
}

DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds) {
    auto object = ProcessObjectOf(hProcess);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // This copy keeps the record alive for the whole wait, even if the handle is closed during a
    // program's turn.
    const std::shared_ptr<TProcessRecord> record = object->Record;
    return WaitUntil(
        [&] {
            // An ended process, or one with no program behind it, counts as idle, since it would
            // never become so later.
            if (HasEnded(record)) return true;
            const std::shared_ptr<TRunningProgram> program = record->Program;
            return !program || program->InputIdle();
        },
        dwMilliseconds);
}

// All four places are required. Kernel and user time are reported as zero, and so is the exit time
// while the process runs.
BOOL GetProcessTimes(HANDLE hProcess, FILETIME* lpCreationTime, FILETIME* lpExitTime, FILETIME* lpKernelTime,
                     FILETIME* lpUserTime) {
    if (!lpCreationTime || !lpExitTime || !lpKernelTime || !lpUserTime) return Fail(ERROR_INVALID_PARAMETER);
    auto object = ProcessObjectOf(hProcess);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!MayQuery(object->Access)) return Fail(ERROR_ACCESS_DENIED);
    *lpCreationTime = object->Record->CreationTime;
    *lpExitTime = object->Record->Running ? Zero() : object->Record->ExitTime;
    *lpKernelTime = Zero();
    *lpUserTime = Zero();
    return kTrue;
}

BOOL QueryFullProcessImageNameW(HANDLE hProcess, DWORD dwFlags, QString* lpExeName, DWORD* lpdwSize) {
    if (!lpExeName || !lpdwSize || (dwFlags & ~PROCESS_NAME_NATIVE)) return Fail(ERROR_INVALID_PARAMETER);
    QString path;
    if (hProcess == kCurrentProcess) {
        path = ProgramFilePath();
    } else {
        auto object = ProcessObjectOf(hProcess);
        if (!object) return Fail(ERROR_INVALID_HANDLE);
        if (!MayQuery(object->Access)) return Fail(ERROR_ACCESS_DENIED);
        path = object->Record->Process.ExePath;
    }
    // Without a backslash this is no full path, so there is nothing to report.
    if (path.isEmpty() || !path.contains(u'\\')) return Fail(ERROR_ACCESS_DENIED);
    if (dwFlags & PROCESS_NAME_NATIVE) {
        // Drives are numbered as their volumes, C: the first.
        const int volume = std::max(1, path[0].toUpper().unicode() - u'C' + 1);
        // "D:\a.exe" becomes "\Device\HarddiskVolume2\a.exe"; mid(2) drops the drive letter and
        // colon.
        path = QStringLiteral("\\Device\\HarddiskVolume%1").arg(volume) + path.mid(2);
    }
    // The size given must leave room for a closing null: a path of 13 characters needs 14. The
    // size handed back leaves the null out.
    if (*lpdwSize <= DWORD(path.size())) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *lpExeName = path;
    *lpdwSize = DWORD(path.size());
    return kTrue;
}

void SetBeforeLendHook(std::function<void()> Hook) {
    TMachine::SetBeforeLendHook(std::move(Hook));
}

bool MachineLent() {
    const TMachine* machine = CurrentMachine();
    return machine && machine->Lent() && !machine->Live();
}

bool ReclaimMachine(QString& Error) {
    Error.clear();
    TProgramLauncher* launcher = CurrentLauncher();
    // With no launcher there is nothing to take back, which counts as success with an empty Error.
    return !launcher || launcher->Reclaim(Error);
}
