#pragma once
// The registry cache: the keys known to hold values that name files or
// folders. The first-run analysis and every crawl fill it, the set-up saves it
// as "SysCache.dat", a scan loads it again; in the fast mode the cached
// scanner reads only these keys' values instead of crawling five hives.
//
// Keys are stored as the 64-bit view spells them and are read in that view.
// The file is little-endian: "RGCF", version 1, the text size, the stored size
// (equal to it), then the key text scrambled (ApplySimpleEncryption): every
// key and CR LF, in the ANSI code page. A key that code page cannot hold is
// not written, since it would name another key.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "hivescrub/reg_error_list.h"
#include "platform/string_list.h"

class TRegistryDataAnalyzer;

class TRegistryCache {
public:
    using TOnUpdateValues =
        std::function<void(TRegistryCache* Sender, const QString& SessionID, int Values, int Keys)>;

    // The file: its signature (the bytes "RGCF" read as a little-endian integer),
    // version, and the header's size.
    static constexpr quint32 kSignature = 0x46434752;
    static constexpr quint32 kVersion = 1;
    static constexpr int kHeaderSize = 16;
    // LoadFromFile refuses files smaller than this; LoadRegistryCache wants more.
    static constexpr qint64 kMinFileSize = 10240;
    // The software branches go this many levels deep, the Software key being the first.
    static constexpr int kSoftwareBranchDepth = 6;

    TRegistryCache() = default;
    TRegistryCache(const TRegistryCache&) = delete;
    TRegistryCache& operator=(const TRegistryCache&) = delete;

    void Clear();
    int KeyCount() const;
    // A copy of the keys, sorted without regard to case.
    std::unique_ptr<TStringList> GetKeys() const;
    void CopyDataFrom(const TRegistryCache& Source);
    // A backslash is appended when the key has none; an empty key is ignored;
    // keys differing in case only are one key.
    void AddKey(const QString& Key);
    bool ContainsKey(const QString& Key) const;

    // True when the whole file was written (atomically: a failed save leaves
    // an existing file as it was); false for an empty name or a failed write.
    bool SaveToFile(const QString& Filename);
    // True when header and payload were read. A missing, short or foreign
    // file, or another version, leaves the cache as it was; a damaged
    // payload (sizes that disagree, a cut file) leaves it empty.
    bool LoadFromFile(const QString& Filename);
    // Adds the keys below "HKEY_CURRENT_USER\Software\" and
    // "HKEY_LOCAL_MACHINE\Software\" that open, down to kSoftwareBranchDepth,
    // outside the Microsoft, Classes and WOW branches.
    void AddSoftwareBranches();

    // The values of the cached keys whose name or data holds a file name
    // (ContainsFileNameV1/V2): code 1 candidates, one per place found. Stop,
    // when given and set, ends the reading early.
    std::unique_ptr<TRegErrorList> GetFileNames(const std::atomic<bool>* Stop = nullptr);

    // The progress of GetFileNames: values and keys read since the last report.
    TOnUpdateValues OnUpdateValues;

private:
    // A key and its lower-case spelling, which decides its place: keys are
    // ordered as the locale orders their lower-case spellings, and keys that
    // order as equal are one key, the first one added.
    struct TKey {
        QString Key;
        QString Folded;
    };
    static bool Before(const TKey& A, const TKey& B);
    static int Compare(const TKey& A, const TKey& B);
    // Sorts the keys added since the last call into the list. Reading calls
    // it first, so a run of additions costs one sort, not a search and a move
    // each; the const readers may do so on several threads at once.
    void Settle() const;

    mutable std::mutex FSettleGuard;
    // In order and without repeats once settled.
    mutable std::vector<TKey> FKeys;
    // Added since, in the order of addition.
    mutable std::vector<TKey> FPending;
    // The lower-case spelling of every key added since the last Clear: a key
    // spelled so is a repeat without a search.
    QSet<QString> FFolded;
    int FKeysDone = 0;
    int FValuesDone = 0;
};

// A letter A-Z or a-z directly followed by ":\" (so a drive letter at the
// start counts); texts shorter than 3 give false.
bool ContainsFileNameV1(const QByteArray& s);
// A '%' at least two characters after the previous '%', as in %NAME%; texts
// shorter than 3 give false.
bool ContainsFileNameV2(const QByteArray& s);
// Scrambles or unscrambles (the same operation) Data in place.
void ApplySimpleEncryption(QByteArray& Data);

// Before a scan: RDA reads the files on the search path; then, when Cache is
// empty and "SysCache.dat" in CacheDir is larger than 10,240 bytes, Cache is
// loaded from it. Nothing is raised. With DebugLines, informative lines are
// handed to it (counts, file size, result).
void LoadRegistryCache(TRegistryCache* Cache, TRegistryDataAnalyzer* RDA, const QString& CacheDir,
                       const std::function<void(const QString& Line)>& DebugLines = nullptr);
