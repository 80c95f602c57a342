/*
 * Checks how open handles to one file hold each other back: by share modes on opening, by delete
 * sharing when a file is deleted, moved or replaced, and by locked byte ranges when it is read or
 * written. Two tables drive the opening and moving tests, and Open supplies handles to files that
 * exist already. A failed check names the table row by its number, counted from 0. The order of
 * opening, locking and closing within a test matters, because closing a handle ends what it held.
 */
#include <gtest/gtest.h>

#include "platform/file_locks_internal.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/machine_fixture.h"

namespace {

HANDLE Open(const QString& Path, DWORD Access, DWORD Share) {
    return CreateFileW(Path, Access, Share, nullptr, OPEN_EXISTING, 0, 0);
}

// The first handle stays open while the second is tried. The second opens when each handle's share
// mode allows the access of the other.
struct TShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool opens;
};
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
// The rule runs both ways. In the third row the first handle shares reading, but the second shares
// nothing while a reader is there, so it is refused.
constexpr TShareCase kShareCases[] = {
    {R, SR, R, SR, true},
    {R, 0, R, SR, false},        // the first denies readers
    {R, SR, R, 0, false},        // the second denies the reader that is there
    {R, SR, W, SR | SW, false},  // the first denies writers
    {W, SR | SW, R, SR, false},  // the second denies a writer that is there
    {R | W, SR | SW, R | W, SR | SW, true},
    {FILE_READ_ATTRIBUTES, 0, R, 0, true},  // no data access, no conflict
};

}  // namespace

TEST(FileLocks, ShareModesAcrossHandles) {
    TMachineFixture m;
    m.File("C:\\f.txt", "hello");
    ASSERT_TRUE(m.Open());
    int row = 0;
    for (const auto& c : kShareCases) {
        const HANDLE first = Open("C:\\f.txt", c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE) << row;
        // Another spelling of the same path, so the conflict has to be found by the file and not
        // by the text of its name.
        const HANDLE second = Open("c:\\F.TXT", c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens) << row;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION)) << row;
        else
            CloseHandle(second);
        CloseHandle(first);
        ++row;
    }
    // Once closed, the file opens again.
    const HANDLE again = Open("C:\\f.txt", R | W, 0);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST(FileLocks, DeletionNeedsDeleteSharing) {
    TMachineFixture m;
    m.File("C:\\f.txt", "hello");
    ASSERT_TRUE(m.Open());
    // The handle shares reading but not deletion, which is enough to block DeleteFileW.
    HANDLE held = Open("C:\\f.txt", R, SR);
    EXPECT_FALSE(DeleteFileW("C:\\f.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    // With delete sharing the deletion succeeds while the handle is still open.
    held = Open("C:\\f.txt", R, SR | FILE_SHARE_DELETE);
    EXPECT_TRUE(DeleteFileW("C:\\f.txt"));
    CloseHandle(held);
}

namespace {

struct TMoveCase {
    const char* Held;  // the file another handle holds open
    DWORD Share;
    const char* From;
    const char* To;
    DWORD Flags;
    DWORD Error;  // ERROR_SUCCESS when the move goes through
};
constexpr DWORD SD = FILE_SHARE_DELETE;
// A held source blocks the move, and so does a held target that would be replaced.
// MOVEFILE_COPY_ALLOWED is no way round a held source.
constexpr TMoveCase kMoveCases[] = {
    {"C:\\f.txt", SR, "C:\\f.txt", "C:\\g.txt", 0, ERROR_SHARING_VIOLATION},
    {"C:\\f.txt", SR | SW, "C:\\f.txt", "C:\\F.TXT", 0, ERROR_SHARING_VIOLATION},  // a change of case only
    {"C:\\f.txt", SR, "C:\\f.txt", "C:\\g.txt", MOVEFILE_COPY_ALLOWED, ERROR_SHARING_VIOLATION},
    {"C:\\f.txt", SR | SD, "C:\\f.txt", "C:\\g.txt", 0, ERROR_SUCCESS},
    {"C:\\old.txt", SR, "C:\\f.txt", "C:\\old.txt", MOVEFILE_REPLACE_EXISTING, ERROR_SHARING_VIOLATION},
    {"C:\\old.txt", SR | SD, "C:\\f.txt", "C:\\old.txt", MOVEFILE_REPLACE_EXISTING, ERROR_SUCCESS},
    {"C:\\old.txt", SR, "C:\\f.txt", "C:\\g.txt", 0, ERROR_SUCCESS},  // another file held
};

}  // namespace

TEST(FileLocks, MovingNeedsDeleteSharing) {
    int row = 0;
    for (const TMoveCase& c : kMoveCases) {
        // A fresh machine for each row, since a move that goes through changes the files the next
        // row needs.
        TMachineFixture m;
        m.File("C:\\f.txt", "moved").File("C:\\old.txt", "old");
        ASSERT_TRUE(m.Open());
        const HANDLE held = Open(c.Held, R, c.Share);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << row;
        const BOOL moved = MoveFileExW(c.From, c.To, c.Flags);
        // Read straight after the move, before another call can set it; rows that succeed expect
        // ERROR_SUCCESS here as well.
        EXPECT_EQ(GetLastError(), c.Error) << row;
        EXPECT_EQ(moved != 0, c.Error == ERROR_SUCCESS) << row;
        if (!moved) {  // nothing changed
            EXPECT_EQ(m.ReadHost("C:\\f.txt"), QByteArray("moved")) << row;
            EXPECT_EQ(m.ReadHost("C:\\old.txt"), QByteArray("old")) << row;
            EXPECT_FALSE(m.HostExists("C:\\g.txt")) << row;
        } else {
            EXPECT_EQ(m.ReadHost(c.To), QByteArray("moved")) << row;
        }
        CloseHandle(held);
        ++row;
    }
}

TEST(FileLocks, LockedRangesRefuseOtherHandles) {
    TMachineFixture m;
    m.File("C:\\f.txt", "0123456789");
    ASSERT_TRUE(m.Open());
    const HANDLE owner = Open("C:\\f.txt", R | W, SR | SW);
    const HANDLE other = Open("C:\\f.txt", R | W, SR | SW);
    // Locks two bytes from offset 4, that is bytes 4 and 5. The request below for bytes 5 to 14
    // meets it at byte 5.
    ASSERT_TRUE(LockFile(owner, 4, 0, 2, 0));
    EXPECT_FALSE(LockFile(other, 5, 0, 10, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    char buffer[16];
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(other, buffer, 10, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_TRUE(ReadFile(owner, buffer, 10, &done, nullptr));  // its own lock does not stop it
    EXPECT_EQ(done, 10u);
    LARGE_INTEGER to;
    to.QuadPart = 0;
    // Back to the start, so that the next read takes bytes 0 to 3 and leaves the pointer at 4,
    // where the two-byte write runs into the lock.
    SetFilePointerEx(other, to, nullptr, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(other, buffer, 4, &done, nullptr));  // before the range
    EXPECT_FALSE(WriteFile(other, "xx", 2, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LOCK_VIOLATION));
    // A range is released by the handle that locked it, not by another handle to the same file.
    EXPECT_FALSE(UnlockFile(other, 4, 0, 2, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
    EXPECT_TRUE(UnlockFile(owner, 4, 0, 2, 0));
    // The refused write did not move the pointer, so this one goes to bytes 4 and 5, now unlocked.
    EXPECT_TRUE(WriteFile(other, "xx", 2, &done, nullptr));
    ASSERT_TRUE(LockFile(owner, 0, 0, 1, 0));
    CloseHandle(owner);  // closing releases its locks
    EXPECT_TRUE(LockFile(other, 0, 0, 1, 0));
    CloseHandle(other);
}
