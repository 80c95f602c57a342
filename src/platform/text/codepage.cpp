/*
 * Converts between UTF-16 and Windows-1252 one unit at a time, so lengths stay equal. Both
 * directions share one table for 0x80..0x9F.
 */
#include "platform/codepage.h"

// The characters Windows-1252 places at 0x80..0x9F (0 for the five unused ones).
static constexpr char16_t kHighChars[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

UINT GetACP() {
    return CP_WINDOWS_1252;
}

char AnsiHighByte(char16_t c) {
    // A control character passes only where the table has a gap: U+0081 gives 0x81, but U+0080
    // gives '?', since that byte is the euro sign.
    if (c >= 0x80 && c <= 0x9F) return kHighChars[c - 0x80] ? '?' : static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighChars[i] == c && c != 0) return static_cast<char>(0x80 + i);
    return '?';
}

QByteArray AnsiFromUnicode(QStringView Text) {
    QByteArray result(Text.size(), Qt::Uninitialized);
    char* out = result.data();
    for (QChar c : Text) *out++ = AnsiByte(c.unicode());
    return result;
}

QString UnicodeFromAnsi(const QByteArray& Bytes) {
    QString result(Bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (char b : Bytes) {
        const auto u = static_cast<unsigned char>(b);
        char16_t c = u;
        // Byte 0x80 becomes U+20AC; 0x81, a gap, becomes U+0081, which AnsiHighByte turns back
        // into 0x81.
        if (u >= 0x80 && u <= 0x9F) c = kHighChars[u - 0x80] ? kHighChars[u - 0x80] : u;
        *out++ = QChar(c);
    }
    return result;
}
