// The first-run analysis of the bundled sample machine (data/sample-machine.tar.gz):
// what its removed programs leave is counted and its keys go into the registry cache.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "foundation/wow64_detector.h"
#include "health_analysis_fixture.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "support/sample_machine.h"

TEST(SystemHealthAnalyzerSample, RemovedProgramsLeftoversAreErrorsWithTheirKeysCached) {
    QTemporaryDir copy;
    QString why;
    ASSERT_TRUE(UnpackSampleMachine(copy.path(), why)) << why;
    TMachineOptions options;
    options.ServerRoot = copy.filePath("no-server");
    auto machine = TMachine::Open(copy.path(), options, why);
    ASSERT_TRUE(machine) << why;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    THealthEvents e;
    QStringList judged;
    {
        THealthShared shared;
        auto a = shared.Make(QString());
        RecordEvents(*a, e);
        a->OnJudging = [&](const QString& Text) { judged << Text; };
        EXPECT_TRUE(RunAnalysis(*a, e));
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);

    const QString game = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo\\");
    // Each of these texts is judged and found missing.
    // (Its uninstall entry is passed over by the analysis's ignore lists.)
    for (const QString& text : {game + "oldgame.exe", game + "gamecore.dll",
                                QStringLiteral("C:\\Program Files (x86)\\QuickLaunchPad\\qlp.exe")})
        EXPECT_TRUE(judged.contains(text)) << text;
    const QStringList keys = {
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\oldgame.exe\\",
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"};
    for (const QString& key : keys)
        EXPECT_TRUE(e.CacheKeys.contains(key, Qt::CaseInsensitive)) << key << "\n" << e.CacheKeys.join("\n");
    EXPECT_EQ(e.Done, 1);
    // The program path, the shared library and the Run value at least.
    EXPECT_GE(e.RegErrors, 3);
    EXPECT_EQ(e.SeveritySum, 50 * e.RegErrors);
}
