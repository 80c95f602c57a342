// The scan module thread run on its own, as the engine runs it: created with
// its options, its events attached, started, and served on the main thread
// while the virtual clock moves only when the thread sleeps.
#include <gtest/gtest.h>

#include <memory>

#include "analyzer_fixture.h"
#include "foundation/fast_registry_cache.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "qstring_print.h"
#include "scan_thread_driver.h"

namespace {

const QString kSession = QStringLiteral("S-7");

// A machine with an analyzer and an ignore-list builder, and threads made
// for it the way the engine makes them.
class TScanThreadMachine {
public:
    // The flag goes two ways: into the fixture machine and, through Options, into Windows64bits,
    // so the registry and the scanner agree on the bitness.
    explicit TScanThreadMachine(bool Win64) : FMachine(Win64), FWin64(Win64) {}
    TMachineFixture& Fixture() { return FMachine.Fixture(); }

    // Has to run before NewThread or Run: until then FRDA and FBuilder are null, and NewThread
    // would pass those nulls on to the thread. The tests fill Fixture() first and open the machine
    // afterwards.
    void Open(TSafetySetting Safety = ssMostAggressive) {
        FRDA = &FMachine.Open(Safety);
        FRDA->SetOptions(Options());
        GiveDottedExtensions(*FRDA, {".exe", ".dll"});
        FBuilder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
        FBuilder->SetSafetySetting(Safety);
        FRDA->SetHSILB(FBuilder.get());
        FSafety = Safety;
    }

    // Returns a fresh copy on each call, so a test can change one field, as the ignore-word test
    // does with IgnoreList, and hand the result to NewThread without touching other threads.
    TScanOptions Options(int Module = 0) const {
        TScanOptions options;
        options.ScanModule = Module;
        options.Windows64bits = FWin64;
        options.SafetySetting = FSafety;
        options.Do64BitRegistry = rsBothViews;
        options.RunMode = 2;
        return options;
    }

    // The thread receives raw pointers to the cache, the analyzer and the builder of this machine,
    // so the machine has to outlive the run. The cache is a member, so threads made from one
    // machine share it.
    THiveScrub* NewThread(const TScanOptions& Options, int ThreadID = 0) {
        return THiveScrub::Create(ThreadID, kSession, Options, &FCache, FRDA, FBuilder.get());
    }
    THiveScrub* NewThread(int Module, int ThreadID = 0) { return NewThread(Options(Module), ThreadID); }

    // One run of a module to its end.
    TScanRecord Run(int Module) {
        THiveScrub* thread = NewThread(Module);
        TScanRecord record;
        // Attached before the run, because events raised earlier than that would go unrecorded.
        record.Attach(*thread);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value and so do not
        // compile in a function that returns a record.
        EXPECT_TRUE(RunScanThread(thread));
        return record;
    }

private:
    TAnalyzerMachine FMachine;
    bool FWin64;
    TSafetySetting FSafety = ssMostAggressive;
    // Not owned: it points at the analyzer that FMachine.Open returned.
    TRegistryDataAnalyzer* FRDA = nullptr;
    std::unique_ptr<THiveScrubIgnoreListBuilder> FBuilder;
    TFastRegistryCache FCache;
};

// Ends in a backslash because findings spell their keys that way. As a prefix it therefore matches
// the key itself and everything below it, but not a sibling such as Acme2.
const QString kAcme = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme\\");

// Pairs each missing file with an existing one in all three places a path can stand: data, value
// name and key name. Five of the entries lead to findings: Path, Run, the name gone.dll, the data
// gone2.exe and the Launch key of gone.exe. The Launch keys are written with forward slashes,
// since a backslash would split them into several nested keys.
void AcmeKeys(TMachineFixture& M) {
    M.File("C:\\Acme\\here.exe", "MZ")
        .File("C:\\Acme\\here.dll", "MZ")
        .Value("HKCU\\Software\\Acme", "Path", "C:\\Gone\\gone.exe")
        .Value("HKCU\\Software\\Acme", "Here", "C:\\Acme\\here.exe")
        .Value("HKCU\\Software\\Acme", "Run", "\"C:\\Gone Dir\\run.exe\" /quiet")
        .Value("HKCU\\Software\\Acme\\Shared", "C:\\Gone\\gone.dll", "1")
        .Value("HKCU\\Software\\Acme\\Shared", "C:\\Acme\\here.dll", "1")
        .Value("HKCU\\Software\\Acme\\Shared", "C:\\Gone\\gone3.dll", "C:\\Gone\\gone2.exe")
        .Key("HKCU\\Software\\Acme\\Launch\\C:/Gone/gone.exe")
        .Key("HKCU\\Software\\Acme\\Launch\\C:/Acme/here.exe");
}

// key | value name | data | whole key | code | file | found in | container | where
QString Describe(const TRegistryError& E) {
    return QStringList{E.Key,
                       E.Entry,
                       E.Value,
                       E.FullKey ? "key" : "value",
                       QString::number(E.ErrorCode),
                       E.FileReference.ReferencedFilename,
                       E.FileReference.FileRefFoundFromKey,
                       E.FileReference.FileRefDataContainer,
                       QString::number(E.FileReference.FileRefLocationType)}
        .join(" | ");
}

// Keeps the order in which the findings arrived and drops those outside Under, so whatever else
// the machine reports does not disturb the comparison. Callers that do not care about order sort
// the result themselves.
QStringList Describe(const std::vector<TRegistryError>& Items, const QString& Under) {
    QStringList lines;
    for (const TRegistryError& item : Items)
        if (item.Key.startsWith(Under, Qt::CaseInsensitive)) lines << Describe(item);
    return lines;
}

// The parameter is true for a 64-bit machine and false for a 32-bit one.
class ScanThreadOnBothMachines : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(ScanThreadOnBothMachines, CrawlReportsMissingFilesInKeyNamesValueNamesAndData) {
    TScanThreadMachine machine(GetParam());
    AcmeKeys(machine.Fixture());
    machine.Open();
    const TScanRecord record = machine.Run(hsmCrawlCurrentUser);

    const QString shared = kAcme + "Shared\\", recent = kAcme + "Launch\\";
    // The last field tells where the path stood: 1 in the value name, 2 in the data, 3 in the key
    // name. For the Launch finding the first field is the whole key with the path in it, while the
    // "found in" field is its parent.
    const QStringList expected = {
        kAcme + " | Path | C:\\Gone\\gone.exe | value | 120 | C:\\Gone\\gone.exe | " + kAcme + " | Path | 2",
        // The analyzer's file name when the data holds more than the name.
        kAcme + " | Run | \"C:\\Gone Dir\\run.exe\" /quiet | value | 120 | C:\\Gone Dir\\run.exe | " + kAcme +
            " | Run | 2",
        recent + "C:/Gone/gone.exe\\ |  |  | key | 120 | C:/Gone/gone.exe | " + recent + " |  | 3",
        shared + " | C:\\Gone\\gone.dll | 1 | value | 120 | C:\\Gone\\gone.dll | " + shared +
            " | C:\\Gone\\gone.dll | 1",
        // Missing data is reported; the name is then not judged as well.
        shared + " | C:\\Gone\\gone3.dll | C:\\Gone\\gone2.exe | value | 120 | C:\\Gone\\gone2.exe | " +
            shared + " | C:\\Gone\\gone3.dll | 2",
    };
    QStringList found = Describe(record.Items, kAcme);
    // Both lists are sorted because this test checks which findings come, not their order; the
    // long crawl test further down checks the order.
    found.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(found, sorted);
    EXPECT_EQ(record.ItemSession, kSession);
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_EQ(record.TerminatedSession, kSession);
    EXPECT_EQ(record.TerminatedID, 0);
    // Stops the test here on an empty list, as back() on it would be undefined.
    ASSERT_FALSE(record.Order.isEmpty());
    EXPECT_EQ(record.Order.back(), "terminate");
}

TEST_P(ScanThreadOnBothMachines, FindingsOfRedirectedKeysAreSpelledAsTheSixtyFourBitViewSpellsThem) {
    TScanThreadMachine machine(GetParam());
    // Written to the 32-bit view only. On the 64-bit machine the finding must carry Wow6432Node in
    // its key; on the 32-bit machine, which has a single view, the plain path is expected.
    machine.Fixture().Value("HKLM\\Software\\Acme32", "Path", "C:\\Gone\\gone.exe", fv32);
    machine.Open();
    const TScanRecord record = machine.Run(hsmCrawlLocalMachine);
    const QString key = GetParam() ? "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme32\\"
                                   : "HKEY_LOCAL_MACHINE\\Software\\Acme32\\";
    const QStringList found = Describe(record.Items, "HKEY_LOCAL_MACHINE\\Software\\");
    // Compares the whole list, so the test also fails if the same value is reported a second time
    // under its other spelling.
    EXPECT_EQ(found, QStringList({key + " | Path | C:\\Gone\\gone.exe | value | 120 | C:\\Gone\\gone.exe | " +
                                  key + " | Path | 2"}));
}

TEST_P(ScanThreadOnBothMachines, ModulesWithoutACrawlRunNothingAndStillEnd) {
    // Mixes modules that have a name with numbers such as 99, 0 and -5, which must be accepted and
    // end just as quietly.
    for (int module : {int(hsmFileExtensions), int(hsmOLE), int(hsmMRUsSecond), 99, 0, -5}) {
        TScanThreadMachine machine(GetParam());
        AcmeKeys(machine.Fixture());
        machine.Open();
        // Thread 3 instead of the default 0, so that the TerminatedID check below proves the
        // number was carried through and is not just an initial value.
        THiveScrub* thread = machine.NewThread(module, 3);
        EXPECT_EQ(thread->GetThreadsScanModule(), module);
        TScanRecord record;
        record.Attach(*thread);
        ASSERT_TRUE(RunScanThread(thread));
        EXPECT_TRUE(record.Items.empty()) << module;
        EXPECT_EQ(record.Terminations, 1) << module;
        EXPECT_EQ(record.TerminatedID, 3) << module;
    }
}

TEST_P(ScanThreadOnBothMachines, UserIgnoreWordsKeepFindingsBack) {
    TScanThreadMachine machine(GetParam());
    AcmeKeys(machine.Fixture());
    machine.Open();
    // The options hold only a pointer to this list, so it has to stay alive until the thread has
    // ended.
    TStringList words;
    // In capitals on purpose: the file is gone2.exe, so the match has to ignore case. The same
    // value's name, gone3.dll, is missing too, yet it must not turn up in place of the finding
    // that was held back.
    words.Add("GONE2");   // in the file name only
    words.Add("Launch");  // in the key only
    TScanOptions options = machine.Options(hsmCrawlCurrentUser);
    options.IgnoreList = &words;
    THiveScrub* thread = machine.NewThread(options);
    TScanRecord record;
    record.Attach(*thread);
    ASSERT_TRUE(RunScanThread(thread));
    QStringList files;
    for (const TRegistryError& item : record.Items)
        if (item.Key.startsWith(kAcme)) files << item.FileReference.ReferencedFilename;
    files.sort();
    // Three of the five findings of AcmeKeys remain. "Gone Dir" sorts ahead of "Gone\" because a
    // space has a lower code than a backslash.
    EXPECT_EQ(files, QStringList({"C:\\Gone Dir\\run.exe", "C:\\Gone\\gone.dll", "C:\\Gone\\gone.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Machines, ScanThreadOnBothMachines, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "Win64" : "Win32"; });

namespace {

TKeyOwner Owner(TKeyOwnerKind Kind, const QString& Sid, const QString& Account = QString()) {
    TKeyOwner owner;
    owner.Kind = Kind;
    owner.Sid = Sid;
    owner.Account = Account;
    return owner;
}

// Gone and the last four owned keys have the same deleted owner, so any difference in the verdict
// can come only from the key's name. Damaged is of the live-account kind but has a malformed SID.
// Plain gets no owner entry at all.
void OwnerKeys(TMachineFixture& M) {
    M.KeyOwner("HKCU\\Software\\Own\\Gone", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\Broken", Owner(koInvalidAccount, "S-1-5-21-1-2-3-1004", "bad"))
        .KeyOwner("HKCU\\Software\\Own\\Odd", Owner(koUnknownAccount, "S-1-5-21-1-2-3-1005", "odd"))
        .KeyOwner("HKCU\\Software\\Own\\Locked", Owner(koNoSecurity, QString()))
        .KeyOwner("HKCU\\Software\\Own\\Damaged", Owner(koAccount, "S-1-5-x", "nobody"))
        .KeyOwner("HKCU\\Software\\Own\\Alice", Owner(koAccount, "S-1-5-21-1-2-3-1001", "alice"))
        .KeyOwner("HKCU\\Software\\Own\\System Tools", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\Acronis", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\.Default", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\Software", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .Key("HKCU\\Software\\Own\\Plain");
    // Creates the keys themselves under the same paths as the owner entries above. The two lists
    // have to be kept in step when a case is added.
    for (const char* key : {"Gone", "Broken", "Odd", "Locked", "Damaged", "Alice", "System Tools", "Acronis",
                            ".Default", "Software"})
        M.Key(QStringLiteral("HKCU\\Software\\Own\\") + QLatin1String(key));
}

}  // namespace

TEST(ScanThreadOwners, OnThirtyTwoBitWindowsOnlyKeysOwnedByNoAccountAreOwnerless) {
    TScanThreadMachine machine(false);
    OwnerKeys(machine.Fixture());
    machine.Open();
    const TScanRecord record = machine.Run(hsmCrawlCurrentUser);
    QStringList ownerless;
    for (const TRegistryError& item : record.ItemsWithCode(240)) {
        // An ownerless finding concerns the whole key, hence FullKey is set and the value name is
        // empty.
        EXPECT_TRUE(item.FullKey) << item.Key;
        EXPECT_TRUE(item.Entry.isEmpty()) << item.Key;
        // 31 is the length of "HKEY_CURRENT_USER\Software\Own\", so mid leaves just the last part,
        // such as "Gone\". The number has to change together with the prefix.
        if (item.Key.startsWith("HKEY_CURRENT_USER\\Software\\Own\\")) ownerless << item.Key.mid(31);
    }
    ownerless.sort();
    // A deleted, invalid or unknown account; not a key whose security cannot
    // be read, one without an owner, a live account, nor the exempt names.
    EXPECT_EQ(ownerless, QStringList({"Broken\\", "Gone\\", "Odd\\"}));
}

TEST(ScanThreadOwners, OnSixtyFourBitWindowsNoKeyIsOwnerless) {
    TScanThreadMachine machine(true);
    OwnerKeys(machine.Fixture());
    machine.Open();
    const TScanRecord record = machine.Run(hsmCrawlCurrentUser);
    // Looks at the whole crawl, not only at the keys below Own: the same owners that give three
    // findings on 32-bit Windows must give none here.
    EXPECT_TRUE(record.ItemsWithCode(240).empty());
}

namespace {

// A branch of Count keys, each with one value that names an existing file.
void Bulk(TMachineFixture& M, int Count) {
    M.File("C:\\Bulk\\file.txt", "x");
    // The number is padded to three digits, so 7 becomes K007 and the order by name equals the
    // order by number for up to 1000 keys. The test that compares the walk's order depends on
    // this.
    for (int i = 0; i < Count; ++i)
        M.Value(QStringLiteral("HKCU\\Software\\Bulk\\K%1").arg(i, 3, 10, QChar(u'0')), "File",
                "C:\\Bulk\\file.txt");
}

}  // namespace

TEST(ScanThreadProgress, CountsComeAfterAHundredValuesAndEachCarriesOnlyWhatIsNew) {
    TScanThreadMachine machine(true);
    Bulk(machine.Fixture(), 250);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0, entries = 0;
    // These two handlers count what is told one by one, which the sums of the count reports are
    // then held against.
    thread->OnKeyEvent = [&](const QString&) { ++keys; };
    thread->OnEntryEvent = [&](const QString&, const QString&, const QString&) { ++entries; };
    ASSERT_TRUE(RunScanThread(thread));

    // With 250 keys of one value each, a report about every 101 makes two, and the remainder makes
    // at least a third.
    ASSERT_GE(record.Counts.size(), 3u);
    int values = 0, counted = 0;
    for (size_t i = 0; i < record.Counts.size(); ++i) {
        // Each report carries an increase, not a running total, so the sums over the reports are
        // the totals of the run.
        values += record.Counts[i].first;
        counted += record.Counts[i].second;
        // No time passes while the thread works: a report waits for a 101st
        // value or key (the last one comes after the closing pause).
        if (i + 1 < record.Counts.size()) {
            EXPECT_TRUE(record.Counts[i].first == 101 || record.Counts[i].second > 100) << i;
        }
    }
    EXPECT_EQ(values, entries);
    // Every key once, and the closing count step after the analysis: nothing
    // counted goes untold.
    EXPECT_EQ(counted, keys + 1);
    // The last screen update comes before the end.
    ASSERT_GE(record.Order.size(), 2);
    EXPECT_EQ(record.Order.back(), "terminate");
    // back() alone would also pass if the event came twice, so its count is checked as well.
    EXPECT_EQ(record.Order.count("terminate"), 1);
}

// A targeted module's scans count the values they read; the thread's count
// reports tell every one of them: nine history values read once in each of
// the two passes of a 64-bit machine, once on a 32-bit one.
TEST(ScanThreadProgress, ATargetedModulesCountsAreAllTold) {
    for (bool win64 : {true, false}) {
        SCOPED_TRACE(win64);
        TScanThreadMachine machine(win64);
        for (int i = 1; i <= 9; ++i)
            machine.Fixture().Value("HKCU\\Software\\Editor", QStringLiteral("Doc%1").arg(i),
                                    QStringLiteral("C:\\Users\\Me\\Documents\\report%1.doc").arg(i));
        machine.Open();
        THiveScrub* thread = machine.NewThread(hsmMRUsSecond);
        TScanRecord record;
        record.Attach(*thread);
        ASSERT_TRUE(RunScanThread(thread));
        int values = 0;
        for (const auto& count : record.Counts) values += count.first;
        EXPECT_EQ(values, win64 ? 18 : 9);
        // Taken without a filter on the key: the nine Doc values must be the only findings,
        // although the 64-bit machine reads each of them twice.
        EXPECT_EQ(record.Items.size(), 9u) << "the findings of both passes handed on once";
    }
}

TEST(ScanThreadProgress, KeyAndEntryEventsComeBeforeTheCountsThatIncludeThem) {
    TScanThreadMachine machine(true);
    Bulk(machine.Fixture(), 700);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0, entries = 0;
    QStringList walked;
    thread->OnKeyEvent = [&](const QString& Key) {
        ++keys;
        walked << Key;
    };
    thread->OnEntryEvent = [&](const QString&, const QString&, const QString&) { ++entries; };
    int countedKeys = 0, countedValues = 0;
    bool inOrder = true;
    // Adds up the reports and compares the sums with the events seen up to that moment. A single
    // report that runs ahead clears inOrder for good. Reports that lag behind are allowed here;
    // the equality after the run makes sure that they catch up.
    thread->OnUpdateValues = [&](TThread*, const QString&, int Values, int Keys) {
        countedKeys += Keys;
        countedValues += Values;
        // Every key and value counted so far has been told already (the
        // closing step counts one key more).
        if (countedValues > entries || countedKeys > keys + 1) inOrder = false;
    };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(countedValues, entries);
    // In the walk's order, each key once.
    ASSERT_GE(walked.size(), 700);
    // removeDuplicates returns the number of entries it removed. Zero means that no key was told
    // twice, and also that the list is unchanged for the index lookups below.
    EXPECT_EQ(walked.removeDuplicates(), 0);
    // Keys outside the branch may come earlier in the walk, so the comparison starts where K000 is
    // found.
    const qsizetype first = walked.indexOf("HKEY_CURRENT_USER\\Software\\Bulk\\K000\\");
    // indexOf gives -1 when the key is absent, which would shift the comparisons that follow.
    ASSERT_GE(first, 0);
    for (int i = 1; i < 700; ++i)
        EXPECT_EQ(walked[first + i],
                  QStringLiteral("HKEY_CURRENT_USER\\Software\\Bulk\\K%1\\").arg(i, 3, 10, QChar(u'0')));
}

// A crawl's verdicts are worked out in batches by several analyzers at once;
// its findings still come in the order walked, each as one analyzer alone
// would give it, across the batches' seams.
TEST(ScanThreadFindings, ALongCrawlReportsEveryMissingFileInTheOrderWalked) {
    TScanThreadMachine machine(true);
    TMachineFixture& m = machine.Fixture();
    m.File("C:\\Bulk\\file.txt", "x");
    const int count = 1800;  // keys and values: several batches
    QStringList expected;
    const QString many = QStringLiteral("HKEY_CURRENT_USER\\Software\\Many\\");
    // Every seventh key has a value naming a missing file and every eleventh a subkey whose name
    // is one: 258 and 164 of the 1800 keys, 422 findings in all. Where both fall together, as at 0
    // and 77, the value's finding is expected first, because a key's own values come before its
    // subkeys.
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("K%1").arg(i, 4, 10, QChar(u'0'));
        const QString key = "HKCU\\Software\\Many\\" + name;
        const QString gone = QStringLiteral("C:\\Gone\\f%1.exe").arg(i);
        m.Value(key, "File", i % 7 == 0 ? gone : QStringLiteral("C:\\Bulk\\file.txt"));
        if (i % 7 == 0)
            expected << many + name + "\\ | File | " + gone + " | value | 120 | " + gone + " | " + many +
                            name + "\\ | File | 2";
        if (i % 11 == 0) {
            const QString top = QStringLiteral("C:/Gone/k%1.exe").arg(i);
            m.Key(key + "\\" + top);
            expected << many + name + "\\" + top + "\\ |  |  | key | 120 | " + top + " | " + many + name +
                            "\\ |  | 3";
        }
    }
    machine.Open();
    const TScanRecord record = machine.Run(hsmCrawlCurrentUser);
    // Compared unsorted, so a batch handed over out of turn fails the test even when every finding
    // is present.
    EXPECT_EQ(Describe(record.Items, many), expected);
    EXPECT_EQ(record.Terminations, 1);
}

TEST(ScanThreadProgress, ThreadsStartStaggeredByIndexAndModule) {
    TScanThreadMachine machine(true);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentConfig, 2);
    TScanRecord record;
    record.Attach(*thread);
    ASSERT_TRUE(RunScanThread(thread));
    // Index 2 times 102 plus 10 gives 214 ms. The first event must fall from 214 up to, but not
    // including, 264 ms on the virtual clock.
    EXPECT_GE(record.FirstEventAt, 2 * 102 + 10);
    EXPECT_LT(record.FirstEventAt, 2 * 102 + 10 + 50);
}

TEST(ScanThreadEnd, AfterSixHundredSecondsOfAnalysisNothingIsHandedOver) {
    TScanThreadMachine machine(true);
    AcmeKeys(machine.Fixture());
    Bulk(machine.Fixture(), 1000);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0;
    bool timedOut = false;
    // The first key takes ten minutes and a second.
    thread->OnKeyEvent = [&](const QString&) {
        // Moves the clock by 601 s in one step, on the first key only, so the limit is passed
        // while the walk still has more than a thousand keys ahead of it.
        if (++keys == 1) TestClock().Advance((kHiveScrubTimeOutSeconds + 1) * 1000);
    };
    // Takes the place of the recorder's own handler, so it has to count the termination itself.
    // TimedOut is read here, while the thread is still there to be asked; the test does not use
    // the pointer after the run.
    thread->OnTerminate = [&, thread](TThread*, const QString&, int) {
        ++record.Terminations;
        timedOut = thread->TimedOut();
    };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_TRUE(timedOut);
    EXPECT_TRUE(record.Items.empty());
    EXPECT_EQ(record.Terminations, 1);
    // The walk goes on to its end; the keys after the time-out are no longer
    // judged or told (those walked before it still are, in their batch).
    EXPECT_LT(keys, 1000);
}

TEST(ScanThreadEnd, AnAnalysisJustUnderTenMinutesHandsItsFindingsOver) {
    TScanThreadMachine machine(true);
    AcmeKeys(machine.Fixture());
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0;
    // The jump is 598 s, which leaves two seconds for those pauses.
    thread->OnKeyEvent = [&](const QString&) {
        // With the pauses of the thread's last steps (about a second) the
        // whole analysis stays within 600 s.
        if (++keys == 1) TestClock().Advance((kHiveScrubTimeOutSeconds - 2) * 1000);
    };
    ASSERT_TRUE(RunScanThread(thread));
    // The same five findings of AcmeKeys as in the plain crawl: a slow analysis loses nothing as
    // long as it stays within the limit.
    EXPECT_EQ(Describe(record.Items, kAcme).size(), 5);
}

TEST(ScanThreadEnd, KillMidCrawlStopsTheWalkAndHandsNothingOverButStillEnds) {
    TScanThreadMachine machine(true);
    AcmeKeys(machine.Fixture());
    Bulk(machine.Fixture(), 50);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0;
    // The kill comes from inside a key event, so keys that are already walked and waiting to be
    // told must be dropped too. That is why the count below has to be exactly three.
    thread->OnKeyEvent = [&, thread](const QString&) {
        if (++keys == 3) thread->Kill();
    };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_EQ(keys, 3);
    EXPECT_TRUE(record.Items.empty());
    EXPECT_EQ(record.Terminations, 1);
    EXPECT_EQ(record.Order.back(), "terminate");
}

TEST(ScanThreadEnd, AKilledThreadEndsWithoutTheClockMoving) {
    TScanThreadMachine machine(true);
    Bulk(machine.Fixture(), 20);
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    // -1 means not killed yet, as the clock can itself read 0. The check in the handler keeps the
    // time of the first kill only.
    qint64 killedAt = -1;
    thread->OnKeyEvent = [&, thread](const QString&) {
        if (killedAt < 0) {
            killedAt = TestClock().Elapsed();
            thread->Kill();
        }
    };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_EQ(record.Terminations, 1);
    // The 500 ms pause after the analysis ends at once.
    EXPECT_EQ(TestClock().Elapsed(), killedAt);
}

TEST(ScanThreadEnd, ADetachedThreadRunsNoHandlerAgain) {
    TScanThreadMachine machine(true);
    AcmeKeys(machine.Fixture());
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int keys = 0;
    // Kill stops the walk and Detach silences the handlers, the termination handler among them.
    // This is why no termination is recorded here, whereas a thread that is only killed still
    // reports one.
    thread->OnKeyEvent = [&, thread](const QString&) {
        ++keys;
        thread->Kill();
        thread->Detach();
    };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_EQ(keys, 1);
    const int before = record.Order.size();
    EXPECT_EQ(record.Terminations, 0);
    EXPECT_EQ(record.Order.size(), before);
}

TEST(ScanThreadEnd, AHandlerThatThrowsIsReportedAndTheRestGoesOn) {
    TScanThreadMachine machine(true);
    AcmeKeys(machine.Fixture());
    machine.Open();
    THiveScrub* thread = machine.NewThread(hsmCrawlCurrentUser);
    TScanRecord record;
    record.Attach(*thread);
    int offered = 0;
    // Throws on every finding, so the run reaches its end only if each exception is caught around
    // its own call. The counter is raised before the throw and therefore includes the failed
    // calls.
    thread->OnAddNewItem = [&](TThread*, const QString&, const TRegistryError&) {
        ++offered;
        throw std::runtime_error("handler");
    };
    ASSERT_TRUE(RunScanThread(thread));
    // Five findings come from AcmeKeys; the bound is open above because this count is not limited
    // to that branch.
    EXPECT_GE(offered, 5);
    // One trace for each throw. The text has to match the traced message exactly, since count
    // compares whole entries.
    EXPECT_EQ(record.Traces.count("Exception DoOnAddNewItem!"), offered);
    EXPECT_EQ(record.Terminations, 1);
}

TEST(CrawlRootOfModule, NamesTheFiveRoots) {
    EXPECT_EQ(CrawlRootOfModule(100), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(CrawlRootOfModule(101), "HKEY_CURRENT_USER");
    EXPECT_EQ(CrawlRootOfModule(102), "HKEY_CURRENT_CONFIG");
    EXPECT_EQ(CrawlRootOfModule(103), "HKEY_USERS");
    EXPECT_EQ(CrawlRootOfModule(104), "HKEY_CLASSES_ROOT");
    // 99 and 105 are the direct neighbours of the valid range 100 to 104, which catches a bound
    // that is off by one.
    for (int other : {99, 105, 13, 0}) EXPECT_EQ(CrawlRootOfModule(other), QString()) << other;
}
