/*
 * Covers a widget with a tinted picture of itself, optionally with a caption box and an icon, and
 * holds the widget still while the cover is up. Display takes the snapshot, tints it, draws the
 * caption into it and shows a child panel that paints the finished image. One control can be
 * lifted onto the panel so that it stays above the tint. The first Display saves the state it
 * changes, and the destructor puts that state back, so the cover lasts as long as the overlay
 * object.
 */
#include "components/form_overlay.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <cstring>

#include "components/main_window.h"
#include "platform/files.h"

namespace {

// Names are stored and looked up in upper case, so case does not matter. Registering a null image
// removes the name.
QHash<QString, QImage>& Resources() {
    static QHash<QString, QImage> Map;
    return Map;
}

// The cover: shows the tinted snapshot and takes the mouse from what is under it.
class TOverlayPanel : public QWidget {
public:
    // The panel borrows the overlay's image and does not copy it, so a change to that image shows
    // at the next repaint. The image must outlive the panel.
    TOverlayPanel(QWidget* Parent, const QImage* Image) : QWidget(Parent), FImage(Image) {
        // Qt does not clear the background of such a widget, so the image has to cover the whole
        // panel.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        P.drawImage(0, 0, *FImage);
    }

private:
    const QImage* FImage;
};

}  // namespace

void RegisterBitmapResource(const QString& Name, const QImage& Image) {
    if (Image.isNull())
        Resources().remove(Name.toUpper());
    else
        Resources().insert(Name.toUpper(), Image);
}

QImage BitmapResource(const QString& Name) {
    return Resources().value(Name.toUpper());
}

// The result is black when the control is not visible, and Dest is left untouched when there is no
// control.
void DrawControlImage(QWidget* Control, QImage& Dest, bool WholeForm) {
    if (!Control) return;
    const QSize Size = Control->isWindow() && WholeForm ? Control->frameGeometry().size() : Control->size();
    Dest = QImage(Size, QImage::Format_RGB32);
    Dest.fill(Qt::black);
    if (!Control->isVisible()) return;
    const QImage Snapshot = Control->grab().toImage();
    QPainter P(&Dest);
    P.drawImage(0, 0, Snapshot);
}

// Blends each pixel toward Tint in place: Alpha 0 keeps the picture and 255 gives the plain tint.
// For Alpha 100, tint 200 and value 50 the sum is 100 * 200 + 155 * 50 = 27,750, and the channel
// becomes 108.
void TintImage(QImage& Image, TColor Tint, int Alpha) {
    if (Image.format() != QImage::Format_RGB32) Image = Image.convertToFormat(QImage::Format_RGB32);
    // trunc(a * tint + (1 - a) * v) with a = Alpha / 255, exactly: (Alpha * tint + (255 - Alpha) * v) div
    // 255, two channels at a time in 16-bit lanes (no lane exceeds 65,280).
    Alpha = std::clamp(Alpha, 0, 255);
    const QColor T = ColorToQColor(Tint);
    const quint64 Keep = quint64(255 - Alpha);
    const quint64 Lanes = 0x00FF00FF00FF00FFull;
    // Red and blue sit 16 bits apart in a pixel, which leaves each product a lane of its own. The
    // multiplication copies the tint term into both 32-bit pixels.
    const quint64 TintRB =
        (quint64(Alpha * T.red()) << 16 | quint64(Alpha * T.blue())) * 0x0000000100000001ull;
    const quint64 TintG = quint64(Alpha * T.green()) * 0x0000000100000001ull;
    auto Div255 = [Lanes](quint64 X) {
        // Divides each lane by 255 without a division: 27,750 + 1 + 108 = 27,859, shifted right by
        // 8, is 108. The masks drop the bits that the shifts bring in from the neighboring lane.
        return ((X + 0x0001000100010001ull + ((X >> 8) & Lanes)) >> 8) & Lanes;
    };
    auto Two = [&](quint64 P) {
        const quint64 RB = Div255((P & Lanes) * Keep + TintRB);
        const quint64 G = Div255(((P >> 8) & 0x000000FF000000FFull) * Keep + TintG);
        // Green was moved down 8 bits to have room for its product and goes back up here. The top
        // byte of each pixel is set to 255.
        return 0xFF000000FF000000ull | RB | (G << 8);
    };
    const int W = Image.width();
    for (int Y = 0; Y < Image.height(); ++Y) {
        uchar* Row = Image.scanLine(Y);
        int X = 0;
        // Takes pixels in pairs; a row of 5 is done at 0 and 2, and pixel 4 is left for the single
        // step below. The memcpy calls avoid unaligned 64-bit access.
        for (; X + 1 < W; X += 2) {
            quint64 P;
            std::memcpy(&P, Row + 4 * X, 8);
            P = Two(P);
            std::memcpy(Row + 4 * X, &P, 8);
        }
        if (X < W) {
            quint32 P;
            std::memcpy(&P, Row + 4 * X, 4);
            // The upper half was computed from an empty pixel and is cut off.
            P = quint32(Two(P));
            std::memcpy(Row + 4 * X, &P, 4);
        }
    }
}

// A text of 100 x 16 with a 32 x 32 icon gives a box of 156 x 38, the height coming from the icon.
// Without an icon the box is 124 x 26.
QSize CaptionBoxSize(const QSize& Text, const QSize& Icon) {
    return QSize(Text.width() + Icon.width() + 24, std::max(Text.height() + 10, Icon.height() + 6));
}

// Each size is halved on its own in whole numbers, so an odd box loses a pixel: a box 51 wide on a
// panel 200 wide runs from 75 to 125 and is 50 wide.
QRect CaptionBoxRect(const QSize& Panel, const QSize& Box) {
    const int Left = Panel.width() / 2 - Box.width() / 2, Top = Panel.height() / 2 - Box.height() / 2;
    const int Right = Panel.width() / 2 + Box.width() / 2, Bottom = Panel.height() / 2 + Box.height() / 2;
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

// The owner is not made the QObject parent, so whoever creates the overlay must delete it. An
// Owner that is not a widget falls back to the main window; with neither, Display does nothing.
TFormOverlay::TFormOverlay(QObject* Owner) : QObject(nullptr) {
    auto* W = qobject_cast<QWidget*>(Owner);
    FOwner = W ? W : ApplicationMainWindow();
    QFont F(QStringLiteral("Verdana"));
    F.setPointSize(10);
    FFont.SetFont(F);
    FFont.SetColor(clBlack);
    if (!FOwner) return;
    FIsWindow = FOwner->isWindow();
    FForm = new TOverlayPanel(FOwner, &FImage);
    FForm->hide();
    if (FIsWindow) FForm->setCursor(FOwner->cursor());
}

void TFormOverlay::SetFont(TFont* Font) {
    // The caller's font is borrowed, so it must live until it is replaced or no more captions are
    // drawn. Null returns to the overlay's own font.
    FFontInUse = Font ? Font : &FFont;
}

void TFormOverlay::LoadIcon(const QString& Icon) {
    FIcon = QImage();
    if (Icon.isEmpty()) return;
    // A dot after the first character means a file name; a name without one, or with a dot only at
    // its start, is looked up among the registered bitmaps. If nothing can be loaded, the icon
    // stays null and the caption is drawn without it.
    if (Icon.indexOf(QLatin1Char('.')) <= 0) {
        FIcon = BitmapResource(Icon);
        return;
    }
    QByteArray Data;
    if (ReadWholeFile(Icon, Data)) FIcon = QImage::fromData(Data);
}

void TFormOverlay::Display(const QString& Caption, const QString& Icon) {
    if (!FOwner || !FForm) return;
    FForm->setCursor(FOwner->cursor());
    LoadIcon(Icon);

    QImage Snapshot;
    // Taken before the excluded control is moved, so the picture still has that control in its old
    // place. A hidden owner gives no picture and is shown as the plain overlay color.
    DrawControlImage(FOwner, Snapshot, false);
    if (!FOwner->isVisible()) Snapshot.fill(ColorToQColor(FColor));

    // Runs for the first Display alone. A later one would save the pinned sizes and the cleared
    // OnShow as if they were the original state.
    if (!FShown) {
        if (FIsWindow) {
            if (auto* Window = dynamic_cast<IOverlayWindow*>(FOwner.data())) {
                FFormVars.OnShow = Window->OnShow();
                FFormVars.AutoScroll = Window->AutoScroll();
                Window->SetOnShow(nullptr);
                Window->SetAutoScroll(false);
            }
            FFormVars.Constraint = {FOwner->maximumHeight(), FOwner->maximumWidth(), FOwner->minimumHeight(),
                                    FOwner->minimumWidth()};
            FFormVars.Maximisable = true;
            FFormVars.SysMenu = true;
            FFrozenSize = FOwner->size();
            // Equal minimum and maximum sizes pin the window; the event filter then deals with
            // closing, maximizing and resizing.
            FOwner->setMinimumSize(FFrozenSize);
            FOwner->setMaximumSize(FFrozenSize);
            FOwner->installEventFilter(this);
        } else {
            FOwner->setEnabled(false);
        }
    }

    if (FExcludeCtrl) {
        // A control already on the panel is skipped, so its original parent and geometry are not
        // overwritten by a repeated Display.
        if (FExcludeCtrl->parentWidget() != FForm) {
            FExcludeGeometry = FExcludeCtrl->geometry();
            FExcludeParent = FExcludeCtrl->parentWidget();
            // The panel starts at the owner's origin, so owner coordinates serve as panel
            // coordinates: a control at (5, 5) in a parent at (20, 30) goes to (25, 35).
            const QPoint Pos = FExcludeCtrl->parentWidget()
                                   ? FExcludeCtrl->parentWidget()->mapTo(FOwner, FExcludeGeometry.topLeft())
                                   : FExcludeGeometry.topLeft();
            FExcludeCtrl->setParent(FForm);
            FExcludeCtrl->move(Pos);
        }
        if (!FExcludeCtrl->testAttribute(Qt::WA_SetCursor)) FExcludeCtrl->setCursor(FForm->cursor());
        // Changing a widget's parent hides it, so it must be shown again.
        FExcludeCtrl->show();
    }

    FForm->setGeometry(0, 0, FOwner->width(), FOwner->height());
    FImage =
        Snapshot.size() == FForm->size() ? Snapshot : Snapshot.copy(0, 0, FForm->width(), FForm->height());
    // The tint comes before the caption, so the box, text and icon keep their own colors.
    TintImage(FImage, FColor, FAlpha);
    if (!Caption.isEmpty()) DrawCaption(Caption);
    FForm->show();
    FForm->raise();
    if (FExcludeCtrl) FExcludeCtrl->raise();
    FForm->update();
    FShown = true;
}

void TFormOverlay::DisplayEx(QWidget* Ctrl, const QString& Caption, const QString& Icon) {
    FExcludeCtrl = Ctrl;
    Display(Caption, Icon);
}

void TFormOverlay::DrawCaption(const QString& Caption) {
    const QFontMetrics M(FFontInUse->Font());
    const QSize Text(M.horizontalAdvance(Caption), M.height());
    const QRect Box = CaptionBoxRect(FImage.size(), CaptionBoxSize(Text, FIcon.size()));
    QPainter P(&FImage);
    P.fillRect(Box, ColorToQColor(FBackColor));
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's size, so it is
    // shrunk to stay on the filled box.
    P.drawRect(Box.adjusted(0, 0, -1, -1));
    const int TextTop = FImage.height() / 2 - Text.height() / 2;
    P.setFont(FFontInUse->Font());
    P.setPen(ColorToQColor(FFontInUse->Color()));
    const int Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (!FIcon.isNull()) {
        // With a 32-pixel icon, the icon starts 3 pixels into the box and the text at 40, which
        // leaves a gap of 5 between them.
        P.drawText(QRect(QPoint(Box.left() + FIcon.width() + 8, TextTop), Text), Flags, Caption);
        P.drawImage(Box.left() + 3, FImage.height() / 2 - FIcon.height() / 2, FIcon);
    } else {
        P.drawText(QRect(QPoint(FImage.width() / 2 - Text.width() / 2, TextTop - 1), Text), Flags, Caption);
    }
}

bool TFormOverlay::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FOwner && FShown) {
        switch (Event->type()) {
            case QEvent::Close:
                // Both are needed: ignoring the event refuses the close, and returning true keeps
                // it from the window's own handler.
                Event->ignore();
                return true;
            case QEvent::WindowStateChange:
                // Only the maximized and full-screen bits are removed, so the window can still be
                // minimized.
                if (FOwner->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                    FOwner->setWindowState(FOwner->windowState() &
                                           ~(Qt::WindowMaximized | Qt::WindowFullScreen));
                break;
            case QEvent::Resize:
                // Resizing causes another Resize event; the comparison ends that loop once the
                // size is right.
                if (FOwner->size() != FFrozenSize) FOwner->resize(FFrozenSize);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// Undoes what the first Display changed, provided the owner still exists and the cover was shown.
TFormOverlay::~TFormOverlay() {
    if (FOwner && FShown) {
        if (FExcludeCtrl && FExcludeCtrl->parentWidget() == FForm) {
            // The control must leave the panel before the panel is deleted, or it would be deleted
            // as its child. If its old parent is gone, it goes to the owner at its place on the
            // panel with its old size.
            FExcludeCtrl->setParent(FExcludeParent ? FExcludeParent.data() : FOwner.data());
            FExcludeCtrl->setGeometry(FExcludeParent ? FExcludeGeometry
                                                     : QRect(FExcludeCtrl->pos(), FExcludeGeometry.size()));
            FExcludeCtrl->show();
        }
        if (FIsWindow) {
            FOwner->removeEventFilter(this);
            if (auto* Window = dynamic_cast<IOverlayWindow*>(FOwner.data()))
                Window->SetAutoScroll(FFormVars.AutoScroll);
            FOwner->setMinimumHeight(FFormVars.Constraint.MinHeight);
            FOwner->setMinimumWidth(FFormVars.Constraint.MinWidth);
            FOwner->setMaximumHeight(FFormVars.Constraint.MaxHeight);
            FOwner->setMaximumWidth(FFormVars.Constraint.MaxWidth);
            if (auto* Window = dynamic_cast<IOverlayWindow*>(FOwner.data()))
                Window->SetOnShow(FFormVars.OnShow);
            FFormVars.SysMenu = false;
        } else {
            FOwner->setEnabled(true);
        }
    }
    delete FForm;
}
