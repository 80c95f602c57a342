/*
 * Builds the whole container in memory, front to back, in one byte array. The sector counts are
 * settled first, because the header already names where the directory, FAT and DIFAT sectors lie;
 * then header, stream, directory, FAT and DIFAT are appended in that order. Nothing is patched
 * afterwards, so the sector numbers hold only while each part fills exactly its count of 512-byte
 * sectors.
 */
#include "components/compound_document.h"

#include <QString>

namespace {

// A directory entry's name holds 31 characters and its closing zero.
constexpr qsizetype kMaxNameChars = 31;

// Low byte first, so 0x003E goes out as 3E 00; PutDWord keeps the same order with its low word
// first.
void PutWord(QByteArray& Out, quint16 Value) {
    Out.append(char(Value & 0xFF));
    Out.append(char(Value >> 8));
}

void PutDWord(QByteArray& Out, quint32 Value) {
    PutWord(Out, quint16(Value & 0xFFFF));
    PutWord(Out, quint16(Value >> 16));
}

}  // namespace

// Laid out as the stream's sectors, one directory sector, the FAT and, for
// streams past about 7 MB, DIFAT sectors.
QByteArray CompoundDocumentOfOneStream(const QString& StreamName, QByteArray Stream) {
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD,
                      kDifatSector = 0xFFFFFFFC;
    constexpr int kSector = 512, kPerSector = kSector / 4, kHeaderDifat = 109;
    if (Stream.size() < 4096) Stream.append(QByteArray(4096 - Stream.size(), '\0'));
    // Taken after the padding to 4,096 bytes but before the padding to whole sectors: 5,000 bytes
    // record a size of 5,000 and fill 10 sectors.
    const quint32 streamSize = quint32(Stream.size());
    const quint32 streamSectors = quint32((Stream.size() + kSector - 1) / kSector);
    Stream.append(QByteArray(qsizetype(streamSectors) * kSector - Stream.size(), '\0'));
    quint32 fatSectors = 1, difatSectors = 0;
    // The FAT also maps its own and the DIFAT's sectors, so both counts are recomputed from their
    // last values until they hold still. With 8 stream sectors the total is 10, which one FAT
    // sector of 128 entries covers at once.
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 fat = (total + kPerSector - 1) / kPerSector;
        const quint32 difat =
            fat > kHeaderDifat ? (fat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors) break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const quint32 directorySector = streamSectors;
    const quint32 firstFat = directorySector + 1, firstDifat = firstFat + fatSectors;

    QByteArray out;
    out.reserve(qsizetype(firstDifat + difatSectors + 1) * kSector);
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(QByteArray(16, '\0'));
    PutWord(out, 0x003E);
    PutWord(out, 0x0003);
    PutWord(out, 0xFFFE);
    PutWord(out, 9);
    PutWord(out, 6);
    out.append(QByteArray(6, '\0'));
    PutDWord(out, 0);
    PutDWord(out, fatSectors);
    PutDWord(out, directorySector);
    PutDWord(out, 0);
    PutDWord(out, 4096);
    PutDWord(out, kEnd);
    PutDWord(out, 0);
    PutDWord(out, difatSectors ? firstDifat : kEnd);
    PutDWord(out, difatSectors);
    // These 109 entries bring the header to exactly 512 bytes, so sector 0 starts at byte 512.
    for (quint32 i = 0; i < quint32(kHeaderDifat); ++i) PutDWord(out, i < fatSectors ? firstFat + i : kFree);

    out.append(Stream);

    // The directory: Root Entry (no mini stream) with the stream as its only child.
    const auto entry = [&](const QString& Name, quint8 Type, quint32 Child, quint32 Start, quint32 Size) {
        // An entry takes 128 bytes, so the four calls below fill the one directory sector.
        QByteArray e;
        for (QChar c : Name) PutWord(e, c.unicode());
        e.append(QByteArray(64 - e.size(), '\0'));
        // Counted in bytes with the closing zero: "Root Entry" gives 22.
        PutWord(e, quint16(Name.isEmpty() ? 0 : (Name.size() + 1) * 2));
        e.append(char(Type));
        e.append(char(Type ? 1 : 0));
        PutDWord(e, kFree);
        PutDWord(e, kFree);
        PutDWord(e, Child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        PutDWord(e, Start);
        PutDWord(e, Size);
        PutDWord(e, 0);
        out.append(e);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    entry(StreamName.left(kMaxNameChars), 2, kFree, 0, streamSize);
    entry(QString(), 0, kFree, 0, 0);
    entry(QString(), 0, kFree, 0, 0);

    // Entries past the last sector in use stay free and fill up the last FAT sector.
    for (quint32 s = 0; s < fatSectors * kPerSector; ++s) {
        quint32 next = kFree;
        if (s < streamSectors)
            next = s + 1 < streamSectors ? s + 1 : kEnd;
        else if (s == directorySector)
            next = kEnd;
        else if (s >= firstFat && s < firstDifat)
            next = kFatSector;
        else if (s >= firstDifat && s < firstDifat + difatSectors)
            next = kDifatSector;
        PutDWord(out, next);
    }
    // The FAT sectors past the header's 109, 127 to a DIFAT sector, each ending in the next one's number.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 i = 0; i < quint32(kPerSector - 1); ++i) {
            // The first DIFAT sector starts at FAT sector 109, the second at 236.
            const quint32 fat = kHeaderDifat + d * (kPerSector - 1) + i;
            PutDWord(out, fat < fatSectors ? firstFat + fat : kFree);
        }
        PutDWord(out, d + 1 < difatSectors ? firstDifat + d + 1 : kEnd);
    }
    return out;
}
