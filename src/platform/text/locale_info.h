#pragma once
// The locales the machine may name, by Windows' number and name, and what
// GetLocaleInfoW tells of one in English. The user's locale is the machine's
// "Locale" fact ("de-DE"); a machine without one, or naming a locale the
// table lacks, has no user locale the calls can describe.
#include <QString>

#include "platform/win_types.h"

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
// "de-DE"
constexpr LCTYPE LOCALE_SNAME = 0x005C;
// "German (Germany)"
constexpr LCTYPE LOCALE_SENGLISHDISPLAYNAME = 0x0072;
// "German"
constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x1001;
// "Germany"
constexpr LCTYPE LOCALE_SENGLISHCOUNTRYNAME = 0x1002;

// The number of a locale name (either case); 0 and ERROR_INVALID_PARAMETER
// for a name the table lacks. dwFlags is not used.
LCID LocaleNameToLCID(const QString& lpName, DWORD dwFlags);
// The number of the machine's "Locale" fact; 0 without a machine or for a
// locale the table lacks.
LCID GetUserDefaultLCID();

// Copies the text of LCType of the locale (LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT: the user's) into *lpLCData; its length with the
// terminator. cchData 0 only asks for that length. 0 with the last error
// ERROR_INVALID_PARAMETER for an unknown locale, ERROR_INVALID_FLAGS for an
// unknown LCType, ERROR_INSUFFICIENT_BUFFER when cchData is too small.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, QString* lpLCData, int cchData);
