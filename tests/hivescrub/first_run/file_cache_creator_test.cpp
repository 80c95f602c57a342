// The file-cache thread: which files of a drive it lists, how it hands them
// over, its time budget on the virtual clock, and how it is stopped.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <thread>

#include "hivescrub/file_cache_creator.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "platform/win_file_types.h"
#include "qstring_print.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

// Lists a folder on the calling (main) thread as the thread would, with the
// thread's start set ElapsedMs back on the clock.
class TFileCacheCreatorTestAccess {
public:
    // The creator is made directly and never started, so the unique_ptr owns and frees it. A
    // started one frees itself and must not be held this way.
    static QStringList ListAt(const QString& Dir, DWORD ElapsedMs) {
        auto creator = std::make_unique<TFileCacheCreator>(Dir);
        QStringList found;
        creator->OnAddFiles = [&found](TThread*, const TStringList& Files) {
            for (int i = 0; i < Files.Count(); ++i) found << Files[i];
        };
        // The unsigned subtraction wraps if ElapsedMs is larger than the tick count, and a later
        // unsigned difference still gives ElapsedMs. On a standing clock the whole listing sees
        // this one elapsed time.
        creator->FScanStarted = GetTickCount() - ElapsedMs;
        creator->FLastUpdate = GetTickCount();
        creator->ListFolder(Dir, 1);
        // ListFolder hands over full batches only, so up to 100 names can still be waiting.
        // Without this call a short listing would come back empty.
        if (!creator->FFiles.IsEmpty()) creator->HandOverBatch();
        found.sort();
        return found;
    }
};

namespace {

// What a run handed over, in order: "files:N", "screen", "terminate".
struct TCacheRecord {
    QStringList Files;
    QStringList Order;
    // Handler calls made on a thread other than the main one; it has to stay 0. A plain int will
    // do because the handlers are expected on the main thread.
    int OffMainThread = 0;
    // Runs in the add-files handler, after the batch is recorded.
    std::function<void(TFileCacheCreator&, int Batch)> OnBatch;
    // Raised before OnBatch is called, so the first batch is number 1.
    int Batches = 0;

    // The handlers capture this record by address. It has to stay in place until the thread has
    // ended, which RunCreator ensures by waiting before it returns.
    void Attach(TFileCacheCreator& Creator) {
        Creator.OnAddFiles = [this](TThread* Sender, const TStringList& Batch) {
            if (!IsMainThread()) ++OffMainThread;
            for (int i = 0; i < Batch.Count(); ++i) Files << Batch[i];
            Order << QStringLiteral("files:%1").arg(Batch.Count());
            ++Batches;
            // Runs last in the handler, so a kill or a clock advance made here finds the current
            // batch already recorded. The cast holds because Attach sets this handler on a
            // TFileCacheCreator.
            if (OnBatch) OnBatch(*static_cast<TFileCacheCreator*>(Sender), Batches);
        };
        Creator.OnScreenUpdate = [this](TThread*) {
            if (!IsMainThread()) ++OffMainThread;
            Order << QStringLiteral("screen");
        };
        Creator.OnTerminate = [this](TThread*) {
            if (!IsMainThread()) ++OffMainThread;
            Order << QStringLiteral("terminate");
        };
    }
};

// Starts a thread on Dir and serves it on this thread until it has freed itself.
TCacheRecord RunCreator(const QString& Dir, std::function<void(TFileCacheCreator&, int)> OnBatch = {}) {
    TCacheRecord record;
    record.OnBatch = std::move(OnBatch);
    TFileCacheCreator* creator = TFileCacheCreator::Create(Dir);
    record.Attach(*creator);
    // Taken before Start, since the thread may free the creator as soon as it has run. The shared
    // signal outlives it, and the raw pointer must not be used after the wait.
    const std::shared_ptr<TThreadEndSignal> end = creator->EndSignal();
    creator->Start();
    end->Wait();
    // Sorted so that tests can compare paths without relying on the order in which folders are
    // walked. Order keeps the sequence of the calls.
    record.Files.sort();
    return record;
}

QStringList Numbered(const QString& Folder, int Count, const QString& Extension) {
    QStringList paths;
    for (int i = 0; i < Count; ++i)
        paths << QStringLiteral("%1\\f%2%3").arg(Folder).arg(i, 3, 10, QLatin1Char('0')).arg(Extension);
    return paths;
}

// Tests put their files on the machine first, then call Open, then run a creator. GoogleTest
// builds a new object for each test, so no files carry over from one to the next.
class FileCacheCreatorTest : public ::testing::Test {
protected:
    TMachineFixture& Fixture() { return FFixture; }
    // A failed ASSERT leaves this function only; the calling test goes on after it.
    void Open() { ASSERT_NE(FFixture.Open(), nullptr); }
    void Files(const QStringList& Paths) {
        for (const QString& path : Paths) FFixture.File(path, "MZ");
    }

    FileCacheCreatorTest() { FFixture.Windows7().Drive('D', DRIVE_FIXED); }

private:
    TMachineFixture FFixture;
};

TEST_F(FileCacheCreatorTest, ListsProgramFilesAndPassesOverStoresAndTemporaryFolders) {
    struct TRow {
        const char* Path;
        bool Listed;
    };
    // Each file gets the same content, so the name and the folders above it decide. The last
    // extension counts: tool.exe.txt is not listed. Folder words also match inside longer names,
    // as in "Copy of Tool" or "Templates".
    const TRow rows[] = {
        {"D:\\Apps\\Tool\\Tool.EXE", true},
        {"D:\\Apps\\Tool\\run.log", true},
        {"D:\\Apps\\Tool\\readme.txt", false},
        {"D:\\Apps\\Tool\\tool.exe.txt", false},
        {"D:\\Apps\\Tool\\Plug\\Deep\\plug.dll", true},
        {"D:\\Temp\\setup.exe", false},
        {"D:\\Apps\\Templates\\t.exe", false},
        {"D:\\Backup\\old.exe", false},
        {"D:\\Apps\\Back Up\\x.dll", false},
        {"D:\\Apps\\Copy of Tool\\x.exe", false},
        {"D:\\Archive\\x.exe", false},
        {"D:\\Apps\\Cache\\x.dll", false},
        {"D:\\Apps\\Uninstall$\\x.dll", false},
        // The system stores, by name, wherever they are.
        {"D:\\Recycler\\x.exe", false},
        {"D:\\Recycled\\x.exe", false},
        {"D:\\DLLCache\\x.dll", false},
        {"D:\\System Volume Information\\x.exe", false},
        {"D:\\Apps\\WUTemp\\x.exe", false},
        {"D:\\Apps\\Installer\\x.exe", false},
        {"D:\\Apps\\$hf_mig$\\x.exe", false},
        {"D:\\Apps\\InstallShield Installation Information\\x.exe", false},
        {"D:\\Apps\\ServicePackFiles\\x.exe", false},
        {"D:\\Apps\\SoftwareDistribution\\x.exe", false},
        {"D:\\Apps\\RegisteredPackages\\x.exe", false},
        // A name that only begins like a store is listed.
        {"D:\\Apps\\Installers\\x.exe", true},
    };
    QStringList expected;
    for (const TRow& row : rows) {
        Fixture().File(QString::fromLatin1(row.Path), "MZ");
        // Paths are handed over in lower case, whatever the spelling on the drive: Tool.EXE is
        // expected as d:\apps\tool\tool.exe.
        if (row.Listed) expected << QString::fromLatin1(row.Path).toLower();
    }
    const QStringList masks = {"exe", "dll", "ocx", "vcx", "msc", "sys", "cmd", "vbs",
                               "bat", "drv", "inf", "ini", "hlp", "chm", "cpl", "log"};
    for (const QString& mask : masks) {
        // The upper-case extension shows that the masks match without regard to case.
        const QString path = QStringLiteral("D:\\Masks\\Name.") + mask.toUpper();
        Fixture().File(path, "MZ");
        expected << path.toLower();
    }
    Open();
    expected.sort();

    const TCacheRecord record = RunCreator(QStringLiteral("d:\\"));
    EXPECT_EQ(record.Files, expected);
    EXPECT_EQ(record.Order.last(), "terminate");
    // Together with the check before it, this means the end is reported once and no batch follows
    // it.
    EXPECT_EQ(record.Order.count("terminate"), 1);
    EXPECT_EQ(record.OffMainThread, 0);
}

TEST(FileCacheMayBeAdded, RefusesStoresAlwaysAndTemporaryFoldersOnRequest) {
    struct TRow {
        const char* Data;
        bool WithTemp;
        bool WithoutTemp;
    };
    // Path checks differ from the walk's check of single folder names: a file below
    // softwaredistribution\wutemp is accepted here when temporary folders are allowed, while the
    // walk enters neither folder. A word inside a folder name is enough to refuse, as "webcache"
    // shows, and the last row shows that case does not matter.
    const TRow rows[] = {
        {"c:\\program files\\app\\app.exe", true, true},
        {"c:\\windows\\temp\\a.exe", true, false},
        {"c:\\windows\\softwaredistribution\\wutemp\\a.exe", true, false},
        {"c:\\windows\\system32\\dllcache\\a.dll", false, false},
        {"c:\\$recycle.bin\\a.exe", false, false},
        {"c:\\recycler\\a.exe", false, false},
        {"c:\\windows\\$ntuninstallkb1$\\a.dll", false, false},
        {"c:\\windows\\servicepackfiles\\a.dll", false, false},
        {"c:\\system volume information\\a.exe", false, false},
        {"c:\\app\\uninstall$\\a.exe", false, false},
        {"c:\\app\\backup\\a.exe", false, false},
        {"c:\\app\\archive\\a.exe", false, false},
        {"c:\\app\\webcache\\a.exe", false, false},
        {"C:\\Windows\\Temp\\A.EXE", true, false},
    };
    for (const TRow& row : rows) {
        const QString data = QString::fromLatin1(row.Data);
        EXPECT_EQ(FileCacheMayBeAdded(data, true), row.WithTemp) << data;
        EXPECT_EQ(FileCacheMayBeAdded(data, false), row.WithoutTemp) << data;
    }
}

TEST(FileCacheSkippedFolderName, TheElevenStoresInAnyCase) {
    for (const char* name : {"DLLCache", "Recycler", "Recycled", "System volume information", "WUTemp",
                             "installer", "$hf_mig$", "installshield installation information",
                             "ServicepackFiles", "softwaredistribution", "RegisteredPackages"}) {
        const QString text = QString::fromLatin1(name);
        EXPECT_TRUE(FileCacheSkippedFolderName(text)) << text;
        EXPECT_TRUE(FileCacheSkippedFolderName(text.toUpper())) << text;
        // One letter more and the name is no longer a store, so the whole name is compared and not
        // just its beginning. "installers" is thus an ordinary folder.
        EXPECT_FALSE(FileCacheSkippedFolderName(text + u's')) << text;
    }
}

TEST_F(FileCacheCreatorTest, HandsOverEachBatchOfMoreThanOneHundredAtOnce) {
    struct TRow {
        int Files;
        QStringList Order;
    };
    // A batch goes out when it holds more than 100 files, so at 101. 150 files make 101 and a rest
    // of 49; 202 make two full batches with no empty one after them; no files means no hand-over
    // at all.
    const TRow rows[] = {
        {100, {"files:100", "terminate"}},
        {101, {"files:101", "terminate"}},
        {150, {"files:101", "files:49", "terminate"}},
        {202, {"files:101", "files:101", "terminate"}},
        {0, {"terminate"}},
    };
    int drive = 0;
    for (const TRow& row : rows) {
        const QString root = QStringLiteral("D:\\Run%1").arg(drive++);
        // The row with 0 files creates nothing below its root, so the folder is made explicitly.
        // Otherwise that row would test a missing folder instead of an empty one.
        Fixture().Folder(root);
        Files(Numbered(root + QStringLiteral("\\Lib"), row.Files, QStringLiteral(".dll")));
    }
    Open();
    // Counts from 0 again so that each row finds the folder made for it above.
    drive = 0;
    for (const TRow& row : rows) {
        const TCacheRecord record = RunCreator(QStringLiteral("d:\\run%1").arg(drive++));
        EXPECT_EQ(record.Order, row.Order) << row.Files;
        EXPECT_EQ(record.Files.size(), row.Files);
    }
}

TEST_F(FileCacheCreatorTest, TheBudgetPassesOverDeepFoldersFirst) {
    // A file in every folder of a chain eight deep: the drive's root is depth 1.
    QString folder = QStringLiteral("D:");
    // Builds D:\at1.exe, D:\d2\at2.exe, D:\d2\d3\at3.exe and so on, so the name of each file tells
    // its depth.
    for (int depth = 1; depth <= 8; ++depth) {
        if (depth > 1) folder += QStringLiteral("\\d%1").arg(depth);
        Fixture().File(folder + QStringLiteral("\\at%1.exe").arg(depth), "MZ");
    }
    Open();
    struct TRow {
        DWORD ElapsedMs;
        int DeepestListed;  // 0: none
    };
    // The limit drops at 6, 12 and 18 seconds, and the exact millisecond belongs to the later
    // step: 5999 still reaches all eight levels, 6000 only five. From 18000 on not even the root's
    // own file is listed.
    const TRow rows[] = {
        {0, 8}, {5999, 8}, {6000, 5}, {11999, 5}, {12000, 3}, {17999, 3}, {18000, 0}, {60000, 0},
    };
    for (const TRow& row : rows) {
        const QStringList found = TFileCacheCreatorTestAccess::ListAt(QStringLiteral("d:\\"), row.ElapsedMs);
        QStringList expected;
        QString path = QStringLiteral("d:");
        // With DeepestListed 0 the loop does not run, and an empty listing is expected.
        for (int depth = 1; depth <= row.DeepestListed; ++depth) {
            if (depth > 1) path += QStringLiteral("\\d%1").arg(depth);
            expected << path + QStringLiteral("\\at%1.exe").arg(depth);
        }
        expected.sort();
        EXPECT_EQ(found, expected) << row.ElapsedMs;
    }
}

TEST_F(FileCacheCreatorTest, TimePassesOnlyAsTheClockMoves) {
    for (int folder = 0; folder < 4; ++folder)
        Files(Numbered(QStringLiteral("D:\\Apps\\A%1").arg(folder), 120, QStringLiteral(".exe")));
    Open();
    // Standing clock: everything is listed however long the host takes.
    const TCacheRecord all = RunCreator(QStringLiteral("d:\\"));
    // Four folders of 120 files each.
    EXPECT_EQ(all.Files.size(), 480);
    EXPECT_EQ(all.Order.count("screen"), 0);

    // Eighteen seconds pass during the first hand-over: nothing more is listed.
    const TCacheRecord cut = RunCreator(QStringLiteral("d:\\"), [](TFileCacheCreator&, int Batch) {
        if (Batch == 1) TestClock().Advance(18000);
    });
    // The 19 files left in the first folder are dropped as well, so no rest batch follows. The
    // screen update is due because more than six seconds have passed, and the end is still
    // reported.
    EXPECT_EQ(cut.Order, QStringList({"files:101", "screen", "terminate"}));
}

TEST_F(FileCacheCreatorTest, ScreenUpdatesComeAtMostEverySixSeconds) {
    Files(Numbered(QStringLiteral("D:\\Apps"), 300, QStringLiteral(".dll")));
    Open();
    struct TRow {
        DWORD AdvanceMs;
        int Screens;
    };
    // 300 files make batches of 101, 101 and 98, and the clock moves once, during the first. 11999
    // ms still bring one update, not two, as missed ones are not made up for. The files lie at
    // depth 2, within the five levels allowed until 12 seconds, so all 300 arrive.
    for (const TRow& row : {TRow{5999, 0}, TRow{6000, 1}, TRow{11999, 1}}) {
        const TCacheRecord record = RunCreator(QStringLiteral("d:\\"), [&row](TFileCacheCreator&, int Batch) {
            if (Batch == 1) TestClock().Advance(row.AdvanceMs);
        });
        EXPECT_EQ(record.Order.count("screen"), row.Screens) << row.AdvanceMs;
        EXPECT_EQ(record.Files.size(), 300) << row.AdvanceMs;
    }
}

TEST_F(FileCacheCreatorTest, LinksAndJunctionsAreNotEntered) {
    Fixture()
        .File("D:\\Apps\\App\\app.exe", "MZ")
        .File("C:\\Elsewhere\\else.exe", "MZ")
        .Link("D:\\Apps\\App\\Loop", "D:\\Apps")
        .Link("D:\\Apps\\Junction", "C:\\Elsewhere")
        .LinkOutside("D:\\Apps\\Host");
    Fixture().WriteOutside(QStringLiteral("host.exe"), "MZ");
    Open();
    const TCacheRecord record = RunCreator(QStringLiteral("d:\\"));
    // Entering Loop would list app.exe again under a longer path, and entering Junction would add
    // else.exe. A single path rules out both.
    EXPECT_EQ(record.Files, QStringList({"d:\\apps\\app\\app.exe"}));
    EXPECT_EQ(record.Order.last(), "terminate");
}

TEST_F(FileCacheCreatorTest, AMissingFolderEndsAtOnce) {
    Open();
    const TCacheRecord record = RunCreator(QStringLiteral("q:\\"));
    // The end is reported as usual, without an empty batch before it.
    EXPECT_EQ(record.Order, QStringList({"terminate"}));
}

TEST_F(FileCacheCreatorTest, KilledInAHandOverItStopsListingAndStillEnds) {
    for (int folder = 0; folder < 6; ++folder)
        Files(Numbered(QStringLiteral("D:\\Apps\\A%1").arg(folder), 120, QStringLiteral(".exe")));
    Open();
    const TCacheRecord record = RunCreator(QStringLiteral("d:\\"), [](TFileCacheCreator& Creator, int Batch) {
        if (Batch == 1) Creator.Kill();
    });
    // Of 720 files just the first 101 arrive, with no rest batch. Kill alone leaves the handlers
    // in place, so the end is still reported, unlike after Detach in the next test.
    EXPECT_EQ(record.Order, QStringList({"files:101", "terminate"}));
}

// The analyzer's way out: kill and detach each running thread, then wait for
// its end while serving its calls. No handler runs after the detach.
TEST_F(FileCacheCreatorTest, DetachedThreadsRunNoHandlerAndEnd) {
    // 1200 files are at least eleven full batches for each thread, so none is near its end when
    // the few hand-overs below have been served.
    for (int folder = 0; folder < 8; ++folder)
        Files(Numbered(QStringLiteral("D:\\Apps\\A%1").arg(folder), 150, QStringLiteral(".dll")));
    Open();
    // The rounds serve at least 0, 2 and 4 hand-overs, counted over all four threads together,
    // before stopping them.
    for (int wait = 0; wait < 3; ++wait) {
        std::vector<TFileCacheCreator*> creators;
        std::vector<std::shared_ptr<TThreadEndSignal>> ends;
        int handlersAfterDetach = 0;
        bool detached = false;
        int batches = 0;
        for (int i = 0; i < 4; ++i) {
            TFileCacheCreator* creator = TFileCacheCreator::Create(QStringLiteral("d:\\"));
            creator->OnAddFiles = [&](TThread*, const TStringList&) {
                ++batches;
                if (detached) ++handlersAfterDetach;
            };
            creator->OnScreenUpdate = [&](TThread*) {
                if (detached) ++handlersAfterDetach;
            };
            // Counts without looking at the flag, since no thread should report its end in this
            // test, before the detach or after it.
            creator->OnTerminate = [&](TThread*) { ++handlersAfterDetach; };
            creators.push_back(creator);
            ends.push_back(creator->EndSignal());
        }
        for (TFileCacheCreator* creator : creators) creator->Start();
        // 0: at once; 1 and 2: after some hand-overs were served.
        while (wait > 0 && batches < wait * 2) CheckSynchronize();
        // This must come before the waits, because a thread that has ended has freed its creator
        // and the pointers would dangle. Handlers run on this thread, so none can slip in between
        // Kill and Detach.
        for (TFileCacheCreator* creator : creators) {
            creator->Kill();
            creator->Detach();
        }
        detached = true;
        // The handlers refer to locals of this round, so each thread has to end before the round
        // does.
        for (const auto& end : ends) end->Wait();
        EXPECT_EQ(handlersAfterDetach, 0) << wait;
        // Served calls still waiting would find no handler either.
        CheckSynchronize();
        EXPECT_EQ(handlersAfterDetach, 0) << wait;
    }
}

}  // namespace
