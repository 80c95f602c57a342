// The software meta database the build seals (data/MetaDB.ini as MetaDB.xdat):
// it opens with the program's pass phrase on a machine, and every program it
// describes names only keys of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/software_functions.h"
#include "qstring_print.h"
#include "support/hivescrub/sealed_data.h"
#include "support/machine_fixture.h"

namespace {

// Takes the sealed database the build produced, lays it on a fixture machine and reads it back
// through the program's own loader. BuiltMetaDBTest copies the file in before each of its tests;
// one test then looks at the sealed form, the other walks the sections, passing the keys it reads
// to ExpectOwnKey. The last test does without that fixture and seals a small text with
// SealIniText, which ties the sealing helper to the same loader and pass phrase.
const QString kSettings = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Settings\\");

// A file that can't be opened and an empty one both give an empty array; SetUp turns either into a
// failure that names the path.
QByteArray BuiltMetaDB() {
    QFile file(QStringLiteral(VEXLO_META_DB_XDAT));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The numbers of the sub-sections "entry0", "entry1", ... of a section.
QList<int> EntryNumbers(TFastIniFile& Store, const QString& Section) {
    // Anchored at both ends, so "entry12" gives 12 while "entry12x" and "myentry1" are passed
    // over.
    static const QRegularExpression entry(QStringLiteral("^entry(\\d+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<int> numbers;
    const auto subSections = Store.ListSubSections(Section);
    for (int i = 0; i < subSections->Count(); ++i) {
        const auto match = entry.match(subSections->Strings(i));
        if (match.hasMatch()) numbers << match.captured(1).toInt();
    }
    // Sorted as numbers, since as text "entry10" would come before "entry2" and the caller
    // compares position j with number j.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// A key of the program's own: it holds the program's name, begins with a
// root, is no key the cleaner keeps its hands off, and lies in no system branch.
void ExpectOwnKey(const QString& Section, const QString& Software, const QString& Key) {
    EXPECT_TRUE(Key.contains(Software, Qt::CaseInsensitive)) << Section << ": " << Key;
    EXPECT_TRUE(Key.startsWith(QStringLiteral("HKEY_"))) << Section << ": " << Key;
    EXPECT_FALSE(IsDangerousKey(Key)) << Section << ": " << Key;
    // Two checks for one branch: this one needs a backslash after the word, so a key that ends in
    // \Microsoft is caught by the next. A key such as \MicrosoftTools passes both.
    EXPECT_FALSE(Key.contains(QStringLiteral("\\Microsoft\\"), Qt::CaseInsensitive))
        << Section << ": " << Key;
    EXPECT_FALSE(Key.endsWith(QStringLiteral("\\Microsoft"), Qt::CaseInsensitive)) << Section << ": " << Key;
}

class BuiltMetaDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray sealed = BuiltMetaDB();
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // file being there.
        ASSERT_FALSE(sealed.isEmpty()) << "no " << VEXLO_META_DB_XDAT;
        FFixture.Windows7().File(kSettings + "MetaDB.xdat", sealed);
        ASSERT_NE(FFixture.Open(), nullptr);
    }

    TMachineFixture FFixture;
};

}  // namespace

TEST_F(BuiltMetaDBTest, OpensWithTheProgramsPassPhraseOnly) {
    TFastIniFileEx store;
    EXPECT_EQ(store.LoadFromFile(kSettings + "MetaDB.xdat", ProtectedIniFilePassword(pifMetaDB)), 0);
    EXPECT_GE(store.ListSections()->Count(), 30);

    TFastIniFileEx other;
    // A wrong pass phrase gives the error code 4 and leaves the store without sections, not half
    // filled.
    EXPECT_EQ(other.LoadFromFile(kSettings + "MetaDB.xdat", ProtectedIniFilePassword(pifHistoryCleaner)), 4);
    EXPECT_EQ(other.ListSections()->Count(), 0);
    // The file is sealed and deflated: nothing of it reads as it lies.
    const QByteArray bytes = BuiltMetaDB();
    EXPECT_TRUE(bytes.startsWith('1'));
    EXPECT_FALSE(bytes.contains("HKEY_"));
    EXPECT_FALSE(bytes.contains("Software"));
}

TEST_F(BuiltMetaDBTest, EveryProgramNamesOnlyItsOwnKeysNumberedWithoutGaps) {
    TFastIniFileEx store;
    ASSERT_EQ(store.LoadFromFile(kSettings + "MetaDB.xdat", ProtectedIniFilePassword(pifMetaDB)), 0);
    const auto sections = store.ListSections();
    QSet<QString> names;
    for (int s = 0; s < sections->Count(); ++s) {
        const QString section = sections->Strings(s);
        if (section == kIniDefaultSection) continue;
        const QString software = store.GetData(section, "Header", "Software", QString()).trimmed();
        // Must end the test here: an empty name is contained in any string, so ExpectOwnKey's name
        // check would pass for whatever key follows.
        ASSERT_FALSE(software.isEmpty()) << section;
        // Compared in lower case because AnalyzeAppDB matches names without regard to case and
        // takes the first section that fits; a second section of the name would not be read.
        EXPECT_FALSE(names.contains(software.toLower())) << "twice: " << software;
        names.insert(software.toLower());
        // Its main program is guessed from its own name, never another program's file of the table.
        EXPECT_EQ(GetSoftwareMainExeFilename(QString(), software), GuessMainExecName(software)) << software;

        const int keyCount = store.GetDataItemCount(section, "Keys");
        EXPECT_GE(keyCount, 1) << section;
        for (int j = 0; j < keyCount; ++j) {
            // The count also serves as the range of names. With keys 0, 1 and 3 the count is 3,
            // and reading key 2 gives the empty default, which fails below.
            const QString key = store.GetData(section, "Keys", QString::number(j), QString());
            ASSERT_FALSE(key.isEmpty()) << section << ": key " << j << " of " << keyCount << " is missing";
            ExpectOwnKey(section, software, key);
        }

        const QList<int> entries = EntryNumbers(store, section);
        for (int j = 0; j < entries.size(); ++j) {
            // In a sorted list without gaps the number equals its position: 0, 1, 3 fails at j =
            // 2, and so would a number that occurs twice.
            ASSERT_EQ(entries[j], j) << section << ": the entries skip a number";
            const QString sub = QStringLiteral("entry%1").arg(j);
            const QString key = store.GetData(section, sub, "key", QString());
            const QString entry = store.GetData(section, sub, "entry", QString());
            EXPECT_FALSE(entry.isEmpty()) << section << " " << sub;
            ASSERT_FALSE(key.isEmpty()) << section << " " << sub;
            ExpectOwnKey(section, software, key);
        }
    }
    EXPECT_GE(names.size(), 30);
}

TEST(SealIniText, SealsAFixtureAsTheBuildSealsItsFile) {
    TMachineFixture fixture;
    fixture.Windows7().Folder(kSettings);
    ASSERT_NE(fixture.Open(), nullptr);
    ASSERT_TRUE(SealIniText(
        kSettings + "MetaDB.xdat",
        "[[Tool]]\n[Header]\nSoftware=Acme Tool\n\n[Keys]\n0=HKEY_CURRENT_USER\\Software\\Acme Tool\n",
        pifMetaDB));
    // A text without any name=value line is refused, so a fixture can't end up with a sealed but
    // empty database by mistake.
    EXPECT_FALSE(SealIniText(kSettings + "Empty.xdat", "no values here\n", pifMetaDB));

    TFastIniFileEx store;
    ASSERT_EQ(store.LoadFromFile(kSettings + "MetaDB.xdat", ProtectedIniFilePassword(pifMetaDB)), 0);
    EXPECT_EQ(store.GetData("Tool", "Header", "Software", QString()), "Acme Tool");
    // Section and sub-section are found without regard to case: "tool" and "keys" reach [[Tool]]
    // and [Keys].
    EXPECT_EQ(store.GetData("tool", "keys", "0", QString()), "HKEY_CURRENT_USER\\Software\\Acme Tool");
    // Deflated: the flag byte says so.
    EXPECT_EQ(fixture.ReadHost(kSettings + "MetaDB.xdat").left(1), "1");
}
