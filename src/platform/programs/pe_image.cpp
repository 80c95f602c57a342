/*
 * Decodes the little-endian headers of a PE image and turns RVAs into file offsets. ReadHeaders
 * must succeed first: it records the sections and the place of the data directories, which the two
 * lookups then use. U16 and U32 check no bounds, so a caller asks Has before reading.
 */
#include "platform/pe_image_internal.h"

#include <QtEndian>

quint16 TPeImage::U16(qint64 Offset) const {
    return qFromLittleEndian<quint16>(FData.constData() + Offset);
}

quint32 TPeImage::U32(qint64 Offset) const {
    return qFromLittleEndian<quint32>(FData.constData() + Offset);
}

bool TPeImage::ReadHeaders() {
    FSections.clear();
    FDirectoryCount = 0;
    if (!Has(0, 64) || U16(0) != 0x5A4D) return false;
    const qint64 pe = U32(0x3C);
    if (!Has(pe, 24) || U32(pe) != 0x00004550) return false;
    const int sections = U16(pe + 6);
    const qint64 optional = pe + 24, optionalSize = U16(pe + 20);
    if (optionalSize < 2 || !Has(optional, optionalSize)) return false;
    const quint16 magic = U16(optional);
    if (magic != 0x10B && magic != 0x20B) return false;
    FDirectories = optional + (magic == 0x20B ? 112 : 96);
    // The count follows from the size of the optional header, not from a count field: a PE32
    // header of 224 bytes gives (224 - 96) / 8 = 16.
    FDirectoryCount = int(qMax<qint64>(0, (optional + optionalSize - FDirectories) / 8));
    for (int i = 0; i < sections; ++i) {
        const qint64 s = optional + optionalSize + qint64(i) * 40;
        if (!Has(s, 40)) return false;
        FSections.append({U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)});
    }
    return true;
}

quint32 TPeImage::DirectoryRva(int Directory) const {
    return Directory >= 0 && Directory < FDirectoryCount ? U32(FDirectories + qint64(Directory) * 8) : 0;
}

qint64 TPeImage::OffsetOfRva(quint32 Rva) const {
    for (const TSection& s : FSections)
        if (Rva >= s.VirtualAddress && qint64(Rva) - s.VirtualAddress < s.RawSize)
            return qint64(s.RawOffset) + (Rva - s.VirtualAddress);
    return -1;
}
