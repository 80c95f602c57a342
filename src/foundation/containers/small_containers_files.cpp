// The file routines of TIntList, apart so that only their callers link the
// machine's file layer.
#include <QByteArray>

#include "foundation/small_containers.h"
#include "platform/files.h"

bool TIntList::loadFromFile(const QString& filename) {
    clear();
    QByteArray data;
    if (!ReadWholeFile(filename, data)) return false;
    for (const QByteArray& line : data.split('\n')) {
        bool ok = false;
        const int value = line.trimmed().toInt(&ok);
        if (ok) add(value);
    }
    return true;
}

bool TIntList::saveToFile(const QString& filename) const {
    QByteArray data;
    for (int i = 0; i < FCount; ++i) data += QByteArray::number(get(i)) + "\r\n";
    return WriteWholeFileAtomic(filename, data);
}
