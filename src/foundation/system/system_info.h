#pragma once
// What the program asks about the machine it runs on: the Windows, system and
// shell folders, every user's desktop and start-menu folders, the PATH
// folders, the running processes and their folders, the drives, the user's
// rights, the age of the installation, the PC's maker, a VirtualBox guest,
// and the system's own translated button captions.
//
// Stateless; any thread. Folders end with a backslash unless empty (empty:
// unknown); every list returned is new and the caller's; drive letters come
// lower-case.
#include <QString>
#include <memory>

#include "foundation/fast_string_list.h"
#include "platform/win_types.h"

// A drive that cannot be read keeps the empty texts and sizes of -1.
struct TDriveInfo {
    QString Name;        // volume label
    QString SN;          // volume serial number, unsigned decimal
    QString FileSystem;  // "NTFS", ...
    qint64 TotalSize = -1;
    qint64 FreeSize = -1;  // bytes available to the program
};

// --- Folders ----------------------------------------------------------------
QString GetWindowsDir();
QString GetSystemDir();
// A value of the user's, then the machine's Shell Folders key, then of the
// machine's CurrentVersion key, with a backslash added.
QString GetCustomDir(const QString& Name);
QString GetDesktopDir();
QString GetStartMenuDir();
QString GetStartMenuDirCommon();
QString GetMyDocumentsDir();
QString GetAppDataDir();
QString GetCommonAppDataDir();
QString GetSysCacheDir();
QString GetProgramFilesDir();
// Empty on 32-bit Windows.
QString GetProgramFilesDirX86();
// The folder two levels above the application-data folder, when it exists.
QString GetDocumentsDir();

// --- Folder lists -------------------------------------------------------------
// The folders of the profiles root (the desktop folder two levels up), sorted.
std::unique_ptr<TFastStringList> GetAllUserAccountDirs();
// Each profile's "Desktop\" (and the current user's own name of that folder
// when it is another), existing folders only, sorted, no repeats.
std::unique_ptr<TFastStringList> GetAllDesktopDirs();
// The same with "Start Menu\", and also every profile's folder at the place the current user's start menu
// has inside its own profile (deeper from Windows Vista on: "AppData\Roaming\Microsoft\Windows\Start Menu\").
std::unique_ptr<TFastStringList> GetAllStartMenuDirs();
// The Windows and system folders, then the folders of %PATH%, sorted, no repeats.
std::unique_ptr<TFastStringList> GetPathVariableDirs();

// --- Processes ----------------------------------------------------------------
// The program files of the running processes, sorted without repeats. NoPaths
// gives file names only; RequireFullFilePath (without NoPaths) keeps only
// existing files, completing bare names from the PATH folders.
std::unique_ptr<TFastStringList> GetProcessList(bool RequireFullFilePath, bool NoPaths);
std::unique_ptr<TFastStringList> GetProcessDirs();

// --- Drives -------------------------------------------------------------------
// The DRIVE_* type of the root of the first character of Drive; 0 for "".
UINT GetDriveTypeEx(const QString& Drive);
// Fixed drives whose root exists; NoSmallDrives also needs a serial number,
// more than 500 MiB in all and more than 1 MiB free.
QString GetFixedDrives(bool NoSmallDrives);
QString GetNonFixedDrives();
TDriveInfo GetDriveInfo(const QString& Drive);

// --- Machine facts ------------------------------------------------------------
// Member of the built-in Administrators group, or else able to write, read
// back and delete a test value and key below the usual Software keys of both
// the machine's and the user's registry.
bool IsAdmin();
// The smallest positive of the days since the registry's install date and
// the ages of the system and Windows folders.
int DaysSinceWinInstalled();
// The PC maker from oeminfo.ini or the registry; empty when only a placeholder is recorded.
QString DetectOEMStatus();
// A process "vboxservice.exe" runs.
bool IsVirtualRunEnvironment();
// String Ident of a loaded system library, its first "&" removed; DefaultText
// (also without its first "&") when the library is not loaded or lacks it.
QString GetLocalizedString(const QString& LibraryName, UINT Ident, const QString& DefaultText);
