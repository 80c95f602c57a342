/*
 * Clears away what a program's own uninstaller left behind: files, shortcuts, folders, registry
 * keys, single registry values and start-up values. FinalizeUninstallation runs the passes in a
 * fixed order, and each works from the program record in FApp. Texts from the record are first
 * checked for shape, then widened to related spellings or places, and a candidate must still pass
 * the ignore list or the safety net before it is deleted. The passes share FShortcuts, so
 * BuildShortcutList has to have filled it before shortcuts and their folders can be handled. Later
 * passes rely on earlier ones: folders must be emptied and files gone before their folder or
 * start-up value qualifies.
 */
#include "software/leftover_removal.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "core/safety_net.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/safe_delete.h"
#include "foundation/shortcut.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/files.h"
#include "software/app_uninstaller.h"
#include "software/file_info_utils.h"
#include "software/installed_apps_types.h"

namespace {

constexpr int kLongestPath = 32767;
constexpr int kLongestKey = 1024;
constexpr int kRegistryCaller = 77;

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

QString BoolText(bool Value) {
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

// An empty text stays empty: a lone backslash would otherwise name the root of the current drive.
QString WithBackslash(const QString& Dir) {
    if (Dir.isEmpty() || Dir.endsWith(u'\\')) return Dir;
    return Dir + u'\\';
}

// Takes off the whole run of trailing backslashes, so a drive root such as "C:\" comes out as
// "C:".
QString WithoutBackslash(const QString& Dir) {
    QString out = Dir;
    while (out.endsWith(u'\\')) out.chop(1);
    return out;
}

// The folder part of a path, with its backslash; empty without one.
QString FolderPart(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'\\');
    return slash < 0 ? QString() : Path.left(slash + 1);
}

// The sets in this code hold folded texts, so a lookup has to fold its text the same way or it
// misses.
QString FoldedAZ(const QString& Text) {
    QString out = Text;
    for (QChar& c : out) c = QChar(LowerAscii(c.unicode()));
    return out;
}

bool SameText(const QString& A, const QString& B) {
    return StringCompare(A, B);
}

QString RemoveEvery(const QString& Text, const QString& Part) {
    QString out = Text;
    out.remove(Part, Qt::CaseInsensitive);
    return out;
}

// Folder picks the kind that counts: a file found where a folder was asked for gives false, and so
// does the reverse.
bool Exists(const QString& Path, bool Folder) {
    if (Path.isEmpty()) return false;
    const DWORD attributes = GetFileAttributesW(Path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return Folder == ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

// The record's file and folder texts that the removal may work on, trimmed.
QStringList RemovableEntries(const TStringList& List) {
    QStringList out;
    for (int i = 0; i < List.Count(); ++i) {
        const QString entry = List[i].trimmed();
        if (IsRemovablePathText(entry)) out << entry;
    }
    return out;
}

TFastStringList WorkList() {
    return TFastStringList(false, true, false);
}

// The key a removed key leaves as its parent when that parent is a publisher's
// key: one level below Software or Software\Wow6432Node of the machine or the
// user, other than the keys Windows keeps there for itself. Empty otherwise.
QString PublisherKeyOf(const QString& Removed) {
    static const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};
    static const char* const kWindowsOwn[] = {"Wow6432Node", "Classes", "Microsoft",
                                              "Policies",    "Clients", "RegisteredApplications"};
    QStringList parts = Removed.split(u'\\', Qt::SkipEmptyParts);
    // With fewer than four parts the parent would be Software itself or a root.
    // HKEY_LOCAL_MACHINE\Software\Foo has three and is refused, while
    // HKEY_LOCAL_MACHINE\Software\Foo\App has four and leads to ...\Software\Foo.
    if (parts.size() < 4) return QString();
    const char* root = nullptr;
    for (const char* name : kRoots)
        if (SameText(parts[0], QLatin1String(name))) root = name;
    if (!root || !SameText(parts[1], QLatin1String("Software"))) return QString();
    parts.removeLast();
    // Once the last part is dropped, three parts are the plain form, and four are accepted only
    // with Wow6432Node in third place. Software\Foo\Suite\App therefore gives nothing, because its
    // parent Suite lies one level too deep.
    const bool wow = parts.size() == 4 && SameText(parts[2], QLatin1String("Wow6432Node"));
    if (parts.size() != 3 && !wow) return QString();
    for (const char* name : kWindowsOwn)
        if (SameText(parts.last(), QLatin1String(name))) return QString();
    parts[0] = QLatin1String(root);
    return parts.join(u'\\');
}

// Whether the open key holds nothing: no sub-key, and no value but an empty default.
bool HoldsNothing(TFastRegistry& Registry) {
    // The caller must have opened the key already. Whatever cannot be read counts as content, so a
    // failed query keeps the key instead of letting it be deleted.
    TRegKeyInfo info;
    if (!Registry.GetKeyInfo(info) || info.NumSubKeys > 0) return false;
    if (info.NumValues == 0) return true;
    if (info.NumValues > 1) return false;
    TStringList names;
    Registry.GetValueNames(names);
    // The single value left must be the default one, whose name is empty. A default of a type
    // other than the two string types counts as content, even when it would read as empty text.
    if (names.Count() != 1 || !names[0].isEmpty()) return false;
    const TRegDataType type = Registry.GetDataType(QString());
    return (type == frdString || type == frdExpandString) && Registry.ReadStringEx(QString()).isEmpty();
}

}  // namespace

// --- Checks of the record's texts -------------------------------------------

bool IsRemovablePathText(const QString& Path) {
    // Checks the text alone and never touches the disk. The length test refuses a bare drive root:
    // "C:\" has three characters, so the shortest text accepted is of the form "C:\a".
    if (Path.size() <= 3 || Path.size() > kLongestPath) return false;
    const QChar drive = Path[0];
    if (!((drive >= u'a' && drive <= u'z') || (drive >= u'A' && drive <= u'Z'))) return false;
    if (Path[1] != u':' || Path[2] != u'\\') return false;
    // The scan starts behind the drive prefix, so a second colon, as in a stream name, is refused.
    // Forward slashes are refused too, because the comparisons and splits elsewhere know only the
    // backslash as separator.
    for (qsizetype i = 3; i < Path.size(); ++i) {
        const char16_t c = Path[i].unicode();
        if (c < 32 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c == u'/')
            return false;
    }
    // "C:\App\" splits into "App" and an empty last part and passes; "C:\App\\Bin" has an empty
    // part in the middle and fails.
    const QStringList parts = Path.mid(3).split(u'\\');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // A dot part would let the text begin with one folder and yet lead to another, which would
        // defeat the later matching by leading folders.
        if (part == u"." || part == u"..") return false;
        // Empty parts only as the trailing backslash of a folder.
        if (part.isEmpty() && i + 1 != parts.size()) return false;
    }
    return true;
}

bool RemovableRegKeyText(const QString& Text, QString& Key) {
    // Key is emptied before Text is read, so the two must not be the same string. Every refusal
    // leaves Key empty.
    Key.clear();
    QString key = Text.trimmed();
    if (key.isEmpty() || key.size() > kLongestKey) return false;
    static const std::pair<const char*, const char*> kShortRoots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"}, {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},          {"HKUS", "HKEY_USERS"},        {"HKCC", "HKEY_CURRENT_CONFIG"}};
    const qsizetype slash = key.indexOf(u'\\');
    QString root = slash < 0 ? key : key.left(slash);
    // Short roots are written out, so HKLM\Software\Foo becomes HKEY_LOCAL_MACHINE\Software\Foo
    // and later comparisons meet one form of the root. A text that already has a long root passes
    // through unchanged.
    for (const auto& [shortName, longName] : kShortRoots)
        if (SameText(root, QLatin1String(shortName))) root = QLatin1String(longName);
    if (!IsValidStringRoot(root)) return false;
    const QString below = slash < 0 ? QString() : key.mid(slash + 1);
    bool named = false;
    for (QChar c : below)
        if (c != u'\\' && !c.isSpace()) named = true;
    if (!named) return false;
    for (QChar c : below)
        if (c.unicode() < 32) return false;
    Key = root + u'\\' + below;
    // The length is tested again because the root may have grown: HKLM gains 14 characters, so a
    // text of 1011 passes the first test and fails here with 1025.
    if (Key.size() > kLongestKey) {
        Key.clear();
        return false;
    }
    return true;
}

// --- The key collection -------------------------------------------------------

TRegPathExpander::TRegPathExpander(THiveScrubIgnoreListBuilder* HSILB, bool WholeList)
    : FHSILB(HSILB), FWholeList(WholeList) {}

// In whole-list mode the key goes straight to FKeys. Otherwise it is taken once per folded text,
// with the first spelling kept, and is queued in FUnspelled for the next Spell; FDirty tells Keys
// that its sorted list is out of date.
void TRegPathExpander::Add(const QString& Key) {
    if (Key.isEmpty()) return;
    if (FWholeList) {
        FKeys.Add(Key);
        return;
    }
    const QString folded = FoldedAZ(Key);
    if (FSeen.contains(folded)) return;
    FSeen.insert(folded);
    FAdded.push_back(Key);
    FUnspelled.push_back(Key);
    FDirty = true;
}

// Adds the key, its counterparts under other roots and, depending on Recurse, the shorter keys
// derived from it. From ...\Software\Microsoft\Windows\CurrentVersion\Uninstall\Foo_is1 it reaches
// ...\Uninstall\Foo and also ...\Software\Foo.
void TRegPathExpander::ExpandRegPaths(const QString& BaseKey, int Recurse) {
    if (BaseKey.isEmpty()) return;
    Add(BaseKey);
    const qsizetype at = BaseKey.indexOf(QLatin1String("\\software\\"), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // The rest keeps its leading backslash, so a root name can be put directly in front.
        // Whatever stood before "\software\" is dropped, which may be more than a root, such as a
        // user's key under HKEY_USERS.
        const QString rest = BaseKey.mid(at);
        for (const char* root : {"hkey_local_machine", "hkey_current_user", "hkey_classes_root"})
            Add(QLatin1String(root) + rest);
        // A key of the 32-bit view is spelled through Wow6432Node; the user's
        // and the classes' Software keys are not split by view, so there the
        // same program's key is the one without it.
        static const QString wowNode = QStringLiteral("\\software\\wow6432node\\");
        if (rest.startsWith(wowNode, Qt::CaseInsensitive)) {
            // The first 10 characters are "\software\", so "\Software\Wow6432Node\Foo" becomes
            // "\Software\Foo".
            const QString shared = rest.left(10) + rest.mid(wowNode.size());
            for (const char* root : {"hkey_current_user", "hkey_classes_root"})
                Add(QLatin1String(root) + shared);
        }
    }
    Spell();
    // A caller passing 2 gets the root and view forms but no shortened keys. The step that strips
    // "_is1" starts again at 0 and still ends, since each such call works on a shorter text.
    if (Recurse >= 2) return;
    if (BaseKey.contains(QLatin1String("_is1"), Qt::CaseInsensitive))
        ExpandRegPaths(RemoveEvery(BaseKey, QStringLiteral("_is1")), 0);
    static const QString uninstall = QStringLiteral("\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    if (BaseKey.contains(uninstall, Qt::CaseInsensitive))
        ExpandRegPaths(RemoveEvery(BaseKey, uninstall), Recurse + 1);
}

void TRegPathExpander::Spell() {
    // Without a builder there is nothing to spell, but the queue must still be emptied or it would
    // grow with every key.
    if (!FHSILB) {
        FUnspelled.clear();
        return;
    }
    if (FWholeList) {
        FHSILB->ExpandRegKeyList(FKeys);
        return;
    }
    if (FUnspelled.empty()) return;
    TFastStringList work(false, true, false);
    for (const QString& line : FUnspelled) work.Add(line);
    // The queue is cleared before the results are added, because Add queues each new key again.
    // Clearing afterwards would lose the spellings that the next call has to expand. The originals
    // come back in work as well and are dropped by Add as already seen.
    FUnspelled.clear();
    FHSILB->ExpandRegKeyList(work);
    // What this spelling added is spelled at the next call, as the whole list would be.
    for (int i = 0; i < work.Count(); ++i) Add(work[i]);
}

const TStringList& TRegPathExpander::Keys() const {
    // The sorted list is rebuilt only when something was added since the last call. The returned
    // reference is to FKeys itself, so its contents change when Keys is called after further
    // additions; finish expanding before walking it.
    if (FWholeList || !FDirty) return FKeys;
    std::vector<QString> sorted = FAdded;
    // Keys that compare as equal stay in the order they were added, which keeps the result the
    // same from run to run.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& A, const QString& B) { return StringCompareOrder(A, B) < 0; });
    FKeys.Clear();
    FKeys.SetCapacity(int(sorted.size()));
    for (const QString& key : sorted) FKeys.Add(key);
    FDirty = false;
    return FKeys;
}

// --- The removal ----------------------------------------------------------------

bool TAppUninstaller::IsProtected(const QString& Path) const {
    const QString path = Path.trimmed();
    // The ignore list is asked with the text as given, with a trailing backslash and without one,
    // since an entry may be stored in either form.
    if (FIgnoreDirs->Query(path) || FIgnoreDirs->Query(WithBackslash(path)) ||
        FIgnoreDirs->Query(WithoutBackslash(path)))
        return true;
    // The desktop and start-menu folders of every user, and the menus' program groups.
    const QString folder = WithBackslash(path);
    // Only the desktop or start-menu folder itself is meant here. A program's own group below it
    // does not match and can still be removed when empty.
    for (const TStringList* roots : {&FDesktopDirs, &FStartmenuDirs})
        for (int i = 0; i < roots->Count(); ++i)
            if (SameText(folder, WithBackslash((*roots)[i]))) return true;
    for (int i = 0; i < FStartmenuDirs.Count(); ++i)
        if (SameText(folder, WithBackslash(FStartmenuDirs[i]) + QStringLiteral("Programs\\"))) return true;
    // Without its safety net the runner keeps everything.
    return !FSafetyNet || FSafetyNet->IsDangerousDir(path, false);
}

int TAppUninstaller::FinalizeUninstallation(int FileCountBefore, int UninstallerResult) {
    Q_UNUSED(FileCountBefore);
    Log(QStringLiteral("Finalize Uninstallation, UninstallerResult so far: ") +
        QString::number(UninstallerResult));
    const QString folder = FApp ? FApp->InstallPath.trimmed() : QString();
    const int after = folder.isEmpty() ? 0 : CountFiles(folder, 3, QStringLiteral("*.*"), 5);
    Log(QStringLiteral("Files in installation dir after uninstallation: ") + QString::number(after));
    const QString exe = FApp ? FApp->UninstallerExe : QString();
    const QString exeDir = FolderPart(exe);
    Log(QStringLiteral("B1 ") + Quoted(exe) + QStringLiteral(" exists = ") + BoolText(Exists(exe, false)));
    Log(QStringLiteral("B2 ") + Quoted(exeDir) + QStringLiteral(" exists = ") +
        BoolText(Exists(exeDir, true)));
    Log(QStringLiteral("B3 ") + Quoted(folder) + QStringLiteral(" exists = ") +
        BoolText(Exists(folder, true)));
    // Without a program record only the log lines above are written, and the passes below are not
    // entered. They use FApp without testing it, so this return has to stay ahead of them.
    if (!FApp) return 1;
    // The order matters. Deleting files and shortcuts first lets their folders be found empty, and
    // the start-up pass drops a value only when its file no longer exists.
    DeleteRemainingFiles();
    DeleteRemainingDirs();
    DeleteRemainingRegData();
    DeleteStartupEntries();
    return 1;
}

void TAppUninstaller::BuildShortcutList() {
    // A filled list is kept as it is. Links recorded before the uninstaller runs let the folder
    // pass look at start-menu folders whose links are gone by then.
    if (FShortcuts.Count() > 0) return;
    Log(QStringLiteral("Building shortcut list..."));
    TFastStringList folders = WorkList();
    folders.AddStrings(FDesktopDirs);
    folders.AddStrings(FStartmenuDirs);
    for (int i = 0; i < folders.Count(); ++i) {
        if (Aborted()) return;
        Log(QStringLiteral("Dir: ") + folders[i]);
        const auto found = ListFiles(folders[i], true, QStringLiteral("*.lnk"), true, 2, 1);
        if (found) FShortcuts.AddStrings(*found);
        Log(QStringLiteral("Total shortcuts found: ") + QString::number(FShortcuts.Count()));
    }
}

void TAppUninstaller::ExpandDirList(TStringList& List) {
    // Additions are gathered apart and appended at the end, because the loop holds a reference
    // into List and runs to its count; adding inside would feed the new paths back in.
    QStringList collected;
    for (int i = 0; i < List.Count(); ++i) {
        const QString& path = List[i];
        for (int p = 0; p < FProgramDirs.Count(); ++p) {
            const QString& from = FProgramDirs[p];
            if (from.isEmpty()) continue;
            const qsizetype at = path.indexOf(from, 0, Qt::CaseInsensitive);
            if (at < 0) continue;
            for (int q = 0; q < FProgramDirs.Count(); ++q) {
                if (q == p || FProgramDirs[q].isEmpty() || SameText(FProgramDirs[q], from)) continue;
                // Swaps one program folder for another and keeps the rest. With C:\Program Files
                // and D:\Programs in FProgramDirs, C:\Program Files\Foo\a.exe also yields
                // D:\Programs\Foo\a.exe.
                collected << path.left(at) + FProgramDirs[q] + path.mid(at + from.size());
            }
        }
    }
    for (const QString& path : collected) List.Add(path);
}

// The program's own files and folders, A-Z folded and without trailing
// backslashes, as the shortcut pass matches targets against them.
struct TAppUninstaller::TProgramPlaces {
    // Files match only as a whole, Folders also claim what lies below them. The two List sets play
    // the same parts for entries of the record's file list, kept apart so that the log can tell
    // which kind of match it was.
    QSet<QString> Files, Folders, ListFiles, ListFolders;

    // The target is one of the files, or lies below one of the folders at a backslash.
    bool Holds(const QString& Target, bool& FileListMatch) const {
        FileListMatch = false;
        const QString target = FoldedAZ(WithoutBackslash(Target));
        if (target.isEmpty()) return false;
        if (Files.contains(target) || Folders.contains(target)) return true;
        if (ListFiles.contains(target) || ListFolders.contains(target)) {
            FileListMatch = true;
            return true;
        }
        // Climbs one folder at a time: for c:\apps\foo\bin\x.exe it asks for c:\apps\foo\bin,
        // c:\apps\foo and c:\apps, then stops at the drive's backslash at index 2. Cutting at
        // backslashes keeps c:\apps\foo from claiming c:\apps\foobar.
        for (qsizetype slash = target.lastIndexOf(u'\\'); slash > 2;
             slash = target.lastIndexOf(u'\\', slash - 1)) {
            const QString folder = target.left(slash);
            if (Folders.contains(folder)) return true;
            if (ListFolders.contains(folder)) {
                FileListMatch = true;
                return true;
            }
        }
        return false;
    }
};

TAppUninstaller::TProgramPlaces TAppUninstaller::ProgramPlaces() const {
    TProgramPlaces places;
    // These two are not checked for shape here, so callers test the target with
    // IsRemovablePathText before they call Holds.
    for (const QString& file : {FApp->ExeName.trimmed(), FApp->UninstallerExe.trimmed()})
        if (!file.isEmpty()) places.Files.insert(FoldedAZ(WithoutBackslash(file)));
    // A folder holds targets only when the removal may work on it at all: a
    // kept or dangerous folder (Program Files itself) would claim every program.
    auto usable = [&](const QString& Folder) { return IsRemovablePathText(Folder) && !IsProtected(Folder); };
    const QString folder = FApp->InstallPath.trimmed();
    if (usable(folder)) places.Folders.insert(FoldedAZ(WithoutBackslash(folder)));
    for (const QString& entry : RemovableEntries(FApp->FileList)) {
        const QString folded = FoldedAZ(WithoutBackslash(entry));
        // The file list does not say which entries are folders, so an entry is stored as a file
        // and, where the removal may work on it, as a folder too. A protected entry can thus match
        // exactly but claims nothing below it.
        places.ListFiles.insert(folded);
        if (usable(entry)) places.ListFolders.insert(folded);
    }
    return places;
}

void TAppUninstaller::DeleteRemainingFiles() {
    Log(QStringLiteral("Program's Main Exe: ") + FApp->ExeName);
    // own holds what the record names, while work also holds the twins from ExpandDirList. Only
    // paths found in own are deleted in this pass.
    TFastStringList own = WorkList();
    const QString exe = FApp->ExeName.trimmed();
    if (IsRemovablePathText(exe)) own.Add(exe);
    const QStringList entries = RemovableEntries(FApp->FileList);
    own.AddStrings(entries);
    TFastStringList work = WorkList();
    work.AddStrings(own);
    ExpandDirList(work);
    Log(QStringLiteral("Deleting Remaining Files (") + QString::number(work.Count()) +
        QStringLiteral(") ..."));
    int index = 0;
    for (int i = 0; i < work.Count(); ++i) {
        const QString& path = work[i];
        // A trailing backslash marks a folder, which is left to DeleteRemainingDirs.
        if (path.size() <= 3 || path.endsWith(u'\\')) continue;
        // A twin only the mirroring found may be another program's file.
        if (!own.Find(path, index)) continue;
        if (IsProtected(path)) {
            Log(QStringLiteral("Skipped for safety!"));
            continue;
        }
        if (!SafeFileExists(path)) continue;
        Log(QStringLiteral("Deleting: ") + path);
        SafeDeleteFile(path, false);
    }

    Log(QStringLiteral("Iteration 2: Shortcuts..."));
    // Matching goes by the recorded texts, not by what is on disk, so shortcuts to files deleted
    // just above are still recognised.
    const TProgramPlaces places = ProgramPlaces();
    for (int i = 0; i < FShortcuts.Count(); ++i) {
        const QString& shortcut = FShortcuts[i];
        const QString target = Shortcut::GetShortcutInfo_Path(shortcut).trimmed();
        // Damaged links, shares, relative targets and ".." ways out of a folder are passed over.
        if (target.size() <= 3 || !IsRemovablePathText(target)) continue;
        bool fileListMatch = false;
        if (!places.Holds(target, fileListMatch)) continue;
        if (fileListMatch) Log(QStringLiteral("(Filelist match)"));
        Log(QStringLiteral("Shortcut match! Shortcut: ") + shortcut + QStringLiteral(", Reference: ") +
            target);
        if (IsProtected(target)) {
            Log(QStringLiteral("Skipped for safety!"));
            continue;
        }
        // The shortcut is the left-over: its target is the program's own file,
        // which the uninstaller or the first pass has usually removed already.
        if (!SafeFileExists(shortcut)) continue;
        Log(QStringLiteral("Deleting: ") + shortcut);
        SafeDeleteFile(shortcut, false);
    }
}

void TAppUninstaller::DeleteIfWithoutFiles(const QString& Folder) {
    // Protection is tested before the disk is looked at, and a folder that still has content is
    // left alone. This makes the method usable for folders the program may share with others.
    if (Folder.size() <= 3 || IsProtected(Folder)) return;
    if (!SafeDirectoryExists(Folder) || !IsEmptyDir(Folder)) return;
    Log(QStringLiteral("Deleting: ") + Folder);
    SafeDeleteDir(Folder, false);
}

void TAppUninstaller::DeleteRemainingDirs() {
    Log(QStringLiteral("Program's Install Dir: ") + FApp->InstallPath);
    TFastStringList own = WorkList();
    const QString folder = FApp->InstallPath.trimmed();
    if (IsRemovablePathText(folder)) own.Add(folder);
    own.AddStrings(RemovableEntries(FApp->FileList));
    TFastStringList work = WorkList();
    work.AddStrings(own);
    ExpandDirList(work);
    Log(QStringLiteral("Deleting Remaining Dirs (") + QString::number(work.Count()) +
        QStringLiteral("), iteration 1 ..."));
    int index = 0;
    for (int i = 0; i < work.Count(); ++i) {
        const QString& path = work[i];
        // A folder named by the record goes without a test for emptiness, so the check against own
        // is essential here: a mirrored twin could be another program's folder.
        if (path.size() <= 3 || !own.Find(path, index) || IsProtected(path)) continue;
        if (!SafeDirectoryExists(path)) continue;
        Log(QStringLiteral("Deleting: ") + path);
        SafeDeleteDir(path, false);
    }

    Log(QStringLiteral("Iteration 2 ..."));
    QSet<QString> seen;
    auto lookAt = [&](const QString& Folder) {
        if (Folder.size() <= 3) return;
        // Many files and links share a folder, and it may come with or without its backslash. The
        // folded key with a backslash makes sure it is looked at once.
        const QString key = FoldedAZ(WithBackslash(Folder));
        if (seen.contains(key)) return;
        seen.insert(key);
        DeleteIfWithoutFiles(Folder);
    };
    for (int i = 0; i < work.Count(); ++i) {
        const QString& path = work[i];
        if (path.size() <= 3) continue;
        // Mirrored twins are allowed here, since only an empty folder is removed. A path without a
        // trailing backslash stands for its parent: C:\Apps\Foo\a.exe leads to C:\Apps\Foo\, while
        // C:\a leads to C:\, which lookAt turns away by its length.
        lookAt(path.endsWith(u'\\') ? path : FolderPart(path));
    }
    // The shortcut folders the uninstaller or the shortcut pass emptied.
    for (int i = 0; i < FShortcuts.Count(); ++i) lookAt(FolderPart(FShortcuts[i]));
}

void TAppUninstaller::DeleteRemainingRegData() {
    Log(QStringLiteral("Program's Registry Key: ") + FApp->RegistryPath);
    TRegPathExpander keys(FHSILB);
    QString key;
    if (RemovableRegKeyText(FApp->RegistryPath, key)) keys.ExpandRegPaths(key, 0);
    // A "key : value" item names one value: the key may be shared (a vendor
    // key over other products), so only that value goes.
    std::vector<std::pair<QString, QString>> values;
    for (int i = 0; i < FApp->RegList.Count(); ++i) {
        const QString& entry = FApp->RegList[i];
        // The first " : " splits the item, and the name starts three characters further on.
        // "HKLM\Software\Foo : Path" gives the key HKEY_LOCAL_MACHINE\Software\Foo and the value
        // Path; the name is taken untrimmed, so its spaces count.
        const qsizetype separator = entry.indexOf(QLatin1String(" : "));
        if (separator >= 0) {
            if (RemovableRegKeyText(entry.left(separator), key))
                values.emplace_back(key, entry.mid(separator + 3));
            continue;
        }
        if (RemovableRegKeyText(entry, key)) keys.ExpandRegPaths(key, 0);
    }
    const TStringList& list = keys.Keys();
    Log(QStringLiteral("Keys: ") + QString::number(list.Count()));
    TFastRegistry registry(false, kRegistryCaller, true, true);
    QStringList removed;
    for (int i = 0; i < list.Count(); ++i) {
        if (Aborted()) return;
        const QString& path = list[i];
        if (!FSafetyNet || !FSafetyNet->CanRegKeyBeRemoved(path, false)) {
            Log(QStringLiteral("Skipping registry key (") + path + QStringLiteral(") for safety."));
            continue;
        }
        // The open serves to find out whether the key exists; many of the derived spellings do
        // not. The key is closed again before it is deleted.
        if (!registry.OpenKey(path, false)) continue;
        Log(QStringLiteral("Deleting key: ") + path);
        registry.CloseKey();
        registry.FlushKey(path);
        registry.CloseKey();
        const qsizetype slash = path.indexOf(u'\\');
        // The deletion takes the path below the root with a leading backslash, so
        // HKEY_LOCAL_MACHINE\Software\Foo is passed as \Software\Foo. Only keys deleted
        // successfully go into removed, which decides which publisher keys are examined
        // afterwards.
        const LONG error = registry.DeleteKeyEx(u'\\' + path.mid(slash + 1));
        if (error == ERROR_SUCCESS)
            removed << path;
        else
            LogKeyNotDeleted(path, error);
    }
    for (const auto& [valueKey, name] : values) {
        TRegPathExpander forms(FHSILB);
        // Depth 2 leaves out the forms without "_is1" or the Uninstall part: those are different
        // keys, where a value of the same name need not belong to this program.
        forms.ExpandRegPaths(valueKey, 2);
        const TStringList& spelled = forms.Keys();
        for (int i = 0; i < spelled.Count(); ++i) {
            const QString& path = spelled[i];
            if (!registry.OpenKey(path, false)) continue;
            // Presence is tested first, so that the log mentions a skipped value only where there
            // is one.
            const bool present = registry.ValueExists(name);
            if (present && FSafetyNet && FSafetyNet->CanRegEntryBeRemoved(path, name, false)) {
                Log(QStringLiteral("Deleting value: ") + path + QStringLiteral(" : ") + name);
                registry.DeleteValue(name);
            } else if (present) {
                Log(QStringLiteral("Skipping registry value (") + path + QStringLiteral(" : ") + name +
                    QStringLiteral(") for safety."));
            }
            registry.CloseKey();
        }
    }
    DeleteEmptiedPublisherKeys(removed);
}

void TAppUninstaller::LogKeyNotDeleted(const QString& Key, LONG Error) {
    Log(QStringLiteral("The key was not deleted (error %1): ").arg(Error) + Key);
}

void TAppUninstaller::DeleteEmptiedPublisherKeys(const QStringList& RemovedKeys) {
    // Publishers are gathered once each and examined after all product keys have been handled. If
    // Foo\App1 and Foo\App2 were both removed, Foo is opened a single time and found empty.
    QStringList publishers;
    QSet<QString> seen;
    for (const QString& removed : RemovedKeys) {
        const QString publisher = PublisherKeyOf(removed);
        if (publisher.isEmpty() || seen.contains(FoldedAZ(publisher))) continue;
        seen.insert(FoldedAZ(publisher));
        publishers << publisher;
    }
    TFastRegistry registry(false, kRegistryCaller, true, true);
    for (const QString& publisher : publishers) {
        if (Aborted()) return;
        if (!registry.OpenKey(publisher, false)) continue;
        const bool empty = HoldsNothing(registry);
        registry.CloseKey();
        // Another product's key or any value of the publisher's keeps it.
        if (!empty) continue;
        if (!FSafetyNet || !FSafetyNet->CanRegKeyBeRemoved(publisher, false)) {
            Log(QStringLiteral("Skipping registry key (") + publisher + QStringLiteral(") for safety."));
            continue;
        }
        Log(QStringLiteral("Deleting emptied publisher key: ") + publisher);
        const LONG error = registry.DeleteKeyEx(u'\\' + publisher.mid(publisher.indexOf(u'\\') + 1));
        if (error != ERROR_SUCCESS) LogKeyNotDeleted(publisher, error);
    }
}

void TAppUninstaller::DeleteStartupEntries() {
    // The start-up values that start one of the program's files once that file
    // is gone: each would only show an error at the next log-on.
    static const char* const kRunKeys[] = {
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce"};
    const TProgramPlaces places = ProgramPlaces();
    // ListFolders needs no test of its own, because ProgramPlaces puts each of its entries into
    // ListFiles as well.
    if (places.Files.isEmpty() && places.Folders.isEmpty() && places.ListFiles.isEmpty()) return;
    Log(QStringLiteral("Start-up entries of removed files..."));
    TFastRegistry registry(false, kRegistryCaller, true, true);
    for (const char* runKey : kRunKeys) {
        if (Aborted()) return;
        const QString key = QString::fromLatin1(runKey);
        if (!registry.OpenKey(key, false)) continue;
        TStringList names;
        // The names are copied before the loop, so deleting a value does not shift the ones still
        // to be visited.
        registry.GetValueNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            const QString& name = names[i];
            // An empty name is the key's default value, which is passed over.
            if (name.isEmpty()) continue;
            const QString file =
                TFileInfoUtils::ExtractFilePathAndName(registry.ReadStringEx(name)).trimmed();
            bool fileListMatch = false;
            // The shape test comes first, so a relative or otherwise unusual command never reaches
            // the matching and its value stays.
            if (!IsRemovablePathText(file) || !places.Holds(file, fileListMatch)) continue;
            // A file that is still there still starts: the entry stays with it.
            if (SafeFileExists(file)) continue;
            if (FSafetyNet && FSafetyNet->CanRegEntryBeRemoved(key, name, false)) {
                Log(QStringLiteral("Deleting start-up value: ") + key + QStringLiteral(" : ") + name +
                    QStringLiteral(" (") + file + u')');
                // Only a value that was really deleted is recorded, as key and name joined by a
                // bar, for example ...\CurrentVersion\Run|Foo.
                if (registry.DeleteValue(name)) FStartupValuesRemoved << key + u'|' + name;
            } else {
                Log(QStringLiteral("Skipping start-up value (") + key + QStringLiteral(" : ") + name +
                    QStringLiteral(") for safety."));
            }
        }
        registry.CloseKey();
    }
}
