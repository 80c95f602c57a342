// The first-run analysis on a prefix wineboot made, with drive C: listed: it
// completes once and the junk-data file it writes loads back. Only C: is
// given: the prefix's z: is the host's root.
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/wow64_detector.h"
#include "health_analysis_fixture.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"

TEST(SystemHealthAnalyzerOnWine, AFreshPrefixCompletesOnceAndItsJunkFileLoadsBack) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(QDir(wine.DriveC()).mkpath("ProgramData/VexloCache"));
    TMachineOptions options;
    QString openError;
    auto machine = TMachine::Open(wine.Path(), options, openError);
    ASSERT_TRUE(machine) << openError;
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    THealthEvents e;
    int slow = 0;
    bool loaded = false;
    QStringList junk;
    {
        THealthShared shared;
        auto a = shared.Make(QStringLiteral("C:\\ProgramData\\VexloCache"));
        a->SetSettings(nullptr, nullptr, QStringLiteral("c"), QString(), nullptr, nullptr);
        RecordEvents(*a, e);
        // Every twentieth text that may be junk takes 25 ms, so the file has lines.
        a->OnJudging = [&](const QString& Text) {
            if (a->IsGoodJunkData(Text) && ++slow % 20 == 0) TestClock().Advance(25);
        };
        EXPECT_TRUE(RunAnalysis(*a, e, 2000000));
        // Nothing more arrives once it has completed.
        RunSession([] { return false; }, 1000);
        junk = ReadJunkFile(QStringLiteral("C:\\ProgramData\\VexloCache\\JD.dat"), &loaded);
        EXPECT_EQ(junk.size(), std::min(a->JunkData().Count(), 200));
    }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
    EXPECT_EQ(e.Done, 1);
    EXPECT_EQ(e.Order.count("cache"), 1);
    EXPECT_EQ(e.SeveritySum, 50 * e.RegErrors);
    EXPECT_FALSE(e.Files.isEmpty());
    for (const QString& f : e.Files) EXPECT_TRUE(f.startsWith("c:\\")) << f;
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(junk.isEmpty());
}
