#pragma once
// The machine's table of open files, as Windows keeps it across all handles
// of all callers: each open's access and share mode, and the byte ranges it
// locked. A new open that its sharing or theirs rules out fails with
// ERROR_SHARING_VIOLATION; reading or writing a range that another handle
// locked fails with ERROR_LOCK_VIOLATION. Files are known by their identity
// (device and inode), so every name of a file meets the same entries.
#include <QtGlobal>

#include <sys/types.h>

#include "platform/win_types.h"

struct TFileIdentity {
    dev_t Dev = 0;
    ino_t Ino = 0;
};

// Registers an open; Token receives its number (0 when refused).
DWORD RegisterFileOpen(const TFileIdentity& File, DWORD Access, DWORD ShareMode, quint64& Token);
// Forgets an open and its locks; 0 is ignored.
void UnregisterFileOpen(quint64 Token);
// ERROR_SHARING_VIOLATION when an open does not share deletion.
DWORD CheckFileDeletable(const TFileIdentity& File);
// Ranges: a lock overlapping any lock of the file fails with ERROR_LOCK_VIOLATION.
DWORD LockFileRange(quint64 Token, quint64 Offset, quint64 Length);
// Exactly a range this open locked; ERROR_NOT_LOCKED otherwise.
DWORD UnlockFileRange(quint64 Token, quint64 Offset, quint64 Length);
// ERROR_LOCK_VIOLATION when another open locked a byte of the range.
DWORD CheckFileRange(quint64 Token, quint64 Offset, quint64 Length);

// LockFile and UnlockFile of Win32 (declared here, on the file handles of files.h).
BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
              DWORD nNumberOfBytesToLockHigh);
BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToUnlockLow,
                DWORD nNumberOfBytesToUnlockHigh);
