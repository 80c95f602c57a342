#pragma once
// AcmeNote installed below the 32-bit Program Files folder with a scripted
// uninstaller, and the runner set up for it as the wizard sets it up on an
// English system: the machine the tests of the run loop's driving start from.
#include "platform/exit_windows.h"
#include "uninstall_support.h"

namespace driving {

inline const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
inline const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

// AcmeNote's file and Uninstall entry, Script as the file Uninstaller, the
// program's record naming them, and the runner opened with the wizard's
// button words; nothing restarted so far.
inline TAppUninstaller& Installed(TUninstallRun& R, const QString& Uninstaller, const QString& Script) {
    R.M.File(kFolder + "\\AcmeNote.exe", "MZ").Value(kUninstallKey, "DisplayName", "AcmeNote");
    R.M.StandIn(Uninstaller, Script);
    R.App.Name = QStringLiteral("AcmeNote");
    R.App.InstallPath = kFolder + u'\\';
    R.App.ExeName = kFolder + "\\AcmeNote.exe";
    R.App.Uninstaller = u'"' + Uninstaller + u'"';
    R.App.UninstallerExe = Uninstaller;
    TAppUninstaller& u = R.Open(false);
    AddEnglishWizardWords(u);
    ClearSessionEndJournal();
    return u;
}

}  // namespace driving
