#pragma once
// Making shell links, and reading whole links with the same contract as unit
// Shortcut (both routines share one reader).
#include <QString>

#include "foundation/shortcut.h"
#include "platform/win_types.h"

namespace ShortcutUnit {

bool GetShortcutInfo(const QString& Filename, TShortcutInfo& ShortcutInfo);

// Writes scFolder\scTitle.lnk to SourceFile with the folder of SourceFile as
// working folder and ShortcutIcon (SourceFile when empty) at index 0. Creates
// scFolder (one level) when missing. False when the folder cannot be made or
// the link cannot be written.
bool CreateShortcut(const QString& scTitle, const QString& scFolder, const QString& Desc,
                    const QString& SourceFile, const QString& Args, const QString& ShortcutIcon);

// Writes one link file, created or replaced; the result of the first step that fails, else S_OK.
HRESULT CreateShellLink(const QString& sDesc, const QString& sLinkToFileName, const QString& sStartIn,
                        const QString& sArguments, const QString& sIconPath, const QString& sLinkName,
                        int iIconIndex);

}  // namespace ShortcutUnit
