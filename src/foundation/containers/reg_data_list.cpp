/*
 * Keeps registry records in a vector that may be larger than the list: slots below FItemCount are
 * in use, those above wait for Append. Deleting blanks a slot instead of closing the gap, so the
 * loops that count, copy or print records test Null. CompareItems defines what equal means, and
 * Sort, Find and DeleteDupes rest on it, which lets two spellings of one key count as the same
 * record. Append clears FSorted, and the next Find sorts again first.
 */
#include "foundation/reg_data_list.h"

#include <algorithm>

#include "foundation/fast_registry_pump.h"
#include "foundation/fast_string_utils.h"

namespace {

constexpr int kDefaultSize = 10;

QString RegistryKeyCompareText(const QString& Key) {
    QString text = Key.trimmed();
    if (!text.endsWith(u'\\')) text += u'\\';
    for (QChar& c : text) c = QChar(LowerAscii(c.unicode()));
    static const QString classesRoot = QStringLiteral("hkey_classes_root\\");
    if (text.startsWith(classesRoot))
        text.replace(0, classesRoot.size(), QStringLiteral("hkey_local_machine\\software\\classes\\"));
    return text;
}

int RegistryKeyCompareInt(const QString& A, const QString& B) {
    return QString::compare(RegistryKeyCompareText(A), RegistryKeyCompareText(B), Qt::CaseSensitive);
}

int RegistryEntryCompareInt(const QString& A, const QString& B) {
    QString a = A.trimmed();
    QString b = B.trimmed();
    // CompareItems sends values through here as well as names, so for both an empty text equals
    // "@".
    if (a.isEmpty()) a = QStringLiteral("@");
    if (b.isEmpty()) b = QStringLiteral("@");
    return StringCompareOrder(a, b);
}

QString Quoted(const QString& S) {
    return u'"' + S + u'"';
}

}  // namespace

TRegDataList::TRegDataList(int InitSize) {
    FReservedSize = std::max(InitSize, 1);
    FRegValues.resize(std::size_t(FReservedSize));
}

int TRegDataList::CompareItems(const TRegDataItem& A, const TRegDataItem& B) {
    if (int c = RegistryKeyCompareInt(A.Key, B.Key)) return c;
    if (int c = RegistryEntryCompareInt(A.Name, B.Name)) return c;
    return RegistryEntryCompareInt(A.Value, B.Value);
}

void TRegDataList::Grow() {
    // Grows by half, and by at least one because half of 1 is 0: 10, 15, 22, 33, or from 1 to 2,
    // 3, 4, 6.
    FReservedSize += std::max(FReservedSize / 2, 1);
    FRegValues.resize(std::size_t(FReservedSize));
}

void TRegDataList::Append(const TRegDataItem& Item) {
    if (FItemCount >= FReservedSize) Grow();
    FRegValues[std::size_t(FItemCount)] = Item;
    ++FItemCount;
    FSorted = false;
}

void TRegDataList::AddEntry(const QString& Key, const QString& Name, const QString& Value) {
    if (Key.isEmpty()) return;
    Append({Key, Name, Value, false, false});
}

void TRegDataList::AddKey(const QString& Key) {
    if (Key.isEmpty()) return;
    Append({Key, QString(), QString(), false, true});
}

TRegDataItem TRegDataList::GetItem(int Index) const {
    if (Index < 0 || Index >= FItemCount) return {};
    const TRegDataItem& item = FRegValues[std::size_t(Index)];
    if (item.Null) return {};
    return item;
}

void TRegDataList::Clear() {
    FRegValues.clear();
    FItemCount = 0;
    FReservedSize = kDefaultSize;
    FRegValues.resize(std::size_t(FReservedSize));
    FSorted = false;
}

void TRegDataList::Delete(int Index) {
    if (Index < 0 || Index >= FItemCount) return;
    FRegValues[std::size_t(Index)] = TRegDataItem();
}

void TRegDataList::Sort() {
    // The records are ordered in a copy, so a pump in between sees the list whole.
    std::vector<TRegDataItem> used(FRegValues.begin(), FRegValues.begin() + FItemCount);
    int steps = 0;
    // A stable sort leaves equal records in their present order, which decides the one DeleteDupes
    // keeps.
    std::stable_sort(used.begin(), used.end(), [&steps](const TRegDataItem& A, const TRegDataItem& B) {
        // The counter spans the whole sort, so RegistryPump runs on each hundredth comparison.
        if (++steps % 100 == 0) RegistryPump();
        return CompareItems(A, B) < 0;
    });
    std::move(used.begin(), used.end(), FRegValues.begin());
    FSorted = true;
}

int TRegDataList::Find(const TRegDataItem& Item) {
    if (!FSorted) Sort();
    int low = 0;
    int high = FItemCount - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = CompareItems(FRegValues[std::size_t(middle)], Item);
        // Among several equal records the first one hit is returned, which need not be the first
        // in the list. A blank slot can match an item with no key or texts and is reported as
        // missing.
        if (c == 0) return FRegValues[std::size_t(middle)].Null ? -1 : middle;
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

void TRegDataList::DeleteDupes() {
    Sort();
    // Compare with the last record kept, so a run of equal records keeps its first.
    int kept = -1;
    for (int i = 0; i < FItemCount; ++i) {
        TRegDataItem& item = FRegValues[std::size_t(i)];
        if (item.Null) continue;
        // Of equal records at 4, 5 and 6, kept stays 4 while 5 and 6 are blanked; 5 could not be
        // compared with 6, being blank by then.
        if (kept >= 0 && CompareItems(FRegValues[std::size_t(kept)], item) == 0)
            item = TRegDataItem();
        else
            kept = i;
    }
}

void TRegDataList::AddItems(const TRegDataList& Source) {
    for (int i = 0; i < Source.FItemCount; ++i) {
        const TRegDataItem& item = Source.FRegValues[std::size_t(i)];
        if (!item.Null) Append(item);
    }
}

int TRegDataList::ItemCount() const {
    return int(std::count_if(FRegValues.begin(), FRegValues.begin() + FItemCount,
                             [](const TRegDataItem& I) { return !I.Null && !I.Key.isEmpty(); }));
}

int TRegDataList::KeyCount() const {
    return int(std::count_if(FRegValues.begin(), FRegValues.begin() + FItemCount,
                             [](const TRegDataItem& I) { return !I.Null && I.FullKey; }));
}

// Together with KeyCount this covers the slots that are not NULL, as FullKey puts a record in one
// count or the other.
int TRegDataList::EntryCount() const {
    return int(std::count_if(FRegValues.begin(), FRegValues.begin() + FItemCount,
                             [](const TRegDataItem& I) { return !I.Null && !I.FullKey; }));
}

QString TRegDataList::ListData() const {
    QString result;
    for (int i = 0; i < FItemCount; ++i) {
        const TRegDataItem& item = FRegValues[std::size_t(i)];
        if (item.Null) continue;
        if (item.FullKey)
            result += Quoted(item.Key);
        else
            result += Quoted(item.Key) + QStringLiteral(" | ") + Quoted(item.Name) + QStringLiteral(" : ") +
                      Quoted(item.Value);
        result += u"\r\n";
    }
    return result;
}
