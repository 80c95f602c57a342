// The results list on screen: the filter bar opened by typing and applied on
// the virtual clock, cell painting probed in grab(), link clicks, and the
// screenshots of the wizard's two lists.
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include "results_list_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// Each test drives the list with real key and mouse events or its own setters, then reads back
// filter state, focus, ticks or pixels. Text typed into the filter edit waits for the test clock
// to advance before a filter pass runs, while SetFilterText takes effect at once, so tests using
// it need no clock. The filter tests share four rows in two groups, and their expected counts
// follow from those texts. The painting tests make their own columns. They call Show before taking
// cell rectangles from PaintedRow and GetCellRect, and use these both to probe the grabbed image
// and to place clicks.
class ResultsFilterTest : public ResultsListTest {
public:
    void SetUp() override {
        ResultsListTest::SetUp();
        RegistryColumns();
        // Cells are separated by |. The first text belongs to column 1, because column 0 is the
        // group's, so column 2 reads Strings(1), here "Path". The tests count on these texts: "ab"
        // is in the two Abacus rows, "abc" only in the first, and "z" only in the Zed row of the
        // second group.
        Group(QStringLiteral("Invalid file references"),
              {"HKCU\\Software\\Abacus|Path|C:\\Abacus\\abc.exe|file missing",
               "HKCU\\Software\\Abacus|Help|C:\\Abacus\\ab.chm|file missing",
               "HKLM\\Software\\Xylo|Icon|C:\\Xylo\\x.ico|file missing"});
        Group(QStringLiteral("Obsolete entries"), {"HKCU\\Software\\Zed|Last|42|uninstalled program"});
    }
    // The event goes straight to W, so the caller names the widget that would have the focus by
    // then: the list for the first character, the filter edit for those that follow.
    void Type(QWidget* W, char C, Qt::KeyboardModifiers M = Qt::NoModifier) { QTest::keyClick(W, C, M); }
};

// The key that opens the bar also becomes the first character of the filter, so nothing typed is
// lost. The bar opens at once, without the clock being advanced.
TEST_F(ResultsFilterTest, APrintableKeyOpensTheBarWithItsCharacter) {
    Show();
    Type(L->List(), 'k');
    ASSERT_TRUE(L->InFilterMode());
    EXPECT_EQ(L->FilterEdit()->text(), QStringLiteral("k"));
    EXPECT_TRUE(L->FilterBar()->isVisible());
    EXPECT_EQ(L->FilterBar()->height(), 30);
    EXPECT_TRUE(L->FilterEdit()->hasFocus());
    // The bar has to be closed first, or the next key would not show that a key opens it. The edit
    // then holds "K" alone: the earlier "k" is gone and the case is kept as typed.
    L->SetInFilterMode(false);
    L->List()->setFocus();
    Type(L->List(), 'K', Qt::ShiftModifier);
    ASSERT_TRUE(L->InFilterMode());
    EXPECT_EQ(L->FilterEdit()->text(), QStringLiteral("K"));
}

// Having text is not enough to open the bar. Space, Enter and Ctrl+K all carry a character here,
// and so does the umlaut, which lies outside ASCII.
TEST_F(ResultsFilterTest, KeysWithoutAFilterCharacterLeaveTheBarClosed) {
    Show();
    struct TRow {
        const char* Label;
        Qt::Key Key;
        QString Text;
        Qt::KeyboardModifiers Mods;
    };
    // The text of each key is given explicitly because the key alone does not settle it: Ctrl+K
    // arrives as the control character 0x0B, K being the 11th letter.
    const std::vector<TRow> Rows = {
        {"space", Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier},
        {"down", Qt::Key_Down, QString(), Qt::NoModifier},
        {"left", Qt::Key_Left, QString(), Qt::NoModifier},
        {"enter", Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier},
        {"ctrl+k", Qt::Key_K, QStringLiteral("\x0b"), Qt::ControlModifier},
        {"umlaut", Qt::Key_Adiaeresis, QString(QChar(0xE4)), Qt::NoModifier},
        {"f5", Qt::Key_F5, QString(), Qt::NoModifier},
        {"home", Qt::Key_Home, QString(), Qt::NoModifier},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->List()->setFocus();
        QTest::sendKeyEvent(QTest::Click, L->List(), Row.Key, Row.Text, Row.Mods);
        EXPECT_FALSE(L->InFilterMode());
    }
    // With no rows there is nothing to filter, so even the letter that opens the bar in other
    // tests leaves it closed.
    L->ClearGroups();
    Type(L->List(), 'k');
    EXPECT_FALSE(L->InFilterMode());
}

TEST_F(ResultsFilterTest, CtrlLetterGoesToTypeAhead) {
    Show();
    L->SortSettings().Enabled = false;
    L->LookUp().SetColumn(2);
    QTest::sendKeyEvent(QTest::Click, L->List(), Qt::Key_I, QStringLiteral("\x09"), Qt::ControlModifier);
    EXPECT_FALSE(L->InFilterMode());
    ASSERT_TRUE(L->GetFocusedItem());
    EXPECT_EQ(L->GetFocusedItem()->Data.data->Strings(1), QStringLiteral("Icon"));
}

// The second key comes 20 after the first. No pass has run 40 after the second key, and one has
// run 140 after it, so both keys share a single pass with the text "ab".
TEST_F(ResultsFilterTest, TwoQuickKeysGiveOnePassAfterThePause) {
    Show();
    Type(L->List(), 'a');
    TestClock().Advance(20);
    Type(L->FilterEdit(), 'b');
    EXPECT_EQ(L->FilterPasses(), 0);
    TestClock().Advance(40);
    EXPECT_EQ(L->FilterPasses(), 0);
    TestClock().Advance(100);
    EXPECT_EQ(L->FilterPasses(), 1);
    EXPECT_EQ(L->FilterText(), QStringLiteral("ab"));
    // A long further wait brings no second pass: the pause runs out once for each burst of typing
    // and does not repeat.
    TestClock().Advance(500);
    EXPECT_EQ(L->FilterPasses(), 1);
    EXPECT_EQ(ShownRows(), (QStringList{"HKCU\\Software\\Abacus", "HKCU\\Software\\Abacus"}));
    // The group row is on screen too, but this count leaves it out: two Abacus rows give 2.
    EXPECT_EQ(L->GetItemCount(), 2);
}

// No row contains a q. The group rows must go as well, which is why the count that includes groups
// is also 0.
TEST_F(ResultsFilterTest, NoMatchTurnsTheEditRedAndHidesEveryRow) {
    Show(760, 320);
    Type(L->List(), 'q');
    Type(L->FilterEdit(), 'q');
    Type(L->FilterEdit(), 'q');
    TestClock().Advance(200);
    EXPECT_TRUE(ShownRows().isEmpty());
    EXPECT_EQ(L->GetItemCountWithGroups(), 0);
    QApplication::processEvents();
    const QImage Edit = L->FilterEdit()->grab().toImage();
    // The probe sits 6 pixels from the right edge at half height, clear of the short text at the
    // left. Bgr takes red from the low byte, so 0x6060FF is a light red.
    EXPECT_TRUE(NearColor(Edit.pixelColor(Edit.width() - 6, Edit.height() / 2), Bgr(0x6060FF)));
    EXPECT_FALSE(SaveScreenshot(*L, QStringLiteral("results_registry")).isEmpty());
    L->FilterEdit()->clear();
    // Clearing the edit waits for the same pause as typing, so the rows and the white background
    // return only once the clock has moved on.
    TestClock().Advance(200);
    EXPECT_EQ(ShownRows().size(), 4);
    const QImage Again = L->FilterEdit()->grab().toImage();
    EXPECT_TRUE(NearColor(Again.pixelColor(Again.width() - 6, Again.height() / 2), Bgr(clWhite)));
}

// SetFilterText is called directly here, so each step filters at once. Going from "ab" to "abc"
// must leave one of the two shown rows and bring back none of the hidden ones.
TEST_F(ResultsFilterTest, NarrowingBringsNoHiddenRowBack) {
    Show();
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("ab"));
    EXPECT_EQ(ShownRows().size(), 2);
    L->SetFilterText(QStringLiteral("abc"));
    EXPECT_EQ(ShownRows(), QStringList{"HKCU\\Software\\Abacus"});
    // Not matching: the rows with ab but not abc come back.
    L->FilterRadioNonMatch()->click();
    // Only the first Abacus row contains "abc.exe", so three of the four rows pass. The match for
    // "abc" had hidden all three, so with the condition turned round a longer filter text must not
    // be tested against the shown rows alone.
    L->SetFilterText(QStringLiteral("abc.exe"));
    EXPECT_EQ(ShownRows().size(), 3);
}

// "ab" finds "xABy" because A to Z are folded to one case. Other letters must match exactly.
TEST_F(ResultsFilterTest, MatchingFoldsOnlyAToZ) {
    Group(QStringLiteral("Umlauts"), {QStringLiteral("xABy|") + QChar(0xC4) + QStringLiteral("|v|r")});
    Show();
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("ab"));
    EXPECT_TRUE(ShownRows().contains(QStringLiteral("xABy")));
    // The filter is U+00E4 and the cell holds U+00C4, the same letter in the other case. A
    // comparison folding all of Unicode would find the row.
    L->SetFilterText(QString(QChar(0xE4)));
    EXPECT_TRUE(ShownRows().isEmpty());
    // Group captions are not part of a row's text.
    L->SetFilterText(QStringLiteral("Obsolete"));
    EXPECT_TRUE(ShownRows().isEmpty());
}

// Closing needs no clock: the rows are back straight after the click. The filter text is emptied
// too, and the focus returns to the list, so the next letter typed can open the bar again.
TEST_F(ResultsFilterTest, TheCloseButtonShowsEveryRowAndFocusesTheList) {
    Show();
    Type(L->List(), 'z');
    TestClock().Advance(200);
    EXPECT_EQ(ShownRows().size(), 1);
    QWidget* Close = L->FilterCloseButton();
    QTest::mouseClick(Close, Qt::LeftButton, Qt::NoModifier, Close->rect().center());
    EXPECT_FALSE(L->InFilterMode());
    EXPECT_FALSE(L->FilterBar()->isVisible());
    EXPECT_EQ(ShownRows().size(), 4);
    EXPECT_TRUE(L->List()->hasFocus());
    EXPECT_TRUE(L->FilterText().isEmpty());
    EXPECT_FALSE(L->List()->Filtering());
}

TEST_F(ResultsFilterTest, HiddenRowsKeepTheirTicks) {
    Show();
    // Counting the group row first, the Xylo row is the fourth. The assert stops the test if the
    // index ever means another row, since the checks below would then say nothing about a hidden
    // one.
    POGLItem Xylo = L->GetItem(4);
    ASSERT_EQ(Xylo->Data.data->Strings(0), QStringLiteral("HKLM\\Software\\Xylo"));
    L->CheckItem(Xylo, true);
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("Abacus"));
    // The count covers shown rows only, so it drops to 0 while the Xylo row is filtered out. The
    // tick itself stays in iCheckState, and the count is 1 again when the filter closes.
    EXPECT_EQ(L->GetCheckedCount(), 0);
    L->SetInFilterMode(false);
    EXPECT_EQ(Xylo->iCheckState, 1);
    EXPECT_EQ(L->GetCheckedCount(), 1);
}

TEST_F(ResultsFilterTest, KeysMoveOverTheShownRowsOnly) {
    // Abacus shows the first group's first two rows and hides the rest; Zed
    // shows only the second group.
    struct TRow {
        const char* Label;
        const char* Filter;
        int StartGroup, StartRow;  // the row clicked first; row -1 is the group row
        Qt::Key Key;
        int WantGroup, WantRow;
    };
    // In the first case the Abacus filter shows rows 0 and 1 of group 0. End from the group row
    // must stop on row 1, although row 2 and the whole second group follow it in the list.
    const std::vector<TRow> Rows = {
        {"End goes to the last shown row", "abacus", 0, -1, Qt::Key_End, 0, 1},
        {"Home goes to the first shown row", "zed", 1, 0, Qt::Key_Home, 1, -1},
        {"Ctrl+End stays on the shown rows of the group", "abacus", 0, 0, Qt::Key_End, 0, 1},
        {"Down stops on the last shown row", "abacus", 0, 1, Qt::Key_Down, 0, 1},
        {"Up stops on the first shown row", "zed", 1, -1, Qt::Key_Up, 1, -1},
        {"PageUp stops on the first shown row", "zed", 1, -1, Qt::Key_PageUp, 1, -1},
    };
    Show(760, 320);
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->SetInFilterModeEx(true, QString());
        L->SetFilterText(QString::fromLatin1(Row.Filter));
        std::vector<POGLItem> Groups;
        // The walk over siblings still finds both groups while the filter hides one of them, so
        // the group numbers in the table mean the same in each case.
        for (POGLItem G = L->GetFirstGroupItem(); G; G = G->NextSibling) Groups.push_back(G);
        ASSERT_EQ(Groups.size(), 2u);
        auto RowOf = [&](int Group, int Index) {
            POGLItem G = Groups[std::size_t(Group)];
            return Index < 0 ? G : L->List()->GetChildItemByIndex(G, Index);
        };
        const POGLItem Start = RowOf(Row.StartGroup, Row.StartRow);
        ASSERT_TRUE(Start);
        // The click sets both focus and selection. The two asserts after it make sure that it hit
        // the intended row, so that the key starts from there.
        QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(Start, 200));
        ASSERT_EQ(L->GetFocusedItem(), Start);
        ASSERT_TRUE(L->IsItemSelected(Start));
        // Ctrl is sent only when End starts from a row inside a group, which is the third case
        // alone. The first case starts on the group row and so tests plain End.
        const bool WithinGroup = Row.StartRow >= 0 && Row.Key == Qt::Key_End;
        QTest::keyClick(L->List(), Row.Key, WithinGroup ? Qt::ControlModifier : Qt::NoModifier);
        const POGLItem Want = RowOf(Row.WantGroup, Row.WantRow);
        EXPECT_EQ(L->GetFocusedItem(), Want);
        EXPECT_TRUE(L->List()->ItemPassFilter(L->GetFocusedItem())) << "the focus is on a shown row";
        // The selection is checked only for keys sent without Ctrl. With Ctrl only the focus is
        // checked.
        if (!WithinGroup) {
            EXPECT_TRUE(L->IsItemSelected(Want)) << "the focused row stays selected";
        }
        // Each case opens the filter anew, so the state of one does not carry over into the next.
        L->SetInFilterMode(false);
    }
}

// Space acts on the focused row. If End left the focus on a hidden row, the user would tick an
// entry that is not on screen.
TEST_F(ResultsFilterTest, SpaceAfterEndTicksTheLastShownRowNotAHiddenOne) {
    Show(760, 320);
    L->SetInFilterModeEx(true, QString());
    L->SetFilterText(QStringLiteral("abacus"));
    const POGLItem First = L->GetFirstGroupItem();
    QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(First, 200));
    QTest::keyClick(L->List(), Qt::Key_End);
    QTest::keyClick(L->List(), Qt::Key_Space);
    EXPECT_EQ(L->GetCheckedCount(), 1);
    // The filter is closed before the walk so that the rows it hid are shown again and a tick on
    // one of them would turn up in the list.
    L->SetInFilterMode(false);
    QStringList Ticked;
    // Passing null starts at the first row. Group rows are skipped because they can carry a check
    // state of their own and have no entry name to compare.
    for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P))
        if (!L->IsGroupItem(P) && P->iCheckState == 1) Ticked << P->Data.data->Strings(1);
    EXPECT_EQ(Ticked, QStringList{QStringLiteral("Help")});
}

// ---- Painting

class ResultsPaintTest : public ResultsListTest {
public:
    // The client rectangle DrawItem gets for a row.
    QRect PaintedRow(POGLItem Item) const {
        // One pixel comes off at the left, top and right and two at the bottom: a row covering 0
        // to 99 across and 0 to 19 down becomes 1 to 98 and 1 to 17. Cell rectangles taken from an
        // untrimmed row would be off by these pixels.
        return L->List()->GetRealRect(Item, false).adjusted(1, 1, -1, -2);
    }
    // The image has the viewport's own coordinates, so cell rectangles serve directly as pixel
    // positions. This holds at a device pixel ratio of 1.
    QImage Grab() const { return L->List()->viewport()->grab().toImage(); }
};

// QRect's right() is the last pixel inside the rectangle, so the line belongs to the cell that it
// closes. Three pixels further left the background must already be plain.
TEST_F(ResultsPaintTest, CellsEndInTheColumnLine) {
    RegistryColumns();
    TOutlookGroup* G = Group(QStringLiteral("G"), {"HKCU\\Key|Entry|Value|Reason"});
    Show(760, 200);
    const QRect Cell = L->GetCellRect(PaintedRow(Child(G, 0)), 1);
    const QImage Img = Grab();
    EXPECT_TRUE(NearColor(Img.pixelColor(Cell.right(), Cell.center().y()), Bgr(0xC0C0C0)));
    EXPECT_TRUE(NearColor(Img.pixelColor(Cell.right() - 3, Cell.top() + 1), Bgr(clWhite)));
    // With clNone no line is drawn, and the very same pixel must show the background.
    L->ColumnLineColor = clNone;
    L->List()->viewport()->repaint();
    const QImage NoLine = Grab();
    EXPECT_TRUE(NearColor(NoLine.pixelColor(Cell.right(), Cell.center().y()), Bgr(clWhite)));
}

TEST_F(ResultsPaintTest, AFormattedCellStaysOnItsLine) {
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 60);
    AddColumn(QStringLiteral("Left-over"), 100);
    AddColumn(QStringLiteral("Note"), 100);
    L->SetCheckBoxes(false);
    TOutlookGroup* G = Group(QStringLiteral("G"), {"Tool|<b>C:\\Tools\\gone.exe</b>|x"});
    Show(400, 200);
    // Column 2 reads the second text, the bold path, and is only 100 pixels wide. A path offers a
    // place to break after "C:\", which is what the probe looks for.
    const QRect Cell = L->GetCellRect(PaintedRow(Child(G, 0)), 2);
    const QImage Img = Grab();
    // Right of the drive and in the upper half of the row: the rest of the
    // path, which a wrapped layout would put on a second line below the row.
    const int From =
        Cell.left() + 2 + QFontMetrics(ResultsFont(true)).horizontalAdvance(QStringLiteral("C:\\")) + 2;
    // Text pixels are those darker than 128. The grey column line, 0xC0 or 192, would not count
    // even if it were inside the area.
    int Dark = 0;
    for (int y = Cell.top(); y < Cell.center().y(); ++y)
        for (int x = From; x < Cell.right() - 2; ++x)
            if (qGray(Img.pixel(x, y)) < 128) ++Dark;
    EXPECT_GT(Dark, 10);
}

// A tick cell with "yes" and a progress cell with "half" hold nothing that can be drawn as a tick
// or a bar. They must stay blank rather than show a default.
TEST_F(ResultsPaintTest, BadCellValuesAreDrawnEmpty) {
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 120);
    AddColumn(QStringLiteral("Tick"), 40);
    AddColumn(QStringLiteral("Done"), 80);
    L->Columns().Items(2)->SetColumnType(ctCheckBox);
    L->Columns().Items(3)->SetColumnType(ctProgress);
    L->SetCheckBoxes(false);
    TOutlookGroup* G = Group(QStringLiteral("G"), {"good|1|50", "bad|yes|half"});
    Show(400, 200);
    const QImage Img = Grab();
    // The area starts 2 pixels in from the left and leaves out the last two pixel columns as well
    // as the top and bottom rows, so that the cell's borders and column line are not counted.
    auto NonWhite = [&](const QRect& R) {
        int N = 0;
        for (int y = R.top() + 1; y < R.bottom(); ++y)
            for (int x = R.left() + 2; x < R.right() - 1; ++x)
                if (!NearColor(Img.pixelColor(x, y), Bgr(clWhite), 8)) ++N;
        return N;
    };
    const QRect GoodTick = L->GetCellRect(PaintedRow(Child(G, 0)), 2);
    const QRect BadTick = L->GetCellRect(PaintedRow(Child(G, 1)), 2);
    const QRect GoodBar = L->GetCellRect(PaintedRow(Child(G, 0)), 3);
    const QRect BadBar = L->GetCellRect(PaintedRow(Child(G, 1)), 3);
    // The good row proves that the count sees a tick and a bar at all. Without it the zeros for
    // the bad row would mean little.
    EXPECT_GT(NonWhite(GoodTick), 20);
    EXPECT_EQ(NonWhite(BadTick), 0);
    EXPECT_GT(NonWhite(GoodBar), 20);
    EXPECT_EQ(NonWhite(BadBar), 0);
}

TEST_F(ResultsPaintTest, ClassicProgressClampsTheBarButShowsTheValue) {
    SoftwareColumns();
    L->ProgressAppearance().SetStyle(psClassic);
    // The unfilled part is white like the image, so a probe differs from the background only where
    // the bar is filled.
    L->ProgressAppearance().SetUnCompleteColor(clWhite);
    struct TRow {
        const char* Label;
        int Value;
        bool LeftFilled, RightFilled;
    };
    const std::vector<TRow> Rows = {
        {"150 fills the bar", 150, true, true},
        {"-5 leaves it empty", -5, false, false},
        {"50 fills half", 50, true, false},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        // The cell is drawn straight into an image, without the list being shown. With 3 pixels
        // off each side the bar runs from x = 3 to 100, and a value of 50 ends near x = 52: the
        // probe at 6 is filled and the one at 97 is not. 150 fills no more than 100 does.
        QImage Img(104, 24, QImage::Format_RGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        P.setFont(ResultsFont());
        L->DrawCompletion(P, QRect(0, 0, 104, 24), Row.Value);
        P.end();
        // The bar is the rectangle less 3 pixels each side; probe off the text, near its ends.
        const QColor Left = Img.pixelColor(6, 5), Right = Img.pixelColor(97, 5);
        EXPECT_EQ(bool(NearColor(Left, Bgr(0x0000FF), 8)), Row.LeftFilled) << Left.name().toStdString();
        EXPECT_EQ(bool(NearColor(Right, Bgr(0x0000FF), 8)), Row.RightFilled) << Right.name().toStdString();
    }
}

// Each click takes one of two ways: an address with a known scheme goes to the opener, and any
// other anchor goes to OnAnchorClick. The file address counts as other, although it has a scheme.
TEST_F(ResultsPaintTest, OnlyURLSchemesOpenFromAnchors) {
    SoftwareColumns();
    TOutlookGroup* G = Group(QStringLiteral("G"), {"<a href=\"file:///C:/Windows/run.exe\">run me</a>",
                                                   "<a href=\"https://example.org/\">site</a>",
                                                   "<a href=\"details\">details</a>"});
    std::vector<QString> Clicked;
    L->OnAnchorClick = [&](TAdvOutlookList*, POGLItem, int, const QString& A) { Clicked.push_back(A); };
    Show(460, 260);
    for (int i = 0; i < 3; ++i) {
        const QRect Cell = L->GetCellRect(PaintedRow(Child(G, i)), 1);
        // Past the tick box and into the first letters of the link.
        const QPoint P(Cell.left() + 17 + 2 + 6, Cell.top() + 7);
        QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier, P);
    }
    // The https link is missing from Clicked as well as being the only one in Opened, so no anchor
    // is handled twice.
    EXPECT_EQ(Opened, std::vector<QString>{QStringLiteral("https://example.org/")});
    EXPECT_EQ(Clicked, (std::vector<QString>{QStringLiteral("file:///C:/Windows/run.exe"),
                                             QStringLiteral("details")}));
    // mailto needs no slashes and NNTP is recognised in capitals. A drive letter with its colon is
    // no scheme, and neither is any word that merely stands before "://".
    EXPECT_TRUE(IsURLTypeScheme(QStringLiteral("mailto:a@b.c")));
    EXPECT_TRUE(IsURLTypeScheme(QStringLiteral("NNTP://news")));
    EXPECT_FALSE(IsURLTypeScheme(QStringLiteral("C:\\Windows\\notepad.exe")));
    EXPECT_FALSE(IsURLTypeScheme(QStringLiteral("javascript://x")));
}

TEST_F(ResultsPaintTest, AURLCellOpensNoBarePath) {
    SoftwareColumns();
    L->Columns().Items(1)->SetColumnType(ctURL);
    TOutlookGroup* G = Group(QStringLiteral("G"), {"C:\\Windows\\notepad.exe", "http://example.org/"});
    std::vector<QString> Urls;
    int ItemClicks = 0;
    // The handler leaves its bool argument untouched, so what happens after the call is the list's
    // own choice.
    L->OnURLClick = [&](TAdvOutlookList*, POGLItem, int, const QString& U, bool&) { Urls.push_back(U); };
    L->OnItemClick = [&](TAdvOutlookList*, POGLItem, int) { ++ItemClicks; };
    Show(460, 260);
    // Beside the text: no URL click, but an item click.
    const QRect First = L->GetCellRect(PaintedRow(Child(G, 0)), 1);
    // The click lands 10 pixels from the cell's right edge, beyond the end of the path. Only the
    // text acts as the link, and the rest of the cell behaves like any other.
    QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(First.right() - 10, First.center().y()));
    EXPECT_TRUE(Urls.empty());
    EXPECT_EQ(ItemClicks, 1);
    for (int i = 0; i < 2; ++i) {
        const QRect Cell = L->GetCellRect(PaintedRow(Child(G, i)), 1);
        QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(Cell.left() + 17 + 2 + 8, Cell.center().y()));
    }
    // The handler hears of both cells, but only the http address reaches the opener. A path in a
    // URL cell must not start the program it names.
    EXPECT_EQ(Urls.size(), 2u);
    EXPECT_EQ(Opened, std::vector<QString>{QStringLiteral("http://example.org/")});
}

TEST_F(ResultsPaintTest, TheLastColumnsCellsRunWithItsHeaderToTheRightEdge) {
    SoftwareColumns();  // the name column is stored 380 wide
    const QString Long = QStringLiteral(
        "Abacus Calculator Professional 2.1 with the Xylo Media Player toolbar and updater (remove)");
    // The name has to run well past the stored 380 pixels. A shorter one would leave the area
    // probed below empty even when the cell is drawn at its full width.
    ASSERT_GT(QFontMetrics(ResultsFont()).horizontalAdvance(Long), 480);
    TOutlookGroup* G = Group(QStringLiteral("Programs"), {Long, "Zed Editor"});
    Show(700, 240);
    const QRect Row = PaintedRow(Child(G, 0));
    const QRect Cell = L->GetCellRect(Row, 1);
    const int ViewWidth = L->List()->viewport()->width();
    // The last column's right edge comes from the header's width less the scroll bar and 4 pixels,
    // not from the stored width of 380.
    EXPECT_EQ(Cell.right(), Row.left() + L->Header()->GetWidth(0) - L->GetVertScrollBarWidth() - 2 - 2);
    EXPECT_GE(Cell.right(), ViewWidth - 6) << "the cell ends where the header's last section does";
    const QImage Img = Grab();
    EXPECT_TRUE(NearColor(Img.pixelColor(Cell.right(), Cell.center().y()), Bgr(0xC0C0C0)));
    // The name goes on beside the stored width.
    int Dark = 0;
    // The search starts 407 pixels from the row's left: 17 for the tick box, 380 for the stored
    // width and 10 to spare. Dark pixels there can only come from a name that is not cut at the
    // stored width.
    for (int y = Cell.top(); y <= Cell.bottom(); ++y)
        for (int x = Row.left() + 17 + 380 + 10; x < Cell.right() - 2; ++x)
            if (qGray(Img.pixel(x, y)) < 128) ++Dark;
    EXPECT_GT(Dark, 40);
    EXPECT_FALSE(SaveScreenshot(*L, QStringLiteral("results_software_long_name")).isEmpty());
}

TEST_F(ResultsPaintTest, ASelectedGroupShowsItsCaptionAndCountInWhite) {
    SoftwareColumns();
    L->List()->SetShowNodes(true);
    TOutlookGroup* Programs =
        Group(QStringLiteral("Programs"), {"Abacus Calculator 2.1", "Xylo Media Player", "Zed Editor"});
    Group(QStringLiteral("Start-up entries"), {"Xylo tray helper"});
    Show(460, 240);
    EXPECT_EQ(L->GroupColor(), clNone);
    EXPECT_EQ(L->GroupSelectionColor(), clHighlight);
    EXPECT_EQ(L->GroupSelectionTextColor(), clWhite);
    // This variable hides the fixture's Group function from here on, so the groups have to be
    // added above it.
    const POGLItem Group = Programs->OGLItem;
    QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(Group, 200));
    ASSERT_EQ(L->GetFocusedItem(), Group);
    ASSERT_TRUE(L->IsItemSelected(Group));
    const QRect R = L->List()->GetRealRect(Group, false);
    const QImage Img = Grab();
    // Both edges of the area are included. On the highlight colour of a selected group, nearly
    // white pixels stand for text.
    auto White = [&](const QRect& Area) {
        int N = 0;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                if (NearColor(Img.pixelColor(x, y), Bgr(clWhite), 24)) ++N;
        return N;
    };
    // Inside the frame and above the bottom line: the caption after tick box
    // and expand button, and the count at the right edge.
    const int CaptionWidth = QFontMetrics(ResultsFont(true)).horizontalAdvance(QStringLiteral("Programs"));
    // The caption starts 37 pixels in. Its height is the row's less 10 from 2 below the top, so it
    // ends 8 pixels above the row's bottom, just as the count's area does.
    const QRect Caption(R.left() + 15 + 22, R.top() + 2, CaptionWidth, R.height() - 10);
    const int CountRight = L->List()->ClientWidth() - 7;
    const QRect Count(QPoint(CountRight - 12, R.top() + 2), QPoint(CountRight - 1, R.bottom() - 8));
    // The limits are low because a few letters give few fully white pixels. The count is a single
    // digit, 3 for the three programs, and so needs fewer still.
    EXPECT_GT(White(Caption), 15);
    EXPECT_GT(White(Count), 3);
    EXPECT_FALSE(SaveScreenshot(*L, QStringLiteral("results_selected_group")).isEmpty());
}

TEST_F(ResultsPaintTest, TheSoftwareListScreenshot) {
    SoftwareColumns();
    L->List()->SetShowNodes(true);
    TOutlookGroup* Programs = Group(QStringLiteral("Programs"),
                                    {"Abacus Calculator 2.1", "Xylo Media Player", "Zed Editor (remove)"});
    Group(QStringLiteral("Start-up entries"), {"Xylo tray helper", "Abacus updater"});
    Group(QStringLiteral("Junk files"), {"C:\\Windows\\Temp (12 files)"});
    // The tick is set before the list is shown, so the screenshot has a ticked row among unticked
    // ones.
    L->CheckItem(Child(Programs, 1), true);
    Show(460, 300);
    EXPECT_EQ(L->Sections().size(), 1u);
    EXPECT_EQ(L->Sections()[0].Text, QStringLiteral("Items available for removal"));
    // Only a non-empty result is asked for. The picture itself is not compared here.
    EXPECT_FALSE(SaveScreenshot(*L, QStringLiteral("results_software")).isEmpty());
}

}  // namespace
