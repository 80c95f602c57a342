/*
 * Exercises a cover laid over a widget: a tinted picture of what lies beneath, with an optional
 * box holding a caption and an icon. The fixture shows a 400 x 300 window of one flat colour, so
 * expected pixels can be worked out with Blend and read back with At. A test creates the overlay
 * on its target, sets colours and alpha, then calls Display or DisplayEx. Destroying the overlay
 * gives the target back, hence the inner scopes. Registered bitmaps and the main window are shared
 * by the whole program, so the tests that set them reset them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "components/form_overlay.h"
#include "components/main_window.h"
#include "message_panel_fixture.h"
#include "support/machine_fixture.h"
#include "support/windows/screenshot.h"

namespace {

// A form that can be covered: its show handler and scroll flag are reached through IOverlayWindow.
// Show events go through Handler, so Shows stands still while another handler, or none, has been
// put in its place.
class TTestWindow : public QWidget, public IOverlayWindow {
public:
    int Shows = 0;
    bool Scroll = true;
    std::function<void()> Handler;
    TTestWindow() {
        Handler = [this] { ++Shows; };
        resize(400, 300);
        setAutoFillBackground(true);
        QPalette P = palette();
        P.setColor(QPalette::Window, QColor(0x20, 0x60, 0xA0));
        setPalette(P);
    }
    std::function<void()> OnShow() const override { return Handler; }
    void SetOnShow(std::function<void()> H) override { Handler = std::move(H); }
    bool AutoScroll() const override { return Scroll; }
    void SetAutoScroll(bool Value) override { Scroll = Value; }

protected:
    void showEvent(QShowEvent*) override {
        // Calling an empty std::function throws, so a window whose handler has been taken away
        // must not call it.
        if (Handler) Handler();
    }
};

TColor At(const QImage& Image, int X, int Y) {
    return QColorToColor(Image.pixelColor(X, Y));
}

// trunc(a * tint + (1 - a) * pixel) per channel, a = Alpha / 255, in exact arithmetic.
TColor Blend(TColor Tint, TColor Pixel, int Alpha) {
    // Dividing before the shift drops the fraction inside its own channel, so nothing spills into
    // the neighbouring one. For alpha 180, tint 0x80 and pixel 0x20: (180 * 128 + 75 * 32) / 255 =
    // 25440 / 255, which truncates to 99.
    auto Channel = [&](int Shift) {
        return TColor((Alpha * ((Tint >> Shift) & 0xFF) + (255 - Alpha) * ((Pixel >> Shift) & 0xFF)) / 255)
               << Shift;
    };
    return Channel(0) | Channel(8) | Channel(16);
}

struct TOverlayTest : ::testing::Test {
    TTestWindow Window;
    void SetUp() override {
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        ASSERT_EQ(Window.Shows, 1);
    }
};

TEST_F(TOverlayTest, TheTintFollowsAlpha) {
    const TColor Back = 0xA06020;  // $BBGGRR of the window's colour
    struct TCase {
        int Alpha;
        TColor Tint;
        TColor Expected;
    };
    const std::vector<TCase> Cases = {
        {0, 0x808080, Back},
        {255, 0x808080, 0x808080},
        {255, 0xC0C0C0, 0xC0C0C0},
        {180, 0x808080, Blend(0x808080, Back, 180)},
        {77, 0x0000FF, Blend(0x0000FF, Back, 77)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Alpha);
        // The overlay lives for one pass of the loop, so the window is uncovered before the next
        // case takes its picture; otherwise one tint would lie over another.
        TFormOverlay Overlay(&Window);
        Overlay.SetAlpha(C.Alpha);
        Overlay.SetColor(C.Tint);
        Overlay.Display(QString());
        QApplication::processEvents();
        EXPECT_EQ(Overlay.Panel()->geometry(), QRect(0, 0, 400, 300));
        EXPECT_EQ(At(Overlay.Image(), 10, 10), C.Expected);
        EXPECT_EQ(At(Overlay.Image(), 399, 299), C.Expected);
        EXPECT_EQ(At(Window.grab().toImage(), 200, 150), C.Expected) << "the cover shows over the window";
    }
}

TEST(TintImage, EveryChannelIsTheWholePartOfTheBlend) {
    QImage Image(256, 4, QImage::Format_RGB32);
    for (int X = 0; X < 256; ++X)
        for (int Y = 0; Y < 4; ++Y) Image.setPixel(X, Y, qRgb(X, 255 - X, (X * 7) & 0xFF));
    for (int Alpha : {0, 1, 77, 128, 180, 254, 255}) {
        SCOPED_TRACE(Alpha);
        QImage Tinted = Image;
        TintImage(Tinted, 0x3080C0, Alpha);
        for (int X = 0; X < 256; ++X)
            ASSERT_EQ(At(Tinted, X, 2), Blend(0x3080C0, QColorToColor(Image.pixelColor(X, 2)), Alpha)) << X;
    }
    QImage Exact(1, 1, QImage::Format_RGB32);
    Exact.setPixel(0, 0, qRgb(0, 0, 0));
    TintImage(Exact, 0xFFFFFF, 51);
    EXPECT_EQ(qRed(Exact.pixel(0, 0)), 51) << "51 * 255 / 255 is 51, not 50";
}

TEST_F(TOverlayTest, TheCaptionBoxIsCentredWithItsIcon) {
    QFont F(QStringLiteral("DejaVu Sans"));
    int Pixels = 8;
    // The numbers below assume text 13 pixels high, so look for a font size with that height. If
    // sizes 8 to 19 have none, Pixels ends at 20 and the assertion stops the test.
    for (; Pixels < 20; ++Pixels) {
        F.setPixelSize(Pixels);
        if (QFontMetrics(F).height() == 13) break;
    }
    ASSERT_LT(Pixels, 20) << "a font 13 pixels high";
    TFont Font;
    Font.SetFont(F);
    Font.SetColor(clBlack);
    // The width is text, icon and 24 more; the height is the larger of text + 10 and icon + 6. A
    // 16 pixel icon gives max(23, 22) = 23, a 32 pixel one max(23, 38) = 38.
    EXPECT_EQ(CaptionBoxSize(QSize(60, 13), QSize(16, 16)), QSize(60 + 16 + 24, 23))
        << "13 + 10, not less than 22";
    EXPECT_EQ(CaptionBoxSize(QSize(60, 13), QSize(32, 32)).height(), 38);
    EXPECT_EQ(CaptionBoxSize(QSize(60, 13), QSize(0, 0)), QSize(84, 23));
    // Halves are rounded down on both sides of the centre: 101 / 2 = 50 and 23 / 2 = 11, so the
    // box at 150, 139 is 100 x 22, one pixel less than asked each way.
    EXPECT_EQ(CaptionBoxRect(QSize(400, 300), QSize(101, 23)), QRect(200 - 50, 150 - 11, 100, 22));

    QImage Icon(16, 16, QImage::Format_RGB32);
    Icon.fill(QColor(0, 200, 0));
    // Registered in capitals but asked for as "Busy" further down, so the name has to match
    // without regard to case.
    RegisterBitmapResource(QStringLiteral("BUSY"), Icon);
    TFormOverlay Overlay(&Window);
    Overlay.SetAlpha(255);
    Overlay.SetColor(0xC0C0C0);
    Overlay.SetBackColor(0xFFFFFF);
    Overlay.SetFont(&Font);
    const QString Caption = QStringLiteral("Please wait");
    Overlay.Display(Caption, QStringLiteral("Busy"));
    EXPECT_EQ(Overlay.IconSize(), QSize(16, 16));
    const QImage& Image = Overlay.Image();
    const int TW = QFontMetrics(F).horizontalAdvance(Caption);
    const QRect Box = CaptionBoxRect(QSize(400, 300), CaptionBoxSize(QSize(TW, 13), QSize(16, 16)));
    EXPECT_EQ(At(Image, Box.left(), Box.center().y()), clBlack) << "outline";
    EXPECT_EQ(At(Image, Box.right(), Box.center().y()), clBlack);
    EXPECT_EQ(At(Image, Box.center().x(), Box.top()), clBlack);
    EXPECT_EQ(At(Image, Box.center().x(), Box.bottom()), clBlack);
    EXPECT_EQ(At(Image, Box.left() - 1, Box.center().y()), 0xC0C0C0);
    EXPECT_EQ(At(Image, Box.center().x(), Box.bottom() + 1), 0xC0C0C0);
    EXPECT_EQ(At(Image, Box.right() - 2, Box.top() + 2), clWhite) << "filled with BackColor";
    const int IconTop = 150 - 8;
    EXPECT_EQ(At(Image, Box.left() + 3, IconTop), 0x00C800) << "icon at the box's left + 3, centred";
    EXPECT_EQ(At(Image, Box.left() + 3 + 15, IconTop + 15), 0x00C800);
    EXPECT_NE(At(Image, Box.left() + 2, IconTop), 0x00C800);
    bool Ink = false;
    // The text starts 16 + 8 from the left, after the icon and its gaps, and takes the 13 rows
    // from 144 to 156. This area lies inside the outline, so a pixel that is not white must come
    // from a letter.
    for (int X = Box.left() + 16 + 8; X < Box.left() + 16 + 8 + TW; ++X)
        for (int Y = 150 - 6; Y < 150 + 7; ++Y)
            if (At(Image, X, Y) != clWhite) Ink = true;
    EXPECT_TRUE(Ink) << "the text after the icon";
    // The registration outlasts the test; an empty picture takes its place so that later tests do
    // not meet the green icon.
    RegisterBitmapResource(QStringLiteral("BUSY"), QImage());
}

TEST_F(TOverlayTest, AnIconIsReadFromAFileOrLeftOut) {
    QImage Icon(20, 12, QImage::Format_RGB32);
    Icon.fill(Qt::red);
    QByteArray Png;
    {
        QBuffer Buffer(&Png);
        Buffer.open(QIODevice::WriteOnly);
        Icon.save(&Buffer, "PNG");
    }
    TMachineFixture M;
    M.Windows7().File(QStringLiteral("C:\\Program Files\\Vexlo\\busy.png"), Png);
    M.Open();
    struct TCase {
        const char* Label;
        QString Icon;
        QSize Size;
    };
    const std::vector<TCase> Cases = {
        {"a file through the machine", QStringLiteral("C:\\Program Files\\Vexlo\\busy.png"), {20, 12}},
        {"a missing file gives no icon", QStringLiteral("C:\\Program Files\\Vexlo\\none.png"), {0, 0}},
        {"an unknown resource gives no icon", QStringLiteral("NOSUCH"), {0, 0}},
        {"a leading dot names a resource", QStringLiteral(".png"), {0, 0}},
        {"no icon", QString(), {0, 0}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TFormOverlay Overlay(&Window);
        Overlay.Display(QStringLiteral("Text"), C.Icon);
        EXPECT_EQ(Overlay.IconSize(), C.Size);
    }
}

TEST_F(TOverlayTest, ACoveredWindowIsFrozenAndComesBackAfterwards) {
    Window.setMinimumSize(100, 80);
    {
        TFormOverlay Overlay(&Window);
        Overlay.Display(QStringLiteral("Busy"));
        EXPECT_FALSE(Window.Scroll);
        Window.resize(500, 350);
        QApplication::processEvents();
        EXPECT_EQ(Window.size(), QSize(400, 300)) << "no resizing";
        Window.showMaximized();
        QApplication::processEvents();
        EXPECT_FALSE(Window.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(Window.size(), QSize(400, 300)) << "no maximising";
        EXPECT_FALSE(Window.close()) << "no closing";
        EXPECT_TRUE(Window.isVisible());
        Window.hide();
        Window.show();
        EXPECT_EQ(Window.Shows, 1) << "the show event is held back";
    }
    EXPECT_TRUE(Window.Scroll);
    EXPECT_EQ(Window.minimumSize(), QSize(100, 80));
    // QWIDGETSIZE_MAX is Qt's default, meaning no upper limit. Size limits left over from the
    // cover would make the resize below fail.
    EXPECT_EQ(Window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    Window.resize(500, 350);
    QApplication::processEvents();
    EXPECT_EQ(Window.size(), QSize(500, 350));
    Window.hide();
    Window.show();
    // One from SetUp and one from the show just above; the show under the cover is not made up for
    // later.
    EXPECT_EQ(Window.Shows, 2) << "the show event fires as before";
    EXPECT_TRUE(Window.findChildren<QWidget*>().isEmpty()) << "the cover is gone";
    EXPECT_TRUE(Window.close());
}

TEST_F(TOverlayTest, DisplayExKeepsItsPanelClickableOnTopAndGivesItBack) {
    auto* Holder = new QWidget(&Window);
    // Progress lies at 30, 40 inside a holder at 20, 20. That is 50, 60 in the window, and so in
    // the cover, which starts at the window's origin.
    Holder->setGeometry(20, 20, 300, 200);
    auto* Progress = new QPushButton(QStringLiteral("Cancel"), Holder);
    Progress->setGeometry(30, 40, 120, 30);
    auto* Beneath = new QPushButton(QStringLiteral("Beneath"), &Window);
    Beneath->setGeometry(200, 240, 100, 30);
    Holder->show();
    Progress->show();
    Beneath->show();
    int Clicks = 0, BeneathClicks = 0;
    QObject::connect(Progress, &QPushButton::clicked, [&] { ++Clicks; });
    QObject::connect(Beneath, &QPushButton::clicked, [&] { ++BeneathClicks; });
    {
        TFormOverlay Overlay(&Window);
        Overlay.SetAlpha(255);
        Overlay.DisplayEx(Progress);
        QApplication::processEvents();
        EXPECT_EQ(Progress->parentWidget(), Overlay.Panel());
        EXPECT_EQ(Progress->geometry(), QRect(50, 60, 120, 30)) << "where it showed before";
        EXPECT_EQ(Window.childAt(60, 70), Progress) << "on top of the cover";
        QTest::mouseClick(Progress, Qt::LeftButton);
        EXPECT_EQ(Clicks, 1);
        EXPECT_EQ(Window.childAt(250, 255), Overlay.Panel()) << "the cover takes the clicks";
        EXPECT_NE(At(Window.grab().toImage(), 60, 70), 0x808080) << "the panel shows on top";
    }
    EXPECT_EQ(Progress->parentWidget(), Holder);
    EXPECT_EQ(Progress->geometry(), QRect(30, 40, 120, 30));
    // Changing the parent of a QWidget hides it, so giving the panel back includes showing it
    // again.
    EXPECT_TRUE(Progress->isVisible());
    QTest::mouseClick(Beneath, Qt::LeftButton);
    EXPECT_EQ(BeneathClicks, 1);
}

TEST_F(TOverlayTest, AnotherControlIsDisabledAndAHiddenOneGivesAPlainTint) {
    auto* Panel = new QWidget(&Window);
    Panel->setGeometry(10, 10, 100, 50);
    Panel->show();
    {
        TFormOverlay Overlay(Panel);
        Overlay.SetAlpha(100);
        Overlay.Display(QString());
        EXPECT_FALSE(Panel->isEnabled());
        EXPECT_EQ(Overlay.Panel()->geometry(), QRect(0, 0, 100, 50));
        // Panel paints no background of its own, so the blend is with the window's colour showing
        // through it: red is (100 * 128 + 155 * 32) / 255 = 69.
        EXPECT_EQ(At(Overlay.Image(), 50, 25), Blend(0x808080, 0xA06020, 100));
    }
    EXPECT_TRUE(Panel->isEnabled());
    Panel->hide();
    TFormOverlay Overlay(Panel);
    Overlay.SetAlpha(100);
    Overlay.Display(QString());
    // A hidden control has no picture to mix in, so the tint comes out pure even at alpha 100.
    EXPECT_EQ(At(Overlay.Image(), 50, 25), 0x808080) << "plain tint";
    QImage Dest;
    DrawControlImage(Panel, Dest, false);
    EXPECT_EQ(Dest.size(), QSize(100, 50));
}

TEST_F(TOverlayTest, WithoutAWidgetItCoversTheMainWindow) {
    // A target that is no widget falls back on this program-wide pointer. It is cleared below to
    // try the case with no window at all, and because Window ends with the test.
    SetApplicationMainWindow(&Window);
    QObject NotAWidget;
    {
        TFormOverlay Overlay(&NotAWidget);
        EXPECT_EQ(Overlay.Covered(), &Window);
    }
    SetApplicationMainWindow(nullptr);
    TFormOverlay Nothing(&NotAWidget);
    Nothing.Display(QStringLiteral("x"));
    EXPECT_EQ(Nothing.Covered(), nullptr);
}

TEST_F(TOverlayTest, TheCoveredWindowMayGoFirst) {
    auto* Doomed = new TTestWindow;
    Doomed->show();
    TFormOverlay Overlay(Doomed);
    Overlay.Display(QStringLiteral("Busy"));
    // The overlay is destroyed after the window here, so its pointer has to be cleared now or it
    // would later restore a window that is gone.
    delete Doomed;
    EXPECT_EQ(Overlay.Covered(), nullptr);
}

TEST(OverlayScreenshot, TheMessagePanelCovered) {
    TMessagePanelWindow Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::sendPostedEvents();
    QImage Icon(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without this fill the corners around the circle would
    // show whatever was in memory.
    Icon.fill(Qt::transparent);
    {
        QPainter P(&Icon);
        P.setRenderHint(QPainter::Antialiasing);
        P.setBrush(QColor(0x24, 0x78, 0xBE));
        P.setPen(Qt::NoPen);
        P.drawEllipse(1, 1, 14, 14);
        P.setPen(QPen(Qt::white, 2));
        P.drawLine(8, 4, 8, 8);
        P.drawLine(8, 8, 11, 10);
    }
    RegisterBitmapResource(QStringLiteral("BUSYCLOCK"), Icon);
    TFormOverlay Overlay(&Window);
    Overlay.SetColor(0xC0C0C0);
    Overlay.SetBackColor(0xC0C0C0);
    Overlay.SetAlpha(180);
    Overlay.Display(QStringLiteral("Analysing the computer, please wait ..."), QStringLiteral("BusyClock"));
    QApplication::processEvents();
    EXPECT_FALSE(SaveScreenshot(Window, QStringLiteral("overlay")).isEmpty());
    RegisterBitmapResource(QStringLiteral("BUSYCLOCK"), QImage());
}

}  // namespace
