#pragma once
// A small PE image with a version resource, built byte by byte for the tests
// of the version reader and of its users.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include "platform/version_resource.h"

namespace version_image {

inline void Put16(QByteArray& B, qint64 At, quint16 V) {
    qToLittleEndian<quint16>(V, B.data() + At);
}
inline void Put32(QByteArray& B, qint64 At, quint32 V) {
    qToLittleEndian<quint32>(V, B.data() + At);
}
inline void Pad4(QByteArray& B) {
    while (B.size() % 4) B.append('\0');
}

// One node of a version block: header, key, value and children, each aligned to 4 bytes.
inline QByteArray Node(const QString& Key, const QByteArray& Value, bool Text,
                       const QList<QByteArray>& Children = {}) {
    QByteArray b(6, '\0');
    for (QChar c : Key + QChar(0)) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    Pad4(b);
    b.append(Value);
    for (const QByteArray& child : Children) {
        Pad4(b);
        b.append(child);
    }
    Put16(b, 0, quint16(b.size()));
    Put16(b, 2, quint16(Text ? Value.size() / 2 : Value.size()));
    Put16(b, 4, Text ? 1 : 0);
    return b;
}

inline QByteArray Utf16z(const QString& S) {
    QByteArray b;
    for (QChar c : S + QChar(0)) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}

inline QByteArray VersionBlock() {
    QByteArray fixed(52, '\0');
    Put32(fixed, 0, VS_FFI_SIGNATURE);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, 0x00010002);   // 1.2
    Put32(fixed, 12, 0x0003000A);  // 3.10
    QByteArray translation(4, '\0');
    Put16(translation, 0, 0x0409);
    Put16(translation, 2, 0x04B0);
    const QByteArray strings = Node(
        "StringFileInfo", {}, true,
        {Node("040904b0", {}, true,
              {Node("CompanyName", Utf16z("Vexlo"), true), Node("FileVersion", Utf16z("1.2.3.10"), true)})});
    const QByteArray vars = Node("VarFileInfo", {}, true, {Node("Translation", translation, false)});
    return Node("VS_VERSION_INFO", fixed, false, {strings, vars});
}

// A 32-bit PE image with one ".rsrc" section; with Resource empty, no resource directory.
inline QByteArray PeImage(const QByteArray& Resource) {
    QByteArray img(0x200, '\0');
    Put16(img, 0, 0x5A4D);
    Put32(img, 0x3C, 0x40);
    Put32(img, 0x40, 0x00004550);
    Put16(img, 0x44, 0x014C);
    Put16(img, 0x46, 1);    // sections
    Put16(img, 0x54, 224);  // optional header size
    const int opt = 0x58;
    Put16(img, opt, 0x10B);
    QByteArray section;
    if (!Resource.isEmpty()) {
        section = QByteArray(0x58, '\0');
        Put16(section, 14, 1);  // root: one id entry
        Put32(section, 16, 16);
        Put32(section, 20, 0x80000018);
        Put16(section, 0x18 + 14, 1);  // names
        Put32(section, 0x18 + 16, 1);
        Put32(section, 0x18 + 20, 0x80000030);
        Put16(section, 0x30 + 14, 1);  // languages
        Put32(section, 0x30 + 16, 0x409);
        Put32(section, 0x30 + 20, 0x48);
        Put32(section, 0x48, 0x1000 + 0x58);  // data entry
        Put32(section, 0x4C, quint32(Resource.size()));
        section.append(Resource);
        Put32(img, opt + 96 + 16, 0x1000);
        Put32(img, opt + 96 + 20, quint32(section.size()));
    } else {
        section = QByteArray(16, '\0');
    }
    const int sh = opt + 224;
    img.replace(sh, 5, ".rsrc");
    Put32(img, sh + 8, quint32(section.size()));
    Put32(img, sh + 12, 0x1000);
    Put32(img, sh + 16, quint32(section.size()));
    Put32(img, sh + 20, 0x200);
    return img + section;
}

}  // namespace version_image
