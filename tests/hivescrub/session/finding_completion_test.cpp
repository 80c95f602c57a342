// The completion of a session's findings, step by step on the engine: the
// texts, severities and displayed keys, the alias paths and key content, the
// hand-on with its refusals, the deep analysis and the key shortening.
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "foundation/string_utils.h"
#include "hivescrub/hive_scrub_data_list.h"
#include "hivescrub/software_name_knowledge.h"
#include "platform/clock.h"
#include "qstring_print.h"
#include "session_fixture.h"

namespace {

// Builds a finding for one registry value. FullKey keeps its default, and the default code 120 is
// the one that FinalizeRegistryError turns into the "missing" text.
TRegistryErrorEx Value(const QString& Key, const QString& Entry, const QString& Data, int Code = 120) {
    TRegistryErrorEx e;
    e.Key = Key;
    e.Entry = Entry;
    e.Value = Data;
    e.ErrorCode = Code;
    return e;
}

// Builds a finding for a key as a whole. Name and data stay empty, since FullKey alone marks it as
// a whole key.
TRegistryErrorEx WholeKey(const QString& Key, int Code = 120) {
    TRegistryErrorEx e;
    e.Key = Key;
    e.FullKey = true;
    e.ErrorCode = Code;
    return e;
}

// Flattens the engine's list into sortable texts, so that two lists can be compared whatever order
// a pass left them in. A value becomes "key:name#code" and a whole key "key#code". The code is
// part of the identity, so a row that lost or changed its code no longer matches.
QStringList Identities(TRegErrorList& List) {
    QStringList ids;
    for (int i = 0; i < List.Count(); ++i) {
        const TRegistryErrorEx e = List.GetItemEx(i);
        // An emptied key marks a finding as dropped, so such an entry is not a result even though
        // it still takes up a place in the list.
        if (e.Key.isEmpty()) continue;
        ids << (e.FullKey ? e.Key : e.Key + ":" + e.Entry) + "#" + QString::number(e.ErrorCode);
    }
    // The sort ignores case, and expected lists with more than one row must be sorted the same
    // way. The comparison afterwards still heeds case, so the spelling of each key is tested too.
    ids.sort(Qt::CaseInsensitive);
    return ids;
}

// The platform clock at a moment of the test's, for one scope.
class TClockAt {
public:
    // The platform is given the address of the member, so this object must stay where it is while
    // the clock is in use.
    explicit TClockAt(const QDateTime& Moment) : FClock(1000, Moment) { SetPlatformClock(&FClock); }
    // The destructor's body runs before FClock is destroyed, so the platform is off this clock
    // before it goes. It puts back the shared test clock, not whichever clock was set before, so
    // these scopes do not nest.
    ~TClockAt() { SetPlatformClock(&TestClock()); }

private:
    TVirtualClock FClock;
};

}  // namespace

// Checks the severity arithmetic and the choice of texts by code. Codes without texts of their own
// are not refused: they come out with severity 50 and the internal error texts, and keep their
// code.
TEST(FindingCompletion, FinalizeGivesTextsAndSeverity) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    struct TCase {
        const char* Label;
        TRegistryErrorEx In;
        int Severity;
        QString Reason, Description;
    };
    // The trailing backslash is already there, so the key has to come back unchanged. The next
    // test covers a key without one.
    const QString acme = "HKEY_CURRENT_USER\\Software\\Acme\\";
    // The system32 row gives 80 x 2 + 10 + 10 = 180, cut to 99. The two halves fix the rounding
    // together: 17.5 becomes 18 and 2.5 becomes 2, where rounding halves up would give 3 and
    // cutting off would give 17. The COM reasons run from item 114 for code 271 to item 124 for
    // 281, an offset of 157. Code 270 would land on item 113, the text of code 150, so it must
    // take the internal error instead.
    const TCase cases[] = {
        {"a system32 dll: 80 x 2 + 10 + 10, shown as 99",
         Value(acme, "Lib", "C:\\Windows\\System32\\gone.dll"), 99, "item 104",
         "missing C:\\Windows\\System32\\gone.dll"},
        {"a plain missing file keeps its base", Value(acme, "Doc", "C:\\Data\\gone.txt"), 80, "item 104",
         "missing C:\\Data\\gone.txt"},
        {"a temporary file: 80 / 6.5 = 12.3", Value(acme, "T", "C:\\Temp\\gone.txt"), 12, "item 104",
         "missing C:\\Temp\\gone.txt"},
        {"a font's gif: 70 / 4 = 17.5, to the even 18", Value(acme, "F", "C:\\Fonts\\a.gif", 150), 18,
         "item 113", "item 15"},
        {"a wav of code 301: 2.5, to the even 2", Value(acme, "W", "C:\\Media\\a.wav", 301), 2, "item 5",
         "item 5"},
        {"history with a png: 0.25, raised to 1", Value(acme, "P", "C:\\Pics\\a.png", 220), 1, "item 132",
         "item 24"},
        {"code 250 as a whole key is 99", WholeKey(acme, 250), 99, "item 134", "item 37"},
        {"the deep analysis' code takes the left-over texts", Value(acme, "X", "y", 230), 50, "item 131",
         "item 19"},
        {"the first COM kind", WholeKey(acme, 271), 55, "item 114", "item 9"},
        {"the eleventh COM kind", WholeKey(acme, 281), 55, "item 124", "item 9"},
        {"no code 270 is made", WholeKey(acme, 270), 50, "Internal error 091c", "Internal error 091"},
        {"an unknown code", WholeKey(acme, 999), 50, "Internal error 091c", "Internal error 091"},
        {"the internal code", WholeKey(acme, 115), 50, "Internal error 091c", "Internal error 091"},
    };
    for (const TCase& c : cases) {
        TRegistryErrorEx in = c.In;
        // The data serves as the file reference in each row, even where it names no file ("y") or
        // is empty, as for whole keys. The rows that expect "missing" want exactly this text after
        // it.
        in.FileReference.ReferencedFilename = in.Value;
        const TRegistryErrorEx out = engine.FinalizeRegistryError(in);
        EXPECT_EQ(out.Severity, c.Severity) << c.Label;
        EXPECT_EQ(out.DetailedReason, c.Reason) << c.Label;
        EXPECT_EQ(out.ErrorDesc, c.Description) << c.Label;
        EXPECT_EQ(out.Key, acme) << c.Label;
        EXPECT_EQ(out.ErrorCode, in.ErrorCode) << c.Label;
    }
}

// Checks the placeholders shown for a missing name or missing data, and how a refusal looks to the
// caller.
TEST(FindingCompletion, FinalizeShapesNamesDataAndWholeKeys) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    const QString key = "HKEY_CURRENT_USER\\Software\\Acme";

    // A name of one blank counts as no name and becomes "@", empty data becomes "n/a", and the key
    // gains its closing backslash.
    const TRegistryErrorEx empty = engine.FinalizeRegistryError(Value(key, " ", ""));
    EXPECT_EQ(empty.Key, key + "\\");
    EXPECT_EQ(empty.Entry, "@");
    EXPECT_EQ(empty.Value, "n/a");
    EXPECT_FALSE(empty.FullKey);

    // The same words fill both the name and the data of a whole key. They are for display only,
    // and the loop below shows that FullKey is not worked out from them.
    const TRegistryErrorEx whole = engine.FinalizeRegistryError(WholeKey(key));
    EXPECT_TRUE(whole.FullKey);
    EXPECT_EQ(whole.Entry, "Registry key");
    EXPECT_EQ(whole.Value, "Registry key");

    // Texts a value may well hold never make it a whole key.
    for (const QString& text : {QStringLiteral("n/a"), QStringLiteral("Registry key")}) {
        const TRegistryErrorEx value = engine.FinalizeRegistryError(Value(key, text, text));
        EXPECT_FALSE(value.FullKey) << text;
        EXPECT_EQ(value.Entry, text);
    }

    // A refusal is returned as a finding with an empty key, so callers have to test Key before
    // they use the result.
    EXPECT_TRUE(engine.FinalizeRegistryError(Value(key, "V", "x", 250)).Key.isEmpty())
        << "code 250 is for whole keys only";
    // An empty key must not be given the closing backslash, or it would no longer read as refused.
    EXPECT_TRUE(engine.FinalizeRegistryError(Value("", "V", "x")).Key.isEmpty());
}

TEST(FindingCompletion, ShowKeyFollowsTheAbbreviation) {
    const QString key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme Corp\\Settings";
    struct TCase {
        int Abbrevation;
        QString Shown;
    };
    // Setting 3 lies past the two abbreviations and falls back to the full key, just as 0 does.
    const TCase cases[] = {
        {0, key},  // as found, no backslash added
        {1, AbbreviateRegPath(key, true)},
        {2, AbbreviateRegPath(key, false)},
        {3, key},
    };
    for (const TCase& c : cases) {
        TSessionFixture f;
        // The setting is in place before the session opens, and each row has a session of its own.
        f.Abbrevation = c.Abbrevation;
        THiveScrubEngine& engine = f.Open();
        EXPECT_EQ(engine.FinalizeRegistryError(Value(key, "V", "x")).ShowKey, c.Shown) << c.Abbrevation;
    }
    // Guards for the table above: if AbbreviateRegPath returned its input, or ignored its flag,
    // rows 1 and 2 would match their expected texts without proving anything.
    EXPECT_NE(AbbreviateRegPath(key, true), key);
    EXPECT_NE(AbbreviateRegPath(key, true), AbbreviateRegPath(key, false));
}

// Key times are made local by the zone's bias as it stands now: standard or
// daylight time, and a zone without daylight time by its bias alone.
TEST(FindingCompletion, LastModifiedIsTheKeysLocalDate) {
    // Now is the moment the clock shows, which picks standard or daylight time. Written is the
    // key's own time in UTC, and Shown is the local date.
    struct TCase {
        const char* Label;
        const char* Zone;
        QDateTime Now, Written;
        QString Shown;
    };
    const QDateTime winter(QDate(2026, 1, 20), QTime(12, 0), Qt::UTC);
    const QDateTime summer(QDate(2026, 7, 20), QTime(12, 0), Qt::UTC);
    // Each time is chosen so that the bias alone decides the date. In winter 23:30 UTC plus one
    // hour is 00:30 on the 16th, while 22:30 gives 23:30, still the 15th. In summer 22:30 plus two
    // hours passes midnight, which one hour would not do. Eastern time takes 03:30 on the 16th
    // back five hours to 22:30 on the 15th, and Tokyo adds nine hours to 15:30, giving 00:30 on
    // the 16th.
    const TCase cases[] = {
        {"standard time: one hour on", "W. Europe Standard Time", winter,
         QDateTime(QDate(2026, 1, 15), QTime(23, 30), Qt::UTC), "16.01.2026"},
        {"standard time, near miss", "W. Europe Standard Time", winter,
         QDateTime(QDate(2026, 1, 15), QTime(22, 30), Qt::UTC), "15.01.2026"},
        {"daylight time: two hours on", "W. Europe Standard Time", summer,
         QDateTime(QDate(2026, 7, 15), QTime(22, 30), Qt::UTC), "16.07.2026"},
        {"daylight time, near miss", "W. Europe Standard Time", summer,
         QDateTime(QDate(2026, 7, 15), QTime(21, 30), Qt::UTC), "15.07.2026"},
        {"west of Greenwich", "Eastern Standard Time", winter,
         QDateTime(QDate(2026, 1, 16), QTime(3, 30), Qt::UTC), "15.01.2026"},
        {"a zone without daylight time", "Tokyo Standard Time", summer,
         QDateTime(QDate(2026, 7, 15), QTime(15, 30), Qt::UTC), "16.07.2026"},
        {"UTC", "UTC", summer, QDateTime(QDate(2026, 7, 15), QTime(23, 59), Qt::UTC), "15.07.2026"},
    };
    for (const TCase& c : cases) {
        // Declared ahead of the session so that it is destroyed after it: the session opens, runs
        // and closes under this clock.
        const TClockAt clock(c.Now);
        TSessionFixture f;
        // The hive is written as raw text because the test must choose the key's time itself. It
        // is the number after the bracketed key, in seconds since 1970 UTC.
        f.Fixture()
            .Facts([&](TMachineFacts& facts) { facts.TimeZone = QLatin1String(c.Zone); })
            .HiveText(
                "user.reg",
                QStringLiteral("\n[Software\\\\Dated] %1\n\"V\"=\"x\"\n").arg(c.Written.toSecsSinceEpoch()));
        THiveScrubEngine& engine = f.Open();
        EXPECT_EQ(engine.GetLastModifiedTime("HKEY_CURRENT_USER\\Software\\Dated\\"), c.Shown) << c.Label;
        // This key is not written to the hive, so there is no time to show and the result is a
        // placeholder, not an empty text or a date of 1970.
        EXPECT_EQ(engine.GetLastModifiedTime("HKEY_CURRENT_USER\\Software\\Undated\\"), "n/a") << c.Label;
    }
}

// Runs ExpandResults alone, before anything is reported, so the aliases still stand side by side
// here. Merging them into one row is left to ProcessResults.
TEST(FindingCompletion, ExpandResultsAddsAliasPathsAndKeyContent) {
    TSessionFixture f;
    f.Fixture()
        .Value("HKLM\\Software\\Acme", "One", "1", fv64)
        .Value("HKLM\\Software\\Acme", "Two", "2", fv64)
        .Value("HKLM\\Software\\Acme\\Sub", "Three", "3", fv64);
    THiveScrubEngine& engine = f.Open();
    const QString user = engine.CurrentUserKey();
    // The expected alias of the last user row is built from this key. Were it empty, that row
    // would compare against a path without a root.
    ASSERT_FALSE(user.isEmpty());
    struct TCase {
        const char* Label;
        std::vector<TRegistryErrorEx> In;
        QStringList Out;
    };
    // One whole key gives five rows: itself, One, Two, the key Sub and Sub's Three, all with code
    // 210. The alias the engine builds for a class is in lower case, and the row after it shows
    // that an existing spelling is recognised in any case. The test puts no .abc or .xyz in the
    // registry, so this pass adds aliases without asking whether the value exists.
    const TCase cases[] = {
        {"a whole key becomes its values and sub-keys, each with its code",
         {WholeKey("HKEY_LOCAL_MACHINE\\Software\\Acme\\", 210)},
         {"HKEY_LOCAL_MACHINE\\Software\\Acme\\#210", "HKEY_LOCAL_MACHINE\\Software\\Acme\\:One#210",
          "HKEY_LOCAL_MACHINE\\Software\\Acme\\:Two#210", "HKEY_LOCAL_MACHINE\\Software\\Acme\\Sub\\#210",
          "HKEY_LOCAL_MACHINE\\Software\\Acme\\Sub\\:Three#210"}},
        {"a class gets its machine spelling",
         {Value("HKEY_CLASSES_ROOT\\.abc\\", "V", "x")},
         {"HKEY_CLASSES_ROOT\\.abc\\:V#120", "hkey_local_machine\\software\\classes\\.abc\\:V#120"}},
        {"a spelling already found is not added again, and no other rule fits",
         {Value("HKEY_CLASSES_ROOT\\.abc\\", "V", "x"),
          Value("HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", "V", "x")},
         {"HKEY_CLASSES_ROOT\\.abc\\:V#120", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\:V#120"}},
        {"the 32-bit classes of a 64-bit machine",
         {Value("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\.xyz\\", "V", "x")},
         {"HKEY_CLASSES_ROOT\\Wow6432Node\\.xyz\\:V#120",
          "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\.xyz\\:V#120"}},
        {"the current user under HKEY_USERS",
         {Value("HKEY_CURRENT_USER\\Software\\Acme\\", "V", "x")},
         {"HKEY_CURRENT_USER\\Software\\Acme\\:V#120", user + "\\Software\\Acme\\:V#120"}},
        {"what the verifier refuses goes", {Value("HKEY_LOCAL_MACHINE\\", "V", "x")}, {}},
    };
    for (const TCase& c : cases) {
        // All rows share one engine, so what the row before left in the list has to go first.
        engine.Errors().Clear();
        for (const TRegistryErrorEx& e : c.In) engine.Errors().AddError(e);
        engine.ExpandResults();
        QStringList expected = c.Out;
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(Identities(engine.Errors()), expected) << c.Label;
    }
}

// A key reached by two paths is one key: one row, spelled as the key that
// holds the data, counted once, whichever paths the scans and the alias pass
// named it by.
TEST(FindingCompletion, OneKeyOneRowWhateverPathNamedIt) {
    // Keys holds the paths the findings are added under, and Row is the one key that may be
    // reported for them.
    struct TCase {
        const char* Label;
        QStringList Keys;  // "~" stands for the current user's key
        QString Row;
    };
    const QString gone = "C:\\Acme\\gone.exe";
    const TCase cases[] = {
        {"the current user's key and its HKEY_USERS twin",
         {"HKEY_CURRENT_USER\\Software\\Acme\\"},
         "HKEY_CURRENT_USER\\Software\\Acme\\"},
        {"both found by the scans",
         {"HKEY_CURRENT_USER\\Software\\Acme\\", "~\\Software\\Acme\\"},
         "HKEY_CURRENT_USER\\Software\\Acme\\"},
        {"a class the machine holds",
         {"HKEY_CLASSES_ROOT\\.abc\\"},
         "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\"},
        {"a class and its machine key, both found",
         {"HKEY_CLASSES_ROOT\\.abc\\", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\"},
         "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\"},
        {"a class the user holds",
         {"HKEY_CLASSES_ROOT\\.abd\\"},
         "HKEY_CURRENT_USER\\Software\\Classes\\.abd\\"},
    };
    for (const TCase& c : cases) {
        // A new session for each row, because reported items and the error count add up over a
        // session's life.
        TSessionFixture f;
        f.Fixture()
            .Value("HKCU\\Software\\Acme", "Path", gone)
            .Value("HKLM\\Software\\Classes\\.abc", "Path", gone, fv64)
            .Value("HKCU\\Software\\Classes\\.abd", "Path", gone);
        THiveScrubEngine& engine = f.Open();
        // Each key is copied because the placeholder is replaced in it. The user's real key can be
        // asked for only once the engine is open.
        for (QString key : c.Keys) {
            key.replace("~", engine.CurrentUserKey());
            engine.Errors().AddError(Value(key, "Path", gone));
        }
        // The order matters: ExpandResults adds the other spellings, and ProcessResults must then
        // fold them into one. For .abc the list holds the HKEY_CLASSES_ROOT path and its
        // lower-case machine twin, yet the row has to carry the machine's spelling with its usual
        // capitals.
        engine.ExpandResults();
        engine.ProcessResults();
        QStringList rows;
        for (const TRegistryErrorEx& item : f.Items()) rows << item.Key + ":" + item.Entry;
        EXPECT_EQ(rows, QStringList{c.Row + ":Path"}) << c.Label;
        // The count is checked apart from the rows, as an alias could be left out of the report
        // and still be counted.
        EXPECT_EQ(engine.RegErrors(), 1) << c.Label;
    }
}

// A whole key is deleted with all it holds, so a part the completion would
// refuse refuses the key with it.
TEST(FindingCompletion, AWholeKeyWithARefusedPartIsRefused) {
    struct TCase {
        const char* Label;
        QString SubValue;
        bool Refused;
    };
    // The second and third rows take the two sources of refusal in turn, the built-in words and
    // the user's own.
    const TCase cases[] = {
        {"nothing below is refused", "C:\\Acme\\plain.dat", false},
        {"a built-in full-data word below", "C:\\x\\Synaptics.dll", true},
        {"the user's ignore word below", "C:\\Acme\\keepme.dat", true},
    };
    for (const TCase& c : cases) {
        TSessionFixture f;
        // The deciding value lies two levels below the key, so looking only at the key's own
        // values or its direct sub-keys would miss it.
        f.Fixture()
            .Value("HKLM\\Software\\Acme", "One", "1", fv64)
            .Value("HKLM\\Software\\Acme\\Deep\\Deeper", "Data", c.SubValue, fv64);
        TStringList words;
        words.Add("keepme");
        f.Options.IgnoreList = &words;
        THiveScrubEngine& engine = f.Open();
        engine.Errors().AddError(WholeKey("HKEY_LOCAL_MACHINE\\Software\\Acme\\", 210));
        // An unrelated finding that must survive in each row: a refusal takes out the whole key
        // and its parts, not the rest of the list.
        engine.Errors().AddError(Value("HKEY_LOCAL_MACHINE\\Software\\Other\\", "V", "x", 210));
        engine.ExpandResults();
        const QStringList ids = Identities(engine.Errors());
        // Six rows when nothing is refused: the key Acme, its value One, the keys Deep and Deeper,
        // the value Data, and the unrelated finding. Only the last remains after a refusal.
        EXPECT_EQ(ids.size(), c.Refused ? 1 : 6) << c.Label << ": " << ids.join(", ");
        EXPECT_TRUE(ids.contains("HKEY_LOCAL_MACHINE\\Software\\Other\\:V#210")) << c.Label;
    }
}

TEST(FindingCompletion, AValueNamedAndValuedAsTheWholeKeyTextStaysAValue) {
    TSessionFixture f;
    // This value is there to expose a mistake: if the finding below were taken for a whole key,
    // the expansion would add "One" as a further row.
    f.Fixture().Value("HKLM\\Software\\Acme", "One", "1", fv64);
    THiveScrubEngine& engine = f.Open();
    engine.Errors().AddError(
        Value("HKEY_LOCAL_MACHINE\\Software\\Acme\\", "Registry key", "Registry key", 210));
    engine.ExpandResults();
    EXPECT_EQ(Identities(engine.Errors()),
              QStringList{"HKEY_LOCAL_MACHINE\\Software\\Acme\\:Registry key#210"});
}

// Feeds findings straight to AddToScreen, past the list and its passes, to show its own refusals.
// The rows share one session and depend on their order, since the second is refused only because
// the first was reported.
TEST(FindingCompletion, AddToScreenRefusesAndReportsOnce) {
    TSessionFixture f;
    f.Fixture()
        .Value("HKCU\\Software\\Acme", "Path", "C:\\Acme\\gone.exe")
        .Value("HKCU\\Software\\Acme", "Other", "C:\\Acme\\other.exe")
        .Value("HKCU\\Software\\Acme", "Other2", "C:\\Acme\\other.exe")
        .Value("HKCU\\Software\\Acme", "Other3", "C:\\Acme\\other.exe")
        .Value("HKCU\\Software\\Acme", "Driver", "C:\\x\\Synaptics.dll")
        .Value("HKLM\\Software\\Classes\\.msstyles\\Shell", "V", "C:\\x\\a.exe", fv64);
    THiveScrubEngine& engine = f.Open();
    const QString acme = "HKEY_CURRENT_USER\\Software\\Acme\\";
    struct TCase {
        const char* Label;
        TRegistryErrorEx In;
        QString Group;
        bool Reported;
    };
    // Other, Other2 and Other3 hold the same data under different names, so that no row is refused
    // as a repeat of another. All three exist in the registry, which leaves the group or the code
    // as the only difference that decides.
    const TCase cases[] = {
        {"a missing file is reported in its group", Value(acme, "Path", "C:\\Acme\\gone.exe"), "", true},
        {"the same again is not", Value(acme, "Path", "C:\\Acme\\gone.exe"), "", false},
        {"an empty key", Value("", "Path", "x"), "", false},
        {"the ignored group", Value(acme, "Other", "C:\\Acme\\other.exe", 210), "item 32", false},
        {"a built-in full-data word", Value(acme, "Driver", "C:\\x\\Synaptics.dll"), "", false},
        {"a built-in full-path word", Value("HKEY_CLASSES_ROOT\\.msstyles\\Shell\\", "V", "C:\\x\\a.exe"), "",
         false},
        {"a value gone from the registry", Value(acme, "Gone", "C:\\Acme\\x.exe"), "", false},
        {"code 250 as a value", Value(acme, "Other2", "C:\\Acme\\other.exe", 250), "", false},
        {"a value reported with its own group", Value(acme, "Other3", "C:\\Acme\\other.exe", 210), "", true},
    };
    for (const TCase& c : cases) {
        const std::size_t before = f.Items().size();
        engine.AddToScreen(c.In, c.Group);
        EXPECT_EQ(f.Items().size(), before + (c.Reported ? 1 : 0)) << c.Label;
    }
    ASSERT_EQ(f.Items().size(), 2u);
    EXPECT_EQ(f.Events[0].Group, "item 27");
    EXPECT_EQ(f.Events[0].Item.FileReference.ReferencedFilename, "C:\\Acme\\gone.exe")
        << "an empty reference is filled from the data, with the file as the data names it";
    EXPECT_FALSE(f.Events[0].Item.FileReference.ReferencedFilename.isEmpty());
    EXPECT_EQ(f.Events[0].Item.FileReference.FileRefLocationType, frltValue);
    EXPECT_EQ(f.Events[1].Group, "item 19") << "without a group, the description";
    // Only what was reported counts: the seven refused findings add neither to the number nor to
    // the severity.
    EXPECT_EQ(engine.RegErrors(), 2);
    // The sum takes each severity as shown, after the cut to 99. The first finding adds 99 and not
    // 160, and the second has a base of 30, doubled for an exe to 60, which makes 159.
    EXPECT_EQ(engine.SeveritySum(), 99 + 30 * 2) << "80 x 2 for an exe is shown as 99";
}

// The user's own words take a finding out before anything else is done with it.
TEST(FindingCompletion, ApplyIgnoreListsDropsWhatTheUsersWordsName) {
    TSessionFixture f;
    TStringList words;
    // The word is only part of the data, so it matches inside a path. The second finding shares
    // the folder and the extension and must stay.
    words.Add("gone.exe");
    f.Options.IgnoreList = &words;
    THiveScrubEngine& engine = f.Open();
    const QString acme = "HKEY_CURRENT_USER\\Software\\Acme\\";
    engine.Errors().AddError(Value(acme, "A", "C:\\Acme\\gone.exe"));
    engine.Errors().AddError(Value(acme, "B", "C:\\Acme\\kept.exe"));
    engine.ApplyIgnoreLists();
    EXPECT_EQ(Identities(engine.Errors()), QStringList{acme + ":B#120"});
}

// A finding without a usable file reference gets one from its value name,
// or from its data when that names a file too.
TEST(FindingCompletion, AMissingReferenceComesFromTheNameOrTheData) {
    TSessionFixture f;
    // Here the value names are themselves paths. The first has data that names no file, while the
    // second has a file in both places, which shows which one wins.
    f.Fixture()
        .Value("HKCU\\Software\\Acme", "C:\\Acme\\named.exe", "1")
        .Value("HKCU\\Software\\Acme", "C:\\Acme\\both.exe", "C:\\Acme\\data.exe");
    THiveScrubEngine& engine = f.Open();
    const QString acme = "HKEY_CURRENT_USER\\Software\\Acme\\";
    for (const char* entry : {"C:\\Acme\\named.exe", "C:\\Acme\\both.exe"}) {
        // Comparing through QLatin1String compares the characters; two plain char pointers would
        // be compared by address.
        TRegistryErrorEx in =
            Value(acme, entry, entry == QLatin1String("C:\\Acme\\named.exe") ? "1" : "C:\\Acme\\data.exe");
        // Not empty, but too little to name a file, so it has to be replaced just as an empty
        // reference is.
        in.FileReference.ReferencedFilename = "ab";
        engine.AddToScreen(in, QString());
    }
    const TRecordedEvent* named = f.Find(acme, "C:\\Acme\\named.exe");
    ASSERT_NE(named, nullptr);
    // The file as the name writes it, its extension kept.
    EXPECT_EQ(named->Item.FileReference.ReferencedFilename, "C:\\Acme\\named.exe");
    EXPECT_EQ(named->Item.FileReference.FileRefLocationType, frltEntry);
    // The container is the text the file was found in, here the value's name.
    EXPECT_EQ(named->Item.FileReference.FileRefDataContainer, "C:\\Acme\\named.exe");
    const TRecordedEvent* both = f.Find(acme, "C:\\Acme\\both.exe");
    ASSERT_NE(both, nullptr);
    // When both name a file, the data goes before the name.
    EXPECT_EQ(both->Item.FileReference.ReferencedFilename, "C:\\Acme\\data.exe");
    EXPECT_EQ(both->Item.FileReference.FileRefLocationType, frltValue);
}

// The live check finds a class of the user's under the machine's spelling:
// both spellings name one value, reported once.
TEST(FindingCompletion, TwoSpellingsTheCheckFindsAsOneValueAreReportedOnce) {
    TSessionFixture f;
    f.Fixture().Value("HKCU\\Software\\Classes\\Acme.Doc", "Path", "C:\\Acme\\gone.exe");
    THiveScrubEngine& engine = f.Open();
    // The value is stored only under the user's classes. The second call names a machine path at
    // which this test stored nothing, so comparing the two key texts would not reveal the repeat.
    engine.AddToScreen(
        Value("HKEY_CURRENT_USER\\Software\\Classes\\Acme.Doc\\", "Path", "C:\\Acme\\gone.exe"), QString());
    engine.AddToScreen(
        Value("HKEY_LOCAL_MACHINE\\Software\\Classes\\Acme.Doc\\", "Path", "C:\\Acme\\gone.exe"), QString());
    EXPECT_EQ(f.Items().size(), 1u);
    EXPECT_EQ(engine.RegErrors(), 1);
}

// A finding in a program file type is never handed on, whatever else passes it.
TEST(FindingCompletion, ProcessResultsLeavesProgramFileTypesOut) {
    TSessionFixture f;
    // Both values exist in the registry, so the check for values that are gone cannot be what
    // keeps the .scf finding out.
    f.Fixture()
        .Value("HKLM\\Software\\Classes\\.scf\\Shell", "V", "C:\\Gone\\a.exe", fv64)
        .Value("HKCU\\Software\\Acme", "Path", "C:\\Acme\\gone.dat");
    THiveScrubEngine& engine = f.Open();
    engine.Errors().AddError(Value("HKEY_CLASSES_ROOT\\.scf\\Shell\\", "V", "C:\\Gone\\a.exe"));
    engine.Errors().AddError(Value("HKEY_CURRENT_USER\\Software\\Acme\\", "Path", "C:\\Acme\\gone.dat"));
    engine.ProcessResults();
    EXPECT_EQ(f.Find("HKEY_CLASSES_ROOT\\.scf\\Shell\\", "V"), nullptr);
    EXPECT_NE(f.Find("HKEY_CURRENT_USER\\Software\\Acme\\", "Path"), nullptr);
    // The count holds for any spelling, so it also rules out the class being reported under its
    // HKEY_LOCAL_MACHINE path.
    EXPECT_EQ(engine.RegErrors(), 1);
}

// History findings (code 220) are handed on for display without being counted, or left out when
// NoMRU is set. Everything else must be the same in both runs.
TEST(FindingCompletion, ProcessResultsHandsOnHistoryUncountedOrNotAtAll) {
    for (const bool noMRU : {false, true}) {
        TSessionFixture f;
        f.Fixture()
            .Value("HKCU\\Software\\Acme", "Path", "C:\\Acme\\gone.dat")
            .Value("HKCU\\Software\\Acme\\History", "MRU1", "C:\\Acme\\old.txt");
        f.Options.NoMRU = noMRU;
        THiveScrubEngine& engine = f.Open();
        engine.Errors().AddError(Value("HKEY_CURRENT_USER\\Software\\Acme\\", "Path", "C:\\Acme\\gone.dat"));
        engine.Errors().AddError(
            Value("HKEY_CURRENT_USER\\Software\\Acme\\History\\", "MRU1", "C:\\Acme\\old.txt", 220));
        engine.ProcessResults();
        // Processing empties the list in either mode, including the history it did not hand on.
        EXPECT_EQ(engine.Errors().Count(), 0);
        const TRecordedEvent* history = f.Find("HKEY_CURRENT_USER\\Software\\Acme\\History\\", "MRU1");
        if (noMRU) {
            EXPECT_EQ(history, nullptr);
        } else {
            ASSERT_NE(history, nullptr);
            EXPECT_EQ(history->Group, "item 33");
            EXPECT_EQ(history->Item.ErrorDesc, "item 33");
        }
        EXPECT_NE(f.Find("HKEY_CURRENT_USER\\Software\\Acme\\", "Path"), nullptr) << noMRU;
        EXPECT_EQ(engine.RegErrors(), 1) << "history is not counted";
        // The base of a plain missing file, so the history adds no severity even when it is shown.
        EXPECT_EQ(engine.SeveritySum(), 80);
        QStringList progress;
        for (const TRecordedEvent& e : f.Events)
            if (e.Kind == "progress") progress << QStringLiteral("%1/%2/%3").arg(e.A).arg(e.B).arg(e.C);
        // The steps are compared in the order they came, in which 4 comes before 3 and 6 comes
        // twice. They are the same with and without history.
        EXPECT_EQ(progress, QStringList({"3/0/4", "3/0/3", "3/0/5", "3/0/6", "3/0/6", "3/0/7"}));
    }
}

namespace {

// Knows one software, "Acme", not installed, that left two entries.
class TAcmeKnowledge : public TSoftwareNameKnowledge {
public:
    // Matches the start of a path part, so a key with "\AcmeLeft" is also taken for Acme.
    QString GetProbableSoftwareName(const QString& Key, const QString&, const QString&) override {
        return Key.contains("\\Acme", Qt::CaseInsensitive) ? QStringLiteral("Acme") : QString();
    }
    // Compares the whole name in any case, so unlike above "AcmeLeft" is not known.
    bool IsKnownSoftwareName(const QString& Name) override {
        return Name.compare("acme", Qt::CaseInsensitive) == 0;
    }
    // Never installed, whatever the registry holds; otherwise there would be no left-overs to
    // speak of.
    bool IsSoftwareInstalledToSystem(const QString&, TRegistryDataAnalyzer&, const TStringList&) override {
        return false;
    }
    // Gives the same two lines for any name: a bare key stands for the whole key, and "key:name"
    // for one of its values. The caller owns the list.
    std::unique_ptr<TStringList> ListSoftwaresRegData(const QString&, const QString&, const QString&,
                                                      int) override {
        auto lines = std::make_unique<TStringList>();
        lines->Add("HKEY_CURRENT_USER\\Software\\AcmeLeft");
        lines->Add("HKEY_CURRENT_USER\\Software\\AcmeLeft:Path");
        return lines;
    }
};

}  // namespace

// Findings the built-in lists hide still tell of software left behind: seven
// of them name it, six do not.
TEST(FindingCompletion, DeepAnalysisNamesSoftwareFoundSevenTimes) {
    // Six and seven sit on either side of the threshold, so a limit moved by one in either
    // direction fails here.
    for (const int found : {6, 7}) {
        TSessionFixture f;
        f.Fixture().Value("HKCU\\Software\\AcmeLeft", "Path", "C:\\AcmeLeft\\a.exe");
        THiveScrubEngine& engine = f.Open();
        TAcmeKnowledge knowledge;
        engine.SetSoftwareNameKnowledge(&knowledge);
        // Each finding has a key of its own, so they are distinct findings and not repeats of one.
        // Their data holds the built-in word that keeps them from the user.
        for (int i = 0; i < found; ++i)
            engine.Errors().AddError(Value(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme\\K%1\\").arg(i),
                                           "Driver", "C:\\x\\Synaptics.dll"));
        const auto names = engine.PerformDeepAnalyzis();
        // The list exists even when no software reached the threshold; it is then empty, not null.
        ASSERT_TRUE(names);
        EXPECT_EQ(names->Count(), found == 7 ? 1 : 0) << found;
        engine.ProcessResults();
        // The knowledge names the key without a closing backslash, but the reported finding has
        // one.
        const TRecordedEvent* left = f.Find("HKEY_CURRENT_USER\\Software\\AcmeLeft\\", "Path");
        if (found == 7) {
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(left->Item.ErrorCode, 230);
            EXPECT_EQ(left->Item.DetailedReason, "item 131");
            EXPECT_EQ(left->Group, "item 19");
            // The bare key line is reported as well, next to the value.
            EXPECT_NE(f.Find("HKEY_CURRENT_USER\\Software\\AcmeLeft\\"), nullptr);
        } else {
            EXPECT_EQ(left, nullptr);
        }
        EXPECT_EQ(engine.RegErrors(), 0) << "the deep analysis' findings are not counted";
    }
}

TEST(FindingCompletion, AFindingUnderAKnownSoftwareIsGroupedByIt) {
    TSessionFixture f;
    f.Fixture().Value("HKCU\\Software\\Acme\\Settings", "Last", "C:\\Acme\\x.cfg");
    THiveScrubEngine& engine = f.Open();
    TAcmeKnowledge knowledge;
    // The engine's own knowledge does not know this name, so the answers below come from the
    // knowledge set next.
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Acme\\Settings\\"), "");
    engine.SetSoftwareNameKnowledge(&knowledge);
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Acme\\Settings\\"), "Acme");
    // The name may be the first or the second part below Software, which allows for a vendor's key
    // in between. A third part, or a place outside Software, gives nothing. The test's knowledge
    // would match "\Acme" in all of these keys, so the rule about the place is the engine's.
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Vendor\\Acme\\"), "Acme");
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\A\\B\\Acme\\"), "");
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Acme\\"), "");
    engine.AddToScreen(Value("HKEY_CURRENT_USER\\Software\\Acme\\Settings\\", "Last", "C:\\Acme\\x.cfg", 210),
                       QString());
    ASSERT_EQ(f.Items().size(), 1u);
    // Without a group from the caller, a software name found in the key goes before the
    // description that would otherwise be the group.
    EXPECT_EQ(f.Events.back().Group, "item 31 Acme");
}

TEST(RemoveCommonKeyPart, ShortensToTheSoftwaresOwnPart) {
    struct TCase {
        QString Key, Short;
    };
    // The longest known prefix goes: Uninstall\Foo is cut down to Foo, while Office\Word loses
    // only the part up to Microsoft. A user's key under HKEY_USERS is treated like
    // HKEY_CURRENT_USER, case does not matter, and doubled backslashes and a trailing blank are
    // tidied first. A root without a known prefix stays whole.
    const TCase cases[] = {
        {"HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo",
         "Foo"},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo", "Foo"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\Bar",
         "Bar"},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.abc", ".abc"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\Arial", "Arial"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\Word", "Office\\Word"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Sub", "Acme\\Sub"},
        {"HKEY_CURRENT_USER\\\\Software\\\\Acme ", "Acme"},
        {"HKEY_CLASSES_ROOT\\.abc", "HKEY_CLASSES_ROOT\\.abc"},
    };
    for (const TCase& c : cases) EXPECT_EQ(RemoveCommonKeyPart(c.Key), c.Short) << c.Key;
}

// Every 100th finding of each pass reports the pass's share: 20 for the
// verifier, 20 for the alias paths, 20 for adding them, 40 for key content,
// 20 for adding it.
TEST(FindingCompletion, ExpandResultsReportsEachPassShare) {
    TSessionFixture f;
    THiveScrubEngine& engine = f.Open();
    // With 250 findings a pass reports at the indexes 0, 100 and 200. These keys have no alias and
    // are not whole keys, so the two adding passes have nothing to report.
    for (int i = 0; i < 250; ++i)
        engine.Errors().AddError(
            Value(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme%1\\").arg(i), "V", "x"));
    engine.ExpandResults();
    QList<int> shares;
    for (const TRecordedEvent& e : f.Events)
        if (e.Kind == "progress" && e.A == 2) shares << e.B * 10 + e.C;  // progress and overall step
    // Progress times ten plus the step, so 282 is 28 percent in step 2. The verifier gives 0, then
    // 100 x 20 / 250 = 8, then 16. The alias pass starts at 20 and gives 20, 28 and 36. The silent
    // adding pass takes the range from 40 to 60, so key content starts at 60 and, with its share
    // of 40, gives 60, 76 and 92.
    EXPECT_EQ(shares, QList<int>({0 * 10 + 1, 0 * 10 + 2, 8 * 10 + 2, 16 * 10 + 2, 20 * 10 + 2, 28 * 10 + 2,
                                  36 * 10 + 2, 60 * 10 + 2, 76 * 10 + 2, 92 * 10 + 2}));
}
