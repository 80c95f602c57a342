/*
 * Checks the builder of the ignore lists against simulated registries: which lines each safety
 * level brings in, which listed keys survive verification, and which further spellings the
 * expansion adds. A test describes its machine through the fixture, opens it, and makes the
 * builder after that, because the builder works on the open machine. Setting a level or calling
 * BuildLists fills the builder's lists, and the getters then hand copies or tries to the caller.
 * Expected results are worked out from the fixed lists in ignore_list_data or written out by hand,
 * and are mostly compared with A-Z folded.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/ignore_list_data_internal.h"
#include "hivescrub/windows_own_registrations.h"
#include "platform/clock.h"
#include "platform/registry_api.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

// The SID of the user's hive on a machine whose fixture names no user; the CurrentUserKey
// expectations below rest on it.
const QString kUser = QStringLiteral("S-1-5-21-0-0-0-1000");

QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

QStringList Fixed(ignore_list_data::TLines Lines) {
    QStringList result;
    // Nothing is trimmed, as spaces at the ends of a line are part of it.
    for (const char16_t* line : Lines) result << QString::fromUtf16(line);
    return result;
}

// The line of List equal to Text (A-Z folded), or a null text.
QString Stored(const TStringList& List, const QString& Text) {
    for (int i = 0; i < List.Count(); ++i)
        if (StringCompare(List[i], Text)) return List[i];
    return QString();
}

bool Holds(const TStringList& List, const QString& Text) {
    // Asks for null, not for empty, so a match on a line that is empty but not null still counts
    // as held.
    return !Stored(List, Text).isNull();
}

bool Opens(const QString& Key) {
    TFastRegistry registry(true, 1);
    return registry.OpenKey(Key);
}

// The names below HKEY_CURRENT_USER\Software that start with "Temp_".
QStringList MarkerKeys() {
    QStringList result;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
    // The end of the keys and a failed call look alike here: both end the loop with the names
    // found so far.
    for (DWORD i = 0;; ++i) {
        QString name;
        if (RegEnumKeyExW(key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (name.startsWith("Temp_")) result << name;
    }
    RegCloseKey(key);
    return result;
}

QString Marker(DWORD Ticks) {
    // Fixed width and upper-case digits make the text order the same as the number order, which a
    // comparison of sorted names further down relies on.
    return "Temp_" + QStringLiteral("%1").arg(Ticks, 8, 16, QLatin1Char('0')).toUpper();
}

// What every verified list holds to: keys that open, no root, no line inside another.
void ExpectVerified(const THiveScrubIgnoreListBuilder& Builder, const TStringList& List) {
    for (int i = 0; i < List.Count(); ++i) {
        const QString& line = List[i];
        EXPECT_TRUE(line.startsWith("hkey_", Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_TRUE(Opens(line)) << line.toStdString();
        for (int r = 0; r < Builder.Roots().Count(); ++r) {
            EXPECT_FALSE(StringCompare(line, Builder.Roots()[r])) << line.toStdString();
            EXPECT_FALSE(StringCompare(line, Builder.Roots()[r] + "\\")) << line.toStdString();
        }
        for (int j = 0; j < List.Count(); ++j)
            if (j != i) {
                // FastPosEx counts from 1, so 0 or less says that List[j] occurs nowhere in line,
                // not only that it is no prefix of it.
                EXPECT_LE(FastPosEx(List[j], line), 0)
                    << line.toStdString() << " holds " << List[j].toStdString();
            }
    }
}

}  // namespace

TEST(IgnoreListData, TheFixedListsAreCompleteAndKeepTheirSpaces) {
    struct Case {
        const char* Name;
        ignore_list_data::TLines Lines;
        int Count;
    } cases[] = {
        {"raw ignore keys", ignore_list_data::RawIgnoreKeys(), 58},
        {"key ignore words", ignore_list_data::KeyIgnoreWords(), 13},
        {"full data", ignore_list_data::FullDataAll(), 158},
        {"full data, safest", ignore_list_data::FullDataSafest(), 19},
        {"full path", ignore_list_data::FullPathAll(), 246},
        {"full path, safest", ignore_list_data::FullPathSafest(), 39},
        {"full path, safer two", ignore_list_data::FullPathSafestDefault(), 2},
        {"full path, Windows 7", ignore_list_data::FullPathWin7(), 1},
        {"entry value", ignore_list_data::EntryValue(), 10},
        {"limited-list keys", ignore_list_data::LimitedListExceptions(), 25},
        {"health-check keys", ignore_list_data::SysHealthCheckKeys(), 4},
    };
    // The counts are pinned, so a line added to or lost from a fixed list fails here until its
    // count is changed with it.
    for (const Case& c : cases) EXPECT_EQ(int(c.Lines.size()), c.Count) << c.Name;
    EXPECT_TRUE(Fixed(ignore_list_data::EntryValue()).contains(" log "));
    const QStringList raw = Fixed(ignore_list_data::RawIgnoreKeys());
    EXPECT_EQ(raw.first(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\");
    EXPECT_EQ(raw.last(), "HKEY_CLASSES_ROOT\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\BagMRU\\");
    // Two raw keys repeat earlier ones in other letter case.
    QStringList folded;
    for (const QString& line : raw) folded << line.toLower();
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), 56);
}

// Each level has its own lines, and only its own, when it is the first built.
TEST(THiveScrubIgnoreListBuilder, EachLevelHoldsItsFixedLinesInTheirFirstSpelling) {
    TDetectedMachine m;
    m.Open();
    struct Level {
        TSafetySetting Setting;
        bool SafestLines, SaferLines;
    } levels[] = {
        {ssSafest, true, true},
        {ssDefault, false, true},
        {ssAggressive, false, false},
        {ssMostAggressive, false, false},
    };
    for (const Level& level : levels) {
        SCOPED_TRACE(int(level.Setting));
        // A fresh builder for each level, as the lists of a used one keep the lines of its earlier
        // levels.
        THiveScrubIgnoreListBuilder builder(false);
        EXPECT_EQ(builder.SafetySetting(), ssDefault);
        EXPECT_FALSE(builder.ListsDone());
        // A new builder already stands at ssDefault, so that level is built by BuildLists; for the
        // others, setting the level is enough to have the lists done.
        if (level.Setting == ssDefault)
            builder.BuildLists();
        else
            builder.SetSafetySetting(level.Setting);
        ASSERT_TRUE(builder.ListsDone());
        const auto expectLines = [](const TStringList& List, ignore_list_data::TLines Lines, bool Present) {
            QStringList firsts;
            for (const char16_t* text : Lines) {
                const QString line = QString::fromUtf16(text);
                bool seen = false;
                for (const QString& f : firsts) seen = seen || StringCompare(f, line);
                // An absent set must have none of its lines in the list. In a present one the
                // first of several equal lines fixes the spelling, so later repeats are passed
                // over.
                if (!Present) {
                    EXPECT_FALSE(Holds(List, line)) << line.toStdString();
                } else if (!seen) {
                    EXPECT_EQ(Stored(List, line), line);
                    firsts << line;
                }
            }
        };
        expectLines(builder.FullData(), ignore_list_data::FullDataAll(), true);
        expectLines(builder.FullData(), ignore_list_data::FullDataSafest(), level.SafestLines);
        expectLines(builder.FullPath(), ignore_list_data::FullPathAll(), true);
        expectLines(builder.FullPath(), ignore_list_data::FullPathSafest(), level.SafestLines);
        expectLines(builder.FullPath(), ignore_list_data::FullPathSafestDefault(), level.SaferLines);
        expectLines(builder.FullPath(), ignore_list_data::FullPathWin7(), false);
        // Entry-value lines come with ssSafest and ssDefault only; the count also shows that
        // nothing else gets in.
        expectLines(builder.EntryValue(), ignore_list_data::EntryValue(), level.SaferLines);
        EXPECT_EQ(builder.EntryValue().Count(), level.SaferLines ? 10 : 0);
        EXPECT_EQ(Lines(builder.KeyIgnoreWords()).size(), 13);
        EXPECT_EQ(builder.GetFullDataListCount(), builder.FullData().Count());
        EXPECT_EQ(builder.GetFullPathListCount(), builder.FullPath().Count());
        // The raw keys hold every fixed raw key and every root-named line of the data lists.
        for (const QString& line : Fixed(ignore_list_data::RawIgnoreKeys()))
            EXPECT_TRUE(Holds(builder.RawIgnoreKeys(), line)) << line.toStdString();
        for (const TStringList* list : {&builder.FullData(), &builder.FullPath()})
            for (int i = 0; i < list->Count(); ++i)
                if ((*list)[i].startsWith("hkey_", Qt::CaseInsensitive)) {
                    EXPECT_TRUE(Holds(builder.RawIgnoreKeys(), (*list)[i])) << (*list)[i].toStdString();
                }
        ExpectVerified(builder, builder.VerifiedIgnoreKeys());
        // The other direction: verification picks from the raw keys and brings in none of its own.
        for (int i = 0; i < builder.VerifiedIgnoreKeys().Count(); ++i)
            EXPECT_TRUE(Holds(builder.RawIgnoreKeys(), builder.VerifiedIgnoreKeys()[i]));
    }
}

TEST(THiveScrubIgnoreListBuilder, WindowsSevenAddsTheUserAssistPath) {
    TDetectedMachine m;
    m.Open();
    // One machine serves both rounds: the path depends on the flag given to the constructor, not
    // on what the registry holds.
    for (bool win7 : {true, false}) {
        THiveScrubIgnoreListBuilder builder(win7);
        builder.BuildLists();
        EXPECT_EQ(Holds(builder.FullPath(), "\\userassist\\"), win7) << win7;
    }
}

TEST(THiveScrubIgnoreListBuilder, ListsOnlyGrowWhenTheLevelChanges) {
    TDetectedMachine m;
    m.Fixture().Key("HKCR\\.ani");
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssSafest);
    EXPECT_TRUE(Holds(builder.FullData(), "SQL server"));
    EXPECT_TRUE(Holds(builder.VerifiedIgnoreKeys(), "hkey_classes_root\\.ani\\"));
    // Taken at ssSafest, so it has lines that ssAggressive alone would not bring.
    const QStringList before = Lines(builder.FullData());
    builder.SetSafetySetting(ssAggressive);
    EXPECT_EQ(builder.SafetySetting(), ssAggressive);
    for (const QString& line : before) EXPECT_TRUE(Holds(builder.FullData(), line)) << line.toStdString();
    // ssAggressive brings no entry-value lines by itself, so these ten are the ones left from
    // ssSafest.
    EXPECT_EQ(builder.EntryValue().Count(), 10);
    EXPECT_TRUE(Holds(builder.VerifiedIgnoreKeys(), "hkey_classes_root\\.ani\\"));

    // Built first at the aggressive level, the same machine gives neither.
    THiveScrubIgnoreListBuilder aggressive(false);
    aggressive.SetSafetySetting(ssAggressive);
    for (const char* word : {"SQL server", "MYSQL", "Microsoft", "Azure", "InstallSource"}) {
        EXPECT_FALSE(Holds(aggressive.FullData(), word)) << word;
        EXPECT_FALSE(Holds(aggressive.EntryValue(), word)) << word;
    }
    EXPECT_FALSE(Holds(aggressive.VerifiedIgnoreKeys(), "hkey_classes_root\\.ani\\"));
}

// On a machine that has only a few of the listed keys, the verified keys are
// exactly those that exist, in their most general form, under every user root.
TEST(THiveScrubIgnoreListBuilder, VerifiedKeysAreTheListedKeysThatExistMostGeneralFirst) {
    TDetectedMachine m(false, false);
    // Creating a sub-key makes the keys above it too, so Printers exists through Office and Tokens
    // through Anna. Unlisted exists but is in no list, and must not turn up.
    m.Fixture()
        .Key("HKCU\\Printers\\Connections\\Office")
        .Key("HKCU\\Console")
        .Key("HKCU\\AppEvents\\Schemes")
        .Key("HKLM\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\Anna")
        .Key("HKLM\\Software\\Classes\\.ani")
        .Key("HKCU\\Software\\Unlisted");
    m.Open();
    for (TSafetySetting level : {ssSafest, ssDefault, ssAggressive, ssMostAggressive}) {
        SCOPED_TRACE(int(level));
        THiveScrubIgnoreListBuilder builder(false);
        // The level is set first, so that BuildLists works at the level under test. Where the
        // setter has already built the lists, the second call must leave the result as expected
        // below.
        builder.SetSafetySetting(level);
        builder.BuildLists();
        // Each current-user key is expected twice, below HKEY_CURRENT_USER and below the user's
        // SID in HKEY_USERS, because both names lead to the same hive.
        QStringList expected = {
            "hkey_current_user\\appevents\\",
            "hkey_current_user\\Console\\",
            "hkey_current_user\\printers\\",
            "hkey_local_machine\\SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens\\",
            "hkey_users\\s-1-5-21-0-0-0-1000\\appevents\\",
            "hkey_users\\s-1-5-21-0-0-0-1000\\console\\",
            "hkey_users\\s-1-5-21-0-0-0-1000\\printers\\",
        };
        // At ssSafest .ani is listed in both spellings. The one below hkey_classes_root survives,
        // since no other kept line occurs in its text, although it shows the same key.
        if (level == ssSafest) {
            expected << "hkey_classes_root\\.ani\\"
                     << "hkey_local_machine\\software\\classes\\.ani\\";
        }
        QStringList got = Lines(builder.VerifiedIgnoreKeys());
        const auto folded = [](QStringList l) {
            for (QString& s : l) s = s.toLower();
            l.sort();
            return l;
        };
        // The machine's classes key itself is listed and holds .ani, so only it stays.
        expected.removeIf([](const QString& s) { return s.contains("\\software\\classes\\.ani"); });
        expected << "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\";
        EXPECT_EQ(folded(got), folded(expected));
        ExpectVerified(builder, builder.VerifiedIgnoreKeys());
        EXPECT_EQ(builder.CurrentUserKey(), "HKEY_USERS\\" + kUser);
    }
}

TEST(THiveScrubIgnoreListBuilder, KeyVerificationKeepsTheMostGeneralKeysThatOpen) {
    TDetectedMachine m(false, false);
    m.Fixture().Key("HKCU\\printers\\Sub\\Deeper").Key("HKCU\\Console").Key("HKLM\\Software\\Acme");
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    // The given lines include a root with two final backslashes, one with leading spaces and an
    // empty one. Verification takes the text as it stands, so "  hkey_current_user\Console\" goes
    // although the key itself exists.
    struct Case {
        const char* Name;
        QStringList Given, Kept;
    } cases[] = {
        {"sub-keys of a listed key go",
         {"hkey_current_user\\printers\\Sub\\Deeper\\", "hkey_current_user\\printers\\sub\\",
          "hkey_current_user\\printers\\"},
         {"hkey_current_user\\printers\\"}},
        {"roots never stay",
         {"hkey_current_user", "HKEY_LOCAL_MACHINE\\", "hkey_users\\", "HKEY_USERS", "hkey_classes_root\\\\",
          "hkey_users\\" + kUser, "hkey_current_user\\Console\\"},
         {"hkey_current_user\\Console\\"}},
        {"keys that do not open go",
         {"hkey_current_user\\Missing\\", "HKEY_LOCAL_MACHINE\\Software\\Acme\\"},
         {"HKEY_LOCAL_MACHINE\\Software\\Acme\\"}},
        {"lines without a root name go",
         {"Software\\Acme\\", "\\", "", "  hkey_current_user\\Console\\"},
         {}},
        {"one spelling of lines equal but for case",
         {"HKEY_CURRENT_USER\\CONSOLE\\", "hkey_current_user\\console\\"},
         {"HKEY_CURRENT_USER\\CONSOLE\\"}},
    };
    for (const Case& c : cases) {
        TStringList plain;  // unsorted, duplicates allowed
        plain.SetDuplicates(dupAccept);
        plain.AddStrings(c.Given);
        // No build is asked for first; the check works in place on whatever list it is given.
        builder.VerifyKeyList(plain);
        EXPECT_EQ(Lines(plain), c.Kept) << c.Name;
    }
}

TEST(THiveScrubIgnoreListBuilder, ExpansionAddsClassesRootSpellingOnlyWhereTheKeyExists) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        TDetectedMachine m(false, false);
        if (exists) m.Fixture().Key("HKLM\\Software\\Classes\\.xyz");
        m.Open();
        THiveScrubIgnoreListBuilder builder(false);
        TFastStringList list(false, true, false);
        list.Add("hkey_local_machine\\Software\\Classes\\.xyz\\");
        builder.ExpandRegKeyList(list);
        // A spelling made by a replacement rule must open to be added: it is there in the first
        // round and missing in the second, where .xyz was not created.
        EXPECT_EQ(Holds(list, "hkey_classes_root\\.xyz\\"), exists);
        // The rest of the path under every other root, untested.
        for (const char* other :
             {"hkey_current_user", "hkey_classes_root", "hkey_current_config", "hkey_users\\.default"})
            EXPECT_TRUE(Holds(list, QString(other) + "\\software\\classes\\.xyz\\")) << other;
        EXPECT_TRUE(Holds(list, "hkey_users\\" + kUser.toLower() + "\\software\\classes\\.xyz\\"));
        // A Wow6432Node spelling comes from a replacement rule too and so has to open; this test
        // makes no such key.
        EXPECT_FALSE(Holds(list, "hkey_local_machine\\software\\wow6432node\\classes\\.xyz\\"));
    }
}

// The replacement rules, each shown by a key that only it spells, on a 64-bit machine.
TEST(THiveScrubIgnoreListBuilder, ReplacementRulesGiveTheSpellingsThatOpen) {
    TDetectedMachine m;
    // Acme is made only below Windows NT and Zeta only below Windows, so each direction of that
    // pair of rules has a key which the given line itself does not name.
    m.Fixture()
        .Key("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Acme", fv64)
        .Key("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Zeta", fv64)
        .Key("HKLM\\Software\\Wow6432Node\\Vendor\\Tool", fv64)
        .Key("HKCU\\Software\\Classes\\.qqq");
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    struct Case {
        QString Line;
        QStringList Added, NotAdded;
    } cases[] = {
        {"hkey_local_machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Acme\\",
         {"hkey_local_machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Acme\\"},
         {}},
        {"hkey_local_machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Zeta\\",
         {"hkey_local_machine\\Software\\Microsoft\\Windows\\CurrentVersion\\Zeta\\"},
         {}},
        {"hkey_local_machine\\Software\\Vendor\\Tool\\",
         {"hkey_local_machine\\Software\\wow6432node\\Vendor\\Tool\\"},
         {}},
        {"hkey_current_user\\Software\\Classes\\.qqq\\", {"hkey_classes_root\\.qqq\\"}, {}},
        // A line spelled through Wow6432Node gets no other Wow6432Node spelling.
        {"hkey_local_machine\\Software\\Wow6432Node\\Vendor\\Tool\\",
         {},
         {"hkey_local_machine\\Software\\wow6432node\\wow6432node\\Vendor\\Tool\\",
          "hkey_local_machine\\Software\\Vendor\\Tool\\"}},
    };
    for (const Case& c : cases) {
        TFastStringList list(false, true, false);
        list.Add(c.Line);
        builder.ExpandRegKeyList(list);
        // Compared exactly: the replaced part takes the rule's spelling, as in "wow6432node", and
        // the rest keeps the line's own, as in "\Vendor\Tool\".
        for (const QString& added : c.Added) EXPECT_EQ(Stored(list, added), added) << c.Line.toStdString();
        for (const QString& absent : c.NotAdded)
            EXPECT_FALSE(Holds(list, absent)) << c.Line.toStdString() << " gave " << absent.toStdString();
    }
}

// Lines that are no key, or that would run away, stay as they are and give nothing.
TEST(THiveScrubIgnoreListBuilder, ExpansionLeavesBadLinesAsTheyAre) {
    TDetectedMachine m(false, false);
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    QString deep = "hkey_current_user\\Software";
    // The result has "\Windows\" 400 times, and each is a place where a replacement rule could
    // act.
    for (int i = 0; i < 400; ++i) deep += QStringLiteral("\\Windows\\L%1").arg(i);
    QString repeated = "hkey_current_user\\Software";
    // The same name six times in a row; "\Windows\" is put behind it below, so that a rule would
    // have something to match.
    for (int i = 0; i < 6; ++i) repeated += "\\Same";
    // Several of these begin with a real root, so if they were taken as good keys they would at
    // least get the same path under the other roots. The equal lists at the end show that they do
    // not get even that.
    const QStringList bad = {
        "\\", "", "Software\\Windows\\Acme", "\\\\\\\\", "hkey_", deep, repeated + "\\Windows\\",
        // one name four times, in letters of other case beyond ASCII
        QString::fromUtf8("hkey_current_user\\Software\\\u00c4ra\\\u00e4RA\\\u00c4ra\\\u00e4ra\\Windows\\"),
        "hkey_local_machine\\Software\\Wow6432Node\\x\\wow6432node\\Windows\\"};
    TStringList list;
    // An unsorted list keeps the lines where they were put, so the comparison also shows that none
    // was moved.
    list.SetDuplicates(dupAccept);
    list.AddStrings(bad);
    builder.ExpandRegKeyList(list);
    EXPECT_EQ(Lines(list), bad);
}

TEST(THiveScrubIgnoreListBuilder, CrawlGetsTheThirteenWordsAndClassesOfEveryRoot) {
    TDetectedMachine m;
    m.Fixture().Key("HKCU\\AppEvents\\Schemes").Key("HKCU\\Control Panel\\Desktop").Key("HKCU\\Console");
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssSafest);
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited);
        // Fresh lists in each round, since the call adds to what the caller has already put in
        // them.
        TFastStringList keys, words;
        keys.Add("hkey_current_user\\control panel\\\\");  // the caller's own line goes too when limited
        // This test makes no such key, yet the line stays in both rounds: the caller's lines are
        // not verified.
        keys.Add("hkey_local_machine\\Software\\Mine\\");
        builder.GetRegIteratorIgnoreKeys(keys, words, limited);
        QStringList expectedWords = Fixed(ignore_list_data::KeyIgnoreWords());
        QStringList gotWords = Lines(words);
        expectedWords.sort(Qt::CaseInsensitive);
        // The sorting ignores case but the comparison does not: the order is free, the spelling is
        // not.
        gotWords.sort(Qt::CaseInsensitive);
        EXPECT_EQ(gotWords, expectedWords);
        for (int r = 0; r < builder.Roots().Count(); ++r) {
            // Expected below every root, though this test makes none of these keys.
            EXPECT_TRUE(Holds(keys, builder.Roots()[r] + "\\software\\classes\\"));
            EXPECT_TRUE(Holds(keys, builder.Roots()[r] + "\\software\\wow6432node\\classes\\"));
        }
        // Limited mode takes the lines for these keys out again, under both names of the user's
        // hive, so they are no longer ignored.
        EXPECT_EQ(Holds(keys, "hkey_current_user\\appevents\\"), !limited);
        EXPECT_EQ(Holds(keys, "hkey_users\\" + kUser + "\\appevents\\"), !limited);
        EXPECT_EQ(Holds(keys, "hkey_current_user\\control panel\\\\"), !limited);
        EXPECT_EQ(Holds(keys, "hkey_current_user\\console\\"), !limited);
        EXPECT_TRUE(Holds(keys, "hkey_local_machine\\Software\\Mine\\"));
    }
}

TEST(THiveScrubIgnoreListBuilder, HealthCheckGetsTheFixedKeysAndTheClassesHives) {
    TDetectedMachine m;
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    TFastStringList keys, words;
    // No build is asked for first, yet the fixed keys and all thirteen words must be there.
    builder.GetSysHealthCheckIgnoreKeys(keys, words);
    for (const QString& key : Fixed(ignore_list_data::SysHealthCheckKeys()))
        EXPECT_TRUE(Holds(keys, key)) << key;
    for (int i = 0; i < builder.VerifiedIgnoreKeys().Count(); ++i)
        EXPECT_TRUE(Holds(keys, builder.VerifiedIgnoreKeys()[i]));
    EXPECT_EQ(words.Count(), 13);
    // The machine's hives have no "_classes" hive: nothing of HKEY_USERS is added beyond the verified keys.
    EXPECT_FALSE(Holds(keys, "HKEY_USERS\\" + kUser));
}

TEST(THiveScrubIgnoreListBuilder, DataAnalyzerListsAreCopiesAndTries) {
    TDetectedMachine m;
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssSafest);
    TFastStringList fullData, fullPath, entryValue, fd2, fp2;
    builder.GetDataAnalyzerIgnoreLists(fullData, fullPath, entryValue);
    // The shorter form leaves out the entry values and must give the same two lists.
    builder.GetDataAnalyzerIgnoreLists(fd2, fp2);
    EXPECT_EQ(Lines(fullData), Lines(builder.FullData()));
    EXPECT_EQ(Lines(fullPath), Lines(builder.FullPath()));
    EXPECT_EQ(Lines(fd2), Lines(builder.FullData()));
    EXPECT_EQ(Lines(fp2), Lines(builder.FullPath()));
    EXPECT_EQ(Lines(entryValue), Lines(builder.EntryValue()));

    TIgnoreList dataTrie(false), pathTrie(false);
    // Put in to show that the call below replaces what a trie holds instead of adding to it.
    dataTrie.AddData(QStringView(u"stale word"), false);
    builder.SetDataAnalyzerIgnoreLists(dataTrie, pathTrie);
    EXPECT_FALSE(dataTrie.Query(u"a stale word here"));
    EXPECT_TRUE(dataTrie.Query(u"HKEY_LOCAL_MACHINE\\Software\\Synaptics.Driver : x"));
    EXPECT_TRUE(pathTrie.Query(u"HKEY_CLASSES_ROOT\\.msstyles\\shell"));
    EXPECT_FALSE(pathTrie.Query(u"HKEY_CURRENT_USER\\Software\\Acme"));
}

// The user's key is found through a marker key of a name nobody uses, and
// only that marker is deleted afterwards.
TEST(THiveScrubIgnoreListBuilder, MarkerKeyNeverTakesOrDeletesAnExistingKey) {
    TDetectedMachine m;
    m.Open();
    const DWORD ticks = GetTickCount();
    // Keys of the names the next ticks would give, one with a value and a sub-key.
    QStringList existing;
    // With the clock still at ticks, the first three names are taken, so the marker has to move on
    // to a later one.
    for (DWORD i = 0; i < 3; ++i) existing << Marker(ticks + i);
    for (const QString& name : existing) {
        HKEY key = 0;
        // Creating Child also creates the named key above it. The sub-key lets the last check see
        // that a key was not deleted and then made again empty.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, "Software\\" + name + "\\Child", 0, QString(), 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    THiveScrubIgnoreListBuilder builder(false);
    builder.BuildLists();
    EXPECT_EQ(builder.CurrentUserKey(), "HKEY_USERS\\" + kUser);
    // The user's key is listed as a raw key but is itself a root, and roots do not pass
    // verification.
    EXPECT_TRUE(Holds(builder.RawIgnoreKeys(), "HKEY_USERS\\" + kUser));
    EXPECT_FALSE(Holds(builder.VerifiedIgnoreKeys(), "HKEY_USERS\\" + kUser));
    QStringList left = MarkerKeys();
    left.sort();
    // Exactly the three keys made here are left: no marker of the builder's, and none of these
    // gone.
    EXPECT_EQ(left, existing) << MarkerKeys().size();
    for (const QString& name : existing)
        EXPECT_TRUE(Opens("HKEY_CURRENT_USER\\Software\\" + name + "\\Child"));
}

TEST(THiveScrubIgnoreListBuilder, ReadOnlyMachineBuildsWithoutTheUserKey) {
    TDetectedMachine m;
    m.Fixture().Key("HKCU\\Console").ReadOnly();
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    // The marker cannot be made here, so the user's key stays unknown; the build must finish all
    // the same.
    builder.SetSafetySetting(ssSafest);
    EXPECT_TRUE(builder.CurrentUserKey().isEmpty());
    EXPECT_FALSE(Holds(builder.RawIgnoreKeys(), "HKEY_USERS\\" + kUser));
    // Opening a key needs no writing, so verification still works.
    EXPECT_TRUE(Holds(builder.VerifiedIgnoreKeys(), "hkey_current_user\\Console\\"));
    EXPECT_TRUE(MarkerKeys().isEmpty());
    EXPECT_FALSE(m.Fixture().Machine()->Registry().Modified());
}

// The tried keys are what a measurement opens beside a build.
TEST(THiveScrubIgnoreListBuilder, RecordsTheKeysItTries) {
    TDetectedMachine m;
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    TStringList tried;
    tried.SetDuplicates(dupAccept);
    // The builder is given a pointer to a list that this test owns. It is set back to null after
    // the build because tried, declared after the builder, is destroyed before it.
    builder.SetTriedKeysRecorder(&tried);
    builder.BuildLists();
    builder.SetTriedKeysRecorder(nullptr);
    // Listed keys that do not open are tried as well and then dropped, so more are tried than
    // kept.
    EXPECT_GT(tried.Count(), builder.VerifiedIgnoreKeys().Count());
    for (int i = 0; i < builder.VerifiedIgnoreKeys().Count(); ++i)
        EXPECT_GE(tried.IndexOf(builder.VerifiedIgnoreKeys()[i]), 0);
}

// On a machine where no other spelling opens, the full-path list is its fixed
// lines and, for each of them that names a root, the same path below every
// other root: worked out here the plain way, line by line.
TEST(THiveScrubIgnoreListBuilder, FullPathListIsItsLinesUnderEveryRoot) {
    TDetectedMachine m(false, false);
    m.Open();
    THiveScrubIgnoreListBuilder builder(true);
    builder.SetSafetySetting(ssSafest);
    const QStringList roots = Lines(builder.Roots());
    ASSERT_GE(roots.size(), 5);
    QStringList expected;
    const auto add = [&](const QString& line) {
        // The first spelling wins, so the fixed lines, added before any swapped ones, keep theirs.
        for (const QString& e : expected)
            if (StringCompare(e, line)) return;
        expected << line;
    };
    for (const auto& lines : {ignore_list_data::FullPathAll(), ignore_list_data::FullPathSafest(),
                              ignore_list_data::FullPathSafestDefault(), ignore_list_data::FullPathWin7()})
        for (const QString& line : Fixed(lines)) add(line);
    // Below the most aggressive level, Windows' own components.
    for (QStringView component : WindowsOwnComponentKeys())
        add(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\") + component.toString());
    // A copy, as add appends to expected during the loop. It also keeps swapped lines from being
    // swapped once more.
    const QStringList fixed = expected;
    for (const QString& line : fixed) {
        if (!line.startsWith("hkey_", Qt::CaseInsensitive)) continue;
        const QString lower = line.toLower();
        for (const QString& root : roots) {
            // For "HKEY_CLASSES_ROOT\.abc" the root has 17 characters, mid(17) is "\.abc", and the
            // other root hkey_current_user gives "hkey_current_user\.abc". A rest of fewer than
            // two characters after the backslash gives nothing.
            if (!lower.startsWith(root + "\\") || root.size() >= lower.size() - 2) continue;
            for (const QString& other : roots)
                if (other != root) add(other + lower.mid(root.size()));
        }
    }
    QStringList got = Lines(builder.FullPath());
    const auto folded = [](QStringList l) {
        for (QString& s : l) s = s.toLower();
        l.sort();
        return l;
    };
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(folded(got), folded(expected));
    // The fixed lines keep their own spelling.
    for (const QString& line : fixed) EXPECT_EQ(Stored(builder.FullPath(), line), line);
}

// Windows' own components are only judged at the most aggressive level: the
// lower levels keep their keys, in both views, out of every finding.
TEST(THiveScrubIgnoreListBuilder, WindowsOwnComponentsBelowTheMostAggressiveLevel) {
    TDetectedMachine m(true, false);
    // The expansion adds a Wow6432Node spelling only if it opens, so the key has to exist for the
    // third path below to be kept.
    m.Fixture().Key(QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\DirectMusic"));
    m.Open();
    const struct {
        TSafetySetting Safety;
        bool Kept;
    } levels[] = {{ssSafest, true}, {ssDefault, true}, {ssAggressive, true}, {ssMostAggressive, false}};
    for (const auto& level : levels) {
        THiveScrubIgnoreListBuilder builder(true);
        builder.SetSafetySetting(level.Safety);
        builder.BuildLists();
        TIgnoreList data(false), paths(false);
        builder.SetDataAnalyzerIgnoreLists(data, paths);
        for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectMusic\\",
                                "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX\\Drivers\\",
                                "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\DirectMusic\\"})
            EXPECT_EQ(paths.Query(QString::fromLatin1(key)), level.Kept)
                << key << " at " << int(level.Safety);
        // A component's name below another vendor must not count: the lines are whole keys, not
        // names alone.
        EXPECT_FALSE(paths.Query(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme\\DirectMusic Tools\\")))
            << int(level.Safety);
    }
}

// A message handled while the lists are built would see them half built: a
// build handles none. A long expansion on its own keeps the windows responsive.
TEST(THiveScrubIgnoreListBuilder, NoMessageIsHandledInsideABuild) {
    TDetectedMachine m;
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    // -1 means the message has not been handled, -2 that it was handled while building was false;
    // any other value is the size of the full-data list it saw while building was true.
    int seenDuringBuild = -1;
    bool building = false;
    // The message is queued for qApp and runs only when something processes events. It refers to
    // the locals here, so it must have run before the test ends.
    const auto post = [&] {
        QMetaObject::invokeMethod(
            qApp, [&] { seenDuringBuild = building ? builder.FullData().Count() : -2; },
            Qt::QueuedConnection);
    };
    ResetSmartUpdate();
    post();
    building = true;
    builder.SetSafetySetting(ssSafest);
    building = false;
    EXPECT_EQ(seenDuringBuild, -1);
    // The queue is emptied here, after the build, which also clears it for the second half.
    QCoreApplication::processEvents();
    EXPECT_EQ(seenDuringBuild, -2);

    ResetSmartUpdate();
    post();
    building = true;
    TFastStringList list(false, true, false);
    list.Add("hkey_current_user\\Software\\Acme\\");
    builder.ExpandRegKeyList(list);
    building = false;
    // A count of 0 or more can only come from the message running while building was true, that is
    // inside ExpandRegKeyList. The expansion works on list, so the builder's own full-data count
    // is the same before and after.
    EXPECT_EQ(seenDuringBuild, builder.FullData().Count());
}
