/*
 * Gives the base string list its order and guards its look-ups. CompareStrings picks a plain
 * ordinal comparison or StringCompareOrder by the case setting. Find turns the empty text away
 * before the base search, and FindStored looks for it at the front of a sorted list.
 */
#include "foundation/fast_string_list.h"

#include "foundation/fast_string_utils.h"

TFastStringList::TFastStringList(bool /*OwnsObjects*/, bool IsSorted, bool AllowDuplicates) {
    SetDuplicates(AllowDuplicates ? dupAccept : dupIgnore);
    if (IsSorted) {
        SetCaseSensitive(false);
        SetSorted(true);
    }
}

bool TFastStringList::Find(const QString& S, int& Index) const {
    if (S.isEmpty()) {
        Index = 0;
        return false;
    }
    return TStringList::Find(S, Index);
}

bool TFastStringList::FindStored(const QString& S, int& Index) const {
    if (!S.isEmpty()) return Find(S, Index);
    Index = 0;
    return Sorted() && Count() > 0 && Strings(0).isEmpty();
}

void TFastStringList::SetExpectedSize(int Count) {
    if (TStringList::Count() < Count) SetCapacity(Count);
}

void TFastStringList::ToLowerCase() {
    const bool wasSorted = Sorted();
    // Lowering can change a line's place, so sorting rests until the last line is done:
    // case-sensitively B comes before a, but b comes after it.
    SetSorted(false);
    for (int i = 0; i < Count(); ++i) {
        const QString& line = Strings(i);
        bool hasUpper = false;
        for (QChar c : line)
            if (c >= u'A' && c <= u'Z') hasUpper = true;
        if (!hasUpper) continue;
        QString lowered = line;
        for (auto& c : lowered) c = QChar(LowerAscii(c.unicode()));
        Put(i, lowered);
    }
    SetSorted(wasSorted);
}

int TFastStringList::CompareStrings(const QString& S1, const QString& S2) const {
    if (CaseSensitive()) return QStringView(S1).compare(QStringView(S2), Qt::CaseSensitive);
    return StringCompareOrder(S1, S2);
}
