// The PE reader behind the version calls: headers, sections, the resource
// directory (type 16, first name, first language) and the version block's tree.
#include "platform/version_resource.h"

#include <QList>
#include <QStringList>
#include <QtEndian>
#include <cstring>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/locale_info.h"
#include "platform/machine.h"
#include "platform/pe_image_internal.h"
#include "platform/program_process.h"
#include "platform/registry_api.h"

namespace {

// In an entry's first word this bit marks a name instead of an id; in its second word it marks the
// offset of a further directory instead of a data entry.
constexpr DWORD kResourceVersion = 16;
constexpr DWORD kSubdirectoryBit = 0x80000000u;

// The first entry of a resource directory with the given id (any entry when Id is 0).
bool DirectoryEntry(const TPeImage& Img, qint64 Dir, DWORD Id, quint32& Target) {
    // The 16-byte directory header ends with two counts, named entries at 12 and id entries at 14;
    // the 8-byte entries follow in one run, so both counts are added.
    if (!Img.Has(Dir, 16)) return false;
    const int count = Img.U16(Dir + 12) + Img.U16(Dir + 14);
    for (int i = 0; i < count; ++i) {
        const qint64 entry = Dir + 16 + qint64(i) * 8;
        if (!Img.Has(entry, 8)) return false;
        const quint32 name = Img.U32(entry);
        // A named entry's first word holds a string offset, so it cannot match an id. With Id 0
        // even a named entry is taken.
        if (Id != 0 && ((name & kSubdirectoryBit) || name != Id)) continue;
        Target = Img.U32(entry + 4);
        return true;
    }
    return false;
}

// One node of the version tree.
struct TVersionNode {
    qint64 Start = 0, End = 0;  // the node's bytes
    QString Key;
    qint64 Value = 0;  // offset of its value
    quint32 ValueBytes = 0;
    quint16 ValueLength = 0;  // as stored: bytes, or characters for text
    bool Text = false;
    qint64 Children = 0;
};

// Rounds up to a multiple of 4, so 38 gives 40 and 40 stays 40. Offsets are counted from the start
// of the block.
qint64 Align4(qint64 V) {
    return (V + 3) & ~qint64(3);
}

// Reads the node at At: three 16-bit words (length, value length, type), the NUL-ended key, then
// the value and the children, each aligned to 4. False when the header or the claimed length does
// not fit in Size.
bool ReadNode(const char* Block, qint64 Size, qint64 At, TVersionNode& Node) {
    if (At < 0 || At + 6 > Size) return false;
    const quint16 length = qFromLittleEndian<quint16>(Block + At);
    Node.ValueLength = qFromLittleEndian<quint16>(Block + At + 2);
    const quint16 type = qFromLittleEndian<quint16>(Block + At + 4);
    // A length below 6 would not even cover the header. Refusing it also means that each step from
    // sibling to sibling in FindNode moves forward.
    if (length < 6 || At + length > Size) return false;
    Node.Start = At;
    Node.End = At + length;
    qint64 p = At + 6;
    Node.Key.clear();
    // A key without its NUL ends where the node ends.
    while (p + 2 <= Node.End) {
        const char16_t c = qFromLittleEndian<quint16>(Block + p);
        p += 2;
        if (c == 0) break;
        Node.Key += QChar(c);
    }
    // For the key "VS_VERSION_INFO", 15 characters and a NUL take 32 bytes, so p is 38 and the
    // value starts at 40.
    Node.Value = Align4(p);
    Node.Text = type == 1;
    // Text lengths count UTF-16 characters, hence the doubling. A value that would run past the
    // node is cut below, for text to whole characters.
    Node.ValueBytes = Node.Text ? quint32(Node.ValueLength) * 2 : Node.ValueLength;
    if (Node.Value + Node.ValueBytes > Node.End)
        Node.ValueBytes = quint32(qMax<qint64>(0, Node.End - Node.Value)) & (Node.Text ? ~1u : ~0u);
    // This may lie at or past End when the node has no children; FindNode checks for that before
    // it reads.
    Node.Children = Align4(Node.Value + Node.ValueBytes);
    return true;
}

// The entry of a language directory that Windows would load for UserLanguage.
bool LanguageEntry(const TPeImage& Img, qint64 Dir, LANGID UserLanguage, quint32& Target) {
    if (!Img.Has(Dir, 16)) return false;
    const int count = Img.U16(Dir + 12) + Img.U16(Dir + 14);
    // Ordered by preference, the best first. For a user language of 0x0C07 the third is 0x0400 |
    // 0x007 = 0x0407, the default form of the same primary language.
    const LANGID wanted[] = {0, UserLanguage, LANGID(0x0400 | (UserLanguage & 0x3FF)), LANG_ENGLISH_US};
    int best = -1;
    size_t bestRank = std::size(wanted);
    for (int i = 0; i < count && bestRank > 0; ++i) {
        const qint64 entry = Dir + 16 + qint64(i) * 8;
        if (!Img.Has(entry, 8)) return false;
        const quint32 name = Img.U32(entry);
        // The first entry, whatever it is, stands in when no wanted language turns up.
        if (best < 0) best = i;
        if (name & kSubdirectoryBit) continue;
        // Only ranks better than the best so far are tried. With 0x0409 listed before 0x0407 and a
        // user language of 0x0C07, the best moves from rank 3 to rank 2.
        for (size_t rank = 0; rank < bestRank; ++rank) {
            if (name == wanted[rank]) {
                best = i;
                bestRank = rank;
                break;
            }
        }
    }
    if (best < 0) return false;
    Target = Img.U32(Dir + 16 + qint64(best) * 8 + 4);
    return true;
}

// A block whose first word claims more bytes than it holds is cut to what it holds.
void BoundBlockLength(char* Block, quint32 Size) {
    // FindNode knows the block's size only from this first word. If 100 bytes of an 800-byte block
    // were copied, the word becomes 100 and the tree walk stops there.
    if (Size < 2) return;
    if (qFromLittleEndian<quint16>(Block) > Size)
        qToLittleEndian<quint16>(quint16(qMin<quint32>(Size, 0xFFFF)), Block);
}

DWORD ReadVersionBlock(const QString& Filename, QByteArray& Resource) {
    // A block from ProgramVersionBlock comes first; the file is read only without one.
    if (ProgramVersionBlock(Filename, Resource)) return ERROR_SUCCESS;
    QByteArray image;
    DWORD error = ERROR_SUCCESS;
    if (!ReadWholeFile(Filename, image, &error)) return error;
    return ExtractVersionResource(image, Resource, error, GetUserDefaultLangID()) ? DWORD(ERROR_SUCCESS)
                                                                                  : error;
}

}  // namespace

LANGID GetUserDefaultLangID() {
    TMachine* machine = CurrentMachine();
    if (!machine) return LANG_ENGLISH_US;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Control Panel\\International"), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        char16_t text[16] = {};
        // The size given leaves out the last character, so the zeroed array stays NUL-ended for
        // fromUtf16 even when the value fills it.
        DWORD size = sizeof(text) - sizeof(char16_t), type = 0;
        const LONG error = RegQueryValueExW(key, QStringLiteral("Locale"), nullptr, &type,
                                            reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        bool ok = false;
        // The value is hexadecimal text: "00000409" gives 0x0409, and the low word is the
        // language.
        const quint32 lcid = QString::fromUtf16(text).toUInt(&ok, 16);
        if (error == ERROR_SUCCESS && type == REG_SZ && ok && (lcid & 0xFFFF) != 0)
            return LANGID(lcid & 0xFFFF);
    }
    const LCID locale = GetUserDefaultLCID();
    return locale ? LANGID(locale & 0xFFFF) : LANG_ENGLISH_US;
}

bool ExtractVersionResource(const QByteArray& Image, QByteArray& Resource, DWORD& Error,
                            LANGID UserLanguage) {
    TPeImage img(Image);
    // Error is set ahead of each stage to what a failure there means, so the returns below need
    // not name it.
    Error = ERROR_BAD_EXE_FORMAT;
    if (!img.ReadHeaders()) return false;
    Error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    const quint32 resourceRva = img.DirectoryRva(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    // Directory offsets count from this base, while the data entry at the end holds an RVA.
    const qint64 base = resourceRva ? img.OffsetOfRva(resourceRva) : -1;
    if (base < 0) return false;
    quint32 target = 0;
    if (!DirectoryEntry(img, base, kResourceVersion, target) || !(target & kSubdirectoryBit)) return false;
    Error = ERROR_RESOURCE_DATA_NOT_FOUND;
    // The levels are type, name and language. A data entry met early is accepted, but a directory
    // below the language level is refused.
    if (target & kSubdirectoryBit) {
        if (!DirectoryEntry(img, base + (target & ~kSubdirectoryBit), 0, target)) return false;
    }
    if (target & kSubdirectoryBit) {
        if (!LanguageEntry(img, base + (target & ~kSubdirectoryBit), UserLanguage, target)) return false;
    }
    if (target & kSubdirectoryBit) return false;
    const qint64 entry = base + target;
    if (!img.Has(entry, 16)) return false;
    const qint64 data = img.OffsetOfRva(img.U32(entry));
    const quint32 size = img.U32(entry + 4);
    // Six bytes are the least a node header needs.
    if (data < 0 || !img.Has(data, size) || size < 6) return false;
    Resource = Image.mid(data, size);
    // Resource is a copy, so the cut leaves Image as it was.
    BoundBlockLength(Resource.data(), quint32(Resource.size()));
    Error = ERROR_SUCCESS;
    return true;
}

DWORD GetFileVersionInfoSizeW(const QString& lptstrFilename, DWORD* lpdwHandle) {
    if (lpdwHandle) *lpdwHandle = 0;
    QByteArray block;
    const DWORD error = ReadVersionBlock(lptstrFilename, block);
    SetLastError(error);
    return error == ERROR_SUCCESS ? DWORD(block.size()) : 0;
}

BOOL GetFileVersionInfoW(const QString& lptstrFilename, DWORD, DWORD dwLen, void* lpData) {
    QByteArray block;
    const DWORD error = ReadVersionBlock(lptstrFilename, block);
    SetLastError(error);
    if (error != ERROR_SUCCESS) return 0;
    if (!lpData) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    // When dwLen exceeds the block, the rest of the buffer reads as zeros.
    std::memset(lpData, 0, dwLen);
    std::memcpy(lpData, block.constData(), qMin<size_t>(dwLen, size_t(block.size())));
    BoundBlockLength(static_cast<char*>(lpData), qMin<quint32>(dwLen, quint32(block.size())));
    return 1;
}

namespace {

// The node that SubBlock names in the block; false when there is none.
bool FindNode(const char* Block, const QString& SubBlock, TVersionNode& Node) {
    // The caller passes no size, so pBlock must be a block whose first word has been bounded, as
    // GetFileVersionInfoW does.
    const qint64 size = qFromLittleEndian<quint16>(Block);
    if (!ReadNode(Block, size, 0, Node)) return false;
    // "\" has no parts and leaves the root node, whose value is the fixed file information.
    for (const QString& part : SubBlock.split(u'\\', Qt::SkipEmptyParts)) {
        TVersionNode child;
        bool found = false;
        for (qint64 at = Node.Children; at < Node.End && ReadNode(Block, Node.End, at, child);
             at = Align4(child.End))
            if (child.Key.compare(part, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
        if (!found) return false;
        Node = child;
    }
    // A node that only holds children, such as "\StringFileInfo", has no value and counts as not
    // found.
    return Node.ValueBytes != 0;
}

}  // namespace

BOOL VerQueryValueW(const void* pBlock, const QString& lpSubBlock, const void** lplpBuffer, UINT* puLen) {
    if (!pBlock || !lplpBuffer || !puLen) return 0;
    const char* block = static_cast<const char*>(pBlock);
    TVersionNode node;
    if (!FindNode(block, lpSubBlock, node)) return 0;
    *lplpBuffer = block + node.Value;
    *puLen = node.Text ? node.ValueBytes / 2 : node.ValueBytes;
    return 1;
}

QString VerQueryString(const void* pBlock, const QString& lpSubBlock) {
    if (!pBlock) return QString();
    const char* block = static_cast<const char*>(pBlock);
    TVersionNode node;
    if (!FindNode(block, lpSubBlock, node)) return QString();
    // A binary value is read as text only as far as its bytes go.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(block + node.Value),
                                      qsizetype(node.ValueBytes / 2));
    // The stored length may include the NUL: "1.0" in 8 bytes is read as 4 characters and cut to
    // 3.
    const qsizetype nul = text.indexOf(QChar(0));
    return nul >= 0 ? text.left(nul) : text;
}
