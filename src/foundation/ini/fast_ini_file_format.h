#pragma once
// The text of the INI store's files, apart from the store itself: bytes to
// text by byte-order mark, text to bytes (the ANSI code page, or a form with a
// mark that holds every character), the key and header lines, the names that
// the lines can carry, and the reading of a whole text.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

#include "platform/win_types.h"

// How a text becomes the bytes of a file. ieDefault is the ANSI code page
// when it holds every character, else UTF-8 with a byte-order mark (UTF-16
// with a mark for a text that is not valid UTF-16).
enum TIniEncoding { ieDefault, ieUtf8, ieUtf16 };

QByteArray EncodeIniText(const QString& Text, TIniEncoding Encoding = ieDefault);
// A UTF-8 or UTF-16 (either order) byte-order mark selects that encoding;
// otherwise the bytes are ANSI. An odd last byte of UTF-16 is ignored.
QString DecodeIniText(const QByteArray& Data);
// True when every character survives the trip through the ANSI code page.
bool IsAnsiRepresentable(QStringView Text);

// Names the lines can carry back unchanged. A section name (which may be
// empty) holds no line break or "]]" and does not end in "]"; a sub-section
// name (which may be empty) holds no line break or "]" and does not start
// with "["; a key name is not empty and holds no line break or "=".
bool IsValidIniSectionName(QStringView Name);
bool IsValidIniSubSectionName(QStringView Name);
bool IsValidIniKeyName(QStringView Name);

// One key line: the value's length in UTF-16 code units, "=", the name, "=",
// the value, CR LF.
void AppendIniKeyLine(QString& Out, QStringView Name, QStringView Value);
QString IniKeyLine(QStringView Name, QStringView Value);

// Reads a whole text: section headers "[[name]]", sub-section headers
// "[name]", key lines "length=name=value" (the value may span lines) and the
// older "name=value". Lines end at CR LF, LF or CR; a length-prefixed value is
// taken exactly as it stands in the text. OnKey receives every key with the
// section ("<null>" before the first section header) and sub-section it falls
// in; OnLine, when set, is called once per line read.
inline const QString kIniDefaultSection = QStringLiteral("<null>");
using TIniKeyHandler = std::function<void(const QString& Section, const QString& SubSection,
                                          const QString& Name, const QString& Value)>;
void ParseIniText(QStringView Text, const TIniKeyHandler& OnKey, const std::function<void()>& OnLine = {});

// The store's file access, on the machine by Windows path: whole files read,
// and written through a temporary file in the same folder that then replaces
// the old one. Error receives the platform's error code on failure.
bool IniReadFile(const QString& FileName, QByteArray& Data, DWORD* Error = nullptr);
bool IniWriteFileAtomic(const QString& FileName, const QByteArray& Data, DWORD* Error = nullptr);
