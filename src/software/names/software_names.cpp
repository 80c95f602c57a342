/*
 * Judges whether a text names a known product or mere generic words, and cleans, respells and
 * compares program names. Two word lists built once from the fixed tables give the judgements, and
 * a locked cache in front of each remembers verdicts. The generic test asks the known test first,
 * so a known product is not called generic. Comparison runs from strict to loose: equal text, text
 * without separators, filtered text, then containment and edit distance, with the generic test
 * barring the last two. Variation building sends each spelling through the filter and the letter
 * folding, then drops what turned out generic.
 */
#include "software/software_names.h"

#include <mutex>

#include "foundation/fast_cache.h"
#include "foundation/fast_string_utils.h"
#include "foundation/fuzzy_match.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"

namespace InstalledApps {

namespace {

constexpr char16_t GreekAlpha = u'\u03B1';
constexpr char16_t SharpS = u'\u00DF';

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The signs FilterSoftwareName deletes.
bool IsFilterRemoveChar(char16_t c) {
    // Just the first UTF-16 unit of each table entry is compared, so an entry must be one
    // character long and must not be empty.
    return c == FilterRemoveChars[0][0] || c == FilterRemoveChars[1][0] || c == FilterRemoveChars[2][0];
}

// What SoftwareNameTrim removes.
bool IsNameTrimChar(char16_t c) {
    switch (c) {
        case u' ':
        case u'_':
        case u'-':
        case u'.':
        case u',':
        case u':':
        case u'\\':
        case u'/':
        case u'<':
        case u'>':
        case u'%':
        case u'|':
            return true;
        default:
            return false;
    }
}

bool ContainsDigit(QStringView s) {
    for (const QChar c : s)
        if (IsAsciiDigit(c.unicode())) return true;
    return false;
}

// S without any occurrence of Sub (A-Z folded), matched left to right without
// overlaps. One pass, so a long text costs its length times Sub's at most.
QString RemoveAll(const QString& S, QStringView Sub) {
    // With an empty Sub the start position would not move past a match, so S goes back before the
    // search begins.
    if (Sub.isEmpty()) return S;
    int pos = FastPosEx(Sub, S, 1, false);
    if (pos == 0) return S;
    QString out;
    out.reserve(S.size());
    // Positions are 1-based as FastPosEx counts them, hence the -1 for QStringView. Removing "ab"
    // from "xabyab": a match at 2 copies "x" and sets from to 4, a match at 5 copies "y" and sets
    // from to 7, and the tail is empty, giving "xy".
    int from = 1;
    while (pos > 0) {
        out += QStringView(S).mid(from - 1, pos - from);
        from = pos + int(Sub.size());
        pos = FastPosEx(Sub, S, from, false);
    }
    out += QStringView(S).mid(from - 1);
    return out;
}

// S with its first occurrence of Sub (A-Z folded) deleted.
QString RemoveFirst(const QString& S, QStringView Sub) {
    const int pos = FastPosEx(Sub, S, 1, false);
    if (pos == 0) return S;
    QString out = S;
    out.remove(pos - 1, Sub.size());
    return out;
}

QString WithoutCharacter(QString S, char16_t C) {
    S.remove(QChar(C));
    return S;
}

QString WithCharacterReplaced(QString S, char16_t From, char16_t To) {
    S.replace(QChar(From), QChar(To));
    return S;
}

// A verdict cache of its own lock: the cache itself is for one thread at a time.
struct TVerdictCache {
    // Find and Add take the lock separately and it is not held while a verdict is worked out. Two
    // threads may both miss and judge the same name; they reach the same verdict, because the word
    // lists no longer change.
    std::mutex FLock;
    TFastStringCache FCache{false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT};

    // 1 known/generic, 0 not, -1 not asked yet.
    int Find(const QString& Name) {
        std::lock_guard<std::mutex> guard(FLock);
        // The answer becomes a number while the lock is still held, so no pointer from the cache
        // leaves this method.
        const QString* found = FCache.Find(Name);
        if (!found) return -1;
        return *found == u"1" ? 1 : 0;
    }
    void Add(const QString& Name, bool Verdict) {
        std::lock_guard<std::mutex> guard(FLock);
        FCache.Add(Name, Verdict ? QStringLiteral("1") : QStringLiteral("0"));
    }
    int Count() {
        std::lock_guard<std::mutex> guard(FLock);
        return FCache.Count();
    }
};

TVerdictCache& IA_IsKnownSoftwareCache() {
    static TVerdictCache cache;
    return cache;
}

TVerdictCache& IA_IsGenericSoftwareCache() {
    static TVerdictCache cache;
    return cache;
}

// The letter each character of the substitute rows stands for, the rows taken
// from a to z with the character as the earlier rows left it.
struct TPlainTextMap {
    std::array<char16_t, 256> FLatin1{};
    std::vector<std::pair<char16_t, char16_t>> FOthers;  // sorted by the first

    TPlainTextMap() {
        // The loop does not stop at the first hit: a character that row 0 turns into 'a' is tested
        // as 'a' by the later rows, and one of those could move it on. The order of the rows is
        // therefore part of the result.
        auto fold = [](char16_t c) {
            for (int row = 0; row < 26; ++row)
                if (CharSubstitutes[std::size_t(row)].contains(QChar(c))) c = char16_t(u'a' + row);
            return c;
        };
        for (int c = 0; c < 256; ++c) FLatin1[std::size_t(c)] = fold(char16_t(c));
        for (const QStringView row : CharSubstitutes)
            for (const QChar c : row)
                if (c.unicode() >= 256) FOthers.emplace_back(c.unicode(), fold(c.unicode()));
        // Map's binary search needs this order. A character listed in two rows is entered twice,
        // but with the same folded letter, so it does not matter which entry is found.
        std::sort(FOthers.begin(), FOthers.end());
    }

    char16_t Map(char16_t c) const {
        if (c < 256) return FLatin1[c];
        // The pair of c and 0 sorts before or level with any entry for c, so lower_bound stops at
        // the first of them, or at a different character when c is not in the table.
        const auto it = std::lower_bound(FOthers.begin(), FOthers.end(), std::make_pair(c, char16_t(0)));
        return (it != FOthers.end() && it->first == c) ? it->second : c;
    }
};

const TPlainTextMap& PlainTextMap() {
    static const TPlainTextMap map;
    return map;
}

// The separator variants of T: each kind of separator it holds replaced by
// the others or removed. T itself is not among them.
void AddSeparatorVariants(const QString& T, QStringList& Raw) {
    if (T.isEmpty() || T.startsWith(u'{')) return;
    // The three tests look at T itself and not at each other's results, so two kinds of separator
    // are not changed together: "a b-c" gives four variants for the space and three for the
    // hyphen, but not "a_b_c".
    if (T.contains(u' ')) {
        Raw << WithCharacterReplaced(T, u' ', u'.') << WithoutCharacter(T, u' ')
            << WithCharacterReplaced(T, u' ', u'-') << WithCharacterReplaced(T, u' ', u'_');
    }
    if (T.contains(u'_')) Raw << WithoutCharacter(T, u'_') << WithCharacterReplaced(T, u'_', u'-');
    if (T.contains(u'-')) {
        Raw << WithCharacterReplaced(T, u'-', u'_') << WithCharacterReplaced(T, u'-', u' ')
            << WithoutCharacter(T, u'-');
    }
}

std::unique_ptr<TFastStringList> VariationsOf(const QStringList& Raw, const QString& Publisher,
                                              const QString& Version) {
    auto result = std::make_unique<TFastStringList>(false, true, false);
    for (const QString& r : Raw) {
        const QString filtered = FilterSoftwareName(r);
        const QString plain = PlainText(r);
        const QString plainFiltered = PlainText(filtered);
        result->Add(r);
        result->Add(filtered);
        result->Add(plain);
        result->Add(plainFiltered);
        if (!Version.isEmpty()) {
            result->Add(r + u' ' + Version);
            result->Add(plain + u' ' + Version);
            result->Add(plainFiltered + u' ' + Version);
        }
        if (!Publisher.isEmpty()) {
            result->Add(Publisher + u' ' + r);
            result->Add(Publisher + u' ' + plain);
            result->Add(Publisher + u' ' + plainFiltered);
        }
        // The letters-only form is kept when fewer than 10 characters were lost: "Foo 2.0" loses 4
        // and adds "Foo". A name that loses more has too little in common with what is left.
        const QString letters = RemoveNonLetterChars(r);
        if (r.size() - letters.size() < 10) result->Add(letters);
    }
    // Runs backwards so that Delete does not shift entries still to be tested. The filter can
    // return empty text and folding can produce a generic word, so the test has to come after all
    // forms are made.
    for (int i = result->Count() - 1; i >= 0; --i) {
        const QString& s = (*result)[i];
        if (s.isEmpty() || s.startsWith(u'{') || IsGenericSoftwareName(s)) result->Delete(i);
    }
    return result;
}

// One name is the other with "++" after it: a different program of the same
// stem. Edition words such as " Pro" or " Lite" are not tested: the names
// compared have lost their spaces, and a program's folder and shortcut often
// leave its edition out, so they should still match its registry entry.
bool IsFalseMatch(const QString& N1, const QString& N2) {
    return StringCompare(N1, N2 + QStringLiteral("++")) || StringCompare(N2, N1 + QStringLiteral("++"));
}

}  // namespace

const TIgnoreList& IA_KnownSoftwareNames() {
    static const TIgnoreList list = [] {
        QStringList words;
        for (const QStringView name : KnownNames) {
            // Both spellings go in because IsKnownSoftwareName asks for the name as given and then
            // for its trimmed form.
            words << name.toString();
            words << KnownSoftwareNameTrim(name.toString());
        }
        TIgnoreList built(false);
        built.AddData(words, false);
        return built;
    }();
    return list;
}

const TIgnoreList& IA_GenericSoftwareNames() {
    static const TIgnoreList list = [] {
        // Suffixed forms let the exact list match plurals and derived words
        // without any stemming at look-up time.
        static constexpr std::array<QStringView, 14> suffixes = {
            u"s",    u"r",     u"d",    u"ed",   u"ing",  u"ng",      u"er",
            u"item", u"items", u"file", u"data", u"path", u"manager", u"tool",
        };
        TFastStringList forms(false, true, false);
        for (const QStringView word : DangerousNames) {
            const QString w = word.toString();
            // A word yields 17 forms: itself, 14 suffixed, one prefixed and one doubled. The 199
            // words make 3383 before repeats are dropped.
            forms.Add(w);
            for (const QStringView suffix : suffixes) forms.Add(w + suffix.toString());
            forms.Add(QStringLiteral("shared") + w);
            forms.Add(w + w);
        }
        TIgnoreList built(true);
        built.SetData(&forms, true);
        return built;
    }();
    return list;
}

void BuildKnownSoftwareNameList() {
    // Asking for the reference is enough to construct the static behind it; a later call finds it
    // ready and does nothing.
    IA_IsKnownSoftwareCache();
    IA_KnownSoftwareNames();
}

void BuildGenericSoftwareNameList() {
    IA_IsGenericSoftwareCache();
    IA_GenericSoftwareNames();
}

int KnownSoftwareCacheCount() {
    return IA_IsKnownSoftwareCache().Count();
}

int GenericSoftwareCacheCount() {
    return IA_IsGenericSoftwareCache().Count();
}

QString KnownSoftwareNameTrim(const QString& Data) {
    QString s = SuperTrim(Data, false, false);
    // Both tables are applied before the last step, because that step leaves letters alone and an
    // entry containing a digit, space or sign could not match any more.
    for (const QStringView remove : TrimRemoveStrings) s = RemoveAll(s, remove);
    for (const QStringView marker : VerStr) s = RemoveFirst(s, marker);
    s = Trim(s.replace(QStringLiteral("  "), QStringLiteral(" ")));
    return RemoveNonLetterChars(s);
}

bool IsKnownSoftwareName(const QString& Name) {
    // Tested before the cache, so names outside 3 to 100 characters take up no entry.
    if (Name.size() <= 2 || Name.size() > 100) return false;
    TVerdictCache& cache = IA_IsKnownSoftwareCache();
    const int cached = cache.Find(Name);
    if (cached >= 0) return cached == 1;
    const TIgnoreList& known = IA_KnownSoftwareNames();
    const bool verdict = known.Query(Name) || known.Query(KnownSoftwareNameTrim(Name));
    cache.Add(Name, verdict);
    return verdict;
}

bool IsGenericSoftwareName(const QString& Name) {
    // Short names count as generic, the empty one included. GenerateSoftwareNameVariations relies
    // on this to skip empty folder parts.
    if (Name.size() <= 2) return true;
    TVerdictCache& cache = IA_IsGenericSoftwareCache();
    const int cached = cache.Find(Name);
    if (cached >= 0) return cached == 1;
    // A known name wins over the generic list. This answer is not stored here, since the known
    // cache holds it already, so this cache counts just the names that reached the generic list.
    if (IsKnownSoftwareName(Name)) return false;
    const QString n = SuperTrim(Name, false, false);
    if (IsKnownSoftwareName(n)) return false;

    const TIgnoreList& generic = IA_GenericSoftwareNames();
    bool verdict = generic.Query(n);
    if (!verdict) {
        QStringList words;
        qsizetype start = 0;
        // The index runs one past the end so that the last word is closed without a break after
        // it.
        for (qsizetype i = 0; i <= n.size(); ++i) {
            if (i < n.size() && !IsWordBreak(n[i])) continue;
            const QString word = Trim(QStringView(n).mid(start, i - start));
            if (!word.isEmpty()) words << word;
            start = i + 1;
        }
        if (!words.isEmpty()) {
            // Generic words earn 40 each, averaged over all words, and the length of the last word
            // is taken off. With one generic word of two and a last word of 8 letters, 40 / 2 - 8
            // = 12 is over 10 and the name is generic; with 10 letters it is 10 and is not. One
            // known word costs 300, which outweighs seven generic ones.
            qint64 score = 0;
            for (const QString& word : words) {
                if (generic.Query(word)) score += 40;
                if (IsKnownSoftwareName(word)) score -= 300;
            }
            if (score > 0) score /= words.size();
            verdict = score - words.last().size() > 10;
        }
    }
    cache.Add(Name, verdict);
    return verdict;
}

QString PlainText(const QString& S) {
    const TPlainTextMap& map = PlainTextMap();
    QString out = S;
    // One character replaces one character, so length and positions stay those of S.
    for (QChar& c : out) c = QChar(map.Map(c.unicode()));
    return out;
}

QString FilterSoftwareName(const QString& Software) {
    SmartUpdate();
    if (Software.isEmpty()) return QString();
    const QString s = RemoveAll(Software, FilterRemoveStrings2[0]);

    // Built forwards rather than deleted in place, so a long run of spaces
    // costs its length, not its square. A deleted character leaves the one
    // before it as the neighbour of the next, as an in-place walk would.
    QString out;
    out.reserve(s.size() + 8);
    int digits = 0;
    int others = 0;
    bool bracket = false;
    const qsizetype last = s.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t c = s[i].unicode();
        if (c == u' ') {
            // A run of spaces shrinks to its first one. In "A  " that first space is kept because
            // it is not the last character, and the closing Trim takes it away.
            if (out.isEmpty() || i == last || out.back() == u' ') continue;
            ++others;
        } else if (c == GreekAlpha) {
            // Inserted letters are not counted as digits or separators, so they help to meet the
            // minimum of 2 below: a lone alpha sign gives "Alpha".
            out += QStringLiteral("Alpha");
            continue;
        } else if (c == SharpS) {
            out += QStringLiteral("Beta");
            continue;
        } else if (c == u'(') {
            bracket = true;
        } else if (IsFilterRemoveChar(c)) {
            continue;
        } else if (IsAsciiDigit(c)) {
            ++digits;
        } else if (c == u'-' || c == u'.' || c == u',') {
            ++others;
        }
        out += QChar(c);
    }
    // "A 2.0" has 5 characters, 2 of them digits and 2 separators, which leaves 1 and gives empty
    // text. "Go 2" leaves 2 and is kept.
    if (out.size() - digits - others < 2) return QString();

    if (bracket) {
        for (const QStringView remove : FilterRemoveStrings) out = RemoveAll(out, remove);
        // Both are 1-based, with 0 for a missing bracket. If the closing bracket comes first, no
        // word found from x on can lie before y, and nothing is removed.
        const int x = int(out.indexOf(u'(')) + 1;
        const int y = int(out.indexOf(u')')) + 1;
        if (x > 0 && y > 0) {
            // The bracket and the space after it go; a letter right after the
            // bracket is part of the next word and stays. Once the bracket is
            // gone its positions hold other text, so they are not judged again.
            auto noteBetween = [&](QStringView word) {
                const int at = FastPosEx(word, out, x, false);
                return at > 0 && at < y;
            };
            auto deleteNote = [&] {
                // As y is 1-based, out[y] is the character after the bracket. In "Foo (Pro
                // Edition) Bar" x is 5 and y is 17, so 14 characters go from index 4 and "Foo Bar"
                // is left.
                const bool spaceAfter = y < out.size() && out[y] == u' ';
                out.remove(x - 1, y - x + 1 + (spaceAfter ? 1 : 0));
            };
            if (noteBetween(u"edition"))
                deleteNote();
            else if (noteBetween(u"version"))
                deleteNote();
            out = Trim(out);
        }
    }
    return Trim(out);
}

QString RemoveNonLetterChars(const QString& Data) {
    QString out;
    out.reserve(Data.size());
    for (const QChar c : Data)
        if (IsAsciiLetter(c.unicode())) out += c;
    return out;
}

std::unique_ptr<TFastStringList> GenerateSoftwareNameVariations(const QString& Software) {
    QStringList raw;
    AddSeparatorVariants(Software, raw);
    return VariationsOf(raw, QString(), QString());
}

std::unique_ptr<TFastStringList> GenerateSoftwareNameVariations(const QString& Name, const QString& Publisher,
                                                                const QString& InstallPath,
                                                                const QString& Version) {
    QStringList raw;
    AddSeparatorVariants(Name, raw);
    if (!Publisher.isEmpty()) AddSeparatorVariants(Publisher + Name, raw);
    const QStringList parts = InstallPath.split(u'\\');
    // Parts 0 and 1 are the drive and the top folder: of "C:\Program Files\Foo Bar\bin" the loop
    // looks at "Foo Bar" and "bin". An empty path splits into one part and adds nothing.
    for (qsizetype i = 2; i < parts.size(); ++i) {
        const QString part = Trim(parts[i]);
        if (!IsGenericSoftwareName(part)) AddSeparatorVariants(part, raw);
    }
    return VariationsOf(raw, Publisher, Version);
}

QString SoftwareNameTrim(const QString& Name) {
    QString out;
    const QString trimmed = TrimSlashesAndSpaces(Name);
    out.reserve(trimmed.size());
    for (const QChar c : trimmed)
        if (!IsNameTrimChar(c.unicode())) out += c;
    return out;
}

bool SoftwareNameCompare(const QString& Name1, const QString& Name2) {
    SmartUpdate();
    if (StringCompare(Name1, Name2)) return true;
    QString n1 = SoftwareNameTrim(Name1);
    QString n2 = SoftwareNameTrim(Name2);
    // Digits are dropped when just one name has them, so "Foo 9" matches "Foo". When both have
    // digits they stay and take part in the comparisons below.
    if (ContainsDigit(n1) != ContainsDigit(n2)) {
        auto dropDigits = [](QString& s) { s.removeIf([](QChar c) { return IsAsciiDigit(c.unicode()); }); };
        dropDigits(n1);
        dropDigits(n2);
    }
    const qsizetype l1 = n1.size();
    const qsizetype l2 = n2.size();
    if (std::abs(l1 - l2) > 10 || l1 <= 2 || l2 <= 2) return false;
    if (StringCompare(n1, n2)) return true;
    // Two names that filter to nothing (digits and separators) are not alike.
    const QString f1 = FilterSoftwareName(n1);
    if (!f1.isEmpty() && StringCompare(f1, FilterSoftwareName(n2))) return true;
    // The tests below accept partial likeness, and a generic word could be part of many unrelated
    // names, so it must have matched by now.
    if (IsGenericSoftwareName(n1) || IsGenericSoftwareName(n2)) return false;
    if (FastPosEx(n2, n1, 1, false) > 0) {
        // Returns at once instead of falling through: "Foobar" and "Foobar++" are two edits apart,
        // and the distance test at the end would accept them.
        if (IsFalseMatch(n1, n2)) return false;
        // The contained name needs 6 characters and the containing one may have 19 at most:
        // "Foobar" matches "FoobarStudio". Longer names are left to the edit distance.
        if (l2 >= 6 && l1 <= 19) return true;
    }
    if (FastPosEx(n1, n2, 1, false) > 0) {
        if (IsFalseMatch(n1, n2)) return false;
        if (l1 >= 6 && l2 <= 19) return true;
    }
    // Two edits at most may separate the names. The minimum of 6 characters matters because two
    // edits can turn a short name into a different one.
    if (l1 >= 6 && l1 <= 49 && l2 >= 6 && l2 <= 49) return LevenshteinDist(n1, n2, 4) < 3;
    return false;
}

bool IsValidSoftwareName(const QString& s) {
    if (s.size() < 3) return false;
    QString t = FilterSoftwareName(s);
    // Lower case comes first because letterSet holds small letters alone.
    for (QChar& c : t) c = QChar(LowerAscii(c.unicode()));
    t = Trim(t);
    if (IsKnownSoftwareName(t)) return true;
    static const QString letterSet = QStringLiteral("abcdefghijklmnopqrstuvwxyz\u00E5\u00F6\u00E4 ");
    qsizetype letters = 0;
    qsizetype doubled = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (letterSet.contains(t[i])) ++letters;
        if (i > 0 && t[i] == t[i - 1]) ++doubled;
    }
    const qsizetype length = t.size();
    // Whole-number forms of "over 60 % letters" and "under 80 % repeats of the character before".
    // "abc123" fails the first with 15 against 18; "aaaaa" fails the second with 20 against 20.
    // Text filtered to nothing has no letters and fails too.
    return letters > 0 && letters * 5 > length * 3 && doubled * 5 < length * 4;
}

}  // namespace InstalledApps
