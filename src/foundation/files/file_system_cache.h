#pragma once
// An index from file names to the folders that hold a file of that name,
// saved as a text file ("FileCache.dat").
//
// The names form a binary search tree (ordinal order with A-Z folded) whose
// shape is exactly that of plain insertion in the order the names came; it is
// never rebalanced, because the saved file lists the nodes in pre-order and
// reading it back in file order must rebuild the same tree. Beside the tree an
// ordered index of the names gives each new name its parent in logarithmic
// time, and every walk keeps its own stack, so long sorted runs of names cost
// neither quadratic time nor deep recursion. Main thread only.
//
// The file is in the ANSI code page: a character it cannot hold is written as '?'.
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

#include "foundation/fast_string_list.h"
#include "platform/win_types.h"

struct TDataItem {
    QString Filename;   // the name without folder
    QStringList Paths;  // folders holding it, each ending with a backslash; none twice (A-Z folded)
};

struct TTreeNode {
    TTreeNode* Left = nullptr;
    TTreeNode* Right = nullptr;
    TDataItem Data;
};

// False for paths of caches, backups, archives, recycle bins, system restore
// data and uninstall stores, and, unless AcceptTempData, of temporary folders.
bool CanBeAdded(const QString& Data, bool AcceptTempData);

class TFileSystemCache {
public:
    TFileSystemCache() = default;
    ~TFileSystemCache();
    TFileSystemCache(const TFileSystemCache&) = delete;
    TFileSystemCache& operator=(const TFileSystemCache&) = delete;

    // Records the folder of a full file name under its name; excluded paths
    // (CanBeAdded without temporary data) are skipped silently.
    void AddFile(const QString& PathAndFilename);
    // Replaces the file atomically with the whole index; false (and the Win32
    // error in Error) when it cannot be written.
    bool SaveToFile(const QString& filename, DWORD* Error = nullptr) const;
    // Empties the index and reads such a file; a line that is not of the
    // format, or whose name is already present, is passed over. False, with the
    // index untouched, when the file does not exist; false and an empty index
    // when it cannot be read.
    bool LoadFromFile(const QString& filename, DWORD* Error = nullptr);
    // Folder + name for each folder holding that name (A-Z folded); empty when unknown.
    std::unique_ptr<TFastStringList> FindFile(const QString& filename) const;
    // Name-and-folder pairs.
    int Count() const { return FFileCount; }
    // Distinct names.
    int NodeCount() const { return FNodeCount; }
    void clear();

    const TTreeNode* TreeTop() const { return FTreeTop; }

private:
    struct TNameOrder {
        bool operator()(const QString& A, const QString& B) const;
    };
    struct TPlace {
        TTreeNode* Node = nullptr;
        int Depth = 0;                               // the root is at depth 0
        std::unique_ptr<QSet<QString>> FoldedPaths;  // made once a node holds many folders
    };
    using TIndex = std::map<QString, TPlace, TNameOrder>;

    TTreeNode* FTreeTop = nullptr;
    int FNodeCount = 0;
    int FFileCount = 0;
    TIndex FIndex;

    TPlace& Insert(TIndex::iterator Next, const QString& Filename);
    bool AddPath(TPlace& Place, const QString& Folder);
    void AddLine(QStringView Line);
};
