/*
 * Paints framed panels with a caption, and strips that fit themselves to their text and fade out
 * on a click. The base panel draws its own caption through a buffer, while a strip paints only
 * fill, frame and icon and leaves the text and close mark to two child labels. A new caption, font
 * or size leads to AdjustBounds, which measures the text, resizes the strip and lets LayoutLabels
 * place the text label. Clicks on the labels or the bare strip end in Click, which fades, hides
 * and then raises OnHide. While FFadeFrame holds a picture, painting shows nothing else.
 */
#include "components/halvix_panel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "components/control_props.h"
#include "platform/clock.h"

namespace {

// The pause between two fade frames. It sets how fine the steps are, not how long the fade lasts,
// which DoFadeOut takes from the clock.
constexpr int kFadeFrameMs = 15;
constexpr int kIconSide = 32;

// Nested panels are climbed through PaintColor: each one with ParentColor on asks its own parent
// in turn, until a panel with its own colour or a widget that is no THalvixPanel answers. A widget
// without a parent falls back to its own window colour.
QColor ParentPaintColor(const QWidget* W) {
    const QWidget* P = W->parentWidget();
    if (const auto* Panel = qobject_cast<const THalvixPanel*>(P)) return Panel->PaintColor();
    if (P) return P->palette().color(P->backgroundRole());
    return W->palette().color(QPalette::Window);
}

Qt::Alignment HorizontalAlignment(TAlignment A) {
    return A == taRightJustify ? Qt::AlignRight : A == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
}

QImage DrawWarningIcon() {
    QImage Image(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    QPainterPath Triangle;
    Triangle.moveTo(16, 2.5);
    Triangle.lineTo(30, 28.5);
    Triangle.lineTo(2, 28.5);
    Triangle.closeSubpath();
    P.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(QColor(0xFF, 0xD0, 0x30));
    P.drawPath(Triangle);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0x30, 0x20, 0x10));
    P.drawRoundedRect(QRectF(14.5, 9.5, 3, 11), 1.5, 1.5);
    P.drawEllipse(QRectF(14.3, 22.3, 3.4, 3.4));
    return Image;
}

QImage DrawInfoIcon() {
    QImage Image(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0x10, 0x40, 0x90), 1.5));
    P.setBrush(QColor(0x30, 0x78, 0xD0));
    P.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::white);
    P.drawEllipse(QRectF(14.2, 7.5, 3.6, 3.6));
    P.drawRoundedRect(QRectF(14.5, 13, 3, 12), 1.2, 1.2);
    return Image;
}

// Half-way values go to the even neighbour.
int RoundHalfEven(double V) {
    // The rule rests on the default floating-point rounding mode, which nearbyint follows: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(V));
}

}  // namespace

// The match is exact, case included. The null image for other names makes a strip lay itself out
// without an icon.
QImage PanelIconResource(const QString& ResourceName) {
    if (ResourceName == QLatin1String("ICONWARNING")) return DrawWarningIcon();
    if (ResourceName == QLatin1String("ICONINFO")) return DrawInfoIcon();
    return {};
}

// ---- THalvixPanel

THalvixPanel::THalvixPanel(QWidget* Parent) : QWidget(Parent) {
    // Qt no longer clears the background before painting, so each paint must cover the whole
    // widget; the fillRect over rect() does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 185, 41);
}

void THalvixPanel::SetCaption(const QString& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    update();
}

void THalvixPanel::SetColor(TColor Value) {
    FColor = Value;
    FParentColor = false;
    update();
}

// FColor is left alone, so switching this off again brings back the panel's last own colour.
void THalvixPanel::SetParentColor(bool Value) {
    FParentColor = Value;
    update();
}

QColor THalvixPanel::PaintColor() const {
    return FParentColor ? ParentPaintColor(this) : ColorToQColor(FColor, &palette());
}

void THalvixPanel::SetColors(int Index, TColor Value) {
    if (Index == 0)
        FColorHighlight = Value;
    else if (Index == 1)
        FColorShadow = Value;
    else
        return;
    update();
}

void THalvixPanel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    update();
}

// Each pass draws one ring and shrinks Rect by a pixel on each side, stopping early when nothing
// is left. The top right and bottom right corners belong to BottomColor, the other two to
// TopColor. For a 185 x 41 panel the top line runs from x 0 to 183, the right line is at x 184
// from y 0 to 40, and the bottom line runs from 183 back to 1. The tests on R skip lines that
// would have no pixel of their own in very narrow rectangles.
void THalvixPanel::Frame3DBorder(QPainter& Canvas, QRect Rect, const QColor& TopColor,
                                 const QColor& BottomColor, int Width) {
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < Width && Rect.width() > 0 && Rect.height() > 0; ++i) {
        const int L = Rect.left(), T = Rect.top(), R = Rect.right(), B = Rect.bottom();
        Canvas.setPen(QPen(TopColor, 1));
        Canvas.drawLine(L, B, L, T);
        if (R > L) Canvas.drawLine(L, T, R - 1, T);
        Canvas.setPen(QPen(BottomColor, 1));
        Canvas.drawLine(R, T, R, B);
        if (R - 1 > L) Canvas.drawLine(R - 1, B, L + 1, B);
        Rect.adjust(1, 1, -1, -1);
    }
    Canvas.restore();
}

void THalvixPanel::PaintFrame(QPainter& Canvas, const QColor& Fill) {
    if (FParentColor)
        Frame3DBorder(Canvas, rect(), Fill, Fill, 1);
    else
        Frame3DBorder(Canvas, rect(), ColorToQColor(FColorHighlight, &palette()),
                      ColorToQColor(FColorShadow, &palette()), 1);
}

void THalvixPanel::PaintPanel(QPainter& Canvas) {
    const QColor Fill = PaintColor();
    Canvas.fillRect(rect(), Fill);
    const bool Plain =
        ColorToQColor(FColorHighlight, &palette()) == Fill && ColorToQColor(FColorShadow, &palette()) == Fill;
    if (!Plain) PaintFrame(Canvas, Fill);
    if (FCaption.isEmpty()) return;
    Canvas.setFont(font());
    const int Flags = Qt::TextSingleLine | Qt::AlignVCenter | HorizontalAlignment(FAlignment);
    // A disabled caption is drawn twice for an engraved look: first in the highlight colour one
    // pixel right and down, then in the shadow colour at the normal place. The order matters, as
    // the second must lie on top.
    if (!isEnabled()) {
        Canvas.setPen(ColorToQColor(clBtnHighlight, &palette()));
        Canvas.drawText(rect().translated(1, 1), Flags, FCaption);
        Canvas.setPen(ColorToQColor(clBtnShadow, &palette()));
    } else
        Canvas.setPen(palette().color(QPalette::WindowText));
    Canvas.drawText(rect(), Flags, FCaption);
}

void THalvixPanel::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPixmap Buffer(size());
    {
        // The inner block ends this painter before the pixmap is drawn to the screen; a pixmap
        // should not be read while a painter is still active on it.
        QPainter Canvas(&Buffer);
        PaintPanel(Canvas);
    }
    QPainter(this).drawPixmap(0, 0, Buffer);
}

void THalvixPanel::Click() {
    if (OnClick) OnClick(this);
}

void THalvixPanel::mouseReleaseEvent(QMouseEvent* Event) {
    // A release outside the panel does not count, so a press can be taken back by dragging away.
    // Click is virtual, which is how the strips put their fade in place of OnClick.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Click();
}

void THalvixPanel::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

void THalvixPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (OnResize) OnResize(this);
}

void THalvixPanel::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange ||
        Event->type() == QEvent::PaletteChange)
        update();
}

// ---- THXWarningPanel

THXWarningPanel::THXWarningPanel(QWidget* Parent) : THalvixPanel(Parent) {
    // SetColor also switches ParentColor off. Without that PaintFrame would draw the frame in the
    // fill colour and the red edges would not show.
    SetColor(0xC1FFFF);
    FColorHighlight = 255;
    FColorShadow = 255;
    setCursor(Qt::ArrowCursor);

    FLabel = new QLabel(this);
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setWordWrap(true);
    FLabel->setAttribute(Qt::WA_TranslucentBackground);
    FLabel->setAutoFillBackground(false);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The labels cover most of the strip and receive the mouse first, so their releases are caught
    // here and turned into clicks on the strip.
    FLabel->installEventFilter(this);
    FLabel->raise();

    FCloseLabel = new QLabel(this);
    FCloseLabel->setTextFormat(Qt::PlainText);
    FCloseLabel->setWordWrap(false);
    QFont CloseFont(QStringLiteral("Arial"));
    CloseFont.setPointSize(10);
    CloseFont.setBold(true);
    FCloseLabel->setFont(CloseFont);
    QPalette P = FCloseLabel->palette();
    P.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    FCloseLabel->setPalette(P);
    FCloseLabel->setAttribute(Qt::WA_TranslucentBackground);
    FCloseLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    FCloseLabel->setText(QStringLiteral("x"));
    FCloseLabel->resize(12, 16);
    FCloseLabel->setCursor(Qt::PointingHandCursor);
    FCloseLabel->installEventFilter(this);
    FCloseLabel->raise();

    SetIcon(QStringLiteral("ICONWARNING"));
    AdjustBounds();
}

THXWarningPanel::~THXWarningPanel() = default;

void THXWarningPanel::SetIcon(const QString& ResourceName) {
    FIcon = PanelIconResource(ResourceName);
    // A side of 32 pixels is drawn at 24, other sizes as they are. The picture itself stays
    // unscaled in FIcon and is shrunk while painting. The icon also moves the text start between 5
    // and 40, so AdjustBounds has to run after a change of icon, as both constructors do.
    const auto Side = [](int V) { return V == 32 ? 24 : V; };
    FIconSize = FIcon.isNull() ? QSize() : QSize(Side(FIcon.width()), Side(FIcon.height()));
    LayoutLabels();
    update();
}

void THXWarningPanel::SetCaption(const QString& Value) {
    THalvixPanel::SetCaption(Value);
    FLabel->setText(Value);
    AdjustBounds();
    update();
}

void THXWarningPanel::Set_AutoSize(bool Value) {
    FAutoSize = Value;
    update();
    AdjustBounds();
}

void THXWarningPanel::Set_ClickToHide(bool Value) {
    FClickToHide = Value;
    update();
    AdjustBounds();
}

void THXWarningPanel::Loaded() {
    // This is a snapshot: it is taken again on a show or a change of parent, but does not follow
    // the parent's colour in between.
    FColorParent = ParentPaintColor(this);
}

int THXWarningPanel::LabelLeft() const {
    return FIcon.isNull() ? 5 : 40;
}

void THXWarningPanel::LayoutLabels() {
    if (!FLabel) return;
    const int Left = LabelLeft();
    // isVisibleTo answers for the label within the strip, so the room is right even while the
    // strip itself is hidden.
    const int Close = FCloseLabel->isVisibleTo(this) ? FCloseLabel->width() : 0;
    FLabel->setAlignment(HorizontalAlignment(Alignment()) | Qt::AlignVCenter);
    FLabel->setGeometry(Left, 0, std::max(0, width() - Left - 8 - Close), height());
    // Disabling the label directly makes it stay disabled when the strip is enabled again, so this
    // must also run on that change; changeEvent sees to it.
    FLabel->setEnabled(isEnabled());
}

QSize THXWarningPanel::DoDrawText(int Width) const {
    // A blank stands in for an empty caption so that the result still has the height of one line.
    const QString Text = Caption().isEmpty() ? QStringLiteral(" ") : Caption();
    const QFontMetrics M(FLabel->font());
    return M
        .boundingRect(QRect(0, 0, std::max(1, Width), 100000),
                      Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, Text)
        .size();
}

void THXWarningPanel::AdjustBounds() {
    // Setting the geometry below can send a resize event at once, which leads back here;
    // FAdjusting stops that recursion.
    if (!FLabel || FAdjusting) return;
    FAdjusting = true;
    if (FAutoSize) {
        int Limit = 400;
        // The height limit grows with the caption's length and shrinks with the strip's width: 100
        // characters at width 400 give 100 / 400 * 200 = 50 pixels. An empty caption or a zero
        // width leaves it at 400.
        if (width() > 0 && !Caption().isEmpty())
            Limit = RoundHalfEven(double(Caption().size()) / double(width()) * 200.0);
        const int Close = FClickToHide ? FCloseLabel->width() : 0;
        // The same margins as in LayoutLabels, and the two must agree or the text wraps
        // differently from how it was measured. With icon and close mark it is 40 + 8 + 12 = 60,
        // so a strip 400 wide measures its text at 340.
        const int Room = LabelLeft() + 8 + Close;
        const QSize Text = DoDrawText(width() - Room);
        // Kept by an alignment or a layout, the width stays; else the strip
        // takes the width of its text with the room around it.
        const QLayout* Layout = parentWidget() ? parentWidget()->layout() : nullptr;
        const bool InLayout = Layout && Layout->indexOf(this) >= 0;
        const bool KeepWidth = ControlAlign(this) != alNone || InLayout;
        const int NewWidth = KeepWidth ? width() : Text.width() + Room;
        int NewLeft = x();
        // Keeps the right edge in place: at x 100, shrinking from 300 to 200 moves the left edge
        // to 200, and the right edge stays at 400.
        if (Alignment() == taRightJustify) NewLeft = x() + width() - NewWidth;
        // The minimum of 30 wins over the limit. A text 32 high with a limit of 50 gives 43; with
        // a limit of 10 it gives 30.
        const int NewHeight = std::max(30, std::min(Text.height() + 11, Limit));
        if (InLayout)
            setFixedHeight(NewHeight);  // the layout places it, at this height
        else
            setGeometry(NewLeft, y(), NewWidth, NewHeight);
        // Remembered so that resizeEvent can tell a size set here from one set from outside, and
        // does not measure again for the former.
        oldwidth = width();
        oldheight = height();
    }
    FCloseLabel->move(width() - (FCloseLabel->width() + 2), 2);
    // Must come before LayoutLabels, which reads the mark's visibility to decide how much room the
    // text gets. This part also runs with AutoSize off.
    FCloseLabel->setVisible(FClickToHide);
    FCloseLabel->setText(FClickToHide ? QStringLiteral("x") : QStringLiteral(" "));
    LayoutLabels();
    FAdjusting = false;
}

void THXWarningPanel::resizeEvent(QResizeEvent* Event) {
    THalvixPanel::resizeEvent(Event);
    if (width() != oldwidth || height() != oldheight)
        AdjustBounds();
    else
        LayoutLabels();
}

void THXWarningPanel::showEvent(QShowEvent* Event) {
    THalvixPanel::showEvent(Event);
    // A fade leaves its last picture in place and both labels hidden, so a strip shown again has
    // to undo both, or it would stay a blank area in the parent's colour.
    if (!FFadeFrame.isNull()) {
        FFadeFrame = QImage();
        FLabel->show();
        FCloseLabel->setVisible(FClickToHide);
    }
    Loaded();
}

void THXWarningPanel::changeEvent(QEvent* Event) {
    THalvixPanel::changeEvent(Event);
    if (Event->type() == QEvent::ParentChange) Loaded();
    if (Event->type() == QEvent::EnabledChange) LayoutLabels();
    if (Event->type() == QEvent::FontChange) AdjustBounds();
}

void THXWarningPanel::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter Screen(this);
    if (!FFadeFrame.isNull()) {
        Screen.drawImage(0, 0, FFadeFrame);
        return;
    }
    const QColor Fill = PaintColor();
    Screen.fillRect(rect(), Fill);
    PaintFrame(Screen, Fill);
    if (!FIcon.isNull()) {
        const QRect Target(8, height() / 2 - FIconSize.height() / 2, FIconSize.width(), FIconSize.height());
        Screen.setRenderHint(QPainter::SmoothPixmapTransform);
        Screen.drawImage(Target, FIcon);
    }
}

int THXWarningPanel::DoFadeOut(int Duration) {
    if (Duration < 0) Duration = FFadeTime;
    if (width() <= 0 || height() <= 0) return -1;
    // Clears any earlier fade picture first, since grab paints through paintEvent, which would
    // otherwise return that picture instead of the strip.
    FFadeFrame = QImage();
    const QImage Appearance = grab().toImage().convertToFormat(QImage::Format_RGB888);
    FFadeFrames = 0;
    // The frame count is already reset here, so FadeFrames gives 0 when the fade is switched off
    // or has no duration.
    if (!FFadeOut || Duration <= 0) return -1;
    if (!FColorParent.isValid()) Loaded();
    // The faded picture covers the whole strip, its text and close mark too.
    FLabel->hide();
    FCloseLabel->hide();
    const int PR = FColorParent.red(), PG = FColorParent.green(), PB = FColorParent.blue();
    QImage Frame(Appearance.size(), QImage::Format_RGB888);
    const DWORD Start = GetTickCount();
    // Mixes each colour byte linearly and cuts off the fraction: with 200 in the strip, 100 in the
    // parent and T at 0.25 the result is 175. RGB888 holds three bytes per pixel, hence the 3 * x.
    auto Blend = [&](double T) {
        for (int y = 0; y < Frame.height(); ++y) {
            const uchar* From = Appearance.constScanLine(y);
            uchar* To = Frame.scanLine(y);
            for (int x = 0; x < Frame.width(); ++x) {
                To[3 * x] = uchar(T * PR + (1 - T) * From[3 * x]);
                To[3 * x + 1] = uchar(T * PG + (1 - T) * From[3 * x + 1]);
                To[3 * x + 2] = uchar(T * PB + (1 - T) * From[3 * x + 2]);
            }
        }
        FFadeFrame = Frame;
        // repaint draws at once; update would wait for the event loop, which this loop holds up
        // until the fade is over.
        repaint();
        ++FFadeFrames;
    };
    // T comes from the elapsed time, so slow painting gives fewer frames rather than a longer
    // fade. With 600 ms and a clock moving exactly 15 ms per step, T grows by 0.025, which makes
    // 40 frames here and one more after the loop. The unsigned difference stays right when the
    // tick counter wraps round.
    for (double T = 0; T < 1;) {
        Blend(T);
        Sleep(kFadeFrameMs);
        T = double(DWORD(GetTickCount() - Start)) / Duration;
    }
    // The strip ends in its parent's colour, whatever the last step was.
    Blend(1.0);
    return -1;
}

void THXWarningPanel::Click() {
    // OnClick is not raised for a strip, whether or not it can be hidden.
    if (!FClickToHide) return;
    DoFadeOut(FFadeTime);
    hide();
    if (OnHide) OnHide(this);
}

bool THXWarningPanel::eventFilter(QObject* Watched, QEvent* Event) {
    // Only a left release inside the label counts, measured in the label's own coordinates.
    // Returning true ends the event here, so it does not travel on to the strip's
    // mouseReleaseEvent and run Click a second time.
    if ((Watched == FLabel || Watched == FCloseLabel) && Event->type() == QEvent::MouseButtonRelease) {
        auto* Mouse = static_cast<QMouseEvent*>(Event);
        auto* W = static_cast<QWidget*>(Watched);
        if (Mouse->button() == Qt::LeftButton && W->rect().contains(Mouse->position().toPoint())) {
            Click();
            return true;
        }
    }
    return THalvixPanel::eventFilter(Watched, Event);
}

// ---- THXInfoPanel

THXInfoPanel::THXInfoPanel(QWidget* Parent) : THXWarningPanel(Parent) {
    // The base constructor has already set up the complete warning strip; these calls replace its
    // colours and icon, and AdjustBounds then fits the result.
    SetColor(0xF0FBFF);
    SetColors(0, 0x808080);
    SetColors(1, 0x808080);
    Set_ClickToHide(true);
    SetIcon(QStringLiteral("ICONINFO"));
    AdjustBounds();
}
