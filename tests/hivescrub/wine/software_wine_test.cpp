// Whether programs are installed, judged on a prefix wineboot made: Wine's
// own "Software" key and the programs Wine lays into its program folders
// count, a made-up name does not.
#include <gtest/gtest.h>

#include "foundation/fast_string_list.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/software_functions.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "support/wine/wine_prefix.h"

namespace {

// The machine let go and the lists freed however the test ends.
struct TLeaveMachine {
    ~TLeaveMachine() {
        ReleaseSoftwareCaches();
        SetCurrentMachine(nullptr);
        GLOBAL_is64bitWindows.store(-1);
    }
};

}  // namespace

TEST(SoftwareInstalledOnWine, WinesOwnKeyAndProgramFoldersCountAMadeUpNameDoesNot) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    TLeaveMachine leave;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    ReleaseSoftwareCaches();

    TRegistryDataAnalyzer rda;
    TScanOptions scanOptions;
    scanOptions.Windows64bits = true;
    rda.SetOptions(scanOptions);
    TFastStringList programDirs;
    programDirs.Add("C:\\Program Files\\");
    programDirs.Add("C:\\Program Files (x86)\\");

    EXPECT_TRUE(IsSoftwareInstalledToSystem("Wine", rda, &programDirs));
    const TStringList* keys = SoftwareKeysCache();
    ASSERT_NE(keys, nullptr);
    int index = 0;
    EXPECT_TRUE(keys->Find("Microsoft", index));
    // The program folders were not needed for that answer.
    EXPECT_EQ(SoftwareInstalledCache1(), nullptr);

    EXPECT_TRUE(IsSoftwareInstalledToSystem("Internet Explorer", rda, &programDirs));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Zorblax Quibbit", rda, &programDirs));
    ASSERT_NE(SoftwareInstalledCache1(), nullptr);
    EXPECT_GT(SoftwareInstalledCache1()->Count(), 0);
    EXPECT_GT(SoftwareInstalledCache2()->Count(), 0);
}
