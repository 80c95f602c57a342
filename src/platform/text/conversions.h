#pragma once
// The run time's conversions between text and numbers, dates and times, and
// its locale-aware comparisons, with the formats of the user's regional
// settings: the machine's HKCU\Control Panel\International ("sDecimal",
// "sThousand", "sDate", "sTime", "sShortDate", "sLongDate", "sShortTime",
// "sTimeFormat", "s1159", "s2359", "LocaleName"), English (US) for every value
// it lacks and without a machine.
#include <QDateTime>
#include <QString>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm tt");
    QString LongTimeFormat = QStringLiteral("h:mm:ss tt");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QString LocaleName = QStringLiteral("en-US");
    bool operator==(const TFormatSettings&) const = default;
};

// Read from the current machine's registry on every call.
TFormatSettings GetFormatSettings();

// Optional blanks before, a sign, decimal digits or hexadecimal ones after
// "$" or "0x"; nothing after; within the type's range.
bool TryStrToInt(const QString& S, int& Value);
bool TryStrToInt64(const QString& S, qint64& Value);
int StrToIntDef(const QString& S, int Default);

// Blanks around, a sign, digits with the decimal separator, an exponent; no
// thousands separators.
bool TryStrToFloat(const QString& S, double& Value);
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings);
// The general form of up to 15 significant digits: fixed-point while the
// number has at most 15 digits before the point and is not below 0.00001,
// otherwise scientific ("1E20", "1.5E-7").
QString FloatToStr(double Value);
QString FloatToStr(double Value, const TFormatSettings& Settings);

// Dates are numbers separated by the date separator, in the order of the
// short date format (day, month and year; month and day without a year take
// the current year of the platform clock; a two-digit year lies within 50
// years of it). Times are hours, minutes, seconds and milliseconds separated by
// the time separator, with an optional AM/PM mark before or after.
bool TryStrToDate(const QString& S, TDateTime& Value);
bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& Settings);
bool TryStrToTime(const QString& S, TDateTime& Value);
bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings);
// A date with an optional time after it, or a time alone.
bool TryStrToDateTime(const QString& S, TDateTime& Value);
bool TryStrToDateTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings);

// The short date, the long time, and both (the time left out at midnight).
QString DateToStr(TDateTime Value);
QString DateToStr(TDateTime Value, const TFormatSettings& Settings);
QString TimeToStr(TDateTime Value);
QString TimeToStr(TDateTime Value, const TFormatSettings& Settings);
QString DateTimeToStr(TDateTime Value);
QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings);
// A Windows date or time picture ("dd.MM.yyyy", "h:mm:ss tt"; text in single
// quotes as it stands) applied to Value.
QString FormatWindowsPicture(const QString& Picture, TDateTime Value, const TFormatSettings& Settings);
// The run time's date and time format, letters in either case: d dd (day),
// ddd dddd (day name), ddddd dddddd (short and long date), m mm (month; minutes
// right after an hour), mmm mmmm (month name), yy yyyy, h hh, n nn, s ss, z zzz,
// t tt (short and long time), c (short date and long time, the time left out
// at midnight), am/pm a/p ampm (12-hour clock), "/" and ":" (the separators),
// text in double or single quotes as it stands. An empty format is "c". False
// for a quote left open.
bool TryFormatDateTime(const QString& Format, TDateTime Value, QString& Result);
bool TryFormatDateTime(const QString& Format, TDateTime Value, QString& Result,
                       const TFormatSettings& Settings);
QString FormatDateTime(const QString& Format, TDateTime Value);
QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings);

TDateTime DateTimeFromQt(const QDateTime& Value);
QDateTime DateTimeToQt(TDateTime Value);
// The platform clock's present moment, in local time.
TDateTime Now();

// The user's locale-aware comparison (QCollator of the locale), below, equal
// to or above 0: with letter case, and without it.
int AnsiCompareStr(const QString& S1, const QString& S2);
int AnsiCompareStr(const QString& S1, const QString& S2, const TFormatSettings& Settings);
int AnsiCompareText(const QString& S1, const QString& S2);
int AnsiCompareText(const QString& S1, const QString& S2, const TFormatSettings& Settings);
