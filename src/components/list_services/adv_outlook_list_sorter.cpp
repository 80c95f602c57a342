/*
 * Sorts an outlook list by one column after guessing from the column's values how they should be
 * compared. StartSort picks the direction, has DecideSortStyle sample the rows and classify each
 * value, copies the outcome into the global Sort_Settings and then tells the list to sort.
 * AdvOutlookListSorter_Compare picks the comparison for the chosen style. The comparison routines
 * take words, units and formats from Sort_Settings, not from the sorter, so it must be filled
 * before they run.
 */
#include "components/adv_outlook_list_sorter.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <array>

#include "components/result_list_iterator.h"

// Shared by all sorters: each StartSort overwrites it. Words given to SetLanguage or a format
// given to SetDateFormat reach the comparisons only with the next StartSort.
TAdvOutlookListSorter_Settings Sort_Settings;

namespace {

// Equal with only A-Z and a-z folded.
bool SameTextAscii(QStringView A, QStringView B) {
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return false;
    }
    return true;
}

bool IsDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

int Sign(int V) {
    return V < 0 ? -1 : V > 0 ? 1 : 0;
}

int CompareValues(double A, double B) {
    return A > B ? 1 : A < B ? -1 : 0;
}

// The text before its first "|".
QString CutAtBar(const QString& S) {
    const qsizetype Bar = S.indexOf(u'|');
    return Bar < 0 ? S : S.left(Bar);
}

// The digits of a run as a number, held at the largest 64-bit value beyond it.
qint64 RunValue(QStringView Digits) {
    qint64 Value = 0;
    for (QChar C : Digits) {
        // Tested before multiplying, so that Value * 10 + 9 still fits. Two runs beyond the limit
        // therefore compare as equal numbers.
        if (Value > (std::numeric_limits<qint64>::max() - 9) / 10) return std::numeric_limits<qint64>::max();
        Value = Value * 10 + (C.unicode() - u'0');
    }
    return Value;
}

int RunValueInt(QStringView Digits) {
    const qint64 Value = RunValue(Digits);
    return Value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(Value);
}

struct TNumberSplit {
    QString Lead;
    qint64 Number = 0;
    QString Rest;
};

// The part before the first run of digits, the run's number and the part after it.
TNumberSplit SplitAtNumber(const QString& S) {
    qsizetype Start = 0;
    while (Start < S.size() && !IsDigit(S[Start])) ++Start;
    // Without digits the whole text is both Lead and Rest, so a comparison can still fall back on
    // Rest. "Disk 12b" splits into "Disk ", 12 and "b".
    if (Start == S.size()) return {S, 0, S};
    qsizetype End = Start;
    while (End < S.size() && IsDigit(S[End])) ++End;
    return {S.left(Start), RunValue(QStringView(S).mid(Start, End - Start)), S.mid(End)};
}

int SeverityRank(const QString& S) {
    if (SameTextAscii(S, Sort_Settings.L_SevLowest)) return 1;
    if (SameTextAscii(S, Sort_Settings.L_SevLow)) return 2;
    if (SameTextAscii(S, Sort_Settings.L_SevMed)) return 3;
    if (SameTextAscii(S, Sort_Settings.L_SevHigh)) return 4;
    // An unknown word ranks below the lowest severity.
    return 0;
}

// Kilobytes of a size text ("12 KB"); 0 when the number does not read.
double SizeInKilobytes(const QString& Text) {
    const QString S = CutAtBar(Text);
    const qsizetype Blank = S.indexOf(u' ');
    double Value = 0;
    // Up to 15 digits fit a double without rounding. Other numbers go through the locale's format
    // settings.
    if (Blank > 0 && Blank <= 15 && std::all_of(S.cbegin(), S.cbegin() + Blank, IsDigit))
        Value =
            double(RunValue(QStringView(S).left(Blank)));  // plain digits, read exactly without the locale
    else if (Blank < 0 || !TryStrToFloat(S.left(Blank), Value, Sort_Settings.FormatSettings))
        Value = 0;
    // The result is in kilobytes: "3 MB" gives 3072, and text without a larger unit is taken as
    // bytes, so "512 B" gives 0.5. Empty unit words are skipped because every text contains the
    // empty string.
    if (!Sort_Settings.L_GB.isEmpty() && S.contains(Sort_Settings.L_GB)) return Value * 1048576;
    if (!Sort_Settings.L_MB.isEmpty() && S.contains(Sort_Settings.L_MB)) return Value * 1024;
    if (!Sort_Settings.L_KB.isEmpty() && S.contains(Sort_Settings.L_KB)) return Value;
    return Value / 1024;
}

// Indexed by the TSortStyle value, so the order must match that enumeration. The bracket closes
// the one opened in StartSort, as in "(sort: 1:Num)".
const char* const kStyleNames[] = {"Alpha)", "Num)", "AlphaNum)", "ErrSev)", "FileSize)", "DateTime)"};

}  // namespace

// ---- Plain routines

QString RemoveHtmlTags(const QString& S) {
    // Text lacking either sign is returned whole, so "5 > 3" survives. Otherwise a stray ">" is
    // dropped, and an unclosed "<" swallows the rest.
    if (!S.contains(u'<') || !S.contains(u'>')) return S;
    QString Result;
    Result.reserve(S.size());
    bool InTag = false;
    for (QChar C : S) {
        if (InTag) {
            if (C == u'>') InTag = false;
        } else if (C == u'<') {
            InTag = true;
        } else if (C != u'>') {
            Result += C;
        }
    }
    return Result;
}

bool IsValidNumber(const QString& S) {
    int Value = 0;
    return TryStrToInt(S, Value);
}

TDateTime DateTimeStringToIntegerEx(const QString& DateTime, const QString& DateFormat) {
    if (DateTime.isEmpty() || DateTime == Sort_Settings.L_NA || DateFormat.isEmpty()) return 0;
    QString Format = DateFormat.toLower();
    const qsizetype FirstMonth = Format.indexOf(QStringLiteral("mm"));
    if (FirstMonth >= 0 && Format.indexOf(QStringLiteral("mm"), FirstMonth + 2) >= 0) {
        // The "mm" after the hours are minutes.
        const qsizetype Hours = Format.indexOf(QStringLiteral("hh"));
        // Turns "dd.mm.yy hh:mm" into "dd.mm.yy hh:nn", so the letter alone tells minutes from
        // months in the switch below.
        qsizetype M = Format.indexOf(u'm', Hours < 0 ? 0 : Hours);
        while (M >= 0 && M < Format.size() && Format[M] == u'm') Format[M++] = u'n';
    }
    const QString Text = DateTime + u'.';
    Format += u'.';

    int Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0, Second = 0;
    QChar Pending;
    int Field = 0;
    qsizetype FieldStart = 0;  // just after the Field-th non-digit of the text
    // A letter in the format names the field, and the next non-letter stores it; the added "."
    // closes the last one. With "dd.mm.yy hh:nn." the text "05.03.24 14:07." yields day 5, month
    // 3, year 24, hour 14 and minute 7.
    for (QChar F : Format) {
        if (F.toLower() != F.toUpper()) {
            Pending = F;
            continue;
        }
        ++Field;
        qsizetype Pos = FieldStart;
        while (Pos < Text.size() && !IsDigit(Text[Pos])) ++Pos;
        qsizetype End = Pos;
        while (End < Text.size() && IsDigit(Text[End])) ++End;
        // The next field starts after the next non-digit from here.
        qsizetype Next = FieldStart;
        while (Next < Text.size() && IsDigit(Text[Next])) ++Next;
        FieldStart = Next < Text.size() ? Next + 1 : Text.size();
        // A field without digits stores nothing. For a format ending in " am" the pending letter
        // is "m", but "PM" in the text holds no digits, so the month is kept.
        if (Pending.isNull() || End == Pos) continue;
        const int Value = RunValueInt(QStringView(Text).mid(Pos, End - Pos));
        switch (Pending.unicode()) {
            case u'd':
                Day = Value;
                break;
            case u'm':
                Month = Value;
                break;
            case u'y':
                Year = Value;
                break;
            case u'h':
                Hour = Value;
                break;
            case u'n':
                Minute = Value;
                break;
            case u's':
                Second = Value;
                break;
            default:
                break;
        }
        Pending = QChar();
    }
    // Short years get a century: 24 becomes 2024 and 98 becomes 1998. A format with no year field
    // leaves 0, which becomes 2000.
    if (Year >= 0 && Year <= 29)
        Year += 2000;
    else if (Year >= 31 && Year <= 999)
        Year += 1900;
    // 3 PM becomes 15, while 12 PM stays 12.
    if (DateTime.contains(QStringLiteral("PM")) && Hour < 12) Hour += 12;
    if (Year < 1800 || Year > 2100 || Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour < 0 ||
        Hour > 24 || Minute < 0 || Minute > 60 || Second < 0 || Second > 60)
        return 0;
    const QDate Date(Year, Month, Day);
    const QTime Time(Hour, Minute, Second);
    // The ranges above are loose; these checks turn away 31 February or hour 24. The result 0
    // makes unreadable dates equal to each other.
    if (!Date.isValid() || !Time.isValid()) return 0;
    // In UTC, so that no clock change moves the time.
    return DateTimeFromQt(QDateTime(Date, Time, Qt::UTC));
}

int CompareNumeric(qint64 AInt1, qint64 AInt2) {
    return AInt1 > AInt2 ? 1 : AInt1 < AInt2 ? -1 : 0;
}

int CompareAlphabetic(const QString& S1, const QString& S2) {
    const QString A = RemoveHtmlTags(S1), B = RemoveHtmlTags(S2);
    if (!A.isEmpty() && !B.isEmpty()) {
        // Text starting with "[" goes ahead of other text, unless one side is empty; then the
        // plain comparison decides.
        const bool BracketA = A.startsWith(u'['), BracketB = B.startsWith(u'[');
        if (BracketA != BracketB) return BracketA ? -1 : 1;
    }
    return Sign(AnsiCompareStr(A, B, Sort_Settings.FormatSettings));
}

int CompareAlphaNum(const QString& S1, const QString& S2) {
    const QString A = RemoveHtmlTags(S1), B = RemoveHtmlTags(S2);
    const TNumberSplit SA = SplitAtNumber(A), SB = SplitAtNumber(B);
    if ((SA.Lead.isEmpty() && SB.Lead.isEmpty() && SA.Number == 0 && SB.Number == 0) ||
        !SameTextAscii(SA.Lead, SB.Lead))
        return CompareAlphabetic(A, B);
    // Equal leads, ignoring ASCII case, let the numbers decide, so "Disk 9" precedes "Disk 10".
    // Leading zeros do not count: "Disk 07" and "Disk 7" go on to compare what follows the number.
    if (SA.Number != SB.Number) return CompareNumeric(SA.Number, SB.Number);
    return CompareAlphabetic(SA.Rest, SB.Rest);
}

int CompareErrorSevs(const QString& S1, const QString& S2) {
    return CompareNumeric(SeverityRank(CutAtBar(RemoveHtmlTags(S1))),
                          SeverityRank(CutAtBar(RemoveHtmlTags(S2))));
}

int CompareSize(const QString& S1, const QString& S2) {
    return CompareValues(SizeInKilobytes(S1), SizeInKilobytes(S2));
}

int CompareDates(const QString& S1, const QString& S2) {
    if (Sort_Settings.DateFormat.isEmpty()) return 0;
    const TDateTime A = DateTimeStringToIntegerEx(CutAtBar(RemoveHtmlTags(S1)), Sort_Settings.DateFormat);
    const TDateTime B = DateTimeStringToIntegerEx(CutAtBar(RemoveHtmlTags(S2)), Sort_Settings.DateFormat);
    return CompareValues(A, B);
}

// ---- The sorter

void TAdvOutlookListSorter::SetDateFormat(const QString& DateFormat) {
    if (!DateFormat.isEmpty()) FDateFormat = DateFormat;
}

void TAdvOutlookListSorter::InitalizeSort() {
    FOutlookList = nullptr;
    // StartSort accepts columns from -1 up, so -9 matches none and the next automatic direction is
    // 1.
    FLastSortColumn = -9;
    FLastSortDirection = 0;
    FSortDirection = 1;
}

void TAdvOutlookListSorter::SetLanguage(const QString& NA, const QString& SevHigh, const QString& SevMed,
                                        const QString& SevLow, const QString& SevLowest, const QString& B,
                                        const QString& KB, const QString& MB, const QString& GB) {
    L_NA = NA;
    L_SevHigh = SevHigh;
    L_SevMed = SevMed;
    L_SevLow = SevLow;
    L_SevLowest = SevLowest;
    L_B = B;
    L_KB = KB;
    L_MB = MB;
    L_GB = GB;
}

TSortStyle TAdvOutlookListSorter::ClassifyValue(const QString& Value) const {
    const QString S = RemoveHtmlTags(Value);
    for (const QString* Word : {&L_SevHigh, &L_SevMed, &L_SevLow, &L_SevLowest})
        if (SameTextAscii(S, *Word)) return ssErrorSev;

    qsizetype FormatLength = FDateFormat.size();
    if (FDateFormat.contains(QStringLiteral("am")) || FDateFormat.contains(QStringLiteral("AM")))
        FormatLength -= 3;
    // Only the separators' places are compared: for "dd.mm.yyyy", "05.03.2024" fits and
    // "05/03/2024" does not. Since FormatLength never exceeds the format's size, FDateFormat[i]
    // stays in range.
    if (S.size() == FormatLength) {
        static const QString kSeparators = QStringLiteral(".:,/\\");
        bool Shape = true;
        for (qsizetype i = 0; Shape && i < S.size(); ++i)
            for (QChar Sep : kSeparators)
                if ((S[i] == Sep) != (FDateFormat[i] == Sep)) {
                    Shape = false;
                    break;
                }
        if (Shape) return ssDateTime;
    }

    int Runs = 0;
    for (qsizetype i = 0; i < S.size(); ++i)
        if (IsDigit(S[i]) && (i == 0 || !IsDigit(S[i - 1]))) ++Runs;
    if (Runs == 0) return ssAlphabetic;
    if (IsValidNumber(S)) return ssNumeric;

    if (S.size() <= 10) {
        for (const QString* Unit : {&L_B, &L_KB, &L_MB, &L_GB}) {
            const qsizetype At = Unit->isEmpty() ? -1 : S.indexOf(*Unit);
            if (At < 0) continue;
            // Looks for a digit in the two characters that end one short of the unit, leaving room
            // for a blank: with "KB" found at 3 in "12 KB", these are "12".
            const qsizetype From = At - 3 < 0 ? 0 : At - 3;
            const QStringView Before = QStringView(S).mid(From, 2);
            for (QChar C : Before)
                if (IsDigit(C)) return ssSize;
        }
    }
    // "Disk 12" has one run of digits and sorts by its number; "1.2.3" has three and is treated as
    // plain text.
    return Runs == 1 ? ssAlphaNum : ssAlphabetic;
}

TSortStyle TAdvOutlookListSorter::DecideSortStyle(TAdvOutlookList* OutlookList, int SortColumn) const {
    if (!OutlookList) return ssAlphabetic;
    std::array<int, 6> Counts{};
    int Counted = 0;
    TResultListIterator Iterator(OutlookList);
    Iterator.StartIteration(false, nullptr);
    int Taken = 0;
    while (Taken < 10001 && Iterator.GetNextItemEx(false, true, false)) {
        ++Taken;
        const QString Value = Iterator.GetItemsData(SortColumn);
        // Empty and not-available values carry no hint of the style, so they do not weigh in the
        // tenth computed below.
        if (Value.isEmpty() || SameTextAscii(Value, L_NA)) continue;
        ++Counts[std::size_t(ClassifyValue(Value))];
        ++Counted;
    }
    Iterator.StopIteration();

    std::size_t Best = 0;
    // On a tie the style with the lower value wins, as it does when nothing was counted.
    for (std::size_t i = 1; i < Counts.size(); ++i)
        if (Counts[i] > Counts[Best]) Best = i;
    // About a tenth of the counted values, by integer division: 100 give 10, so 11 plain texts
    // turn a numeric column alphabetic. Below 10 values the limit is 0 and a single one is enough.
    const int Limit = (Counted / 5) / 2;
    const int Alpha = Counts[ssAlphabetic], Numeric = Counts[ssNumeric];
    if (Best == ssNumeric && Alpha > Limit) return ssAlphabetic;
    if (Best == ssAlphaNum && (Alpha > Limit || Numeric > Limit)) return ssAlphabetic;
    return TSortStyle(Best);
}

void TAdvOutlookListSorter::StartSort(TAdvOutlookList* OutlookList, int SortColumn, bool AutoDirection,
                                      bool DebugMode) {
    if (!OutlookList) return;
    TAdvOutlookColumns& Columns = OutlookList->Columns();
    const int ColumnCount = Columns.Count();
    // SortColumn is one less than the index in Columns, so -1 means the first column; the last
    // valid value is ColumnCount - 2.
    if (ColumnCount == 0 || SortColumn + 1 < 0 || SortColumn + 1 >= ColumnCount) return;

    // Starting the same column of the same list again turns 1 into -1, and a third start gives 1.
    // This must be worked out before the remembered values are overwritten below.
    if (AutoDirection)
        FSortDirection = OutlookList == FOutlookList && ColumnCount == FLastColumnCount &&
                                 SortColumn == FLastSortColumn && FLastSortDirection == 1
                             ? -1
                             : 1;
    if (FSortDirection != 1 && FSortDirection != -1) FSortDirection = 1;
    FLastColumnCount = ColumnCount;
    FOutlookList = OutlookList;
    FLastSortColumn = SortColumn;
    FLastSortDirection = FSortDirection;

    FSortStyle = DecideSortStyle(OutlookList, SortColumn);

    if (DebugMode) {
        // Every column loses its old mark first, so marks neither pile up nor stay on a column
        // sorted earlier.
        for (int i = 0; i < ColumnCount; ++i) {
            TAdvOutlookColumn* Column = Columns.Items(i);
            const qsizetype At = Column->Caption().indexOf(QStringLiteral("(sort"), 0, Qt::CaseInsensitive);
            if (At >= 0) Column->SetCaption(Column->Caption().left(At));
        }
        TAdvOutlookColumn* Sorted = Columns.Items(SortColumn + 1);
        Sorted->SetCaption(Sorted->Caption().trimmed() + QStringLiteral(" (sort: ") +
                           (FSortDirection > 0 ? QStringLiteral("1:") : QStringLiteral("-1:")) +
                           QLatin1String(kStyleNames[FSortStyle]));
    }

    Sort_Settings.SortStyle = FSortStyle;
    Sort_Settings.SortDirection = FSortDirection;
    Sort_Settings.DateFormat = FDateFormat;
    Sort_Settings.L_NA = L_NA;
    Sort_Settings.L_SevHigh = L_SevHigh;
    Sort_Settings.L_SevMed = L_SevMed;
    Sort_Settings.L_SevLow = L_SevLow;
    Sort_Settings.L_SevLowest = L_SevLowest;
    Sort_Settings.L_B = L_B;
    Sort_Settings.L_KB = L_KB;
    Sort_Settings.L_MB = L_MB;
    Sort_Settings.L_GB = L_GB;
    Sort_Settings.FormatSettings = GetFormatSettings();

    // The list sorts once, with both settings in place, rather than on each change.
    TSortSettings& Settings = OutlookList->SortSettings();
    const bool WasEnabled = Settings.Enabled;
    Settings.Enabled = false;
    Settings.SetColumn(SortColumn + 1);
    Settings.SetSortGroups(OutlookList->GetGroupCount() > 0);
    Settings.Enabled = WasEnabled;
    OutlookList->Sort();
}

void TAdvOutlookListSorter::AdvOutlookListSorter_Compare(TAdvOutlookList* /*Sender*/, POGLItem Item1,
                                                         POGLItem Item2, int /*Column*/,
                                                         const QString& Value1, const QString& Value2,
                                                         int& SortResult) {
    // A missing item compares as equal to whatever it meets.
    if (!Item1 || !Item2) {
        SortResult = 0;
        return;
    }
    switch (Sort_Settings.SortStyle) {
        case ssAlphabetic:
            SortResult = CompareAlphabetic(Value1, Value2);
            break;
        case ssNumeric: {
            int A = 0, B = 0;
            // A numeric column may still hold a few other values, up to the limit in
            // DecideSortStyle; a pair in which either side is not an integer is compared as text
            // with a number.
            SortResult = TryStrToInt(Value1, A) && TryStrToInt(Value2, B) ? CompareNumeric(A, B)
                                                                          : CompareAlphaNum(Value1, Value2);
            break;
        }
        case ssAlphaNum:
            SortResult = CompareAlphaNum(Value1, Value2);
            break;
        case ssErrorSev:
            SortResult = CompareErrorSevs(Value1, Value2);
            break;
        case ssSize:
            SortResult = CompareSize(Value1, Value2);
            break;
        case ssDateTime:
            SortResult = CompareDates(Value1, Value2);
            break;
    }
}
