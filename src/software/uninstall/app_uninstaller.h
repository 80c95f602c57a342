#pragma once
// The uninstaller runner: one object serves a whole removal run. For each
// program it starts the program's uninstaller, finds the processes and
// top-level windows that belong to it, watches them until they are gone and,
// in automatic mode, ends what is left and tries other forms of the command.
// Every step is traced into the wizard's run log.
//
// Ending a process by name is bounded to what this run owns: the processes it
// started, their descendants, and those that were not running when the run
// began; a shared Windows host (msiexec, rundll32, ...) only when this run
// started it or one of its ancestors.
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "foundation/small_containers.h"
#include "platform/string_list.h"
#include "platform/win_types.h"
#include "software/uninstaller_buttons.h"

class TInstalledApp;
class THiveScrubIgnoreListBuilder;
class TIgnoreList;
class TSafetyNet;

// Refilled by every top-level window enumeration: the visible, enabled
// windows with a caption.
extern TIntList IAU_Global_WindowHandleList;
// Caption and handle of the buttons and radio buttons of the window read last.
extern TIntStringList IAU_Global_ButtonList;
extern TIntStringList IAU_Global_RadioButtonList;

class TAppUninstaller {
public:
    // Any of the folder lists may be null.
    TAppUninstaller(THiveScrubIgnoreListBuilder* HSILB, const TStringList* DesktopDirs,
                    const TStringList* StartmenuDirs, const TStringList* ProgramDirs);
    ~TAppUninstaller();
    TAppUninstaller(const TAppUninstaller&) = delete;
    TAppUninstaller& operator=(const TAppUninstaller&) = delete;

    void Setup(TStringList* LogSL, const TStringList* IgnoreDirs, bool KillEmAll, bool InitLog,
               bool* Aborted);
    void AddLocalizedNextString(const QString& Word);
    void AddLocalizedFinishString(const QString& Word);
    void AddLocalizedCloseString(const QString& Word);
    void AddLocalizedNoString(const QString& Word);
    void AddLocalizedRebootString(const QString& Word);

    // True when no uninstaller window is open; the captions of those open go to CloseWindows.
    bool CanBeRun(TStringList& CloseWindows);
    void SetApp(TInstalledApp* App) { FApp = App; }
    // 1: handled; 180: security software, left alone; 0: nothing was run and
    // nothing removed (aborted, or a program the machine cannot run). The
    // registry's changes are written to the hive files before it returns.
    int Run(bool FullyAutomatic, bool CanKillApps, qint64 Timeout);

    // The run loop: 1 driven, 0 not run or ended without a click, -1 not
    // created, -2 timed out. ExecRes receives the process creation's error code.
    int DoRun(bool FullyAutomatic, qint64 Timeout, int& ExecRes, const QString& UninstallCommand,
              int IterationMethod);
    int FinalizeUninstallation(int FileCountBefore, int UninstallerResult);

    // --- Left-over removal (leftover_removal.cpp) ---
    // The ".lnk" files of the desktop and start-menu folders; the first call of the runner does the work.
    void BuildShortcutList();
    // Adds to List each path's twin under every other program folder.
    void ExpandDirList(TStringList& List);
    void DeleteRemainingFiles();
    void DeleteRemainingDirs();
    void DeleteRemainingRegData();
    // Deletes the Run and RunOnce values whose program file was one of the
    // program's and is gone.
    void DeleteStartupEntries();
    const TStringList& Shortcuts() const { return FShortcuts; }

    // --- Processes and windows of the uninstaller ---
    void DetectUnistallerProcesses();
    void DetectUnistallerProcessesByProcessID(DWORD ProcessID, const QString& RefFilename,
                                              const QString& RefFilename2);
    void DetectUnistallerWindowHandles(DWORD ListWindowsOfProcessID);
    HWND GetUninstallerWindowHandle(int RequireWindowLevel);
    bool IsUninstallerRunning();
    void KillProcessByProcessID(DWORD ProcessID);
    // Asks the window to close; one that stays (asking its user something) is
    // left alone and logged, unless its program is the removed program's own
    // (its file in the program's folder) or this run started it.
    void KillProcessByWindowHandle(HWND Window);
    // Whether the process may be ended without its user's answer: its file
    // lies in the program's folder, or this run started it (or its parent).
    bool MayEndUnasked(DWORD Pid) const;
    // Whether the kill mode asks the window to close: visible, not the shell's, a button or the product's.
    static bool IsClosableWindow(HWND Window);
    // The captions of the other programs' windows the kill mode would ask to
    // close, in the windows' order, then the file names of the programs
    // without a window below Program Files that it would end.
    static QStringList OpenProgramsToClose();
    bool IsInProgramFolder(const QString& Image) const;
    static QString ProcessImage(DWORD Pid);
    bool KillProcessByExename(const QString& Exename);
    void KillBrowser();
    void KillNonSystemProcesses();
    void CloseNonSystemWindows();
    static QString ExtractUninstallerExename(const QString& UninstallCommand);

    // --- Reading a window ---
    static QString ReadWindowCaption(HWND Window);
    static QString ReadWindowClassName(HWND Window);
    static QString ReadWindowTexts(HWND Window);
    // The same texts, the statics with the 0x80 bit (SS_NOPREFIX) among
    // them: a message box shows its question in such a static.
    static QString ReadWindowTexts(HWND Window, bool WithNoPrefixStatics);
    static void ReadWindowButtons(HWND Window);
    static void ReadWindowRadioButtons(HWND Window);
    static int ReadWindowProgressBarValue(HWND Window);
    static QString ReadButtonText(HWND Window);

    // --- Pressing the uninstaller's buttons (uninstaller_buttons.cpp) ---
    // The kind of button a caption names, by the word lists; MatchType says how.
    TButtonType GetButtonType(const QString& Caption, TMatchType& MatchType) const;
    // The caption's score: the kind's weight times the match's, or -9..11 for
    // a caption of no kind; negated with FindCancel.
    int GetButtonValue(const QString& Caption, bool FindCancel) const;
    // Presses the best button of the window by its enumerated buttons: true
    // when the window changed after the press.
    bool ClickInterestingButton_Method1(HWND WindowHandle);
    // Presses the best button of the window found by walking its tab order;
    // a new window state since the last call adds 5 to ExtraTime (seconds).
    bool ClickInterestingButton_Method2(HWND WindowHandle, int& ExtraTime);
    // Presses ButtonHandle (0: Return in the window) by the ways that apply,
    // until the window's texts change; true when they did.
    bool SendMouseClick(HWND WindowHandle, HWND ButtonHandle, bool UseOnlyBestMethod);
    // Whether the window's texts (its message-box question too) name a restart.
    bool IsWindowRebootRelated(HWND WindowHandle);
    // Clicks the choices of the button list as last read that postpone a restart.
    void HandleRebootQueryDialog(HWND WindowHandle);
    // Whether the window asks to restart now and none of its postponing
    // choices is selected: its yes-type buttons would then restart the machine.
    bool AsksToRestartNow(HWND WindowHandle);
    // Whether one of the window's postponing choices ("I want to manually
    // reboot later") is selected.
    bool IsRestartPutOff(HWND WindowHandle);
    // Lets the uninstaller take the postponing click, for at most a second:
    // whether the choice is then selected.
    bool WaitForRestartPutOff(HWND WindowHandle);
    // Whether pressing Caption in a window that asks (AsksToRestartNow) would restart the machine.
    bool IsRestartNowAnswer(const QString& Caption, bool WindowAsks) const;
    // The best of the captions that finishes or closes a page without a
    // restart, with its score; -1 when none does.
    int FinishingButton(const QStringList& Captions, int& Score) const;

    // --- Small routines ---
    void MoveMouseIfNeeded();
    void FocusWindow(HWND Window);
    void Log(const QString& Line);
    void UpdateHandleListsToLog();
    static QString GetWindowsDir();
    static QString GetSystemDir();
    static QString GetCustomDir(const QString& Name);

    // What the runner holds, for its callers and tests.
    const TStringList& NextButtonStrings() const { return FNextButtonStrings; }
    const TStringList& FinishButtonStrings() const { return FFinishButtonStrings; }
    const TStringList& CloseButtonStrings() const { return FCloseButtonStrings; }
    const TStringList& NoButtonStrings() const { return FNoButtonStrings; }
    const TStringList& RebootStrings() const { return FRebootStrings; }
    const TStringList& ProgramDirs() const { return FProgramDirs; }
    const TIntList& UninstWindowHandles() const { return FUninstWindowHandles; }
    const TIntList& UninstProcessIDs() const { return FUninstProcessIDs; }
    const TIntList& OwnWinHandles() const { return FOwnWinHandles; }
    QString ProgramFilesDir1() const { return FProgramFilesDir1; }
    QString ProgramFilesDir2() const { return FProgramFilesDir2; }
    // Whether the last Run skipped the left-over removal, and why.
    QString LeftOverRemovalSkipped() const { return FRemovalSkipped; }
    // The start-up values the left-over removals of this runner deleted, as "key|name".
    const QStringList& StartupValuesRemoved() const { return FStartupValuesRemoved; }
    // Whether the last Run found the program still installed after its
    // uninstaller ended (the user declined, or the uninstaller failed).
    bool KeptInstalled() const { return FKeptInstalled; }

    // The marks of an installed program the runner checks after an
    // uninstaller: its Uninstall key, its Windows Installer product records,
    // its uninstaller file, its main file and its folder. A mark counts only
    // when it was there before the run.
    struct TInstallMarks {
        bool Key = false;
        QStringList ProductKeys;  // the product records that were there
        bool Uninstaller = false;
        bool MainFile = false;
        bool Folder = false;
        int FolderFiles = 0;  // the files in the folder, three levels down
    };
    TInstallMarks ReadInstallMarks() const;
    // What was to be removed is gone: the Uninstall key and the product
    // records, or the main file (when no main file is known: the folder, or
    // some of the files in it). Why goes to Why.
    bool IsRemoved(const TInstallMarks& Before, QString& Why) const;
    // Everything that made the program installed is still there: the
    // Uninstall key, the product records, the uninstaller, the main file and
    // every file of the folder.
    bool IsStillInstalled(const TInstallMarks& Before) const;
    // The command the runner starts first: a Windows Installer command is
    // turned into its product's removal.
    QString FirstCommand(const QString& UninstallCommand);

    // The wizard's additions to the built-in button words, in its order;
    // Localized holds the system's and the language file's words, each list's in turn.
    struct TLocalizedWords {
        QStringList SystemNext, SystemNo, SystemFinish;
        QStringList Next, Finish, Close, No, Reboot;
    };
    void AddWizardButtonWords(const TLocalizedWords& Localized);

private:
    // Run without the saving of the registry at its end.
    int RunAndFinalize(bool FullyAutomatic, bool CanKillApps, qint64 Timeout);
    // A running process as seen when the run loop began.
    struct TProcessMark {
        DWORD Pid = 0;
        quint64 Created = 0;
    };

    TInstalledApp* FApp = nullptr;
    TIntList FUninstProcessIDs{100};
    TIntList FUninstProcessHandles{100};
    TIntList FUninstWindowHandles{100};
    TStringList FNextButtonStrings, FFinishButtonStrings, FCloseButtonStrings, FNoButtonStrings,
        FRebootStrings;
    TStringList FDesktopDirs, FStartmenuDirs, FShortcuts, FProgramDirs;
    std::unique_ptr<TIgnoreList> FIgnoreDirs;
    std::unique_ptr<TSafetyNet> FSafetyNet;
    QString FProgramFilesDir1, FProgramFilesDir2;
    bool FKillEmAll = false;
    THiveScrubIgnoreListBuilder* FHSILB = nullptr;
    TIntList FOwnWinHandles{100};
    bool* FAborted = nullptr;
    TStringList* FLog = nullptr;
    QString FLastWindowState;
    DWORD FLastMouseMove = 0;

    // Ownership of the processes this run deals with.
    bool FTracking = false;
    std::vector<TProcessMark> FBaseline;
    std::vector<DWORD> FStartedIds;
    // Of the current Run: whether any attempt started a process, the last refusal of a file the machine
    // cannot run.
    bool FAnyStarted = false;
    QString FBadFormatReason;
    QString FRemovalSkipped;
    QStringList FStartupValuesRemoved;
    // The processes whose window stayed open after a close request of this run.
    QSet<DWORD> FStayingPids;
    bool FKeptInstalled = false;
    QString FFirstCommand;  // the command the last Run started first
    TInstallMarks FMarksBefore;
    bool FMarksRead = false;

    // What the run loop counts as progress: a new window of the uninstaller's,
    // a page not seen before in this run, a press that changed the window.
    struct TProgress {
        DWORD Last = 0;
        int Windows = 0;
        QSet<QString> Pages;
    };
    void NoteProgress(HWND Window, TProgress& Progress);
    // The longest a run may take in all, in milliseconds.
    static qint64 RunLimitMs(qint64 Timeout);
    // Ends the processes this run started and their descendants, and logs which.
    void EndOwnProcesses();
    // (app_uninstaller_tracking.cpp) The ids of those ended.
    std::vector<DWORD> EndStartedTree();

    bool Aborted() const { return FAborted && *FAborted; }
    void InitButtonSearchWords();
    static void InitList(TStringList& List);
    int StartUninstaller(bool WaitToClose, qint64 Timeout, const QString& UninstallCommand);
    void WaitForUninstallerToStart();
    void WaitForUninstallerToWork();
    void WaitForUninstallerProgressBar(HWND Window);
    void AlternateRun(const QString& Command, int& Result, int& CreateProcRes, bool FullyAutomatic,
                      qint64 Timeout);
    // After an uninstaller ran: a run counted as failed whose program is gone is a success.
    void SeeSuccess(int& Result);
    void RefillWindowList();
    bool IsOwnWindow(HWND Window) const;
    void TakeBaseline();
    // Whether this run may end or claim the process (see the header's note).
    bool MayEnd(DWORD Pid, DWORD ParentPid, const QString& ExeFile,
                const std::vector<std::pair<DWORD, DWORD>>& Parents) const;
    bool TerminatePid(DWORD Pid);

    // Of the left-over removal: the wizard's kept paths and the safety net's folders.
    bool IsProtected(const QString& Path) const;
    struct TProgramPlaces;
    TProgramPlaces ProgramPlaces() const;
    void DeleteIfWithoutFiles(const QString& Folder);
    // Deletes the publishers' keys (HKLM or HKCU, Software or its 32-bit node)
    // that the removal of RemovedKeys left without sub-keys and values.
    void DeleteEmptiedPublisherKeys(const QStringList& RemovedKeys);
    // A key the removal meant to delete and could not: the log says so.
    void LogKeyNotDeleted(const QString& Key, LONG Error);
};

// The eight name parts that mark security software, which the runner leaves alone.
const QStringList& SecuritySoftwareNames();
// Whether Text contains Part, ignoring case; an empty part is never contained.
bool ContainsText(const QString& Text, const QString& Part);
