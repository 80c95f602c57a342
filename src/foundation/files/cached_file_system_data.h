#pragma once
// Snapshots of folder trees taken on demand: a folder is listed once (its
// files, the base names of its ".exe" files and its sub-folders) and every
// later question about it is answered from memory. A snapshot is never
// refreshed. Folders are matched with A-Z folded; folders that are reparse
// points (junctions, links) are neither recorded nor entered. Main thread only.
#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/snapshot_keys.h"

struct TDirContent {
    QString Dir;             // full path with a trailing backslash
    QStringList Files;       // in the order the folder listed them
    QStringList FilesNE_EO;  // names without extension of the ".exe" files
    QStringList SubDirs;
};

enum TFilenameMode { fmFullFilenames = 0, fmOnlyFilename = 1, fmOnlyFilenameNoExt = 2 };

class TCachedFileSystemData {
public:
    TCachedFileSystemData() = default;
    ~TCachedFileSystemData() = default;
    TCachedFileSystemData(const TCachedFileSystemData&) = delete;
    TCachedFileSystemData& operator=(const TCachedFileSystemData&) = delete;

    // Lists an existing Dir, and with MaxSubDirs > 0 its sub-folders that
    // many levels down; a folder listed before is listed again and replaces
    // the older snapshot.
    void BuildCache(const QString& Dir, int MaxSubDirs);
    // Sorted, without duplicates: the files of Dir and of its sub-folders
    // down to MaxSubDirs levels whose names match SimpleMask ("*", "?" and
    // "[set]", letter case ignored; "*.*" matches every name). Empty when
    // MaxSubDirs < 0 or Dir does not exist.
    std::unique_ptr<TFastStringList> ListFiles(const QString& Dir, int MaxSubDirs, const QString& SimpleMask,
                                               TFilenameMode FilenameMode);
    // Sorted, without duplicates: the sub-folders down to MaxSubDirs levels
    // below the first, as names or as folder + name without a trailing backslash.
    std::unique_ptr<TFastStringList> ListDirs(const QString& Dir, int MaxSubDirs, bool FullDirPaths);
    // The full path of the first ".exe" file listed with that base name; empty when none. Reads nothing.
    QString GetFullFilenameFromOnlyFilenameNoExt_EXEONLY(const QString& FilenameNoDirNoExt);
    // The full path (with a trailing backslash) of the folder of that last
    // name listed last; empty when none. Reads nothing.
    QString GetFullDirFromTopDir(const QString& TopDir);
    // Frees one snapshot; out-of-range indexes are ignored.
    void DeleteCacheItem(int Index);

private:
    const TDirContent* Snapshot(const QString& Dir, int MaxSubDirs);
    void ReadEntry(TDirContent& Content, const QString& Name, bool IsFile, int MaxSubDirs);
    void ListFilesInto(TFastStringList& Dest, const QString& Dir, int MaxSubDirs, const QString& SimpleMask,
                       TFilenameMode FilenameMode);
    void ListDirsInto(TFastStringList& Dest, const QString& Dir, int MaxSubDirs, bool FullDirPaths);
    QString InputHash(const QString& Data) { return ::InputHash(Data, FLastCacheInput, FLastCacheOutput); }

    TOwningStringList<TDirContent> FDirs;
    TOwningStringList<QString> FDirsTD;
    TOwningStringList<QString> FFilenamesNE_EO;
    QString FLastCacheInput;
    QString FLastCacheOutput;
};
