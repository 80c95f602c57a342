/*
 * Pins down the results of the text helpers, from trimming, splitting and path handling to
 * placeholders and text widths. Most tests run a table of inputs through one helper and print the
 * input that failed. Environment variables are expanded both without a machine and on the one that
 * the ExpandEnvironment fixture opens. The memo and canvas tests use real Qt widgets and painters,
 * so the test program needs a running QApplication.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>

#include "foundation/string_utils.h"
#include "platform/environment.h"
#include "support/machine_fixture.h"

namespace {

// Without a length fromUtf16 reads up to the first zero, so a text with U+0000 inside would be cut
// there.
QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}
// For texts that hold U+0000.
QString SV(std::u16string_view s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}
std::string Str(const QString& s) {
    return s.toStdString();
}
// Taking the pointer by reference lets a test pass a splitter's result directly: the temporary
// list lives until its lines are copied.
QStringList Lines(const std::unique_ptr<TFastStringList>& list) {
    return list->ToStringList();
}

TEST(Trim, StripsSpacesAndControlCharactersOnly) {
    EXPECT_EQ(Trim(u" \t\r\n ab c \x01"), "ab c");
    EXPECT_EQ(Trim(S(u"\u00A0x\u00A0")), S(u"\u00A0x\u00A0"));  // a no-break space is not trimmed
    EXPECT_EQ(TrimLeft(u"  a "), "a ");
    EXPECT_EQ(TrimRight(u"  a "), "  a");
}

struct BoolCase {
    const char16_t* text;
    bool expected;
};

// An empty text passes, and the sign may also stand at the end, as in "3-". Point and comma share
// one allowance, so "1.2,3" fails.
TEST(IsNumber, DigitsWithOneSignAndOneSeparator) {
    const BoolCase cases[] = {
        {u"", true},       {u"123", true},    {u"1,5", true},  {u"-3.2", true}, {u"3-", true},
        {u"1.2.3", false}, {u"1.2,3", false}, {u"--1", false}, {u"1e5", false}, {u" 1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNumber(S(c.text)), c.expected) << Str(S(c.text));
}

// A letter outside A-Z neither counts nor disturbs: "ÄBC" is upper case through B and C, while "Ä"
// alone is not. IsText differs, as there "ä" does count and the digit beside it does no harm.
TEST(CharacterTests, UpperLowerTextAndLetters) {
    EXPECT_TRUE(IsUpperCase(S(u"\u00C4BC")));
    EXPECT_FALSE(IsUpperCase(S(u"\u00C4bc")));
    EXPECT_FALSE(IsUpperCase(S(u"\u00C4")));  // only A-Z count
    EXPECT_FALSE(IsUpperCase(u"123"));
    EXPECT_TRUE(IsLowerCase(u"abc1"));
    EXPECT_FALSE(IsLowerCase(u"aBc"));
    EXPECT_FALSE(IsText(u"123"));
    EXPECT_TRUE(IsText(S(u"\u00E41")));
    EXPECT_TRUE(IsLetter(QChar(u'\u00E9')));
    EXPECT_TRUE(IsLetter(QChar(u'\u0416')));  // Cyrillic
    EXPECT_FALSE(IsLetter(QChar(u'7')));
    EXPECT_FALSE(IsLetter(QChar(u'_')));
}

TEST(IsValidEmailAddress, NeedsAnAtSignSensibleLengthAndCharacters) {
    const BoolCase cases[] = {
        {u"a@b.c", true},       {u"first.last_1@example-mail.com", true},
        {u"a@bc", false},       {u"abcdef.com", false},
        {u"a b@c.de", false},   {u"a+b@c.de", false},
        {u"\u00E4@b.cd", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(S(c.text)), c.expected) << Str(S(c.text));
    // 195 letters and the 6 characters of "@b.com" make 201, which is too long.
    EXPECT_FALSE(IsValidEmailAddress(QString(195, u'a') + "@b.com"));
}

TEST(Counting, CharCountPosToNthAndLastCharPos) {
    EXPECT_EQ(CharCount(u"aa", u"aaaa", false, 100), 2);  // non-overlapping
    EXPECT_EQ(CharCount(u"aa", u"aaaa", 100), 2);
    // With true the case must match, so "A" occurs once in "abAa"; with false a, A and a make
    // three.
    EXPECT_EQ(CharCount(u"A", u"abAa", true, 100), 1);
    EXPECT_EQ(CharCount(u"A", u"abAa", false, 100), 3);
    // The last argument caps the count: four hits are reported as 2.
    EXPECT_EQ(CharCount(u"a", u"aaaa", false, 2), 2);
    EXPECT_EQ(CharCount(u"a", u"aaaa", false, 0), 1);  // the first hit always counts
    EXPECT_EQ(CharCount(u"x", u"aaaa", false, 0), 0);
    EXPECT_EQ(CharCount(u"", u"aaaa", false, 100), 0);

    // Positions start at 1, and 0 means not found. Here "aa" starts at 1, 2 and 3, so a third hit
    // exists, where CharCount, which skips past each hit, finds two.
    EXPECT_EQ(PosToNth(u"aa", u"aaaa", 3), 3);  // overlapping
    EXPECT_EQ(PosToNth(u"aa", u"aaaa", 4), 0);
    // Case is ignored: the second b of "abcb" stands at 4.
    EXPECT_EQ(PosToNth(u"B", u"abcb", 2), 4);
    EXPECT_EQ(PosToNth(u"a", u"aaaa", 0), 0);

    // The first argument is a set of characters, not a text to find: the last of either separator
    // is the backslash at position 7.
    EXPECT_EQ(LastCharPos(u"\\/", u"C:\\a/b\\c"), 7);
    EXPECT_EQ(LastCharPos(u".", u"name"), 0);
    EXPECT_EQ(LastCharPos(u"", u"name"), 0);
}

TEST(SuperTrim, ThreeModes) {
    using namespace std::literals;
    // The sv literal carries its length, so the U+0000 reaches SuperTrim instead of ending the
    // text after the first blank.
    const QString line = SV(u" \u0000a\tb\r\n\u00A6\u0099\u00E9~ "sv);
    EXPECT_EQ(SuperTrim(line, false, false), S(u"ab\u00A6\u0099\u00E9~"));
    // The second argument keeps tab and line breaks, but U+0000 still goes.
    EXPECT_EQ(SuperTrim(line, true, false), S(u"a\tb\r\n\u00A6\u0099\u00E9~"));
    // The third argument removes U+00A6, U+0099 and U+00E9 as well. It is no plain ASCII filter,
    // since U+0080 and U+00A5 stay in the next check.
    EXPECT_EQ(SuperTrim(line, false, true), S(u"ab~"));
    EXPECT_EQ(SuperTrim(S(u"\u0080x\u00A5"), false, true), S(u"\u0080x\u00A5"));
}

// The unnamed namespace keeps this type apart from the different TextCase in rng_utils_test.cpp;
// without it the two would break the one-definition rule.
struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

// Blanks at the ends go, then the quotes around the file name, while what follows the closing
// quote stays with its own quotes. A quote without a partner is left alone.
TEST(TrimFilenameQuotations, RemovesTheQuotesAroundAFileName) {
    const TextCase cases[] = {
        {u"\"C:\\Program Files\\App\\app.exe\"", u"C:\\Program Files\\App\\app.exe"},
        {u"  \"C:\\a b\\x.exe\"  ", u"C:\\a b\\x.exe"},
        {u"'C:\\x.exe'", u"C:\\x.exe"},
        {u"\"C:\\a b\\un.exe\" /S", u"C:\\a b\\un.exe /S"},
        {u"\"C:\\a b\\un.exe\" \"/D=x\"", u"C:\\a b\\un.exe \"/D=x\""},
        {u"\"C:\\odd.exe", u"\"C:\\odd.exe"},
        {u"'\"C:\\x.exe\"'", u"\"C:\\x.exe\""},  // one pair only
        {u"C:\\plain.exe", u"C:\\plain.exe"},
        {u"\"", u"\""},
        {u" x ", u"x"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimFilenameQuotations(S(c.input)), S(c.expected)) << Str(S(c.input));
}

TEST(Cleaning, BackslashesAmpersandsAndLastCharacter) {
    // One call takes one backslash, so two at the end leave one.
    EXPECT_EQ(RemoveTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
    EXPECT_EQ(RemoveTrailingBackslash("C:\\a"), "C:\\a");
    // The doubled ampersand goes too instead of becoming a literal one, and the blanks on its two
    // sides meet.
    EXPECT_EQ(FormatMenuItem("&File && &Edit"), "File  Edit");

    QString text = "C:\\Temp";
    InsertAsLastCharacter(text, u'\\');
    EXPECT_EQ(text, "C:\\Temp\\");
    // The second call adds nothing, because the text already ends with that character. An empty
    // text stays empty, so it never turns into a lone backslash.
    InsertAsLastCharacter(text, u'\\');
    EXPECT_EQ(text, "C:\\Temp\\");
    QString empty;
    InsertAsLastCharacter(empty, u'\\');
    EXPECT_EQ(empty, "");
}

// The numeric form is matched from the number sign on, with or without an ampersand, and an
// ampersand before it stays. Backslashes are dropped, so a path loses its separators here.
TEST(HTMLDecode, LettersLineBreaksAndBackslashes) {
    const TextCase cases[] = {
        {u"&Auml;pple &auml; &szlig; &THORN;&thorn; &yuml;", u"\u00C4pple \u00E4 \u00DF \u00DE\u00FE \u00FF"},
        {u"&AElig;&aelig;&Oslash;&oslash;&ETH;&eth;", u"\u00C6\u00E6\u00D8\u00F8\u00D0\u00F0"},
        {u"&AUML; &amp; &times;", u"&AUML; &amp; &times;"},  // exact case, letters only
        {u"a<br>b<BR/>c<Br />d", u"a\r\nb\r\nc\r\nd"},
        {u"&#269; #269;", u"&\u010D \u010D"},
        {u"C:\\path\\", u"C:path"},
    };
    for (const auto& c : cases) EXPECT_EQ(HTMLDecode(S(c.input)), S(c.expected)) << Str(S(c.input));
}

TEST(HTMLDecode, KnowsAllSixtyTwoLetterNames) {
    const char* names[] = {"Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig", "Ccedil",
                           "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc", "Iuml",
                           "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",  "Oslash",
                           "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig"};
    // The tally adds up to 62: 30 names in two cases make 60, szlig adds one and yuml one.
    int decoded = 0;
    for (const char* name : names) {
        const QString upper = HTMLDecode(QString("&%1;").arg(name));
        EXPECT_EQ(upper.size(), 1) << name;
        decoded += upper.size() == 1;
        // szlig is written in small letters already, so a second round would count it twice.
        if (QString(name) == "szlig") continue;
        const QString lower = HTMLDecode(QString("&%1;").arg(QString(name).toLower()));
        EXPECT_EQ(lower.size(), 1) << name;
        EXPECT_EQ(lower, upper.toLower()) << name;
        decoded += lower.size() == 1;
    }
    // Checked apart from the table, which would also ask for a capital "&Yuml;".
    decoded += HTMLDecode("&yuml;") == S(u"\u00FF");
    EXPECT_EQ(decoded, 62);
}

// With includeBreakChars the break character stays at the end of the piece before it: "my-app v1"
// gives "my-", "app " and "v1". alphaNumOnly drops pieces without a letter, so 2 and 0 go but x86
// stays.
struct SplitCase {
    const char16_t* data;
    bool doTrim, alphaNumOnly, includeBreakChars;
    QStringList expected;
};

// A tab is no break character: without trimming "\ta\t b" keeps both tabs around the a. With
// trimming, a piece that consists of a blank becomes empty and is dropped.
TEST(ListToStringList3, WordsAtBreakCharacters) {
    const SplitCase cases[] = {
        {u"abc ", true, false, false, {"abc"}},
        {u"Setup 2.0 x86", true, true, false, {"Setup", "x86"}},
        {u"Setup 2.0 x86", true, false, false, {"Setup", "2", "0", "x86"}},
        {u"a&b,c-d.e/f\\g_h", true, false, false, {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {u"my-app v1", false, false, true, {"my-", "app ", "v1"}},
        {u"a  b", false, false, true, {"a ", " ", "b"}},
        {u"a  b", true, false, true, {"a", "b"}},
        {u"\ta\t b", true, false, false, {"a", "b"}},
        {u"\ta\t b", false, false, false, {"\ta\t", "b"}},
        {u"1.2 \u00E4", true, true, false, {S(u"\u00E4")}},
        {u"", true, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(ListToStringList3(S(c.data), c.doTrim, c.alphaNumOnly, c.includeBreakChars)),
                  c.expected)
            << Str(S(c.data));
}

// Digits break here too, unlike in ListToStringList3. "Win32App" splits at 3 and again at 2, and
// the empty piece between them is left out.
TEST(ListToStringList3ex, EveryNonAsciiLetterBreaks) {
    EXPECT_EQ(Lines(ListToStringList3ex("Win32App+Tool", true, false, false)),
              QStringList({"Win", "App", "Tool"}));
    EXPECT_EQ(Lines(ListToStringList3ex(S(u"caf\u00E9 bar"), true, false, false)),
              QStringList({"caf", "bar"}));
    EXPECT_EQ(Lines(ListToStringList3ex("ab1cd", false, false, true)), QStringList({"ab1", "cd"}));
}

TEST(Splitters, SpacesSeparatorsAndNoEmptyPieces) {
    EXPECT_EQ(Lines(ListToStringList2("  one two\t  three ", true)), QStringList({"one", "two", "three"}));
    // The blank separates but the tab does not, so without trimming it stays on "two\t".
    EXPECT_EQ(Lines(ListToStringList2("one two\t  three", false)), QStringList({"one", "two\t", "three"}));
    EXPECT_EQ(Lines(ListToStringList4("a;;b; c ;", ";", true)), QStringList({"a", "b", "c"}));
    // The separator is matched as a whole and with its case, so "xx" does not split at "XX". An
    // empty separator, below, gives the text back as one piece.
    EXPECT_EQ(Lines(ListToStringList4("aXXbxxc", "XX", false)), QStringList({"a", "bxxc"}));
    EXPECT_EQ(Lines(ListToStringList4("a||b", "||", false)), QStringList({"a", "b"}));
    EXPECT_EQ(Lines(ListToStringList4("abc", "", false)), QStringList({"abc"}));
    // The list must keep the order of the text, so it may not be a sorted one.
    EXPECT_FALSE(ListToStringList4("abc", ";", false)->Sorted());
}

// The drive loses its colon, and doubled or trailing backslashes give no empty entries.
TEST(SplitFilepathToStringList, DriveFoldersAndFileName) {
    EXPECT_EQ(Lines(SplitFilepathToStringList("C:\\Program Files\\App\\app.exe")),
              QStringList({"C", "Program Files", "App", "app.exe"}));
    EXPECT_EQ(Lines(SplitFilepathToStringList("HKEY_CURRENT_USER\\Software\\\\Vendor\\")),
              QStringList({"HKEY_CURRENT_USER", "Software", "Vendor"}));
    EXPECT_EQ(Lines(SplitFilepathToStringList("D:\\")), QStringList({"D"}));
    EXPECT_EQ(Lines(SplitFilepathToStringList("")), QStringList());
    QString deep = "C:";
    for (int i = 0; i < 1100; ++i) deep += "\\d";
    // The path has 1101 parts but the list stops at 1002, so a very deep path comes back
    // incomplete.
    EXPECT_EQ(SplitFilepathToStringList(deep)->Count(), 1 + 1001);
}

// The doubled blank adds no initial, and a single word gives an empty text rather than one letter.
TEST(AbbreviateString, InitialsOfTwoOrMoreWords) {
    EXPECT_EQ(AbbreviateString("Quick Registry  Cleaner"), "QRC");
    EXPECT_EQ(AbbreviateString("Single"), "");
    EXPECT_EQ(AbbreviateString(""), "");
}

TEST(Paths, UpOneDirTopDirAndFileNameWithoutExtension) {
    // The parent keeps its trailing backslash, and a trailing one on the input makes no
    // difference. A drive root has no parent and gives an empty text.
    const TextCase up[] = {
        {u"C:\\a\\b\\", u"C:\\a\\"},
        {u"C:\\a\\b", u"C:\\a\\"},
        {u"C:\\a", u"C:\\"},
        {u"C:\\", u""},
        {u"C:", u""},
        {u"\\", u""},
    };
    for (const auto& c : up) EXPECT_EQ(UpOneDir(S(c.input)), S(c.expected)) << Str(S(c.input));
    EXPECT_EQ(ExtractTopDir("C:\\a\\b\\"), "b");
    EXPECT_EQ(ExtractTopDir("C:\\a\\b"), "b");
    EXPECT_EQ(ExtractTopDir("b"), "b");
    // A doubled .exe goes completely, whatever its case, while "app.tar.gz" below loses just its
    // last extension. A dot in a folder name does not count.
    EXPECT_EQ(ExtractFileNameNoExt("C:\\x\\a.exe.exe"), "a");
    EXPECT_EQ(ExtractFileNameNoExt("C:\\x\\Setup.EXE.exe"), "Setup");
    EXPECT_EQ(ExtractFileNameNoExt("readme"), "readme");
    EXPECT_EQ(ExtractFileNameNoExt("C:\\dir.d\\readme"), "readme");
    EXPECT_EQ(ExtractFileNameNoExt("C:app.tar.gz"), "app.tar");
    // The folder keeps its closing separator, so in these rows folder and name joined give the
    // input again. A colon ends the folder part as a backslash does.
    const struct {
        const char* input;
        const char* folder;
        const char* name;
    } parts[] = {
        {"C:\\x\\a.exe", "C:\\x\\", "a.exe"},
        {"C:\\x\\", "C:\\x\\", ""},
        {"C:a.exe", "C:", "a.exe"},
        {"a.exe", "", "a.exe"},
        {"\\\\srv\\share\\a", "\\\\srv\\share\\", "a"},
    };
    for (const auto& c : parts) {
        EXPECT_EQ(ExtractFilePath(c.input), c.folder) << c.input;
        EXPECT_EQ(ExtractFileName(c.input), c.name) << c.input;
    }
}

// The result ends with a backslash unless the input is empty. With true just the root is
// shortened. Roots are recognised in any case but at the start alone, so a second HKEY_USERS stays
// as it is.
TEST(AbbreviateRegPath, RootsAndCommonKeyNames) {
    const QString run = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    EXPECT_EQ(AbbreviateRegPath(run, false), "HKLM\\Soft\\MSoft\\Win\\CurVer\\Run\\");
    EXPECT_EQ(AbbreviateRegPath(run, true), "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\");
    EXPECT_EQ(AbbreviateRegPath("HKEY_USERS\\.DEFAULT\\Environment\\\\x", false), "HKUS\\.Def\\Env\\x\\");
    EXPECT_EQ(AbbreviateRegPath("hkey_classes_root\\Software", false), "HKCR\\Soft\\");
    EXPECT_EQ(AbbreviateRegPath("HKEY_CURRENT_CONFIG\\System\\Hardware", false), "HKCC\\Sys\\HWare\\");
    EXPECT_EQ(AbbreviateRegPath("HKEY_DYN_DATA\\Default\\SessionInformation", false), "HKDD\\Def\\SesInfo\\");
    EXPECT_EQ(AbbreviateRegPath("HKEY_CURRENT_USER\\HKEY_USERS", false), "HKCU\\HKEY_USERS\\");
    // An unknown first part stays in full, even "Software", which is shortened when it follows a
    // root.
    EXPECT_EQ(AbbreviateRegPath("Software\\Windows", false), "Software\\Win\\");  // not a root
    EXPECT_EQ(AbbreviateRegPath("", false), "");
}

// The two forms fail differently: the first returns an empty text, the Ex form leaves the text as
// it was.
TEST(ExpandEnvironmentString, FailsWithoutAMachine) {
    EXPECT_EQ(ExpandEnvironmentString("%SystemRoot%"), "");
    EXPECT_EQ(ExpandEnvironmentStringEx("%A%\\x\\%B%"), "%A%\\x\\%B%");
}

class ExpandEnvironment : public testing::Test {
protected:
    // gtest skips the test body after a failed ASSERT in SetUp, so the tests can rely on an open
    // machine and both variables.
    void SetUp() override {
        FMachine.Windows7();
        ASSERT_NE(FMachine.Open(), nullptr);
        // The blanks show that a value is trimmed before it is put in place: "%APPDIR%\\%SUB%"
        // must have none in the middle.
        ASSERT_TRUE(SetEnvironmentVariableW("APPDIR", "  C:\\Apps  "));
        ASSERT_TRUE(SetEnvironmentVariableW("SUB", "tools"));
    }
    TMachineFixture FMachine;
};

TEST_F(ExpandEnvironment, ExpandsAndTrims) {
    EXPECT_EQ(ExpandEnvironmentString("%APPDIR%"), "C:\\Apps");
    EXPECT_EQ(ExpandEnvironmentString("%NOSUCHVARIABLE%"), "%NOSUCHVARIABLE%");
    ASSERT_TRUE(SetEnvironmentVariableW("LONG", QString(1100, u'a')));
    EXPECT_EQ(ExpandEnvironmentString("%LONG%"), "");  // does not fit: a failure, not a cut text
}

TEST_F(ExpandEnvironment, EachPairOnItsOwn) {
    const TextCase cases[] = {
        {u"%APPDIR%\\%SUB%\\x.exe", u"C:\\Apps\\tools\\x.exe"},
        {u"%APPDIR%\\%NOPE%\\%SUB%", u"C:\\Apps\\%NOPE%\\tools"},
        {u"100% of %SUB%", u"100% of tools"},  // "% of %" stays; its closing sign opens the next pair
        {u"50%", u"50%"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironmentStringEx(S(c.input)), S(c.expected)) << Str(S(c.input));
}

TEST(DirListFilter, NormalisesAFolderList) {
    TStringList dirs;
    for (const char* s : {"  C:\\Temp  ", "", "   ", "D:", "c:\\temp", "C:\\Temp", "E:\\x\\", "d:"})
        dirs.Add(s);
    // Repeats are found without regard to case and the earlier line wins: "C:\\Temp" falls to
    // "c:\\temp" and "d:" to "D:". A bare drive gets a backslash.
    DirListFilter(&dirs);
    // "  C:\Temp  " and "C:\Temp" are different lines until they are trimmed.
    EXPECT_EQ(dirs.ToStringList(), QStringList({"C:\\Temp", "D:\\", "c:\\temp", "E:\\x\\"}));
    // The cast picks the overload, since a bare nullptr would fit the memo form as well.
    DirListFilter(static_cast<TStringList*>(nullptr));
}

TEST(DirListFilter, MemoVariants) {
    QPlainTextEdit memo;
    memo.setPlainText("\nC:\n  C:\\Work\n\nc:\n");
    DirListFilter(&memo);
    EXPECT_EQ(memo.toPlainText(), "C:\\\nC:\\Work");

    memo.setPlainText("tool\nTOOL\n  bar  ");
    IgnoreListFilter(&memo);
    EXPECT_EQ(memo.toPlainText(), "tool\nbar");

    memo.setPlainText("short\ntoolong\nverylongword");
    // The limit is inclusive: "short" has exactly 5 characters and stays. A limit of 0, below,
    // switches the check off.
    SearchWordsFilter(&memo, 5);
    EXPECT_EQ(memo.toPlainText(), "short");
    memo.setPlainText("short\ntoolong");
    SearchWordsFilter(&memo, 0);
    EXPECT_EQ(memo.toPlainText(), "short\ntoolong");
    DirListFilter(static_cast<QPlainTextEdit*>(nullptr));
}

TEST(InsertData, FillsNumberedPlaceholders) {
    EXPECT_EQ(InsertData("Deleted {1} of {2}", QStringList({"3", "7"})), "Deleted 3 of 7");
    // A value without its placeholder is an error: {2} is missing for "7", so the message with the
    // template comes back. The reverse, a placeholder without a value, is left standing.
    EXPECT_EQ(InsertData("Deleted {1}", QStringList({"3", "7"})),
              "Internal Error STU-ID-1, Data=\"Deleted {1}\"");
    EXPECT_EQ(InsertData("{2} then {1}, {1} again", QStringList({"a", "b"})), "b then a, a again");
    // Values go in by ascending number: {1} becomes "{2}" first, and the step for {2} then
    // replaces both.
    EXPECT_EQ(InsertData("{1} and {2}", QStringList({"{2}", "x"})),
              "x and x");  // later values fill earlier ones
    EXPECT_EQ(InsertData("no values {1}", QStringList()), "no values {1}");
    EXPECT_EQ(InsertData("Found {1} items", "12"), "Found 12 items");
    EXPECT_EQ(InsertData("Found items", "12"), "Internal Error STU-ID-1, Data=\"Found items\"");
}

TEST(SmallConversions, BoolToStrAndReadNameValuePair) {
    EXPECT_EQ(BoolToStr(true), "True");
    EXPECT_EQ(BoolToStr(false), "False");
    const QString data = "Version=2.1\r\nURL=http://x/\r\nMyName=Joe\r\n";
    // The name matches in any case, and the value runs to the line break or, as in "Last=end", to
    // the end of the text.
    EXPECT_EQ(ReadNameValuePair("version", data, "?"), "2.1");
    EXPECT_EQ(ReadNameValuePair("URL", data, "?"), "http://x/");
    EXPECT_EQ(ReadNameValuePair("Name", data, "?"), "Joe");  // a plain substring: "MyName=" holds "name="
    EXPECT_EQ(ReadNameValuePair("Size", data, "?"), "?");
    // A long value is cut at 2000 characters without an error.
    EXPECT_EQ(ReadNameValuePair("Long", "Long=" + QString(3000, u'x'), "?").size(), 2000);
    EXPECT_EQ(ReadNameValuePair("Last", "Last=end", "?"), "end");
}

// Blanks at the ends do not count: "  ab " is as wide as "ab", 12, while the inner blank of "a b"
// adds 3. Characters outside the table count 3 as well, so "tx" gives 6.
TEST(StringLength, WidthTable) {
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"  ab ", 12},
        {u"tx", 6},  // not in the table
        {u"W", 11},
        {u"@", 11},
        {u"a b", 15},
        {u"\u00C4\u00D6\u00E5", 7 + 8 + 6},
        {u"\u20AC\u00BD\u00A7", 6 + 8 + 6},
        {u"\\/|", 5 + 5 + 2},
        {u"\u4E2D", 3},
        {u"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StringLength(S(c.text)), c.expected) << Str(S(c.text));
}

TEST(StringLengthEx, MeasuresWithACanvasAndFallsBack) {
    EXPECT_EQ(StringLengthEx(nullptr, "abc"), 0);
    EXPECT_EQ(StringHeightEx(nullptr, "abc"), 0);
    // A painter without a device is inactive and has no usable font metrics, so the width comes
    // out as StringLength's 12 and the height as a fixed 10.
    QPainter inactive;
    EXPECT_EQ(StringLengthEx(&inactive, "ab"), 12);
    EXPECT_EQ(StringHeightEx(&inactive, "ab"), 10);
    // The image is declared before its painter so that it is destroyed after it, as QPainter
    // requires of its device. The expected sizes come from the painter's own metrics and hold for
    // any installed font.
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    EXPECT_EQ(StringLengthEx(&painter, "abc"), painter.fontMetrics().horizontalAdvance("abc"));
    EXPECT_GT(StringLengthEx(&painter, "abcabc"), StringLengthEx(&painter, "abc"));
    EXPECT_EQ(StringHeightEx(&painter, "abc"), painter.fontMetrics().height());
}

}  // namespace
