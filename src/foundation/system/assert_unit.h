#pragma once
// Internal consistency checks and their log, "zq88HX_AssertLog.txt" on the
// user's desktop.
//
// A failed AssertEx is reported, not thrown: it appends a line to the log,
// writes the whole log to the desktop, shows the text to the user and returns
// false. No exception leaves it (none may cross the layers, nor Qt's event
// loop), so a caller that must not go on tests the result:
//     if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true, "TFoo.Bar")) return;
// On a thread other than the main one the box is handed to the main thread's
// event loop; a worker never touches a window.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/win_types.h"

// RequireSame: true when Pointer1 equals Pointer2, otherwise true when they
// differ. Callers pass the current and the main thread's identifiers.
bool AssertEx(DWORD Pointer1, DWORD Pointer2, bool RequireSame, const QString& Desc);
// Appends a time-stamped line, saves the log and shows Text.
void AssertEx_Log(const QString& Text);
// The desktop folder with a trailing backslash; empty when unknown.
QString AssertEx_GetDesktopDir();

// Start-up: a fresh log with its two header lines and the desktop folder read.
void InitalizeAssert();
// Shut-down: the log is released.
void FinalizeAssert();

// Where the desktop folder comes from instead of the user's Shell Folders key
// in the registry (for tests); an empty function goes back to the registry.
// Without a folder the log is kept but not saved.
using TAssertDesktopDirProvider = std::function<QString()>;
void SetAssertDesktopDirProvider(TAssertDesktopDirProvider Provider);
// How the log file is written (Path is the desktop folder and the file name);
// an empty function goes back to the machine's atomic file write.
using TAssertFileWriter = std::function<bool(const QString& Path, const QByteArray& Data)>;
void SetAssertFileWriter(TAssertFileWriter Writer);

// The log's lines since start-up.
QStringList AssertLogLines();
