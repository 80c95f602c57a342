#pragma once
// Printing a results list as a ruled table on as many pages as needed, with
// a header line (a title and the page number) and a footer line (a text and
// the print date) on every page. Positions are logical units of a page 5000
// wide and 7000 high, mapped onto the printer's canvas. Up to six data
// columns print side by side; wider lists print each row as heading and
// value pairs. Main thread only.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "components/colors.h"

class QPagedPaintDevice;
class QPainter;
class TAdvOutlookList;

// What printing draws on: a print job of pages, in device dots measured from
// the paper's top-left corner. Pen and Font are read at each drawing call.
class TPrintCanvas {
public:
    struct TPen {
        TColor Color = clBlack;
        int Width = 1;
    };
    struct TFont {
        TColor Color = clBlack;
        int Size = 10;  // points
    };
    TPen Pen;
    TFont Font;

    virtual ~TPrintCanvas() = default;
    // The paper and the printable area's left and top offsets, and the vertical resolution.
    virtual int PhysicalWidth() const = 0;
    virtual int PhysicalHeight() const = 0;
    virtual int PhysicalOffsetX() const = 0;
    virtual int PhysicalOffsetY() const = 0;
    virtual int DpiY() const = 0;

    // False when the job cannot start.
    virtual bool BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;

    // Text with its top-left corner at (X, Y).
    virtual void TextOut(int X, int Y, const QString& Text) = 0;
    virtual void MoveTo(int X, int Y) = 0;
    virtual void LineTo(int X, int Y) = 0;
    virtual int TextWidth(const QString& Text) = 0;
    virtual int TextHeight(const QString& Text) = 0;
};

// A canvas over a Qt paged device: a QPrinter, or a QPdfWriter.
class TPainterPrintCanvas final : public TPrintCanvas {
public:
    explicit TPainterPrintCanvas(QPagedPaintDevice* Device);
    ~TPainterPrintCanvas() override;

    int PhysicalWidth() const override;
    int PhysicalHeight() const override;
    int PhysicalOffsetX() const override;
    int PhysicalOffsetY() const override;
    int DpiY() const override;
    bool BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void TextOut(int X, int Y, const QString& Text) override;
    void MoveTo(int X, int Y) override;
    void LineTo(int X, int Y) override;
    int TextWidth(const QString& Text) override;
    int TextHeight(const QString& Text) override;

private:
    QPagedPaintDevice* FDevice;
    std::unique_ptr<QPainter> FPainter;
    QPoint FPosition;
    // Metrics of the last font size asked for: a page of a big list measures
    // thousands of texts, nearly all in one size.
    std::optional<QFontMetrics> FMetrics;
    int FMetricsSize = 0;
    QFont MeasureFont() const;
    const QFontMetrics& Metrics();
};

// The list as rows of texts: row 0 the headings, then the rows in display
// order, group rows included.
class TAdvOutlookListViewWrapper {
public:
    explicit TAdvOutlookListViewWrapper(TAdvOutlookList* List) : FListView(List) {}
    int GetListViewWidth() const;
    int GetListViewHeight() const;
    QString GetString(int aRow, int aCol) const;
    void GetRow(int aRowIndex, QStringList& aRow) const;

private:
    TAdvOutlookList* FListView;
};

// A logical page mapped onto the printable area of a canvas.
class TCanvasRemapper {
public:
    TCanvasRemapper(int aLogicalWidth, int aLogicalHeight, TPrintCanvas* aCanvasToMap);
    void TextOut(int X, int Y, const QString& Text);
    void MoveTo(int X, int Y);
    void LineTo(int X, int Y);
    int TextWidth(const QString& Text);
    int TextHeight(const QString& Text);
    // Bit 1 the top side, 2 the right, 4 the bottom, 8 the left; nothing outside 0 to 15.
    void Square(const QRect& aRect, int aVisibleBorders);
    // One table cell: Text broken into lines narrower than aWidth (at least
    // one character each), at most aMaxRows of them drawn, and the chosen
    // sides of the cell.
    void CustomTextRect(int aWidth, int aMaxRows, int aVisibleBorders, int aX, int aY, const QString& aText);
    TPrintCanvas* Canvas() const { return FCanvas; }
    TPrintCanvas::TPen& Pen() { return FCanvas->Pen; }
    TPrintCanvas::TFont& Font() { return FCanvas->Font; }

private:
    TPrintCanvas* FCanvas;
    QPoint FPrintableAreaOffset;
    double FMultiplier_X = 1, FMultiplier_Y = 1;
    int MapX(int X) const;
    int MapY(int Y) const;
};

// The header and footer texts of each page.
class TPageFrameTemplate {
public:
    TPageFrameTemplate(const QRect& aDrawableArea, TCanvasRemapper* aTargetCanvas)
        : FCanvas(aTargetCanvas), FDrawableArea(aDrawableArea) {}
    void SetHeader(const QString& Text) { FHeader = Text; }
    void SetFooter(const QString& Text) { FFooter = Text; }
    void SetDateTime(const QString& Text) { FDateTime = Text; }
    void Add();
    int PageNumber() const { return FPageNumber; }

private:
    TCanvasRemapper* FCanvas;
    QRect FDrawableArea;
    QString FHeader, FFooter, FDateTime;
    int FPageNumber = 0;
};

// The table of one page, line by line.
class TDataTemplate {
public:
    TDataTemplate(const QRect& aDrawableArea, TCanvasRemapper* aTargetCanvas)
        : FCanvas(aTargetCanvas), FDrawableArea(aDrawableArea) {}
    void SetColumnWidths(const std::vector<int>& Widths) { FColumnWidths = Widths; }
    void Add(const QStringList& aRow);
    void SetNewItemFlag() { FNewItem = true; }
    void SetNewColumnRowFlag() { FNewColumnRow = true; }
    void Reset();
    void DrawFrame();
    void EndData();
    bool IsFull() const { return FIsFull; }
    bool IsEmpty() const { return FCurRow == 0; }
    // The lines a page holds (one at least).
    int Capacity() const;

private:
    TCanvasRemapper* FCanvas;
    bool FIsFull = false;
    QRect FDrawableArea;
    std::vector<int> FColumnWidths;
    int FCurRow = 0;
    bool FNewItem = false, FNewColumnRow = false;
};

enum TDataLayoutType { dltUndefined = 0, dltClassic = 1, dltForWideTables = 2 };
enum TRowInfo { riUndefined = 0, riBeginsNewItem = 1, riBeginsNewColumRow = 2 };

// List rows laid out into printed lines, one text per printed column.
class TTableDataBuffer {
public:
    explicit TTableDataBuffer(TCanvasRemapper* aTargetCanvas) : FCanvas(aTargetCanvas) {}
    void InitializeLayout(const TAdvOutlookListViewWrapper& aListView, int aDataAreaWidth);
    void SetColumnHeadings(const QStringList& aColumnHeadings) { FColumHeadings = aColumnHeadings; }
    const std::vector<int>& GetColumWidths() const { return FColumnWidths; }
    void Add(const QStringList& aRow);
    void Push(const QStringList& aRow);
    void PushColumnHeadingsOnTop();
    // The printed lines the headings take.
    int HeadingLineCount();
    void Pop(QStringList& aRow);
    bool NextRowBeginsNewItem() const { return !FRowInfo.empty() && FRowInfo.front() == riBeginsNewItem; }
    bool NextRowBeginNewColumnRow() const {
        return !FRowInfo.empty() && FRowInfo.front() == riBeginsNewColumRow;
    }
    bool IsEmpty() const { return FRowInfo.empty(); }
    int NumberOfRows() const { return int(FRowInfo.size()); }
    TDataLayoutType LayoutType() const { return FLayoutType; }
    int ColumnWidth(int Index) const { return FColumnWidths[std::size_t(Index)]; }
    int ColumnCount() const { return int(FColumnWidths.size()); }
    // The printed lines of Text in a column Width wide.
    QStringList BreakText(const QString& Text, int Width);

private:
    TCanvasRemapper* FCanvas;
    QStringList FColumHeadings;
    std::vector<std::deque<QString>> FColumns;
    std::vector<int> FColumnWidths;
    TDataLayoutType FLayoutType = dltUndefined;
    std::deque<TRowInfo> FRowInfo;

    // Appends the lines of the cells, one list per printed column, padded to the tallest.
    void AppendCells(const std::vector<QStringList>& Cells, TRowInfo FirstMark);
};

class TAdvOutlookListViewPrinter {
public:
    // Printing goes to Printer, which the caller keeps.
    explicit TAdvOutlookListViewPrinter(TPrintCanvas* Printer) : FPrinter(Printer) {}
    void SetDateFormat(const QString& aFormat) { FDateFormat = aFormat; }
    // False when nothing was printed: a list without data columns, or a job that would not start.
    bool Print(TAdvOutlookList* List, const QString& Header, const QString& Footer);
    QString GetDateString() const;

private:
    TPrintCanvas* FPrinter;
    std::unique_ptr<TAdvOutlookListViewWrapper> FListView;
    std::unique_ptr<TCanvasRemapper> FPrinterCanvas;
    QString FDateFormat;

    void PrintListView(const QString& Header, const QString& Footer);
};
