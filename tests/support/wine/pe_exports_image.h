#pragma once
// A small PE image whose ".edata" section holds an export table with the given
// names, built byte by byte for the tests of the export reader and its users.
#include <QByteArray>
#include <QStringList>
#include <QtEndian>

namespace pe_exports {

constexpr quint32 kSectionRva = 0x1000;
constexpr int kHeaderBytes = 0x200;

inline void Put16(QByteArray& B, qint64 At, quint16 V) {
    qToLittleEndian<quint16>(V, B.data() + At);
}
inline void Put32(QByteArray& B, qint64 At, quint32 V) {
    qToLittleEndian<quint32>(V, B.data() + At);
}

// The export directory and its tables, laid out for a section at kSectionRva.
inline QByteArray ExportSection(const QString& DllName, const QStringList& Names) {
    const int n = int(Names.size());
    const int functions = 40, names = functions + 4 * n, ordinals = names + 4 * n;
    QByteArray s(ordinals + 2 * n, '\0');
    const auto appendText = [&s](const QString& Text) {
        const quint32 rva = kSectionRva + quint32(s.size());
        s.append(Text.toLatin1()).append('\0');
        return rva;
    };
    Put32(s, 12, appendText(DllName));
    Put32(s, 16, 1);  // ordinal base
    Put32(s, 20, quint32(n));
    Put32(s, 24, quint32(n));
    Put32(s, 28, kSectionRva + functions);
    Put32(s, 32, kSectionRva + names);
    Put32(s, 36, kSectionRva + ordinals);
    for (int i = 0; i < n; ++i) {
        Put32(s, functions + 4 * i, 0x2000 + 0x10 * quint32(i));
        Put32(s, names + 4 * i, appendText(Names[i]));
        Put16(s, ordinals + 2 * i, quint16(i));
    }
    return s;
}

// A DLL image (PE32, or PE32+ with Pe64) with one section holding Section; with
// WithDirectory false the export entry of the data directory stays empty.
inline QByteArray PeImage(const QByteArray& Section, bool Pe64 = false, bool WithDirectory = true) {
    QByteArray img(kHeaderBytes, '\0');
    const int optionalSize = Pe64 ? 240 : 224;
    Put16(img, 0, 0x5A4D);
    Put32(img, 0x3C, 0x40);
    Put32(img, 0x40, 0x00004550);
    Put16(img, 0x44, Pe64 ? 0x8664 : 0x014C);
    Put16(img, 0x46, 1);  // sections
    Put16(img, 0x54, quint16(optionalSize));
    Put16(img, 0x56, 0x2102);  // executable, 32-bit machine, DLL
    const int opt = 0x58;
    Put16(img, opt, Pe64 ? 0x20B : 0x10B);
    const int directories = opt + (Pe64 ? 112 : 96);
    Put32(img, opt + (Pe64 ? 108 : 92), 16);  // number of directories
    if (WithDirectory) {
        Put32(img, directories, kSectionRva);
        Put32(img, directories + 4, quint32(Section.size()));
    }
    const int sh = opt + optionalSize;
    img.replace(sh, 6, QByteArray(".edata", 6));
    Put32(img, sh + 8, quint32(Section.size()));
    Put32(img, sh + 12, kSectionRva);
    Put32(img, sh + 16, quint32(Section.size()));
    Put32(img, sh + 20, kHeaderBytes);
    return img + Section;
}

// The client library of System Restore as a Windows 7 machine has it.
inline QByteArray ClientLibrary(const QStringList& Names = {"SRRemoveRestorePoint", "SRSetRestorePointA",
                                                            "SRSetRestorePointW"}) {
    return PeImage(ExportSection("srclient.dll", Names));
}

}  // namespace pe_exports
