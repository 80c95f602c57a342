/*
 * Shows hints in a frameless window painted over a snapshot of the screen behind it, so the
 * frame's half-transparent shadow lies on what was there. Hints come by two routes: an
 * application-wide event filter sees the mouse enter a control with a tool tip and starts a timer,
 * while ShowHint takes a text for an area of a widget. FHintControl belongs to the first route,
 * FAreaWidget and FArea to the second. Both end in Show, which asks OnShowHint, lets ActivateHint
 * place the window and starts the hide timer; Render builds the picture when the window paints.
 */
#include "components/halvix_hint.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "components/main_window.h"

namespace {

// Becomes null when that object is destroyed; an earlier hint object does not take over then.
QPointer<THalvixHint> GCurrent;  // the last one made handles the tool tips

// The frame as one 27 x 27 picture: a rounded outline from (2, 3) to (24, 23),
// light blue at the top and left, grey-blue at the bottom and right, white
// inside, a soft black shadow beyond the right and bottom.
QImage FramePicture() {
    QImage Image(27, 27, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing, true);
    // Source mode replaces pixels instead of blending, so the three shadows do not add up where
    // they overlap; the faintest and farthest goes first and the nearer ones cover it.
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.setPen(Qt::NoPen);
    QPainterPath Box;
    Box.addRoundedRect(QRectF(2, 3, 23, 21), 4, 4);
    const struct { int Dx, Dy, Alpha; } Shadows[] = {{2, 3, 6}, {1, 2, 17}, {0, 1, 34}};
    for (const auto& S : Shadows) P.fillPath(Box.translated(S.Dx, S.Dy), QColor(0, 0, 0, S.Alpha));
    P.fillPath(Box, QColor(120, 139, 148));
    QPainterPath Inner;
    Inner.addRoundedRect(QRectF(3, 4, 21, 19), 3, 3);
    P.fillPath(Inner, Qt::white);
    // The edge slices are one pixel thick and repeated along the window, so their pixels are set
    // exactly, without smoothing.
    P.setRenderHint(QPainter::Antialiasing, false);
    P.fillRect(6, 3, 15, 1, QColor(207, 239, 255));
    P.fillRect(2, 7, 1, 13, QColor(202, 233, 248));
    // The straight parts exactly.
    P.fillRect(3, 7, 21, 13, Qt::white);
    P.fillRect(6, 4, 15, 19, Qt::white);
    P.fillRect(6, 23, 15, 1, QColor(120, 139, 148));
    P.fillRect(24, 7, 1, 13, QColor(120, 139, 148));
    P.fillRect(6, 24, 15, 1, QColor(0, 0, 0, 34));
    P.fillRect(6, 25, 15, 1, QColor(0, 0, 0, 17));
    P.fillRect(6, 26, 15, 1, QColor(0, 0, 0, 6));
    P.fillRect(25, 7, 1, 13, QColor(0, 0, 0, 17));
    P.fillRect(26, 7, 1, 13, QColor(0, 0, 0, 6));
    P.fillRect(6, 0, 15, 3, Qt::transparent);
    P.fillRect(0, 7, 2, 13, Qt::transparent);
    return Image;
}

}  // namespace

QImage HintFramePicture(const QString& Name) {
    // Built on the first call and then cut up: corners are 9 x 9, edges are one pixel taken at 13,
    // in the straight middle. An unknown name gives a null image.
    static const QImage Frame = FramePicture();
    if (Name == QLatin1String("CornerNW")) return Frame.copy(0, 0, 9, 9);
    if (Name == QLatin1String("CornerNE")) return Frame.copy(18, 0, 9, 9);
    if (Name == QLatin1String("CornerSW")) return Frame.copy(0, 18, 9, 9);
    if (Name == QLatin1String("CornerSE")) return Frame.copy(18, 18, 9, 9);
    if (Name == QLatin1String("EdgeN")) return Frame.copy(13, 0, 1, 9);
    if (Name == QLatin1String("EdgeS")) return Frame.copy(13, 18, 1, 9);
    if (Name == QLatin1String("EdgeW")) return Frame.copy(0, 13, 9, 1);
    if (Name == QLatin1String("EdgeE")) return Frame.copy(18, 13, 9, 1);
    return {};
}

// Prefers the direct child of the main window with the expected name, then another direct child,
// and else makes one that the main window owns. The result is null only without a main window.
THalvixHint* FindHalvixHint() {
    QWidget* Main = ApplicationMainWindow();
    if (!Main) return nullptr;
    if (auto* Named = Main->findChild<THalvixHint*>(QStringLiteral("HalvixHint"), Qt::FindDirectChildrenOnly))
        return Named;
    if (auto* First = Main->findChild<THalvixHint*>(QString(), Qt::FindDirectChildrenOnly)) return First;
    return new THalvixHint(Main);
}

// ---- THalvixHintWindow ----

THalvixHintWindow::THalvixHintWindow(QWidget* Parent)
    : QWidget(Parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("HalvixHintWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void THalvixHintWindow::ActivateHint(const QRect& R, const QString& Text) {
    FText = Text;
    FHint = FindHalvixHint();
    if (!FHint) return;
    const QPoint P = QCursor::pos() + QPoint(-3, 15);
    const QFontMetrics M(FHint->Font().Font());
    const int Width = R.width() > 0 ? std::min(R.width(), 400) : 400;
    const QRect TextRect =
        M.boundingRect(QRect(0, 0, Width, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text);
    // Render insets the text by 9 on each side, and the height has 2 pixels to spare: text of 100
    // x 16 gives a window of 118 x 36.
    const int W = TextRect.width() + 18, H = TextRect.height() + 20;
    // A hint still on the screen could otherwise end up in the snapshot taken below.
    if (isVisible()) hide();
    setGeometry(P.x(), P.y(), W, H);
    QScreen* Screen = QGuiApplication::screenAt(P);
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    FHint->Bg() = QImage(W, H, QImage::Format_ARGB32);
    FHint->Bg().fill(Qt::white);
    if (Screen) {
        // grabWindow wants positions relative to the screen: at 2000 on a screen starting at 1920
        // the grab begins at 80. If it yields nothing, the white fill stays as the background.
        const QPoint Origin = Screen->geometry().topLeft();
        const QImage Copy = Screen->grabWindow(0, P.x() - Origin.x(), P.y() - Origin.y(), W, H).toImage();
        if (!Copy.isNull()) {
            QPainter Painter(&FHint->Bg());
            Painter.drawImage(0, 0, Copy);
        }
    }
    show();
    raise();
    update();
}

QImage THalvixHintWindow::Render() const {
    const int W = width(), H = height();
    QImage Buffer(W, H, QImage::Format_ARGB32);
    Buffer.fill(Qt::white);
    if (!FHint) return Buffer;
    QPainter P(&Buffer);
    P.drawImage(0, 0, FHint->Bg());
    P.drawImage(0, 0, FHint->Corner(0));
    P.drawImage(W - 9, 0, FHint->Corner(1));
    P.drawImage(0, H - 9, FHint->Corner(2));
    P.drawImage(W - 9, H - 9, FHint->Corner(3));
    for (int X = 9; X <= W - 10; ++X) {
        P.drawImage(X, 0, FHint->Edge(0));
        P.drawImage(X, H - 9, FHint->Edge(3));
    }
    for (int Y = 9; Y <= H - 9; ++Y) {
        P.drawImage(0, Y, FHint->Edge(2));
        P.drawImage(W - 9, Y, FHint->Edge(1));
    }
    const QRect TextRect = rect().adjusted(9, 9, -9, -9);
    P.fillRect(TextRect, Qt::white);
    // The pixels are written directly from here on, so no painter may be active on the buffer.
    P.end();
    for (int Y = 0; Y < H; ++Y) {
        // White pixels take a gradient from white at the top to 242, 251, 255 at the bottom; in a
        // window 36 high, row 17 gets red 255 - 6 = 249. The test on H avoids dividing by zero
        // when there is one row.
        const int Red = H > 1 ? 255 + Y * (242 - 255) / (H - 1) : 255;
        const int Green = H > 1 ? 255 + Y * (251 - 255) / (H - 1) : 255;
        auto* Row = reinterpret_cast<QRgb*>(Buffer.scanLine(Y));
        for (int X = 0; X < W; ++X)
            if ((Row[X] & 0x00FFFFFFu) == 0x00FFFFFFu)
                Row[X] = (Row[X] & 0xFF000000u) | qRgb(Red, Green, 255);
    }
    // Comes after the gradient, which would otherwise recolour white pixels of the letters.
    QPainter Text(&Buffer);
    Text.setFont(FHint->Font().Font());
    Text.setPen(ColorToQColor(FHint->Font().Color()));
    Text.drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FText);
    return Buffer;
}

void THalvixHintWindow::paintEvent(QPaintEvent*) {
    QPainter P(this);
    if (FHint) P.drawImage(0, 0, FHint->Bg());
    P.drawImage(0, 0, Render());
}

// ---- THalvixHint ----

THalvixHint::THalvixHint(QObject* Owner) : QObject(Owner) {
    // Render picks the pictures by index, so the order matters: edge 1 is the right one, 2 the
    // left and 3 the bottom.
    static const char* const Corners[] = {"CornerNW", "CornerNE", "CornerSW", "CornerSE"};
    static const char* const Edges[] = {"EdgeN", "EdgeE", "EdgeW", "EdgeS"};
    for (int I = 0; I < 4; ++I) {
        FCorner[I] = HintFramePicture(QLatin1String(Corners[I]));
        FEdge[I] = HintFramePicture(QLatin1String(Edges[I]));
    }
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(9);
    FHintFont.SetFont(F);
    FHintFont.SetColor(clBlack);
    FWindow = std::make_unique<THalvixHintWindow>();
    FShowTimer.OnTimer = [this](TTimer*) {
        FShowTimer.SetEnabled(false);
        if (FHintControl) Show(FHintControl, FHintControl->toolTip(), 400);
    };
    FHideTimer.SetInterval(HintHidePause());
    FHideTimer.OnTimer = [this](TTimer*) { HideHint(); };
    GCurrent = this;
    SetHintService(this);
    qApp->installEventFilter(this);
}

THalvixHint::~THalvixHint() {
    qApp->removeEventFilter(this);
    // A hint object made later may have taken over the service and must keep it.
    if (&HintService() == this) SetHintService(nullptr);
}

void THalvixHint::SetFont(const TFont& Value) {
    FHintFont.Assign(Value);
}

void THalvixHint::Show(QWidget* Control, const QString& Text, int MaxWidth) {
    QString HintStr = Text;
    bool CanShow = true;
    // The handler may change the text or refuse it; a refusal also takes down a hint already
    // showing.
    if (OnShowHint) OnShowHint(HintStr, CanShow, Control);
    if (!CanShow || HintStr.isEmpty()) {
        HideHint();
        return;
    }
    FWindow->ActivateHint(QRect(0, 0, MaxWidth > 0 ? MaxWidth : 400, 0), HintStr);
    // Off and on again, so that a new text gets the full time; the timer stays off if no window
    // came up.
    FHideTimer.SetEnabled(false);
    FHideTimer.SetEnabled(FWindow->isVisible());
}

void THalvixHint::HideHint() {
    FShowTimer.SetEnabled(false);
    FHideTimer.SetEnabled(false);
    FWindow->hide();
}

void THalvixHint::ShowHint(QWidget* Widget, const QPoint&, const QString& Text, const QRect& Area,
                           int MaxWidth) {
    // Drops a tool tip still waiting for its timer, which would replace this hint. The position
    // argument is ignored because the window goes by the cursor.
    FHintControl = nullptr;
    FShowTimer.SetEnabled(false);
    if (Text.isEmpty()) {
        HideHint();
        return;
    }
    FAreaWidget = Widget;
    FArea = Area;
    Show(Widget, Text, MaxWidth);
}

void THalvixHint::CancelHint() {
    FHintControl = nullptr;
    FAreaWidget = nullptr;
    HideHint();
}

bool THalvixHint::eventFilter(QObject* Watched, QEvent* Event) {
    if (GCurrent != this || !Watched->isWidgetType()) return QObject::eventFilter(Watched, Event);
    auto* W = static_cast<QWidget*>(Watched);
    switch (Event->type()) {
        case QEvent::ToolTip:
            // Tool tips of widgets are shown here; widgets that show their own hints keep the event.
            if (!W->toolTip().isEmpty()) return true;
            break;
        case QEvent::Enter: {
            QWidget* Control = W;
            // Climbs to the nearest ancestor with a tool tip, but not beyond the window, so a
            // child without one shows its parent's.
            while (Control && Control->toolTip().isEmpty() && !Control->isWindow())
                Control = Control->parentWidget();
            if (Control && Control->toolTip().isEmpty()) Control = nullptr;
            // Moving between children of the same control must not restart its timer.
            if (Control == FHintControl) break;
            const bool Showing = FWindow->isVisible();
            if (Showing && !FAreaWidget) FWindow->hide();
            FHintControl = Control;
            FShowTimer.SetEnabled(false);
            if (Control) {
                // Showing was read before the hide above, so going straight from one hinted
                // control to the next uses the short pause.
                FShowTimer.SetInterval(Showing ? HintShortPause() : HintPause());
                FShowTimer.SetEnabled(true);
            }
            break;
        }
        case QEvent::Leave:
            if (W == FHintControl) {
                FHintControl = nullptr;
                HideHint();
            }
            if (W == FAreaWidget) CancelHint();
            break;
        case QEvent::MouseMove:
            if (W == FAreaWidget && !FArea.contains(static_cast<QMouseEvent*>(Event)->position().toPoint()))
                CancelHint();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            // A click or key also cancels a hint still waiting for its timer; the event itself
            // goes on to its widget.
            if (FWindow->isVisible() || FShowTimer.Enabled()) {
                FHintControl = nullptr;
                HideHint();
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(Watched, Event);
}
