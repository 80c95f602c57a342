/*
 * Checks the strip panels from outside: their defaults, frame pixels, caption fitting, click
 * handling and fade. Tests that need a backdrop put panels into a TStripWindow, show it, and
 * compare grabbed pixels with the window's known colour. Panel colours go in as TColor, with red
 * in the low byte, while pixels come back as QColor, so one colour is written in opposite byte
 * orders on the two sides. Timing is judged by the difference between two TestClock readings
 * around an action, not by absolute values.
 */
#include "components/halvix_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

#include "components/control_props.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// Renders the widget with its children afresh on each call, so the result shows its present state.
// X and Y are relative to the widget, and match image pixels at a device pixel ratio of 1.
QColor Pixel(QWidget& W, int X, int Y) {
    return W.grab().toImage().pixelColor(X, Y);
}

// A window of a known colour holding the strips, as the windows place them.
struct TStripWindow {
    QWidget Window;
    QColor Back{0x30, 0x80, 0x50};

    TStripWindow() {
        QPalette P = Window.palette();
        P.setColor(QPalette::Window, Back);
        Window.setPalette(P);
        Window.setAutoFillBackground(true);
        Window.resize(420, 200);
    }
    // Alignment and geometry must be set before the caption: setting the caption fits the strip to
    // its text, and an unaligned strip would take the text's width instead of keeping 420. The
    // window owns the strip, so the returned pointer is good only while this object lives.
    template <typename T>
    T* Strip(const QString& Caption, int Top) {
        auto* S = new T(&Window);
        SetControlAlign(S, alTop);
        S->setGeometry(0, Top, 420, 41);
        S->SetCaption(Caption);
        return S;
    }
    void Show() {
        Window.show();
        // Showing only queues part of the work; running the events lets layout and painting settle
        // before a test reads positions or pixels.
        QApplication::processEvents();
    }
};

}  // namespace

TEST(HalvixPanel, StartsAsThePartsOfTheWindowsExpect) {
    THalvixPanel Plain;
    EXPECT_EQ(Plain.geometry(), QRect(0, 0, 185, 41));
    EXPECT_TRUE(Plain.ParentColor());
    EXPECT_EQ(Plain.ColorHighLight(), clWhite);
    EXPECT_EQ(Plain.ColorShadow(), clWhite);
    // Index 0 is the highlight and index 1 the shadow. The call with index 2 must leave both as
    // they were.
    Plain.SetColors(0, 0x112233);
    Plain.SetColors(1, 0x445566);
    Plain.SetColors(2, 0x778899);  // no third colour
    EXPECT_EQ(Plain.ColorHighLight(), 0x112233);
    EXPECT_EQ(Plain.ColorShadow(), 0x445566);

    THXWarningPanel Warning;
    EXPECT_FALSE(Warning.ParentColor());
    // As a TColor this is blue C1, green FF, red FF, the pale yellow that the pixel tests read
    // back as QColor(0xFF, 0xFF, 0xC1). The 255 of the edges is pure red for the same reason.
    EXPECT_EQ(Warning.Color(), 0xC1FFFF);
    EXPECT_EQ(Warning.ColorHighLight(), 255);
    EXPECT_EQ(Warning.ColorShadow(), 255);
    EXPECT_TRUE(Warning.AutoSize());
    EXPECT_TRUE(Warning.ClickToHide());
    EXPECT_TRUE(Warning.FadeOut());
    EXPECT_EQ(Warning.FadeTime(), 600);
    EXPECT_EQ(Warning.Icon().size(), QSize(32, 32));
    EXPECT_EQ(Warning.IconSize(), QSize(24, 24));
    EXPECT_EQ(Warning.CloseLabel()->text(), QStringLiteral("x"));
    EXPECT_EQ(Warning.CloseLabel()->width(), 12);

    THXInfoPanel Info;
    EXPECT_EQ(Info.Color(), 0xF0FBFF);
    EXPECT_EQ(Info.ColorHighLight(), 0x808080);
    EXPECT_EQ(Info.ColorShadow(), 0x808080);
    EXPECT_TRUE(Info.ClickToHide());
    EXPECT_EQ(Info.IconSize(), QSize(24, 24));
    EXPECT_NE(Info.Icon(), Warning.Icon());
    // An unknown resource name has to give a null image rather than one of the two known icons.
    EXPECT_TRUE(PanelIconResource(QStringLiteral("ICONOTHER")).isNull());
}

TEST(HalvixPanel, Frame3DBorderRaisesTheRectangle) {
    QImage Image(10, 8, QImage::Format_RGB32);
    Image.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read.
        QPainter P(&Image);
        THalvixPanel::Frame3DBorder(P, Image.rect(), Qt::white, Qt::red, 2);
    }
    struct Probe {
        const char* Label;
        int X, Y;
        QColor Expected;
    };
    // With width 2 the second ring lies one pixel further in, spanning x 1 to 8 and y 1 to 6 of
    // the 10 x 8 image. So (8, 6) is its lower right corner while (7, 3) is already untouched
    // black. The two shared corners are split: bottom-left takes the first colour, top-right the
    // second.
    const Probe Probes[] = {
        {"outer top-left", 0, 0, Qt::white},       {"outer bottom-left", 0, 7, Qt::white},
        {"outer top edge", 5, 0, Qt::white},       {"outer top-right", 9, 0, Qt::red},
        {"outer right edge", 9, 4, Qt::red},       {"outer bottom edge", 5, 7, Qt::red},
        {"inner top-left", 1, 1, Qt::white},       {"inner bottom-right", 8, 6, Qt::red},
        {"inside both rings", 4, 4, Qt::black},    {"inner ring's bottom-left", 1, 6, Qt::white},
        {"inside, by the right", 7, 3, Qt::black},
    };
    for (const Probe& P : Probes) EXPECT_EQ(Image.pixelColor(P.X, P.Y), P.Expected) << P.Label;
}

TEST(HalvixPanel, PaintsItsFrameUnlessItsColoursAreAllOne) {
    TStripWindow W;
    auto* Framed = new THalvixPanel(&W.Window);
    Framed->setGeometry(10, 10, 100, 30);
    Framed->SetColor(0xEEEEEE);
    Framed->SetColors(0, clRed);
    Framed->SetColors(1, clBlue);
    auto* Plain = new THalvixPanel(&W.Window);
    Plain->setGeometry(10, 50, 100, 30);
    // The face and both edges get the same green, so the corners can't be told from the fill.
    Plain->SetColor(0x00FF00);
    Plain->SetColors(0, 0x00FF00);
    Plain->SetColors(1, 0x00FF00);
    // SetColor is not called here, so the panel still follows its parent's colour, and the red
    // highlight set below must not appear.
    auto* Parented = new THalvixPanel(&W.Window);
    Parented->setGeometry(10, 90, 100, 30);
    Parented->SetColors(0, clRed);
    W.Show();

    EXPECT_EQ(Pixel(*Framed, 0, 0), QColor(Qt::red));
    EXPECT_EQ(Pixel(*Framed, 0, 29), QColor(Qt::red));
    EXPECT_EQ(Pixel(*Framed, 99, 0), QColor(Qt::blue));
    EXPECT_EQ(Pixel(*Framed, 50, 29), QColor(Qt::blue));
    EXPECT_EQ(Pixel(*Framed, 50, 15), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(Pixel(*Plain, 0, 0), QColor(Qt::green));
    EXPECT_EQ(Pixel(*Plain, 99, 29), QColor(Qt::green));
    // With the parent's colour the frame is drawn in it and no edge shows.
    EXPECT_EQ(Pixel(*Parented, 0, 0), W.Back);
    EXPECT_EQ(Pixel(*Parented, 99, 29), W.Back);
}

TEST(HalvixPanel, ADisabledPanelEmbossesItsCaption) {
    THalvixPanel Panel;
    // Face and edges share one green so that the frame adds nothing to the counts below; the
    // default white edges could be mistaken for the light half of the embossing.
    Panel.SetColor(0x00FF00);
    Panel.SetColors(0, 0x00FF00);
    Panel.SetColors(1, 0x00FF00);
    QFont F = Panel.font();
    F.setPixelSize(22);
    F.setBold(true);
    Panel.setFont(F);
    Panel.SetCaption(QStringLiteral("IIII"));
    Panel.resize(120, 40);
    // Counts exact colour matches only. Blended pixels at the edges of antialiased glyphs don't
    // count, which is why the caption is large, bold and made of straight stems.
    auto Count = [&Panel](const QColor& C) {
        const QImage Image = Panel.grab().toImage();
        int N = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) N += Image.pixel(x, y) == C.rgb();
        return N;
    };
    const QColor Light = ColorToQColor(clBtnHighlight, &Panel.palette());
    const QColor Dark = ColorToQColor(clBtnShadow, &Panel.palette());
    const QColor Text = Panel.palette().color(QPalette::WindowText);
    // While enabled the caption is drawn in the text colour alone, so the highlight colour may
    // appear only after the panel is disabled.
    EXPECT_EQ(Count(Light), 0);
    EXPECT_GT(Count(Text), 0);
    Panel.setEnabled(false);
    EXPECT_GT(Count(Light), 0);
    EXPECT_GT(Count(Dark), 0);
}

TEST(HXWarningPanel, HeightFollowsTheTextWithinItsLimits) {
    TStripWindow W;
    auto* Empty = W.Strip<THXWarningPanel>(QString(), 0);
    EXPECT_EQ(Empty->height(), 30);
    EXPECT_EQ(Empty->width(), 420) << "an aligned strip keeps its width";

    // Room beside the text: the icon's 40 on the left, 8 and the close mark on the right.
    const int Room = 40 + 8 + 12;
    auto* Long = W.Strip<THXWarningPanel>(QString(), 40);
    const QString Words =
        QStringLiteral("Restoring the machine needs a restore point; one could not be made. ").repeated(4);
    Long->SetCaption(Words);
    // DoDrawText measures the text wrapped to the given width, here 420 - 60 = 360 pixels. The
    // assertion after it makes sure that the text needs more than the minimum height of 30, or the
    // next check would prove little.
    const int TextHeight = Long->DoDrawText(420 - Room).height();
    ASSERT_GT(TextHeight + 11, 30);
    // The fitted height is the text height plus 11, capped by caption length / strip width * 200.
    // The sentence has 68 characters, four times 272, so the cap is 272 / 420 * 200 = 129.5,
    // rounded to 130.
    EXPECT_EQ(Long->height(), std::min(TextHeight + 11, int(std::nearbyint(Words.size() / 420.0 * 200))));

    // In a narrow strip the length / width rule stops the growth.
    auto* Narrow = new THXWarningPanel(&W.Window);
    SetControlAlign(Narrow, alTop);
    Narrow->setGeometry(0, 120, 120, 41);
    const QString Short = QStringLiteral("one two three four five six seven eight nine ten eleven");
    Narrow->SetCaption(Short);
    // 55 characters in a width of 120 give 91.67, rounded to 92. The text wrapped to 60 pixels
    // must need more than that, so that the cap and not the text decides the height.
    const int Limit = int(std::nearbyint(Short.size() / 120.0 * 200));
    ASSERT_LT(Limit, Narrow->DoDrawText(120 - Room).height() + 11);
    EXPECT_EQ(Narrow->height(), std::max(30, Limit));

    // Without automatic size the height stays.
    Narrow->Set_AutoSize(false);
    // Without automatic size a caption of one letter must not pull the strip back to 30.
    Narrow->resize(120, 55);
    Narrow->SetCaption(QStringLiteral("x"));
    EXPECT_EQ(Narrow->height(), 55);
}

TEST(HXWarningPanel, InALayoutTheStripKeepsItsWidthAndSetsItsHeight) {
    QWidget Window;
    auto* Layout = new QVBoxLayout(&Window);
    auto* Strip = new THXWarningPanel(&Window);
    Layout->addWidget(Strip);
    // The stretch takes up the spare height, so the strip gets no more than it asks for.
    Layout->addStretch(1);
    Window.resize(300, 300);
    Window.show();
    QApplication::processEvents();
    EXPECT_EQ(Strip->height(), 30);
    const int Width = Strip->width();
    Strip->SetCaption(
        QStringLiteral("A warning long enough to wrap over more than two lines in a strip "
                       "this narrow, so that its height must grow."));
    // Recalculates the layout at once, so that the new minimum height is applied before the
    // checks.
    Layout->activate();
    QApplication::processEvents();
    EXPECT_EQ(Strip->width(), Width);
    EXPECT_GT(Strip->height(), 40);
    // The strip passes its fitted height to the layout through its minimum height; the width stays
    // in the layout's hands.
    EXPECT_EQ(Strip->height(), Strip->minimumHeight());
}

TEST(HXWarningPanel, AnUnalignedStripTakesTheWidthOfItsText) {
    THXWarningPanel Strip;
    Strip.setGeometry(5, 5, 400, 41);
    Strip.SetCaption(QStringLiteral("Short"));
    // 1000 is wide enough to measure the word on one line. The 60 added is the room beside the
    // text: 40 for the icon, 8 and 12 for the close mark.
    EXPECT_EQ(Strip.width(), Strip.DoDrawText(1000).width() + 60);
    const int Width = Strip.width();
    Strip.SetCaption(QStringLiteral("Short"));
    Strip.AdjustBounds();
    EXPECT_EQ(Strip.width(), Width) << "fitting again keeps the width";
}

TEST(HXWarningPanel, TheCloseMarkShowsExactlyWithClickToHide) {
    TStripWindow W;
    auto* Strip = W.Strip<THXWarningPanel>(QStringLiteral("A warning"), 0);
    int Hidden = 0;
    Strip->OnHide = [&Hidden](THXWarningPanel*) { ++Hidden; };
    W.Show();
    EXPECT_TRUE(Strip->CloseLabel()->isVisible());
    // The mark is 12 wide and keeps 2 pixels from the top and right edges: 420 - 12 - 2 = 406.
    EXPECT_EQ(Strip->CloseLabel()->pos(), QPoint(420 - 14, 2));
    EXPECT_EQ(Strip->TextLabel()->geometry(), QRect(40, 0, 420 - 40 - 8 - 12, Strip->height()));

    Strip->Set_ClickToHide(false);
    EXPECT_FALSE(Strip->CloseLabel()->isVisible());
    // With the mark gone its 12 pixels go to the text, which grows from 360 to 372.
    EXPECT_EQ(Strip->TextLabel()->width(), 420 - 40 - 8);
    const qint64 Before = TestClock().Elapsed();
    // Clicks both the strip and its text label, since a click on the label can also hide the strip
    // when ClickToHide is on.
    QTest::mouseClick(Strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTest::mouseClick(Strip->TextLabel(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(Strip->isVisible());
    EXPECT_EQ(Hidden, 0);
    EXPECT_EQ(TestClock().Elapsed(), Before) << "no fade ran";
}

TEST(HXWarningPanel, AClickFadesIntoTheParentsColourThenHides) {
    struct Case {
        const char* Label;
        bool Info;
        bool OnCloseMark;
    };
    for (const Case& C :
         {Case{"warning, on the strip", false, false}, Case{"warning, on the mark", false, true},
          Case{"info, on the text", true, false}}) {
        TStripWindow W;
        THXWarningPanel* Strip = C.Info ? W.Strip<THXInfoPanel>(QStringLiteral("Tip"), 10)
                                        : W.Strip<THXWarningPanel>(QStringLiteral("Warning"), 10);
        W.Show();
        int Hidden = 0;
        QImage AtHide;
        // OnHide runs once the strip is already invisible. Grabbing it here catches the last faded
        // picture, before a later show makes the strip paint itself again.
        Strip->OnHide = [&](THXWarningPanel* Sender) {
            ++Hidden;
            EXPECT_EQ(Sender, Strip);
            EXPECT_FALSE(Strip->isVisible());
            AtHide = Strip->grab().toImage();
        };
        const qint64 Before = TestClock().Elapsed();
        QWidget* Target = C.OnCloseMark ? static_cast<QWidget*>(Strip->CloseLabel())
                          : C.Info      ? static_cast<QWidget*>(Strip->TextLabel())
                                        : Strip;
        // The click returns only after the fade has run and the strip is hidden, so the results
        // can be checked at once.
        QTest::mouseClick(Target, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_EQ(Hidden, 1) << C.Label;
        EXPECT_FALSE(Strip->isVisible()) << C.Label;
        const qint64 Took = TestClock().Elapsed() - Before;
        // The fade may overrun its 600 ms by less than 40, and needs more than 10 frames to count
        // as gradual.
        EXPECT_GE(Took, 600) << C.Label;
        EXPECT_LT(Took, 640) << C.Label;
        EXPECT_GT(Strip->FadeFrames(), 10) << C.Label;
        ASSERT_FALSE(AtHide.isNull());
        // The points lie on the frame, the icon, the text area and the opposite corner, so each
        // part must have faded fully into the backdrop.
        for (const QPoint P :
             {QPoint(0, 0), QPoint(20, 15), QPoint(200, 10), QPoint(419, AtHide.height() - 1)})
            EXPECT_EQ(AtHide.pixelColor(P), W.Back) << C.Label << " at " << P.x() << "," << P.y();

        // Shown again, the strip paints itself, not the faded picture.
        Strip->show();
        QApplication::processEvents();
        // Pixel (0, 5) is on the left edge of the frame, which is red or grey and so differs from
        // the green backdrop.
        EXPECT_NE(Pixel(*Strip, 0, 5), W.Back) << C.Label;
    }
}

TEST(HXWarningPanel, FadeStepsTowardsTheParentsColour) {
    TStripWindow W;
    auto* Strip = W.Strip<THXWarningPanel>(QStringLiteral("Warning"), 0);
    W.Show();
    const QColor Start = Pixel(*Strip, 38, 3);  // between icon and text
    ASSERT_EQ(Start, QColor(0xFF, 0xFF, 0xC1));
    // A fade of 0 ms changes nothing; so does one with fading off.
    EXPECT_EQ(Strip->DoFadeOut(0), -1);
    EXPECT_EQ(Strip->FadeFrames(), 0);
    Strip->SetFadeOut(false);
    // This reading is also the start for the check of the 600 ms below. That works because the
    // switched-off fade in between is shown to take no time.
    const qint64 Before = TestClock().Elapsed();
    Strip->DoFadeOut(500);
    EXPECT_EQ(TestClock().Elapsed(), Before);
    EXPECT_EQ(Pixel(*Strip, 38, 3), Start);

    Strip->SetFadeOut(true);
    EXPECT_EQ(Strip->DoFadeOut(-1), -1);
    EXPECT_GE(TestClock().Elapsed() - Before, 600) << "below 0 means the fade time";
    EXPECT_EQ(Pixel(*Strip, 38, 3), W.Back);
    EXPECT_TRUE(Strip->isVisible()) << "the fade alone does not hide";
}

TEST(HXWarningPanel, ScreenshotOfTheStrips) {
    TStripWindow W;
    W.Back = QColor(0xF4, 0xF4, 0xF4);
    QPalette P = W.Window.palette();
    P.setColor(QPalette::Window, W.Back);
    // The constructor has already put the old colour into the window's palette, so changing Back
    // alone would not repaint the window.
    W.Window.setPalette(P);
    auto* Warning = W.Strip<THXWarningPanel>(
        QStringLiteral("No restore point could be made. Removing programs without one cannot be undone."), 8);
    auto* Info = W.Strip<THXInfoPanel>(QStringLiteral("Tip: type into a results list to filter it."), 70);
    Warning->SetAlignment(taLeftJustify);
    Info->SetAlignment(taLeftJustify);
    W.Show();
    EXPECT_FALSE(SaveScreenshot(W.Window, QStringLiteral("warning_strip")).isEmpty());

    struct Probe {
        const char* Label;
        QWidget* Strip;
        QPoint At;
        QColor Expected;
    };
    // The fill is probed at x 36, in the gap between the icon, which ends at 31, and the text,
    // which starts at 40.
    const Probe Probes[] = {
        {"warning frame, left", Warning, QPoint(0, 10), QColor(Qt::red)},
        {"warning frame, bottom", Warning, QPoint(200, Warning->height() - 1), QColor(Qt::red)},
        {"warning fill", Warning, QPoint(36, 3), QColor(0xFF, 0xFF, 0xC1)},
        {"info frame, right", Info, QPoint(419, 10), QColor(0x80, 0x80, 0x80)},
        {"info fill", Info, QPoint(36, 3), QColor(0xFF, 0xFB, 0xF0)},
    };
    for (const Probe& Pr : Probes) EXPECT_EQ(Pixel(*Pr.Strip, Pr.At.x(), Pr.At.y()), Pr.Expected) << Pr.Label;

    // The icons sit 8 pixels in, centred: yellow in the warning's, blue in the info's.
    auto Has = [](QWidget* Strip, auto Test) {
        const QImage Image = Strip->grab().toImage();
        const int Top = Image.height() / 2 - 12;
        for (int y = Top; y < Top + 24; ++y)
            for (int x = 8; x < 32; ++x)
                if (Test(Image.pixelColor(x, y))) return true;
        return false;
    };
    EXPECT_TRUE(Has(Warning, [](QColor C) { return C.red() > 200 && C.green() > 160 && C.blue() < 100; }));
    EXPECT_TRUE(Has(Info, [](QColor C) { return C.blue() > 150 && C.red() < 100; }));
    // The blue test must fail on the warning strip, which shows that its match on the info strip
    // comes from that strip's own icon.
    EXPECT_FALSE(Has(Warning, [](QColor C) { return C.blue() > 150 && C.red() < 100; }));
}
