// The software scans on the bundled sample machine, each module in a session
// of its own through the engine: what the removed programs left, and
// nothing of the three programs still installed.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "analyzer_fixture.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "session_fixture.h"
#include "support/sample_machine.h"

namespace {

// One session of Module on a fresh copy of the sample machine; Dotted: the
// common extensions of the first run's common-data file.
std::vector<TRegistryErrorEx> ScanSample(int Module, bool Dotted, QString& Why) {
    std::vector<TRegistryErrorEx> found;
    QTemporaryDir copy;
    if (!UnpackSampleMachine(copy.path(), Why)) return found;
    TMachineOptions machineOptions;
    machineOptions.ServerRoot = copy.filePath("no-server");
    auto machine = TMachine::Open(copy.path(), machineOptions, Why);
    if (!machine) return found;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    {
        const TSafetySetting safety = ssMostAggressive;
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetSafetySetting(safety);
        builder.BuildLists();
        TScanOptions scan;
        scan.Windows64bits = true;
        scan.SafetySetting = safety;
        scan.DateFormat = QStringLiteral("DD.MM.YYYY");
        scan.RunMode = 2;
        TRegistryDataAnalyzer analyzer;
        analyzer.SetHSILB(&builder);
        analyzer.SetOptions(scan);
        if (Dotted) GiveDottedExtensions(analyzer, {".exe", ".dll", ".ico", ".txt", ".ini", ".lnk"});
        TRegistryErrorVerificator verifier(&builder);
        TFastRegistryCache accessors;
        THiveScrubEngine engine(&verifier, &analyzer, &builder);
        engine.SetSafetySettings(safety);
        engine.SetOptions(scan, 1, QString(), nullptr, nullptr, &accessors, &analyzer);
        engine.SetLang(ItemTexts());
        bool ended = false;
        engine.OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx& Item) {
            found.push_back(Item);
        };
        engine.OnTerminateEx = [&](void*, const QString&, int, int) { ended = true; };
        TIntList modules;
        modules.add(Module);
        engine.Start(&modules, "Sample");
        if (!RunSession([&] { return ended && RunningThreadCount() == 0; })) Why = "the session did not end";
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
    return found;
}

QStringList Describe(const std::vector<TRegistryErrorEx>& Found) {
    QStringList lines;
    for (const TRegistryErrorEx& f : Found)
        lines << QStringLiteral("%1 %2:%3 = %4 [%5]")
                     .arg(f.ErrorCode)
                     .arg(f.Key, f.Entry, f.Value, f.FileReference.ReferencedFilename);
    return lines;
}

bool OfAnInstalledProgram(const TRegistryErrorEx& F) {
    for (const char* installed : {"Tidy Notes", "TidyNotes", "PhotoQuick", "SearchBar", "6A1F3C52"})
        for (const QString& s : {F.Key, F.Entry, F.Value, F.FileReference.ReferencedFilename})
            if (s.contains(QLatin1String(installed), Qt::CaseInsensitive)) return true;
    return false;
}

const QString kUninstall = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kGame = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo\\");
const QString kLaunchPad = QStringLiteral("C:\\Program Files (x86)\\QuickLaunchPad\\");
const QString kSharedDlls = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDlls\\");
const QString kAppPaths =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

struct TSampleCase {
    int Module;
    bool Dotted;
    // Every finding the module must give: code, key, value name (empty for a whole key).
    std::vector<std::tuple<int, QString, QString>> Expected;
    // Value names no finding may have.
    QStringList Absent = {};
};

class SampleMachineTargeted : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(SampleMachineTargeted, FindsWhatTheRemovedProgramsLeftAndNothingOfTheInstalledOnes) {
    const TSampleCase& c = GetParam();
    QString why;
    const std::vector<TRegistryErrorEx> found = ScanSample(c.Module, c.Dotted, why);
    ASSERT_TRUE(why.isEmpty()) << why;
    const QString all = Describe(found).join("\n");
    for (const auto& [code, key, entry] : c.Expected) {
        bool reported = false;
        for (const TRegistryErrorEx& f : found)
            reported |= f.ErrorCode == code && f.Key.compare(key, Qt::CaseInsensitive) == 0 &&
                        (entry.isEmpty() ? f.FullKey : f.Entry == entry);
        EXPECT_TRUE(reported) << code << " " << key << ":" << entry << "\n" << all;
    }
    for (const TRegistryErrorEx& f : found) {
        EXPECT_FALSE(OfAnInstalledProgram(f)) << "an installed program's: " << Describe({f}).join("");
        EXPECT_FALSE(c.Absent.contains(f.Entry)) << Describe({f}).join("");
    }
    if (qEnvironmentVariableIsSet("VEXLO_SHOW_FINDINGS")) std::cerr << all.toStdString() << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Modules, SampleMachineTargeted,
    ::testing::Values(
        // The game's uninstaller is gone.
        TSampleCase{hsmAddRemove, true, {{111, kUninstall + "OldGameDemo\\", QString()}}},
        // Its shared library is counted but gone, and so is QuickLaunchPad's.
        TSampleCase{
            hsmShared,
            true,
            {{202, kSharedDlls, kGame + "gamecore.dll"}, {202, kSharedDlls, kLaunchPad + "qlpskin.dll"}}},
        // The Run value of a program deleted by hand, once the common
        // extensions are known with their dots, and its settings key.
        TSampleCase{hsmUninstallRunSoftware,
                    true,
                    {{210, "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\",
                      "QuickLaunchPad"},
                     {210, "HKEY_CURRENT_USER\\Software\\QuickLaunchPad\\", QString()}}},
        // With the built-in extensions no Run value is judged at all.
        TSampleCase{hsmUninstallRunSoftware, false, {}, {"QuickLaunchPad"}},
        // The program paths of the game and of QuickLaunchPad; Tidy Notes' program is there.
        TSampleCase{
            hsmAppPaths,
            true,
            {{131, kAppPaths + "oldgame.exe\\", QString()}, {131, kAppPaths + "qlp.exe\\", QString()}}},
        TSampleCase{hsmFileExtensions, true, {}}, TSampleCase{hsmFonts, true, {}},
        TSampleCase{hsmMenuOrder, true, {}}, TSampleCase{hsmHelpFiles, true, {}},
        // The empty "Open with" key QuickLaunchPad's removal by hand left.
        TSampleCase{hsmOpenWith,
                    true,
                    {{190, "HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\qlp.exe\\", QString()}}},
        TSampleCase{hsmOLE, true, {}}, TSampleCase{hsmDeepSoftwareTrace, true, {}}),
    [](const auto& Info) {
        return QStringLiteral("Module%1%2")
            .arg(Info.param.Module)
            .arg(Info.param.Dotted ? "" : "BuiltInExtensions")
            .toStdString();
    });

}  // namespace
