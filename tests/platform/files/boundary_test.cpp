// Nothing outside the machine folder changes: every change through a link
// that leads out, or through a drive that does, fails with access denied and
// leaves the outside as it was. The outside is a temporary folder of the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "support/hostile_machine.h"
#include "support/machine_fixture.h"

namespace {

// Every entry below a folder with its kind, content, permission and attributes.
QStringList Snapshot(const QString& Folder) {
    // Two snapshots compare equal when the entry names, kinds, permissions, DOS attributes, file
    // contents and modification times all match. A folder's own modification time is left out; a
    // folder is judged by its permissions, its attribute and its entries.
    QStringList lines;
    // Hidden entries are asked for so that a new dot file would show, and System makes Qt list
    // links that lead to nothing. Links to folders are listed but not entered, since
    // FollowSymlinks is not set.
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        char xattr[64] = {};
        // The l form reads the entry itself, not what a link leads to. An absent attribute gives
        // -1, and so does a value longer than the 64 bytes; both go into the line as an empty
        // string.
        const ssize_t size =
            ::lgetxattr(QFile::encodeName(path).constData(), "user.DOSATTRIB", xattr, sizeof(xattr));
        // The path is cut to the part below Folder and keeps its leading slash, as in
        // "/home/Desktop/keep.txt file".
        QString line =
            path.mid(Folder.size()) + QStringLiteral(" %1 %2 %3")
                                          .arg(info.isDir() ? "dir" : "file")
                                          .arg(int(info.permissions()))
                                          .arg(size > 0 ? QString::fromLatin1(xattr, int(size)) : QString());
        // The content is written as hex so that arbitrary bytes stay within one line, and the time
        // in milliseconds catches a file rewritten with the same bytes.
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) line += QString::fromLatin1(file.readAll().toHex());
            line += QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        lines << line;
    }
    // QDirIterator promises no order, so the lines are sorted before two snapshots are compared.
    lines.sort();
    return lines;
}

}  // namespace

// Lays out one file inside the machine, C:\mine.txt, and two ways to the same outside folder: the
// profile Desktop link and drive Z:. ExpectRefused runs the table that Changes builds for one of
// these ways, between two snapshots of the outside.
class Boundary : public testing::Test {
protected:
    // A machine whose profile Desktop leads into the outside, with things to change there.
    void SetUp() override {
        FMachine.Windows7()
            .File(QStringLiteral("C:\\mine.txt"), "mine")
            .LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home/Desktop"))
            .DriveOutside(u'Z');
        // The file and the empty folder have to exist, so that a refused call fails at the
        // boundary and not because there is nothing to change.
        FMachine.WriteOutside(QStringLiteral("home/Desktop/keep.txt"), "outside data");
        QDir().mkpath(FMachine.OutsidePath(QStringLiteral("home/Desktop/EmptyDir")));
        ASSERT_TRUE(FMachine.Open());
    }

    // Runs each change with "Out" standing for Way and checks that each is refused.
    void ExpectRefused(const QString& Way) {
        const QStringList before = Snapshot(FMachine.Outside());
        // Two empty snapshots would compare equal and prove nothing, so the outside must have
        // entries before the changes run.
        ASSERT_FALSE(before.isEmpty());
        for (const auto& c : Changes(Way)) {
            // Cleared before each change, so that a code left by the one before cannot pass for
            // this one's.
            SetLastError(0);
            EXPECT_FALSE(c.second()) << c.first.toStdString() << " through " << Way.toStdString();
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED))
                << c.first.toStdString() << " through " << Way.toStdString();
        }
        // The return values alone would not show a call that reports failure after it has done
        // part of its work; the snapshot does.
        EXPECT_EQ(Snapshot(FMachine.Outside()), before) << "through " << Way.toStdString();
        // This file is the source of several moves and copies, so a refused move must not have
        // taken it away either.
        EXPECT_EQ(FMachine.ReadHost(QStringLiteral("C:\\mine.txt")), QByteArray("mine"));
    }

    // Nothing is changed here: each entry holds a closure that runs when ExpectRefused calls it.
    // The closures capture by value, so they own their copies of the paths after this method has
    // returned.
    std::vector<std::pair<QString, std::function<BOOL()>>> Changes(const QString& Way) {
        const QString keep = Way + QStringLiteral("\\keep.txt");
        const QString mine = QStringLiteral("C:\\mine.txt");
        // Turns a CreateFileW call into a closure that answers like the other calls. The handle is
        // closed on success alone, so after a failure the last error is still the one CreateFileW
        // set.
        const auto open = [](QString Path, DWORD Access, DWORD Disposition, DWORD Flags = 0) {
            return [=]() -> BOOL {
                const HANDLE file =
                    CreateFileW(Path, Access, FILE_SHARE_DELETE, nullptr, Disposition, Flags, 0);
                if (file == INVALID_HANDLE_VALUE) return 0;
                CloseHandle(file);
                return 1;
            };
        };
        const auto setTime = [](QString Path) { return [=]() -> BOOL { return SetAnyTime(Path); }; };
        // Way stands as the source, the target or both. Moving out counts as a change because it
        // would take the file from the outside, and delete on close asks for read access alone, so
        // there the flag is what must be refused. CREATE_ALWAYS and TRUNCATE_EXISTING would empty
        // the file on opening, so the opening itself has to fail.
        return {
            {"delete a file", [=] { return DeleteFileW(keep); }},
            {"remove a folder", [=] { return RemoveDirectoryW(Way + QStringLiteral("\\EmptyDir")); }},
            {"create a folder", [=] { return CreateDirectoryW(Way + QStringLiteral("\\NewDir"), nullptr); }},
            {"create a file", open(Way + QStringLiteral("\\new.txt"), GENERIC_WRITE, CREATE_NEW)},
            {"overwrite a file", open(keep, GENERIC_WRITE, CREATE_ALWAYS)},
            {"open a file for writing", open(keep, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)},
            {"truncate a file", open(keep, GENERIC_WRITE, TRUNCATE_EXISTING)},
            {"delete on close", open(keep, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE)},
            {"write a whole file", [=] { return BOOL(WriteWholeFileAtomic(keep, "changed")); }},
            {"write a new whole file",
             [=] { return BOOL(WriteWholeFileAtomic(Way + QStringLiteral("\\n.txt"), "n")); }},
            {"set attributes", [=] { return SetFileAttributesW(keep, FILE_ATTRIBUTE_HIDDEN); }},
            {"set read-only", [=] { return SetFileAttributesW(keep, FILE_ATTRIBUTE_READONLY); }},
            {"set a time", setTime(keep)},
            {"rename inside it", [=] { return MoveFileExW(keep, Way + QStringLiteral("\\renamed.txt"), 0); }},
            {"move out of it", [=] { return MoveFileExW(keep, QStringLiteral("C:\\taken.txt"), 0); }},
            {"move into it", [=] { return MoveFileExW(mine, Way + QStringLiteral("\\mine.txt"), 0); }},
            {"move over a file in it", [=] { return MoveFileExW(mine, keep, MOVEFILE_REPLACE_EXISTING); }},
            {"copy into it", [=] { return CopyFileW(mine, Way + QStringLiteral("\\copy.txt"), 0); }},
            {"copy over a file in it", [=] { return CopyFileW(mine, keep, 0); }},
            {"delete at reboot", [=] { return MoveFileExW(keep, QString(), MOVEFILE_DELAY_UNTIL_REBOOT); }},
            {"move into it at reboot",
             [=] { return MoveFileExW(mine, Way + QStringLiteral("\\m.txt"), MOVEFILE_DELAY_UNTIL_REBOOT); }},
        };
    }

    // GoogleTest builds a new fixture object for each test, so one test's changes do not reach the
    // next.
    TMachineFixture FMachine;
};

TEST_F(Boundary, ChangesThroughALinkIntoTheHostAreRefused) {
    ExpectRefused(QStringLiteral("C:\\users\\user\\Desktop"));
}

// The same table again, but here the drive letter is what leads out and the path does not go
// through the profile link.
TEST_F(Boundary, ChangesThroughADriveOfTheHostAreRefused) {
    ExpectRefused(QStringLiteral("Z:\\home\\Desktop"));
}

TEST_F(Boundary, ReadingOutsideIsAllowed) {
    QByteArray data;
    // KEEP.txt is stored as keep.txt: names are matched without regard to case outside the machine
    // too.
    ASSERT_TRUE(ReadWholeFile(QStringLiteral("C:\\users\\user\\Desktop\\KEEP.txt"), data));
    EXPECT_EQ(data, QByteArray("outside data"));
    ASSERT_TRUE(ReadWholeFile(QStringLiteral("Z:\\home\\Desktop\\keep.txt"), data));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\users\\user\\Desktop")),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(QStringLiteral("C:\\users\\user\\Desktop\\*.txt"), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.cFileName, QStringLiteral("keep.txt"));
    FindClose(search);
    // Read access to the same file is granted, while the table in Changes expects GENERIC_READ
    // with GENERIC_WRITE to be refused.
    const HANDLE file = CreateFileW(QStringLiteral("C:\\users\\user\\Desktop\\keep.txt"), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// The link lies inside the machine, yet it leads out, so removing or renaming it is refused as
// well.
TEST_F(Boundary, TheLinkItselfIsNotRemovedOrRenamed) {
    const QStringList before = Snapshot(FMachine.Outside());
    EXPECT_FALSE(RemoveDirectoryW(QStringLiteral("C:\\users\\user\\Desktop")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileExW(QStringLiteral("C:\\users\\user\\Desktop"),
                             QStringLiteral("C:\\users\\user\\Old Desktop"), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Asked of the host directly, so the answer does not depend on the calls under test.
    EXPECT_TRUE(QFileInfo(FMachine.HostPath(QStringLiteral("C:\\users\\user\\Desktop"))).isSymLink());
    EXPECT_EQ(Snapshot(FMachine.Outside()), before);
}

TEST_F(Boundary, LinksThatStayInsideMayChange) {
    // SetUp has already opened the machine; it is closed while the new folder and link are laid
    // out, then opened again.
    FMachine.Close();
    FMachine.Folder(QStringLiteral("C:\\Real")).Link(QStringLiteral("C:\\Alias"), QStringLiteral("C:\\Real"));
    ASSERT_TRUE(FMachine.Open());
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\Alias\\through.txt"), "in"));
    EXPECT_EQ(FMachine.ReadHost(QStringLiteral("C:\\Real\\through.txt")), QByteArray("in"));
    ASSERT_TRUE(DeleteFileW(QStringLiteral("C:\\Alias\\through.txt")));
    EXPECT_TRUE(RemoveDirectoryW(QStringLiteral("C:\\Alias")));  // the link goes, its target stays
    EXPECT_TRUE(QFileInfo(FMachine.HostPath(QStringLiteral("C:\\Real"))).isDir());
}

TEST(BoundaryTraps, AFolderThatOnlyBeginsLikeTheMachineIsOutside) {
    TMachineFixture m;
    // A sibling whose name starts with the machine folder's name: /tmp/xyz and /tmp/xyz2.
    const QString sibling = m.Folder() + QStringLiteral("2");
    ASSERT_TRUE(QDir().mkpath(sibling));
    // The destructor removes the sibling also when an ASSERT leaves the test early.
    struct TRemove {
        QString Path;
        ~TRemove() { QDir(Path).removeRecursively(); }
    } remove{sibling};
    QFile file(sibling + QStringLiteral("/victim.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sibling");
    // Closed before the machine opens, so that the bytes are on disk for the check at the end.
    file.close();
    ASSERT_EQ(::symlink(QFile::encodeName(sibling).constData(),
                        QFile::encodeName(m.Folder() + QStringLiteral("/drive_c/Sibling")).constData()),
              0);
    // A link that climbs out with "..".
    ASSERT_EQ(::symlink("../..", QFile::encodeName(m.Folder() + QStringLiteral("/drive_c/Up")).constData()),
              0);
    // A link to nothing, outside.
    ASSERT_EQ(::symlink(QFile::encodeName(sibling + QStringLiteral("/new.txt")).constData(),
                        QFile::encodeName(m.Folder() + QStringLiteral("/drive_c/dangling.txt")).constData()),
              0);
    ASSERT_TRUE(m.Open());
    EXPECT_FALSE(DeleteFileW(QStringLiteral("C:\\Sibling\\victim.txt")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The link stands in drive_c, so "../.." leads to the folder that holds the machine folder.
    // With the machine in /tmp/xyz, C:\Up is /tmp and C:\Up\xyz2\victim.txt is the sibling's file.
    const QString viaUp =
        QStringLiteral("C:\\Up\\") + QFileInfo(sibling).fileName() + QStringLiteral("\\victim.txt");
    // Shows that the path does lead to the file, so the refusal below is about the boundary and
    // not about a file that is not found.
    EXPECT_TRUE(GetFileAttributesW(viaUp) != INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(viaUp));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Writing through a link to nothing would create its target, here new.txt in the sibling. The
    // check further down that new.txt does not exist covers this call and the CREATE_ALWAYS one.
    EXPECT_FALSE(WriteWholeFileAtomic(QStringLiteral("C:\\dangling.txt"), "x"));
    const HANDLE created =
        CreateFileW(QStringLiteral("C:\\dangling.txt"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    EXPECT_EQ(created, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(QStringLiteral("C:\\dangling.txt")));
    EXPECT_FALSE(QFileInfo::exists(sibling + QStringLiteral("/new.txt")));
    QFile check(sibling + QStringLiteral("/victim.txt"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("sibling"));
    // ".." in a Windows path never climbs above the drive's root.
    EXPECT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\..\\..\\top.txt"), "t"));
    // Both ".." steps stop at the root, so the file lands in drive_c as top.txt.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\top.txt")), QByteArray("t"));
}
