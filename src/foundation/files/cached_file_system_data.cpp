/*
 * Takes folder listings into memory and answers listing and look-up calls from them. ListFilesInto
 * and ListDirsInto ask Snapshot for a folder; it searches FDirs and runs BuildCache only on a
 * miss. BuildCache walks the folder and hands its entries to ReadEntry, which files them and calls
 * BuildCache again for sub-folders while levels remain. On the way FFilenamesNE_EO gains program
 * base names and FDirsTD last folder names, so the two look-ups by bare name work only for folders
 * already listed.
 */
#include "foundation/cached_file_system_data.h"

#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/files_find.h"

namespace {

QString WithBackslash(const QString& Dir) {
    return Dir.endsWith(u'\\') ? Dir : Dir + u'\\';
}

bool IsExe(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot >= 0 && StringCompare(QStringView(Name).mid(dot), u".exe");
}

// Only Name is lowered here, so the caller must pass a lowered mask, as ListFilesInto does. The
// shortcut lets "*.*" accept a name without a dot, such as "readme".
bool MatchesSimpleMask(const QString& Name, const QString& LoweredMask) {
    if (LoweredMask == QLatin1String("*") || LoweredMask == QLatin1String("*.*")) return true;
    return WildcardMatch(Name.toLower(), LoweredMask);
}

QString NameInMode(const QString& Dir, const QString& Name, TFilenameMode Mode) {
    switch (Mode) {
        case fmFullFilenames:
            return Dir + Name;
        case fmOnlyFilename:
            return Name;
        case fmOnlyFilenameNoExt:
            break;
    }
    return ExtractFileNameNoExt(Name);
}

// The empty text is left out: a sorted list would not find it again.
void AddName(TFastStringList& Dest, const QString& Name) {
    if (!Name.isEmpty()) Dest.Add(Name);
}

}  // namespace

void TCachedFileSystemData::ReadEntry(TDirContent& Content, const QString& Name, bool IsFile,
                                      int MaxSubDirs) {
    const QString path = Content.Dir + Name;
    if (!IsFile) {
        // Depth limits only the descent: at MaxSubDirs 0 the name is still recorded, and a later
        // listing can fetch that folder through Snapshot.
        if (MaxSubDirs > 0) BuildCache(path, MaxSubDirs - 1);
        Content.SubDirs << Name;
        return;
    }
    Content.Files << Name;
    if (!IsExe(Name)) return;
    const QString baseName = ExtractFileNameNoExt(Name);
    // A file named just ".exe" passes IsExe but leaves no base name to look up; it stays in Files
    // alone.
    if (baseName.isEmpty()) return;
    Content.FilesNE_EO << baseName;
    FFilenamesNE_EO.PutFirst(InputHash(baseName), std::make_unique<QString>(path));
}

void TCachedFileSystemData::BuildCache(const QString& Dir, int MaxSubDirs) {
    if (Dir.isEmpty() || !SafeDirectoryExists(Dir)) return;
    auto content = std::make_unique<TDirContent>();
    content->Dir = WithBackslash(Dir);
    TFolderWalk walk;
    // When the folder cannot be opened, an empty snapshot is still stored, so Snapshot treats it
    // as known and does not try again.
    if (walk.Open(content->Dir)) {
        for (const TWalkEntry& entry : walk.Entries()) {
            SmartUpdate();
            // Following "." or ".." would list the same folder or its parent again.
            if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String("..")) continue;
            // The directory bit is tested first, so a file that is a reparse point is still
            // recorded. Only linked folders are dropped, since a junction to a parent would make
            // the walk circle.
            if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY))
                ReadEntry(*content, entry.Name, true, MaxSubDirs);
            else if (!(entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ReadEntry(*content, entry.Name, false, MaxSubDirs);
        }
    }
    SmartUpdate();
    // Both keys are taken before the move empties content. Sub-folders were stored during the
    // walk, hence before their parent: with "C:\x\x" inside "C:\x", the top name "x" ends up
    // leading to "C:\x\".
    const QString hash = InputHash(content->Dir);
    const QString topDir = ExtractTopDir(content->Dir);
    FDirs.Put(hash, std::move(content));
    FDirsTD.Put(InputHash(topDir), std::make_unique<QString>(hash));
}

// MaxSubDirs matters only on a miss; deeper levels are fetched when the recursion reaches them.
// FDirs owns the result, so the pointer must not be used after that snapshot is replaced or
// deleted.
const TDirContent* TCachedFileSystemData::Snapshot(const QString& Dir, int MaxSubDirs) {
    if (Dir.isEmpty()) return nullptr;
    if (const TDirContent* known = FDirs.Get(InputHash(Dir))) return known;
    BuildCache(Dir, MaxSubDirs);
    return FDirs.Get(InputHash(Dir));
}

void TCachedFileSystemData::ListFilesInto(TFastStringList& Dest, const QString& Dir, int MaxSubDirs,
                                          const QString& SimpleMask, TFilenameMode FilenameMode) {
    // Ends the recursion: with 0 the folder itself is listed, and the calls for its sub-folders
    // arrive with -1.
    if (MaxSubDirs < 0) return;
    const TDirContent* content = Snapshot(Dir, MaxSubDirs);
    if (!content) return;
    const QString dir = content->Dir;
    const QString mask = SimpleMask.toLower();
    // The base names of programs were gathered by ReadEntry, so this common request needs no mask
    // test or name cutting.
    if (FilenameMode == fmOnlyFilenameNoExt && mask == QLatin1String("*.exe")) {
        for (const QString& name : content->FilesNE_EO) AddName(Dest, name);
    } else {
        for (const QString& name : content->Files) {
            if (!MatchesSimpleMask(name, mask)) continue;
            AddName(Dest, NameInMode(dir, name, FilenameMode));
        }
    }
    // Copied: listing a sub-folder may take new snapshots.
    const QStringList subDirs = content->SubDirs;
    for (const QString& sub : subDirs)
        ListFilesInto(Dest, dir + sub, MaxSubDirs - 1, SimpleMask, FilenameMode);
}

std::unique_ptr<TFastStringList> TCachedFileSystemData::ListFiles(const QString& Dir, int MaxSubDirs,
                                                                  const QString& SimpleMask,
                                                                  TFilenameMode FilenameMode) {
    auto result = std::make_unique<TFastStringList>(false, true, false);
    ListFilesInto(*result, Dir, MaxSubDirs, SimpleMask, FilenameMode);
    return result;
}

void TCachedFileSystemData::ListDirsInto(TFastStringList& Dest, const QString& Dir, int MaxSubDirs,
                                         bool FullDirPaths) {
    if (MaxSubDirs < 0) return;
    const TDirContent* content = Snapshot(Dir, MaxSubDirs);
    if (!content) return;
    const QString dir = content->Dir;
    const QStringList subDirs = content->SubDirs;
    // Direct sub-folders are added even at MaxSubDirs 0; a value of 1 adds theirs too.
    for (const QString& sub : subDirs) AddName(Dest, FullDirPaths ? dir + sub : sub);
    for (const QString& sub : subDirs) ListDirsInto(Dest, dir + sub, MaxSubDirs - 1, FullDirPaths);
}

std::unique_ptr<TFastStringList> TCachedFileSystemData::ListDirs(const QString& Dir, int MaxSubDirs,
                                                                 bool FullDirPaths) {
    auto result = std::make_unique<TFastStringList>(false, true, false);
    ListDirsInto(*result, Dir, MaxSubDirs, FullDirPaths);
    return result;
}

QString TCachedFileSystemData::GetFullFilenameFromOnlyFilenameNoExt_EXEONLY(
    const QString& FilenameNoDirNoExt) {
    const QString* path = FFilenamesNE_EO.Get(InputHash(FilenameNoDirNoExt));
    return path ? *path : QString();
}

QString TCachedFileSystemData::GetFullDirFromTopDir(const QString& TopDir) {
    const QString* hash = FDirsTD.Get(InputHash(TopDir));
    if (!hash) return QString();
    // FDirsTD holds a key rather than a pointer, so after DeleteCacheItem this second look-up
    // finds nothing and the answer is empty.
    const TDirContent* content = FDirs.Get(*hash);
    return content ? content->Dir : QString();
}

void TCachedFileSystemData::DeleteCacheItem(int Index) {
    FDirs.Delete(Index);
}
