// Filling a results list through the iterator and walking it: groups by
// caption, ticked walks, removal at the end of a walk, the filter, and rows
// that change under a walk.
#include <set>

#include "components/result_list_iterator.h"
#include "results_list_fixture.h"

namespace {

// Keeps whatever the iterator last set. Both fields start at -1, a value no test expects, so
// reading 0 or 1 later shows that the iterator really wrote it.
class TRecordingProgressBar : public IProgressBar {
public:
    int Position() const override { return FPosition; }
    void SetPosition(int Value) override { FPosition = Value; }
    int Max() const override { return FMax; }
    void SetMax(int Value) override { FMax = Value; }
    int FPosition = -1;
    int FMax = -1;
};

// The list L comes from the base fixture. The iterator gets a bare pointer to it, so it is made
// after the list and goes before it. Records only lends distinct addresses to use as row pointers;
// its numbers are not read.
class ResultListIteratorTest : public ResultsListTest {
public:
    std::unique_ptr<TResultListIterator> It;
    int Records[8] = {};

    // The base has to run first, because the column setup and the iterator both need L.
    void SetUp() override {
        ResultsListTest::SetUp();
        SoftwareColumns();
        It = std::make_unique<TResultListIterator>(L.get());
    }
    // The reverse order of SetUp: the iterator goes while the list it points to still exists.
    void TearDown() override {
        It.reset();
        ResultsListTest::TearDown();
    }
    // Compares each group's own node with the row's parent node, so it finds a group by identity
    // and not by caption. It returns null when no group owns the row; the tests use the result
    // without checking, so they call it only for rows that sit in a group.
    TOutlookGroup* GroupOf(POGLItem Row) const {
        for (int i = 0; i < L->GetGroupCount(); ++i)
            if (L->GetGroup(i)->OGLItem.Get() == Row->Parent) return L->GetGroup(i);
        return nullptr;
    }
    // Captions of the rows one walk returns.
    QStringList Walk(bool OnlySelected, bool NoGroups, bool OnlyHighlighted = false) {
        QStringList Out;
        // The false means that returned rows are not marked for removal, and the null that no
        // progress bar is moved. A walk made here therefore leaves the rows in place.
        It->StartIteration(false, nullptr);
        while (It->GetNextItemEx(OnlySelected, NoGroups, OnlyHighlighted)) Out << It->GetItemsData(0);
        It->StopIteration();
        return Out;
    }
    // Three groups: All ticked, Part with one of three ticked, None unticked.
    void TickedGroups() {
        // Makes eight rows in the end, a1 to a3, p1 to p3, n1 and n2. Several tests count on that
        // 8, and on 11 with the three group rows.
        for (const char* Row : {"a1", "a2", "a3"}) It->AddItem("All", Row, QStringList(), nullptr);
        for (const char* Row : {"p1", "p2", "p3"}) It->AddItem("Part", Row, QStringList(), nullptr);
        for (const char* Row : {"n1", "n2"}) It->AddItem("None", Row, QStringList(), nullptr);
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P)) {
            // The comparison with 'a' heeds letter case, so a group row captioned "All" would not
            // be ticked here, while a1, a2 and a3 are.
            const QString Caption = P->Data.data->Strings(0);
            if (Caption.startsWith(u'a') || Caption == QLatin1String("p2")) P->iCheckState = 1;
        }
        // The ticks above are written straight into the nodes. After this call the tests expect
        // the group rows to match, for example Part with one tick of three in state 2.
        L->RefreshList();
    }
};

// Three rows under two captions that differ by more than case give two groups. The spelling that
// came first stays as the caption, so "STARTUP" joins "Startup" without renaming it.
TEST_F(ResultListIteratorTest, GroupsAreMatchedWithoutLetterCase) {
    const POGLItem First = It->AddItem("Startup", "Updater", QStringList(), nullptr);
    const POGLItem Second = It->AddItem("STARTUP", "Tray helper", QStringList(), nullptr);
    It->AddItem("Programs", "Editor", QStringList(), nullptr);
    ASSERT_TRUE(First);
    ASSERT_TRUE(Second);
    EXPECT_EQ(L->GetGroupCount(), 2);
    EXPECT_EQ(First->Parent, Second->Parent);
    EXPECT_EQ(GroupOf(First)->GetCaption(), QStringLiteral("Startup"));
    EXPECT_EQ(GroupOf(First)->ChildCount(), 2);
    EXPECT_TRUE(It->GroupExists("startup", nullptr));
    EXPECT_FALSE(It->GroupExists("Services", nullptr));
    EXPECT_FALSE(It->NothingChanged());
}

// A row's strings are its caption at 0 followed by the sub-items, here 1 to 3, and the caller's
// pointer is kept as the object of string 0. The getters of a walk read the same data from the
// current row.
TEST_F(ResultListIteratorTest, RowsHoldCaptionDataAndSubItems) {
    const POGLItem Row =
        It->AddItem("Registry", "HKCU\\Software\\Abacus", {"Path", "C:\\a.exe", "file missing"}, &Records[3]);
    // This caption carries a picture tag with text inside; the walk below must give back only
    // "Shown name".
    It->AddItem("Registry", QStringLiteral("<img src=\"warn\">x</img>Shown name"), QStringList(), nullptr);
    const TFastStringList* Strings = L->GetItemData(Row);
    ASSERT_NE(Strings, nullptr);
    ASSERT_EQ(Strings->Count(), 4);
    EXPECT_EQ(Strings->Objects(0), &Records[3]);
    EXPECT_EQ(Strings->Strings(3), QStringLiteral("file missing"));

    It->StartIteration(false, nullptr);
    ASSERT_EQ(It->GetNextItemEx(false, true, false), Row);
    EXPECT_EQ(It->GetItemsPointer(), &Records[3]);
    EXPECT_EQ(It->GetItemsData(1), QStringLiteral("Path"));
    // The row has strings 0 to 3, so 5 lies past the end and -1 before the start. Both give an
    // empty text.
    EXPECT_EQ(It->GetItemsData(5), QString());
    EXPECT_EQ(It->GetItemsData(-1), QString());
    EXPECT_EQ(It->GetItemAsLine(), QStringLiteral("HKCU\\Software\\Abacus|Path|C:\\a.exe|file missing"));
    ASSERT_TRUE(It->GetNextItemEx(false, true, false));
    EXPECT_EQ(It->GetItemsPointer(), nullptr);
    EXPECT_EQ(It->GetItemsData(0), QStringLiteral("Shown name"));
    // Once the walk has run out there is no current row, so the pointer getter gives null and the
    // text getter an empty text.
    EXPECT_FALSE(It->GetNextItemEx(false, true, false));
    EXPECT_EQ(It->GetItemsPointer(), nullptr);
    EXPECT_EQ(It->GetItemsData(0), QString());
    It->StopIteration();
    EXPECT_FALSE(It->IterationInProgress());
}

TEST_F(ResultListIteratorTest, PictureTagsAreCutOnlyWhenOpenedBeforeTheyClose) {
    struct Case {
        const char* Label;
        QString Text;
        QString Expected;
    };
    const QString Open = QStringLiteral("<img src=\"p\">");
    // A cut takes everything from the opening tag to the closing one, the text between included.
    // "A ", tag, "x", closing tag, " B" thus becomes "A  B", with the blanks of both sides left.
    // With the closing tag first, or without one, the text stays as it is.
    const Case Cases[] = {
        {"tag then name", Open + QStringLiteral("</img>Name"), QStringLiteral("Name")},
        {"tag inside", QStringLiteral("A ") + Open + QStringLiteral("x</img> B"), QStringLiteral("A  B")},
        {"close before open", QStringLiteral("</img>A") + Open, QStringLiteral("</img>A") + Open},
        {"no close", Open + QStringLiteral("Name"), Open + QStringLiteral("Name")},
        {"other markup stays", QStringLiteral("<b>Bold</b>"), QStringLiteral("<b>Bold</b>")},
        {"empty", QString(), QString()},
    };
    for (const Case& C : Cases) EXPECT_EQ(RemoveFormatingTags(C.Text), C.Expected) << C.Label;
}

// Of eight rows four are ticked. The group Part has state 2, partly ticked, and must not pass for
// a ticked row when group rows are asked for.
TEST_F(ResultListIteratorTest, ATickedWalkReturnsEachTickedRowOnce) {
    TickedGroups();
    ASSERT_EQ(L->CaptionToItem(QStringLiteral("Part"), nullptr)->iCheckState, 2);
    EXPECT_EQ(Walk(true, true), (QStringList{"a1", "a2", "a3", "p2"}));
    // With group rows: the fully ticked group comes, the partly ticked one never.
    EXPECT_EQ(Walk(true, false), (QStringList{"All", "a1", "a2", "a3", "p2"}));

    // Walks by hand instead of through Walk, to go on asking after the end. Four rows come back,
    // and all eight are still in the list since nothing was marked.
    It->StartIteration(false, nullptr);
    int Returned = 0;
    while (It->GetNextItemEx(true, true, false)) ++Returned;
    // Asking again after the end starts no second round.
    EXPECT_FALSE(It->GetNextItemEx(true, true, false));
    EXPECT_FALSE(It->GetNextItemEx(true, true, false));
    It->StopIteration();
    EXPECT_EQ(Returned, 4);
    EXPECT_EQ(L->GetItemCount(), 8);
}

TEST_F(ResultListIteratorTest, WithoutTickBoxesTheSelectionCounts) {
    for (const char* Row : {"a1", "a2", "a3"}) It->AddItem("All", Row, QStringList(), nullptr);
    for (const char* Row : {"p1", "p2", "p3"}) It->AddItem("Part", Row, QStringList(), nullptr);
    for (const char* Row : {"n1", "n2"}) It->AddItem("None", Row, QStringList(), nullptr);
    // With the tick boxes off, the first argument of GetNextItemEx goes by the selected rows.
    // Asking for highlighted rows must then give the same two.
    L->SetCheckBoxes(false);
    for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P))
        if (P->Data.data->Strings(0) == QLatin1String("n2") ||
            P->Data.data->Strings(0) == QLatin1String("p1"))
            L->List()->AddToSelection(P, false);
    EXPECT_EQ(Walk(true, true), (QStringList{"p1", "n2"}));
    EXPECT_EQ(Walk(false, true, true), (QStringList{"p1", "n2"}));
    // Eight rows and three group rows make 11.
    EXPECT_EQ(Walk(false, false).size(), 11);
}

// Each case marks the first rows of a group of three. Marking all three leaves the group empty, so
// it goes too and only Other remains; marking two leaves r3 and both groups.
TEST_F(ResultListIteratorTest, MarkedRowsAndEmptiedGroupsLeaveWhenTheWalkEnds) {
    struct Case {
        const char* Label;
        int Marked;
        int GroupsLeft;
        QStringList RowsLeft;
    };
    const Case Cases[] = {
        {"3 of 3", 3, 1, {"o1"}},
        {"2 of 3", 2, 2, {"r3", "o1"}},
        {"none", 0, 2, {"r1", "r2", "r3", "o1"}},
    };
    for (const Case& C : Cases) {
        // Each case starts from an empty list. The last one expects NothingDone to be true right
        // after two cases that removed rows, so that answer must not carry over.
        It->Clear();
        for (const char* Row : {"r1", "r2", "r3"}) It->AddItem("Removed", Row, QStringList(), nullptr);
        It->AddItem("Other", "o1", QStringList(), nullptr);
        It->StartIteration(false, nullptr);
        for (int i = 0; i < C.Marked; ++i) {
            ASSERT_TRUE(It->GetNextItemEx(false, true, false)) << C.Label;
            It->DoRemoveCurrentItem();
            // Marked rows stay in the list until the walk ends.
            EXPECT_TRUE(L->IsValidItem(It->CurrentItem())) << C.Label;
        }
        It->StopIteration();
        EXPECT_EQ(L->GetGroupCount(), C.GroupsLeft) << C.Label;
        EXPECT_EQ(ShownRows(), C.RowsLeft) << C.Label;
        EXPECT_EQ(It->NothingDone(), C.Marked == 0) << C.Label;
        // The rows left are numbered by their places.
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P)) {
            // Counts the siblings in front of the row. When r1 and r2 have gone, r3 has none
            // before it, so its Index must have dropped from 2 to 0.
            int Place = 0;
            for (const TOGLItem* Before = P->PrevSibling; Before; Before = Before->PrevSibling) ++Place;
            EXPECT_EQ(P->Index, Place) << C.Label;
        }
    }
}

TEST_F(ResultListIteratorTest, AWalkThatRemovesWhatItReturnsEmptiesTheList) {
    TickedGroups();
    // With true, each returned row is marked without a call to DoRemoveCurrentItem. All eight rows
    // go when the walk stops, and the three emptied groups with them.
    It->StartIteration(true, nullptr);
    int Returned = 0;
    while (It->GetNextItemEx(false, true, false)) ++Returned;
    It->StopIteration();
    EXPECT_EQ(Returned, 8);
    EXPECT_EQ(L->GetItemCount(), 0);
    EXPECT_EQ(L->GetGroupCount(), 0);
}

// All eight rows are marked as they are returned, and the mark is taken back for p3 alone. Its
// group Part stays because it still has a child; the other two groups go.
TEST_F(ResultListIteratorTest, UnmarkingKeepsTheRow) {
    TickedGroups();
    It->StartIteration(true, nullptr);
    // The unmarking applies to the current row, so it has to happen before the next row is
    // fetched.
    while (const POGLItem Row = It->GetNextItemEx(false, true, false))
        if (Row->Data.data->Strings(0) == QLatin1String("p3")) It->DoNotRemoveCurrentItem();
    It->StopIteration();
    EXPECT_EQ(ShownRows(), QStringList{"p3"});
    EXPECT_EQ(L->GetGroupCount(), 1);
}

TEST_F(ResultListIteratorTest, AWalkRespectsTheFilter) {
    for (const char* Row : {"keep one", "hide two", "keep three"})
        It->AddItem("G", Row, QStringList(), nullptr);
    It->AddItem("H", "hide four", QStringList(), nullptr);
    Show();
    // With the filter on "keep", two of the four rows can be returned. Switching the filter off
    // must bring all four back, since filtered rows are hidden and not deleted.
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("keep"));
    EXPECT_EQ(Walk(false, true), (QStringList{"keep one", "keep three"}));
    L->SetInFilterMode(false);
    EXPECT_EQ(Walk(false, true).size(), 4);
}

TEST_F(ResultListIteratorTest, AGroupTheListDeletedIsMadeAgainForNewRows) {
    const POGLItem Old = It->AddItem("Startup", "old", QStringList(), nullptr);
    // The group is deleted through the list, behind the iterator's back. The next row of that
    // caption must get a new group, which takes the new spelling "startup", and not be hung under
    // the deleted node.
    L->DeleteItem(GroupOf(Old)->OGLItem);
    ASSERT_EQ(L->GetGroupCount(), 0);
    const POGLItem New = It->AddItem("startup", "new", QStringList(), nullptr);
    ASSERT_TRUE(New);
    ASSERT_EQ(L->GetGroupCount(), 1);
    EXPECT_EQ(GroupOf(New)->GetCaption(), QStringLiteral("startup"));
    EXPECT_EQ(ShownRows(), QStringList{"new"});
    // The new group must be found again in another letter case, so it ends with two children.
    It->AddItem("STARTUP", "newer", QStringList(), nullptr);
    EXPECT_EQ(GroupOf(New)->ChildCount(), 2);
}

TEST_F(ResultListIteratorTest, ClearEmptiesTheListAndTheCaches) {
    It->AddItem("Startup", "a", QStringList(), nullptr);
    // After the list is emptied the iterator must no longer know the group, or the next row would
    // be added under a node that is gone.
    It->Clear();
    EXPECT_EQ(L->GetItemCountWithGroups(), 0);
    EXPECT_FALSE(It->GroupExists("Startup", nullptr));
    It->AddItem("Startup", "b", QStringList(), nullptr);
    EXPECT_EQ(L->GetGroupCount(), 1);
    // Inside a bulk operation of the caller's the operation stays open.
    L->ListOperationStart();
    It->Clear();
    EXPECT_TRUE(L->InListOperation());
    L->ListOperationEnd();
    // An iterator without a list accepts the calls and its walk returns nothing.
    TResultListIterator Nothing(nullptr);
    Nothing.Clear();
    Nothing.StartIteration(false, nullptr);
    EXPECT_FALSE(Nothing.GetNextItemEx(false, false, false));
    Nothing.StopIteration();
}

// After a and b are returned, b is deleted while it is the current row. The group then holds a, c
// and d, so child 2 is d, and c is the only row left to return.
TEST_F(ResultListIteratorTest, RowsDeletedUnderAWalkAreNeitherSteppedFromNorReturned) {
    for (const char* Row : {"a", "b", "c", "d"}) It->AddItem("G", Row, QStringList(), nullptr);
    It->StartIteration(false, nullptr);
    const POGLItem A = It->GetNextItemEx(false, true, false);
    ASSERT_TRUE(A);
    const POGLItem B = It->GetNextItemEx(false, true, false);
    ASSERT_TRUE(B);
    // The row just returned goes, and one further on.
    L->DeleteItem(B);
    L->DeleteItem(GroupOf(A)->GetChildOLGItem(2));
    QStringList Rest;
    while (It->GetNextItemEx(false, true, false)) Rest << It->GetItemsData(0);
    EXPECT_EQ(Rest, QStringList{"c"});
    It->StopIteration();
}

TEST_F(ResultListIteratorTest, TheProgressBarCountsStepsAndRemovals) {
    TRecordingProgressBar Bar;
    // Even for an empty list the maximum is 1 and not 0.
    It->StartIteration(false, &Bar);
    EXPECT_EQ(Bar.Max(), 1);
    EXPECT_EQ(Bar.Position(), 0);
    It->StopIteration();

    TickedGroups();
    It->StartIteration(true, &Bar);
    // The maximum is the eight rows plus the list's selected count.
    EXPECT_EQ(Bar.Max(), 8 + L->GetSelectedCount());
    while (It->GetNextItemEx(true, true, false)) {
    }
    // Every row is stepped onto, the three group rows and the end included.
    const int Steps = Bar.Position();
    EXPECT_GE(Steps, 11);
    It->StopIteration();
    // One per marked entry, the closing nil among them.
    EXPECT_EQ(Bar.Position(), Steps + 5);
    // Four ticked rows were returned and removed, which leaves 8 - 4 = 4. Those four and the
    // closing nil make the 5 steps above.
    EXPECT_EQ(L->GetItemCount(), 4);
}

TEST_F(ResultListIteratorTest, SuperGroupsHoldTheirOwnGroups) {
    // AddItemEx takes its arguments in another order than AddItem: super group, group, pointer,
    // sub-items, and the caption last.
    const POGLItem Row = It->AddItemEx("Computer", "Startup", &Records[0], {"x"}, "Updater");
    const POGLItem Plain = It->AddItem("Startup", "Editor", QStringList(), nullptr);
    ASSERT_TRUE(Row);
    ASSERT_TRUE(Plain);
    EXPECT_NE(Row->Parent, Plain->Parent);
    const POGLItem Super = It->GetSuperGroup("Computer", false);
    ASSERT_TRUE(Super);
    EXPECT_EQ(Row->Parent->Parent, Super.Get());
    // Inside one super group the group captions are again matched without letter case, while the
    // plain "Startup" outside it stays a group of its own.
    EXPECT_EQ(It->AddItemEx("Computer", "STARTUP", nullptr, QStringList(), "Tray")->Parent, Row->Parent);
    EXPECT_TRUE(It->GroupExists("startup", Super));
    EXPECT_EQ(L->GetSuperGroupCount(), 1);
}

TEST_F(ResultListIteratorTest, SetItemsDataStoresChangedTextsOfExistingColumns) {
    RegistryColumns();
    const POGLItem Row = It->AddItem("Registry", "Key", {"Entry", "Value"}, nullptr);
    // A new iterator is needed because adding the row has already counted as a change for the old
    // one. Storing the text that is already there must not count; a different one must.
    TResultListIterator Fresh(L.get());
    Fresh.SetItemsDataEx(Row, 1, QStringLiteral("Entry"));
    EXPECT_TRUE(Fresh.NothingChanged());
    Fresh.SetItemsDataEx(Row, 1, QStringLiteral("Other"));
    EXPECT_FALSE(Fresh.NothingChanged());
    EXPECT_EQ(Fresh.GetItemsDataEx(Row, 1), QStringLiteral("Other"));
    Fresh.SetItemsDataEx(Row, 40, QStringLiteral("none"));
    EXPECT_EQ(L->GetItemData(Row)->Count(), 3);
}

TEST_F(ResultListIteratorTest, SetItemsDataExReachesTheLastColumnAndNoFurther) {
    RegistryColumns();
    const POGLItem Row = It->AddItem("Registry", "Key", {"Entry", "Value"}, nullptr);
    // With 6 columns, say, there would be strings 0 to 4, so the last index is 6 - 2 = 4. Index 5
    // is refused without a change, while 4 is accepted and lengthens the row from 3 strings to 5.
    const int LastString = L->Columns().Count() - 2;  // the group column has no string
    TResultListIterator Fresh(L.get());
    Fresh.SetItemsDataEx(Row, LastString + 1, QStringLiteral("past the end"));
    EXPECT_EQ(L->GetItemData(Row)->Count(), 3);
    EXPECT_TRUE(Fresh.NothingChanged());
    Fresh.SetItemsDataEx(Row, LastString, QStringLiteral("last"));
    ASSERT_EQ(L->GetItemData(Row)->Count(), LastString + 1);
    EXPECT_EQ(Fresh.GetItemsDataEx(Row, LastString), QStringLiteral("last"));
    EXPECT_FALSE(Fresh.NothingChanged());
}

TEST_F(ResultListIteratorTest, AWalkThatEmptiesASuperGroupRemovesIt) {
    It->AddItemEx("Computer", "Startup", nullptr, {"x"}, "Updater");
    It->AddItemEx("Computer", "Services", nullptr, {"y"}, "Spooler");
    It->AddItemEx("User", "Startup", nullptr, {"z"}, "Tray");
    It->StartIteration(false, nullptr);
    // A row's parent is its group and the parent above that its super group. Marking both Computer
    // rows empties two groups and then the super group itself; User, Startup and Tray are the
    // three nodes left.
    while (const POGLItem Row = It->GetNextItemEx(false, true, false))
        if (Row->Parent->Parent->Data.data->Strings(0) == QLatin1String("Computer"))
            It->DoRemoveCurrentItem();
    It->StopIteration();
    EXPECT_EQ(L->GetSuperGroupCount(), 1);
    // With false the lookup makes nothing, so a removed super group gives null.
    EXPECT_FALSE(It->GetSuperGroup("Computer", false));
    ASSERT_TRUE(It->GetSuperGroup("User", false));
    EXPECT_EQ(ShownRows(), QStringList{"Tray"});
    EXPECT_EQ(L->GetItemCountWithGroups(), 3);
}

// A word matches anywhere in the caption or in a sub-item and without letter case: "HELPER" keeps
// out "Tray Helper" and "helper.exe". A row kept out gives null and is not counted.
TEST_F(ResultListIteratorTest, TheIgnoreListKeepsMatchingRowsOut) {
    TStringList Words;
    Words.Add(QStringLiteral("HELPER"));
    It->SetIgnoreList(Words);
    EXPECT_FALSE(It->AddItem("Startup", "Tray Helper", QStringList(), nullptr));
    EXPECT_FALSE(It->AddItem("Startup", "Updater", {"helper.exe"}, nullptr));
    EXPECT_TRUE(It->AddItem("Startup", "Updater", QStringList(), nullptr));
    EXPECT_EQ(L->GetItemCount(), 1);
    // The same for sub-items handed over as a string list.
    TStringList Ignored, Kept;
    Ignored.Add(QStringLiteral("C:\\Tools"));
    Ignored.Add(QStringLiteral("helper.exe"));
    Kept.Add(QStringLiteral("updater.exe"));
    EXPECT_FALSE(It->AddItem("Startup", "Updater", Ignored, nullptr));
    EXPECT_TRUE(It->AddItem("Startup", "Updater", Kept, nullptr));
    EXPECT_EQ(L->GetItemCount(), 2);
}

}  // namespace
