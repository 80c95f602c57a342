/*
 * Checks that delayed file saves are merged, withdrawn or flushed so that the newest text of a
 * file is what stays on disk. The fixture joins a simulated machine that has a folder C:\Data, a
 * saver, and a log fed by the saver's write callback. Tests queue saves, move the test clock past
 * the 300 ms delay, wait on the log for the saver's thread and read the files back. Finish writes
 * what is still queued and stops the thread, so final counts are taken after it. The last test
 * goes through the global saver instead of the fixture's own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/fast_ini_saver.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

// Records the writes of a saver; waits for them (a real wait only bounds a failing test).
class TWriteLog {
public:
    // The callback captures this, so the log has to outlive the saver's last write. It can arrive
    // on the saver's thread, hence the lock around each use of FWrites.
    void Attach(TFastIniSaver& Saver) {
        Saver.OnFileWritten = [this](const QString& FileName, bool Written) {
            std::lock_guard lock(FLock);
            // Keeps only the last path part: C:\Data\a.dat is logged as a.dat, the form CountOf
            // compares, case included.
            FWrites.push_back({FileName.section(u'\\', -1), Written});
            FChanged.notify_all();
        };
    }
    // Count is the total since Attach, not since the last call, so waiting for a second write
    // takes 2. Failed writes count too. Gives false if 20 real seconds pass first.
    bool WaitForWrites(std::size_t Count) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FWrites.size() >= Count; });
    }
    std::size_t Count() {
        std::lock_guard lock(FLock);
        return FWrites.size();
    }
    int CountOf(const QString& Name) {
        std::lock_guard lock(FLock);
        return int(
            std::count_if(FWrites.begin(), FWrites.end(), [&](const auto& w) { return w.first == Name; }));
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::pair<QString, bool>> FWrites;
};

class FastIniSaverTest : public testing::Test {
protected:
    // The saver is left unstarted: a test that needs the thread calls Start itself.
    void SetUp() override {
        FMachine.Folder(QStringLiteral("C:\\Data"));
        FMachine.Open();
        FLog.Attach(FSaver);
    }
    // FLog is declared after FSaver and so destroyed before it; finishing here keeps a late
    // callback from reaching a dead log.
    void TearDown() override { FSaver.Finish(); }

    static QString Path(const QString& Name) { return QStringLiteral("C:\\Data\\") + Name; }
    // The marker tells a file that was never created from one that is empty.
    QByteArray Contents(const QString& Name) const {
        return FMachine.HostExists(Path(Name)) ? FMachine.ReadHost(Path(Name)) : QByteArray("<missing>");
    }

    TMachineFixture FMachine;
    TFastIniSaver FSaver;
    TWriteLog FLog;
};

TEST_F(FastIniSaverTest, MergesABurstIntoOneWriteOfTheNewestText) {
    FSaver.Start();
    FSaver.Save(Path("a.dat"), "one", true);
    TestClock().Advance(50);
    FSaver.Save(Path("a.dat"), "two", true);
    TestClock().Advance(50);
    // Age counts from the first Save: 50 + 50 + 200 = 300 is not past the limit, 301 is. If each
    // Save restarted the delay, the request would be only 201 ms old at the end and stay queued.
    FSaver.Save(Path("a.dat"), "three", true);
    EXPECT_EQ(FSaver.QueuedCount(), 1);
    TestClock().Advance(200);  // 300 ms: not yet older than the delay
    EXPECT_EQ(FSaver.QueuedCount(), 1);
    EXPECT_EQ(Contents("a.dat"), "<missing>");
    TestClock().Advance(1);
    ASSERT_TRUE(FLog.WaitForWrites(1));
    EXPECT_EQ(Contents("a.dat"), "three");
    TestClock().Advance(1000);
    FSaver.Finish();
    EXPECT_EQ(FLog.CountOf("a.dat"), 1);
}

TEST_F(FastIniSaverTest, EachFileWaitsForItsOwnFirstRequest) {
    FSaver.Start();
    FSaver.Save(Path("a.dat"), "a", true);
    TestClock().Advance(200);
    FSaver.Save(Path("b.dat"), "b", true);
    FSaver.Save(Path("A.DAT"), "a2", true);  // the same file: keeps its age
    EXPECT_EQ(FSaver.QueuedCount(), 2);
    // a.dat is now 200 + 101 = 301 ms old and due, b.dat only 101. Had the A.DAT save reset the
    // age, neither would be written.
    TestClock().Advance(101);
    ASSERT_TRUE(FLog.WaitForWrites(1));
    EXPECT_EQ(Contents("a.dat"), "a2");
    EXPECT_EQ(FSaver.QueuedCount(), 1);
    EXPECT_EQ(Contents("b.dat"), "<missing>");
    TestClock().Advance(200);
    ASSERT_TRUE(FLog.WaitForWrites(2));
    EXPECT_EQ(Contents("b.dat"), "b");
}

TEST_F(FastIniSaverTest, ImmediateSaveWithdrawsTheQueuedRequest) {
    FSaver.Start();
    FSaver.Save(Path("a.dat"), "old", true);
    FSaver.Save(Path("a.dat"), "new", false);
    EXPECT_EQ(FSaver.QueuedCount(), 0);
    EXPECT_EQ(Contents("a.dat"), "new");
    // A request that had survived would come due here and put "old" back over "new".
    TestClock().Advance(1000);
    FSaver.Finish();
    EXPECT_EQ(Contents("a.dat"), "new");
    EXPECT_EQ(FLog.CountOf("a.dat"), 1);
}

TEST_F(FastIniSaverTest, RemovedRequestIsNeverWritten) {
    // Without Start no thread can take the request before it is removed. The differing case of the
    // two names below shows that paths match regardless of case.
    FSaver.Save(Path("a.dat"), "old", true);
    EXPECT_TRUE(FSaver.RemoveRequest(Path("A.dat")));
    EXPECT_FALSE(FSaver.RemoveRequest(Path("a.dat")));
    FSaver.Finish();
    EXPECT_EQ(Contents("a.dat"), "<missing>");
}

TEST_F(FastIniSaverTest, FinishWritesYoungRequestsBeforeReturning) {
    FSaver.Start();
    FSaver.Save(Path("a.dat"), "a", true);
    FSaver.Save(Path("b.dat"), "b", true);
    // At 5 ms nothing is due, so only Finish can have written the files.
    TestClock().Advance(5);
    FSaver.Finish();
    EXPECT_EQ(Contents("a.dat"), "a");
    EXPECT_EQ(Contents("b.dat"), "b");
    EXPECT_EQ(FSaver.QueuedCount(), 0);
    EXPECT_FALSE(FSaver.Running());
}

TEST_F(FastIniSaverTest, SaveAfterFinishWritesAtOnce) {
    FSaver.Start();
    FSaver.Finish();
    // The last argument asks for queueing, but a finished saver has no thread left to serve a
    // queue.
    FSaver.Save(Path("a.dat"), "late", true);
    EXPECT_EQ(FSaver.QueuedCount(), 0);
    EXPECT_EQ(Contents("a.dat"), "late");
}

TEST_F(FastIniSaverTest, TicketsTellWrittenFailedAndReplaced) {
    auto first = std::make_shared<TIniSaveTicket>();
    auto second = std::make_shared<TIniSaveTicket>();
    auto lost = std::make_shared<TIniSaveTicket>();
    FSaver.Save(Path("a.dat"), "1", true, ieDefault, first);
    FSaver.Save(Path("a.dat"), "2", true, ieDefault, second);
    // The folder "gone" is never created, which makes this write fail.
    FSaver.Save(Path("gone\\b.dat"), "b", true, ieDefault, lost);
    FSaver.Finish();
    EXPECT_EQ(first->State, issReplaced);
    EXPECT_EQ(second->State, issWritten);
    EXPECT_EQ(lost->State, issFailed);  // dropped without a message, but the store can tell
    EXPECT_NE(lost->Error, 0u);
    EXPECT_EQ(Contents("gone\\b.dat"), "<missing>");
}

TEST_F(FastIniSaverTest, NewerImmediateTextWinsOverARequestAlreadyTaken) {
    std::mutex lock;
    std::condition_variable changed;
    bool taken = false, go = false;
    // Parks the saver's thread after it has taken the request and before it writes, the moment in
    // which an immediate save could be overwritten by older text.
    FSaver.OnBeforeWrite = [&](const QString&) {
        std::unique_lock l(lock);
        taken = true;
        changed.notify_all();
        changed.wait(l, [&] { return go; });
    };
    // The hook holds this body's locals: however the body ends, it is let go
    // and the saver finished before they go, so that TearDown never runs it.
    struct TReleaseHook {
        TFastIniSaver& Saver;
        std::mutex& Lock;
        std::condition_variable& Changed;
        bool& Go;
        ~TReleaseHook() {
            {
                // The mutex must be free again before Finish: the hook needs it to wake up, and
                // Finish waits for the hook's write to end.
                std::lock_guard l(Lock);
                Go = true;
            }
            Changed.notify_all();
            Saver.Finish();
            Saver.OnBeforeWrite = nullptr;
        }
    } release{FSaver, lock, changed, go};
    FSaver.Start();
    FSaver.Save(Path("a.dat"), "queued", true);
    TestClock().Advance(301);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(20), [&] { return taken; }));
    }
    // Runs while go is still false, so it has to complete without waiting for the parked request.
    ASSERT_TRUE(FSaver.WriteNow(Path("a.dat"), "immediate", ieDefault));
    {
        std::lock_guard l(lock);
        go = true;
    }
    changed.notify_all();
    FSaver.Finish();
    EXPECT_EQ(Contents("a.dat"), "immediate");
    // The one logged write is the immediate one; the parked request is dropped once released.
    EXPECT_EQ(FLog.CountOf("a.dat"), 1);
}

// Many queued and immediate saves of a few files while the thread writes;
// run under ThreadSanitizer too. The last text of each file must be the one kept.
TEST_F(FastIniSaverTest, RaceOfQueuedAndImmediateSavesKeepsTheNewestText) {
    FSaver.Start();
    const QStringList names = {"a.dat", "b.dat", "c.dat"};
    QMap<QString, QByteArray> last;
    for (int i = 0; i < 300; ++i) {
        const QString& name = names[i % 3];
        const QByteArray text = QByteArray::number(i);
        // 7 and 3 share no factor, so each file gets both kinds of save: 0 writes a.dat at once, 7
        // b.dat, 14 c.dat. The last three saves, 297 to 299, are all queued.
        if (i % 7 == 0)
            FSaver.WriteNow(Path(name), QString::fromLatin1(text), ieDefault);
        else
            FSaver.Save(Path(name), QString::fromLatin1(text), true);
        last[name] = text;
        // Five rounds add 160 + 4 * 3 = 172 ms, so requests come due in the middle of the loop and
        // the thread competes with the saves.
        TestClock().Advance(i % 5 == 0 ? 160 : 3);
    }
    FSaver.Finish();
    for (const QString& name : names) EXPECT_EQ(Contents(name), last[name]) << name.toStdString();
}

// Uses no fixture, as the global saver is the one under test. The first check needs the pointer to
// be null, so a test that starts the global saver must also finish it.
TEST(FastIniSaverGlobal, StartsAndFinishesExplicitly) {
    TMachineFixture machine;
    machine.Folder(QStringLiteral("C:\\Data"));
    machine.Open();
    EXPECT_EQ(FastIniSaver.load(), nullptr);
    StartFastIniSaver();
    ASSERT_NE(FastIniSaver.load(), nullptr);
    FastIniSaver.load()->Save(QStringLiteral("C:\\Data\\a.dat"), "queued", true);
    EXPECT_TRUE(WriteIniText(QStringLiteral("C:\\Data\\b.dat"), QStringLiteral("now"), ieDefault));
    // Has to run while the machine still exists, since the queued a.dat is written here.
    FinishFastIniSaver();
    EXPECT_EQ(FastIniSaver.load(), nullptr);
    EXPECT_EQ(machine.ReadHost(QStringLiteral("C:\\Data\\a.dat")), "queued");
    EXPECT_EQ(machine.ReadHost(QStringLiteral("C:\\Data\\b.dat")), "now");
}

}  // namespace
