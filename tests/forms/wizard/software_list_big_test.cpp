// The software list of big machines: a desktop of 20,000 files is listed in
// seconds, and a folder that takes too long to read is listed as far as it
// was read in its three seconds.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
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

}  // namespace
