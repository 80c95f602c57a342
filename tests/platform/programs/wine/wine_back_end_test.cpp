// The Wine back-end on a prefix Wine made: our own small dialog program
// (wine_dialog.c, cross-built) started, read, clicked, awaited and ended
// through the plain Win32 calls, and the machine lent to Wine and taken back.
// One prefix serves every test here; each test leaves it as Wine left it.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/processes.h"
#include "platform/program_launcher_internal.h"
#include "platform/registry_api.h"
#include "platform/threads.h"
#include "platform/win_registry_types.h"
#include "platform/wine_agent_internal.h"
#include "platform/wine_back_end_internal.h"
#include "program_fixtures.h"
#include "support/folder_snapshot.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"

#ifndef VEXLO_WINE_DIALOG
#define VEXLO_WINE_DIALOG ""
#endif

namespace {

const QString kDialog = QStringLiteral("C:\\vexlo-dialog.exe");
const QString kDialog32 = QStringLiteral("C:\\vexlo-dialog32.exe");

// The prefix of this test program, with our dialog in C:\ (and a copy marked as an x86 program).
TWinePrefix* SharedPrefix(std::string& Skip, std::string& Error) {
    static std::unique_ptr<TWinePrefix> prefix;
    static std::string skip, error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        prefix = std::make_unique<TWinePrefix>();
        if (!prefix->Available())
            skip = prefix->SkipReason();
        else if (WineAgentPath().isEmpty() || !QFile::exists(QStringLiteral(VEXLO_WINE_DIALOG)))
            skip =
                "Skipped: the mingw-w64 cross compiler (gcc-mingw-w64-x86-64) is not installed, so neither "
                "the agent nor the test dialog was built.";
        else if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            skip = "Skipped: Xvfb is not installed, and Wine's windows need a display.";
        if (skip.empty() && prefix->Create(error)) {
            QFile dialog(QStringLiteral(VEXLO_WINE_DIALOG));
            QByteArray bytes = dialog.open(QIODevice::ReadOnly) ? dialog.readAll() : QByteArray();
            const QString c = prefix->DriveC();
            QFile copy(c + "/vexlo-dialog.exe");
            if (bytes.size() < 0x200 || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
                error = "the test dialog could not be put into the prefix";
            copy.close();
            // The same file, its header saying it is for 32-bit x86.
            const quint32 pe = quint8(bytes[0x3C]) | quint8(bytes[0x3D]) << 8;
            bytes[pe + 4] = char(0x4C);
            bytes[pe + 5] = char(0x01);
            QFile x86(c + "/vexlo-dialog32.exe");
            if (!x86.open(QIODevice::WriteOnly) || x86.write(bytes) != bytes.size()) error = "no x86 copy";
        }
        if (!skip.empty() || !error.empty()) prefix.reset();
    }
    Skip = skip;
    Error = error;
    return prefix.get();
}

// The shared prefix opened as the current machine, on the host's clock: Wine runs in real time.
class WineBackEnd : public testing::Test {
protected:
    void SetUp() override {
        std::string skip, error;
        FPrefix = SharedPrefix(skip, error);
        if (!FPrefix && !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_TRUE(FPrefix) << error;
        SetPlatformClock(&FClock);
        SetWineEnvironment(FPrefix->Environment());
        QString fault;
        FMachine = TMachine::Open(FPrefix->Path(), TMachineOptions(), fault);
        ASSERT_TRUE(FMachine) << fault.toStdString();
        ASSERT_FALSE(FMachine->ReadOnly()) << FMachine->ReadOnlyReason().toStdString();
        SetCurrentMachine(FMachine.get());
    }
    void TearDown() override {
        if (FMachine) {
            // A test that stopped half-way leaves no program of its own running.
            for (const auto& record : FMachine->Launcher().Started())
                if (record->Running) FMachine->Launcher().End(record, 1);
            QString error;
            EXPECT_TRUE(ReclaimMachine(error)) << error.toStdString();
            SetCurrentMachine(nullptr);
            FMachine.reset();
        }
        SetWineEnvironment(QProcessEnvironment());
        SetPlatformClock(&TestClock());
    }

    // Lets the programs run until Done holds, for at most Milliseconds of real time.
    static bool WaitFor(const std::function<bool()>& Done, int Milliseconds = 20000, DWORD Every = 25) {
        QElapsedTimer waited;
        waited.start();
        while (!Done()) {
            if (waited.elapsed() > Milliseconds) return false;
            Sleep(Every);
        }
        return true;
    }

    // The program's dialog once it is shown with its controls (Controls: how many).
    static HWND DialogOf(DWORD Pid, size_t Controls = 18) {
        for (HWND window : TopLevelWindows(Pid))
            if (ClassOf(window) == QLatin1String("VexloDialog") && IsWindowVisible(window) &&
                Descendants(window).size() == Controls)
                return window;
        return 0;
    }

    // The dialog's mark of its start in the user's hive ("Started", 1), 0 when
    // it is not there; Key is left open on the mark's key (0 when that is missing).
    static DWORD StartedMark(HKEY& Key) {
        Key = 0;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Wine Test"), 0, KEY_ALL_ACCESS,
                          &Key) != ERROR_SUCCESS)
            return 0;
        DWORD value = 0, size = sizeof(value);
        if (RegQueryValueExW(Key, QStringLiteral("Started"), nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            return 0;
        return value;
    }

    static HWND ChildCaptioned(HWND Window, const QString& Caption) {
        for (HWND child : Descendants(Window))
            if (WindowText(child) == Caption) return child;
        return 0;
    }

    TSystemClock FClock;
    TWinePrefix* FPrefix = nullptr;
    std::unique_ptr<TMachine> FMachine;
};

TEST_F(WineBackEnd, ReadsClicksAndAwaitsAProgramsWindows) {
    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << started.Error << ": " << CreateProcessFailureReason().toStdString();
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 30000), 0u);
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId)) != 0; }));
    EXPECT_EQ(WindowText(dialog), QStringLiteral("Vexlo Wine Test Setup"));
    EXPECT_TRUE(IsWindowVisible(dialog));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(dialog, &pid), 0u);
    EXPECT_EQ(pid, started.Info.dwProcessId);

    const std::vector<HWND> children = Descendants(dialog);
    EXPECT_EQ(children.size(), 18u);
    const struct {
        const char* Caption;
        const char* Class;
    } expected[] = {{"&Next >", "Button"},
                    {"< &Back", "Button"},
                    {"&Finish", "Button"},
                    {"Cancel", "Button"},
                    {"Show &details", "Button"},
                    {"Uninstalling from:", "Static"},
                    {"Vexlo Wine Test Setup", "Static"}};
    for (const auto& e : expected) {
        const HWND child = ChildCaptioned(dialog, QString::fromUtf8(e.Caption));
        ASSERT_NE(child, HWND(0)) << e.Caption;
        EXPECT_EQ(ClassOf(child), QString::fromUtf8(e.Class)) << e.Caption;
        EXPECT_TRUE(IsWindowEnabled(child)) << e.Caption;
        EXPECT_EQ(GetParent(child), dialog) << e.Caption;
    }
    const HWND next = ChildCaptioned(dialog, QStringLiteral("&Next >"));
    EXPECT_EQ(DWORD(GetWindowLongW(next, GWL_STYLE)) & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
    HWND progress = 0;
    for (HWND child : children)
        if (ClassOf(child) == QLatin1String("msctls_progress32")) progress = child;
    ASSERT_NE(progress, HWND(0));
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 50);

    // A person's click: press and release posted to the button.
    ASSERT_TRUE(ClickCaption(dialog, QStringLiteral("&Next >")));
    EXPECT_TRUE(WaitFor([&] { return ChildCaptioned(dialog, QStringLiteral("Next pressed")) != 0; }));
    // A sent click reaches Wine too: the program checks its box.
    const HWND details = ChildCaptioned(dialog, QStringLiteral("Show &details"));
    SendMessageW(details, BM_CLICK, 0, 0);
    const HWND settings = ChildCaptioned(dialog, QStringLiteral("Settings"));
    EXPECT_TRUE(WaitFor([&] { return SendMessageW(settings, BM_GETCHECK, 0, 0) == BST_CHECKED; }));

    // The snapshot: our program with its full path, Wine's own desktop, never the agent.
    bool ours = false, desktop = false;
    const DWORD agent = CurrentWineFigures().AgentPid;
    EXPECT_NE(agent, 0u);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        EXPECT_NE(entry.th32ProcessID, agent);
        ours |= entry.th32ProcessID == started.Info.dwProcessId && entry.szExeFile == "vexlo-dialog.exe";
        desktop |= entry.szExeFile.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0;
    }
    CloseHandle(snapshot);
    EXPECT_TRUE(ours);
    EXPECT_TRUE(desktop);
    QString path;
    DWORD size = 260;
    EXPECT_TRUE(QueryFullProcessImageNameW(started.Info.hProcess, 0, &path, &size));
    EXPECT_EQ(path.compare(kDialog, Qt::CaseInsensitive), 0) << path.toStdString();

    ASSERT_TRUE(ClickCaption(dialog, QStringLiteral("&Finish")));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 7u);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    EXPECT_GT(CurrentWineFigures().RoundTrips, 0u);
}

TEST_F(WineBackEnd, TerminatesItsProgramsButNotWinesOwn) {
    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    ASSERT_TRUE(WaitFor([&] { return DialogOf(started.Info.dwProcessId) != 0; }));
    DWORD explorer = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.szExeFile.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0)
            explorer = entry.th32ProcessID;
    CloseHandle(snapshot);
    ASSERT_NE(explorer, 0u);
    const HANDLE desktop = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, 0, explorer);
    ASSERT_NE(desktop, HANDLE(0));
    EXPECT_FALSE(TerminateProcess(desktop, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(desktop);

    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 42u);
    EXPECT_TRUE(WaitFor([&] { return TopLevelWindows(started.Info.dwProcessId).empty(); }));
}

TEST_F(WineBackEnd, AWindowOfTenThousandChildrenAndAHugeCaptionIsReadWithinBounds) {
    // Wine takes its time making 10,000 controls (half a minute alone, longer on a
    // busy machine), and every look at the windows meanwhile walks all that are
    // made so far, so it looks seldom; what is bounded is our walk of them, below.
    // A walk of thousands of windows outlasts the agent's usual time-out; the
    // agent says it is still at work, so no walk costs it its life.
    TStarted started;
    StartProgram(started, kDialog + QStringLiteral(" /crowd"));
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    HWND dialog = 0;
    const bool made =
        WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId, 10000)) != 0; }, 240000, 2000);
    const TWineFigures figures = CurrentWineFigures();
    ASSERT_TRUE(made) << "the agent is " << (figures.Active ? "running" : "down") << " after "
                      << figures.Restarts << " restarts";
    EXPECT_EQ(figures.Restarts, 0);
    QElapsedTimer took;
    took.start();
    RefreshWineMirror();
    const std::vector<HWND> children = Descendants(dialog);
    const qint64 walk = took.elapsed();
    ASSERT_EQ(children.size(), 10000u);
    // The caption is cut to what the agent reads of a text; its start is kept.
    EXPECT_EQ(GetWindowTextLengthW(children.front()), 1024);
    const QString first = WindowText(children.front());
    EXPECT_TRUE(first.startsWith(QStringLiteral("abcdefghijklmnopqrstuvwxyzab")));
    EXPECT_LT(walk, 10000) << "one walk of the crowded window took " << walk << " ms";
    RecordProperty("CrowdedWalkMs", int(walk));
    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
}

// The program changes its page on its own, 0.4 s after our click, with no
// message of ours in between: every change reaches the table through the
// handles it had (the destroyed control goes, the new one comes), and so does
// the change back to what an earlier walk saw.
TEST_F(WineBackEnd, SeesWhatAProgramChangesOnItsOwnBetweenWalks) {
    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId)) != 0; }));
    const HWND second = ChildCaptioned(dialog, QStringLiteral("Choose what to remove"));
    const HWND next = ChildCaptioned(dialog, QStringLiteral("&Next >"));
    const HWND shortcuts = ChildCaptioned(dialog, QStringLiteral("Shortcuts"));
    const HWND finish = ChildCaptioned(dialog, QStringLiteral("&Finish"));
    const HWND cancel = ChildCaptioned(dialog, QStringLiteral("Cancel"));
    const HWND files = ChildCaptioned(dialog, QStringLiteral("Program files"));
    const HWND keep = ChildCaptioned(dialog, QStringLiteral("Keep my files"));
    HWND progress = 0;
    for (HWND child : Descendants(dialog))
        if (ClassOf(child) == QLatin1String("msctls_progress32")) progress = child;
    for (HWND control : {second, next, shortcuts, finish, cancel, files, keep, progress})
        ASSERT_NE(control, HWND(0));
    const auto buttonType = [](HWND Button) {
        return DWORD(GetWindowLongW(Button, GWL_STYLE)) & BS_TYPEMASK;
    };
    RECT before{};
    ASSERT_TRUE(GetWindowRect(cancel, &before));
    EXPECT_TRUE(IsWindowEnabled(next));
    EXPECT_TRUE(IsWindowVisible(shortcuts));
    EXPECT_EQ(buttonType(finish), DWORD(BS_PUSHBUTTON));
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(SendMessageW(files, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));

    ASSERT_TRUE(ClickCaption(dialog, QStringLiteral("< &Back")));
    RECT after{};
    const struct {
        const char* What;
        std::function<bool()> Seen;
    } changes[] = {
        {"the second line's text", [&] { return WindowText(second) == QLatin1String("Removing files"); }},
        {"Next disabled", [&] { return !IsWindowEnabled(next); }},
        {"Shortcuts hidden", [&] { return !IsWindowVisible(shortcuts); }},
        {"Finish the default button", [&] { return buttonType(finish) == DWORD(BS_DEFPUSHBUTTON); }},
        {"Cancel moved up",
         [&] {
             return GetWindowRect(cancel, &after) && after.top == before.top - 40 &&
                    after.left == before.left;
         }},
        {"the progress at 150", [&] { return SendMessageW(progress, PBM_GETPOS, 0, 0) == 150; }},
        {"Program files checked",
         [&] { return SendMessageW(files, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED); }},
        {"Keep my files gone", [&] { return !IsWindow(keep); }},
        {"Restart later come", [&] { return ChildCaptioned(dialog, QStringLiteral("Restart later")) != 0; }},
    };
    const auto all = [&] {
        for (const auto& change : changes)
            if (!change.Seen()) return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(all));
    for (const auto& change : changes) EXPECT_TRUE(change.Seen()) << change.What;
    const HWND later = ChildCaptioned(dialog, QStringLiteral("Restart later"));
    EXPECT_EQ(GetParent(later), dialog);
    EXPECT_EQ(ClassOf(later), QStringLiteral("Button"));
    EXPECT_EQ(Descendants(dialog).size(), 18u);
    EXPECT_TRUE(IsWindowVisible(files) && IsWindowEnabled(cancel));

    // Back as an earlier walk saw them.
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(second) == QLatin1String("Choose what to remove") && IsWindowEnabled(next);
    }));
    EXPECT_FALSE(IsWindowVisible(shortcuts));
    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
}

// The program keeps moving its controls in the z-order, and makes and
// destroys one more, while we walk its window: no walk loses a control that
// stays, so each keeps its handle and its text. The program is steered by
// sent messages: it says how many moves it has made, and keeps the extra
// control made, kept away, or coming and going. Each stretch of walks goes on
// until the program has made its moves meanwhile, however slowly either side
// runs.
TEST_F(WineBackEnd, AWalkOverATreeChangingMeanwhileLosesNoWindow) {
    TStarted started;
    StartProgram(started, kDialog + QStringLiteral(" /churn"));
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND window : TopLevelWindows(started.Info.dwProcessId))
            if (ClassOf(window) == QLatin1String("VexloDialog") && Descendants(window).size() >= 18)
                dialog = window;
        return dialog != 0;
    }));
    // The dialog's own messages, WM_APP and the one after.
    constexpr UINT kMoves = 0x8000, kHoldChurn = 0x8001;
    enum { kChurnComesAndGoes = 0, kChurnKept = 1, kChurnAway = 2 };
    const auto hasChurn = [&] {
        for (HWND child : Descendants(dialog))
            if (WindowText(child) == QLatin1String("Churn")) return true;
        return false;
    };
    // Without the extra control the dialog has its 18 controls and no other.
    ASSERT_EQ(SendMessageW(dialog, kHoldChurn, kChurnAway, 0), 1) << "the dialog took the hold";
    ASSERT_TRUE(WaitFor([&] {
        RefreshWineMirror();
        RunProgramsTurn();
        return !hasChurn() && Descendants(dialog).size() == 18;
    }));
    std::map<HWND, QString> staying;
    for (HWND child : Descendants(dialog)) staying[child] = WindowText(child);
    ASSERT_EQ(staying.size(), 18u);

    int lost = 0;
    const struct {
        int Hold;
        const char* What;
    } stretches[] = {{kChurnKept, "the extra control kept"},
                     {kChurnAway, "the extra control away"},
                     {kChurnComesAndGoes, "the extra control coming and going"}};
    for (const auto& stretch : stretches) {
        SCOPED_TRACE(stretch.What);
        ASSERT_EQ(SendMessageW(dialog, kHoldChurn, WPARAM(stretch.Hold), 0), 1) << "the dialog took the hold";
        const LRESULT from = SendMessageW(dialog, kMoves, 0, 0);
        // A held state, once a walk has shown it, is shown by every later walk.
        int walks = 0, leftHeld = 0;
        bool held = false;
        // At least 100 walks, and 300 moves made while they went.
        ASSERT_TRUE(WaitFor(
            [&] {
                RefreshWineMirror();
                RunProgramsTurn();
                const std::vector<HWND> now = Descendants(dialog);
                for (const auto& [control, text] : staying)
                    if (std::find(now.begin(), now.end(), control) == now.end() ||
                        WindowText(control) != text)
                        ++lost;
                if (stretch.Hold != kChurnComesAndGoes) {
                    const bool shown = hasChurn() == (stretch.Hold == kChurnKept);
                    leftHeld += held && !shown;
                    held |= shown;
                }
                ++walks;
                return walks >= 100 && SendMessageW(dialog, kMoves, 0, 0) - from >= 300;
            },
            120000, 0))
            << walks << " walks";
        if (stretch.Hold != kChurnComesAndGoes) {
            EXPECT_TRUE(held);
            EXPECT_EQ(leftHeld, 0);
        }
    }
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
}

// The agent's own answers, asked directly: module lists (kept a second),
// focus through an attached input, the foreground and a sent message.
TEST_F(WineBackEnd, TheAgentAnswersModulesFocusForegroundAndSends) {
    TWineAgentCommand command;
    command.Program = WineProgramPath();
    command.Arguments = {WineAgentPath()};
    command.Environment = FPrefix->Environment();
    command.Environment.insert("WINEPREFIX", FPrefix->Path());
    command.Environment.insert("WINEDLLOVERRIDES", "winemenubuilder.exe=d");
    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId)) != 0; }));
    // The back-end's own display serves this agent too.
    ASSERT_FALSE(CurrentWineFigures().Display.isEmpty());
    command.Environment.insert("DISPLAY", CurrentWineFigures().Display);
    TWineAgent agent(command);
    QString error;
    ASSERT_TRUE(agent.Start(error, 60000)) << error.toStdString();
    const QByteArray pid = QByteArray::number(started.Info.dwProcessId);

    const TAgentAnswer modules = agent.Ask("mods", {pid});
    ASSERT_TRUE(modules.Ok) << modules.Text.toStdString();
    QStringList paths;
    for (const QByteArray& line : modules.Records) paths << TWineAgent::Field(line).toLower();
    EXPECT_TRUE(paths.contains("c:\\vexlo-dialog.exe")) << paths.join(' ').toStdString();
    EXPECT_TRUE(paths.contains("c:\\windows\\system32\\ntdll.dll")) << paths.join(' ').toStdString();
    const TAgentAnswer again = agent.Ask("mods", {pid});
    EXPECT_EQ(again.Records, modules.Records);

    // The dialog's buttons in Wine, from the agent's walk.
    const TAgentAnswer windows = agent.Ask("wins");
    ASSERT_TRUE(windows.Ok);
    QByteArray next, top;
    for (const QByteArray& line : windows.Records) {
        const QList<QByteArray> f = TWineAgent::Fields(line);
        if (f.size() < 12 || f[2] != pid) continue;
        if (f[1] == "0" && TWineAgent::Field(f[10]) == "VexloDialog") top = f[0];
        if (TWineAgent::Field(f[11]) == "&Next >") next = f[0];
    }
    ASSERT_FALSE(next.isEmpty());
    ASSERT_FALSE(top.isEmpty());
    const TAgentAnswer focus = agent.Ask("focus", {next});
    ASSERT_TRUE(focus.Ok) << focus.Text.toStdString();
    EXPECT_EQ(TWineAgent::Fields(focus.Records.value(0)).value(1), next);
    const TAgentAnswer foreground = agent.Ask("fg", {top});
    ASSERT_TRUE(foreground.Ok);
    const TAgentAnswer length = agent.Ask("send", {next, "14", "0", "0", "0", "1000"});  // WM_GETTEXTLENGTH
    ASSERT_TRUE(length.Ok) << length.Text.toStdString();
    EXPECT_EQ(length.Records.value(0), "7");
    const TAgentAnswer dead = agent.Ask("send", {"123456789", "14", "0", "0", "0", "1000"});
    EXPECT_FALSE(dead.Ok);
    EXPECT_EQ(agent.Restarts(), 0);
    agent.Stop();
    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
}

TEST_F(WineBackEnd, RefusesA32BitProgramWithItsReason) {
    TStarted started;
    StartProgram(started, kDialog32);
    EXPECT_FALSE(started.Ok);
    EXPECT_EQ(started.Error, DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_TRUE(CreateProcessFailureReason().contains(QStringLiteral("32-bit")))
        << CreateProcessFailureReason().toStdString();
    // Nothing started, so nothing was lent.
    EXPECT_FALSE(FMachine->ReadOnly());
}

// Wine here has no 32-bit loader, so its SysWOW64 holds no program and the
// program runs as a 64-bit process: a bare name is found in the native
// system32, and a Sysnative path still reaches the same file. A bare name that
// only SysWOW64 holds is not found (a 64-bit process does not look there), and
// a 32-bit file named there is refused, saying where it lies.
TEST_F(WineBackEnd, RunsTheNativeSystemFoldersProgramsAndRefusesSysWow64s32BitOnes) {
    const QString windows = FPrefix->DriveC() + "/windows";
    const QString native = windows + "/system32/vexlo-native.exe";
    const QString wow = windows + "/syswow64/vexlo-wow32.exe";
    ASSERT_TRUE(QFile::copy(FPrefix->DriveC() + "/vexlo-dialog.exe", native));
    QDir().mkpath(windows + "/syswow64");
    ASSERT_TRUE(QFile::copy(FPrefix->DriveC() + "/vexlo-dialog32.exe", wow));
    struct TCleanUp {
        QStringList Files;
        ~TCleanUp() {
            for (const QString& file : Files) QFile::remove(file);
        }
    } cleanUp{{native, wow}};

    for (const QString& line : {QStringLiteral("vexlo-native.exe /shown"),
                                QStringLiteral("C:\\windows\\Sysnative\\vexlo-native.exe /shown")}) {
        TStarted started;
        StartProgram(started, line);
        ASSERT_TRUE(started.Ok) << line.toStdString() << ": " << started.Error << ": "
                                << CreateProcessFailureReason().toStdString();
        EXPECT_TRUE(WaitFor([&] { return DialogOf(started.Info.dwProcessId) != 0; })) << line.toStdString();
        EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 3));
        EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0);
    }

    TStarted missing;
    StartProgram(missing, QStringLiteral("vexlo-wow32.exe"));
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Error, DWORD(ERROR_FILE_NOT_FOUND));
    TStarted refused;
    StartProgram(refused, QStringLiteral("C:\\windows\\SysWOW64\\vexlo-wow32.exe"));
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Error, DWORD(ERROR_BAD_EXE_FORMAT));
    const QString reason = CreateProcessFailureReason();
    EXPECT_TRUE(reason.contains(QLatin1String("32-bit system folder")) &&
                reason.contains(QLatin1String("SysWOW64\\vexlo-wow32.exe"), Qt::CaseInsensitive))
        << reason.toStdString();
}

TEST_F(WineBackEnd, TheFactsMayKeepAWineMachineToTheStandIns) {
    EXPECT_TRUE(IsWineMadeMachine(FPrefix->Path()));
    FMachine->MutableFacts().ProgramRunner = QStringLiteral("stand-ins");
    QString error;
    ASSERT_TRUE(FMachine->SaveFacts(error)) << error.toStdString();
    SetCurrentMachine(nullptr);
    FMachine.reset();
    FMachine = TMachine::Open(FPrefix->Path(), TMachineOptions(), error);
    ASSERT_TRUE(FMachine) << error.toStdString();
    SetCurrentMachine(FMachine.get());
    TStarted started;
    StartProgram(started, kDialog);
    EXPECT_FALSE(started.Ok);
    EXPECT_EQ(started.Error, DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_TRUE(CreateProcessFailureReason().contains(QStringLiteral("no Wine serves this machine")))
        << CreateProcessFailureReason().toStdString();
    EXPECT_FALSE(FMachine->ReadOnly());
    EXPECT_TRUE(QFile::remove(FPrefix->Path() + "/machine.json"));
}

TEST_F(WineBackEnd, LendsTheMachineAndReadsWinesChangesWhenTakenBack) {
    // Our change before the start is saved first, for Wine to see.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Before"), 0, QString(), 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const QStringList homeBefore = FolderSnapshot(FPrefix->Home() + "/.local");

    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    EXPECT_TRUE(FMachine->ReadOnly());
    EXPECT_TRUE(FMachine->ReadOnlyReason().contains(QStringLiteral("its Windows programs are running")));
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo While"), 0, QString(), 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId)) != 0; }));
    ASSERT_TRUE(ClickCaption(dialog, QStringLiteral("Cancel")));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 3u);

    QElapsedTimer took;
    took.start();
    QString error;
    ASSERT_TRUE(ReclaimMachine(error)) << error.toStdString();
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_FALSE(FMachine->ReadOnly());
    EXPECT_TRUE(TMachine::WineServerReason(FPrefix->Path(), QString(), FPrefix->Environment().value("TMPDIR"))
                    .isEmpty());
    // Wine's change, read from the hive it saved.
    EXPECT_EQ(StartedMark(key), 1u);
    ASSERT_NE(key, HKEY(0));
    // Ours lands beside it.
    const DWORD ours = 5;
    EXPECT_EQ(RegSetValueExW(key, QStringLiteral("Ours"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ours),
                             sizeof(ours)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(FMachine->Flush(error)) << error.toStdString();
    QFile user(FPrefix->Path() + "/user.reg");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    const QByteArray hive = user.readAll();
    EXPECT_TRUE(hive.contains("[Software\\\\Vexlo Wine Test]"));
    EXPECT_TRUE(hive.contains("\"Started\"=dword:00000001"));
    EXPECT_TRUE(hive.contains("\"Ours\"=dword:00000005"));
    EXPECT_TRUE(hive.contains("[Software\\\\Vexlo Before]"));
    EXPECT_FALSE(hive.contains("Vexlo While"));
    // Wine wrote no menu entries or anything else into the home it was given.
    EXPECT_EQ(FolderSnapshot(FPrefix->Home() + "/.local"), homeBefore);
}

// A program left open keeps Wine's server up, so the machine cannot be taken
// back: its registry is taken as Wine holds it (Wine's own change of a moment
// ago is there, though no hive file has it yet), and every change is made in
// Wine too, found in the hives Wine writes once its server has ended.
TEST_F(WineBackEnd, AProgramLeftOpenKeepsWinesServerUpAndTheRegistryIsTakenAsWineHoldsIt) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Sub"), 0, QString(), 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    TStarted started;
    StartProgram(started, kDialog);
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    HWND dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = DialogOf(started.Info.dwProcessId)) != 0; }));

    QElapsedTimer took;
    took.start();
    QString note;
    ASSERT_TRUE(ReclaimMachine(note)) << note.toStdString();
    EXPECT_LT(took.elapsed(), 20000) << "no wait for a server that cannot end";
    EXPECT_TRUE(note.contains(QStringLiteral("programs that are open (") + kDialog + u')'))
        << note.toStdString();
    EXPECT_TRUE(FMachine->Lent());
    EXPECT_TRUE(FMachine->Live());
    EXPECT_FALSE(FMachine->ReadOnly());
    EXPECT_EQ(StartedMark(key), 1u);
    ASSERT_NE(key, HKEY(0));
    // A change of each kind, names and data as they are.
    EXPECT_EQ(RegDeleteValueW(key, QStringLiteral("Started")), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Made\\Deep"), 0,
                              QString(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const QString text = QStringLiteral("tab\there, back\\slash, \u00e9t\u00e9 \u2713");
    const QByteArray binary("\x00\x01\xff\t\n\\", 6);
    EXPECT_EQ(RegSetValueExW(key, QStringLiteral("Na\u00efve \u2713"), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(text.utf16()), DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, QString(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary.constData()),
                             DWORD(binary.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Sub"), 0, 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vexlo Live 32"), 0, QString(), 0,
                              KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // A value too big for one request to the agent is refused, here and in Wine.
    {
        const QByteArray big(40000, 'x');
        HKEY made = 0;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Made"), 0,
                                KEY_ALL_ACCESS, &made),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(made, QStringLiteral("Big"), 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(big.constData()), DWORD(big.size())),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(RegQueryValueExW(made, QStringLiteral("Big"), nullptr, nullptr, nullptr, nullptr),
                  ERROR_FILE_NOT_FOUND);
        RegCloseKey(made);
    }
    // A key with sub-keys is refused, as Windows refuses it, and asks Wine nothing.
    EXPECT_NE(RegDeleteKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Made"), 0, 0),
              ERROR_SUCCESS);

    ASSERT_TRUE(ClickCaption(dialog, QStringLiteral("Cancel")));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 20000), WAIT_OBJECT_0);
    QString error;
    ASSERT_TRUE(ReclaimMachine(error)) << error.toStdString();
    EXPECT_FALSE(FMachine->Lent());
    EXPECT_FALSE(FMachine->Live());
    EXPECT_TRUE(TMachine::WineServerReason(FPrefix->Path(), QString(), FPrefix->Environment().value("TMPDIR"))
                    .isEmpty());
    // Read again from the hives Wine wrote.
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Wine Test"), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, QStringLiteral("Started"), nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Made\\Deep"), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    BYTE data[512];
    DWORD type = 0, size = sizeof(data);
    ASSERT_EQ(RegQueryValueExW(key, QStringLiteral("Na\u00efve \u2713"), nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)).chopped(1),
              text);
    size = sizeof(data);
    ASSERT_EQ(RegQueryValueExW(key, QString(), nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), binary);
    RegCloseKey(key);
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Sub"), 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Vexlo Live\\Made"), 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, QStringLiteral("Big"), nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Vexlo Live 32"), 0,
                            KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The copy Wine saved for it is gone from the machine's Temp.
    EXPECT_TRUE(
        QDir(FPrefix->DriveC() + "/windows/temp").entryList({"vexlo-hives-*"}, QDir::AllEntries).isEmpty());
    // What the test made goes again.
    for (const char* made :
         {"Software\\Vexlo Live\\Made\\Deep", "Software\\Vexlo Live\\Made", "Software\\Vexlo Live"})
        EXPECT_EQ(RegDeleteKeyExW(HKEY_CURRENT_USER, QLatin1String(made), 0, 0), ERROR_SUCCESS) << made;
    EXPECT_EQ(
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vexlo Live 32"), KEY_WOW64_32KEY, 0),
        ERROR_SUCCESS);
}

}  // namespace

// Focus and foreground changes made through the window table reach Wine's
// own windows, and a Wine program that stops taking messages is hung to the
// table: SMTO_ABORTIFHUNG answers at once with ERROR_TIMEOUT, as Windows does.
TEST_F(WineBackEnd, PassesFocusAndForegroundOnAndSeesAHungProgram) {
    TStarted first, second, hanging;
    StartProgram(first, kDialog);
    ASSERT_TRUE(first.Ok) << CreateProcessFailureReason().toStdString();
    StartProgram(second, kDialog);
    ASSERT_TRUE(second.Ok) << CreateProcessFailureReason().toStdString();
    HWND a = 0, b = 0;
    ASSERT_TRUE(WaitFor([&] {
        a = DialogOf(first.Info.dwProcessId);
        b = DialogOf(second.Info.dwProcessId);
        return a && b;
    }));

    // What Wine says of Window once it holds (a change of another thread's
    // activation reaches that thread as a message, so it is seen a little later).
    TWineWindowState state;
    const auto soon = [&](HWND Window, const std::function<bool()>& Holds) {
        return WaitFor([&] { return WineWindowState(Window, state) && Holds(); }, 5000);
    };
    // The foreground, both ways, as Wine itself then tells it.
    for (HWND wanted : {a, b, a}) {
        ASSERT_TRUE(SetForegroundWindow(wanted));
        EXPECT_TRUE(soon(wanted, [&] { return state.Foreground == wanted; })) << state.Foreground;
    }
    // Brought to the top and made active: Wine's foreground follows (b's thread is active in Wine).
    ASSERT_TRUE(BringWindowToTop(b));
    EXPECT_NE(SetActiveWindow(b), HWND(0));
    EXPECT_TRUE(soon(b, [&] { return state.Active == b; })) << state.Active;

    // The focus moved by WM_NEXTDLGCTL, to a control and then to the next tab stop, is Wine's focus.
    const HWND shortcuts = ChildCaptioned(a, QStringLiteral("Shortcuts"));
    const HWND settings = ChildCaptioned(a, QStringLiteral("Settings"));
    ASSERT_NE(shortcuts, HWND(0));
    ASSERT_NE(settings, HWND(0));
    SendMessageW(a, WM_NEXTDLGCTL, WPARAM(shortcuts), 1);
    EXPECT_TRUE(soon(a, [&] { return state.Focus == shortcuts; })) << state.Focus;
    SendMessageW(a, WM_NEXTDLGCTL, 0, 0);
    EXPECT_TRUE(soon(a, [&] { return state.Focus == settings; })) << state.Focus;
    // Seen by a thread attached to the dialog's, as Windows shows it.
    const DWORD own = GetCurrentThreadId();
    const DWORD theirs = GetWindowThreadProcessId(a, nullptr);
    ASSERT_TRUE(AttachThreadInput(own, theirs, 1));
    EXPECT_EQ(GetFocus(), settings);
    AttachThreadInput(own, theirs, 0);

    // A program that has stopped pumping: Wine calls it hung after 5 s.
    StartProgram(hanging, kDialog + QStringLiteral(" /hang"));
    ASSERT_TRUE(hanging.Ok) << CreateProcessFailureReason().toStdString();
    HWND h = 0;
    ASSERT_TRUE(WaitFor([&] { return (h = DialogOf(hanging.Info.dwProcessId)) != 0; }));
    ASSERT_TRUE(WaitFor(
        [&] {
            RefreshWineMirror();
            DWORD_PTR result = 0;
            SetLastError(0);
            return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) == 0 &&
                   GetLastError() == DWORD(ERROR_TIMEOUT);
        },
        15000));
    ASSERT_TRUE(WineWindowState(h, state));
    EXPECT_TRUE(state.Hung);
    // Bounded: neither an abort nor a plain time-out waits on the hung program beyond its time-out.
    QElapsedTimer took;
    took.start();
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0);
    EXPECT_LT(took.elapsed(), 1000);
    took.restart();
    EXPECT_EQ(SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 300, &result), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_LT(took.elapsed(), 3000);
    // A program that still pumps answers.
    EXPECT_NE(SendMessageTimeoutW(a, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    ASSERT_TRUE(WineWindowState(a, state));
    EXPECT_FALSE(state.Hung);

    for (const TStarted* started : {&first, &second, &hanging}) {
        TerminateProcess(started->Info.hProcess, 1);
        EXPECT_EQ(WaitForSingleObject(started->Info.hProcess, 20000), WAIT_OBJECT_0);
        CloseHandle(started->Info.hProcess);
        CloseHandle(started->Info.hThread);
    }
}
