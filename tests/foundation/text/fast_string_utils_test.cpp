/*
 * Pins down the string helpers: comparing, lowering, trimming, searching, hashing and Base64. Most
 * tests walk a table of inputs and expected results, or check a fast routine against a slower
 * equivalent such as Qt's own lower-casing. Two conventions run through them: search positions
 * count from 1 with 0 for no hit, and the Murmur and SHA-1 text hashes work on the ANSI bytes of a
 * text, not on its UTF-16 units.
 */
#include <gtest/gtest.h>

#include "foundation/fast_string_utils.h"
#include "foundation/hx_mime.h"
#include "foundation/hx_string_tools.h"
#include "platform/codepage.h"

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

struct CompareCase {
    const char16_t* a;
    const char16_t* b;
    // Passed on in this order: doTrim takes blanks off the ends, menuTrim lets "&Open" equal
    // "open", and backSlashTrim takes slashes of both kinds off the ends.
    bool doTrim, menuTrim, backSlashTrim;
    bool expected;
};
constexpr CompareCase kCompareCases[] = {
    {u"ABC", u"abc", false, false, false, true},
    {u"Ä", u"ä", false, false, false, false},  // only A-Z fold
    {u" \\Foo\\ ", u"foo", true, false, true, true},
    {u" \\Foo\\ ", u"foo", true, false, false, false},
    {u"\\Foo/", u"foo", false, false, true, true},
    {u" Foo ", u"foo", false, false, true, false},  // slashes only
    {u"&Open", u"open", false, true, false, true},
    {u"&Open", u"open", false, false, false, false},
    {u"", u"", false, false, false, true},
    {u"abc", u"abcd", false, false, false, false},
    {u"[", u"{", false, false, false, false},  // '[' folds onto nothing
};

TEST(StringCompare, FoldsOnlyAsciiLettersAndPreparesAsAsked) {
    for (const auto& c : kCompareCases) {
        EXPECT_EQ(StringCompareEx(S(c.a), S(c.b), c.doTrim, c.menuTrim, c.backSlashTrim), c.expected)
            << S(c.a).toStdString() << " vs " << S(c.b).toStdString();
        // Without preparation both functions must agree, so these rows test StringCompare as well.
        if (!c.doTrim && !c.menuTrim && !c.backSlashTrim) {
            EXPECT_EQ(StringCompare(S(c.a), S(c.b)), c.expected) << S(c.a).toStdString();
        }
    }
    // Takes no flags and applies all three preparations; the blank inside the name stays.
    EXPECT_TRUE(StringCompareExT(u" &\\Program Files/ ", u"program files"));
}

TEST(LowerText, GivesQtsLowerCase) {
    const QString texts[] = {
        QString(),
        u"already lower"_qs,
        u"HKEY_LOCAL_MACHINE\\Software\\Vendor 12"_qs,
        u"MiXeD @[`{ 09"_qs,
        QString::fromUtf16(u"Caf\u00c9 \u00c4RGER"),
        QString::fromUtf16(u"\u0130stanbul"),  // lower case of another length
        QString::fromUtf16(u"\u212a key"),
        QString::fromUtf16(u"ABC\U00010400"),
    };
    for (const QString& text : texts) {
        // Folding A-Z alone would fail here: the Kelvin sign U+212A lowers to a plain "k", and
        // U+10400 is a surrogate pair with a lower case of its own.
        EXPECT_EQ(LowerText(text), text.toLower()) << text.toStdString();
        // The two encodings give the same bytes just for ASCII: U+0080 to U+00FF take one byte in
        // Latin-1 but two in UTF-8, and characters beyond Latin-1 cannot be kept in it at all.
        EXPECT_EQ(IsAsciiText(text), text.toLatin1() == text.toUtf8()) << text.toStdString();
    }
    const QString lower = QString::fromLatin1("no capitals here");
    // A text with nothing to lower must come back sharing the argument's buffer, not as an equal
    // copy.
    EXPECT_TRUE(LowerText(lower).isSharedWith(lower));
}

TEST(StringCompare, OrderFoldsAsciiAndComparesCodeUnits) {
    EXPECT_EQ(StringCompareOrder(u"abc", u"ABC"), 0);
    EXPECT_LT(StringCompareOrder(u"ab", u"abc"), 0);
    // This fixes the folding direction: with lower case, 'a' (0x61) would sort after '_'.
    EXPECT_LT(StringCompareOrder(u"ax", u"_x"), 0);  // 'A' (0x41) before '_' (0x5F)
    EXPECT_GT(StringCompareOrder(u"b", u"A"), 0);
}

TEST(Trim, StripsTheirSetsAtBothEnds) {
    // Ampersands go from the middle too, so "Fi&le" becomes "File"; blanks, slashes and quotation
    // marks are stripped at the ends.
    EXPECT_EQ(TrimSlashesSpacesAmpsAndQuotationMarks(S(u" \"'&Fi&le'\\ ")), S(u"File"));
    EXPECT_EQ(TrimSlashesSpacesAndAmps(S(u" /&A&B\\ ")), S(u"AB"));
    EXPECT_EQ(TrimSlashesAndSpaces(S(u"\t/ a b /\t")), S(u"\t/ a b /\t"));  // tabs are not spaces
    EXPECT_EQ(TrimSlashesAndSpaces(S(u" /a b/ ")), S(u"a b"));
    // The outer blanks shield the slashes, since TrimSlashes removes nothing else.
    EXPECT_EQ(TrimSlashes(S(u" /a/ ")), S(u" /a/ "));
    EXPECT_EQ(TrimSlashes(S(u"//a\\\\")), S(u"a"));
}

struct PosCase {
    const char16_t* sub;
    const char16_t* text;
    // Counts from 1 and includes the character it names; 0 acts like 1.
    int offset;
    bool caseSensitive;
    // Counted from the start of the text, not from the offset: "l" in "Hello" from 4 gives 4. A
    // hit beginning before the offset is not found, so "lo" from 5 gives 0.
    int expected;
};
constexpr PosCase kPosCases[] = {
    {u"", u"abc", 1, false, 0},
    {u"a", u"", 1, false, 0},
    {u"B", u"abc", 0, false, 2},
    {u"B", u"abc", 1, true, 0},
    {u"b", u"abc", 1, true, 2},
    {u"LL", u"Hello", 1, false, 3},
    {u"l", u"Hello", 4, false, 4},
    {u"l", u"Hello", 6, false, 0},
    {u"lo", u"Hello", 5, false, 0},
    {u"x", u"Hello", 1, false, 0},
    {u"é", u"É", 1, false, 0},
    {u"abcd", u"abc", 1, false, 0},
    {u"中", u"文中", 1, false, 2},
    {u"中", u"文", 1, false, 0},  // no match through '?'
    {u"\\windows\\", u"C:\\WINDOWS\\System32", 1, false, 3},
    {u"aab", u"aaab", 1, false, 2},
};

TEST(FastPosEx, FindsFromTheOffsetWithAsciiFolding) {
    for (const auto& c : kPosCases)
        EXPECT_EQ(FastPosEx(S(c.sub), S(c.text), c.offset, c.caseSensitive), c.expected)
            << S(c.sub).toStdString() << " in " << S(c.text).toStdString() << " from " << c.offset;
}

TEST(FastSubStrCount, CountsOverlappingHitsAndStopsAfterTheLimit) {
    // The hits start at places 1, 2 and 3, as the search moves on by one character and not by the
    // length of the hit.
    EXPECT_EQ(FastSubStrCount(u"aa", u"aaaa", -1), 3);
    // Counting ends with the first hit above the limit, so 3 means "more than two" although there
    // are four. A limit of 0 gives 0, and of the negative limits tried, -1 counts everything while
    // -2 counts nothing.
    EXPECT_EQ(FastSubStrCount(u"a", u"aaaa", 2), 3);
    EXPECT_EQ(FastSubStrCount(u"a", u"aaaa", 0), 0);
    EXPECT_EQ(FastSubStrCount(u"a", u"aaaa", -2), 0);
    EXPECT_EQ(FastSubStrCount(u"A", u"abAb", -1), 2);
    EXPECT_EQ(FastSubStrCount(u"z", u"aaaa", -1), 0);
}

TEST(CopyToFrom, CutAtTheFirstSeparator) {
    // The last argument goes with the separator's length: CopyTo gets -2 for one character and -3
    // for two, CopyFrom gets the length itself, 11 for "\UNINSTALL\". A text without the separator
    // gives an empty result, not the whole text.
    EXPECT_EQ(CopyTo("Name=Value", u"=", -2), "Name");
    EXPECT_EQ(CopyFrom("Name=Value", u"=", 1), "Value");
    EXPECT_EQ(CopyTo("NameValue", u"=", -2), "");
    EXPECT_EQ(CopyFrom("NameValue", u"=", 1), "");
    EXPECT_EQ(CopyTo("<a>x</a>", u"</", -3), "<a>x");
    EXPECT_EQ(CopyFrom("HKLM\\Software\\Uninstall\\App", u"\\UNINSTALL\\", 11), "App");
}

TEST(Murmur2Hash, MatchesTheReferenceMix) {
    // The empty text: the seed 0x9747B28C mixed by the final step alone.
    quint32 h = 0x9747B28C;
    // Length 0 leaves the seed unchanged and there are no bytes to mix in, so these three steps
    // are the whole hash.
    h ^= h >> 13;
    h *= 0x5BD1E995;
    h ^= h >> 15;
    EXPECT_EQ(Murmur2Hash(u""), h);
    EXPECT_EQ(Murmur2HashBytes("Key", 3), Murmur2Hash(u"Key"));
    EXPECT_NE(Murmur2Hash(u"Key"), Murmur2Hash(u"KEY"));
    EXPECT_EQ(Murmur2Hash(u"€"), Murmur2HashBytes("\x80", 1));  // Windows-1252 byte
    // A character outside the code page is hashed as '?', so different texts of such characters
    // can share a hash.
    EXPECT_EQ(Murmur2Hash(u"中"), Murmur2HashBytes("?", 1));
    // Every tail length takes its own path.
    EXPECT_NE(Murmur2Hash(u"abcd"), Murmur2Hash(u"abcde"));
    // Lengths 4 to 7 leave 0, 1, 2 and 3 bytes after the one full block of four.
    EXPECT_NE(Murmur2Hash(u"abcdef"), Murmur2Hash(u"abcdefg"));
}

TEST(CIFNV_Hash32_CaseInsensitive, IsEqualForCaseVariantsAndShowsTheHash) {
    EXPECT_EQ(CIFNV_Hash32_CaseInsensitive(u"Key"), CIFNV_Hash32_CaseInsensitive(u"KEY"));
    EXPECT_NE(CIFNV_Hash32_CaseInsensitive(u"Key"), CIFNV_Hash32_CaseInsensitive(u"Kez"));
    EXPECT_NE(CIFNV_Hash32_CaseInsensitive(u"Ä"), CIFNV_Hash32_CaseInsensitive(u"A"));
    // The key holds the hash of the lowered text twice: after one leading character as unsigned
    // upper-case hex, and at the end as signed decimal, which has a minus sign when the top bit is
    // set.
    const auto h = qint32(Murmur2Hash(u"key"));
    const QString key = CIFNV_Hash32_CaseInsensitive(u"Key");
    EXPECT_TRUE(key.endsWith(QString::number(h))) << key.toStdString();
    EXPECT_TRUE(key.mid(1).startsWith(QString::number(quint32(h), 16).toUpper())) << key.toStdString();
}

TEST(SHA1, HexDigestOfAnsiBytes) {
    EXPECT_EQ(SHA1(u"abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(SHA1(u""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(SHA1(u"é"), SHA1(QString::fromLatin1("\xe9")));
}

TEST(SHA1, DigestsAgreeWithTheHexDigestAndReadBack) {
    struct TCase {
        const char* Label;
        QString Text;
    } Cases[] = {
        {"empty", QString()},
        {"short", QStringLiteral("abc")},
        {"one block and more", QString(70, QLatin1Char('x'))},
        {"high bytes", QStringLiteral("caf\u00e9 \u20ac")},
    };
    // Shared by all rows on purpose: state left over from one text would spoil the digest of the
    // next. The row of 70 characters goes past SHA-1's block of 64 bytes.
    TSHA1Hasher Hasher;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const TSHA1Digest D = Hasher.Digest(AnsiFromUnicode(C.Text));
        EXPECT_EQ(SHA1Hex(D), SHA1(C.Text)) << "the hasher starts afresh for each text";
        TSHA1Digest Back{};
        ASSERT_TRUE(SHA1FromHex(SHA1Hex(D), Back));
        EXPECT_EQ(Back, D);
        ASSERT_TRUE(SHA1FromHex(SHA1Hex(D).toUpper(), Back)) << "upper-case digits read too";
        EXPECT_EQ(Back, D);
    }
}

TEST(SHA1, OnlyFortyHexDigitsReadAsADigest) {
    const QString Good = SHA1(u"abc");
    struct TCase {
        const char* Label;
        QString Text;
    } Cases[] = {
        {"empty", QString()},
        {"one digit short", Good.left(39)},
        {"one digit more", Good + QLatin1Char('0')},
        {"a letter past f", QString(Good).replace(5, 1, QLatin1Char('g'))},
        {"a blank", QString(Good).replace(0, 1, QLatin1Char(' '))},
    };
    // The last two rows still have forty characters, so checking the length alone would let them
    // through.
    for (const TCase& C : Cases) {
        TSHA1Digest D{};
        EXPECT_FALSE(SHA1FromHex(C.Text, D)) << C.Label;
    }
}

struct Base64Case {
    const char* plain;
    const char* encoded;
};
constexpr Base64Case kBase64Cases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"ABC", "QUJD"},
};

TEST(Mime, EncodesTheRfcVectorsAndDecodesThemBack) {
    for (const auto& c : kBase64Cases) {
        EXPECT_EQ(MimeEncodeStringNoCRLF(c.plain), QByteArray(c.encoded)) << c.plain;
        EXPECT_EQ(MimeDecodeString(c.encoded), QByteArray(c.plain)) << c.encoded;
    }
    // The size is given because the data begins with a zero byte, at which a plain C string would
    // end.
    const QByteArray binary("\x00\xff\x10\x80\x7f", 5);
    EXPECT_EQ(MimeDecodeString(MimeEncodeStringNoCRLF(binary)), binary);
}

TEST(Mime, DecoderSkipsForeignBytesAndFlushesPartialGroups) {
    EXPECT_EQ(MimeDecodeString("QU\r\nJD"), "ABC");
    EXPECT_EQ(MimeDecodeString("QQ=="), "A");
    // Three characters carry 18 bits: two whole bytes come out and the last two bits are dropped.
    // A single character has 6 bits, too few for a byte.
    EXPECT_EQ(MimeDecodeString("QUI"), "AB");
    EXPECT_EQ(MimeDecodeString("Q"), "");
    EXPECT_EQ(MimeDecodeString(" Q U J D "), "ABC");
}

TEST(Mime, PartialDecodingCarriesStateAcrossPieces) {
    const QByteArray text = "Zm9vYmFy";  // "foobar"
    unsigned char out[16];
    // Both must be handed unchanged from call to call; space starts at 4, the number of characters
    // in an empty group.
    std::uint32_t buffer = 0, space = 4;
    int n = MimeDecodePartial(text.constData(), 3, out, buffer, space);
    n += MimeDecodePartial(text.constData() + 3, 4, out + n, buffer, space);
    // Seven characters are in, but just the full group "Zm9v" has been written; "YmF" waits in the
    // buffer for the last piece.
    EXPECT_EQ(n, 3);
    n += MimeDecodePartial(text.constData() + 7, 1, out + n, buffer, space);
    n += MimeDecodePartialEnd(out + n, buffer, space);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), n), "foobar");
    EXPECT_EQ(MimeEncodedSizeNoCRLF(4), 8);
    // An upper bound: the fifth character begins a second group, and each group counts as three
    // bytes.
    EXPECT_EQ(MimeDecodedSize(5), 6);
}

}  // namespace
