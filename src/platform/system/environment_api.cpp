// The environment and folder calls of the current machine.
#include "platform/environment.h"

#include <algorithm>

#include "platform/last_error.h"
#include "platform/machine.h"

namespace {

// The environment belongs to the machine and is not to be deleted here. Null means no current
// machine, which the callers report as ERROR_NOT_READY.
TMachineEnvironment* CurrentEnvironment() {
    TMachine* machine = CurrentMachine();
    return machine ? &machine->Environment() : nullptr;
}

// Win32's answer for a text copied into a caller's buffer of Size characters.
DWORD PutText(const QString& Text, QString* Buffer, DWORD Size) {
    // "C:\windows" has 10 characters: a Size of 10 leaves the buffer untouched and answers 11, a
    // Size of 11 copies it and answers 10. A null buffer is thus a way to ask for the room needed.
    if (!Buffer || DWORD(Text.size()) + 1 > Size) return DWORD(Text.size()) + 1;
    *Buffer = Text;
    return DWORD(Text.size());
}

}  // namespace

DWORD ExpandEnvironmentStringsW(const QString& lpSrc, QString* lpDst, DWORD nSize) {
    TMachineEnvironment* environment = CurrentEnvironment();
    if (!environment) return SetLastError(ERROR_NOT_READY), 0;
    const QString expanded = environment->Expand(lpSrc);
    // Unlike PutText, this counts the terminator on success too, so the caller detects a short
    // buffer by comparing the result with nSize.
    const DWORD needed = DWORD(expanded.size()) + 1;
    if (lpDst && needed <= nSize) *lpDst = expanded;
    SetLastError(ERROR_SUCCESS);
    return needed;
}

DWORD GetEnvironmentVariableW(const QString& lpName, QString* lpBuffer, DWORD nSize) {
    TMachineEnvironment* environment = CurrentEnvironment();
    if (!environment) return SetLastError(ERROR_NOT_READY), 0;
    bool found = false;
    const QString value = environment->Value(lpName, &found);
    if (!found) return SetLastError(ERROR_ENVVAR_NOT_FOUND), 0;
    // A variable that is set but empty also answers 0 when the buffer has room, so the last error
    // is what tells it from one that is not set.
    SetLastError(ERROR_SUCCESS);
    return PutText(value, lpBuffer, nSize);
}

BOOL SetEnvironmentVariableW(const QString& lpName, const QString& lpValue) {
    TMachineEnvironment* environment = CurrentEnvironment();
    if (!environment) return SetLastError(ERROR_NOT_READY), 0;
    // An equals sign in a name would make the "NAME=value" lines ambiguous.
    if (lpName.isEmpty() || lpName.contains(u'=')) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    environment->Set(lpName, lpValue);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

char16_t* GetEnvironmentStringsW() {
    TMachineEnvironment* environment = CurrentEnvironment();
    if (!environment) return SetLastError(ERROR_NOT_READY), nullptr;
    // Two variables A=1 and B=2 give "A=1", null, "B=2", null, null: 9 units. The explicit nulls
    // are part of the string's size, so the copy below carries them all.
    QString block;
    for (const QString& line : environment->Strings()) block += line + QChar(u'\0');
    block += QChar(u'\0');
    auto* copy = new char16_t[size_t(block.size())];
    std::copy_n(reinterpret_cast<const char16_t*>(block.utf16()), block.size(), copy);
    SetLastError(ERROR_SUCCESS);
    return copy;
}

BOOL FreeEnvironmentStringsW(char16_t* penv) {
    if (!penv) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    // Must match the new[] in GetEnvironmentStringsW; a pointer from elsewhere must not be passed.
    delete[] penv;
    return 1;
}

UINT GetWindowsDirectoryW(QString* lpBuffer, UINT uSize) {
    TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    return PutText(machine->WindowsDir(), lpBuffer, uSize);
}

UINT GetSystemDirectoryW(QString* lpBuffer, UINT uSize) {
    TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    return PutText(machine->WindowsDir() + QLatin1String("\\system32"), lpBuffer, uSize);
}

UINT GetSystemWow64DirectoryW(QString* lpBuffer, UINT uSize) {
    TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    if (!machine->Is64Bit()) return SetLastError(ERROR_CALL_NOT_IMPLEMENTED), 0;
    return PutText(machine->WindowsDir() + QLatin1String("\\syswow64"), lpBuffer, uSize);
}

DWORD GetTempPathW(DWORD nBufferLength, QString* lpBuffer) {
    TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    QString path;
    // The first variable with text wins; one that is set but empty is passed over like a missing
    // one.
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
        path = machine->Environment().Value(QLatin1String(name));
        if (!path.isEmpty()) break;
    }
    if (path.isEmpty()) path = machine->WindowsDir();
    // The backslash is added before the length is worked out: "C:\Temp" becomes 8 characters and
    // needs a buffer of 9.
    if (!path.endsWith(u'\\')) path += u'\\';
    return PutText(path, lpBuffer, nBufferLength);
}
