// The wizard's registry scan on a prefix wineboot made, as one session: its
// modules in its order and its options, the build's software database and
// history definitions in the settings folder, the common extensions a first
// run gives and the program folders the folder detector finds, on a machine
// opened for writing as the program opens it (the analyzer's association
// probes are made). A fresh Windows has nothing to list but what Wine itself
// sets up differently from Windows (wine_scan_quirks.h).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/machine.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/hivescrub/wine_scan_quirks.h"
#include "support/hivescrub/wizard_scan.h"
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

namespace {

TEST(WizardSessionOnWine, AFreshPrefixHasNothingToList) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    const QString settings = wine.DriveC() + "/Program Files/Vexlo/Settings/";
    ASSERT_TRUE(QDir().mkpath(settings));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_META_DB_XDAT), settings + "MetaDB.xdat"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT), settings + "HistoryCleaner.xdat"));
    QString openError;
    auto machine = TMachine::Open(wine.Path(), TMachineOptions(), openError);
    ASSERT_TRUE(machine) << openError;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    QStringList found;
    QList<int> ended;
    qint64 keys = 0, values = 0;
    int winesOwn = 0;
    {
        TWizardScan scan(Is64bitWindows());
        scan.GiveCommonExtensions();
        const std::unique_ptr<TFastStringList> programDirs = DetectProgramDirs(WizardSettingsFolder());
        EXPECT_FALSE(programDirs->IsEmpty());
        TFastRegistryCache accessors;
        const std::unique_ptr<THiveScrubEngine> engine = scan.NewEngine(accessors, programDirs.get());
        bool done = false;
        engine->OnAddNewItem = [&](void*, const QString&, const QString& Group,
                                   const TRegistryErrorEx& Item) {
            if (IsWinesOwnFinding(Item)) {
                ++winesOwn;
                return;
            }
            found << QStringLiteral("%1 | %2 | %3 | %4 | %5 (code %6)")
                         .arg(Group, Item.Key, Item.Entry, Item.Value, Item.FileReference.ReferencedFilename)
                         .arg(Item.ErrorCode);
        };
        engine->OnTerminate = [&](void*, const QString&, int Module) { ended << Module; };
        engine->OnUpdateValues = [&](void*, const QString&, int Values, int Keys) {
            values += Values;
            keys += Keys;
        };
        engine->OnTerminateEx = [&](void*, const QString&, int, int) { done = true; };
        TIntList modules;
        AddWizardModules(modules);
        engine->Start(&modules, QStringLiteral("W3"));
        EXPECT_TRUE(RunSession([&] { return done && RunningThreadCount() == 0; }));
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
    std::sort(ended.begin(), ended.end());
    QList<int> modules = WizardModules();
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(ended, modules);
    // The targeted scans and the crawls did look at the prefix: its classes
    // alone are thousands of keys and more values.
    EXPECT_GT(keys, 3000);
    EXPECT_GT(values, 10000);
    // Findings do reach the list: Wine's own are among them.
    EXPECT_GT(winesOwn, 0);
    EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
}

}  // namespace
