// The left-over removal on small machines: the files, shortcuts, folders and
// keys a program leaves, what is kept (the wizard's folders, dangerous places,
// other programs' files, shared keys), the record texts it refuses, and its
// key spellings against the whole-list form.
#include "software/leftover_removal.h"
#include "foundation/fast_registry.h"
#include "leftover_support.h"
#include "support/shortcut.h"
#include "support/test_env.h"

namespace {

const QString kAcme = QStringLiteral("C:\\Program Files (x86)\\AcmeNote\\");
const QString kUninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

void AddFiles(TInstalledApp& App, const QStringList& Files) {
    for (const QString& file : Files) App.FileList.Add(file);
}

void MakeShortcut(const QString& File, const QString& Target) {
    QString error;
    ASSERT_TRUE(Shortcut(File, Target, QString(), QString(), &error)) << error.toStdString();
}

}  // namespace

TEST(LeftoverChecks, PathTextsTheRemovalMayWorkOn) {
    const struct {
        QString Path;
        bool Usable;
    } cases[] = {
        {"C:\\Program Files\\Acme\\a.dll", true},
        {"c:\\Program Files\\Acme\\", true},
        {"C:", false},
        {"C:\\", false},
        {"\\\\server\\share\\x", false},
        {"..\\x", false},
        {"Acme\\a.dll", false},
        {"C:\\Program Files\\..\\windows", false},
        {"C:\\Program Files\\.\\Acme", false},
        {"C:\\Acme\\\\twice", false},
        {"C:\\Acme\\*.dll", false},
        {"C:\\Acme\\a.dll:stream", false},
        {"C:/Acme/a.dll", false},
        {"C:\\" + QString(33000, u'a'), false},
        {"C:\\" + QString(250, u'a'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRemovablePathText(c.Path), c.Usable) << c.Path.left(60).toStdString();
}

TEST(LeftoverChecks, KeyTextsTheRemovalMayWorkOn) {
    const struct {
        QString Text;
        QString Key;  // empty: refused
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Acme", "HKEY_CURRENT_USER\\Software\\Acme"},
        {" HKCU\\Software\\Acme ", "HKEY_CURRENT_USER\\Software\\Acme"},
        {"HKLM\\Software\\Acme", "HKEY_LOCAL_MACHINE\\Software\\Acme"},
        {"HKEY_LOCAL_MACHINE", ""},
        {"HKEY_LOCAL_MACHINE\\", ""},
        {"HKEY_LOCAL_MACHINE\\\\ ", ""},
        {"HKLM", ""},
        {"Software\\Acme", ""},
        {"\\Software\\Acme", ""},
        {"HKEY_NOWHERE\\Software\\Acme", ""},
        {"HKEY_CURRENT_USER\\" + QString(32000, u'k'), ""},
    };
    for (const auto& c : cases) {
        QString key;
        EXPECT_EQ(RemovableRegKeyText(c.Text, key), !c.Key.isEmpty()) << c.Text.left(60).toStdString();
        EXPECT_EQ(key, c.Key) << c.Text.left(60).toStdString();
    }
}

// Empty lists: nothing for the file passes, the program folder still goes.
TEST(LeftoverRemoval, EmptyListsStillDeleteTheProgramFolder) {
    TLeftoverRun r;
    r.M.File(kAcme + "data\\settings.ini", "x").File(kAcme + "AcmeNote.log", "log");
    r.App.InstallPath = kAcme;
    r.OpenRemoval();
    EXPECT_EQ(r.Finalize(), 1);
    EXPECT_FALSE(PathExists(kAcme));
    EXPECT_TRUE(r.Logged("Deleting Remaining Files (0) ..."));
    EXPECT_TRUE(r.Logged("Deleting: " + kAcme));
    EXPECT_TRUE(r.Logged("B3 \"" + kAcme + "\" exists = True"));
    EXPECT_TRUE(PathExists("C:\\Program Files (x86)\\"));
}

// The wizard's kept folders protect with or without their trailing backslash.
TEST(LeftoverRemoval, IgnoredFoldersAndFilesAreKeptWithOrWithoutTheirBackslash) {
    for (const QString& kept : {kAcme, kAcme.chopped(1)}) {
        TLeftoverRun r;
        r.M.File(kAcme + "AcmeNote.exe", "MZ").File(kAcme + "notes.txt", "n").File("C:\\Data\\keep.db", "k");
        r.App.InstallPath = kAcme;
        r.App.ExeName = kAcme + "AcmeNote.exe";
        AddFiles(r.App, {"C:\\Data\\keep.db"});
        r.IgnoreDirs = {kept, "C:\\Data\\keep.db"};
        r.OpenRemoval();
        r.Finalize();
        EXPECT_TRUE(PathExists(kAcme + "notes.txt")) << kept.toStdString();
        EXPECT_TRUE(PathExists("C:\\Data\\keep.db")) << kept.toStdString();
        EXPECT_EQ(r.Starting("Skipped for safety!").size(), 1) << kept.toStdString();
        // The main program file is not one of the kept paths.
        EXPECT_FALSE(PathExists(kAcme + "AcmeNote.exe")) << kept.toStdString();
    }
}

// A protected file logs its skip; dangerous folders are passed over without a line.
TEST(LeftoverRemoval, ProtectedFilesLogTheirSkipAndDangerousFoldersAreSilent) {
    TLeftoverRun r;
    r.M.File("C:\\users\\user\\Documents\\letter.doc", "d").File("C:\\tools\\tool.exe", "MZ");
    r.App.InstallPath = QStringLiteral("C:\\Program Files (x86)\\");
    AddFiles(r.App, {"C:\\windows\\", "C:\\windows\\system32", "C:\\users\\user\\Documents\\",
                     "C:\\users\\user\\Documents", "C:\\tools\\tool.exe"});
    r.IgnoreDirs = {"C:\\tools\\tool.exe"};
    // Another account's desktop, which is no shell folder of this user, holding only an empty folder.
    r.OtherDesktops = {"C:\\users\\other\\Desktop\\"};
    r.M.Folder("C:\\users\\other\\Desktop\\Empty");
    AddFiles(r.App, {"C:\\users\\other\\Desktop\\"});
    r.OpenRemoval();
    r.Finalize();
    EXPECT_TRUE(PathExists("C:\\users\\other\\Desktop\\Empty\\"));
    EXPECT_TRUE(PathExists("C:\\users\\user\\Documents\\letter.doc"));
    EXPECT_TRUE(PathExists("C:\\tools\\tool.exe"));
    EXPECT_TRUE(PathExists("C:\\windows\\system32\\"));
    EXPECT_TRUE(PathExists("C:\\Program Files (x86)\\"));
    // The file pass takes entries without a backslash as files: the system
    // folder, Documents and the kept tool log their skip; the folder passes are silent.
    EXPECT_EQ(r.Starting("Skipped for safety!").size(), 3);
    EXPECT_TRUE(r.Starting("Deleting: ").isEmpty()) << r.Starting("Deleting: ").join('\n').toStdString();
}

// A folder of the work list goes with what it holds; a file's folder and
// the parents only when they hold no file.
TEST(LeftoverRemoval, FoldersStillHoldingFilesGoOnlyFromTheWorkList) {
    TLeftoverRun r;
    const QString games = QStringLiteral("C:\\Games\\Acme\\");
    r.M.File(games + "bin\\acme.dll", "MZ")
        .File(games + "cfg\\a.ini", "a")
        .File(games + "save\\other.dat", "o")
        .Folder(games + "empty\\deeper");
    AddFiles(r.App, {games + "bin\\", games + "cfg\\a.ini", games + "save\\slot1.dat", games + "empty\\x.tmp",
                     games + "bin"});
    r.OpenRemoval();
    r.Finalize();
    EXPECT_FALSE(PathExists(games + "bin\\"));
    EXPECT_FALSE(PathExists(games + "cfg\\"));
    EXPECT_FALSE(PathExists(games + "empty\\"));
    EXPECT_TRUE(PathExists(games + "save\\other.dat"));
    EXPECT_TRUE(PathExists(games));  // holds save\other.dat
    EXPECT_TRUE(r.Logged("Deleting: " + games + "cfg\\a.ini"));
    EXPECT_TRUE(r.Logged("Deleting: " + games + "cfg\\"));
    EXPECT_FALSE(r.Logged("Deleting: " + games + "save\\"));
}

// A shortcut belongs when its target is the program's file or lies in
// its folders at a backslash; FooBar's shortcut and file stay.
TEST(LeftoverRemoval, ShortcutsMatchTheProgramsFilesAndFoldersOnly) {
    TLeftoverRun r;
    const QString foo = QStringLiteral("C:\\Program Files\\Foo\\");
    const QString fooBar = QStringLiteral("C:\\Program Files\\FooBar\\bar.exe");
    r.M.File(fooBar, "MZ")
        .File("C:\\Shared\\Foo Docs Old\\old.pdf", "o")
        .File("C:\\Tools\\foo-helper.exe", "MZ")
        .File("C:\\Shared\\Foo Docs\\guide.pdf", "p");
    r.App.Name = QStringLiteral("Foo");
    r.App.InstallPath = foo;
    r.App.ExeName = foo + "foo.exe";
    r.App.UninstallerExe = QStringLiteral("C:\\Tools\\foo-uninst.exe");
    AddFiles(r.App, {"C:\\Shared\\Foo Docs", "C:\\Program Files", ""});
    r.M.Folder(kPrograms + "Foo");
    r.OpenRemoval();
    const struct {
        QString Link, Target;
        bool Goes;
        bool Refused = false;  // the safety net keeps it
    } cases[] = {
        {kDesktop + "Foo.lnk", foo + "foo.exe", true},
        {kDesktop + "Foo Help.lnk", foo + "help\\foo.chm", true},
        {kDesktop + "Uninstall Foo.lnk", "C:\\Tools\\foo-uninst.exe", true},
        {kPrograms + "Foo\\Guide.lnk", "C:\\Shared\\Foo Docs\\guide.pdf", true},
        {kDesktop + "FooBar.lnk", fooBar, false},
        {kDesktop + "Way Out.lnk", foo + "..\\FooBar\\bar.exe", false},
        {kDesktop + "Share.lnk", "\\\\server\\share\\Foo\\foo.exe", false},
        {kDesktop + "Old Docs.lnk", "C:\\Shared\\Foo Docs Old\\old.pdf", false},
        {kDesktop + "Helper.lnk", "C:\\Tools\\foo-helper.exe", false},
        {kDesktop + "Notepad.lnk", "C:\\windows\\notepad.exe", false},
    };
    for (const auto& c : cases) MakeShortcut(c.Link, c.Target);
    r.M.File(kDesktop + "Damaged.lnk", QByteArray("L\0\0\0garbage", 12));
    r.Finalize();
    for (const auto& c : cases) EXPECT_EQ(PathExists(c.Link), !c.Goes) << c.Link.toStdString();
    EXPECT_TRUE(PathExists(fooBar));
    EXPECT_TRUE(PathExists(kDesktop + "Damaged.lnk"));
    EXPECT_TRUE(r.Logged("(Filelist match)"));
    EXPECT_TRUE(r.Logged("Shortcut match! Shortcut: " + kDesktop + "Foo.lnk, Reference: " + foo + "foo.exe"));
    // The start-menu group emptied by the shortcut pass goes; the menu itself stays.
    EXPECT_FALSE(PathExists(kPrograms + "Foo\\"));
    EXPECT_TRUE(PathExists(kPrograms));
    EXPECT_TRUE(PathExists(kDesktop));
}

// Keys: a refused key logs its skip and stays; an "_is1" key leads to the
// key without it and to the Software key below the three roots.
TEST(LeftoverRemoval, KeysAreSpelledOutAndTheRefusedOnesStay) {
    TLeftoverRun r;
    const QString run =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    r.M.Value(kUninstallKey + "_is1", "DisplayName", "AcmeNote", fv64)
        .Value(kUninstallKey, "DisplayName", "AcmeNote (old)", fv64)
        .Value("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\AcmeNote\\Settings", "Theme", "dark", fv64)
        .Value("HKEY_CURRENT_USER\\Software\\AcmeNote", "LastFile", "a.txt")
        .Value("HKEY_LOCAL_MACHINE\\Software\\AcmeNoteOther", "Keep", "1", fv64)
        .Value(run, "AcmeNote", "C:\\x.exe", fv64);
    r.App.RegistryPath = kUninstallKey + "_is1";
    r.App.RegList.Add(run);
    r.OpenRemoval();
    r.Finalize();
    EXPECT_TRUE(r.Logged("Skipping registry key (" + run + ") for safety."));
    EXPECT_TRUE(ValueExists64(run, "AcmeNote"));
    for (const QString& gone : {kUninstallKey + "_is1", kUninstallKey,
                                QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\AcmeNote"),
                                QStringLiteral("HKEY_CURRENT_USER\\Software\\AcmeNote")})
        EXPECT_FALSE(KeyExists64(gone)) << gone.toStdString();
    EXPECT_TRUE(KeyExists64("HKEY_LOCAL_MACHINE\\Software\\AcmeNoteOther"));
    EXPECT_TRUE(r.Logged("Deleting key: " + kUninstallKey + "_is1"));
    const QStringList keys = r.Starting("Keys: ");
    ASSERT_EQ(keys.size(), 1);
    EXPECT_GT(keys[0].mid(6).toInt(), 6);
}

// A key the machine refuses to change stays, and the log says it was not
// deleted; its emptied publisher is not looked at.
TEST(LeftoverRemoval, AKeyTheMachineRefusesStaysAndTheLogSaysSo) {
    TLeftoverRun r;
    const QString locked = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote");
    r.M.Value(locked, "LastFile", "a.txt").Facts([](TMachineFacts& f) {
        f.ReadOnlyKeys = {QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote")};
    });
    r.App.RegList.Add(locked);
    r.OpenRemoval();
    r.Finalize();
    EXPECT_TRUE(KeyExists64(locked));
    EXPECT_TRUE(r.Logged("Deleting key: " + locked));
    EXPECT_TRUE(r.Logged(QStringLiteral("The key was not deleted (error 5): ") + locked))
        << r.Lines().join('\n').toStdString();
    EXPECT_FALSE(r.Logged("Deleting emptied publisher key: HKEY_CURRENT_USER\\Software\\Acme Labs"));
}

// A "key : value" item takes that value alone, in each spelling of its
// key; the vendor key's other values and sub-keys stay.
TEST(LeftoverRemoval, AValueItemRemovesThatValueAloneFromASharedKey) {
    TLeftoverRun r;
    const QString vendor = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs");
    r.M.Value(vendor, "LastFile", "a.txt")
        .Value(vendor, "Other", "b")
        .Value(vendor + "\\OtherProduct", "Version", "2")
        .Value("HKEY_LOCAL_MACHINE\\Software\\Acme Labs", "LastFile", "c.txt", fv64)
        .Value("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeNote", "x",
               fv64);
    r.App.RegList.Add(vendor + " : LastFile");
    r.App.RegList.Add("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : AcmeNote");
    r.App.RegList.Add("HKEY_LOCAL_MACHINE\\ : x");
    r.OpenRemoval();
    r.Finalize();
    EXPECT_FALSE(ValueExists64(vendor, "LastFile"));
    EXPECT_FALSE(ValueExists64("HKEY_LOCAL_MACHINE\\Software\\Acme Labs", "LastFile"));
    EXPECT_TRUE(ValueExists64(vendor, "Other"));
    EXPECT_TRUE(ValueExists64(vendor + "\\OtherProduct", "Version"));
    // The values of the Run key may go, as its whole key may not.
    EXPECT_FALSE(
        ValueExists64("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeNote"));
    EXPECT_TRUE(KeyExists64("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    EXPECT_TRUE(r.Logged("Keys: 0"));
}

// The twin of a runtime under the other Program Files folder is
// another program: it loses no file, and its folder goes only when empty.
TEST(LeftoverRemoval, TheTwinRuntimeUnderTheOtherProgramFolderIsIntact) {
    TLeftoverRun r;
    const QString jre64 = QStringLiteral("C:\\Program Files\\Java\\jre7\\");
    const QString jre32 = QStringLiteral("C:\\Program Files (x86)\\Java\\jre7\\");
    r.M.File(jre64 + "bin\\java.exe", "MZ")
        .File(jre64 + "lib\\rt.jar", "j")
        .File(jre32 + "bin\\java.exe", "MZ32")
        .File(jre32 + "lib\\rt.jar", "j32")
        .Folder("C:\\Program Files (x86)\\Java\\jre7-empty\\lib");
    r.App.InstallPath = jre64;
    r.App.ExeName = jre64 + "bin\\java.exe";
    AddFiles(r.App, {jre64 + "lib\\rt.jar", "C:\\Program Files\\Java\\jre7-empty\\lib\\"});
    r.OpenRemoval();
    r.Finalize();
    EXPECT_FALSE(PathExists(jre64));
    EXPECT_TRUE(PathExists(jre32 + "bin\\java.exe"));
    EXPECT_TRUE(PathExists(jre32 + "lib\\rt.jar"));
    EXPECT_FALSE(PathExists("C:\\Program Files (x86)\\Java\\jre7-empty\\lib\\"));
    EXPECT_TRUE(r.Logged("Deleting Remaining Files (6) ..."));
}

// Bad record texts: refused before anything is touched; a link loses the
// link only; what lies outside the machine stays.
TEST(LeftoverRemoval, BadRecordTextsTouchNothing) {
    TLeftoverRun r;
    r.M.File("C:\\Shared\\Data\\shared.db", "s")
        .Link(kAcme + "Data", "C:\\Shared\\Data")
        .File(kAcme + "x", "x")
        .DriveOutside('z', "host")
        .LinkOutside(kAcme + "Docs", "home-docs");
    r.M.WriteOutside("host/stuff/keep.txt", "k");
    r.M.WriteOutside("home-docs/mine.txt", "m");
    AddFiles(r.App, {"C:", "C:\\", "\\\\server\\share\\x", "..\\x", "x", "AcmeNote\\x",
                     "C:\\" + QString(33000, u'a'), "C:\\Program Files (x86)\\AcmeNote\\..\\..\\windows\\",
                     "Z:\\stuff\\", "Z:\\stuff\\keep.txt", kAcme + "Docs\\", kAcme + "Docs\\mine.txt",
                     kAcme + "Data"});
    for (const QString& key :
         {QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_CURRENT_USER\\"),
          QStringLiteral("HKEY_LOCAL_MACHINE\\ : x"), QStringLiteral("Software\\AcmeNote"),
          "HKEY_CURRENT_USER\\Software\\" + QString(32000, u'k')})
        r.App.RegList.Add(key);
    r.OpenRemoval();
    r.Reopen();
    const TMachinePicture before = Picture(r.M);
    r.Reopen();
    EXPECT_EQ(r.Finalize(), 1);
    r.Reopen();
    const TMachinePicture after = Picture(r.M);
    // The link is gone, and nothing else: its target and the outside files stay.
    const QStringList gone = Gone(before.Files, after.Files);
    ASSERT_EQ(gone.size(), 1) << gone.join('\n').toStdString();
    EXPECT_TRUE(gone[0].startsWith("/program files (x86)/acmenote/data ->")) << gone[0].toStdString();
    EXPECT_TRUE((after.Files - before.Files).isEmpty());
    EXPECT_EQ(before.Registry, after.Registry);
    EXPECT_EQ(r.M.ReadOutside("host/stuff/keep.txt"), "k");
    EXPECT_EQ(r.M.ReadOutside("home-docs/mine.txt"), "m");
    EXPECT_TRUE(PathExists("C:\\Shared\\Data\\shared.db"));
    EXPECT_TRUE(r.Logged("Keys: 0"));
}

// The incremental spelling gives the keys of the whole-list form on a long list.
TEST(LeftoverRemoval, IncrementalKeySpellingEqualsTheWholeListForm) {
    TLeftoverRun r;
    QStringList bases;
    for (int i = 0; i < 120; ++i) {
        const QString vendor = QStringLiteral("Vendor%1").arg(i % 7);
        const QString product = QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0'));
        bases << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\%1\\%2").arg(vendor, product);
        if (i % 3 == 0) {
            r.M.Key(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\%1\\%2").arg(vendor, product),
                    fv64);
            r.M.Key(QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\%2\\Sub").arg(vendor, product));
        }
        if (i % 5 == 0)
            bases
                << QStringLiteral(
                       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%1_is1")
                       .arg(product);
        if (i % 4 == 0) {
            bases << QStringLiteral("HKEY_CLASSES_ROOT\\.acme%1").arg(i, 3, 10, QLatin1Char('0'));
            r.M.Key(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\.acme%1")
                        .arg(i, 3, 10, QLatin1Char('0')),
                    fv64);
        }
        if (i % 6 == 0)
            bases << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\%1")
                         .arg(product);
    }
    r.M.Key("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Product 000", fv64);
    r.OpenRemoval();
    TRegPathExpander incremental(r.Builder.get()), whole(r.Builder.get(), true);
    for (const QString& base : bases) {
        incremental.ExpandRegPaths(base, 0);
        whole.ExpandRegPaths(base, 0);
    }
    EXPECT_GT(whole.Keys().Count(), bases.size() * 5);
    const QStringList a = incremental.Keys().ToStringList(), b = whole.Keys().ToStringList();
    QSet<QString> sa(a.begin(), a.end()), sb(b.begin(), b.end());
    EXPECT_EQ(Gone(sa, sb), QStringList());
    EXPECT_EQ(Gone(sb, sa), QStringList());
    EXPECT_EQ(a, b);
}

// The whole-list form checks each spelling against every other line of the
// list as text: "Product 9" found again hides "Product 93", an existing key of
// another base. The incremental form keeps it.
TEST(LeftoverRemoval, IncrementalKeySpellingKeepsKeysTheWholeListHides) {
    TLeftoverRun r;
    const QString hidden = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\wow6432node\\Vendor\\Product 93");
    r.M.Key("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Vendor\\Product 9", fv64).Key(hidden, fv64);
    r.OpenRemoval();
    TRegPathExpander incremental(r.Builder.get()), whole(r.Builder.get(), true);
    for (const char* product : {"Product 9", "Product 93"}) {
        const QString base =
            QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor\\") + QLatin1String(product);
        incremental.ExpandRegPaths(base, 0);
        whole.ExpandRegPaths(base, 0);
    }
    const QStringList a = incremental.Keys().ToStringList(), b = whole.Keys().ToStringList();
    const QSet<QString> sa(a.begin(), a.end()), sb(b.begin(), b.end());
    EXPECT_TRUE(sa.contains(sb));
    EXPECT_TRUE(incremental.Keys().IndexOf(hidden) >= 0);
    EXPECT_EQ(whole.Keys().IndexOf(hidden), -1);
}

// The shortcut list gives each folder at most a second: a slow desktop is
// cut short, and the start menu still gets its own second.
TEST(LeftoverRemoval, TheShortcutScanGivesEachFolderASecond) {
    TLeftoverRun r;
    // Each link reads the clock at least once, 10 ms a read: 200 of them
    // cannot fit into the desktop's second however few reads a link takes.
    constexpr int kLinks = 200;
    for (int i = 0; i < kLinks; ++i) r.M.File(kDesktop + QStringLiteral("Links\\link%1.lnk").arg(i), "L");
    r.M.File(kPrograms + "Acme\\Acme.lnk", "L");
    r.OpenRemoval();
    TestClock().SetTickCountStep(10);
    r.U->BuildShortcutList();
    TestClock().SetTickCountStep(0);
    EXPECT_LT(r.U->Shortcuts().Count(), kLinks);
    EXPECT_GT(r.U->Shortcuts().Count(), 0);
    EXPECT_GE(r.U->Shortcuts().IndexOf(kPrograms + "Acme\\Acme.lnk"), 0);
    EXPECT_TRUE(r.Logged("Dir: " + kStartMenu));
    // Built once: a second call adds nothing and logs nothing.
    const int lines = r.Log.Count();
    r.U->BuildShortcutList();
    EXPECT_EQ(r.Log.Count(), lines);
}

// A publisher's key that the removal of the program's key leaves holding
// nothing goes with it, in either hive and either view; one that still holds
// another product's key or a value stays, and so do Software itself, the keys
// Windows keeps below it and the keys the safety net refuses.
TEST(LeftoverRemoval, EmptiedPublisherKeysGoAndTheOthersStay) {
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
    const QString machine = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
    const QString machine32 = machine + QStringLiteral("Wow6432Node\\");
    const struct {
        const char* Name;
        const QString& Below;  // the Software key (or its 32-bit node) the keys are named from
        const char* Removed;   // the program's key, named by its record
        const char* Checked;   // the key looked at afterwards ("": the Software key itself)
        const char* Other;     // a key of what else the machine holds (nullptr: nothing), and its value
        const char* OtherName;
        const char* OtherText;
        bool Goes;
        bool Refused = false;  // the safety net keeps it
    } cases[] = {
        {"emptied publisher", user, "Acme Labs\\AcmeNote", "Acme Labs", nullptr, "", "", true},
        {"emptied publisher of the machine", machine, "Acme Labs\\AcmeNote", "Acme Labs", nullptr, "", "",
         true},
        {"emptied publisher, 32-bit view", machine32, "Acme Labs\\AcmeNote", "Acme Labs", nullptr, "", "",
         true},
        {"publisher with an empty default", user, "Acme Labs\\AcmeNote", "Acme Labs", "Acme Labs", "", "",
         true},
        {"another product", user, "Acme Labs\\AcmeNote", "Acme Labs", "Acme Labs\\AcmePaint", "Size", "2",
         false},
        {"an empty product key", user, "Acme Labs\\AcmeNote", "Acme Labs", "Acme Labs\\AcmePaint", "", "",
         false},
        {"publisher with a value", user, "Acme Labs\\AcmeNote", "Acme Labs", "Acme Labs", "Licence", "x",
         false},
        {"publisher with a default text", user, "Acme Labs\\AcmeNote", "Acme Labs", "Acme Labs", "", "x",
         false},
        {"key directly below Software", user, "AcmeNote", "", nullptr, "", "", false},
        {"key below the 32-bit node", machine32, "AcmeNote", "", nullptr, "", "", false},
        {"key below Windows' policies", user, "Policies\\AcmeNote", "Policies", nullptr, "", "", false},
        {"refused by the safety net", user, "Local AppWizard-Generated Applications\\AcmeNote",
         "Local AppWizard-Generated Applications", nullptr, "", "", false, true},
        {"two levels below the publisher", user, "Acme Labs\\AcmeNote\\Settings", "Acme Labs", nullptr, "",
         "", false},
    };
    for (const auto& c : cases) {
        const QString removed = c.Below + QLatin1String(c.Removed);
        const QString checked = *c.Checked ? c.Below + QLatin1String(c.Checked) : c.Below.chopped(1);
        const QString other = c.Other ? c.Below + QLatin1String(c.Other) : QString();
        TLeftoverRun r;
        r.M.Value(removed, "Window", "1", fv64);
        if (c.Other) r.M.Value(other, c.OtherName, c.OtherText, fv64);
        r.App.RegList.Add(removed);
        r.OpenRemoval();
        r.Finalize();
        EXPECT_FALSE(KeyExists64(removed)) << c.Name;
        EXPECT_EQ(KeyExists64(checked), !c.Goes) << c.Name;
        EXPECT_EQ(r.Logged("Deleting emptied publisher key: " + checked), c.Goes) << c.Name;
        if (c.Other && !c.Goes) {
            EXPECT_TRUE(ValueExists64(other, c.OtherName)) << c.Name;
        }
        EXPECT_EQ(r.Logged("Skipping registry key (" + checked + ") for safety."), c.Refused) << c.Name;
        EXPECT_TRUE(KeyExists64(machine + "Microsoft")) << c.Name;
        // Saved and opened again, the machine holds the same.
        r.Reopen();
        EXPECT_EQ(KeyExists64(checked), !c.Goes) << c.Name;
    }
}
