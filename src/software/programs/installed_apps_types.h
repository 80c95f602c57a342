#pragma once
// One installed program as the lister finds it and the uninstaller works on
// it: where it was found, its name, folder, executable, keys, uninstaller,
// dates and the files and keys that belong to it.
#include <QString>

#include "foundation/fast_string_list.h"
#include "platform/conversions.h"

// Where an entry was found.
enum TAppScanKind {
    SOURCE_NONE = 0,
    SOURCE_REGISTRY_SOFTWAREKEY = 1,  // a key below a root's Software key, or an Installer product key
    SOURCE_FILE = 2,                  // a program folder or a shortcut
    SOURCE_REGISTRY_UNINSTALLKEY = 3,
};

struct TInstalledAppKind {
    TAppScanKind From = SOURCE_NONE;
    QString Path;  // the registry key (full path), the folder or the shortcut file
    quint32 Data = 0;
    bool Executables = false;
};

class TInstalledApp {
public:
    TInstalledApp() = default;
    TInstalledApp(const TInstalledApp&) = delete;
    TInstalledApp& operator=(const TInstalledApp&) = delete;

    QString Name;
    QString ListName;      // the text under which the entry stands in the final list
    QString RegistryPath;  // the program's Uninstall key or settings key
    QString InstallPath;   // ends with a backslash once filled in
    QString ExeName;
    TDateTime InstallDate = 0;
    TDateTime LastUsedDate = 0;
    int LastUsedAge = 0;
    int InstallAge = 0;
    QString Publisher;
    QString Version;
    QString Uninstaller;     // the uninstall command line
    QString UninstallerExe;  // its executable alone
    TInstalledAppKind Scanned;
    // Files and folders of the program; registry keys, and "key : value" items.
    TFastStringList FileList{false, true, false};
    TFastStringList RegList{false, true, false};
    TFastStringList DebugData;
    bool ContainsAllData = false;
    // Rejected or merged into another entry; every consumer skips it.
    bool Deleted = false;
};
