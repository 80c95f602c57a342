// The history definitions the build seals (data/HistoryCleaner.ini as
// HistoryCleaner.xdat): they open with the program's pass phrase only, and
// each definition, on a machine holding its key with history beside a value
// that is none, marks the history and nothing else.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/reg_data_list.h"
#include "hivescrub/registry_data_analyzer.h"
#include "special_fixture.h"

namespace {

// Install writes the sealed file under this folder and Load opens it under the same one, so both
// must go on using this constant.
const QString kSettings = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Settings");
// The scanner may spell the user's keys by this SID instead of HKEY_CURRENT_USER; the test that
// compares marks cuts either prefix off.
const QString kUserKey = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\");

// A file that can't be opened comes back as an empty array, which SetUp turns into a failure
// naming the path.
QByteArray BuiltHistoryCleaner() {
    QFile file(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One registry rule of a section. Base and Listing hold "-1" when the field is absent, because an
// empty BaseValue has a meaning of its own: values named by bare numbers. Single is simply empty
// when absent. The unique_ptr makes the struct move-only.
struct TDefinition {
    QString Section, SubSection;
    std::unique_ptr<TFastStringList> Lines;
    QString Key, Base, Listing, Single;
    bool AllValues = false, SubKeys = false, AllData = false;
};

// Tells a missing field from a blank one: "BaseValue=" gives an empty string, while no BaseValue
// at all gives Absent. Plain GetData with a default would not show that the key exists.
QString Field(TFastIniFileEx& Store, const TDefinition& D, const char* Name, const QString& Absent) {
    return Store.KeyExists(D.Section, D.SubSection, QLatin1String(Name))
               ? Store.GetData(D.Section, D.SubSection, QLatin1String(Name), QString()).trimmed()
               : Absent;
}

// Every definition of the file, with its fields as the store holds them.
std::vector<TDefinition> Definitions(TFastIniFileEx& Store) {
    std::vector<TDefinition> all;
    const auto sections = Store.ListSections();
    for (int s = 0; s < sections->Count(); ++s) {
        const QString section = sections->Strings(s);
        if (section == kIniDefaultSection) continue;
        const auto subSections = Store.ListSubSections(section);
        for (int d = 0; d < subSections->Count(); ++d) {
            const QString sub = subSections->Strings(d);
            // Only sub-sections with "Reg" somewhere in their name, in any case, count as
            // definitions; "Header", which carries the program's name, is passed over here.
            if (!sub.contains("Reg", Qt::CaseInsensitive)) continue;
            TDefinition def;
            def.Section = section;
            def.SubSection = sub;
            // The raw lines are kept beside the parsed fields because the scanner is handed the
            // lines; the fields only tell the tests what to expect from them.
            def.Lines = Store.GetSubSection(section, sub);
            def.Key = Field(Store, def, "Key", QString());
            def.Base = Field(Store, def, "BaseValue", "-1");
            def.Listing = Field(Store, def, "ListingValue", "-1");
            def.Single = Field(Store, def, "SingleValue", QString());
            def.AllValues =
                Field(Store, def, "AllValues", QString()).compare("True", Qt::CaseInsensitive) == 0;
            def.SubKeys = Field(Store, def, "SubKeys", QString()).compare("True", Qt::CaseInsensitive) == 0;
            def.AllData = Field(Store, def, "AllData", QString()).compare("True", Qt::CaseInsensitive) == 0;
            all.push_back(std::move(def));
        }
    }
    return all;
}

class BuiltHistoryCleanerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSealed = BuiltHistoryCleaner();
        // A fatal failure in SetUp keeps the test body from running, so no test works on an empty
        // file.
        ASSERT_FALSE(FSealed.isEmpty()) << "no " << VEXLO_HISTORY_CLEANER_XDAT;
    }
    // The sealed file in the settings folder of a machine.
    void Install(TScannerMachine& M) {
        // Call this before the machine is opened, as each test here does.
        M.ConfDir = kSettings;
        M.Fixture().File(kSettings + "\\HistoryCleaner.xdat", FSealed);
    }
    // Zero is the store's success code; any other result counts as not loaded.
    bool Load(TFastIniFileEx& Store) {
        return Store.LoadFromFile(kSettings + "\\HistoryCleaner.xdat",
                                  ProtectedIniFilePassword(pifHistoryCleaner)) == 0;
    }

    QByteArray FSealed;
};

TEST_F(BuiltHistoryCleanerTest, OpensWithTheProgramsPassPhraseOnly) {
    TScannerMachine m;
    Install(m);
    m.Open();
    TFastIniFileEx store;
    ASSERT_TRUE(Load(store));
    // A lower bound, so that adding programs to the definitions does not break the test.
    EXPECT_GE(store.ListSections()->Count(), 10);
    // A second store, so that the sections loaded above can't hide what a failed load leaves
    // behind.
    TFastIniFileEx other;
    EXPECT_EQ(other.LoadFromFile(kSettings + "\\HistoryCleaner.xdat", ProtectedIniFilePassword(pifMetaDB)),
              4);
    EXPECT_EQ(other.ListSections()->Count(), 0);
    EXPECT_TRUE(FSealed.startsWith('1'));
    // Each program's header has a "Software" field, so the word would show up if the contents were
    // stored as plain text.
    EXPECT_FALSE(FSealed.contains("Software"));
}

// Every program has its name, every definition a key and a rule; no key is
// one the cleaner keeps its hands off, and every key given to AllData
// holds history by its very name.
TEST_F(BuiltHistoryCleanerTest, EveryDefinitionHasAKeyAndARule) {
    TScannerMachine m;
    Install(m);
    m.Open();
    TFastIniFileEx store;
    ASSERT_TRUE(Load(store));
    const std::vector<TDefinition> definitions = Definitions(store);
    EXPECT_GE(definitions.size(), 20u);
    QSet<QString> programs;
    for (const TDefinition& d : definitions) {
        const QString where = d.Section + "/" + d.SubSection;
        // The name belongs to the section, so several definitions of one program read the same
        // header, and the set keeps it once.
        const QString software = store.GetData(d.Section, "Header", "Software", QString()).trimmed();
        EXPECT_FALSE(software.isEmpty()) << where;
        programs.insert(software);
        // Fatal, since the checks below build a full key from this one.
        ASSERT_FALSE(d.Key.isEmpty()) << where;
        // Keys are relative to the user's root; one with its own root would end up behind a second
        // one when the prefix is added.
        EXPECT_FALSE(d.Key.startsWith("HKEY_", Qt::CaseInsensitive)) << where;
        EXPECT_LE(d.Key.count(u'*'), 1) << where;
        // SubKeys is not counted as a rule: it only carries the other rules down into sub-keys.
        EXPECT_TRUE(!d.Single.isEmpty() || d.Listing != "-1" || d.Base != "-1" || d.AllValues || d.AllData)
            << where << " marks nothing";
        // The "*" stands for a version, so "Software\X\*\Recent" is tested as
        // "HKEY_CURRENT_USER\Software\X\14.0\Recent".
        const QString key = "HKEY_CURRENT_USER\\" + QString(d.Key).replace("*", "14.0");
        EXPECT_FALSE(IsDangerousKey(key)) << where;
        if (d.AllData) {
            EXPECT_TRUE(IsMRUData(key)) << where << ": AllData on a key that is no history by its name";
        }
    }
    for (const char* windows : {"Windows Explorer", "Windows Common Dialogs", "Paint", "WordPad"})
        EXPECT_TRUE(programs.contains(windows)) << windows;
}

// A definition on a machine of its own: its key (a "*" as "14.0") under the
// current user with history as its rules describe it, and a value beside
// it that is none; only the history is marked.
TEST_F(BuiltHistoryCleanerTest, EachDefinitionMarksTheHistoryOnly) {
    TFastIniFileEx store;
    {
        // This machine is needed only for loading; the store outlives it, and each definition then
        // gets a fresh machine.
        TScannerMachine m;
        Install(m);
        m.Open();
        ASSERT_TRUE(Load(store));
    }
    const std::vector<TDefinition> definitions = Definitions(store);
    // Without this, an empty list would let the loop pass with nothing tested.
    ASSERT_FALSE(definitions.empty());
    const QString document = QStringLiteral("C:\\Users\\Me\\Documents\\report.doc");
    for (const TDefinition& d : definitions) {
        SCOPED_TRACE((d.Section + "/" + d.SubSection).toStdString());
        const QString relative = QString(d.Key).replace("*", "14.0");
        const QString key = "HKCU\\" + relative;
        TScannerMachine m;
        TMachineFixture& f = m.Fixture();
        QSet<QString> history;  // "relative key\" or "relative key\ | name"
        // The history of one key.
        const auto fill = [&](const QString& Sub) {
            const QString at = Sub.isEmpty() ? key : key + "\\" + Sub;
            const QString mark = Sub.isEmpty() ? relative + "\\ | " : relative + "\\" + Sub + "\\ | ";
            // These rules take whatever the key holds, so two arbitrary names are enough and the
            // narrower rules need no values of their own.
            if (d.AllData || d.AllValues) {
                f.Value(at, "0", document).Value(at, "MRUListEx", "x");
                history << mark + "0" << mark + "MRUListEx";
                return;
            }
            // A base of "File" gives File1 and File2; an empty base gives 0 and 1.
            if (d.Base != "-1") {
                for (const QString& name :
                     d.Base.isEmpty() ? QStringList{"0", "1"} : QStringList{d.Base + "1", d.Base + "2"}) {
                    f.Value(at, name, document);
                    history << mark + name;
                }
            }
            // The listing value holds the order of the one-letter entries, "ba" here, and is
            // history along with them.
            if (d.Listing != "-1") {
                f.Value(at, "a", document).Value(at, "b", document).Value(at, d.Listing, "ba");
                history << mark + "a" << mark + "b" << mark + d.Listing;
            }
            if (!d.Single.isEmpty()) {
                f.Value(at, d.Single, document);
                history << mark + d.Single;
            }
        };
        fill(QString());
        if (d.SubKeys) fill("Sub");
        // AllData also takes sub-keys whole, so the mark for Item1 ends at the key's backslash and
        // names no value.
        if (d.AllData) {
            f.Value(key + "\\Item1", "Path", document);
            history << relative + "\\Item1\\";
        }
        // What is no history: beside the history in its key, or in the
        // key's parent when the definition takes the whole key.
        const QString parent = key.left(key.lastIndexOf(u'\\'));
        f.Value(d.AllData || d.AllValues ? parent : key, "ViewSettings", "1");
        m.Open();
        auto scanner = m.NewScanner();
        TRegDataList results;
        scanner->Scan_MRU_AnalyzeDBRegData(*d.Lines, results);
        QSet<QString> marked;
        for (int i = 0; i < results.Count(); ++i) {
            const TRegDataItem item = results.GetItem(i);
            // Null entries carry no finding and would otherwise add bogus marks.
            if (item.Null) continue;
            QString at = item.Key;
            // 18 is the length of "HKEY_CURRENT_USER\". With either prefix removed, a value found
            // under both spellings becomes one mark.
            if (at.startsWith("HKEY_CURRENT_USER\\"))
                at = at.mid(18);
            else if (at.startsWith(kUserKey))
                at = at.mid(kUserKey.size());
            else
                ADD_FAILURE() << "outside the user's keys: " << item.Key;
            marked << (item.FullKey ? at + "\\" : at + "\\ | " + item.Name);
        }
        // Comparing sets fails on a missed mark as well as an extra one, but ignores order and
        // repeats.
        EXPECT_EQ(marked, history);
    }
}

// The whole file as the module reads it from the settings folder: Windows'
// own lists on a machine with a little history of each, and the values
// beside them left alone.
TEST_F(BuiltHistoryCleanerTest, TheScanReportsWindowsOwnListsAndNothingBesideThem) {
    TScannerMachine m;
    Install(m);
    const QString explorer = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
    const QString applets = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets");
    // The binary data needs explicit lengths, as a plain literal would end at its first zero byte.
    // ShellState, ShowThumbnail and Wrap are the values that must not be reported.
    m.Fixture()
        .BinaryValue(explorer + "\\RecentDocs", "0", QByteArray("r\0e\0", 4))
        .BinaryValue(explorer + "\\RecentDocs", "MRUListEx", QByteArray(4, '\0'))
        .BinaryValue(explorer + "\\RecentDocs\\.txt", "0", QByteArray("r\0e\0", 4))
        .Value(explorer + "\\RunMRU", "a", "notepad\\1")
        .Value(explorer + "\\RunMRU", "MRUList", "a")
        .BinaryValue(explorer + "\\ComDlg32\\OpenSavePidlMRU\\txt", "0", QByteArray(2, 'x'))
        .Value(explorer, "ShellState", "1")
        .Value(applets + "\\Paint\\Recent File List", "File1", "C:\\Users\\Me\\Pictures\\cat.png")
        .Value(applets + "\\Paint\\View", "ShowThumbnail", "0")
        .Value(applets + "\\Wordpad\\Recent File List", "File1", "C:\\Users\\Me\\Documents\\note.rtf")
        .Value(applets + "\\Wordpad\\Options", "Wrap", "1");
    m.Open();
    QStringList found;
    // Findings spelled under another root are left out of the comparison.
    for (const QString& line : m.Run(&TRegistrySpecialScanners::Scan_MRUs2))
        if (line.contains("HKEY_CURRENT_USER")) found << line;
    found.sort();
    const QString e = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    const QString a = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\";
    // Binary values are listed with nothing after the last bar, text values with their data.
    QStringList expected = {
        "220 | " + e + "ComDlg32\\OpenSavePidlMRU\\txt\\ | 0 | ",
        "220 | " + e + "RecentDocs\\ | 0 | ",
        "220 | " + e + "RecentDocs\\ | MRUListEx | ",
        "220 | " + e + "RecentDocs\\.txt\\ | 0 | ",
        "220 | " + e + "RunMRU\\ | a | notepad\\1",
        "220 | " + e + "RunMRU\\ | MRUList | a",
        "220 | " + a + "Paint\\Recent File List\\ | File1 | C:\\Users\\Me\\Pictures\\cat.png",
        "220 | " + a + "Wordpad\\Recent File List\\ | File1 | C:\\Users\\Me\\Documents\\note.rtf",
    };
    // Both lists are sorted the same way, so the order of the scan does not matter.
    expected.sort();
    EXPECT_EQ(found, expected);
}

}  // namespace
