#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "hivescrub/threaded_reg_iterator.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/detected_machine.h"
#include "support/test_env.h"

namespace {

// Keys and the threads they were reported on; the worker side locks its own list.
struct TThreadLog {
    std::mutex Lock;
    QStringList DirectKeys, SyncKeys, DirectEntries, SyncEntries;
    std::vector<DWORD> DirectThreads, SyncThreads;
    int DoneDirect = 0, DoneSync = 0;
    DWORD DoneDirectThread = 0, DoneSyncThread = 0;
};

void Attach(TThreadedRegIterator& Walker, TThreadLog& Log) {
    Walker.OnKey = [&Log](const QString& Key) {
        std::lock_guard lock(Log.Lock);
        Log.DirectKeys << Key;
        Log.DirectThreads.push_back(GetCurrentThreadId());
    };
    Walker.OnKey_Sync = [&Log](const QString& Key) {
        Log.SyncKeys << Key;
        Log.SyncThreads.push_back(GetCurrentThreadId());
    };
    Walker.OnEntryEx = [&Log](const QString& Key, const QString& Entry, const QString& Value, const QString&,
                              TMatchedData, DWORD) {
        std::lock_guard lock(Log.Lock);
        Log.DirectEntries << Key + Entry + u'=' + Value;
        Log.DirectThreads.push_back(GetCurrentThreadId());
    };
    Walker.OnEntryEx_Sync = [&Log](const QString& Key, const QString& Entry, const QString& Value,
                                   const QString&, TMatchedData, DWORD) {
        Log.SyncEntries << Key + Entry + u'=' + Value;
        Log.SyncThreads.push_back(GetCurrentThreadId());
    };
    Walker.OnDone = [&Log](TThreadedRegIterator*) {
        std::lock_guard lock(Log.Lock);
        ++Log.DoneDirect;
        Log.DoneDirectThread = GetCurrentThreadId();
    };
    Walker.OnDone_Sync = [&Log](TThreadedRegIterator*) {
        ++Log.DoneSync;
        Log.DoneSyncThread = GetCurrentThreadId();
    };
}

TEST(TThreadedRegIterator, SynchronisedHandlersRunOnTheMainThreadAndDirectOnesOnTheWorker) {
    TDetectedMachine machine;
    machine.Fixture()
        .Value("HKCU\\Software\\Acme\\One", "Path", "C:\\one.exe")
        .Value("HKCU\\Software\\Acme\\Two", "Path", "C:\\two.exe");
    machine.Open();
    TThreadLog log;
    {
        TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpStringValues});
        Attach(walker, log);
        walker.StartIteration("HKEY_CURRENT_USER\\Software\\Acme", rsBothViews);
        walker.WaitFor();  // serves the synchronised calls
        EXPECT_EQ(walker.StartResult(), 0);
        EXPECT_EQ(walker.ThreadID() == GetCurrentThreadId(), false);
        for (DWORD id : log.DirectThreads) EXPECT_EQ(id, walker.ThreadID());
        EXPECT_EQ(log.DoneDirectThread, walker.ThreadID());
    }
    const QStringList keys = {"HKEY_CURRENT_USER\\Software\\Acme\\",
                              "HKEY_CURRENT_USER\\Software\\Acme\\One\\",
                              "HKEY_CURRENT_USER\\Software\\Acme\\Two\\"};
    EXPECT_EQ(log.SyncKeys, keys);
    EXPECT_EQ(log.DirectKeys, keys);
    const QStringList entries = {"HKEY_CURRENT_USER\\Software\\Acme\\One\\Path=C:\\one.exe",
                                 "HKEY_CURRENT_USER\\Software\\Acme\\Two\\Path=C:\\two.exe"};
    EXPECT_EQ(log.SyncEntries, entries);
    EXPECT_EQ(log.DirectEntries, entries);
    for (DWORD id : log.SyncThreads) EXPECT_EQ(id, GetCurrentThreadId());
    EXPECT_EQ(log.DoneSync, 1);
    EXPECT_EQ(log.DoneDirect, 1);
    EXPECT_EQ(log.DoneSyncThread, GetCurrentThreadId());
}

// The worker waits while the main thread runs the handler: what the handler
// sees of the walk is the state at the moment of the event.
TEST(TThreadedRegIterator, TheWorkerWaitsForEachSynchronisedHandler) {
    TDetectedMachine machine;
    for (int i = 0; i < 5; ++i) machine.Fixture().Key(QStringLiteral("HKCU\\Software\\Wait\\K%1").arg(i));
    machine.Open();
    std::atomic<int> direct{0};
    int mismatches = 0, synced = 0;
    TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    walker.OnKey = [&](const QString&) { ++direct; };
    walker.OnKey_Sync = [&](const QString&) {
        if (direct.load() != synced) ++mismatches;  // the direct one for this key has not run yet
        ++synced;
    };
    walker.StartIteration("HKEY_CURRENT_USER\\Software\\Wait", rsBothViews);
    walker.WaitFor();
    EXPECT_EQ(synced, 6);
    EXPECT_EQ(direct.load(), 6);
    EXPECT_EQ(mismatches, 0);
}

TEST(TThreadedRegIterator, DoneFollowsAFailedWalk) {
    TDetectedMachine machine;
    machine.Open();
    struct TCase {
        const char* Key;
        int Result;
    };
    for (const TCase c : {TCase{"HKEY_NOWHERE\\X", -1}, TCase{"HKEY_CURRENT_USER\\Software\\Missing", -4}}) {
        TThreadLog log;
        TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames});
        Attach(walker, log);
        walker.StartIteration(QLatin1String(c.Key), rs64BitView);
        walker.WaitFor();
        EXPECT_EQ(walker.StartResult(), c.Result) << c.Key;
        EXPECT_EQ(log.DoneSync, 1) << c.Key;
        EXPECT_EQ(log.DoneDirect, 1) << c.Key;
        EXPECT_TRUE(log.SyncKeys.isEmpty() && log.DirectKeys.isEmpty()) << c.Key;
    }
}

// A handler that throws ends the walk; the done events still run and the thread keeps the exception.
TEST(TThreadedRegIterator, DoneFollowsAWalkThatRaised) {
    TDetectedMachine machine;
    machine.Fixture().Key("HKCU\\Software\\Raise\\A").Key("HKCU\\Software\\Raise\\B");
    machine.Open();
    TThreadLog log;
    TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    Attach(walker, log);
    walker.OnKey = [](const QString&) { throw std::runtime_error("handler failed"); };
    walker.StartIteration("HKEY_CURRENT_USER\\Software\\Raise", rsBothViews);
    walker.WaitFor();
    EXPECT_EQ(log.DoneSync, 1);
    EXPECT_EQ(log.DoneDirect, 1);
    EXPECT_EQ(log.SyncKeys, QStringList{"HKEY_CURRENT_USER\\Software\\Raise\\"});
    EXPECT_TRUE(walker.FatalException() != nullptr);
}

TEST(TThreadedRegIterator, FreedBeforeStartIterationItEndsAtOnceAndReportsNothing) {
    TDetectedMachine machine;
    machine.Open();
    for (const bool threadStarted : {false, true}) {
        TThreadLog log;
        {
            TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
            Attach(walker, log);
            if (threadStarted) walker.Start();  // running, waiting for its start key
        }
        EXPECT_EQ(log.DoneSync + log.DoneDirect, 0) << threadStarted;
        EXPECT_TRUE(log.DirectKeys.isEmpty()) << threadStarted;
        EXPECT_EQ(RunningThreadCount(), 0);
    }
}

TEST(TThreadedRegIterator, KillFromTheMainThreadEndsTheWalk) {
    TDetectedMachine machine;
    for (int i = 0; i < 30; ++i)
        machine.Fixture().Key(QStringLiteral("HKCU\\Software\\Kill\\K%1").arg(i, 2, 10, QChar(u'0')));
    machine.Open();
    TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    int synced = 0;
    std::atomic<int> direct{0};
    walker.OnKey_Sync = [&](const QString&) {
        if (++synced == 3) walker.Kill();
    };
    walker.OnKey = [&](const QString&) { ++direct; };
    walker.StartIteration("HKEY_CURRENT_USER\\Software\\Kill", rsBothViews);
    walker.WaitFor();
    EXPECT_EQ(synced, 3);
    EXPECT_EQ(direct.load(), 3) << "the key being reported finishes; none after it";
}

// The end of the run tells every thread to end: the walk itself stops at its
// next key, as after a kill, not only its reports.
TEST(TThreadedRegIterator, TheEndOfTheRunEndsTheWalk) {
    TDetectedMachine machine;
    for (int i = 0; i < 30; ++i)
        machine.Fixture().Key(QStringLiteral("HKCU\\Software\\End\\K%1").arg(i, 2, 10, QChar(u'0')));
    machine.Open();
    TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    int synced = 0;
    std::atomic<int> direct{0};
    walker.OnKey_Sync = [&](const QString&) {
        if (++synced == 3) TerminateRunningThreads();
    };
    walker.OnKey = [&](const QString&) { ++direct; };
    walker.StartIteration("HKEY_CURRENT_USER\\Software\\End", rsBothViews);
    walker.WaitFor();
    EXPECT_EQ(synced, 3);
    EXPECT_EQ(direct.load(), 3) << "the key being reported finishes; none after it";
}

// Freed while it walks: stopped at its next key and waited for.
TEST(TThreadedRegIterator, FreedWhileWalkingItStopsAndIsWaitedFor) {
    TDetectedMachine machine;
    for (int i = 0; i < 30; ++i) machine.Fixture().Key(QStringLiteral("HKCU\\Software\\Free\\K%1").arg(i));
    machine.Open();
    std::atomic<int> direct{0};
    {
        TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
        walker.OnKey = [&](const QString&) { ++direct; };
        walker.OnKey_Sync = [&](const QString&) {};
        walker.StartIteration("HKEY_CURRENT_USER\\Software\\Free", rsBothViews);
        CheckSynchronize();
    }
    EXPECT_LE(direct.load(), 31);
    EXPECT_EQ(RunningThreadCount(), 0);
}

// With only synchronised handlers the events go over in batches: the worker
// walks on until 256 are waiting (or the first is 20 ms old) and hands the
// rest over before the done event, all in the order of the walk. How far the
// worker had come when each handler ran shows where a batch left.
TEST(TThreadedRegIterator, SynchronisedEventsGoOverInBatchesInOrder) {
    struct TCase {
        const char* Name;
        int Keys;
        int ChargeAtKey;  // the walk "takes" 25 ms at this key; 0: never
        // Per batch: the keys up to it (with the start key), and how many the
        // worker had walked when it ran.
        std::vector<std::pair<int, int>> Batches;
    };
    // The walk reports the start key, then each key and its value: every
    // 256th event is a key, sent before its direct handler runs; the value
    // after the 25 ms goes with five keys, all walked; the rest at the end.
    const TCase cases[] = {{"full batch", 300, 0, {{129, 128}, {257, 256}, {301, 301}}},
                           {"old batch", 11, 5, {{5, 5}, {12, 12}}}};
    for (const TCase& c : cases) {
        TDetectedMachine machine;
        for (int i = 0; i < c.Keys; ++i)
            machine.Fixture().Value(QStringLiteral("HKCU\\Software\\Batch\\K%1").arg(i, 3, 10, QChar(u'0')),
                                    "V", "x");
        machine.Open();
        std::atomic<int> walked{0};
        QStringList order, walkOrder;
        std::vector<int> seen;
        int doneSeen = -1;
        TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpStringValues});
        // A direct key handler with no synchronised twin: it only marks how far the worker is.
        walker.OnKeyEx = [&](const QString& Key, const QString&, const QString&, TDateTime) {
            walkOrder << Key;  // the worker's own list, read after WaitFor
            if (++walked == c.ChargeAtKey) TestClock().Charge(25);
        };
        walker.OnKey_Sync = [&](const QString& Key) {
            order << Key;
            seen.push_back(walked.load());
        };
        walker.OnEntry_Sync = [&](const QString& Key, const QString& Entry, const QString&) {
            order << Key + Entry;
        };
        walker.OnDone_Sync = [&](TThreadedRegIterator*) { doneSeen = int(order.size()); };
        walker.StartIteration("HKEY_CURRENT_USER\\Software\\Batch", rsBothViews);
        walker.WaitFor();

        const int keys = c.Keys + 1;  // with the start key
        QStringList expected;
        for (const QString& key : walkOrder) {
            expected << key;
            if (key != walkOrder.first()) expected << key + "V";
        }
        EXPECT_EQ(order, expected) << c.Name;
        EXPECT_EQ(doneSeen, int(expected.size())) << c.Name << ": every event before the done one";
        ASSERT_EQ(int(seen.size()), keys) << c.Name;
        int key = 0;
        for (const auto& [upTo, walkedThen] : c.Batches)
            for (; key < upTo; ++key) EXPECT_EQ(seen[key], walkedThen) << c.Name << " key " << key;
        EXPECT_EQ(key, keys) << c.Name;
    }
}

// A kill from a handler drops the rest of the batch waiting.
TEST(TThreadedRegIterator, KillInABatchDropsTheRestOfIt) {
    TDetectedMachine machine;
    for (int i = 0; i < 30; ++i)
        machine.Fixture().Key(QStringLiteral("HKCU\\Software\\KillBatch\\K%1").arg(i, 2, 10, QChar(u'0')));
    machine.Open();
    TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    int synced = 0, done = 0;
    walker.OnKey_Sync = [&](const QString&) {
        if (++synced == 3) walker.Kill();
    };
    walker.OnDone_Sync = [&](TThreadedRegIterator*) { ++done; };
    walker.StartIteration("HKEY_CURRENT_USER\\Software\\KillBatch", rsBothViews);
    walker.WaitFor();
    EXPECT_EQ(synced, 3);
    EXPECT_EQ(done, 1);
}

// Freed with a batch waiting: no handler runs once the owner frees it, not
// even the done ones.
TEST(TThreadedRegIterator, FreedWithABatchWaitingRunsNoHandler) {
    TDetectedMachine machine;
    for (int i = 0; i < 300; ++i)
        machine.Fixture().Key(QStringLiteral("HKCU\\Software\\FreeBatch\\K%1").arg(i));
    machine.Open();
    std::atomic<bool> freeing{false};
    std::atomic<int> walked{0};
    int afterFree = 0;
    {
        TThreadedRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
        walker.OnKeyEx = [&](const QString&, const QString&, const QString&, TDateTime) { ++walked; };
        walker.OnKey_Sync = [&](const QString&) {
            if (freeing.load()) ++afterFree;
        };
        walker.OnDone_Sync = [&](TThreadedRegIterator*) {
            if (freeing.load()) ++afterFree;
        };
        walker.StartIteration("HKEY_CURRENT_USER\\Software\\FreeBatch", rsBothViews);
        // The worker stops at the 256th key to hand its batch over; free
        // the walker with that batch unserved.
        while (walked.load() < 255) std::this_thread::yield();
        freeing = true;
    }
    EXPECT_EQ(afterFree, 0);
    EXPECT_EQ(RunningThreadCount(), 0);
}

}  // namespace
