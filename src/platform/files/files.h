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
#include "platform/win_file_types.h"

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
// all handles (platform/file_locks_internal.h: ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION).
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

// Whether a path is not the machine's to walk: its real place (every link
// followed) lies outside the machine's drives, as Wine's z: (the host's root)
// and the profile folders Wine links into the host's home do, or is the
// machine folder itself or its own files, or its links lead nowhere (a loop,
// a missing target). Reads through such a path stay allowed; what walks
// folders or offers files for removal leaves it out. Reason, when given, says
// which. False for a path inside a drive of the machine and without a machine.
bool PathLeavesMachine(const QString& Path, QString* Reason = nullptr);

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
// 8.3 names: a component such as "PROGRA~1" opens the entry Windows gives
// that short name (see files_machine_internal.h for the scheme). The long
// (short) form spells every component as its folder lists it (by its 8.3
// name); every component must exist (else 0 and ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND). The length without terminator, or the room needed
// (terminator included) when cchBuffer is too small.
DWORD GetLongPathNameW(const QString& lpszShortPath, QString* lpszLongPath, DWORD cchBuffer);
DWORD GetShortPathNameW(const QString& lpszLongPath, QString* lpszShortPath, DWORD cchBuffer);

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
