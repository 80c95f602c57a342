#include "foundation/string_list_utils.h"

#include <QHash>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"

namespace {

// Lets the windows breathe once every hundred lines of a long loop.
class TLinePacer {
public:
    void Next() {
        if (++FLines < 100) return;
        SmartUpdate();
        FLines = 1;
    }

private:
    int FLines = 0;
};

// Keeps the lines whose flag is set, in their order, with their objects: one
// rebuild of the list rather than one deletion per line, which moves every
// later line each time.
void KeepLines(TStringList* List, const std::vector<bool>& Keep) {
    TStringList kept;
    kept.SetDuplicates(dupAccept);
    kept.SetCapacity(List->Count());
    for (int i = 0; i < List->Count(); ++i)
        if (Keep[std::size_t(i)]) kept.AddObject(List->Strings(i), List->Objects(i));
    List->SwapLines(kept);
}

template <typename Match>
int FirstLine(const TStringList* List, int SkipLine, Match matches) {
    if (!List) return -1;
    for (int i = 0; i < List->Count(); ++i)
        if (i != SkipLine && matches(List->Strings(i))) return i;
    return -1;
}

}  // namespace

QString StringListToString(const TStringList* List, const QString& Separator) {
    if (!List) return QString();
    qsizetype size = 0;
    for (int i = 0; i < List->Count(); ++i) size += List->Strings(i).size() + Separator.size();
    QString result;
    result.reserve(size);
    for (int i = 0; i < List->Count(); ++i) {
        if (i > 0) result += Separator;
        result += List->Strings(i);
    }
    return result;
}

void StringListDeleteEmptyLines(TStringList* List) {
    if (!List) return;
    std::vector<bool> keep(std::size_t(List->Count()));
    for (int i = 0; i < List->Count(); ++i) keep[std::size_t(i)] = !Trim(List->Strings(i)).isEmpty();
    KeepLines(List, keep);
}

void StringList_DeleteEmptyLines(TStringList* List) {
    if (!List) return;
    for (int i = List->Count() - 1; i >= 0; --i)
        if (List->Strings(i).isEmpty()) List->Delete(i);
}

int StringListCompare(const TStringList* List, const QString& Text, int IgnoreIndex) {
    return FirstLine(List, IgnoreIndex, [&](const QString& line) { return StringCompare(line, Text); });
}

int StringListDirCompare(const TStringList* List, const QString& Text, int IgnoreIndex) {
    return FirstLine(List, IgnoreIndex,
                     [&](const QString& line) { return StringCompareEx(line, Text, false, false, true); });
}

int StringListFastPosEx(const TStringList* List, const QString& Text, bool CaseSensitive, int SkipLine) {
    TLinePacer pacer;
    return FirstLine(List, SkipLine, [&](const QString& line) {
        pacer.Next();
        return FastPosEx(Text, line, 1, CaseSensitive) > 0;
    });
}

int StringListFastPos(const TStringList* List, const QString& Text, bool CaseSensitive, int SkipLine) {
    return StringListFastPosEx(List, Text, CaseSensitive, SkipLine);
}

int StringListFastPosRev(const TStringList* List, const QString& Text, bool CaseSensitive) {
    if (Text.isEmpty()) return -1;
    TLinePacer pacer;
    return FirstLine(List, -1, [&](const QString& line) {
        pacer.Next();
        return FastPosEx(line, Text, 1, CaseSensitive) > 0;
    });
}

int StringListCount(const TStringList* List, const QString& Text, bool PartialMatch) {
    if (!List) return 0;
    int count = 0;
    for (int i = 0; i < List->Count(); ++i) {
        const QString& line = List->Strings(i);
        if (PartialMatch ? FastPosEx(Text, line, 1, false) > 0 : StringCompare(line, Text)) ++count;
    }
    return count;
}

void StringList_DeleteDupes(TStringList* List) {
    if (!List || List->Count() < 2) return;
    List->Sort();
    TLinePacer pacer;
    const int count = List->Count();
    std::vector<QString> lowered(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) lowered[std::size_t(i)] = List->Strings(i).toLower();
    std::vector<bool> keep(static_cast<std::size_t>(count), true);
    // One run of differing lines for the whole walk: after five in a row the
    // next reference stops at its first differing neighbour. Sorted copies
    // stand next to each other, so each is still reached. A line dropped is
    // passed over as if it were gone.
    int differing = 0;
    for (int ref = 0; ref < count; ++ref) {
        if (!keep[std::size_t(ref)]) continue;
        const QString& reference = lowered[std::size_t(ref)];
        for (int j = ref + 1; j < count; ++j) {
            if (!keep[std::size_t(j)]) continue;
            pacer.Next();
            if (lowered[std::size_t(j)] == reference) {
                keep[std::size_t(j)] = false;
                differing = 0;
            } else {
                ++differing;
            }
            if (differing >= 5) break;
        }
    }
    KeepLines(List, keep);
}

void StringList_DeleteDupesNoSort(TStringList* List) {
    if (!List || List->Count() < 2) return;
    TStringList distinct;
    for (int i = 0; i < List->Count(); ++i) distinct.Add(List->Strings(i));
    StringList_DeleteDupes(&distinct);
    // Each remaining line stands for one earlier line of the list; equal
    // ignoring case is equal after case folding.
    QHash<QString, int> unused;
    for (int i = 0; i < distinct.Count(); ++i) ++unused[distinct[i].toCaseFolded()];
    TLinePacer pacer;
    std::vector<bool> keep(std::size_t(List->Count()));
    for (int i = 0; i < List->Count(); ++i) {
        pacer.Next();
        int& left = unused[List->Strings(i).toCaseFolded()];
        keep[std::size_t(i)] = left > 0;
        if (left > 0) --left;
    }
    KeepLines(List, keep);
}
