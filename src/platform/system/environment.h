#pragma once
// The environment strings of the program on the current machine, built from
// the machine's registry the way Windows builds a new process's environment:
// the core system variables (SystemRoot, SystemDrive, ProgramData, ...), the
// system variables of Session Manager\Environment, the core user variables
// (USERPROFILE, APPDATA, ProgramFiles, COMPUTERNAME, ...), the user's
// Environment key (PATH appended to the system's) and the account's names.
// REG_EXPAND_SZ values are expanded against the steps before them. As a
// 32-bit program on a 64-bit machine, %ProgramFiles% is the x86 folder.
#include <QMap>
#include <QString>
#include <QStringList>
#include <shared_mutex>

#include "platform/win_types.h"

// What the strings are built from besides the registry.
struct TEnvironmentBasis {
    bool Is64Bit = true;
    QString WindowsDir;  // "C:\windows"
    QString UserName;
    QString UserSid;
};

class TMachineEnvironment {
public:
    // Builds the strings again from the registry of the current registry
    // (the machine's own while it opens, or when it is current).
    void Rebuild(const TEnvironmentBasis& Basis);
    // The value of a variable (name without regard to case); Found tells whether it is set.
    QString Value(const QString& Name, bool* Found = nullptr) const;
    // A null Value removes the variable.
    void Set(const QString& Name, const QString& Value);
    // Win32 expansion: each %NAME% that is set becomes its value; any other stays as it is.
    QString Expand(const QString& Text) const;
    // "NAME=value" lines, sorted without regard to case as Windows keeps them.
    QStringList Strings() const;

private:
    mutable std::shared_mutex FLock;
    QMap<QString, QPair<QString, QString>> FVariables;  // folded name -> (name, value)

    static QString ExpandWith(const QMap<QString, QPair<QString, QString>>& Variables, const QString& Text);
};

DWORD ExpandEnvironmentStringsW(const QString& lpSrc, QString* lpDst, DWORD nSize);
// The length without terminator, or the room needed (terminator included)
// when nSize is too small; 0 and ERROR_ENVVAR_NOT_FOUND when the variable is not set.
DWORD GetEnvironmentVariableW(const QString& lpName, QString* lpBuffer, DWORD nSize);
// A null lpValue removes the variable.
BOOL SetEnvironmentVariableW(const QString& lpName, const QString& lpValue);
// The block of "NAME=value" strings, each ended by a null character and the
// block by one more, sorted as Windows keeps them; freed with
// FreeEnvironmentStringsW. nullptr and ERROR_NOT_READY without a current machine.
char16_t* GetEnvironmentStringsW();
BOOL FreeEnvironmentStringsW(char16_t* penv);

// Folders, each answering the length without terminator, or the room needed
// (terminator included) when the buffer is too small.
UINT GetWindowsDirectoryW(QString* lpBuffer, UINT uSize);
UINT GetSystemDirectoryW(QString* lpBuffer, UINT uSize);
// On a 32-bit machine: 0 with ERROR_CALL_NOT_IMPLEMENTED.
UINT GetSystemWow64DirectoryW(QString* lpBuffer, UINT uSize);
// %TMP%, else %TEMP%, else %USERPROFILE%, else the Windows folder; with a trailing backslash.
DWORD GetTempPathW(DWORD nBufferLength, QString* lpBuffer);
