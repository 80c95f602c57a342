#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/filename_extractor.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/machine_fixture.h"

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

std::unique_ptr<TFastStringList> ListOf(std::initializer_list<const char16_t*> Lines) {
    auto list = std::make_unique<TFastStringList>();
    for (const char16_t* line : Lines) list->Add(S(line));
    return list;
}

// Drive C: is fixed, D: is a DVD drive; SystemRoot is C:\windows.
class FilenameExtractorTest : public testing::Test {
protected:
    void SetUp() override {
        FMachine.Windows7().Drive(u'D', DRIVE_CDROM);
        ASSERT_NE(FMachine.Open(), nullptr);
        FExtractor = std::make_unique<TFilenameExtractor>();
        const auto exts = ListOf({u".exe", u".dll", u".txt", u".ini"});
        FExtractor->SetCommonData(exts.get(), nullptr, nullptr, nullptr, nullptr);
    }

    // As the registry engine asks: a sorted list that ignores duplicates.
    QStringList Extract(const QString& Data) {
        TFastStringList found(false, true, false);
        const int added = FExtractor->ExtractFilenames(Data, found);
        EXPECT_EQ(added, found.Count()) << Data.toStdString();
        if (added > 0) {
            EXPECT_FALSE(found.Sorted()) << "a tidied list is left unsorted";
        }
        return Lines(found);
    }

    TMachineFixture FMachine;
    std::unique_ptr<TFilenameExtractor> FExtractor;
};

TEST_F(FilenameExtractorTest, ReadsTheFixedDrivesOfTheMachine) {
    EXPECT_EQ(FExtractor->FixedDrives(), u"cC"_qs);
}

struct TExtractCase {
    const char16_t* data;
    std::initializer_list<const char16_t*> expected;  // in this order
};

const TExtractCase kCases[] = {
    // A lost colon repaired; a short text counts as tricky, so the folder stays.
    {u"C?\\x\\y.ini", {u"C:\\x\\y.ini", u"C:\\x\\y", u"C:\\x\\y.i", u"C:\\x\\y.in", u"C:\\x\\"}},
    // Slashes after the drive colon become backslashes.
    {u"C:/Temp/x.txt",
     {u"C:\\Temp\\x.txt", u"C:\\Temp\\x", u"C:\\Temp\\x.t", u"C:\\Temp\\x.tx", u"C:\\Temp\\"}},
    // Not tricky: the folder line goes.
    {u"C:\\ProgramData\\Vendor\\Application\\Settings\\config.ini",
     {u"C:\\ProgramData\\Vendor\\Application\\Settings\\config.ini",
      u"C:\\ProgramData\\Vendor\\Application\\Settings\\config.i",
      u"C:\\ProgramData\\Vendor\\Application\\Settings\\config.in",
      u"C:\\ProgramData\\Vendor\\Application\\Settings\\config"}},
    // No extension in a Windows path: the system extensions and the other view.
    {u"C:\\Windows\\System32\\drivers\\etc\\hostsfile",
     {u"C:\\Windows\\System32\\drivers\\etc\\hostsfile.dll",
      u"C:\\Windows\\System32\\drivers\\etc\\hostsfile",
      u"C:\\Windows\\System32\\drivers\\etc\\hostsfile.exe",
      u"C:\\Windows\\System32\\drivers\\etc\\hostsfile.msc",
      u"C:\\Windows\\System32\\drivers\\etc\\hostsfile.sys",
      u"C:\\Windows\\System32\\drivers\\etc\\hostsfile.vxd",
      u"C:\\Windows\\SysWOW64\\drivers\\etc\\hostsfile"}},
    // Every candidate also under Program Files (x86).
    {u"C:\\Program Files\\App\\app.exe",
     {u"C:\\Program Files (x86)\\App\\app.exe", u"C:\\Program Files (x86)\\App\\app",
      u"C:\\Program Files (x86)\\App\\app.e", u"C:\\Program Files (x86)\\App\\app.ex",
      u"C:\\Program Files (x86)\\App\\", u"C:\\Program Files\\App\\", u"C:\\Program Files\\App\\app",
      u"C:\\Program Files\\App\\app.e", u"C:\\Program Files\\App\\app.ex",
      u"C:\\Program Files\\App\\app.exe"}},
    // Not on a fixed drive, no colon, no drive point, a variable at the very end.
    {u"D:\\data\\x.txt", {}},
    {u"no path in here", {}},
    {u"abC:\\x", {}},
    {u"%SystemRoot%", {}},
};

TEST_F(FilenameExtractorTest, TableOfEdgeCases) {
    for (const TExtractCase& c : kCases) {
        QStringList expected;
        for (const char16_t* line : c.expected) expected << S(line);
        EXPECT_EQ(Extract(S(c.data)), expected) << S(c.data).toStdString();
    }
}

// A fresh sorted list has the candidates sorted at the end; a list holding
// lines has them added one by one. A line that is no path is tidied away,
// so for a text with paths both must end the same.
TEST_F(FilenameExtractorTest, AFreshListAndAListWithLinesEndTheSame) {
    QStringList inputs;
    for (const TExtractCase& c : kCases) inputs << S(c.data);
    inputs << u"\"C:\\Program Files\\Vendor\\tool.exe\" /quiet -log C:\\Temp\\run.txt"_qs
           << u"%SystemRoot%\\system32\\rundll32.exe shell32.dll,Control_RunDLL"_qs
           << u"C:\\Windows\\app.dll;c:\\WINDOWS\\SysWOW64\\App.ocx"_qs
           << u"C\\Program Files (x86)\\app\\uninst.exe /S"_qs << u"C:\\a\\\\b\\c.txt. C:\\d/e.ini,"_qs;
    for (const QString& data : inputs) {
        TFastStringList fresh(false, true, false), held(false, true, false);
        held.Add(u"not a path"_qs);
        const int added = FExtractor->ExtractFilenames(data, fresh);
        EXPECT_EQ(added, fresh.Count()) << data.toStdString();
        if (added == 0) continue;  // a text without a path leaves the list untouched
        FExtractor->ExtractFilenames(data, held);
        EXPECT_EQ(Lines(held), Lines(fresh)) << data.toStdString();
    }
}

// Texts pieced together at random from the parts registry data is made of:
// drives with and without colons, both slashes, quotes, variables, twin
// folders in mixed case, extensions, punctuation and names.
QString RandomRegistryText(QRandomGenerator& Random, int MostParts = 14) {
    // One part a line.
    static const QStringList kParts =
        S(u"C:\nc:\nC\nD:\nC?\n\\\n\\\n/\n//\n\\\\\n\"\n \n  \n"
          u"Program Files\nprogram files\nProgram Files (x86)\n"
          u"Windows\nWINDOWS\nsystem32\nSystem32\nSysWOW64\nsyswow64\nSystem\n"
          u"app\nVendor\nna=me\n~work~\nx\nY\nhostsfile\nMixedCase\n"
          u"rundll32\nshell32\nfile.name.with.dots\n"
          u".exe\n.dll\n.EXE\n.txt\n.ini\n.\n..\n.e\n.tar.gz\n . \n"
          u",\n;\n-\n_\n0\n,-21\n/S\n /quiet\n|\n:|\n*\n?\n<\n'\n(\n)\n[\n#\n~\n!\n"
          u"%SystemRoot%\n%NOPE%\n%\nHRZR_\nP:\\\nabC:\\\n\t\n\u00e4\n\u20ac")
            .split(u'\n');
    QString text;
    for (int n = 1 + int(Random.bounded(MostParts)); n > 0; --n)
        text += kParts[int(Random.bounded(quint32(kParts.size())))];
    return text;
}

// The sorted adding of a fresh list against the one-by-one adding to a list
// that holds a line, over many random texts, with and without folder names.
TEST_F(FilenameExtractorTest, AFreshListAndAListWithLinesEndTheSameOnRandomTexts) {
    QRandomGenerator random(20261216);
    const auto dirs = ListOf({u"~work~", u"a+b", u"program files", u"windows", u"(app)"});
    int compared = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) FExtractor->SetCommonData(nullptr, nullptr, nullptr, dirs.get(), nullptr);
        for (int i = 0; i < 4000; ++i) {
            const QString data = RandomRegistryText(random);
            TFastStringList fresh(false, true, false), held(false, true, false);
            held.Add(u"not a path"_qs);
            const int added = FExtractor->ExtractFilenames(data, fresh);
            ASSERT_EQ(added, fresh.Count()) << data.toStdString();
            if (added == 0) continue;
            FExtractor->ExtractFilenames(data, held);
            ASSERT_EQ(Lines(held), Lines(fresh)) << data.toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 400) << "the random texts should hold paths often enough";
}

// The same over several seeds, longer texts (several drive points, so many
// texts made on the way; a few of some thousand characters) and every
// vocabulary: special extensions cut too, and common names and learned
// shapes judge the folder names.
TEST_F(FilenameExtractorTest, AFreshListAndAListWithLinesEndTheSameOverSeedsAndVocabularies) {
    const auto special = ListOf({u".sy", u".tar.gz", u".e", u".abcdefghijklmnopqrstuvwxyz"});
    const auto files = ListOf({u"app", u"hostsfile", u"na=me"});
    const auto dirs = ListOf({u"~work~", u"a+b", u"program files", u"windows", u"(app)", u"system32"});
    struct TSetup {
        const char* label;
        const TStringList *special, *files, *dirs;
    };
    const TSetup setups[] = {{"extensions only", nullptr, nullptr, nullptr},
                             {"with folder names", nullptr, nullptr, dirs.get()},
                             {"every vocabulary", special.get(), files.get(), dirs.get()}};
    for (const TSetup& setup : setups) {
        TFilenameExtractor extractor;
        const auto exts = ListOf({u".exe", u".dll", u".txt", u".ini"});
        extractor.SetCommonData(exts.get(), setup.special, setup.files, setup.dirs, nullptr);
        int compared = 0;
        for (quint32 seed = 1; seed <= 8; ++seed) {
            QRandomGenerator random(seed);
            for (int i = 0; i < 1500; ++i) {
                // Now and then (four texts a seed) a text of some thousand characters, with
                // keys far too many for a bit map; the texts of 40 parts have too many
                // for it often enough as well. A long text costs as much as a hundred
                // others, so a few a seed are enough.
                const QString data = RandomRegistryText(random, i % 400 == 0 ? 400 : (i % 2 ? 14 : 40));
                TFastStringList fresh(false, true, false), held(false, true, false);
                held.Add(u"not a path"_qs);
                const int added = extractor.ExtractFilenames(data, fresh);
                ASSERT_EQ(added, fresh.Count()) << setup.label << ": " << data.toStdString();
                if (added == 0) continue;
                extractor.ExtractFilenames(data, held);
                ASSERT_EQ(Lines(held), Lines(fresh)) << setup.label << ": " << data.toStdString();
                ++compared;
            }
        }
        EXPECT_GT(compared, 1000) << setup.label;
    }
}

TEST_F(FilenameExtractorTest, CommandLineWithQuotesAndSwitches) {
    const QStringList found =
        Extract(u"\"C:\\Program Files\\Vendor\\tool.exe\" /quiet -log C:\\Temp\\run.txt"_qs);
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first(), u"C:\\Program Files (x86)\\Vendor\\tool.exe"_qs);
    EXPECT_TRUE(found.contains(u"C:\\Program Files\\Vendor\\tool.exe"_qs));
    EXPECT_TRUE(found.contains(u"C:\\Temp\\run.txt"_qs));
    for (const QString& line : found) EXPECT_TRUE(IsValidFilename(line)) << line.toStdString();
}

TEST_F(FilenameExtractorTest, VariablesExpandToTheMachinesFolders) {
    const QStringList found = Extract(u"%SystemRoot%\\system32\\shell32.dll,-21"_qs);
    EXPECT_TRUE(found.contains(u"C:\\windows\\system32\\shell32.dll"_qs)) << found.join(u'\n').toStdString();
    EXPECT_TRUE(Extract(u"%NOSUCHVARIABLE%\\x.dll"_qs).isEmpty());
}

TEST_F(FilenameExtractorTest, AVariableThatNamesItselfEndsTheExpansion) {
    // Windows expands once: %LOOP% gives C:\%LOOP%, which holds the variable again.
    ASSERT_TRUE(SetEnvironmentVariableW(u"LOOP"_qs, u"C:\\%LOOP%"_qs));
    const QStringList found = Extract(u"%LOOP%\\x.txt"_qs);
    ASSERT_FALSE(found.isEmpty());
    for (const QString& line : found) EXPECT_TRUE(line.startsWith(u"C:\\"_qs)) << line.toStdString();
}

TEST_F(FilenameExtractorTest, UserAssistNamesAreDecoded) {
    // ROT13 of "UEME_RUNPATH:C:\Tools\app.exe"
    const QStringList found = Extract(u"HRZR_EHACNGU:P:\\Gbbyf\\ncc.rkr"_qs);
    EXPECT_TRUE(found.contains(u"C:\\Tools\\app.exe"_qs)) << found.join(u'\n').toStdString();
}

TEST_F(FilenameExtractorTest, JunkDataIsNeverAnalysed) {
    const auto junk = ListOf({u"C:\\Junk\\file.txt"});
    FExtractor->SetCommonData(nullptr, nullptr, nullptr, nullptr, junk.get());
    EXPECT_TRUE(Extract(u"c:\\JUNK\\file.txt"_qs).isEmpty());
    EXPECT_FALSE(Extract(u"C:\\Junk\\file.txt2"_qs).isEmpty());
}

TEST_F(FilenameExtractorTest, TidiesTheLinesItWasGivenToo) {
    TFastStringList found;
    found.Add(u"not a path"_qs);
    found.Add(u"C:\\kept.txt"_qs);
    const int added = FExtractor->ExtractFilenames(u"C:\\a\\b.txt"_qs, found);
    EXPECT_FALSE(found.ToStringList().contains(u"not a path"_qs));
    EXPECT_EQ(added, found.Count() - 2);
    EXPECT_TRUE(found.ToStringList().contains(u"C:\\kept.txt"_qs));
    // The first line with a common extension after the first one is exchanged to the top.
    EXPECT_EQ(found[0], u"C:\\a\\b.txt"_qs);
}

TEST_F(FilenameExtractorTest, UnsortedListGetsTheCandidatesInTheOrderMade) {
    TFastStringList found;  // unsorted, duplicates accepted
    FExtractor->ExtractFilenames(u"C:\\x\\y.ini"_qs, found);
    ASSERT_FALSE(found.IsEmpty());
    EXPECT_EQ(found[0], u"C:\\x\\y.ini"_qs);
    EXPECT_TRUE(found.ToStringList().contains(u"C:\\x\\"_qs));
}

TEST_F(FilenameExtractorTest, LearnedNameShapesCutAComponent) {
    const QString data = u"C:\\Data\\na=me\\x.txt"_qs;
    EXPECT_FALSE(Extract(data).contains(u"C:\\Data\\na"_qs));
    const auto dirs = ListOf({u"~work~", u"a+b"});
    FExtractor->SetCommonData(nullptr, nullptr, nullptr, dirs.get(), nullptr);
    EXPECT_TRUE(Extract(data).contains(u"C:\\Data\\na"_qs));
}

TEST_F(FilenameExtractorTest, ReadinessNeedsEveryVocabulary) {
    EXPECT_FALSE(FExtractor->IsReady());
    const auto some = ListOf({u"x"});
    FExtractor->SetCommonData(nullptr, some.get(), some.get(), some.get(), nullptr);
    EXPECT_TRUE(FExtractor->IsReady());
}

struct TValidCase {
    const char16_t* name;
    bool valid;
};
constexpr TValidCase kValidCases[] = {
    {u"C:\\", true},        {u"C:\\a\\", true},      {u"C:\\a.", false},  {u"C:\\a ", false},
    {u"C:\\a\\\\b", false}, {u"C:\\a\\ b", false},   {u"1:\\a", false},   {u"C:", false},
    {u"C:/a", false},       {u"z:\\a b\\c.d", true}, {u"C:\\a|b", false}, {u"C:\\a\tb", false},
    {u"C:\\a:b", false},    {u"C:\\a\"", false},     {u"", false},        {u"\u00c4:\\a", false},
};

TEST(IsValidFilename, Table) {
    for (const TValidCase& c : kValidCases)
        EXPECT_EQ(IsValidFilename(S(c.name)), c.valid) << S(c.name).toStdString();
}

}  // namespace
