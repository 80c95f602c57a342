/*
 * Exercises the registry of numbered windows: which numbers count as valid, when a window is
 * created and shown, and how its size, position, buttons and lists are set up. A test usually
 * registers a factory for a number, lets an xf2_ call create the window from it, then reads the
 * form back by the same number. The registry, Env, Tools and GlobalVars are global state, so the
 * fixture prepares a list of opened forms and a screen before each test and clears the registry
 * afterwards. Tests that read or store settings must also open them first, because the fixture's
 * set-up does not.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/gui_panels.h"
#include "components/halvix_hint.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "components/result_list_iterator.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "xform_fixture.h"

namespace {

// Test windows registered by number; the registry and the screens are reset afterwards.
class WindowRegistryTest : public testing::Test {
protected:
    void SetUp() override {
        GlobalVars.OpenedForms = std::make_unique<TFastStringList>(false, true, false);
        // The geometry expected below is worked out from this single 1920 by 1080 screen at 96
        // dpi; a test that needs another screen replaces it.
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1920, 1080), 96}});
    }
    void TearDown() override {
        xf2_UnregisterForms();
        SetScreensForTests(std::nullopt);
    }
    // Registering creates nothing yet: the factory runs when the registry first needs the window.
    // Build is captured by value and so outlives this call, and it fills the form before the
    // registry receives it. The captured fixture pointer is why the registrations must be dropped
    // before the fixture is gone, which TearDown does.
    void Register(int Number, std::function<void(TTestXForm*)> Build = {}) {
        xf2_RegisterForm(Number, [this, Number, Build] {
            ++Made[Number];
            auto* form = new TTestXForm(QStringLiteral("Form%1").arg(Number));
            if (Build) Build(form);
            return form;
        });
    }
    void OpenSettings() {
        F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
        F.Core.Open();
        Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    }

    TMessageFixture F;
    // Factory runs per window number. The counts live in the fixture, so xf2_UnregisterForms does
    // not reset them within a test.
    std::map<int, int> Made;
};

TEST_F(WindowRegistryTest, NumbersAndNames) {
    int valid = 0;
    for (int n = 0; n < 200; ++n) valid += xf2_IsValidFormID(n) ? 1 : 0;
    EXPECT_EQ(valid, 26);
    EXPECT_EQ(xf2_GetToolName(3), QStringLiteral("Registry Cleaner"));
    EXPECT_EQ(xf2_GetToolName(92), QStringLiteral("Check for updates"));
    // 153 has no name, yet other tests register and show it, so an empty name does not mean an
    // unusable number.
    EXPECT_TRUE(xf2_GetToolName(153).isEmpty());
    EXPECT_FALSE(xf2_GetToolName(96).isEmpty()) << "named though not valid";
    EXPECT_TRUE(xf2_GetToolName(2).isEmpty());
    Env.DevelopMode = true;
    EXPECT_EQ(xf2_to_TForm(13), nullptr) << "valid, but no window class";
    // The whole list is compared, so no other message may have been shown earlier in this test.
    // The next check looks at the last entry only.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{QStringLiteral("Internal error xF-01: 13")});
    xf2_CreateForm(13);
    EXPECT_EQ(TestMessageBox().ShownTexts().last(), QStringLiteral("Internal Error xf2-cf1"));
    EXPECT_FALSE(xf2_ShowForm(3)) << "no factory registered";
}

TEST_F(WindowRegistryTest, ForcedInitialSetupShowsOnlyItsWindows) {
    struct TRow {
        const char* Label;
        int Number;
        bool Shown;
    };
    // 153 shows normally in other tests, so its refusal here comes from ForceInitialSetup.
    const TRow rows[] = {{"tutorial", 106, true}, {"initial set-up", 143, true}, {"wizard", 153, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Register(row.Number);
        Env.ForceInitialSetup = true;
        EXPECT_EQ(xf2_ShowForm(row.Number), row.Shown);
        // A refused window is not even created, so the factory must not have been run to find out.
        EXPECT_EQ(xf2_IsCreated(row.Number), row.Shown);
        Env.ForceInitialSetup = false;
        xf2_UnregisterForms();
    }
    Register(106);
    // 106 is allowed even during the forced set-up, so the refusal here can only come from the run
    // mode.
    Env.RunTimeMode = rtmTerminated;
    EXPECT_FALSE(xf2_ShowForm(106));
    Env.RunTimeMode = rtmNormal;
}

TEST_F(WindowRegistryTest, CreatedOnceAndShown) {
    Register(153);
    xf2_CreateForm(153);
    xf2_CreateForm(153);
    EXPECT_EQ(Made[153], 1) << "no second create";
    // The lookup comes before the first show, so the position checked next is the one creation
    // gave the form.
    TXForm* form = xf2_to_TForm(153);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->pos(), QPoint(-100000, -100000)) << "parked off screen";
    EXPECT_NE(GlobalVars.Hint, nullptr);
    EXPECT_EQ(GlobalVars.Hint->objectName(), QStringLiteral("HalvixHint"));
    EXPECT_TRUE(xf2_ShowForm(153));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(675, 525)) << "the default size raised to the minimum size";
    // The position is worked out from the default 600 by 500, not from the raised 675 by 525: 960
    // - 300 = 660 across and 540 - 250 - 20 = 270 down. The shown window is therefore slightly off
    // the true centre.
    EXPECT_EQ(form->pos(), QPoint(1920 / 2 - 600 / 2, 1080 / 2 - 500 / 2 - 20))
        << "centred at the default size";
    EXPECT_EQ(Made[153], 1);
    // The test clock is stepped by hand, so 600 units pass between showing and closing without a
    // real wait.
    TestClock().Advance(600);
    xf2_CloseForm(153);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowRegistryTest, TheUpdateWindowIs360Wide) {
    Register(92, [](TTestXForm* form) {
        SetFormBorderStyle(form, bsDialog);
        auto* top = new QWidget(form);
        top->setObjectName(QStringLiteral("TopPanel"));
        top->resize(360, 150);
        SetControlAlign(top, alTop);
    });
    EXPECT_TRUE(xf2_ShowForm(92));
    EXPECT_TRUE(xf2_IsCreated(92));
    TXForm* form = xf2_to_TForm(92);
    EXPECT_EQ(form->width(), 360);
    // The window takes its size from the top panel: its width of 360, and its height of 150 plus
    // 40, which makes 190.
    EXPECT_EQ(form->ClientHeight(), 150 + 40);
    EXPECT_EQ(form->minimumSize(), QSize(0, 0)) << "the update window has no minimum size";
}

TEST_F(WindowRegistryTest, MinimumSizeByScreenWidth) {
    struct TRow {
        const char* Label;
        int ScreenWidth;
        int ScreenHeight;
        TFormBorderStyle Style;
        QSize Minimum;
    };
    // Taking 450 by 350 as the unscaled size, a 1024 wide screen gives 1.2 times that (540 by 420)
    // and a 1920 wide one 1.5 times (675 by 525). On the low screen the height of 525 is cut to
    // the 500 available while the width stays. A dialog gets zeros, meaning no minimum.
    const TRow rows[] = {
        {"1920 sizeable", 1920, 1080, bsSizeable, {675, 525}},
        {"1024 sizeable", 1024, 768, bsSizeable, {540, 420}},
        {"800 unscaled", 800, 600, bsSizeable, {450, 350}},
        {"1600 sizeable tool window", 1600, 900, bsSizeToolWin, {520, 455}},
        {"dialog", 1920, 1080, bsDialog, {0, 0}},
        {"capped by a low screen", 1920, 500, bsSizeable, {675, 500}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, row.ScreenWidth, row.ScreenHeight), 96}});
        QWidget form;
        SetFormBorderStyle(&form, row.Style);
        // Starting at -1 shows that the zeros expected for a dialog were really written by the
        // call.
        int width = -1, height = -1;
        xf2_SetFormConstraintsEx(&form, width, height);
        EXPECT_EQ(QSize(width, height), row.Minimum);
    }
}

TEST_F(WindowRegistryTest, SavedGeometryIsKeptOnTheMonitor) {
    struct TRow {
        const char* Label;
        QRect Saved;  // left, top, width, height
        QPoint Placed;
    };
    // Only the position is corrected, by moving the window back until its edge meets the
    // monitor's. A left of 1800 with a width of 700 would end at 2500, so left becomes 1220; a top
    // of 900 with a height of 550 becomes 530. A window too large to fit goes to 0, 0 and keeps
    // its saved size.
    const TRow rows[] = {
        {"inside", QRect(100, 80, 700, 550), QPoint(100, 80)},
        {"off the right edge", QRect(1800, 80, 700, 550), QPoint(1920 - 700, 80)},
        {"off the bottom edge", QRect(100, 900, 700, 550), QPoint(100, 1080 - 550)},
        {"negative", QRect(-300, -50, 700, 550), QPoint(0, 0)},
        {"larger than the monitor", QRect(50, 40, 2500, 1500), QPoint(0, 0)},
    };
    OpenSettings();
    Register(3);
    xf2_CreateForm(3);
    TXForm* form = xf2_to_TForm(3);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const QString name = form->objectName();
        // Geometry is stored in the "Windows" section under the form's object name. Each row
        // overwrites the values of the row before, so one window serves them all.
        Tools.Settings->AddData(QStringLiteral("Windows"), name, QStringLiteral("Left"),
                                qint32(row.Saved.x()));
        Tools.Settings->AddData(QStringLiteral("Windows"), name, QStringLiteral("Top"),
                                qint32(row.Saved.y()));
        Tools.Settings->AddData(QStringLiteral("Windows"), name, QStringLiteral("Width"),
                                qint32(row.Saved.width()));
        Tools.Settings->AddData(QStringLiteral("Windows"), name, QStringLiteral("Height"),
                                qint32(row.Saved.height()));
        int height = 0, width = 0, top = 0, left = 0;
        // Starts as true so that the check for false proves the call sets it.
        bool maximized = true;
        xf2_GetDefaultFormSizeAndPos(3, height, width, maximized, top, left);
        EXPECT_EQ(QPoint(left, top), row.Placed);
        EXPECT_EQ(QSize(width, height), row.Saved.size());
        EXPECT_FALSE(maximized);
    }
    // The settings still hold the last row's 2500 by 1500, so getting the default 600 by 500 shows
    // they were passed over.
    Env.ForceInitialSetup = true;
    int height = 0, width = 0, top = 0, left = 0;
    bool maximized = false;
    xf2_GetDefaultFormSizeAndPos(3, height, width, maximized, top, left);
    EXPECT_EQ(QSize(width, height), QSize(600, 500)) << "the saved geometry is not read during the set-up";
    Env.ForceInitialSetup = false;
}

TEST_F(WindowRegistryTest, ResultListOfTheActiveTab) {
    TTestXForm form(QStringLiteral("TabsForm"));
    auto* tabs = new TdobImageTabControl(form.Content);
    tabs->setGeometry(0, 0, 400, 250);
    QList<TAdvOutlookList*> lists;
    for (int i = 0; i < 2; ++i) {
        auto* page = new TdobImageTab(QStringLiteral("Page%1").arg(i));
        page->SetTabControl(tabs);
        auto* list = new TAdvOutlookList(page);
        list->setObjectName(QStringLiteral("List%1").arg(i));
        lists << list;
    }
    form.ShowNow();
    // Both pages hold a list, so the result has to follow the active tab and cannot simply be the
    // first list found.
    tabs->SetTabIndex(1);
    EXPECT_EQ(xf2_GetResultList(&form), lists[1]);
    tabs->SetTabIndex(0);
    EXPECT_EQ(xf2_GetResultList(&form), lists[0]);
    TTestXForm single(QStringLiteral("Single"));
    EXPECT_EQ(xf2_GetResultList(&single), nullptr);
}

TEST_F(WindowRegistryTest, AColumnClickSortsTheRowsByTheColumnsKind) {
    OpenSettings();
    Tools.AdvOutlookListSorter = new TAdvOutlookListSorter();
    TAdvOutlookList* list = nullptr;
    // The factory sets the outer list pointer, which therefore stays null until xf2_ShowForm
    // creates the window. The pointer is captured by reference, so the factory must run while this
    // test body is still active.
    Register(153, [&](TTestXForm* Form) {
        list = new TAdvOutlookList(Form->Content);
        list->setObjectName(QStringLiteral("ResultList"));
        list->setGeometry(0, 40, 480, 200);
        for (const char* caption : {"Group", "Name", "Size"}) {
            TAdvOutlookColumn* column = list->Columns().Add();
            column->SetCaption(QString::fromLatin1(caption));
            column->SetWidth(150);
            column->SetSortType(stCustom);
        }
    });
    ASSERT_TRUE(xf2_ShowForm(153));
    ASSERT_NE(list, nullptr);
    TResultListIterator rows(list);
    list->ListOperationStart();
    // The group text is passed separately from the cells, so a row's strings start with the name:
    // string 0 belongs to column 1 and string 1 to column 2. The checks below use both ways of
    // counting.
    rows.AddItem(QStringLiteral("Files"), QStringLiteral("b.log"), {QStringLiteral("2 KB")}, nullptr);
    rows.AddItem(QStringLiteral("Files"), QStringLiteral("c.log"), {QStringLiteral("900 B")}, nullptr);
    rows.AddItem(QStringLiteral("Files"), QStringLiteral("a.log"), {QStringLiteral("1 MB")}, nullptr);
    list->ListOperationEnd();
    // Walks the list in its current order and collects one string of each row. Group rows are
    // skipped, as they carry no cells to compare.
    auto column = [&](int Index) {
        QStringList cells;
        for (POGLItem p = list->GetNextItem(nullptr); p; p = list->GetNextItem(p))
            if (!list->List()->IsGroupItem(p, true)) cells << p->Data.data->Strings(Index);
        return cells;
    };
    // Finds the header section that shows the column, since section and column numbers need not
    // agree, and clicks its centre. Posted events are delivered before returning, so the caller
    // sees the list after any work the click queued.
    auto clickColumn = [&](int Column) {
        TAdvOutLookHeader* header = list->Header();
        for (int s = 0; s < header->Sections().Count(); ++s)
            if (list->MapHeaderSecToCol(s) == Column) {
                const QPoint at = header->GetSectionRect(s).center();
                QTest::mouseMove(header, at);
                QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, at);
                QApplication::sendPostedEvents();
                return;
            }
        ADD_FAILURE() << "no section shows column " << Column;
    };
    const QString id = TSettingsManager::__GetListViewID(list);
    auto stored = [&](const char* Name) {
        // The default of 99 matches none of the expected values, so a setting that was not stored
        // fails the check.
        return Tools.Settings->GetData(QStringLiteral("Sort"), id, QString::fromLatin1(Name), 99);
    };
    // The direction is read from the list instead of assumed, and the expected order is turned
    // round to match. This matters for the sizes: sorted as text they run 1 MB, 2 KB, 900 B,
    // exactly the reverse of their order by worth.
    auto shownDirection = [&] { return list->SortSettings().Direction() == sdDescending ? -1 : 1; };

    clickColumn(2);
    EXPECT_EQ(list->SortSettings().Column(), 2);
    const QStringList bySize = {QStringLiteral("900 B"), QStringLiteral("2 KB"), QStringLiteral("1 MB")};
    QStringList expected = bySize;
    if (shownDirection() < 0) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(column(1), expected) << "sizes by their worth, not their letters";
    // The stored column does not count the group column, so column 2 is saved as 1 and column 1 as
    // 0.
    EXPECT_EQ(stored("SortColumn"), 1);
    EXPECT_EQ(stored("SortDirection"), shownDirection());

    clickColumn(1);
    EXPECT_EQ(list->SortSettings().Column(), 1);
    expected = {QStringLiteral("a.log"), QStringLiteral("b.log"), QStringLiteral("c.log")};
    if (shownDirection() < 0) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(column(0), expected);
    EXPECT_EQ(stored("SortColumn"), 0);
    EXPECT_EQ(stored("SortDirection"), shownDirection());
    TestClock().Advance(600);
    xf2_CloseForm(153);
}

TEST_F(WindowRegistryTest, BottomButtonWidths) {
    struct TRow {
        const char* Label;
        int CaptionWidth;
        int Width;
    };
    // Captions of 0 and 60 both give 105, which acts as the lower bound; wider captions get more
    // room around them, 40 extra at 100 and 70 extra at 200.
    const TRow rows[] = {
        {"60 wide", 60, 105}, {"100 wide", 100, 140}, {"0 wide", 0, 105}, {"200 wide", 200, 270}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        EXPECT_EQ(BottomButtonWidth(row.CaptionWidth), row.Width);
    }
    TTestXForm form(QStringLiteral("ButtonsForm"));
    auto* rowPanel = new TGUIPanelHList(form.Buttons);
    rowPanel->setObjectName(QStringLiteral("ButtonPanel2"));
    auto* next = new QPushButton(QStringLiteral("Next"), rowPanel);
    next->resize(80, 40);
    auto* more = new QPushButton(QStringLiteral("..."), rowPanel);
    more->resize(20, 40);
    xf2_SetButtons(&form);
    EXPECT_EQ(next->height(), 32);
    EXPECT_EQ(more->height(), 40) << "a \"...\" button keeps its height";
    // The width of 80 set above is replaced by the lower bound, as the short caption needs no
    // more.
    EXPECT_EQ(next->width(), 105);
    EXPECT_EQ(next->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowRegistryTest, ScanModuleCaptions) {
    Register(3, [](TTestXForm* form) {
        auto* checks = new QListWidget(form);
        checks->setObjectName(QStringLiteral("CheckListBox1"));
        // Captions run from " Module 00 " to " Module 13 ", with a space at both ends. The
        // expected lines keep the leading space but not the trailing one.
        for (int i = 0; i < 14; ++i)
            new QListWidgetItem(QStringLiteral(" Module %1 ").arg(i, 2, 10, QChar(u'0')), checks);
    });
    struct TRow {
        const char* Label;
        QList<int> Modules;
        QStringList Lines;
    };
    // Numbers from 101 upwards can name a root key of module 1 instead of an entry of their own:
    // 104 gives the HKEY_CLASSES_ROOT line. 1 and 101 together give a single line. With 14 entries
    // the last valid index is 13, so 14 and -1 add nothing.
    const TRow rows[] = {
        {"1, 101 and 3", {1, 101, 3}, {" Module 01 (HKEY_CURRENT_USER)", " Module 03"}},
        {"the last entry", {13}, {" Module 13"}},
        {"the entry count is out of range", {14}, {}},
        {"negative", {-1, 104}, {" Module 01 (HKEY_CLASSES_ROOT)"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        QListWidget list;
        // This item must be gone afterwards, which shows that the list is emptied before it is
        // filled, even when no module is accepted.
        new QListWidgetItem(QStringLiteral("old"), &list);
        InitHiveScrubModuleList(row.Modules, &list);
        QStringList lines;
        for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
        EXPECT_EQ(lines, row.Lines);
        for (int i = 0; i < list.count(); ++i) {
            // Each line carries its progress object in the user role as a QObject pointer; the
            // cast yields null if another kind of object was stored.
            auto* progress =
                dynamic_cast<TModuleProgressItem*>(list.item(i)->data(Qt::UserRole).value<QObject*>());
            ASSERT_NE(progress, nullptr);
            EXPECT_FALSE(progress->Completed);
        }
    }
    // The test never creates window 3 itself: the call above does so to read the captions from its
    // check list. The single factory run shows that all rows shared one hidden window.
    EXPECT_FALSE(xf2_to_TForm(3)->isVisible()) << "the registry cleaner stays hidden";
    EXPECT_EQ(Made[3], 1);
}

TEST_F(WindowRegistryTest, HidingAndShowingAgainKeepsTheGeometry) {
    OpenSettings();
    Register(3, [](TTestXForm* Form) {
        auto* list = new TAdvOutlookList(Form->Content);
        list->setObjectName(QStringLiteral("ResultList"));
        list->setGeometry(0, 40, 300, 100);
    });
    ASSERT_TRUE(xf2_ShowForm(3));
    TXForm* form = xf2_to_TForm(3);
    ASSERT_TRUE(form->StatusBarVisible()) << "a window with a results list has a status bar";
    form->move(120, 70);
    form->resize(800, 600);
    // Reads what hiding the window stored; -1 stands for a value that was not saved and matches
    // none of the expected ones.
    const auto saved = [&](const char* Name) {
        return Tools.Settings->GetData(QStringLiteral("Windows"), form->objectName(),
                                       QString::fromLatin1(Name), -1);
    };
    // Several rounds are needed because a small error, such as counting the status bar in the
    // height on one side only, would add up with each hide and show.
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        TestClock().Advance(600);
        form->hide();
        EXPECT_EQ(QRect(saved("Left"), saved("Top"), saved("Width"), saved("Height")),
                  QRect(120, 70, 800, 600));
        ASSERT_TRUE(xf2_ShowForm(3));
        EXPECT_EQ(QRect(form->pos(), form->size()), QRect(120, 70, 800, 600))
            << "shown again as it was hidden";
    }
    TestClock().Advance(600);
    // Frees the windows but keeps the registrations, so the next show runs the factory again and
    // must take the geometry from the settings. The old form pointer is no longer valid and is
    // fetched anew.
    xf2_FreeForms();
    ASSERT_TRUE(xf2_ShowForm(3));
    form = xf2_to_TForm(3);
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(120, 70, 800, 600)) << "the next run";
}

TEST_F(WindowRegistryTest, OnlyASizeableWindowTakesItsSavedSize) {
    struct TRow {
        const char* Label;
        TFormBorderStyle Style;
        QSize Expected;
    };
    const TRow rows[] = {
        {"sizeable", bsSizeable, {700, 550}},
        {"dialog", bsDialog, {600, 500}},
        {"tool window", bsToolWindow, {600, 500}},
    };
    OpenSettings();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Register(3, [&](TTestXForm* Form) { SetFormBorderStyle(Form, row.Style); });
        // The window has to exist before its settings can be written, because they are keyed by
        // its object name.
        xf2_CreateForm(3);
        const QString name = xf2_to_TForm(3)->objectName();
        const QString windows = QStringLiteral("Windows");
        Tools.Settings->AddData(windows, name, QStringLiteral("Left"), qint32(100));
        Tools.Settings->AddData(windows, name, QStringLiteral("Top"), qint32(80));
        Tools.Settings->AddData(windows, name, QStringLiteral("Width"), qint32(700));
        Tools.Settings->AddData(windows, name, QStringLiteral("Height"), qint32(550));
        int height = 0, width = 0, top = 0, left = 0;
        bool maximized = false;
        xf2_GetDefaultFormSizeAndPos(3, height, width, maximized, top, left);
        EXPECT_EQ(QSize(width, height), row.Expected);
        EXPECT_EQ(QPoint(left, top), QPoint(100, 80)) << "the saved position always";
        // Drops the window so that the next row's Register builds a new one with its own border
        // style; the number is the same for all rows.
        xf2_UnregisterForms();
    }
}

TEST_F(WindowRegistryTest, AWindowIsCentredOverItsParent) {
    Register(153);
    Register(3, [](TTestXForm* Form) { SetFormBorderStyle(Form, bsDialog); });
    ASSERT_TRUE(xf2_ShowForm(153));
    TXForm* parent = xf2_to_TForm(153);
    parent->move(200, 100);
    parent->resize(1000, 700);
    // The second argument is the parent's number. The centre of the parent is at 700, 450, so a
    // 600 by 500 window would go to 400, 200, without the 20 pixel lift used when centring on the
    // screen.
    ASSERT_TRUE(xf2_ShowForm(3, 153));
    TXForm* form = xf2_to_TForm(3);
    // With equal sides, a mix-up of width and height in the centring would go unnoticed.
    ASSERT_NE(form->width(), form->height());
    EXPECT_EQ(form->pos(), QPoint(parent->x() + parent->width() / 2 - form->width() / 2,
                                  parent->y() + parent->height() / 2 - form->height() / 2));
    TestClock().Advance(600);
}

}  // namespace
