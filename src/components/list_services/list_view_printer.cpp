/*
 * Prints a list to a paged device as a bordered table, with header, footer, date and page number
 * around it. Print opens and closes the job and PrintListView runs it: rows go from the list
 * wrapper into TTableDataBuffer, which breaks them into single text lines, and TDataTemplate draws
 * those lines until the page is full. Layout works on a logical page of 5000 by 7000 units, which
 * TCanvasRemapper scales to device pixels. The font size must be set before anything is measured,
 * since column widths, line breaks and page capacity all come from text sizes.
 */
#include "components/list_view_printer.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

#include "components/adv_outlook_list.h"
#include "platform/conversions.h"

namespace {

constexpr int kLogicalWidth = 5000;
constexpr int kLogicalHeight = 7000;
// Left, top, width and height: the right and bottom edges are left + width and top + height.
const QRect kFrameArea = QRect(500, 300, 4000, 6400);
const QRect kDataArea = QRect(500, 500, 4000, 6000);
// Must stay equal to the width of kDataArea, because the columns are laid out across it.
constexpr int kDataAreaWidth = 4000;
// Rows are broken into lines this many at a time, so a long list is not held in the buffer as a
// whole.
constexpr int kSliceRows = 50;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kGrey = 0x808080;

// To the nearest integer, halves to even.
int RoundEven(double Value) {
    return int(std::nearbyint(Value));
}

// A TColor keeps red in its lowest byte: 0x0000FF is pure red.
QColor QtColor(TColor Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// Text in lines for a column Width wide: characters are taken one by one and
// a line is closed as soon as it and the next character, measured and widened
// by Margin, would reach Width; every line holds at least one character.
QStringList BreakIntoLines(TCanvasRemapper& Canvas, const QString& Text, int Width, int Margin) {
    // An empty text gives no line at all, which is how a blank cell adds nothing to the height of
    // its row.
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        line += Text[i];
        if (i + 1 < Text.size() && Canvas.TextWidth(line + Text[i + 1]) + Margin >= Width) {
            lines << line;
            line.clear();
        }
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

}  // namespace

// ---- TPainterPrintCanvas

TPainterPrintCanvas::TPainterPrintCanvas(QPagedPaintDevice* Device) : FDevice(Device) {}

// Ends a job that was left open; after EndDoc the painter is inactive and nothing happens here.
TPainterPrintCanvas::~TPainterPrintCanvas() {
    if (FPainter && FPainter->isActive()) FPainter->end();
}

// The whole sheet in device pixels, margins included; the offsets below tell where the printable
// part of it starts.
int TPainterPrintCanvas::PhysicalWidth() const {
    return FDevice->pageLayout().fullRectPixels(FDevice->logicalDpiX()).width();
}
int TPainterPrintCanvas::PhysicalHeight() const {
    return FDevice->pageLayout().fullRectPixels(FDevice->logicalDpiY()).height();
}
int TPainterPrintCanvas::PhysicalOffsetX() const {
    return FDevice->pageLayout().paintRectPixels(FDevice->logicalDpiX()).left();
}
int TPainterPrintCanvas::PhysicalOffsetY() const {
    return FDevice->pageLayout().paintRectPixels(FDevice->logicalDpiY()).top();
}
int TPainterPrintCanvas::DpiY() const {
    return FDevice->logicalDpiY();
}

bool TPainterPrintCanvas::BeginDoc() {
    FPainter = std::make_unique<QPainter>();
    // After a failed begin the painter stays inactive, and TextOut and LineTo then draw nothing.
    if (!FPainter->begin(FDevice)) return false;
    // The painter starts at the printable area; positions here count from the paper's corner.
    FPainter->translate(-PhysicalOffsetX(), -PhysicalOffsetY());
    return true;
}

void TPainterPrintCanvas::NewPage() {
    FDevice->newPage();
}

void TPainterPrintCanvas::EndDoc() {
    if (FPainter && FPainter->isActive()) FPainter->end();
}

QFont TPainterPrintCanvas::MeasureFont() const {
    QFont font;
    font.setPointSize(Font.Size);
    return font;
}

const QFontMetrics& TPainterPrintCanvas::Metrics() {
    // The metrics are kept until the size changes, as breaking text measures it once per
    // character. MeasureFont sets nothing but the size, so the size is a sufficient key; another
    // font property used there would have to be compared here too.
    if (!FMetrics || FMetricsSize != Font.Size) {
        FMetrics.emplace(MeasureFont(), FDevice);
        FMetricsSize = Font.Size;
    }
    return *FMetrics;
}

void TPainterPrintCanvas::TextOut(int X, int Y, const QString& Text) {
    if (!FPainter || !FPainter->isActive()) return;
    FPainter->setFont(MeasureFont());
    FPainter->setPen(QtColor(Font.Color));
    // Callers give the top of the text while drawText wants its baseline, hence the ascent.
    FPainter->drawText(QPoint(X, Y + Metrics().ascent()), Text);
}

void TPainterPrintCanvas::MoveTo(int X, int Y) {
    FPosition = QPoint(X, Y);
}

void TPainterPrintCanvas::LineTo(int X, int Y) {
    if (FPainter && FPainter->isActive()) {
        FPainter->setPen(QPen(QtColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::SquareCap));
        FPainter->drawLine(FPosition, QPoint(X, Y));
    }
    // The next line starts where this one ended, so the position moves on even when nothing could
    // be drawn.
    FPosition = QPoint(X, Y);
}

int TPainterPrintCanvas::TextWidth(const QString& Text) {
    return Metrics().horizontalAdvance(Text);
}

int TPainterPrintCanvas::TextHeight(const QString&) {
    return Metrics().height();
}

// ---- TAdvOutlookListViewWrapper

int TAdvOutlookListViewWrapper::GetListViewWidth() const {
    // The list's first column is not printed: column c here is list column c + 1 and string c of a
    // row.
    return FListView ? FListView->Columns().Count() - 1 : 0;
}

int TAdvOutlookListViewWrapper::GetListViewHeight() const {
    // Row 0 stands for the headings, so the list's own rows run from 1 up to this value less one.
    return FListView ? FListView->GetItemCountWithGroups() + 1 : 1;
}

QString TAdvOutlookListViewWrapper::GetString(int aRow, int aCol) const {
    if (!FListView || aRow < 0 || aCol < 0) return {};
    if (aRow == 0) {
        if (aCol + 1 >= FListView->Columns().Count()) return {};
        return FListView->Columns().Items(aCol + 1)->Caption();
    }
    const POGLItem row = FListView->GetItem(aRow);
    // A row without data, or with fewer strings than there are columns, reads as empty cells.
    if (!row || !row->Data.data || aCol >= row->Data.data->Count()) return {};
    return row->Data.data->Strings(aCol);
}

void TAdvOutlookListViewWrapper::GetRow(int aRowIndex, QStringList& aRow) const {
    for (int c = 0; c < GetListViewWidth(); ++c) aRow.append(GetString(aRowIndex, c));
}

// ---- TCanvasRemapper

TCanvasRemapper::TCanvasRemapper(int aLogicalWidth, int aLogicalHeight, TPrintCanvas* aCanvasToMap)
    : FCanvas(aCanvasToMap) {
    // The right and bottom margins are taken equal to the left and top ones.
    FPrintableAreaOffset = QPoint(FCanvas->PhysicalOffsetX(), FCanvas->PhysicalOffsetY());
    // Pixels per logical unit. A sheet 4960 pixels wide with an offset of 100 gives 4760 / 5000 =
    // 0.952, so MapX(500) is 476 + 100 = 576.
    FMultiplier_X = double(FCanvas->PhysicalWidth() - 2 * FPrintableAreaOffset.x()) / aLogicalWidth;
    FMultiplier_Y = double(FCanvas->PhysicalHeight() - 2 * FPrintableAreaOffset.y()) / aLogicalHeight;
}

int TCanvasRemapper::MapX(int X) const {
    return RoundEven(X * FMultiplier_X) + FPrintableAreaOffset.x();
}
int TCanvasRemapper::MapY(int Y) const {
    return RoundEven(Y * FMultiplier_Y) + FPrintableAreaOffset.y();
}

void TCanvasRemapper::TextOut(int X, int Y, const QString& Text) {
    FCanvas->TextOut(MapX(X), MapY(Y), Text);
}
void TCanvasRemapper::MoveTo(int X, int Y) {
    FCanvas->MoveTo(MapX(X), MapY(Y));
}
void TCanvasRemapper::LineTo(int X, int Y) {
    FCanvas->LineTo(MapX(X), MapY(Y));
}
int TCanvasRemapper::TextWidth(const QString& Text) {
    // A length, not a position: it is scaled back to logical units without the offset.
    return RoundEven(FCanvas->TextWidth(Text) / FMultiplier_X);
}
int TCanvasRemapper::TextHeight(const QString& Text) {
    return RoundEven(FCanvas->TextHeight(Text) / FMultiplier_Y);
}

void TCanvasRemapper::Square(const QRect& aRect, int aVisibleBorders) {
    if (aVisibleBorders < 0 || aVisibleBorders > 15) return;
    // QRect::right() and bottom() are one short of left + width and top + height; computed this
    // way, neighbouring cells share their edge.
    const int l = aRect.left(), t = aRect.top(), r = aRect.left() + aRect.width(),
              b = aRect.top() + aRect.height();
    // The borders are bits: 1 top, 2 right, 4 bottom, 8 left. 15 draws the full box, and a value
    // outside 0 to 15 draws nothing.
    if (aVisibleBorders & 1) {
        MoveTo(l, t);
        LineTo(r, t);
    }
    if (aVisibleBorders & 2) {
        MoveTo(r, t);
        LineTo(r, b);
    }
    if (aVisibleBorders & 4) {
        MoveTo(r, b);
        LineTo(l, b);
    }
    if (aVisibleBorders & 8) {
        MoveTo(l, b);
        LineTo(l, t);
    }
}

void TCanvasRemapper::CustomTextRect(int aWidth, int aMaxRows, int aVisibleBorders, int aX, int aY,
                                     const QString& aText) {
    // Text too wide for the cell is broken, and lines past aMaxRows are dropped. The box is as
    // high as the lines drawn, so three lines of 110 units give 330. Lines from TTableDataBuffer
    // were already broken to the column's width and normally take the single-line path.
    const int lineHeight = TextHeight(QStringLiteral("X"));
    int lines = 1;
    if (TextWidth(aText) > aWidth) {
        const QStringList broken = BreakIntoLines(*this, aText, aWidth, 0);
        lines = int(std::min<qsizetype>(std::max(aMaxRows, 0), broken.size()));
        for (int k = 0; k < lines; ++k) TextOut(aX + 10, aY + k * lineHeight, broken[k]);
    } else {
        TextOut(aX + 10, aY, aText);
    }
    Square(QRect(aX, aY, aWidth, lines * lineHeight), aVisibleBorders);
}

// ---- TPageFrameTemplate

void TPageFrameTemplate::Add() {
    // Each call moves the number on, so this has to run exactly once per page.
    ++FPageNumber;
    FCanvas->Font().Color = kGrey;
    const int left = FDrawableArea.left(), top = FDrawableArea.top();
    const int right = FDrawableArea.left() + FDrawableArea.width();
    const int bottom = FDrawableArea.top() + FDrawableArea.height();
    const QString number = QString::number(FPageNumber);
    FCanvas->TextOut(left, top, FHeader);
    FCanvas->TextOut(right - FCanvas->TextWidth(number), top, number);
    FCanvas->TextOut(left, bottom - FCanvas->TextHeight(FFooter), FFooter);
    FCanvas->TextOut(right - FCanvas->TextWidth(FDateTime), bottom - FCanvas->TextHeight(FDateTime),
                     FDateTime);
    // The table's text is drawn with the same font and would otherwise turn grey.
    FCanvas->Font().Color = clBlack;
}

// ---- TDataTemplate

int TDataTemplate::Capacity() const {
    // At least 1, as the height is divided by it.
    const int lineHeight = std::max(1, FCanvas->TextHeight(QStringLiteral("X")));
    // With lines of 110 units, 6000 / 110 = 54.5 is rounded to 55 lines.
    return std::max(1, RoundEven(double(FDrawableArea.height()) / lineHeight));
}

void TDataTemplate::Add(const QStringList& aRow) {
    const int lineHeight = std::max(1, FCanvas->TextHeight(QStringLiteral("X")));
    const int capacity = Capacity();
    int x = FDrawableArea.left();
    const int y = FDrawableArea.top() + FCurRow * lineHeight;
    for (int i = 0; i < int(FColumnWidths.size()); ++i) {
        const QString text = aRow.value(i);
        const int width = FColumnWidths[std::size_t(i)];
        // The first line of an item gets a black top edge, the first line of a further column
        // block a silver one, and a continuation line side edges only. Bottom edges are left to
        // the next line's top, to DrawFrame or to EndData.
        if (FNewItem) {
            FCanvas->CustomTextRect(width, capacity - 1, 1 | 2 | 8, x, y, text);
        } else {
            FCanvas->Pen().Color = kSilver;
            FCanvas->CustomTextRect(width, capacity - 1, FNewColumnRow ? 1 | 2 | 8 : 2 | 8, x, y, text);
            FCanvas->Pen().Color = clBlack;
        }
        x += width;
    }
    // The marks hold for one line; the caller sets them again before the next line that needs
    // them.
    FNewItem = false;
    FNewColumnRow = false;
    // Tested before the count goes up: with a capacity of 55, the line at index 54 is the last to
    // fit.
    if (FCurRow >= capacity - 1) FIsFull = true;
    ++FCurRow;
}

void TDataTemplate::Reset() {
    FCurRow = 0;
    FIsFull = false;
}

void TDataTemplate::DrawFrame() {
    FCanvas->Square(FDrawableArea, 15);
}

void TDataTemplate::EndData() {
    // FCurRow is already one past the last line drawn, so this is that line's lower edge.
    const int y = FDrawableArea.top() + FCurRow * FCanvas->TextHeight(QStringLiteral("X"));
    FCanvas->MoveTo(FDrawableArea.left(), y);
    FCanvas->LineTo(FDrawableArea.left() + FDrawableArea.width(), y);
}

// ---- TTableDataBuffer

void TTableDataBuffer::InitializeLayout(const TAdvOutlookListViewWrapper& aListView, int aDataAreaWidth) {
    const int n = aListView.GetListViewWidth();
    FColumnWidths.clear();
    // More than six columns would be too narrow side by side. Each cell then becomes a row of its
    // own, with the heading in 30% of the width and the value in 70%: 1200 and 2800 units of 4000.
    if (n > 6) {
        FLayoutType = dltForWideTables;
        FColumnWidths = {RoundEven(0.3 * aDataAreaWidth), RoundEven(0.7 * aDataAreaWidth)};
    } else if (n > 0) {
        FLayoutType = dltClassic;
        // Each column gets its widest text but no more than an equal share, and what is left over
        // is spread evenly. For four columns on 4000 units, widths of 300, 1000, 1000 and 500
        // leave 1200, so each grows by 300.
        const int share = RoundEven(double(aDataAreaWidth) / n);
        const int height = aListView.GetListViewHeight();
        int sum = 0;
        for (int c = 0; c < n; ++c) {
            int widest = 0;
            // Starts at row 0 so that the headings count too; every row of the list is measured.
            for (int r = 0; r < height; ++r)
                widest = std::max(widest, FCanvas->TextWidth(aListView.GetString(r, c)));
            FColumnWidths.push_back(std::min(widest, share));
            sum += FColumnWidths.back();
        }
        if (sum < aDataAreaWidth) {
            const int extra = RoundEven(double(aDataAreaWidth - sum) / n);
            for (int& w : FColumnWidths) w += extra;
        }
    }
    // One queue of lines per column and one queue of marks. They must always be of equal length,
    // as Pop takes one entry from each.
    FColumns.assign(FColumnWidths.size(), {});
    FRowInfo.clear();
}

QStringList TTableDataBuffer::BreakText(const QString& Text, int Width) {
    // The margin of 20 leaves room for the 10 units by which CustomTextRect indents the text, and
    // as much on the right.
    QStringList lines = BreakIntoLines(*FCanvas, Text, Width, 20);
    for (QString& line : lines) line = line.trimmed();
    return lines;
}

void TTableDataBuffer::AppendCells(const std::vector<QStringList>& Cells, TRowInfo FirstMark) {
    // Shorter cells are filled up with blank lines to the tallest one, which keeps the columns
    // level: cells of 3 and 1 lines give 3 lines, of which only the first carries the mark.
    qsizetype tallest = 0;
    for (const QStringList& c : Cells) tallest = std::max(tallest, c.size());
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        for (qsizetype k = 0; k < tallest; ++k)
            FColumns[i].push_back(i < Cells.size() && k < Cells[i].size() ? Cells[i][k]
                                                                          : QStringLiteral(" "));
    for (qsizetype k = 0; k < tallest; ++k) FRowInfo.push_back(k == 0 ? FirstMark : riUndefined);
}

void TTableDataBuffer::Add(const QStringList& aRow) {
    if (FLayoutType == dltClassic) {
        bool blank = true;
        for (const QString& s : aRow) blank = blank && s.isEmpty();
        // A row with nothing in it prints no line, so adding rows can leave the buffer empty.
        if (blank) return;
        std::vector<QStringList> cells;
        for (int i = 0; i < ColumnCount(); ++i) cells.push_back(BreakText(aRow.value(i), ColumnWidth(i)));
        AppendCells(cells, riBeginsNewItem);
    } else if (FLayoutType == dltForWideTables) {
        const std::size_t before = FRowInfo.size();
        for (int i = 0; i < aRow.size(); ++i) {
            const std::size_t at = FRowInfo.size();
            AppendCells(
                {BreakText(FColumHeadings.value(i), ColumnWidth(0)), BreakText(aRow[i], ColumnWidth(1))},
                riBeginsNewColumRow);
            // The item begins at the first cell that yields a line, since a cell with neither
            // heading nor value adds none.
            if (at == before && FRowInfo.size() > at) FRowInfo[at] = riBeginsNewItem;
        }
    }
}

void TTableDataBuffer::Push(const QStringList& aRow) {
    // Add can only append, so the row is added at the end and then rotated to the front.
    const std::size_t before = FRowInfo.size();
    Add(aRow);
    const std::size_t added = FRowInfo.size() - before;
    // The new lines, with their marks, go in front of all others.
    for (auto& column : FColumns)
        std::rotate(column.begin(), column.end() - std::ptrdiff_t(added), column.end());
    std::rotate(FRowInfo.begin(), FRowInfo.end() - std::ptrdiff_t(added), FRowInfo.end());
}

void TTableDataBuffer::PushColumnHeadingsOnTop() {
    // An item continued from the previous page opens with a top line.
    if (!FRowInfo.empty()) FRowInfo.front() = riBeginsNewItem;
    // The headings go through Add like any row, so they are broken to the column widths and marked
    // as an item; headings that are all empty add nothing.
    Push(FColumHeadings);
}

int TTableDataBuffer::HeadingLineCount() {
    // Wide tables repeat the heading beside each value and need no line on top.
    if (FLayoutType != dltClassic) return 0;
    qsizetype tallest = 0;
    for (int i = 0; i < ColumnCount(); ++i)
        tallest = std::max(tallest, BreakText(FColumHeadings.value(i), ColumnWidth(i)).size());
    return int(tallest);
}

void TTableDataBuffer::Pop(QStringList& aRow) {
    // Appends to aRow, so the caller passes an empty list; with no line left it stays as it was.
    if (FRowInfo.empty()) return;
    for (auto& column : FColumns) {
        aRow.append(column.front());
        column.pop_front();
    }
    FRowInfo.pop_front();
}

// ---- TAdvOutlookListViewPrinter

QString TAdvOutlookListViewPrinter::GetDateString() const {
    const TDateTime now = Now();
    QString text;
    // A format that cannot be applied falls back to the default one, and failing that the date is
    // left blank.
    if (TryFormatDateTime(FDateFormat, now, text)) return text;
    if (TryFormatDateTime(QStringLiteral("DD.MM.YYYY, HH:NN"), now, text)) return text;
    return {};
}

bool TAdvOutlookListViewPrinter::Print(TAdvOutlookList* List, const QString& Header, const QString& Footer) {
    if (!FPrinter || !List) return false;
    FListView = std::make_unique<TAdvOutlookListViewWrapper>(List);
    // Checked before BeginDoc, so a list with no printable column starts no job.
    if (FListView->GetListViewWidth() < 1) {
        FListView.reset();
        return false;
    }
    if (!FPrinter->BeginDoc()) {
        FListView.reset();
        return false;
    }
    // The job ends whatever happens while drawing.
    struct TEnd {
        TAdvOutlookListViewPrinter* P;
        ~TEnd() {
            P->FPrinter->EndDoc();
            // The page templates that point to the remapper are locals of PrintListView and are
            // gone by now.
            P->FListView.reset();
            P->FPrinterCanvas.reset();
        }
    } end{this};
    PrintListView(Header, Footer);
    return true;
}

void TAdvOutlookListViewPrinter::PrintListView(const QString& Header, const QString& Footer) {
    FPrinterCanvas = std::make_unique<TCanvasRemapper>(kLogicalWidth, kLogicalHeight, FPrinter);
    // One point wide: 600 dpi gives 600 / 72 = 8.3, so 8 pixels, and never less than 1.
    FPrinter->Pen.Width = std::max(1, RoundEven(FPrinter->DpiY() / 72.0));
    FPrinter->Pen.Color = clBlack;
    FPrinter->Font.Size = 8;
    TCanvasRemapper* canvas = FPrinterCanvas.get();

    TPageFrameTemplate frame(kFrameArea, canvas);
    frame.SetHeader(Header);
    frame.SetFooter(Footer);
    frame.SetDateTime(GetDateString());

    TTableDataBuffer buffer(canvas);
    buffer.InitializeLayout(*FListView, kDataAreaWidth);
    TDataTemplate data(kDataArea, canvas);
    data.SetColumnWidths(buffer.GetColumWidths());

    QStringList headings;
    // The headings must be in the buffer before the first row is added, because the wide layout
    // copies them into every item.
    FListView->GetRow(0, headings);
    buffer.SetColumnHeadings(headings);
    // Headings that leave no line of the page for the rows are left off, or
    // every page would print them alone and the rows would never come.
    const bool headingsOnTop =
        buffer.LayoutType() == dltClassic && buffer.HeadingLineCount() < data.Capacity();
    if (headingsOnTop) buffer.PushColumnHeadingsOnTop();

    const int height = FListView->GetListViewHeight();
    // Row 0 was read as the headings.
    int next = 1;
    const auto readSlice = [&] {
        for (int k = 0; k < kSliceRows && next < height; ++k, ++next) {
            QStringList row;
            FListView->GetRow(next, row);
            buffer.Add(row);
        }
    };
    // Each pass reads up to a slice of rows and draws until the page is full or the buffer runs
    // out. A page not yet full stays open, and the next pass goes on below its last line.
    while (next < height || !buffer.IsEmpty()) {
        readSlice();
        while (!data.IsFull() && !buffer.IsEmpty()) {
            // Asked before Pop, which removes the mark together with the line.
            if (buffer.NextRowBeginsNewItem())
                data.SetNewItemFlag();
            else if (buffer.NextRowBeginNewColumnRow())
                data.SetNewColumnRowFlag();
            QStringList line;
            buffer.Pop(line);
            data.Add(line);
        }
        // The finished page gets its frame before NewPage, as everything drawn after that lands on
        // the next sheet.
        if (data.IsFull()) {
            frame.Add();
            data.Reset();
            data.DrawFrame();
            // A page that would hold nothing but the headings is not begun: rows
            // that print no line (all blank) are read on first.
            while (buffer.IsEmpty() && next < height) readSlice();
            if (!buffer.IsEmpty()) {
                // Put in front of the lines still waiting, so a row split by the page break goes
                // on below the headings.
                if (headingsOnTop) buffer.PushColumnHeadingsOnTop();
                FPrinter->NewPage();
            }
        }
        // Closes a last page that is only partly filled, with a line under its final row. A page
        // that came out exactly full was closed above and has been reset.
        if (next >= height && !data.IsEmpty() && buffer.IsEmpty()) {
            frame.Add();
            data.DrawFrame();
            data.EndData();
        }
    }
}
