// The registry cleaner destroyed while its scan runs (the tsan preset runs
// this under the race checker): the engine's threads are stopped and waited
// for before the accessor cache they read goes, and no handler of the window
// runs once it is gone.
#include <gtest/gtest.h>

#include "hive_scrub_form_fixture.h"

namespace {

void Serve(qint64 Milliseconds) {
    const qint64 start = TestClock().Elapsed();
    RunSession([&] { return TestClock().Elapsed() - start >= Milliseconds; });
}

TEST(HiveScrubFormThreads, TheWindowDestroyedMidScanTwentyTimes) {
    THiveScrubMachine m;
    for (int i = 0; i < 60; ++i)
        m.M.F.Machine.Value(QStringLiteral("HKCU\\Software\\Busy\\K%1").arg(i), "File",
                            QStringLiteral("C:\\Busy\\gone%1.txt").arg(i));
    m.M.F.Machine.Value("HKLM\\Software\\Busy", "Tool", "C:\\Busy Tools\\tool.exe");
    m.Start();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        if (round % 2) d.Tick(d.Form->CheckListBox2, kOptionIdle);
        d.Start();
        ASSERT_FALSE(d.Form->FSessionID.isEmpty());
        // Destroyed at another point of the scan each time, now and then at once.
        Serve(round % 5 == 0 ? 0 : 15 + 41 * (round % 7));
        int afterGone = 0;
        bool gone = false;
        // Every event still on its way is counted: none may reach the window once it is gone.
        THiveScrubEngine& engine = *d.Form->HSE;
        const auto seen = [&] {
            if (gone) ++afterGone;
        };
        auto values = engine.OnUpdateValues;
        engine.OnUpdateValues = [&, values](void* S, const QString& Id, int V, int K) {
            seen();
            if (!gone) values(S, Id, V, K);
        };
        auto end = engine.OnTerminateEx;
        engine.OnTerminateEx = [&, end](void* S, const QString& Id, int E, int Sum) {
            seen();
            if (!gone) end(S, Id, E, Sum);
        };
        auto screen = engine.OnUpdateScreen;
        engine.OnUpdateScreen = [&, screen](void* S) {
            seen();
            if (!gone) screen(S);
        };
        delete d.Form;
        gone = true;
        EXPECT_FALSE(xf2_IsCreated(kHiveScrubFormNumber));
        EXPECT_EQ(HiveScrubForm, nullptr);
        EXPECT_EQ(Env.RunTimeMode, rtmNormal);
        // What is left of each thread is its own clean-up.
        EXPECT_TRUE(RunUntilNoThreadRuns(100));
        Serve(500);
        EXPECT_EQ(afterGone, 0);
    }
    // A window made afterwards scans to its end.
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    d.Start();
    ASSERT_TRUE(d.ServeScan());
    EXPECT_GT(d.Form->FKeysAnalyzed, 0);
}

}  // namespace
