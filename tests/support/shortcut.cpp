/*
 * Writes a shortcut file through TShellLink, setting the optional texts only when given and
 * passing the link's error back on failure.
 */
#include "support/shortcut.h"

#include "platform/shell_link.h"

bool Shortcut(const QString& File, const QString& Target, const QString& Arguments,
              const QString& Description, QString* Error) {
    TShellLink link;
    link.SetPath(Target);
    if (!Arguments.isEmpty()) link.SetArguments(Arguments);
    if (!Description.isEmpty()) link.SetDescription(Description);
    const int cut = Target.lastIndexOf(u'\\');
    // A target in a drive root, such as C:\a.exe, has cut 2 and gets no working directory.
    if (cut > 2) link.SetWorkingDirectory(Target.left(cut));
    if (link.Save(File) == S_OK) return true;
    if (Error) *Error = link.LastError();
    return false;
}
