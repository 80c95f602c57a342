#pragma once
// Sorts a results list by one column in the order that suits what the column
// holds. Before a sort it samples the column (at most 10,001 rows) and decides
// whether it holds words, integers, texts with one number, severity words, file
// sizes or dates; the list's custom comparison then applies the rule of that
// kind. The comparisons are plain routines reading Sort_Settings, which every
// StartSort fills, so one sort runs at a time (main thread only).
//
// The sorter's direction is recorded and shown only: the list applies its own
// ascending or descending order.
#include <QString>

#include "components/adv_outlook_list.h"
#include "platform/conversions.h"

enum TSortStyle {
    ssAlphabetic = 0,
    ssNumeric = 1,
    ssAlphaNum = 2,
    ssErrorSev = 3,
    ssSize = 4,
    ssDateTime = 5
};

struct TAdvOutlookListSorter_Settings {
    TSortStyle SortStyle = ssAlphabetic;
    int SortDirection = 1;
    QString DateFormat;
    QString L_NA, L_SevHigh, L_SevMed, L_SevLow, L_SevLowest, L_B, L_KB, L_MB, L_GB;
    // The regional settings read once per sort: the decimal separator of sizes
    // and the locale of the text comparison.
    TFormatSettings FormatSettings;
};

extern TAdvOutlookListSorter_Settings Sort_Settings;

class TAdvOutlookListSorter {
public:
    TAdvOutlookListSorter() = default;

    void SetSortDirection(int Direction) { FSortDirection = Direction; }
    // The direction of the last sort; 0 before the first.
    int GetSortDirection() const { return FLastSortDirection; }
    // An empty format is ignored.
    void SetDateFormat(const QString& DateFormat);
    const QString& DateFormat() const { return FDateFormat; }
    // The row string index of the last sort, -1 before the first.
    int GetLastSortColumn() const { return FLastSortColumn < 0 ? -1 : FLastSortColumn; }
    TSortStyle SortStyle() const { return FSortStyle; }
    void InitalizeSort();
    void EndSort() { FSortDirection = 0; }
    void SetLanguage(const QString& NA, const QString& SevHigh, const QString& SevMed, const QString& SevLow,
                     const QString& SevLowest, const QString& B, const QString& KB, const QString& MB,
                     const QString& GB);

    // Sorts OutlookList by row string SortColumn (list column SortColumn + 1).
    // AutoDirection turns a second sort of the same column into -1; DebugMode
    // shows the kind in the column's caption, as "Name (sort: 1:Alpha)".
    void StartSort(TAdvOutlookList* OutlookList, int SortColumn, bool AutoDirection, bool DebugMode);
    // The kind of column SortColumn's values (rows that pass the filter, no group rows).
    TSortStyle DecideSortStyle(TAdvOutlookList* OutlookList, int SortColumn) const;
    TSortStyle ClassifyValue(const QString& Value) const;

    // The list's custom comparison (OnCustomCompare).
    static void AdvOutlookListSorter_Compare(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2,
                                             int Column, const QString& Value1, const QString& Value2,
                                             int& SortResult);

private:
    TSortStyle FSortStyle = ssAlphabetic;
    int FSortDirection = 1;
    int FLastSortColumn = -9;
    int FLastColumnCount = 0;
    int FLastSortDirection = 0;
    TAdvOutlookList* FOutlookList = nullptr;
    QString FDateFormat = QStringLiteral("DD.MM.YYYY, HH:NN");
    QString L_NA = QStringLiteral("N/A");
    QString L_SevHigh = QStringLiteral("High");
    QString L_SevMed = QStringLiteral("Medium");
    QString L_SevLow = QStringLiteral("Low");
    QString L_SevLowest = QStringLiteral("Lowest");
    QString L_B = QStringLiteral("B");
    QString L_KB = QStringLiteral("KB");
    QString L_MB = QStringLiteral("MB");
    QString L_GB = QStringLiteral("GB");
};

// When the text holds both "<" and ">", every "<...>" and any stray ">" removed.
QString RemoveHtmlTags(const QString& S);
// The whole text converts to a 32-bit integer.
bool IsValidNumber(const QString& S);
// The date and time of a text read by the fields of DateFormat; 0 when it does not read.
TDateTime DateTimeStringToIntegerEx(const QString& DateTime, const QString& DateFormat);

// Below 0, 0 or above 0 as the first sorts before, with or after the second.
int CompareNumeric(qint64 AInt1, qint64 AInt2);
int CompareAlphabetic(const QString& S1, const QString& S2);
int CompareAlphaNum(const QString& S1, const QString& S2);
int CompareErrorSevs(const QString& S1, const QString& S2);
int CompareSize(const QString& S1, const QString& S2);
int CompareDates(const QString& S1, const QString& S2);
