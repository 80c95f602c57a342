/*
 * Drives the restore-point calls, the loader calls that hand them out and the reader of PE export
 * names, all against throwaway machines laid out on the host disk. A test first describes its
 * machine through the fixture, then opens it, then makes API calls, because the calls act on the
 * machine that is open. Results are checked twice: by the returned status, and by reading the
 * hives, the copies and `manifest.json` below `restore-points` straight from the host. State left
 * by an earlier session is produced by closing and reopening the machine, or by writing the files
 * by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <limits>

#include "platform/files.h"
#include "platform/registry_api.h"
#include "platform/system_restore.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"
#include "support/wine/pe_exports_image.h"

using namespace pe_exports;

namespace {

const char* const kSystemRestoreKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";
// A machine need not have every one of these, so tests check for the file first. The order matters
// too: the tidying test collects the hives present in this order and compares that list with the
// manifest's.
const char* const kHives[] = {"system.reg", "user.reg", "userdef.reg"};

// A file that cannot be opened reads as empty, just like an empty one. Comparing two absent files
// would therefore succeed, so a test that relies on a comparison also needs a check that the
// content is not empty.
QByteArray ReadHostFile(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An absent or unparsable manifest gives an empty object, whose fields read as an empty string or
// 0. The expectations on `state` or `sequence` then fail normally.
QJsonObject Manifest(qint64 Seq) {
    return QJsonDocument::fromJson(ReadHostFile(RestorePointHostFolder(Seq) + "/manifest.json")).object();
}

// Builds the record a program would pass. The zero fill supplies the end of a short description; a
// text of 257 or more UTF-16 units fills the whole array and leaves no terminating zero, which the
// description test uses on purpose.
RESTOREPOINTINFOW Point(DWORD Event, DWORD Type, qint64 Seq, const QString& Description = QString()) {
    RESTOREPOINTINFOW info;
    std::memset(&info, 0, sizeof(info));
    info.dwEventType = Event;
    info.dwRestorePtType = Type;
    info.llSequenceNumber = Seq;
    std::memcpy(info.szDescription, Description.utf16(),
                size_t(qMin<qsizetype>(Description.size(), MAX_DESC_W + 1)) * sizeof(char16_t));
    return info;
}

struct TCall {
    BOOL Result;
    DWORD Status;
    qint64 Seq;
};

TCall Call(const RESTOREPOINTINFOW& Info) {
    STATEMGRSTATUS status;
    // The pattern makes a field the call did not write visible. With a zero fill, an untouched
    // status would look like ERROR_SUCCESS and an untouched sequence number like the 0 that a
    // refused call is expected to give.
    std::memset(&status, 0xAB, sizeof(status));
    const BOOL result = SRSetRestorePointW(&Info, &status);
    return {result, status.nStatus, status.llSequenceNumber};
}

// The sequence number passed in is 0 because the call itself assigns one; callers take it from
// `Seq` in the result.
TCall Begin(const QString& Description = QStringLiteral("Before removing Tool"),
            DWORD Type = APPLICATION_UNINSTALL) {
    return Call(Point(BEGIN_SYSTEM_CHANGE, Type, 0, Description));
}

// The default type differs from the one in `Begin`, so tests that use both defaults also show that
// the end type need not match the begin type.
TCall End(qint64 Seq, DWORD Type = APPLICATION_INSTALL) {
    return Call(Point(END_SYSTEM_CHANGE, Type, Seq));
}

// A 64-bit Windows 7 machine whose 32-bit system folder holds the client library.
class SystemRestoreTest : public ::testing::Test {
protected:
    TMachineFixture m;
    // Leaves the machine closed, so that each test can still add files, registry values or the
    // read-only setting before it calls `m.Open()`.
    void SetUp() override {
        m.Windows7()
            .File("C:\\windows\\syswow64\\srclient.dll", ClientLibrary())
            .Value("HKLM\\Software\\Vendor\\Tool", "Version", "1.0");
    }
    // The live hive file in the machine's own folder, as opposed to the copy of the same name
    // inside a restore point's folder.
    QString Hive(const char* Name) const { return m.Folder() + u'/' + QLatin1String(Name); }
    // Goes through the registry API and not the hive file, so the new value may exist only in
    // memory until something flushes the machine. A failed ASSERT here leaves this helper only;
    // the calling test runs on.
    void SetToolVersion(const QString& Version) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", 0, QString(), 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // REG_SZ data counts bytes and includes the closing zero: "2.0" gives (3 + 1) * 2 = 8
        // bytes.
        const QByteArray data(reinterpret_cast<const char*>(Version.utf16()), (Version.size() + 1) * 2);
        EXPECT_EQ(RegSetValueExW(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.constData()),
                                 DWORD(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Hidden entries are asked for as well, so a stray dot file outside the machine is also
    // noticed.
    bool OutsideIsEmpty() const {
        return QDir(m.Outside()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }
};

}  // namespace

TEST(ReadExportNames, NamesOfWellFormedImages) {
    const QStringList names = {"SRRemoveRestorePoint", "SRSetRestorePointW"};
    for (bool pe64 : {false, true}) {
        QStringList read;
        // 99 is no expected result, so the later check for ERROR_SUCCESS proves that the reader
        // sets the error on success too.
        DWORD error = 99;
        EXPECT_TRUE(ReadExportNames(PeImage(ExportSection("srclient.dll", names), pe64), read, error))
            << pe64;
        EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
        EXPECT_EQ(read, names) << pe64;
    }
    // The old entry shows that the reader clears the list it is given; merely appending nothing
    // would leave "stale" in it.
    QStringList read = {"stale"};
    DWORD error = 99;
    EXPECT_TRUE(ReadExportNames(PeImage(ExportSection("x.dll", names), false, false), read, error));
    EXPECT_TRUE(read.isEmpty());  // no export directory: nothing exported
}

struct TDamagedImage {
    const char* what;
    QByteArray image;
};

// Each case spoils one thing in an otherwise good 32-bit image. The offsets follow the layout that
// `ClientLibrary()` produces, with the 40-byte export directory at the start of the section and
// its tables behind it, so a change of that layout or of the default names must be followed here.
TEST(ReadExportNames, DamagedImagesAreRefused) {
    const QByteArray good = ClientLibrary();
    const qint64 sectionStart = kHeaderBytes;
    QByteArray cutNames = good;
    cutNames.truncate(int(sectionStart + 40 + 4));  // directory, then the tables run off the file
    QByteArray nameOutside = good;
    Put32(nameOutside, sectionStart + 40 + 3 * 4, 0x7FFF0000);  // first name's RVA in no section
    QByteArray unterminated = good;
    unterminated.chop(1);  // the last name loses its zero
    QByteArray hugeCount = good;
    // Offset 24 of the export directory is the number of names. At 4 bytes per entry the count
    // 0x7FFFFFFF needs 0x1FFFFFFFC bytes; a signed 32-bit product would wrap to -4 and seem to
    // fit, so the bounds check needs wider arithmetic.
    Put32(hugeCount, sectionStart + 24, 0x7FFFFFFF);
    QByteArray directoryOutside = good;
    // The PE signature lies at 0x40, and 4 signature bytes plus the 20-byte file header put the
    // optional header at 0x58. In a 32-bit image the data directories begin 96 bytes into it, the
    // export entry first, so this overwrites that entry's RVA.
    Put32(directoryOutside, 0x58 + 96, 0x9000);
    QByteArray badPe = good;
    Put32(badPe, 0x40, 0x12345678);
    const TDamagedImage cases[] = {
        {"empty", QByteArray()},
        {"plain text", QByteArray("this is no program at all, only some words of text")},
        {"PE signature wrong", badPe},
        {"names table cut short", cutNames},
        {"name outside every section", nameOutside},
        {"last name without its end", unterminated},
        {"name count past the file", hugeCount},
        {"directory outside every section", directoryOutside},
    };
    for (const auto& c : cases) {
        QStringList read;
        DWORD error = 0;
        EXPECT_FALSE(ReadExportNames(c.image, read, error)) << c.what;
        EXPECT_EQ(error, DWORD(ERROR_BAD_EXE_FORMAT)) << c.what;
    }
}

TEST_F(SystemRestoreTest, LoadsTheClientLibraryAndItsEntryPoints) {
    m.Open();
    // The three loads in this test spell the same library differently and must yield one handle.
    // Each adds a reference, which is why exactly three `FreeLibrary` calls succeed further down.
    const HMODULE module = LoadLibraryW("SRCLIENT.DLL");
    ASSERT_NE(module, HMODULE(0));
    EXPECT_EQ(LoadLibraryW("srclient"), module);
    EXPECT_EQ(LoadLibraryW("C:\\Windows\\System32\\SrClient.dll"), module);  // redirected to SysWOW64
    // The address is that of the function linked into this program. The DLL on the machine
    // supplies only the list of names, not the code that runs.
    EXPECT_EQ(GetProcAddress(module, "SRSetRestorePointW"), reinterpret_cast<FARPROC>(&SRSetRestorePointW));
    EXPECT_EQ(GetProcAddress(module, "SRRemoveRestorePoint"),
              reinterpret_cast<FARPROC>(&SRRemoveRestorePoint));
    // Unlike library names, entry point names are matched with their case. The last error is reset
    // for each name so that a code left by the previous lookup cannot satisfy the check.
    for (const char* name : {"SRSetRestorePointA", "srsetrestorepointw", "Missing"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << name;
    }
    // Win32 takes a name pointer with a value below 0x10000 as an ordinal. It must be recognised
    // before it is read as text, since address 1 cannot be dereferenced.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(std::uintptr_t(1))), nullptr);  // ordinal
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(module)) << i;
    SetLastError(0);
    // The reference count is already zero, so the handle is dead for both a fourth free and a
    // lookup.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(module, "SRSetRestorePointW"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Puts another library at the path used by `SetUp`. `SRRemoveRestorePoint` exists in this program,
// yet it must not be found, because a program that probes for it should see what the machine's own
// library offers.
TEST_F(SystemRestoreTest, AnEntryPointIsThereOnlyWhenTheExportTableNamesIt) {
    m.File("C:\\windows\\syswow64\\srclient.dll",
           ClientLibrary({"SRSetRestorePointA", "SRSetRestorePointW"}));
    m.Open();
    const HMODULE module = LoadLibraryW("srclient.dll");
    ASSERT_NE(module, HMODULE(0));
    EXPECT_NE(GetProcAddress(module, "SRSetRestorePointW"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "SRRemoveRestorePoint"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    FreeLibrary(module);
}

struct TLibraryCase {
    const char* what;
    bool win64;
    const char* file;  // where the library lies; nullptr: nowhere
    QByteArray content;
    const char* name;  // what is asked for
    DWORD error;       // 0: loads
};

// The program counts as 32-bit: on a 64-bit machine its system folder is SysWOW64, so a copy in
// System32 alone is not found, while on a 32-bit machine System32 is the right place. A file that
// is found but is no image gives a different error from one that is not found.
TEST(LoadLibraryW, LooksInTheProgramsSystemFolder) {
    const TLibraryCase cases[] = {
        {"64-bit machine, 32-bit folder", true, "C:\\windows\\syswow64\\srclient.dll", ClientLibrary(),
         "SRCLIENT.DLL", 0},
        {"64-bit machine, only the 64-bit folder", true, "C:\\windows\\system32\\srclient.dll",
         ClientLibrary(), "SRCLIENT.DLL", ERROR_MOD_NOT_FOUND},
        {"32-bit machine", false, "C:\\windows\\system32\\srclient.dll", ClientLibrary(), "SRCLIENT.DLL", 0},
        {"no library", true, nullptr, QByteArray(), "SRCLIENT.DLL", ERROR_MOD_NOT_FOUND},
        {"not a PE image", true, "C:\\windows\\syswow64\\srclient.dll", "MZ", "SRCLIENT.DLL",
         ERROR_BAD_EXE_FORMAT},
        {"a library this layer does not serve", true, "C:\\windows\\syswow64\\srclient.dll", ClientLibrary(),
         "kernel32.dll", ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // A fresh machine per case, since the bitness and the files have to be settled before it
        // is opened.
        TMachineFixture m;
        m.Win64(c.win64).Windows7();
        if (c.file) m.File(c.file, c.content);
        m.Open();
        SetLastError(0);
        const HMODULE module = LoadLibraryW(c.name);
        EXPECT_EQ(module != 0, c.error == 0) << c.what;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        if (module) FreeLibrary(module);
    }
}

TEST_F(SystemRestoreTest, BeginSavesTheHivesAndAManifest) {
    m.Open();
    const TCall call = Begin();
    ASSERT_TRUE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(call.Seq, 1);
    const QString folder = RestorePointHostFolder(1);
    EXPECT_TRUE(folder.startsWith(m.Machine()->Folder() + "/restore-points/"));
    for (const char* hive : kHives) {
        if (!QFile::exists(Hive(hive))) continue;
        EXPECT_EQ(ReadHostFile(folder + u'/' + QLatin1String(hive)), ReadHostFile(Hive(hive))) << hive;
    }
    // Without this check the loop above could pass on two empty reads, if neither the hive nor its
    // copy could be opened.
    EXPECT_FALSE(ReadHostFile(folder + "/system.reg").isEmpty());
    const QJsonObject manifest = Manifest(1);
    EXPECT_EQ(manifest["sequence"].toInteger(), 1);
    EXPECT_EQ(manifest["description"].toString(), "Before removing Tool");
    EXPECT_EQ(manifest["type"].toInteger(), APPLICATION_UNINSTALL);
    EXPECT_EQ(manifest["state"].toString(), "begun");
    // The exact match works because the time comes from the test clock, which must not move
    // between `Begin` and this line.
    EXPECT_EQ(manifest["begun"].toString(), TestClock().Now().toUTC().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(manifest["hives"].toArray().contains("system.reg"));
    EXPECT_EQ(Begin().Seq, 2);  // numbers grow per machine
    EXPECT_TRUE(OutsideIsEmpty());
}

// Removing the newest point does not release its number: after 1 and 2, with 2 removed and the
// machine reopened, the next is 3. Deriving the number from the folders still present would hand
// out 2 again.
TEST_F(SystemRestoreTest, TheSequenceNumberSurvivesReopeningAndRemoval) {
    m.Open();
    ASSERT_EQ(Begin().Seq, 1);
    ASSERT_EQ(Begin().Seq, 2);
    EXPECT_EQ(SRRemoveRestorePoint(2), DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(QFile::exists(RestorePointHostFolder(2)));
    m.Close();
    m.Open();
    EXPECT_EQ(Begin().Seq, 3);
    EXPECT_EQ(SRRemoveRestorePoint(2), DWORD(ERROR_INVALID_DATA));
    EXPECT_EQ(SRRemoveRestorePoint(0), DWORD(ERROR_INVALID_DATA));
}

TEST_F(SystemRestoreTest, CopiesKeepTheStateOfTheirMoment) {
    m.Open();
    SetToolVersion("2.0");  // still in memory only: saved before the copies are made
    const TCall call = Begin();
    ASSERT_TRUE(call.Result);
    const QString copy = RestorePointHostFolder(call.Seq) + "/system.reg";
    // Read after `Begin` and before any explicit flush, so finding "2.0" in the live file shows
    // that `Begin` itself wrote the pending registry changes out.
    const QByteArray atBegin = ReadHostFile(Hive("system.reg"));
    EXPECT_TRUE(atBegin.contains("\"Version\"=\"2.0\""));
    EXPECT_EQ(ReadHostFile(copy), atBegin);
    SetToolVersion("3.0");
    QString error;
    // Forces 3.0 into the live hive file. A copy that merely shared its storage with the live
    // file, such as a hard link, could change along with it.
    ASSERT_TRUE(m.Machine()->Flush(error)) << error.toStdString();
    EXPECT_TRUE(ReadHostFile(Hive("system.reg")).contains("\"Version\"=\"3.0\""));
    EXPECT_EQ(ReadHostFile(copy), atBegin);
    EXPECT_TRUE(End(call.Seq).Result);
    EXPECT_EQ(ReadHostFile(copy), atBegin);
}

// Two points may be open at once, and they finish differently: ending keeps the hive copies,
// whereas cancelling deletes them and empties the manifest's hive list but keeps the manifest,
// marked "cancelled".
TEST_F(SystemRestoreTest, ABegunPointEndsOrIsCancelled) {
    m.Open();
    const qint64 ended = Begin().Seq, cancelled = Begin().Seq;
    // Both points are begun before the clock moves, so the "begun" and "ended" times of the first
    // must lie exactly 5000 ms apart.
    TestClock().Advance(5000);
    const TCall end = End(ended, APPLICATION_UNINSTALL);
    EXPECT_TRUE(end.Result);
    EXPECT_EQ(end.Status, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(end.Seq, ended);
    QJsonObject manifest = Manifest(ended);
    EXPECT_EQ(manifest["state"].toString(), "ended");
    EXPECT_EQ(manifest["endType"].toInteger(), APPLICATION_UNINSTALL);
    EXPECT_EQ(QDateTime::fromString(manifest["begun"].toString(), Qt::ISODateWithMs)
                  .msecsTo(QDateTime::fromString(manifest["ended"].toString(), Qt::ISODateWithMs)),
              5000);
    EXPECT_TRUE(QFile::exists(RestorePointHostFolder(ended) + "/system.reg"));

    EXPECT_TRUE(End(cancelled, CANCELLED_OPERATION).Result);
    manifest = Manifest(cancelled);
    EXPECT_EQ(manifest["state"].toString(), "cancelled");
    EXPECT_TRUE(manifest["hives"].toArray().isEmpty());
    for (const char* hive : kHives)
        EXPECT_FALSE(QFile::exists(RestorePointHostFolder(cancelled) + u'/' + QLatin1String(hive))) << hive;
}

TEST_F(SystemRestoreTest, OnlyABegunPointCanEnd) {
    m.Open();
    const qint64 seq = Begin().Seq;
    ASSERT_TRUE(End(seq).Result);
    // In turn: a point already ended, a number not yet handed out, zero and a negative number. All
    // get the same answer, and the manifest checked afterwards still says "ended".
    for (qint64 wrong : {seq, seq + 1, qint64(0), qint64(-5)}) {
        const TCall call = End(wrong);
        EXPECT_FALSE(call.Result) << wrong;
        EXPECT_EQ(call.Status, DWORD(ERROR_INVALID_DATA)) << wrong;
    }
    EXPECT_EQ(Manifest(seq)["state"].toString(), "ended");
}

TEST_F(SystemRestoreTest, DescriptionIsCutAt256Characters) {
    m.Open();
    // `Point` copies 257 of the 300 characters, which leaves no zero in the array. The reader must
    // therefore stop by length, at 256, and not run on in search of an end.
    const QString text = QString(300, u'd');
    const qint64 seq = Begin(text).Seq;  // the record holds 257 characters, none of them zero
    EXPECT_EQ(Manifest(seq)["description"].toString(), text.left(MAX_DESC_W));
    EXPECT_EQ(Manifest(Begin(QStringLiteral("Größe ✓")).Seq)["description"].toString(), "Größe ✓");
}

TEST_F(SystemRestoreTest, DisabledSystemRestoreAnswers1058) {
    m.DwordValue(kSystemRestoreKey, "DisableSR", 1, fv64);
    m.Open();
    const TCall call = Begin();
    EXPECT_FALSE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(call.Seq, 0);
    // Point 1 does not exist, which would normally give ERROR_INVALID_DATA. Getting
    // ERROR_SERVICE_DISABLED shows that the setting is checked before the point is looked up.
    EXPECT_EQ(End(1).Status, DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_FALSE(QFile::exists(m.Machine()->Folder() + "/restore-points"));
}

// Neither a `DisableSR` of 0 nor a neighbouring value set to 1 may switch restore points off: the
// value's name and its content both count.
TEST_F(SystemRestoreTest, OtherDisableSRValuesLeaveItOn) {
    m.DwordValue(kSystemRestoreKey, "DisableSR", 0, fv64)
        .DwordValue(kSystemRestoreKey, "RPSessionInterval", 1, fv64);
    m.Open();
    EXPECT_TRUE(Begin().Result);
}

TEST_F(SystemRestoreTest, BadArgumentsAreRefused) {
    m.Open();
    STATEMGRSTATUS status{};
    EXPECT_FALSE(SRSetRestorePointW(nullptr, &status));
    EXPECT_EQ(status.nStatus, DWORD(ERROR_INVALID_PARAMETER));
    const RESTOREPOINTINFOW info = Point(BEGIN_SYSTEM_CHANGE, APPLICATION_UNINSTALL, 0);
    SetLastError(0);
    // With no status record to fill, the last error is the only way left to report the reason.
    EXPECT_FALSE(SRSetRestorePointW(&info, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    const TCall nested = Call(Point(102, APPLICATION_UNINSTALL, 0));
    EXPECT_FALSE(nested.Result);
    EXPECT_EQ(nested.Status, DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(QFile::exists(m.Machine()->Folder() + "/restore-points"));
}

TEST_F(SystemRestoreTest, NothingIsWrittenOutsideTheMachine) {
    m.Open();
    const QString points = m.Machine()->Folder() + "/restore-points";
    QDir().mkpath(m.Outside() + "/points");
    // The whole `restore-points` folder is now a link that leads out of the machine. `Begin` has
    // to notice this before it writes its first file.
    ASSERT_TRUE(QFile::link(m.Outside() + "/points", points));
    const TCall call = Begin();
    EXPECT_FALSE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(QDir(m.Outside() + "/points").isEmpty());

    // A point folder of its own that leads outside is not written through either.
    QFile::remove(points);
    ASSERT_TRUE(QDir().mkdir(points));
    QFile sequence(points + "/sequence");
    ASSERT_TRUE(sequence.open(QIODevice::WriteOnly));
    // The file holds the last number handed out, so the next `Begin` picks 2, and the folder of
    // that name is the link made below.
    sequence.write("1");
    sequence.close();
    ASSERT_TRUE(QFile::link(m.Outside() + "/points", points + "/2"));
    EXPECT_EQ(Begin().Status, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(QDir(m.Outside() + "/points").isEmpty());
    EXPECT_EQ(End(2).Status, DWORD(ERROR_ACCESS_DENIED));
    // Removal needs the same check as writing, or it would delete files at the far end of the
    // link.
    EXPECT_EQ(SRRemoveRestorePoint(2), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(QDir(m.Outside() + "/points").isEmpty());
}

TEST_F(SystemRestoreTest, AReadOnlyMachineGetsNoRestorePoint) {
    m.ReadOnly();
    m.Open();
    const TCall call = Begin();
    EXPECT_FALSE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(QFile::exists(m.Machine()->Folder() + "/restore-points"));
}

// The point is begun while the machine is writable, then the machine is reopened read-only.
// Cancelling normally deletes the copies, so the refusal must come before the first deletion;
// otherwise the manifest would still say "begun" and list hives that are gone.
TEST_F(SystemRestoreTest, AReadOnlyMachineKeepsTheCopiesOfAPointItCannotCancel) {
    m.Open();
    const qint64 seq = Begin().Seq;
    ASSERT_GT(seq, 0);
    m.Close();
    m.ReadOnly();
    m.Open();
    const TCall call = End(seq, CANCELLED_OPERATION);
    EXPECT_FALSE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(QFile::exists(RestorePointHostFolder(seq) + "/system.reg"));
    const QJsonObject manifest = Manifest(seq);
    EXPECT_EQ(manifest["state"].toString(), "begun");
    EXPECT_TRUE(manifest["hives"].toArray().contains("system.reg"));
}

TEST_F(SystemRestoreTest, NoNumberIsHandedOutPastTheLargestOne) {
    m.Open();
    const QString points = m.Machine()->Folder() + "/restore-points";
    ASSERT_TRUE(QDir().mkdir(points));
    QFile sequence(points + "/sequence");
    ASSERT_TRUE(sequence.open(QIODevice::WriteOnly));
    // The next number would be one past the largest qint64, and adding 1 would overflow a signed
    // value. `Begin` must refuse before it creates a point folder, which the empty folder list
    // confirms.
    sequence.write(QByteArray::number(std::numeric_limits<qint64>::max()));
    sequence.close();
    const TCall call = Begin();
    EXPECT_FALSE(call.Result);
    EXPECT_EQ(call.Status, DWORD(ERROR_INTERNAL_ERROR));
    EXPECT_EQ(QDir(points).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

namespace {

// What a begin killed at some moment leaves of restore point 2 (point 1 is complete).
enum class TLeft { AllCopies, FirstCopyOnly, CutCopy, DamagedManifest, NumberOnly };

struct TTidyCase {
    const char* Why;
    TLeft Left;
    const char* Line;  // the line the tidying gives; null: nothing to tidy
    bool Kept;         // point 2 is there afterwards, with a manifest
};

}  // namespace

// Point 1 is made by a real `Begin`; point 2 is put together by hand in the state a kill would
// leave. A point without a readable manifest is completed if its copies are whole and removed
// otherwise, so the manifest is what marks a point as finished.
TEST_F(SystemRestoreTest, AStartTidiesThePointAKilledBeginLeft) {
    const TTidyCase cases[] = {
        {"every hive copied, the manifest not yet written", TLeft::AllCopies,
         "Restore point 2 had no manifest; its hive copies are whole, so it was completed.", true},
        {"killed after the first copy", TLeft::FirstCopyOnly,
         "Restore point 2 had no manifest and its hive copies are not whole: it was removed.", false},
        {"a copy cut short", TLeft::CutCopy,
         "Restore point 2 had no manifest and its hive copies are not whole: it was removed.", false},
        {"a manifest that is no JSON, the copies whole", TLeft::DamagedManifest,
         "Restore point 2 had no manifest; its hive copies are whole, so it was completed.", true},
        {"only the number written: it is not handed out again", TLeft::NumberOnly, nullptr, false},
    };
    for (const TTidyCase& c : cases) {
        TMachineFixture fixture;
        fixture.Windows7().File("C:\\windows\\syswow64\\srclient.dll", ClientLibrary());
        fixture.Open();
        ASSERT_EQ(Begin().Seq, 1) << c.Why;
        const QByteArray pointOne = ReadHostFile(RestorePointHostFolder(1) + "/manifest.json");
        // The broken point, as the kill left it.
        const QString root = fixture.Folder() + "/restore-points";
        const QString two = root + "/2";
        {
            // The inner block closes the file, and so writes out its buffer, before any
            // restore-point call reads the number.
            QFile sequence(root + "/sequence");
            ASSERT_TRUE(sequence.open(QIODevice::WriteOnly | QIODevice::Truncate));
            sequence.write("2");
        }
        QStringList hivesThere;
        for (const char* hive : kHives)
            if (QFile::exists(fixture.Folder() + u'/' + QLatin1String(hive)))
                hivesThere << QLatin1String(hive);
        // With a single hive, "killed after the first copy" would be the same state as "every hive
        // copied", and the two cases could not expect different results.
        ASSERT_GE(hivesThere.size(), 2) << "the fixture has more than one hive";
        if (c.Left != TLeft::NumberOnly) {
            ASSERT_TRUE(QDir().mkpath(two));
            const qsizetype copies = c.Left == TLeft::FirstCopyOnly ? 1 : hivesThere.size();
            for (qsizetype i = 0; i < copies; ++i) {
                QByteArray data = ReadHostFile(fixture.Folder() + u'/' + hivesThere[i]);
                // Cuts only the last copy, so looking at the first one is not enough to call the
                // set whole. The extra 1 removes something even from a one-byte file: 1 / 2 + 1 =
                // 1, while 101 bytes lose 51 and keep 50.
                if (c.Left == TLeft::CutCopy && i == copies - 1) data.chop(data.size() / 2 + 1);
                QFile copy(two + u'/' + hivesThere[i]);
                ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
                copy.write(data);
            }
            if (c.Left == TLeft::DamagedManifest) {
                QFile manifest(two + "/manifest.json");
                ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
                manifest.write("{\"sequence\": 2, \"sta");
            }
        }

        EXPECT_EQ(TidyRestorePoints(), c.Line ? QStringList({QString::fromLatin1(c.Line)}) : QStringList())
            << c.Why;
        EXPECT_EQ(QFile::exists(two), c.Kept) << c.Why;
        if (c.Kept) {
            const QJsonObject manifest = Manifest(2);
            EXPECT_EQ(manifest["sequence"].toInteger(), 2) << c.Why;
            EXPECT_EQ(manifest["state"].toString(), "begun") << c.Why;
            EXPECT_FALSE(manifest["completedAtStart"].toString().isEmpty()) << c.Why;
            QStringList named;
            for (const auto& hive : manifest["hives"].toArray()) named << hive.toString();
            // Compares the order as well as the names, so the completed manifest has to list the
            // hives in the order of `kHives`.
            EXPECT_EQ(named, hivesThere) << c.Why;
            // A completed point ends as any begun one does.
            EXPECT_TRUE(End(2).Result) << c.Why;
        }
        // The complete point is untouched, a second start finds nothing, and numbers keep growing.
        EXPECT_EQ(ReadHostFile(RestorePointHostFolder(1) + "/manifest.json"), pointOne) << c.Why;
        EXPECT_TRUE(TidyRestorePoints().isEmpty()) << c.Why;
        // The number 2 counts as used even where point 2 was removed or never got a folder,
        // because the `sequence` file already says 2.
        EXPECT_EQ(Begin().Seq, 3) << c.Why;
    }
}

TEST_F(SystemRestoreTest, AReadOnlyMachineIsNotTidied) {
    m.Open();
    ASSERT_EQ(Begin().Seq, 1);
    const QString two = m.Folder() + "/restore-points/2";
    // An empty point folder without a manifest, made directly on the host. On a read-only machine
    // the tidying must neither report it nor delete it.
    ASSERT_TRUE(QDir().mkpath(two));
    m.Close();
    m.ReadOnly().Open();
    EXPECT_TRUE(TidyRestorePoints().isEmpty());
    EXPECT_TRUE(QFile::exists(two));
}
