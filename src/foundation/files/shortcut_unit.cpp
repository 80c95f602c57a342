/*
 * Builds links by setting their fields on a TShellLink and saving it last. CreateShortcut prepares
 * the folder, the icon and the link name and leaves the writing to CreateShellLink; reading is
 * passed on to unit Shortcut.
 */
#include "foundation/shortcut_unit.h"

#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/shell_link.h"

namespace ShortcutUnit {

// The Shortcut:: prefix is needed: without it the call would find this function again and never
// end.
bool GetShortcutInfo(const QString& Filename, TShortcutInfo& ShortcutInfo) {
    return Shortcut::GetShortcutInfo(Filename, ShortcutInfo);
}

bool CreateShortcut(const QString& scTitle, const QString& scFolder, const QString& Desc,
                    const QString& SourceFile, const QString& Args, const QString& ShortcutIcon) {
    const QString icon = ShortcutIcon.isEmpty() ? SourceFile : ShortcutIcon;
    // CreateDirectoryW makes the last level only, so a missing parent folder ends in false here.
    if (!SafeDirectoryExists(scFolder) && !CreateDirectoryW(scFolder, nullptr)) return false;
    const QString linkName = scFolder + u'\\' + scTitle + QStringLiteral(".lnk");
    return SUCCEEDED(CreateShellLink(Desc, SourceFile, ExtractFilePath(SourceFile), Args, icon, linkName, 0));
}

// Each step runs only while the ones before it succeeded. Save comes last, so a setter that fails
// leaves the link file untouched.
HRESULT CreateShellLink(const QString& sDesc, const QString& sLinkToFileName, const QString& sStartIn,
                        const QString& sArguments, const QString& sIconPath, const QString& sLinkName,
                        int iIconIndex) {
    TShellLink link;
    HRESULT result = link.SetPath(sLinkToFileName);
    if (SUCCEEDED(result)) result = link.SetDescription(sDesc);
    if (SUCCEEDED(result)) result = link.SetWorkingDirectory(sStartIn);
    if (SUCCEEDED(result)) result = link.SetArguments(sArguments);
    if (SUCCEEDED(result)) result = link.SetIconLocation(sIconPath, iIconIndex);
    if (SUCCEEDED(result)) result = link.Save(sLinkName);
    return result;
}

}  // namespace ShortcutUnit
