// The results list's cells: their geometry, the five cell types, formatted
// text, progress bars, the frame and the busy spinner.
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <cmath>

#include "components/adv_outlook_list.h"

namespace {
QColor Q(TColor C) {
    return ColorToQColor(C);
}

// A row of a list whose first top-level row is a super group.
bool SuperGroupsShown(const TOutlookGroupedListControl& L) {
    // One row decides for the whole list, and an empty list, which has no first item, counts as
    // having no super groups.
    POGLItem First = L.GetFirstGroupItem();
    return First && First->bSuperGroup;
}

// Accepts surrounding blanks, so " 7 " gives 7, while "1.5", "x" and an empty string return false
// and leave Value at 0.
bool ToWhole(const QString& S, int& Value) {
    bool Ok = false;
    Value = S.trimmed().toInt(&Ok);
    return Ok;
}
}  // namespace

// Counts the bar only while it is visible, because a hidden one takes no room from the last column
// in GetCellRect.
int TAdvOutlookList::GetVertScrollBarWidth() const {
    const QScrollBar* Bar = FList->verticalScrollBar();
    return Bar && Bar->isVisible() ? FList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
}

// A null rectangle means that the column has no cell in this row, and DrawItem tests for exactly
// that. Other cells get their place by adding up section widths in header order until the section
// that maps to ColIndex is reached.
QRect TAdvOutlookList::GetCellRect(const QRect& ItemRect, int ColIndex) const {
    TAdvOutlookColumns& Cols = *FColumns;
    if (ColIndex < 0 || ColIndex >= Cols.Count()) return {};
    if (ColIndex == FGroupColumn && FGroupColumnDisplay == gdHidden) return {};
    if (!Cols.Items(ColIndex)->Visible()) return {};
    const int Top = ItemRect.top(), Bottom = ItemRect.bottom() + 1;  // bottom exclusive
    // The preview cell ignores the sections and takes the full row width at the bottom. With a row
    // from y 0 to 59 and a preview height of 20, Bottom is 60 and the cell covers 40 to 59.
    if (IsPreviewColumn(ColIndex))
        return QRect(QPoint(ItemRect.left(), Bottom - FPreviewSettings.Height()),
                     QPoint(ItemRect.right(), Bottom - 1));
    // The remaining cells give up that strip while the preview is active, so in the same row they
    // end at y 39.
    const int CellBottom = Bottom - (FPreviewSettings.Active() ? FPreviewSettings.Height() : 0);
    int Left = ItemRect.left();
    const int Count = int(FSections.size());
    for (int S = 0; S < Count; ++S) {
        int Width = FSections[std::size_t(S)].Width;
        const int Col = MapHeaderSecToCol(S);
        if (S == Count - 1) {
            // The header's last section runs to its right edge, and the cells with it.
            if (FHeader && FHeader->Sections().Count() == Count) Width = FHeader->GetWidth(S);
            // The section may map to no valid column, hence the range check. The last cell gets
            // the larger of the header's and the column's width, less the visible scroll bar and
            // two pixels.
            const int ColWidth = Col >= 0 && Col < Cols.Count() ? Cols.Items(Col)->Width() : 0;
            Width = std::max(Width, ColWidth) - GetVertScrollBarWidth() - 2;
        }
        // With Left 100 and Width 50 the cell covers pixels 100 to 148, which leaves 149 free
        // before the next cell starts at 150.
        if (Col == ColIndex) {
            // From Left to Left + Width - 1, the right edge exclusive.
            return QRect(QPoint(Left, Top), QPoint(Left + Width - 2, CellBottom - 1));
        }
        Left += Width;
    }
    return {};
}

// Draws the markup unless MeasureOnly is set, and in both cases looks up the link under MousePos,
// which must be in the same coordinates as R. Returns true only when a link is found; otherwise
// Anchor comes back empty.
bool TAdvOutlookList::HTMLPaint(QPainter& Canvas, const QString& S, const QRect& R, QPoint MousePos,
                                QString& Anchor, bool MeasureOnly) {
    THTMLPictures Pictures = PictureContainer;
    // The fallback to the list's own images is set on the local Pictures, so PictureContainer
    // keeps its empty ImageList.
    if (!Pictures.ImageList) Pictures.ImageList = FImages;
    // A cell one line high shows its text on that line, clipped like plain
    // text; wrapped, a path would break at its first backslash and show
    // only its drive.
    const bool Wrap = R.height() >= 2 * QFontMetrics(Canvas.font()).lineSpacing();
    if (!MeasureOnly) HTMLDrawText(Canvas, S, R, Pictures, Wrap);
    Anchor.clear();
    if (!R.contains(MousePos)) return false;
    // The lookup must use the same wrapping decision as the drawing, or links would be searched
    // for where the text was not painted. It works relative to the top left of R.
    Anchor = HTMLAnchorAt(S, Canvas.font(), Wrap ? R.width() : 0, MousePos - R.topLeft(), Pictures);
    return !Anchor.isEmpty();
}

// Paints one row cell by cell. Each cell goes through the same stages: geometry, indentation,
// value, colours, background, column line and finally the content for its column type.
void TAdvOutlookList::DrawItem(QPainter& ItemCanvas, POGLItem Item, const QRect& ItemRect) {
    if (FbInListOperation || !Item || !Item->Data.data) return;
    const TFastStringList& Data = *Item->Data.data;
    TAdvOutlookColumns& Cols = *FColumns;
    const bool Super = SuperGroupsShown(*FList);
    // With HideSelection on, a selected row looks selected only while the list has the focus.
    const bool Selected = Item->States.Contains(nsSelected) && (FList->hasFocus() || !FList->HideSelection());
    for (int c = 0; c < Cols.Count(); ++c) {
        TAdvOutlookColumn* Col = Cols.Items(c);
        if (c == FGroupColumn && FGroupColumnDisplay != gdVisible) continue;
        if (!Col->Visible()) continue;
        QRect R = GetCellRect(ItemRect, c);
        if (R.isNull()) continue;
        if (!FUpdWindow.isNull()) {
            if (R.left() > FUpdWindow.right()) break;
            if (R.right() < FUpdWindow.left()) continue;
        }
        // The skips above leave the painter untouched. From here on every way out of the loop body
        // needs a matching restore, or the clip, font and pen of one cell would leak into the
        // next.
        ItemCanvas.save();
        if (FCheckBoxes && Col->HeaderSecIndex() == 0) {
            DrawCheck(ItemCanvas, QRect(R.left(), R.top(), 15, R.height()), Item->iCheckState, true, clBlack,
                      FCheckBoxStyle);
            R.setLeft(R.left() + 17);
        }
        // The first section's cell keeps its left edge and gets narrower, while the others move
        // left as a whole. With an indentation of 20, cells at 0 to 98 and 100 to 198 become 0 to
        // 78 and 80 to 178.
        if (Super) {
            R.setRight(R.right() - FSubIndentation);
            if (Col->HeaderSecIndex() != 0) R.setLeft(R.left() - FSubIndentation);
        }
        QString S;
        bool HasString = false;
        const int Index = MapColumn(c);
        // The group column takes its text from the first string of the parent group, not from the
        // row's own data. If the parent has none, HasString stays false and the cell gets its
        // background but no content.
        if (c == FGroupColumn && FGroupColumnDisplay == gdVisible) {
            TOGLItem* Parent = Item->Parent;
            if (Parent && Parent->Data.data && Parent->Data.data->Count() > 0) {
                S = Parent->Data.data->Strings(0);
                HasString = true;
            }
        } else if (Index >= 0 && Index < Data.Count()) {
            S = Data.Strings(Index);
            HasString = true;
        }
        // A handler here replaces the rest of the cell's painting. It receives the rectangle after
        // the check box and indentation were taken off, and the row's check box is already drawn.
        if (OnDrawItem) {
            OnDrawItem(this, Item, c, S, ItemCanvas, R);
            ItemCanvas.restore();
            continue;
        }
        TFont Font;
        Font.Assign(IsPreviewColumn(c) ? FPreviewSettings.Font() : Col->Font());
        // The link style comes first so that the selection colour set below wins over the link
        // colour in a selected row.
        if (Col->ColumnType() == ctURL) {
            QFont F = Font.Font();
            F.setUnderline(FURLSettings.FontStyle().Contains(fsUnderline));
            F.setBold(FURLSettings.FontStyle().Contains(fsBold));
            F.setItalic(FURLSettings.FontStyle().Contains(fsItalic));
            Font.SetFont(F);
            Font.SetColor(FURLSettings.Color());
        }
        TColor Brush = Col->Color() == clNone ? FColor : Col->Color();
        // A selected cell gets no fill here, so what is already on the canvas stays behind its
        // text. Brush still matters, as a progress cell uses it further down.
        if (Selected) {
            Font.SetColor(SelectionTextColor);
            Brush = FSelectionColor;
            if (OnDrawItemProp) OnDrawItemProp(this, Item, c, S, Brush, Font);
        } else {
            if (OnDrawItemProp) OnDrawItemProp(this, Item, c, S, Brush, Font);
            // Without column lines the fill starts one pixel early to close the gap that
            // GetCellRect leaves between cells: a cell at 100 to 148 is filled from 99.
            const int FillLeft = ColumnLineColor == clNone ? R.left() - 1 : R.left() + 1;
            ItemCanvas.fillRect(QRect(QPoint(FillLeft, R.top()), QPoint(R.right(), R.bottom())), Q(Brush));
        }
        // HasString was settled earlier, so a cell without a value stays without content whatever
        // this handler does.
        if (OnDrawItemValue) OnDrawItemValue(this, Item, c, S);
        // Drawn after the fill, which would otherwise cover it. The preview cell gets its line
        // along the top, other cells on their right edge.
        if (Col->HeaderSecIndex() >= 0 && ColumnLineColor != clNone) {
            ItemCanvas.setPen(Q(ColumnLineColor));
            if (IsPreviewColumn(c))
                ItemCanvas.drawLine(R.left(), R.top(), R.right(), R.top());
            else
                ItemCanvas.drawLine(R.right(), R.top(), R.right(), R.bottom());
        }
        ItemCanvas.setFont(Font.Font());
        ItemCanvas.setPen(Q(Font.Color()));
        if (HasString) {
            const Qt::Alignment H = Col->Alignment() == taRightJustify ? Qt::AlignRight
                                    : Col->Alignment() == taCenter     ? Qt::AlignHCenter
                                                                       : Qt::AlignLeft;
            int Value = 0;
            switch (Col->ColumnType()) {
                case ctText:
                case ctURL: {
                    QRect T = R;
                    T.setLeft(T.left() + 2);
                    T.setRight(T.right() - 1);
                    // Only a closing tag marks a text as markup, so "<b>x" is drawn literally.
                    // Link columns are drawn as plain text even if they contain tags.
                    if (Col->ColumnType() == ctText && S.contains(QLatin1String("</"))) {
                        QString Anchor;
                        const QPoint Mouse = FList->viewport()->mapFromGlobal(QCursor::pos());
                        HTMLPaint(ItemCanvas, S, T, Mouse, Anchor, false);
                    } else {
                        ItemCanvas.setClipRect(T, Qt::IntersectClip);
                        ItemCanvas.drawText(T, int(H | Qt::AlignVCenter | Qt::TextSingleLine), S);
                    }
                    break;
                }
                case ctImage:
                    // An index outside the image list leaves the cell empty: with three images "2"
                    // draws the last one, while "3" and "-1" draw nothing.
                    if (FImages && ToWhole(S, Value) && Value >= 0 && Value < int(FImages->size())) {
                        const QImage& Img = (*FImages)[std::size_t(Value)];
                        const int X = H == Qt::AlignRight     ? R.right() + 1 - Img.width()
                                      : H == Qt::AlignHCenter ? R.left() + (R.width() - Img.width()) / 2
                                                              : R.left();
                        ItemCanvas.drawImage(X, R.top() + (R.height() - Img.height()) / 2, Img);
                    }
                    break;
                case ctCheckBox:
                    // A value that is not a whole number leaves the cell empty.
                    if (ToWhole(S, Value)) {
                        const int X = H == Qt::AlignRight     ? R.right() + 1 - 15
                                      : H == Qt::AlignHCenter ? R.left() + (R.width() - 15) / 2
                                                              : R.left();
                        // Only 1 shows as checked; other whole numbers, such as 2, are passed on
                        // as 0.
                        DrawCheck(ItemCanvas, QRect(X, R.top(), 15, R.height()), Value == 1 ? 1 : 0, true,
                                  clBlack, FCheckBoxStyle);
                    }
                    break;
                case ctProgress:
                    if (ToWhole(S, Value)) {
                        // DrawCompletion reads this brush, either as the gauge's background when
                        // no uncompleted colour is set or as the colour of the classic frame.
                        ItemCanvas.setBrush(Q(Brush));
                        DrawCompletion(ItemCanvas, R, Value);
                    }
                    break;
            }
        }
        ItemCanvas.restore();
    }
}

// Expects the cell's font and background brush to be set on Canvas already. Styles other than
// psClassic go to DrawGauge; the classic bar is drawn here.
void TAdvOutlookList::DrawCompletion(QPainter& Canvas, QRect R, int Completion) {
    R.adjust(1, 1, -1, -1);
    const TProgressAppearance& P = FProgressAppearance;
    if (P.Style() != psClassic) {
        TGaugeSettings G;
        G.Level0Color = P.Level0Color();
        G.Level0ColorTo = P.Level0ColorTo();
        G.Level1Color = P.Level1Color();
        G.Level1ColorTo = P.Level1ColorTo();
        G.Level2Color = P.Level2Color();
        G.Level2ColorTo = P.Level2ColorTo();
        G.Level3Color = P.Level3Color();
        G.Level3ColorTo = P.Level3ColorTo();
        G.Level1Perc = P.Level1Perc();
        G.Level2Perc = P.Level2Perc();
        G.BorderColor = P.BorderColor();
        G.ShowBorder = P.ShowBorder();
        G.Stacked = P.Stacked();
        G.ShowPercentage = P.ShowPercentage();
        G.CompletionSmooth = P.CompletionSmooth();
        G.ShowGradient = P.ShowGradient();
        G.Steps = P.Steps();
        TFont Font;
        Font.SetFont(Canvas.font());
        Font.SetColor(P.CompleteFontColor());
        // G holds only a pointer to the local Font, so the settings must not be used after this
        // block.
        G.Font = &Font;
        G.Orientation = goHorizontal;
        G.BackgroundColor =
            P.UnCompleteColor() == clNone ? QColorToColor(Canvas.brush().color()) : P.UnCompleteColor();
        DrawGauge(Canvas, R, Completion, G);
        return;
    }
    Canvas.save();
    const QColor Remembered = Canvas.brush().color();
    QFont F = Canvas.font();
    F.setBold(false);
    F.setItalic(false);
    F.setUnderline(false);
    F.setStrikeOut(false);
    Canvas.setFont(F);
    R.adjust(2, 2, -2, -2);
    const QString Text = QString::number(Completion) + QLatin1Char('%');
    const int Width = R.width();
    // A width of 80 at 35 gives 28 pixels. A value of 130 fills all 80 though the text still reads
    // "130%", and a negative one is raised to 0 below, leaving the whole bar uncompleted.
    const int Done = int(std::lround(double(Width) * std::min(Completion, 100) / 100.0));
    // Measured after the font was reset to plain, since the styled font could give a different
    // size and put the text off centre.
    const QSize TS = TextSize(Canvas, Text);
    const QPoint TextPos(R.left() + (Width - TS.width()) / 2, R.top() + (R.height() - TS.height()) / 2);
    const QRect DoneRect(R.left(), R.top(), std::max(0, Done), R.height());
    const QRect RestRect(QPoint(R.left() + std::max(0, Done), R.top()), R.bottomRight());
    // Both calls draw the whole text at the same position, each clipped to its own part, so a
    // digit lying across the boundary changes colour exactly there.
    auto Part = [&](const QRect& Part, TColor Fill, TColor FontColor) {
        if (Part.width() <= 0) return;
        Canvas.save();
        Canvas.setClipRect(Part, Qt::IntersectClip);
        if (Fill != clNone) Canvas.fillRect(Part, Q(Fill));
        Canvas.setPen(Q(FontColor));
        Canvas.drawText(QRect(TextPos, TS), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
        Canvas.restore();
    };
    Part(DoneRect, P.CompleteColor(), P.CompleteFontColor());
    Part(RestRect, P.UnCompleteColor(), P.UnCompleteFontColor());
    Canvas.setPen(Remembered);
    Canvas.setBrush(Qt::NoBrush);
    // An outline reaches one pixel past its rectangle on the right and bottom. With bars at x 10
    // to 89 the two frames fall on 9 and 90, then on 8 and 91, so neither covers the bars.
    Canvas.drawRect(R.adjusted(-1, -1, 0, 0));
    Canvas.drawRect(R.adjusted(-2, -2, 1, 1));
    Canvas.restore();
}

void TAdvOutlookList::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    QPainter P(this);
    // DrawItem paints no rows during a list operation, so the list's area is blanked instead.
    if (FbInListOperation) P.fillRect(FList->geometry(), Qt::white);
    if (FBorderStyle == bsSingle && BorderColor != clNone) {
        P.setPen(Q(BorderColor));
        P.setBrush(Qt::NoBrush);
        P.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TAdvOutlookList::showEvent(QShowEvent* Event) {
    QFrame::showEvent(Event);
    // The setup runs on the first show only; hiding and showing the list again must not repeat it.
    if (FWindowCreated) return;
    FWindowCreated = true;
    // A list that already has columns keeps them. An empty one gets four, the group column and
    // "column 1" to "column 3", before HeaderChanged runs.
    if (FColumns->Count() == 0) {
        FColumns->BeginUpdate();
        FColumns->Add()->SetCaption(QStringLiteral("Group Column"));
        for (int i = 1; i <= 3; ++i) FColumns->Add()->SetCaption(QStringLiteral("column %1").arg(i));
        FColumns->EndUpdate();
    }
    HeaderChanged();
}

// ---- Busy spinner

class TBusySpinner : public QWidget {
public:
    // The owner is also the Qt parent, which deletes the spinner along with itself, so FOwner
    // stays valid while the spinner can paint.
    explicit TBusySpinner(TAdvOutlookList* Owner) : QWidget(Owner), FOwner(Owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        FOwner->PaintBusy(P, rect());
    }

private:
    TAdvOutlookList* FOwner;
};

QWidget* TAdvOutlookList::CreateBusySpinner() {
    return new TBusySpinner(this);
}

void TAdvOutlookList::PaintBusy(QPainter& Canvas, const QRect& R) const {
    Canvas.fillRect(R, Q(FColor));
    // The ring needs 34 pixels, a radius of 14 plus 3 for the dot on either side. Smaller areas,
    // such as the 1 by 1 idle size from SetBusy, get only the background.
    if (R.width() < 40 || R.height() < 40) return;
    Canvas.setRenderHint(QPainter::Antialiasing);
    const QPointF C = QRectF(R).center();
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative, provided the frame lies in 0 to 11.
        // At frame 3, dot 3 has age 0 and alpha 255, dot 4 has 237, and dot 2, with age 11, has
        // 57.
        const int Age = (i - FProgressFrame + 12) % 12;
        QColor Dot(0x37, 0x68, 0xB9);
        Dot.setAlpha(255 - Age * 18);
        const double A = i * M_PI / 6;
        Canvas.setBrush(Dot);
        Canvas.setPen(Qt::NoPen);
        Canvas.drawEllipse(QPointF(C.x() + 14 * std::cos(A), C.y() + 14 * std::sin(A)), 3, 3);
    }
}

// While busy, the spinner covers the whole control and is raised above its sibling widgets, the
// list included. When idle it is hidden and shrunk, and the timer stops.
void TAdvOutlookList::SetBusy(bool Busy) {
    FcProgressImage->setGeometry(Busy ? rect() : QRect(0, 0, 1, 1));
    FcProgressImage->setVisible(Busy);
    if (Busy) FcProgressImage->raise();
    FProgressTimer.SetEnabled(Busy);
}

void TAdvOutlookList::ProgressTick() {
    // Wrapping at 12 keeps the frame in the range PaintBusy relies on. The update then leads to a
    // repaint through the spinner's paintEvent.
    FProgressFrame = (FProgressFrame + 1) % 12;
    FcProgressImage->update();
}
