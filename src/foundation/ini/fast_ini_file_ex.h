#pragma once
// The INI store with a second way to save and load: the same text, optionally
// deflated, sealed under a password in the envelope of
// fast_ini_file_ex_envelope.h. With an empty password both calls work on
// plain INI text. The store's own lazy load and background saves are not
// used: a protected file needs its password, so it is only read and written
// through the two calls here.
#include <QString>

#include "foundation/fast_ini_file.h"

class TFastIniFileEx : public TFastIniFile {
public:
    // Filename is neither read nor written by itself; load and save explicitly.
    explicit TFastIniFileEx(const QString& Filename = QString());

    // 0 written; 1 the text is empty (the file is left empty); 2 compression
    // failed; 3 salt, key or encryption failed; 4 the file could not be
    // written. On 2 to 4 the file keeps what it held.
    int SaveToFile(const QString& Filename, const QString& Password, bool Compression);
    // 0 loaded; 1 the file is empty; 2 it could not be read (or does not
    // exist); 3 its first byte is neither "0" nor "1"; 4 wrong password or
    // damaged; 5 inflating failed. Anything but 0 leaves the store empty.
    int LoadFromFile(const QString& Filename, const QString& Password);
};
