/*
 * Keeps a list's header sections (title, width and an attached pointer), paints them in the style
 * of the list's columns and turns mouse input into resizing, sorting, reordering and hints.
 * Sections are counted apart from columns, so column data is reached through the owner interface,
 * which maps a section index to a column index. A mouse press or move first runs the boundary
 * search, whose stored result decides whether the press resizes, sorts or drags; the release then
 * settles it and resets the state. Section widths are in unscrolled coordinates, so mouse
 * positions have the scroll position added and painting subtracts it.
 */
#include "components/adv_outlook_header.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "components/hint_service.h"
#include "components/list_drawing.h"
#include "foundation/assert_unit.h"

namespace {

// Used where there is no header whose font could measure a title, and for stored sections without
// a readable width.
constexpr int kDefaultWidth = 75;
constexpr int kEdge = 8;  // boundary and click margins

// Stands in for a missing list: no columns, no rows, nothing scrolled.
class TNoHeaderOwner final : public IAdvOutLookHeaderOwner {
public:
    // With no columns and every section mapped to -1, the header code takes its ordinary "no
    // column" paths and needs no null test on the owner.
    TAdvOutlookColumns* HeaderColumns() override { return nullptr; }
    int MapHeaderSecToCol(int) const override { return -1; }
    TSortSettings& HeaderSortSettings() override { return FSort; }
    TColor GetHeaderBorderColor() const override { return clNone; }
    int HeaderScrollPos() const override { return 0; }
    int GetVertScrollBarWidth() const override { return 0; }
    bool HeaderHorzScrollBarVisible() const override { return false; }
    int HeaderListClientWidth() const override { return 0; }
    const std::vector<QImage>* HeaderImages() override { return nullptr; }
    bool HeaderAutoHint() const override { return false; }
    int HeaderRowCount() const override { return 0; }
    int GetMaxWidthOfColumn(int) override { return 0; }
    void MoveHeaderSec(int, int) override {}

private:
    TSortSettings FSort;
};

}  // namespace

// ---- THeaderStrings

THeaderStrings::THeaderStrings(THeader* Header) : FHeader(Header) {}

THeaderStrings::~THeaderStrings() = default;

// The getters accept a bad index and answer with an empty value (here an empty title, below
// nullptr or 0); the setters ignore one.
QString THeaderStrings::Get(int Index) const {
    return Index >= 0 && Index < GetCount() ? FList[std::size_t(Index)]->Title : QString();
}

void* THeaderStrings::GetObject(int Index) const {
    return Index >= 0 && Index < GetCount() ? FList[std::size_t(Index)]->FObject : nullptr;
}

int THeaderStrings::Width(int Index) const {
    return Index >= 0 && Index < GetCount() ? FList[std::size_t(Index)]->Width : 0;
}

void THeaderStrings::SetWidth(int Index, int Value) {
    if (Index < 0 || Index >= GetCount()) return;
    FList[std::size_t(Index)]->Width = Value;
    Changed();
}

// The title's width in the header's current font plus 8 pixels of room. It is taken once, when a
// section is built, so a later font change does not alter existing widths.
int THeaderStrings::TextWidth(const QString& S) const {
    if (!FHeader) return kDefaultWidth;
    return FHeader->fontMetrics().horizontalAdvance(S) + 8;
}

// Asks for a repaint unless a BeginUpdate is open; the matching EndUpdate then repaints once for
// the whole batch.
void THeaderStrings::Changed() {
    if (FHeader && FUpdateCount == 0) FHeader->update();
}

// Index may equal the count, which appends. The new section starts at the width of its title and
// with no object.
void THeaderStrings::Insert(int Index, const QString& S) {
    if (Index < 0 || Index > GetCount()) return;
    auto section = std::make_unique<THeaderSection>();
    section->Title = S;
    section->Width = TextWidth(S);
    FList.insert(FList.begin() + Index, std::move(section));
    Changed();
}

int THeaderStrings::Add(const QString& S) {
    return AddObject(S, nullptr);
}

int THeaderStrings::AddObject(const QString& S, void* Object) {
    const int index = GetCount();
    Insert(index, S);
    // Inserting at the current count cannot be refused, so the section at this index exists.
    FList[std::size_t(index)]->FObject = Object;
    return index;
}

// Replaces the title and sizes the section to it, dropping a width the user may have set; the
// attached object is carried over.
void THeaderStrings::Put(int Index, const QString& S) {
    if (Index < 0 || Index >= GetCount()) return;
    auto section = std::make_unique<THeaderSection>();
    section->Title = S;
    section->Width = TextWidth(S);
    section->FObject = FList[std::size_t(Index)]->FObject;
    FList[std::size_t(Index)] = std::move(section);
    Changed();
}

void THeaderStrings::PutObject(int Index, void* Object) {
    if (Index < 0 || Index >= GetCount()) return;
    FList[std::size_t(Index)]->FObject = Object;
    Changed();
}

void THeaderStrings::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) return;
    FList.erase(FList.begin() + Index);
    Changed();
}

void THeaderStrings::Clear() {
    FList.clear();
    Changed();
}

// NewIndex is the place the section has afterwards, counted with it already taken out: moving 0 to
// 2 in A B C D gives B C A D. A bad index changes nothing.
void THeaderStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex || CurIndex < 0 || CurIndex >= GetCount() || NewIndex < 0 ||
        NewIndex >= GetCount())
        return;
    auto section = std::move(FList[std::size_t(CurIndex)]);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(section));
    Changed();
}

QStringList THeaderStrings::Titles() const {
    QStringList titles;
    for (const auto& section : FList) titles << section->Title;
    return titles;
}

// Calls may be nested: only the outermost pair switches the header's painting off and on, and an
// EndUpdate without a BeginUpdate is ignored.
void THeaderStrings::BeginUpdate() {
    if (FUpdateCount++ == 0) SetUpdateState(true);
}

void THeaderStrings::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) SetUpdateState(false);
}

void THeaderStrings::SetUpdateState(bool Updating) {
    if (!FHeader) return;
    FHeader->setUpdatesEnabled(!Updating);
    if (!Updating) FHeader->update();
}

// Replaces the titles but keeps sections whose titles still follow in the old order, with their
// widths and objects. From A B C to A C D, B goes, A and C stay as they are and D is built new.
// From A B to B A, only A survives; B is built anew. Objects needs an entry for each title, though
// it is read only for new sections.
void THeaderStrings::AssignFrom(const QStringList& Titles, const std::vector<void*>& Objects) {
    BeginUpdate();
    // Runs from the end so that erasing does not shift the indices still to be visited.
    for (int i = GetCount() - 1; i >= 0; --i)
        if (!Titles.contains(FList[std::size_t(i)]->Title, Qt::CaseSensitive)) FList.erase(FList.begin() + i);
    std::vector<std::unique_ptr<THeaderSection>> built;
    std::size_t next = 0;
    for (int i = 0; i < Titles.size(); ++i) {
        // Old sections are taken strictly in order. One whose turn does not come is destroyed when
        // the built list replaces FList.
        if (next < FList.size() && FList[next]->Title == Titles[i]) {
            built.push_back(std::move(FList[next++]));
            continue;
        }
        auto section = std::make_unique<THeaderSection>();
        section->Title = Titles[i];
        section->Width = TextWidth(Titles[i]);
        section->FObject = Objects[std::size_t(i)];
        built.push_back(std::move(section));
    }
    FList = std::move(built);
    EndUpdate();
}

void THeaderStrings::Assign(const TStringList& Source) {
    QStringList titles;
    std::vector<void*> objects;
    for (int i = 0; i < Source.Count(); ++i) {
        titles << Source.Strings(i);
        objects.push_back(Source.Objects(i));
    }
    AssignFrom(titles, objects);
}

void THeaderStrings::Assign(const QStringList& Source) {
    AssignFrom(Source, std::vector<void*>(std::size_t(Source.size()), nullptr));
}

void THeaderStrings::Assign(const THeaderStrings& Source) {
    // Assigning to itself would clear the source before it is copied.
    if (&Source == this) return;
    BeginUpdate();
    FList.clear();
    for (const auto& section : Source.FList) FList.push_back(std::make_unique<THeaderSection>(*section));
    EndUpdate();
}

// Stores each section as NUL, width, NUL, title, so a width of 120 and the title Name give NUL 120
// NUL Name. Attached objects are not stored.
QStringList THeaderStrings::WriteSections() const {
    QStringList strings;
    for (const auto& section : FList)
        strings << QChar(0) + QString::number(section->Width) + QChar(0) + section->Title;
    return strings;
}

// Reads what WriteSections produced. A string without a leading NUL is taken as a bare title with
// the default width; one that lacks the second NUL has a width but an empty title. An unreadable
// number leaves the default width.
void THeaderStrings::ReadSections(const QStringList& Strings) {
    BeginUpdate();
    FList.clear();
    for (const QString& s : Strings) {
        auto section = std::make_unique<THeaderSection>();
        section->Width = kDefaultWidth;
        if (s.startsWith(QChar(0))) {
            const qsizetype end = s.indexOf(QChar(0), 1);
            const QString digits = end < 0 ? s.mid(1) : s.mid(1, end - 1);
            bool ok = false;
            const int width = digits.toInt(&ok);
            if (ok) section->Width = width;
            section->Title = end < 0 ? QString() : s.mid(end + 1);
        } else {
            section->Title = s;
        }
        FList.push_back(std::move(section));
    }
    EndUpdate();
}

// ---- THeader

THeader::THeader(QWidget* Parent) : QWidget(Parent), FSections(new THeaderStrings(this)) {
    resize(250, 25);
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover the whole
    // area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are needed without a pressed button as well, to show the sizing cursor and to
    // follow the section under the mouse.
    setMouseTracking(true);
}

THeader::~THeader() {
    delete FSections;
}

// The last section takes whatever the others leave, not its stored width: in a header 250 wide,
// three sections stored as 75 come out as 75, 75 and 100. The result is negative when the others
// are wider than the header.
int THeader::GetWidth(int X) const {
    const int count = FSections->Count();
    if (X < 0 || X >= count) return 0;
    if (X < count - 1) return FSections->Width(X);
    int others = 0;
    for (int i = 0; i < count - 1; ++i) others += FSections->Width(i);
    return width() - others;
}

void THeader::SetWidth(int X, int Value) {
    if (X < 0) return;
    FSections->SetWidth(X, Value);
    update();
}

void THeader::SetBorderStyle(THeaderBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    update();
}

void THeader::Sizing(int ASection, int AWidth) {
    if (OnSizing) OnSizing(this, ASection, AWidth);
}

void THeader::Sized(int ASection, int AWidth) {
    if (OnSized) OnSized(this, ASection, AWidth);
}

void THeader::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    update();
}

void THeader::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.fillRect(rect(), ColorToQColor(clBtnFace, &palette()));
}

// ---- TAdvOutLookHeader

TAdvOutLookHeader::TAdvOutLookHeader(IAdvOutLookHeaderOwner* AOwner, QWidget* Parent)
    : THeader(Parent), FOutLookList(AOwner) {
    if (!AOwner) {
        // Without its list the header stays an empty strip that sorts nothing.
        FNoOwner = std::make_unique<TNoHeaderOwner>();
        FOutLookList = FNoOwner.get();
        FSectionDragDrop = false;
        FAllowResize = false;
        AssertEx_Log(QStringLiteral("Invalid Owner"));
    }
    FBorderStyle = hbsNone;
    // The base class hooks track the state of a resize. The first width change marks it as
    // running; its end clears the mark and passes the width on only if the mouse moved, so a plain
    // press on a boundary reports nothing.
    THeader::OnSizing = [this](THeader*, int, int) { FReSizing = true; };
    THeader::OnSized = [this](THeader*, int ASection, int AWidth) {
        FReSizing = false;
        if (FMouseMoved && OnSized) OnSized(this, ASection, AWidth);
    };
    // The header does not move its own section; the owner is asked to, so that it can keep its
    // columns in step.
    OnDragDrop = [this](TAdvOutLookHeader*, int From, int To) { FOutLookList->MoveHeaderSec(From, To); };
}

TAdvOutLookHeader::~TAdvOutLookHeader() = default;

// Null when the section maps to no column or the owner has none; callers have to test for it.
TAdvOutlookColumn* TAdvOutLookHeader::ColumnOf(int Section) const {
    TAdvOutlookColumns* columns = FOutLookList->HeaderColumns();
    const int column = FOutLookList->MapHeaderSecToCol(Section);
    if (!columns || column < 0 || column >= columns->Count()) return nullptr;
    return columns->Items(column);
}

int TAdvOutLookHeader::ColumnCount() const {
    TAdvOutlookColumns* columns = FOutLookList->HeaderColumns();
    return columns ? columns->Count() : 0;
}

// X counts from the start of the first section, scroll included. With widths 100 and 50 ahead of
// the last section, 120 gives section 1 and 100 still gives 0. A position of 0 or less, or an
// empty header, gives -1; one past the end gives the last section.
int TAdvOutLookHeader::XYToSection(int X, int) const {
    int total = 0, i = 0;
    const int count = FSections->Count();
    while (i < count && total < X) total += GetWidth(i++);
    return i - 1;
}

// The rectangle ignores scrolling; a caller that compares it with widget positions has to shift
// it.
QRect TAdvOutLookHeader::GetSectionRect(int X) const {
    int left = 0;
    for (int i = 0; i < X; ++i) left += GetWidth(i);
    return QRect(QPoint(left, 0), QPoint(left + GetWidth(X) - 1, height() - 1));
}

// A glyph from the sort settings is set against the section's right edge and ignores X and Y.
// Without one, a small triangle is drawn around (X, Y) in grey and white lines, pointing down for
// descending order and up otherwise.
void TAdvOutLookHeader::DrawSortIndicator(QPainter& Canvas, const QRect& SectionRect, int X, int Y) {
    TSortSettings& sort = FOutLookList->HeaderSortSettings();
    const QImage& glyph = sort.Direction() == sdDescending ? sort.GlyphDown() : sort.GlyphUp();
    if (!glyph.isNull()) {
        const int right = SectionRect.right() + 1;
        Canvas.drawImage(right - glyph.width(),
                         SectionRect.top() + (SectionRect.height() - glyph.height()) / 2, glyph);
        return;
    }
    const QColor white(Qt::white), grey(0x80, 0x80, 0x80);
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    auto line = [&](const QColor& Color, QPoint From, QPoint To) {
        Canvas.setPen(QPen(Color, 1));
        Canvas.drawLine(From, To);
    };
    if (sort.Direction() == sdDescending) {
        line(grey, QPoint(X, Y + 4), QPoint(X - 4, Y - 4));
        line(grey, QPoint(X - 4, Y - 4), QPoint(X + 4, Y - 4));
        line(white, QPoint(X + 4, Y - 4), QPoint(X, Y + 4));
    } else {
        line(grey, QPoint(X, Y - 4), QPoint(X - 4, Y + 4));
        line(white, QPoint(X - 4, Y + 4), QPoint(X + 4, Y + 4));
        line(white, QPoint(X + 4, Y + 4), QPoint(X, Y - 4));
    }
    Canvas.restore();
    Canvas.setPen(QPen(Qt::black, 1));
}

// Disabling greys the columns' header fonts and enabling brings their colours back. Without
// columns the call does nothing, and the enabled state stays as it was.
void TAdvOutLookHeader::SetHeaderEnabled(bool Value) {
    TAdvOutlookColumns* columns = FOutLookList->HeaderColumns();
    if (!columns || columns->Count() == 0) return;
    if (!Value) {
        // Saved only on the change from enabled to disabled; a second disabling call would
        // otherwise save the grey as the real colour.
        if (FEnabled) {
            FSavedFontColors.clear();
            for (int i = 0; i < columns->Count(); ++i) {
                FSavedFontColors.push_back(columns->Items(i)->HeaderFont().Color());
                columns->Items(i)->HeaderFontRef().SetColor(clInactiveCaption);
            }
        }
    } else if (!FEnabled && int(FSavedFontColors.size()) == columns->Count()) {
        // Colours are kept by column index, so they are put back only while the number of columns
        // is the one they were saved for.
        for (int i = 0; i < columns->Count(); ++i)
            columns->Items(i)->HeaderFontRef().SetColor(FSavedFontColors[i]);
    }
    FEnabled = Value;
    update();
}

bool TAdvOutLookHeader::SizingCursorShown() const {
    // Without a cursor of its own a widget reports its parent's, hence the test of the attribute
    // first.
    return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::SplitHCursor;
}

// The column must allow hints. Its own hint text comes first, and its caption serves only when the
// list has automatic hints on.
QString TAdvOutLookHeader::SectionHint() const {
    if (FMouseOverSec < 0) return {};
    TAdvOutlookColumn* column = ColumnOf(FMouseOverSec);
    if (!column || !column->HeaderShowHint) return {};
    if (!column->HeaderHint.isEmpty()) return column->HeaderHint;
    return FOutLookList->HeaderAutoHint() ? column->Caption() : QString();
}

// ---- Painting

void TAdvOutLookHeader::paintEvent(QPaintEvent*) {
    QPixmap buffer(size());
    buffer.fill(ColorToQColor(clBtnFace, &palette()));
    {
        // The block ends this painter before the buffer is drawn to the screen.
        QPainter canvas(&buffer);
        PaintSections(canvas);
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void TAdvOutLookHeader::PaintSections(QPainter& Canvas) {
    QRect area = rect();
    const TColor border = FOutLookList->GetHeaderBorderColor();
    if (border != clNone) {
        Canvas.setPen(ColorToQColor(border, &palette()));
        // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
        // drawn one smaller to stay inside the widget.
        Canvas.drawRect(area.adjusted(0, 0, -1, -1));
        area.adjust(1, 1, -1, -1);
    }
    const int scroll = FOutLookList->HeaderScrollPos();
    const int count = FSections->Count();
    const int listWidth = FOutLookList->HeaderListClientWidth();
    TSortSettings& sort = FOutLookList->HeaderSortSettings();
    const std::vector<QImage>* images = FOutLookList->HeaderImages();
    int left = area.left() - scroll;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        TAdvOutlookColumn* column = ColumnOf(i);
        int right;
        // Sections before the last use their set width. The last fills the list's client width
        // less 2, but once the list scrolls sideways it takes its column's width, less the
        // vertical scroll bar and 2, so that it scrolls with the rest.
        if (!last) {
            right = left + GetWidth(i);
        } else if (FOutLookList->HeaderHorzScrollBarVisible()) {
            right =
                left + (column ? column->Width() : GetWidth(i)) - FOutLookList->GetVertScrollBarWidth() - 2;
        } else {
            right = listWidth - 2;
        }
        QRect r(QPoint(left, area.top()), QPoint(right - 1, area.bottom()));
        const int sectionLeft = left;
        // Moved on before the skip below, so that sections scrolled off to the left still push the
        // following ones to their place.
        left = right;
        if (right < 0) continue;
        if (column) {
            QRect fill = r;
            // The last section's colour runs on to the edge of the list: at a client width of 300
            // without sideways scrolling the section ends at pixel 297, but the fill at 299.
            if (last) fill.setRight(qMax(r.right(), listWidth - 1));
            if (column->HeaderColor() != clNone && column->HeaderColorTo() != clNone)
                DrawGradient(Canvas, column->HeaderColor(), column->HeaderColorTo(), 40, fill,
                             column->HeaderGradientDir() == gdHorizontal);
            else if (column->HeaderColor() != clNone)
                Canvas.fillRect(fill, ColorToQColor(column->HeaderColor(), &palette()));
        }
        if (border != clNone) {
            Canvas.setPen(ColorToQColor(border, &palette()));
            Canvas.drawLine(right - 2, area.top(), right - 2, area.bottom());
            if (last) r.setRight(r.right() - 2);
        }
        if (!column) continue;
        const TAlignment align = column->HeaderAlignment();
        QRect text = r;
        // The sort settings name a column, not a section, so the section is mapped before
        // comparing.
        const bool sortColumn =
            sort.Column() == FOutLookList->MapHeaderSecToCol(i) && column->SortType() != stNone;
        if (sortColumn) {
            const QImage& glyph = sort.Direction() == sdDescending ? sort.GlyphDown() : sort.GlyphUp();
            // Keeps the title clear of the sort mark: by the glyph's width, or by 16 pixels for
            // the drawn triangle.
            text.setRight(text.right() - (glyph.isNull() ? 16 : glyph.width()));
        }
        if (align == taLeftJustify) text.setLeft(text.left() + 2);
        if (align == taRightJustify) text.setRight(text.right() - 4);
        Canvas.setFont(column->HeaderFont().Font());
        Canvas.setPen(ColorToQColor(column->HeaderFont().Color(), &palette()));
        const QString title = FSections->Get(i);
        const int textWidth = Canvas.fontMetrics().horizontalAdvance(title);
        const int image = column->HeaderImageIndex();
        if (images && image >= 0 && image < int(images->size())) {
            const QImage& picture = (*images)[std::size_t(image)];
            const int top = r.top() + (r.height() - picture.height()) / 2;
            int x;
            if (align == taLeftJustify) {
                x = text.left();
                text.setLeft(x + picture.width() + 4);
            } else if (align == taRightJustify) {
                // The title is drawn against the right edge, so the picture goes in front of its
                // measured width and the text area stays as it is.
                x = text.right() - textWidth - 4 - picture.width();
            } else {
                // Picture, gap and title are centred as one block. In a text area 100 wide, a
                // picture of 16 and a title of 40 make 60, so the picture starts at 20 and the
                // title at 40.
                const int both = picture.width() + 4 + textWidth;
                x = text.left() + (text.width() - both) / 2;
                text.setLeft(x + picture.width() + 4);
            }
            // A picture that would begin left of its section is left out rather than drawn over
            // the neighbour.
            if (x >= sectionLeft) Canvas.drawImage(x, top, picture);
        }
        // Beside a picture the title already has its centred starting point and must be drawn
        // left-aligned from there; centring it again would shift it.
        const bool centred = align == taCenter && !(images && image >= 0 && image < int(images->size()));
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter |
                          (align == taRightJustify ? Qt::AlignRight
                           : centred               ? Qt::AlignHCenter
                                                   : Qt::AlignLeft);
        QRect drawn;
        Canvas.drawText(text, flags, title, &drawn);
        if (sortColumn && !title.isEmpty() && drawn.width() > 0) {
            // The mark sits 10 pixels from the section's right edge when the title ends before
            // that edge, otherwise 8 pixels behind the title.
            const int sx = drawn.right() + 1 < r.right() + 1 ? r.right() + 1 - 10 : drawn.right() + 1 + 8;
            DrawSortIndicator(Canvas, r, sx, height() / 2);
        }
    }
}

// ---- Mouse

void TAdvOutLookHeader::FindBoundary(QPoint Pos) {
    const int scroll = FOutLookList->HeaderScrollPos();
    const int x = Pos.x() + scroll;
    const int visible = width();
    const int count = FSections->Count();
    FHitTest = Pos;
    FResizeSection = -1;
    THeader::FResizeSection = -1;
    FCanResize = false;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        sum += GetWidth(i);
        // An inner edge lies 2 pixels past the sum of the widths; the last one lies at the visible
        // right end, before the vertical scroll bar. With a first width of 100 and no scrolling,
        // positions 95 to 109 hit the edge at 102.
        const int boundary = last ? width() + scroll - FOutLookList->GetVertScrollBarWidth() : 2 + sum;
        if (boundary - scroll > visible + kEdge) break;
        const int clickBoundary = last ? boundary - 2 : boundary;
        if (qAbs(x - clickBoundary) < kEdge || qAbs(x - boundary) < kEdge) {
            // Recorded even when resizing is not allowed: a release near an edge then does not
            // sort, and a double click there still fits the column.
            if (qAbs(x - clickBoundary) < kEdge) FResizeSection = i;
            if (FAllowResize && qAbs(x - boundary) < kEdge) {
                THeader::FResizeSection = i;
                // The distance between the mouse and the edge is kept during the resize, so the
                // edge does not jump to the mouse on the first move.
                FMouseOffset = boundary - x;
                FCanResize = true;
            }
            break;
        }
    }
    if (FCanResize)
        setCursor(Qt::SplitHCursor);
    else if (!FDragging)
        unsetCursor();
}

// Relies on FindBoundary having run for this position. Grabbing the mouse keeps a resize going
// when the pointer leaves the header.
void TAdvOutLookHeader::BaseMouseDown(QPoint Pos) {
    FMouseMoved = false;
    FLeftDown = true;
    FMouseDragPos = Pos;
    if (FCanResize) {
        FCaptured = true;
        grabMouse();
    }
}

void TAdvOutLookHeader::BaseMouseMove(QPoint Pos) {
    if (!FCaptured) return;
    const int section = THeader::FResizeSection;
    const int scroll = FOutLookList->HeaderScrollPos();
    int left = 0;
    for (int i = 0; i < section; ++i) left += GetWidth(i);
    const int oldBoundary = 2 + left + FSections->Width(section);
    // The edge cannot pass the section's left side, which keeps the width at 0 or more. With the
    // left side at 100, a width of 80 and an offset of -3, moving the mouse to 205 puts the edge
    // at 202 and the width at 100.
    const int newBoundary = qMax(Pos.x() + scroll + FMouseOffset, left + 2);
    const int width = FSections->Width(section) + newBoundary - oldBoundary;
    FSections->SetWidth(section, width);
    Sizing(section, width);
    update();
}

// Ends a resize and reports the final width; false when none was running.
bool TAdvOutLookHeader::BaseMouseUp() {
    if (!FCaptured) return false;
    FCaptured = false;
    releaseMouse();
    const int section = THeader::FResizeSection;
    Sized(section, FSections->Width(section));
    return true;
}

void TAdvOutLookHeader::mousePressEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (!FCaptured && !FDragging) FindBoundary(pos);
    if (Event->button() == Qt::LeftButton) BaseMouseDown(pos);
    Event->accept();
}

void TAdvOutLookHeader::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    if (!FCaptured && !FDragging) FindBoundary(pos);
    BaseMouseMove(pos);
    FMouseMoved = true;
    const int scroll = FOutLookList->HeaderScrollPos();
    const int section = XYToSection(pos.x() + scroll, pos.y());
    // A drag starts only from a left press away from a resizable edge, after more than 2 pixels of
    // movement in either direction, and only from sections at or after FOffset.
    if (FSectionDragDrop && FLeftDown && (Event->buttons() & Qt::LeftButton) && !FDragging && !FCaptured &&
        !FCanResize) {
        const int start = XYToSection(FMouseDragPos.x() + scroll, FMouseDragPos.y());
        if (start >= FOffset &&
            (qAbs(pos.x() - FMouseDragPos.x()) > 2 || qAbs(pos.y() - FMouseDragPos.y()) > 2)) {
            FDragging = true;
            FDragStart = start;
            setCursor(Qt::DragMoveCursor);
            grabMouse();
            return;
        }
    }
    if (section >= 0 && section < ColumnCount()) {
        const QRect r = GetSectionRect(section);
        const int x = pos.x() + scroll;
        // A margin of 4 pixels at both ends keeps the hint from flickering between neighbours when
        // the mouse rests near an edge.
        if (x > r.left() + 4 && x < r.right() + 1 - 4 && section != FMouseOverSec) {
            FMouseOverSec = section;
            HintService().CancelHint();
        }
    }
}

void TAdvOutLookHeader::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    const int scroll = FOutLookList->HeaderScrollPos();
    const int section = XYToSection(pos.x() + scroll, pos.y());
    if (Event->button() == Qt::RightButton) {
        if (OnRightClick) OnRightClick(this, section);
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    // Read before BaseMouseUp, which clears the flag on its way through the OnSized hook.
    const bool wasResizing = FReSizing;
    BaseMouseUp();
    // Whatever ended with this press, the next press starts afresh.
    FReSizing = false;
    FLeftDown = false;
    if (!wasResizing && OnClick) OnClick(this, section);
    if (!FDragging && FResizeSection == -1 && section >= 0) {
        QRect r = GetSectionRect(section);
        const bool last = section == FSections->Count() - 1;
        r.translate(last ? -FOutLookList->GetVertScrollBarWidth() : -scroll, 0);
        TSortSettings& sort = FOutLookList->HeaderSortSettings();
        const int column = FOutLookList->MapHeaderSecToCol(section);
        // Sorting needs a release at least 8 pixels inside the section, sorting enabled and a
        // section that maps to a column. A release on the current sort column reverses its
        // direction; on another it makes that one the sort column.
        if (!wasResizing && section < ColumnCount() && pos.x() > r.left() + kEdge &&
            pos.x() < r.right() + 1 - kEdge && (!last || pos.x() < FOutLookList->HeaderListClientWidth()) &&
            sort.Enabled && column >= 0) {
            if (sort.Column() == column)
                sort.SetDirection(sort.Direction() == sdAscending ? sdDescending : sdAscending);
            else
                sort.SetColumn(column);
        }
    }
    if (FDragging) {
        // The drag state and mouse grab are cleared before the callback, so a handler that
        // rebuilds the sections finds the header idle. A drop on the starting section or before
        // FOffset moves nothing.
        FDragging = false;
        unsetCursor();
        releaseMouse();
        if (section >= FOffset && section != FDragStart && section >= 0 && OnDragDrop)
            OnDragDrop(this, FDragStart, section);
    }
    FMouseMoved = false;
}

void TAdvOutLookHeader::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    const QPoint pos = Event->position().toPoint();
    // Qt sends this event in place of the second press, so the work of a press has to be done here
    // too.
    FindBoundary(pos);
    BaseMouseDown(pos);
    const int scroll = FOutLookList->HeaderScrollPos();
    if (FResizeSection != -1 && FOutLookList->HeaderRowCount() > 0) {
        // Makes the release that follows count as the end of a resize, so it neither clicks nor
        // sorts.
        FReSizing = true;
        const int column = FOutLookList->MapHeaderSecToCol(FResizeSection);
        if (column >= 0) {
            const int width = FOutLookList->GetMaxWidthOfColumn(column);
            FSections->SetWidth(FResizeSection, width);
            // Called directly because the base hook reports a width only after a mouse move; for
            // the same reason the coming release does not report it twice.
            if (OnSized) OnSized(this, FResizeSection, width);
        }
    }
    if (OnDblClick) OnDblClick(this, XYToSection(pos.x() + scroll, pos.y()));
    update();
}

bool TAdvOutLookHeader::event(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(Event);
        const QString text = SectionHint();
        if (text.isEmpty()) {
            HintService().CancelHint();
        } else {
            // A text here means FMouseOverSec is a real section. Its rectangle is shifted by the
            // scroll position to match what is on screen.
            QRect area = GetSectionRect(FMouseOverSec).translated(-FOutLookList->HeaderScrollPos(), 0);
            HintService().ShowHint(this, help->globalPos(), text, area, width());
        }
        return true;
    }
    // During a drag or resize the mouse is grabbed and the cursor shows that state, so leaving the
    // header must not reset it.
    if (Event->type() == QEvent::Leave && !FDragging && !FCaptured) unsetCursor();
    return THeader::event(Event);
}
