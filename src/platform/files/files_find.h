#pragma once
// Matching of search masks as FindFirstFileW matches names: "*" any run,
// "?" one character (or none before a dot or at the end), "*.*" every name,
// "*." names without a dot, "name.*" also "name"; letter case ignored.
//
// TFolderWalk: the entries of a folder for walking a tree, as FindFirstFileW
// with "*.*" lists them, but with no more than each entry's name and its
// directory and reparse-point bits. Sizes, times and the other attribute bits
// are not read, so a walk asks the host for nothing per entry beyond what its
// folder listing tells.
#include <QString>
#include <memory>
#include <vector>

#include "platform/win_types.h"

bool MatchesSearchMask(const QString& Name, const QString& Mask);

struct TWalkEntry {
    QString Name;
    // FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_REPARSE_POINT as FindFirstFileW gives them;
    // "." and ".." carry FILE_ATTRIBUTE_DIRECTORY alone.
    DWORD Attributes = 0;
};

class TFolderWalk {
public:
    TFolderWalk();
    ~TFolderWalk();
    TFolderWalk(const TFolderWalk&) = delete;
    TFolderWalk& operator=(const TFolderWalk&) = delete;

    // The folder Folder names (ending with a backslash): true with its entries where
    // FindFirstFileW(Folder + "*.*") finds entries, else false with its error in GetLastError.
    bool Open(const QString& Folder);
    // The sub-folder that entry Index of Parent names: as Open(the parent's folder + its
    // name + "\"), found from the parent's host folder where that gives the same folder.
    bool OpenSub(const TFolderWalk& Parent, int Index);
    // In FindFirstFileW's order; a folder other than a drive's root begins with "." and "..".
    const std::vector<TWalkEntry>& Entries() const;

private:
    struct TState;
    std::unique_ptr<TState> F;

    bool DoOpen(const QString& Folder);
    bool DoOpenSub(const TFolderWalk& Parent, int Index);
};
