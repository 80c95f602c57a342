// The cleaning of commands down to the file they start, the resolution of
// file names, and the registry and text helpers under it, each as a table.
#include <gtest/gtest.h>

#include "autorun_machine.h"
#include "platform/win_registry_types.h"
#include "software/file_info_utils.h"
#include "software/registry_utils.h"

using namespace autorun_machine;

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one, and not in the unnamed namespace below. A failed comparison then
// prints the quoted text instead of a dump of the string's elements.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Holds one machine and the analyzer built on it. A test first adds its files and values through
// M, then calls Open, and may use Named only after that, because A is null until Open has run. A
// is declared after M and so is destroyed before it.
struct TSmall {
    TMachineFixture M;
    std::unique_ptr<TAutorunAnalyzer> A;
    explicit TSmall(bool Win64 = true) { M.Win64(Win64).Windows7(); }
    // The order of the steps matters: the analyzer takes its bitness from the opened machine. The
    // reference returned is good until the next call of Open, which replaces A, or until this
    // object goes.
    TAutorunAnalyzer& Open() {
        M.Open();
        Detect64bitWindows();
        A = std::make_unique<TAutorunAnalyzer>(M.Machine()->Is64Bit(), QStringLiteral("C:\\windows\\"));
        return *A;
    }
    // The items found under a value name.
    QList<const TAutorunAnalyzerItem*> Named(const QString& Name) const {
        // The name is compared with its case, and the result keeps the analyzer's order. The list
        // holds the analyzer's own items, so it must not outlive A.
        QList<const TAutorunAnalyzerItem*> found;
        for (int i = 0; i < A->getItemCount(); ++i)
            if (A->getItem(i)->LoadedFromEntry == Name) found << A->getItem(i);
        return found;
    }
};

}  // namespace

// Each command as a value of the user's Run key: the file it names, found or not.
TEST(AutorunCleaning, CommandsToTheFilesTheyStart) {
    // Found is kept apart from Path because a full path is listed even when nothing is there:
    // C:\Gone\gone.exe gives that same path with Found false. A bare gone.exe, which no search
    // folder can complete, gives no entry at all.
    struct TRow {
        const char* Command;
        const char* Path;  // "" for no entry
        bool Found;
    } rows[] = {
        {"\"C:\\Program Files\\Acme\\tray.exe\" /min", "C:\\Program Files\\Acme\\tray.exe", true},
        {"C:\\Program Files\\Acme\\tray.exe -x", "C:\\Program Files\\Acme\\tray.exe", true},
        // The first of ".exe" and ".dll" ends the file, not a library among the arguments.
        {"C:\\Program Files\\Acme\\tray.exe /load C:\\Program Files\\Acme\\hook.dll",
         "C:\\Program Files\\Acme\\tray.exe", true},
        {"\"C:\\Program Files\\Acme\\tray.exe\" /load \"C:\\Program Files\\Acme\\hook.dll\"",
         "C:\\Program Files\\Acme\\tray.exe", true},
        // " -" in a folder's name is no switch.
        {"C:\\Program Files\\App - Beta\\app.exe", "C:\\Program Files\\App - Beta\\app.exe", true},
        {"\"C:\\Program Files\\App - Beta\\app.exe\" -silent", "C:\\Program Files\\App - Beta\\app.exe",
         true},
        // A quoted document keeps its name whatever follows the quotes.
        {"\"C:\\App\\readme.txt\" /tray", "C:\\App\\readme.txt", true},
        {"C:\\App\\tool.com -quiet", "C:\\App\\tool.com", true},
        {"C:\\App\\tool.com /quiet", "C:\\App\\tool.com", true},
        {"notepad.exe", "C:\\windows\\system32\\notepad.exe", true},
        {"notepad.exe /p C:\\x.txt", "C:\\windows\\system32\\notepad.exe", true},
        {"explorer.exe", "C:\\windows\\explorer.exe", true},
        {"notepad", "", false},
        {"System32\\notepad.exe", "C:\\windows\\System32\\notepad.exe", true},
        {"%SystemRoot%\\system32\\notepad.exe", "C:\\windows\\system32\\notepad.exe", true},
        {"%systemroot%\\explorer.exe", "C:\\windows\\explorer.exe", true},
        {"\\SystemRoot\\System32\\notepad.exe", "C:\\windows\\System32\\notepad.exe", true},
        {"\\??\\C:\\App\\tool.com", "C:\\App\\tool.com", true},
        {"rundll32.exe C:\\Program Files\\Acme\\hook.dll,Start", "C:\\Program Files\\Acme\\hook.dll", true},
        {"rundll32 \"C:\\Program Files\\Acme\\hook.dll\",Start", "C:\\Program Files\\Acme\\hook.dll", true},
        {"\"C:\\windows\\system32\\rundll32.exe\" shell32.dll,Control_RunDLL",
         "C:\\windows\\system32\\shell32.dll", true},
        {"C:\\windows\\system32\\regsvr32.exe /s /n C:\\App\\gone.dll", "C:\\App\\gone.dll", false},
        {"regsvr32 /u \"C:\\Program Files\\Acme\\hook.dll\"", "C:\\Program Files\\Acme\\hook.dll", true},
        {"C:\\PROGRA~1\\Acme\\tray.exe", "C:\\Program Files\\Acme\\tray.exe", true},
        {"C:\\PROGRA~2\\Old\\old.exe /x", "C:\\Program Files (x86)\\Old\\old.exe", true},
        {"C:\\PROGRA~1\\Acme\\gone.exe", "C:\\Program Files\\Acme\\gone.exe", false},
        {"C:\\Gone\\gone.exe", "C:\\Gone\\gone.exe", false},
        {"gone.exe", "", false},
        {"%NOSUCHVARIABLE%\\x.exe", "", false},
        {"\"\"", "", false},
        {"   ", "", false},
    };
    // Only the files special to the table are added here. The rows that expect notepad.exe,
    // explorer.exe or shell32.dll to be found rely on the Windows 7 set up by the fixture.
    TSmall s;
    s.M.File("C:\\Program Files\\Acme\\tray.exe", "MZ")
        .File("C:\\Program Files\\Acme\\hook.dll", "MZ")
        .File("C:\\Program Files\\App - Beta\\app.exe", "MZ")
        .File("C:\\Program Files (x86)\\Old\\old.exe", "MZ")
        .File("C:\\App\\readme.txt", "text")
        .File("C:\\App\\tool.com", "MZ");
    // The counter names the values v0, v1 and so on, which ties each item back to its row even
    // though one scan reads the whole table. It starts again from zero before the second loop, so
    // both loops must walk the rows in the same order.
    int n = 0;
    for (const TRow& row : rows)
        RunValue(s.M, QStringLiteral("v%1").arg(n++), QString::fromUtf8(row.Command), fvDefault, true);
    s.Open().AnalyzeStartupSoftware(nullptr, true);
    n = 0;
    for (const TRow& row : rows) {
        const auto items = s.Named(QStringLiteral("v%1").arg(n++));
        // An empty path asks for no item under that name, which is stricter than an item whose
        // path is empty.
        if (!*row.Path) {
            EXPECT_TRUE(items.isEmpty()) << row.Command;
            continue;
        }
        // A fatal assertion, because the checks below index items[0]. It also ends the test, so
        // the rows after a failing one go unchecked.
        ASSERT_EQ(items.size(), 1) << row.Command;
        EXPECT_EQ(items[0]->Path.toStdString(), row.Path) << row.Command;
        EXPECT_EQ(items[0]->FileFound, row.Found) << row.Command;
        // The item keeps the command just as it was written, with quotes, switches, short names
        // and variables, while Path holds the cleaned result. For C:\PROGRA~1\Acme\tray.exe the
        // two differ: Path has the long folder name.
        EXPECT_EQ(items[0]->CommandLine.toStdString(), row.Command);
        EXPECT_EQ(items[0]->LoadedFromKey,
                  "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    }
}

// %ProgramFiles% is the program folder of the view the command was read in.
TEST(AutorunCleaning, ProgramFilesPerView) {
    TSmall s;
    // The same program exists in both folders, so an expansion for the wrong view would still find
    // a file. Only the exact path tells the two cases apart.
    s.M.File("C:\\Program Files\\Acme\\tray.exe", "MZ").File("C:\\Program Files (x86)\\Acme\\tray.exe", "MZ");
    RunValue(s.M, "Native", "%ProgramFiles%\\Acme\\tray.exe", fv64);
    RunValue(s.M, "Wow", "%ProgramFiles%\\Acme\\tray.exe", fv32);
    s.Open().AnalyzeStartupSoftware(nullptr, true);
    ASSERT_EQ(s.Named("Native").size(), 1);
    EXPECT_EQ(s.Named("Native")[0]->Path, "C:\\Program Files\\Acme\\tray.exe");
    ASSERT_EQ(s.Named("Wow").size(), 1);
    EXPECT_EQ(s.Named("Wow")[0]->Path, "C:\\Program Files (x86)\\Acme\\tray.exe");
    // An entry read in the 32-bit view is reported with WOW6432Node in its key, although it was
    // written under the plain key name with fv32.
    EXPECT_EQ(s.Named("Wow")[0]->LoadedFromKey,
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// The user's Run key is one key in both views: its command is listed once,
// expanded as the 64-bit shell that starts it expands it.
TEST(AutorunCleaning, TheUsersRunValueIsOneEntryExpandedAsTheNativeShellDoes) {
    // One round stores the command with a variable, the other as a plain path, and both must end
    // in the same single entry. Each round builds a fresh machine, and the trace shows which round
    // failed.
    for (const bool expand : {true, false}) {
        SCOPED_TRACE(expand);
        TSmall s;
        // The copy under Program Files (x86) would be found as well if the command were expanded
        // for the 32-bit view. The list would then hold a second entry or the wrong path.
        s.M.File("C:\\Program Files\\Acme\\tray.exe", "MZ")
            .File("C:\\Program Files (x86)\\Acme\\tray.exe", "MZ");
        const QString run = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        if (expand)
            s.M.ExpandValue(run, "User", "%ProgramFiles%\\Acme\\tray.exe");
        else
            s.M.Value(run, "User", "C:\\Program Files\\Acme\\tray.exe");
        s.Open().AnalyzeStartupSoftware(nullptr, true);
        ASSERT_EQ(s.Named("User").size(), 1);
        EXPECT_EQ(s.Named("User")[0]->Path, "C:\\Program Files\\Acme\\tray.exe");
        EXPECT_EQ(s.Named("User")[0]->LoadedFromKey,
                  "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    }
}

// The order of the rows is part of this test. One analyzer answers them all and remembers its
// answers, so NOTEPAD.EXE gets the lower-case path because notepad.exe was asked before it.
TEST(AutorunCleaning, FixFilename) {
    TSmall s;
    // The driver is added under system32 but expected under System32: the spelling in the result
    // is not taken from the file, and the lookup ignores case.
    s.M.File("C:\\windows\\dup.exe", "MZ")
        .File("C:\\windows\\system32\\dup.exe", "MZ")
        .File("C:\\windows\\system32\\drivers\\acme.sys", "MZ")
        .File("C:\\windows\\system32\\acme.dll", "MZ");
    TAutorunAnalyzer& a = s.Open();
    // An empty Result means that the name could not be resolved. A name with a drive comes back
    // even if the file is absent, as C:\Missing\x.exe does, while a bare missing.exe gives
    // nothing. Text after the extension is cut, so acme.dllx ends as acme.dll.
    struct TRow {
        const char* Name;
        const char* Result;
    } rows[] = {
        {"notepad.exe", "C:\\windows\\system32\\notepad.exe"},
        // Names are cached ignoring case: the answer of the first spelling.
        {"NOTEPAD.EXE", "C:\\windows\\system32\\notepad.exe"},
        // The search folders in name order: the Windows folder before its system folder.
        {"dup.exe", "C:\\windows\\dup.exe"},
        {"acme.sys", "C:\\windows\\System32\\drivers\\acme.sys"},
        {"notepad.exe /p", "C:\\windows\\system32\\notepad.exe"},
        {"acme.dll,Entry", "C:\\windows\\system32\\acme.dll"},
        {"acme.dllx", "C:\\windows\\system32\\acme.dll"},
        {"C:\\windows\\explorer.exe", "C:\\windows\\explorer.exe"},
        {"C:\\Missing\\x.exe", "C:\\Missing\\x.exe"},
        {"System32\\notepad.exe", "C:\\windows\\System32\\notepad.exe"},
        {"system32\\drivers\\acme.sys", "C:\\windows\\system32\\drivers\\acme.sys"},
        {"\\SystemRoot\\System32\\notepad.exe", "C:\\windows\\System32\\notepad.exe"},
        {"%SystemRoot%\\explorer.exe", "C:\\windows\\explorer.exe"},
        {"%windir%\\\\system32\\\\notepad.exe", "C:\\windows\\system32\\notepad.exe"},
        {"ab", ""},
        {"a.", ""},
        {"noextension", ""},
        {"missing.exe", ""},
        {"", ""},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(a.FixFilename(QString::fromUtf8(row.Name)).toStdString(), row.Result) << row.Name;
    // The search folders: each once, in name order, with a trailing backslash.
    const QStringList paths = a.SearchPaths();
    // Case is ignored here because the spelling of the system folders varies with the place they
    // were read from.
    EXPECT_TRUE(paths.contains("C:\\windows\\", Qt::CaseInsensitive));
    EXPECT_TRUE(paths.contains("C:\\windows\\System32\\drivers\\", Qt::CaseInsensitive));
    // Comparing the list with a sorted copy of itself checks the order without naming the folders
    // that the fixture brings. The sort has to ignore case, or a capital letter would come before
    // every small one.
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(paths, sorted);
    // Folders are compared in lower case, so System32 and system32 count as one folder and may not
    // both be listed.
    QStringList lower;
    for (const QString& p : paths) {
        EXPECT_TRUE(p.endsWith(u'\\')) << p.toStdString();
        EXPECT_FALSE(lower.contains(p.toLower())) << p.toStdString();
        lower << p.toLower();
    }
}

// %PATH% is read whole, however long: a folder at its end is searched too.
TEST(AutorunCleaning, ALongPathIsReadWhole) {
    TSmall s;
    // The text comes to 2440 characters: 21 for the first folder, 2410 for the 120 numbered ones
    // and 9 for the last. The numbered folders are never created, so late.exe can only be found if
    // the end of the text was read.
    QString path = QStringLiteral("%SystemRoot%\\system32");
    for (int i = 0; i < 120; ++i) path += QStringLiteral(";C:\\Nowhere\\Folder%1").arg(i);
    path += QStringLiteral(";C:\\Tools");
    s.M.ExpandValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", path,
                    fv64)
        .File("C:\\Tools\\late.exe", "MZ");
    EXPECT_EQ(s.Open().FixFilename("late.exe"), "C:\\Tools\\late.exe");
}

// No machine is opened, so the results rest on the text alone. For a DLL loader the file is its
// argument, cut at the comma: "rundll32.exe shell32,Control_RunDLL" gives shell32, with no
// extension added. The loader's name must match whole, so rundll32x.exe is a program of its own.
// After an opening quote that is never closed, everything is kept, switches included.
TEST(AutorunCleaning, CuttingCommands) {
    struct TRow {
        const char* Command;
        const char* File;
    } rows[] = {
        {"C:\\A\\a.exe /x", "C:\\A\\a.exe"},
        {"C:\\A\\a.EXE", "C:\\A\\a.EXE"},
        {"app.exe /load C:\\App\\hook.dll", "app.exe"},
        {"C:\\A\\hook.dll,Entry", "C:\\A\\hook.dll"},
        {"\"C:\\A B\\a.exe\" /x", "C:\\A B\\a.exe"},
        {"\"C:\\A B\\readme.txt\" /tray", "C:\\A B\\readme.txt"},
        {"\"C:\\A B\\unclosed.exe /x", "C:\\A B\\unclosed.exe /x"},
        {"rundll32.exe C:\\A\\b.dll,Run", "C:\\A\\b.dll"},
        {"RUNDLL32 C:\\A\\b.DLL,Run", "C:\\A\\b.DLL"},
        {"rundll32.exe shell32,Control_RunDLL", "shell32"},
        {"rundll32.exe \"C:\\A B\\b.dll\",Run", "C:\\A B\\b.dll"},
        {"\"C:\\W\\rundll32.exe\" \"C:\\A B\\b.dll\",Run", "C:\\A B\\b.dll"},
        {"regsvr32 /s C:\\A\\c.dll", "C:\\A\\c.dll"},
        {"C:\\W\\regsvr32.exe C:\\A\\c.dll", "C:\\A\\c.dll"},
        {"rundll32x.exe C:\\A\\b.dll", "rundll32x.exe"},
        {"C:\\rundll32 folder\\tool.exe /x", "C:\\rundll32 folder\\tool.exe"},
        {"C:\\A\\tool.com", "C:\\A\\tool.com"},
        {"", ""},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(TFileInfoUtils::ExtractFilePathAndName(QString::fromUtf8(row.Command)).toStdString(),
                  row.File)
            << row.Command;
    // ExtractParameters returns the text before the parameters, not the parameters. "tool.com -a
    // -b" is cut at the first switch, but " - Beta" and " /x" inside a folder's name cut nothing.
    struct TParamRow {
        const char* Text;
        const char* Before;
    } params[] = {
        {"C:\\A\\tool.com -quiet", "C:\\A\\tool.com"},
        {"C:\\A\\tool.com /quiet", "C:\\A\\tool.com"},
        {"C:\\App - Beta\\app.exe", "C:\\App - Beta\\app.exe"},
        {"C:\\App /x\\app.exe", "C:\\App /x\\app.exe"},
        {"tool.com -a -b", "tool.com"},
        {"C:\\A\\a-b.exe", "C:\\A\\a-b.exe"},
        {"", ""},
    };
    for (const TParamRow& row : params)
        EXPECT_EQ(TFileInfoUtils::ExtractParameters(QString::fromUtf8(row.Text)).toStdString(), row.Before)
            << row.Text;
    // The boot check's command names no file with an extension, so it is mapped to autochk.exe,
    // whatever its case. Other text that begins with autocheck comes back unchanged.
    EXPECT_EQ(TAutorunAnalyzer::TranslateHardCodedEntries("AUTOCHECK autochk *"), "autochk.exe");
    EXPECT_EQ(TAutorunAnalyzer::TranslateHardCodedEntries("autocheck other"), "autocheck other");
}

TEST(AutorunCleaning, SplitNames) {
    // Parts are trimmed but empty ones are kept, so there is always one part more than there are
    // separators: "a," gives two parts and an empty text gives one empty part. With an empty
    // separator the text is trimmed and left whole.
    struct TRow {
        const char* Text;
        const char* Separator;
        QStringList Parts;
    } rows[] = {
        {"a,b", ",", {"a", "b"}},
        {" a , b ", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a,", ",", {"a", ""}},
        {"", ",", {""}},
        {"rdpclip, acme.exe", ", ", {"rdpclip", "acme.exe"}},
        {"a;b", ",", {"a;b"}},
        {" whole value ", "", {"whole value"}},
    };
    for (const TRow& row : rows) {
        // The list starts with an old entry, so the comparison fails if splitNames adds to the
        // list instead of replacing its contents.
        QStringList parts{"stale"};
        TRegistryUtils::splitNames(QString::fromUtf8(row.Text), QString::fromUtf8(row.Separator), parts);
        EXPECT_EQ(parts, row.Parts) << row.Text;
    }
}

// Every type of value, each in the view it was read in and never the other.
TEST(AutorunCleaning, RegexReadByTypeAndView) {
    TSmall s;
    const QString key = QStringLiteral("HKLM\\Software\\Acme");
    // Gives the two bytes of each character and adds no terminator, so every NUL in the data is
    // one that a row wrote out itself.
    const auto utf16 = [](const QString& Text) {
        return QByteArray(reinterpret_cast<const char*>(Text.utf16()), int(Text.size() * 2));
    };
    s.M.Value(key, "Text", "C:\\a.exe", fv64)
        .ExpandValue(key, "Expand", "%SystemRoot%\\a.exe", fv64)
        .MultiValue(key, "Multi", {"one", "two"}, fv64)
        .DwordValue(key, "Number", 2, fv64)
        .QwordValue(key, "Big", 5000000000ULL, fv64)
        .BinaryValue(key, "Binary", utf16(QStringLiteral("a.dll") + QChar(0) + "b.dll" + QChar(0) + QChar(0)),
                     3, fv64)
        .BinaryValue(key, "Unknown", utf16(QStringLiteral("x.dll")), 0x1234, fv64)
        .BinaryValue(key, "Odd", QByteArray("abc"), 3, fv64)
        .BinaryValue(key, "Empty", QByteArray(), 3, fv64)
        .Value(key, "", "default", fv64)
        .Value(key, "Only32", "thirty-two", fv32);
    s.Open();
    const HKEY lm = HKEY_LOCAL_MACHINE;
    const QString path = QStringLiteral("\\Software\\Acme");
    struct TRow {
        const char* Name;
        bool View64;
        // A value that exists but is empty gives an empty text, not the fallback, and %SystemRoot%
        // comes back unexpanded. In Binary each NUL turns into a comma and a space, with the space
        // at the very end dropped. Odd has the three bytes 61 62 63: the first two form the
        // character 0x6261 and the third is left out. Big needs more than 32 bits; its low half
        // alone would be 705032704.
        QVariant Expected;
    } rows[] = {
        {"Text", true, QString("C:\\a.exe")},
        {"Expand", true, QString("%SystemRoot%\\a.exe")},
        {"Multi", true, QString("one\r\ntwo\r\n")},
        {"Number", true, 2},
        {"Big", true, qint64(5000000000LL)},
        {"Binary", true, QString("a.dll, b.dll, ,")},
        {"Unknown", true, QString("x.dll")},
        {"Odd", true, QString(QChar(0x6261))},
        {"Empty", true, QString()},
        {"", true, QString("default")},
        {"Missing", true, QString("fallback")},
        {"Text", false, QString("fallback")},
        {"Only32", false, QString("thirty-two")},
        {"Only32", true, QString("fallback")},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(
            TRegistryUtils::regexRead(lm, path, QString::fromUtf8(row.Name), QString("fallback"), row.View64),
            row.Expected)
            << row.Name << (row.View64 ? " (64)" : " (32)");
    // The fallback comes back with its own type, here a number, and a key that does not exist is
    // treated like a missing value.
    EXPECT_EQ(TRegistryUtils::regexRead(lm, "\\Software\\NoSuchKey", "Text", 7, true), QVariant(7));
    bool multi = false;
    EXPECT_EQ(TRegistryUtils::regReadItems(lm, path, "Multi", true, &multi), (QStringList{"one", "two"}));
    EXPECT_TRUE(multi);
    // The flag is still true from the call before, so this shows that regReadItems also sets it
    // back to false for a value that is not a list.
    EXPECT_EQ(TRegistryUtils::regReadItems(lm, path, "Text", true, &multi), QStringList{"C:\\a.exe"});
    EXPECT_FALSE(multi);
    EXPECT_TRUE(TRegistryUtils::regReadItems(lm, path, "Missing", true, &multi).isEmpty());
    EXPECT_EQ(TRegistryUtils::Root2String(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    // A root without a name in the function gives an empty text, so a caller cannot count on
    // getting a usable key name.
    EXPECT_EQ(TRegistryUtils::Root2String(HKEY_USERS), "");
    EXPECT_EQ(TRegistryUtils::getSystemRoot(true).toLower(), "c:\\windows");
    EXPECT_EQ(TRegistryUtils::getProgramFiles(true), "C:\\Program Files");
    EXPECT_EQ(TRegistryUtils::getProgramFiles(false), "C:\\Program Files (x86)");
    // A leading system32 without any folder before it is completed to the full path. The next
    // check has the variable twice in different case: both are replaced, and false selects the
    // 32-bit program folder.
    EXPECT_EQ(TRegistryUtils::ReplaceSystemRoot("SYSTEM32\\a.exe", true).toLower(),
              "c:\\windows\\system32\\a.exe");
    EXPECT_EQ(TRegistryUtils::ReplaceSystemRoot("%PROGRAMFILES%\\a;%ProgramFiles%\\b", false),
              "C:\\Program Files (x86)\\a;C:\\Program Files (x86)\\b");
}

// Duplicates (the same file, place and command) appear once, the first kept;
// Winsock's padded entries and paths without a drive go.
TEST(AutorunCleaning, VerifyListKeepsOneOfEachRegistration) {
    TSmall s;
    s.M.File("C:\\Program Files\\Acme\\tray.exe", "MZ");
    // The user's Run key is shared by both views: read twice, listed once.
    RunValue(s.M, "Tray", "C:\\Program Files\\Acme\\tray.exe", fvDefault, true);
    // Two values with the same command are two registrations.
    RunValue(s.M, "TrayAgain", "C:\\Program Files\\Acme\\tray.exe", fvDefault, true);
    // The same part twice in one shared value is one.
    s.M.Value(kWinlogon, "Userinit",
              "C:\\windows\\system32\\userinit.exe, C:\\windows\\system32\\userinit.exe", fv64)
        .File("C:\\windows\\system32\\userinit.exe", "MZ");
    s.Open().AnalyzeStartupSoftware(nullptr, true);
    EXPECT_EQ(s.Named("Tray").size(), 1);
    EXPECT_EQ(s.Named("TrayAgain").size(), 1);
    // Both parts of Userinit are listed under the same value name, so the count would be 2 if the
    // repeated part were not removed.
    EXPECT_EQ(s.Named("Userinit").size(), 1);
    // The loop covers every item, including those that come from the fixture's own Windows. The
    // run of commas is what a row of NULs looks like once binary data has been read as text.
    for (int i = 0; i < s.A->getItemCount(); ++i) {
        EXPECT_TRUE(s.A->getItem(i)->Path.contains(":\\"));
        EXPECT_FALSE(s.A->getItem(i)->CommandLine.contains(" , , , ,"));
    }
}
