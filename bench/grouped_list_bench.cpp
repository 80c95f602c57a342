// Times of the grouped list's model on 100,000 rows in 1,000 groups: filling,
// ticking every group, a filter pass as the results list makes it, sorting,
// removing ticked rows through the filtered walk and clearing; each beside a
// baseline of plain containers doing the nearest work in the same run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "components/outlook_grouped_list.h"
#include "components/outlook_groups.h"

namespace {

// 1,000 groups of 100 rows make 100,000 rows. The printed labels spell that total out as text, so
// a change here must be carried into them as well.
constexpr int kGroups = 1000;
constexpr int kRowsPerGroup = 100;

// Takes one number from the shared generator for each word. The 12 is the length of the array and
// has to follow it when words are added or taken out.
QString Word(std::mt19937& Random) {
    static const char* const Words[] = {"Adobe", "Reader", "Update",  "Helper", "Driver", "Toolbar",
                                        "Media", "Player", "Runtime", "Setup",  "Tools",  "Service"};
    return QString::fromLatin1(Words[Random() % 12]);
}

void Report(const char* Name, qint64 Ns, const char* BaselineName, qint64 BaselineNs) {
    std::printf("%-34s %9.2f ms   (%s: %.2f ms)\n", Name, double(Ns) / 1e6, BaselineName,
                double(BaselineNs) / 1e6);
}

// Runs the work once and returns its wall time in nanoseconds. There are no repeats here, so each
// figure of this bench is a single measurement.
template <typename F>
qint64 Time(F&& Work) {
    QElapsedTimer Timer;
    Timer.start();
    Work();
    return Timer.nsecsElapsed();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    // The fixed seed gives the same sequence in each run, so figures of two runs on one build are
    // taken over equal captions.
    std::mt19937 Random(2024);
    // The captions are made ahead of all timing, so neither the list's fill nor the plain one pays
    // for building them.
    std::vector<QStringList> Captions(kGroups);
    for (auto& Rows : Captions)
        for (int r = 0; r < kRowsPerGroup; ++r)
            Rows << Word(Random) + u' ' + Word(Random) + u' ' + QString::number(Random() % 100000);

    TOutlookGroupedList List;
    List.SetItemDataSize(4);
    List.SetAutoOptions({toAutoExpandOnCreate, toAutoDeleteMovedItems});
    List.SetHighlightSelected(true);
    // String 0 of a row is its caption. FillList adds the caption first and the path second, and
    // the sort handler below counts on the same order.
    List.OnGetCaption = [](TOutlookGroupedList*, POGLItem Item, QString& Caption) {
        Caption = Item->Data.data->Strings(0);
    };
    // Ignores the column it is given and compares without regard to case, exactly as the baseline
    // sort does, so both sorts order by the same rule.
    List.OnCompareItems = [](TOutlookGroupedList*, POGLItem I1, POGLItem I2, int, int& Result) {
        Result = I1->Data.data->Strings(0).compare(I2->Data.data->Strings(0), Qt::CaseInsensitive);
    };

    // One separately allocated string list per row, holding the same two strings as a row of the
    // grouped list. It stays alive as the baseline of the filter, sort and clear steps.
    std::vector<std::unique_ptr<TFastStringList>> Plain;
    const qint64 PlainFill = Time([&] {
        for (const auto& Rows : Captions)
            for (const QString& Row : Rows) {
                Plain.push_back(std::make_unique<TFastStringList>());
                Plain.back()->Add(Row);
                Plain.back()->Add(QStringLiteral("C:\\Program Files\\x"));
            }
    });
    std::vector<TOutlookGroup*> Groups;
    auto FillList = [&] {
        // Pointers of an earlier fill are dead once the list has been cleared, so they are dropped
        // before new ones are gathered.
        Groups.clear();
        List.BeginUpdate();
        for (int g = 0; g < kGroups; ++g) {
            // The numbers run downwards: the first group is "Group 1000" and the last "Group 1".
            TOutlookGroup* G = List.AddGroup(QStringLiteral("Group %1").arg(kGroups - g));
            Groups.push_back(G);
            for (const QString& Row : Captions[std::size_t(g)]) {
                TFastStringList* Strings = G->AddChild();
                Strings->Add(Row);
                Strings->Add(QStringLiteral("C:\\Program Files\\x"));
            }
        }
        List.EndUpdate();
    };
    // The first fill also pays for touching fresh memory; the second reuses what the first freed.
    const qint64 Fill = Time(FillList);
    Report("fill 100,000 rows", Fill, "plain string lists", PlainFill);
    const qint64 Clear0 = Time([&] { List.Clear(); });
    // Has to come after the clear, or the rows would be added to those of the first fill. It also
    // renews Groups, which the tick step walks.
    const qint64 Refill = Time(FillList);
    Report("clear, then fill again", Clear0 + Refill, "plain string lists", PlainFill);

    std::vector<bool> PlainTicks(Plain.size());
    const qint64 PlainTick = Time([&] { std::fill(PlainTicks.begin(), PlainTicks.end(), true); });
    // Makes one call per group item, 1,000 in all, and none per row.
    const qint64 Tick = Time([&] {
        for (TOutlookGroup* G : Groups) List.CheckItem(G->OGLItem, true);
    });
    Report("tick every group", Tick, "plain flags", PlainTick);

    // Upper case because both searches upper-case the row's text first: "Media Player 7" becomes
    // "MEDIA PLAYER 7" and passes. A needle with small letters would match nothing.
    const QString Text = QStringLiteral("PLAYER");
    int PlainPassed = 0;
    const qint64 PlainFilter = Time([&] {
        for (const auto& Strings : Plain) PlainPassed += Strings->Text().toUpper().contains(Text) ? 1 : 0;
    });
    const qint64 Filter = Time([&] {
        List.BeginUpdate();
        List.SetFilteringMode(true);
        std::vector<POGLItem> GroupRows;
        // The walk starts from null and ends at null. Rows get their flag at once, while groups
        // are only collected, because their own flag depends on rows the walk has yet to reach.
        for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row)) {
            if (List.IsGroupItem(Row, true))
                GroupRows.push_back(Row);
            else
                Row->bPassFilter = Row->Data.data->Text().toUpper().contains(Text);
        }
        // Second pass, once all rows are flagged: the child info is brought up to date first,
        // since the next line reads ChildCount to decide whether the group passes.
        for (const POGLItem& G : GroupRows) {
            List.UpdateGroupChildInfo(G);
            G->bPassFilter = G->ChildCount > 0;
        }
        List.EndUpdate();
        List.ClearSelection();
        List.RefreshCheckedCount();
    });
    Report("filter pass", Filter, "plain text search", PlainFilter);
    std::printf("  %d of %d rows pass, %d ticked shown\n", PlainPassed, int(Plain.size()),
                List.CheckedCount());

    // Copied outside the timer, so the baseline pays for sorting alone. It sorts all captions as
    // one flat sequence, without groups.
    std::vector<QString> Keys;
    for (const auto& Strings : Plain) Keys.push_back(Strings->Strings(0));
    const qint64 PlainSort = Time([&] {
        std::stable_sort(Keys.begin(), Keys.end(), [](const QString& A, const QString& B) {
            return A.compare(B, Qt::CaseInsensitive) < 0;
        });
    });
    const qint64 Sort = Time([&] { List.Sort(0, sdAscending); });
    Report("sort ascending", Sort, "std::stable_sort of the captions", PlainSort);
    // Starts from the ascending order the step before left behind, while its baseline is still the
    // one sort of unsorted captions.
    const qint64 SortDown = Time([&] { List.Sort(0, sdDescending); });
    Report("sort descending", SortDown, "std::stable_sort of the captions", PlainSort);

    const qint64 Remove = Time([&] {
        List.BeginUpdate();
        for (POGLItem Row = List.GetNextItem(nullptr); Row;) {
            // The next item is fetched before the current one may be deleted, because a deleted
            // row can no longer lead to its successor.
            POGLItem Next = List.GetNextItem(Row);
            if (!List.IsGroupItem(Row) && Row->iCheckState == 1) List.DeleteItem(Row);
            Row = Next;
        }
        List.EndUpdate();
    });
    Report("remove ticked rows shown", Remove, "plain fill", PlainFill);

    const qint64 PlainClear = Time([&] { Plain.clear(); });
    // Clears only what the removal step left, whereas the plain lists freed just above were still
    // complete.
    const qint64 Clear = Time([&] { List.Clear(); });
    Report("clear", Clear, "plain string lists freed", PlainClear);
    return 0;
}
