#pragma once
// The run time's ordinary string list: ordered lines, each with an attached
// object pointer that the list never owns, optionally kept sorted, with a
// duplicates policy. The order of a sorted list comes from CompareStrings,
// which derived lists may replace.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int Count() const { return int(FList.size()); }
    bool IsEmpty() const { return FList.empty(); }
    const QString& Strings(int Index) const { return FList[std::size_t(Index)].FString; }
    const QString& operator[](int Index) const { return Strings(Index); }
    // Replaces a line; on a sorted list the line is removed and added again at its place.
    void Put(int Index, const QString& S);
    void* Objects(int Index) const { return FList[std::size_t(Index)].FObject; }
    void PutObject(int Index, void* Object) { FList[std::size_t(Index)].FObject = Object; }

    // Index of the new (or, with dupIgnore, the existing) line; -1 when
    // dupError refuses a duplicate.
    int Add(const QString& S) { return AddObject(S, nullptr); }
    virtual int AddObject(const QString& S, void* Object);
    // Refused (false) on a sorted list or for an index outside 0..Count.
    bool Insert(int Index, const QString& S) { return InsertObject(Index, S, nullptr); }
    bool InsertObject(int Index, const QString& S, void* Object);
    void Delete(int Index);
    void Clear() { FList.clear(); }
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    // Trades lines (with their objects) with Other; both keep their settings.
    void SwapLines(TStringList& Other) noexcept { FList.swap(Other.FList); }
    void AddStrings(const TStringList& Strings);
    void AddStrings(const QStringList& Strings);
    // Lines, objects and settings of Source.
    void Assign(const TStringList& Source);

    // A sorted list searches with Find (-1 when absent); an unsorted one scans
    // from the top with the locale's equality (case-insensitive unless
    // CaseSensitive).
    int IndexOf(const QString& S) const;
    int IndexOfObject(const void* Object) const;
    // Binary search of a sorted list: true and the index of a match (the
    // first of equal lines with dupAccept), or false and the insertion place.
    virtual bool Find(const QString& S, int& Index) const;

    void Sort();
    // Stable sort of the lines by a comparison of two indices.
    void CustomSort(const std::function<int(const TStringList&, int, int)>& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    int Capacity() const { return int(FList.capacity()); }
    void SetCapacity(int Value);

    // Each line followed by CR LF.
    QString Text() const;
    // Splits at CR LF, LF or CR; a final line break adds no empty line.
    void SetText(const QString& Value);
    QStringList ToStringList() const;

    // "Name=Value" lines.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    int IndexOfName(const QString& Name) const;
    QString Values(const QString& Name) const;
    // Sets the value of Name; an empty value deletes the line.
    void SetValues(const QString& Name, const QString& Value);

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }
    int UpdateCount() const { return FUpdateCount; }

protected:
    // The order of a sorted list: negative, 0 or positive. This base compares
    // with the locale's rules.
    virtual int CompareStrings(const QString& S1, const QString& S2) const;
    // Equality with the locale's rules, as IndexOf uses on an unsorted list.
    bool SameText(const QString& S1, const QString& S2) const;

private:
    struct TStringItem {
        QString FString;
        void* FObject = nullptr;
    };
    std::vector<TStringItem> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
    int FUpdateCount = 0;
};
