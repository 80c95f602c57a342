/*
 * Finds programs that Windows starts or loads by itself and turns them into a list of items, each
 * with its command, file and origin. The constructor prepares the folders searched for bare file
 * names and a table of known registry keys and start-up folders. AnalyzeStartupSoftware walks that
 * table, on 64-bit Windows a second time without file-system redirection, and the kind of a row
 * decides which Process method reads it. The readers hand their findings to AddRegistryItem, which
 * cleans the command down to a file path, looks the file up and appends an item; VerifyList then
 * drops duplicates. Caches of registry values, file facts and cleaned commands are shared between
 * these steps, and the start of a run and of a walk clear those that may no longer hold.
 */
#include "software/autorun_analyzer.h"

#include <QHash>
#include <algorithm>
#include <climits>

#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/win_registry_types.h"
#include "software/file_info_utils.h"
#include "software/registry_utils.h"

namespace {

const QString kShellFolders =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// The loop is needed because one replacement only halves a run of backslashes: four become two,
// and the next round makes them one.
QString CollapseBackslashes(QString Text) {
    while (Text.contains(QLatin1String("\\\\"))) Text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return Text;
}

bool Contains(const QString& Text, QLatin1String What) {
    return Text.contains(What, Qt::CaseInsensitive);
}

// Callers append exactly one backslash of their own afterwards, or need keys that are spelled
// alike to compare equal.
QString WithoutTrailingBackslash(QString Text) {
    while (Text.endsWith(u'\\')) Text.chop(1);
    return Text;
}

// Texts sorted ignoring case, each once.
void AddSortedUnique(QStringList& List, const QString& Text) {
    // The search gives the first element that is not less than the text, so an equal one can stand
    // only there and a single comparison finds a duplicate. The spelling that came first stays.
    const auto at = std::lower_bound(List.begin(), List.end(), Text, [](const QString& A, const QString& B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    if (at != List.end() && at->compare(Text, Qt::CaseInsensitive) == 0) return;
    List.insert(at, Text);
}

}  // namespace

// --- Items ------------------------------------------------------------------

TAutorunAnalyzerItem::TAutorunAnalyzerItem() : FBitmap(std::make_unique<QImage>()) {}
TAutorunAnalyzerItem::~TAutorunAnalyzerItem() = default;

// --- The analyzer -----------------------------------------------------------

TAutorunAnalyzer::TAutorunAnalyzer(bool Win64Bit, const QString& WinDir)
    : FWin64Bit(Win64Bit), FFixFilenameCache(false, -1, 0xFFFFFFFFu), FWinDir(WinDir) {
    // Later code appends names such as System32 directly, and the prefix test on cached paths
    // needs the closing backslash too. An empty folder stays empty, which other methods test for.
    if (!FWinDir.isEmpty() && !FWinDir.endsWith(u'\\')) FWinDir += u'\\';
    // This reads FWinDir, so it has to come after the backslash is added.
    GenerateSearchPathList();
    LoadKnownKeys();
}

TAutorunAnalyzer::~TAutorunAnalyzer() = default;

// The list keeps ownership of the item. The pointer dies when the next walk clears the list or
// VerifyList drops the item as a duplicate.
TAutorunAnalyzerItem* TAutorunAnalyzer::getItem(int Index) const {
    if (Index < 0 || Index >= int(FItemList.size())) return nullptr;
    return FItemList[std::size_t(Index)].get();
}

int TAutorunAnalyzer::getItemCount() const {
    return int(FItemList.size());
}

// Sent at the start of a walk, not of a run: when the second walk without redirection takes place,
// a listener hears it twice and has to begin its count anew.
void TAutorunAnalyzer::DoStartAnalysis(int Steps) {
    if (OnStartAnalysis) OnStartAnalysis(this, Steps);
}

void TAutorunAnalyzer::DoStepAnalysis() {
    if (OnStepAnalysis) OnStepAnalysis(this);
}

// Rows are walked in the order they are added here, and that is also the order in which their
// items reach the list.
void TAutorunAnalyzer::AddKnownKey(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                                   const QString& AName, const QString& ASeparatorChar) {
    FKnownKeys.push_back(std::make_unique<TKnownKeyItem>(AKind, ARootKey, APath, AName, ASeparatorChar));
}

void TAutorunAnalyzer::AddKnownKey(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath) {
    AddKnownKey(AKind, ARootKey, APath, QString(), QString());
}

// Services and drivers are registered below the same key, so both kinds get the same path;
// ProcessServiceItem tells them apart by their Start and Type values.
void TAutorunAnalyzer::AddKnownServicesKeys(TAutorunItemKind AKind) {
    AddKnownKey(AKind, HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services"));
}

// The kind settles what the other fields mean. The name is a value's name and counts for aikValue
// and aikSubFolders only; the separator counts for aikValue only. A leading backslash in a path
// makes no difference, since the walk skips it for its tests and doubled ones are collapsed before
// a key is stored in an item.
void TAutorunAnalyzer::LoadKnownKeys() {
    FKnownKeys.clear();
    const QString winlogon = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    // With a comma as separator, a value such as "a.exe,b.exe" becomes two items. The Shell row
    // below has no separator, so its text is taken as one command.
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE, winlogon, QStringLiteral("Userinit"), QStringLiteral(","));
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE, winlogon, QStringLiteral("Shell"), QString());
    AddKnownKey(aikKeyGroupFiles, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    AddKnownKey(aikKeyGroupFiles, HKEY_CURRENT_USER,
                QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    AddKnownKey(aikKeyGroupFiles, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
    AddKnownKey(aikKeyGroupFiles, HKEY_CURRENT_USER,
                QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));
    // The start-up folders as the registry names them now; a missing value leaves an empty row.
    const auto folder = [&](HKEY Root, const char* Name, bool View64) {
        // A folder row has no root key, and its path is a folder on disk instead of a registry
        // key. The folder is looked up here, when the table is built, and not again during a walk.
        AddKnownKey(aikFolder, 0,
                    TRegistryUtils::regexRead(Root, kShellFolders, QLatin1String(Name), QString(), View64)
                        .toString());
    };
    folder(HKEY_CURRENT_USER, "Startup", false);
    folder(HKEY_LOCAL_MACHINE, "Common Startup", false);
    // The 64-bit view may well name the same folders again. The items this yields twice are equal
    // in path, origin and command, and VerifyList keeps one of them.
    if (FWin64Bit) {
        folder(HKEY_CURRENT_USER, "Startup", true);
        folder(HKEY_LOCAL_MACHINE, "Common Startup", true);
    }
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd"),
                QStringLiteral("StartupPrograms"), QStringLiteral(", "));
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE,
                QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\"),
                QStringLiteral("UIHost"), QStringLiteral(", "));
    AddKnownKey(aikKeySubFoldersCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Classes\\PROTOCOLS\\Filter"));
    AddKnownKey(aikKeySubFoldersCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Classes\\PROTOCOLS\\Handler"));
    AddKnownKey(
        aikKeyNamesCLSID, HKEY_LOCAL_MACHINE,
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler"));
    AddKnownKey(
        aikKeyValuesCLSID, HKEY_LOCAL_MACHINE,
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad"));
    AddKnownKey(
        aikKeyNamesCLSID, HKEY_LOCAL_MACHINE,
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks"));
    AddKnownKey(aikKeyFoldersCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Classes\\Folder\\shellex\\ColumnHandlers"));
    AddKnownKey(aikKeyNamesCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved"));
    AddKnownKey(aikSubFolders, HKEY_CURRENT_USER,
                QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Desktop\\Components"),
                QStringLiteral("Source"), QString());
    AddKnownKey(aikSubFolders, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components"),
                QStringLiteral("StubPath"), QString());
    AddKnownKey(
        aikKeyFoldersCLSID, HKEY_LOCAL_MACHINE,
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects"));
    AddKnownKey(aikKeyNamesCLSID, HKEY_CURRENT_USER,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Internet Explorer\\URLSearchHooks"));
    AddKnownKey(aikKeyFoldersCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions"));
    AddKnownKey(aikKeyNamesCLSID, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar"));
    AddKnownServicesKeys(aikSPECIALServices);
    AddKnownServicesKeys(aikSPECIALDrivers);
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\Session Manager"),
                QStringLiteral("BootExecute"), QString());
    AddKnownKey(
        aikSubFolders, HKEY_LOCAL_MACHINE,
        QStringLiteral("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options"),
        QStringLiteral("debugger"), QString());
    // Root and path stay empty because ProcessNetworkProvider names its keys itself. An empty path
    // does not count as a Software key, so 64-bit Windows reads this row in the 64-bit view alone.
    AddKnownKey(aikSPECIALNetworkProvider, 0, QString());
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders"),
                QStringLiteral("SecurityProviders"), QStringLiteral(","));
    const QString lsa = QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\Lsa");
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE, lsa, QStringLiteral("Authentication Packages"),
                QStringLiteral(","));
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE, lsa, QStringLiteral("Notification Packages"),
                QStringLiteral(","));
    AddKnownKey(aikValue, HKEY_LOCAL_MACHINE, lsa, QStringLiteral("Security Packages"), QStringLiteral(","));
    AddKnownKey(aikSubFolders, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors"),
                QStringLiteral("Driver"), QString());
    AddKnownKey(aikSubFolders, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_"
                               "Catalog9\\Catalog_Entries"),
                QStringLiteral("PackedCatalogItem"), QString());
    // Values here can be bare file names without a folder; FixFilename finds those through the
    // search folders.
    AddKnownKey(aikKeyGroupFiles, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs"));
    AddKnownKey(aikSubFolders, HKEY_LOCAL_MACHINE,
                QStringLiteral("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify"),
                QStringLiteral("DllName"), QString());
    AddKnownKey(aikValue, HKEY_CURRENT_USER, QStringLiteral("\\Control Panel\\Desktop"),
                QStringLiteral("SCRNSAVE.EXE"), QString());
}

// Fills FSearchPaths with existing folders, sorted ignoring case and each once. FixFilename goes
// through them in this order and takes the first match, so the order matters for a name that
// stands in several folders.
void TAutorunAnalyzer::GenerateSearchPathList() {
    QStringList sorted;
    const auto add = [&](const QString& Dir) {
        const QString dir = WithoutTrailingBackslash(Dir.trimmed());
        // A folder that does not exist now is left out, which spares FixFilename from trying each
        // candidate name there.
        if (dir.isEmpty() || !SafeDirectoryExists(dir)) return;
        AddSortedUnique(sorted, dir);
    };
    // %PATH% read whole, however long it is.
    QString path;
    // Called without a buffer, the function returns the size it needs; zero means that there is no
    // such variable, and then only the Windows folders below are searched.
    const DWORD needed = GetEnvironmentVariableW(QStringLiteral("PATH"), nullptr, 0);
    if (needed > 0 && GetEnvironmentVariableW(QStringLiteral("PATH"), &path, needed) > 0) {
        QString expanded;
        // The same two steps for the expanded text. If either fails, the path is used as it was
        // read.
        const DWORD room = ExpandEnvironmentStringsW(path, nullptr, 0);
        if (room > 0 && ExpandEnvironmentStringsW(path, &expanded, room) > 0) path = expanded;
        const qsizetype hash = path.indexOf(u'#');
        if (hash >= 0) path.truncate(hash);
        for (const QString& element : path.split(u';', Qt::SkipEmptyParts)) add(element);
    }
    if (!FWinDir.isEmpty()) {
        add(FWinDir);
        add(FWinDir + QStringLiteral("System"));
        add(FWinDir + QStringLiteral("System32"));
        add(FWinDir + QStringLiteral("System32\\drivers"));
    }
    // This is often the System32 folder just added; the sorted list takes it only once.
    add(GetSystemDir());
    // The closing backslash goes back on, because FixFilename joins folder and file name without
    // adding one.
    FSearchPaths.clear();
    for (const QString& dir : sorted) FSearchPaths << dir + u'\\';
}

// --- The walk ---------------------------------------------------------------

void TAutorunAnalyzer::AnalyzeStartupSoftware(const bool* pKillSignal, bool OnlyAnalyzeCommonPlaces) {
    FAborted = pKillSignal;
    FBasicItemMode = OnlyAnalyzeCommonPlaces;
    // Files and keys may have changed since the last run.
    FFileFacts.clear();
    FLinkTargets.clear();
    FWowKeys.clear();
    FServiceLists.clear();
    FServiceKeys.clear();
    // The caches of registry data are emptied here and not between the two walks: file-system
    // redirection does not change what the registry holds, so the second walk reuses what the
    // first one read.
    FValues.clear();
    DoProcessKnownKeys();
    // The real system folders: walked again without redirection, and that walk's result is kept.
    if (FWin64Bit && Is64bitWindows() && GLOBAL_Wow64DisableWow64FsRedirection &&
        GLOBAL_Wow64RevertWow64FsRedirection && !Aborted()) {
        // The switch lasts as long as this object lives, so the second walk has to stay inside its
        // scope. If redirection could not be switched off, the result of the first walk stands.
        TWow64FsRedirectionOff off;
        if (off.Switched()) {
            // Tells InOtherRedirection which state is in force, so that it knows which way to
            // switch for a second look at a file.
            FRedirectionOff = true;
            DoProcessKnownKeys();
            FRedirectionOff = false;
        }
    }
    // Runs once, on the list of the last walk; the first walk's items are already gone if there
    // was a second one.
    VerifyList();
}

void TAutorunAnalyzer::DoProcessKnownKeys() {
    // The second walk replaces the first one's items instead of adding to them. Pointers got from
    // getItem end here.
    FItemList.clear();
    // What a name resolves to depends on the redirection of this walk.
    FFixFilenameCache.Clear();
    // Cleaned commands hold paths that FixFilename resolved, so they become stale together with
    // its cache.
    FCleaned.clear();
    FViewFolders[0] = FViewFolders[1] = TViewFolders();
    // Redirection changes what stands below the Windows folder only; what the
    // walk before learnt of other files still holds.
    const QString windows = LowerText(FWinDir);
    // The cached keys are lowered paths and the Windows folder ends with a backslash, so
    // "c:\windows\" matches "c:\windows\x.exe" but not "c:\windows.old\x.exe". Without a known
    // Windows folder the whole cache goes.
    for (auto it = FFileFacts.begin(); it != FFileFacts.end();)
        it = windows.isEmpty() || it.key().startsWith(windows) ? FFileFacts.erase(it) : std::next(it);
    for (auto it = FLinkTargets.begin(); it != FLinkTargets.end();)
        it = windows.isEmpty() || it.key().startsWith(windows) ? FLinkTargets.erase(it) : std::next(it);
    DoStartAnalysis(int(FKnownKeys.size()));
    for (const auto& row : FKnownKeys) {
        if (Aborted()) break;
        const TAutorunItemKind kind = row->Kind();
        if (FBasicItemMode &&
            (kind == aikSPECIALNetworkProvider || kind == aikSPECIALServices || kind == aikSPECIALDrivers))
            continue;
        const QString path = CollapseBackslashes(row->Path());
        // Folder rows are handled before the loop over the registry views, because ProcessFolder
        // adds its items for both views itself.
        if (kind == aikFolder) {
            // No folder recorded: nothing to list, rather than the current folder.
            if (path.trimmed().isEmpty()) continue;
            ProcessFolder(path);
            DoStepAnalysis();
            continue;
        }
        // Only the machine's Software keys differ between the two views; every
        // other key (SYSTEM, the control panel, the user's Run keys) is one
        // key, read in the 64-bit view alone, where its %ProgramFiles% is the
        // machine's own, as the 64-bit shell that starts it expands it. The
        // user's rows of COM classes are read in both, for the classes of each.
        QStringView below = path;
        while (below.startsWith(u'\\')) below = below.mid(1);
        const bool userValues = row->RootKey() == HKEY_CURRENT_USER &&
                                (kind == aikValue || kind == aikSubFolders || kind == aikKeyGroupFiles);
        // The path is tested without its leading backslashes, since the table spells it both ways.
        const bool redirected =
            !userValues && below.startsWith(QLatin1String("software"), Qt::CaseInsensitive);
        // Pass 0 is the 32-bit view and pass 1 the 64-bit one. A SYSTEM key on 64-bit Windows
        // starts at pass 1 and is read once; a machine Software key runs passes 0 and 1; on 32-bit
        // Windows only pass 0 runs.
        for (int pass = FWin64Bit && !redirected ? 1 : 0; pass < (FWin64Bit ? 2 : 1); ++pass) {
            const bool view64 = pass == 1;
            // A row that cannot be read ends that row, never the walk.
            try {
                switch (kind) {
                    case aikValue:
                    case aikSubFolders:
                        ProcessRegistryItem(kind, row->RootKey(), path, row->Name(), row->SeparatorChar(),
                                            view64);
                        break;
                    case aikKeyGroupFiles:
                    case aikKeySubFoldersCLSID:
                    case aikKeyFoldersCLSID:
                    case aikKeyNamesCLSID:
                    case aikKeyValuesCLSID:
                        ProcessRegistryItem(kind, row->RootKey(), path, view64);
                        break;
                    case aikSPECIALNetworkProvider:
                        ProcessNetworkProvider(view64);
                        break;
                    case aikSPECIALServices:
                    case aikSPECIALDrivers:
                        ProcessServiceItem(kind, row->RootKey(), path, view64);
                        break;
                    // Folder rows have left the loop body above; the case only completes the
                    // switch.
                    case aikFolder:
                        break;
                }
            } catch (const std::exception&) {
            }
        }
        // Sent after a row that threw as well, so a row that cannot be read does not hold up the
        // progress.
        DoStepAnalysis();
    }
}

// Reads the kinds that look for one value by name: aikValue in the key itself, aikSubFolders in
// each key directly below it.
void TAutorunAnalyzer::ProcessRegistryItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                                           const QString& AName, const QString& ASeparatorChar,
                                           bool Use64BitRegistryView) {
    if (Aborted()) return;
    // Where assertions are compiled out, another kind would be treated as aikSubFolders, so the
    // caller has to pick the right overload.
    Q_ASSERT(AKind == aikValue || AKind == aikSubFolders);
    const QString root = TRegistryUtils::Root2String(ARootKey);
    if (AKind == aikValue) {
        // The path may begin with a backslash of its own, which gives a double one here;
        // AddRegistryItem collapses it and also takes the last backslash off the source key.
        const QString key = root + u'\\' + APath + u'\\';
        // A multi-string is a list of its own: each item, then each part of an item.
        bool multi = false;
        const QStringList items =
            TRegistryUtils::regReadItems(ARootKey, APath, AName, Use64BitRegistryView, &multi);
        for (const QString& item : items) {
            if (Aborted()) return;
            // The value part stays empty for a plain value, which means that the command is the
            // whole value. For a multi-string it holds the one item that this command came from.
            if (ASeparatorChar.isEmpty()) {
                AddRegistryItem(AName, item, Use64BitRegistryView, key,
                                {aikValue, key, AName, multi ? item.trimmed() : QString()});
                continue;
            }
            QStringList parts;
            TRegistryUtils::splitNames(item, ASeparatorChar, parts);
            // Each part becomes an item with the same key and value name; the part recorded in the
            // source tells which piece of the value it stands for.
            for (const QString& part : parts)
                AddRegistryItem(AName, part, Use64BitRegistryView, key, {aikValue, key, AName, part});
        }
        return;
    }
    TStringList subKeys;
    TRegistryUtils::regGetFolderNames(ARootKey, APath, subKeys, Use64BitRegistryView);
    for (int i = 0; i < subKeys.Count(); ++i) {
        if (Aborted()) return;
        const QString sub = APath + u'\\' + subKeys[i];
        // A subkey without this value gives an empty text, which AddRegistryItem drops.
        const QString value = ReadValue(ARootKey, sub, AName, Use64BitRegistryView);
        const QString key = root + u'\\' + sub;
        AddRegistryItem(AName, value, Use64BitRegistryView, key, {aikSubFolders, key, AName, QString()});
    }
}

// Leads from a class id to the file that implements the class, as registered below InprocServer32
// in the given view. An unregistered class gives an empty text and so no item.
QString TAutorunAnalyzer::InprocServer(const QString& Clsid, bool Use64BitRegistryView) {
    const QString clsid = Clsid.trimmed();
    // An empty id, or one with a backslash in it, would make the path below name a different key
    // than that of one class.
    if (clsid.isEmpty() || clsid.contains(u'\\')) return QString();
    return ReadValue(HKEY_CLASSES_ROOT,
                     QStringLiteral("\\CLSID\\") + clsid + QStringLiteral("\\InprocServer32"), QString(),
                     Use64BitRegistryView);
}

// Builds the cache key for a value. With a visible separator such as "|", path "A" with name "B|C"
// and path "A|B" with name "C" would become one key; NUL keeps them apart. Case is kept, so
// another spelling of the same value merely costs a second read.
QString TAutorunAnalyzer::ValueKey(HKEY RootKey, const QString& Path, const QString& Name,
                                   bool Use64BitRegistryView) {
    // A value name may hold any character but NUL.
    return (Use64BitRegistryView ? QStringLiteral("64") : QStringLiteral("32")) + QChar(0) +
           QString::number(quintptr(RootKey)) + QChar(0) + Path + QChar(0) + Name;
}

// A missing value is remembered as an empty text too, so it is asked for only once in a run.
QString TAutorunAnalyzer::ReadValue(HKEY RootKey, const QString& Path, const QString& Name,
                                    bool Use64BitRegistryView) {
    const QString key = ValueKey(RootKey, Path, Name, Use64BitRegistryView);
    const auto known = FValues.constFind(key);
    if (known != FValues.constEnd()) return known.value();
    const QString value =
        TRegistryUtils::regexRead(RootKey, Path, Name, QString(), Use64BitRegistryView).toString();
    FValues.insert(key, value);
    return value;
}

// Returns nothing: it fills FValues in advance, and the ReadValue calls that follow find their
// answers there.
void TAutorunAnalyzer::ReadValues(HKEY RootKey, const QString& Path, const TStringList& Names,
                                  bool Use64BitRegistryView) {
    QStringList wanted;
    for (int i = 0; i < Names.Count(); ++i)
        if (!FValues.contains(ValueKey(RootKey, Path, Names[i], Use64BitRegistryView))) wanted << Names[i];
    // A crowded key (hundreds of Run values) is read a part at a time, with
    // the window's messages let in and an abort heard between the parts.
    constexpr qsizetype kPart = 32;
    // Seventy names, for instance, are read as 32, 32 and 6. The messages are let in only between
    // parts, and the abort is tested right after them because handling them may have raised it.
    for (qsizetype from = 0; from < wanted.size(); from += kPart) {
        if (from > 0) SmartUpdate();
        if (Aborted()) return;
        const QStringList part = wanted.mid(from, kPart);
        QList<QVariant> defaults;
        // The default is an empty text for each name, so a missing value is cached just as
        // ReadValue would cache it.
        for (qsizetype i = 0; i < part.size(); ++i) defaults << QVariant(QString());
        // The loop below pairs results with names by position, so there has to be one result for
        // each name, in the same order.
        const QList<QVariant> values =
            TRegistryUtils::regexReadValues(RootKey, Path, part, defaults, Use64BitRegistryView);
        for (qsizetype i = 0; i < part.size(); ++i)
            FValues.insert(ValueKey(RootKey, Path, part[i], Use64BitRegistryView), values[i].toString());
    }
}

// Reads the kinds that take in a whole key. The items are either its values or its subkeys, and
// the program is named by the data directly or through a class id.
void TAutorunAnalyzer::ProcessRegistryItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                                           bool Use64BitRegistryView) {
    if (Aborted()) return;
    const QString root = TRegistryUtils::Root2String(ARootKey);
    const QString key = root + u'\\' + APath;
    TStringList names;
    // For these three kinds the items are the key's values; for the other two they are the keys
    // directly below it.
    if (AKind == aikKeyGroupFiles || AKind == aikKeyNamesCLSID || AKind == aikKeyValuesCLSID)
        TRegistryUtils::regGetNames(ARootKey, APath, names, Use64BitRegistryView);
    else
        TRegistryUtils::regGetFolderNames(ARootKey, APath, names, Use64BitRegistryView);
    // A key of many values is opened once for them all.
    if (AKind == aikKeyGroupFiles || AKind == aikKeyValuesCLSID)
        ReadValues(ARootKey, APath, names, Use64BitRegistryView);
    for (int i = 0; i < names.Count(); ++i) {
        // A row of hundreds of items takes a while: the window's messages are
        // let in between them (on the main thread).
        if (i % 16 == 15) SmartUpdate();
        if (Aborted()) return;
        const QString name = names[i];
        // For the kinds that list subkeys, the name recorded here is the name of a subkey and not
        // of a value.
        const TSource source{AKind, key, name, QString()};
        switch (AKind) {
            case aikKeyGroupFiles:
                AddRegistryItem(name, ReadValue(ARootKey, APath, name, Use64BitRegistryView),
                                Use64BitRegistryView, key, source);
                break;
            case aikKeySubFoldersCLSID: {
                // Here the class id stands in a value named CLSID inside the subkey.
                const QString clsid =
                    ReadValue(ARootKey, APath + u'\\' + name, QStringLiteral("CLSID"), Use64BitRegistryView);
                AddRegistryItem(QString(), InprocServer(clsid, Use64BitRegistryView), Use64BitRegistryView,
                                key, source);
                break;
            }
            case aikKeyFoldersCLSID:
            case aikKeyNamesCLSID:
                // The name of the subkey or value is itself the class id.
                AddRegistryItem(name, InprocServer(name, Use64BitRegistryView), Use64BitRegistryView, key,
                                source);
                break;
            case aikKeyValuesCLSID: {
                // The value's name is only a label here; its data is the class id.
                const QString clsid = ReadValue(ARootKey, APath, name, Use64BitRegistryView);
                AddRegistryItem(QString(), InprocServer(clsid, Use64BitRegistryView), Use64BitRegistryView,
                                key, source);
                break;
            }
            default:
                break;
        }
    }
}

// ProviderOrder lists service names separated by commas. Each name leads to the NetworkProvider
// key below that service, whose ProviderPath value names the file to list.
void TAutorunAnalyzer::ProcessNetworkProvider(bool Use64BitRegistryView) {
    if (Aborted()) return;
    const QString order = TRegistryUtils::regexRead(
                              HKEY_LOCAL_MACHINE,
                              QStringLiteral("\\System\\CurrentControlSet\\Control\\NetworkProvider\\Order"),
                              QStringLiteral("ProviderOrder"), QString(), Use64BitRegistryView)
                              .toString();
    if (order.trimmed().isEmpty()) return;
    QStringList names;
    TRegistryUtils::splitNames(order, QStringLiteral(","), names);
    for (const QString& name : names) {
        if (Aborted()) return;
        // A name with a backslash would lead to a key deeper than the service's own.
        if (name.isEmpty() || name.contains(u'\\')) continue;
        const QString below = QStringLiteral("\\System\\CurrentControlSet\\Services\\") + name +
                              QStringLiteral("\\NetworkProvider");
        const QString value =
            TRegistryUtils::regexRead(HKEY_LOCAL_MACHINE, below, QStringLiteral("ProviderPath"), QString(),
                                      Use64BitRegistryView)
                .toString();
        // The key shown is the common Services key, while the source key names the provider's own.
        // Two providers that share one file therefore still differ for VerifyList, and both stay
        // in the list.
        AddRegistryItem(QStringLiteral("ProviderPath"), value, Use64BitRegistryView,
                        QStringLiteral("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\"),
                        {aikSPECIALNetworkProvider, QStringLiteral("HKEY_LOCAL_MACHINE") + below,
                         QStringLiteral("ProviderPath"), QString()});
    }
}

// Lists services that start automatically (Start 2) and are not kernel drivers (Type 1), or else
// kernel drivers that are not disabled (Start 4). The registry answers are cached by view and key,
// because two rows and possibly two walks go through the same services.
void TAutorunAnalyzer::ProcessServiceItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                                          bool Use64BitRegistryView) {
    if (Aborted()) return;
    Q_ASSERT(AKind == aikSPECIALServices || AKind == aikSPECIALDrivers);
    const QString root = TRegistryUtils::Root2String(ARootKey);
    // A value of another kind than a number (or a text) counts as missing.
    const auto number = [](const QVariant& Value, int Default) {
        return Value.typeId() == QMetaType::Int ? Value.toInt() : Default;
    };
    const auto text = [](const QVariant& Value) {
        return Value.typeId() == QMetaType::QString ? Value.toString() : QString();
    };
    // The order counts: Values[0], [1] and [2] below are Start, Type and ImagePath.
    static const QStringList kNames = {QStringLiteral("Start"), QStringLiteral("Type"),
                                       QStringLiteral("ImagePath")};
    // The services row and the drivers row list the same keys, and the walk
    // without file-system redirection lists them again: what the registry
    // holds is read once per run.
    const QString view = Use64BitRegistryView ? QStringLiteral("64|") : QStringLiteral("32|");
    const QString rootAndPath = view + root + u'\\' + APath;
    auto listed = FServiceLists.find(rootAndPath);
    if (listed == FServiceLists.end()) {
        TStringList services;
        TRegistryUtils::regGetFolderNames(ARootKey, APath, services, Use64BitRegistryView);
        QStringList names;
        names.reserve(services.Count());
        for (int i = 0; i < services.Count(); ++i) names << services[i];
        listed = FServiceLists.insert(rootAndPath, names);
    }
    const QStringList services = listed.value();
    for (const QString& service : services) {
        if (Aborted()) return;
        const QString sub = APath + u'\\' + service;
        const QString key = root + u'\\' + sub;
        auto known = FServiceKeys.find(view + key);
        if (known == FServiceKeys.end()) {
            TServiceKey read;
            read.Values = TRegistryUtils::regexReadValues(
                ARootKey, sub, kNames, {QVariant(), QVariant(), QVariant()}, Use64BitRegistryView);
            known = FServiceKeys.insert(view + key, read);
        }
        // The reference into the hash holds until the next insert, so it is used within this round
        // only.
        TServiceKey& values = known.value();
        const int start = number(values.Values[0], 0);
        // The defaults make a key without a Type fail both tests: it counts as 1 for services and
        // as 0 for drivers. A missing Start counts as 0, which rules out a service but not a
        // driver.
        if (AKind == aikSPECIALServices) {
            if (start != 2 || number(values.Values[1], 1) == 1) continue;
            // Only the services row needs this value, so it is read on demand and marked as read,
            // even when it turns out to be missing.
            if (!values.DllRead) {
                values.ServiceDll =
                    TRegistryUtils::regexRead(ARootKey, sub + QStringLiteral("\\Parameters"),
                                              QStringLiteral("ServiceDll"), QVariant(), Use64BitRegistryView);
                values.DllRead = true;
            }
            const QString serviceDll = text(values.ServiceDll);
            // Such a service runs inside a host program such as svchost.exe, which ImagePath would
            // name. The DLL is listed instead, as it tells the services apart.
            if (!serviceDll.isEmpty()) {
                AddRegistryItem(
                    QStringLiteral("ServiceDll"), serviceDll, Use64BitRegistryView, key,
                    {AKind, key + QStringLiteral("\\Parameters"), QStringLiteral("ServiceDll"), QString()});
                continue;
            }
        } else if (start == 4 || number(values.Values[1], 0) != 1) {
            continue;
        }
        const QString imagePath = text(values.Values[2]);
        if (!imagePath.isEmpty())
            AddRegistryItem(QStringLiteral("ImagePath"), imagePath, Use64BitRegistryView, key,
                            {AKind, key, QStringLiteral("ImagePath"), QString()});
    }
}

// Lists the files of a start-up folder. For a shortcut the target is what gets analysed, while the
// shortcut itself is recorded as the place the item came from.
void TAutorunAnalyzer::ProcessFolder(const QString& APath) {
    if (Aborted()) return;
    const QString folder = WithoutTrailingBackslash(APath.trimmed());
    QStringList names;
    TFileInfoUtils::FileList(folder, names);
    for (const QString& name : names) {
        if (Aborted()) return;
        // desktop.ini holds the folder's display settings and starts nothing.
        if (name == QLatin1String(".") || name == QLatin1String("..") ||
            name.compare(QLatin1String("desktop.ini"), Qt::CaseInsensitive) == 0)
            continue;
        const QString full = folder + u'\\' + name;
        QString target;
        if (name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)) {
            // Both views' rows name the same folders: a shortcut is read once.
            const QString key = LowerText(full);
            const auto known = FLinkTargets.constFind(key);
            if (known != FLinkTargets.constEnd()) {
                target = known.value();
            } else {
                // An empty answer is cached as well; such a shortcut is then skipped below and not
                // resolved again.
                target = TFileInfoUtils::ResolveLink(full);
                FLinkTargets.insert(key, target);
            }
        } else if (name.endsWith(QLatin1String(".htc"), Qt::CaseInsensitive) ||
                   name.endsWith(QLatin1String(".hta"), Qt::CaseInsensitive))
            continue;
        else
            target = full;
        if (target.isEmpty()) continue;
        // Added once for each view because cleaning puts in the folders of that view. Where both
        // give the same path, as for "C:\Tools\a.exe", the two items are equal and VerifyList
        // keeps one.
        AddFileItem(target, full, false);
        if (FWin64Bit) AddFileItem(target, full, true);
    }
}

void TAutorunAnalyzer::AddFileItem(const QString& StartingFilename, const QString& ExecutedByShortcut,
                                   bool Use64BitRegistryView) {
    // The file in the folder is passed as the key. It contains ":\" and so ends up in
    // LoadedFromFile, and the source key stays empty because there is no registry key.
    const QString file = ExecutedByShortcut.isEmpty() ? StartingFilename : ExecutedByShortcut;
    AddRegistryItem(QString(), StartingFilename, Use64BitRegistryView, file,
                    {aikFolder, QString(), file, QString()});
}

// This boot entry is no plain file name but a word, a program and an argument. Put as
// "autochk.exe" it is a bare name that FixFilename can look for in the system folders.
QString TAutorunAnalyzer::TranslateHardCodedEntries(const QString& KeyValue) {
    QString text = KeyValue;
    text.replace(QLatin1String("autocheck autochk *"), QLatin1String("autochk.exe"), Qt::CaseInsensitive);
    return text;
}

// Reduces a command line to the full path of its file, or to an empty text when no file can be
// made out. The steps build on one another: prefixes and fixed entries first, then the cut at the
// file, then folder variables, short names and the search.
QString TAutorunAnalyzer::CleanCommand(const QString& Value, bool Use64BitRegistryView) {
    QString text = Value.trimmed();
    text.remove(QLatin1String("\\??\\"));
    // This has to happen before the file is cut out, since the entry it looks for contains spaces
    // and an argument.
    text = TranslateHardCodedEntries(text);
    // The quotes still tell where a quoted path ends; they go once the file is cut out.
    text = TFileInfoUtils::ExtractFilePathAndName(text);
    text.remove(u'"');
    TViewFolders& folders = FViewFolders[Use64BitRegistryView ? 1 : 0];
    // Read once for each view and walk; DoProcessKnownKeys resets both.
    if (!folders.Read) {
        folders.SystemRoot = TRegistryUtils::getSystemRoot(Use64BitRegistryView);
        folders.ProgramFiles = TRegistryUtils::getProgramFiles(Use64BitRegistryView);
        folders.Read = true;
    }
    text = TRegistryUtils::ReplaceSystemRoot(text, folders.SystemRoot, [&] { return folders.ProgramFiles; });
    text = TFileInfoUtils::ExtractParameters(text).trimmed();
    // A tilde may mean a short name such as PROGRA~1. The long form lets both spellings end in the
    // same path; if none is found, the text stays as it is.
    if (text.contains(u'~')) {
        const QString longForm = TFileInfoUtils::GetLongFilename(text);
        if (!longForm.isEmpty()) text = longForm;
    }
    return FixFilename(text);
}

// Findings from the registry and from folders alike come through here. A value that is blank,
// cannot be cleaned or does not lead to a path on a drive is dropped without a word; otherwise an
// item is added, even if its file is missing.
void TAutorunAnalyzer::AddRegistryItem(const QString& Entry, const QString& Value, bool Use64BitRegistryView,
                                       const QString& Key, const TSource& Source) {
    if (Aborted()) return;
    QString key = CollapseBackslashes(Key);
    QString sourceKey = WithoutTrailingBackslash(CollapseBackslashes(Source.Key));
    const QString origValue = Value;
    // 32-bit data: the key spelled as the 64-bit view names it, when that key is there.
    if (FWin64Bit && !Use64BitRegistryView) {
        // The same value read in both views thus gets two different keys, so VerifyList sees two
        // registrations and not a duplicate. Shown key and source key are respelled separately,
        // because they can name different keys.
        const QString wowKey = WowSpelling(key);
        if (!wowKey.isEmpty()) key = wowKey;
        const QString wowSource = WowSpelling(sourceKey);
        if (!wowSource.isEmpty()) sourceKey = wowSource;
    }
    if (Value.trimmed().isEmpty()) return;
    // The same command in both views and many places is cleaned once per view.
    const QString cleanKey = (Use64BitRegistryView ? QStringLiteral("64|") : QStringLiteral("32|")) + Value;
    QString result;
    const auto cleaned = FCleaned.constFind(cleanKey);
    if (cleaned != FCleaned.constEnd()) {
        // An empty answer may come from the cache too; it is dropped below like a fresh one.
        result = cleaned.value();
    } else {
        try {
            result = CleanCommand(Value, Use64BitRegistryView);
        } catch (const std::exception&) {
            // A command that throws is not cached, so it would be tried again if it came up a
            // second time.
            return;
        }
        FCleaned.insert(cleanKey, result);
    }
    if (result.isEmpty() || !result.contains(QLatin1String(":\\"))) return;
    auto item = std::make_unique<TAutorunAnalyzerItem>();
    item->Entry = result.contains(u'.') ? result : Entry;
    item->CommandLine = origValue;
    item->Path = result;
    // The reference points into the cache and is valid only until another file is added to it;
    // nothing below adds one.
    TFileFacts& facts = Facts(result);
    // A missing file leaves description, publisher and size unset, but the item is still listed,
    // so that an entry pointing nowhere can be seen.
    item->FileFound = facts.Exists;
    if (item->FileFound) {
        if (!facts.Described) {
            QStringList infos;
            const auto describe = [&] {
                infos = TFileInfoUtils::GetFileInfos(result, {FIFileDescription, FICompanyName});
            };
            // A file that was seen only with redirection switched the other way has to be read in
            // that same state, or its version details would not be found.
            if (facts.OtherRedirection)
                InOtherRedirection(describe);
            else
                describe();
            // value() gives an empty text when the list is shorter than expected, so a file
            // without version details needs no test of its own.
            facts.Description = infos.value(0);
            facts.Publisher = infos.value(1);
            facts.Described = true;
        }
        item->Description = facts.Description;
        item->FileSize = facts.Size;
        item->Publisher = facts.Publisher;
    }
    // The text of the key tells the two kinds of origin apart: registry keys contain "hkey", files
    // contain ":\".
    if (Contains(key, QLatin1String("hkey"))) item->LoadedFromKey = key;
    if (key.contains(QLatin1String(":\\"))) item->LoadedFromFile = key;
    item->LoadedFromEntry = Entry;
    item->SourceKind = Source.Kind;
    item->SourceKey = sourceKey;
    item->SourceName = Source.Name;
    item->ValuePart = Source.Part;
    // An item has to say where it came from, as VerifyList builds its duplicate test on that.
    if (item->LoadedFromKey.isEmpty() && item->LoadedFromFile.isEmpty()) return;
    FItemList.push_back(std::move(item));
}

// Runs the work with file-system redirection turned to the opposite of the current walk's state
// and then puts it back. A false answer means that the switch failed and the work was not run.
bool TAutorunAnalyzer::InOtherRedirection(const std::function<void()>& Work) const {
    if (FRedirectionOff) {
        if (!Wow64EnableWow64FsRedirection(1)) return false;
        Work();
        Wow64EnableWow64FsRedirection(0);
        return true;
    }
    // Here redirection is on, so it goes off; leaving the function restores it.
    TWow64FsRedirectionOff off;
    if (!off.Switched()) return false;
    Work();
    return true;
}

// Looks a file up once and remembers the answer under its lowered path. The reference returned
// stays valid only until the next new file is added.
TAutorunAnalyzer::TFileFacts& TAutorunAnalyzer::Facts(const QString& Path) {
    const QString key = LowerText(Path);
    auto it = FFileFacts.find(key);
    if (it != FFileFacts.end()) return it.value();
    TFileFacts facts;
    // One look at the entry gives both whether it is a file and its size.
    WIN32_FILE_ATTRIBUTE_DATA data;
    bool read = GetFileAttributesExW(Path, GetFileExInfoStandard, &data);
    // The error code has to be fetched at once, before another system call can replace it.
    DWORD error = read ? ERROR_SUCCESS : GetLastError();
    // A file counts as there when either kind of program sees it: a 32-bit
    // program's file in SysWOW64 is no more missing than a 64-bit one in System32.
    if (!read && FWin64Bit && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
        // If the switch fails the work does not run, and the result and error of the first look
        // remain.
        InOtherRedirection([&] {
            read = GetFileAttributesExW(Path, GetFileExInfoStandard, &data);
            error = read ? ERROR_SUCCESS : GetLastError();
        });
        facts.OtherRedirection = read;
    }
    if (read) {
        // A folder of that name does not count as the program's file.
        facts.Exists = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        const quint64 size = (quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        // Sizes are held as int: a file of 3 GB is recorded as 2147483647 bytes instead of
        // wrapping to a negative number.
        facts.Size = size > quint64(INT_MAX) ? INT_MAX : int(size);
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
               error != ERROR_INVALID_NAME) {
        // A file that is locked or shared away still exists.
        facts.Exists = SafeFileExists(Path);
        facts.Size = facts.Exists ? TFileInfoUtils::FileSize(Path) : 0;
    }
    return FFileFacts.insert(key, facts).value();
}

// Gives the WOW6432Node spelling of a key, or an empty text when the key should stay as it is: not
// a registry key, already spelled that way, not below Software, missing in the 64-bit view, or
// shared by both views.
QString TAutorunAnalyzer::WowSpelling(const QString& Key) {
    if (!Key.startsWith(QLatin1String("hkey"), Qt::CaseInsensitive)) return QString();
    if (Contains(Key, QLatin1String("software\\wow6432node"))) return QString();
    const qsizetype at = Key.indexOf(QLatin1String("software\\"), 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    const QString cacheKey = LowerText(Key);
    const auto known = FWowKeys.constFind(cacheKey);
    if (known != FWowKeys.constEnd()) return known.value();
    QString wow = Key;
    // "software\" has nine characters. In "HKEY_LOCAL_MACHINE\SOFTWARE\Foo" it begins at 19, so
    // the insertion at 28 gives "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Foo".
    wow.insert(at + 9, QLatin1String("WOW6432Node\\"));
    // A key the views share is the 64-bit key itself: its spelling stays.
    if (!TRegistryUtils::regKeyExists(wow, true) || TRegistryUtils::regIsSharedWowKey(wow)) wow.clear();
    // The empty answer is kept too, so the registry is asked once for each key in a run.
    FWowKeys.insert(cacheKey, wow);
    return wow;
}

// Turns a file name into a full path: first by expanding variables and known system prefixes, then
// by trying the search folders. An empty answer means that nothing was found, and the caller then
// drops the item.
QString TAutorunAnalyzer::FixFilename(const QString& Filename) {
    if (Aborted()) return QString();
    // A name without a dot has no extension to go by and is given up at once, before any search.
    if (Filename.size() <= 2 || !Filename.contains(u'.')) return QString();
    if (const QString* cached = FFixFilenameCache.Find(Filename)) return *cached;
    // A full path that exists needs no work and is returned without being cached.
    if (Filename.contains(QLatin1String(":\\")) && FileExists(Filename)) return Filename;
    QString result = Filename;
    if (result.contains(u'%')) result = ExpandEnvironmentStringEx(result);
    if (!result.contains(QLatin1String(":\\"))) {
        // Driver entries use this form: "\SystemRoot\System32\x.sys" becomes
        // "%SystemRoot%\System32\x.sys", which the next step can expand.
        result.replace(QLatin1String("\\SystemRoot\\"), QLatin1String("%SystemRoot%\\"), Qt::CaseInsensitive);
        if (result.contains(u'%')) result = ExpandEnvironmentStringEx(result);
        // Some entries are relative to the Windows folder: "System32\drivers\x.sys" becomes
        // "C:\Windows\System32\drivers\x.sys" when that is the folder.
        if (result.startsWith(QLatin1String("System32\\"), Qt::CaseInsensitive)) result = FWinDir + result;
    }
    result = CollapseBackslashes(result);
    if (!result.contains(QLatin1String(":\\"))) {
        QStringList candidates;
        // The name may still have arguments attached, so shortened forms of it are tried as well.
        AddSortedUnique(candidates, Filename);
        for (QLatin1String ext : {QLatin1String(".exe"), QLatin1String(".dll")}) {
            const qsizetype at = Filename.indexOf(ext, 0, Qt::CaseInsensitive);
            // Cuts right after the extension: "tool.exe /s" gives "tool.exe".
            if (at >= 0) AddSortedUnique(candidates, Filename.left(at + ext.size()));
        }
        const qsizetype dot = Filename.indexOf(u'.');
        // For other extensions, one to four characters after the first dot are kept: "run.bat x"
        // gives "run.b", "run.ba", "run.bat" and "run.bat" with a space.
        for (int extra = 1; extra <= 4; ++extra)
            if (dot + extra < Filename.size()) AddSortedUnique(candidates, Filename.left(dot + 1 + extra));
        result.clear();
        // The folder comes before the candidate: a match in an earlier folder wins whichever form
        // of the name it is. Within a folder the candidates are tried in sorted order, shorter
        // beginnings first.
        for (const QString& dir : FSearchPaths) {
            for (const QString& candidate : candidates) {
                if (FileExists(dir + candidate)) {
                    result = dir + candidate;
                    break;
                }
            }
            if (!result.isEmpty()) break;
        }
    }
    // A failed search is cached as an empty text, since going through the folders again would be
    // the costliest case.
    FFixFilenameCache.Add(Filename, result);
    return result;
}

// --- Verification -----------------------------------------------------------

void TAutorunAnalyzer::VerifyList() {
    QSet<QString> seen;
    std::vector<std::unique_ptr<TAutorunAnalyzerItem>> kept;
    kept.reserve(FItemList.size());
    // Declared outside the loop because, after an abort, the second loop goes on from the item
    // where this one stopped.
    std::size_t i = 0;
    for (; i < FItemList.size(); ++i) {
        if (Aborted()) break;
        auto& item = FItemList[i];
        if (item->CommandLine.isEmpty() || item->Path.isEmpty()) continue;
        if (Contains(item->LoadedFromKey, QLatin1String("Winsock")) &&
            item->CommandLine.contains(QLatin1String(" , , , ,")))
            continue;
        if (item->Path.contains(QLatin1String(" , , , ,"))) continue;
        if (!item->Path.contains(QLatin1String(":\\"))) continue;
        // The registry key goes before the file when an item has both.
        const QString origin = item->LoadedFromKey.isEmpty() ? item->LoadedFromFile : item->LoadedFromKey;
        // Where it is registered belongs to the key: two values holding the same
        // command are two registrations, and a removal must see both.
        const QString duplicateKey =
            LowerText(item->Path.trimmed() + u':' + origin + u':' + item->CommandLine.trimmed() + u':' +
                      item->SourceKey + u':' + item->SourceName + u':' + item->ValuePart);
        // The first of several equal items stays, so the list keeps the order of the walk.
        if (seen.contains(duplicateKey)) continue;
        seen.insert(duplicateKey);
        // Moving leaves an empty pointer behind in FItemList, so the old list must not be used
        // before it is replaced at the end.
        kept.push_back(std::move(item));
    }
    // An abort leaves the rest as it was.
    for (; i < FItemList.size(); ++i) kept.push_back(std::move(FItemList[i]));
    FItemList = std::move(kept);
}
