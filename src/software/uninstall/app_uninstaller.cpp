/*
 * Runs a program's own uninstaller, clicks through its wizard when asked to, and judges afterwards
 * whether the program is really gone. Run calls RunAndFinalize, which notes what proves the
 * program installed, gives the command to DoRun and, in automatic mode, tries changed forms of it
 * through AlternateRun. DoRun starts the process, watches its windows in a loop until they are
 * gone, time runs out or the user aborts, and then cleans up. Success is read from clicks and run
 * time or, failing that, from registry keys and files that vanished. The runs share FApp, the
 * FUninst lists and the marks in FMarksBefore, which have to be read before the first command
 * starts.
 */
#include "software/app_uninstaller.h"

#include <QSet>
#include <algorithm>
#include <limits>

#include "core/safety_net.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/rng_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/launcher.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/program_process.h"
#include "platform/window_api.h"
#include "software/installed_apps_types.h"
#include "software/msiexec_command.h"

TIntList IAU_Global_WindowHandleList(200);
TIntStringList IAU_Global_ButtonList(false);
TIntStringList IAU_Global_RadioButtonList(false);

namespace {

// Quotes already in the text are not escaped: the result goes into log lines and reason texts
// here, not into a command that is run.
QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// An empty directory stays empty, so a folder that could not be read never turns into a lone
// backslash, which would mean the root of the current drive.
QString WithBackslash(const QString& Dir) {
    if (Dir.isEmpty() || Dir.endsWith(u'\\')) return Dir;
    return Dir + u'\\';
}

bool SameText(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

QString ReplaceFirst(const QString& Text, const QString& Part, const QString& By) {
    const int at = Text.indexOf(Part, 0, Qt::CaseInsensitive);
    if (at < 0) return Text;
    return Text.left(at) + By + Text.mid(at + Part.size());
}

// True for a file and for a folder alike. A path whose attributes cannot be read for another
// reason, such as denied access, counts as not there.
bool PathThere(const QString& Path) {
    return !Path.isEmpty() && GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// "C:\App\\" becomes "C:\App", but "C:\" keeps its backslash: a bare "C:" would mean the current
// directory of that drive, not its root.
QString WithoutBackslash(const QString& Dir) {
    QString out = Dir.trimmed();
    while (out.endsWith(u'\\') && !out.endsWith(QLatin1String(":\\"))) out.chop(1);
    return out;
}

// A full path of a file of the program's own (not one of Windows' hosts such as msiexec or rundll32).
bool IsOwnFile(const QString& Path, const QString& WindowsDir) {
    // Asks for a drive letter, colon and backslash, so a relative path, a network path or one that
    // still has its opening quote is refused.
    if (Path.size() < 3 || Path[1] != u':' || Path[2] != u'\\') return false;
    // WindowsDir comes with its closing backslash, so "C:\WindowsTools\a.exe" is not taken for a
    // file under "C:\Windows\". With no Windows folder known, no path is shut out.
    return WindowsDir.isEmpty() || !Path.startsWith(WindowsDir, Qt::CaseInsensitive);
}

// A command as the log shows it: a very long one (a damaged registry value may be megabytes) is cut.
QString Shown(const QString& Command) {
    constexpr qsizetype kShownCommand = 1024;
    if (Command.size() <= kShownCommand) return Quoted(Command);
    return Quoted(Command.left(kShownCommand)) +
           QStringLiteral(" ... (%1 characters in all)").arg(Command.size());
}

// Milliseconds since Start on the tick count; a tick count that wrapped once is still counted right.
qint64 MsSince(DWORD Start) {
    // The difference is cut to 32 bits before it is widened: from 0xFFFFFF00 to 0x00000100 it
    // gives 0x200, that is 512 ms. Widened first, it would come out as a huge negative number.
    return qint64(DWORD(GetTickCount() - Start));
}

}  // namespace

// Qt finds an empty string in every text, so an empty part is refused first; otherwise it would
// match any name.
bool ContainsText(const QString& Text, const QString& Part) {
    return !Part.isEmpty() && Text.contains(Part, Qt::CaseInsensitive);
}

// The words are looked for inside the program's name, so "virus" also catches "AntiVirus Plus". A
// hit makes RunAndFinalize return 180 before any uninstall command is started.
const QStringList& SecuritySoftwareNames() {
    static const QStringList names = {"Avast!", "virus",     "bitdefender", "security suite",
                                      "avira",  "kaspersky", "mcafee",      "Tuneup Utilities"};
    return names;
}

// --- Life -------------------------------------------------------------------

void TAppUninstaller::InitList(TStringList& List) {
    // The lists are filled from several sources, so repeats are expected: "Close" from the
    // built-in words and "close" from AddWizardButtonWords end up as one entry.
    List.SetSorted(true);
    List.SetCaseSensitive(false);
    List.SetDuplicates(dupIgnore);
}

TAppUninstaller::TAppUninstaller(THiveScrubIgnoreListBuilder* HSILB, const TStringList* DesktopDirs,
                                 const TStringList* StartmenuDirs, const TStringList* ProgramDirs)
    : FIgnoreDirs(std::make_unique<TIgnoreList>(true)), FHSILB(HSILB) {
    // Has to come before the first Add below, so that the rules on order, case and duplicates hold
    // for each entry.
    for (TStringList* list :
         {&FNextButtonStrings, &FFinishButtonStrings, &FCloseButtonStrings, &FNoButtonStrings,
          &FRebootStrings, &FDesktopDirs, &FStartmenuDirs, &FShortcuts, &FProgramDirs})
        InitList(*list);
    try {
        // A safety net that cannot be created does not stop the object from being built.
        // FSafetyNet is then null, which code using it has to expect.
        FSafetyNet = std::make_unique<TSafetyNet>(QString());
    } catch (...) {
        FSafetyNet.reset();
    }
    // The three directory lists are optional; a null pointer just adds nothing.
    if (DesktopDirs) FDesktopDirs.AddStrings(*DesktopDirs);
    if (StartmenuDirs) FStartmenuDirs.AddStrings(*StartmenuDirs);
    if (ProgramDirs) FProgramDirs.AddStrings(*ProgramDirs);
    FProgramFilesDir1 = GetCustomDir(QStringLiteral("ProgramFilesDir"));
    FProgramFilesDir2 = GetCustomDir(QStringLiteral("ProgramFilesDir (x86)"));
    if (!FProgramFilesDir1.isEmpty()) FProgramDirs.Add(FProgramFilesDir1);
    if (!FProgramFilesDir2.isEmpty()) FProgramDirs.Add(FProgramFilesDir2);
    // Counts as the first mouse move, so MoveMouseIfNeeded leaves the pointer alone for the first
    // minute.
    FLastMouseMove = GetTickCount();
    InitButtonSearchWords();
}

TAppUninstaller::~TAppUninstaller() = default;

// Fills the lists with built-in English, Finnish, German and French words; translated ones are
// added later and do not replace them. The words are read as UTF-8 because of letters as in
// "schließen": read as Latin-1, such a letter would become two characters and match no button.
void TAppUninstaller::InitButtonSearchWords() {
    static const char* const next[] = {
        "OK",         "Next",           "Yes",          "Start",   "Continue",  "Proceed",
        "Jatka",      "Kyllä",          "Seuraava",     "nächste", "Weiter",    "ja",
        "fortsetzen", "deinstallieren", "entfernen",    "starten", "suivant",   "oui",
        "continuer",  "désinstaller",   "desinstaller", "enlever", "commencer", "bien"};
    static const char* const finish[] = {"Uninstall", "Finish", "Poista asennus", "Poistaasennus", "Poista"};
    static const char* const close[] = {"Close",     "Done",           "Sulje",         "Valmis",
                                        "schließen", "Fertig stellen", "Fertigstellen", "fermer"};
    static const char* const no[] = {"No", "Abort", "Ei", "Peruuta"};
    static const char* const reboot[] = {"Reboot", "Restart"};
    for (const char* word : next) FNextButtonStrings.Add(QString::fromUtf8(word));
    for (const char* word : finish) FFinishButtonStrings.Add(QString::fromUtf8(word));
    for (const char* word : close) FCloseButtonStrings.Add(QString::fromUtf8(word));
    for (const char* word : no) FNoButtonStrings.Add(QString::fromUtf8(word));
    for (const char* word : reboot) FRebootStrings.Add(QString::fromUtf8(word));
}

// Turns any exception into an empty string, which the constructor then leaves out of FProgramDirs.
// The leading colons call the global function; without them the method would call itself.
QString TAppUninstaller::GetCustomDir(const QString& Name) {
    try {
        return ::GetCustomDir(Name);
    } catch (...) {
        return QString();
    }
}

// Keeps the caller's log and abort flag as pointers, so both must outlive the runs; the flag can
// then be set from outside while a run goes on. A null IgnoreDirs leaves the ignore list as it
// was.
void TAppUninstaller::Setup(TStringList* LogSL, const TStringList* IgnoreDirs, bool KillEmAll, bool InitLog,
                            bool* Aborted) {
    FLog = LogSL;
    FKillEmAll = KillEmAll;
    FAborted = Aborted;
    if (IgnoreDirs) FIgnoreDirs->SetData(IgnoreDirs, false);
    if (InitLog) {
        Log(QStringLiteral("ProgramDirs: \n") + FProgramDirs.ToStringList().join(u'\n'));
        Log(QStringLiteral("DesktopDirs: \n") + FDesktopDirs.ToStringList().join(u'\n'));
        Log(QStringLiteral("StartmenuDirs: \n") + FStartmenuDirs.ToStringList().join(u'\n'));
        Log(QStringLiteral("ProgramFilesDir1: ") + FProgramFilesDir1);
        Log(QStringLiteral("ProgramFilesDir2: ") + FProgramFilesDir2);
    }
    // Collects this process's visible windows anew on each call; a window shown later is not in
    // the list until Setup is called again. The callback returns 1 to keep the enumeration going,
    // as 0 would end it.
    FOwnWinHandles.clear();
    const DWORD self = GetCurrentProcessId();
    EnumWindows(
        [&](HWND Window, LPARAM) {
            DWORD pid = 0;
            GetWindowThreadProcessId(Window, &pid);
            if (pid == self && IsWindowVisible(Window)) FOwnWinHandles.add(int(Window));
            return BOOL(1);
        },
        0);
}

// An empty word is dropped here and in the four methods below, so a missing translation adds no
// entry that stands for no button.
void TAppUninstaller::AddLocalizedNextString(const QString& Word) {
    if (!Word.isEmpty()) FNextButtonStrings.Add(Word);
}
void TAppUninstaller::AddLocalizedFinishString(const QString& Word) {
    if (!Word.isEmpty()) FFinishButtonStrings.Add(Word);
}
void TAppUninstaller::AddLocalizedCloseString(const QString& Word) {
    if (!Word.isEmpty()) FCloseButtonStrings.Add(Word);
}
void TAppUninstaller::AddLocalizedNoString(const QString& Word) {
    if (!Word.isEmpty()) FNoButtonStrings.Add(Word);
}
void TAppUninstaller::AddLocalizedRebootString(const QString& Word) {
    if (!Word.isEmpty()) FRebootStrings.Add(Word);
}

// Adds to the words already there. A word may stand in two lists: "Uninstall" is a finish word
// from InitButtonSearchWords and becomes a next word here, and "ok" joins the finish words while
// "OK" is a next word.
void TAppUninstaller::AddWizardButtonWords(const TLocalizedWords& L) {
    for (const QString& w : L.SystemNext) AddLocalizedNextString(w);
    for (const QString& w : L.SystemNo) AddLocalizedNoString(w);
    for (const QString& w : L.SystemFinish) AddLocalizedFinishString(w);
    for (const QString& w : L.Next) AddLocalizedNextString(w);
    for (const QString& w : L.Finish) AddLocalizedFinishString(w);
    for (const QString& w : L.Close) AddLocalizedCloseString(w);
    for (const QString& w : L.No) AddLocalizedNoString(w);
    for (const QString& w : L.Reboot) AddLocalizedRebootString(w);
    for (const char* w : {"Yes", "Start", "Uninstall"}) AddLocalizedNextString(QString::fromLatin1(w));
    AddLocalizedFinishString(QStringLiteral("ok"));
    AddLocalizedCloseString(QStringLiteral("close"));
    for (const char* w : {"no", "cancel"}) AddLocalizedNoString(QString::fromLatin1(w));
    for (const char* w : {"restart", "reboot"}) AddLocalizedRebootString(QString::fromLatin1(w));
}

// Reports the windows that would be in the way. GetUninstallerWindowHandle is called for the list
// it leaves in FUninstWindowHandles, not for its result; the captions of that list go to the
// caller, and only an empty one gives true.
bool TAppUninstaller::CanBeRun(TStringList& CloseWindows) {
    Log(QStringLiteral("CanBeRun..."));
    CloseWindows.Clear();
    GetUninstallerWindowHandle(0);
    for (int i = 0; i < FUninstWindowHandles.Count(); ++i)
        CloseWindows.Add(ReadWindowCaption(HWND(FUninstWindowHandles.get(i))));
    Log(QStringLiteral("Windows to be closed: ") + QString::number(CloseWindows.Count()));
    return CloseWindows.Count() == 0;
}

// --- Run --------------------------------------------------------------------

int TAppUninstaller::RunAndFinalize(bool FullyAutomatic, bool CanKillApps, qint64 Timeout) {
    // Clears what an earlier run left, so the object can be used again. While FMarksRead is false,
    // SeeSuccess returns without looking at the marks.
    FRemovalSkipped.clear();
    FAnyStarted = false;
    FKeptInstalled = false;
    FBadFormatReason.clear();
    FMarksRead = false;
    if (!FApp) return 0;
    const QString folder = FApp->InstallPath.trimmed();
    // Counted before anything is closed or started, since FinalizeUninstallation gets this number
    // as the state before the run.
    const int filesBefore = folder.isEmpty() ? 0 : CountFiles(folder, 3, QStringLiteral("*.*"), 5);
    Log(QStringLiteral("Files in installation dir before uninstallation: ") + QString::number(filesBefore));
    BuildShortcutList();
    if (CanKillApps && FullyAutomatic) {
        // The windows are asked to close first: a program that stays (asking
        // its user to save) is then left running by the process pass.
        FStayingPids.clear();
        CloseNonSystemWindows();
        KillNonSystemProcesses();
    }
    for (const QString& name : SecuritySoftwareNames())
        if (ContainsText(FApp->Name, name)) return 180;

    // What makes the program installed, to tell afterwards whether the uninstaller took it away.
    FMarksBefore = ReadInstallMarks();
    FMarksRead = true;
    const auto yesNo = [](bool There) {
        return There ? QStringLiteral("there") : QStringLiteral("not there");
    };
    Log(QStringLiteral("Installed marks: Uninstall key ") + yesNo(FMarksBefore.Key) +
        QStringLiteral(", product records: ") + QString::number(FMarksBefore.ProductKeys.size()) +
        QStringLiteral(", uninstaller ") + yesNo(FMarksBefore.Uninstaller) + QStringLiteral(", main file ") +
        Quoted(FApp->ExeName.trimmed()) + u' ' + yesNo(FMarksBefore.MainFile) + QStringLiteral(", folder ") +
        yesNo(FMarksBefore.Folder) + QStringLiteral(" (%1 files)").arg(FMarksBefore.FolderFiles));
    // Stays -1 in the log when DoRun returns before it tries to start anything, as it does for an
    // empty command.
    int createProcRes = -1;
    // Kept in a field so that AlternateRun can tell a variant that was already run. It may be
    // empty, in which case DoRun starts nothing and returns 0.
    FFirstCommand = FirstCommand(FApp->Uninstaller);
    int result = DoRun(FullyAutomatic, Timeout, createProcRes, FFirstCommand, 1);
    Log(QStringLiteral("DoRun Res: %1, CPR: %2").arg(result).arg(createProcRes));
    // May raise the result to 1 when the marks are gone, which also keeps the variants below from
    // running.
    SeeSuccess(result);
    // A failed start (-1) and a time-out (-2) lead to the variants just as 0 does. The calls can
    // stand in a row without checks, because AlternateRun skips its work once result is above 0.
    if (result < 1 && FullyAutomatic) {
        const QString command = FApp->Uninstaller;
        if (command.contains(QLatin1String("\\Program Files (x86)\\"), Qt::CaseInsensitive))
            AlternateRun(ReplaceFirst(command, QStringLiteral("\\Program Files (x86)\\"),
                                      QStringLiteral("\\Program Files\\")),
                         result, createProcRes, FullyAutomatic, Timeout);
        if (command.contains(QLatin1String("\\Program Files\\"), Qt::CaseInsensitive))
            AlternateRun(ReplaceFirst(command, QStringLiteral("\\Program Files\\"),
                                      QStringLiteral("\\Program Files (x86)\\")),
                         result, createProcRes, FullyAutomatic, Timeout);
        // Takes off at most one quote at each end and trims the spaces that were inside; quotes
        // further in stay.
        if (command.contains(u'"')) {
            QString stripped = command;
            if (stripped.startsWith(u'"')) stripped = stripped.mid(1).trimmed();
            if (stripped.endsWith(u'"')) stripped = stripped.chopped(1).trimmed();
            AlternateRun(stripped, result, createProcRes, FullyAutomatic, Timeout);
        }
        // A command without a path, such as "uninst.exe", is tried in the Windows folder and then
        // in the system folder. Both getters end their path with a backslash, so the name can be
        // joined on directly.
        if (!command.contains(u'\\')) {
            AlternateRun(GetWindowsDir() + command, result, createProcRes, FullyAutomatic, Timeout);
            AlternateRun(GetSystemDir() + command, result, createProcRes, FullyAutomatic, Timeout);
        }
        // The last try is the uninstaller's file without the arguments of the command; it is
        // skipped when that equals the command already tried.
        AlternateRun(FApp->UninstallerExe, result, createProcRes, FullyAutomatic, Timeout);
    }

    // What the user stopped is left as it is: removing the rest now would take
    // apart a program whose uninstaller they just chose not to finish.
    if (Aborted()) {
        FRemovalSkipped = QStringLiteral("aborted by the user");
        Log(QStringLiteral("Aborted: the left-over removal is skipped."));
        Log(QStringLiteral("Final uninstallation result: 0"));
        return 0;
    }
    // Nothing ran and the machine refused the program file: the program is
    // intact, so deleting its files without its uninstaller would only break it.
    if (!FAnyStarted && !FBadFormatReason.isEmpty()) {
        FRemovalSkipped = FBadFormatReason;
        Log(QStringLiteral("The uninstaller cannot run on this machine: ") + FBadFormatReason);
        Log(QStringLiteral("The left-over removal is skipped."));
        Log(QStringLiteral("Final uninstallation result: 0"));
        return 0;
    }
    QString reclaimError;
    if (!ReclaimMachine(reclaimError)) {
        FRemovalSkipped = reclaimError;
        Log(QStringLiteral("The machine is still in use (") + reclaimError +
            QStringLiteral("), the left-over removal is skipped."));
        Log(QStringLiteral("Final uninstallation result: 1"));
        // The result is 1 although nothing was cleaned up; FRemovalSkipped holds the reason and
        // tells this case from a full run.
        return 1;
    }
    // ReclaimMachine can succeed and still leave a message. It is only logged, and the run goes
    // on.
    if (!reclaimError.isEmpty()) Log(reclaimError);
    // The uninstaller ended and the program is all there: the user declined
    // (Cancel), or the uninstaller failed. Its files and keys are the user's
    // to keep, so nothing of it is removed and it does not count as gone.
    if (FAnyStarted && IsStillInstalled(FMarksBefore)) {
        FKeptInstalled = true;
        FRemovalSkipped = QStringLiteral(
            "the uninstaller ended and the program is still installed (its Uninstall entry, uninstaller and "
            "files are there): the removal was declined or failed");
        Log(QStringLiteral("Still installed: ") + Quoted(FApp->Name) +
            QStringLiteral(", the uninstaller was cancelled or failed; the left-over removal is skipped."));
        Log(QStringLiteral("Final uninstallation result: 0"));
        return 0;
    }
    const int final = FinalizeUninstallation(filesBefore, result);
    Log(QStringLiteral("Final uninstallation result: ") + QString::number(final));
    return final;
}

// RunAndFinalize has many early returns; wrapping it here brings each of them past
// SaveRegistryChanges.
int TAppUninstaller::Run(bool FullyAutomatic, bool CanKillApps, qint64 Timeout) {
    const int result = RunAndFinalize(FullyAutomatic, CanKillApps, Timeout);
    // What the uninstaller and the left-over removal changed is written now: a
    // run ended after this program leaves its registry and files of one moment.
    SaveRegistryChanges();
    return result;
}

// Result and CreateProcRes carry over from one variant to the next. A variant is dropped if it is
// a Windows Installer command with no removal to make of it, if it equals a command already tried,
// or if an earlier one succeeded.
void TAppUninstaller::AlternateRun(const QString& Command, int& Result, int& CreateProcRes,
                                   bool FullyAutomatic, qint64 Timeout) {
    ProcessMessages();
    QString command = Command.trimmed();
    Log(QStringLiteral("AlternateRun: NU ") + Shown(command));
    // A Windows Installer command is read switch by switch: only its product's
    // removal runs, unattended and without a restart; an install, repair or
    // change command is made the removal of its product, one of no product is skipped.
    const TMsiexecCommand msi = ParseMsiexecCommand(command);
    if (msi.IsMsiexec) {
        const QString removal = MsiexecRemovalCommand(msi, QStringLiteral(" /passive /norestart"));
        if (removal.isEmpty()) {
            Log(QStringLiteral("Skip1..."));
            return;
        }
        command = removal;
        Log(QStringLiteral("Updated to: ") + Shown(command));
    }
    // Both forms are compared, because FirstCommand may have changed the stored command. It also
    // catches a variant that came out the same, for example when the Windows folder was unknown
    // and nothing was put in front of the name.
    if (FApp && (SameText(command, FApp->Uninstaller) || SameText(command, FFirstCommand))) {
        Log(QStringLiteral("Skip2..."));
        return;
    }
    if (Result > 0) {
        Log(QStringLiteral("Skip3..."));
        return;
    }
    // The method number picks how buttons are looked for and clicked. SeeSuccess runs after each
    // pass, so a program removed in the first is not uninstalled a second time.
    for (int method = 1; method <= 2; ++method) {
        Result = DoRun(FullyAutomatic, Timeout, CreateProcRes, command, method);
        Log(QStringLiteral("DoRun Mode: %1, Res: %2, CPR: %3").arg(method).arg(Result).arg(CreateProcRes));
        SeeSuccess(Result);
        if (Result > 0) break;
    }
}

// Makes sure the first command removes rather than installs. Commands of other programs and real
// removals pass through unchanged; an entry like "MsiExec.exe /I{code}", which would install or
// repair, is turned into the removal of that product. An empty result means that nothing may be
// run.
QString TAppUninstaller::FirstCommand(const QString& UninstallCommand) {
    const TMsiexecCommand msi = ParseMsiexecCommand(UninstallCommand.trimmed());
    if (!msi.IsMsiexec || msi.Action == maUninstall) return UninstallCommand;
    const QString removal = MsiexecRemovalCommand(msi);
    if (removal.isEmpty()) {
        // Neither a removal nor anything one could be made of: run, it would
        // install, repair or change something instead.
        Log(QStringLiteral("Windows Installer command of no product removal, not run: ") +
            Shown(UninstallCommand));
        return QString();
    }
    Log(QStringLiteral("Windows Installer command ") + Shown(UninstallCommand) +
        QStringLiteral(" read as its removal: ") + Shown(removal));
    return removal;
}

// Takes the picture that IsRemoved and IsStillInstalled later compare with. Each mark is set only
// if the thing exists now, so something that was missing from the start can never count as
// removed.
TAppUninstaller::TInstallMarks TAppUninstaller::ReadInstallMarks() const {
    TInstallMarks marks;
    if (!FApp) return marks;
    const QString key = FApp->RegistryPath;
    // A registry path outside an Uninstall branch leaves Key false, and IsStillInstalled then
    // answers false.
    if (ContainsText(key, QStringLiteral("\\Uninstall\\"))) marks.Key = RegistryKeyExists(key) != 0;
    QString code;
    const TMsiexecCommand msi = ParseMsiexecCommand(FApp->Uninstaller.trimmed());
    // The product code comes from the command if it has one, otherwise from the last part of the
    // Uninstall key, which for Windows Installer products is the code itself:
    // "...\Uninstall\{code}" gives "{code}". The text is copied first because remove changes the
    // string it is called on.
    if (msi.HasProductCode()) code = QString(msi.Product).remove(u'"');
    if (code.isEmpty() && marks.Key) code = key.mid(key.lastIndexOf(u'\\') + 1);
    const QString packed = PackedProductCode(code);
    if (!packed.isEmpty()) {
        // Windows Installer names these keys by the code in packed form, where a first group
        // 12345678 is written 87654321. A product may be registered for the machine, the user or
        // the system account (S-1-5-18), so all three places are asked and only the records found
        // are kept.
        for (const char* root :
             {"HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products\\",
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Installer\\Products\\",
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\"
              "UserData\\S-1-5-18\\Products\\"}) {
            const QString record = QString::fromLatin1(root) + packed;
            if (RegistryKeyExists(record) != 0) marks.ProductKeys << record;
        }
    }
    const QString windows = GetWindowsDir();
    const QString exe = FApp->UninstallerExe.trimmed();
    // A host such as msiexec.exe in the Windows folder is still there after any removal, so it
    // would be a false sign of a program still installed.
    marks.Uninstaller = IsOwnFile(exe, windows) && PathThere(exe);
    const QString main = FApp->ExeName.trimmed();
    marks.MainFile = IsOwnFile(main, windows) && PathThere(main);
    const QString folder = WithoutBackslash(FApp->InstallPath);
    // More than three characters are asked for so that a drive root such as "C:\" is not taken as
    // the program's folder; its file count would say nothing about the program.
    marks.Folder = folder.size() > 3 && IsOwnFile(folder, windows) && PathThere(folder);
    // IsRemoved and IsStillInstalled count with the same arguments. Change them in one place only
    // and the numbers can no longer be compared.
    if (marks.Folder) marks.FolderFiles = CountFiles(folder, 3, QStringLiteral("*.*"), 5);
    return marks;
}

// Goes from the registry to the main file to the folder and stops at the first proof, which it
// puts into words in Why. When it returns false, Why is empty.
bool TAppUninstaller::IsRemoved(const TInstallMarks& Before, QString& Why) const {
    Why.clear();
    if (!FApp) return false;
    bool recordsGone = true;
    // With no product records the loop leaves this true, and the Uninstall key decides alone. With
    // records, all of them must be gone as well.
    for (const QString& record : Before.ProductKeys) recordsGone &= RegistryKeyExists(record) == 0;
    if (Before.Key && RegistryKeyExists(FApp->RegistryPath) == 0 && recordsGone) {
        Why =
            QStringLiteral("its Uninstall key ") + Quoted(FApp->RegistryPath) +
            (Before.ProductKeys.isEmpty() ? QString() : QStringLiteral(" and its Windows Installer record")) +
            QStringLiteral(" are gone");
        return true;
    }
    // Enough by itself, even if the Uninstall key was left behind.
    if (Before.MainFile && !PathThere(FApp->ExeName.trimmed())) {
        Why = QStringLiteral("its main file ") + Quoted(FApp->ExeName.trimmed()) + QStringLiteral(" is gone");
        return true;
    }
    const QString folder = WithoutBackslash(FApp->InstallPath);
    // The folder is asked only if no main file was known before; a main file that is still there
    // outweighs a missing data file.
    if (!Before.MainFile && Before.Folder && !PathThere(folder)) {
        Why = QStringLiteral("its folder ") + Quoted(folder) + QStringLiteral(" is gone");
        return true;
    }
    if (!Before.MainFile && Before.Folder) {
        const int files = CountFiles(folder, 3, QStringLiteral("*.*"), 5);
        // One file less is enough: 40 before and 37 now reads "3 of the 40 files". An equal or
        // higher count proves nothing.
        if (files < Before.FolderFiles) {
            // The folder goes in last, so a "%1" in its name cannot be taken for a place still to
            // be filled.
            Why = QStringLiteral("%1 of the %2 files of its folder %3 are gone")
                      .arg(Before.FolderFiles - files)
                      .arg(Before.FolderFiles)
                      .arg(Quoted(folder));
            return true;
        }
    }
    return false;
}

// Not the opposite of IsRemoved: it is true only if each mark seen before is still there, and for
// a half-removed program, or one without an Uninstall key, both can be false. RunAndFinalize keeps
// its hands off the program only when this is true.
bool TAppUninstaller::IsStillInstalled(const TInstallMarks& Before) const {
    if (!FApp || !Before.Key || RegistryKeyExists(FApp->RegistryPath) == 0) return false;
    // A key with no file or folder behind it is a dead entry, not an installed program, so it does
    // not hold back the left-over removal.
    if (!Before.Uninstaller && !Before.MainFile && !Before.Folder) return false;
    for (const QString& record : Before.ProductKeys)
        if (RegistryKeyExists(record) == 0) return false;
    if (Before.Uninstaller && !PathThere(FApp->UninstallerExe.trimmed())) return false;
    if (Before.MainFile && !PathThere(FApp->ExeName.trimmed())) return false;
    const QString folder = WithoutBackslash(FApp->InstallPath);
    if (Before.Folder &&
        (!PathThere(folder) || CountFiles(folder, 3, QStringLiteral("*.*"), 5) < Before.FolderFiles))
        return false;
    return true;
}

// Only ever raises Result to 1. It does nothing if the run already succeeded, the marks were not
// read, no command was started or the user aborted; if the machine cannot be taken back, Result
// stays as DoRun left it.
void TAppUninstaller::SeeSuccess(int& Result) {
    if (Result >= 1 || !FMarksRead || !FAnyStarted || Aborted()) return;
    // The registry is read as the uninstaller left it: the machine is taken back first.
    QString error;
    if (!ReclaimMachine(error)) {
        Log(QStringLiteral("The machine is still in use (") + error +
            QStringLiteral("): whether the program is gone is not known."));
        return;
    }
    QString why;
    if (!IsRemoved(FMarksBefore, why)) return;
    Log(QStringLiteral("The program is removed: ") + why + QStringLiteral("; no other command is tried."));
    Result = 1;
}

// Returns 1 for success, 0 for no proof of it or a command that was not found, -1 for another
// start error and -2 for a time-out. ExecRes receives the start error, with 0 meaning that the
// process was created.
int TAppUninstaller::DoRun(bool FullyAutomatic, qint64 Timeout, int& ExecRes, const QString& UninstallCommand,
                           int IterationMethod) {
    MoveMouseIfNeeded();
    int result = 0;
    if (!FApp || Aborted()) return 0;
    Log(QStringLiteral("Uninstallation started for ") + Quoted(FApp->Name) +
        QStringLiteral(" with a timeout of ") + QString::number(Timeout) +
        QStringLiteral(" sec using method ") + QString::number(IterationMethod));
    Log(QStringLiteral("Uninstall String = ") + Shown(UninstallCommand));
    if (UninstallCommand.trimmed().isEmpty()) return 0;
    Log(FullyAutomatic ? QStringLiteral("Mode: Automatic") : QStringLiteral("Mode: Manual"));
    const DWORD startTime = GetTickCount();
    qint64 extraTime = 0;
    // noClicks adds up over the whole run and is not set back by a click. A wizard with no known
    // button is given up after 2 fruitless rounds; two clicks raise that limit to 10 and three to
    // 20, since a wizard that has come so far may be busy removing files.
    int buttonsClicked = 0, noClicks = 0, maxNoClickWait = 2;
    FLastWindowState.clear();
    FUninstProcessIDs.clear();
    FUninstProcessHandles.clear();
    FUninstWindowHandles.clear();
    // Has to come before StartUninstaller, or the baseline would already include what the
    // uninstaller brought up.
    TakeBaseline();
    TProgress progress;
    progress.Last = startTime;

    // In manual mode this call waits for the process, so the user works through the wizard inside
    // it and the loop below only deals with what still runs afterwards.
    ExecRes = StartUninstaller(!FullyAutomatic, Timeout, UninstallCommand);
    if (ExecRes == 0) {
        FAnyStarted = true;
        Sleep(1000);
        ProcessMessages();
        while (IsUninstallerRunning()) {
            if (Aborted()) break;
            KillBrowser();
            ProcessMessages();
            Sleep(500);
            MoveMouseIfNeeded();
            const HWND window = GetUninstallerWindowHandle(0);
            Log(QStringLiteral("GetUninstallerHandle: handle=") + QString::number(window));
            // The usual end of a finished wizard: result is still 0 here, and the clicks and run
            // time are weighed after the loop.
            if (window == 0) {
                Log(QStringLiteral("No window handle, quit!"));
                break;
            }
            NoteProgress(window, progress);
            const qint64 runTime = MsSince(startTime);
            Log(QStringLiteral("Runtime so far : %1msec (timeout: %2 sec)")
                    .arg(runTime)
                    .arg(Timeout + extraTime));
            // Method 2 can change the extra seconds through its argument; at most 300 of them are
            // added to the time-out.
            extraTime = std::min<qint64>(extraTime, 300);
            // A negative time-out means no limit, and none applies under a debugger either, where
            // a halt would use up the time.
            if (!IsDebuggerPresent() && Timeout >= 0) {
                // In 64 bits: the largest time-out times 1000 never wraps, so it never expires.
                const qint64 limit = qint64(Timeout + extraTime) * 1000;
                const qint64 idle = MsSince(progress.Last);
                // Two limits apply. With a time-out of 60 seconds and no extra time, the run ends
                // after 60 seconds without progress, or after 480 seconds in all even if it keeps
                // moving.
                if (idle > limit || runTime > RunLimitMs(Timeout)) {
                    Log(idle > limit ? QStringLiteral("No progress for %1 msec.").arg(idle)
                                     : QStringLiteral("The run has taken %1 msec in all.").arg(runTime));
                    Log(QStringLiteral("ABORT: TIMEOUT!"));
                    result = -2;
                    break;
                }
            }
            // In manual mode the round ends here: no button is clicked and no window is pulled to
            // the front while the user works.
            if (!FullyAutomatic) continue;
            int extra = int(extraTime);
            const bool clicked = IterationMethod == 1 ? ClickInterestingButton_Method1(window)
                                                      : ClickInterestingButton_Method2(window, extra);
            extraTime = extra;
            if (clicked) {
                // Noted at once, so a new page brought up by the click restarts the idle clock now
                // and not in the next round.
                NoteProgress(window, progress);
                ++buttonsClicked;
                if (buttonsClicked >= 2) maxNoClickWait = 10;
                if (buttonsClicked >= 3) maxNoClickWait = 20;
            } else {
                ++noClicks;
                Log(QStringLiteral("Nothing clicked (nc=%1).").arg(noClicks));
                Sleep(1000);
                ProcessMessages();
                if (noClicks >= maxNoClickWait) {
                    Log(QStringLiteral("No interesting buttons found, quit! (ButtonsClicked: %1)")
                            .arg(buttonsClicked));
                    // Two clicks followed by a page without known buttons pass as done. With a
                    // single click the result stays 0 and the run time decides further down.
                    if (buttonsClicked >= 2) result = 1;
                    break;
                }
            }
            KillBrowser();
            FocusWindow(window);
        }
        UpdateHandleListsToLog();
        KillBrowser();
        // A run that timed out leaves nothing of its uninstaller open: a page
        // left with its restart choice selected would restart the machine at
        // the next press of its user.
        if (result == -2) EndOwnProcesses();
        // Only an automatic run ends what is left over; in manual mode the user may still have a
        // closing page open. The process handles kept by StartUninstaller are given back here,
        // after their last use.
        if (FullyAutomatic) {
            for (int i = 0; i < FUninstWindowHandles.Count(); ++i)
                KillProcessByWindowHandle(HWND(FUninstWindowHandles.get(i)));
            for (int i = 0; i < FUninstProcessIDs.Count(); ++i)
                KillProcessByProcessID(DWORD(FUninstProcessIDs.get(i)));
            for (int i = 0; i < FUninstProcessHandles.Count(); ++i)
                if (FUninstProcessHandles.get(i) != 0) CloseHandle(HANDLE(FUninstProcessHandles.get(i)));
        }
    } else if (ExecRes == ERROR_FILE_NOT_FOUND || ExecRes == ERROR_PATH_NOT_FOUND ||
               ExecRes == ERROR_INVALID_NAME) {
        // A path that leads nowhere is not an error of the uninstaller, so it counts as 0 and not
        // as -1; either way the other variants are still tried.
        result = 0;
    } else {
        result = -1;
    }
    const qint64 runTime = MsSince(startTime);
    Log(QStringLiteral("Final uninstallation runtime: %1 msec").arg(runTime));
    Sleep(1000);
    ProcessMessages();
    KillProcessByExename(ExtractUninstallerExename(UninstallCommand));
    KillBrowser();
    Sleep(1000);
    ProcessMessages();
    Log(QStringLiteral("Uninstaller done, buttons clicked: ") + QString::number(buttonsClicked));
    // One click and more than two seconds of run time pass as success; the time was taken before
    // the pauses above, so they do not count. A manual run has no clicks and stays at 0 until
    // SeeSuccess finds the program gone. Results of -1 and -2 are kept.
    if (result == 0 && buttonsClicked > 0 && runTime > 2000) result = 1;
    // Windows reuses process ids and handle values, so one kept into the next run could stand for
    // a different process by then.
    FUninstProcessIDs.clear();
    FUninstProcessHandles.clear();
    FUninstWindowHandles.clear();
    FTracking = false;
    FStartedIds.clear();
    FBaseline.clear();
    Log(QStringLiteral("Uninstallation result: ") + QString::number(result));
    return result;
}

// Moves the idle clock on only when something new appears: more windows than the highest number so
// far, or a page not seen before. For pages A, B, A the third leaves the clock alone, so a wizard
// going in circles still times out.
void TAppUninstaller::NoteProgress(HWND Window, TProgress& Progress) {
    bool advanced = false;
    if (FUninstWindowHandles.Count() > Progress.Windows) {
        Progress.Windows = FUninstWindowHandles.Count();
        advanced = true;
    }
    // A page is the window with its texts; one seen before in this run (a
    // wizard that goes round) is no progress.
    const QString page = QString::number(Window) + u'|' + ReadWindowTexts(Window);
    if (!Progress.Pages.contains(page)) {
        Progress.Pages.insert(page);
        advanced = true;
    }
    if (advanced) Progress.Last = GetTickCount();
}

qint64 TAppUninstaller::RunLimitMs(qint64 Timeout) {
    // However it keeps advancing, a run ends in bounded time: three times its
    // time-out and five minutes more.
    if (Timeout >= qint64(std::numeric_limits<int>::max())) return std::numeric_limits<qint64>::max();
    // A time-out of 60 seconds gives (180 + 300) * 1000 = 480000 ms. Negative values do not get
    // here, as DoRun checks for them first.
    return (3 * Timeout + 300) * 1000;
}

void TAppUninstaller::EndOwnProcesses() {
    const std::vector<DWORD> ended = EndStartedTree();
    QStringList ids;
    for (DWORD pid : ended) ids << QString::number(pid);
    Log(QStringLiteral("Timed out: the uninstaller's own processes ended (") +
        (ids.isEmpty() ? QStringLiteral("none left") : ids.join(QStringLiteral(", "))) + u')');
}

// Returns 0 once the process is created, otherwise a Windows error code that is never 0. The
// process handle belongs to FUninstProcessHandles and is closed by DoRun, unless this method waits
// for the process and closes it itself.
int TAppUninstaller::StartUninstaller(bool WaitToClose, qint64 Timeout, const QString& UninstallCommand) {
    MoveMouseIfNeeded();
    Log(QStringLiteral("Starting Uninstaller process..."));
    STARTUPINFOW startup;
    PROCESS_INFORMATION info;
    // The whole command goes in as the command line, so that its quotes and
    // arguments reach the uninstaller as Windows' shell would hand them over.
    int result = 0;
    if (CreateProcessW(QString(), UninstallCommand, nullptr, nullptr, 0, 0, nullptr, QString(), &startup,
                       &info)) {
        Log(QStringLiteral("Process created! ProcessID=%1, ProcessHandle=%2")
                .arg(info.dwProcessId)
                .arg(info.hProcess));
        FUninstProcessIDs.add(int(info.dwProcessId));
        FUninstProcessHandles.add(int(info.hProcess));
        FStartedIds.push_back(info.dwProcessId);
        // Closing the thread handle does not stop the thread; it only gives back a handle that has
        // no further use here.
        CloseHandle(info.hThread);
        WaitForUninstallerToStart();
        if (WaitToClose) {
            const bool noLimit = Timeout >= std::numeric_limits<int>::max() || Timeout < 0;
            if (noLimit) {
                // Waits in steps so that the abort button is heard; a wait that
                // passes no time (nothing left that could end the process) stops.
                while (!Aborted()) {
                    const DWORD before = GetTickCount();
                    // Each step lasts up to 60 seconds, so an abort is noticed within about a
                    // minute. Any answer but a time-out, a failed wait included, ends the waiting.
                    if (WaitForSingleObject(info.hProcess, 60000) != WAIT_TIMEOUT) break;
                    if (GetTickCount() == before) break;
                    ProcessMessages();
                }
            } else {
                // Stays one below INFINITE, which Windows reads as waiting for ever: 5000000
                // seconds would be 5000000000 ms, more than a DWORD holds, and is cut to
                // 4294967294.
                const qint64 ms = std::min<qint64>(Timeout * 1000, qint64(INFINITE) - 1);
                // The answer is not needed: if the process still runs after the time-out, the loop
                // in DoRun takes over.
                WaitForSingleObject(info.hProcess, DWORD(std::max<qint64>(ms, 0)));
            }
            CloseHandle(info.hProcess);
            // Taken off the list, since DoRun would otherwise close the same handle a second time.
            FUninstProcessHandles.deleteValue(int(info.hProcess));
        }
    } else {
        // Read before anything else is called, because the logging and message handling that
        // follow could overwrite the error code.
        result = int(GetLastError());
        // A failure must not return 0, which DoRun takes for a created process.
        if (result == 0) result = ERROR_INVALID_NAME;
        const QString reason = CreateProcessFailureReason();
        if (!reason.isEmpty()) Log(QStringLiteral("Process not created: ") + reason);
        // Remembered for RunAndFinalize, which leaves the program alone if this was the reason and
        // no other command could be started.
        if (result == ERROR_BAD_EXE_FORMAT)
            FBadFormatReason = reason.isEmpty() ? QStringLiteral("error 193") : reason;
    }
    Log(QStringLiteral("StartUninstaller result: ") + QString::number(result));
    return result;
}

// Returns when GetUninstallerWindowHandle(3) finds a window, or after about 30 seconds without
// one. It gives no result: DoRun finds out by itself whether anything is running.
void TAppUninstaller::WaitForUninstallerToStart() {
    Log(QStringLiteral("Waiting for uninstaller to Start..."));
    const DWORD start = GetTickCount();
    auto waited = [&] { return qRound(double(MsSince(start)) / 1000.0); };
    auto logWaited = [&] { Log(QStringLiteral("Waited %1 seconds so far...").arg(waited())); };
    int outer = 0;
    while (true) {
        int inner = 0;
        do {
            for (int i = 0; i < FUninstProcessHandles.Count(); ++i) {
                // WaitForInputIdle returns at once for a process without a message queue, so the
                // pause after it keeps the loop from spinning.
                WaitForInputIdle(HANDLE(FUninstProcessHandles.get(i)), 1000);
                ProcessMessages();
                Sleep(100);
            }
            if (FUninstProcessHandles.Count() == 0) Sleep(100);
            ++inner;
            // waited() is rounded, so the inner loop goes on until about 30.5 seconds have passed:
            // 30.4 counts as 30, 30.5 as 31. The count of 501 rounds is a second stop that does
            // not depend on the clock.
            logWaited();
        } while (GetUninstallerWindowHandle(3) == 0 && waited() <= 30 && inner < 501);
        for (int i = 0; i < FUninstWindowHandles.Count(); ++i) {
            const HWND window = HWND(FUninstWindowHandles.get(i));
            DWORD_PTR answer = 0;
            // WM_NULL does nothing in the window, but the call returns only when the window's
            // thread answers or a second is over, so it waits for a busy window. With SMTO_BLOCK
            // this thread handles no incoming calls meanwhile; with SMTO_NORMAL it does.
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &answer);
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer);
            WaitForUninstallerProgressBar(window);
            ProcessMessages();
            Sleep(100);
            logWaited();
            if (GetUninstallerWindowHandle(3) != 0 || MsSince(start) > 30000) break;
        }
        if (++outer >= 51) {
            Sleep(1);
            break;
        }
        logWaited();
        if (GetUninstallerWindowHandle(3) != 0 || MsSince(start) >= 31000) break;
    }
    Log(QStringLiteral("Waiting done, waited %1 seconds in total.").arg(waited()));
}

// Unlike WaitForUninstallerToStart, it does not leave when a window turns up but goes on for about
// 5 seconds or 51 rounds. The clock is checked only between rounds, and each process and window
// may hold a round up for 5 seconds or more, so it can take longer.
void TAppUninstaller::WaitForUninstallerToWork() {
    Log(QStringLiteral("Waiting for uninstaller to work..."));
    const DWORD start = GetTickCount();
    for (int outer = 0; outer < 51 && MsSince(start) <= 5000; ++outer) {
        int inner = 0;
        do {
            for (int i = 0; i < FUninstProcessHandles.Count(); ++i) {
                WaitForInputIdle(HANDLE(FUninstProcessHandles.get(i)), 5000);
                MoveMouseIfNeeded();
                Sleep(100);
            }
            if (FUninstProcessHandles.Count() == 0) Sleep(100);
            ++inner;
        } while (GetUninstallerWindowHandle(3) == 0 && MsSince(start) <= 5000 && inner < 501);
        for (int i = 0; i < FUninstWindowHandles.Count(); ++i) {
            const HWND window = HWND(FUninstWindowHandles.get(i));
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer);
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
            WaitForUninstallerProgressBar(window);
            MoveMouseIfNeeded();
        }
    }
    Log(QStringLiteral("Waiting done, waited: %1 msec").arg(MsSince(start)));
}

// Waits while a progress bar moves: 5 seconds, and one more for each reading above the last, up to
// 60 more. Four rises allow 9 seconds. A reading of -1 ends the wait at once, and the 100 passes
// keep the pauses to 20 seconds in all.
void TAppUninstaller::WaitForUninstallerProgressBar(HWND Window) {
    const DWORD start = GetTickCount();
    int previous = -1, extraSeconds = 0;
    for (int pass = 0; pass < 100; ++pass) {
        const int percent = ReadWindowProgressBarValue(Window);
        MoveMouseIfNeeded();
        if (percent == -1) break;
        // The first reading has nothing to be compared with, so it does not count as a rise.
        if (previous >= 0 && percent > previous && extraSeconds < 60) ++extraSeconds;
        previous = percent;
        Sleep(200);
        ProcessMessages();
        if (MsSince(start) > 5000 + 1000 * qint64(extraSeconds)) break;
    }
}

// --- Small routines -----------------------------------------------------------

void TAppUninstaller::MoveMouseIfNeeded() {
    // Runs on every call, even when the mouse stays put, so the many places that call this or Log
    // keep this program's windows answering during long waits. Event handlers can therefore run in
    // the middle of them, one that sets the abort flag included.
    ProcessMessages();
    if (MsSince(FLastMouseMove) <= 60000) return;
    // Set before the position is read, so a failed read is not repeated until the next minute has
    // passed.
    FLastMouseMove = GetTickCount();
    POINT point;
    if (!GetCursorPos(&point)) return;
    // Up to 99 pixels each way, with a second draw for the sign: from (500, 300), draws of 40 and
    // 25 with the second one turned negative lead to (540, 275).
    int dx = CreateRandomNumber(0, 99), dy = CreateRandomNumber(0, 99);
    if (CreateRandomNumber(0, 9) > 5) dx = -dx;
    if (CreateRandomNumber(0, 9) > 5) dy = -dy;
    SetCursorPos(point.x + dx, point.y + dy);
    ProcessMessages();
}

// Windows may refuse to bring another program's window to the front; the results are ignored and
// the loop in DoRun tries again each round. Messages are handled after each step, so that the
// change can take effect before the next.
void TAppUninstaller::FocusWindow(HWND Window) {
    if (Window == 0 || !IsWindowVisible(Window)) return;
    SetForegroundWindow(Window);
    ProcessMessages();
    SetActiveWindow(Window);
    ProcessMessages();
    BringWindowToTop(Window);
    ProcessMessages();
}

// More than a write to the list: each line also handles waiting messages and may move the mouse,
// even with no log set. MoveMouseIfNeeded must therefore not log anything itself, or the two would
// call each other without end.
void TAppUninstaller::Log(const QString& Line) {
    MoveMouseIfNeeded();
    if (FLog) FLog->Add(Line);
}

// The three numbers are windows, process handles and process ids, in that order.
void TAppUninstaller::UpdateHandleListsToLog() {
    Log(QStringLiteral("Handles: %1/%2/%3")
            .arg(FUninstWindowHandles.Count())
            .arg(FUninstProcessHandles.Count())
            .arg(FUninstProcessIDs.Count()));
}

// Ends with a backslash, which the prefix test in IsOwnFile and the joining in RunAndFinalize both
// depend on. An empty answer stays empty.
QString TAppUninstaller::GetWindowsDir() {
    QString dir;
    GetWindowsDirectoryW(&dir, MAX_PATH);
    return WithBackslash(dir);
}

QString TAppUninstaller::GetSystemDir() {
    QString dir;
    GetSystemDirectoryW(&dir, MAX_PATH);
    return WithBackslash(dir);
}
