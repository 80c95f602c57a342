// The program's runs in the test's own process, with test windows for the
// first windows: the start-up job after the first window is shown, and the
// start anew in the same process after a run asked for it.
#include <gtest/gtest.h>

#include <QShowEvent>
#include <QTimer>

#include "core/core_unit.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/window_registry.h"
#include "foundation/file_creation.h"
#include "platform/program_process.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"
#include "support/core_fixture.h"
#include "support/test_env.h"
#include "xform_fixture.h"

namespace {

// A test window that knows whether its show event is running.
class TWatchedWindow : public TTestXForm {
public:
    using TTestXForm::TTestXForm;
    int InShowEvent = 0;

protected:
    void showEvent(QShowEvent* Event) override {
        ++InShowEvent;
        TTestXForm::showEvent(Event);
        --InShowEvent;
    }
};

// A machine folder with the program's folder, ready for runs; the machine is
// not open while they go.
class TRunFolder {
public:
    TRunFolder() {
        ResetProgramProcess();
        ClearShellJournal();
        M.Windows7().Folder(TCoreFixture::AppDir());
        M.Open();
        M.Close();
    }
    ~TRunFolder() {
        SetRunOnceOnStartupStepHook(nullptr);
        ResetProgramProcess();
    }
    int Run(const TRegisterWindows& Register) { return RunApplication(M.Folder(), Register); }
    int Restarts() const {
        int count = 0;
        for (const TShellStart& start : ShellJournal()) count += start.Outcome == soRestart;
        return count;
    }
    TMachineFixture M;
};

void EndTheRunSoon(DWORD CallerID = 32316) {
    QTimer::singleShot(0, qApp, [CallerID] { TerminateApplication(CallerID, false); });
}

TEST(RunApplication, TheStartUpJobFindsTheFirstWindowShownAndOutsideItsShowEvent) {
    TRunFolder folder;
    struct TSeen {
        bool Visible = false, OwnShowDone = false, SharedAfterShowDone = false, InShowEvent = true;
        DWORD ShowTick = 0, JobStart = 0, JobEnd = 0;
        QList<int> Steps;
    } seen;
    bool ownShow = false;
    SetRunOnceOnStartupStepHook([&](int Step) {
        seen.Steps << Step;
        auto* window = static_cast<TWatchedWindow*>(xf2_to_TForm(106));
        if (Step == 1) {
            seen.JobStart = GetTickCount();
            seen.Visible = window && window->isVisible();
            seen.OwnShowDone = ownShow;
            seen.SharedAfterShowDone = !Env.ProgramStarting;
            seen.InShowEvent = window && window->InShowEvent > 0;
            const int at = GlobalVars.OpenedForms->IndexOf(QStringLiteral("TutorialForm"));
            if (at >= 0) seen.ShowTick = DWORD(quintptr(GlobalVars.OpenedForms->Objects(at)));
        }
        if (Step == 2) Sleep(5000);  // a slow step
        if (Step == 10) {
            seen.JobEnd = GetTickCount();
            EndTheRunSoon();
        }
    });
    const int status = folder.Run([&] {
        xf2_RegisterForm(106, [&] {
            auto* window = new TWatchedWindow(QStringLiteral("TutorialForm"));
            window->OnShow = [&](TXForm*) { ownShow = true; };
            return window;
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.Steps, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(seen.Visible);
    EXPECT_TRUE(seen.OwnShowDone);
    EXPECT_TRUE(seen.SharedAfterShowDone);
    EXPECT_FALSE(seen.InShowEvent);
    EXPECT_NE(seen.ShowTick, 0u);
    EXPECT_LE(seen.ShowTick, seen.JobStart) << "the window was shown before the job began";
    EXPECT_GE(seen.JobEnd - seen.JobStart, 5000u) << "the slow step lies in the job";
}

// The first run's window writes the file cache of a finished set-up, asks the
// shell to open the program's own file and ends the run; the second run, in
// the same process, starts from nothing the first one left.
TEST(RunApplication, ARestartRunsTheProgramAgainInTheSameProcess) {
    TRunFolder folder;
    int registrations = 0;
    struct TSecond {
        bool Shown = false, JobDone = true, ForceInitialSetup = true, LoopTurned = false;
        int WorkersAtStart = -1;
        bool ToolsEmptyAtStart = false;
        int Run = -1;
    } second;
    int tutorials = 0;
    const int firstRun = ProgramRun();
    const int status = folder.Run([&] {
        if (++registrations == 2) {
            second.WorkersAtStart = RunningThreadCount();
            second.ToolsEmptyAtStart = !Tools.Settings && !Tools.ThreadedFileVerificator &&
                                       !Tools.SystemDirs && !GlobalVars.OpenedForms;
        }
        xf2_RegisterForm(106, [&] {
            auto* window = new TTestXForm(QStringLiteral("TutorialForm"));
            // Freed as the run ends, after its loop: a quit posted then waits for the next loop.
            QObject::connect(window, &QObject::destroyed, [] { PostQuitMessage(9); });
            window->OnShow = [&](TXForm*) {
                ++tutorials;
                QTimer::singleShot(0, qApp, [] {
                    CreateEmptyFile(Env.AppDirs.CacheDir + QStringLiteral("FileCache.dat"));
                    Env.ForceInitialSetup = true;
                    Execute(ProgramFilePath(), QString());
                    TerminateApplication(1943242, false);
                });
            };
            return window;
        });
        xf2_RegisterForm(153, [&] {
            auto* window = new TTestXForm(QStringLiteral("VexloForm"));
            window->OnShow = [&](TXForm*) {
                second.Shown = true;
                second.JobDone = RunOnceOnStartupDone;
                second.ForceInitialSetup = Env.ForceInitialSetup;
                second.Run = ProgramRun();
                // The loop's own turn ends it, with a code of its own.
                QTimer::singleShot(0, qApp, [&] {
                    second.LoopTurned = true;
                    PostQuitMessage(5);
                });
            };
            return window;
        });
    });
    EXPECT_EQ(status, 5) << "the second run's own end, not a quit left by the first";
    EXPECT_TRUE(second.LoopTurned);
    EXPECT_EQ(registrations, 2);
    EXPECT_EQ(tutorials, 1);
    EXPECT_TRUE(second.Shown);
    EXPECT_FALSE(second.JobDone);
    EXPECT_FALSE(second.ForceInitialSetup);
    EXPECT_EQ(second.WorkersAtStart, 0) << "no worker of the first run alive";
    EXPECT_TRUE(second.ToolsEmptyAtStart);
    EXPECT_EQ(second.Run, firstRun + 1);
    EXPECT_EQ(folder.Restarts(), 1);
    EXPECT_FALSE(ProgramRestartRequested());
    EXPECT_EQ(CurrentMachine(), nullptr) << "the last run let its machine go";
}

// Run under the tsan preset too: twenty starts anew, each with its verifier,
// its start-up job and its folder detector at work when it ends.
TEST(RunApplication, TwentyRestarts) {
    TRunFolder folder;
    int runs = 0;
    const int status = folder.Run([&] {
        xf2_RegisterForm(106, [&] {
            auto* window = new TTestXForm(QStringLiteral("TutorialForm"));
            window->OnShow = [&](TXForm*) {
                const int run = ++runs;
                QTimer::singleShot(0, qApp, [run] {
                    if (run <= 20) Execute(ProgramFilePath(), QString());
                    TerminateApplication(32316, false);
                });
            };
            return window;
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(runs, 21);
    EXPECT_EQ(folder.Restarts(), 20);
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST(RunApplication, AFolderThatIsNoMachineEndsWithStatus2) {
    QTemporaryDir empty;
    int registrations = 0;
    EXPECT_EQ(RunApplication(empty.path(), [&] { ++registrations; }), kExitNoMachine);
    EXPECT_EQ(registrations, 0);
}

}  // namespace
