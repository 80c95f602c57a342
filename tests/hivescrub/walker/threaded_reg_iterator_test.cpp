#include <gtest/gtest.h>

#include <QStringList>
#include <mutex>
#include <stdexcept>

#include "hivescrub/threaded_reg_iterator.h"
#include "platform/threads.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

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

}  // namespace
