/*
 * Pins the mapping between Unicode characters and single ANSI bytes in both directions, including
 * the '?' that stands in for a character without a byte.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

TEST(Codepage, EveryByteComesBackAsItself) {
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        EXPECT_EQ(AnsiFromUnicode(UnicodeFromAnsi(byte)), byte) << b;
    }
}

TEST(Codepage, CharactersAndTheirBytes) {
    // Unassigned bytes such as 0x81 map to the control character of the same value. U+0080 and
    // U+0099 cannot, because their bytes belong to the euro and trade mark signs.
    const struct {
        const char* Label;
        char16_t Char;
        char Byte;
    } cases[] = {
        {"ASCII", u'A', 'A'},
        {"Latin-1", u'\u00E9', '\xE9'},
        {"euro sign", u'\u20AC', '\x80'},
        {"trade mark", u'\u2122', '\x99'},
        {"unused 0x81", u'\u0081', '\x81'},
        {"unused 0x8D", u'\u008D', '\x8D'},
        {"unused 0x8F", u'\u008F', '\x8F'},
        {"unused 0x90", u'\u0090', '\x90'},
        {"unused 0x9D", u'\u009D', '\x9D'},
        {"control at the euro's byte", u'\u0080', '?'},
        {"control at the trade mark's byte", u'\u0099', '?'},
        {"Greek", u'\u03A9', '?'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiByte(c.Char), c.Byte) << c.Label;
        EXPECT_EQ(AnsiFromUnicode(QString(QChar(c.Char))), QByteArray(1, c.Byte)) << c.Label;
        // A replaced character is lost, as '?' reads back as a question mark, so only real
        // mappings are checked backwards.
        if (c.Byte != '?') {
            EXPECT_EQ(UnicodeFromAnsi(QByteArray(1, c.Byte)), QString(QChar(c.Char))) << c.Label;
        }
    }
}

}  // namespace
