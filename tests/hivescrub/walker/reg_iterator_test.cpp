/*
 * Runs TRegIterator over registries built by a test fixture and checks which keys and values it
 * reports, how, and with what result code. A walking test first fills the machine's fixture, then
 * calls Open, then builds a walker, sets its callbacks and calls Start. The callbacks have done
 * their work by the time Start returns, so the collected keys and entries are checked straight
 * after it. TWalkLog gathers the detailed callbacks, while tests that need only names or counts
 * set the simpler ones themselves. Tests on the parameterized fixture run once as a 32-bit and
 * once as a 64-bit machine.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <thread>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "hivescrub/reg_iterator.h"
#include "platform/account_sids.h"
#include "platform/clock.h"
#include "qstring_print.h"
#include "support/detected_machine.h"
#include "support/test_env.h"

namespace {

// What a walk reported, in order.
struct TEntrySeen {
    // TWalkLog fills this struct by position from a braced list, so the order of the fields has to
    // stay in step with the push_back in OnEntryEx2.
    QString Key, Entry, Value, Word;
    TMatchedData Hit = mdNone;
    DWORD Type = 0;
    // Size of the stored data in bytes, terminators included, as the walker reports it. It is 0
    // when only names were pulled.
    int Size = 0;
};
// Also filled by position: the braced list in OnKeyEx2 ends at View, which leaves Entries at its
// default until OnKeyEx3 supplies the count.
struct TKeySeen {
    QString Key, Owner, Word;
    // The walker gives -1 here when the last write time was not pulled and 0 when the stored time
    // is no usable date, so the two cases can be told apart.
    TDateTime Modified = 0;
    int View = 0;
    // Stays -1 if no OnKeyEx3 call arrives for the key, which keeps "no count reported" apart from
    // a key with zero values.
    int Entries = -1;
};

// Records the detailed callbacks of one walker so that a test can look at the whole walk
// afterwards. Keys and entries go into separate lists, each in the order of the calls, so the
// order between a key and an entry is not kept.
class TWalkLog {
public:
    // The callbacks capture this log by its address. It must therefore stay where it is, neither
    // moved nor destroyed, for as long as the walker may still call them.
    void Attach(TRegIterator& Walker) {
        Walker.OnKeyEx2 = [this](const QString& Key, const QString& Owner, const QString& Word,
                                 TDateTime Modified, int Size, int View) {
            // Checked for each key of each walk that uses a log: the size passed along is the
            // length of the reported path in characters, with its closing backslash.
            EXPECT_EQ(Size, Key.size());
            Keys.push_back({Key, Owner, Word, Modified, View});
        };
        Walker.OnKeyEx3 = [this](const QString& Key, const QString&, const QString&, TDateTime, int, int,
                                 int Entries) {
            // The value count comes in a separate call, so it is matched to the recorded key by
            // name. A key that OnKeyEx2 did not record is passed over without a trace.
            for (TKeySeen& seen : Keys)
                if (seen.Key == Key) seen.Entries = Entries;
        };
        Walker.OnEntryEx2 = [this](const QString& Key, const QString& Entry, const QString& Value,
                                   const QString& Word, TMatchedData Hit, DWORD Type, int Size, int) {
            Entries.push_back({Key, Entry, Value, Word, Hit, Type, Size});
        };
    }
    QStringList KeyNames() const {
        QStringList names;
        for (const TKeySeen& seen : Keys) names << seen.Key;
        return names;
    }
    // Returns the first key with exactly this path, closing backslash included, or null. The
    // pointer leads into the vector, so a further walk into the same log can invalidate it.
    const TKeySeen* Key(const QString& Name) const {
        for (const TKeySeen& seen : Keys)
            if (seen.Key == Name) return &seen;
        return nullptr;
    }
    // Searches by value name alone and returns the first hit or null. It suits walks in which the
    // name occurs under one key; where names repeat, a test has to compare the key as well.
    const TEntrySeen* Entry(const QString& Name) const {
        for (const TEntrySeen& seen : Entries)
            if (seen.Entry == Name) return &seen;
        return nullptr;
    }
    std::vector<TKeySeen> Keys;
    std::vector<TEntrySeen> Entries;
};

// The walker is handed the raw pointer of such a list, so the caller keeps the returned owner in a
// local variable until the walk is over.
std::unique_ptr<TFastStringList> List(const QStringList& Lines) {
    auto list = std::make_unique<TFastStringList>();
    for (const QString& line : Lines) list->Add(line);
    return list;
}

const TDataPull kAll = {dpKeyOwner, dpKeyLastModified, dpEntryNames, dpAllValues};

// The tests that run on a 64-bit and on a 32-bit machine alike.
class TRegIteratorOnBothMachines : public testing::TestWithParam<bool> {};
// testing::Bool() yields false and true, and the tests pass the value on to TDetectedMachine as
// its 64-bit flag. The lambda turns it into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Win64AndWin32, TRegIteratorOnBothMachines, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Win64" : "Win32";
                         });

TEST(TRegIterator, ResultCodesByRootAndView) {
    struct TCase {
        bool Win64;
        const char* Key;
        T64BitRegSettings View;
        int Result;
        int ViewReported;  // 0: no key reported
    };
    // An unknown or missing root gives -1. A known root with a missing key gives -2 on a 32-bit
    // machine, -3 in the 32-bit view of a 64-bit machine and -4 in its 64-bit or combined view. On
    // a 32-bit machine a request for the 64-bit view still succeeds and reports view 32. The last
    // two rows show that a closing backslash, and blanks or lower case in the root, do not hinder
    // the walk.
    const TCase cases[] = {
        {true, "HKEY_NOWHERE\\Software", rsBothViews, -1, 0},
        {true, "Software", rsBothViews, -1, 0},
        {true, "", rsBothViews, -1, 0},
        {false, "HKEY_NOWHERE", rs32BitView, -1, 0},
        {false, "HKEY_CURRENT_USER\\Software\\Missing", rsBothViews, -2, 0},
        {true, "HKEY_CURRENT_USER\\Software\\Missing", rs32BitView, -3, 0},
        {true, "HKEY_CURRENT_USER\\Software\\Missing", rs64BitView, -4, 0},
        {true, "HKEY_CURRENT_USER\\Software\\Missing", rsBothViews, -4, 0},
        {true, "HKEY_PERFORMANCE_DATA", rsBothViews, -4, 0},
        {false, "HKEY_CURRENT_USER\\Software\\Acme", rs64BitView, 0, 32},
        {true, "HKEY_CURRENT_USER\\Software\\Acme", rs32BitView, 0, 32},
        {true, "HKEY_CURRENT_USER\\Software\\Acme", rs64BitView, 0, 64},
        {true, "HKEY_CURRENT_USER\\Software\\Acme\\", rsBothViews, 0, 64},
        {true, " hkey_current_user \\Software\\Acme", rsBothViews, 0, 64},
    };
    for (const TCase& c : cases) {
        TDetectedMachine machine(c.Win64);
        machine.Fixture().Value("HKCU\\Software\\Acme", "Name", "x");
        machine.Open();
        // The first three lists name what to leave out and the fourth what to search for. With all
        // four null the walk reports whatever it reaches.
        TRegIterator walker(nullptr, nullptr, nullptr, nullptr, kAll);
        TWalkLog log;
        log.Attach(walker);
        EXPECT_EQ(walker.Start(QLatin1String(c.Key), c.View), c.Result) << c.Key << " view " << c.View;
        // On a failed start the callbacks must not have run at all, so both lists have to be
        // empty.
        if (c.ViewReported == 0) {
            EXPECT_TRUE(log.Keys.empty() && log.Entries.empty()) << c.Key;
            continue;
        }
        // One key even for rsBothViews: the combined walk does not report the same key a second
        // time for the other view.
        ASSERT_EQ(log.Keys.size(), 1u) << c.Key;
        // Takes the text before the first backslash unchanged. For the last case that is "
        // hkey_current_user " with both blanks, and the reported path has to begin with just that.
        const QString root = QString::fromLatin1(c.Key).section(u'\\', 0, 0);
        EXPECT_EQ(log.Keys[0].Key, root + "\\Software\\Acme\\") << "the root as the caller spelled it";
        EXPECT_EQ(log.Keys[0].View, c.ViewReported) << c.Key;
        EXPECT_EQ(log.Keys[0].Entries, 1);
    }
}

TEST(TRegIterator, TheMachineWalkLeavesOutItsClassesAndTheClassesRootIsWalked) {
    TDetectedMachine machine;
    machine.Fixture()
        .Key("HKLM\\Software\\Classes\\.acme", fv64)
        .Key("HKLM\\Software\\Vendor", fv64)
        .Key("HKCU\\Software\\Classes\\.mine");
    machine.Open();
    // An empty pull set asks for neither owners, times nor values, which is enough for a test that
    // looks at key names.
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    TWalkLog log;
    log.Attach(walker);
    ASSERT_EQ(walker.Start("HKEY_LOCAL_MACHINE\\Software", rs64BitView), 0);
    EXPECT_TRUE(log.KeyNames().contains("HKEY_LOCAL_MACHINE\\Software\\Vendor\\"));
    // Reported paths end in a backslash, so this prefix also matches the Classes key itself and
    // not just the keys below it.
    for (const QString& key : log.KeyNames())
        EXPECT_FALSE(key.startsWith("HKEY_LOCAL_MACHINE\\Software\\Classes\\", Qt::CaseInsensitive)) << key;

    // The classes root shows the machine's and the user's classes together: .acme was put under
    // HKLM and .mine under HKCU, and both must turn up here.
    TRegIterator classes(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    TWalkLog classesLog;
    classesLog.Attach(classes);
    ASSERT_EQ(classes.Start("HKEY_CLASSES_ROOT", rs64BitView), 0);
    // value(0) gives an empty string for an empty list, so a walk without keys fails this check
    // instead of reading past the end.
    EXPECT_EQ(classesLog.KeyNames().value(0), "HKEY_CLASSES_ROOT\\");
    EXPECT_TRUE(classesLog.KeyNames().contains("HKEY_CLASSES_ROOT\\.acme\\"));
    EXPECT_TRUE(classesLog.KeyNames().contains("HKEY_CLASSES_ROOT\\.mine\\"));
}

// The limit cuts the list of values short without failing the walk: Start still returns 0, and the
// count reported for the key is the number of values passed on, not the 1500 stored.
TEST_P(TRegIteratorOnBothMachines, AKeyReportsAtMostItsFirstThousandAndOneValues) {
    TDetectedMachine machine(GetParam());
    // The numbers are padded to four digits so that sorting by name and by number agree. The
    // values v0000 to v1000 are then the first 1001, which makes v1000 the last one reported.
    for (int i = 0; i < 1500; ++i)
        machine.Fixture().Value("HKCU\\Software\\Many", QStringLiteral("v%1").arg(i, 4, 10, QChar(u'0')),
                                "x");
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames});
    TWalkLog log;
    log.Attach(walker);
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Many", rsBothViews), 0);
    EXPECT_EQ(log.Entries.size(), 1001u);
    EXPECT_EQ(log.Keys.at(0).Entries, 1001);
    EXPECT_EQ(log.Entries.back().Entry, "v1000");
    EXPECT_EQ(log.Entries.back().Type, 0u) << "names only: no type, no size";
}

// The data each pull set gives for each kind of value.
TEST_P(TRegIteratorOnBothMachines, ValueDataByTypeAndPullSet) {
    // One key holds a value of each kind, and the cases below walk it again with different pull
    // sets.
    TDetectedMachine machine(GetParam());
    machine.Fixture()
        .Value("HKCU\\Software\\Data", "Text", "C:\\a.exe")
        .ExpandValue("HKCU\\Software\\Data", "Expand", "%WINDIR%\\b.exe")
        .Value("HKCU\\Software\\Data", "Long", QString(999, u'y'))  // 2,000 bytes with its terminator
        .MultiValue("HKCU\\Software\\Data", "Multi", {"one", "two"})
        .MultiValue("HKCU\\Software\\Data", "NoItems", {})
        .DwordValue("HKCU\\Software\\Data", "Number", 4000000000u)
        .BinaryValue("HKCU\\Software\\Data", "Bytes", QByteArray("\x01\x02", 2));
    machine.Open();
    struct TCase {
        TDataPull Pull;
        const char* Entry;
        const char* Text;
        DWORD Type;
        int Size;
    };
    const TDataPull strings = {dpStringValues}, numbers = {dpIntegerValues}, all = {dpAllValues},
                    types = {dpEntryDataType}, names = {dpEntryNames};
    // A pull set decides whether the text is filled in, not whether the value is reported: numbers
    // on "Text" still gives its type and size. Sizes count two bytes a character with terminators,
    // so C:\a.exe is (8 + 1) * 2 = 18, and "one", "two" is (4 + 4 + 1) * 2 = 18. An empty list
    // keeps one terminator, 2 bytes. "Long" comes without text even when all values are pulled,
    // though its size is still given. 4000000000 lies above the signed 32-bit range, so it also
    // checks that numbers are written unsigned.
    const TCase cases[] = {
        {strings, "Text", "C:\\a.exe", REG_SZ, 18},
        {numbers, "Text", "", REG_SZ, 18},
        {types, "Text", "", REG_SZ, 18},
        {names, "Text", "", 0, 0},
        {all, "Expand", "%WINDIR%\\b.exe", REG_EXPAND_SZ, 30},
        {all, "Long", "", REG_SZ, 2000},
        {strings, "Multi", "one\r\ntwo\r\n", REG_MULTI_SZ, 18},
        {all, "NoItems", "", REG_MULTI_SZ, 2},
        {strings, "Number", "", REG_DWORD, 4},
        {numbers, "Number", "4000000000", REG_DWORD, 4},
        {all, "Number", "4000000000", REG_DWORD, 4},
        {all, "Bytes", "", REG_BINARY, 2},
    };
    for (const TCase& c : cases) {
        TRegIterator walker(nullptr, nullptr, nullptr, nullptr, c.Pull);
        TWalkLog log;
        log.Attach(walker);
        ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Data", rsBothViews), 0);
        const TEntrySeen* seen = log.Entry(QLatin1String(c.Entry));
        ASSERT_TRUE(seen) << c.Entry;
        EXPECT_EQ(seen->Value, QLatin1String(c.Text)) << c.Entry;
        EXPECT_EQ(seen->Type, c.Type) << c.Entry;
        EXPECT_EQ(seen->Size, c.Size) << c.Entry;
    }
}

// A value is reported with the place of its match. Data comes before the name, as "acme path"
// shows, and a match in the key's path serves for values that match in neither, as with "Other"
// below ZetaSoft.
TEST_P(TRegIteratorOnBothMachines, SearchWordsTellWhereTheyWereFound) {
    TDetectedMachine machine(GetParam());
    machine.Fixture()
        .Value("HKCU\\Software\\Plain", "acme path", "C:\\Acme\\a.exe")  // name and data: the data wins
        .Value("HKCU\\Software\\Plain", "AcmeOnly", "C:\\other.exe")
        .Value("HKCU\\Software\\Plain", "Other", "nothing")
        .Value("HKCU\\Software\\ZetaSoft", "Other", "nothing");
    machine.Open();
    // The words are in lower case while the data has "Acme" and "ZetaSoft", so the search ignores
    // case. The word reported is the one from this list, not the text as it was found.
    const auto words = List({"zeta", "acme"});
    TRegIterator walker(nullptr, nullptr, nullptr, words.get(), {dpStringValues});
    TWalkLog log;
    log.Attach(walker);
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software", rsBothViews), 0);
    struct TCase {
        const char* Key;
        const char* Entry;
        TMatchedData Hit;
        const char* Word;
    };
    const TCase cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Plain\\", "acme path", mdValue, "acme"},
        {"HKEY_CURRENT_USER\\Software\\Plain\\", "AcmeOnly", mdEntry, "acme"},
        {"HKEY_CURRENT_USER\\Software\\ZetaSoft\\", "Other", mdKey, "zeta"},
    };
    // Of the four stored values, "Other" below Plain has no match in path, name or data, which
    // leaves three.
    ASSERT_EQ(log.Entries.size(), std::size(cases)) << "the unmatched value is not reported";
    for (const TCase& c : cases) {
        const auto it = std::find_if(log.Entries.begin(), log.Entries.end(), [&](const TEntrySeen& e) {
            return e.Key == QLatin1String(c.Key) && e.Entry == QLatin1String(c.Entry);
        });
        ASSERT_NE(it, log.Entries.end()) << c.Key << c.Entry;
        EXPECT_EQ(it->Hit, c.Hit) << c.Entry;
        EXPECT_EQ(it->Word, QLatin1String(c.Word)) << c.Entry;
    }
    // Plain is missing although two of its values matched: a match in a value does not make its
    // key a reported one.
    EXPECT_EQ(log.KeyNames(), QStringList{"HKEY_CURRENT_USER\\Software\\ZetaSoft\\"})
        << "keys only when matched";
    EXPECT_EQ(log.Keys[0].Word, "zeta");
}

// Each list works in its own way. The first names whole key paths, the second holds text to find
// in key paths, and the third holds words that rule out keys by name and values by name or data. A
// key left out takes the keys below it along.
TEST_P(TRegIteratorOnBothMachines, IgnoreListsLeaveOutKeysAndValues) {
    TDetectedMachine machine(GetParam());
    machine.Fixture()
        .Value("HKCU\\Software\\Walk\\Kept", "Name", "C:\\kept.exe")
        .Value("HKCU\\Software\\Walk\\Kept", "",
               "C:\\trash\\default.exe")  // default: no name test, data test
        .Value("HKCU\\Software\\Walk\\Kept", "TrashName", "C:\\x.exe")
        .Value("HKCU\\Software\\Walk\\Kept", "Other", "C:\\Trash\\y.exe")
        .Value("HKCU\\Software\\Walk\\Exact\\Below", "Name", "x")
        .Value("HKCU\\Software\\Walk\\Cache\\Below", "Name", "x")
        .Value("HKCU\\Software\\Walk\\MyCacheDir", "Name", "x")
        .Value("HKCU\\Software\\Walk\\TrashKey", "Name", "x");
    machine.Open();
    const auto keys = List({"HKEY_CURRENT_USER\\Software\\Walk\\Exact\\"});
    // With the backslashes the word fits only a whole path component: Cache is left out with
    // everything below it, while MyCacheDir stays.
    const auto keyWords = List({"\\cache\\"});
    const auto words = List({"trash"});
    TRegIterator walker(keys.get(), keyWords.get(), words.get(), nullptr, {dpStringValues});
    TWalkLog log;
    log.Attach(walker);
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Walk", rsBothViews), 0);
    EXPECT_EQ(log.KeyNames(),
              QStringList({"HKEY_CURRENT_USER\\Software\\Walk\\", "HKEY_CURRENT_USER\\Software\\Walk\\Kept\\",
                           "HKEY_CURRENT_USER\\Software\\Walk\\MyCacheDir\\"}));
    QStringList entries;
    for (const TEntrySeen& e : log.Entries) entries << e.Entry;
    // One "Name" is from Kept and one from MyCacheDir. The other three values of Kept fall to the
    // word "trash" in their name or data, and the match ignores case.
    EXPECT_EQ(entries, QStringList({"Name", "Name"}));
}

// The "\wow" rules, path by view: each start key either is reported or not.
TEST(TRegIterator, WowNodeRulesByPathAndView) {
    struct TCase {
        const char* Path;
        bool In32, In64;
    };
    const TCase cases[] = {
        {"Software\\Acme\\Wow6432Node", false, true},
        {"Software\\Acme\\Wow6432Node\\Sub", false, true},
        {"Software\\Acme\\Wow3264Node", true, true},
        {"Software\\Acme\\Wow6432Node\\Sub\\Wow3264Node", true, false},
        {"Software\\Acme\\Wow3264Node\\Sub\\Wow3264Node", false, false},
        {"Software\\Acme\\Wow3264Node\\Sub\\Wow6432Node", false, false},
        {"Software\\Acme\\Wowzer", true, true},
    };
    TDetectedMachine machine;
    // The paths lie one below another in part, so a walk may report further keys. The check below
    // therefore asks only about the start key itself.
    for (const TCase& c : cases) machine.Fixture().Key(QStringLiteral("HKCU\\") + QLatin1String(c.Path));
    machine.Open();
    for (const TCase& c : cases)
        for (const T64BitRegSettings view : {rs32BitView, rs64BitView}) {
            TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
            QStringList keys;
            walker.OnKey = [&](const QString& Key) { keys << Key; };
            // Start returns 0 in the rows where the start key is not reported too: a key left out
            // by these rules is not an error, unlike a missing one.
            ASSERT_EQ(walker.Start(QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(c.Path), view), 0);
            const QString self = QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(c.Path) + u'\\';
            EXPECT_EQ(keys.contains(self), view == rs32BitView ? c.In32 : c.In64)
                << c.Path << " view " << view;
        }
}

TEST(TRegIterator, TheThirtyTwoBitViewNeverEntersWow6432Node) {
    TDetectedMachine machine;
    machine.Fixture().Key("HKLM\\Software\\Vendor", fv32).Key("HKLM\\Software\\Native", fv64);
    machine.Open();
    // For these keys the combined view has to give the same as the 64-bit view: it finds the
    // 32-bit key below the node and does not add it again under its redirected name.
    for (const T64BitRegSettings view : {rs32BitView, rs64BitView, rsBothViews}) {
        TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
        QStringList keys;
        walker.OnKey = [&](const QString& Key) { keys << Key; };
        ASSERT_EQ(walker.Start("HKEY_LOCAL_MACHINE\\Software", view), 0);
        const bool wow = std::any_of(keys.begin(), keys.end(), [](const QString& k) {
            return k.contains("\\wow6432node", Qt::CaseInsensitive);
        });
        EXPECT_EQ(wow, view != rs32BitView) << view;
        // The 32-bit view sees the redirected key as Software\Vendor; the others see it in its node.
        EXPECT_EQ(keys.contains("HKEY_LOCAL_MACHINE\\Software\\Vendor\\"), view == rs32BitView) << view;
        EXPECT_EQ(keys.contains("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Vendor\\"), view != rs32BitView);
        EXPECT_EQ(keys.contains("HKEY_LOCAL_MACHINE\\Software\\Native\\"), view != rs32BitView) << view;
    }
}

// A plain walk of the 64-bit view also goes through the links below
// Wow6432Node, by which the 32-bit view reaches the keys both views share and
// its own classes; with SharedKeysOnce those keys are walked only where they lie.
TEST(TRegIterator, SharedKeysOnceLeavesTheLinksBelowWow6432NodeToTheKeysTheyLeadTo) {
    const QString cv = QStringLiteral("Microsoft\\Windows\\CurrentVersion\\");
    const QString clsid = QStringLiteral("{0D2E7A51-6B3C-4F19-9E8A-5C1B7D3F2A64}");
    const QString appId = QStringLiteral("{7F4C2B18-3D9E-4A61-B5C0-8E2F1A6D9B37}");
    TDetectedMachine machine;
    machine.Fixture()
        .Value("HKLM\\Software\\" + cv + "App Paths\\studio.exe", "", "C:\\Studio\\studio.exe", fv64)
        .Value("HKLM\\Software\\Vendor", "Path", "C:\\Vendor\\tool.exe", fv32)
        .Value("HKLM\\Software\\Classes\\CLSID\\" + clsid, "", "Thumbnails", fv32)
        .Value("HKLM\\Software\\Classes\\AppId\\" + appId, "", "Surrogate", fv64);
    machine.Open();
    struct TCase {
        const char* Root;
        QString Key;
        bool Once;  // reported by the 64-bit walk with SharedKeysOnce; a plain walk reports each
    };
    const QString lm = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
    const QString cr = QStringLiteral("HKEY_CLASSES_ROOT\\");
    // App Paths and AppId are shared by both views, so their paths through the node drop out. The
    // CLSID key exists only for the 32-bit view: it drops out below HKEY_LOCAL_MACHINE but stays
    // below the classes root, so it is still reported once.
    const TCase cases[] = {
        {"HKEY_LOCAL_MACHINE", lm + cv + "App Paths\\studio.exe\\", true},
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\" + cv + "App Paths\\studio.exe\\", false},
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\" + cv + "App Paths\\", false},
        // The node's own keys on the way to a link, and what only the 32-bit view has, stay.
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\" + cv, true},
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\Vendor\\", true},
        // The 32-bit classes are the classes root's, as the machine's own classes are.
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\Classes\\CLSID\\" + clsid + "\\", false},
        {"HKEY_LOCAL_MACHINE", lm + "Wow6432Node\\Classes\\AppId\\" + appId + "\\", false},
        {"HKEY_CLASSES_ROOT", cr + "Wow6432Node\\CLSID\\" + clsid + "\\", true},
        {"HKEY_CLASSES_ROOT", cr + "AppId\\" + appId + "\\", true},
        {"HKEY_CLASSES_ROOT", cr + "Wow6432Node\\AppId\\" + appId + "\\", false},
    };
    // Walks one root with a new walker and returns the paths it reported. Entries, if given,
    // receives key path and value name joined together.
    const auto walk = [](const char* Root, T64BitRegSettings View, bool Once,
                         QStringList* Entries = nullptr) {
        TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames});
        EXPECT_FALSE(walker.SharedKeysOnce()) << "off unless asked for";
        walker.SetSharedKeysOnce(Once);
        QSet<QString> keys;
        // Lower case on both sides of the comparison keeps differences in the spelling of a path
        // out of the result.
        walker.OnKey = [&](const QString& Key) { keys.insert(Key.toLower()); };
        walker.OnEntry = [&](const QString& Key, const QString& Entry, const QString&) {
            if (Entries) *Entries << Key + Entry;
        };
        EXPECT_EQ(walker.Start(QLatin1String(Root), View), 0) << Root;
        return keys;
    };
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"}) {
        const QSet<QString> plain = walk(root, rsBothViews, false);
        const QSet<QString> once = walk(root, rsBothViews, true);
        for (const TCase& c : cases) {
            if (qstrcmp(c.Root, root) != 0) continue;
            EXPECT_TRUE(plain.contains(c.Key.toLower())) << c.Key;
            EXPECT_EQ(once.contains(c.Key.toLower()), c.Once) << c.Key;
        }
        // The option may only take keys away. A path found solely with the option on would show up
        // in this difference.
        EXPECT_TRUE(once - plain == QSet<QString>()) << root;
        // The 32-bit view never enters a node: nothing to leave out there.
        EXPECT_TRUE(walk(root, rs32BitView, true) == walk(root, rs32BitView, false)) << root;
    }
    // The shared key's value comes once, under the key's own name.
    QStringList entries;
    walk("HKEY_LOCAL_MACHINE", rs64BitView, true, &entries);
    // The value is the key's default one with an empty name, so key plus name is just the key's
    // path. A second element would mean the value was also reported through the node.
    EXPECT_EQ(entries.filter("studio.exe", Qt::CaseInsensitive),
              QStringList({lm + cv + "App Paths\\studio.exe\\"}));
}

// A walk that was killed still returns 0, so a caller has to ask Killed() to tell it from a
// complete one.
TEST(TRegIterator, KillFromAnotherThreadEndsTheWalk) {
    TDetectedMachine machine;
    for (int i = 0; i < 20; ++i)
        machine.Fixture().Value(QStringLiteral("HKCU\\Software\\Long\\K%1").arg(i, 2, 10, QChar(u'0')), "V",
                                "x");
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames});
    int keys = 0, entries = 0, afterKill = 0;
    walker.OnKey = [&](const QString&) {
        if (walker.Killed()) ++afterKill;
        // Joining inside the callback makes sure that Kill has finished before the walker goes on.
        // Without the join the point where the walk ends would depend on thread timing, and
        // destroying the still joinable thread would end the program.
        if (++keys == 5) std::thread([&] { walker.Kill(); }).join();
    };
    walker.OnEntry = [&](const QString&, const QString&, const QString&) {
        if (walker.Killed()) ++afterKill;
        ++entries;
    };
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Long", rsBothViews), 0);
    EXPECT_EQ(keys, 5);
    EXPECT_EQ(afterKill, 0);
    // Four keys were reported before the kill and a key here has at most one value, so more than
    // four entries would mean that values were still passed on after it.
    EXPECT_LE(entries, 4);
    EXPECT_TRUE(walker.Killed());
}

// Builds an owner record for the fixture. Account may be left out for an owner without a name; the
// fixture also takes a plain account name, as the Admin key shows.
TKeyOwner Owner(TKeyOwnerKind Kind, const QString& Sid, const QString& Account = QString()) {
    TKeyOwner owner;
    owner.Kind = Kind;
    owner.Sid = Sid;
    owner.Account = Account;
    return owner;
}

// Checks the owner names and the number of account lookups in one walk. Only a valid account gives
// a name, with the blanks around it removed; deleted, invalid and unknown accounts, a key without
// security data and a malformed SID give an empty one.
TEST(TRegIterator, OwnersAreLookedUpOncePerSid) {
    TDetectedMachine machine;
    TMachineFixture& m = machine.Fixture();
    for (const char* key :
         {"Alice", "Alice2", "Bob", "Gone", "Gone2", "Broken", "Odd", "Locked", "Damaged", "Admin"})
        m.Key(QStringLiteral("HKCU\\Software\\Own\\") + QLatin1String(key));
    m.KeyOwner("HKCU\\Software\\Own\\Alice", Owner(koAccount, "S-1-5-21-1-2-3-1001", " alice "))
        .KeyOwner("HKCU\\Software\\Own\\Alice2", Owner(koAccount, "S-1-5-21-1-2-3-1001", " alice "))
        .KeyOwner("HKCU\\Software\\Own\\Bob", Owner(koAccount, "S-1-5-21-1-2-3-1002", "bob"))
        .KeyOwner("HKCU\\Software\\Own\\Gone", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\Gone2", Owner(koDeletedAccount, "S-1-5-21-1-2-3-1003", "old"))
        .KeyOwner("HKCU\\Software\\Own\\Broken", Owner(koInvalidAccount, "S-1-5-21-1-2-3-1004", "bad"))
        .KeyOwner("HKCU\\Software\\Own\\Odd", Owner(koUnknownAccount, "S-1-5-21-1-2-3-1005", "odd"))
        .KeyOwner("HKCU\\Software\\Own\\Locked", Owner(koNoSecurity, QString()))
        .KeyOwner("HKCU\\Software\\Own\\Damaged", Owner(koAccount, "S-1-5-x", "nobody"))
        .KeyOwner("HKCU\\Software\\Own\\Admin", "Administrators");
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpKeyOwner});
    TWalkLog log;
    log.Attach(walker);
    // The counter may already have moved before this walk, so only the difference is compared.
    const quint64 before = AccountLookupsMade();
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Own", rsBothViews), 0);
    const QString own = "HKEY_CURRENT_USER\\Software\\Own\\";
    struct TCase {
        const char* Key;
        const char* Owner;
    };
    const TCase cases[] = {{"", "user"},
                           {"Alice\\", "alice"},
                           {"Alice2\\", "alice"},
                           {"Bob\\", "bob"},
                           {"Gone\\", ""},
                           {"Gone2\\", ""},
                           {"Broken\\", ""},
                           {"Odd\\", ""},
                           {"Locked\\", ""},
                           {"Damaged\\", ""},
                           {"Admin\\", "Administrators"}};
    for (const TCase& c : cases) {
        const TKeySeen* seen = log.Key(own + QLatin1String(c.Key));
        ASSERT_TRUE(seen) << c.Key;
        EXPECT_EQ(seen->Owner, QLatin1String(c.Owner)) << c.Key;
        EXPECT_EQ(seen->Modified, -1.0) << "not asked for";
    }
    // user, alice, bob, the deleted, the invalid, the unknown account and Administrators: one each.
    EXPECT_EQ(AccountLookupsMade() - before, 7u);
}

TEST(TRegIterator, LastWriteTimesAndABadDateAsZero) {
    TDetectedMachine machine;
    // The keys are written as hive text to give each an exact time. The expected value comes from
    // the #time line, not from the number behind the key name, which is the same for both keys.
    machine.Fixture()
        .Key("HKCU\\Software\\Times")
        .HiveText("user.reg",
                  "\n[Software\\\\Times\\\\Good] 1700000000\n#time=1d7fea284fc4000\n"
                  "\n[Software\\\\Times\\\\Bad] 1700000000\n#time=7fffffffffffffff\n");
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpKeyLastModified});
    TWalkLog log;
    log.Attach(walker);
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Times", rsBothViews), 0);
    const TKeySeen* good = log.Key("HKEY_CURRENT_USER\\Software\\Times\\Good\\");
    const TKeySeen* bad = log.Key("HKEY_CURRENT_USER\\Software\\Times\\Bad\\");
    ASSERT_TRUE(good && bad) << log.KeyNames().join(' ');
    // 0x1d7fea284fc4000 is 2022-01-01 00:00 UTC: day 44562 of TDateTime.
    EXPECT_DOUBLE_EQ(good->Modified, 44562.0);
    EXPECT_EQ(bad->Modified, 0.0);
    EXPECT_EQ(good->Owner, QString()) << "not asked for";
}

// A link key that leads back to its parent: the walk ends, and no path it
// reports is a runaway one.
TEST(TRegIterator, ALinkCycleEnds) {
    // Writes text as the comma-separated hex bytes of a hive value, low byte of each character
    // first: "\R" becomes 5c,00,52,00. The last comma is chopped off, and no terminator is added.
    const auto utf16 = [](const QString& Text) {
        QByteArray hex;
        for (QChar c : Text)
            hex += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0') + "," +
                   QByteArray::number(c.unicode() >> 8, 16).rightJustified(2, '0') + ",";
        hex.chop(1);
        return hex;
    };
    TDetectedMachine machine;
    // Self leads back to Loop, and Up leads back to A two levels above it, so there is a direct
    // cycle and a longer one. The targets are full registry paths that name the user by SID, which
    // has to be that of the fixture's current user for the links to close the circle.
    machine.Fixture()
        .Key("HKCU\\Software\\Loop\\A\\B")
        .HiveText("user.reg",
                  "\n[Software\\\\Loop\\\\Self] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):" +
                      utf16("\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\Loop") +
                      "\n\n[Software\\\\Loop\\\\A\\\\B\\\\Up] 1700000000\n#link\n"
                      "\"SymbolicLinkValue\"=hex(6):" +
                      utf16("\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\Loop\\A") + "\n");
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    QStringList keys;
    walker.OnKey = [&](const QString& Key) { keys << Key; };
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Loop", rsBothViews), 0);
    EXPECT_TRUE(keys.contains("HKEY_CURRENT_USER\\Software\\Loop\\Self\\"));
    EXPECT_TRUE(keys.contains("HKEY_CURRENT_USER\\Software\\Loop\\A\\B\\Up\\"));
    // A generous bound rather than an exact count: the links may be followed several times, but
    // the repeated paths must come to an end.
    EXPECT_LT(keys.size(), 2000);
    for (const QString& key : keys) {
        // The check wants the path without the root and without the closing backslash, so both are
        // cut off first.
        const QString path = key.mid(int(strlen("HKEY_CURRENT_USER\\")));
        EXPECT_FALSE(IsInvalidKey(path.chopped(1))) << key;
    }
}

// A chain of keys deeper than any real one: the walk stops where the path
// outgrows 256 characters, and reports nothing longer.
TEST(TRegIterator, AVeryDeepChainEndsAtTheLongestPath) {
    QString path = "HKCU\\Software\\Deep";
    // Each level adds nine characters, which gives 13 + 120 * 9 = 1093 in the end, far beyond the
    // limit of 256.
    for (int level = 0; level < 120; ++level)
        path += QStringLiteral("\\Level%1").arg(level, 3, 10, QChar(u'0'));
    TDetectedMachine machine;
    machine.Fixture().Key(path);
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    int longest = 0, keys = 0;
    walker.OnKey = [&](const QString& Key) {
        ++keys;
        // Measures the path as the limit does: without the root and its backslash, and without the
        // closing backslash.
        longest = std::max(longest, int(Key.size() - strlen("HKEY_CURRENT_USER\\") - 1));
    };
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Deep", rsBothViews), 0);
    EXPECT_LE(longest, 256);
    EXPECT_GT(longest, 240);
    // 243 / 9 gives 27 levels without a remainder, so 28 keys are reported and the longest path
    // has exactly 256 characters. A limit that left out 256 itself would give 27 keys.
    EXPECT_EQ(keys, 1 + (256 - 13) / 9);  // "Software\\Deep" and each "\\LevelNNN" that fits
}

TEST(TRegIterator, ProgressIsReportedAtMostOnceASecond) {
    TDetectedMachine machine;
    // Together with the start key these make 300 keys, so the walk passes the counts 100, 200 and
    // 300.
    for (int i = 0; i < 299; ++i) machine.Fixture().Key(QStringLiteral("HKCU\\Software\\Prog\\K%1").arg(i));
    machine.Open();
    TRegIterator walker(nullptr, nullptr, nullptr, nullptr, TDataPull{});
    std::vector<std::pair<int, int>> reports;
    int keys = 0;
    walker.OnKey = [&](const QString&) {
        // The clock is moved between the second and the third possible report by the walk itself.
        // This makes the report at 200 due and leaves the one at 300 too early.
        if (++keys == 150) TestClock().Advance(2500);
    };
    walker.OnProgress = [&](int Keys, int Entries) { reports.push_back({Keys, Entries}); };
    TestClock().Advance(1001);
    ASSERT_EQ(walker.Start("HKEY_CURRENT_USER\\Software\\Prog", rsBothViews), 0);
    // At key 100 a second has passed since the start of the clock; at 200 only
    // when the clock moved on again, at 300 not since.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(100, 0));
    // The second report says 100 again and not 200: the numbers count what was added since the
    // report before, not the total.
    EXPECT_EQ(reports[1], std::make_pair(100, 0));
}

TEST(TRegIterator, EntryTypeNames) {
    // The position in the array is the numeric registry type, from REG_NONE as 0 to REG_QWORD as
    // 11, so the order must not be changed.
    const char* const names[] = {"REG_NONE",
                                 "REG_SZ",
                                 "REG_EXPAND_SZ",
                                 "REG_BINARY",
                                 "REG_DWORD",
                                 "REG_DWORD_BIG_ENDIAN",
                                 "REG_LINK",
                                 "REG_MULTI_SZ",
                                 "REG_RESOURCE_LIST",
                                 "REG_FULL_RESOURCE_DESCRIPTOR",
                                 "REG_RESOURCE_REQUIREMENTS_LIST",
                                 "REG_QWORD"};
    for (DWORD type = 0; type < 12; ++type)
        EXPECT_EQ(TRegIterator::RegEntryTypToString(type), QLatin1String(names[type]));
    // 12 is the first number after the known types and 0xFFFFFFFF the largest a DWORD holds; both
    // must give the fallback name and not read past a table.
    EXPECT_EQ(TRegIterator::RegEntryTypToString(12), "REG_UNKNOWN");
    EXPECT_EQ(TRegIterator::RegEntryTypToString(0xFFFFFFFF), "REG_UNKNOWN");
}

}  // namespace
