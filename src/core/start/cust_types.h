#pragma once
// The global records every part of the program reads: the shared service
// objects (Tools), the environment, folders and modes (Env), the run-time
// lists and flags (GlobalVars), the product (Product), the text record (L),
// the trace log and the start-up flags. One instance each, filled on the main
// thread during start-up and read by every thread afterwards.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/translation_record.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"
#include "hivescrub/windows_version.h"
#include "platform/win_types.h"

class QWidget;
class TDebugLog;
class TFileSystemCache;
class TSettingsManager;
class TSystemDirDetector;
// Made by the parts that bring them; nil until then.
class TAdvOutlookListSorter;
class THalvixHint;
class THiveScrubIgnoreListBuilder;
class TMessageManager;
class TRegistryCache;
class TRegistryDataAnalyzer;
class TRegistryErrorVerificator;
class TSafetyNet;
class TThreadedFileVerificator;
class TTranslator;

enum TRunTimeMode : quint8 { rtmNormal = 0, rtmTerminated = 1, rtmAutomation = 2, rtmHiddenAutomation = 3 };
enum TSecuredStartup { ssNormalStartup = 0, ssAccessDenied = 1, ssAccessGranted = 2 };

// The program folders as a configured path names them.
enum TAppPathType {
    aptConfigDir = 0,
    aptBackupDir = 1,
    aptCacheDir = 2,
    aptTempDir = 3,
    aptTasksDir = 4,
    aptSnapshotDir = 5,
    aptLanguageDir = 6
};
// The folder below the program folder a path of that kind falls back to.
QString AppPathFallbackDir(TAppPathType PathType);

// Every object is created during start-up and lives until the shut-down frees it.
struct TGlobalTools {
    TTranslator* Translator = nullptr;
    TSettingsManager* Settings = nullptr;
    TMessageManager* MsgManager = nullptr;
    TSafetyNet* SafetyNet = nullptr;
    TRegistryDataAnalyzer* RegistryDataAnalyzer = nullptr;
    TRegistryErrorVerificator* RegistryErrorVerificator = nullptr;
    TRegistryCache* RegistryCache = nullptr;
    THiveScrubIgnoreListBuilder* HiveScrubIgnoreListBuilder = nullptr;
    TAdvOutlookListSorter* AdvOutlookListSorter = nullptr;
    TSystemDirDetector* SystemDirs = nullptr;
    TFileSystemCache* FileSystemCache = nullptr;
    TThreadedFileVerificator* ThreadedFileVerificator = nullptr;
};

struct TWindowsInfo {
    bool WinNT4 = false;
    bool WinXP = false;
    bool Win2k = false;
    bool WinVista = false;
    bool Win7 = false;
    bool Win8 = false;
    bool Win64bit = false;
    QString VerString;  // "major.minor.build"
    // Not empty on a 64-bit machine without its 32-bit half: why the program runs as a 64-bit process there.
    QString NativeProcessNote;
    qint32 MainVer = 0;
    qint32 MinVer = 0;
    qint32 BuildVer = 0;
};

struct TSystemInformation {
    QString FixedDrives;  // the fixed drives' lower-case letters in order, e.g. "cd"
    // Why a drive of the machine is not one of its own to walk (Wine's z: leads to the host's root), a line
    // each.
    QStringList ForeignDrives;
};

struct TSystemDirs {
    QString Windows;
    QString System;
    QString Desktop;
    QString MyDocuments;
};

struct TEnvInformation {
    TWindowsInfo Windows;
    TWindowsVersion WindowsVersion = wvWindowsXP;  // nothing assigns it
    TSystemInformation System;
    TSystemDirs Dirs;
    bool VirtualEnv = false;
};

// Each ends with a backslash.
struct TAppDirs {
    QString AppDir;
    QString BackupDir;
    QString ConfigDir;
    QString CacheDir;
    QString LangDir;
    QString TempDir;
    QString TasksDir;
    QString SnapshotDir;
};

struct TEnvironment {
    TEnvInformation Information;
    TRunTimeMode RunTimeMode = rtmNormal;
    TAppDirs AppDirs;
    bool DevelopMode = false;
    bool DebugMode = false;
    bool ProgramStarting = false;
    QString TranslationFile;
    bool SimpleGUImode = false;
    qint32 TimesStarted = 0;
    TSecuredStartup SecuredStartup = ssNormalStartup;
    QString TransRefProgDef;
    QString TransRefProgVer;
    QString TransRefLangVer;
    bool ForceInitialSetup = false;
};

struct TGlobalVars {
    std::unique_ptr<TFastStringList> SearchDirs;
    QString HomepageUrl;
    std::unique_ptr<QList<QObject*>> FormOverlays;
    THalvixHint* Hint = nullptr;
    QWidget* ApplicationMainForm = nullptr;  // nothing assigns it
    qint32 ApplicationMainFormI = 0;
    bool RunOnceOnStartupExecuted = false;
    // The saved change handlers of tab controls, by control.
    std::unique_ptr<QList<QPair<QObject*, std::function<void()>>>> PageControlOnChangeEvents;
    std::unique_ptr<TIgnoreList> GlobalIgnoreList;
    std::unique_ptr<TIgnoreList> GlobalIgnoreListEM;
    std::unique_ptr<TFastStringList> OpenedForms;  // sorted, ignoring case
};

struct TProductInfo {
    QString Version;   // the four numbers of the program file's version resource
    QString Name;      // the application's title
    QString FullName;  // Name [Version]
};

// The row object of a scan-module progress list.
class TModuleProgressItem : public QObject {
public:
    bool Completed = false;
    qint32 ThreadID = 0;  // the scan module number
};

// The title of the application's boxes: Product.Name, or Qt's application
// name before the product record is filled.
QString ApplicationTitle();

// The program folders the folder detector found, less those the global
// ignore list names; none without a detector.
std::unique_ptr<TFastStringList> ProgramDirsOutsideIgnoreList();

extern TGlobalTools Tools;
extern TEnvironment Env;
extern TGlobalVars GlobalVars;
extern TProductInfo Product;
extern TTranslation L;
// The program's trace log is foundation/debug_log.h's DebugLog(): the inert
// "pseudo" log outside the debug mode, none in it. The records own it.
void SetProgramDebugLog(std::unique_ptr<TDebugLog> Log);
// Milliseconds since Windows started, when the environment detection began.
extern DWORD AppStartTime;
extern bool RunOnceOnStartupDone;

// The application has been told to terminate: its message loop ends at the
// next turn and nothing new is started.
bool ApplicationTerminating();
void SetApplicationTerminating(bool Value);

// Frees the objects of Tools whose parts exist (the settings manager last,
// so that the others can still save) and empties every record. For the
// shut-down and for tests; main thread only, no worker of them may run.
void ResetGlobalRecords();
