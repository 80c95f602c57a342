/*
 * Checks when SmartUpdate lets the message pump run: on the main thread only, not again until more
 * than 800 milliseconds have passed, not from within a pump and not after a stop. Time comes from
 * a virtual clock that the tests advance by hand, and a counting pump shows the outcome. The last
 * pump time and the stop outlast a call, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/smart_updater.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/threads.h"
#include "support/test_env.h"

namespace {

class SmartUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        SetMessagePump(&FPump);
        ResetSmartUpdate();
    }
    void TearDown() override {
        // FPump dies with the fixture, so it is uninstalled first.
        SetMessagePump(nullptr);
        ResetSmartUpdate();
    }
    TCountingMessagePump FPump;
};

TEST_F(SmartUpdateTest, TwoCallsCloseTogetherPumpOnce) {
    SmartUpdate();
    TestClock().Advance(100);
    SmartUpdate();
    EXPECT_EQ(FPump.Count(), 1);
}

struct GapCase {
    DWORD Gap;
    int Pumps;
};
// The limit itself does not count as passed: 800 still gives one pump, 801 gives two.
constexpr GapCase kGapCases[] = {{100, 1}, {800, 1}, {801, 2}, {5000, 2}};

TEST_F(SmartUpdateTest, PumpsAgainOnlyAfterMoreThan800Milliseconds) {
    for (const auto& c : kGapCases) {
        TCountingMessagePump pump;
        SetMessagePump(&pump);
        // Forgets the previous case's pump time, so that the first call of each case pumps
        // whatever the clock shows.
        ResetSmartUpdate();
        SmartUpdate();
        TestClock().Advance(c.Gap);
        SmartUpdate();
        EXPECT_EQ(pump.Count(), c.Pumps) << c.Gap;
    }
    // The last case's pump has gone out of scope, so the installed pointer has to be replaced.
    SetMessagePump(&FPump);
}

TEST_F(SmartUpdateTest, AWorkerThreadNeverPumps) {
    // The gap is long over, which leaves the thread as the only reason not to pump.
    TestClock().Advance(10000);
    std::thread worker([] {
        for (int i = 0; i < 3; ++i) SmartUpdate();
    });
    worker.join();
    EXPECT_EQ(FPump.Count(), 0);
}

TEST_F(SmartUpdateTest, NothingPumpsAfterStop) {
    StopSmartUpdate();
    for (int i = 0; i < 3; ++i) {
        TestClock().Advance(1000);
        SmartUpdate();
    }
    EXPECT_EQ(FPump.Count(), 0);
}

// A message handler that calls SmartUpdate again must not start a second pump.
class TReentrantPump final : public TMessagePump {
public:
    void ProcessMessages() override {
        ++FCount;
        // Moves past the 800 milliseconds, so that the time limit cannot be what stops the nested
        // call.
        TestClock().Advance(1000);
        SmartUpdate();
    }
    int FCount = 0;
};

TEST_F(SmartUpdateTest, AHandlerCallingBackInDoesNotPumpAgain) {
    TReentrantPump pump;
    SetMessagePump(&pump);
    SmartUpdate();
    EXPECT_EQ(pump.FCount, 1);
    TestClock().Advance(1000);
    SmartUpdate();  // the flag was cleared on the way out
    EXPECT_EQ(pump.FCount, 2);
    SetMessagePump(&FPump);
}

// A long loop on the main thread that pumps now and then serves a worker
// waiting in Synchronize, at its next pump.
TEST_F(SmartUpdateTest, APumpRunsTheCallsOfWaitingWorkers) {
    class TAsking : public TThread {
    public:
        // Ends the thread here, while the derived members that Execute uses still exist.
        ~TAsking() override {
            Terminate();
            WaitFor();
        }
        std::atomic<bool> Answered{false};
        int AnsweredOnPump = -1;
        TCountingMessagePump* Pump = nullptr;

    protected:
        void Execute() override {
            // Blocks the worker until the main thread runs the lambda from within a pump. Answered
            // is atomic because the main thread polls it meanwhile.
            Synchronize([this] { AnsweredOnPump = Pump->Count(); });
            Answered = true;
        }
    } worker;
    worker.Pump = &FPump;
    worker.Start();
    // Measured in real time: the worker needs real time to get going, and a call never served must
    // fail rather than hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!worker.Answered && std::chrono::steady_clock::now() < limit) {
        SmartUpdate();
        // Steps of 300 give 300, 600 and 900, so every third round pumps.
        TestClock().Advance(300);
    }
    worker.WaitFor();
    EXPECT_TRUE(worker.Answered);
    // Run inside one of the pumps, before that pump's own messages.
    EXPECT_GE(worker.AnsweredOnPump, 0);
    EXPECT_LT(worker.AnsweredOnPump, FPump.Count());
}

TEST(TicksElapsed, CountsAcrossTheWrapOfTheTickCount) {
    // Starts 0x100 ticks before the 32-bit wrap, so advancing by 0x200 leaves the clock at 0x100.
    // Unsigned subtraction still gives 0x200 since the start, and 0x100 - 0x50 = 0xB0 for the
    // later mark.
    TVirtualClock clock(0xFFFFFF00u);
    SetPlatformClock(&clock);
    clock.Advance(0x200);
    EXPECT_EQ(TicksElapsed(0xFFFFFF00u), 0x200u);
    EXPECT_EQ(TicksElapsed(0x50), 0xB0u);
    SetPlatformClock(&TestClock());
}

}  // namespace
