// Module 7: the programs of the software meta database judged by what they
// left in the registry, on a sealed database in the settings folder.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "special_fixture.h"

namespace {

const QString kSettings = QStringLiteral("C:\\Vexlo\\Settings");
const QString kDB = kSettings + "\\MetaDB.xdat";

// One section: its name and its values, each "sub-section/name=value".
struct TSection {
    QString Name;
    QStringList Lines;
};

// Seals the sections into the settings folder of the open machine.
int SealMetaDB(const std::vector<TSection>& Sections, const QString& Password) {
    TFastIniFileEx db;
    for (const TSection& s : Sections)
        for (const QString& line : s.Lines) {
            const qsizetype slash = line.indexOf(u'/'), equals = line.indexOf(u'=');
            db.AddData(s.Name, line.left(slash), line.mid(slash + 1, equals - slash - 1),
                       line.mid(equals + 1));
        }
    return db.SaveToFile(kDB, Password, true);
}

const QString kGoneKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone App");
const QString kHereKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Here App");

void LayOut(TMachineFixture& M) {
    M.Folder(kSettings)
        .File("C:\\Tools\\Here App\\here.exe", "MZ")
        // Gone App: its files are gone, its keys are still there.
        .Value(kGoneKey, "Path", "C:\\Program Files\\Gone App\\gone.exe")
        .DwordValue(kGoneKey + "\\Settings", "Window", 1)
        .Value("HKCU\\Software\\Other", "GoneAppFile", "C:\\Program Files\\Gone App\\x.dll")
        .Value("HKCU\\Software\\Gone App Too", "Path", "C:\\Program Files\\Gone App Too\\too.exe")
        // Here App: installed, though one of its values names a lost file.
        .Value(kHereKey, "Path", "C:\\Tools\\Here App\\here.exe")
        .Value(kHereKey, "Main", "C:\\Tools\\Here App\\here.exe")
        .Value(kHereKey, "Lost", "C:\\Tools\\Here App\\lost.dll")
        .Value("HKCR\\.hereapp", "", "exefile");
}

std::vector<TSection> Database() {
    return {
        {"Gone App",
         {"Header/Software= Gone App ", "Keys/0=" + kGoneKey, "Keys/1=" + kGoneKey + "\\Settings",
          "Keys/2=HKEY_CURRENT_USER\\Software\\Not There", "entry0/key=" + kGoneKey, "entry0/entry=Path",
          "entry1/key=HKEY_CURRENT_USER\\Software\\Other", "entry1/entry=GoneAppFile"}},
        {"Here App",
         {"Header/Software=Here App", "Keys/0=" + kHereKey, "Keys/1=HKEY_CLASSES_ROOT\\.hereapp",
          "entry0/key=" + kHereKey, "entry0/entry=Lost"}},
        // No header: skipped, gone as it is.
        {"Nameless", {"Keys/0=HKEY_CURRENT_USER\\Software\\Gone App Too"}},
        // A gap after key 0 and an entry without its key: only key 0 counts.
        {"Gone App Too",
         {"Header/Software=Gone App Too", "Keys/0=HKEY_CURRENT_USER\\Software\\Gone App Too",
          "Keys/2=HKEY_CURRENT_USER\\Software\\Gone App Too\\Later", "entry0/entry=Path",
          "entry1/key=HKEY_CURRENT_USER\\Software\\Gone App Too", "entry1/entry=Path"}},
    };
}

TEST(SoftwareLeftOvers, TheKeysAndValuesOfAProgramJudgedGoneAreReported) {
    TScannerMachine m;
    LayOut(m.Fixture());
    m.Fixture().Key("HKCU\\Software\\Gone App Too\\Later");
    m.ConfDir = kSettings;
    m.Open();
    ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
    const QStringList expected = {
        "210 | " + kGoneKey + "\\",
        "210 | " + kGoneKey + "\\Settings\\",
        "210 | " + kGoneKey + "\\ | Path | C:\\Program Files\\Gone App\\gone.exe",
        "210 | HKEY_CURRENT_USER\\Software\\Gone App Too\\",
    };
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_SoftwareLeftOvers), expected);
}

// Four lost values of its own outweigh Here App's sound key, but only while
// its score has not gone above 20: one sound file type more and its values
// are never looked at.
TEST(SoftwareLeftOvers, AProgramWhoseKeysAreMostlySoundIsThereWhateverItsValuesHold) {
    for (bool fileType : {true, false}) {
        SCOPED_TRACE(fileType);
        TScannerMachine m;
        LayOut(m.Fixture());
        m.ConfDir = kSettings;
        const QString recent = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Here App Recent");
        for (int i = 0; i < 4; ++i)
            m.Fixture().Value(recent, QStringLiteral("File%1").arg(i),
                              QStringLiteral("C:\\Tools\\Here App\\lost%1.dll").arg(i));
        m.Open();
        QStringList lines = {"Header/Software=Here App", "Keys/0=" + kHereKey};
        if (fileType) lines << "Keys/1=HKEY_CLASSES_ROOT\\.hereapp";
        for (int i = 0; i < 4; ++i)
            lines << QStringLiteral("entry%1/key=").arg(i) + recent
                  << QStringLiteral("entry%1/entry=File%1").arg(i);
        ASSERT_EQ(SealMetaDB({{"Here App", lines}}, ProtectedIniFilePassword(pifMetaDB)), 0);
        QStringList expected;
        if (!fileType) {
            expected << "210 | " + kHereKey + "\\";
            for (int i = 0; i < 4; ++i)
                expected << QStringLiteral("210 | %1\\ | File%2 | C:\\Tools\\Here App\\lost%2.dll")
                                .arg(recent)
                                .arg(i);
        }
        EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_SoftwareLeftOvers), expected);
    }
}

// What cannot be read gives no sections, so no findings and no message.
TEST(SoftwareLeftOvers, AMissingEmptyDamagedOrForeignDatabaseGivesNothing) {
    enum TCase { Missing, Empty, Damaged, OtherPassword, NoConfDir };
    for (TCase c : {Missing, Empty, Damaged, OtherPassword, NoConfDir}) {
        SCOPED_TRACE(int(c));
        TScannerMachine m;
        LayOut(m.Fixture());
        if (c == Empty) m.Fixture().File(kDB, QByteArray());
        if (c == Damaged) m.Fixture().File(kDB, QByteArray("1") + QByteArray(300, '\x5a'));
        m.ConfDir = c == NoConfDir ? QString() : kSettings;
        m.Open();
        if (c == OtherPassword)
            ASSERT_EQ(SealMetaDB(Database(), QStringLiteral("another pass phrase of the same size..")), 0);
        if (c == NoConfDir) ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
        EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_SoftwareLeftOvers), QStringList());
    }
}

}  // namespace

namespace {

// The database is read once per object: the second pass judges what the
// first read; new options naming another folder read that folder's.
TEST(SoftwareLeftOvers, TheSecondPassUsesTheDatabaseTheFirstRead) {
    TScannerMachine m;
    LayOut(m.Fixture());
    m.Fixture().Folder("C:\\Elsewhere");
    m.ConfDir = kSettings;
    m.Open();
    ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
    auto scanner = m.NewScanner();
    scanner->Scan_SoftwareLeftOvers(true);
    const int first = scanner->Errors().Count();
    EXPECT_GT(first, 0);
    ASSERT_EQ(SealMetaDB({}, ProtectedIniFilePassword(pifMetaDB)), 1);
    scanner->Scan_SoftwareLeftOvers(false);
    EXPECT_EQ(scanner->Errors().Count(), 2 * first);
    TScanOptions other = m.Options();
    other.ConfDir = "C:\\Elsewhere";
    scanner->SetOptions(other);
    scanner->Scan_SoftwareLeftOvers(false);
    EXPECT_EQ(scanner->Errors().Count(), 2 * first);
}

}  // namespace
