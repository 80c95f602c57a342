/*
 * Drives TTimer by moving the virtual clock, so nothing waits in real time. Advance and a
 * main-thread Sleep run the due handlers before they return, so counts can be checked on the next
 * line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/timer.h"
#include "support/test_env.h"

namespace {

TEST(Timer, FiresOnceForEveryIntervalTheVirtualClockPasses) {
    TTimer Timer;
    std::vector<qint64> FiredAt;
    Timer.SetInterval(200);
    Timer.OnTimer = [&](TTimer*) { FiredAt.push_back(TestClock().Elapsed()); };
    Timer.SetEnabled(true);
    TestClock().Advance(199);
    EXPECT_TRUE(FiredAt.empty()) << "not due yet";
    TestClock().Advance(1);
    // Goes from 200 to 650 in one step and passes 400 and 600. The handler reads the due moment
    // from the clock, not the end of the step.
    TestClock().Advance(450);
    EXPECT_EQ(FiredAt, (std::vector<qint64>{200, 400, 600})) << "each at the moment it fell due";
    EXPECT_EQ(TestClock().Elapsed(), 650);
}

TEST(Timer, StopsWhenDisabledOrDestroyedAndRestartsOnANewInterval) {
    int Fired = 0;
    {
        TTimer Timer;
        Timer.SetInterval(100);
        Timer.OnTimer = [&](TTimer* Sender) {
            ++Fired;
            Sender->SetEnabled(false);  // a one-shot from inside its own handler
        };
        Timer.SetEnabled(true);
        TestClock().Advance(1000);
        EXPECT_EQ(Fired, 1);
        Timer.SetEnabled(true);
        TestClock().Advance(50);
        // Called 50 into an interval of 100. The timer is now due 300 later, so the next 250 bring
        // nothing and the last 50 fire it.
        Timer.SetInterval(300);  // restarts from now
        TestClock().Advance(250);
        EXPECT_EQ(Fired, 1);
        TestClock().Advance(50);
        EXPECT_EQ(Fired, 2);
        // This handler does not disable the timer, so it is still enabled when destroyed.
        Timer.OnTimer = [&](TTimer*) { ++Fired; };
        Timer.SetEnabled(true);
    }
    TestClock().Advance(1000);
    EXPECT_EQ(Fired, 2) << "a destroyed timer never fires";
}

TEST(Timer, AMainThreadSleepMovesTheClockAndFiresDueTimers) {
    TTimer Timer;
    int Fired = 0;
    Timer.SetInterval(40);
    Timer.OnTimer = [&](TTimer*) { ++Fired; };
    Timer.SetEnabled(true);
    // Passes 40 and 80; the third firing would be due at 120.
    Sleep(100);
    EXPECT_EQ(Fired, 2);
    Timer.SetInterval(0);
    TestClock().Advance(1000);
    EXPECT_EQ(Fired, 2) << "interval 0 never fires";
}

}  // namespace
