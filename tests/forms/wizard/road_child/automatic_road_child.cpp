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
#include <cerrno>
#include <cstdio>

#include "forms/vexlo_form.h"
#include "platform/machine.h"
#include "support/windows/wizard_driver.h"

namespace {

// The programs removed before the hold.
constexpr int kProgramsBeforeTheKill = 2;

// Says on descriptor 3 that it holds, then waits for the kill: its standard
// input is the parent's pipe, so a parent that never kills (or ends) closes
// it and the program ends instead of running for good.
[[noreturn]] void HoldUntilKilled() {
    char word[48];
    const int size = std::snprintf(word, sizeof word, "held after %d programs\n", kProgramsBeforeTheKill);
    std::fputs(word, stderr);
    std::fflush(stderr);
    if (write(3, word, size_t(size)) != size) _exit(4);
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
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
