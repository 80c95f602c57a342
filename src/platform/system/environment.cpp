/*
 * Builds a machine's environment variables from its registry and answers lookups, changes and
 * expansions on them. Rebuild gathers everything in a local map, where a step can use the
 * variables put in before it, so the order of its steps decides both what %NAME% resolves to and
 * which value wins. The finished map then replaces the shared one under an exclusive lock, and
 * changes made with Set before that are lost. Readers take the same lock shared. Names are folded
 * before they reach the map, so lookups ignore case while the spelling last written is kept beside
 * the value.
 */
#include "platform/environment.h"

#include <mutex>

#include "platform/files_machine_internal.h"
#include "platform/registry_api.h"

namespace {

using TVariables = QMap<QString, QPair<QString, QString>>;

struct TRegText {
    QString Name;
    QString Text;
    // Kept with the text because ApplyTexts handles REG_SZ and REG_EXPAND_SZ in separate passes.
    DWORD Type = REG_NONE;
};

// Registry data is counted in bytes and may lack a terminator, so the text ends at the first null
// or, without one, at the end of the data. The division drops an odd last byte: 7 bytes give 3
// characters.
QString TextOfData(const QByteArray& Data) {
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Data.constData()), Data.size() / 2);
    const int end = int(text.indexOf(QChar(0)));
    return end < 0 ? text : text.left(end);
}

// Asks for the 64-bit view because a 32-bit program's HKLM\Software is otherwise redirected to the
// 32-bit keys, where ProgramFilesDir names the x86 folder. Answers 0 when the key cannot be
// opened, which ReadText takes as "not found". The caller closes the key.
HKEY OpenKey(HKEY Root, const QString& Path) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return 0;
    return key;
}

// Queries twice: first without a buffer for type and size, then for the data. Out is written only
// when both succeed and the type is a string type.
bool ReadText(HKEY Key, const QString& Name, TRegText& Out) {
    DWORD type = 0, size = 0;
    if (!Key || RegQueryValueExW(Key, Name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    QByteArray data(int(size), '\0');
    if (RegQueryValueExW(Key, Name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    // The second query reports the size it delivered, which can be smaller than the first answer.
    data.resize(int(size));
    Out = TRegText{Name, TextOfData(data), type};
    return true;
}

// Every string value of a key, in the key's order.
QList<TRegText> ReadTexts(HKEY Root, const QString& Path) {
    QList<TRegText> texts;
    const HKEY key = OpenKey(Root, Path);
    if (!key) return texts;
    for (DWORD index = 0;; ++index) {
        QString name;
        DWORD type = 0, size = 0;
        // Only the name is used from the enumeration; ReadText fetches type and data itself and
        // turns away values that are not strings. No data buffer is passed, so ERROR_MORE_DATA is
        // as good as success here.
        const LONG result = RegEnumValueW(key, index, &name, nullptr, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) continue;
        TRegText text;
        if (ReadText(key, name, text)) texts.append(text);
    }
    RegCloseKey(key);
    return texts;
}

// A missing key, a missing value and a value of another type all give a null string, which callers
// test with isEmpty to fall back to a default.
QString ReadValue(HKEY Root, const QString& Path, const QString& Name) {
    const HKEY key = OpenKey(Root, Path);
    TRegText text;
    const bool found = ReadText(key, Name, text);
    if (key) RegCloseKey(key);
    return found ? text.Text : QString();
}

// A key's default value has an empty name and is left out. A second Put under the same folded name
// replaces spelling and value together: "Path" followed by "PATH" leaves one entry, spelled
// "PATH".
void Put(TVariables& V, const QString& Name, const QString& Value) {
    if (Name.isEmpty()) return;
    V.insert(FoldName(Name), qMakePair(Name, Value));
}

QString Get(const TVariables& V, const QString& Name) {
    return V.value(FoldName(Name)).second;
}

// Stops at three characters so that a drive root stays a root: "C:\" is unchanged, while
// "D:\Data\" becomes "D:\Data".
QString TrimmedFolder(QString Folder) {
    while (Folder.size() > 3 && Folder.endsWith(u'\\')) Folder.chop(1);
    return Folder;
}

// A user's or the system's variables: the plain strings first, then the expandable ones.
void ApplyTexts(TVariables& V, const QList<TRegText>& Texts, const QString& SystemPath, bool User,
                QString (*Expand)(const TVariables&, const QString&)) {
    for (DWORD pass : {REG_SZ, REG_EXPAND_SZ}) {
        // Expansion reads this snapshot, not V, so expandable values see the plain strings of the
        // first pass but not each other; the result does not depend on their order in the key.
        const TVariables before = V;
        for (const TRegText& text : Texts) {
            if (text.Type != pass) continue;
            QString value = pass == REG_EXPAND_SZ ? Expand(before, text.Text) : text.Text;
            // The user's PATH extends the system's: "C:\windows" and "D:\bin" give
            // "C:\windows;D:\bin". With an empty SystemPath the value stands alone, without a
            // leading semicolon.
            if (User && FoldName(text.Name) == QLatin1String("PATH") && !SystemPath.isEmpty())
                value = SystemPath + u';' + value;
            Put(V, text.Name, value);
        }
    }
}

const QString kCurrentVersion = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
const QString kProfileList = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
const QString kSystemEnvironment =
    QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Environment");
const QString kUserShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");

}  // namespace

// A single pass from left to right; inserted values are not scanned again, so a value that itself
// holds %B% keeps it. It is static and takes no lock, which lets Rebuild use it on its unpublished
// map.
QString TMachineEnvironment::ExpandWith(const TVariables& Variables, const QString& Text) {
    QString out;
    out.reserve(Text.size());
    int i = 0;
    while (i < Text.size()) {
        const int open = int(Text.indexOf(u'%', i));
        if (open < 0) {
            out += QStringView(Text).mid(i);
            break;
        }
        out += QStringView(Text).mid(i, open - i);
        const int close = int(Text.indexOf(u'%', open + 1));
        if (close < 0) {
            out += QStringView(Text).mid(open);
            break;
        }
        const QString name = Text.mid(open + 1, close - open - 1);
        // "%%" has an empty name and counts as not set, so both signs stay in the text.
        auto it = name.isEmpty() ? Variables.end() : Variables.find(FoldName(name));
        if (it != Variables.end())
            out += it->second;
        else
            out += QStringView(Text).mid(open, close - open + 1);
        // The closing sign is used up even when the name is not set: in "5%a%TMP%" with no
        // variable "a", "%a%" is copied and the scan goes on at "TMP%", whose sign then has no
        // partner.
        i = close + 1;
    }
    return out;
}

void TMachineEnvironment::Rebuild(const TEnvironmentBasis& Basis) {
    TVariables v;
    const bool wow64 = Basis.Is64Bit;
    const QString root = Basis.WindowsDir;
    const QString drive = root.left(2);
    // Captures v by reference, so each call sees the variables put in up to that moment. Moving a
    // Put below a step that relies on it leaves its %NAME% unexpanded.
    const auto expand = [&](const QString& Text) { return ExpandWith(v, Text); };
    const auto folder = [&](const QString& Path, const QString& Name, const QString& Default) {
        const QString value = ReadValue(HKEY_LOCAL_MACHINE, Path, Name);
        return TrimmedFolder(expand(value.isEmpty() ? Default : value));
    };

    // Core system variables.
    Put(v, QStringLiteral("SystemRoot"), root);
    Put(v, QStringLiteral("SystemDrive"), drive);
    const QString programData =
        folder(kProfileList, QStringLiteral("ProgramData"), drive + QLatin1String("\\ProgramData"));
    Put(v, QStringLiteral("ALLUSERSPROFILE"), programData);
    Put(v, QStringLiteral("ProgramData"), programData);
    Put(v, QStringLiteral("PUBLIC"),
        folder(kProfileList, QStringLiteral("Public"), drive + QLatin1String("\\Users\\Public")));

    // System variables.
    const QList<TRegText> system = ReadTexts(HKEY_LOCAL_MACHINE, kSystemEnvironment);
    ApplyTexts(v, system, QString(), false, &ExpandWith);
    // Taken now, before the volatile and user variables can replace PATH, because the user's PATH
    // is joined to this value at the end.
    const QString systemPath = Get(v, QStringLiteral("PATH"));
    if (wow64) {
        // The machine's real architecture must be read before the next lines overwrite it with
        // x86, the one a 32-bit program sees.
        const QString arch = Get(v, QStringLiteral("PROCESSOR_ARCHITECTURE"));
        Put(v, QStringLiteral("PROCESSOR_ARCHITEW6432"), arch.isEmpty() ? QStringLiteral("AMD64") : arch);
        Put(v, QStringLiteral("PROCESSOR_ARCHITECTURE"), QStringLiteral("x86"));
    }

    // Core user variables.
    const QString programFiles =
        folder(kCurrentVersion, QStringLiteral("ProgramFilesDir"), drive + QLatin1String("\\Program Files"));
    const QString commonFiles = folder(kCurrentVersion, QStringLiteral("CommonFilesDir"),
                                       programFiles + QLatin1String("\\Common Files"));
    if (wow64) {
        const QString x86 = folder(kCurrentVersion, QStringLiteral("ProgramFilesDir (x86)"),
                                   drive + QLatin1String("\\Program Files (x86)"));
        const QString commonX86 = folder(kCurrentVersion, QStringLiteral("CommonFilesDir (x86)"),
                                         x86 + QLatin1String("\\Common Files"));
        // Both names give the x86 folder; ProgramW6432 below is how a 32-bit program finds the
        // 64-bit one.
        Put(v, QStringLiteral("ProgramFiles"), x86);
        Put(v, QStringLiteral("ProgramFiles(x86)"), x86);
        Put(v, QStringLiteral("ProgramW6432"),
            folder(kCurrentVersion, QStringLiteral("ProgramW6432Dir"), programFiles));
        Put(v, QStringLiteral("CommonProgramFiles"), commonX86);
        Put(v, QStringLiteral("CommonProgramFiles(x86)"), commonX86);
        Put(v, QStringLiteral("CommonProgramW6432"),
            folder(kCurrentVersion, QStringLiteral("CommonW6432Dir"), commonFiles));
    } else {
        Put(v, QStringLiteral("ProgramFiles"), programFiles);
        Put(v, QStringLiteral("CommonProgramFiles"), commonFiles);
    }
    QString computer = ReadValue(
        HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
        QStringLiteral("ComputerName"));
    if (computer.isEmpty()) computer = QStringLiteral("PC");
    Put(v, QStringLiteral("COMPUTERNAME"), computer);
    const QString user = Basis.UserName;
    const QString profiles =
        folder(kProfileList, QStringLiteral("ProfilesDirectory"), drive + QLatin1String("\\Users"));
    const QString profile = folder(kProfileList + u'\\' + Basis.UserSid, QStringLiteral("ProfileImagePath"),
                                   profiles + u'\\' + user);
    // Has to be set before the shell folders are read, since their values commonly start with
    // %USERPROFILE%.
    Put(v, QStringLiteral("USERPROFILE"), profile);
    Put(v, QStringLiteral("HOMEDRIVE"), profile.left(2));
    Put(v, QStringLiteral("HOMEPATH"), profile.size() > 2 ? profile.mid(2) : QStringLiteral("\\"));
    const auto shellFolder = [&](const QString& Name, const QString& Default) {
        const QString value = ReadValue(HKEY_CURRENT_USER, kUserShellFolders, Name);
        return TrimmedFolder(expand(value.isEmpty() ? Default : value));
    };
    Put(v, QStringLiteral("APPDATA"),
        shellFolder(QStringLiteral("AppData"), profile + QLatin1String("\\AppData\\Roaming")));
    Put(v, QStringLiteral("LOCALAPPDATA"),
        shellFolder(QStringLiteral("Local AppData"), profile + QLatin1String("\\AppData\\Local")));
    const QList<TRegText> volatileTexts =
        ReadTexts(HKEY_CURRENT_USER, QStringLiteral("Volatile Environment"));
    // Not treated as user variables, so a PATH found here replaces the value instead of being
    // appended.
    ApplyTexts(v, volatileTexts, QString(), false, &ExpandWith);

    // User variables, then the account's names.
    ApplyTexts(v, ReadTexts(HKEY_CURRENT_USER, QStringLiteral("Environment")), systemPath, true, &ExpandWith);
    // Put in last so that a variable of the same name in the user's key cannot override the
    // account's names.
    Put(v, QStringLiteral("USERDOMAIN"), computer);
    Put(v, QStringLiteral("USERNAME"), user);

    // The registry is read without the lock; readers see either the whole old set or the whole new
    // one.
    std::unique_lock<std::shared_mutex> guard(FLock);
    FVariables = v;
}

QString TMachineEnvironment::Value(const QString& Name, bool* Found) const {
    std::shared_lock<std::shared_mutex> guard(FLock);
    auto it = FVariables.find(FoldName(Name));
    if (Found) *Found = it != FVariables.end();
    return it != FVariables.end() ? it->second : QString();
}

void TMachineEnvironment::Set(const QString& Name, const QString& Value) {
    std::unique_lock<std::shared_mutex> guard(FLock);
    // Null and empty differ: a null value removes the variable, an empty one keeps it set with no
    // text.
    if (Value.isNull())
        FVariables.remove(FoldName(Name));
    else
        FVariables.insert(FoldName(Name), qMakePair(Name, Value));
}

QString TMachineEnvironment::Expand(const QString& Text) const {
    std::shared_lock<std::shared_mutex> guard(FLock);
    return ExpandWith(FVariables, Text);
}

// The order comes from the map's folded keys, while each line shows the name as it was last
// spelled.
QStringList TMachineEnvironment::Strings() const {
    std::shared_lock<std::shared_mutex> guard(FLock);
    QStringList strings;
    for (auto it = FVariables.begin(); it != FVariables.end(); ++it)
        strings.append(it->first + u'=' + it->second);
    return strings;
}
