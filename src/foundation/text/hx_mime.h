#pragma once
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks). The decoder is
// lenient: every byte outside the alphabet is skipped.
#include <QByteArray>
#include <cstdint>

QByteArray MimeEncodeStringNoCRLF(const QByteArray& S);
QByteArray MimeDecodeString(const QByteArray& S);

constexpr int MimeEncodedSizeNoCRLF(int InputSize) {
    return (InputSize + 2) / 3 * 4;
}
// An upper bound; the decoders report the bytes they really wrote.
constexpr int MimeDecodedSize(int InputSize) {
    return (InputSize + 3) / 4 * 3;
}

// Encodes InputByteCount bytes into MimeEncodedSizeNoCRLF(InputByteCount) bytes.
void MimeEncodeNoCRLF(const void* InputBuffer, int InputByteCount, void* OutputBuffer);
// Decodes one piece of a longer input. ByteBuffer holds the bits gathered so
// far and ByteBufferSpace the symbols still needed for the next 3-byte group
// (4 at the start); both carry over to the next piece. Returns the bytes written.
int MimeDecodePartial(const void* InputBuffer, int InputByteCount, void* OutputBuffer,
                      std::uint32_t& ByteBuffer, std::uint32_t& ByteBufferSpace);
// Writes what an incomplete last group holds: 2 bytes with 1 symbol missing,
// 1 byte with 2 missing, nothing otherwise. Returns the bytes written.
int MimeDecodePartialEnd(void* OutputBuffer, std::uint32_t ByteBuffer, std::uint32_t ByteBufferSpace);
