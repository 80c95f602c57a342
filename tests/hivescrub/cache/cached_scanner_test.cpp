// The cached scanner run on its own: it reads the cached keys' values and
// reports those that name missing files, with its screen and count rhythm,
// and ends no earlier than five seconds after it began reading.
#include <gtest/gtest.h>

#include "analyzer_fixture.h"
#include "hivescrub/cached_scanner.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "qstring_print.h"
#include "scan_thread_driver.h"

namespace {

// The session name goes into the scanner at creation and has to come back unchanged with its
// findings and its termination.
const QString kSession = QStringLiteral("C-1");

// The number is padded to three digits, so that a text sort keeps number order up to K999: K009
// comes before K010. The final backslash is the spelling in which the cache keeps its keys, so a
// finding's key can be compared with this one directly.
QString CachedKey(int I) {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Cached\\K%1\\").arg(I, 3, 10, QChar(u'0'));
}

class CachedScannerTest : public ::testing::Test {
protected:
    // Count cached keys, each with one value naming a missing file; Present
    // of them name a file that is there.
    void Open(int Count, int Present = 0) {
        FMachine.Fixture().File("C:\\Here\\here.exe", "MZ");
        for (int i = 0; i < Count; ++i)
            FMachine.Fixture().Value(CachedKey(i), "File",
                                     i < Present ? QStringLiteral("C:\\Here\\here.exe")
                                                 : QStringLiteral("C:\\Gone\\f%1.exe").arg(i));
        // The files and values are put in place before the machine opens. FRDA is a bare pointer
        // to the analyzer that Open returns by reference; the fixture does not own it.
        FRDA = &FMachine.Open(ssMostAggressive);
        GiveDottedExtensions(*FRDA, {".exe"});
        FBuilder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
        for (int i = 0; i < Count; ++i) FCache.AddKey(CachedKey(i));
        // This key has no counterpart in the registry, so it gives no candidate. With a Count of 0
        // it is the one key in the cache.
        FCache.AddKey("HKEY_CURRENT_USER\\Software\\No Such Key");
    }

    TCachedScanner* NewScanner() { return TCachedScanner::Create(kSession, &FCache, FRDA, FBuilder.get()); }

    TAnalyzerMachine FMachine;
    TRegistryDataAnalyzer* FRDA = nullptr;
    std::unique_ptr<THiveScrubIgnoreListBuilder> FBuilder;
    TRegistryCache FCache;
};

}  // namespace

TEST_F(CachedScannerTest, ScreenEvery85AtThirtyCountsEvery301AtNinetyNine) {
    // The first ten keys name the file that is there, which leaves 400 - 10 = 390 findings, the
    // first from candidate 10. After candidate 99 the next count would fall on 99 + 301 = 400, one
    // past the last index 399, hence two reports; a sixth screen would fall on 455.
    Open(400, 10);
    TCachedScanner* scanner = NewScanner();
    TScanRecord record;
    record.Attach(*scanner);
    const qint64 started = TestClock().Elapsed();
    ASSERT_TRUE(RunScanThread(scanner));

    // 400 candidates: screens at 30, 115, 200, 285 and 370.
    EXPECT_EQ(record.Screens, 5);
    // The opening (1, 1), then at candidate 99: a hundred values and the
    // findings before it (candidates 10 to 98).
    ASSERT_EQ(record.Counts.size(), 2u);
    EXPECT_EQ(record.Counts[0], std::make_pair(1, 1));
    EXPECT_EQ(record.Counts[1], std::make_pair(100, 89));
    ASSERT_EQ(record.Items.size(), 390u);
    EXPECT_EQ(record.ItemSession, kSession);
    const TRegistryError& first = record.Items[0];
    EXPECT_EQ(first.Key, CachedKey(10));
    EXPECT_EQ(first.Entry, "File");
    EXPECT_EQ(first.Value, "C:\\Gone\\f10.exe");
    EXPECT_EQ(first.ErrorCode, 120);
    EXPECT_EQ(first.FileReference.ReferencedFilename, "C:\\Gone\\f10.exe");
    EXPECT_EQ(first.FileReference.FileRefFoundFromKey, CachedKey(10));
    EXPECT_EQ(first.FileReference.FileRefDataContainer, "File");
    EXPECT_EQ(first.FileReference.FileRefLocationType, frltValue);
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_EQ(record.TerminatedID, -1);
    EXPECT_EQ(record.Order.back(), "terminate");
    EXPECT_GE(TestClock().Elapsed() - started, qint64(TCachedScanner::kMinimumRun));
    EXPECT_TRUE(record.Traces.contains("CScanner.Start"));
    EXPECT_TRUE(record.Traces.contains("CScanner.Start Launching OnTerminate..."));
}

TEST_F(CachedScannerTest, WithoutCandidatesItStillEndsOnlyAfterAboutFiveSeconds) {
    Open(0);
    TCachedScanner* scanner = NewScanner();
    TScanRecord record;
    record.Attach(*scanner);
    const qint64 started = TestClock().Elapsed();
    ASSERT_TRUE(RunScanThread(scanner));
    // Read once, so that both limits judge the same span. The upper one would catch a five second
    // wait made twice.
    const qint64 took = TestClock().Elapsed() - started;
    EXPECT_GE(took, 5000);
    EXPECT_LE(took, 5000 + 1000);
    EXPECT_TRUE(record.Items.empty());
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_EQ(record.TerminatedID, -1);
    EXPECT_EQ(record.TerminatedSession, kSession);
}

TEST_F(CachedScannerTest, TheScannerReadsItsOwnCopyOfTheCache) {
    Open(20);
    TCachedScanner* scanner = NewScanner();
    FCache.Clear();  // the scanner took its copy at creation
    TScanRecord record;
    record.Attach(*scanner);
    ASSERT_TRUE(RunScanThread(scanner));
    // A scanner reading FCache itself would find it empty by now and report nothing.
    EXPECT_EQ(record.Items.size(), 20u);
}

TEST_F(CachedScannerTest, KillEndsItWithoutFindingsOrTheFiveSecondWait) {
    Open(200);
    TCachedScanner* scanner = NewScanner();
    TScanRecord record;
    record.Attach(*scanner);
    // Set after Attach, so that this handler is the one in force. The opening report (1, 1)
    // already calls it, before a finding has been passed on.
    scanner->OnUpdateValues = [&, scanner](TThread*, const QString&, int, int) { scanner->Kill(); };
    const qint64 started = TestClock().Elapsed();
    ASSERT_TRUE(RunScanThread(scanner));
    EXPECT_TRUE(record.Items.empty());
    EXPECT_EQ(record.Terminations, 1);
    // Under one second, the run cannot have sat out the five second minimum.
    EXPECT_LT(TestClock().Elapsed() - started, 1000);
}

TEST_F(CachedScannerTest, ADetachedScannerRunsNoHandlerAgain) {
    Open(50);
    TCachedScanner* scanner = NewScanner();
    TScanRecord record;
    record.Attach(*scanner);
    // Both calls come from inside a running handler. "counts" is noted first; the termination that
    // Kill leads to must then go unreported, or it would add a second entry to Order.
    scanner->OnUpdateValues = [&, scanner](TThread*, const QString&, int, int) {
        record.Order << "counts";
        scanner->Kill();
        scanner->Detach();
    };
    ASSERT_TRUE(RunScanThread(scanner));
    EXPECT_EQ(record.Order, QStringList({"counts"}));
}
