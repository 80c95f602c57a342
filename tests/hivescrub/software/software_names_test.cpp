// The software-name knowledge that needs no machine: the fixed lists and
// tables as they stand, the name filter, the known, generic and safe names,
// the name in a finding, the publisher and the main-executable guesses.
#include <gtest/gtest.h>

#include "hivescrub/software_functions.h"
#include "qstring_print.h"

namespace {

// Checks the software-name functions that work on text and built-in tables alone, so no machine or
// cache is set up. The first group of tests pins the tables: their sizes, ends, repeats and row
// order. The second feeds each function a list of cases and prints the reason of a row that fails.
// The functions lean on one another: filtering comes before the known-name lookup, a known name
// weighs in the generic and safe answers, and the main-executable lookup falls back on the guess.
// One changed table entry can therefore alter several answers.
struct TNameCase {
    const char* Why;
    QString Name;
    // A known name that must not count as a match. The generic and safe tests share this struct
    // but do not read the field, so their rows leave it empty.
    QString Ignore;
    bool Expected;
};

struct TTextCase {
    const char* Why;
    QString Input;
    QString Expected;
};

}  // namespace

// ---- the lists and tables -----------------------------------------------------------------------

TEST(SoftwareTables, SizesAndEndsAreAsTheyHaveAlwaysBeen) {
    // The sizes catch a row added or dropped anywhere; the ends checked below catch rows moved to
    // the front or back. Two tables are compared with unsigned numbers because their size() is
    // unsigned.
    EXPECT_EQ(KnownNames().size(), 164);
    EXPECT_EQ(DangerousNames().size(), 143);
    EXPECT_EQ(SoftwareAuthorTable().size(), 63u);
    EXPECT_EQ(SoftwareMainExeTable().size(), 86u);

    EXPECT_EQ(KnownNames().front(), "firefox");
    EXPECT_EQ(KnownNames().back(), "Notepad++");
    EXPECT_EQ(DangerousNames().front(), "Shared");
    EXPECT_EQ(DangerousNames().back(), "Interface");
    EXPECT_EQ(SoftwareAuthorTable().front().Key, "Quorvane");
    EXPECT_EQ(SoftwareAuthorTable().back().Author, "ATI");
    EXPECT_EQ(SoftwareMainExeTable().front().Exename, "Nero.exe");
    EXPECT_EQ(SoftwareMainExeTable().back().Exename, "VideoPak2.exe");
}

TEST(SoftwareTables, RepeatsAndOddSpellingsStay) {
    // The two positions pin the order as well as the repeat: a row inserted before or between them
    // would shift 34 or 161. Because of the repeat, ignoring this name has to skip every equal
    // entry, not just the first one found.
    EXPECT_EQ(KnownNames().count(QStringLiteral("ClamWin")), 2);
    EXPECT_EQ(KnownNames().indexOf(QStringLiteral("ClamWin")), 34);
    EXPECT_EQ(KnownNames().lastIndexOf(QStringLiteral("ClamWin")), 161);
    // Entries that differ only in letter case are separate entries.
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("winamp")));
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("Winamp")));
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("CCleaner")));
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("Ccleaner")));
    // A misspelled entry recognises the misspelled name alone. Correcting it would change which
    // names are known, and the known-name test below expects the right spelling to be refused.
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("Mozilla Tunderbird")));
    EXPECT_TRUE(KnownNames().contains(QStringLiteral("ZoneAlarm Interet Security Suite")));

    // count() compares letter case, so these are exact repeats. The two spellings of reopen that
    // follow differ in their first letter and so count once each.
    for (const char* twice : {"cache", "close", "product"})
        EXPECT_EQ(DangerousNames().count(QLatin1String(twice)), 2) << twice;
    EXPECT_EQ(DangerousNames().count(QStringLiteral("Reopen")), 1);
    EXPECT_EQ(DangerousNames().count(QStringLiteral("reopen")), 1);
    EXPECT_TRUE(DangerousNames().contains(QStringLiteral("busines")));
    EXPECT_TRUE(DangerousNames().contains(QStringLiteral("Instal")));
}

TEST(SoftwareTables, PublisherRowsKeepTheirKindsInThreeRuns) {
    const auto& rows = SoftwareAuthorTable();
    // Seven word-end rows, 25 whole-name rows, then 31 word-end rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].WholeName, i >= 7 && i < 32) << i << " " << rows[i].Key;
    EXPECT_EQ(rows[6].Key, "Nero");
    EXPECT_EQ(rows[7].Key, "Trillian");
    EXPECT_EQ(rows[31].Key, "WinISO");
    EXPECT_EQ(rows[32].Key, "Dev-C++");
}

TEST(SoftwareTables, MainExecutableRowsKeepTheirKeys) {
    const auto& rows = SoftwareMainExeTable();
    int authorOnly = 0, both = 0;
    for (const TSoftwareMainExeRow& row : rows) {
        // Each row needs a file name to return and at least one of publisher and name to be
        // matched by.
        EXPECT_FALSE(row.Exename.isEmpty());
        EXPECT_FALSE(row.Author.isEmpty() && row.Software.isEmpty());
        // Both counters are int variables, so the conditional yields the chosen variable itself
        // and ++ changes it. Rows with a name alone are not counted.
        if (!row.Author.isEmpty()) (row.Software.isEmpty() ? authorOnly : both)++;
    }
    EXPECT_EQ(authorOnly, 1);
    EXPECT_EQ(both, 7);
    EXPECT_EQ(rows[1].Author, "Mozilla");
    // The last seven rows are 79 to 85. Together with row 1 they make up the 1 + 7 rows that have
    // a publisher, which leaves 86 - 8 = 78 rows matched by name alone. The subtraction is
    // unsigned and needs a table of at least seven rows.
    for (std::size_t i = rows.size() - 7; i < rows.size(); ++i) EXPECT_FALSE(rows[i].Author.isEmpty()) << i;
    int acrobat = 0;
    for (const TSoftwareMainExeRow& row : rows) acrobat += row.Exename == QLatin1String("Acrobat.exe");
    EXPECT_EQ(acrobat, 7);
}

// ---- names ----------------------------------------------------------------------------------------

TEST(FilterSoftwareName, EachStepInItsOrder) {
    // The order of the steps shows in the results. Taking a year out of the middle leaves two
    // spaces, which a later step folds into one. That step makes a single pass, so three spaces
    // become two. In "A version B version" the first "version" goes as a whole; the shorter "ver"
    // then takes the front of the second one with the space before it, which leaves "A Bsion".
    // Each marker is removed once, while years are removed wherever they occur, even between
    // letters.
    const TTextCase cases[] = {
        {"control characters and the ends", QStringLiteral("\tWin\ramp\n "), QStringLiteral("Winamp")},
        {"signs anywhere", QStringLiteral("W!i-n_amp"), QStringLiteral("Winamp")},
        {"a year from 2000 to 2009", QStringLiteral("Office 2007 Pro"), QStringLiteral("Office Pro")},
        {"2010 stays", QStringLiteral("Office 2010"), QStringLiteral("Office 2010")},
        {"every such year", QStringLiteral("A2000B2009C"), QStringLiteral("ABC")},
        {"ver and a space first", QStringLiteral("Skype ver 5"), QStringLiteral("Skype 5")},
        {"version", QStringLiteral("Skype Version 5"), QStringLiteral("Skype 5")},
        {"ver at the end", QStringLiteral("Skype ver"), QStringLiteral("Skype")},
        {"v.", QStringLiteral("Skype v.5"), QStringLiteral("Skype5")},
        {"each marker once", QStringLiteral("Skype v.1 v.2"), QStringLiteral("Skype1 v.2")},
        {"the markers one after another", QStringLiteral("A version B version"), QStringLiteral("A Bsion")},
        {"doubled spaces in one pass", QStringLiteral("A   B"), QStringLiteral("A  B")},
        {"empty", QString(), QString()},
    };
    // EXPECT lets the remaining rows run after a failure, so one run shows every step that
    // changed.
    for (const TTextCase& c : cases) EXPECT_EQ(FilterSoftwareName(c.Input), c.Expected) << c.Why;
}

// The name is filtered first and then has to equal a whole entry, in any letter case; extra words
// make it unknown. The length counts after filtering: "I-C" shrinks to two characters and is
// refused, while three are enough. The ignored name is compared as given, so one that still
// carries a year equals no entry and ignores nothing.
TEST(IsKnownSoftwareName, FilteredNameAgainstTheListWithTheIgnoredNameSkipped) {
    const TNameCase cases[] = {
        {"an entry", QStringLiteral("Winamp"), QString(), true},
        {"case ignored", QStringLiteral("SKYPE"), QString(), true},
        {"three characters", QStringLiteral("ICQ"), QString(), true},
        {"filtered to two characters", QStringLiteral("I-C"), QString(), false},
        {"signs removed", QStringLiteral("Win-amp!"), QString(), true},
        {"a year removed", QStringLiteral("Winamp 2005"), QString(), true},
        {"ver removed", QStringLiteral("ver Skype"), QString(), true},
        {"version removed", QStringLiteral("Skype version"), QString(), true},
        {"v. removed", QStringLiteral("Skype v."), QString(), true},
        {"not an entry", QStringLiteral("Zorblax"), QString(), false},
        {"the typo is the entry", QStringLiteral("Mozilla Tunderbird"), QString(), true},
        {"the right spelling is not", QStringLiteral("Mozilla Thunderbird"), QString(), false},
        {"over 50 characters", QString(51, u'x'), QString(), false},
        {"every equal entry ignored", QStringLiteral("Winamp"), QStringLiteral("WINAMP"), false},
        {"another entry ignored", QStringLiteral("Winamp"), QStringLiteral("Skype"), true},
        {"the ignored name is not filtered", QStringLiteral("Winamp 2005"), QStringLiteral("Winamp 2005"),
         true},
        {"both ClamWin entries ignored", QStringLiteral("ClamWin"), QStringLiteral("clamwin"), false},
        {"a name of several words", QStringLiteral("Windows Media Player"), QString(), true},
        {"a known name with more words", QStringLiteral("Winamp Pro"), QString(), false},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(IsKnownSoftwareName(c.Name, c.Ignore), c.Expected) << c.Why << " | " << c.Name;
}

// The text is cut at the break characters and each word is looked up by itself. An entry of
// several words can therefore not be found here, although the whole-name lookup above does find
// such entries.
TEST(ContainsKnownSoftwareName, OneWordIsAKnownName) {
    const TNameCase cases[] = {
        {"a word among others", QStringLiteral("Uninstall winamp now"), QString(), true},
        {"split at the break characters", QStringLiteral("my-skype_tool"), QString(), true},
        {"split at a backslash", QStringLiteral("Software\\Skype\\Phone"), QString(), true},
        {"names of several words never match", QStringLiteral("Media Player Classic setup"), QString(),
         false},
        {"the ignored name", QStringLiteral("winamp plugin"), QStringLiteral("Winamp"), false},
        {"none", QStringLiteral("Acme Tool"), QString(), false},
        {"empty", QString(), QString(), false},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(ContainsKnownSoftwareName(c.Name, c.Ignore), c.Expected) << c.Why << " | " << c.Name;
}

// A score above zero means generic. A generic word inside a longer one gives 15, each word costs
// 5, and the length of the last word is taken off. "Miscxy" gets 15 - 5 - 6 = 4 and is generic;
// "Miscxyzabc" gets 15 - 5 - 10 = 0 and is not. A closing full stop adds an empty second word: 15
// - 10 - 0 = 5. Beyond ten words the cost turns into a bonus of 10, so eleven plain words reach 10
// - 2 = 8 while ten end at -52.
TEST(IsGenericSoftwareName, TheScoreDecides) {
    const TNameCase cases[] = {
        {"a generic word", QStringLiteral("Setup"), QString(), true},
        {"generic word plus s", QStringLiteral("Setups"), QString(), true},
        {"generic word plus ing", QStringLiteral("Installing"), QString(), true},
        {"generic word plus er", QStringLiteral("Updater"), QString(), true},
        {"no generic word", QStringLiteral("Zorblax"), QString(), false},
        {"a generic word inside a longer word: 15 - 5 - 6", QStringLiteral("Miscxy"), QString(), true},
        {"the same with a long word: 15 - 5 - 10", QStringLiteral("Miscxyzabc"), QString(), false},
        {"a break at the end adds an empty last word: 15 - 10 - 0", QStringLiteral("Miscxyzabc."), QString(),
         true},
        {"a known word outweighs", QStringLiteral("Winamp Setup"), QString(), false},
        {"eleven plain words: + 10 - 2", QStringLiteral("Aa Bb Cc Ff Gg Hh Jj Kk Ll Nn Oo"), QString(), true},
        {"ten plain words: - 50 - 2", QStringLiteral("Aa Bb Cc Ff Gg Hh Jj Kk Ll Nn"), QString(), false},
        {"a product of two generic words", QStringLiteral("Audio Manager"), QString(), true},
        {"empty", QString(), QString(), false},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(IsGenericSoftwareName(c.Name), c.Expected) << c.Why << " | " << c.Name;
}

// A name has to be specific enough that a search for it does not hit unrelated things. Digits with
// signs are refused, and four characters are too few unless the name is listed, while five will
// do. A known name passes even if it looks generic, so being known has to outweigh the generic
// score.
TEST(IsSafeSoftwareName, SpecificEnoughToSearchBy) {
    const TNameCase cases[] = {
        {"empty", QString(), QString(), false},
        {"blanks only", QStringLiteral(" \t "), QString(), false},
        {"a number", QStringLiteral("12345"), QString(), false},
        {"a version number", QStringLiteral("1.2-3"), QString(), false},
        {"short but listed", QStringLiteral("icq"), QString(), true},
        {"short but listed, any case", QStringLiteral("MIRC"), QString(), true},
        {"Nero", QStringLiteral("Nero"), QString(), true},
        {"VNC Viewer", QStringLiteral("VNC Viewer"), QString(), true},
        {"four characters", QStringLiteral("Zorb"), QString(), false},
        {"five specific characters", QStringLiteral("Zorbl"), QString(), true},
        {"generic", QStringLiteral("Setup Tools"), QString(), false},
        {"known", QStringLiteral("Winamp"), QString(), true},
        {"known though generic-looking", QStringLiteral("Paint"), QString(), true},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(IsSafeSoftwareName(c.Name), c.Expected) << c.Why << " | " << c.Name;
}

// The search runs only if Software or Classes occurs in the key or the value; a known name below
// Control Panel alone gives nothing. Key parts are tried from the left and the first known one is
// returned as written, with its year, although the lookup filters it. If no part is known, single
// words of the value or entry are tried and keep the spelling they have there.
TEST(GetProbableSoftwareName, KeyPartFirstThenAWordOfTheData) {
    struct TCase {
        const char* Why;
        QString Key, Entry, Value, Expected;
    };
    const TCase cases[] = {
        {"a key part", QStringLiteral("HKEY_CURRENT_USER\\Software\\Winamp\\Plugins\\"), QString(), QString(),
         QStringLiteral("Winamp")},
        {"the part as it stands, unfiltered", QStringLiteral("HKEY_CURRENT_USER\\Software\\Winamp 2005\\"),
         QString(), QString(), QStringLiteral("Winamp 2005")},
        {"the first known part", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Skype\\Winamp\\"), QString(),
         QString(), QStringLiteral("Skype")},
        {"a classes key", QStringLiteral("HKEY_CLASSES_ROOT\\Classes\\Skype\\"), QString(), QString(),
         QStringLiteral("Skype")},
        {"neither Software nor Classes", QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\Winamp\\"),
         QString(), QString(), QString()},
        {"a word of the value", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme\\"),
         QStringLiteral("Path"), QStringLiteral("C:\\Program Files\\Skype\\Phone.exe"),
         QStringLiteral("Skype")},
        {"Software in the value alone", QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\Acme\\"),
         QStringLiteral("x"), QStringLiteral("C:\\Software\\winamp\\a.dll"), QStringLiteral("winamp")},
        {"a word of the entry", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme\\"),
         QStringLiteral("ICQ.Path"), QString(), QStringLiteral("ICQ")},
        {"nothing known", QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme\\"), QStringLiteral("Path"),
         QStringLiteral("C:\\Acme\\a.exe"), QString()},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetProbableSoftwareName(c.Key, c.Entry, c.Value), c.Expected) << c.Why;
}

// All rows are tried and the last match stays, so the table order decides, not the order of words
// in the name. A word-end row looks at the first occurrence of its key alone: if a letter follows
// there, a proper occurrence further on does not help. What stands before the key is not checked.
// The name is not trimmed, so a leading space defeats a whole-name row.
TEST(GetSoftwareAuthor, WordEndAndWholeRowsTheLastMatchWins) {
    const TTextCase cases[] = {
        {"word end: more words follow", QStringLiteral("Nero Burning ROM"), QStringLiteral("Nero AG")},
        {"word end: the whole name", QStringLiteral("Nero"), QStringLiteral("Nero AG")},
        {"word end: the character before does not matter", QStringLiteral("MyNero"),
         QStringLiteral("Nero AG")},
        {"word end: a letter follows", QStringLiteral("Neroxyz"), QString()},
        {"word end: only the first occurrence counts", QStringLiteral("Nerox Nero"), QString()},
        {"whole", QStringLiteral("Opera"), QStringLiteral("Opera Software")},
        {"whole, any case", QStringLiteral("opera"), QStringLiteral("Opera Software")},
        {"whole: more words", QStringLiteral("Opera Browser"), QString()},
        {"not trimmed", QStringLiteral(" Opera"), QString()},
        {"the later row wins", QStringLiteral("Winamp Nero"), QStringLiteral("Nullsoft")},
        {"the later row wins in either order", QStringLiteral("Nero Winamp"), QStringLiteral("Nullsoft")},
        {"a key with signs", QStringLiteral("Dev-C++ 4.9"), QStringLiteral("Bloodshed Software")},
        {"whole ClamWin", QStringLiteral("ClamWin"), QStringLiteral("ClamWin contributors")},
        {"ClamWin with more words", QStringLiteral("ClamWin AntiVirus"), QString()},
        {"a word-end row of several words", QStringLiteral("Windows Media Player 11"),
         QStringLiteral("Microsoft")},
        {"none", QStringLiteral("Zorblax"), QString()},
        {"empty", QString(), QString()},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(GetSoftwareAuthor(c.Input), c.Expected) << c.Why;
}

// Publisher and name are trimmed and compared in any letter case, and an empty name gives an empty
// result even with a publisher. A row that has both needs both; without the publisher the name
// goes to the guess instead. The publisher-only row answers for any name, and in the case here it
// overrides the name row that stands before it. With no matching row, "Zorblax 2.1" is guessed as
// "Zorblax.exe".
TEST(GetSoftwareMainExeFilename, RowsByNameByPublisherAndByBoth) {
    struct TCase {
        const char* Why;
        QString Author, Software, Expected;
    };
    const TCase cases[] = {
        {"empty name", QString(), QString(), QString()},
        {"blank name", QStringLiteral("Microsoft"), QStringLiteral("   "), QString()},
        {"a name row", QString(), QStringLiteral("Crimson Editor"), QStringLiteral("cedt.exe")},
        {"both trimmed", QStringLiteral(" Microsoft "), QStringLiteral(" Crimson Editor "),
         QStringLiteral("cedt.exe")},
        {"case ignored", QString(), QStringLiteral("OPENOFFICE.ORG"), QStringLiteral("soffice.exe")},
        {"the doubled extension", QString(), QStringLiteral("AsusUpdate"), QStringLiteral("Update.exe.exe")},
        {"another program's file", QString(), QStringLiteral("Netscape Navigator"),
         QStringLiteral("WinZip32.exe")},
        {"the typo is the key", QString(), QStringLiteral("PartititionMagic"), QStringLiteral("PMagic.exe")},
        {"the right spelling is guessed", QString(), QStringLiteral("PartitionMagic"),
         QStringLiteral("PartitionMagic.exe")},
        {"the publisher row", QStringLiteral("Mozilla"), QStringLiteral("Firefox"),
         QStringLiteral("Mozilla.exe")},
        {"the publisher row after a name row", QStringLiteral("Mozilla"),
         QStringLiteral("Nero - Burning Rom"), QStringLiteral("Mozilla.exe")},
        {"a name row without the publisher", QString(), QStringLiteral("Nero - Burning Rom"),
         QStringLiteral("Nero.exe")},
        {"both needed", QStringLiteral("Microsoft"), QStringLiteral("IntelliPoint"),
         QStringLiteral("point32.exe")},
        {"both needed: no publisher", QString(), QStringLiteral("IntelliPoint"),
         QStringLiteral("IntelliPoint.exe")},
        {"both needed, another one", QStringLiteral("ElcomSoft"), QStringLiteral("Advanced Registry Tracer"),
         QStringLiteral("Art.exe")},
        {"one of the seven Acrobat rows", QString(), QStringLiteral("Acrobat5"),
         QStringLiteral("Acrobat.exe")},
        {"a name row with a publisher given", QStringLiteral("Microsoft"),
         QStringLiteral("Internet Explorer"), QStringLiteral("iexplore.exe")},
        {"no row: the guess", QString(), QStringLiteral("Zorblax 2.1"), QStringLiteral("Zorblax.exe")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GetSoftwareMainExeFilename(c.Author, c.Software), c.Expected) << c.Why;
}

// The word "version" is handled first, then "edition", and each takes the word before it along.
// "Foo Bar Deluxe Edition Version 5" loses "Edition Version", so no edition step is left to run,
// and dropping the 5 gives "Foo Bar Deluxe.exe". If only one word stands before the keyword, both
// stay. A name of which nothing is kept still gets the extension, so a caller can receive a bare
// ".exe".
TEST(GuessMainExecName, VersionEditionNumbersAndLetters) {
    const TTextCase cases[] = {
        {"a number before version", QStringLiteral("Foo Bar 2 Version"), QStringLiteral("Foo Bar.exe")},
        {"spaces before the keyword passed over", QStringLiteral("Foo 2  version"),
         QStringLiteral("Foo.exe")},
        {"the word before edition", QStringLiteral("Office 2003 Professional Edition"),
         QStringLiteral("Office.exe")},
        {"the first word before the keyword stays", QStringLiteral("Foo version"),
         QStringLiteral("Foo version.exe")},
        {"the keyword before the first space", QStringLiteral("Version Foo 3"),
         QStringLiteral("Version Foo.exe")},
        {"version, then edition", QStringLiteral("Foo Bar Deluxe Edition Version 5"),
         QStringLiteral("Foo Bar Deluxe.exe")},
        {"the text after the keyword stays", QStringLiteral("Foo 2 Edition Gold"),
         QStringLiteral("Foo Gold.exe")},
        {"a trailing number with dots", QStringLiteral("Foo Bar 1.2.3"), QStringLiteral("Foo Bar.exe")},
        {"a trailing number in the word", QStringLiteral("Foo3"), QStringLiteral("Foo.exe")},
        {"brackets go", QStringLiteral("Foo (x86)"), QStringLiteral("Foo x.exe")},
        {"the Nordic letters stay", QStringLiteral("Sm\u00F6rg\u00E5s \u00C4pple \u00D6l"),
         QStringLiteral("Sm\u00F6rg\u00E5s \u00C4pple \u00D6l.exe")},
        {"other accented letters go", QStringLiteral("Caf\u00E9 Tool"), QStringLiteral("Caf Tool.exe")},
        {"minus and plus stay", QStringLiteral("Dev-C++ 4.9"), QStringLiteral("Dev-C++.exe")},
        {"inner spaces stay", QStringLiteral("My  Tool"), QStringLiteral("My  Tool.exe")},
        {"nothing kept", QStringLiteral("1.0"), QStringLiteral(".exe")},
    };
    for (const TTextCase& c : cases)
        EXPECT_EQ(GuessMainExecName(c.Input), c.Expected) << c.Why << " | " << c.Input;
}
