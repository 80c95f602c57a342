/*
 * Reads a registry hive from Wine's text format into the keys of a TRegistryTree and writes one
 * back. THiveReader takes the text line by line; it collects the values of the current section and
 * hands them to the tree when the next key line or the end of the text comes. THiveWriter walks
 * the keys depth first, carrying the escaped path of the current key, and sends its text through a
 * buffer to a QIODevice. The two sides mirror each other in escapes, number widths and key times,
 * so a change to one has to be matched in the other.
 */
#include "platform/registry_hive_internal.h"

#include <QBuffer>
#include <cstring>
#include <vector>

#include "platform/win_registry_types.h"

namespace {

// Key times are FILETIME ticks of 100 ns counted from 1601, while a key line carries seconds from
// 1970: second 1 becomes 116444736010000000.
constexpr QWORD kTicks1601To1970 = 116444736000000000ULL;
constexpr QWORD kTicksPerSecond = 10000000ULL;
constexpr const char kFirstLine[] = "WINE REGISTRY Version 2";

// Hex digit values; -1 for other bytes.
struct THexTable {
    // signed char, because plain char is unsigned on some platforms and -1 would then read back as
    // 255, a valid-looking digit.
    signed char Value[256];
    constexpr THexTable() : Value() {
        for (int i = 0; i < 256; ++i) Value[i] = -1;
        for (int i = 0; i < 10; ++i) Value['0' + i] = char(i);
        for (int i = 0; i < 6; ++i) Value['a' + i] = Value['A' + i] = char(10 + i);
    }
};
constexpr THexTable kHex;

inline int HexValue(char C) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    return kHex.Value[static_cast<unsigned char>(C)];
}
// The newline is left out on purpose: NextLine has already cut the text there.
inline bool IsSpace(char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v';
}

const char* SkipSpaces(const char* P, const char* End) {
    while (P < End && IsSpace(*P)) ++P;
    return P;
}

bool StartsWith(const char* P, const char* End, const char* Tag) {
    // The length is compared before memcmp so that a tag longer than the rest of the line is never
    // read past End.
    const size_t length = strlen(Tag);
    return size_t(End - P) >= length && memcmp(P, Tag, length) == 0;
}

// Parses one text once. It keeps raw pointers into Text and references to the hive and tree, so
// all of them must outlive it. A parse method that fails has recorded the message through Fail and
// returns false; a cursor passed by reference is left after the text that was consumed.
class THiveReader {
public:
    THiveReader(const QByteArray& Text, THive& Hive, TRegistryTree& Tree, QWORD LoadTime)
        : FPos(Text.constData()),
          FEnd(Text.constData() + Text.size()),
          FHive(Hive),
          FTree(Tree),
          FLoadTime(LoadTime) {}

    bool Read(QString& Error);

private:
    bool NextLine(const char*& Begin, const char*& End);
    bool Fail(const QString& What);
    bool ReadHeader(const char*& Begin, const char*& End, bool& HaveKey);
    bool ReadKeyLine(const char* P, const char* End);
    bool ReadOption(const char* P, const char* End);
    bool ReadValue(const char* P, const char* End);
    bool ReadHex(const char* P, const char* End, QByteArray& Data);
    bool ReadString(const char*& P, const char* End, char Quote);
    bool ReadEscape(const char*& P, const char* End);
    bool ReadUtf8(const char*& P, const char* End);
    bool ExpectLineEnd(const char* P, const char* End, const char* What);
    void FinishKey();
    void SetNewKeysTime(QWORD Time);
    void AddValue(QString Name, DWORD Type, QByteArray Data);

    const char* FPos;
    const char* FEnd;
    THive& FHive;
    TRegistryTree& FTree;
    QWORD FLoadTime;
    // Counts physical lines, continuation lines of hex data included, so an error names the line
    // where it was met.
    int FLine = 0;
    QString FError;
    // Each ReadString overwrites this, so callers store or use the text before reading the next
    // string.
    std::vector<char16_t> FText;   // the last string read
    std::vector<TRegKey*> FChain;  // keys of the previous key line's path
    TRegKey* FKey = nullptr;
    // 0 when the key line carried no time.
    QWORD FKeyLineTime = 0;
    // The values of the key being read, given to it at once when its section ends.
    std::vector<TRegValue> FPending;
    // Filled only once a section holds more than 8 values; until then AddValue searches FPending
    // directly.
    QHash<TRegNameRef, int> FPendingIndex;
    QByteArray FBytes;  // the last hex data read
};

// Adds a value to the section being read, replacing the data of an earlier value with an equal
// name. Small sections are searched in order; beyond 8 values the hash index takes over, so a
// section with thousands of values does not take quadratic time.
void THiveReader::AddValue(QString Name, DWORD Type, QByteArray Data) {
    constexpr size_t Threshold = 8;
    // FPending reaches the key only in FinishKey, so values already present come from an earlier
    // section and the tree has to merge each new one.
    if (!FKey->Values.empty()) {  // a second section of the same key
        FTree.SetValue(FKey, Name, Type, std::move(Data));
        return;
    }
    int at = -1;
    if (FPending.size() > Threshold) {
        at = FPendingIndex.value(TRegNameRef{Name}, -1);
    } else {
        for (size_t i = 0; i < FPending.size() && at < 0; ++i) {
            if (RegNamesEqual(FPending[i].Name, Name)) at = int(i);
        }
    }
    if (at >= 0) {
        // The last line wins for type and data, while the position and the spelling of the first
        // name stay.
        FPending[size_t(at)].Type = Type;
        FPending[size_t(at)].Data = std::move(Data);
        return;
    }
    FPending.push_back(TRegValue{std::move(Name), Type, std::move(Data)});
    if (FPending.size() > Threshold) {
        // Runs when the ninth value arrives: the index is built for all nine, and after that each
        // new value adds just its own entry.
        if (FPendingIndex.isEmpty()) {
            for (size_t i = 0; i < FPending.size(); ++i)
                FPendingIndex.insert(TRegNameRef{FPending[i].Name}, int(i));
        } else {
            FPendingIndex.insert(TRegNameRef{FPending.back().Name}, int(FPending.size() - 1));
        }
    }
}

// Returns false so that a caller can record the error and leave in one statement.
bool THiveReader::Fail(const QString& What) {
    FError = QStringLiteral("line %1: %2").arg(FLine).arg(What);
    return false;
}

// Gives the next line without its line end. False means either the plain end of the text, with
// FError untouched, or a last line without a newline, with FError set; callers tell the two apart
// by looking at FError.
bool THiveReader::NextLine(const char*& Begin, const char*& End) {
    if (FPos >= FEnd) return false;
    ++FLine;
    const char* newline = static_cast<const char*>(memchr(FPos, '\n', size_t(FEnd - FPos)));
    Begin = FPos;
    if (!newline) {
        FPos = FEnd;
        End = FEnd;
        return Fail(QStringLiteral("the line is cut off (the file ends without a line end)"));
    }
    End = newline;
    FPos = newline + 1;
    // Accepts CRLF files; only the one carriage return right before the newline is dropped.
    if (End > Begin && End[-1] == '\r') --End;
    return true;
}

bool THiveReader::ExpectLineEnd(const char* P, const char* End, const char* What) {
    if (SkipSpaces(P, End) == End) return true;
    return Fail(QStringLiteral("unexpected text after %1").arg(QLatin1String(What)));
}

// Decodes one multi-byte character at P into one or two UTF-16 units. For example E2 82 AC gives
// 2, then 0x82, then 0x20AC.
bool THiveReader::ReadUtf8(const char*& P, const char* End) {
    const unsigned char lead = static_cast<unsigned char>(*P);
    // Leads below 0xC2 are continuation bytes or could only start overlong two-byte forms, so they
    // are refused here; leads above 0xF4 would pass 0x10FFFF.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (lead > 0xF4) extra = -1;
    if (extra < 0 || End - P <= extra) return Fail(QStringLiteral("invalid UTF-8 text"));
    // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    char32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const unsigned char next = static_cast<unsigned char>(P[i]);
        if ((next & 0xC0) != 0x80) return Fail(QStringLiteral("invalid UTF-8 text"));
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by the number of following bytes; anything
    // lower is an overlong form.
    static const char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (code < Least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return Fail(QStringLiteral("invalid UTF-8 text"));
    if (code >= 0x10000) {
        code -= 0x10000;
        // A surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
        FText.push_back(char16_t(0xD800 | (code >> 10)));
        FText.push_back(char16_t(0xDC00 | (code & 0x3FF)));
    } else {
        FText.push_back(char16_t(code));
    }
    P += extra + 1;
    return true;
}

// Decodes one escape with P on the backslash and leaves P after it. Numeric escapes give a single
// UTF-16 unit, so a character outside the basic plane takes two of them, and a lone surrogate can
// be kept too.
bool THiveReader::ReadEscape(const char*& P, const char* End) {
    ++P;  // the backslash
    if (P >= End) return Fail(QStringLiteral("a backslash ends the line inside a string"));
    const char c = *P;
    switch (c) {
        case 'a':
            FText.push_back(7);
            break;
        case 'b':
            FText.push_back(8);
            break;
        case 'e':
            FText.push_back(27);
            break;
        case 'f':
            FText.push_back(12);
            break;
        case 'n':
            FText.push_back(10);
            break;
        case 'r':
            FText.push_back(13);
            break;
        case 't':
            FText.push_back(9);
            break;
        case 'v':
            FText.push_back(11);
            break;
        case 'x': {
            ++P;
            if (P >= End || HexValue(*P) < 0)
                return Fail(QStringLiteral("bad escape \"\\x\" without hex digits"));
            unsigned value = 0;
            // At most four digits belong to the escape, fewer if another character stops it. This
            // is why the writer pads to four when a hex digit follows.
            for (int i = 0; i < 4 && P < End && HexValue(*P) >= 0; ++i, ++P)
                value = value * 16 + unsigned(HexValue(*P));
            FText.push_back(char16_t(value));
            return true;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned value = 0;
                // At most three octal digits; P already stands after the last one, so the shared
                // step at the end must be skipped.
                for (int i = 0; i < 3 && P < End && *P >= '0' && *P <= '7'; ++i, ++P)
                    value = value * 8 + unsigned(*P - '0');
                FText.push_back(char16_t(value));
                return true;
            }
            // Letters and the digits 8 and 9 with no meaning as an escape are errors rather than
            // being taken literally.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '8' || c == '9')
                return Fail(QStringLiteral("bad escape \"\\%1\"").arg(QLatin1Char(c)));
            if (static_cast<unsigned char>(c) >= 0x80) return ReadUtf8(P, End);
            FText.push_back(char16_t(c));  // an escaped quote, bracket, backslash, ...
    }
    ++P;
    return true;
}

// Reads the characters up to the closing Quote into FText; P ends after the quote.
bool THiveReader::ReadString(const char*& P, const char* End, char Quote) {
    FText.clear();
    while (true) {
        // Plain ASCII is copied in runs; only a backslash or a byte from 0x80 up goes through the
        // slower decoders.
        const char* run = P;
        while (P < End && *P != Quote && *P != '\\' && static_cast<unsigned char>(*P) < 0x80) ++P;
        for (const char* c = run; c < P; ++c) FText.push_back(char16_t(static_cast<unsigned char>(*c)));
        if (P >= End)
            return Fail(QStringLiteral("the string is not closed (missing %1)").arg(QLatin1Char(Quote)));
        if (*P == Quote) {
            ++P;
            return true;
        }
        if (!(*P == '\\' ? ReadEscape(P, End) : ReadUtf8(P, End))) return false;
    }
}

// Checks the first line, takes the header, then handles each line by its first character. On
// failure the keys and values read so far stay in the tree.
bool THiveReader::Read(QString& Error) {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool ok = NextLine(begin, end);
    if (ok &&
        (size_t(end - begin) != strlen(kFirstLine) || memcmp(begin, kFirstLine, strlen(kFirstLine)) != 0))
        ok = Fail(QStringLiteral("not a Wine registry file (the first line is not \"%1\")")
                      .arg(QLatin1String(kFirstLine)));
    // NextLine reports the end of the text without a message, so an empty file gets one here.
    if (!ok && FError.isEmpty()) FError = QStringLiteral("line 1: the file is empty");
    bool haveKey = false;
    if (ok) ok = ReadHeader(begin, end, haveKey);
    // Zero marks a key that has no time yet. The root needs the mark before the first section
    // ends, so that SetNewKeysTime can reach it.
    FHive.Root->Modified = 0;
    // ReadHeader has already consumed the first key line, so it is parsed here before the loop
    // asks for the next one.
    if (ok && haveKey) ok = ReadKeyLine(SkipSpaces(begin, end) + 1, end);
    while (ok && NextLine(begin, end)) {
        const char* p = SkipSpaces(begin, end);
        if (p == end || *p == ';') continue;
        switch (*p) {
            case '[':
                ok = ReadKeyLine(p + 1, end);
                break;
            case '#':
                ok = ReadOption(p, end);
                break;
            case '@':
            case '"':
                ok = ReadValue(p, end);
                break;
            default:
                ok = Fail(QStringLiteral("unknown syntax"));
                break;
        }
    }
    if (ok && !FError.isEmpty()) ok = false;  // a cut-off last line
    // Runs after an error as well, so that the last key does not keep a zero time or lose its
    // pending values.
    FinishKey();
    if (FHive.Root->Modified == 0) FHive.Root->Modified = FLoadTime;
    Error = FError;
    return ok;
}

// Keeps all text between the first line and the first key line byte for byte as the header, and
// picks the architecture out of it. Without a #arch line Is64Bit is left as it was.
bool THiveReader::ReadHeader(const char*& Begin, const char*& End, bool& HaveKey) {
    const char* headerStart = FPos;
    while (true) {
        const char* lineStart = FPos;
        if (!NextLine(Begin, End)) break;
        const char* p = SkipSpaces(Begin, End);
        if (p < End && *p == '[') {
            FHive.Header = QByteArray(headerStart, lineStart - headerStart);
            // WriteKey puts an empty line before each section. Dropping the one found here keeps
            // the header from growing by a line with each load and save.
            if (FHive.Header == "\n" || FHive.Header.endsWith("\n\n")) FHive.Header.chop(1);
            HaveKey = true;
            return true;
        }
        if (p == End || *p == ';') continue;
        if (*p == '@' || *p == '"') return Fail(QStringLiteral("a value before the first key"));
        if (*p != '#') return Fail(QStringLiteral("unknown syntax"));
        if (StartsWith(p, End, "#arch=")) {
            const QByteArray arch = QByteArray(p + 6, End - p - 6).trimmed();
            if (arch != "win32" && arch != "win64")
                return Fail(QStringLiteral("unknown architecture \"%1\"").arg(QString::fromLatin1(arch)));
            FHive.Is64Bit = arch == "win64";
        }
    }
    // The loop also ends on a cut-off line, which must fail; a text without keys is valid and is
    // all header.
    if (!FError.isEmpty()) return false;
    FHive.Header = QByteArray(headerStart, FEnd - headerStart);
    return true;
}

// Gives Time to the current key and to each ancestor that has none yet, stopping at the first that
// has one. Parents created only because a path passed through them thus get the time of the first
// section below them.
void THiveReader::SetNewKeysTime(QWORD Time) {
    for (TRegKey* key = FKey; key && key->Modified == 0; key = key->Parent) key->Modified = Time;
}

void THiveReader::FinishKey() {
    if (!FKey) return;
    // Does nothing when a #time option has already set the key's time; otherwise the seconds of
    // the key line count, then the load time.
    SetNewKeysTime(FKeyLineTime ? FKeyLineTime : FLoadTime);
    if (!FPending.empty()) {
        FTree.AdoptValues(FKey, std::make_move_iterator(FPending.begin()),
                          std::make_move_iterator(FPending.end()));
        FPending.clear();
        FPendingIndex.clear();
    }
    FKey = nullptr;
}

// Ends the previous section, then finds or creates the key that the path names, relative to the
// hive's root. Separators are written as two backslashes, which ReadString has reduced to one.
bool THiveReader::ReadKeyLine(const char* P, const char* End) {
    FinishKey();
    if (!ReadString(P, End, ']')) return false;
    P = SkipSpaces(P, End);
    FKeyLineTime = 0;
    if (P < End && *P >= '0' && *P <= '9') {
        QWORD seconds = 0;
        for (; P < End && *P >= '0' && *P <= '9'; ++P) {
            seconds = seconds * 10 + QWORD(*P - '0');
            // Tested at each digit, so the sum cannot overflow however many digits follow.
            if (seconds > 0xFFFFFFFFu) return Fail(QStringLiteral("the key's time is out of range"));
        }
        FKeyLineTime = seconds * kTicksPerSecond + kTicks1601To1970;
    }
    if (!ExpectLineEnd(P, End, "the key name")) return false;
    // Walk the path, reusing the keys of the previous line's path where it agrees.
    TRegKey* key = FHive.Root;
    size_t level = 0;
    const char16_t* text = FText.data();
    const qsizetype length = qsizetype(FText.size());
    qsizetype start = 0;
    // Runs one step past the text so that the last name, which no backslash follows, is handled
    // too.
    for (qsizetype i = 0; i <= length; ++i) {
        if (i < length && text[i] != u'\\') continue;
        const QStringView name(text + start, i - start);
        start = i + 1;
        if (name.isEmpty()) {
            // "[]" is the hive's root itself.
            if (length == 0) break;
            return Fail(QStringLiteral("an empty key name in the path"));
        }
        // After A\B\C, the path A\B\D matches levels 0 and 1 without a search; at level 2 the
        // chain is cut to two keys and D is looked up below B.
        if (level < FChain.size() && RegNamesEqual(FChain[level]->Name, name)) {
            key = FChain[level];
        } else {
            FChain.resize(level);
            TRegKey* child = key->FindChild(name);
            if (!child) {
                child = FTree.AddChild(key, FTree.StoreName(name.utf16(), name.size()), false);
                // Marks the key as new for SetNewKeysTime.
                child->Modified = 0;
            }
            key = child;
            FChain.push_back(key);
        }
        ++level;
    }
    // Drops the deeper keys when the new path is shorter than the previous one.
    FChain.resize(level);
    FKey = key;
    // Remembers that the key had a section of its own, so WriteKey writes it even when it holds
    // nothing but sub-keys.
    key->Explicit = true;
    return true;
}

bool THiveReader::ReadOption(const char* P, const char* End) {
    if (!FKey) return Fail(QStringLiteral("an option before the first key"));
    if (StartsWith(P, End, "#time=")) {
        QWORD time = 0;
        const char* p = P + 6;
        int digits = 0;
        for (; p < End && HexValue(*p) >= 0; ++p, ++digits) time = (time << 4) | QWORD(HexValue(*p));
        if (digits == 0 || digits > 16) return Fail(QStringLiteral("a bad #time"));
        if (!ExpectLineEnd(p, End, "#time")) return false;
        // A zero time is replaced because zero means "not set yet". The exact ticks win over the
        // key line's seconds, as this runs before FinishKey.
        SetNewKeysTime(time ? time : FLoadTime);
        return true;
    }
    if (StartsWith(P, End, "#class=")) {
        const char* p = P + 7;
        if (p >= End || *p != '"') return Fail(QStringLiteral("a bad #class"));
        ++p;
        if (!ReadString(p, End, '"') || !ExpectLineEnd(p, End, "#class")) return false;
        FKey->Class = QString::fromUtf16(FText.data(), qsizetype(FText.size()));
        FKey->HasClass = true;
        return true;
    }
    // The word must stand alone; a longer option that merely starts with it is kept among the
    // extra lines.
    if (StartsWith(P, End, "#link") && SkipSpaces(P + 5, End) == End) {
        FKey->Link = true;
        return true;
    }
    FKey->ExtraLines.emplace_back(P, End - P);  // an option of a newer writer, kept as it is
    return true;
}

// Appends the bytes of a hex list and follows its continuation lines, which moves FPos and FLine
// on past the value's first line.
bool THiveReader::ReadHex(const char* P, const char* End, QByteArray& Data) {
    while (true) {
        P = SkipSpaces(P, End);
        // The fast path for "xx," groups. The last byte, a single digit and a continuation
        // backslash fall through to the code below.
        while (P + 2 < End && HexValue(P[0]) >= 0 && HexValue(P[1]) >= 0 && P[2] == ',') {
            Data.append(char(HexValue(P[0]) * 16 + HexValue(P[1])));
            P += 3;
        }
        P = SkipSpaces(P, End);
        if (P == End) return true;
        if (HexValue(*P) >= 0) {
            int value = HexValue(*P++);
            // A lone digit is a whole byte: "1,ff" gives 01 and FF.
            if (P < End && HexValue(*P) >= 0) value = value * 16 + HexValue(*P++);
            Data.append(char(value));
            P = SkipSpaces(P, End);
            if (P < End && *P == ',') ++P;
            continue;
        }
        // A backslash continues the value only as the last thing on its line, trailing spaces
        // aside.
        if (*P != '\\' || SkipSpaces(P + 1, End) != End) return Fail(QStringLiteral("bad hex data"));
        const char* begin = nullptr;
        if (!NextLine(begin, End)) {
            // A cut-off line already has its message from NextLine; only the plain end of the text
            // needs one.
            if (FError.isEmpty()) Fail(QStringLiteral("the value is cut off after a line continuation"));
            return false;
        }
        P = begin;
    }
}

// Reads the name, or nothing for "@", then picks the type from the prefix after "=". The prefixes
// that include the opening quote leave P on the first character of the string.
bool THiveReader::ReadValue(const char* P, const char* End) {
    if (!FKey) return Fail(QStringLiteral("a value before the first key"));
    QString name;
    if (*P == '@') {
        ++P;
    } else {
        ++P;
        if (!ReadString(P, End, '"')) return false;
        name = FTree.StoreName(FText.data(), qsizetype(FText.size()));
    }
    P = SkipSpaces(P, End);
    if (P >= End || *P != '=') return Fail(QStringLiteral("a value name without \"=\""));
    P = SkipSpaces(P + 1, End);
    DWORD type = REG_SZ;
    QByteArray data;
    bool isString = true;
    if (StartsWith(P, End, "\"")) {
        P += 1;
    } else if (StartsWith(P, End, "str:\"")) {
        P += 5;
    } else if (StartsWith(P, End, "str(2):\"")) {
        type = REG_EXPAND_SZ;
        P += 8;
    } else if (StartsWith(P, End, "str(7):\"")) {
        type = REG_MULTI_SZ;
        P += 8;
    } else {
        isString = false;
    }
    if (isString) {
        if (!ReadString(P, End, '"') || !ExpectLineEnd(P, End, "the string")) return false;
        // The terminator is not in the file; WriteValue leaves it out and it is put back here.
        FText.push_back(0);
        data = FTree.StoreBytes(reinterpret_cast<const char*>(FText.data()), qsizetype(FText.size() * 2));
    } else if (StartsWith(P, End, "dword:")) {
        P += 6;
        DWORD value = 0;
        int digits = 0;
        for (; P < End && HexValue(*P) >= 0; ++P, ++digits) value = (value << 4) | DWORD(HexValue(*P));
        if (digits == 0 || digits > 8) return Fail(QStringLiteral("a bad dword value"));
        if (!ExpectLineEnd(P, End, "the dword value")) return false;
        type = REG_DWORD;
        data = FTree.StoreBytes(reinterpret_cast<const char*>(&value), 4);
    } else if (StartsWith(P, End, "hex:") || StartsWith(P, End, "hex(")) {
        type = REG_BINARY;
        P += 4;
        // Both prefixes are four characters long, so the last one tells whether a type number
        // follows.
        if (P[-1] == '(') {
            QWORD number = 0;
            int digits = 0;
            for (; P < End && HexValue(*P) >= 0; ++P, ++digits) number = (number << 4) | QWORD(HexValue(*P));
            // Eight digits at most, so the number fits the 32-bit type.
            if (digits == 0 || digits > 8 || !StartsWith(P, End, "):"))
                return Fail(QStringLiteral("a bad hex(type)"));
            type = DWORD(number);
            P += 2;
        }
        FBytes.clear();
        if (!ReadHex(P, End, FBytes)) return false;
        data = FTree.StoreBytes(FBytes.constData(), FBytes.size());
    } else {
        return Fail(QStringLiteral("an unknown value type"));
    }
    AddValue(std::move(name), type, std::move(data));
    return true;
}

// An output buffer written through a cursor, emptied into a device when full.
class TOut {
public:
    explicit TOut(QIODevice& Device) : FDevice(Device), FBuffer(size_t(1) << 20) {
        FPos = FBuffer.data();
        FEnd = FPos + FBuffer.size();
    }
    // Must be called at the end: nothing else writes out what is still in the buffer.
    bool Finish() {
        Flush();
        return FOk;
    }
    // Gives space for Length characters at the cursor. The pointer holds only until the next call
    // that may flush; the caller then reports through Advance how much it used.
    char* Room(qsizetype Length) {
        if (FEnd - FPos < Length) MakeRoom(size_t(Length));
        return FPos;
    }
    void Advance(qsizetype Length) { FPos += Length; }
    void Put(char C) {
        Room(1);
        *FPos++ = C;
    }
    void Put(const char* Text, qsizetype Length) {
        // FPos is moved only after Room has run, since Room may flush and set it back to the
        // start.
        memcpy(Room(Length), Text, size_t(Length));
        FPos += Length;
    }
    void Put(const QByteArray& Text) { Put(Text.constData(), Text.size()); }
    // Everything put so far, flushed or not, so a difference of two sizes is a length even across
    // a flush.
    qsizetype Size() const { return FWritten + (FPos - FBuffer.data()); }

private:
    void Flush() {
        const qint64 length = FPos - FBuffer.data();
        // After one failed or short write nothing more is sent, but the cursor still resets, so
        // writing runs on and Finish reports the failure.
        if (length && FOk) FOk = FDevice.write(FBuffer.data(), length) == length;
        FWritten += length;
        FPos = FBuffer.data();
    }
    void MakeRoom(size_t Length) {
        Flush();
        // Only a single piece larger than the whole buffer, such as a very long hex value, makes
        // it grow.
        if (FBuffer.size() < Length) FBuffer.resize(Length);
        FPos = FBuffer.data();
        FEnd = FPos + FBuffer.size();
    }
    QIODevice& FDevice;
    std::vector<char> FBuffer;
    char* FPos;
    char* FEnd;
    qsizetype FWritten = 0;
    bool FOk = true;
};

// A QByteArray seen as an output of the escaping.
class TByteArrayOut {
public:
    explicit TByteArrayOut(QByteArray& Bytes) : FBytes(Bytes) {}
    char* Room(qsizetype Length) {
        FStart = FBytes.size();
        FBytes.resize(FStart + Length);
        return FBytes.data() + FStart;
    }
    // Cuts off what Room reserved and the caller did not use; valid only right after that Room.
    void Advance(qsizetype Length) { FBytes.truncate(FStart + Length); }
    void Put(char C) { FBytes.append(C); }
    void Put(const char* Text, qsizetype Length) { FBytes.append(Text, Length); }
    qsizetype Size() const { return FBytes.size(); }

private:
    QByteArray& FBytes;
    qsizetype FStart = 0;
};

// Appends an unsigned number in decimal or hex, at least Width digits.
template <class TSink>
void PutNumber(TSink& Out, QWORD Value, unsigned Base, int Width) {
    // Digits are filled from the end. The longest case, 64 bits in octal, takes 22, so Width must
    // not go above 24.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    do {
        *--p = "0123456789abcdef"[Value % Base];
        Value /= Base;
    } while (Value);
    while (end - p < Width) *--p = '0';
    Out.Put(p, end - p);
}

// Writes UTF-16 text so that ReadString gives the same units back, and returns the number of bytes
// written. A quote of 0 matches nothing, as only characters from 32 up are compared with it.
template <class TSink>
qsizetype PutEscaped(TSink& Out, const char16_t* Text, qsizetype Length, char Quote1, char Quote2) {
    // Indexed by control code: entry 10 is 'n'. A dot means there is no letter and octal is used.
    static const char Escapes[33] = ".......abtnvfr.............e....";
    const qsizetype before = Out.Size();
    qsizetype i = 0;
    while (i < Length) {
        // A run of characters written as they are.
        qsizetype run = i;
        while (run < Length && Text[run] >= 32 && Text[run] <= 127 && Text[run] != u'\\' &&
               Text[run] != char16_t(Quote1) && Text[run] != char16_t(Quote2))
            ++run;
        if (run > i) {
            char* p = Out.Room(run - i);
            for (qsizetype k = i; k < run; ++k) *p++ = char(Text[k]);
            Out.Advance(run - i);
            i = run;
            if (i == Length) break;
        }
        const char16_t c = Text[i];
        const bool hasNext = i + 1 < Length;
        const char16_t next = hasNext ? Text[i + 1] : 0;
        if (c >= 32 && c <= 127) {
            const char escaped[2] = {'\\', char(c)};
            Out.Put(escaped, 2);
        } else if (c > 127) {
            // The reader takes up to four hex digits, so the code is padded when one follows:
            // U+00E9 before "a" is \x00e9a, before "z" just \xe9z.
            const bool nextIsHex = hasNext && next < 128 && HexValue(char(next)) >= 0;
            Out.Put("\\x", 2);
            PutNumber(Out, c, 16, nextIsHex ? 4 : 1);
        } else if (Escapes[c] != '.') {
            const char escaped[2] = {'\\', Escapes[c]};
            Out.Put(escaped, 2);
        } else {
            Out.Put('\\');
            // The same for octal with three digits: code 1 before "2" is \0012, otherwise \1.
            PutNumber(Out, c, 8, hasNext && next >= u'0' && next <= u'7' ? 3 : 1);
        }
        ++i;
    }
    return Out.Size() - before;
}

struct THexPairs {
    char Pair[256][3];
    constexpr THexPairs() : Pair() {
        for (int i = 0; i < 256; ++i) {
            Pair[i][0] = "0123456789abcdef"[i >> 4];
            Pair[i][1] = "0123456789abcdef"[i & 15];
            Pair[i][2] = ',';
        }
    }
};
constexpr THexPairs kPairs;

class THiveWriter {
public:
    explicit THiveWriter(QIODevice& Device) : FOut(Device) {}
    void WriteHeader(const THive& Hive) {
        FOut.Put(kFirstLine, qsizetype(strlen(kFirstLine)));
        FOut.Put('\n');
        FOut.Put(Hive.Header);
    }
    void WriteKey(const TRegKey* Key, const THive& Hive);
    bool Finish() { return FOut.Finish(); }

private:
    void WriteValue(const TRegValue& Value);
    void WriteHex(const char* Data, qsizetype Length, qsizetype Count);
    TOut FOut;
    QByteArray FPath;
    std::vector<char16_t> FText;
};

// Tells whether a section below this key will name it in its path.
bool HasSavedChildren(const TRegKey* Key) {
    for (const TRegKey* child : Key->Children) {
        if (!child->Volatile) return true;
    }
    return false;
}

// Writes the key's section, if it needs one, and then its sub-keys. A volatile key is left out
// together with everything below it.
void THiveWriter::WriteKey(const TRegKey* Key, const THive& Hive) {
    if (Key->Volatile) return;
    // A key with nothing but saved sub-keys gets no section, since reading their paths creates it
    // again. A key without saved sub-keys needs one, or it would be lost.
    if (!Key->Implied &&
        (!Key->Values.empty() || Key->HasClass || Key->Link || Key->Explicit || !HasSavedChildren(Key))) {
        FOut.Put("\n[", 2);
        FOut.Put(FPath);
        FOut.Put("] ", 2);
        const qint64 seconds = (qint64(Key->Modified) - qint64(kTicks1601To1970)) / qint64(kTicksPerSecond);
        PutNumber(FOut, quint32(seconds), 10, 1);
        FOut.Put("\n#time=", 7);
        PutNumber(FOut, Key->Modified >> 32, 16, 1);
        // The low half is padded to eight digits so that the halves join into one number: 1 and 2
        // give 100000002.
        PutNumber(FOut, Key->Modified & 0xFFFFFFFFu, 16, 8);
        FOut.Put('\n');
        if (Key->HasClass) {
            FOut.Put("#class=\"", 8);
            PutEscaped(FOut, RegChars(Key->Class), Key->Class.size(), '"', '"');
            FOut.Put("\"\n", 2);
        }
        if (Key->Link) FOut.Put("#link\n", 6);
        for (const QByteArray& line : Key->ExtraLines) {
            FOut.Put(line);
            FOut.Put('\n');
        }
        for (const TRegValue& value : Key->Values) WriteValue(value);
    }
    const qsizetype pathLength = FPath.size();
    for (const TRegKey* child : Key->Children) {
        // The separator is two backslashes; names directly below the root have none before them.
        if (Key != Hive.Root) FPath.append("\\\\", 2);
        TByteArrayOut path(FPath);
        PutEscaped(path, RegChars(child->Name), child->Name.size(), '[', ']');
        WriteKey(child, Hive);
        // Takes the child's name off again, so that the next sibling starts from this key's path.
        FPath.truncate(pathLength);
    }
}

void THiveWriter::WriteValue(const TRegValue& Value) {
    // The column reached on the line, which WriteHex needs to place its first line break.
    qsizetype count;
    if (!Value.Name.isEmpty()) {
        FOut.Put('"');
        count = 1 + PutEscaped(FOut, RegChars(Value.Name), Value.Name.size(), '"', '"');
        FOut.Put("\"=", 2);
        count += 2;
    } else {
        FOut.Put("@=", 2);
        count = 2;
    }
    const qsizetype length = Value.Data.size();
    const char* data = Value.Data.constData();
    switch (Value.Type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ:
            // Only properly terminated strings are written as strings.
            if (length >= 2 && length % 2 == 0 && data[length - 1] == 0 && data[length - 2] == 0) {
                if (Value.Type != REG_SZ) FOut.Put(Value.Type == REG_EXPAND_SZ ? "str(2):" : "str(7):", 7);
                FOut.Put('"');
                FText.resize(size_t(length / 2));
                memcpy(FText.data(), data, size_t(length));
                // The last unit is left out because the reader adds it: the list a, 0, b, 0, 0 is
                // written as a\0b\0.
                PutEscaped(FOut, FText.data(), qsizetype(FText.size()) - 1, '"', '"');
                FOut.Put("\"\n", 2);
                return;
            }
            break;
        case REG_DWORD:
            // A REG_DWORD of another size cannot be written as dword: and is kept as hex(4):
            // instead.
            if (length == 4) {
                DWORD value = 0;
                memcpy(&value, data, 4);
                FOut.Put("dword:", 6);
                PutNumber(FOut, value, 16, 8);
                FOut.Put('\n');
                return;
            }
            break;
        default:
            break;
    }
    const qsizetype before = FOut.Size();
    if (Value.Type == REG_BINARY) {
        FOut.Put("hex:", 4);
    } else {
        FOut.Put("hex(", 4);
        PutNumber(FOut, Value.Type, 16, 1);
        FOut.Put("):", 2);
    }
    WriteHex(data, length, count + FOut.Size() - before);
}

// Bytes as Wine writes them: "xx," each, a line break once a line passes column 76.
void THiveWriter::WriteHex(const char* Data, qsizetype Length, qsizetype Count) {
    // Three characters per byte, four per line break and the final newline. Full continuation
    // lines hold 25 bytes (2 + 25 * 3 = 77), so one break per 24 bytes plus one covers the shorter
    // first line.
    char* p = FOut.Room(Length * 3 + (Length / 24 + 1) * 4 + 1);
    char* const start = p;
    for (qsizetype i = 0; i < Length; ++i) {
        memcpy(p, kPairs.Pair[static_cast<unsigned char>(Data[i])], 3);
        if (i == Length - 1) {
            // The last byte drops its comma, and no break follows it even in a full line.
            p += 2;
            break;
        }
        p += 3;
        Count += 3;
        if (Count > 76) {
            memcpy(p, "\\\n  ", 4);
            p += 4;
            // The two spaces that indent the continuation line.
            Count = 2;
        }
    }
    *p++ = '\n';
    FOut.Advance(p - start);
}

}  // namespace

qsizetype AppendEscapedString(QByteArray& Out, const char16_t* Text, qsizetype Length, char Quote1,
                              char Quote2) {
    TByteArrayOut out(Out);
    return PutEscaped(out, Text, Length, Quote1, Quote2);
}

// False leaves the message in Error, while keys read before the fault are already in Tree.
bool ReadHive(const QByteArray& Text, THive& Hive, TRegistryTree& Tree, QWORD LoadTime, QString& Error) {
    THiveReader reader(Text, Hive, Tree, LoadTime);
    return reader.Read(Error);
}

// Device must be open for writing. False means that a write failed or came up short, possibly
// after part of the text was written.
bool WriteHive(const THive& Hive, QIODevice& Device) {
    THiveWriter writer(Device);
    writer.WriteHeader(Hive);
    writer.WriteKey(Hive.Root, Hive);
    return writer.Finish();
}

QByteArray WriteHive(const THive& Hive) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    WriteHive(Hive, buffer);
    return out;
}

// Builds the text that goes into THive::Header, without the format's first line. It ends in a
// single newline because WriteKey adds the empty line before the first section.
QByteArray NewHiveHeader(const QString& RelativeTo, bool Win64) {
    QByteArray header(";; All keys relative to ");
    AppendEscapedString(header, RegChars(RelativeTo), RelativeTo.size(), 0, 0);
    header.append("\n\n#arch=").append(Win64 ? "win64" : "win32").append('\n');
    return header;
}
