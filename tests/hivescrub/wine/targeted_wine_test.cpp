// The targeted scans on a prefix wineboot made, with the options the wizard
// gives a session at each safety level: a fresh Windows has no program left
// behind, no broken file type and no broken registration to report.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/machine.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/hivescrub/wizard_scan.h"
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

namespace {

// One session of Modules on the fresh prefix with the options the wizard
// gives at Safety: the modules that ended, the keys looked at and the findings.
void ScanFreshPrefix(TSafetySetting Safety, const QList<int>& Modules, QList<int>& Ended, qint64& Keys,
                     QStringList& Found) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    {
        // What the wizard's registry step sets, at Safety: no history lists,
        // no ignore words, no list of common extensions.
        TWizardScan scan(Is64bitWindows(), Safety);
        TFastRegistryCache accessorCache;
        const std::unique_ptr<THiveScrubEngine> engine = scan.NewEngine(accessorCache);
        bool done = false;
        engine->OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx& Item) {
            Found << QStringLiteral("%1 | %2 | %3 | %4 (code %5)")
                         .arg(Item.Key, Item.Entry, Item.Value, Item.FileReference.ReferencedFilename)
                         .arg(Item.ErrorCode);
        };
        engine->OnTerminate = [&](void*, const QString&, int Module) { Ended << Module; };
        engine->OnUpdateValues = [&](void*, const QString&, int, int K) { Keys += K; };
        engine->OnTerminateEx = [&](void*, const QString&, int, int) { done = true; };
        TIntList modules;
        for (int module : Modules) modules.add(module);
        engine->Start(&modules, QStringLiteral("W2"));
        EXPECT_TRUE(RunSession([&] { return done && RunningThreadCount() == 0; }));
        std::sort(Ended.begin(), Ended.end());
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
}

constexpr TSafetySetting kLevels[] = {ssSafest, ssDefault, ssAggressive, ssMostAggressive};

TEST(SoftwareScansOnWine, AFreshPrefixHasNothingToReportWithTheWizardsOptions) {
    for (TSafetySetting safety : kLevels) {
        SCOPED_TRACE(testing::Message() << "safety level " << int(safety));
        QList<int> ended;
        qint64 keys = 0;
        QStringList found;
        ScanFreshPrefix(safety, {2, 6, 7, 11}, ended, keys, found);
        if (IsSkipped() || HasFatalFailure()) return;
        EXPECT_EQ(ended, QList<int>({2, 6, 7, 11}));
        // The scans did look at the prefix's keys: its uninstall lists and software branches.
        EXPECT_GT(keys, 20);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
    }
}

// File types, fonts, menu order, help files, application paths, Open With,
// the COM registrations and the deep trace.
TEST(SoftwareScansOnWine, AFreshPrefixHasNoBrokenFileTypeOrComRegistration) {
    const QList<int> modules = {3, 4, 5, 8, 9, 10, 13, 14};
    for (TSafetySetting safety : kLevels) {
        SCOPED_TRACE(testing::Message() << "safety level " << int(safety));
        QList<int> ended;
        qint64 keys = 0;
        QStringList found;
        ScanFreshPrefix(safety, modules, ended, keys, found);
        if (IsSkipped() || HasFatalFailure()) return;
        EXPECT_EQ(ended, modules);
        // The prefix's classes alone are thousands of keys.
        EXPECT_GT(keys, 1000);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
    }
}

}  // namespace
