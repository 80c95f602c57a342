/*
 * Finds the program that opens a document by following its extension through the classes root of
 * the registry. FindExecutableW first makes sure the file exists, then reads the extension's class
 * and that class's open command with DefaultText. ProgramOfCommand cuts the program out of the
 * command line.
 */
#include "platform/find_executable.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry_api.h"

namespace {

// The text of a key's default value, expanded when it is REG_EXPAND_SZ; empty
// when the key or the value is missing or is not text.
QString DefaultText(const QString& SubKey) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, SubKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return QString();
    DWORD type = 0, size = 0;
    QString text;
    // The first query asks only for type and size. Empty values and those of 64 KiB or more count
    // as having no text, which bounds the buffer.
    if (RegQueryValueExW(key, QString(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && size < 65536) {
        QByteArray data(int(size), '\0');
        if (RegQueryValueExW(key, QString(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            text =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), qsizetype(size / 2));
            // Registry text usually counts its terminator in the size, so it is cut at the first
            // null character.
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0) text.truncate(nul);
        }
    }
    RegCloseKey(key);
    if (type == REG_EXPAND_SZ && text.contains(u'%')) {
        QString expanded;
        // If the expansion fails, the unexpanded text is kept.
        if (ExpandEnvironmentStringsW(text, &expanded, 32767) > 0) text = expanded;
    }
    return text.trimmed();
}

// The program of a command line: the quoted first part, else the text up to
// the first space that follows a name with an extension, else the first word.
QString ProgramOfCommand(const QString& Command) {
    if (Command.startsWith(u'"')) {
        const qsizetype end = Command.indexOf(u'"', 1);
        return end < 0 ? Command.mid(1) : Command.mid(1, end - 1);
    }
    qsizetype from = 0;
    while (true) {
        const qsizetype space = Command.indexOf(u' ', from);
        if (space < 0) return Command;
        const QString head = Command.left(space);
        const qsizetype dot = head.lastIndexOf(u'.'), slash = head.lastIndexOf(u'\\');
        // The dot must lie in the last path part. For C:\Program Files\App\app.exe %1, the text
        // before the first space has no dot, so the search goes on and stops after app.exe.
        if (dot > slash) return head;
        from = space + 1;
    }
}

bool IsProgramExtension(const QString& Ext) {
    for (const char* e : {".exe", ".com", ".bat", ".cmd", ".pif"})
        if (Ext.compare(QLatin1String(e), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

HINSTANCE FindExecutableW(const QString& lpFile, const QString& lpDirectory, QString* lpResult) {
    // Cleared first, so every failure leaves an empty result.
    if (lpResult) lpResult->clear();
    if (lpFile.isEmpty()) return SE_ERR_FNF;
    QString path = lpFile;
    const bool absolute = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
    // Drive paths and network paths starting with two backslashes are used as they are; others are
    // joined to the directory when one is given.
    if (!absolute && !path.startsWith(QLatin1String("\\\\")) && !lpDirectory.isEmpty()) {
        QString dir = lpDirectory;
        if (!dir.endsWith(u'\\')) dir += u'\\';
        path = dir + path;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return SE_ERR_FNF;
    const qsizetype slash = path.lastIndexOf(u'\\'), dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not count: C:\a.b\readme has its last dot before the last
    // backslash and so no extension.
    const QString ext = dot > slash ? path.mid(dot) : QString();
    if (ext.isEmpty()) return SE_ERR_NOASSOC;
    if (IsProgramExtension(ext)) {
        if (lpResult) *lpResult = path;
        return SE_SHELL_SUCCESS;
    }
    const QString cls = DefaultText(ext);
    QString command;
    if (!cls.isEmpty()) command = DefaultText(cls + QLatin1String("\\shell\\open\\command"));
    // The extension's own key is the fallback, both when it names no class and when its class has
    // no open command.
    if (command.isEmpty()) command = DefaultText(ext + QLatin1String("\\shell\\open\\command"));
    if (command.isEmpty()) return SE_ERR_NOASSOC;
    const QString program = ProgramOfCommand(command).trimmed();
    if (program.isEmpty()) return SE_ERR_NOASSOC;
    if (lpResult) *lpResult = program;
    return SE_SHELL_SUCCESS;
}
