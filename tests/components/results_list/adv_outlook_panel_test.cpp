// The details panel linked to a results list and its link edits: the pairs
// built from the shown columns, the values of the focused row, the colours
// by validity, the points where the list updates its panel, and the Ctrl
// underline of a path segment.
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>

#include "components/adv_outlook_panel.h"
#include "platform/files.h"
#include "results_list_fixture.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// The text colours expected for a valid and an invalid path or key when colour coding is on.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// Adds an unlinked panel to the list fixture. Each test links the two itself, because the moment
// of linking, showing and adding columns decides when pairs are built.
class DetailsPanelTest : public ResultsListTest {
public:
    std::unique_ptr<TAdvOutlookPanel> P;

    void SetUp() override {
        ResultsListTest::SetUp();
        P = std::make_unique<TAdvOutlookPanel>();
        P->setFont(ResultsFont());
        P->resize(400, 100);
    }
    void TearDown() override {
        // The panel goes first, so that it lets go of the list while the list still exists. A test
        // that has already reset P is fine, as a second reset does nothing.
        P.reset();
        ResultsListTest::TearDown();
    }
    // The hidden group column, then one column per caption.
    void Columns(const QStringList& Captions) {
        L->Columns().Clear();
        // The group column takes index 0, so the captions start at column 1, and without hidden
        // columns the pair number equals the column index.
        AddColumn(QStringLiteral("Group"), 50);
        for (const QString& C : Captions) AddColumn(C, 100);
    }
    QStringList Labels() const {
        QStringList Out;
        // Pairs are numbered from 1 to ContentCount() inclusive.
        for (int i = 1; i <= P->ContentCount(); ++i) Out << P->Contents(i).FLabel->text();
        return Out;
    }
    QStringList Values() const {
        QStringList Out;
        for (int i = 1; i <= P->ContentCount(); ++i) Out << P->Contents(i).FEdit->text();
        return Out;
    }
    QColor TextColor(int i) const { return P->Contents(i).FEdit->palette().color(QPalette::Text); }
};

TEST_F(DetailsPanelTest, ShownColumnsGiveAtMostSixteenPairs) {
    // The list must be shown before the panel is adjusted; a hidden list gives no pairs.
    Show();
    QStringList Captions;
    for (int i = 1; i <= 20; ++i) Captions << QStringLiteral("Column %1").arg(i);
    Columns(Captions);
    // A caption to begin with, so that the empty one checked below is known to come from the
    // rebuild.
    P->SetCaption(QStringLiteral("before"));
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    ASSERT_EQ(P->ContentCount(), 16);
    EXPECT_EQ(Labels().first(), QStringLiteral("Column 1")) << "the hidden group column has no pair";
    EXPECT_EQ(Labels().last(), QStringLiteral("Column 16"));
    // Each pair takes 14 pixels plus a gap of 2. The last gap is dropped and a margin of 5 is
    // added above and below: 256 - 2 + 10 = 264.
    EXPECT_EQ(P->height(), 16 * 16 - 2 + 10);
    EXPECT_TRUE(P->Caption().isEmpty());
    // The widest label sets the width of all labels and with it the left side of all edits. The
    // test takes the last caption as the widest.
    const int Widest = QFontMetrics(P->font()).horizontalAdvance(QStringLiteral("Column 16"));
    struct TRow {
        const char* Label;
        int Pair;
    };
    for (const TRow Row : {TRow{"first", 1}, TRow{"second", 2}, TRow{"last", 16}}) {
        SCOPED_TRACE(Row.Label);
        const TAdvOutlookPanelContent& C = P->Contents(Row.Pair);
        EXPECT_EQ(C.FLabel->geometry(), QRect(5, (Row.Pair - 1) * 16 + 5, Widest, 14));
        // The edit starts 5 pixels after the label, at 5 + Widest + 5, and ends at 395, which
        // leaves a margin of 5 on the right.
        EXPECT_EQ(C.FEdit->geometry(), QRect(Widest + 10, (Row.Pair - 1) * 16 + 5, 400 - Widest - 15, 14));
        EXPECT_TRUE(C.FEdit->isReadOnly());
        EXPECT_FALSE(C.FEdit->hasFrame());
        // No row has the focus yet, so the edit has no value and stays disabled; type, validity,
        // row and column are at their starting values too.
        EXPECT_FALSE(C.FEdit->isEnabled());
        EXPECT_TRUE(C.FEdit->Underline());
        EXPECT_EQ(C.eType, ctOther);
        EXPECT_FALSE(C.bValid);
        EXPECT_EQ(C.iRow, 0);
        EXPECT_EQ(C.iColumn, 0);
    }
    // Qt holds back resize events for hidden widgets, so the panel is shown before its width
    // changes.
    P->show();
    P->resize(500, P->height());
    EXPECT_EQ(P->Contents(1).FEdit->width(), 500 - Widest - 15) << "edits follow the right edge";
}

TEST_F(DetailsPanelTest, OnlyVisibleColumnsOutsidePreviewGetPairs) {
    Show();
    Columns(
        {QStringLiteral("Key"), QStringLiteral("Entry"), QStringLiteral("Value"), QStringLiteral("Note")});
    // The indexes count the group column: 2 is "Entry" and 4 is "Note". Hiding the one and making
    // the other the preview leaves "Key" and "Value".
    L->Columns().Items(2)->SetVisible(false);
    L->PreviewSettings().SetColumn(4);
    L->PreviewSettings().SetActive(true);
    // A gap of 6 makes the step from pair to pair 14 + 6 = 20, which gives the position 25 and the
    // height 44 below.
    P->SetVerticalSpacing(6);
    // Index is the number of the pair and not of the column: "Value" is column 3 but receives 2.
    // The label is passed by reference and changed in place.
    P->OnGetLabel = [](TAdvOutlookPanel*, int Index, QString& Label) {
        Label = QStringLiteral("%1: ").arg(Index) + Label;
    };
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    EXPECT_EQ(Labels(), QStringList({QStringLiteral("1: Key"), QStringLiteral("2: Value")}));
    EXPECT_EQ(P->Contents(2).FLabel->y(), 20 + 5);
    EXPECT_EQ(P->height(), 2 * 20 - 6 + 10);
}

TEST_F(DetailsPanelTest, RebuildsAreThrottledWhileTheColumnCountStays) {
    Show();
    Columns({QStringLiteral("Key"), QStringLiteral("Entry")});
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    ASSERT_EQ(Labels(), QStringList({QStringLiteral("Key"), QStringLiteral("Entry")}));
    const DWORD First = P->LastAdjust();

    // A new caption leaves the column count as it was, so the time limit applies. The label shows
    // whether a rebuild took place.
    L->Columns().Items(1)->SetCaption(QStringLiteral("Path"));
    TestClock().Advance(999);
    P->AdjustToAdvOutlookList();
    EXPECT_EQ(Labels().first(), QStringLiteral("Key")) << "a second request within 999 ms is dropped";
    // A dropped request leaves the time stamp alone. Otherwise frequent requests would keep
    // pushing the next rebuild away.
    EXPECT_EQ(P->LastAdjust(), First);

    // The one extra millisecond makes exactly 1000 since First, so the limit itself already counts
    // as elapsed.
    TestClock().Advance(1);
    P->AdjustToAdvOutlookList();
    EXPECT_EQ(Labels().first(), QStringLiteral("Path")) << "after 1000 ms it rebuilds";

    // The clock stands still here and the test makes no request of its own.
    AddColumn(QStringLiteral("Value"), 100);
    EXPECT_EQ(P->ContentCount(), 3) << "a changed column count rebuilds at once (the list asks)";
}

TEST_F(DetailsPanelTest, NothingIsBuiltWithoutAShownListOutsideBulkOperations) {
    // The columns are added before the list is shown, the reverse of the other tests, so that a
    // hidden list with a column can be tried.
    Columns({QStringLiteral("Key")});
    P->AdjustToAdvOutlookList();
    EXPECT_EQ(P->ContentCount(), 0) << "no list";
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    EXPECT_EQ(P->ContentCount(), 0) << "hidden list";
    Show();
    EXPECT_EQ(P->ContentCount(), 1) << "showing the list sets up its header, which rebuilds";
    L->ListOperationStart();
    // A changed column count would normally rebuild at once, which makes this the strongest case
    // for the block. Both ways of asking, AdjustToAdvOutlookList and ReGenerate, must be refused
    // until the operation ends.
    AddColumn(QStringLiteral("Entry"), 100);
    P->AdjustToAdvOutlookList();
    P->ReGenerate();
    EXPECT_EQ(P->ContentCount(), 1) << "bulk operation";
    L->ListOperationEnd();
    EXPECT_EQ(P->ContentCount(), 2) << "the end of the operation rebuilds";
}

TEST_F(DetailsPanelTest, LinkingEitherSideLinksBoth) {
    P->SetAdvOutlookList(L.get());
    EXPECT_EQ(L->OutlookPanel(), P.get());
    auto Other = std::make_unique<TAdvOutlookList>();
    // This time the link is made from the list's side, while the panel still belongs to L. The
    // panel must change over and L must drop its pointer.
    Other->SetOutlookPanel(P.get());
    EXPECT_EQ(P->AdvOutlookList(), Other.get());
    EXPECT_EQ(L->OutlookPanel(), nullptr) << "the old list lets go";
    // Destroying either partner clears the pointer held by the other: first the list goes, then,
    // after a new link, the panel.
    Other.reset();
    EXPECT_EQ(P->AdvOutlookList(), nullptr);
    L->SetOutlookPanel(P.get());
    P.reset();
    EXPECT_EQ(L->OutlookPanel(), nullptr);
}

TEST_F(DetailsPanelTest, ValuesFollowTheFocusedRow) {
    Show();
    Columns({QStringLiteral("Key"), QStringLiteral("Entry"), QStringLiteral("Value")});
    // A bar separates the cells of a row. The second row has a single cell, so its other two
    // columns are empty.
    TOutlookGroup* G = Group(QStringLiteral("Registry"),
                             {QStringLiteral("<b>C:\\Temp</b>|Run|a<b"), QStringLiteral("HKLM\\Software")});
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    QStringList Analyzed;
    // The handler sees the cell text with its tags, while the edit shows it without them. It is
    // enough to set Type for a path; other text keeps the type it came with.
    P->OnAnalyzeData = [&](TAdvOutlookPanel*, const QString& Text, TAdvOutlookPanelContentType& Type, bool&) {
        Analyzed << Text;
        if (Text.contains(QLatin1String(":\\"))) Type = ctFilePath;
    };
    L->SetFocusedItem(Child(G, 0));
    EXPECT_EQ(Values(), QStringList({QStringLiteral("C:\\Temp"), QStringLiteral("Run"), QStringLiteral("a")}))
        << "tags removed, an unclosed < cuts the rest";
    EXPECT_EQ(Analyzed,
              QStringList({QStringLiteral("<b>C:\\Temp</b>"), QStringLiteral("Run"), QStringLiteral("a<b")}));
    const TAdvOutlookPanelContent& First = P->Contents(1);
    // The content keeps the tagged text beside the plain one used for the edit and its tool tip.
    EXPECT_EQ(First.sText, QStringLiteral("<b>C:\\Temp</b>"));
    EXPECT_EQ(First.FEdit->toolTip(), QStringLiteral("C:\\Temp"));
    EXPECT_TRUE(First.FEdit->isEnabled());
    EXPECT_TRUE(First.FEdit->Underline()) << "paths underline their segments";
    EXPECT_FALSE(P->Contents(2).FEdit->Underline()) << "other values do not";

    Analyzed.clear();
    L->SetFocusedItem(Child(G, 1));
    EXPECT_EQ(Values(), QStringList({QStringLiteral("HKLM\\Software"), QString(), QString()}));
    EXPECT_EQ(Analyzed, QStringList{QStringLiteral("HKLM\\Software")}) << "empty values are not classified";
    // An empty value disables its edit, just as when no row has the focus.
    EXPECT_FALSE(P->Contents(2).FEdit->isEnabled());

    // OGLItem is the row of the group itself. Focusing it must also reset the type left by the
    // path shown earlier.
    L->SetFocusedItem(G->OGLItem);
    EXPECT_EQ(Values(), QStringList({QString(), QString(), QString()})) << "a group row clears every value";
    EXPECT_EQ(P->Contents(1).eType, ctOther);
    EXPECT_TRUE(P->Contents(1).FEdit->toolTip().isEmpty());
}

TEST_F(DetailsPanelTest, PathsAndKeysAreGreenWhenValidAndRedWhenNot) {
    TMachineFixture M;
    // Just tool.exe is added to the simulated machine, so the lookup of gone.exe fails and gives
    // the second row its red path.
    M.Windows7().File("C:\\Tools\\tool.exe", "MZ");
    ASSERT_TRUE(M.Open());
    Show();
    Columns({QStringLiteral("File"), QStringLiteral("Key"), QStringLiteral("Note")});
    TOutlookGroup* G =
        Group(QStringLiteral("Files"), {QStringLiteral("C:\\Tools\\tool.exe|HKLM\\Nowhere|text"),
                                        QStringLiteral("C:\\Tools\\gone.exe|HKLM\\Nowhere|text")});
    P->OnAnalyzeData = [](TAdvOutlookPanel*, const QString& Text, TAdvOutlookPanelContentType& Type,
                          bool& Valid) {
        // Valid is left untouched for keys, so they keep the incoming value, which counts as
        // invalid and gives red in both rows. "text" matches neither branch, stays ctOther and is
        // black whatever its validity.
        if (Text.startsWith(QLatin1String("HKLM"))) {
            Type = ctRegKey;
        } else if (Text.contains(QLatin1String(":\\"))) {
            Type = ctFilePath;
            Valid = GetFileAttributesW(Text) != INVALID_FILE_ATTRIBUTES;
        }
    };
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    P->SetColorCoding(true);
    struct TRow {
        const char* Label;
        int Row;
        QColor File, Key, Note;
    };
    const TRow Rows[] = {{"existing file", 0, kGreen, kRed, Qt::black},
                         {"missing file", 1, kRed, kRed, Qt::black}};
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        L->SetFocusedItem(Child(G, Row.Row));
        EXPECT_EQ(TextColor(1), Row.File);
        EXPECT_EQ(TextColor(2), Row.Key);
        EXPECT_EQ(TextColor(3), Row.Note);
    }
    // The focus does not change here, so the switch has to recolour the values already shown.
    P->SetColorCoding(false);
    EXPECT_EQ(TextColor(1), QColor(Qt::black)) << "without colour coding every value is black";
    EXPECT_EQ(TextColor(2), QColor(Qt::black));
}

TEST_F(DetailsPanelTest, TheListUpdatesItsPanel) {
    Show();
    Columns({QStringLiteral("Name"), QStringLiteral("Size")});
    TOutlookGroup* G =
        Group(QStringLiteral("Programs"), {QStringLiteral("Alpha|1"), QStringLiteral("Beta|2")});
    P->SetAdvOutlookList(L.get());
    // Linking alone builds nothing, even with the list shown. The pairs below therefore come from
    // the list and not from a call in this test.
    ASSERT_EQ(P->ContentCount(), 0);

    L->ListOperationStart();
    L->ListOperationEnd();
    EXPECT_EQ(P->ContentCount(), 2) << "the first end of a bulk operation rebuilds";
    L->SetFocusedItem(Child(G, 1));
    EXPECT_EQ(Values(), QStringList({QStringLiteral("Beta"), QStringLiteral("2")})) << "focusing refreshes";

    L->Columns().Items(1)->SetCaption(QStringLiteral("Program"));
    // 1000 ms satisfies the panel's own limit, so what holds the rebuild back is the longer
    // interval kept by the list.
    TestClock().Advance(1000);
    L->ListOperationStart();
    L->ListOperationEnd();
    EXPECT_EQ(Labels().first(), QStringLiteral("Name"))
        << "within 1,500 ms of the last update nothing happens";
    // Now 1501 ms have passed since the last update. The operation that came too early did not
    // restart the interval.
    TestClock().Advance(501);
    L->ListOperationStart();
    L->ListOperationEnd();
    EXPECT_EQ(Labels().first(), QStringLiteral("Program"));
    // A rebuild makes new pairs, so without the refresh the focused row's values would be missing
    // until the focus moved.
    EXPECT_EQ(Values().first(), QStringLiteral("Beta")) << "a rebuild is followed by a refresh";

    L->SetInFilterMode(true);
    // The filter is applied to a focused row twice: "Beta" passes and keeps its values, then
    // "Alpha" hides it, which drops the focus and empties the panel.
    L->SetFilterText(QStringLiteral("Beta"));
    EXPECT_EQ(L->GetFocusedItem(), Child(G, 1));
    EXPECT_EQ(Values().first(), QStringLiteral("Beta")) << "a focused row that passes stays shown";
    L->SetFilterText(QStringLiteral("Alpha"));
    EXPECT_EQ(L->GetFocusedItem(), nullptr) << "a focused row filtered out loses the focus";
    EXPECT_EQ(Values(), QStringList({QString(), QString()}));
}

// ---- The link edit

class URLEditTest : public ::testing::Test {
public:
    std::unique_ptr<QWidget> Host;
    // A child of Host, which deletes it; the pointer is not valid after TearDown.
    TGAvclURLEdit* E = nullptr;
    QStringList Clicked;

    void SetUp() override {
        Host = std::make_unique<QWidget>();
        Host->resize(300, 30);
        QPalette Pal = Host->palette();
        // A white, filled background lets the pixel tests tell the black line from everything
        // around it.
        Pal.setColor(QPalette::Window, Qt::white);
        Host->setPalette(Pal);
        Host->setAutoFillBackground(true);
        E = new TGAvclURLEdit(Host.get());
        E->setFont(ResultsFont());
        E->setFrame(false);
        E->setReadOnly(true);
        // The height of 14 makes y 13 the bottom row of the edit, where the pixel tests look for
        // the line.
        E->setGeometry(5, 5, 280, 14);
        E->setText(QStringLiteral("C:\\Windows\\System32\\drivers"));
        // Setting text leaves the cursor at its end, which can scroll a long text; position 0
        // keeps the beginning in view, as At() expects.
        E->setCursorPosition(0);
        E->SetUnderline(true);
        E->OnURLClicked = [this](TGAvclURLEdit*, const QString& Text) { Clicked << Text; };
    }
    void TearDown() override { Host.reset(); }
    // Gives the x in the edit just behind Prefix, measured with the edit's own font, so the tests
    // do not depend on fixed character widths.
    int At(const QString& Prefix) const {
        return E->TextLeft() + QFontMetrics(E->font()).horizontalAdvance(Prefix);
    }
};

TEST_F(URLEditTest, CtrlUnderlinesUpToTheSegmentUnderTheMouse) {
    struct TRow {
        const char* Label;
        QString Before;  // the text left of the mouse
        Qt::KeyboardModifiers Keys;
        QString Partial;
    };
    // The partial text runs from the start to the end of the segment under the mouse, without the
    // delimiter after it. On the backslash behind "Windows" it is still "C:\Windows", since a
    // delimiter counts with the segment before it. The row beyond the text uses a prefix longer
    // than the text to get an x past its end.
    const TRow Rows[] = {
        {"first segment", "C", Qt::ControlModifier, "C:"},
        {"over System32", "C:\\Windows\\Sys", Qt::ControlModifier, "C:\\Windows\\System32"},
        {"on the delimiter after Windows", "C:\\Windows", Qt::ControlModifier, "C:\\Windows"},
        {"last segment", "C:\\Windows\\System32\\dr", Qt::ControlModifier, "C:\\Windows\\System32\\drivers"},
        {"beyond the text", "C:\\Windows\\System32\\drivers\\    ", Qt::ControlModifier,
         "C:\\Windows\\System32\\drivers"},
        {"without Ctrl", "C:\\Windows\\Sys", Qt::NoModifier, ""},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        // The added pixel moves the mouse off the border between two characters and into the one
        // after Before: for "C" that is the colon.
        E->UpdateUnderline(At(Row.Before) + 1, Row.Keys);
        EXPECT_EQ(E->Partial(), Row.Partial);
        EXPECT_EQ(E->cursor().shape(), Row.Partial.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    E->UpdateUnderline(At(QStringLiteral("C:\\Win")), Qt::ControlModifier);
    // An x of -1 stands for a mouse that is no longer over the edit, even though Ctrl is still
    // held.
    E->UpdateUnderline(-1, Qt::ControlModifier);
    EXPECT_TRUE(E->Partial().isEmpty()) << "leaving clears it";
    E->SetUnderline(false);
    E->UpdateUnderline(At(QStringLiteral("C:\\Win")), Qt::ControlModifier);
    EXPECT_TRUE(E->Partial().isEmpty()) << "nothing while the underline is off";
}

TEST_F(URLEditTest, WithoutDelimiterTheFontUnderlinesTheWholeText) {
    // A null character means no delimiter, so there are no segments. The whole text becomes the
    // partial text, and the font draws the line.
    E->SetUnderlineDelimiter(QChar());
    E->UpdateUnderline(At(QStringLiteral("C:")), Qt::ControlModifier);
    EXPECT_EQ(E->Partial(), E->text());
    EXPECT_TRUE(E->font().underline());
    E->UpdateUnderline(At(QStringLiteral("C:")), Qt::NoModifier);
    EXPECT_TRUE(E->Partial().isEmpty());
    // The font has to be put back as well, or the text would stay underlined after Ctrl is
    // released.
    EXPECT_FALSE(E->font().underline());
}

TEST_F(URLEditTest, CtrlHeldDrawsABlackLineUnderThePartialTextAndWhiteAfterIt) {
    Host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host.get()));
    const QPoint Over(At(QStringLiteral("C:\\Windows\\Sys")), 7);
    // Ctrl goes down, then the mouse moves with it held.
    QTest::keyPress(E, Qt::Key_Control);
    // The move goes to the window because QTest::mouseMove takes no modifiers. That is also why
    // the position is mapped from the edit to the host.
    QWindow* Window = Host->windowHandle();
    QTest::mouseEvent(QTest::MouseMove, Window, Qt::NoButton, Qt::ControlModifier,
                      E->mapTo(Host.get(), Over));
    ASSERT_EQ(E->Partial(), QStringLiteral("C:\\Windows\\System32"));
    const int End = At(QStringLiteral("C:\\Windows\\System32"));
    QImage Shot = E->grab().toImage();
    // Samples near the start, in the middle and two pixels before the end of the partial text, so
    // a line that is too short shows up.
    for (int X : {E->TextLeft() + 1, At(QStringLiteral("C:\\Win")), End - 2}) {
        SCOPED_TRACE(X);
        EXPECT_EQ(Shot.pixelColor(X, 13), QColor(Qt::black));
    }
    // Samples just behind the partial text, under the remaining text and near the right edge, so a
    // line that runs on too far shows up.
    for (int X : {End + 1, At(QStringLiteral("C:\\Windows\\System32\\dri")), E->width() - 2}) {
        SCOPED_TRACE(X);
        EXPECT_EQ(Shot.pixelColor(X, 13), QColor(Qt::white));
    }

    QTest::mouseClick(E, Qt::LeftButton, Qt::ControlModifier, Over);
    // The handler receives the partial text under the mouse and not the whole path.
    EXPECT_EQ(Clicked, QStringList{QStringLiteral("C:\\Windows\\System32")});
    QTest::mouseClick(E, Qt::LeftButton, Qt::NoModifier, Over);
    EXPECT_EQ(Clicked.size(), 1) << "a click without Ctrl is the edit's own";

    // Moves again with Ctrl held, so that a partial text is sure to exist before the key is
    // released; without it the next check would prove nothing.
    QTest::mouseEvent(QTest::MouseMove, Window, Qt::NoButton, Qt::ControlModifier,
                      E->mapTo(Host.get(), Over + QPoint(1, 0)));
    ASSERT_FALSE(E->Partial().isEmpty());
    QTest::keyRelease(E, Qt::Key_Control);
    EXPECT_TRUE(E->Partial().isEmpty()) << "releasing Ctrl over the edit clears it";
    // Partial() being empty says nothing about the screen, so a new image checks that the line is
    // really gone.
    Shot = E->grab().toImage();
    EXPECT_EQ(Shot.pixelColor(At(QStringLiteral("C:\\Win")), 13), QColor(Qt::white))
        << "the underline is erased";
}

TEST_F(DetailsPanelTest, Screenshot) {
    TMachineFixture M;
    M.Windows7().File("C:\\Tools\\tool.exe", "MZ");
    ASSERT_TRUE(M.Open());
    QWidget Host;
    auto* Layout = new QVBoxLayout(&Host);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    L->setParent(&Host);
    P->setParent(&Host);
    // The fixture owns both: they leave the host before it goes.
    struct TUnparent {
        QWidget* A;
        QWidget* B;
        // Unparent is declared after Host and so is destroyed before it, also when a failed ASSERT
        // leaves the test early. Otherwise Host would delete two widgets that the fixture deletes
        // again.
        ~TUnparent() {
            A->setParent(nullptr);
            B->setParent(nullptr);
        }
    } Unparent{L.get(), P.get()};
    // The stretch of 1 gives spare height to the list, while the panel keeps the height its pairs
    // need.
    Layout->addWidget(L.get(), 1);
    Layout->addWidget(P.get());
    P->SetColor(clWhite);
    Host.resize(520, 260);
    // Qt hides a widget when its parent changes, so both need to be shown again inside the host.
    L->show();
    P->show();
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    Columns({QStringLiteral("Program"), QStringLiteral("Installed to"), QStringLiteral("Left-over")});
    TOutlookGroup* G = Group(QStringLiteral("Programs"),
                             {QStringLiteral("Tool|C:\\Tools\\tool.exe|<b>C:\\Tools\\gone.exe</b>")});
    P->OnAnalyzeData = [](TAdvOutlookPanel*, const QString& Text, TAdvOutlookPanelContentType& Type,
                          bool& Valid) {
        // The third cell carries tags, and a path with tags around it would not be found as a
        // file. They are removed before the lookup.
        const QString Plain = TAdvOutlookPanel::RemoveTags(Text);
        // "Tool" contains no path and leaves here with its type and validity unchanged.
        if (!Plain.contains(QLatin1String(":\\"))) return;
        Type = ctFilePath;
        Valid = GetFileAttributesW(Plain) != INVALID_FILE_ATTRIBUTES;
    };
    P->SetAdvOutlookList(L.get());
    P->AdjustToAdvOutlookList();
    P->SetColorCoding(true);
    L->SetFocusedItem(Child(G, 0));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(TextColor(2), kGreen);
    EXPECT_EQ(TextColor(3), kRed);
    EXPECT_EQ(Values().last(), QStringLiteral("C:\\Tools\\gone.exe"));
    EXPECT_FALSE(SaveScreenshot(Host, QStringLiteral("details_panel")).isEmpty());
}

}  // namespace
