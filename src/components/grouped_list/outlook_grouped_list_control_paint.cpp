// Painting of the grouped list: background, group rows, the marks of item
// rows (their content is the owner's), the empty-list text and the rubber band.
#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>

#include "components/outlook_grouped_list_control.h"

namespace {

// These colours and the ones passed around below are TColor values; Q turns them into Qt colours
// at the moment of painting.
constexpr TColor kGroupBottomLine = 0xE0A47B;
constexpr TColor kGroupSeparator = 0xF9F0EA;
constexpr TColor kDropTarget = 0xC2EEFF;
constexpr TColor kDropTargetRow = 0xEDFAFF;
constexpr TColor kPaleSelection = 0xF6E9E0;
constexpr TColor kBand = 0xC56A31;

QColor Q(TColor C) {
    return ColorToQColor(C);
}

// A one-pixel checkerboard in two colours.
QBrush Dotted(TColor A, TColor B) {
    // The side is even, so (x + y) % 2 continues without a seam where tiles meet. A takes the even
    // pixels and B the odd ones. The brush is anchored to the painter's brush origin, not to the
    // filled rectangle, so separately filled edges keep one common phase.
    QImage Pattern(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) Pattern.setPixelColor(x, y, ((x + y) % 2) ? Q(B) : Q(A));
    return QBrush(Pattern);
}

// The focus rectangle as the system draws it: every other pixel of its one-pixel
// frame inverted against the colour below (Back).
void DrawFocusFrame(QPainter& Canvas, const QRect& R, TColor Back) {
    if (R.width() < 1 || R.height() < 1) return;
    // The XOR flips all three colour bytes: a Back of 0xC56A31 is paired with 0x3A95CE. The
    // corners are filled twice, which is harmless because the dots are painted as plain colours
    // and not inverted in place.
    const QBrush Brush = Dotted(Back, Back ^ 0xFFFFFF);
    Canvas.fillRect(QRect(R.left(), R.top(), R.width(), 1), Brush);
    Canvas.fillRect(QRect(R.left(), R.bottom(), R.width(), 1), Brush);
    Canvas.fillRect(QRect(R.left(), R.top(), 1, R.height()), Brush);
    Canvas.fillRect(QRect(R.right(), R.top(), 1, R.height()), Brush);
}

}  // namespace

void TOutlookGroupedListControl::paintEvent(QPaintEvent* Event) {
    // Stored before painting starts, because InternalPaintWindow hands this rectangle on to the
    // owner.
    FUpdWindow = Event->rect();
    QPainter Canvas(viewport());
    Canvas.setClipRect(Event->rect());
    InternalPaintWindow(Canvas, false);
}

void TOutlookGroupedListControl::DrawDottedLine(QPainter& Canvas, const QRect& R, TColor Brush, TColor Text) {
    if (R.isEmpty()) return;
    Canvas.fillRect(R, Dotted(Brush, Text));
}

// Walks the top-level rows and lets PaintGroupBlock draw what meets the visible band. With
// OnlySelectedItems the background, the empty text and the rubber band are left out, and
// unselected rows keep their place but are not drawn.
void TOutlookGroupedListControl::InternalPaintWindow(QPainter& Canvas, bool OnlySelectedItems) {
    if (Terminating()) return;
    if (!OnlySelectedItems) Canvas.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), Q(FColor));
    FOwner->SetUpdWindow(FUpdWindow);
    // These records describe one pass only. They are cleared first, so they stay null or empty
    // when the pass draws no group or no child.
    FFirstDrawnGroup = FFirstDrawnChild = FLastDrawnChild = nullptr;
    FFirstGroupRect = FFirstChildRect = QRect();
    FRowsDrawn = 0;
    bool Drawn = false, Done = false;
    // Top is counted in content coordinates from the start of the list, without the scroll offset;
    // PaintGroupBlock subtracts that when it builds rectangles.
    int Top = 0;
    for (TOGLItem* T = GetFirstGroupItem().Get(); T && !Done; T = T->NextSibling) {
        if (!ItemPassFilter(T)) continue;
        Top = PaintGroupBlock(Canvas, T, Top, OnlySelectedItems, Drawn, Done);
    }
    FFocusScrollPos = VertPos();
    FFocusScrollRange = verticalScrollBar()->maximum();
    // Drawn is still false when the filter rejects every row, so the text appears then too, not
    // just for a list without rows.
    if (!Drawn && !OnlySelectedItems) {
        const QString Empty = FOwner->EmptyString();
        if (!Empty.isEmpty()) {
            Canvas.setPen(palette().color(QPalette::Text));
            Canvas.setFont(font());
            Canvas.drawText(QRect(0, 10, width(), 30), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                            Empty);
        }
    }
    // Painted last so that it lies over the rows.
    if (!OnlySelectedItems) PaintSelectionRectangle(Canvas);
}

// Paints a top-level row (or a group of a super group) with its block when
// they meet the visible band; returns the top of the next row. A block wholly
// above the band costs one addition, the first row below it ends the paint.
int TOutlookGroupedListControl::PaintGroupBlock(QPainter& Canvas, TOGLItem* Group, int Top, bool OnlySelected,
                                                bool& Drawn, bool& Done) {
    const int Band = VertPos(), BandEnd = VertPos() + ClientHeight();
    const bool Expanded = Group->States.Contains(nsExpanded);
    // The next row's position rests on ChildHeight, so it must match the height the shown children
    // take up. With Top 100, a group height of 30 and a ChildHeight of 60, the block ends at 190,
    // or at 130 when collapsed.
    const int BlockEnd = Top + FGroupItemHeight + (Expanded ? Group->ChildHeight : 0);
    if (BlockEnd <= Band) return BlockEnd;
    if (Top >= BandEnd) {
        // Until something has been drawn, a row below the band only adds its height and the walk
        // goes on.
        if (Drawn) Done = true;
        return BlockEnd;
    }
    const int Left = -HorzPos();
    const int Right = std::max(ClientWidth(), FTotalItemsWidth) - HorzPos();
    // The two-point QRect constructor includes its second corner, hence the - 1 on both
    // coordinates.
    const QRect GroupRect(QPoint(Left, Top - Band), QPoint(Right - 1, Top - Band + FGroupItemHeight - 1));
    // The group row is drawn whenever its block reaches the band, even if the row itself has
    // scrolled off above. FFirstDrawnGroup is then the group that the topmost visible children
    // belong to, and FFirstGroupRect has a negative top.
    if (!OnlySelected || Group->States.Contains(nsSelected)) {
        DrawItem(Canvas, GroupRect, Group);
        if (!FFirstDrawnGroup) {
            FFirstDrawnGroup = Group;
            FFirstGroupRect = GroupRect;
        }
        Drawn = true;
    }
    int Y = Top + FGroupItemHeight;
    if (!Expanded) return Y;
    // Each nested group starts where the one before it ended. Done can stop this loop early and
    // leave Y short, so BlockEnd is what gets returned.
    if (Group->bSuperGroup) {
        for (TOGLItem* G = Group->FirstChild; G && !Done; G = G->NextSibling) {
            if (!ItemPassFilter(G)) continue;
            Y = PaintGroupBlock(Canvas, G, Y, OnlySelected, Drawn, Done);
        }
        return BlockEnd;
    }
    Canvas.setPen(Q(clBlue));
    // At least one column, since PerRow is a divisor below.
    const int PerRow = std::max(1, ItemsPerRow());
    const int Width = GetChildItemWidth();
    int Position = 0;
    for (TOGLItem* Child = Group->FirstChild; Child; Child = Child->NextSibling) {
        if (!ItemPassFilter(Child)) continue;
        // Children fill the grid row by row: with PerRow 3, Position 7 lands in row 2, column 1,
        // both counted from 0.
        const int RowTop = Y + (Position / PerRow) * FChildItemHeight;
        const int Column = Position % PerRow;
        // Advanced before the tests below, so a child that is off screen or unselected still
        // occupies its cell. Children rejected by the filter take none.
        ++Position;
        if (RowTop + FChildItemHeight <= Band) continue;
        // Row tops never decrease along the sibling chain, so nothing after this child can be
        // visible; Done also stops the callers' loops.
        if (RowTop >= BandEnd) {
            Done = true;
            break;
        }
        if (OnlySelected && !Child->States.Contains(nsSelected)) continue;
        const QRect R(Left + Column * Width, RowTop - Band, Width, FChildItemHeight);
        DrawItem(Canvas, R, Child);
        if (!FFirstDrawnChild) {
            FFirstDrawnChild = Child;
            FFirstChildRect = R;
        }
        FLastDrawnChild = Child;
        Drawn = true;
    }
    return BlockEnd;
}

// Nothing happens for a null item. The save and restore pair keeps the fonts, pens and clipping of
// one row from reaching the next. A row directly under the root is drawn as a group even without
// nsGroup.
void TOutlookGroupedListControl::DrawItem(QPainter& TargetCanvas, const QRect& TargetRect, POGLItem Item) {
    TOGLItem* Row = Item.Get();
    if (!Row) return;
    ++FRowsDrawn;
    TargetCanvas.save();
    if (Row->States.Contains(nsGroup) || Row->Parent == RootItem().Get())
        DrawGroupRow(TargetCanvas, TargetRect, Row);
    else
        DrawItemRow(TargetCanvas, TargetRect, Row);
    TargetCanvas.restore();
}

// Gives "2 / 5" for five children with two selected under multi-selection, and plain "5" when none
// is selected. With check boxes the first number is the checked count, shown once the group's
// check state is not 0, and a super group has both numbers passed through
// GetSuperGroupGrandChilds.
QString TOutlookGroupedListControl::CountText(const TOGLItem* Item) const {
    int Count = Item->ChildCount, Part = 0;
    bool ShowPart = false;
    if (!FOwner->CheckBoxes()) {
        Part = Item->ChildSelectedCount;
        ShowPart = Part > 0 && MultiSelect();
    } else {
        Part = Item->iCheckedCount;
        if (Item->bSuperGroup) GetSuperGroupGrandChilds(const_cast<TOGLItem*>(Item), Count, Part);
        ShowPart = Item->iCheckState != 0;
    }
    const QString Total = QString::number(Count);
    return ShowPart ? QString::number(Part) + QStringLiteral(" / ") + Total : Total;
}

void TOutlookGroupedListControl::DrawGroupRow(QPainter& Canvas, QRect R, TOGLItem* Item) {
    int Left = R.left() + IndentOf(Item);
    // Right and Bottom lie one pixel past the row, unlike QRect's own right() and bottom(). In a
    // row 22 pixels high with Top 0, the background takes rows 0 to 19 and the bottom line rows 20
    // and 21.
    const int Top = R.top(), Right = R.right() + 1, Bottom = R.bottom() + 1;
    const bool Focused = hasFocus();
    const bool IsFocusedRow = FocusedItem().Get() == Item;
    const bool Selected = Item->States.Contains(nsSelected);
    const bool DropTarget = FDropTargetGroup.Get() == Item;
    const bool Strong = IsFocusedRow && (Focused || !FHideSelection);
    // G2, G3: the bottom line and the background.
    Canvas.fillRect(QRect(QPoint(Left, Bottom - 2), QPoint(Right - 1, Bottom - 1)), Q(kGroupBottomLine));
    // The first match wins, so a drop target hides the selection colour. A selected group that is
    // not Strong keeps the plain group colour, and clNone leaves whatever was painted beneath.
    const QRect Back(QPoint(Left, Top), QPoint(Right - 1, Bottom - 3));
    if (DropTarget)
        Canvas.fillRect(Back, Q(kDropTarget));
    else if (Selected && Strong)
        Canvas.fillRect(Back, Q(FGroupSelectionColor));
    else if (FGroupColor != clNone)
        Canvas.fillRect(Back, Q(FGroupColor));
    // G4: the focus frame.
    if (Focused && IsFocusedRow) {
        // Each pair is a colour and its inverse, as in DrawFocusFrame: 0xC56A31 ^ 0xFFFFFF is
        // 0x3A95CE. The lower edge uses a second pair built the same way.
        const TColor B1 = Selected ? 0x3A95CE : clBlack, T1 = Selected ? 0xC56A31 : clWhite;
        DrawDottedLine(Canvas, QRect(Left, Top, Right - Left, 1), B1, T1);
        DrawDottedLine(Canvas, QRect(Left, Top, 1, Bottom - 1 - Top), B1, T1);
        DrawDottedLine(Canvas, QRect(Right - 1, Top, 1, Bottom - 1 - Top), B1, T1);
        const TColor B2 = Selected ? 0x1F5B84 : clBlack, T2 = Selected ? 0xE0A47B : clWhite;
        DrawDottedLine(Canvas, QRect(Left, Bottom - 3, Right - Left, 1), B2, T2);
    }
    // G5: the separator from the previous group's last item row.
    const TOGLItem* Prev = Item->PrevSibling;
    // The separator shares its pixel row with the top edge of the focus frame, so it is skipped
    // when that frame was drawn.
    if (Prev && Prev->States.Contains(nsExpanded) && Prev->ChildCount > 0 && !(Focused && IsFocusedRow))
        Canvas.fillRect(QRect(Left, Top, Right - Left, 1), Q(DropTarget ? kDropTarget : kGroupSeparator));
    // G6, G7: tick box and expand button.
    const int Offset = FGroupItemExpandButtonVertOffset;
    if (FOwner->CheckBoxes()) {
        DrawCheck(Canvas, QRect(Left, Top + Offset - 1, 15, 15), Item->iCheckState, true, clBlack,
                  FOwner->CheckBoxStyle());
        // Moves the expand button, caption and count area to the right of the tick box.
        Left += 15;
    }
    if (Item->ChildCount > 0 && FShowNodes)
        Canvas.drawImage(Left + 3, Top + Offset,
                         Item->States.Contains(nsExpanded) ? MinusImage() : PlusImage());
    // G8 - G11: the caption.
    const QString Count = CountText(Item);
    QString Caption = QStringLiteral("  ");
    if (OnGetCaption) OnGetCaption(this, Item, Caption);
    const bool SelectedText = Selected && Strong && FGroupSelectionTextColor != clNone;
    Canvas.setFont(FGroupFont.Font());
    Canvas.setPen(Q(SelectedText ? FGroupSelectionTextColor : FGroupFont.Color()));
    const int CountWidth = QFontMetrics(FGroupFont.Font()).horizontalAdvance(Count);
    // The 22 pixels for the button are kept even when a childless group shows none, so captions
    // line up. With Right 300 and a CountWidth of 20 the last text pixel is 267.
    QRect Text(QPoint(Left + (FShowNodes ? 22 : 4), Top),
               QPoint(Right - 12 - CountWidth - 1, Bottom - 7 - 1));
    if (FImages && OnGetGroupImageIndex) {
        int Index = -1;
        OnGetGroupImageIndex(this, Item, Index);
        // An Index left at -1 or outside the image list means no image, and the caption keeps its
        // full width.
        if (Index >= 0 && Index < int(FImages->size())) {
            const QImage& Image = (*FImages)[std::size_t(Index)];
            Canvas.drawImage(Text.left(), Bottom - 6 - Image.height(), Image);
            Text.setLeft(Text.left() + Image.width() + 4);
        }
    }
    // Any caption with a '<' goes to HTMLPaint, even if the sign is meant literally; other
    // captions are shortened with an ellipsis to fit.
    if (!Caption.contains(QLatin1Char('<'))) {
        const QString Shown =
            QFontMetrics(FGroupFont.Font()).elidedText(Caption, Qt::ElideRight, Text.width());
        Canvas.drawText(Text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, Shown);
    } else {
        HTMLPaint(Canvas, Caption, Text);
    }
    // G12 - G14: the count.
    if (FGroupShowCount) {
        TColor CountColor = FGroupCountFont.Color();
        if (Selected && Strong && FGroupSelectionTextColor != clNone) CountColor = FGroupSelectionTextColor;
        Canvas.setFont(FGroupCountFont.Font());
        Canvas.setPen(Q(CountColor));
        // With a real owner the count is placed against the edge of the client area, so it stays
        // in view when the rows are wider than that.
        const int CountRight = (FOwner != &FNoOwner ? ClientWidth() : Right) - 7;
        const QRect CountRect(QPoint(Left + 22, Top), QPoint(CountRight - 1, Bottom - 7 - 1));
        Canvas.drawText(CountRect, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, Count);
    }
}

bool TOutlookGroupedListControl::HTMLPaint(QPainter& Canvas, const QString& s, QRect fr) {
    THTMLPictures Pictures;
    Pictures.ImageList = FImages;
    const QSize Size = HTMLMeasure(s, Canvas.font(), fr.width(), Pictures);
    // Moves short text to the bottom, where plain captions sit too. For a rectangle covering rows
    // 0 to 29 and a text height of 14, the top becomes 16. The measuring uses the canvas font, so
    // the caller must set it first.
    if (Size.height() + 4 < fr.height()) fr.setTop(fr.bottom() + 1 - Size.height());
    HTMLDrawText(Canvas, s, fr, Pictures);
    return true;
}

void TOutlookGroupedListControl::DrawItemRow(QPainter& Canvas, QRect R, TOGLItem* Item) {
    R.setLeft(R.left() + IndentOf(Item));
    const bool Selected = Item->States.Contains(nsSelected);
    // Selection takes precedence over the drop-target tint, which marks all unselected children of
    // the target group. The pale colour is used when the list lacks focus and FHideSelection is
    // set.
    if (Selected)
        Canvas.fillRect(R, Q((hasFocus() || !FHideSelection) ? FIntSelectionColor : kPaleSelection));
    else if (FDropTargetGroup && FDropTargetGroup.Get() == Item->Parent)
        Canvas.fillRect(R, Q(kDropTargetRow));
    Canvas.fillRect(QRect(R.left(), R.bottom(), R.width(), 1), Q(clBtnFace));
    // Leaves out the bottom pixel row, so the handler cannot paint over the dividing line.
    const QRect Content(R.left(), R.top(), R.width(), R.height() - 1);
    if (OnDrawItem) {
        Canvas.save();
        Canvas.setFont(font());
        // Intersecting keeps the clip already set for the update area; replacing it would let the
        // handler paint outside that area.
        Canvas.setClipRect(Content, Qt::IntersectClip);
        OnDrawItem(this, Canvas, Content, Item);
        Canvas.restore();
    }
    // Drawn after the handler so that its content cannot cover the frame. The base colour follows
    // the row's fill, as the dots are computed from it and not read from the canvas.
    if (hasFocus() && FocusedItem().Get() == Item)
        DrawFocusFrame(Canvas, Content, QColorToColor(Q(Selected ? FIntSelectionColor : FColor)));
}

void TOutlookGroupedListControl::PaintSelectionRectangle(QPainter& TargetCanvas) {
    if (!FStates.Contains(lsMouseSelecting)) return;
    const QRect R = GetSelectionDisplayRect();
    if (R.isEmpty()) return;
    TargetCanvas.save();
    if (FDrawSelectionMode == dsmDottedRectangle) {
        DrawFocusFrame(TargetCanvas, R, clBlack);
    } else {
        QColor Fill = Q(kBand);
        // About half opaque (127 of 255), so the rows show through.
        Fill.setAlpha(127);
        TargetCanvas.fillRect(R, Fill);
        TargetCanvas.setPen(Q(kBand));
        TargetCanvas.setBrush(Qt::NoBrush);
        // A one-pixel outline from drawRect reaches one pixel beyond the rectangle's width and
        // height, so both are reduced to stay within R.
        TargetCanvas.drawRect(R.adjusted(0, 0, -1, -1));
    }
    TargetCanvas.restore();
}
