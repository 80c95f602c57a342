#pragma once
// Version resources of the machine's PE files (programs and libraries), read
// by our own small PE reader: the RT_VERSION resource found through the
// resource directory, handed out and queried with Win32's version calls.
#include <QByteArray>
#include <QString>

#include "platform/win_types.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

using LANGID = WORD;
constexpr LANGID LANG_ENGLISH_US = 0x0409;

// The language of the user's locale: the machine's "Locale" in HKCU\Control
// Panel\International, else the locale of its facts; English (US) without a machine.
LANGID GetUserDefaultLangID();

// The bytes of the version resource of a PE image; false with a Win32 error
// when the image is damaged or holds none. Of the resource's languages it
// takes the neutral one, else UserLanguage, else another of its primary
// language, else English (US), else the first, as Windows does.
bool ExtractVersionResource(const QByteArray& Image, QByteArray& Resource, DWORD& Error,
                            LANGID UserLanguage = LANG_ENGLISH_US);

// The size of the file's version block (in the user's language); 0 with the error in GetLastError.
DWORD GetFileVersionInfoSizeW(const QString& lptstrFilename, DWORD* lpdwHandle);
// Copies the version block (cut to dwLen bytes) into lpData.
BOOL GetFileVersionInfoW(const QString& lptstrFilename, DWORD dwHandle, DWORD dwLen, void* lpData);
// "\" gives the VS_FIXEDFILEINFO; "\VarFileInfo\Translation" the language and
// code-page pairs; "\StringFileInfo\<lang+cp>\<name>" a NUL-ended UTF-16 text
// (puLen in characters, the NUL included). lplpBuffer points into pBlock.
BOOL VerQueryValueW(const void* pBlock, const QString& lpSubBlock, const void** lplpBuffer, UINT* puLen);
// The text of a string-table entry as a QString (empty when absent).
QString VerQueryString(const void* pBlock, const QString& lpSubBlock);
