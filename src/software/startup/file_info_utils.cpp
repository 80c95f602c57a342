/*
 * Cuts a start-up command down to the file it starts and reads facts off files on disk: link
 * targets, sizes, version strings, long names. No state is kept between calls, so their order is
 * free. The cutting is text work alone and never looks at the disk, so its result may name a file
 * that does not exist. The disk readers report failure through an empty text, an empty list, a
 * size of 0 or, for long names, the input itself.
 */
#include "software/file_info_utils.h"

#include <QByteArray>
#include <climits>

#include "foundation/file_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/shell_link.h"
#include "platform/version_resource.h"

namespace {

// The order must follow TFileInfo, whose number is the index GetFileInfos uses: FIFileDescription
// is 1 and picks "filedescription".
const char* const kItemNames[] = {"companyname",  "filedescription", "fileversion",
                                  "internalname", "legalcopyright",  "originalfilename",
                                  "productname",  "productversion",  "specialbuild"};

// Position just after the first occurrence of What (case ignored), or -1.
qsizetype After(const QString& Text, QLatin1String What, qsizetype From = 0) {
    const qsizetype at = Text.indexOf(What, From, Qt::CaseInsensitive);
    return at < 0 ? -1 : at + What.size();
}

// The library a rundll32 or regsvr32 command loads; Rest is the text after the program's name.
QString LoadedLibrary(const QString& Rest) {
    QString rest = Rest;
    // Each pass drops one switch: "/s /i:x foo.dll" becomes "/i:x foo.dll", then "foo.dll". A
    // switch with nothing after it leaves an empty text, which ends the loop.
    for (;;) {
        rest = rest.trimmed();
        // regsvr32's switches (/s, /u, /n, /i:...) come before the library.
        if (rest.size() >= 2 && (rest[0] == u'/' || rest[0] == u'-') && rest[1] != u'\\') {
            const qsizetype space = rest.indexOf(u' ');
            rest = space < 0 ? QString() : rest.mid(space + 1);
            continue;
        }
        break;
    }
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        return close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
    }
    // Tried before the comma and the space, so that a path with blanks survives: "C:\My
    // App\a.dll,Start" gives "C:\My App\a.dll". Without ".dll" the first comma or space ends the
    // name, so "desk.cpl,Run" gives "desk.cpl".
    const qsizetype dll = After(rest, QLatin1String(".dll"));
    if (dll > 0) return rest.left(dll);
    qsizetype end = rest.size();
    for (const QChar stop : {QChar(u','), QChar(u' ')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    return rest.left(end);
}

}  // namespace

QString TFileInfoUtils::ResolveLink(const QString& LinkName) {
    if (!SafeFileExists(LinkName)) return QString();
    TShellLink link;
    if (link.Load(LinkName) != S_OK) return QString();
    QString target;
    if (link.GetPath(&target, 1024) != S_OK) return QString();
    // The cut comes before the trim, because blanks in front of the NUL are at the end only once
    // it is gone.
    const qsizetype nul = target.indexOf(QChar(0));
    if (nul >= 0) target.truncate(nul);
    return target.trimmed();
}

int TFileInfoUtils::FileSize(const QString& FileName) {
    // One look at the entry, and past WOW64 redirection when the file is only there.
    WIN32_FILE_ATTRIBUTE_DATA data;
    bool read = GetFileAttributesExW(FileName, GetFileExInfoStandard, &data);
    if (!read && Is64bitWindows()) {
        TWow64FsRedirectionOff off;
        read = off.Switched() && GetFileAttributesExW(FileName, GetFileExInfoStandard, &data);
    }
    if (!read || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // A size too large for an int is capped, not wrapped: a high part of 1 with a low part of 0 is
    // 4294967296 and comes back as 2147483647.
    const quint64 size = (quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return size > quint64(INT_MAX) ? INT_MAX : int(size);
}

void TFileInfoUtils::FileList(const QString& APath, QStringList& AStrings) {
    AStrings.clear();
    // An empty path would become the pattern "\*" below and list the root of the current drive.
    if (APath.isEmpty()) return;
    QString folder = APath;
    if (!folder.endsWith(u'\\')) folder += u'\\';
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(folder + u'*', &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        AStrings << QString(data.cFileName);
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

QString TFileInfoUtils::GetFileInfo(const QString& FileName, TFileInfo InfoType) {
    return GetFileInfos(FileName, {InfoType}).value(0);
}

QStringList TFileInfoUtils::GetFileInfos(const QString& FileName,
                                         std::initializer_list<TFileInfo> InfoTypes) {
    // One empty text per item asked, so that the early returns still give a list whose positions
    // match InfoTypes.
    QStringList items;
    for (std::size_t i = 0; i < InfoTypes.size(); ++i) items << QString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(FileName, &handle);
    if (size == 0) return items;
    QByteArray block(int(size), '\0');
    if (!GetFileVersionInfoW(FileName, handle, size, block.data())) return items;
    const void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.constData(), QStringLiteral("\\VarFileInfo\\Translation"), &translation,
                        &length) ||
        !translation || length < 4)
        return items;
    // Two little-endian words, language first: the bytes 09 04 B0 04 give 0409 and 04b0, hence the
    // table "\StringFileInfo\040904b0\". The padding to four digits matters, as the name is looked
    // up as text.
    const auto* pair = static_cast<const quint8*>(translation);
    const quint16 language = quint16(pair[0] | (pair[1] << 8));
    const quint16 codePage = quint16(pair[2] | (pair[3] << 8));
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(language, 4, 16, QChar(u'0'))
                              .arg(codePage, 4, 16, QChar(u'0'));
    int i = 0;
    for (const TFileInfo type : InfoTypes)
        items[i++] = VerQueryString(block.constData(), table + QLatin1String(kItemNames[int(type)]));
    return items;
}

QString TFileInfoUtils::GetLongFilename(const QString& shortname) {
    QString full;
    const DWORD length = GetFullPathNameW(shortname, 32768, &full);
    if (length == 0 || length >= 32768) return shortname;
    QString longForm;
    if (GetLongPathNameW(full, &longForm, 32768) > 0 && !longForm.isEmpty()) return longForm;
    // The existing part made long, the missing rest kept as written.
    QString head = full, tail;
    // Each pass moves one component from head to tail until head exists. For
    // "C:\Progra~1\none\x.exe" the tail grows to "\none\x.exe", then "C:\Progra~1" is found and
    // its long form gets that tail. A backslash at index 2 or lower is the drive's own, so nothing
    // is left to try.
    while (true) {
        const qsizetype slash = head.lastIndexOf(u'\\');
        if (slash <= 2) return shortname;
        tail = head.mid(slash) + tail;
        head.truncate(slash);
        if (GetLongPathNameW(head, &longForm, 32768) > 0 && !longForm.isEmpty()) return longForm + tail;
    }
}

QString TFileInfoUtils::ExtractFilePathAndName(const QString& AString) {
    const QString text = AString.trimmed();
    const bool quoted = text.startsWith(u'"');
    const QString unquoted = quoted ? text.mid(1) : text;
    // rundll32 or regsvr32 as the program started: the library it loads. The
    // program is the quoted path, else the text up to its first ".exe", else its first word.
    qsizetype programEnd = -1;
    if (quoted) {
        programEnd = unquoted.indexOf(u'"');
    } else {
        programEnd = After(unquoted, QLatin1String(".exe"));
        if (programEnd < 0) programEnd = unquoted.indexOf(u' ');
    }
    const QString program = programEnd < 0 ? unquoted : unquoted.left(programEnd);
    QString programName = program.mid(program.lastIndexOf(u'\\') + 1);
    if (programName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) programName.chop(4);
    for (QLatin1String host : {QLatin1String("rundll32"), QLatin1String("regsvr32")}) {
        if (programName.compare(host, Qt::CaseInsensitive) != 0) continue;
        // programEnd stands on the closing quote or just after the program's name, hence the + 1.
        // When no library follows, as in a bare "rundll32.exe", the general cut below applies and
        // the host itself is the result.
        const QString library = LoadedLibrary(programEnd < 0 ? QString() : unquoted.mid(programEnd + 1));
        if (!library.isEmpty()) return library;
    }
    if (quoted) {
        const qsizetype close = unquoted.indexOf(u'"');
        return close < 0 ? unquoted : unquoted.left(close);
    }
    const qsizetype exe = After(text, QLatin1String(".exe"));
    const qsizetype dll = After(text, QLatin1String(".dll"));
    // The earlier ending wins: in "host.dll,Run tool.exe" dll is 8 and exe is 21, so the result is
    // "host.dll".
    qsizetype cut = exe;
    if (cut < 0 || (dll >= 0 && dll < cut)) cut = dll;
    return cut < 0 ? text : text.left(cut);
}

QString TFileInfoUtils::ExtractParameters(const QString& KeyValue) {
    const qsizetype slash = KeyValue.lastIndexOf(u'\\');
    const qsizetype from = slash < 0 ? 0 : slash;
    // The leftmost of the two switch forms decides, so "C:\t\a.exe /q -s" is cut before "/q",
    // although " -" is searched first.
    qsizetype cut = -1;
    for (QLatin1String sw : {QLatin1String(" -"), QLatin1String(" /")}) {
        const qsizetype at = KeyValue.indexOf(sw, from);
        if (at >= 0 && (cut < 0 || at < cut)) cut = at;
    }
    return cut < 0 ? KeyValue : KeyValue.left(cut);
}
