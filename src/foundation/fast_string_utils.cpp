/*
 * Text helpers for comparing, searching, trimming and hashing strings, with ASCII case folded one
 * UTF-16 unit at a time. FastPosEx does the searching for the counting and cutting functions; its
 * positions start at 1, and 0 means not found. The trimming functions share StripBoth, which
 * narrows a view, and StringCompareEx uses it on both sides before it compares.
 */
#include "foundation/fast_string_utils.h"

#include <cstring>

#include "platform/codepage.h"

bool StringCompare(QStringView Str1, QStringView Str2) {
    const qsizetype n = Str1.size();
    if (n != Str2.size()) return false;
    const char16_t* a = Str1.utf16();
    const char16_t* b = Str2.utf16();
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i] && UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// The first folded difference decides, by UTF-16 value; if there is none, the shorter string sorts
// first, so "abc" against "ABCD" gives -1.
int StringCompareOrder(QStringView Str1, QStringView Str2) {
    const qsizetype n = std::min(Str1.size(), Str2.size());
    const char16_t* a = Str1.utf16();
    const char16_t* b = Str2.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = UpperAscii(a[i]);
        const char16_t y = UpperAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return Str1.size() == Str2.size() ? 0 : (Str1.size() < Str2.size() ? -1 : 1);
}

namespace {

template <typename Pred>
QStringView StripBoth(QStringView s, Pred strip) {
    // The range is half open and the second loop stops at b, so text made up of stripped
    // characters ends as an empty view. The result points into the memory of s and must not
    // outlive it.
    qsizetype b = 0, e = s.size();
    while (b < e && strip(s[b].unicode())) ++b;
    while (e > b && strip(s[e - 1].unicode())) --e;
    return s.mid(b, e - b);
}

bool IsSlash(char16_t c) { return c == u'/' || c == u'\\'; }
bool IsSlashOrSpace(char16_t c) { return c == u' ' || IsSlash(c); }
bool IsSlashSpaceOrQuote(char16_t c) { return IsSlashOrSpace(c) || c == u'"' || c == u'\''; }

QString WithoutAmps(const QString& s) {
    if (!s.contains(u'&')) return s;
    QString r = s;
    r.remove(u'&');
    return r;
}

}  // namespace

QString TrimSlashesSpacesAmpsAndQuotationMarks(const QString& s) {
    // Ampersands go first, so a quote behind an outer & is reached too. The temporary string lives
    // until toString has copied the view.
    return StripBoth(WithoutAmps(s), IsSlashSpaceOrQuote).toString();
}

QString TrimSlashesSpacesAndAmps(const QString& s) { return StripBoth(WithoutAmps(s), IsSlashOrSpace).toString(); }

QString TrimSlashesAndSpaces(const QString& s) { return StripBoth(s, IsSlashOrSpace).toString(); }

QString TrimSlashes(const QString& s) { return StripBoth(s, IsSlash).toString(); }

bool StringCompareEx(QStringView Str1, QStringView Str2, bool DoTrim, bool MenuTrim, bool BackSlashTrim) {
    // The caller owns storage because the returned view may point into it; text without an
    // ampersand is viewed in place and not copied.
    auto prepare = [&](QStringView s, QString& storage) -> QStringView {
        if (MenuTrim && s.contains(u'&')) {
            storage = s.toString();
            storage.remove(u'&');
            s = storage;
        }
        if (BackSlashTrim && DoTrim) return StripBoth(s, IsSlashOrSpace);
        if (BackSlashTrim) return StripBoth(s, IsSlash);
        if (DoTrim) return StripBoth(s, [](char16_t c) { return c == u' '; });
        return s;
    };
    QString s1, s2;
    return StringCompare(prepare(Str1, s1), prepare(Str2, s2));
}

bool StringCompareExT(QStringView Str1, QStringView Str2) { return StringCompareEx(Str1, Str2, true, true, true); }

int FastPosEx(QStringView Substr, QStringView Str, int Offset, bool CaseSensitive) {
    if (Offset < 1) Offset = 1;
    const qsizetype m = Substr.size();
    const qsizetype n = Str.size();
    // A match needs m characters from Offset on: with n = 5 and m = 3 the last start is 3. Empty
    // operands end here as well, so p[0] below exists.
    if (m == 0 || n == 0 || Offset + m - 1 > n) return 0;
    if (CaseSensitive) {
        const qsizetype i = Str.indexOf(Substr, Offset - 1, Qt::CaseSensitive);
        return i < 0 ? 0 : int(i + 1);
    }
    const char16_t* s = Str.utf16();
    const char16_t* p = Substr.utf16();
    const char16_t first = UpperAscii(p[0]);
    const char16_t firstLower = LowerAscii(first);
    const qsizetype last = n - m;
    for (qsizetype i = Offset - 1; i <= last; ++i) {
        const char16_t c = s[i];
        if (c != first && c != firstLower) continue;
        qsizetype k = 1;
        while (k < m && (s[i + k] == p[k] || UpperAscii(s[i + k]) == UpperAscii(p[k]))) ++k;
        if (k == m) return int(i + 1);
    }
    return 0;
}

int FastSubStrCount(QStringView SubStr, QStringView Str, int QuitAfterHits) {
    // -1 means no limit. A limit of 2 stops at 3 hits, so the caller can tell "more than 2" from
    // "exactly 2".
    if (QuitAfterHits == 0 || QuitAfterHits < -1) return 0;
    int hits = 0;
    int pos = FastPosEx(SubStr, Str, 1, false);
    while (pos > 0) {
        ++hits;
        if (QuitAfterHits > 0 && hits > QuitAfterHits) break;
        // Moving on by one character counts overlapping hits: "aa" in "aaaa" gives 3.
        pos = FastPosEx(SubStr, Str, pos + 1, false);
    }
    return hits;
}

QString CopyTo(const QString& Source, QStringView SubStr, int CopyEndOffset) {
    const int i = FastPosEx(SubStr, Source, 1, false);
    if (i == 0) return QString();
    // i counts from 1, so with CopyEndOffset 0 the copy includes one character after the match:
    // "b" in "abcd" gives count 3, "abc". With -1 it ends with the match.
    const qsizetype count = qsizetype(i) + SubStr.size() + CopyEndOffset;
    return count <= 0 ? QString() : Source.left(count);
}

QString CopyFrom(const QString& Source, QStringView SubStr, int CopyEndOffset) {
    const int i = FastPosEx(SubStr, Source, 1, false);
    if (i == 0) return QString();
    const qsizetype from = std::max<qsizetype>(1, qsizetype(i) + CopyEndOffset);
    return Source.mid(from - 1);
}

quint32 Murmur2HashBytes(const char* Data, int Length) {
    constexpr quint32 m = 0x5BD1E995;
    const auto* bytes = reinterpret_cast<const unsigned char*>(Data);
    quint32 h = 0x9747B28C ^ quint32(Length);
    int n = Length;
    while (n >= 4) {
        // Assembling the word byte by byte makes the hash independent of the machine's byte order
        // and of the alignment of Data.
        quint32 k = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        n -= 4;
    }
    switch (n) {
        case 3: h ^= quint32(bytes[2]) << 16; [[fallthrough]];
        case 2: h ^= quint32(bytes[1]) << 8; [[fallthrough]];
        case 1:
            h ^= bytes[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

quint32 Murmur2Hash(QStringView AString) {
    char stack[256];
    const qsizetype n = AString.size();
    QByteArray heap;
    char* bytes = stack;
    if (n > qsizetype(sizeof stack)) {
        heap.resize(n);
        bytes = heap.data();
    }
    const char16_t* s = AString.utf16();
    for (qsizetype i = 0; i < n; ++i) bytes[i] = AnsiByte(s[i]);
    return Murmur2HashBytes(bytes, int(n));
}

QString CIFNV_Hash32_CaseInsensitive(QStringView s) {
    // 68 distinct characters; the key is only ever compared in memory.
    static constexpr char16_t kKeyAlphabet[] =
        u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&*";
    static_assert(sizeof kKeyAlphabet / sizeof kKeyAlphabet[0] == 69);
    QString lowered(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) lowered[i] = QChar(LowerAscii(s[i].unicode()));
    const auto h = qint32(Murmur2Hash(lowered));
    QString key;
    key.reserve(20);
    // The minimum has no positive counterpart in 32 bits, so it gets no leading character. For h =
    // -70 the index is 70 % 68 = 2, and the key is "2", "FFFFFFBA" and "-70" joined.
    if (h != std::numeric_limits<qint32>::min()) key += QChar(kKeyAlphabet[(h < 0 ? -h : h) % 68]);
    key += QString::number(quint32(h), 16).toUpper().rightJustified(2, u'0');
    key += QString::number(h);
    return key;
}
