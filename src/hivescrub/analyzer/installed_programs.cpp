/*
 * Builds a list of installed programs from the Uninstall registry keys and decides whether a
 * software key belongs to one of them. Read fills FPrograms, keeping an entry only when a folder
 * or file it names still exists. OwnsSoftwareKey splits a key into at most two names and compares
 * them, ignoring case, with each program's name, publisher and folder. Until Read or Assign has
 * filled the list, it answers false.
 */
#include "hivescrub/installed_programs.h"

#include <algorithm>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"

namespace {

constexpr int kCallerId = 103;

constexpr QStringView kUninstallLists[] = {
    u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    u"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};

constexpr QStringView kRoots[] = {u"hkey_local_machine\\", u"hklm\\", u"hkey_current_user\\", u"hkcu\\"};

// A name too short or too common to tell one program from another.
bool TellsNothing(QStringView Name) {
    if (Name.size() < 3) return true;
    // The words are compared whole, so "Setup" is rejected but "Setup Helper" still counts as a
    // name.
    for (QStringView word : {u"Microsoft", u"Windows", u"Classes", u"Software", u"Wow6432Node", u"Policies",
                             u"Program", u"Programs", u"Setup", u"Installer", u"Uninstall", u"Common Files"})
        if (Name.compare(word, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Moves Text past Part and any further backslashes, so doubled separators do no harm. Without a
// match Text stays as it was, so a caller can try an optional part and ignore the result.
bool SkipPart(QStringView& Text, QStringView Part) {
    if (!Text.startsWith(Part, Qt::CaseInsensitive)) return false;
    Text = Text.mid(Part.size());
    while (Text.startsWith(u'\\')) Text = Text.mid(1);
    return true;
}

// The file a command or an icon line names: the quoted part, else the text
// before ".exe" and that extension, else the text before a comma.
QString NamedFile(QString Line) {
    Line = Line.trimmed();
    if (Line.startsWith(u'"')) {
        const qsizetype close = Line.indexOf(u'"', 1);
        return close > 1 ? Line.mid(1, close - 1) : QString();
    }
    const qsizetype exe = Line.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    if (exe > 0) return Line.left(exe + 4);
    const qsizetype comma = Line.indexOf(u',');
    return (comma > 0 ? Line.left(comma) : Line).trimmed();
}

QString FolderName(QString Path) {
    Path = Path.trimmed();
    if (Path.startsWith(u'"') && Path.endsWith(u'"') && Path.size() > 1) Path = Path.mid(1, Path.size() - 2);
    while (Path.endsWith(u'\\') || Path.endsWith(u'/')) Path.chop(1);
    const qsizetype slash = std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'));
    // A drive root has no name of its own: "C:\" has become "C:" by now and gives an empty string.
    if (slash < 0 || Path.endsWith(u':')) return QString();
    return Path.mid(slash + 1);
}

}  // namespace

void TInstalledPrograms::Read() {
    FPrograms.clear();
    for (QStringView list : kUninstallLists) {
        const QString listKey = list.toString();
        TFastRegistry registry(true, kCallerId, true, true);
        if (!registry.OpenKey(listKey)) continue;
        TFastStringList entries;
        registry.GetKeyNames(entries);
        for (int i = 0; i < entries.Count(); ++i) {
            TFastRegistry entry(true, kCallerId, true, true);
            if (!entry.OpenKey(listKey + u'\\' + entries[i])) continue;
            TListedProgram program;
            program.Name = entry.ReadStringEx(QStringLiteral("DisplayName")).trimmed();
            if (program.Name.isEmpty()) continue;
            program.Publisher = entry.ReadStringEx(QStringLiteral("Publisher")).trimmed();
            const QString location = entry.ReadStringEx(QStringLiteral("InstallLocation")).trimmed();
            const QString uninstaller = NamedFile(entry.ReadStringEx(QStringLiteral("UninstallString")));
            const QString icon = NamedFile(entry.ReadStringEx(QStringLiteral("DisplayIcon")));
            bool there = false;
            // A location that is a drive root gives no folder name and does not count, since the
            // root exists with or without the program.
            if (!location.isEmpty() && FolderName(location).size() > 0 && SafeDirectoryExists(location)) {
                there = true;
                program.Folder = FolderName(location);
            }
            for (const QString& file : {uninstaller, icon}) {
                // Without a usable folder, the uninstaller is tried before the icon and the first
                // that exists settles it. A bare name such as MsiExec.exe has no backslash and is
                // passed over.
                if (there || file.size() < 4 || !file.contains(u'\\') || !SafeFileExists(file)) continue;
                there = true;
                program.Folder = FolderName(ExtractFilePath(file));
            }
            if (there) FPrograms.push_back(std::move(program));
        }
    }
}

QStringList TInstalledPrograms::SoftwareKeyNames(QStringView Key) {
    Key = Key.trimmed();
    for (QStringView root : kRoots) {
        QStringView rest = Key;
        if (!SkipPart(rest, root)) continue;
        // HKLM\Software\Wow6432Node\Acme\Editor\Recent ends as Acme and Editor; HKLM\Software
        // alone lacks the backslash after "software" and gives nothing.
        if (!SkipPart(rest, u"software\\")) return {};
        SkipPart(rest, u"wow6432node\\");
        QStringList names;
        for (QStringView part : rest.split(u'\\', Qt::SkipEmptyParts)) {
            if (names.size() == 2) break;
            names << part.trimmed().toString();
        }
        return names;
    }
    return {};
}

bool TInstalledPrograms::SameProgramName(QStringView Name, QStringView Program) {
    Name = Name.trimmed();
    Program = Program.trimmed();
    if (Name.isEmpty() || Program.isEmpty()) return false;
    if (Name.compare(Program, Qt::CaseInsensitive) == 0) return true;
    // The length test comes first to keep Program[Name.size()] in range. For "Acme Editor" and
    // "Acme Editor 3.1", index 11 is the blank and "3.1" is left to judge.
    if (Program.size() <= Name.size() + 1 || !Program.startsWith(Name, Qt::CaseInsensitive) ||
        Program[Name.size()] != u' ')
        return false;
    // What may follow the name: a version ("3.1", "v2", "(64-bit)", "x64"),
    // an edition or a year.
    const QStringView rest = Program.mid(Name.size() + 1).trimmed();
    if (rest.isEmpty()) return true;
    const QChar first = rest[0];
    if (first.isDigit() || first == u'(' || first == u'-') return true;
    if ((first == u'v' || first == u'V') && rest.size() > 1 && rest[1].isDigit()) return true;
    // The word must end with the text or before a character that is no letter or digit, so "Pro 2"
    // passes and "Project" does not.
    for (QStringView word : {u"x64", u"x86", u"64-bit", u"32-bit", u"version", u"edition", u"free", u"pro",
                             u"professional", u"home", u"standard", u"portable", u"lite"})
        if (rest.startsWith(word, Qt::CaseInsensitive) &&
            (rest.size() == word.size() || !rest[word.size()].isLetterOrNumber()))
            return true;
    return false;
}

bool TInstalledPrograms::OwnsSoftwareKey(QStringView Key) const {
    const QStringList names = SoftwareKeyNames(Key);
    if (names.isEmpty()) return false;
    const QString& publisher = names[0];
    const QString product = names.size() > 1 ? names[1] : QString();
    for (const TListedProgram& program : FPrograms) {
        // The key's name goes first, because SameProgramName allows a version or edition only
        // after its second argument's name.
        const auto isProgram = [&](const QString& Name) {
            return !TellsNothing(Name) &&
                   (SameProgramName(Name, program.Name) ||
                    (!program.Folder.isEmpty() && Name.compare(program.Folder, Qt::CaseInsensitive) == 0));
        };
        // A publisher match counts only for a key with no product below it; otherwise one
        // installed program would claim the leftover keys of other products by the same publisher.
        const bool byPublisher = !TellsNothing(publisher) && !program.Publisher.isEmpty() &&
                                 (publisher.compare(program.Publisher, Qt::CaseInsensitive) == 0 ||
                                  SameProgramName(publisher, program.Publisher));
        if (product.isEmpty()) {
            // The publisher's own key, or a program keeping its settings
            // directly below "Software".
            if (byPublisher || isProgram(publisher)) return true;
        } else if (isProgram(product) || isProgram(publisher)) {
            // A product of the program's name, or a key below the program's own.
            return true;
        }
    }
    return false;
}
