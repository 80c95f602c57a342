/*
 * Runs the Windows file and shell calls against a simulated Windows 7 machine and checks both the
 * returned value and the last error. The tests that use a machine first describe its registry,
 * files and denied paths to the fixture and then open it, after which the calls answer from that
 * machine. One group looks up the program for a document through its extension. The other makes a
 * folder unreadable and follows that denial through attribute reads, searches and folder walks.
 */
#include <gtest/gtest.h>

#include "platform/files_find.h"

#include "platform/files.h"
#include "platform/find_executable.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

TEST(FindExecutableW, ProgramsOfDocumentTypes) {
    TMachineFixture m;
    // The registry holds the command in two layouts. For .abc and .plain the extension names a
    // class and the command lies under that class, while .env has its command directly under the
    // extension. The class of .cls exists but has no command, which must answer the same as an
    // unregistered type.
    m.Windows7()
        .Value("HKCR\\.abc", "", "abcfile")
        .Value("HKCR\\abcfile\\shell\\open\\command", "", "\"C:\\Tools\\abc.exe\" \"%1\"")
        .Value("HKCR\\.plain", "", "plainfile")
        .Value("HKCR\\plainfile\\shell\\open\\command", "", "C:\\Tools\\plain.exe %1")
        .ExpandValue("HKCR\\.env\\shell\\open\\command", "", "%SystemRoot%\\notepad.exe %1")
        .Value("HKCR\\.cls", "", "clsfile")
        .File("C:\\Docs\\a.abc")
        .File("C:\\Docs\\a.plain")
        .File("C:\\Docs\\a.env")
        .File("C:\\Docs\\a.cls")
        .File("C:\\Docs\\a.zzq")
        .File("C:\\Docs\\noext")
        .File("C:\\Tools\\run.exe", "MZ");
    m.Open();
    struct TCase {
        const char* Name;
        QString File, Directory;
        HINSTANCE Answer;
        QString Program;
    } cases[] = {
        {"quoted command", "C:\\Docs\\a.abc", "", SE_SHELL_SUCCESS, "C:\\Tools\\abc.exe"},
        {"relative to the folder", "a.abc", "C:\\Docs", SE_SHELL_SUCCESS, "C:\\Tools\\abc.exe"},
        {"plain command", "C:\\Docs\\a.plain", "", SE_SHELL_SUCCESS, "C:\\Tools\\plain.exe"},
        {"command under the extension, expanded", "C:\\Docs\\a.env", "", SE_SHELL_SUCCESS,
         "C:\\windows\\notepad.exe"},
        {"a class without a command", "C:\\Docs\\a.cls", "", SE_ERR_NOASSOC, ""},
        {"an unregistered type", "C:\\Docs\\a.zzq", "", SE_ERR_NOASSOC, ""},
        {"no extension", "C:\\Docs\\noext", "", SE_ERR_NOASSOC, ""},
        {"a program is its own", "C:\\Tools\\run.exe", "", SE_SHELL_SUCCESS, "C:\\Tools\\run.exe"},
        {"a missing document", "C:\\Docs\\gone.abc", "", SE_ERR_FNF, ""},
        {"a folder", "C:\\Docs", "", SE_ERR_FNF, ""},
        {"empty", "", "", SE_ERR_FNF, ""},
    };
    // A missing document answers SE_ERR_FNF although .abc is registered, so existence outranks the
    // association. SE_ERR_NOASSOC is left for files that exist but lead to no program.
    for (const TCase& c : cases) {
        // Starting from a filled string proves that a failing call empties its output: for
        // gone.abc the expected program is "", so a leftover "stale" would fail the comparison.
        QString program = "stale";
        EXPECT_EQ(FindExecutableW(c.File, c.Directory, &program), c.Answer) << c.Name;
        EXPECT_EQ(program.compare(c.Program, Qt::CaseInsensitive), 0)
            << c.Name << ": " << program.toStdString();
    }
}

TEST(DeniedPaths, AttributeReadsBelowThemAnswerAccessDenied) {
    TMachineFixture m;
    m.Windows7()
        .Folder("C:\\Secret\\Inner")
        .File("C:\\Secret\\a.txt", "x")
        .File("C:\\Open\\b.txt", "x")
        .Facts([](TMachineFacts& f) { f.DeniedPaths = {"%SystemDrive%\\Secret"}; });
    m.Open();
    struct TCase {
        const char* Path;
        DWORD Error;
    } cases[] = {
        {"C:\\Secret", ERROR_ACCESS_DENIED},
        {"C:\\secret\\a.txt", ERROR_ACCESS_DENIED},
        {"C:\\Secret\\missing.txt", ERROR_ACCESS_DENIED},
        {"C:\\Secret\\Inner", ERROR_ACCESS_DENIED},
        {"C:\\SecretNot\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\Open\\b.txt", ERROR_SUCCESS},
    };
    for (const TCase& c : cases) {
        const DWORD attributes = GetFileAttributesW(c.Path);
        EXPECT_EQ(attributes == INVALID_FILE_ATTRIBUTES, c.Error != ERROR_SUCCESS) << c.Path;
        // The last error is read only after a failure, because a successful call need not reset
        // it.
        if (c.Error != ERROR_SUCCESS) {
            EXPECT_EQ(GetLastError(), c.Error) << c.Path;
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    EXPECT_FALSE(GetFileAttributesExW("C:\\Secret\\a.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST(DeniedPaths, SearchesInThemAnswerAccessDenied) {
    TMachineFixture m;
    m.Windows7()
        .File("C:\\Secret\\Inner\\c.txt", "x")
        .File("C:\\Secret\\a.txt", "x")
        .File("C:\\Open\\b.txt", "x")
        .Facts([](TMachineFacts& f) { f.DeniedPaths = {"%SystemDrive%\\Secret"}; });
    m.Open();
    WIN32_FIND_DATAW data;
    // Covers a mask in the denied folder, a mask one level further down, and a plain file name
    // without any wildcard.
    for (const char* search : {"C:\\Secret\\*.*", "C:\\secret\\Inner\\*", "C:\\Secret\\a.txt"}) {
        EXPECT_EQ(FindFirstFileW(search, &data), INVALID_HANDLE_VALUE) << search;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << search;
    }
    const HANDLE open = FindFirstFileW("C:\\Open\\*.txt", &data);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    FindClose(open);
    // The folder walk: the denied folder is named in its parent, and cannot be entered.
    TFolderWalk root;
    ASSERT_TRUE(root.Open("C:\\"));
    // -1 stands for not found. The two ASSERT_GE checks below stop the test before such an index
    // could reach OpenSub.
    int secret = -1, opened = -1;
    for (size_t i = 0; i < root.Entries().size(); ++i) {
        if (root.Entries()[i].Name == QLatin1String("Secret")) secret = int(i);
        if (root.Entries()[i].Name == QLatin1String("Open")) opened = int(i);
    }
    ASSERT_GE(secret, 0);
    ASSERT_GE(opened, 0);
    // The same walk object is used for two refused openings and then a successful one, so a
    // failure must leave it empty and usable.
    TFolderWalk sub;
    EXPECT_FALSE(sub.OpenSub(root, secret));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(sub.Entries().empty());
    EXPECT_FALSE(sub.Open("C:\\Secret\\Inner\\"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(sub.OpenSub(root, opened));
}

TEST(DeniedPaths, KeptInTheMachineFacts) {
    TMachineFacts facts;
    // One path is absolute and one holds a variable. Only the presence of the key in the JSON is
    // checked here, not the stored paths.
    facts.DeniedPaths = {"C:\\Secret", "%SystemRoot%\\CSC"};
    const QByteArray json = MachineFactsToJson(facts);
    EXPECT_TRUE(json.contains("deniedPaths"));
}
