#pragma once
// Runs a self-freeing scan thread (the module thread or the cached scanner)
// to its end from a test's main thread: its hand-overs are served here, and
// the virtual clock moves only while the thread sleeps, each time to the
// first sleeper's wake-up, so no time passes while it works. Everything a
// thread reports is kept in a TScanRecord, in the order it came.
#include <QString>
#include <QStringList>
#include <memory>
#include <thread>
#include <vector>

#include "hivescrub/hive_scrub.h"
#include "hivescrub/reg_error_list.h"
#include "platform/threads.h"
#include "support/test_env.h"

struct TScanRecord {
    std::vector<TRegistryError> Items;
    std::vector<std::pair<int, int>> Counts;  // values, keys
    int Screens = 0;
    int Terminations = 0;
    int TerminatedID = -100;
    QString TerminatedSession, ItemSession;
    QStringList Keys;
    int Entries = 0;
    QStringList Traces;
    // "item", "counts", "screen", "terminate" as they came (keys and entries left out).
    QStringList Order;
    qint64 FirstEventAt = -1;  // virtual time of the first event, from the start

    template <class TScanThread>
    void Attach(TScanThread& Thread) {
        const qint64 started = TestClock().Elapsed();
        const auto first = [this, started] {
            if (FirstEventAt < 0) FirstEventAt = TestClock().Elapsed() - started;
        };
        Thread.OnAddNewItem = [this, first](TThread*, const QString& SessionID, const TRegistryError& Item) {
            first();
            Items.push_back(Item);
            ItemSession = SessionID;
            Order << "item";
        };
        Thread.OnUpdateValues = [this, first](TThread*, const QString&, int Values, int Keys) {
            first();
            Counts.push_back({Values, Keys});
            Order << "counts";
        };
        Thread.OnUpdateScreen = [this, first](TThread*) {
            first();
            ++Screens;
            Order << "screen";
        };
        Thread.OnTerminate = [this](TThread*, const QString& SessionID, int ThreadID) {
            ++Terminations;
            TerminatedID = ThreadID;
            TerminatedSession = SessionID;
            Order << "terminate";
        };
        Thread.OnDebugEvent = [this](TThread*, const QString&, int, const QString& Line) { Traces << Line; };
    }

    std::vector<TRegistryError> ItemsWithCode(int Code) const {
        std::vector<TRegistryError> found;
        for (const TRegistryError& item : Items)
            if (item.ErrorCode == Code) found.push_back(item);
        return found;
    }
};

// Starts Thread and serves it until it has freed itself; false when that
// took more than LimitMs of virtual time.
template <class TScanThread>
bool RunScanThread(TScanThread* Thread, qint64 LimitMs = 2 * 3600 * 1000) {
    const std::shared_ptr<TThreadEndSignal> end = Thread->EndSignal();
    const qint64 start = TestClock().Elapsed();
    Thread->Start();
    // Read while the thread surely lives: it cannot end before it has run.
    DWORD id = 0;
    while (!end->IsSet()) {
        if (CheckSynchronize()) continue;
        if (id == 0) id = Thread->ThreadID();
        const qint64 due = id == 0 ? -1 : TestClock().NextSleeperDue(id);
        if (due < 0) {
            std::this_thread::yield();
            continue;
        }
        TestClock().Advance(DWORD(due));
    }
    return TestClock().Elapsed() - start <= LimitMs;
}
