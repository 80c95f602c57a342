// The analyzer unit's stand-alone rules, one table each: every rule with a
// hit and a near miss beside it.
#include <gtest/gtest.h>

#include "hivescrub/registry_data_analyzer.h"
#include "qstring_print.h"

namespace {

// One table row. Name only labels a failure message, Input is handed to the rule unchanged, and
// Expected is the answer the rule must give.
struct TRuleCase {
    const char* Name;
    QString Input;
    bool Expected;
};

// Rule is called with the row's QString alone and its result is compared with a bool, so only
// routines that can be called with one argument fit here. Because F is deduced, a free function
// and a static member function both pass by plain name. Cases must stay a spelled-out
// std::initializer_list, since a nested braced list can't be deduced as a template parameter.
template <typename F>
void RunTable(const char* Routine, F Rule, std::initializer_list<TRuleCase> Cases) {
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a failure. The rows share
    // this one source line in a failure report, so routine, label and input are printed to tell
    // which row broke.
    for (const TRuleCase& c : Cases)
        EXPECT_EQ(Rule(c.Input), c.Expected) << Routine << ": " << c.Name << " | " << c.Input;
}

}  // namespace

// The number opening a label names the rule the row is aimed at. The routine returns only a bool,
// so a hit can't show which rule answered, and a near miss has to escape the other rules as well
// as its own. When adding a rule, recheck the rows that expect false: a new rule that is too broad
// shows up there first.
TEST(IsDangerousKey, EachRuleHitsAndItsNearMissDoesNot) {
    // The roots are QStrings so that + can join them to a literal; two literals can't be added.
    // They already end in a backslash, so a row's tail must start without one. A doubled backslash
    // makes a path fail isValidLookingRegistryKey, which would spoil a near miss by way of rule 1.
    const QString hkcr = "HKEY_CLASSES_ROOT\\", hkcu = "HKEY_CURRENT_USER\\", hklm = "HKEY_LOCAL_MACHINE\\";
    // Some rows only make sense in pairs. "Software\dll\x\dll" must hit while "Software\dll\x"
    // must not, so the end of the path decides, and a search that stops at the first \dll would
    // get the former wrong. In the rule 15 row, "exe file" becomes "exefile" once the space goes,
    // the word that already hits under rule 4; "Acme Corp\My Tool" shows that spaces alone aren't
    // enough.
    RunTable(
        "IsDangerousKey", IsDangerousKey,
        {
            {"1 not a valid-looking key", "Software\\Acme", true},
            {"1 near miss: the same below a root", hkcu + "Software\\Acme\\Tool\\Settings", false},
            {"2 a root alone", "HKEY_LOCAL_MACHINE", true},
            {"2 a root with its backslash", "HKEY_CURRENT_USER\\", true},
            {"2 near miss: one name below the root", hkcu + "Acme", false},
            {"4 first name holds exefile", hkcr + "myexefile\\shell", true},
            {"4 first name holds drive", hkcr + "Drive\\shell", true},
            {"4 near miss: the word in a deeper name", hkcu + "Software\\Acme\\unknownish", false},
            {"5 Wow6432Node below the machine root", hklm + "Wow6432Node", true},
            {"5 near miss: Wow6432Node first below the classes root", hkcr + "Wow6432Node\\Acme", false},
            {"6 first name is *", hkcr + "*\\shellex", true},
            {"6 near miss: first name *x", hkcu + "*x\\y", false},
            {"7 classes\\folder anywhere", hklm + "Software\\Classes\\Folder\\shell", true},
            {"7 FileExts\\OpenWithList", hkcu + "Software\\x\\FileExts\\OpenWithList", true},
            {"7 near miss: classes\\foldery ... without the word", hklm + "Software\\Classes\\Acme", false},
            {"9 software alone", hklm + "software", true},
            {"9 Control Panel", hkcu + "Control Panel", true},
            {"9 Applications\\unins000.exe", hkcr + "Applications\\unins000.exe", true},
            {"9 first name .cpl", hkcr + ".cpl\\x", true},
            {"9 near miss: a vendor below software", hklm + "software\\Acme", false},
            {"9 near miss: Control Panel's sub-key", hkcu + "Control Panel\\Acme", false},
            {"10 the classes root's CLSID", hkcr + "CLSID", true},
            {"10 near miss: one CLSID below it", hkcr + "CLSID\\{1}", false},
            {"11 root\\file anywhere", hkcr + "file\\x", true},
            {"11 FileExts\\* anywhere", hkcu + "x\\FileExts\\*", true},
            {"11 near miss: FileExts\\acme", hkcu + "x\\FileExts\\.acme", false},
            {"12 HKEY_USERS with one name", "HKEY_USERS\\S-1-5-21-0-0-0-1000", true},
            {"12 near miss: HKEY_USERS with two names", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Acme", false},
            {"13 ending \\.dll", hkcu + "Software\\Acme\\.dll", true},
            {"13 ending \\dll after an earlier \\dll", hkcu + "Software\\dll\\x\\dll", true},
            {"13 ending \\cur", hkcu + "Software\\Acme\\cur", true},
            {"13 near miss: \\dllx", hkcu + "Software\\Acme\\dllx", false},
            {"13 near miss: \\dll in the middle only", hkcu + "Software\\dll\\x", false},
            {"14 lnkfile anywhere", hkcu + "Software\\Acme\\lnkfile\\x", true},
            {"14 near miss: lnk file apart", hkcu + "Software\\Acme\\lnk\\file", false},
            {"15 dangerous once spaces go", hkcr + "exe file\\shell", true},
            {"15 dangerous once spaces go, deeper", hkcu + "Software\\Acme\\dll file", true},
            {"15 near miss: spaces without a rule", hkcu + "Software\\Acme Corp\\My Tool", false},
            {"a vendor key four levels below software", hkcu + "Software\\Acme\\Tool\\Settings", false},
        });
}

// Only the form of the path is judged, not whether the key exists. Blanks around the whole path
// and one closing backslash are accepted, but a name made only of blanks is refused, even right
// before the closing backslash.
TEST(isValidLookingRegistryKey, ShapeOfAKeyPath) {
    QString many = "HKEY_CURRENT_USER";
    // Adds 1,100 one-letter names, giving 17 + 2 * 1,100 = 2,217 characters. That is well past
    // 1,025 names, and the row using it expects true, so the depth of a path must not make it
    // invalid.
    for (int i = 0; i < 1100; ++i) many += "\\k";
    // The NUL row is joined from pieces with QChar(0) because a QString built from a plain C
    // string ends at the first NUL and would lose the "ft" after it.
    RunTable("isValidLookingRegistryKey", isValidLookingRegistryKey,
             {
                 {"a plain key", "HKEY_CURRENT_USER\\Software\\Acme", true},
                 {"trailing backslash", "HKEY_CURRENT_USER\\Software\\", true},
                 {"spaces around", "  HKEY_LOCAL_MACHINE\\Software  ", true},
                 {"lower-case root", "hkey_local_machine\\software", true},
                 {"too short", "HK", false},
                 {"no root", "Software\\Acme", false},
                 {"no backslash", "HKEY_CURRENT_USER", false},
                 {"an unknown root", "HKEY_PERFORMANCE_DATA\\x", false},
                 {"a short root", "HKCU\\Software", false},
                 {"two roots", "HKEY_CURRENT_USER\\HKEY_LOCAL_MACHINE\\x", false},
                 {"double backslash", "HKEY_CURRENT_USER\\\\Software", false},
                 {"backslash space backslash", "HKEY_CURRENT_USER\\ \\Software", false},
                 {"a blank name", "HKEY_CURRENT_USER\\Software\\   \\x", false},
                 {"a blank name before the last backslash", "HKEY_CURRENT_USER\\Software\\  \\", false},
                 {"HKEY_DYN_DATA", "HKEY_DYN_DATA\\x", true},
                 {"more than 1,025 names", many, true},
                 {"a NUL inside a name", QString("HKEY_CURRENT_USER\\So") + QChar(0) + "ft", true},
             });
}

// The delimiters carry the meaning here. "C:\temple\a.txt" contains "\temp" but not "\temp\", so
// the bare form may count only at the end of the text, as in "C:\Windows\Temp". Likewise "atmp"
// holds tmp without the dot. "a.BAK" requires matching that ignores case.
TEST(IsTempFileData, TemporaryFoldersAndExtensions) {
    RunTable("IsTempFileData", IsTempFileData,
             {
                 {"\\temp\\", "C:\\Windows\\Temp\\a.txt", true},
                 {"\\temp at the end", "C:\\Windows\\Temp", true},
                 {"\\Temporary Internet Files", "C:\\x\\Temporary Internet Files\\y", true},
                 {"\\tmp_", "C:\\tmp_files\\a", true},
                 {"\\cached-", "C:\\x\\cached-data\\a", true},
                 {".tmp", "C:\\x\\a.tmp", true},
                 {".bak", "C:\\x\\a.BAK", true},
                 {".~", "C:\\x\\a.~doc", true},
                 {"near miss: \\temple\\", "C:\\temple\\a.txt", false},
                 {"near miss: \\cachet", "C:\\x\\cachet\\a.txt", false},
                 {"near miss: tmp without a dot", "C:\\x\\atmp", false},
                 {"near miss: an ordinary file", "C:\\Program Files\\Acme\\a.exe", false},
             });
}

// The input may be a key path or a bare name, and the backslash changes the answer: "LastFile"
// alone is a hit, yet the same word at the end of a key path is not. "mru-blaster" contains mru
// and must still give false, so a plain search for the letters is not enough.
TEST(IsMRUData, HistoryListsAndTheirNearMisses) {
    RunTable(
        "IsMRUData", IsMRUData,
        {
            {"mru in the key", "HKEY_CURRENT_USER\\Software\\Acme\\RecentMRU", true},
            {"mru-blaster only", "HKEY_CURRENT_USER\\Software\\mru-blaster", false},
            {"mru after the root word only", "HKEY_CURRENT_USER\\mru", true},
            {"typed URLs of the 32-bit view",
             "HKEY_CURRENT_USER\\Software\\Wow6432Node\\Microsoft\\Internet Explorer\\TypedURLs\\", true},
            {"menu order", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\Explorer\\MenuOrder\\x", true},
            {"winzip file menu", "HKEY_CURRENT_USER\\Software\\Nico\\WinZip\\filemenu", true},
            {"a key path without any list word", "HKEY_CURRENT_USER\\Software\\Acme\\LastFile", false},
            {"last file without a backslash", "LastFile", true},
            {"last-page", "the last-page value", true},
            {"near miss: last alone", "the last one", false},
            {"recent file", "Recent File List", true},
            {"muicache", "MuiCache", true},
            {"near miss: recent alone", "Recent", false},
            {"empty", "", false},
            {"only removed words", "HKEY_CURRENT_USER\\software\\microsoft\\windows\\", false},
        });
}

// Two strengths of name are covered. Arial, Segoe and Tahoma count by themselves, whereas vga and
// System need a font file extension beside them: "vgasys" is false and "vgasys.fon" is true. For
// albr55w.ttf the full file name matters, as one different digit gives false.
TEST(IsImportantFont, SystemFontsAndLookAlikes) {
    RunTable("IsImportantFont", IsImportantFont,
             {
                 {"Arial", "Arial Bold (TrueType)", true},
                 {"Segoe", "segoeui.ttf Segoe UI", true},
                 {"Tahoma", "TAHOMA", true},
                 {"vga with .fon", "vgasys.fon", true},
                 {"System with .ttf", "System.ttf", true},
                 {"near miss: vga without a font file", "vgasys", false},
                 {"near miss: Symbol without a font file", "Symbol Set", false},
                 {"albr55w.ttf", "albr55w.ttf", true},
                 {"near miss: albr57w.ttf", "albr57w.ttf", false},
                 {"an ordinary font", "Comic Neue (TrueType)", false},
             });
}

// This routine takes three arguments, so the test loops over its own table instead of using
// RunTable.
TEST(IsRegEntryRelatingTo, EntriesValuesAndSearchWords) {
    struct TCase {
        const char* Name;
        // The order matches the call below. The three share one type, so swapping two of them
        // would still compile and quietly test something else.
        QString Entry, Value, Word;
        bool Expected;
    } cases[] = {
        {"no search word", "Acme", "C:\\Acme\\a.exe", "", false},
        {"word in the value", "Path", "C:\\Program Files\\Acme\\a.exe", "Acme", true},
        {"word in the entry", "AcmeTool", "1", "acme", true},
        {"short word needs a fuzzy match", "Path", "C:\\x\\a.exe", "zq", false},
        {"empty value: word in the entry", "C:\\Acme\\a.exe", "", "Acme", true},
        {"empty value: word elsewhere only", "C:\\Other\\a.exe", "", "Acme", false},
        {"a word of the value matches fuzzily", "Path", "Acmee Tools", "Acme", true},
    };
    // Only the label is added to a failure message here, so labels should stay distinct.
    for (const TCase& c : cases)
        EXPECT_EQ(IsRegEntryRelatingTo(c.Entry, c.Value, c.Word), c.Expected) << c.Name;
}

// The routine is a static member, so no analyzer object has to be built. The rows fix the shortest
// accepted length: "{1234-567}" has 10 characters and passes, "{123-567}" has 9 and fails. The
// rows without a dash or without braces are far longer than that, so length can't be what rejects
// them.
TEST(TRegistryDataAnalyzerRules, LooksLikeValidCLSID) {
    RunTable("LooksLikeValidCLSID", TRegistryDataAnalyzer::LooksLikeValidCLSID,
             {
                 {"a CLSID", "{00021401-0000-0000-C000-000000000046}", true},
                 {"short but shaped", "{1234-567}", true},
                 {"too short", "{123-567}", false},
                 {"no dash", "{0002140100000000C000000000000046}", false},
                 {"no braces", "00021401-0000-0000-C000-000000000046", false},
             });
}
