// What the grouped list paints, probed at computed points of grab(), with the
// screenshot of a list with ticks, counts, focus and selection; hints and markup.
#include <QHelpEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "components/hint_service.h"
#include "grouped_list_control_fixture.h"
#include "support/windows/screenshot.h"

namespace {

// ---- Painting

TEST_F(GroupedListControlTest, GroupRowLinesAndTheSeparatorBetweenGroups) {
    // A group row is 34 pixels high, so y = 33 is its last pixel row. The bottom line fills the
    // last two, 32 and 33.
    EXPECT_EQ(Grab().pixelColor(200, 33).rgb(), Bgr(0xE0A47B).rgb()) << "first group's bottom line";
    List->verticalScrollBar()->setValue(100);
    const QImage Image = Grab();
    // Group 2 starts at 250, 150 pixels down the view: its bottom line and the separator above it.
    EXPECT_EQ(Image.pixelColor(200, 150 + 32).rgb(), Bgr(0xE0A47B).rgb()) << "bottom line, first pixel row";
    EXPECT_EQ(Image.pixelColor(200, 150 + 33).rgb(), Bgr(0xE0A47B).rgb()) << "bottom line, second pixel row";
    EXPECT_EQ(Image.pixelColor(200, 150).rgb(), Bgr(0xF9F0EA).rgb()) << "separator from the rows above";
    EXPECT_EQ(Image.pixelColor(200, 150 + 10).rgb(), Bgr(clWhite).rgb()) << "no group colour";
    // 149 in the view is 249 in the content, the last pixel row of Program 12.
    EXPECT_EQ(Image.pixelColor(200, 149).rgb(), Bgr(clBtnFace).rgb()) << "the last item row's bottom line";
}

TEST_F(GroupedListControlTest, SelectedRowsAreFilledStrongWhenFocusedPaleOtherwise) {
    List->ClearSelection();
    List->AddToSelection(Row(Programs, 3), false);
    // The middle of Program 4: 34 + 3 * 18 + 9 = 97. x = 370 lies past the 350 pixels of the
    // columns, so no cell text can cover the fill.
    const int Y = 34 + 3 * kRowHeight + kRowHeight / 2;
    EXPECT_EQ(Grab().pixelColor(370, Y).rgb(), Bgr(0xD77800).rgb());
    EXPECT_EQ(Grab().pixelColor(370, Y + kRowHeight).rgb(), Bgr(clWhite).rgb())
        << "the next row is not selected";
    // With this setting and without the focus, the row is still filled, but in the pale colour.
    // Both conditions are set before the second probe.
    List->SetHideSelection(true);
    List->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(List->hasFocus());
    EXPECT_EQ(Grab().pixelColor(370, Y).rgb(), Bgr(0xF6E9E0).rgb());
}

struct TTickPaintCase {
    const char* Label;
    int Ticked;  // rows of Programs ticked
    QColor Expected;
};

TEST_F(GroupedListControlTest, GroupTickBoxesShowTheirThreeStates) {
    const std::vector<TTickPaintCase> Cases = {
        {"none ticked: empty box", 0, Qt::white},
        {"all ticked: dark tick", 12, QColor(0x21, 0x21, 0x21)},
        {"some ticked: greyed tick", 4, QColor(0x8C, 0x8C, 0x8C)},
    };
    for (const TTickPaintCase& C : Cases) {
        // The cases share one list. Unticking the group takes the ticks off its rows; without
        // that, the 12 ticks of the second case would still stand in the third, which needs 4.
        List->CheckItem(GroupRow(Programs), false);
        for (int i = 0; i < C.Ticked; ++i) List->CheckItem(Row(Programs, i), true);
        // The tick box is drawn at (0, offset - 1); a pixel of the tick lies at (8, 6) inside it.
        const QImage Image = Grab();
        // The same pixel tells the three looks apart: it stays white in an empty box and takes the
        // dark or the grey of the tick otherwise.
        EXPECT_EQ(Image.pixelColor(8, Offset() - 1 + 6).rgb(), C.Expected.rgb()) << C.Label;
        // The group's state follows from its rows: 0 for none ticked, 1 for all 12 and 2 for some
        // of them, here 4.
        EXPECT_EQ(GroupRow(Programs)->iCheckState, C.Ticked == 0 ? 0 : C.Ticked == 12 ? 1 : 2) << C.Label;
    }
}

TEST_F(GroupedListControlTest, AnEmptyListPaintsItsBackgroundAndTheEmptyText) {
    List->Clear();
    Owner.Empty = QStringLiteral("Nothing was found");
    const QImage Image = Grab();
    // Counts pixels that are not white, split by height: those with y from 10 to 39, where the
    // text belongs, and those outside.
    int Inked = 0, Elsewhere = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y).rgb() != Bgr(clWhite).rgb()) ++(y >= 10 && y < 40 ? Inked : Elsewhere);
    EXPECT_GT(Inked, 20);
    // Not one stray pixel, so no row, line or focus frame is left over from the cleared list.
    EXPECT_EQ(Elsewhere, 0);
}

TEST_F(GroupedListControlTest, APaintCostsTheRowsShownNotTheRowsAbove) {
    for (int g = 0; g < 200; ++g)
        Group(QStringLiteral("More %1").arg(g), QStringLiteral("Row"), QStringLiteral("1 KB"));
    // Halfway down, so that many rows lie above the view. If painting walked and drew those too,
    // RowsDrawn() would go far beyond the limit.
    List->verticalScrollBar()->setValue(List->verticalScrollBar()->maximum() / 2);
    Grab();
    // Whole rows that fit, with 3 to spare for rows cut off at the edges: a 200-pixel view gives
    // 200 / 18 + 3 = 14. Group rows are taller than item rows, so they only lower the number.
    const int Shown = List->ClientHeight() / kRowHeight + 3;
    EXPECT_GT(List->RowsDrawn(), 0);
    EXPECT_LE(List->RowsDrawn(), Shown);
    // The view can begin in the middle of a group, so the first thing drawn is either a group row
    // or an item row.
    EXPECT_TRUE(List->FirstDrawnGroup() || List->FirstDrawnChild());
    EXPECT_EQ(Owner.LastUpdWindow, QRect(0, 0, List->ClientWidth(), List->ClientHeight()));
}

TEST_F(GroupedListControlTest, ScreenshotOfTicksCountsFocusAndSelection) {
    for (int i = 0; i < 3; ++i) List->CheckItem(Row(Programs, i), true);
    List->resize(420, 320);
    // The content shrinks to 284 pixels and fits the view of 320, so nothing is scrolled and the
    // rows stay at their content positions.
    List->CollapseItem(GroupRow(Drivers));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, ClientPointIn(Row(Programs, 4), 200));
    EXPECT_EQ(Name(List->FocusedItem()), "Program 5");
    EXPECT_TRUE(List->IsItemSelected(Row(Programs, 4)));
    // Ticked rows come before the total; a group with none ticked shows the total alone.
    EXPECT_EQ(List->CountText(GroupRow(Programs).Get()), QStringLiteral("3 / 12"));
    EXPECT_EQ(List->CountText(GroupRow(Drivers).Get()), QStringLiteral("12"));
    // The count sits at the right edge of the group row, bottom-aligned.
    const QImage Image = Grab();
    int CountInk = 0;
    // Searches a strip near the right edge, above the group's bottom line. Nothing else is drawn
    // there, so pixels that are not white belong to the count.
    for (int x = List->ClientWidth() - 60; x < List->ClientWidth() - 7; ++x)
        for (int y = 10; y < 34 - 7; ++y)
            if (Image.pixelColor(x, y).rgb() != Bgr(clWhite).rgb()) ++CountInk;
    EXPECT_GT(CountInk, 10);
    // The focused row's dotted frame: along its top every other pixel inverts the selection colour.
    const int FocusTop = List->GetDisplayRect(Row(Programs, 4)).top() - List->VertPos();
    // The inverse flips all 24 colour bits: 0xD77800 becomes 0x2887FF.
    const QRgb Fill = Bgr(0xD77800).rgb(), Inverted = Bgr(0xD77800 ^ 0xFFFFFF).rgb();
    const QRgb A = Image.pixelColor(200, FocusTop).rgb(), B = Image.pixelColor(201, FocusTop).rgb();
    // Two neighbours must differ, one filled and one inverted. Which of them is the dot depends on
    // where the pattern starts, so both orders pass.
    EXPECT_TRUE((A == Fill && B == Inverted) || (A == Inverted && B == Fill));
    EXPECT_EQ(Image.pixelColor(200, FocusTop + 1).rgb(), Fill) << "inside the frame";
    EXPECT_FALSE(SaveScreenshot(*List, QStringLiteral("grouped_list")).isEmpty());
}

// ---- Hints and markup

class TRecordingHints : public IHintService {
public:
    QString Text;
    int Shown = 0;
    // Keeps only the text and the number of calls. The text shows what reached the service, the
    // number whether a second event asked again.
    void ShowHint(QWidget*, const QPoint&, const QString& T, const QRect&, int) override {
        Text = T;
        ++Shown;
    }
    void CancelHint() override {}
};

TEST_F(GroupedListControlTest, HintsComeFromTheOwnerAsPlainText) {
    TRecordingHints Hints;
    // The service is given a pointer to a local object, so it must be set back before this test
    // ends. The checks in between are EXPECTs, which do not return early and skip that.
    SetHintService(&Hints);
    List->OnGetHint = [](TOutlookGroupedListControl*, POGLItem Item, QString& Text, QPoint&) {
        Text = QStringLiteral("<b>") + CaptionOfRow(Item) + QStringLiteral("</b>");
    };
    const QPoint P = ClientPointIn(Row(Programs, 1), 100);
    QHelpEvent Help(QEvent::ToolTip, P, Viewport()->mapToGlobal(P));
    QApplication::sendEvent(Viewport(), &Help);
    // The list hands the markup on as it came from the owner; turning it into something that shows
    // as plain text is left to the hint's display.
    EXPECT_EQ(Hints.Text, QStringLiteral("<b>Program 2</b>"));
    // Five pixels to the right is still the same row, so the hint must not be shown a second time.
    QHelpEvent Again(QEvent::ToolTip, P + QPoint(5, 0), Viewport()->mapToGlobal(P));
    QApplication::sendEvent(Viewport(), &Again);
    EXPECT_EQ(Hints.Shown, 1) << "within the same row the hint stays";
    SetHintService(nullptr);

    // The tool tip is handed the hint escaped, so that it shows the marks instead of reading them.
    const QString Shown = PlainHintText(QStringLiteral("<b>x</b> & y"));
    EXPECT_FALSE(Shown.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(Shown.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
}

TEST(HTMLEngine, PicturesOnlyFromTheListOrTheContainerAndNoFiles) {
    QImage Tall(10, 40, QImage::Format_ARGB32);
    Tall.fill(Qt::red);
    const std::vector<QImage> Images{Tall};
    QStringList Asked;
    THTMLPictures Pictures;
    // Only the address is stored, so Images has to outlive the calls that use Pictures.
    Pictures.ImageList = &Images;
    // Notes the name it was asked for and returns a null image, which stands for a picture that
    // cannot be found.
    Pictures.Container = [&](const QString& Name) {
        Asked << Name;
        return QImage();
    };
    const QFont Font = TestFont();
    const int Line = HTMLMeasure(QStringLiteral("<b>x</b>"), Font, 200).height();
    // idx:0 takes the first picture of the list. It is 40 pixels high, so the measured text must
    // be at least as high.
    EXPECT_GE(HTMLMeasure(QStringLiteral("x<img src=\"idx:0\">"), Font, 200, Pictures).height(), 40);
    HTMLMeasure(QStringLiteral("x<img src=\"file:///etc/hostname\">"), Font, 200, Pictures);
    EXPECT_GT(Line, 0);
    // Exactly one name was asked for: the idx picture came from the list without asking the
    // container, and the file name went to the container unchanged.
    EXPECT_EQ(Asked, QStringList{QStringLiteral("file:///etc/hostname")});
    EXPECT_EQ(HTMLAnchorAt(QStringLiteral("<a href=\"go\">link text</a>"), Font, 200, QPoint(3, 3)),
              QStringLiteral("go"));
    QImage Canvas(200, 40, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    QPainter P(&Canvas);
    P.setFont(Font);
    P.setPen(Qt::black);
    EXPECT_GT(HTMLDrawText(P, QStringLiteral("<b>Bold</b> text"), QRect(0, 0, 200, 40)).width(), 10);
}

// The lowest and highest rows with ink of a caption, from 2 pixels below the
// group row's top (the focus frame's top line) to the caption's bottom.
struct TInk {
    // -1 means that no ink was found, and the tests check for it before they use the numbers.
    int Top = -1, Bottom = -1, Right = -1;
};
TInk CaptionInk(const QImage& Image, int RowTop, int FromX, int ToX) {
    TInk Ink;
    for (int y = RowTop + 2; y < RowTop + 27; ++y)
        for (int x = FromX; x < ToX; ++x)
            if (Image.pixelColor(x, y).rgb() != Bgr(clWhite).rgb()) {
                // Pixel rows are scanned downwards, so the first hit fixes Top and the latest one
                // is Bottom. Right needs a maximum, because each row starts again from the left.
                if (Ink.Top < 0) Ink.Top = y;
                Ink.Bottom = y;
                Ink.Right = std::max(Ink.Right, x);
            }
    return Ink;
}

TEST_F(GroupedListControlTest, MarkedUpCaptionsAreDrawnBottomAlignedLikePlainOnes) {
    QTemporaryDir Dir;
    QImage Tall(10, 80, QImage::Format_ARGB32);
    Tall.fill(Qt::red);
    const QString Path = Dir.filePath(QStringLiteral("tall.png"));
    // The picture must really exist. If saving failed, the caption would show no picture merely
    // because there was no file.
    ASSERT_TRUE(Tall.save(Path));
    const QString Markup = QStringLiteral("<b>Bold</b> caption");
    Programs->SetCaption(Markup + QStringLiteral("<img src=\"") + Path + QStringLiteral("\">"));
    Drivers->SetCaption(QStringLiteral("Plain caption"));
    // With Programs collapsed, Drivers moves up to y = 34, so both captions are in view and can be
    // scanned with the same offsets.
    List->CollapseItem(GroupRow(Programs));
    const QImage Image = Grab();
    const TInk Marked = CaptionInk(Image, 0, 22, 300);
    const TInk Plain = CaptionInk(Image, 34, 22, 300);
    ASSERT_GT(Marked.Top, 0);
    ASSERT_GT(Plain.Top, 0);
    EXPECT_GT(Marked.Top, 10) << "the text sits at the bottom of the caption rectangle";
    // The second row starts 34 pixels lower, so 34 is taken off to compare both captions from the
    // top of their own rows.
    EXPECT_NEAR(Marked.Bottom, Plain.Bottom - 34, 1) << "on the line a plain caption sits on";
    // The picture named by a file is neither loaded nor drawn as a broken picture.
    const int TextWidth = HTMLMeasure(Markup, List->GroupFont().Font(), 300).width();
    // The caption starts at x = 22. Ink beyond the width of its text would be the picture or a
    // placeholder for it.
    EXPECT_LE(Marked.Right, 22 + TextWidth + 1);
    // An 80-pixel picture would raise the height if it were loaded, so equal heights show that it
    // does not count in the measuring either.
    EXPECT_EQ(HTMLMeasure(Markup + QStringLiteral("<img src=\"") + Path + QStringLiteral("\">"),
                          List->GroupFont().Font(), 300)
                  .height(),
              HTMLMeasure(Markup, List->GroupFont().Font(), 300).height());
}
}  // namespace
