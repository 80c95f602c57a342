/*
 * Lays out child widgets inside panels. A child being added, removed, resized, shown or hidden
 * leads to a posted LayoutRequest; when it arrives, AlignControls runs the virtual AdjustControls
 * under the FAligning guard. Property setters skip the queue and call AdjustControls directly. The
 * overrides place the children, size the panel from them where an auto-size flag is set, and end
 * with FinishAlign, which must come last because it aligns against the panel's final rectangle.
 * The aligner at the end is a separate widget with its own guard, and it places just its first
 * child.
 */
#include "components/gui_panels.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

#include "components/control_props.h"

namespace {

QList<QWidget*> Visible(const QList<QWidget*>& List, bool OnlyVisible) {
    if (!OnlyVisible) return List;
    QList<QWidget*> Result;
    for (QWidget* W : List)
        if (IsControlVisible(W)) Result.append(W);
    return Result;
}

int LeftOf(const QWidget* W) {
    return W->x();
}
int TopOf(const QWidget* W) {
    return W->y();
}

}  // namespace

// ---- TCustomGUIPanel ----

TCustomGUIPanel::TCustomGUIPanel(QWidget* Parent) : QWidget(Parent) {
    setGeometry(0, 0, 185, 41);
    setAutoFillBackground(true);
}

void TCustomGUIPanel::Set_AutoSizeW(bool Value) {
    FAutoSizeW = Value;
    update();
    AdjustControls();
}

void TCustomGUIPanel::Set_AutoSizeH(bool Value) {
    FAutoSizeH = Value;
    update();
    AdjustControls();
}

void TCustomGUIPanel::AlignControls() {
    // Moving children and resizing the panel raise new events, among them a resizeEvent that calls
    // back here; without this test the pass would nest inside itself.
    if (FAligning) return;
    FAligning = true;
    ++FAlignControlsCalls;
    if (!FControlList.isEmpty()) AdjustControls();
    FAligning = false;
}

void TCustomGUIPanel::FinishAlign() {
    AlignChildControls(this, rect());
}

void TCustomGUIPanel::SetPanelWidth(int Value) {
    if (width() != Value) resize(std::max(0, Value), height());
}

void TCustomGUIPanel::SetPanelHeight(int Value) {
    if (height() != Value) resize(width(), std::max(0, Value));
}

void TCustomGUIPanel::RequestAlign() {
    // Posted rather than run at once, so a child is not laid out from inside its own event. Qt
    // merges LayoutRequest events waiting for the same widget, so adding several children in a row
    // costs one pass.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool TCustomGUIPanel::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ChildAdded: {
            // Qt may send ChildAdded while the child's constructor is still running, so the child
            // is only recorded and watched here; its size is read later, in the posted pass.
            auto* W = qobject_cast<QWidget*>(static_cast<QChildEvent*>(Event)->child());
            if (W && !FControlList.contains(W)) {
                FControlList.append(W);
                W->installEventFilter(this);
                RequestAlign();
            }
            break;
        }
        case QEvent::ChildRemoved: {
            QObject* Child = static_cast<QChildEvent*>(Event)->child();
            // A child being destroyed may no longer be a QWidget by now, so a cast could fail;
            // comparing plain pointers still finds its entry. Left in the list, it would be a dead
            // pointer in the next pass.
            for (qsizetype I = 0; I < FControlList.size(); ++I)
                if (FControlList[I] == Child) {
                    Child->removeEventFilter(this);
                    FControlList.removeAt(I);
                    RequestAlign();
                    break;
                }
            break;
        }
        case QEvent::LayoutRequest:
            AlignControls();
            return true;
        default:
            break;
    }
    return QWidget::event(Event);
}

bool TCustomGUIPanel::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // A pass resizes children itself, and reacting to that would post a needless further
            // pass. Moves are not watched, so a child that is merely moved stays there until the
            // next pass.
            if (!FAligning) RequestAlign();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCustomGUIPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    AlignControls();
}

void TCustomGUIPanel::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    AlignControls();
}

void TCustomGUIPanel::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(Event);
}

// ---- TGUIPanel ----

void TGUIPanel::AdjustControls() {
    const QList<QWidget*>& List = ControlList();
    if (!List.isEmpty()) {
        int MinLeft = List.first()->x(), MinTop = List.first()->y();
        int MaxRight = List.first()->x() + List.first()->width();
        int MaxBottom = List.first()->y() + List.first()->height();
        for (QWidget* W : List) {
            MinLeft = std::min(MinLeft, W->x());
            MinTop = std::min(MinTop, W->y());
            MaxRight = std::max(MaxRight, W->x() + W->width());
            MaxBottom = std::max(MaxBottom, W->y() + W->height());
        }
        // An aligned panel gets its size in the docked direction from its parent, so auto-sizing
        // there would work against it. The flag itself is cleared and stays off if the alignment
        // changes later.
        switch (ControlAlign(this)) {
            case alClient:
                FAutoSizeW = FAutoSizeH = false;
                break;
            case alTop:
            case alBottom:
                FAutoSizeW = false;
                break;
            case alLeft:
            case alRight:
                FAutoSizeH = false;
                break;
            default:
                break;
        }
        if (FAutoSizeW) {
            // Uses the extents measured before the shift. Children spanning 10 to 60 and 40 to 100
            // move to 0 and 30, and the panel becomes 100 - 10 = 90 wide. A second pass finds
            // MinLeft 0 and changes nothing.
            for (QWidget* W : List) W->move(W->x() - MinLeft, W->y());
            SetPanelWidth(MaxRight - MinLeft);
        }
        if (FAutoSizeH) {
            for (QWidget* W : List) W->move(W->x(), W->y() - MinTop);
            SetPanelHeight(MaxBottom - MinTop);
        }
    }
    FinishAlign();
}

// ---- TCustomGUIPanelList ----

void TCustomGUIPanelList::Changed() {
    update();
    AdjustControls();
}

void TCustomGUIPanelList::Set_AutoSizeW(bool Value) {
    const TAlign A = ControlAlign(this);
    if (A == alClient || A == alTop || A == alBottom) Value = false;
    if (Value == FAutoSizeW) return;
    FAutoSizeW = Value;
    Changed();
}

void TCustomGUIPanelList::Set_AutoSizeH(bool Value) {
    const TAlign A = ControlAlign(this);
    if (A == alClient || A == alLeft || A == alRight) Value = false;
    if (Value == FAutoSizeH) return;
    FAutoSizeH = Value;
    // In a row, ResizeControls takes the children's height from the panel while auto-size takes
    // the panel's height from the children, so switching one on switches the other off;
    // ResizeControlsSwitchedOn does the reverse.
    if (Value) FResizeControls = false;
    Changed();
}

void TCustomGUIPanelList::SetMarginTop(int Value) {
    FMarginTop = Value;
    Changed();
}
void TCustomGUIPanelList::SetMarginLeft(int Value) {
    FMarginLeft = Value;
    Changed();
}
void TCustomGUIPanelList::SetMarginSeparator(int Value) {
    FMarginSeparator = Value;
    Changed();
}
void TCustomGUIPanelList::SetResizeControls(bool Value) {
    FResizeControls = Value;
    if (Value) ResizeControlsSwitchedOn();
    Changed();
}
void TCustomGUIPanelList::SetSortByTags(bool Value) {
    FSortByTags = Value;
    Changed();
}
void TCustomGUIPanelList::SetReverseFill(bool Value) {
    FReverseFill = Value;
    Changed();
}
void TCustomGUIPanelList::SetIgnoreInvisibleControls(bool Value) {
    FIgnoreInvisible = Value;
    Changed();
}

// Without tags the order comes from where the children stand now, so a child moved past its
// neighbour changes places with it. A reverse fill starts at the far edge and therefore takes the
// farthest child first. Tags win over both and sort ascending even in a reverse fill, which puts
// the lowest Tag at the far edge.
QList<QWidget*> TCustomGUIPanelList::OrderedControls(int (*Pos)(const QWidget*)) const {
    QList<QWidget*> List = Visible(ChildControls(this), FIgnoreInvisible);
    if (FSortByTags)
        std::stable_sort(List.begin(), List.end(),
                         [](QWidget* A, QWidget* B) { return ControlTag(A) < ControlTag(B); });
    else if (FReverseFill)
        std::stable_sort(List.begin(), List.end(), [Pos](QWidget* A, QWidget* B) { return Pos(A) > Pos(B); });
    else
        std::stable_sort(List.begin(), List.end(), [Pos](QWidget* A, QWidget* B) { return Pos(A) < Pos(B); });
    return List;
}

// ---- TGUIPanelHList ----

void TGUIPanelHList::SetMarginHorizontal(int Value) {
    FMarginHorizontal = Value;
    Changed();
}

void TGUIPanelHList::ResizeControlsSwitchedOn() {
    FAutoSizeH = false;
}

void TGUIPanelHList::AdjustControls() {
    const QList<QWidget*> List = OrderedControls(LeftOf);
    int Tallest = 0;
    for (QWidget* W : List) Tallest = std::max(Tallest, W->height());
    // The children share a centre line set by the tallest one placed. With heights 20 and 30 and a
    // top margin of 5 the centre is 20, so the tops are 10 and 5.
    const int Centre = FMarginTop + Tallest / 2;
    int X = FReverseFill ? width() - FMarginLeft - 1 : FMarginLeft;
    QWidget* Previous = nullptr;
    for (QWidget* W : List) {
        int Gap = 0;
        if (Previous) Gap = FMarginHorizontal + (OtherClass(W, Previous) ? FMarginSeparator : 0);
        int Top = Centre - W->height() / 2, Height = W->height();
        if (FResizeControls) {
            Top = FMarginTop;
            Height = height() - 2 * FMarginTop;
        }
        // In reverse, X is the left edge of the last child placed, so width and gap come off
        // first. Forward, widths 50 and 40 with margins of 5 go to 5 and 60, and X ends at 105
        // after the closing margin, which is the auto-sized width.
        if (FReverseFill) {
            X -= W->width() + Gap;
            W->setGeometry(X, Top, W->width(), Height);
        } else {
            X += Gap;
            W->setGeometry(X, Top, W->width(), Height);
            X += W->width();
        }
        Previous = W;
    }
    X += FReverseFill ? -FMarginHorizontal : FMarginHorizontal;
    if (FAutoSizeH) {
        // Unlike the placing above, this applies no visibility filter, so the height also allows
        // for children that were left out as invisible.
        int AllTallest = 0;
        for (QWidget* W : ChildControls(this)) AllTallest = std::max(AllTallest, W->height());
        SetPanelHeight(2 * FMarginTop + AllTallest);
    }
    if (FAutoSizeW) SetPanelWidth(X);
    FinishAlign();
}

// ---- TGUIPanelVList ----

void TGUIPanelVList::SetMarginVertical(int Value) {
    FMarginVertical = Value;
    Changed();
}

void TGUIPanelVList::ResizeControlsSwitchedOn() {
    FAutoSizeW = false;
}

void TGUIPanelVList::AdjustControls() {
    const QList<QWidget*> List = OrderedControls(TopOf);
    int Y = FReverseFill ? height() - FMarginTop - 1 : FMarginTop;
    QWidget* Previous = nullptr;
    for (QWidget* W : List) {
        // Clears the child's own alignment, or FinishAlign could dock it and undo the place given
        // here.
        SetControlAlign(W, alNone);
        int Gap = 0;
        if (Previous) Gap = FMarginVertical + (OtherClass(W, Previous) ? FMarginSeparator : 0);
        const int Width = FResizeControls ? width() - 2 * FMarginLeft : W->width();
        if (FReverseFill) {
            Y -= W->height() + Gap;
            W->setGeometry(FMarginLeft, Y, Width, W->height());
        } else {
            Y += Gap;
            W->setGeometry(FMarginLeft, Y, Width, W->height());
            Y += W->height();
        }
        Previous = W;
    }
    Y += FReverseFill ? -FMarginVertical : FMarginVertical;
    if (FAutoSizeW) {
        int Widest = 0;
        for (QWidget* W : ChildControls(this)) Widest = std::max(Widest, W->width());
        SetPanelWidth(2 * FMarginLeft + Widest);
    }
    if (FAutoSizeH) SetPanelHeight(Y);
    FinishAlign();
}

// ---- TGUIPanelDualVList ----

void TGUIPanelDualVList::SetMarginVertical(int Value) {
    FMarginVertical = Value;
    Changed();
}
void TGUIPanelDualVList::SetMarginLeftB(int Value) {
    FMarginLeftB = Value;
    Changed();
}
void TGUIPanelDualVList::SetMarginLeftBDynamic(bool Value) {
    FMarginLeftBDynamic = Value;
    Changed();
}
void TGUIPanelDualVList::SetIgnoreInvisibleControls(bool Value) {
    FDualIgnoreInvisible = Value;
    Changed();
}
void TGUIPanelDualVList::SetResizeControls(TDualVListResizeType Value) {
    FDualResizeControls = Value;
    if (Value != rcNone) FAutoSizeW = false;
    Changed();
}

void TGUIPanelDualVList::AdjustControls() {
    QList<QWidget*> A, B;
    // A Tag of 0 or below goes to column A. The list is in order of arrival, so children with the
    // same top stay in the order they were added.
    for (QWidget* W : Visible(ControlList(), FDualIgnoreInvisible)) (ControlTag(W) < 1 ? A : B).append(W);
    auto ByTop = [](QWidget* X, QWidget* Y) { return X->y() < Y->y(); };
    std::stable_sort(A.begin(), A.end(), ByTop);
    std::stable_sort(B.begin(), B.end(), ByTop);

    // Rows[I] is the top of row I, and the extra entry is the end of the last row. With margins of
    // 5 and no separators, A heights 20, 20 reach 30 and 55, B heights 30, 20 reach 40 and 65; the
    // larger values win, so Rows is 5, 40, 65 and Needed is 70.
    QList<int> Rows(std::max(A.size(), B.size()) + 1, 0);
    Rows[0] = FMarginTop;
    int Needed = 0;
    for (const QList<QWidget*>* Column : {&A, &B}) {
        int Y = FMarginTop;
        QWidget* Previous = nullptr;
        for (qsizetype I = 0; I < Column->size(); ++I) {
            QWidget* W = (*Column)[I];
            Y += FMarginVertical + W->height() + (OtherClass(W, Previous) ? FMarginSeparator : 0);
            Rows[I + 1] = std::max(Rows[I + 1], Y);
            Previous = W;
        }
        Needed = std::max(Needed, Y + FMarginTop);
    }

    const int W = width() / 2 - 2 * FMarginLeft;
    // Centres the two controls of a pair on each other: heights 20 and 30 in a row at 5 get tops
    // 11 and 6. A control without a partner sits at the row's top.
    auto TopOfRow = [&](qsizetype I, QWidget* C) {
        if (I < A.size() && I < B.size())
            return std::max(A[I]->height(), B[I]->height()) / 2 + Rows[I] - C->height() / 2 + 1;
        return Rows[I];
    };
    QList<int> RowWidths(A.size(), 0);
    int WidestA = 0;
    for (qsizetype I = 0; I < A.size(); ++I) {
        QWidget* C = A[I];
        const int Width = (FDualResizeControls == rcBoth || FDualResizeControls == rcRowA) ? W : C->width();
        C->setGeometry(FMarginLeft, TopOfRow(I, C), Width, C->height());
        RowWidths[I] = Width;
        WidestA = std::max(WidestA, Width);
    }
    for (qsizetype I = 0; I < B.size(); ++I) {
        QWidget* C = B[I];
        int Width = C->width();
        if (FDualResizeControls == rcBoth) Width = W;
        if (FDualResizeControls == rcRowB) Width = width() - C->x() - FMarginLeft;
        // With A widths 60 and 80 and both margins 5, the B controls all start at 90, after the
        // widest; when dynamic they start at 70 and 90, each after its own partner. A missing
        // partner counts as width 0.
        const int Left =
            FMarginLeft + (FMarginLeftBDynamic ? (I < A.size() ? RowWidths[I] : 0) : WidestA) + FMarginLeftB;
        C->setGeometry(Left, TopOfRow(I, C), Width, C->height());
    }
    if (FAutoSizeW) {
        int Right = 0;
        for (QWidget* C : ChildControls(this)) Right = std::max(Right, C->x() + C->width());
        SetPanelWidth(2 * FMarginLeft + Right);
    }
    if (FAutoSizeH) SetPanelHeight(Needed);
    FinishAlign();
}

// ---- TGUIPanelAligner ----

TGUIPanelAligner::TGUIPanelAligner(QWidget* Parent) : QWidget(Parent) {
    setGeometry(0, 0, 185, 41);
}

void TGUIPanelAligner::SetMargin(int Value) {
    FMargin = Value;
    Realign();
}

void TGUIPanelAligner::SetAlignment(TGUIPanelAlign Value) {
    if (Value == FAlignment) return;
    FAlignment = Value;
    Realign();
}

void TGUIPanelAligner::Realign() {
    const QList<QWidget*> Children = ChildControls(this);
    if (Children.isEmpty() || FAligning) return;
    FAligning = true;
    QWidget* C = Children.first();
    // Drops the alignment left by an earlier setting; otherwise AlignChildControls below would
    // dock the child again after its move to a corner.
    SetControlAlign(C, alNone);
    const int PW = width(), PH = height(), w = C->width(), h = C->height();
    switch (FAlignment) {
        case alpTop:
            SetControlAlign(C, alTop);
            break;
        case alpBottom:
            SetControlAlign(C, alBottom);
            break;
        case alpLeft:
            SetControlAlign(C, alLeft);
            break;
        case alpRight:
            SetControlAlign(C, alRight);
            break;
        case alpTopRight:
            // The margin counts from the right and bottom edges only. A child 50 wide in a panel
            // of 185 with a margin of 5 goes to 130.
            C->move(PW - w - FMargin, 0);
            break;
        case alpTopLeft:
            C->move(0, 0);
            break;
        case alpBottomRight:
            C->move(PW - w - FMargin, PH - h - FMargin);
            break;
        case alpBottomLeft:
            C->move(0, PH - h - FMargin);
            break;
        case alpCenter:
            C->move(PW / 2 - w / 2, PH / 2 - h / 2);
            break;
        case alpHorizontalCenter:
            C->move(PW / 2 - w / 2, 0);
            break;
        case alpVerticalCenter:
            C->move(0, PH / 2 - h / 2);
            break;
        case alpNone:
            break;
    }
    AlignChildControls(this, rect());
    update();
    FAligning = false;
}

bool TGUIPanelAligner::event(QEvent* Event) {
    // Realign waits for the posted event, since an added child may still be under construction.
    if (Event->type() == QEvent::ChildAdded || Event->type() == QEvent::ChildRemoved)
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    if (Event->type() == QEvent::LayoutRequest) {
        Realign();
        return true;
    }
    return QWidget::event(Event);
}

void TGUIPanelAligner::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Realign();
}

void TGUIPanelAligner::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    Realign();
}
