/*
 * Collects installed programs from the registry, from program folders and from shortcuts, and
 * reads install logs for the files and keys a program left. Init has to run first: it fills the
 * folder lists and the registry caches that the scans read. Candidates become records owned by
 * FRecords, while FAppList_AddRemove and FAppList_Generic hold plain pointers to them. Registry
 * keys exist in two spellings, the cache's own and one that shows the 32-bit view; SpellKey and
 * CacheFor translate between them. ScanDrivesForPrograms skips folders of programs already in
 * FAppList_Generic, so the scans that fill that list belong before it.
 */
#include "software/installed_apps.h"

#include <QDate>
#include <algorithm>

#include "core/safety_net.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/shortcut.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/wine_keys.h"
#include "foundation/wow64_detector.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "software/software_names.h"

using namespace InstalledApps;

namespace {

constexpr int kCallerId = 3501;
// Install logs longer than this are read only this far.
constexpr DWORD kMaxLogBytes = 4u << 20;

const QString kUninstallPart = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kUserDataPart = QStringLiteral("\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\");

// The text looked for comes first and the text searched second; swapped arguments still compile.
bool Has(QStringView Sub, QStringView S) {
    return FastPosEx(Sub, S) > 0;
}

QString WithBackslash(const QString& S) {
    // Empty text stays empty, so a missing folder does not turn into a lone backslash.
    return S.isEmpty() || S.endsWith(u'\\') ? S : S + u'\\';
}

// Every occurrence of What, A-Z folded.
QString RemoveAll(QString S, QStringView What) {
    if (What.isEmpty()) return S;
    // The search goes on from the same position, because the removal has moved the following text
    // there: "start start Foo" without "start " becomes "start Foo" and then "Foo".
    for (int at = FastPosEx(What, S); at > 0; at = FastPosEx(What, S, at)) S.remove(at - 1, What.size());
    return S;
}

template <std::size_t N>
void AddSearchWords(TFastStringList& Words, const std::array<QStringView, N>& Table) {
    for (QStringView word : Table) {
        const QString w = word.toString();
        Words.Add(w);
        // A phrase with spaces is searched for in five spellings: "install dir" also as
        // "install_dir", "install-dir", "installdir" and "install.dir". Each is made from a copy,
        // because replace and remove change the string they are called on.
        if (w.contains(u' ')) {
            Words.Add(QString(w).replace(u' ', u'_'));
            Words.Add(QString(w).replace(u' ', u'-'));
            Words.Add(QString(w).remove(u' '));
            Words.Add(QString(w).replace(u' ', u'.'));
        }
    }
}

void SearchWordsInto(TReadRegData ReadData, TFastStringList& Words) {
    switch (ReadData) {
        case rrdInstallationDir:
            AddSearchWords(Words, sw1);
            break;
        case rrdSoftwareName:
            AddSearchWords(Words, sw2);
            break;
        case rrdMainExe:
            AddSearchWords(Words, sw3);
            break;
        case rrdPublisher:
            AddSearchWords(Words, sw4);
            break;
        case rrdUninstaller:
            AddSearchWords(Words, sw5);
            break;
        case rrdInstallDate:
            AddSearchWords(Words, sw6);
            break;
        case rrdLastUseDate:
            AddSearchWords(Words, sw7);
            break;
    }
}

// The value names looked for, one sorted list per datum: made once, then only read.
const TFastStringList& SearchWordsFor(TReadRegData ReadData) {
    // The datum's number is the index, so the data must be numbered 0 to 6. A further datum needs
    // a larger array, a longer loop and its own case in SearchWordsInto.
    static const std::array<std::unique_ptr<TFastStringList>, 7> lists = [] {
        std::array<std::unique_ptr<TFastStringList>, 7> made;
        for (int d = 0; d < 7; ++d) {
            made[std::size_t(d)] = std::make_unique<TFastStringList>(false, true, false);
            SearchWordsInto(TReadRegData(d), *made[std::size_t(d)]);
        }
        return made;
    }();
    return *lists[std::size_t(ReadData)];
}

// The parts of Text between backslashes that have more than 2 characters.
QStringList SplitKeyParts(const QString& Text) {
    QStringList parts;
    // Short parts, such as a version number "7", are left out and do not count as a level:
    // "Foo\7\Bar" gives "Foo" and "Bar".
    for (const QString& part : Text.split(u'\\', Qt::SkipEmptyParts))
        if (part.size() > 2) parts << part;
    return parts;
}

// The part of Key after its first "\Software\".
QString AfterSoftware(const QString& Key) {
    const int at = FastPosEx(u"\\Software\\", Key);
    // Taking 1 off makes the position 0-based and adding 10 skips "\Software\" itself:
    // "HKEY_LOCAL_MACHINE\Software\Foo\Bar" gives "Foo\Bar". A key without that part gives empty
    // text.
    return at > 0 ? Key.mid(at - 1 + 10) : QString();
}

bool SeemsLikeCompanyName(const QString& S) {
    // These are substring tests, so "Technolog" covers both "Technology" and "Technologies".
    return Has(u"Inc.", S) || Has(u"Technolog", S) || Has(u"Software", S) || Has(u"Company", S);
}

// Text read as lines: by its byte-order mark, else in the ANSI code page.
QStringList DecodeLines(const QByteArray& Bytes) {
    QString text;
    if (Bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(Bytes.mid(3));
    } else if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        // The mark tells which byte of a pair comes first: after FF FE the bytes 41 00 make
        // 0x0041, the letter A. A single byte left over at the end is dropped by the loop's
        // condition.
        const bool little = Bytes.startsWith("\xFF\xFE");
        const QByteArray body = Bytes.mid(2);
        text.reserve(body.size() / 2);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
            const auto lo = uchar(body[little ? i : i + 1]), hi = uchar(body[little ? i + 1 : i]);
            text.append(QChar(char16_t(lo | (hi << 8))));
        }
    } else {
        text = UnicodeFromAnsi(Bytes);
    }
    // The pair is replaced before the single carriage return; the other way round, a Windows line
    // end would become two line ends and add empty lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text.split(u'\n');
}

QByteArray ReadHead(const QString& Filename, DWORD MaxBytes) {
    QByteArray data;
    // Sharing for writing lets a log be read while another program still has it open for writing.
    // If opening fails the result is empty, which the caller reads as a log without entries.
    const HANDLE file =
        CreateFileW(Filename, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return data;
    // The buffer gets the full limit first and is cut to the bytes really read at the end, so a
    // failed read yields no bytes.
    data.resize(qsizetype(MaxBytes));
    DWORD read = 0;
    if (!ReadFile(file, data.data(), MaxBytes, &read, nullptr)) read = 0;
    CloseHandle(file);
    data.resize(qsizetype(read));
    return data;
}

// Windows' own list removes an Installer package with "/X"; the package's own
// command ("MsiExec.exe /I{code}") repairs or changes it and removes nothing.
QString InstallerRemoveCommand(TCachedRegistryData& Cache, const QString& Key, QString Command) {
    // Both conditions must hold, the key's flag and the msiexec command; otherwise a "/I" in some
    // other uninstaller's command line would be rewritten.
    if (Cache.ReadValue(Key, QStringLiteral("WindowsInstaller")).trimmed() != u"1" ||
        !Has(u"msiexec", Command))
        return Command;
    // The first "/I" is changed, in either case of the letter: "MsiExec.exe /I{code}" becomes
    // "MsiExec.exe /X{code}". A command without it is returned as it was.
    const int at = FastPosEx(u"/I", Command);
    if (at > 0) Command.replace(at - 1, 2, QStringLiteral("/X"));
    return Command;
}

}  // namespace

// --- Set-up -----------------------------------------------------------------

TInstalledAppLister::TInstalledAppLister(bool GetDates) : FIs64BitOS(Is64bitWindows()), FGetDates(GetDates) {
    SetupRootKeys();
}

TInstalledAppLister::~TInstalledAppLister() = default;

TInstalledApp* TInstalledAppLister::NewApp() {
    // FRecords owns the record. The returned pointer stays valid while FRecords grows, since it is
    // the unique_ptr that moves and not the record.
    FRecords.push_back(std::make_unique<TInstalledApp>());
    return FRecords.back().get();
}

void TInstalledAppLister::Debug(const QString& S) {
    if (Options.DebugInfo) DebugSL.Add(S);
}

void TInstalledAppLister::SetupRootKeys() {
    // A filled list is left alone, so Init has to clear it before it can ask for the roots again.
    if (FRootKeys.Count() > 0) return;
    for (const char* root :
         {"hkey_local_machine", "hkey_current_user", "hkey_classes_root", "hkey_current_config"})
        FRootKeys.Add(QString::fromLatin1(root));
    TFastRegistry reg(true, kCallerId);
    // The subkeys of HKEY_USERS are the loaded user profiles, and each becomes a root of its own.
    // If the key can't be opened, the four fixed roots are all there is.
    if (reg.OpenKey(QStringLiteral("HKEY_USERS\\"), false)) {
        TFastStringList users(false, true, false);
        reg.GetKeyNames(users);
        for (int i = 0; i < users.Count(); ++i)
            if (!users[i].isEmpty()) FRootKeys.Add(QStringLiteral("hkey_users\\") + users[i].toLower());
    }
}

TCachedRegistryData& TInstalledAppLister::ViewCache(int View) {
    // Without a 64-bit cache, as on 32-bit Windows, any view is answered from FRegCache. Init must
    // have made that one, because it is used here without a test.
    if (View == REGISTRY_VIEW_64 && FRegCache64) return *FRegCache64;
    return *FRegCache;
}

// Finds the cache for a spelled key and gives back in Native the path that cache knows it by.
// Where both caches exist, a Wow6432Node part means the 32-bit one.
TCachedRegistryData& TInstalledAppLister::CacheFor(const QString& Key, QString& Native) {
    Native = Key;
    if (!FRegCache64) return *FRegCache;
    const int at = FastPosEx(u"\\Wow6432Node\\", Key);
    if (at <= 0) return *FRegCache64;
    // The position is 1-based, so as an index it points just behind the leading backslash.
    // Removing 12 characters takes "Wow6432Node\" and leaves one backslash:
    // "Software\Wow6432Node\Foo" becomes "Software\Foo".
    Native = QString(Key).remove(at, 12);
    return *FRegCache;
}

QString TInstalledAppLister::SpellKey(const QString& NativeKey, int View) const {
    // Just the 32-bit view of a 64-bit Windows needs another spelling; elsewhere the cache's path
    // serves as it is.
    if (!FIs64BitOS || View != REGISTRY_VIEW_32) return NativeKey;
    return ReformatRegKey(NativeKey, QString(), REGISTRY_VIEW_32, true);
}

void TInstalledAppLister::InitDangerousInstDirs() {
    FDangerousInstDirs.Clear();
    const QString system = GetSystemDir(), windows = GetWindowsDir();
    // The subfolders are built only when their parent is known, because an empty parent would
    // leave a bare "wbem\" in the list.
    const QStringList dirs = {system,
                              system.isEmpty() ? QString() : system + "wbem\\",
                              system.isEmpty() ? QString() : system + "drivers\\",
                              windows,
                              windows.isEmpty() ? QString() : windows + "sysWOW64\\",
                              GetDesktopDir(),
                              GetDocumentsDir(),
                              GetMyDocumentsDir(),
                              GetAppDataDir(),
                              GetSysCacheDir(),
                              GetStartMenuDir(),
                              GetStartMenuDirCommon(),
                              GetCommonAppDataDir()};
    for (const QString& dir : dirs)
        if (!dir.isEmpty()) FDangerousInstDirs.Add(WithBackslash(dir));
}

bool TInstalledAppLister::IsDangerousInstallationDir(const QString& Dir) const {
    // The length test takes in empty text and drive roots such as "C:\", which hold far more than
    // one program.
    if (Dir.size() <= 4 || Has(u"\\temp\\", Dir)) return true;
    return StringListDirCompare(&FDangerousInstDirs, Dir) >= 0;
}

void TInstalledAppLister::InitProgramInstDirs() {
    FSoftInstDirs.Clear();
    const QString programFiles = GetProgramFilesDir(), programFilesX86 = GetProgramFilesDirX86();
    auto addRoot = [this](const QString& Dir) {
        // Drive letters as Windows shows them, so paths made from a root read like the registry's.
        QString dir = WithBackslash(Dir);
        // A path of one character has no drive letter to raise, and the size test keeps the index
        // within the text.
        if (dir.size() > 1 && dir[1] == u':') dir[0] = dir[0].toUpper();
        // A folder already listed is not added again, for instance when both Program Files calls
        // give the same one.
        if (!dir.isEmpty() && StringListDirCompare(&FSoftInstDirs, dir) < 0) FSoftInstDirs.Add(dir);
    };
    addRoot(programFiles);
    addRoot(programFilesX86);

    TStringListSearcher words;
    for (const QString& dir : {programFiles, programFilesX86}) {
        // The part behind the drive is used as a search word, so that "C:\Program Files" also
        // leads to "D:\Program Files\" on another drive.
        const int at = dir.indexOf(u'\\');
        if (at >= 0) words.AddData(WithBackslash(dir.mid(at)));
    }
    // The leading backslash ties a word to the start of a folder name: "D:\Programs\" fits
    // "\program", while "D:\MyPrograms\" does not.
    for (const char* word : {"\\program", "\\apps\\", "\\applications", "\\software"})
        words.AddData(QString::fromLatin1(word));
    const QString drives = GetFixedDrives(false);
    for (QChar letter : drives) {
        auto tops = ListDirs(QString(letter) + QStringLiteral(":\\"), false, true);
        for (int i = 0; i < tops->Count(); ++i) {
            const QString dir = WithBackslash(tops->Strings(i));
            if (words.Query(dir, false) && !IsDangerousInstallationDir(dir)) addRoot(dir);
        }
        SmartUpdate();
    }

    for (int i = 0; i < FSoftInstDirs.Count() && !Aborted(); ++i)
        FFileAndDirCache.BuildCache(FSoftInstDirs[i], 2);
    FSoftInstDirs2.Clear();
    FSoftInstDirs3.clear();
    TFastStringList names3(false, true, false);
    for (int i = 0; i < FSoftInstDirs.Count(); ++i) {
        auto names = FFileAndDirCache.ListDirs(FSoftInstDirs[i], 2, false);
        for (int j = 0; j < names->Count(); ++j) FSoftInstDirs2.Add(names->Strings(j));
        auto paths = FFileAndDirCache.ListDirs(FSoftInstDirs[i], 1, true);
        for (int j = 0; j < paths->Count(); ++j) {
            const QString path = paths->Strings(j);
            const QString name = ExtractFileName(RemoveTrailingBackslash(path));
            int at = 0;
            // The first folder of a name wins, whatever its case. The Program Files roots were
            // added first, so their folders go before those of the same name on other drives.
            if (name.isEmpty() || names3.Find(name, at)) continue;
            names3.Add(name);
            FSoftInstDirs3.push_back({name, WithBackslash(path)});
        }
    }
    std::stable_sort(
        FSoftInstDirs3.begin(), FSoftInstDirs3.end(),
        [](const TDirEntry& A, const TDirEntry& B) { return StringCompareOrder(A.Name, B.Name) < 0; });
    FSoftInstDirSLS.SetData(FSoftInstDirs);
}

void TInstalledAppLister::Init() {
    // Asked again here: a lister made before its machine was ready would otherwise keep the wrong answers.
    FIs64BitOS = Is64bitWindows();
    // Four entries are just the fixed roots, which means that no user profile was found earlier,
    // so the list is emptied and asked for again.
    if (FRootKeys.Count() <= 4) {
        FRootKeys.Clear();
        SetupRootKeys();
    }
    InitDangerousInstDirs();
    InitProgramInstDirs();
    TFastStringList ignore;
    for (const char* word : {"\\classes\\", "\\microsoft\\", "\\wow6432node\\", "\\wow3264node\\"})
        ignore.Add(QString::fromLatin1(word));
    // A 64-bit Windows gets one cache per view, since the same path can hold different keys in
    // each. On a 32-bit system a single cache is made.
    if (FIs64BitOS) {
        FRegCache = std::make_unique<TCachedRegistryData>(&ignore, REGISTRY_VIEW_32);
        FRegCache64 = std::make_unique<TCachedRegistryData>(&ignore, REGISTRY_VIEW_64);
    } else {
        FRegCache = std::make_unique<TCachedRegistryData>(&ignore, REGISTRY_VIEW_NONE);
    }
    for (TCachedRegistryData* cache : {FRegCache.get(), FRegCache64.get()}) {
        if (!cache) continue;
        // The flag is handed over before the building starts, so that an abort can take effect
        // during the builds below.
        cache->SetAbortFlag(FAborted);
        cache->BuildCache(QStringLiteral("HKEY_LOCAL_MACHINE") + kUninstallPart, 2);
        cache->BuildCache(QStringLiteral("HKEY_CURRENT_USER") + kUninstallPart, 2);
        cache->BuildCache(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\"), 3);
        cache->BuildCache(QStringLiteral("HKEY_CURRENT_USER\\Software\\"), 3);
    }
    // The remembered value names were read from the caches just replaced and could differ from
    // what the new ones hold.
    FEntryNames.clear();
    // Caches cut short by an abort are built in full by the next run.
    FInitDone = !Aborted();
}

// --- Values -------------------------------------------------------------------

QString TInstalledAppLister::FixFilePath(const QString& Path) {
    QString s = Path.trimmed();
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    s = TrimFilenameQuotations(s);
    s.replace(QStringLiteral("%5"), QStringLiteral("\\"));
    s = TrimSlashesAndSpaces(s);
    // An icon index follows the program after a comma: "C:\Foo\foo.exe,0" becomes
    // "C:\Foo\foo.exe". In "C:\A,1\foo.exe" the comma comes before ".exe", belongs to the folder
    // and stays. An index such as ",10" is found by its first digit and cut whole.
    int comma = s.indexOf(QStringLiteral(",0"));
    if (comma < 0) comma = s.indexOf(QStringLiteral(",1"));
    if (comma >= 0) {
        const int exe = FastPosEx(u".exe", s);
        if (exe > 0 && exe - 1 < comma) s = TrimSlashesAndSpaces(s.left(comma));
    }
    // Cutting the index can bring the program's closing quote to the end of the text, so quotes
    // are looked for once more.
    return TrimFilenameQuotations(s);
}

TDateTime TInstalledAppLister::ConvertDate(const QString& s) {
    // The result counts days from 30 December 1899, as TDateTime does: "20000101" gives 36526.
    // Text that is not a date in this eight-digit form gives 0, which callers take as no date.
    if (s.size() != 8) return 0;
    // The digits are tested one by one because toInt would also accept a sign or a space.
    for (QChar c : s)
        if (c < u'0' || c > u'9') return 0;
    const int year = s.left(4).toInt(), month = s.mid(4, 2).toInt(), day = s.mid(6, 2).toInt();
    if (year <= 1900 || year >= 2500 || month < 1 || month > 12 || day < 1 || day > 34) return 0;
    const QDate date(year, month, day);
    // Catches days the month does not have, such as 30 February, which pass the plain range test.
    if (!date.isValid()) return 0;
    return TDateTime(QDate(1899, 12, 30).daysTo(date));
}

bool TInstalledAppLister::TestValue(const QString& Value, TReadRegData ReadData, bool ReqNonGeneric,
                                    bool ReqFilename, QString& Result) {
    // The tests work on this copy, which FixFilePath may change. Result is written on success
    // alone, so a refused value leaves the caller's text as it was and the search can go on.
    QString v = Value;
    if (v.isEmpty()) return false;
    if (ReqFilename) {
        v = FixFilePath(v);
        if (!v.contains(u'.') && !v.contains(u'\\')) return false;
    }
    if (ReqNonGeneric && IsGenericSoftwareName(v)) return false;
    // An uninstaller such as "unins000.exe" may stand in a value that looks like the main
    // program's. The test looks at the file name and not at the folders above it.
    if (ReadData == rrdMainExe && Has(u"unins", ExtractFileName(v))) return false;
    if ((ReadData == rrdInstallDate || ReadData == rrdLastUseDate) && ConvertDate(v) <= 0) return false;
    // An install folder must contain a drive and root, so relative and network paths are refused.
    if (ReadData == rrdInstallationDir && !v.contains(QStringLiteral(":\\"))) return false;
    // The value as it stands: an uninstall command keeps the quotes around its program.
    Result = Value;
    return true;
}

const TInstalledAppLister::TEntryNames& TInstalledAppLister::EntryNames(TCachedRegistryData& Cache,
                                                                        const QString& Native) {
    // A key is asked for several data in turn; its value names are listed once.
    const QString memoKey = QChar(u'0' + (&Cache == FRegCache.get() ? 0 : 1)) + Native;
    auto known = FEntryNames.constFind(memoKey);
    if (known == FEntryNames.constEnd()) {
        // The entry is held through a shared_ptr, so a returned reference stays good while further
        // keys are added. Init clears the memo, and references from before that must not be used
        // after it.
        auto made = std::make_shared<TEntryNames>();
        made->Names = Cache.ListEntries(Native);
        // Present answers the exact look-ups of ReadRegistryData, and Names is walked by its
        // search for parts of a name.
        for (int i = 0; i < made->Names->Count(); ++i) made->Present.Add(made->Names->Strings(i));
        known = FEntryNames.insert(memoKey, std::move(made));
    }
    return *known.value();
}

QString TInstalledAppLister::ReadRegistryData(const QString& Key, TReadRegData ReadData, bool ReqNonGeneric,
                                              bool ReqFilename) {
    if ((ReadData == rrdInstallDate || ReadData == rrdLastUseDate) && !FGetDates) return QString();
    // Before Init there is no cache, and the answer is empty rather than a crash.
    if (Key.isEmpty() || !FRegCache) return QString();
    QString native;
    TCachedRegistryData& cache = CacheFor(Key, native);
    const TFastStringList& words = SearchWordsFor(ReadData);
    const TEntryNames& entries = EntryNames(cache, native);
    const TFastStringList* names = entries.Names.get();
    const TFastStringList& present = entries.Present;
    QString result;
    // First pass: value names equal to a search word. The words are in sorted order and not in
    // table order, so of several usable values the one whose word sorts first is taken.
    for (int i = 0; i < words.Count(); ++i) {
        int at = 0;
        if (present.FindStored(words[i], at) &&
            TestValue(cache.ReadValue(native, present[at]), ReadData, ReqNonGeneric, ReqFilename, result))
            break;
    }
    // Second pass, for the main program alone: the icon often lies in the program itself. It is
    // accepted when it is a full path to an .exe that is no uninstaller.
    if (result.isEmpty() && ReadData == rrdMainExe) {
        int at = 0;
        if (present.Find(QStringLiteral("DisplayIcon"), at)) {
            // An icon's index after the file name is no part of the program's path.
            const QString icon = FixFilePath(cache.ReadValue(native, present[at]));
            if (icon.contains(u'.') && icon.contains(u'\\') && Has(u".exe", icon) &&
                !Has(u"unins", ExtractFileName(icon)))
                result = icon;
        }
    }
    if (result.isEmpty()) {
        // Third pass: value names that contain a search word, as "FooInstallPath" contains
        // "InstallPath". Words of 2 characters or fewer are passed over, since they occur in too
        // many names.
        for (int i = 0; i < words.Count() && result.isEmpty(); ++i) {
            const QString& word = words[i];
            if (word.size() <= 2) continue;
            for (int j = 0; j < names->Count(); ++j) {
                const QString& name = names->Strings(j);
                if (name.size() < word.size() || StringCompareExT(name, u"LanguageName") ||
                    Has(u"last", name) || !Has(word, name))
                    continue;
                // The break leaves the inner loop; the outer one then ends because result is no
                // longer empty.
                if (TestValue(cache.ReadValue(native, name), ReadData, ReqNonGeneric, ReqFilename, result))
                    break;
            }
        }
    }
    if (ReadData == rrdInstallationDir) result = WithBackslash(result);
    return result;
}

// --- Admission ------------------------------------------------------------------

bool TInstalledAppLister::CanSoftwareBeAdded(const TInstalledApp& CurApp) {
    bool result = CurApp.Name.size() >= 3;
    // An uninstall entry with at least one of these four data is admitted here whatever its name;
    // the generic test and the filter callback are not asked about it.
    if (CurApp.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY &&
        (!CurApp.Uninstaller.isEmpty() || !CurApp.InstallPath.isEmpty() || !CurApp.Publisher.isEmpty() ||
         !CurApp.ExeName.isEmpty()))
        return true;
    if (result && IsGenericSoftwareName(CurApp.Name)) {
        // A generic name still passes when the main program is known and the name has more than
        // one word; a single generic word does not.
        if (CurApp.ExeName.isEmpty() || !CurApp.Name.trimmed().contains(u' ')) result = false;
    }
    if (result) {
        for (QStringView bad : {u"%CommonProgramFiles%", u"%SystemRoot%", u"%Windir%", u"version=",
                                u"microsoft.com/GENUINE", u".\\plugin", u".TControl."})
            if (Has(bad, CurApp.Name)) result = false;
        // Refuses names that are really paths: in "C:\Foo" the text ":\" stands at position 2.
        // Further inside a name it does no harm.
        const int path = FastPosEx(u":\\", CurApp.Name);
        if (path == 1 || path == 2) result = false;
    }
    // The callback comes last and is asked about names that passed so far, so it can refuse a
    // program but not rescue one.
    if (result && FFilterCallback) result = FFilterCallback(CurApp);
    DebugSL.Add(QStringLiteral("Can add software \"") + CurApp.Name + QStringLiteral("\" - ") +
                BoolToStr(result));
    return result;
}

bool TInstalledAppLister::CanSoftwareBeAdded(const QString& Name) {
    const QString name = Name.trimmed();
    if (name.size() < 3) return false;
    // The temporary record has a name and no other data, so a generic name fails here even if it
    // has several words. Callers use this as a cheap test before they search the disk.
    TInstalledApp app;
    app.Name = name;
    app.ListName = name;
    return CanSoftwareBeAdded(app);
}

// --- Registry sources -------------------------------------------------------------

void TInstalledAppLister::ScanUninstallRegistryKey(const QString& Key, bool Do64bitView) {
    const int view = !FIs64BitOS ? REGISTRY_VIEW_NONE : Do64bitView ? REGISTRY_VIEW_64 : REGISTRY_VIEW_32;
    TCachedRegistryData& cache = ViewCache(view);
    const QString key = WithBackslash(Key);
    DebugSL.Add(QStringLiteral("Analyzing uninstall key:") + key);
    auto keys = cache.ListKeys(key, 1, true);
    const int n = keys->Count();
    for (int i = 0; i < n; ++i) {
        SmartUpdate();
        // The cache knows the key by native. The record and ReadRegistryData get spelled, from
        // which CacheFor finds the right view again.
        const QString native = keys->Strings(i);
        const QString spelled = SpellKey(native, view);
        DebugSL.Add(QStringLiteral("CurKey(%1/%2): ").arg(i).arg(n - 1) + spelled);
        if (IsWineConfigurationKey(native) || IsWineConfigurationKey(spelled)) {
            DebugSL.Add(QStringLiteral("skip: Wine's own configuration"));
            continue;
        }
        // A key without values has neither a name nor an uninstaller to offer, and would otherwise
        // be listed under its key name.
        if (EntryNames(cache, native).Names->Count() == 0) {
            DebugSL.Add(QStringLiteral("skip1: empty key"));
            continue;
        }
        QString name = ReadRegistryData(spelled, rrdSoftwareName, false, false);
        DebugSL.Add(QStringLiteral("Software: ") + name);
        if (name.isEmpty()) {
            // Without a display name the key's own name serves: "...\Uninstall\Foo" gives "Foo",
            // where 11 is the length of "\Uninstall\".
            const int at = FastPosEx(u"\\Uninstall\\", spelled);
            name = at > 0 ? spelled.mid(at - 1 + 11) : spelled;
        }
        const QString uninstaller =
            InstallerRemoveCommand(cache, native, ReadRegistryData(spelled, rrdUninstaller, false, true));
        DebugSL.Add(QStringLiteral("Uninstaller: ") + uninstaller);
        TInstalledApp* app = NewApp();
        app->Name = name;
        app->ContainsAllData = false;
        app->Scanned.Path = spelled;
        app->Uninstaller = uninstaller;
        app->InstallPath = ReadRegistryData(spelled, rrdInstallationDir, false, true);
        DebugSL.Add(QStringLiteral("App.InstallPath: ") + app->InstallPath);
        app->RegistryPath = spelled;
        app->Scanned.From = SOURCE_REGISTRY_UNINSTALLKEY;
        app->Publisher = ReadRegistryData(spelled, rrdPublisher, false, false);
        // When dates are switched off or the value is missing, the text is empty and the date
        // becomes 0.
        app->InstallDate = ConvertDate(ReadRegistryData(spelled, rrdInstallDate, false, false));
        FAppList_AddRemove.AddObject(name, app);
    }
}

void TInstalledAppLister::ScanInstallerRegistryKey(const QString& Key, bool Do64bitView) {
    const int view = !FIs64BitOS ? REGISTRY_VIEW_NONE : Do64bitView ? REGISTRY_VIEW_64 : REGISTRY_VIEW_32;
    auto keys = ViewCache(view).ListKeys(WithBackslash(Key), 1, true);
    for (int i = 0; i < keys->Count(); ++i) {
        const QString key = WithBackslash(keys->Strings(i));
        // Only a key whose last part is "Products" is passed on, so Key has to be the level
        // directly above it.
        if (Has(kUserDataPart, key) && Has(u"\\Products\\", key) &&
            key.endsWith(QStringLiteral("\\Products\\"), Qt::CaseInsensitive))
            ScanRegistryKey(key, Do64bitView);
    }
}

void TInstalledAppLister::ScanRegistryKey(const QString& Key, bool Do64bitView) {
    // In the Installer's own data just the Products branch describes programs, so other keys below
    // UserData are left alone.
    if (Has(kUserDataPart, Key) && !Has(u"\\Products\\", Key)) return;
    const int view = !FIs64BitOS ? REGISTRY_VIEW_NONE : Do64bitView ? REGISTRY_VIEW_64 : REGISTRY_VIEW_32;
    TCachedRegistryData& cache = ViewCache(view);
    const QString key = WithBackslash(Key);
    DebugSL.Add(QStringLiteral("Analyzing key:") + key);
    const bool installer = Has(kUserDataPart, key);
    // Two levels reach vendor and product below Software, and the product code with its
    // InstallProperties below Products.
    auto keys = cache.ListKeys(key, 2, true);
    const int n = keys->Count();
    for (int i = 0; i < n; ++i) {
        if (i % 64 == 0) SmartUpdate();
        const QString native = keys->Strings(i);
        const QString spelled = SpellKey(native, view);
        DebugSL.Add(QStringLiteral("CurKey(%1/%2): ").arg(i).arg(n - 1) + spelled);
        if (IsWineConfigurationKey(native) || IsWineConfigurationKey(spelled)) {
            DebugSL.Add(QStringLiteral("skip: Wine's own configuration"));
            continue;
        }
        if (!installer) {
            // More than two counted parts lie below the product and hold its settings:
            // "Software\Foo\Bar\Baz" is skipped and "Software\Foo\Bar" is read. Parts of 2
            // characters or fewer are not counted.
            if (SplitKeyParts(AfterSoftware(native)).size() > 2) {
                DebugSL.Add(QStringLiteral("skip2"));
                continue;
            }
        } else if (!Has(u"\\InstallProperties", native)) {
            DebugSL.Add(QStringLiteral("skip1"));
            continue;
        }
        if (EntryNames(cache, native).Names->Count() == 0) {
            DebugSL.Add(QStringLiteral("skip3: no entries"));
            continue;
        }
        QString name = ReadRegistryData(spelled, rrdSoftwareName, false, false);
        DebugSL.Add(QStringLiteral("Software: ") + name);
        if (name.isEmpty()) {
            // These paths get a fixed name and bypass the guess from the key's parts below.
            if (Has(u"Software\\Adobe\\Acrobat Reader\\", native) ||
                Has(u"Software\\Adobe\\Repair\\Acrobat Reader\\", native)) {
                name = QStringLiteral("Acrobat Reader");
            } else if (Has(u"Software\\Adobe\\Adobe ARM\\", native)) {
                name = QStringLiteral("Adobe ARM");
            } else if (Has(u"Ashampoo\\Ashampoo Burning Studio 6", native)) {
                name = QStringLiteral("Ashampoo Burning Studio 6");
            } else {
                const QStringList parts = SplitKeyParts(AfterSoftware(native));
                if (parts.isEmpty()) {
                    DebugSL.Add(QStringLiteral("skip4"));
                    continue;
                }
                if (parts.size() == 1) {
                    name = parts[0];
                } else {
                    // The guesses run from strong to weak: the part after one that looks like a
                    // company ("Foo Software\Bar" gives "Bar"), then a known product, then the
                    // second of two parts. If none fits, the name stays empty, counts as generic
                    // and the key is skipped below.
                    for (int p = 1; p < parts.size() && name.isEmpty(); ++p)
                        if (SeemsLikeCompanyName(parts[p - 1]) && !SeemsLikeCompanyName(parts[p]))
                            name = parts[p];
                    for (int p = 0; p < parts.size() && name.isEmpty(); ++p)
                        if (IsKnownSoftwareName(parts[p])) name = parts[p];
                    if (name.isEmpty() && parts.size() == 2) name = parts[1];
                }
            }
        }
        DebugSL.Add(QStringLiteral("Final software: ") + name);
        if (IsGenericSoftwareName(name)) {
            DebugSL.Add(QStringLiteral("skip5"));
            continue;
        }
        const QString uninstaller =
            InstallerRemoveCommand(cache, native, ReadRegistryData(spelled, rrdUninstaller, false, true));
        DebugSL.Add(QStringLiteral("Uninstaller: ") + uninstaller);
        // The record stays local until it is admitted, so a refused one is freed by the continue
        // and leaves nothing in FRecords.
        auto app = std::make_unique<TInstalledApp>();
        app->Name = name;
        app->Scanned.Path = spelled;
        app->Uninstaller = uninstaller;
        app->InstallPath = ReadRegistryData(spelled, rrdInstallationDir, false, true);
        DebugSL.Add(QStringLiteral("App.InstallPath: ") + app->InstallPath);
        app->Scanned.From = SOURCE_REGISTRY_SOFTWAREKEY;
        if (!CanSoftwareBeAdded(*app)) {
            DebugSL.Add(QStringLiteral("skip9"));
            continue;
        }
        app->Publisher = ReadRegistryData(spelled, rrdPublisher, false, false);
        app->InstallDate = ConvertDate(ReadRegistryData(spelled, rrdInstallDate, false, false));
        // Asked again because the publisher and date are filled in now and the filter callback is
        // given the whole record.
        if (!CanSoftwareBeAdded(*app)) {
            DebugSL.Add(QStringLiteral("skip8"));
            continue;
        }
        FRecords.push_back(std::move(app));
        // The pointer comes from FRecords, because app is empty after the move.
        FAppList_Generic.AddObject(name, FRecords.back().get());
    }
}

// --- Folders and shortcuts -----------------------------------------------------

QString TInstalledAppLister::FindMainExeFromDirectory(const QString& Dir, const QString& Software) {
    auto names = FFileAndDirCache.ListFiles(Dir, 2, QStringLiteral("*.exe"), fmOnlyFilenameNoExt);
    // An equal name settles the search: if its file does not exist the result is empty, and the
    // looser comparison is not tried.
    for (int i = 0; i < names->Count(); ++i) {
        if (!StringCompare(names->Strings(i), Software)) continue;
        const QString full = FFileAndDirCache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY(names->Strings(i));
        return FileExists(full) ? full : QString();
    }
    for (int i = 0; i < names->Count(); ++i)
        if (SoftwareNameCompare(names->Strings(i), Software)) return names->Strings(i);
    return QString();
}

void TInstalledAppLister::ScanDrivesForPrograms() {
    // Holds the install folders of programs found so far, so that the same program is not listed a
    // second time under its folder name. Deleted records do not block their folder.
    TFastStringList collected(false, true, false);
    for (int i = 0; i < FAppList_Generic.Count() && !Aborted(); ++i) {
        const auto* app = static_cast<TInstalledApp*>(FAppList_Generic.Objects(i));
        if (app && !app->Name.isEmpty() && !app->Deleted && !app->InstallPath.isEmpty())
            collected.Add(WithBackslash(app->InstallPath));
    }
    for (const TDirEntry& entry : FSoftInstDirs3) {
        if (Aborted()) return;
        SmartUpdate();
        int at = 0;
        // A folder is passed over when a listed program is installed in it or in the folder
        // directly above.
        if (collected.Find(entry.Path, at) || collected.Find(UpOneDir(entry.Path), at)) continue;
        const QString name = FilterSoftwareName(entry.Name);
        // The name is judged before the folder is searched for a main program, which is the
        // costlier step.
        if (name.isEmpty() || IsGenericSoftwareName(name) || !CanSoftwareBeAdded(name)) continue;
        const QString exe = FindMainExeFromDirectory(entry.Path, name);
        if (exe.isEmpty()) continue;
        auto app = std::make_unique<TInstalledApp>();
        app->Name = name;
        app->Scanned.From = SOURCE_FILE;
        app->Scanned.Path = entry.Path;
        app->InstallPath = entry.Path;
        app->ExeName = exe;
        app->FileList.Add(entry.Path);
        if (!CanSoftwareBeAdded(*app)) continue;
        FRecords.push_back(std::move(app));
        FAppList_Generic.AddObject(name, FRecords.back().get());
    }
}

void TInstalledAppLister::ScanShortcuts(const QString& Dir, QStringList& ExeList, QStringList& LinkList,
                                        TFastStringList& LinkListSorted) {
    auto links = FFileAndDirCache.ListFiles(Dir, 2, QStringLiteral("*.lnk"), fmFullFilenames);
    for (int i = 0; i < links->Count(); ++i) {
        if (Aborted()) return;
        const QString link = links->Strings(i);
        int at = 0;
        // The list is shared by the calls for all folders, so a shortcut reached through two
        // overlapping folders is read once.
        if (LinkListSorted.Find(link, at)) continue;
        LinkListSorted.Add(link);
        TShortcutInfo info;
        if (!Shortcut::GetShortcutInfo(link, info)) continue;
        QString target = info.Path;
        // The ending is tested first, so documents and other targets are dropped before the disk
        // is asked whether the file exists.
        if (!StringCompare(QStringView(target).right(4), u".exe")) continue;
        if (IsDangerousInstallationDir(ExtractFilePath(target))) continue;
        target.replace(u'/', u'\\');
        if (!FileExists(target)) continue;
        // The two lists grow together: entry i of one belongs to entry i of the other, and
        // ScanStartmenuAndDesktop relies on it.
        ExeList << target;
        LinkList << link;
    }
}

QString TInstalledAppLister::FilterShortcutSoftwareName(const QString& Name) {
    QString s = TrimSlashesAndSpaces(Name);
    // Takes away what shortcuts add to a name: "Launch Foo.lnk" ends as "Foo", and so does "Foo -
    // Shortcut.lnk".
    for (QStringView word : {u"start ", u"launch ", u"- shortcut"}) s = RemoveAll(s, word);
    const int dot = s.lastIndexOf(u'.');
    // Cuts the last extension alone, so "Foo 2.0.exe" keeps "Foo 2.0". A dot at the very start is
    // left, as the cut would empty the name.
    if (dot > 0 && !s.mid(dot).contains(u'\\')) s = s.left(dot);
    return TrimSlashesAndSpaces(FilterSoftwareName(s));
}

bool TInstalledAppLister::IsValidShortcutSoftware(const QString& Name, const QString& Folder) {
    // The program must lie at least two folders deep: "C:\Program Files\Foo\" has three
    // backslashes and passes, "C:\Foo\" has two and does not.
    return !Name.isEmpty() && !IsGenericSoftwareName(Name) && Folder.count(u'\\') >= 3 &&
           CanSoftwareBeAdded(Name);
}

void TInstalledAppLister::ScanStartmenuAndDesktop() {
    TFastStringList dirs(false, true, false);
    auto startMenus = GetAllStartMenuDirs();
    auto desktops = GetAllDesktopDirs();
    for (const TFastStringList* list : {startMenus.get(), desktops.get()})
        for (int i = 0; i < list->Count(); ++i) dirs.Add(list->Strings(i));
    // The profile lists know the start menu by its old place in the profile;
    // since Windows Vista the user's and the common one live elsewhere.
    for (const QString& dir : {GetStartMenuDir(), GetStartMenuDirCommon(), GetDesktopDir()})
        if (!dir.isEmpty() && DirExists(dir) && !PathLeavesMachine(dir)) dirs.Add(WithBackslash(dir));
    QStringList exes, links;
    TFastStringList seen(false, true, false);
    for (int i = 0; i < dirs.Count() && !Aborted(); ++i) ScanShortcuts(dirs[i], exes, links, seen);
    for (int i = 0; i < exes.size(); ++i) {
        if (Aborted()) return;
        const QString& exe = exes[i];
        const QString file = ExtractFileName(exe);
        // Installers and uninstallers have shortcuts too, but their names say nothing about the
        // program.
        if (StringCompare(file, u"install.exe") || StringCompare(file, u"uninstall.exe") ||
            Has(u"_setup.exe", file))
            continue;
        const QString folder = ExtractFilePath(exe);
        QString a = FilterShortcutSoftwareName(file);
        QString b = FilterShortcutSoftwareName(ExtractFileName(links[i]));
        if (!IsValidShortcutSoftware(a, folder)) a.clear();
        // The shortcut's name is dropped when it equals the program file's, so the choice below is
        // made between two different names.
        if (b == a || !IsValidShortcutSoftware(b, folder)) b.clear();
        QString name;
        if (a.isEmpty() && b.isEmpty()) continue;
        if (a.isEmpty()) {
            name = b;
        } else if (b.isEmpty()) {
            name = a;
        } else {
            // The shortcut's name wins if it is a known product, or if the file's name is not
            // known and the folder contains the shortcut's. For "fbar.exe", "Foo Bar" and the
            // folder "C:\Program Files\Foo Bar\" that gives "Foo Bar", as long as "fbar" is not
            // known.
            name = IsKnownSoftwareName(b) || (!IsKnownSoftwareName(a) && Has(b, folder)) ? b : a;
        }
        auto app = std::make_unique<TInstalledApp>();
        app->Name = name;
        app->Scanned.From = SOURCE_FILE;
        app->Scanned.Path = links[i];
        app->InstallPath = folder;
        app->ExeName = exe;
        app->FileList.Add(links[i]);
        app->FileList.Add(exe);
        if (!CanSoftwareBeAdded(*app)) continue;
        FRecords.push_back(std::move(app));
        FAppList_Generic.AddObject(name, FRecords.back().get());
    }
}

// --- Install logs ------------------------------------------------------------------

bool TInstalledAppLister::ValidateRes(QString& R) const {
    // Too short a text, or one without a backslash, is refused before R is touched; later steps
    // change R in place.
    if (!R.contains(u'\\') || R.size() <= 4) return false;
    // A key logged without its root is taken to belong to the machine: "Software\Foo" becomes
    // "HKEY_LOCAL_MACHINE\Software\Foo".
    if (StringCompare(QStringView(R).left(R.indexOf(u'\\') + 1), u"Software\\"))
        R.prepend(QStringLiteral("HKEY_LOCAL_MACHINE\\"));
    if (R.startsWith(u'"')) R.remove(0, 1);
    if (R.startsWith(u'\'')) R.remove(0, 1);
    if (R.endsWith(u'"')) R.chop(1);
    if (R.endsWith(u'\'')) R.chop(1);
    return true;
}

namespace {

// A log's file or folder, only as a drive path in its normal form: the
// removal of left-overs takes it as it stands.
bool NormalFilePath(QString& R) {
    const QString r = R.trimmed();
    if (r.size() < 4 || !r[0].isLetter() || r[0].unicode() > 0x7F || r[1] != u':' || r[2] != u'\\')
        return false;
    // Wildcards and other signs that Windows forbids in file names are refused, and so is a second
    // colon, which would name a stream inside a file.
    if (r.contains(u'*') || r.contains(u'?') || r.contains(u'"') || r.contains(u'<') || r.contains(u'>') ||
        r.contains(u'|') || r.indexOf(u':', 2) >= 0)
        return false;
    QString full;
    // Resolves "." and "..", so that "C:\Foo\..\Bar" is stored as "C:\Bar". A length of 32768 or
    // more means the path did not fit the buffer, and R then keeps its old text.
    const DWORD length = GetFullPathNameW(r, 32768, &full);
    if (length == 0 || length >= 32768 || full.size() < 3 || full[1] != u':' || full[2] != u'\\')
        return false;
    R = full;
    return true;
}

bool RootedKey(const QString& R) {
    const int at = R.indexOf(u'\\');
    // A bare root such as "HKEY_LOCAL_MACHINE\" is refused, because something must follow the
    // backslash.
    return at > 0 && IsValidStringRoot(R.left(at)) && R.size() > at + 1;
}

QString ReadXMLdata(const QString& Tag, const QString& Line) {
    const int at = FastPosEx(Tag, Line);
    if (at <= 0) return QString();
    const int start = at - 1 + int(Tag.size());
    // The value ends at the next "</", whatever tag that closes: "<Path>C:\Foo</Path>" gives
    // "C:\Foo". A value that goes on in the next line is not found.
    const int end = Line.indexOf(QStringLiteral("</"), start);
    return end < 0 ? QString() : Line.mid(start, end - start);
}

bool ReadBasicLog(const QString& Tag, const QString& Line, QString& R, QString& R2) {
    // The tag must open the line. A line with "skipped:" in it reports something the installer did
    // not do, so it names no left-over.
    if (!StringCompare(QStringView(Line).left(Tag.size()), Tag) || Has(u"skipped:", Line)) return false;
    const int q1 = Line.indexOf(u'"');
    const int q2 = q1 < 0 ? -1 : Line.indexOf(u'"', q1 + 1);
    if (q2 < 0) return false;
    R = Line.mid(q1 + 1, q2 - q1 - 1);
    // A second quoted text is optional and becomes R2, which the caller uses as the value name of
    // a registry key.
    const int q3 = Line.indexOf(u'"', q2 + 1);
    const int q4 = q3 < 0 ? -1 : Line.indexOf(u'"', q3 + 1);
    R2 = q4 < 0 ? QString() : Line.mid(q3 + 1, q4 - q3 - 1);
    return true;
}

QString ListGet(const QString& Prefix, const QString& Line) {
    if (!StringCompare(QStringView(Line).left(Prefix.size()), Prefix)) return QString();
    return Line.mid(Prefix.size()).trimmed();
}

}  // namespace

void TInstalledAppLister::GetDataFromLogFile(const QString& Filename, TInstalledApp& CurApp) {
    const QStringList lines = DecodeLines(ReadHead(Filename, kMaxLogBytes));
    // R is a copy, since both checks may rewrite it and the list must get the rewritten form.
    auto addFile = [&](QString R) {
        if (ValidateRes(R) && NormalFilePath(R)) CurApp.FileList.Add(R);
    };
    // Returns the key as it was stored, without the suffix, or empty text when it was refused.
    auto addKey = [&](QString R, const QString& Suffix = QString()) {
        if (ValidateRes(R) && RootedKey(R)) {
            CurApp.RegList.Add(R + Suffix);
            return R;
        }
        return QString();
    };
    static const QStringList fileTags = {
        "<Filename>", "<FolderPath>", "<DataFilePath>", "<EXELocation>", "<AppShortcutFolderPath>",
        "<Folder>",   "<Path>",       "<Directory>",    "<Dir>"};
    static const QStringList keyTags = {"<CPRegKey>", "<RegKey>", "<RegPath>", "<RegistryPath>",
                                        "<RegistryKey>"};
    static const QStringList fileWords = {"File: ", "Dir: ", "Path: ", "Delete: "};
    static const QStringList keyWords = {
        "WriteRegStr: ", "WriteRegKey: ", "DeleteRegKey: ", "DeleteRegPath: "};
    static const QStringList listFiles = {"made dir: ", "shell link: ", "file copy: "};
    // Lives across lines, because this kind of log names a key in one line and its values in the
    // lines that follow.
    QString currentKey;
    for (int n = 0; n < lines.size(); ++n) {
        if (n % 256 == 0) SmartUpdate();
        const QString& line = lines[n];
        if (line.isEmpty()) continue;
        // The lambda lets the first match leave all the loops at once, so a line adds one entry at
        // most. A match whose path or key is refused ends the line as well.
        auto matched = [&]() -> bool {
            for (const QString& tag : fileTags)
                if (const QString r = ReadXMLdata(tag, line); !r.isEmpty()) return addFile(r), true;
            for (const QString& tag : keyTags)
                if (const QString r = ReadXMLdata(tag, line); !r.isEmpty()) return addKey(r), true;
            QString r, r2;
            for (const QString& tag : fileWords)
                if (ReadBasicLog(tag, line, r, r2)) return addFile(r), true;
            for (const QString& tag : keyWords)
                if (ReadBasicLog(tag, line, r, r2))
                    return addKey(r, r2.isEmpty() ? QString() : QStringLiteral(" : ") + r2), true;
            // Here the text may stand anywhere in the line, and 15 is its length with the closing
            // space.
            if (const int at = FastPosEx(u"Dest filename: ", line); at > 0)
                return addFile(line.mid(at - 1 + 15)), true;
            for (const QString& prefix : listFiles)
                if (const QString r = ListGet(prefix, line); !r.isEmpty()) return addFile(r), true;
            if (const QString r = ListGet(QStringLiteral("regdb key: "), line); !r.isEmpty()) {
                // A value name after a key that was refused belongs to no key we know.
                currentKey = addKey(r);
                return true;
            }
            // After "regdb key: Software\Foo" the line "regdb name: Path" adds
            // "HKEY_LOCAL_MACHINE\Software\Foo : Path".
            if (const QString r = ListGet(QStringLiteral("regdb name: "), line);
                !r.isEmpty() && !currentKey.isEmpty())
                return CurApp.RegList.Add(currentKey + QStringLiteral(" : ") + r), true;
            return false;
        };
        matched();
    }
}

void TInstalledAppLister::SearchDirForInstallLogFiles(const QString& Dir, TInstalledApp& CurApp,
                                                      int MaxSubDirs) {
    // The count includes Dir itself: 1 searches Dir alone and 2 adds its direct subfolders. With 0
    // Dir is still searched; a negative count does nothing.
    if (MaxSubDirs < 0 || !DirExists(Dir)) return;
    const QString dir = WithBackslash(Dir);
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(dir + u'*', &data);
    if (find == INVALID_HANDLE_VALUE) return;
    // Subfolders are collected now and entered after FindClose, so one search handle at most is
    // open however deep the recursion goes.
    QStringList subDirs;
    do {
        SmartUpdate();
        const QString name = data.cFileName;
        if (name == u"." || name == u"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and directory links are not entered, since they can lead out of the
            // program's folder or back into it.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) subDirs << name;
        } else if (StringCompare(name, u"install.log") || StringCompare(name, u"install.xml") ||
                   StringCompare(name, u"uninstall.xml")) {
            GetDataFromLogFile(dir + name, CurApp);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    if (MaxSubDirs > 1)
        for (const QString& sub : subDirs) SearchDirForInstallLogFiles(dir + sub, CurApp, MaxSubDirs - 1);
}
