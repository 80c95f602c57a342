/*
 * Computes a 64-byte hash over data that may arrive in pieces of any size. Update counts the bits
 * and gathers bytes in a 64-byte buffer, and each full buffer goes through ProcessBlock, which
 * folds it into the chaining value. Final pads the rest, adds the length, writes the digest and
 * resets the object for the next message. The lookup table and round constants that the rounds use
 * are computed at compile time from the S-box.
 */
#include "platform/crypto_whirlpool0.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// The S-box published with the 2000 submission.
constexpr BYTE kSBox[256] = {
    0x68, 0xd0, 0xeb, 0x2b, 0x48, 0x9d, 0x6a, 0xe4, 0xe3, 0xa3, 0x56, 0x81, 0x7d, 0xf1, 0x85, 0x9e,
    0x2c, 0x8e, 0x78, 0xca, 0x17, 0xa9, 0x61, 0xd5, 0x5d, 0x0b, 0x8c, 0x3c, 0x77, 0x51, 0x22, 0x42,
    0x3f, 0x54, 0x41, 0x80, 0xcc, 0x86, 0xb3, 0x18, 0x2e, 0x57, 0x06, 0x62, 0xf4, 0x36, 0xd1, 0x6b,
    0x1b, 0x65, 0x75, 0x10, 0xda, 0x49, 0x26, 0xf9, 0xcb, 0x66, 0xe7, 0xba, 0xae, 0x50, 0x52, 0xab,
    0x05, 0xf0, 0x0d, 0x73, 0x3b, 0x04, 0x20, 0xfe, 0xdd, 0xf5, 0xb4, 0x5f, 0x0a, 0xb5, 0xc0, 0xa0,
    0x71, 0xa5, 0x2d, 0x60, 0x72, 0x93, 0x39, 0x08, 0x83, 0x21, 0x5c, 0x87, 0xb1, 0xe0, 0x00, 0xc3,
    0x12, 0x91, 0x8a, 0x02, 0x1c, 0xe6, 0x45, 0xc2, 0xc4, 0xfd, 0xbf, 0x44, 0xa1, 0x4c, 0x33, 0xc5,
    0x84, 0x23, 0x7c, 0xb0, 0x25, 0x15, 0x35, 0x69, 0xff, 0x94, 0x4d, 0x70, 0xa2, 0xaf, 0xcd, 0xd6,
    0x6c, 0xb7, 0xf8, 0x09, 0xf3, 0x67, 0xa4, 0xea, 0xec, 0xb6, 0xd4, 0xd2, 0x14, 0x1e, 0xe1, 0x24,
    0x38, 0xc6, 0xdb, 0x4b, 0x7a, 0x3a, 0xde, 0x5e, 0xdf, 0x95, 0xfc, 0xaa, 0xd7, 0xce, 0x07, 0x0f,
    0x3d, 0x58, 0x9a, 0x98, 0x9c, 0xf2, 0xa7, 0x11, 0x7e, 0x8b, 0x43, 0x03, 0xe2, 0xdc, 0xe5, 0xb2,
    0x4e, 0xc7, 0x6d, 0xe9, 0x27, 0x40, 0xd8, 0x37, 0x92, 0x8f, 0x01, 0x1d, 0x53, 0x3e, 0x59, 0xc1,
    0x4f, 0x32, 0x16, 0xfa, 0x74, 0xfb, 0x63, 0x9f, 0x34, 0x1a, 0x2a, 0x5a, 0x8d, 0xc9, 0xcf, 0xf6,
    0x90, 0x28, 0x88, 0x9b, 0x31, 0x0e, 0xbd, 0x4a, 0xe8, 0x96, 0xa6, 0x0c, 0xc8, 0x79, 0xbc, 0xbe,
    0xef, 0x6e, 0x46, 0x97, 0x5b, 0xed, 0x19, 0xd9, 0xac, 0x99, 0xa8, 0x29, 0x64, 0x1f, 0xad, 0x55,
    0x13, 0xbb, 0xf7, 0x6f, 0xb9, 0x47, 0x2f, 0xee, 0xb8, 0x7b, 0x89, 0x30, 0xd3, 0x7f, 0x76, 0x82,
};

// First row of the circulant diffusion matrix.
constexpr BYTE kMatrixRow[8] = {1, 1, 3, 1, 5, 8, 9, 5};
constexpr int kRounds = 10;

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
constexpr BYTE GfMul(BYTE a, BYTE b) {
    unsigned product = 0, x = a;
    for (; b != 0; b >>= 1) {
        if (b & 1) product ^= x;
        x <<= 1;
        // Bit 8 is folded back at once, so x stays a byte: 0x80 doubled is 0x100, which becomes
        // 0x1d.
        if (x & 0x100) x ^= 0x11d;
    }
    return static_cast<BYTE>(product);
}

// Substitution and diffusion of one byte in column 0, packed as a row word
// (column 0 in the top byte); column t is this rotated right by 8 t bits.
constexpr std::array<quint64, 256> MakeColumnTable() {
    std::array<quint64, 256> table{};
    for (int x = 0; x < 256; ++x) {
        quint64 word = 0;
        // For x = 0xba the S-box gives 1, so the word is the matrix row itself,
        // 0x0101030105080905.
        for (BYTE m : kMatrixRow) word = (word << 8) | GfMul(kSBox[x], m);
        table[x] = word;
    }
    return table;
}

// The round constant of round r is the S-box bytes 8(r-1) .. 8r-1 in row 0.
constexpr std::array<quint64, kRounds + 1> MakeRoundConstants() {
    // Entry 0 stays zero and unused so that rounds can index from 1; entry 1 is
    // 0x68d0eb2b489d6ae4.
    std::array<quint64, kRounds + 1> rc{};
    for (int r = 1; r <= kRounds; ++r)
        for (int j = 0; j < 8; ++j) rc[r] = (rc[r] << 8) | kSBox[8 * (r - 1) + j];
    return rc;
}

constexpr std::array<quint64, 256> kColumn = MakeColumnTable();
constexpr std::array<quint64, kRounds + 1> kRoundConstant = MakeRoundConstants();

// One round's substitution, column shift and diffusion: output row i takes
// byte t of input row i - t for every column t.
inline void Mix(const quint64 (&In)[8], quint64 (&Out)[8]) {
    for (int i = 0; i < 8; ++i) {
        quint64 acc = 0;
        for (int t = 0; t < 8; ++t) {
            // The mask wraps the row number: output row 0 takes column 1 from input row 7, since
            // -1 & 7 is 7.
            const auto b = static_cast<BYTE>(In[(i - t) & 7] >> (56 - 8 * t));
            acc ^= std::rotr(kColumn[b], 8 * t);
        }
        Out[i] = acc;
    }
}

inline quint64 LoadBigEndian64(const BYTE* p) {
    quint64 v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

TWhirlpool0::~TWhirlpool0() {
    // Writing through a volatile pointer keeps the compiler from dropping stores to an object that
    // is about to end.
    volatile BYTE* p = reinterpret_cast<volatile BYTE*>(this);
    for (std::size_t i = 0; i < sizeof(*this); ++i) p[i] = 0;
}

void TWhirlpool0::Init() {
    std::memset(FHash, 0, sizeof(FHash));
    std::memset(FBuffer, 0, sizeof(FBuffer));
    FBuffered = 0;
    FBitsLow = 0;
    FBitsHigh = 0;
}

// The old hash value serves as the cipher key and the block as the plaintext. Key schedule and
// encryption run side by side, so no list of round keys is stored.
void TWhirlpool0::ProcessBlock(const BYTE* Block) {
    quint64 message[8], key[8], state[8], next[8];
    for (int i = 0; i < 8; ++i) {
        message[i] = LoadBigEndian64(Block + 8 * i);
        key[i] = FHash[i];
        state[i] = message[i] ^ key[i];
    }
    for (int r = 1; r <= kRounds; ++r) {
        // The key must advance before the state, as this round's state is combined with the new
        // key. The same Mix serves both; the round constant goes into row 0 of the key only.
        Mix(key, next);
        next[0] ^= kRoundConstant[r];
        std::memcpy(key, next, sizeof(key));
        Mix(state, next);
        for (int i = 0; i < 8; ++i) state[i] = next[i] ^ key[i];
    }
    // Adding both the cipher output and the message to the old hash makes the step one-way; the
    // cipher alone could be run backwards.
    for (int i = 0; i < 8; ++i) FHash[i] ^= state[i] ^ message[i];
}

void TWhirlpool0::Update(const void* Data, std::size_t Size) {
    const auto* p = static_cast<const BYTE*>(Data);
    const quint64 bits = static_cast<quint64>(Size) << 3;
    // The shift by 3 loses the top three bits of Size, which are added here, along with the carry
    // when the low word wraps. This must precede the addition below because it compares with the
    // old low word.
    FBitsHigh += (static_cast<quint64>(Size) >> 61) + (FBitsLow + bits < FBitsLow ? 1 : 0);
    FBitsLow += bits;
    while (Size > 0) {
        const std::size_t take = std::min(Size, BlockSize - FBuffered);
        std::memcpy(FBuffer + FBuffered, p, take);
        FBuffered += take;
        p += take;
        Size -= take;
        // A full buffer is processed at once, so FBuffered is below 64 between calls and Final has
        // room for its padding byte.
        if (FBuffered == BlockSize) {
            ProcessBlock(FBuffer);
            FBuffered = 0;
        }
    }
}

void TWhirlpool0::Final(BYTE* Digest) {
    // One bit, zeros up to 32 bytes before a block end, the 256-bit length.
    FBuffer[FBuffered++] = 0x80;
    // The last 32 bytes are reserved for the length. A 31-byte message plus the padding byte fills
    // exactly 32 and fits in one block; a 32-byte message reaches 33 and needs a second block.
    if (FBuffered > BlockSize - 32) {
        std::memset(FBuffer + FBuffered, 0, BlockSize - FBuffered);
        ProcessBlock(FBuffer);
        FBuffered = 0;
    }
    std::memset(FBuffer + FBuffered, 0, BlockSize - FBuffered);
    for (int i = 0; i < 8; ++i) {
        // Only 128 bits are counted, so bytes 32 to 47, the upper half of the length field, keep
        // the zeros set above.
        FBuffer[48 + i] = static_cast<BYTE>(FBitsHigh >> (56 - 8 * i));
        FBuffer[56 + i] = static_cast<BYTE>(FBitsLow >> (56 - 8 * i));
    }
    ProcessBlock(FBuffer);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) Digest[8 * i + j] = static_cast<BYTE>(FHash[i] >> (56 - 8 * j));
    Init();
}

QByteArray TWhirlpool0::Final() {
    QByteArray digest(DigestSize, '\0');
    Final(reinterpret_cast<BYTE*>(digest.data()));
    return digest;
}

QByteArray TWhirlpool0::Digest(const QByteArray& Data) {
    TWhirlpool0 hash;
    hash.Update(Data);
    return hash.Final();
}
