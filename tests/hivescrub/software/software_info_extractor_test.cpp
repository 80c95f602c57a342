// The software registry-data extractor on small fixture machines: the search
// level, each place search on the smallest machine that shows it, the
// ownership test and its listing cache, the meta database, the filters at the
// end of a listing and the time limit on the virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "hivescrub/software_info_extractor.h"
#include "platform/clock.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

QStringList Sorted(QStringList List) {
    List.sort(Qt::CaseInsensitive);
    return List;
}

// A fixture machine (Windows 7, 64-bit) and an extractor on it.
class TExtractorMachine {
public:
    TMachineFixture& Fixture() { return FMachine.Fixture(); }
    TSoftwareInfoExtractor& Open() {
        FMachine.Open();
        return Extractor;
    }
    TDetectedMachine FMachine;
    TSoftwareInfoExtractor Extractor;
};

// The platform clock for one scope, moved on by the test.
class TTestClock {
public:
    TTestClock() { SetPlatformClock(&Clock); }
    ~TTestClock() { SetPlatformClock(&TestClock()); }
    TVirtualClock Clock;
};

const QString kMetaDB = QStringLiteral("C:\\Program Files\\Vexlo\\Settings\\MetaDB.xdat");

// Seals an INI text the way the program's meta database is sealed.
void SealMetaDB(TMachineFixture& Fixture, const QString& IniText, const QString& Password) {
    Fixture.Folder(QStringLiteral("C:\\Program Files\\Vexlo\\Settings"));
    TFastIniFileEx store;
    // The store reads its own text form back from a plain file first.
    const QString plain = QStringLiteral("C:\\Program Files\\Vexlo\\Settings\\plain.ini");
    Fixture.File(plain, IniText.toUtf8());
    ASSERT_EQ(store.LoadFromFile(plain, QString()), 0);
    ASSERT_EQ(store.SaveToFile(kMetaDB, Password, true), 0);
}

}  // namespace

TEST(SoftwareInfoExtractor, StartsWithoutLimitDatabaseOrPublisher) {
    TSoftwareInfoExtractor x;
    EXPECT_EQ(x.L_Misc_3(), "[Unknown]");
    EXPECT_EQ(x.MaxExecutionTime(), 0u);
    EXPECT_EQ(x.MetaDBFilename(), "");
    EXPECT_EQ(x.CachedKeyCount(), 0);
    EXPECT_FALSE(x.IsTimeout());
}

TEST(SoftwareInfoExtractor, SearchLevelByLengthAndName) {
    struct TCase {
        QString Name;
        int Level;
        const char* Why;
    };
    const TCase cases[] = {
        {"", 0, "length 0"},
        {"q", 0, "length 1"},
        {"qz", 0, "length 2"},
        {"qzx", 0, "length 3"},
        {"qzxw", 0, "length 4"},
        {"Qzxwv", 1, "length 5"},
        {"Qzxwvb", 1, "length 6"},
        {"Qzxwvbn", 1, "length 7 gives 0, but a safe name gets 1, not 2"},
        {"Qzxwvbnk", 2, "length 8"},
        {"Qzxwvbnkj", 2, "length 9"},
        {"Qzxwvbnkjh", 2, "length 10"},
        {"Qzxwvbnkjhg", 1, "length 11 gives 0, safe gives 1"},
        {"Qzxwvbnkjhgf", 3, "length 12"},
        {"Setup", 0, "a generic word of 5 letters"},
        {"Internet Explorer", 3, "a known name always gets 3, even a generic one"},
        {"mIRC", 3, "a known name of 4 letters"},
        {"Nero", 1, "short, but safe"},
    };
    for (const TCase& c : cases) EXPECT_EQ(TSoftwareInfoExtractor::GetSearchLevel(c.Name), c.Level) << c.Why;
}

TEST(SoftwareInfoExtractor, AnEmptyNameListsNothing) {
    TExtractorMachine m;
    m.Fixture().Key("HKCU\\Software\\Microsoft");
    TSoftwareInfoExtractor& x = m.Open();
    int reports = 0;
    x.OnProgress = [&](TSoftwareInfoExtractor*, int) { ++reports; };
    const auto lines = x.ListSoftwaresRegData("Acme", "", "C:\\Acme", "acme.exe");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->Count(), 0);
    EXPECT_EQ(reports, 1) << "only the start is reported";
    EXPECT_EQ(x.CachedKeyCount(), 0);
}

// Each place search on the smallest machine that shows it: what it adds, and
// a near miss beside it that it must pass over.
TEST(SoftwareInfoExtractor, EachPlaceSearchOnItsSmallestMachine) {
    using TSearch = std::function<void(TSoftwareInfoExtractor&, TStringList&)>;
    using TSetUp = std::function<void(TMachineFixture&)>;
    struct TCase {
        const char* Search;
        TSetUp SetUp;
        TSearch Run;
        QStringList Expected;  // sorted, ignoring case
    };
    const QString users = "HKEY_USERS\\S-1-5-21-7-7-7-1001\\Software\\";
    const QString arp = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
    const QString arpLong =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
    const TCase cases[] = {
        {"AnalyzeHKEY_Users",
         [&](TMachineFixture& f) {
             f.Value(users + "Zorbix", "A", "1");
             f.Value(users + "Vendor\\Zorbix.exe", "A", "1");
             f.Value(users + "Vendor\\Deeper\\Zorbix", "A", "1");  // below depth 1
             f.Value(users + "Other", "A", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_Users(r, "Zorbix"); },
         {users + "Vendor\\Zorbix.exe", users + "Zorbix"}},
        {"AnalyzeHKEY_ClassesRoot",
         [](TMachineFixture& f) {
             f.Value("HKCR\\*\\shellex\\ContextMenuHandlers\\Zorbix", "", "{1}");
             f.Value("HKCR\\Applications\\zb.exe\\shell", "FriendlyAppName", "Zorbix Studio Viewer");
             f.Value("HKCR\\Applications\\zb.exe\\shell\\open\\command", "", "zb.exe %1");
             f.Value("HKCR\\Applications\\other.exe\\shell", "FriendlyAppName", "Other Viewer");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_ClassesRoot(r, "Zorbix Studio", 3); },
         {"HKEY_CLASSES_ROOT\\Applications\\zb.exe\\", "HKEY_CLASSES_ROOT\\Applications\\zb.exe\\shell\\",
          "HKEY_CLASSES_ROOT\\Applications\\zb.exe\\shell\\open\\",
          "HKEY_CLASSES_ROOT\\Applications\\zb.exe\\shell\\open\\command\\"}},
        {"AnalyzeHKEY_ClassesRoot, depth",
         [](TMachineFixture& f) {
             f.Value("HKCR\\*\\shellex\\ContextMenuHandlers\\Zorbix", "", "{1}");
             f.Value("HKCR\\classes\\a\\b\\Zorbix", "", "x");  // depth 2 reaches a\b, not below
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_ClassesRoot(r, "Zorbix", 1); },
         {"HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Zorbix"}},
        {"AnalyzeShellExtensions",
         [](TMachineFixture& f) {
             f.Value("HKCR\\ZorbixShell", "", "Zorbix shell extension");
             f.Value("HKCR\\ZorbixShell", "Zorbix", "Zorbix");
             f.Value("HKCR\\ZorbixOther", "", "Something else");
             f.Value("HKCR\\ZorbixOther", "A", "B");
             f.Value("HKCR\\ZorbixOther", "C", "D");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeShellExtensions(r, "", "Zorbix"); },
         {"HKEY_CLASSES_ROOT\\ZorbixShell"}},
        {"AnalyzeHKEY_LocalMachine",
         [&](TMachineFixture& f) {
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zorbix", "", "C:\\z.exe");
             f.Value(arp + "Zorbix Studio Pro", "SlowInfoCache", "1");
             f.Value(arp + "Other", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_LocalMachine(r, "Zorbix", 3); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zorbix\\",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\"
          "Zorbix Studio Pro\\"}},
        {"AnalyzeHKEY_LocalMachine, level 2 needs the whole name",
         [&](TMachineFixture& f) {
             f.Value(arp + "Zorbix Studio Pro", "SlowInfoCache", "1");
             f.Value(arp + "zorbix", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_LocalMachine(r, "Zorbix", 2); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\"
          "zorbix\\"}},
        {"AnalyzeHKEY_CurrentUser",
         [](TMachineFixture& f) {
             f.Value("HKCU\\Software\\Zorbix\\Options", "A", "1");
             f.Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorbix", "A", "1");
             f.Value("HKCU\\Software\\ZorbixOther", "A", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_CurrentUser(r, "Zorbix"); },
         {"HKEY_CURRENT_USER\\Software\\Zorbix\\", "HKEY_CURRENT_USER\\Software\\Zorbix\\Options\\",
          "HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\uninstall\\Zorbix\\"}},
        {"AnalyzeSoundEffects",
         [](TMachineFixture& f) {
             f.Value("HKCU\\AppEvents\\EventLabels\\ZorbixDone", "", "Done");
             f.Value("HKCU\\AppEvents\\EventLabels\\MyZorbix", "", "Done");
             f.Value("HKCU\\AppEvents\\Schemes\\Apps\\Zorbix\\Done", "", "x");
             f.Value("HKCU\\AppEvents\\Schemes\\Apps\\ZorbixPro", "", "x");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeSoundEffects(r, "Zorbix"); },
         {"HKEY_CURRENT_USER\\AppEvents\\EventLabels\\ZorbixDone\\",
          "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Zorbix\\",
          "HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\Zorbix\\Done\\"}},
        {"AnalyzeTwain",
         [](TMachineFixture& f) {
             const QString k = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered "
                               "Applications";
             f.Value(k, "Scan", "Zorbix Scanner");
             f.Value(k, "Other", "Other Scanner");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeTwain(r, "Zorbix", 3); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered "
          "Applications : Scan"}},
        {"AnalyzeMUICache",
         [](TMachineFixture& f) {
             const QString k = "HKCU\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache";
             f.Value(k, "zorbix.exe", "Something");
             f.Value(k, "C:\\z\\zz.exe", "Zorbix");
             f.Value(k, "@zorbix.dll,-1", "Zorbix");
             f.Value(k, "C:\\o\\o.exe", "Other");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeMUICache(r, "zorbix.exe", "Zorbix", false); },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache : C:\\z\\zz.exe",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache : zorbix.exe"}},
        {"AnalyzeOpenWithMenu",
         [](TMachineFixture& f) {
             f.Value("HKCR\\Applications\\zorbix.exe\\Shell\\open\\command", "", "zorbix.exe %1");
             f.Value("HKCR\\Applications\\zb2.exe\\Shell", "FriendlyCache", "C:\\Z\\Zorbix.exe");
             f.Value("HKCR\\Applications\\other.exe\\Shell\\open\\command", "", "other.exe %1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeOpenWithMenu(r, "C:\\Z\\zorbix.exe"); },
         {"HKEY_CLASSES_ROOT\\Applications\\zb2.exe\\Shell",
          "HKEY_CLASSES_ROOT\\Applications\\zorbix.exe\\Shell"}},
        {"AnalyzeARPCache",
         [&](TMachineFixture& f) {
             f.Value(arp + "zorbix.exe", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix", "SlowInfoCache", "1");
             f.Value(arp + "{Zorbix}", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix Tools", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeARPCache(r, "zorbix.exe", "Zorbix", false); },
         {arpLong + "Zorbix\\", arpLong + "zorbix.exe\\"}},
        {"AnalyzeARPCache, partial",
         [&](TMachineFixture& f) {
             f.Value(arp + "{Zorbix}", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix Tools", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeARPCache(r, "", "Zorbix", true); },
         {arpLong + "Zorbix Tools\\"}},
        {"AnalyzeCreateNewMenu",
         [](TMachineFixture& f) {
             const QString k =
                 "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew";
             f.Value(k, "Zorbix Document", "1");
             f.Value(k, "Acme Zorbix Sheet", "1");
             f.Value(k, "My Zorbix", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeCreateNewMenu(r, "Acme", "Zorbix"); },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\"
          "ShellNew\\ : Acme Zorbix Sheet",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\"
          "ShellNew\\ : Zorbix Document"}},
        {"AnalyzeApprovedShellExtensions",
         [](TMachineFixture& f) {
             const QString k = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
             f.Value(k, "{11111111-2222-3333-4444-555555555555}", "Zorbix Shell Menu");
             f.Value(k, "{99999999-2222-3333-4444-555555555555}", "Other Menu");
             f.Value("HKCR\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", "", "zsm.dll");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeApprovedShellExtensions(r, "Zorbix"); },
         {"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\",
          "HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32\\",
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved\\ : "
          "{11111111-2222-3333-4444-555555555555}"}},
        {"AnalyzeRunKeys",
         [](TMachineFixture& f) {
             f.Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Zorbix Studio Tray", "z.exe");
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", "zorbix studio",
                     "z.exe");
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Other", "o.exe");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeRunKeys(r, "Zorbix Studio", 3); },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : Zorbix Studio Tray",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce : zorbix studio"}},
        {"AnalyzeFileExtensions",
         [](TMachineFixture& f) {
             f.Value("HKCR\\.zbx", "", "C:\\Zorbix\\zorbix.exe \"%1\"");
             f.Value("HKCR\\.abc\\OpenWithList\\zorbix.exe", "", "");
             f.Value("HKCR\\.def\\shellex\\ContextMenuHandlers\\Zorbix", "", "{1}");
             f.Value("HKCR\\.ghi\\shellex\\DragDropHandlers\\Zorbix", "", "{2}");
             f.Value("HKCR\\.txt", "", "txtfile");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeFileExtensions(r, "zorbix.exe", "Zorbix", 1); },
         {"HKEY_CLASSES_ROOT\\.abc\\OpenWithList\\zorbix.exe\\",
          "HKEY_CLASSES_ROOT\\.def\\shellex\\ContextMenuHandlers\\Zorbix\\",
          "HKEY_CLASSES_ROOT\\.ghi\\shellex\\DragDropHandlers\\Zorbix\\", "HKEY_CLASSES_ROOT\\.zbx"}},
        {"AnalyzeFileExtensions2",
         [](TMachineFixture& f) {
             const QString k = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
             f.Value(k + ".zbx\\OpenWithList", "a", "zorbix.exe");
             f.Value(k + ".zbx\\OpenWithList", "b", "notepad.exe");
             f.Value(k + ".zbx\\OpenWithProgids", "Zorbix.Document.1", "");
             f.Value(k + ".zbx\\OpenWithProgids", "ZorbixFile", "");
             f.Value(k + ".zbx\\OpenWithProgids", "ZorbixOther", "");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeFileExtensions2(r, "Zorbix", "zorbix.exe"); },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithList : a",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithProgids : Zorbix.Document.1",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithProgids : ZorbixFile"}},
        {"AnalyzeCLSIDEntries",
         [](TMachineFixture& f) {
             f.Value("HKCR\\CLSID\\{A1}", "", "Zorbix Viewer Control");
             f.Value("HKCR\\CLSID\\{A1}\\InprocServer32", "", "zv.dll");
             f.Value("HKCR\\CLSID\\{A2}", "", "Runs zorbix.exe for you");
             f.Value("HKCR\\CLSID\\{A3}", "", "A Zorbix thing");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeCLSIDEntries(r, "zorbix.exe", "Zorbix"); },
         {"HKEY_CLASSES_ROOT\\CLSID\\{A1}\\", "HKEY_CLASSES_ROOT\\CLSID\\{A1}\\InprocServer32\\",
          "HKEY_CLASSES_ROOT\\CLSID\\{A2}\\"}},
    };
    for (const TCase& c : cases) {
        TExtractorMachine m;
        m.Fixture().User("user", "S-1-5-21-7-7-7-1001");
        c.SetUp(m.Fixture());
        TSoftwareInfoExtractor& x = m.Open();
        TStringList result;
        result.SetDuplicates(dupAccept);
        c.Run(x, result);
        EXPECT_EQ(Sorted(Lines(result)), Sorted(c.Expected)) << c.Search;
    }
}
