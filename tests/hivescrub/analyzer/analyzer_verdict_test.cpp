// The verdict on registry texts, the likeliest file name, the name score and
// the copies of an analyzer.
#include <gtest/gtest.h>

#include <thread>

#include "analyzer_fixture.h"
#include "platform/files.h"
#include "qstring_print.h"

namespace {

void VerdictMachine(TMachineFixture& m) {
    m.File("C:\\Program Files\\Acme\\acme.exe", "MZ")
        .File("C:\\Program Files\\Acme\\readme.txt", "x")
        .Drive('E', 5 /* DRIVE_CDROM */)
        .Drive('d', 2 /* DRIVE_REMOVABLE */);
}

}  // namespace

TEST(AnalyzeData, EdgeCases) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssDefault);
    builder.BuildLists();
    a.SetHSILB(&builder);
    ASSERT_GT(builder.GetFullDataListCount(), 0);
    const QString ignoredWord = builder.FullData()[0];

    struct TCase {
        const char* Name;
        QString Data;
        TAnalyzerResultFilenameType Expected;
    } cases[] = {
        {"two characters", "C:", arNotFilename},
        {"357 characters", "C:\\Program Files\\Acme\\acme.exe " + QString(357 - 31, u'x'), arNotFilename},
        {"an existing file itself", "C:\\Program Files\\Acme\\acme.exe", arValid},
        {"an existing program and a missing document",
         "\"C:\\Program Files\\Acme\\acme.exe\" \"C:\\Docs\\missing.txt\"", arValid},
        {"a missing program", "\"C:\\Program Files\\Gone\\gone.exe\" /run", arInvalid},
        {"only a missing file on a removable drive", "D:\\Setup\\setup.exe", arNotFilename},
        {"only a missing file on a CD drive", "e:\\Setup\\setup.exe", arNotFilename},
        {"a plain number", "12345", arNotFilename},
        {"a GUID", "{00021401-0000-0000-C000-000000000046}", arNotFilename},
        {"a lone surrogate", QString("abc") + QChar(0xDC00), arNotFilename},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.AnalyzeData(c.Data).Filename, c.Expected) << c.Name;
    // Damaged texts get a plain verdict, the same every time.
    for (const QString& damaged : {QString("C:\\Gone") + QChar(0) + "\\a.exe",
                                   QString("C:\\") + QChar(0xD800) + "x.exe", QString(300, QChar(0))}) {
        const TAnalyzerResult once = a.AnalyzeData(damaged);
        EXPECT_NE(once.Filename, arInternalError);
        EXPECT_EQ(a.AnalyzeData(damaged), once);
    }
    EXPECT_EQ(QString("C:\\Program Files\\Acme\\acme.exe " + QString(357 - 31, u'x')).size(), 357);

    // A missing file that the whole-data ignore list matches.
    const TAnalyzerResult ignored = a.AnalyzeData("C:\\Gone\\" + ignoredWord + "\\x.exe");
    EXPECT_EQ(ignored.Filename, arIgnored) << ignoredWord;
    EXPECT_EQ(ignored.Info, "");
}

TEST(AnalyzeData, InfoOfMissingFilesAndTheCache) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe"});
    const TAnalyzerResult missing = a.AnalyzeData("\"C:\\Gone\\gone.exe\" /run");
    EXPECT_EQ(missing.Filename, arInvalid);
    EXPECT_EQ(missing.Info, "C:\\Gone\\gone.exe");
    const quint64 extractions = a.Extractions();
    const TAnalyzerResult valid = a.AnalyzeData("C:\\Program Files\\Acme\\acme.exe");
    EXPECT_EQ(valid.Info, "");
    EXPECT_EQ(a.Extractions(), extractions) << "an existing path needs no extraction";
    // A verdict once given stays until the caches are cleared.
    ASSERT_TRUE(DeleteFileW("C:\\Program Files\\Acme\\acme.exe"));
    EXPECT_EQ(a.AnalyzeData("C:\\Program Files\\Acme\\acme.exe").Filename, arValid);
    a.ClearAnalyzeDataCache();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Program Files\\Acme\\acme.exe"), 0);
}

TEST(AnalyzeData, TheEarlyStopChangesNoVerdict) {
    const QString texts[] = {
        "\"C:\\Program Files\\Acme\\acme.exe\" \"C:\\Program Files\\Acme\\readme.txt\" C:\\Gone\\x.txt",
        "C:\\Gone\\a.exe,C:\\Program Files\\Acme\\readme.txt",
        "C:\\Gone\\a.exe;C:\\Gone\\b.exe",
        "\"C:\\Program Files\\Acme\\acme.exe\" /open C:\\Docs\\letter.doc",
    };
    std::vector<TAnalyzerResult> first;
    for (TSafetySetting level : {ssSafest, ssDefault, ssAggressive, ssMostAggressive}) {
        TAnalyzerMachine machine;
        VerdictMachine(machine.Fixture());
        TRegistryDataAnalyzer& a = machine.Open(level);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            const TAnalyzerResult r = a.AnalyzeData(texts[i]);
            if (level == ssSafest)
                first.push_back(r);
            else
                EXPECT_EQ(r, first[i]) << "level " << int(level) << ": " << texts[i];
        }
    }
    EXPECT_EQ(first[0].Filename, arValid);
    EXPECT_EQ(first[1].Filename, arValid);
    EXPECT_EQ(first[2].Filename, arInvalid);
}

namespace {

// Programs in folders of their own, and a fixed disk whose root cannot be read.
void FolderMachine(TMachineFixture& m) {
    m.File("C:\\Tools\\App\\app.exe", "MZ")
        .File("C:\\Program Files\\App\\app.exe", "MZ")
        .Drive('F', 3 /* DRIVE_FIXED */, QString(), 0x12345678, qint64(64) << 30, qint64(32) << 30,
               false /* no media */);
}

struct TVerdictCase {
    const char* Name;
    QString Data;
    TAnalyzerResultFilenameType Expected;
    QString Info;
};

void ExpectVerdicts(TRegistryDataAnalyzer& Analyzer, const std::vector<TVerdictCase>& Cases) {
    for (const TVerdictCase& c : Cases) {
        const TAnalyzerResult r = Analyzer.AnalyzeData(c.Data);
        EXPECT_EQ(r.Filename, c.Expected) << c.Name << ": " << c.Data;
        EXPECT_EQ(r.Info, c.Info) << c.Name << ": " << c.Data;
    }
}

}  // namespace

// A short text keeps the folder of the path it names among its candidates;
// that folder existing must not make a missing file in it valid.
TEST(AnalyzeData, TheFolderOfANamedPathIsNoHitOfItsOwn) {
    TAnalyzerMachine machine;
    FolderMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe", ".dll", ".txt"});
    ExpectVerdicts(
        a,
        {
            {"a missing program in an existing folder", "C:\\Tools\\App\\missing.exe", arInvalid,
             "C:\\Tools\\App\\missing.exe"},
            {"... quoted, with a switch", "\"C:\\Tools\\App\\missing.exe\" /s", arInvalid,
             "C:\\Tools\\App\\missing.exe"},
            {"... as an icon", "C:\\Tools\\App\\gone.dll,0", arInvalid, "C:\\Tools\\App\\gone.dll"},
            {"a missing name without extension", "C:\\Tools\\App\\Gone", arInvalid, "C:\\Tools\\App\\Gone"},
            {"a missing file in the drive's root", "C:\\missing.exe", arInvalid, "C:\\missing.exe"},
            {"a missing folder in the drive's root", "C:\\Gone", arInvalid, "C:\\Gone"},
            {"under Program Files, whose twin folder exists too: the folder as written",
             "C:\\Program Files\\App\\missing.exe", arInvalid, "C:\\Program Files\\App\\missing.exe"},
            // Near misses: the folder stands for itself.
            {"the existing program", "C:\\Tools\\App\\app.exe", arValid, ""},
            {"the folder before a switch", "C:\\Tools\\App\\ -flag", arValid, ""},
            {"the folder as an item of a list", "C:\\Tools\\App\\;C:\\Gone\\", arValid, ""},
            {"the folder before an icon number", "C:\\Tools\\App\\,1", arValid, ""},
            {"a name pattern in the folder", "C:\\Tools\\App\\log_%DATE%.txt", arValid, ""},
            {"an existing program and a missing file beside it",
             "\"C:\\Tools\\App\\app.exe\" C:\\Tools\\App\\missing.txt", arValid, ""},
        });
}

// Step 8 of the verdict: the likeliest name of a text judged invalid decides
// again. Under 4 characters it is no file name; an existing one is valid.
//
// A name under 4 characters is a drive root (or nothing, for a text of 3
// characters). The root of a readable fixed disk exists, so it is reached
// either by a fixed disk that cannot be read, or by a root that counts no hit
// because it is the folder of a path the text names, when every name of the
// text scores below the root's 5 x 3 = 15.
//
// An existing name: with every candidate tested and counted, an existing best
// name would have been a valid hit already (the name is chosen from the same
// candidates with the same cached answers), so the row is reached only by a
// folder that the counting leaves out: it exists, and its 5 x length beats the
// score of every name in it.
TEST(AnalyzeData, InfoUnderFourCharactersOrExistingChangesTheVerdict) {
    TAnalyzerMachine machine;
    FolderMachine(machine.Fixture());
    machine.Fixture().Folder("C:\\Tools");
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe", ".dll", ".txt"});
    ASSERT_EQ(a.FileOrDirExistsEx("F:\\"), 0) << "the fixed disk without media reads as missing";
    ExpectVerdicts(
        a, {
               {"the root of an unreadable fixed disk", "F:\\", arNotFilename, ""},
               {"names scoring below the root", "C:\\~^.^^", arNotFilename, "C:\\"},
               {"names scoring below their existing folder", "C:\\Tools\\~.~~~", arValid, "C:\\Tools\\"},
               // The folder's 5 x 9 = 45 is below the name's score: still invalid,
               // reported with the extension it is written with.
               {"a missing file with an odd extension", "C:\\Tools\\missing.qqq", arInvalid,
                "C:\\Tools\\missing.qqq"},
               {"a missing file on an unreadable fixed disk", "F:\\x.exe", arInvalid, "F:\\x.exe"},
           });
    EXPECT_EQ(a.AnalyzeFilenameValidity("C:\\~^"), 14) << "the best of the names below the root";

    // Without the common-data file no extension is common: the existing twin
    // folder (5 x 27) outscores every name in it, so the text stays valid.
    TRegistryDataAnalyzer plain;
    TScanOptions options;
    options.Windows64bits = true;
    plain.SetOptions(options);
    ExpectVerdicts(plain,
                   {{"a missing program under Program Files, built-in extensions",
                     "C:\\Program Files\\App\\missing.exe", arValid, "C:\\Program Files (x86)\\App\\"}});
}

TEST(ExtractFilenameEx, CommaCutBareNamesAndTheBestCandidate) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe", ".dll", ".txt"});
    struct TCase {
        const char* Name;
        QString Data, Expected;
    } cases[] = {
        {"an icon number after a comma", "C:\\Gone\\gone.exe,0", "C:\\Gone\\gone.exe"},
        {"a negative icon id", "C:\\Gone\\icons.dll,-101", "C:\\Gone\\icons.dll"},
        {"an existing text is its own name", "C:\\Program Files\\Acme\\acme.exe",
         "C:\\Program Files\\Acme\\acme.exe"},
        {"too short", "a.b", ""},
        {"a bare file name with an extension", "setup.exe", "setup.exe"},
        {"a bare name with three dots", "a.b.c.exe", ""},
        {"a bare word", "hello", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.ExtractFilenameEx(c.Data), c.Expected) << c.Name;
}

TEST(ExtractFilenameEx, TheBestCandidateScoresExistenceAndCommonExtensions) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    machine.Fixture().File("C:\\Some Folder\\Existing\\data.zzz", "x");
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe"});
    // A common extension (10 x length) beats a longer name with an odd one.
    EXPECT_EQ(a.ExtractFilenameEx("\"C:\\Gone\\aa.qqq\" \"C:\\Gone\\tool.exe\""), "C:\\Gone\\tool.exe");
    // An existing file (5 x length) beats a name that only looks good.
    EXPECT_EQ(a.ExtractFilenameEx("\"C:\\Gone\\plain.qqq\" \"C:\\Some Folder\\Existing\\data.zzz\""),
              "C:\\Some Folder\\Existing\\data.zzz");
}

// The candidates come in the extractor's order, its likeliest line (the first
// with a common extension) first, so of two equal scores that line wins.
TEST(ExtractFilenameEx, TheExtractorsLikeliestLineWinsATie) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    machine.Fixture().File("C:\\a\\existing_file15", "x");
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe"});
    // 5 x 20 for the existing path that sorts first, 10 x 10 for the program.
    ASSERT_EQ(QString("C:\\a\\existing_file15").size(), 20);
    EXPECT_EQ(a.ExtractFilenameEx("C:\\a\\existing_file15 C:\\b\\y.exe"), "C:\\b\\y.exe");
}

TEST(AnalyzeFilenameValidity, ScoresWorkedOutByHand) {
    TRegistryDataAnalyzer a;
    GiveDottedExtensions(a, {".exe"});
    struct TCase {
        QString Name;
        int Expected;
    } cases[] = {
        {"a", 0},                    // too short
        {"ab", 89},                  // 100 - 0.707 - 7.75 + 1 + 1 - 5 = 88.54
        {"AB", 89},                  // capitals score as lower case
        {"a.exe", 86},               // 100 - 27.758 - 3.1 + 1 + 1 + 15 = 86.14
        {"A.EXE", 86}, {"a-b", 23},  // 66.667 - 30.315 - 7.75 - 2 + 1 - 5 = 22.60
        {"a.qqq", 0},                // below
    };
    // a.qqq: 100 - spread - 3.1 + 1 + 1 - 5, spread of a . q q q.
    for (TCase& c : cases) {
        if (c.Name == "a.qqq") {
            const double codes[] = {97, 46, 113, 113, 113};
            double mean = 0;
            for (double v : codes) mean += v / 5;
            double sq = 0;
            for (double v : codes) sq += (v - mean) * (v - mean);
            c.Expected = int(std::nearbyint(100 - std::sqrt(sq / 4) - 3.1 + 1 + 1 - 5));
        }
        EXPECT_EQ(a.AnalyzeFilenameValidity(c.Name), c.Expected) << c.Name;
    }
}

TEST(CommonFileExts, TheDefaultsHaveNoDotsSoNothingIsCommon) {
    TRegistryDataAnalyzer a;
    EXPECT_EQ(a.GetCommonFileExtCount(), 29);
    EXPECT_FALSE(a.IsCommonFileExt(".exe"));
    EXPECT_FALSE(a.ContainsCommonFileExt("C:\\x\\a.exe"));
    GiveDottedExtensions(a, {".exe", ".html"});
    EXPECT_TRUE(a.IsCommonFileExt(".EXE"));
    EXPECT_FALSE(a.IsCommonFileExt(".ex"));
    EXPECT_TRUE(a.ContainsCommonFileExt("C:\\x\\a.exe /s"));
    EXPECT_TRUE(a.ContainsCommonFileExt("index.html"));
    EXPECT_FALSE(a.ContainsCommonFileExt(".exe")) << "a dot at the first character does not count";
    EXPECT_FALSE(a.ContainsCommonFileExt("nothing here"));
}

TEST(TRegistryDataAnalyzer, CopyFromCopiesListsAndSearchPathFilesButNoCaches) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& source = machine.Open(ssAggressive);
    TFastStringList dirs, special, names, folders, junk;
    dirs.Add("\\Common Files\\");
    special.Add(".xyz");
    names.Add("setup.exe");
    folders.Add("program files");
    junk.Add("junkword");
    GiveDottedExtensions(source, {".exe"});
    source.SetCommonData(nullptr, &special, &names, &folders, &junk);
    source.SetGenericDirs(&dirs);
    ASSERT_EQ(source.FileOrDirExistsEx("C:\\Program Files\\Acme\\acme.exe"), 1);

    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssDefault);
    builder.BuildLists();
    source.SetHSILB(&builder);

    TRegistryDataAnalyzer copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetHSILB(), &builder);
    TRegistryDataAnalyzer bare;
    bare.CopyFrom(copy);
    EXPECT_EQ(bare.GetHSILB(), &builder);
    EXPECT_EQ(copy.Options().SafetySetting, ssAggressive);
    EXPECT_TRUE(copy.Options().Windows64bits);
    EXPECT_EQ(copy.GenericDirs().Count(), 1);
    EXPECT_EQ(copy.CommonFileExts().Count(), 1);
    EXPECT_TRUE(copy.IsCommonFileExt(".exe"));
    EXPECT_EQ(copy.SpecialFileExts().Count(), 1);
    EXPECT_EQ(copy.CommonFileNames().Count(), 1);
    EXPECT_EQ(copy.CommonDirNames().Count(), 1);
    EXPECT_EQ(copy.JunkData().Count(), 1);
    EXPECT_GT(source.GetEnvPathFileCount(), 0) << "the source's list is built for the copy";
    EXPECT_EQ(copy.GetEnvPathFileCount(), source.GetEnvPathFileCount());
    // The copy's caches start empty: the file it has not seen is probed.
    ASSERT_TRUE(DeleteFileW("C:\\Program Files\\Acme\\acme.exe"));
    EXPECT_EQ(source.FileOrDirExistsEx("C:\\Program Files\\Acme\\acme.exe"), 1);
    EXPECT_EQ(copy.FileOrDirExistsEx("C:\\Program Files\\Acme\\acme.exe"), 0);
    EXPECT_TRUE(copy.IsGenericFilename("C:\\Program Files\\Common Files\\x.dll"));
}

namespace {

// A text with every letter's case turned (Upper) or every other letter's.
QString TurnCase(const QString& Text, bool Upper) {
    QString out = Text;
    int letter = 0;
    for (QChar& c : out) {
        if (!c.isLetter()) continue;
        if (Upper)
            c = c.toUpper();
        else if (letter++ % 2 == 0)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

struct TJudged {
    TAnalyzerResultFilenameType Verdict;
    QString Info, Name;
    bool operator==(const TJudged&) const = default;
};

void PrintTo(const TJudged& J, std::ostream* Out) {
    *Out << int(J.Verdict) << " \"" << J.Info.toStdString() << "\" \"" << J.Name.toStdString() << "\"";
}

TJudged JudgeText(TRegistryDataAnalyzer& Analyzer, const QString& Text) {
    const TAnalyzerResult result = Analyzer.AnalyzeData(Text, true);
    return {result.Filename, result.Info, Analyzer.ExtractFilenameEx(Text)};
}

}  // namespace

// Judge threads work on copies of one analyzer, so the verdict on a text and
// the file it names may not depend on what that copy judged before: the
// texts that differ from an earlier one in letter case alone included.
TEST(AnalyzeData, TextsDifferingInCaseGetTheVerdictOfAFreshAnalyzerInEitherOrder) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    machine.Fixture()
        .File("C:\\Program FiAcme\\ame\\present.exe", "MZ")
        .File("C:\\Tools\\Kit\\Kit.dll", "MZ")
        .File("C:\\Windows\\System32\\Shell32.dll", "MZ");
    TRegistryDataAnalyzer& model = machine.Open();
    GiveDottedExtensions(model, {".exe", ".dll", ".txt", ".ini"});
    const char* const bases[] = {
        "\"C:\\Program FiAcme\\ame\\acme.exe\" /min",
        "\"C:\\Program FiAcme\\ame\\present.exe\" /min",
        "C:\\Program Files\\Acme\\acme.exe",
        "C:\\Program Files\\Acme\\Gone.exe",
        "C:\\Program Files\\Acme\\readme.txt,0",
        "C:\\Program Files\\Acme\\Missing Folder\\Tool.exe -q",
        "rundll32.exe C:\\Tools\\Kit\\Kit.dll,Entry",
        "rundll32.exe C:\\Tools\\Kit\\Lost.dll,Entry",
        "C:\\Windows\\System32\\Shell32.dll,-154",
        "C:\\Windows\\System32\\NoSuch32.dll,-154",
        "%SystemRoot%\\System32\\Shell32.dll",
        "%ProgramFiles%\\Acme\\Vanished.exe",
        "C:\\Tools\\Kit\\",
        "C:\\Tools\\GoneKit\\",
        "C:\\Tools\\Kit\\Settings.ini",
        "\"C:\\Tools\\Kit\\Kit.dll\" \"%1\"",
        "\"C:\\Tools\\Lost Kit\\Kit.exe\" \"%1\"",
        "E:\\Setup\\Install.exe",
        "MixedCase Words Only",
        "Kit.dll",
        "C:\\ProgramData\\Acme\\Cache\\Data.bin",
        "file:///C:/Program Files/Acme/acme.exe",
        "C:\\PROGRA~1\\Acme\\ACME.EXE /Start",
        "C:\\Program Files\\Acme\\acme.exe;C:\\Program Files\\Acme\\Gone.exe",
        "@C:\\Windows\\System32\\Shell32.dll,-21",
    };
    std::vector<std::pair<QString, QString>> pairs;
    for (const char* base : bases) {
        const QString text = QString::fromUtf8(base);
        pairs.push_back({text, TurnCase(text, false)});
        pairs.push_back({TurnCase(text, false), TurnCase(text, true)});
    }
    ASSERT_EQ(pairs.size(), 50u);
    TRegistryDataAnalyzer forward, backward;
    forward.CopyFrom(model);
    backward.CopyFrom(model);
    for (const auto& [first, second] : pairs) {
        ASSERT_NE(first, second);
        ASSERT_EQ(first.compare(second, Qt::CaseInsensitive), 0);
        TRegistryDataAnalyzer freshFirst, freshSecond;
        freshFirst.CopyFrom(model);
        freshSecond.CopyFrom(model);
        const TJudged expectFirst = JudgeText(freshFirst, first);
        const TJudged expectSecond = JudgeText(freshSecond, second);
        const TJudged forwardFirst = JudgeText(forward, first);
        const TJudged forwardSecond = JudgeText(forward, second);
        const TJudged backwardSecond = JudgeText(backward, second);
        const TJudged backwardFirst = JudgeText(backward, first);
        EXPECT_EQ(forwardFirst, expectFirst) << first;
        EXPECT_EQ(forwardSecond, expectSecond) << second << " after " << first;
        EXPECT_EQ(backwardSecond, expectSecond) << second;
        EXPECT_EQ(backwardFirst, expectFirst) << first << " after " << second;
        EXPECT_EQ(JudgeText(model, first), expectFirst) << first;
        EXPECT_EQ(JudgeText(model, second), expectSecond) << second;
    }
    // The case kept: the first pair names each spelling's own file.
    TRegistryDataAnalyzer one;
    one.CopyFrom(model);
    const TAnalyzerResult lower = one.AnalyzeData("\"C:\\Program FiAcme\\ame\\acme.exe\" /min", true);
    const TAnalyzerResult mixed = one.AnalyzeData("\"C:\\Program FiAcMe\\ame\\acme.exe\" /min", true);
    EXPECT_EQ(lower.Filename, arInvalid);
    EXPECT_EQ(mixed.Filename, arInvalid);
    EXPECT_TRUE(lower.Info.contains("FiAcme")) << lower.Info;
    EXPECT_TRUE(mixed.Info.contains("FiAcMe")) << mixed.Info;
}

// A crawl's judges are copies made on the crawl's thread, while the main
// thread may rebuild the builder's lists (a new safety level): a copy made
// off the main thread takes the words its source read and never reads the
// builder; one made on the main thread reads the builder anew.
TEST(TRegistryDataAnalyzer, ACopyOffTheMainThreadTakesItsSourcesWordsNotTheBuilders) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& source = machine.Open();
    THiveScrubIgnoreListBuilder builder(false);
    builder.SetSafetySetting(ssMostAggressive);
    builder.BuildLists();
    source.SetHSILB(&builder);
    builder.SetSafetySetting(ssSafest);
    builder.BuildLists();
    TRegistryDataAnalyzer onMain;
    onMain.CopyFrom(source);
    // A missing file whose text only the rebuilt lists' words match.
    QString text;
    for (const QString& word : builder.FullData().ToStringList()) {
        const QString candidate = "C:\\Gone\\" + word + "\\x.exe";
        if (source.AnalyzeData(candidate).Filename == arInvalid &&
            onMain.AnalyzeData(candidate).Filename == arIgnored) {
            text = candidate;
            break;
        }
    }
    ASSERT_FALSE(text.isEmpty()) << "the rebuilt lists have no word of their own";
    TRegistryDataAnalyzer offMain;
    std::thread([&] { offMain.CopyFrom(source); }).join();
    EXPECT_EQ(offMain.GetHSILB(), &builder);
    EXPECT_EQ(offMain.AnalyzeData(text).Filename, arInvalid) << text;
}

// The file a finding reports is the file its text names: its own extension
// and folder as written, not a spelling the existence test tried besides. The
// verdict is the same either way.
TEST(AnalyzeData, TheFileReportedIsTheFileNamed) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    GiveDottedExtensions(a, {".exe", ".dll", ".ico", ".txt", ".ini"});
    struct TCase {
        const char* Why;
        QString Data, Named;
    } cases[] = {
        {"a program, not a library of its name", "C:\\Windows\\LaunchWinApp.exe",
         "C:\\Windows\\LaunchWinApp.exe"},
        {"an odd extension, not a common one", "C:\\windows\\system32\\drivers\\gm.dls",
         "C:\\windows\\system32\\drivers\\gm.dls"},
        {"the whole name with its extension", "C:\\temp\\token.zip", "C:\\temp\\token.zip"},
        {"the folder as written", "C:\\Program Files\\Gone\\tool.exe", "C:\\Program Files\\Gone\\tool.exe"},
        {"a quoted program with arguments", "\"C:\\Program Files\\Gone\\Sidebar.exe\" /autoRun",
         "C:\\Program Files\\Gone\\Sidebar.exe"},
        {"an icon number after a comma", "C:\\Gone\\gone.exe,0", "C:\\Gone\\gone.exe"},
    };
    for (const TCase& c : cases) {
        const TAnalyzerResult verdict = a.AnalyzeData(c.Data);
        EXPECT_EQ(verdict.Filename, arInvalid) << c.Why;
        EXPECT_EQ(verdict.Info, c.Named) << c.Why;
        EXPECT_EQ(a.ReportedFilename(c.Data), c.Named) << c.Why;
    }
}
