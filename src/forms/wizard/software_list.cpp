// The word tables and tests of the software list. The tables keep their
// blanks: "hp " and "ati " are makers only as whole first words, " nview" and
// " gps" only as later ones, so "chpass" or "cheaptickets" are no makers.
#include "forms/software_list.h"

#include <QStringList>

#include "core/cust_types.h"
#include "foundation/fast_string_utils.h"
#include "foundation/shortcut.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "software/installed_apps_types.h"

namespace {

// Decides what the wizard may offer for removal, using string tests on a program's name, publisher
// and paths or on a file's path. The word tables are read through three helpers of differing
// strictness: substring, loose whole-name and plain whole-name comparison. The file test first
// rules out backups and this program's own files, and only then opens a shortcut to see where it
// leads. No state is kept between calls, but the program's own folders are read from Env, so Env
// has to be filled before the first call.
const char* const kMakerWords[] = {"asus",    "acer",     "intel",  "toshiba", "sony",    "samsung", "lenovo",
                                   "nokia",   "ibm",      "compaq", "dell",    "hewlett", "hp ",     "ati ",
                                   "qualcom", "creative", "x-fi",   "huawei",  "nvidia"};

// Matched as substrings, so "integrate" also finds "integrated" and "mobile inter" finds "mobile
// internet". A short word added here without a blank would match inside longer, unrelated names.
const char* const kDriverWords[] = {"driver", "infrared", "bluetooth", "modem", "integrate",   " nview",
                                    "gps ",   " gps",     "3g ",       " 3g",   "mobile inter"};

// Compared with the whole program name through LooseEquals, not as substrings: a longer name that
// merely contains "DirectDraw" is still offered.
const char* const kNeverListedLoose1[] = {"Microsoft Internet Explorer",
                                          "D3DX9",
                                          "D3DX10",
                                          "D3DX11",
                                          "D3DX12",
                                          "D3DX13",
                                          "D3DX14",
                                          "DXM_Runtime",
                                          "DirectDraw",
                                          "DirectDrawEx",
                                          "InstallShield uninstall information"};

// Whole names like the table above; IsPotentialCrapware reads this one last, after its tests on
// folders and guest tools.
const char* const kNeverListedLoose2[] = {"AddressBook",     "Identity Card",   "IE40",
                                          "IE4Data",         "IE5Bakex",        "IEData",
                                          "SchedulingAgent", "Outlook Express", "PCHealth"};

// Names that count as Windows' own whatever the publisher field says, which matters for entries
// that have no publisher recorded. They are whole names, letter case ignored.
const char* const kWindowsNames[] = {"IE7",
                                     "IE8",
                                     "IE9",
                                     "IE10",
                                     "WebFldrsXP",
                                     "WebFldrs XP",
                                     "Fontcore",
                                     "WordPad MFC Application",
                                     "DirectAnimation"};

// Compared with the file name of a shortcut's target, not with its path, so a shortcut to
// "notepad.exe" counts as a system tool wherever that file lies.
const char* const kSystemTools[] = {"osk.exe",      "mstsc.exe",    "mspaint.exe", "SoundRecorder.exe",
                                    "wordpad.exe",  "narrator.exe", "magnify.exe", "control.exe",
                                    "cmd.exe",      "notepad.exe",  "calc.exe",    "explorer.exe",
                                    "iexplore.exe", "eudcedit.exe", "dfrgui.exe",  "MSASCui.exe"};

// Tails of paths, searched for anywhere in the full path. The leading backslash ties each one to
// the start of a folder name, and the missing drive and profile let one entry serve each user's
// start menu and the shared one.
const char* const kStandardEntries[] = {
    "\\Start Menu\\Programs\\Maintenance\\Help.lnk",
    "\\Start Menu\\Microsoft Update.lnk",
    "\\Start Menu\\Programs\\Accessories\\Accessibility\\Accessibility Wizard.lnk",
    "\\Start Menu\\Programs\\Accessories\\Communications\\HyperTerminal.lnk",
    "\\Start Menu\\Programs\\Accessories\\Communications\\Network Setup Wizard.lnk",
    "\\Start Menu\\Programs\\Accessories\\Communications\\New Connection Wizard.lnk",
    "\\Start Menu\\Programs\\Accessories\\Communications\\Wireless Network Setup Wizard.lnk",
    "\\Start Menu\\Programs\\Accessories\\Entertainment\\Sound Recorder.lnk",
    "\\Start Menu\\Programs\\Accessories\\Entertainment\\Volume Control.lnk",
    "\\Start Menu\\Programs\\Accessories\\Internet Browser Choice.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\Backup.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\Character Map.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\Disk Cleanup.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\Files and Settings Transfer Wizard.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\Security Center.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\System Information.lnk",
    "\\Start Menu\\Programs\\Accessories\\System Tools\\System Restore.lnk",
    "\\Start Menu\\Programs\\Administrative Tools\\Data Sources (ODBC).lnk",
    "\\Start Menu\\Programs\\Windows Movie Maker.lnk",
    "\\Start Menu\\Programs\\Accessories\\Accessibility\\Utility Manager.lnk",
    "\\Start Menu\\Programs\\Accessories\\Entertainment\\Windows Media Player.lnk",
    "\\Start Menu\\Programs\\Accessories\\Synchronize.lnk",
    "\\Start Menu\\Programs\\Accessories\\Tour Windows XP.lnk",
    "\\Start Menu\\Programs\\Remote Assistance.lnk",
    "\\Start Menu\\Programs\\Windows Media Player.lnk",
    "\\Start Menu\\Programs\\Accessories\\Address Book.lnk",
    "\\Start Menu\\Programs\\Outlook Express.lnk"};

// Two path parts joined by one backslash, the same form that IsDesktopOrStartMenuJunk builds from
// the end of a path. An entry with one or three parts could not match there.
const char* const kStandardFolders[] = {"Start Menu\\Programs",       "Programs\\Accessories",
                                        "Programs\\Windows system",   "Accessories\\System tools",
                                        "Accessories\\Accessibility", "Programs\\Administrative tools",
                                        "Programs\\Maintenance",      "Programs\\Startup"};

// Taking the table by reference keeps its length N in the type, so the loop covers exactly the
// entries written in the table and no count has to be kept in step.
template <std::size_t N>
bool AnyContained(const QString& Text, const char* const (&Words)[N]) {
    for (const char* word : Words)
        if (ContainsTextCI(Text, QLatin1String(word))) return true;
    return false;
}

// As AnyContained, but the whole text has to equal a word by the looser rules of LooseEquals.
template <std::size_t N>
bool AnyLooseEqual(const QString& Text, const char* const (&Words)[N]) {
    for (const char* word : Words)
        if (LooseEquals(Text, QLatin1String(word))) return true;
    return false;
}

// The strictest of the three: the whole text has to equal a word, and only letter case is ignored.
template <std::size_t N>
bool AnyEqual(const QString& Text, const char* const (&Words)[N]) {
    for (const char* word : Words)
        if (Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool EqualsCI(const QString& A, const char* B) {
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

// True when either path holds the word. The registry path is useful for entries whose install path
// is empty.
bool InEither(const TInstalledApp& App, const char* Word) {
    return ContainsTextCI(App.RegistryPath, QLatin1String(Word)) ||
           ContainsTextCI(App.InstallPath, QLatin1String(Word));
}

// The folder's own name, without the path above it.
QString InnermostFolder(const QString& Filename) {
    // The path part ends in a backslash, and taking the file name of that would give an empty
    // string, so the trailing backslashes are cut first: "D:\Data\Backup\a.lnk" becomes
    // "D:\Data\Backup" and then "Backup".
    QString dir = ExtractFilePath(Filename);
    while (dir.endsWith(u'\\')) dir.chop(1);
    return ExtractFileName(dir);
}

}  // namespace

// An empty Sub counts as not found, although QString::contains would say true. Callers rely on
// this: a folder in Env that is not set would otherwise match each path and rule out everything.
bool ContainsTextCI(const QString& Str, const QString& Sub) {
    return !Sub.isEmpty() && Str.contains(Sub, Qt::CaseInsensitive);
}

bool LooseEquals(const QString& A, const QString& B) {
    return StringCompareExT(A, B);
}

bool ContainsOEMname(const QString& Text) {
    return AnyContained(Text, kMakerWords);
}

bool ContainsImportantWord(const QString& Text) {
    return AnyContained(Text, kDriverWords);
}

// A chain of vetoes: the first that applies ends the test with false, and a name that passes them
// all is offered.
bool IsPotentialCrapware(const TInstalledApp& App) {
    const QString& name = App.Name;
    // A program without a name, or with nothing but an identifier in braces for one, would mean
    // nothing to the person choosing from the list.
    if (name.isEmpty() || (name.startsWith(u'{') && name.endsWith(u'}'))) return false;
    // An identifier in braces together with ".KB" marks an update's entry, not a program.
    if (name.contains(u'{') && ContainsTextCI(name, QStringLiteral(".KB"))) return false;
    // Updates carry their article number in the name, as in "Security Update (KB123456)". The
    // capitals are required here, unlike in the other tests.
    if (name.contains(QLatin1String("(KB"), Qt::CaseSensitive)) return false;
    if (AnyLooseEqual(name, kNeverListedLoose1)) return false;
    if (ContainsTextCI(name, QStringLiteral("zq88 Halvix")) || ContainsTextCI(name, QStringLiteral("Vexlo")))
        return false;
    if (ContainsTextCI(App.InstallPath, Env.AppDirs.AppDir)) return false;
    if (EqualsCI(name, "PreStartupFileDelete") || EqualsCI(name, "Dovekit")) return false;
    if (ContainsTextCI(name, QStringLiteral("VirtualBox guest")) ||
        ContainsTextCI(name, QStringLiteral("VBOXSVR")))
        return false;
    if (AnyLooseEqual(name, kNeverListedLoose2)) return false;
    return true;
}

// Needs a Microsoft publisher and a name that begins with "Microsoft" or contains "Windows".
// "Microsoft Office" and "Windows Live" names skip this rule and are left to the table of whole
// names, where they are not found, so they count as ordinary software.
bool IsWindowsRelatedSoftware(const TInstalledApp& App) {
    const QString& name = App.Name;
    if (!ContainsTextCI(name, QStringLiteral("Microsoft Office")) &&
        !ContainsTextCI(name, QStringLiteral("Windows Live")) &&
        App.Publisher.startsWith(QLatin1String("Microsoft"), Qt::CaseInsensitive) &&
        (name.startsWith(QLatin1String("Microsoft"), Qt::CaseInsensitive) ||
         ContainsTextCI(name, QStringLiteral("Windows"))))
        return true;
    return AnyEqual(name, kWindowsNames);
}

bool IsDriverSoftware(const TInstalledApp& App) {
    const QString& name = App.Name;
    // The maker may stand in the name or the publisher, but the driver word must be in the name. A
    // maker's "Bluetooth Suite" passes, while the same maker's photo program does not.
    if ((ContainsOEMname(name) || ContainsOEMname(App.Publisher)) && ContainsImportantWord(name)) return true;
    // A driver word in either path is enough alone, without a maker's name.
    if (ContainsImportantWord(App.RegistryPath) || ContainsImportantWord(App.InstallPath)) return true;
    if (EqualsCI(name, "mobile internet") || EqualsCI(name, "mobile internet connection") ||
        EqualsCI(name, "mobiililaajakaista"))
        return true;
    // Two letters at the start of a name prove little, so a path has to confirm the maker. The
    // shortened word also finds the full spelling.
    if (name.startsWith(QLatin1String("HP"), Qt::CaseInsensitive) && InEither(App, "hewlet")) return true;
    if (ContainsTextCI(name, QStringLiteral("Nokia")) && InEither(App, "SmartCom")) return true;
    if (ContainsTextCI(name, QStringLiteral("Realtek")) && InEither(App, "Audio")) return true;
    if (EqualsCI(name, "IRST")) return true;
    // Both words have to occur in the same path; one word in each of the two paths is not enough.
    for (const QString* where : {&App.InstallPath, &App.RegistryPath})
        if (ContainsTextCI(*where, QStringLiteral("rapid storage tech")) &&
            ContainsTextCI(*where, QStringLiteral("intel")))
            return true;
    if (ContainsTextCI(App.InstallPath, QStringLiteral("\\intel"))) return true;
    return InEither(App, "PhysX_");
}

// Reads the shortcut's target and tests its path first, then its file name. True means the
// shortcut stays off the list.
bool IsSystemShortcutFile(const QString& Filename, bool Win8) {
    const QString target = Shortcut::GetShortcutInfo_Path(Filename);
    // With no readable target there is nothing to judge by, so the shortcut is treated as Windows'
    // own and is not offered.
    if (target.isEmpty()) return true;
    // A target may be stored with its variable unexpanded, so "%windir%" and "%sysdir%" are looked
    // for beside the real folders.
    if (ContainsTextCI(target, GetWindowsDir()) || ContainsTextCI(target, GetSystemDir()) ||
        ContainsTextCI(target, QStringLiteral("%windir%")) ||
        ContainsTextCI(target, QStringLiteral("%sysdir%")))
        return true;
    const QString name = ExtractFileName(target);
    if (ContainsTextCI(name, QStringLiteral(".msc"))) return true;
    if (AnyEqual(name, kSystemTools)) return true;
    return Win8 && EqualsCI(name, "Libraries");
}

bool IsDesktopOrStartMenuJunk(const QString& Filename, bool Win8) {
    const QString name = ExtractFileName(Filename);
    // Only the file's own name and the folder directly around it are compared with "backup";
    // folders further up do not count.
    const QString folder = InnermostFolder(Filename);
    for (const QString* part : {&name, &folder})
        if (EqualsCI(*part, "backup") || EqualsCI(*part, "backups")) return false;
    if (EqualsCI(name, "Desktop.ini") || EqualsCI(name, "Vexlo.log")) return false;
    if (ContainsTextCI(Filename, QStringLiteral("VirtualBox guest")) ||
        ContainsTextCI(name, QStringLiteral("VBOXSVR")))
        return false;
    const TAppDirs& own = Env.AppDirs;
    // Files below the program's own folders are kept. A folder that is not set protects nothing,
    // because ContainsTextCI returns false for an empty string.
    for (const QString* dir : {&own.AppDir, &own.BackupDir, &own.ConfigDir, &own.CacheDir, &own.LangDir,
                               &own.TasksDir, &own.SnapshotDir})
        if (ContainsTextCI(Filename, *dir)) return false;
    if (ContainsTextCI(Filename, QStringLiteral("vexlo")) || ContainsTextCI(Filename, QStringLiteral("zq88")))
        return false;
    // Only ".lnk" files are opened to find their target; other files are judged by name and path
    // alone.
    if (name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) && IsSystemShortcutFile(Filename, Win8))
        return false;
    if (AnyContained(Filename, kStandardEntries)) return false;
    // The last two parts of the file's own path: an entry named as one of
    // Windows' own start-menu folders ("...\Start Menu\Programs") is Windows'.
    // A file lying in such a folder is judged by its own name, so a program's
    // shortcut directly in "Start Menu\Programs" is offered.
    const QStringList parts = Filename.split(u'\\');
    // With fewer than three parts, the last two would include the drive itself. For "C:\Menu\Start
    // Menu\Programs" the last two give "Start Menu\Programs", which is in the table, so the entry
    // is kept.
    if (parts.size() >= 3) {
        const QString lastTwo = parts[parts.size() - 2] + u'\\' + parts.last();
        if (AnyLooseEqual(lastTwo, kStandardFolders)) return false;
    }
    return true;
}

bool IsPreTickedFile(const QString& Filename) {
    for (const char* ext : {".lnk", ".url", ".pif"})
        if (Filename.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
    return false;
}

// Both limits are exclusive. At 70 days a computer with a recorded maker is still new and one
// without is not; at exactly 50 or 100 days the matching limit is already passed.
bool IsNewOEMPCVerdict(const QString& Maker, int Days) {
    return Maker.isEmpty() ? Days < 50 : Days < 100;
}
