// The Wine back-end's costs, beside a plain Wine process start in the same
// run ("wine cmd /c exit" while the prefix's server runs): a no-op round trip
// to the agent, a walk of our own 18-control dialog's children (one fresh
// answer from Wine, then every child's text, class and style read through the
// Win32 calls), and one search for a program's window as an uninstaller
// driver makes it (the process snapshot, each process's image path, the
// top-level windows and the found one's controls). Aims: 1/1,000, 1/20 and
// 1/4 of the process start. The walks and searches follow each of nine
// process starts, and each round's ratio is printed too.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_figures.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/message_pump.h"
#include "platform/platform_start.h"
#include "platform/processes.h"
#include "platform/window_api.h"
#include "platform/wine_programs.h"
#include "support/wine/wine_prefix.h"

#ifndef VEXLO_WINE_DIALOG
// The build is expected to define this as the dialog program's path on the host; the default only
// lets the file compile without it. main checks that the file exists before it does anything else
// with the prefix.
#define VEXLO_WINE_DIALOG ""
#endif

namespace {

// The dialog's path as Wine sees it. It must name the same file that main copies to the prefix's
// drive C, because the process is started by this path and FindProgramWindow compares image paths
// with it.
const QString kDialog = QStringLiteral("C:\\vexlo-dialog.exe");

// Wall-clock nanoseconds for one call of Work. Callers that loop inside Work divide the result
// themselves.
qint64 Time(const std::function<void()>& Work) {
    QElapsedTimer timer;
    timer.start();
    Work();
    return timer.nsecsElapsed();
}

std::vector<HWND> Children(HWND Window) {
    std::vector<HWND> out;
    EnumChildWindows(
        Window,
        [&](HWND Child, LPARAM) {
            // The handles are gathered first and read afterwards, so no text or class call runs
            // inside the enumeration.
            out.push_back(Child);
            return BOOL(1);
        },
        0);
    return out;
}

// Every child's text, class and style, as a driver reads a page.
int ReadPage(HWND Window) {
    // The sum has no meaning of its own. It gives every call's result a use, and main prints
    // whether it ended above zero.
    int folded = 0;
    for (HWND child : Children(Window)) {
        QString text, name;
        folded += GetWindowTextW(child, &text, 1024);
        folded += GetClassNameW(child, &name, 260);
        folded += int(GetWindowLongW(child, GWL_STYLE) & 1);
        folded += IsWindowVisible(child) + IsWindowEnabled(child);
    }
    return folded;
}

// The window of the process whose program file is Path, found the way an uninstaller driver looks.
HWND FindProgramWindow(const QString& Path) {
    std::vector<DWORD> pids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    // Process32FirstW requires the structure's size to be set before the call.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, 0, entry.th32ProcessID);
        // A process that cannot be opened is passed over and the search goes on with the next one.
        if (!process) continue;
        QString image;
        // In and out: the room in characters going in, the path's length coming out, so it is set
        // afresh for each process.
        DWORD size = 1024;
        HMODULE modules[64];
        DWORD needed = 0;
        // The module list plays no part in the match below, which uses the image path alone; the
        // call is here for its cost.
        EnumProcessModules(process, modules, sizeof(modules), &needed);
        if (QueryFullProcessImageNameW(process, 0, &image, &size) &&
            image.compare(Path, Qt::CaseInsensitive) == 0)
            pids.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    HWND found = 0;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            DWORD pid = 0;
            // Windows carry only a process id, so the ids gathered above link a window to its
            // program file. More than one id can match when the program runs twice.
            GetWindowThreadProcessId(Window, &pid);
            for (DWORD wanted : pids)
                if (pid == wanted && IsWindowVisible(Window)) {
                    found = Window;
                    // Returning 0 ends the enumeration, so the first visible window of a matching
                    // process wins.
                    return BOOL(0);
                }
            return BOOL(1);
        },
        0);
    // Reading the controls belongs to the search being timed, so a search that finds nothing costs
    // less than one that succeeds.
    if (found) ReadPage(found);
    return found;
}

HWND WaitForDialog(DWORD Pid) {
    QElapsedTimer waited;
    waited.start();
    // Gives up after 60 seconds and returns 0, which main reports as a failure.
    while (waited.elapsed() < 60000) {
        HWND found = 0;
        EnumWindows(
            [&](HWND Window, LPARAM) {
                DWORD pid = 0;
                GetWindowThreadProcessId(Window, &pid);
                // The process id alone is not enough: the window can be seen before all its
                // controls exist, and a walk over a half-built dialog would be timed as too cheap.
                // A dialog with another number of controls needs this figure changed.
                if (pid == Pid && Children(Window).size() == 18) found = Window;
                return BOOL(found == 0);
            },
            0);
        if (found) return found;
        Sleep(50);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which is when Qt chooses its platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TPlatformStart start;
    StartPlatform(start);
    // From the dialog's start onwards, failures set this instead of returning, so that the
    // clean-up at the end still runs.
    int result = 0;
    {
        TWinePrefix prefix;
        std::string error;
        if (!prefix.Available() || WineAgentPath().isEmpty() ||
            !QFile::exists(QStringLiteral(VEXLO_WINE_DIALOG))) {
            std::printf("wine_agent_bench: skipped: %s\n",
                        prefix.Available()
                            ? "the mingw-w64 cross compiler did not build the agent and its dialog"
                            : prefix.SkipReason().c_str());
            StopPlatform();
            // A missing Wine or an unbuilt dialog counts as a skip, not a failure, hence exit code
            // 0.
            return 0;
        }
        if (!prefix.Create(error) ||
            !QFile::copy(QStringLiteral(VEXLO_WINE_DIALOG), prefix.DriveC() + "/vexlo-dialog.exe")) {
            std::printf("wine_agent_bench: no prefix: %s\n", error.c_str());
            StopPlatform();
            return 1;
        }
        SetWineEnvironment(prefix.Environment());
        QString fault;
        std::unique_ptr<TMachine> machine = TMachine::Open(prefix.Path(), TMachineOptions(), fault);
        if (!machine) {
            std::printf("wine_agent_bench: %s\n", qPrintable(fault));
            StopPlatform();
            return 1;
        }
        // The machine has to be current before the first Win32 call below, CreateProcessW.
        SetCurrentMachine(machine.get());
        STARTUPINFOW startup;
        PROCESS_INFORMATION info;
        if (!CreateProcessW(QString(), kDialog, nullptr, nullptr, 0, 0, nullptr, QString(), &startup,
                            &info)) {
            std::printf("wine_agent_bench: the dialog did not start: %s\n",
                        qPrintable(CreateProcessFailureReason()));
            result = 1;
        }
        // After a failed start there is no process id to wait for, so the wait is left out.
        const HWND dialog = result == 0 ? WaitForDialog(info.dwProcessId) : 0;
        if (result == 0 && !dialog) {
            std::printf("wine_agent_bench: the dialog's window did not come\n");
            result = 1;
        }
        if (result == 0) {
            // The baseline: a plain Wine process, started and ended while the server runs.
            const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
            const auto processStart = [&] {
                return Time([&] {
                    std::string ignored;
                    int code = 0;
                    // Output and exit code are dropped; only the elapsed time is used. The dialog
                    // is still running here, so the prefix's server does not have to start for
                    // each of these.
                    prefix.RunHost(wine,
                                   {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")},
                                   ignored, &code);
                });
            };

            constexpr int kPings = 2000;
            std::vector<qint64> pings;
            // One round trip is too short to time alone, so each sample is the mean of 2,000. If
            // they take 50,000,000 ns together, the sample is 25,000 ns, printed as 25.0 us.
            for (int round = 0; round < 5; ++round)
                pings.push_back(Time([] {
                                    for (int i = 0; i < kPings; ++i) PingWineAgent();
                                }) /
                                kPings);
            const double ping = Median(pings);

            // Rounds of one process start followed by walks and searches, so
            // that each ratio compares figures of the same moment: the machine
            // is shared, and its load changes from one second to the next.
            constexpr int kRounds = 9;
            constexpr int kEachRound = 7;
            std::vector<qint64> starts, walks, searches;
            std::vector<double> walkRatios, searchRatios;
            int folded = 0;
            quint64 walkTrips = 0;
            for (int round = 0; round < kRounds; ++round) {
                const qint64 started = processStart();
                starts.push_back(started);
                // The server's work for the ended process settles first.
                QThread::msleep(200);
                std::vector<qint64> roundWalks, roundSearches;
                const quint64 tripsBefore = CurrentWineFigures().RoundTrips;
                for (int i = 0; i < kEachRound; ++i)
                    roundWalks.push_back(Time([&] {
                        // The refresh is inside the timed part so that each walk pays for a fresh
                        // answer; without it the walk would measure only reads from the last one.
                        RefreshWineMirror();
                        RunProgramsTurn();
                        folded += ReadPage(dialog);
                    }));
                walkTrips += CurrentWineFigures().RoundTrips - tripsBefore;
                for (int i = 0; i < kEachRound; ++i)
                    roundSearches.push_back(Time([&] {
                        RefreshWineMirror();
                        RunProgramsTurn();
                        // Adds one only when the search returns the very window that WaitForDialog
                        // found.
                        folded += FindProgramWindow(kDialog) == dialog ? 1 : 0;
                    }));
                // Median takes nanoseconds and gives milliseconds, so 1e6 turns it back. A 4 ms
                // walk after a 200,000,000 ns start gives 0.02, within the aim of 0.05.
                walkRatios.push_back(Median(roundWalks) * 1e6 / double(started));
                searchRatios.push_back(Median(roundSearches) * 1e6 / double(started));
                walks.insert(walks.end(), roundWalks.begin(), roundWalks.end());
                searches.insert(searches.end(), roundSearches.begin(), roundSearches.end());
            }
            const double start = Median(starts);
            const double walk = Median(walks);
            const double search = Median(searches);
            // The same reads without a refresh, to separate their cost from that of fetching the
            // answer.
            std::vector<qint64> reads;
            for (int round = 0; round < 21; ++round)
                reads.push_back(Time([&] { folded += ReadPage(dialog); }));
            const double read = Median(reads);
            const auto rounds = [](std::vector<double> Ratios) {
                // Ratios is a copy, so sorting leaves the caller's order alone. With nine rounds
                // the middle is index 4, and front and back are the extremes. The list must not be
                // empty.
                std::sort(Ratios.begin(), Ratios.end());
                std::printf(
                    "%-40s %8.3f median ratio of the %d rounds (a start and what follows it), "
                    "%.3f to %.3f\n",
                    "", Ratios[Ratios.size() / 2], int(Ratios.size()), Ratios.front(), Ratios.back());
            };

            std::printf("wine_agent_bench (%s)\n", folded > 0 ? "the dialog was read" : "nothing was read");
            Report("plain Wine process start", start, "itself", start);
            Report("no-op round trip (aim 1/1000)", ping, "process start", start);
            std::printf("%-40s %8.1f us a round trip\n", "", ping * 1000);
            Report("child walk, 18 controls (aim 1/20)", walk, "process start", start);
            rounds(walkRatios);
            // Whole-number division over 9 x 7 = 63 walks: 130 round trips would print as 2.
            std::printf("%-40s %8llu round trips a walk; the reads alone, from the last answer: %.3f ms\n",
                        "", static_cast<unsigned long long>(walkTrips / (kRounds * kEachRound)), read);
            Report("one window search (aim 1/4)", search, "process start", start);
            rounds(searchRatios);
            TerminateProcess(info.hProcess, 0);
            // Waits up to ten seconds for the process to end before its handles are closed and the
            // machine is reclaimed.
            WaitForSingleObject(info.hProcess, 10000);
        }
        if (info.hProcess) {
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
        QString error2;
        // Runs while the machine is still current. A failure is printed but leaves the exit code
        // as it was.
        if (!ReclaimMachine(error2)) std::printf("wine_agent_bench: %s\n", qPrintable(error2));
        // Cleared before the machine is destroyed, so that the current-machine pointer never
        // refers to a deleted object.
        SetCurrentMachine(nullptr);
        machine.reset();
        SetWineEnvironment(QProcessEnvironment());
    }
    StopPlatform();
    return result;
}
