/*
 * Gives the grouped rows a size and a place in a Qt scroll area, and finds the row under a point.
 * AdjustItemsSize works out row heights, rows per line and the total height and width, and
 * UpdateScrollBars turns the totals into scroll ranges. GetDisplayRect goes from a row to its
 * place and GetHitTestInfoAt from a point to a row; both rely on the ChildHeight values stored by
 * that layout step, so a change in height must pass through it first. Ticks, sorting and focus
 * changes are handed on to the owner.
 */
#include "components/outlook_grouped_list_control.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "components/hint_service.h"
#include "foundation/core_services.h"

namespace {

constexpr int kButtonSize = 9;  // the expand and collapse pictures
// Side of the square tick box in hit testing, and the distance by which the box moves a group's
// expand button to the right.
constexpr int kBox = 15;

// Translates the allowed effects into Qt actions, runs the drag and translates the outcome back.
// The call does not return until the drag has ended. An ignored drop gives DROPEFFECT_NONE.
TDropEffect RunQtDrag(TOutlookGroupedListControl* Source, QMimeData* Data, const QImage& Image,
                      QPoint HotSpot, TDropEffect Allowed) {
    auto* Drag = new QDrag(Source);
    // The drag object takes ownership of the data, so the caller must not delete it.
    Drag->setMimeData(Data);
    if (!Image.isNull()) {
        Drag->setPixmap(QPixmap::fromImage(Image));
        Drag->setHotSpot(HotSpot);
    }
    Qt::DropActions Actions;
    if (Allowed & DROPEFFECT_COPY) Actions |= Qt::CopyAction;
    if (Allowed & DROPEFFECT_MOVE) Actions |= Qt::MoveAction;
    if (Allowed & DROPEFFECT_LINK) Actions |= Qt::LinkAction;
    switch (Drag->exec(Actions)) {
        case Qt::CopyAction:
            return DROPEFFECT_COPY;
        case Qt::MoveAction:
            return DROPEFFECT_MOVE;
        case Qt::LinkAction:
            return DROPEFFECT_LINK;
        default:
            return DROPEFFECT_NONE;
    }
}

}  // namespace

// Without an owner the built-in FNoOwner stands in, which is why FOwner is used without null tests
// throughout.
TOutlookGroupedListControl::TOutlookGroupedListControl(IOutlookGroupedListOwner* Owner, QWidget* Parent)
    : QAbstractScrollArea(Parent), TOutlookGroupedList(nullptr), FOwner(Owner ? Owner : &FNoOwner) {
    // The row list is constructed without a view, because this object is not complete at that
    // point, and gets it here.
    SetView(this);
    FGroupFont.SetColor(0xB96837);
    FGroupFont.SetBold(true);
    FGroupCountFont.SetColor(clBlack);
    FGroupFont.OnChange = [this] { viewport()->update(); };
    FGroupCountFont.OnChange = [this] { viewport()->update(); };
    // Thumbnail options change row sizes and need a new layout, while the two group fonts above
    // merely need a repaint.
    FThumbnailOptions.OnOwnerAdjust = [this] { AdjustItemsSize(false); };
    FDragRunner = RunQtDrag;
    FDragThreshold = QApplication::startDragDistance();
    FHoverTimer.SetInterval(200);
    // Feeds the present cursor position to MouseMoved as if the mouse had moved, so a change under
    // a resting pointer, or the pointer having left, can be noticed.
    FHoverTimer.OnTimer = [this](TTimer*) {
        MouseMoved(viewport()->mapFromGlobal(QCursor::pos()), QApplication::keyboardModifiers(),
                   QApplication::mouseButtons());
    };
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    // Without tracking, Qt reports mouse moves only while a button is held.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so painting has to cover the whole area it is asked to
    // draw.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resize(200, 200);
    // Last, when the callbacks and the starting size are in place: it derives the caption height
    // from the font and runs the first layout.
    AdjustItemsFont();
}

TOutlookGroupedListControl::~TOutlookGroupedListControl() {
    BeginDestroy();
    // Stopped here so that no tick reaches MouseMoved while the object is being taken apart.
    FHoverTimer.SetEnabled(false);
}

bool TOutlookGroupedListControl::Terminating() const {
    return CoreServices().ApplicationTerminating();
}

bool TOutlookGroupedListControl::ApplicationTerminating() {
    return Terminating();
}

// ---- The view the rows call

void TOutlookGroupedListControl::Invalidate() {
    // A request made while painting is locked is dropped, not remembered. SetUpdateState makes up
    // for it with a full repaint when the lock ends.
    if (!FPaintLocked) viewport()->update();
}

void TOutlookGroupedListControl::UpdateVertScrollRange() {
    UpdateScrollBars();
}

// The lock is a plain flag and does not nest, so one call with false ends it however many calls
// with true came before.
void TOutlookGroupedListControl::SetUpdateState(bool Updating) {
    FPaintLocked = Updating;
    viewport()->setUpdatesEnabled(!Updating);
    if (!Updating) viewport()->update();
}

// Cancels whatever hint is up, whichever item is passed. The remembered hit and rectangle are
// cleared too, so they do not describe a hint that is gone.
void TOutlookGroupedListControl::CancelHint(POGLItem /*Item*/) {
    HintService().CancelHint();
    FLastHintHitInfo = {};
    FLastHintRect = {};
    FStates.Exclude(lsHintShowed);
}

// The list does not tick the row here; ToggleCheckItem ends up in this call and the owner decides.
void TOutlookGroupedListControl::OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) {
    FOwner->OwnerCheckItem(List, Item, bChecked);
}

void TOutlookGroupedListControl::OwnerSortColumnReset() {
    FOwner->OwnerSortColumnReset();
}

void TOutlookGroupedListControl::FocusedItemChanged() {
    FOwner->OwnerFocusedItemChanged();
}

void TOutlookGroupedListControl::DoExpand(POGLItem Item) {
    // The base class is named because a plain DoExpand would call this method again without end;
    // the same holds for DoCollaps.
    TOutlookGroupedList::DoExpand(Item);
}

void TOutlookGroupedListControl::DoCollaps(POGLItem Item) {
    TOutlookGroupedList::DoCollaps(Item);
}

// ---- Properties

void TOutlookGroupedListControl::SetGroupItemHeight(int Value) {
    // An unchanged value is turned away, since the layout below goes through the groups.
    if (Value == FGroupItemHeight) return;
    FGroupItemHeight = Value;
    AdjustItemsSize(false);
}

// The indent moves things sideways and leaves heights as they are, so a repaint is enough.
void TOutlookGroupedListControl::SetSubIndentation(int Value) {
    FiSubIndentation = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetShowNodes(bool Value) {
    FShowNodes = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    setFrameShape(Value == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
}

// List and thumbnails differ in row height and in rows per line, so the whole layout is redone.
void TOutlookGroupedListControl::SetViewStyle(TOGLViewStyle Value) {
    if (Value == FViewStyle) return;
    FViewStyle = Value;
    AdjustItemsSize(false);
}

void TOutlookGroupedListControl::SetGroupShowCount(bool Value) {
    FGroupShowCount = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetHideSelection(bool Value) {
    FHideSelection = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetColor(TColor Value) {
    FColor = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetSelectionColor(TColor Value) {
    FIntSelectionColor = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetGroupColor(TColor Value) {
    FGroupColor = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetGroupSelectionColor(TColor Value) {
    FGroupSelectionColor = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetGroupSelectionTextColor(TColor Value) {
    FGroupSelectionTextColor = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::SetItemFont(const QFont& Value) {
    // The rest follows from the font change event: changeEvent measures the font anew and lays out
    // the rows.
    setFont(Value);
}

void TOutlookGroupedListControl::SetImages(const std::vector<QImage>* Value) {
    // Keeps the pointer, not a copy, so the vector must outlive its use here or be replaced by
    // another call.
    FImages = Value;
    viewport()->update();
}

void TOutlookGroupedListControl::changeEvent(QEvent* Event) {
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        AdjustItemsFont();
        viewport()->update();
    }
}

// ---- Layout

int TOutlookGroupedListControl::VertPos() const {
    return verticalScrollBar()->value();
}

int TOutlookGroupedListControl::HorzPos() const {
    return horizontalScrollBar()->value();
}

int TOutlookGroupedListControl::ClientWidth() const {
    return viewport()->width();
}

int TOutlookGroupedListControl::ClientHeight() const {
    return viewport()->height();
}

void TOutlookGroupedListControl::SetVertPos(int Value) {
    verticalScrollBar()->setValue(Value);
}

void TOutlookGroupedListControl::AdjustItemsFont() {
    QFontMetrics Metrics(font());
    // The comma reaches below the baseline and the caret high above it, so together they give a
    // usable height. The clamp keeps the value within the eight bits of the field.
    FThumbnailCaptionHeight = quint8(std::clamp(Metrics.boundingRect(QStringLiteral(",^")).height(), 0, 255));
    AdjustItemsSize(false);
}

// Renews the row height, the total width and the scroll ranges. With ASkipHeightCalc the rows per
// line, the stored block heights and the total height stay as they were, unless there are no rows,
// when the total becomes 0.
void TOutlookGroupedListControl::AdjustItemsSize(bool ASkipHeightCalc) {
    if (IsDestroying()) return;
    const bool HasRows = bool(GetFirstGroupItem());
    if (HasRows) {
        QFont Bold = font();
        Bold.setBold(true);
        const int TH = QFontMetrics(Bold).height();
        // Centres the button on the text line, which stands 7 pixels above the bottom of the group
        // row. With a row of 30 and a text height of 16 this gives 30 - 7 - 16 + 3 = 10. Small
        // rows could make it negative, hence the clamp.
        const int Offset = FGroupItemHeight - 7 - TH + (TH - kButtonSize) / 2;
        FGroupItemExpandButtonVertOffset = quint8(std::clamp(Offset, 0, 255));
    }
    if (FViewStyle == vsList) {
        int Height = FThumbnailOptions.ThumbnailHeight();
        // A handler may replace the height; the result is then raised to at least 1, so a row does
        // not vanish.
        if (OnGetChildItemHeight) OnGetChildItemHeight(this, font(), Height);
        FChildItemHeight = std::max(1, Height);
    } else {
        FChildItemHeight = FThumbnailOptions.ThumbnailHeight() + FThumbnailCaptionHeight +
                           FThumbnailOptions.VertSpacing() + 4;
    }
    if (!HasRows) {
        SetTotalItemsHeight(0);
    } else if (!ASkipHeightCalc) {
        auto Recompute = [this](int UsableWidth) {
            // Set before the heights, because CalcHeight reads the number per row. At least one
            // item goes in a row, however narrow the widget is.
            SetItemsPerRow(
                FViewStyle == vsList ? 1 : std::max(1, UsableWidth / std::max(1, GetChildItemWidth())));
            int Total = 0;
            for (TOGLItem* Top = GetFirstGroupItem().Get(); Top; Top = Top->NextSibling) {
                // Stored for collapsed and hidden groups too, so the value is ready when they are
                // opened or shown. The total below leaves them out.
                Top->ChildHeight = Top->bSuperGroup ? GetSuperGroupChildHeight(Top) : CalcHeight(Top);
                if (!ItemPassFilter(Top)) continue;
                Total += FGroupItemHeight;
                if (Top->States.Contains(nsExpanded)) Total += Top->ChildHeight;
            }
            SetTotalItemsHeight(Total);
        };
        const int Full = width() - 2 * frameWidth();
        // The first pass assumes that no scroll bar is needed. If the thumbnails turn out too
        // high, a second pass leaves room for the bar: with 490 pixels, items of 120 and a bar of
        // 20, four per row become three.
        Recompute(Full);
        if (FViewStyle == vsThumbnails && TotalItemsHeight() > ClientHeight())
            Recompute(Full - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
    int Width = 0;
    if (TAdvOutlookColumns* Columns = FOwner->Columns()) {
        for (int i = 0; i < Columns->Count(); ++i) {
            const TAdvOutlookColumn* C = Columns->Items(i);
            if (!C->Visible()) continue;
            // The column the list is grouped by takes no width unless the owner wants it
            // displayed.
            if (i == FOwner->GroupColumn() && !FOwner->GroupColumnDisplay()) continue;
            Width += C->Width();
        }
    }
    FTotalItemsWidth = Width;
    // Comes after both totals, since the ranges are taken from them.
    UpdateScrollBars();
    if (!Loading()) viewport()->update();
}

void TOutlookGroupedListControl::UpdateScrollBars() {
    const int H = ClientHeight();
    QScrollBar* V = verticalScrollBar();
    V->setPageStep(std::max(1, H));
    V->setSingleStep(std::max(1, FChildItemHeight));
    // The range is what does not fit: rows of 500 in a window of 200 scroll from 0 to 300. If
    // everything fits the range is 0 to 0, and Qt moves the position back inside it.
    V->setRange(0, std::max(0, TotalItemsHeight() - H));
    QScrollBar* Hz = horizontalScrollBar();
    Hz->setPageStep(std::max(1, ClientWidth()));
    Hz->setSingleStep(20);
    Hz->setRange(0, std::max(0, FTotalItemsWidth - ClientWidth()));
}

void TOutlookGroupedListControl::resizeEvent(QResizeEvent* Event) {
    QAbstractScrollArea::resizeEvent(Event);
    AdjustItemsSize(true);
}

// Qt calls this when a scroll bar moves. The picture is not shifted but painted anew at the new
// position. A sideways move is also reported through the columns' OnRefresh.
void TOutlookGroupedListControl::scrollContentsBy(int dx, int /*dy*/) {
    if (dx != 0)
        if (TAdvOutlookColumns* Columns = FOwner->Columns())
            if (Columns->OnRefresh) Columns->OnRefresh(Columns);
    viewport()->update();
}

int TOutlookGroupedListControl::GetChildItemWidth() const {
    // A list row spans the columns or the window, whichever is wider, so it also fills the space
    // to the right of narrow columns.
    if (FViewStyle == vsList) return std::max(ClientWidth(), FTotalItemsWidth);
    return FThumbnailOptions.ThumbnailWidth() + 2 * FThumbnailOptions.HorizSpacing();
}

int TOutlookGroupedListControl::CalcHeight(POGLItem Item) const {
    if (!Item) return 0;
    const int PerRow = std::max(1, ItemsPerRow());
    // Rounds up to whole lines: 7 items at 3 per line give (7 + 2) / 3 = 3 lines. In a list there
    // is one per line, so the lines equal ChildCount.
    const int Lines = (Item->ChildCount + PerRow - 1) / PerRow;
    int Height = Lines * FChildItemHeight;
    if (FViewStyle == vsThumbnails && Item->ChildCount > 0) Height += FThumbnailOptions.VertSpacing();
    return Height;
}

// More than a query: it also stores ChildHeight in the groups below, which GetDisplayRect and
// TryGroup read later. A null item gives 0.
int TOutlookGroupedListControl::GetSuperGroupChildHeight(POGLItem Item) {
    int Height = 0;
    for (TOGLItem* Group = Item ? Item->FirstChild : nullptr; Group; Group = Group->NextSibling) {
        Height += FGroupItemHeight;
        Group->ChildHeight = CalcHeight(Group);
        if (Group->States.Contains(nsExpanded) && ItemPassFilter(Group)) Height += Group->ChildHeight;
    }
    return Height;
}

bool TOutlookGroupedListControl::InSuperGroup(const TOGLItem* Item) const {
    const TOGLItem* Parent = Item->Parent;
    return Parent && Parent != RootItem().Get() && Parent->bSuperGroup;
}

// An item row takes the indent of its group, and a group is indented when it lies in a super
// group. Super groups and plain top-level groups start at 0.
int TOutlookGroupedListControl::IndentOf(const TOGLItem* Item) const {
    const TOGLItem* Group =
        Item->States.Contains(nsGroup) || Item->Parent == RootItem().Get() ? Item : Item->Parent;
    return Group && InSuperGroup(Group) ? FiSubIndentation : 0;
}

// The height a top-level row or a group of a super group takes with its block.
static int BlockHeight(const TOutlookGroupedListControl& C, const TOGLItem* Row) {
    // ChildHeight stays stored while a group is collapsed, so it must be added for expanded ones
    // alone.
    return C.GroupItemHeight() + (Row->States.Contains(nsExpanded) ? Row->ChildHeight : 0);
}

// Returns the place in the whole list, before scrolling; GetRealRect makes window coordinates of
// it. The position is summed from the top on every call, so the cost grows with the number of
// groups before the row. An empty rectangle means there is no place to give.
QRect TOutlookGroupedListControl::GetDisplayRect(POGLItem Item, bool ASkipChecks) const {
    TOGLItem* Row = Item.Get();
    TOGLItem* Root = RootItem().Get();
    if (!Row || Row == Root || Terminating()) return {};
    if (!ASkipChecks && !IsValidItem(Item)) return {};
    const bool IsGroup = Row->States.Contains(nsGroup) || Row->Parent == Root;
    TOGLItem* Group = IsGroup ? Row : Row->Parent;
    if (!Group) return {};
    // The top-level row above the item: the group itself, or the super group it lies in. Anything
    // nested deeper is turned away by the next test.
    TOGLItem* Top = Group->Parent == Root ? Group : Group->Parent;
    if (!Top || Top->Parent != Root) return {};
    int Y = 0;
    for (TOGLItem* T = Root->FirstChild; T && T != Top; T = T->NextSibling)
        if (ItemPassFilter(T)) Y += BlockHeight(*this, T);
    // Inside a super group, its own header comes first and then the shown groups before this one.
    if (Top != Group) {
        Y += FGroupItemHeight;
        for (TOGLItem* G = Top->FirstChild; G && G != Group; G = G->NextSibling)
            if (ItemPassFilter(G)) Y += BlockHeight(*this, G);
    }
    if (IsGroup) return QRect(0, Y, FTotalItemsWidth, FGroupItemHeight);
    const int PerRow = std::max(1, ItemsPerRow());
    const int Position = GetChildItemIndex(Row);
    // Skips the group header and the full lines before the item. With a header of 30, lines of 20
    // and one item per line, position 2 starts 30 + 40 = 70 below the top of its group.
    Y += FGroupItemHeight + (Position / PerRow) * FChildItemHeight;
    const int Width = GetChildItemWidth();
    return QRect(Width * (Row->Index % PerRow) * (PerRow > 1 ? 1 : 0), Y, Width, FChildItemHeight);
}

QRect TOutlookGroupedListControl::GetRealRect(POGLItem Item, bool IncludeChildren) const {
    QRect R = GetDisplayRect(Item, true);
    if (R.isNull()) return {};
    // One pixel more on each side, so that lines drawn along the edge are repainted too.
    R.adjust(-1, -1, 1, 1);
    R.translate(-HorzPos(), -VertPos());
    if (IncludeChildren && Item && (Item->States.Contains(nsGroup) || Item->Parent == RootItem().Get()))
        R.setBottom(R.bottom() + Item->ChildHeight);
    return R;
}

void TOutlookGroupedListControl::InvalidateItem(POGLItem Item, bool IncludeChildren) {
    // Nothing is repainted row by row during an update, when places may still change.
    if (!Item || UpdateCount() > 0) return;
    const QRect R = GetRealRect(Item, IncludeChildren);
    if (!R.isNull()) viewport()->update(R.adjusted(0, 0, 1, 1));
}

// Moves the list as little as needed and returns whether it moved. A row that is already in view
// leaves the position alone.
bool TOutlookGroupedListControl::ScrollIntoView(POGLItem Item, bool AutoScrollOnExpand, bool ASkipChecks) {
    if (!Item || (!ASkipChecks && !IsValidItem(Item))) return false;
    QRect R = GetDisplayRect(Item, true);
    if (R.isNull()) return false;
    const int Old = VertPos();
    const int H = ClientHeight();
    int P = Old;
    int Top = R.top();
    const int Bottom = R.top() + R.height();
    const bool Group = Item->States.Contains(nsGroup) || Item->Parent == RootItem().Get();
    if (AutoScrollOnExpand && Group && Item->States.Contains(nsExpanded) &&
        AutoOptions().Contains(toAutoScrollOnExpand)) {
        if (Top < P)
            P = Top;
        else if (Bottom + Item->ChildHeight > P + H)
            P = (R.height() + Item->ChildHeight <= H) ? Bottom + Item->ChildHeight - H : Top;
    } else {
        // For an item in the first line the group header is brought into view along with it.
        if (!Group && GetChildItemIndex(Item) < std::max(1, ItemsPerRow())) Top -= FGroupItemHeight;
        if (Top < P) P = Top;
        // Tested after the top, so if both edges cannot be met the lower edge wins.
        if (P < Bottom - H) P = Bottom - H;
    }
    SetVertPos(P);
    // Reads the position back, because the scroll bar may have cut the wanted value to its range.
    return VertPos() != Old;
}

// ---- Hit testing

TOGLItemHitTest TOutlookGroupedListControl::GroupPart(int X, int Y, int Top, int Left) const {
    const int Offset = FGroupItemExpandButtonVertOffset;
    // Two pixels of slack above and below the button: with an offset of 10 the band runs from 8 to
    // 20.
    const bool InBand = Y - Top >= Offset - 2 && Y - Top < Offset + kButtonSize + 2;
    const bool Boxes = FOwner->CheckBoxes();
    if (Boxes && InBand && X >= Left + 2 && X < Left + 20) return htCheckBox;
    if (FShowNodes) {
        // With boxes and no indent the button starts at 17 and reaches to 28. The box is tested
        // first and covers 2 to 19, so 17 to 19 count as the box. Without boxes the button covers
        // 2 to 13.
        const int From = Left + (Boxes ? kBox : 0) + 2;
        if (InBand && X >= From && X < From + kButtonSize + 3) return htOnExpandButton;
    }
    return htOnItem;
}

TOGLItemHitTest TOutlookGroupedListControl::ItemPart(int X, int Y, const QRect& Row, bool InSuper) const {
    // Thumbnails know a picture and a caption strip along the lower edge; no tick box is looked
    // for there.
    if (FViewStyle == vsThumbnails)
        return Y >= Row.bottom() - FThumbnailCaptionHeight ? htOnItemLabel : htOnItem;
    if (FOwner->CheckBoxes()) {
        const int Left = Row.left() + (InSuper ? FiSubIndentation + 2 : 0);
        // Centres the box in the row: at a height of 21 it starts 3 pixels down.
        const int Top = Row.top() + (Row.height() - kBox) / 2;
        if (X >= Left && X < Left + kBox && Y >= Top && Y < Top + kBox) return htCheckBox;
    }
    return htOnItem;
}

// Tests one group and its children. On a miss it moves Top past the block, so the caller can go on
// with the next group. True ends the search, even when no item was found.
bool TOutlookGroupedListControl::TryGroup(TOGLItem* Group, int X, int Y, int& Top, int Left,
                                          TOGLItemHitInfo& HitInfo) const {
    HitInfo.GroupItem = Group;
    if (Y >= Top && Y < Top + FGroupItemHeight) {
        HitInfo.HitItem = Group;
        HitInfo.HitTest = GroupPart(X, Y, Top, Left);
        return true;
    }
    Top += FGroupItemHeight;
    if (!Group->States.Contains(nsExpanded)) return false;
    const int PerRow = std::max(1, ItemsPerRow());
    const int Width = std::max(1, GetChildItemWidth());
    if (Y >= Top && Y < Top + Group->ChildHeight && X < Width * PerRow) {
        // Whole lines above the point times the items per line, plus the place within the line.
        // With 3 per line, items 120 wide and 100 high, a point at X 250 and 130 below the header
        // gives 1 * 3 + 2 = 5.
        const int Position = (Y - Top) / std::max(1, FChildItemHeight) * PerRow + X / Width;
        // The last line may be partly filled. A point in its empty part leaves HitItem null and
        // still counts as inside this group.
        if (Position < Group->ChildCount) {
            POGLItem Child = GetChildItemByIndex(Group, Position);
            if (Child) {
                HitInfo.HitItem = Child;
                const QRect Row(Width * (Position % PerRow), Top + (Position / PerRow) * FChildItemHeight,
                                Width, FChildItemHeight);
                HitInfo.HitTest = ItemPart(X, Y, Row, Left > 0);
            }
        }
        return true;
    }
    Top += Group->ChildHeight;
    return false;
}

void TOutlookGroupedListControl::GetHitTestInfoAt(int X, int Y, TOGLItemHitInfo& HitInfo,
                                                  bool Relative) const {
    // Starts from the first group and no item, which is also the answer for a point left of or
    // above the rows.
    HitInfo = TOGLItemHitInfo{GetFirstGroupItem(), nullptr, htInClientArea};
    // Relative means window coordinates; the scroll position turns them into list coordinates, as
    // GetDisplayRect gives them.
    if (Relative) {
        X += HorzPos();
        Y += VertPos();
    }
    // A point to the right of the columns counts as their last pixel, so the row there is still
    // hit. If the columns have no width, X becomes -1 and the next test ends the search.
    if (X >= FTotalItemsWidth) X = FTotalItemsWidth - 1;
    if (X < 0 || Y < 0 || Y >= TotalItemsHeight()) {
        if (Y >= TotalItemsHeight()) HitInfo.GroupItem = LastTopLevel();
        return;
    }
    int Top = 0;
    for (TOGLItem* T = GetFirstGroupItem().Get(); T; T = T->NextSibling) {
        if (!ItemPassFilter(T)) continue;
        if (!T->bSuperGroup) {
            if (TryGroup(T, X, Y, Top, 0, HitInfo)) return;
            continue;
        }
        if (Y >= Top && Y < Top + FGroupItemHeight) {
            HitInfo.GroupItem = T;
            HitInfo.HitItem = T;
            HitInfo.HitTest = GroupPart(X, Y, Top, 0);
            return;
        }
        Top += FGroupItemHeight;
        if (!T->States.Contains(nsExpanded)) continue;
        // The groups of a super group are tested one after another with the same running Top, and
        // with the indent as their left edge.
        for (TOGLItem* G = T->FirstChild; G; G = G->NextSibling)
            if (ItemPassFilter(G) && TryGroup(G, X, Y, Top, FiSubIndentation, HitInfo)) return;
    }
    HitInfo.GroupItem = LastTopLevel();
}

POGLItem TOutlookGroupedListControl::GetItemAt(int X, int Y, bool Relative) const {
    TOGLItemHitInfo Info;
    GetHitTestInfoAt(X, Y, Info, Relative);
    return Info.HitItem;
}

TOGLItem* TOutlookGroupedListControl::LastTopLevel() const {
    return RootItem()->LastChild;
}

// Returns the width the column needs for its caption and for the rows. Column 0 and an index out
// of range give 0.
int TOutlookGroupedListControl::GetMaxWidthOfColumn(int iColumn) {
    TAdvOutlookColumns* Columns = FOwner->Columns();
    if (!Columns || iColumn < 1 || iColumn >= Columns->Count()) return 0;
    const TAdvOutlookColumn* Column = Columns->Items(iColumn);
    int Result = QFontMetrics(font()).horizontalAdvance(RemoveHTML(Column->Caption())) + 10;
    const QFontMetrics Metrics(Column->Font().Font());
    // True if no visible column stands to the right; such a column also needs room for the
    // vertical scroll bar while that is shown.
    bool LastVisible = true;
    for (int i = iColumn + 1; i < Columns->Count(); ++i)
        if (Columns->Items(i)->Visible()) LastVisible = false;
    const bool BarShown = verticalScrollBar()->isVisible();
    for (POGLItem Item = GetNextItem(RootItem()); Item; Item = GetNextItem(Item)) {
        // Group rows hold no column text, so they do not count.
        if (Item->States.Contains(nsGroup) || Item->Parent == RootItem().Get() || Item->FirstChild) continue;
        switch (Column->ColumnType()) {
            case ctText:
            case ctURL: {
                // Rows may hold fewer strings than there are columns: such a row needs no width here.
                const TFastStringList* Data = Item->Data.data.get();
                if (!Data || Data->Count() <= iColumn - 1) continue;
                // The strings start at 0 and the columns here at 1, hence the step of one. The
                // extra 6 pixels are room around the text.
                int Width = Metrics.horizontalAdvance(Data->Strings(iColumn - 1)) + 6;
                // The first text column also carries the indent and the tick box, so their room is
                // added there.
                if (iColumn == 1) Width += FiSubIndentation + (FOwner->CheckBoxes() ? 17 : 0);
                if (LastVisible && BarShown) Width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
                Result = std::max(Result, Width);
                break;
            }
            case ctImage:
                if (FImages && !FImages->empty()) Result = FImages->front().width();
                break;
            case ctCheckBox:
                Result = 17;
                break;
            case ctProgress:
                Result = 100;
                break;
        }
    }
    return Result;
}

// ---- Drag runner

void TOutlookGroupedListControl::SetDragRunner(TDragRunner Runner) {
    // An empty runner brings back the Qt drag, so there is always something to call.
    FDragRunner = Runner ? std::move(Runner) : TDragRunner(RunQtDrag);
}
