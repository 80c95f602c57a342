// Eight scan threads read through one shared cache while the main thread
// writes; meant to run clean under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/fast_registry.h"
#include "foundation/fast_registry_fixture.h"

namespace {

constexpr int kKeys = 40;
constexpr int kThreads = 8;
constexpr int kRounds = 25;

// The number is padded to two digits, so index 3 gives K03; the fixture in the test below pads the
// same way, or no key would be found.
QString KeyPath(int Index) {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Scan\\K%1").arg(Index, 2, 10, QChar(u'0'));
}

struct TReaderResult {
    int Reads = 0;
    int Wrong = 0;
};

// Reads each stable key the way a scan does; every answer must be the fixture's.
void ReadKeys(TFastRegistryCache& Cache, TReaderResult& Result, int Thread) {
    TFastRegistry reg(true, 1000 + Thread);
    reg.SetupCacheMode(&Cache);
    TStringList names;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kKeys; ++k) {
            // Each thread starts five keys further on, thread 3 at key 15 and thread 7 at key 35,
            // and wraps at 40, so a round still covers all the keys.
            const int index = (k + Thread * 5) % kKeys;
            if (!reg.OpenKey(KeyPath(index))) {
                // A failed open skips the five reads, so it shows both here and in a Reads total
                // below 5000.
                ++Result.Wrong;
                continue;
            }
            reg.GetValueNames(names);
            if (names.Count() != 2) ++Result.Wrong;
            if (reg.ReadValueEx("Name") != QStringLiteral("key %1").arg(index)) ++Result.Wrong;
            if (reg.ReadValueEx("Number") != QString::number(index)) ++Result.Wrong;
            reg.GetKeyNames(names);
            if (names.Count() != 1 || names[0] != "Sub") ++Result.Wrong;
            if (!reg.ValueExists("Name")) ++Result.Wrong;
            Result.Reads += 5;
        }
    }
}

}  // namespace

TEST(FastRegistryStress, EightReadersOneCacheWhileTheMainThreadWrites) {
    for (bool win64 : {true, false}) {
        TRegistryMachine machine(win64);
        for (int k = 0; k < kKeys; ++k) {
            const QString path = QStringLiteral("HKLM\\Software\\Scan\\K%1").arg(k, 2, 10, QChar(u'0'));
            machine.Fixture()
                .Value(path, "Name", QStringLiteral("key %1").arg(k))
                .DwordValue(path, "Number", DWORD(k))
                .Key(path + "\\Sub");
        }
        machine.Open();

        TFastRegistryCache cache;
        // Sized before the threads start, since they hold references to its elements and later
        // growth would move them.
        std::vector<TReaderResult> results(kThreads);
        std::vector<std::thread> readers;
        for (int t = 0; t < kThreads; ++t)
            readers.emplace_back([&cache, &results, t] { ReadKeys(cache, results[size_t(t)], t); });

        // The writer has no cache and stays below Software\Written, so the answers the readers
        // expect under Software\Scan do not change.
        TFastRegistry writer(false, 7);
        int writes = 0;
        for (int i = 0; i < 400; ++i) {
            const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Written\\W%1").arg(i % 20);
            if (writer.OpenKey(path, true) && writer.WriteInteger("Count", i) == ERROR_SUCCESS) ++writes;
            // Runs at i = 49, 99 and so on up to 399. The leading backslash starts at the root,
            // because a W key is open at this point.
            if (i % 50 == 49) writer.DeleteKey("\\Software\\Written");
        }
        // Joining first makes the plain counters readable here without a lock.
        for (std::thread& reader : readers) reader.join();

        EXPECT_EQ(writes, 400) << (win64 ? "Win64" : "Win32");
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(results[size_t(t)].Wrong, 0) << "thread " << t;
            EXPECT_EQ(results[size_t(t)].Reads, kRounds * kKeys * 5);
        }
    }
}
