/*
 * Checks how ChooseModule picks a program file out of a command line, how SplitFirstToken cuts off
 * the first token, and in what order TModuleSearch lists its folders. No disk is touched: TNames
 * answers look-ups from sets of names, and a lambda hands its Probe to ChooseModule as the view of
 * the file system. The table-driven tests compare the error first and go on to path and arguments
 * where success is expected. The last test counts the look-ups, so that a long command line cannot
 * cost time that grows with the square of its length.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "platform/command_line.h"
#include "platform/win_file_types.h"

namespace {

// A small machine of names only: folders and files, compared without regard to case.
struct TNames {
    // Names are kept in lower case with backslashes because Probe looks up the folded form that
    // Full returns. "c:" stands for the drive's root: without it a missing C:\Program.exe would
    // give ERROR_PATH_NOT_FOUND instead of ERROR_FILE_NOT_FOUND.
    QSet<QString> Folders = {
        "c:",           "c:\\program files", "c:\\program files\\a b", "c:\\vexlo", "c:\\cur",
        "c:\\cur\\sub", "c:\\windows",       "c:\\windows\\system32",  "c:\\tools", "c:\\tools\\sub"};
    // both.exe lies in two searched folders, so the search order decides which one is found. u.exe
    // beside "u v.exe" lets a shorter candidate win at a blank.
    QSet<QString> Files = {"c:\\program files\\a b\\u.exe",
                           "c:\\program files\\a b\\u v.exe",
                           "c:\\program files\\a b\\w x.exe",
                           "c:\\vexlo\\own.exe",
                           "c:\\vexlo\\both.exe",
                           "c:\\windows\\both.exe",
                           "c:\\cur\\cur.exe",
                           "c:\\cur\\sub\\r.exe",
                           "c:\\windows\\system32\\sys.exe",
                           "c:\\windows\\win.exe",
                           "c:\\tools\\tool.exe",
                           "c:\\tools\\x.com",
                           "c:\\tools\\noext",
                           "c:\\windows\\system32\\deep.exe"};
    QSet<QString> Extra;  // files added by a case

    // Gives the key under which a path is stored: backslashes, a drive, lower case. A path without
    // a colon as its second character is taken below C:\cur, so sub\r.exe becomes
    // c:\cur\sub\r.exe.
    QString Full(QString Path) const {
        Path.replace(u'/', u'\\');
        if (!(Path.size() >= 2 && Path[1] == u':')) Path = QStringLiteral("C:\\cur\\") + Path;
        return Path.toLower();
    }
    // Answers in the manner of GetFileAttributesW: attributes for a known name,
    // INVALID_FILE_ATTRIBUTES otherwise. Error is written on failure only, so after a hit it still
    // holds what the caller put there.
    DWORD Probe(const QString& Path, DWORD& Error) const {
        const QString full = Full(Path);
        if (Folders.contains(full)) return FILE_ATTRIBUTE_DIRECTORY;
        if (Files.contains(full) || Extra.contains(full)) return FILE_ATTRIBUTE_ARCHIVE;
        // The parent folder decides the error. C:\tools\missing.exe has the known parent c:\tools,
        // which gives "file not found"; C:\nope\x.exe has none. As slashes are folded too,
        // "MsiExec.exe /X{1234}" taken as one name becomes c:\cur\msiexec.exe \x{1234}, whose
        // parent "c:\cur\msiexec.exe " is no folder, hence ERROR_PATH_NOT_FOUND.
        Error = Folders.contains(full.left(full.lastIndexOf(u'\\'))) ? ERROR_FILE_NOT_FOUND
                                                                     : ERROR_PATH_NOT_FOUND;
        return INVALID_FILE_ATTRIBUTES;
    }
};

// The folders a bare name is looked for in, matching the sets in TNames. NativeSystemFolder stays
// unset here; the tests that need it add it to their own copy.
TModuleSearch Search() {
    TModuleSearch search;
    search.ProgramFolder = QStringLiteral("C:\\Vexlo");
    search.CurrentFolder = QStringLiteral("C:\\cur");
    search.SystemFolder = QStringLiteral("C:\\windows\\system32");
    search.WindowsFolder = QStringLiteral("C:\\windows");
    search.PathFolders = {QStringLiteral("C:\\tools")};
    return search;
}

// One call of ChooseModule and what it must return. A null Application or CommandLine is passed on
// as a null string. Path and Arguments are compared only when Error is 0, so failing cases leave
// them null.
struct TChoiceCase {
    const char* Why;
    const char16_t* Application;
    const char16_t* CommandLine;
    const char16_t* Path;  // as the probe was given it, compared without regard to case
    const char16_t* Arguments;
    DWORD Error;
    // Goes into TNames::Extra unchanged, so it must be written in lower case with backslashes or
    // Probe will not find it.
    const char16_t* ExtraFile = nullptr;
};

const TChoiceCase kChoices[] = {
    {"a quoted token is taken whole", nullptr, uR"("C:\Program Files\A B\u.exe" /x)",
     uR"(C:\Program Files\A B\u.exe)", u"/x", 0},
    {"an unquoted token is tried at each blank", nullptr, uR"(C:\Program Files\A B\u.exe /x)",
     uR"(C:\Program Files\A B\u.exe)", u"/x", 0},
    {"the first blank that names a file wins", nullptr, uR"(C:\Program Files\A B\u.exe /x)",
     uR"(C:\Program.exe)", uR"(Files\A B\u.exe /x)", 0, uR"(c:\program.exe)"},
    {"a blank inside the file name is reached in turn", nullptr, uR"(C:\Program Files\A B\w x.exe)",
     uR"(C:\Program Files\A B\w x.exe)", u"", 0},
    {"a shorter name that is there takes the blank's place", nullptr, uR"(C:\Program Files\A B\u v.exe)",
     uR"(C:\Program Files\A B\u.exe)", u"v.exe", 0},
    {".exe is added to a quoted name", nullptr, uR"("C:\Program Files\A B\u" -q)",
     uR"(C:\Program Files\A B\u.exe)", u"-q", 0},
    {".exe is added to an unquoted name", nullptr, uR"(C:\tools\tool /S)", uR"(C:\tools\tool.exe)", u"/S", 0},
    {"another extension is kept", nullptr, uR"(C:\tools\x.com)", uR"(C:\tools\x.com)", u"", 0},
    {"a trailing period means no extension", nullptr, uR"(C:\tools\noext.)", uR"(C:\tools\noext)", u"", 0},
    {"a bare name: the program folder first", nullptr, u"both", uR"(C:\Vexlo\both.exe)", u"", 0},
    {"a bare name: the current folder", nullptr, u"cur.exe arg", uR"(C:\cur\cur.exe)", u"arg", 0},
    {"a bare name: the system folder", nullptr, u"sys", uR"(C:\windows\system32\sys.exe)", u"", 0},
    {"a bare name: the Windows folder", nullptr, u"WIN.EXE", uR"(C:\windows\WIN.EXE)", u"", 0},
    {"a bare name: PATH last", nullptr, u"tool -v", uR"(C:\tools\tool.exe)", u"-v", 0},
    {"a relative name with a folder is not searched", nullptr, uR"(sub\r.exe)", uR"(sub\r.exe)", u"", 0},
    {"a relative name with a folder of another place", nullptr, uR"(system32\deep.exe)", nullptr, nullptr,
     ERROR_PATH_NOT_FOUND},
    {"forward slashes are separators", nullptr, u"C:/tools/tool.exe", u"C:/tools/tool.exe", u"", 0},
    {"blanks before the name are skipped", nullptr, u"   tool", uR"(C:\tools\tool.exe)", u"", 0},
    {"a missing file", nullptr, uR"(C:\tools\missing.exe)", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
    {"a missing folder", nullptr, uR"("C:\nope\x.exe")", nullptr, nullptr, ERROR_PATH_NOT_FOUND},
    {"an unquoted missing file with arguments", nullptr, uR"(C:\Program Files\A B\gone.exe /x)", nullptr,
     nullptr, ERROR_FILE_NOT_FOUND},
    {"a bare name found nowhere", nullptr, u"missing", nullptr, nullptr, ERROR_FILE_NOT_FOUND},
    {"a name Windows cannot hold", nullptr, uR"("C:\tools\a|b.exe")", nullptr, nullptr, ERROR_INVALID_NAME},
    {"a wildcard", nullptr, uR"("C:\tools\*.exe")", nullptr, nullptr, ERROR_INVALID_NAME},
    {"a folder", nullptr, uR"("C:\tools\sub.")", nullptr, nullptr, ERROR_ACCESS_DENIED},
    {"nothing at all", nullptr, u"   ", nullptr, nullptr, ERROR_INVALID_PARAMETER},
    {"an application name is one file name", uR"(C:\Program Files\A B\u.exe)", u"u.exe /y",
     uR"(C:\Program Files\A B\u.exe)", u"/y", 0},
    {"an application name gets no .exe", uR"(C:\tools\tool)", nullptr, nullptr, nullptr,
     ERROR_FILE_NOT_FOUND},
    {"an application name is not searched", u"tool.exe", nullptr, nullptr, nullptr, ERROR_FILE_NOT_FOUND},
    {"an application name with arguments", uR"(C:\tools\tool.exe /S)", nullptr, nullptr, nullptr,
     ERROR_PATH_NOT_FOUND},
    {"an uninstall command given as the application name", u"MsiExec.exe /X{1234}", nullptr, nullptr, nullptr,
     ERROR_PATH_NOT_FOUND},
    {"an application name in quotes", uR"("C:\tools\tool.exe")", nullptr, nullptr, nullptr,
     ERROR_INVALID_NAME},
    {"an application name that is a folder", uR"(C:\tools)", nullptr, nullptr, nullptr, ERROR_ACCESS_DENIED},
};

// Null gives a null QString and u"" an empty one. Qt's == treats the two as equal, so an expected
// u"" also matches arguments that come back null.
QString Text(const char16_t* Text) {
    return Text ? QString::fromUtf16(Text) : QString();
}

}  // namespace

TEST(ChooseModule, FollowsWindowsRulesForTheProgramFile) {
    for (const TChoiceCase& c : kChoices) {
        // Built anew for each case, so that an ExtraFile such as c:\program.exe cannot change the
        // outcome of the cases after it.
        TNames names;
        if (c.ExtraFile) names.Extra.insert(Text(c.ExtraFile));
        const TModuleChoice choice =
            ChooseModule(Text(c.Application), Text(c.CommandLine), Search(),
                         [&](const QString& Path, DWORD& Error) { return names.Probe(Path, Error); });
        EXPECT_EQ(choice.Error, c.Error) << c.Why;
        // A failed choice has been checked in full by its error; Path and Arguments of such a case
        // are null in the table.
        if (c.Error != 0) continue;
        // Compared without case because the found path may carry the spelling of the command line:
        // WIN.EXE is found as the stored win.exe.
        EXPECT_EQ(choice.Path.compare(Text(c.Path), Qt::CaseInsensitive), 0)
            << c.Why << ": " << choice.Path.toStdString();
        EXPECT_EQ(choice.Arguments, Text(c.Arguments)) << c.Why;
    }
}

// The order is what makes "both" resolve to the program folder and not to the Windows folder, so a
// change here changes which program starts.
TEST(ChooseModule, SearchesTheFoldersInWindowsOrder) {
    EXPECT_EQ(Search().Folders(),
              QStringList({"C:\\Vexlo", "C:\\cur", "C:\\windows\\system32", "C:\\windows", "C:\\tools"}));
    // Only the system folder is set. An unset folder that stayed in the list as an empty string
    // would turn a bare name into a look-up relative to somewhere else.
    TModuleSearch empty;
    empty.SystemFolder = QStringLiteral("C:\\windows\\system32");
    EXPECT_EQ(empty.Folders(), QStringList({"C:\\windows\\system32"}));  // the missing ones are left out
}

// Rest is what follows the token once the blanks between them are gone: "c.exe   /x" leaves "/x".
// Quoted tells an empty quoted token from a token that was written without quotes.
struct TTokenCase {
    const char16_t* Line;
    const char16_t* Token;
    const char16_t* Rest;
    bool Quoted;
};

TEST(SplitFirstToken, CutsTheProgramsTokenAsCreateProcessReadsIt) {
    // An unclosed quote runs to the end of the line and still counts as quoted. A pair of quotes
    // with nothing inside yields an empty token with Quoted set. Tabs part words just as spaces
    // do.
    const TTokenCase cases[] = {
        {uR"("C:\a b\c.exe" /x /y)", uR"(C:\a b\c.exe)", u"/x /y", true},
        {uR"(c.exe   /x)", u"c.exe", u"/x", false},
        {uR"(  "unclosed quote)", u"unclosed quote", u"", true},
        {uR"("")", u"", u"", true},
        {u"\tc.exe\targ", u"c.exe", u"arg", false},
    };
    for (const TTokenCase& c : cases) {
        QString token, rest;
        bool quoted = false;
        SplitFirstToken(Text(c.Line), token, rest, quoted);
        EXPECT_EQ(token, Text(c.Token)) << Text(c.Line).toStdString();
        EXPECT_EQ(rest, Text(c.Rest)) << Text(c.Line).toStdString();
        EXPECT_EQ(quoted, c.Quoted) << Text(c.Line).toStdString();
    }
}

namespace {

// One bare name or path looked up with or without a native system folder. InNative is checked for
// failing cases too, where it must be false.
struct TNativeCase {
    const char* Why;
    const char16_t* CommandLine;
    bool NativeSearched;  // the search is given the native system folder
    const char16_t* Path;
    const char16_t* Arguments;
    DWORD Error;
    bool InNative;
};

// A machine whose 32-bit system folder lacks what its native one has.
const TNativeCase kNativeCases[] = {
    {"a program only the native folder has", u"MsiExec.exe /X{1234}", true,
     uR"(C:\windows\Sysnative\MsiExec.exe)", u"/X{1234}", 0, true},
    {"the same without the native folder", u"MsiExec.exe /X{1234}", false, nullptr, nullptr,
     ERROR_FILE_NOT_FOUND, false},
    {"the 32-bit folder comes first", u"sys", true, uR"(C:\windows\system32\sys.exe)", u"", 0, false},
    {"the program folder still comes first", u"both", true, uR"(C:\Vexlo\both.exe)", u"", 0, false},
    {"the native folder comes before the Windows folder", u"win", true, uR"(C:\windows\Sysnative\win.exe)",
     u"", 0, true},
    {"a path is not searched", uR"(C:\windows\Sysnative\msiexec.exe /x)", true,
     uR"(C:\windows\Sysnative\msiexec.exe)", u"/x", 0, false},
    {"a quoted bare name", uR"("msiexec" /x)", true, uR"(C:\windows\Sysnative\msiexec.exe)", u"/x", 0, true},
    {"found nowhere", u"missing /x", true, nullptr, nullptr, ERROR_FILE_NOT_FOUND, false},
};

}  // namespace

TEST(ChooseModule, TheNativeSystemFolderFindsOnlyWhatThe32BitOneLacks) {
    for (const TNativeCase& c : kNativeCases) {
        TNames names;
        // The folder itself must be known to Probe as well, or a name missing from it would be
        // reported as a missing path.
        names.Folders.insert(QStringLiteral("c:\\windows\\sysnative"));
        names.Extra = {QStringLiteral("c:\\windows\\sysnative\\msiexec.exe"),
                       QStringLiteral("c:\\windows\\sysnative\\sys.exe"),
                       QStringLiteral("c:\\windows\\sysnative\\both.exe"),
                       QStringLiteral("c:\\windows\\sysnative\\win.exe")};
        TModuleSearch search = Search();
        if (c.NativeSearched) search.NativeSystemFolder = QStringLiteral("C:\\windows\\Sysnative");
        const TModuleChoice choice =
            ChooseModule(QString(), Text(c.CommandLine), search,
                         [&](const QString& Path, DWORD& Error) { return names.Probe(Path, Error); });
        EXPECT_EQ(choice.Error, c.Error) << c.Why;
        // The flag means "found by searching the native folder". The case that spells out
        // C:\windows\Sysnative\msiexec.exe gets the same file with the flag unset, since a path is
        // not searched for.
        EXPECT_EQ(choice.InNativeSystemFolder, c.InNative) << c.Why;
        if (c.Error != 0) continue;
        EXPECT_EQ(choice.Path.compare(Text(c.Path), Qt::CaseInsensitive), 0)
            << c.Why << ": " << choice.Path.toStdString();
        EXPECT_EQ(choice.Arguments, Text(c.Arguments)) << c.Why;
    }
    // The native folder belongs right after the 32-bit system folder and before the Windows
    // folder, which is why "win" is found natively in the table above.
    TModuleSearch search = Search();
    search.NativeSystemFolder = QStringLiteral("C:\\windows\\Sysnative");
    EXPECT_EQ(search.Folders(), QStringList({"C:\\Vexlo", "C:\\cur", "C:\\windows\\system32",
                                             "C:\\windows\\Sysnative", "C:\\windows", "C:\\tools"}));
}

namespace {

// A line of Words words after Program: 32,000 characters for 16,000 of them.
QString LongLine(const QString& Program, int Words) {
    // Each word adds two characters, a blank and an x. C:\tools\tool.exe has 17, so 16,000 words
    // make a line of 32,017 characters.
    QString line = Program;
    line.reserve(Program.size() + 2 * Words);
    for (int i = 0; i < Words; ++i) line += QStringLiteral(" x");
    return line;
}

// CommandLine is a QString because these lines are built at run time. Path is null where Error is
// not 0.
struct TLongCase {
    const char* Why;
    QString CommandLine;
    DWORD Error;
    const char16_t* Path;
};

}  // namespace

TEST(ChooseModule, ALongLineIsReadInOnePassAndTheLookUpsAreBounded) {
    // The first case accepts 32,017 characters, so the limit on a line lies above 30,000; the two
    // names of 30,000 characters are therefore refused for the length of the name, not of the
    // line. An unbalanced quote turns the whole rest into one name, which is too long in the same
    // way.
    const TLongCase cases[] = {
        {"a program found first, 16,000 words after it",
         LongLine(QStringLiteral("C:\\tools\\tool.exe"), 16000), 0, uR"(C:\tools\tool.exe)"},
        {"a missing program with 16,000 words", LongLine(QStringLiteral("C:\\tools\\gone.exe"), 16000),
         ERROR_FILE_NOT_FOUND, nullptr},
        {"a bare name found nowhere, 16,000 words", LongLine(QStringLiteral("missing"), 16000),
         ERROR_FILE_NOT_FOUND, nullptr},
        {"a name with blanks found after 100 words",
         QStringLiteral("C:\\Program Files\\A B\\u.exe") + LongLine({}, 100), 0,
         uR"(C:\Program Files\A B\u.exe)"},
        {"one word of 30,000 characters", QString(30000, u'a'), ERROR_FILENAME_EXCED_RANGE, nullptr},
        {"a quoted name of 30,000 characters", u'"' + QString(30000, u'a') + u'"', ERROR_FILENAME_EXCED_RANGE,
         nullptr},
        {"a line one character longer than Windows takes", QString(kLongestCommandLine + 1, u'a'),
         ERROR_FILENAME_EXCED_RANGE, nullptr},
        {"a line of 1 MB, words and all", LongLine(QStringLiteral("C:\\tools\\tool.exe"), 1 << 19),
         ERROR_FILENAME_EXCED_RANGE, nullptr},
        {"an unbalanced quote before 16,000 words",
         u'"' + LongLine(QStringLiteral("C:\\tools\\tool.exe"), 16000), ERROR_FILENAME_EXCED_RANGE, nullptr},
    };
    for (const TLongCase& c : cases) {
        TNames names;
        // probes counts the look-ups and probed the characters handed over in them. Few look-ups
        // with very long paths would be as slow as many short ones, so both are bounded.
        qint64 probes = 0, probed = 0;
        const TModuleChoice choice =
            ChooseModule(QString(), c.CommandLine, Search(), [&](const QString& Path, DWORD& Error) {
                ++probes;
                probed += Path.size();
                return names.Probe(Path, Error);
            });
        EXPECT_EQ(choice.Error, c.Error) << c.Why;
        if (c.Error == 0) {
            EXPECT_EQ(choice.Path.compare(Text(c.Path), Qt::CaseInsensitive), 0)
                << c.Why << ": " << choice.Path.toStdString();
        }
        // A name longer than MAX_PATH is never found: at most one look-up per
        // blank among the first 260 characters, in each of the five folders.
        EXPECT_LE(probes, 130 * 5) << c.Why;
        // 260 characters of name, 20 for "C:\windows\system32\" and 4 for ".exe" make 284, so 300
        // is room enough per look-up. That allows 195,000 characters; trying all 16,000 prefixes
        // would pass on about 256 million for one folder.
        EXPECT_LE(probed, 130 * 5 * 300) << c.Why;
        // Applies to lines over the limit alone. A name that is too long in a line of permitted
        // length gives the same error, but may be looked up before it is refused.
        if (c.Error == ERROR_FILENAME_EXCED_RANGE && c.CommandLine.size() > kLongestCommandLine) {
            EXPECT_EQ(probes, 0) << c.Why << ": refused before anything is looked at";
        }
    }
}
