/*
 * Converts the text to ANSI first, so the digest covers those bytes and not UTF-16.
 */
#include "foundation/hx_string_tools.h"

#include <QCryptographicHash>

#include "platform/codepage.h"

QString SHA1(QStringView Data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(AnsiFromUnicode(Data), QCryptographicHash::Sha1).toHex());
}
