#pragma once
// The machine's ANSI code page (Windows-1252, the code page of Western
// systems): one byte per UTF-16 code unit, '?' for what it cannot hold, so a
// position in the converted bytes is the same position in the text.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include "platform/win_types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_WINDOWS_1252 = 1252;

// The code page the ANSI conversions use.
UINT GetACP();

// The byte of a character that Windows-1252 keeps at 0x80..0x9F; '?' for any other.
// The five bytes the code page leaves unused (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// and the control characters U+0081 ... map to each other, as Windows maps them.
char AnsiHighByte(char16_t c);

// The ANSI byte of one UTF-16 code unit; '?' when the code page has no such character.
inline char AnsiByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    return c <= 0x9F || (c >= 0x0152 && c <= 0x2122) ? AnsiHighByte(c) : '?';
}

QByteArray AnsiFromUnicode(QStringView Text);
QString UnicodeFromAnsi(const QByteArray& Bytes);
