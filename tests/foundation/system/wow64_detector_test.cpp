/*
 * Checks the detection of 64-bit Windows and the switch that lets a 32-bit program see the real
 * System32. One marker file in each of the two system folders shows which folder a thread sees.
 * TWow64FsRedirectionOff switches redirection off when it is created and gives back the earlier
 * state at the end of its scope, also when nested. TSteps forces two threads into one fixed
 * interleaving, so that state shared between them would show up in every run.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/fast_registry_fixture.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"

namespace {

// A 32-bit program sees System32 as SysWOW64 while redirection is on.
void AddSystemFiles(TMachineFixture& M) {
    M.File("C:\\windows\\system32\\native.dll", "MZ").File("C:\\windows\\syswow64\\wow.dll", "MZ");
}

bool SeesNativeSystem32() {
    return GetFileAttributesW("C:\\Windows\\System32\\native.dll") != INVALID_FILE_ATTRIBUTES;
}
bool SeesRedirectedSystem32() {
    return GetFileAttributesW("C:\\Windows\\System32\\wow.dll") != INVALID_FILE_ATTRIBUTES;
}

// Steps of two threads in a fixed order.
class TSteps {
public:
    // Returns at once if the step has already been reached, and a later step also counts, so a
    // slow thread cannot miss its turn.
    void WaitFor(int Step) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FStep >= Step; });
    }
    // The step is set, not raised, so calls have to come in rising order. All waiters are woken
    // because they wait for different steps, and a single wake-up could go to the wrong one.
    void Reach(int Step) {
        {
            std::lock_guard lock(FLock);
            FStep = Step;
        }
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FStep = 0;
};

}  // namespace

TEST(Is64bitWindows, AnswersForTheMachine) {
    // The 1 kept from the first machine must not survive into the second round, which expects 0.
    for (bool win64 : {true, false}) {
        TRegistryMachine machine(win64);
        machine.Fixture().Key("HKCU\\Software");
        machine.Open();
        EXPECT_EQ(Is64bitWindows(), win64);
        EXPECT_EQ(GLOBAL_is64bitWindows.load(), win64 ? 1 : 0);
        EXPECT_EQ(GLOBAL_Wow64DisableWow64FsRedirection != nullptr, win64);
        EXPECT_EQ(GLOBAL_Wow64RevertWow64FsRedirection != nullptr, win64);
    }
}

TEST(Is64bitWindows, WithoutAMachineTheAnswerIsNotKept) {
    // -1 stands for no answer yet. It must still be there after the call, so that a machine opened
    // later is asked afresh.
    GLOBAL_is64bitWindows.store(-1);
    ASSERT_EQ(CurrentRegistry(), nullptr);
    EXPECT_FALSE(Is64bitWindows());
    EXPECT_EQ(GLOBAL_is64bitWindows.load(), -1);
}

TEST(Wow64Redirection, SwitchedOffAroundWorkAndBackOn) {
    TRegistryMachine machine(true);
    AddSystemFiles(machine.Fixture());
    machine.Open();
    ASSERT_TRUE(SeesRedirectedSystem32());
    ASSERT_FALSE(SeesNativeSystem32());
    {
        TWow64FsRedirectionOff off;
        EXPECT_TRUE(off.Switched());
        EXPECT_TRUE(SeesNativeSystem32());
        {
            TWow64FsRedirectionOff nested;
            EXPECT_TRUE(SeesNativeSystem32());
        }
        EXPECT_TRUE(SeesNativeSystem32());  // the inner switch gave back the outer state
    }
    EXPECT_TRUE(SeesRedirectedSystem32());
}

TEST(Wow64Redirection, NothingToSwitchOn32BitWindows) {
    TRegistryMachine machine(false);
    machine.Fixture().File("C:\\windows\\system32\\native.dll", "MZ");
    machine.Open();
    TWow64FsRedirectionOff off;
    EXPECT_FALSE(off.Switched());
    // The file in system32 is visible although nothing was switched, as there is no redirection
    // here.
    EXPECT_TRUE(SeesNativeSystem32());
}

// Thread A holds redirection off while thread B switches it off and on
// around A's own nested switch; each thread gets back its own state.
TEST(Wow64Redirection, ThreadsNeverRestoreEachOthersState) {
    TRegistryMachine machine(true);
    AddSystemFiles(machine.Fixture());
    machine.Open();
    TSteps steps;
    // Each flag is written by one thread and read only after its join, so no lock is needed.
    bool aNativeAfterNested = false, aRedirectedAtEnd = false, bNativeInside = false,
         bRedirectedAfter = false;
    std::thread a([&] {
        TWow64FsRedirectionOff outer;
        steps.Reach(1);
        steps.WaitFor(2);  // B has switched off
        {
            TWow64FsRedirectionOff nested;
            steps.Reach(3);
            // B switches back on while A's nested switch is active. With a shared state, A would
            // lose its view of the real System32 here or when the nested switch ends.
            steps.WaitFor(4);  // B has switched back on
        }
        aNativeAfterNested = SeesNativeSystem32();
        steps.Reach(5);
        steps.WaitFor(6);
        (void)outer;
    });
    std::thread b([&] {
        steps.WaitFor(1);
        {
            TWow64FsRedirectionOff off;
            steps.Reach(2);
            steps.WaitFor(3);
            bNativeInside = SeesNativeSystem32();
        }
        // A still holds redirection off at this point, yet B must see the redirected folder again.
        bRedirectedAfter = SeesRedirectedSystem32();
        steps.Reach(4);
    });
    steps.WaitFor(5);
    // Only now may A end its outer switch, after its check at step 5.
    steps.Reach(6);
    a.join();
    b.join();
    // A new thread has to start with redirection on, whatever the finished threads did.
    std::thread c([&] { aRedirectedAtEnd = SeesRedirectedSystem32(); });
    c.join();
    EXPECT_TRUE(aNativeAfterNested);
    EXPECT_TRUE(bNativeInside);
    EXPECT_TRUE(bRedirectedAfter);
    EXPECT_TRUE(aRedirectedAtEnd);
    EXPECT_TRUE(SeesRedirectedSystem32());  // the main thread was never switched
}
