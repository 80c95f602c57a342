#pragma once
// A bounds-checked view of a PE image held in memory: the headers, the
// section table and the data directories, enough for the version resource and
// the export table. Nothing is read past the end of the bytes it was given.
#include <QByteArray>
#include <QList>

// Data directory numbers of the optional header.
constexpr int IMAGE_DIRECTORY_ENTRY_EXPORT = 0;
constexpr int IMAGE_DIRECTORY_ENTRY_RESOURCE = 2;

class TPeImage {
public:
    explicit TPeImage(const QByteArray& Data) : FData(Data) {}

    // Reads the headers and the section table; false when the bytes are no
    // PE image (or a damaged one). DirectoryRva answers only after this.
    bool ReadHeaders();
    // The RVA of a data directory; 0 when the image has none.
    quint32 DirectoryRva(int Directory) const;
    // The file offset of an RVA inside a section's bytes on disk; -1 when no
    // section holds it.
    qint64 OffsetOfRva(quint32 Rva) const;

    bool Has(qint64 Offset, qint64 Size) const {
        return Offset >= 0 && Size >= 0 && Offset <= FData.size() && Size <= FData.size() - Offset;
    }
    quint16 U16(qint64 Offset) const;
    quint32 U32(qint64 Offset) const;
    const char* At(qint64 Offset) const { return FData.constData() + Offset; }
    const QByteArray& Data() const { return FData; }

private:
    struct TSection {
        quint32 VirtualAddress, VirtualSize, RawSize, RawOffset;
    };
    const QByteArray& FData;
    QList<TSection> FSections;
    qint64 FDirectories = 0;  // offset of the data directory table
    int FDirectoryCount = 0;
};
