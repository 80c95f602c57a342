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

#include "platform/win_registry_types.h"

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
// The key's self-relative security descriptor, of which the owner SID is
// kept (platform/account_sids.h reads it): the owner of the machine's facts,
// else Administrators, or the user for a key of the user's own hive. A key
// whose security may not be read gives ERROR_ACCESS_DENIED; a buffer too
// small gives ERROR_INSUFFICIENT_BUFFER with the size needed.
LONG RegGetKeySecurity(HKEY hKey, DWORD SecurityInformation, void* pSecurityDescriptor,
                       DWORD* lpcbSecurityDescriptor);
// Writes the changed hives of the key's machine now (atomically);
// ERROR_REGISTRY_IO_FAILED when that fails.
LONG RegFlushKey(HKEY hKey);
