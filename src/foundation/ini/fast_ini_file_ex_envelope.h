#pragma once
// The envelope of the password-protected INI files: one flag byte ("1" when
// the payload is deflated, "0" when not) and the Base64 text of salt (16
// bytes), ciphertext and authentication code (16 bytes). The payload is the
// INI text as UTF-16LE bytes, deflated (zlib format, level 1) when asked for.
// The key comes from 32 Whirlpool-0 hashes of the password and the salt; the
// cipher is Twofish-256 chaining whole blocks, with byte-wise feedback for
// the tail; the code is the encrypted final feedback register, so it guards
// the salt, the password and the last 16 ciphertext bytes only.
#include <QByteArray>
#include <QString>

#include "platform/win_types.h"

constexpr int kIniSaltSize = 16;
constexpr int kIniMacSize = 16;
constexpr int kIniKeySize = 32;
// The largest payload a protected file may inflate to.
constexpr qint64 kIniMaxInflatedSize = qint64(128) << 20;

// The password's UTF-16LE code units.
QByteArray IniPasswordBytes(const QString& Password);
// Byte I of the key is the XOR of the 64 bytes of a Whirlpool-0 digest of I,
// the key bytes before it, the index 1, the salt's length, the salt, the
// password's length and the password (lengths and numbers 4 bytes big-endian).
void DeriveIniKey(const QByteArray& PasswordBytes, const QByteArray& Salt, BYTE (&Key)[kIniKeySize]);

// Salt, ciphertext and code of a payload; false when the cipher could not be set up.
bool SealIniPayload(const QByteArray& Payload, const QByteArray& PasswordBytes, const QByteArray& Salt,
                    QByteArray& Binary);
// The payload of salt, ciphertext and code; false when Binary is shorter than
// salt and code or the code does not match.
bool OpenIniPayload(const QByteArray& Binary, const QByteArray& PasswordBytes, QByteArray& Payload);

bool CompressIniPayload(const QByteArray& Data, QByteArray& Compressed);
// False for a damaged stream, an empty result or one larger than Limit.
bool DecompressIniPayload(const QByteArray& Compressed, QByteArray& Data, qint64 Limit = kIniMaxInflatedSize);

// The file bytes of a protected text, with a fresh salt. Results as the
// protected store's save: 0 done, 1 empty text (no bytes), 2 compression
// failed, 3 salt, key or encryption failed.
int EncodeProtectedIniText(const QString& Text, const QString& Password, bool Compression,
                           QByteArray& FileData);
// The text of a protected file's bytes. Results as the protected store's
// load: 0 done, 1 no bytes, 3 unknown flag, 4 not decodable, too short or the
// code does not match, 5 inflating failed.
int DecodeProtectedIniText(const QByteArray& FileData, const QString& Password, QString& Text);
