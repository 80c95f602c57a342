#pragma once
// The system access check the tutorial runs from its after-show step: can the
// program do its work on this machine? It enables the backup and restore
// privileges, checks for administrator rights, writes and removes a test value
// below nine registry keys and a test file in the Windows folder, and shows
// in Form's message panel what failed. Then, at most once a day and ten times
// in all, it warns of a running virus scanner that may get in the way of
// removals. Main thread only; the message pump runs inside the file test.
//
// The nested checks answer true when they failed.
#include <QString>
#include <QStringList>

class QWidget;

// The whole check; nothing when the run is ending or Form is null. On the
// way the message manager's advanced messages follow "Interface" /
// "Messaging" / "AdvancedData" (by default off in the simple interface).
void VerifySystemAccess(QWidget* Form);

// No administrator rights: L.Infos[7] is shown, true.
bool VerifyAdminRights(QWidget* Form);
// DoVerify below each of AccessTestKeys in order; the first failure ends it.
bool VerifyRegistryAccess();
// Below BaseKey (ending with a backslash): the key kAccessTestKeyName made,
// the text value "test" written, read back, deleted, and the key deleted;
// true when a step failed or something stayed (a failure after the key was
// made may leave it).
bool DoVerify(const QString& BaseKey);
// The test file kAccessTestFileName in the Windows folder made, looked for,
// deleted and looked for again; true when it was not there or stayed.
bool VerifyFilesystemAccess();
// While "Misc" / "WarningPanels" / "AntiVirus" is on (the default): the first
// of AntiVirusPrograms running (its name within a process's full path) is
// named in L.Errors[104] with the program's own file, unless a warning was
// shown today ("Misc" / "AntiVirWarning" / "LastShown", a day number) or ten
// have been ("Count"). Off, the process list is not read.
void VerifyAntiVirus(QWidget* Form);

// The nine keys the registry test writes below, in order.
const QStringList& AccessTestKeys();
// "zq88 Halvix write_access_test" and "zq88 Halvix write_access_test.tmp".
extern const QString kAccessTestKeyName;
extern const QString kAccessTestFileName;
// "avgnt.exe", "rtvscan.exe", "Navapsvc.exe", "bdss.exe", "ashServ.exe",
// "vptray.exe", "fssm32.exe", sought in that order.
const QStringList& AntiVirusPrograms();
