// The view of the stand-ins' windows: plain Qt windows a person can answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/window_view.h"
#include "support/windows/screenshot.h"
#include "window_fixtures.h"

namespace {

// Checks a view that mirrors a table of windows as Qt widgets. BuildConfirmPage fills the
// fixture's table with an uninstaller's dialog and keeps the handles, and the tests then ask the
// view for the widget behind a handle. Table changes must reach the widgets, while clicks and
// close requests must reach the fixture's Owner, which records them. Tests that make their own
// view call Refresh once; later table changes arrive through the event loop. Pixels are read from
// a grabbed picture, in window coordinates.
class TViewTest : public TWindowTableTest {
protected:
    // Handles stay 0 until BuildConfirmPage runs, so each test calls it before using them.
    HWND Dialog_ = 0;
    HWND Back = 0, Uninstall = 0, Cancel = 0, Page = 0, Brand = 0, HiddenButton = 0, Folder = 0;

    // The confirmation page of a common uninstaller, built as its program
    // builds it: an outer dialog with the buttons, a nested page dialog with
    // the texts, and hidden controls the page does not use.
    void BuildConfirmPage() {
        TNewWindow wanted;
        wanted.ProcessId = kProcessId;
        wanted.ThreadId = kThreadId;
        wanted.Text = QStringLiteral("AcmeNote Uninstall");
        wanted.Style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        // Right and bottom are edges, not sizes: 697 - 200 = 497 wide and 531 - 150 = 381 high,
        // the size the picture tests rely on.
        wanted.Rect = RECT{200, 150, 697, 531};
        Dialog_ = Table().CreateWindow(wanted);
        // Without WS_VISIBLE the button exists in the table but must get no widget.
        HiddenButton =
            Control(Dialog_, TControlKind::PushButton, QString(), WS_TABSTOP, RECT{10, 345, 85, 368});
        Back = Control(Dialog_, TControlKind::PushButton, QStringLiteral("< &Back"), WS_VISIBLE | WS_TABSTOP,
                       RECT{246, 345, 321, 368});
        Uninstall = Control(Dialog_, TControlKind::DefPushButton, QStringLiteral("&Uninstall"),
                            WS_VISIBLE | WS_TABSTOP, RECT{321, 345, 396, 368});
        Cancel = Control(Dialog_, TControlKind::PushButton, QStringLiteral("Cancel"), WS_VISIBLE | WS_TABSTOP,
                         RECT{411, 345, 486, 368});
        Control(Dialog_, TControlKind::Static, QStringLiteral("Uninstall AcmeNote"), WS_VISIBLE,
                RECT{10, 8, 310, 26});
        Control(Dialog_, TControlKind::Static, QStringLiteral("Remove AcmeNote from your computer."),
                WS_VISIBLE, RECT{20, 28, 420, 46});
        // The missing WS_VISIBLE is what hides this text; WS_DISABLED alone would only grey it.
        Brand = Control(Dialog_, TControlKind::Static, QStringLiteral("Nullsoft Install System v3.08"),
                        WS_DISABLED | SS_NOPREFIX, RECT{10, 318, 230, 334});
        // Controls inside the page are placed relative to its top edge at 58, so a text at 62 in
        // the page is drawn at 58 + 62 = 120 in the window.
        Page =
            Control(Dialog_, TControlKind::Window, QString(), WS_VISIBLE | DS_CONTROL, RECT{0, 58, 497, 300});
        Control(
            Page, TControlKind::Static,
            QStringLiteral("AcmeNote will be uninstalled from the following folder. Click Uninstall to start "
                           "the uninstallation."),
            WS_VISIBLE, RECT{12, 8, 485, 44});
        Control(Page, TControlKind::Static, QStringLiteral("Uninstalling from:"), WS_VISIBLE,
                RECT{12, 62, 122, 80});
        // The handle is kept so that a later test can see this field's widget vanish with the
        // page's old children.
        Folder = Control(Page, TControlKind::Edit, QStringLiteral("C:\\Program Files\\AcmeNote\\"),
                         WS_VISIBLE | WS_TABSTOP, RECT{126, 58, 485, 80});
        Table().SetFocus(Uninstall);
    }

    // Dark pixels (text, frames) inside a rectangle of the window's picture.
    static int DarkPixels(const QImage& Image, const QRect& Area) {
        int count = 0;
        // QRect's bottom() and right() are the last row and column inside it, so the loops include
        // them. The area must lie within the image.
        for (int y = Area.top(); y <= Area.bottom(); ++y) {
            for (int x = Area.left(); x <= Area.right(); ++x) {
                // Lightness runs from 0 to 255, so a grey of 100 counts as dark and one of 128
                // does not; light backgrounds add nothing.
                if (QColor(Image.pixel(x, y)).lightness() < 110) ++count;
            }
        }
        return count;
    }
};

TEST_F(TViewTest, TheConfirmPageShowsItsVisibleControlsOnly) {
    BuildConfirmPage();
    TWindowTableView view;
    view.Refresh();
    QWidget* window = view.WindowOf(Dialog_);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("AcmeNote Uninstall"));
    EXPECT_EQ(window->size(), QSize(497, 381));
    EXPECT_EQ(view.WidgetOf(Brand), nullptr) << "hidden controls are not shown";
    EXPECT_EQ(view.WidgetOf(HiddenButton), nullptr);
    auto* uninstall = qobject_cast<QPushButton*>(view.WidgetOf(Uninstall));
    ASSERT_NE(uninstall, nullptr);
    EXPECT_TRUE(uninstall->isDefault());
    EXPECT_EQ(uninstall->text(), QStringLiteral("&Uninstall"));
    EXPECT_EQ(TopLevel(), std::vector<HWND>{Dialog_}) << "the view's window is not one of the program's";

    const QString path = SaveScreenshot(*window, QStringLiteral("window_table_confirm_page"));
    EXPECT_FALSE(path.isEmpty());
    const QImage image = window->grab().toImage();
    // The rectangles below are fixed pixel positions, so a picture of another size must stop the
    // test before they are read.
    ASSERT_EQ(image.size(), QSize(497, 381));
    // Texts and buttons are drawn where the table places them...
    EXPECT_GT(DarkPixels(image, QRect(12, 58 + 62, 110, 18)), 20) << "\"Uninstalling from:\"";
    EXPECT_GT(DarkPixels(image, QRect(10, 8, 150, 18)), 20) << "the page title";
    EXPECT_GT(DarkPixels(image, QRect(321, 345, 75, 23)), 20) << "the Uninstall button";
    EXPECT_GT(DarkPixels(image, QRect(411, 345, 75, 23)), 20) << "the Cancel button";
    // ...and nothing where the hidden controls and the empty space are.
    EXPECT_EQ(DarkPixels(image, QRect(10, 318, 220, 16)), 0) << "the hidden brand text";
    EXPECT_EQ(DarkPixels(image, QRect(10, 345, 75, 23)), 0) << "the hidden button";
    // Window rows 178 to 277 lie below the folder field, which ends at 58 + 80 = 138, and above
    // the page's end at 300.
    EXPECT_EQ(DarkPixels(image, QRect(20, 58 + 120, 450, 100)), 0) << "the empty part of the page";
}

TEST_F(TViewTest, APersonsClicksAndCloseBoxGoIntoTheTable) {
    BuildConfirmPage();
    // Disabled before the first Refresh, so the widget has to take its state from the table when
    // it is made.
    Table().EnableWindow(Back, false);
    TWindowTableView view;
    view.Refresh();
    QTest::mouseClick(view.WidgetOf(Back), Qt::LeftButton);
    EXPECT_TRUE(Owner->Pressed.empty()) << "a disabled button cannot be clicked";
    QTest::mouseClick(view.WidgetOf(Uninstall), Qt::LeftButton);
    // Comparing the whole list also shows that one click is recorded exactly once.
    EXPECT_EQ(Owner->Pressed, std::vector<HWND>{Uninstall});
    // The recording owner does not destroy the dialog, so the close must end as a request and
    // leave the window open.
    view.WindowOf(Dialog_)->close();
    EXPECT_EQ(Owner->Closes, std::vector<HWND>{Dialog_});
    EXPECT_TRUE(view.WindowOf(Dialog_)->isVisible()) << "the program decides whether its window closes";
}

TEST_F(TViewTest, TheViewFollowsThePagesAtTheEventLoopsTurn) {
    BuildConfirmPage();
    TWindowTableView view;
    view.Refresh();
    // The program turns to its progress page.
    Table().DestroyChildren(Page);
    Table().EnableWindow(Back, false);
    Table().EnableWindow(Uninstall, false);
    // The trailing space makes the title differ from the first page's, so the check below can tell
    // that it was updated.
    Table().SetText(Dialog_, QStringLiteral("AcmeNote Uninstall "));
    Control(Page, TControlKind::Static, QStringLiteral("Uninstalling"), WS_VISIBLE, RECT{12, 8, 485, 26});
    TNewWindow wanted;
    wanted.Parent = Page;
    wanted.Kind = TControlKind::ProgressBar;
    wanted.Rect = RECT{12, 40, 485, 58};
    wanted.Position = 40;
    const HWND bar = Table().CreateWindow(wanted);
    EXPECT_EQ(view.WidgetOf(bar), nullptr) << "not before the event loop's turn";
    // Runs the view's pending update; this test does not call Refresh again.
    QApplication::processEvents();
    auto* shown = qobject_cast<QProgressBar*>(view.WidgetOf(bar));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value(), 40);
    EXPECT_EQ(view.WidgetOf(Folder), nullptr);
    EXPECT_FALSE(view.WidgetOf(Uninstall)->isEnabled());
    QWidget* window = view.WindowOf(Dialog_);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("AcmeNote Uninstall "));

    SaveScreenshot(*window, QStringLiteral("window_table_progress_page"));
    const QImage image = window->grab().toImage();
    const QColor highlight = shown->palette().color(QPalette::Highlight);
    // The bar spans 40 to 58 in the page, so its middle is 49, and the page's top adds 58: row 107
    // of the picture.
    const int y = 58 + 49;
    // Adds up the differences of the three colour channels and allows less than 60, so slight
    // shading by the widget style still counts as the highlight colour.
    const auto near = [&](const QColor& c) {
        return std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green()) +
                   std::abs(c.blue() - highlight.blue()) <
               60;
    };
    // The bar is 485 - 12 = 473 wide. A fifth is 94, giving column 106, and four fifths is 378,
    // giving column 390; a position of 40 has its edge between them.
    EXPECT_TRUE(near(QColor(image.pixel(12 + 473 * 20 / 100, y)))) << "filled at a fifth";
    EXPECT_FALSE(near(QColor(image.pixel(12 + 473 * 80 / 100, y)))) << "empty at four fifths";

    // The table still holds 200, 150 after this, so an update that reapplied the stored place
    // would pull the window back.
    window->move(10, 20);  // the person moves it
    Table().SetProgressPosition(bar, 60);
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), QPoint(10, 20)) << "a change of a page leaves the window where it is";
    // SWP_NOSIZE makes the two zero sizes ignored; only the position changes.
    SetWindowPos(Dialog_, HWND_TOP, 300, 200, 0, 0, SWP_NOSIZE);
    QApplication::processEvents();
    EXPECT_EQ(window->geometry().topLeft(), QPoint(300, 200)) << "the program's move moves it";

    Table().DestroyWindow(Dialog_);
    QApplication::processEvents();
    EXPECT_EQ(view.WindowOf(Dialog_), nullptr) << "the window goes with the program's";
}

// A browser page an uninstaller opened is still shown when the person closes
// the program's last window: the program ends all the same (its machine is
// written back only then).
TEST_F(TViewTest, AStandInsWindowDoesNotKeepTheProgramRunning) {
    BuildConfirmPage();
    TWindowTableView view;
    view.Refresh();
    // A hidden window could not hold the program open, and the test would then prove nothing.
    ASSERT_TRUE(view.WindowOf(Dialog_)->isVisible());
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    QWidget own;
    own.show();
    // The program's event loop: our window closes, and with it the last window that keeps the program.
    bool ended = false;
    // The handler captures a local by reference and has no context object, so it has to be
    // disconnected before the test returns.
    const QMetaObject::Connection last = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] {
        ended = true;
        QCoreApplication::exit(0);
    });
    // The zero timer fires only once exec() is running, so the close happens inside the loop it is
    // meant to end.
    QTimer::singleShot(0, &own, [&] { own.close(); });
    // If the last-window signal never comes, this ends the loop after five seconds, and the test
    // fails on ended instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    QCoreApplication::exec();
    QObject::disconnect(last);
    EXPECT_TRUE(ended) << "the stand-in's window held the program open";
    // Still visible, so the loop did not end merely because this window had closed too.
    EXPECT_TRUE(view.WindowOf(Dialog_)->isVisible());
}

TEST_F(TViewTest, TheProgramsViewStartsOnceAndShowsWhatIsOpenAlready) {
    BuildConfirmPage();
    // The running view is shared by the whole process, so this holds only if no earlier test left
    // one started.
    EXPECT_EQ(RunningWindowTableView(), nullptr);
    StartWindowTableView();
    TWindowTableView* view = RunningWindowTableView();
    ASSERT_NE(view, nullptr);
    // A second start must keep the first view; a replacement would invalidate pointers such as the
    // one held here.
    StartWindowTableView();
    EXPECT_EQ(RunningWindowTableView(), view);
    // Neither Refresh nor the event loop has run here, so starting the view must itself pick up
    // the open dialog.
    ASSERT_NE(view->WindowOf(Dialog_), nullptr);
    EXPECT_TRUE(view->WindowOf(Dialog_)->isVisible());
    StopWindowTableView();
    EXPECT_EQ(RunningWindowTableView(), nullptr);
    // Stopping with no view running must be accepted as well.
    StopWindowTableView();
}

}  // namespace
