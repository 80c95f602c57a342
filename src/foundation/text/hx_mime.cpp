/*
 * Converts bytes to Base64 text without line breaks and back. Encoding is one pass over the whole
 * input. Decoding can be fed in pieces: the caller keeps the unfinished group in ByteBuffer and
 * ByteBufferSpace, starting at 0 and 4, passes both to each partial call and finishes with the end
 * call, which writes the last one or two bytes. The string functions wrap these steps for a whole
 * QByteArray.
 */
#include "foundation/hx_mime.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotSymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kNotSymbol;
    // Stops at 64 to leave out the terminating zero of the literal. The padding sign gets no
    // value, so the decoder skips it like a line break.
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

void MimeEncodeNoCRLF(const void* InputBuffer, int InputByteCount, void* OutputBuffer) {
    const auto* in = static_cast<const unsigned char*>(InputBuffer);
    auto* out = static_cast<char*>(OutputBuffer);
    int i = 0;
    for (; i + 3 <= InputByteCount; i += 3) {
        const std::uint32_t v = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    const int rest = InputByteCount - i;
    // The missing bytes count as zero bits and "=" fills the group to four characters: "M" becomes
    // "TQ==" and "Ma" becomes "TWE=".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(in[i]) << 16;
        if (rest == 2) v |= std::uint32_t(in[i + 1]) << 8;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
}

int MimeDecodePartial(const void* InputBuffer, int InputByteCount, void* OutputBuffer,
                      std::uint32_t& ByteBuffer, std::uint32_t& ByteBufferSpace) {
    const auto* in = static_cast<const unsigned char*>(InputBuffer);
    auto* out = static_cast<unsigned char*>(OutputBuffer);
    auto* start = out;
    std::uint32_t buffer = ByteBuffer;
    std::uint32_t space = ByteBufferSpace;
    for (int i = 0; i < InputByteCount; ++i) {
        const std::uint8_t symbol = kDecode[in[i]];
        if (symbol == kNotSymbol) continue;
        buffer = (buffer << 6) | symbol;
        // space is the number of symbols the group still needs, so it must never come in as 0.
        // After "TW" it is 2 and nothing is written; a next call with "Fu" completes the three
        // bytes of "Man".
        if (--space == 0) {
            *out++ = std::uint8_t(buffer >> 16);
            *out++ = std::uint8_t(buffer >> 8);
            *out++ = std::uint8_t(buffer);
            buffer = 0;
            space = 4;
        }
    }
    ByteBuffer = buffer;
    ByteBufferSpace = space;
    return int(out - start);
}

int MimeDecodePartialEnd(void* OutputBuffer, std::uint32_t ByteBuffer, std::uint32_t ByteBufferSpace) {
    auto* out = static_cast<unsigned char*>(OutputBuffer);
    switch (ByteBufferSpace) {
        case 1:  // three symbols: 18 bits, two bytes
            out[0] = std::uint8_t(ByteBuffer >> 10);
            out[1] = std::uint8_t(ByteBuffer >> 2);
            return 2;
        case 2:  // two symbols: 12 bits, one byte
            out[0] = std::uint8_t(ByteBuffer >> 4);
            return 1;
        // Either no group is open (4), or a lone symbol is left (3), whose 6 bits are too few for
        // a byte.
        default:
            return 0;
    }
}

QByteArray MimeEncodeStringNoCRLF(const QByteArray& S) {
    // The size must be exact, since the array is not shortened after encoding.
    QByteArray out(MimeEncodedSizeNoCRLF(int(S.size())), Qt::Uninitialized);
    MimeEncodeNoCRLF(S.constData(), int(S.size()), out.data());
    return out;
}

QByteArray MimeDecodeString(const QByteArray& S) {
    if (S.isEmpty()) return {};
    QByteArray out(MimeDecodedSize(int(S.size())) + 3, Qt::Uninitialized);
    std::uint32_t buffer = 0, space = 4;
    int written = MimeDecodePartial(S.constData(), int(S.size()), out.data(), buffer, space);
    written += MimeDecodePartialEnd(out.data() + written, buffer, space);
    // Skipped characters and padding yield no bytes, so the array is cut to what was written.
    out.truncate(written);
    return out;
}
