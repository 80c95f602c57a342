/*
 * Checks how software names are recognised, cleaned, varied and compared, starting from landmarks
 * in the name tables. The tables feed two word lists, one matched by containment and one exactly,
 * and these decide whether a name is known or generic. A known name is never generic, and the
 * variations and the comparison rest on that verdict: generic spellings are left out and a generic
 * name matches nothing. The lists and the verdict caches are shared by the whole process, so tests
 * that count cached verdicts measure a difference and need names that no other test asks about.
 */
#include "software/software_names.h"

#include <gtest/gtest.h>

#include "foundation/fast_string_utils.h"

#include <algorithm>
#include <thread>
#include <vector>

using namespace InstalledApps;

namespace {

// Takes the literal as UTF-16, so names with accents or signs do not depend on how plain char
// literals are encoded. Reading stops at the first zero character, so a text that holds zeros has
// to be built another way.
QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Compares exactly, case included, which is how "CCleaner" and "Ccleaner" can each count once. The
// cast to int lets the result be compared with plain literals without mixing signed and unsigned.
template <std::size_t N>
int CountOf(const std::array<QStringView, N>& Table, QStringView Entry) {
    return int(std::count(Table.begin(), Table.end(), Entry));
}

// Gives the entries as a QStringList, so that one EXPECT_EQ against a written list checks content,
// count and order together.
QStringList Lines(const TFastStringList& List) {
    return List.ToStringList();
}

}  // namespace

// ---------------------------------------------------------------- tables

TEST(SoftwareNameTables, HaveTheirSizesEndsAndOddEntries) {
    // The 199 is also a factor in the count that GenericListHoldsTheExpandedForms expects, so a
    // word added to the generic table changes both tests.
    EXPECT_EQ(KnownNames.size(), 179u);
    EXPECT_EQ(DangerousNames.size(), 199u);
    EXPECT_EQ(KnownNames.front(), u"firefox");
    EXPECT_EQ(KnownNames.back(), u"Apple application support");
    EXPECT_EQ(DangerousNames.front(), u"Shared");
    EXPECT_EQ(DangerousNames.back(), u"Interface");

    // Misspellings stay as written: they are matched as they stand.
    EXPECT_EQ(CountOf(KnownNames, u"Mozilla Tunderbird"), 1);
    EXPECT_EQ(CountOf(KnownNames, u"ZoneAlarm Interet Security Suite"), 1);
    EXPECT_EQ(CountOf(KnownNames, u"Microsoft excell"), 1);
    EXPECT_EQ(CountOf(DangerousNames, u"busines"), 1);
    EXPECT_EQ(CountOf(DangerousNames, u"Instal"), 1);
    EXPECT_EQ(CountOf(DangerousNames, u"Preferen"), 1);
    // The micro sign, not a Greek mu.
    EXPECT_EQ(CountOf(KnownNames, u"\u00B5Torrent"), 1);
    // The two characters look the same in many fonts, so both are written as escapes here.
    EXPECT_EQ(CountOf(KnownNames, u"\u03BCTorrent"), 0);
    // Repeats and case twins are kept in place.
    EXPECT_EQ(CountOf(KnownNames, u"uTorrent"), 2);
    EXPECT_EQ(CountOf(KnownNames, u"ClamWin"), 2);
    EXPECT_EQ(CountOf(KnownNames, u"CCleaner"), 1);
    EXPECT_EQ(CountOf(KnownNames, u"Ccleaner"), 1);
    EXPECT_EQ(CountOf(DangerousNames, u"cache"), 2);
    EXPECT_EQ(CountOf(DangerousNames, u"product"), 2);
    EXPECT_EQ(CountOf(DangerousNames, u"Window"), 2);
    EXPECT_EQ(CountOf(DangerousNames, u"close"), 2);
    EXPECT_EQ(KnownNames[30], u"uTorrent");
    EXPECT_EQ(KnownNames[159], u"uTorrent");
    EXPECT_EQ(KnownNames[160], u"\u00B5Torrent");
    // An empty text occurs in every string, and known names are matched by containment, so an
    // empty entry could make every name known.
    for (const QStringView name : KnownNames) EXPECT_FALSE(name.isEmpty());
    for (const QStringView name : DangerousNames) EXPECT_FALSE(name.isEmpty());
}

// Checks the length of each family and the entries whose place decides what is tried first.
TEST(SoftwareNameTables, ValueNameFamilies) {
    EXPECT_EQ(sw1.size(), 11u);
    EXPECT_EQ(sw2.size(), 11u);
    EXPECT_EQ(sw3.size(), 6u);
    EXPECT_EQ(sw4.size(), 2u);
    EXPECT_EQ(sw5.size(), 7u);
    EXPECT_EQ(sw6.size(), 7u);
    EXPECT_EQ(sw7.size(), 5u);
    // The install folder is tried in the default value first.
    EXPECT_TRUE(sw1[0].isEmpty());
    EXPECT_EQ(sw1[1], u"Install Location");
    EXPECT_EQ(sw1[5], u"Inno Setup: App Path");
    EXPECT_EQ(sw1[10], u"Directory");
    EXPECT_EQ(sw2[0], u"Display Name");
    EXPECT_EQ(CountOf(sw2, u"Software Name"), 2);
    EXPECT_EQ(CountOf(sw2, u"Software Title"), 2);
    EXPECT_EQ(sw3[5], u"Program Executable");
    EXPECT_EQ(sw4[1], u"Author");
    // The quiet uninstaller is taken before the plain one.
    EXPECT_EQ(sw5[0], u"Quiet Uninstall String");
    EXPECT_EQ(sw5[1], u"Uninstall String");
    EXPECT_EQ(sw6[0], u"Install Date");
    EXPECT_EQ(sw7[4], u"last run date");
    // Starts at index 1 because sw1[0] is empty on purpose; sw2[0] has been compared above. The
    // two pointers can share one braced list only because both tables have 11 entries and so the
    // same type.
    for (const auto* family : {&sw1, &sw2})
        for (std::size_t i = 1; i < family->size(); ++i) EXPECT_FALSE((*family)[i].isEmpty());
}

TEST(SoftwareNameTables, CleaningTables) {
    EXPECT_EQ(FilterRemoveStrings.size(), 5u);
    EXPECT_EQ(FilterRemoveStrings[0], u"(Remove only)");
    EXPECT_EQ(FilterRemoveStrings[4], u"(freeware)");
    EXPECT_EQ(FilterRemoveStrings2[0], u"freeware application");
    // ASSERT leaves the test when the size is wrong, so the indexing below does not run on a table
    // that is too short.
    ASSERT_EQ(FilterRemoveChars.size(), 3u);
    EXPECT_EQ(FilterRemoveChars[0], QStringView(u"\u00A9"));
    EXPECT_EQ(FilterRemoveChars[1], QStringView(u"\u2122"));
    EXPECT_EQ(FilterRemoveChars[2], QStringView(u"\u00AE"));
    EXPECT_EQ(TrimRemoveStrings.size(), 26u);
    EXPECT_EQ(TrimRemoveStrings[0], u"(Remove only)");
    EXPECT_EQ(TrimRemoveStrings[22], u"(32 bits)");
    EXPECT_EQ(TrimRemoveStrings[23], QStringView(u"\u00A9"));
    EXPECT_EQ(TrimRemoveStrings[25], QStringView(u"\u00AE"));
    ASSERT_EQ(VerStr.size(), 16u);
    EXPECT_EQ(VerStr[0], u"ver ");  // the trailing space is part of the marker
    EXPECT_EQ(VerStr[14], u"(Build ");
    EXPECT_EQ(VerStr[15], u"(version");
    EXPECT_EQ(UninstallerNames.size(), 6u);
    EXPECT_EQ(UninstallerNames[5], u"Unins000");
    EXPECT_EQ(InfoNames.size(), 5u);
    EXPECT_EQ(InfoNames[4], u"FileDescription");
}

TEST(SoftwareNameTables, CharSubstituteRows) {
    struct TRow {
        char letter;
        int size;
    };
    // Only letters with a filled row are listed, and the other 18 are expected to be empty. The
    // sizes count characters: row d holds two signs and the plain D and d, which makes 4.
    const TRow rows[] = {{'a', 18}, {'b', 3}, {'c', 6}, {'d', 4}, {'e', 12}, {'f', 1}, {'u', 9}, {'y', 3}};
    int filled = 0;
    for (int i = 0; i < 26; ++i) {
        // The letter is worked out as 'a' + i, so i = 20 looks for 'u' and finds size 9. A letter
        // without an entry ends at std::end and expects 0.
        const auto it = std::find_if(std::begin(rows), std::end(rows),
                                     [&](const TRow& r) { return r.letter == 'a' + i; });
        const int expected = it == std::end(rows) ? 0 : it->size;
        EXPECT_EQ(CharSubstitutes[std::size_t(i)].size(), expected) << char('a' + i);
        if (expected) ++filled;
    }
    // Guards the list in this test: an entry whose letter was mistyped, say 'A', would match no i
    // and leave the count at 7.
    EXPECT_EQ(filled, 8);
    EXPECT_TRUE(CharSubstitutes[1].contains(QChar(u'\u00DF')));   // sharp s under b
    EXPECT_TRUE(CharSubstitutes[4].contains(QChar(u'\u20AC')));   // the euro sign under e
    EXPECT_TRUE(CharSubstitutes[5].contains(QChar(u'\u0192')));   // the florin under f
    EXPECT_TRUE(CharSubstitutes[20].contains(QChar(u'\u00B5')));  // the micro sign under u
}

// ---------------------------------------------------------------- word lists

TEST(SoftwareNameLists, KnownListHoldsNamesAndTrimmedForms) {
    const TIgnoreList& known = IA_KnownSoftwareNames();
    // Without exact matching a query succeeds when an entry occurs anywhere in the text, which is
    // what lets a name with extra words around it be known.
    EXPECT_FALSE(known.RequireExactMatch());
    EXPECT_TRUE(&known == &IA_KnownSoftwareNames());  // built once
    const QStringList words = known.GetList();
    // The first four are not entries of the table but what is left of entries after trimming, as
    // "7-zip" leaves "zip" and "Alcohol 120%" leaves "Alcohol". The small letters show that the
    // query ignores case.
    for (const char* word : {"zip", "notepad", "torrent", "alcohol", "thunderbird", "paint"})
        EXPECT_TRUE(known.Query(QString::fromLatin1(word))) << word;
    // "Mozilla Tunderbird" is covered by its own entry, not by "Thunderbird".
    EXPECT_TRUE(known.Query(u"mozilla tunderbird"));
    EXPECT_FALSE(words.isEmpty());
}

TEST(SoftwareNameLists, GenericListHoldsTheExpandedForms) {
    const TIgnoreList& generic = IA_GenericSoftwareNames();
    // Exact matching is needed here because the words are so common: by containment, "add" or
    // "cut" would make many real names generic.
    EXPECT_TRUE(generic.RequireExactMatch());
    // 199 words times 17 forms, each form once whatever its case.
    EXPECT_EQ(generic.Count(), 3127);
    // A form is a word with a fixed ending or the word doubled, put together without spelling
    // rules: "Debug" + "ing" gives "Debuging", "Instal" + "ed" gives "Instaled". The plain product
    // is 199 * 17 = 3383, and the 256 above the expected count are forms that coincide.
    const char* forms[] = {"setup",    "settings",   "updater",     "tool bar",     "sharedfiles",
                           "dirdir",   "setupitem",  "driveritems", "toolsmanager", "filterfile",
                           "skindata", "configpath", "installtool", "sharedshared", "Debuging",
                           "Instaled", "Pluginng"};
    for (const char* form : forms) EXPECT_TRUE(generic.Query(QString::fromLatin1(form))) << form;
    // Exact mode: a form inside a longer text does not match.
    EXPECT_FALSE(generic.Query(u"setup wizard"));
    EXPECT_FALSE(generic.Query(u"setupx"));
}

// ---------------------------------------------------------------- known and generic

TEST(SoftwareNameVerdicts, IsKnownSoftwareName) {
    struct TCase {
        QString name;
        bool known;
    };
    // Names of 3 to 100 characters are looked up and others are not known. "Fire-fox" does not
    // contain "firefox", but with the hyphen trimmed away it does. The accented letter is dropped
    // by the same trimming, which leaves "Frefox" and no match.
    const TCase cases[] = {
        {"7-Zip File Manager", true},      // "7-zip" occurs in it
        {"WinZip Driver Updater", true},   // contained matching
        {"Mozilla Tunderbird", true},      // the misspelt entry
        {"Mozilla Thunderbird 78", true},  // "Thunderbird"
        {U(u"\u00B5Torrent 3.5"), true},
        {"BitTorrent", true},         // the trimmed form of the micro-sign entry
        {"Fire-fox", true},           // matched through its own trimmed form
        {"Adobe  Reader", true},      // double space: trimmed form "AdobeReader"
        {"FIREFOX", true},            // A-Z folded
        {U(u"F\u00EFrefox"), false},  // no other letter folds
        {"Notepad++", true},
        {"Acme Widget", false},
        {"abc", false},
        {"ab", false},
        {"", false},
        {QString(98, u'x') + "zip", false},  // 101 characters
        {QString(97, u'x') + "zip", true},   // 100 characters
    };
    // All rows fail at this one line, so the name is added to the message. It goes through
    // toStdString because a standard stream cannot print a QString.
    for (const TCase& c : cases) EXPECT_EQ(IsKnownSoftwareName(c.name), c.known) << c.name.toStdString();
}

TEST(SoftwareNameVerdicts, IsGenericSoftwareName) {
    struct TCase {
        QString name;
        bool generic;
    };
    // The notes give the score: 40 for each generic word, over the number of words, less the
    // length of the last word in these rows. "Acme Common_Tools" has two hits in three words, 80 /
    // 3 - 5, about 21, and passes; "Acme Reader Tools" has one, 40 / 3 - 5, about 8, and does not.
    // The underscore parts words, and a lone hyphen is not counted as one.
    const TCase cases[] = {
        {"Setup", true},
        {"SETUP", true},
        {"settings", true},     // "Setting" + "s"
        {"Updater", true},      // "Update" + "r"
        {"tool bar", true},     // an entry with a space
        {"sharedfiles", true},  // "shared" + "files"
        {"DriverDriver", true},
        {"  Setup\t\r\n", true},            // cleaned before the look-up
        {"Common Tools", true},             // 80 / 2 - 5
        {"Tools - Misc", true},             // 80 / 2 - 4
        {"Acme Reader Tools", false},       // 40 / 3 - 5
        {"Acme Common_Tools", true},        // 80 / 3 - 5
        {"Acme Common Extensions", false},  // 40 / 3 - 10
        {"WinZip Driver Updater", false},   // known names are never generic
        {"Skype Tools", false},
        {"Firefox", false},
        {"Acme", false},
        {"ab", true},
        {"", true},
        {" - ", false},  // no words
        {"Setup/", true},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsGenericSoftwareName(c.name), c.generic) << c.name.toStdString();
}

// Runs over the tables themselves, so an entry added later is covered without touching this test.
TEST(SoftwareNameVerdicts, EveryTableEntryGetsItsVerdict) {
    for (const QStringView entry : KnownNames) {
        const QString name = entry.toString();
        EXPECT_TRUE(IsKnownSoftwareName(name)) << name.toStdString();
        EXPECT_FALSE(IsGenericSoftwareName(name)) << name.toStdString();
        // An entry made only of digits and signs would trim to nothing and have no trimmed form to
        // match by.
        EXPECT_FALSE(KnownSoftwareNameTrim(name).isEmpty()) << name.toStdString();
        // The trimmed form has to be enough for recognition inside a longer name: "7-zip" becomes
        // "zip", and "zip Suite" must still be known.
        EXPECT_TRUE(IsKnownSoftwareName(KnownSoftwareNameTrim(name) + " Suite")) << name.toStdString();
    }
    // Every generic word is generic, but for the one that a well-known name's
    // trimmed form ("Torrent", of the micro-sign entry) makes known.
    QStringList knownWords;
    for (const QStringView entry : DangerousNames) {
        const QString word = entry.toString();
        // The known verdict comes first and shuts out the generic one, so a word that contains a
        // known name can never be generic. A new word such as "zipper" would land in knownWords,
        // since it contains "zip".
        if (IsKnownSoftwareName(word))
            knownWords << word;
        else
            EXPECT_TRUE(IsGenericSoftwareName(word)) << word.toStdString();
    }
    // Equality with the whole list means that a second such word fails the test, and so does the
    // loss of this one.
    EXPECT_EQ(knownWords, QStringList({"torrent"}));
}

TEST(SoftwareNameVerdicts, VerdictsAreCachedOncePerNameWhateverTheCase) {
    // Earlier tests in the same process have filled the cache, so the count is taken first and
    // only its growth is checked.
    const int known0 = KnownSoftwareCacheCount();
    // This name must stay unused in other tests: a verdict stored earlier would leave the count
    // unchanged on the next line.
    EXPECT_FALSE(IsKnownSoftwareName("Quixotic Widget Maker"));
    EXPECT_EQ(KnownSoftwareCacheCount(), known0 + 1);
    EXPECT_FALSE(IsKnownSoftwareName("Quixotic Widget Maker"));
    // The cache key ignores case, so this spelling finds the stored verdict and adds none.
    EXPECT_FALSE(IsKnownSoftwareName("QUIXOTIC widget MAKER"));
    EXPECT_EQ(KnownSoftwareCacheCount(), known0 + 1);
    // Too short or too long: answered without the cache.
    IsKnownSoftwareName("xy");
    IsKnownSoftwareName(QString(150, u'q'));
    EXPECT_EQ(KnownSoftwareCacheCount(), known0 + 1);

    const int generic0 = GenericSoftwareCacheCount();
    // Two of three words are generic, so the score is 80 / 3 - 7, about 19, which is enough.
    EXPECT_TRUE(IsGenericSoftwareName("Quixotic Tools Manager"));
    EXPECT_TRUE(IsGenericSoftwareName("quixotic TOOLS manager"));
    EXPECT_EQ(GenericSoftwareCacheCount(), generic0 + 1);
    // A known name is answered without a generic verdict being stored.
    EXPECT_FALSE(IsGenericSoftwareName("Quixotic Firefox Tools"));
    // Two characters are too few for a look-up; the name counts as generic at once and nothing is
    // stored.
    EXPECT_TRUE(IsGenericSoftwareName("ab"));
    EXPECT_EQ(GenericSoftwareCacheCount(), generic0 + 1);
}

TEST(SoftwareNameVerdicts, AnyThreadMayAskAtOnce) {
    // The first questions of the process, from four threads at once: the word
    // lists, the letter map and both caches are made and filled concurrently.
    std::vector<QString> names;
    // Every third name, from 0 on, contains a known name and the other 200 do not, so both
    // verdicts are asked for while the caches fill.
    for (int i = 0; i < 300; ++i)
        names.push_back(QStringLiteral("Concurrent %1 %2").arg(i).arg(i % 3 ? "Tools" : "Firefox"));
    // Puts the results of seven functions into one list of texts, booleans as "1" or "0", so that
    // a single comparison covers them all.
    auto answer = [](const QString& name) {
        return QStringList{QString::number(IsKnownSoftwareName(name)),
                           QString::number(IsGenericSoftwareName(name)),
                           QString::number(SoftwareNameCompare(name, "Concurrent 1 Tools")),
                           QString::number(IsValidSoftwareName(name)),
                           PlainText(name),
                           FilterSoftwareName(name),
                           GenerateSoftwareNameVariations(name)->Text()};
    };
    // The four inner lists exist before a thread starts, and each thread appends only to its own,
    // so the test itself needs no lock. Growing the outer vector while threads run would move the
    // lists under them.
    std::vector<std::vector<QStringList>> answers(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs; names
        // and answers are only referred to and outlive the threads.
        threads.emplace_back([&, t] {
            for (const QString& name : names) answers[std::size_t(t)].push_back(answer(name));
        });
    }
    // The answers may be read only after the joins, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Asked again from one thread, as the reference. Each thread went through the names in
        // order, so index i is the same name in every list.
        const QStringList expected = answer(names[i]);
        for (const auto& list : answers) EXPECT_EQ(list[i], expected) << names[i].toStdString();
    }
    // Agreement alone would also hold if all answers were wrong in the same way, so two of them
    // are checked against known results.
    EXPECT_TRUE(IsKnownSoftwareName(names[0]));
    EXPECT_TRUE(SoftwareNameCompare(names[1], "concurrent 1 tools"));
}

// ---------------------------------------------------------------- cleaning

TEST(SoftwareNameCleaning, KnownSoftwareNameTrim) {
    struct TCase {
        QString data;
        QString trimmed;
    };
    // Only the letters A to Z remain, but whole notes and version markers go first, which is why
    // "Foo (64 bit) Bar" does not become "FoobitBar". "Foo (X64 EDITION)" shows that the notes are
    // found whatever their case. In "Driver Pack" the marker "ver " is cut out and "Dri" and
    // "Pack" close up.
    const TCase cases[] = {
        {"7-zip", "zip"},
        {"7zip", "zip"},
        {"Notepad++", "Notepad"},
        {U(u"\u00B5Torrent"), "Torrent"},
        {"Alcohol 120%", "Alcohol"},
        {"Foo (64 bit) Bar", "FooBar"},
        {"Foo (X64 EDITION)", "Foo"},
        {"Foo version 2", "Foo"},
        {"Foo v2.1 (Build 7)", "Foo"},
        {"Driver Pack", "DriPack"},  // "ver " is a marker wherever it stands
        {U(u"Acme\u2122 Tool\u00AE \u00A9"), "AcmeTool"},
        {"Foo\tBar\r\n", "FooBar"},
        {"", ""},
        {"1234", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(KnownSoftwareNameTrim(c.data), c.trimmed) << c.data.toStdString();
}

TEST(SoftwareNameCleaning, PlainText) {
    struct TCase {
        QString s;
        QString plain;
    };
    // A character found in a row becomes that row's small letter, and the rest stay. Row c holds a
    // plain C and row b no plain B, hence "creme Brulee". One character gives one character, so
    // the joined AE becomes "a" and not "ae".
    const TCase cases[] = {
        {U(u"Cr\u00E8me Br\u00FBl\u00E9e"), "creme Brulee"},
        {"ABCDEF", "aBcdeF"},  // only the capitals that stand in a row fold
        {U(u"\u00B5Torrent"), "uTorrent"},
        {U(u"\u20ACuro \u0192oo @home"), "euro foo ahome"},
        {U(u"stra\u00DFe"), "strabe"},
        {U(u"\u00C6r\u00F8"), U(u"ar\u00F8")},  // o with a stroke has no row
        {U(u"\u00DD\u00FF\u00FE\u00DE\u00D0\u00A2"), "yybddc"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(PlainText(c.s), c.plain) << c.s.toStdString();
}

TEST(SoftwareNameCleaning, FilterSoftwareName) {
    struct TCase {
        QString software;
        QString filtered;
    };
    // Unlike the trim for known names, this keeps spaces, digits and case, and squeezes a run of
    // spaces to one. Sharp s at the start becomes "Beta" here, while PlainText makes it "b".
    // "(Build 7)" stays, because only listed notes and bracketed edition or version notes are
    // taken out.
    const TCase cases[] = {
        {"Foo (64 bit edition) Bar", "Foo Bar"},
        {"Foo  Bar", "Foo Bar"},
        {"  Foo   Bar  ", "Foo Bar"},
        {U(u"Acme\u2122 Player"), "Acme Player"},
        {U(u"\u00A9 Acme \u00AE"), "Acme"},
        {"12-3", ""},
        {"a1", ""},
        {"v1.2.3", ""},
        {"ab", "ab"},
        {"", ""},
        {"Foo (demo)", "Foo"},
        {"Foo (Remove only)", "Foo"},
        {"Foo (FREEWARE) (trial)", "Foo"},
        {"Acme freeware application", "Acme"},
        {"Foo (x64 version) Bar", "Foo Bar"},
        {"Foo (Build 7)", "Foo (Build 7)"},
        {U(u"\u03B1Test"), "AlphaTest"},
        {U(u"\u00DFeta"), "Betaeta"},
        {"Foo ) bar (edition", "Foo ) bar (edition"},  // the closing bracket comes first
        // The bracket goes, but not a letter that follows it.
        {"Foo (x64 edition)Bar", "Foo Bar"},
        // Once the edition note is gone, what moved into its place stays.
        {"Foo (64 bit edition) Bar version 2", "Foo Bar version 2"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FilterSoftwareName(c.software), c.filtered) << c.software.toStdString();
}

TEST(SoftwareNameCleaning, LongAndOddInputGivesAnAnswer) {
    // Two million spaces: an in-place walk that deletes one at a time would
    // not come back; the answers below must.
    const QString spaces = QString(1'000'000, u' ') + "ab" + QString(1'000'000, u' ') + "cd";
    EXPECT_EQ(FilterSoftwareName(spaces), "ab cd");
    // Half a million signs to delete from the front, where moving the remaining text for each
    // would cost quadratic time.
    EXPECT_EQ(FilterSoftwareName(QString(500'000, QChar(u'\u2122')) + "name"), "name");
    // No opening bracket but the last has a partner, so a search for the closing one that starts
    // anew at each bracket would run through the text 300,000 times.
    EXPECT_EQ(KnownSoftwareNameTrim(QString(300'000, u'(') + "Acme (64 bit)"), "Acme");
    const QString words = QStringLiteral("Acme Tools ").repeated(50'000);
    // At 550,000 characters the text is far over the 100 that a known name may have.
    EXPECT_FALSE(IsKnownSoftwareName(words));
    // Long names are still judged generic: half of these 100,000 words are in the list.
    EXPECT_TRUE(IsGenericSoftwareName(words));
    EXPECT_FALSE(SoftwareNameCompare(words, words + "x"));
    EXPECT_GT(GenerateSoftwareNameVariations(words)->Count(), 0);

    const QString odd[] = {QString(),
                           QString(5, QChar(0)),
                           QString(QChar(0xD800)) + "Acme" + QChar(0xDC00) + " Tool",  // lone surrogates
                           "((((",
                           ")))(",
                           "()",
                           "( edition ) ( version )",
                           "{GUID}",
                           "\\\\",
                           U(u"\u03B1\u03B1\u00DF"),
                           "- . , -"};
    for (const QString& s : odd) {
        // The three verdicts are not checked, since these texts need only get an answer; what must
        // hold for all of them follows.
        IsKnownSoftwareName(s);
        IsGenericSoftwareName(s);
        IsValidSoftwareName(s);
        EXPECT_FALSE(SoftwareNameCompare(s, "Acme Studio")) << s.toStdString();
        // Joins the two results to check both in one loop. isLetter alone would accept accented
        // letters, so the code is bounded to ASCII as well.
        for (const QChar c : KnownSoftwareNameTrim(s) + RemoveNonLetterChars(s))
            EXPECT_TRUE(c.isLetter() && c.unicode() < 128) << s.toStdString();
        // PlainText replaces characters one for one, so the length holds even for zeros and lone
        // surrogates.
        EXPECT_EQ(PlainText(s).size(), s.size());
        // The same odd text is given as name, publisher, folder and version, so each part has to
        // cope with it.
        const auto variations = GenerateSoftwareNameVariations(s, s, s, s);
        for (int i = 0; i < variations->Count(); ++i) EXPECT_FALSE((*variations)[i].isEmpty());
    }
    // Having no letters does not empty a text by itself: this one comes back as it was, while
    // "12-3" gives nothing.
    EXPECT_EQ(FilterSoftwareName("()"), "()");
    // One bracketed note is taken out per call, so the second stays.
    EXPECT_EQ(FilterSoftwareName("( edition ) ( version )"), "( version )");
}

TEST(SoftwareNameCleaning, RemoveNonLetterChars) {
    EXPECT_EQ(RemoveNonLetterChars("Notepad++ 8.4"), "Notepad");
    // Letters outside A to Z are dropped and not folded: only the t in the middle of the second
    // word is left.
    EXPECT_EQ(RemoveNonLetterChars(U(u"\u00B5Torrent \u00E9t\u00E9")), "Torrentt");
    EXPECT_EQ(RemoveNonLetterChars("1-2 3"), "");
    EXPECT_EQ(RemoveNonLetterChars(""), "");
}

TEST(SoftwareNameCleaning, SoftwareNameTrim) {
    EXPECT_EQ(SoftwareNameTrim(" /Mozilla Firefox\\ "), "MozillaFirefox");
    // Covers the separators the function removes, wherever they stand; the plus signs on the next
    // line are not among them.
    EXPECT_EQ(SoftwareNameTrim("a_b-c.d,e:f\\g/h<i>j%k|l m"), "abcdefghijklm");
    EXPECT_EQ(SoftwareNameTrim("Notepad++"), "Notepad++");
}

// ---------------------------------------------------------------- variations

TEST(SoftwareNameVariations, OfAText) {
    // Variants come from exchanging separators, so a single word has none, and neither has a text
    // that opens with a brace like an identifier.
    EXPECT_EQ(GenerateSoftwareNameVariations("Firefox")->Count(), 0);
    EXPECT_EQ(GenerateSoftwareNameVariations("")->Count(), 0);
    EXPECT_EQ(GenerateSoftwareNameVariations("{A1B2-C3D4} Tool")->Count(), 0);
    // The text itself is not repeated among its variants. The order follows the character codes
    // with letters compared as capitals: hyphen, full stop, F, underscore.
    EXPECT_EQ(Lines(*GenerateSoftwareNameVariations("Mozilla Firefox")),
              QStringList({"Mozilla-Firefox", "Mozilla.Firefox", "MozillaFirefox", "Mozilla_Firefox"}));
    // The separators are not interchangeable: an underscore gives the hyphen and joined forms but
    // no form with a space, while the hyphen below does give one.
    EXPECT_EQ(Lines(*GenerateSoftwareNameVariations("Acme_Studio")),
              QStringList({"Acme-Studio", "AcmeStudio"}));
    EXPECT_EQ(Lines(*GenerateSoftwareNameVariations("Acme-Studio")),
              QStringList({"Acme Studio", "AcmeStudio", "Acme_Studio"}));
    // Cleaned and folded forms join the separator variants.
    const QStringList accented = Lines(*GenerateSoftwareNameVariations(U(u"Caf\u00E9 Studio\u2122")));
    // The four results come by different ways: folded with the sign kept, folded after filtering,
    // filtered but not folded, and with everything but A to Z removed, which also loses the
    // accented letter.
    EXPECT_TRUE(accented.contains("cafe.Studio\u2122"));
    EXPECT_TRUE(accented.contains("cafe.Studio"));
    EXPECT_TRUE(accented.contains(U(u"Caf\u00E9.Studio")));
    EXPECT_TRUE(accented.contains("CafStudio"));
    // Generic spellings are dropped: "Common.Tools" and the like name nothing.
    const QStringList generic = Lines(*GenerateSoftwareNameVariations("Common Tools"));
    // The full stop parts words like a space does, so this spelling scores 80 / 2 - 5 and is
    // generic.
    EXPECT_FALSE(generic.contains("Common.Tools"));
    EXPECT_FALSE(generic.contains("Common-Tools"));
}

TEST(SoftwareNameVariations, OfARecord) {
    // The arguments are name, publisher, install folder and version. The name is one word and
    // gives no variants, so these come from joining the publisher to it and from the last folder
    // part, "Mozilla Firefox".
    const auto list =
        GenerateSoftwareNameVariations("Firefox", "Mozilla", "C:\\Program Files\\Mozilla Firefox\\", "3.6");
    const QStringList lines = Lines(*list);
    // Variants are also expected with the version behind them and with the publisher in front.
    for (const char* expected :
         {"Mozilla.Firefox", "MozillaFirefox", "Mozilla-Firefox", "Mozilla_Firefox", "Mozilla.Firefox 3.6",
          "MozillaFirefox 3.6", "Mozilla_Firefox 3.6", "Mozilla Mozilla.Firefox", "Mozilla MozillaFirefox"})
        EXPECT_TRUE(lines.contains(expected)) << expected;
    // Neither the plain name (no separator) nor the folder's first two parts.
    EXPECT_FALSE(lines.contains("Firefox"));
    EXPECT_FALSE(lines.contains("Program.Files"));
    EXPECT_FALSE(lines.contains("ProgramFiles"));

    // Generic folder parts give nothing; a publisher joins the name without a space.
    const QStringList tools = Lines(*GenerateSoftwareNameVariations(
        "Box", "Acme-Soft", "C:\\Program Files\\Common Files\\Setup Tools", QString()));
    // The publisher's hyphen is exchanged for an underscore and the name put straight behind it.
    // The next line has the publisher once more in front, with a space, before another such
    // variant.
    EXPECT_TRUE(tools.contains("Acme_SoftBox"));
    EXPECT_TRUE(tools.contains("Acme-Soft Acme SoftBox"));
    EXPECT_FALSE(tools.contains("Common.Files"));
    EXPECT_FALSE(tools.contains("Setup.Tools"));

    // Sorted, case ignored, each spelling once, nothing empty or generic.
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_FALSE((*list)[i].isEmpty());
        EXPECT_FALSE((*list)[i].startsWith(u'{'));
        EXPECT_FALSE(IsGenericSoftwareName((*list)[i])) << (*list)[i].toStdString();
        // Strictly less than its neighbour means sorted and without repeats, as two spellings that
        // differ only in case would compare as 0.
        if (i > 0) {
            EXPECT_LT(StringCompareOrder((*list)[i - 1], (*list)[i]), 0);
        }
    }
    EXPECT_EQ(GenerateSoftwareNameVariations("Firefox", "", "", "")->Count(), 0);
}

// ---------------------------------------------------------------- comparison

TEST(SoftwareNameComparison, SoftwareNameCompare) {
    struct TCase {
        QString name1;
        QString name2;
        bool same;
    };
    // Up to two single-letter edits count as the same name, three do not: "Quorvane" and
    // "Quarvene" differ in two letters, "Qxxxvane" in three. A longer name may also contain the
    // shorter, but only if that one is long enough. "Notepad" and "Notepad++" are two edits apart,
    // so distance alone would join them, and the pair needs an exception.
    const TCase cases[] = {
        {"Mozilla Firefox", "MozillaFirefox", true},
        {"WinRAR 4.01", "WinRAR", true},  // digits dropped on both sides
        {"Adobe Reader", "Adobe Reader X", true},
        {"Thunderbird", "Mozilla Thunderbird", true},
        {"Acme Photo Studio", "Acme Photo Stuido", true},  // edit distance 2
        {"Quorvane", "Quarvene", true},
        {"abc", "ABC", true},
        {"/Foo Tool/", "Foo Tool", true},
        {"Acme Studio 2", "Acme Studio 3", true},  // both keep their digits: distance 1
        {"Notepad", "Notepad++", false},           // the false match
        {"Acme", "Acme Super Deluxe Toolkit", false},
        {"Acme Viewer", "Acme Viewer Enterprise Suite", false},  // lengths differ by more than 10
        {"ab", "abc", false},
        {"Quorvane", "Qxxxvane", false},  // edit distance 3
        {"Setup", "Setup Tools", false},  // a generic name
        {"Paint", "Paint.NET", false},    // too short to be contained
        {"Word", "Microsoft Word", false},
        {"123", "456", false},  // nothing left to compare once filtered
        {"Acme Professional Photo Editor", "Acme Professional Photo Editor Plus", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SoftwareNameCompare(c.name1, c.name2), c.same)
            << c.name1.toStdString() << " / " << c.name2.toStdString();
        // The answer must not depend on the order of the names, and containment or a length check
        // written for one side only would show here.
        EXPECT_EQ(SoftwareNameCompare(c.name2, c.name1), c.same)
            << c.name2.toStdString() << " / " << c.name1.toStdString();
    }
}

TEST(SoftwareNameComparison, IsValidSoftwareName) {
    struct TCase {
        QString s;
        bool valid;
    };
    // Half the characters being letters is not enough, as in "a1b2c3d4" with 4 of 8, and "x_y_z_w"
    // with 4 of 7 fails too. Doubled characters are allowed up to a point: three pairs in the 11
    // letters of "Mississippi" pass. "7-Zip" is accepted because it is known, and accented letters
    // count as letters.
    const TCase cases[] = {
        {"aaaaaaa", false},  // doubled characters
        {"1234567", false},  // no letters once filtered
        {"ab", false},
        {"", false},
        {"%%%", false},
        {"a1b2c3d4", false},  // half letters
        {"Firefox", true},
        {"Acme Widget", true},
        {"7-Zip", true},  // known
        {U(u"\u00E5\u00F6\u00E4"), true},
        {"Mississippi", true},
        {"aab", true},
        {"x_y_z_w", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsValidSoftwareName(c.s), c.valid) << c.s.toStdString();
}
