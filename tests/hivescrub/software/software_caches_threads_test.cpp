// Two threads asking whether programs are installed while the process-wide
// lists are first made: one build of each list, and both threads read the
// same complete lists.
#include <gtest/gtest.h>

#include <atomic>

#include "analyzer_fixture.h"
#include "foundation/fast_string_list.h"
#include "hivescrub/software_functions.h"
#include "platform/threads.h"
#include "qstring_print.h"

namespace {

// Asks, on a thread of its own, about one program that is present and one that is absent, then
// notes which list object it saw. The test empties the process-wide caches, starts two such
// threads on one gate and waits for both. It then compares their answers, the build counters and
// the list pointers. Both threads share the folder list and the gate by reference, so these must
// outlive them.
class TAskingThread final : public TThread {
public:
    TAskingThread(TRegistryDataAnalyzer& Shared, const TStringList& Dirs, std::atomic<int>& Gate)
        : FDirs(Dirs), FGate(Gate) {
        // Runs on the test's thread before Start, so the shared analyzer is not being copied while
        // the workers run.
        FAnalyzer.CopyFrom(Shared);
    }
    ~TAskingThread() override {
        // The wait must come before the members go, because Execute uses them until it returns.
        Terminate();
        WaitFor();
    }
    bool Present() const { return FPresent.load(); }
    bool Absent() const { return FAbsent.load(); }
    const TStringList* SeenFiles() const { return FSeenFiles.load(); }

protected:
    void Execute() override {
        // Both threads leave the gate together, so both arrive at the empty caches.
        FGate.fetch_add(1);
        while (FGate.load() < 2) std::this_thread::yield();
        FPresent.store(IsSoftwareInstalledToSystem("Zorblax", FAnalyzer, &FDirs));
        FAbsent.store(!IsSoftwareInstalledToSystem("Quibbit", FAnalyzer, &FDirs));
        FSeenFiles.store(SoftwareInstalledCache1());
    }

private:
    TRegistryDataAnalyzer FAnalyzer;
    const TStringList& FDirs;
    // Counts arrivals and opens at two; a single thread on a gate would spin without end.
    std::atomic<int>& FGate;
    std::atomic<bool> FPresent{false}, FAbsent{false};
    std::atomic<const TStringList*> FSeenFiles{nullptr};
};

}  // namespace

TEST(SoftwareCaches, TwoThreadsDuringTheFirstBuildMakeOneBuild) {
    TAnalyzerMachine machine;
    // Enough files that the first listing takes a while.
    for (int i = 0; i < 150; ++i)
        machine.Fixture().File(QStringLiteral("C:\\Apps\\Folder%1\\tool%1.exe").arg(i), "MZ");
    machine.Fixture().File("C:\\Apps\\Zorblax\\zorblax.exe", "MZ");
    TRegistryDataAnalyzer& shared = machine.Open();
    TFastStringList dirs;
    dirs.Add("C:\\Apps\\");

    for (int round = 0; round < 5; ++round) {
        // Makes each round a first build again. The counters below are 1 in all five rounds, so
        // they start anew here too.
        ReleaseSoftwareCaches();
        std::atomic<int> gate{0};
        TAskingThread one(shared, dirs, gate), two(shared, dirs, gate);
        one.Start();
        two.Start();
        EXPECT_EQ(one.WaitFor(), 0);
        EXPECT_EQ(two.WaitFor(), 0);

        const TSoftwareCachesBuilds builds = SoftwareCachesBuilds();
        EXPECT_EQ(builds.KeysCache, 1) << round;
        EXPECT_EQ(builds.InstalledCache1, 1) << round;
        EXPECT_EQ(builds.InstalledCache2, 1) << round;
        EXPECT_TRUE(one.Present() && two.Present()) << round;
        EXPECT_TRUE(one.Absent() && two.Absent()) << round;
        ASSERT_NE(SoftwareInstalledCache1(), nullptr);
        // Compares addresses, not contents: a second list with equal lines would fail.
        EXPECT_EQ(one.SeenFiles(), SoftwareInstalledCache1()) << round;
        EXPECT_EQ(two.SeenFiles(), SoftwareInstalledCache1()) << round;
        // The 150 numbered tools and zorblax.exe.
        EXPECT_EQ(SoftwareInstalledCache1()->Count(), 151) << round;
    }
    // The lists belong to the process, so they are dropped before another test opens a different
    // machine.
    ReleaseSoftwareCaches();
}
