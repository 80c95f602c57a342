#pragma once
// Four small containers: names with text values, a list of integers, sorted
// texts that each carry an integer, and a list of pointer pairs. None of them
// locks; one thread at a time uses each.
#include <QString>
#include <memory>
#include <vector>

#include "foundation/fast_string_list.h"

// Names (unique, sorted, A-Z folded) with a text value each, and the set of
// values in use. The value set counts the names that hold each value, so a
// value stays in it while any name still holds it.
class TNameValueList {
public:
    TNameValueList();
    ~TNameValueList();
    TNameValueList(const TNameValueList&) = delete;
    TNameValueList& operator=(const TNameValueList&) = delete;

    // A new name gets Value; an existing one has its value replaced.
    void Add(const QString& name, const QString& Value);
    // Replaces the value of name, adding the name when it is absent.
    void Modify(const QString& name, const QString& NewValue);
    // Stores NewValue for the name at index and updates the value set.
    void DoModifyValue(const QString& NewValue, int index);
    void DeleteItem(const QString& name);
    bool Exists(const QString& name) const;
    bool ValueExists(const QString& Value) const;
    // -1 when absent. The empty name is never found.
    int IndexOf(const QString& name) const;
    // The empty text when absent.
    QString read(const QString& name) const;
    int Count() const;
    // Name and value at a position of the sorted order.
    QString NameAt(int index) const;
    QString ValueAt(int index) const;
    void Clear();
    // One line per name in sorted order, each ended by CR LF: "<length of
    // value>=name=value" with NewFormat, else "name=value". A line whose name
    // and value are both empty is left out.
    QString AsText(bool NewFormat) const;

private:
    void AddToValues(const QString& Value);
    void RemoveFromValues(const QString& Value);
    QString* ValueOf(int index) const;

    TFastStringList FNames;   // each line's object is its value, owned here
    TFastStringList FValues;  // each line's object is the number of names holding it
};

// A growable list of 32-bit integers. Deleting the first element only moves
// the start; every deletionsBeforeTrim deletions the storage is compacted.
class TIntList {
public:
    // Storage for initialSize elements (100 when negative).
    explicit TIntList(int initialSize = 100);
    TIntList(const TIntList&) = delete;
    TIntList& operator=(const TIntList&) = delete;

    void clear();
    void add(int newNumber);
    // -1 when index is out of range (as is a stored -1).
    int get(int index) const;
    // Ignored when index is out of range.
    void put(int index, int value);
    // Nothing when index is out of range.
    void Delete(int index);
    void deleteValue(int value);
    // A null IntList leaves the list empty.
    void copyFrom(const TIntList* IntList);
    bool Exists(int Num) const;
    int FindIndex(int Num) const;
    QString List(const QString& Separator) const;
    // A random element; 0 for an empty list.
    int rand() const;
    // 0 for an empty list, as are Sum, average and median.
    int min() const;
    int max() const;
    qint64 Sum() const;
    double average() const;
    // The first index holding max; -1 for an empty list.
    int maxIndex() const;
    // Sorts the list and returns the element at Count / 2.
    int median();
    void sort();
    void exchange(int index1, int index2);
    void shuffle();
    // Windows paths on the machine; one decimal integer per line.
    bool loadFromFile(const QString& filename);
    bool saveToFile(const QString& filename) const;

    int Count() const { return FCount; }
    int deletionsBeforeTrim() const { return FDeletionsBeforeTrim; }
    void setDeletionsBeforeTrim(int Value) { FDeletionsBeforeTrim = Value < 1 ? 1 : Value; }
    int blockSize() const { return FBlocksize; }
    void setBlockSize(int Value) { FBlocksize = Value < 1 ? 1 : Value; }
    int qsCutOff() const { return FQSCutOff; }
    void setQsCutOff(int Value) { FQSCutOff = Value < 1 ? 1 : Value; }
    // The size of the storage, in elements.
    int arraySize() const { return FArraySize; }

private:
    void Compact();
    void QuickSortRanges(int Lo, int Hi);
    void InsertionSort(int Lo, int Hi);

    std::vector<int> FIntegerArray;
    int FInitialSize;
    int FCount = 0;
    int FArraySize = 0;
    int FFirstFreeIndex = 0;
    int FFirstValidIndex = 0;
    int FRemovedCount = 0;
    int FDeletionsBeforeTrim = 50;
    int FBlocksize = 100;
    int FQSCutOff = 20;
};

// Texts kept sorted (A-Z folded), each with an integer.
class TIntStringList {
public:
    explicit TIntStringList(bool AllowDuplicates = false);
    TIntStringList(const TIntStringList&) = delete;
    TIntStringList& operator=(const TIntStringList&) = delete;

    // An equal line (A-Z folded) is not added again unless duplicates are allowed.
    void Add(const QString& Line, int Value);
    // Adds 1 to the value of the line found as Add compares, else adds it with DefValue.
    void AddIncIfExists(const QString& Line, int DefValue);
    // Nothing when the line is absent.
    void SetNewValue(const QString& Line, int NewValue);
    // The value of the first line equal to Line, compared exactly; -1 when none.
    int GetValueByLine(const QString& Line) const;
    QString get(int index) const;
    int GetValue(int Index) const;
    int GetCount() const { return FList.Count(); }
    int Count() const { return FList.Count(); }
    bool Exists(const QString& Line) const;
    // -1 for an empty list.
    int GetMaxValueIndex() const;
    int GetMinValueIndex() const;
    // Empties Result and fills it with the texts of the Count greatest values, greatest first.
    void GetTopLines(int Count, TStringList& Result) const;
    // "text:value," for every line, in order.
    QString AsString() const;
    void Clear();

private:
    TFastStringList FList;
};

struct TDualPointer {
    void* p1 = nullptr;
    void* p2 = nullptr;
};

// Pairs of pointers. A pair added with a text holds, as p1, a QString* to a
// copy of the text that the list owns until the pair is deleted.
class TDualPointerList {
public:
    TDualPointerList() = default;
    TDualPointerList(const TDualPointerList&) = delete;
    TDualPointerList& operator=(const TDualPointerList&) = delete;

    void Add(const QString& s, void* p2);
    void Add(void* p1, void* p2);
    // Both pointers null when Index is out of range.
    TDualPointer Get(int Index) const;
    void Delete(int Index);
    int ReadCount() const { return int(FPointerList1.size()); }
    int Count() const { return ReadCount(); }
    void Clear();

private:
    std::vector<void*> FPointerList1;
    std::vector<void*> FPointerList2;
    std::vector<std::unique_ptr<QString>> FOwnedTexts;  // parallel; null where p1 was given
};
