// The results-list iterator and sorter over 100,000 rows: filling through the
// iterator (beside the list's own AddGroup and AddItem of the same rows), a
// walk over the ticked half reading each row's pointer and caption (beside a
// plain loop of the list's GetNextItem with the same tests and reads), the
// removal of that half when the walk ends (beside the list's DeleteItem of the
// same rows in one bulk operation), both in 100 groups of 1,000 rows and in
// one group of 100,000; and StartSort of one group of 100,000 rows by four
// kinds of column beside std::stable_sort of the same texts, in the same
// order, with the same comparison. Each figure is the median of several runs.
// An argument "walk" or "sort" runs only that half.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/result_list_iterator.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRepeats = 5;

QStringList RowCells(int n) {
    const quint32 r = Scramble(quint32(n));
    return {QStringLiteral("Program %1 by Vendor %2").arg(r % 100000).arg(n % 977),
            QStringLiteral("Item %1").arg(r % 50000), QStringLiteral("%1 KB").arg(r % 9973),
            QString::number(r % 1000000), QString::number(Scramble(r))};
}

std::unique_ptr<TAdvOutlookList> NewList() {
    auto List = std::make_unique<TAdvOutlookList>();
    for (const char* Caption : {"Group", "Name", "Item", "Size", "Number", "Shuffle"}) {
        TAdvOutlookColumn* C = List->Columns().Add();
        C->SetCaption(QString::fromLatin1(Caption));
        C->SetWidth(120);
        C->SetSortType(stCustom);
    }
    List->SetCheckBoxes(true);
    List->OnCustomCompare = &TAdvOutlookListSorter::AdvOutlookListSorter_Compare;
    return List;
}

QString GroupCaption(int n, int Groups) {
    return QStringLiteral("Group %1").arg(n % Groups);
}

// Every second row ticked.
void TickHalf(TAdvOutlookList& List) {
    int i = 0;
    for (POGLItem P = List.GetNextItem(nullptr); P; P = List.GetNextItem(P))
        if (!List.IsGroupItem(P, true)) P->iCheckState = (i++ % 2 == 0) ? 1 : 0;
    List.RefreshList();
}

struct TWalkFigures {
    std::vector<qint64> Fill, FillBase, Walk, WalkBase, Remove, RemoveBase;
    int Returned = 0, Left = 0, LeftBase = 0;
};

void WalkAndRemove(int Groups, const std::vector<QStringList>& Cells, std::vector<int>& Records,
                   TWalkFigures& F) {
    for (int Run = 0; Run < kRepeats; ++Run) {
        // The iterator's fill, walk and removal.
        auto List = NewList();
        TResultListIterator It(List.get());
        QElapsedTimer T;
        T.start();
        List->ListOperationStart();
        for (int n = 0; n < kRows; ++n) {
            const QStringList& C = Cells[std::size_t(n)];
            It.AddItem(GroupCaption(n, Groups), C[0], C.mid(1), &Records[std::size_t(n)]);
        }
        List->ListOperationEnd();
        F.Fill.push_back(T.nsecsElapsed());
        TickHalf(*List);

        qint64 Sum = 0;
        T.restart();
        It.StartIteration(false, nullptr);
        int Returned = 0;
        while (It.GetNextItemEx(true, true, false)) {
            Sum += It.GetItemsData(0).size() + (It.GetItemsPointer() ? 1 : 0);
            ++Returned;
        }
        It.StopIteration();
        F.Walk.push_back(T.nsecsElapsed());
        F.Returned = Returned;

        It.StartIteration(false, nullptr);
        while (It.GetNextItemEx(true, true, false)) It.DoRemoveCurrentItem();
        T.restart();
        It.StopIteration();
        F.Remove.push_back(T.nsecsElapsed());
        F.Left = List->GetItemCount();

        // The same through the list alone.
        auto Base = NewList();
        T.restart();
        Base->ListOperationStart();
        std::vector<TOutlookGroup*> Made(std::size_t(Groups), nullptr);
        for (int n = 0; n < kRows; ++n) {
            TOutlookGroup*& G = Made[std::size_t(n % Groups)];
            if (!G) G = Base->AddGroup(GroupCaption(n, Groups));
            POGLItem Row;
            TFastStringList* S = Base->AddItem(G, Row);
            const QStringList& C = Cells[std::size_t(n)];
            S->AddObject(C[0], &Records[std::size_t(n)]);
            for (int c = 1; c < C.size(); ++c) S->Add(C[c]);
        }
        Base->ListOperationEnd();
        F.FillBase.push_back(T.nsecsElapsed());
        TickHalf(*Base);

        T.restart();
        std::vector<POGLItem> Ticked;
        for (POGLItem P = Base->GetNextItem(nullptr); P; P = Base->GetNextItem(P)) {
            if (Base->IsGroupItem(P, true) || P->iCheckState != 1 || !Base->IsValidItem(P)) continue;
            const TFastStringList* S = Base->GetItemData(P);
            Sum += RemoveFormatingTags(S->Strings(0)).size() + (S->Objects(0) ? 1 : 0);
            Ticked.push_back(P);
        }
        F.WalkBase.push_back(T.nsecsElapsed());

        T.restart();
        Base->ListOperationStart();
        for (const POGLItem& P : Ticked) Base->DeleteItem(P, true);
        Base->ListOperationEnd();
        Base->DeleteEmptyGroups(true);
        F.RemoveBase.push_back(T.nsecsElapsed());
        F.LeftBase = Base->GetItemCount();
        if (Sum == 42) std::printf(" ");
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    std::vector<QStringList> Cells;
    Cells.reserve(kRows);
    for (int n = 0; n < kRows; ++n) Cells.push_back(RowCells(n));
    std::vector<int> Records(kRows);

    const QString Only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    for (const int Groups : {100, 1}) {
        if (Only == QLatin1String("sort")) break;
        TWalkFigures F;
        WalkAndRemove(Groups, Cells, Records, F);
        std::printf("rows %d in %d group(s); ticked rows returned %d; rows left: iterator %d, list %d\n",
                    kRows, Groups, F.Returned, F.Left, F.LeftBase);
        Report("fill through AddItem", Median(F.Fill), "list AddItem", Median(F.FillBase));
        Report("ticked walk (pointer and caption)", Median(F.Walk), "GetNextItem loop", Median(F.WalkBase));
        Report("removal of the ticked half", Median(F.Remove), "list DeleteItem", Median(F.RemoveBase));
    }

    if (Only == QLatin1String("walk")) return 0;
    // Sorting: one group, so that the list sorts one chain as std::stable_sort sorts one vector.
    auto List = NewList();
    TResultListIterator It(List.get());
    List->ListOperationStart();
    for (int n = 0; n < kRows; ++n) {
        const QStringList& C = Cells[std::size_t(n)];
        It.AddItem(QStringLiteral("All"), C[0], C.mid(1), nullptr);
    }
    List->ListOperationEnd();
    TAdvOutlookListSorter Sorter;
    const char* const Names[] = {"Alpha", "Num", "AlphaNum", "ErrSev", "FileSize", "DateTime"};
    std::printf("StartSort of %d rows in one group\n", kRows);
    for (const int Column : {0, 1, 2, 3}) {
        std::vector<qint64> Sorts, Bases, Samples;
        for (int Run = 0; Run < kRepeats; ++Run) {
            // A new order to start from: sorted by the scrambled column.
            Sorter.StartSort(List.get(), 4, false, false);
            std::vector<QString> Texts;
            Texts.reserve(kRows);
            for (POGLItem P = List->GetNextItem(nullptr); P; P = List->GetNextItem(P))
                if (!List->IsGroupItem(P, true)) Texts.push_back(P->Data.data->Strings(Column));
            QElapsedTimer T;
            T.start();
            Sorter.SetSortDirection(1);
            Sorter.StartSort(List.get(), Column, false, false);
            Sorts.push_back(T.nsecsElapsed());
            T.restart();
            Sorter.DecideSortStyle(List.get(), Column);
            Samples.push_back(T.nsecsElapsed());
            TOGLItem Dummy;
            const POGLItem Row(&Dummy);
            T.restart();
            std::stable_sort(Texts.begin(), Texts.end(), [&Row](const QString& A, const QString& B) {
                int Result = 0;
                TAdvOutlookListSorter::AdvOutlookListSorter_Compare(nullptr, Row, Row, 0, A, B, Result);
                return Result < 0;
            });
            Bases.push_back(T.nsecsElapsed());
        }
        char Name[64];
        std::snprintf(Name, sizeof Name, "StartSort column %d (%s)", Column, Names[Sorter.SortStyle()]);
        Report(Name, Median(Sorts), "std::stable_sort", Median(Bases));
        std::printf("%-40s %8.2f ms\n", "  of which deciding the kind", Median(Samples));
    }
    return 0;
}
