// The registry scan on a prefix wineboot made, as one session: the modules of
// the wizard in its order, and every module the registry cleaner's window
// offers, with the wizard's options at each safety level, the build's
// software database and history definitions in the settings folder, the
// common extensions a first run gives and the program folders the folder
// detector finds, on a machine opened for writing as the program opens it
// (the analyzer's association probes are made). A fresh Windows has nothing
// to clean at any level.
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "wine_session_scan.h"

namespace {

// One session of Modules at Safety on a prefix of its own.
void ScanAFreshPrefix(TSafetySetting Safety, const QList<int>& Modules, TWineSessionScan& Scan) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ScanWinePrefix(wine, Safety, Modules, Scan);
}

// Each level with Modules: every module ended, the prefix was looked at, and
// nothing was found.
void ExpectNothingAtAnyLevel(const QList<int>& Modules) {
    QList<int> expected = Modules;
    std::sort(expected.begin(), expected.end());
    for (TSafetySetting safety : {ssSafest, ssDefault, ssAggressive, ssMostAggressive}) {
        SCOPED_TRACE(testing::Message() << "safety level " << int(safety));
        TWineSessionScan scan;
        ScanAFreshPrefix(safety, Modules, scan);
        if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(scan.Ended, expected);
        // The targeted scans and the crawls did look at the prefix: its
        // classes alone are thousands of keys and more values.
        EXPECT_GT(scan.Keys, 3000);
        EXPECT_GT(scan.Values, 10000);
        EXPECT_TRUE(scan.Found.isEmpty()) << scan.Found.size() << " findings:\n"
                                          << scan.Found.join("\n").toStdString();
    }
}

TEST(WizardSessionOnWine, AFreshPrefixHasNothingToListAtAnyLevel) {
    ExpectNothingAtAnyLevel(WizardModules());
}

TEST(WizardSessionOnWine, AFreshPrefixHasNothingToListWithEveryModuleOfTheCleanerWindow) {
    ExpectNothingAtAnyLevel(CleanerWindowModules());
}

}  // namespace
