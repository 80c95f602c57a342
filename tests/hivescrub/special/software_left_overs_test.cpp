// Module 7: the programs of the software meta database judged by what they
// left in the registry, on a sealed database in the settings folder.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "special_fixture.h"

namespace {

// This folder serves both as the machine's ConfDir and as the place where the database is sealed,
// so the scan and the tests have to agree on it.
const QString kSettings = QStringLiteral("C:\\Vexlo\\Settings");
// The scan gets only ConfDir from its options and looks for this file name below it. The string is
// built from kSettings, which therefore has to be defined first in this file.
const QString kDB = kSettings + "\\MetaDB.xdat";

// One section: its name and its values, each "sub-section/name=value".
struct TSection {
    // Section name, used as the first level of the database. The program's name is a separate
    // value, Header/Software, and a section without that value is skipped.
    QString Name;
    // Each line needs a slash before its first equals sign. The value behind that sign may hold
    // anything, further slashes, equals signs and outer spaces included.
    QStringList Lines;
};

// Seals the sections into the settings folder of the open machine.
int SealMetaDB(const std::vector<TSection>& Sections, const QString& Password) {
    // The database is built afresh on each call, so a call replaces the earlier contents instead
    // of adding to them. A section without lines leaves no trace, because only AddData brings a
    // section in.
    TFastIniFileEx db;
    for (const TSection& s : Sections)
        for (const QString& line : s.Lines) {
            // Both searches take the first match, so only the front of the line is cut. In
            // "entry0/key=HKEY_CURRENT_USER" the slash is at 6 and the equals sign at 10: the
            // sub-section is "entry0", the name is the 3 characters from 7, "key", and the value
            // starts at 11.
            const qsizetype slash = line.indexOf(u'/'), equals = line.indexOf(u'=');
            db.AddData(s.Name, line.left(slash), line.mid(slash + 1, equals - slash - 1),
                       line.mid(equals + 1));
        }
    // The result is 0 when sections were saved, and the tests assert it. For a list without
    // sections the expected result is 1.
    return db.SaveToFile(kDB, Password, true);
}

// These keys are written with the full root name because findings spell them so. One constant can
// then lay out the key, list it in the database and form the expected line.
const QString kGoneKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone App");
const QString kHereKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Here App");

// Lays out one program that is gone and one that is there, with near misses beside them: "Gone App
// Too" begins with another program's name, and the value below "Other" names a Gone App file from
// a key that does not carry its name. The settings folder is made here because the database is
// saved into it later.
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

// The sections cover the reading rules as well as the verdicts. The spaces around "Gone App" in
// its header must not keep its keys from being recognised, and Keys/2 names a key that does not
// exist, which must give no finding.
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

// Here App has two sound keys, the program key and the file type, so its lost value stays
// unreported. Of Gone App's two entries only Path is expected: GoneAppFile lies below "Other", a
// key that does not name the program.
TEST(SoftwareLeftOvers, TheKeysAndValuesOfAProgramJudgedGoneAreReported) {
    TScannerMachine m;
    LayOut(m.Fixture());
    // The key behind the gap in the numbering has to exist. Otherwise its absence from the
    // findings would only show that a missing key is not reported, and not that reading ended at
    // the gap.
    m.Fixture().Key("HKCU\\Software\\Gone App Too\\Later");
    m.ConfDir = kSettings;
    m.Open();
    // The database is sealed after Open, once the machine is in place. If sealing failed, the scan
    // would see no sections, so the test ends here instead of comparing findings.
    ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
    // Findings come section by section, and within a section the keys come before the values. A
    // key's line ends with its backslash, while a value's line goes on with the value's name and
    // data.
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
    // The two rounds differ only in the listed file type. With it the program is kept and nothing
    // is reported; without it the sound key itself is reported along with the four values.
    for (bool fileType : {true, false}) {
        SCOPED_TRACE(fileType);
        TScannerMachine m;
        LayOut(m.Fixture());
        m.ConfDir = kSettings;
        // The key is never listed under Keys, so it can only turn up through its values. It
        // carries the program's name, which makes the lost files count as the program's own.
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
        // This stays empty for the round with the file type, where the score passes 20 before any
        // value is looked at.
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
    // In each case the leftovers are in the registry, so an empty result comes from the database
    // and not from a registry with nothing to find.
    enum TCase { Missing, Empty, Damaged, OtherPassword, NoConfDir };
    for (TCase c : {Missing, Empty, Damaged, OtherPassword, NoConfDir}) {
        SCOPED_TRACE(int(c));
        TScannerMachine m;
        LayOut(m.Fixture());
        // The empty and the damaged file are laid out before Open as plain files. They do not go
        // through SealMetaDB, which would write a readable database.
        if (c == Empty) m.Fixture().File(kDB, QByteArray());
        if (c == Damaged) m.Fixture().File(kDB, QByteArray("1") + QByteArray(300, '\x5a'));
        // In the NoConfDir case a good database lies in the usual folder, but the options do not
        // name that folder.
        m.ConfDir = c == NoConfDir ? QString() : kSettings;
        m.Open();
        // Sealing works with any password, hence the expected 0. The scan fails only later, when
        // it opens the file with the password of pifMetaDB.
        if (c == OtherPassword) {
            ASSERT_EQ(SealMetaDB(Database(), QStringLiteral("another pass phrase of the same size..")), 0);
        }
        if (c == NoConfDir) {
            ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
        }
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
    // The second folder exists but holds no database, so a scan pointed at it has no sections to
    // judge.
    m.Fixture().Folder("C:\\Elsewhere");
    m.ConfDir = kSettings;
    m.Open();
    ASSERT_EQ(SealMetaDB(Database(), ProtectedIniFilePassword(pifMetaDB)), 0);
    // One scanner is kept for all three scans, because the database it has read belongs to the
    // object. A new scanner would read the file again.
    auto scanner = m.NewScanner();
    scanner->Scan_SoftwareLeftOvers(true);
    const int first = scanner->Errors().Count();
    // Without this check the doubled count below would also hold for 0 findings.
    EXPECT_GT(first, 0);
    ASSERT_EQ(SealMetaDB({}, ProtectedIniFilePassword(pifMetaDB)), 1);
    scanner->Scan_SoftwareLeftOvers(false);
    // Findings add up in the same list, without duplicates being dropped. The second pass finds
    // the same leftovers again, so the count is exactly twice the first.
    EXPECT_EQ(scanner->Errors().Count(), 2 * first);
    TScanOptions other = m.Options();
    other.ConfDir = "C:\\Elsewhere";
    // New options make the scanner drop the database it holds but not its findings: the next scan
    // adds none and the count stays at twice the first.
    scanner->SetOptions(other);
    scanner->Scan_SoftwareLeftOvers(false);
    EXPECT_EQ(scanner->Errors().Count(), 2 * first);
}

}  // namespace

namespace {

// Both prefixes end in a backslash, so a key name is appended directly.
const QString kHkcu = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
const QString kWindows = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\");

// A key naming a program of the software that is there (sound) or gone.
void ProgramKey(TMachineFixture& M, const QString& Key, const QString& Software, bool Sound) {
    // Only the sound path is backed by a file, created below. The other path is left without one,
    // and that alone makes the key gone.
    M.Value(
        Key, "Path",
        (Sound ? "C:\\Tools\\" : "C:\\Program Files\\") + Software + (Sound ? "\\app.exe" : "\\gone.exe"));
    if (Sound) M.File("C:\\Tools\\" + Software + "\\app.exe", "MZ");
}

QString Found(const QString& Key) {
    return "210 | " + Key + "\\";
}

// The values E0, E1, ... of Software + " Data", each holding one of Data.
QStringList FoundValues(const QString& Software, const QStringList& Data) {
    // Data is filled in last, so a percent sign in a path could not be taken for a place marker.
    // The index matches the value names E0, E1, ... and not the entry numbers in the database,
    // which can be one higher.
    QStringList lines;
    for (int i = 0; i < Data.size(); ++i)
        lines << QStringLiteral("210 | %1%2 Data\\ | E%3 | %4").arg(kHkcu, Software).arg(i).arg(Data[i]);
    return lines;
}

// One section on each side of each rule: the share of sound software keys (80 %
// keeps the program), the three places judged though not listed, file types,
// and what a value weighs by whether it is there and whose it is.
TEST(SoftwareLeftOvers, EachRuleOnItsBoundary) {
    // A lost file counts as the program's own when its path names the program. That is why each
    // list has its own folder, while the files in "others" lie in a shared folder that names none.
    const QString gone4 = "C:\\Program Files\\Ell App\\gone%1.exe";
    QStringList ellGone, enGone, emGone;
    for (int i = 0; i < 4; ++i) ellGone << gone4.arg(i);
    for (int i = 0; i < 4; ++i) emGone << QString("C:\\Program Files\\Em App\\gone%1.exe").arg(i);
    for (int i = 0; i < 3; ++i) enGone << QString("C:\\Program Files\\En App\\gone%1.exe").arg(i);
    const QStringList others = {"C:\\Tools\\Shared\\gone0.dll", "C:\\Tools\\Shared\\gone1.dll",
                                "C:\\Tools\\Shared\\gone2.dll", "C:\\Tools\\Shared\\gone3.dll"};
    // Members left out of a row keep their defaults. The designated initializers have to follow
    // the order of declaration, so a new member must be placed with the existing rows in mind.
    struct TRow {
        const char* Name;
        QString Software;
        // With 4 sound keys of 5 the share is 80 % and the program stays. With 3 of 4 it is 75 %,
        // and then the three sound keys are reported too, because the verdict is on the program
        // and not on the single key.
        int Sound = 0, Gone = 0;   // keys Software 1, 2, ... listed, the sound ones first
        QString Place;             // a key of gone files ...
        // A listed place must not count twice. Four sound keys and one gone place make 4 of 5, or
        // 80 %, and the program stays; counted twice, the place would make it 4 of 6, about 67 %,
        // and the program gone.
        bool PlaceListed = false;  // ... listed among the keys or not
        // This key gives no verdict of its own: alone it leaves the program unreported. Together
        // with a gone place it is the one key reported, since an unlisted place is judged but
        // never appears in the findings.
        bool Deep = false;         // Vendor\Software\Deep\More listed, no software key
        bool Other = false;        // a gone software key of another listed
        bool Mixed = false;        // Software 1 listed: 5 missing files, 2 there, all of others, 20 lines
        int SoundTypes = 0, EmptyTypes = 0;  // file types listed
        bool EntryType = false;              // entry0 names an empty file type and no value
        // The scores in the row names fit a sound key worth 15, a lost file of the program's own
        // at -5 and one of others at -1. Four own files give 15 - 20 = -5 and the program is gone,
        // three give 0 and it stays, and four of others give 11.
        QStringList Entries;                 // the data of the values Software + " Data"\E0, E1, ...
        // An empty list means the program is judged to be there. A score of 0 still keeps it; only
        // a score below 0 has its keys and values reported.
        QStringList Expected;
    } rows[] = {
        {.Name = "4 sound keys and 1 gone: 80 %", .Software = "Fives App", .Sound = 4, .Gone = 1},
        {.Name = "3 sound keys and 1 gone: 75 %",
         .Software = "Fours App",
         .Sound = 3,
         .Gone = 1,
         .Expected = {Found(kHkcu + "Fours App 1"), Found(kHkcu + "Fours App 2"),
                      Found(kHkcu + "Fours App 3"), Found(kHkcu + "Fours App 4")}},
        {.Name = "4 sound keys and its gone Uninstall key listed: judged once",
         .Software = "Eee App",
         .Sound = 4,
         .Place = kWindows + "Uninstall\\Eee App",
         .PlaceListed = true},
        {.Name = "3 sound keys and a gone App Paths key listed",
         .Software = "Hee App",
         .Sound = 3,
         .Place = kWindows + "App Paths\\Hee App Tool.exe",
         .PlaceListed = true,
         .Expected = {Found(kHkcu + "Hee App 1"), Found(kHkcu + "Hee App 2"), Found(kHkcu + "Hee App 3"),
                      Found(kWindows + "App Paths\\Hee App Tool.exe")}},
        {.Name = "its Uninstall key gone, though not listed",
         .Software = "Cee App",
         .Place = kWindows + "Uninstall\\Cee App",
         .Deep = true,
         .Expected = {Found(kHkcu + "Vendor\\Cee App\\Deep\\More")}},
        {.Name = "its program's Applications key gone, though not listed",
         .Software = "Total Commander",
         .Place = "HKEY_CLASSES_ROOT\\Applications\\Totalcmd.exe",
         .Deep = true,
         .Expected = {Found(kHkcu + "Vendor\\Total Commander\\Deep\\More")}},
        {.Name = "its program's App Paths key gone, though not listed",
         .Software = "Total Commander",
         .Place = kWindows + "App Paths\\Totalcmd.exe",
         .Deep = true,
         .Expected = {Found(kHkcu + "Vendor\\Total Commander\\Deep\\More")}},
        {.Name = "4 sound keys and its program's gone Applications key listed: judged once",
         .Software = "Total Commander",
         .Sound = 4,
         .Place = "HKEY_CLASSES_ROOT\\Applications\\Totalcmd.exe",
         .PlaceListed = true},
        {.Name = "nothing judged against it", .Software = "Dee App", .Deep = true},
        {.Name = "the gone key of another is judged, never reported",
         .Software = "Jay App",
         .Gone = 1,
         .Other = true,
         .Expected = {Found(kHkcu + "Jay App 1")}},
        {.Name = "5 missing files to 2 there of 20 lines: gone where files count most",
         .Software = "Oh App",
         .Mixed = true,
         .Expected = {Found(kHkcu + "Oh App 1")}},
        {.Name = "a gone key and a sound value of its own: 0",
         .Software = "Bee App",
         .Gone = 1,
         .Entries = {"C:\\Tools\\Bee App\\app.exe"}},
        {.Name = "a gone key and a sound value naming its program: 0",
         .Software = "Inno Setup",
         .Gone = 1,
         .Entries = {"C:\\Tools\\IS\\compil32.exe"}},
        {.Name = "a gone key and a sound value of another: -8",
         .Software = "Gee App",
         .Gone = 1,
         .Entries = {"C:\\Tools\\Shared\\common.dll"},
         .Expected = QStringList{Found(kHkcu + "Gee App 1")} +
                     FoundValues("Gee App", {"C:\\Tools\\Shared\\common.dll"})},
        {.Name = "a sound key and four missing files of others: 11",
         .Software = "Kay App",
         .Sound = 1,
         .Entries = others},
        {.Name = "a sound key and four missing files of its own: -5",
         .Software = "Ell App",
         .Sound = 1,
         .Entries = ellGone,
         .Expected = QStringList{Found(kHkcu + "Ell App 1")} + FoundValues("Ell App", ellGone)},
        {.Name = "a sound key and file type, an empty file type and four missing files of its own",
         .Software = "Em App",
         .Sound = 1,
         .SoundTypes = 1,
         .EmptyTypes = 1,
         .Entries = emGone,
         .Expected = QStringList{Found(kHkcu + "Em App 1")} + FoundValues("Em App", emGone)},
        {.Name = "a sound key and three missing files of its own: 0",
         .Software = "En App",
         .Sound = 1,
         .Entries = enGone},
        {.Name = "... and an entry in an empty file type: -5",
         .Software = "En App",
         .Sound = 1,
         .EntryType = true,
         .Entries = enGone,
         .Expected = QStringList{Found(kHkcu + "En App 1")} + FoundValues("En App", enGone)},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row gets its own machine, because several rows use the same program name and keys
        // left by one would change the verdict of the next.
        TScannerMachine m;
        TMachineFixture& f = m.Fixture();
        f.Folder(kSettings)
            .File("C:\\Tools\\Bee App\\app.exe", "MZ")
            .File("C:\\Tools\\IS\\compil32.exe", "MZ")
            .File("C:\\Tools\\Shared\\common.dll", "MZ");
        QStringList lines = {"Header/Software=" + row.Software};
        int k = 0;
        // All listed keys take their number from this one counter. Reading ends at the first gap,
        // so a key added with a number of its own could hide the ones after it.
        const auto list = [&](const QString& Key) { lines << QStringLiteral("Keys/%1=").arg(k++) + Key; };
        for (int i = 0; i < row.Sound + row.Gone; ++i) {
            const QString key = kHkcu + row.Software + " " + QString::number(i + 1);
            ProgramKey(f, key, row.Software, i < row.Sound);
            list(key);
        }
        // The place is always created with a lost program. Whether it is also listed decides only
        // if it may be reported.
        if (!row.Place.isEmpty()) {
            ProgramKey(f, row.Place, row.Software, false);
            if (row.PlaceListed) list(row.Place);
        }
        if (row.Deep) {
            f.Value(kHkcu + "Vendor\\" + row.Software + "\\Deep\\More", "Width", "640");
            list(kHkcu + "Vendor\\" + row.Software + "\\Deep\\More");
        }
        if (row.Other) {
            ProgramKey(f, kHkcu + "Someone Else", "Someone Else", false);
            list(kHkcu + "Someone Else");
        }
        if (row.Mixed) {
            // The key has no Path naming the program's own folder. It is judged by its values
            // alone: five lost files against two that are there, plus three plain numbers.
            const QString key = kHkcu + row.Software + " 1";
            f.File("C:\\Data\\here0.txt", "x").File("C:\\Data\\here1.txt", "x");
            for (int i = 0; i < 5; ++i)
                f.Value(key, "Gone" + QString::number(i), QString("C:\\Data\\gone%1.txt").arg(i));
            for (int i = 0; i < 2; ++i)
                f.Value(key, "Here" + QString::number(i), QString("C:\\Data\\here%1.txt").arg(i));
            for (int i = 0; i < 3; ++i) f.Value(key, "W" + QString::number(i), "640");
            list(key);
        }
        for (int i = 0; i < row.SoundTypes; ++i) {
            f.Value("HKCR\\.soundtype" + QString::number(i), "", "exefile");
            list("HKEY_CLASSES_ROOT\\.soundtype" + QString::number(i));
        }
        for (int i = 0; i < row.EmptyTypes; ++i) {
            // The type points to a class that is never created, which makes it empty, while the
            // sound types above point to "exefile". File types weigh in the score, but no row
            // expects one to be reported.
            f.Value("HKCR\\.emptytype" + QString::number(i), "", ".emptytype" + QString::number(i) + "file");
            list("HKEY_CLASSES_ROOT\\.emptytype" + QString::number(i));
        }
        // Entry numbers and value numbers are counted apart. When the file type takes entry0, E0
        // becomes entry1, and the entries still run on without a gap.
        int e = 0;
        if (row.EntryType) {
            f.Key("HKCR\\.emptyentry");
            lines << QStringLiteral("entry%1/key=HKEY_CLASSES_ROOT\\.emptyentry").arg(e)
                  << QStringLiteral("entry%1/entry=Missing").arg(e);
            ++e;
        }
        for (int i = 0; i < row.Entries.size(); ++i, ++e) {
            const QString key = kHkcu + row.Software + " Data";
            f.Value(key, "E" + QString::number(i), row.Entries[i]);
            lines << QStringLiteral("entry%1/key=").arg(e) + key
                  << QStringLiteral("entry%1/entry=E%2").arg(e).arg(i);
        }
        m.ConfDir = kSettings;
        m.Open();
        // Many rows expect no findings and would also pass with no database at all, so a failed
        // sealing has to end the test here.
        ASSERT_EQ(SealMetaDB({{row.Software, lines}}, ProtectedIniFilePassword(pifMetaDB)), 0);
        EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_SoftwareLeftOvers), row.Expected);
    }
}

}  // namespace
