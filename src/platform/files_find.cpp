// Searches: FindFirstFileW / FindNextFileW / FindClose, with masks matched
// as Windows matches them.
#include <QFile>
#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/files_machine.h"
#include "platform/handles.h"
#include "platform/machine.h"

namespace {

// The expression characters Windows turns a search mask into.
constexpr char16_t kDosStar = u'<';  // any run that does not take the name's last dot
constexpr char16_t kDosQm = u'>';    // one character, or none before a dot or at the end
constexpr char16_t kDosDot = u'"';   // a dot, or nothing at the end of the name

// Rewrites a mask into the characters TMatcher knows, folded for comparison without letter case.
// "a*.txt" becomes a<.txt, "name.*" becomes name"* and "*." becomes <". "*.*" is answered first,
// since by the rules below it would turn into an expression of its own instead of plain "*".
QString Expression(const QString& Mask) {
    if (Mask == QLatin1String("*.*")) return QStringLiteral("*");
    QString e = FoldName(Mask);
    // Works from left to right in place: next is still the mask's own character when the current
    // one is decided.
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

// Answers whether the expression from position E on matches the name from position N on. Both
// strings are held by reference and must outlive the matcher. Each step moves on to E + 1, so the
// recursion ends, and the memo keeps masks with several stars from trying the same pair again.
class TMatcher {
public:
    TMatcher(const QString& Expr, const QString& Name)
        : FExpr(Expr),
          FName(Name),
          FLastDot(int(Name.lastIndexOf(u'.'))),
          FMemo(size_t((Expr.size() + 1) * (Name.size() + 1)), -1) {}

    bool Match(int E, int N) {
        // -1 means not yet computed. The table has one row and one column more than the strings
        // have characters, because E and N may stand at the end. It is not resized later, so the
        // reference survives the recursion.
        int8_t& memo = FMemo[size_t(E * (FName.size() + 1) + N)];
        if (memo < 0) memo = Compute(E, N) ? 1 : 0;
        return memo == 1;
    }

private:
    const QString& FExpr;
    const QString& FName;
    int FLastDot;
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
                // For "*.", that is <", the name "ab" matches at k = 2, where the dot may stand
                // for nothing. "a.b" fails: at k = 1 the dot matches but "b" is left over, and the
                // run stops there. Without a dot in the name FLastDot is -1 and the run is free.
                for (int k = N; k <= nameSize; ++k) {
                    if (Match(E + 1, k)) return true;
                    if (k == FLastDot) return false;  // the run may not take the last dot
                }
                return false;
            case kDosQm:
                if (N == nameSize || FName[N] == u'.') return Match(E + 1, N);
                return Match(E + 1, N + 1);
            case kDosDot:
                if (N == nameSize) return Match(E + 1, N);
                return FName[N] == u'.' && Match(E + 1, N + 1);
            default:
                return N < nameSize && FName[N] == FExpr[E] && Match(E + 1, N + 1);
        }
    }
};

// One name in three forms: Name to reach the host file, WindowsName to hand to the caller, Folded
// to match and sort by.
struct TFoundEntry {
    QByteArray Name;  // host name; "." and ".." as they are
    QString WindowsName;
    QString Folded;
};

// A search is a snapshot: FindFirstFileW describes the entries once, and files that come or go
// afterwards do not change what FindNextFileW returns.
class TFindHandle final : public THandleObject {
public:
    bool ClosedByCloseHandle() const override { return false; }
    std::vector<WIN32_FIND_DATAW> Entries;
    // Index of the entry that the next FindNextFileW hands out.
    size_t Next = 0;
};

// Builds the resolved path by hand from the folder and the listed name. False when the entry can
// no longer be examined, for example because it was deleted after the listing.
bool Describe(TMachineFiles& F, const QByteArray& Folder, const TFoundEntry& Entry, WIN32_FIND_DATAW& Data) {
    TResolvedPath p;
    const bool dots = Entry.Name == "." || Entry.Name == "..";
    p.Host = dots ? (Entry.Name == "." ? Folder : Folder + "/..") : Folder + '/' + Entry.Name;
    p.Name = dots ? QByteArray() : Entry.Name;
    p.ParentHost = Folder;
    if (::lstat(p.Host.constData(), &p.LinkStat) != 0) return false;
    p.Exists = true;
    p.Stat = p.LinkStat;
    p.IsLink = S_ISLNK(p.LinkStat.st_mode);
    // For a link this stat also fills p.Stat with the target's data, so times and size are the
    // target's. When it fails, the link's own data are put back.
    p.Dangling = p.IsLink && ::stat(p.Host.constData(), &p.Stat) != 0;
    if (p.Dangling) p.Stat = p.LinkStat;
    Data = WIN32_FIND_DATAW();
    Data.dwFileAttributes = F.Attributes(p);
    Data.ftCreationTime = F.CreationTime(p);
    Data.ftLastAccessTime = FileTimeFromTimespec(p.Stat.st_atim);
    Data.ftLastWriteTime = FileTimeFromTimespec(p.Stat.st_mtim);
    // Folders and dangling links report 0. A file of 5 GiB, 5368709120 bytes, is split into high 1
    // and low 1073741824.
    const quint64 size = S_ISDIR(p.Stat.st_mode) || p.Dangling ? 0 : quint64(p.Stat.st_size);
    Data.nFileSizeHigh = DWORD(size >> 32);
    Data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
    if (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) Data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    Data.cFileName = Entry.WindowsName;
    return true;
}

// Splits "folder\mask" at the last separator; the folder keeps what the caller wrote.
bool SplitMask(const QString& FileName, QString& Folder, QString& Mask) {
    const bool literal = FileName.startsWith(QLatin1String("\\\\?\\"));
    int cut = int(FileName.lastIndexOf(u'\\'));
    if (!literal) cut = std::max(cut, int(FileName.lastIndexOf(u'/')));
    if (cut < 0) {
        // "C:*.txt" has no separator but names a drive: the folder is "C:" and the mask "*.txt".
        if (FileName.size() >= 2 && FileName[1] == u':') {
            Folder = FileName.left(2);
            Mask = FileName.mid(2);
        } else {
            Folder = QStringLiteral(".");
            Mask = FileName;
        }
    } else {
        // The separator stays with the folder: "C:\*" must give "C:\", since "C:" alone means the
        // drive's current folder. A name ending in a separator leaves an empty mask, which the
        // caller refuses.
        Folder = FileName.left(cut + 1);
        Mask = FileName.mid(cut + 1);
    }
    return !Mask.isEmpty();
}

}  // namespace

bool MatchesSearchMask(const QString& Name, const QString& Mask) {
    const QString expr = Expression(Mask);
    if (expr == QLatin1String("*")) return true;
    const QString name = FoldName(Name);
    return TMatcher(expr, name).Match(0, 0);
}

// Collects, sorts and describes the matches first and allocates the handle last, so a failing
// search leaves no handle behind.
HANDLE FindFirstFileW(const QString& lpFileName, WIN32_FIND_DATAW* lpFindFileData) {
    const auto failed = [](DWORD error) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    TMachine* machine = CurrentMachine();
    if (!machine) return failed(ERROR_NOT_READY);
    TMachineFiles& F = machine->Files();
    QString folderText, mask;
    if (!SplitMask(lpFileName, folderText, mask)) return failed(ERROR_FILE_NOT_FOUND);
    // Among the refused characters are < > and the double quote, which would otherwise act as
    // expression characters in TMatcher.
    for (const QChar c : mask)
        if (c.unicode() < 32 || QStringView(u"<>:\"|/\\").contains(c)) return failed(ERROR_INVALID_NAME);
    TResolvedPath folder;
    DWORD error = F.Resolve(folderText, folder);
    if (error == ERROR_SUCCESS && !folder.Exists) error = ERROR_PATH_NOT_FOUND;
    if (error != ERROR_SUCCESS) return failed(error);
    if (!folder.IsDir()) return failed(ERROR_DIRECTORY);
    const auto listing = F.Listing(folder.Host, folder.Stat);
    if (!listing) return failed(ERROR_ACCESS_DENIED);
    std::vector<TFoundEntry> found;
    const QString expr = Expression(mask);
    const auto consider = [&](const QByteArray& name) {
        TFoundEntry entry{name, QFile::decodeName(name), QString()};
        entry.Folded = FoldName(entry.WindowsName);
        if (expr == QLatin1String("*") || TMatcher(expr, entry.Folded).Match(0, 0)) found.push_back(entry);
    };
    // The dot entries go through the mask like other names, and a drive's root has none.
    if (!folder.Path.IsRoot()) {
        consider(QByteArrayLiteral("."));
        consider(QByteArrayLiteral(".."));
    }
    // Sorting starts behind the dot entries, which therefore stay in front.
    const size_t dots = found.size();
    for (const QByteArray& name : listing->Names) consider(name);
    // Host names that differ only in letter case fold alike; the host name then settles their
    // order.
    std::sort(found.begin() + std::ptrdiff_t(dots), found.end(),
              [](const TFoundEntry& a, const TFoundEntry& b) {
                  return a.Folded != b.Folded ? a.Folded < b.Folded : a.Name < b.Name;
              });
    auto search = std::make_shared<TFindHandle>();
    for (const TFoundEntry& entry : found) {
        WIN32_FIND_DATAW data;
        if (Describe(F, folder.Host, entry, data)) search->Entries.push_back(std::move(data));
    }
    // Tested after Describe, because matches that vanished meanwhile are dropped.
    if (search->Entries.empty()) return failed(ERROR_FILE_NOT_FOUND);
    if (lpFindFileData) *lpFindFileData = search->Entries[0];
    search->Next = 1;
    SetLastError(ERROR_SUCCESS);
    return AllocateHandle(search);
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) {
    auto search = LookupHandleAs<TFindHandle>(hFindFile);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (search->Next >= search->Entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return 0;
    }
    // Without a buffer the entry is skipped all the same. At the end of the list the buffer is
    // left untouched.
    if (lpFindFileData) *lpFindFileData = search->Entries[search->Next];
    ++search->Next;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL FindClose(HANDLE hFindFile) {
    // The type is checked before the release, so a file's handle passed here by mistake stays
    // open.
    if (!LookupHandleAs<TFindHandle>(hFindFile) || !ReleaseHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}
