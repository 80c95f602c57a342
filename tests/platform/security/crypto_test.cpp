/*
 * Checks the Twofish block cipher against a known answer and its accepted key lengths, the
 * replaceable source behind CryptoRandomBytes, and the clearing of a byte array. The random source
 * is shared state, so the test that replaces it also puts the system one back.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/crypto.h"

namespace {

const BYTE* Bytes(const QByteArray& a) {
    return reinterpret_cast<const BYTE*>(a.constData());
}

TEST(Twofish, Encrypts256BitKnownAnswer) {
    const QByteArray key =
        QByteArray::fromHex("0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff");
    TTwofish cipher;
    ASSERT_TRUE(cipher.SetKey(Bytes(key), key.size()));
    BYTE zero[16] = {};
    BYTE out[16];
    cipher.EncryptBlock(zero, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), 16).toHex(),
              QByteArray("37527be0052334b89f0cfccae87cfa20"));
    BYTE back[16];
    cipher.DecryptBlock(out, back);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(back), 16), QByteArray(16, '\0'));
}

TEST(Twofish, RefusesOtherKeyLengths) {
    // 33 bytes, so that even the longest length tried stays inside the array.
    const BYTE key[33] = {};
    TTwofish cipher;
    for (int length : {0, 8, 15, 17, 31, 33}) EXPECT_FALSE(cipher.SetKey(key, length)) << length;
    // Must come before the accepted lengths below: it shows that refused keys leave the cipher
    // without one.
    EXPECT_FALSE(cipher.HasKey());
    for (int length : {16, 24, 32}) EXPECT_TRUE(cipher.SetKey(key, length)) << length;
}

TEST(CryptoRandom, UsesTheInstalledSourceAndGoesBack) {
    SetCryptoRandomSource([](BYTE* buffer, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<BYTE>(i + 1);
        return true;
    });
    BYTE buffer[4] = {};
    ASSERT_TRUE(CryptoRandomBytes(buffer, 4));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    // Null restores the system source; otherwise the draws below would both be 1, 2, 3 and so on,
    // and compare equal.
    SetCryptoRandomSource(nullptr);
    // Two system draws of 32 bytes are equal with negligible probability.
    BYTE a[32], b[32];
    ASSERT_TRUE(CryptoRandomBytes(a, 32));
    ASSERT_TRUE(CryptoRandomBytes(b, 32));
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(a), 32), QByteArray(reinterpret_cast<char*>(b), 32));
}

TEST(BurnBytes, ClearsAnUnsharedArray) {
    QByteArray secret("secret");
    BurnBytes(secret);
    EXPECT_TRUE(secret.isEmpty());
}

}  // namespace
