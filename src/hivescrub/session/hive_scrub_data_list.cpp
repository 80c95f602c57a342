/*
 * Cuts a registry key down to the part that names the software, by a fixed order of text edits:
 * backslashes, user name, common parts, edges.
 */
#include "hivescrub/hive_scrub_data_list.h"

namespace {

// Tried in this order: a longer part before the parts it begins with.
const char* const kCommonParts[] = {
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache",
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management",
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts",
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls",
    "\\Software\\Microsoft\\Windows\\Help",
    "\\Software\\Microsoft\\Windows\\CurrentVersion",
    "\\Software\\Microsoft\\Windows",
    "\\Software\\Microsoft",
    "\\Software",
};

}  // namespace

QString RemoveCommonKeyPart(const QString& Key) {
    QString result = Key;
    // One pass over four backslashes still leaves two, so it repeats until no pair is left.
    while (result.contains(QStringLiteral("\\\\")))
        result.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    const QString users = QStringLiteral("HKEY_USERS\\");
    const qsizetype at = result.indexOf(users, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        result.remove(at, users.size());
        const qsizetype slash = result.indexOf(u'\\');
        if (slash >= 0) result.remove(0, slash);  // the user's key name; its backslash stays
    }
    // The loop goes on after a match, but on the shortened text:
    // HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Foo becomes \Foo at
    // the Uninstall part, and the shorter parts then find nothing. Trying \Software first would
    // leave \Microsoft\Windows and the rest in front.
    for (const char* part : kCommonParts) {
        const QString text = QLatin1String(part);
        const qsizetype found = result.indexOf(text, 0, Qt::CaseInsensitive);
        if (found >= 0) result.remove(0, found + text.size());
    }
    if (result.startsWith(u'\\')) result.remove(0, 1);
    return result.trimmed();
}
