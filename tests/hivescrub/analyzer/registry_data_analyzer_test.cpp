// The analyzer's existence test, associated programs and key tests on small
// fixture machines.
#include <gtest/gtest.h>

#include "analyzer_fixture.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "qstring_print.h"

namespace {

// Shared by the fixture and the tests, so that the file made and the path asked about cannot drift
// apart.
const QString kOnly64 = "C:\\windows\\system32\\only64.dll";

// Nearly every file exists in one spelling only: acme.exe just with (x86), beta.exe just without
// it, a.dll just below WOW64. A hit through the other spelling therefore proves that the analyzer
// tried the alternative. Adding a twin in the second spelling would let those rows pass without
// testing anything.
void ExistenceMachine(TMachineFixture& m) {
    m.File("C:\\Program Files (x86)\\Acme\\acme.exe", "MZ")
        .File("C:\\Program Files\\Beta\\beta.exe", "MZ")
        .File("C:\\Tools\\tool.exe", "MZ")
        .File("C:\\pagefile.sys", "x")
        .File(kOnly64, "MZ")
        .File("C:\\Windows\\WOW64\\Tools\\temp32\\a.dll", "MZ")
        .Folder("C:\\Secret")
        .Facts([](TMachineFacts& f) { f.DeniedPaths = {"C:\\Secret"}; });
}

}  // namespace

// The answer has three values: -1 for text that cannot be tested as a full path, 0 for a missing
// path and 1 for an existing one. All rows share one analyzer, so later rows may be answered with
// the help of what earlier ones left in its cache.
TEST(FileOrDirExistsEx, AnswersForPathsDrivesAndTheirOtherSpellings) {
    TAnalyzerMachine machine;
    ExistenceMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    // In the temp32 rows just the first temp32 is replaced. C:\Windows\temp32\Tools\temp32\a.dll
    // becomes C:\Windows\WOW64\Tools\temp32\a.dll, which the fixture holds. The path ending in
    // Tools\WOW64\a.dll becomes C:\Windows\WOW64\Tools\WOW64\a.dll, which it does not. A NUL gives
    // -1, since the system would read the path only up to it, while a lone surrogate is probed
    // like other characters and found missing.
    struct TCase {
        const char* Name;
        QString Path;
        int Expected;
    } cases[] = {
        {"a bare file name", "notepad.exe", -1},
        {"a relative path", "Tools\\tool.exe", -1},
        {"empty", "", -1},
        {"a NUL inside", QString("C:\\Tools\\to") + QChar(0) + "ol.exe", -1},
        {"a lone surrogate inside", QString("C:\\Tools\\") + QChar(0xD800) + ".exe", 0},
        {"the system drive", "C:\\", 1},
        {"an existing file", "C:\\Tools\\tool.exe", 1},
        {"a lower-case drive letter", "c:\\tools\\TOOL.EXE", 1},
        {"an existing folder with its backslash", "C:\\Tools\\", 1},
        {"a missing file", "C:\\Tools\\gone.exe", 0},
        {"a file of a missing folder", "C:\\Gone\\gone.exe", 0},
        {"only under Program Files (x86)", "C:\\Program Files\\Acme\\acme.exe", 1},
        {"only without (x86)", "C:\\Program Files (x86)\\Beta\\beta.exe", 1},
        {"(x86) that exists nowhere", "C:\\Program Files (x86)\\Gamma\\g.exe", 0},
        {"access denied counts as existing", "C:\\Secret\\inside.txt", 1},
        {"a sharing violation counts as existing", "C:\\pagefile.sys", 1},
        {"only in the 64-bit System32", kOnly64, 1},
        {"only with the first of two temp32 spelt WOW64", "C:\\Windows\\temp32\\Tools\\temp32\\a.dll", 1},
        {"temp32 spelt WOW64 everywhere is not there", "C:\\Windows\\temp32\\Tools\\WOW64\\a.dll", 0},
        {"a drive without a machine folder", "Q:\\x.exe", 0},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.FileOrDirExistsEx(c.Path), c.Expected) << c.Name;
}

// These calls go past the analyzer and ask the fixture directly. If the denied or the locked row
// of the table above fails, this test tells whether the machine or the analyzer is the cause.
TEST(FileOrDirExistsEx, TheMachineAnswersTheErrorsThatCountAsExisting) {
    TAnalyzerMachine machine;
    ExistenceMachine(machine.Fixture());
    machine.Open();
    EXPECT_EQ(GetFileAttributesW("C:\\Secret\\inside.txt"), INVALID_FILE_ATTRIBUTES);
    // The error is read straight after the failing call, because a later system call may overwrite
    // it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetFileAttributesW("C:\\pagefile.sys"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

// Redirection is a state of the thread, so an analyzer that turns it off for a look must restore
// it before returning. The same raw call is made before and after the question, and both must miss
// the file.
TEST(FileOrDirExistsEx, System32IsSeenWithRedirectionOffWhileTheThreadKeepsItOn) {
    TAnalyzerMachine machine;
    ExistenceMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    // The 32-bit program's own view: System32 is SysWOW64, where the file is not.
    EXPECT_EQ(GetFileAttributesW(kOnly64), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(a.FileOrDirExistsEx(kOnly64), 1);
    EXPECT_EQ(GetFileAttributesW(kOnly64), INVALID_FILE_ATTRIBUTES) << "redirection left off on the thread";

    // Without the 64-bit option there is no second look.
    TRegistryDataAnalyzer plain;
    // This analyzer has options of its own and has been asked nothing yet, so the 1 found above
    // cannot leak into its answer.
    EXPECT_EQ(plain.FileOrDirExistsEx(kOnly64), 0);
}

TEST(FileOrDirExistsEx, AMissingFolderEndsTheTestWithoutAskingForTheFile) {
    TAnalyzerMachine machine;
    TRegistryDataAnalyzer& a = machine.Open();
    // Opening the machine may already have probed paths, so the cost of the folder is taken as a
    // difference from this count.
    const quint64 start = a.PathProbes();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\NoSuchFolder\\"), 0);
    const quint64 forTheFolder = a.PathProbes() - start;
    EXPECT_GT(forTheFolder, 0u);

    // A second analyzer is needed because the first has the folder's absence cached and would
    // probe nothing. Its count is later compared without a starting value, which relies on it
    // being zero before the first question.
    TRegistryDataAnalyzer fresh;
    TScanOptions options;
    // The 64-bit option changes how many looks a missing path costs, so it has to be on here for
    // the two counts to be comparable.
    options.Windows64bits = true;
    fresh.SetOptions(options);
    EXPECT_EQ(fresh.FileOrDirExistsEx("C:\\NoSuchFolder\\file.txt"), 0);
    // Equal counts mean that the work ended at the parent. One more probe would show that the file
    // was asked for although its folder is missing.
    EXPECT_EQ(fresh.PathProbes(), forTheFolder) << "the file itself was probed";
    // Every other file of the folder is answered from the cached parent.
    EXPECT_EQ(fresh.FileOrDirExistsEx("C:\\NoSuchFolder\\other.txt"), 0);
    EXPECT_EQ(fresh.PathProbes(), forTheFolder);
}

TEST(FileOrDirExistsEx, AnswersStayCachedUntilTheCacheIsCleared) {
    TAnalyzerMachine machine;
    machine.Fixture().File("C:\\Tools\\tool.exe", "MZ");
    TRegistryDataAnalyzer& a = machine.Open();
    ASSERT_EQ(a.FileOrDirExistsEx("C:\\Tools\\tool.exe"), 1);
    // The file is removed behind the analyzer's back, since only a change it is not told about can
    // show whether the next answer comes from the cache.
    ASSERT_TRUE(DeleteFileW("C:\\Tools\\tool.exe"));
    // The outdated answer is the wanted one: within a session the same path keeps the same answer
    // until the cache is cleared.
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Tools\\tool.exe"), 1);
    a.ClearAnalyzeDataCache();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Tools\\tool.exe"), 0);
}

// The folders kept at hand go with the cache: a folder made after its
// absence was noted is seen once the cache is cleared.
TEST(FileOrDirExistsEx, AFolderMadeLaterIsSeenOnceTheCacheIsCleared) {
    TAnalyzerMachine machine;
    TRegistryDataAnalyzer& a = machine.Open();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Later\\App\\app.exe"), 0);
    // The second file is never made. It shows at the end that clearing the cache leads to a new
    // look and does not simply turn the folder's files into existing ones.
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Later\\App\\other.exe"), 0);
    // The folders are made one level at a time because CreateDirectoryW creates only the last part
    // of a path.
    ASSERT_TRUE(CreateDirectoryW("C:\\Later", nullptr));
    ASSERT_TRUE(CreateDirectoryW("C:\\Later\\App", nullptr));
    const HANDLE h = CreateFileW("C:\\Later\\App\\app.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, 0);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so a null test
    // would miss it.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The share mode of 0 shuts out other opens while the handle lives, so it is closed before the
    // analyzer is asked again.
    CloseHandle(h);
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Later\\App\\app.exe"), 0) << "answers stay until the cache is cleared";
    a.ClearAnalyzeDataCache();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Later\\App\\app.exe"), 1);
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Later\\App\\other.exe"), 0);
}

namespace {

// The answer of an analyzer that asks about Path alone, so reads it by itself.
int AnswerAlone(const QString& Path) {
    // A new analyzer for each path has no cached answer and has seen no earlier misses, so it
    // cannot answer from a folder listing. That makes it the yardstick for the listed answers. It
    // reads the machine that is open at the time, and its 64-bit option has to be on for the
    // comparison to be fair.
    TRegistryDataAnalyzer alone;
    TScanOptions options;
    options.Windows64bits = true;
    alone.SetOptions(options);
    return alone.FileOrDirExistsEx(Path);
}

void ManyNamesMachine(TMachineFixture& m) {
    // The machine of the existence tests is the base, so its denied folder, its locked file and
    // the 64-bit file are compared as well.
    ExistenceMachine(m);
    for (int i = 0; i < 10; ++i) m.File(QString("C:\\Many\\a%1.exe").arg(i), "MZ");
    // The long name is there for its short form LONGFI~1.TXT, which a listing by long names alone
    // would not find.
    m.File("C:\\Many\\Long File Name.txt", "x").Folder("C:\\Many\\sub");
    // Names redirection looks at itself, each in one view only.
    m.File("C:\\windows\\syswow64\\only32.dll", "MZ")
        .File("C:\\windows\\syswow64\\regedit.exe", "MZ")
        .Folder("C:\\windows\\system32\\spool")
        .Folder("C:\\windows\\syswow64\\catroot")
        .Folder("C:\\windows\\system32\\drivers\\etc")
        .Folder("C:\\windows\\syswow64\\drivers")
        .Folder("C:\\windows\\lastgood\\system32")
        .File("C:\\windows\\system32\\only64folder\\x.dll", "MZ");
}

// Enough misses in a folder that the analyzer lists it.
void AskMissingNamesIn(TRegistryDataAnalyzer& A, const QString& Folder) {
    // The folder has to end in a backslash, as the names warm0.x to warm7.x are appended directly.
    // They must not exist in the fixture, because it is misses that lead to a listing. If the
    // analyzer came to need more than eight, the test that counts probes would fail, while the
    // comparing test could pass without a listing.
    for (int i = 0; i < 8; ++i) A.FileOrDirExistsEx(Folder + QString("warm%1.x").arg(i));
}

}  // namespace

TEST(FileOrDirExistsEx, AListedFolderAnswersAsAReadOfEachPathWould) {
    // All folders are warmed before the first comparison, among them a denied one and several that
    // redirection treats specially, where a listing and a single read could most easily disagree.
    TAnalyzerMachine machine;
    ManyNamesMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    for (const char* folder :
         {"C:\\Many\\", "C:\\Many\\sub\\", "C:\\Secret\\", "C:\\Tools\\", "C:\\windows\\system32\\", "C:\\",
          "C:\\windows\\", "C:\\windows\\lastgood\\", "C:\\windows\\system32\\drivers\\",
          "C:\\windows\\syswow64\\", "C:\\windows\\system32\\only64folder\\", "C:\\windows\\sysnative\\"})
        AskMissingNamesIn(a, folder);
    // Many rows are spellings that a plain search in a list of names would get wrong: a trailing
    // dot or space, forward slashes, a wildcard, a short name, and dot segments that lead into
    // another folder. The windows rows name things that exist in one view only, so a listing taken
    // in the wrong view would show.
    const char* cases[] = {
        "C:\\Many\\a3.exe",
        "C:\\Many\\A3.EXE",
        "C:\\many\\a3.exe",
        "C:\\Many\\a3.ex",
        "C:\\Many\\a3.e",
        "C:\\Many\\a3.exe.",
        "C:\\Many\\a3.exe \\",
        "C:\\Many\\a3.exe\\",
        "C:/Many/a3.exe",
        "C:\\Many\\LONGFI~1.TXT",
        "C:\\Many\\long file name.TXT",
        "C:\\Many\\a*.exe",
        "C:\\Many\\sub",
        "C:\\Many\\sub\\deeper.txt",
        "C:\\Many\\.\\a3.exe",
        "C:\\Many\\sub\\..\\a4.exe",
        "C:\\Secret\\inside.txt",
        "C:\\Tools\\tool.exe",
        "C:\\pagefile.sys",
        "C:\\windows\\system32\\only64.dll",
        "C:\\Many\\missing.exe",
        "C:\\windows\\system32\\only32.dll",
        "C:\\windows\\sysnative\\only64.dll",
        "C:\\windows\\sysnative\\only32.dll",
        "C:\\windows\\regedit.exe",
        "C:\\windows\\system32\\spool",
        "C:\\windows\\system32\\catroot",
        "C:\\windows\\system32\\drivers\\etc",
        "C:\\windows\\system32\\drivers",
        "C:\\windows\\system32",
        "C:\\windows\\lastgood\\system32",
        "C:\\windows\\syswow64",
        "C:\\windows\\system32\\only64folder\\x.dll",
        "C:\\windows\\system32\\only64folder\\y.dll",
    };
    // No expected values are written down: the test demands agreement between the two ways of
    // answering. A mistake common to both would pass here, which is why fixed answers are checked
    // in the table of the first test.
    for (const char* path : cases) EXPECT_EQ(a.FileOrDirExistsEx(path), AnswerAlone(path)) << path;
}

TEST(FileOrDirExistsEx, AListedFolderNeedsNoFurtherReadsUntilTheCacheIsCleared) {
    TAnalyzerMachine machine;
    ManyNamesMachine(machine.Fixture());
    TRegistryDataAnalyzer& a = machine.Open();
    AskMissingNamesIn(a, "C:\\Many\\");
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Many\\warm0.x"), 0);
    // The count is taken after the listing, so whatever the listing cost is left out of the
    // comparison below.
    const quint64 listed = a.PathProbes();
    for (int i = 0; i < 50; ++i) {
        // Only a0.exe to a9.exe exist, so i from 10 to 49 asks for names the listing lacks. The
        // question without the last letter, such as a3.ex, must miss although a3.exe begins with
        // it, so whole names have to be compared.
        EXPECT_EQ(a.FileOrDirExistsEx(QString("C:\\Many\\a%1.exe").arg(i)), i < 10 ? 1 : 0) << i;
        EXPECT_EQ(a.FileOrDirExistsEx(QString("C:\\Many\\a%1.ex").arg(i)), 0) << i;
    }
    // A hundred different paths were asked in the loop, none of them cached by name before, and
    // the count must not have moved at all.
    EXPECT_EQ(a.PathProbes(), listed) << "names of a listed folder were read one by one";

    // The listing is kept like every other answer, and goes with them.
    HANDLE h =
        CreateFileW("C:\\Many\\late.exe", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // This name was never asked before, so its absence can come only from the old listing.
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Many\\late.exe"), 0);
    a.ClearAnalyzeDataCache();
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Many\\late.exe"), 1);
    // Clearing dropped the listing too, so new misses are needed to have the folder listed again.
    // The two questions below then test the new listing, with a shortened name and with another
    // case.
    AskMissingNamesIn(a, "C:\\Many\\");
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Many\\late.ex"), 0);
    EXPECT_EQ(a.FileOrDirExistsEx("C:\\Many\\LATE.EXE"), 1);
}

// --- Associated programs ------------------------------------------------------

namespace {

// Three links lead from the type to its program: the default value of .abc names the class
// abcfile, the class holds the open command, and the command names the file. The command carries
// quotes and a %1 argument, while the expected answer is the bare path.
void RegisterAbc(TMachineFixture& m) {
    m.Value("HKCR\\.abc", "", "abcfile")
        .Value("HKCR\\abcfile\\shell\\open\\command", "", "\"C:\\Tools\\abc.exe\" \"%1\"")
        .File("C:\\Tools\\abc.exe", "MZ");
}

}  // namespace

// The association is asked with a probe file of the given type in the temporary folder. A type
// without a program gives an empty string, whether its class lacks a command, as for .def, or the
// type is not registered at all, as for .zzq.
TEST(GetAssociatedProgram, RegisteredAndUnregisteredTypes) {
    TAnalyzerMachine machine;
    RegisterAbc(machine.Fixture());
    machine.Fixture().Value("HKCR\\.def", "", "deffile");
    TRegistryDataAnalyzer& a = machine.Open();
    // The folder is checked first because the last check builds the probe's path from it. With an
    // empty one it would look for a bare file name and pass for the wrong reason.
    ASSERT_FALSE(a.TempDir().isEmpty());
    EXPECT_EQ(a.GetAssociatedProgram(".abc"), "C:\\Tools\\abc.exe");
    EXPECT_EQ(a.GetAssociatedProgram("abc"), "C:\\Tools\\abc.exe") << "the dot is added";
    EXPECT_EQ(a.GetAssociatedProgram(".def"), "") << "a class without a command";
    EXPECT_EQ(a.GetAssociatedProgram(".zzq"), "");
    // The probe is gone again.
    EXPECT_EQ(GetFileAttributesW(a.TempDir() + a.ProbeBaseName() + ".abc"), INVALID_FILE_ATTRIBUTES);
}

TEST(GetAssociatedProgram, EachAnalyzerProbesWithANameOfItsOwn) {
    TAnalyzerMachine machine;
    TRegistryDataAnalyzer& a = machine.Open();
    TRegistryDataAnalyzer b;
    // Both analyzers are alive together and use the same temporary folder. With equal names, one
    // could remove the probe while the other still needs it.
    EXPECT_NE(a.ProbeBaseName(), b.ProbeBaseName());
    EXPECT_TRUE(a.ProbeBaseName().startsWith("zq88_temp_GAP"));
}

TEST(GetAssociatedProgram, AProbeThatCannotBeMadeIsNeverNoProgram) {
    TAnalyzerMachine machine;
    RegisterAbc(machine.Fixture());
    // Both variables are redirected, since Windows turns to TEMP when TMP is not set.
    machine.Fixture().ExpandValue("HKCU\\Environment", "TMP", "C:\\NoSuchTemp");
    machine.Fixture().ExpandValue("HKCU\\Environment", "TEMP", "C:\\NoSuchTemp");
    machine.Fixture().Key("HKCR\\.qqe");
    TRegistryDataAnalyzer& a = machine.Open();
    // The folder is reported although it does not exist, so the failure shows only when the probe
    // is to be made.
    ASSERT_EQ(a.TempDir(), "C:\\NoSuchTemp\\");
    // The type is registered properly, so an empty answer would be a false statement. A separate
    // value lets the caller tell a test that could not run from a type without a program.
    EXPECT_EQ(a.GetAssociatedProgram(".abc"), ASSOCIATION_NOT_TESTED);
    // An empty type key is then not reported as unregistered.
    int reason = -1;
    // The key is bare and would otherwise pass for an unregistered type. Without a working probe
    // nothing is known about its program, and the doubt goes in favour of the key.
    EXPECT_FALSE(a.IsInvalidFileExtensionEx("HKEY_CLASSES_ROOT\\.qqe", "", reason));
    EXPECT_EQ(reason, 0);
}

// --- Empty keys -------------------------------------------------------------------

TEST(IsEmptyKey, ValuesSubKeysAndDottedNames) {
    // The fixture writes below HKCU while the analyzer is asked with HKEY_CURRENT_USER, so base
    // and k have to name the same branch in two spellings.
    TAnalyzerMachine machine;
    const QString base = "HKCU\\Software\\Empty\\";
    machine.Fixture()
        .Value(base + "TwoValues", "a", "")
        .Value(base + "TwoValues", "b", "")
        .Value(base + "BlankDefault", "", "  ")
        .Value(base + "OneNamed", "x", "")
        .Value(base + "OneData", "", "data")
        .Key(base + "NoValues")
        .Value(base + "Settings\\App.Settings", "Width", "640")
        .Value(base + "Settings\\App.Settings", "Height", "480")
        .Key(base + "EmptyDotted\\App.Settings")
        .Key(base + "Nested\\A\\B")
        .Value(base + "NestedFull\\A\\B", "v", "1")
        .Key(base + "Apps\\OpenWithList\\notepad.exe")
        .Key(base + "Apps2\\OpenWithList\\.txt")
        .Key(base + "Ignored\\Skip")
        .Value(base + "Ignored\\Skip", "v", "1")
        .File("C:\\Tools\\tool.exe", "MZ");
    TRegistryDataAnalyzer& a = machine.Open();
    const QString k = "HKEY_CURRENT_USER\\Software\\Empty\\";
    // Ignore is the full path of a sub-key and not just its name. A named value counts as content
    // even when its data is blank, while a blank default value does not. Below OpenWithList a
    // sub-key such as notepad.exe counts by its name alone, although it holds nothing. A missing
    // key is not empty, so a failed read never makes a key look removable.
    struct TCase {
        const char* Name;
        QString Key;
        bool SubKeys;
        QString Ignore;
        bool Expected;
    } cases[] = {
        {"two values", k + "TwoValues", true, "", false},
        {"only a blank default value", k + "BlankDefault", true, "", true},
        {"one value with a name", k + "OneNamed", true, "", false},
        {"one default value with data", k + "OneData", true, "", false},
        {"no values at all", k + "NoValues", true, "", true},
        {"a dotted sub-key full of data", k + "Settings", true, "", false},
        {"a dotted sub-key that is empty too", k + "EmptyDotted", true, "", true},
        {"sub-keys not looked at", k + "Settings", false, "", true},
        {"empty all the way down", k + "Nested", true, "", true},
        {"data deep down", k + "NestedFull", true, "", false},
        {"an OpenWithList naming a program", k + "Apps\\OpenWithList", true, "", false},
        {"a name that only begins with a dot is judged by what it holds", k + "Apps2\\OpenWithList", true, "",
         true},
        {"the ignored sub-key is passed over", k + "Ignored", true, k + "Ignored\\Skip", true},
        {"a missing key", k + "Missing", true, "", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.IsEmptyKey(c.Key, c.SubKeys, c.Ignore), c.Expected) << c.Name;
}

TEST(IsEmptyFileExtKey, HarmlessDefaultsOnly) {
    // A type key is empty when its default value says nothing beyond the type itself. For .e2 the
    // data " &E2/ " comes down to e2 once blanks, the ampersand, the slash and case are
    // disregarded. For .e8 the text .e8file passes, but .e9files has one letter too many. A named
    // value or a sub-key is content in any case, as .e5, .e6 and .e10 show, and a missing key is
    // not empty.
    TAnalyzerMachine machine;
    machine.Fixture()
        .Value("HKCR\\.e1", "", "e1file")
        .Value("HKCR\\.e2", "", " &E2/ ")
        .Key("HKCR\\.e3")
        .Value("HKCR\\.e4", "", "other")
        .Value("HKCR\\.e5", "Content Type", "text/plain")
        .Key("HKCR\\.e6\\ShellNew")
        .Value("HKCR\\.e7", "", "  ")
        .Value("HKCR\\.e8", "", ".e8file")
        .Value("HKCR\\.e9", "", ".e9files")
        .Value("HKCR\\.e10", "Extra", ".e10");
    TRegistryDataAnalyzer& a = machine.Open();
    struct TCase {
        const char* Key;
        bool Expected;
    } cases[] = {{".e1", true},  {".e2", true},   {".e3", true},      {".e4", false},
                 {".e5", false}, {".e6", false},  {".e7", true},      {".e8", true},
                 {".e9", false}, {".e10", false}, {".missing", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(a.IsEmptyFileExtKey(QString("HKEY_CLASSES_ROOT\\") + c.Key), c.Expected) << c.Key;
}

TEST(IsDangerousFileExtKey, ProgramTypesAndFolderWords) {
    // No machine is opened, because these keys are judged by their text alone and need not exist.
    TRegistryDataAnalyzer a;
    // A folder word counts as a whole part of the key: x\file is dangerous while files is not.
    // Extensions are matched more loosely, so .exex is caught through .exe. An empty key counts as
    // dangerous, which keeps it from being treated as an ordinary type.
    struct TCase {
        QString Key;
        bool Expected;
    } cases[] = {
        {"HKEY_CLASSES_ROOT\\.exe", true},
        {"HKEY_CLASSES_ROOT\\.lnk", true},
        {"HKEY_CLASSES_ROOT\\exefile", true},
        {"HKEY_CLASSES_ROOT\\Folder", true},
        {"HKEY_CLASSES_ROOT\\*", true},
        {"HKEY_CLASSES_ROOT\\Installer\\x", true},
        {"HKEY_CLASSES_ROOT\\x\\file", true},
        {"file", true},
        {"", true},
        {"HKEY_CLASSES_ROOT\\.txt", false},
        {"HKEY_CLASSES_ROOT\\.exex", true},
        {"HKEY_CLASSES_ROOT\\.zzq", false},
        {"HKEY_CLASSES_ROOT\\files", false},
        {"HKEY_CLASSES_ROOT\\SOFTWARE\\x", true},
    };
    for (const TCase& c : cases) EXPECT_EQ(a.IsDangerousFileExtKey(c.Key), c.Expected) << c.Key;
    // A file type the built-in full-path list keeps.
    EXPECT_FALSE(a.IsDangerousFileExtKey("HKEY_CLASSES_ROOT\\.qbb"));
    THiveScrubIgnoreListBuilder builder(false);
    // The setting is made before the lists are built. Even with ssMostAggressive the built-in list
    // holds .qbb, so the answer turns to true once the builder is attached.
    builder.SetSafetySetting(ssMostAggressive);
    builder.BuildLists();
    // The analyzer is handed a pointer to a local builder, which therefore has to live as long as
    // questions are asked.
    a.SetHSILB(&builder);
    EXPECT_TRUE(a.IsDangerousFileExtKey("HKEY_CLASSES_ROOT\\.qbb"));
}

TEST(TRegistryDataAnalyzerKeys, GenericFilenamesAndSoftwareBaseKeys) {
    TRegistryDataAnalyzer a;
    TFastStringList dirs;
    // The backslashes on both sides make the entry match a whole folder name and not a part of a
    // longer one.
    dirs.Add("\\Common Files\\");
    a.SetGenericDirs(&dirs);
    // A name is generic when its place says nothing about the software: no folder at all, the root
    // of a drive, or a shared folder. Common Files is generic through the list given above, while
    // Temporary Internet Files is recognised without being in it.
    struct TName {
        QString Name;
        bool Expected;
    } names[] = {
        {"abc", true},
        {"C:\\a.exe", true},
        {"C:\\Acme\\a.exe", false},
        {"C:\\x\\Temporary Internet Files\\a.htm", true},
        {"C:\\Program Files\\Common Files\\a.dll", true},
        {"C:\\Program Files\\Acme\\a.dll", false},
    };
    for (const TName& n : names) EXPECT_EQ(a.IsGenericFilename(n.Name), n.Expected) << n.Name;
    // A base key lies one or two levels below Software in the user's or the machine's branch. A
    // trailing backslash does not count as a level, and the same path below HKEY_USERS is not
    // accepted.
    struct TKey {
        QString Key;
        bool Expected;
    } keys[] = {
        {"HKEY_CURRENT_USER\\Software\\Acme", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Acme\\Tool\\", true},
        {"HKEY_LOCAL_MACHINE\\Software", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Acme\\Tool\\Deep", false},
        {"HKEY_USERS\\S-1\\Software\\Acme", false},
        {"HKEY_CURRENT_USER\\Acme\\Tool", false},
    };
    for (const TKey& k : keys) EXPECT_EQ(a.IsSoftwareBaseKey(k.Key), k.Expected) << k.Key;
    EXPECT_TRUE(a.IsGenericSoftwareKey(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"));
    EXPECT_TRUE(a.IsGenericSoftwareKey("HKEY_CLASSES_ROOT\\Aplications\\x"));
    EXPECT_FALSE(a.IsGenericSoftwareKey("HKEY_CLASSES_ROOT\\Applications\\x"));
    EXPECT_TRUE(a.IsFileExtensionKey("HKEY_CLASSES_ROOT\\.txt"));
    // Only the extension's own key qualifies, not a key below it.
    EXPECT_FALSE(a.IsFileExtensionKey("HKEY_CLASSES_ROOT\\.txt\\ShellNew"));
    EXPECT_TRUE(a.IsImportantLookingEntry("C:\\x\\a.EXE"));
    EXPECT_TRUE(a.IsImportantLookingEntry("C:\\x.exe.d\\a.txt")) << "from the first dot on";
    EXPECT_FALSE(a.IsImportantLookingEntry("C:\\x\\a.txt"));
}

// --- File-type keys -------------------------------------------------------------------

TEST(IsInvalidFileExtensionEx, ReasonsAndTheCache) {
    // The types fall into groups that each test one ground for keeping or reporting a key. The
    // rows of the table below name that ground, so a new type needs both its values here and a row
    // there.
    TAnalyzerMachine machine;
    RegisterAbc(machine.Fixture());
    machine.Fixture()
        .Value("HKCR\\.zzq", "", "zzqfile")
        .Value("HKCR\\.pst", "", "pstfile")
        .Value("HKCR\\.gone", "", "gonefile")
        .Value("HKCR\\.gone\\OpenWithProgids", "gonefile", "C:\\Gone\\gone.exe")
        .Value("HKCR\\.kept", "", "keptfile")
        .Value("HKCR\\.kept\\Tool", "Path", "C:\\Tools\\abc.exe")
        .Value("HKCR\\.shx", "", "shxfile")
        .Key("HKCR\\.shx\\ShellEx\\{00021401-0000-0000-C000-000000000046}")
        .Value("HKCR\\.exe", "", "exefile")
        // Each holds a missing icon, which alone would make it invalid (reason 2).
        .Value("HKCR\\Acme.Doc", "", "Acme class")
        .Value("HKCR\\Acme.Doc\\CLSID", "", "{11111111-2222-3333-4444-555555555555}")
        .Value("HKCR\\Bcme.Doc", "", "Bcme class")
        .Value("HKCR\\Bcme.Doc\\CLSID", "", "junk")
        .Value("HKCR\\.cls1", "", "someclass")
        .Value("HKCR\\.cls1\\CLSID", "", "{11111111-2222-3333-4444-555555555555}")
        .Value("HKCR\\.zz1", "", "exefile")
        .Value("HKCR\\.shy", "", "shyfile")
        .Key("HKCR\\.shy\\ShellEx\\{00021401-0000-0000-C000-000000000046}")
        .Value("HKCR\\.abcd", "", "abcdfile")
        .Value("HKCR\\abcdfile\\shell\\open\\command", "", "\"C:\\Tools\\abc.exe\" \"%1\"")
        .Value("HKCR\\.abcde", "", "abcdefile")
        .Value("HKCR\\abcdefile\\shell\\open\\command", "", "\"C:\\Tools\\abc.exe\" \"%1\"")
        .Value("HKCR\\Acme\\file", "", "")
        // Windows' own types and classes, as bare as a fresh machine may have them.
        .Value("HKCR\\.js", "", "JSFile")
        .Key("HKCR\\JSFile")
        .Value("HKCR\\.inf", "", "inffile")
        .Value("HKCR\\.txt", "", "txtfile")
        .Value("HKCR\\.txt", "Icon", "C:\\Gone\\gone.ico")
        .Value("HKCR\\txtfile", "Icon", "C:\\Gone\\gone.ico")
        .Value("HKCR\\.jsx", "", "jsxfile");
    // The missing icon would be enough to condemn each of these keys, so a row that still expects
    // false proves that some other ground saved it. The rows for Bcme.Doc, .cls1 and .abcde expect
    // true and mark where those grounds end: an identifier that is none, an extension instead of a
    // class, and a type too long to have its program asked.
    for (const char* key : {"Acme.Doc", "Bcme.Doc", ".cls1", ".zz1", ".shy", ".abcd", ".abcde"})
        machine.Fixture().Value(QString("HKCR\\") + key, "Icon", "C:\\Gone\\gone.ico");
    TRegistryDataAnalyzer& a = machine.Open();
    // Reason 1 means that the key holds nothing but its own type name and has no program, reason 2
    // that its data points to something missing, and reason 0 goes with every valid key. Windows'
    // own types are matched by their whole name, in any case and in either branch: .js stays valid
    // although it is bare, while .jsx is reported with reason 1.
    struct TCase {
        const char* Name;
        QString Key;
        bool Expected;
        int Reason;
    } cases[] = {
        {"only its own type name", "HKEY_CLASSES_ROOT\\.zzq", true, 1},
        {"the same with a trailing backslash", "HKEY_CLASSES_ROOT\\.zzq\\", true, 1},
        {"a mail store is never reported", "HKEY_CLASSES_ROOT\\.pst", false, 0},
        {"a registered program", "HKEY_CLASSES_ROOT\\.abc", false, 0},
        {"data of a missing program", "HKEY_CLASSES_ROOT\\.gone", true, 2},
        {"data of an existing program", "HKEY_CLASSES_ROOT\\.kept", false, 0},
        {"a shell extension", "HKEY_CLASSES_ROOT\\.shx", false, 0},
        {"a program type", "HKEY_CLASSES_ROOT\\.exe", false, 0},
        {"a missing key", "HKEY_CLASSES_ROOT\\.nokey", false, 0},
        {"a class named by its identifier", "HKEY_CLASSES_ROOT\\Acme.Doc", false, 0},
        {"a class whose identifier is none", "HKEY_CLASSES_ROOT\\Bcme.Doc", true, 2},
        {"an extension is no class", "HKEY_CLASSES_ROOT\\.cls1", true, 2},
        {"a program type by its type name", "HKEY_CLASSES_ROOT\\.zz1", false, 0},
        {"a shell extension with a missing icon", "HKEY_CLASSES_ROOT\\.shy", false, 0},
        {"five characters with a program", "HKEY_CLASSES_ROOT\\.abcd", false, 0},
        {"six characters: the program is not asked", "HKEY_CLASSES_ROOT\\.abcde", true, 2},
        {"a folder word once the backslash is dropped", "HKEY_CLASSES_ROOT\\Acme\\file\\", false, 0},
        {"empty", "", false, 0},
        {"a script type a fresh Windows registers", "HKEY_CLASSES_ROOT\\.js", false, 0},
        {"its class without a verb", "HKEY_CLASSES_ROOT\\JSFile", false, 0},
        {"a set-up type, in the machine's classes", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.INF\\", false,
         0},
        {"a text type naming a missing file", "HKEY_CLASSES_ROOT\\.txt", false, 0},
        {"the text class naming a missing file", "HKEY_CLASSES_ROOT\\txtfile", false, 0},
        {"a program's type named like a script", "HKEY_CLASSES_ROOT\\.jsx", true, 1},
    };
    for (const TCase& c : cases) {
        // Starting from -1, which is no valid reason, shows that the call sets the value even when
        // it answers false.
        int reason = -1;
        EXPECT_EQ(a.IsInvalidFileExtensionEx(c.Key, "", reason), c.Expected) << c.Name;
        EXPECT_EQ(reason, c.Reason) << c.Name;
    }
    // Cached answers keep their reasons, in either spelling of the key.
    for (const QString& key : {QString("HKEY_CLASSES_ROOT\\.gone"), QString("HKEY_CLASSES_ROOT\\.gone\\")}) {
        // The reason must be stored along with the answer. A cache that kept only the answer would
        // leave -1 here or give the wrong ground.
        int reason = -1;
        EXPECT_TRUE(a.IsInvalidFileExtensionEx(key, "", reason)) << key;
        EXPECT_EQ(reason, 2) << key;
    }
    int reason = -1;
    EXPECT_FALSE(a.IsInvalidFileExtensionEx("HKEY_CLASSES_ROOT\\.kept\\", "", reason));
    EXPECT_EQ(reason, 0);
    EXPECT_TRUE(a.IsInvalidFileExtension("HKEY_CLASSES_ROOT\\.zzq", ""));
}

// --- Software keys ------------------------------------------------------------------------

TEST(IsInvalidSoftwareKey, GoodBadAndNeutralDataForEachEmphasis) {
    // Each key holds one kind of evidence, so a wrong answer points to the rule that failed. The
    // values are written before the analyzer is asked anything, as its answers are cached.
    TAnalyzerMachine machine;
    const QString s = "HKCU\\Software\\";
    TMachineFixture& m = machine.Fixture();
    m.File("C:\\Program Files\\Acme\\acme.exe", "MZ");
    // Only missing files of the software.
    m.Value(s + "Bad", "Exe", "C:\\Program Files\\Acme2\\acme2.exe")
        .Value(s + "Bad", "Dll", "C:\\Program Files\\Acme2\\acme2.dll");
    // Only existing files.
    m.Value(s + "Good", "Exe", "C:\\Program Files\\Acme\\acme.exe");
    // No file names at all.
    m.Value(s + "Neutral", "Width", "640").Value(s + "Neutral", "Name", "hello");
    // One missing file among many plain values.
    m.Value(s + "Mixed", "Exe", "C:\\Program Files\\Acme\\acme.exe")
        .Value(s + "Mixed", "Old", "C:\\Program Files\\Acme\\old.exe");
    m.Key(s + "Empty");
    // Sixty sub-keys and the base make 61 keys. Every file in them is missing, so only the size of
    // the branch can keep it from being reported.
    for (int i = 0; i < 60; ++i) m.Value(s + "Big\\K" + QString::number(i), "Exe", "C:\\Gone\\gone.exe");
    // The data is bad here too. The key is kept because exefile is a program type that must not be
    // touched.
    m.Value("HKCR\\exefile\\x", "Exe", "C:\\Gone\\gone.exe");
    TRegistryDataAnalyzer& a = machine.Open();
    const QString k = "HKEY_CURRENT_USER\\Software\\";
    // Emphasis 2 is the most careful: a key with nothing in it is reported at 0 and 1 but not at
    // 2. Neutral data is no evidence against a key at any emphasis, and a missing key is not
    // reported.
    struct TCase {
        const char* Name;
        QString Key;
        int Emphasis;
        bool Expected;
    } cases[] = {
        {"bad, emphasis 0", k + "Bad", 0, true},
        {"bad, emphasis 1", k + "Bad", 1, true},
        {"bad, emphasis 2", k + "Bad", 2, true},
        {"good, emphasis 0", k + "Good", 0, false},
        {"good, emphasis 1", k + "Good", 1, false},
        {"good, emphasis 2", k + "Good", 2, false},
        {"neutral, emphasis 0", k + "Neutral", 0, false},
        {"neutral, emphasis 1", k + "Neutral", 1, false},
        {"neutral, emphasis 2", k + "Neutral", 2, false},
        {"mixed, emphasis 0", k + "Mixed", 0, false},
        {"mixed, emphasis 2", k + "Mixed", 2, false},
        {"nothing at all, emphasis 0", k + "Empty", 0, true},
        {"nothing at all, emphasis 1", k + "Empty", 1, true},
        {"nothing at all, emphasis 2", k + "Empty", 2, false},
        {"a branch of 61 keys", k + "Big", 2, false},
        {"a dangerous key", "HKEY_CLASSES_ROOT\\exefile", 2, false},
        {"a missing key", k + "Missing", 0, false},
    };
    // The name Acme is passed for every key, whatever the key is called, since files are weighed
    // by whether they belong to the named software.
    for (const TCase& c : cases)
        EXPECT_EQ(a.IsInvalidSoftwareKey(c.Key, "Acme", c.Emphasis), c.Expected) << c.Name;
}

TEST(IsInvalidSoftwareKey, ListingStopsOnceTheBranchIsTooBig) {
    TAnalyzerMachine machine;
    TMachineFixture& m = machine.Fixture();
    // Every value in this test names a missing file, so the evidence is the same throughout and
    // only the number of names or keys can change the answer.
    for (int i = 0; i < 120; ++i)
        m.Value("HKCU\\Software\\Names", "V" + QString::number(i), "C:\\Gone\\a.exe");
    for (int i = 0; i < 50; ++i)
        m.Value("HKCU\\Software\\Fifty\\K" + QString::number(i), "Exe", "C:\\Gone\\a.exe");
    // One loop fills both keys to the two sides of the limit: V0 to V99 make 100 names, and V100
    // goes only into Names101.
    for (int i = 0; i < 101; ++i) {
        if (i < 100) m.Value("HKCU\\Software\\Names100", "V" + QString::number(i), "C:\\Gone\\a.exe");
        m.Value("HKCU\\Software\\Names101", "V" + QString::number(i), "C:\\Gone\\a.exe");
    }
    TRegistryDataAnalyzer& a = machine.Open();
    // A branch over the limit is answered as valid, because a listing that was cut short is no
    // ground for reporting a key.
    EXPECT_FALSE(a.IsInvalidSoftwareKey("HKEY_CURRENT_USER\\Software\\Names", "", 2))
        << "more than 100 names";
    EXPECT_FALSE(a.IsInvalidSoftwareKey("HKEY_CURRENT_USER\\Software\\Names101", "", 2)) << "101 names";
    EXPECT_TRUE(a.IsInvalidSoftwareKey("HKEY_CURRENT_USER\\Software\\Names100", "", 2)) << "100 names";
    // 51 keys: the base and its fifty sub-keys.
    EXPECT_FALSE(a.IsInvalidSoftwareKey("HKEY_CURRENT_USER\\Software\\Fifty", "", 2));
    // Asked by itself, a sub-key of the same branch is reported. Its data is therefore bad enough,
    // and it was the 51 keys that saved the base.
    EXPECT_TRUE(a.IsInvalidSoftwareKey("HKEY_CURRENT_USER\\Software\\Fifty\\K1", "", 2));
}

// Keys of a software unrelated to their files, every file of weight 1: a
// missing one adds 1 to Bad, an existing one 2 to Good. Plain values fill the
// branch to N lines (a named value gives two, a default value one).
TEST(IsInvalidSoftwareKey, TheShareOfMissingFilesAndTheLinesAroundThem) {
    TAnalyzerMachine machine;
    TMachineFixture& m = machine.Fixture();
    // Three files are enough because no row asks for more than three existing ones. A row with
    // four would name a here4.txt that is missing and so count it on the wrong side.
    m.File("C:\\Data\\here1.txt", "x").File("C:\\Data\\here2.txt", "x").File("C:\\Data\\here3.txt", "x");
    // The share is Bad / (Bad + Good). Three missing files and one existing give 3 / (3 + 2) = 60
    // %, five and two give 5 / (5 + 4) = 56 %. At emphasis 0 the first is enough and the second is
    // not, unless there are fewer than 20 lines. Against 5 % of the lines, 3 is above 2.95 for 59
    // lines but not above 3 for 60. At emphasis 2 a single existing file keeps the key.
    struct TCase {
        const char* Name;
        int Emphasis;
        int Missing;   // Bad
        int Existing;  // Good / 2
        int Lines;     // N
        bool Expected;
    } cases[] = {
        {"3 to 2 of 20 lines: 60 %", 0, 3, 1, 20, true},
        {"5 to 4 of 20 lines: 56 %", 0, 5, 2, 20, false},
        {"5 to 4 of 19 lines: fewer than 20, Bad above Good", 0, 5, 2, 19, true},
        {"3 to 2 of 59 lines: Bad above 5 % of them", 0, 3, 1, 59, true},
        {"3 to 2 of 60 lines: Bad 5 % of them", 0, 3, 1, 60, false},
        {"5 to 2 of 101 lines: few enough among many", 1, 5, 1, 101, false},
        {"5 to 2 of 100 lines", 1, 5, 1, 100, true},
        {"6 to 2 of 101 lines", 1, 6, 1, 101, true},
        {"5 to 4 of 20 lines: 56 % at emphasis 1", 1, 5, 2, 20, true},
        {"5 to 6 of 20 lines: Good above Bad at emphasis 1", 1, 5, 3, 20, false},
        {"3 to 2 at emphasis 2", 2, 3, 1, 20, false},
        {"3 to 0 at emphasis 2", 2, 3, 0, 20, true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString key = "HKCU\\Software\\Case" + QString::number(n++);
        // For 19 lines with five missing and two existing files, the seven values give 14 lines,
        // two plain values bring 18, and the default value adds the last one. Even 101 lines need
        // only 51 values, so these keys stay clear of the limit of 100 names.
        int lines = 0;
        for (int i = 0; i < c.Missing; ++i, lines += 2)
            m.Value(key, "Gone" + QString::number(i), "C:\\Data\\gone" + QString::number(i) + ".txt");
        // The files are numbered from 1 on disk and the loop counts from 0, hence the added 1.
        for (int i = 0; i < c.Existing; ++i, lines += 2)
            m.Value(key, "Here" + QString::number(i), "C:\\Data\\here" + QString::number(i + 1) + ".txt");
        for (int i = 0; lines + 2 <= c.Lines; ++i, lines += 2) m.Value(key, "W" + QString::number(i), "640");
        // The plain values add lines in pairs, so an odd N is reached only through the default
        // value, which has no name to count.
        if (lines < c.Lines) m.Value(key, "", "480");
    }
    TRegistryDataAnalyzer& a = machine.Open();
    // The counter starts again so that each row finds the key written for it. Both loops have to
    // run through the table in the same order.
    n = 0;
    for (const TCase& c : cases) {
        const QString key = "HKEY_CURRENT_USER\\Software\\Case" + QString::number(n++);
        // Xylophone appears in none of the paths. A name that did, such as Data, could raise the
        // weights and upset the sums in the table.
        EXPECT_EQ(a.IsInvalidSoftwareKey(key, "Xylophone", c.Emphasis), c.Expected) << c.Name;
    }
}

// What each file adds: a missing one of the software and a program weighs 10,
// of the software or a program 4, else 1; an existing one half as much again
// (2, 6 or 15) to Good; a file in a drive's root nothing. Value names are
// scored after the data, unless the data alone is good enough.
TEST(IsInvalidSoftwareKey, WhatEachFileWeighs) {
    TAnalyzerMachine machine;
    TMachineFixture& m = machine.Fixture();
    for (const char* file : {"C:\\Data\\here1.txt", "C:\\Data\\here2.txt", "C:\\Data\\here3.txt"})
        m.File(file, "x");
    using TValues = std::vector<std::pair<QString, QString>>;
    // These branches have fewer than 20 lines, so Bad above Good is enough. In the row with good
    // data, Good is 3 times 2 = 6, and the seven missing names would make Bad 7 and turn the
    // answer, so false proves that they were skipped. In the last row Good is only 4, the names
    // are looked at, and Bad 5 wins. A file in the root adds nothing, which leaves Bad at 0
    // against 2.
    struct TCase {
        const char* Name;
        TValues Values;
        bool Expected;
    } cases[] = {
        {"a missing program of the software (10) against three files (6)",
         {{"Exe", "C:\\Xylophone\\xylophone.exe"},
          {"A", "C:\\Data\\here1.txt"},
          {"B", "C:\\Data\\here2.txt"},
          {"C", "C:\\Data\\here3.txt"}},
         true},
        {"a missing file of the software (4) against one file (2)",
         {{"Doc", "C:\\Xylophone\\xylophone.txt"}, {"A", "C:\\Data\\here1.txt"}},
         true},
        {"a missing program (4) against one file (2)",
         {{"Exe", "C:\\Tools\\tool.exe"}, {"A", "C:\\Data\\here1.txt"}},
         true},
        {"three missing files in the root score nothing",
         {{"A", "C:\\gone1.txt"},
          {"B", "C:\\gone2.txt"},
          {"C", "C:\\gone3.txt"},
          {"D", "C:\\Data\\here1.txt"}},
         false},
        {"data good enough (6): the seven missing names are not looked at",
         {{"C:\\Data\\gone1.txt", "C:\\Data\\here1.txt"},
          {"C:\\Data\\gone2.txt", "C:\\Data\\here2.txt"},
          {"C:\\Data\\gone3.txt", "C:\\Data\\here3.txt"},
          {"C:\\Data\\gone4.txt", "640"},
          {"C:\\Data\\gone5.txt", "640"},
          {"C:\\Data\\gone6.txt", "640"},
          {"C:\\Data\\gone7.txt", "640"}},
         false},
        {"data not good enough (4): five missing names outweigh it",
         {{"C:\\Data\\gone1.txt", "C:\\Data\\here1.txt"},
          {"C:\\Data\\gone2.txt", "C:\\Data\\here2.txt"},
          {"C:\\Data\\gone3.txt", "640"},
          {"C:\\Data\\gone4.txt", "640"},
          {"C:\\Data\\gone5.txt", "640"}},
         true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const QString key = "HKCU\\Software\\Weight" + QString::number(n++);
        // The first of each pair is the value's name and the second its data. In the last two rows
        // the names are paths themselves. They must differ within a row, because a key holds only
        // one value of each name.
        for (const auto& [name, data] : c.Values) m.Value(key, name, data);
    }
    TRegistryDataAnalyzer& a = machine.Open();
    // As the common-data file gives them: a program's likeliest name keeps its extension.
    GiveDottedExtensions(a, {".exe", ".dll", ".txt"});
    n = 0;
    for (const TCase& c : cases) {
        const QString key = "HKEY_CURRENT_USER\\Software\\Weight" + QString::number(n++);
        // Here the software's name does occur in some paths, which is what lifts xylophone.exe to
        // 10 and xylophone.txt to 4. All rows use emphasis 0, so only the weights differ between
        // them.
        EXPECT_EQ(a.IsInvalidSoftwareKey(key, "Xylophone", 0), c.Expected) << c.Name;
    }
}
