#pragma once
// Reading shell links (".lnk", and ".pif" by name): the target alone,
// remembered per link file for the whole run, or the whole link.
//
// Readers never raise: a file that is missing, no link or damaged gives an
// empty target or false. Any thread may read whole links; GetShortcutInfo_Path
// keeps its cache without a lock and is called on the main thread only.
#include <QString>

#include "foundation/fast_cache.h"

struct TShortcutInfo {
    QString Path;  // the target, trimmed
    QString WorkDir;
    QString Args;
    QString Desc;
    QString IconPath;
    int IconIndex = 0;
};

namespace Shortcut {

// Lower-cased link file name -> its target (possibly empty); never cleared.
extern TFastStringCache S_GLOBAL_PATH_CACHE;

// The target of a link file, read once per file name in any letter case;
// later changes to the file are not seen during the run.
QString GetShortcutInfo_Path(const QString& Filename);
// Fills Path, WorkDir, Desc, Args, IconPath and IconIndex; true only when the
// link was read and has a target. Path, WorkDir and IconPath are emptied first.
bool GetShortcutInfo(const QString& Filename, TShortcutInfo& ShortcutInfo);
// True for a readable installer ("advertised") link: it names no plain target,
// which does not make it broken.
bool IsInstallerShortcut(const QString& Filename);

}  // namespace Shortcut
