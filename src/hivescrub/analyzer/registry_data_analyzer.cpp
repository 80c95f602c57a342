#include "hivescrub/registry_data_analyzer.h"

#include <array>

#include "foundation/wow64_detector.h"
#include "hivescrub/analyzer_text_internal.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/find_executable.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/processes.h"
#include "platform/threads.h"

using namespace analyzer_text;

const char* const KnownFileExtensions[29] = {"class", "html", "java", "jpeg", "mpeg", "jude", "exe", "dll",
                                             "ocx",   "vcx",  "dat",  "inf",  "ini",  "reg",  "zip", "rar",
                                             "jar",   "ace",  "bmp",  "ico",  "tmp",  "jpg",  "gif", "mp3",
                                             "avi",   "txt",  "doc",  "htm",  "pdf"};

namespace {

// The search texts of the alternative spellings of a path and their replacements.
struct TAlternative {
    const char16_t* Search;
    const char16_t* Replacement;
};
const TAlternative Hakusanat[7] = {{u"temp32", u"WOW64"},
                                   {u"WOW64", u"temp32"},
                                   {u"(x86)", u""},
                                   {u" (x86)", u""},
                                   {u"\\Program files\\", u"\\Program files (x86)\\"},
                                   {u",@", u"\\"},
                                   {u", @", u"\\"}};

// Each analyzer's probe file has a name of its own, so that analyzers on
// several threads never make or delete each other's probe.
std::atomic<quint64> NextProbeSerial{1};

// Redirection off for the calling thread is worth trying only when the
// options say 64-bit Windows and the system has both switches.
bool CanSwitchRedirection(const TScanOptions& Options) {
    return Options.Windows64bits && GLOBAL_Wow64DisableWow64FsRedirection &&
           GLOBAL_Wow64RevertWow64FsRedirection;
}

// Redirection changes only paths through the system folder's names (System32,
// Sysnative, the Windows folder's regedit.exe); any other path answers the same
// with it on or off, so one test of it is enough.
bool MayBeRedirected(const QString& Path) {
    return HasAny(Path, {u"system32", u"sysnative", u"regedit"});
}

// One bit for each ASCII character of Text below 0x60 or folded into that
// range (letters by their upper case): "present" sets of texts compared
// without regard to ASCII case. Other characters set no bit.
quint64 AsciiMask(QStringView Text) {
    quint64 mask = 0;
    for (const QChar ch : Text) {
        char16_t c = ch.unicode();
        if (c >= 0x80) continue;
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (c >= 0x20 && c < 0x60) mask |= quint64(1) << (c - 0x20);
    }
    return mask;
}

// A folder is listed once this many of its paths were read one by one, so
// that folders asked about only now and then cost no listing.
constexpr int kListAfterReads = 4;
// The listings kept stop growing at this many names; later folders are read
// path by path again.
constexpr qsizetype kMaxListedNames = 1000000;

// A name folded as the file system compares names: each UTF-16 unit
// upper-cased on its own. Into keeps Out's room from call to call.
void FoldNameInto(QStringView Name, QString& Out) {
    Out.resize(Name.size());
    char16_t* out = reinterpret_cast<char16_t*>(Out.data());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        if (c < 0x80)
            out[i] = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        else if (QChar::isSurrogate(c))
            out[i] = c;
        else
            out[i] = char16_t(QChar::toUpper(char32_t(c)));
    }
}

QString FoldName(QStringView Name) {
    QString folded;
    FoldNameInto(Name, folded);
    return folded;
}

// Whether redirection treats Path as it treats its folder, whose last
// separator is at Slash: true unless the name is one that redirection looks
// at itself (the system folder's names, the folders below System32 that stay
// where they are, "drivers\\etc", the Windows folder's regedit.exe).
bool FolderRedirectsAsItsNames(const QString& Path, qsizetype Slash) {
    static const char16_t* const looked[] = {u"SYSTEM32",    u"SYSNATIVE", u"SYSWOW64", u"LASTGOOD",
                                             u"REGEDIT.EXE", u"CATROOT",   u"CATROOT2", u"DRIVERSTORE",
                                             u"LOGFILES",    u"SPOOL",     u"ETC",      u"DRIVERS"};
    const QString name = FoldName(QStringView(Path).mid(Slash + 1));
    for (const char16_t* word : looked)
        if (name == QStringView(word)) return false;
    return true;
}

// Whether the folder's listing tells the same as an attribute read of Path,
// whose last separator is at Slash: a plain "X:\...\name" whose name the
// file system takes as it stands. Names with "~" may be 8.3 names, trailing
// dots and blanks are dropped by the file system, wild cards, reserved
// characters and lone surrogates make invalid names, and a "/" separates
// like "\": all of these are read one by one.
bool ListableName(const QString& Path, qsizetype Slash) {
    if (Path.size() < 4 || Path[1] != u':' || Path[2] != u'\\' || Path[0].unicode() >= 0x80 ||
        !Path[0].isLetter())
        return false;
    if (Slash < 2 || Slash + 1 >= Path.size() || Path.contains(u'/')) return false;
    const QStringView name = QStringView(Path).mid(Slash + 1);
    if (name.endsWith(u'.') || name.endsWith(u' ')) return false;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < 32 || QChar::isSurrogate(c)) return false;
        switch (c) {
            case u'<':
            case u'>':
            case u':':
            case u'"':
            case u'|':
            case u'/':
            case u'\\':
            case u'*':
            case u'?':
            case u'~':
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

TRegistryDataAnalyzer::TRegistryDataAnalyzer()
    : FGenericDirs(false, true, false),
      FCommonFileExts(false, true, false),
      FSpecialFileExts(false, true, false),
      FCommonFileNames(false, true, false),
      FCommonDirNames(false, true, false),
      FJunkData(false, true, false),
      FFullDataIL(false),
      FFullPathIL(false),
      FAnalyzeDataCache(true, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FExtractFilenameExCache(true, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FGetAssocieatedProgramCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FExtractFilenamesEx2xCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FExtractFilenamesExLEOCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FPerformAnalysis1Cache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FExpandEnvironmentStringCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FFileOrDirExistsExCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FAnalyzeFilenameValidityCache(true, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FIsInvalidFileExtensionExCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FIsEmptyKeyCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FIsInvalidSoftwareKeyCache(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT)),
      FEnvPathFiles(false, true, false),
      FCandidates(false, true, false) {
    FOptions.SafetySetting = ssDefault;
    for (TFastStringList* list : {&FGenericDirs, &FCommonFileExts, &FSpecialFileExts, &FCommonFileNames,
                                  &FCommonDirNames, &FJunkData, &FEnvPathFiles, &FCandidates})
        list->SetDuplicates(dupIgnore);
    InitNotToAccessDrives();
    QString temp;
    if (GetTempPathW(MAX_PATH, &temp) > 0) {
        FTempDir = temp.trimmed();
        if (!FTempDir.isEmpty() && !FTempDir.endsWith(u'\\')) FTempDir += u'\\';
    }
    SetupDefaultCommonFileExts();
    FIgnoreDriveA = FNotToAccessDrives.contains(u'a');
    FIgnoreDriveB = FNotToAccessDrives.contains(u'b');
    // Nothing asks the second checker anything; an analyzer on a machine
    // that cannot answer the WOW64 question still works without it.
    try {
        FRedudancySys = std::make_unique<TRedundancySystem>();
    } catch (const std::exception&) {
        FRedudancySys.reset();
    }
    FProbeBase = QStringLiteral("zq88_temp_GAP_%1_%2")
                     .arg(GetCurrentProcessId())
                     .arg(NextProbeSerial.fetch_add(1, std::memory_order_relaxed));
}

TRegistryDataAnalyzer::~TRegistryDataAnalyzer() {
    ClearAnalyzeDataCache();
}

void TRegistryDataAnalyzer::InitNotToAccessDrives() {
    FNotToAccessDrives.clear();
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const QString root = QString(QChar(c)).toUpper() + QStringLiteral(":\\");
        if (GetDriveTypeW(root) != DRIVE_FIXED) FNotToAccessDrives += QChar(c);
    }
}

void TRegistryDataAnalyzer::SetupDefaultCommonFileExts() {
    TFastStringList defaults;
    for (const char* ext : KnownFileExtensions) defaults.Add(QLatin1String(ext));
    FCommonFileExts.Clear();
    FCommonFileExts.AddStrings(defaults);
    FCommonFileExtsSLS.SetData(FCommonFileExts);
    FFilenameExtracator.SetCommonData(&defaults, nullptr, nullptr, nullptr, nullptr);
}

void TRegistryDataAnalyzer::CopyFrom(TRegistryDataAnalyzer& Source) {
    CopyTScanOptions(FOptions, Source.FOptions);
    SetGenericDirs(&Source.FGenericDirs);
    SetCommonData(&Source.FCommonFileExts, &Source.FSpecialFileExts, &Source.FCommonFileNames,
                  &Source.FCommonDirNames, &Source.FJunkData);
    if (Source.FHSILB && IsMainThread()) {
        SetHSILB(Source.FHSILB);
    } else if (Source.FHSILB) {
        FHSILB = Source.FHSILB;
        FFullDataIL.CopyFrom(Source.FFullDataIL);
        FFullPathIL.CopyFrom(Source.FFullPathIL);
    }
    if (Source.FEnvPathFiles.IsEmpty()) Source.InitEnvPathFiles();
    SetEnvPathFiles(Source.FEnvPathFiles);
}

void TRegistryDataAnalyzer::SetOptions(const TScanOptions& Options, const TStringList*) {
    CopyTScanOptions(FOptions, Options);
}

void TRegistryDataAnalyzer::SetHSILB(THiveScrubIgnoreListBuilder* HSILB) {
    if (!HSILB) return;
    FHSILB = HSILB;
    FFullDataIL.SetData(&HSILB->FullData(), false);
    FFullPathIL.SetData(&HSILB->FullPath(), false);
}

void TRegistryDataAnalyzer::SetGenericDirs(const TStringList* Dirs) {
    FGenericDirs.Clear();
    FGenericDirsSLS.Clear();
    if (!Dirs || Dirs->IsEmpty()) return;
    FGenericDirs.AddStrings(*Dirs);
    FGenericDirsSLS.SetData(FGenericDirs);
}

void TRegistryDataAnalyzer::SetCommonData(const TStringList* CommonFileExts,
                                          const TStringList* SpecialFileExts,
                                          const TStringList* CommonFileNames,
                                          const TStringList* CommonDirNames, const TStringList* JunkData) {
    if (!CommonFileExts && !SpecialFileExts && !CommonFileNames && !CommonDirNames && !JunkData) return;
    auto replace = [](const TStringList* From, TFastStringList& To, TStringListSearcher* Searcher) {
        if (!From || From->IsEmpty() || From == &To) return;
        To.Clear();
        To.AddStrings(*From);
        if (Searcher) Searcher->SetData(To);
    };
    replace(CommonFileExts, FCommonFileExts, &FCommonFileExtsSLS);
    replace(SpecialFileExts, FSpecialFileExts, &FSpecialFileExtsSLS);
    replace(CommonFileNames, FCommonFileNames, nullptr);
    replace(CommonDirNames, FCommonDirNames, nullptr);
    replace(JunkData, FJunkData, nullptr);
    FFilenameExtracator.SetCommonData(CommonFileExts, SpecialFileExts, CommonFileNames, CommonDirNames,
                                      JunkData);
}

void TRegistryDataAnalyzer::GetFileExts(TStringList* List1, TStringList* List2) const {
    if (List1) {
        List1->Clear();
        List1->AddStrings(FCommonFileExts);
    }
    if (List2) {
        List2->Clear();
        List2->AddStrings(FSpecialFileExts);
    }
}

bool TRegistryDataAnalyzer::IsReady() const {
    return !FCommonFileExts.IsEmpty() && !FSpecialFileExts.IsEmpty() && FFilenameExtracator.IsReady();
}

void TRegistryDataAnalyzer::ClearAnalyzeDataCache() {
    FAnalyzeDataCache.Clear();
    FExtractFilenameExCache.Clear();
    FGetAssocieatedProgramCache.Clear();
    FExtractFilenamesEx2xCache.Clear();
    FExtractFilenamesExLEOCache.Clear();
    FPerformAnalysis1Cache.Clear();
    FExpandEnvironmentStringCache.Clear();
    FFileOrDirExistsExCache.Clear();
    FAnalyzeFilenameValidityCache.Clear();
    FIsInvalidFileExtensionExCache.Clear();
    FIsEmptyKeyCache.Clear();
    FIsInvalidSoftwareKeyCache.Clear();
    FInstalledPrograms.reset();
    FFolderNames.clear();
    for (QString& folder : FLastParents) folder.clear();
    FLastFolderNames.reset();
    FLastFolder.clear();
    FListedNames = 0;
}

namespace {

void AddFolderFiles(const QString& Folder, TStringList& Names) {
    QString dir = Folder;
    if (!dir.endsWith(u'\\')) dir += u'\\';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(dir + u'*', &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Names.Add(found.cFileName);
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

}  // namespace

void TRegistryDataAnalyzer::InitEnvPathFiles() {
    if (!FEnvPathFiles.IsEmpty()) return;
    QString path;
    if (ExpandEnvironmentStringsW(QStringLiteral("%path%"), &path, 32767) == 0) return;
    if (path.compare(QLatin1String("%path%"), Qt::CaseInsensitive) == 0) return;
    QStringList folders;
    for (const QString& part : path.split(u';')) {
        const QString folder = part.trimmed();
        if (!folder.isEmpty()) folders.append(folder);
    }
    TFastStringList names(false, false, true);
    for (const QString& folder : folders) AddFolderFiles(folder, names);
    if (CanSwitchRedirection(FOptions)) {
        TWow64FsRedirectionOff off;
        for (const QString& folder : folders) AddFolderFiles(folder, names);
    }
    for (int i = 0; i < names.Count(); ++i) FEnvPathFiles.Add(names[i].toLower());
}

void TRegistryDataAnalyzer::GetEnvPathFiles(TStringList& Files) {
    if (FEnvPathFiles.IsEmpty()) InitEnvPathFiles();
    Files.Clear();
    Files.AddStrings(FEnvPathFiles);
}

void TRegistryDataAnalyzer::SetEnvPathFiles(const TStringList& Files) {
    if (&Files == &FEnvPathFiles) return;
    FEnvPathFiles.Clear();
    FEnvPathFiles.AddStrings(Files);
}

// --- Existence -------------------------------------------------------------

int TRegistryDataAnalyzer::FileOrDirExistsEx(const QString& Filename) {
    try {
        if (!IsValidFilename(Filename)) return -1;
        int result = CachedPathCheck(Filename);
        if (result == 1) return 1;
        std::vector<QString> alternatives;
        AlternativePaths(Filename, alternatives);
        for (const QString& alternative : alternatives) {
            // A replacement can make a text that is no drive path ("C:\" + ",@").
            if (!IsValidFilename(alternative)) continue;
            if (CachedPathCheck(alternative) == 1) return 1;
        }
        return result;
    } catch (...) {
        return -1;
    }
}

void TRegistryDataAnalyzer::AlternativePaths(const QString& Name, std::vector<QString>& Alternatives) {
    // Each once, A-Z folded; which is tried first changes no answer.
    auto add = [&Alternatives](QString&& Path) {
        for (const QString& known : Alternatives)
            if (StringCompare(known, Path)) return;
        Alternatives.push_back(std::move(Path));
    };
    static const QString searches[7] = {
        QString::fromUtf16(Hakusanat[0].Search), QString::fromUtf16(Hakusanat[1].Search),
        QString::fromUtf16(Hakusanat[2].Search), QString::fromUtf16(Hakusanat[3].Search),
        QString::fromUtf16(Hakusanat[4].Search), QString::fromUtf16(Hakusanat[5].Search),
        QString::fromUtf16(Hakusanat[6].Search)};
    static const QString replacements[7] = {
        QString::fromUtf16(Hakusanat[0].Replacement), QString::fromUtf16(Hakusanat[1].Replacement),
        QString::fromUtf16(Hakusanat[2].Replacement), QString::fromUtf16(Hakusanat[3].Replacement),
        QString::fromUtf16(Hakusanat[4].Replacement), QString::fromUtf16(Hakusanat[5].Replacement),
        QString::fromUtf16(Hakusanat[6].Replacement)};
    // The search is blind to case in ASCII letters only, so a search text
    // can be found only where every one of its ASCII characters, folded,
    // occurs in the name: most names rule out most searches in one pass.
    static const std::array<quint64, 7> needed = [] {
        std::array<quint64, 7> masks{};
        for (int i = 0; i < 7; ++i) masks[i] = AsciiMask(searches[i]);
        return masks;
    }();
    const quint64 present = AsciiMask(Name);
    qsizetype first[7];
    bool single[7];  // the search text occurs once: replacing every occurrence replaces the first
    bool any = false;
    for (int i = 0; i < 7; ++i) {
        first[i] = (needed[i] & ~present) != 0 ? -1 : FastPosEx(searches[i], Name) - 1;
        single[i] = true;
        if (first[i] < 0) continue;
        any = true;
        const qsizetype length = searches[i].size();
        QString all;
        qsizetype from = 0;
        for (qsizetype at = first[i]; at >= 0;) {
            all += QStringView(Name).mid(from, at - from);
            all += replacements[i];
            from = at + length;
            at = FastPosEx(searches[i], Name, int(from) + 1) - 1;
            if (at >= 0) single[i] = false;
        }
        all += QStringView(Name).mid(from);
        if (all != Name) add(std::move(all));
    }
    if (!any) return;
    for (int i = 0; i < 7; ++i) {
        if (first[i] < 0 || single[i]) continue;
        QString once = Name;
        once.replace(first[i], searches[i].size(), replacements[i]);
        if (once != Name) add(std::move(once));
    }
}

int TRegistryDataAnalyzer::CachedPathCheck(const QString& Path) {
    // A missing parent answers for everything below it; the path itself is
    // not cached. The paths asked in a row mostly share a few folders (a
    // name's folder and its other spellings), whose answers are kept at hand:
    // the cache holds them too, and they never change. So a path below a
    // folder at hand that is missing has its answer without a look-up.
    QString trimmed;
    qsizetype slash = -1;
    int slot = kParentsAtHand;
    if (Path.size() > 3) {
        trimmed = WithoutTrailingBackslash(Path);
        slash = trimmed.lastIndexOf(u'\\');
        if (slash >= 2) {
            const QStringView folder = QStringView(trimmed).left(slash + 1);
            slot = 0;  // the cache folds A-Z, and so does the comparison here
            while (slot < kParentsAtHand &&
                   (FLastParents[slot].isEmpty() || !StringCompare(folder, FLastParents[slot])))
                ++slot;
            if (slot < kParentsAtHand && FLastParentAnswers[slot] != 1) return FLastParentAnswers[slot];
        }
    }
    int cached = 0;
    if (FFileOrDirExistsExCache.Query(Path, cached)) return cached;
    qsizetype listable = -1;  // the last separator of a path its folder's listing may answer
    if (slash >= 2) {
        int parent = 1;
        if (slot == kParentsAtHand) {
            QString path = trimmed.left(slash + 1);
            parent = CachedPathCheck(path);
            for (int k = kParentsAtHand - 1; k > 0; --k) {
                FLastParents[k] = std::move(FLastParents[k - 1]);
                FLastParentAnswers[k] = FLastParentAnswers[k - 1];
            }
            FLastParents[0] = std::move(path);
            FLastParentAnswers[0] = parent;
        }
        if (parent != 1) return parent;
        listable = trimmed.size() == Path.size() ? slash : -1;
    }
    // A path redirection may change is tried in the 64-bit view first, then
    // in the caller's; each view has listings of its own.
    const bool redirected = MayBeRedirected(Path);
    if (redirected && listable >= 0 && !FolderRedirectsAsItsNames(Path, listable)) listable = -1;
    int result = 0;
    if (CanSwitchRedirection(FOptions) && redirected) {
        TWow64FsRedirectionOff off;
        result = listable >= 0 ? ListedAnswer(Path, listable, true) : -1;
        if (result < 0) result = TestOnePath(Path);
    }
    if (result != 1) {
        result = listable >= 0 ? ListedAnswer(Path, listable, false) : -1;
        if (result < 0) result = TestOnePath(Path) == 1 ? 1 : 0;
    }
    FFileOrDirExistsExCache.Add(Path, result);
    return result;
}

int TRegistryDataAnalyzer::ListedAnswer(const QString& Path, qsizetype Slash, bool Native) {
    if (!ListableName(Path, Slash)) return -1;
    // The paths of one text mostly share their folder: the last one is kept at hand.
    const QStringView folder = QStringView(Path).left(Slash + 1);
    if (!FLastFolderNames || FLastNative != Native || QStringView(FLastFolder) != folder) {
        std::shared_ptr<TFolderNames>& entry = FFolderNames[(Native ? u'>' : u'=') + FoldName(folder)];
        if (!entry) entry = std::make_shared<TFolderNames>();
        FLastFolderNames = entry;
        FLastFolder = folder.toString();
        FLastNative = Native;
    }
    TFolderNames& names = *FLastFolderNames;
    if (!names.Listed) {
        if (++names.Reads < kListAfterReads || FListedNames >= kMaxListedNames) return -1;
        names.Listed = true;
        names.Usable = ReadFolderNames(FLastFolder, names.Names);
        if (!names.Usable) names.Names.clear();
        FListedNames += names.Names.size();
    }
    if (!names.Usable) return -1;
    FoldNameInto(QStringView(Path).mid(Slash + 1), FFoldedName);
    return names.Names.contains(FFoldedName) ? 1 : 0;
}

bool TRegistryDataAnalyzer::ReadFolderNames(const QString& Folder, QSet<QString>& Names) {
    // A folder the user may not look into answers every read below it with
    // access denied, which counts as existing: it is never listed.
    ++FPathProbes;
    const DWORD attributes = GetFileAttributesW(Folder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A folder missing in this view holds nothing in it (a view can lack
        // a folder the other view has, so the parent-first rule let it by).
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Folder + u'*', &found);
    // Nothing at all, not even ".", is a folder whose entries cannot be
    // looked at: its names are read one by one.
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        const QString& name = found.cFileName;
        if (name != QLatin1String(".") && name != QLatin1String("..")) Names.insert(FoldName(name));
    } while (FindNextFileW(h, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(h);
    return complete;
}

int TRegistryDataAnalyzer::TestOnePath(const QString& Path) {
    try {
        ++FPathProbes;
        if (GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES) return 1;
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                       error == ERROR_LOCK_VIOLATION
                   ? 1
                   : 0;
    } catch (...) {
        return -1;
    }
}

// --- The associated program ---------------------------------------------------

QString TRegistryDataAnalyzer::GetAssociatedProgram(const QString& Extension) {
    QString cached;
    if (FGetAssocieatedProgramCache.Query(Extension, cached)) return cached;
    try {
        QString ext = Extension;
        if (!ext.startsWith(u'.')) ext.prepend(u'.');
        if (FTempDir.isEmpty()) return ASSOCIATION_NOT_TESTED;
        const QString probe = FTempDir + FProbeBase + ext;
        if (GetFileAttributesW(probe) != INVALID_FILE_ATTRIBUTES) DeleteFileW(probe);
        HANDLE h = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
        if (h == INVALID_HANDLE_VALUE) return ASSOCIATION_NOT_TESTED;
        CloseHandle(h);
        QString program;
        const HINSTANCE answer = FindExecutableW(probe, FTempDir, &program);
        DeleteFileW(probe);
        if (answer <= 32) program.clear();
        program = program.trimmed();
        const qsizetype nul = program.indexOf(QChar(0));
        if (nul >= 0) program.truncate(nul);
        program = program.trimmed();
        FGetAssocieatedProgramCache.Add(Extension, program);
        return program;
    } catch (...) {
        return QString();
    }
}
