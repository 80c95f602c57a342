/*
 * Runs the deletion routines against a made-up Windows machine and checks what survives. A test
 * usually sets the guard lists in the fake core services, lays out files and links through the
 * fixture, calls Open, and only then deletes. What the routines did is read from the disk through
 * the attribute query, and from three side channels: the message boxes shown, the items of the
 * debug log and the virtual clock. Expected times count a wait and its retries once for each of
 * two views of the file system.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/safe_delete.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/detected_machine.h"
#include "support/fake_core_services.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

using TDeleteMachine = TDetectedMachine;

// Only a failed attribute query counts as absent, so folders and hidden or system files count as
// there too.
bool There(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(SafeDeleteFile, ClearsAttributesFirst) {
    TFakeCoreServices core;
    TDeleteMachine m;
    // Each attribute alone, then all three at once. A failure prints the bits, so 7 means the
    // combined case.
    const DWORD kinds[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM,
                           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (int i = 0; i < 4; ++i) m.Fixture().File(QStringLiteral("C:\\Junk\\f%1.txt").arg(i), "x", kinds[i]);
    m.Open();
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("C:\\Junk\\f%1.txt").arg(i);
        SafeDeleteFile(path, false);
        EXPECT_FALSE(There(path)) << kinds[i];
    }
}

TEST(SafeDeleteFile, AFolderIsNoFile) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().Folder("C:\\Junk\\dir");
    m.Open();
    // The checks are switched off here, so the folder can survive only because the routine refuses
    // what is not a file.
    SafeDeleteFile("C:\\Junk\\dir", true);
    EXPECT_TRUE(There("C:\\Junk\\dir"));
}

TEST(SafeDeleteFile, SafetyNetAndIgnoreListRefuse) {
    TFakeCoreServices core;
    core.DangerousFiles << "C:\\Junk\\boot.ini";
    // The entry matches a part of the path: keepme is found inside C:\Junk\keepme.txt.
    core.GlobalIgnoreListData.AddData(QStringLiteral("keepme"), false);
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\boot.ini", "x").File("C:\\Junk\\keepme.txt", "x");
    m.Open();
    SafeDeleteFile("C:\\Junk\\boot.ini", false);
    SafeDeleteFile("C:\\Junk\\keepme.txt", false);
    EXPECT_TRUE(There("C:\\Junk\\boot.ini"));
    EXPECT_TRUE(There("C:\\Junk\\keepme.txt"));
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());  // silent outside the debug modes
    // With true as the second argument the same two paths go, which shows that the guards alone
    // kept them before.
    SafeDeleteFile("C:\\Junk\\boot.ini", true);
    SafeDeleteFile("C:\\Junk\\keepme.txt", true);
    EXPECT_FALSE(There("C:\\Junk\\boot.ini"));
    EXPECT_FALSE(There("C:\\Junk\\keepme.txt"));
}

TEST(SafeDeleteFile, WithoutCoreServicesEverythingIsDangerous) {
    // No fake is set up in this test, so the guard has nobody to ask and must refuse even a plain
    // file.
    ResetCoreServices();
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\a.txt", "x");
    m.Open();
    SafeDeleteFile("C:\\Junk\\a.txt", false);
    EXPECT_TRUE(There("C:\\Junk\\a.txt"));
}

TEST(SafeDeleteFile, RefusalShownInDebugModeOnTheMainThreadOnly) {
    TFakeCoreServices core;
    core.DebugMode = true;
    core.DangerousFiles << "C:\\Junk\\io.sys";
    core.DangerousDirs << "C:\\Junk\\Sys";
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\io.sys", "x").Folder("C:\\Junk\\Sys");
    m.Open();
    SafeDeleteFile("C:\\Junk\\io.sys", false);
    SafeDeleteDir("C:\\Junk\\Sys", false);
    // Each refused call leaves one message, in the order of the calls.
    EXPECT_EQ(
        TestMessageBox().ShownTexts(),
        QStringList(
            {"Internal Error! Program attempted to delete a dangerous file! File=\"C:\\Junk\\io.sys\"",
             "Internal Error! Program attempted to delete a dangerous directory! Dir=\"C:\\Junk\\Sys\""}));
    // Emptied so that the check after the thread speaks for the worker's call alone.
    TestMessageBox().Clear();
    // The same refused path from a second thread: the file must stay, but no box may appear.
    // Joining first means the call is over before the texts are read.
    std::thread worker([] { SafeDeleteFile("C:\\Junk\\io.sys", false); });
    worker.join();
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());
    EXPECT_TRUE(There("C:\\Junk\\io.sys"));
    EXPECT_TRUE(There("C:\\Junk\\Sys"));
}

TEST(SafeDeleteFile, RetriesGoThroughTheVirtualClock) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\gone.txt", "x").LinkOutside("C:\\users\\user\\Desktop", "desktop");
    m.Fixture().WriteOutside("desktop/outside.lnk", "keep");
    m.Open();
    // Only differences are compared, so time that passed on the clock before this point does not
    // matter.
    qint64 before = TestClock().Elapsed();
    SafeDeleteFile("C:\\Junk\\gone.txt", false);
    EXPECT_FALSE(There("C:\\Junk\\gone.txt"));
    EXPECT_EQ(TestClock().Elapsed() - before,
              10);  // one wait before the first delete; the second view finds nothing
    before = TestClock().Elapsed();
    // One view costs 10 + 10 * 100 = 1010 ms, and the file is still there for the second view, so
    // the call takes 2020 ms.
    SafeDeleteFile("C:\\users\\user\\Desktop\\outside.lnk", false);
    // Outside the machine the delete fails: 10 ms and ten retries 100 ms apart, in both views.
    EXPECT_EQ(TestClock().Elapsed() - before, 2 * 1010);
    EXPECT_EQ(m.Fixture().ReadOutside("desktop/outside.lnk"), "keep");
}

TEST(SafeDeleteDir, RemovesTheTree) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture()
        .File("C:\\Old\\a.txt", "x", FILE_ATTRIBUTE_READONLY)
        .File("C:\\Old\\b\\c\\d.txt")
        .Folder("C:\\Old\\e\\f\\g");
    m.Open();
    SafeDeleteDir("C:\\Old", false);
    EXPECT_FALSE(There("C:\\Old"));
    // The guard is asked once, about the top folder, and not again for b, c, e, f or g.
    EXPECT_EQ(core.AskedDirs, QStringList({"C:\\Old"}));
    // The longest chain of empty folders, e\f\g, is three deep, so one pass per level is the most
    // this allows.
    EXPECT_LE(LastFolderPassCount(), 3);
}

// The true argument lifts the check on the named folder, but what lies below it is still held
// against the lists.
TEST(SafeDeleteDir, GuardsTheInsideEvenWithoutChecks) {
    TFakeCoreServices core;
    core.DangerousFiles << "C:\\Old\\x\\ntldr";
    // The entry carries both separators, so C:\Old\keep\empty contains it, while a folder that
    // merely starts with keep, such as keeper, would not match.
    core.GlobalIgnoreListData.AddData(QStringLiteral("\\keep\\"), false);
    TDeleteMachine m;
    m.Fixture()
        .File("C:\\Old\\x\\ntldr")
        .File("C:\\Old\\y.txt")
        .Folder("C:\\Old\\keep\\empty")
        .File("C:\\Old\\z\\w.txt");
    m.Open();
    SafeDeleteDir("C:\\Old\\", true);
    EXPECT_TRUE(There("C:\\Old\\x\\ntldr"));
    EXPECT_TRUE(There("C:\\Old\\keep\\"));
    EXPECT_TRUE(There("C:\\Old\\keep\\empty"));
    EXPECT_FALSE(There("C:\\Old\\y.txt"));
    EXPECT_FALSE(There("C:\\Old\\z"));
    // Old cannot go while x, with ntldr in it, and keep remain inside.
    EXPECT_TRUE(There("C:\\Old"));
    EXPECT_EQ(LastFolderPassCount(), 101);  // folders that stay keep the loop running to its end
}

TEST(SafeDeleteDir, AJunctionLosesOnlyItsLink) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().File("C:\\Target\\precious.txt", "x").Link("C:\\Old\\j", "C:\\Target").File("C:\\Old\\a.txt");
    m.Open();
    // The trailing separator must not make the routine step through the link: j goes, its target
    // is left alone.
    SafeDeleteDir("C:\\Old\\j\\", false);
    EXPECT_FALSE(There("C:\\Old\\j"));
    EXPECT_TRUE(There("C:\\Target\\precious.txt"));
    // This link sits inside the tree being deleted, so now the walk itself must stop at it.
    m.Fixture().Link("C:\\Old\\k", "C:\\Target");
    SafeDeleteDir("C:\\Old", false);
    EXPECT_TRUE(There("C:\\Target\\precious.txt"));
    EXPECT_FALSE(There("C:\\Old\\a.txt"));
}

TEST(SafeDeleteDir, NeverReachesOutsideTheMachine) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().LinkOutside("C:\\users\\user\\Desktop", "desktop").Folder("C:\\Data");
    m.Fixture().WriteOutside("desktop/a.lnk", "a");
    m.Fixture().WriteOutside("desktop/sub/b.txt", "b");
    // Desktop is itself a link to the outside, while Data holds one further down. Both routines
    // are tried on both.
    m.Fixture().LinkOutside("C:\\Data\\out", "desktop");
    m.Open();
    SafeDeleteDir("C:\\users\\user\\Desktop", false);
    FlushDirectory("C:\\users\\user\\Desktop\\", true, true);
    // Called without checks, so the lists cannot be what protects the outside files here.
    SafeDeleteDir("C:\\Data", true);
    FlushDirectory("C:\\Data", true, true);
    EXPECT_EQ(m.Fixture().ReadOutside("desktop/a.lnk"), "a");
    EXPECT_EQ(m.Fixture().ReadOutside("desktop/sub/b.txt"), "b");
}

TEST(FlushDirectory, FilesOnlyWithoutSubDirs) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().File("C:\\F\\a.txt").File("C:\\F\\s\\b.txt").File("C:\\F\\s\\t\\c.txt");
    m.Open();
    // With false the sub-folders are still emptied at every depth; only the folders themselves are
    // left.
    FlushDirectory("C:\\F", false, false);
    EXPECT_TRUE(There("C:\\F\\s\\t"));
    EXPECT_FALSE(There("C:\\F\\a.txt") || There("C:\\F\\s\\b.txt") || There("C:\\F\\s\\t\\c.txt"));
    // With true the empty s and t go as well, but the named folder C:\F stays.
    FlushDirectory("C:\\F", true, false);
    EXPECT_FALSE(There("C:\\F\\s"));
    EXPECT_TRUE(There("C:\\F"));
    FlushDirectory("", true, false);  // nothing to do
}

TEST(FlushDirectory, GuardsEveryFileAndTheFolderItself) {
    TFakeCoreServices core;
    // Hits both a file name, C:\F\protected.txt, and a folder, C:\protected, so one entry serves
    // two of the cases below.
    core.GlobalIgnoreListData.AddData(QStringLiteral("protected"), false);
    core.DangerousDirs << "C:\\Sys";
    TDeleteMachine m;
    m.Fixture()
        .File("C:\\F\\protected.txt")
        .File("C:\\F\\other.txt")
        .File("C:\\Sys\\x.txt")
        .File("C:\\protected\\y.txt");
    m.Open();
    FlushDirectory("C:\\F", true, true);  // the uninstaller's call
    EXPECT_TRUE(There("C:\\F\\protected.txt"));
    EXPECT_FALSE(There("C:\\F\\other.txt"));
    // x.txt is on no list; it stays because its folder is dangerous and the call is refused.
    FlushDirectory("C:\\Sys", true, false);
    EXPECT_TRUE(There("C:\\Sys\\x.txt"));
    FlushDirectory("C:\\protected", true, false);
    EXPECT_TRUE(There("C:\\protected\\y.txt"));
}

TEST(FlushDirectory, AnIgnoredSubFolderMakesExactly101Passes) {
    TFakeCoreServices core;
    core.GlobalIgnoreListData.AddData(QStringLiteral("\\stays"), false);
    TDeleteMachine m;
    m.Fixture().Folder("C:\\F\\stays").Folder("C:\\F\\goes\\deep");
    m.Open();
    FlushDirectory("C:\\F", true, true);
    EXPECT_TRUE(There("C:\\F\\stays"));
    EXPECT_FALSE(There("C:\\F\\goes"));
    // The folder stays is met again in each pass, so the loop never finds the tree empty and runs
    // to its limit.
    EXPECT_EQ(LastFolderPassCount(), 101);
}

TEST(FlushDirectory, AFileThatStaysIsTriedOncePerPassNotOncePerFolderAboveIt) {
    TFakeCoreServices core;
    TDeleteMachine m;
    // The empty d next to the stuck file shows that the passes still clear what they can.
    m.Fixture().File("C:\\F\\a\\b\\c\\busy.log", "x").Folder("C:\\F\\a\\b\\d");
    m.Open();
    // Shared for reading but not for deleting, so a delete of the file fails until the handle is
    // closed.
    const HANDLE held =
        CreateFileW("C:\\F\\a\\b\\c\\busy.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // In numbers: 1 + 101 = 102 tries of 2 * 1010 = 2020 ms each make 206040 ms of virtual time. A
    // further try for each of a, b and c on the way up would multiply that.
    const qint64 before = TestClock().Elapsed();
    FlushDirectory("C:\\F", true, true);
    // Once before the passes, then once in each of the 101 passes, through the top folder's deletion.
    EXPECT_EQ(TestClock().Elapsed() - before, 102 * 2 * 1010);
    EXPECT_EQ(LastFolderPassCount(), 101);
    EXPECT_TRUE(There("C:\\F\\a\\b\\c\\busy.log"));
    EXPECT_FALSE(There("C:\\F\\a\\b\\d"));
    CloseHandle(held);
}

TEST(SafeDeleteFile, AFileInUseStaysAfterTheRetries) {
    TFakeCoreServices core;
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\busy.log", "x");
    m.Open();
    const HANDLE held =
        CreateFileW("C:\\Junk\\busy.log", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const qint64 before = TestClock().Elapsed();
    SafeDeleteFile("C:\\Junk\\busy.log", false);
    EXPECT_TRUE(There("C:\\Junk\\busy.log"));
    EXPECT_EQ(TestClock().Elapsed() - before, 2 * 1010);
    CloseHandle(held);
    // The same call succeeds once the handle is closed, so it was the open handle that kept the
    // file.
    SafeDeleteFile("C:\\Junk\\busy.log", false);
    EXPECT_FALSE(There("C:\\Junk\\busy.log"));
}

TEST(SafeDeleteFile, RefusalLoggedInDebugModeOnly) {
    TFakeCoreServices core;
    core.DangerousFiles << "C:\\Junk\\io.sys";
    TDeleteMachine m;
    m.Fixture().File("C:\\Junk\\io.sys", "x");
    m.Open();
    TDebugLog log(QStringLiteral("trace.log"), false);
    SetDebugLog(&log);
    // Taken after the log is in place, since it may already hold items of its own.
    const int before = log.Items().Count();
    core.DevelopMode = true;  // shown, not logged
    SafeDeleteFile("C:\\Junk\\io.sys", false);
    EXPECT_EQ(log.Items().Count(), before);
    EXPECT_EQ(TestMessageBox().ShownTexts().size(), 1);
    core.DevelopMode = false;
    core.DebugMode = true;
    SafeDeleteFile("C:\\Junk\\io.sys", false);
    // Fatal, because the next line reads the item at index before, which exists only if a line was
    // added.
    ASSERT_EQ(log.Items().Count(), before + 1);
    EXPECT_TRUE(log.Items()[before].contains("dangerous file! File=")) << log.Items()[before].toStdString();
    // Withdrawn before log goes out of scope, or later refusals would be written through a
    // dangling pointer.
    SetDebugLog(nullptr);
    EXPECT_TRUE(There("C:\\Junk\\io.sys"));
}

// The guards see the path as the machine will act on it, however it is spelt.
struct TSpellingCase {
    const char* Label;
    enum { kFile, kDir, kFlush } Routine;
    const char* Given;
    // The file that must still exist afterwards, spelt plainly; for a folder case it lies inside
    // that folder.
    const char* Survivor;
};
// Each row reaches a guarded place by a spelling that a plain text comparison would miss. For
// instance C:\Data\keepme.\a.txt does not contain \keepme\, but Windows drops the trailing dot,
// and the path then reads C:\Data\keepme\a.txt, which does.
const TSpellingCase kSpellingCases[] = {
    {"trailing dot on an ignored folder", TSpellingCase::kFile, "C:\\Data\\keepme.\\a.txt",
     "C:\\Data\\keepme\\a.txt"},
    {"trailing dots and spaces on an ignored folder", TSpellingCase::kFile, "C:\\Data\\keepme. .\\a.txt",
     "C:\\Data\\keepme\\a.txt"},
    {"dot-dot back to a dangerous file", TSpellingCase::kFile, "C:\\Junk\\..\\Junk\\boot.ini",
     "C:\\Junk\\boot.ini"},
    {"dot part and trailing dot on a dangerous file", TSpellingCase::kFile, "C:\\Junk\\.\\boot.ini.",
     "C:\\Junk\\boot.ini"},
    {"slashes for a dangerous file", TSpellingCase::kFile, "C:/Junk/boot.ini", "C:\\Junk\\boot.ini"},
    {"dot-dot to a dangerous folder", TSpellingCase::kDir, "C:\\Junk\\..\\Sys", "C:\\Sys\\x.txt"},
    {"trailing dot on a dangerous folder", TSpellingCase::kDir, "C:\\Sys.\\", "C:\\Sys\\x.txt"},
    {"flushing a dangerous folder by dot-dot", TSpellingCase::kFlush, "C:\\Junk\\..\\Sys", "C:\\Sys\\x.txt"},
    {"flushing an ignored folder with a trailing dot", TSpellingCase::kFlush, "C:\\Data\\keepme.",
     "C:\\Data\\keepme\\a.txt"},
};

TEST(SafeDeletion, TheGuardsSeeTheNormalisedFullPath) {
    // Lists and machine are built afresh for each row, so a file lost in one case cannot fail the
    // next.
    for (const auto& c : kSpellingCases) {
        TFakeCoreServices core;
        core.DangerousFiles << "C:\\Junk\\boot.ini";
        core.DangerousDirs << "C:\\Sys";
        core.GlobalIgnoreListData.AddData(QStringLiteral("\\keepme\\"), false);
        TDeleteMachine m;
        m.Fixture()
            .File("C:\\Junk\\boot.ini", "x")
            .File("C:\\Sys\\x.txt", "x")
            .File("C:\\Data\\keepme\\a.txt", "x");
        m.Open();
        switch (c.Routine) {
            case TSpellingCase::kFile:
                SafeDeleteFile(c.Given, false);
                break;
            case TSpellingCase::kDir:
                SafeDeleteDir(c.Given, false);
                break;
            case TSpellingCase::kFlush:
                FlushDirectory(c.Given, true, false);
                break;
        }
        EXPECT_TRUE(There(c.Survivor)) << c.Label;
    }
}
