/*
 * Keeps text lines with object pointers in one vector and edits, orders, searches and converts
 * them. Add, AddStrings and SetText pass their lines through AddObject, which on a sorted list
 * asks Find for the place and applies the duplicates policy. Find's halving needs the vector in
 * CompareStrings order, so turning sorting on or changing case sensitivity sorts it. The name and
 * value methods parse the plain lines at each call and keep no index.
 */
#include "platform/string_list.h"

#include <algorithm>

void TStringList::Put(int Index, const QString& S) {
    if (Index < 0 || Index >= Count()) return;
    if (!FSorted) {
        FList[std::size_t(Index)].FString = S;
        return;
    }
    // The object is read before Delete drops the item. Deleting first also keeps the old line from
    // being found as a duplicate of its own replacement.
    void* object = Objects(Index);
    Delete(Index);
    AddObject(S, object);
}

int TStringList::AddObject(const QString& S, void* Object) {
    int index = Count();
    if (FSorted) {
        // Find overwrites index with the insertion place. Under dupAccept a match is the first
        // equal line, so the new one goes in front of it. Under dupIgnore the existing line keeps
        // its own object.
        if (Find(S, index)) {
            if (FDuplicates == dupIgnore) return index;
            if (FDuplicates == dupError) return -1;
        }
    }
    FList.insert(FList.begin() + index, TStringItem{S, Object});
    return index;
}

bool TStringList::InsertObject(int Index, const QString& S, void* Object) {
    if (FSorted || Index < 0 || Index > Count()) return false;
    FList.insert(FList.begin() + Index, TStringItem{S, Object});
    return true;
}

void TStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) return;
    FList.erase(FList.begin() + Index);
}

void TStringList::Exchange(int Index1, int Index2) {
    if (Index1 < 0 || Index2 < 0 || Index1 >= Count() || Index2 >= Count()) return;
    std::swap(FList[std::size_t(Index1)], FList[std::size_t(Index2)]);
}

void TStringList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex || CurIndex < 0 || NewIndex < 0 || CurIndex >= Count() || NewIndex >= Count())
        return;
    TStringItem item = std::move(FList[std::size_t(CurIndex)]);
    // NewIndex counts in the list after removal: Move(0, 2) on A B C D leaves B C D, then gives B
    // C A D.
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(item));
}

void TStringList::AddStrings(const TStringList& Strings) {
    // Adding a list to itself would grow the vector while the loop walks it.
    if (&Strings == this) return;
    if (!FSorted) FList.reserve(FList.size() + Strings.FList.size());
    for (const auto& item : Strings.FList) AddObject(item.FString, item.FObject);
}

void TStringList::AddStrings(const QStringList& Strings) {
    for (const auto& s : Strings) Add(s);
}

void TStringList::Assign(const TStringList& Source) {
    if (&Source == this) return;
    FList = Source.FList;
    FSorted = Source.FSorted;
    FCaseSensitive = Source.FCaseSensitive;
    FDuplicates = Source.FDuplicates;
}

int TStringList::IndexOf(const QString& S) const {
    if (FSorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (SameText(FList[std::size_t(i)].FString, S)) return i;
    return -1;
}

int TStringList::IndexOfObject(const void* Object) const {
    for (int i = 0; i < Count(); ++i)
        if (FList[std::size_t(i)].FObject == Object) return i;
    return -1;
}

bool TStringList::Find(const QString& S, int& Index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // For "d" in a, c, e: c is smaller, so lo becomes 2; e is larger, so hi becomes 1; the
        // result is false with Index 2.
        const int c = CompareStrings(FList[std::size_t(mid)].FString, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Setting lo to mid, with hi already below it, ends the loop at this match. With
                // dupAccept the search goes on to the left for the first equal line.
                if (FDuplicates != dupAccept) lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TStringList::Sort() {
    std::stable_sort(FList.begin(), FList.end(), [this](const TStringItem& a, const TStringItem& b) {
        return CompareStrings(a.FString, b.FString) < 0;
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& Compare) {
    std::vector<int> order(FList.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // Only indices are sorted, because Compare reads the lines through the list and they must stay
    // in place until the order is settled.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order) sorted.push_back(std::move(FList[std::size_t(i)]));
    FList = std::move(sorted);
}

void TStringList::SetSorted(bool Value) {
    // Equal lines already present stay; the duplicates policy acts only on later additions.
    // Turning sorting off leaves the order as it is.
    if (Value && !FSorted) {
        FSorted = true;
        Sort();
    }
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive) return;
    FCaseSensitive = Value;
    if (FSorted) Sort();
}

void TStringList::SetCapacity(int Value) {
    if (Value > Count()) FList.reserve(std::size_t(Value));
}

QString TStringList::Text() const {
    qsizetype size = 0;
    for (const auto& item : FList) size += item.FString.size() + 2;
    QString text;
    text.reserve(size);
    for (const auto& item : FList) {
        text += item.FString;
        text += QLatin1String("\r\n");
    }
    return text;
}

void TStringList::SetText(const QString& Value) {
    FList.clear();
    const qsizetype n = Value.size();
    qsizetype start = 0;
    std::vector<QString> lines;
    while (start < n) {
        qsizetype end = start;
        while (end < n && Value[end] != u'\r' && Value[end] != u'\n') ++end;
        lines.push_back(Value.mid(start, end - start));
        // CR then LF counts as one break, so "a\r\n\nb" gives "a", an empty line and "b".
        if (end < n && Value[end] == u'\r') ++end;
        if (end < n && Value[end] == u'\n') ++end;
        start = end;
    }
    if (!FSorted) FList.reserve(lines.size());
    for (auto& line : lines) Add(line);
}

QStringList TStringList::ToStringList() const {
    QStringList result;
    result.reserve(Count());
    for (const auto& item : FList) result << item.FString;
    return result;
}

QString TStringList::Names(int Index) const {
    const QString& s = Strings(Index);
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.left(eq);
}

QString TStringList::ValueFromIndex(int Index) const {
    const QString& s = Strings(Index);
    // Only the first equals sign splits, so "a=b=c" has the value "b=c".
    const qsizetype eq = s.indexOf(u'=');
    return eq < 0 ? QString() : s.mid(eq + 1);
}

int TStringList::IndexOfName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FList[std::size_t(i)].FString;
        const qsizetype eq = s.indexOf(u'=');
        // Lines without an equals sign are skipped, and the first matching name wins.
        if (eq >= 0 && CompareStrings(s.left(eq), Name) == 0) return i;
    }
    return -1;
}

QString TStringList::Values(const QString& Name) const {
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TStringList::SetValues(const QString& Name, const QString& Value) {
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        // For an absent name i is -1, which Delete ignores.
        Delete(i);
    } else if (i < 0) {
        Add(Name + u'=' + Value);
    } else {
        Put(i, Name + u'=' + Value);
    }
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const {
    if (FCaseSensitive) return QString::localeAwareCompare(S1, S2);
    return QString::localeAwareCompare(S1.toLower(), S2.toLower());
}

bool TStringList::SameText(const QString& S1, const QString& S2) const {
    return QString::compare(S1, S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}
