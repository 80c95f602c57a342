/*
 * Exercises the string-keyed cache templates and the duplicate filter built on the same idea: a
 * text is hashed, and a lookup may succeed only if the stored text itself matches, not just its
 * hash. The tests store with Add and read back with Query or Find, first with colliding keys, then
 * with the size bound, the time-to-live bound and value ownership. Each test builds its own cache,
 * so no entries pass from one test to the next. The age tests move the clock through TestClock
 * instead of sleeping.
 */
#include <gtest/gtest.h>

#include "foundation/fast_cache.h"
#include "foundation/fast_string_utils.h"
#include "support/test_env.h"

namespace {

// Two paths whose Murmur2 hashes are equal (found by a brute-force search).
const QString kCollisionA = QStringLiteral("c:\\windows\\system32\\file48012.dll");
const QString kCollisionB = QStringLiteral("c:\\windows\\system32\\file152577.dll");

// Guards the premise of the collision tests below. If the hash function changed and the pair no
// longer collided, those tests would still pass but would prove nothing.
TEST(FastCache, TheCollidingPairReallyCollides) {
    EXPECT_NE(kCollisionA, kCollisionB);
    EXPECT_EQ(Murmur2Hash(kCollisionA), Murmur2Hash(kCollisionB));
    EXPECT_EQ(Murmur2Hash(kCollisionA), 0xF9B405F4u);
    // With the case flag false the hash must fold letters first, so the upper-case spelling of one
    // path still collides with the lower-case spelling of the other.
    EXPECT_EQ(FastCacheHash(kCollisionA, false), FastCacheHash(kCollisionB.toUpper(), false));
}

TEST(FastCache, CollidingTextsKeepTheirOwnValues) {
    TFastStringCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    cache.Add(kCollisionA, u"exists"_qs);
    QString value;
    // Only the first path is stored at this point. A cache that compared hashes alone would answer
    // "exists" here for a path it has never seen.
    EXPECT_FALSE(cache.Query(kCollisionB, value)) << "another text answered through a shared hash";
    cache.Add(kCollisionB, u"missing"_qs);
    ASSERT_TRUE(cache.Query(kCollisionA, value));
    EXPECT_EQ(value, u"exists"_qs);
    // Asks in upper case so that the comparison of the full text, and not only the hash, is shown
    // to ignore case.
    ASSERT_TRUE(cache.Query(kCollisionB.toUpper(), value));
    EXPECT_EQ(value, u"missing"_qs);
}

// A false "already seen" would silently drop a finding, so the filter has to tell colliding texts
// apart just as the value caches do.
TEST(FastCache, AntiDupeKeepsAFindingWhoseHashWasSeen) {
    TFastAntiDupe seen(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    seen.Add(kCollisionA);
    EXPECT_TRUE(seen.Query(kCollisionA));
    EXPECT_FALSE(seen.Query(kCollisionB));
}

TEST(FastCache, TextsTheCodePageCannotHoldAreKeptApart) {
    // Both become "a?" in the ANSI bytes that are hashed.
    const QString a = QString::fromUtf16(u"a\u0141");
    const QString b = QString::fromUtf16(u"a\u0143");
    // An ASSERT, because the rest of the test means something only while both texts share a hash.
    ASSERT_EQ(FastCacheHash(a, false), FastCacheHash(b, false));
    TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    cache.Add(a, 1);
    cache.Add(b, 2);
    int value = 0;
    ASSERT_TRUE(cache.Query(a, value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(cache.Query(b, value));
    EXPECT_EQ(value, 2);
}

TEST(FastCache, EmptyKeyIsNeverStored) {
    TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    // The store is dropped without an error: the query misses, the caller's variable keeps its -1
    // and the count stays 0.
    cache.Add(u"", 5);
    int value = -1;
    EXPECT_FALSE(cache.Query(u"", value));
    EXPECT_EQ(value, -1);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(FastCache, CaseOfAsciiLettersOnly) {
    TFastIntStringCache insensitive(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    insensitive.Add(u"c:\\windows", 7);
    insensitive.Add(u"\u00e4", 8);
    int value = 0;
    EXPECT_TRUE(insensitive.Query(u"C:\\Windows", value));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(insensitive.Query(u"\u00c4", value)) << "only A-Z fold";

    TFastIntStringCache sensitive(true, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    sensitive.Add(u"c:\\windows", 7);
    EXPECT_FALSE(sensitive.Query(u"C:\\Windows", value));
    EXPECT_TRUE(sensitive.Query(u"c:\\windows", value));
}

TEST(FastCache, AddAgainReplacesAndCountsEveryAdd) {
    TFastStringCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    cache.Add(u"key", u"one"_qs);
    // Both spellings are one key here, so the second store takes over and "key" answers "two".
    cache.Add(u"KEY", u"two"_qs);
    QString value;
    ASSERT_TRUE(cache.Query(u"key", value));
    EXPECT_EQ(value, u"two"_qs);
    // Count is the number of stores, not of distinct keys: one key stored twice gives 2.
    EXPECT_EQ(cache.Count(), 2);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(cache.Query(u"key", value));
}

TEST(FastCache, SizeBoundReleasesTheOldest) {
    // The second argument bounds the number of entries. With a bound of 2, the third store pushes
    // out "first", the oldest.
    TFastIntStringCache cache(false, 2, FAST_CACHE_NO_LIMIT);
    cache.Add(u"first", 1);
    cache.Add(u"second", 2);
    cache.Add(u"third", 3);
    int value = 0;
    EXPECT_FALSE(cache.Query(u"first", value));
    EXPECT_TRUE(cache.Query(u"second", value));
    EXPECT_TRUE(cache.Query(u"third", value));
    // Storing a released key again brings it back.
    cache.Add(u"first", 11);
    EXPECT_TRUE(cache.Query(u"first", value));
    EXPECT_EQ(value, 11);
}

TEST(FastCache, SizeBoundKeepsAKeyStoredAgainLater) {
    TFastIntStringCache cache(false, 2, FAST_CACHE_NO_LIMIT);
    cache.Add(u"a", 1);
    // Traced with the bound of 2: the stores are a=1, a=2, b=3, so the third one makes the oldest,
    // a=1, leave. Its key now belongs to a=2, so the release must check that the entry it drops is
    // still the current one for that key.
    cache.Add(u"a", 2);  // the first store of "a" is now stale
    cache.Add(u"b", 3);
    int value = 0;
    ASSERT_TRUE(cache.Query(u"a", value)) << "dropping a superseded store released the fresh value";
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(cache.Query(u"b", value));
}

TEST(FastCache, TimeToLiveReleasesOldValues) {
    TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, 1000);
    cache.Add(u"old", 1);
    // With a lifetime of 1000, "old" is 1200 ticks of age at the first queries and has expired,
    // while "young" is 600 and still answers. The last step of 1001 takes "young" to 1601.
    TestClock().Advance(600);
    cache.Add(u"young", 2);
    TestClock().Advance(600);
    int value = 0;
    EXPECT_FALSE(cache.Query(u"old", value));
    EXPECT_TRUE(cache.Query(u"young", value));
    TestClock().Advance(1001);
    EXPECT_FALSE(cache.Query(u"young", value));
}

TEST(FastCache, TimeToLiveAcrossTheTickWrap) {
    // Puts the tick count 100 before its 32-bit maximum. After 500 more ticks it reads 399, which
    // is less than the time of the store, so an age is right only as an unsigned difference: 500
    // here, then 2000 after the next step.
    TestClock().Advance(DWORD(0xFFFFFFFFu - GetTickCount() - 100));
    TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, 1000);
    cache.Add(u"k", 1);
    TestClock().Advance(500);  // the tick count wraps here
    int value = 0;
    EXPECT_TRUE(cache.Query(u"k", value));
    TestClock().Advance(1500);
    EXPECT_FALSE(cache.Query(u"k", value));
}

// A list can be changed by whoever holds it, so copies are needed in both directions: the line
// added to the source after the store, and the one added to the first result, must not show up in
// the second result.
TEST(FastCache, StringListCacheHandsOutCopies) {
    TFastStringListCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    TFastStringList lines;
    lines.Add(u"C:\\a"_qs);
    lines.Add(u"C:\\b"_qs);
    cache.Add(u"key", &lines);
    lines.Add(u"C:\\c"_qs);  // the cache holds its own copy

    std::unique_ptr<TFastStringList> first;
    ASSERT_TRUE(cache.Query(u"KEY", first));
    ASSERT_EQ(first->Count(), 2);
    first->Add(u"changed"_qs);
    std::unique_ptr<TFastStringList> second;
    ASSERT_TRUE(cache.Query(u"key", second));
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->Count(), 2);
    EXPECT_EQ(second->Strings(1), u"C:\\b"_qs);

    // A null list counts as a stored value and comes back as an empty list with true. That keeps
    // "known to have nothing" apart from "absent", which returns false.
    cache.Add(u"none", nullptr);
    std::unique_ptr<TFastStringList> empty;
    ASSERT_TRUE(cache.Query(u"none", empty));
    EXPECT_EQ(empty->Count(), 0);
    EXPECT_FALSE(cache.Query(u"absent", empty));
}

TEST(FastCache, AntiDupeRecordsSeenTexts) {
    TFastAntiDupe seen(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    EXPECT_FALSE(seen.Query(u"x"));
    seen.Add(u"x");
    EXPECT_TRUE(seen.Query(u"x"));
    EXPECT_TRUE(seen.Query(u"X"));
}

TEST(FastCache, TypedOwnershipReleasesOwnedValues) {
    auto counter = std::make_shared<int>(0);
    {
        // With a bound of 1, storing "b" releases the entry of "a". The use count shows whether
        // its value was really destroyed: the local pointer and the copy under "b" make 2, where a
        // leaked copy would make 3.
        TFastCache<std::shared_ptr<int>> cache(false, 1, FAST_CACHE_NO_LIMIT);
        cache.Add(u"a", counter);
        cache.Add(u"b", counter);
        EXPECT_EQ(cache.Find(u"a"), nullptr);  // the size trim released a's copy
        EXPECT_EQ(counter.use_count(), 2);
    }
    // Destroying the cache must release the value it still holds, leaving just the local pointer.
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(FastCache, ManyKeysStayDistinct) {
    TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    for (int i = 0; i < 20000; ++i) cache.Add(QStringLiteral("HKLM\\Software\\Key%1").arg(i), i);
    int value = 0;
    for (int i = 0; i < 20000; ++i) {
        // Looks keys up in lower case although they were stored in mixed case, so each of the
        // 20000 hits depends on folding as well as on the right entry being picked among many.
        ASSERT_TRUE(cache.Query(QStringLiteral("hklm\\software\\key%1").arg(i), value)) << i;
        ASSERT_EQ(value, i);
    }
    EXPECT_FALSE(cache.Query(u"hklm\\software\\key20000", value));
}

}  // namespace
