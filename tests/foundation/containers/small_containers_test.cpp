/*
 * Checks four small containers through their public calls: a name/value list, an integer list, a
 * list of text lines with integer values, and a list of pointer pairs. A test fills a fresh list,
 * changes it, and compares the counts, positions and text that come back. Several expectations
 * rest on bookkeeping behind the content, such as the number of names holding a value or the size
 * of the integer storage. Larger inputs come from tables or seeded random vectors, and sorting is
 * judged against the standard sort.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "foundation/small_containers.h"

namespace {

std::vector<int> Elements(const TIntList& list) {
    std::vector<int> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list.get(i));
    return v;
}

void Fill(TIntList& list, const std::vector<int>& values) {
    for (int v : values) list.add(v);
}

// ---------------------------------------------------------------- TNameValueList

TEST(TNameValueList, NamesIgnoreAsciiCaseAndAddReplacesTheValue) {
    // Both spellings of Width share one entry, hence a count of 2. Names are kept sorted, which
    // puts height at 0 although it was added last. Replacing 120 by 130 also has to release 120
    // from the value set.
    TNameValueList list;
    list.Add("Width", "120");
    list.Add("WIDTH", "130");
    list.Add("height", "7");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.read("width"), "130");
    EXPECT_TRUE(list.Exists("HEIGHT"));
    EXPECT_EQ(list.IndexOf("height"), 0);
    EXPECT_EQ(list.IndexOf("depth"), -1);
    EXPECT_EQ(list.read("depth"), "");
    EXPECT_FALSE(list.ValueExists("120"));
    EXPECT_TRUE(list.ValueExists("130"));
}

TEST(TNameValueList, ModifyAddsAnAbsentName) {
    TNameValueList list;
    list.Modify("a", "x");
    EXPECT_EQ(list.read("a"), "x");
    EXPECT_TRUE(list.ValueExists("x"));
}

// A value another name still holds must stay in the value set.
TEST(TNameValueList, ValueSetCountsTheNamesHoldingAValue) {
    // Holders by step: after the two adds x has 2. Modify on a leaves x with 1 and gives y 1;
    // Modify on b takes x to 0 and gives z 1. DoModifyValue then changes a by position, which
    // takes y to 0 and z to 2. A plain set without counts would lose x at the first Modify.
    TNameValueList list;
    list.Add("a", "x");
    list.Add("b", "x");
    list.Modify("a", "y");
    EXPECT_TRUE(list.ValueExists("x"));
    EXPECT_TRUE(list.ValueExists("y"));
    list.Modify("b", "z");
    EXPECT_FALSE(list.ValueExists("x"));
    list.DoModifyValue("z", list.IndexOf("a"));
    EXPECT_FALSE(list.ValueExists("y"));
    EXPECT_TRUE(list.ValueExists("z"));
}

TEST(TNameValueList, DeletingANameReleasesItsHoldOnTheValue) {
    TNameValueList list;
    list.Add("a", "x");
    list.Add("b", "x");
    list.DeleteItem("A");
    EXPECT_FALSE(list.Exists("a"));
    EXPECT_TRUE(list.ValueExists("x"));
    list.DeleteItem("b");
    EXPECT_FALSE(list.ValueExists("x"));
    EXPECT_EQ(list.Count(), 0);
    list.DeleteItem("missing");  // nothing happens
}

// The empty value is a value like any other: kept once in the value set,
// counted and released, however often it is stored.
struct StoredValueCase {
    const char* Label;
    const char* Value;
    int Stores;
};
constexpr StoredValueCase kStoredValueCases[] = {
    {"text once", "x", 1},
    {"empty once", "", 1},
    {"empty thrice", "", 3},
    {"text 100,000 times", "x", 100000},
    {"empty 100,000 times", "", 100000},
};

TEST(TNameValueList, AStoredValueIsCountedAndReleasedAlsoWhenEmpty) {
    for (const auto& c : kStoredValueCases) {
        TNameValueList list;
        // Adding the same pair again must leave one holder, not one for each call. If three stores
        // counted as 3, adding other would make 4, and 2 would remain after k moves to y and other
        // is deleted, so the check for no holder would fail.
        for (int i = 0; i < c.Stores; ++i) list.Add("k", c.Value);
        EXPECT_TRUE(list.ValueExists(c.Value)) << c.Label;
        EXPECT_EQ(list.read("k"), c.Value) << c.Label;
        list.Add("other", c.Value);
        list.Add("k", "y");
        EXPECT_TRUE(list.ValueExists(c.Value)) << c.Label << ": another name still holds it";
        list.DeleteItem("other");
        EXPECT_FALSE(list.ValueExists(c.Value)) << c.Label << ": no name holds it";
        EXPECT_TRUE(list.ValueExists("y")) << c.Label;
        EXPECT_EQ(list.AsText(false), "k=y\r\n") << c.Label;
    }
}

TEST(TNameValueList, DoModifyValueOutOfRangeChangesNothing) {
    TNameValueList list;
    list.Add("a", "x");
    list.DoModifyValue("y", 1);
    list.DoModifyValue("y", -1);
    EXPECT_EQ(list.read("a"), "x");
    EXPECT_FALSE(list.ValueExists("y"));
}

struct AsTextCase {
    // true puts the length of the value in front of each line, as in 3=Width=120; false writes
    // only name and value.
    bool NewFormat;
    const char* Expected;
};
constexpr AsTextCase kAsTextCases[] = {
    {true, "0=Empty=\r\n3=Width=120\r\n"},
    {false, "Empty=\r\nWidth=120\r\n"},
};

TEST(TNameValueList, AsTextWritesSortedLinesAndLeavesOutEmptyPairs) {
    TNameValueList list;
    list.Add("Width", "120");
    list.Add("Empty", "");
    // Only a pair whose name and value are both empty is left out of the text. The name Empty
    // without a value is still written, as 0=Empty= in the new format.
    list.Add("", "");
    for (const auto& c : kAsTextCases) EXPECT_EQ(list.AsText(c.NewFormat), c.Expected) << c.NewFormat;
}

TEST(TNameValueList, ValueLengthCountsCharactersNotBytes) {
    TNameValueList list;
    list.Add("k", QString::fromUtf16(u"äöü"));
    EXPECT_EQ(list.AsText(true), QString::fromUtf16(u"3=k=äöü\r\n"));
}

TEST(TNameValueList, ClearEmptiesNamesAndValues) {
    TNameValueList list;
    list.Add("a", "x");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.ValueExists("x"));
    EXPECT_EQ(list.AsText(false), "");
}

TEST(TNameValueList, PositionsFollowTheSortedNames) {
    TNameValueList list;
    list.Add("b", "2");
    list.Add("A", "1");
    EXPECT_EQ(list.NameAt(0), "A");
    EXPECT_EQ(list.ValueAt(1), "2");
    EXPECT_EQ(list.NameAt(2), "");
    EXPECT_EQ(list.ValueAt(-1), "");
}

// ---------------------------------------------------------------- TIntList

TEST(TIntList, DeletingTheFirstElementShiftsTheIndices) {
    TIntList list(10);
    Fill(list, {5, 7, 9});
    // The two elements left are addressed from 0 again, so get(2) is past the end and gives -1. As
    // -1 may also be a stored number, Count is what tells the two cases apart.
    list.Delete(0);
    EXPECT_EQ(list.get(0), 7);
    EXPECT_EQ(list.get(1), 9);
    EXPECT_EQ(list.get(2), -1);
    EXPECT_EQ(list.Count(), 2);
}

TEST(TIntList, DeletingInsideMovesTheLaterElementsDown) {
    TIntList list(10);
    Fill(list, {1, 2, 3, 4});
    list.Delete(1);
    EXPECT_EQ(Elements(list), std::vector<int>({1, 3, 4}));
    list.Delete(3);
    list.Delete(-1);
    EXPECT_EQ(Elements(list), std::vector<int>({1, 3, 4}));
    list.add(5);
    EXPECT_EQ(Elements(list), std::vector<int>({1, 3, 4, 5}));
}

TEST(TIntList, FiftyDeletionsCompactTheStorageOnce) {
    TIntList list;
    // A default list starts with room for 100, so 60 elements need no growth. Deletions at 0 and 1
    // take turns. After 49 of them 11 elements are left and the storage is still 100; the fiftieth
    // leaves 10 and trims the storage to exactly those. The next add needs a new block, 10 + 100 =
    // 110.
    for (int i = 0; i < 60; ++i) list.add(i);
    ASSERT_EQ(list.arraySize(), 100);
    for (int i = 0; i < 49; ++i) list.Delete(i % 2 == 0 ? 0 : 1);
    EXPECT_EQ(list.arraySize(), 100);
    list.Delete(0);
    EXPECT_EQ(list.arraySize(), 10);
    EXPECT_EQ(list.Count(), 10);
    std::vector<int> remaining = Elements(list);
    EXPECT_TRUE(std::is_sorted(remaining.begin(), remaining.end()));
    list.add(99);  // compacted storage grows again by one block
    EXPECT_EQ(list.arraySize(), 110);
    EXPECT_EQ(list.get(10), 99);
}

TEST(TIntList, StorageGrowsByBlocksAndClearGoesBackToTheInitialSize) {
    // The third add finds both places taken and adds a block of 100, giving 102. clear returns to
    // the 2 given to the constructor, not to the default of 100.
    TIntList list(2);
    Fill(list, {1, 2, 3});
    EXPECT_EQ(list.arraySize(), 102);
    list.clear();
    EXPECT_EQ(list.arraySize(), 2);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(TIntList(-5).arraySize(), 100);
    TIntList empty(0);
    empty.add(4);
    EXPECT_EQ(empty.get(0), 4);
}

TEST(TIntList, PutAndExchangeIgnoreIndicesOutOfRange) {
    TIntList list;
    Fill(list, {1, 2});
    list.put(2, 9);
    list.put(-1, 9);
    list.exchange(0, 1);
    EXPECT_EQ(Elements(list), std::vector<int>({2, 1}));
}

TEST(TIntList, DeleteValueRemovesEveryEqualElement) {
    TIntList list;
    // Equal elements stand next to each other and at both ends. A loop that stepped forward after
    // each deletion would skip the second of the neighbouring 3s.
    Fill(list, {3, 1, 3, 3, 2, 3});
    list.deleteValue(3);
    EXPECT_EQ(Elements(list), std::vector<int>({1, 2}));
    EXPECT_FALSE(list.Exists(3));
}

TEST(TIntList, CopyFromReplacesTheContent) {
    TIntList source, target;
    Fill(source, {4, 5});
    Fill(target, {9});
    target.copyFrom(&source);
    EXPECT_EQ(Elements(target), std::vector<int>({4, 5}));
    target.copyFrom(nullptr);
    EXPECT_EQ(target.Count(), 0);
}

TEST(TIntList, SearchAndListing) {
    TIntList list;
    Fill(list, {4, -2, 4});
    EXPECT_EQ(list.FindIndex(4), 0);
    EXPECT_EQ(list.FindIndex(-2), 1);
    EXPECT_EQ(list.FindIndex(7), -1);
    EXPECT_EQ(list.List(", "), "4, -2, 4");
    EXPECT_EQ(TIntList().List(","), "");
}

struct StatsCase {
    std::vector<int> Values;
    int Min, Max;
    // 64 bits, because two INT_MAX elements add up to 4294967294, beyond the range of int.
    qint64 Sum;
    double Average;
    // MaxIndex is the position of the first of equal maxima, or -1 for an empty list. The median
    // is the element at count / 2 in sorted order: 5, 3, 8, 1 sorts to 1, 3, 5, 8 and gives 5, the
    // upper of the two middle elements, not their average.
    int MaxIndex, Median;
};
const StatsCase kStatsCases[] = {
    {{1, 2, 3}, 1, 3, 6, 2.0, 2, 2},
    {{9, 1, 9}, 1, 9, 19, 19.0 / 3, 0, 9},
    {{}, 0, 0, 0, 0.0, -1, 0},
    {{-4}, -4, -4, -4, -4.0, 0, -4},
    {{INT_MAX, INT_MAX}, INT_MAX, INT_MAX, 2 * qint64(INT_MAX), double(INT_MAX), 0, INT_MAX},
    {{5, 3, 8, 1}, 1, 8, 17, 4.25, 2, 5},
};

TEST(TIntList, Statistics) {
    for (const auto& c : kStatsCases) {
        TIntList list;
        Fill(list, c.Values);
        const std::string label = list.List(",").toStdString();
        EXPECT_EQ(list.min(), c.Min) << label;
        EXPECT_EQ(list.max(), c.Max) << label;
        EXPECT_EQ(list.Sum(), c.Sum) << label;
        EXPECT_DOUBLE_EQ(list.average(), c.Average) << label;
        EXPECT_EQ(list.maxIndex(), c.MaxIndex) << label;
        EXPECT_EQ(list.median(), c.Median) << label;
    }
}

// Builds the input for one sort run. The seed is made of Size and Kind, so the same pair gives the
// same numbers again and a failure can be repeated from its label.
std::vector<int> SortInput(int Size, int Kind) {
    std::vector<int> v(static_cast<std::size_t>(Size));
    QRandomGenerator generator(quint32(Size * 7 + Kind));
    for (int i = 0; i < Size; ++i) {
        switch (Kind) {
            case 0:
                v[std::size_t(i)] = int(generator.generate());
                break;  // any values
            case 1:
                v[std::size_t(i)] = int(generator.bounded(5));
                break;  // many duplicates
            case 2:
                v[std::size_t(i)] = i;
                break;  // sorted
            default:
                v[std::size_t(i)] = Size - i;
                break;  // reversed
        }
    }
    return v;
}

TEST(TIntList, SortAgreesWithTheStandardSort) {
    for (int cutOff : {1, 3, 20}) {
        // Sizes 20, 21 and 22 lie at the largest cut-off and just above it; 1 and 2 do the same
        // for the cut-off 1. Size 0 checks that sorting an empty list is harmless.
        for (int size : {0, 1, 2, 3, 20, 21, 22, 100, 1000}) {
            for (int kind = 0; kind < 4; ++kind) {
                std::vector<int> input = SortInput(size, kind);
                TIntList list;
                list.setQsCutOff(cutOff);
                list.add(INT_MIN);  // deleted below, so the list starts inside its storage
                Fill(list, input);
                // INT_MIN is not greater than any input, so a sort that wrongly took in the
                // deleted place would bring it to the front and the comparison would fail.
                list.Delete(0);
                list.sort();
                std::sort(input.begin(), input.end());
                EXPECT_EQ(Elements(list), input)
                    << "cut-off " << cutOff << " size " << size << " kind " << kind;
            }
        }
    }
}

TEST(TIntList, ShuffleKeepsTheElements) {
    TIntList list;
    std::vector<int> input = SortInput(50, 0);
    Fill(list, input);
    list.shuffle();
    std::vector<int> shuffled = Elements(list);
    std::sort(shuffled.begin(), shuffled.end());
    std::sort(input.begin(), input.end());
    EXPECT_EQ(shuffled, input);
}

TEST(TIntList, RandPicksAnElement) {
    TIntList list;
    EXPECT_EQ(list.rand(), 0);
    Fill(list, {3, 5, 8});
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(list.Exists(list.rand()));
}

// Scan threads create these lists; a list must not reset anybody's random sequence.
TEST(TIntList, CreatingAListLeavesTheSharedGeneratorAlone) {
    // The first two numbers for seed 42 are recorded, then the sequence starts again. After its
    // first number a list is created, filled and asked for a random element. If any of that seeded
    // or drew from std::rand, the next number would no longer be the recorded second.
    std::srand(42);
    const int first = std::rand(), second = std::rand();
    std::srand(42);
    EXPECT_EQ(std::rand(), first);
    TIntList list;
    list.add(1);
    (void)list.rand();
    EXPECT_EQ(std::rand(), second);
}

// ---------------------------------------------------------------- TIntStringList

TEST(TIntStringList, AddIncIfExistsCountsALine) {
    TIntStringList list;
    for (int i = 0; i < 3; ++i) list.AddIncIfExists(".exe", 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetValueByLine(".exe"), 3);
}

// Add folds ASCII case, so the count must find the line in another case too.
TEST(TIntStringList, AddIncIfExistsCountsLinesInAnotherCaseTogether) {
    for (bool allowDuplicates : {false, true}) {
        TIntStringList list(allowDuplicates);
        list.Add(".EXE", 1);
        // Even a list that keeps duplicates must raise the existing line here instead of adding
        // one: 1 + 1 + 1 = 3 in a single entry, under the spelling stored first.
        list.AddIncIfExists(".exe", 1);
        list.AddIncIfExists(".Exe", 1);
        EXPECT_EQ(list.GetCount(), 1) << allowDuplicates;
        EXPECT_EQ(list.GetValue(0), 3) << allowDuplicates;
        EXPECT_EQ(list.get(0), ".EXE") << allowDuplicates;
    }
}

// The empty line is counted like any other line.
TEST(TIntStringList, TheEmptyLineIsCountedAndFound) {
    for (bool allowDuplicates : {false, true}) {
        TIntStringList list(allowDuplicates);
        list.Add("a", 5);
        for (int i = 0; i < 3; ++i) list.AddIncIfExists("", 1);
        EXPECT_EQ(list.AsString(), ":3,a:5,") << allowDuplicates;
        EXPECT_TRUE(list.Exists("")) << allowDuplicates;
        list.SetNewValue("", 7);
        EXPECT_EQ(list.GetValueByLine(""), 7) << allowDuplicates;
        // Plain Add, unlike AddIncIfExists, follows the duplicates setting: a second empty line
        // makes 3 entries or is dropped at 2.
        list.Add("", 1);
        EXPECT_EQ(list.GetCount(), allowDuplicates ? 3 : 2) << allowDuplicates;
    }
    TIntStringList empty;
    EXPECT_FALSE(empty.Exists(""));
    empty.SetNewValue("", 4);
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(TIntStringList, GetValueByLineComparesExactly) {
    TIntStringList list;
    list.Add(".EXE", 4);
    EXPECT_EQ(list.GetValueByLine(".EXE"), 4);
    // This lookup is stricter than Exists, which ignores case. The -1 for no such line looks the
    // same as a stored -1.
    EXPECT_EQ(list.GetValueByLine(".exe"), -1);
    EXPECT_TRUE(list.Exists(".exe"));
}

TEST(TIntStringList, DuplicatesAreIgnoredOrKeptAsChosen) {
    TIntStringList ignoring(false), keeping(true);
    for (TIntStringList* list : {&ignoring, &keeping}) {
        list->Add("b", 1);
        list->Add("a", 2);
        list->Add("B", 3);
    }
    EXPECT_EQ(ignoring.AsString(), "a:2,b:1,");
    EXPECT_EQ(keeping.GetCount(), 3);
    EXPECT_EQ(keeping.get(0), "a");
}

TEST(TIntStringList, SetNewValueFindsTheLineIgnoringCase) {
    TIntStringList list;
    list.Add("OK", 1);
    list.SetNewValue("ok", 7);
    list.SetNewValue("cancel", 9);
    EXPECT_EQ(list.AsString(), "OK:7,");
}

TEST(TIntStringList, MinAndMaxGiveTheFirstOfEqualValues) {
    TIntStringList list;
    EXPECT_EQ(list.GetMaxValueIndex(), -1);
    EXPECT_EQ(list.GetMinValueIndex(), -1);
    list.Add("a", 5);
    list.Add("b", 1);
    list.Add("c", 5);
    list.Add("d", 1);
    EXPECT_EQ(list.GetMaxValueIndex(), 0);
    EXPECT_EQ(list.GetMinValueIndex(), 1);
    EXPECT_EQ(list.GetValue(4), -1);
    EXPECT_EQ(list.get(4), "");
}

TEST(TIntStringList, GetTopLinesTakesTheGreatestValuesFirst) {
    TIntStringList list;
    list.Add("a", 3);
    list.Add("b", 5);
    list.Add("c", 1);
    TStringList result;
    // GetTopLines clears what the result held, so old must be gone. Asking for 10 gives the three
    // lines there are, and asking for 0 still clears the result. Ranking must leave the list's own
    // order alone.
    result.Add("old");
    list.GetTopLines(2, result);
    EXPECT_EQ(result.ToStringList(), QStringList({"b", "a"}));
    list.GetTopLines(10, result);
    EXPECT_EQ(result.ToStringList(), QStringList({"b", "a", "c"}));
    list.GetTopLines(0, result);
    EXPECT_EQ(result.Count(), 0);
    EXPECT_EQ(list.AsString(), "a:3,b:5,c:1,");
}

TEST(TIntStringList, ClearRemovesAllLines) {
    TIntStringList list;
    list.Add("a", 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.AsString(), "");
}

// ---------------------------------------------------------------- TDualPointerList

TEST(TDualPointerList, GetOutOfRangeGivesTwoEmptyPointers) {
    TDualPointerList list;
    int a = 0, b = 0;
    list.Add(&a, &b);
    list.Add(&b, nullptr);
    for (int index : {5, 2, -1}) {
        const TDualPointer pair = list.Get(index);
        EXPECT_EQ(pair.p1, nullptr) << index;
        EXPECT_EQ(pair.p2, nullptr) << index;
    }
    EXPECT_EQ(list.Get(0).p1, &a);
    EXPECT_EQ(list.Get(0).p2, &b);
}

TEST(TDualPointerList, ATextIsKeptAsACopy) {
    TDualPointerList list;
    int control = 0;
    QString text = "Name is missing";
    list.Add(text, &control);
    text = "changed";
    const TDualPointer pair = list.Get(0);
    ASSERT_NE(pair.p1, nullptr);
    // p1 carries no type: the cast is right only for a pair added with a text, since a pair added
    // with a pointer gives back that pointer.
    EXPECT_EQ(*static_cast<QString*>(pair.p1), "Name is missing");
    EXPECT_EQ(pair.p2, &control);
}

TEST(TDualPointerList, DeleteAndClearKeepThePairsTogether) {
    TDualPointerList list;
    int a = 0, b = 0, c = 0;
    list.Add("first", &a);
    list.Add(&b, &c);
    list.Add("third", nullptr);
    list.Delete(0);
    // Ignored, as the index is past the end. After the first deletion &b stands at 0 and the
    // copied text third at 1, still readable.
    list.Delete(7);
    EXPECT_EQ(list.ReadCount(), 2);
    EXPECT_EQ(list.Get(0).p1, &b);
    EXPECT_EQ(*static_cast<QString*>(list.Get(1).p1), "third");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
