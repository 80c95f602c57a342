#pragma once
// A growable list of registry key and value records that the registry scans
// fill and read. Each list belongs to the scanner that made it (no lock).
// Deleting a record leaves an empty slot (NULL) in its place; Count includes
// such slots.
#include <QString>
#include <vector>

struct TRegDataItem {
    QString Key;           // a full key path
    QString Name;          // value name
    QString Value;         // value text
    bool Null = true;      // an empty or deleted slot
    bool FullKey = false;  // the record stands for a whole key
};

class TRegDataList {
public:
    // Room for InitSize records, at least one.
    explicit TRegDataList(int InitSize = 10);

    // Both ignore an empty Key.
    void AddEntry(const QString& Key, const QString& Name, const QString& Value);
    void AddKey(const QString& Key);
    // A copy; an empty NULL record for an index out of range or an empty slot.
    TRegDataItem GetItem(int Index) const;
    int Count() const { return FItemCount; }
    int ReservedSize() const { return FReservedSize; }
    // No records, room for 10.
    void Clear();

    // Turns a slot into an empty NULL slot; Count does not change.
    void Delete(int Index);
    // Orders the used slots by CompareItems.
    void Sort();
    bool Sorted() const { return FSorted; }
    // Sorts when needed; the index of an equal record, -1 when none.
    int Find(const TRegDataItem& Item);
    bool Exists(const TRegDataItem& Item) { return Find(Item) >= 0; }
    // Sorts, then empties every record equal to the one before it.
    void DeleteDupes();
    // Appends the records of Source that are not NULL.
    void AddItems(const TRegDataList& Source);
    // Records that are not NULL and have a key.
    int ItemCount() const;
    bool IsEmpty() const { return ItemCount() == 0; }
    int KeyCount() const;
    int EntryCount() const;
    // One line per record, each ended by CR LF: "key" for a key record,
    // "key" | "name" : "value" for a value record.
    QString ListData() const;

    // Key paths first (trimmed, a final backslash, A-Z folded, HKEY_CLASSES_ROOT
    // as HKEY_LOCAL_MACHINE\Software\Classes), then names (an empty name as
    // "@"), then values: negative, 0 or positive.
    static int CompareItems(const TRegDataItem& A, const TRegDataItem& B);

private:
    void Append(const TRegDataItem& Item);
    void Grow();

    std::vector<TRegDataItem> FRegValues;
    int FItemCount = 0;
    int FReservedSize = 0;
    bool FSorted = false;
};
