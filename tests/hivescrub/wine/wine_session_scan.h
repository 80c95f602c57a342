#pragma once
// One registry scan session on a prefix Wine made, as the wizard sets one up
// at a chosen level: the build's software database and history definitions
// in the settings folder, the common extensions a first run gives and the
// program folders the folder detector finds, on the machine opened for
// writing as the program opens it (the analyzer's association probes are
// made). Header only, for the Wine tests of this room.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/machine.h"
#include "platform/threads.h"
#include "support/hivescrub/wizard_scan.h"
#include "support/run_session.h"
#include "support/wine/wine_prefix.h"

// Every module the registry cleaner's window offers: its targeted scans 2 to
// 13 and the crawls of the five roots.
inline QList<int> CleanerWindowModules() {
    return {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};
}

struct TWineSessionScan {
    struct TFinding {
        QString Key, Entry;
        int Code = 0;
    };
    QStringList Found;  // one line a finding: group, key, value name, data, file and code
    std::vector<TFinding> Findings;
    QList<int> Ended;  // the modules that ended, sorted
    qint64 Keys = 0, Values = 0;
};

// One session of Modules at Safety on Wine's prefix, whose wineserver has ended.
inline void ScanWinePrefix(TWinePrefix& Wine, TSafetySetting Safety, const QList<int>& Modules,
                           TWineSessionScan& Scan) {
    const QString settings = Wine.DriveC() + "/Program Files/Vexlo/Settings/";
    ASSERT_TRUE(QDir().mkpath(settings));
    const QString metaDb = settings + QStringLiteral("MetaDB.xdat");
    const QString history = settings + QStringLiteral("HistoryCleaner.xdat");
    if (!QFile::exists(metaDb)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_META_DB_XDAT), metaDb));
    }
    if (!QFile::exists(history)) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT), history));
    }
    QString openError;
    auto machine = TMachine::Open(Wine.Path(), TMachineOptions(), openError);
    ASSERT_TRUE(machine) << openError.toStdString();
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
            Scan.Findings.push_back({Item.Key, Item.Entry, Item.ErrorCode});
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
