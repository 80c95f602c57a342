#pragma once
// A scan set up the way the wizard's registry step sets one up: its modules
// in its order, its options, the shared objects at its safety level and an
// engine configured from them. Header only, like sealed_data.h.
//
//   TWizardScan scan(Is64bitWindows());
//   TFastRegistryCache accessors;
//   std::unique_ptr<THiveScrubEngine> engine = scan.NewEngine(accessors);
//   TIntList modules;
//   AddWizardModules(modules);
//   engine->Start(&modules, "W1");
//
// The machine must be current before the object is made (the built-in lists
// expand their keys on it).
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/fast_registry_cache.h"
#include "foundation/fast_string_list.h"
#include "foundation/small_containers.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/cleaner_language.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/reg_error_list.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/windows_version.h"
#include "platform/string_list.h"
#include "support/hivescrub/item_texts.h"

// The wizard's modules, in its order: the targeted scans 2 to 13 but 7, then
// the crawls of the five roots.
inline QList<int> WizardModules() {
    return {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};
}

inline void AddWizardModules(TIntList& List) {
    for (int module : WizardModules()) List.add(module);
}

// The settings folder of the program as it installs itself; the data files
// (MetaDB.xdat, HistoryCleaner.xdat) lie there.
inline QString WizardSettingsFolder() {
    return QStringLiteral("C:\\Program Files\\Vexlo\\Settings\\");
}

// The options the wizard hands the engine and the analyzer: not idle, no
// history lists, no ignore list or search words, the safest level.
inline TScanOptions WizardScanOptions(bool Windows64, const QString& ConfDir = WizardSettingsFolder()) {
    TScanOptions options;
    options.Idle = false;
    options.NoMRU = true;
    options.DateFormat = QStringLiteral("DD.MM.YYYY");
    options.SafetySetting = ssSafest;
    options.Windows64bits = Windows64;
    options.ConfDir = ConfDir;
    options.WindowsVersion = wvWindows7;
    options.RunMode = 2;
    return options;
}

// The program folders the folder detector finds on the current machine (its
// cache files go to CacheDir), as the wizard hands them to the engine.
inline std::unique_ptr<TFastStringList> DetectProgramDirs(const QString& CacheDir) {
    TSystemDirDetector detector(nullptr, CacheDir, nullptr);
    detector.WaitFor();
    for (int round = 0; round < 100 && detector.ThreadRunning(); ++round) QCoreApplication::processEvents();
    return detector.GetProgramDirs(nullptr);
}

// The shared objects of the step: the built-in lists, the analyzer (no list
// of common extensions) and the verifier, all at Safety, which is the
// wizard's own unless a test asks for another to compare.
class TWizardScan {
public:
    explicit TWizardScan(bool Windows64, TSafetySetting Safety = ssSafest,
                         const QString& ConfDir = WizardSettingsFolder())
        : Options(WizardScanOptions(Windows64, ConfDir)) {
        Options.SafetySetting = Safety;
        Builder.SetSafetySetting(Safety);
        Builder.BuildLists();
        Analyzer.SetHSILB(&Builder);
        Analyzer.SetOptions(Options);
        Verifier = std::make_unique<TRegistryErrorVerificator>(&Builder);
        Verifier->SetSafetySettings(Safety);
    }

    // The common extensions, with their dots, as a start after the first run
    // reads them from its common-data file into the shared analyzer; without
    // them the analyzer has its built-in list, which finds none in a text.
    void GiveCommonExtensions(const QStringList& Extensions = CommonExtensions()) {
        TFastStringList list;
        for (const QString& extension : Extensions) list.Add(extension);
        Analyzer.SetCommonData(&list, nullptr, nullptr, nullptr, nullptr);
    }
    // The extensions a first run finds most often on a Windows 7 machine.
    static QStringList CommonExtensions() {
        return {".dll", ".exe", ".sys", ".mui", ".inf", ".cat", ".xml", ".png", ".ico",     ".bmp",
                ".jpg", ".gif", ".htm", ".txt", ".ini", ".dat", ".log", ".lnk", ".chm",     ".hlp",
                ".ttf", ".fon", ".ocx", ".cpl", ".msi", ".tmp", ".js",  ".css", ".manifest"};
    }

    // An engine as the step configures it before Start: its safety level,
    // the options with abbreviation mode 1 and the settings folder's meta
    // database, the threads' accessor cache (which must outlive the engine),
    // the program folders (may be null) and the texts (each item its own).
    std::unique_ptr<THiveScrubEngine> NewEngine(TFastRegistryCache& Accessors,
                                                const TStringList* ProgramDirs = nullptr,
                                                const TCleanerLanguage& Lang = ItemTexts()) {
        auto engine = std::make_unique<THiveScrubEngine>(Verifier.get(), &Analyzer, &Builder);
        engine->SetSafetySettings(Options.SafetySetting);
        engine->SetOptions(Options, 1, Options.ConfDir + QStringLiteral("MetaDB.xdat"), nullptr, ProgramDirs,
                           &Accessors, &Analyzer);
        engine->SetLang(Lang);
        return engine;
    }

    THiveScrubIgnoreListBuilder Builder{true};
    TScanOptions Options;
    TRegistryDataAnalyzer Analyzer;
    std::unique_ptr<TRegistryErrorVerificator> Verifier;
};
