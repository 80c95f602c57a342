/*
 * Judges software by name: whether a text is a known, generic or safe name, which maker and main
 * program belong to it, and whether it is still on the machine. The name tests clean or split a
 * text and compare the result with tables kept elsewhere; the generic and safe verdicts build on
 * the known-name test. The presence check goes through three process-wide lists in turn, registry
 * key names, then files, then folders. Each list is built on first use under one shared lock and
 * stays until ReleaseSoftwareCaches, which invalidates every pointer and reference handed out
 * before.
 */
#include "hivescrub/software_functions.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/shortcut_unit.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "hivescrub/hive_scrub_data_list.h"
#include "hivescrub/registry_data_analyzer.h"

namespace {

constexpr int kCallerID = 1110;

// The shortest and the longest filtered text that can be a known name.
constexpr int kMinKnownNameLength = 3;
constexpr int kMaxKnownNameLength = 50;

// An empty Part counts as not contained, so an empty executable or short name handed in by a
// caller matches nothing.
bool Contains(QStringView Text, QStringView Part) {
    return !Part.isEmpty() && FastPosEx(Part, Text) > 0;
}

bool StartsWithFolded(QStringView Text, QStringView Start) {
    return Text.size() >= Start.size() && StringCompare(Text.left(Start.size()), Start);
}

// Deletes the first occurrence of Marker (letter case ignored), when there is one.
void DeleteFirst(QString& Text, QStringView Marker) {
    // FastPosEx counts from 1 and gives 0 for no match, hence p - 1: " ver" in "Foo ver" is found
    // at 4 and removed from index 3.
    const int p = FastPosEx(Marker, Text);
    if (p > 0) Text.remove(p - 1, Marker.size());
}

// The words of a name as the generic-word score counts them: a text ending
// in a break character has a last, empty word.
QStringList ScoredWords(const QString& Text) {
    QStringList words = ListToStringList3(Text, true, false, false)->ToStringList();
    // The extra word matters to IsGenericSoftwareName: it raises the word count by one and makes
    // the length of the last word zero.
    if (!Text.isEmpty() && IsWordBreak(Text.back())) words << QString();
    return words;
}

// Accepts the generic word itself or that word plus exactly one listed ending: "load" covers
// "loads", "loader" and "loading", but not "loadable", because the whole rest must equal an
// ending.
bool EqualsWithEnding(QStringView Word, const QString& Generic) {
    static const QString endings[] = {QStringLiteral("s"),  QStringLiteral("r"),   QStringLiteral("d"),
                                      QStringLiteral("ed"), QStringLiteral("ing"), QStringLiteral("ng"),
                                      QStringLiteral("er")};
    if (StringCompare(Word, Generic)) return true;
    if (!StartsWithFolded(Word, Generic)) return false;
    const QStringView rest = Word.mid(Generic.size());
    for (const QString& ending : endings)
        if (StringCompare(rest, ending)) return true;
    return false;
}

// ---- the process-wide caches ------------------------------------------------------------------
//
// Each cache is published through an atomic pointer once it is complete; a
// caller that finds it null takes the lock, looks again and builds it. So the
// first build happens once however many threads arrive at the same time, and
// the list is never written after it was published.

struct TSoftwareCaches {
    // Guards the three owners and Builds; the atomic pointers are also read without it.
    std::mutex Lock;
    std::unique_ptr<TFastStringList> Keys, Files, Dirs;
    // Each points to the list held by its owner above; null means not built yet, or released.
    std::atomic<const TStringList*> KeysReady{nullptr}, FilesReady{nullptr}, DirsReady{nullptr};
    TSoftwareCachesBuilds Builds;
};

// A function-local static is initialised once even when several threads make the first call
// together.
TSoftwareCaches& Caches() {
    static TSoftwareCaches caches;
    return caches;
}

std::unique_ptr<TFastStringList> MakeKeysCache() {
    auto list = std::make_unique<TFastStringList>(false, true, false);
    TFastRegistry reg(true, kCallerID);
    for (const QString& root :
         {QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), QStringLiteral("HKEY_CURRENT_USER\\Software")}) {
        // A root that does not open is passed over. The list is still published with what the
        // other root gave, and is not completed later unless the caches are released.
        if (!reg.OpenKey(root)) continue;
        TFastStringList names;
        reg.GetKeyNames(names);
        list->AddStrings(names);
        reg.ListSubKeys(list.get(), 2);
        reg.CloseKey();
    }
    return list;
}

// The folders the installed-program caches list: the caller's, then the
// user's start menu, desktop and documents.
QStringList SearchFolders(const TStringList* ProgramDirs) {
    // A null ProgramDirs is allowed and leaves just the three folders of the user.
    QStringList dirs;
    if (ProgramDirs)
        for (int i = 0; i < ProgramDirs->Count(); ++i) dirs << ProgramDirs->Strings(i);
    dirs << GetStartMenuDir() << GetDesktopDir() << GetMyDocumentsDir();
    return dirs;
}

// Keeps the extensions, because the presence check tells a shortcut from a program by them.
std::unique_ptr<TFastStringList> MakeFilesCache(const QStringList& Dirs) {
    auto list = std::make_unique<TFastStringList>();
    for (const QString& dir : Dirs) {
        if (Trim(dir).isEmpty()) continue;
        list->AddStrings(*ListFiles(dir, true, QStringLiteral("*.lnk; *.exe"), true, 10, 2));
    }
    return list;
}

std::unique_ptr<TFastStringList> MakeDirsCache(const QStringList& Dirs) {
    auto list = std::make_unique<TFastStringList>();
    for (const QString& dir : Dirs) {
        if (Trim(dir).isEmpty()) continue;
        list->AddStrings(*ListDirs(dir, true, true));
    }
    return list;
}

// Double-checked creation: the first test is lock-free and serves the calls after the build, the
// second one, under the lock, catches a build that finished while this thread waited.
template <typename Make>
const TStringList* BuildOnce(std::unique_ptr<TFastStringList>& Holder, std::atomic<const TStringList*>& Ready,
                             int& Builds, Make MakeList) {
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // filled list.
    if (const TStringList* ready = Ready.load(std::memory_order_acquire)) return ready;
    TSoftwareCaches& caches = Caches();
    std::lock_guard<std::mutex> lock(caches.Lock);
    if (const TStringList* ready = Ready.load(std::memory_order_relaxed)) return ready;
    // Runs with the lock held, and the mutex is not recursive: MakeList must not ask for any of
    // the caches or it would deadlock. If it throws, Ready stays null and the next caller tries
    // again.
    Holder = MakeList();
    ++Builds;
    // Has to come last, since from here on other threads read the list without the lock.
    Ready.store(Holder.get(), std::memory_order_release);
    return Holder.get();
}

const TStringList& KeysCache() {
    TSoftwareCaches& c = Caches();
    return *BuildOnce(c.Keys, c.KeysReady, c.Builds.KeysCache, MakeKeysCache);
}

// ProgramDirs counts only for the call that builds the list; later calls get the same list
// whatever folders they pass. DirsCache behaves alike.
const TStringList& FilesCache(const TStringList* ProgramDirs) {
    TSoftwareCaches& c = Caches();
    return *BuildOnce(c.Files, c.FilesReady, c.Builds.InstalledCache1,
                      [&] { return MakeFilesCache(SearchFolders(ProgramDirs)); });
}

const TStringList& DirsCache(const TStringList* ProgramDirs) {
    TSoftwareCaches& c = Caches();
    return *BuildOnce(c.Dirs, c.DirsReady, c.Builds.InstalledCache2,
                      [&] { return MakeDirsCache(SearchFolders(ProgramDirs)); });
}

// The extension after the last dot of the file name, dot included; empty without one.
QString FileExtension(const QString& Filename) {
    // Taking the file name first keeps a dot in a folder name out of it: "C:\app.v2\readme" has no
    // extension.
    const QString name = ExtractFileName(Filename);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// One value of a file-type key names the software (the tests of one value).
bool ValueNamesSoftware(const QString& Value, const QString& MainExecutable, const QString& Software,
                        const QString& SoftwareShort, bool SwSearch1, bool SwSearch2, int SearchLevel) {
    QStringList searched;
    if (SwSearch1) searched << Software;
    if (SwSearch2) searched << SoftwareShort;
    for (const QString& s : searched) {
        if (s.isEmpty()) continue;
        // Whole-value forms: for "Foo" these are "Foo", "Foo.document", "Foodocument", "Foo.file"
        // and "Foofile".
        if (StringCompare(Value, s) || StringCompare(Value, s + QStringLiteral(".document")) ||
            StringCompare(Value, s + QStringLiteral("document")) ||
            StringCompare(Value, s + QStringLiteral(".file")) ||
            StringCompare(Value, s + QStringLiteral("file")))
            return true;
        // Level 3 also accepts a value that merely begins with the name, and does so before the
        // exclusions at the end are reached.
        if (SearchLevel == 3 && StartsWithFolded(Value, s)) return true;
    }
    // The executable is looked for whatever the two flags say; they only switch the software names
    // on and off.
    const bool names = Contains(Value, MainExecutable) || (SwSearch1 && Contains(Value, Software)) ||
                       (SwSearch2 && Contains(Value, SoftwareShort));
    // A value that mentions explorer.exe or rundll is refused here, but only for this looser
    // match; the stricter ones above have already returned.
    return names && !Contains(Value, u"explorer.exe") && !Contains(Value, u"rundll");
}

}  // namespace

// ---- names ------------------------------------------------------------------------------------

QString FilterSoftwareName(const QString& Data) {
    QString text = SuperTrim(Data, false, false);
    text.remove(u'!').remove(u'-').remove(u'_');
    // Drops the years 2000 to 2009 wherever they stand, so "Foo 2007" ends up as "Foo".
    for (char16_t d = u'0'; d <= u'9'; ++d) text.remove(QStringLiteral("200") + QChar(d));
    DeleteFirst(text, u"ver ");
    // Must run before the " ver" deletion, which would otherwise turn "Foo version 3" into
    // "Foosion 3".
    DeleteFirst(text, u" version");
    DeleteFirst(text, u" ver");
    DeleteFirst(text, u" v.");
    // Closes the gap a deletion leaves: "Foo 2007 Pro" has become "Foo  Pro" with two spaces by
    // now.
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return Trim(text);
}

// The length limits apply to the filtered text, so a long title can still pass once years and
// version marks are gone. IgnoreSoftware is compared unfiltered with the table's entry, and takes
// that one entry out of the search.
bool IsKnownSoftwareName(const QString& SoftwareName, const QString& IgnoreSoftware) {
    const QString name = FilterSoftwareName(SoftwareName);
    if (name.size() < kMinKnownNameLength || name.size() > kMaxKnownNameLength) return false;
    for (const QString& known : KnownNames())
        if (StringCompare(known, name) && !StringCompare(known, IgnoreSoftware)) return true;
    return false;
}

// Tests the words one by one, each filtered on its own, never the text as a whole.
bool ContainsKnownSoftwareName(const QString& SoftwareName, const QString& IgnoreSoftware) {
    const auto words = ListToStringList3(SoftwareName, true, false, false);
    for (int i = 0; i < words->Count(); ++i)
        if (IsKnownSoftwareName(words->Strings(i), IgnoreSoftware)) return true;
    return false;
}

// Adds points for generic words, takes points off for length and known names, and calls the name
// generic above zero. If "player" is the only listed word that fits, "Player" scores 15 + 40 - 5 -
// 6 = 44 and is generic, while "Multiplayer" scores 15 - 5 - 11 = -1 and is not. An empty text
// scores 0 and is not generic.
bool IsGenericSoftwareName(const QString& SoftwareName) {
    const QString text = SuperTrim(SoftwareName, false, false);
    const QStringList words = ScoredWords(text);
    int score = 0;
    for (const QString& word : words) {
        for (const QString& generic : DangerousNames()) {
            // Both tests can count for the same pair, so a word equal to a generic one brings 55
            // points.
            if (Contains(word, generic)) score += 15;
            if (EqualsWithEnding(word, generic)) score += 40;
        }
        // One known word outweighs five full generic matches (5 * 55 = 275).
        if (IsKnownSoftwareName(word, QString())) score -= 300;
    }
    const int n = int(words.size());
    // Up to ten words each word lowers the score by 5; a longer text is raised by a flat 10
    // instead.
    if (n > 10)
        score += 10;
    else
        score -= 5 * n;
    score -= int(words.isEmpty() ? text.size() : words.back().size());
    return score > 0;
}

bool IsSafeSoftwareName(const QString& SoftwareName) {
    const QString text = SuperTrim(SoftwareName, false, false);
    // Comes first, so a plain number is refused even if a list below would accept it.
    if (IsNumber(text)) return false;
    // The basic rule, at least five characters and not generic, can only be overruled towards
    // safe: the lists below let in short names such as "icq".
    bool result = text.size() >= 5 && !IsGenericSoftwareName(text);
    static const QString alwaysSafe[] = {QStringLiteral("icq"),       QStringLiteral("divx"),
                                         QStringLiteral("Nero"),      QStringLiteral("VNC Viewer"),
                                         QStringLiteral("VNCViewer"), QStringLiteral("mIRC")};
    for (const QString& safe : alwaysSafe)
        if (StringCompare(text, safe)) result = true;
    if (IsKnownSoftwareName(text, QString())) result = true;
    return result;
}

// Searches only when one of the texts mentions "Software" or the key mentions "Classes". Key parts
// are tried first, from the root down, then the words of entry and value; the first known one wins
// and is returned as it is spelled there, not as in the table.
QString GetProbableSoftwareName(const QString& Key, const QString& Entry, const QString& Value) {
    if (!Contains(Key, u"Software") && !Contains(Entry, u"Software") && !Contains(Value, u"Software") &&
        !Contains(Key, u"Classes"))
        return QString();
    // Kept in a named variable because the parts of the split are views into it.
    const QString shortKey = RemoveCommonKeyPart(Key);
    for (QStringView part : QStringView(shortKey).split(u'\\')) {
        const QString name = Trim(part);
        if (!name.isEmpty() && IsKnownSoftwareName(name, QString())) return name;
    }
    const auto words = ListToStringList3(Entry + u' ' + Value, true, true, false);
    for (int i = 0; i < words->Count(); ++i)
        if (IsKnownSoftwareName(words->Strings(i), QString())) return words->Strings(i);
    return QString();
}

QString GetSoftwareAuthor(const QString& Soft) {
    QString author;
    // There is no break: the last matching row wins, so the order of the table's rows matters.
    for (const TSoftwareAuthorRow& row : SoftwareAuthorTable()) {
        bool match;
        if (row.WholeName) {
            match = StringCompare(Soft, row.Key);
        } else {
            const int p = FastPosEx(row.Key, Soft);
            // The key must end at the end of Soft or before a space: "Foo" fits "Foo Pro" and "My
            // Foo", not "Foobar". Testing p > 0 first keeps at() from being reached with an offset
            // that comes from no match.
            const qsizetype after = p - 1 + row.Key.size();
            match = p > 0 && (after == Soft.size() || Soft.at(after) == u' ');
        }
        if (match) author = row.Author;
    }
    return author;
}

QString GetSoftwareMainExeFilename(const QString& Author, const QString& Software) {
    const QString author = Trim(Author), software = Trim(Software);
    if (software.isEmpty()) return QString();
    QString exename;
    for (const TSoftwareMainExeRow& row : SoftwareMainExeTable()) {
        // An empty field in a row accepts anything. With an empty Author, as the presence check
        // passes, only rows without an author can match. Here too the last matching row wins.
        const bool authorMatches = row.Author.isEmpty() || StringCompare(author, row.Author);
        const bool nameMatches = row.Software.isEmpty() || StringCompare(software, row.Software);
        if (authorMatches && nameMatches) exename = row.Exename;
    }
    return exename.isEmpty() ? GuessMainExecName(software) : exename;
}

// Cuts out "version" or "edition" with the word before it, then keeps only letters, plus, minus
// and spaces. "Foo Home Edition": the keyword is at p = 10, i walks back from 8 to the space at 3,
// 13 characters go, and "Foo.exe" remains.
QString GuessMainExecName(const QString& Software) {
    QString name = Software;
    for (const QString& keyword : {QStringLiteral("version"), QStringLiteral("edition")}) {
        const int p = FastPosEx(keyword, name);
        const int s = int(name.indexOf(u' ')) + 1;
        // Skips a missing keyword and one with no space before it, as in "Version 5".
        if (p <= 0 || s <= 0 || s >= p) continue;
        // Back from the character before the keyword: the spaces before it,
        // then the word before them, to the space that starts that word.
        qsizetype i = p - 2;
        while (i >= 0 && name.at(i) == u' ') --i;
        while (i >= 0 && name.at(i) != u' ') --i;
        // Only one word stands before the keyword. Removing it would take the name itself, so "Foo
        // version" stays whole and gives "Foo version.exe".
        if (i < 0) continue;
        name.remove(i, (p - 1 + keyword.size()) - i);
    }
    static const QString kept = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyz\u00E5\u00E4\u00F6ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C5\u00C4\u00D6-+ ");
    QString result;
    result.reserve(name.size());
    for (QChar c : name)
        if (kept.contains(c)) result += c;
    return Trim(result) + QStringLiteral(".exe");
}

// ---- presence on the machine ------------------------------------------------------------------

bool IsSoftwareInstalledToSystem(const QString& SoftwareName, TRegistryDataAnalyzer& RDA,
                                 const TStringList* ProgramDirs) {
    // An empty name would be "contained" in every file and folder name.
    if (Trim(SoftwareName).isEmpty()) return false;
    int index = 0;
    // A hit among the key names answers at once, before the file and folder lists have to be
    // built.
    if (KeysCache().Find(SoftwareName, index)) return true;

    const QString exename = ExtractFileNameNoExt(GetSoftwareMainExeFilename(QString(), SoftwareName));
    const TStringList& files = FilesCache(ProgramDirs);
    const TStringList& dirs = DirsCache(ProgramDirs);

    // The drives are read at the first shortcut that fits by name, and at most once in this call.
    QString fixedDrives;
    bool fixedDrivesRead = false;
    for (int i = 0; i < files.Count(); ++i) {
        const QString& file = files.Strings(i);
        const QString name = ExtractFileNameNoExt(file);
        // A file is a candidate when its base name equals the guessed main program or contains the
        // software's name.
        if (!StringCompare(name, exename) && !Contains(name, SoftwareName)) continue;
        if (FileExtension(file) == QStringLiteral(".lnk")) {
            if (!fixedDrivesRead) {
                fixedDrives = GetFixedDrives(false);
                fixedDrivesRead = true;
            }
            // A dead shortcut proves nothing, so the search goes on with the next file.
            if (IsBrokenShortcut(file, fixedDrives, RDA)) continue;
        }
        return true;
    }
    for (int i = 0; i < dirs.Count(); ++i) {
        const QString& dir = dirs.Strings(i);
        // A folder counts only if files are found in it, so an empty one left behind is no proof.
        // The name is tested first to spare the count.
        if (Contains(ExtractTopDir(dir), SoftwareName) && CountFiles(dir, 5, QString(), 0) > 0) return true;
    }
    // The recursion ends after one step, as none of the three other names equals "Acrobat".
    if (StringCompare(SoftwareName, u"Acrobat")) {
        for (const QString& other : {QStringLiteral("acrobat.com"), QStringLiteral("adobe acrobat"),
                                     QStringLiteral("acrobat reader")})
            if (IsSoftwareInstalledToSystem(other, RDA, ProgramDirs)) return true;
    }
    return false;
}

// Says true only when the target was read, is found by none of the checks, and lies on a fixed
// drive or has no drive letter at all. In doubt the shortcut counts as intact.
bool IsBrokenShortcut(const QString& Filename, const QString& FixedDrives, TRegistryDataAnalyzer& RDA) {
    QString target;
    try {
        TShortcutInfo info;
        if (ShortcutUnit::GetShortcutInfo(Filename, info)) target = info.Path;
    } catch (const std::exception&) {
        // A shortcut that cannot be read ends like one without a target: not broken.
        target.clear();
    }
    const QString trimmed = Trim(target);
    // Network targets are not looked up; they count as intact.
    if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("\\\\"))) return false;
    if (RDA.AnalyzeData(trimmed).Filename == arValid) return false;
    if (SafeFileExists(trimmed) || SafeDirectoryExists(trimmed)) return false;
    // The target may be more than a bare path, so the file name extracted from it gets a last
    // chance.
    const QString extracted = RDA.ExtractFilenameEx(trimmed);
    if (!extracted.isEmpty() && SafeFileExists(extracted)) return false;

    const qsizetype colon = target.indexOf(QStringLiteral(":\\"));
    if (colon <= 0) return true;
    // For "E:\Foo\foo.exe" colon is 1 and the letter "E" is looked up. A drive missing from
    // FixedDrives may just not be connected, so its shortcut is not called broken.
    return Contains(FixedDrives, QStringView(target).mid(colon - 1, 1));
}

bool IsSoftwaresFileExtension(const QString& BaseKey, const QString& MainExecutable, const QString& Software,
                              const QString& SoftwareShort, bool SwSearch1, bool SwSearch2, int SearchLevel) {
    if (BaseKey.isEmpty()) return false;
    // Depth first, each key's values before its sub-keys, without recursion:
    // a key tree of any depth gives an answer, never a stack overflow.
    struct TPending {
        QString Key;
        QStringList SubKeys;
        // Index of the next sub-key to visit; the entry is popped when it reaches the end.
        int Next = 0;
    };
    TFastRegistry reg(true, kCallerID);
    std::vector<TPending> stack;
    auto visit = [&](QString key) -> bool {
        // Child paths are made by appending a name to this text, so it must end in a backslash.
        if (!key.endsWith(u'\\')) key += u'\\';
        // A key that does not open is not pushed, which leaves out its whole branch while the
        // search continues.
        if (!reg.OpenKey(key)) return false;
        TFastStringList names;
        reg.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            const QString value = reg.ReadStringEx(names.Strings(i));
            if (ValueNamesSoftware(value, MainExecutable, Software, SoftwareShort, SwSearch1, SwSearch2,
                                   SearchLevel))
                return true;
        }
        TFastStringList subKeys;
        reg.GetKeyNames(subKeys);
        // The sub-key names are stored because reg moves on to other keys before they are all
        // used.
        stack.push_back({key, subKeys.ToStringList(), 0});
        return false;
    };
    if (visit(BaseKey)) return true;
    while (!stack.empty()) {
        TPending& top = stack.back();
        if (top.Next >= top.SubKeys.size()) {
            stack.pop_back();
            continue;
        }
        // Builds the path and advances Next before visit, whose push_back may reallocate the stack
        // and leave top dangling; top must not be used after that call.
        const QString child = top.Key + top.SubKeys.at(top.Next++);
        if (visit(child)) return true;
    }
    return false;
}

// ---- the caches -------------------------------------------------------------------------------

void BuildSoftwareKeysCache() {
    KeysCache();
}

// Only looks, never builds: null until the list exists. The two accessors below do the same.
const TStringList* SoftwareKeysCache() {
    return Caches().KeysReady.load(std::memory_order_acquire);
}

const TStringList* SoftwareInstalledCache1() {
    return Caches().FilesReady.load(std::memory_order_acquire);
}

const TStringList* SoftwareInstalledCache2() {
    return Caches().DirsReady.load(std::memory_order_acquire);
}

// Returns a copy taken under the lock, since the counters change while a list is being built.
TSoftwareCachesBuilds SoftwareCachesBuilds() {
    TSoftwareCaches& caches = Caches();
    std::lock_guard<std::mutex> lock(caches.Lock);
    return caches.Builds;
}

// Call it only when no thread still uses a list: readers hold no lock, and the lists are destroyed
// here. The next query builds them anew, with the folders it passes.
void ReleaseSoftwareCaches() {
    TSoftwareCaches& caches = Caches();
    std::lock_guard<std::mutex> lock(caches.Lock);
    // The pointers are cleared before the lists go, so a lock-free reader cannot pick up a list
    // already destroyed.
    caches.KeysReady.store(nullptr, std::memory_order_release);
    caches.FilesReady.store(nullptr, std::memory_order_release);
    caches.DirsReady.store(nullptr, std::memory_order_release);
    caches.Keys.reset();
    caches.Files.reset();
    caches.Dirs.reset();
    caches.Builds = TSoftwareCachesBuilds();
}
