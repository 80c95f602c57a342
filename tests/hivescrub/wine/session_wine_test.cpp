// A crawl session on a prefix wineboot made: the five registry-wide crawls at
// the safest level in the thorough mode find nothing on a fresh Windows.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/machine.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/hivescrub/item_texts.h"
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

namespace {

TEST(CrawlSessionOnWine, AFreshPrefixHasNothingToReportAtTheSafestLevel) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    // A null machine has two meanings: with a skip reason the test is skipped, without one the
    // assert below fails and prints the error.
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    SetCurrentMachine(machine.get());
    // Detection comes after the machine is made current and before the options below read
    // Is64bitWindows().
    Detect64bitWindows();
    {
        // The block destroys the builder, the analyzer and the engine before the machine is let
        // go. The builder comes first because the analyzer, the verifier and the engine are all
        // given its address, so it is destroyed after them.
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetSafetySetting(ssSafest);
        builder.BuildLists();
        TScanOptions options;
        options.Windows64bits = Is64bitWindows();
        options.SafetySetting = ssSafest;
        options.RunMode = 2;
        options.DateFormat = QStringLiteral("DD.MM.YYYY");
        TRegistryDataAnalyzer analyzer;
        analyzer.SetHSILB(&builder);
        analyzer.SetOptions(options);
        TRegistryErrorVerificator verifier(&builder);
        TFastRegistryCache accessorCache;
        THiveScrubEngine engine(&verifier, &analyzer, &builder);
        engine.SetSafetySettings(ssSafest);
        engine.SetOptions(options, 0, QString(), nullptr, nullptr, &accessorCache, &analyzer);
        // Texts of their own for every group: with empty ones the engine
        // would hand on no finding at all.
        engine.SetLang(ItemTexts());
        QStringList found;
        QList<int> ended;
        bool done = false;
        engine.OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx& Item) {
            found << QStringLiteral("%1 | %2 | %3 | %4 (code %5)")
                         .arg(Item.Key, Item.Entry, Item.Value, Item.FileReference.ReferencedFilename)
                         .arg(Item.ErrorCode);
        };
        engine.OnTerminate = [&](void*, const QString&, int Module) { ended << Module; };
        // Each report is added to the totals, so they cover all five crawls together.
        qint64 keys = 0, values = 0;
        engine.OnUpdateValues = [&](void*, const QString&, int Values, int Keys) {
            values += Values;
            keys += Keys;
        };
        engine.OnTerminateEx = [&](void*, const QString&, int, int) { done = true; };
        TIntList modules;
        for (int module = 100; module <= 104; ++module) modules.add(module);
        engine.Start(&modules, QStringLiteral("W1"));
        // The end signal alone is not enough: the wait also needs the running thread count at
        // zero, so that the lists and totals are read with no thread still at work.
        ASSERT_TRUE(RunSession([&] { return done && RunningThreadCount() == 0; }));
        // The order in which modules end is not part of the check. As a list and not a set is
        // compared, a module that ended twice or not at all still fails.
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, QList<int>({100, 101, 102, 103, 104}));
        // The crawls did walk the prefix's hives.
        EXPECT_GT(keys, 1000);
        // With the key count, this keeps an empty list of findings from passing merely because
        // little was read.
        EXPECT_GT(values, 1000);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
    }
    // The global pointer is cleared while the machine still exists; the local owner frees it when
    // the test returns.
    SetCurrentMachine(nullptr);
    // Back to -1, so the value detected here does not carry over to a later test.
    GLOBAL_is64bitWindows.store(-1);
}

}  // namespace
