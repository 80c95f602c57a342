// The history scans on a prefix wineboot made, with the build's history
// definitions in the settings folder: each module thread, with the options
// the wizard gives a session, hands over nothing, so a fresh Windows has no
// history to report whether or not a session asks for history lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "foundation/fast_registry_cache.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "scan_thread_driver.h"
#include "support/hivescrub/wizard_scan.h"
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
    {
        TWizardScan scan(Is64bitWindows());
        TScanOptions options = scan.Options;
        TFastRegistryCache accessorCache;
        for (int module : {int(hsmMRUs), int(hsmMRUsSecond)}) {
            SCOPED_TRACE(module);
            options.ScanModule = module;
            THiveScrub* thread = THiveScrub::Create(0, QStringLiteral("W12"), options, &accessorCache,
                                                    &scan.Analyzer, &scan.Builder);
            TScanRecord record;
            record.Attach(*thread);
            ASSERT_TRUE(RunScanThread(thread));
            EXPECT_EQ(record.Terminations, 1);
            // The scans did walk the prefix's software branches (in the native view only:
            // the program runs as a 64-bit process on a prefix of 64-bit Wine alone).
            qint64 keys = 0;
            for (const auto& [values, counted] : record.Counts) keys += counted;
            EXPECT_GE(keys, 10);
            QStringList found;
            for (const TRegistryError& item : record.Items)
                found << QStringLiteral("%1 | %2 | %3 (code %4)")
                             .arg(item.Key, item.Entry, item.Value)
                             .arg(item.ErrorCode);
            EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
        }
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
}

}  // namespace
