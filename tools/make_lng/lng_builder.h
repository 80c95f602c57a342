#pragma once
// Builds the program's "English.lng" from its readable source, English.txt:
// the texts as they stand, the window captions under the item codes the
// translator computes from each control's kind and name. The result is UTF-8
// with a byte-order mark and CR LF line ends, padded to FileSize bytes.
#include <QByteArray>
#include <QString>

constexpr qint64 kLanguageFilePaddedSize = 140000;

// False with Error ("file:line: what") for a line that cannot be used: text
// before the first section, a line without "=", a duplicate key or section,
// an unknown kind, a text holding "//", the first three sections not being
// Header, TranslationInfo and Special, a header beyond the first 2,000
// bytes, or a result larger than a language file may be.
bool BuildLanguageFile(const QString& Source, const QString& SourceName, QByteArray& Out, QString& Error);
// The type code of a kind word of the source ("button" -> "7"); empty for an unknown word.
QString KindTypeCode(const QString& Kind);
