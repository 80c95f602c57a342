#pragma once
// The column header of a results list: THeader keeps the sections as a string
// list with a width per string; TAdvOutLookHeader paints them, finds the
// boundaries, resizes and auto-fits, drags sections, reports clicks and shows
// the column hints on behalf of the list that owns it. Main thread only.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "components/colors.h"
#include "components/list_columns.h"
#include "platform/string_list.h"

class THeader;

struct THeaderSection {
    void* FObject = nullptr;
    int Width = 0;
    QString Title;
};

class THeaderStrings {
public:
    explicit THeaderStrings(THeader* Header = nullptr);
    ~THeaderStrings();
    THeaderStrings(const THeaderStrings&) = delete;
    THeaderStrings& operator=(const THeaderStrings&) = delete;

    QString Get(int Index) const;
    int GetCount() const { return int(FList.size()); }
    int Count() const { return GetCount(); }
    void* GetObject(int Index) const;
    int Width(int Index) const;
    void SetWidth(int Index, int Value);
    // A new section of the text's width in the header's font plus 8 (75 without a header).
    void Insert(int Index, const QString& S);
    int Add(const QString& S);
    int AddObject(const QString& S, void* Object);
    // A new section for S with the width computed as for Insert; the object stays.
    void Put(int Index, const QString& S);
    void PutObject(int Index, void* Object);
    void Delete(int Index);
    void Clear();
    void Move(int CurIndex, int NewIndex);
    QStringList Titles() const;

    // While updating, the header does not repaint; the last EndUpdate repaints.
    void BeginUpdate();
    void EndUpdate();
    void SetUpdateState(bool Updating);

    // Keeps the sections whose titles the source holds (with their widths and
    // objects), in the source's order; the others are new sections.
    void Assign(const TStringList& Source);
    void Assign(const QStringList& Source);
    void Assign(const THeaderStrings& Source);

    // The "Sections" text form: NUL, the width in decimal, NUL, the title.
    QStringList WriteSections() const;
    // A string that starts with NUL gives the width (75 when it is no number)
    // and the title; any other string is a title of width 75.
    void ReadSections(const QStringList& Strings);

private:
    THeader* FHeader;
    std::vector<std::unique_ptr<THeaderSection>> FList;
    int FUpdateCount = 0;
    int TextWidth(const QString& S) const;
    void Changed();
    void AssignFrom(const QStringList& Titles, const std::vector<void*>& Objects);
};

enum THeaderBorderStyle { hbsNone = 0, hbsSingle = 1 };

class THeader : public QWidget {
    Q_OBJECT

public:
    explicit THeader(QWidget* Parent = nullptr);
    ~THeader() override;

    THeaderStrings& Sections() { return *FSections; }
    const THeaderStrings& Sections() const { return *FSections; }
    void SetSections(const TStringList& Strings) { FSections->Assign(Strings); }
    void SetSections(const QStringList& Strings) { FSections->Assign(Strings); }
    // The last section reaches to the header's right edge; 0 out of range.
    int GetWidth(int X) const;
    int SectionWidth(int X) const { return GetWidth(X); }
    void SetWidth(int X, int Value);
    THeaderBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(THeaderBorderStyle Value);
    bool AllowResize() const { return FAllowResize; }
    void SetAllowResize(bool Value) { FAllowResize = Value; }
    bool HeaderEnabled() const { return FEnabled; }
    virtual void SetHeaderEnabled(bool Value) { FEnabled = Value; }

    using TSectionSizeEvent = std::function<void(THeader* Sender, int ASection, int AWidth)>;
    TSectionSizeEvent OnSizing;
    TSectionSizeEvent OnSized;

protected:
    friend class THeaderStrings;
    THeaderStrings* FSections;
    QPoint FHitTest;
    bool FCanResize = false;
    bool FAllowResize = true;
    THeaderBorderStyle FBorderStyle = hbsSingle;
    int FResizeSection = -1;
    int FMouseOffset = 0;
    bool FEnabled = true;
    bool FCaptured = false;

    virtual void Sizing(int ASection, int AWidth);
    virtual void Sized(int ASection, int AWidth);
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
};

class TAdvOutLookHeader;

// What the header reads from and asks of the results list that owns it.
class IAdvOutLookHeaderOwner {
public:
    virtual ~IAdvOutLookHeaderOwner() = default;
    virtual TAdvOutlookColumns* HeaderColumns() = 0;
    // The column a section shows; -1 for none.
    virtual int MapHeaderSecToCol(int SectionIndex) const = 0;
    virtual TSortSettings& HeaderSortSettings() = 0;
    // clNone draws no frame and no section lines.
    virtual TColor GetHeaderBorderColor() const = 0;
    // The row area's horizontal scroll position.
    virtual int HeaderScrollPos() const = 0;
    virtual int GetVertScrollBarWidth() const = 0;
    virtual bool HeaderHorzScrollBarVisible() const = 0;
    // The row area's client width.
    virtual int HeaderListClientWidth() const = 0;
    virtual const std::vector<QImage>* HeaderImages() = 0;
    virtual bool HeaderAutoHint() const = 0;
    virtual int HeaderRowCount() const = 0;
    // The widest cell content of the column.
    virtual int GetMaxWidthOfColumn(int Column) = 0;
    // A section was dropped onto another.
    virtual void MoveHeaderSec(int FromIndex, int ToIndex) = 0;
};

class TAdvOutLookHeader : public THeader {
    Q_OBJECT

public:
    // Without an owner "Invalid Owner" is logged and shown, and the header
    // stays empty and inert (OutLookList() is then nullptr).
    explicit TAdvOutLookHeader(IAdvOutLookHeaderOwner* AOwner, QWidget* Parent = nullptr);
    ~TAdvOutLookHeader() override;

    IAdvOutLookHeaderOwner* OutLookList() const { return FNoOwner ? nullptr : FOutLookList; }
    // Header coordinates as the caller gives them (add the scroll position for
    // the list's): -1 for X <= 0, the last section beyond the end.
    int XYToSection(int X, int Y) const;
    QRect GetSectionRect(int X) const;
    void DrawSortIndicator(QPainter& Canvas, const QRect& SectionRect, int X, int Y);
    void SetHeaderEnabled(bool Value) override;

    bool SectionDragDrop() const { return FSectionDragDrop; }
    void SetSectionDragDrop(bool Value) { FSectionDragDrop = Value; }
    int Offset() const { return FOffset; }
    void SetOffset(int Value) { FOffset = Value; }
    bool Dragging() const { return FDragging; }
    bool ReSizing() const { return FReSizing; }
    int MouseOverSec() const { return FMouseOverSec; }
    // The section whose right boundary is under the mouse, -1 none.
    int ResizeSection() const { return FResizeSection; }
    // The west-east sizing cursor shows over a boundary.
    bool SizingCursorShown() const;
    // The hint of section FMouseOverSec; empty for none.
    QString SectionHint() const;

    using TSectionEvent = std::function<void(TAdvOutLookHeader* Sender, int SectionIndex)>;
    TSectionEvent OnClick;
    TSectionEvent OnRightClick;
    TSectionEvent OnDblClick;
    std::function<void(TAdvOutLookHeader* Sender, int FromSection, int ToSection)> OnDragDrop;
    std::function<void(TAdvOutLookHeader* Sender, int SectionIndex, int Width)> OnSized;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    IAdvOutLookHeaderOwner* FOutLookList;
    std::unique_ptr<IAdvOutLookHeaderOwner> FNoOwner;
    bool FSectionDragDrop = true;
    bool FDragging = false;
    int FDragStart = -1;
    int FOffset = 0;
    int FMouseOverSec = -1;
    QPoint FMouseDragPos;
    bool FLeftDown = false;
    bool FReSizing = false;
    bool FMouseMoved = false;
    int FResizeSection = -1;
    std::vector<TColor> FSavedFontColors;

    TAdvOutlookColumn* ColumnOf(int Section) const;
    int ColumnCount() const;
    void FindBoundary(QPoint Pos);
    void BaseMouseDown(QPoint Pos);
    void BaseMouseMove(QPoint Pos);
    bool BaseMouseUp();
    void PaintSections(QPainter& Canvas);
};
