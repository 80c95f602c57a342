/*
 * Saves or loads the store's whole text in one blocking call, taking plain INI bytes or the sealed
 * envelope by whether the password is empty.
 */
#include "foundation/fast_ini_file_ex.h"

#include "foundation/fast_ini_file_ex_envelope.h"

TFastIniFileEx::TFastIniFileEx(const QString& Filename) : TFastIniFile(QString()) {
    Q_UNUSED(Filename);
}

int TFastIniFileEx::SaveToFile(const QString& Filename, const QString& Password, bool Compression) {
    const QString text = CurrentText();
    QByteArray data;
    int result = 0;
    if (Password.isEmpty())
        data = EncodeIniText(text);
    else if ((result = EncodeProtectedIniText(text, Password, Compression, data)) > 1)
        return result;
    // Result 1, an empty text, also gets here: data then holds no bytes, so the file is emptied
    // and 1 is returned unless the write fails.
    return IniWriteFileAtomic(Filename, data) ? result : 4;
}

int TFastIniFileEx::LoadFromFile(const QString& Filename, const QString& Password) {
    ClearStore();
    QByteArray data;
    if (!IniReadFile(Filename, data)) return 2;
    QString text;
    if (Password.isEmpty()) {
        text = DecodeIniText(data);
    } else if (const int result = DecodeProtectedIniText(data, Password, text); result != 0) {
        ClearStore();
        return result;
    }
    LoadText(text);
    return 0;
}
