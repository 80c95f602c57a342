// The test seam that makes every registry and file call cost time on the main
// thread's virtual clock.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/handles.h"
#include "platform/registry_api.h"
#include "platform/timer.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

class CallCharge : public testing::Test {
protected:
    // The machine has just the key and the files that the measured calls use, so a changed file
    // count here also changes what the folder walk expects.
    void SetUp() override {
        M.Windows7()
            .Value(QStringLiteral("HKLM\\Software\\Tidy"), QStringLiteral("Path"), QStringLiteral("C:\\Tidy"))
            .File(QStringLiteral("C:\\Tidy\\a.txt"), "a")
            .File(QStringLiteral("C:\\Tidy\\b.txt"), "b")
            .File(QStringLiteral("C:\\Tidy\\c.txt"), "c");
        ASSERT_TRUE(M.Open());
    }
    // The charge is set by a free function and not through the machine, so it would outlast the
    // test: the second test ends with 5 still set.
    void TearDown() override { SetPlatformCallCharge(0); }
    // The virtual milliseconds Call took.
    static qint64 Cost(const std::function<void()>& Call) {
        // The time is read from the virtual clock, so the cost is exact and tests can compare it
        // for equality.
        const qint64 before = TestClock().Elapsed();
        Call();
        return TestClock().Elapsed() - before;
    }
    TMachineFixture M;
};

TEST_F(CallCharge, EachRegistryAndFileCallCostsItsCharge) {
    const auto openKey = [] {
        HKEY key = 0;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Tidy"), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    };
    const auto attributes = [] {
        EXPECT_NE(GetFileAttributesW(QStringLiteral("C:\\Tidy\\a.txt")), INVALID_FILE_ATTRIBUTES);
    };
    const auto wholeFile = [] {
        QByteArray data;
        EXPECT_TRUE(ReadWholeFile(QStringLiteral("C:\\Tidy\\a.txt"), data));
    };
    const auto walk = [] {
        TFolderWalk folder;
        EXPECT_TRUE(folder.Open(QStringLiteral("C:\\Tidy\\")));
        // Three files and two more entries, as a Win32 listing also gives . and .. for a folder
        // below the root.
        EXPECT_EQ(folder.Entries().size(), 5u);
    };
    EXPECT_EQ(Cost(openKey), 0) << "off by default";
    EXPECT_EQ(Cost(walk), 0);
    SetPlatformCallCharge(2);
    EXPECT_EQ(Cost(openKey), 4) << "the open and the close";
    EXPECT_EQ(Cost(attributes), 2);
    EXPECT_EQ(Cost(wholeFile), 2) << "the calls it makes inside are part of it";
    EXPECT_EQ(Cost(walk), 2) << "a folder read at once";
    SetPlatformCallCharge(0);
    EXPECT_EQ(Cost(attributes), 0);
}

TEST_F(CallCharge, OnlyTheMainThreadIsChargedAndNoTimerFiresInACall) {
    SetPlatformCallCharge(5);
    // The join lies inside the measured span, so a charge made by the worker would show up as 5
    // here.
    EXPECT_EQ(Cost([] {
                  std::thread worker([] { GetFileAttributesW(QStringLiteral("C:\\Tidy\\a.txt")); });
                  worker.join();
              }),
              0);
    int fired = 0;
    TTimer timer;
    // 3 ms is less than the 5 ms charge, so the timer falls due while the call is still being paid
    // for.
    timer.SetInterval(3);
    timer.OnTimer = [&](TTimer*) { ++fired; };
    timer.SetEnabled(true);
    EXPECT_EQ(Cost([] { GetFileAttributesW(QStringLiteral("C:\\Tidy\\a.txt")); }), 5);
    EXPECT_EQ(fired, 0) << "the timer falls due inside the call and fires at the next Advance";
    // Advancing by 0 adds no time; it just lets the overdue timer fire.
    TestClock().Advance(0);
    EXPECT_EQ(fired, 1);
}

}  // namespace
