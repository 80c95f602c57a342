/*
 * Holds name and value pairs, numbers, lines with a number, and pointer pairs. TNameValueList
 * joins two sorted lists: one maps a name to a text it owns on the heap, the other counts how many
 * names hold a value, so a change of value goes through both. TIntList is a window of live numbers
 * inside a larger vector, addressed by offsets. TIntStringList hides an integer in each line's
 * object pointer, as the value counts do. TDualPointerList keeps three vectors of equal length in
 * step, the third owning the texts it copied.
 */
#include "foundation/small_containers.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <random>

namespace {
// The number sits in the pointer's own bits, so the result must not be followed or freed. Taking
// qint64 lets callers add 1 to the largest int without overflowing in the sum.
void* IntToObject(qint64 Value) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(Value));
}
int ObjectToInt(void* Object) {
    return int(reinterpret_cast<std::intptr_t>(Object));
}

// Each thread draws from a generator of its own, seeded once, so that creating
// a list never disturbs another thread's sequence.
std::mt19937& ThreadGenerator() {
    thread_local std::mt19937 Generator{std::random_device{}()};
    return Generator;
}

// A number from 0 to Range - 1 (Range > 0).
int RandomBelow(int Range) {
    return std::uniform_int_distribution<int>(0, Range - 1)(ThreadGenerator());
}
}  // namespace

// ---------------------------------------------------------------- TNameValueList

TNameValueList::TNameValueList() : FNames(true, true, false), FValues(false, true, false) {}

TNameValueList::~TNameValueList() {
    Clear();
}

QString* TNameValueList::ValueOf(int index) const {
    return static_cast<QString*>(FNames.Objects(index));
}

// One line stands for equal values and its number says how many names hold it: three names with x
// leave a single line with 3. The list is sorted and ignores the case of A-Z, so X is counted
// there too.
void TNameValueList::AddToValues(const QString& Value) {
    int index = 0;
    if (FValues.FindStored(Value, index))
        FValues.PutObject(index, IntToObject(qint64(ObjectToInt(FValues.Objects(index))) + 1));
    else
        FValues.AddObject(Value, IntToObject(1));
}

void TNameValueList::RemoveFromValues(const QString& Value) {
    int index = 0;
    if (!FValues.FindStored(Value, index)) return;
    const int held = ObjectToInt(FValues.Objects(index));
    if (held > 1)
        FValues.PutObject(index, IntToObject(held - 1));
    else
        FValues.Delete(index);
}

void TNameValueList::Add(const QString& name, const QString& Value) {
    const int index = IndexOf(name);
    if (index >= 0) {
        DoModifyValue(Value, index);
        return;
    }
    FNames.AddObject(name, new QString(Value));
    AddToValues(Value);
}

void TNameValueList::Modify(const QString& name, const QString& NewValue) {
    Add(name, NewValue);
}

void TNameValueList::DoModifyValue(const QString& NewValue, int index) {
    if (index < 0 || index >= FNames.Count()) return;
    QString* value = ValueOf(index);
    // The old text is the key to its count, so it has to be taken out before it is overwritten.
    RemoveFromValues(*value);
    *value = NewValue;
    AddToValues(NewValue);
}

void TNameValueList::DeleteItem(const QString& name) {
    const int index = IndexOf(name);
    if (index < 0) return;
    // Takes over the text before Delete drops the pointer to it; the text is still needed for the
    // count and is freed on return.
    std::unique_ptr<QString> value(ValueOf(index));
    FNames.Delete(index);
    RemoveFromValues(*value);
}

bool TNameValueList::Exists(const QString& name) const {
    return IndexOf(name) >= 0;
}

bool TNameValueList::ValueExists(const QString& Value) const {
    int index = 0;
    return FValues.FindStored(Value, index);
}

int TNameValueList::IndexOf(const QString& name) const {
    int index = 0;
    return FNames.Find(name, index) ? index : -1;
}

QString TNameValueList::read(const QString& name) const {
    const int index = IndexOf(name);
    return index < 0 ? QString() : *ValueOf(index);
}

int TNameValueList::Count() const {
    return FNames.Count();
}

QString TNameValueList::NameAt(int index) const {
    return index >= 0 && index < FNames.Count() ? FNames.Strings(index) : QString();
}

QString TNameValueList::ValueAt(int index) const {
    return index >= 0 && index < FNames.Count() ? *ValueOf(index) : QString();
}

void TNameValueList::Clear() {
    for (int i = 0; i < FNames.Count(); ++i) delete ValueOf(i);
    FNames.Clear();
    FValues.Clear();
}

QString TNameValueList::AsText(bool NewFormat) const {
    QString text;
    for (int i = 0; i < FNames.Count(); ++i) {
        const QString& name = FNames.Strings(i);
        const QString& value = *ValueOf(i);
        if (name.isEmpty() && value.isEmpty()) continue;
        // The new format puts the value's length in UTF-16 units first: name a with value xyz
        // gives 3=a=xyz, otherwise a=xyz.
        if (NewFormat) text += QString::number(value.size()) + u'=';
        text += name + u'=' + value + QStringLiteral("\r\n");
    }
    return text;
}

// ---------------------------------------------------------------- TIntList

TIntList::TIntList(int initialSize) : FInitialSize(initialSize < 0 ? 100 : initialSize) {
    clear();
}

// Sets up the rule the other methods keep: the live numbers lie from FFirstValidIndex up to, but
// not including, FFirstFreeIndex, FCount is the distance between the two, and FArraySize is the
// length of the vector.
void TIntList::clear() {
    FIntegerArray.assign(std::size_t(FInitialSize), 0);
    FArraySize = FInitialSize;
    FCount = 0;
    FFirstFreeIndex = 0;
    FFirstValidIndex = 0;
    FRemovedCount = 0;
}

void TIntList::add(int newNumber) {
    if (FFirstFreeIndex >= FArraySize) {
        FArraySize += FBlocksize;
        FIntegerArray.resize(std::size_t(FArraySize));
    }
    FIntegerArray[std::size_t(FFirstFreeIndex++)] = newNumber;
    ++FCount;
}

int TIntList::get(int index) const {
    if (index < 0 || index >= FCount) return -1;
    return FIntegerArray[std::size_t(FFirstValidIndex + index)];
}

void TIntList::put(int index, int value) {
    if (index < 0 || index >= FCount) return;
    FIntegerArray[std::size_t(FFirstValidIndex + index)] = value;
}

void TIntList::Delete(int index) {
    if (index < 0 || index >= FCount) return;
    // Removing the front just moves the window's start, with nothing copied. Elsewhere the tail
    // moves down: taking index 1 from 5, 7, 9 puts 9 in its place and FFirstFreeIndex goes from 3
    // to 2.
    if (index == 0) {
        ++FFirstValidIndex;
    } else {
        const auto first = FIntegerArray.begin() + FFirstValidIndex;
        std::move(first + index + 1, FIntegerArray.begin() + FFirstFreeIndex, first + index);
        --FFirstFreeIndex;
    }
    --FCount;
    // Slots given up at the front are not reused by add, so after enough deletions the vector is
    // cut to the live numbers.
    if (++FRemovedCount >= FDeletionsBeforeTrim) Compact();
}

void TIntList::Compact() {
    std::vector<int> elements(FIntegerArray.begin() + FFirstValidIndex,
                              FIntegerArray.begin() + FFirstFreeIndex);
    FIntegerArray = std::move(elements);
    FArraySize = FCount;
    FFirstValidIndex = 0;
    FFirstFreeIndex = FCount;
    FRemovedCount = 0;
}

void TIntList::deleteValue(int value) {
    // Going backwards, a deletion moves just the numbers already looked at. Both get and Delete
    // count from the window's start, so a Compact on the way does not upset the index.
    for (int i = FCount - 1; i >= 0; --i)
        if (get(i) == value) Delete(i);
}

void TIntList::copyFrom(const TIntList* IntList) {
    clear();
    if (IntList == nullptr || IntList == this) return;
    for (int i = 0; i < IntList->Count(); ++i) add(IntList->get(i));
}

bool TIntList::Exists(int Num) const {
    return FindIndex(Num) >= 0;
}

int TIntList::FindIndex(int Num) const {
    for (int i = 0; i < FCount; ++i)
        if (get(i) == Num) return i;
    return -1;
}

QString TIntList::List(const QString& Separator) const {
    QStringList parts;
    parts.reserve(FCount);
    for (int i = 0; i < FCount; ++i) parts << QString::number(get(i));
    return parts.join(Separator);
}

int TIntList::rand() const {
    return FCount == 0 ? 0 : get(RandomBelow(FCount));
}

int TIntList::min() const {
    if (FCount == 0) return 0;
    const auto first = FIntegerArray.begin() + FFirstValidIndex;
    return *std::min_element(first, first + FCount);
}

int TIntList::max() const {
    if (FCount == 0) return 0;
    const auto first = FIntegerArray.begin() + FFirstValidIndex;
    return *std::max_element(first, first + FCount);
}

qint64 TIntList::Sum() const {
    qint64 sum = 0;
    for (int i = 0; i < FCount; ++i) sum += get(i);
    return sum;
}

double TIntList::average() const {
    return FCount == 0 ? 0.0 : double(Sum()) / FCount;
}

int TIntList::maxIndex() const {
    return FCount == 0 ? -1 : FindIndex(max());
}

int TIntList::median() {
    if (FCount == 0) return 0;
    // Sorts the list itself, so the numbers do not keep their order. With an even count the upper
    // middle is returned: 1, 2, 3, 4 gives 3.
    sort();
    return get(FCount / 2);
}

void TIntList::sort() {
    if (FCount < 2) return;
    QuickSortRanges(FFirstValidIndex, FFirstFreeIndex - 1);
    InsertionSort(FFirstValidIndex, FFirstFreeIndex - 1);
}

// Leaves every range of FQSCutOff elements or fewer unsorted for the insertion
// sort; the larger part of a split waits on the stack while the smaller goes on.
void TIntList::QuickSortRanges(int Lo, int Hi) {
    auto& a = FIntegerArray;
    const auto at = [&a](int i) -> int& { return a[std::size_t(i)]; };
    std::vector<std::pair<int, int>> stack{{Lo, Hi}};
    while (!stack.empty()) {
        auto [l, r] = stack.back();
        stack.pop_back();
        while (r - l + 1 > FQSCutOff) {
            const int m = l + (r - l) / 2;
            // Orders the first, middle and last numbers, 9, 4, 6 becoming 4, 6, 9. The middle one
            // is the pivot, and the outer two stop the scans below from leaving the range.
            if (at(m) < at(l)) std::swap(at(m), at(l));
            if (at(r) < at(l)) std::swap(at(r), at(l));
            if (at(r) < at(m)) std::swap(at(r), at(m));
            const int pivot = at(m);
            int i = l, j = r;
            while (i <= j) {
                while (at(i) < pivot) ++i;
                while (pivot < at(j)) --j;
                // Numbers equal to the pivot are swapped too; both indices then move on, so the
                // loop ends even when the whole range is equal.
                if (i <= j) std::swap(at(i++), at(j--));
            }
            // Now l to j holds nothing above the pivot and i to r nothing below it. Going on with
            // the smaller part keeps the stack near log2 of the count at most.
            if (j - l < r - i) {
                stack.emplace_back(i, r);
                r = j;
            } else {
                stack.emplace_back(l, j);
                l = i;
            }
        }
    }
}

void TIntList::InsertionSort(int Lo, int Hi) {
    auto& a = FIntegerArray;
    const auto at = [&a](int i) -> int& { return a[std::size_t(i)]; };
    // The smallest element lies within the first FQSCutOff + 1 after the
    // partitioning; moved to the front, it stops every inner loop.
    int smallest = Lo;
    for (int i = Lo + 1; i <= std::min(Hi, Lo + FQSCutOff); ++i)
        if (at(i) < at(smallest)) smallest = i;
    std::swap(at(Lo), at(smallest));
    for (int i = Lo + 1; i <= Hi; ++i) {
        const int value = at(i);
        int j = i;
        // After the partitioning no range holds a number smaller than one in a range before it, so
        // a number moves just within its own short range.
        while (j > Lo && value < at(j - 1)) {
            at(j) = at(j - 1);
            --j;
        }
        at(j) = value;
    }
}

void TIntList::exchange(int index1, int index2) {
    const int first = get(index1);
    put(index1, get(index2));
    put(index2, first);
}

void TIntList::shuffle() {
    if (FCount < 2) return;
    const int rounds = 6 + RandomBelow(5);
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < FCount; ++i) exchange(i, RandomBelow(FCount));
        for (int i = 0; i < FCount; ++i) exchange(RandomBelow(FCount), RandomBelow(FCount));
    }
}

// ---------------------------------------------------------------- TIntStringList

TIntStringList::TIntStringList(bool AllowDuplicates) : FList(false, true, AllowDuplicates) {}

void TIntStringList::Add(const QString& Line, int Value) {
    int index = 0;
    // The sorted insert would add the empty line again and again.
    if (Line.isEmpty() && FList.Duplicates() == dupIgnore && FList.FindStored(Line, index)) return;
    FList.AddObject(Line, IntToObject(Value));
}

void TIntStringList::AddIncIfExists(const QString& Line, int DefValue) {
    int index = 0;
    // A new line starts at DefValue and is not raised in the same call: with a DefValue of 1,
    // three calls leave 3.
    if (FList.FindStored(Line, index))
        FList.PutObject(index, IntToObject(qint64(GetValue(index)) + 1));
    else
        Add(Line, DefValue);
}

void TIntStringList::SetNewValue(const QString& Line, int NewValue) {
    int index = 0;
    if (FList.FindStored(Line, index)) FList.PutObject(index, IntToObject(NewValue));
}

int TIntStringList::GetValueByLine(const QString& Line) const {
    for (int i = 0; i < FList.Count(); ++i)
        if (FList.Strings(i) == Line) return GetValue(i);
    return -1;
}

QString TIntStringList::get(int index) const {
    return index >= 0 && index < FList.Count() ? FList.Strings(index) : QString();
}

int TIntStringList::GetValue(int Index) const {
    return Index >= 0 && Index < FList.Count() ? ObjectToInt(FList.Objects(Index)) : -1;
}

bool TIntStringList::Exists(const QString& Line) const {
    int index = 0;
    return FList.FindStored(Line, index);
}

int TIntStringList::GetMaxValueIndex() const {
    int best = -1;
    for (int i = 0; i < FList.Count(); ++i)
        if (best < 0 || GetValue(i) > GetValue(best)) best = i;
    return best;
}

int TIntStringList::GetMinValueIndex() const {
    int best = -1;
    for (int i = 0; i < FList.Count(); ++i)
        if (best < 0 || GetValue(i) < GetValue(best)) best = i;
    return best;
}

void TIntStringList::GetTopLines(int Count, TStringList& Result) const {
    Result.Clear();
    std::vector<int> order(std::size_t(FList.Count()));
    for (int i = 0; i < FList.Count(); ++i) order[std::size_t(i)] = i;
    // Positions are sorted, not the list. Values 1, 3, 3 for a, b, c give b, c, a, as a stable
    // sort keeps ties in list order; a Count of 2 then takes b and c.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return GetValue(a) > GetValue(b); });
    for (int i = 0; i < Count && i < int(order.size()); ++i) Result.Add(FList.Strings(order[std::size_t(i)]));
}

QString TIntStringList::AsString() const {
    // Produces text such as a:1,b:2, with the last comma kept.
    QString text;
    for (int i = 0; i < FList.Count(); ++i)
        text += FList.Strings(i) + u':' + QString::number(GetValue(i)) + u',';
    return text;
}

void TIntStringList::Clear() {
    FList.Clear();
}

// ---------------------------------------------------------------- TDualPointerList

void TDualPointerList::Add(const QString& s, void* p2) {
    auto text = std::make_unique<QString>(s);
    FPointerList1.push_back(text.get());
    FPointerList2.push_back(p2);
    // The text lives on the heap, so the pointer in FPointerList1 stays good while the vectors
    // grow, until Delete or Clear frees the text.
    FOwnedTexts.push_back(std::move(text));
}

void TDualPointerList::Add(void* p1, void* p2) {
    FPointerList1.push_back(p1);
    FPointerList2.push_back(p2);
    // An empty place keeps the three vectors aligned; the list does not free p1.
    FOwnedTexts.push_back(nullptr);
}

TDualPointer TDualPointerList::Get(int Index) const {
    if (Index < 0 || Index >= ReadCount()) return {};
    return {FPointerList1[std::size_t(Index)], FPointerList2[std::size_t(Index)]};
}

void TDualPointerList::Delete(int Index) {
    if (Index < 0 || Index >= ReadCount()) return;
    FPointerList1.erase(FPointerList1.begin() + Index);
    FPointerList2.erase(FPointerList2.begin() + Index);
    // Frees the text if this entry owned one, so a pointer taken from Get earlier no longer leads
    // to it.
    FOwnedTexts.erase(FOwnedTexts.begin() + Index);
}

void TDualPointerList::Clear() {
    FPointerList1.clear();
    FPointerList2.clear();
    FOwnedTexts.clear();
}
