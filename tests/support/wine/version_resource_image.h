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

// The version block of one language: its string table names the product, and
// the file version's last part is the language's number.
inline QByteArray LanguageBlock(quint16 Language, const QString& Product) {
    QByteArray fixed(52, '\0');
    Put32(fixed, 0, VS_FFI_SIGNATURE);
    Put32(fixed, 4, 0x00010000);
    Put32(fixed, 8, 0x00010000);
    Put32(fixed, 12, Language);
    QByteArray translation(4, '\0');
    Put16(translation, 0, Language);
    Put16(translation, 2, 0x04B0);
    const QString table = QStringLiteral("%104b0").arg(Language, 4, 16, QLatin1Char('0'));
    const QByteArray strings = Node("StringFileInfo", {}, true,
                                    {Node(table, {}, true, {Node("ProductName", Utf16z(Product), true)})});
    const QByteArray vars = Node("VarFileInfo", {}, true, {Node("Translation", translation, false)});
    return Node("VS_VERSION_INFO", fixed, false, {strings, vars});
}

struct TLanguageResource {
    quint16 Language;
    QByteArray Resource;
};

// A 32-bit PE image with one ".rsrc" section holding one version resource in
// each language given, in that order; with none, no resource directory.
inline QByteArray PeImageOfLanguages(const QList<TLanguageResource>& Languages) {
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
    if (!Languages.isEmpty()) {
        const int count = int(Languages.size());
        const int entries = 0x30 + 16 + 8 * count;  // the data entries follow the language directory
        section = QByteArray(entries + 16 * count, '\0');
        Put16(section, 14, 1);  // root: one id entry
        Put32(section, 16, 16);
        Put32(section, 20, 0x80000018);
        Put16(section, 0x18 + 14, 1);  // names
        Put32(section, 0x18 + 16, 1);
        Put32(section, 0x18 + 20, 0x80000030);
        Put16(section, 0x30 + 14, quint16(count));  // languages
        for (int i = 0; i < count; ++i) {
            Put32(section, 0x30 + 16 + 8 * i, Languages[i].Language);
            Put32(section, 0x30 + 20 + 8 * i, quint32(entries + 16 * i));
        }
        for (int i = 0; i < count; ++i) {
            Pad4(section);
            Put32(section, entries + 16 * i, quint32(0x1000 + section.size()));  // data entry
            Put32(section, entries + 16 * i + 4, quint32(Languages[i].Resource.size()));
            section.append(Languages[i].Resource);
        }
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

// A 32-bit PE image with one ".rsrc" section; with Resource empty, no resource directory.
inline QByteArray PeImage(const QByteArray& Resource) {
    if (Resource.isEmpty()) return PeImageOfLanguages({});
    return PeImageOfLanguages({{0x409, Resource}});
}

}  // namespace version_image
