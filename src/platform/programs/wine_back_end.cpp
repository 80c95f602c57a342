/*
 * Runs a machine's Windows programs in the installed Wine and shows their windows in this
 * process's window table. A helper process inside Wine, the agent, takes questions and commands as
 * text lines; starting a program first lends the machine to Wine and brings the agent up, and the
 * programs' turns then poll it for windows and processes. What the table reports of a mirrored
 * window travels back through an owner object to the agent as a message, a focus move or an
 * activation. Taking the machine back means stopping the agent and waiting for Wine's server to
 * end, or, while user programs keep that server up, reading a saved copy of the registry and
 * forwarding later changes to Wine. Questions to the agent are asked with the state lock released,
 * and the looks at windows and processes run on the main thread.
 */
#include "platform/wine_back_end_internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <map>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/machine.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/threads.h"
#include "platform/window_table_internal.h"
#include "platform/wine_agent_internal.h"

#ifndef VEXLO_WINE_AGENT
#define VEXLO_WINE_AGENT ""
#endif

namespace {

constexpr DWORD kErrorBadExeFormat = 193;
constexpr DWORD kErrorInternal = 1359;  // what Debian's wine64 answers for a 32-bit program
constexpr DWORD kWaitObject0 = 0;
// A finished process must not carry this value as its exit code, since a reader would take it for
// one that still runs; RefreshProcesses reports 0 in its place.
constexpr DWORD kStillActive = 259;
constexpr DWORD kErrorTimeout = 1460;
// Between two asks of Wine when nothing was sent to it meanwhile.
constexpr qint64 kFreshForMs = 20;
// Between two looks, in the programs' turns, whether a started program has ended.
constexpr qint64 kExitLookMs = 100;
// The longest ReclaimMachine waits for the prefix's wineserver to end.
constexpr int kServerEndMs = 30000;
// The longest request line the agent reads, less room for its id.
constexpr qsizetype kLongestRequest = (qsizetype(1) << 16) - 64;
// Bounds of the mirror: what a desktop of more windows holds beyond them is not shown.
constexpr int kMostMirroredWindows = 40000;
// A walk's time-out bounds the agent's silence: it asks Wine's server a few
// questions for every window, and a desktop of thousands of controls on a
// busy machine takes many seconds, through which it says every half second
// that it is still at work. The time-out grows with the windows the last
// walk listed, for the answer's own reading.
constexpr int kWalkTimeoutMs = TWineAgent::kDefaultTimeoutMs;
// After a walk that listed 5000 windows the next one gets 5000 ms on top of the base, and the sum
// is cut at kLongestWalkTimeoutMs.
constexpr int kWalkTimeoutPerWindowMs = 1;
constexpr int kLongestWalkTimeoutMs = 45000;

// Guards GEnvironment, which any thread may replace or read; readers get a copy, so nobody holds a
// reference into it after the lock is released.
std::mutex GEnvironmentLock;
// Null stands for the environment of this process, as WineEnvironment() reads it.
std::unique_ptr<QProcessEnvironment> GEnvironment;

// Milliseconds counted from the first call, so the value starts near 0 and has no meaning outside
// this process. The time fields of the back end start far below zero for that reason: the first
// look is due at once.
qint64 HostMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The machine type of a PE file's header, 0 when it is none.
quint16 PeMachine(const QByteArray& Head) {
    // The offset of the PE header is stored in bytes 0x3C to 0x3F, so a shorter head cannot be
    // read, and the size test also keeps the subtraction below from wrapping round.
    if (Head.size() < 0x40 || !Head.startsWith("MZ")) return 0;
    // The offset is little-endian: bytes 80 00 00 00 give 0x80. The top byte is widened to
    // unsigned before its shift, so that a value of 0x80 or more does not go into an int's sign
    // bit.
    const quint32 at = quint8(Head[0x3C]) | quint8(Head[0x3D]) << 8 | quint8(Head[0x3E]) << 16 |
                       quint32(quint8(Head[0x3F])) << 24;
    // Six bytes must fit at the offset, four of signature and two of machine type: in a head of 64
    // bytes the last offset accepted is 58. The signature is given with its length because it
    // holds zero bytes.
    if (at > quint32(Head.size()) - 6 || Head.mid(at, 4) != QByteArray("PE\0\0", 4)) return 0;
    // The machine type is little-endian too: bytes 64 86 give 0x8664, which Prepare accepts.
    return quint16(quint8(Head[at + 4]) | quint8(Head[at + 5]) << 8);
}

// Class names are compared without regard to case, as Windows does. A class not listed here, such
// as a program's own, is mirrored as a plain window, so its look inside is not reproduced by kind.
TControlKind KindOfWindow(const QString& ClassName, DWORD Style) {
    if (ClassName.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0) return ButtonKindOfStyle(Style);
    if (ClassName.compare(QLatin1String("Static"), Qt::CaseInsensitive) == 0) return TControlKind::Static;
    if (ClassName.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0) return TControlKind::Edit;
    if (ClassName.compare(QLatin1String("msctls_progress32"), Qt::CaseInsensitive) == 0)
        return TControlKind::ProgressBar;
    return TControlKind::Window;
}

// One window as the agent describes it.
struct TWineWindow {
    // Handle and Parent are Wine's handles and mean nothing to the window table until they are
    // looked up in FMirror. A Parent of 0 marks a top-level window.
    quint64 Handle = 0;
    quint64 Parent = 0;
    DWORD Pid = 0;
    DWORD Tid = 0;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int Id = 0;
    RECT Rect;
    bool Checked = false;
    // Range and position of a progress bar; the defaults stand when the record holds no three-part
    // range.
    int Low = 0, High = 100, Position = 0;
    QString ClassName;
    QString Text;
    bool Hung = false;  // told of top-level windows: its thread has stopped taking messages
};

// Fields 0 to 10 are required, the text and the hung mark after them are optional. Returns false
// for a record that is too short, has a malformed number among its first seven fields or lacks a
// four-part rectangle; W may be partly filled by then, so the caller must drop it.
bool ParseWindow(const QByteArray& Record, TWineWindow& W) {
    const QList<QByteArray> f = TWineAgent::Fields(Record);
    if (f.size() < 11) return false;
    bool ok = true, each = true;
    // Each conversion resets the flag it is given, so its result is gathered into ok at once;
    // otherwise a later good field would hide an earlier bad one.
    W.Handle = f[0].toULongLong(&each), ok &= each;
    W.Parent = f[1].toULongLong(&each), ok &= each;
    W.Pid = f[2].toUInt(&each), ok &= each;
    W.Tid = f[3].toUInt(&each), ok &= each;
    W.Style = f[4].toUInt(&each), ok &= each;
    W.ExStyle = f[5].toUInt(&each), ok &= each;
    W.Id = f[6].toInt(&each), ok &= each;
    const QList<QByteArray> rect = f[7].split(' ');
    if (rect.size() != 4) return false;
    W.Rect = RECT{rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt()};
    W.Checked = f[8].toUInt() == 1;
    const QList<QByteArray> range = f[9].split(' ');
    if (range.size() == 3) {
        W.Low = range[0].toInt();
        W.High = range[1].toInt();
        W.Position = range[2].toInt();
    }
    // An empty range that starts at 0 becomes 0 to 100: a record with "0 0 0" gives High 100,
    // while one with "5 5 5" keeps its 5.
    if (W.High <= W.Low && W.Low == 0) W.High = 100;
    W.ClassName = TWineAgent::Field(f[10]);
    W.Text = f.size() > 11 ? TWineAgent::Field(f[11]) : QString();
    W.Hung = f.size() > 12 && f[12] == "1";
    // A handle of 0 is refused because WineHandle() uses 0 for "not mirrored".
    return ok && W.Handle != 0;
}

// Wine's own processes: the system folder's services and the desktop.
bool IsWineOwnProcess(const QString& Path) {
    // Both the folder and the file name must match, so a user's program called explorer.exe in
    // another folder is not taken for Wine's. The answer decides two things: whether the process
    // may be ended, and whether it counts as a program that holds the machine in UsersPrograms().
    const QString lower = Path.toLower();
    if (!lower.startsWith(QLatin1String("c:\\windows\\system32\\"))) return false;
    static const QStringList kOwn = {"services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe",
                                     "explorer.exe", "rpcss.exe",      "conhost.exe",  "winemenubuilder.exe",
                                     "wineboot.exe", "start.exe",      "tabtip.exe",   "rundll32.exe"};
    // What follows the last backslash is the file name: "c:\\windows\\system32\\services.exe" is
    // looked up as "services.exe".
    return kOwn.contains(lower.mid(lower.lastIndexOf(u'\\') + 1));
}

class TWineBackEnd;

// What the window table tells a Wine process's windows goes on to Wine.
class TWineWindowOwner final : public TWindowOwner {
public:
    // The window table may keep an owner longer than the back end lives. The owner therefore holds
    // a weak pointer to a shared cell with the back end's address, and every call goes through
    // Live(), which gives null once the cell is emptied or gone.
    TWineWindowOwner(std::weak_ptr<TWineBackEnd*> BackEnd, DWORD Pid)
        : FBackEnd(std::move(BackEnd)), FPid(Pid) {}
    bool IsHung() const override;
    void ButtonPressed(HWND Button) override;
    void ReturnPressed(HWND Window) override;
    void CloseRequested(HWND Window) override;
    LRESULT MessageReceived(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) override;
    void FocusMoved(HWND Window) override;
    void Activated(HWND Window, TActivation How) override;

private:
    std::weak_ptr<TWineBackEnd*> FBackEnd;
    DWORD FPid;
};

// A process in Wine: one we started (its handle kept by the agent), or one of the prefix's others.
class TWineProgram final : public TRunningProgram {
public:
    // Started tells a program launched through Prepare from one merely found in Wine's process
    // list, and Own marks Wine's services. The back end is held by plain reference, so it must
    // outlive the calls made on this object.
    TWineProgram(TWineBackEnd& BackEnd, DWORD Pid, bool Started, bool Own)
        : FBackEnd(BackEnd), FPid(Pid), FStarted(Started), FOwn(Own) {}
    // Nothing to do per program: the back end's own Turn() looks at the windows and processes of
    // all of them together.
    void Turn() override {}
    bool InputIdle() const override;
    void Ended() override;
    bool MayEnd() const override { return !FOwn; }
    // Records that Wine was seen to have ended the process. Ended() then returns without asking
    // the agent to kill a process id that may already belong to another process.
    void Exited() { FExited = true; }

private:
    TWineBackEnd& FBackEnd;
    DWORD FPid;
    bool FStarted;
    bool FOwn;
    bool FExited = false;
};

class TWineBackEnd final : public TProgramBackEnd {
public:
    // FSelf is a cell holding this object's address, not an owner of the object; window owners and
    // the registry callback take weak pointers to the cell.
    explicit TWineBackEnd(TProgramLauncher& Launcher)
        : FLauncher(Launcher), FSelf(std::make_shared<TWineBackEnd*>(this)) {}
    // The cell is emptied first, so that callbacks arriving during the rest of the teardown find
    // no back end. The agent stops before the display does, because it was started with that
    // display in its environment.
    ~TWineBackEnd() override {
        *FSelf = nullptr;
        FSelf.reset();
        StopAgent();
        ForgetMirror();
        StopDisplay();
    }

    // Accepts on the two leading letters alone; the machine type is checked in Prepare, which can
    // then give the user a reason for refusing.
    bool Takes(const QByteArray& Head) const override { return Head.startsWith("MZ"); }
    // Wine here has no 32-bit loader: its SysWOW64 holds no program to run.
    bool FindsProgramsInNativeSystemFolder() const override { return true; }

    // Refuses programs Wine cannot run here, brings the agent up, which lends the machine if it is
    // not lent yet, and has the agent start the file. On success the record has its process and
    // thread ids and is listed in FOurs; on failure the result is null and Reason tells why.
    std::shared_ptr<TRunningProgram> Prepare(TProgramLauncher& Launcher,
                                             const std::shared_ptr<TProcessRecord>& Record,
                                             const QByteArray& Content, QString& Reason) override {
        // Our agent is a 64-bit program: the file is handed to it by the name
        // it has there, not by the 32-bit program's spelling (Sysnative is no
        // folder to a 64-bit process, and its system32 is not SysWOW64).
        const QString native = Launcher.Machine().Files().NativePath(Record->Process.ExePath);
        // Trailing backslashes are cut off so that the prefix built below has exactly one before
        // SysWOW64.
        QString windows;
        GetWindowsDirectoryW(&windows, MAX_PATH);
        while (windows.endsWith(u'\\')) windows.chop(1);
        const bool inWow64 = !windows.isEmpty() &&
                             native.startsWith(windows + QStringLiteral("\\SysWOW64\\"), Qt::CaseInsensitive);
        // How messages name the file: just the caller's path, or that path together with the one
        // Wine sees when the two differ by more than letter case.
        const QString named =
            native.compare(Record->Process.ExePath, Qt::CaseInsensitive) == 0
                ? QStringLiteral("\"%1\"").arg(Record->Process.ExePath)
                : QStringLiteral("\"%1\" (\"%2\" to Wine)").arg(Record->Process.ExePath, native);
        const quint16 machine = PeMachine(Content);
        if (machine == 0x014C) {
            Reason = QStringLiteral(
                         "%1: a 32-bit Windows program%2, and this machine's Wine runs 64-bit "
                         "programs only")
                         .arg(named, inWow64 ? QStringLiteral(" in the 32-bit system folder") : QString());
            return nullptr;
        }
        if (machine != 0x8664) {
            Reason = QStringLiteral("%1: not a Windows program for x86-64").arg(named);
            return nullptr;
        }
        // EnsureAgent leaves the bare cause in Reason, and the next statement wraps it with the
        // program's path. The checks above come first so that a file that cannot run does not get
        // the machine lent.
        if (!EnsureAgent(Reason)) {
            Reason = QStringLiteral("\"%1\": Wine cannot serve this machine: %2")
                         .arg(Record->Process.ExePath, Reason);
            return nullptr;
        }
        // The command line stays the caller's; the file is named beside it.
        const TAgentAnswer answer =
            FAgent->Ask("start",
                        {TWineAgent::Escaped(Record->CurrentFolder), TWineAgent::Escaped(Record->CommandLine),
                         TWineAgent::Escaped(native)},
                        30000);
        // Done before the answer is judged, so a failed start also leads to a fresh look at Wine.
        MakeStale();
        if (!answer.Ok || answer.Records.isEmpty()) {
            // These two codes mean that Wine has no loader for the file, which the user is told in
            // words; other errors are passed on with their number and text.
            if (answer.Error == kErrorInternal || answer.Error == kErrorBadExeFormat)
                Reason = QStringLiteral("%1: Wine has no loader for this program (error %2)")
                             .arg(named)
                             .arg(answer.Error);
            else
                Reason = QStringLiteral("%1: Wine did not start it (error %2: %3)")
                             .arg(named)
                             .arg(answer.Error)
                             .arg(answer.Text);
            return nullptr;
        }
        const QList<QByteArray> f = TWineAgent::Fields(answer.Records.front());
        // The new program may change Wine's registry, so a live copy taken earlier no longer
        // counts as current and Reclaim takes another.
        FStartedSinceLiveCopy = true;
        Record->Process.Pid = f.value(0).toUInt();
        Record->ThreadId = f.value(1).toUInt();
        Record->Process.Is64Bit = true;
        {
            std::lock_guard guard(FLock);
            // A process id belongs to one of the two maps. A look made earlier may have listed
            // this id among the others, so it is removed there.
            FOurs[Record->Process.Pid] = Record;
            FOthers.erase(Record->Process.Pid);
        }
        return std::make_shared<TWineProgram>(*this, Record->Process.Pid, true, false);
    }

    // The windows when they may have changed; the processes now and then
    // while a program of ours runs, so that its end is seen without a snapshot.
    void Turn() override {
        // The lock covers just the reading of the map; it is released before the looks below,
        // which ask the agent and take the lock again themselves.
        bool ours = false;
        {
            std::lock_guard guard(FLock);
            ours = !FOurs.empty();
        }
        RefreshWindowsIfDue();
        // The forced look sets FProcessesAt, so this runs about every 100 ms at most. With no
        // program of ours in the map the process list is read on request instead.
        if (ours && HostMs() - FProcessesAt >= kExitLookMs) RefreshProcessesIfDue(true);
    }

    void AddOthers(std::vector<std::shared_ptr<TProcessRecord>>& Running) override {
        // Reads the list again if it is stale or older than kFreshForMs, so several snapshots in
        // quick succession share one question to the agent.
        RefreshProcessesIfDue(false);
        std::lock_guard guard(FLock);
        for (const auto& [pid, record] : FOthers)
            if (record->Running) Running.push_back(record);
    }

    bool IdTaken(DWORD Id) const override {
        std::lock_guard guard(FLock);
        // The agent is left out of the process lists, yet its id is in use in Wine and must not be
        // given to another process.
        return FOthers.count(Id) || FOurs.count(Id) || Id == FAgentPid;
    }

    // Only once the programs we started have ended; a fresh look at the
    // processes first, so that one which has just ended does not hold the machine.
    bool MayReclaim() override {
        // A machine that is not lent has nothing to be taken back, so nothing stands in the way.
        if (!FLauncher.Machine().Lent()) return true;
        RefreshProcessesIfDue(true);
        std::lock_guard guard(FLock);
        // A weak pointer that no longer locks means the launcher has dropped the record, and such
        // an entry does not hold the machine.
        for (const auto& [pid, weak] : FOurs) {
            const auto record = weak.lock();
            if (record && record->Running) return false;
        }
        return true;
    }

    // The wait for Wine's server is made of short looks: on the main thread
    // the message pump runs between them, so the windows paint and hear their
    // buttons meanwhile. What the pump starts cannot take the machine back
    // again while this wait runs.
    bool Reclaim(QString& Error) override {
        // Returns true either when the machine is fully back or when a live copy of the registry
        // is in use. In the second case Error is filled although the call succeeded: it holds the
        // note from LiveNote(), so a caller must go by the result and not by an empty Error.
        TMachine& machine = FLauncher.Machine();
        if (!machine.Lent()) return true;
        // The message pump below can lead back into this method, which FReclaiming catches. A call
        // made from within an agent question is refused as well, since StopAgent() would destroy
        // the agent while its Ask() is still on the stack.
        if (FReclaiming || (FAgent && FAgent->Asking())) {
            Error = FReclaiming ? QStringLiteral("the machine is being taken back from Wine already")
                                : QStringLiteral("the Wine agent is answering a question");
            return false;
        }
        FReclaiming = true;
        // Clears the mark on every way out, the early returns included.
        const auto done = qScopeGuard([this] { FReclaiming = false; });
        // The user's own programs keep the server up for as long as they are
        // open: no wait would end it, and they are not ours to end.
        const QStringList keeping = UsersPrograms();
        if (!keeping.isEmpty()) {
            // Nothing of ours ran in Wine since the last copy: it still holds.
            if (machine.Live() && !FStartedSinceLiveCopy) {
                Error = LiveNote(keeping);
                return true;
            }
            return TakeLiveCopy(keeping, Error);
        }
        // The agent is itself a Wine process and would keep the server up, so it has to go before
        // the wait. The mirrored windows go too, as no agent is left to serve them.
        StopAgent();
        ForgetMirror();
        // Taken from the environment Wine is started with, which SetWineEnvironment() may have
        // made different from this process's own.
        const QString temp = WineEnvironment().value(QStringLiteral("TMPDIR"));
        const bool pump = IsMainThread();
        QElapsedTimer waited;
        waited.start();
        // An empty reason means no server is found for the machine's folder any more, and that is
        // what ends the loop.
        while (!TMachine::WineServerReason(machine.Folder(), QString(), temp).isEmpty()) {
            if (waited.elapsed() > kServerEndMs) {
                Error = QStringLiteral(
                            "Wine's server for this machine did not end within %1 s, so the "
                            "machine stays lent to it: close its Windows programs first.")
                            .arg(kServerEndMs / 1000);
                // The programs that keep it serving are still there: the agent comes back,
                // so that their windows are seen, and the registry is taken as Wine holds it.
                QString agentError;
                // The machine is still lent at this point, so EnsureAgent starts a new agent
                // without saving the machine a second time.
                if (!EnsureAgent(agentError)) {
                    Error +=
                        QStringLiteral(" The Wine agent could not be started again (%1).").arg(agentError);
                    return false;
                }
                QString live;
                // Success turns the time-out into the live state: its message is replaced by the
                // note and the call returns true. On failure both messages are joined.
                if (TakeLiveCopy(UsersPrograms(), live)) {
                    Error = live;
                    return true;
                }
                Error += QLatin1Char(' ') + live;
                return false;
            }
            // Pumping lets handlers run in the middle of this method; the FReclaiming mark is what
            // keeps them from starting a second reclaim.
            if (pump) ProcessMessages();
            QThread::msleep(pump ? 20 : 50);
        }
        // Reached only after the server has gone, so Wine no longer writes to the machine's files
        // when they are taken over.
        return machine.TakeBack(Error);
    }

    // The running programs that keep Wine's server up, by their files: all
    // but Wine's own (a program we started for the user counts, as one the
    // user started does).
    QStringList UsersPrograms() {
        // Forces a look first, so a program closed a moment ago is not named. If the agent is down
        // no look is made and the maps are used as they stand.
        RefreshProcessesIfDue(true);
        std::lock_guard guard(FLock);
        QStringList files;
        for (const auto& [pid, record] : FOthers)
            if (record->Running && !IsWineOwnProcess(record->Process.ExePath))
                files << record->Process.ExePath;
        for (const auto& [pid, weak] : FOurs)
            if (const auto record = weak.lock(); record && record->Running) files << record->Process.ExePath;
        return files;
    }

    // Wine saves its registry as it holds it now into a folder of the
    // machine's Temp, and the machine reads it from there; what the machine
    // changes from then on is made in Wine through the agent.
    bool TakeLiveCopy(const QStringList& Keeping, QString& Error) {
        // The agent saves three registry roots into a new folder, the machine loads them, and the
        // folder is removed again. Needs a running agent and does not start one. On success Error
        // receives the note for the user and the copy counts as current until the next program
        // start.
        TMachine& machine = FLauncher.Machine();
        if (!AgentUp()) {
            Error = QStringLiteral("the Wine agent is not running");
            return false;
        }
        QString windows;
        GetWindowsDirectoryW(&windows, MAX_PATH);
        while (windows.endsWith(u'\\')) windows.chop(1);
        // The process id and a counter keep the name apart from other instances and from earlier
        // copies: process 4711 uses "vexlo-hives-4711-1" first and "vexlo-hives-4711-2" next.
        const QString folder = windows + QStringLiteral("\\Temp\\vexlo-hives-%1-%2")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(++FLiveCopies);
        // One folder under two names: Wine is given the Windows path to save into, and this
        // process reads and deletes through the host path.
        const QString host = HostPathOfWindowsPath(folder);
        // Matched by position with the keys below: file i receives the tree of key i.
        static const char* const kFiles[] = {"system.reg", "user.reg", "userdef.reg"};
        // Deletes the three known files and then the folder; rmdir leaves a folder that still
        // holds something else.
        const auto removeCopy = [&host] {
            for (const char* file : kFiles) QFile::remove(QDir(host).filePath(QLatin1String(file)));
            QDir().rmdir(host);
        };
        // Only inside the machine: its Temp may be a link that leads elsewhere.
        QString outside;
        // Checked before anything is created, because mkpath would follow a link in Temp and make
        // the folder outside the machine.
        if (PathLeavesMachine(windows + QStringLiteral("\\Temp"), &outside)) {
            Error = QStringLiteral("no folder for Wine's registry: ") + outside;
            return false;
        }
        // The path is checked a second time after mkpath, now with the new folder itself. The
        // order within the condition matters, since the last test looks at what mkpath has made.
        if (host.isEmpty() || !QDir().mkpath(host) || PathLeavesMachine(folder, &outside)) {
            Error = QStringLiteral("no folder for Wine's registry at \"%1\"").arg(folder);
            if (!outside.isEmpty()) Error += QStringLiteral(" (%1)").arg(outside);
            return false;
        }
        const QString keys[] = {QStringLiteral("HKEY_LOCAL_MACHINE"),
                                QStringLiteral("HKEY_USERS\\") + machine.Facts().UserSid,
                                QStringLiteral("HKEY_USERS\\.Default")};
        for (int i = 0; i < 3; ++i) {
            const QString file = folder + u'\\' + QLatin1String(kFiles[i]);
            // One failed root gives up the whole copy, as the machine needs all three trees; files
            // saved so far are removed first.
            const TAgentAnswer answer =
                FAgent->Ask("regsave", {TWineAgent::Escaped(keys[i]), TWineAgent::Escaped(file)}, 60000);
            if (!answer.Ok) {
                removeCopy();
                Error = QStringLiteral("Wine did not save %1 (error %2: %3)")
                            .arg(keys[i])
                            .arg(answer.Error)
                            .arg(answer.Text);
                return false;
            }
        }
        // The machine keeps the callback for later registry changes, possibly beyond this object's
        // life, so it captures the weak cell and answers "access denied" once the back end is
        // gone.
        std::weak_ptr<TWineBackEnd*> self = FSelf;
        const bool taken = machine.TakeLiveCopy(
            host,
            [self](const TRegistryChange& Change) -> LONG {
                const auto backEnd = self.lock();
                return backEnd && *backEnd ? (*backEnd)->Forward(Change) : LONG(ERROR_ACCESS_DENIED);
            },
            Error);
        // Runs whether or not the machine accepted the copy, so no registry files stay behind in
        // its Temp.
        removeCopy();
        if (!taken) return false;
        FStartedSinceLiveCopy = false;
        Error = LiveNote(Keeping);
        return true;
    }

    // An empty list is possible when the server stays up though no user program is running; the
    // note then names Wine's own processes.
    static QString LiveNote(const QStringList& Keeping) {
        return QStringLiteral(
                   "Wine's server stays up for programs that are open (%1): the registry is read as Wine "
                   "holds it, and every change is made in Wine too.")
            .arg(Keeping.isEmpty() ? QStringLiteral("Wine's own") : Keeping.join(QStringLiteral(", ")));
    }

    // A change of the live copy, made in Wine first.
    LONG Forward(const TRegistryChange& Change) {
        // The agent answers the main thread only; another thread's change
        // fails as it does on a lent machine.
        if (!IsMainThread() || !AgentUp()) return ERROR_ACCESS_DENIED;
        QByteArray verb;
        // Every request starts with the key path; creating or deleting a key needs nothing more.
        QList<QByteArray> arguments{TWineAgent::Escaped(Change.KeyPath)};
        switch (Change.Kind) {
            case TRegistryChange::TKind::CreateKey:
                verb = "regmk";
                break;
            case TRegistryChange::TKind::DeleteKey:
                verb = "regdel";
                break;
            case TRegistryChange::TKind::SetValue:
                verb = "regset";
                // The type travels as a decimal number and the data as hex digits, which cannot
                // clash with the line format but double the size: 30000 bytes of data become 60000
                // characters.
                arguments << TWineAgent::Escaped(Change.ValueName) << QByteArray::number(Change.Type)
                          << Change.Data.toHex();
                break;
            case TRegistryChange::TKind::DeleteValue:
                verb = "regdelval";
                arguments << TWineAgent::Escaped(Change.ValueName);
                break;
        }
        // Adds one character per argument for its separator: "regdel" with an escaped path of 40
        // characters counts 6 + 41 = 47.
        qsizetype size = verb.size();
        for (const QByteArray& argument : arguments) size += argument.size() + 1;
        // The agent reads lines of at most 64 KiB.
        if (size > kLongestRequest) return ERROR_INVALID_PARAMETER;
        const TAgentAnswer answer = FAgent->Ask(verb, arguments);
        if (answer.Ok) return ERROR_SUCCESS;
        // A failure that carries no error number must not be returned as it is, because 0 would
        // read as ERROR_SUCCESS.
        return answer.Error ? LONG(answer.Error) : LONG(ERROR_ACCESS_DENIED);
    }

    // --- what the owners and the programs ask ------------------------------
    bool Post(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
        // A window that is not mirrored, or has just left the mirror, gives 0, and nothing is
        // sent. Focus, Activate, Send and State start with the same test.
        const quint64 target = WineHandle(Window);
        if (!target || !AgentUp()) return false;
        // A message can change Wine's windows or end a process, so the next looks may not rely on
        // what was read before.
        MakeStale();
        return FAgent
            ->Ask("post", {QByteArray::number(target), QByteArray::number(Msg),
                           QByteArray::number(quint64(wParam)), QByteArray::number(qint64(lParam))})
            .Ok;
    }

    // Returns the window's answer, or 0 when the window is not mirrored, the agent is down or the
    // question fails; a caller cannot tell these from a true result of 0.
    LRESULT Send(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
        const quint64 target = WineHandle(Window);
        if (!target || !AgentUp()) return 0;
        // A window handle in lParam (WM_COMMAND's control) is Wine's own there.
        const quint64 mapped = WineHandle(HWND(lParam));
        // lParam is looked up whatever the message is. A number that is no mirrored handle gives 0
        // in the lookup and goes on unchanged.
        if (mapped) lParam = LPARAM(mapped);
        MakeStale();
        const TAgentAnswer answer = FAgent->Ask(
            "send", {QByteArray::number(target), QByteArray::number(Msg), QByteArray::number(quint64(wParam)),
                     QByteArray::number(qint64(lParam)), QByteArray::number(0), QByteArray::number(2000)});
        if (!answer.Ok && answer.Error == kErrorTimeout) {
            // It stopped answering since the last look: hung until a look says otherwise.
            DWORD pid = 0;
            WindowTable().ThreadProcess(Window, &pid);
            std::lock_guard guard(FLock);
            // The mark lasts until IsHung() hears that the window answers again or the next walk
            // replaces the whole set.
            if (pid) FHungPids.insert(pid);
        }
        return answer.Ok && !answer.Records.isEmpty() ? LRESULT(answer.Records.front().toLongLong()) : 0;
    }

    // Whether the process's windows have stopped taking messages, as the last
    // look at Wine's windows said. A hung one is asked again when that look is
    // old, so that one which answers again is seen without waiting for a walk.
    bool IsHung(DWORD Pid) {
        // A process not marked as hung is answered from the set without a question to Wine, which
        // keeps the usual case cheap. For a marked one, the window to ask about is copied under
        // the lock and the question is asked after its release.
        quint64 window = 0;
        {
            std::lock_guard guard(FLock);
            if (!FHungPids.count(Pid)) return false;
            const auto it = FTopOf.find(Pid);
            if (it != FTopOf.end()) window = it->second;
        }
        // FHungAt is shared by all processes, so at most one such question is asked per
        // kFreshForMs. During a look, or on another thread, the last known answer is used.
        if (window && IsMainThread() && !FRefreshing && AgentUp() && HostMs() - FHungAt >= kFreshForMs) {
            FHungAt = HostMs();
            const TAgentAnswer answer = FAgent->Ask("hung", {QByteArray::number(window)});
            // Only a clear "0" lifts the mark; a failed question leaves the process hung.
            if (answer.Ok && !answer.Records.isEmpty() && answer.Records.front() == "0") {
                std::lock_guard guard(FLock);
                FHungPids.erase(Pid);
                return false;
            }
        }
        return true;
    }

    // The table moved the focus to a control of a Wine window: Wine's focus goes there too.
    void Focus(HWND Window) {
        const quint64 target = WineHandle(Window);
        if (!target || !AgentUp()) return;
        MakeStale();
        FAgent->Ask("focus", {QByteArray::number(target)});
    }

    void Activate(HWND Window, TWindowOwner::TActivation How) {
        const quint64 target = WineHandle(Window);
        if (!target || !AgentUp()) return;
        // The agent's numbers for the kinds of activation: 0 for Foreground, 1 for Active, 2 for
        // whatever else there is.
        const int how = How == TWindowOwner::TActivation::Foreground ? 0
                        : How == TWindowOwner::TActivation::Active   ? 1
                                                                     : 2;
        MakeStale();
        FAgent->Ask("activate", {QByteArray::number(target), QByteArray::number(how)});
    }

    // What Wine itself says of a mirrored window, in our handles.
    bool State(HWND Window, TWineWindowState& State) {
        const quint64 target = WineHandle(Window);
        if (!target || !AgentUp()) return false;
        const TAgentAnswer answer = FAgent->Ask("state", {QByteArray::number(target)});
        if (!answer.Ok || answer.Records.isEmpty()) return false;
        const QList<QByteArray> f = TWineAgent::Fields(answer.Records.front());
        if (f.size() < 4) return false;
        std::lock_guard guard(FLock);
        // Translates a Wine handle from the answer into ours. A window outside the mirror, such as
        // the agent's own, comes out as 0, the same as no window.
        auto ours = [&](const QByteArray& Field) {
            const auto it = FMirror.find(Field.toULongLong());
            return it == FMirror.end() ? HWND(0) : it->second;
        };
        State.Foreground = ours(f[0]);
        State.Focus = ours(f[1]);
        State.Active = ours(f[2]);
        State.Hung = f[3] == "1";
        return true;
    }

    // Whether a started process waits for input (WaitForInputIdle in Wine); a
    // process the agent cannot tell about counts once it has a window.
    bool InputIdle(DWORD Pid) {
        if (AgentUp()) {
            const TAgentAnswer answer = FAgent->Ask("idle", {QByteArray::number(Pid)});
            // WaitForInputIdle returns 0 when the process is waiting for input, hence the
            // comparison with 0.
            if (answer.Ok && !answer.Records.isEmpty()) return answer.Records.front().toUInt() == 0;
        }
        std::lock_guard guard(FLock);
        // Uses the process ids of the last walk, so the answer can lag behind a window that has
        // just opened.
        return FWindowPids.count(Pid) != 0;
    }

    void End(DWORD Pid, DWORD Code) {
        if (!AgentUp()) return;
        // The agent keeps a handle for a process it started, so the kill comes first and the
        // handle is given up after it.
        FAgent->Ask("kill", {QByteArray::number(Pid), QByteArray::number(Code)});
        FAgent->Ask("release", {QByteArray::number(Pid)});
        MakeStale();
    }

    TWineFigures Figures() const {
        TWineFigures figures;
        // Reports what is there without starting an agent or asking it anything, so reading the
        // figures does not change them.
        figures.Active = FAgent && FAgent->Running();
        if (FAgent) {
            figures.RoundTrips = FAgent->RoundTrips();
            figures.Restarts = FAgent->Restarts();
            figures.AgentPid = FAgent->Pid();
        }
        figures.Display = FDisplay.isEmpty() ? WineEnvironment().value(QStringLiteral("DISPLAY")) : FDisplay;
        return figures;
    }

    bool Ping() { return AgentUp() && FAgent->Ask("ping").Ok; }
    // Only sets the flags; the agent is asked at the next look that is due.
    void MakeStale() { FWindowsStale = FProcessesStale = true; }

private:
    TProgramLauncher& FLauncher;
    std::shared_ptr<TWineBackEnd*> FSelf;
    std::unique_ptr<TWineAgent> FAgent;
    std::unique_ptr<QProcess> FDisplayServer;
    QString FDisplay;
    // A copy of the agent's id kept under FLock, so that IdTaken() can read it without touching
    // FAgent.
    DWORD FAgentPid = 0;
    // Guards the maps and sets below and FAgentPid. No method here holds it across a question to
    // the agent, which can take seconds; new code should copy what it needs, release the lock and
    // then ask.
    mutable std::recursive_mutex FLock;
    std::map<DWORD, std::shared_ptr<TProcessRecord>> FOthers;
    // Weak, because the records of started programs belong to the launcher; entries that have
    // lapsed are dropped at the next look at the processes. FOthers in contrast owns its records.
    std::map<DWORD, std::weak_ptr<TProcessRecord>> FOurs;
    std::map<quint64, HWND> FMirror;  // Wine's handle -> ours
    // The reverse of FMirror. The two are changed together under one lock, so that messages going
    // to Wine and windows coming from it agree on the pairs.
    std::map<HWND, quint64> FWineOf;
    std::set<DWORD> FWindowPids;
    std::set<DWORD> FHungPids;
    std::map<DWORD, quint64> FTopOf;  // a top-level window of each process, in Wine's handles
    // Far enough in the past that the first question is due even when HostMs() is still 0: 0 -
    // (-1000000) is well over 20.
    qint64 FHungAt = -1000000;
    int FLastWalkCount = 0;  // the windows the last walk listed
    // Processes that have been given a window owner. An id stays here until ForgetMirror(), so the
    // owner is set once.
    std::set<DWORD> FOwnedPids;
    bool FWindowsStale = true;
    bool FProcessesStale = true;
    qint64 FWindowsAt = -1000000;
    qint64 FProcessesAt = -1000000;
    // Set during a look at windows or processes; a nested call then returns at once instead of
    // asking the agent in the middle of another answer's handling.
    bool FRefreshing = false;

    bool AgentUp() { return FAgent && FAgent->Running(); }
    bool FReclaiming = false;
    int FLiveCopies = 0;
    bool FStartedSinceLiveCopy = false;

    quint64 WineHandle(HWND Window) const {
        std::lock_guard guard(FLock);
        auto it = FWineOf.find(Window);
        return it == FWineOf.end() ? 0 : it->second;
    }

    bool StartDisplay(QProcessEnvironment& Environment, QString& Error) {
        // A DISPLAY already set is used as it is. Otherwise an Xvfb of our own serves, started
        // once and used again when the agent is restarted.
        if (!Environment.value(QStringLiteral("DISPLAY")).isEmpty()) return true;
        if (FDisplayServer && FDisplayServer->state() == QProcess::Running) {
            Environment.insert(QStringLiteral("DISPLAY"), FDisplay);
            return true;
        }
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            Error = QStringLiteral("no DISPLAY is set and Xvfb is not installed");
            return false;
        }
        FDisplayServer = std::make_unique<QProcess>();
        FDisplayServer->setStandardErrorFile(QProcess::nullDevice());
        // With -displayfd, Xvfb chooses a free display number itself and writes it with a line end
        // to the given descriptor, here its standard output. That avoids guessing a number another
        // server may hold.
        FDisplayServer->start(xvfb,
                              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24")});
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        // The number may arrive in pieces, so reading goes on until the line end: "99\n" gives the
        // display ":99". The loop also ends after 20 s or when Xvfb has exited, and the empty text
        // then fails the conversion below.
        while (!number.contains('\n') && waited.elapsed() < 20000 &&
               FDisplayServer->state() != QProcess::NotRunning) {
            FDisplayServer->waitForReadyRead(500);
            number += FDisplayServer->readAllStandardOutput();
        }
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!ok) {
            StopDisplay();
            Error = QStringLiteral("Xvfb did not give a display");
            return false;
        }
        FDisplay = QStringLiteral(":%1").arg(display);
        Environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        return true;
    }

    void StopDisplay() {
        if (!FDisplayServer) return;
        // Xvfb is asked to end and given 3 s for it before it is killed; both waits are bounded,
        // so teardown cannot hang here.
        FDisplayServer->terminate();
        if (!FDisplayServer->waitForFinished(3000)) {
            FDisplayServer->kill();
            FDisplayServer->waitForFinished(2000);
        }
        FDisplayServer.reset();
    }

    bool EnsureAgent(QString& Reason) {
        // Safe to call repeatedly: with a running agent it returns at once. Otherwise it checks
        // that Wine and the agent's file exist before it touches the machine, so a missing
        // installation does not leave the machine lent.
        if (AgentUp()) return true;
        const QString wine = WineProgramPath();
        const QString agent = WineAgentPath();
        if (wine.isEmpty()) {
            Reason = QStringLiteral("wine is not installed");
            return false;
        }
        if (agent.isEmpty()) {
            Reason = QStringLiteral("the agent was not built (no mingw-w64 compiler)");
            return false;
        }
        TMachine& machine = FLauncher.Machine();
        // The machine is saved and handed over before Wine first runs on it. If the display or the
        // agent fails afterwards the machine stays lent, and Reclaim() is the way back.
        if (!machine.Lent()) {
            QString error;
            if (!machine.Lend(QLatin1String(kLentReason), error)) {
                Reason = QStringLiteral("the machine could not be saved before lending it to Wine (%1)")
                             .arg(error);
                return false;
            }
        }
        TWineAgentCommand command;
        command.Program = wine;
        command.Arguments = {agent};
        command.Environment = WineEnvironment();
        // Set after the configured environment is copied in, so a WINEPREFIX from outside cannot
        // lead Wine to another folder.
        command.Environment.insert(QStringLiteral("WINEPREFIX"), machine.Folder());
        command.Environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // Wine's menu builder would write entries into the host's XDG folders.
        const QString overrides = command.Environment.value(QStringLiteral("WINEDLLOVERRIDES"));
        // Entries are separated by semicolons and the caller's are kept: "mscoree=d" becomes
        // "mscoree=d;winemenubuilder.exe=d".
        command.Environment.insert(QStringLiteral("WINEDLLOVERRIDES"),
                                   overrides.isEmpty()
                                       ? QStringLiteral("winemenubuilder.exe=d")
                                       : overrides + QStringLiteral(";winemenubuilder.exe=d"));
        if (!StartDisplay(command.Environment, Reason)) return false;
        command.WorkingFolder = machine.Folder();
        FAgent = std::make_unique<TWineAgent>(command);
        if (!FAgent->Start(Reason, 120000)) {
            FAgent.reset();
            return false;
        }
        {
            std::lock_guard guard(FLock);
            FAgentPid = FAgent->Pid();
        }
        // Anything remembered comes from before this agent, so both lists are due at once.
        MakeStale();
        return true;
    }

    void StopAgent() {
        // A live copy of the registry can no longer be kept in step with Wine.
        TMachine& machine = FLauncher.Machine();
        // Ended while the agent still exists, so the machine has stopped sending changes through
        // Forward() by the time the agent is gone.
        if (machine.Live())
            machine.EndLiveCopy(
                QStringLiteral("the machine is lent to Wine, and Wine's agent, which made the registry's "
                               "changes there, has ended"));
        if (FAgent) FAgent->Stop(5000);
        FAgent.reset();
        std::lock_guard guard(FLock);
        // Their exit codes are not known: 0, never STILL_ACTIVE for a process that has gone.
        for (auto& [pid, record] : FOthers) {
            record->ExitCode = 0;
            record->Running = false;
        }
        FOthers.clear();
    }

    // The maps are emptied under the lock, and the table is called after it is released. From the
    // swap on WineHandle() finds nothing, so whatever the table reports while the windows go down
    // is not sent to Wine.
    void ForgetMirror() {
        std::map<quint64, HWND> mirror;
        std::set<DWORD> owned;
        {
            std::lock_guard guard(FLock);
            mirror.swap(FMirror);
            owned.swap(FOwnedPids);
            FWineOf.clear();
            FWindowPids.clear();
            FHungPids.clear();
            FTopOf.clear();
        }
        for (const auto& [wine, ours] : mirror) WindowTable().DestroyWindow(ours);
        // Owners are withdrawn after the windows are destroyed, for every process that was given
        // one.
        for (DWORD pid : owned) WindowTable().SetOwner(pid, nullptr);
    }

    void RefreshWindowsIfDue() {
        // Asking the agent is left to the main thread; other threads go on with what the last look
        // found.
        if (FRefreshing || !AgentUp() || !IsMainThread()) return;
        const qint64 now = HostMs();
        if (!FWindowsStale && now - FWindowsAt < kFreshForMs) return;
        FRefreshing = true;
        // Cleared before the walk and not after it, so that a change announced while the walk runs
        // leaves the next one due.
        FWindowsStale = false;
        FWindowsAt = now;
        RefreshWindows();
        FRefreshing = false;
    }

    void RefreshProcessesIfDue(bool Now) {
        if (FRefreshing || !AgentUp() || !IsMainThread()) return;
        const qint64 now = HostMs();
        // Now skips the test of age, for callers that must know whether a program has just ended.
        if (!Now && !FProcessesStale && now - FProcessesAt < kFreshForMs) return;
        FRefreshing = true;
        FProcessesStale = false;
        FProcessesAt = now;
        RefreshProcesses();
        FRefreshing = false;
    }

    void RefreshProcesses() {
        // Works in two stages: the list is compared with both maps under the lock, then the
        // programs of ours that have vanished are settled one by one with the lock released. A
        // failed answer changes nothing, so silence is not taken for the end of every process.
        const TAgentAnswer answer = FAgent->Ask("procs");
        if (!answer.Ok) return;
        std::set<DWORD> present;
        std::vector<std::shared_ptr<TProcessRecord>> ended;
        {
            std::lock_guard guard(FLock);
            // Read anew because the agent can have been restarted under another id since the last
            // look.
            FAgentPid = FAgent->Pid();
            for (const QByteArray& line : answer.Records) {
                const QList<QByteArray> f = TWineAgent::Fields(line);
                if (f.size() < 4) continue;
                const DWORD pid = f[0].toUInt();
                const DWORD parent = f[1].toUInt();
                if (pid == 0 || pid == FAgentPid) continue;
                // Noted before programs of ours are skipped, since the loop at the end takes an id
                // missing from this set for one that has ended.
                present.insert(pid);
                if (FOurs.count(pid)) continue;
                const QString path = TWineAgent::Field(f[3]);
                // The agent's console host is part of it.
                if (parent == FAgentPid && path.endsWith(QLatin1String("conhost.exe"), Qt::CaseInsensitive))
                    continue;
                // The index makes an empty entry for an id not seen before, and it is filled right
                // below under the same lock. Known ids keep their record, so holders of it see
                // later changes.
                auto& record = FOthers[pid];
                if (!record) {
                    record = std::make_shared<TProcessRecord>();
                    record->Process.Pid = pid;
                    // The agent is hidden from the lists, so its children are shown as children of
                    // this process, on whose behalf it acts.
                    record->Process.ParentPid = parent == FAgentPid ? GetCurrentProcessId() : parent;
                    record->Process.ExePath = path;
                    record->Process.Modules = QStringList{path};
                    record->Process.Is64Bit = true;
                    const quint64 created = f[2].toULongLong();
                    // The agent sends the creation time as one 64-bit number, split here into the
                    // two halves of a FILETIME: 0x01DA000012345678 gives high 0x01DA0000 and low
                    // 0x12345678.
                    record->CreationTime.dwLowDateTime = DWORD(created & 0xFFFFFFFFu);
                    record->CreationTime.dwHighDateTime = DWORD(created >> 32);
                    record->Program =
                        std::make_shared<TWineProgram>(*this, pid, false, IsWineOwnProcess(path));
                }
            }
            for (auto it = FOthers.begin(); it != FOthers.end();) {
                if (present.count(it->first)) {
                    ++it;
                    continue;
                }
                it->second->ExitCode = 0;
                it->second->ExitTime = PlatformFileTimeNow();
                it->second->Running = false;
                it = FOthers.erase(it);
            }
            for (auto it = FOurs.begin(); it != FOurs.end();) {
                auto record = it->second.lock();
                if (!record || !record->Running) {
                    it = FOurs.erase(it);
                    continue;
                }
                // Only collected here: settling the end asks the agent and calls the launcher,
                // neither of which may happen under the lock.
                if (!present.count(it->first)) ended.push_back(record);
                ++it;
            }
        }
        for (const auto& record : ended) {
            const DWORD pid = record->Process.Pid;
            const TAgentAnswer wait = FAgent->Ask("wait", {QByteArray::number(pid), QByteArray::number(0)});
            DWORD code = 0;
            if (wait.Ok && !wait.Records.isEmpty()) {
                const QList<QByteArray> f = TWineAgent::Fields(wait.Records.front());
                // The process is missing from the list but its handle says it has not ended, so it
                // is left in FOurs and tried again at the next look. If the agent cannot answer at
                // all, the end is accepted with code 0.
                if (f.value(0).toUInt() != kWaitObject0) continue;
                code = f.value(1).toUInt();
            }
            // Marked first, so that an Ended() following from the launcher's End() does not try to
            // kill the process.
            if (auto program = std::dynamic_pointer_cast<TWineProgram>(record->Program)) program->Exited();
            // The handle is given up only after the exit code has been read through it.
            FAgent->Ask("release", {QByteArray::number(pid)});
            FLauncher.End(record, code == kStillActive ? 0 : code);
            std::lock_guard guard(FLock);
            FOurs.erase(pid);
        }
    }

    void RefreshWindows() {
        // The time allowed grows with the last walk, as the first one has no count to go by and
        // gets the base alone.
        const TAgentAnswer answer = FAgent->Ask(
            "wins", {},
            std::min(kLongestWalkTimeoutMs, kWalkTimeoutMs + kWalkTimeoutPerWindowMs * FLastWalkCount));
        // The mirror stays as it was after a failed walk; taking the failure for an empty desktop
        // would close every window.
        if (!answer.Ok) return;
        FLastWalkCount = int(answer.Records.size());
        // Top-level windows with their descendants, front to back.
        std::vector<std::vector<TWineWindow>> groups;
        int count = 0;
        for (const QByteArray& line : answer.Records) {
            TWineWindow w;
            // The agent's own windows are left out, just as its process is.
            if (!ParseWindow(line, w) || w.Pid == FAgentPid) continue;
            // Windows past the bound are not recorded as seen, so any of them mirrored earlier are
            // removed again below.
            if (++count > kMostMirroredWindows) break;
            // Relies on the agent listing a top-level window before its descendants: a Parent of 0
            // opens a group and the rest join the latest one. A descendant ahead of any top-level
            // window has no group and is dropped.
            if (w.Parent == 0)
                groups.emplace_back();
            else if (groups.empty())
                continue;
            groups.back().push_back(std::move(w));
        }
        TWindowTable& table = WindowTable();
        std::set<quint64> seen;
        std::set<DWORD> pids, hung;
        std::map<DWORD, quint64> tops;
        // New top-level windows go in front: the backmost is made first.
        for (auto group = groups.rbegin(); group != groups.rend(); ++group)
            for (const TWineWindow& w : *group) {
                // Within a group the order stays as listed, because Mirror() needs the parent to
                // be mapped before its child.
                seen.insert(w.Handle);
                pids.insert(w.Pid);
                if (w.Parent == 0) {
                    if (w.Hung) hung.insert(w.Pid);
                    // A hung window of the process is the one to ask about it again.
                    if (w.Hung || !tops.count(w.Pid)) tops[w.Pid] = w.Handle;
                }
                Mirror(table, w);
            }
        std::vector<HWND> gone;
        {
            std::lock_guard guard(FLock);
            // A pair is dropped when Wine no longer lists the window or when the table no longer
            // has ours. The handles are gathered first and destroyed once the lock is released.
            for (auto it = FMirror.begin(); it != FMirror.end();) {
                if (seen.count(it->first) && table.IsWindow(it->second)) {
                    ++it;
                    continue;
                }
                gone.push_back(it->second);
                FWineOf.erase(it->second);
                it = FMirror.erase(it);
            }
            // Replaced as a whole, which also clears hung marks that Send() set since the last
            // walk if the window answers again.
            FWindowPids = pids;
            FHungPids = hung;
            FTopOf = tops;
        }
        for (HWND window : gone) table.DestroyWindow(window);
        for (DWORD pid : pids) {
            bool owned = false;
            {
                std::lock_guard guard(FLock);
                // insert() reports whether the id was new, so looking up and recording are one
                // step and an owner is made once per process.
                owned = !FOwnedPids.insert(pid).second;
            }
            if (!owned) table.SetOwner(pid, std::make_shared<TWineWindowOwner>(FSelf, pid));
        }
    }

    // Creates our window for one of Wine's or brings the existing one up to date. A child whose
    // parent is not mirrored is skipped, so the mirror has no child without its parent.
    void Mirror(TWindowTable& Table, const TWineWindow& W) {
        HWND ours = 0, parent = 0;
        {
            std::lock_guard guard(FLock);
            auto it = FMirror.find(W.Handle);
            if (it != FMirror.end()) ours = it->second;
            if (W.Parent) {
                auto up = FMirror.find(W.Parent);
                if (up == FMirror.end()) return;
                parent = up->second;
            }
        }
        const auto record = ours ? Table.Window(ours) : std::nullopt;
        // Covers both a window not seen before and one that has vanished from the table; either
        // way a new one is made and takes the place in the map.
        if (!record) {
            TNewWindow wanted;
            wanted.ProcessId = W.Pid;
            wanted.ThreadId = W.Tid;
            wanted.Parent = parent;
            wanted.Kind = KindOfWindow(W.ClassName, W.Style);
            wanted.ClassName = W.ClassName;
            wanted.Text = W.Text;
            wanted.Style = W.Style;
            wanted.ExStyle = W.ExStyle;
            wanted.ControlId = W.Id;
            wanted.Rect = W.Rect;
            wanted.Checked = W.Checked;
            wanted.RangeLow = W.Low;
            wanted.RangeHigh = W.High;
            wanted.Position = W.Position;
            const HWND made = Table.CreateWindow(wanted);
            // Without a window no pair is recorded, so the next walk tries again, and the children
            // are skipped until then.
            if (!made) return;
            Table.SetStyle(made, W.Style);
            std::lock_guard guard(FLock);
            FMirror[W.Handle] = made;
            FWineOf[made] = W.Handle;
            return;
        }
        // Writes just the differences, so a walk over an unchanged desktop leaves the table alone.
        // Class, control id and parent are taken at creation and not followed afterwards.
        if (record->Text != W.Text) Table.SetText(ours, W.Text);
        if (record->Style != W.Style) Table.SetStyle(ours, W.Style);
        if (record->Checked != W.Checked) Table.SetChecked(ours, W.Checked);
        if (record->Kind == TControlKind::ProgressBar) {
            if (record->RangeLow != W.Low || record->RangeHigh != W.High)
                Table.SetProgressRange(ours, W.Low, W.High);
            if (record->Position != W.Position) Table.SetProgressPosition(ours, W.Position);
        }
        const RECT& r = record->Rect;
        if (r.left != W.Rect.left || r.top != W.Rect.top || r.right != W.Rect.right ||
            r.bottom != W.Rect.bottom)
            Table.SetRect(ours, W.Rect);
    }
};

TWineBackEnd* Live(const std::weak_ptr<TWineBackEnd*>& BackEnd) {
    // Null in two cases: the cell has been freed, or it still exists but the destructor has
    // already emptied it.
    const auto self = BackEnd.lock();
    return self ? *self : nullptr;
}

bool TWineWindowOwner::IsHung() const {
    TWineBackEnd* backEnd = Live(FBackEnd);
    // Without a back end the process counts as answering.
    return backEnd && backEnd->IsHung(FPid);
}

void TWineWindowOwner::FocusMoved(HWND Window) {
    if (TWineBackEnd* backEnd = Live(FBackEnd)) backEnd->Focus(Window);
}

void TWineWindowOwner::Activated(HWND Window, TActivation How) {
    if (TWineBackEnd* backEnd = Live(FBackEnd)) backEnd->Activate(Window, How);
}

void TWineWindowOwner::ButtonPressed(HWND Button) {
    // BM_CLICK makes the real button in Wine press itself and notify its parent, so the program
    // reacts as it does to a mouse click.
    if (TWineBackEnd* backEnd = Live(FBackEnd)) backEnd->Post(Button, BM_CLICK, 0, 0);
}

void TWineWindowOwner::ReturnPressed(HWND Window) {
    if (TWineBackEnd* backEnd = Live(FBackEnd)) {
        // The lParam follows the layout for key messages: repeat count 1 in the low word and scan
        // code 0x1C for Return above it. The key-up adds the two top bits, key was down and key is
        // being released, which makes 0xC01C0001.
        backEnd->Post(Window, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        backEnd->Post(Window, WM_KEYUP, VK_RETURN, LPARAM(0xC01C0001u));
    }
}

void TWineWindowOwner::CloseRequested(HWND Window) {
    // A request only: the program handles WM_CLOSE itself and may ask the user or stay open.
    if (TWineBackEnd* backEnd = Live(FBackEnd)) backEnd->Post(Window, WM_CLOSE, 0, 0);
}

LRESULT TWineWindowOwner::MessageReceived(HWND Window, UINT Msg, WPARAM wParam, LPARAM lParam) {
    TWineBackEnd* backEnd = Live(FBackEnd);
    return backEnd ? backEnd->Send(Window, Msg, wParam, lParam) : 0;
}

bool TWineProgram::InputIdle() const {
    // A process that has ended counts as idle, so that nobody goes on waiting for its input.
    return FExited || FBackEnd.InputIdle(FPid);
}

void TWineProgram::Ended() {
    // Kills the process in Wine with exit code 1, once: a second call, or one after Exited(), does
    // nothing.
    if (FExited) return;
    FExited = true;
    FBackEnd.End(FPid, 1);
    Q_UNUSED(FStarted);
}

TWineBackEnd* CurrentWineBackEnd() {
    TProgramLauncher* launcher = CurrentLauncher();
    // Null without a launcher, or when the launcher has no Wine back end; the functions below turn
    // that into an empty or negative answer.
    if (!launcher) return nullptr;
    for (TProgramBackEnd* backEnd : launcher->BackEnds())
        if (auto* wine = dynamic_cast<TWineBackEnd*>(backEnd)) return wine;
    return nullptr;
}

}  // namespace

bool IsWineMadeMachine(const QString& Folder) {
    QDir system(Folder + QLatin1String("/drive_c"));
    // The folders' letter case is Wine's own, but a copy may differ.
    for (const char* part : {"windows", "system32"}) {
        // Lists the folder reached so far, drive_c first and then the windows folder found in it,
        // and steps down into the entry that matches without regard to case.
        const QStringList entries = system.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QString found;
        for (const QString& entry : entries)
            if (entry.compare(QLatin1String(part), Qt::CaseInsensitive) == 0) found = entry;
        if (found.isEmpty() || !system.cd(found)) return false;
    }
    QFile kernel(system.filePath(QStringLiteral("kernel32.dll")));
    if (!kernel.open(QIODevice::ReadOnly)) return false;
    // Wine puts this mark in its own DLLs right after the 64-byte DOS header: 16 characters from
    // 0x40 end at 0x50, within the 0x60 bytes read. A kernel32.dll without it means the folder was
    // not made by Wine.
    return kernel.read(0x60).contains("Wine builtin DLL");
}

bool CurrentMachineMadeByWine() {
    const TMachine* machine = CurrentMachine();
    return machine && machine->WineMade();
}

QString WineProgramPath() {
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

QString WineAgentPath() {
    // The environment variable goes before the path built in. A path that is not a file gives an
    // empty result, which EnsureAgent reports as an agent that was not built.
    const QString named = qEnvironmentVariable("VEXLO_WINE_AGENT");
    const QString path = named.isEmpty() ? QString::fromUtf8(VEXLO_WINE_AGENT) : named;
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void SetWineEnvironment(const QProcessEnvironment& Environment) {
    std::lock_guard guard(GEnvironmentLock);
    // An empty environment is the way to return to that of the system; it does not run Wine with
    // no variables.
    if (Environment.isEmpty())
        GEnvironment.reset();
    else
        GEnvironment = std::make_unique<QProcessEnvironment>(Environment);
}

QProcessEnvironment WineEnvironment() {
    std::lock_guard guard(GEnvironmentLock);
    return GEnvironment ? *GEnvironment : QProcessEnvironment::systemEnvironment();
}

std::unique_ptr<TProgramBackEnd> MakeWineBackEnd(TProgramLauncher& Launcher) {
    const QString& runner = Launcher.Machine().Facts().ProgramRunner;
    if (runner == QLatin1String("stand-ins")) return nullptr;
    if (runner != QLatin1String("wine") &&
        (!IsWineMadeMachine(Launcher.Machine().Folder()) || WineProgramPath().isEmpty()))
        return nullptr;
    return std::make_unique<TWineBackEnd>(Launcher);
}

TWineFigures CurrentWineFigures() {
    TWineBackEnd* backEnd = CurrentWineBackEnd();
    return backEnd ? backEnd->Figures() : TWineFigures();
}

quint64 WineAgentRoundTrips() {
    return TWineAgent::AllRoundTrips();
}

bool PingWineAgent() {
    TWineBackEnd* backEnd = CurrentWineBackEnd();
    // Does not start the agent: false also means that none is running.
    return backEnd && backEnd->Ping();
}

bool WineWindowState(HWND Window, TWineWindowState& State) {
    // Reset first, so a false result leaves a default state and not the caller's old values.
    State = TWineWindowState();
    TWineBackEnd* backEnd = CurrentWineBackEnd();
    return backEnd && backEnd->State(Window, State);
}

void RefreshWineMirror() {
    // Asks nothing by itself; the windows and processes are read again at the next look.
    if (TWineBackEnd* backEnd = CurrentWineBackEnd()) backEnd->MakeStale();
}
