#pragma once
// Small text routines shared by the engines and the windows: character tests,
// counting, cleaning, splitting into word lists, paths and environment
// variables, registry paths for display, user-typed folder and word lists,
// message templates and a text-width estimate. Stateless; positions are
// 1-based with 0 for "not found", and searches fold only the letters A-Z.
// A routine that returns a list returns a new unsorted list the caller owns.
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>

#include "foundation/fast_string_list.h"

class QFont;
class QPainter;
class QPlainTextEdit;

// Strip the characters up to U+0020 (space and control characters).
QString Trim(QStringView S);
QString TrimLeft(QStringView S);
QString TrimRight(QStringView S);

// A character with a case: its lower and upper forms differ.
bool IsLetter(QChar Data);
bool IsText(QStringView Data);
// Only A-Z and a-z are looked at.
bool IsUpperCase(QStringView Data);
bool IsLowerCase(QStringView Data);
// Digits, at most one '-' and at most one '.' or ',' in all; "" is a number.
bool IsNumber(QStringView Data);
bool IsValidEmailAddress(QStringView Text);

// Non-overlapping hits; counting ends at BreakAfter, but the first hit always counts.
int CharCount(QStringView SubStr, QStringView Str, bool CaseSensitive, int BreakAfter);
int CharCount(QStringView SubStr, QStringView Str, int BreakAfter);
// Position of the N-th hit, overlapping hits counted.
int PosToNth(QStringView Substr, QStringView S, int N);
// Position of the last character of Str that is one of the characters of SubStr.
int LastCharPos(QStringView SubStr, QStringView Str);

// RemoveAllNonASCII keeps U+0020-U+007E and U+0080-U+00A5 but U+0099; else
// OnlyZero drops U+0000; else U+0000, tab, LF and CR go. Trimmed afterwards.
QString SuperTrim(const QString& Line, bool OnlyZero, bool RemoveAllNonASCII);
// Removes the quotation marks around a file name; a switch after it stays.
QString TrimFilenameQuotations(const QString& Line);
// Drops one trailing backslash.
QString RemoveTrailingBackslash(const QString& Data);
// Appends c unless Text is empty or already ends with it.
void InsertAsLastCharacter(QString& Text, QChar c);
QString FormatMenuItem(const QString& Name);
// Latin-1 letter entities, "#269;", "<br>" line breaks; backslashes are dropped.
QString HTMLDecode(const QString& Line);

// Splitters: empty pieces are never added.
std::unique_ptr<TFastStringList> ListToStringList2(const QString& Data, bool DoTrim);
std::unique_ptr<TFastStringList> ListToStringList4(const QString& Data, const QString& Separator,
                                                   bool DoTrim);
// The characters ListToStringList3 splits words at.
inline bool IsWordBreak(QChar c) {
    switch (c.unicode()) {
        case u' ':
        case u'&':
        case u',':
        case u'-':
        case u'.':
        case u'/':
        case u'\\':
        case u'_':
            return true;
        default:
            return false;
    }
}

// Words broken at space & , - . / \ _ ; AlphaNumOnly keeps only words with a cased letter.
std::unique_ptr<TFastStringList> ListToStringList3(const QString& Data, bool DoTrim, bool AlphaNumOnly,
                                                   bool IncludeBreakChars);
// As ListToStringList3, but every character other than A-Z and a-z breaks.
std::unique_ptr<TFastStringList> ListToStringList3ex(const QString& Data, bool DoTrim, bool AlphaNumOnly,
                                                     bool IncludeBreakChars);
// The drive (text before the first ":\"), then each folder and the file name.
std::unique_ptr<TFastStringList> SplitFilepathToStringList(const QString& Filename);
// The initials of two or more space-separated words; "" for fewer.
QString AbbreviateString(const QString& Data);

// The parent folder with its trailing backslash; "" when there is none.
QString UpOneDir(const QString& Dir);
QString ExtractTopDir(const QString& Dir);
// The folder part of a file name, up to and with its last "\" or ":"; the
// name after it.
QString ExtractFilePath(const QString& Filename);
QString ExtractFileName(const QString& Filename);
QString ExtractFileNameNoExt(const QString& Filename);
// The extension of the file name with its full stop: the text from the name's
// last full stop on; empty when the name has none.
QString ExtractFileExt(const QString& Filename);
// The machine's expansion of %variables%, trimmed; "" when it fails.
QString ExpandEnvironmentString(const QString& strValue);
// Expands each pair of percent signs on its own (at most 100 pairs).
QString ExpandEnvironmentStringEx(const QString& Filepath);
// "HKEY_LOCAL_MACHINE\SOFTWARE\..." as "HKLM\Soft\...\"; RootOnly shortens the root only.
QString AbbreviateRegPath(const QString& Path, bool RootOnly);

// Folder lists typed by the user: no empty lines, no duplicates (the first
// spelling stays), lines trimmed, a bare drive "C:" becomes "C:\".
void DirListFilter(TStringList* Dirs);
void DirListFilter(QPlainTextEdit* memCustDirs);
void IgnoreListFilter(QPlainTextEdit* IgnoreWords);
// DirListFilter, then lines longer than a positive MaxLength are dropped.
void SearchWordsFilter(QPlainTextEdit* SearchWords, int MaxLength);

// Fills "{1}", "{2}", ...; a template missing one of them gives a coded error text.
QString InsertData(const QString& Data, const QStringList& iData);
QString InsertData(const QString& Data, const QString& iData);
// Always "True" or "False".
QString BoolToStr(bool input);
// The value after "Name=" in Data (A-Z folded), up to the first CR LF.
QString ReadNameValuePair(const QString& Name, const QString& Data, const QString& DefaultValue);

// Width estimate in pixels of the trimmed text from a fixed table.
int StringLength(const QString& Text);
// 0 without a canvas; the painter's font metrics otherwise.
int StringLengthEx(QPainter* Canvas, const QString& Text);
int StringHeightEx(QPainter* Canvas, const QString& Text, const QFont* Font = nullptr);
