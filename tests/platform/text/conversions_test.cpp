/*
 * Checks the conversions between text and numbers, dates and times, and the locale-aware
 * comparisons, with explicit TFormatSettings as well as with those taken from an opened machine's
 * regional values. A TDateTime counts days from 30 December 1899 and holds the time of day as a
 * fraction, and the helpers Date and Time build expected values in that form. Tests of failing
 * input start the output at a marker value to see that it is left alone. Some results depend on
 * the virtual clock, which supplies the present and the year a short date lacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/conversions.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

const char* kInternational = "HKCU\\Control Panel\\International";

TDateTime Date(int Y, int M, int D) {
    return DateTimeFromQt(QDateTime(QDate(Y, M, D), QTime(0, 0)));
}

// Milliseconds of the day divided by those in a full day: 13:30 is 48600000 / 86400000 = 0.5625.
// The largest time of day, 86399999, still fits an int.
TDateTime Time(int H, int M, int S = 0, int Ms = 0) {
    return double(((H * 60 + M) * 60 + S) * 1000 + Ms) / 86400000.0;
}

TEST(Conversions, WholeNumbers) {
    struct TCase {
        const char* Text;
        bool Ok;
        qint64 Value;
    };
    // Leading blanks are accepted, trailing ones are not. Hex digits fill the 32-bit pattern, so
    // $FFFFFFFF is -1, while decimal text must lie within the signed range and 2147483648 fails.
    const TCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  -17", true, -17},
        {"+5", true, 5},
        {"$FF", true, 255},
        {"0x1f", true, 31},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648LL},
        {"2147483648", false, 0},
        {"$FFFFFFFF", true, -1},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"abc", false, 0},
        {"1,000", false, 0},
    };
    for (const TCase& c : cases) {
        int value = 12345;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.Text), value), c.Ok) << c.Text;
        EXPECT_EQ(value, c.Ok ? int(c.Value) : 12345) << c.Text << ": untouched on failure";
    }
    qint64 big = 0;
    EXPECT_TRUE(TryStrToInt64(QStringLiteral("9223372036854775807"), big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    // One more than the largest 64-bit value fails instead of wrapping round.
    EXPECT_FALSE(TryStrToInt64(QStringLiteral("9223372036854775808"), big));
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), -3), -3);
}

TEST(Conversions, TheMachinesRegionalFormatsAreUsed) {
    TMachineFixture m;
    m.Windows7()
        .Value(kInternational, "sDecimal", ",")
        .Value(kInternational, "sThousand", ".")
        .Value(kInternational, "sDate", ".")
        .Value(kInternational, "sTime", ":")
        .Value(kInternational, "sShortDate", "dd.MM.yyyy")
        .Value(kInternational, "sTimeFormat", "HH:mm:ss")
        .Value(kInternational, "s1159", "")
        .Value(kInternational, "s2359", "")
        .Value(kInternational, "LocaleName", "de-DE");
    ASSERT_TRUE(m.Open());
    // Read from the open machine; the calls below that pass no settings follow the same regional
    // values.
    const TFormatSettings s = GetFormatSettings();
    EXPECT_EQ(s.DecimalSeparator, u',');
    EXPECT_EQ(s.DateSeparator, u'.');
    EXPECT_EQ(s.ShortDateFormat, QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(s.TimeAMString, QString());
    EXPECT_EQ(s.LocaleName, QStringLiteral("de-DE"));
    double f = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("3,25"), f));
    EXPECT_DOUBLE_EQ(f, 3.25);
    // The point is the thousands separator here, and it is refused rather than skipped, so this
    // does not become 325.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("3.25"), f));
    EXPECT_EQ(FloatToStr(0.5), QStringLiteral("0,5"));
    TDateTime d = 0;
    EXPECT_TRUE(TryStrToDate(QStringLiteral("24.12.2025"), d));
    EXPECT_EQ(d, Date(2025, 12, 24));
    EXPECT_FALSE(TryStrToDate(QStringLiteral("12/24/2025"), d));
    EXPECT_EQ(DateToStr(Date(2025, 3, 4)), QStringLiteral("04.03.2025"));
    EXPECT_EQ(TimeToStr(Time(15, 4, 5)), QStringLiteral("15:04:05"));
    // The seconds may be left out on input even though the time format has them.
    EXPECT_TRUE(TryStrToDateTime(QStringLiteral("01.02.2020 13:30"), d));
    EXPECT_DOUBLE_EQ(d, Date(2020, 2, 1) + Time(13, 30));
    // By code point Ä (U+00C4) would sort after B; the locale's order puts it with A.
    EXPECT_LT(AnsiCompareStr(QStringLiteral("Äpfel"), QStringLiteral("Birnen")), 0);
}

TEST(Conversions, EnglishUsWithoutRegionalFormats) {
    // Must be read before the fixture opens a machine, to show the defaults that apply without
    // one.
    const TFormatSettings none = GetFormatSettings();  // no machine
    EXPECT_EQ(none.ShortDateFormat, QStringLiteral("M/d/yyyy"));
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    const TFormatSettings s = GetFormatSettings();
    EXPECT_EQ(s.DecimalSeparator, u'.');
    EXPECT_EQ(s.LocaleName, QStringLiteral("en-US"));
    TDateTime d = 0;
    EXPECT_TRUE(TryStrToDate(QStringLiteral("12/24/2025"), d));
    EXPECT_EQ(d, Date(2025, 12, 24));
    EXPECT_EQ(DateTimeToStr(Date(2025, 12, 24) + Time(15, 4, 5)), QStringLiteral("12/24/2025 3:04:05 PM"));
    // At midnight the fraction is zero and the time is left out of the text.
    EXPECT_EQ(DateTimeToStr(Date(2025, 12, 24)), QStringLiteral("12/24/2025"));
    double f = 0;
    // Blanks are accepted on both sides here, unlike in TryStrToInt, which refuses "12 ".
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" -1.5e3 "), f));
    EXPECT_DOUBLE_EQ(f, -1500);
}

TEST(Conversions, DatesAndTimes) {
    // Left at its defaults, which are the US formats the first rows rely on.
    TFormatSettings us;
    TFormatSettings iso;
    iso.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    iso.DateSeparator = u'-';
    // The virtual clock stands in 2026.
    struct TCase {
        const char* What;
        const TFormatSettings* Settings;
        int Kind;  // 0 date, 1 time, 2 date and time
        const char* Text;
        bool Ok;
        TDateTime Value;
    };
    // A two-digit year takes the century that brings it near the clock's year: 30 becomes 2030 but
    // 99 becomes 1999. 12/29/1899 is one day before day zero, hence -1. With an AM or PM mark the
    // hour may not exceed 12, and 12 AM counts as hour 0, so "am 12:30" is 0:30. A time alone has
    // day zero as its date.
    const TCase cases[] = {
        {"month/day/year", &us, 0, "2/29/2024", true, Date(2024, 2, 29)},
        {"no such day", &us, 0, "2/29/2023", false, 0},
        {"month 13", &us, 0, "13/1/2024", false, 0},
        {"month and day take this year", &us, 0, "3/4", true, Date(2026, 3, 4)},
        {"two-digit year near now", &us, 0, "1/2/30", true, Date(2030, 1, 2)},
        {"two-digit year a century back", &us, 0, "1/2/99", true, Date(1999, 1, 2)},
        {"year first", &iso, 0, "2024-05-06", true, Date(2024, 5, 6)},
        {"a lone number is no date", &us, 0, "2024", false, 0},
        {"trailing text", &us, 0, "1/2/2024x", false, 0},
        {"before day zero", &us, 0, "12/29/1899", true, -1},
        {"hours and minutes", &us, 1, "13:45", true, Time(13, 45)},
        {"seconds and milliseconds", &us, 1, "1:02:03.004", true, Time(1, 2, 3, 4)},
        {"PM after", &us, 1, "3:04 PM", true, Time(15, 4)},
        {"AM mark before, lower case", &us, 1, "am 12:30", true, Time(0, 30)},
        {"12 PM is noon", &us, 1, "12:00 PM", true, Time(12, 0)},
        {"13 PM", &us, 1, "13:00 PM", false, 0},
        {"minute 60", &us, 1, "1:60", false, 0},
        {"hour 24", &us, 1, "24:00", false, 0},
        {"empty", &us, 1, "", false, 0},
        {"date and time", &us, 2, "12/24/2025 18:30:15", true, Date(2025, 12, 24) + Time(18, 30, 15)},
        {"date alone", &us, 2, "12/24/2025", true, Date(2025, 12, 24)},
        {"time alone", &us, 2, "6:00 AM", true, Time(6, 0)},
        {"date with junk", &us, 2, "12/24/2025 x", false, 0},
    };
    for (const TCase& c : cases) {
        TDateTime value = -12345;
        const QString text = QString::fromLatin1(c.Text);
        const bool ok = c.Kind == 0   ? TryStrToDate(text, value, *c.Settings)
                        : c.Kind == 1 ? TryStrToTime(text, value, *c.Settings)
                                      : TryStrToDateTime(text, value, *c.Settings);
        EXPECT_EQ(ok, c.Ok) << c.What;
        if (c.Ok) {
            // Sums of fractions are not exact in binary. The tolerance of 1e-9 day is about 0.09
            // ms, so an error of one millisecond would still be noticed.
            EXPECT_NEAR(value, c.Value, 1e-9) << c.What;
        } else {
            EXPECT_EQ(value, -12345) << c.What << ": untouched on failure";
        }
    }
}

TEST(Conversions, FormatDateTimeLettersAndSeparators) {
    TFormatSettings de;
    de.DateSeparator = u'.';
    de.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    de.LongTimeFormat = QStringLiteral("HH:mm:ss");
    de.ShortTimeFormat = QStringLiteral("HH:mm");
    // The 42 milliseconds show that zzz pads to three digits, giving 042.
    const TDateTime moment = Date(2013, 5, 27) + Time(14, 5, 9, 42);
    // Format letters work in either case, and m depends on its place: after the hours in HH:MM:SS
    // it gives minutes, 05, while in dd.mm.yyyy it gives the month. n gives minutes. An am/pm or
    // a/p mark switches to the 12-hour form, so 14 becomes 2, and am/pm is written in the case of
    // the format. ddddd and t take the short date and time formats; c and an empty format give the
    // short date with the long time. Quoted text is copied as it stands.
    struct TCase {
        const char* Format;
        const char* Expected;
    } cases[] = {
        {"DD.MM.YYYY", "27.05.2013"},
        {"dd.mm.yyyy", "27.05.2013"},
        {"HH:MM:SS", "14:05:09"},
        {"hh:nn:ss.zzz", "14:05:09.042"},
        {"d/m/yy", "27.5.13"},
        {"DD.MM.YYYY, HH:NN", "27.05.2013, 14:05"},
        {"h:nn am/pm", "2:05 pm"},
        {"h:nn AM/PM", "2:05 PM"},
        {"h a/p", "2 p"},
        {"ddddd t", "27.05.2013 14:05"},
        {"c", "27.05.2013 14:05:09"},
        {"", "27.05.2013 14:05:09"},
        {"yyyy\"-\"mm 'at' hh", "2013-05 at 14"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Format), moment, de), QString::fromUtf8(c.Expected));
    }
    // With c, a moment at midnight is written as the date alone.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), Date(2013, 5, 27), de), QStringLiteral("27.05.2013"));
    QString out = QStringLiteral("kept");
    // The quote is never closed, so the whole format fails and the output keeps its old text.
    EXPECT_FALSE(TryFormatDateTime(QStringLiteral("dd 'open"), moment, out, de));
    EXPECT_EQ(out, QStringLiteral("kept"));
}

TEST(Conversions, FloatToStrInTheGeneralForm) {
    TFormatSettings s;
    // At most 15 significant digits are written, so 0.1 + 0.2, stored as slightly more than 0.3,
    // reads 0.3. A number with 15 digits before the point stays plain, and 1e15 with its 16 goes
    // to the exponent form. On the small side 0.00001 is still plain, while 0.0000015 is not.
    struct TCase {
        double Value;
        const char* Expected;
    } cases[] = {
        {0.5, "0.5"},
        {41421.5868, "41421.5868"},
        {-3.0, "-3"},
        {0.00001, "0.00001"},
        {0.0000015, "1.5E-6"},
        {1e20, "1E20"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {0.1 + 0.2, "0.3"},
        {0.0, "0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(FloatToStr(c.Value, s), QString::fromUtf8(c.Expected));
    }
    s.DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(41421.5868, s), QStringLiteral("41421,5868"));
}

TEST(Conversions, QtMomentsRoundTrip) {
    const QDateTime moments[] = {
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QDateTime(QDate(2026, 12, 16), QTime(7, 30, 1, 250)),
        QDateTime(QDate(1899, 12, 29), QTime(6, 0)), QDateTime(QDate(1700, 1, 1), QTime(23, 59, 59, 999))};
    // A binary fraction seldom holds a time exactly, so the way back has to land on the very same
    // millisecond, for dates before day zero as well.
    for (const QDateTime& m : moments)
        EXPECT_EQ(DateTimeToQt(DateTimeFromQt(m)), m) << m.toString().toStdString();
    // Before day zero the fraction counts away from zero: the day is -1 and 6:00 is 0.25, giving
    // -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // Without a machine the present is the clock's UTC moment.
    EXPECT_EQ(DateTimeToQt(Now()), QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    // 1500 ms of clock time must show up as 1 second and 500 milliseconds.
    TestClock().Advance(1500);
    EXPECT_EQ(DateTimeToQt(Now()), QDateTime(QDate(2026, 12, 15), QTime(12, 0, 1, 500)));
}

TEST(Conversions, LocaleAwareComparisons) {
    TFormatSettings us;
    struct TCase {
        const char* What;
        const char* A;
        const char* B;
        int Str;   // AnsiCompareStr's sign
        int Text;  // AnsiCompareText's sign
    };
    // Letters are compared first and case only breaks a tie: abc comes before ABC, but against ABD
    // the third letter decides. In the accented row é counts as e, so t against z settles it,
    // although é has a higher code than z.
    const TCase cases[] = {
        {"equal", "abc", "abc", 0, 0},
        {"case only", "abc", "ABC", -1, 0},
        {"letters before the case", "abc", "ABD", -1, -1},
        {"accented letters sort by their base", "\xc3\xa9tude", "ezra", -1, -1},
        {"longer after", "ab", "abc", -1, -1},
    };
    for (const TCase& c : cases) {
        const QString a = QString::fromUtf8(c.A), b = QString::fromUtf8(c.B);
        EXPECT_EQ(AnsiCompareStr(a, b, us), c.Str) << c.What;
        // Swapping the arguments must turn the sign round, and equal texts must stay at 0.
        EXPECT_EQ(AnsiCompareStr(b, a, us), -c.Str) << c.What;
        EXPECT_EQ(AnsiCompareText(a, b, us), c.Text) << c.What;
        EXPECT_EQ(AnsiCompareText(b, a, us), -c.Text) << c.What;
    }
    // By character code B (66) would come before a (97), so the locale's order is used even with
    // no machine open.
    EXPECT_LT(AnsiCompareText(QStringLiteral("apple"), QStringLiteral("Banana")), 0) << "without a machine";
}

}  // namespace
