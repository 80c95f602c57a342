#pragma once
// The block cipher and the random source that the protected data files use:
// Twofish (through nettle) and random bytes from the operating system. Tests
// may install their own random source to get reproducible output.
#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/win_types.h"

// Twofish with a key of 16, 24 or 32 bytes; 16-byte blocks.
class TTwofish {
public:
    static constexpr int BlockSize = 16;

    TTwofish();
    ~TTwofish();
    TTwofish(const TTwofish&) = delete;
    TTwofish& operator=(const TTwofish&) = delete;

    // False (and no key set) for any other key length.
    bool SetKey(const BYTE* Key, int Length);
    bool HasKey() const { return FHasKey; }
    // Both do nothing before a key is set.
    void EncryptBlock(const BYTE* In, BYTE* Out) const;
    void DecryptBlock(const BYTE* In, BYTE* Out) const;

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
    bool FHasKey = false;
};

// Fills Buffer with Count random bytes; false when no randomness was available.
using TRandomSource = std::function<bool(BYTE* Buffer, std::size_t Count)>;
bool CryptoRandomBytes(BYTE* Buffer, std::size_t Count);
// Installs a source of random bytes in place of the system's (nullptr or an
// empty function goes back to it). For tests.
void SetCryptoRandomSource(TRandomSource Source);

// Overwrites memory in a way the compiler keeps.
void BurnMemory(void* Data, std::size_t Size);
// Overwrites the bytes of an array that is not shared, then empties it.
void BurnBytes(QByteArray& Data);
