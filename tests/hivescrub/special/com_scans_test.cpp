// The COM scan (module 13), the deep trace (module 14) and the path routines
// they share, on small machines, each read from the scan's own list.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include "hivescrub/cleaner_language.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/string_list.h"
#include "special_fixture.h"

namespace {

using S = TRegistrySpecialScanners;

// Fixtures write under the machine-wide classes key, while the scanner is asked about, and
// reports, the same keys under HKEY_CLASSES_ROOT. Setup strings therefore start with kClasses and
// expected ones with kRoot; mixing them up makes a test look for a key the fixture never wrote.
const QString kClasses = QStringLiteral("HKLM\\Software\\Classes\\");
const QString kRoot = QStringLiteral("HKEY_CLASSES_ROOT\\");
const QString kRules = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules");
// The same key as kRules in the long form that findings print, with the closing backslash.
// Expected findings are joined straight onto it, so both the spelling and the backslash matter.
const QString kRulesKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\FirewallPolicy\\"
    "FirewallRules\\");

// Only the first group changes with the letter: Guid('A') gives
// {AAAAAAAA-2222-3333-4444-555555555555}. Two keys given the same letter therefore refer to the
// same class, which the COM fixture relies on.
QString Guid(char C) {
    return QStringLiteral("{%1-2222-3333-4444-555555555555}").arg(QString(8, QChar(C)));
}

// Keeps the order of the list, so a comparison with the result checks the order of the paths as
// well as their presence.
QStringList Lines(const TStringList& List) {
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i) lines << List[i];
    return lines;
}

// The English text of one of the registry cleaner's items.
QString EnglishItem(int Item) {
    // An unreadable file gives an empty string, as does an item that is not found, so the caller's
    // comparison with the expected text fails instead of passing unnoticed.
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QTextStream in(&file);
    bool inSection = false;
    // The equals sign belongs to the search key: item 9 looks for "9=", which matches neither
    // "90=..." nor "19=...", since the match is made at the start of the line.
    const QString key = QString::number(Item) + u'=';
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Each line that opens with a bracket sets the flag anew, so leaving the section clears it
        // and an item of the same number in another section is not taken.
        if (line.startsWith(u'['))
            inSection = line == u"[Registry Cleaner Texts]";
        else if (inSection && line.startsWith(key))
            return line.mid(key.size());
    }
    return QString();
}

// --- Path routines -----------------------------------------------------------

void PathTree(TMachineFixture& M) {
    // Depth is counted from Tree: A is one step down, A\B\C three and Deep\1\2\3 four. Of all the
    // programs named here only here.exe is on the disk. One path stands in a value's name instead
    // of its data, and Flat ends exactly three steps down.
    const QString tree = kClasses + "Tree";
    M.File("C:\\Tools\\here.exe", "MZ")
        .Value(tree, "Program", "C:\\Gone\\top.exe")
        .Value(tree, "C:\\Gone\\named.dll", "")
        .Value(tree, "Words", "hello")
        .Value(tree + "\\A", "", "C:\\Tools\\here.exe")
        .Value(tree + "\\A\\B\\C", "", "C:\\Gone\\level3.exe")
        // Below the third level: left unseen at depth 3.
        .Value(tree + "\\Deep\\1\\2\\3", "", "C:\\Gone\\level4.exe")
        .Value(kClasses + "Flat", "Program", "C:\\Gone\\flat.exe")
        .Value(kClasses + "Flat\\X\\Y\\Z", "", "C:\\Gone\\z.exe");
}

TEST(PathRoutines, ListPathsTable) {
    TScannerMachine m(true);
    PathTree(m.Fixture());
    m.Open();
    auto s = m.NewScanner();
    const QString tree = kRoot + "Tree";
    struct TRow {
        const char* Name;
        QString Key;
        // Steps below the key that may be walked; 0 reads the key's own values only.
        int Level;
        // OnValid ends a key at its first path that exists, OnAny at its first path of any sort.
        // In both cases the sub-keys of a key so ended are not visited, which is why the OnAny row
        // yields a single path.
        bool OnValid, OnAny;
        QStringList Paths;
        // Expected to be true when something was left unread. Reaching the depth limit is not
        // enough: Flat\X\Y\Z lies at level 3 and has no sub-keys, so that row expects false, while
        // Tree at level 0 still has sub-keys and expects true.
        bool Aborted;
    } rows[] = {
        {"the whole tree",
         tree,
         9,
         false,
         false,
         {"C:\\Gone\\named.dll", "C:\\Gone\\top.exe", "C:\\Tools\\here.exe", "C:\\Gone\\level3.exe",
          "C:\\Gone\\level4.exe"},
         false},
        {"three levels: the deep branch is cut",
         tree,
         3,
         false,
         false,
         {"C:\\Gone\\named.dll", "C:\\Gone\\top.exe", "C:\\Tools\\here.exe", "C:\\Gone\\level3.exe"},
         true},
        {"a key at the depth limit without sub-keys is seen whole",
         kRoot + "Flat",
         3,
         false,
         false,
         {"C:\\Gone\\flat.exe", "C:\\Gone\\z.exe"},
         false},
        {"the key alone", tree, 0, false, false, {"C:\\Gone\\named.dll", "C:\\Gone\\top.exe"}, true},
        {"the first path of each key", tree, 3, false, true, {"C:\\Gone\\named.dll"}, true},
        // A stops at its program and what lies below it is not walked; the
        // deep branch is cut as before.
        {"up to a valid path",
         tree,
         3,
         true,
         false,
         {"C:\\Gone\\named.dll", "C:\\Gone\\top.exe", "C:\\Tools\\here.exe"},
         true},
        {"a key that does not open", kRoot + "Nothing", 3, false, false, {}, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Twice: the second answer comes from the cache, handed a list that
        // already holds a path of another key.
        for (int round = 0; round < 2; ++round) {
            TStringList paths;
            paths.Add("C:\\Before\\sibling.exe");
            bool aborted = false;
            s->ListPaths(row.Key, row.Level, paths, aborted, row.OnValid, row.OnAny);
            // The earlier entry must stay in front, with the key's own paths added behind it. If
            // the cache kept the caller's whole list instead of what this key added, the second
            // round would show sibling.exe twice.
            EXPECT_EQ(Lines(paths), QStringList({"C:\\Before\\sibling.exe"}) + row.Paths) << round;
            // The flag is reset before each round, so a cached answer has to bring its abort state
            // along with its paths.
            EXPECT_EQ(aborted, row.Aborted) << round;
        }
    }
}

TEST(PathRoutines, CheckPathsTable) {
    TScannerMachine m(true);
    m.Fixture().File("C:\\Tools\\here.exe", "MZ");
    m.Open();
    auto s = m.NewScanner();
    struct TRow {
        QStringList Paths;
        // Stops the count at the first path that exists. For a.exe, here.exe, b.exe this gives one
        // invalid and one valid, and b.exe is never reached; without it both missing files are
        // counted, giving 1 and 2.
        bool Abort;
        // The two counts need not add up to the length of the list: "hello world" and "12345" are
        // not paths and count on neither side, leaving one invalid out of three entries.
        int Valid, Invalid;
    } rows[] = {
        {{}, false, 0, 0},
        {{"C:\\Gone\\a.exe", "C:\\Tools\\here.exe", "C:\\Gone\\b.exe"}, false, 1, 2},
        {{"C:\\Gone\\a.exe", "C:\\Tools\\here.exe", "C:\\Gone\\b.exe"}, true, 1, 1},
        {{"hello world", "12345", "C:\\Gone\\a.exe"}, false, 0, 1},
    };
    for (const TRow& row : rows) {
        TStringList paths;
        paths.AddStrings(row.Paths);
        // Starting from -1 shows that the call sets both counts itself, even for the empty list,
        // where 0 and 0 are expected.
        int valid = -1, invalid = -1;
        s->CheckPaths(paths, valid, row.Abort, invalid);
        EXPECT_EQ(valid, row.Valid) << row.Paths.join(",").toStdString();
        EXPECT_EQ(invalid, row.Invalid) << row.Paths.join(",").toStdString();
    }
}

TEST(PathRoutines, ContainsValidPathsTable) {
    TScannerMachine m(true);
    PathTree(m.Fixture());
    // The existing file is in the value's name and the data is empty, so the level 0 row for this
    // key passes only if names are examined too.
    m.Fixture().Value(kClasses + "Named", "C:\\Tools\\here.exe", "");
    m.Open();
    auto s = m.NewScanner();
    struct TRow {
        QString Key;
        int Level;
        bool Valid;
    } rows[] = {
        {kRoot + "Tree", 0, false}, {kRoot + "Tree", 1, true},     {kRoot + "Tree\\A\\B", 5, false},
        {kRoot + "Named", 0, true}, {kRoot + "Nothing", 3, false},
    };
    // Tree itself names only missing files, so level 0 says no; level 1 reaches A with here.exe
    // and says yes. Below A\B there is only level3.exe, which is missing, so a generous level does
    // not help. Each question is put twice to the same scanner, and the repeated answer must
    // agree.
    for (const TRow& row : rows)
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(s->ContainsValidPaths(row.Key, row.Level), row.Valid)
                << row.Key.toStdString() << row.Level;
}

TEST(PathRoutines, GetOLEdataTable) {
    TScannerMachine m(true);
    // Each entry tests one rule for identifiers: outer blanks and a closing backslash are removed,
    // letters become lower case, and text without a dash or without braces is refused. An
    // identifier may come from a named value or from the default value of a sub-key.
    m.Fixture()
        .Value(kClasses + "Ids", "CLSID", " {AAAAAAAA-1111-2222-3333-444444444444}\\ ")
        .Value(kClasses + "Ids\\ProgID", "", "{BBBB-1}")
        .Value(kClasses + "Ids\\AppID", "", "{no dash}")
        .Value(kClasses + "Ids", "TypeLib", "CCCC-1")
        .Value(kClasses + "Ids\\Interface", "", "{DDDD-1}")
        // A value wins over the sub-key of the same name.
        .Value(kClasses + "Ids", "Interface", "{EEEE-1}");
    m.Open();
    auto s = m.NewScanner();
    for (int round = 0; round < 2; ++round) {
        QString app, clsid, prog, lib, iface;
        s->GetOLEdata(kRoot + "Ids", app, clsid, prog, lib, iface);
        // AppID and TypeLib come out empty because "{no dash}" and "CCCC-1" are refused. The
        // interface is {eeee-1}, from the value, not {dddd-1}, from the sub-key.
        EXPECT_EQ(QStringList({app, clsid, prog, lib, iface}),
                  QStringList({"", "{aaaaaaaa-1111-2222-3333-444444444444}", "{bbbb-1}", "", "{eeee-1}"}));
    }
    EXPECT_TRUE(s->GetOLEdata(kRoot + "Nothing").IsEmpty());
}

TEST(PathRoutines, GetOLEfileReference) {
    TScannerMachine m(true);
    PathTree(m.Fixture());
    m.Open();
    auto s = m.NewScanner();
    TFileReference ref;
    s->GetOLEfileReference(kRoot + "Tree", ref);
    // The reference is the first path of the key, in the same order ListPaths gives: the path in
    // the value name comes before top.exe, although the fixture adds top.exe first.
    EXPECT_EQ(ref.ReferencedFilename, "C:\\Gone\\named.dll");
    EXPECT_EQ(ref.FileRefFoundFromKey, kRoot + "Tree");
    EXPECT_EQ(ref.FileRefDataContainer, "");
    EXPECT_EQ(ref.FileRefLocationType, frltNone);
    // The record filled by the previous call is passed in again on purpose: a key that does not
    // open must clear the old file name and key, or a caller reusing the record would see a stale
    // reference.
    s->GetOLEfileReference(kRoot + "Nothing", ref);
    EXPECT_EQ(ref.ReferencedFilename, "");
    EXPECT_EQ(ref.FileRefFoundFromKey, "");
}

// --- Module 13 -------------------------------------------------------------

void ComMachine(TMachineFixture& M) {
    // Letters stand for classes registered under CLSID, digits for ones that are not, except that
    // 7 is registered as a type library. Each document key differs from its neighbours in one
    // respect, so a new entry changes the expected list of every safety level that reports it.
    M.File("C:\\Tools\\here.exe", "MZ")
        .Value(kClasses + "CLSID\\" + Guid('A') + "\\InprocServer32", "",
               "C:\\windows\\system32\\shell32.dll", fv64)
        // A class no class key registers.
        .Value(kClasses + "Foo.Doc\\CLSID", "", Guid('1'))
        // Registered, but every file it names is gone.
        .Value(kClasses + "Bar.Doc\\CLSID", "", Guid('A'))
        .Value(kClasses + "Bar.Doc\\shell\\open\\command", "", "\"C:\\Gone\\bar.exe\" \"%1\"")
        // Unregistered, but a program of it is there.
        .Value(kClasses + "Good.Doc\\CLSID", "", Guid('2'))
        .Value(kClasses + "Good.Doc\\shell\\open\\command", "", "C:\\Tools\\here.exe %1")
        // The class the system adds to the registered ones.
        .Value(kClasses + "Added.Doc\\CLSID", "", "{C3F8B282-5B69-47F0-80C3-A22A97FF2EB5}")
        .Value(kClasses + "Microsoft.Thing\\CLSID", "", Guid('3'))
        .Value(kClasses + "Kernel.Thing\\CLSID", "", Guid('4'))
        // Identifiers without braces are no identifiers.
        .Value(kClasses + "Plain.Doc\\CLSID", "", "55555555-2222-3333-4444-555555555555")
        .Value(kClasses + "Plain.Doc\\shell\\open\\command", "", "C:\\Tools\\here.exe")
        // Met before the key that shows its class broken: found in the second round.
        .Value(kClasses + "Aaa.Doc\\CLSID", "", Guid('B'))
        .Value(kClasses + "CLSID\\" + Guid('B'), "", "B", fv64)
        .Value(kClasses + "Zzz.Doc\\CLSID", "", Guid('B'))
        .Value(kClasses + "Zzz.Doc\\DefaultIcon", "", "C:\\Gone\\zzz.ico")
        // Spared by their words: "Secur" at the safer levels, "Critical" at every level.
        .Value(kClasses + "Secur.Doc\\CLSID", "", Guid('5'))
        .Value(kClasses + "Critical.Doc\\CLSID", "", Guid('6'))
        // A registered type library, and one nothing registers.
        .Value(kClasses + "Lib.Doc\\TypeLib", "", Guid('7'))
        .Key(kClasses + "TypeLib\\" + Guid('7'), fv64)
        .Value(kClasses + "LibGone.Doc\\TypeLib", "", Guid('8'))
        // A registered class whose one missing file sits beside a text that
        // names no file: not every path it lists is invalid.
        .Value(kClasses + "Half.Doc\\CLSID", "", Guid('C'))
        .Value(kClasses + "CLSID\\" + Guid('C'), "", "C", fv64)
        .Value(kClasses + "Half.Doc\\DefaultIcon", "", "C:\\Gone\\half.ico")
        .Value(kClasses + "Half.Doc\\Notes", "", "hello.txt");
}

TEST(ComScan, BrokenRegistrationsByKindAndSafetyLevel) {
    // Builds a fresh machine and scanner for each safety level, so neither cached answers nor
    // earlier findings reach the next run.
    const auto run = [](TSafetySetting Safety) {
        TScannerMachine m(true);
        ComMachine(m.Fixture());
        m.Open(true, Safety);
        auto s = m.NewScanner();
        s->Scan_OLE();
        return DescribeFindings(s->Errors());
    };
    const QString bar = kRoot + "Bar.Doc", zzz = kRoot + "Zzz.Doc";
    // The order is part of the check. Aaa.Doc sorts first but comes last, as it names no file of
    // its own: only after Zzz.Doc's missing icon has shown their shared class B to be broken can a
    // second round report it. Good, Added, Plain, Lib and Half are sound by the rules noted in the
    // fixture and must not appear.
    const QStringList safest = {
        "281 | " + bar + "\\ | C:\\Gone\\bar.exe | " + bar + " |  | 0",
        "276 | " + kRoot + "Foo.Doc\\",
        "277 | " + kRoot + "LibGone.Doc\\",
        "281 | " + zzz + "\\ | C:\\Gone\\zzz.ico | " + zzz + " |  | 0",
        "271 | " + kRoot + "Aaa.Doc\\",
    };
    EXPECT_EQ(run(ssSafest), safest);
    EXPECT_EQ(run(ssDefault), safest) << "the default level spares the same words";
    QStringList aggressive = safest;
    // The second index counts the first insertion: Microsoft.Thing goes in after LibGone.Doc at 3,
    // then Secur.Doc behind it at 4, both ahead of Zzz.Doc. Kernel.Thing and Critical.Doc stay out
    // even at this level.
    aggressive.insert(3, "276 | " + kRoot + "Microsoft.Thing\\");
    aggressive.insert(4, "276 | " + kRoot + "Secur.Doc\\");
    EXPECT_EQ(run(ssAggressive), aggressive);
}

TEST(ComScan, EachKindHasItsOwnText) {
    const std::pair<int, const char*> kinds[] = {
        {6, "The COM registration names a class that is not registered."},
        {11, "Every file the COM registration refers to is missing."},
    };
    for (const auto& [kind, text] : kinds) {
        // A finding code is 270 plus the kind, so kinds 6 and 11 are the 276 and 281 in the scan's
        // results. Both share severity and description; only the detailed reason tells them apart,
        // and it is looked up in the real language file.
        const TFindingCodeInfo info = FindingCodeInfo(270 + kind);
        EXPECT_EQ(info.BaseSeverity, 55);
        EXPECT_EQ(info.DescriptionItem, 9);
        EXPECT_EQ(EnglishItem(info.DetailedReasonItem), text) << kind;
    }
}

// --- Module 14 -------------------------------------------------------------

void Applications(TMachineFixture& M) {
    // The command key lies three steps below an application's key and is still read; command\more
    // and a\b\c\d lie four steps down and cut the walk short. A key not read to the end is left
    // alone, since an unseen path might still exist. Only gone.exe meets every condition for a
    // finding.
    const QString apps = kClasses + "Applications\\";
    M.Value(apps + "gone.exe\\shell\\open\\command", "", "\"C:\\Program Files\\Gone\\gone.exe\" \"%1\"")
        // Deeper than the walk goes: never judged.
        .Value(apps + "deep.exe\\shell\\open\\command\\more", "", "C:\\Gone\\deep.exe")
        // A missing program, and more below than the walk goes: not judged either.
        .Value(apps + "half.exe\\shell\\open\\command", "", "C:\\Gone\\half.exe")
        .Value(apps + "half.exe\\a\\b\\c\\d", "", "x")
        // A program on the search path, registered by its bare name.
        .Value(apps + "notepad.exe\\shell\\open\\command", "", "C:\\Gone\\notepad.exe %1")
        // A program still installed by its name.
        .Key("HKLM\\Software\\Tidy")
        .Value(apps + "tidy.exe\\shell\\open\\command", "", "C:\\Gone\\tidy.exe %1")
        .Value(apps + "fine.exe\\shell\\open\\command", "", "C:\\Tools\\here.exe %1")
        .Value(apps + "words.exe", "FriendlyAppName", "Words")
        .File("C:\\Tools\\here.exe", "MZ");
}

TEST(DeepTrace, ApplicationKeysWhoseFilesAreGoneInBothPasses) {
    TScannerMachine m(true);
    Applications(m.Fixture());
    m.Open();
    // One object for both passes, as the module thread runs them: the
    // second pass's answers come from the first pass's caches.
    auto s = m.NewScanner();
    const QStringList once = {"300 | " + kRoot + "Applications\\gone.exe\\"};
    s->Scan_Generic(true, "HKEY_CLASSES_ROOT\\Applications", false);
    EXPECT_EQ(DescribeFindings(s->Errors()), once);
    s->Scan_Generic(false, "HKEY_CLASSES_ROOT\\Applications", false);
    // Findings add up in the scanner's list across calls, so the second pass is expected to append
    // the same finding again, not to replace the first.
    EXPECT_EQ(DescribeFindings(s->Errors()), once + once);
}

TEST(DeepTrace, FirewallRulesOfMissingPrograms) {
    TScannerMachine m(true);
    struct TRow {
        const char* Name;
        // The program is the text between "App=", in any letter case, and the next bar. Without
        // the closing bar, as in {nobar}, or with nothing between, as in {empty}, there is nothing
        // to judge. Network paths, bare names such as System and variables that do not expand are
        // not reported either.
        QString Rule;
        bool Reported;
    } rows[] = {
        {"{gone}", "v2.10|Action=Allow|App=C:\\Gone\\gone.exe|Name=Gone|", true},
        {"{lower}", "v2.10|app=C:\\Gone\\lower.exe|", true},
        {"{env}", "v2.10|App=%SystemRoot%\\Gone\\env.exe|", true},
        // A 64-bit program: this process expands the variable to the x86 folder.
        {"{program64}", "v2.10|App=%ProgramFiles%\\Tool64\\tool.exe|", false},
        {"{program32}", "v2.10|App=%ProgramFiles%\\Tool32\\tool.exe|", false},
        {"{goneprogram}", "v2.10|App=%ProgramFiles%\\GoneTool\\tool.exe|", true},
        {"{here}", "v2.10|App=C:\\Tools\\here.exe|", false},
        {"{api}", "v2.10|App=C:\\Gone\\FirewallAPI.dll|", false},
        {"{system}", "v2.10|App=System|Name=System|", false},
        {"{unc}", "v2.10|App=\\\\server\\share\\x.exe|", false},
        {"{nobar}", "v2.10|Action=Allow|App=C:\\Gone\\nobar.exe", false},
        {"{noapp}", "v2.10|Action=Allow|Name=Nothing|", false},
        {"{empty}", "v2.10|App=|Name=Empty|", false},
        {"{huge}", "v2.10|App=C:\\" + QString(32000, u'x') + ".exe|", false},
        {"{unexpanded}", "v2.10|App=%NoSuchVariable%\\x.exe|", false},
    };
    // Each tool exists in just one of the two program folders, so both rules stay quiet only if
    // %ProgramFiles% is tried as either folder. GoneTool is in neither and is reported.
    m.Fixture()
        .File("C:\\Tools\\here.exe", "MZ")
        .File("C:\\Program Files\\Tool64\\tool.exe", "MZ")
        .File("C:\\Program Files (x86)\\Tool32\\tool.exe", "MZ");
    for (const TRow& row : rows) m.Fixture().Value(kRules, row.Name, row.Rule);
    m.Open();
    QStringList expected;
    // The finding carries the rule as stored, not the expanded path: {env} is expected with
    // %SystemRoot% still in it.
    for (const TRow& row : rows)
        if (row.Reported) expected << "300 | " + kRulesKey + " | " + row.Name + " | " + row.Rule;
    // Both lists are sorted the same way, so this test does not depend on the order in which the
    // values are read.
    expected.sort(Qt::CaseInsensitive);
    for (bool pass : {true, false}) {
        auto s = m.NewScanner();
        s->Scan_FirewallRules(pass, kRulesKey);
        QStringList found = DescribeFindings(s->Errors());
        found.sort(Qt::CaseInsensitive);
        EXPECT_EQ(found, expected) << pass;
    }
}

TEST(DeepTrace, TheWholeTraceOnA64BitMachine) {
    TScannerMachine m(true);
    Applications(m.Fixture());
    m.Fixture()
        .Value(kRules, "{gone}", "v2.10|App=C:\\Gone\\gone.exe|")
        // COM keys of each kind, of each view; one whose files are all there.
        .Value(kClasses + "CLSID\\" + Guid('A') + "\\InprocServer32", "", "C:\\Gone\\native.dll", fv64)
        .Value(kClasses + "CLSID\\" + Guid('B') + "\\InprocServer32", "", "C:\\Gone\\wow.dll", fv32)
        .Value(kClasses + "CLSID\\" + Guid('C') + "\\LocalServer32", "", "C:\\Tools\\here.exe", fv64)
        .Value(kClasses + "TypeLib\\" + Guid('D') + "\\1.0\\0\\win32", "", "C:\\Gone\\lib.tlb")
        .Value(kClasses + "AppID\\" + Guid('E') + "\\Server", "", "C:\\Gone\\server.exe");
    const QString control = "HKEY_LOCAL_MACHINE\\SYSTEM\\";
    // Has a backslash at both ends to fit between a control set's name and the rest of a finding.
    // The fixture takes key paths without the closing one, hence chopped(1) below.
    const QString rules = "\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules\\";
    QStringList common = {"300 | " + kRoot + "Applications\\gone.exe\\"};
    // A rule in each of the six numbered control sets, each set's own.
    for (int set = 0; set <= 5; ++set) {
        const QString name = QStringLiteral("ControlSet00%1").arg(set);
        // The set's number is part of the program name, old0.exe to old5.exe, so a rule read from
        // the wrong control set would show in the finding.
        const QString rule = QStringLiteral("v2.10|App=C:\\Gone\\old%1.exe|").arg(set);
        m.Fixture().Value("HKLM\\SYSTEM\\" + name + rules.chopped(1), "{old}", rule);
        common << "300 | " + control + name + rules + " | {old} | " + rule;
    }
    common << "300 | " + control + "CurrentControlSet" + rules + " | {gone} | v2.10|App=C:\\Gone\\gone.exe|";
    m.Open();
    // The fixture writes AppID but the finding says APPID: the scan reports its own spelling of
    // the base key, which works because registry key names ignore case.
    const QString lib = "300 | " + kRoot + "TypeLib\\" + Guid('D') + "\\",
                  app = "300 | " + kRoot + "APPID\\" + Guid('E') + "\\";
    // The true pass reports the 64-bit class under plain CLSID, the false pass the 32-bit one
    // under Wow6432Node; everything else appears in both. Each run thus gives 11 findings: one
    // application, seven firewall rules and three COM keys. Class C is absent because here.exe,
    // added by Applications, exists.
    EXPECT_EQ(m.Run(&S::Scan_DeepSoftwareTraceScan, true),
              common + QStringList({"300 | " + kRoot + "CLSID\\" + Guid('A') + "\\", app, lib}));
    EXPECT_EQ(m.Run(&S::Scan_DeepSoftwareTraceScan, false),
              common + QStringList({"300 | " + kRoot + "Wow6432Node\\CLSID\\" + Guid('B') + "\\", app, lib}));
}

// A class whose server is there is not deleted for a sub-key that fails:
// that sub-key is the finding. A class none of whose sub-keys names a file
// that is there goes whole, once.
TEST(DeepTrace, TheSubKeyThatFailsIsReportedBesideASoundServer) {
    TScannerMachine m(true);
    // The icon entries end in ",0", an icon index that has to be split off before the file can be
    // looked up. Class F has one server that exists and one missing icon; both files of class A
    // are missing.
    m.Fixture()
        .File("C:\\Tools\\here.dll", "MZ")
        .Value(kClasses + "CLSID\\" + Guid('F') + "\\InprocServer32", "", "C:\\Tools\\here.dll", fv64)
        .Value(kClasses + "CLSID\\" + Guid('F') + "\\DefaultIcon", "", "C:\\Gone\\gone.exe,0", fv64)
        .Value(kClasses + "CLSID\\" + Guid('A') + "\\DefaultIcon", "", "C:\\Gone\\icon.exe,0", fv64)
        .Value(kClasses + "CLSID\\" + Guid('A') + "\\InprocServer32", "", "C:\\Gone\\native.dll", fv64);
    m.Open();
    // Two missing files under A make one finding for the whole class, not one for each sub-key.
    // F's finding must name DefaultIcon, because reporting the class itself would offer up a
    // working server for removal.
    EXPECT_EQ(m.Run(&S::Scan_DeepSoftwareTraceScan, true),
              QStringList({"300 | " + kRoot + "CLSID\\" + Guid('A') + "\\",
                           "300 | " + kRoot + "CLSID\\" + Guid('F') + "\\DefaultIcon\\"}));
}

TEST(DeepTrace, NoBaseKeyNoFinding) {
    // The fixture adds nothing here, so the scans must treat base keys that do not open as having
    // nothing to report, on 64-bit and 32-bit machines alike. The deep trace runs with the pass
    // that matches the machine.
    for (bool win64 : {true, false}) {
        TScannerMachine m(win64);
        m.Open();
        EXPECT_EQ(m.Run(&S::Scan_DeepSoftwareTraceScan, win64), QStringList());
        auto s = m.NewScanner();
        s->Scan_OLE();
        EXPECT_EQ(DescribeFindings(s->Errors()), QStringList());
    }
}

}  // namespace
