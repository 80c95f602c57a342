#include "foundation/filename_extractor.h"

#include <QStringView>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"
#include "platform/files.h"

namespace {

// Variables may expand to texts that hold variables again; a machine whose
// variable names itself must not keep the extractor busy for ever.
constexpr int kMaxExpansions = 100;
constexpr int kLongestExtension = 20;

constexpr bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
constexpr bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Character classes of the characters below U+0100, one bit each.
enum : quint8 {
    ccWord = 1,
    ccNameStart = 2,
    ccNameMiddle = 4,
    ccExtension = 8,
    ccCut = 32,
    ccBadInPath = 64,
    ccDotOrBackslash = 128
};

struct TCharClasses {
    quint8 Bits[256] = {};
    constexpr TCharClasses() {
        for (int c = 0; c < 256; ++c)
            if (IsAsciiLetter(char16_t(c)) || IsDigit(char16_t(c)) || c == '_')
                Bits[c] |= ccWord | ccNameStart | ccNameMiddle | ccExtension;
        for (int c = 0; c < 0x20; ++c) Bits[c] |= ccBadInPath;
        Mark(u"#~[]", ccNameStart);
        Mark(u" #-.@[]", ccNameMiddle);
        Mark(u"%.~", ccExtension);
        Mark(u"<>|,;.'*\u00a8^~\u00b4`\u00bd\u00a7!\"#\u00a4%&/\\()=?@\u00a3${}[]+-_: 0123456789", ccCut);
        Mark(u":*?<>|/\"", ccBadInPath);
        Mark(u".\\", ccDotOrBackslash);
    }
    constexpr void Mark(const char16_t* Chars, quint8 Class) {
        for (; *Chars; ++Chars) Bits[*Chars] |= Class;
    }
};
constexpr TCharClasses kCharClasses;

bool HasClass(QChar c, quint8 Class) {
    return c.unicode() < 0x100 && (kCharClasses.Bits[c.unicode()] & Class);
}
bool IsWordChar(QChar c) {
    return HasClass(c, ccWord);
}
bool IsNameStartChar(QChar c) {
    return HasClass(c, ccNameStart);
}
bool IsNameMiddleChar(QChar c) {
    return HasClass(c, ccNameMiddle);
}
bool IsExtensionChar(QChar c) {
    return HasClass(c, ccExtension);
}
// The euro sign is the one cut character above U+00FF.
bool IsCutChar(QChar c) {
    return c.unicode() == 0x20AC || HasClass(c, ccCut);
}
bool IsTrailingPunctuation(QChar c) {
    return c != u'\\' && !IsDigit(c.unicode()) && IsCutChar(c);
}

// As QStringView::indexOf for one character, without the call's overhead on
// the short texts here.
qsizetype IndexOf(QStringView s, char16_t c, qsizetype From) {
    for (qsizetype i = From; i < s.size(); ++i)
        if (s[i] == c) return i;
    return -1;
}

QStringView TrimRightSpaces(QStringView s) {
    while (s.endsWith(u' ')) s.chop(1);
    return s;
}

// As Trim, without making a copy.
QStringView TrimView(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// The extension with its full stop, after the last backslash or colon; empty when none.
QStringView FileExt(QStringView Filename) {
    for (qsizetype i = Filename.size() - 1; i >= 0; --i) {
        const QChar c = Filename[i];
        if (c == u'.') return Filename.mid(i);
        if (c == u'\\' || c == u':') break;
    }
    return {};
}

char16_t Rot13(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(u'a' + (c - u'a' + 13) % 26);
    if (c >= u'A' && c <= u'Z') return char16_t(u'A' + (c - u'A' + 13) % 26);
    return c;
}

const char16_t* const kDefaultCommonExts[] = {
    u"class", u"html", u"java", u"jpeg", u"mpeg", u"jude", u"exe", u"dll", u"ocx", u"vcx",
    u"dat",   u"inf",  u"ini",  u"reg",  u"zip",  u"rar",  u"jar", u"ace", u"bmp", u"ico",
    u"tmp",   u"jpg",  u"gif",  u"mp3",  u"avi",  u"txt",  u"doc", u"htm", u"pdf"};

}  // namespace

namespace {

bool IsValidFilenameView(QStringView Filename) {
    const qsizetype length = Filename.size();
    if (length < 3 || Filename[1] != u':' || Filename[2] != u'\\' || !IsAsciiLetter(Filename[0].unicode()))
        return false;
    const QChar last = Filename[length - 1];
    if (last == u'.' || last == u' ') return false;
    for (qsizetype i = 3; i < length; ++i) {
        const QChar c = Filename[i];
        if (HasClass(c, ccBadInPath)) return false;
        if (Filename[i - 1] == u'\\' && (c == u'\\' || c == u' ')) return false;
    }
    return true;
}

}  // namespace

bool IsValidFilename(const QString& Filename) {
    return IsValidFilenameView(Filename);
}

// ---- set-up ----

TFilenameExtractor::TFilenameExtractor()
    : FCommonDirs(false, true, false),
      FCommonFiles(false, true, false),
      FCommonExts(false, true, false),
      FSpecialExts(false, true, false),
      FUnusualDirBeginnings(false, true, false),
      FUnusualDirEndings(false, true, false),
      FUnusualDirMids(false, true, false),
      FJunkData(true) {
    InitFixedDrivesList();
    SetupDefaultCommonFileExts();
}

void TFilenameExtractor::SetupDefaultCommonFileExts() {
    for (const char16_t* ext : kDefaultCommonExts) FCommonExts.Add(u'.' + QString::fromUtf16(ext));
}

UINT TFilenameExtractor::GetDriveTypeEx(QChar Letter) {
    return GetDriveTypeW(QString(Letter) + QStringLiteral(":\\"));
}

void TFilenameExtractor::InitFixedDrivesList() {
    QString lower;
    FFixedDriveMask = 0;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (GetDriveTypeEx(QChar(c)) != DRIVE_FIXED) continue;
        lower += QChar(c);
        FFixedDriveMask |= 1u << (c - u'a');
    }
    FFixedDrives = lower + lower.toUpper();
}
bool TFilenameExtractor::IsFixedDriveLetter(QChar c) const {
    return IsAsciiLetter(c.unicode()) && (FFixedDriveMask >> (LowerAscii(c.unicode()) - u'a') & 1u);
}
void TFilenameExtractor::ProcessCommonData(const TStringList& Source, TFastStringList& Target,
                                           TStringListSearcher& Searcher) {
    Target.Clear();
    Target.AddStrings(Source);
    Searcher.SetData(Target);
}

void TFilenameExtractor::SetCommonData(const TStringList* CommonFileExts, const TStringList* SpecialFileExts,
                                       const TStringList* CommonFileNames, const TStringList* CommonDirNames,
                                       const TStringList* JunkData) {
    if (!CommonFileExts && !SpecialFileExts && !CommonFileNames && !CommonDirNames && !JunkData) return;
    if (CommonFileExts) ProcessCommonData(*CommonFileExts, FCommonExts, FCommonExtsSLS);
    if (SpecialFileExts) ProcessCommonData(*SpecialFileExts, FSpecialExts, FSpecialExtsSLS);
    if (CommonFileNames) ProcessCommonData(*CommonFileNames, FCommonFiles, FCommonFilesSLS);
    if (CommonDirNames) {
        ProcessCommonData(*CommonDirNames, FCommonDirs, FCommonDirsSLS);
        for (int i = 0; i < CommonDirNames->Count(); ++i) {
            const QString& dir = CommonDirNames->Strings(i);
            if (dir.isEmpty()) continue;
            FCommonDirsRSL.Add(dir);
            AnalyzeUnusualBeginnings(dir);
            AnalyzeUnusualEndings(dir);
            AnalyzeUnusualMids(dir);
        }
    }
    if (JunkData && JunkData->Count() > 0) {
        FJunkData.SetData(JunkData, false);
        FJunkDataCheck = true;
    }
}

void TFilenameExtractor::AnalyzeUnusualBeginnings(const QString& Dir) {
    qsizetype n = 0;
    while (n < Dir.size() && !IsWordChar(Dir[n])) ++n;
    if (n > 0) FUnusualDirBeginnings.Add(Dir.left(n));
}

void TFilenameExtractor::AnalyzeUnusualEndings(const QString& Dir) {
    qsizetype n = 0;
    while (n < Dir.size() && !IsWordChar(Dir[Dir.size() - 1 - n])) ++n;
    if (n > 0) FUnusualDirEndings.Add(Dir.right(n));
}

void TFilenameExtractor::AnalyzeUnusualMids(const QString& Dir) {
    qsizetype first = 0, last = Dir.size() - 1;
    while (first <= last && !IsWordChar(Dir[first])) ++first;
    while (last >= first && !IsWordChar(Dir[last])) --last;
    for (qsizetype i = first; i <= last; ++i)
        if (!IsWordChar(Dir[i])) FUnusualDirMids.Add(QString(Dir[i]));
}

bool TFilenameExtractor::IsReady() const {
    return FCommonDirs.Count() > 0 && FCommonFiles.Count() > 0 && FCommonExts.Count() > 0 &&
           FSpecialExts.Count() > 0 && !FFixedDrives.isEmpty();
}

namespace {

// A stable sort by insertion for the few elements of most calls (each
// place found by halving), by merging for more.
template <typename T, typename Less>
void StableSort(std::vector<T>& List, Less less) {
    if (List.size() > 48) {
        std::stable_sort(List.begin(), List.end(), less);
        return;
    }
    for (std::size_t i = 1; i < List.size(); ++i) {
        const T item = List[i];
        if (!less(item, List[i - 1])) continue;
        std::size_t lo = 0, hi = i - 1;  // item goes before List[hi]
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (less(item, List[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        std::copy_backward(List.begin() + qsizetype(lo), List.begin() + qsizetype(i),
                           List.begin() + qsizetype(i) + 1);
        List[lo] = item;
    }
}

}  // namespace

// ---- the pipeline ----
//
// A candidate is the beginning of a text that lives as long as the call: the
// data from a drive point on, or a text made on the way (a twin folder, an
// added extension). Most candidates begin the same text, so they compare by
// their lengths alone; a line is made only for a candidate that is handed out.

struct TFilenameCandidates {
    struct TItem {
        int Base;
        qsizetype Length;
    };
    static constexpr int kUnknown = -2;
    static constexpr int kTwinCount = 4;
    static constexpr int kWordCount = 2 + kTwinCount;
    // "Windows", "System", then the folder name each twin replaces.
    static constexpr QStringView kWords[kWordCount] = {
        u"Windows",      u"System",      u":\\Program Files\\", u":\\Program Files (x86)\\",
        u"\\System32\\", u"\\SysWOW64\\"};
    static constexpr QStringView kTwinsTo[kTwinCount] = {u":\\Program Files (x86)\\", u":\\Program Files\\",
                                                         u"\\SysWOW64\\", u"\\System32\\"};
    struct TBase {
        QStringView Text;
        // The base this text was made from, and how many first characters
        // they share (-1 and 0 when none).
        int Parent = -1;
        qsizetype Shared = 0;
        // Found as far as the candidates need: where each of kWords first ends
        // (-1: not within the first ScannedTo characters), and the base with
        // each twin folder in place of the other.
        qsizetype ScannedTo = 0;
        int WordsLeft = kWordCount;
        qsizetype WordEnd[kWordCount] = {-1, -1, -1, -1, -1, -1};
        int Twins[kTwinCount] = {kUnknown, kUnknown, kUnknown, kUnknown};
        qsizetype ValidEnd = kUnknown;  // the longest beginning that may be a valid file name
    };

    std::vector<TBase> Bases;
    std::vector<TItem> Items;
    // Working lists of a call, kept for their capacity.
    std::vector<qsizetype> DrivePoints;
    // Found in one pass over the data from the first drive point: where the
    // full stops are, the characters no path holds (which also end a
    // segment), the backslashes before a space, and the last backslash after
    // a backslash; and of each list the first in the tail being cut, which
    // begins at TailStart.
    std::vector<qsizetype> Dots, Stops, BackslashSpaces;
    qsizetype LastDoubled = -1;
    std::size_t TailDots = 0, TailStops = 0, TailBackslashSpaces = 0;
    qsizetype TailStart = 0;
    void Mark(QStringView Text, qsizetype From) {
        Dots.clear();
        Stops.clear();
        BackslashSpaces.clear();
        LastDoubled = -1;
        TailDots = TailStops = TailBackslashSpaces = 0;
        const char16_t* const text = Text.utf16();
        const qsizetype n = Text.size();
        for (qsizetype i = From; i < n; ++i) {
            const char16_t c = text[i];
            if (c >= 0x100 || !(kCharClasses.Bits[c] & (ccBadInPath | ccDotOrBackslash))) continue;
            if (c == u'.') {
                Dots.push_back(i);
            } else if (c == u'\\') {
                if (i + 1 < n && text[i + 1] == u' ') BackslashSpaces.push_back(i);
                if (i > From && text[i - 1] == u'\\') LastDoubled = i;
            } else {
                Stops.push_back(i);
            }
        }
    }
    void StartTail(qsizetype Start) {
        while (TailDots < Dots.size() && Dots[TailDots] < Start) ++TailDots;
        while (TailStops < Stops.size() && Stops[TailStops] < Start) ++TailStops;
        while (TailBackslashSpaces < BackslashSpaces.size() && BackslashSpaces[TailBackslashSpaces] < Start)
            ++TailBackslashSpaces;
        TailStart = Start;
    }
    std::vector<QStringView> Segments, Views;
    std::vector<TItem> Lines, Added, Sorted;
    std::vector<int> Kept;
    // SortUnique's: each base's place in Used, the bases of the list in the
    // order of their texts, how many characters each shares with the one
    // before, and the candidates with their keys.
    struct TKeyed {
        quint64 Key;
        quint32 Index;
    };
    std::vector<int> Slots, Used;
    std::vector<qsizetype> Common;
    std::vector<TKeyed> Keyed;
    std::vector<quint64> Packed, Map;
    std::vector<quint32> Winner;
    static constexpr std::size_t kPackLimit = std::size_t(1) << 20, kMapLimit = std::size_t(1) << 14;
    static constexpr quint64 kLengthMask = (quint64(1) << 40) - 1;
    QString Lowered;
    // The texts made in a call live in chunks that never move; the first
    // chunks stay for the next call.
    static constexpr qsizetype kChunkSize = 4096;
    static constexpr std::size_t kChunksKept = 4;
    std::vector<std::unique_ptr<char16_t[]>> Chunks;
    std::vector<qsizetype> ChunkSizes;
    std::size_t Chunk = 0;
    qsizetype ChunkUsed = 0;
    void Reset() {
        Bases.clear();
        Items.clear();
        DrivePoints.clear();
        Segments.clear();
        Views.clear();
        Lines.clear();
        Added.clear();
        Kept.clear();
        if (Chunks.size() > kChunksKept) {
            Chunks.resize(kChunksKept);
            ChunkSizes.resize(kChunksKept);
        }
        Chunk = 0;
        ChunkUsed = 0;
    }
    int AddBase(QStringView Text) {
        Bases.push_back(TBase{Text});
        return int(Bases.size()) - 1;
    }
    char16_t* Allocate(qsizetype Size) {
        while (Chunk < Chunks.size() && ChunkUsed + Size > ChunkSizes[Chunk]) {
            ++Chunk;
            ChunkUsed = 0;
        }
        if (Chunk == Chunks.size()) {
            const qsizetype size = std::max(Size, kChunkSize);
            Chunks.push_back(std::make_unique_for_overwrite<char16_t[]>(std::size_t(size)));
            ChunkSizes.push_back(size);
        }
        char16_t* at = Chunks[Chunk].get() + ChunkUsed;
        ChunkUsed += Size;
        return at;
    }
    // A base for the parts joined; it shares the first part with Parent when
    // that part begins the text of Parent.
    int Own(std::initializer_list<QStringView> Parts, int Parent = -1) {
        qsizetype size = 0;
        for (QStringView part : Parts) size += part.size();
        char16_t* const text = Allocate(size);
        char16_t* at = text;
        for (QStringView part : Parts) at = std::copy(part.utf16(), part.utf16() + part.size(), at);
        const int base = AddBase(QStringView(text, size));
        const QStringView first = *Parts.begin();
        if (Parent >= 0 && first.data() == Bases[std::size_t(Parent)].Text.data()) {
            Bases.back().Parent = Parent;
            Bases.back().Shared = first.size();
        }
        return base;
    }
    TItem Whole(int Base) const { return {Base, Bases[std::size_t(Base)].Text.size()}; }
    QStringView View(TItem Item) const { return Bases[std::size_t(Item.Base)].Text.left(Item.Length); }
    // V lies in the text of Base: its beginning, or else a base of its own.
    TItem Locate(int Base, QStringView V) {
        if (V.data() != Bases[std::size_t(Base)].Text.data()) Base = AddBase(V);
        return {Base, V.size()};
    }
    void Add(int Base, QStringView V) {
        if (!V.isEmpty()) Items.push_back(Locate(Base, V));
    }
    // How many first characters the texts of two bases are known to share.
    qsizetype KnownShared(int A, int B) const {
        const TBase &a = Bases[std::size_t(A)], &b = Bases[std::size_t(B)];
        if (a.Parent == B) return a.Shared;
        if (b.Parent == A) return b.Shared;
        if (a.Parent >= 0 && a.Parent == b.Parent) return std::min(a.Shared, b.Shared);
        return 0;
    }
    // Where the texts of two bases first differ, A-Z folded (the shorter
    // length when one begins the other), and the order there.
    struct TDifference {
        qsizetype At;
        int Order;
    };
    TDifference Difference(int A, int B) const {
        const QStringView a = Bases[std::size_t(A)].Text, b = Bases[std::size_t(B)].Text;
        const qsizetype n = std::min(a.size(), b.size());
        const char16_t *x = a.utf16(), *y = b.utf16();
        qsizetype i = std::min(KnownShared(A, B), n);
        for (; i + 4 <= n; i += 4)
            if (std::memcmp(x + i, y + i, 4 * sizeof(char16_t)) != 0) break;
        for (; i < n; ++i) {
            if (x[i] == y[i]) continue;
            const char16_t p = UpperAscii(x[i]), q = UpperAscii(y[i]);
            if (p != q) return {i, p < q ? -1 : 1};
        }
        return {n, a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0)};
    }
    // The order of two candidates' texts, A-Z folded: negative, zero or positive.
    int Compare(TItem A, TItem B) const {
        if (A.Base == B.Base) return A.Length < B.Length ? -1 : (A.Length > B.Length ? 1 : 0);
        const char16_t *x = Bases[std::size_t(A.Base)].Text.utf16(),
                       *y = Bases[std::size_t(B.Base)].Text.utf16();
        const qsizetype n = std::min(A.Length, B.Length);
        qsizetype i = std::min(KnownShared(A.Base, B.Base), n);
        for (; i + 4 <= n; i += 4)
            if (std::memcmp(x + i, y + i, 4 * sizeof(char16_t)) != 0) break;
        for (; i < n; ++i) {
            if (x[i] == y[i]) continue;
            const char16_t p = UpperAscii(x[i]), q = UpperAscii(y[i]);
            if (p != q) return p < q ? -1 : 1;
        }
        return A.Length < B.Length ? -1 : (A.Length > B.Length ? 1 : 0);
    }
    // SortUnique of List followed by Extra, when List is already sorted and
    // without duplicates: Extra is sorted on its own and merged in, so the
    // lines of List win over equal ones of Extra.
    void MergeUnique(std::vector<TItem>& List, std::vector<TItem>& Extra) {
        if (Extra.empty()) return;
        // The added lines are few, of many texts made on the way.
        if (Extra.size() <= kFewItems)
            SortUniqueFew(Extra);
        else
            SortUnique(Extra);
        Sorted.clear();
        std::size_t i = 0, j = 0;
        while (i < List.size() && j < Extra.size()) {
            const int order = Compare(List[i], Extra[j]);
            if (order <= 0) {
                Sorted.push_back(List[i++]);
                if (order == 0) ++j;
            } else {
                Sorted.push_back(Extra[j++]);
            }
        }
        Sorted.insert(Sorted.end(), List.begin() + qsizetype(i), List.end());
        Sorted.insert(Sorted.end(), Extra.begin() + qsizetype(j), Extra.end());
        List.swap(Sorted);
    }
    // As adding one by one to a sorted list that ignores duplicates (the list's
    // order: ordinal, A-Z folded): the first of equal candidates stays.
    //
    // With the texts of the bases in order, a candidate is the first base that
    // begins with it and its length; two candidates then compare as these
    // pairs do, and equal candidates make equal pairs.
    void SortUnique(std::vector<TItem>& List) {
        Slots.assign(Bases.size(), -1);
        Used.clear();
        for (const TItem& item : List) {
            int& slot = Slots[std::size_t(item.Base)];
            if (slot < 0) {
                slot = int(Used.size());
                Used.push_back(item.Base);
            }
        }
        if (Used.size() > 1) {
            StableSort(Used, [this](int a, int b) { return Difference(a, b).Order < 0; });
            for (std::size_t k = 0; k < Used.size(); ++k) Slots[std::size_t(Used[k])] = int(k);
        }
        Common.resize(Used.size());
        for (std::size_t k = 1; k < Used.size(); ++k) Common[k] = Difference(Used[k - 1], Used[k]).At;
        Keyed.clear();
        qsizetype longest = 0;
        for (std::size_t i = 0; i < List.size(); ++i) {
            const qsizetype length = List[i].Length;
            std::size_t first = std::size_t(Slots[std::size_t(List[i].Base)]);
            while (first > 0 && Common[first] >= length) --first;
            Keyed.push_back({quint64(first) << 40 | quint64(length), quint32(i)});
            longest = std::max(longest, length);
        }
        Sorted.clear();
        const std::size_t width = std::size_t(longest) + 1, keys = Used.size() * width;
        if (keys <= kMapLimit) {
            // Few keys: each marked in a bit map with the first candidate that
            // has it, then read out in order.
            const std::size_t words = (keys + 63) / 64;
            Map.assign(words, 0);
            if (Winner.size() < keys) Winner.resize(keys);
            for (const TKeyed& keyed : Keyed) {
                const std::size_t key =
                    std::size_t(keyed.Key >> 40) * width + std::size_t(keyed.Key & kLengthMask);
                quint64& word = Map[key / 64];
                const quint64 bit = quint64(1) << (key % 64);
                if (word & bit) continue;
                word |= bit;
                Winner[key] = keyed.Index;
            }
            for (std::size_t w = 0; w < words; ++w)
                for (quint64 bits = Map[w]; bits != 0; bits &= bits - 1)
                    Sorted.push_back(List[Winner[w * 64 + std::size_t(std::countr_zero(bits))]]);
        } else if (List.size() < kPackLimit && Used.size() < kPackLimit && longest < (qsizetype(1) << 24)) {
            // The key with the candidate's index below it, in one word: sorted
            // plainly, of equal keys the first candidate comes first.
            Packed.clear();
            for (const TKeyed& keyed : Keyed)
                Packed.push_back((keyed.Key >> 40) << 44 | (keyed.Key & 0xFFFFFF) << 20 | keyed.Index);
            std::sort(Packed.begin(), Packed.end());
            for (std::size_t k = 0; k < Packed.size(); ++k)
                if (k == 0 || Packed[k] >> 20 != Packed[k - 1] >> 20)
                    Sorted.push_back(List[Packed[k] & 0xFFFFF]);
        } else {
            // Stable: of equal keys, the first candidate comes first.
            StableSort(Keyed, [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
            for (std::size_t k = 0; k < Keyed.size(); ++k)
                if (k == 0 || Keyed[k].Key != Keyed[k - 1].Key) Sorted.push_back(List[Keyed[k].Index]);
        }
        List.swap(Sorted);
    }
    // SortUnique of a short list: a stable sort by insertion with the texts
    // compared directly, where the first of equal ones stays. Cheaper than
    // SortUnique when the candidates are few but of many bases.
    static constexpr std::size_t kFewItems = 48;
    void SortUniqueFew(std::vector<TItem>& List) const {
        std::size_t kept = 0;  // List[0, kept) is sorted and free of duplicates
        for (std::size_t i = 0; i < List.size(); ++i) {
            const TItem item = List[i];
            const int last = kept > 0 ? Compare(item, List[kept - 1]) : 1;
            if (last == 0) continue;
            std::size_t at = kept;
            if (last < 0) {
                // After every kept candidate not greater than it.
                std::size_t lo = 0, hi = kept - 1;
                while (lo < hi) {
                    const std::size_t mid = lo + (hi - lo) / 2;
                    if (Compare(item, List[mid]) < 0)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                if (lo > 0 && Compare(item, List[lo - 1]) == 0) continue;
                at = lo;
            }
            std::copy_backward(List.begin() + qsizetype(at), List.begin() + qsizetype(kept),
                               List.begin() + qsizetype(kept) + 1);
            List[at] = item;
            ++kept;
        }
        List.resize(kept);
    }
    // IsValidFilename of the candidate.
    bool IsValid(TItem Item) {
        const qsizetype n = Item.Length;
        if (n < 3 || n > ValidEnd(std::size_t(Item.Base))) return false;
        const QChar last = Bases[std::size_t(Item.Base)].Text[n - 1];
        return last != u'.' && last != u' ';
    }
    // The longest beginning of the base's text that may be a valid file name
    // but for its last character; 0 when it begins with no drive.
    qsizetype ValidEnd(std::size_t Base) {
        TBase& base = Bases[Base];
        if (base.ValidEnd == kUnknown) base.ValidEnd = FindValidEnd(base);
        return base.ValidEnd;
    }
    qsizetype FindValidEnd(const TBase& Base) {
        const QStringView text = Base.Text;
        if (text.size() < 3 || text[1] != u':' || text[2] != u'\\' || !IsAsciiLetter(text[0].unicode()))
            return 0;
        // What holds for the shared characters holds for the parent's.
        qsizetype from = 3;
        if (Base.Parent >= 0 && Base.Shared >= 3) {
            const qsizetype parentEnd = ValidEnd(std::size_t(Base.Parent));
            if (parentEnd < Base.Shared) return parentEnd;
            from = Base.Shared;
        }
        for (qsizetype i = from; i < text.size(); ++i) {
            const QChar c = text[i];
            if (HasClass(c, ccBadInPath) || (text[i - 1] == u'\\' && (c == u'\\' || c == u' '))) return i;
        }
        return text.size();
    }
    QString Line(TItem Item) const { return View(Item).toString(); }
    // The first occurrence of each word (A-Z folded, as FastPosEx), in one pass.
    // Word W of kWords ends at At + its length in Base, A-Z folded: its first
    // occurrence when none was found before.
    static void Match(TBase& Base, int W, qsizetype At) {
        const QStringView text = Base.Text, word = kWords[W];
        if (Base.WordEnd[W] >= 0 || At < 0 || At + word.size() > text.size()) return;
        for (qsizetype k = 0; k < word.size(); ++k)
            if (UpperAscii(text[At + k].unicode()) != UpperAscii(word[k].unicode())) return;
        Base.WordEnd[W] = At + word.size();
        --Base.WordsLeft;
    }
    // The first occurrence of each word (A-Z folded, as FastPosEx) that ends
    // within the first Length characters, in one pass that stops only where a
    // word can begin: "wi", "sy" (also after a backslash) and ":\". A word is
    // seen at a fixed place from its beginning, so a later call for a longer
    // beginning goes on where this one stopped.
    static void Scan(TBase& Base, qsizetype Length) {
        if (Length <= Base.ScannedTo || Base.WordsLeft == 0) return;
        // Two characters with 0x20 or-ed in (which lowers A-Z and puts no
        // other character on a-z) in one word.
        static constexpr quint32 kWi = quint32(u'w') << 16 | u'i', kSy = quint32(u's') << 16 | u'y',
                                 kColonBackslash = quint32(u':') << 16 | (u'\\' | 0x20);
        const char16_t* const text = Base.Text.utf16();
        // Every word is longer than one character and is seen at most one
        // character after its beginning.
        const qsizetype end = std::min(Length, Base.Text.size()) - 1;
        for (qsizetype i = std::max<qsizetype>(Base.ScannedTo - 1, 0); i < end; ++i) {
            const char16_t first = text[i] | 0x20;
            if (first != u'w' && first != u's' && first != u':') continue;
            const quint32 pair = quint32(first) << 16 | quint32(text[i + 1] | 0x20);
            if (pair == kWi) {
                Match(Base, 0, i);
            } else if (pair == kSy) {
                Match(Base, 1, i);
                if (i > 0 && text[i - 1] == u'\\') {
                    Match(Base, 4, i - 1);
                    Match(Base, 5, i - 1);
                }
            } else if (pair == kColonBackslash && text[i + 1] == u'\\') {
                Match(Base, 2, i);
                Match(Base, 3, i);
            }
            if (Base.WordsLeft == 0) break;
        }
        Base.ScannedTo = Length;
    }
    // Whether the candidate holds "Windows" (0) or "System" (1).
    bool Holds(TItem Item, int Word) {
        TBase& base = Bases[std::size_t(Item.Base)];
        Scan(base, Item.Length);
        return base.WordEnd[Word] >= 0 && Item.Length >= base.WordEnd[Word];
    }
    // The candidate with the first of the pair's folder names (A-Z folded)
    // replaced by the other; false when it holds none.
    bool Twin(TItem Item, int Pair, TItem& Result) {
        const std::size_t b = std::size_t(Item.Base);
        Scan(Bases[b], Item.Length);
        const QStringView from = kWords[2 + Pair], to = kTwinsTo[Pair];
        const qsizetype end = Bases[b].WordEnd[2 + Pair];
        if (end < 0 || Item.Length < end) return false;
        if (Bases[b].Twins[Pair] == kUnknown) {
            const QStringView text = Bases[b].Text;
            const int twin = Own({text.left(end - from.size()), to, text.mid(end)}, int(b));
            Bases[b].Twins[Pair] = twin;
        }
        Result = {Bases[b].Twins[Pair], Item.Length + to.size() - from.size()};
        return true;
    }
};

TFilenameExtractor::~TFilenameExtractor() = default;

namespace {

using TItem = TFilenameCandidates::TItem;

void ExpandResultList(TFilenameCandidates& C, const std::vector<TItem>& Lines, std::vector<TItem>& Added,
                      bool OnlyValid);

// A fresh list as the registry engine passes it, whose adding is known: the
// candidates can be sorted here and the lines made once.
bool IsFreshIgnoringDuplicates(const TStringList& List) {
    return List.Count() == 0 && List.Sorted() && !List.CaseSensitive() && List.Duplicates() == dupIgnore &&
           typeid(List) == typeid(TFastStringList);
}

}  // namespace

int TFilenameExtractor::ExtractFilenames(const QString& AData, TStringList& AFilenames) {
    const int countBefore = AFilenames.Count();
    bool mayHoldSlash = true;
    QString data = ApplyManipulators(AData, mayHoldSlash);
    if (!data.contains(u':')) return 0;
    if (FJunkDataCheck && FJunkData.Query(AData)) return 0;

    if (!FCandidates) FCandidates = std::make_unique<TFilenameCandidates>();
    TFilenameCandidates& c = *FCandidates;
    c.Reset();
    std::vector<qsizetype>& drivePoints = c.DrivePoints;
    for (qsizetype colon = data.indexOf(u':', 1); colon >= 0 && colon + 1 < data.size();
         colon = data.indexOf(u':', colon + 1)) {
        const qsizetype p = colon - 1;
        if (!IsFixedDriveLetter(data[p])) continue;
        if (data[p + 2] != u'\\' && data[p + 2] != u'/') continue;
        if (p == 0 || !IsWordChar(data[p - 1])) drivePoints.push_back(p);
    }
    // The slashes are mended from each drive point on; as a drive point ends
    // in a colon, mending the whole text once gives the same characters there.
    if (!drivePoints.empty() && mayHoldSlash) data = ApplyManipulatorSlashes(data);

    std::vector<QStringView>& segments = c.Segments;
    const QStringView text(data);
    if (!drivePoints.empty()) c.Mark(text, drivePoints[0]);
    for (std::size_t k = 0; k < drivePoints.size(); ++k) {
        const qsizetype p = drivePoints[k];
        const qsizetype end = k + 1 < drivePoints.size() ? drivePoints[k + 1] : data.size();
        const int tail = c.AddBase(text.mid(p));
        c.StartTail(p);
        CutByAbsoluteEndOfFilename(c, tail);
        CutByFileExtensions(c, tail, FCommonExtsSLS);
        CutByFileExtensions(c, tail, FSpecialExtsSLS);
        CutByPossibleFileExtensions(c, tail);
        const QStringView segment = GetValidDataPart(c, text.mid(p, end - p));
        segments.push_back(segment);
        Analyze(c, tail, segment);
    }

    std::vector<TItem>& lines = c.Lines;
    std::vector<TItem>& added = c.Added;
    std::vector<QStringView>& views = c.Views;
    std::vector<int>& kept = c.Kept;
    std::size_t first = 0;
    if (IsFreshIgnoringDuplicates(AFilenames)) {
        if (c.Items.empty()) return 0;
        lines.swap(c.Items);
        c.SortUnique(lines);
        ExpandResultList(c, lines, added, true);
        // The added lines join the valid sorted ones, but for those already there.
        lines.erase(std::remove_if(lines.begin(), lines.end(), [&c](TItem item) { return !c.IsValid(item); }),
                    lines.end());
        c.MergeUnique(lines, added);

        for (TItem item : lines) {
            kept.push_back(int(views.size()));
            views.push_back(c.View(item));
        }
        FinalizeResultList(segments, views, kept, first);
        if (first > 0) std::swap(kept[0], kept[first]);
        AFilenames.SetSorted(false);
        AFilenames.SetCapacity(int(kept.size()));
        for (int index : kept) AFilenames.Add(c.Line(lines[std::size_t(index)]));
    } else {
        for (TItem item : c.Items) AFilenames.Add(c.Line(item));
        if (AFilenames.Count() > 0) {
            for (int i = 0; i < AFilenames.Count(); ++i)
                if (!AFilenames[i].isEmpty()) lines.push_back(c.Whole(c.Own({AFilenames[i]})));
            ExpandResultList(c, lines, added, false);
            c.SortUnique(added);
            for (TItem item : added) AFilenames.Add(c.Line(item));

            for (int i = 0; i < AFilenames.Count(); ++i) {
                if (IsValidFilenameView(AFilenames[i])) kept.push_back(i);
                views.push_back(AFilenames[i]);
            }
            FinalizeResultList(segments, views, kept, first);
            std::vector<bool> keep(views.size(), false);
            for (int index : kept) keep[std::size_t(index)] = true;
            for (int i = AFilenames.Count() - 1; i >= 0; --i)
                if (!keep[std::size_t(i)]) AFilenames.Delete(i);
            AFilenames.SetSorted(false);
            AFilenames.Exchange(0, int(first));
        }
    }
    return AFilenames.Count() - countBefore;
}

namespace {

// Which of the characters the manipulators look for a text holds, in one pass.
enum : quint8 { hcUnderscore = 1, hcPercent = 2, hcColon = 4, hcSlash = 8, hcBackslash = 16, hcBar = 32 };
struct THeldBits {
    quint8 Bits[128] = {};
    constexpr THeldBits() {
        Bits[u'_'] = hcUnderscore;
        Bits[u'%'] = hcPercent;
        Bits[u':'] = hcColon;
        Bits[u'/'] = hcSlash;
        Bits[u'\\'] = hcBackslash;
        Bits[u'|'] = hcBar;
    }
};
constexpr THeldBits kHeldBits;

quint8 CharsHeld(QStringView s) {
    quint8 held = 0;
    for (QChar c : s) held |= c.unicode() < 128 ? kHeldBits.Bits[c.unicode()] : 0;
    return held;
}

}  // namespace

QString TFilenameExtractor::ApplyManipulators(const QString& AData, bool& MayHoldSlash) {
    QString data = AData;
    quint8 held = 0;
    if (!PreProcessFilenameData(data, AData.size(), held)) return {};
    // Nothing below makes a slash.
    MayHoldSlash = held & hcSlash;
    if (held & hcSlash) data = ApplyManipulatorSlashes(data);
    for (qsizetype i = 0; i < data.size() && (held & (hcSlash | hcBackslash)); ++i) {
        const QChar c = data.at(i);
        if (c != u'/' && c != u'\\') continue;
        qsizetype run = i + 1;
        while (run < data.size() && data.at(run) == c) ++run;
        if (run > i + 1) data.remove(i + 1, run - i - 1);
        if (i >= 2 && data.at(i - 1) == u'?' && IsFixedDriveLetter(data.at(i - 2))) data[i - 1] = u':';
        if (i >= 1 && IsFixedDriveLetter(data.at(i - 1)) &&
            (i == 1 || !IsAsciiLetter(data.at(i - 2).unicode())))
            data.insert(i, u':');  // the slash moves on and is visited next
    }
    const qsizetype bar = held & hcBar ? data.indexOf(u'|', 1) : -1;
    if (bar > 0 && (data.at(bar - 1) == u':' || data.contains(u":|"))) data.replace(u'|', u'\\');
    return data;
}
bool TFilenameExtractor::PreProcessFilenameData(QString& Data, qsizetype Len, quint8& Held) {
    quint8& held = Held;
    held = CharsHeld(Data);
    bool userAssist = false;  // "HRZR_" anywhere, A-Z folded
    for (qsizetype at = held & hcUnderscore ? Data.indexOf(u'_', 4) : -1; at >= 0 && !userAssist;
         at = Data.indexOf(u'_', at + 1))
        userAssist = UpperAscii(Data[at - 4].unicode()) == u'H' &&
                     UpperAscii(Data[at - 3].unicode()) == u'R' &&
                     UpperAscii(Data[at - 2].unicode()) == u'Z' && UpperAscii(Data[at - 1].unicode()) == u'R';
    if (userAssist) {
        QString rotated = Data;
        for (qsizetype i = 0; i < std::min(Len, rotated.size()); ++i)
            rotated[i] = QChar(Rot13(rotated[i].unicode()));
        Data = rotated + QStringLiteral(" : ") + Data;
        held |= hcColon;
    }
    // Rotating changes letters only; the rotated copy holds what the data holds.
    qsizetype i = held & hcPercent ? Data.indexOf(u'%') : -1;
    if (i >= 0) {
        qsizetype open = -1;
        int expansions = 0;
        // The last character of the data is never looked at.
        while (i < Len - 1) {
            if (Data.at(i) == u'%') {
                if (open < 0) {
                    open = i;
                } else {
                    const QString pair = Data.mid(open, i - open + 1);
                    QString expanded = expansions < kMaxExpansions ? FEVE.ExpandEnvVar(pair) : QString();
                    if (!expanded.isEmpty() && expanded != pair) {
                        if (!expanded.endsWith(u'\\')) expanded += u'\\';
                        Data.replace(open, pair.size(), expanded);
                        held |= CharsHeld(expanded);
                        Len = Data.size();
                        i = std::max<qsizetype>(0, open - 1);
                        open = -1;
                        ++expansions;
                        continue;
                    }
                    open = i;
                }
            }
            ++i;
        }
    }
    if (!(held & (hcColon | hcSlash | hcBackslash))) Data.clear();
    return !Data.isEmpty();
}

QString TFilenameExtractor::ApplyManipulatorSlashes(const QString& s) {
    if (!s.contains(u'/')) return s;
    QString result;
    QChar* out = nullptr;  // the copy, made at the first change
    bool afterDriveOrVariable = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\') {
            afterDriveOrVariable = false;
        } else if (c == u':' || c == u'%') {
            afterDriveOrVariable = true;
        } else if (c == u'/' && afterDriveOrVariable) {
            if (!out) {
                result = s;
                out = result.data();
            }
            out[i] = u'\\';
        }
    }
    return out ? result : s;
}

namespace {

// The path ends before the first character no path holds (but for control
// characters), a backslash before a space, or a colon after the drive's (a
// following drive).
bool EndsPath(QStringView s, qsizetype i) {
    const QChar c = s[i];
    return (HasClass(c, ccBadInPath) && c.unicode() >= 0x20 && (c != u':' || i >= 2)) ||
           (c == u'\\' && i + 1 < s.size() && s[i + 1] == u' ');
}

}  // namespace

void TFilenameExtractor::CutByAbsoluteEndOfFilename(TFilenameCandidates& C, int Tail) {
    QStringView s = C.Bases[std::size_t(Tail)].Text;
    if (C.LastDoubled > C.TailStart) {
        // The doubled backslashes are joined in a text of its own, looked at whole.
        QString joined = s.toString();
        for (int n = 0; n < 1025; ++n) {
            const qsizetype at = joined.indexOf(u"\\\\");
            if (at < 0) break;
            joined.remove(at, 1);
        }
        Tail = C.Own({joined});
        s = C.Bases[std::size_t(Tail)].Text;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (EndsPath(s, i)) {
                s.truncate(i);
                break;
            }
        }
        C.Add(Tail, TrimView(s));
        return;
    }
    // The tail is the data from TailStart on: its marks tell where it ends.
    qsizetype end = s.size();
    for (std::size_t k = C.TailStops; k < C.Stops.size(); ++k) {
        const qsizetype i = C.Stops[k] - C.TailStart;
        if (EndsPath(s, i)) {
            end = i;
            break;
        }
    }
    if (C.TailBackslashSpaces < C.BackslashSpaces.size())
        end = std::min(end, C.BackslashSpaces[C.TailBackslashSpaces] - C.TailStart);
    C.Add(Tail, TrimView(s.left(end)));
}
void TFilenameExtractor::CutByFileExtensions(TFilenameCandidates& C, int Tail,
                                             const TStringListSearcher& Extensions) {
    if (!Extensions.ContainsData()) return;
    const QStringView text = C.Bases[std::size_t(Tail)].Text;
    for (std::size_t k = C.TailDots; k < C.Dots.size(); ++k) {
        const qsizetype dot = C.Dots[k] - C.TailStart;
        // Extensions of 2 to kLongestExtension characters with their full stop,
        // or a lone full stop at the very end.
        const qsizetype rest = text.size() - dot;
        Extensions.ForEachWordAtStart(text.mid(dot, std::min<qsizetype>(rest, kLongestExtension)),
                                      [&](qsizetype n) {
                                          if (n >= 2 || rest == 1) C.Add(Tail, TrimView(text.left(dot + n)));
                                      });
    }
}

void TFilenameExtractor::CutByPossibleFileExtensions(TFilenameCandidates& C, int Tail) {
    const QStringView text = C.Bases[std::size_t(Tail)].Text;
    const qsizetype length = text.size();
    auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    for (std::size_t k = C.TailDots; k < C.Dots.size(); ++k) {
        const qsizetype dot = C.Dots[k] - C.TailStart;
        C.Add(Tail, TrimView(text.left(dot)));
        for (qsizetype i = 1; i <= kLongestExtension; ++i) {
            const qsizetype q = dot + 1 + i;  // the cut keeps the first q characters
            bool cut = i <= 4 || q + 1 >= length;
            if (!cut) {
                const QChar last = text[q - 1], next = text[q];
                cut = IsCutChar(next) || (lower(last) && !lower(next)) || (upper(last) && !upper(next));
            }
            if (cut) C.Add(Tail, TrimView(text.left(q)));
            if (q >= length) break;  // longer cuts are the whole text again
        }
    }
}

QStringView TFilenameExtractor::GetValidDataPart(const TFilenameCandidates& C, QStringView s) {
    if (s.size() < 3) return {};
    // The segment begins at TailStart; the characters no path holds end it.
    qsizetype end = s.size();
    for (std::size_t k = C.TailStops; k < C.Stops.size(); ++k) {
        const qsizetype i = C.Stops[k] - C.TailStart;
        if (i >= end) break;
        if (i >= 3) {
            end = i;
            break;
        }
    }
    return TrimRightSpaces(s.left(end));
}
void TFilenameExtractor::Analyze(TFilenameCandidates& C, int Tail, QStringView Segment) const {
    if (Segment.size() < 3) return;
    C.Add(Tail, Segment);
    const qsizetype size = Segment.size();
    if (size == 3 || IndexOf(Segment, u'\\', 2) < 0) return;

    // Each name after a backslash, up to the first that is no valid name.
    QStringView cand = Segment;
    for (qsizetype k = 3; k < size;) {
        if (Segment[k - 1] != u'\\') {
            ++k;
            continue;
        }
        qsizetype next = IndexOf(Segment, u'\\', k);
        if (next < 0) next = size;
        qsizetype valid = 0;
        if (!IsValidName(Segment.mid(k, next - k), valid)) {
            cand = Segment.left(k + valid);
            break;
        }
        k = next + 1;
    }
    if (cand.size() < 3) return;
    if (cand.size() > 3 && cand.endsWith(u'\\')) cand.chop(1);

    qsizetype sep = cand.size() - 1;
    while (sep >= 0 && cand[sep] != u'\\' && cand[sep] != u':') --sep;
    const QStringView fname = cand.mid(sep + 1);
    const QStringView folder = cand.left(sep + 1);
    // The name as it goes after the folder: its first `keep` characters, or
    // the lowered copy when that replaces it.
    QString& lname = C.Lowered;
    lname.resize(fname.size());
    for (qsizetype i = 0; i < fname.size(); ++i) lname[i] = QChar(LowerAscii(fname[i].unicode()));
    qsizetype keep = fname.size();
    bool lowered = false;
    if (IndexOf(fname, u'.', 0) >= 0) {
        for (qsizetype k = 1; k < lname.size(); ++k) {
            if (lname[k] == u'.' && lname[k - 1] == u' ') {
                lname.truncate(k - 1);
                break;
            }
        }
        const qsizetype dot = IndexOf(lname, u'.', 0);
        bool cut = false;
        if (dot >= 0) {
            for (qsizetype k = dot; k < lname.size(); ++k) {
                if (!IsExtensionChar(lname[k])) {
                    keep = k;
                    cut = true;
                    break;
                }
            }
        }
        if (cut)
            lname.truncate(keep);
        else
            lowered = true;
    }
    QString commonDir;
    if (FCommonDirsRSL.PosIn(lname, commonDir)) {
        lname.truncate(commonDir.size());
        lowered = true;
    } else {
        C.Add(Tail, folder);
    }
    C.Add(Tail, cand);
    if (!lowered) {
        C.Add(Tail, TrimRightSpaces(cand.left(sep + 1 + keep)));
    } else if (fname.startsWith(lname)) {
        C.Add(Tail, TrimRightSpaces(cand.left(sep + 1 + lname.size())));
    } else {
        const int joined = C.Own({folder, lname}, Tail);
        TFilenameCandidates::TBase& base = C.Bases[std::size_t(joined)];
        base.Text = TrimRightSpaces(base.Text);
        C.Items.push_back(C.Whole(joined));
    }
}

bool TFilenameExtractor::IsValidName(QStringView Name, qsizetype& ValidLength) const {
    ValidLength = 0;
    if (Name.isEmpty()) return false;
    if (FCommonDirsSLS.Query(Name, true) || FCommonFilesSLS.Query(Name, true)) return true;
    if (FUnusualDirBeginnings.IsEmpty() || FUnusualDirEndings.IsEmpty() || FUnusualDirMids.IsEmpty())
        return true;

    const qsizetype length = Name.size();
    if (!IsNameStartChar(Name[0])) {
        bool known = false;
        for (int i = 0; i < FUnusualDirBeginnings.Count() && !known; ++i) {
            const QString& b = FUnusualDirBeginnings[i];
            known = Name.startsWith(b) && (b.size() == length || IsWordChar(Name[b.size()]));
        }
        if (!known) return false;
    }
    qsizetype firstWord = 0, lastWord = length - 1;
    while (firstWord < length && !IsWordChar(Name[firstWord])) ++firstWord;
    while (lastWord >= 0 && !IsWordChar(Name[lastWord])) --lastWord;
    for (qsizetype k = firstWord; k <= lastWord; ++k) {
        const QChar c = Name[k];
        if (!IsNameMiddleChar(c) && FUnusualDirMids.IndexOf(QString(c)) < 0) {
            ValidLength = k;
            return false;
        }
    }
    if (!IsNameStartChar(Name[length - 1])) {
        bool known = false;
        for (int i = 0; i < FUnusualDirEndings.Count() && !known; ++i) {
            const QString& e = FUnusualDirEndings[i];
            known = Name.endsWith(e, Qt::CaseSensitive) &&
                    (e.size() == length || IsWordChar(Name[length - e.size() - 1]));
        }
        if (!known) {
            ValidLength = lastWord >= 0 ? lastWord + 1 : 0;
            return false;
        }
    }
    ValidLength = length;
    return true;
}
namespace {

// OnlyValid leaves out the lines that are no valid file name. A trimmed line
// ends in no full stop or space, so the system extensions and the twin
// folders keep what makes it valid or not; and as the tidying drops every
// invalid line, and equal lines are equally valid, leaving them out here
// changes no result.
void ExpandResultList(TFilenameCandidates& C, const std::vector<TItem>& Lines, std::vector<TItem>& Added,
                      bool OnlyValid) {
    static const QStringView kSystemExts[] = {u".exe", u".msc", u".dll", u".vxd", u".sys"};
    for (TItem line : Lines) {
        QStringView text = C.View(line);
        if (text.isEmpty()) continue;
        while (IsTrailingPunctuation(text.back())) {
            text = TrimView(text.chopped(1));
            if (text.isEmpty()) break;
            line = C.Locate(line.Base, text);
            if (!OnlyValid || C.IsValid(line)) Added.push_back(line);
        }
        if (text.isEmpty() || (OnlyValid && !C.IsValid(line))) continue;
        if (!text.endsWith(u'\\') && FileExt(text).isEmpty() && (C.Holds(line, 0) || C.Holds(line, 1))) {
            for (QStringView ext : kSystemExts) Added.push_back(C.Whole(C.Own({text, ext}, line.Base)));
        }
        for (int pair = 0; pair < TFilenameCandidates::kTwinCount; ++pair) {
            TItem twin;
            if (C.Twin(line, pair, twin)) Added.push_back(twin);
        }
    }
}

}  // namespace

void TFilenameExtractor::FinalizeResultList(const std::vector<QStringView>& Segments,
                                            const std::vector<QStringView>& Lines, std::vector<int>& Kept,
                                            std::size_t& First) const {
    // A folder: a line that ends in a backslash, whose last name holds no full stop.
    auto isFolder = [&Lines](int index) {
        const QStringView line = Lines[std::size_t(index)];
        if (!line.endsWith(u'\\')) return false;
        bool dot = false;
        for (qsizetype i = line.size() - 2; i >= 0; --i) {
            if (line[i] == u'\\') return !dot;
            dot = dot || line[i] == u'.';
        }
        return true;  // no last name
    };
    // The folders go when there are other lines too, unless the data is tricky.
    const auto folders = std::count_if(Kept.begin(), Kept.end(), isFolder);
    if (folders > 0 && std::size_t(folders) < Kept.size() && !IsTrickyInputData(Segments))
        Kept.erase(std::remove_if(Kept.begin(), Kept.end(), isFolder), Kept.end());
    First = 0;
    for (std::size_t k = 1; k < Kept.size(); ++k) {
        if (FCommonExtsSLS.Query(FileExt(Lines[std::size_t(Kept[k])]), true)) {
            First = k;
            break;
        }
    }
}
// Of the segments, each after a space, as one text.
bool TFilenameExtractor::IsTrickyInputData(const std::vector<QStringView>& Segments) {
    if (Segments.empty()) return false;
    // Each character other than a word character seen adds 2, and 1 more
    // once seen four times.
    quint8 counts[256] = {};
    int total = 0;
    auto count = [&](char16_t c) {
        const unsigned n = counts[c];
        if (n >= 4) return;
        total += n == 0 ? 2 : (n == 3 ? 1 : 0);
        counts[c] = quint8(n + 1);
    };
    qsizetype size = 0;
    for (QStringView segment : Segments) {
        count(u' ');
        size += 1 + segment.size();
        for (QChar c : segment)
            if (c.unicode() < 0x100 && !(kCharClasses.Bits[c.unicode()] & ccWord)) count(c.unicode());
    }
    const double spread = double(total) / (std::sqrt(double(size)) / 4.0);
    return std::nearbyint(spread) > 5;  // halves to even
}
