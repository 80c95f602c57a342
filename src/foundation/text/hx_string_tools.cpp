/*
 * Hashes text and bytes with SHA-1 and converts digests to and from hexadecimal. The text route
 * first turns UTF-16 into ANSI bytes, while the hasher takes its bytes as given, so the two agree
 * only when fed the same bytes.
 */
#include "foundation/hx_string_tools.h"

#include <algorithm>

#include "platform/codepage.h"

QString SHA1(QStringView Data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(AnsiFromUnicode(Data), QCryptographicHash::Sha1).toHex());
}

TSHA1Hasher::TSHA1Hasher() : FHash(QCryptographicHash::Sha1) {}

TSHA1Digest TSHA1Hasher::Digest(QByteArrayView Bytes) {
    // The hash object is reused, so without the reset a digest would also cover the bytes of
    // earlier calls.
    FHash.reset();
    FHash.addData(Bytes);
    const QByteArrayView Result = FHash.resultView();
    TSHA1Digest D{};
    std::copy_n(Result.begin(), std::min<qsizetype>(Result.size(), qsizetype(D.size())), D.begin());
    return D;
}

QString SHA1Hex(const TSHA1Digest& Digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString Hex(qsizetype(Digest.size() * 2), Qt::Uninitialized);
    QChar* Out = Hex.data();
    for (const unsigned char B : Digest) {
        *Out++ = QLatin1Char(kDigits[B >> 4]);
        *Out++ = QLatin1Char(kDigits[B & 15]);
    }
    return Hex;
}

bool SHA1FromHex(QStringView Hex, TSHA1Digest& Digest) {
    if (Hex.size() != qsizetype(Digest.size() * 2)) return false;
    auto Nibble = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < Digest.size(); ++i) {
        const int High = Nibble(Hex[qsizetype(2 * i)].unicode());
        const int Low = Nibble(Hex[qsizetype(2 * i + 1)].unicode());
        if (High < 0 || Low < 0) return false;
        // For "4f" High is 4 and Low 15, which gives 0x4F. A bad digit further on returns false
        // with the earlier bytes already overwritten.
        Digest[i] = static_cast<unsigned char>(High << 4 | Low);
    }
    return true;
}
