#pragma once
// Scripted stand-in programs for the tests of the uninstaller's driving and
// the sample machine: the uninstallers of the common installer makers as a
// person sees them, Windows Installer's msiexec, and the awkward programs
// (a hung one, one that opens a browser, one that starts itself for ever).
// Each script is the text TMachineFixture::StandIn writes.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "platform/win_types.h"

// What an uninstaller removes and how long its progress page takes.
struct TRemoval {
    QString Product = QStringLiteral("AcmeNote");
    QString InstallFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
    QStringList Files;                      // deleted one by one
    QStringList Folders;                    // deleted with all they hold, after the files
    QStringList Keys;                       // registry keys with their sub-keys ("HKLM\...")
    QList<QPair<QString, QString>> Values;  // key and value name
    DWORD ProgressMs = 2000;
};

// NSIS 3.08's uninstaller with the Modern UI 2 pages, as it runs under Wine 8:
// "uninstall.exe" copies itself to "%TEMP%\~nsuA.tmp\Un.exe" (while a copy
// runs from there, to "~nsuB.tmp" and on), starts the copy
// with "_?=<folder>\" and ends at once; the copy shows the "#32770" window
// "<Product> Uninstall" (a trailing blank on the later pages) with a hidden
// empty button, "&Next >" (default), "Cancel", a nested page dialog and the
// hidden "Nullsoft Install System v3.08" statics; then "< &Back",
// "&Uninstall", "Cancel"; a progress page; "&Finish", where a close request is ignored.
QString NsisLikeUninstaller(const TRemoval& Removal);
// The same uninstaller with NSIS's classic pages: the same copy in the temp
// folder, then "&Uninstall" and "Cancel", a progress page, and "&Close" once
// the bar is full.
QString NsisClassicUninstaller(const TRemoval& Removal);
// The copy NSIS starts and the arguments it gets.
QString NsisCopyPath();  // "%TEMP%\~nsuA.tmp\Un.exe", unexpanded

// Inno Setup's uninstaller: "unins000.exe" copies itself to
// "%TEMP%\is-K3J8D.tmp\_iu14D2N.tmp", starts the copy and waits, without a
// window, until it has ended; the copy asks Yes/No, shows its progress form
// ("TUninstallProgressForm") and ends with an OK box.
QString InnoLikeUninstaller(const TRemoval& Removal);
QString InnoCopyPath();  // unexpanded

// Windows Installer's msiexec for some installed products: "/X{code}" (or
// "/uninstall {code}") asks Yes/No ("Windows Installer") and shows a progress
// window named after the product, then removes what the product's Removal
// names; with "/passive" no question, only the progress. "/I{code}" of an
// installed product changes nothing and ends with 0; any other product code
// ends with 1605, a command line without one with 1639.
struct TMsiProduct {
    QString Code;  // "{...}"
    TRemoval Removal;
};
QString MsiexecStandIn(const QList<TMsiProduct>& Products);

// An uninstaller whose last page asks for a restart, and one that only
// mentions it. A restart is journalled.
enum class TRestartQuestion {
    // NSIS's finish page: radio buttons "Reboot now" (checked) and "I want to
    // manually reboot later" before "&Finish".
    Radios,
    // After a progress page, a Yes/No box "... Would you like to restart now?".
    MessageBox,
    // After a progress page, a Yes/No box "... Click Yes to restart now or No
    // if you plan to restart later."
    ClickYesBox,
    // Inno Setup's last page: "&Yes, restart the computer now" (checked) and
    // "&No, I will restart the computer later" before "&Finish", in Inno's
    // own classes, after its Yes/No question and progress form.
    InnoRadios,
    // The NSIS pages whose confirm page says a restart may be needed
    // afterwards; nothing asks, nothing restarts.
    ConfirmMentions,
};
QString RestartQuestionUninstaller(const TRemoval& Removal, TRestartQuestion Question);

// NSIS's pages whose finish page asks "Restart now" (checked) or "I will
// restart later" and, on "&Finish", opens the browser at Url (BrowserPath
// runs the browser) before it restarts or ends.
QString RestartAndBrowserUninstaller(const TRemoval& Removal, const QString& BrowserPath, const QString& Url);

// A window with a progress bar and a text only, no button; it removes what
// Removal names and ends when the bar is full.
QString ProgressOnlyUninstaller(const TRemoval& Removal);

// Shows "<Product> Uninstall" with "&Next >" and "Cancel" and hangs at once.
QString HungUninstaller(const TRemoval& Removal);

// An uninstaller that removes what Removal names and then opens the
// browser at Url ("Uninstall", then "OK"); and the browser itself, a window
// "IEFrame" that stays until it is closed.
QString BrowserOpeningUninstaller(const TRemoval& Removal, const QString& BrowserPath, const QString& Url);
QString BrowserStandIn();

// A program that starts a copy of itself as it starts, for ever.
QString SelfStartingProgram();
