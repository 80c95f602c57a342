/*
 * Turns INI text into the bytes of a password-protected file and back. Encoding goes from text to
 * UTF-16LE bytes, through deflate when asked for, through the cipher and into Base64 behind the
 * flag byte; decoding walks the same steps backwards and stops at the first that fails. Sealing
 * and opening share one routine for key and cipher setup and one for the data. The feedback
 * register passed from the first to the second ends up as the source of the authentication code.
 */
#include "foundation/fast_ini_file_ex_envelope.h"

#include <zlib.h>

#include <cstring>

#include "platform/crypto.h"
#include "platform/crypto_whirlpool0.h"

namespace {

constexpr int kBlock = TTwofish::BlockSize;
constexpr quint32 kKdfIndex = 1;

// The byte order is fixed whatever the machine's own: a salt length of 16 is hashed as 00 00 00
// 10.
void AppendBigEndian32(TWhirlpool0& Hash, quint32 Value) {
    const BYTE bytes[4] = {BYTE(Value >> 24), BYTE(Value >> 16), BYTE(Value >> 8), BYTE(Value)};
    Hash.Update(bytes, 4);
}

const BYTE* Bytes(const QByteArray& Data) {
    return reinterpret_cast<const BYTE*>(Data.constData());
}

// Sets up Twofish with the derived key and returns the first feedback
// register: the encryption of a block of $FF bytes.
bool StartCipher(TTwofish& Cipher, const QByteArray& PasswordBytes, const QByteArray& Salt,
                 BYTE (&Register)[kBlock]) {
    BYTE key[kIniKeySize];
    DeriveIniKey(PasswordBytes, Salt, key);
    const bool keyed = Cipher.SetKey(key, kIniKeySize);
    // Burned before the result is looked at, so the key is wiped from the stack on both paths.
    BurnMemory(key, sizeof(key));
    if (!keyed) return false;
    BYTE ones[kBlock];
    std::memset(ones, 0xFF, kBlock);
    Cipher.EncryptBlock(ones, Register);
    return true;
}

// Whole blocks chained through the register, then the tail byte by byte with
// 8-bit cipher feedback; the register ends as the last 16 bytes of IV and ciphertext.
void Crypt(const TTwofish& Cipher, const BYTE* In, BYTE* Out, qsizetype Size, bool Encrypt,
           BYTE (&Register)[kBlock]) {
    BYTE work[kBlock];
    qsizetype i = 0;
    // The output is as long as the input, without padding: 37 bytes give two blocks (i = 0 and 16)
    // and a tail of 5 bytes, while a payload under 16 bytes is all tail.
    for (; Size - i >= kBlock; i += kBlock) {
        if (Encrypt) {
            for (int j = 0; j < kBlock; ++j) work[j] = In[i + j] ^ Register[j];
            Cipher.EncryptBlock(work, Out + i);
            std::memcpy(Register, Out + i, kBlock);
        } else {
            Cipher.DecryptBlock(In + i, work);
            for (int j = 0; j < kBlock; ++j) work[j] ^= Register[j];
            // The ciphertext block is kept before Out is written, so the chain would hold even
            // with In and Out in the same buffer.
            std::memcpy(Register, In + i, kBlock);
            std::memcpy(Out + i, work, kBlock);
        }
    }
    for (; i < Size; ++i) {
        Cipher.EncryptBlock(Register, work);
        // The feedback must be the ciphertext byte in both directions: the output when encrypting,
        // the input when decrypting. Otherwise the two registers would drift apart after one byte.
        const BYTE cipherByte = Encrypt ? BYTE(In[i] ^ work[0]) : In[i];
        Out[i] = In[i] ^ work[0];
        // Drops the oldest byte and makes room for the new one at the end; the ranges overlap,
        // hence memmove.
        std::memmove(Register, Register + 1, kBlock - 1);
        Register[kBlock - 1] = cipherByte;
    }
    BurnMemory(work, sizeof(work));
}

bool SameBytes(const BYTE* A, const BYTE* B, int Size) {
    BYTE difference = 0;
    // Goes through the whole range instead of stopping at the first difference, so the time taken
    // does not tell where the bytes differ.
    for (int i = 0; i < Size; ++i) difference |= A[i] ^ B[i];
    return difference == 0;
}

// Works on code units, not characters, so surrogates, even unpaired ones, come back unchanged.
QByteArray Utf16LeBytes(const QString& Text) {
    QByteArray data(Text.size() * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<BYTE*>(data.data());
    for (QChar qc : Text) {
        const char16_t c = qc.unicode();
        *out++ = BYTE(c & 0xFF);
        *out++ = BYTE(c >> 8);
    }
    return data;
}

QString TextOfUtf16Le(const QByteArray& Data) {
    QString text(Data.size() / 2, Qt::Uninitialized);
    const BYTE* p = Bytes(Data);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i) out[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    return text;
}

}  // namespace

QByteArray IniPasswordBytes(const QString& Password) {
    return Utf16LeBytes(Password);
}

void DeriveIniKey(const QByteArray& PasswordBytes, const QByteArray& Salt, BYTE (&Key)[kIniKeySize]) {
    TWhirlpool0 hash;
    BYTE digest[TWhirlpool0::DigestSize];
    for (int i = 0; i < kIniKeySize; ++i) {
        AppendBigEndian32(hash, quint32(i));
        // Feeds only the bytes already derived: none in round 0, 31 in the last. The rounds
        // therefore cannot be reordered, and Key needs no initial value.
        hash.Update(Key, std::size_t(i));
        AppendBigEndian32(hash, kKdfIndex);
        AppendBigEndian32(hash, quint32(Salt.size()));
        hash.Update(Salt);
        AppendBigEndian32(hash, quint32(PasswordBytes.size()));
        hash.Update(PasswordBytes);
        // The same hash object serves the next round, so the loop relies on Final leaving it ready
        // for a new message.
        hash.Final(digest);
        BYTE folded = 0;
        for (BYTE b : digest) folded ^= b;
        Key[i] = folded;
    }
    BurnMemory(digest, sizeof(digest));
}

bool SealIniPayload(const QByteArray& Payload, const QByteArray& PasswordBytes, const QByteArray& Salt,
                    QByteArray& Binary) {
    TTwofish cipher;
    BYTE reg[kBlock];
    // The size check guards the fixed 16-byte copy below and the offsets that the opening side
    // counts on.
    if (Salt.size() != kIniSaltSize || !StartCipher(cipher, PasswordBytes, Salt, reg)) return false;
    // A payload of 5 bytes gives 37: salt at 0 to 15, ciphertext at 16 to 20, code at 21 to 36.
    Binary = QByteArray(kIniSaltSize + Payload.size() + kIniMacSize, Qt::Uninitialized);
    BYTE* out = reinterpret_cast<BYTE*>(Binary.data());
    std::memcpy(out, Salt.constData(), kIniSaltSize);
    Crypt(cipher, Bytes(Payload), out + kIniSaltSize, Payload.size(), true, reg);
    cipher.EncryptBlock(reg, out + kIniSaltSize + Payload.size());
    BurnMemory(reg, sizeof(reg));
    return true;
}

bool OpenIniPayload(const QByteArray& Binary, const QByteArray& PasswordBytes, QByteArray& Payload) {
    Payload.clear();
    // Exactly 32 bytes is the shortest input let through; it stands for an empty payload.
    const qsizetype cipherSize = Binary.size() - kIniSaltSize - kIniMacSize;
    if (cipherSize < 0) return false;
    TTwofish cipher;
    BYTE reg[kBlock], mac[kBlock];
    if (!StartCipher(cipher, PasswordBytes, Binary.left(kIniSaltSize), reg)) return false;
    QByteArray plain(cipherSize, Qt::Uninitialized);
    const BYTE* in = Bytes(Binary) + kIniSaltSize;
    // Decryption runs before the check because the code is computed from the register as Crypt
    // leaves it. The plain bytes stay local until the code has matched.
    Crypt(cipher, in, reinterpret_cast<BYTE*>(plain.data()), cipherSize, false, reg);
    cipher.EncryptBlock(reg, mac);
    const bool matches = SameBytes(mac, in + cipherSize, kIniMacSize);
    BurnMemory(reg, sizeof(reg));
    if (matches)
        Payload = plain;
    else
        BurnBytes(plain);
    return matches;
}

bool CompressIniPayload(const QByteArray& Data, QByteArray& Compressed) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // deflateBound is the worst case for this stream's settings, so the single Z_FINISH call below
    // has room to end the stream and no output loop is needed.
    Compressed = QByteArray(qsizetype(deflateBound(&stream, uLong(Data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    stream.avail_in = uInt(Data.size());
    stream.next_out = reinterpret_cast<Bytef*>(Compressed.data());
    stream.avail_out = uInt(Compressed.size());
    const int result = deflate(&stream, Z_FINISH);
    Compressed.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END && !Compressed.isEmpty();
}

bool DecompressIniPayload(const QByteArray& Compressed, QByteArray& Data, qint64 Limit) {
    Data.clear();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Compressed.constData()));
    stream.avail_in = uInt(Compressed.size());
    int result = Z_OK;
    char chunk[64 * 1024];
    // Z_OK means that progress was made and more may follow. A stream that is cut off runs out of
    // input and gets Z_BUF_ERROR, which ends the loop too.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof(chunk) - stream.avail_out);
        // Tested before the append, so Data never grows past Limit; a result of exactly Limit
        // bytes passes. The error value replaces even a Z_STREAM_END from this chunk, so done
        // becomes false.
        if (qint64(Data.size()) + produced > Limit) {
            result = Z_MEM_ERROR;
            break;
        }
        Data.append(chunk, produced);
    }
    inflateEnd(&stream);
    BurnMemory(chunk, sizeof(chunk));
    const bool done = result == Z_STREAM_END && !Data.isEmpty();
    if (!done) BurnBytes(Data);
    return done;
}

int EncodeProtectedIniText(const QString& Text, const QString& Password, bool Compression,
                           QByteArray& FileData) {
    // Cleared first and filled only after sealing, so a result other than 0 comes with no bytes.
    FileData.clear();
    if (Text.isEmpty()) return 1;
    QByteArray payload = Utf16LeBytes(Text), compressed, salt(kIniSaltSize, '\0'), binary;
    if (Compression) {
        const bool packed = CompressIniPayload(payload, compressed);
        BurnBytes(payload);
        if (!packed) return 2;
        payload = compressed;
        // The assignment only shared the buffer. Dropping this reference leaves payload its sole
        // owner, so that overwriting it later does not detach into a copy.
        compressed.clear();
    }
    QByteArray password = IniPasswordBytes(Password);
    // The order matters: when no random salt can be had, nothing is sealed.
    const bool sealed = CryptoRandomBytes(reinterpret_cast<BYTE*>(salt.data()), kIniSaltSize) &&
                        SealIniPayload(payload, password, salt, binary);
    BurnBytes(payload);
    BurnBytes(password);
    BurnBytes(salt);
    if (!sealed) return 3;
    // Five characters without compression are 10 payload bytes, 42 with salt and code, 56 in
    // Base64 and 57 with the flag.
    FileData = (Compression ? QByteArray("1") : QByteArray("0")) + binary.toBase64();
    BurnBytes(binary);
    return 0;
}

// The results leave out 2, which LoadFromFile uses for a file it could not read, so it can pass
// these numbers on as they are.
int DecodeProtectedIniText(const QByteArray& FileData, const QString& Password, QString& Text) {
    Text.clear();
    if (FileData.isEmpty()) return 1;
    const char flag = FileData[0];
    if (flag != '0' && flag != '1') return 3;
    // The strict Base64 decoding below fails on any foreign character, so line breaks at the end
    // are cut off first; one in the middle still gives 4.
    QByteArray encoded = FileData.mid(1);
    while (!encoded.isEmpty() && (encoded.back() == '\n' || encoded.back() == '\r')) encoded.chop(1);
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return 4;
    QByteArray password = IniPasswordBytes(Password), payload;
    const bool opened = OpenIniPayload(*decoded, password, payload);
    BurnBytes(password);
    BurnBytes(*decoded);
    if (!opened) return 4;
    if (flag == '1') {
        QByteArray inflated;
        const bool unpacked = DecompressIniPayload(payload, inflated);
        BurnBytes(payload);
        if (!unpacked) return 5;
        payload = inflated;
        inflated.clear();
    }
    Text = TextOfUtf16Le(payload);
    BurnBytes(payload);
    return 0;
}
