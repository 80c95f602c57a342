// The verdict on registry texts, the likeliest file name, the name score and
// the copies of an analyzer.
#include <gtest/gtest.h>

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

TEST(AnalyzeData, ShortOrExistingInfoChangesTheVerdict) {
    TAnalyzerMachine machine;
    VerdictMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    // The extracted name is the existing program of a path with a comma part.
    const TAnalyzerResult r = a.AnalyzeData("C:\\Gone\\x.exe C:\\Program Files\\Acme\\acme.exe,1");
    EXPECT_EQ(r.Filename, arValid);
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
