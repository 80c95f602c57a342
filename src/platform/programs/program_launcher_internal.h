#pragma once
// The launcher of one machine: its table of processes (the facts' fixed list
// beside the programs started since the machine was opened), the back-ends
// that run program files, and the turns in which running programs act.
//
// Back-ends are asked in turn whether they take a file: the scripted
// stand-ins first, then Wine (when one serves the machine). A file no
// back-end takes is refused with ERROR_BAD_EXE_FORMAT and a reason.
//
// A running program acts only in its turns, on the main thread: when the
// program pumps its messages, sleeps, sends to or waits for it. Its timed
// steps are main-thread timers and fire on the platform clock.
//
// The table is guarded by a lock of its own: snapshots may be taken on any
// thread. Starting, ending and turns happen on the main thread.
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/win_types.h"

class TProgramLauncher;

// What a back-end runs for one process.
class TRunningProgram {
public:
    virtual ~TRunningProgram() = default;
    // Runs what is due: the first turn starts the program.
    virtual void Turn() = 0;
    // Whether it waits for input (WaitForInputIdle): started, not busy, not hung.
    virtual bool InputIdle() const = 0;
    // Whether its next turn has something to do without any time passing.
    virtual bool HasWork() const { return false; }
    // The process ended (its own exit or a termination): its windows and timers go.
    virtual void Ended() = 0;
    // Whether TerminateProcess may end it (not a process of the system's own).
    virtual bool MayEnd() const { return true; }
};

// One process of the machine. The launcher's lock guards the changing part.
struct TProcessRecord {
    TMachineProcess Process;  // id, parent, image path, modules, bitness
    DWORD ThreadId = 0;       // its one thread (0 for a process of the facts)
    QString CommandLine;
    QString Arguments;      // the command line after the program's name
    QString CurrentFolder;  // its current folder (Windows path)
    bool FromFacts = false;
    // Read on any thread; changed on the main thread under the launcher's lock.
    std::atomic<bool> Running{true};
    std::atomic<DWORD> ExitCode{259};  // STILL_ACTIVE while it runs
    FILETIME CreationTime;
    FILETIME ExitTime;
    std::shared_ptr<TRunningProgram> Program;  // nullptr for a process of the facts
};

// A back-end: a kind of program the machine can run.
class TProgramBackEnd {
public:
    virtual ~TProgramBackEnd() = default;
    // Whether the file, of which Head holds the first bytes, is of this back-end's kind.
    virtual bool Takes(const QByteArray& Head) const = 0;
    // The program for a new process, or nullptr and why it cannot run
    // (for a script: the file and the line at fault).
    virtual std::shared_ptr<TRunningProgram> Prepare(TProgramLauncher& Launcher,
                                                     const std::shared_ptr<TProcessRecord>& Record,
                                                     const QByteArray& Content, QString& Reason) = 0;
    // The back-end's part of a turn of the programs, before theirs.
    virtual void Turn() {}
    // Appends the running processes the back-end knows that the launcher did
    // not start (a Wine prefix's own); called with the launcher's lock held.
    virtual void AddOthers(std::vector<std::shared_ptr<TProcessRecord>>& Running) { (void)Running; }
    // Whether a process id is in use by the back-end's processes.
    virtual bool IdTaken(DWORD Id) const {
        (void)Id;
        return false;
    }
    // Whether a bare program name missing from the 32-bit system folder may be
    // found in the native one for this back-end to run: only a back-end that
    // has no 32-bit programs to run there says so (Wine without its 32-bit
    // loader, whose 32-bit system folder stays empty).
    virtual bool FindsProgramsInNativeSystemFolder() const { return false; }
    // Whether the machine may be taken back now: nothing the back-end started for us still runs.
    virtual bool MayReclaim() { return true; }
    // Takes the machine back from whatever the back-end lent it to; false with why.
    virtual bool Reclaim(QString& Error) {
        (void)Error;
        return true;
    }
};

// A process handle's object (OpenProcess, CreateProcessW).
class TProcessObject final : public THandleObject {
public:
    std::shared_ptr<TProcessRecord> Record;
    DWORD Access = 0;
};

// A thread handle's object (CreateProcessW): it ends with its process.
class TThreadObject final : public THandleObject {
public:
    std::shared_ptr<TProcessRecord> Record;
};

// What starts a process: CreateProcessW's texts and the caller's folders.
struct TStartRequest {
    QString ApplicationName;
    QString CommandLine;
    QString CurrentFolder;  // the new process's; empty: the caller's
    DWORD ParentPid = 0;
    QString ProgramFolder;        // the caller's program folder, searched first
    QString CallerCurrentFolder;  // the caller's current folder; empty: the files' current folder
};

class TProgramLauncher {
public:
    explicit TProgramLauncher(TMachine& Machine);
    ~TProgramLauncher();
    TProgramLauncher(const TProgramLauncher&) = delete;
    TProgramLauncher& operator=(const TProgramLauncher&) = delete;

    static constexpr int kDefaultProcessLimit = 256;
    // A file bigger than this is no program a back-end of ours reads whole.
    static constexpr qint64 kMaxProgramFile = 1 << 20;

    // A new process, or nullptr with the Win32 error and a reason to log.
    std::shared_ptr<TProcessRecord> Start(const TStartRequest& Request, DWORD& Error, QString& Reason);
    // Ends a running process with the code: its program's windows and timers
    // go. False when it had already ended.
    bool End(const std::shared_ptr<TProcessRecord>& Record, DWORD ExitCode);
    // A running process by id (of the facts or started), or nullptr.
    std::shared_ptr<TProcessRecord> Find(DWORD Pid);
    // The running processes: the facts' first, in their order, then the started ones in order of start.
    std::vector<std::shared_ptr<TProcessRecord>> Running();
    // One turn of every running program (nothing when a turn is already under way).
    void Turn();
    // One turn of the program of one process.
    void TurnOf(DWORD Pid);
    // Whether a running program's next turn has something to do at once.
    bool HasWork();

    void AddBackEnd(std::unique_ptr<TProgramBackEnd> BackEnd);
    // The back-ends, in the order they are asked.
    std::vector<TProgramBackEnd*> BackEnds();
    // Takes the machine back from every back-end it was lent to.
    bool Reclaim(QString& Error);
    // The same, only when no back-end still runs a program of ours; false with why.
    bool ReclaimIfIdle(QString& Error);
    // Running started processes beyond this limit are refused with ERROR_NOT_ENOUGH_MEMORY.
    void SetProcessLimit(int Limit) { FProcessLimit = Limit; }
    int ProcessLimit() const { return FProcessLimit; }
    // The processes started since the machine was opened, in order of start;
    // ended ones until the next turn.
    std::vector<std::shared_ptr<TProcessRecord>> Started();

    TMachine& Machine() { return FMachine; }

private:
    TMachine& FMachine;
    mutable std::recursive_mutex FLock;
    std::map<DWORD, std::shared_ptr<TProcessRecord>> FFactsRecords;
    std::set<DWORD> FEndedFacts;
    std::vector<std::shared_ptr<TProcessRecord>> FStarted;
    std::vector<std::unique_ptr<TProgramBackEnd>> FBackEnds;
    DWORD FNextId = 0x2000;
    int FProcessLimit = kDefaultProcessLimit;
    int FTurnDepth = 0;

    void SyncFacts();
    DWORD NewId();
    void TurnRecord(const std::shared_ptr<TProcessRecord>& Record);
};

// The launcher of the current machine; nullptr without one.
TProgramLauncher* CurrentLauncher();
// The process record of a handle given to OpenProcess or CreateProcessW (or
// the program's own pseudo handle: nullptr), with the handle's access.
std::shared_ptr<TProcessObject> ProcessObjectOf(HANDLE hProcess);
// On the system clock the event loop is the program's pump: asks it for one
// turn of the programs soon (a stand-in has something to do, a program was
// started). Nothing on a virtual clock, where turns come only with the
// program's own pumping, sleeping, sending and waiting.
void RequestProgramsTurn();
// The time now as a FILETIME on the platform clock.
FILETIME PlatformFileTimeNow();
