// The software-name knowledge on a machine: whether a program is still there
// (its "Software" key, its links and files, its folder), broken links, file
// types that belong to a program, and the process-wide caches behind it.
#include <gtest/gtest.h>

#include <QString>

#include "analyzer_fixture.h"
#include "foundation/fast_string_list.h"
#include "foundation/shortcut_unit.h"
#include "hivescrub/software_functions.h"
#include "qstring_print.h"

namespace {

// Runs the software-name functions against a made-up machine and checks both their answers and the
// caches they leave. A test first describes keys, files, folders and drives through Fixture(),
// then calls Open(), and after that writes any links and asks its questions. The functions share
// process-wide lists that the first need for them builds, so the order of calls inside a test
// matters. Zorblax is not among the built-in known names, so a yes for it has to come from the
// machine.
const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kProgramFiles = QStringLiteral("C:\\Program Files (x86)\\");

HRESULT MakeLink(const QString& Target, const QString& LinkName) {
    return ShortcutUnit::CreateShellLink(QString(), Target, QString(), QString(), QString(), LinkName, 0);
}

// Every test starts without caches and leaves none behind: they belong to the
// machine of the test that built them.
class SoftwareOnMachine : public ::testing::Test {
protected:
    // A list left by an earlier test in the same process would answer for that test's machine. The
    // checks for a null cache and for exactly one build also need this clean start.
    void SetUp() override { ReleaseSoftwareCaches(); }
    void TearDown() override { ReleaseSoftwareCaches(); }

    TMachineFixture& Fixture() { return FMachine.Fixture(); }
    TRegistryDataAnalyzer& Open() { return FMachine.Open(); }
    // The caller owns the list, while the function under test gets the bare pointer from get().
    // The owner has to stay alive until the call is over.
    static std::unique_ptr<TFastStringList> Dirs(std::initializer_list<QString> Items) {
        auto list = std::make_unique<TFastStringList>();
        for (const QString& item : Items) list->Add(item);
        return list;
    }

    // googletest runs TearDown() before it destroys the members, so the caches are released while
    // this machine still exists.
    TAnalyzerMachine FMachine;
};

}  // namespace

// ---- IsSoftwareInstalledToSystem --------------------------------------------------------------

TEST_F(SoftwareOnMachine, ASubKeyNameOfEitherSoftwareKeyAnswersBeforeAnyFileIsLookedAt) {
    // Frobnic sits below Vendor, not directly below Software, and that alone sets the last
    // question apart. The questions use another letter case than the keys, so case is ignored.
    Fixture()
        .Key("HKLM\\Software\\Zorblax")
        .Key("HKCU\\Software\\Quibbit")
        .Key("HKLM\\Software\\Vendor\\Frobnic");
    TRegistryDataAnalyzer& rda = Open();
    EXPECT_TRUE(IsSoftwareInstalledToSystem("zorblax", rda, nullptr));
    EXPECT_TRUE(IsSoftwareInstalledToSystem("QUIBBIT", rda, nullptr));
    EXPECT_EQ(SoftwareInstalledCache1(), nullptr);
    EXPECT_EQ(SoftwareInstalledCache2(), nullptr);
    // A key one level deeper is no sub-key name; nothing else names it.
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Frobnic", rda, nullptr));
    // The failed key lookup went on to files and folders. That builds both lists even though no
    // folder list was given, and the answer no leaves them in place.
    EXPECT_NE(SoftwareInstalledCache1(), nullptr);
    EXPECT_NE(SoftwareInstalledCache2(), nullptr);
}

TEST_F(SoftwareOnMachine, ASoundLinkCountsABrokenOneDoesNot) {
    Fixture()
        .File(kProgramFiles + "Sound\\sound.exe", "MZ")
        .Folder(kDesktop)
        .Drive('e', 2 /* DRIVE_REMOVABLE */);
    TRegistryDataAnalyzer& rda = Open();
    // Links have to be written before the first question, because that question fixes the file
    // list. ASSERT stops the test if a link is not made, since a no further down would then prove
    // nothing.
    ASSERT_EQ(MakeLink(kProgramFiles + "Sound\\sound.exe", kDesktop + "Zorblax Sound.lnk"), S_OK);
    ASSERT_EQ(MakeLink(kProgramFiles + "Gone\\gone.exe", kDesktop + "Zorblax Gone.lnk"), S_OK);
    ASSERT_EQ(MakeLink("e:\\Quibbit\\quibbit.exe", kDesktop + "Quibbit.lnk"), S_OK);

    // No folder list is passed, so the desktop must be searched in addition to whatever folders a
    // caller gives.
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax Sound", rda, nullptr));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Zorblax Gone", rda, nullptr));
    // A part of the link's name is enough; the sound link answers.
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax", rda, nullptr));
    // A target on a removable drive is never broken.
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Quibbit", rda, nullptr));
}

TEST_F(SoftwareOnMachine, AProgramFileByNameOrByTheMainExecutableTable) {
    Fixture()
        .File(kProgramFiles + "Tools\\Bin\\zorblax.exe", "MZ")
        .File(kProgramFiles + "Editor\\cedt.exe", "MZ")
        .File(kProgramFiles + "Docs\\frobnic.txt", "text");
    TRegistryDataAnalyzer& rda = Open();
    const auto dirs = Dirs({kProgramFiles});
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax", rda, dirs.get()));
    // The name occurs nowhere in the file's path. The match goes through the main-executable
    // table, which turns the name into a file name.
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Crimson Editor", rda, dirs.get()));
    // Only links and programs are listed.
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Frobnic", rda, dirs.get()));
    const TStringList* files = SoftwareInstalledCache1();
    ASSERT_NE(files, nullptr);
    EXPECT_NE(files->IndexOf(kProgramFiles + "Tools\\Bin\\zorblax.exe"), -1);
    EXPECT_EQ(files->IndexOf(kProgramFiles + "Docs\\frobnic.txt"), -1);
}

// Levels count from the folder that bears the name. For Wumpus, near.dat lies in folder 5, the
// fifth level, and counts; for Frobnic, deep.dat lies in folder 6 and is out of reach. The two
// paths hold the limit from both sides.
TEST_F(SoftwareOnMachine, AFolderOfTheNameCountsWhenItHoldsAFileWithinFiveLevels) {
    Fixture()
        .File(kProgramFiles + "Zorblax Suite\\data\\a.dat", "x")
        .Folder(kProgramFiles + "Quibbit\\empty\\")
        .File(kProgramFiles + "Frobnic\\1\\2\\3\\4\\5\\6\\deep.dat", "x")
        .File(kProgramFiles + "Wumpus\\1\\2\\3\\4\\5\\near.dat", "x");
    TRegistryDataAnalyzer& rda = Open();
    const auto dirs = Dirs({kProgramFiles});
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax", rda, dirs.get()));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Quibbit", rda, dirs.get()));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Frobnic", rda, dirs.get()));
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Wumpus", rda, dirs.get()));
    const TStringList* folders = SoftwareInstalledCache2();
    ASSERT_NE(folders, nullptr);
    // Nested folders are listed too, as full paths with a closing backslash; a lookup without that
    // backslash would miss.
    EXPECT_NE(folders->IndexOf(kProgramFiles + "Zorblax Suite\\data\\"), -1);
}

// The key is longer than the name asked for, and key names have to match whole, so the yes can
// only come from the other names tried for it.
TEST_F(SoftwareOnMachine, AcrobatIsPresentWhenOneOfItsOtherNamesIs) {
    Fixture().Key("HKLM\\Software\\Acrobat Reader");
    TRegistryDataAnalyzer& rda = Open();
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Acrobat", rda, nullptr));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Acrobatix", rda, nullptr));
}

TEST_F(SoftwareOnMachine, AcrobatWithoutItsOtherNamesIsAbsent) {
    Fixture().Key("HKLM\\Software\\Reader");
    TRegistryDataAnalyzer& rda = Open();
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Acrobat", rda, nullptr));
}

TEST_F(SoftwareOnMachine, TheFirstCallsFoldersAndStateServeTheWholeRun) {
    Fixture()
        .File("C:\\First\\zorblax.exe", "MZ")
        .File("C:\\Second\\quibbit.exe", "MZ");
    TRegistryDataAnalyzer& rda = Open();
    const auto first = Dirs({"C:\\First\\"});
    const auto second = Dirs({"C:\\Second\\"});
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax", rda, first.get()));
    // The second folder list is never read: the lists were made from the first.
    EXPECT_FALSE(IsSoftwareInstalledToSystem("Quibbit", rda, second.get()));
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Zorblax", rda, nullptr));
    // Three questions have been asked, one of them answered no, and each list was still built
    // once. A miss does not trigger a rebuild, nor does a different folder list.
    const TSoftwareCachesBuilds builds = SoftwareCachesBuilds();
    EXPECT_EQ(builds.KeysCache, 1);
    EXPECT_EQ(builds.InstalledCache1, 1);
    EXPECT_EQ(builds.InstalledCache2, 1);

    // Released, the next call builds from its own folders.
    ReleaseSoftwareCaches();
    EXPECT_TRUE(IsSoftwareInstalledToSystem("Quibbit", rda, second.get()));
}

// An empty string is contained in every string, so a plain substring search would find it in the
// files and folders set up here. A name made of blanks needs the same guard.
TEST_F(SoftwareOnMachine, AnEmptyNameIsNeverInstalled) {
    Fixture().File("C:\\First\\zorblax.exe", "MZ").Folder("C:\\First\\Sub\\More").File("C:\\First\\Sub\\a.txt");
    TRegistryDataAnalyzer& rda = Open();
    const auto dirs = Dirs({"C:\\First\\"});
    EXPECT_FALSE(IsSoftwareInstalledToSystem(QString(), rda, dirs.get()));
    EXPECT_FALSE(IsSoftwareInstalledToSystem("  ", rda, dirs.get()));
}

// ---- IsBrokenShortcut -----------------------------------------------------------------------------

TEST_F(SoftwareOnMachine, BrokenShortcutOnlyForAMissingTargetOnAFixedDrive) {
    Fixture()
        .File("C:\\Apps\\app.exe", "MZ")
        .Folder("C:\\Apps\\Folder")
        .Folder("C:\\Links")
        .File("C:\\Links\\garbage.lnk", "not a link")
        .Drive('e', 2 /* DRIVE_REMOVABLE */);
    TRegistryDataAnalyzer& rda = Open();
    struct TCase {
        const char* Why;
        QString Target;
        // Letters of the drives that count as fixed, without colons. The same missing file on C:
        // is broken when this is "c" and not broken when it is "d".
        QString FixedDrives;
        bool Expected;
    };
    // The network path and the relative path both lack a drive letter but part ways: the first is
    // not called broken, the second is. The target of 2,000 characters is far beyond the classic
    // Windows path limit of 260 and must still get a plain answer.
    const TCase cases[] = {
        {"an existing file", "C:\\Apps\\app.exe", "c", false},
        {"an existing folder", "C:\\Apps\\Folder", "c", false},
        {"a missing file on a fixed drive", "C:\\Apps\\gone.exe", "c", true},
        {"the drive letters compared in any case", "C:\\Apps\\gone.exe", "C", true},
        {"a missing file on a drive not listed as fixed", "C:\\Apps\\gone.exe", "d", false},
        {"a missing file on a removable drive", "e:\\Apps\\gone.exe", "c", false},
        {"a network path", "\\\\server\\share\\gone.exe", "c", false},
        {"no drive letter", "Apps\\gone.exe", "c", true},
        {"a target of 2,000 characters", "C:\\" + QString(2000, u'a') + ".exe", "c", true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString link = QStringLiteral("C:\\Links\\case%1.lnk").arg(++n);
        ASSERT_EQ(MakeLink(c.Target, link), S_OK) << c.Why;
        EXPECT_EQ(IsBrokenShortcut(link, c.FixedDrives, rda), c.Expected) << c.Why;
    }
    // A link that cannot be read names no target: nothing to call broken.
    EXPECT_FALSE(IsBrokenShortcut("C:\\Links\\garbage.lnk", "c", rda));
    EXPECT_FALSE(IsBrokenShortcut("C:\\Links\\missing.lnk", "c", rda));
}

// ---- IsSoftwaresFileExtension ---------------------------------------------------------------------

TEST_F(SoftwareOnMachine, FileTypeValuesThatNameTheSoftware) {
    const QString base = QStringLiteral("HKEY_CLASSES_ROOT\\");
    // Each key holds one value that can match in one way. An empty value name means the key's
    // default value, .zd4 uses a named one, and the ZorbFile command lies three keys down.
    Fixture()
        .Value("HKCR\\.zd1", "", "Zorblax.Document")
        .Value("HKCR\\.zd2", "", "ZBfile")
        .Value("HKCR\\.zd3", "", "Zorblax rundll helper")
        .Value("HKCR\\.zd4", "Open", "C:\\Apps\\zorb.exe \"%1\"")
        .Value("HKCR\\.zd5", "", "rundll32 C:\\Apps\\zorb.exe,Run")
        .Value("HKCR\\.zd6", "", "explorer.exe /select,zorb.exe")
        .Value("HKCR\\.zd7", "", "Other.Document")
        .Value("HKCR\\ZorbFile\\shell\\open\\command", "", "\"C:\\Apps\\zorb.exe\" \"%1\"")
        .Value("HKCR\\.zd8", "", "The Zorblax viewer");
    // The function takes no analyzer, so the result is dropped, but the machine has to be open for
    // its registry to be read.
    Open();
    struct TCase {
        const char* Why;
        QString Key;
        // Sw1 allows a search for the long name inside a value, Sw2 the same for the short name.
        // The program's file name is searched for even with both off, as the .zd4 case shows.
        bool Sw1, Sw2;
        int Level;
        bool Expected;
    };
    const TCase cases[] = {
        {"name + .document", ".zd1", true, false, 2, true},
        {"short name + file", ".zd2", false, true, 2, true},
        {"short name not searched", ".zd2", false, false, 2, false},
        {"begins with the name at level 3", ".zd3", true, false, 3, true},
        {"the same below level 3: rundll refuses", ".zd3", true, false, 2, false},
        {"the main executable", ".zd4", false, false, 2, true},
        {"rundll refuses the main executable", ".zd5", false, false, 2, false},
        {"explorer.exe refuses it", ".zd6", false, false, 2, false},
        {"another program", ".zd7", true, true, 3, false},
        {"a value below the key", "ZorbFile", false, false, 2, true},
        {"the name inside a value", ".zd8", true, false, 2, true},
        {"the name inside a value, not searched", ".zd8", false, false, 2, false},
        {"a missing key", ".zd9", true, true, 3, false},
        {"a trailing backslash given", ".zd1\\", true, false, 2, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsSoftwaresFileExtension(base + c.Key, "zorb.exe", "Zorblax", "ZB", c.Sw1, c.Sw2, c.Level),
                  c.Expected)
            << c.Why;
    EXPECT_FALSE(IsSoftwaresFileExtension(QString(), "zorb.exe", "Zorblax", "ZB", true, true, 3));
    // Empty names name nothing, not every empty or any value.
    EXPECT_FALSE(IsSoftwaresFileExtension(base + ".zd7", QString(), QString(), QString(), true, true, 3));
}

TEST_F(SoftwareOnMachine, ADeepKeyTreeGivesAPlainAnswer) {
    // Sixty levels fit the accessor's longest path; a tree twice as deep goes
    // on below what any accessor opens.
    QString deep = QStringLiteral("HKCR\\DeepFile"), deeper = QStringLiteral("HKCR\\DeeperFile");
    // Zero padding gives each level the same length: 60 levels of 4 characters add 240 to the
    // first path, 120 levels of 5 add 600 to the second.
    for (int i = 0; i < 60; ++i) deep += QStringLiteral("\\k%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 120; ++i) deeper += QStringLiteral("\\k%1").arg(i, 3, 10, QLatin1Char('0'));
    Fixture().Value(deep, "", "zorb.exe").Key("HKCR\\DeepFile\\other\\k\\k\\k").Value(deeper, "", "zorb.exe");
    Open();
    EXPECT_TRUE(IsSoftwaresFileExtension("HKEY_CLASSES_ROOT\\DeepFile", "zorb.exe", "", "", false, false, 2));
    EXPECT_FALSE(IsSoftwaresFileExtension("HKEY_CLASSES_ROOT\\DeepFile", "quib.exe", "", "", false, false, 2));
    // The value does exist at the bottom, so this no shows that the walk ends quietly where keys
    // can no longer be opened.
    EXPECT_FALSE(IsSoftwaresFileExtension("HKEY_CLASSES_ROOT\\DeeperFile", "zorb.exe", "", "", false, false, 2));
}

// ---- BuildSoftwareKeysCache ---------------------------------------------------------------------

TEST_F(SoftwareOnMachine, TheKeysCacheHoldsNamesAndTwoLevelsOfPaths) {
    // Both hives feed one list. Vendor and UserTool are the first level below Software, App and
    // Sub the second, and Deeper is the third, which must stay out.
    Fixture()
        .Key("HKLM\\Software\\Vendor\\App\\Deeper")
        .Key("HKCU\\Software\\UserTool\\Sub");
    Open();
    EXPECT_EQ(SoftwareKeysCache(), nullptr);
    BuildSoftwareKeysCache();
    const TStringList* keys = SoftwareKeysCache();
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->Sorted());
    int index = 0;
    EXPECT_TRUE(keys->Find("vendor", index));
    EXPECT_TRUE(keys->Find("UserTool", index));
    EXPECT_FALSE(keys->Find("App", index));
    bool levelOne = false, levelTwo = false, levelThree = false;
    for (int i = 0; i < keys->Count(); ++i) {
        const QString& line = keys->Strings(i);
        // The leading backslash keeps the bare name Vendor from passing as a path. The line must
        // also lack App, because the longer path contains the shorter one.
        levelOne |= line.contains(QStringLiteral("\\Vendor"), Qt::CaseInsensitive) && !line.contains("App");
        levelTwo |= line.contains(QStringLiteral("\\Vendor\\App"), Qt::CaseInsensitive) && !line.contains("Deeper");
        levelThree |= line.contains(QStringLiteral("Deeper"));
    }
    EXPECT_TRUE(levelOne);
    EXPECT_TRUE(levelTwo);
    EXPECT_FALSE(levelThree);
    // A second build changes nothing.
    BuildSoftwareKeysCache();
    // The same address and a count of 1 show that nothing was rebuilt, so a pointer fetched
    // earlier still holds.
    EXPECT_EQ(SoftwareKeysCache(), keys);
    EXPECT_EQ(SoftwareCachesBuilds().KeysCache, 1);
}
