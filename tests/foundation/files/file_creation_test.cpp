/*
 * Checks the helpers that make folders, files, unique names and ini entries, against a simulated
 * Windows machine. A test first describes drives, folders and links on a TMachineFixture, then
 * opens it, calls the helper and looks at the outcome through the emulated Win32 calls or directly
 * on the host. Refusals matter as much as successes: a refused call must leave nothing on the
 * disk. The message box and the clock are shared test objects, so a test that makes one speak or
 * moves the other must allow for what earlier steps left there.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <thread>

#include "foundation/fast_ini_file.h"
#include "foundation/file_creation.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/fake_core_services.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

// True for a folder as well as a file, since it asks only whether attributes can be read through
// the emulated Win32 call. HostExists looks from the fixture's side instead.
bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

TEST(CreateDirEx, CreatesTheMissingLevelsOfAFixedDrive) {
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Data"));
    m.Open();
    // Three levels are missing below C:\Data, so one call has to make One, then Two, then Three.
    CreateDirEx(QStringLiteral("C:\\Data\\One\\Two\\Three"));
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\Data\\One\\Two\\Three")));
    CreateDirEx(QStringLiteral("C:\\Data\\One\\Two\\Three\\"));  // already there: nothing to do
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\Data\\One\\Two\\Three")));
}

TEST(CreateDirEx, RefusesOtherDrivesAndBadNames) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_CDROM).Drive(u'R', DRIVE_REMOVABLE);
    m.Open();
    // The first two names fail on the drive type, "C:Relative" because no backslash follows the
    // colon, the empty string because it names nothing, and the rest on a character Windows
    // forbids in names.
    const char* refused[] = {"D:\\Dvd\\Sub", "R:\\Stick\\Sub", "C:Relative\\Sub", "",        "C:\\a*b",
                             "C:\\a?b",      "C:\\a<b",        "C:\\a|b",         "C:\\a/b", "C:\\a\"b"};
    for (const char* dir : refused) {
        CreateDirEx(QLatin1String(dir));
        EXPECT_FALSE(Exists(QLatin1String(dir))) << dir;
    }
    // The loop looks at the deepest folder only. These two checks also catch a call that made the
    // first level on a refused drive and then gave up.
    EXPECT_FALSE(m.HostExists(QStringLiteral("D:\\Dvd")));
    EXPECT_FALSE(m.HostExists(QStringLiteral("R:\\Stick")));
}

TEST(CreateDirEx, StopsAtTheMachineBoundaryAndKeepsTheLevelsMade) {
    TMachineFixture m;
    m.Windows7().LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home/Desktop"));
    m.Open();
    CreateDirEx(QStringLiteral("C:\\users\\user\\Desktop\\New\\Deeper"));
    // Looks at the real folder behind the link, so a folder made through the link would be seen
    // even if the simulated machine hid it.
    EXPECT_FALSE(QFileInfo::exists(m.OutsidePath(QStringLiteral("home/Desktop/New"))));
    // A refusal must not affect the next call: an ordinary path still gets both of its missing
    // levels.
    CreateDirEx(QStringLiteral("C:\\Made\\Here"));
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\Made\\Here")));
}

TEST(CanBeCreated, ByNameAndDriveType) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_CDROM).Drive(u'R', DRIVE_REMOVABLE);
    m.Open();
    struct TCase {
        const char* Name;
        bool Expected;
    };
    // Without the extended check only the name and the drive decide: C:\no\folder\yet.txt passes
    // although its folder is missing. A removable drive is accepted here, while CreateDirEx
    // refuses it. Q: does not exist on this machine, "x.txt" has no drive, and a name may not end
    // in a dot.
    const TCase cases[] = {{"C:\\new.txt", true},   {"C:\\no\\folder\\yet.txt", true},
                           {"R:\\x.txt", true},     {"D:\\x.txt", false},
                           {"Q:\\x.txt", false},    {"x.txt", false},
                           {"C:\\bad?.txt", false}, {"C:\\ends.", false}};
    for (const TCase& c : cases) EXPECT_EQ(CanBeCreated(QLatin1String(c.Name), false), c.Expected) << c.Name;
}

TEST(CanBeCreated, ExtendedWritesATestFileAndLeavesNoneBehind) {
    TFakeCoreServices core;
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Data"));
    m.Open();
    EXPECT_TRUE(CanBeCreated(QStringLiteral("C:\\Data\\settings.ini"), true));
    // The extended check proves that the folder takes files by writing one there, so it must
    // remove that file again before it returns.
    EXPECT_FALSE(Exists(QStringLiteral("C:\\Data\\zq88HX_temp.tmp")));
    // The services were asked about one file, the test file beside the target, and not about
    // settings.ini. The check stands before the next call so that it covers a single run.
    EXPECT_EQ(core.AskedFiles, QStringList({"C:\\Data\\zq88HX_temp.tmp"}));
    // A folder that does not exist cannot take the test file.
    EXPECT_FALSE(CanBeCreated(QStringLiteral("C:\\Missing\\settings.ini"), true));
    // Neither the success nor the failure above may show a message box: the answer is the return
    // value alone.
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST(CanBeCreated, ExtendedKeepsAnExistingTestFile) {
    TFakeCoreServices core;
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\Data\\zq88HX_temp.tmp"), "keep");
    m.Open();
    // A file with the test file's name is already there. The answer is still true, and the content
    // read next shows that the file was neither emptied nor deleted.
    EXPECT_TRUE(CanBeCreated(QStringLiteral("C:\\Data\\settings.ini"), true));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\zq88HX_temp.tmp")), "keep");
}

TEST(CanBeCreated, ExtendedIsFalseOutsideTheMachine) {
    TFakeCoreServices core;
    TMachineFixture m;
    m.Windows7().LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home/Desktop"));
    m.Open();
    EXPECT_FALSE(CanBeCreated(QStringLiteral("C:\\users\\user\\Desktop\\x.lnk"), true));
    // The test file itself must not reach the host through the link either, so the outside folder
    // is checked for it by name.
    EXPECT_FALSE(QFileInfo::exists(m.OutsidePath(QStringLiteral("home/Desktop/zq88HX_temp.tmp"))));
}

TEST(CreateFile, WritesAnEmptyFileInPlaceOfAnOldOne) {
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\Data\\old.txt"), "old content");
    m.Open();
    EXPECT_TRUE(CreateFile(QStringLiteral("C:\\Data\\old.txt")));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\old.txt")), "");
    EXPECT_TRUE(CreateFile(QStringLiteral("C:\\Data\\new.txt")));
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\Data\\new.txt")));
    // The parent folder is not made, unlike in CreateEmptyFile. This failure is quiet; a name on a
    // missing drive, as in the next test, shows the error box.
    EXPECT_FALSE(CreateFile(QStringLiteral("C:\\Missing\\new.txt")));
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST(CreateFile, ARefusedNameShowsTheErrorBoxOnlyOnTheMainThread) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    EXPECT_FALSE(CreateFile(QStringLiteral("Q:\\x.txt")));
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList({"Internal error cf-1 \"Q:\\x.txt\""}));
    // The box keeps what it has shown. Without this the last check would still see the first
    // message and could not tell whether the worker thread added one.
    TestMessageBox().Clear();
    // Starts as true so that the final check proves the worker really stored false.
    bool result = true;
    std::thread worker([&] { result = CreateFile(QStringLiteral("Q:\\y.txt")); });
    // The join must come before result is read: it orders the worker's write before the read.
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST(CreateEmptyFile, MakesTheFolderAndTheFile) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_CDROM);
    m.Open();
    CreateEmptyFile(QStringLiteral("C:\\Cache\\Deep\\empty.dat"));
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\Cache\\Deep\\empty.dat")));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Cache\\Deep\\empty.dat")), "");
    // Three names that get no file: one on a CD drive, one that ends in a backslash and so names
    // only a folder, and one without a folder. They are passed over without a message box.
    CreateEmptyFile(QStringLiteral("D:\\Cache\\empty.dat"));
    CreateEmptyFile(QStringLiteral("C:\\Cache\\Deep\\"));
    CreateEmptyFile(QStringLiteral("empty.dat"));
    EXPECT_FALSE(m.HostExists(QStringLiteral("D:\\Cache")));
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST(CreateUniqueFilename, FolderHeaderEightHexDigitsAndExtension) {
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Temp"));
    m.Open();
    // Sets the tick count to exactly 0x00ABCDEF. The subtraction is unsigned, so it gives the
    // right step even if the clock already stands beyond that value and the difference wraps.
    TestClock().Advance(0x00ABCDEF - GetTickCount());
    const QString first =
        CreateUniqueFilename(QStringLiteral("C:\\Temp"), QStringLiteral("hx_"), QStringLiteral(".tmp"));
    // The tick count is written as eight upper-case digits with leading zeros, and a backslash is
    // put between folder and header.
    EXPECT_EQ(first, "C:\\Temp\\hx_00ABCDEF.tmp");
    // The clock has not moved: a name that is taken gives another free one.
    ASSERT_TRUE(CreateFile(first));
    const QString second =
        CreateUniqueFilename(QStringLiteral("C:\\Temp\\"), QStringLiteral("hx_"), QStringLiteral(".tmp"));
    EXPECT_NE(second, first);
    // The folder was passed with its backslash this time; the pattern allows exactly one, so a
    // doubled separator fails.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^C:\\\\Temp\\\\hx_[0-9A-F]{8}\\.tmp$")).match(second).hasMatch())
        << second.toStdString();
    EXPECT_FALSE(Exists(second));
}

TEST(CreateUniqueFilename, ANegativeTickCountGivesItsAbsoluteValue) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    TestClock().Advance(0xFFFFFFFFu - GetTickCount());  // -1 as a signed number
    // The tick count 0xFFFFFFFF is -1 when signed, its absolute value is 1, and padding makes it
    // 00000001. Empty header and extension add nothing, and "C:\" gets no second backslash.
    EXPECT_EQ(CreateUniqueFilename(QStringLiteral("C:\\"), QString(), QString()), "C:\\00000001");
}

TEST(WriteIniFile, CreatesFolderAndFileAndWritesAtOnce) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    WriteIniFile(QStringLiteral("C:\\Settings\\Tool\\prefs.ini"), QStringLiteral("Window"),
                 QStringLiteral("Width"), QStringLiteral("800"));
    // Checked right after the call, with no flush or close in between, so the value may not wait
    // in memory.
    ASSERT_TRUE(m.HostExists(QStringLiteral("C:\\Settings\\Tool\\prefs.ini")));
    TFastIniFile ini;
    ASSERT_EQ(ini.LoadFromFile(QStringLiteral("C:\\Settings\\Tool\\prefs.ini")), int(irDone));
    EXPECT_EQ(ini.GetData(QStringLiteral("Window"), QStringLiteral("Width"), QString()), "800");
}

TEST(WriteIniFile, ClearsTheReadOnlyBitAndKeepsOtherValues) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    const QString file = QStringLiteral("C:\\Settings\\prefs.ini");
    WriteIniFile(file, QStringLiteral("Window"), QStringLiteral("Width"), QStringLiteral("800"));
    // Set only after the first write, so the second call meets an existing read-only file that
    // already holds Width.
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
    WriteIniFile(file, QStringLiteral("Window"), QStringLiteral("Height"), QStringLiteral("600"));
    // The bit stays off after the write; it is not put back.
    EXPECT_FALSE(GetFileAttributesW(file) & FILE_ATTRIBUTE_READONLY);
    TFastIniFile ini;
    ASSERT_EQ(ini.LoadFromFile(file), int(irDone));
    // The default passed to GetData is empty, so an entry lost by the second write would show up
    // as "" and not as 800.
    EXPECT_EQ(ini.GetData(QStringLiteral("Window"), QStringLiteral("Width"), QString()), "800");
    EXPECT_EQ(ini.GetData(QStringLiteral("Window"), QStringLiteral("Height"), QString()), "600");
}

TEST(WriteIniFile, ANameWithoutAFolderDoesNothing) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    WriteIniFile(QStringLiteral("prefs.ini"), QStringLiteral("Window"), QStringLiteral("Width"),
                 QStringLiteral("800"));
    // A name without a folder must not be taken as relative to the root of C:, where a stray file
    // would most likely turn up.
    EXPECT_FALSE(Exists(QStringLiteral("C:\\prefs.ini")));
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

}  // namespace
