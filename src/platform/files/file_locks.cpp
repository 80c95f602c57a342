// The open-file table behind share modes and byte-range locks.
#include "platform/file_locks_internal.h"

#include <QHash>
#include <QList>
#include <mutex>

#include "platform/win_file_types.h"

namespace {

constexpr DWORD kRead = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWrite = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDelete = DELETE | GENERIC_ALL;

struct TRange {
    quint64 Token, Offset, Length;
    // Ranges are half-open: a lock at 100 of length 50 covers bytes 100 to 149, so a request at
    // 149 overlaps and one at 150 does not. An empty range overlaps nothing.
    bool Overlaps(quint64 O, quint64 L) const {
        return L > 0 && Length > 0 && O < Offset + Length && Offset < O + L;
    }
};

struct TOpen {
    quint64 Token;
    DWORD Access, Share;
};

struct TFileEntry {
    QList<TOpen> Opens;
    QList<TRange> Locks;
};

using TKey = QPair<quint64, quint64>;

// Files holds the state of each open file and ByToken leads from a token to its file; Lock guards
// both. Tokens start at 1, which leaves 0 for no open.
struct TTable {
    std::mutex Lock;
    QHash<TKey, TFileEntry> Files;
    QHash<quint64, TKey> ByToken;
    quint64 Next = 1;
};

TTable& Table() {
    static TTable table;
    return table;
}

// Device and inode identify the file, so opens through different paths or hard links meet in one
// entry.
TKey KeyOf(const TFileIdentity& F) {
    return {quint64(F.Dev), quint64(F.Ino)};
}

// Whether two opens can stand side by side.
bool Compatible(DWORD AccessA, DWORD ShareA, DWORD AccessB, DWORD ShareB) {
    const auto refuses = [](DWORD Access, DWORD Share) {
        return ((Access & kRead) && !(Share & FILE_SHARE_READ)) ||
               ((Access & kWrite) && !(Share & FILE_SHARE_WRITE)) ||
               ((Access & kDelete) && !(Share & FILE_SHARE_DELETE));
    };
    // An open for attributes only takes no part in sharing.
    const DWORD data = kRead | kWrite | kDelete;
    if (!(AccessA & data) || !(AccessB & data)) return true;
    // Both directions count: a reader that shares only reading refuses a later writer, even if
    // that writer shares everything.
    return !refuses(AccessA, ShareB) && !refuses(AccessB, ShareA);
}

}  // namespace

// The check and the new entry happen under one lock, so two rival opens cannot both pass. A
// refused open gets token 0, which UnregisterFileOpen ignores.
DWORD RegisterFileOpen(const TFileIdentity& File, DWORD Access, DWORD ShareMode, quint64& Token) {
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    Token = 0;
    TFileEntry& entry = t.Files[KeyOf(File)];
    for (const TOpen& open : entry.Opens)
        if (!Compatible(open.Access, open.Share, Access, ShareMode)) {
            if (entry.Opens.isEmpty()) t.Files.remove(KeyOf(File));
            return ERROR_SHARING_VIOLATION;
        }
    Token = t.Next++;
    entry.Opens.append({Token, Access, ShareMode});
    t.ByToken.insert(Token, KeyOf(File));
    return ERROR_SUCCESS;
}

void UnregisterFileOpen(quint64 Token) {
    if (Token == 0) return;
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    const auto it = t.ByToken.find(Token);
    if (it == t.ByToken.end()) return;
    const TKey key = it.value();
    t.ByToken.erase(it);
    TFileEntry& entry = t.Files[key];
    entry.Opens.removeIf([&](const TOpen& o) { return o.Token == Token; });
    // Closing drops the handle's locks too, so none outlives its open.
    entry.Locks.removeIf([&](const TRange& r) { return r.Token == Token; });
    if (entry.Opens.isEmpty()) t.Files.remove(key);
}

DWORD CheckFileDeletable(const TFileIdentity& File) {
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    // A lookup with constFind, unlike the [] in RegisterFileOpen, leaves no empty entry behind for
    // a file that is not open.
    const auto it = t.Files.constFind(KeyOf(File));
    if (it == t.Files.constEnd()) return ERROR_SUCCESS;
    for (const TOpen& open : it->Opens)
        if (!(open.Share & FILE_SHARE_DELETE)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

namespace {

// The caller must hold Lock for as long as it uses the pointer: a change to Files can move or
// remove the entry.
TFileEntry* EntryOf(TTable& T, quint64 Token) {
    const auto it = T.ByToken.constFind(Token);
    if (it == T.ByToken.constEnd()) return nullptr;
    const auto file = T.Files.find(it.value());
    return file == T.Files.end() ? nullptr : &file.value();
}

}  // namespace

DWORD LockFileRange(quint64 Token, quint64 Offset, quint64 Length) {
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    TFileEntry* entry = EntryOf(t, Token);
    if (!entry) return ERROR_INVALID_HANDLE;
    // The token is not compared, so a handle's own earlier lock also refuses an overlapping one.
    for (const TRange& r : entry->Locks)
        if (r.Overlaps(Offset, Length)) return ERROR_LOCK_VIOLATION;
    entry->Locks.append({Token, Offset, Length});
    return ERROR_SUCCESS;
}

DWORD UnlockFileRange(quint64 Token, quint64 Offset, quint64 Length) {
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    TFileEntry* entry = EntryOf(t, Token);
    if (!entry) return ERROR_INVALID_HANDLE;
    for (qsizetype i = 0; i < entry->Locks.size(); ++i) {
        const TRange& r = entry->Locks[i];
        // Only the exact range of an earlier lock matches: one over bytes 0 to 99 cannot be
        // released in two halves.
        if (r.Token == Token && r.Offset == Offset && r.Length == Length) {
            entry->Locks.removeAt(i);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_NOT_LOCKED;
}

// The handle's own locks do not stand in its way, and a token without an entry passes, where
// LockFileRange answers ERROR_INVALID_HANDLE.
DWORD CheckFileRange(quint64 Token, quint64 Offset, quint64 Length) {
    TTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Lock);
    TFileEntry* entry = EntryOf(t, Token);
    if (!entry) return ERROR_SUCCESS;
    for (const TRange& r : entry->Locks)
        if (r.Token != Token && r.Overlaps(Offset, Length)) return ERROR_LOCK_VIOLATION;
    return ERROR_SUCCESS;
}
