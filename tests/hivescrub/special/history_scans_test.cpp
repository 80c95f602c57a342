// The history scans: keys of the software branches whose values look like a
// list of recently used files (Scan_MRUs1), and what the history
// definitions describe (Scan_MRUs2), on small machines of their own.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/fast_registry.h"
#include "foundation/reg_data_list.h"
#include "platform/string_list.h"
#include "special_fixture.h"
#include "support/hivescrub/sealed_data.h"

namespace {

const QString kSettings = QStringLiteral("C:\\Vexlo\\Settings");
// The current user's branch as seen under HKEY_USERS: what a test writes to HKCU is expected here
// as well. It ends in a backslash, so the rest of a key can be appended directly.
const QString kUser = QStringLiteral("HKEY_USERS\\S-1-5-21-0-0-0-1000\\");

// Values Prefix1 to PrefixCount naming documents; the first one exists.
void Documents(TMachineFixture& F, const QString& Key, const QString& Prefix, int Count,
               const QString& Folder = "C:\\Users\\Me\\Documents") {
    // Only registry values are written here. A test that wants one of the documents on disk adds
    // the file itself.
    for (int i = 1; i <= Count; ++i)
        F.Value(Key, Prefix + QString::number(i), QStringLiteral("%1\\report%2.doc").arg(Folder).arg(i));
}

// Mirrors Documents in the form DescribeFindings gives, so prefix, count and folder must match
// that call. The key has to carry its full root name, since findings spell out HKEY_CURRENT_USER
// where the fixture also takes HKCU. The number fills two places: the second line for "File" names
// File2 and report2.doc.
QStringList Expected(const QString& Key, const QString& Prefix, int Count,
                     const QString& Folder = "C:\\Users\\Me\\Documents") {
    QStringList lines;
    for (int i = 1; i <= Count; ++i)
        lines << QStringLiteral("220 | %1\\ | %2%3 | %4\\report%3.doc").arg(Key, Prefix).arg(i).arg(Folder);
    return lines;
}

// FastMRUs and FullMRUs share one signature, so RunMRUs1 can choose between them with a single
// expression. The mode is the first argument of Scan_MRUs1.
void FastMRUs(TRegistrySpecialScanners& S, bool Do64BitView) {
    S.Scan_MRUs1(true, Do64BitView);
}
void FullMRUs(TRegistrySpecialScanners& S, bool Do64BitView) {
    S.Scan_MRUs1(false, Do64BitView);
}

// Makes a new scanner for each call, so findings do not add up when a test runs both modes on one
// machine.
QStringList RunMRUs1(TScannerMachine& M, bool FastMode) {
    auto scanner = M.NewScanner();
    (FastMode ? FastMRUs : FullMRUs)(*scanner, false);
    return DescribeFindings(scanner->Errors());
}

// Counted in steps below Software, the key one step down is found in both modes, the key three
// steps down only in full, and the key four steps down in neither. Vendor\Four lies two steps
// down, within reach of the full walk, so it is left out for its number of values and not for its
// depth.
TEST(HistoryScan, TheWalkGoesThreeLevelsFastAndFiveInFull) {
    TScannerMachine m;
    const QString user = "HKEY_CURRENT_USER\\Software\\";
    Documents(m.Fixture(), user + "Editor", "Doc", 9);
    Documents(m.Fixture(), user + "Vendor\\Editor\\Recent", "Doc", 9);
    Documents(m.Fixture(), user + "A\\B\\C\\Recent", "Doc", 9);  // level 5
    Documents(m.Fixture(), user + "Vendor\\Four", "Doc", 4);     // four values are never judged
    m.Open();
    EXPECT_EQ(RunMRUs1(m, true), Expected(user + "Editor", "Doc", 9));
    EXPECT_EQ(RunMRUs1(m, false),
              Expected(user + "Editor", "Doc", 9) + Expected(user + "Vendor\\Editor\\Recent", "Doc", 9));
}

TEST(HistoryScan, NineNumberedDocumentsAreReportedUnlessOneLiesUnderWindows) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Editor\\Recent File List");
    for (bool windows : {false, true}) {
        SCOPED_TRACE(windows);
        TScannerMachine m;
        m.Fixture().File("C:\\Users\\Me\\Documents\\report1.doc");
        Documents(m.Fixture(), key, "File", 9);
        // Written after Documents, so it takes the place of the fifth document and the key still
        // has nine values. This one path empties the whole result, not just its own row.
        if (windows) m.Fixture().Value(key, "File5", "C:\\Windows\\report5.doc");
        m.Open();
        EXPECT_EQ(RunMRUs1(m, false), windows ? QStringList() : Expected(key, "File", 9));
    }
}

// A value far longer than any text the verdict reads names no file: it is
// judged at once, whatever it repeats, and the list around it is judged by
// its other values.
TEST(HistoryScan, AMegabyteValueNamesNoFileAndTheListIsJudgedByTheOthers) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Editor\\Recent File List");
    TScannerMachine m;
    Documents(m.Fixture(), key, "File", 8);
    // Quotes, drives, dots and a switch, so every repetition offers text that looks like the start
    // or the end of a path. The pattern has 28 characters; the loop stops after 37450 repetitions,
    // at 1048600 characters, the first length not below 1 << 20 = 1048576.
    const QString pattern = QStringLiteral("\"C:\\Gone\\a.b.exe\" /x;c:\\d.e ");
    QString huge;
    while (huge.size() < (1 << 20)) huge += pattern;
    m.Fixture().Value(key, "File9", huge);
    TRegistryDataAnalyzer& rda = m.Open();
    // The analyzer is asked directly first, through three of its methods, so a failure here tells
    // a wrong verdict on the text from a wrong decision of the scan.
    EXPECT_EQ(rda.ExtractFilenameEx(huge), QString());
    EXPECT_EQ(rda.ReportedFilename(huge), QString());
    EXPECT_EQ(rda.AnalyzeData(huge).Filename, arNotFilename);
    const QStringList found = RunMRUs1(m, false);
    // Checks that the eight documents are among the findings and does not compare the whole list,
    // so the test leaves open whether File9 is reported too.
    for (const QString& row : Expected(key, "File", 8)) EXPECT_TRUE(found.contains(row)) << row.toStdString();
}

// Stop is seen between one value and the next, not only between keys.
TEST(HistoryScan, StopIsSeenWithinOneKey) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Editor\\Recent File List");
    TScannerMachine m;
    Documents(m.Fixture(), key, "File", 9);
    m.Open();
    auto scanner = m.NewScanner();
    // The query is stored in the scanner it asks, so it takes a plain pointer. Capturing the owner
    // by value is not possible with a unique_ptr, and the pointer stays valid as long as the
    // scanner that holds the query.
    TRegistrySpecialScanners* s = scanner.get();
    // The key has nine values that would all be reported. The query turns true at the third
    // finding, so a scan that asks before each value ends with exactly 3; one that asked only
    // between keys would end with 9.
    scanner->SetStopQuery([s] { return s->Errors().Count() >= 3; });
    FullMRUs(*scanner, false);
    EXPECT_EQ(scanner->Errors().Count(), 3);
}

// The commands name no files, so it is the Index value that keeps the letters. It is reported as
// well, which makes seven findings: six letters and Index.
TEST(HistoryScan, AHistoryKeyKeepsTheLettersItsIndexLists) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Tool\\CommandMRU");
    TScannerMachine m;
    QStringList expected;
    for (const char* letter : {"a", "b", "c", "d", "e", "f"}) {
        m.Fixture().Value(key, letter, QStringLiteral("ping host-%1").arg(letter));
        expected << QStringLiteral("220 | %1\\ | %2 | ping host-%2").arg(key, letter);
    }
    m.Fixture().Value(key, "Index", "fedcba");
    expected << "220 | " + key + "\\ | Index | fedcba";
    m.Open();
    QStringList found = RunMRUs1(m, false);
    found.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(found, expected);
}

// Five values, four letters and their order value: the order is trusted
// only in a key whose name speaks of history.
TEST(HistoryScan, TheKeysNameDecidesWhetherItsOrderValueCounts) {
    // The values are the same under each name, so a different result can come only from the name
    // of the key.
    for (const char* top : {"CommandMRU", "Reopen Files", "Recent Commands", "Commands"}) {
        SCOPED_TRACE(top);
        const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Tool\\") + top;
        TScannerMachine m;
        QStringList expected;
        for (const char* letter : {"a", "b", "c", "d"}) {
            m.Fixture().Value(key, letter, QStringLiteral("ping host-%1").arg(letter));
            expected << QStringLiteral("220 | %1\\ | %2 | ping host-%2").arg(key, letter);
        }
        m.Fixture().Value(key, "Index", "dcba");
        expected << "220 | " + key + "\\ | Index | dcba";
        // The one name here without a word for history: its order value does not count, and
        // neither the four commands nor Index are reported.
        if (QLatin1String(top) == u"Commands") expected.clear();
        m.Open();
        QStringList found = RunMRUs1(m, false);
        found.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(found, expected);
    }
}

TEST(HistoryScan, APatternOfMostNamesKeepsOnlyItsNumberedNames) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\Viewer");
    TScannerMachine m;
    Documents(m.Fixture(), key, "File", 8);
    // With these three the key has eleven values, and nine of the names hold "File", about 82 %.
    // That is above the 70 % at which only pattern and number stay, so FileSize goes although it
    // starts with the pattern.
    m.Fixture().Value(key, "View", "1").Value(key, "Settings", "small").Value(key, "FileSize", "10");
    m.Open();
    EXPECT_EQ(RunMRUs1(m, false), Expected(key, "File", 8));
}

// Each key gets nine numbered documents, a list that is reported elsewhere, and lies no more than
// three steps below Software, within reach of the full walk. The empty result is therefore owed to
// the names in the paths. A key added here has to meet both conditions, or it would pass for
// another reason.
TEST(HistoryScan, SkippedBranchesAndKeysAreNeverJudged) {
    TScannerMachine m;
    for (const char* key :
         {"HKCU\\Software\\Vendor\\Uninstall Data\\Recent", "HKCU\\Software\\SystemTools\\Recent",
          "HKCU\\Software\\Vendor\\Classes\\Recent", "HKCU\\Software\\Microsoft\\Office",
          "HKLM\\Software\\Classes\\Recent", "HKCU\\Software\\exefile\\Recent"})
        Documents(m.Fixture(), key, "Doc", 9);
    m.Open();
    EXPECT_EQ(RunMRUs1(m, false), QStringList());
}

TEST(HistoryScan, TheMachinesBranchIsSeenAsTheProgramsViewSeesIt) {
    TScannerMachine m;
    // The values are written to the 32-bit view, which is why the findings are expected under
    // Wow6432Node although the fixture's key does not name it.
    for (int i = 1; i <= 9; ++i)
        m.Fixture().Value("HKLM\\Software\\Vendor\\Recent", QStringLiteral("Doc%1").arg(i),
                          QStringLiteral("C:\\Users\\Me\\Documents\\report%1.doc").arg(i), fv32);
    m.Open();
    const QStringList expected =
        Expected("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Vendor\\Recent", "Doc", 9);
    // Both passes see the same keys.
    for (bool pass : {true, false}) {
        // A new scanner for each pass: with a shared one the second result would also hold the
        // findings of the first.
        auto scanner = m.NewScanner();
        scanner->Scan_MRUs1(false, pass);
        EXPECT_EQ(DescribeFindings(scanner->Errors()), expected) << pass;
    }
}

// --- The definitions ------------------------------------------------------------

// A definition's key lines as the store gives them.
std::unique_ptr<TStringList> Definition(const QStringList& Lines) {
    // All lines go into one list entry, joined and closed with CR LF, not one entry for each line.
    // The scan has to split the text itself.
    auto lines = std::make_unique<TStringList>();
    lines->Add(Lines.join("\r\n") + "\r\n");
    return lines;
}

// The items a definition marks, as "key\" or "key\ | name | data"; only
// those of the current user's root unless Users.
QStringList Marked(TRegistrySpecialScanners& S, const QStringList& Lines, bool Users = false) {
    TRegDataList results;
    // The list made by Definition is a temporary that lives until the end of this statement, long
    // enough for the call. The results must not refer to it afterwards.
    S.Scan_MRU_AnalyzeDBRegData(*Definition(Lines), results);
    QStringList items;
    for (int i = 0; i < results.Count(); ++i) {
        const TRegDataItem item = results.GetItem(i);
        // Entries flagged Null carry no item and are passed over, so Count() can be higher than
        // the number of marked items.
        if (item.Null) continue;
        // A definition is applied to the user's branch under HKEY_USERS too, so without this check
        // each match would be listed twice. The root is compared with its case.
        if (!Users && !item.Key.startsWith("HKEY_CURRENT_USER\\")) continue;
        items << (item.FullKey ? item.Key + "\\" : item.Key + "\\ | " + item.Name + " | " + item.Value);
    }
    return items;
}

TEST(HistoryDefinitions, EachRuleMarksItsValues) {
    // The full path is what the results show, while the Key line below leaves out the root, since
    // a definition is tried under every root.
    const QString k = QStringLiteral("HKEY_CURRENT_USER\\Software\\App\\History");
    const QString key = "Key=Software\\App\\History";
    const auto at = [&](const QString& Rest) { return k + Rest; };
    struct TCase {
        const char* Why;
        QStringList Lines;
        QStringList Marked;
    } cases[] = {
        {"BaseValue: the name followed by nothing, a number or one character",
         {key, "BaseValue=File"},
         {at("\\ | File | f0"), at("\\ | File 2 | f2"), at("\\ | File1 | f1"), at("\\ | FileA | fa")}},
        {"BaseValue empty: numbers, one character, the default value",
         {key, "BaseValue="},
         {at("\\ |  | default"), at("\\ | 0 | n0"), at("\\ | 12 | n12"), at("\\ | a | la"),
          at("\\ | c | lc")}},
        {"ListingValue: the letters it lists, then itself",
         {key, "ListingValue=MRUList"},
         {at("\\ | c | lc"), at("\\ | a | la"), at("\\ | MRUList | ca")}},
        {"ListingValue listing no value", {key, "ListingValue=Order"}, {}},
        {"SingleValue with data",
         {key, "SingleValue=LastKey"},
         {at("\\ | LastKey | HKEY_CURRENT_USER\\Software")}},
        {"SingleValue without data", {key, "SingleValue=Blank"}, {}},
        {"AllValues and SubKeys",
         {key, "AllValues=True", "SubKeys=True"},
         {at("\\ |  | default"), at("\\ | 0 | n0"), at("\\ | 12 | n12"), at("\\ | a | la"),
          at("\\ | ab | nab"), at("\\ | Blank | "), at("\\ | c | lc"), at("\\ | File | f0"),
          at("\\ | File 2 | f2"), at("\\ | File1 | f1"), at("\\ | FileA | fa"), at("\\ | FileSize | big"),
          at("\\ | LastKey | HKEY_CURRENT_USER\\Software"), at("\\ | MRUList | ca"), at("\\ | Order | xy"),
          at("\\Deep\\ | File9 | f9"), at("\\Deep\\Deeper\\ | File8 | f8")}},
        {"BaseValue below the key with SubKeys",
         {key, "BaseValue=File", "SubKeys=true"},
         {at("\\ | File | f0"), at("\\ | File 2 | f2"), at("\\ | File1 | f1"), at("\\ | FileA | fa"),
          at("\\Deep\\ | File9 | f9"), at("\\Deep\\Deeper\\ | File8 | f8")}},
        // Every sub-key after the ones below it, then the values without
        // their data; never the key itself.
        {"AllData",
         {key, "AllData=TRUE"},
         {at("\\Deep\\Deeper\\"), at("\\Deep\\"), at("\\Empty\\"), at("\\ |  | "), at("\\ | 0 | "),
          at("\\ | 12 | "), at("\\ | a | "), at("\\ | ab | "), at("\\ | Blank | "), at("\\ | c | "),
          at("\\ | File | "), at("\\ | File 2 | "), at("\\ | File1 | "), at("\\ | FileA | "),
          at("\\ | FileSize | "), at("\\ | LastKey | "), at("\\ | MRUList | "), at("\\ | Order | ")}},
        {"only Key and SubKeys", {key, "SubKeys=True"}, {}},
        {"no Key", {"BaseValue=File", "SubKeys=True"}, {}},
        {"the names found anywhere, ignoring case, values trimmed",
         {"1=x=y", "17=KEY=  Software\\App\\History  ", "4=singlevalue=LastKey"},
         {at("\\ | LastKey | HKEY_CURRENT_USER\\Software")}},
    };
    // The values give each rule something to take and something to leave: "FileSize" has more than
    // one character after "File", "ab" is neither a number nor one character, "Order" lists x and
    // y, which do not exist, and "Blank" has no data. The key Empty holds no values, so it shows
    // up under AllData but not under AllValues.
    TScannerMachine m;
    m.Fixture()
        .Value(k, "", "default")
        .Value(k, "0", "n0")
        .Value(k, "12", "n12")
        .Value(k, "a", "la")
        .Value(k, "ab", "nab")
        .Value(k, "c", "lc")
        .Value(k, "MRUList", "ca")
        .Value(k, "Order", "xy")
        .Value(k, "File", "f0")
        .Value(k, "File1", "f1")
        .Value(k, "File 2", "f2")
        .Value(k, "FileA", "fa")
        .Value(k, "FileSize", "big")
        .Value(k, "LastKey", "HKEY_CURRENT_USER\\Software")
        .Value(k, "Blank", "")
        .Value(k + "\\Deep", "File9", "f9")
        .Value(k + "\\Deep\\Deeper", "File8", "f8")
        .Key(k + "\\Empty");
    m.Open();
    auto scanner = m.NewScanner();
    // The lists are compared in order, so the order of marking is tested too: "MRUList" holds
    // "ca", so c comes before a. One scanner serves all cases because marking deletes nothing: the
    // last case still finds LastKey after AllData has marked it.
    for (const TCase& c : cases) EXPECT_EQ(Marked(*scanner, c.Lines), c.Marked) << c.Why;
}

TEST(HistoryDefinitions, NumberedSubKeysNamedAfterTheKeyTextGoUpTo100) {
    TScannerMachine m;
    // 102 keys, Jobs0 to Jobs101, so the last one lies just beyond the limit. Both ends count,
    // which leaves 101 keys to be marked; "Jobs" without a number and "Other" are there to be
    // passed over.
    for (int i = 0; i <= 101; ++i) m.Fixture().Key(QStringLiteral("HKCU\\Jobs\\Jobs%1").arg(i));
    m.Fixture().Key("HKCU\\Jobs\\Other").Key("HKCU\\Jobs\\Jobs");
    m.Open();
    auto scanner = m.NewScanner();
    QStringList expected;
    for (int i = 0; i <= 100; ++i) expected << QStringLiteral("HKEY_CURRENT_USER\\Jobs\\Jobs%1\\").arg(i);
    // The rule goes with any other rule, never alone.
    EXPECT_EQ(Marked(*scanner, {"Key=Jobs", "SingleValue=Last"}), expected);
    // The same key text without a second rule. In the call above, SingleValue names a value that
    // does not exist, so it marks nothing itself and only brings the numbered keys in.
    EXPECT_EQ(Marked(*scanner, {"Key=Jobs"}), QStringList());
}

// The star stands for exactly one level: 15.0\Other\Recent lies one deeper and is not found, and
// 16.0 has no Recent and adds nothing. The two values of the current user are expected a second
// time under kUser.
TEST(HistoryDefinitions, AStarStandsForEachSubKeyUnderEveryRootAndUser) {
    TScannerMachine m;
    m.Fixture()
        .Value("HKCU\\Software\\Office\\14.0\\Recent", "Item 1", "a")
        .Value("HKCU\\Software\\Office\\15.0\\Recent", "Item 1", "b")
        .Value("HKCU\\Software\\Office\\15.0\\Other\\Recent", "Item 1", "c")
        .Key("HKCU\\Software\\Office\\16.0")
        .Value("HKU\\.DEFAULT\\Software\\Office\\12.0\\Recent", "Item 1", "d")
        .Value("HKLM\\Software\\Office\\11.0\\Recent", "Item 1", "e", fv32);
    m.Open();
    auto scanner = m.NewScanner();
    // The order counts: the machine first, then the current user, then the branches under
    // HKEY_USERS.
    const QStringList expected = {
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Office\\11.0\\Recent\\ | Item 1 | e",
        "HKEY_CURRENT_USER\\Software\\Office\\14.0\\Recent\\ | Item 1 | a",
        "HKEY_CURRENT_USER\\Software\\Office\\15.0\\Recent\\ | Item 1 | b",
        "HKEY_USERS\\.Default\\Software\\Office\\12.0\\Recent\\ | Item 1 | d",
        kUser + "Software\\Office\\14.0\\Recent\\ | Item 1 | a",
        kUser + "Software\\Office\\15.0\\Recent\\ | Item 1 | b",
    };
    EXPECT_EQ(Marked(*scanner, {"Key=Software\\Office\\*\\Recent", "BaseValue=Item"}, true), expected);
}

// Definitions that name odd keys end without a hang and mark what the rules say.
TEST(HistoryDefinitions, OddKeysMarkNothingUnexpected) {
    TScannerMachine m;
    // App has the sub-key Data, and AppData stands beside App. For "Software\App*" the sub-keys of
    // Software\App are listed and each name is put straight after the text: "Software\App" and
    // "Data" give Software\AppData, so the value y is found and not x. With a backslash before the
    // star the same name leads to Software\App\Data and x.
    m.Fixture()
        .Value("HKCU\\Software\\App\\Data", "File1", "x")
        .Value("HKCU\\Software\\AppData", "File1", "y")
        .Value("HKCU\\Environment", "File1", "z");
    m.Open();
    auto scanner = m.NewScanner();
    const struct {
        const char* Why;
        QStringList Lines;
        QStringList Marked;
    } cases[] = {
        // The part before the star is joined to each sub-key name as it stands.
        {"a star in the last part",
         {"Key=Software\\App*", "BaseValue=File"},
         {"HKEY_CURRENT_USER\\Software\\AppData\\ | File1 | y"}},
        {"a star as the last part",
         {"Key=Software\\App\\*", "BaseValue=File"},
         {"HKEY_CURRENT_USER\\Software\\App\\Data\\ | File1 | x"}},
        {"a key naming a root", {"Key=HKEY_CURRENT_USER\\Software\\App\\Data", "BaseValue=File"}, {}},
        {"a root alone", {"Key=\\", "AllData=True"}, {}},
        {"only a star", {"Key=*", "BaseValue=File"}, {"HKEY_CURRENT_USER\\Environment\\ | File1 | z"}},
        {"two stars", {"Key=Software\\*\\*", "BaseValue=File"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Marked(*scanner, c.Lines), c.Marked) << c.Why;
}

// --- The definitions file -------------------------------------------------------

// Programs and their definitions, each taken in the order of their names.
const char* const kDefinitions =
    "[[Viewer]]\n[Header]\nSoftware=Viewer\n[Registry]\nKey=Software\\Viewer\\Places\nAllData=True\n"
    "[[Editor]]\n[Header]\nSoftware=Editor\nAuthor=Someone\n"
    "[Reg2]\nKey=Software\\Editor\nSingleValue=LastFolder\n"
    "[Reg1]\nKey=Software\\Editor\\Recent\nBaseValue=File\n"
    "[Notes]\nKey=Software\\Editor\nAllValues=True\n"
    "[[Headless]]\n[Reg1]\nKey=Software\\Editor\nAllValues=True\n";

// Fills the registry so that the definitions have something to take and something to leave.
// "Theme" would be marked only by the AllValues rules of Notes and Headless, so its absence from
// the findings shows that a section with another name and a program without a header are both
// passed over.
TScannerMachine& ConfMachine(TScannerMachine& M) {
    M.ConfDir = kSettings;
    M.Fixture()
        .Folder(kSettings)
        .Value("HKCU\\Software\\Editor\\Recent", "File1", "C:\\a.txt")
        .Value("HKCU\\Software\\Editor\\Recent", "Width", "640")
        .Value("HKCU\\Software\\Editor", "LastFolder", "C:\\Docs")
        .Value("HKCU\\Software\\Editor", "Theme", "dark")
        .Value("HKCU\\Software\\Viewer\\Places\\P1", "Path", "C:\\Docs")
        .Value("HKCU\\Software\\Viewer\\Places", "Count", "1");
    M.Open();
    return M;
}

TEST(HistoryCleanerFile, EachProgramsDefinitionsInTheOrderTheyMark) {
    TScannerMachine m;
    ConfMachine(m);
    // Sealed after ConfMachine, which creates the folder. The kind given here has to be the one
    // the scan expects; the next test seals the same text as another kind and gets nothing.
    ASSERT_TRUE(SealIniText(kSettings + "\\HistoryCleaner.xdat", kDefinitions, pifHistoryCleaner));
    QStringList found;
    // The same values are seen again under the user's branch in HKEY_USERS; those rows are left
    // out to keep the list short.
    for (const QString& line : m.Run(&TRegistrySpecialScanners::Scan_MRUs2))
        if (!line.contains("HKEY_USERS")) found << line;
    // Editor comes before Viewer and Reg1 before Reg2, although the text has them the other way
    // round. For Viewer the sub-key P1 comes before the value Count, which is shown without its
    // data.
    EXPECT_EQ(found, QStringList({
                         "220 | HKEY_CURRENT_USER\\Software\\Editor\\Recent\\ | File1 | C:\\a.txt",
                         "220 | HKEY_CURRENT_USER\\Software\\Editor\\ | LastFolder | C:\\Docs",
                         "220 | HKEY_CURRENT_USER\\Software\\Viewer\\Places\\P1\\",
                         "220 | HKEY_CURRENT_USER\\Software\\Viewer\\Places\\ | Count | ",
                     }));
}

TEST(HistoryCleanerFile, AMissingDamagedOrForeignFileGivesNothing) {
    enum { Missing, Damaged, Foreign, Empty } kinds[] = {Missing, Damaged, Foreign, Empty};
    for (auto kind : kinds) {
        SCOPED_TRACE(int(kind));
        TScannerMachine m;
        // The registry holds all the values that the definitions match, so an empty result can
        // only come from the state of the file.
        ConfMachine(m);
        const QString file = kSettings + "\\HistoryCleaner.xdat";
        if (kind == Foreign) {
            ASSERT_TRUE(SealIniText(file, kDefinitions, pifMetaDB));
        }
        if (kind == Damaged) {
            ASSERT_TRUE(SealIniText(file, kDefinitions, pifHistoryCleaner));
            QByteArray bytes = m.Fixture().ReadHost(file);
            // Starts from a properly sealed file and changes the second half only. XOR with a
            // value other than zero alters every byte it touches, while the length and the first
            // half stay as they were.
            for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] = char(bytes[i] ^ 0x5a);
            // The file object ends with this block, which closes it and writes out its buffer
            // before the scan below opens the file.
            QFile host(m.Fixture().HostPath(file));
            ASSERT_TRUE(host.open(QIODevice::WriteOnly));
            host.write(bytes);
        }
        if (kind == Empty) {
            QFile host(m.Fixture().HostPath(file));
            // Opening for writing alone creates the file with no content, so this case differs
            // from Missing: the file is there but has zero bytes.
            ASSERT_TRUE(host.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_MRUs2), QStringList());
    }
}

}  // namespace
