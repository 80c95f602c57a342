/*
 * Holds the one instance of each global record, a few helpers that read them, and the common
 * teardown. Tools consists of plain pointers, so ResetGlobalRecords deletes the objects itself, in
 * an order that respects who uses whom, and then puts fresh records in place. Nothing here is
 * locked.
 */
#include "core/cust_types.h"

#include <QCoreApplication>

#include "components/adv_outlook_list_sorter.h"
#include "core/file_verificator.h"
#include "core/message_manager.h"
#include "core/safety_net.h"
#include "core/settings_manager.h"
#include "core/trans_handler.h"
#include "core/translation_interface.h"
#include "foundation/debug_log.h"
#include "foundation/file_system_cache.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"

TGlobalTools Tools;
TEnvironment Env;
TGlobalVars GlobalVars;
TProductInfo Product;
TTranslation L;
DWORD AppStartTime = 0;
bool RunOnceOnStartupDone = false;

namespace {
// Owns the log; SetDebugLog is given only the bare pointer.
std::unique_ptr<TDebugLog> GProgramDebugLog;
bool GApplicationTerminating = false;
}  // namespace

bool ApplicationTerminating() {
    return GApplicationTerminating;
}

void SetApplicationTerminating(bool Value) {
    GApplicationTerminating = Value;
}

QString AppPathFallbackDir(TAppPathType PathType) {
    switch (PathType) {
        case aptConfigDir:
            return QStringLiteral("Settings\\");
        case aptBackupDir:
            return QStringLiteral("Backups\\");
        case aptCacheDir:
            return QStringLiteral("Cache\\");
        case aptTempDir:
            return QStringLiteral("Temp\\");
        case aptTasksDir:
            return QStringLiteral("Tasks\\");
        case aptSnapshotDir:
            return QStringLiteral("Snapshots\\");
        case aptLanguageDir:
            return QStringLiteral("Languages\\");
    }
    // Reached only by a value outside the enumeration, which is treated like the settings folder.
    return QStringLiteral("Settings\\");
}

QString ApplicationTitle() {
    return Product.Name.isEmpty() ? QCoreApplication::applicationName() : Product.Name;
}

std::unique_ptr<TFastStringList> ProgramDirsOutsideIgnoreList() {
    // Callers must be ready for a null result. A missing ignore list, by contrast, just means that
    // no words are handed on.
    if (!Tools.SystemDirs) return nullptr;
    TFastStringList ignoreWords;
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->GetList(&ignoreWords);
    return Tools.SystemDirs->GetProgramDirs(&ignoreWords);
}

void SetProgramDebugLog(std::unique_ptr<TDebugLog> Log) {
    // The new log is made current before the move frees the old one, so the current log never
    // points to a deleted object.
    SetDebugLog(Log.get());
    GProgramDebugLog = std::move(Log);
}

void ResetGlobalRecords() {
    // Its worker is stopped and waited for first: it makes folders the
    // others may still use.
    delete Tools.ThreadedFileVerificator;
    delete Tools.MsgManager;
    delete Tools.SafetyNet;
    delete Tools.AdvOutlookListSorter;
    delete Tools.Translator;
    delete Tools.SystemDirs;
    delete Tools.FileSystemCache;
    // The verifier uses the builder: it goes first.
    delete Tools.RegistryErrorVerificator;
    delete Tools.RegistryDataAnalyzer;
    delete Tools.HiveScrubIgnoreListBuilder;
    delete Tools.RegistryCache;
    // Its destructor flushes the stores, which saves what the objects deleted above have still
    // written.
    delete Tools.Settings;
    // Clears the dangling pointers, so that later null tests on Tools work.
    Tools = TGlobalTools();
    // The list holds bare pointers, so the overlays must be deleted before GlobalVars is replaced
    // and the list is lost.
    if (GlobalVars.FormOverlays) qDeleteAll(*GlobalVars.FormOverlays);
    Env = TEnvironment();
    GlobalVars = TGlobalVars();
    Product = TProductInfo();
    L = TTranslation();
    // Comes after the deletes, so the log still exists while the objects are being freed.
    SetProgramDebugLog(nullptr);
    AppStartTime = 0;
    RunOnceOnStartupDone = false;
    GApplicationTerminating = false;
    GLOB_TI_IVT_Cache.Clear();
}
