// The registry scan on a prefix wineboot made, as one session: the modules of
// the wizard in its order, and every module the registry cleaner's window
// offers, with the wizard's options at each safety level, the build's
// software database and history definitions in the settings folder, the
// common extensions a first run gives and the program folders the folder
// detector finds, on a machine opened for writing as the program opens it
// (the analyzer's association probes are made). A fresh Windows has nothing
// to clean at any level.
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
#include "support/hivescrub/wizard_scan.h"
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

namespace {

// Every module the registry cleaner's window offers: its targeted scans 2 to
// 13 and the crawls of the five roots.
QList<int> CleanerWindowModules() {
    return {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};
}

struct TScanOfAFreshPrefix {
    QStringList Found;
    QList<int> Ended;
    qint64 Keys = 0, Values = 0;
};

// One session of Modules at Safety on a prefix of its own.
void ScanAFreshPrefix(TSafetySetting Safety, const QList<int>& Modules, TScanOfAFreshPrefix& Scan) {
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
    {
        TWizardScan scan(Is64bitWindows(), Safety);
        scan.GiveCommonExtensions();
        const std::unique_ptr<TFastStringList> programDirs = DetectProgramDirs(WizardSettingsFolder());
        EXPECT_FALSE(programDirs->IsEmpty());
        TFastRegistryCache accessors;
        const std::unique_ptr<THiveScrubEngine> engine = scan.NewEngine(accessors, programDirs.get());
        bool done = false;
        engine->OnAddNewItem = [&](void*, const QString&, const QString& Group,
                                   const TRegistryErrorEx& Item) {
            Scan.Found << QStringLiteral("%1 | %2 | %3 | %4 | %5 (code %6)")
                              .arg(Group, Item.Key, Item.Entry, Item.Value,
                                   Item.FileReference.ReferencedFilename)
                              .arg(Item.ErrorCode);
        };
        engine->OnTerminate = [&](void*, const QString&, int Module) { Scan.Ended << Module; };
        engine->OnUpdateValues = [&](void*, const QString&, int Values, int Keys) {
            Scan.Values += Values;
            Scan.Keys += Keys;
        };
        engine->OnTerminateEx = [&](void*, const QString&, int, int) { done = true; };
        TIntList list;
        for (int module : Modules) list.add(module);
        engine->Start(&list, QStringLiteral("W3"));
        EXPECT_TRUE(RunSession([&] { return done && RunningThreadCount() == 0; }));
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
    std::sort(Scan.Ended.begin(), Scan.Ended.end());
}

// Each level with Modules: every module ended, the prefix was looked at, and
// nothing was found.
void ExpectNothingAtAnyLevel(const QList<int>& Modules) {
    QList<int> expected = Modules;
    std::sort(expected.begin(), expected.end());
    for (TSafetySetting safety : {ssSafest, ssDefault, ssAggressive, ssMostAggressive}) {
        SCOPED_TRACE(testing::Message() << "safety level " << int(safety));
        TScanOfAFreshPrefix scan;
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
