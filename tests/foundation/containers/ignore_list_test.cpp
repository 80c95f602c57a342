/*
 * Tests three word matchers: one fixed to exact or contained matching when it is built, one that
 * takes the mode with each query, and one that finds the longest stored prefix. Hand-written cases
 * pin the edges, such as empty words, duplicates, removal and the shortest-word cut-off.
 * Randomised cases then compare the first two with simple linear searches over the same words.
 * Those simple searches define the right answer, so a change to the matching rules has to be made
 * in them too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/ignore_list.h"

namespace {

// Builds a QString from a zero-terminated UTF-16 literal, so that letters outside ASCII can be
// written as escapes, independent of the source encoding.
QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Lowers one code unit at a time with LowerAscii, not with QString::toLower, which would also fold
// letters such as É and make the expected answers too generous.
QString Folded(const QString& s) {
    QString folded = s;
    for (QChar& c : folded) c = QChar(LowerAscii(c.unicode()));
    return folded;
}

// The plain answers the tries must give.
bool NaiveExact(const QStringList& Words, const QString& Input) {
    // Empty input matches nothing, and empty words are skipped below; otherwise an empty word
    // would equal an empty input.
    if (Input.isEmpty()) return false;
    const QString input = Folded(Input);
    return std::any_of(Words.begin(), Words.end(),
                       [&](const QString& w) { return !w.isEmpty() && Folded(w) == input; });
}
// Needs no test for empty input, since an empty text contains no non-empty word. The check on the
// word matters: contains() with an empty argument is true for any input.
bool NaiveContained(const QStringList& Words, const QString& Input) {
    const QString input = Folded(Input);
    return std::any_of(Words.begin(), Words.end(),
                       [&](const QString& w) { return !w.isEmpty() && input.contains(Folded(w)); });
}

// Random texts over a small alphabet so that words often meet: ASCII letters of
// both cases, separators, and letters outside A-Z that must not fold.
class TRandomWords {
public:
    // The seed alone decides the sequence of texts, so the seed printed by a failing test is
    // enough to replay it.
    explicit TRandomWords(unsigned Seed) : FRandom(Seed) {}

    QString Text(int MinLength, int MaxLength) {
        static const char16_t kAlphabet[] = u"abcABC.\\ \u00e9\u00c9\u0141";
        const int length = Between(MinLength, MaxLength);
        QString s;
        // The array has 13 elements with its terminating zero. Between includes both ends, so the
        // last valid index is 13 - 2 = 11; using size - 1 would put null characters into the
        // texts.
        for (int i = 0; i < length; ++i) s += QChar(kAlphabet[Between(0, int(std::size(kAlphabet)) - 2)]);
        return s;
    }
    QStringList Words(int Count) {
        QStringList words;
        // A minimum length of 0 lets empty words into the lists on purpose, so the rule that they
        // are ignored is tested as well.
        for (int i = 0; i < Count; ++i) words << Text(0, 5);
        return words;
    }
    // A text that often holds one of the words, in another letter case.
    QString InputFor(const QStringList& Words) {
        QString s = Text(0, 3);
        // Purely random text would seldom hold a word, so in about two of three cases one is
        // planted. The test for an empty list must come first, because Between(0, -1) is not a
        // valid range.
        if (!Words.isEmpty() && Between(0, 2) > 0) s += FlipCase(Words[Between(0, int(Words.size()) - 1)]);
        if (Between(0, 1)) s += Text(0, 3);
        return s;
    }
    // Each character has an even chance of being switched. The ASCII helpers are used because a
    // full case mapping would turn é into É, which is a different letter under the folding rule
    // tested here, and the planted word would be lost.
    QString FlipCase(QString s) {
        for (QChar& c : s)
            if (Between(0, 1)) c = QChar(c.isLower() ? UpperAscii(c.unicode()) : LowerAscii(c.unicode()));
        return s;
    }
    int Between(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }

private:
    std::mt19937 FRandom;
};

// GetList returns words in the order of its own walk, so comparisons that are about content sort
// both sides first.
QStringList Sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}

// ---- the Part's cases ----

TEST(IgnoreList, ContainedModeFindsWordsAnywhere) {
    // The constructor flag picks the mode: false finds a word anywhere in the input, true needs
    // the whole input to equal a word.
    TIgnoreList list(false);
    list.SetData(QStringList{u"temp"_qs, u"cache"_qs}, false);
    EXPECT_TRUE(list.Query(u"C:\\Users\\x\\AppData\\Local\\Temp\\a.txt"));
    EXPECT_FALSE(list.Query(u"tem"));
    EXPECT_TRUE(list.Query(u"xCACHEx"));
    EXPECT_FALSE(list.Query(u""));
}

TEST(IgnoreList, ExactModeNeedsTheWholeInput) {
    TIgnoreList list(true);
    list.AddData(u"setup.exe", false);
    EXPECT_TRUE(list.Query(u"SETUP.EXE"));
    EXPECT_FALSE(list.Query(u"xsetup.exe"));
    EXPECT_FALSE(list.Query(u"setup.exe2"));
    // Input that ends partway through a stored word must not count as a match, even though each of
    // its characters was found.
    EXPECT_FALSE(list.Query(u"setup.ex"));
    EXPECT_FALSE(list.Query(u""));
}

TEST(IgnoreList, DuplicateCheckDependsOnTheMode) {
    const QStringList words{u"foobar"_qs, u"xfoo"_qs, u"foo"_qs};
    TIgnoreList contained(false);
    contained.SetData(words, false);
    // When matching anywhere, "foo" already answers for "foobar" and "xfoo", so the longer words
    // are redundant. It wins although it comes last in the input, so the result does not depend on
    // the order given.
    EXPECT_EQ(contained.GetList(), QStringList{u"foo"_qs});
    EXPECT_EQ(contained.Count(), 1);

    TIgnoreList exact(true);
    exact.SetData(words, false);
    // With exact matching no word can stand in for another, so all three stay.
    EXPECT_EQ(Sorted(exact.GetList()), Sorted(words));
    exact.AddData(u"FOO", false);
    EXPECT_EQ(exact.Count(), 3) << "an equal word is not added twice";
    // The second argument of AddData allows duplicates: "FOO" is refused with false and counted as
    // a fourth word with true.
    exact.AddData(u"FOO", true);
    EXPECT_EQ(exact.Count(), 4);
}

TEST(IgnoreList, OnlyAsciiLettersFold) {
    TIgnoreList list(false);
    list.AddData(S(u"\u0141\u00f3d\u017a"), false);  // Łódź
    EXPECT_TRUE(list.Query(S(u"in \u0141\u00f3D\u017a")));
    EXPECT_FALSE(list.Query(S(u"\u0142\u00f3d\u017a")));  // ł
    EXPECT_FALSE(list.Query(S(u"\u0141\u00d3d\u017a")));  // Ó
}

TEST(IgnoreList, EmptyWordsAreNeverStored) {
    TIgnoreList list(false);
    // Allowing duplicates does not let empty words in. A stored empty word would match any input
    // in contained mode.
    list.SetData(QStringList{QString(), QString()}, true);
    EXPECT_FALSE(list.ContainsData());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Query(u""));
    // The cast selects the overload that takes a list pointer. A null list leaves nothing to
    // match.
    list.SetData(static_cast<const TStringList*>(nullptr), false);
    EXPECT_FALSE(list.Query(u"x"));
}

TEST(IgnoreList, GetListWalksLongerWordsFirst) {
    TIgnoreList list(true);
    list.SetData(QStringList{u"ab"_qs, u"ABC"_qs, u"b"_qs}, false);
    TFastStringList out;
    out.Add(u"kept"_qs);
    list.GetList(&out);
    // Words come back in lower case and are appended after what the target already holds. "b"
    // comes before the words under "a", and "abc" before its own prefix "ab".
    EXPECT_EQ(out.ToStringList(), (QStringList{u"kept"_qs, u"b"_qs, u"abc"_qs, u"ab"_qs}));
}

TEST(IgnoreList, ArrayQuerySkipsEmptyElements) {
    TIgnoreList list(false);
    list.AddData(u"run", false);
    // An empty element neither matches nor ends the search; the element after it is still tried.
    EXPECT_TRUE(list.Query(QStringList{QString(), u"xRUNx"_qs}));
    EXPECT_FALSE(list.Query(QStringList{QString(), u"walk"_qs}));
    EXPECT_FALSE(list.Query(QStringList{}));
}

TEST(IgnoreList, RemoveCopyAndDeleteMatchingLines) {
    TIgnoreList list(true);
    list.SetData(QStringList{u"ab"_qs, u"abcd"_qs}, false);
    // "ab" is also the beginning of "abcd", so the removal may only unmark the end of the word and
    // must leave the path to the longer one intact.
    list.RemoveData(u"AB");
    EXPECT_FALSE(list.Query(u"ab"));
    EXPECT_TRUE(list.Query(u"abcd"));
    // The old length of 2 remains a valid lower bound. It can cost some needless search but cannot
    // hide a match, which a bound that is too high would do.
    EXPECT_EQ(list.ShortestWordLength(), 2) << "the shortest length stays after a removal";

    TIgnoreList contained(false);
    contained.CopyFrom(list);
    // CopyFrom takes over the words but not the mode: the source matches exactly, while the copy
    // keeps its contained mode and finds "abcd" inside a longer text.
    EXPECT_FALSE(contained.RequireExactMatch());
    EXPECT_TRUE(contained.Query(u"xxABCDxx"));
    // Both words added to the source are counted here, including the one that was removed, so
    // Count is not the number of words that can still match.
    EXPECT_EQ(contained.Count(), 2);

    TFastStringList lines;
    for (const auto* s : {u"abcd", u"zz", u"ABCD", u"abcde"}) lines.Add(S(s));
    // Deletes by this list's own exact mode: both spellings of "abcd" go, while "abcde" stays
    // because it only contains the word.
    list.DeleteMatchingLinesFromSL(lines);
    EXPECT_EQ(lines.ToStringList(), (QStringList{u"zz"_qs, u"abcde"_qs}));
}

TEST(IgnoreList, ClearEmptiesAndResetsTheShortestLength) {
    TIgnoreList list(false);
    list.SetData(QStringList{u"abcdef"_qs}, false);
    list.Clear();
    EXPECT_FALSE(list.ContainsData());
    EXPECT_EQ(list.Count(), 0);
    list.AddData(u"xyzxyzxyz", false);
    // Shows that Clear forgets the old minimum. If the 6 from "abcdef" had survived, the result
    // would be 6 and not 9.
    EXPECT_EQ(list.ShortestWordLength(), 9);
    EXPECT_FALSE(list.Query(u"abcdef"));
}

TEST(IgnoreList, CopiesAreIndependent) {
    TIgnoreList list(false);
    list.AddData(u"alpha", false);
    TIgnoreList copy = list;
    // Adding to the copy must not reach the original, so the stored structure cannot be shared
    // between the two.
    copy.AddData(u"beta", false);
    EXPECT_FALSE(list.Query(u"beta"));
    EXPECT_TRUE(copy.Query(u"alpha"));
}

// ---- against the naive search ----

TEST(IgnoreList, MatchesTheNaiveSearchOnRandomWordLists) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        TRandomWords random(seed);
        const QStringList words = random.Words(random.Between(0, 25));
        for (bool exact : {true, false}) {
            // Allowing duplicates changes what is stored but must never change an answer, so both
            // settings are held to the same expected result.
            for (bool allowDuplicates : {true, false}) {
                TIgnoreList list(exact);
                list.SetData(words, allowDuplicates);
                for (int i = 0; i < 200; ++i) {
                    const QString input = random.InputFor(words);
                    const bool expected = exact ? NaiveExact(words, input) : NaiveContained(words, input);
                    // Stops at the first mismatch and prints the seed, mode, words and input,
                    // which together give a case that can be replayed by hand.
                    ASSERT_EQ(list.Query(QStringView(input)), expected)
                        << "seed " << seed << (exact ? " exact" : " contained") << " words "
                        << words.join(u'|').toStdString() << " input '" << input.toStdString() << "'";
                }
            }
        }
    }
}

TEST(IgnoreList, StoresTheNaiveVocabulary) {
    for (unsigned seed = 100; seed <= 140; ++seed) {
        TRandomWords random(seed);
        const QStringList words = random.Words(random.Between(0, 25));
        QStringList lengthOrder = words;
        // Shortest first, so a word contained in another is met before it. One pass is then enough
        // to build the minimal set, with no need to remove longer words later.
        std::stable_sort(lengthOrder.begin(), lengthOrder.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
        QStringList distinct, minimal;
        for (const QString& w : lengthOrder) {
            if (w.isEmpty()) continue;
            const QString f = Folded(w);
            if (!distinct.contains(f)) distinct << f;
            // Covers equal words too, since a text contains itself. For "foo", "xfoo", "FOO" the
            // minimal set is just "foo", while the distinct set holds "foo" and "xfoo".
            if (!std::any_of(minimal.begin(), minimal.end(), [&](const QString& m) { return f.contains(m); }))
                minimal << f;
        }
        TIgnoreList exact(true), contained(false);
        exact.SetData(words, false);
        contained.SetData(words, false);
        EXPECT_EQ(Sorted(exact.GetList()), Sorted(distinct)) << "seed " << seed;
        EXPECT_EQ(Sorted(contained.GetList()), Sorted(minimal)) << "seed " << seed;
        EXPECT_EQ(contained.Count(), minimal.size());
    }
}

TEST(IgnoreList, ShortestWordCutOff) {
    TIgnoreList list(false);
    list.SetData(QStringList{u"abcd"_qs, u"abc"_qs}, true);
    EXPECT_EQ(list.ShortestWordLength(), 3);
    EXPECT_FALSE(list.Query(u"ab"));
    EXPECT_TRUE(list.Query(u"ABC"));
    // For five characters and a shortest word of three, the last start worth trying is 5 - 3 = 2,
    // exactly where "abc" begins. A bound one lower would miss matches at the end.
    EXPECT_TRUE(list.Query(u"xxabc"));  // the last start position still counts
    EXPECT_FALSE(list.Query(u"xxab"));
}

TEST(StringListSearcher, MatchesTheNaiveSearchInBothModes) {
    for (unsigned seed = 200; seed <= 260; ++seed) {
        TRandomWords random(seed);
        const QStringList words = random.Words(random.Between(0, 25));
        TStringListSearcher searcher;
        searcher.SetData(words);
        // Duplicates are stored and counted, empty words are not, so the expected count is the
        // number of non-empty entries.
        const int stored =
            int(std::count_if(words.begin(), words.end(), [](const QString& w) { return !w.isEmpty(); }));
        ASSERT_EQ(searcher.Count(), stored);
        for (int i = 0; i < 200; ++i) {
            const QString input = random.InputFor(words);
            // One searcher answers in both modes from the same data, so neither kind of query may
            // depend on words having been dropped for the other.
            ASSERT_EQ(searcher.Query(QStringView(input), true), NaiveExact(words, input))
                << "seed " << seed << " exact '" << input.toStdString() << "'";
            ASSERT_EQ(searcher.Query(QStringView(input), false), NaiveContained(words, input))
                << "seed " << seed << " contained '" << input.toStdString() << "'";
        }
    }
}

TEST(StringListSearcher, KeepsDuplicatesAndIgnoresEmptyWords) {
    TStringListSearcher searcher;
    TFastStringList lines;
    for (const auto* s : {u".exe", u"", u".EXE", u".dll"}) lines.Add(S(s));
    searcher.SetData(lines);
    // ".exe" and ".EXE" both count even though they match the same inputs, which with ".dll" makes
    // 3.
    EXPECT_EQ(searcher.Count(), 3);
    EXPECT_TRUE(searcher.Query(u".Exe", true));
    EXPECT_FALSE(searcher.Query(u"a.exe", true));
    EXPECT_TRUE(searcher.Query(u"a.exe", false));
    EXPECT_TRUE(searcher.Query(QStringList{u"x"_qs, u"b.DLL"_qs}, false));
    EXPECT_FALSE(searcher.Query(u"", false));
    searcher.Clear();
    EXPECT_FALSE(searcher.ContainsData());
    EXPECT_FALSE(searcher.Query(u".exe", true));
}

TEST(StringListSearcher, WordsAtTheStartAreTheExactMatchesOfEachBeginning) {
    for (unsigned seed = 300; seed <= 330; ++seed) {
        TRandomWords random(seed);
        const QStringList words = random.Words(random.Between(0, 25));
        TStringListSearcher searcher;
        searcher.SetData(words);
        for (int i = 0; i < 200; ++i) {
            const QString input = random.InputFor(words);
            std::vector<qsizetype> found, expected;
            // The callback receives the length of each stored word that begins the input. The
            // vectors are compared in order, so lengths must arrive from short to long, and a word
            // stored twice must be reported once.
            searcher.ForEachWordAtStart(input, [&](qsizetype n) { found.push_back(n); });
            // Derives the expected lengths from the exact query on each beginning of the input, so
            // the two ways into the searcher are checked against each other.
            for (qsizetype n = 1; n <= input.size(); ++n)
                if (searcher.Query(QStringView(input).left(n), true)) expected.push_back(n);
            ASSERT_EQ(found, expected) << "seed " << seed << " '" << input.toStdString() << "'";
        }
    }
}

// ---- TReiStringList ----

TEST(ReiStringList, LongestPrefixWithLowerCaseInputOnly) {
    // Words are lowered when they are added, but the input is not folded during the search, so
    // callers must pass text that is already in lower case.
    TReiStringList rsl;
    rsl.Add(u"Program Files");
    rsl.Add(u"program");
    rsl.Add(u"");
    QString found;
    EXPECT_TRUE(rsl.PosIn(u"program filesxyz", found));
    EXPECT_EQ(found, u"program files"_qs);
    // The input runs out partway through "program files", so the search has to fall back to the
    // last complete word it passed, "program".
    EXPECT_TRUE(rsl.PosIn(u"program fil", found));
    EXPECT_EQ(found, u"program"_qs);
    EXPECT_FALSE(rsl.PosIn(u"Program files", found));
    // A failed search empties the result, which still held "program" from the call before.
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(rsl.PosIn(u"", found));
    // "prog" is only the start of stored words and not a word itself, so there is nothing to
    // return.
    EXPECT_FALSE(rsl.PosIn(u"prog", found));
    rsl.Clear();
    EXPECT_FALSE(rsl.PosIn(u"program", found));
}

}  // namespace
