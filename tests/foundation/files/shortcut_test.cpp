/*
 * Writes shell links through ShortcutUnit and reads them back by three routes: the full readers of
 * Shortcut and ShortcutUnit, and the path lookup GetShortcutInfo_Path. Other links are laid down
 * as ready-made bytes, whole or cut short. A full reading goes to the file each time, while the
 * lookup keeps its first answer, so the order of writing and looking up decides what a test sees.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/shortcut.h"
#include "foundation/shortcut_unit.h"
#include "platform/files.h"
#include "platform/shell_link_fixtures.h"
#include "support/detected_machine.h"

// The path cache lives for the whole test program, as it lives for the whole
// run of the program: every test uses link names of its own.

namespace {

// Takes the length from the array type, so zero bytes inside a link do not cut it short, as they
// would if the data were read as a C string.
template <std::size_t N>
QByteArray Bytes(const unsigned char (&Data)[N]) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(N));
}

QString W(const char16_t* Text) {
    return QString::fromUtf16(Text);
}

// Makes a link with nothing but a target: the empty arguments are description, working folder,
// arguments and icon, and the icon index is 0.
HRESULT MakeLink(const QString& Target, const QString& LinkName) {
    return ShortcutUnit::CreateShellLink(QString(), Target, QString(), QString(), QString(), LinkName, 0);
}

using TReader = bool (*)(const QString&, TShortcutInfo&);
// Both readers share one signature, so a test can put the same link to each and name the failing
// one by its label.
const std::pair<const char*, TReader> kReaders[] = {{"Shortcut", &Shortcut::GetShortcutInfo},
                                                    {"ShortcutUnit", &ShortcutUnit::GetShortcutInfo}};

}  // namespace

TEST(GetShortcutInfo_Path, ReadsEachLinkOnceInAnyLetterCase) {
    TDetectedMachine m;
    m.Fixture().File("C:\\Apps\\one.exe", "MZ").File("C:\\Apps\\two.exe", "MZ").Folder("C:\\Links");
    m.Open();
    ASSERT_EQ(MakeLink("C:\\Apps\\one.exe", "C:\\Links\\Once.lnk"), S_OK);
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("C:\\Links\\Once.lnk"), QStringLiteral("C:\\Apps\\one.exe"));

    // The file now names another target, as a fresh reading shows; the cache still answers the first.
    ASSERT_EQ(MakeLink("C:\\Apps\\two.exe", "C:\\Links\\Once.lnk"), S_OK);
    TShortcutInfo info;
    ASSERT_TRUE(Shortcut::GetShortcutInfo("C:\\Links\\Once.lnk", info));
    EXPECT_EQ(info.Path, QStringLiteral("C:\\Apps\\two.exe"));
    // Another spelling of the same name gets the first answer, so letter case does not matter to
    // the cache. The answer one.exe, not two.exe, shows that the file was not read again.
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("c:\\LINKS\\once.LNK"), QStringLiteral("C:\\Apps\\one.exe"));
    EXPECT_NE(Shortcut::S_GLOBAL_PATH_CACHE.Find(QStringLiteral("c:\\links\\once.lnk")), nullptr);
}

TEST(GetShortcutInfo_Path, NamesThatAreNoLinksGiveAnEmptyTargetThatIsRemembered) {
    TDetectedMachine m;
    m.Fixture()
        .File("C:\\Apps\\app.exe", "MZ")
        .Folder("C:\\NoLinks\\Folder.lnk")
        .File("C:\\NoLinks\\notes.lnk.txt", "plain text, not a link")
        .File("C:\\NoLinks\\short.lnk", "L")
        .File("C:\\NoLinks\\cut.lnk", Bytes(kMsExampleLink).left(0x120));
    m.Open();
    // A folder, a text file, a single byte, the first 288 bytes (0x120) of a real link, and two
    // names with nothing behind them.
    const QString names[] = {"C:\\NoLinks\\Folder.lnk",  "C:\\NoLinks\\notes.lnk.txt",
                             "C:\\NoLinks\\short.lnk",   "C:\\NoLinks\\cut.lnk",
                             "C:\\NoLinks\\missing.lnk", "C:\\NoLinks\\named.txt"};
    // This first round fills the cache with empty answers.
    for (const QString& name : names)
        EXPECT_EQ(Shortcut::GetShortcutInfo_Path(name), QString()) << name.toStdString();

    // Real links in their places now; the empty answers stay.
    ASSERT_TRUE(RemoveDirectoryW("C:\\NoLinks\\Folder.lnk"));
    for (const QString& name : names) {
        ASSERT_EQ(MakeLink("C:\\Apps\\app.exe", name), S_OK) << name.toStdString();
        TShortcutInfo info;
        // The name only has to contain .lnk: notes.lnk.txt is read, while named.txt is turned down
        // although it now holds a real link.
        EXPECT_EQ(Shortcut::GetShortcutInfo(name, info), name.contains(QLatin1String(".lnk")))
            << name.toStdString();
        EXPECT_EQ(Shortcut::GetShortcutInfo_Path(name), QString()) << name.toStdString();
    }
}

TEST(GetShortcutInfo, LinkWithoutTargetAnswersFalseAndKeepsTheOtherFields) {
    TDetectedMachine m;
    m.Fixture().Folder("C:\\Empty").File("C:\\Empty\\cut.lnk", Bytes(kMsExampleLink).left(0x150));
    m.Open();
    // Gives a value to every field but the target, so a reader that copied them out despite its
    // false answer would be caught below.
    ASSERT_EQ(ShortcutUnit::CreateShellLink("Nothing here", QString(), "C:\\Work", "-a", "C:\\i.ico",
                                            "C:\\Empty\\NoTarget.lnk", 3),
              S_OK);
    for (const char* name : {"C:\\Empty\\NoTarget.lnk", "C:\\Empty\\cut.lnk"}) {
        for (const auto& [unit, read] : kReaders) {
            // Filled beforehand to show what a false answer touches: target, working folder and
            // icon path are emptied, while the other three keep what the caller had, not the -a
            // and 3 stored in the link.
            TShortcutInfo info{"old", "old", "kept", "kept", "old", 5};
            EXPECT_FALSE(read(QString::fromLatin1(name), info)) << unit << " " << name;
            EXPECT_EQ(info.Path, QString()) << unit;
            EXPECT_EQ(info.WorkDir, QString()) << unit;
            EXPECT_EQ(info.IconPath, QString()) << unit;
            EXPECT_EQ(info.Args, QStringLiteral("kept")) << unit;
            EXPECT_EQ(info.Desc, QStringLiteral("kept")) << unit;
            EXPECT_EQ(info.IconIndex, 5) << unit;
        }
    }
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("C:\\Empty\\NoTarget.lnk"), QString());
}

TEST(GetShortcutInfo, BothUnitsReadAWineLinkWhole) {
    TDetectedMachine m;
    m.Fixture().File("C:\\Wine\\full.lnk", Bytes(kWineFullLink));
    m.Open();
    for (const auto& [unit, read] : kReaders) {
        TShortcutInfo info;
        ASSERT_TRUE(read("C:\\Wine\\full.lnk", info)) << unit;
        EXPECT_EQ(info.Path, QStringLiteral("C:\\Tools\\Bin\\tool.exe")) << unit;
        EXPECT_EQ(info.WorkDir, QStringLiteral("C:\\Tools")) << unit;
        // The inner quotes and the space in Data Files must come through unchanged.
        EXPECT_EQ(info.Args, QStringLiteral("/run \"C:\\Data Files\\x.txt\" -v")) << unit;
        EXPECT_EQ(info.Desc, QStringLiteral("A tool with everything")) << unit;
        EXPECT_EQ(info.IconPath, QStringLiteral("C:\\Tools\\Icons\\tool.ico")) << unit;
        EXPECT_EQ(info.IconIndex, 3) << unit;
    }
}

TEST(CreateShortcut, EmptyIconMeansTheTargetAtIndexZeroAndItsFolderAsWorkingFolder) {
    TDetectedMachine m;
    m.Fixture().File("C:\\Program Files (x86)\\App\\Uninstall\\Uninstall.exe", "MZ");
    m.Open();
    const QString target = QStringLiteral("C:\\Program Files (x86)\\App\\Uninstall\\Uninstall.exe");
    // Begins with a space, which has to survive being written and read.
    const QString args = QStringLiteral(" /U:\"C:\\Program Files (x86)\\App\\Uninstall\\uninstall.xml\"");
    // The first two arguments make the link C:\Program Files (x86)\App\Uninstall.lnk, next to the
    // folder of the same name; the last one is the icon.
    ASSERT_TRUE(ShortcutUnit::CreateShortcut("Uninstall", "C:\\Program Files (x86)\\App", "Uninstall", target,
                                             args, QString()));
    for (const auto& [unit, read] : kReaders) {
        TShortcutInfo info;
        ASSERT_TRUE(read("C:\\Program Files (x86)\\App\\Uninstall.lnk", info)) << unit;
        EXPECT_EQ(info.Path, target) << unit;
        EXPECT_EQ(info.IconPath, target) << unit;
        EXPECT_EQ(info.IconIndex, 0) << unit;
        // Taken from the target's path, with the last separator kept.
        EXPECT_EQ(info.WorkDir, QStringLiteral("C:\\Program Files (x86)\\App\\Uninstall\\")) << unit;
        EXPECT_EQ(info.Args, args) << unit;
        EXPECT_EQ(info.Desc, QStringLiteral("Uninstall")) << unit;
    }
}

TEST(CreateShortcut, MakesOneMissingFolderLevelOnly) {
    TDetectedMachine m;
    m.Fixture().File("C:\\Apps\\app.exe", "MZ").Folder("C:\\Made");
    m.Open();
    // C:\Made exists, so only New has to be created.
    EXPECT_TRUE(ShortcutUnit::CreateShortcut("App", "C:\\Made\\New", "", "C:\\Apps\\app.exe", "", ""));
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("C:\\Made\\New\\App.lnk"), QStringLiteral("C:\\Apps\\app.exe"));
    EXPECT_FALSE(
        ShortcutUnit::CreateShortcut("App", "C:\\Made\\Two\\Levels", "", "C:\\Apps\\app.exe", "", ""));
    // Levels would need Two first; the attempt fails without leaving Two behind.
    EXPECT_EQ(GetFileAttributesW("C:\\Made\\Two"), INVALID_FILE_ATTRIBUTES);
}

TEST(CreateShortcut, AnswersFalseWhenTheLinkCannotBeWritten) {
    TDetectedMachine m;
    m.Fixture()
        .File("C:\\Apps\\app.exe", "MZ")
        .Folder("C:\\Busy\\App.lnk")
        .LinkOutside("C:\\users\\user\\Desktop", "Desktop");
    m.Open();
    // The profile's desktop leads outside the machine: nothing may be written there.
    EXPECT_FALSE(
        ShortcutUnit::CreateShortcut("App", "C:\\users\\user\\Desktop", "", "C:\\Apps\\app.exe", "", ""));
    // Looked up on the host, since a file written through the link would land there.
    EXPECT_FALSE(QFile::exists(m.Fixture().OutsidePath("Desktop/App.lnk")));
    // The lower call names the reason, where CreateShortcut above answers just false.
    EXPECT_EQ(ShortcutUnit::CreateShellLink("", "C:\\Apps\\app.exe", "", "", "",
                                            "C:\\users\\user\\Desktop\\App.lnk", 0),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // A folder holds the link's name.
    EXPECT_FALSE(ShortcutUnit::CreateShortcut("App", "C:\\Busy", "", "C:\\Apps\\app.exe", "", ""));
    // Any failure code will do here, unlike the denied access above.
    EXPECT_TRUE(FAILED(MakeLink("C:\\Apps\\app.exe", "C:\\Busy\\App.lnk")));
}

TEST(Shortcuts, NamesOutsideTheAnsiCodePageAreWrittenAndRead) {
    TDetectedMachine m;
    m.Fixture().File(W(u"C:\\Πρόγραμμα\\測試.exe"), "MZ");
    m.Open();
    const QString target = W(u"C:\\Πρόγραμμα\\測試.exe");
    const QString folder = W(u"C:\\Σύνδεσμοι");
    const QString linkName = folder + W(u"\\δοκιμή 快捷.lnk");
    ASSERT_TRUE(ShortcutUnit::CreateShortcut(W(u"δοκιμή 快捷"), folder, W(u"Ελληνικά 中文"), target,
                                             W(u"--λ"), QString()));
    // Checks the name on the host itself: a conversion through an ANSI code page could not have
    // kept both the Greek and the Chinese letters.
    EXPECT_TRUE(m.Fixture().HostExists(linkName));
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path(linkName), target);
    for (const auto& [unit, read] : kReaders) {
        TShortcutInfo info;
        ASSERT_TRUE(read(linkName, info)) << unit;
        EXPECT_EQ(info.Path, target) << unit;
        EXPECT_EQ(info.Desc, W(u"Ελληνικά 中文")) << unit;
        EXPECT_EQ(info.Args, W(u"--λ")) << unit;
        EXPECT_EQ(info.WorkDir, W(u"C:\\Πρόγραμμα\\")) << unit;
        // No icon was given, so the target takes its place here too.
        EXPECT_EQ(info.IconPath, target) << unit;
    }
}

TEST(Shortcuts, TargetLosesControlCharactersAtItsEndsOnly) {
    TDetectedMachine m;
    m.Fixture().Folder("C:\\Trim");
    m.Open();
    struct TCase {
        QString target, expected;
    };
    // The tab, U+0009, is cut off; the no-break space, U+00A0, looks like a blank but is kept.
    const TCase cases[] = {
        {QStringLiteral("C:\\Apps\\tab.exe\t"), QStringLiteral("C:\\Apps\\tab.exe")},
        {W(u"C:\\Apps\\nbsp\u00A0"), W(u"C:\\Apps\\nbsp\u00A0")},  // a character of the name
    };
    int n = 0;
    for (const TCase& c : cases) {
        // Gives t1.lnk and t2.lnk. With one name for both, the cache would answer the second case
        // with the first target.
        const QString name = QStringLiteral("C:\\Trim\\t%1.lnk").arg(++n);
        ASSERT_EQ(MakeLink(c.target, name), S_OK);
        EXPECT_EQ(Shortcut::GetShortcutInfo_Path(name), c.expected) << n;
        TShortcutInfo info;
        ASSERT_TRUE(Shortcut::GetShortcutInfo(name, info)) << n;
        EXPECT_EQ(info.Path, c.expected) << n;
    }
}

TEST(Shortcuts, InstallerLinkIsNoPlainTargetButIsRecognised) {
    TDetectedMachine m;
    m.Fixture()
        .File("C:\\Setup\\installer.lnk", Bytes(kInstallerLink))
        .File("C:\\Setup\\plain.lnk", Bytes(kWinePlainLink));
    m.Open();
    EXPECT_TRUE(Shortcut::IsInstallerShortcut("C:\\Setup\\installer.lnk"));
    EXPECT_FALSE(Shortcut::IsInstallerShortcut("C:\\Setup\\plain.lnk"));
    // A missing file gives a plain false, the same as an ordinary link.
    EXPECT_FALSE(Shortcut::IsInstallerShortcut("C:\\Setup\\missing.lnk"));
    TShortcutInfo info;
    // No target path comes out of it, so it answers like the links without a target above; only
    // IsInstallerShortcut tells the two apart.
    EXPECT_FALSE(Shortcut::GetShortcutInfo("C:\\Setup\\installer.lnk", info));
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("C:\\Setup\\installer.lnk"), QString());
    EXPECT_EQ(Shortcut::GetShortcutInfo_Path("C:\\Setup\\plain.lnk"),
              QStringLiteral("C:\\Program Files\\Plain\\plain.exe"));
}
