/*
 * Shows real TXForm windows on the test screen and takes them through showing, keys, column
 * clicks, resizing, hiding and closing, checking which shared actions and own handlers run, and
 * when. The tests put recording lambdas into the record behind FormActionHooks() and move
 * TestClock() by hand, so that the after-show ticks and the close guard fall on exact
 * milliseconds. Env, Tools, GlobalVars and the hooks belong to the whole process: a test must set
 * what it relies on before it shows a window, and anything that captures locals must be gone from
 * the hooks before those locals are.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <functional>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_panel.h"
#include "core/default_form_actions.h"
#include "core/nill_form.h"
#include "core/settings_manager.h"
#include "core/window_layout.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/timer.h"
#include "platform/window_view.h"
#include "support/test_env.h"
#include "xform_fixture.h"

namespace {

// Records the order of the shared actions and the window's own handlers.
class XFormTest : public testing::Test {
protected:
    // ProgramStarting has to be true before the first window is shown, because the texts recorded
    // in Order depend on it. OpenedForms is replaced by a new list, so a name found there was put
    // in by the running test.
    void SetUp() override {
        Env.ProgramStarting = true;
        GlobalVars.OpenedForms = std::make_unique<TFastStringList>(false, true, false);
        // The entry tells the moment as well as the order: it reads "shared show late" if
        // ProgramStarting was already cleared when the caption hook ran.
        FormActionHooks().SetFormCaption = [this](QWidget*, const QString&) {
            Order << (Env.ProgramStarting ? QStringLiteral("shared show")
                                          : QStringLiteral("shared show late"));
        };
    }
    // The hooks outlive the test while the lambdas in them capture the fixture or a test's locals
    // by reference. Assigning a default record drops them all, including those a test body added.
    void TearDown() override { FormActionHooks() = TFormActionHooks(); }

    // Built before SetUp runs and, being declared first, destroyed after Order. Its constructor
    // supplies the message manager and the scripted dialogs that the windows use.
    TMessageFixture F;
    QStringList Order;
};

// The window's own OnShow must come after the shared caption action and before the step that
// clears ProgramStarting. Had that step come first, the second row would record "own show late"
// and fail.
TEST_F(XFormTest, ShowRunsTheSharedShowThenOwnThenAfterShow) {
    struct TRow {
        const char* Label;
        bool OwnHandler;
        QStringList Expected;
    };
    const TRow rows[] = {
        {"without own OnShow", false, {"shared show"}},
        {"with own OnShow", true, {"shared show", "own show"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Order.clear();
        // Set again for each row, because the showing in the row before cleared it; otherwise the
        // second row would start with "shared show late".
        Env.ProgramStarting = true;
        TTestXForm form(QStringLiteral("OrderForm"));
        if (row.OwnHandler)
            form.OnShow = [this](TXForm*) {
                Order << (Env.ProgramStarting ? QStringLiteral("own show") : QStringLiteral("own show late"));
            };
        form.ShowNow();
        EXPECT_EQ(Order, row.Expected);
        EXPECT_FALSE(Env.ProgramStarting) << "the shared after-show action ran last";
        // IndexOf gives a negative number for a missing name, so zero or more means that the show
        // entered the window under its object name.
        EXPECT_GE(GlobalVars.OpenedForms->IndexOf(QStringLiteral("OrderForm")), 0);
    }
}

// OnCreate is attached after the constructor has returned and is still called, because the
// creation step is a posted event. The count must stay at 1 when ShowNow sends the posted events a
// second time.
TEST_F(XFormTest, CreateRouterRunsOnceSharedFirst) {
    TTestXForm form(QStringLiteral("CreateForm"));
    int created = 0;
    form.OnCreate = [&](TXForm*) { ++created; };
    // Delivers the posted creation step while the window is still hidden; only events addressed to
    // this window are sent.
    QApplication::sendPostedEvents(&form);
    form.ShowNow();
    EXPECT_EQ(created, 1);
}

// A close within 500 ms of the show is refused. The window's own handler is asked after that guard
// and its answer replaces the guard's in both directions: true at 100 ms closes, false at 800 ms
// does not.
TEST_F(XFormTest, CloseQueryGuardAndOwnHandlerLast) {
    struct TRow {
        const char* Label;
        DWORD After;                  // milliseconds after the show
        // With nullopt no handler is installed, so the guard's own answer stands.
        std::optional<bool> OwnSays;  // what the window's own handler assigns
        bool Closed;
    };
    const TRow rows[] = {
        {"499 ms refused", 499, std::nullopt, false},
        {"500 ms allowed", 500, std::nullopt, true},
        {"own handler allows a refused close", 100, true, true},
        {"own handler refuses an allowed close", 800, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // A second window stays visible for the whole row, so an allowed close does not close the
        // last window and RunTimeMode remains rtmNormal.
        TTestXForm other(QStringLiteral("OtherForm"));
        other.ShowNow();
        TTestXForm form(QStringLiteral("GuardForm"));
        form.ShowNow();
        if (row.OwnSays) form.OnCloseQuery = [&](TXForm*, bool& CanClose) { CanClose = *row.OwnSays; };
        // The guard's time comes from the test clock, so 499 and 500 lie exactly on either side of
        // the limit however long the test really takes.
        TestClock().Advance(row.After);
        form.close();
        EXPECT_EQ(form.isHidden(), row.Closed);
        EXPECT_EQ(Env.RunTimeMode, rtmNormal);
    }
}

// Closing the last window that counts sets RunTimeMode to rtmTerminated. Another visible window
// prevents that, unless it is named DebugLogForm or is one that TWindowTableView shows for a
// program of the machine.
TEST_F(XFormTest, ClosingTheLastVisibleWindowEndsTheRun) {
    struct TRow {
        const char* Label;
        const char* OtherName;  // another visible window, or null
        bool Ends;
        bool StandIn = false;  // a machine's program shows a window of its own
    };
    const TRow rows[] = {
        {"only window", nullptr, true},
        {"one of two", "SecondForm", false},
        {"a debug-log window does not count", "DebugLogForm", true},
        {"a window of a program of the machine does not count", nullptr, true, true},
    };
    // A browser page an uninstaller left open.
    F.Core.Machine.Windows7().StandIn(
        QStringLiteral("C:\\tools\\page.exe"),
        QStringLiteral("start page main\npage main class \"IEFrame\" caption \"Thank you\"\n"
                       "static \"Thank you for using our software.\"\non close exit 0\n"));
    F.Core.Open();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // A row that ends the run leaves rtmTerminated behind. Without this reset the "one of two"
        // row would see the first row's value and fail.
        Env.RunTimeMode = rtmNormal;
        // Declared outside the condition so that the second window lives, and stays visible, until
        // the row has closed its form.
        std::unique_ptr<TTestXForm> other;
        if (row.OtherName) {
            other = std::make_unique<TTestXForm>(QString::fromLatin1(row.OtherName));
            other->ShowNow();
        }
        std::unique_ptr<TWindowTableView> view;
        PROCESS_INFORMATION page{};
        if (row.StandIn) {
            STARTUPINFOW startup;
            ASSERT_TRUE(CreateProcessW(QString(), QStringLiteral("C:\\tools\\page.exe"), nullptr, nullptr, 0,
                                       0, nullptr, QString(), &startup, &page));
            view = std::make_unique<TWindowTableView>();
            // Looks for a visible top-level window that belongs to the window table view, so the
            // test's own forms do not satisfy it.
            const auto pageShown = [] {
                const QWidgetList windows = QApplication::topLevelWidgets();
                return std::any_of(windows.begin(), windows.end(),
                                   [](QWidget* W) { return W->isVisible() && IsWindowTableViewWindow(W); });
            };
            // The page appears only after its program has had a turn and the view has been
            // refreshed, so each pass does both and then looks again. It gives up after 50 passes,
            // which is 50 x 100 = 5000 ms of Sleep.
            for (int turn = 0; turn < 50 && !pageShown(); ++turn) {
                Sleep(100);  // the programs' turn
                QApplication::processEvents();
                view->Refresh();
            }
            // Without this check a page that never appeared would turn the row into a copy of
            // "only window", and it would pass without testing anything.
            ASSERT_TRUE(pageShown()) << "the page is shown";
        }
        TTestXForm form(QStringLiteral("LastForm"));
        form.ShowNow();
        Env.ProgramStarting = false;
        // 600 ms is past the 500 ms close guard, so the close is not refused for coming too early.
        TestClock().Advance(600);
        form.close();
        EXPECT_TRUE(form.isHidden());
        EXPECT_EQ(Env.RunTimeMode == rtmTerminated, row.Ends);
        // A null receiver means every object. A Quit event left by the close would otherwise be
        // delivered when the next row processes events.
        QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);
        if (row.StandIn) {
            // The test owns both handles that CreateProcessW filled in, so it ends the program and
            // then closes the process and the thread handle.
            TerminateProcess(page.hProcess, 0);
            CloseHandle(page.hProcess);
            CloseHandle(page.hThread);
        }
        // Freed by hand so that the view goes while the form still exists; at the end of the scope
        // the form, declared later, would be destroyed first.
        view.reset();
    }
    // The last row ends the run, and Env outlives the test.
    Env.RunTimeMode = rtmNormal;
}

// The after-show action waits on a 100 ms timer. It fires on the first tick that finds the window
// focused, or on the 20th tick without the focus, and then not again until the window is hidden
// and shown anew.
TEST_F(XFormTest, AfterShowFiresOncePerShowing) {
    TTestXForm other(QStringLiteral("Focused"));
    TTestXForm form(QStringLiteral("AfterShowForm"));
    int fired = 0;
    form.OnAfterShow = [&](TXForm*) { ++fired; };
    form.ShowNow();
    other.ShowNow();
    // The other window takes the focus and the test waits until it has it, so that the ticks below
    // really pass without the focus on the form.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Starting at 1 gives 19 steps of 100 ms, one short of the tick that fires regardless of
    // focus.
    for (int tick = 1; tick < 20; ++tick) TestClock().Advance(100);
    EXPECT_EQ(fired, 0) << "19 ticks without the focus";
    TestClock().Advance(100);
    EXPECT_EQ(fired, 1) << "the 20th tick fires without the focus";
    // Posts the event that arms the timer a second time within the same showing. The 1000 ms that
    // follow would be enough for ten more ticks, yet the count must stay at 1.
    QCoreApplication::postEvent(&form, new QEvent(kXFormAfterShowEvent));
    QApplication::sendPostedEvents(&form);
    TestClock().Advance(1000);
    EXPECT_EQ(fired, 1) << "a second arming request of the same showing";

    // Hiding and showing starts a new showing, which allows the action to fire once more.
    form.hide();
    form.ShowNow();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TestClock().Advance(100);
    EXPECT_EQ(fired, 2) << "shown again and focused: the first tick";
    // Twenty ticks from the first showing and at least one from the second make 21. The bound is a
    // lower one because the second arming request may have added ticks.
    EXPECT_GE(form.AfterShowTimerTicks(), 21) << "the tick count is never reset";
}

// The counterpart with the focus in place: one step of 100 ms is enough, and the tick counter
// shows that no earlier tick was needed.
TEST_F(XFormTest, AfterShowFiresOnTheFirstTickWithTheFocus) {
    TTestXForm form(QStringLiteral("FocusForm"));
    int fired = 0;
    form.OnAfterShow = [&](TXForm*) { ++fired; };
    form.ShowNow();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TestClock().Advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(form.AfterShowTimerTicks(), 1);
}

// The show empties an edit box whose text starts with "edt" in any letter case, or equals the
// box's object name regardless of case. In the third row "pathbox" in a box named PathBox goes by
// the second rule; "C:\Data" meets neither and is kept.
TEST_F(XFormTest, ShowEmptiesPlaceholderTexts) {
    struct TRow {
        const char* Label;
        QString Name;
        QString Text;
        bool Emptied;
    };
    const TRow rows[] = {
        {"edt prefix", "edtPath", "edtPath", true},
        {"edt in another case", "Path", "EDTsomething", true},
        {"the box's own name", "PathBox", "pathbox", true},
        {"any other text", "edtPath", "C:\\Data", false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TTestXForm form(QStringLiteral("EditForm"));
        // The box must exist before the show, since it is the show that goes through the edit
        // boxes. The form's content label owns it and frees it.
        auto* edit = new QLineEdit(row.Text, form.Content);
        edit->setObjectName(row.Name);
        form.ShowNow();
        EXPECT_EQ(edit->text().isEmpty(), row.Emptied);
    }
}

TEST_F(XFormTest, SharedKeys) {
    TTestXForm form(QStringLiteral("KeyForm"));
    auto* checks = new QListWidget(form.Content);
    checks->setGeometry(10, 40, 200, 100);
    // The middle line begins with "--" and sits between two ordinary ones, so lines on both sides
    // of a header are tested.
    for (const char* text : {"One", "-- Group", "Two"}) {
        auto* item = new QListWidgetItem(QString::fromLatin1(text), checks);
        item->setCheckState(Qt::Unchecked);
    }
    auto* memo = new QPlainTextEdit(QStringLiteral("notes"), form.Content);
    memo->setObjectName(QStringLiteral("Notes"));
    memo->setGeometry(220, 40, 200, 100);
    int clicks = 0;
    QObject::connect(form.OkButton, &QPushButton::clicked, [&] { ++clicks; });
    form.ShowNow();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Qt makes a new list item user-checkable by default, so the missing flag is the work of the
    // show.
    EXPECT_FALSE(checks->item(1)->flags() & Qt::ItemIsUserCheckable) << "a '--' line is a header line";

    checks->setFocus();
    // The wrong combination is sent first, while everything is unchecked, because after Ctrl+A an
    // unwanted effect could not be seen.
    QTest::keyClick(checks, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Unchecked) << "Ctrl+Shift+A is not Ctrl+A";
    QTest::keyClick(checks, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(checks->item(2)->checkState(), Qt::Checked);
    // Ctrl+A has left the line checked, so inverting must bring it back to unchecked.
    QTest::keyClick(checks, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Unchecked);

    memo->setFocus();
    // In a memo Enter belongs to the text, so it must not reach the start button; Ctrl+Enter does.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(clicks, 0) << "Enter in a memo without Ctrl";
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    form.Edit->setFocus();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(clicks, 2) << "Enter in an edit box clicks the start button";

    // Together with OKBtn this makes two candidates. The lookup then returns null rather than
    // choosing one, and Enter clicks nothing, so the count stays at 2.
    auto* second = new QPushButton(QStringLiteral("Start"), form.Content);
    second->setObjectName(QStringLiteral("StartBtn"));
    // Qt leaves a child hidden when it is added to a parent already shown, so the button has to be
    // shown explicitly.
    second->show();
    EXPECT_EQ(xf2_GetStartButton(&form), nullptr) << "two start buttons: none";
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);

    TestClock().Advance(600);
    // This window stays open so that Esc does not close the last visible one. Showing it can take
    // the activation, which is why the form is activated again before the key is sent.
    TTestXForm keep(QStringLiteral("KeepForm"));
    keep.ShowNow();
    TestClock().Advance(600);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.Edit, Qt::Key_Escape);
    EXPECT_TRUE(form.isHidden()) << "Esc closes the window";
}

// The click handler stores and sorts by the clicked index less one: column 0 gives -1 and column 2
// gives 1. An index outside 0 to 2 is ignored, so the last two rows still find the 1 stored by the
// row before them; the order of the rows matters.
TEST_F(XFormTest, ColumnClickStoresTheColumnBeforeIt) {
    F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
    F.Core.Open();
    Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    TTestXForm form(QStringLiteral("SortForm"));
    auto* list = new TAdvOutlookList(form.Content);
    list->setObjectName(QStringLiteral("ResultList"));
    for (int i = 0; i < 3; ++i) list->Columns().Add()->SetCaption(QStringLiteral("C%1").arg(i));
    QList<int> sorted;
    // Stands in for the sorting and notes the index it is given, which is already reduced by one.
    FormActionHooks().StartSort = [&](TAdvOutlookList*, int Column, bool, bool) {
        sorted << Column;
        return 1;
    };
    // The settings entry is filed under an id worked out from the list, so the test must ask for
    // the same id to find what the handler stored.
    const QString id = TSettingsManager::__GetListViewID(list);
    struct TRow {
        const char* Label;
        int Column;
        int Stored;  // SortColumn afterwards
    };
    const TRow rows[] = {
        {"column 0", 0, -1}, {"column 2", 2, 1}, {"out of range", 3, 1}, {"negative", -1, 1}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TNillForm::dAdvOutlookListOnColumnClick(list, row.Column);
        // The default of 99 is no expected value in the table, so an entry that was never written
        // fails the row.
        EXPECT_EQ(Tools.Settings->GetData(QStringLiteral("Sort"), id, QStringLiteral("SortColumn"), 99),
                  row.Stored);
    }
    // Two entries for four clicks: neither index out of range reached the sort.
    EXPECT_EQ(sorted, QList<int>({-1, 1}));
    EXPECT_EQ(Tools.Settings->GetData(QStringLiteral("Sort"), id, QStringLiteral("SortDirection"), 99), 1);
    // A sender of another type must end in the internal error message, not be treated as a list.
    QObject notAList;
    Env.DevelopMode = true;
    TNillForm::dAdvOutlookListOnColumnClick(&notAList, 0);
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{QStringLiteral("Internal error olsort1")});
}

// The panel copies the column captions into its labels when it is fitted to the list. A later
// caption change does not reach it, even after a second on the clock; a column click fits it anew.
TEST_F(XFormTest, ColumnClickRefitsTheListsPanel) {
    TTestXForm form(QStringLiteral("PanelForm"));
    auto* list = new TAdvOutlookList(form.Content);
    for (int i = 0; i < 3; ++i) list->Columns().Add()->SetCaption(QStringLiteral("C%1").arg(i));
    TAdvOutlookPanel panel;
    panel.SetAdvOutlookList(list);
    panel.AdjustToAdvOutlookList();
    ASSERT_EQ(panel.ContentCount(), 2);
    list->Columns().Items(1)->SetCaption(QStringLiteral("Name"));
    TestClock().Advance(1000);
    // Fixes the old caption first, so that the new one seen below can only come from the click.
    ASSERT_EQ(panel.Contents(1).FLabel->text(), QStringLiteral("C1"));
    TNillForm::dAdvOutlookListOnColumnClick(list, 1);
    EXPECT_EQ(panel.Contents(1).FLabel->text(), QStringLiteral("Name"));
}

// Showing a window paints its details panel white and turns colour coding on if at least one of
// the two highlight settings is on.
TEST_F(XFormTest, ShowWhitensADetailsPanelAndSetsItsColourCoding) {
    F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
    F.Core.Open();
    Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    struct TRow {
        const char* Label;
        bool Green, Red, Coding;
    };
    const TRow rows[] = {{"both highlights on", true, true, true},
                         {"green only", true, false, true},
                         {"red only", false, true, true},
                         {"both off", false, false, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Tools.Settings->AddData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                QStringLiteral("HighlightGreen"), row.Green);
        Tools.Settings->AddData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                QStringLiteral("HighlightRed"), row.Red);
        TTestXForm form(QStringLiteral("DetailsForm"));
        auto* panel = new TAdvOutlookPanel(form.Content);
        panel->setGeometry(10, 40, 300, 60);
        // Starts grey and, on the next line, with the opposite of the expected colour coding, so
        // the show has to change both for the row to pass.
        panel->SetColor(0x808080);
        panel->SetColorCoding(!row.Coding);
        form.ShowNow();
        EXPECT_EQ(panel->ColorCoding(), row.Coding);
        // Reads a pixel from the middle of the painted panel, so it tests what is drawn and not
        // merely a stored colour.
        EXPECT_EQ(panel->grab().toImage().pixelColor(panel->width() / 2, panel->height() / 2),
                  QColor(Qt::white));
    }
}

TEST_F(XFormTest, OneResultsListIsFocusedAfterShow) {
    QList<QWidget*> focused;
    // Records the focus requests in place of the installed action. Both are expected as soon as
    // ShowNow returns, without moving the clock.
    FormActionHooks().SetFocusEx = [&](QWidget* Control) { focused << Control; };
    TTestXForm form(QStringLiteral("ListForm"));
    auto* list = new TAdvOutlookList(form.Content);
    list->setGeometry(0, 40, 300, 100);
    form.ShowNow();
    ASSERT_EQ(focused.size(), 2) << "by the show action and by the after-show action";
    EXPECT_EQ(focused[0], list);
    EXPECT_EQ(focused[1], list);
}

// The first showing is already 600 ms old when the window is hidden, so a guard that still counted
// from it would allow the first close. Counted from the second show, 100 ms is refused and 100 +
// 400 = 500 ms is allowed.
TEST_F(XFormTest, TheCloseGuardCountsFromTheLatestShow) {
    TTestXForm other(QStringLiteral("OtherForm"));
    other.ShowNow();
    TTestXForm form(QStringLiteral("ReshownForm"));
    form.ShowNow();
    TestClock().Advance(600);
    form.hide();
    form.ShowNow();
    TestClock().Advance(100);
    form.close();
    EXPECT_TRUE(form.isVisible()) << "shown again 100 ms ago";
    TestClock().Advance(400);
    form.close();
    EXPECT_TRUE(form.isHidden()) << "500 ms after the second show";
}

// In an edit box plain Enter clicks the start button. A memo and a check list need Ctrl with it,
// and a further Shift or Alt spoils the combination, while the keypad's own modifier makes no
// difference.
TEST_F(XFormTest, EnterClicksTheStartButton) {
    struct TRow {
        const char* Label;
        const char* Control;  // "memo", "checks" or "edit"
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Clicks;
    };
    const TRow rows[] = {
        {"Enter in an edit box", "edit", Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter in an edit box", "edit", Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Enter in a memo", "memo", Qt::Key_Return, Qt::NoModifier, 0},
        {"Ctrl+Enter in a memo", "memo", Qt::Key_Return, Qt::ControlModifier, 1},
        {"keypad Ctrl+Enter in a memo", "memo", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 1},
        {"Ctrl+Shift+Enter in a memo", "memo", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {"Ctrl+Alt+Enter in a memo", "memo", Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, 0},
        {"Enter in a check list", "checks", Qt::Key_Return, Qt::NoModifier, 0},
        {"Ctrl+Enter in a check list", "checks", Qt::Key_Return, Qt::ControlModifier, 1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // Each row gets a new window and a new counter, so Clicks is the effect of that row's
        // single key.
        TTestXForm form(QStringLiteral("EnterForm"));
        auto* memo = new QPlainTextEdit(QStringLiteral("notes"), form.Content);
        memo->setObjectName(QStringLiteral("Notes"));
        memo->setGeometry(220, 40, 200, 100);
        auto* checks = new QListWidget(form.Content);
        checks->setGeometry(10, 40, 200, 100);
        new QListWidgetItem(QStringLiteral("One"), checks);
        checks->item(0)->setCheckState(Qt::Unchecked);
        int clicks = 0;
        QObject::connect(form.OkButton, &QPushButton::clicked, [&] { ++clicks; });
        form.ShowNow();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const QString control = QString::fromLatin1(row.Control);
        // Any text other than "memo" and "checks" selects the edit box. The casts give the
        // branches the common type that the conditional operator requires.
        QWidget* target = control == QLatin1String("memo")     ? static_cast<QWidget*>(memo)
                          : control == QLatin1String("checks") ? static_cast<QWidget*>(checks)
                                                               : static_cast<QWidget*>(form.Edit);
        target->setFocus();
        QTest::keyClick(target, row.Key, row.Modifiers);
        EXPECT_EQ(clicks, row.Clicks);
    }
}

// Hiding writes position and size to the section "Windows" under the window's object name.
TEST_F(XFormTest, HidingSavesTheGeometry) {
    F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
    F.Core.Open();
    Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    TTestXForm other(QStringLiteral("OtherForm"));
    other.ShowNow();
    TTestXForm form(QStringLiteral("HiddenForm"));
    form.ShowNow();
    // Moved and resized after the show, so the values saved must be those at the time of hiding
    // and not those the window opened with.
    form.move(140, 90);
    form.resize(610, 430);
    form.hide();
    const auto saved = [&](const char* Name) {
        // A value that was never saved reads as -1 and makes the rectangles differ.
        return Tools.Settings->GetData(QStringLiteral("Windows"), QStringLiteral("HiddenForm"),
                                       QString::fromLatin1(Name), -1);
    };
    EXPECT_EQ(QRect(saved("Left"), saved("Top"), saved("Width"), saved("Height")), QRect(140, 90, 610, 430));
}

// The show action asks for the focus once in either row. The after-show action asks again only
// when the window holds exactly one results list, hence 2 requests for one list and 1 for two.
TEST_F(XFormTest, AfterShowFocusesTheOnlyResultsList) {
    struct TRow {
        const char* Label;
        int Lists;
        int Focused;  // focus requests: the show action's, and the after-show action's with one list
    };
    const TRow rows[] = {{"one list", 1, 2}, {"two lists", 2, 1}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        QList<QWidget*> focused;
        FormActionHooks().SetFocusEx = [&](QWidget* Control) { focused << Control; };
        TTestXForm form(QStringLiteral("ListsForm"));
        for (int i = 0; i < row.Lists; ++i) {
            auto* list = new TAdvOutlookList(form.Content);
            list->setObjectName(QStringLiteral("List%1").arg(i));
            // Places the lists one below the other: tops at 40 and 150 with a height of 100 do not
            // overlap.
            list->setGeometry(0, 40 + 110 * i, 300, 100);
        }
        form.ShowNow();
        EXPECT_EQ(focused.size(), row.Focused);
        // The lambda refers to this row's focused list, which is about to go out of scope; waiting
        // for TearDown would leave the hook pointing at it.
        FormActionHooks().SetFocusEx = nullptr;
    }
}

// One window passes through all the rows, so each change starts from the state the previous row
// left: the message panel must be showing before it can be hidden, and hidden before a new line
// can bring it back. Rows cannot be reordered freely.
TEST_F(XFormTest, TheResizeHandlerRunsWhenTheWindowChangesSize) {
    TTestXForm form(QStringLiteral("ResizeForm"));
    int calls = 0;
    int seenHeight = 0;
    // Keeps the height as it is during the call, so a handler called before the new size is in
    // place would be caught by the comparison below.
    form.OnResize = [&](TXForm* Sender) {
        ++calls;
        seenHeight = Sender->height();
    };
    struct TRow {
        const char* Label;
        std::function<void()> Change;
    };
    const TRow rows[] = {
        {"ResizeForm on a hidden window", [&] { ResizeForm(&form, 10); }},
        {"the panel shown",
         [&] {
             form.ShowNow();
             form.SetXLogVisible(true);
         }},
        {"the panel hidden", [&] { form.SetXLogVisible(false); }},
        {"a line shows the panel", [&] { form.XLog_AddError(QStringLiteral("Disk full.")); }},
        {"the panel closes itself", [&] { form.MessageLog()->Action(mlaClose); }},
        {"the status bar shown", [&] { form.SetStatusBarVisible(true); }},
        {"the status bar hidden", [&] { form.SetStatusBarVisible(false); }},
        {"ResizeForm on a shown window", [&] { ResizeForm(&form, -10); }},
        {"the system maximizes the window",
         [&] {
             form.showMaximized();
             // The new size can arrive through events, so these are processed before the row
             // compares the calls.
             QApplication::processEvents();
         }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const int before = calls;
        row.Change();
        // One change may resize the window in more than one step, so the test asks for at least
        // one call and not for an exact number.
        EXPECT_GT(calls, before);
        EXPECT_EQ(seenHeight, form.height()) << "the handler sees the new height";
    }
}

// With no columns even index 0 lies past the end. Setting a width, loading the saved widths and
// showing the window must all cope with that without throwing.
TEST_F(XFormTest, AListWithoutColumnsIsShown) {
    F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
    F.Core.Open();
    Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    TTestXForm form(QStringLiteral("NoColumnsForm"));
    auto* list = new TAdvOutlookList(form.Content);
    list->setObjectName(QStringLiteral("ResultList"));
    list->setGeometry(0, 40, 300, 100);
    TAdvOutlookListColumns columns(list);
    EXPECT_NO_THROW(columns.SetColumnWidth(0, 100)) << "past the last column: ignored";
    EXPECT_NO_THROW(Tools.Settings->LoadColumnWidths(columns, true));
    EXPECT_NO_THROW(form.ShowNow());
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
