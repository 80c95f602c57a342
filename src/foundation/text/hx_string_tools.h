#pragma once
// SHA-1 of texts and bytes: digests, their hexadecimal form, and a hash for
// containers keyed by digest.
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>

// SHA-1 of the ANSI bytes of Data, as 40 lower-case hexadecimal digits.
QString SHA1(QStringView Data);

// A SHA-1 digest.
using TSHA1Digest = std::array<unsigned char, 20>;

// SHA-1 of one byte text after another, the hashing state kept from text to
// text: nothing is allocated per text.
class TSHA1Hasher {
public:
    TSHA1Hasher();
    TSHA1Digest Digest(QByteArrayView Bytes);

private:
    QCryptographicHash FHash;
};

// The 40 lower-case hexadecimal digits of a digest.
QString SHA1Hex(const TSHA1Digest& Digest);
// The digest written as 40 hexadecimal digits (either case); false for any other text.
bool SHA1FromHex(QStringView Hex, TSHA1Digest& Digest);

// For hash containers keyed by digest: the first bytes of a digest are spread well already.
struct TSHA1DigestHash {
    std::size_t operator()(const TSHA1Digest& D) const noexcept {
        std::size_t H = 0;
        for (std::size_t i = 0; i < sizeof(H); ++i) H = (H << 8) | D[i];
        return H;
    }
};
