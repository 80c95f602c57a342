#include "platform/command_line.h"

#include "platform/win_file_types.h"

namespace {

// Windows keeps the name of the program file it looks for in a buffer of
// MAX_PATH characters: a longer name is never found, so a command line's
// candidates end where they grow past it.
constexpr qsizetype kLongestName = MAX_PATH - 1;

bool IsBlank(QChar C) {
    return C == u' ' || C == u'\t';
}

bool HasFolderPart(const QString& Name) {
    return Name.contains(u'\\') || Name.contains(u'/') || (Name.size() >= 2 && Name[1] == u':');
}

// Characters no Windows file name may hold; a colon only as a drive's.
bool ValidName(const QString& Name) {
    if (Name.trimmed().isEmpty()) return false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const QChar c = Name[i];
        if (c.unicode() < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return false;
        if (c == u':' && i != 1) return false;
    }
    return true;
}

// ".exe" for a name whose last part has no extension; a trailing period says "no extension".
QString WithDefaultExtension(const QString& Name) {
    const qsizetype slash = std::max(Name.lastIndexOf(u'\\'), Name.lastIndexOf(u'/'));
    const QString last = Name.mid(slash + 1);
    if (last.endsWith(u'.')) return Name.left(Name.size() - 1);
    if (last.contains(u'.')) return Name;
    return Name + QStringLiteral(".exe");
}

QString InFolder(const QString& Folder, const QString& Name) {
    if (Folder.isEmpty()) return QString();
    return Folder.endsWith(u'\\') ? Folder + Name : Folder + u'\\' + Name;
}

// One name: a file found (error 0), or why not.
DWORD LookAt(const QString& Path, const TPathProbe& Probe) {
    DWORD error = ERROR_SUCCESS;
    const DWORD attributes = Probe(Path, error);
    if (attributes == INVALID_FILE_ATTRIBUTES) return error == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : error;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// A name of the command line, with the default extension and, for a bare
// name, the search: the path found, or the error.
DWORD Find(const QString& Name, bool AddExtension, bool SearchFolders, const TModuleSearch& Search,
           const TPathProbe& Probe, QString& Found, bool* Native = nullptr) {
    if (Name.size() > kLongestName) return ERROR_FILENAME_EXCED_RANGE;
    if (!ValidName(Name)) return ERROR_INVALID_NAME;
    const QString name = AddExtension ? WithDefaultExtension(Name) : Name;
    if (name.size() > kLongestName) return ERROR_FILENAME_EXCED_RANGE;
    if (!SearchFolders || HasFolderPart(name)) {
        const DWORD error = LookAt(name, Probe);
        if (error == ERROR_SUCCESS) Found = name;
        return error;
    }
    for (const QString& folder : Search.Folders()) {
        const QString path = InFolder(folder, name);
        if (!path.isEmpty() && LookAt(path, Probe) == ERROR_SUCCESS) {
            Found = path;
            if (Native) *Native = folder == Search.NativeSystemFolder;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace

QStringList TModuleSearch::Folders() const {
    QStringList folders{ProgramFolder, CurrentFolder, SystemFolder, NativeSystemFolder, WindowsFolder};
    folders << PathFolders;
    folders.removeAll(QString());
    return folders;
}

void SplitFirstToken(const QString& CommandLine, QString& Token, QString& Rest, bool& Quoted) {
    qsizetype at = 0;
    while (at < CommandLine.size() && IsBlank(CommandLine[at])) ++at;
    Quoted = at < CommandLine.size() && CommandLine[at] == u'"';
    if (Quoted) {
        const qsizetype close = CommandLine.indexOf(u'"', at + 1);
        Token = CommandLine.mid(at + 1, close < 0 ? -1 : close - at - 1);
        Rest = close < 0 ? QString() : CommandLine.mid(close + 1);
    } else {
        qsizetype end = at;
        while (end < CommandLine.size() && !IsBlank(CommandLine[end])) ++end;
        Token = CommandLine.mid(at, end - at);
        Rest = CommandLine.mid(end);
    }
    qsizetype skip = 0;
    while (skip < Rest.size() && IsBlank(Rest[skip])) ++skip;
    Rest = Rest.mid(skip);
}

TModuleChoice ChooseModule(const QString& ApplicationName, const QString& CommandLine,
                           const TModuleSearch& Search, const TPathProbe& Probe) {
    TModuleChoice choice;
    // Windows refuses a longer command line before it looks at anything.
    if (CommandLine.size() > kLongestCommandLine || ApplicationName.size() > kLongestCommandLine) {
        choice.Error = ERROR_FILENAME_EXCED_RANGE;
        return choice;
    }
    if (!ApplicationName.isEmpty()) {
        // Taken as one file name, blanks and all; only the current folder completes it.
        choice.Error = Find(ApplicationName, false, false, Search, Probe, choice.Path);
        if (!CommandLine.isEmpty()) {
            QString token;
            bool quoted = false;
            SplitFirstToken(CommandLine, token, choice.Arguments, quoted);
        }
        return choice;
    }
    if (CommandLine.trimmed().isEmpty()) {
        choice.Error = ERROR_INVALID_PARAMETER;
        return choice;
    }
    QString token, rest;
    bool quoted = false;
    SplitFirstToken(CommandLine, token, rest, quoted);
    if (quoted) {
        choice.Error = Find(token, true, true, Search, Probe, choice.Path, &choice.InNativeSystemFolder);
        choice.Arguments = rest;
        return choice;
    }
    // Unquoted: each blank in turn ends the name, up to the whole line; one
    // pass over the line, which ends once a candidate is longer than any name
    // Windows could find.
    qsizetype start = 0;
    while (start < CommandLine.size() && CommandLine[start].isSpace()) ++start;
    qsizetype stop = CommandLine.size();
    while (stop > start && CommandLine[stop - 1].isSpace()) --stop;
    const QStringView line = QStringView(CommandLine).mid(start, stop - start);
    DWORD kept = ERROR_PATH_NOT_FOUND;
    bool lookedAt = false;
    qsizetype blank = 0;
    while (true) {
        while (blank < line.size() && !IsBlank(line[blank])) ++blank;
        if (blank > kLongestName) break;
        lookedAt = true;
        const DWORD error = Find(line.left(blank).toString(), true, true, Search, Probe, choice.Path,
                                 &choice.InNativeSystemFolder);
        if (error == ERROR_SUCCESS) {
            qsizetype skip = blank;
            while (skip < line.size() && IsBlank(line[skip])) ++skip;
            choice.Arguments = line.mid(skip).toString();
            choice.Error = ERROR_SUCCESS;
            return choice;
        }
        // The longest candidate whose folder was there says why nothing ran.
        if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILENAME_EXCED_RANGE) kept = error;
        if (blank >= line.size()) break;
        while (blank < line.size() && IsBlank(line[blank])) ++blank;
        if (blank >= line.size()) break;
    }
    if (!lookedAt) kept = ERROR_FILENAME_EXCED_RANGE;
    choice.Path.clear();
    choice.InNativeSystemFolder = false;
    choice.Error = kept;
    return choice;
}
