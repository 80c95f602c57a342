// The results list with its column header: the sections follow the columns,
// header clicks sort unless they fall on a boundary, a boundary drag resizes
// the column, and a scrolled header names the column under the mouse.
#include <QScrollBar>

#include "results_list_fixture.h"
#include "support/test_env.h"

namespace {

// Adds four visible columns (Key, Entry, Value, Reason) after the hidden Group column, and records
// what the header reports. Column numbers count the hidden one, section numbers don't: Key is
// column 1 but section 0, so section S stands for column S + 1 while all four show in their first
// order.
class ResultsHeaderTest : public ResultsListTest {
public:
    // These hold column numbers, not section numbers, in the order the events arrived.
    std::vector<int> Clicked, RightClicked, DblClicked, Sorted;
    // Column number and its new width.
    std::vector<std::pair<int, int>> Resized;

    // The base SetUp has to run first because it creates L. The handlers below capture this
    // fixture; TearDown destroys the list before the vectors they write to go away.
    void SetUp() override {
        ResultsListTest::SetUp();
        RegistryColumns();
        for (int i = 1; i < L->Columns().Count(); ++i) L->Columns().Items(i)->SetSortType(stTextNoCase);
        // The rows start out in neither ascending nor descending order by Key or Entry, and no two
        // share a value there, so each sort has exactly one right result.
        Group(QStringLiteral("Invalid file references"),
              {"HKCU\\Software\\Zed|Path|C:\\Zed\\z.exe|file missing",
               "HKCU\\Software\\Abacus|Help|C:\\Abacus\\ab.chm|file missing",
               "HKLM\\Software\\Xylo|Icon|C:\\Xylo\\x.ico|file missing"});
        L->OnHeaderClick = [this](TAdvOutlookList*, int C) { Clicked.push_back(C); };
        L->OnHeaderRightClick = [this](TAdvOutlookList*, int C) { RightClicked.push_back(C); };
        L->OnHeaderDblClick = [this](TAdvOutlookList*, int C) { DblClicked.push_back(C); };
        L->OnSorted = [this](TAdvOutlookList*, int C) { Sorted.push_back(C); };
        L->OnHeaderResized = [this](TAdvOutlookList*, int C, int W) { Resized.emplace_back(C, W); };
    }
    TAdvOutLookHeader& H() const { return *L->Header(); }
    // Moves the mouse to the spot before pressing, at y 12, the middle of a header 25 pixels high.
    void Click(int X, Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mouseMove(&H(), QPoint(X, 12));
        QTest::mouseClick(&H(), Button, Qt::NoModifier, QPoint(X, 12));
    }
    // Reads the rows in display order, skipping the group row. String 0 is the Key text, since a
    // row holds no cell for the hidden Group column. Unlike ShownRows it doesn't check for missing
    // data, so each item needs at least one cell.
    QStringList FirstCells() const {
        QStringList Out;
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P))
            if (!L->List()->IsGroupItem(P, true)) Out << P->Data.data->Strings(0);
        return Out;
    }
};

TEST_F(ResultsHeaderTest, TheHeaderSitsAboveTheRowsWithOneSectionPerShownColumn) {
    Show(760, 300);
    EXPECT_EQ(L->HeaderHeight(), 25);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to reach the first row
    // below the header.
    EXPECT_EQ(H().geometry().bottom() + 1, L->List()->geometry().top());
    EXPECT_EQ(H().width(), L->List()->width());
    EXPECT_EQ(H().OutLookList(), static_cast<IAdvOutLookHeaderOwner*>(L.get()));
    EXPECT_EQ(H().Sections().Titles(), (QStringList{"Key", "Entry", "Value", "Reason for deletion"}));
    for (int S = 0; S < 3; ++S) EXPECT_EQ(H().Sections().Width(S), L->SectionWidth(S)) << S;
    // A column made invisible leaves the header, and comes back.
    L->Columns().Items(3)->SetVisible(false);
    // Column 3 is Value, so the sections on either side of it close up.
    EXPECT_EQ(H().Sections().Titles(), (QStringList{"Key", "Entry", "Reason for deletion"}));
    L->Columns().Items(3)->SetVisible(true);
    EXPECT_EQ(H().Sections().Count(), 4);
    L->SetHeaderHeight(30);
    EXPECT_EQ(L->HeaderHeight(), 30);
}

TEST_F(ResultsHeaderTest, AClickSortsButNotWithinEightPixelsOfAnEdge) {
    Show(760, 300);
    // Key ends at 220: its boundary lies at 222, so 215 is within 8 pixels of it.
    struct Case {
        const char* Label;
        int X;
        bool Reported;  // OnHeaderClick
        int SortColumn;
    };
    // The cases run in order on one list, and SortColumn is the state after each click. At 5 the
    // click is reported but doesn't sort. At 326, close to the boundary after Entry (220 + 110 =
    // 330), nothing is reported and the sort stays on column 2 from the case before.
    const Case Cases[] = {
        {"near the boundary after Key", 216, false, -1}, {"near the header's left edge", 5, true, -1},
        {"in the middle of Key", 100, true, 1},          {"in the middle of Entry", 275, true, 2},
        {"near Entry's boundary", 326, false, 2},
    };
    std::size_t Reports = 0;
    for (const Case& C : Cases) {
        Click(C.X);
        if (C.Reported) ++Reports;
        EXPECT_EQ(Clicked.size(), Reports) << C.Label;
        EXPECT_EQ(L->SortSettings().Column(), C.SortColumn) << C.Label;
    }
    // Column 1 comes twice, from the clicks at 5 and 100, while only the second of them sorted.
    EXPECT_EQ(Clicked, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(Sorted, (std::vector<int>{1, 2}));
    EXPECT_EQ(L->SortSettings().Direction(), sdAscending);
    // The sort column clicked again turns the direction.
    Click(275);
    EXPECT_EQ(L->SortSettings().Direction(), sdDescending);
    // Descending by Entry: Path, Icon, Help.
    EXPECT_EQ(FirstCells(),
              (QStringList{"HKCU\\Software\\Zed", "HKLM\\Software\\Xylo", "HKCU\\Software\\Abacus"}));
    // Changing to another column keeps the direction, so Key is now sorted descending as well: the
    // HKLM row first, then Zed before Abacus.
    Click(100);
    EXPECT_EQ(L->SortSettings().Column(), 1);
    EXPECT_EQ(FirstCells(),
              (QStringList{"HKLM\\Software\\Xylo", "HKCU\\Software\\Zed", "HKCU\\Software\\Abacus"}));
    EXPECT_TRUE(H().HeaderEnabled()) << "enabled again after the sort";
}

TEST_F(ResultsHeaderTest, ABoundaryDragResizesTheColumnAndFiresNoClick) {
    Show(760, 300);
    QTest::mouseMove(&H(), QPoint(222, 12));
    EXPECT_TRUE(H().SizingCursorShown());
    QTest::mousePress(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(222, 12));
    // Moves the boundary by 262 - 222 = 40, which takes Key from 220 to 260.
    QTest::mouseMove(&H(), QPoint(262, 12));
    QTest::mouseRelease(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(262, 12));
    EXPECT_TRUE(Clicked.empty());
    EXPECT_EQ(L->SortSettings().Column(), -1);
    ASSERT_EQ(Resized.size(), 1u);
    EXPECT_EQ(Resized[0], std::make_pair(1, 260));
    EXPECT_EQ(L->Columns().Items(1)->Width(), 260);
    EXPECT_EQ(L->SectionWidth(0), 260);
    // Entry starts right where Key ends, as the hidden Group column takes up no width.
    EXPECT_EQ(L->GetCellRect(QRect(0, 0, 800, 20), 2).left(), 260) << "the cells follow";

    // With resizing switched off on the list no boundary shows.
    L->HeaderResize = false;
    // The boundary has moved along with the column, to 262, so this is the same grip as before
    // with only the switch changed.
    QTest::mouseMove(&H(), QPoint(262, 12));
    QTest::mousePress(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(262, 12));
    QTest::mouseMove(&H(), QPoint(300, 12));
    QTest::mouseRelease(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 12));
    EXPECT_EQ(L->Columns().Items(1)->Width(), 260);
    EXPECT_EQ(Resized.size(), 1u);
}

TEST_F(ResultsHeaderTest, AScrolledHeaderNamesTheColumnUnderTheMouse) {
    Show(460, 300);
    QScrollBar* Bar = L->List()->horizontalScrollBar();
    // setValue clamps to the maximum, so with a shorter range the positions below would fall on
    // other columns. The columns add up to 640 in a list 460 wide.
    ASSERT_GE(Bar->maximum(), 100);
    Bar->setValue(100);
    EXPECT_EQ(L->HeaderScrollPos(), 100);
    // At 150 the mouse is over 250 of the rows: Entry (220 to 330), not Key.
    Click(150, Qt::RightButton);
    EXPECT_EQ(RightClicked, std::vector<int>{2});
    Click(150);
    EXPECT_EQ(Clicked, std::vector<int>{2});
    EXPECT_EQ(L->SortSettings().Column(), 2);
    // Comes after the check on Clicked because mouseDClick also sends an ordinary press and
    // release.
    QTest::mouseDClick(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 12));
    EXPECT_EQ(DblClicked.back(), 2);
    // The hint is the one of the section under the mouse too.
    L->Columns().Items(2)->HeaderShowHint = true;
    // The mouse already rests at 150, so it first goes to 60, which is 160 of the rows and thus
    // Key, to enter Entry afresh with the hint switched on.
    QTest::mouseMove(&H(), QPoint(60, 12));
    QTest::mouseMove(&H(), QPoint(150, 12));
    EXPECT_EQ(H().MouseOverSec(), 1);
    EXPECT_EQ(H().SectionHint(), QStringLiteral("Entry"));
}

TEST_F(ResultsHeaderTest, TheHeaderDrawsItsFrameAndSectionLinesInTheHeaderBorderColour) {
    Show(760, 300);
    const QImage Shot = H().grab().toImage();
    // Taken before the colour changes, so the last two checks still compare with the old line
    // colour.
    const QColor Line = ColorToQColor(L->HeaderBorderColor);
    // Inside the frame the sections start at 1; Key's line is 2 left of its right edge.
    struct Probe {
        const char* Label;
        int X, Y;
        bool OnLine;
    };
    const Probe Probes[] = {
        {"frame, left", 0, 12, true},
        {"frame, top", 100, 0, true},
        {"frame, bottom", 100, 24, true},
        {"Key's line", 1 + 220 - 2, 12, true},
        {"Entry's line", 1 + 330 - 2, 12, true},
        {"inside Key", 1 + 220 - 6, 12, false},
    };
    for (const Probe& P : Probes) EXPECT_EQ(Shot.pixelColor(P.X, P.Y) == Line, P.OnLine) << P.Label;
    L->HeaderBorderColor = clNone;
    L->Header()->repaint();
    const QImage NoLines = H().grab().toImage();
    EXPECT_NE(NoLines.pixelColor(1 + 220 - 2, 12), Line);
    EXPECT_NE(NoLines.pixelColor(0, 12), Line);
}

TEST_F(ResultsHeaderTest, DraggingASectionReordersTheColumnsWhenTheListAllowsIt) {
    Show(760, 300);
    std::vector<std::pair<int, int>> Dropped;
    L->OnHeaderDragDrop = [&](TAdvOutlookList*, int From, int To) { Dropped.emplace_back(From, To); };
    // Takes a short step with the button held before going on to the target, so the header sees
    // movement before the drop. From and To are mouse positions, not columns.
    auto Drag = [this](int From, int To) {
        QTest::mouseMove(&H(), QPoint(From, 12));
        QTest::mousePress(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(From, 12));
        QTest::mouseMove(&H(), QPoint(From + 10, 12));
        QTest::mouseMove(&H(), QPoint(To, 12));
        QTest::mouseRelease(&H(), Qt::LeftButton, Qt::NoModifier, QPoint(To, 12));
    };
    L->HeaderDragDrop = ddDisabled;
    // 400 lies in Value (330 to 470) and 100 in Key (0 to 220).
    Drag(400, 100);
    EXPECT_TRUE(Dropped.empty());
    EXPECT_EQ(H().Sections().Get(0), QStringLiteral("Key"));
    L->HeaderDragDrop = ddEnabled;
    Drag(400, 100);  // Value onto Key
    // The numbers are those the columns had before the drop. Value lands in front of Key, and the
    // others keep their order.
    EXPECT_EQ(Dropped, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(H().Sections().Titles(), (QStringList{"Value", "Key", "Entry", "Reason for deletion"}));
}

TEST_F(ResultsHeaderTest, SortingGreysTheHeaderColumns) {
    Show(760, 300);
    std::vector<TColor> During;
    // Replaces the fixture's handler, so Sorted stays empty here. It runs while the sort is still
    // under way and stores two entries: the font colour of Key's header, then 1 or 0 for whether
    // the header is enabled.
    L->OnSorted = [&](TAdvOutlookList* Sender, int) {
        During.push_back(Sender->Columns().Items(1)->HeaderFont().Color());
        During.push_back(Sender->Header()->HeaderEnabled() ? 1 : 0);
    };
    const TColor Before = L->Columns().Items(1)->HeaderFont().Color();
    // Sorts without a click, and the handler has run by the time this returns.
    L->SortSettings().SetColumn(1);
    EXPECT_EQ(During, (std::vector<TColor>{clInactiveCaption, 0}));
    EXPECT_EQ(L->Columns().Items(1)->HeaderFont().Color(), Before);
}

}  // namespace
