/*
 * Checks TWhirlpool0 against fixed digests and checks its streaming behaviour. The table drives
 * the one-shot Digest call, while the later tests feed Update in pieces and use Final, which must
 * both return the digest and reset the object. One test makes sure the hash is not the revised
 * Whirlpool.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/crypto_whirlpool0.h"

namespace {

QByteArray Hex(const QByteArray& Bytes) {
    return Bytes.toHex();
}

// Digest is lowercase hex, as toHex writes it: 128 digits for 64 bytes. The first table entry must
// stay the empty message, because FinalStartsANewHash uses its digest.
struct TVector {
    QByteArray Message;
    const char* Digest;
};

// Published digests of the 2000 version (the last ones cover the padding
// edges: 31 and 32 bytes switch to a second final block, 63 and 64 bytes fill one).
const TVector kVectors[] = {
    {"",
     "b3e1ab6eaf640a34f784593f2074416accd3b8e62c620175fca0997b1ba2347339aa0d79e754c308209ea36811dfa40c1c32f1a"
     "2"
     "b9004725d987d3635165d3c8"},
    {"The quick brown fox jumps over the lazy dog",
     "4f8f5cb531e3d49a61cf417cd133792ccfa501fd8da53ee368fed20e5fe0248c3a0b64f98a6533cee1da614c3a8ddec791ff05f"
     "e"
     "e6d971d57c1348320f4eb42d"},
    {"abc",
     "54ee18b0bbd4dd38a211699f2829793156e5842df502a2a25995c6c541f28cc050ff57d4af772dee7cedcc4c34c3b8ec06446c6"
     "6"
     "57f2f36c2c06464399879b86"},
    {QByteArray(31, 'x'),
     "a916e29c05c18ac9fe89e1bf2f6142e32b1b9f3ae737ec4d0ff02429e6e0af4b89b258c55b182dcca65a70882d1d63b68915812"
     "4"
     "420cadfe954e8bd3e129aa4c"},
    {QByteArray(32, 'x'),
     "76a5dc450ab13db25c70bf19e27810bb85c00e4052270c4ff740cc164644528d162017e877f95b4733374d31b64acb66653e7ec"
     "3"
     "3ebbefc6678b387d3afb7d56"},
    {QByteArray(63, 'x'),
     "26a7ba6f4789a7385b2706cdba7f9423e6a38594f09886a3b9a1cc18779cfb65b766963f544fa9e19a44e0323d845bed81bc6c8"
     "4"
     "cf9dac4a727499b21450d7ba"},
    {QByteArray(64, 'x'),
     "0485b69114da002a5dcde25c2f3c924acfc24bf7722ff383f4452d32ffaa0daafc053d2ed730b927a5dcc4b4ff72380a3a40a22"
     "7"
     "eaa3b90b953af6974f136060"},
    {QByteArray(100, 'x'),
     "048681284dac1961eedbe742e5687d242bf7fcd35b149c5201ae2ec4769ed3bc30f8891a6614793841b924fa81833822e3a4981"
     "4"
     "1cd10f1c8df897eeb400e952"},
};

TEST(Whirlpool0, MatchesPublishedDigests) {
    // Padding adds at least one byte and a 32-byte length. A 31-byte message therefore fills one
    // block exactly, 31 + 1 + 32 = 64, while 32 bytes come to 65 and need another block.
    for (const auto& v : kVectors)
        EXPECT_EQ(Hex(TWhirlpool0::Digest(v.Message)), QByteArray(v.Digest))
            << "message of " << v.Message.size() << " bytes: " << v.Message.left(20).toStdString();
}

TEST(Whirlpool0, IsNotTheFinalWhirlpool) {
    // The revised hash (new S-box, new matrix) starts its empty-message digest with 19fa61d7.
    EXPECT_FALSE(Hex(TWhirlpool0::Digest(QByteArray())).startsWith("19fa61d7"));
    EXPECT_EQ(TWhirlpool0::DigestSize, 64);
}

TEST(Whirlpool0, PiecewiseUpdatesGiveTheSameDigest) {
    QByteArray message;
    for (int i = 0; i < 1000; ++i) message.append(static_cast<char>(i * 7 + 3));
    const QByteArray whole = TWhirlpool0::Digest(message);
    // The sizes fall below, on and above the 64-byte block, so pieces end at many offsets inside
    // one. 333 spans several blocks per call and leaves a last piece of 1 byte, which mid() cuts
    // short by itself.
    for (int step : {1, 7, 63, 64, 65, 333}) {
        TWhirlpool0 hash;
        for (int at = 0; at < message.size(); at += step) hash.Update(message.mid(at, step));
        EXPECT_EQ(Hex(hash.Final()), Hex(whole)) << "pieces of " << step;
    }
}

TEST(Whirlpool0, FinalStartsANewHash) {
    TWhirlpool0 hash;
    hash.Update(QByteArray("abc"));
    // The digest is dropped on purpose: this call is here to reset the object, so the next Final
    // hashes an empty message.
    hash.Final();
    EXPECT_EQ(Hex(hash.Final()), QByteArray(kVectors[0].Digest));
}

}  // namespace
