// The software list of big machines: a desktop of 20,000 files is listed in
// seconds, a folder that takes too long to read is listed as far as it was
// read in its three seconds, and the benchmarks' generated machine gets the
// same list whichever way its programs' shortcuts are found.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "software/installed_apps.h"
#include "software/installed_apps_types.h"
#include "support/generated_programs.h"
#include "support/shortcut.h"
#include "support/windows/wizard_driver.h"

namespace {

const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kPublicDesktop = QStringLiteral("C:\\users\\Public\\Desktop\\");
constexpr int kFiles = 20000;

// The desktop's files, every tenth a web link, and one file on the common desktop.
void LayOutDesktop(TMachineFixture& M) {
    for (int i = 0; i < kFiles; ++i)
        M.File(kDesktop + QStringLiteral("note %1.%2").arg(i, 5, 10, QChar(u'0')).arg(i % 10 ? "txt" : "url"),
               i % 10 ? QByteArray("note") : QByteArray("[InternetShortcut]\r\nURL=http://a.example/\r\n"));
    M.File(kPublicDesktop + QStringLiteral("shared.txt"), "shared");
}

QStringList DesktopRows(TVexloForm* Form) {
    QStringList rows;
    TAdvOutlookList* list = Form->AdvResultsList1;
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item))
        if (const TCrapItem* crap = Form->CrapItemOf(item); crap && crap->CrapType == ctFile)
            rows << crap->Filename;
    return rows;
}

// The counts the log gives after each "Desktop dir" line.
QList<int> DesktopFileCounts(const QStringList& Log) {
    QList<int> counts;
    for (int i = 0; i + 1 < Log.size(); ++i)
        if (Log[i].startsWith(QLatin1String("Desktop dir ")) &&
            Log[i + 1].startsWith(QLatin1String("Files: ")))
            counts << Log[i + 1].mid(7).toInt();
    return counts;
}

TEST(SoftwareListBigDesktop, TwentyThousandFilesAreListedInSeconds) {
    TWizardMachine m;
    LayOutDesktop(m.F.Machine);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    QElapsedTimer took;
    took.start();
    d.Next();
    const qint64 ms = took.elapsed();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    EXPECT_LT(ms, 30000) << "the list of 20,000 files took " << ms << " ms";
    const QStringList rows = DesktopRows(d.Form);
    EXPECT_EQ(rows.size(), kFiles + 1);
    EXPECT_TRUE(rows.contains(kDesktop + QStringLiteral("note 19999.txt")));
    EXPECT_TRUE(rows.contains(kPublicDesktop + QStringLiteral("shared.txt")));
    const QList<int> counts = DesktopFileCounts(d.LogTexts());
    EXPECT_TRUE(counts.contains(kFiles)) << "Files: lines";
    // The log on disk holds every file's line, as the window's log does.
    const QByteArray file = m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log"));
    EXPECT_TRUE(file.contains("Added file: " + (kDesktop + QStringLiteral("note 19999.txt")).toLatin1()));
    std::printf("20,000 desktop files listed in %lld ms\n", ms);
}

TEST(SoftwareListBigDesktop, AFolderReadTooLongIsListedAsFarAsItWasRead) {
    TWizardMachine m;
    LayOutDesktop(m.F.Machine);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // Every read of the clock takes a millisecond: the desktop's three seconds
    // run out long before its 20,000 files are read.
    TestClock().SetTickCountStep(1);
    QElapsedTimer took;
    took.start();
    d.Next();
    TestClock().SetTickCountStep(0);
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady) << "no hang: the list is ready";
    EXPECT_LT(took.elapsed(), 30000);
    const QList<int> counts = DesktopFileCounts(d.LogTexts());
    ASSERT_EQ(counts.size(), 2) << d.LogTexts().join(u'\n').toStdString();
    int own = -1;
    for (int count : counts)
        if (count != 1) own = count;
    EXPECT_GT(own, 0);
    EXPECT_LT(own, kFiles) << "stopped at its three seconds";
    const QStringList rows = DesktopRows(d.Form);
    EXPECT_TRUE(rows.contains(kPublicDesktop + QStringLiteral("shared.txt")))
        << "the next folder has its own time";
    // What was read is listed, from the first name on.
    EXPECT_TRUE(rows.contains(kDesktop + QStringLiteral("note 00000.url")));
    EXPECT_EQ(rows.size(), own + 1);
}

// The wizard's list as a person sees it, a line a row: group, caption and
// tick; and each program's shortcuts, a line a file.
struct TListSeen {
    QStringList Rows, Shortcuts;
    int Ticked = 0;
    QSet<QString> Groups;
};

TListSeen SeeList(TVexloForm* Form) {
    TListSeen seen;
    TAdvOutlookList* list = Form->AdvResultsList1;
    QString group;
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
        if (list->IsGroupItem(item)) {
            const TFastStringList* data = list->GetItemData(item);
            group = data && data->Count() > 0 ? data->Strings(0) : QString();
            continue;
        }
        const QString caption = Form->RLI1->GetItemsDataEx(item, 0);
        const bool ticked = item->iCheckState == 1;
        seen.Rows << group + u'|' + caption + u'|' + (ticked ? u'x' : u' ');
        seen.Ticked += ticked;
        seen.Groups.insert(group);
        const TCrapItem* crap = Form->CrapItemOf(item);
        if (crap && crap->CrapType == ctSoftware && crap->App)
            for (int i = 0; i < crap->App->FileList.Count(); ++i)
                if (crap->App->FileList.Strings(i).endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
                    seen.Shortcuts << caption + QStringLiteral(": ") + crap->App->FileList.Strings(i);
    }
    return seen;
}

// The benchmarks' generated machine of 60 programs on a new computer (its
// maker's, 30 days old, so the list comes ticked), with start-menu shortcuts
// beside the desktop's: to a program, in capitals, and to a program's
// uninstaller (its folder's). Found through the shortcuts' index, each
// program has the shortcuts, and the list the rows, groups and ticks, that
// reading every shortcut again for each program gives.
TEST(SoftwareListGeneratedMachine, ShortcutsLookedUpGiveTheListOfThePlainWay) {
    const QString menu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\");
    TListSeen seen[2];
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        TWizardMachine m;
        for (const char* dir : {"C:\\windows\\system32\\", "C:\\windows\\syswow64\\"})
            m.F.Machine.File(QLatin1String(dir) + QLatin1String("oeminfo.ini"),
                             QByteArray("[General]\r\nManufacturer=ACME Corp\r\n"));
        const QDateTime installed(QDate(2026, 12, 15).addDays(-30), QTime(10, 0), Qt::UTC);
        for (const char* dir : {"C:\\windows", "C:\\windows\\system32", "C:\\windows\\syswow64"})
            m.F.Machine.Times(QLatin1String(dir), installed, installed);
        const TGeneratedPrograms made = LayOutPrograms(m.F.Machine, 60);
        for (int i = 0; i < made.Targets.size(); i += 3)
            m.F.Machine.Folder(menu + made.Targets[i].section(u'\\', -2, -2));
        m.Start();
        MakeShortcuts(made);
        for (int i = 0; i < made.Targets.size(); i += 3) {
            const QString exe = made.Targets[i];
            const QString folder = exe.left(exe.lastIndexOf(u'\\') + 1);
            const QString name = exe.section(u'\\', -2, -2);
            ASSERT_TRUE(Shortcut(menu + name + u'\\' + name + QStringLiteral(".lnk"), exe));
            ASSERT_TRUE(Shortcut(menu + name + QStringLiteral("\\Uninstall.lnk"),
                                 folder + QStringLiteral("uninstall.exe")));
            if (i % 2 == 0) {
                ASSERT_TRUE(Shortcut(menu + name + QStringLiteral(" loud.lnk"), exe.toUpper()));
            }
        }
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        d.Form->FInstalledApps->IndexedShortcuts = indexed;
        d.Next();
        ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
        seen[indexed] = SeeList(d.Form);
        d.Form->close();
    }
    EXPECT_EQ(seen[1].Rows, seen[0].Rows);
    EXPECT_EQ(seen[1].Shortcuts, seen[0].Shortcuts);
    EXPECT_EQ(seen[1].Ticked, seen[0].Ticked);
    EXPECT_EQ(seen[1].Groups, seen[0].Groups);
    // The machine has what the comparison needs: ticks, programs with
    // shortcuts of each list, found by their target and by their folder.
    EXPECT_GT(seen[0].Ticked, 0);
    EXPECT_GE(seen[0].Groups.size(), 3);
    EXPECT_GE(seen[0].Shortcuts.filter(QStringLiteral("\\Desktop\\")).size(), 20);
    EXPECT_GE(seen[0].Shortcuts.filter(QStringLiteral("\\Uninstall.lnk")).size(), 5);
    EXPECT_GE(seen[0].Shortcuts.filter(QStringLiteral(" loud.lnk")).size(), 3);
}

}  // namespace
