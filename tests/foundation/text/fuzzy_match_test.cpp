#include <gtest/gtest.h>

#include "foundation/fuzzy_match.h"

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}
std::string Str(const char16_t* s) {
    return S(s).toStdString();
}

struct DistanceCase {
    const char16_t* s;
    const char16_t* t;
    int maxDistance;
    int expected;
};

TEST(LevenshteinDist, EditDistanceBoundedByMaxDistance) {
    const DistanceCase cases[] = {
        {u"kitten", u"sitting", -1, 3}, {u"kitten", u"sitting", 10, 3},
        {u"kitten", u"sitting", 3, 3},  {u"kitten", u"sitting", 2, 2},      // never above the limit
        {u"kitten", u"sitting", 0, 0},  {u"  Firefox ", u"firefox", 4, 0},  // trimmed, A-Z folded
        {u"", u"abc", -1, 3},           {u"", u"abcdef", 4, 4},
        {u"abc", u"", -1, 3},           {u"flaw", u"lawn", -1, 2},
        {u"\u00E4", u"\u00C4", -1, 1},  // the matrix form folds A-Z only
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevenshteinDist(S(c.s), S(c.t), c.maxDistance), c.expected)
            << Str(c.s) << " / " << Str(c.t) << " max " << c.maxDistance;
}

TEST(LevenshteinDist, NearEqualLongNamesKeepTheirSmallDistance) {
    // Program names of the inventory are compared with limit 4 and merged
    // when the distance is below 3: a long name one letter off must give 1.
    const QString a = "Contoso Photo Studio Professional Edition 2024";
    const QString b = "Contoso Photo Studio Profesional Edition 2024";
    EXPECT_EQ(LevenshteinDist(a, b, 4), 1);
    EXPECT_EQ(LevenshteinDist(a, a + "x", 4), 1);
    EXPECT_EQ(LevenshteinDist("Contoso Photo Studio", "Fabrikam Audio Mixer Deluxe", 4), 4);
    EXPECT_LT(LevenshteinDist(a, b, 4), 3);
}

TEST(LevenshteinDist, LongTextsUseTheTwoRowFormWithUnicodeCase) {
    const QString longA = QString(1000, u'a') + S(u"\u00E4");
    const QString longB = QString(1000, u'A') + S(u"\u00C4");
    EXPECT_EQ(LevenshteinDist(longA, longB, -1), 0);
    EXPECT_EQ(Levenshtein2(S(u"\u00E4bc"), S(u"\u00C4BC"), -1), 0);
    EXPECT_EQ(Levenshtein1(S(u"\u00E4bc"), S(u"\u00C4BC"), -1), 1);
    EXPECT_EQ(LevenshteinDist(QString(1200, u'a'), QString(1200, u'a') + "bcd", -1), 3);
    EXPECT_EQ(LevenshteinDist(QString(1200, u'a'), QString(1200, u'b'), 5), 5);
    EXPECT_EQ(Levenshtein2("kitten", "sitting", -1), 3);
    EXPECT_EQ(Levenshtein2("kitten", "sitting", 1), 1);
}

struct MatchCase {
    const char16_t* data;
    const char16_t* filter;
    bool expected;
};

TEST(FuzzyStringMatch, WordsThatAreSpelledAlike) {
    const MatchCase cases[] = {
        {u"Firefox", u"firefox", true},          // equal once lowered
        {u"mozilla firefox", u"firefox", true},  // contained
        {u"centre", u"center", true},            // characters at most one place away on average
        {u"colour", u"color", true},
        {u"Photoshop", u"Photoshp", true},
        {u"abc", u"xyz", false},
        {u"firefox", u"thunderbird", false},
        {u"office", u"notepad", false},
        {u"ab", u"", false},  // an empty word matches nothing
        {u"", u"ab", false},
        {u"java", u"javascript", false},  // Data does not hold Filter, and six edits are too many
    };
    for (const auto& c : cases)
        EXPECT_EQ(FuzzyStringMatch(S(c.data), S(c.filter)), c.expected)
            << Str(c.data) << " / " << Str(c.filter);
}

TEST(FuzzyStringMatch, TheDistanceStageAcceptsOnlyDistancesWithinItsLimit) {
    // Different letters at every place: neither the places nor the distance
    // say these are alike (the limit is 10 / 2.6, about 4).
    EXPECT_FALSE(FuzzyStringMatch("qwertyuiop", "asdfghjklz"));
    // Six letters allow two edits (6 / 2.6 rounds to 2), not three.
    EXPECT_TRUE(FuzzyStringMatch("winamp", "winzip"));
    EXPECT_FALSE(FuzzyStringMatch("winamp", "wixzip"));
    // Two letters swapped far apart: 2 edits in 10 characters are within the limit.
    EXPECT_TRUE(FuzzyStringMatch("abcdefghij", "jbcdefghia"));
    // Words of 200 characters or more are not looked at by distance.
    EXPECT_FALSE(FuzzyStringMatch(QString(200, u'a') + "q", "q" + QString(150, u'b') + QString(50, u'a')));
}

TEST(FuzzySentenceMatch, AtLeastATenthOfTheWords) {
    EXPECT_TRUE(FuzzySentenceMatch("Mozilla Firefox 115.0 (x64 en-US)", "Firefox"));
    EXPECT_FALSE(FuzzySentenceMatch("Adobe Reader", "Calculator Plus"));
    EXPECT_FALSE(FuzzySentenceMatch("1.0 2.0", "Firefox"));  // no words with letters
    EXPECT_FALSE(FuzzySentenceMatch("Firefox", "2.0"));
    // One of eleven data words matches: under a tenth.
    EXPECT_FALSE(FuzzySentenceMatch("one two three four five six seven eight nine ten firefox", "firefox"));
    EXPECT_TRUE(FuzzySentenceMatch("two three four five six seven eight nine ten firefox", "firefox"));
}

TEST(FuzzySentenceMatch2, PositionOfTheLastMatchingWord) {
    EXPECT_EQ(FuzzySentenceMatch2("Mozilla Firefox ESR", "firefox"), 9);
    EXPECT_EQ(FuzzySentenceMatch2("Firefox Helper Firefox", "firefox"), 16);
    EXPECT_EQ(FuzzySentenceMatch2("Adobe Reader", "Calculator"), 0);
    EXPECT_EQ(FuzzySentenceMatch2("", "Calculator"), 0);
    EXPECT_EQ(FuzzySentenceMatch2("Tool 2.0", "2"), 6);  // digits count here
}

struct VersionCase {
    const char16_t* a;
    const char16_t* b;
    bool expected;
};

TEST(IsNewerVersion, ComparesDottedNumbers) {
    const VersionCase cases[] = {
        {u"2.0", u"1.9.9", true},  {u"1.5", u"2.0", false}, {u"1.0.1", u"1.0", true},
        {u"1.0", u"1.0.1", false}, {u"1.10", u"1.9", true}, {u"1.0", u"1.0", false},
        {u"", u"1.0", false},      {u"1.0", u"", false},    {u"1.0.", u"1.0", false},
        {u"1..2", u"1.0.1", true}, {u"1.a", u"1.0", false}, {u"1.0b", u"1.0a", false},
        {u"3", u"2.9", true},      {u"2.0.0", u"2", false}, {u"10.0", u"9.99", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(S(c.a), S(c.b)), c.expected) << Str(c.a) << " vs " << Str(c.b);
}

TEST(MatchesVersionMask, DottedMasksWithX) {
    const VersionCase cases[] = {
        {u"x", u"2.1", true},        {u"2.x", u"2.1.7", true},    {u"2.1", u"2.2", false},
        {u"2.1", u"2", false},       {u"2.1", u"2.1", true},      {u" 2.1 ", u"2.1 ", true},
        {u"5.x", u"5.0", true},      {u"5.x", u"50.0", false},    {u"2", u"2.0", false},
        {u"2.1.x", u"2.1", true},    {u"2.1.0", u"2.1", true},    {u"2.1.0", u"2.1.0", true},
        {u"2.x.5", u"2.9.1", true},  {u"2.1", u"2.1.0", false},  // extra parts do not match
        {u"2.1", u"2.1.9.9", false}, {u"2.1.X", u"2.1.3", false}, {u"x", u"7", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesVersionMask(S(c.a), S(c.b)), c.expected) << Str(c.a) << " vs " << Str(c.b);
}

}  // namespace
