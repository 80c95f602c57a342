/*
 * Compares, searches, trims, cuts and hashes text. The comparisons skip equal blocks of four code
 * units and fold ASCII letters from the first block that differs. Counting and cutting rest on
 * FastPosEx and its 1-based positions, where 0 means not found. The two Murmur2 functions share
 * their mixing steps, and the text key is built from that hash after lowering A-Z.
 */
#include "foundation/fast_string_utils.h"

#include <bit>
#include <cstring>

#include "platform/codepage.h"

bool IsAsciiText(QStringView Text) {
    for (const QChar c : Text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

QString LowerText(const QString& Text) {
    const char16_t* s = QStringView(Text).utf16();
    const qsizetype n = Text.size();
    qsizetype first = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // One non-ASCII character hands the whole text to Qt, whose lowering may even change the
        // length.
        if (c >= 0x80) return Text.toLower();
        if (first < 0 && c >= u'A' && c <= u'Z') first = i;
    }
    if (first < 0) return Text;
    QString lower = Text;
    // data() detaches the copy, so Text keeps its capitals. Nothing before first needs a change.
    QChar* out = lower.data();
    for (qsizetype i = first; i < n; ++i) out[i] = QChar(LowerAscii(out[i].unicode()));
    return lower;
}

bool StringCompare(QStringView Str1, QStringView Str2) {
    const qsizetype n = Str1.size();
    if (n != Str2.size()) return false;
    const char16_t* a = Str1.utf16();
    const char16_t* b = Str2.utf16();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4)
        if (std::memcmp(a + i, b + i, 4 * sizeof(char16_t)) != 0) break;
    for (; i < n; ++i)
        if (a[i] != b[i] && UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

int StringCompareOrder(QStringView Str1, QStringView Str2) {
    const qsizetype n = std::min(Str1.size(), Str2.size());
    const char16_t* a = Str1.utf16();
    const char16_t* b = Str2.utf16();
    qsizetype i = 0;
    // Sorted paths share long prefixes: step over equal code units four at a time.
    for (; i + 4 <= n; i += 4)
        if (std::memcmp(a + i, b + i, 4 * sizeof(char16_t)) != 0) break;
    for (; i < n; ++i) {
        if (a[i] == b[i]) continue;
        // Folding goes to capitals, which decides where the characters between "Z" and "a" sort:
        // "_" (0x5F) comes after "B" (0x42), so "aB" and "ab" both precede "a_". Lists searched by
        // this order must be sorted by it too.
        const char16_t x = UpperAscii(a[i]);
        const char16_t y = UpperAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text begins the other, the shorter comes first.
    return Str1.size() == Str2.size() ? 0 : (Str1.size() < Str2.size() ? -1 : 1);
}

namespace {

template <typename Pred>
QStringView StripBoth(QStringView s, Pred strip) {
    qsizetype b = 0, e = s.size();
    while (b < e && strip(s[b].unicode())) ++b;
    while (e > b && strip(s[e - 1].unicode())) --e;
    // The result is a view into s, so the text behind s must outlive it. A text made up only of
    // stripped characters gives an empty view.
    return s.mid(b, e - b);
}

bool IsSlash(char16_t c) {
    return c == u'/' || c == u'\\';
}
bool IsSlashOrSpace(char16_t c) {
    return c == u' ' || IsSlash(c);
}
bool IsSlashSpaceOrQuote(char16_t c) {
    return IsSlashOrSpace(c) || c == u'"' || c == u'\'';
}

QString WithoutAmps(const QString& s) {
    if (!s.contains(u'&')) return s;
    QString r = s;
    r.remove(u'&');
    return r;
}

}  // namespace

QString TrimSlashesSpacesAmpsAndQuotationMarks(const QString& s) {
    // Ampersands go first, as one at an end would shield what lies behind it: "&\Run" becomes
    // "\Run" and then "Run". The temporary lives until toString has copied the view.
    return StripBoth(WithoutAmps(s), IsSlashSpaceOrQuote).toString();
}

QString TrimSlashesSpacesAndAmps(const QString& s) {
    return StripBoth(WithoutAmps(s), IsSlashOrSpace).toString();
}

QString TrimSlashesAndSpaces(const QString& s) {
    return StripBoth(s, IsSlashOrSpace).toString();
}

QString TrimSlashes(const QString& s) {
    return StripBoth(s, IsSlash).toString();
}

bool StringCompareEx(QStringView Str1, QStringView Str2, bool DoTrim, bool MenuTrim, bool BackSlashTrim) {
    auto prepare = [&](QStringView s, QString& storage) -> QStringView {
        if (MenuTrim && s.contains(u'&')) {
            // The edited copy lives in the caller's storage because the returned view points into
            // it.
            storage = s.toString();
            storage.remove(u'&');
            s = storage;
        }
        if (BackSlashTrim && DoTrim) return StripBoth(s, IsSlashOrSpace);
        if (BackSlashTrim) return StripBoth(s, IsSlash);
        if (DoTrim) return StripBoth(s, [](char16_t c) { return c == u' '; });
        return s;
    };
    // Each text has its own storage, and both must last until StringCompare is done.
    QString s1, s2;
    return StringCompare(prepare(Str1, s1), prepare(Str2, s2));
}

bool StringCompareExT(QStringView Str1, QStringView Str2) {
    return StringCompareEx(Str1, Str2, true, true, true);
}

int FastPosEx(QStringView Substr, QStringView Str, int Offset, bool CaseSensitive) {
    if (Offset < 1) Offset = 1;
    const qsizetype m = Substr.size();
    const qsizetype n = Str.size();
    // An empty text or pattern is never found, nor is one that no longer fits after Offset: 3
    // characters from Offset 4 need a text of at least 6.
    if (m == 0 || n == 0 || Offset + m - 1 > n) return 0;
    if (CaseSensitive) {
        const qsizetype i = Str.indexOf(Substr, Offset - 1, Qt::CaseSensitive);
        return i < 0 ? 0 : int(i + 1);
    }
    const char16_t* s = Str.utf16();
    const char16_t* p = Substr.utf16();
    const char16_t first = UpperAscii(p[0]);
    const char16_t firstLower = LowerAscii(first);
    // The last start at which the whole pattern fits, which keeps s[i + k] inside the text.
    const qsizetype last = n - m;
    for (qsizetype i = Offset - 1; i <= last; ++i) {
        const char16_t c = s[i];
        // A cheap test of the first character in both cases; only a hit pays for the comparison of
        // the rest.
        if (c != first && c != firstLower) continue;
        qsizetype k = 1;
        while (k < m && (s[i + k] == p[k] || UpperAscii(s[i + k]) == UpperAscii(p[k]))) ++k;
        if (k == m) return int(i + 1);
    }
    return 0;
}

int FastSubStrCount(QStringView SubStr, QStringView Str, int QuitAfterHits) {
    if (QuitAfterHits == 0 || QuitAfterHits < -1) return 0;
    int hits = 0;
    int pos = FastPosEx(SubStr, Str, 1, false);
    while (pos > 0) {
        ++hits;
        // Stopping one past the limit lets a caller tell "exactly N" from "more than N".
        if (QuitAfterHits > 0 && hits > QuitAfterHits) break;
        // Moving on by one character, not by the pattern's length, counts overlaps: "aa" occurs 3
        // times in "aaaa".
        pos = FastPosEx(SubStr, Str, pos + 1, false);
    }
    return hits;
}

QString CopyTo(const QString& Source, QStringView SubStr, int CopyEndOffset) {
    const int i = FastPosEx(SubStr, Source, 1, false);
    if (i == 0) return QString();
    // As i is 1-based, an offset of -1 ends the copy with SubStr itself. For "a=b" cut at "=", i
    // is 2: offset 0 keeps 3 characters, -1 gives "a=" and -2 gives "a".
    const qsizetype count = qsizetype(i) + SubStr.size() + CopyEndOffset;
    return count <= 0 ? QString() : Source.left(count);
}

QString CopyFrom(const QString& Source, QStringView SubStr, int CopyEndOffset) {
    const int i = FastPosEx(SubStr, Source, 1, false);
    if (i == 0) return QString();
    // Offset 0 starts at SubStr itself; for "key=value" cut at "=", i is 4 and offset 1 gives
    // "value". A large negative offset is held at the first character.
    const qsizetype from = std::max<qsizetype>(1, qsizetype(i) + CopyEndOffset);
    return Source.mid(from - 1);
}

namespace {

constexpr quint32 kMurmurM = 0x5BD1E995;
constexpr quint32 kMurmurSeed = 0x9747B28C;

inline quint32 MurmurBlock(quint32 h, quint32 k) {
    k *= kMurmurM;
    k ^= k >> 24;
    k *= kMurmurM;
    return (h * kMurmurM) ^ k;
}

inline quint32 MurmurTail(quint32 h, const unsigned char* tail, qsizetype n) {
    // n is 0 to 3, the bytes left after the blocks of four. The cases fall through to gather them,
    // and with 0 only the final mixing below runs.
    switch (n) {
        case 3:
            h ^= quint32(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            h ^= quint32(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            h ^= tail[0];
            h *= kMurmurM;
    }
    h ^= h >> 13;
    h *= kMurmurM;
    h ^= h >> 15;
    return h;
}

inline quint32 LittleEndianBlock(const unsigned char* b) {
    if constexpr (std::endian::native == std::endian::little) {
        quint32 k;
        // memcpy reads the four bytes at any alignment, which a cast to a quint32 pointer would
        // not allow.
        std::memcpy(&k, b, sizeof k);
        return k;
    }
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// The ANSI bytes of four code units as one little-endian block; four ASCII
// units are packed without looking each up.
inline quint32 AnsiBlock(const char16_t* s) {
    if constexpr (std::endian::native == std::endian::little) {
        quint64 x;
        std::memcpy(&x, s, sizeof x);
        // The mask is zero only when all four units are below 0x80. "abcd" is then
        // 0x0064006300620061 in x, and the shifts close the gaps to 0x64636261, the block its four
        // bytes would give.
        if ((x & 0xFF80FF80FF80FF80ull) == 0)
            return quint32(x & 0xFF) | quint32((x >> 8) & 0xFF00) | quint32((x >> 16) & 0xFF0000) |
                   quint32((x >> 24) & 0xFF000000);
    }
    return quint32(quint8(AnsiByte(s[0]))) | quint32(quint8(AnsiByte(s[1]))) << 8 |
           quint32(quint8(AnsiByte(s[2]))) << 16 | quint32(quint8(AnsiByte(s[3]))) << 24;
}

}  // namespace

quint32 Murmur2HashBytes(const char* Data, int Length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(Data);
    // The length is mixed into the seed, so it must be the exact byte count.
    quint32 h = kMurmurSeed ^ quint32(Length);
    int i = 0;
    for (; i + 4 <= Length; i += 4) h = MurmurBlock(h, LittleEndianBlock(bytes + i));
    return MurmurTail(h, bytes + i, Length - i);
}

// The same hash as Murmur2HashBytes of the ANSI conversion, without building it.
quint32 Murmur2Hash(QStringView AString) {
    const qsizetype n = AString.size();
    const char16_t* s = AString.utf16();
    // Each code unit counts as one byte, so n takes the place of the byte length in
    // Murmur2HashBytes.
    quint32 h = kMurmurSeed ^ quint32(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) h = MurmurBlock(h, AnsiBlock(s + i));
    unsigned char tail[3] = {};
    // At most three units are left here, which is what tail can hold.
    for (qsizetype k = 0; i + k < n; ++k) tail[k] = static_cast<unsigned char>(AnsiByte(s[i + k]));
    return MurmurTail(h, tail, n - i);
}

QString CIFNV_Hash32_CaseInsensitive(QStringView s) {
    // 68 distinct characters; the key is only ever compared in memory.
    static constexpr char16_t kKeyAlphabet[] =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&*";
    // 69 counts the terminating null, so the remainder by 68 below reaches each of the characters
    // and not the null.
    static_assert(sizeof kKeyAlphabet / sizeof kKeyAlphabet[0] == 69);
    QString lowered(s.size(), Qt::Uninitialized);
    // Lowering before hashing gives texts that differ only in ASCII case the same key. Different
    // texts can still share a hash, so equal keys do not prove equal texts.
    for (qsizetype i = 0; i < s.size(); ++i) lowered[i] = QChar(LowerAscii(s[i].unicode()));
    const auto h = qint32(Murmur2Hash(lowered));
    QString key;
    key.reserve(20);
    // The smallest qint32 has no positive counterpart and -h would overflow, so that one hash gets
    // no leading character.
    if (h != std::numeric_limits<qint32>::min()) key += QChar(kKeyAlphabet[(h < 0 ? -h : h) % 68]);
    key += QString::number(quint32(h), 16).toUpper().rightJustified(2, u'0');
    // The decimal form is signed while the hexadecimal one is not: a hash of -1 gives "1",
    // "FFFFFFFF" and "-1", joined as "1FFFFFFFF-1".
    key += QString::number(h);
    return key;
}
