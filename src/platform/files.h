#pragma once
// Drives and files of the current machine (CurrentMachine) as a 32-bit
// Windows program sees them, with Win32's arguments, rules and error codes.
//
// A Windows path ("C:\Program Files\X", "\\?\C:\...", forward slashes
// tolerated outside "\\?\" paths) resolves through the machine's dosdevices
// folder, each component matched without regard to case; a new file keeps
// the caller's spelling. Calls that answer a Boolean or a handle leave their
// error in GetLastError. Without a current machine every call fails with
// ERROR_NOT_READY.
//
// Nothing outside the machine folder is changed: a change whose path
// resolves outside it (a link to the host's home, the z: drive) fails with
// ERROR_ACCESS_DENIED; reading there is allowed.
#include <QByteArray>
#include <QString>

#include "platform/last_error.h"
#include "platform/registry_api.h"
#include "platform/win_types.h"

constexpr UINT MAX_PATH = 260;

// Error codes of the file calls not in win_types.h.
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_INVALID_DRIVE = 15;
constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_NOT_READY = 21;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_GEN_FAILURE = 31;
constexpr LONG ERROR_HANDLE_EOF = 38;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_BAD_NETPATH = 53;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr LONG ERROR_NEGATIVE_SEEK = 131;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr LONG ERROR_DIRECTORY = 267;
constexpr LONG ERROR_OPERATION_ABORTED = 995;

// File attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x00000040;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD FILE_ATTRIBUTE_SPARSE_FILE = 0x00000200;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x00000800;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x00001000;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x00002000;
constexpr DWORD FILE_ATTRIBUTE_ENCRYPTED = 0x00004000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

// CreateFileW.
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_EA = 0x0008;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_EXECUTE = 0x0020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// MoveFileExW.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// Drive types of GetDriveTypeW.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// File-system flags of GetVolumeInformationW.
constexpr DWORD FILE_CASE_SENSITIVE_SEARCH = 0x00000001;
constexpr DWORD FILE_CASE_PRESERVED_NAMES = 0x00000002;
constexpr DWORD FILE_UNICODE_ON_DISK = 0x00000004;
constexpr DWORD FILE_PERSISTENT_ACLS = 0x00000008;
constexpr DWORD FILE_SUPPORTS_REPARSE_POINTS = 0x00000080;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    qint64 QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    quint64 QuadPart;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
};

// One entry of a search. The short 8.3 name stays empty.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;  // the reparse tag of a reparse point
    DWORD dwReserved1 = 0;
    QString cFileName;
    QString cAlternateFileName;
};

// Attributes and facts.
DWORD GetFileAttributesW(const QString& lpFileName);
// Sets read-only, hidden, system, archive, not-content-indexed, offline and
// temporary; FILE_ATTRIBUTE_NORMAL alone clears them. Read-only is the host's
// write permission, as Wine keeps it; the others live in "user.DOSATTRIB".
BOOL SetFileAttributesW(const QString& lpFileName, DWORD dwFileAttributes);
BOOL GetFileAttributesExW(const QString& lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                          void* lpFileInformation);

// Searches. lpFileName is a folder followed by a mask of "*" and "?" as
// Windows matches them ("*.*" matches every name, also one without a dot).
// Entries come sorted by name without regard to case; a folder other than a
// drive's root also lists "." and "..".
HANDLE FindFirstFileW(const QString& lpFileName, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// Folders and names.
BOOL CreateDirectoryW(const QString& lpPathName, const void* lpSecurityAttributes);
BOOL RemoveDirectoryW(const QString& lpPathName);
BOOL DeleteFileW(const QString& lpFileName);
// MOVEFILE_DELAY_UNTIL_REBOOT records the move (or, with an empty new name,
// the deletion) in PendingFileRenameOperations and changes no file now.
BOOL MoveFileExW(const QString& lpExistingFileName, const QString& lpNewFileName, DWORD dwFlags);
BOOL MoveFileW(const QString& lpExistingFileName, const QString& lpNewFileName);
BOOL CopyFileW(const QString& lpExistingFileName, const QString& lpNewFileName, BOOL bFailIfExists);

// Reading and writing. Share modes and byte-range locks are enforced across
// all handles (platform/file_locks.h: ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION).
HANDLE CreateFileW(const QString& lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   const void* lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped);
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize);
DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                      DWORD dwMoveMethod);
BOOL SetEndOfFile(HANDLE hFile);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL GetFileTime(HANDLE hFile, FILETIME* lpCreationTime, FILETIME* lpLastAccessTime,
                 FILETIME* lpLastWriteTime);
// A null time leaves that time as it is.
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);
// CloseHandle (platform/handles.h) closes file handles.

// Drives, from the machine's dosdevices folder and its drive facts.
UINT GetDriveTypeW(const QString& lpRootPathName);
DWORD GetLogicalDrives();
BOOL GetVolumeInformationW(const QString& lpRootPathName, QString* lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           DWORD* lpVolumeSerialNumber, DWORD* lpMaximumComponentLength,
                           DWORD* lpFileSystemFlags, QString* lpFileSystemNameBuffer,
                           DWORD nFileSystemNameSize);
BOOL GetDiskFreeSpaceExW(const QString& lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                         ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);

// The current folder, against which relative paths resolve ("C:\" at the start).
DWORD GetCurrentDirectoryW(DWORD nBufferLength, QString* lpBuffer);
BOOL SetCurrentDirectoryW(const QString& lpPathName);
// The absolute, normalised form of a path; the length without terminator,
// or the room needed (terminator included) when nBufferLength is too small.
DWORD GetFullPathNameW(const QString& lpFileName, DWORD nBufferLength, QString* lpBuffer);

// WOW64 file-system redirection of the calling thread. For the 32-bit
// program on a 64-bit machine, C:\Windows\System32 is SysWOW64 unless the
// thread switched redirection off; Sysnative names the real System32. On a
// 32-bit machine the calls fail with ERROR_INVALID_FUNCTION.
BOOL Wow64DisableWow64FsRedirection(void** OldValue);
BOOL Wow64RevertWow64FsRedirection(void* OldValue);
BOOL Wow64EnableWow64FsRedirection(BOOL Wow64FsEnableRedirection);

// Whole-file conveniences. ReadWholeFile reads every byte of a file.
// WriteWholeFileAtomic writes a temporary file in the same folder and renames
// it over the file, so the file holds either the old or the new bytes; a
// read-only file is refused with ERROR_ACCESS_DENIED. Error, when given,
// receives the Win32 error code (ERROR_SUCCESS on success).
bool ReadWholeFile(const QString& WindowsPath, QByteArray& Data, DWORD* Error = nullptr);
bool WriteWholeFileAtomic(const QString& WindowsPath, const QByteArray& Data, DWORD* Error = nullptr);

// The host path a Windows path resolves to in the current view of the
// calling thread (an absent last component keeps the caller's spelling);
// empty when it does not resolve. For reading only: changes go through the
// calls above, which keep the machine's boundary.
QString HostPathOfWindowsPath(const QString& WindowsPath);
// The Windows path of a host path, through the drive whose folder holds it
// (the innermost one); empty when no drive does.
QString WindowsPathOfHostPath(const QString& HostPath);
