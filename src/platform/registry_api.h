#pragma once
// The registry of the machine as a 32-bit Windows program sees it: the
// Reg* calls with Win32's arguments, rules and error codes, acting on the
// machine registry made current with SetCurrentRegistry.
//
// Names and paths are case-insensitive. A value name that is empty is the
// key's default value. Value data follow Win32's buffer rules: a null data
// pointer asks for the size, a buffer that is too small gives ERROR_MORE_DATA
// with the size needed in *lpcbData.
//
// On a 64-bit machine (system.reg says #arch=win64) the program is a 32-bit
// process: without KEY_WOW64_64KEY a path is taken in the 32-bit view, where
// HKLM\Software is redirected to Software\Wow6432Node except the keys Windows
// shares (link keys below Wow6432Node), and of the classes (HKLM and HKCU) only
// the sub-keys that Classes\Wow6432Node holds are redirected. Link keys are
// followed (REG_OPTION_OPEN_LINK opens the link itself); a link to a missing
// key is a missing key. HKEY_CLASSES_ROOT merges HKCU\Software\Classes over
// HKLM\Software\Classes: a key is read from the user's side where it exists
// there, sub-keys are the union of both; values are written to the user's key
// where it exists, else to the machine's; a new key goes beside its parent
// (the user's when only the user has it, else the machine's).
#include <QString>
#include <memory>

#include "platform/win_types.h"

// Predefined roots.
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;
constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004;  // not served: opens fail
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;
constexpr HKEY HKEY_DYN_DATA = 0x80000006;  // not served: opens fail

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_RESOURCE_LIST = 8;
constexpr DWORD REG_FULL_RESOURCE_DESCRIPTOR = 9;
constexpr DWORD REG_RESOURCE_REQUIREMENTS_LIST = 10;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights.
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000;
constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;

constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_CREATE_LINK = 0x0020;
constexpr DWORD KEY_WOW64_64KEY = 0x0100;
constexpr DWORD KEY_WOW64_32KEY = 0x0200;
constexpr DWORD KEY_WOW64_RES = 0x0300;
constexpr DWORD KEY_READ =
    (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
constexpr DWORD KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
constexpr DWORD KEY_EXECUTE = KEY_READ;
constexpr DWORD KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                  KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                 ~SYNCHRONIZE;

// Options of RegCreateKeyExW / RegOpenKeyExW.
constexpr DWORD REG_OPTION_RESERVED = 0x0000;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0000;
constexpr DWORD REG_OPTION_VOLATILE = 0x0001;
constexpr DWORD REG_OPTION_CREATE_LINK = 0x0002;
constexpr DWORD REG_OPTION_BACKUP_RESTORE = 0x0004;
constexpr DWORD REG_OPTION_OPEN_LINK = 0x0008;

// Dispositions of RegCreateKeyExW.
constexpr DWORD REG_CREATED_NEW_KEY = 0x0001;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x0002;

// Error codes of the registry not in win_types.h.
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;
constexpr LONG ERROR_CHILD_MUST_BE_VOLATILE = 1021;

LONG RegOpenKeyExW(HKEY hKey, const QString& lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);
LONG RegCreateKeyExW(HKEY hKey, const QString& lpSubKey, DWORD Reserved, const QString& lpClass,
                     DWORD dwOptions, DWORD samDesired, const void* lpSecurityAttributes, HKEY* phkResult,
                     DWORD* lpdwDisposition);
// Opening or creating "" below a predefined root gives the root itself.
// Closing a predefined root succeeds and does nothing.
LONG RegCloseKey(HKEY hKey);
// Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some, as
// Windows answers); "" deletes the key of hKey. Handles still open to a
// deleted key answer ERROR_KEY_DELETED.
LONG RegDeleteKeyW(HKEY hKey, const QString& lpSubKey);
LONG RegDeleteKeyExW(HKEY hKey, const QString& lpSubKey, DWORD samDesired, DWORD Reserved);

// Enumerations. The optional lpcchName / lpcchValueName / lpcchClass give
// the room of the caller's buffer in characters, terminator included, as in
// Win32: a name that does not fit gives ERROR_MORE_DATA; on success they are
// set to the name's length without terminator. A null count means "any length".
// Past the last index: ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, QString* lpName, DWORD* lpcchName, DWORD* lpReserved,
                   QString* lpClass, DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, QString* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
// Longest lengths are in characters without terminator; the longest data in bytes.
LONG RegQueryInfoKeyW(HKEY hKey, QString* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime);
LONG RegQueryValueExW(HKEY hKey, const QString& lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
LONG RegSetValueExW(HKEY hKey, const QString& lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, const QString& lpValueName);
// Writes the changed hives of the key's machine now (atomically);
// ERROR_REGISTRY_IO_FAILED when that fails.
LONG RegFlushKey(HKEY hKey);

struct TRegistryLoadOptions {
    // Not empty: the machine is opened read-only; every change fails with
    // ERROR_ACCESS_DENIED and this text says why.
    QString ReadOnlyReason;
    // The current user; HKEY_USERS\<UserSid> is HKEY_CURRENT_USER.
    QString UserSid = QStringLiteral("S-1-5-21-0-0-0-1000");
    // Used only when system.reg does not exist yet: whether the new machine is 64-bit.
    bool Win64WhenNew = true;
};

class TRegistryTree;

// The three hive files of a machine folder, read into one tree.
class TMachineRegistry {
public:
    // Reads system.reg, user.reg and userdef.reg; a missing file is an empty
    // hive. A damaged file gives nullptr and Error names the file and line;
    // nothing on disk changes. A 64-bit machine that lacks the WOW64 layout of
    // a win64 prefix (Wow6432Node with its shared links) gets it in memory
    // only; it is written once something in it changes.
    static std::unique_ptr<TMachineRegistry> Load(const QString& MachineFolder,
                                                  const TRegistryLoadOptions& Options, QString& Error);
    ~TMachineRegistry();
    TMachineRegistry(const TMachineRegistry&) = delete;
    TMachineRegistry& operator=(const TMachineRegistry&) = delete;

    // Writes every changed hive, each atomically (temporary file in the same
    // folder, then rename); unchanged hives are not touched. A hive file that
    // is a symbolic link is not written through. On a read-only machine with
    // nothing changed, true.
    bool Save(QString& Error);
    // Writes the three hives, changed or not, into another folder.
    bool SaveCopyTo(const QString& Folder, QString& Error);
    bool Modified() const;

    bool Is64BitMachine() const;
    bool ReadOnly() const;
    QString ReadOnlyReason() const;
    QString MachineFolder() const;
    QString UserSid() const;

    TRegistryTree& Tree() { return *FTree; }

private:
    TMachineRegistry();
    std::unique_ptr<TRegistryTree> FTree;
    QString FFolder;
};

// The registry the predefined roots stand for; nullptr (the start) makes
// calls on them fail with ERROR_INVALID_HANDLE. An opened handle keeps acting
// on the registry it was opened in, until that registry is destroyed (then it
// is ERROR_INVALID_HANDLE). The caller keeps ownership. Any thread may call.
void SetCurrentRegistry(TMachineRegistry* Registry);
TMachineRegistry* CurrentRegistry();
