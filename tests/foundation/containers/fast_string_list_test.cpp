/*
 * Checks the string list in its sorted and unsorted forms: the order lines take, which duplicates
 * are dropped, and what the lookups return. Sorting, adding and finding must share one ordinal
 * order, because a search that assumes another order than the one the lines are in would miss
 * lines that are present. Most tests build a list through Add and compare its whole contents, and
 * one checks it against a plain vector. The last tests cover the text, name=value and object
 * features of the base list.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>

#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"

namespace {

QStringList Lines(const TStringList& list) {
    return list.ToStringList();
}

// "A" arrives before "a" and "b" before "B". The later spellings count as duplicates and are
// dropped, so the spelling that came first is the one that stays.
TEST(TFastStringList, SortedListIgnoresCaseAndKeepsTheFirstSpelling) {
    TFastStringList list(false, true, false);
    for (const char* s : {"b", "A", "a", "B"}) list.Add(s);
    EXPECT_EQ(Lines(list), QStringList({"A", "b"}));
    EXPECT_FALSE(list.CaseSensitive());
    EXPECT_EQ(list.Duplicates(), dupIgnore);
}

TEST(TFastStringList, SortFindAndAddAgreeOnOneOrdinalOrder) {
    // '_' (0x5F) sorts after the folded 'A'..'Z' (0x41..0x5A): a locale order
    // would put it first and Find would miss one of the lines.
    const QStringList input = {"_x", "ax", "Bx", "[x", "a", "ä", "0"};
    // The same lines reach sorted order in three ways: placed one by one by Add, sorted once by
    // Sort, and sorted by switching the list to sorted mode. All three must give the same
    // sequence.
    TFastStringList added(false, true, true);
    for (const auto& s : input) added.Add(s);
    TFastStringList sorted;
    sorted.AddStrings(input);
    sorted.Sort();
    TFastStringList switched;
    switched.AddStrings(input);
    switched.SetSorted(true);
    EXPECT_EQ(Lines(added), Lines(switched));
    EXPECT_EQ(Lines(added), Lines(sorted));
    // Checks neighbours against the comparison function itself, so the expected order is not
    // written down a second time here.
    for (int i = 1; i < added.Count(); ++i)
        EXPECT_LE(StringCompareOrder(added[i - 1], added[i]), 0) << added[i].toStdString();
    for (const auto& s : input) {
        int index = -1;
        EXPECT_TRUE(added.Find(s, index)) << s.toStdString();
        EXPECT_TRUE(StringCompare(added[index], s));
        EXPECT_TRUE(switched.Find(s.toUpper(), index) || s != s.toUpper()) << s.toStdString();
    }
}

TEST(TFastStringList, FindReturnsTheFirstOfEqualLinesOrTheInsertionPlace) {
    // This list keeps duplicates, so it holds a, then the three spellings of b, then c. "B" gives
    // 1, the first of the equal lines. "bb" would go after them at 4, and "0" sorts before the
    // letters at 0.
    TFastStringList list(false, true, true);
    for (const char* s : {"b", "B", "b", "a", "c"}) list.Add(s);
    int index = -1;
    ASSERT_TRUE(list.Find("B", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("bb", index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(list.Find("0", index));
    EXPECT_EQ(index, 0);
}

// A miss still writes the index: 7 becomes 0, the place where the empty text would go.
TEST(TFastStringList, TheEmptyTextIsNeverFound) {
    TFastStringList list(false, true, false);
    list.Add("");
    int index = 7;
    EXPECT_FALSE(list.Find("", index));
    EXPECT_EQ(index, 0);
    // Duplicates are dropped in this list, yet the second empty line is kept, because the lookup
    // never reports the first one as present.
    list.Add("");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(""), -1);
}

TEST(TFastStringList, FindStoredFindsTheEmptyLineItHolds) {
    TFastStringList list(false, true, false);
    list.Add("b");
    int index = 7;
    EXPECT_FALSE(list.FindStored("", index));
    EXPECT_EQ(index, 0);
    list.Add("");
    // The list is now "", "a", "b", so the empty line is found at 0 and "B" matches "b" at 2.
    list.Add("a");
    index = 7;
    EXPECT_TRUE(list.FindStored("", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.FindStored("B", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find("", index));  // Find itself keeps its rule
}

// The two modes fold letters differently. Unsorted, "Ä" finds "ä". Sorted, it does not, since the
// ordinal order folds only ASCII letters. Switching a list to sorted can therefore change what
// IndexOf answers.
TEST(TFastStringList, IndexOfIsLocaleAwareOnlyWhenUnsorted) {
    TFastStringList unsorted;
    unsorted.Add("ä");
    EXPECT_EQ(unsorted.IndexOf("Ä"), 0);
    TFastStringList sorted(false, true, false);
    sorted.Add("ä");
    EXPECT_EQ(sorted.IndexOf("Ä"), -1);
    EXPECT_EQ(sorted.IndexOf("ä"), 0);
}

// By code unit "B" (0x42) comes before "a" (0x61) and "b" (0x62), so a capital sorts ahead of both
// small letters and "A" matches nothing.
TEST(TFastStringList, CaseSensitiveListComparesCodeUnits) {
    TFastStringList list(false, true, true);
    list.SetCaseSensitive(true);
    for (const char* s : {"b", "B", "a"}) list.Add(s);
    EXPECT_EQ(Lines(list), QStringList({"B", "a", "b"}));
    int index = -1;
    EXPECT_FALSE(list.Find("A", index));
}

TEST(TFastStringList, MatchesANaiveSortedVectorOnRandomWords) {
    // A fixed seed makes a failure repeatable. Words of one to four characters from eight symbols
    // give many repeats and case variants among 2000 additions.
    QRandomGenerator rng(42);
    TFastStringList list(false, true, false);
    std::vector<QString> reference;
    for (int i = 0; i < 2000; ++i) {
        QString word;
        const int length = 1 + int(rng.bounded(4));
        for (int k = 0; k < length; ++k) word += QChar(u"aAbB_[z0"[rng.bounded(8)]);
        list.Add(word);
        // The reference drops duplicates by a linear scan and is sorted just once at the end, so
        // it shares the comparison functions with the list but not its search or insertion.
        const bool known = std::any_of(reference.begin(), reference.end(),
                                       [&](const QString& r) { return StringCompare(r, word); });
        if (!known) reference.push_back(word);
    }
    std::sort(reference.begin(), reference.end(),
              [](const QString& a, const QString& b) { return StringCompareOrder(a, b) < 0; });
    ASSERT_EQ(list.Count(), int(reference.size()));
    for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(StringCompare(list[i], reference[std::size_t(i)]));
}

// Lowering can break the order: "Zeta" stood before "alpha" while Z was a capital, but "zeta"
// belongs after it. The list must sort again to stay searchable. "Ä" keeps its case.
TEST(TFastStringList, ToLowerCaseLowersOnlyAsciiAndResorts) {
    TFastStringList list(false, true, true);
    list.SetCaseSensitive(true);
    for (const char* s : {"Zeta", "alpha", "ÄBC"}) list.Add(QString::fromUtf8(s));
    list.ToLowerCase();
    EXPECT_EQ(Lines(list), QStringList({"alpha", "zeta", QString::fromUtf8("Äbc")}));
    EXPECT_TRUE(list.Sorted());
}

TEST(TStringList, TextNamesAndValues) {
    TFastStringList list;
    // Reading accepts CRLF, LF and CR as line ends, even mixed, while Text writes CRLF after each
    // line, including the last.
    list.SetText("a=1\r\nb=2\nc\r");
    EXPECT_EQ(Lines(list), QStringList({"a=1", "b=2", "c"}));
    EXPECT_EQ(list.Text(), "a=1\r\nb=2\r\nc\r\n");
    EXPECT_EQ(list.Values("B"), "2");
    EXPECT_EQ(list.Names(0), "a");
    list.SetValues("a", "9");
    EXPECT_EQ(list.Values("a"), "9");
    // Setting an empty value removes the whole line, so the name is gone afterwards.
    list.SetValues("b", "");
    EXPECT_EQ(list.IndexOfName("b"), -1);
}

TEST(TStringList, InsertIsRefusedOnASortedListAndObjectsStayAttached) {
    TFastStringList list(false, true, false);
    int marker = 0;
    list.AddObject("b", &marker);
    // A caller-chosen position could break the sort order, so Insert returns false and leaves the
    // list alone.
    EXPECT_FALSE(list.Insert(0, "a"));
    list.Add("a");
    EXPECT_EQ(list.Objects(1), &marker);
    // Replacing "a" with "z" at position 0 moves that line behind "b". The object has to travel
    // with its own line, so the marker is now at 0.
    list.Put(0, "z");
    EXPECT_EQ(Lines(list), QStringList({"b", "z"}));
    EXPECT_EQ(list.Objects(0), &marker);
    list.SetExpectedSize(100);
    EXPECT_GE(list.Capacity(), 100);
}

}  // namespace
