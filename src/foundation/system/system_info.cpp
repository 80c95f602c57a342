/*
 * Answers questions about the machine from Windows calls and the registry. Single folders come
 * through FolderCall or GetCustomDir, which add the closing backslash. The folder lists build on
 * them: the desktop folder leads to the profiles root, and each profile found there is joined with
 * a folder name. The process list merges two system views and, when full paths are wanted,
 * completes bare names from the PATH folders. The drive lists try the letters a to z, and
 * GetDriveInfo supplies the figures for leaving out small drives. A failed query shows as an empty
 * text or list or an untouched default, so callers test for that.
 */
#include "foundation/system_info.h"

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/localized_strings.h"
#include "platform/processes.h"

namespace {

constexpr int kCallerId = 1133;

// Empty stays empty, because a lone backslash would turn "unknown" into the root of the current
// drive.
QString WithBackslash(const QString& Dir) {
    if (Dir.isEmpty() || Dir.endsWith(u'\\')) return Dir;
    return Dir + u'\\';
}

QString FolderCall(UINT (*Call)(QString*, UINT)) {
    QString folder;
    const UINT length = Call(&folder, MAX_PATH);
    // These calls return 0 on failure and the size they need when the buffer is too small, so a
    // result of MAX_PATH or more means that no usable path was written.
    return length == 0 || length >= MAX_PATH ? QString() : WithBackslash(folder);
}

// The sorted, repeat-free lists promised in the header rest on these arguments; callers just add
// and never sort or check for repeats themselves.
std::unique_ptr<TFastStringList> SortedList() {
    return std::make_unique<TFastStringList>(false, true, false);
}

// A folder that exists and is the machine's own to walk (no link out of it, see PathLeavesMachine).
bool MachineDirectoryExists(const QString& Dir) {
    return SafeDirectoryExists(Dir) && !PathLeavesMachine(Dir);
}

// Each profile's folder Standard, and the current user's own name of it when that differs.
std::unique_ptr<TFastStringList> ProfileFolders(const QString& Standard, const QString& Own) {
    // Joining needs profiles that end with a backslash: "C:\Users\me\" + "Desktop" + "\" gives
    // "C:\Users\me\Desktop\".
    auto result = SortedList();
    const QString ownName = ExtractTopDir(Own);
    auto profiles = GetAllUserAccountDirs();
    for (int i = 0; i < profiles->Count(); ++i) {
        const QString standard = (*profiles)[i] + Standard + u'\\';
        if (MachineDirectoryExists(standard)) result->Add(standard);
        // Without a differing name of the user's own, the second lookup would only repeat the
        // first.
        if (ownName.isEmpty() || ownName == Standard) continue;
        const QString own = (*profiles)[i] + ownName + u'\\';
        if (MachineDirectoryExists(own)) result->Add(own);
    }
    return result;
}

// Where the current user's folder Own lies inside its profile ("AppData\Roaming\...\Start Menu\" from
// Windows Vista on), every profile's folder at that place; empty when Own lies in no profile.
void AddProfileRelativeFolders(TFastStringList& Result, const QString& Own) {
    // The closing backslash lets the cut-out part end in one too, which the single-part test
    // further down counts on.
    const QString own = WithBackslash(Own);
    auto profiles = GetAllUserAccountDirs();
    QString relative;
    for (int i = 0; i < profiles->Count() && relative.isEmpty(); ++i) {
        const QString& profile = (*profiles)[i];
        // Since a profile ends with a backslash, "C:\Users\me\" cannot match a folder of
        // "C:\Users\me2\". From "C:\Users\me\AppData\Roaming\Microsoft\Windows\Start Menu\" the
        // part kept is "AppData\Roaming\Microsoft\Windows\Start Menu\". The loop ends at the first
        // profile that fits.
        if (own.size() > profile.size() && own.startsWith(profile, Qt::CaseInsensitive))
            relative = own.mid(profile.size());
    }
    // One part only is the place the profile's own standard name already covers.
    if (relative.indexOf(u'\\') >= relative.size() - 1) return;
    // Reached only with two or more parts: "Start Menu\" has its first backslash at index 10 of 11
    // characters and returns above, as does an empty text (-1 against -1).
    for (int i = 0; i < profiles->Count(); ++i) {
        const QString folder = (*profiles)[i] + relative;
        if (MachineDirectoryExists(folder)) Result.Add(folder);
    }
}

// Adds full program paths, but only for processes this program may open; AddToolHelpView supplies
// names for the others.
void AddProcessStatusView(TFastStringList& List, bool NoPaths) {
    DWORD ids[1024];
    DWORD needed = 0;
    if (!EnumProcesses(ids, sizeof(ids), &needed)) return;
    // The call reports bytes, not entries: 480 bytes are 120 process ids. The array takes 1024 ids
    // at most.
    for (DWORD i = 0; i < needed / sizeof(DWORD); ++i) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, 0, ids[i]);
        if (!process) continue;
        HMODULE module = 0;
        DWORD moduleBytes = 0;
        QString name;
        // With room for one handle the call still succeeds and yields the first module, which is
        // the program file itself.
        if (EnumProcessModules(process, &module, sizeof(module), &moduleBytes) &&
            GetModuleFileNameExW(process, module, &name, 300) > 0)
            List.Add(NoPaths ? ExtractFileName(name) : name);
        CloseHandle(process);
    }
}

// Needs no right to open the processes, so it also names those that AddProcessStatusView has to
// skip. The entries are usually bare file names, which is why ExistingFilesOnly completes them.
void AddToolHelpView(TFastStringList& List, bool NoPaths) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // This call signals failure with INVALID_HANDLE_VALUE, not with 0 as OpenProcess does.
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const QString name = entry.szExeFile.left(MAX_PATH);
        if (!name.isEmpty()) List.Add(NoPaths ? ExtractFileName(name) : name);
    }
    CloseHandle(snapshot);
}

// Existing files stay; a bare name is completed from the PATH folders.
std::unique_ptr<TFastStringList> ExistingFilesOnly(const TFastStringList& List) {
    auto result = SortedList();
    std::unique_ptr<TFastStringList> pathDirs;
    for (int i = 0; i < List.Count(); ++i) {
        const QString& entry = List[i];
        if (SafeFileExists(entry)) {
            result->Add(entry);
            continue;
        }
        // A text with ":\" is already a full path; as the file does not exist, it is dropped and
        // not searched for.
        if (entry.contains(QLatin1String(":\\"))) continue;
        // Read on the first bare name only and then reused for the rest.
        if (!pathDirs) pathDirs = GetPathVariableDirs();
        // The first folder holding the file wins, and the Windows and system folders come first.
        // "svchost.exe" is thus tried in "C:\Windows\" and then found as
        // "C:\Windows\system32\svchost.exe". A name found nowhere is left out.
        for (int k = 0; k < pathDirs->Count(); ++k) {
            const QString candidate = WithTrailingBackslash((*pathDirs)[k]) + entry;
            if (SafeFileExists(candidate)) {
                result->Add(candidate);
                break;
            }
        }
    }
    return result;
}

}  // namespace

// --- Folders ----------------------------------------------------------------

QString GetWindowsDir() {
    return FolderCall(&GetWindowsDirectoryW);
}

QString GetSystemDir() {
    return FolderCall(&GetSystemDirectoryW);
}

QString GetCustomDir(const QString& Name) {
    static const char* const kKeys[] = {
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    };
    TFastRegistry registry(true, kCallerId);
    // The first key that opens and has the value decides, even if its text is empty.
    // "ProgramFilesDir" is normally in neither Shell Folders key and so comes from the third.
    for (const char* key : kKeys)
        if (registry.OpenKey(QLatin1String(key)) && registry.ValueExists(Name))
            return WithBackslash(registry.ReadValueEx(Name));
    return QString();
}

// GetAllUserAccountDirs derives the profiles root from this folder, so a change here also moves
// the desktop and start-menu lists.
QString GetDesktopDir() {
    return GetCustomDir(QStringLiteral("Desktop"));
}

QString GetStartMenuDir() {
    return GetCustomDir(QStringLiteral("Start Menu"));
}

QString GetStartMenuDirCommon() {
    return GetCustomDir(QStringLiteral("Common Start Menu"));
}

QString GetMyDocumentsDir() {
    return GetCustomDir(QStringLiteral("Personal"));
}

QString GetAppDataDir() {
    return GetCustomDir(QStringLiteral("AppData"));
}

QString GetCommonAppDataDir() {
    return GetCustomDir(QStringLiteral("Common AppData"));
}

QString GetSysCacheDir() {
    return GetCustomDir(QStringLiteral("Cache"));
}

QString GetProgramFilesDir() {
    return GetCustomDir(QStringLiteral("ProgramFilesDir"));
}

QString GetProgramFilesDirX86() {
    return GetCustomDir(QStringLiteral("ProgramFilesDir (x86)"));
}

QString GetDocumentsDir() {
    // "C:\Users\me\AppData\Roaming\" leads to "C:\Users\me\".
    const QString dir = WithBackslash(UpOneDir(UpOneDir(GetAppDataDir())));
    return SafeDirectoryExists(dir) ? dir : QString();
}

// --- Folder lists -------------------------------------------------------------

std::unique_ptr<TFastStringList> GetAllUserAccountDirs() {
    const QString root = UpOneDir(UpOneDir(GetDesktopDir()));
    // A root such as "C:\" has 3 characters. Stopping there keeps the top folders of a drive, or
    // an unknown desktop folder, from being taken for profiles.
    if (root.size() < 4) return SortedList();
    auto profiles = ListDirs(root, false, true);
    // A profile whose folder leads out of the machine (into another machine, the host) is not one of its own.
    auto result = SortedList();
    for (int i = 0; i < profiles->Count(); ++i)
        if (!PathLeavesMachine((*profiles)[i])) result->Add((*profiles)[i]);
    return result;
}

std::unique_ptr<TFastStringList> GetAllDesktopDirs() {
    return ProfileFolders(QStringLiteral("Desktop"), GetDesktopDir());
}

std::unique_ptr<TFastStringList> GetAllStartMenuDirs() {
    const QString own = GetStartMenuDir();
    auto result = ProfileFolders(QStringLiteral("Start Menu"), own);
    // Adds to the same list, so a folder found by both ways appears once.
    AddProfileRelativeFolders(*result, own);
    return result;
}

std::unique_ptr<TFastStringList> GetPathVariableDirs() {
    auto pathDirs = SortedList();
    const QStringList parts = ExpandEnvironmentString(QStringLiteral("%path%")).split(u';');
    for (const QString& part : parts) {
        // Blanks around a part and empty parts are dropped: "C:\Tools ;;D:\Bin" gives "C:\Tools\"
        // and "D:\Bin\".
        const QString dir = Trim(part);
        if (!dir.isEmpty()) pathDirs->Add(WithBackslash(dir));
    }
    // A second list, filled in order, keeps the Windows and system folders in front; adding them
    // to the sorted one would lose that place.
    auto result = std::make_unique<TFastStringList>();
    for (const QString& first : {GetWindowsDir(), GetSystemDir()})
        if (!first.isEmpty()) result->Add(first);
    result->AddStrings(*pathDirs);
    return result;
}

// --- Processes ----------------------------------------------------------------

std::unique_ptr<TFastStringList> GetProcessList(bool RequireFullFilePath, bool NoPaths) {
    auto list = SortedList();
    AddProcessStatusView(*list, NoPaths);
    AddToolHelpView(*list, NoPaths);
    // With NoPaths there are no paths to check, so the first flag then has no effect.
    if (RequireFullFilePath && !NoPaths) return ExistingFilesOnly(*list);
    return list;
}

std::unique_ptr<TFastStringList> GetProcessDirs() {
    auto dirs = SortedList();
    // Full paths are required here, since a bare name has no folder to extract.
    auto files = GetProcessList(true, false);
    for (int i = 0; i < files->Count(); ++i) {
        const QString dir = ExtractFilePath((*files)[i]);
        if (!dir.isEmpty()) dirs->Add(dir);
    }
    return dirs;
}

// --- Drives -------------------------------------------------------------------

UINT GetDriveTypeEx(const QString& Drive) {
    if (Drive.isEmpty()) return DRIVE_UNKNOWN;
    // Only the first character counts: "c", "c:" and "c:\Temp" all ask about "c:\".
    return GetDriveTypeW(QString(Drive[0]) + QStringLiteral(":\\"));
}

QString GetFixedDrives(bool NoSmallDrives) {
    QString result;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const QString letter(QChar{c});
        if (GetDriveTypeEx(letter) != DRIVE_FIXED) continue;
        // Wine's z: (the host's root) and any drive whose folder leaves the machine are not its drives.
        if (PathLeavesMachine(letter + QStringLiteral(":\\"))) continue;
        // Both limits are exclusive: a volume of exactly 524288000 bytes (500 MiB) is left out. A
        // volume that could not be read has an empty serial number or a size of -1 and fails as
        // well.
        if (NoSmallDrives) {
            const TDriveInfo info = GetDriveInfo(letter);
            // A serial number of 0 is no serial number: the volume was never given one.
            if (info.SN.isEmpty() || info.SN == u"0" || info.TotalSize <= 524288000 ||
                info.FreeSize <= 1048576)
                continue;
        }
        if (SafeDirectoryExists(letter + QStringLiteral(":\\"))) result += letter;
    }
    return result;
}

QString GetNonFixedDrives() {
    QString result;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const UINT type = GetDriveTypeEx(QString(QChar{c}));
        // Letters without a drive report another type and are skipped; the result is a run of
        // letters such as "de".
        if (type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM || type == DRIVE_RAMDISK)
            result += QChar{c};
    }
    return result;
}

TDriveInfo GetDriveInfo(const QString& Drive) {
    TDriveInfo info;
    if (Drive.isEmpty()) return info;
    const QString root = QString(Drive[0]) + QStringLiteral(":\\");
    QString label, fileSystem;
    DWORD serial = 0, maxLength = 0, flags = 0;
    // The two queries are independent: when one fails, its fields keep their defaults and the
    // other still fills its own.
    if (GetVolumeInformationW(root, &label, MAX_PATH + 1, &serial, &maxLength, &flags, &fileSystem,
                              MAX_PATH + 1)) {
        info.Name = label;
        info.SN = QString::number(serial);
        info.FileSystem = fileSystem;
    }
    ULARGE_INTEGER available{}, total{}, free{};
    if (GetDiskFreeSpaceExW(root, &available, &total, &free)) {
        info.TotalSize = qint64(total.QuadPart);
        // The bytes available to the caller, which a disk quota can make fewer than the bytes free
        // on the volume.
        info.FreeSize = qint64(available.QuadPart);
    }
    return info;
}

// --- Machine facts ------------------------------------------------------------

bool IsVirtualRunEnvironment() {
    // Names without paths are needed, as the comparison is with the whole entry.
    auto list = GetProcessList(false, true);
    for (int i = 0; i < list->Count(); ++i)
        if (StringCompare((*list)[i], u"vboxservice.exe")) return true;
    return false;
}

QString GetLocalizedString(const QString& LibraryName, UINT Ident, const QString& DefaultText) {
    QString text;
    // Only looks up a library already loaded and takes no reference, so nothing is to be released.
    const HMODULE module = GetModuleHandleW(LibraryName);
    if (module == 0 || LoadStringW(module, Ident, &text, 1024) <= 0 || text.isEmpty()) text = DefaultText;
    // The "&" marks the shortcut letter of a caption: "&Yes" becomes "Yes". Only the first goes,
    // so "A && B" becomes "A & B".
    const qsizetype amp = text.indexOf(u'&');
    if (amp >= 0) text.remove(amp, 1);
    return text;
}
