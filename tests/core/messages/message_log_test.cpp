/*
 * Checks the strip of coloured lines that opens along a window's bottom edge when a message
 * arrives. A test sets up a TMessageFixture, builds a TTestXForm on it and writes either through
 * the form's XLog_ methods, which open the strip themselves, or straight on the TMessageLog, which
 * then has to be visible already. Results are read from the text and character formats of
 * ColorLog, from the geometry of the form, its Content and its Buttons, and from the scripted
 * dialogs that record what was asked. The log is fetched only after ShowNow or CreateLog, since it
 * does not exist before.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include "core/window_layout.h"
#include "platform/files.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

// Gives the clock part of a line prefix, such as "14:05:09", in local time. Tests call it after
// the line was written and compare the texts, so both have to fall in the same second.
QString Stamp() {
    return PlatformNow().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// The window starts 300 high and the panel adds 100: form height 400, panel top 400 - 100 = 300.
// ClientHeight leaves the panel out and so stays 300, and the buttons, 40 high, keep y 260.
TEST(MessageLog, FirstLineMakesTheWindowTallerAndHidingRestoresIt) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("PanelForm"));
    form.ShowNow();
    ASSERT_NE(form.MessageLog(), nullptr) << "made by the posted construction step";
    EXPECT_FALSE(form.MessageLog()->IsVisible());
    // Taken before the first line, because the panel's height has to come from the window growing
    // and not from Content.
    const int contentHeight = form.Content->height();
    form.XLog_AddError(QStringLiteral("first"));
    TMessageLog& log = *form.MessageLog();
    EXPECT_TRUE(log.IsVisible());
    EXPECT_EQ(form.height(), 400);
    EXPECT_EQ(log.GetHeight(), 100);
    EXPECT_EQ(log.GetTop(), 300) << "the lowest strip";
    EXPECT_EQ(form.ClientHeight(), 300);
    EXPECT_EQ(form.Content->height(), contentHeight) << "the rest keeps its size";
    EXPECT_EQ(form.Buttons->y(), 300 - 40) << "the window's buttons stay above the panel";
    log.Action(mlaClose);
    EXPECT_FALSE(log.IsVisible());
    EXPECT_EQ(form.height(), 300);
    // Closing also empties the text, so a panel opened again does not start with old lines.
    EXPECT_TRUE(log.ColorLog()->toPlainText().isEmpty());
    EXPECT_EQ(form.Content->height(), contentHeight);
}

// The panel opened on a window near the bottom of its monitor's work area: the
// window grows downwards as far as there is room, then moves up, never above
// the work area's top; what it cannot grow the panel takes from the room above.
TEST(MessageLog, TheWindowGrowsOnlyWithinTheWorkArea) {
    // The bottom of the frame decides each case. From top 600 a frame of 404 would end at 1004,
    // past 984, so it moves up to 984 - 404 = 580. In a work area 340 high the frame can only
    // reach 340, so the window gets 336 and the top goes to 0.
    struct TCase {
        const char* Label;
        // WorkArea is the part of Screen that a task bar leaves free, and it is the rectangle that
        // limits the growth.
        QRect Screen, WorkArea;
        int Top;          // the window's frame, at x 100
        int TopAfter;     // the frame's top once the panel is open
        int HeightAfter;  // the window's height then
    };
    // The window is 500 x 300 (304 with its offscreen frame of 2 pixels each side).
    const TCase cases[] = {
        {"room below", QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984), 100, 100, 400},
        {"the bottom reached: up", QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984), 600, 984 - 404, 400},
        {"a task bar on top", QRect(0, 0, 1280, 1024), QRect(0, 40, 1280, 984), 650, 1024 - 404, 400},
        {"as tall as the work area: all inside", QRect(0, 0, 800, 304), QRect(0, 0, 800, 304), 0, 0, 300},
        {"no room to grow: inside", QRect(0, 0, 800, 340), QRect(0, 0, 800, 340), 20, 0, 336},
        {"a second monitor below", QRect(0, 1024, 1280, 1024), QRect(0, 1024, 1280, 1024), 1700, 2048 - 404,
         400},
    };
    for (const TCase& c : cases) {
        // A new fixture and form per case, because a window whose panel has opened once no longer
        // starts from the position and height in the table.
        TMessageFixture f;
        // The case's monitor; one below another is the second, the first above it.
        QList<TScreenInfo> screens{{c.Screen, 96, c.WorkArea}};
        // Tests Screen and not WorkArea: the case with the task bar on top has a work area from y
        // 40 but still a screen from y 0, so it stays a single monitor.
        if (c.Screen.top() > 0) screens.prepend({QRect(0, 0, 1280, 1024), 96, QRect(0, 0, 1280, 984)});
        SetScreensForTests(screens);
        TTestXForm form(QStringLiteral("PanelForm"));
        form.move(100, c.Top);
        form.ShowNow();
        // QWidget::move places the frame and not the inner area, so Top can be compared with
        // frameGeometry directly. If the window were put elsewhere, the numbers after the growth
        // would mean nothing.
        ASSERT_EQ(form.frameGeometry().top(), c.Top) << c.Label;
        // Tops in the table belong to the frame, heights to the window without it. The 4 pixels
        // between them turn a window of 400 into the frame of 404 used in the TopAfter sums.
        const int decoration = form.frameGeometry().height() - form.height();
        ASSERT_EQ(decoration, 4) << c.Label;
        const int contentHeight = form.Content->height();
        form.XLog_AddError(QStringLiteral("first"));
        TMessageLog& log = *form.MessageLog();
        ASSERT_TRUE(log.IsVisible()) << c.Label;
        EXPECT_EQ(form.frameGeometry().top(), c.TopAfter) << c.Label;
        EXPECT_EQ(form.height(), c.HeightAfter) << c.Label;
        EXPECT_TRUE(c.WorkArea.contains(form.frameGeometry()))
            << c.Label << ": the frame (title bar included) stays in the work area";
        EXPECT_EQ(log.GetTop(), form.height() - 100) << c.Label << ": the panel at the bottom";
        // What the window could not grow is taken from Content. At 336 it loses 400 - 336 = 64, at
        // 300 the full 100, and at 400 nothing.
        EXPECT_EQ(form.Content->height(), contentHeight - (400 - c.HeightAfter)) << c.Label;
        // QRect::bottom() is top + height - 1, so + 1 gives the first row under the buttons, which
        // has to be the panel's first row.
        EXPECT_EQ(form.Buttons->geometry().bottom() + 1, log.GetTop())
            << c.Label << ": the buttons stay above the panel";
        log.Action(mlaClose);
        // Only the growth that took place is undone: 336 goes back to 300 and not to 236, and
        // Content gets back the 64 it had given up.
        EXPECT_EQ(form.height(), 300) << c.Label;
        EXPECT_EQ(form.Content->height(), contentHeight) << c.Label;
        EXPECT_EQ(form.frameGeometry().top(), c.TopAfter) << c.Label << ": shorter from the bottom";
        // The list of screens is global and outlives the form, so it is taken away again before
        // the next case or test.
        SetScreensForTests(std::nullopt);
    }
}

TEST(MessageLog, LinesCarryTimeAndColouredPrefix) {
    struct TRow {
        const char* Label;
        // A pointer to member lets a row name the method to call, so the four kinds share one
        // body.
        void (TMessageLog::*Add)(const QString&);
        QString Prefix;
        // The lowest byte of a TColor is red, so 0x0000AA is red 170 without green or blue.
        // QColorToColor brings the painted colour into this order before the comparison.
        TColor Colour;
    };
    const TRow rows[] = {
        {"hint", &TMessageLog::AddHint, QStringLiteral("Hint"), 0xA33901},
        {"notification", &TMessageLog::AddNotification, QStringLiteral("Note"), 0x098C86},
        {"error", &TMessageLog::AddError, QStringLiteral("Error"), 0x0000AA},
        {"advanced", &TMessageLog::AddAdvancedMessage, QStringLiteral("Advanced"), 0x800080},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TMessageFixture f;
        TTestXForm form(QStringLiteral("LineForm"));
        form.ShowNow();
        // The rows call the log itself and not the form's XLog_ methods, so nothing else would
        // open the panel.
        form.SetXLogVisible(true);
        TMessageLog& log = *form.MessageLog();
        (log.*row.Add)(QStringLiteral("Done."));
        const QString prefix = u'[' + Stamp() + QStringLiteral(" - ") + row.Prefix + QStringLiteral("]: ");
        EXPECT_EQ(log.ColorLog()->toPlainText(), prefix + QStringLiteral("Done.\n"));
        // Character 0 is the opening bracket and stands for the prefix. "[14:05:09 - Error]: " has
        // 20 characters, so index 20, which is prefix.size(), is the D of "Done." and has to be
        // back in plain text format.
        const QTextCharFormat first = log.ColorLog()->FormatOfCharacter(0);
        EXPECT_EQ(QColorToColor(first.foreground().color()), row.Colour);
        EXPECT_EQ(first.fontWeight(), QFont::Bold);
        const QTextCharFormat text = log.ColorLog()->FormatOfCharacter(int(prefix.size()));
        EXPECT_EQ(text.fontWeight(), QFont::Normal);
        EXPECT_EQ(text.foreground().color(), ColorToQColor(clWindowText));
    }
}

// The formats only say what should be drawn. This test looks at pixels, so it also notices a
// prefix that carries the right format but is painted in another colour.
TEST(MessageLog, ErrorPrefixIsPaintedRed) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("RedForm"));
    form.ShowNow();
    form.XLog_AddError(QStringLiteral("Could not read the folder."));
    const QImage image = form.MessageLog()->ColorLog()->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Black text fails on red and a white ground fails on green and blue. Smoothed glyph
            // edges blend into the ground, so just the solid parts of the strokes are counted.
            if (c.red() > 100 && c.green() < 60 && c.blue() < 60) ++red;
        }
    EXPECT_GT(red, 5) << "the prefix's red ink";
}

// An item is a text with an optional control. An empty text writes nothing even with a control, a
// text alone becomes an ordinary line, and a text with a control becomes a link behind a coloured
// star.
TEST(MessageLog, InsufficientInputItems) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("InputForm"));
    form.ShowNow();
    form.SetXLogVisible(true);
    TMessageLog& log = *form.MessageLog();
    // Items hold the address of their text, so the strings are named variables that live through
    // the call.
    QString plain = QStringLiteral("Choose a folder");
    QString empty;
    log.AddInsufficentInputErrorItem({&plain, nullptr});
    log.AddInsufficentInputErrorItem({&empty, form.Edit});
    EXPECT_EQ(log.ColorLog()->toPlainText(), QStringLiteral(" * Choose a folder\n"));
    EXPECT_EQ(log.ColorLog()->FormatOfCharacter(1).foreground().color(), ColorToQColor(clWindowText))
        << "an item without a link is an ordinary line";
    QString linked = QStringLiteral("Enter a name");
    log.AddInsufficentInputErrorItem({&linked, form.Edit});
    // " * Choose a folder\n" has 19 characters and the next " * " adds 3, so the link starts at 22
    // and its star is at 22 - 2 = 20.
    const int start = int(QStringLiteral(" * Choose a folder\n * ").size());
    EXPECT_TRUE(TColorLog::IsLinkFormat(log.ColorLog()->FormatOfCharacter(start)));
    EXPECT_EQ(QColorToColor(log.ColorLog()->FormatOfCharacter(start - 2).foreground().color()), 0x808000);
}

TEST(MessageLog, LinksFocusTheirControl) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("LinkForm"));
    form.ShowNow();
    // QApplication::focusWidget() reports the focus of the active window, so without this line it
    // could be null although the link had done its work.
    QApplication::setActiveWindow(&form);
    form.SetXLogVisible(true);
    TMessageLog& log = *form.MessageLog();
    auto* other = new QLineEdit(form.Content);
    other->setGeometry(10, 40, 200, 22);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden control would not take the focus.
    other->show();
    log.AddTextLink(QStringLiteral("Enter a name"), QStringLiteral(" * "), form.Edit, 0x808000);
    log.AddTextLink(QStringLiteral("ENTER A NAME"), QStringLiteral(" * "), other, 0x808000);
    log.OnLinkClick(QStringLiteral("Enter a name"));
    EXPECT_EQ(QApplication::focusWidget(), other) << "the later link of an equal text";

    // The stars go, doubled blanks become one and case is ignored, so this link is found as "pick
    // the folder".
    log.AddTextLink(QStringLiteral("Pick  *the*  folder"), QStringLiteral(" * "), form.Edit, 0x808000);
    log.OnLinkClick(QStringLiteral("pick the folder"));
    EXPECT_EQ(QApplication::focusWidget(), form.Edit) << "stars and double spaces normalised";
    EXPECT_TRUE(TestMessageBox().Shown().empty());

    // A text without a link ends in a box that names it. The list of boxes was checked to be empty
    // just before, so this box comes from the failed lookup.
    log.OnLinkClick(QStringLiteral("gone"));
    ASSERT_EQ(TestMessageBox().ShownTexts(), QStringList{QStringLiteral("Internal Error IB-OLC (\"gone\")")});
}

TEST(MessageLog, SaveAppendsTxtAndWritesUtf8) {
    struct TRow {
        const char* Label;
        QString Chosen;
        QString Written;  // empty: nothing written
    };
    const TRow rows[] = {
        {"no extension", QStringLiteral("C:\\Users\\Иван\\log"), QStringLiteral("C:\\Users\\Иван\\log.txt")},
        {"upper-case .TXT", QStringLiteral("C:\\Users\\Иван\\LOG.TXT"),
         QStringLiteral("C:\\Users\\Иван\\LOG.TXT")},
        {"other extension", QStringLiteral("C:\\Users\\Иван\\log.csv"),
         QStringLiteral("C:\\Users\\Иван\\log.csv.txt")},
        {"cancelled", QString(), QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TMessageFixture f;
        // The folder has to exist on the simulated machine, because the log is written into it
        // later.
        f.Core.Machine.Windows7().Folder(QStringLiteral("C:\\Users\\Иван"));
        f.Core.Open();
        TTestXForm form(QStringLiteral("SaveForm"));
        form.ShowNow();
        form.XLog_AddError(QStringLiteral("C:\\Users\\Иван\\ is full"));
        // With nothing queued the scripted dialog counts as cancelled, which is how the row with
        // the empty name works.
        if (!row.Chosen.isEmpty()) f.Dialogs.QueueSaveName(row.Chosen);
        form.MessageLog()->Action(mlaSave);
        ASSERT_EQ(f.Dialogs.Asked.size(), 1u);
        EXPECT_EQ(f.Dialogs.Asked[0].Text, QStringLiteral("Text files|*.txt|All files|*.*|"));
        QByteArray data;
        // After a cancel the dialog was asked once, yet no folder is remembered for the next time.
        if (row.Written.isEmpty()) {
            EXPECT_TRUE(form.MessageLog()->LastDialogDir().isEmpty());
            continue;
        }
        ASSERT_TRUE(ReadWholeFile(row.Written, data));
        // The file starts with the UTF-8 byte order mark, and the line feed of the document is
        // written as "\r\n". The escape \xBF ends at the bracket because that is no hex digit; a
        // letter from A to F there would be read as part of it.
        const QByteArray expected = "\xEF\xBB\xBF[" + Stamp().toUtf8() +
                                    " - Error]: " + QStringLiteral("C:\\Users\\Иван\\ is full").toUtf8() +
                                    "\r\n";
        EXPECT_EQ(data, expected);
        EXPECT_EQ(form.MessageLog()->LastDialogDir(), QStringLiteral("C:\\Users\\Иван\\"));
    }
}

TEST(MessageLog, PrintCopyClearAndSupress) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("MenuForm"));
    form.ShowNow();
    form.XLog_AddNotification(QStringLiteral("Printed line"));
    TMessageLog& log = *form.MessageLog();

    // Deletes its folder, and the printed file with it, when the test ends.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    f.Dialogs.QueuePrinter(true, pdf);
    log.Action(mlaPrint);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");
    log.Action(mlaPrint);  // cancelled: nothing
    EXPECT_EQ(f.Dialogs.Asked.size(), 2u);

    // Only the end is compared, since the copied text starts with the time of writing.
    log.Action(mlaCopy);
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("Printed line\n")));
    log.Action(mlaClear);
    EXPECT_TRUE(log.ColorLog()->toPlainText().isEmpty());
    EXPECT_TRUE(log.IsVisible()) << "clearing keeps the strip";

    // After this action new lines are dropped, also those sent through the manager: the window
    // stays 300 high and the text stays empty.
    log.Action(mlaSupress);
    EXPECT_FALSE(log.IsVisible());
    EXPECT_EQ(form.height(), 300);
    f.Manager().ShowErrorMessage(&form, QStringLiteral("after suppression"));
    EXPECT_FALSE(log.IsVisible());
    EXPECT_TRUE(log.ColorLog()->toPlainText().isEmpty());
}

// The form is never shown, so CreateLog makes the log by hand. The line is dropped and not kept
// for the moment the window appears.
TEST(MessageLog, NothingForAHiddenWindow) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("HiddenForm"));
    form.CreateLog();
    form.XLog_AddError(QStringLiteral("unseen"));
    EXPECT_FALSE(form.MessageLog()->IsVisible());
    EXPECT_TRUE(form.MessageLog()->ColorLog()->toPlainText().isEmpty());
}

TEST(MessageLog, PartsAndMenu) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("PartsForm"));
    form.ShowNow();
    TMessageLog& log = *form.MessageLog();
    EXPECT_TRUE(log.Strip()->objectName().startsWith(QStringLiteral("LogPanel_1")));
    // Parts without a name and those named by Qt itself ("qt_") are passed over; what remains has
    // to carry the panel's own prefix.
    for (QObject* part : log.Strip()->findChildren<QObject*>(Qt::FindChildrenRecursively))
        if (!part->objectName().isEmpty() && !part->objectName().startsWith(QStringLiteral("qt_"))) {
            EXPECT_TRUE(part->objectName().startsWith(QStringLiteral("LogPanel_")))
                << qPrintable(part->objectName());
        }
    QStringList captions;
    QList<int> tags;
    // Separators are actions as well. They give an empty text and, having no data, the tag 0.
    for (QAction* action : log.PopupMenu()->actions()) {
        captions << action->text();
        tags << action->data().toInt();
    }
    EXPECT_EQ(captions,
              QStringList({"Save", "Copy to clipboard", "Print", "Clear", "", "Supress", "", "Close"}));
    EXPECT_EQ(tags, QList<int>({-2, -1, -3, -4, 0, -6, 0, -5}));
    EXPECT_EQ(log.CloseButton()->pos(), QPoint(4, 3));
    // The close button starts 3 below the top, and another gap of 3 follows it, hence two gaps
    // plus its height.
    EXPECT_EQ(log.MenuButton()->y(), 2 * 3 + log.CloseButton()->height());
}

TEST(MessageLog, ScreenshotOfTheFourLineKindsAndALink) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("ScreenshotForm"), 560, 260);
    form.ShowNow();
    form.SetStatusBarVisible(true);
    form.SetStatusBarText(QStringLiteral("212 programs listed"));
    form.XLog_AddHint(QStringLiteral("Tick the programs you no longer use."));
    form.XLog_AddNotification(QStringLiteral("3 start-up entries point to missing files."));
    form.XLog_AddError(QStringLiteral("Could not read one folder."));
    form.XLog_AddAdvancedMessage(QStringLiteral("Registry view: 32-bit."));
    QString item = QStringLiteral("Enter a name for the restore point");
    form.XLog_AddInsufficentInputErrorItem({&item, form.Edit});
    TMessageLog& log = *form.MessageLog();
    // Lets waiting layout and paint events run before positions and pixels are read.
    QApplication::processEvents();
    // The window's own 260, a status bar of 19 and the panel's 100 make 379. From the top these
    // are the client area, the bar from 260 and the panel from 279.
    EXPECT_EQ(form.height(), 260 + 19 + 100);
    EXPECT_EQ(log.GetTop(), 279);
    EXPECT_EQ(form.StatusBar()->geometry(), QRect(0, 260, 560, 19)) << "the bar right above the panel";
    EXPECT_EQ(form.Buttons->geometry().bottom(), 259) << "the buttons above the bar";
    const QImage image = form.grab().toImage();
    EXPECT_EQ(QColorToColor(image.pixelColor(560 - 11, 279 + 70)), clWhite) << "the button column's white";
    // The column is 22 wide and starts at x 538. The close button lies 4 further in and its middle
    // 6 more, so x is 548; downwards 279 + 10 + 3 + 6 gives 298.
    EXPECT_EQ(QColorToColor(image.pixelColor(560 - 22 + 4 + 6, 279 + 10 + 3 + 6)), 0xC0C0C0)
        << "the middle of the close cross, below the separator";
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("message_panel_lines")).isEmpty());
}

}  // namespace
