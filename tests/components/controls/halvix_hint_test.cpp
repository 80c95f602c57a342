/*
 * Checks a hint window: the pictures its frame is built from, its size and place at the cursor,
 * its gradient over a copy of the screen, and the pauses before it appears and goes. The fixture
 * makes a main window with three controls and a THalvixHint on it, and registers that window for
 * the whole program until TearDown. Tests either set the cursor and call ActivateHint, or send
 * enter events and move a test clock forward, so the pauses pass without waiting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <vector>

#include "components/halvix_hint.h"
#include "components/main_window.h"
#include "message_panel_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

QRgb Pixel(const QImage& Image, int X, int Y) {
    return Image.pixel(X, Y);
}

TEST(HintFramePictures, DrawTheDescribedOutlineAndShadow) {
    struct TProbe {
        const char* Name;
        int X, Y;
        QRgb Expected;
    };
    const QRgb Clear = qRgba(0, 0, 0, 0), White = qRgb(255, 255, 255);
    // The frame is 9 pixels deep. Its top picture is clear to row 2, outlined in row 3 and white
    // after; the bottom one is white to row 4, outlined in row 5 and fades out in black of alpha
    // 34, 17 and 6.
    const std::vector<TProbe> Probes = {
        {"EdgeN", 0, 0, Clear},
        {"EdgeN", 0, 2, Clear},
        {"EdgeN", 0, 3, qRgb(207, 239, 255)},
        {"EdgeN", 0, 4, White},
        {"EdgeN", 0, 8, White},
        {"EdgeS", 0, 4, White},
        {"EdgeS", 0, 5, qRgb(120, 139, 148)},
        {"EdgeS", 0, 6, qRgba(0, 0, 0, 34)},
        {"EdgeS", 0, 7, qRgba(0, 0, 0, 17)},
        {"EdgeS", 0, 8, qRgba(0, 0, 0, 6)},
        {"EdgeW", 0, 0, Clear},
        {"EdgeW", 1, 0, Clear},
        {"EdgeW", 2, 0, qRgb(202, 233, 248)},
        {"EdgeW", 3, 0, White},
        {"EdgeE", 5, 0, White},
        {"EdgeE", 6, 0, qRgb(120, 139, 148)},
        {"EdgeE", 7, 0, qRgba(0, 0, 0, 17)},
        {"EdgeE", 8, 0, qRgba(0, 0, 0, 6)},
        {"CornerNW", 0, 0, Clear},
        {"CornerNW", 8, 8, White},
        {"CornerNE", 0, 8, White},
        {"CornerSW", 8, 0, White},
        {"CornerSE", 0, 0, White},
        {"CornerSE", 8, 8, Clear},
    };
    for (const TProbe& P : Probes) {
        SCOPED_TRACE(std::string(P.Name) + " " + std::to_string(P.X) + ", " + std::to_string(P.Y));
        // Brings the picture to a format whose colours are not multiplied by alpha, so the
        // shadow's values compare as written.
        const QImage Image = HintFramePicture(QLatin1String(P.Name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(Image.isNull());
        const QRgb Got = Image.pixel(P.X, P.Y);
        // A fully clear pixel has no meaningful colour, so its alpha alone is compared.
        if (qAlpha(P.Expected) == 0)
            EXPECT_EQ(qAlpha(Got), 0);
        else
            EXPECT_EQ(Got, P.Expected);
    }
    EXPECT_EQ(HintFramePicture(QStringLiteral("CornerNW")).size(), QSize(9, 9));
    EXPECT_EQ(HintFramePicture(QStringLiteral("EdgeN")).size(), QSize(1, 9));
    EXPECT_EQ(HintFramePicture(QStringLiteral("EdgeE")).size(), QSize(9, 1));
    EXPECT_TRUE(HintFramePicture(QStringLiteral("Other")).isNull());
}

// Main is declared first because the initialisers of the controls use it as parent; it also owns
// Hint. Tests may replace Hint, and Window() follows the current one, so it must not be called
// while Hint is null.
struct THintTest : ::testing::Test {
    QWidget Main;
    QLineEdit* Edit = new QLineEdit(&Main);
    QLabel* Tipped = new QLabel(QStringLiteral("with a tip"), &Main);
    QLabel* Other = new QLabel(QStringLiteral("another"), &Main);
    THalvixHint* Hint = nullptr;

    void SetUp() override {
        Main.setGeometry(0, 0, 600, 400);
        Main.setAutoFillBackground(true);
        QPalette P = Main.palette();
        P.setColor(QPalette::Window, Qt::white);
        Main.setPalette(P);
        Edit->setGeometry(10, 10, 200, 24);
        Tipped->setGeometry(10, 50, 200, 20);
        Tipped->setToolTip(QStringLiteral("Removes the program's left-overs"));
        Other->setGeometry(10, 80, 200, 20);
        Other->setToolTip(QStringLiteral("Other"));
        SetApplicationMainWindow(&Main);
        Hint = new THalvixHint(&Main);
        Hint->setObjectName(QStringLiteral("HalvixHint"));
        Main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
        QApplication::setActiveWindow(&Main);
        Edit->setFocus();
    }
    // Main is destroyed with the fixture, and a pointer left to it would reach the next test.
    void TearDown() override { SetApplicationMainWindow(nullptr); }
    THalvixHintWindow& Window() { return *Hint->HintWindow(); }
    // Delivers the enter event straight to W. The cursor itself does not move, so tests that check
    // the hint's place set it as well.
    void Enter(QWidget* W) {
        QEnterEvent E(QPointF(5, 5), QPointF(5, 5), W->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(W, &E);
    }
};

TEST_F(THintTest, AOneWordHintIs18WiderAnd20HigherAtTheCursor) {
    QCursor::setPos(200, 150);
    Window().ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("Hello"));
    const QFontMetrics M(Hint->Font().Font());
    // The 1000 leaves the text enough height to show its natural size. The window adds 18 and 20
    // to that and sits 3 left of and 15 below the cursor, at 197, 165.
    const QRect Extent = M.boundingRect(QRect(0, 0, 400, 1000), Qt::TextWordWrap, QStringLiteral("Hello"));
    EXPECT_LE(std::abs(Extent.width() - M.horizontalAdvance(QStringLiteral("Hello"))), 1);
    EXPECT_EQ(Extent.height(), M.height());
    EXPECT_EQ(Window().geometry(), QRect(200 - 3, 150 + 15, Extent.width() + 18, Extent.height() + 20));
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().Text(), QStringLiteral("Hello"));
}

TEST_F(THintTest, ALongHintWrapsAt400Pixels) {
    QCursor::setPos(20, 20);
    const QString Long = QStringLiteral(
        "This program was installed for every user of the computer; removing it takes its shared files, its "
        "start-up entries and the settings it left in the registry of each user.");
    // The 2000 allowed by the caller is overruled by the limit of 400, hence at most 400 + 18 =
    // 418 for the window.
    Window().ActivateHint(QRect(0, 0, 2000, 0), Long);
    const QFontMetrics M(Hint->Font().Font());
    EXPECT_LE(Window().width(), 418);
    EXPECT_GT(Window().width(), 300);
    EXPECT_GE(Window().height(), 3 * M.height() + 20) << "wrapped onto several lines";
    const QRect Text = M.boundingRect(QRect(0, 0, 400, 100000), Qt::TextWordWrap, Long);
    EXPECT_EQ(Window().size(), Text.size() + QSize(18, 20));
}

TEST_F(THintTest, AHintNearTheScreenEdgeIsNotMovedBack) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(Screen.right() - 10, Screen.bottom() - 5);
    Window().ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("At the edge"));
    EXPECT_EQ(Window().pos(), QPoint(Screen.right() - 13, Screen.bottom() + 10));
}

TEST_F(THintTest, TheGradientRecoloursPureWhiteRowByRow) {
    QCursor::setPos(300, 200);
    Window().ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("Gradient"));
    const QImage Image = Window().Render();
    const int H = Image.height(), W = Image.width();
    auto Row = [H](int Y) {
        // Red falls from 255 to 242 and green to 251 over the height, with division towards zero.
        // At H = 33, row 16 has red 255 - 208 / 32 = 249 and green 255 - 64 / 32 = 253.
        return qRgb(255 + Y * (242 - 255) / (H - 1), 255 + Y * (251 - 255) / (H - 1), 255);
    };
    for (int Y = 9; Y <= H - 9; ++Y) {
        SCOPED_TRACE(Y);
        EXPECT_EQ(Pixel(Image, 5, Y) & 0xFFFFFF, Row(Y) & 0xFFFFFF) << "white of the left edge";
        EXPECT_EQ(Pixel(Image, W - 5, Y) & 0xFFFFFF, Row(Y) & 0xFFFFFF) << "white of the right edge";
    }
    EXPECT_EQ(Pixel(Image, 0, 0) & 0xFFFFFF, 0xFFFFFFu) << "row 0 over the white window stays white";
    EXPECT_EQ(Row(H - 1) & 0xFFFFFF, qRgb(242, 251, 255) & 0xFFFFFF);
    // The outline is not pure white, so the gradient leaves it alone. It is row 3 of the top
    // picture and row 5 of the bottom one, H - 9 + 5 = H - 4.
    EXPECT_EQ(Pixel(Image, W / 2, 3) & 0xFFFFFF, qRgb(207, 239, 255) & 0xFFFFFF) << "top outline";
    EXPECT_EQ(Pixel(Image, W / 2, H - 4) & 0xFFFFFF, qRgb(120, 139, 148) & 0xFFFFFF) << "bottom outline";
}

TEST_F(THintTest, TheBackgroundCopyShowsThroughTheFramesMargin) {
    QWidget Red;
    Red.setWindowFlags(Qt::FramelessWindowHint);
    Red.setGeometry(250, 250, 300, 100);
    Red.setAutoFillBackground(true);
    QPalette P = Red.palette();
    P.setColor(QPalette::Window, QColor(200, 0, 0));
    Red.setPalette(P);
    Red.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Red));
    // The hint lands at 297, 275, inside the red window, and the frame's clear corner lets the
    // copied screen through.
    QCursor::setPos(300, 260);
    Window().ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("Over red"));
    EXPECT_EQ(Hint->Bg().pixel(0, 0) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Window().Render().pixel(0, 0) & 0xFFFFFF, qRgb(200, 0, 0) & 0xFFFFFF);
}

TEST_F(THintTest, AHintLeavesTheFocusWhereItWas) {
    ASSERT_EQ(QApplication::focusWidget(), Edit);
    QCursor::setPos(Main.mapToGlobal(QPoint(400, 300)));
    Window().ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("No focus"));
    QApplication::processEvents();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Edit);
    EXPECT_EQ(QApplication::activeWindow(), &Main);
    // Showing a window normally activates it, which would take the focus from an editor while the
    // user types.
    EXPECT_TRUE(Window().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

TEST_F(THintTest, WidgetToolTipsFollowThePauses) {
    QHelpEvent Tip(QEvent::ToolTip, QPoint(5, 5), Tipped->mapToGlobal(QPoint(5, 5)));
    // Taking the event keeps Qt from showing a tool tip of its own beside the hint.
    EXPECT_TRUE(QApplication::sendEvent(Tipped, &Tip)) << "the tool tip event is taken";
    QCursor::setPos(Tipped->mapToGlobal(QPoint(5, 5)));
    Enter(Tipped);
    // 499 + 1 reaches the first pause of 500 ms exactly, testing both sides of the limit; the 25
    // ms and 20,000 ms further down are tested the same way.
    TestClock().Advance(499);
    EXPECT_FALSE(Window().isVisible());
    TestClock().Advance(1);
    ASSERT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().Text(), Tipped->toolTip());
    EXPECT_EQ(Window().pos(), QCursor::pos() + QPoint(-3, 15));

    QCursor::setPos(Other->mapToGlobal(QPoint(5, 5)));
    Enter(Other);
    EXPECT_FALSE(Window().isVisible());
    TestClock().Advance(24);
    EXPECT_FALSE(Window().isVisible());
    TestClock().Advance(1);
    ASSERT_TRUE(Window().isVisible()) << "25 ms from one hint to the next";
    EXPECT_EQ(Window().Text(), QStringLiteral("Other"));

    TestClock().Advance(19999);
    EXPECT_TRUE(Window().isVisible());
    TestClock().Advance(1);
    EXPECT_FALSE(Window().isVisible()) << "hidden after 20,000 ms";
}

// Answers the tool tip event itself. The test gives it no toolTip() text, unlike Tipped, so the
// event must be let through to it.
class THintingWidget : public QWidget {
public:
    using QWidget::QWidget;
    int ToolTipEvents = 0;

protected:
    bool event(QEvent* Event) override {
        if (Event->type() == QEvent::ToolTip) {
            ++ToolTipEvents;
            return true;
        }
        return QWidget::event(Event);
    }
};

TEST_F(THintTest, WidgetsThatShowTheirOwnHintsStillGetTheToolTipEvent) {
    auto* Own = new THintingWidget(&Main);
    QHelpEvent Tip(QEvent::ToolTip, QPoint(5, 5), Own->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Own, &Tip);
    EXPECT_EQ(Own->ToolTipEvents, 1);
}

TEST_F(THintTest, TheShowHintEventMayChangeOrKeepBackTheHint) {
    // Text and CanShow are references: what the handler writes decides whether a hint is shown and
    // what it says.
    Hint->OnShowHint = [](QString& Text, bool& CanShow, QWidget*) {
        if (Text == QStringLiteral("Other"))
            CanShow = false;
        else
            Text = QStringLiteral("changed");
    };
    Enter(Tipped);
    TestClock().Advance(500);
    EXPECT_EQ(Window().Text(), QStringLiteral("changed"));
    // Main has no tip, so entering it leaves Tipped behind. The 600 ms that follow exceed both
    // pauses, 25 and 500, so a missing hint is not just a late one.
    Enter(Main.window());
    Enter(Other);
    TestClock().Advance(600);
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(THintTest, TheListsHintServiceIsTheHintWindow) {
    EXPECT_EQ(&HintService(), static_cast<IHintService*>(Hint));
    QCursor::setPos(100, 100);
    HintService().ShowHint(Edit, QPoint(), QStringLiteral("A list hint"), QRect(0, 0, 50, 20), 0);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().Text(), QStringLiteral("A list hint"));
    // The area is 50 wide in the coordinates of Edit, so x = 80 is outside it, while y = 10 is
    // still within its height of 20.
    QMouseEvent Move(QEvent::MouseMove, QPointF(80, 10), Edit->mapToGlobal(QPointF(80, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Edit, &Move);
    EXPECT_FALSE(Window().isVisible()) << "the cursor left the area";
    HintService().ShowHint(Edit, QPoint(), QStringLiteral("again"), QRect(0, 0, 50, 20), 0);
    HintService().CancelHint();
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(THintTest, TheComponentIsFoundByNameThenClassElseMade) {
    auto* Unnamed = new THalvixHint(&Main);
    // Three steps are tried in turn: the object name, the class, and a new component made on the
    // main window. Hint is updated after the deletions so that it does not keep a dead pointer.
    EXPECT_EQ(FindHalvixHint(), Hint) << "by name";
    delete Hint;
    Hint = Unnamed;
    EXPECT_EQ(FindHalvixHint(), Unnamed) << "the first of its class";
    delete Unnamed;
    Hint = nullptr;
    THalvixHint* Made = FindHalvixHint();
    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->parent(), &Main);
    Hint = Made;
    SetApplicationMainWindow(nullptr);
    EXPECT_EQ(FindHalvixHint(), nullptr);
    THalvixHintWindow Lone;
    Lone.ActivateHint(QRect(0, 0, 400, 0), QStringLiteral("nowhere"));
    EXPECT_FALSE(Lone.isVisible()) << "no main window, no hint";
}

TEST(HalvixHintScreenshot, OverTheMessagePanel) {
    TMessagePanelWindow Window;
    Window.move(0, 0);
    Window.Save->setToolTip(
        QStringLiteral("Saves the messages of this window into a text file of your choice."));
    SetApplicationMainWindow(&Window);
    auto* Hint = new THalvixHint(&Window);
    Hint->setObjectName(QStringLiteral("HalvixHint"));
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::sendPostedEvents();
    QCursor::setPos(Window.Save->mapToGlobal(QPoint(20, 5)) - QPoint(260, 60));
    Hint->HintWindow()->ActivateHint(QRect(0, 0, 400, 0), Window.Save->toolTip());
    QApplication::processEvents();
    const QRect Area = Window.geometry();
    // Taken from the screen and not from Window, because the hint is a window of its own and would
    // be missing from a picture of the panel.
    const QImage Shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
                            .toImage();
    const QString Dir = ScreenshotFolder();
    ASSERT_TRUE(QDir().mkpath(Dir));
    EXPECT_TRUE(Shot.save(Dir + QStringLiteral("/hint.png"), "PNG"));
    SetApplicationMainWindow(nullptr);
}

}  // namespace
