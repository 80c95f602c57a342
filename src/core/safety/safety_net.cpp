/*
 * Decides whether a folder, file, registry key or registry value may be removed, and can ask the
 * user to override a refusal. The constructor gathers the protected folders from fixed tables and
 * from the running system; the folder and file checks then look up a path as given, in its normal
 * form and with its 8.3 names spelled long. A registry key is expanded into the equivalent
 * spellings that KeyForms derives, and one refused spelling refuses the key. Refusals that may be
 * confirmed go to ShowConfirmation, which remembers the answers. The question text and these
 * answers are shared between threads under FLock.
 */
#include "core/safety_net.h"

#include <algorithm>

#include "core/cust_types.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/wine_keys.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/threads.h"

// NamesCriticalFileType splits this list by position: the first 15 entries, exe to cpl, are
// matched more widely than the rest. A type added to or taken from that first group must change
// kProgramTypeCount as well. Entries are lower-case and without a dot, since they are compared
// exactly with lowered text.
const std::array<QStringView, 72> CriticalExtensions = {
    u"exe", u"dll", u"com",  u"bat",  u"scr",  u"pif",  u"htc", u"hta", u"reg",  u"lnk", u"cmd", u"vxd",
    u"jtp", u"cur", u"cpl",  u"sys",  u"drv",  u"ocx",  u"url", u"js",  u"jse",  u"vbs", u"vbe", u"wsf",
    u"wsh", u"inf", u"ini",  u"msi",  u"msp",  u"msc",  u"msu", u"cab", u"zip",  u"txt", u"log", u"rtf",
    u"wri", u"chm", u"hlp",  u"htm",  u"html", u"mht",  u"xml", u"xsl", u"css",  u"bmp", u"dib", u"gif",
    u"ico", u"jpg", u"jpeg", u"png",  u"tif",  u"tiff", u"wav", u"mid", u"midi", u"rmi", u"avi", u"wmv",
    u"wma", u"mp3", u"mpg",  u"mpeg", u"ttf",  u"otf",  u"fon", u"cer", u"crt",  u"der", u"cat", u"theme",
};

namespace {

constexpr int kCallerId = 4105;
// A longer key or value name is refused by the registry checks at once, without a question.
constexpr int kMaxItemLength = 1024;
// Enough for every chain of the renamings below.
constexpr int kMaxKeyForms = 16;

// --- Folders and files ----------------------------------------------------

// Folders, without their drive letter, that are never removed on any drive.
constexpr QStringView kProtectedFolders[] = {
    u":\\windows\\",
    u":\\windows\\system\\",
    u":\\windows\\system32\\",
    u":\\windows\\system32\\x64\\",
    u":\\windows\\system32\\etc\\",
    u":\\windows\\boot\\",
    u":\\windows\\cursors\\",
    u":\\windows\\digitallocker\\",
    u":\\windows\\fonts\\",
    u":\\windows\\help\\",
    u":\\windows\\inf\\",
    u":\\windows\\security\\",
    u":\\windows\\resources\\",
    u":\\windows\\tapi\\",
    u":\\windows\\winsxs\\",
    u":\\windows\\setup\\",
    u":\\windows\\twain\\",
    u":\\windows\\twain_32\\",
    u":\\users\\",
    u":\\program files\\",
    u":\\programs\\",
    u":\\documents\\",
    u":\\settings\\",
    u":\\documents and settings\\",
    u":\\programdata\\",
    // The 32-bit halves of 64-bit Windows.
    u":\\windows\\syswow64\\",
    u":\\program files (x86)\\",
    // Folders that hold what Windows and every program share.
    u":\\windows\\system32\\drivers\\",
    u":\\windows\\system32\\drivers\\etc\\",
    u":\\windows\\system32\\config\\",
    u":\\windows\\syswow64\\drivers\\",
    u":\\windows\\syswow64\\drivers\\etc\\",
    u":\\windows\\syswow64\\config\\",
    u":\\windows\\sysnative\\",
    u":\\windows\\sysnative\\drivers\\",
    u":\\windows\\sysnative\\drivers\\etc\\",
    u":\\windows\\sysnative\\config\\",
    u":\\windows\\installer\\",
    u":\\program files\\common files\\",
    u":\\program files (x86)\\common files\\",
    u":\\programdata\\microsoft\\",
    u":\\programdata\\microsoft\\windows\\",
    u":\\programdata\\microsoft\\windows\\start menu\\",
};
// Also the prefix that the constructor exchanges for the real Windows folder when that has another
// name.
constexpr QStringView kWindowsFolder = u":\\windows\\";

// These begin at the colon, so they fit a path whose drive letter has been cut off.
constexpr QStringView kProfileRoots[] = {u":\\users\\", u":\\documents and settings\\"};
// Folder names that are protected at any depth below a profile root.
constexpr QStringView kProfileFolderNames[] = {
    u"appdata",
    u"contacts",
    u"desktop",
    u"documents",
    u"favorites",
    u"links",
    u"music",
    u"pictures",
    u"saved games",
    u"searches",
    u"videos",
    u"downloads",
    // The same folders of older profiles.
    u"application data",
    u"local settings",
    u"my documents",
    u"my music",
    u"my pictures",
    u"my videos",
    u"start menu",
};
// Below a profile's own folder.
constexpr QStringView kProfileAppData[] = {
    u"appdata\\local\\",
    u"appdata\\locallow\\",
    u"appdata\\roaming\\",
    u"appdata\\local\\microsoft\\",
    u"appdata\\roaming\\microsoft\\",
    u"appdata\\roaming\\microsoft\\windows\\",
    u"local settings\\application data\\",
    u"local settings\\application data\\microsoft\\",
    u"application data\\microsoft\\",
};
// The end of a start menu's programs and start-up folders, anywhere.
constexpr QStringView kStartMenuEnds[] = {u"\\start menu\\programs\\", u"\\start menu\\programs\\startup\\"};
// Shell folders kept as they are, without their parents.
constexpr const char* kContainerShellFolders[] = {
    "Programs",        "Startup",        "Local AppData",  "Common Start Menu",
    "Common Programs", "Common Startup", "Common AppData", "{374DE290-123F-4565-9164-39C4925E467B}",
};

// Compared with the whole file name, while the parts below may stand anywhere in the path.
constexpr QStringView kBootFileNames[] = {
    u"io.sys",   u"msdos.sys", u"autoexec.bat", u"config.sys",   u"boot.ini",
    u"boot.inh", u"ntldp",     u"ntldr",        u"rollback.ini", u"pagefile.sys",
};
constexpr QStringView kBootFileParts[] = {
    u":\\boot\\", u"ntuser.", u"bootmgr", u"boot.", u"bootsect.", u"ntdetect", u".sys",
};
// Compared with the last extension, dot included. It releases a file that the boot tables caught:
// "c:\data\boot.txt" contains "boot." but ends in ".txt".
constexpr QStringView kHarmlessExtensions[] = {
    u".bmp", u".zip",  u".7z",  u".bzip", u".tar",  u".rar", u".arj",  u".lha",    u".txt",
    u".doc", u".mp3",  u".mp4", u".mov",  u".avi",  u".mpg", u".mpeg", u".wma",    u".wmv",
    u".jpg", u".jpeg", u".gif", u".tmp",  u".temp", u".png", u".old",  u".backup",
};
constexpr QStringView kCopyParts[] = {u"copy of", u"backup", u" - copy", u"copy of ", u"_bak", u".bak"};
constexpr QStringView kTemporaryParts[] = {
    u"/temp",          u"temporar",       u"/cache",         u"safe to delete",
    u"safe-to-delete", u"safe_to_delete", u"safe.to.delete",
};
// These release a file when they end its path or when one more character follows them.
constexpr QStringView kSuffixParts[] = {u"_backup", u"_previous", u"_orig"};
constexpr QStringView kOwnFileParts[] = {u"zq88_", u"_zq88"};

// --- Registry ---------------------------------------------------------------

constexpr QStringView kRootNames[] = {
    u"hkey_current_user",   u"hkey_classes_root", u"hkey_local_machine",
    u"hkey_current_config", u"hkey_users",        u"hkey_dyn_data",
};
struct TRootAlias {
    QStringView Short;
    QStringView Long;
};
// NormalKey compares these with the whole part before the first backslash, so a short name deeper
// in a key stays as it is.
constexpr TRootAlias kRootAliases[] = {
    {u"hklm", u"hkey_local_machine"}, {u"hkcu", u"hkey_current_user"},   {u"hkcr", u"hkey_classes_root"},
    {u"hku", u"hkey_users"},          {u"hkcc", u"hkey_current_config"},
};

struct TRenaming {
    QStringView From;
    QStringView To;
    bool WholePart;  // From must end at a backslash or at the end
};
// The first two rules undo each other; KeyForms still ends because it adds a form just when the
// list does not hold it yet.
constexpr TRenaming kRenamings[] = {
    {u"hkey_classes_root", u"hkey_local_machine\\software\\classes", false},
    {u"hkey_local_machine\\software\\classes", u"hkey_classes_root", false},
    {u"hkey_local_machine\\software\\wow6432node", u"hkey_local_machine\\software", false},
    {u"hkey_local_machine\\software\\wow3264node", u"hkey_local_machine\\software", false},
    // The user's half of the classes root and the 32-bit nodes elsewhere.
    {u"hkey_current_user\\software\\classes", u"hkey_classes_root", true},
    {u"hkey_classes_root\\wow6432node", u"hkey_classes_root", true},
    {u"hkey_current_user\\software\\wow6432node", u"hkey_current_user\\software", true},
};
constexpr QStringView kMachineSoftware = u"hkey_local_machine\\software\\";
constexpr QStringView kUsersRoot = u"hkey_users\\";
constexpr QStringView kClassesHive = u"_classes";

constexpr QStringView kShellKeyParts[] = {u"directory", u"folder",  u"drive",
                                          u"anyfile",   u"allfile", u"device"};
// Refused for the removal of a value as well as of the key, unlike the whole-key table below.
// Names are also given without blanks because CanRegDataBeRemoved tests a key a second time with
// its blanks removed: "software\microsoft\windows nt" is caught as "software\microsoft\windowsnt".
constexpr QStringView kProtectedKeys[] = {
    u"applications\\unins000.exe", u"software",
    u"software\\microsoft",        u"software\\microsoft\\windows",
    u"software\\windows",          u"software\\windows\\currentversion",
    u"software\\windowsnt",        u"software\\microsoft\\windowsnt",
};
constexpr QStringView kProtectedWholeKeys[] = {
    u"software\\microsoft\\windows\\currentversion",
    u"software\\microsoft\\windows\\currentversion\\app management\\arpcache",
    u"software\\microsoft\\windows\\currentversion\\uninstall",
    u"software\\microsoft\\windows\\currentversion\\explorer",
    u"software\\microsoft\\windows\\currentversion\\explorer\\menuorder",
    u"software\\microsoft\\windows\\currentversion\\explorer\\browser helper objects",
    u"software\\windows\\currentversion\\explorer",
    u"software\\windows\\currentversion\\uninstall",
    u"software\\windows\\currentversion\\explorer\\browser helper objects",
    u"software\\windowsnt",
    u"software\\microsoft\\windows\\currentversion\\installer\\userdata",
    u"software\\microsoft\\windows\\currentversion\\installer",
};
// Programs' own entries below these keys are let through although they lie under a Windows key.
// The "appmanagement" spelling is needed for the second pass without blanks; without it an entry
// below "app management\arpcache" would pass the first time and be refused the second.
constexpr QStringView kProgramDataParts[] = {
    u"\\currentversion\\uninstall\\",
    u"\\currentversion\\app management\\arpcache\\",
    u"\\currentversion\\appmanagement\\arpcache\\",
    u"\\currentversion\\explorer\\fileexts\\",
    u"\\currentversion\\explorer\\menuorder\\",
};
constexpr QStringView kWindowsNtKeys[] = {u"software\\windowsnt", u"software\\microsoft\\windowsnt"};
// Needed because kWindowsKeys is matched as a part: "software\microsoft\windows live\x" contains
// "software\microsoft\windows". The joined spelling serves the pass without blanks.
constexpr QStringView kWindowsKeyExceptions[] = {u"\\windows live", u"\\windowslive",
                                                 u"\\installer\\userdata\\"};
constexpr QStringView kWindowsKeys[] = {u"software\\microsoft\\windows", u"software\\windows"};
constexpr QStringView kPolicyKeys[] = {u"software\\policies", u"software\\zureduzor"};
constexpr QStringView kWizardKey = u"software\\local appwizard-generated applications";

constexpr QStringView kSystemKeys[] = {u"mounteddevices", u"select", u"setup"};
constexpr QStringView kControlSetKeys[] = {
    u"control",
    u"services",
    u"enum",
    u"hardware profiles",
    u"hardwareprofiles",
    u"policies",
    u"control\\session manager",
    u"control\\session manager\\environment",
    u"control\\class",
    u"control\\safeboot",
    u"control\\safeboot\\minimal",
    u"control\\safeboot\\network",
};
// Whole keys of the classes root that hold every program's entries.
constexpr QStringView kClassesContainers[] = {
    u"clsid",
    u"interface",
    u"typelib",
    u"appid",
    u"installer",
    u"installer\\products",
    u"installer\\features",
    u"installer\\components",
    u"installer\\upgradecodes",
    u"installer\\patches",
};
// Whole keys below any root that hold the entries of Windows and every program.
constexpr QStringView kSharedContainers[] = {
    u"software\\clients",
    u"software\\odbc",
    u"software\\microsoft\\cryptography",
    u"software\\policies\\microsoft",
    u"software\\microsoft\\windows\\currentversion\\installer\\userdata\\s-1-5-18",
    u"software\\microsoft\\windows\\currentversion\\installer\\userdata\\s-1-5-18\\products",
    u"software\\microsoft\\windows\\currentversion\\installer\\userdata\\s-1-5-18\\components",
    u"software\\microsoft\\windows\\currentversion\\installer\\userdata\\s-1-5-18\\patches",
};
// Keys whose values are all Windows' own.
constexpr QStringView kShellFolderKeys[] = {
    u"software\\microsoft\\windows\\currentversion\\explorer\\shell folders",
    u"software\\microsoft\\windows\\currentversion\\explorer\\user shell folders",
};
constexpr QStringView kWinlogonKey = u"software\\microsoft\\windows nt\\currentversion\\winlogon";
constexpr QStringView kWinlogonValues[] = {u"shell", u"userinit"};
constexpr QStringView kEnvironmentKey = u"control\\session manager\\environment";

// This and the next two helpers compare exactly, so the text must already be in lower case like
// the tables.
template <size_t N>
bool ContainsAny(QStringView Text, const QStringView (&Parts)[N]) {
    for (QStringView part : Parts)
        if (Text.contains(part)) return true;
    return false;
}

template <size_t N>
bool EndsWithAny(QStringView Text, const QStringView (&Parts)[N]) {
    for (QStringView part : Parts)
        if (Text.endsWith(part)) return true;
    return false;
}

template <size_t N>
bool EqualsAny(QStringView Text, const QStringView (&Items)[N]) {
    for (QStringView item : Items)
        if (Text == item) return true;
    return false;
}

// Text in lower case; ASCII is lowered here, anything else by Qt.
QString Lowered(QStringView Text) {
    QString out(Text.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        // Beyond ASCII, lower-casing can change the length of a text, so the buffer filled so far
        // is dropped and the whole text is converted afresh.
        if (c >= 0x80) return Text.toString().toLower();
        to[i] = LowerAscii(c);
    }
    return out;
}

QStringView TrimmedView(QStringView Text) {
    return Text.trimmed();
}

// Text and Item (both lower-case, Item trimmed) equal after trimming, also
// when one of them has one more trailing backslash.
bool SameTrimmed(QStringView Text, QStringView Item) {
    if (Text.size() == Item.size()) return Text == Item;
    // One backslash of difference is forgiven: "software\" equals "software". The sizes are
    // compared first, so most unequal texts need no character comparison.
    if (Text.size() == Item.size() + 1) return Text.endsWith(u'\\') && Text.chopped(1) == Item;
    if (Item.size() == Text.size() + 1) return Item.endsWith(u'\\') && Item.chopped(1) == Text;
    return false;
}

bool SameLower(QStringView Text, QStringView Item) {
    return SameTrimmed(TrimmedView(Text), TrimmedView(Item));
}

template <size_t N>
bool SameAsAny(QStringView Text, const QStringView (&Items)[N]) {
    Text = TrimmedView(Text);
    for (QStringView item : Items)
        if (SameTrimmed(Text, item)) return true;
    return false;
}

bool IsCriticalExtension(QStringView Text) {
    for (QStringView extension : CriticalExtensions)
        if (Text == extension) return true;
    return false;
}

// The program types come first in CriticalExtensions: their classes are
// refused wherever their name stands in a key; the further types' classes
// only as a whole name ("\\txtfile\\", not "\\logfile" of some program).
constexpr std::size_t kProgramTypeCount = 15;

bool IsNameAt(QStringView K, qsizetype From, qsizetype To) {
    // To may equal the length of K, so the size is tested before K[To] is read; From is guarded
    // against 0 in the same way.
    return (From == 0 || K[From - 1] == u'\\') && (To == K.size() || K[To] == u'\\');
}

// Some critical extension followed by "file" in K, or "applications\."
// followed by one.
bool NamesCriticalFileType(QStringView K) {
    constexpr QStringView file = u"file";
    // The search starts at 2 because the shortest extension has two characters. In
    // "hkey_classes_root\exefile" the word is found at 21 and "exe" at 18, which is enough.
    // "mytxtfile" passes, since "txt" comes after the first 15 entries and does not begin a name
    // there, while "myexefile" is refused.
    for (qsizetype at = K.indexOf(file, 2); at >= 0; at = K.indexOf(file, at + 1))
        for (std::size_t i = 0; i < CriticalExtensions.size(); ++i) {
            const QStringView extension = CriticalExtensions[i];
            const qsizetype from = at - extension.size();
            if (from < 0 || K.mid(from, extension.size()) != extension) continue;
            if (i < kProgramTypeCount || IsNameAt(K, from, at + file.size())) return true;
        }
    constexpr QStringView applications = u"applications\\.";
    // The same split by position: "applications\.exe" is refused with whatever follows,
    // "applications\.txt" just when the name ends there or a backslash follows.
    for (qsizetype at = K.indexOf(applications); at >= 0; at = K.indexOf(applications, at + 1)) {
        const QStringView after = K.mid(at + applications.size());
        for (std::size_t i = 0; i < CriticalExtensions.size(); ++i) {
            const QStringView extension = CriticalExtensions[i];
            if (!after.startsWith(extension)) continue;
            if (i < kProgramTypeCount || after.size() == extension.size() || after[extension.size()] == u'\\')
                return true;
        }
    }
    return false;
}

constexpr QStringView kSystemKey = u"system\\";

// The part of KR (below HKEY_LOCAL_MACHINE) below a control set, empty for
// the set itself; false when KR is not a control set or below one.
bool BelowControlSet(QStringView KR, QStringView& Rest) {
    if (!KR.startsWith(kSystemKey)) return false;
    const QStringView rest = KR.mid(kSystemKey.size()).trimmed();
    const qsizetype slash = rest.indexOf(u'\\');
    const QStringView set = slash < 0 ? rest : rest.left(slash);
    // "controlset" has 10 characters and three digits follow, as in "controlset001". For
    // "system\controlset001\services\foo" Rest becomes "services\foo".
    const bool numbered = set.size() == 13 && set.startsWith(u"controlset") &&
                          std::all_of(set.begin() + 10, set.end(), [](QChar c) { return c.isDigit(); });
    if (set != u"currentcontrolset" && !numbered) return false;
    Rest = slash < 0 ? QStringView() : rest.mid(slash + 1);
    return true;
}

// A whole key of the machine's system hive that Windows cannot start
// without: a control set, its control, services and device lists, and a few
// beside them (KR of a key below HKEY_LOCAL_MACHINE).
bool IsSystemHiveKey(QStringView KR) {
    if (!KR.startsWith(kSystemKey)) return false;
    if (EqualsAny(KR.mid(kSystemKey.size()).trimmed(), kSystemKeys)) return true;
    QStringView rest;
    // Whole names are compared, so "services" itself is protected here, but "services\foo" below
    // it is not.
    return BelowControlSet(KR, rest) && (rest.isEmpty() || EqualsAny(rest, kControlSetKeys));
}

// A value that Windows cannot do without: the shell and the user start-up
// program of the log-on, the system's search path, and the shell folders.
// Entry is lower-case and trimmed.
bool IsSystemValue(QStringView Key, QStringView Entry) {
    // The caller passes the forms made by KeyForms, where a short root such as "hklm" also appears
    // by its long name; the comparison with the root below relies on that.
    const TSafetyNet::TFilteredKey f = TSafetyNet::PreFilterKey(Key);
    if (f.K.isEmpty()) return false;
    // Checked before the root, so the shell folder values are protected below the user's root as
    // well as the machine's.
    if (SameAsAny(f.KR, kShellFolderKeys)) return true;
    if (f.R != u"hkey_local_machine") return false;
    if (SameLower(f.KR, kWinlogonKey)) return EqualsAny(Entry, kWinlogonValues);
    QStringView rest;
    return BelowControlSet(f.KR, rest) && SameLower(rest, kEnvironmentKey) && Entry == u"path";
}

QString WithBackslash(const QString& Dir) {
    return Dir.endsWith(u'\\') ? Dir : Dir + u'\\';
}

bool IsInvalidNameChar(QChar C) {
    const char16_t c = C.unicode();
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
           c == u'*';
}

bool IsAsciiLetter(QChar C) {
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// A name as Windows stores it: trailing dots and blanks dropped.
QStringView WithoutTrailingDots(QStringView Name) {
    while (!Name.isEmpty() && (Name.back() == u'.' || Name.back() == u' ')) Name.chop(1);
    return Name;
}

// The segments of Rest appended to Normal, "." and ".." resolved; false for a
// ".." above the root or a name that no folder can have.
bool AppendSegments(QStringView Rest, QString& Normal, qsizetype RootSize) {
    for (QStringView segment : Rest.tokenize(u'\\', Qt::SkipEmptyParts)) {
        if (segment == u".") continue;
        if (segment == u"..") {
            // RootSize includes the root's backslash. A ".." at the root fails instead of staying
            // there, and the callers then treat the path as dangerous.
            if (Normal.size() <= RootSize) return false;
            const qsizetype slash = Normal.lastIndexOf(u'\\', Normal.size() - 1);
            // From "c:\a\b" the last backslash is at 4, which leaves "c:\a". From "c:\a" it is at
            // 2, so the cut is made at RootSize 3 and the root keeps its backslash.
            Normal.truncate(slash + 1 <= RootSize ? RootSize : slash);
            continue;
        }
        segment = WithoutTrailingDots(segment);
        // A name made of nothing but dots and blanks, such as "...", is empty by now and names no
        // folder.
        if (segment.isEmpty()) return false;
        for (QChar c : segment)
            if (IsInvalidNameChar(c)) return false;
        // The backslash goes before a name, not after it, so the result ends in one just when it
        // is the root itself. The callers use that to recognise a root.
        if (!Normal.endsWith(u'\\')) Normal += u'\\';
        Normal += segment;
    }
    return true;
}

bool JudgeFile(const QString& Filename) {
    const QString name = Lowered(QStringView(Filename).trimmed());
    // The colon counts as a separator too: in "c:ntldr" the file name is "ntldr".
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
    const QStringView file = QStringView(name).mid(cut + 1);
    // Both tables must miss for an early release; whatever gets past this line is protected unless
    // a later rule lets it go.
    if (!EqualsAny(file, kBootFileNames) && !ContainsAny(name, kBootFileParts)) return false;
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot >= 0 && EqualsAny(file.mid(dot), kHarmlessExtensions)) return false;
    if (ContainsAny(name, kCopyParts) || ContainsAny(name, kTemporaryParts)) return false;
    for (QStringView suffix : kSuffixParts) {
        const qsizetype at = name.lastIndexOf(suffix);
        // With "_orig" at the end nothing is left, with "_orig1" one character, and both release
        // the file. In "_original" four characters follow, so it stays protected.
        if (at >= 0 && name.size() - (at + suffix.size()) <= 1) return false;
    }
    return !ContainsAny(name, kOwnFileParts);
}

// Collapses backslash runs and writes the long name of an abbreviated root.
QString NormalKey(const QString& Key) {
    QString key = Key;
    if (key.contains(u"\\\\")) {
        QString collapsed;
        collapsed.reserve(key.size());
        for (QChar c : key)
            if (c != u'\\' || !collapsed.endsWith(u'\\')) collapsed += c;
        key = collapsed;
    }
    const qsizetype slash = key.indexOf(u'\\');
    const QStringView root = QStringView(key).left(slash < 0 ? key.size() : slash);
    for (const TRootAlias& alias : kRootAliases)
        if (root == alias.Short) return alias.Long.toString() + key.mid(root.size());
    return key;
}

// A user's hive under HKEY_USERS as the current user, its classes hive as the
// classes root.
bool UserHiveForm(const QString& Key, QString& Form) {
    if (!Key.startsWith(kUsersRoot)) return false;
    const qsizetype start = kUsersRoot.size();
    qsizetype end = Key.indexOf(u'\\', start);
    if (end < 0) end = Key.size();
    const QStringView hive = QStringView(Key).mid(start, end - start);
    // "hkey_users\" without a hive name has no user form.
    if (hive.isEmpty()) return false;
    const QStringView rest = QStringView(Key).mid(end);
    // "hkey_users\.default\software\x" becomes "hkey_current_user\software\x", and a hive whose
    // name ends in "_classes" becomes the classes root.
    Form = (hive.endsWith(kClassesHive) ? QStringLiteral("hkey_classes_root")
                                        : QStringLiteral("hkey_current_user")) +
           rest.toString();
    return true;
}

bool Renamed(const QString& Key, const TRenaming& Renaming, QString& Form) {
    qsizetype at = 0;
    if (Renaming.WholePart) {
        const qsizetype end = Renaming.From.size();
        // The boundary test keeps "hkey_current_user\software\classesfoo" from being taken for a
        // key below "classes".
        if (!Key.startsWith(Renaming.From) || (end < Key.size() && Key[end] != u'\\')) return false;
    } else {
        // Without WholePart the first occurrence is exchanged wherever it stands in the key.
        at = Key.indexOf(Renaming.From);
        if (at < 0) return false;
    }
    Form = Key;
    Form.replace(at, Renaming.From.size(), Renaming.To.toString());
    return true;
}

QStringList KeyForms(const QString& LowerKey) {
    // The list grows while it is walked, so a new form is renamed in its turn.
    // "hklm\software\wow6432node\classes\foo" gives the long root name, then
    // "hkey_local_machine\software\classes\foo", then "hkey_classes_root\foo"; the way back from
    // there is already listed and the walk ends with four forms.
    QStringList forms{LowerKey};
    const QString normal = NormalKey(LowerKey);
    if (normal != LowerKey) forms << normal;
    QString form;
    // The cap is tested between forms and not within one, so the list can end somewhat longer than
    // kMaxKeyForms.
    for (qsizetype i = 0; i < forms.size() && forms.size() < kMaxKeyForms; ++i) {
        // A copy, not a reference: appending to forms below can move its elements.
        const QString tested = forms[i];
        // The three rules that begin with kMachineSoftware cannot match a key that lacks it, so
        // they are skipped without a search.
        const bool machineSoftware = tested.contains(kMachineSoftware);
        for (const TRenaming& renaming : kRenamings)
            if ((machineSoftware || !renaming.From.startsWith(kMachineSoftware)) &&
                Renamed(tested, renaming, form) && !forms.contains(form))
                forms << form;
        if (UserHiveForm(tested, form) && !forms.contains(form)) forms << form;
    }
    return forms;
}

// Key is Top or lies below it.
bool IsAtOrBelow(const QString& Key, const QString& Top) {
    // The closing backslash on both sides keeps "software\foobar" from counting as below
    // "software\foo".
    const QString key = WithBackslash(Key.trimmed());
    const QString top = WithBackslash(Top.trimmed());
    return key.startsWith(top, Qt::CaseInsensitive);
}

}  // namespace

// --- Creation -------------------------------------------------------------------

TSafetyNet::TSafetyNet(const QString& ConfirmationString) : FConfirmationString(ConfirmationString) {
    // The patterns lack the drive letter, so JudgeDir applies them to a folder on whatever drive
    // it lies.
    for (QStringView pattern : kProtectedFolders) FProtectedPatterns.insert(pattern.toString());
    FWindowsFolders << kWindowsFolder.toString();

    const auto collect = [this] {
        // Protects the folder together with the two levels above it, as UpOneDir gives them;
        // AddUnsafeDir drops a level that comes out empty.
        const auto addWithParents = [this](const QString& Dir) {
            if (Dir.trimmed().isEmpty()) return;
            const QString dir = WithBackslash(Dir.trimmed());
            const QString parent = UpOneDir(dir);
            AddUnsafeDir(dir);
            AddUnsafeDir(parent);
            AddUnsafeDir(UpOneDir(parent));
        };
        for (const char* name : {"Desktop", "Start Menu", "Personal", "AppData"})
            addWithParents(GetCustomDir(QLatin1String(name)));
        for (const char* name : kContainerShellFolders) AddUnsafeDir(GetCustomDir(QLatin1String(name)));
        addWithParents(GetWindowsDir());
        addWithParents(GetSystemDir());
        AddWindowsFolder(GetWindowsDir());
        AddWindowsFolder(GetSystemDir());
    };
    collect();
    // On 64-bit Windows the folders are collected a second time with file redirection off, in case
    // they are reported differently then. What is found twice is stored once.
    if (Is64bitWindows()) {
        TWow64FsRedirectionOff redirectionOff;
        collect();
    }

    // The folders below a Windows folder of another name.
    QString windows;
    if (NormalPath(GetWindowsDir(), windows) && windows.size() > 3 && windows[1] == u':') {
        // With Windows in "d:\winnt" the prefix is ":\winnt\", and the pattern ":\windows\fonts\"
        // is added again as ":\winnt\fonts\". The original patterns stay in force.
        const QString prefix = windows.mid(1) + u'\\';
        if (prefix != kWindowsFolder)
            for (QStringView pattern : kProtectedFolders)
                if (pattern.startsWith(kWindowsFolder))
                    FProtectedPatterns.insert(prefix + pattern.mid(kWindowsFolder.size()).toString());
    }
    // Program folders of another name, and their shared files.
    for (const QString& programs : {::GetProgramFilesDir(), ::GetProgramFilesDirX86()}) {
        if (programs.trimmed().isEmpty()) continue;
        AddUnsafeDir(programs);
        AddUnsafeDir(WithBackslash(programs.trimmed()) + QStringLiteral("Common Files"));
    }
    // This is the global GetCustomDir, not the member of the same name, which reads the Shell
    // Folders key. A name without a folder adds nothing.
    for (const char* name : {"CommonFilesDir", "CommonFilesDir (x86)", "CommonW6432Dir"})
        AddUnsafeDir(::GetCustomDir(QLatin1String(name)));
}

void TSafetyNet::AddUnsafeDir(const QString& Dir) {
    const QString dir = Dir.trimmed();
    if (dir.isEmpty()) return;
    // Kept as spelled and, when the path can be resolved, in normal form too. Both are lower-case
    // and end in one backslash, which is how JudgeDir looks them up.
    FUnsafeDirs.insert(WithBackslash(dir).toLower());
    QString normal;
    if (NormalPath(dir, normal)) FUnsafeDirs.insert(WithBackslash(normal));
}

void TSafetyNet::AddWindowsFolder(const QString& Dir) {
    QString normal;
    // A drive root is turned away, since otherwise every file on a drive would count as below
    // Windows. The size is tested first, so normal[1] exists; for a network path it is a backslash
    // and the path is dropped.
    if (!NormalPath(Dir, normal) || normal.size() <= 3 || normal[1] != u':') return;
    const QString driveless = normal.mid(1) + u'\\';
    if (!FWindowsFolders.contains(driveless)) FWindowsFolders << driveless;
}

QString TSafetyNet::GetCustomDir(const QString& Name) {
    static const QString shellFolders =
        QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    TFastRegistry registry(true, kCallerId);
    // The current user's value is preferred to the machine's. When neither exists the result is
    // empty, which AddUnsafeDir ignores.
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"})
        if (registry.OpenKey(QLatin1String(root) + shellFolders) && registry.ValueExists(Name))
            return registry.ReadValueEx(Name);
    return QString();
}

// --- Text helpers -----------------------------------------------------------

QString TSafetyNet::UpOneDir(const QString& Dir) {
    return ::UpOneDir(Dir);
}

// The counterpart of SameTrimmed for text in mixed case: outer blanks, case and one trailing
// backslash do not matter, two trailing backslashes do.
bool TSafetyNet::StringCompareEx(QStringView String1, QStringView String2) {
    const QStringView a = String1.trimmed();
    const QStringView b = String2.trimmed();
    if (a.size() == b.size()) return a.compare(b, Qt::CaseInsensitive) == 0;
    if (a.size() == b.size() + 1)
        return a.endsWith(u'\\') && a.chopped(1).compare(b, Qt::CaseInsensitive) == 0;
    if (b.size() == a.size() + 1)
        return b.endsWith(u'\\') && b.chopped(1).compare(a, Qt::CaseInsensitive) == 0;
    return false;
}

// The position counts from 1; 0 means not found, and also an empty SubStr.
int TSafetyNet::FastPos(const QString& SubStr, const QString& Data) {
    if (SubStr.isEmpty()) return 0;
    return int(Data.toLower().indexOf(SubStr.toLower())) + 1;
}

int TSafetyNet::CharCount(QChar Char, QStringView Data) {
    // Counting stops at 1001, so a result of 1001 means that many or more.
    constexpr int limit = 1001;
    int count = 0;
    for (QChar c : Data)
        if (c == Char && ++count == limit) break;
    return count;
}

bool TSafetyNet::NormalPath(QStringView Path, QString& Normal) {
    // The normal form is absolute, in lower case and with backslashes, so that one folder has one
    // spelling for the lookups: "C:/Windows/./Temp/.." becomes "c:\windows". When the result is
    // false, Normal may hold a part of the path and must not be used.
    QString path = Lowered(Path.trimmed());
    path.replace(u'/', u'\\');
    if (path.startsWith(u"\\\\?\\unc\\") || path.startsWith(u"\\\\.\\unc\\"))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(u"\\\\?\\") || path.startsWith(u"\\\\.\\") || path.startsWith(u"\\??\\"))
        path.remove(0, 4);

    Normal.clear();
    QStringView rest;
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == u':') {
        if (path.size() > 2 && path[2] != u'\\') return false;  // relative to the drive's current folder
        // The root keeps its backslash; "c:" alone is taken as "c:\".
        Normal = path.left(2) + u'\\';
        rest = QStringView(path).mid(2);
    } else if (path.startsWith(u"\\\\")) {
        // \\server\share\ is the root.
        const QStringView unc = QStringView(path).mid(2);
        const qsizetype serverEnd = unc.indexOf(u'\\');
        // There must be a server name and a backslash after it, since a server without a share has
        // no folders of its own.
        if (serverEnd <= 0) return false;
        const qsizetype shareEnd = unc.indexOf(u'\\', serverEnd + 1);
        const QStringView share = WithoutTrailingDots(
            unc.mid(serverEnd + 1, (shareEnd < 0 ? unc.size() : shareEnd) - serverEnd - 1));
        const QStringView server = WithoutTrailingDots(unc.left(serverEnd));
        if (share.isEmpty() || server.isEmpty()) return false;
        // The backslash between server and share is in this range too, but it is not among the
        // characters refused.
        for (QChar c : unc.left(shareEnd < 0 ? unc.size() : shareEnd))
            if (IsInvalidNameChar(c)) return false;
        Normal = QStringLiteral("\\\\") + server.toString() + u'\\' + share.toString() + u'\\';
        rest = shareEnd < 0 ? QStringView() : unc.mid(shareEnd);
    } else {
        return false;
    }
    // The length of the root is passed by value before anything is appended, which is what stops
    // ".." from climbing into the server or share name.
    return AppendSegments(rest, Normal, Normal.size());
}

// --- Folders and files ----------------------------------------------------

bool TSafetyNet::JudgeDir(const QString& LowerDir) const {
    // Expects lower case and a closing backslash. "c:\" has 3 characters, so drive roots end here,
    // and so does an empty folder, which arrives as a single backslash.
    if (LowerDir.size() <= 3) return true;
    const QString dir = WithBackslash(LowerDir.trimmed());
    if (FUnsafeDirs.contains(dir)) return true;
    // Cutting the drive letter turns "d:\windows\" into ":\windows\", the form of the patterns.
    const QString driveless = LowerDir.mid(1).trimmed();
    if (FProtectedPatterns.contains(WithBackslash(driveless))) return true;

    if (EndsWithAny(dir, kStartMenuEnds)) return true;

    // Takes off the closing backslash, so that the search for the last one finds the start of the
    // folder's own name.
    const QStringView withoutSlash = QStringView(LowerDir).chopped(1);
    const QStringView name = withoutSlash.mid(withoutSlash.lastIndexOf(u'\\') + 1);
    for (QStringView root : kProfileRoots) {
        if (!driveless.contains(root)) continue;
        if (EqualsAny(name, kProfileFolderNames)) return true;
        // A profile's own folder and its application-data folders.
        if (!driveless.startsWith(root)) continue;
        const QStringView below = QStringView(driveless).mid(root.size());
        const qsizetype slash = below.indexOf(u'\\');
        if (slash > 0 && slash == below.size() - 1) return true;
        if (slash > 0 && EqualsAny(below.mid(slash + 1), kProfileAppData)) return true;
    }
    return false;
}

namespace {

// The path with its existing part spelled long when it holds an 8.3 name
// ("c:\progra~2\app" as "C:\Program Files (x86)\app"); empty when it holds
// none or nothing of it can be found.
QString LongFormOf(const QString& Path) {
    // An 8.3 name made by Windows contains a tilde, so other paths are spared the look at the
    // disk.
    if (!Path.contains(u'~')) return QString();
    QString normal;
    if (!TSafetyNet::NormalPath(Path, normal) || normal.size() <= 3 || normal[1] != u':') return QString();
    QString head = normal, tail, spelled;
    while (head.endsWith(u'\\') && head.size() > 3) head.chop(1);
    for (;;) {
        // Windows can spell out just what exists. While that fails, the last name moves from head
        // to tail, so "c:\progra~2\app\gone" still gets its existing part expanded and "\gone" put
        // back behind it.
        if (GetLongPathNameW(head, &spelled, 32768) > 0 && !spelled.isEmpty()) {
            const QString longForm = spelled + tail;
            // An unchanged path is reported as empty, which saves the callers from judging it
            // twice.
            return longForm.compare(normal, Qt::CaseInsensitive) == 0 ? QString() : longForm;
        }
        const qsizetype slash = head.lastIndexOf(u'\\');
        // The backslash at 2 is the root's, so no part of the path was found.
        if (slash <= 2) return QString();
        tail = head.mid(slash) + tail;
        head.truncate(slash);
    }
}

}  // namespace

bool TSafetyNet::IsDangerousDir(const QString& Dir, bool PartOfFilename) const {
    if (PartOfFilename) return false;
    if (IsDangerousDirForm(Dir)) return true;
    const QString longForm = LongFormOf(Dir);
    // The long form can add a refusal but cannot lift one made for the path as given.
    return !longForm.isEmpty() && IsDangerousDirForm(longForm);
}

bool TSafetyNet::IsDangerousDirForm(const QString& Dir) const {
    const QString given = Lowered(WithBackslash(Dir));
    if (JudgeDir(given)) return true;
    QString normal;
    // A path that cannot be resolved, for instance a relative one, counts as dangerous, and so
    // does a root, which alone keeps its closing backslash in normal form.
    if (!NormalPath(Dir, normal) || normal.endsWith(u'\\')) return true;
    normal += u'\\';
    // This catches a detour: "c:\program files\app\.." is not listed as written, but its normal
    // form is "c:\program files\". When both spellings agree the second look is skipped.
    return normal != given && JudgeDir(normal);
}

bool TSafetyNet::IsBelowWindows(const QString& Normal) const {
    if (Normal.size() <= 3 || Normal[1] != u':') return false;
    const QStringView driveless = QStringView(Normal).mid(1);
    // The stored folders end in a backslash, so ":\windows.old\" is not taken for ":\windows\".
    // The drive letter is not compared.
    for (const QString& folder : FWindowsFolders)
        if (driveless.startsWith(folder)) return true;
    return false;
}

bool TSafetyNet::IsDangerousFile(const QString& Filename) const {
    if (IsDangerousFileForm(Filename)) return true;
    const QString longForm = LongFormOf(Filename);
    return !longForm.isEmpty() && IsDangerousFileForm(longForm);
}

bool TSafetyNet::IsDangerousFileForm(const QString& Filename) const {
    if (JudgeFile(Filename)) return true;
    QString normal;
    // As with folders, a path that cannot be resolved is dangerous: "notes.txt" without a drive
    // ends here.
    if (!NormalPath(Filename, normal) || normal.endsWith(u'\\')) return true;
    return JudgeFile(normal) || IsBelowWindows(normal);
}

bool TSafetyNet::VerifyFileRemoval(const QString& Filename) {
    // The user is asked just about a dangerous file, and a Yes allows it. The empty second
    // argument marks the item as a whole, so a remembered Yes also covers what lies below that
    // path.
    return !IsDangerousFile(Filename) || ShowConfirmation(Filename, QString());
}

bool TSafetyNet::VerifyDirRemoval(const QString& Dir) {
    return !IsDangerousDir(Dir, false) || ShowConfirmation(Dir, QString());
}

// --- Registry ---------------------------------------------------------------

TSafetyNet::TFilteredKey TSafetyNet::PreFilterKey(QStringView Key) {
    TFilteredKey f;
    const QStringView trimmed = Key.trimmed();
    if (trimmed.contains(u"\\\\")) {
        f.K.reserve(trimmed.size() + 1);
        for (QChar c : trimmed)
            if (c != u'\\' || !f.K.endsWith(u'\\')) f.K += c;
        f.K = Lowered(f.K);
    } else {
        f.K = Lowered(trimmed);
    }
    // A root given alone gets a backslash, so that the cut below finds an end for it and leaves KR
    // and KT empty.
    if (!f.K.contains(u'\\')) f.K += u'\\';
    const QStringView k(f.K);
    const qsizetype slash = k.indexOf(u'\\');
    // An empty key, or one that starts with a backslash, has no root. K is then cleared, and
    // CanRegDataBeRemoved refuses the key.
    if (slash == 0) {
        f.K.clear();
        return f;
    }
    // R, KR and KT are cut from a view of K, so K must have its final text before this point.
    // "HKLM\Software\Foo\" gives R "hklm", KR "software\foo" and KT "software"; the short root is
    // not expanded here.
    f.R = k.left(slash);
    f.KR = k.mid(slash + 1);
    if (f.KR.endsWith(u'\\')) f.KR.chop(1);
    const qsizetype top = f.KR.indexOf(u'\\');
    f.KT = top < 0 ? f.KR : f.KR.left(top);
    return f;
}

QStringList TSafetyNet::ExpandKeysToCheck(const QString& Key) {
    return KeyForms(Lowered(QStringView(Key).trimmed()));
}

bool TSafetyNet::CanRegDataBeRemoved(QStringView Key, bool RemoveFullKey) {
    const TFilteredKey f = PreFilterKey(Key);
    const QStringView K(f.K);
    if (K.isEmpty()) return false;
    // Beyond the known names this refuses a bare root of whatever name: K is then R plus one
    // backslash, which SameLower forgives.
    if (SameAsAny(K, kRootNames) || SameLower(K, f.R)) return false;
    // A root name further down means the key is not properly formed, so it is refused.
    if (f.KR.contains(u"hkey_")) return false;
    if (IsWineConfigurationKey(K)) return false;

    if (NamesCriticalFileType(K)) return false;
    // KT is the first name below the root, refused with or without its dot: ".exe" as well as
    // "exe", and with it the keys below.
    if (IsCriticalExtension(f.KT) || (f.KT.size() > 1 && f.KT[0] == u'.' && IsCriticalExtension(f.KT.mid(1))))
        return false;

    // The shell words are sought inside KT, so a longer name that contains "folder" or "drive" is
    // refused too, for values as well as for keys.
    if (ContainsAny(f.KT, kShellKeyParts) || f.KT == u"*" || SameAsAny(f.KR, kProtectedKeys)) return false;

    // The rules in this block protect whole keys; the removal of a single value passes them by.
    if (RemoveFullKey) {
        if (SameAsAny(f.KR, kProtectedWholeKeys)) return false;
        // Every further rule names a Windows key.
        if (f.KR.contains(u"windows") &&
            !(f.KR.contains(u"\\currentversion\\") && ContainsAny(f.KR, kProgramDataParts))) {
            if (ContainsAny(f.KR, kWindowsNtKeys)) return false;
            if (!ContainsAny(f.KR, kWindowsKeyExceptions) && ContainsAny(f.KR, kWindowsKeys)) return false;
        }
    }
    if (SameLower(f.KR, kWizardKey)) return false;
    // Outside the classes root a first-level key such as "hkey_current_user\foo" is refused as a
    // whole.
    if (RemoveFullKey && f.R != u"hkey_classes_root" && !f.KR.contains(u'\\')) return false;
    if (RemoveFullKey && f.R == u"hkey_local_machine" && IsSystemHiveKey(f.KR)) return false;
    if (RemoveFullKey && f.R == u"hkey_classes_root" && SameAsAny(f.KR, kClassesContainers)) return false;
    if (RemoveFullKey && SameAsAny(f.KR, kSharedContainers)) return false;
    if (SameAsAny(f.KR, kPolicyKeys)) return false;
    // One backslash means "hkey_users\x", a user's complete hive; a key needs at least one more
    // level to get past here.
    if (K.startsWith(u"hkey_users") && CharCount(u'\\', K) <= 1) return false;

    if (K.contains(u' ')) {
        QString joined = f.K;
        joined.remove(u' ');
        // The second pass catches names that the tables hold without blanks. The joined key has no
        // blank left, so the recursion goes one level deep, and a double backslash left by a name
        // of blanks is collapsed again by PreFilterKey.
        return CanRegDataBeRemoved(joined, RemoveFullKey);
    }
    return true;
}

bool TSafetyNet::CanRegKeyBeRemoved(const QString& Key, bool CanConfirmFromUser) {
    if (Key.size() > kMaxItemLength) return false;
    const QString key = Lowered(QStringView(Key).trimmed());
    // The first refused form decides for the whole key, so at most one question is asked, and it
    // shows the key itself instead of the form that failed.
    for (const QString& form : KeyForms(key))
        if (!CanRegDataBeRemoved(form, true)) return CanConfirmFromUser && ShowConfirmation(key, QString());
    return true;
}

bool TSafetyNet::CanRegEntryBeRemoved(const QString& Key, const QString& Entry, bool CanConfirmFromUser) {
    if (Key.size() > kMaxItemLength || Entry.size() > kMaxItemLength) return false;
    const QString key = Lowered(QStringView(Key).trimmed());
    QString entry = Lowered(QStringView(Entry).trimmed());
    // The name "@" stands for the default value. It also keeps the entry from being empty, which
    // for ShowConfirmation means the whole key: a remembered Yes would then cover everything below
    // it.
    if (entry.isEmpty()) entry = QStringLiteral("@");
    for (const QString& form : KeyForms(key))
        if (!CanRegDataBeRemoved(form, false) || IsSystemValue(form, entry))
            return CanConfirmFromUser && ShowConfirmation(key, entry);
    return true;
}

// --- Questions ----------------------------------------------------------------

namespace {

// The question text crosses threads as copies of its own, never as a shared
// Qt string, so no thread drops the last reference to text another still reads.
QString OwnCopy(const QString& Text) {
    return QString(Text.constData(), Text.size());
}

}  // namespace

QString TSafetyNet::ConfirmationString() const {
    std::lock_guard<std::mutex> lock(FLock);
    return OwnCopy(FConfirmationString);
}

void TSafetyNet::SetConfirmationString(const QString& Value) {
    // Copied before the lock is taken, so the lock is held for the assignment alone.
    const QString text = OwnCopy(Value);
    std::lock_guard<std::mutex> lock(FLock);
    FConfirmationString = text;
}

// A No answers the same key, its parent, its children and its siblings; a
// Yes only the same item, or anything at or below a key approved as a whole.
bool TSafetyNet::Remembered(const QString& Key, const QString& Entry, bool& Yes) const {
    // The caller must hold FLock. Answers are tried in the order they were given and the first
    // that fits wins, so an earlier No outweighs a later Yes.
    for (const TAnswer& cached : FConfirmationCache) {
        bool answers;
        // Cancel counts as No here. For the same key it answers whatever the entry is.
        if (cached.Answer != IDYES) {
            answers = StringCompareEx(Key, cached.Key);
            // After a No for "software\foo\a", the keys "software\foo", "software\foo\a\b" and
            // "software\foo\b" are answered too, but "software\foo\a\b\c" is not. For a single
            // value the relatives do not count.
            if (!answers && Entry.isEmpty()) {
                const QString parent = UpOneDir(Key);
                const QString cachedParent = UpOneDir(cached.Key);
                answers = StringCompareEx(parent, cached.Key) || StringCompareEx(Key, cachedParent) ||
                          StringCompareEx(parent, cachedParent);
            }
        } else if (cached.Entry.isEmpty()) {
            // A Yes for a whole key covers its values as well, since Entry is not looked at.
            answers = IsAtOrBelow(Key, cached.Key);
        } else {
            answers = !Entry.isEmpty() && StringCompareEx(Key, cached.Key) &&
                      Entry.trimmed().compare(cached.Entry.trimmed(), Qt::CaseInsensitive) == 0;
        }
        if (answers) {
            Yes = cached.Answer == IDYES;
            return true;
        }
    }
    return false;
}

bool TSafetyNet::ShowConfirmation(const QString& Key, const QString& Entry) {
    QString question;
    {
        // The lock covers the lookup and the copy of the text, and is released before the box
        // opens; otherwise other threads would wait for the user's answer.
        std::lock_guard<std::mutex> lock(FLock);
        bool yes = false;
        if (Remembered(Key, Entry, yes)) return yes;
        question = OwnCopy(FConfirmationString);
    }
    // The box is modal and belongs to the main thread; elsewhere nothing is approved.
    if (!IsMainThread()) return false;
    const QString item = Entry.isEmpty() ? Key : Key + QStringLiteral(" : ") + Entry;
    const qsizetype at = question.indexOf(QLatin1String("{1}"));
    // Replaced by position, so a "{1}" inside the item's own name is left as it is.
    if (at >= 0) question.replace(at, 3, item);
    const int answer = MessageBoxW(0, question, ApplicationTitle(), MB_YESNOCANCEL | MB_ICONINFORMATION);
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Whatever the answer was it is stored, so Cancel too keeps the same question from coming
        // up again.
        FConfirmationCache.push_back({Key, Entry, answer});
    }
    return answer == IDYES;
}
