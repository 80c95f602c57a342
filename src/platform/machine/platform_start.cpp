/*
 * Sets up and takes down the platform's process-wide state through its setters; neither function
 * keeps anything itself. StopPlatform hands the setters null, so no pointer to an object of the
 * caller stays behind. It first ends the running threads and waits for them, then unsets what they
 * could still be using.
 */
#include "platform/platform_start.h"

#include "platform/clock.h"
#include "platform/exit_windows.h"
#include "platform/internet.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/privileges.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"

void StartPlatform(const TPlatformStart& Start) {
    SetMainThread();
    ResumeSynchronize();
    SetPlatformClock(Start.Clock);
    SetMessageBoxHandler(Start.MessageBoxes);
    SetMessagePump(Start.MessagePump);
    SetCryptoRandomSource(Start.RandomSource);
    SetCurrentMachine(Start.Machine);
    SetUrlOpener(Start.UrlOpener);
}

void StopPlatform() {
    // Threads still running are stopped while the clock and the machine they use are there.
    ReleaseSynchronize();
    TerminateRunningThreads();
    WaitForRunningThreads();
    StopInternet();
    SetInternetTimeout(0);
    SetUrlOpener(nullptr);
    ClearShellJournal();
    ClearSessionEndJournal();
    ResetTokenPrivileges();
    SetCurrentMachine(nullptr);
    // TPlatformStart has no registry member, so a registry made current elsewhere is dropped here.
    SetCurrentRegistry(nullptr);
    SetCryptoRandomSource(nullptr);
    SetMessagePump(nullptr);
    SetMessageBoxHandler(nullptr);
    SetPlatformClock(nullptr);
}
