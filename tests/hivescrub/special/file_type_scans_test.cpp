// The scans of modules 3, 4, 5, 8, 9 and 10 on small machines: file types,
// fonts, menu order, help files, application paths and "Open With", each
// read from the scan's own finding list.
#include <gtest/gtest.h>

#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "special_fixture.h"

namespace {

using S = TRegistrySpecialScanners;

const QString kProfile = QStringLiteral("C:\\users\\user");
const QString kUserPrograms = kProfile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const QString kCommonPrograms = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");

// --- Module 3 --------------------------------------------------------------

void FileTypes(TMachineFixture& M) {
    const QString machine = "HKLM\\Software\\Classes\\", user = "HKCU\\Software\\Classes\\";
    M.Value(machine + ".zzq", "", "")
        // A sound file type whose Open With list holds nothing.
        .Value(machine + ".zzr", "", "zzrfile")
        .Key(machine + ".zzr\\OpenWithList")
        .Value(machine + "zzrfile\\shell\\open\\command", "", "C:\\windows\\regedit.exe %1")
        // An Open With list that names a program is something.
        .Value(machine + ".zzs", "", "zzrfile")
        .Key(machine + ".zzs\\OpenWithList\\regedit.exe")
        .Value(user + ".zzu", "", "")
        // Never examined: by name, or as a dangerous file type anywhere.
        .Value(user + ".exe", "", "")
        .Value(user + "CLSID", "", "")
        .Value(user + ".bat", "", "")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.hta", "", "");
}

// The containers of the classes the 32-bit view keeps apart ("Interface",
// "Media Type", ...) are empty on this machine and never examined.
TEST(FileTypeScans, FileExtensionsOnA64BitMachineInEachPass) {
    TScannerMachine m(true);
    FileTypes(m.Fixture());
    m.Open();
    const QString machine = "HKEY_LOCAL_MACHINE\\Software\\Classes\\";
    const QStringList shared = {
        "141 | HKEY_CURRENT_USER\\Software\\Classes\\.zzu\\",
        "141 | " + machine + ".zzq\\",
        "301 | " + machine + ".zzr\\OpenWithList\\",
    };
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions, true), shared);
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions, false), shared);
}

// A file type the built-in lists keep under the classes root is kept under
// each base the scan looks at.
TEST(FileTypeScans, AFileTypeTheListsKeepIsKeptUnderEveryBase) {
    TScannerMachine m(true);
    m.Fixture()
        .Value("HKCU\\Software\\Classes\\.qbb", "", "")
        .Value("HKLM\\Software\\Classes\\.qbb", "", "")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.qbb", "", "")
        .Value("HKCU\\Software\\Classes\\.zzu", "", "");
    TRegistryDataAnalyzer& rda = m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssMostAggressive);
    builder.BuildLists();
    rda.SetHSILB(&builder);
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions, true),
              QStringList({"141 | HKEY_CURRENT_USER\\Software\\Classes\\.zzu\\"}));
}

TEST(FileTypeScans, FileExtensionsOnA32BitMachine) {
    TScannerMachine m(false);
    FileTypes(m.Fixture());
    m.Open();
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions),
              QStringList({"141 | HKEY_CURRENT_USER\\Software\\Classes\\.zzu\\",
                           "141 | HKEY_LOCAL_MACHINE\\Software\\Classes\\.zzq\\",
                           "301 | HKEY_LOCAL_MACHINE\\Software\\Classes\\.zzr\\OpenWithList\\"}));
}

TEST(FileTypeScans, TheMachinesWow6432NodeClassesAreSpelledOnceAsThe64BitViewHasThem) {
    TScannerMachine m(true);
    m.Fixture().Value("HKLM\\Software\\Wow6432Node\\Classes\\.zzw", "", "", fv64);
    m.Open();
    const QString key = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\.zzw\\";
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions, true), QStringList({"141 | " + key}));
    EXPECT_EQ(m.Run(&S::Scan_FileExtensions, false), QStringList());
}

// A machine's sound file type is judged by its own key: a class-less per-user
// key of the same name and a key of the 32-bit side beside it are other keys,
// and neither makes the machine's type look empty in either pass.
TEST(FileTypeScans, TheMachinesSoundTypeIsJudgedByItsOwnKey) {
    struct TCase {
        const char* Why;
        bool User, Wow;
    };
    const TCase cases[] = {
        {"alone", false, false},
        {"beside a class-less per-user key", true, false},
        {"beside a key of the 32-bit side", false, true},
        {"beside both", true, true},
    };
    for (const TCase& c : cases) {
        TScannerMachine m(true);
        m.Fixture()
            .File("C:\\windows\\system32\\notepad.exe", "MZ")
            .Value("HKLM\\Software\\Classes\\.ini", "", "inifile", fv64)
            .Value("HKLM\\Software\\Classes\\inifile\\shell\\open\\command", "",
                   "%SystemRoot%\\system32\\NOTEPAD.EXE %1", fv64);
        if (c.User) m.Fixture().Value("HKCU\\Software\\Classes\\.ini\\OpenWithProgids", "inifile", "");
        if (c.Wow) m.Fixture().Key("HKLM\\Software\\Classes\\Wow6432Node\\.ini", fv64);
        m.Open();
        for (bool pass : {true, false})
            for (const QString& row : m.Run(&S::Scan_FileExtensions, pass))
                EXPECT_FALSE(row.contains("HKEY_LOCAL_MACHINE\\Software\\Classes\\.ini", Qt::CaseInsensitive))
                    << c.Why << " " << pass << ": " << row.toStdString();
    }
}

// A type whose class has a verb other than "open" (an installer's
// "install") is opened by something: no empty type. A class whose verbs
// have no command opens nothing.
TEST(FileTypeScans, ATypeWhoseClassHasAnyVerbIsNotEmpty) {
    TScannerMachine m(true);
    const QString machine = "HKLM\\Software\\Classes\\";
    m.Fixture()
        .File("C:\\windows\\system32\\rundll32.exe", "MZ")
        .Value(machine + ".zzi", "", "zzifile", fv64)
        .Value(machine + "zzifile\\shell\\install\\command", "", "C:\\windows\\system32\\rundll32.exe x,y %1",
               fv64)
        .Value(machine + ".zzk", "", "zzkfile", fv64)
        .Key(machine + "zzkfile\\shell\\print", fv64);
    m.Open();
    for (bool pass : {true, false})
        EXPECT_EQ(m.Run(&S::Scan_FileExtensions, pass),
                  QStringList({"141 | HKEY_LOCAL_MACHINE\\Software\\Classes\\.zzk\\"}))
            << pass;
}

// --- Module 4 --------------------------------------------------------------

TEST(FileTypeScans, FontsMissingFromEveryFontFolder) {
    TScannerMachine m(true);
    const QString fonts = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const QString oldFonts = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
    m.Fixture()
        .File("C:\\windows\\Fonts\\bar.ttf", "x")
        .File("C:\\windows\\baz.fon", "x")
        .File("C:\\MyFonts\\mine.ttf", "x")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Fonts",
               "C:\\MyFonts")
        .Value(fonts, "Foo (TrueType)", "foo.ttf")
        .Value(fonts, "Bar (TrueType)", "bar.ttf")
        .Value(fonts, "Baz", "baz.fon")
        // Found in one of the three folders only.
        .Value(fonts, "Mine (TrueType)", "Mine.TTF")
        // Cut after the extension; the last extension looked for wins.
        .Value(fonts, "Cut", "Cut.TTF,0")
        .Value(fonts, "Both", "both.fon.ttf")
        // No font file named: never examined; a font the system needs neither.
        .Value(fonts, "Plain", "plain.otf")
        .Value(fonts, "Arial (TrueType)", "gonearial.ttf")
        .Value(fonts, "Body Text", "ARIALBD.TTF")
        .Value(fonts, QString(255, u'n'), "long.ttf")
        .Value(fonts, QString(256, u'm'), "longer.ttf")
        .Value(oldFonts, "Old", "old.fon")
        // Found only as a font folder and the font's own name.
        .Value(fonts, "Qux", "qux.ttf")
        .File("C:\\windows\\Fonts\\Qux", "x")
        // A file named with its folder: there, or gone.
        .Value(fonts, "Full", "C:\\Elsewhere\\full.ttf")
        .File("C:\\Elsewhere\\full.ttf", "x")
        .Value(fonts, "Full Gone", "C:\\Elsewhere\\fullgone.ttf");
    m.Open();
    const auto row = [](const QString& Key, const QString& Font, const QString& File) {
        const QString key = "HKEY_LOCAL_MACHINE\\Software\\" + Key;
        return "150 | " + key + "\\ | " + Font + " | " + File + " | " + File + " | " + key + " | " + Font +
               " | 2";
    };
    // The fonts key is the same in both views; the old one is the 32-bit view's own.
    const QString nt = "Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const QStringList shared = {
        row(nt, "Both", "both.fon"),
        row(nt, "Cut", "cut.ttf"),
        row(nt, "Foo (TrueType)", "foo.ttf"),
        row(nt, "Full Gone", "c:\\elsewhere\\fullgone.ttf"),
        row(nt, QString(255, u'n'), "long.ttf"),
    };
    EXPECT_EQ(m.Run(&S::Scan_Fonts, true), shared);
    EXPECT_EQ(m.Run(&S::Scan_Fonts, false),
              shared + QStringList({row("Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Fonts", "Old",
                                        "old.fon")}));
}

// --- Module 5 --------------------------------------------------------------

// A font registered by the bare name of one of Windows' own font files is
// Windows' own, served whatever the fonts folder shows; a program's font by
// its bare name, or Windows' file name in a folder of its own, is judged.
TEST(FileTypeScans, WindowsOwnFontFilesByTheirBareNamesAreNotMissing) {
    TScannerMachine m(true);
    const QString fonts = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    m.Fixture()
        .Folder("C:\\windows\\Fonts")
        .Value(fonts, "MS Serif 8,10,12,14,18,24", "serife.fon", fv64)
        .Value(fonts, "Small Fonts", "SMALLE.FON", fv64)
        .Value(fonts, "Gone Sans (TrueType)", "gonesans.ttf", fv64)
        .Value(fonts, "Moved Serif", "C:\\Gone\\serife.fon", fv64);
    m.Open();
    QStringList names;
    for (const QString& row : m.Run(&S::Scan_Fonts, true)) names << row.section(" | ", 2, 2);
    EXPECT_EQ(names, QStringList({"Gone Sans (TrueType)", "Moved Serif"}));
}

TEST(FileTypeScans, MenuOrderEntriesOfRemovedFoldersAndEmptyOnes) {
    TScannerMachine m(true);
    const QString order = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\";
    m.Fixture()
        .Folder(kCommonPrograms + "\\Accessories")
        .Folder(kUserPrograms + "\\Tools\\Kept")
        .Folder("C:\\Elsewhere\\Linked")
        .Link(kUserPrograms + "\\Linked", "C:\\Elsewhere\\Linked")
        .Value(order + "Start Menu\\Programs\\Gone", "Order", "x")
        .Value(order + "Start Menu\\Programs\\Accessories", "Order", "x")
        .Value(order + "Start Menu\\Programs\\tools", "Order", "x")
        .Value(order + "Start Menu\\Programs\\tools\\Kept", "Order", "x")
        .Value(order + "Start Menu\\Programs\\tools\\Lost", "Order", "x")
        // A junction is no start-menu folder.
        .Value(order + "Start Menu\\Programs\\Linked", "Order", "x")
        // Only the default value and empty sub-keys: empty.
        .Value(order + "Start Menu\\Programs\\Accessories2", "", "x")
        .Key(order + "Start Menu\\Programs\\Accessories2\\Inner")
        // The other two lists report only what is empty.
        .Value(order + "Start Menu2\\Programs\\NoFolder", "Order", "x")
        .Key(order + "Start Menu2\\Programs\\Hollow")
        .Value(order + "Favorites\\Links", "Order", "x")
        .Key(order + "Favorites\\Links\\Empty");
    m.Open();
    const QString user =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\";
    const QStringList expected = {
        "180 | " + user + "Start Menu\\Programs\\Accessories2\\",
        "180 | " + user + "Start Menu\\Programs\\Gone\\",
        "180 | " + user + "Start Menu\\Programs\\Linked\\",
        "180 | " + user + "Start Menu\\Programs\\tools\\Lost\\",
        "180 | " + user + "Start Menu2\\Programs\\Hollow\\",
        "180 | " + user + "Favorites\\Links\\Empty\\",
    };
    EXPECT_EQ(m.Run(&S::Scan_MenuOrder), expected);
}

TEST(FileTypeScans, MenuOrderWithoutAnyStartMenuFolderEndsAtOnce) {
    TScannerMachine m(true);
    m.Fixture()
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Programs",
               "C:\\Nowhere\\Programs")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
               "Common Programs", "C:\\Nowhere\\Common")
        .Key("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Favorites\\Empty");
    m.Open();
    EXPECT_EQ(m.Run(&S::Scan_MenuOrder), QStringList());
}

// --- Module 8 --------------------------------------------------------------

TEST(FileTypeScans, HelpFilesWhoseFileIsGone) {
    TScannerMachine m(true);
    const QString help = "HKLM\\Software\\Microsoft\\Windows\\Help";
    const QString html = "HKLM\\Software\\Microsoft\\Windows\\HTML Help";
    m.Fixture()
        .File("C:\\Help\\here.hlp", "x")
        .Value(help, "gone.hlp", "C:\\Gone")
        .Value(help, "here.hlp", "C:\\Help")
        .Value(help, "moved.hlp", "C:\\Help\\")
        .Value(help, "nodata.hlp", "")
        .Value(html, "gone.chm", "C:\\Gone\\");
    m.Open();
    const auto row = [](const char* Key, const QString& Name, const QString& Dir) {
        const QString key = "HKEY_LOCAL_MACHINE\\" + QLatin1String(Key);
        return "170 | " + key + "\\ | " + Name + " | " + Dir + " | " + Name + " | " + key + " | " + Name +
               " | 1";
    };
    const QStringList expected = {
        row("Software\\Wow6432Node\\Microsoft\\Windows\\Help", "gone.hlp", "C:\\Gone\\"),
        row("Software\\Wow6432Node\\Microsoft\\Windows\\Help", "moved.hlp", "C:\\Help\\"),
        row("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\HTML Help", "gone.chm", "C:\\Gone\\"),
    };
    EXPECT_EQ(m.Run(&S::Scan_HelpFiles), expected);
}

TEST(FileTypeScans, HelpFilesWithoutTheFirstKeyLookNoFurther) {
    TScannerMachine m(true);
    m.Fixture().Value("HKLM\\Software\\Microsoft\\Windows\\HTML Help", "gone.chm", "C:\\Gone");
    m.Open();
    EXPECT_EQ(m.Run(&S::Scan_HelpFiles), QStringList());
}

// --- Module 9 --------------------------------------------------------------

// A key is reported when one of its items names a missing file and none
// names an existing one, with the first such item's code and reference.
TEST(FileTypeScans, AppPathsTable) {
    TScannerMachine m(true);
    const QString paths = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    m.Fixture().File("C:\\Tools\\fine.exe", "MZ").File("C:\\Tools\\ext.dll", "MZ");
    struct TRow {
        const char* Name;
        const char* Default;
        const char* Path;
        const char* Cmstp;
        const char* Expected;  // code | referenced | container, or empty
    } rows[] = {
        {"gone.exe", "C:\\Gone\\gone.exe", "C:\\Gone;", nullptr, "131 | C:\\Gone\\gone.exe | "},
        {"pathonly.exe", nullptr, "C:\\GoneDir", nullptr, "132 | C:\\GoneDir\\ | Path"},
        {"cmstp.exe", nullptr, nullptr, "C:\\Gone\\cm.dll", "133 | C:\\Gone\\cm.dll | CmstpExtensionDll"},
        // The program is gone, its folder is not: the key still points somewhere.
        {"halfway.exe", "C:\\Gone\\h.exe", "C:\\Tools", nullptr, nullptr},
        // The folder exists without the program file itself.
        {"named.exe", nullptr, "C:\\Tools\\", nullptr, nullptr},
        {"fine.exe", "C:\\Tools\\fine.exe", nullptr, "C:\\Gone\\cm.dll", nullptr},
        {"words.exe", "hello", nullptr, nullptr, nullptr},
        {"nothing.exe", nullptr, nullptr, nullptr, nullptr},
        // Never reported by name.
        {"helper.DLL.exe", "C:\\Gone\\helper.exe", nullptr, nullptr, nullptr},
        {"WAB.EXE", "C:\\Gone\\wab.exe", nullptr, nullptr, nullptr},
        {"explorer.exe", "C:\\Gone\\explorer.exe", nullptr, nullptr, nullptr},
    };
    for (const TRow& row : rows) {
        const QString key = paths + QLatin1String(row.Name);
        m.Fixture().Key(key);
        if (row.Default) m.Fixture().Value(key, "", row.Default);
        if (row.Path) m.Fixture().Value(key, "Path", row.Path);
        if (row.Cmstp) m.Fixture().Value(key, "CmstpExtensionDll", row.Cmstp);
    }
    m.Open();
    QStringList expected;
    for (const TRow& row : rows) {
        if (!row.Expected) continue;
        // The application paths are the same in both views.
        const QString key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" +
                            QLatin1String(row.Name);
        const QStringList parts = QString(row.Expected).split(" | ");
        expected << parts[0] + " | " + key + "\\ | " + parts[1] + " | " + key + " | " + parts[2] + " | 2";
    }
    expected.sort(Qt::CaseInsensitive);
    QStringList found = m.Run(&S::Scan_AppPaths);
    found.sort(Qt::CaseInsensitive);
    EXPECT_EQ(found, expected);
}

// --- Module 10 -------------------------------------------------------------

TEST(FileTypeScans, OpenWithProgramsThatHoldNothing) {
    TScannerMachine m(true);
    const QString apps = "HKLM\\Software\\Classes\\Applications\\";
    m.Fixture()
        .Value(apps + "nothing.exe", "NoOpenWith", "")
        .Key(apps + "empty.exe")
        .Value(apps + "both.exe", "NoOpenWith", "")
        .Value(apps + "both.exe", "FriendlyAppName", "Both")
        .Value(apps + "named.exe", "FriendlyAppName", "Named")
        .Key(apps + "branch.exe\\shell")
        .Key(apps + "regedit.exe")
        .Key(apps + "Helper.DLL")
        .Key(apps + "panel.cpl");
    m.Open();
    const QString key = "HKEY_CLASSES_ROOT\\Applications\\";
    const QStringList expected = {"190 | " + key + "empty.exe\\", "190 | " + key + "nothing.exe\\"};
    EXPECT_EQ(m.Run(&S::Scan_OpenWith, true), expected);
    EXPECT_EQ(m.Run(&S::Scan_OpenWith, false), expected);
}

// --- All scans ---------------------------------------------------------------

TEST(FileTypeScans, NoBaseKeyNoFinding) {
    for (bool win64 : {true, false}) {
        TScannerMachine m(win64);
        m.Open();
        for (bool pass : {true, false})
            EXPECT_EQ(m.Run({&S::Scan_FileExtensions, &S::Scan_Fonts, &S::Scan_MenuOrder, &S::Scan_HelpFiles,
                             &S::Scan_AppPaths, &S::Scan_OpenWith},
                            pass && win64),
                      QStringList())
                << win64 << pass;
    }
}

}  // namespace
