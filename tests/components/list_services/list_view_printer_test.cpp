// Printing a results list: the mapping of the logical page, cells and their
// line breaking, the two layouts, pages with headings, page numbers and the
// date, on a canvas that records what is drawn; then a PDF through QPdfWriter
// and QPrinter, and the first page rendered to print_page1.png.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <functional>
#include <set>

#include "components/list_view_printer.h"
#include "platform/clock.h"
#include "results_list_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// Device dots: every character 10 wide, every line 100 high.
class TRecordingCanvas : public TPrintCanvas {
public:
    struct TOp {
        char Kind = 'T';  // 'T' text, 'L' line, 'P' new page
        int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        QString Text;
        TColor Color = clBlack;
        int Width = 0;
    };
    int Width = 5200, Height = 7200, OffsetX = 100, OffsetY = 100, Dpi = 144;
    int LineHeight = 100;
    // A job that runs to more pages than this is stopped by an exception (0: no limit).
    int MaxPages = 0;
    bool Started = false, Ended = false, RefuseStart = false;
    std::vector<TOp> Ops;
    QPoint At;

    int PhysicalWidth() const override { return Width; }
    int PhysicalHeight() const override { return Height; }
    int PhysicalOffsetX() const override { return OffsetX; }
    int PhysicalOffsetY() const override { return OffsetY; }
    int DpiY() const override { return Dpi; }
    bool BeginDoc() override { return Started = !RefuseStart; }
    void NewPage() override {
        if (MaxPages > 0 && Pages() >= MaxPages) throw std::runtime_error("the job does not end");
        TOp op;
        op.Kind = 'P';
        Ops.push_back(op);
    }
    void EndDoc() override { Ended = true; }
    void TextOut(int X, int Y, const QString& Text) override {
        Ops.push_back({'T', X, Y, 0, 0, Text, Font.Color, Font.Size});
    }
    void MoveTo(int X, int Y) override { At = QPoint(X, Y); }
    void LineTo(int X, int Y) override {
        Ops.push_back({'L', At.x(), At.y(), X, Y, QString(), Pen.Color, Pen.Width});
        At = QPoint(X, Y);
    }
    int TextWidth(const QString& Text) override { return 10 * int(Text.size()); }
    int TextHeight(const QString&) override { return LineHeight; }

    // Texts of one page (from 0), in drawing order.
    std::vector<TOp> Texts(int Page) const {
        std::vector<TOp> out;
        int page = 0;
        for (const TOp& op : Ops) {
            if (op.Kind == 'P')
                ++page;
            else if (op.Kind == 'T' && page == Page)
                out.push_back(op);
        }
        return out;
    }
    int Pages() const {
        int pages = 1;
        for (const TOp& op : Ops) pages += op.Kind == 'P';
        return pages;
    }
};

class PrinterTest : public ResultsListTest {
public:
    TRecordingCanvas Canvas;

    void Columns(int DataColumns) {
        AddColumn(QStringLiteral("Group"), 50);
        for (int c = 0; c < DataColumns; ++c) AddColumn(QStringLiteral("H%1").arg(c + 1), 100);
    }
    // A group of Count rows with Cells(row, column) in each of the list's data columns.
    void Rows(const QString& Caption, int Count, const std::function<QString(int, int)>& Cells) {
        TOutlookGroup* G = L->AddGroup(Caption);
        for (int i = 0; i < Count; ++i) {
            POGLItem Item;
            TFastStringList* S = L->AddItem(G, Item);
            for (int c = 0; c + 1 < L->Columns().Count(); ++c) S->Add(Cells(i, c));
        }
    }
    // The texts of a page whose left edge lies at logical X (device X + 10 from the cell).
    static QStringList TextsAt(const std::vector<TRecordingCanvas::TOp>& Ops, int DeviceX) {
        QStringList out;
        for (const auto& op : Ops)
            if (op.X1 == DeviceX) out << op.Text;
        return out;
    }
};

TEST_F(PrinterTest, TheLogicalPageMapsOntoThePrintableArea) {
    Canvas.Width = 10200;
    Canvas.Height = 14200;
    TCanvasRemapper r(5000, 7000, &Canvas);
    r.TextOut(500, 300, QStringLiteral("x"));
    ASSERT_EQ(Canvas.Ops.size(), 1u);
    EXPECT_EQ(Canvas.Ops[0].X1, 1100);
    EXPECT_EQ(Canvas.Ops[0].Y1, 700);
    EXPECT_EQ(r.TextWidth(QStringLiteral("abc")), 15);
    EXPECT_EQ(r.TextHeight(QStringLiteral("X")), 50);
    // Halves round to even: with a multiplier of one half, 5 maps to 2 and 7 to 4.
    TRecordingCanvas half;
    half.Width = 2700;
    half.Height = 3700;
    TCanvasRemapper h(5000, 7000, &half);
    h.TextOut(5, 7, QStringLiteral("x"));
    EXPECT_EQ(half.Ops[0].X1, 102);
    EXPECT_EQ(half.Ops[0].Y1, 104);
}

TEST_F(PrinterTest, SquareDrawsTheChosenSides) {
    struct TSideCase {
        int Borders;
        std::vector<std::array<int, 4>> Lines;  // logical = device - 100 here
    } cases[] = {
        {1, {{0, 0, 10, 0}}},
        {2, {{10, 0, 10, 20}}},
        {4, {{10, 20, 0, 20}}},
        {8, {{0, 20, 0, 0}}},
        {5, {{0, 0, 10, 0}, {10, 20, 0, 20}}},
        {16, {}},
        {-1, {}},
    };
    for (const TSideCase& c : cases) {
        SCOPED_TRACE(c.Borders);
        Canvas.Ops.clear();
        TCanvasRemapper r(5000, 7000, &Canvas);
        r.Square(QRect(0, 0, 10, 20), c.Borders);
        ASSERT_EQ(Canvas.Ops.size(), c.Lines.size());
        for (std::size_t i = 0; i < c.Lines.size(); ++i) {
            EXPECT_EQ(Canvas.Ops[i].X1 - 100, c.Lines[i][0]);
            EXPECT_EQ(Canvas.Ops[i].Y1 - 100, c.Lines[i][1]);
            EXPECT_EQ(Canvas.Ops[i].X2 - 100, c.Lines[i][2]);
            EXPECT_EQ(Canvas.Ops[i].Y2 - 100, c.Lines[i][3]);
        }
    }
}

TEST_F(PrinterTest, ACellBreaksItsTextAndTakesAtLeastOneCharacterPerLine) {
    struct TCellCase {
        const char* Label;
        int Width, MaxRows;
        QStringList Lines;
    } cases[] = {
        {"fits", 80, 5, {"abcdefg"}},
        {"three lines", 35, 5, {"abc", "def", "g"}},
        {"only two drawn", 35, 2, {"abc", "def"}},
        {"narrower than a character", 5, 9, {"a", "b", "c", "d", "e", "f", "g"}},
    };
    for (const TCellCase& c : cases) {
        SCOPED_TRACE(c.Label);
        Canvas.Ops.clear();
        TCanvasRemapper r(5000, 7000, &Canvas);
        r.CustomTextRect(c.Width, c.MaxRows, 15, 0, 0, QStringLiteral("abcdefg"));
        QStringList texts;
        int lines = 0;
        for (const auto& op : Canvas.Ops) {
            if (op.Kind == 'T') {
                EXPECT_EQ(op.X1, 110);
                EXPECT_EQ(op.Y1, 100 + 100 * int(texts.size()));
                texts << op.Text;
            }
            if (op.Kind == 'L' && op.X1 == op.X2) lines = std::abs(op.Y2 - op.Y1);
        }
        EXPECT_EQ(texts, c.Lines);
        EXPECT_EQ(lines, 100 * c.Lines.size());
    }
    // The buffer's breaking keeps 20 units free and also takes one character at least.
    TCanvasRemapper r(5000, 7000, &Canvas);
    TTableDataBuffer buffer(&r);
    EXPECT_EQ(buffer.BreakText(QStringLiteral("abcdef"), 55), (QStringList{"abc", "def"}));
    // The blank left over from a break still counts while the next line is measured.
    EXPECT_EQ(buffer.BreakText(QStringLiteral("ab cd"), 45), (QStringList{"ab", "c", "d"}));
    EXPECT_EQ(buffer.BreakText(QStringLiteral("ab cd"), 55), (QStringList{"ab", "cd"}));
    EXPECT_EQ(buffer.BreakText(QStringLiteral("abc"), 1), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(buffer.BreakText(QString(), 100).isEmpty());
}

TEST_F(PrinterTest, ClassicWidthsKeepNarrowColumnsAndShareWhatIsLeft) {
    Columns(2);
    // 3000 wide, more than the share of 2000; and "short".
    Rows(QStringLiteral("G"), 1,
         [](int, int c) { return c == 0 ? QString(300, u'w') : QStringLiteral("short"); });
    TCanvasRemapper r(5000, 7000, &Canvas);
    TTableDataBuffer buffer(&r);
    const TAdvOutlookListViewWrapper w(L.get());
    buffer.InitializeLayout(w, 4000);
    EXPECT_EQ(buffer.LayoutType(), dltClassic);
    // 2000 and 50 ("short"), then (4000 - 2050) / 2 = 975 more each.
    EXPECT_EQ(buffer.GetColumWidths(), (std::vector<int>{2975, 1025}));
}

TEST_F(PrinterTest, TwoColumnsPrintWithHeadingsOnEveryPageAndContinuedCells) {
    Columns(2);
    // 295 characters a line in a column 2980 wide: 700 take three lines.
    Rows(QStringLiteral("Startup"), 120, [](int i, int c) {
        if (c == 1) return QStringLiteral("v%1").arg(i);
        return i == 0 ? QString(700, u'x') : QStringLiteral("row %1").arg(i);
    });
    TAdvOutlookListViewPrinter printer(&Canvas);
    printer.SetDateFormat(QStringLiteral("DD.MM.YYYY"));
    ASSERT_TRUE(printer.Print(L.get(), QStringLiteral("Header"), QStringLiteral("Footer")));
    EXPECT_TRUE(Canvas.Started);
    EXPECT_TRUE(Canvas.Ended);
    // 60 lines a page: headings + group + 3 lines of the long cell + rows.
    ASSERT_EQ(Canvas.Pages(), 3);
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const auto texts = Canvas.Texts(page);
        // Device x of the first column's text: 100 + 500 + 10.
        const QStringList first = TextsAt(texts, 610);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first[0], QStringLiteral("H1"));
    }
    const auto page1 = Canvas.Texts(0);
    const QStringList first = TextsAt(page1, 610);
    EXPECT_EQ(first[1], QStringLiteral("Startup"));
    // The long cell goes on over three lines; the second column shows blanks there.
    EXPECT_TRUE(first[2].startsWith(u'x'));
    EXPECT_TRUE(first[3].startsWith(u'x'));
    EXPECT_TRUE(first[4].startsWith(u'x'));
    EXPECT_EQ(first[5], QStringLiteral("row 1"));
    int secondX = 0;
    for (const auto& op : page1)
        if (op.Text == QStringLiteral("H2")) secondX = op.X1;
    ASSERT_GT(secondX, 610);
    const QStringList second = TextsAt(page1, secondX);
    EXPECT_EQ(second[2], QStringLiteral("v0"));
    EXPECT_EQ(second[3], QStringLiteral(" "));
    EXPECT_EQ(second[4], QStringLiteral(" "));
}

TEST_F(PrinterTest, ACellContinuedOnTheNextPageOpensItUnderTheHeadingsWithATopLine) {
    Columns(2);
    // Headings, the group row and 57 rows take 59 lines; row 57 starts on the page's last line.
    // The columns are 2985 and 1015 wide: 296 characters a line.
    Rows(QStringLiteral("G"), 59, [](int i, int c) {
        if (c == 1) return QStringLiteral("v%1").arg(i);
        return i == 57 ? QString(700, u'x') : QStringLiteral("row %1").arg(i);
    });
    TAdvOutlookListViewPrinter printer(&Canvas);
    ASSERT_TRUE(printer.Print(L.get(), QString(), QString()));
    ASSERT_EQ(Canvas.Pages(), 2);
    const QStringList first = TextsAt(Canvas.Texts(0), 610);
    EXPECT_EQ(first.size(), 60);
    EXPECT_EQ(first.last(), QString(296, u'x'));
    const QStringList second = TextsAt(Canvas.Texts(1), 610);
    EXPECT_EQ(second, (QStringList{"H1", QString(296, u'x'), QString(108, u'x'), "row 58"}));
    // On the second page black top lines open the headings (device y 600), the rest of the
    // continued cell (700) and the next row (900); the line at 800 goes on inside the cell.
    std::set<int> blackTops;
    int page = 0;
    for (const auto& op : Canvas.Ops) {
        if (op.Kind == 'P') ++page;
        if (page == 1 && op.Kind == 'L' && op.Y1 == op.Y2 && op.X1 == 600 && op.X2 < 4600 &&
            op.Color == clBlack)
            blackTops.insert(op.Y1);
    }
    EXPECT_EQ(blackTops, (std::set<int>{600, 700, 900}));
}

TEST_F(PrinterTest, SevenColumnsPrintHeadingAndValuePairsWithoutAHeadingLine) {
    Columns(7);
    Rows(QStringLiteral("G"), 1, [](int, int c) { return QStringLiteral("val%1").arg(c + 1); });
    TAdvOutlookListViewPrinter printer(&Canvas);
    ASSERT_TRUE(printer.Print(L.get(), QString(), QString()));
    const auto texts = Canvas.Texts(0);
    const QStringList narrow = TextsAt(texts, 610);
    // The group row: its caption beside the first heading; then the item's seven pairs.
    // The header and footer start at the frame's left (device 600), not inside a cell.
    ASSERT_EQ(narrow.size(), 14);
    QStringList pairs;
    for (const auto& op : texts)
        if (op.X1 == 610 + 1200) pairs << op.Text;  // 0.3 x 4000 further right
    EXPECT_EQ(pairs.size(), 14);
    EXPECT_EQ(pairs[0], QStringLiteral("G"));
    EXPECT_EQ(pairs[7], QStringLiteral("val1"));
    EXPECT_EQ(pairs[13], QStringLiteral("val7"));
    // Pair lines after the first of an item are opened by a silver top line.
    int silverTops = 0, blackTops = 0;
    for (const auto& op : Canvas.Ops)
        if (op.Kind == 'L' && op.Y1 == op.Y2 && op.X1 == 600 && op.X2 == 600 + 1200)
            (op.Color == 0xC0C0C0 ? silverTops : blackTops)++;
    EXPECT_EQ(blackTops, 2);  // the group row and the item
    EXPECT_EQ(silverTops, 12);
}

TEST_F(PrinterTest, PageNumberAndDateAreGreyAtTheFramesRightEdge) {
    TVirtualClock clock(1000, QDateTime(QDate(2013, 5, 27), QTime(9, 30), Qt::UTC));
    SetPlatformClock(&clock);
    Columns(2);
    Group(QStringLiteral("G"), {QStringLiteral("a|b")});
    TAdvOutlookListViewPrinter printer(&Canvas);
    printer.SetDateFormat(QStringLiteral("DD.MM.YYYY"));
    EXPECT_EQ(printer.GetDateString(), QStringLiteral("27.05.2013"));
    ASSERT_TRUE(printer.Print(L.get(), QStringLiteral("Results"), QStringLiteral("Vexlo")));
    SetPlatformClock(&TestClock());
    std::map<QString, TRecordingCanvas::TOp> byText;
    for (const auto& op : Canvas.Texts(0)) byText.emplace(op.Text, op);
    // The frame runs from 500 to 4500 across and 300 to 6700 down; device dots are logical + 100.
    ASSERT_TRUE(byText.count(QStringLiteral("1")));
    EXPECT_EQ(byText[QStringLiteral("1")].X1, 4600 - 10);
    EXPECT_EQ(byText[QStringLiteral("1")].Y1, 400);
    EXPECT_EQ(byText[QStringLiteral("1")].Color, 0x808080);
    EXPECT_EQ(byText[QStringLiteral("Results")].X1, 600);
    EXPECT_EQ(byText[QStringLiteral("Results")].Color, 0x808080);
    ASSERT_TRUE(byText.count(QStringLiteral("27.05.2013")));
    EXPECT_EQ(byText[QStringLiteral("27.05.2013")].X1, 4600 - 100);
    EXPECT_EQ(byText[QStringLiteral("27.05.2013")].Y1, 6800 - 100);
    EXPECT_EQ(byText[QStringLiteral("27.05.2013")].Color, 0x808080);
    EXPECT_EQ(byText[QStringLiteral("Vexlo")].Y1, 6800 - 100);
    // The table itself is black, at size 8, with a pen of one point (144 dpi: 2 dots).
    EXPECT_EQ(byText[QStringLiteral("a")].Color, clBlack);
    EXPECT_EQ(byText[QStringLiteral("a")].Width, 8);
    for (const auto& op : Canvas.Ops) {
        if (op.Kind == 'L') {
            EXPECT_EQ(op.Width, 2);
        }
    }
}

TEST_F(PrinterTest, DateFormatsFallBack) {
    TAdvOutlookListViewPrinter printer(&Canvas);
    printer.SetDateFormat(QStringLiteral("dd 'unclosed"));
    // The test clock stands at 15 December 2026, 12:00.
    EXPECT_EQ(printer.GetDateString(), QStringLiteral("15.12.2026, 12:00"));
    printer.SetDateFormat(QString());
    EXPECT_EQ(printer.GetDateString(), QStringLiteral("12/15/2026 12:00:00 PM"));
}

TEST_F(PrinterTest, AListWithoutDataColumnsStartsNoJob) {
    AddColumn(QStringLiteral("Group"), 50);
    TAdvOutlookListViewPrinter printer(&Canvas);
    EXPECT_FALSE(printer.Print(L.get(), QString(), QString()));
    EXPECT_FALSE(Canvas.Started);
    EXPECT_TRUE(Canvas.Ops.empty());
    // A job that does not start draws nothing either.
    Columns(1);
    Canvas.RefuseStart = true;
    EXPECT_FALSE(printer.Print(L.get(), QString(), QString()));
    EXPECT_TRUE(Canvas.Ops.empty());
}

TEST_F(PrinterTest, AFullLastPageBeginsNoEmptyOne) {
    Columns(7);
    // The group row's 7 lines and 6 items of 7 lines: 49; then an item whose first value takes
    // 5 lines (277 characters a line in the wide column) fills the 60 lines of the page exactly.
    Rows(QStringLiteral("G"), 7,
         [](int i, int c) { return i == 6 && c == 0 ? QString(1200, u'v') : QStringLiteral("v"); });
    TAdvOutlookListViewPrinter printer(&Canvas);
    ASSERT_TRUE(printer.Print(L.get(), QString(), QString()));
    EXPECT_EQ(Canvas.Pages(), 1);
    int numbers = 0, lastY = 0;
    for (const auto& op : Canvas.Texts(0)) {
        numbers += op.Text == QStringLiteral("1");
        if (op.Text == QStringLiteral("H7")) lastY = std::max(lastY, op.Y1);
    }
    EXPECT_EQ(numbers, 1);
    // The last heading on the 60th line of the data area (device top 600, 100 a line).
    EXPECT_EQ(lastY, 600 + 59 * 100);
}

TEST_F(PrinterTest, APageThatHoldsNoMoreThanTheHeadingsStillPrintsTheRows) {
    struct TTallCase {
        const char* Label;
        int LineHeight;      // device dots; the data area is 6000 high
        int HeadingLength;   // characters of the first heading, 296 to a printed line
        bool HeadingsShown;  // the headings leave a line of the page for the rows
        int Pages;
    } cases[] = {
        {"a page of one line", 6000, 2, false, 3},
        {"headings as tall as the page", 2000, 700, false, 1},
        {"headings and one line of the rows", 3000, 2, true, 3},
    };
    for (const TTallCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TearDown();
        SetUp();
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QString(c.HeadingLength, u'h'), 100);
        AddColumn(QStringLiteral("H2"), 100);
        Group(QStringLiteral("G"), {QStringLiteral("first|1"), QStringLiteral("second|2")});
        TRecordingCanvas canvas;
        canvas.LineHeight = c.LineHeight;
        canvas.MaxPages = 50;
        TAdvOutlookListViewPrinter printer(&canvas);
        EXPECT_NO_THROW(printer.Print(L.get(), QStringLiteral("Header"), QStringLiteral("Footer")));
        EXPECT_TRUE(canvas.Ended);
        EXPECT_EQ(canvas.Pages(), c.Pages);
        // Every row's first cell is printed once, below the headings when they are shown.
        QStringList cells;
        for (int page = 0; page < canvas.Pages(); ++page) {
            const QStringList first = TextsAt(canvas.Texts(page), 610);
            ASSERT_FALSE(first.isEmpty()) << page;
            const bool heading = first[0].startsWith(u'h');
            EXPECT_EQ(heading, c.HeadingsShown) << page;
            for (const QString& text : first)
                if (!text.startsWith(u'h') && text != QStringLiteral(" ")) cells << text;
        }
        EXPECT_EQ(cells, (QStringList{"G", "first", "second"}));
    }
}

// Pages rendered into images, for looking at.
class TImageCanvas : public TPrintCanvas {
public:
    std::vector<QImage> Pages;
    std::unique_ptr<QPainter> Painter;
    QPoint At;
    int PhysicalWidth() const override { return 1240; }
    int PhysicalHeight() const override { return 1754; }
    int PhysicalOffsetX() const override { return 25; }
    int PhysicalOffsetY() const override { return 25; }
    int DpiY() const override { return 150; }
    bool BeginDoc() override {
        NewPage();
        return true;
    }
    void NewPage() override {
        Painter.reset();
        Pages.emplace_back(PhysicalWidth(), PhysicalHeight(), QImage::Format_RGB32);
        Pages.back().fill(Qt::white);
        Pages.back().setDotsPerMeterX(5906);
        Pages.back().setDotsPerMeterY(5906);
        Painter = std::make_unique<QPainter>(&Pages.back());
    }
    void EndDoc() override { Painter.reset(); }
    QFont F() const {
        QFont f = ResultsFont();
        f.setPointSize(Font.Size);
        return f;
    }
    void TextOut(int X, int Y, const QString& Text) override {
        Painter->setFont(F());
        Painter->setPen(QColor(Font.Color & 0xFF, (Font.Color >> 8) & 0xFF, (Font.Color >> 16) & 0xFF));
        Painter->drawText(QPoint(X, Y + QFontMetrics(F(), &Pages.back()).ascent()), Text);
    }
    void MoveTo(int X, int Y) override { At = QPoint(X, Y); }
    void LineTo(int X, int Y) override {
        Painter->setPen(
            QPen(QColor(Pen.Color & 0xFF, (Pen.Color >> 8) & 0xFF, (Pen.Color >> 16) & 0xFF), Pen.Width));
        Painter->drawLine(At, QPoint(X, Y));
        At = QPoint(X, Y);
    }
    int TextWidth(const QString& Text) override {
        return QFontMetrics(F(), &Pages.back()).horizontalAdvance(Text);
    }
    int TextHeight(const QString&) override { return QFontMetrics(F(), &Pages.back()).height(); }
};

TEST_F(PrinterTest, TheFirstPageRendersAsARuledTable) {
    RegistryColumns();
    Group(
        QStringLiteral("Obsolete software entries"),
        {QStringLiteral("HKCU\\Software\\Abacus|InstallDir|C:\\Program Files\\Abacus|Missing folder"),
         QStringLiteral("HKLM\\Software\\Xylo\\A very long key name that does not fit into its column at all|"
                        "Run|xylo.exe|Missing file")});
    Group(QStringLiteral("Empty keys"), {QStringLiteral("HKCU\\Software\\Empty|||Empty key")});
    TImageCanvas canvas;
    TAdvOutlookListViewPrinter printer(&canvas);
    printer.SetDateFormat(QStringLiteral("DD.MM.YYYY"));
    ASSERT_TRUE(printer.Print(L.get(), QStringLiteral("Registry findings"), QStringLiteral("Vexlo")));
    ASSERT_EQ(canvas.Pages.size(), 1u);
    const QImage& page = canvas.Pages[0];
    const QString dir = ScreenshotFolder();
    QDir().mkpath(dir);
    EXPECT_TRUE(page.save(dir + QStringLiteral("/print_page1.png"), "PNG"));
    // The data frame's left side: logical x 500 of 5000 across 1190 dots, from 25.
    const int left = 25 + int(std::lround(500 * 1190.0 / 5000));
    const int middle = 25 + int(std::lround(3000 * 1704.0 / 7000));
    EXPECT_EQ(page.pixelColor(left, middle), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(left + 40, middle + 200), QColor(Qt::white));
}

TEST_F(PrinterTest, PrintsToPdfThroughQtsPagedDevices) {
    Columns(2);
    for (int g = 0; g < 3; ++g) {
        QStringList rows;
        for (int i = 0; i < 40; ++i) rows << QStringLiteral("Entry %1.%2|value %2").arg(g).arg(i);
        Group(QStringLiteral("Group %1").arg(g), rows);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TDeviceCase {
        const char* Label;
        std::function<std::unique_ptr<QPagedPaintDevice>(const QString&)> Make;
    } cases[] = {
        {"QPdfWriter", [](const QString& f) { return std::make_unique<QPdfWriter>(f); }},
        {"QPrinter",
         [](const QString& f) {
             auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
             p->setOutputFormat(QPrinter::PdfFormat);
             p->setOutputFileName(f);
             return std::unique_ptr<QPagedPaintDevice>(std::move(p));
         }},
    };
    for (const TDeviceCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const QString file = dir.filePath(QString::fromLatin1(c.Label) + QStringLiteral(".pdf"));
        {
            auto device = c.Make(file);
            TPainterPrintCanvas canvas(device.get());
            EXPECT_GT(canvas.PhysicalWidth(), canvas.PhysicalOffsetX() * 2);
            TAdvOutlookListViewPrinter printer(&canvas);
            ASSERT_TRUE(printer.Print(L.get(), QStringLiteral("Software"), QStringLiteral("Vexlo")));
        }
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // 123 rows and the headings at 8 points: more than one page.
        EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
                  2)
            << bytes.size();
    }
}

}  // namespace
