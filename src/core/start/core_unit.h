#pragma once
// The work the program needs once per run but that must not hold up the first
// window: RunOnceOnStartup, queued by the first window's after-show step (and
// the wizard's), called directly by the initial set-up; its steps run once
// per run, whichever caller comes first. Main thread only.
//
//   1  the user's global ignore list ("GlobalIgnoreList") into both global lists
//   2  SetupRDA
//   3  the folder detector (Tools.SystemDirs), its worker started
//   4  UnsetupDovekitor
//   5  SetupUninstallerShortcuts
//   6  UpdateGlobalVars_SearchDirs
//   7  UpdateRunStatistics
//   8  the saved registry cache loaded (LoadRegistryCache)
//   9  "Misc" / "ShowOnce" / "RestartHX" := false
//  10  VerifyTagSystemStorageFile
#include <QString>
#include <functional>

void RunOnceOnStartup();
// For tests: runs before each step of RunOnceOnStartup with the step's number
// (1 to 10), so that a test may look at the program or move the clock there.
void SetRunOnceOnStartupStepHook(std::function<void(int Step)> Hook);

// The common-data file "ComDa.dat" and the junk-data file "JD.dat" of the
// cache folder, read under their built-in passwords, into the shared registry
// data analyzer (Tools.RegistryDataAnalyzer). A list a file does not give
// (file missing, damaged, cut, of another password, over kDataFileLimit)
// leaves the analyzer's own data of its role, and so do both files missing;
// nothing is reported.
void SetupRDA();
constexpr qint64 kDataFileLimit = qint64(4) << 20;
// The sub-sections of "ComDa.dat" (each list under the name "0"), in the order
// SetCommonData takes them: "CommonFileExts", "SpecialFileExts", "FileNames",
// "DirNames"; of "JD.dat": "JunkData".
extern const char* const kCommonDataSections[4];
extern const char* const kJunkDataSection;

// The shared analyzer's scan options for the initial set-up's analysis: 64-bit
// Windows as Env knows it, the default safety setting.
void SetupRegistryDataAnalyzer();

// "TagSystem.dat" in the settings folder: made, with the editor's default
// width 331 and height 396, when it is missing.
void VerifyTagSystemStorageFile();

// While "Interface" / "Settings" / "ShowStats" is on (the default): the
// start count "Statistics" / "General" / "Startups" goes up by one, and
// "FirstRun" there gets the present date and time unless it holds one.
void UpdateRunStatistics();

// GlobalVars.SearchDirs := the folder detector's search folders without the
// drives left out of file caching (GetIgnoredDrives2); nothing before the
// detector exists.
void UpdateGlobalVars_SearchDirs();

// What the Dovekit registry-compactor tool leaves behind: a boot-time command
// ("CmdLine" of HKEY_LOCAL_MACHINE\System\Setup, a text naming "Dovekit.exe",
// letter case ignored) is emptied with "SetupType" 0, and the machine's Run
// value "zq88 Halvix Dovekit" deleted. A "CmdLine" that is no text, or names
// another program, stays; a key that cannot be opened skips its step.
void UnsetupDovekitor();

// "Uninstall.lnk" in the program folder, and in its "Uninstall\" folder when
// that exists, each made when missing: to "Uninstall\Uninstall.exe" with the
// arguments ` /U:"<program folder>Uninstall\uninstall.xml"` and the
// description "Uninstall". Errors are swallowed.
void SetupUninstallerShortcuts();
