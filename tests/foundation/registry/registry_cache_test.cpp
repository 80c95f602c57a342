/*
 * Exercises the registry cache on its own, with no registry behind it. Answers are stored under a
 * text key made of an access mask and a path, in separate stores for subkey names, value names and
 * value texts. A query returns whether the answer is known and fills the caller's variable only on
 * a hit, so a stored empty answer differs from an unknown one. Each test builds its own cache, so
 * the tests don't depend on their order. The last one lets several threads query and fill one
 * cache together.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/fast_registry_cache.h"

namespace {

// The caller owns the list. When it is passed on as *ListOf(...), it lives until the end of that
// statement, so a reference kept for longer needs a named pointer, as in the tests that hold one.
std::unique_ptr<TStringList> ListOf(const QStringList& Names) {
    auto list = std::make_unique<TStringList>();
    for (const QString& name : Names) list->Add(name);
    return list;
}

QStringList Names(const TStringList& List) {
    return List.ToStringList();
}

const QString kKey = QStringLiteral("131609HKEY_LOCAL_MACHINE\\Software\\Vendor");

}  // namespace

TEST(FastRegistryCache, MissLeavesTheListUntouched) {
    TFastRegistryCache cache;
    // The outputs start with a text of their own, so a miss that cleared or overwrote them would
    // be noticed.
    auto kept = ListOf({"kept"});
    TStringList& list = *kept;
    EXPECT_FALSE(cache.QuerySubKeys(kKey, list));
    EXPECT_FALSE(cache.QueryEntries(kKey, list));
    EXPECT_EQ(Names(list), QStringList{"kept"});
    QString value = QStringLiteral("kept");
    EXPECT_FALSE(cache.QueryValue(kKey, "Name", value));
    EXPECT_EQ(value, "kept");
    EXPECT_FALSE(cache.QueryKey(kKey));
}

TEST(FastRegistryCache, StoredEmptyListIsAHit) {
    TFastRegistryCache cache;
    cache.AddSubKeys(kKey, TStringList());
    auto old = ListOf({"old"});
    TStringList& list = *old;
    // The hit replaces the old content with the empty list. Only the return value tells a key
    // known to have no subkeys from a key nobody has asked about.
    EXPECT_TRUE(cache.QuerySubKeys(kKey, list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(cache.QueryKey(kKey));
    // Value names of the same key are a separate store.
    EXPECT_FALSE(cache.QueryEntries(kKey, list));
}

TEST(FastRegistryCache, AddReplacesAndDropsDuplicates) {
    TFastRegistryCache cache;
    cache.AddSubKeys(kKey, *ListOf({"a", "b"}));
    // The second list replaces the first, so a and b are gone. Names are compared without regard
    // to case and the first spelling wins: c, C, d, c becomes c, d.
    cache.AddSubKeys(kKey, *ListOf({"c", "C", "d", "c"}));
    TStringList list;
    ASSERT_TRUE(cache.QuerySubKeys(kKey, list));
    EXPECT_EQ(Names(list), (QStringList{"c", "d"}));
}

TEST(FastRegistryCache, KeepsTheOrderGiven) {
    TFastRegistryCache cache;
    // A sort that ignores case would put alpha before Zeta, so this order survives only if the
    // cache leaves the list as it came.
    cache.AddEntries(kKey, *ListOf({"", "Zeta", "alpha"}));
    TStringList list;
    ASSERT_TRUE(cache.QueryEntries(kKey, list));
    EXPECT_EQ(Names(list), (QStringList{"", "Zeta", "alpha"}));
}

TEST(FastRegistryCache, ValueWithEmptyTextIsAHit) {
    TFastRegistryCache cache;
    cache.AddValue(kKey, "Missing", QString());
    QString value = QStringLiteral("x");
    EXPECT_TRUE(cache.QueryValue(kKey, "Missing", value));
    EXPECT_EQ(value, "");
    cache.AddValue(kKey, "Missing", "now");
    // The name is asked for in another case than it was stored in, and the later text has taken
    // the place of the empty one.
    EXPECT_TRUE(cache.QueryValue(kKey, "missing", value));
    EXPECT_EQ(value, "now");
}

TEST(FastRegistryCache, CaseAndFinalBackslashFindTheSameEntry) {
    const QString spellings[] = {kKey, kKey + "\\", kKey.toUpper(), kKey.toLower() + "\\"};
    for (const QString& stored : spellings) {
        for (const QString& asked : spellings) {
            // A new cache for each of the 16 pairs, so a hit can come only from the one spelling
            // stored in this round.
            TFastRegistryCache cache;
            cache.AddSubKeys(stored, *ListOf({"x"}));
            cache.AddValue(stored, "Name", "v");
            TStringList list;
            QString value;
            EXPECT_TRUE(cache.QuerySubKeys(asked, list))
                << stored.toStdString() << " / " << asked.toStdString();
            EXPECT_TRUE(cache.QueryValue(asked, "NAME", value)) << asked.toStdString();
        }
    }
}

// Keys whose last 20 characters agree, and access masks that differ, are
// different keys: each keeps its own answer.
TEST(FastRegistryCache, DifferentKeysNeverShareAnEntry) {
    const QString tail = QStringLiteral("\\Microsoft\\Windows\\CurrentVersion\\Run");
    // Each of the other keys differs from the first in one place: the mask, the root key, or the
    // last letter of Software.
    const QString keys[] = {
        "131609HKEY_LOCAL_MACHINE\\Software" + tail, "131353HKEY_LOCAL_MACHINE\\Software" + tail,
        "131609HKEY_CURRENT_USER\\Software" + tail, "131609HKEY_LOCAL_MACHINE\\Softwarx" + tail};
    TFastRegistryCache cache;
    // Each key is stored as its own value, and all are stored before the first is read, so a
    // shared entry would answer with the text of another key.
    for (const QString& key : keys) cache.AddValue(key, "Name", key);
    for (const QString& key : keys) {
        QString value;
        ASSERT_TRUE(cache.QueryValue(key, "Name", value));
        EXPECT_EQ(value, key);
    }
}

TEST(FastRegistryCache, ClearForgetsEverything) {
    TFastRegistryCache cache;
    cache.AddSubKeys(kKey, *ListOf({"a"}));
    cache.AddEntries(kKey, *ListOf({"b"}));
    cache.AddValue(kKey, "b", "v");
    cache.Clear();
    TStringList list;
    QString value;
    EXPECT_FALSE(cache.QuerySubKeys(kKey, list));
    EXPECT_FALSE(cache.QueryEntries(kKey, list));
    EXPECT_FALSE(cache.QueryValue(kKey, "b", value));
    EXPECT_FALSE(cache.QueryKey(kKey));
}

// A list handed out is a copy: changing it, or the cache, afterwards leaves the other alone.
TEST(FastRegistryCache, CopiesInAndOut) {
    TFastRegistryCache cache;
    auto given = ListOf({"a"});
    cache.AddSubKeys(kKey, *given);
    given->Add("b");
    TStringList out;
    ASSERT_TRUE(cache.QuerySubKeys(kKey, out));
    // If the cache had handed out its own list, this c would turn up in the next query, just as
    // the b added above would if it had kept the caller's list.
    out.Add("c");
    TStringList again;
    ASSERT_TRUE(cache.QuerySubKeys(kKey, again));
    EXPECT_EQ(Names(again), QStringList{"a"});
}

// Readers and writers on many keys at once; run under ThreadSanitizer too.
TEST(FastRegistryCache, ConcurrentReadersAndWriters) {
    TFastRegistryCache cache;
    constexpr int kThreads = 8;
    constexpr int kKeys = 200;
    std::vector<std::thread> threads;
    // One counter per thread. A thread writes only to its own slot, so the counters need no lock,
    // and they are read after the threads have been joined.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // thread runs.
        threads.emplace_back([&cache, &wrong, t] {
            for (int round = 0; round < 20; ++round) {
                for (int k = 0; k < kKeys; ++k) {
                    const QString key = QStringLiteral("131609HKEY_LOCAL_MACHINE\\Software\\K%1").arg(k);
                    TStringList names;
                    if (cache.QuerySubKeys(key, names)) {
                        // For k = 7 the list must hold exactly the text 7. The count is tested
                        // first, so an empty list is never indexed.
                        if (names.Count() != 1 || names[0] != QString::number(k)) ++wrong[t];
                    } else {
                        TStringList fresh;
                        fresh.Add(QString::number(k));
                        // Two threads may miss the same key and both store it. That does no harm,
                        // since the answer depends on k alone and both store the same one.
                        cache.AddSubKeys(key, fresh);
                    }
                    QString value;
                    if (cache.QueryValue(key, "V", value)) {
                        if (value != QString::number(k)) ++wrong[t];
                    } else {
                        cache.AddValue(key, "V", QString::number(k));
                    }
                }
            }
        });
    }
    // The main thread writes while the workers are running, under a key they never ask for, so its
    // changing values can't count as wrong answers.
    for (int round = 0; round < 5; ++round) cache.AddValue("other", "V", QString::number(round));
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
