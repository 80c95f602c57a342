// Searches: FindFirstFileW / FindNextFileW / FindClose, with masks matched
// as Windows matches them.
#include <QFile>
#include <algorithm>
#include <vector>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include "platform/call_charge_internal.h"
#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/files_machine_internal.h"
#include "platform/handles.h"
#include "platform/machine.h"

namespace {

// The expression characters Windows turns a search mask into.
constexpr char16_t kDosStar = u'<';  // any run that does not take the name's last dot
constexpr char16_t kDosQm = u'>';    // one character, or none before a dot or at the end
constexpr char16_t kDosDot = u'"';   // a dot, or nothing at the end of the name

// Rewrites the mask in place from left to right. Each step looks one character ahead, at a
// character the loop has not changed yet, so a case is chosen by the mask as written. "a*.tx?"
// becomes "a<.tx>", and "*." becomes "<" followed by a double quote, which matches "readme" but
// not "a.txt". A star with no dot after it stays a plain star.
QString Expression(const QString& Mask) {
    // Callers test the result for "*" and then skip the matcher altogether.
    if (Mask == QLatin1String("*.*")) return QStringLiteral("*");
    QString e = FoldName(Mask);
    for (int i = 0; i < e.size(); ++i) {
        const QChar next = i + 1 < e.size() ? e[i + 1] : QChar();
        if (e[i] == u'?') {
            e[i] = kDosQm;
        } else if (e[i] == u'*' && next == u'.') {
            e[i] = kDosStar;
        } else if (e[i] == u'.' && (next == u'?' || next == u'*' || next.isNull())) {
            e[i] = kDosDot;
        }
    }
    return e;
}

// Answers whether the expression from position E on matches the name from position N on. Each step
// asks the same question for E + 1, so the recursion ends and never needs a cell that is still
// being computed. The answers are kept, as several stars would otherwise try the same pairs again
// and again. Both strings must already be folded, because characters are compared exactly.
class TMatcher {
public:
    TMatcher(const QString& Expr, const QString& Name)
        : FExpr(Expr),
          FName(Name),
          FLastDot(int(Name.lastIndexOf(u'.'))),
          FMemo(size_t((Expr.size() + 1) * (Name.size() + 1)), -1) {}

    bool Match(int E, int N) {
        // A row holds the name's size plus one cells, since N may stand just past the end. For a
        // name of 5 characters, Match(2, 3) uses cell 2 * 6 + 3 = 15. The reference stays good
        // through the recursion because the vector is never resized.
        int8_t& memo = FMemo[size_t(E * (FName.size() + 1) + N)];
        if (memo < 0) memo = Compute(E, N) ? 1 : 0;
        return memo == 1;
    }

private:
    // References, not copies: both strings must outlive the matcher.
    const QString& FExpr;
    const QString& FName;
    // -1 for a name without a dot; kDosStar then runs as freely as a plain star.
    int FLastDot;
    // -1 is not yet known, 0 no match, 1 match.
    std::vector<int8_t> FMemo;

    bool Compute(int E, int N) {
        const int nameSize = int(FName.size());
        if (E == FExpr.size()) return N == nameSize;
        const char16_t c = FExpr[E].unicode();
        switch (c) {
            case u'*':
                for (int k = N; k <= nameSize; ++k)
                    if (Match(E + 1, k)) return true;
                return false;
            case kDosStar:
                for (int k = N; k <= nameSize; ++k) {
                    if (Match(E + 1, k)) return true;
                    // The test comes after the try at k, so the rest of the expression may still
                    // begin at the last dot itself. With "*.c" and "a.b.c" the run takes "a.b" and
                    // stops at k = 3, where ".c" matches. A run that starts behind the last dot
                    // never meets this stop.
                    if (k == FLastDot) return false;  // the run may not take the last dot
                }
                return false;
            case kDosQm:
                if (N == nameSize || FName[N] == u'.') return Match(E + 1, N);
                return Match(E + 1, N + 1);
            case kDosDot:
                // So "a.*" also finds a file named just "a".
                if (N == nameSize) return Match(E + 1, N);
                return FName[N] == u'.' && Match(E + 1, N + 1);
            default:
                return N < nameSize && FName[N] == FExpr[E] && Match(E + 1, N + 1);
        }
    }
};

// Holds the whole result of a search, gathered by FindFirstFileW. FindNextFileW just steps through
// it, so later changes in the folder do not show in a running search.
class TFindHandle final : public THandleObject {
public:
    bool ClosedByCloseHandle() const override { return false; }
    std::vector<WIN32_FIND_DATAW> Entries;
    // Index of the entry to hand out next; equal to the size of Entries when the search is used
    // up.
    size_t Next = 0;
};

void Fill(WIN32_FIND_DATAW& Data, const TResolvedPath& P, DWORD Attributes, const FILETIME& Created,
          const QString& Name) {
    Data = WIN32_FIND_DATAW();
    Data.dwFileAttributes = Attributes;
    Data.ftCreationTime = Created;
    Data.ftLastAccessTime = FileTimeFromTimespec(P.Stat.st_atim);
    Data.ftLastWriteTime = FileTimeFromTimespec(P.Stat.st_mtim);
    // Folders and links to nothing report size 0. Other sizes are split in two halves: 5 GiB is
    // 0x140000000, giving high 1 and low 0x40000000.
    const quint64 size = S_ISDIR(P.Stat.st_mode) || P.Dangling ? 0 : quint64(P.Stat.st_size);
    Data.nFileSizeHigh = DWORD(size >> 32);
    Data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    if (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) Data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    Data.cFileName = Name;
}

// "." or "..": the folder itself or its parent, by path. "." of a linked
// folder is the folder the link leads to, not the link.
bool DescribeDots(TMachineFiles& F, const QByteArray& Folder, const QByteArray& Dots,
                  WIN32_FIND_DATAW& Data) {
    TResolvedPath p;
    p.Host = Folder + '/' + Dots;
    p.ParentHost = Folder;
    if (!StatByPath(p)) return false;
    Fill(Data, p, F.Attributes(p), F.CreationTime(p), QString::fromLatin1(Dots));
    return true;
}

// Splits "folder\mask" at the last separator; the folder keeps what the caller wrote.
bool SplitMask(const QString& FileName, QString& Folder, QString& Mask) {
    // After this prefix a forward slash is no separator. It stays in the mask, where
    // FindFirstFileW refuses it as an invalid name.
    const bool literal = FileName.startsWith(QLatin1String("\\\\?\\"));
    int cut = int(FileName.lastIndexOf(u'\\'));
    if (!literal) cut = std::max(cut, int(FileName.lastIndexOf(u'/')));
    if (cut < 0) {
        if (FileName.size() >= 2 && FileName[1] == u':') {
            // "C:*.txt" has no separator, so the drive part "C:" is the folder and "*.txt" the
            // mask.
            Folder = FileName.left(2);
            Mask = FileName.mid(2);
        } else {
            Folder = QStringLiteral(".");
            Mask = FileName;
        }
    } else {
        // The separator stays with the folder, so that "C:\*" searches "C:\" and not "C:", which
        // names a drive without its root.
        Folder = FileName.left(cut + 1);
        Mask = FileName.mid(cut + 1);
    }
    // A name that ends in a separator leaves no mask, which FindFirstFileW reports as a file not
    // found.
    return !Mask.isEmpty();
}

}  // namespace

bool MatchesSearchMask(const QString& Name, const QString& Mask) {
    const QString expr = Expression(Mask);
    if (expr == QLatin1String("*")) return true;
    const QString name = FoldName(Name);
    return TMatcher(expr, name).Match(0, 0);
}

HANDLE FindFirstFileW(const QString& lpFileName, WIN32_FIND_DATAW* lpFindFileData) {
    const TChargedCall charged;
    const auto failed = [](DWORD error) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    TMachine* machine = CurrentMachine();
    if (!machine) return failed(ERROR_NOT_READY);
    TMachineFiles& F = machine->Files();
    QString folderText, mask;
    if (!SplitMask(lpFileName, folderText, mask)) return failed(ERROR_FILE_NOT_FOUND);
    // The angle brackets and the double quote must be refused before Expression runs, or they
    // would be taken for its own special characters. The star and question mark pass.
    for (const QChar c : mask)
        if (c.unicode() < 32 || QStringView(u"<>:\"|/\\").contains(c)) return failed(ERROR_INVALID_NAME);
    TResolvedPath folder;
    DWORD error = F.Resolve(folderText, folder);
    if (error == ERROR_SUCCESS && !folder.Exists) error = ERROR_PATH_NOT_FOUND;
    if (error != ERROR_SUCCESS) return failed(error);
    if (!folder.IsDir()) return failed(ERROR_DIRECTORY);
    if (IsDeniedToUser(F, folder.Path)) return failed(ERROR_ACCESS_DENIED);
    // Must stay alive until the entries are described: found holds plain pointers into its Sorted
    // list.
    const auto listing = F.Listing(folder.Host, folder.Stat);
    if (!listing) return failed(ERROR_ACCESS_DENIED);
    const QString expr = Expression(mask);
    const auto matches = [&](const QString& Folded) {
        return expr == QLatin1String("*") || TMatcher(expr, Folded).Match(0, 0);
    };
    auto search = std::make_shared<TFindHandle>();
    if (!folder.Path.IsRoot()) {
        for (const char* dots : {".", ".."}) {
            WIN32_FIND_DATAW data;
            if (matches(QString::fromLatin1(dots)) && DescribeDots(F, folder.Host, QByteArray(dots), data))
                search->Entries.push_back(std::move(data));
        }
    }
    // Names first, so that only the entries that match are asked about.
    std::vector<const TDirListing::TEntry*> found;
    for (const TDirListing::TEntry& entry : listing->Sorted)
        if (matches(entry.Folded)) found.push_back(&entry);
    // A name without wild cards may be an entry's 8.3 name, as Windows finds it.
    if (found.empty() && mask.contains(u'~') && !mask.contains(u'*') && !mask.contains(u'?')) {
        // Gives the host name behind the short name, or an empty one; the loop then looks up the
        // entry that bears it.
        const QByteArray host = HostNameOfShortName(*listing, FoldName(mask));
        for (const TDirListing::TEntry& entry : listing->Sorted)
            if (!host.isEmpty() && entry.Host == host) found.push_back(&entry);
    }
    // One open of the folder pays for itself from the second entry on.
    TOpenFolder open;
    // With fewer than two matches, or when the folder cannot be opened, just the host path is set.
    // A failed open therefore does not end the search.
    if (found.size() < 2 || !open.Open(folder.Host, folder.Stat)) open.Host = folder.Host;
    for (const TDirListing::TEntry* entry : found) {
        TResolvedPath p;
        DWORD attributes = 0;
        FILETIME created;
        // An entry that cannot be described, for example because it was removed after the listing,
        // is left out and does not fail the search.
        if (!F.DescribeEntry(open, entry->Host, p, attributes, created)) continue;
        WIN32_FIND_DATAW data;
        Fill(data, p, attributes, created, entry->Name);
        search->Entries.push_back(std::move(data));
    }
    // Tested after the descriptions, since names may have matched and yet all been skipped above.
    if (search->Entries.empty()) return failed(ERROR_FILE_NOT_FOUND);
    if (lpFindFileData) *lpFindFileData = search->Entries[0];
    search->Next = 1;
    SetLastError(ERROR_SUCCESS);
    return AllocateHandle(search);
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) {
    const TChargedCall charged;
    auto search = LookupHandleAs<TFindHandle>(hFindFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Next is not moved here, so further calls keep reporting the end.
    if (search->Next >= search->Entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return 0;
    }
    // A null pointer skips the copy, but the entry still counts as handed out.
    if (lpFindFileData) *lpFindFileData = search->Entries[search->Next];
    ++search->Next;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL FindClose(HANDLE hFindFile) {
    const TChargedCall charged;
    // The type is checked first, so that a handle of another kind is refused and not released.
    if (!LookupHandleAs<TFindHandle>(hFindFile) || !ReleaseHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

namespace {

// The root folder already ends in a slash; adding another would give "//name".
QByteArray JoinHostName(const QByteArray& Folder, const QByteArray& Name) {
    return Folder.endsWith('/') ? Folder + Name : Folder + '/' + Name;
}

// A name that a path component of its own spelling leads back to unchanged.
bool ParsesAsItself(const TDirListing::TEntry& E) {
    const QString& n = E.Name;
    if (n.isEmpty() || n.size() > 255 || n == QLatin1String(".") || n == QLatin1String("..") ||
        n.endsWith(u'.') || n.endsWith(u' '))
        return false;
    for (const QChar c : n)
        if (c.unicode() < 32 || QStringView(u"<>:\"|?*/\\").contains(c)) return false;
    // Host bytes that do not survive decoding and encoding again would make the name lead to some
    // other file.
    return QFile::encodeName(n) == E.Host;
}

// The directory and reparse-point bits of a listed entry; false when it is gone.
bool KindOf(const QByteArray& Folder, const TDirListing::TEntry& E, DWORD& Attributes) {
    // Works from the type the directory read gave, and asks the file system about links and
    // unknown types alone. This keeps a walk of a large folder cheap.
    unsigned char type = E.Type;
    if (type == DT_DIR || (type != DT_LNK && type != DT_UNKNOWN)) {
        Attributes = type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : 0;
        return true;
    }
    const QByteArray host = JoinHostName(Folder, E.Host);
    struct stat st {};
    // Some file systems give no type. lstat is used so that a link is still seen as a link and
    // goes on to the stat below.
    if (type == DT_UNKNOWN) {
        if (::lstat(host.constData(), &st) != 0) return false;
        type = S_ISLNK(st.st_mode) ? DT_LNK : (S_ISDIR(st.st_mode) ? DT_DIR : DT_REG);
    }
    if (type == DT_DIR) {
        Attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (type != DT_LNK) {
        Attributes = 0;
    } else if (::stat(host.constData(), &st) != 0) {
        Attributes = FILE_ATTRIBUTE_REPARSE_POINT;  // a link to nothing
    } else {
        // A link to a folder carries both bits, while a link to a file is shown as a plain file.
        Attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT : 0;
    }
    return true;
}

}  // namespace

// What one opened folder needs, both for its entries and for opening its subfolders. Entries and
// Listed run in step: the same index means the same entry in both. Listed points into Listing,
// which the shared pointer keeps alive as long as the state.
struct TFolderWalk::TState {
    TMachine* Machine = nullptr;
    QString Text;    // the folder as the caller named it, with its closing backslash
    // Kept apart from Path because DoOpenSub adds a name to the unredirected form and redirects
    // the result anew.
    TWinPath Named;  // ... parsed
    TWinPath Path;   // ... redirected
    QByteArray Host;
    std::shared_ptr<const TDirListing> Listing;
    std::vector<TWalkEntry> Entries;
    std::vector<const TDirListing::TEntry*> Listed;  // null for "." and ".."

    // Expects Host and Path to be set and Entries to be empty. When it fails, Entries is still
    // empty.
    bool Fill(TMachineFiles& Files, const struct stat& St) {
        Listing = Files.Listing(Host, St);
        if (!Listing) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (!Path.IsRoot()) {
            for (const char* dots : {".", ".."}) {
                Entries.push_back(TWalkEntry{QString::fromLatin1(dots), FILE_ATTRIBUTE_DIRECTORY});
                // Keeps the indexes in step, and sends DoOpenSub down the full path for the dots.
                Listed.push_back(nullptr);
            }
        }
        Entries.reserve(Listing->Sorted.size() + Entries.size());
        for (const TDirListing::TEntry& entry : Listing->Sorted) {
            DWORD attributes = 0;
            if (!KindOf(Host, entry, attributes)) continue;
            Entries.push_back(TWalkEntry{entry.Name, attributes});
            Listed.push_back(&entry);
        }
        // Reached for a drive's root alone, as other folders have at least the two dot entries.
        if (Entries.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        SetLastError(ERROR_SUCCESS);
        return true;
    }
};

TFolderWalk::TFolderWalk() = default;
// Defined here, where TState is complete, because destroying the state needs its full type.
TFolderWalk::~TFolderWalk() = default;

const std::vector<TWalkEntry>& TFolderWalk::Entries() const {
    // Gives a walk that holds no state something lasting to refer to.
    static const std::vector<TWalkEntry> kNone;
    return F ? F->Entries : kNone;
}

// A walk of a folder is one call, as reading the folder is one read.
bool TFolderWalk::Open(const QString& Folder) {
    const TChargedCall charged;
    return DoOpen(Folder);
}

bool TFolderWalk::OpenSub(const TFolderWalk& Parent, int Index) {
    const TChargedCall charged;
    return DoOpenSub(Parent, Index);
}

// Parses, redirects and resolves the name, then checks the folder. Each step runs only while there
// is no error, so the first error is the one reported.
bool TFolderWalk::DoOpen(const QString& Folder) {
    F = std::make_unique<TState>();
    F->Machine = CurrentMachine();
    if (!F->Machine) {
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    TMachineFiles& files = F->Machine->Files();
    // The closing backslash turns "C:" into the root "C:\", and lets DoOpenSub append an entry's
    // name directly.
    F->Text = Folder.endsWith(u'\\') ? Folder : Folder + u'\\';
    DWORD error = files.Parse(F->Text, F->Named);
    TResolvedPath folder;
    if (error == ERROR_SUCCESS) {
        F->Path = F->Named;
        files.Redirect(F->Path);
        error = files.Resolve(F->Path, folder);
    }
    if (error == ERROR_SUCCESS && !folder.Exists) error = ERROR_PATH_NOT_FOUND;
    if (error == ERROR_SUCCESS && !folder.IsDir()) error = ERROR_DIRECTORY;
    if (error == ERROR_SUCCESS && IsDeniedToUser(files, folder.Path)) error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return false;
    }
    F->Host = folder.Host;
    return F->Fill(files, folder.Stat);
}

// Opens a listed subfolder from the parent's host folder, without resolving the whole path again.
// Wherever that shortcut might give another folder than the full way, it falls back to Open with
// the text.
bool TFolderWalk::DoOpenSub(const TFolderWalk& Parent, int Index) {
    const TState* parent = Parent.F.get();
    if (!parent || Index < 0 || size_t(Index) >= parent->Entries.size()) {
        F.reset();
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const QString text = parent->Text + parent->Entries[size_t(Index)].Name + u'\\';
    const TDirListing::TEntry* listed = parent->Listed[size_t(Index)];
    TMachine* machine = CurrentMachine();
    // The shortcut is for entries listed as real folders. Dots, links and entries of unknown type
    // need the full resolution, and so does a walk that began under another machine.
    if (!listed || machine != parent->Machine || listed->Type != DT_DIR || !ParsesAsItself(*listed))
        return Open(text);
    // The parent's host folder gives the same folder unless redirection leads elsewhere.
    TMachineFiles& files = machine->Files();
    TWinPath named = parent->Named;
    named.Parts.append(listed->Name);
    TWinPath path = named;
    files.Redirect(path);
    // The redirected path must be the parent's redirected path plus this one name. If C:\a stays
    // in place but C:\a\b is redirected to C:\x\b, the first parts differ and the full way is
    // taken. The size test must come before std::equal, which reads as many parts as the parent
    // has.
    if (path.Drive != parent->Path.Drive || path.Parts.size() != parent->Path.Parts.size() + 1 ||
        path.Parts.last() != listed->Name ||
        !std::equal(parent->Path.Parts.begin(), parent->Path.Parts.end(), path.Parts.begin()))
        return Open(text);
    if (IsDeniedToUser(files, path)) {
        F.reset();
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const QByteArray host = JoinHostName(parent->Host, listed->Host);
    struct stat st {};
    // The listing may be older than the folder's present state. If the entry is gone or is now a
    // link, Open decides what it is and sets the error.
    if (::lstat(host.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return Open(text);
    // Built in full before F is replaced, so that it also works when Parent is this same walk.
    auto state = std::make_unique<TState>();
    state->Machine = machine;
    state->Text = text;
    state->Named = std::move(named);
    state->Path = std::move(path);
    state->Host = host;
    F = std::move(state);
    return F->Fill(files, st);
}
