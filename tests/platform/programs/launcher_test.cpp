#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/program_launcher_internal.h"
#include "platform/registry_api.h"
#include "platform/window_table_internal.h"
#include "program_fixtures.h"
#include "support/machine_fixture.h"
#include "support/stand_in_scripts.h"
#include "support/test_env.h"

namespace {

// 34 characters long, which the buffer sizes in the image name test depend on. It contains blanks,
// so it also exercises the unquoted reading of a command line.
const QString kApp = QStringLiteral("C:\\Program Files (x86)\\App\\app.exe");

// A program with one window that ends with 7 when its button is pressed.
const QString kQuitter = QStringLiteral(
    "start page main\n"
    "page main caption \"Quitter\"\n"
    "static \"Press Quit to end.\"\n"
    "button \"Quit\" id 1 default click exit 7\n");

// The same, busy starting for three seconds.
const QString kSlowStarter = QStringLiteral("delay 3000\n") + kQuitter;

// Lists process IDs in the order of the snapshot. Several tests compare the whole vector, relying
// on the processes from the facts coming before the started ones.
std::vector<DWORD> SnapshotPids() {
    std::vector<DWORD> pids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    // The Toolhelp calls need the size of the record set before the first call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        pids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return pids;
}

bool InSnapshot(DWORD Pid) {
    for (DWORD pid : SnapshotPids())
        if (pid == Pid) return true;
    return false;
}

// One call of CreateProcessW and its outcome. Null strings are passed on as null QStrings.
struct TStartCase {
    const char* Why;
    const char16_t* Application;
    const char16_t* CommandLine;
    const char16_t* CurrentFolder;
    DWORD Error;
    // An empty Reason matches every text, so for successful starts the loop checks separately that
    // the reason is empty.
    const char* Reason;  // a part of CreateProcessFailureReason
};

const TStartCase kStartCases[] = {
    {"a stand-in by quoted path", nullptr, uR"("C:\Program Files (x86)\App\app.exe" /S)", nullptr, 0, ""},
    {"a stand-in by unquoted path", nullptr, uR"(C:\Program Files (x86)\App\app.exe /S)", nullptr, 0, ""},
    {"a stand-in in the program's own folder, by bare name", nullptr, u"helper", nullptr, 0, ""},
    {"a stand-in in the system folder, by bare name", nullptr, u"sysprog.exe", nullptr, 0, ""},
    {"a missing file", nullptr, uR"(C:\Program Files (x86)\App\gone.exe)", nullptr, ERROR_FILE_NOT_FOUND,
     "no such program file"},
    {"a missing folder", nullptr, uR"("C:\Nowhere\app.exe")", nullptr, ERROR_PATH_NOT_FOUND, "folder"},
    {"a name Windows cannot hold", nullptr, uR"("C:\tools\a<b.exe")", nullptr, ERROR_INVALID_NAME, "valid"},
    {"a folder", uR"(C:\Program Files (x86)\App)", nullptr, nullptr, ERROR_ACCESS_DENIED, "folder"},
    {"a real Windows program without Wine", nullptr, uR"(C:\tools\real.exe)", nullptr, ERROR_BAD_EXE_FORMAT,
     "no Wine serves"},
    {"a file that is no program", nullptr, uR"(C:\tools\notes.exe)", nullptr, ERROR_BAD_EXE_FORMAT,
     "not a program"},
    {"a damaged stand-in, with its file and line", nullptr, uR"(C:\tools\broken.exe)", nullptr,
     ERROR_BAD_EXE_FORMAT, "broken.exe:4: \"wobble\" is no statement"},
    {"a huge stand-in", nullptr, uR"(C:\tools\huge.exe)", nullptr, ERROR_BAD_EXE_FORMAT,
     "huge.exe:1: the program is larger"},
    {"a current folder that is missing", nullptr, uR"(C:\Program Files (x86)\App\app.exe)", uR"(C:\Nowhere)",
     ERROR_DIRECTORY, "current folder"},
    {"nothing to start", nullptr, u"", nullptr, ERROR_INVALID_PARAMETER, "neither"},
};

QString Text(const char16_t* Text) {
    return Text ? QString::fromUtf16(Text) : QString();
}

}  // namespace

// Every case shares one machine, so a program that starts is ended at the bottom of the loop
// before the next case begins.
TEST(CreateProcessW, StartsStandInsAndRefusesWhatCannotRunWithWindowsErrors) {
    TMachineFixture m;
    // The fake executable needs its explicit length of 8, because the literal contains zero bytes
    // and would otherwise end after the third one. huge.exe is 14 characters of script plus
    // kMaxProgramFile more, so it stays over the limit if that constant changes.
    m.Windows7()
        .StandIn(kApp, kQuitter)
        .StandIn(QStringLiteral("C:\\Program Files (x86)\\Vexlo\\helper.exe"), kQuitter)
        .StandIn(QStringLiteral("C:\\windows\\syswow64\\sysprog.exe"), kQuitter)
        .File(QStringLiteral("C:\\tools\\real.exe"),
              QByteArray("MZ\x90\0\3\0\0\0", 8) + QByteArray(200, '\0'))
        .File(QStringLiteral("C:\\tools\\notes.exe"), "just some notes")
        .StandIn(QStringLiteral("C:\\tools\\broken.exe"),
                 QStringLiteral("start page main\npage main caption \"x\"\nwobble\n"))
        .StandIn(QStringLiteral("C:\\tools\\huge.exe"),
                 QStringLiteral("start exit 0\n#") + QString(TProgramLauncher::kMaxProgramFile, u'x'));
    m.Open();
    for (const TStartCase& c : kStartCases) {
        TStarted started;
        STARTUPINFOW startup;
        started.Ok = CreateProcessW(Text(c.Application), Text(c.CommandLine), nullptr, nullptr, 0, 0, nullptr,
                                    Text(c.CurrentFolder), &startup, &started.Info);
        // Asked for only on failure, since a successful call need not reset the last error. It is
        // read straight after the call, before another call can overwrite it.
        started.Error = started.Ok ? 0 : GetLastError();
        EXPECT_EQ(started.Error, c.Error) << c.Why << ": " << CreateProcessFailureReason().toStdString();
        EXPECT_TRUE(CreateProcessFailureReason().contains(QLatin1String(c.Reason)))
            << c.Why << ": " << CreateProcessFailureReason().toStdString();
        if (c.Error == 0) {
            EXPECT_NE(started.Info.hProcess, 0u) << c.Why;
            EXPECT_NE(started.Info.dwProcessId, 0u) << c.Why;
            // Process and thread IDs must differ, or a mix-up of the two in a caller would go
            // unnoticed.
            EXPECT_NE(started.Info.dwThreadId, started.Info.dwProcessId) << c.Why;
            EXPECT_TRUE(CreateProcessFailureReason().isEmpty()) << c.Why;
            TerminateProcess(started.Info.hProcess, 0);
        } else {
            // The caller's record must stay without a handle after a failure, so that nobody
            // closes or waits on one that was not opened.
            EXPECT_EQ(started.Info.hProcess, 0u) << c.Why;
        }
    }
}

TEST(CreateProcessW, FailsWithoutAMachineOrAStartUpRecord) {
    TStarted started;
    STARTUPINFOW startup;
    // Called before a fixture exists, so there is no machine to start anything on. The order
    // matters: once m is open this would give another error.
    EXPECT_FALSE(CreateProcessW(QString(), QStringLiteral("x.exe"), nullptr, nullptr, 0, 0, nullptr,
                                QString(), &startup, &started.Info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    TMachineFixture m;
    m.Windows7().StandIn(kApp, kQuitter);
    m.Open();
    // The same valid program that starts elsewhere, with a null start-up record in place of
    // &startup, so the record is the sole reason for the failure.
    EXPECT_FALSE(
        CreateProcessW(kApp, QString(), nullptr, nullptr, 0, 0, nullptr, QString(), nullptr, &started.Info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Follows one program from start to exit through each way of looking at it: snapshot,
// EnumProcesses, modules, handles, windows and exit code.
TEST(Processes, AStartedProgramRunsBesideTheFactsAndEndsWithItsExitCode) {
    TMachineFixture m;
    m.Windows7().Process(100, 4, QStringLiteral("C:\\windows\\explorer.exe")).StandIn(kApp, kQuitter);
    m.Open();
    TStarted started;
    StartProgram(started, u'"' + kApp + u'"');
    ASSERT_TRUE(started.Ok);
    const DWORD pid = started.Info.dwProcessId;
    EXPECT_EQ(SnapshotPids(), std::vector<DWORD>({100, pid}));
    // Room for eight IDs, of which two are filled. The count comes back in bytes, so two processes
    // give 8.
    DWORD ids[8] = {};
    DWORD filled = 0;
    ASSERT_TRUE(EnumProcesses(ids, sizeof(ids), &filled));
    EXPECT_EQ(filled, 2 * sizeof(DWORD));
    EXPECT_EQ(ids[1], pid);

    // Its parent is the program, and its modules are its program file.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPMODULE, pid);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    // The first entry is process 100 from the facts and the second the started program, so the
    // second call leaves the entry that the checks below look at.
    ASSERT_TRUE(Process32FirstW(snapshot, &entry));
    ASSERT_TRUE(Process32NextW(snapshot, &entry));
    EXPECT_EQ(entry.szExeFile, QStringLiteral("app.exe"));
    EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
    MODULEENTRY32W module;
    module.dwSize = sizeof(module);
    ASSERT_TRUE(Module32FirstW(snapshot, &module));
    EXPECT_EQ(module.szExePath, kApp);
    CloseHandle(snapshot);

    // A wait of zero asks whether the program has ended, and also gives it a turn. That turn opens
    // the window the next lines look for.
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), STILL_ACTIVE);
    const std::vector<HWND> windows = TopLevelWindows(pid);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(WindowText(windows[0]), QStringLiteral("Quitter"));
    DWORD windowPid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(windows[0], &windowPid), started.Info.dwThreadId);
    EXPECT_EQ(windowPid, pid);

    ASSERT_TRUE(ClickCaption(windows[0], QStringLiteral("Quit")));
    // The click has made the program exit; the process and its thread are both signalled, and the
    // handles still give the exit code.
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(started.Info.hThread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 7u);
    EXPECT_FALSE(IsWindow(windows[0]));
    EXPECT_EQ(SnapshotPids(), std::vector<DWORD>({100}));
    // An ended process can no longer be opened by its ID, even while the handle from the start is
    // still open. The error is the one for an unknown ID.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, 0, pid), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Processes, TerminationEndsTheProgramAndItsWindows) {
    TMachineFixture m;
    m.Windows7().StandIn(kApp, kQuitter);
    m.Open();
    TStarted started;
    StartProgram(started, kApp);
    ASSERT_TRUE(started.Ok);
    // Gives the program its first turn, so that its window and controls exist before they are
    // collected.
    WaitForInputIdle(started.Info.hProcess, 1000);
    const std::vector<HWND> windows = TopLevelWindows(started.Info.dwProcessId);
    ASSERT_EQ(windows.size(), 1u);
    // Collected before the end, since the children of a destroyed window can no longer be listed
    // afterwards.
    const std::vector<HWND> children = Descendants(windows[0]);
    ASSERT_FALSE(children.empty());

    // Without the right to terminate, nothing ends.
    const HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION, 0, started.Info.dwProcessId);
    ASSERT_NE(query, 0u);
    EXPECT_FALSE(TerminateProcess(query, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(windows[0]));

    const HANDLE end = OpenProcess(PROCESS_TERMINATE, 0, started.Info.dwProcessId);
    ASSERT_NE(end, 0u);
    EXPECT_TRUE(TerminateProcess(end, 42));
    EXPECT_FALSE(IsWindow(windows[0]));
    for (HWND child : children) EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(ExitCodeOf(query), 42u);
    // Returns at once, as the process has already ended.
    EXPECT_EQ(WaitForSingleObject(query, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(InSnapshot(started.Info.dwProcessId));
    // An ended process cannot end again.
    EXPECT_FALSE(TerminateProcess(end, 43));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The refused second call must not replace the first exit code, so it is still 42 and not 43.
    EXPECT_EQ(ExitCodeOf(query), 42u);
    // Messages to its windows fail as to any dead window.
    EXPECT_FALSE(PostMessageW(windows[0], WM_CLOSE, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    CloseHandle(query);
    CloseHandle(end);
}

// A process from the facts has no script behind it. Ending it must work through the same calls,
// while the facts that describe the machine keep both entries.
TEST(Processes, AProcessOfTheFactsCanBeEndedInMemoryOnly) {
    TMachineFixture m;
    m.Windows7()
        .Process(4, 0, QStringLiteral("System"))
        .Process(300, 100, QStringLiteral("C:\\Program Files (x86)\\Tool\\tool.exe"));
    m.Open();
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, 0, 300);
    ASSERT_NE(process, 0u);
    EXPECT_EQ(ExitCodeOf(process), STILL_ACTIVE);
    // Nothing runs in such a process that could end it, so the wait uses up its time and reports a
    // timeout.
    EXPECT_EQ(WaitForSingleObject(process, 100), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(process, 0));
    EXPECT_EQ(SnapshotPids(), std::vector<DWORD>({4}));
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    EXPECT_EQ(m.Machine()->Facts().Processes.size(), 2);  // the facts themselves stay
    CloseHandle(process);
    // The system's own process is out of reach.
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, 0, 4), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(Processes, BadHandlesGiveWindowsErrors) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    // A number that no call here has returned, used to show that each function checks its handle
    // first.
    const HANDLE bogus = 0x7654;
    DWORD code = 0;
    FILETIME a, b, c, d;
    QString name;
    DWORD size = MAX_PATH;
    EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForInputIdle(bogus, 0), WAIT_FAILED);
    EXPECT_FALSE(GetExitCodeProcess(bogus, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(TerminateProcess(bogus, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetProcessTimes(bogus, &a, &b, &c, &d));
    EXPECT_FALSE(QueryFullProcessImageNameW(bogus, 0, &name, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The program's own process runs, and may not be ended from here.
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(TerminateProcess(GetCurrentProcess(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// Compares the virtual clock before and after each wait. A wait moves that clock forward instead
// of holding up the test, so the differences are exact.
TEST(Waits, PassOnTheVirtualClockAndEndWhenTheProgramDoes) {
    TMachineFixture m;
    TRemoval removal;
    removal.ProgressMs = 4000;
    m.Windows7()
        .StandIn(kApp, kQuitter)
        .StandIn(QStringLiteral("C:\\tools\\progress.exe"), ProgressOnlyUninstaller(removal));
    m.Open();
    TStarted waiting;
    StartProgram(waiting, kApp);
    ASSERT_TRUE(waiting.Ok);
    qint64 before = TestClock().Elapsed();
    // The program waits for a click that does not come, so the full 3,000 milliseconds pass.
    EXPECT_EQ(WaitForSingleObject(waiting.Info.hProcess, 3000), WAIT_TIMEOUT);
    EXPECT_EQ(TestClock().Elapsed() - before, 3000);
    // Nothing can end it any more: a wait for ever gives up at once rather than hold the test.
    before = TestClock().Elapsed();
    EXPECT_EQ(WaitForSingleObject(waiting.Info.hProcess, INFINITE), WAIT_TIMEOUT);
    EXPECT_EQ(TestClock().Elapsed(), before);

    TStarted progress;
    StartProgram(progress, QStringLiteral("C:\\tools\\progress.exe"));
    ASSERT_TRUE(progress.Ok);
    before = TestClock().Elapsed();
    // Here an endless wait does end: the progress program finishes on its own after 4,000
    // milliseconds, and the clock stops there. The first program still runs beside it and must not
    // count.
    EXPECT_EQ(WaitForSingleObject(progress.Info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(TestClock().Elapsed() - before, 4000);
    EXPECT_EQ(ExitCodeOf(progress.Info.hProcess), 0u);
}

// The start delay is 3,000 milliseconds. The first wait uses 1,000 and times out; the second needs
// the remaining 2,000 of its 5,000, so the clock has moved by 3,000 in all.
TEST(Waits, InputIdleWaitsForTheStartDelay) {
    TMachineFixture m;
    m.Windows7().StandIn(kApp, kSlowStarter);
    m.Open();
    TStarted started;
    StartProgram(started, kApp);
    ASSERT_TRUE(started.Ok);
    const qint64 start = TestClock().Elapsed();
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 1000), WAIT_TIMEOUT);
    EXPECT_TRUE(TopLevelWindows(started.Info.dwProcessId).empty());
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 5000), 0u);
    EXPECT_EQ(TestClock().Elapsed() - start, 3000);
    EXPECT_EQ(TopLevelWindows(started.Info.dwProcessId).size(), 1u);
    // A program that has become idle once gives an answer without waiting, even with a time-out of
    // zero.
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 0), 0u);
    TerminateProcess(started.Info.hProcess, 0);
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 0), 0u);  // an ended process waits for nothing
}

TEST(Processes, TimesAndImageNameAreThoseOfTheStart) {
    TMachineFixture m;
    m.Windows7().StandIn(kApp, kQuitter);
    m.Open();
    TStarted started;
    StartProgram(started, kApp);
    ASSERT_TRUE(started.Ok);
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(started.Info.hProcess, &created, &exited, &kernel, &user));
    // The virtual clock has not moved since the start, so the time now equals the creation time to
    // the last unit.
    const FILETIME atStart = PlatformFileTimeNow();
    EXPECT_EQ(created.dwLowDateTime, atStart.dwLowDateTime);
    EXPECT_EQ(created.dwHighDateTime, atStart.dwHighDateTime);
    // A running process has no exit time, and both halves are zero until it ends.
    EXPECT_EQ(exited.dwLowDateTime | exited.dwHighDateTime, 0u);
    Sleep(1500);
    TerminateProcess(started.Info.hProcess, 0);
    ASSERT_TRUE(GetProcessTimes(started.Info.hProcess, &created, &exited, &kernel, &user));
    // FILETIME is split into two 32-bit halves that have to be joined before subtracting. It
    // counts in units of 100 nanoseconds, 10,000 to the millisecond, so 1,500 milliseconds give
    // 15,000,000.
    const quint64 from = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    const quint64 to = (quint64(exited.dwHighDateTime) << 32) | exited.dwLowDateTime;
    EXPECT_EQ(to - from, quint64(1500) * 10000);

    // Room is the size of the buffer in characters, including the terminator.
    struct TNameCase {
        DWORD Flags;
        DWORD Room;
        BOOL Ok;
        const char16_t* Name;
    };
    // The path has 34 characters, so room for 35 is just enough and 34 is one too few.
    // PROCESS_NAME_NATIVE asks for the device form of the path, and a flag beyond that one is
    // refused. The process has ended by now; its handle still knows the name.
    const TNameCase cases[] = {
        {0, MAX_PATH, 1, uR"(C:\Program Files (x86)\App\app.exe)"},
        {PROCESS_NAME_NATIVE, MAX_PATH, 1, uR"(\Device\HarddiskVolume1\Program Files (x86)\App\app.exe)"},
        {0, 35, 1, uR"(C:\Program Files (x86)\App\app.exe)"},  // room for the terminator
        {0, 34, 0, nullptr},
        {0x10, MAX_PATH, 0, nullptr},
    };
    for (const TNameCase& c : cases) {
        QString name;
        DWORD size = c.Room;
        EXPECT_EQ(QueryFullProcessImageNameW(started.Info.hProcess, c.Flags, &name, &size), c.Ok) << c.Room;
        if (c.Ok) {
            EXPECT_EQ(name, Text(c.Name));
            // On success the size is changed from the room given to the length written, without
            // the terminator: 34 for the plain path.
            EXPECT_EQ(size, DWORD(name.size()));
        }
    }
}

// A script that starts a copy of itself would otherwise grow without end. The limit turns that
// into an ordinary failure to start.
TEST(Processes, AProgramThatStartsItselfStopsAtTheProcessLimit) {
    TMachineFixture m;
    m.Windows7().StandIn(QStringLiteral("C:\\tools\\spawner.exe"), SelfStartingProgram());
    m.Open();
    m.Machine()->Launcher().SetProcessLimit(25);
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\spawner.exe"));
    ASSERT_TRUE(started.Ok);
    // Each sleep gives the programs turns in which new copies start. Forty rounds are more than
    // the 25 copies allowed, so the limit has been reached when the loop is over.
    for (int i = 0; i < 40; ++i) Sleep(10);
    EXPECT_EQ(SnapshotPids().size(), 25u);
    EXPECT_EQ(TopLevelWindows().size(), 25u);
    // A start made by the test meets the same limit as one made by a script, and the reason names
    // it.
    TStarted more;
    StartProgram(more, QStringLiteral("C:\\tools\\spawner.exe"));
    EXPECT_EQ(more.Error, DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(CreateProcessFailureReason().contains(QLatin1String("limit")));
    // Ending one makes room for one more, whose own copy is refused in turn.
    TerminateProcess(started.Info.hProcess, 0);
    EXPECT_EQ(SnapshotPids().size(), 24u);
    TStarted again;
    StartProgram(again, QStringLiteral("C:\\tools\\spawner.exe"));
    EXPECT_TRUE(again.Ok);
    // The turn in which the new program tries to start its copy. The count has to stay at 25.
    Sleep(10);
    EXPECT_EQ(SnapshotPids().size(), 25u);
}

TEST(Processes, TheMachineGoingEndsItsPrograms) {
    // Declared outside the block so that the window can be asked about once more after the fixture
    // itself has gone.
    HWND window = 0;
    {
        TMachineFixture m;
        m.Windows7().StandIn(kApp, kQuitter);
        m.Open();
        TStarted started;
        StartProgram(started, kApp);
        ASSERT_TRUE(started.Ok);
        Sleep(10);
        ASSERT_EQ(TopLevelWindows(started.Info.dwProcessId).size(), 1u);
        window = TopLevelWindows(started.Info.dwProcessId)[0];
        // Closing ends the programs with exit code 0 and destroys their windows. The process
        // handle still answers afterwards, although the machine is no longer open.
        m.Close();
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 0u);
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST(ReclaimMachine, HasNothingToTakeBackFromStandIns) {
    // Starts non-empty, so the check below shows that a successful call clears the text.
    QString error = QStringLiteral("x");
    EXPECT_TRUE(ReclaimMachine(error));
    EXPECT_TRUE(error.isEmpty());
}

// One way in which the test program can give others a turn. Moment gets both handles, though each
// case uses at most one of them.
struct TMomentCase {
    const char* Why;
    std::function<void(HANDLE Process, HWND Window)> Moment;
};

// Guards the rule that posting a message merely queues it. If a posted click acted at once, code
// that still uses the window after posting would find it gone.
TEST(Scheduling, APostedClickActsOnlyWhenTheProgramPumpsSleepsSendsOrWaits) {
    // Each moment is the shortest form of its call: a sleep and a wait of zero, and a message that
    // does nothing. What happens is therefore owed to the turn given and not to time passing.
    const TMomentCase cases[] = {
        {"pumping", [](HANDLE, HWND) { ProcessMessages(); }},
        {"sleeping", [](HANDLE, HWND) { Sleep(0); }},
        {"sending", [](HANDLE, HWND Window) { SendMessageW(Window, WM_NULL, 0, 0); }},
        {"waiting", [](HANDLE Process, HWND) { WaitForSingleObject(Process, 0); }},
    };
    for (const TMomentCase& c : cases) {
        TMachineFixture m;
        m.Windows7().StandIn(kApp, kQuitter);
        m.Open();
        TStarted started;
        StartProgram(started, kApp);
        ASSERT_TRUE(started.Ok);
        // Started, but not yet running: its first turn is still to come.
        EXPECT_TRUE(TopLevelWindows(started.Info.dwProcessId).empty()) << c.Why;
        // The first turn, in which the script opens its window. The lookup on the next line throws
        // if there is none.
        ProcessMessages();
        const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
        HWND quit = 0;
        for (HWND child : Descendants(window))
            if (WindowText(child) == QLatin1String("Quit")) quit = child;
        ASSERT_NE(quit, 0u);
        const qint64 before = TestClock().Elapsed();
        // A click is a press and a release, both inside the button, here 5 by 5 pixels from its
        // corner. They are posted to the button and not to its window.
        PostMessageW(quit, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5));
        PostMessageW(quit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        // Both messages are queued by now, and the window must still be there.
        EXPECT_TRUE(IsWindow(window)) << c.Why;
        c.Moment(started.Info.hProcess, window);
        EXPECT_FALSE(IsWindow(window)) << c.Why;
        EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 7u) << c.Why;
        EXPECT_EQ(TestClock().Elapsed(), before) << c.Why;  // and it took no time
    }
}

// With the test clock gone, turns come from Qt's event loop, as in the real application. The test
// therefore calls processEvents where others call ProcessMessages.
TEST(Scheduling, OnTheSystemClockTheEventLoopGivesTheTurns) {
    TMachineFixture m;
    m.Windows7().StandIn(kApp, kQuitter);
    m.Open();
    // Null selects the system clock. It is set after Open, which has installed what the machine
    // needs, and before the program starts.
    SetPlatformClock(nullptr);
    TStarted started;
    StartProgram(started, kApp);
    ASSERT_TRUE(started.Ok);
    // Gives the first turn, in which the window opens.
    QCoreApplication::processEvents();
    const std::vector<HWND> windows = TopLevelWindows(started.Info.dwProcessId);
    ASSERT_EQ(windows.size(), 1u);
    // A posted Return waits for the event loop, not for the poster's pumping.
    PostMessageW(windows[0], WM_KEYDOWN, VK_RETURN, 0);
    QCoreApplication::processEvents();
    // Return presses the button marked as default in the script, which exits with 7, just as a
    // click would.
    EXPECT_FALSE(IsWindow(windows[0]));
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 7u);

    // A person's click in the view goes straight into the table; the event loop does the rest.
    TStarted second;
    StartProgram(second, kApp);
    ASSERT_TRUE(second.Ok);
    QCoreApplication::processEvents();
    const std::vector<HWND> others = TopLevelWindows(second.Info.dwProcessId);
    ASSERT_EQ(others.size(), 1u);
    for (HWND child : Descendants(others[0]))
        if (WindowText(child) == QLatin1String("Quit")) WindowTable().ClickButton(child);
    QCoreApplication::processEvents();
    // Puts the virtual clock back, as the other tests count on it.
    SetPlatformClock(&TestClock());
    EXPECT_EQ(ExitCodeOf(second.Info.hProcess), 7u);
    EXPECT_FALSE(IsWindow(others[0]));
}

// Programs are created and destroyed on the main thread while another reads the process table. The
// test is of most use under a thread checker, but a torn snapshot also shows up in the count.
TEST(Processes, AnotherThreadReadsTheTableWhileProgramsStartAndEnd) {
    TMachineFixture m;
    m.Windows7().Process(100, 4, QStringLiteral("C:\\windows\\explorer.exe")).StandIn(kApp, kQuitter);
    m.Open();
    std::atomic<bool> stop{false};
    // Counts snapshots that lack process 100 in first place. The reader notes failures here and
    // leaves the checking to the main thread, which does it after the join.
    std::atomic<int> empty{0};
    std::thread reader([&] {
        while (!stop) {
            const std::vector<DWORD> pids = SnapshotPids();
            if (pids.empty() || pids[0] != 100) ++empty;
            for (DWORD pid : pids) {
                const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, 0, pid);
                if (!process) continue;  // ended meanwhile
                DWORD code = 0;
                // The results are not checked: the process can end between any two of these calls,
                // so only the calls themselves and the closing of the handle matter.
                GetExitCodeProcess(process, &code);
                QString name;
                DWORD size = MAX_PATH;
                QueryFullProcessImageNameW(process, 0, &name, &size);
                CloseHandle(process);
            }
        }
    });
    // Each round has a start, a turn to open the window, an end, and a turn to clear up, so that
    // the reader can meet the table in each of these states.
    for (int i = 0; i < 40; ++i) {
        TStarted started;
        StartProgram(started, kApp);
        ASSERT_TRUE(started.Ok);
        ProcessMessages();
        TerminateProcess(started.Info.hProcess, 0);
        ProcessMessages();
    }
    stop = true;
    // The join has to come before the count is read, as the reader may still be adding to it.
    reader.join();
    EXPECT_EQ(empty, 0);  // the facts' process was seen in every snapshot
}

namespace {

// A back-end of Windows programs that, like Wine without its 32-bit loader,
// lets a bare name missing from SysWOW64 be found in the native system folder.
class TNativeOnlyBackEnd final : public TProgramBackEnd {
public:
    // A program that does nothing, is idle from the start and does not end by itself. The test has
    // to terminate it.
    struct TProgram final : TRunningProgram {
        void Turn() override {}
        bool InputIdle() const override { return true; }
        void Ended() override {}
    };
    // The launcher takes ownership of the back-end, so what it has seen goes into a list that
    // belongs to the test.
    explicit TNativeOnlyBackEnd(QStringList& Seen) : FSeen(Seen) {}
    bool Takes(const QByteArray& Head) const override { return Head.startsWith("MZ"); }
    bool FindsProgramsInNativeSystemFolder() const override { return true; }
    std::shared_ptr<TRunningProgram> Prepare(TProgramLauncher&, const std::shared_ptr<TProcessRecord>& Record,
                                             const QByteArray&, QString&) override {
        // Records the path the launcher settled on, which is how the test learns which of two
        // files with the same name was chosen.
        FSeen << Record->Process.ExePath;
        return std::make_shared<TProgram>();
    }

private:
    QStringList& FSeen;
};

// A start with or without the back-end above. ExePath is null where the start has to fail, and
// then the back-end must not have been asked to prepare anything.
struct TNativeStartCase {
    const char* Why;
    bool WithBackEnd;
    const char16_t* CommandLine;
    DWORD Error;
    const char16_t* ExePath;  // the program file the back-end was given
};

const TNativeStartCase kNativeStarts[] = {
    {"SysWOW64 lacks it and no back-end asks for more", false, u"MsiExec.exe /X{1234}", ERROR_FILE_NOT_FOUND,
     nullptr},
    {"the back-end that asks gets the native file", true, u"MsiExec.exe /X{1234}", 0,
     uR"(C:\windows\Sysnative\MsiExec.exe)"},
    {"a stand-in found only natively is not another back-end's to run", true, u"nativescript.exe",
     ERROR_FILE_NOT_FOUND, nullptr},
    {"a file no back-end takes, found only natively", true, u"nativenotes.exe", ERROR_FILE_NOT_FOUND,
     nullptr},
    {"SysWOW64's own program still comes first", true, u"twice.exe", 0, uR"(C:\windows\system32\twice.exe)"},
    {"Sysnative spelled out is a path of its own", false, uR"(C:\windows\Sysnative\msiexec.exe /x)",
     ERROR_BAD_EXE_FORMAT, nullptr},
};

}  // namespace

TEST(CreateProcessW, ABareNameMissingFromSysWow64IsFoundNativelyOnlyForABackEndWithout32BitPrograms) {
    // Enough of a header for Takes, which looks for MZ. The length is given because of the zero
    // bytes inside the literal.
    const QByteArray pe = QByteArray("MZ\x90\0\3\0\0\0", 8) + QByteArray(200, '\0');
    for (const TNativeStartCase& c : kNativeStarts) {
        TMachineFixture m;
        // The fixture's system32 is the real 64-bit folder, not the one a 32-bit program sees
        // under that name. msiexec.exe, nativescript.exe and nativenotes.exe therefore exist
        // natively alone, and twice.exe in both places.
        m.Windows7()
            .File(QStringLiteral("C:\\windows\\system32\\msiexec.exe"), pe)
            .StandIn(QStringLiteral("C:\\windows\\system32\\nativescript.exe"), kQuitter)
            .File(QStringLiteral("C:\\windows\\system32\\nativenotes.exe"), "just some notes")
            .File(QStringLiteral("C:\\windows\\system32\\twice.exe"), pe)
            .File(QStringLiteral("C:\\windows\\syswow64\\twice.exe"), pe);
        ASSERT_TRUE(m.Open());
        QStringList seen;
        // Added after Open, since the launcher belongs to the open machine. Each case has a new
        // machine, so the back-end does not carry over.
        if (c.WithBackEnd) CurrentLauncher()->AddBackEnd(std::make_unique<TNativeOnlyBackEnd>(seen));
        TStarted started;
        StartProgram(started, Text(c.CommandLine));
        EXPECT_EQ(started.Error, c.Error) << c.Why << ": " << CreateProcessFailureReason().toStdString();
        if (c.Error == 0) {
            // Exactly one file was prepared. An assertion that stops here is needed, as the next
            // line reads the first entry.
            ASSERT_EQ(seen.size(), 1) << c.Why;
            EXPECT_EQ(seen[0].compare(Text(c.ExePath), Qt::CaseInsensitive), 0)
                << c.Why << ": " << seen[0].toStdString();
            TerminateProcess(started.Info.hProcess, 0);
        } else {
            // A start that fails has to be refused before the back-end is asked to prepare a
            // program.
            EXPECT_TRUE(seen.isEmpty()) << c.Why;
        }
    }
}

namespace {

// A back-end that has lent the machine out (as Wine does while its programs
// run), with a program of ours running until the test says it has ended.
class TLendingBackEnd final : public TProgramBackEnd {
public:
    // Busy and Reclaims belong to the test: it changes the first to say whether a program still
    // runs, and reads the second to see how often the machine was asked back.
    TLendingBackEnd(TMachine& Machine, bool& Busy, int& Reclaims)
        : FMachine(Machine), FBusy(Busy), FReclaims(Reclaims) {}
    // Takes no file, so this back-end starts nothing. It is there for its two reclaim methods.
    bool Takes(const QByteArray&) const override { return false; }
    std::shared_ptr<TRunningProgram> Prepare(TProgramLauncher&, const std::shared_ptr<TProcessRecord>&,
                                             const QByteArray&, QString& Reason) override {
        Reason = QStringLiteral("not here");
        return nullptr;
    }
    // Asked before a reclaim. While this is false a change has to fail without Reclaim being
    // called.
    bool MayReclaim() override { return !FBusy; }
    // Counts the call before trying, so that a take-back that fails is counted too.
    bool Reclaim(QString& Error) override {
        ++FReclaims;
        return FMachine.TakeBack(Error);
    }

private:
    TMachine& FMachine;
    bool& FBusy;
    int& FReclaims;
};

// Reads a text value from the 64-bit view. Returns false and leaves Text alone if the key or value
// is missing, the value is not REG_SZ, or it does not fit into 256 bytes.
bool QueryText(HKEY Root, const QString& Path, const QString& Name, QString& Text) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
    BYTE data[256];
    DWORD size = sizeof(data), type = 0;
    const LONG error = RegQueryValueExW(key, Name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || type != REG_SZ) return false;
    // The size is in bytes and includes the terminator. "by it" takes 12 bytes, which are 6
    // characters, and chopping one leaves the 5 of the text.
    Text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)).chopped(1);
    return true;
}

// The registry wants the size in bytes with the terminator: "ours" is written as (4 + 1) * 2 = 10
// bytes.
LONG SetText(HKEY Key, const QString& Name, const QString& Text) {
    return RegSetValueExW(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.utf16()),
                          DWORD((Text.size() + 1) * 2));
}

}  // namespace

TEST(Lending, AChangeWhileLentTakesTheMachineBackFirstOnlyOnceOurProgramsHaveEnded) {
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\data\\old.txt"), "old");
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    // Stands for a program of ours that still runs. The back-end holds a reference to it, so
    // changing it below takes effect at once.
    bool busy = true;
    int reclaims = 0;
    machine->Launcher().AddBackEnd(std::make_unique<TLendingBackEnd>(*machine, busy, reclaims));
    // A key opened before the lending. It belongs to the registry tree that the take-back will
    // replace, and is used below to show what becomes of such a handle.
    HKEY before = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Ours"), 0, QString(), 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &before, nullptr),
              ERROR_SUCCESS);
    QString error;
    ASSERT_TRUE(machine->Lend(QStringLiteral("lent for the test"), error)) << error.toStdString();
    // What the borrower saves meanwhile.
    QFile hive(m.Folder() + QStringLiteral("/system.reg"));
    ASSERT_TRUE(hive.open(QIODevice::Append));
    hive.write("\n[Software\\\\Borrower] 1700000000\n\"Saved\"=\"by it\"\n");
    hive.close();

    // While a program of ours runs, every change fails as on a read-only machine, and nothing is taken back.
    EXPECT_EQ(SetText(before, QStringLiteral("Kept"), QStringLiteral("no")), ERROR_ACCESS_DENIED);
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\While"), 0, QString(), 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    // The value does not exist, yet the answer is "access denied" and not "file not found": the
    // lending is checked before the value is looked up.
    EXPECT_EQ(RegDeleteValueW(before, QStringLiteral("None")), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(QStringLiteral("C:\\data\\old.txt")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CreateDirectoryW(QStringLiteral("C:\\data\\new"), nullptr));
    // Failing is not enough: not one of the refused changes may have asked for the machine back.
    EXPECT_EQ(reclaims, 0);
    EXPECT_TRUE(machine->Lent());
    EXPECT_TRUE(QFile::exists(m.Folder() + QStringLiteral("/drive_c/data/old.txt")));

    // Once it has ended, a write through a handle of the lent tree takes the
    // machine back before it starts, and so fails on the stale handle instead
    // of landing in the tree the take-back discards.
    busy = false;
    EXPECT_EQ(SetText(before, QStringLiteral("Kept"), QStringLiteral("no")), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reclaims, 1);
    EXPECT_FALSE(machine->Lent());
    EXPECT_FALSE(machine->ReadOnly());
    // The value was added to the file while the machine was lent. Finding it shows that the
    // take-back read the hives again and did not go on with the old tree.
    QString text;
    ASSERT_TRUE(
        QueryText(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Borrower"), QStringLiteral("Saved"), text));
    EXPECT_EQ(text, QStringLiteral("by it"));

    // Lent again and idle: the first change of each kind takes it back and then succeeds.
    struct TChange {
        const char* Why;
        std::function<bool()> Make;
    };
    const std::vector<TChange> changes = {
        {"a key made below a root",
         [] {
             // Made with a new handle, since one from before the take-back would be stale.
             // Creating the key takes the machine back, so setting the value afterwards finds it
             // no longer lent and adds no second reclaim.
             HKEY made = 0;
             const bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\After"), 0,
                                             QString(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &made,
                                             nullptr) == ERROR_SUCCESS &&
                             SetText(made, QStringLiteral("Note"), QStringLiteral("ours")) == ERROR_SUCCESS;
             RegCloseKey(made);
             return ok;
         }},
        {"a file deleted", [] { return DeleteFileW(QStringLiteral("C:\\data\\old.txt")) != 0; }},
        {"a folder made", [] { return CreateDirectoryW(QStringLiteral("C:\\data\\new"), nullptr) != 0; }},
    };
    for (const TChange& change : changes) {
        // Lent anew for each change, because the change before has taken it back.
        ASSERT_TRUE(machine->Lend(QStringLiteral("lent for the test"), error)) << error.toStdString();
        const int taken = reclaims;
        EXPECT_TRUE(change.Make()) << change.Why;
        EXPECT_EQ(reclaims, taken + 1) << change.Why;
        EXPECT_FALSE(machine->Lent()) << change.Why;
    }
    ASSERT_TRUE(
        QueryText(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\After"), QStringLiteral("Note"), text));
    EXPECT_EQ(text, QStringLiteral("ours"));
    EXPECT_FALSE(QFile::exists(m.Folder() + QStringLiteral("/drive_c/data/old.txt")));
    EXPECT_TRUE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/data/new")).isDir());
    // Saved beside the borrower's change.
    ASSERT_TRUE(machine->Flush(error)) << error.toStdString();
    // The same QFile that added the borrower's key, opened now for reading. Both changes must be
    // in the file, which shows that the flush did not overwrite the borrower's with an older
    // state.
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QByteArray saved = hive.readAll();
    EXPECT_TRUE(saved.contains("[Software\\\\Borrower]"));
    EXPECT_TRUE(saved.contains("\"Note\"=\"ours\""));

    // Off the main thread the machine is never taken back: the change fails.
    ASSERT_TRUE(machine->Lend(QStringLiteral("lent for the test"), error)) << error.toStdString();
    // Starts as true, so that a worker that did not run could not pass for a refused change.
    BOOL made = 1;
    std::thread worker([&] { made = CreateDirectoryW(QStringLiteral("C:\\data\\worker"), nullptr); });
    worker.join();
    EXPECT_FALSE(made);
    EXPECT_TRUE(machine->Lent());
    // Taking back on the main thread still works, so the refusal on the worker did not leave the
    // lending in a state that cannot be ended.
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
}

namespace {

// A start by command line, its error and a part of its reason. The error alone is not enough here,
// as several causes share ERROR_ACCESS_DENIED.
struct TPlaceCase {
    const char* Why;
    QString CommandLine;
    DWORD Error;
    const char* Reason;  // a part of CreateProcessFailureReason
};

}  // namespace

// What counts is where the file lies on the host after links are followed, not how its path is
// spelled. The link to a folder inside the machine must therefore keep working while those leading
// out are refused.
TEST(CreateProcessW, StartsOnlyProgramFilesWhoseRealPlaceIsInsideTheMachine) {
    TMachineFixture m;
    m.Windows7()
        .StandIn(kApp, kQuitter)
        .Link(QStringLiteral("C:\\inner"), QStringLiteral("C:\\Program Files (x86)\\App"));
    // The same program on the host, outside the machine, reached four ways.
    const QByteArray script = m.ReadHost(kApp);
    m.WriteOutside(QStringLiteral("host/app.exe"), script);
    m.LinkOutside(QStringLiteral("C:\\linked"), QStringLiteral("host"));
    m.DriveOutside(u'Z', QStringLiteral("host"));
    // The folder has to exist before the links and the pipe can be made in it with host calls.
    m.Folder(QStringLiteral("C:\\tools"));
    const QString tools = m.HostPath(QStringLiteral("C:\\tools"));
    // A relative target full of ".." steps. A check that merely looks for absolute link targets
    // would miss it.
    const QString climbing = QDir(tools).relativeFilePath(m.OutsidePath(QStringLiteral("host")));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(climbing).constData(), QFile::encodeName(tools + "/up").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(m.OutsidePath(QStringLiteral("host/app.exe"))).constData(),
                        QFile::encodeName(tools + "/file-link.exe").constData()),
              0);
    // Opening a FIFO for reading blocks until somebody writes to it, so a launcher that opened it
    // without a look at its kind would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tools + "/pipe.exe").constData(), 0600), 0);
    m.Open();

    // The dots above the root lead nowhere, so C:\..\..\..\linked is C:\linked and is refused like
    // it. In the case with the unbalanced quote the whole line, " -S" included, is the file name,
    // which does not exist. The 32 K line has 34 + 1 + 32,767 = 32,802 characters; it begins with
    // a valid program and is refused for its length. "up." ends in a period so that no .exe is
    // added.
    const TPlaceCase cases[] = {
        {"the program file itself", u'"' + kApp + u'"', 0, ""},
        {"a folder link that stays inside", QStringLiteral("C:\\inner\\app.exe"), 0, ""},
        {"a folder link inside drive_c that leads out", QStringLiteral("C:\\linked\\app.exe /S"),
         ERROR_ACCESS_DENIED, "outside the machine"},
        {"a relative link that climbs out", QStringLiteral("\"C:\\tools\\up\\app.exe\""), ERROR_ACCESS_DENIED,
         "outside the machine"},
        {"a file link that leads out", QStringLiteral("C:\\tools\\file-link.exe"), ERROR_ACCESS_DENIED,
         "outside the machine"},
        {"drive Z:, the host's files", QStringLiteral("Z:\\app.exe"), ERROR_ACCESS_DENIED,
         "outside the machine"},
        {"the long form of a path: a name the machine does not take", QStringLiteral("\\\\?\\Z:\\app.exe"),
         ERROR_INVALID_NAME, "not a valid file name"},
        {"dots above the drive's root, then a link out", QStringLiteral("C:\\..\\..\\..\\linked\\app.exe"),
         ERROR_ACCESS_DENIED, "outside the machine"},
        {"a pipe that would hold the reading up", QStringLiteral("C:\\tools\\pipe.exe"), ERROR_ACCESS_DENIED,
         "not a file that holds a program"},
        {"a folder", QStringLiteral("\"C:\\tools\\up.\""), ERROR_ACCESS_DENIED, "a folder"},
        {"an unbalanced quote", u'"' + kApp + QStringLiteral(" -S"), ERROR_FILE_NOT_FOUND, "no such program"},
        {"a command line of 32 K characters", kApp + u' ' + QString(32767, u'x'), ERROR_FILENAME_EXCED_RANGE,
         "longer than Windows takes"},
        {"a command line of 1 MB", QString(1 << 20, u'a'), ERROR_FILENAME_EXCED_RANGE,
         "longer than Windows takes"},
    };
    for (const TPlaceCase& c : cases) {
        TStarted started;
        StartProgram(started, c.CommandLine);
        EXPECT_EQ(started.Error, c.Error) << c.Why << ": " << CreateProcessFailureReason().toStdString();
        EXPECT_TRUE(CreateProcessFailureReason().contains(QLatin1String(c.Reason)))
            << c.Why << ": " << CreateProcessFailureReason().toStdString();
        // The pipe and the folder fail with the same error, so the reason tells the cases apart.
        // Wrapping it in a QByteArray compares the text and not the pointers.
        if (c.Error == ERROR_ACCESS_DENIED && QByteArray(c.Reason) == "outside the machine") {
            EXPECT_TRUE(CreateProcessFailureReason().contains(m.OutsidePath(QStringLiteral("host"))))
                << c.Why << ": the reason names where the file lies";
        }
        if (c.Error == 0) {
            EXPECT_TRUE(started.Ok) << c.Why;
            TerminateProcess(started.Info.hProcess, 0);
        } else {
            // A refused start must not leave a process handle behind.
            EXPECT_EQ(started.Info.hProcess, 0u) << c.Why;
        }
    }
    // Nothing outside was changed.
    EXPECT_EQ(m.ReadOutside(QStringLiteral("host/app.exe")), script);
}

// The program's own readers of the machine end before it is lent: the hook
// runs on the main thread at each lending, before the machine is saved, and
// not for a lending that fails on a read-only machine or one asked from
// another thread.
TEST(Lending, TheHookBeforeALendingRunsOnTheMainThreadOnly) {
    TMachineFixture m;
    m.Windows7();
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    int calls = 0;
    // Starts as true, so the check below fails if the hook did not run or ran after the lending.
    bool lentDuringHook = true;
    SetBeforeLendHook([&] {
        ++calls;
        lentDuringHook = machine->Lent();
    });
    QString error;
    ASSERT_TRUE(machine->Lend(QStringLiteral("lent for the test"), error)) << error.toStdString();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lentDuringHook) << "the hook runs before the machine is lent";
    // Lending a lent machine succeeds without doing anything, so the hook is not called a second
    // time.
    EXPECT_TRUE(machine->Lend(QStringLiteral("lent again"), error));
    EXPECT_EQ(calls, 1) << "a machine already lent is not lent again";
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
    // The lending itself succeeds on the other thread; it is just the hook that is left out.
    std::thread other([&] { EXPECT_TRUE(machine->Lend(QStringLiteral("from a thread"), error)); });
    other.join();
    EXPECT_EQ(calls, 1) << "a thread's lending waits for nobody";
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    SetBeforeLendHook(nullptr);
    EXPECT_TRUE(machine->Lend(QStringLiteral("without a hook"), error));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
}

// A hive file with nothing in it, as Wine writes one.
QByteArray EmptyHive(const char* Name, const QString& UserSid) {
    // The header names the branch a hive belongs to: Machine for system.reg, User\\.Default for
    // userdef.reg, and the user's SID for the remaining name. The backslashes are doubled in the
    // file as well.
    const QByteArray root = qstrcmp(Name, "system.reg") == 0    ? QByteArray("Machine")
                            : qstrcmp(Name, "userdef.reg") == 0 ? QByteArray("User\\\\.Default")
                                                                : "User\\\\" + UserSid.toLatin1();
    return "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\" + root + "\n\n#arch=win64\n";
}

// Wine's server stays up for a program left open, so the lending cannot end:
// the machine takes the registry as Wine holds it (the hive files it saved
// into a folder) and makes every change there first.
TEST(Lending, ALiveCopyOfTheRegistryMakesEachChangeInItsHolderFirst) {
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\data\\old.txt"), "old");
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    // A key with a value that is part of the machine before the lending. The cases below delete
    // both, and the end of the test finds them again.
    HKEY made = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App\\Sub"), 0, QString(),
                              0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &made, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(made, QStringLiteral("Text"), QStringLiteral("hello")), ERROR_SUCCESS);
    RegCloseKey(made);
    QString error;
    ASSERT_TRUE(machine->Lend(QStringLiteral("lent for the test"), error)) << error.toStdString();
    // The hive as the lending left it on disk. It is compared later to show that changes made
    // through the live copy do not reach this file.
    QByteArray hiveBefore;
    {
        QFile hive(m.Folder() + QStringLiteral("/system.reg"));
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        hiveBefore = hive.readAll();
    }
    // What the holder saved: the machine's hives and a key made meanwhile.
    const QString copy = m.Folder() + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
        const QString from = m.Folder() + u'/' + QLatin1String(name);
        // A hive the machine has not saved gets an empty one in its place, since the copy has to
        // hold the three files.
        if (QFile::exists(from)) {
            ASSERT_TRUE(QFile::copy(from, copy + u'/' + QLatin1String(name)));
        } else {
            QFile empty(copy + u'/' + QLatin1String(name));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            empty.write(EmptyHive(name, machine->Facts().UserSid));
        }
    }
    {
        QFile hive(copy + QStringLiteral("/system.reg"));
        ASSERT_TRUE(hive.open(QIODevice::Append));
        // A key that exists in the copy alone. It tells whether the registry in use comes from the
        // copy or from the machine's own files.
        hive.write("\n[Software\\\\Holder] 1700000000\n\"Saved\"=\"by it\"\n");
    }
    // A copy that is not whole is refused, and the machine stays as it was:
    // a hive missing, cut off in the middle of a key's line, or a FIFO in its place.
    QByteArray system;
    {
        QFile hive(copy + QStringLiteral("/system.reg"));
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        // Kept to restore the whole hive after the cut one.
        system = hive.readAll();
    }
    // Replaces the file and reports a short write as a failure, so a half-written hive cannot pass
    // for the cut one that is intended.
    const auto writeSystem = [&](const QByteArray& Data) {
        QFile hive(copy + QStringLiteral("/system.reg"));
        return hive.open(QIODevice::WriteOnly | QIODevice::Truncate) && hive.write(Data) == Data.size();
    };
    // The key's line has no closing bracket, as when the writing stopped in the middle. Each fault
    // is undone before the next one is made, so the error can be checked to name the right file.
    ASSERT_TRUE(writeSystem(system + "\n[Software\\\\Cut"));
    EXPECT_FALSE(machine->TakeLiveCopy(copy, {}, error));
    EXPECT_TRUE(error.contains(QLatin1String("system.reg"))) << error.toStdString();
    EXPECT_FALSE(machine->Live());
    ASSERT_TRUE(writeSystem(system));
    const QByteArray fifo = QFile::encodeName(copy + QStringLiteral("/user.reg"));
    // The hive is moved aside and put back later. A reader that opened the FIFO without checking
    // its kind would block here.
    ASSERT_TRUE(QFile::rename(copy + QStringLiteral("/user.reg"), copy + QStringLiteral("/user.kept")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    EXPECT_FALSE(machine->TakeLiveCopy(copy, {}, error));
    EXPECT_TRUE(error.contains(QLatin1String("user.reg"))) << error.toStdString();
    EXPECT_FALSE(machine->Live());
    ASSERT_EQ(::unlink(fifo.constData()), 0);
    ASSERT_TRUE(QFile::rename(copy + QStringLiteral("/user.kept"), copy + QStringLiteral("/user.reg")));
    QFile::remove(copy + QStringLiteral("/userdef.reg"));
    EXPECT_FALSE(machine->TakeLiveCopy(copy, {}, error));
    EXPECT_TRUE(error.contains(QLatin1String("userdef.reg"))) << error.toStdString();
    EXPECT_FALSE(machine->Live());
    {
        // With the last hive back the copy is whole again, as the successful call below needs.
        QFile empty(copy + QStringLiteral("/userdef.reg"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.write(EmptyHive("userdef.reg", machine->Facts().UserSid));
    }

    // The changes the holder has accepted, in order. Refused ones are not recorded.
    std::vector<TRegistryChange> made_there;
    // What the holder answers. The test changes it between the two passes over the cases, and the
    // lambda reads it at each call.
    LONG answer = ERROR_SUCCESS;
    const auto holder = [&](const TRegistryChange& Change) {
        // The holder's answer may take turns of the message pump, which may read the registry meanwhile.
        QString text;
        // The result does not matter, and the value is deleted in one of the cases. The read must
        // merely come back, which it would not if the change were passed on under a lock that
        // reading needs too.
        QueryText(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App\\Sub"), QStringLiteral("Text"),
                  text);
        if (answer == ERROR_SUCCESS) made_there.push_back(Change);
        return answer;
    };
    ASSERT_TRUE(machine->TakeLiveCopy(copy, holder, error)) << error.toStdString();
    EXPECT_TRUE(machine->Lent());
    EXPECT_TRUE(machine->Live());
    // The machine is still lent, yet this is false: with a live copy a change goes to the holder
    // at once and need not wait for a take-back.
    EXPECT_FALSE(MachineLent()) << "a change asked for now waits for nobody";
    QString text;
    ASSERT_TRUE(
        QueryText(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Holder"), QStringLiteral("Saved"), text));
    EXPECT_EQ(text, QStringLiteral("by it"));

    using TKind = TRegistryChange::TKind;
    // HKEY_CURRENT_USER is a view of the user's branch in HKEY_USERS, and the holder is given that
    // stored path.
    const QString user = QStringLiteral("HKEY_USERS\\") + machine->Facts().UserSid;
    // A change, a check that it shows in this registry, and what the holder must have been told.
    // MadeHere is used after both passes, with opposite expectations.
    struct TCase {
        const char* Why;
        std::function<LONG()> Make;
        std::function<bool()> MadeHere;
        TKind Kind;
        QString Path;
        QString Value;
    };
    // The view matters for keys below Software, where the 32-bit view leads to another place.
    const auto keyThere = [](HKEY Root, const QString& Path, DWORD View = KEY_WOW64_64KEY) {
        HKEY key = 0;
        const bool there = RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) == ERROR_SUCCESS;
        if (there) RegCloseKey(key);
        return there;
    };
    const auto valueThere = [](const QString& Path, const QString& Name) {
        QString ignored;
        return QueryText(HKEY_LOCAL_MACHINE, Path, Name, ignored);
    };
    const auto create = [](HKEY Root, const QString& Path, DWORD View) {
        HKEY key = 0;
        const LONG result =
            RegCreateKeyExW(Root, Path, 0, QString(), 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) RegCloseKey(key);
        return result;
    };
    // Opens the key for one operation and closes it again. An error from the opening is returned
    // as it is, without running Do.
    const auto withKey = [](const QString& Path, const std::function<LONG(HKEY)>& Do) {
        HKEY key = 0;
        LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key);
        if (result != ERROR_SUCCESS) return result;
        result = Do(key);
        RegCloseKey(key);
        return result;
    };
    // The order counts in the second pass: the value Text has to be deleted before its key Sub is,
    // or it could not be opened. The key made through the 32-bit view as Software\Made32 is
    // reported as Software\Wow6432Node\Made32, the place where it is stored, so the holder needs
    // no notion of views.
    const std::vector<TCase> cases = {
        {"a value set",
         [&] {
             return withKey(QStringLiteral("Software\\Vendor\\App"), [](HKEY Key) {
                 return SetText(Key, QStringLiteral("New"), QStringLiteral("v"));
             });
         },
         [&] { return valueThere(QStringLiteral("Software\\Vendor\\App"), QStringLiteral("New")); },
         TKind::SetValue, QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\App"), QStringLiteral("New")},
        {"a value deleted",
         [&] {
             return withKey(QStringLiteral("Software\\Vendor\\App\\Sub"),
                            [](HKEY Key) { return RegDeleteValueW(Key, QStringLiteral("Text")); });
         },
         [&] { return !valueThere(QStringLiteral("Software\\Vendor\\App\\Sub"), QStringLiteral("Text")); },
         TKind::DeleteValue, QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\App\\Sub"),
         QStringLiteral("Text")},
        {"a key deleted",
         [&] {
             return RegDeleteKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App\\Sub"),
                                    KEY_WOW64_64KEY, 0);
         },
         [&] { return !keyThere(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vendor\\App\\Sub")); },
         TKind::DeleteKey, QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\App\\Sub"), QString()},
        {"a key made in the user's hive",
         [&] { return create(HKEY_CURRENT_USER, QStringLiteral("Software\\Made"), KEY_WOW64_64KEY); },
         [&] { return keyThere(HKEY_CURRENT_USER, QStringLiteral("Software\\Made")); }, TKind::CreateKey,
         user + QStringLiteral("\\Software\\Made"), QString()},
        {"a key made in the 32-bit view, by its stored place",
         [&] { return create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Made32"), KEY_WOW64_32KEY); },
         [&] { return keyThere(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Made32"), KEY_WOW64_32KEY); },
         TKind::CreateKey, QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Made32"), QString()},
    };
    // Refused by the holder: the change fails with its error and is not made here.
    answer = ERROR_ACCESS_DENIED;
    // A first pass in which nothing may change, so the second starts from the same registry. If a
    // refused change were made here anyway, the two copies would drift apart.
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Make(), ERROR_ACCESS_DENIED) << c.Why;
        EXPECT_FALSE(c.MadeHere()) << c.Why;
    }
    EXPECT_TRUE(made_there.empty());
    // Made there, then here.
    answer = ERROR_SUCCESS;
    for (const TCase& c : cases) {
        made_there.clear();
        EXPECT_EQ(c.Make(), ERROR_SUCCESS) << c.Why;
        EXPECT_TRUE(c.MadeHere()) << c.Why;
        // One request for one change. A second entry would mean that the holder was asked to do
        // more than the caller did.
        ASSERT_EQ(made_there.size(), 1u) << c.Why;
        EXPECT_EQ(made_there[0].Kind, c.Kind) << c.Why;
        EXPECT_EQ(made_there[0].KeyPath, c.Path) << c.Why;
        EXPECT_EQ(made_there[0].ValueName, c.Value) << c.Why;
    }
    // What changes nothing asks the holder nothing.
    made_there.clear();
    // New already holds "v" from the cases above, so setting it again succeeds without a question.
    // Deleting a missing value fails by itself, and creating a key that exists just opens it.
    EXPECT_EQ(withKey(QStringLiteral("Software\\Vendor\\App"),
                      [](HKEY Key) { return SetText(Key, QStringLiteral("New"), QStringLiteral("v")); }),
              ERROR_SUCCESS);
    EXPECT_EQ(withKey(QStringLiteral("Software\\Vendor\\App"),
                      [](HKEY Key) { return RegDeleteValueW(Key, QStringLiteral("Missing")); }),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(create(HKEY_CURRENT_USER, QStringLiteral("Software\\Made"), KEY_WOW64_64KEY), ERROR_SUCCESS);
    EXPECT_TRUE(made_there.empty());

    // The files change as usual; the hives stay the holder's to write.
    EXPECT_TRUE(DeleteFileW(QStringLiteral("C:\\data\\old.txt")));
    // Has to succeed although the registry differs from the files, and must not write those
    // differences.
    ASSERT_TRUE(machine->Flush(error)) << error.toStdString();
    {
        QFile hive(m.Folder() + QStringLiteral("/system.reg"));
        ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
        // Byte for byte the same, in spite of the changes made above and the flush. Writing here
        // would clash with the holder, which saves these files itself.
        EXPECT_EQ(hive.readAll(), hiveBefore);
    }

    // Once the holder can take no more changes, none is made.
    machine->EndLiveCopy(QStringLiteral("the holder has gone"));
    made_there.clear();
    // With the holder gone the change is refused and not made here alone, as it would be lost at
    // the take-back.
    EXPECT_EQ(create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Late"), KEY_WOW64_64KEY),
              ERROR_ACCESS_DENIED);
    EXPECT_TRUE(made_there.empty());
    ASSERT_TRUE(machine->Flush(error)) << error.toStdString();

    // Taken back: read as the holder left the machine folder's files.
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
    EXPECT_FALSE(machine->Live());
    EXPECT_FALSE(machine->Lent());
    // Software\Holder was in the copy and not in the machine's own hive, so it goes with the copy.
    EXPECT_FALSE(keyThere(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Holder")));
    // The value was deleted in the live copy, but the test's holder wrote nothing to the machine's
    // hive. Reading that file brings "hello" back.
    EXPECT_TRUE(valueThere(QStringLiteral("Software\\Vendor\\App\\Sub"), QStringLiteral("Text")));
    // The file was deleted on the disk itself, so unlike the registry changes this one outlasts
    // the take-back.
    EXPECT_FALSE(QFile::exists(m.Folder() + QStringLiteral("/drive_c/data/old.txt")));
}
