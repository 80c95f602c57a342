/*
 * Paints a captioned box and arranges its child widgets. A setter that really changes a value
 * repaints and posts a layout request; the handler then runs one layout pass, as resizing and
 * showing do directly. That pass sizes aligned children, optionally stacks the unaligned ones, and
 * optionally fits the box's height to them. A flag stops the pass from re-entering through the
 * resizes it causes, and two key strings remember the inputs of the last run so that unchanged
 * steps are skipped.
 */
#include "components/hx_group_box.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "components/control_props.h"

THXGroupBox::THXGroupBox(QWidget* Parent) : QWidget(Parent) {
    resize(185, 105);
    QFont F(QStringLiteral("Verdana"));
    F.setPointSize(12);
    FCaptionFont.SetFont(F);
    FCaptionFont.SetColor(0xBE7824);
    // Hooked up after the default font and colour are in place, so the constructor's own setup
    // does not request a layout. Later edits through the CaptionFont reference reach Changed this
    // way.
    FCaptionFont.OnChange = [this] { Changed(); };
}

void THXGroupBox::SetCaption(const QString& Value) {
    Store(FCaption, Value);
}
void THXGroupBox::SetColor(TColor Value) {
    Store(FColor, Value);
}
void THXGroupBox::SetLineColor(TColor Value) {
    Store(FLineColor, Value);
}
void THXGroupBox::SetLineWidth(int Value) {
    Store(FLineWidth, Value);
}
void THXGroupBox::SetBorderColor(TColor Value) {
    Store(FBorderColor, Value);
}
void THXGroupBox::SetBorderWidth(int Value) {
    Store(FBorderWidth, Value);
}
void THXGroupBox::SetLeftMargin(int Value) {
    Store(FCaptLeftMargin, Value);
}
void THXGroupBox::SetAlignControls(bool Value) {
    Store(FAlignControls, Value);
}
void THXGroupBox::SetControlLeftMargin(int Value) {
    Store(FControlLeftMargin, Value);
}
void THXGroupBox::SetControlTopMargin(int Value) {
    Store(FControlTopMargin, Value);
}
void THXGroupBox::SetControlTopSeparation(int Value) {
    Store(FControlTopSeparation, Value);
}
void THXGroupBox::SetControlTopDifference(int Value) {
    Store(FControlTopDifference, Value);
}
void THXGroupBox::SetVerticalAutoSize(bool Value) {
    Store(FVerticalAutoSize, Value);
}
void THXGroupBox::SetVerticalAutoSizeMargin(int Value) {
    Store(FVerticalAutoSizeMargin, Value);
}
void THXGroupBox::SetHorizontalControlAutoSize(bool Value) {
    Store(FHorizontalControlAutoSize, Value);
}
void THXGroupBox::SetHorizontalControlAutoSizeMargin(int Value) {
    Store(FHorizontalControlAutoSizeMargin, Value);
}

void THXGroupBox::Changed() {
    update();
    RequestLayout();
}

void THXGroupBox::RequestLayout() {
    // Posted rather than run at once, so the layout happens when control returns to the event
    // loop. The event queue takes ownership of the event.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void THXGroupBox::AddAutoWidthControl(QWidget* Control) {
    if (Control && !FAutoWidthControls.contains(Control)) FAutoWidthControls.append(Control);
}

void THXGroupBox::AddAutoHeightControl(QWidget* Control) {
    if (Control && !FAutoHeightControls.contains(Control)) FAutoHeightControls.append(Control);
}

// Leaves 5 pixels free at the right: in a box 185 wide, a control at x = 10 becomes 170 wide.
// Entries of deleted controls have turned null and are skipped, as are aligned controls.
void THXGroupBox::SizeAutoWidthControls() {
    for (QWidget* W : FAutoWidthControls)
        if (W && ControlAlign(W) == alNone) W->resize(width() - W->x() - 5, W->height());
}

QRect THXGroupBox::AdjustClientRect() {
    QRect Client = rect().adjusted(2, 2, -2, -2);
    Client.setTop(QFontMetrics(FCaptionFont.Font()).size(0, QStringLiteral("0")).height() + 14);
    // The key holds the box size and both list lengths, so the listed controls are resized only
    // when one of these differs from the last run.
    const QString Key = QStringLiteral("%1:%2:%3:%4")
                            .arg(width())
                            .arg(height())
                            .arg(FAutoWidthControls.size())
                            .arg(FAutoHeightControls.size());
    if (Key != FLastAutoSizeControls) {
        FLastAutoSizeControls = Key;
        SizeAutoWidthControls();
        for (QWidget* W : FAutoHeightControls)
            if (W && ControlAlign(W) == alNone) W->resize(W->width(), height() - W->y() - 5);
    }
    return Client;
}

void THXGroupBox::DoAlignControls() {
    const QList<QWidget*> Children = ChildControls(this);
    const QString Key = QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(width())
                            .arg(height())
                            .arg(Children.size())
                            .arg(FControlLeftMargin)
                            .arg(FControlTopMargin)
                            .arg(FControlTopSeparation)
                            .arg(FControlTopDifference)
                            .arg(FHorizontalControlAutoSize ? 1 : 0)
                            .arg(FHorizontalControlAutoSizeMargin);
    // With the same size, child count and settings as last time, the children stay where they are.
    // ForceControlReAlign clears the stored key to get past this test.
    if (Key == FLastAutoAlignControls) return;
    FLastAutoAlignControls = Key;
    QList<QWidget*> Stack;
    for (QWidget* W : Children) {
        if (ControlAlign(W) != alNone) continue;
        // Moved before the width is set, because the width is computed from the new x: box 185,
        // left margin 5 and right margin 5 give 175.
        W->move(FControlLeftMargin, W->y());
        if (FHorizontalControlAutoSize)
            W->resize(width() - W->x() - FHorizontalControlAutoSizeMargin, W->height());
        Stack.append(W);
    }
    // The current vertical position decides the stacking order, and children at the same y keep
    // their order in the child list. Sorting must come before the loop below overwrites those
    // positions.
    std::stable_sort(Stack.begin(), Stack.end(), [](QWidget* A, QWidget* B) { return A->y() < B->y(); });
    QWidget* Previous = nullptr;
    for (QWidget* W : Stack) {
        // With the default margin 32 and separation 1, a first child 20 high sits at 32 and the
        // next at 53. The extra difference is added only where OtherClass tells the two neighbours
        // apart.
        int Top = FControlTopMargin;
        if (Previous)
            Top = Previous->y() + Previous->height() + FControlTopSeparation +
                  (OtherClass(W, Previous) ? FControlTopDifference : 0);
        W->move(W->x(), Top);
        Previous = W;
    }
    // Repeated here because stacking may have changed the x from which these widths are derived.
    SizeAutoWidthControls();
}

void THXGroupBox::DoVerticalAutoSize() {
    const TAlign Own = ControlAlign(this);
    // A box aligned this way gets its height from its parent, so automatic height is switched off
    // and stays off until it is set again.
    if (Own == alLeft || Own == alRight || Own == alClient) {
        FVerticalAutoSize = false;
        return;
    }
    int Lowest = 0;
    for (QWidget* W : ChildControls(this))
        if (ControlAlign(W) == alNone) Lowest = std::max(Lowest, W->y() + W->height());
    // A lowest child edge at 52 with margin 10 gives a height of 62; with no unaligned children
    // the margin alone remains. Results above 1000 are ignored.
    const int H = Lowest + FVerticalAutoSizeMargin;
    if (H <= 1000 && H != height()) resize(width(), H);
}

void THXGroupBox::ForceControlReAlign() {
    if (!FAlignControls) return;
    FLastAutoAlignControls.clear();
    DoAlignControls();
    update();
}

void THXGroupBox::Relayout() {
    // Resizing the box inside the pass triggers resizeEvent, which calls back here; the flag makes
    // that nested call return. Stacking must precede the height step, which measures the stacked
    // positions.
    if (FInLayout) return;
    FInLayout = true;
    AlignChildControls(this, AdjustClientRect());
    if (FAlignControls) DoAlignControls();
    if (FVerticalAutoSize) DoVerticalAutoSize();
    FInLayout = false;
}

void THXGroupBox::Paint(QPainter& Canvas) const {
    QRect R = rect();
    if (FBorderWidth > 0) {
        // The border is the part of this full fill left uncovered by the inset background fill
        // that follows.
        Canvas.fillRect(R, ColorToQColor(FBorderColor, &palette()));
        R.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    }
    const QColor Box = ColorToQColor(FColor, &palette());
    Canvas.fillRect(R, Box);
    const QFontMetrics M(FCaptionFont.Font());
    const QSize Extent(M.horizontalAdvance(FCaption), M.height());
    if (!FCaption.isEmpty()) {
        Canvas.setFont(FCaptionFont.Font());
        Canvas.setPen(ColorToQColor(FCaptionFont.Color(), &palette()));
        Canvas.fillRect(QRect(QPoint(FCaptLeftMargin, 3), Extent), Box);
        Canvas.drawText(QRect(QPoint(FCaptLeftMargin, 3), Extent), Qt::TextSingleLine, FCaption);
    }
    if (FLineWidth > 0) {
        // The line starts 3 pixels after the caption, or near the left margin when the caption is
        // empty. Both corner points are inclusive, so a text height of 20 and line width 2 fill
        // rows 19 and 20.
        const int Left = Extent.width() + FCaptLeftMargin + 3;
        Canvas.fillRect(
            QRect(QPoint(Left, Extent.height() - 1), QPoint(R.right(), Extent.height() - 2 + FLineWidth)),
            ColorToQColor(FLineColor, &palette()));
    }
}

bool THXGroupBox::event(QEvent* Event) {
    switch (Event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved: {
            // Qt can send these events while the child is still being constructed or destroyed, so
            // only its event filter is touched here and the layout is left to a posted request.
            QObject* Child = static_cast<QChildEvent*>(Event)->child();
            if (Child->isWidgetType()) {
                if (Event->type() == QEvent::ChildAdded)
                    Child->installEventFilter(this);
                else
                    Child->removeEventFilter(this);
                RequestLayout();
            }
            break;
        }
        case QEvent::LayoutRequest:
            Relayout();
            return true;
        default:
            break;
    }
    return QWidget::event(Event);
}

bool THXGroupBox::eventFilter(QObject* Watched, QEvent* Event) {
    // Events caused by the layout itself are ignored, or each pass would request another one. The
    // event is still passed on to the child.
    if (!FInLayout && (Event->type() == QEvent::Resize || Event->type() == QEvent::ShowToParent ||
                       Event->type() == QEvent::HideToParent))
        RequestLayout();
    return QWidget::eventFilter(Watched, Event);
}

void THXGroupBox::paintEvent(QPaintEvent*) {
    QPainter Canvas(this);
    Paint(Canvas);
}

void THXGroupBox::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Relayout();
}

void THXGroupBox::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    Relayout();
}
