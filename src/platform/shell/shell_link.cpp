/*
 * Reads, writes and resolves Windows shell link files. ParseAll walks the bytes in file order
 * (header, ID list, link info, strings, extra blocks) through the bounded view TBytes, and
 * BuildShellLink writes the same order through TOut, with flags worked out from the parts present.
 * ResolveTarget picks the target path from whichever part can name one. TShellLink sits on top: it
 * holds the parsed data plus a path from SetPath, which is turned into ID list, link info and
 * attributes only when the link is saved.
 */
#include "platform/shell_link.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace {

// 76 bytes, the sum of what PutHeader writes. ParseHeader requires this value in the first field,
// and the first optional part begins right after it.
constexpr qsizetype kHeaderSize = 0x4C;
// 788 bytes: size and signature (8), 260 bytes of ANSI text and 260 Unicode characters (520).
constexpr qsizetype kTextBlockSize = 0x314;  // environment, icon and installer blocks
// Includes the terminating zero, so a text of at most 259 characters fits.
constexpr qsizetype kTextBlockChars = 260;
constexpr DWORD kFileEntryExtension = 0xBEEF0004;
constexpr DWORD kLanmanProvider = 0x00020000;
// The flags that describe which parts the file has and how its strings are stored. FlagsFor clears
// them and sets them anew from the data, so stale ones from a loaded file do not survive.
constexpr DWORD kStructureFlags = SLDF_HAS_ID_LIST | SLDF_HAS_LINK_INFO | SLDF_HAS_NAME | SLDF_HAS_RELPATH |
                                  SLDF_HAS_WORKINGDIR | SLDF_HAS_ARGS | SLDF_HAS_ICONLOCATION | SLDF_UNICODE |
                                  SLDF_HAS_EXP_SZ | SLDF_HAS_DARWINID | SLDF_HAS_EXP_ICON_SZ;

// Stands at offset 4 of the header; ParseHeader rejects a file without it.
const char kLinkClsid[16] = {0x01,       0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                             char(0xC0), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
const char kMyComputer[16] = {char(0xE0), 0x4F,       char(0xD0), 0x20, char(0xEA), 0x3A, 0x69, 0x10,
                              char(0xA2), char(0xD8), 0x08,       0x00, 0x2B,       0x30, 0x30, char(0x9D)};

// A bounded view of bytes. A read outside it answers zero or empty and marks the view bad.
class TBytes {
public:
    // The view does not own the bytes, so the array has to outlive it and every view cut from it.
    explicit TBytes(const QByteArray& Data) : FData(Data.constData()), FSize(Data.size()) {}
    TBytes(const char* Data, qsizetype Size) : FData(Data), FSize(Size) {}

    qsizetype Size() const { return FSize; }
    // The mark is never cleared, so a caller can make several reads and check once at the end. A
    // view passed by value has its own mark: a failed read in the callee does not show in the
    // caller's view.
    bool Bad() const { return FBad; }
    // Compares Len with the space left instead of adding At and Len, so large offsets from a
    // damaged file cannot overflow the sum.
    bool Fits(qsizetype At, qsizetype Len) const {
        return At >= 0 && Len >= 0 && At <= FSize && Len <= FSize - At;
    }
    quint8 U8(qsizetype At) { return Fits(At, 1) ? quint8(FData[At]) : Fail(); }
    // Lowest byte first: the bytes 34 12 (hex) give 0x1234.
    quint16 U16(qsizetype At) { return Fits(At, 2) ? quint16(Byte(At) | Byte(At + 1) << 8) : Fail(); }
    quint32 U32(qsizetype At) {
        if (!Fits(At, 4)) return Fail();
        return Byte(At) | Byte(At + 1) << 8 | Byte(At + 2) << 16 | quint32(Byte(At + 3)) << 24;
    }
    FILETIME Time(qsizetype At) {
        FILETIME t;
        t.dwLowDateTime = U32(At);
        t.dwHighDateTime = U32(At + 4);
        return t;
    }
    QByteArray Raw(qsizetype At, qsizetype Len) {
        if (!Fits(At, Len)) return Fail(), QByteArray();
        return QByteArray(FData + At, Len);
    }
    // Unlike the reads, a comparison that does not fit is just false and leaves the view unmarked.
    bool Same(qsizetype At, const char* Bytes, qsizetype Len) const {
        return Fits(At, Len) && std::memcmp(FData + At, Bytes, size_t(Len)) == 0;
    }
    // The bytes [At, At + Len) as a view of their own; a bad, empty view when they do not fit.
    TBytes Sub(qsizetype At, qsizetype Len) {
        // Offsets in the new view count from At, which suits the format's nested structures. On
        // failure both this view and the returned one are marked bad.
        if (Fits(At, Len)) return TBytes(FData + At, Len);
        Fail();
        TBytes none(nullptr, 0);
        none.FBad = true;
        return none;
    }
    // A zero-terminated text that must end inside the view; Bytes receives its length with the zero.
    QString Ansi(qsizetype At, qsizetype* Bytes = nullptr) {
        for (qsizetype i = At; Fits(i, 1); ++i) {
            if (FData[i] != 0) continue;
            if (Bytes) *Bytes = i - At + 1;
            return UnicodeFromAnsi(QByteArray(FData + At, i - At));
        }
        return Fail(), QString();
    }
    // The Unicode counterpart of Ansi. It steps two bytes at a time, and Bytes counts bytes, not
    // characters: "ab" gives 6.
    QString Unicode(qsizetype At, qsizetype* Bytes = nullptr) {
        QString text;
        for (qsizetype i = At; Fits(i, 2); i += 2) {
            const quint16 c = U16(i);
            if (c == 0) {
                if (Bytes) *Bytes = i - At + 2;
                return text;
            }
            text.append(QChar(c));
        }
        return Fail(), QString();
    }
    // Counted Unicode or ANSI characters, no terminator.
    QString Counted(qsizetype At, qsizetype Chars, bool IsUnicode) {
        // For ANSI text, Chars is the number of bytes, which may differ from the number of
        // characters in the result.
        if (!IsUnicode)
            return Fits(At, Chars) ? UnicodeFromAnsi(QByteArray(FData + At, Chars)) : (Fail(), QString());
        if (!Fits(At, Chars * 2)) return Fail(), QString();
        QString text(Chars, QChar(0));
        for (qsizetype i = 0; i < Chars; ++i) text[i] = QChar(U16(At + 2 * i));
        return text;
    }
    // A field of fixed size holding a text cut at its first zero.
    QString FixedAnsi(qsizetype At, qsizetype Len) {
        const QByteArray raw = Raw(At, Len);
        return UnicodeFromAnsi(raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0')));
    }
    // Chars counts two-byte units. A field without a zero is taken whole.
    QString FixedUnicode(qsizetype At, qsizetype Chars) {
        const QString text = Counted(At, Chars, true);
        const qsizetype zero = text.indexOf(QChar(0));
        return zero < 0 ? text : text.left(zero);
    }

private:
    quint32 Byte(qsizetype At) const { return quint8(FData[At]); }
    quint8 Fail() {
        FBad = true;
        return 0;
    }
    const char* FData;
    qsizetype FSize;
    bool FBad = false;
};

// Little-endian output.
class TOut {
public:
    // Grows at the end only; sizes that are not known yet are written as 0 and filled in later by
    // PutU16 or PutU32.
    QByteArray Bytes;
    void U8(quint32 V) { Bytes.append(char(V & 0xFF)); }
    void U16(quint32 V) { U8(V), U8(V >> 8); }
    void U32(quint32 V) { U16(V & 0xFFFF), U16(V >> 16); }
    void Time(const FILETIME& T) { U32(T.dwLowDateTime), U32(T.dwHighDateTime); }
    void Ansi(const QString& Text) { Bytes.append(AnsiFromUnicode(Text)).append('\0'); }
    void Unicode(const QString& Text, bool Terminated = true) {
        for (const QChar c : Text) U16(c.unicode());
        if (Terminated) U16(0);
    }
    void Zeros(qsizetype Count) { Bytes.append(Count, '\0'); }
    // Overwrites two bytes that must already have been written; it does not extend the output.
    void PutU16(qsizetype At, quint32 V) {
        Bytes[At] = char(V & 0xFF);
        Bytes[At + 1] = char((V >> 8) & 0xFF);
    }
    void PutU32(qsizetype At, quint32 V) { PutU16(At, V & 0xFFFF), PutU16(At + 2, V >> 16); }
    qsizetype Size() const { return Bytes.size(); }
};

// Converts to the ANSI code page and back. A character the code page lacks does not survive the
// trip, and the text then needs a Unicode copy in the file.
bool FitsAnsi(const QString& Text) {
    return UnicodeFromAnsi(AnsiFromUnicode(Text)) == Text;
}

// Requires the backslash after the colon, so "C:file" is not a drive path, and an ASCII letter as
// the drive.
bool IsDrivePath(const QString& Path) {
    return Path.size() >= 3 && Path[0].isLetter() && Path[0].unicode() < 0x80 && Path[1] == u':' &&
           Path[2] == u'\\';
}

// Paths that begin with "\\?\" start with two backslashes as well but name no server, so they are
// excluded.
bool IsUncPath(const QString& Path) {
    return Path.startsWith(QStringLiteral("\\\\")) && !Path.startsWith(QStringLiteral("\\\\?\\"));
}

// Adds a backslash only where one is missing: "C:\" and "a" give "C:\a", "C:\a" and "b" give
// "C:\a\b". With an empty Rest, Base comes back without a trailing backslash added.
QString JoinPath(const QString& Base, const QString& Rest) {
    if (Rest.isEmpty()) return Base;
    if (Base.isEmpty() || Base.endsWith(u'\\')) return Base + Rest;
    return Base + u'\\' + Rest;
}

// Returns the text unchanged when the expansion fails or needs more than 32767 characters.
QString Expanded(const QString& Text) {
    QString out;
    const DWORD needed = ExpandEnvironmentStringsW(Text, &out, 32767);
    return needed > 0 && needed <= 32767 ? out : Text;
}

// --- Reading ---------------------------------------------------------------

QString ParseIdList(TBytes Items, QList<QByteArray>& Out) {
    for (qsizetype at = 0; Items.Fits(at, 2);) {
        // An item's size includes its own two bytes, and 0 is the end mark. A size of 1 could not
        // even cover the size field and counts as damage.
        const quint16 size = Items.U16(at);
        if (size == 0) return {};
        if (size < 2 || !Items.Fits(at, size))
            return QStringLiteral("an item of the target ID list is damaged");
        // Kept with its size field, so that PutIdList can write items back byte for byte.
        Out.append(Items.Raw(at, size));
        at += size;
    }
    return {};  // no end mark: the items that fit stand
}

// Offsets inside the volume part count from its own start, hence the separate view. The minimum of
// 0x10 covers the four fixed fields, up to the label's offset.
QString ParseVolume(TBytes Info, quint32 At, TShellLinkInfo& Out) {
    const quint32 size = Info.U32(At);
    TBytes volume = Info.Sub(At, size);
    if (Info.Bad() || size < 0x10) return QStringLiteral("the volume of the link info is damaged");
    Out.DriveType = volume.U32(4);
    Out.DriveSerialNumber = volume.U32(8);
    const quint32 labelAt = volume.U32(12);
    // A label offset of 0x14 is a signal, not a place: the label is then in Unicode and its real
    // offset is in the next field, at 16.
    Out.VolumeLabel = labelAt == 0x14 ? volume.Unicode(volume.U32(16)) : volume.Ansi(labelAt);
    return volume.Bad() ? QStringLiteral("the volume label of the link info is damaged") : QString();
}

// Works like ParseVolume on the network part. The minimum of 0x14 covers its five fixed fields.
QString ParseNetwork(TBytes Info, quint32 At, TShellLinkInfo& Out) {
    const quint32 size = Info.U32(At);
    TBytes net = Info.Sub(At, size);
    if (Info.Bad() || size < 0x14) return QStringLiteral("the network part of the link info is damaged");
    const quint32 flags = net.U32(4);
    const quint32 nameAt = net.U32(8);
    const quint32 deviceAt = net.U32(12);
    if (flags & 0x2) Out.NetworkProviderType = net.U32(16);
    // The fixed part ends at 0x14 when there are no Unicode names. An ANSI name that begins later
    // leaves room for two more offsets, at 0x14 and 0x18, which lead to the Unicode names.
    const bool unicode = nameAt > 0x14;
    Out.NetName = unicode ? net.Unicode(net.U32(0x14)) : net.Ansi(nameAt);
    if (flags & 0x1) Out.DeviceName = unicode ? net.Unicode(net.U32(0x18)) : net.Ansi(deviceAt);
    return net.Bad() ? QStringLiteral("the network names of the link info are damaged") : QString();
}

QString ParseLinkInfo(TBytes Info, TShellLinkInfo& Out) {
    const quint32 headerSize = Info.U32(4);
    // 0x1C is seven fields: size, header size, flags and four offsets. A header of 0x24 or more
    // has two further offsets, at 28 and 32, for the Unicode base path and suffix.
    if (headerSize < 0x1C || headerSize > Info.Size())
        return QStringLiteral("the link info header is damaged");
    Out.Present = true;
    Out.Flags = Info.U32(8);
    const bool unicode = headerSize >= 0x24;
    QString error;
    if (Out.Flags & VolumeIDAndLocalBasePath) {
        error = ParseVolume(Info, Info.U32(12), Out);
        Out.LocalBasePath = Info.Ansi(Info.U32(16));
        // The Unicode path replaces the ANSI one. The flag tells ResolveTarget that a '?' in it is
        // not a lost character.
        if (unicode && Info.U32(28) != 0) {
            Out.LocalBasePath = Info.Unicode(Info.U32(28));
            Out.LocalBasePathIsUnicode = true;
        }
    }
    if (error.isEmpty() && (Out.Flags & CommonNetworkRelativeLinkAndPathSuffix))
        error = ParseNetwork(Info, Info.U32(20), Out);
    // An offset of 0 means that there is no suffix. As with the base path, a Unicode suffix
    // replaces the ANSI one.
    if (Info.U32(24) != 0) Out.CommonPathSuffix = Info.Ansi(Info.U32(24));
    if (unicode && Info.U32(32) != 0) Out.CommonPathSuffix = Info.Unicode(Info.U32(32));
    // The first error is kept. This check catches failed reads made directly on Info, which the
    // two parsers above, working on copies, do not see.
    if (error.isEmpty() && Info.Bad()) error = QStringLiteral("a path of the link info is damaged");
    return error;
}

QString ParseStrings(TBytes& File, qsizetype& At, TShellLinkData& Link) {
    const bool unicode = Link.LinkFlags & SLDF_UNICODE;
    // The strings carry no tag of their own; only the flags and this order tell them apart.
    // PutStrings has to write them in the same order.
    const std::pair<DWORD, QString*> fields[] = {{SLDF_HAS_NAME, &Link.Name},
                                                 {SLDF_HAS_RELPATH, &Link.RelativePath},
                                                 {SLDF_HAS_WORKINGDIR, &Link.WorkingDir},
                                                 {SLDF_HAS_ARGS, &Link.Arguments},
                                                 {SLDF_HAS_ICONLOCATION, &Link.IconLocation}};
    for (const auto& [flag, text] : fields) {
        if (!(Link.LinkFlags & flag)) continue;
        const quint16 count = File.U16(At);
        *text = File.Counted(At + 2, count, unicode);
        if (text->contains(QChar(0)))
            *text = text->left(text->indexOf(QChar(0)));  // some writers count the zero
        if (File.Bad()) return QStringLiteral("the string data runs past the end of the file");
        // Moves on by the stored count even if the text was cut at a zero, or the next string
        // would be read from the wrong place. Five Unicode characters take 2 + 10 = 12 bytes.
        At += 2 + qsizetype(count) * (unicode ? 2 : 1);
    }
    return {};
}

// ParseExtraData passes only blocks of at least 8 bytes, so the signature can be read without a
// check. Signatures of kinds not handled below are still listed in ExtraBlocks.
QString ParseExtraBlock(TBytes Block, TShellLinkData& Link) {
    const DWORD signature = Block.U32(4);
    Link.ExtraBlocks.append(signature);
    QString* text = signature == EXP_SZ_LINK_SIG     ? &Link.EnvironmentTarget
                    : signature == EXP_DARWIN_ID_SIG ? &Link.DarwinId
                    : signature == EXP_SZ_ICON_SIG   ? &Link.IconEnvironment
                                                     : nullptr;
    if (text) {
        if (Block.Size() < kTextBlockSize)
            return QStringLiteral("an extra data block with a path is too short");
        // The Unicode copy begins at 8 + 260 = 268. The ANSI copy is used only if the Unicode one
        // is empty.
        const QString wide = Block.FixedUnicode(8 + kTextBlockChars, kTextBlockChars);
        *text = wide.isEmpty() ? Block.FixedAnsi(8, kTextBlockChars) : wide;
    } else if (signature == EXP_TRACKER_SIG && Block.Size() >= 0x60) {
        Link.TrackerMachineId = Block.FixedAnsi(16, 16);
    } else if (signature == EXP_SPECIAL_FOLDER_SIG && Block.Size() >= 0x10) {
        Link.SpecialFolderId = Block.U32(8);
    } else if (signature == EXP_KNOWN_FOLDER_SIG && Block.Size() >= 0x1C) {
        Link.KnownFolderId = Block.Raw(8, 16);
    }
    return {};
}

QString ParseExtraData(TBytes& File, qsizetype At, TShellLinkData& Link) {
    // Reaching the end of the file without a terminal block is accepted; one to three leftover
    // bytes are not.
    while (At < File.Size()) {
        if (!File.Fits(At, 4)) return QStringLiteral("the extra data is cut short");
        const quint32 size = File.U32(At);
        if (size < 4) return {};  // the terminal block
        // Sizes 4 to 7 are too small for size and signature, yet too large for the terminal block.
        if (size < 8 || !File.Fits(At, size))
            return QStringLiteral("an extra data block runs past the end of the file");
        const QString error = ParseExtraBlock(File.Sub(At, size), Link);
        if (!error.isEmpty()) return error;
        At += size;
    }
    return {};
}

QString ParseHeader(TBytes& File, TShellLinkData& Link) {
    // Once the full header is known to fit, the reads below cannot fail and need no checks.
    if (!File.Fits(0, kHeaderSize) || File.U32(0) != kHeaderSize || !File.Same(4, kLinkClsid, 16))
        return QStringLiteral("not a shell link: the header is missing or wrong");
    Link.LinkFlags = File.U32(0x14);
    Link.FileAttributes = File.U32(0x18);
    Link.CreationTime = File.Time(0x1C);
    Link.AccessTime = File.Time(0x24);
    Link.WriteTime = File.Time(0x2C);
    Link.FileSize = File.U32(0x34);
    // Stored as unsigned bits. The cast brings a negative index back, and PutHeader makes the
    // opposite cast.
    Link.IconIndex = int(File.U32(0x38));
    Link.ShowCommand = File.U32(0x3C);
    Link.HotKey = File.U16(0x40);
    return {};
}

// TargetRead tells whether everything before the extra data was whole.
QString ParseAll(TBytes& File, TShellLinkData& Link, bool& TargetRead) {
    // Stays false through every early return below. ReadShellLink uses it to decide whether a
    // damaged link is still worth keeping.
    TargetRead = false;
    QString error = ParseHeader(File, Link);
    if (!error.isEmpty()) return error;
    qsizetype at = kHeaderSize;
    if (Link.LinkFlags & SLDF_HAS_ID_LIST) {
        // This size does not count its own two bytes, so with a size of 47 the next part begins 49
        // bytes further on. The link info's size below does include its own field.
        const quint16 size = File.U16(at);
        TBytes items = File.Sub(at + 2, size);
        if (File.Bad()) return QStringLiteral("the target ID list runs past the end of the file");
        if (!(error = ParseIdList(items, Link.IdList)).isEmpty()) return error;
        at += 2 + size;
    }
    if (Link.LinkFlags & SLDF_HAS_LINK_INFO) {
        const quint32 size = File.U32(at);
        TBytes info = File.Sub(at, size);
        // The smallest link info is its seven-field header of 0x1C bytes, so ParseLinkInfo can
        // read those fields without a check.
        if (File.Bad() || size < 0x1C) return QStringLiteral("the link info runs past the end of the file");
        if (!(error = ParseLinkInfo(info, Link.LinkInfo)).isEmpty()) return error;
        at += size;
    }
    if (!(error = ParseStrings(File, at, Link)).isEmpty()) return error;
    // From here on only extra blocks can be damaged, and the target read so far is complete.
    TargetRead = true;
    return ParseExtraData(File, at, Link);
}

// --- The ID list -----------------------------------------------------------

bool IsMyComputer(TBytes Item) {
    // 20 bytes are the size (2), the type, one more byte and the 16-byte identifier.
    return Item.Size() >= 20 && Item.U8(2) == 0x1F && Item.Same(4, kMyComputer, 16);
}

// The long name of a file entry's extension block; empty when it has none.
QString ExtensionLongName(TBytes Block) {
    const quint16 version = Block.U16(2);
    const quint32 signature = Block.U32(4);
    qsizetype at = 0;
    // The fixed part before the name grew with the block's version, so the version decides where
    // the name starts. Versions below 3 give 0, which means no long name.
    if (signature == kFileEntryExtension)
        at = version >= 9 ? 0x2E : version >= 8 ? 0x2A : version >= 7 ? 0x26 : version >= 3 ? 0x14 : 0;
    else if (signature == 0 && version == 0)
        at = 0x14;  // the older layout without version and signature
    if (at == 0 || Block.Size() < at + 4) return {};
    TBytes names = Block.Sub(0, Block.Size() - 2);  // the last word points back to the block's start
    const QString name = names.Unicode(at);
    return names.Bad() ? QString() : name;
}

// Prefers the long name from an extension block over the name in the entry itself, which may be a
// short or ANSI form. A damaged extension ends the search and leaves the entry's own name as the
// answer.
QString FileEntryName(TBytes Item) {
    const bool unicode = Item.U8(2) & 0x04;
    qsizetype bytes = 0;
    const QString primary = unicode ? Item.Unicode(14, &bytes) : Item.Ansi(14, &bytes);
    if (Item.Bad()) return {};
    // The name starts at 14 and blocks start at even offsets. With "ab" in ANSI, bytes is 3 and 17
    // is rounded up to 18; with "abc" the sum is already 18.
    for (qsizetype at = (14 + bytes + 1) & ~qsizetype(1); Item.Fits(at, 8);) {
        const quint16 size = Item.U16(at);
        // A block smaller than 8 bytes has no room for version and signature, and a size of 0
        // would keep the loop in place.
        if (size < 8 || !Item.Fits(at, size)) break;
        const QString name = ExtensionLongName(Item.Sub(at, size));
        if (!name.isEmpty()) return name;
        at += size;
    }
    return primary;
}

// "X:\" of a drive item, the location of a network item; empty for anything else.
QString StartOfPath(TBytes Item) {
    const quint8 type = Item.U8(2) & 0x70;
    if (type == 0x20) {
        const QString drive = Item.Ansi(3);
        // Accepts "C:" as well as "C:\" and returns both as "C:\".
        if (Item.Bad() || drive.size() < 2 || drive.size() > 3 || !IsDrivePath(drive.left(2) + u'\\'))
            return {};
        return drive.left(2).toUpper() + u'\\';
    }
    // The location of a network item begins at offset 5, that of a drive at 3.
    if (type == 0x40) {
        const QString location = Item.Ansi(5);
        return !Item.Bad() && IsUncPath(location) ? location : QString();
    }
    return {};
}

// Writes one item in the layout FileEntryName reads: an ANSI name first, then an extension block
// with the full Unicode name. For "ab", 14 + 3 bytes are padded to 18, and the block adds 20 + 6 +
// 2, which makes 46 bytes.
void PutFileEntry(TOut& Out, const QString& Name, bool Folder) {
    const qsizetype start = Out.Size();
    Out.U16(0);                    // size, set below
    Out.U8(Folder ? 0x31 : 0x32);  // file entry
    Out.U8(0);
    Out.U32(0);  // file size
    Out.U32(0);  // DOS date and time
    Out.U16(Folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
    Out.Ansi(Name);
    // Pads relative to the item's start, so that the block begins at the even offset where
    // FileEntryName looks for it.
    if ((Out.Size() - start) % 2) Out.U8(0);
    const qsizetype extension = Out.Size() - start;
    const qsizetype blockStart = Out.Size();
    Out.U16(0);  // block size, set below
    // Version 3 goes with a name at 0x14, which is the length of the fields from the block size to
    // the localized name.
    Out.U16(3);  // version
    Out.U32(kFileEntryExtension);
    Out.U32(0);     // created
    Out.U32(0);     // accessed
    Out.U16(0x14);  // where the long name begins
    Out.U16(0);     // no localized name
    Out.Unicode(Name);
    // The closing word holds the block's offset within the item. ExtensionLongName leaves it out
    // of the range it searches for the name.
    Out.U16(quint32(extension));
    // Both sizes can be filled in only now, because they depend on the length of the names.
    Out.PutU16(blockStart, quint32(Out.Size() - blockStart));
    Out.PutU16(start, quint32(Out.Size() - start));
}

// --- Writing ---------------------------------------------------------------

void PutLinkInfo(TOut& Out, const TShellLinkInfo& Info) {
    // Only one kind of target is written: a local base path excludes the network part, even if
    // Info holds both.
    const bool local = (Info.Flags & VolumeIDAndLocalBasePath) && !Info.LocalBasePath.isEmpty();
    const bool net = !local && !Info.NetName.isEmpty();
    // Only the base path and the suffix call for the longer header. The volume label and the
    // network names have their own way to announce Unicode.
    const bool unicode =
        !FitsAnsi(local ? Info.LocalBasePath : QString()) || !FitsAnsi(Info.CommonPathSuffix);
    const quint32 headerSize = unicode ? 0x24 : 0x1C;
    TOut body;
    quint32 volumeAt = 0, baseAt = 0, netAt = 0, suffixAt = 0, baseWideAt = 0, suffixWideAt = 0;
    // Offsets count from the start of the link info, but body begins after the header, so the
    // header size is added here and taken off again for PutU32.
    const auto here = [&] { return quint32(headerSize + body.Size()); };
    if (local) {
        volumeAt = here();
        const bool wideLabel = !FitsAnsi(Info.VolumeLabel);
        body.U32(0);
        body.U32(Info.DriveType);
        body.U32(Info.DriveSerialNumber);
        // In the Unicode case 0x14 appears twice: first as the signal ParseVolume looks for, then
        // as the label's true offset behind five fields. An ANSI label follows four fields, at
        // 0x10.
        body.U32(wideLabel ? 0x14 : 0x10);
        if (wideLabel)
            body.U32(0x14), body.Unicode(Info.VolumeLabel);
        else
            body.Ansi(Info.VolumeLabel);
        body.PutU32(volumeAt - headerSize, quint32(here() - volumeAt));
        baseAt = here();
        body.Ansi(Info.LocalBasePath);
    }
    if (net) {
        // Names the code page cannot hold follow in Unicode too, found through
        // two more offsets that a header of 0x1C bytes announces.
        const bool device = !Info.DeviceName.isEmpty();
        const bool wideNames = !FitsAnsi(Info.NetName) || !FitsAnsi(Info.DeviceName);
        const quint32 namesAt = wideNames ? 0x1C : 0x14;
        // Measured on the converted bytes, as a character can take more than one byte in the code
        // page.
        const quint32 ansiSize = quint32(AnsiFromUnicode(Info.NetName).size() + 1);
        const quint32 deviceAnsiSize = device ? quint32(AnsiFromUnicode(Info.DeviceName).size() + 1) : 0;
        netAt = here();
        body.U32(0);
        body.U32((device ? 0x1 : 0) | (Info.NetworkProviderType ? 0x2 : 0));
        body.U32(namesAt);
        body.U32(device ? namesAt + ansiSize : 0);
        body.U32(Info.NetworkProviderType);
        if (wideNames) {
            // The Unicode names follow both ANSI names. With names of 5 and 2 characters, one byte
            // each in the code page, wideAt is 28 + 6 + 3 = 37 and the device name starts at 37 +
            // 12 = 49.
            const quint32 wideAt = namesAt + ansiSize + deviceAnsiSize;
            body.U32(wideAt);
            body.U32(device ? wideAt + 2 * quint32(Info.NetName.size() + 1) : 0);
        }
        body.Ansi(Info.NetName);
        if (device) body.Ansi(Info.DeviceName);
        if (wideNames) {
            body.Unicode(Info.NetName);
            if (device) body.Unicode(Info.DeviceName);
        }
        body.PutU32(netAt - headerSize, quint32(here() - netAt));
    }
    // Written even when empty, so that its offset always leads to a terminated text.
    suffixAt = here();
    body.Ansi(Info.CommonPathSuffix);
    if (unicode) {
        if (local) baseWideAt = here(), body.Unicode(Info.LocalBasePath);
        suffixWideAt = here();
        body.Unicode(Info.CommonPathSuffix);
    }
    Out.U32(quint32(headerSize + body.Size()));
    Out.U32(headerSize);
    Out.U32((local ? VolumeIDAndLocalBasePath : 0) | (net ? CommonNetworkRelativeLinkAndPathSuffix : 0));
    // The order is fixed by the format and matches the reads at 12, 16, 20 and 24 in
    // ParseLinkInfo. Parts that were not written keep the offset 0.
    for (const quint32 offset : {volumeAt, baseAt, netAt, suffixAt}) Out.U32(offset);
    if (unicode) Out.U32(baseWideAt), Out.U32(suffixWideAt);
    Out.Bytes.append(body.Bytes);
}

// Writes nothing for an empty text and still reports success. False means the text is too long to
// leave room for the terminating zero.
bool PutTextBlock(TOut& Out, DWORD Signature, const QString& Text) {
    if (Text.isEmpty()) return true;
    if (Text.size() >= kTextBlockChars) return false;
    Out.U32(kTextBlockSize);
    Out.U32(Signature);
    const QByteArray ansi = AnsiFromUnicode(Text);
    Out.Bytes.append(ansi);
    Out.Zeros(kTextBlockChars - ansi.size());
    Out.Unicode(Text, false);
    Out.Zeros((kTextBlockChars - Text.size()) * 2);
    return true;
}

// Skips empty strings, for which FlagsFor sets no flag. The count is a 16-bit field, so 65535
// characters is the limit; one more would be stored as 0.
bool PutStrings(TOut& Out, const TShellLinkData& Link) {
    for (const QString* text :
         {&Link.Name, &Link.RelativePath, &Link.WorkingDir, &Link.Arguments, &Link.IconLocation}) {
        if (text->isEmpty()) continue;
        if (text->size() > 0xFFFF) return false;
        Out.U16(quint32(text->size()));
        // Always Unicode and without a terminator, in line with SLDF_UNICODE, which FlagsFor
        // always sets.
        Out.Unicode(*text, false);
    }
    return true;
}

// Bits outside kStructureFlags are carried over from the data as they are; the others follow from
// which parts are filled.
DWORD FlagsFor(const TShellLinkData& Link) {
    DWORD flags = (Link.LinkFlags & ~kStructureFlags) | SLDF_UNICODE;
    const std::pair<bool, DWORD> parts[] = {{!Link.IdList.isEmpty(), SLDF_HAS_ID_LIST},
                                            {Link.LinkInfo.Present, SLDF_HAS_LINK_INFO},
                                            {!Link.Name.isEmpty(), SLDF_HAS_NAME},
                                            {!Link.RelativePath.isEmpty(), SLDF_HAS_RELPATH},
                                            {!Link.WorkingDir.isEmpty(), SLDF_HAS_WORKINGDIR},
                                            {!Link.Arguments.isEmpty(), SLDF_HAS_ARGS},
                                            {!Link.IconLocation.isEmpty(), SLDF_HAS_ICONLOCATION},
                                            {!Link.EnvironmentTarget.isEmpty(), SLDF_HAS_EXP_SZ},
                                            {!Link.DarwinId.isEmpty(), SLDF_HAS_DARWINID},
                                            {!Link.IconEnvironment.isEmpty(), SLDF_HAS_EXP_ICON_SZ}};
    for (const auto& [present, flag] : parts)
        if (present) flags |= flag;
    return flags;
}

void PutHeader(TOut& Out, const TShellLinkData& Link) {
    Out.U32(kHeaderSize);
    Out.Bytes.append(kLinkClsid, 16);
    Out.U32(FlagsFor(Link));
    Out.U32(Link.FileAttributes);
    Out.Time(Link.CreationTime);
    Out.Time(Link.AccessTime);
    Out.Time(Link.WriteTime);
    Out.U32(Link.FileSize);
    Out.U32(quint32(Link.IconIndex));
    Out.U32(Link.ShowCommand);
    Out.U16(Link.HotKey);
    // Reserved bytes that bring the header from 66 to its full 76.
    Out.Zeros(10);
}

bool PutIdList(TOut& Out, const QList<QByteArray>& Items) {
    if (Items.isEmpty()) return true;
    // Starts with the two bytes of the end mark. Items of 20 and 25 bytes give a size of 47, and
    // with the size field 49 bytes are written.
    qsizetype size = 2;
    for (const QByteArray& item : Items) size += item.size();
    if (size > 0xFFFF) return false;
    Out.U16(quint32(size));
    for (const QByteArray& item : Items) Out.Bytes.append(item);
    Out.U16(0);
    return true;
}

// The local path wins unless the caller asks for the network name first. The device name is used
// only when neither of them is filled.
QString LinkInfoPath(const TShellLinkInfo& Info, bool UncFirst) {
    const QString local = (Info.Flags & VolumeIDAndLocalBasePath) ? Info.LocalBasePath : QString();
    const bool hasNet = Info.Flags & CommonNetworkRelativeLinkAndPathSuffix;
    const QString net = hasNet ? Info.NetName : QString();
    if (!net.isEmpty() && (UncFirst || local.isEmpty())) return JoinPath(net, Info.CommonPathSuffix);
    if (!local.isEmpty()) return JoinPath(local, Info.CommonPathSuffix);
    if (hasNet && !Info.DeviceName.isEmpty()) return JoinPath(Info.DeviceName, Info.CommonPathSuffix);
    return {};
}

// Tries installer ID, link info, environment target and ID list in this order. Kind is left alone
// when nothing names a path, so the caller has to set it to ltkNone beforehand.
QString ResolveTarget(const TShellLinkData& Link, DWORD Flags, TShellLinkTargetKind& Kind) {
    if ((Link.LinkFlags & SLDF_HAS_DARWINID) || !Link.DarwinId.isEmpty())
        return Kind = ltkInstaller, QString();
    // The link can forbid the use of its link info by flag; the later sources are then tried even
    // though the info was read.
    if (Link.LinkInfo.Present && !(Link.LinkFlags & SLDF_FORCE_NO_LINKINFO)) {
        const QString path = LinkInfoPath(Link.LinkInfo, Flags & SLGP_UNCPRIORITY);
        // An ANSI-only path with '?' lost characters to the code page; the ID list keeps them.
        const bool lossy = !Link.LinkInfo.LocalBasePathIsUnicode && path.contains(u'?') &&
                           !PathFromIdList(Link.IdList).isEmpty();
        if (!path.isEmpty() && !lossy) return Kind = ltkLinkInfo, path;
    }
    if (!Link.EnvironmentTarget.isEmpty()) {
        Kind = ltkEnvironment;
        return (Flags & SLGP_RAWPATH) ? Link.EnvironmentTarget : Expanded(Link.EnvironmentTarget);
    }
    // Kind changes only if the list really yields a path.
    const QString idPath = PathFromIdList(Link.IdList);
    if (!idPath.isEmpty()) Kind = ltkIdList;
    return idPath;
}

}  // namespace

// The strict reader: damage anywhere, even in an extra block, fails the call and leaves Link
// empty. ReadShellLink is the tolerant one.
bool ParseShellLink(const QByteArray& Bytes, TShellLinkData& Link, QString* Error) {
    Link = TShellLinkData();
    TBytes file(Bytes);
    bool targetRead = false;
    const QString error = ParseAll(file, Link, targetRead);
    if (Error) *Error = error.isEmpty() ? QString() : QStringLiteral("damaged shell link: ") + error;
    if (!error.isEmpty()) Link = TShellLinkData();
    return error.isEmpty();
}

bool ReadShellLink(const QByteArray& Bytes, TShellLinkData& Link, QString& Damage) {
    Link = TShellLinkData();
    TBytes file(Bytes);
    bool targetRead = false;
    const QString error = ParseAll(file, Link, targetRead);
    Damage = error.isEmpty() ? QString() : QStringLiteral("damaged shell link: ") + error;
    // Damage before the extra data may have hit the target, so nothing is kept. Damage after it
    // still returns true, with Damage filled in.
    if (!error.isEmpty() && !targetRead) {
        Link = TShellLinkData();
        return false;
    }
    if (!error.isEmpty()) Damage += QStringLiteral("; what came before it was kept");
    return true;
}

// Parts are written in the order ParseAll reads them; absent ones add no bytes. An empty result
// means a text or the ID list exceeds its field. Of the extra blocks, only the three that hold
// texts are written, so tracker and folder IDs from a loaded file are left out.
QByteArray BuildShellLink(const TShellLinkData& Link) {
    TOut out;
    PutHeader(out, Link);
    if (!PutIdList(out, Link.IdList)) return {};
    if (Link.LinkInfo.Present) PutLinkInfo(out, Link.LinkInfo);
    if (!PutStrings(out, Link)) return {};
    if (!PutTextBlock(out, EXP_SZ_LINK_SIG, Link.EnvironmentTarget) ||
        !PutTextBlock(out, EXP_SZ_ICON_SIG, Link.IconEnvironment) ||
        !PutTextBlock(out, EXP_DARWIN_ID_SIG, Link.DarwinId))
        return {};
    // A size below 4 is the terminal block, which ends the loop in ParseExtraData.
    out.U32(0);
    return out.Bytes;
}

// Skips a leading computer item, takes the start from the next one and appends a name per file
// entry: "C:\", "a" and "b.txt" give "C:\a\b.txt".
QString PathFromIdList(const QList<QByteArray>& Items) {
    qsizetype index = 0;
    if (!Items.isEmpty() && IsMyComputer(TBytes(Items[0]))) ++index;
    if (index >= Items.size()) return {};
    QString path = StartOfPath(TBytes(Items[index++]));
    if (path.isEmpty()) return {};
    for (; index < Items.size(); ++index) {
        TBytes item(Items[index]);
        // An item of another kind makes the whole result empty, because a path without it would
        // name a different place.
        if ((item.U8(2) & 0x70) != 0x30) return {};
        const QString name = FileEntryName(item);
        if (name.isEmpty()) return {};
        path = JoinPath(path, name);
    }
    return path;
}

// The opposite of PathFromIdList, for drive paths only; a network path gives an empty list.
QList<QByteArray> IdListFromPath(const QString& Path, bool LastIsFolder) {
    if (!IsDrivePath(Path)) return {};
    TOut root;
    root.U16(20);
    root.U8(0x1F);
    root.U8(0x50);
    root.Bytes.append(kMyComputer, 16);
    TOut drive;
    // The drive text begins at offset 3, where StartOfPath reads it. "C:\" brings the item to 6
    // bytes, and 19 zeros fill it up to 25.
    drive.U16(25);
    drive.U8(0x2F);
    drive.Bytes.append(AnsiFromUnicode(Path.left(2).toUpper() + u'\\'));
    drive.Zeros(25 - drive.Size());
    QList<QByteArray> items{root.Bytes, drive.Bytes};
    const QStringList names = Path.mid(3).split(u'\\', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Holds an item's length well within its 16-bit size field.
        if (names[i].size() > 1000) return {};
        TOut entry;
        // Every name but the last has to be a folder; only for the last one does the caller
        // decide.
        PutFileEntry(entry, names[i], LastIsFolder || i + 1 < names.size());
        items.append(entry.Bytes);
    }
    return items;
}

QString ShellLinkTarget(const TShellLinkData& Link, DWORD Flags, TShellLinkTargetKind* Kind) {
    TShellLinkTargetKind kind = ltkNone;
    const QString path = ResolveTarget(Link, Flags, kind);
    if (Kind) *Kind = kind;
    return path;
}

// --- TShellLink ------------------------------------------------------------

namespace {

// Cch includes the terminator, so 260 stores at most 259 characters. A longer text is cut and
// still counts as success.
HRESULT CopyOut(const QString& Text, QString* Buffer, int Cch) {
    if (!Buffer || Cch < 1) return E_INVALIDARG;
    *Buffer = Text.left(Cch - 1);
    return S_OK;
}

// The machine's facts of a drive path: volume, attributes, times and size of the target.
void DescribeLocalTarget(const QString& Path, TShellLinkData& Out) {
    WIN32_FILE_ATTRIBUTE_DATA facts;
    // The target need not exist. A link to a missing one still gets its path, but no attributes or
    // times, and its last name is entered as a file.
    const bool exists = GetFileAttributesExW(Path, GetFileExInfoStandard, &facts);
    const bool folder = exists && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (exists) {
        Out.FileAttributes = facts.dwFileAttributes;
        Out.CreationTime = facts.ftCreationTime;
        Out.AccessTime = facts.ftLastAccessTime;
        Out.WriteTime = facts.ftLastWriteTime;
        // The link has a 32-bit field for the size, so only the low half is kept.
        Out.FileSize = facts.nFileSizeLow;
    }
    Out.IdList = IdListFromPath(Path, folder);
    TShellLinkInfo& info = Out.LinkInfo;
    info.Present = true;
    info.Flags = VolumeIDAndLocalBasePath;
    const QString root = Path.left(3);
    info.DriveType = GetDriveTypeW(root);
    // A drive that cannot be queried leaves label and serial number empty instead of failing the
    // save.
    if (!GetVolumeInformationW(root, &info.VolumeLabel, MAX_PATH + 1, &info.DriveSerialNumber, nullptr,
                               nullptr, nullptr, 0)) {
        info.VolumeLabel.clear();
        info.DriveSerialNumber = 0;
    }
    info.LocalBasePath = Path;
}

// Splits after the share: "\\srv\pub\dir\a.txt" has its separators at 5 and 9, which gives the
// name "\\srv\pub" and the suffix "dir\a.txt". Without anything after the share the whole path is
// the name.
void DescribeNetworkTarget(const QString& Path, TShellLinkInfo& Info) {
    const qsizetype server = Path.indexOf(u'\\', 2);
    const qsizetype share = server < 0 ? -1 : Path.indexOf(u'\\', server + 1);
    Info.Present = true;
    Info.Flags = CommonNetworkRelativeLinkAndPathSuffix;
    Info.NetworkProviderType = kLanmanProvider;
    Info.NetName = share < 0 ? Path : Path.left(share);
    Info.CommonPathSuffix = share < 0 ? QString() : Path.mid(share + 1);
}

}  // namespace

// Reads into local data first, so a failed load changes only FLastError and the link held before
// stays usable.
HRESULT TShellLink::Load(const QString& FileName) {
    WIN32_FILE_ATTRIBUTE_DATA facts;
    // The size is checked before reading, so a huge file is not pulled into memory. If the
    // attributes cannot be had, the read below reports the error.
    if (GetFileAttributesExW(FileName, GetFileExInfoStandard, &facts) &&
        (facts.nFileSizeHigh != 0 || facts.nFileSizeLow > kMaxShellLinkFileSize)) {
        FLastError = QStringLiteral("the file is too large to be a shell link");
        return E_FAIL;
    }
    QByteArray bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadWholeFile(FileName, bytes, &error)) {
        FLastError = QStringLiteral("cannot read the link file (error %1)").arg(error);
        // A failed read without an error code gets a substitute, since converting ERROR_SUCCESS
        // would give S_OK.
        return HRESULT_FROM_WIN32(error == ERROR_SUCCESS ? DWORD(ERROR_READ_FAULT) : error);
    }
    TShellLinkData data;
    QString damage;
    if (!ReadShellLink(bytes, data, damage)) {
        FLastError = damage;
        return E_FAIL;
    }
    FData = data;
    // A path set earlier belongs to the previous link and would otherwise hide the loaded target.
    FPath.clear();
    FPathSet = false;
    FCurFile = FileName;
    // May be filled even though the call succeeds, when extra data after the target was damaged.
    FLastError = damage;
    return S_OK;
}

// Removes everything that described the old target before the new one is entered, because a
// leftover could win in ResolveTarget; an old DarwinId would turn the link back into an installer
// link.
void TShellLink::FillTarget(TShellLinkData& Out) const {
    Out.IdList.clear();
    Out.LinkInfo = TShellLinkInfo();
    Out.RelativePath.clear();  // it led to the old target
    Out.EnvironmentTarget.clear();
    Out.DarwinId.clear();
    Out.LinkFlags &= ~SLDF_FORCE_NO_LINKINFO;
    Out.FileAttributes = 0;
    Out.CreationTime = Out.AccessTime = Out.WriteTime = FILETIME();
    Out.FileSize = 0;
    QString path = FPath;
    // A path such as "%windir%\a.exe" is stored with its variable, and its expanded form supplies
    // the ID list and link info.
    if (path.contains(u'%')) {
        Out.EnvironmentTarget = path;
        path = Expanded(path);
    }
    // A path that is neither a drive nor a network path has no ID list or link info, so the
    // environment block is the one place that holds it.
    if (IsDrivePath(path))
        DescribeLocalTarget(path, Out);
    else if (IsUncPath(path))
        DescribeNetworkTarget(path, Out.LinkInfo);
    else if (Out.EnvironmentTarget.isEmpty())
        Out.EnvironmentTarget = path;
}

HRESULT TShellLink::Save(const QString& FileName) {
    // Works on a copy that replaces FData only after the file has been written, so a failed save
    // leaves the link as it was.
    TShellLinkData data = FData;
    // Without SetPath the loaded target is written back untouched. FPathSet stays true after a
    // save, so the next one looks the target up again.
    if (FPathSet) FillTarget(data);
    const QByteArray bytes = BuildShellLink(data);
    if (bytes.isEmpty()) {
        FLastError = QStringLiteral("a text of the link is too long for the link format");
        return E_INVALIDARG;
    }
    DWORD error = ERROR_SUCCESS;
    if (!WriteWholeFileAtomic(FileName, bytes, &error)) {
        FLastError = QStringLiteral("cannot write the link file (error %1)").arg(error);
        return HRESULT_FROM_WIN32(error == ERROR_SUCCESS ? DWORD(ERROR_WRITE_FAULT) : error);
    }
    // BuildShellLink works out the flags without storing them; this brings the data in memory in
    // line with the file.
    data.LinkFlags = FlagsFor(data);
    FData = data;
    FCurFile = FileName;
    FLastError.clear();
    return S_OK;
}

// A path from SetPath comes first, even before it is saved. An empty path, as for an installer
// link, still fills File and is reported as S_FALSE.
HRESULT TShellLink::GetPath(QString* File, int Cch, DWORD Flags) const {
    QString path;
    if (FPathSet)
        path = (Flags & SLGP_RAWPATH) ? FPath : Expanded(FPath);
    else
        path = ShellLinkTarget(FData, Flags);
    const HRESULT result = CopyOut(path, File, Cch);
    return FAILED(result) ? result : path.isEmpty() ? S_FALSE : S_OK;
}

HRESULT TShellLink::GetDescription(QString* Name, int Cch) const {
    return CopyOut(FData.Name, Name, Cch);
}

HRESULT TShellLink::GetWorkingDirectory(QString* Dir, int Cch) const {
    return CopyOut(FData.WorkingDir, Dir, Cch);
}

HRESULT TShellLink::GetArguments(QString* Args, int Cch) const {
    return CopyOut(FData.Arguments, Args, Cch);
}

HRESULT TShellLink::GetIconLocation(QString* IconPath, int Cch, int* IconIndex) const {
    if (!IconIndex) return E_INVALIDARG;
    // The environment form is expanded only if there is no plain location. IconIndex is written
    // only when the path could be copied.
    const QString path = FData.IconLocation.isEmpty() && !FData.IconEnvironment.isEmpty()
                             ? Expanded(FData.IconEnvironment)
                             : FData.IconLocation;
    const HRESULT result = CopyOut(path, IconPath, Cch);
    if (SUCCEEDED(result)) *IconIndex = FData.IconIndex;
    return result;
}

// Only remembers the path. The drive and file are examined in FillTarget when the link is saved.
HRESULT TShellLink::SetPath(const QString& File) {
    FPath = File;
    FPathSet = true;
    return S_OK;
}

HRESULT TShellLink::SetDescription(const QString& Name) {
    FData.Name = Name;
    return S_OK;
}

HRESULT TShellLink::SetWorkingDirectory(const QString& Dir) {
    FData.WorkingDir = Dir;
    return S_OK;
}

HRESULT TShellLink::SetArguments(const QString& Args) {
    FData.Arguments = Args;
    return S_OK;
}

HRESULT TShellLink::SetIconLocation(const QString& IconPath, int IconIndex) {
    FData.IconLocation = IconPath;
    // A location with a variable is stored in both places; one without clears the old environment
    // form, so the two cannot disagree.
    FData.IconEnvironment = IconPath.contains(u'%') ? IconPath : QString();
    FData.IconIndex = IconIndex;
    return S_OK;
}

// Setting a path ends the installer state at once, because FillTarget will drop the installer ID
// on saving.
bool TShellLink::IsInstallerLink() const {
    return !FPathSet && ((FData.LinkFlags & SLDF_HAS_DARWINID) || !FData.DarwinId.isEmpty());
}
