#pragma once
// Shared handlers that the window layout gives every results list (saved
// column widths, sorting by a header click, the custom comparison) and the
// exception handler of the shut-down. No window object is behind them.
#include <QString>

#include "components/outlook_grouped_list.h"

class QObject;
class TAdvOutlookList;

class TNillForm {
public:
    TNillForm() = delete;

    // Yields the processor and drops the exception.
    static void GlobalExceptionHandler(QObject* Sender, const QString& Message);
    // Stores the list's column widths and writes the settings files.
    static void dAdvOutlookListHeaderResized(QObject* Sender, int SectionIndex, int NewWidth);
    // Sorts by the clicked column and stores the sort column (Column - 1) and
    // direction under "Sort" / the list's identifier.
    static void dAdvOutlookListOnColumnClick(QObject* Sender, int Column);
    static void dAdvOutlookListOnCompare(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                                         const QString& Value1, const QString& Value2, int& SortResult);
};
