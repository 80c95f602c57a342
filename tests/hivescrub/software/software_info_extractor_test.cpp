// The software registry-data extractor on small fixture machines: the search
// level, each place search on the smallest machine that shows it, the
// ownership test and its listing cache, the meta database, the filters at the
// end of a listing and the time limit on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "hivescrub/software_info_extractor.h"
#include "platform/clock.h"
#include "qstring_print.h"
#include "support/detected_machine.h"
#include "support/test_env.h"

namespace {

// Runs the extractor against registries built value by value, first through its single searches
// and then through the whole listing. A test usually fills a TExtractorMachine, opens it and calls
// one search with a result list, or calls ListSoftwaresRegData, which chains the searches, the
// ownership test and the filters. Registry listings are cached inside an extractor, so tests that
// need a fresh reading make a new one. Time is driven through the virtual clock, which lets the
// limits be reached without waiting. Result lines are either a key or "key : value name".
QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

QStringList Sorted(QStringList List) {
    List.sort();
    return List;
}

// A fixture machine (Windows 7, 64-bit) and an extractor on it.
class TExtractorMachine {
public:
    TMachineFixture& Fixture() { return FMachine.Fixture(); }
    // Hands out the one extractor of this machine after opening it. Keys are put in before this
    // call; the meta database tests seal their file afterwards, as it is read when the search
    // runs.
    TSoftwareInfoExtractor& Open() {
        FMachine.Open();
        return Extractor;
    }
    // Declared before the extractor, so it is destroyed after it and the machine is still there
    // while the extractor goes.
    TDetectedMachine FMachine;
    TSoftwareInfoExtractor Extractor;
};

const QString kMetaDB = QStringLiteral("C:\\Program Files\\Vexlo\\Settings\\MetaDB.xdat");

// A meta database made from Sections (section -> sub-section -> name -> value), sealed with Password.
using TMetaDBText = std::vector<std::tuple<QString, QString, QString, QString>>;
// Writes the rows in the order given, which matters where two sections name the same software. The
// ASSERT macros need a void function and leave this helper alone, not the calling test. A
// different Password makes a file the extractor can't open.
void SealMetaDB(TMachineFixture& Fixture, const TMetaDBText& Rows,
                const QString& Password = ProtectedIniFilePassword(pifMetaDB)) {
    Fixture.Folder(QStringLiteral("C:\\Program Files\\Vexlo\\Settings"));
    TFastIniFileEx store;
    for (const auto& [section, sub, name, value] : Rows)
        ASSERT_TRUE(store.AddData(section, sub, name, value));
    ASSERT_EQ(store.SaveToFile(kMetaDB, Password, true), 0);
}

}  // namespace

TEST(SoftwareInfoExtractor, StartsWithoutLimitDatabaseOrPublisher) {
    TSoftwareInfoExtractor x;
    EXPECT_EQ(x.L_Misc_3(), "[Unknown]");
    // Zero stands for no limit: IsTimeout below stays false with it, however late the clock is.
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
    // By length alone, up to 4 letters give 0, 5 and 6 give 1, 8 to 10 give 2 and 12 gives 3.
    // Lengths 7 and 11 lie outside these bands and are lifted from 0 to 1 by the check of the
    // name. The invented names keep the word lists out of the length rows; the last rows show the
    // lists overruling the length, as with "mIRC", 4 letters and level 3.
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
    // Publisher, folder and program are all given, so it is the empty name by itself that ends the
    // listing. The result is an empty list, not a null one, and no key was read into the cache.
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
    // One row is one search: SetUp fills the registry before the machine is opened, Run makes a
    // single call, and Expected is the complete result, so an extra line fails as well as one too
    // few.
    struct TCase {
        const char* Search;
        TSetUp SetUp;
        TSearch Run;
        QStringList Expected;  // in any order
    };
    // The fixture user's own hive. What a test writes below HKCU shows up here too, which is why
    // the listing tests further down expect an HKEY_USERS line they didn't write.
    const QString users = "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\";
    const QString arp = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
    // AnalyzeARPCache spells this part SOFTWARE, while AnalyzeHKEY_LocalMachine gives Software.
    // The lines are compared with regard to case, so each row must use the spelling of its own
    // search.
    const QString arpLong =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";
    const TCase cases[] = {
        {"AnalyzeHKEY_Users",
         [&](TMachineFixture& f) {
             // Depth is counted from the Software key: Zorbix lies at 0 and Vendor\Zorbix.exe at
             // 1. The second is found although the word searched for has no ".exe".
             f.Value(users + "Zorbix", "A", "1");
             f.Value(users + "Vendor\\Zorbix.exe", "A", "1");
             f.Value(users + "Vendor\\Deeper\\Zorbix", "A", "1");  // below depth 1
             f.Value(users + "Other", "A", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_Users(r, "Zorbix"); },
         {users + "Vendor\\Zorbix.exe", users + "Zorbix"}},
        {"AnalyzeHKEY_ClassesRoot",
         [](TMachineFixture& f) {
             // The program key is called zb.exe, so it is found through the text in
             // FriendlyAppName, which holds the whole name. One hit brings in the program key and
             // the tree under it: zb.exe, shell, open and command make the four lines, each with a
             // trailing backslash.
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
             // Depth 0 already reads the direct sub-keys, as the DoAnalyzeKey test shows. Depth 2
             // therefore reaches classes\a\b\Zorbix, and one more level puts the key out of reach.
             f.Value("HKCR\\http\\Zorbix.exe", "", "x");
             f.Value("HKCR\\ftp\\a\\b\\Zorbix.dll", "", "x");
             f.Value("HKCR\\classes\\a\\b\\Zorbix", "", "x");     // depth 2 reads three levels down
             f.Value("HKCR\\classes\\a\\b\\c\\Zorbix", "", "x");  // but not four
             f.Value("HKCR\\*\\shellex\\ContextMenuHandlers\\Zorbix", "", "{1}");  // "*" is never read
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_ClassesRoot(r, "Zorbix", 1); },
         {"HKEY_CLASSES_ROOT\\classes\\a\\b\\Zorbix", "HKEY_CLASSES_ROOT\\http\\Zorbix.exe",
          "HKEY_CLASSES_ROOT\\ftp\\a\\b\\Zorbix.dll"}},
        {"AnalyzeShellExtensions",
         [](TMachineFixture& f) {
             // Both class names begin with the word, so the name doesn't settle it. The values of
             // ZorbixShell repeat the software's name, while the six names and data of ZorbixOther
             // don't hold it.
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
             // At level 3 a longer name will do in ARPCache, so "Zorbix Studio Pro" is taken for
             // "Zorbix"; the next row has the same key at level 2, where it is passed over.
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zorbix", "",
                     "C:\\z.exe");
             f.Value(arp + "Zorbix Studio Pro", "SlowInfoCache", "1");
             f.Value(arp + "Other", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_LocalMachine(r, "Zorbix", 3); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zorbix\\",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\"
          "Zorbix Studio Pro\\"}},
        {"AnalyzeHKEY_LocalMachine, level 2 needs the whole name",
         [&](TMachineFixture& f) {
             // One key gives two lines here: "zorbix" as the registry lists it and "Zorbix" as
             // built from the word. Key names ignore case, so both mean the same key. The search
             // leaves the repeat in, and FilterSoftwareEntryList removes such pairs later.
             f.Value(arp + "Zorbix Studio Pro", "SlowInfoCache", "1");
             f.Value(arp + "zorbix", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_LocalMachine(r, "Zorbix", 2); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\"
          "zorbix\\",
          // the place named by the word itself
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\"
          "Zorbix\\"}},
        {"AnalyzeHKEY_CurrentUser",
         [](TMachineFixture& f) {
             // ZorbixOther stays out because the key must have the whole name here. The uninstall
             // line comes back in lower case although the key was written in mixed case: the path
             // is the search's own text, not the registry's spelling.
             f.Value("HKCU\\Software\\Zorbix\\Options", "A", "1");
             f.Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zorbix", "A", "1");
             f.Value("HKCU\\Software\\ZorbixOther", "A", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeHKEY_CurrentUser(r, "Zorbix"); },
         {"HKEY_CURRENT_USER\\Software\\Zorbix\\", "HKEY_CURRENT_USER\\Software\\Zorbix\\Options\\",
          "HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\uninstall\\Zorbix\\"}},
        {"AnalyzeSoundEffects",
         [](TMachineFixture& f) {
             // Two rules in one search: an event label need only begin with the name, so
             // ZorbixDone is taken and MyZorbix is not, while a key below Schemes\Apps must equal
             // it, which leaves ZorbixPro out.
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
             const QString k =
                 "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered "
                 "Applications";
             // The match is on the data, "Zorbix Scanner", but the line reports the value by its
             // name, Scan. Only that value is the software's; the key is shared with other
             // programs.
             f.Value(k, "Scan", "Zorbix Scanner");
             f.Value(k, "Other", "Other Scanner");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeTwain(r, "Zorbix", 3); },
         {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered "
          "Applications : Scan"}},
        {"AnalyzeMUICache",
         [](TMachineFixture& f) {
             // A value counts if its name is the program file or its data is the software's name.
             // The entry beginning with "@" has the same data as zz.exe and is still passed over,
             // so the data doesn't decide alone.
             const QString k = "HKCU\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache";
             f.Value(k, "zorbix.exe", "Something");
             f.Value(k, "C:\\z\\zz.exe", "Zorbix");
             f.Value(k, "@zorbix.dll,-1", "Zorbix");
             f.Value(k, "C:\\o\\o.exe", "Other");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) {
             x.AnalyzeMUICache(r, "zorbix.exe", "Zorbix", false);
         },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache : C:\\z\\zz.exe",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache : zorbix.exe"}},
        {"AnalyzeOpenWithMenu",
         [](TMachineFixture& f) {
             // The search gets a full path but compares the file name with the key, which finds
             // zorbix.exe. The key zb2.exe is found through FriendlyCache, whose path differs from
             // the one given only in case.
             f.Value("HKCR\\Applications\\zorbix.exe\\Shell\\open\\command", "", "zorbix.exe %1");
             f.Value("HKCR\\Applications\\zb2.exe\\Shell", "FriendlyCache", "C:\\Z\\Zorbix.exe");
             f.Value("HKCR\\Applications\\other.exe\\Shell\\open\\command", "", "other.exe %1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeOpenWithMenu(r, "C:\\Z\\zorbix.exe"); },
         {"HKEY_CLASSES_ROOT\\Applications\\zb2.exe\\Shell",
          "HKEY_CLASSES_ROOT\\Applications\\zorbix.exe\\Shell"}},
        {"AnalyzeARPCache",
         [&](TMachineFixture& f) {
             // With the last argument false a key must equal the program file or the software
             // name; the braces and the added word are enough to rule the other two out.
             f.Value(arp + "zorbix.exe", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix", "SlowInfoCache", "1");
             f.Value(arp + "{Zorbix}", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix Tools", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) {
             x.AnalyzeARPCache(r, "zorbix.exe", "Zorbix", false);
         },
         {arpLong + "Zorbix\\", arpLong + "zorbix.exe\\"}},
        {"AnalyzeARPCache, partial",
         [&](TMachineFixture& f) {
             // With the last argument true a longer name that starts with the software's is taken,
             // but the name in braces is still passed over. The empty program name adds no lines
             // of its own.
             f.Value(arp + "{Zorbix}", "SlowInfoCache", "1");
             f.Value(arp + "Zorbix Tools", "SlowInfoCache", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeARPCache(r, "", "Zorbix", true); },
         {arpLong + "Zorbix Tools\\"}},
        {"AnalyzeCreateNewMenu",
         [](TMachineFixture& f) {
             const QString k =
                 "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\Shell"
                 "New";
             // The value name must begin with the software's name, or with the publisher followed
             // by it. "My Zorbix" has the name at its end and is left out. These lines keep a
             // backslash before " : ", which the final filter takes away.
             f.Value(k, "Zorbix Document", "1");
             f.Value(k, "Acme Zorbix Sheet", "1");
             f.Value(k, "My Zorbix", "1");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeCreateNewMenu(r, "Acme", "Zorbix"); },
         {"HKEY_CURRENT_"
          "USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\"
          "ShellNew\\ : Acme Zorbix Sheet",
          "HKEY_CURRENT_"
          "USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\"
          "ShellNew\\ : Zorbix Document"}},
        {"AnalyzeApprovedShellExtensions",
         [](TMachineFixture& f) {
             const QString k =
                 "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
             // The text names the software and the value name is its class id, so one hit leads to
             // the class: the value, the CLSID key and its InprocServer32 sub-key are all
             // reported. The class itself holds nothing but zsm.dll and is found through the id.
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
             // The names of the values are compared, not the commands: z.exe says nothing about
             // the software. Case is ignored, and at level 3 the added "Tray" does no harm.
             f.Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Zorbix Studio Tray",
                     "z.exe");
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce", "zorbix studio",
                     "z.exe");
             f.Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Other", "o.exe");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) { x.AnalyzeRunKeys(r, "Zorbix Studio", 3); },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : Zorbix Studio Tray",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce : zorbix "
          "studio"}},
        {"AnalyzeFileExtensions",
         [](TMachineFixture& f) {
             // Four ways for an extension to lead to the software: its default data, the program
             // in OpenWithList, and a handler of its name under either shellex branch. The first
             // reports the extension key as a whole; the others report just the sub-key, so an
             // extension shared with other programs isn't listed for one entry.
             f.Value("HKCR\\.zbx", "", "C:\\Zorbix\\zorbix.exe \"%1\"");
             f.Value("HKCR\\.abc\\OpenWithList\\zorbix.exe", "", "");
             f.Value("HKCR\\.def\\shellex\\ContextMenuHandlers\\Zorbix", "", "{1}");
             f.Value("HKCR\\.ghi\\shellex\\DragDropHandlers\\Zorbix", "", "{2}");
             f.Value("HKCR\\.txt", "", "txtfile");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) {
             x.AnalyzeFileExtensions(r, "zorbix.exe", "Zorbix", 1);
         },
         {"HKEY_CLASSES_ROOT\\.abc\\OpenWithList\\zorbix.exe\\",
          "HKEY_CLASSES_ROOT\\.def\\shellex\\ContextMenuHandlers\\Zorbix\\",
          "HKEY_CLASSES_ROOT\\.ghi\\shellex\\DragDropHandlers\\Zorbix\\", "HKEY_CLASSES_ROOT\\.zbx"}},
        {"AnalyzeFileExtensions2",
         [](TMachineFixture& f) {
             // In OpenWithList the data holds the program, so value "a" is reported and "b", which
             // is notepad.exe, is left. In OpenWithProgids the value name itself is tested: a
             // dotted name and "ZorbixFile" pass, but "ZorbixOther" does not, although it begins
             // with the same word.
             const QString k = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
             f.Value(k + ".zbx\\OpenWithList", "a", "zorbix.exe");
             f.Value(k + ".zbx\\OpenWithList", "b", "notepad.exe");
             f.Value(k + ".zbx\\OpenWithProgids", "Zorbix.Document.1", "");
             f.Value(k + ".zbx\\OpenWithProgids", "ZorbixFile", "");
             f.Value(k + ".zbx\\OpenWithProgids", "ZorbixOther", "");
         },
         [](TSoftwareInfoExtractor& x, TStringList& r) {
             x.AnalyzeFileExtensions2(r, "Zorbix", "zorbix.exe");
         },
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithList : a",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithProgids : Zorbix.Document.1",
          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.zbx\\"
          "OpenWithProgids : ZorbixFile"}},
        {"AnalyzeCLSIDEntries",
         [](TMachineFixture& f) {
             // A class counts if its text begins with the software's name or mentions the program
             // file anywhere. {A3} has the name in the middle and no program file, so it is passed
             // over.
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
        // A new machine for each row, so keys of an earlier row can't be found by a later search.
        TExtractorMachine m;
        c.SetUp(m.Fixture());
        TSoftwareInfoExtractor& x = m.Open();
        TStringList result;
        // Repeats are let in so that a search that adds a line twice shows up as a surplus line,
        // as the level 2 row expects of its pair.
        result.SetDuplicates(dupAccept);
        c.Run(x, result);
        // Both sides are sorted, so order is left out of the comparison, but case and trailing
        // backslashes are part of it.
        EXPECT_EQ(Sorted(Lines(result)), Sorted(c.Expected)) << c.Search;
    }
}

// Whether a key found by its name belongs to the software: hits over lines,
// the key itself counted as a line.
TEST(SoftwareInfoExtractor, OwnershipTestWeighsHitsAgainstLines) {
    struct TValue {
        QString Name, Data;
    };
    struct TCase {
        const char* Why;
        QString Software;
        std::vector<TValue> Values;
        bool Belongs;
    };
    // Numbers are padded to four digits because the listing sorts values by name; without it v10
    // would come before v2 and "early" and "late" would lose their meaning. 2,499 times 2 lines,
    // the sub-key name and the key itself make 5,000.
    std::vector<TValue> many;  // 2,499 values of 2 lines, one sub-key and the key: 5,000 lines
    for (int i = 1; i <= 2499; ++i) many.push_back({QStringLiteral("v%1").arg(i, 4, 10, QChar('0')), "d"});
    std::vector<TValue> sixEarly = many, fiveEarly = many, sixLate = many;
    // Changing the data alone leaves the count at 5,000 lines, and the six hits lie within about
    // the first dozen.
    for (int i = 0; i < 6; ++i) sixEarly[std::size_t(i)].Data = "Zorbix";
    for (int i = 0; i < 5; ++i) fiveEarly[std::size_t(i)].Data = "Zorbix";
    // Index 2492 has 4,984 lines of other values before it, far past the 2,000 lines that are
    // weighed.
    for (int i = 0; i < 6; ++i) sixLate[std::size_t(2492 + i)].Data = "Zorbix";
    // Empty data adds no line: P, Zorbix, Q and the key make the 4 lines of the first row. The
    // share needed falls as hits rise, as 1 of 4 fails but 2 of 9 passes. In the winamp row 4 hits
    // less 5 leave nothing. In the Winamp row a single mention among 7 lines is enough because the
    // software's own known name weighs 5.
    const TCase cases[] = {
        {"1 hit among 4 lines (25 %)", "Zorbix", {{"P", "Zorbix"}, {"Q", ""}}, false},
        {"2 hits among 9 lines (22 %)",
         "Zorbix",
         {{"Zorbix", "Zorbix"}, {"Q1", "w"}, {"Q2", "w"}, {"Q3", "w"}},
         true},
        {"1 hit among 3 lines (33 %)", "Zorbix", {{"P", "Zorbix"}}, true},
        {"6 hits among 5,000 lines (0.12 %)", "Zorbix", sixEarly, true},
        {"5 hits among 5,000 lines", "Zorbix", fiveEarly, false},
        {"6 hits after line 2,000 are never reached", "Zorbix", sixLate, false},
        {"a line naming another known software costs 5",
         "Zorbix",
         {{"Zorbix", "Zorbix"}, {"A", "Zorbix"}, {"B", "Zorbix"}, {"C", "winamp"}},
         false},
        {"without it, 4 hits of 7 lines",
         "Zorbix",
         {{"Zorbix", "Zorbix"}, {"A", "Zorbix"}, {"B", "Zorbix"}},
         true},
        {"the software's own known name gives 5", "Winamp", {{"A", "Winamp"}, {"B", "x"}, {"C", "y"}}, true},
        {"a key with no data has only itself", "Zorbix", {}, false},
    };
    for (const TCase& c : cases) {
        TExtractorMachine m;
        for (const TValue& v : c.Values) m.Fixture().Value("HKCR\\Qk", v.Name, v.Data);
        // The long cases get one sub-key, which brings their total to the round 5,000; a case
        // without values needs its key made here, as no value creates it.
        if (c.Values.size() > 100) m.Fixture().Key("HKCR\\Qk\\sub");
        if (c.Values.empty()) m.Fixture().Key("HKCR\\Qk");
        TSoftwareInfoExtractor& x = m.Open();
        // Every case uses the same key name, and the listing behind this call is cached by that
        // name, so the extractor has to be a new one each time.
        EXPECT_EQ(x.DoesKeyBelongToSoftware_CACHED("HKEY_CLASSES_ROOT\\Qk", c.Software), c.Belongs) << c.Why;
    }
}

TEST(SoftwareInfoExtractor, DataListingIsSortedRecursiveAndCached) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Qk", "b", "2")
        .Value("HKCU\\Software\\Qk", "a", "1")
        .DwordValue("HKCU\\Software\\Qk", "n", 7)
        .Value("HKCU\\Software\\Qk\\S", "c", "3")
        .Key("HKCU\\Software\\Qk\\T");
    TSoftwareInfoExtractor& x = m.Open();
    // Values come first, sorted by name and each followed by its data, with the number 7 as text.
    // Then come the sub-key names S and T, and after them what lies inside S. T is empty and adds
    // nothing more.
    const auto plain = x.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Qk", 0, false);
    EXPECT_EQ(Lines(*plain), QStringList({"a", "1", "b", "2", "n", "7", "S", "T", "c", "3"}));

    TSoftwareInfoExtractor y;
    // With the last argument true a value becomes "key : name" and its data is left out, while
    // sub-key names stay bare. This needs a second extractor, as the first would answer from its
    // cache.
    const auto full = y.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Qk\\", 0, true);
    EXPECT_EQ(Lines(*full),
              QStringList({"HKEY_CURRENT_USER\\Software\\Qk\\ : a", "HKEY_CURRENT_USER\\Software\\Qk\\ : b",
                           "HKEY_CURRENT_USER\\Software\\Qk\\ : n", "S", "T",
                           "HKEY_CURRENT_USER\\Software\\Qk\\S\\ : c"}));

    // The key changes; the cache, keyed without regard to case or the
    // trailing backslash, keeps what was read, whatever the other arguments.
    {
        TFastRegistry reg(false, 1);
        ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Qk", false));
        ASSERT_EQ(reg.WriteString("a0", "new"), 0);
    }
    const auto again = x.ListRegistryData_CACHED("hkey_current_user\\software\\QK\\", 5, true);
    EXPECT_EQ(Lines(*again), Lines(*plain));
    // Both spellings of the key share one entry, so the second call added none.
    EXPECT_EQ(x.CachedKeyCount(), 1);
    TSoftwareInfoExtractor z;
    // A new extractor reads the registry afresh and sees the added value as two lines, its name a0
    // and its data.
    EXPECT_EQ(z.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Qk", 0, false)->Count(),
              plain->Count() + 2);
    // A key that doesn't exist gives an empty list, so callers can use the result without a test
    // for null.
    EXPECT_EQ(z.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Gone", 0, false)->Count(), 0);
}

// The ownership listing gives up on keys once its seconds have passed; what
// it read so far is what the cache keeps.
TEST(SoftwareInfoExtractor, DataListingStopsAfterItsSeconds) {
    TExtractorMachine m;
    QString key = "HKCU\\Software\\Deep";
    for (int i = 0; i < 12; ++i) {
        key += QStringLiteral("\\K%1").arg(i);
        m.Fixture().Value(key, "v", "x");
    }
    TSoftwareInfoExtractor& x = m.Open();
    // The clock moves by 400 ms as it is read, so the 2 seconds allowed are used up after about
    // five readings, before the twelve levels are through.
    TestClock().SetTickCountStep(400);
    const auto cut = x.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Deep", 2, false);
    // Must be set back before the full listing below, which has the same 2 seconds and would
    // otherwise be cut as well.
    TestClock().SetTickCountStep(0);
    EXPECT_GT(cut->Count(), 0);
    TSoftwareInfoExtractor whole;
    const auto all = whole.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Deep", 2, false);
    // Deep itself gives K0, the levels K0 to K10 give v, x and the next name, and K11 gives v and
    // x: 1 + 33 + 2 = 36.
    EXPECT_EQ(all->Count(), 12 * 3) << "name, data and the sub-key name of each level";
    EXPECT_LT(cut->Count(), all->Count());
    // The shortened list is served again although time no longer presses; an extractor doesn't
    // complete a listing it once cut.
    EXPECT_EQ(Lines(*x.ListRegistryData_CACHED("HKEY_CURRENT_USER\\Software\\Deep", 2, false)), Lines(*cut));
}

TEST(SoftwareInfoExtractor, SubKeysNamedLooselyNeedTheOwnershipTest) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCR\\ftp\\shell\\open\\command", "", "C:\\Other\\other.exe")
        .Value("HKCR\\ftp\\shell\\open\\command", "A", "B")
        .Value("HKCR\\ftp\\Zorbix.dll", "", "x")
        .Value("HKCR\\ftp\\MyZorbixTool", "", "Zorbix")
        .Value("HKCR\\ftp\\MyZorbixTool2", "A", "B")
        .Value("HKCR\\ftp\\MyZorbixTool2", "C", "D")
        .Value("HKCR\\http\\shell", "", "Zorbix");
    TSoftwareInfoExtractor& x = m.Open();
    TStringList r;
    // MyZorbixTool and MyZorbixTool2 both hold the word inside a longer name, so their data
    // decides: the first has "Zorbix" among very few lines, the second has A, B, C and D and
    // fails. The shell key is tested too, although its name doesn't mention the software, and
    // fails on other.exe.
    x.DoAnalyzeKey(r, "HKEY_CLASSES_ROOT\\ftp", "Zorbix", 0);
    EXPECT_EQ(Sorted(Lines(r)),
              QStringList({"HKEY_CLASSES_ROOT\\ftp\\MyZorbixTool", "HKEY_CLASSES_ROOT\\ftp\\Zorbix.dll"}))
        << "a shell key of other data is passed over; the .dll is added without a test";
    TStringList s;
    // The trailing backslash of the key given isn't doubled in the result.
    x.DoAnalyzeKey(s, "HKEY_CLASSES_ROOT\\http\\", "Zorbix", 0);
    EXPECT_EQ(Lines(s), QStringList({"HKEY_CLASSES_ROOT\\http\\shell"}))
        << "a shell key whose data is the software's";
    TStringList t;
    x.DoAnalyzeKey(t, "HKEY_CLASSES_ROOT\\*", "Zorbix", 3);
    EXPECT_EQ(t.Count(), 0) << "a dangerous key is not read";
}

TEST(SoftwareInfoExtractor, ShellExtensionsOfACommonNameAddNothing) {
    // Both sides of the boundary: 49 matching classes are all listed, but with 50 the name counts
    // as too common and the search gives none of them, not just the first 49.
    for (const int keys : {49, 50}) {
        TExtractorMachine m;
        for (int i = 0; i < keys; ++i)
            m.Fixture().Value(QStringLiteral("HKCR\\Zorbix.Ext%1").arg(i), "", "Zorbix");
        TSoftwareInfoExtractor& x = m.Open();
        TStringList r;
        x.AnalyzeShellExtensions(r, "", "Zorbix");
        EXPECT_EQ(r.Count(), keys == 49 ? 49 : 0) << keys;
    }
}

TEST(SoftwareInfoExtractor, MetaDatabaseGivesTheFirstSectionsExistingKeys) {
    TExtractorMachine m;
    m.Fixture()
        .Key("HKCU\\Software\\ZorbixA")
        .Key("HKCU\\Software\\ZorbixB")
        .Key("HKCU\\Software\\ZorbixC")
        .Key("HKCU\\Software\\ZorbixD")
        .Key("HKCU\\Software\\ZorbixE");
    TSoftwareInfoExtractor& x = m.Open();
    // Section Aaa has no software name and is skipped; Bbb matches without regard to case. Its key
    // 1 isn't in the registry and is dropped without ending the reading, whereas the absent number
    // 3 does end it, so key 4 is not reached. Ccc names the same software but comes second and
    // isn't read.
    SealMetaDB(m.Fixture(), {
                                {"Aaa", "Keys", "0", "HKEY_CURRENT_USER\\Software\\ZorbixD"},  // no header
                                {"Bbb", "Header", "Software", "zorbix"},
                                {"Bbb", "Keys", "0", "HKEY_CURRENT_USER\\Software\\ZorbixA"},
                                {"Bbb", "Keys", "1", "HKEY_CURRENT_USER\\Software\\NotThere"},
                                {"Bbb", "Keys", "2", "HKEY_CURRENT_USER\\software\\zorbixb"},
                                {"Bbb", "Keys", "4", "HKEY_CURRENT_USER\\Software\\ZorbixC"},  // after a gap
                                // values the software makes are the left-over scan's, never the listing's
                                {"Bbb", "entry0", "entry", "Path"},  // without its key
                                {"Bbb", "entry1", "key", "HKEY_CURRENT_USER\\Software\\ZorbixD"},
                                {"Bbb", "entry1", "entry", "Path"},
                                {"Ccc", "Header", "Software", "Zorbix"},  // a second section of the name
                                {"Ccc", "Keys", "0", "HKEY_CURRENT_USER\\Software\\ZorbixE"},
                            });
    TStringList r;
    x.AnalyzeAppDB(r, "Zorbix");
    EXPECT_EQ(r.Count(), 0) << "no database named";
    x.SetMetaDBFilename(kMetaDB);
    x.AnalyzeAppDB(r, "Zorbix");
    // The second line has the database's spelling, not that of the key in the registry, which was
    // made as Software\ZorbixB.
    EXPECT_EQ(Lines(r),
              QStringList({"HKEY_CURRENT_USER\\Software\\ZorbixA", "HKEY_CURRENT_USER\\software\\zorbixb"}));
}

TEST(SoftwareInfoExtractor, ABadMetaDatabaseAddsNothing) {
    struct TCase {
        const char* Why;
        std::function<void(TMachineFixture&)> Make;
    };
    const TMetaDBText rows = {{"Z", "Header", "Software", "Zorbix"},
                              {"Z", "Keys", "0", "HKEY_CURRENT_USER\\Software\\ZorbixA"}};
    // Each file fails at a different point: opening, length, content, pass phrase or completeness.
    // The damaged bytes start with "1" as a sealed file does, and their length is given because
    // they contain a zero byte, where a plain C string would end.
    const TCase cases[] = {
        {"missing", [](TMachineFixture&) {}},
        {"empty", [](TMachineFixture& f) { f.File(kMetaDB, QByteArray()); }},
        {"damaged", [](TMachineFixture& f) { f.File(kMetaDB, QByteArray("1\x07garbage\x00\xff", 12)); }},
        {"another pass phrase", [&](TMachineFixture& f) { SealMetaDB(f, rows, "some other pass phrase"); }},
        {"cut short",
         [&](TMachineFixture& f) {
             SealMetaDB(f, rows);
             const QByteArray sealed = f.ReadHost(kMetaDB);
             f.File(kMetaDB, sealed.left(sealed.size() / 2));
         }},
        {"a folder", [](TMachineFixture& f) { f.Folder(kMetaDB); }},
    };
    for (const TCase& c : cases) {
        TExtractorMachine m;
        // The key exists in every case, so an empty result comes from the database and not from
        // the check that a key is there.
        m.Fixture().Key("HKCU\\Software\\ZorbixA");
        TSoftwareInfoExtractor& x = m.Open();
        c.Make(m.Fixture());
        x.SetMetaDBFilename(kMetaDB);
        TStringList r;
        x.AnalyzeAppDB(r, "Zorbix");
        EXPECT_EQ(r.Count(), 0) << c.Why;
    }
    // The same rows sealed as the program seals them do give the key.
    TExtractorMachine m;
    m.Fixture().Key("HKCU\\Software\\ZorbixA");
    TSoftwareInfoExtractor& x = m.Open();
    // The counterpart to the cases above: without it a search that never adds a line would pass
    // them all.
    SealMetaDB(m.Fixture(), rows);
    x.SetMetaDBFilename(kMetaDB);
    TStringList r;
    x.AnalyzeAppDB(r, "Zorbix");
    EXPECT_EQ(r.Count(), 1);
}

TEST(SoftwareInfoExtractor, MetaDatabaseReadsAtMostKeys0To1000) {
    TExtractorMachine m;
    TMetaDBText rows = {{"Z", "Header", "Software", "Zorbix"}};
    // 1,002 keys, numbered 0 to 1001, one more than is read. All name the same existing key, so
    // none is lost for not being in the registry.
    for (int i = 0; i <= 1001; ++i)
        rows.emplace_back("Z", "Keys", QString::number(i),
                          QStringLiteral("HKEY_CURRENT_USER\\Software\\Zorbix"));
    m.Fixture().Key("HKCU\\Software\\Zorbix");
    TSoftwareInfoExtractor& x = m.Open();
    SealMetaDB(m.Fixture(), rows);
    x.SetMetaDBFilename(kMetaDB);
    TStringList r;
    // Needed for the count: the 1,001 lines are equal and have to be kept as repeats.
    r.SetDuplicates(dupAccept);
    x.AnalyzeAppDB(r, "Zorbix");
    EXPECT_EQ(r.Count(), 1001);
}

TEST(SoftwareInfoExtractor, FilterDropsTrailingBackslashesDangerAndRepeats) {
    TStringList list;
    list.SetDuplicates(dupAccept);
    // The first three lines are one key once the backslash is cut and case ignored, and the first
    // spelling stays. The two Run lines fall together the same way, as the backslash before " : "
    // goes too. The last three are keys the cleaner keeps its hands off, among them the bare
    // Software key, which is the parent of every program's settings.
    for (const char* line :
         {"HKEY_CURRENT_USER\\Software\\Zorbix\\", "HKEY_CURRENT_USER\\Software\\Zorbix",
          "HKEY_CURRENT_USER\\software\\ZORBIX", "HKEY_CURRENT_USER\\Software\\Zorbix\\Run\\ : Tray",
          "HKEY_CURRENT_USER\\Software\\Zorbix\\Run : Tray", "HKEY_CLASSES_ROOT\\*\\",
          "HKEY_CLASSES_ROOT\\exefile\\shell : x", "HKEY_CURRENT_USER\\Software\\"})
        list.Add(QString::fromLatin1(line));
    TSoftwareInfoExtractor::FilterSoftwareEntryList(list);
    EXPECT_EQ(Lines(list), QStringList({"HKEY_CURRENT_USER\\Software\\Zorbix",
                                        "HKEY_CURRENT_USER\\Software\\Zorbix\\Run : Tray"}));
}

TEST(SoftwareInfoExtractor, LengthSortPutsTheShortestFirst) {
    TStringList list;
    for (const char* line : {"ccc", "a", "bb", "dddd"}) list.Add(QString::fromLatin1(line));
    EXPECT_LT(TSoftwareInfoExtractor::LengthSort(list, 1, 0), 0);
    EXPECT_EQ(TSoftwareInfoExtractor::LengthSort(list, 3, 3), 0);
    // This order lets FinalizeResultList judge a key before the longer ones that contain it.
    list.CustomSort(&TSoftwareInfoExtractor::LengthSort);
    EXPECT_EQ(Lines(list), QStringList({"a", "bb", "ccc", "dddd"}));
}

// A key that names another installed software goes; a longer key that holds
// a key already judged takes that verdict without a search of its own.
TEST(SoftwareInfoExtractor, OtherInstalledSoftwareTakesItsKeysAway) {
    TSoftwareInfoExtractor x;
    TStringList r;
    r.SetDuplicates(dupAccept);
    for (const char* line :
         {"HKEY_CLASSES_ROOT\\Quorbat.Zorbix\\shell\\", "HKEY_CURRENT_USER\\Software\\Zorbix\\Quorbat\\",
          "HKEY_CURRENT_USER\\Software\\Zorbix\\", "HKEY_CLASSES_ROOT\\Quorbat.Zorbix\\",
          "HKEY_LOCAL_MACHINE\\Software\\Zorbix : QuorbatPath"})
        r.Add(QString::fromLatin1(line));
    // Without other software to look for there is nothing to judge by, and all five lines stay.
    x.FinalizeResultList(r, "Zorbix");
    EXPECT_EQ(r.Count(), 5) << "no other software named: nothing changes";
    TStringList other;
    other.Add("quorbat");
    other.Add("Zorbix");  // the software itself never counts as another
    x.SetOtherInstalledSoftware(other);
    x.FinalizeResultList(r, "Zorbix");
    EXPECT_EQ(Lines(r), QStringList({"HKEY_CURRENT_USER\\Software\\Zorbix\\",
                                     "HKEY_CURRENT_USER\\Software\\Zorbix\\Quorbat\\",
                                     "HKEY_LOCAL_MACHINE\\Software\\Zorbix : QuorbatPath"}))
        << "shortest first";
}

TEST(SoftwareInfoExtractor, ListingKeepsOnlyLinesThatNameTheSoftware) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Zorbix Studio\\Options", "Last", "1")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Zorbix Studio Tray", "zst.exe")
        .Value("HKCR\\CLSID\\{A1}", "",
               "Zorbix Studio Viewer")  // found by its name, but its key does not say it
        .Value("HKCR\\CLSID\\{A1}\\InprocServer32", "", "zsv.dll");
    TSoftwareInfoExtractor& x = m.Open();
    TStringList found;
    x.AnalyzeCLSIDEntries(found, "", "Zorbix Studio");
    ASSERT_EQ(found.Count(), 2) << "the search does find the class";
    const auto lines = x.ListSoftwaresRegData("", "Zorbix Studio", "", "");
    // The list is compared as it comes, so its alphabetical order is checked too. The class found
    // above is gone because neither of its lines contains "Zorbix Studio". The HKEY_USERS line is
    // the same hive as HKCU seen from the other side, where the search reports the key without its
    // sub-keys.
    EXPECT_EQ(Lines(*lines),
              QStringList({"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : "
                           "Zorbix Studio Tray",
                           "HKEY_CURRENT_USER\\Software\\Zorbix Studio",
                           "HKEY_CURRENT_USER\\Software\\Zorbix Studio\\Options",
                           "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Zorbix Studio"}));
}

// A line that names the folder or the publisher given is kept too.
TEST(SoftwareInfoExtractor, ListingCountsFolderPublisherAndProgram) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Acme\\Zorbix Studio\\Options", "Last", "1")
        .Value("HKCR\\.zbx\\OpenWithList\\zst.exe", "", "")
        .Value("HKCR\\.zby", "", "C:\\Tools\\ZS\\zst.exe");
    TSoftwareInfoExtractor& x = m.Open();
    // The .zbx line doesn't hold the software's name; it is kept for zst.exe, the program given.
    const auto lines = x.ListSoftwaresRegData("Acme", "Zorbix Studio", "C:\\Tools\\ZS", "zst.exe");
    for (const char* line : {"HKEY_CURRENT_USER\\Software\\Acme\\Zorbix Studio",
                             "HKEY_CURRENT_USER\\Software\\Acme\\Zorbix Studio\\Options",
                             "HKEY_CLASSES_ROOT\\.zbx\\OpenWithList\\zst.exe"})
        EXPECT_TRUE(Lines(*lines).contains(QLatin1String(line))) << line;
    EXPECT_FALSE(Lines(*lines).contains("HKEY_CLASSES_ROOT\\.zby")) << "its key names none of the four";

    // Without a publisher, or with the text of an unknown one, its paths are not read.
    for (const QString& author : {QString(), QStringLiteral("[unknown]"), QStringLiteral("  ")}) {
        // The text "[unknown]" counts as no publisher although the extractor's own is "[Unknown]",
        // so case doesn't matter, and neither do blanks.
        TSoftwareInfoExtractor y;
        const auto bare = y.ListSoftwaresRegData(author, "Zorbix Studio", "", "zst.exe");
        // The check is on the HKEY_CURRENT_USER spelling, because AnalyzeHKEY_Users looks one
        // level below Software without being told a publisher.
        EXPECT_FALSE(Lines(*bare).contains("HKEY_CURRENT_USER\\Software\\Acme\\Zorbix Studio")) << author;
    }
}

// At search level 0 only the "Software" paths and the file types are read.
TEST(SoftwareInfoExtractor, SearchLevel0ReadsOnlyTheSoftwarePathsAndFileTypes) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Setup\\Options", "Last", "1")
        .Value("HKCR\\.stp\\OpenWithList\\Setup.exe", "", "")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Setup", "setup.exe")
        .Value("HKCR\\CLSID\\{A1}\\Setup", "", "Setup")
        .Key("HKCU\\Software\\SetupFromDB");
    TSoftwareInfoExtractor& x = m.Open();
    // The database key exists and would be listed at a higher level, as would the run value; their
    // absence below shows that the searches were skipped, not that they found nothing.
    SealMetaDB(m.Fixture(), {{"S", "Header", "Software", "Setup"},
                             {"S", "Keys", "0", "HKEY_CURRENT_USER\\Software\\SetupFromDB"}});
    x.SetMetaDBFilename(kMetaDB);
    // States what the test rests on: if "Setup" ever got a higher level, the list below would
    // change for that reason.
    ASSERT_EQ(TSoftwareInfoExtractor::GetSearchLevel("Setup"), 0);
    const auto lines = x.ListSoftwaresRegData("", "Setup", "", "");
    EXPECT_EQ(Lines(*lines), QStringList({"HKEY_CLASSES_ROOT\\.stp\\OpenWithList\\Setup.exe",
                                          "HKEY_CURRENT_USER\\Software\\Setup",
                                          "HKEY_CURRENT_USER\\Software\\Setup\\Options"}));
}

// The time limit cuts the searches short on the virtual clock; what was found
// is filtered all the same, and the next listing has its own ten seconds.
TEST(SoftwareInfoExtractor, TimeLimitEndsTheSearchesButNotTheFilters) {
    TExtractorMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Zorbix Studio\\Options", "Last", "1")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Zorbix Studio Tray", "zst.exe");
    TSoftwareInfoExtractor& x = m.Open();
    x.SetMaxExecutionTime(10000);
    const QString run =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run : Zorbix Studio Tray";
    int reports = 0;
    DWORD lastReport = 0;
    // The clock moves one second at each report, after the time is noted, so the limit of 10,000
    // ms is used up by ten reports. The limit thus falls at the same point of the listing on any
    // machine.
    x.OnProgress = [&](TSoftwareInfoExtractor*, int) {
        ++reports;
        lastReport = GetTickCount();
        TestClock().Advance(1000);
    };
    const DWORD start = GetTickCount();
    const auto cut = x.ListSoftwaresRegData("", "Zorbix Studio", "", "");
    EXPECT_FALSE(Lines(*cut).contains(run)) << "the run keys come after the limit";
    EXPECT_EQ(Lines(*cut), QStringList({"HKEY_CURRENT_USER\\Software\\Zorbix Studio",
                                        "HKEY_CURRENT_USER\\Software\\Zorbix Studio\\Options",
                                        "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Zorbix Studio"}))
        << "found before the limit, without trailing backslashes";
    // The first report sees 0 ms and report n sees (n - 1) times 1000, so 15,000 ms is the
    // sixteenth. A search that still ran or reported after the limit would move this number.
    EXPECT_EQ(lastReport - start, 10000u + 5 * 1000u)
        << "after the limit only the three reports of the skipped last searches and the two of the filters";
    EXPECT_GE(reports, 10);

    // With the callback gone the clock stands still. It is already past the first listing's limit,
    // so the run line can be found only if the time is counted from the start of this listing.
    x.OnProgress = nullptr;
    const auto whole = x.ListSoftwaresRegData("", "Zorbix Studio", "", "");
    EXPECT_TRUE(Lines(*whole).contains(run));

    std::atomic<bool> aborted{true};
    TSoftwareInfoExtractor y;
    // The extractor keeps the address and reads the flag when asked, as clearing it below ends the
    // timeout. The flag must therefore outlive the extractor, and it is declared first for that.
    y.SetKillSignal(&aborted);
    EXPECT_TRUE(y.IsTimeout());
    EXPECT_FALSE(Lines(*y.ListSoftwaresRegData("", "Zorbix Studio", "", "")).contains(run));
    aborted = false;
    EXPECT_FALSE(y.IsTimeout());
}

// A class tree deeper than any path the registry accessor opens: the listing
// reads what it can reach and ends.
TEST(SoftwareInfoExtractor, ADeepClassTreeEndsThePlainWay) {
    TExtractorMachine m;
    QString key = "HKCR\\.zst";
    // Seventy levels make a path of about 1,200 characters, with the software's name at every
    // level, so a search that follows the name would be led all the way down.
    for (int i = 0; i < 70; ++i) key += QStringLiteral("\\Zorbix Studio %1").arg(i);
    m.Fixture().Value(key, "Open", "C:\\ZS\\zst.exe");
    // The same program is named one level below the extension as well, where it can be reached;
    // the value at the bottom can't.
    m.Fixture().Value("HKCR\\.zst\\Zorbix Studio 0", "Open", "C:\\ZS\\zst.exe");
    TSoftwareInfoExtractor& x = m.Open();
    TStringList types;
    x.AnalyzeFileExtensions(types, "zst.exe", "Zorbix Studio", 3);
    EXPECT_EQ(Lines(types), QStringList({"HKEY_CLASSES_ROOT\\.zst"})) << "its program named near the top";
    const auto lines = x.ListSoftwaresRegData("", "Zorbix Studio", "", "zst.exe");
    // The bound of 300 shows that no line comes from the far end of the tree, whose path is about
    // four times as long.
    for (const QString& line : Lines(*lines)) EXPECT_LT(line.size(), 300) << line;
    const auto data = x.ListRegistryData_CACHED("HKEY_CLASSES_ROOT\\.zst", 0, true);
    EXPECT_GT(data->Count(), 2);
}
