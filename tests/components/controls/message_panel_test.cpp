/*
 * Shows the message panel's window once, compares the resulting geometry with sums built from
 * margins and control sizes, then samples the separator's pixels in a grab and saves a screenshot.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "message_panel_fixture.h"
#include "support/windows/screenshot.h"

namespace {

TEST(MessagePanel, LaysOutAndShowsItsParts) {
    TMessagePanelWindow Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::sendPostedEvents();
    const QList<QCheckBox*> Boxes = Window.Box->findChildren<QCheckBox*>();
    ASSERT_EQ(Boxes.size(), 3);
    EXPECT_EQ(Boxes[0]->geometry(), QRect(5, 32, 504 - 5 - 5, 17));
    EXPECT_EQ(Boxes[1]->y(), 32 + 18);
    EXPECT_EQ(Boxes[2]->y(), 32 + 36);
    // The third box starts at 32 + 36 = 68; its height of 17 and 10 below it make 95.
    EXPECT_EQ(Window.Box->height(), 32 + 36 + 17 + 10);
    EXPECT_EQ(Window.Close->x(), 504 - 5 - 1 - 90);
    // Close starts at 408, and Save one gap and one button width before it, at 313.
    EXPECT_EQ(Window.Save->x(), 504 - 5 - 1 - 90 - 5 - 90);
    EXPECT_TRUE(Window.Log->toPlainText().startsWith(QStringLiteral("[10:41:07] Analysis")));
    const QImage Image = Window.grab().toImage();
    EXPECT_EQ(QColorToColor(Image.pixelColor(8 + 250, 118 + 5)), 0xE3D5C2) << "the separator's line";
    EXPECT_EQ(QColorToColor(Image.pixelColor(8 + 1, 118 + 5)), 0xFBF9F7);
    EXPECT_FALSE(SaveScreenshot(Window, QStringLiteral("message_panel")).isEmpty());
}

}  // namespace
