#pragma once
// String resources of the system libraries the program has loaded, in the
// language of the machine's locale (English for a locale the table lacks):
// the captions of the standard buttons of "user32.dll" (800 to 810) and the
// wizard button of "shell32.dll" (50116).
#include <QString>

#include "platform/processes.h"
#include "platform/win_types.h"

// Copies at most cchBufferMax - 1 characters of string uID of the module into
// *lpBuffer; the number copied, 0 (and ERROR_RESOURCE_NAME_NOT_FOUND) when the
// module has no such string, ERROR_MOD_NOT_FOUND for a handle that names no
// loaded module.
int LoadStringW(HMODULE hInstance, UINT uID, QString* lpBuffer, int cchBufferMax);

// The text of a string resource in a language ("de-DE", "de"), by the
// module's file name; empty when the table lacks it.
constexpr int LOCALE_NAME_MAX_LENGTH = 85;
// The user's locale name ("en-US"), from the machine's facts: its length with
// the terminator; 0 with ERROR_INSUFFICIENT_BUFFER when cchLocaleName is too
// small, or with ERROR_NOT_READY without a current machine.
int GetUserDefaultLocaleName(QString* lpLocaleName, int cchLocaleName);
QString LocalizedResourceString(const QString& ModuleName, UINT Ident, const QString& Locale);
