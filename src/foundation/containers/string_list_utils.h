#pragma once
// Searching, counting, joining and de-duplicating the lines of any string
// list. Indexes are 0-based line numbers, -1 for "none". The long loops pump
// the message loop now and then (SmartUpdate) so that windows stay responsive.
#include <QString>

#include "platform/string_list.h"

// The lines with Separator between them; "" for no list.
QString StringListToString(const TStringList* List, const QString& Separator);
// Deletes the lines that are empty once spaces and control characters are trimmed.
void StringListDeleteEmptyLines(TStringList* List);
// Deletes the lines that are exactly empty.
void StringList_DeleteEmptyLines(TStringList* List);
// First line other than IgnoreIndex equal to Text (A-Z folded); -1 if none.
int StringListCompare(const TStringList* List, const QString& Text, int IgnoreIndex = -1);
// As StringListCompare, slashes and backslashes at the ends of either not counted.
int StringListDirCompare(const TStringList* List, const QString& Text, int IgnoreIndex = -1);
// First line other than SkipLine that contains Text; -1 if none.
int StringListFastPosEx(const TStringList* List, const QString& Text, bool CaseSensitive = false,
                        int SkipLine = -1);
int StringListFastPos(const TStringList* List, const QString& Text, bool CaseSensitive = false,
                      int SkipLine = -1);
// First non-empty line that occurs inside Text; -1 if none.
int StringListFastPosRev(const TStringList* List, const QString& Text, bool CaseSensitive = false);
// Lines containing Text (PartialMatch) or equal to it, A-Z folded.
int StringListCount(const TStringList* List, const QString& Text, bool PartialMatch);
// Sorts the list and removes the later copies of lines equal in lower case.
void StringList_DeleteDupes(TStringList* List);
// Removes lines equal ignoring case to an earlier line; the order stays.
void StringList_DeleteDupesNoSort(TStringList* List);
