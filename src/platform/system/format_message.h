#pragma once
// FormatMessageW over the system's message table in its English texts (the
// ones Windows gives for its own error codes, each ending in CR LF), or over
// a text of the caller.
#include <QString>
#include <QStringList>

#include "platform/win_types.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD LANG_ENGLISH = 0x09;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD Primary, DWORD Sub) {
    return (Sub << 10) | Primary;
}

constexpr LONG ERROR_MR_MID_NOT_FOUND = 317;
constexpr LONG ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// The message (from the table, or lpSource with FORMAT_MESSAGE_FROM_STRING)
// with its escapes done: %1 to %99 (a "!format!" after one is read as a
// text), %0 ends the message without its line break, %n a line break, %r, %t,
// %%, %., %! and "% " their characters. With FORMAT_MESSAGE_IGNORE_INSERTS
// %1 and the others stay as written; without it every insert takes its
// element of Arguments, and an insert with none is ERROR_INVALID_PARAMETER
// (Windows would read past the arguments). A width other than 0 in the mask
// turns the message's own line breaks into blanks (no wrapping is done).
//
// The result is the length stored in *lpBuffer; 0 with the error when the
// table has no text for the code (ERROR_MR_MID_NOT_FOUND), the language is
// neither neutral nor English (ERROR_RESOURCE_LANG_NOT_FOUND), or the text
// and its closing zero need more than nSize characters (ERROR_INSUFFICIENT_BUFFER;
// with FORMAT_MESSAGE_ALLOCATE_BUFFER nSize is a least size and never too small).
DWORD FormatMessageW(DWORD dwFlags, const QString* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     QString* lpBuffer, DWORD nSize, const QStringList* Arguments);
