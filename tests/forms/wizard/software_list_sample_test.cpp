// The software list of the bundled sample machine (data/sample-machine.tar.gz),
// as the wizard builds it in fully automatic mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/start_up.h"
#include "core/window_registry.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/sample_machine.h"
#include "support/windows/sample_wizard_machine.h"
#include "support/windows/wizard_driver.h"

namespace {

// Runs the wizard over the sample machine in fully automatic mode and checks which rows its
// software list offers, under which group, and which of them come ticked. The fixture starts the
// machine, and a timer copies the list into plain rows while the wizard is still working. The
// checks then use that copy, not the live list, which the automatic run may have moved past by the
// time control returns.
struct TSampleRow {
    QString Group, Caption;
    bool Checked;
};

class SoftwareListSampleTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no wizard is opened on a machine
    // that did not start.
    void SetUp() override { ASSERT_TRUE(FSample.Start()) << FSample.Why.toStdString(); }

    // Flattens the list in display order: a group item sets the group for the rows after it, so G,
    // a, b gives {G, a} and {G, b}. Missing or empty item data yields an empty text, and a check
    // state other than 1 counts as unticked.
    static std::vector<TSampleRow> Rows(TVexloForm* Form) {
        std::vector<TSampleRow> rows;
        TAdvOutlookList* list = Form->AdvResultsList1;
        QString group;
        for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
            const TFastStringList* data = list->GetItemData(item);
            const QString text = data && data->Count() > 0 ? data->Strings(0) : QString();
            if (list->IsGroupItem(item))
                group = text;
            else
                rows.push_back({group, text, item->iCheckState == 1});
        }
        return rows;
    }

    // As a fixture member it outlives the driver, which is local to the test body.
    TSampleWizardMachine FSample;
};

TEST_F(SoftwareListSampleTest, TheGroupsCaptionsAndTicksOfFullyAutomaticMode) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    std::vector<TSampleRow> rows;
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The step is compared with >= because the automatic run may already be past the ready
        // step when the timer fires.
        if (!seen && d.Form->FStep >= kStepSoftwareListReady && d.Form->AdvResultsList1->GetItemCount() > 0) {
            rows = Rows(d.Form);
            // Set before the screenshot, so a tick that arrives while it is taken cannot replace
            // the rows.
            seen = true;
            d.Screenshot(QStringLiteral("software_list_sample_automatic"));
        }
    });
    // Must run before Next, since the ticks have to arrive while that call handles events.
    watch.start(0);
    d.Click(d.Form->chkFullyAutomatic);
    d.Next();
    watch.stop();
    // Without a tick at the right moment, the list is read as the run left it.
    if (!seen) rows = Rows(d.Form);
    std::map<QString, std::vector<std::pair<QString, bool>>> groups;
    for (const TSampleRow& row : rows) groups[row.Group].push_back({row.Caption, row.Checked});
    QStringList listing;
    for (const auto& [group, items] : groups)
        for (const auto& item : items)
            listing << group + QStringLiteral(" | ") + item.first + (item.second ? " [x]" : " [ ]");
    const QString all = listing.join(u'\n');
    // False for a missing group or caption as well as for the wrong tick, so expecting an unticked
    // row also proves that the row exists.
    const auto has = [&](const QString& Group, const QString& Caption, bool Ticked) {
        for (const auto& item : groups[Group])
            if (item.first == Caption) return item.second == Ticked;
        return false;
    };
    const QString desktop = QStringLiteral("C:\\users\\user\\Desktop\\");
    EXPECT_TRUE(has(L.Columns[47], QStringLiteral("Realtek High Definition Audio Driver"), false))
        << all.toStdString();
    EXPECT_TRUE(has(L.Columns[39],
                    QStringLiteral("Microsoft Visual C++ 2010 x64 Redistributable - 10.0.40219"), false))
        << all.toStdString();
    for (const char* name : {"Tidy Notes 3.2", "PhotoQuick Viewer", "SearchBar Helper", "Virus Shield Free"})
        EXPECT_TRUE(has(L.Columns[40], QString::fromLatin1(name), true)) << name << "\n" << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("(KB2553154)"))) << "an update is never offered";
    EXPECT_TRUE(has(L.Columns[42], desktop + QStringLiteral("todo.txt"), false))
        << "a document: offered, not ticked";
    EXPECT_TRUE(has(L.Columns[42], desktop + QStringLiteral("Free Offers.url"), true)) << all.toStdString();
    EXPECT_TRUE(has(L.Columns[42], desktop + QStringLiteral("Tidy Notes.lnk"), true)) << all.toStdString();
    for (const char* left : {"desktop.ini", "Notepad.lnk", "backup\\notes-2024.txt"})
        EXPECT_FALSE(all.contains(desktop + QLatin1String(left), Qt::CaseInsensitive)) << left;
    // Start-up entries: the third-party part of Userinit, the 32-bit Run value and the
    // browser helper; nothing in the system folder.
    QStringList startups;
    // An empty group would pass this loop unnoticed; the file names looked for below catch that.
    for (const auto& item : groups[L.Columns[38]]) {
        startups << item.first;
        EXPECT_TRUE(item.second) << item.first.toStdString();
    }
    const QString startupText = startups.join(u'\n');
    for (const char* file : {"sbstart.exe", "tnupdate.exe", "sbbho.dll", "pqtray.exe"})
        EXPECT_TRUE(startupText.contains(QLatin1String(file), Qt::CaseInsensitive)) << file << "\n"
                                                                                    << all.toStdString();
    EXPECT_FALSE(startupText.contains(QStringLiteral("system32"), Qt::CaseInsensitive))
        << startupText.toStdString();
    EXPECT_TRUE(d.Screenshot(QStringLiteral("software_list_sample_after_run")));
}

}  // namespace
