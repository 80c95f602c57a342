#pragma once
// The registry accessor of the program: one current key, opened by a full
// path ("HKEY_LOCAL_MACHINE\Software\X") or relative to the open key, in the
// registry view of the accessor's choice, with typed reads and writes of
// values and listings that can be shared through a TFastRegistryCache.
//
// On 64-bit Windows the 32-bit program sees the 32-bit view; an accessor can
// be bound to the 64-bit view, and unless told not to, it retries an open
// that failed in the 64-bit view. A read-only accessor opens keys for reading
// only and refuses to create, write or delete (result -1 or false): on the
// main thread with a message box naming the operation and the caller's
// number, on other threads in the log only.
//
// An accessor belongs to one thread at a time; only the attached cache is
// shared. Nothing throws; failures are results. A value name "@" is the
// key's default value.
#include <QString>
#include <memory>

#include "foundation/fast_registry_cache.h"
#include "foundation/reg_data_list.h"
#include "platform/registry_api.h"
#include "platform/string_list.h"
#include "platform/win_types.h"

enum TRegDataType { frdKey, frdUnknown, frdString, frdExpandString, frdMultiString, frdInteger, frdBinary };

struct TRegDataInfo {
    TRegDataType RegData = frdUnknown;
    int DataSize = 0;
};

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
    FILETIME FileTime;
};

class TFastRegistry {
public:
    TFastRegistry(bool ReadOnlyMode, int CallerID, bool Force64BitMode = false,
                  bool NoAutomatic64BitChecks = false);
    ~TFastRegistry();
    TFastRegistry(const TFastRegistry&) = delete;
    TFastRegistry& operator=(const TFastRegistry&) = delete;

    HKEY CurrentKey() const { return FCurrentKey; }
    const QString& CurrentPath() const { return FCurrentPath; }
    // The root's name, a backslash and CurrentPath; empty when no key is open.
    const QString& CurrentFullPath() const { return FCurrentFullPath; }
    HKEY RootKey() const { return FRootKey; }
    // A new root closes the open key.
    void SetRootKey(HKEY Value);
    DWORD Access() const { return FAccess; }
    // The access mask, view flag included, of the last successful open.
    DWORD RealAccess() const { return FRealAccess; }
    void SetAccess(DWORD Value);
    bool ReadOnlyMode() const { return FReadOnlyMode; }
    int CallerID() const { return FCallerID; }

    // --- Keys -----------------------------------------------------------
    void CloseKey();
    // Key: a path that may start with a root name, or relative to the open
    // key (to the root with a leading backslash). Doubled backslashes count
    // as one; runaway paths are refused without asking the registry. A
    // failed open leaves the open key as it was (unless a root name in Key
    // switched the root). CanBeDelayed has no effect.
    bool OpenKey(const QString& Key, bool Cancreate = false, bool CanBeDelayed = true);
    // Key paths of the next operations take no root name: relative to the
    // open key, or to the root when they start with a backslash or no key is open.
    // Creates the key and its missing parents, without making it current.
    bool CreateKey(const QString& Key);
    // The key with everything below it; DeleteKeyEx gives the Windows error
    // code. Everything is deleted in the view in which the key opened.
    bool DeleteKey(const QString& Key);
    LONG DeleteKeyEx(const QString& Key);
    // Deletes every value and sub-key of Key (full or relative path); the key stays.
    void FlushKey(const QString& Key);
    // Empties the open key and opens it again.
    void FlushKey();
    bool KeyExists(const QString& Key);
    bool GetKeyInfo(TRegKeyInfo& Value);
    bool HasSubKeys();
    int GetKeyCount();
    // The first of HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG, HKEY_USERS and
    // HKEY_CURRENT_USER under which the text after the first backslash of
    // RootKey opens; 0 when none. The caller closes the handle.
    HKEY GetHKEY(const QString& RootKey);
    // nullptr detaches; the cache must outlive the accessor.
    void SetupCacheMode(TFastRegistryCache* Cache) { FRegCache = Cache; }
    // Asks the system to delay flushing written keys. The machine writes its
    // hives when it is saved, so it changes nothing here.
    bool FLazyWrite = false;

    // --- Listings -------------------------------------------------------
    // The open key's sub-key names (value names), sorted with A-Z folded,
    // without duplicates; the default value is listed as an empty name.
    // Served from and stored into the attached cache.
    void GetKeyNames(TStringList& Strings);
    void GetValueNames(TStringList& Strings);
    // BaseKey and every key below it, depth first, as full paths ending with
    // a backslash; the key open before is opened again afterwards.
    void GetSubKeys(TStringList& Strings, const QString& BaseKey, bool AutoClear);
    // The full paths of the open key's sub-keys, and of theirs down to
    // MaxDepth levels, each level listed before the next; the last key opened stays open.
    void ListSubKeys(TStringList* Dest, int MaxDepth);
    // Each value of the open key with a name or text as a value record and
    // each sub-key as a key record; descends while MaxLevel is negative or not exceeded.
    void ListData(TRegDataList& Dest, bool SubKeys, int MaxLevel);

    // --- Values ---------------------------------------------------------
    bool GetDataInfo(const QString& ValueName, TRegDataInfo& Value);
    // -1 / frdUnknown when the value cannot be queried.
    int GetDataSize(const QString& ValueName);
    TRegDataType GetDataType(const QString& ValueName);
    // The platform's type number, -1 on failure.
    int GetDataTypeEx(const QString& ValueName);
    // On 64-bit Windows, unless automatic checks are off, a value missing in
    // the accessor's view is looked for in the 64-bit view of the same path.
    bool ValueExists(const QString& Name);
    // A string, expandable string (unexpanded) or multi-string (lines each
    // ended by CR LF) as text, NULs removed; '' otherwise.
    QString ReadStringEx(const QString& Name);
    // As ReadStringEx, a REG_DWORD as signed decimal; through the attached cache.
    QString ReadValueEx(const QString& Name);
    // The non-empty strings of a multi-string value; an empty list for any other value.
    std::unique_ptr<TStringList> ReadMultiString(const QString& Name);
    // A binary, unknown-type or multi-string value copied into Buffer when it
    // fits in BufSize bytes: its size; 0 otherwise (nothing copied).
    int ReadBinaryData(const QString& Name, void* Buffer, int BufSize);
    // At most BufSize bytes: the number copied (0 on failure, RegData untouched).
    int GetData(const QString& Name, void* Buffer, TRegDataType& RegData, int BufSize);

    // Writes give the Windows error code; -1 when refused.
    LONG WriteString(const QString& Name, const QString& Value);
    LONG WriteExpandString(const QString& Name, const QString& Value);
    // Lines of a text (CR LF, LF or CR) or the strings of a list.
    LONG WriteMultiString(const QString& Name, const QString& Lines);
    LONG WriteMultiString(const QString& Name, const TStringList& Strings);
    LONG WriteInteger(const QString& Name, int Value);
    LONG WriteFloat(const QString& Name, double Value);
    LONG WriteBinaryData(const QString& Name, const void* Buffer, int BufSize);
    LONG PutData(const QString& Name, const void* Buffer, TRegDataType RegData, int BufSize);
    // Copies the data to NewName and deletes OldName, when OldName exists and NewName does not.
    bool RenameValue(const QString& OldName, const QString& NewName);
    // No read-only guard: the open key's access decides.
    bool DeleteValue(const QString& Name);
    LONG DeleteValueEx(const QString& Name);

private:
    struct TOpened {
        HKEY Handle = 0;
        DWORD Access = 0;
        LONG Error = ERROR_SUCCESS;
    };

    bool MayRetryIn64BitView() const;
    // Under Base, in the accessor's view, then, when allowed, in the 64-bit view.
    TOpened OpenWithFallback(HKEY Base, const QString& Path, DWORD AccessBase);
    // A path of a key-level operation: relative to the open key, or to the root.
    HKEY KeyLevelBase(QString& Path) const;
    // The full path of a key named as the key operations name it.
    QString KeyLevelFullPath(const QString& Key) const;
    TOpened OpenForKeyOperation(const QString& Key);
    void MakeCurrent(HKEY Handle, const QString& Path);
    LONG DeleteKeyTree(HKEY Base, const QString& Path, const TOpened& Opened);
    LONG DeleteSubKeys(HKEY Key, DWORD Access);
    void ListDataLevel(TRegDataList& Dest, bool SubKeys, int MaxLevel, int Level);
    // True when refused (the refusal is reported).
    bool RefuseWrite(const char* Text) const;
    // The access digits and the full path, made once per open key.
    const QString& CacheKey();
    void ReadNames(TStringList& Strings, bool SubKeys, bool UseCache);
    bool QueryValue(const QString& Name, DWORD& Type, DWORD& Size);
    QString TypedRead(const QString& Name, bool AllowInteger);
    LONG StoreData(const QString& Name, const void* Buffer, DWORD Type, int BufSize);
    void VisitSubKeys(TStringList& Strings, const QString& Path);
    void VisitListSubKeys(TStringList* Dest, int LevelsLeft);

    TFastRegistryCache* FRegCache = nullptr;
    HKEY FCurrentKey = 0;
    HKEY FRootKey = HKEY_CURRENT_USER;
    QString FCurrentPath;
    QString FCurrentFullPath;
    DWORD FAccess;
    DWORD FAccess64BitFlags;
    DWORD FRealAccess;
    bool FForce64BitMode;
    bool FNoAutomatic64BitChecks;
    bool FReadOnlyMode;
    int FCallerID;
    QString FCacheKey;
};

// True unless Value starts with a backslash.
bool IsRelative(const QString& Value);
// The name of a root handle; '' for any other value.
QString HKEYRootToString(HKEY Root);
// The handle of an accepted root name (A-Z folded); HKEY_LOCAL_MACHINE for any other text.
HKEY StringRootToHKEY(const QString& Root);
// One of the six root names accepted in paths (not HKEY_PERFORMANCE_DATA).
bool IsValidStringRoot(const QString& Root);
// A runaway path (without root name): over 256 characters, "Wow6432Node"
// twice, or one name more than three times in a row ("A\A\A\A").
bool IsInvalidKey(const QString& Key);

constexpr int REGISTRY_VIEW_NONE = 0;
constexpr int REGISTRY_VIEW_32 = 32;
constexpr int REGISTRY_VIEW_64 = 64;

// In which view the key (full path) exists: 32, 64 or 0. A path through
// "\Wow6432Node\" is tested in the 64-bit view only and reported as 32.
int RegistryKeyExists(const QString& Key);
// The same for a value Entry of the key.
int RegistryEntryExists(const QString& Key, const QString& Entry);
// The path spelled for RegistryView (32 or 64) when that spelling exists (as a
// key when OnlyKey, else with the value Entry); doubled backslashes collapsed.
QString ReformatRegKey(const QString& Key, const QString& Entry, int RegistryView, bool OnlyKey);
// Whether FullKey, a path through "Wow6432Node" as the 64-bit view spells it,
// reaches a key the two views share: the node itself is no link, but a name
// below it (or one of that name's parents up to the node) links to the native key.
bool IsSharedWowKey(const QString& FullKey);
// Whether the sub-key Name of Parent is a link key (opened as itself, not
// followed), in the view that the WOW64 bits of Access choose.
bool IsRegistryLinkKey(HKEY Parent, const QString& Name, DWORD Access);
// Writes the registry's changes to the hive files now (RegFlushKey of the
// machine's root), so that the program ended after this point leaves them
// written. False when they could not be written, as while another writer
// (Wine running a program) holds the machine; nothing changed is lost then.
bool SaveRegistryChanges();
