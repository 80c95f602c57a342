/*
 * Starts, lists, runs and ends the programs of a simulated Windows machine, and gives Win32 error
 * codes with readable reasons when a start fails. Start turns a request into a module path, checks
 * where the file lies, picks the first back-end that takes its first bytes and only then adds a
 * record to the started list. Programs act later, in Turn or TurnOf, which share one depth counter
 * so that turns don't nest. Posted messages ask the event loop for a turn, while a message about
 * to be sent runs the receiver's turn directly. FLock guards the tables; back-end and program
 * turns are called after it is released, on pointers copied under it.
 */
#include "platform/program_launcher_internal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <algorithm>
#include <atomic>

#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/last_error.h"
#include "platform/launcher.h"
#include "platform/stand_in_internal.h"
#include "platform/threads.h"
#include "platform/timer.h"
#include "platform/window_table_internal.h"
#include "platform/wine_back_end_internal.h"

namespace {

// NewId has to test this id separately, because the program's own process is not in the facts'
// process table.
constexpr DWORD kOwnProcessId = 0x1F00;

// The window table tells the launcher of the current machine when a message
// is posted to a stand-in's window, and when one is about to be sent to it,
// so that what the stand-in has waiting runs first.
class TLauncherScheduler final : public TWindowScheduler {
public:
    // On the system clock the event loop delivers what was posted even when
    // the poster does not pump; on a virtual clock it waits for the poster.
    void MessagePosted(DWORD ProcessId) override {
        // The id is not needed: the turn asked for serves every started program, and requests made
        // before it runs are merged into one.
        Q_UNUSED(ProcessId);
        RequestProgramsTurn();
    }
    void BeforeSend(DWORD ProcessId) override {
        if (TProgramLauncher* launcher = CurrentLauncher()) launcher->TurnOf(ProcessId);
    }
};

// Keeps no launcher of its own but looks up the current one at each call, and has static lifetime,
// so the pointer given to the window table stays valid when a launcher goes.
TLauncherScheduler GScheduler;

// A name or command line in a reason; a very long one is cut, with its length told.
QString Quoted(const QString& Text) {
    // A text of 1024 characters is shown whole; one of 1025 loses its last character and is
    // followed by "(1025 characters in all)".
    constexpr qsizetype kShown = 1024;
    if (Text.size() <= kShown) return u'"' + Text + u'"';
    return u'"' + Text.left(kShown) + QStringLiteral("\" ... (%1 characters in all)").arg(Text.size());
}

QString ReasonOf(DWORD Error, const QString& Name) {
    switch (Error) {
        case ERROR_FILE_NOT_FOUND:
            return QStringLiteral("%1: no such program file").arg(Quoted(Name));
        case ERROR_PATH_NOT_FOUND:
            return QStringLiteral("%1: the folder of the program file does not exist").arg(Quoted(Name));
        case ERROR_INVALID_NAME:
            return QStringLiteral("%1: not a valid file name").arg(Quoted(Name));
        case ERROR_ACCESS_DENIED:
            return QStringLiteral("%1: a folder or a file that may not be read, not a program")
                .arg(Quoted(Name));
        case ERROR_INVALID_PARAMETER:
            return QStringLiteral("neither a program nor a command line was given");
        case ERROR_DIRECTORY:
            return QStringLiteral("%1: the current folder given does not exist").arg(Quoted(Name));
        case ERROR_FILENAME_EXCED_RANGE:
            // Only the length goes into this reason, since the text itself may be tens of
            // thousands of characters long.
            return QStringLiteral(
                       "a command line of %1 characters: longer than Windows takes (%2), "
                       "or a program name longer than %3")
                .arg(Name.size())
                .arg(kLongestCommandLine)
                .arg(MAX_PATH - 1);
        default:
            return QStringLiteral("%1: error %2").arg(Quoted(Name)).arg(Error);
    }
}

QStringList PathFolders() {
    QString path;
    const DWORD length = GetEnvironmentVariableW(QStringLiteral("PATH"), &path, 32768);
    if (length == 0) return {};
    QStringList folders;
    // The order of PATH is kept, and empty or blank entries are dropped: "C:\A;; C:\B " gives C:\A
    // and C:\B.
    for (const QString& folder : path.split(u';', Qt::SkipEmptyParts))
        if (!folder.trimmed().isEmpty()) folders << folder.trimmed();
    return folders;
}

// The first bytes of a file, at most Limit + 1 of them, through the machine's files.
bool ReadHead(const QString& Path, qint64 Limit, QByteArray& Head, DWORD& Error) {
    const HANDLE file =
        CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) {
        Error = GetLastError();
        return false;
    }
    // The one byte beyond Limit lets the receiver tell a file of exactly Limit bytes from a longer
    // one.
    Head.resize(qsizetype(Limit + 1));
    qsizetype filled = 0;
    // A read may return fewer bytes than asked for, so reading goes on until the buffer is full or
    // a read of 0 bytes marks the end of the file. An empty file therefore succeeds with an empty
    // Head.
    while (filled < Head.size()) {
        DWORD read = 0;
        if (!ReadFile(file, Head.data() + filled, DWORD(Head.size() - filled), &read, nullptr)) {
            // The error is fetched before CloseHandle, which could replace the last error.
            Error = GetLastError();
            CloseHandle(file);
            return false;
        }
        if (read == 0) break;
        filled += read;
    }
    Head.resize(filled);
    CloseHandle(file);
    return true;
}

// Whether the program file, with every link and drive followed, is a plain
// file inside one of the machine's own drives: a program is never read or
// started from the host's files, nor from a pipe or a device that would
// hold the reading up.
DWORD CheckProgramPlace(TMachineFiles& Files, const QString& Path, QString& Reason) {
    TResolvedPath resolved;
    DWORD error = Files.Resolve(Path, resolved);
    // A link whose target is missing counts as a missing file, even though the link itself exists.
    if (error == ERROR_SUCCESS && (!resolved.Exists || resolved.Dangling)) error = ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) {
        Reason = ReasonOf(error, Path);
        return error;
    }
    const QByteArray real = RealPathOf(resolved.Host);
    // A real path that cannot be found out is refused like one outside the drives; the reason then
    // shows the unresolved host path instead.
    if (real.isEmpty() || !Files.ChangeAllowed(real)) {
        Reason =
            QStringLiteral("%1: the program file lies outside the machine (at %2)")
                .arg(Quoted(Path), Quoted(QString::fromLocal8Bit(real.isEmpty() ? resolved.Host : real)));
        return ERROR_ACCESS_DENIED;
    }
    if (!S_ISREG(resolved.Stat.st_mode)) {
        Reason = QStringLiteral("%1: not a file that holds a program").arg(Quoted(Path));
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

}  // namespace

FILETIME PlatformFileTimeNow() {
    // 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
    constexpr qint64 kEpochShift = 116444736000000000LL;
    // A millisecond is 10,000 units, so 1,000 ms after the start of 1970 gives 116444736010000000.
    // The result is always a multiple of 10,000, as the clock is read in whole milliseconds.
    const qint64 value = PlatformNow().toMSecsSinceEpoch() * 10000 + kEpochShift;
    FILETIME time;
    time.dwLowDateTime = DWORD(quint64(value) & 0xFFFFFFFFu);
    time.dwHighDateTime = DWORD(quint64(value) >> 32);
    return time;
}

TProgramLauncher::TProgramLauncher(TMachine& Machine) : FMachine(Machine) {
    // The order of adding matters twice: Start takes the first back-end that accepts a file, and
    // the destructor removes them from the end.
    AddBackEnd(MakeStandInBackEnd());
    if (auto wine = MakeWineBackEnd(*this)) AddBackEnd(std::move(wine));
    WindowTable().SetScheduler(&GScheduler);
}

// Programs are ended while their back-ends still exist, because End calls into the program.
TProgramLauncher::~TProgramLauncher() {
    // The machine goes: its programs end without a word, their windows with them.
    for (const auto& record : Started())
        if (record->Running) End(record, 0);
    std::vector<std::unique_ptr<TProgramBackEnd>> backEnds;
    {
        std::lock_guard guard(FLock);
        // Swapped out under the lock but destroyed after it is released, so that a back-end's
        // destructor does not run with the lock held. The explicit pop_back fixes the order of
        // destruction.
        backEnds.swap(FBackEnds);
    }
    // The back-ends go last first: Wine's before the stand-ins'.
    while (!backEnds.empty()) backEnds.pop_back();
}

// The raw pointers stay usable after the lock is released: back-ends are only ever added until the
// destructor takes them out, and growth of the vector does not move the objects themselves.
std::vector<TProgramBackEnd*> TProgramLauncher::BackEnds() {
    std::lock_guard guard(FLock);
    std::vector<TProgramBackEnd*> list;
    for (const auto& backEnd : FBackEnds) list.push_back(backEnd.get());
    return list;
}

// Stops at the first back-end that fails; those before it have already given the machine back.
bool TProgramLauncher::Reclaim(QString& Error) {
    Error.clear();
    for (TProgramBackEnd* backEnd : BackEnds())
        if (!backEnd->Reclaim(Error)) return false;
    return true;
}

bool TProgramLauncher::ReclaimIfIdle(QString& Error) {
    Error.clear();
    // Every back-end is asked before the first one is reclaimed, so a program still running under
    // the last one leaves the others untouched.
    for (TProgramBackEnd* backEnd : BackEnds())
        if (!backEnd->MayReclaim()) {
            Error = QStringLiteral("A Windows program started on this machine is still running.");
            return false;
        }
    return Reclaim(Error);
}

void TProgramLauncher::AddBackEnd(std::unique_ptr<TProgramBackEnd> BackEnd) {
    std::lock_guard guard(FLock);
    FBackEnds.push_back(std::move(BackEnd));
}

// The counter moves past each id it hands out, which keeps started processes and threads apart
// without a look at FStarted. From 0x2000 the first id tried is 0x2004, then 0x2008; one used by
// the facts or a back-end is skipped.
DWORD TProgramLauncher::NewId() {
    std::lock_guard guard(FLock);
    auto taken = [&](DWORD Id) {
        if (Id == kOwnProcessId) return true;
        for (const TMachineProcess& process : FMachine.Facts().Processes)
            if (process.Pid == Id) return true;
        for (const auto& backEnd : FBackEnds)
            if (backEnd->IdTaken(Id)) return true;
        return false;
    };
    do FNextId += 4;
    while (taken(FNextId));
    return FNextId;
}

// Takes no lock itself: the caller must hold FLock. Brings the records in line with the facts,
// keeping existing records so that handles and later lists share the same object.
void TProgramLauncher::SyncFacts() {
    const QList<TMachineProcess>& facts = FMachine.Facts().Processes;
    std::set<DWORD> present;
    for (const TMachineProcess& process : facts) {
        present.insert(process.Pid);
        // Ending a process does not remove it from the facts, so without this test the next sync
        // would give it a fresh, running record.
        if (FEndedFacts.count(process.Pid)) continue;
        auto& record = FFactsRecords[process.Pid];
        if (!record) {
            // Filled once: readers on other threads use it without the lock.
            record = std::make_shared<TProcessRecord>();
            record->FromFacts = true;
            // The facts' processes count as created when they are first seen here.
            record->CreationTime = PlatformFileTimeNow();
            record->Process = process;
        }
    }
    // Drops the table's reference to processes no longer in the facts; whoever still holds such a
    // record keeps it alive.
    for (auto it = FFactsRecords.begin(); it != FFactsRecords.end();)
        it = present.count(it->first) ? std::next(it) : FFactsRecords.erase(it);
}

std::vector<std::shared_ptr<TProcessRecord>> TProgramLauncher::Running() {
    std::lock_guard guard(FLock);
    SyncFacts();
    std::vector<std::shared_ptr<TProcessRecord>> running;
    // Walks the facts rather than the map, which is sorted by id: facts listing 8 before 4 come
    // out in that order.
    for (const TMachineProcess& process : FMachine.Facts().Processes) {
        auto it = FFactsRecords.find(process.Pid);
        if (it != FFactsRecords.end() && it->second->Running) running.push_back(it->second);
    }
    for (const auto& record : FStarted)
        if (record->Running) running.push_back(record);
    for (const auto& backEnd : FBackEnds) backEnd->AddOthers(running);
    return running;
}

// Returns a copy, so callers can loop over it while programs start or Turn removes ended records.
std::vector<std::shared_ptr<TProcessRecord>> TProgramLauncher::Started() {
    std::lock_guard guard(FLock);
    return FStarted;
}

// Searches the list made by Running, so processes reported by back-ends are found too, while an
// ended one is not, even if a handle still holds its record.
std::shared_ptr<TProcessRecord> TProgramLauncher::Find(DWORD Pid) {
    for (const auto& record : Running())
        if (record->Process.Pid == Pid) return record;
    return nullptr;
}

// The record joins FStarted only after the last step that can fail, so a refused start leaves no
// process behind, at most two used-up ids.
std::shared_ptr<TProcessRecord> TProgramLauncher::Start(const TStartRequest& Request, DWORD& Error,
                                                        QString& Reason) {
    Error = ERROR_SUCCESS;
    Reason.clear();
    TModuleSearch search;
    search.ProgramFolder = Request.ProgramFolder;
    search.CurrentFolder = Request.CallerCurrentFolder;
    if (search.CurrentFolder.isEmpty()) GetCurrentDirectoryW(MAX_PATH, &search.CurrentFolder);
    GetSystemDirectoryW(&search.SystemFolder, MAX_PATH);
    GetWindowsDirectoryW(&search.WindowsFolder, MAX_PATH);
    search.PathFolders = PathFolders();
    bool nativeSearch = false;
    for (TProgramBackEnd* backEnd : BackEnds()) nativeSearch |= backEnd->FindsProgramsInNativeSystemFolder();
    if (nativeSearch && FMachine.Is64Bit() && !search.WindowsFolder.isEmpty()) {
        // Trailing backslashes go first, so "C:\Windows\" and "C:\Windows" both give
        // "C:\Windows\Sysnative", the alias through which a 32-bit program reaches the 64-bit
        // system folder.
        QString windows = search.WindowsFolder;
        while (windows.endsWith(u'\\')) windows.chop(1);
        search.NativeSystemFolder = windows + QStringLiteral("\\Sysnative");
    }
    const TPathProbe probe = [](const QString& Path, DWORD& ProbeError) {
        const DWORD attributes = GetFileAttributesW(Path);
        ProbeError = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
        return attributes;
    };
    const TModuleChoice choice = ChooseModule(Request.ApplicationName, Request.CommandLine, search, probe);
    const QString named = Request.ApplicationName.isEmpty() ? Request.CommandLine : Request.ApplicationName;
    if (choice.Error != ERROR_SUCCESS) {
        Error = choice.Error;
        Reason = ReasonOf(Error, named);
        return nullptr;
    }
    QString path;
    if (GetFullPathNameW(choice.Path, 32768, &path) == 0) path = choice.Path;
    // Must come before ReadHead, which would otherwise open and read whatever the path leads to.
    Error = CheckProgramPlace(FMachine.Files(), path, Reason);
    if (Error != ERROR_SUCCESS) return nullptr;

    QString folder = Request.CurrentFolder;
    if (!folder.isEmpty()) {
        const DWORD attributes = GetFileAttributesW(folder);
        // A path that exists but names a file is refused as well.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Error = ERROR_DIRECTORY;
            Reason = ReasonOf(Error, folder);
            return nullptr;
        }
        QString full;
        if (GetFullPathNameW(folder, 32768, &full) != 0) folder = full;
    } else {
        folder = search.CurrentFolder;
    }

    QByteArray head;
    // Reads at most 1,048,577 bytes, so for a larger program the back-ends see only its beginning.
    if (!ReadHead(path, kMaxProgramFile, head, Error)) {
        Reason =
            QStringLiteral("%1: the program file cannot be read (error %2)").arg(Quoted(path)).arg(Error);
        return nullptr;
    }
    TProgramBackEnd* backEnd = nullptr;
    {
        std::lock_guard guard(FLock);
        for (const auto& candidate : FBackEnds)
            if (candidate->Takes(head)) {
                backEnd = candidate.get();
                break;
            }
    }
    // Tested before the missing back-end below, so that a file found only in the native folder is
    // reported as not found rather than as a bad format.
    if (choice.InNativeSystemFolder && (!backEnd || !backEnd->FindsProgramsInNativeSystemFolder())) {
        // The native folder was searched for another back-end's sake: for this
        // one the name stays as unfound as Windows would leave it.
        Error = ERROR_FILE_NOT_FOUND;
        Reason = ReasonOf(Error, named);
        return nullptr;
    }
    if (!backEnd) {
        Error = ERROR_BAD_EXE_FORMAT;
        // "MZ" is the signature that opens Windows program files; it only decides which reason is
        // given.
        Reason =
            head.startsWith("MZ")
                ? QStringLiteral("%1: a Windows program, and no Wine serves this machine").arg(Quoted(path))
                : QStringLiteral("%1: not a program this machine can run").arg(Quoted(path));
        return nullptr;
    }
    int running = 0;
    // Ended programs can stay in the list until the next turn, so only running ones count. With a
    // limit of 256, a start is accepted while 255 run and refused while 256 do.
    for (const auto& record : Started()) running += record->Running ? 1 : 0;
    if (running >= FProcessLimit) {
        Error = ERROR_NOT_ENOUGH_MEMORY;
        Reason = QStringLiteral("%1: the machine already runs %2 programs, its limit")
                     .arg(Quoted(path))
                     .arg(running);
        return nullptr;
    }

    auto record = std::make_shared<TProcessRecord>();
    record->Process.Pid = NewId();
    record->ThreadId = NewId();
    record->Process.ParentPid = Request.ParentPid;
    record->Process.ExePath = path;
    record->Process.Modules = QStringList{path};
    record->CommandLine = Request.CommandLine.isEmpty() ? Request.ApplicationName : Request.CommandLine;
    record->Arguments = choice.Arguments;
    record->CurrentFolder = folder;
    record->CreationTime = PlatformFileTimeNow();
    // The record is not in the table yet, so other threads cannot list a process whose program is
    // still being prepared. On failure the back-end supplies the reason and the error code is set
    // here.
    record->Program = backEnd->Prepare(*this, record, head, Reason);
    if (!record->Program) {
        Error = ERROR_BAD_EXE_FORMAT;
        return nullptr;
    }
    {
        std::lock_guard guard(FLock);
        FStarted.push_back(record);
    }
    // The program has not acted yet when Start returns; its first turn starts it.
    RequestProgramsTurn();
    return record;
}

// The test and the change of Running share one lock, so only one call ends a process. False can
// also mean that the program may not be ended and still runs.
bool TProgramLauncher::End(const std::shared_ptr<TProcessRecord>& Record, DWORD ExitCode) {
    if (!Record) return false;
    std::shared_ptr<TRunningProgram> program;
    {
        std::lock_guard guard(FLock);
        if (!Record->Running) return false;
        if (Record->Program && !Record->Program->MayEnd()) return false;
        Record->Running = false;
        Record->ExitCode = ExitCode;
        Record->ExitTime = PlatformFileTimeNow();
        if (Record->FromFacts) {
            FEndedFacts.insert(Record->Process.Pid);
            FFactsRecords.erase(Record->Process.Pid);
        }
        // Moved out so that open handles keep only the record, not the program. Ended is called
        // without the lock, and a call to End from within it finds Running false and returns.
        program = std::move(Record->Program);
    }
    if (program) program->Ended();
    WindowTable().DestroyProcessWindows(Record->Process.Pid);
    return true;
}

void TProgramLauncher::TurnRecord(const std::shared_ptr<TProcessRecord>& Record) {
    std::shared_ptr<TRunningProgram> program;
    {
        std::lock_guard guard(FLock);
        if (!Record->Running) return;
        // The local copy keeps the program alive through its turn even if it ends itself there,
        // when End takes the pointer out of the record.
        program = Record->Program;
    }
    if (program) program->Turn();
}

void TProgramLauncher::Turn() {
    // A program that sends a message or pumps during its turn can lead back here; the nested call
    // does nothing, so no program is re-entered halfway through a turn.
    if (FTurnDepth > 0) return;
    ++FTurnDepth;
    for (TProgramBackEnd* backEnd : BackEnds()) backEnd->Turn();
    WindowTable().DeliverPosted(0);
    // The list is copied after the posted messages are delivered: a program started by one of them
    // gets its turn now, one started during this loop waits for the next.
    for (const auto& record : Started()) TurnRecord(record);
    {
        // Ended processes live on in their handles only.
        std::lock_guard guard(FLock);
        FStarted.erase(
            std::remove_if(FStarted.begin(), FStarted.end(), [](const auto& R) { return !R->Running; }),
            FStarted.end());
    }
    --FTurnDepth;
}

void TProgramLauncher::TurnOf(DWORD Pid) {
    if (FTurnDepth > 0) return;
    std::shared_ptr<TProcessRecord> record = Find(Pid);
    // Processes of the facts have no program to run, so nothing is done for them.
    if (!record || !record->Program) return;
    ++FTurnDepth;
    WindowTable().DeliverPosted(Pid);
    // Delivering the messages may have ended the process; TurnRecord checks Running again.
    TurnRecord(record);
    --FTurnDepth;
}

bool TProgramLauncher::HasWork() {
    for (const auto& record : Started()) {
        std::shared_ptr<TRunningProgram> program;
        {
            std::lock_guard guard(FLock);
            // Only the pointer is fetched under the lock; the program is asked after it is
            // released.
            if (record->Running) program = record->Program;
        }
        if (program && program->HasWork()) return true;
    }
    return false;
}

TProgramLauncher* CurrentLauncher() {
    TMachine* machine = CurrentMachine();
    return machine ? &machine->Launcher() : nullptr;
}

std::shared_ptr<TProcessObject> ProcessObjectOf(HANDLE hProcess) {
    return LookupHandleAs<TProcessObject>(hProcess);
}

void RequestProgramsTurn() {
    if (dynamic_cast<TVirtualClock*>(&PlatformClock())) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static std::atomic<bool> pending{false};
    // The exchange lets one caller queue a turn even if several threads ask at once: three
    // messages posted in a row lead to one turn.
    if (pending.exchange(true)) return;
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before the turn, so that a request made during it queues another; cleared
            // afterwards, such a request would be lost.
            pending = false;
            RunProgramsTurn();
        },
        Qt::QueuedConnection);
}

void RunProgramsTurn() {
    // Called from another thread it does nothing, as turns belong to the main thread and
    // FTurnDepth is a plain int. The launcher is looked up now, so a queued turn goes to the
    // machine current when it runs.
    if (!IsMainThread()) return;
    if (TProgramLauncher* launcher = CurrentLauncher()) launcher->Turn();
}
