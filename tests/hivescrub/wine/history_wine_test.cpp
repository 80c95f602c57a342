// The history scans on a prefix wineboot made, with the build's history
// definitions in the settings folder: a fresh Windows has no history to
// report, with the wizard's options and with history lists asked for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

namespace {

TEST(HistoryScansOnWine, AFreshPrefixHasNoHistoryToReport) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(QDir(wine.DriveC()).mkpath("Program Files/Vexlo/Settings"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT),
                            wine.DriveC() + "/Program Files/Vexlo/Settings/HistoryCleaner.xdat"));
    TMachineOptions machineOptions;
    machineOptions.ReadOnly = true;
    QString openError;
    auto machine = TMachine::Open(wine.Path(), machineOptions, openError);
    ASSERT_TRUE(machine) << openError;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    for (bool noMRU : {true, false}) {
        SCOPED_TRACE(noMRU);
        // What the wizard's registry step sets, with and without the history lists.
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetSafetySetting(ssSafest);
        builder.BuildLists();
        TScanOptions options;
        options.Idle = false;
        options.NoMRU = noMRU;
        options.Windows64bits = Is64bitWindows();
        options.SafetySetting = ssSafest;
        options.RunMode = 2;
        options.DateFormat = QStringLiteral("DD.MM.YYYY");
        options.ConfDir = QStringLiteral("C:\\Program Files\\Vexlo\\Settings\\");
        TRegistryDataAnalyzer analyzer;
        analyzer.SetHSILB(&builder);
        analyzer.SetOptions(options);
        TRegistryErrorVerificator verifier(&builder);
        TFastRegistryCache accessorCache;
        THiveScrubEngine engine(&verifier, &analyzer, &builder);
        engine.SetSafetySettings(ssSafest);
        engine.SetOptions(options, 1, options.ConfDir + "MetaDB.xdat", nullptr, nullptr, &accessorCache,
                          &analyzer);
        TCleanerLanguage lang;
        lang.N_A = QStringLiteral("n/a");
        lang.RegKey = QStringLiteral("Registry key");
        engine.SetLang(lang);
        QStringList found;
        QList<int> ended;
        bool done = false;
        qint64 keys = 0;
        engine.OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx& Item) {
            found << QStringLiteral("%1 | %2 | %3 (code %4)")
                         .arg(Item.Key, Item.Entry, Item.Value)
                         .arg(Item.ErrorCode);
        };
        engine.OnTerminate = [&](void*, const QString&, int Module) { ended << Module; };
        engine.OnUpdateValues = [&](void*, const QString&, int, int Keys) { keys += Keys; };
        engine.OnTerminateEx = [&](void*, const QString&, int, int) { done = true; };
        TIntList modules;
        for (int module : {12, 15}) modules.add(module);
        engine.Start(&modules, QStringLiteral("W12"));
        ASSERT_TRUE(RunSession([&] { return done && RunningThreadCount() == 0; }));
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, QList<int>({12, 15}));
        // The scans did walk the prefix's software branches.
        EXPECT_GT(keys, 20);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
}

}  // namespace
