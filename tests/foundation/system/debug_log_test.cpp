/*
 * Exercises the debug log in its two forms: a pseudo log that records nothing, and a recording log
 * that keeps its entries as HTML and has written them to a page by the time it is destroyed.
 * DebugLogEntry passes its text to the log installed with SetDebugLog, a bare pointer to an object
 * the test owns. Calls from worker threads are judged by the failures they leave in the assertion
 * log, and the tests of harmless calls also check that no message box was shown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <thread>

#include "foundation/assert_unit.h"
#include "foundation/debug_log.h"
#include "support/fake_core_services.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

// Compares the end of each line, so that anything written in front of the message does not matter.
// The quotes around Desc keep a longer description from being counted. Counts add up over a test:
// a second failure of the same check gives 2, not 1.
int FailedAssertions(const QString& Desc) {
    const QString line = QStringLiteral("AssertEx1 (RS) FAILED! Desc=\"%1\"").arg(Desc);
    int count = 0;
    for (const QString& l : AssertLogLines())
        if (l.endsWith(line)) ++count;
    return count;
}

// Runs Work on a thread of its own and waits for it.
template <typename F>
void OnWorker(F Work) {
    std::thread worker(Work);
    // The join comes first, so that whatever the worker posted is already queued when the events
    // are processed.
    worker.join();
    QCoreApplication::processEvents();  // the assertion's box comes to the main thread
}

class DebugLogTest : public testing::Test {
protected:
    void SetUp() override { InitalizeAssert(); }
    // The logs are locals of the test bodies and are gone by now, so the global pointer must not
    // survive into the next test.
    void TearDown() override { SetDebugLog(nullptr); }
    // Built before SetUp and destroyed after TearDown, so the faked services cover the whole test.
    TFakeCoreServices FCore;
};

TEST_F(DebugLogTest, PseudoLogRecordsNothing) {
    // The name decides the form: with the same second argument, "trace.html" gives a recording log
    // further down.
    TDebugLog log(u"pseudo"_qs, false);
    SetDebugLog(&log);
    for (int i = 0; i < 100; ++i) DebugLogEntry(QStringLiteral("Start: procedure Step%1").arg(i));
    log.AddLogEntry(u"direct call"_qs);
    log.AddInfoEntry(u"info"_qs);
    log.SaveToFile(QString());
    EXPECT_TRUE(log.IsPseudo());
    EXPECT_EQ(log.Items().Count(), 0);
    EXPECT_TRUE(log.SaveDir().isEmpty());
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_EQ(FailedAssertions(u"AddLogEntry"_qs), 0);
}

TEST_F(DebugLogTest, TheProgramsLogFollowsTheDebugMode) {
    // With debug mode off the program still gets an object, a pseudo log; with it on it gets none,
    // so DebugLogEntry has to cope with a null log.
    const auto off = CreateProgramDebugLog(false);
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->IsPseudo());
    EXPECT_EQ(CreateProgramDebugLog(true), nullptr);
}

TEST_F(DebugLogTest, AbsentLogIsSafe) {
    SetDebugLog(nullptr);
    DebugLogEntry(u"nobody listens"_qs);
    EXPECT_EQ(DebugLog(), nullptr);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST_F(DebugLogTest, WorkerThreadFailsTheMainThreadCheckEvenWithoutALog) {
    SetDebugLog(nullptr);
    // The thread check does not depend on an installed log, so one failure is counted although
    // nothing could have been recorded.
    OnWorker([] { DebugLogEntry(u"from a worker"_qs); });
    EXPECT_EQ(FailedAssertions(u"AddLogEntry"_qs), 1);

    TDebugLog log(u"pseudo"_qs, false);
    SetDebugLog(&log);
    OnWorker([&] {
        DebugLogEntry(u"from a worker"_qs);
        log.SaveToFile(QString());
    });
    // The first worker's failure plus this one's. SaveToFile makes the same check under its own
    // name, so it is counted apart.
    EXPECT_EQ(FailedAssertions(u"AddLogEntry"_qs), 2);
    EXPECT_EQ(FailedAssertions(u"SaveToFile"_qs), 1);
    EXPECT_EQ(log.Items().Count(), 0);
}

TEST_F(DebugLogTest, RecordingLogDropsRepeatsAndIgnoredWords) {
    QStringList seen;  // outlives the log, whose last entry also reaches the callback
    TDebugLog log(u"trace.html"_qs, false);
    ASSERT_FALSE(log.SaveDir().isEmpty());
    log.SetCallBack([&](TDebugLog* Sender, const QString& Entry) {
        EXPECT_EQ(Sender, &log);
        seen << Entry;
        Sender->AddLogEntry(u"re-entered"_qs);  // not recorded within a recording
    });
    SetDebugLog(&log);
    DebugLogEntry(u"Scan started"_qs);
    // Differs from the previous entry in case alone and is dropped as a repeat. The OnPaint entry
    // after it falls to the ignored words, so neither reaches the callback.
    DebugLogEntry(u"SCAN STARTED"_qs);
    DebugLogEntry(u"TMainForm.OnPaint"_qs);
    DebugLogEntry(u"Error = 5"_qs);
    EXPECT_EQ(seen, (QStringList{u"Scan started"_qs, u"Error = 5"_qs}));
    ASSERT_EQ(log.Items().Count(), 2);
    // Items hold marked-up lines rather than the bare text, hence the search for a part instead of
    // a comparison.
    EXPECT_TRUE(log.Items()[0].contains(u"Scan started"_qs));
    EXPECT_TRUE(log.Items()[1].contains(u"class=\"error\""_qs));
}

TEST_F(DebugLogTest, RecordingLogRemembersOnlyTheLastTwenty) {
    TDebugLog log(u"trace.html"_qs, false);
    for (int i = 0; i < 21; ++i) log.AddLogEntry(QStringLiteral("line %1").arg(i));
    log.AddLogEntry(u"line 20"_qs);  // still remembered
    log.AddLogEntry(u"line 0"_qs);   // forgotten by now
    EXPECT_EQ(log.Items().Count(), 22);
}

TEST_F(DebugLogTest, FilterWordsLetOnlyTheirEntriesIn) {
    TDebugLog log(u"trace.html"_qs, false);
    // The words stand between bars and match anywhere in an entry, in any case: "registry opened"
    // and "ScanThread done" pass, "window shown" holds neither word.
    log.SetFilter(u"|Registry|scan|"_qs);
    log.AddLogEntry(u"registry opened"_qs);
    log.AddLogEntry(u"window shown"_qs);
    log.AddLogEntry(u"ScanThread done"_qs);
    EXPECT_EQ(log.Items().Count(), 2);
}

// Every file under a host folder, as relative paths.
QStringList FilesUnder(const QString& HostFolder) {
    QStringList files;
    // Hidden and system files have to be asked for by name, or a stray one would go unnoticed.
    QDirIterator it(HostFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(HostFolder).relativeFilePath(it.next());
    // The iterator promises no order, and the callers compare whole lists.
    files.sort();
    return files;
}

TEST_F(DebugLogTest, PseudoLogWritesNoFile) {
    TMachineFixture machine;
    machine.Windows7().Folder(u"C:\\Program Files\\Vexlo"_qs);
    ASSERT_NE(machine.Open(), nullptr);
    // Taken after the machine is opened, so that files the fixture itself creates are in both
    // lists.
    const QStringList before = FilesUnder(machine.HostPath(u"C:\\"_qs));
    {
        TDebugLog log(u"pseudo"_qs, true);
        SetDebugLog(&log);
        for (int i = 0; i < 50; ++i) DebugLogEntry(QStringLiteral("entry %1").arg(i));
        log.SaveToFile(u"debug.html"_qs);
        // Detached while the log still exists, so that the global pointer never refers to a dead
        // object.
        SetDebugLog(nullptr);
    }
    EXPECT_EQ(FilesUnder(machine.HostPath(u"C:\\"_qs)), before);
}

TEST_F(DebugLogTest, RecordingLogSavesItsPageOnTheDesktop) {
    TMachineFixture machine;
    machine.Windows7();
    ASSERT_NE(machine.Open(), nullptr);
    {
        TDebugLog log(u"trace.html"_qs, false);
        log.SetProduct(u"Vexlo"_qs);
        EXPECT_TRUE(log.SaveDir().endsWith(u"\\Desktop\\"_qs, Qt::CaseInsensitive))
            << log.SaveDir().toStdString();
        log.AddLogEntry(u"core: started"_qs);
    }
    // Read after the block has closed, because the log adds its own Self.Free entry while being
    // destroyed, and that entry is expected in the page.
    const QString page = QString::fromUtf8(machine.ReadHost(u"C:\\users\\user\\Desktop\\trace.html"_qs));
    EXPECT_TRUE(page.contains(u"<title>DebugLog of Vexlo</title>"_qs));
    EXPECT_TRUE(page.contains(u"core: started"_qs));
    EXPECT_TRUE(page.contains(u"Self.Free"_qs));
    EXPECT_TRUE(page.endsWith(u"</body></html>"_qs));
}

TEST_F(DebugLogTest, DebugLogBesideTheProgramIsDeletedAtStart) {
    TMachineFixture machine;
    machine.Windows7()
        .File(u"C:\\Program Files\\Vexlo\\debug.log"_qs, "old trace")
        .File(u"C:\\Program Files\\Vexlo\\other.log"_qs, "kept");
    ASSERT_NE(machine.Open(), nullptr);
    DeleteStartupDebugLog(u"C:\\Program Files\\Vexlo\\"_qs);
    EXPECT_FALSE(machine.HostExists(u"C:\\Program Files\\Vexlo\\debug.log"_qs));
    EXPECT_TRUE(machine.HostExists(u"C:\\Program Files\\Vexlo\\other.log"_qs));
    // A missing file, a missing folder and no folder at all are no error.
    DeleteStartupDebugLog(u"C:\\Program Files\\Vexlo"_qs);
    DeleteStartupDebugLog(u"C:\\Nowhere\\"_qs);
    DeleteStartupDebugLog(QString());
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

}  // namespace
