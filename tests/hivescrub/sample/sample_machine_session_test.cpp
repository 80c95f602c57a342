// The bundled sample machine (data/sample-machine.tar.gz) crawled whole by a
// scan session: what its removed and its installed programs leave.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "analyzer_fixture.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "session_fixture.h"
#include "support/sample_machine.h"

namespace {

struct TSampleFinding {
    QString Group;
    TRegistryErrorEx Item;
};

// Crawls a fresh copy of the sample machine at Safety and gives every finding.
// Verdicts, keyed by text, of the engine's analyzer on Texts.
using TVerdicts = QHash<QString, TAnalyzerResultFilenameType>;

std::vector<TSampleFinding> CrawlSample(TSafetySetting Safety, QString& Why, const QStringList& Texts = {},
                                        TVerdicts* Verdicts = nullptr) {
    std::vector<TSampleFinding> found;
    QTemporaryDir copy;
    if (!UnpackSampleMachine(copy.path(), Why)) return found;
    TMachineOptions options;
    options.ServerRoot = copy.filePath("no-server");
    auto machine = TMachine::Open(copy.path(), options, Why);
    if (!machine) return found;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    {
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetSafetySetting(Safety);
        builder.BuildLists();
        TScanOptions scan;
        scan.Windows64bits = true;
        scan.SafetySetting = Safety;
        scan.DateFormat = QStringLiteral("DD.MM.YYYY");
        scan.RunMode = 2;
        TRegistryDataAnalyzer analyzer;
        analyzer.SetHSILB(&builder);
        analyzer.SetOptions(scan);
        // What the first run's common-data file gives: the machine's common
        // extensions, with their dots.
        GiveDottedExtensions(analyzer, {".exe", ".dll", ".ico", ".txt", ".ini", ".lnk"});
        TRegistryErrorVerificator verifier(&builder);
        if (Verdicts) {
            TRegistryDataAnalyzer probe;
            probe.CopyFrom(analyzer);
            for (const QString& text : Texts) Verdicts->insert(text, probe.AnalyzeData(text, true).Filename);
        }
        TFastRegistryCache accessors;
        THiveScrubEngine engine(&verifier, &analyzer, &builder);
        engine.SetSafetySettings(Safety);
        engine.SetOptions(scan, 1, QString(), nullptr, nullptr, &accessors, &analyzer);
        engine.SetLang(ItemTexts());
        bool ended = false;
        engine.OnAddNewItem = [&](void*, const QString&, const QString& Group, const TRegistryErrorEx& Item) {
            found.push_back({Group, Item});
        };
        engine.OnTerminateEx = [&](void*, const QString&, int, int) {
            if (ended) Why = "a second end";
            ended = true;
        };
        TIntList modules;
        for (int m : {100, 101, 102, 103, 104}) modules.add(m);
        engine.Start(&modules, "Sample");
        if (!RunSession([&] { return ended && RunningThreadCount() == 0; })) Why = "the session did not end";
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
    return found;
}

QStringList Describe(const std::vector<TSampleFinding>& Found) {
    QStringList lines;
    for (const TSampleFinding& f : Found)
        lines << QStringLiteral("%1 %2:%3 = %4 [%5]")
                     .arg(f.Item.ErrorCode)
                     .arg(f.Item.Key, f.Item.Entry, f.Item.Value, f.Item.FileReference.ReferencedFilename);
    return lines;
}

bool Mentions(const TSampleFinding& F, const QString& Text) {
    for (const QString& s : {F.Item.Key, F.Item.Entry, F.Item.Value, F.Item.FileReference.ReferencedFilename})
        if (s.contains(Text, Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

// The removed game's references are reported though its folder is still
// there (its saves keep it): a missing file in an existing folder is missing
// once the common-data file has told the analyzer the common extensions.
TEST(SampleMachineSession, MostAggressiveFindsWhatRemovedProgramsLeft) {
    const QString game = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo\\");
    const QStringList gameTexts = {u'"' + game + "unins000.exe\"", game + "unins000.exe,0",
                                   game + "oldgame.exe", game + "gamecore.dll"};
    QString why;
    TVerdicts verdicts;
    const std::vector<TSampleFinding> found = CrawlSample(ssMostAggressive, why, gameTexts, &verdicts);
    ASSERT_TRUE(why.isEmpty()) << why;
    const QString all = Describe(found).join("\n");
    for (const QString& text : gameTexts) {
        bool reported = false;
        for (const TSampleFinding& f : found)
            reported |= f.Item.ErrorCode == 120 && (f.Item.Value == text || f.Item.Entry == text);
        EXPECT_EQ(verdicts.value(text), arInvalid) << text;
        EXPECT_TRUE(reported) << text << "\n" << all;
    }
    int quickLaunch = 0;
    for (const TSampleFinding& f : found) {
        if (f.Item.ErrorCode == 120 && f.Item.Entry == "QuickLaunchPad" &&
            f.Item.Key.contains("\\CurrentVersion\\Run\\", Qt::CaseInsensitive))
            ++quickLaunch;
        for (const char* installed : {"\\Tidy Notes\\", "\\PhotoQuick\\", "\\SearchBar Helper\\"})
            EXPECT_FALSE(Mentions(f, QLatin1String(installed)) &&
                         !f.Item.FileReference.ReferencedFilename.isEmpty() &&
                         f.Item.FileReference.ReferencedFilename.contains(QLatin1String(installed),
                                                                          Qt::CaseInsensitive))
                << "an installed program's file: " << Describe({f}).join("");
    }
    EXPECT_GE(quickLaunch, 1) << all;
}

// The debris kept away from Windows' own keys is what the safest level reaches:
// QuickLaunchPad's skin file, gone with the program deleted by hand.
TEST(SampleMachineSession, SafestReportsNothingUnderMicrosoft) {
    QString why;
    const std::vector<TSampleFinding> found = CrawlSample(ssSafest, why);
    ASSERT_TRUE(why.isEmpty()) << why;
    bool skin = false;
    for (const TSampleFinding& f : found) {
        EXPECT_FALSE(f.Item.Key.contains("\\Microsoft\\", Qt::CaseInsensitive)) << Describe({f}).join("");
        skin |= f.Item.ErrorCode == 120 && f.Item.Entry == "SkinFile" &&
                f.Item.Key.endsWith("\\Software\\QuickLaunchPad\\", Qt::CaseInsensitive);
    }
    EXPECT_TRUE(skin) << Describe(found).join("\n");
}
