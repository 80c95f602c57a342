/*
 * Encrypts single 16-byte blocks with nettle's Twofish, supplies random bytes and wipes memory. A
 * cipher object needs a successful SetKey before its block methods have an effect, and its
 * destructor wipes the expanded key. Random bytes come from the installed source, or from Qt's
 * system generator when none is set.
 */
#include "platform/crypto.h"

#include <nettle/twofish.h>

#include <QRandomGenerator>
#include <mutex>

struct TTwofish::TContext {
    twofish_ctx Ctx;
};

TTwofish::TTwofish() : FContext(std::make_unique<TContext>()) {}

TTwofish::~TTwofish() {
    BurnMemory(FContext.get(), sizeof(TContext));
}

bool TTwofish::SetKey(const BYTE* Key, int Length) {
    // Cleared first, so a refused key also ends the use of an earlier one.
    FHasKey = false;
    if (Key == nullptr || (Length != 16 && Length != 24 && Length != 32)) return false;
    twofish_set_key(&FContext->Ctx, static_cast<size_t>(Length), Key);
    FHasKey = true;
    return true;
}

void TTwofish::EncryptBlock(const BYTE* In, BYTE* Out) const {
    if (FHasKey) twofish_encrypt(&FContext->Ctx, BlockSize, Out, In);
}

void TTwofish::DecryptBlock(const BYTE* In, BYTE* Out) const {
    if (FHasKey) twofish_decrypt(&FContext->Ctx, BlockSize, Out, In);
}

namespace {

std::mutex GRandomLock;
TRandomSource GRandomSource;

bool SystemRandomBytes(BYTE* Buffer, std::size_t Count) {
    QRandomGenerator* generator = QRandomGenerator::system();
    for (std::size_t i = 0; i < Count; ++i) Buffer[i] = static_cast<BYTE>(generator->generate() & 0xFF);
    return true;
}

}  // namespace

bool CryptoRandomBytes(BYTE* Buffer, std::size_t Count) {
    if (Buffer == nullptr) return Count == 0;
    // The source is copied under the lock but called outside it, so it may itself call
    // SetCryptoRandomSource without a deadlock.
    TRandomSource source;
    {
        std::lock_guard lock(GRandomLock);
        source = GRandomSource;
    }
    return source ? source(Buffer, Count) : SystemRandomBytes(Buffer, Count);
}

void SetCryptoRandomSource(TRandomSource Source) {
    std::lock_guard lock(GRandomLock);
    GRandomSource = std::move(Source);
}

void BurnMemory(void* Data, std::size_t Size) {
    volatile BYTE* p = static_cast<volatile BYTE*>(Data);
    for (std::size_t i = 0; i < Size; ++i) p[i] = 0;
}

void BurnBytes(QByteArray& Data) {
    // Calling data() on a shared array would detach it and wipe only the new copy, so a shared one
    // just drops its reference.
    if (!Data.isDetached()) {
        Data.clear();
        return;
    }
    BurnMemory(Data.data(), static_cast<std::size_t>(Data.size()));
    Data.clear();
}
