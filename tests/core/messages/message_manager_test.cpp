/*
 * Drives the manager that decides whether a message goes to a window's panel, to a box or dialog,
 * or is dropped. The tests steer it through its silence modes, queued answers and a clock moved by
 * hand, then compare its shown and skipped counters, the panel texts and the recorded boxes. A
 * line is remembered per window, and a repeat is skipped until six seconds or ten other lines have
 * passed. Boxes that run their own modal loop are inspected from a timer posted before the call,
 * because the call does not return until the box is closed.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "foundation/small_containers.h"
#include "platform/message_box.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

// QString::count respects case and also counts overlapping matches. The texts searched for here
// cannot overlap themselves, so the result is the number of lines written.
int Occurrences(const QString& Text, const QString& Part) {
    return Text.count(Part);
}

// A repeat is dropped only if three things hold: the window is the same, less than 6000 ms have
// passed, and fewer than ten other lines came between. Each row breaks one of these or stops just
// short, such as 5900 ms or nine lines.
TEST(MessageManager, RepeatsOfALineAreDroppedWhileRemembered) {
    struct TRow {
        const char* Label;
        int OthersBetween;  // distinct lines written in between
        DWORD Pause;        // milliseconds before the repeat
        bool OtherWindow;   // the repeat goes to the second window
        bool Written;       // the repeat is written
    };
    const TRow rows[] = {
        {"same window at once", 0, 0, false, false},        {"other window", 0, 0, true, true},
        {"after 6 s without a line", 0, 6000, false, true}, {"after 5.9 s", 0, 5900, false, false},
        {"after 10 other entries", 10, 0, false, true},     {"after 9 other entries", 9, 0, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TMessageFixture f;
        TTestXForm first(QStringLiteral("FirstForm"));
        TTestXForm second(QStringLiteral("SecondForm"));
        first.ShowNow();
        second.ShowNow();
        const QString line = QStringLiteral("The file could not be read.");
        f.Manager().ShowErrorMessage(&first, line);
        // The number makes each line different. Equal fillers would be dropped as repeats
        // themselves and would not push the first line out of memory.
        for (int i = 0; i < row.OthersBetween; ++i)
            f.Manager().ShowErrorMessage(&first, QStringLiteral("Other %1").arg(i));
        TestClock().Advance(row.Pause);
        // The cast gives both branches the type TXForm, so that target is a reference to one of
        // the two windows and not a copy.
        TXForm& target = row.OtherWindow ? static_cast<TXForm&>(second) : first;
        // Read after the fillers, so the difference checked below comes from the repeat alone.
        const int shown = f.Manager().MessagesShown();
        f.Manager().ShowErrorMessage(&target, line);
        EXPECT_EQ(f.Manager().MessagesShown(), shown + (row.Written ? 1 : 0));
        // The same window holds the first line and perhaps the repeat, so 2 or 1. The second
        // window never got the first line, so it holds 1.
        EXPECT_EQ(Occurrences(PanelText(target), line), row.OtherWindow ? 1 : (row.Written ? 2 : 1));
        EXPECT_EQ(f.Manager().MessagesSkipped(), row.Written ? 0 : 1);
    }
}

TEST(MessageManager, RepeatsAreDroppedHoweverOldTheManager) {
    struct TRow {
        const char* Label;
        DWORD Pause;  // milliseconds before the repeat
        bool Written;
    };
    const TRow rows[] = {
        {"at once", 0, false},
        {"after 5.9 s", 5900, false},
        {"after 6 s", 6000, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TMessageFixture f;
        TTestXForm form(QStringLiteral("AgedForm"));
        form.ShowNow();
        // The 8 s are longer than the 6 s of memory. If the manager measured from its own creation
        // and not from the last line, the repeat "at once" would be written.
        TestClock().Advance(8000);  // the manager's first line comes 8 s after its birth
        const QString line = QStringLiteral("The file could not be read.");
        f.Manager().ShowErrorMessage(&form, line);
        TestClock().Advance(row.Pause);
        f.Manager().ShowErrorMessage(&form, line);
        EXPECT_EQ(Occurrences(PanelText(form), line), row.Written ? 2 : 1);
        EXPECT_EQ(f.Manager().MessagesSkipped(), row.Written ? 0 : 1);
    }
}

TEST(MessageManager, AConfirmationBoxIsOwnedByTheWindowAsking) {
    TMessageFixture f;
    TTestXForm asking(QStringLiteral("AskingForm"));
    TTestXForm active(QStringLiteral("ActiveForm"));
    asking.ShowNow();
    active.ShowNow();
    // The active window is deliberately not the one asking. A box that simply took the active
    // window as owner would then show the wrong handle.
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));

    f.Manager().ShowConfirmation(&asking, QStringLiteral("Remove it?"), false, false);
    ASSERT_EQ(TestMessageBox().Shown().size(), 1u);
    // Checked apart from the next line, because two null handles would compare as equal.
    EXPECT_NE(TestMessageBox().Shown().back().Owner, HWND(0));
    EXPECT_EQ(TestMessageBox().Shown().back().Owner, OwnWindowHandle(&asking));
    f.Manager().ShowConfirmation(nullptr, QStringLiteral("Go on?"), false, false);
    EXPECT_EQ(TestMessageBox().Shown().back().Owner, HWND(0)) << "no window given";

    // Qt's box takes the window as its parent.
    QWidget* parent = nullptr;
    // ShowConfirmation blocks in the modal loop of Qt's box, so the click has to be posted before
    // the call. The timer fires inside that loop, notes the parent and ends the box with No.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                parent = box->parentWidget();
                box->button(QMessageBox::No)->click();
            }
    });
    // Without a handler the question goes to Qt's real box. The scripted one is put back straight
    // after, because later tests rely on it.
    SetMessageBoxHandler(nullptr);
    const int answer = f.Manager().ShowConfirmation(&asking, QStringLiteral("Really?"), false, false);
    SetMessageBoxHandler(&TestMessageBox());
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(parent, &asking);
}

TEST(MessageManager, SilenceLevels) {
    struct TRow {
        const char* Label;
        bool Silent;
        bool SuperSilent;
        // The box is set to say No, so IDYES can only be the answer that the silent modes give by
        // themselves.
        int Answer;            // of a confirmation when the box would say No
        bool Asked;            // a box was shown
        bool LineWritten;      // an error line reached the panel
        bool InputItemsShown;  // the insufficient-input report
    };
    const TRow rows[] = {
        {"normal", false, false, IDNO, true, true, true},
        {"silent", true, false, IDYES, false, true, false},
        {"super-silent", false, true, IDYES, false, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TMessageFixture f;
        f.Manager().SetSilentMode(row.Silent);
        f.Manager().SetSuperSilentMode(row.SuperSilent);
        TTestXForm form(QStringLiteral("SilenceForm"));
        form.ShowNow();
        TestMessageBox().QueueAnswer(IDNO);
        EXPECT_EQ(f.Manager().ShowConfirmation(&form, QStringLiteral("Remove it?"), false, false),
                  row.Answer);
        EXPECT_EQ(TestMessageBox().Shown().size(), row.Asked ? 1u : 0u);

        // The silent modes leave this answer unused and return an empty text, not the default
        // "def".
        f.Dialogs.QueueInput(true, QStringLiteral("typed"));
        EXPECT_EQ(f.Manager().ShowInputDialog(&form, QStringLiteral("Name:"), QStringLiteral("def")),
                  row.Silent || row.SuperSilent ? QString() : QStringLiteral("typed"));
        // Without asking, the start folder itself comes back: "C:\" in the silent modes,
        // "C:\Data\" otherwise.
        f.Dialogs.QueueFolder(QStringLiteral("C:\\Data\\"));
        EXPECT_EQ(f.Manager().BrowseDirectory(&form, QStringLiteral("Folder"), QStringLiteral("C:\\")),
                  row.Silent || row.SuperSilent ? QStringLiteral("C:\\") : QStringLiteral("C:\\Data\\"));

        f.Manager().ShowErrorMessage(&form, QStringLiteral("Disk full."));
        EXPECT_EQ(PanelText(form).contains(QStringLiteral("Disk full.")), row.LineWritten);
        // Only the super-silent mode counts the error line as skipped. The silent mode still
        // writes it, so its counter stays 0.
        EXPECT_EQ(f.Manager().MessagesSkipped(), row.SuperSilent ? 1 : 0);

        TDualPointerList errors;
        // The null control makes this an item without a link, which is written as " * " and its
        // text.
        errors.Add(QStringLiteral("Enter a name"), nullptr);
        f.Manager().ShowInsufficentInputError(&form, QStringLiteral("Something is missing."), &errors);
        EXPECT_EQ(PanelText(form).contains(QStringLiteral(" * Enter a name")), row.InputItemsShown);
    }
}

// The two counters are followed through one run: empty and switched-off lines are counted as
// skipped, and lines for a foreign window are counted nowhere.
TEST(MessageManager, SkippedAndUncountedLines) {
    TMessageFixture f;
    TTestXForm form(QStringLiteral("SkipForm"));
    form.ShowNow();
    f.Manager().ShowErrorMessage(&form, QString());
    EXPECT_EQ(f.Manager().MessagesSkipped(), 1) << "an empty text";
    f.Manager().SetShowAdvMessages(false);
    f.Manager().ShowAdvancedMessage(&form, QStringLiteral("Detail"));
    EXPECT_EQ(f.Manager().MessagesSkipped(), 2) << "advanced lines while they are off";
    EXPECT_FALSE(form.MessageLog()->IsVisible());
    f.Manager().SetShowAdvMessages(true);
    // The clock has not moved and the text is the same as before, yet the line is written: one
    // that was skipped is not remembered as a repeat.
    f.Manager().ShowAdvancedMessage(&form, QStringLiteral("Detail"));
    EXPECT_TRUE(PanelText(form).contains(QStringLiteral("Detail")));

    QWidget plain;
    plain.show();
    f.Manager().ShowErrorMessage(&plain, QStringLiteral("Nowhere"));
    // The 1 is the "Detail" line written after advanced messages were switched on again.
    EXPECT_EQ(f.Manager().MessagesShown(), 1) << "a window that is no TXForm gets nothing, uncounted";
    EXPECT_EQ(f.Manager().MessagesSkipped(), 2);
}

// The last two arguments are followed here: the first of them adds a Cancel button, the second
// allows a remembered answer. The third call finds the Yes of the first call, although a No was
// given in between.
TEST(MessageManager, CachedConfirmationGivesTheOldestAnswer) {
    TMessageFixture f;
    const QString question = QStringLiteral("Delete the left-over files?");
    TestMessageBox().QueueAnswer(IDYES);
    EXPECT_EQ(f.Manager().ShowConfirmation(nullptr, question, false, true), IDYES);
    TestMessageBox().QueueAnswer(IDNO);
    EXPECT_EQ(f.Manager().ShowConfirmation(nullptr, question, false, false), IDNO)
        << "without caching the box is shown again";
    ASSERT_EQ(TestMessageBox().Shown().size(), 2u);
    // No answer is queued for this call, and the question is in capitals, so remembered questions
    // are matched without regard to case.
    EXPECT_EQ(f.Manager().ShowConfirmation(nullptr, question.toUpper(), false, true), IDYES)
        << "the earlier Yes, not the later No";
    EXPECT_EQ(TestMessageBox().Shown().size(), 2u) << "no box for a remembered answer";
    const auto box = TestMessageBox().Shown().front();
    EXPECT_EQ(box.Type, UINT(MB_YESNO | MB_ICONINFORMATION));
    TestMessageBox().QueueAnswer(IDCANCEL);
    EXPECT_EQ(f.Manager().ShowConfirmation(nullptr, QStringLiteral("Go on?"), true, false), IDCANCEL);
    EXPECT_EQ(TestMessageBox().Shown().back().Type, UINT(MB_YESNOCANCEL | MB_ICONINFORMATION));
}

// A cancelled ShowInputDialog gives an empty text, whereas ShowInputDialogEx gives back what was
// typed and reports the cancel through aborted. The Ex form also takes the default before the
// prompt, the other way round from the plain one.
TEST(MessageManager, InputDialogs) {
    TMessageFixture f;
    f.Dialogs.QueueInput(false, QStringLiteral("half"));
    EXPECT_EQ(f.Manager().ShowInputDialog(nullptr, QStringLiteral("Name:"), QStringLiteral("x")), QString())
        << "cancelled";
    bool aborted = false;
    f.Dialogs.QueueInput(false, QStringLiteral("half"));
    EXPECT_EQ(f.Manager().ShowInputDialogEx(nullptr, aborted, QStringLiteral("x"), QStringLiteral("Name:")),
              QStringLiteral("half"));
    EXPECT_TRUE(aborted);
    f.Dialogs.QueueInput(true, QStringLiteral("whole"));
    EXPECT_EQ(f.Manager().ShowInputDialogEx(nullptr, aborted, QStringLiteral("x"), QStringLiteral("Name:")),
              QStringLiteral("whole"));
    // The flag was true from the call before, so the method has to reset it on success and not
    // merely set it on a cancel.
    EXPECT_FALSE(aborted);
    ASSERT_EQ(f.Dialogs.Asked.size(), 3u);
    EXPECT_EQ(f.Dialogs.Asked[0].Text, QStringLiteral("Name:"));
    EXPECT_EQ(f.Dialogs.Asked[0].Start, QStringLiteral("x")) << "the default is prefilled";
    // No folder is queued, so the dialog counts as cancelled. It is still the fourth entry in the
    // list of dialogs asked.
    EXPECT_EQ(f.Manager().BrowseDirectory(nullptr, QStringLiteral("Folder")), QString()) << "cancelled";
    f.Manager().SetSilentMode(true);
    EXPECT_EQ(f.Manager().ShowInputDialogEx(nullptr, aborted, QStringLiteral("x"), QStringLiteral("Name:")),
              QStringLiteral("x"));
    EXPECT_FALSE(aborted);
    EXPECT_EQ(f.Dialogs.Asked.size(), 4u) << "nothing asked while silent";
}

TEST(MessageManager, ClearAllAndLanguageReachEveryWindow) {
    TMessageFixture f;
    TTestXForm a(QStringLiteral("A"));
    TTestXForm b(QStringLiteral("B"));
    a.ShowNow();
    b.ShowNow();
    f.Manager().ShowErrorMessage(&a, QStringLiteral("one"));
    f.Manager().ShowErrorMessage(&b, QStringLiteral("two"));
    TMessageLogLanguage texts;
    texts.Popup_Save = QStringLiteral("Speichern");
    texts.Msg_Error = QStringLiteral("Fehler");
    // Windows that already have a menu take the new words at once. Prefixes use them from the next
    // line on, as the last check shows.
    f.Manager().SetLanguageInterface(texts);
    EXPECT_EQ(b.MessageLog()->PopupMenu()->actions()[0]->text(), QStringLiteral("Speichern"));
    // With false the panels stay open, with true they are hidden too.
    f.Manager().ClearAll(false);
    EXPECT_TRUE(a.MessageLog()->IsVisible());
    f.Manager().ClearAll(true);
    EXPECT_FALSE(a.MessageLog()->IsVisible());
    EXPECT_FALSE(b.MessageLog()->IsVisible());
    EXPECT_TRUE(PanelText(a).isEmpty());
    f.Manager().ShowErrorMessage(&a, QStringLiteral("three"));
    EXPECT_TRUE(PanelText(a).contains(QStringLiteral(" - Fehler]: three")));
}

// The last arguments are 3 seconds with the plain button and then 5 counted ones. Seconds 1 to 3
// show "OK", seconds 4 to 8 show "OK (5)" down to "OK (1)", and at second 9 the box is gone.
TEST(MessageManager, CountdownBoxShowsItsTextFromTheFourthSecondAndClosesAtNine) {
    TMessageFixture f;
    QStringList buttonTexts;  // per second, while open
    int closedAt = -1;
    bool screenshot = false;
    // Posted first, because ShowTimeoutMessageBox returns only once the box has closed. The whole
    // countdown is played inside this one callback.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* button = box->findChild<QPushButton*>(QStringLiteral("TimeoutButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(105, 25));
        // Twelve steps are more than the nine needed, so a box that never closes ends the loop
        // with closedAt still at -1.
        for (int second = 1; second <= 12 && closedAt < 0; ++second) {
            TestClock().Advance(1000);
            if (!box->isVisible()) {
                closedAt = second;
                break;
            }
            buttonTexts << button->text();
            if (second == 5) {
                // The button grows from 105 to 205 once it has to hold the number.
                EXPECT_EQ(button->width(), 205);
                screenshot = !SaveScreenshot(*box, QStringLiteral("countdown_box")).isEmpty();
            }
        }
        // Ends the modal loop of a box that did not close by itself; otherwise the test would hang
        // and not fail.
        if (box->isVisible()) box->reject();
    });
    ShowTimeoutMessageBox(QStringLiteral("Vexlo"),
                          QStringLiteral("The computer restarts when the countdown ends."),
                          QStringLiteral("OK"), QStringLiteral("OK ({1})"), nullptr, 3, 5);
    EXPECT_EQ(closedAt, 9);
    EXPECT_EQ(buttonTexts, QStringList({"OK", "OK", "OK", "OK (5)", "OK (4)", "OK (3)", "OK (2)", "OK (1)"}));
    EXPECT_TRUE(screenshot);
}

TEST(MessageManager, ACountdownBoxOfSeveralLinesIsTallEnoughForThem) {
    TMessageFixture f;
    const QString text = QStringLiteral(
        "Done.\r\nFiles removed: 2\r\nStart-up entries removed: 1\r\n"
        "Programs uninstalled: 3\r\nTime taken: 12 seconds");
    // Zero until a label has been found. The check for more than 0 at the end matters, since 0 >=
    // 0 would pass without any label.
    int needed = 0, given = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // heightForWidth gives the height that the wrapped text needs at the label's present
            // width, which is compared with the height the layout gave it.
            needed = label->heightForWidth(label->width());
            given = label->height();
        }
        box->reject();
    });
    ShowTimeoutMessageBox(QStringLiteral("Vexlo"), text, QStringLiteral("OK"), QStringLiteral("OK ({1})"),
                          nullptr, 15, 10);
    EXPECT_GT(needed, 0);
    EXPECT_GE(given, needed);
}

}  // namespace
