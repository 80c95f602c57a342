// Work shared out over threads: every index once, each slot one thread's, the
// calling thread's pauses and its calling the work off.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/shared_work.h"

TEST(ShareOutWork, EveryIndexOnceEachSlotOneThread) {
    struct TCase {
        int Count;
        int Threads;
    };
    const TCase cases[] = {{0, 4}, {1, 4}, {15, 4}, {16, 4}, {17, 4}, {1000, 4}, {1000, 1}, {5000, 0}};
    for (const TCase& c : cases) {
        std::vector<std::atomic<int>> visits(std::size_t(c.Count));
        std::mutex guard;
        std::map<int, std::set<std::thread::id>> slotThreads;
        const int slotCount = SharedWorkThreads(c.Count, c.Threads);
        ShareOutWork(
            c.Count,
            [&](int Index, int Slot) {
                visits[std::size_t(Index)].fetch_add(1);
                ASSERT_GE(Slot, 0);
                ASSERT_LT(Slot, slotCount);
                std::lock_guard lock(guard);
                slotThreads[Slot].insert(std::this_thread::get_id());
            },
            nullptr, c.Threads);
        for (int i = 0; i < c.Count; ++i) EXPECT_EQ(visits[std::size_t(i)].load(), 1) << c.Count << " " << i;
        for (const auto& [slot, threads] : slotThreads) EXPECT_EQ(threads.size(), 1u) << "slot " << slot;
        if (slotThreads.count(0)) {
            EXPECT_TRUE(slotThreads[0].count(std::this_thread::get_id()));
        }
        EXPECT_LE(slotCount, c.Threads > 0 ? c.Threads : 8);
    }
}

TEST(ShareOutWork, TheCallerPausesBetweenItsPartsAndMayCallTheWorkOff) {
    const int count = 4000;
    for (int threads : {1, 4}) {
        std::vector<std::atomic<int>> visits(count);
        int pauses = 0;
        ShareOutWork(
            count, [&](int Index, int) { visits[std::size_t(Index)].fetch_add(1); },
            [&] {
                ++pauses;
                return pauses < 3;
            },
            threads);
        int done = 0;
        for (const std::atomic<int>& v : visits) {
            EXPECT_LE(v.load(), 1);
            done += v.load();
        }
        // Alone, the caller does three parts and stops. With helpers, which go
        // on until they ask for their next part, it stops after its third part
        // unless they have left it none.
        if (threads == 1) {
            EXPECT_EQ(pauses, 3);
            EXPECT_EQ(done, 3 * kSharedWorkPart);
        } else {
            EXPECT_LE(pauses, 3);
            if (pauses < 3) {
                EXPECT_EQ(done, count);
            }
        }
    }
}

TEST(ShareOutWork, AnExceptionEndsOneIndexAlone) {
    std::vector<std::atomic<int>> visits(100);
    ShareOutWork(
        100,
        [&](int Index, int) {
            if (Index % 7 == 0) throw std::runtime_error("no");
            visits[std::size_t(Index)].fetch_add(1);
        },
        nullptr, 3);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(visits[std::size_t(i)].load(), i % 7 == 0 ? 0 : 1) << i;
}
