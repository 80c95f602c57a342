#pragma once
// The registry finding as it travels from a scan to the results list: the
// short record a scan fills, the complete record the completion step fills,
// the file reference a finding may carry, the scan options every scan thread
// and analyzer keeps its own copy of, and the growable finding list of one
// owner (no lock: one thread at a time).
#include <QString>
#include <memory>
#include <vector>

#include "hivescrub/windows_version.h"

class TStringList;

// How far a registry scan goes: the safest level applies the most built-in
// ignore lists and reports the fewest findings. Ordinals are stored.
enum TSafetySetting : int { ssSafest = 0, ssDefault = 1, ssAggressive = 2, ssMostAggressive = 3 };
// The registry view of a registry-wide walk. Ordinals are stored.
enum T64BitRegSettings : int { rsBothViews = 0, rs64BitView = 1, rs32BitView = 2 };
// Where the referenced file name was found. Ordinals are stored.
enum TFileRefLocationType : int { frltNone = 0, frltEntry = 1, frltValue = 2, frltTopKey = 3 };

struct TFileReference {
    QString ReferencedFilename;    // the path (or the text holding it) the finding is about
    QString FileRefFoundFromKey;   // the key it was found in; the parent key for frltTopKey
    QString FileRefDataContainer;  // the value holding it; empty for a key name
    TFileRefLocationType FileRefLocationType = frltNone;
    bool operator==(const TFileReference&) const = default;
};

struct TRegistryError {
    QString Key;    // full path from the root name; stored with a trailing backslash
    QString Entry;  // value name; empty for a whole-key finding
    QString Value;  // value data as text; empty for a whole-key finding
    bool FullKey = false;
    int ErrorCode = 0;  // never 0 in a list
    TFileReference FileReference;
    bool operator==(const TRegistryError&) const = default;
};

struct TRegistryErrorEx {
    QString Key;
    QString Entry;
    QString Value;
    bool FullKey = false;
    int ErrorCode = 0;
    TFileReference FileReference;
    // Filled by the completion step; the scans leave them empty.
    QString ErrorDesc;
    QString LastModified;
    int Severity = 0;
    QString ShowKey;
    QString DetailedReason;
    bool operator==(const TRegistryErrorEx&) const = default;

    TRegistryError Short() const { return {Key, Entry, Value, FullKey, ErrorCode, FileReference}; }
};

// The options of one scan. IgnoreList and SearchWords may be absent (nil) or
// point to lists the caller owns; a record filled by CopyTScanOptions points
// to lists of its own, kept alive by OwnedLists (shared by plain copies of
// that record, so a copy never dangles).
struct TScanOptions {
    int ScanModule = 0;
    bool Idle = false;
    bool NoMRU = false;
    TStringList* IgnoreList = nullptr;
    TStringList* SearchWords = nullptr;
    QString DateFormat;
    TSafetySetting SafetySetting = ssDefault;
    bool Windows64bits = false;
    QString ConfDir;
    TWindowsVersion WindowsVersion = wvWindowsXP;  // carried and copied, read by nobody
    T64BitRegSettings Do64BitRegistry = rsBothViews;
    int RunMode = 0;

    std::shared_ptr<void> OwnedLists;
};

// Every scalar and text of Source into Target; Target gets two new lists of
// its own holding the lines of Source's lists (empty where Source has none).
void CopyTScanOptions(TScanOptions& Target, const TScanOptions& Source);

class TRegErrorList {
public:
    // Room for max(InitSize, 1) records; the size is a start, not a limit.
    explicit TRegErrorList(int InitSize = 10);
    virtual ~TRegErrorList() = default;

    // The complete append: every field given is stored.
    void AddErrorEx(const QString& Key, const QString& Entry, const QString& Value, const QString& ErrorDesc,
                    const QString& LastModified, const QString& ShowKey, const QString& DetailedReason,
                    const TFileReference& FileReference, bool FullKey, int ErrorCode, int Severity);
    // The short append: the six short fields, Severity -1, the rest empty.
    void AddErrorEx(const QString& Key, const QString& Entry, const QString& Value,
                    const TFileReference& FileReference, bool FullKey, int ErrorCode);

    // Value findings (complete append, Severity 0).
    void AddError(const QString& Key, const QString& Entry, const QString& Value,
                  const QString& DetailedReason, const TFileReference& FileReference, int ErrorCode);
    void AddError(const QString& Key, const QString& Entry, const QString& Value,
                  const TFileReference& FileReference, int ErrorCode);
    void AddError(const QString& Key, const QString& Entry, const QString& Value,
                  const QString& DetailedReason, int ErrorCode);
    void AddError(const QString& Key, const QString& Entry, const QString& Value, int ErrorCode);
    // Whole-key findings (short append, Severity -1).
    void AddError(const QString& Key, const TFileReference& FileReference, int ErrorCode);
    void AddError(const QString& Key, int ErrorCode);
    // A record as it stands.
    void AddError(const TRegistryError& Error);
    void AddError(const TRegistryErrorEx& Error);

    static void InitTFileReference(TFileReference& FileReference);

    // The short fields of record Index; all empty outside the reserved slots.
    TRegistryError GetItem(int Index) const;
    // The whole record Index; outside the reserved slots a record with an
    // empty Key (callers test Key).
    TRegistryErrorEx GetItemEx(int Index) const;
    // Empties the Key of record Index (0 .. Count - 1); nothing moves.
    void Delete(int Index);
    // The records among the first Count whose Key is not empty.
    int ItemCount() const;
    // Count 0, every slot emptied; the room is kept.
    void Clear();
    // Records appended since creation or Clear, deleted ones included.
    int Count() const { return FItemCount; }
    int ReservedSize() const { return FReservedSize; }

private:
    void Append(TRegistryErrorEx Record);

    std::vector<TRegistryErrorEx> FRegValues;
    int FItemCount = 0;
    int FReservedSize = 0;
};
