/*
 * Sends simulated mouse events to a TAdvOutLookHeader and checks the callbacks, section widths,
 * sort settings and painted pixels that follow. A fake owner holds the columns, geometry and sort
 * settings that the header reads or changes, and it records requested section moves without
 * carrying them out. A fixture joins the two with three sections of 100 pixels and gathers the
 * header's callbacks into vectors. The x positions in the tests are therefore chosen against
 * boundaries at 100 and 200. Owner settings such as the scroll position must be in place before
 * the events that depend on them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "components/adv_outlook_header.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// A list of three shown columns, section i showing column i; the scroll
// position and the rest of the list's geometry are set by the test.
class TFakeList final : public IAdvOutLookHeaderOwner {
public:
    TAdvOutlookColumns Columns;
    TSortSettings Sort;
    int Scroll = 0;
    int VertBar = 0;
    bool HorzBar = false;
    int ClientWidth = 400;
    int Rows = 3;
    // All three channels are equal, so the value is the same colour in either byte order and can
    // be compared directly with qRgb(0xC0, 0xC0, 0xC0) in the paint test.
    TColor Border = 0xC0C0C0;
    // Pairs of from and to index, in the order the header asked for them.
    std::vector<std::pair<int, int>> Moves;

    TFakeList() {
        for (const char* caption : {"Key", "Entry", "Value"}) {
            TAdvOutlookColumn* c = Columns.Add();
            c->SetCaption(QString::fromLatin1(caption));
            c->SetWidth(100);
        }
    }
    TAdvOutlookColumns* HeaderColumns() override { return &Columns; }
    // An index outside 0 to Count() - 1 gives -1, meaning no column.
    int MapHeaderSecToCol(int SectionIndex) const override {
        return SectionIndex >= 0 && SectionIndex < Columns.Count() ? SectionIndex : -1;
    }
    TSortSettings& HeaderSortSettings() override { return Sort; }
    TColor GetHeaderBorderColor() const override { return Border; }
    int HeaderScrollPos() const override { return Scroll; }
    int GetVertScrollBarWidth() const override { return VertBar; }
    bool HeaderHorzScrollBarVisible() const override { return HorzBar; }
    int HeaderListClientWidth() const override { return ClientWidth; }
    const std::vector<QImage>* HeaderImages() override { return nullptr; }
    bool HeaderAutoHint() const override { return true; }
    int HeaderRowCount() const override { return Rows; }
    // The column number is part of the result, so a fitted width shows which column was asked for:
    // column 1 gives 151.
    int GetMaxWidthOfColumn(int Column) override { return 150 + Column; }
    // Just records the request; Columns keep their order, so later steps of a test still find
    // section i over column i.
    void MoveHeaderSec(int FromIndex, int ToIndex) override { Moves.emplace_back(FromIndex, ToIndex); }
};

// List stands before Header because the header takes its address on construction, and members are
// built in declaration order. The callbacks capture this, so a fixture must stay where it was
// built.
struct THeaderFixture {
    TFakeList List;
    TAdvOutLookHeader Header{&List};
    std::vector<int> Clicks, RightClicks, DblClicks;
    std::vector<std::pair<int, int>> Sized;

    THeaderFixture() {
        // The titles repeat the captions of the fake list's columns, keeping sections and columns
        // matched by index.
        Header.Sections().Assign(QStringList{"Key", "Entry", "Value"});
        for (int i = 0; i < 3; ++i) Header.SetWidth(i, 100);
        // With 400 pixels for three widths of 100, sections 0 and 1 end at 100 and 200, and the
        // last one stretches to the right edge.
        Header.resize(400, 25);
        Header.OnClick = [this](TAdvOutLookHeader*, int S) { Clicks.push_back(S); };
        Header.OnRightClick = [this](TAdvOutLookHeader*, int S) { RightClicks.push_back(S); };
        Header.OnDblClick = [this](TAdvOutLookHeader*, int S) { DblClicks.push_back(S); };
        Header.OnSized = [this](TAdvOutLookHeader*, int S, int W) { Sized.emplace_back(S, W); };
        Header.show();
    }
    // X is in screen coordinates of the header, before any scroll offset; 12 is the middle of its
    // height of 25.
    void Click(int X, Qt::MouseButton Button = Qt::LeftButton) {
        QTest::mouseClick(&Header, Button, Qt::NoModifier, QPoint(X, 12));
    }
};

TEST(AdvOutLookHeader, WithoutAnOwnerTheTextIsShownAndTheHeaderStaysInert) {
    TAdvOutLookHeader header(nullptr);
    // The constructor has already reported the absent owner by now, so its message is the one text
    // expected.
    const QStringList shown = TestMessageBox().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Invalid Owner"));
    EXPECT_EQ(header.OutLookList(), nullptr);
    header.resize(300, 25);
    header.Sections().Assign(QStringList{"Key", "Entry"});
    header.show();
    int clicks = 0;
    header.OnClick = [&clicks](TAdvOutLookHeader*, int) { ++clicks; };
    QTest::mouseClick(&header, Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
    QTest::mouseDClick(&header, Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
    QTest::mouseClick(&header, Qt::RightButton, Qt::NoModifier, QPoint(40, 12));
    // A lower bound, since the double click also contains ordinary presses and releases that may
    // be reported as clicks.
    EXPECT_GE(clicks, 1) << "clicks are still reported";
    EXPECT_FALSE(header.grab().isNull());
    // With no owner there are no columns to grey or to take a hint from; both calls must still
    // return normally.
    header.SetHeaderEnabled(false);
    EXPECT_TRUE(header.SectionHint().isEmpty());
}

TEST(AdvOutLookHeader, SectionsAndTheirTextForm) {
    TFakeList list;
    TAdvOutLookHeader header(&list);
    header.resize(400, 25);
    THeaderStrings& s = header.Sections();
    s.Assign(QStringList{"Group", "Key", "Entry"});
    s.SetWidth(0, 40);
    s.SetWidth(1, 120);
    s.SetWidth(2, 90);
    int object = 0;
    // The object's address serves as a mark that can be recognised after the sections are
    // reassigned.
    s.PutObject(1, &object);
    // "Group" goes, "Key" keeps its width and object, "Value" is new.
    s.Assign(QStringList{"Key", "Entry", "Value"});
    ASSERT_EQ(s.Titles(), (QStringList{"Key", "Entry", "Value"}));
    // Assign matches old and new sections by title, not by index: "Key" moves from 1 to 0 and
    // brings its 120 pixels and its object along.
    EXPECT_EQ(s.Width(0), 120);
    EXPECT_EQ(s.GetObject(0), &object);
    EXPECT_EQ(s.Width(1), 90);
    // A title not seen before gets its measured text width plus 8 pixels.
    EXPECT_EQ(s.Width(2), header.fontMetrics().horizontalAdvance("Value") + 8);
    // The last section reaches the right edge.
    EXPECT_EQ(header.GetWidth(2), 400 - 120 - 90);
    // An index past the last section yields 0 instead of failing.
    EXPECT_EQ(header.GetWidth(3), 0);
    // Section 2 dragged to 0.
    s.Move(2, 0);
    EXPECT_EQ(s.Titles(), (QStringList{"Value", "Key", "Entry"}));
    THeaderStrings free;
    free.Insert(0, QStringLiteral("anything"));
    EXPECT_EQ(free.Width(0), 75) << "no header to measure with";

    struct TRow {
        const char* What;
        QString Stored;
        int Width;
        QString Title;
    };
    // In the stored form a NUL character stands before and after the width, then comes the title:
    // NUL, 120, NUL, Key. Text without that frame is taken as a title alone.
    const QChar nul(0);
    const TRow rows[] = {
        {"width and title", nul + QStringLiteral("120") + nul + QStringLiteral("Key"), 120, "Key"},
        {"no number", nul + QStringLiteral("wide") + nul + QStringLiteral("Entry"), 75, "Entry"},
        {"a plain title", QStringLiteral("Reason"), 75, "Reason"},
        {"an empty title", nul + QStringLiteral("30") + nul, 30, ""},
    };
    QStringList stored;
    for (const TRow& r : rows) stored << r.Stored;
    // Reading replaces the sections from before, so the count is 4 and not 7.
    s.ReadSections(stored);
    ASSERT_EQ(s.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.Width(i), rows[i].Width) << rows[i].What;
        EXPECT_EQ(s.Get(i), rows[i].Title) << rows[i].What;
    }
    // Writing puts the width in even where the input had none: the plain "Reason" comes back
    // framed with the default 75.
    const QStringList written = s.WriteSections();
    EXPECT_EQ(written[0], rows[0].Stored);
    EXPECT_EQ(written[2], nul + QStringLiteral("75") + nul + QStringLiteral("Reason"));
}

TEST(AdvOutLookHeader, SectionGeometry) {
    THeaderFixture f;
    struct TRow {
        int X;
        int Section;
    };
    // A section owns its right boundary but not its left one: 100 still belongs to section 0 and
    // 101 is the first x of section 1. Zero and negative x give -1, while an x far beyond the end
    // falls to the last section.
    for (const TRow& r :
         {TRow{0, -1}, TRow{-5, -1}, TRow{1, 0}, TRow{100, 0}, TRow{101, 1}, TRow{250, 2}, TRow{5000, 2}})
        EXPECT_EQ(f.Header.XYToSection(r.X, 0), r.Section) << "X " << r.X;
    // The rectangle starts at 100, although the hit test above gives x 100 to section 0.
    EXPECT_EQ(f.Header.GetSectionRect(1), QRect(100, 0, 100, 25));
}

TEST(AdvOutLookHeader, ClicksSortExceptNearAnEdge) {
    THeaderFixture f;
    f.Click(150);  // the middle of section 1
    EXPECT_EQ(f.Clicks, (std::vector<int>{1}));
    EXPECT_EQ(f.List.Sort.Column(), 1);
    EXPECT_EQ(f.List.Sort.Direction(), sdAscending);
    f.Click(150);
    EXPECT_EQ(f.List.Sort.Direction(), sdDescending) << "the sort column again flips the direction";
    f.Click(50);
    EXPECT_EQ(f.List.Sort.Column(), 0);
    EXPECT_EQ(f.List.Sort.Direction(), sdDescending) << "another column keeps the direction";
    // Within 8 pixels of an edge: the click is reported, the sort stays.
    for (int x : {105, 195, 207}) {
        // The sort column is 0 at this point, while 105 and 195 lie in section 1 and 207 in
        // section 2. A click that did sort would therefore show as a changed column.
        f.Clicks.clear();
        f.Click(x);
        EXPECT_EQ(f.Clicks.size(), 1u) << x;
        EXPECT_EQ(f.List.Sort.Column(), 0) << x;
    }
    f.List.Sort.Enabled = false;
    f.Click(150);
    EXPECT_EQ(f.List.Sort.Column(), 0) << "sorting switched off";
}

TEST(AdvOutLookHeader, ABoundaryDragResizesAndFiresNoClick) {
    THeaderFixture f;
    // 102 already lies in section 1, but two pixels from the boundary it grips the right edge of
    // section 0.
    QTest::mouseMove(&f.Header, QPoint(102, 12));
    EXPECT_TRUE(f.Header.SizingCursorShown());
    QTest::mousePress(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(102, 12));
    QTest::mouseMove(&f.Header, QPoint(140, 12));
    QTest::mouseRelease(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(140, 12));
    EXPECT_TRUE(f.Clicks.empty());
    // The width grows by the distance the mouse travelled, not to its position: 100 + (140 - 102)
    // = 138.
    EXPECT_EQ(f.Header.Sections().Width(0), 138);
    ASSERT_EQ(f.Sized.size(), 1u);
    EXPECT_EQ(f.Sized[0], std::make_pair(0, 138));
    // -1 is the state before any sort, so neither the press nor the release touched the sort
    // settings.
    EXPECT_EQ(f.List.Sort.Column(), -1);
    // Dragged to the far left, the section keeps no negative width.
    QTest::mouseMove(&f.Header, QPoint(140, 12));
    // The boundary now stands at 138, so 140 grips it again. Moving to -50 is a change of -190,
    // which would give 138 - 190 = -52; the width stops at 0.
    QTest::mousePress(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(140, 12));
    QTest::mouseMove(&f.Header, QPoint(-50, 12));
    QTest::mouseRelease(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(-50, 12));
    EXPECT_EQ(f.Header.Sections().Width(0), 0);
    // The next plain click counts again.
    QTest::mouseMove(&f.Header, QPoint(60, 12));
    // Section 0 has no width left and section 1 spans 0 to 100, which puts 60 well away from both
    // edges.
    EXPECT_FALSE(f.Header.SizingCursorShown());
    f.Click(60);
    // Clicks has not been cleared since the start, so a count of 1 also proves that the second
    // drag reported none.
    EXPECT_EQ(f.Clicks.size(), 1u);
}

TEST(AdvOutLookHeader, DoubleClickOnABoundaryFitsTheColumn) {
    THeaderFixture f;
    // One pixel left of the boundary at 200, which sizes section 1. The move comes first so that
    // the header has seen the mouse at the boundary.
    QTest::mouseMove(&f.Header, QPoint(199, 12));
    QTest::mouseDClick(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(199, 12));
    // The width comes from the owner's GetMaxWidthOfColumn: 150 + 1.
    EXPECT_EQ(f.Header.Sections().Width(1), 151);
    ASSERT_FALSE(f.Sized.empty());
    EXPECT_EQ(f.Sized[0], std::make_pair(1, 151));
    ASSERT_EQ(f.DblClicks.size(), 1u);
    // An empty list: no width changes, the double click still reports.
    THeaderFixture e;
    e.List.Rows = 0;
    QTest::mouseMove(&e.Header, QPoint(199, 12));
    QTest::mouseDClick(&e.Header, Qt::LeftButton, Qt::NoModifier, QPoint(199, 12));
    EXPECT_EQ(e.Header.Sections().Width(1), 100);
    EXPECT_TRUE(e.Sized.empty());
    EXPECT_EQ(e.DblClicks.size(), 1u);
}

TEST(AdvOutLookHeader, ScrolledClicksNameTheColumnUnderTheMouse) {
    THeaderFixture f;
    f.List.Scroll = 120;  // x 50 on screen is x 170 of the sections: section 1
    f.Click(50);
    f.Click(50, Qt::RightButton);
    QTest::mouseMove(&f.Header, QPoint(50, 12));
    QTest::mouseDClick(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
    // The double click may add further entries, so just the first one is compared.
    ASSERT_FALSE(f.Clicks.empty());
    EXPECT_EQ(f.Clicks[0], 1);
    EXPECT_EQ(f.RightClicks, (std::vector<int>{1}));
    EXPECT_EQ(f.DblClicks, (std::vector<int>{1}));
    EXPECT_EQ(f.Header.MouseOverSec(), 1) << "the hint follows the scrolled position too";
    EXPECT_EQ(f.Header.SectionHint(), QString());  // columns show no hint by default
    // HeaderHint is still empty here, and the fake list returns true from HeaderAutoHint, so the
    // caption steps in.
    f.List.Columns.Items(1)->HeaderShowHint = true;
    EXPECT_EQ(f.Header.SectionHint(), QStringLiteral("Entry")) << "the caption for an automatic hint";
    f.List.Columns.Items(1)->HeaderHint = QStringLiteral("Registry value");
    EXPECT_EQ(f.Header.SectionHint(), QStringLiteral("Registry value"));
}

TEST(AdvOutLookHeader, ASectionDraggedOntoAnother) {
    THeaderFixture f;
    // 250 is 50 pixels from the boundary at 200, so the press starts a section drag and not a
    // resize.
    QTest::mousePress(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(250, 12));
    // The first move stays inside section 2; the second carries it over section 0, the place of
    // the drop.
    QTest::mouseMove(&f.Header, QPoint(240, 12), -1);
    QTest::mouseMove(&f.Header, QPoint(50, 12), -1);
    EXPECT_TRUE(f.Header.Dragging());
    QTest::mouseRelease(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
    EXPECT_FALSE(f.Header.Dragging());
    EXPECT_EQ(f.List.Moves, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(f.List.Sort.Column(), -1) << "a drop does not sort";
    f.Header.SetSectionDragDrop(false);
    QTest::mousePress(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(250, 12));
    QTest::mouseMove(&f.Header, QPoint(50, 12), -1);
    EXPECT_FALSE(f.Header.Dragging());
    QTest::mouseRelease(&f.Header, Qt::LeftButton, Qt::NoModifier, QPoint(50, 12));
    // The count still includes the move from the first drag, so 1 means that nothing was added.
    EXPECT_EQ(f.List.Moves.size(), 1u);
}

TEST(AdvOutLookHeader, GreyedWhileSorting) {
    THeaderFixture f;
    // Column 0 gets a colour of its own to show that enabling brings back each column's former
    // colour and not one common default.
    f.List.Columns.Items(0)->HeaderFontRef().SetColor(0x123456);
    f.Header.SetHeaderEnabled(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.List.Columns.Items(i)->HeaderFont().Color(), clInactiveCaption);
    f.Header.SetHeaderEnabled(true);
    EXPECT_EQ(f.List.Columns.Items(0)->HeaderFont().Color(), 0x123456);
    EXPECT_EQ(f.List.Columns.Items(1)->HeaderFont().Color(), clWindowText);
}

TEST(AdvOutLookHeader, PaintsColumnLinesAndTheSortTriangle) {
    THeaderFixture f;
    // The sort is set directly on the owner, so it has to be in place before the header is
    // grabbed.
    f.List.Sort.SetColumn(0);
    f.List.Sort.SetDirection(sdDescending);
    const QImage image = f.Header.grab().toImage();
    const QRgb line = qRgb(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(image.pixel(0, 12), line) << "the frame";
    // Inside the frame, section 0 runs from 1 to 101: its line at 101 - 2.
    EXPECT_EQ(image.pixel(99, 12), line);
    // The same rule for section 1, which ends at 201: 201 - 2 = 199.
    EXPECT_EQ(image.pixel(199, 12), line);
    EXPECT_NE(image.pixel(150, 12), line);
    // The descending triangle around (right - 10, middle): its white right edge.
    const int x = 101 - 10, y = 25 / 2;
    // Both samples are upper corners of the triangle: with x 91 and y 12 they are (95, 8) in white
    // and (87, 8) in grey.
    EXPECT_EQ(image.pixel(x + 4, y - 4), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(x - 4, y - 4), qRgb(0x80, 0x80, 0x80));
    EXPECT_FALSE(SaveScreenshot(f.Header, QStringLiteral("results_header")).isEmpty());
}

}  // namespace
