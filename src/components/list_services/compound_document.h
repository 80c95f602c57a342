#pragma once
// An OLE2 compound document (the container of Excel 97 and other Office files)
// of 512-byte sectors that holds one stream, named StreamName (at most 31
// characters; a longer name is cut). The stream is padded to 4,096 bytes, so
// it never belongs in a mini stream.
#include <QByteArray>

class QString;

QByteArray CompoundDocumentOfOneStream(const QString& StreamName, QByteArray Stream);
