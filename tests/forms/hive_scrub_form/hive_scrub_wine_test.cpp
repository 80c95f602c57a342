// The registry cleaner on a prefix wineboot made: at the safest level the
// scan walks the fresh Windows and ends without a finding.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include "core/start_up.h"
#include "hive_scrub_form_fixture.h"
#include "platform/machine.h"
#include "support/wine/wine_prefix.h"

namespace {

// Builds a Wine prefix, opens it as the current machine, registers the scrub form and lets a
// driver run one scan with the track bar at 0, expecting no findings. The test skips itself where
// Wine is not available. The engine's callbacks are wrapped after the scan is started and before
// it is served, so findings and ended modules are recorded while the form still gets them. The
// driver's scope closes first, then the forms are freed, and only then is the machine unset.
TEST(HiveScrubFormWine, AFreshPrefixAtTheSafestLevelEndsWithoutAFindingAboutWindows) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    const QString languages =
        QDir(wine.DriveC()).filePath(QStringLiteral("Program Files (x86)/Vexlo/Languages"));
    ASSERT_TRUE(QDir().mkpath(languages));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"),
                            languages + QStringLiteral("/English.lng")));

    TCoreFixture core;  // clean global records
    TMachineOptions options;
    options.ServerRoot = QDir(wine.Path()).filePath(QStringLiteral("no-server"));
    QString why;
    auto machine = TMachine::Open(wine.Path(), options, why);
    ASSERT_TRUE(machine) << why.toStdString();
    SetCurrentMachine(machine.get());
    SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
    TestMessageBox().Clear();
    InitalizeApplication();
    Product.Name = QStringLiteral("Vexlo");
    Product.Version = QStringLiteral("1.0.0.0");
    RegisterHiveScrubForm();
    {
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.Form->TrackBar->setValue(0);
        QStringList found;
        QList<int> ended;
        d.Start();
        ASSERT_FALSE(d.Form->FSessionID.isEmpty());
        THiveScrubEngine& engine = *d.Form->HSE;
        // The form's own handler is copied into the lambda because the assignment below replaces
        // it; without the forwarding call the form would no longer see its findings.
        auto item = engine.OnAddNewItem;
        engine.OnAddNewItem = [&, item](void* S, const QString& Id, const QString& Group,
                                        const TRegistryErrorEx& E) {
            found << QStringLiteral("%1 | %2 | %3 (code %4)").arg(E.Key, E.Entry, E.Value).arg(E.ErrorCode);
            item(S, Id, Group, E);
        };
        auto thread = engine.OnTerminate;
        engine.OnTerminate = [&, thread](void* S, const QString& Id, int Module) {
            ended << Module;
            thread(S, Id, Module);
        };
        ASSERT_TRUE(d.ServeScan());
        // The expected list is ascending, so the order in which the modules end is not part of the
        // check, only which ones end and how often.
        std::sort(ended.begin(), ended.end());
        EXPECT_EQ(ended, QList<int>({2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 100, 101, 102, 103, 104}));
        EXPECT_GT(d.Form->FKeysAnalyzed, 1000);
        EXPECT_GT(d.Form->FEntriesAnalyzed, 1000);
        EXPECT_TRUE(found.isEmpty()) << found.size() << " findings:\n" << found.join("\n").toStdString();
        EXPECT_TRUE(d.Screenshot(QStringLiteral("hive_scrub_wine_level0")));
        d.Form->hide();
    }
    QApplication::sendPostedEvents();
    xf2_FreeForms();
    xf2_UnregisterForms();
    SetScreensForTests(std::nullopt);
    SetCurrentMachine(nullptr);
}

}  // namespace
