/*
 * Checks the password envelope around INI text against an independent rebuild from nettle's
 * primitives, against pinned bytes and against damaged input. The binary form is a 16-byte salt,
 * ciphertext as long as the payload, and a 16-byte code; the text form puts a flag character, 0 or
 * 1 for compression, before the Base64 of that binary. The first tests compare the binary layer
 * with the local rebuild, the later ones go through the text layer and its result codes. The
 * random source is process-wide state, so a test that fixes it must give it back.
 */
#include <gtest/gtest.h>
#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/twofish.h>

#include <QByteArray>
#include <cstring>

#include "foundation/fast_ini_file_ex_envelope.h"
#include "platform/crypto.h"
#include "platform/crypto_whirlpool0.h"

namespace {

const QByteArray kSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QString kPassword = QStringLiteral("correct horse");

// Cycles through A to Z, so a shorter payload is a prefix of a longer one and envelopes of
// different sizes can be compared block by block.
QByteArray Payload(int Size) {
    QByteArray data;
    for (int i = 0; i < Size; ++i) data.append(char(0x41 + i % 26));
    return data;
}

QByteArray Key(const QByteArray& PasswordBytes, const QByteArray& Salt) {
    BYTE key[kIniKeySize];
    DeriveIniKey(PasswordBytes, Salt, key);
    return QByteArray(reinterpret_cast<const char*>(key), kIniKeySize);
}

// The key derivation restated over one buffer per byte.
QByteArray KeyByWholeMessages(const QByteArray& PasswordBytes, const QByteArray& Salt) {
    // Counters and lengths enter the hash big-endian: 26 becomes 00 00 00 1a.
    auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    QByteArray key;
    for (quint32 i = 0; i < 32; ++i) {
        // Byte i hashes the i key bytes made so far, so the rounds depend on their order. With a
        // 16-byte salt and 26 password bytes the message grows from 58 bytes at i = 0 to 89 at i =
        // 31.
        const QByteArray message = be32(i) + key + be32(1) + be32(quint32(Salt.size())) + Salt +
                                   be32(quint32(PasswordBytes.size())) + PasswordBytes;
        char folded = 0;
        // XOR folds the whole digest into a single key byte.
        for (char b : TWhirlpool0::Digest(message)) folded ^= b;
        key.append(folded);
    }
    return key;
}

// The same envelope from nettle's own chaining and 8-bit feedback modes.
QByteArray SealWithNettleModes(const QByteArray& Payload, const QByteArray& KeyBytes,
                               const QByteArray& Salt) {
    twofish_ctx ctx;
    twofish_set_key(&ctx, 32, reinterpret_cast<const uint8_t*>(KeyBytes.constData()));
    uint8_t iv[16], ones[16];
    std::memset(ones, 0xFF, 16);
    // The starting vector is not stored in the envelope: it is sixteen FF bytes encrypted under
    // the key, so a reader can rebuild it from password and salt.
    twofish_encrypt(&ctx, 16, iv, ones);
    const QByteArray first(reinterpret_cast<const char*>(iv), 16);
    // Whole blocks go through CBC and the rest through CFB8: 100 bytes split into 96 and 4, 15
    // bytes into 0 and 15.
    const qsizetype full = Payload.size() / 16 * 16;
    QByteArray cipher(Payload.size(), '\0');
    auto* out = reinterpret_cast<uint8_t*>(cipher.data());
    const auto* in = reinterpret_cast<const uint8_t*>(Payload.constData());
    // The mode functions expect a cipher with an untyped context pointer, while twofish_encrypt
    // takes a twofish_ctx, hence the cast.
    auto f = reinterpret_cast<nettle_cipher_func*>(twofish_encrypt);
    cbc_encrypt(&ctx, f, 16, iv, size_t(full), out, in);  // leaves iv at the last block
    cfb8_encrypt(&ctx, f, 16, iv, size_t(Payload.size() - full), out + full, in + full);
    // The code encrypts the last 16 bytes of vector plus ciphertext. With one payload byte that is
    // 15 vector bytes and one cipher byte; with none it is the vector itself, so an empty payload
    // has a code too.
    const QByteArray tail = (first + cipher).right(16);
    uint8_t mac[16];
    twofish_encrypt(&ctx, 16, mac, reinterpret_cast<const uint8_t*>(tail.constData()));
    return Salt + cipher + QByteArray(reinterpret_cast<const char*>(mac), 16);
}

TEST(IniEnvelope, KeyDerivationFollowsTheByteLayout) {
    const QByteArray password = IniPasswordBytes(kPassword);
    // Two bytes per UTF-16 unit: the 13 characters give 26 bytes.
    EXPECT_EQ(password.size(), 2 * kPassword.size());
    EXPECT_EQ(Key(password, kSalt).toHex().toStdString(),
              KeyByWholeMessages(password, kSalt).toHex().toStdString());
    EXPECT_NE(Key(password, kSalt), Key(password, QByteArray(16, '\x01')));
}

TEST(IniEnvelope, ModeMatchesChainingAndEightBitFeedback) {
    const QByteArray password = IniPasswordBytes(kPassword);
    // The sizes sit on and beside the block borders, where the switch from chaining to feedback
    // could go wrong; 0 has neither part.
    for (int size : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
        QByteArray binary;
        ASSERT_TRUE(SealIniPayload(Payload(size), password, kSalt, binary));
        EXPECT_EQ(binary.toHex().toStdString(),
                  SealWithNettleModes(Payload(size), Key(password, kSalt), kSalt).toHex().toStdString())
            << size << " bytes";
        QByteArray back;
        ASSERT_TRUE(OpenIniPayload(binary, password, back)) << size;
        EXPECT_EQ(back, Payload(size)) << size;
    }
}

// The pins can be checked against each other. With no payload the code is the encrypted vector and
// starts with 47; in the one-byte case 47 XOR 41 gives the ciphertext byte 06. Sizes 16, 17 and 32
// share their first cipher block because key, vector and leading payload are equal.
struct TGolden {
    int Size;
    const char* Hex;  // salt, ciphertext, code
};

// Pinned envelopes: the files of earlier builds must keep loading.
const TGolden kGoldens[] = {
    {0, "000102030405060708090a0b0c0d0e0f47737e0119d4b7015c22e9f1be56d9b9"},
    {1, "000102030405060708090a0b0c0d0e0f067e55ed6951cee0ffab116ed5490448f7"},
    {15,
     "000102030405060708090a0b0c0d0e0f063cd46398ffb506721b11e00db5a68f42fdb69c3a1f3b15"
     "750fbe56b43ae6"},
    {16,
     "000102030405060708090a0b0c0d0e0f9206a3281eab025274ada3b4c21e6a71c68aff7521c8c41b"
     "d331e22924399673"},
    {17,
     "000102030405060708090a0b0c0d0e0f9206a3281eab025274ada3b4c21e6a7197d3d32567a92ba3"
     "c68c6ae4f5f219e39d"},
    {32,
     "000102030405060708090a0b0c0d0e0f9206a3281eab025274ada3b4c21e6a715b9dd1269b76c4f9"
     "9bbc77220d3664d1b9f0fdb4160543d3816b01268444389e"},
};

TEST(IniEnvelope, GoldenEnvelopesWithAFixedSalt) {
    const QByteArray password = IniPasswordBytes(kPassword);
    for (const auto& g : kGoldens) {
        QByteArray binary;
        ASSERT_TRUE(SealIniPayload(Payload(g.Size), password, kSalt, binary));
        EXPECT_EQ(binary.size(), 32 + g.Size);
        EXPECT_EQ(binary.toHex().toStdString(), g.Hex) << g.Size << " bytes";
    }
}

// Installs a fixed salt for the saves of one test.
class TFixedSalt {
public:
    explicit TFixedSalt(const QByteArray& Salt) {
        // The source outlives this constructor call, so it holds its own copy of the salt. The
        // index wraps at 16, which needs a salt of at least 16 bytes.
        SetCryptoRandomSource([Salt](BYTE* buffer, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) buffer[i] = BYTE(Salt[qsizetype(i % 16)]);
            return true;
        });
    }
    // Runs on an early ASSERT return as well, so later tests get differing salts again.
    ~TFixedSalt() { SetCryptoRandomSource(nullptr); }
};

const QString kText = QStringLiteral("[s]\r\n1=k=v\r\n\r\n");

// The file's bytes with one byte of the decoded binary changed.
QByteArray Tampered(const QByteArray& FileData, qsizetype Offset) {
    QByteArray binary = QByteArray::fromBase64(FileData.mid(1));
    // Negative offsets count from the end: in a 60-byte binary -1 is the last code byte and -17 is
    // byte 43, the last of the ciphertext.
    if (Offset < 0) Offset += binary.size();
    binary[Offset] = char(binary[Offset] ^ 0x01);
    return FileData.left(1) + binary.toBase64();
}

// The 14 characters take 28 payload bytes, so the binary has 16 + 28 + 16 = 60 bytes, which make
// 80 Base64 characters without padding after the flag.
TEST(ProtectedIniText, GoldenFileWithAFixedSalt) {
    TFixedSalt salt(kSalt);
    QByteArray data;
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, false, data), 0);
    EXPECT_EQ(data.toStdString(),
              "0AAECAwQFBgcICQoLDA0OD8gRD6j6DVOXLyVRrabl2Fat/PmxBqVvHAyyajXNnxwSA5itVD0Ax0w2U0Y3");
    QString text;
    EXPECT_EQ(DecodeProtectedIniText(data, kPassword, text), 0);
    EXPECT_EQ(text, kText);
}

TEST(ProtectedIniText, RoundTripsWithAndWithoutCompression) {
    QString big;
    for (int i = 0; i < 500; ++i) big += QStringLiteral("[s%1]\r\n3=k=\u20ac\u0416x\r\n\r\n").arg(i);
    for (bool compression : {false, true}) {
        for (const QString& text : {kText, big}) {
            QByteArray data;
            ASSERT_EQ(EncodeProtectedIniText(text, kPassword, compression, data), 0);
            EXPECT_EQ(data[0], compression ? '1' : '0');
            QString back;
            EXPECT_EQ(DecodeProtectedIniText(data, kPassword, back), 0);
            EXPECT_EQ(back, text);
        }
    }
}

// Text, password and compression are equal in both calls, so a difference can come from the salt
// alone.
TEST(ProtectedIniText, EverySaveHasItsOwnSalt) {
    QByteArray first, second;
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, true, first), 0);
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, true, second), 0);
    EXPECT_NE(first, second);
    QString a, b;
    EXPECT_EQ(DecodeProtectedIniText(first, kPassword, a), 0);
    EXPECT_EQ(DecodeProtectedIniText(second, kPassword, b), 0);
    EXPECT_EQ(a, b);
}

TEST(ProtectedIniText, EmptyTextGivesOneAndNoBytes) {
    // Filled beforehand to show that the call clears its output.
    QByteArray data("x");
    EXPECT_EQ(EncodeProtectedIniText(QString(), kPassword, true, data), 1);
    EXPECT_TRUE(data.isEmpty());
    QString text;
    EXPECT_EQ(DecodeProtectedIniText(QByteArray(), kPassword, text), 1);
}

// Expected names the stage that must refuse the data: 3 for the flag, 4 for the envelope, 5 for
// inflating.
struct TDamageCase {
    const char* What;
    QByteArray Data;
    int Expected;
};

TEST(ProtectedIniText, DamageGivesTheCodeOfItsStage) {
    QByteArray plain, packed;
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, false, plain), 0);
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, true, packed), 0);
    // One byte less than salt and code need together.
    const QByteArray shortBinary = QByteArray(31, 'x').toBase64();
    QByteArray notZlib;
    // Sealed with the right password, so it passes the envelope stage and fails at inflating.
    ASSERT_TRUE(SealIniPayload("not a zlib stream", IniPasswordBytes(kPassword), kSalt, notZlib));
    const TDamageCase cases[] = {
        {"flag 2", "2" + plain.mid(1), 3},
        {"flag letter", "a" + plain.mid(1), 3},
        {"salt", Tampered(plain, 0), 4},
        {"last salt byte", Tampered(plain, 15), 4},
        {"code", Tampered(plain, -1), 4},
        {"last ciphertext block", Tampered(plain, -17), 4},
        {"last block, compressed", Tampered(packed, -20), 4},
        {"flag only", "0", 4},
        {"shorter than salt and code", "0" + shortBinary, 4},
        {"not Base64", "0@@@@", 4},
        {"inflating fails", "1" + notZlib.toBase64(), 5},
    };
    for (const auto& c : cases) {
        // A failed decode must not leave the caller's earlier text in place.
        QString text = "left over";
        EXPECT_EQ(DecodeProtectedIniText(c.Data, kPassword, text), c.Expected) << c.What;
        EXPECT_TRUE(text.isEmpty()) << c.What;
    }
}

TEST(ProtectedIniText, WrongPasswordGivesFour) {
    QByteArray data;
    ASSERT_EQ(EncodeProtectedIniText(kText, kPassword, true, data), 0);
    QString text;
    EXPECT_EQ(DecodeProtectedIniText(data, "Correct horse", text), 4);
    EXPECT_EQ(DecodeProtectedIniText(data, QString(), text), 4);
}

TEST(IniPayloadCompression, InflatingStopsAtTheLimit) {
    QByteArray packed, data;
    ASSERT_TRUE(CompressIniPayload(QByteArray(100000, 'z'), packed));
    EXPECT_LT(packed.size(), 1000);
    // The limit is inclusive: 99999 refuses the 100000 bytes and leaves no partial output, 100000
    // accepts them.
    EXPECT_FALSE(DecompressIniPayload(packed, data, 99999));
    EXPECT_TRUE(data.isEmpty());
    ASSERT_TRUE(DecompressIniPayload(packed, data, 100000));
    EXPECT_EQ(data, QByteArray(100000, 'z'));
    EXPECT_FALSE(DecompressIniPayload(packed.left(packed.size() - 5), data));  // cut short
}

}  // namespace
