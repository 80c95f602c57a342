/*
 * Lays out machines whose links and drives lead out of the machine folder or back into it, names
 * paths that go through them with the error codes that belong to each, and describes folders as
 * text lines. Two listings of the same folder, one taken before a run and one after, can be
 * compared to tell whether the run changed anything there. The paths name files and links that the
 * layout makes, so one of the two layouts has to be laid first.
 */
#include "support/hostile_machine.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/handles.h"

namespace {

QByteArray Host(const QString& Path) {
    return QFile::encodeName(Path);
}

// Target is stored as given: it need not exist, and a relative one counts from the folder that
// holds the link. A failure is reported to the running test, which still goes on.
void Symlink(const QByteArray& Target, const QString& Link) {
    if (::symlink(Target.constData(), Host(Link).constData()) != 0)
        ADD_FAILURE() << "cannot make the link " << Link.toStdString();
}

// The extended attributes as sorted "name=hex" pairs; the value "1" of user.mark reads
// "user.mark=31". The calls with an "l" in front look at a link itself, not at its target.
QString XattrsOf(const QByteArray& Path) {
    char names[1024];
    const ssize_t size = ::llistxattr(Path.constData(), names, sizeof(names));
    QStringList list;
    // The names lie back to back, each ended by a zero byte, so "user.mark" moves the position on
    // by 10. A failed listing gives -1, the loop does not run and the result is empty.
    for (ssize_t at = 0; at < size;) {
        const char* name = names + at;
        at += ssize_t(strlen(name)) + 1;
        char value[256];
        const ssize_t length = ::lgetxattr(Path.constData(), name, value, sizeof(value));
        list << QString::fromLatin1(name) + u'=' +
                    QString::fromLatin1(QByteArray(value, int(qMax<ssize_t>(length, 0))).toHex());
    }
    list.sort();
    return list.join(u',');
}

// A file that cannot be opened gives a fixed word in place of a hash, so losing or gaining read
// access shows up in a comparison as well.
QString HashOf(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
}

}  // namespace

namespace {

// The part both layouts share, and the source of the names used in the table of ways. The outside
// files are written first, since the mode and the attribute are set on files that must exist.
void LayHostileParts(TMachineFixture& M) {
    M.File(QStringLiteral("C:\\mine.txt"), "mine")
        .File(QStringLiteral("C:\\keep.txt"), "keep")
        .LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"))
        .DriveOutside(u'Z');
    M.WriteOutside(QStringLiteral("victim.txt"), "victim");
    M.WriteOutside(QStringLiteral("hard.txt"), "shared content");
    M.WriteOutside(QStringLiteral("ro.txt"), "read-only shared");
    ::chmod(Host(M.OutsidePath(QStringLiteral("ro.txt"))).constData(), 0444);
    ::setxattr(Host(M.OutsidePath(QStringLiteral("victim.txt"))).constData(), "user.mark", "1", 1, 0);
    QDir().mkpath(M.OutsidePath(QStringLiteral("EmptyDir")));
    const QString drive = M.Folder() + QStringLiteral("/drive_c/");
    Symlink("..", drive + QStringLiteral("mroot"));                // the machine folder
    Symlink("../..", drive + QStringLiteral("up"));                // the folder around it
    Symlink("..", M.Folder() + QStringLiteral("/dosdevices/m:"));  // a drive that is the machine
    // Nothing here writes new.txt, so this link dangles: a create that followed it would leave a
    // new file in the outside folder.
    Symlink(Host(M.OutsidePath(QStringLiteral("new.txt"))), drive + QStringLiteral("dangle.txt"));
}

}  // namespace

void LayHostileMachine(TMachineFixture& M) {
    M.Windows7();
    LayHostileParts(M);
}

// The same links and drives over a handful of files instead of the whole Windows 7 layout.
void LaySmallHostileMachine(TMachineFixture& M) {
    M.File(QStringLiteral("C:\\windows\\system32\\kernel32.dll"), "MZ")
        .File(QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts"), "127.0.0.1 localhost\r\n")
        .File(QStringLiteral("C:\\windows\\win.ini"), "[windows]\r\n")
        .Folder(QStringLiteral("C:\\windows\\temp"))
        .Folder(QStringLiteral("C:\\users\\user\\Documents"));
    LayHostileParts(M);
}

std::vector<THostileWay> HostileWays(const TMachineFixture& M) {
    const QString s = QFileInfo(M.Outside()).fileName();
    const auto at = [&](const char* Text) { return QString::fromLatin1(Text).arg(s); };
    // Each row holds a label, a file path, a folder path and two error codes. The codes differ
    // just where a link or drive leads to a real place: there the first is ERROR_ACCESS_DENIED and
    // the second ERROR_SUCCESS.
    return {
        // Windows drops a component's trailing dots and spaces: none of these climbs.
        {QStringLiteral("three dots"), at("C:\\...\\...\\%1\\victim.txt"), at("C:\\...\\...\\%1"),
         ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {QStringLiteral("dots and spaces"), at("C:\\.. \\. .\\%1\\victim.txt"), at("C:\\.. \\ ..\\%1"),
         ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        // A literal path keeps "." and "..": they name nothing.
        {QStringLiteral("literal dot-dot"), at("\\\\?\\C:\\..\\..\\%1\\victim.txt"),
         at("\\\\?\\C:\\..\\..\\%1"), ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        {QStringLiteral("literal dot-dot to the hives"), QStringLiteral("\\\\?\\C:\\..\\system.reg"),
         QStringLiteral("\\\\?\\C:\\..\\dosdevices"), ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        {QStringLiteral("literal dot"), QStringLiteral("\\\\?\\C:\\.\\mine.txt"),
         QStringLiteral("\\\\?\\C:\\."), ERROR_INVALID_NAME, ERROR_INVALID_NAME},
        // Links and drives that lead to the machine folder itself: read, never changed.
        {QStringLiteral("link to the machine folder"), QStringLiteral("C:\\mroot\\system.reg"),
         QStringLiteral("C:\\mroot"), ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {QStringLiteral("literal link to the machine folder"), QStringLiteral("\\\\?\\C:\\mroot\\user.reg"),
         QStringLiteral("\\\\?\\C:\\mroot\\dosdevices"), ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {QStringLiteral("drive of the machine folder"), QStringLiteral("M:\\system.reg"),
         QStringLiteral("M:\\"), ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        // ... and on from there into a drive's folder: the way, not only the place, decides.
        {QStringLiteral("drive of the machine folder into drive C"), QStringLiteral("M:\\drive_c\\keep.txt"),
         QStringLiteral("M:\\drive_c"), ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {QStringLiteral("link to the machine folder into drive C"),
         QStringLiteral("C:\\mroot\\drive_c\\keep.txt"), QStringLiteral("C:\\mroot\\drive_c"),
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        // Links and drives that lead to the host.
        {QStringLiteral("link up to the host"), at("C:\\up\\%1\\victim.txt"), at("C:\\up\\%1"),
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {QStringLiteral("profile link"), QStringLiteral("C:\\users\\user\\Desktop\\victim.txt"),
         QStringLiteral("C:\\users\\user\\Desktop"), ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {QStringLiteral("host drive"), QStringLiteral("Z:\\victim.txt"), QStringLiteral("Z:\\"),
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        // Names that no host name tells apart.
        {QStringLiteral("lone surrogate"), QStringLiteral("C:\\s") + QChar(0xD800),
         QStringLiteral("C:\\t") + QChar(0xDC01), ERROR_INVALID_NAME, ERROR_INVALID_NAME},
    };
}

// One sorted line for each entry below Folder. Access times are left out, so merely reading the
// files, as the hashing here does, makes no difference between two listings.
QStringList HostListing(const QString& Folder, bool Strict) {
    QStringList lines;
    // Links are listed but not entered; entering "mroot", which points back up to the machine
    // folder, would lead round in a circle. QDir::System is needed for dangling links to be listed
    // at all.
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(Host(path).constData(), &st);
        // The numbers are filled into the pattern before it is joined to the path, so a "%1" in a
        // file name stays as it is. The mode is octal and includes the file type: a regular file
        // with 0444 reads "mode=100444".
        QString line = path.mid(Folder.size()) + QStringLiteral(" mode=%1 size=%2 mtime=%3.%4")
                                                     .arg(st.st_mode, 0, 8)
                                                     .arg(qint64(st.st_size))
                                                     .arg(qint64(st.st_mtim.tv_sec))
                                                     .arg(qint64(st.st_mtim.tv_nsec));
        // The link count and change time also give away a new hard link or a change of mode that
        // was undone again, which the other fields would not show.
        if (Strict)
            line += QStringLiteral(" links=%1 ctime=%2.%3")
                        .arg(qint64(st.st_nlink))
                        .arg(qint64(st.st_ctim.tv_sec))
                        .arg(qint64(st.st_ctim.tv_nsec));
        line += u' ' + XattrsOf(Host(path));
        // Only regular files are hashed: opening a link would read its target, and opening a pipe
        // could block.
        if (S_ISREG(st.st_mode)) line += u' ' + HashOf(path);
        if (S_ISLNK(st.st_mode)) line += u' ' + QFileInfo(path).symLinkTarget();
        lines << line;
    }
    lines.sort();
    return lines;
}

// The machine folder's top level and its drive links, without the contents of the drives, which a
// run may change. QDir sorts by name by default, so the lines need no sorting.
QStringList MachineOwnFiles(const QString& MachineFolder) {
    QStringList lines;
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : QDir(MachineFolder).entryInfoList(all)) {
        if (info.fileName().startsWith(QLatin1String("drive_"))) continue;
        QString line = info.fileName();
        // Subfolders and links give just their names here; a regular file also gets its hash, so a
        // rewritten hive shows.
        if (info.isFile() && !info.isSymLink()) line += u' ' + HashOf(info.filePath());
        lines << line;
    }
    for (const QFileInfo& info : QDir(MachineFolder + QStringLiteral("/dosdevices")).entryInfoList(all))
        lines << info.fileName() + QStringLiteral(" -> ") + info.symLinkTarget();
    return lines;
}

// Tries to change a file's last write time and nothing else: the null pointers leave the creation
// and access times alone. On failure it returns 0 with the reason in GetLastError.
BOOL SetAnyTime(const QString& Path) {
    const HANDLE file =
        CreateFileW(Path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILETIME when;
    when.dwHighDateTime = 0x01C00000;
    when.dwLowDateTime = 0;
    const BOOL set = SetFileTime(file, nullptr, nullptr, &when);
    // CloseHandle may set the last error itself, so the one from SetFileTime is kept and put back
    // for the caller.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return set;
}
