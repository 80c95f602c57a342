#pragma once
// The Whirlpool hash in its first published form of 2000 ("Whirlpool-0"):
// the original random S-box, the diffusion row 1, 1, 3, 1, 5, 8, 9, 5 and ten
// rounds. Its later revisions give other digests; the protected data files are
// keyed with this one, so it is our own code (no library carries it).
#include <QByteArray>
#include <cstddef>

#include "platform/win_types.h"

class TWhirlpool0 {
public:
    static constexpr int DigestSize = 64;
    static constexpr int BlockSize = 64;

    TWhirlpool0() { Init(); }
    ~TWhirlpool0();

    void Init();
    void Update(const void* Data, std::size_t Size);
    void Update(const QByteArray& Data) { Update(Data.constData(), static_cast<std::size_t>(Data.size())); }
    // Writes the 64-byte digest and starts a new hash.
    void Final(BYTE* Digest);
    QByteArray Final();

    static QByteArray Digest(const QByteArray& Data);

private:
    void ProcessBlock(const BYTE* Block);

    quint64 FHash[8];
    BYTE FBuffer[BlockSize];
    std::size_t FBuffered;
    quint64 FBitsLow;  // message length in bits, low and high 64 bits
    quint64 FBitsHigh;
};
