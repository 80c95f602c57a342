// Listing, counting and finding files and folders, and the mask language.
#include <QStringList>
#include <mutex>

#include "foundation/fast_cache.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/files_find.h"

namespace {

// Whether C is one of the characters of a bracketed set ("abc", "a-z"; "!..." for none of them).
bool InSet(QChar C, QStringView Set) {
    // A leading "!" is taken off first and only flips the answer at the end: "!a-c" with "b" finds
    // a match in the rest, so the result is false.
    const bool negate = Set.startsWith(u'!');
    if (negate) Set = Set.mid(1);
    bool found = false;
    for (qsizetype i = 0; i < Set.size() && !found; ++i) {
        // A "-" makes a range only with a character on both sides. In "a-" the dash is a plain
        // member of the set, so "a" and "-" both match.
        if (i + 2 < Set.size() && Set[i + 1] == u'-') {
            found = C >= Set[i] && C <= Set[i + 2];
            i += 2;
        } else {
            found = C == Set[i];
        }
    }
    return found != negate;
}

}  // namespace

// Walks both texts once and remembers only the latest "*". On a mismatch that star swallows one
// more character and the rest of the pattern is tried again, without recursion. "aab" against
// "*ab": "a" fits, then "a" fails on "b", the star takes the first "a", and "ab" fits the
// remainder.
bool WildcardMatch(QStringView Name, QStringView Pattern) {
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < Name.size()) {
        if (p < Pattern.size()) {
            const QChar c = Pattern[p];
            if (c == u'*') {
                // A star first stands for nothing; starP is the pattern position after it, starN
                // the first name character it has not swallowed.
                starP = ++p;
                starN = n;
                continue;
            }
            qsizetype next = p + 1;
            bool one = c == u'?' || c == Name[n];
            if (c == u'[') {
                const qsizetype close = Pattern.indexOf(u']', p + 1);
                // indexOf gives -1 without a closing bracket; then "one" keeps the plain
                // comparison made above and "[" matches only itself.
                if (close > p) {
                    one = InSet(Name[n], Pattern.mid(p + 1, close - p - 1));
                    next = close + 1;
                }
            }
            if (one) {
                p = next;
                ++n;
                continue;
            }
        }
        // Without an earlier star there is nothing to stretch, so the first mismatch settles it.
        // This also covers a pattern used up before the name.
        if (starP < 0) return false;
        p = starP;
        n = ++starN;
    }
    while (p < Pattern.size() && Pattern[p] == u'*') ++p;
    // The name is used up here; only trailing stars may be left over, since they can stand for
    // nothing.
    return p == Pattern.size();
}

namespace {

// Held for each access to the cache below, which all threads share.
std::mutex GLO_FilenameParserCacheLock;
TFastIntStringCache& FilenameParserCache() {
    static TFastIntStringCache cache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT));
    return cache;
}

// An absolute end for a whole walk; no end when the limit is 0 or less.
struct TDeadline {
    // The seconds are widened before the multiplication, because a large limit times 1000 would
    // not fit an int. -1 marks "no limit", which Passed tests first.
    explicit TDeadline(int MaxRunTimeSecs)
        : FStart(GetTickCount()), FLimitMs(MaxRunTimeSecs > 0 ? qint64(MaxRunTimeSecs) * 1000 : -1) {}
    bool Passed() const { return FLimitMs >= 0 && qint64(TicksElapsed(FStart)) >= FLimitMs; }
    DWORD FStart;
    qint64 FLimitMs;
};

bool IsDotEntry(const QString& Name) {
    return Name == QLatin1String(".") || Name == QLatin1String("..");
}

// The settings and state of one walk, shared by all its recursion levels. Deadline and Out are
// borrowed and must outlive the walk.
struct TWalk {
    QString Mask;
    bool ExactName = false;
    bool SubDirs = false;
    bool FullNames = false;
    const TDeadline* Deadline = nullptr;
    TFastStringList* Out = nullptr;
    bool Stopped = false;

    // An empty mask takes every file. An exact name is compared directly and so leaves no entry in
    // the verdict cache.
    bool Wanted(const QString& Name) const {
        if (Mask.isEmpty()) return true;
        if (ExactName) return StringCompare(Name, Mask);
        return FilenameParser(Name, Mask);
    }

    // Dir must end with a backslash, as names are appended to it directly. Depth counts the levels
    // still allowed below this folder: with 1, the files of Dir and of its direct sub-folders are
    // listed.
    void Run(const TFolderWalk& Folder, const QString& Dir, int Depth) {
        const std::vector<TWalkEntry>& entries = Folder.Entries();
        for (size_t i = 0; i < entries.size() && !Stopped; ++i) {
            SmartUpdate();
            if (Deadline->Passed()) {
                // Set once for the whole walk: the loops of the outer levels test it too, so they
                // end as soon as the inner one returns. What was found so far stays in Out.
                Stopped = true;
                break;
            }
            const TWalkEntry& entry = entries[i];
            // "." and ".." carry the directory attribute; entering them would walk the same folder
            // again or climb out of the tree.
            if (IsDotEntry(entry.Name)) continue;
            if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                if (Wanted(entry.Name)) Out->Add(FullNames ? Dir + entry.Name : entry.Name);
            } else if (SubDirs && Depth > 0 && !(entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                TFolderWalk sub;
                if (sub.OpenSub(Folder, int(i))) Run(sub, Dir + entry.Name + u'\\', Depth - 1);
            }
        }
    }
};

bool IsPlainFolder(const TWalkEntry& Entry) {
    return (Entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(Entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !IsDotEntry(Entry.Name);
}

// Sub-folders of Dir that are no reparse points, as full paths with a backslash.
QStringList DirectSubDirs(const QString& Dir) {
    QStringList dirs;
    TFolderWalk folder;
    if (!folder.Open(Dir)) return dirs;
    for (const TWalkEntry& entry : folder.Entries())
        if (IsPlainFolder(entry)) dirs << Dir + entry.Name + u'\\';
    return dirs;
}

bool HoldsFile(const TFolderWalk& Folder) {
    const std::vector<TWalkEntry>& entries = Folder.Entries();
    // The files of this level are looked at before any sub-folder is opened, so a file near the
    // top ends the search early.
    for (const TWalkEntry& entry : entries)
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    for (size_t i = 0; i < entries.size(); ++i) {
        TFolderWalk sub;
        if (IsPlainFolder(entries[i]) && sub.OpenSub(Folder, int(i)) && HoldsFile(sub)) return true;
    }
    return false;
}

// The sub-folders of Folder (named Dir) that are no reparse points, and with SubDirs theirs;
// the list is sorted, so the order they are met in does not matter.
void AddSubDirs(TFastStringList& List, const TFolderWalk& Folder, const QString& Dir, bool SubDirs,
                bool FullNames) {
    const std::vector<TWalkEntry>& entries = Folder.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!IsPlainFolder(entries[i])) continue;
        SmartUpdate();
        // The full path is built even when bare names are listed, because the recursion needs it
        // as the prefix for the next level.
        const QString dir = Dir + entries[i].Name + u'\\';
        // The list drops duplicates, so with bare names two folders called "bin" in different
        // branches give one entry.
        List.Add(FullNames ? dir : entries[i].Name);
        TFolderWalk sub;
        if (SubDirs && sub.OpenSub(Folder, int(i))) AddSubDirs(List, sub, dir, SubDirs, FullNames);
    }
}

std::unique_ptr<TFastStringList> NewSortedList() {
    return std::make_unique<TFastStringList>(false, true, false);
}

// Tries the whole name, then its folder part, then its last part. "a*.log" fails on
// "c:\temp\a1.log" as a whole but fits the last part, "a1.log".
bool ItemMatches(const QString& Name, const QString& Item) {
    if (WildcardMatch(Name, Item)) return true;
    const qsizetype slash = Name.lastIndexOf(u'\\');
    if (slash < 0) return false;
    // The folder part keeps its backslash, so an item such as "*\temp\" can match it.
    return WildcardMatch(QStringView(Name).left(slash + 1), Item) ||
           WildcardMatch(QStringView(Name).mid(slash + 1), Item);
}

// Splits at ";" and drops empty items: "foo; *.txt;" becomes "*foo*" and "*.txt". Brackets alone
// do not count as wildcards here, so "[ab]" becomes "*[ab]*".
QStringList MaskItems(const QString& List) {
    QStringList items;
    for (const QString& part : List.split(u';')) {
        QString item = part.trimmed();
        if (item.isEmpty()) continue;
        if (!item.contains(u'*') && !item.contains(u'?')) item = u'*' + item + u'*';
        items << item;
    }
    return items;
}

bool MatchMaskList(const QString& Name, const QString& Mask) {
    QString inclusion = Mask, exclusion;
    // The first " -" divides the mask: "*.log;*.tmp -keep;old" includes "*.log" and "*.tmp", then
    // excludes "*keep*" and "*old*".
    const qsizetype minus = Mask.indexOf(QLatin1String(" -"));
    if (minus >= 0) {
        inclusion = Mask.left(minus).trimmed();
        exclusion = Mask.mid(minus + 2).trimmed();
    }
    // Compared as a pattern, "*.*" would demand a dot; this lets it take names such as "readme" as
    // well.
    const bool everything = inclusion == QLatin1String("*") || inclusion == QLatin1String("*.*");
    bool included = false;
    for (const QString& item : MaskItems(inclusion))
        if (everything || ItemMatches(Name, item)) {
            included = true;
            break;
        }
    // A mask with no inclusions, such as " -a;b", ends here and matches nothing.
    if (!included) return false;
    for (const QString& item : MaskItems(exclusion))
        if (ItemMatches(Name, item)) return false;
    return true;
}

bool ComputeFilenameParser(const QString& FileName, const QString& Mask) {
    // WildcardMatch compares letters as they stand, so both sides are folded here.
    const QString name = FileName.toLower();
    const QString mask = Mask.toLower();
    // Without a ";" the mask is one pattern: "foo" fits only a whole name or part "foo", while
    // "foo;" is a list and finds "foo" anywhere in the name.
    if (!mask.contains(u';')) return ItemMatches(name, mask);
    return MatchMaskList(name, mask);
}

}  // namespace

bool FilenameParser(const QString& FileName, const QString& Mask) {
    if (Mask == QLatin1String("*") || Mask == QLatin1String("*.*")) return true;
    // "|" cannot occur in a Windows file name, so it keeps name and mask apart in the key.
    const QString key = FileName + u'|' + Mask;
    {
        std::lock_guard<std::mutex> lock(GLO_FilenameParserCacheLock);
        int cached = 0;
        if (FilenameParserCache().Query(key, cached)) return cached == 1;
    }
    // Computed outside the lock so that other threads need not wait. Two threads may work out the
    // same key at once; the verdict depends only on name and mask, so both store the same value.
    const bool result = ComputeFilenameParser(FileName, Mask);
    std::lock_guard<std::mutex> lock(GLO_FilenameParserCacheLock);
    FilenameParserCache().Add(key, result ? 1 : 0);
    return result;
}

void ClearFilenameParserCache() {
    std::lock_guard<std::mutex> lock(GLO_FilenameParserCacheLock);
    FilenameParserCache().Clear();
}

std::unique_ptr<TFastStringList> ListFiles(const QString& Dir, bool SubDirs, const QString& SimpleMask,
                                           bool FullFileNames, int MaxSubDirDepth, int MaxRunTimeSecs) {
    const TDeadline deadline(MaxRunTimeSecs);
    auto list = std::make_unique<TFastStringList>();
    if (!SafeDirectoryExists(Dir)) return list;
    TWalk walk;
    walk.Mask = SimpleMask;
    // A "[" does not count as a wildcard here: a mask like "[ab].txt" is compared as a literal
    // name.
    walk.ExactName = !SimpleMask.isEmpty() && !SimpleMask.contains(u'*') && !SimpleMask.contains(u'?');
    walk.SubDirs = SubDirs;
    walk.FullNames = FullFileNames;
    walk.Deadline = &deadline;
    walk.Out = list.get();
    const QString root = WithTrailingBackslash(Dir);
    TFolderWalk folder;
    if (folder.Open(root)) walk.Run(folder, root, MaxSubDirDepth);
    return list;
}

int CountFiles(const QString& Dir, int MaxSubDirs, const QString& SimpleMask, int MaxRunTimeSecs) {
    if (!SafeDirectoryExists(Dir)) return 0;
    // Builds the whole list just to count it; when the time limit strikes, the count covers only
    // the files met until then.
    return ListFiles(Dir, true, SimpleMask, false, MaxSubDirs, MaxRunTimeSecs)->Count();
}

qint64 GetDirSize(const QString& Dir, bool SubDirs, int MaxRunTimeSecs) {
    // Full names are needed to ask for the sizes. The time limit covers this listing, not the size
    // queries after it.
    const auto files = ListFiles(Dir, SubDirs, QStringLiteral("*.*"), true, 10, MaxRunTimeSecs);
    qint64 total = 0;
    for (int i = 0; i < files->Count(); ++i) {
        const qint64 size = GetFileSize(files->Strings(i));
        // A file gone since the listing reports -1, which must not lower the sum.
        if (size > 0) total += size;
    }
    return total;
}

bool IsEmptyDir(const QString& Dir) {
    if (!SafeDirectoryExists(Dir)) return false;
    TFolderWalk folder;
    return !(folder.Open(WithTrailingBackslash(Dir)) && HoldsFile(folder));
}

std::unique_ptr<TFastStringList> ListDirs(const QString& Dir, bool SubDirs, bool FullDirNames) {
    auto list = NewSortedList();
    if (!SafeDirectoryExists(Dir)) return list;
    const QString root = WithTrailingBackslash(Dir);
    TFolderWalk folder;
    if (folder.Open(root)) AddSubDirs(*list, folder, root, SubDirs, FullDirNames);
    return list;
}

std::unique_ptr<TFastStringList> ListDirsEx(const QString& Dir, int MaxResults) {
    auto list = NewSortedList();
    if (!SafeDirectoryExists(Dir)) return list;
    for (const QString& dir : DirectSubDirs(WithTrailingBackslash(Dir))) {
        // The limit applies in the order the folder lists its entries, before sorting, so the
        // result need not be the first names of the alphabet. A MaxResults of 0 or less gives an
        // empty list.
        if (list->Count() >= MaxResults) break;
        list->Add(dir);
    }
    return list;
}

std::unique_ptr<TFastStringList> FindFile(const QString& Filename, const TStringList* SearchDirs) {
    auto list = NewSortedList();
    if (!SearchDirs) return list;
    for (int i = 0; i < SearchDirs->Count(); ++i) {
        const QString path = WithTrailingBackslash(SearchDirs->Strings(i)) + Filename;
        if (SafeFileExists(path)) list->Add(path);
    }
    return list;
}

QString FindIniFile(const QString& Dir, bool SubDirs, const QString& Section, const QString& Name,
                    const QString& Value) {
    // The empty mask means files of any extension are opened as INI files, down to depth 255 and
    // without a time limit. The first match in listing order wins.
    const auto files = ListFiles(Dir, SubDirs, QString(), true, 255, 0);
    for (int i = 0; i < files->Count(); ++i) {
        TFastIniFile ini(files->Strings(i));
        if (StringCompare(ini.GetData(Section, Name, QString()), Value)) return files->Strings(i);
    }
    return QString();
}
