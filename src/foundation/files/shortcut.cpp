/*
 * Reads shell links in stages that stop at the first failure: a test of the name, a test that a
 * plain file exists, the load through TShellLink, then the single fields. GetShortcutInfo_Path
 * wants just the target and keeps each answer in S_GLOBAL_PATH_CACHE, while GetShortcutInfo reads
 * the whole link afresh on every call. IsInstallerShortcut goes its own way and skips the name
 * test.
 */
#include "foundation/shortcut.h"

#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/shell_link.h"

namespace {

// Keeps what stands before the first NUL: "ab", NUL, "cd" gives "ab"; a text without NUL comes
// back whole.
QString CutAtZero(const QString& Text) {
    const qsizetype zero = Text.indexOf(QChar(0));
    return zero < 0 ? Text : Text.left(zero);
}

// A folder can be named "x.lnk" too, so the directory bit is tested as well as existence.
bool PlainFileExists(const QString& Filename) {
    const DWORD attributes = GetFileAttributesW(Filename);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The extension may stand anywhere in the path, so "a.lnk.bak" passes as well; the load then
// decides.
bool NamedLikeLink(const QString& Filename) {
    return Filename.contains(QLatin1String(".lnk"), Qt::CaseInsensitive) ||
           Filename.contains(QLatin1String(".pif"), Qt::CaseInsensitive);
}

// The name test first: it costs no file-system call.
bool LoadLink(const QString& Filename, TShellLink& Link) {
    return NamedLikeLink(Filename) && PlainFileExists(Filename) && SUCCEEDED(Link.Load(Filename));
}

}  // namespace

namespace Shortcut {

TFastStringCache S_GLOBAL_PATH_CACHE(false, FAST_CACHE_NO_LIMIT, DWORD(FAST_CACHE_NO_LIMIT));

QString GetShortcutInfo_Path(const QString& Filename) {
    const QString name = Filename.toLower();
    // A remembered empty target is still a hit, since Find gives a pointer to it and not null.
    if (const QString* known = S_GLOBAL_PATH_CACHE.Find(name)) return *known;
    TShellLink link;
    QString target;
    if (LoadLink(Filename, link) && SUCCEEDED(link.GetPath(&target, int(MAX_PATH), SLGP_UNCPRIORITY)))
        target = Trim(CutAtZero(target));
    else
        target.clear();
    // Failures are stored too, as an empty target, so a broken link is read from disk just once.
    S_GLOBAL_PATH_CACHE.Add(name, target);
    return target;
}

// The fields are read into locals first, so a getter that fails halfway leaves no half-filled
// result. Desc, Args and IconIndex then keep the values the caller passed in.
bool GetShortcutInfo(const QString& Filename, TShortcutInfo& ShortcutInfo) {
    ShortcutInfo.Path.clear();
    ShortcutInfo.WorkDir.clear();
    ShortcutInfo.IconPath.clear();
    TShellLink link;
    QString target, workDir, desc, args, iconPath;
    int iconIndex = 0;
    const int room = int(MAX_PATH);
    const bool read = LoadLink(Filename, link) && SUCCEEDED(link.GetPath(&target, room, SLGP_UNCPRIORITY)) &&
                      SUCCEEDED(link.GetDescription(&desc, room)) &&
                      SUCCEEDED(link.GetWorkingDirectory(&workDir, room)) &&
                      SUCCEEDED(link.GetArguments(&args, room)) &&
                      SUCCEEDED(link.GetIconLocation(&iconPath, room, &iconIndex));
    // SUCCEEDED accepts any non-negative code, so a successful read can still come without a
    // target.
    if (!read || target.isEmpty()) return false;
    ShortcutInfo.Path = Trim(CutAtZero(target));
    ShortcutInfo.WorkDir = CutAtZero(workDir);
    ShortcutInfo.Desc = CutAtZero(desc);
    ShortcutInfo.Args = CutAtZero(args);
    ShortcutInfo.IconPath = CutAtZero(iconPath);
    ShortcutInfo.IconIndex = iconIndex;
    // A target of blanks passes the test above but is empty once trimmed, and so counts as none.
    return !ShortcutInfo.Path.isEmpty();
}

bool IsInstallerShortcut(const QString& Filename) {
    TShellLink link;
    return PlainFileExists(Filename) && SUCCEEDED(link.Load(Filename)) && link.IsInstallerLink();
}

}  // namespace Shortcut
