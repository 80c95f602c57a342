// Random adds, deletes, ticks, filters, sorts and moves, checked after every
// step against a plain model of groups and rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "grouped_list_fixture.h"

namespace {

// The caption is the only link between a model row and its list row, so no two may be equal.
struct MRow {
    QString Caption;
    bool Ticked = false;
    // Read only while a filter is on. A row added then starts as not passing and stays out of the
    // shown counts until the next Filter or Unfilter.
    bool Pass = false;
};

struct MGroup {
    QString Caption;
    // Whether the group had a shown row at the last filter pass. DeleteEmptyGroups depends on it
    // while filtering.
    bool Pass = false;
    std::vector<MRow> Rows;
};

// Step applies one random operation to the list and the matching change to Model, and
// CheckAgainstModel compares the two. Selection and focus are not modelled; for them only general
// rules are checked.
class PropertyTest : public GroupedListTest {
protected:
    std::mt19937 Random;
    std::vector<MGroup> Model;
    bool Filtering = false;
    // Never reset between seeds, so a caption is not used twice in the whole run.
    int NextId = 0;
    // One character for each operation carried out, printed by failing checks so that the history
    // can be read from the message.
    std::string Trace;

    PropertyTest() {
        List.OnCompareItems = [](TOutlookGroupedList*, POGLItem I1, POGLItem I2, int, int& Result) {
            // Compares first letters only, so b3 and b17 are equal and the list's sort has to keep
            // their order.
            Result = int(CaptionOf(I1)[0].unicode()) - int(CaptionOf(I2)[0].unicode());
        };
    }

    // Count must be above zero. Taking the remainder of the raw engine output gives the same
    // choices for a seed with every standard library, which the standard distributions do not
    // promise. One added or dropped call changes all later choices of that seed.
    int Pick(int Count) { return int(Random() % unsigned(Count)); }
    // Three possible letters make equal sort keys frequent, while the number keeps the caption
    // unique, as in "b17".
    QString NewCaption(const char* Letters) {
        return QString(QChar(Letters[Pick(3)])) + QString::number(++NextId);
    }
    bool Shown(const MRow& Row) const { return !Filtering || Row.Pass; }
    int ShownCount(const MGroup& G) const {
        return int(std::count_if(G.Rows.begin(), G.Rows.end(), [this](const MRow& R) { return Shown(R); }));
    }
    int ShownTicked(const MGroup& G) const {
        return int(std::count_if(G.Rows.begin(), G.Rows.end(),
                                 [this](const MRow& R) { return Shown(R) && R.Ticked; }));
    }
    // The expected tick state of a group: 0 for none, 1 for all, 2 for some. Ticked is tested
    // first, so an empty group gives 0: State(0, 0) = 0, State(3, 3) = 1, State(1, 3) = 2.
    static int State(int Ticked, int Count) { return Ticked == 0 ? 0 : (Ticked == Count ? 1 : 2); }

    // Searches with the internal walk, which also reaches rows hidden by the filter.
    POGLItem Find(const QString& Caption) {
        for (POGLItem R = List.InternalGetNextItem(nullptr); R; R = List.InternalGetNextItem(R))
            if (CaptionOf(R) == Caption) return R;
        return nullptr;
    }
    MGroup* RandomGroup() { return Model.empty() ? nullptr : &Model[std::size_t(Pick(int(Model.size())))]; }
    // A null group means there was nothing to choose, and the step is then left out; this also
    // keeps Pick from being called with 0.
    std::pair<MGroup*, std::size_t> RandomRow() {
        MGroup* G = RandomGroup();
        if (!G || G->Rows.empty()) return {nullptr, 0};
        return {G, std::size_t(Pick(int(G->Rows.size())))};
    }

    POGLItem RandomListRow() {
        // TotalCount covers groups and item rows, so either kind can be returned.
        const int Rows = List.RootItem()->TotalCount;
        if (Rows == 0) return nullptr;
        POGLItem R = List.InternalGetNextItem(nullptr);
        for (int i = Pick(Rows); i > 0 && R; --i) R = List.InternalGetNextItem(R);
        return R;
    }

    // What ticking a group should do: nothing if no row is shown or the state is already the
    // wanted one, otherwise set every shown row. Hidden rows keep their ticks. With 1 of 3 shown
    // rows ticked, either wanted value changes the group.
    void TickGroup(MGroup& G, bool Wanted) {
        const int Count = ShownCount(G);
        if (Count == 0 || State(ShownTicked(G), Count) == (Wanted ? 1 : 0)) return;
        for (MRow& R : G.Rows)
            if (Shown(R)) R.Ticked = Wanted;
    }

    void Filter() {
        // The model decides first and the list then looks each answer up by caption, so both work
        // with the same random choice.
        for (MGroup& G : Model)
            for (MRow& R : G.Rows) R.Pass = Pick(2) == 0;
        Filtering = true;
        ApplyFilter([this](const POGLItem& Row) {
            for (const MGroup& G : Model)
                for (const MRow& R : G.Rows)
                    if (R.Caption == CaptionOf(Row)) return R.Pass;
            return false;
        });
        // ShownCount reads Filtering, so this relies on the flag having been set above. It mirrors
        // the rule for groups in PassRows.
        for (MGroup& G : Model) G.Pass = ShownCount(G) > 0;
    }
    void Unfilter() {
        Filtering = false;
        ClearFilter();
        for (MGroup& G : Model) {
            G.Pass = !G.Rows.empty();
            for (MRow& R : G.Rows) R.Pass = true;
        }
    }

    void Step() {
        // Adding rows and ticking them own two numbers each and so come up twice as often. 14 has
        // no label of its own and falls to the default, which deletes empty groups.
        switch (Pick(18)) {
            case 0:
                // With at most eight groups, rows gather in a few groups instead of being spread
                // thinly.
                if (Model.size() < 8) {
                    MGroup G{NewCaption("abc"), false, {}};
                    List.AddGroup(G.Caption);
                    Trace += "G";
                    Model.push_back(G);
                }
                break;
            case 1:
            case 2:
                if (MGroup* G = RandomGroup()) {
                    MRow R{NewCaption("xyz")};
                    // AddItem is given the group as parent; the data is attached by hand here,
                    // since Find needs the caption from string 0.
                    POGLItem New = List.AddItem(Find(G->Caption));
                    New->Data.data = std::make_unique<TFastStringList>();
                    New->Data.data->Add(R.Caption);
                    G->Rows.push_back(R);
                    Trace += "i";
                }
                break;
            case 3:
                if (auto [G, I] = RandomRow(); G) {
                    List.DeleteItem(Find(G->Rows[I].Caption));
                    G->Rows.erase(G->Rows.begin() + std::ptrdiff_t(I));
                    Trace += "d";
                }
                break;
            case 4:
                // The extra one in three chance keeps the removal of whole groups rare, so the
                // list can grow.
                if (!Model.empty() && Pick(3) == 0) {
                    const std::size_t I = std::size_t(Pick(int(Model.size())));
                    List.DeleteItem(Find(Model[I].Caption));
                    Model.erase(Model.begin() + std::ptrdiff_t(I));
                    Trace += "D";
                }
                break;
            case 5:
            case 6:
                if (auto [G, I] = RandomRow(); G) {
                    const bool Wanted = Pick(2) == 0;
                    // The row may be hidden by the filter; its own tick must change all the same,
                    // while the shown counts stay as they are.
                    List.CheckItem(Find(G->Rows[I].Caption), Wanted);
                    G->Rows[I].Ticked = Wanted;
                    Trace += "t";
                }
                break;
            case 7:
                if (MGroup* G = RandomGroup()) {
                    const bool Wanted = Pick(2) == 0;
                    List.CheckItem(Find(G->Caption), Wanted);
                    TickGroup(*G, Wanted);
                    Trace += "T";
                }
                break;
            case 8:
                if (MGroup* G = RandomGroup()) {
                    // Has to be worked out before the toggle. A group with no shown tick is
                    // ticked, while a full or mixed one is cleared: 1 of 3 ticked goes to none.
                    const bool Wanted = State(ShownTicked(*G), ShownCount(*G)) == 0;
                    List.ToggleCheckItem(Find(G->Caption));
                    TickGroup(*G, Wanted);
                    Trace += "~";
                }
                break;
            case 9:
                Filter();
                Trace += "F";
                break;
            case 10:
                Unfilter();
                Trace += "U";
                break;
            case 11: {
                // The removal walk: delete the ticked rows the list shows, as it goes.
                for (POGLItem R = List.GetNextItem(nullptr); R;) {
                    // The successor is fetched first, because R can no longer be used to continue
                    // once it has been deleted.
                    POGLItem Next = List.GetNextItem(R);
                    if (!List.IsGroupItem(R) && R->iCheckState == 1) List.DeleteItem(R);
                    R = Next;
                }
                // Ticked rows hidden by the filter must survive, as the walk does not visit them.
                for (MGroup& G : Model)
                    std::erase_if(G.Rows, [this](const MRow& R) { return Shown(R) && R.Ticked; });
                Trace += "R";
                break;
            }
            case 12: {
                const bool Descending = Pick(2) == 0;
                List.Sort(0, Descending ? sdDescending : sdAscending);
                // Descending order uses the opposite comparison instead of reversing the result,
                // so rows with equal letters keep their order in both directions.
                auto ByKey = [Descending](const QString& A, const QString& B) {
                    return Descending ? A[0] > B[0] : A[0] < B[0];
                };
                std::stable_sort(Model.begin(), Model.end(), [&](const MGroup& A, const MGroup& B) {
                    return ByKey(A.Caption, B.Caption);
                });
                for (MGroup& G : Model)
                    std::stable_sort(G.Rows.begin(), G.Rows.end(), [&](const MRow& A, const MRow& B) {
                        return ByKey(A.Caption, B.Caption);
                    });
                Trace += "S";
                break;
            }
            case 13:
                if (auto [G, I] = RandomRow(); G) {
                    const bool Down = Pick(2) == 0;
                    const bool Moved = Down ? List.MoveDown(Find(G->Rows[I].Caption))
                                            : List.MoveUp(Find(G->Rows[I].Caption));
                    // For I = 0 going up this wraps around to a huge number, but it is used only
                    // when Possible is true.
                    const std::size_t Other = Down ? I + 1 : I - 1;
                    // Neighbours are taken from all rows of the group, including hidden ones, and
                    // a row at the end must report that it was not moved.
                    const bool Possible = Down ? I + 1 < G->Rows.size() : I > 0;
                    EXPECT_EQ(Moved, Possible) << Trace;
                    if (Possible) std::swap(G->Rows[I], G->Rows[Other]);
                    Trace += "m";
                }
                break;
            case 15:
                // The model has no counterpart for this or for the selection steps. Their purpose
                // is to leave focus, anchor and selection on rows that later steps delete, move or
                // hide.
                if (POGLItem R = RandomListRow()) List.SetFocusedItem(R);
                Trace += "f";
                break;
            case 16:
                if (POGLItem R = RandomListRow()) {
                    switch (Pick(4)) {
                        case 0:
                            List.AddToSelection(R, Pick(2) == 0);
                            break;
                        case 1:
                            List.RemoveFromSelection(R, Pick(2) == 0);
                            break;
                        case 2:
                            List.AddSelectionFromAnchorItemTo(R);
                            break;
                        default:
                            List.InvertSelection(R, Pick(2) == 0);
                    }
                }
                Trace += "s";
                break;
            case 17:
                if (Pick(2) == 0)
                    List.ClearSelection();
                else
                    List.SelectCheckedItems();
                Trace += "c";
                break;
            default:
                // Without a filter all groups with no rows go. With one, only those that passed at
                // the last pass go, so a group that was already empty then, or was added since,
                // stays. Hidden rows count as rows here.
                List.DeleteEmptyGroups(false);
                std::erase_if(Model,
                              [this](const MGroup& G) { return (!Filtering || G.Pass) && G.Rows.empty(); });
                Trace += "E";
                break;
        }
    }

    // Walks groups and rows in step with the model and checks the links as well as the stored
    // counts. A failed assertion leaves this function only; the caller has to stop the run.
    void CheckAgainstModel() {
        int Rows = 0;
        int Ticked = 0;
        TOGLItem* Root = List.RootItem().Get();
        ASSERT_EQ(Root->ChildCount, int(Model.size())) << Trace;
        TOGLItem* GroupRow = Root->FirstChild;
        for (std::size_t g = 0; g < Model.size(); ++g, GroupRow = GroupRow->NextSibling) {
            const MGroup& G = Model[g];
            ASSERT_TRUE(GroupRow) << Trace;
            ASSERT_EQ(Str(CaptionOf(GroupRow)), Str(G.Caption)) << Trace;
            ASSERT_EQ(GroupRow->Index, int(g)) << Trace;
            // ChildCount and iCheckedCount cover shown rows only, although the sibling chain
            // walked below holds them all.
            ASSERT_EQ(GroupRow->ChildCount, ShownCount(G)) << Trace << " " << Str(G.Caption);
            ASSERT_EQ(GroupRow->iCheckedCount, ShownTicked(G)) << Trace << " " << Str(G.Caption);
            ASSERT_EQ(GroupRow->iCheckState, State(ShownTicked(G), ShownCount(G))) << Trace;
            ASSERT_GE(GroupRow->ChildSelectedCount, 0) << Trace;
            ASSERT_LE(GroupRow->ChildSelectedCount, GroupRow->ChildCount) << Trace;
            TOGLItem* Row = GroupRow->FirstChild;
            TOGLItem* Last = nullptr;
            // Last trails one row behind, so after the loop it must be the group's LastChild, and
            // Row must be null. For an empty group both are null.
            for (std::size_t r = 0; r < G.Rows.size(); ++r, Last = Row, Row = Row->NextSibling) {
                ASSERT_TRUE(Row) << Trace;
                ASSERT_EQ(Str(CaptionOf(Row)), Str(G.Rows[r].Caption)) << Trace;
                ASSERT_EQ(Row->Index, int(r)) << Trace;
                ASSERT_EQ(Row->Parent, GroupRow) << Trace;
                // Checks the backward link: the previous row must point forward to this one, or,
                // without a previous row, this must be the group's first child.
                ASSERT_EQ(Row->PrevSibling ? Row->PrevSibling->NextSibling : GroupRow->FirstChild, Row)
                    << Trace;
                ASSERT_EQ(Row->iCheckState, G.Rows[r].Ticked ? 1 : 0) << Trace;
                if (Shown(G.Rows[r]) && G.Rows[r].Ticked) ++Ticked;
            }
            ASSERT_EQ(Row, nullptr) << Trace;
            ASSERT_EQ(GroupRow->LastChild, Last) << Trace;
            // Counts the group's own row and all its item rows, hidden or not, so a group with
            // three rows adds 4.
            Rows += 1 + int(G.Rows.size());
        }
        ASSERT_EQ(GroupRow, nullptr) << Trace;
        ASSERT_EQ(Root->TotalCount, Rows) << Trace;
        ASSERT_EQ(List.ItemPointers().Count(), Rows) << Trace;
        ASSERT_EQ(List.GroupList1().Count(), int(Model.size())) << Trace;
        ASSERT_EQ(List.CheckedCount(), Ticked) << Trace;
        ASSERT_TRUE(List.ItemPointers().Tree().CheckInvariants()) << Trace;
        // Recounts the selection from the rows' own flags, which exposes a stored count that was
        // not corrected when a selected row was deleted or hidden.
        int Selected = 0;
        for (POGLItem R = List.InternalGetNextItem(nullptr); R; R = List.InternalGetNextItem(R))
            if (R->States.Contains(nsSelected)) ++Selected;
        ASSERT_EQ(Selected, List.GetSelectedCount()) << Trace;
        // Having no focus is allowed, but a focused item must still belong to the list, so a
        // deletion may not leave it pointing at a removed row.
        if (List.FocusedItem()) {
            ASSERT_TRUE(List.IsValidItem(List.FocusedItem())) << Trace;
        }
    }
};

TEST_F(PropertyTest, RandomOperationsAgreeWithAPlainModel) {
    for (unsigned Seed = 1; Seed <= 12; ++Seed) {
        Random.seed(Seed);
        List.Clear();
        Model.clear();
        // The model's flag and the list's mode are reset together; if one kept its filter, the
        // shown counts would differ from the first added row on.
        Filtering = false;
        List.SetFilteringMode(false);
        Trace = "seed " + std::to_string(Seed) + ": ";
        // The comparison runs after every step, 18000 times in all, so a failure belongs to the
        // last operation in the trace.
        for (int i = 0; i < 1500; ++i) {
            Step();
            CheckAgainstModel();
            // Without this the loop would go on after a fatal failure and report the same
            // difference again at each later step.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
