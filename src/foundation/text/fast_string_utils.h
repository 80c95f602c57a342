#pragma once
// Text primitives of the hot loops: equality and search that fold only the
// letters A-Z, trimming, cutting at a separator, and the Murmur2 hash. Stateless;
// any thread may call them. Positions are 1-based, 0 means not found.
#include <QString>
#include <QStringView>

// A-Z and a-z onto A-Z; every other code unit as it is.
constexpr char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
constexpr char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Whether every code unit is below 0x80.
bool IsAsciiText(QStringView Text);
// Text.toLower(), the same answer: an ASCII text lowered by A-Z alone (Qt's
// lowering of it), any other by Qt; a text without capitals comes back shared.
QString LowerText(const QString& Text);

// Equal ignoring the case of ASCII letters; ordinal otherwise.
bool StringCompare(QStringView Str1, QStringView Str2);
// Each text prepared first: MenuTrim drops ampersands; BackSlashTrim with DoTrim
// strips spaces, slashes and backslashes at both ends, BackSlashTrim alone the
// slashes and backslashes, DoTrim alone the spaces.
bool StringCompareEx(QStringView Str1, QStringView Str2, bool DoTrim, bool MenuTrim, bool BackSlashTrim);
bool StringCompareExT(QStringView Str1, QStringView Str2);
// Ordinal order with A-Z folded: negative, 0 or positive.
int StringCompareOrder(QStringView Str1, QStringView Str2);

QString TrimSlashesSpacesAmpsAndQuotationMarks(const QString& s);
QString TrimSlashesSpacesAndAmps(const QString& s);
QString TrimSlashesAndSpaces(const QString& s);
QString TrimSlashes(const QString& s);

// First occurrence of Substr in Str at or after Offset (below 1 counts as 1).
// Case-insensitive search folds A-Z only; a character the ANSI code page cannot
// hold matches only itself (never another such character through '?').
int FastPosEx(QStringView Substr, QStringView Str, int Offset = 1, bool CaseSensitive = false);
// Overlapping case-insensitive hits; -1 counts all, N > 0 stops at N + 1 hits,
// 0 or another negative value gives 0.
int FastSubStrCount(QStringView SubStr, QStringView Str, int QuitAfterHits);
// The text up to the first SubStr plus Length(SubStr) + CopyEndOffset characters;
// empty when SubStr is absent.
QString CopyTo(const QString& Source, QStringView SubStr, int CopyEndOffset);
// The text from the position of the first SubStr plus CopyEndOffset; empty when absent.
QString CopyFrom(const QString& Source, QStringView SubStr, int CopyEndOffset);

// MurmurHash2 (32-bit, seed 0x9747B28C) of the ANSI bytes of the text.
quint32 Murmur2Hash(QStringView AString);
quint32 Murmur2HashBytes(const char* Data, int Length);
// A short key for a text, equal for texts that differ only in ASCII case:
// one key character, the hash in hexadecimal and in decimal.
QString CIFNV_Hash32_CaseInsensitive(QStringView s);
