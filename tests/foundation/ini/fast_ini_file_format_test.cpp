/*
 * Tests the text layer under the INI store: parsing lines into keys, writing a key line, choosing
 * and recognizing the byte encoding, and judging names. A key line is "length=name=value", with
 * the length in UTF-16 units, so a value may hold line breaks and header-like text; the older
 * "name=value" form is read too. Keys flattens the parser's callbacks into strings, which the
 * line-writing tests reuse to read their output back.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/fast_ini_file_format.h"

namespace {

// Every key as "section|sub|name|value", in reading order.
QStringList Keys(const QString& Text) {
    QStringList keys;
    // The callback runs once per key and gets the section and sub-section in force at that point;
    // "<null>" stands for the default section.
    ParseIniText(Text, [&](const QString& s, const QString& sub, const QString& n, const QString& v) {
        keys << s + u'|' + sub + u'|' + n + u'|' + v;
    });
    return keys;
}

struct TParseCase {
    const char16_t* Text;
    QStringList Expected;
};

// In the first case 3 is the length of "120". "12=abc" has no second "=", so 12 is a name of the
// older form; "05=k=abcde" is read that way too, as a length has no leading zero. "12=k=" takes 1
// + 2 + 9 units across the line break, and a length of 99 takes the 7 units that are left.
const TParseCase kParseCases[] = {
    {u"[Main]\r\n3=Width=120\r\n\r\n", {"<null>|Main|Width|120"}},
    {u"[Main]\r\nWidth=800\r\n12=abc\r\n", {"<null>|Main|Width|800", "<null>|Main|12|abc"}},  // older form
    {u"[s]\r\n0=k=\r\n\r\n", {"<null>|s|k|"}},                                                // empty value
    {u"[s]\r\n1=0=x\r\n", {"<null>|s|0|x"}},                                                  // key named 0
    {u"[s]\r\n12=k=a\r\nbcdefghij\r\n\r\n", {"<null>|s|k|a\r\nbcdefghij"}},  // value over lines
    {u"[s]\r\n6=k=a=b[[c\r\n", {"<null>|s|k|a=b[[c"}},
    {u"[s]\r\n3=k=a\rb\r\n", {"<null>|s|k|a\rb"}},  // a lone CR inside the value is kept
    {u"[s]\r\n3=k=a\nb\r\n", {"<null>|s|k|a\nb"}},
    {u"[s]\r\n99=k=short\r\n", {"<null>|s|k|short\r\n"}},  // runs past the end: what is there
    {u"[a]\r\n1=k=1\r\n[[Sec]]\r\n1=k=2\r\n[b]\r\n1=k=3\r\n",
     {"<null>|a|k|1", "Sec|a|k|2", "Sec|b|k|3"}},            // a new section keeps the last sub-section
    {u"[a]\nx=1\ry=2\n", {"<null>|a|x|1", "<null>|a|y|2"}},  // LF and CR line ends
    {u"[a]\r\n=v\r\nab\r\nnoequals\r\n05=k=abcde\r\n", {"<null>|a|05|k=abcde"}},  // malformed lines
    {u"[x]\r\n[]\r\n1=k=v\r\n", {"<null>||k|v"}},  // the empty sub-section's header
    {u"[[open\r\n[bad\r\n1=k=v\r\n", {"||k|v"}},   // headers without their end give empty names
};

TEST(ParseIniText, ReadsLinesOfBothForms) {
    for (const auto& c : kParseCases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(Keys(text), c.Expected)
            << QString(text).replace("\r", "\\r").replace("\n", "\\n").toStdString();
    }
}

TEST(IniKeyLine, CountsUtf16CodeUnits) {
    EXPECT_EQ(IniKeyLine(u"Width", u"120"), "3=Width=120\r\n");
    EXPECT_EQ(IniKeyLine(u"k", u""), "0=k=\r\n");
    // The character lies outside the basic plane and takes a surrogate pair, so its length is 2.
    EXPECT_EQ(IniKeyLine(u"k", QString::fromUtf16(u"\U0001F600")), QString::fromUtf16(u"2=k=\U0001F600\r\n"));
}

TEST(IniKeyLine, EveryValueReadsBackExactly) {
    const QString values[] = {"",      "=",    "a\r\nb", "a\rb",
                              "a\nb",  "\r\n", "x\r",    "\n",
                              "[[x]]", "[y]",  "1=2=3",  QString::fromUtf16(u"\u20ac\u0416\U0001F600")};
    for (const QString& v : values) {
        // The length decides where a value ends: "a\r\nb" becomes "4=k=a\r\nb", and "[[x]]" is
        // taken as five units, not as a header.
        const QString text = "[s]\r\n" + IniKeyLine(u"k", v) + "\r\n";
        EXPECT_EQ(Keys(text), QStringList{"<null>|s|k|" + v}) << v.toStdString();
    }
}

struct TEncodeCase {
    const char16_t* Text;
    QByteArray Bytes;
};

// ANSI is chosen when the code page holds the whole text, otherwise UTF-8 with a mark. A lone
// surrogate has no UTF-8 form and falls to UTF-16; its expected bytes contain zeros, so their
// count is given.
const TEncodeCase kEncodeCases[] = {
    {u"abc\r\n", "abc\r\n"},
    {u"\u00e9\u20ac", "\xe9\x80"},                         // ANSI holds both
    {u"\u0416", "\xef\xbb\xbf\xd0\x96"},                   // not ANSI: UTF-8 with a mark
    {u"a?", "a?"},                                         // a real question mark is ANSI
    {u"\u0081", "\xef\xbb\xbf\xc2\x81"},                   // unassigned in the code page
    {u"\xd800x", QByteArray("\xff\xfe\x00\xd8x\x00", 6)},  // lone surrogate: UTF-16
};

TEST(EncodeIniText, PicksAnsiOrAMarkedEncoding) {
    for (const auto& c : kEncodeCases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(EncodeIniText(text).toHex(), c.Bytes.toHex()) << text.toStdString();
        // Decoding gets no hint of the encoding chosen, so the mark, or its absence, must be
        // enough.
        EXPECT_EQ(DecodeIniText(EncodeIniText(text)), text) << text.toStdString();
    }
}

TEST(DecodeIniText, HonoursByteOrderMarks) {
    EXPECT_EQ(DecodeIniText(QByteArray("\xef\xbb\xbf\xd0\x96")), QString::fromUtf16(u"\u0416"));
    // The literal is split because "a" is a hex digit and would extend the escape before it. The
    // size is needed for the zero byte inside.
    EXPECT_EQ(DecodeIniText(QByteArray("\xff\xfe"
                                       "a\x00\x16\x04",
                                       6)),
              QString::fromUtf16(u"a\u0416"));
    EXPECT_EQ(DecodeIniText(QByteArray("\xfe\xff\x00"
                                       "a\x04\x16",
                                       6)),
              QString::fromUtf16(u"a\u0416"));
    EXPECT_EQ(DecodeIniText(QByteArray("\xff\xfe"
                                       "a\x00z",
                                       5)),
              "a");  // odd last byte ignored
    // Without a mark the bytes are read in the ANSI code page.
    EXPECT_EQ(DecodeIniText(QByteArray("\xe9\x80")), QString::fromUtf16(u"\u00e9\u20ac"));
}

struct TNameCase {
    const char16_t* Name;
    bool Section, SubSection, Key;
};

// Line breaks are refused for all three. A key must not be empty or hold "=", which ends it. A
// sub-section must not hold "]" or start with "[", as "[[a]" would look like a section header. A
// section may hold a single "]" inside, but not "]]" or one at its end, where it would merge with
// the closing brackets.
const TNameCase kNameCases[] = {
    {u"Main", true, true, true},    {u"", true, true, false},       {u"a=b", true, true, false},
    {u"a]b", true, false, true},    {u"a::b", true, true, true},    {u"a:", true, true, true},
    {u":a", true, true, true},      {u"[a", true, false, true},     {u"a\r\nb", false, false, false},
    {u"a\nb", false, false, false}, {u"0", true, true, true},       {u"a]", false, false, true},
    {u"a]]b", false, false, true},  {u"[[a]]", false, false, true},
};

TEST(IniNames, RefuseWhatTheLinesCannotCarry) {
    for (const auto& c : kNameCases) {
        const QString name = QString::fromUtf16(c.Name);
        EXPECT_EQ(IsValidIniSectionName(name), c.Section) << name.toStdString();
        EXPECT_EQ(IsValidIniSubSectionName(name), c.SubSection) << name.toStdString();
        EXPECT_EQ(IsValidIniKeyName(name), c.Key) << name.toStdString();
    }
}

}  // namespace
