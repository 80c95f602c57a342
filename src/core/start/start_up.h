#pragma once
// How the program starts and stops, on the main thread:
//   StartApplication        the machine, the Qt application, then the runs
//   RunApplication          the runs of the program in this process: each on
//                           the machine opened from its folder, again while
//                           the last run asked to start anew
//   InitalizeApplication    error mode, folders and settings, environment, services, language
//   StartApplicationVexlo   product record, title, first window, message loop
//   TerminateApplication    hides everything, writes settings at once, posts the quit
// After the loop the objects of the global records are freed, the INI stores'
// saver writes what it holds and the machine is saved.
#include <QString>
#include <functional>
#include <memory>

#include "core/cust_types.h"

class QListWidget;
class QWidget;
class TMachine;

// Exit statuses of the program.
constexpr int kExitNoMachine = 2;      // the machine folder cannot be opened
constexpr int kExitNoFirstWindow = 3;  // the first window could not be shown

// Registers the windows' factories (xf2_RegisterForm); called before each run,
// since the end of a run forgets them.
using TRegisterWindows = std::function<void()>;

// The program's main: the machine of WINEPREFIX (else ~/.wine), a Qt
// application, then RunApplication; the process's exit status.
int StartApplication(int& argc, char** argv, const TRegisterWindows& RegisterWindows);

// The runs of the program, in the running Qt application. A run opens the
// machine from Folder (the first run takes FirstMachine when given), calls
// RegisterWindows, runs InitalizeApplication and StartApplicationVexlo, and
// tears down as at the program's end: windows freed, every worker stopped and
// joined, the records emptied, the INI saver finished, the machine saved and
// closed. When the run asked to start the program anew (the shell told to
// open ProgramFilePath(): program_process.h), the next run follows in the
// same process, with nothing of the last one left: the caches a new process
// would not have are emptied, the privileges, error mode, quit count and
// message pump are as at a start, and a quit message or start-up job still
// queued by the last run does not reach it. The last run's exit status, or
// kExitNoMachine when a machine cannot be opened.
int RunApplication(const QString& Folder, const TRegisterWindows& RegisterWindows,
                   std::unique_ptr<TMachine> FirstMachine = nullptr);

// Everything before the first window: the error mode, the program folders and
// the settings manager, the environment, the services the lower layers call.
void InitalizeApplication();

// The program folders, the settings manager and the folder verifier, started
// with ProgramFolderLists().
void InitProgramDirsAndSettingsManager();
// Path made absolute (below Env.AppDirs.AppDir when relative), ending with a
// backslash; an invalid path becomes the fall-back folder of PathType. The
// folder is created when missing.
QString FixPath(const QString& Path, TAppPathType PathType);
// "%TEMP%" (then "%TMP%") followed by "zq88HX_2013\" when that folder exists or
// can be made in one step; else Env.AppDirs.AppDir followed by "Temp\".
QString PrepareTempDir();

// What the folder verifier (Tools.ThreadedFileVerificator) is handed: the
// folders (and the one file) that must exist, and those whose read-only flags
// are cleared. The second list leaves out the program folder itself and drive roots.
struct TProgramFolderLists {
    QStringList MustExist;
    QStringList ClearReadOnly;
};
TProgramFolderLists ProgramFolderLists();

// Fills Env and GlobalVars and creates the shared objects that exist.
void DetectEnvironment();
// The version flags of Env.Information.Windows for a version record.
struct TWindowsVersionFlags {
    bool WinNT4 = false, Win2k = false, WinXP = false, WinVista = false, Win7 = false, Win8 = false;
    bool operator==(const TWindowsVersionFlags&) const = default;
};
TWindowsVersionFlags WindowsVersionFlags(DWORD Major, DWORD Minor, DWORD Build, DWORD PlatformId, bool Win64);

// The base address of the maker's web service, ending with "/" (a build value;
// tests set another).
QString WebServiceBase();
void SetWebServiceBase(const QString& Base);
// The product page: page "services/app_enter.php" with id 4 and H 0.
QString HomepageUrl();

// The product record, the title, the first window and the message loop; the
// loop's exit status. The first window is shown through the window registry;
// without a factory for it the run prints that it is not built yet, shuts
// down and ends with kExitNoFirstWindow.
int StartApplicationVexlo();
// 153 (the wizard) when "FileCache.dat" is in Env.AppDirs.CacheDir, else 106 (the tutorial).
int FirstWindowNumber();
// Fills ModulesList with a line per module of ScanModules (a blank and the
// module's translated caption, from the check list "CheckListBox1" of the
// registry-cleaner window, 3), each carrying a TModuleProgressItem; sorted.
void InitHiveScrubModuleList(const QList<int>& ScanModules, QListWidget* ModulesList);

// The application's main window (none until the windows exist).
void SetAsMainForm(QWidget* Form);
QWidget* MainForm();

// Orderly shut-down; a second call only tells the application to terminate.
// An exception inside ends it silently. CallerID names the caller in a trace line.
void TerminateApplication(DWORD CallerID, bool WindowsShutdown);
// Shut-down hook: tells every running worker thread to stop, then lets messages through.
void KillThreads(DWORD Form);
// The message manager is silent while the run mode is not normal.
void UpdateApplicationRunMode();

// Chooses and loads the language file and binds the text record L to the
// translator (in application mode 4).
void InitLanguage();

// The services the foundation and the components call, answered from the
// global records; set once the records are filled. Messages and questions go
// to Tools.MsgManager, GetForm to system_helpers; IsDangerousFile and
// IsDangerousDir ask Tools.SafetyNet and also keep the settings folder (its
// preference files excepted).
void InstallCoreServices();
