// The fully automatic road walked by a program of its own, for the test that
// ends that program with a kill in the middle of the road
// (automatic_road_kill_test.cpp). The machine folder is named by
// VEXLO_ROAD_MACHINE (the sample machine, unpacked with the file cache of a
// finished set-up and the English texts). The person ticks fully automatic
// mode and clicks Next; once the second program was removed and said so in
// the log, the program holds there until it is killed, so the kill comes at
// one known point of the road: after the second program, before the third
// one is begun. Without VEXLO_ROAD_MACHINE it does nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "forms/vexlo_form.h"
#include "platform/machine.h"
#include "support/windows/wizard_driver.h"

namespace {

// The programs removed before the hold.
constexpr int kProgramsBeforeTheKill = 2;

// Waits for the kill on the host's clock, a bounded time: a parent that never
// kills does not leave the program running for good.
[[noreturn]] void HoldUntilKilled() {
    std::fprintf(stderr, "held after %d programs\n", kProgramsBeforeTheKill);
    std::fflush(stderr);
    for (int i = 0; i < 1200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    _exit(3);
}

TEST(AutomaticRoadChild, WalksTheRoadAndHoldsAfterTheSecondProgram) {
    const QString folder = qEnvironmentVariable("VEXLO_ROAD_MACHINE");
    if (folder.isEmpty()) GTEST_SKIP() << "run by the kill test, which names the machine";
    TCoreFixture core;
    TMachineOptions options;
    options.ServerRoot = folder + QStringLiteral("/no-server");
    QString why;
    std::unique_ptr<TMachine> machine = TMachine::Open(folder, options, why);
    ASSERT_TRUE(machine) << why.toStdString();
    SetCurrentMachine(machine.get());
    SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
    StartWizardProgram();
    {
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        d.Click(d.Form->chkFullyAutomatic);
        ASSERT_TRUE(d.Form->chkFullyAutomatic->isChecked());
        // Looked at on every turn of the removal's message pump: the count
        // goes up after the program's line was logged and the log saved.
        TVexloForm* form = d.Form;
        QTimer hold;
        hold.setInterval(0);
        QObject::connect(&hold, &QTimer::timeout, [form] {
            if (form->FSoftwareUninstalled >= kProgramsBeforeTheKill) HoldUntilKilled();
        });
        hold.start();
        d.Next();
        ADD_FAILURE() << "the road ended with " << d.Form->FSoftwareUninstalled
                      << " programs removed, not held after " << kProgramsBeforeTheKill;
    }
    EndWizardProgram();
    SetCurrentMachine(nullptr);
}

}  // namespace
