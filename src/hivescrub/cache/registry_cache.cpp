/*
 * Keeps a sorted set of registry keys that ignores case, stores it as a scrambled text file, and
 * lists the values of those keys that look like file names. Added keys wait in FPending until a
 * reader calls Settle, which merges them into the ordered FKeys. FFolded remembers the lower-case
 * spellings and turns repeats away before they reach either list. LoadRegistryCache fills an empty
 * cache from disk, and LoadFromFile completes it with the software branches found on the running
 * machine.
 */
#include "hivescrub/registry_cache.h"

#include <QtEndian>
#include <algorithm>
#include <iterator>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

constexpr quint8 kScrambleKey = 0xA7;
constexpr int kCallerID = 4125;
// A file must have more lines than this for its keys to be taken: ten are ignored, eleven are
// read.
constexpr int kMinLines = 10;
constexpr DWORD kProgressInterval = 1000;
constexpr int kProgressMinimum = 10;
const char* const kBranchRoots[] = {"HKEY_CURRENT_USER\\Software\\", "HKEY_LOCAL_MACHINE\\Software\\"};
const char* const kBranchExcluded[] = {"software\\microsoft", "software\\classes", "software\\wow6432",
                                       "software\\wow3264"};

// Does no range check: four bytes must exist from At on, which LoadFromFile ensures by asking for
// a whole header first.
qint32 ReadInt(const QByteArray& Data, int At) {
    return qFromLittleEndian<qint32>(Data.constData() + At);
}

void AppendInt(QByteArray& Data, quint32 Value) {
    char bytes[4];
    qToLittleEndian<quint32>(Value, bytes);
    Data.append(bytes, 4);
}

// The key as the ANSI code page gives it back, or empty when it cannot hold it.
bool AnsiHolds(const QString& Text, QByteArray& Ansi) {
    // The round trip is the test: a character the code page lacks is replaced on the way out and
    // so comes back different.
    Ansi = AnsiFromUnicode(Text);
    return UnicodeFromAnsi(Ansi) == Text;
}

}  // namespace

int TRegistryCache::Compare(const TKey& A, const TKey& B) {
    return QString::localeAwareCompare(A.Folded, B.Folded);
}

// The searches, the sort and the merge must all use this one order; a search by another order
// would miss keys that are there.
bool TRegistryCache::Before(const TKey& A, const TKey& B) {
    return Compare(A, B) < 0;
}

void TRegistryCache::Settle() const {
    // Readers are const yet change the mutable lists here, so two of them at once must take turns.
    std::lock_guard lock(FSettleGuard);
    if (FPending.empty()) return;
    // A few keys go straight to their places.
    constexpr std::size_t kFewKeys = 8;
    if (FPending.size() <= kFewKeys) {
        for (TKey& key : FPending) {
            const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), key, Before);
            // Keys are placed in the order they were added, so of two equal ones the first stays
            // and the later one is dropped.
            if (at == FKeys.end() || Compare(*at, key) != 0) FKeys.insert(at, std::move(key));
        }
        FPending.clear();
        return;
    }
    // Many are sorted among themselves, the first added of equal ones kept,
    // then merged with the list, whose keys came first.
    std::stable_sort(FPending.begin(), FPending.end(), Before);
    // unique keeps the first of each run of equals, which the stable sort has made the earliest
    // added.
    FPending.erase(std::unique(FPending.begin(), FPending.end(),
                               [](const TKey& A, const TKey& B) { return Compare(A, B) == 0; }),
                   FPending.end());
    std::vector<TKey> merged;
    merged.reserve(FKeys.size() + FPending.size());
    auto old = FKeys.begin();
    auto added = FPending.begin();
    while (old != FKeys.end() && added != FPending.end()) {
        const int c = Compare(*old, *added);
        // On a tie the listed key stays and the added one is skipped: a, c merged with b, c gives
        // a, b, c.
        if (c <= 0) {
            if (c == 0) ++added;
            merged.push_back(std::move(*old++));
        } else {
            merged.push_back(std::move(*added++));
        }
    }
    // At least one of the two ranges is used up by now, so these lines append the rest of the
    // other in order.
    std::move(old, FKeys.end(), std::back_inserter(merged));
    std::move(added, FPending.end(), std::back_inserter(merged));
    FKeys = std::move(merged);
    FPending.clear();
}

void TRegistryCache::Clear() {
    std::lock_guard lock(FSettleGuard);
    FKeys.clear();
    FPending.clear();
    // The spellings must go with the keys, or AddKey would refuse a cleared key as a repeat.
    FFolded.clear();
}

int TRegistryCache::KeyCount() const {
    Settle();
    return int(FKeys.size());
}

std::unique_ptr<TStringList> TRegistryCache::GetKeys() const {
    Settle();
    auto keys = std::make_unique<TStringList>();
    keys->SetCapacity(int(FKeys.size()));
    for (const TKey& key : FKeys) keys->Add(key.Key);
    return keys;
}

void TRegistryCache::CopyDataFrom(const TRegistryCache& Source) {
    if (&Source == this) return;
    // Settling empties the source's pending list, so its FKeys alone is the complete set.
    // OnUpdateValues is not copied and stays with its owner.
    Source.Settle();
    std::lock_guard lock(FSettleGuard);
    FKeys = Source.FKeys;
    FPending.clear();
    FFolded = Source.FFolded;
}

void TRegistryCache::AddKey(const QString& Key) {
    if (Key.isEmpty()) return;
    // The closing backslash and the lower-casing bring "HKEY_CURRENT_USER\Foo" and
    // "hkey_current_user\foo\" to one folded spelling; the spelling added first is the one kept
    // for display and reading.
    QString key = Key.endsWith(u'\\') ? Key : Key + u'\\';
    QString folded = LowerText(key);
    if (FFolded.contains(folded)) return;
    FFolded.insert(folded);
    std::lock_guard lock(FSettleGuard);
    FPending.push_back({std::move(key), std::move(folded)});
}

bool TRegistryCache::ContainsKey(const QString& Key) const {
    if (Key.isEmpty()) return false;
    TKey key;
    key.Key = Key.endsWith(u'\\') ? Key : Key + u'\\';
    key.Folded = LowerText(key.Key);
    if (FFolded.contains(key.Folded)) return true;
    // The locale may order two spellings as equal that lower-case apart.
    Settle();
    return std::binary_search(FKeys.begin(), FKeys.end(), key, Before);
}

bool TRegistryCache::SaveToFile(const QString& Filename) {
    if (Filename.isEmpty()) return false;
    Settle();
    QByteArray text;
    for (const TKey& key : FKeys) {
        QByteArray ansi;
        // A key the code page cannot hold would come back as another key.
        if (!AnsiHolds(key.Key, ansi)) continue;
        text.append(ansi);
        text.append("\r\n", 2);
    }
    QByteArray file;
    file.reserve(kHeaderSize + text.size());
    AppendInt(file, kSignature);
    AppendInt(file, kVersion);
    // The size is written twice because scrambling keeps the length. The header itself stays
    // unscrambled, so a reader can check it before touching the text.
    AppendInt(file, quint32(text.size()));
    AppendInt(file, quint32(text.size()));
    ApplySimpleEncryption(text);
    file.append(text);
    return WriteWholeFileAtomic(Filename, file);
}

bool TRegistryCache::LoadFromFile(const QString& Filename) {
    if (Filename.isEmpty()) return false;
    const qint64 size = GetFileSize(Filename);
    if (size < kMinFileSize) return false;
    QByteArray data;
    if (!ReadWholeFile(Filename, data) || data.size() < kHeaderSize) return false;
    if (quint32(ReadInt(data, 0)) != kSignature || quint32(ReadInt(data, 4)) != kVersion) return false;
    Clear();
    // The sizes are checked against the bytes really there: a damaged header
    // must not make the reader run past the file or take in a cut text.
    const qint64 textSize = ReadInt(data, 8);
    const qint64 storedSize = ReadInt(data, 12);
    // Both sizes are read as signed numbers, so one with its top bit set comes out negative and is
    // refused as below 1. In a file of 10,300 bytes the text can take at most 10,284.
    if (textSize < 1 || storedSize != textSize || storedSize > qint64(data.size()) - kHeaderSize)
        return false;
    QByteArray text = data.mid(kHeaderSize, int(storedSize));
    ApplySimpleEncryption(text);
    // Every key is followed by CR LF; a text that does not end so is not a key list.
    if (!text.endsWith("\r\n")) return false;
    const QStringList lines = UnicodeFromAnsi(text).split(QStringLiteral("\r\n"));
    // The split leaves an empty piece after the last CR LF.
    if (lines.size() - 1 > kMinLines)
        for (const QString& line : lines)
            if (!line.isEmpty()) AddKey(line);
    // Runs whether or not the file had enough lines, so a load that gets this far also brings in
    // the software keys that open now.
    AddSoftwareBranches();
    return true;
}

void TRegistryCache::AddSoftwareBranches() {
    // The 32-bit view, then the 64-bit view. The keys are kept as the 64-bit
    // view spells them: a key the 32-bit view reached below Wow6432Node is
    // written with it, so a 32-bit program's machine key is among them; the
    // paths walked leave the node itself and the excluded branches out.
    for (const bool view64 : {false, true}) {
        TFastRegistry reg(true, kCallerID, view64, true);
        // A std::function because the lambda calls itself by name. All levels share the one reg
        // object.
        std::function<void(const QString&, int)> visit = [&](const QString& Key, int Depth) {
            // The root is visited with 6 and each level below with one less, so the deepest key
            // added lies five names below Software.
            if (Depth <= 0) return;
            // The parts are looked for anywhere in the lower-cased path, so a name that merely
            // begins so, such as "Software\Microsoft Games", is left out as well, with everything
            // below it.
            const QString lower = Key.toLower();
            for (const char* part : kBranchExcluded)
                if (lower.contains(QLatin1String(part))) return;
            if (!reg.OpenKey(Key)) return;
            const bool redirected =
                !view64 && (reg.RealAccess() & KEY_WOW64_32KEY) != 0 &&
                Key.startsWith(QLatin1String("HKEY_LOCAL_MACHINE\\"), Qt::CaseInsensitive);
            // Keys that the second pass meets again are turned away as repeats by AddKey.
            AddKey(redirected ? ReformatRegKey(Key, QString(), REGISTRY_VIEW_32, true) : Key);
            TStringList names;
            // The names are read in full before descending, because the recursive calls open other
            // keys on the same reg.
            reg.GetKeyNames(names);
            for (int i = 0; i < names.Count(); ++i) visit(Key + names[i] + u'\\', Depth - 1);
        };
        for (const char* root : kBranchRoots) visit(QLatin1String(root), kSoftwareBranchDepth);
    }
}

std::unique_ptr<TRegErrorList> TRegistryCache::GetFileNames(const std::atomic<bool>* Stop) {
    FKeysDone = 0;
    FValuesDone = 0;
    auto result = std::make_unique<TRegErrorList>(10);
    TFastRegistry reg(true, kCallerID, true);
    DWORD lastReport = GetTickCount();
    const auto report = [&] {
        if (!OnUpdateValues) return;
        const DWORD now = GetTickCount();
        // A report needs both more than 1000 ms since the last one and more than ten values and
        // keys together, so short reads stay silent.
        if (now - lastReport <= kProgressInterval || FValuesDone + FKeysDone <= kProgressMinimum) return;
        OnUpdateValues(this, QString(), FValuesDone, FKeysDone);
        FValuesDone = 0;
        FKeysDone = 0;
        // The clock is read again so that the time spent in the handler does not count towards the
        // next interval.
        lastReport = GetTickCount();
    };
    // The loop below walks FKeys itself, so until it ends nothing may add keys to this cache and
    // have them settled, the progress handler included: that would move the list under the loop.
    Settle();
    for (const TKey& cached : FKeys) {
        // Checked once for each key, so a key already begun is read to its last value.
        if (Stop && Stop->load(std::memory_order_acquire)) break;
        const QString key = cached.Key;
        ++FKeysDone;
        // A key that no longer opens still counts as done.
        if (!reg.OpenKey(key)) continue;
        TStringList names;
        reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            const QString name = names[i];
            const QString data = reg.ReadValueEx(name);
            ++FValuesDone;
            const QByteArray ansiName = AnsiFromUnicode(name);
            // Name and data are tested separately, so one value can give two candidates. Each
            // carries the text that matched as its file name, with the location type telling which
            // of the two it was.
            if (ContainsFileNameV1(ansiName) || ContainsFileNameV2(ansiName))
                result->AddError(key, name, data, TFileReference{name, key, name, frltEntry}, 1);
            const QByteArray ansiData = AnsiFromUnicode(data);
            if (ContainsFileNameV1(ansiData) || ContainsFileNameV2(ansiData))
                result->AddError(key, name, data, TFileReference{data, key, name, frltValue}, 1);
            report();
        }
    }
    return result;
}

bool ContainsFileNameV1(const QByteArray& s) {
    if (s.size() < 3) return false;
    for (qsizetype i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != ':' || s[i + 1] != '\\') continue;
        const char c = s[i - 1];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

bool ContainsFileNameV2(const QByteArray& s) {
    if (s.size() < 3) return false;
    qsizetype last = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        // "%A%" matches with a distance of 2. In "%%" the distance is 1, so the second sign
        // becomes the new start and "%%A%" still matches. "5% to 10%" passes too: this is a first
        // sieve, not proof of a variable.
        if (last >= 0 && i - last >= 2) return true;
        last = i;
    }
    return false;
}

void ApplySimpleEncryption(QByteArray& Data) {
    const qsizetype n = Data.size();
    char* bytes = Data.data();
    for (qsizetype i = 0; i < n; ++i) {
        // The mask depends on the distance to the end, so the text must be handled whole and at
        // its full length, never in pieces. For the first of 300 bytes c is 0x012C, and the mask
        // is 0xA7 ^ 0x2C ^ 0x01 = 0x8A. XOR undoes itself, so a second run restores the text.
        const quint32 c = quint32(n - i);
        bytes[i] = char(quint8(bytes[i]) ^ kScrambleKey ^ quint8(c & 0xFF) ^ quint8((c >> 8) & 0xFF));
    }
}

void LoadRegistryCache(TRegistryCache* Cache, TRegistryDataAnalyzer* RDA, const QString& CacheDir,
                       const std::function<void(const QString& Line)>& DebugLines) {
    const auto line = [&](const QString& Text) {
        if (DebugLines) DebugLines(QStringLiteral("LoadRegistryCache: ") + Text);
    };
    try {
        // Done before the cache is looked at, so the analyzer is prepared even when there is no
        // cache or it is already filled.
        if (RDA) RDA->InitEnvPathFiles();
        if (!Cache) return;
        line(QStringLiteral("keys before: %1").arg(Cache->KeyCount()));
        // A filled cache is kept, since loading clears it first.
        if (Cache->KeyCount() > 0) return;
        QString file = CacheDir;
        if (!file.isEmpty() && !file.endsWith(u'\\')) file += u'\\';
        file += QStringLiteral("SysCache.dat");
        if (!SafeFileExists(file)) return;
        const qint64 size = GetFileSize(file);
        line(QStringLiteral("file size: %1").arg(size));
        if (size <= TRegistryCache::kMinFileSize) {
            line(QStringLiteral("file too small"));
            return;
        }
        const bool loaded = Cache->LoadFromFile(file);
        line(QStringLiteral("loaded: %1").arg(loaded ? QStringLiteral("true") : QStringLiteral("false")));
        line(QStringLiteral("keys after: %1").arg(Cache->KeyCount()));
    } catch (...) {
    }
}
