/*
 * Runs the list's logic without a widget. The recording view counts or stores what the list
 * reports and returns tick requests to it, while the fixture builds groups from captions and
 * applies filters. A filter pass has a fixed order: switch the mode, flag the item rows, recount
 * the groups, then clear the selection and refresh the ticked count.
 */
#pragma once
// Test double of the grouped list's view and a small list set up the way the
// results list sets up its own: data areas, captions from string 0, ticks
// that select, and the owner's filter pass.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "components/outlook_grouped_list.h"
#include "components/outlook_groups.h"

class TRecordingView : public IOutlookGroupedListView {
public:
    int AdjustCount = 0;
    int InvalidateCount = 0;
    int ScrollRangeCount = 0;
    int SortColumnResets = 0;
    int CancelHintCount = 0;
    // Keeps every call in order, so nested or unbalanced updates show up and not just their
    // number.
    std::vector<bool> UpdateStates;
    std::vector<std::pair<POGLItem, bool>> CheckRequests;
    bool Terminating = false;
    // When false, a request is recorded but the tick is not carried out, as with an owner that
    // refuses it.
    bool ForwardCheckRequests = true;

    void AdjustItemsSize(bool) override { ++AdjustCount; }
    void Invalidate() override { ++InvalidateCount; }
    void UpdateVertScrollRange() override { ++ScrollRangeCount; }
    void SetUpdateState(bool Updating) override { UpdateStates.push_back(Updating); }
    void CancelHint(POGLItem) override { ++CancelHintCount; }
    void OwnerSortColumnReset() override { ++SortColumnResets; }
    bool ApplicationTerminating() override { return Terminating; }
    void OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) override {
        CheckRequests.emplace_back(Item, bChecked);
        if (ForwardCheckRequests) List.CheckItem(Item, bChecked);
    }
};

inline QString CaptionOf(const POGLItem& Item) {
    if (!Item || !Item->Data.data || Item->Data.data->Count() == 0) return {};
    return Item->Data.data->Strings(0);
}

inline std::string Str(const QString& S) {
    return S.toStdString();
}

class GroupedListTest : public ::testing::Test {
protected:
    // Must stay before List, whose initializer takes its address.
    TRecordingView View;
    TOutlookGroupedList List{&View};
    int SelectionChanges = 0;

    GroupedListTest() {
        List.SetItemDataSize(4);
        List.SetAutoOptions({toAutoExpandOnCreate, toAutoDeleteMovedItems});
        List.SetHighlightSelected(true);
        List.OnGetCaption = [](TOutlookGroupedList*, POGLItem Item, QString& Caption) {
            Caption = CaptionOf(Item);
        };
        List.OnSelectionChange = [this](TOutlookGroupedList*) { ++SelectionChanges; };
        SelectionChanges = 0;
    }

    // Group(Caption) alone picks this overload and makes an empty group, since the other one has
    // no default for its count.
    TOutlookGroup* Group(const QString& Caption, const std::vector<QString>& Items = {}) {
        TOutlookGroup* G = List.AddGroup(Caption);
        for (const QString& Item : Items) G->AddChild()->Add(Item);
        return G;
    }
    // Numbers the rows from 1: Group("A", 3) holds A1, A2 and A3.
    TOutlookGroup* Group(const QString& Caption, int Items) {
        TOutlookGroup* G = List.AddGroup(Caption);
        for (int i = 0; i < Items; ++i) G->AddChild()->Add(Caption + QString::number(i + 1));
        return G;
    }
    POGLItem Child(TOutlookGroup* G, int Index) { return G->GetChildOLGItem(Index); }

    // The owner's filter pass: item rows pass by Pass; groups are recounted
    // and pass when a child does; the ticked count covers the rows shown.
    void ApplyFilter(const std::function<bool(const POGLItem&)>& Pass) {
        // The mode changes first, so the groups are already recounted under the new one.
        List.SetFilteringMode(true);
        PassRows(Pass);
    }
    void ClearFilter() {
        List.SetFilteringMode(false);
        PassRows([](const POGLItem&) { return true; });
    }
    void PassRows(const std::function<bool(const POGLItem&)>& Pass) {
        List.BeginUpdate();
        // Groups are only collected during the walk. A group's count is right only when all its
        // rows have their new flag, so the recount waits until the walk is over.
        std::vector<POGLItem> Groups;
        for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row)) {
            if (List.IsGroupItem(Row))
                Groups.push_back(Row);
            else
                Row->bPassFilter = Pass(Row);
        }
        for (const POGLItem& G : Groups) {
            List.UpdateGroupChildInfo(G);
            // A group without rows fails even when the filter is cleared, because its count is 0.
            G->bPassFilter = G->ChildCount > 0;
        }
        List.EndUpdate();
        List.ClearSelection();
        // Comes last because it depends on the final flags of the rows.
        List.RefreshCheckedCount();
    }
    // Captions is copied into the returned function, which therefore stays usable after this call.
    static std::function<bool(const POGLItem&)> CaptionIn(std::vector<QString> Captions) {
        return [Captions](const POGLItem& Row) {
            for (const QString& C : Captions)
                if (CaptionOf(Row) == C) return true;
            return false;
        };
    }
    // Follows the sibling links without looking at the filter, so hidden rows are listed as well.
    std::vector<QString> ChildCaptions(TOutlookGroup* G) {
        std::vector<QString> Result;
        for (TOGLItem* Row = G->OGLItem->FirstChild; Row; Row = Row->NextSibling)
            Result.push_back(CaptionOf(Row));
        return Result;
    }
};
