/*
 * Turns numbers, dates and times into text and back by the user's regional settings, and compares
 * strings by the user's locale. GetFormatSettings reads those settings from the registry; the
 * overloads without a Settings argument call it each time, so a caller with much to convert should
 * pass its own. Parsing is built from small scanners that move a shared position, and the Try
 * functions for dates then demand that the whole text is used up. Formatting splits a TDateTime
 * with DateTimeParts and walks the picture one run of letters at a time.
 */
#include "platform/conversions.h"

#include <QCollator>
#include <QLocale>
#include <cmath>
#include <limits>
#include <map>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/registry_api.h"
#include "platform/time_zone.h"

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// The calendar day and the time of day a date-time names, as written: no
// zone is asked (building a local QDateTime asks the host's zone, slowly and
// under a process-wide lock, and moves a time its own clock change skips).
void DateTimeParts(TDateTime Value, QDate& Date, QTime& Time) {
    // Truncates toward zero, and the fraction counts forward within the day even before day zero:
    // -1.25 is day -1, 29 December 1899, at 06:00.
    const double days = std::trunc(Value);
    const double fraction = std::fabs(Value - days);
    qint64 ms = qint64(std::llround(fraction * kMsPerDay));
    qint64 wholeDays = qint64(days);
    // Rounding can fill the whole day: 0.999999999999 gives 86400000 ms, which becomes midnight of
    // the next day, or of the day before for a negative value. QTime could not hold it.
    if (ms >= qint64(kMsPerDay)) {
        ms -= qint64(kMsPerDay);
        wholeDays += Value < 0 ? -1 : 1;
    }
    Date = kDayZero.addDays(wholeDays);
    Time = QTime::fromMSecsSinceStartOfDay(int(ms));
}

bool ReadText(HKEY Key, const QString& Name, QString& Text) {
    char16_t buffer[128] = {};
    // One unit is kept back, so the zeroed buffer still ends the text when the stored value has no
    // closing zero.
    DWORD size = sizeof(buffer) - sizeof(char16_t), type = 0;
    if (RegQueryValueExW(Key, Name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    Text = QString::fromUtf16(buffer);
    return true;
}

void ReadChar(HKEY Key, const QString& Name, QChar& Char) {
    QString text;
    // A missing or empty value leaves Char as the caller set it, which is how the defaults
    // survive.
    if (ReadText(Key, Name, text) && !text.isEmpty()) Char = text[0];
}

void ReadString(HKEY Key, const QString& Name, QString& String, bool AllowEmpty = false) {
    QString text;
    // AllowEmpty is for the AM and PM marks, where an empty text is a real setting; an empty
    // format would leave nothing to print.
    if (ReadText(Key, Name, text) && (AllowEmpty || !text.isEmpty())) String = text;
}

bool IsBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

// The digits of a number; false when there are none or it passes Limit.
bool ScanDigits(const QString& S, qsizetype& Pos, quint64 Limit, quint64& Value, int* Length = nullptr) {
    const qsizetype start = Pos;
    Value = 0;
    while (Pos < S.size() && S[Pos] >= u'0' && S[Pos] <= u'9') {
        Value = Value * 10 + quint64(S[Pos].unicode() - u'0');
        if (Value > Limit) return false;
        ++Pos;
    }
    // The count of digits includes leading zeros; WidenYear needs it to tell "05" from "0005".
    if (Length) *Length = int(Pos - start);
    return Pos > start;
}

void SkipBlanks(const QString& S, qsizetype& Pos) {
    while (Pos < S.size() && IsBlank(S[Pos])) ++Pos;
}

bool ScanChar(const QString& S, qsizetype& Pos, QChar C) {
    // The blanks stay skipped even when C is not found, so a caller that must be able to step back
    // passes a copy of its position.
    SkipBlanks(S, Pos);
    if (Pos < S.size() && S[Pos] == C) {
        ++Pos;
        return true;
    }
    return false;
}

bool ScanWord(const QString& S, qsizetype& Pos, const QString& Word) {
    SkipBlanks(S, Pos);
    // An empty word would match everywhere without using any text, so a locale without AM and PM
    // marks would seem to have one on every time.
    if (Word.isEmpty() || S.mid(Pos, Word.size()).compare(Word, Qt::CaseInsensitive) != 0) return false;
    Pos += Word.size();
    return true;
}

template <typename T>
bool TryStrToInteger(const QString& S, T& Value) {
    qsizetype pos = 0;
    SkipBlanks(S, pos);
    bool negative = false;
    if (pos < S.size() && (S[pos] == u'-' || S[pos] == u'+')) negative = S[pos++] == u'-';
    // For int this is 2147483647, or 2147483648 after a minus sign, because the negative range
    // reaches one further.
    const quint64 limit = quint64(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    quint64 value = 0;
    const bool hex = pos < S.size() && (S[pos] == u'$' || ((S[pos] == u'0') && pos + 1 < S.size() &&
                                                           (S[pos + 1] == u'x' || S[pos + 1] == u'X')));
    if (hex) {
        pos += S[pos] == u'$' ? 1 : 2;
        const qsizetype start = pos;
        for (; pos < S.size(); ++pos) {
            const char16_t c = S[pos].toLower().unicode();
            int digit = -1;
            if (c >= u'0' && c <= u'9') digit = c - u'0';
            if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
            if (digit < 0) break;
            value = value * 16 + quint64(digit);
            // Hexadecimal text may give the full unsigned range, as the run time does.
            if (value > quint64(std::numeric_limits<std::make_unsigned_t<T>>::max())) return false;
        }
        if (pos == start || pos != S.size()) return false;
        // The bits are taken as they stand: for int "$FFFFFFFF" gives -1. Negating the unsigned
        // value avoids signed overflow.
        Value = negative ? T(-std::make_unsigned_t<T>(value)) : T(std::make_unsigned_t<T>(value));
        return true;
    }
    // Blanks are allowed before the number but not after it, as the position must reach the end
    // exactly.
    if (!ScanDigits(S, pos, limit, value) || pos != S.size()) return false;
    // Subtracting one first keeps the lowest value in range: 2147483648 goes through 2147483647 to
    // -2147483648. For "-0" the unsigned wrap gives -1, then 1 - 1 = 0.
    Value = negative ? T(-qint64(value - 1) - 1) : T(value);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day, bool& Ok) {
    const QDate date(Year, Month, Day);
    Ok = date.isValid() && Year >= 1 && Year <= 9999;
    // Whole days from day zero: 1 January 1900 gives 2, and earlier dates than day zero are
    // negative.
    return Ok ? double(kDayZero.daysTo(date)) : 0.0;
}

// The order of day, month and year in a short date format: "DMY", "MDY" or "YMD".
QString DateOrder(const QString& Format) {
    QString order;
    bool quoted = false;
    for (QChar c : Format) {
        // Letters inside quotes are literal text and say nothing about the order.
        if (c == u'\'') quoted = !quoted;
        if (quoted) continue;
        const QChar u = c.toUpper();
        // Each letter counts once, at its first place: "dd.MM.yyyy" gives DMY and "yyyy-MM-dd"
        // gives YMD.
        if ((u == u'D' || u == u'M' || u == u'Y') && !order.contains(u)) order += u;
    }
    if (order == QLatin1String("DMY") || order == QLatin1String("MDY") || order == QLatin1String("YMD"))
        return order;
    // Formats that lack a part or have an unusual order are settled by their first letter; an
    // empty one ends as MDY.
    if (order.startsWith(u'Y')) return QStringLiteral("YMD");
    if (order.startsWith(u'D')) return QStringLiteral("DMY");
    return QStringLiteral("MDY");
}

int CurrentYear() {
    // Taken from the platform clock in the machine's zone, so it can differ from the host's year.
    return DateTimeToQt(Now()).date().year();
}

int WidenYear(int Year, int Digits) {
    if (Digits > 2) return Year;
    const int current = CurrentYear();
    const int threshold = current - 50;
    // Puts the year into the hundred years that start 50 years back. In 2024 the threshold is
    // 1974: 80 becomes 1980, while 30 becomes 1930, which lies before it, and so 2030.
    int year = Year + threshold / 100 * 100;
    if (year < threshold) year += 100;
    return year;
}

bool ScanDate(const QString& S, qsizetype& Pos, TDateTime& Value, const TFormatSettings& Settings) {
    quint64 n[3] = {};
    int digits[3] = {};
    int count = 0;
    SkipBlanks(S, Pos);
    if (!ScanDigits(S, Pos, 99999, n[0], &digits[0])) return false;
    count = 1;
    while (count < 3) {
        // Tried on a copy, so that when no separator follows, Pos still stands right after the
        // last number, where ScanTime can go on.
        qsizetype at = Pos;
        if (!ScanChar(S, at, Settings.DateSeparator)) break;
        SkipBlanks(S, at);
        // A separator must be followed by a number here, so "1.2." is refused although "1.2.2020."
        // is accepted.
        if (!ScanDigits(S, at, 99999, n[count], &digits[count])) return false;
        Pos = at;
        ++count;
    }
    if (count < 2) return false;
    // A trailing separator after a full date is allowed ("1.2.2020.").
    {
        qsizetype at = Pos;
        if (count == 3 && ScanChar(S, at, Settings.DateSeparator)) Pos = at;
    }
    const QString order = DateOrder(Settings.ShortDateFormat);
    int year = 0, month = 0, day = 0, yearDigits = 4;
    // Without a year the current one is used, and YMD reads the two numbers as month and day, as
    // MDY does.
    if (count == 2) {
        year = CurrentYear();
        if (order == QLatin1String("DMY")) {
            day = int(n[0]);
            month = int(n[1]);
        } else {
            month = int(n[0]);
            day = int(n[1]);
        }
    } else if (order == QLatin1String("DMY")) {
        day = int(n[0]), month = int(n[1]), year = int(n[2]), yearDigits = digits[2];
    } else if (order == QLatin1String("YMD")) {
        year = int(n[0]), month = int(n[1]), day = int(n[2]), yearDigits = digits[0];
    } else {
        month = int(n[0]), day = int(n[1]), year = int(n[2]), yearDigits = digits[2];
    }
    // The current year filled in for a two-part date is already complete and must not be widened.
    if (count == 3) year = WidenYear(year, yearDigits);
    bool ok = false;
    // EncodeDate refuses days that do not exist, such as 31 April, and its ok becomes the result.
    Value = EncodeDate(year, month, day, ok);
    return ok;
}

bool ScanTime(const QString& S, qsizetype& Pos, TDateTime& Value, const TFormatSettings& Settings) {
    auto scanMark = [&](int& Mark) {
        const QString marks[] = {Settings.TimeAMString, Settings.TimePMString, QStringLiteral("AM"),
                                 QStringLiteral("PM")};
        for (int i = 0; i < 4; ++i)
            if (ScanWord(S, Pos, marks[i])) {
                // The list alternates AM and PM marks, so the parity gives 0 for AM and 1 for PM.
                // The settings' own marks are tried before the English ones.
                Mark = i % 2;
                return true;
            }
        return false;
    };
    int mark = -1;
    // The mark may stand before the time or after it. When one is found here, a second one after
    // the time is left unread, and the caller's AtEnd test refuses the text.
    scanMark(mark);
    SkipBlanks(S, Pos);
    quint64 hour = 0, minute = 0, second = 0, ms = 0;
    if (!ScanDigits(S, Pos, 9999, hour)) return false;
    // Minutes, seconds and milliseconds are each optional, but a separator must be followed by
    // digits: "5" is 05:00, while "5:" fails.
    if (ScanChar(S, Pos, Settings.TimeSeparator)) {
        SkipBlanks(S, Pos);
        if (!ScanDigits(S, Pos, 9999, minute)) return false;
        if (ScanChar(S, Pos, Settings.TimeSeparator)) {
            SkipBlanks(S, Pos);
            if (!ScanDigits(S, Pos, 9999, second)) return false;
            if (ScanChar(S, Pos, Settings.DecimalSeparator)) {
                SkipBlanks(S, Pos);
                if (!ScanDigits(S, Pos, 9999, ms)) return false;
            }
        }
    }
    if (mark < 0) scanMark(mark);
    if (mark >= 0) {
        // With a mark the hour runs from 1 to 12: 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
        // 13.
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (mark == 1) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59 || ms > 999) return false;
    // The part of a day: 18:00 is 64800000 ms of 86400000, so 0.75.
    Value = double(((hour * 60 + minute) * 60 + second) * 1000 + ms) / kMsPerDay;
    return true;
}

bool AtEnd(const QString& S, qsizetype Pos) {
    // Pos is a copy here, so a caller whose test fails can go on scanning from where it stood.
    SkipBlanks(S, Pos);
    return Pos == S.size();
}

QString TwoDigits(int N) {
    return QStringLiteral("%1").arg(N, 2, 10, QLatin1Char('0'));
}

// A number of a date or time picture: one letter without, two with a leading zero.
QString PictureNumber(int Value, qsizetype Letters) {
    return Letters == 1 ? QString::number(Value) : TwoDigits(Value);
}

// The day or month of one to four letters: number, two digits, short name, long name.
QString DayText(const QDate& Date, qsizetype Letters, const QLocale& Locale) {
    if (Letters <= 2) return PictureNumber(Date.day(), Letters);
    // Qt counts weekdays from 1 for Monday in both calls, so the number needs no shift.
    return Locale.dayName(Date.dayOfWeek(), Letters == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString MonthText(const QDate& Date, qsizetype Letters, const QLocale& Locale) {
    if (Letters <= 2) return PictureNumber(Date.month(), Letters);
    return Locale.monthName(Date.month(), Letters == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
}

// The locale of a name, made once per thread: formatting a date asks for it
// every time.
const QLocale& LocaleNamed(const QString& LocaleName) {
    thread_local std::map<QString, QLocale> locales;
    auto it = locales.find(LocaleName);
    // Map entries do not move when others are added, so the returned reference stays good until
    // the thread ends.
    if (it == locales.end()) it = locales.emplace(LocaleName, QLocale(LocaleName)).first;
    return it->second;
}

const QCollator& Collator(const QString& LocaleName, bool CaseSensitive) {
    thread_local std::map<std::pair<QString, bool>, QCollator> collators;
    // Case sensitivity is part of the key because it is set on the collator itself; one shared
    // collator would have to be switched back and forth.
    const auto key = std::make_pair(LocaleName, CaseSensitive);
    auto it = collators.find(key);
    if (it == collators.end()) {
        QCollator collator{QLocale(LocaleName)};
        collator.setCaseSensitivity(CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        it = collators.emplace(key, collator).first;
    }
    return it->second;
}

int Sign(int N) {
    return N < 0 ? -1 : (N > 0 ? 1 : 0);
}

}  // namespace

TFormatSettings GetFormatSettings() {
    TFormatSettings settings;
    // Without a current machine there is no registry to ask, and the defaults of TFormatSettings
    // stand.
    if (!CurrentMachine()) return settings;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\International"), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return settings;
    // Each value replaces its default only when it could be read, so a partly filled key gives a
    // mixture of both.
    ReadChar(key, QStringLiteral("sDecimal"), settings.DecimalSeparator);
    ReadChar(key, QStringLiteral("sThousand"), settings.ThousandSeparator);
    ReadChar(key, QStringLiteral("sDate"), settings.DateSeparator);
    ReadChar(key, QStringLiteral("sTime"), settings.TimeSeparator);
    ReadString(key, QStringLiteral("sShortDate"), settings.ShortDateFormat);
    ReadString(key, QStringLiteral("sLongDate"), settings.LongDateFormat);
    ReadString(key, QStringLiteral("sShortTime"), settings.ShortTimeFormat);
    ReadString(key, QStringLiteral("sTimeFormat"), settings.LongTimeFormat);
    ReadString(key, QStringLiteral("s1159"), settings.TimeAMString, true);
    ReadString(key, QStringLiteral("s2359"), settings.TimePMString, true);
    ReadString(key, QStringLiteral("LocaleName"), settings.LocaleName);
    RegCloseKey(key);
    return settings;
}

bool TryStrToInt(const QString& S, int& Value) {
    return TryStrToInteger<int>(S, Value);
}

bool TryStrToInt64(const QString& S, qint64& Value) {
    return TryStrToInteger<qint64>(S, Value);
}

int StrToIntDef(const QString& S, int Default) {
    int value = 0;
    return TryStrToInt(S, value) ? value : Default;
}

bool TryStrToFloat(const QString& S, double& Value) {
    return TryStrToFloat(S, Value, GetFormatSettings());
}

bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings) {
    QString text = S.trimmed();
    if (text.isEmpty()) return false;
    if (Settings.DecimalSeparator != u'.') {
        // With another decimal separator a point is refused, not read as one: under a comma "1,5"
        // is 1.5 and "1.5" fails.
        if (text.contains(u'.')) return false;
        text.replace(Settings.DecimalSeparator, u'.');
    }
    // Only a sign, digits, one point and an exponent: no thousands separators,
    // no "inf" or "nan".
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E'))
            return false;
    bool ok = false;
    // Read in the C locale, because the text now has a point whatever the settings say.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) return false;
    Value = value;
    return true;
}

QString FloatToStr(double Value) {
    return FloatToStr(Value, GetFormatSettings());
}

QString FloatToStr(double Value, const TFormatSettings& Settings) {
    if (!std::isfinite(Value))
        return std::isnan(Value) ? QStringLiteral("NAN")
               : Value > 0       ? QStringLiteral("INF")
                                 : QStringLiteral("-INF");
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
    QString text = QString::number(Value, 'g', 15);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        // Qt writes "1e+20" and "1.5e-07"; the run time "1E20" and "1.5E-7".
        const QString mantissa = text.left(e);
        const int exponent = text.mid(e + 1).toInt();
        const double magnitude = std::fabs(Value);
        // Qt turns to an exponent below 0.0001, but this output keeps plain digits down to
        // 0.00001.
        if (magnitude >= 0.00001 && magnitude < 1e15) {
            // The number of decimals keeps 15 significant digits: 0.00001234 has a floored
            // logarithm of -5, so 19 decimals, and without the closing zeros it is "0.00001234".
            // The maximum with 0 covers values so near 1e15 that the logarithm rounds up to 15.
            text = QString::number(Value, 'f', std::max(0, 14 - int(std::floor(std::log10(magnitude)))));
            if (text.contains(u'.')) {
                while (text.endsWith(u'0')) text.chop(1);
                if (text.endsWith(u'.')) text.chop(1);
            }
        } else {
            text = mantissa + u'E' + QString::number(exponent);
        }
    }
    // Comes last, since the steps above look for a point.
    if (Settings.DecimalSeparator != u'.') text.replace(u'.', Settings.DecimalSeparator);
    return text;
}

bool TryStrToDate(const QString& S, TDateTime& Value) {
    return TryStrToDate(S, Value, GetFormatSettings());
}

bool TryStrToDate(const QString& S, TDateTime& Value, const TFormatSettings& Settings) {
    qsizetype pos = 0;
    TDateTime date = 0;
    // Value is written only after the whole text has been accepted, so a failed call leaves it
    // unchanged.
    if (!ScanDate(S, pos, date, Settings) || !AtEnd(S, pos)) return false;
    Value = date;
    return true;
}

bool TryStrToTime(const QString& S, TDateTime& Value) {
    return TryStrToTime(S, Value, GetFormatSettings());
}

bool TryStrToTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings) {
    qsizetype pos = 0;
    TDateTime time = 0;
    if (!ScanTime(S, pos, time, Settings) || !AtEnd(S, pos)) return false;
    Value = time;
    return true;
}

bool TryStrToDateTime(const QString& S, TDateTime& Value) {
    return TryStrToDateTime(S, Value, GetFormatSettings());
}

bool TryStrToDateTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings) {
    qsizetype pos = 0;
    TDateTime date = 0, time = 0;
    // The date is tried first. "12:30" has no second number after a date separator, so with a
    // separator such as "." ScanDate fails and the text is read from its start as a time alone.
    if (ScanDate(S, pos, date, Settings)) {
        if (AtEnd(S, pos)) {
            Value = date;
            return true;
        }
        // Once a date has been read, the rest must be a time; the text is not tried again as a
        // time alone.
        if (!ScanTime(S, pos, time, Settings) || !AtEnd(S, pos)) return false;
        // Before day zero the time counts away from it, as the run time keeps it.
        Value = date < 0 ? date - time : date + time;
        return true;
    }
    return TryStrToTime(S, Value, Settings);
}

QString FormatWindowsPicture(const QString& Picture, TDateTime Value, const TFormatSettings& Settings) {
    QDate date;
    QTime time;
    DateTimeParts(Value, date, time);
    const QLocale& locale = LocaleNamed(Settings.LocaleName);
    QString out;
    for (qsizetype i = 0; i < Picture.size();) {
        const QChar c = Picture[i];
        if (c == u'\'') {
            // A quote that is never closed takes the rest of the picture as literal text;
            // TryFormatDateTime refuses such a format instead.
            const qsizetype end = Picture.indexOf(u'\'', i + 1);
            out += Picture.mid(i + 1, (end < 0 ? Picture.size() : end) - i - 1);
            i = end < 0 ? Picture.size() : end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < Picture.size() && Picture[i + n] == c) ++n;
        // Case matters here: M is the month and m the minute, H the 24-hour clock and h the
        // 12-hour one.
        switch (c.unicode()) {
            case u'd':
                out += DayText(date, std::min<qsizetype>(n, 4), locale);
                break;
            case u'M':
                out += MonthText(date, std::min<qsizetype>(n, 4), locale);
                break;
            case u'y':
                // For 2005 one letter gives "5", two give "05", and three or more give "2005".
                out += n <= 2 ? (n == 1 ? QString::number(date.year() % 100) : TwoDigits(date.year() % 100))
                              : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
                break;
            case u'h':
                // Midnight and noon both leave 0 after the division, and a 12-hour clock shows
                // them as 12.
                out += PictureNumber(time.hour() % 12 == 0 ? 12 : time.hour() % 12, n);
                break;
            case u'H':
                out += PictureNumber(time.hour(), n);
                break;
            case u'm':
                out += PictureNumber(time.minute(), n);
                break;
            case u's':
                out += PictureNumber(time.second(), n);
                break;
            case u't': {
                const QString mark = time.hour() < 12 ? Settings.TimeAMString : Settings.TimePMString;
                out += n == 1 ? mark.left(1) : mark;
                break;
            }
            case u'/':
                // A slash stands for the user's date separator, and a run of them is repeated in
                // full; the colon below works the same way for times.
                out += QString(n, Settings.DateSeparator);
                break;
            case u':':
                out += QString(n, Settings.TimeSeparator);
                break;
            default:
                out += Picture.mid(i, n);
        }
        i += n;
    }
    return out;
}

bool TryFormatDateTime(const QString& Format, TDateTime Value, QString& Result) {
    return TryFormatDateTime(Format, Value, Result, GetFormatSettings());
}

bool TryFormatDateTime(const QString& Format, TDateTime Value, QString& Result,
                       const TFormatSettings& Settings) {
    const QString format = Format.isEmpty() ? QStringLiteral("c") : Format;
    QDate date;
    QTime time;
    DateTimeParts(Value, date, time);
    const QLocale& locale = LocaleNamed(Settings.LocaleName);
    // A 12-hour clock when the format holds an AM/PM mark.
    const QString lower = format.toLower();
    // Settled before the walk, because the mark usually follows the hour it changes, as in "h:nn
    // am/pm".
    const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p")) ||
                        lower.contains(QLatin1String("ampm"));
    QString out;
    QChar lastLetter;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            if (end < 0) return false;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar l = c.toLower();
        if (l == u'a') {
            const QStringView rest = QStringView(format).mid(i);
            const bool pm = time.hour() >= 12;
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                // The mark is cut from the format itself and so keeps its case: at 15:00 "AM/PM"
                // gives "PM", from offset 3. Only "ampm" uses the marks of the settings.
                const QStringView mark = rest.mid(pm ? 3 : 0, 2);
                out += mark.toString();
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += rest.mid(pm ? 2 : 0, 1).toString();
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += pm ? Settings.TimePMString : Settings.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n].toLower() == l) ++n;
        QChar token = l;
        // An m whose last letter before it was h means minutes, so "hh:mm" works. The colon is not
        // a letter and does not break the link.
        if (token == u'm' && lastLetter == u'h') token = u'n';
        switch (token.unicode()) {
            case u'c':
                out += DateToStr(Value, Settings);
                // Midnight shows the date alone. The test looks at the time as rounded to
                // milliseconds.
                if (time != QTime(0, 0)) out += u' ' + TimeToStr(Value, Settings);
                break;
            case u'd':
                // Up to four letters name the day itself; five give the short date format and six
                // or more the long one, both as Windows pictures, where case matters.
                out += n <= 4   ? DayText(date, n, locale)
                       : n == 5 ? FormatWindowsPicture(Settings.ShortDateFormat, Value, Settings)
                                : FormatWindowsPicture(Settings.LongDateFormat, Value, Settings);
                break;
            case u'm':
                out += MonthText(date, std::min<qsizetype>(n, 4), locale);
                break;
            case u'y':
                out += n <= 2 ? TwoDigits(date.year() % 100)
                              : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
                break;
            case u'h':
                out +=
                    PictureNumber(twelve ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour(), n);
                break;
            case u'n':
                out += PictureNumber(time.minute(), n);
                break;
            case u's':
                out += PictureNumber(time.second(), n);
                break;
            case u'z':
                // One or two letters print the milliseconds unpadded, three or more with three
                // digits: 7 gives "7" or "007".
                out += n < 3 ? QString::number(time.msec())
                             : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
                break;
            case u't':
                out += FormatWindowsPicture(n == 1 ? Settings.ShortTimeFormat : Settings.LongTimeFormat,
                                            Value, Settings);
                break;
            case u'/':
                out += QString(n, Settings.DateSeparator);
                break;
            case u':':
                out += QString(n, Settings.TimeSeparator);
                break;
            default:
                out += format.mid(i, n);
        }
        // Keeps the letter as written, not the minute it may have become, so a second m run after
        // "hh:mm" is a month again.
        if (l.isLetter()) lastLetter = l;
        i += n;
    }
    Result = out;
    return true;
}

QString FormatDateTime(const QString& Format, TDateTime Value) {
    return FormatDateTime(Format, Value, GetFormatSettings());
}

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings) {
    QString result;
    // A format that cannot be used gives an empty text; call TryFormatDateTime to tell that from
    // an empty result.
    return TryFormatDateTime(Format, Value, result, Settings) ? result : QString();
}

QString DateToStr(TDateTime Value) {
    return DateToStr(Value, GetFormatSettings());
}

QString DateToStr(TDateTime Value, const TFormatSettings& Settings) {
    return FormatWindowsPicture(Settings.ShortDateFormat, Value, Settings);
}

QString TimeToStr(TDateTime Value) {
    return TimeToStr(Value, GetFormatSettings());
}

QString TimeToStr(TDateTime Value, const TFormatSettings& Settings) {
    return FormatWindowsPicture(Settings.LongTimeFormat, Value, Settings);
}

QString DateTimeToStr(TDateTime Value) {
    return DateTimeToStr(Value, GetFormatSettings());
}

QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings) {
    QDate date;
    QTime time;
    DateTimeParts(Value, date, time);
    // A value at midnight prints as a date alone, the same rule as for "c" above.
    if (time == QTime(0, 0)) return DateToStr(Value, Settings);
    return DateToStr(Value, Settings) + u' ' + TimeToStr(Value, Settings);
}

TDateTime DateTimeFromQt(const QDateTime& Value) {
    const QDate date = Value.date();
    const double days = double(kDayZero.daysTo(date));
    const double fraction = double(Value.time().msecsSinceStartOfDay()) / kMsPerDay;
    // The inverse of DateTimeParts: before day zero the time is subtracted, so 29 December 1899 at
    // 06:00 is -1 - 0.25 = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime DateTimeToQt(TDateTime Value) {
    QDate date;
    QTime time;
    DateTimeParts(Value, date, time);
    return QDateTime(date, time);
}

TDateTime Now() {
    QDateTime utc = PlatformNow().toUTC();
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    // Without a machine, or when the zone cannot be had, the result stays in UTC.
    const DWORD kind = CurrentMachine() ? GetDynamicTimeZoneInformation(&zone) : TIME_ZONE_ID_INVALID;
    if (kind != TIME_ZONE_ID_INVALID) {
        LONG bias = zone.Bias;
        if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
        if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
        // The bias is what local time needs to reach UTC, so it is taken off: -60 and a daylight
        // bias of -60 make -120, which adds 7200 seconds.
        utc = utc.addSecs(-qint64(bias) * 60);
    }
    return DateTimeFromQt(QDateTime(utc.date(), utc.time()));
}

int AnsiCompareStr(const QString& S1, const QString& S2) {
    return AnsiCompareStr(S1, S2, GetFormatSettings());
}

int AnsiCompareStr(const QString& S1, const QString& S2, const TFormatSettings& Settings) {
    // The collator promises only the sign of its answer, so it is brought to -1, 0 or 1 for
    // callers that compare with those.
    return Sign(Collator(Settings.LocaleName, true).compare(S1, S2));
}

int AnsiCompareText(const QString& S1, const QString& S2) {
    return AnsiCompareText(S1, S2, GetFormatSettings());
}

int AnsiCompareText(const QString& S1, const QString& S2, const TFormatSettings& Settings) {
    // The collator made with false ignores case, so texts that differ only in case give 0.
    return Sign(Collator(Settings.LocaleName, false).compare(S1, S2));
}
