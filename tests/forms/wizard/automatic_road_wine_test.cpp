// The fully automatic road on a prefix Wine made, with one NSIS program that
// Wine installed: the person ticks the mode and clicks Next; the wizard begins
// a restore point through the native srclient.dll, uninstalls the program in
// Wine, cleans the registry and shows its summary without asking anything,
// and ends the restore point. Wine's own configuration stays as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/vexlo_form.h"
#include "foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/wine_programs.h"
#include "support/registry_snapshot.h"
#include "support/test_env.h"
#include "support/windows/wizard_driver.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"
#include "support/wine/wine_wizard_machine.h"

namespace {

// The lines of the registry snapshot of a machine folder that lie in Wine's own configuration.
QStringList WinesOwnLines(const QString& Folder, QString& Why) {
    TMachineOptions options;
    options.ReadOnly = true;
    options.ServerRoot = Folder + QStringLiteral("/no-server");
    TMachine* previous = CurrentMachine();
    auto machine = TMachine::Open(Folder, options, Why);
    if (!machine) return {};
    SetCurrentMachine(machine.get());
    QStringList lines;
    for (const QString& line : RegistrySnapshot()) {
        const QString key = line.mid(4).section(u'|', 0, 0);
        for (const char* root : {"hklm\\software\\wine", "hklm\\software\\wow6432node\\wine",
                                 "hkcu\\software\\wine", "hkcu\\software\\wow6432node\\wine"})
            if (key == QLatin1String(root) || key.startsWith(QLatin1String(root) + u'\\')) lines << line;
    }
    SetCurrentMachine(previous);
    lines.sort();
    return lines;
}

int CountOf(const QStringList& Lines, const QString& Line) {
    return int(std::count(Lines.begin(), Lines.end(), Line));
}

TEST(AutomaticRoadOnWine, FromNextToTheSummaryWithoutAQuestion) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "makensis is not installed";
    if (WineAgentPath().isEmpty()) GTEST_SKIP() << "the Wine agent was not built (no mingw-w64)";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
    QString why;
    const QStringList winesBefore = WinesOwnLines(wine.Path(), why);
    ASSERT_FALSE(winesBefore.isEmpty()) << why.toStdString();

    TSystemClock clock;  // Wine runs in real time
    SetPlatformClock(&clock);
    SetWineEnvironment(wine.Environment());
    QStringList log, boxes;
    {
        TWineWizardMachine m;
        ASSERT_TRUE(m.Start(wine.Path(), why)) << why.toStdString();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        d.Click(d.Form->chkFullyAutomatic);
        ASSERT_TRUE(d.Form->chkFullyAutomatic->isChecked());
        d.Next();
        // The list's rows, by group, with their ticks, for the failure messages.
        QStringList rows;
        QString group;
        TAdvOutlookList* list = d.Form->AdvResultsList1;
        for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
            if (list->IsGroupItem(item)) {
                const TFastStringList* data = list->GetItemData(item);
                group = data && data->Count() > 0 ? data->Strings(0) : QString();
                continue;
            }
            rows << group + QStringLiteral(" : ") + d.Form->RLI1->GetItemsDataEx(item, 0) +
                        (item->iCheckState == 1 ? QStringLiteral(" [ticked]") : QString());
        }
        SCOPED_TRACE(rows.join(u'\n').toStdString());
        log = d.LogTexts();
        boxes = d.Boxes;
        SCOPED_TRACE(log.join(u'\n').toStdString());
        EXPECT_EQ(d.Form->FStep, kStepAllDone);
        EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty()) << "a question was asked";
        // The restore point: begun before the removal, ended after it.
        const qsizetype begun = log.indexOf(QStringLiteral("...Done! ID = 1"));
        const qsizetype removal = log.indexOf(QStringLiteral("Step: cSTEP_UNINSTALLING"));
        EXPECT_GE(begun, 0);
        EXPECT_LT(begun, removal);
        EXPECT_EQ(CountOf(log, QStringLiteral("Finalizing System Restore Point...")), 1);
        EXPECT_EQ(CountOf(log, InsertData(L.Infos[129], QStringLiteral("Wine Notes"))), 1);
        EXPECT_EQ(log.last(), QStringLiteral("All done!"));
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.value(0).startsWith(InsertData(
            L.Infos[130],
            QStringList{QString::number(d.Form->FFilesRemoved), QString::number(d.Form->FStartupsRemoved),
                        QString::number(d.Form->FSoftwareUninstalled), QString::number(d.Form->FRunTime)})));
        EXPECT_EQ(d.Form->FSoftwareUninstalled, 1);
        QString reclaim;
        ReclaimMachine(reclaim);
    }
    SetWineEnvironment(QProcessEnvironment());
    SetPlatformClock(&TestClock());

    // The program went; the restore point was ended; Wine's own configuration stayed.
    EXPECT_FALSE(QFile::exists(wine.DriveC() + QStringLiteral("/Program Files/Wine Notes/uninstall.exe")));
    QStringList manifests;
    for (QDirIterator it(wine.Path() + QStringLiteral("/restore-points"), {QStringLiteral("manifest.json")},
                         QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        manifests << it.next();
    ASSERT_EQ(manifests.size(), 1);
    QFile manifest(manifests[0]);
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("state")).toString(),
              QStringLiteral("ended"));
    const QStringList winesAfter = WinesOwnLines(wine.Path(), why);
    EXPECT_EQ(winesAfter, winesBefore) << why.toStdString();
}

}  // namespace
