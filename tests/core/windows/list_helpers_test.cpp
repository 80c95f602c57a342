/*
 * Checks the helpers that windows with a result list share: judging the user's selection, placing
 * and showing the progress panel, wrapping tab pages in scroll boxes, printing, ticking in bulk
 * and moving the focus. Most tests build a small window, fill its list through Fill, show it, call
 * one helper and then read the result from the message panel's text, the ticks, the geometry or
 * the focus. The message texts and the message manager are global, so the fixture sets the texts
 * before each test and the table tests renew the manager after each row. Focus tests need the
 * window shown and active first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QProgressBar>
#include <QScrollBar>

#include "components/adv_outlook_list.h"
#include "components/control_props.h"
#include "components/halvix_panel.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "components/result_list_iterator.h"
#include "core/list_helpers.h"
#include "core/window_registry.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

// Shown and made the active window, as the user's window is.
void ShowActive(TTestXForm& Form) {
    Form.ShowNow();
    Form.activateWindow();
    // Activation is up to the window system and arrives as an event, so it has to be waited for.
    // Without an active window the focus checks that follow would mean nothing.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
}

// Whether Control or the inner control it hands its focus to has the focus.
bool HasFocus(QWidget* Control) {
    QWidget* focused = QApplication::focusWidget();
    // focusWidget() is null while no window of the program has the focus, which counts as no here.
    return focused && (focused == Control || Control->isAncestorOf(focused));
}

// Fills List with Count item rows under one group, ticking the first Ticked
// and selecting the first Selected of them.
QList<POGLItem> Fill(TAdvOutlookList& List, int Count, int Ticked = 0, int Selected = 0) {
    // Ticked and Selected must not exceed Count, as the items are indexed without a check. The
    // result keeps the order of adding, so items[i] is the row "file<i>.log".
    TResultListIterator rows(&List);
    QList<POGLItem> items;
    List.ListOperationStart();
    for (int i = 0; i < Count; ++i)
        items << rows.AddItem(QStringLiteral("Files"), QStringLiteral("file%1.log").arg(i), QStringList(),
                              nullptr);
    List.ListOperationEnd();
    for (int i = 0; i < Ticked; ++i) List.CheckItem(items[i], true);
    // Clears whatever is selected by now, so that exactly the first Selected rows end up selected.
    // The ticks stay as they are.
    List.UnselectAll();
    for (int i = 0; i < Selected; ++i) List.SelectItem(items[i]);
    return items;
}

TAdvOutlookList* NewList(QWidget* Parent, bool CheckBoxes = true) {
    // The parent owns the list and deletes it with the window, so callers only borrow the pointer.
    auto* list = new TAdvOutlookList(Parent);
    list->setObjectName(QStringLiteral("ResultList"));
    list->setGeometry(0, 40, 400, 200);
    list->SetCheckBoxes(CheckBoxes);
    list->Columns().Add()->SetCaption(QStringLiteral("Name"));
    return list;
}

class ListHelpersTest : public testing::Test {
protected:
    void SetUp() override {
        // Each text carries its own number, so a test can tell from the panel which message was
        // shown. The closing bracket matters: "[insufficient 5]" is not found inside
        // "[insufficient 57]".
        for (int i = 1; i <= 74; ++i) L.InsufInput[i] = QStringLiteral("[insufficient %1]").arg(i);
    }
    // Built before SetUp runs, so the numbered texts are written after the fixture's own
    // preparation.
    TMessageFixture F;
};

TEST_F(ListHelpersTest, SelectionCheckByCountModeAndKind) {
    struct TRow {
        const char* Label;
        bool CheckBoxes;
        int Ticked, Selected;
        TSelectionMode Mode;
        TSelectionDataType Type;
        int Message;  // 0: valid
    };
    // With nothing ticked the kind of data picks the message: 61 for files, 62 for registry
    // entries, 60 for backups, otherwise 57. With a wrong count the mode matters too: one file
    // where two are needed gives 63 and one item 59, while three where at most two are allowed
    // gives 73 for snapshots and 70 for items. The last three rows show which count is used: ticks
    // with check boxes, the selection without them.
    const TRow rows[] = {
        {"none ticked, files", true, 0, 0, tsmAtLeastOne, tsdtFile, 61},
        {"none ticked, registry", true, 0, 0, tsmOnlyOne, tsdtRegistry, 62},
        {"none ticked, backups", true, 0, 0, tsmAtLeastTwo, tsdtBackup, 60},
        {"none ticked, snapshots", true, 0, 0, tsmOneOrTwo, tsdtRegistrySnapshot, 57},
        {"none ticked, items, only one", true, 0, 0, tsmOnlyOne, tsdtItem, 57},
        {"none ticked, items, one or two", true, 0, 0, tsmOneOrTwo, tsdtItem, 57},
        {"one of at least one", true, 1, 0, tsmAtLeastOne, tsdtItem, 0},
        {"one file of at least two", true, 1, 0, tsmAtLeastTwo, tsdtFile, 63},
        {"one item of at least two", true, 1, 0, tsmAtLeastTwo, tsdtItem, 59},
        {"two of at least two", true, 2, 0, tsmAtLeastTwo, tsdtRegistry, 0},
        {"two files of only one", true, 2, 0, tsmOnlyOne, tsdtFile, 64},
        {"two registry entries of only one", true, 2, 0, tsmOnlyOne, tsdtRegistry, 58},
        {"one of only one", true, 1, 0, tsmOnlyOne, tsdtFile, 0},
        {"three snapshots of one or two", true, 3, 0, tsmOneOrTwo, tsdtRegistrySnapshot, 73},
        {"three items of one or two", true, 3, 0, tsmOneOrTwo, tsdtItem, 70},
        {"two of one or two", true, 2, 0, tsmOneOrTwo, tsdtRegistrySnapshot, 0},
        {"without check boxes the selection counts", false, 3, 2, tsmOnlyOne, tsdtItem, 58},
        {"without check boxes one selected", false, 0, 1, tsmOnlyOne, tsdtItem, 0},
        {"with check boxes the selection does not count", true, 0, 2, tsmAtLeastOne, tsdtItem, 57},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TTestXForm form(QStringLiteral("WizardForm"));
        TAdvOutlookList* list = NewList(form.Content, row.CheckBoxes);
        // Four rows in each case, more than the largest count in the table, so "three of one or
        // two" is never the whole list.
        Fill(*list, 4, row.Ticked, row.Selected);
        form.ShowNow();
        // The answer comes in two ways that must agree: the return value, and a text on the
        // window's panel only when the input is refused.
        EXPECT_EQ(view_IsValidInput(&form, list, row.Mode, row.Type), row.Message == 0);
        if (row.Message)
            EXPECT_TRUE(PanelText(form).contains(L.InsufInput[row.Message])) << PanelText(form).toStdString();
        else
            EXPECT_TRUE(PanelText(form).isEmpty()) << PanelText(form).toStdString();
        delete Tools.MsgManager;  // a fresh manager: repeats of a line are not dropped
        Tools.MsgManager = new TMessageManager();
    }
}

TEST_F(ListHelpersTest, SelectionCheckRefusesABusyList) {
    struct TRow {
        const char* Label;
        bool NoList, InOperation;
        const char* PanelName;  // a panel directly on the window
        bool PanelVisible;
        bool Valid;
    };
    // One of three rows is ticked and one is enough, so the selection itself would pass. A refusal
    // can only come from the missing list, the open operation or the visible panel.
    const TRow rows[] = {
        {"no list", true, false, nullptr, false, false},
        {"inside a list operation", false, true, nullptr, false, false},
        {"a visible working panel", false, false, "WorkingAbortPanel1", true, false},
        {"the name in any letter case", false, false, "panelworking", true, false},
        {"a hidden working panel", false, false, "WorkingAbortPanel1", false, true},
        {"another panel", false, false, "TopPanel", true, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TTestXForm form(QStringLiteral("WizardForm"));
        TAdvOutlookList* list = NewList(form.Content);
        Fill(*list, 3, 1);
        if (row.PanelName) {
            // The panel's parent is the window itself and not its Content, where the list sits.
            auto* panel = new THalvixPanel(&form);
            panel->setObjectName(QString::fromLatin1(row.PanelName));
            panel->setVisible(row.PanelVisible);
        }
        form.ShowNow();
        // Opened only after the window is shown, and closed again below before the window and its
        // list go away.
        if (row.InOperation) list->ListOperationStart();
        EXPECT_EQ(view_IsValidInput(&form, row.NoList ? nullptr : list, tsmAtLeastOne, tsdtFile), row.Valid);
        // Every refusal in this table uses the same message, number 5, whatever the reason for it.
        EXPECT_EQ(PanelText(form).contains(L.InsufInput[5]), !row.Valid) << PanelText(form).toStdString();
        if (row.InOperation) list->ListOperationEnd();
        delete Tools.MsgManager;
        Tools.MsgManager = new TMessageManager();
    }
}

TEST_F(ListHelpersTest, ProgressPanelCentredOverTheListOrTheWindow) {
    // With a visible list x is (300 - 100) / 2 = 100 and y is 50 + (200 - 40) / 2 = 130, plus the
    // offset of the list's parent: 20 for the panel, 15 + 24 = 39 for the tab page. Below the top
    // panel 145 equals that panel's lower edge, 65, plus the same 80. Without a visible list the
    // window counts: x is 150, and y is 130, plus 60 for a visible top panel and minus 20 for
    // visible buttons, so 170 with both.
    struct TRow {
        const char* Label;
        bool List, ListVisible, Top, TopVisible, Buttons, ButtonsVisible, Basic;
        int Container;  // the list's parent: 0 the window, 1 a panel at y 20, 2 an image tab at y 15
        QPoint Expected;
    };
    // Panel 100 x 40; list 300 x 200 at y 50; window 400 x 300; top panel at y 5,
    // 60 high; buttons 20 high.
    const TRow rows[] = {
        {"list on the window", true, true, false, false, false, false, false, 0, {100, 130}},
        {"list below a top panel", true, true, true, true, false, false, false, 0, {100, 145}},
        {"hidden top panel", true, true, true, false, false, false, false, 0, {100, 130}},
        {"list in a panel", true, true, false, false, false, false, false, 1, {100, 150}},
        {"list on a tab page", true, true, false, false, false, false, false, 2, {100, 169}},
        {"hidden list, top and buttons", true, false, true, true, true, true, false, 0, {150, 170}},
        {"no list, top only", false, false, true, true, true, false, false, 0, {150, 190}},
        {"no list, basic top panel", false, false, false, true, true, true, true, 0, {150, 170}},
        {"no list, nothing", false, false, false, false, false, false, false, 0, {150, 130}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // This window is never shown, so isVisible() is false for everything on it. What the rows
        // call visible is each control's own shown or hidden state.
        QWidget form;
        form.resize(400, 300);
        QWidget* parent = &form;
        if (row.Container == 1) {
            parent = new QWidget(&form);
            parent->setGeometry(0, 20, 400, 280);
        } else if (row.Container == 2) {
            auto* tabs = new TdobImageTabControl(&form);
            tabs->SetTabAutosize(false);
            // A fixed height, so the page's offset in the expected position is known: 15 + 24 =
            // 39, and 130 + 39 = 169.
            tabs->SetTabHeight(24);
            tabs->setGeometry(0, 15, 400, 285);
            auto* page = new TdobImageTab(QStringLiteral("Page1"));
            page->SetTabControl(tabs);
            parent = page;
        }
        auto* list = new TAdvOutlookList(parent);
        list->setGeometry(0, 50, 300, 200);
        list->setVisible(row.ListVisible);
        // These children live on the stack and are declared after the window, so they are
        // destroyed first and leave it. In the other order the window would delete them as its
        // own.
        QWidget top(&form), buttons(&form);
        top.setGeometry(0, 5, 400, 60);
        top.setVisible(row.TopVisible);
        buttons.setGeometry(0, 280, 400, 20);
        buttons.setVisible(row.ButtonsVisible);
        QWidget panel(&form);
        panel.resize(100, 40);
        QWidget* topPanel = row.Top ? &top : nullptr;
        // The same top widget goes in either as the normal top panel or as the basic one, never as
        // both. The two ways give the same height to add.
        view_SetProgressPanelPos(&form, &panel, row.List ? list : nullptr, row.Basic ? nullptr : topPanel,
                                 row.Buttons ? &buttons : nullptr, row.Basic ? &top : nullptr);
        EXPECT_EQ(panel.pos(), row.Expected);
    }
    // Passes if it returns: with no window and no panel there is nothing to place.
    view_SetProgressPanelPos(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A window with an image tab control of three pages, each with a button.
struct TTabsForm {
    // Declared first, as the constructor puts the tab control on its Content. Being the owner of
    // all that is built here, it also frees the raw pointers below.
    TTestXForm Form{QStringLiteral("TabsForm")};
    TdobImageTabControl* Tabs;
    QList<TdobImageTab*> Pages;
    // Runs parallel to Pages: Buttons[i] starts out on Pages[i].
    QList<QPushButton*> Buttons;

    TTabsForm() {
        Tabs = new TdobImageTabControl(Form.Content);
        Tabs->setObjectName(QStringLiteral("PageControl"));
        Tabs->setGeometry(0, 0, 480, 220);
        for (int i = 0; i < 3; ++i) {
            auto* page = new TdobImageTab(QStringLiteral("Page%1").arg(i));
            page->SetTabControl(Tabs);
            auto* button = new QPushButton(QStringLiteral("Button %1").arg(i), page);
            button->setObjectName(QStringLiteral("Button%1").arg(i));
            button->setGeometry(10, 10, 100, 25);
            Pages << page;
            Buttons << button;
        }
    }
};

TEST_F(ListHelpersTest, ScrollBoxesWrapTheTabPages) {
    TTabsForm t;
    auto* far = new QLineEdit(t.Pages[0]);
    far->setObjectName(QStringLiteral("edtFar"));
    // The tab control is only 220 high, so a field at y 600 can be reached only by scrolling.
    far->setGeometry(10, 600, 100, 22);
    auto* hidden = new QLabel(QStringLiteral("hidden"), t.Pages[0]);
    hidden->hide();
    auto* filler = new QWidget(t.Pages[0]);
    SetControlAlign(filler, alClient);
    // Made last but put at the bottom, so the order of making and the order of stacking differ.
    // Moving the controls one by one in the wrong order would show up in the stack check below.
    filler->lower();
    // The third page already has a scroll box with its button inside, and must be recognised as
    // done.
    auto* own = new TScrollBox(t.Pages[2]);
    t.Buttons[2]->setParent(own);

    AddScrollBoxes(&t.Form);
    AddScrollBoxes(&t.Form);  // pages with a scroll box are left alone
    AddScrollBoxes(nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QList<QWidget*> children = ChildControls(t.Pages[i]);
        ASSERT_EQ(children.size(), 1);
        auto* box = qobject_cast<TScrollBox*>(children.first());
        ASSERT_NE(box, nullptr);
        // The box made by the test on the third page keeps alNone, which shows that it was neither
        // replaced nor changed. The added ones fill their pages.
        EXPECT_EQ(ControlAlign(box), i == 2 ? alNone : alClient);
        EXPECT_EQ(t.Buttons[i]->parentWidget(), box);
    }
    EXPECT_EQ(far->parentWidget(), t.Buttons[0]->parentWidget());
    EXPECT_EQ(far->geometry(), QRect(10, 600, 100, 22)) << "moved, not placed";
    // The stacking is kept: the filler made last but put below stays below the others.
    QList<QWidget*> stack;
    // Qt keeps the child widgets in stacking order, the lowest first, and lower() moves a widget
    // to the front of the list. The filter leaves out the box's own parts, such as its scroll
    // bars.
    for (QObject* child : far->parentWidget()->children())
        if (child == t.Buttons[0] || child == far || child == hidden || child == filler)
            stack << static_cast<QWidget*>(child);
    EXPECT_EQ(stack, QList<QWidget*>({filler, t.Buttons[0], far, hidden}));
    EXPECT_TRUE(hidden->isHidden()) << "a hidden control stays hidden";

    // Sizes and scroll bars are checked only from here on, since a scroll bar cannot be visible
    // before its window is.
    t.Form.ShowNow();
    t.Tabs->SetTabIndex(0);
    auto* box = static_cast<TScrollBox*>(t.Buttons[0]->parentWidget());
    EXPECT_EQ(box->geometry(), t.Pages[0]->rect()) << "fills its page";
    ASSERT_TRUE(box->VertScrollBar()->isVisible()) << "the field below the page scrolls";
    EXPECT_FALSE(box->HorzScrollBar()->isVisible());
    // The aligned filler takes the visible area beside the scroll bar, and not the full height
    // down to the far field.
    EXPECT_EQ(filler->geometry(), QRect(0, 0, box->width() - box->VertScrollBar()->width(), box->height()));
    // Scrolling by 100 moves the placed controls up by as much: the field from 600 to 500, the
    // button from 10 to -90.
    box->VertScrollBar()->setValue(100);
    EXPECT_EQ(far->y(), 500);
    EXPECT_EQ(t.Buttons[0]->y(), -90);
    EXPECT_EQ(filler->y(), 0) << "an aligned control does not scroll";
    SaveScreenshot(t.Form, QStringLiteral("scroll_box_tab_page"));
}

TEST_F(ListHelpersTest, WindowCreationAddsTheScrollBoxes) {
    QList<TdobImageTab*> pages;
    // Only registers how to build the window. The pages are collected when the function runs, so
    // the list is still empty before xf2_CreateForm and must hold two entries after it.
    xf2_RegisterForm(3, [&] {
        auto* form = new TTestXForm(QStringLiteral("TabsForm"));
        auto* tabs = new TdobImageTabControl(form->Content);
        tabs->setGeometry(0, 0, 480, 220);
        for (int i = 0; i < 2; ++i) {
            auto* page = new TdobImageTab(QStringLiteral("Page%1").arg(i));
            page->SetTabControl(tabs);
            pages << page;
        }
        return form;
    });
    xf2_CreateForm(3);
    ASSERT_EQ(pages.size(), 2);
    for (TdobImageTab* page : pages) {
        // The test never calls AddScrollBoxes itself; the boxes have to be there because the
        // window was made through the registry.
        const QList<QWidget*> children = ChildControls(page);
        ASSERT_EQ(children.size(), 1);
        auto* box = qobject_cast<TScrollBox*>(children.first());
        ASSERT_NE(box, nullptr);
        QWidget* background = box->findChild<QWidget*>(QStringLiteral("FixDobTabControlPanel"));
        ASSERT_NE(background, nullptr) << "the page's background panel moved in too";
        EXPECT_EQ(background->parentWidget(), box);
    }
    // The registered function refers to the local page list, so it must not stay registered after
    // this test.
    xf2_UnregisterForms();
}

TEST_F(ListHelpersTest, PrintAfterThePrinterSetUp) {
    F.Core.Open();
    TTestXForm form(QStringLiteral("WizardForm"));
    TAdvOutlookList* list = NewList(form.Content);
    list->Columns().Add()->SetCaption(QStringLiteral("Size"));
    TResultListIterator rows(list);
    rows.AddItem(QStringLiteral("Files"), QStringLiteral("a.log"), QStringList{QStringLiteral("2 KB")},
                 nullptr);
    const QString pdf = F.Core.Machine.OutsidePath(QStringLiteral("list.pdf"));

    // Answers to the dialog are queued before the call that asks for them. False stands for a
    // cancelled set-up: the dialog is asked for, but no file may appear.
    F.Dialogs.QueuePrinter(false);
    OutlookListPrint(list, QStringLiteral("Found items"), QStringLiteral("DD.MM.YYYY"));
    ASSERT_EQ(F.Dialogs.Asked.size(), 1u);
    EXPECT_EQ(F.Dialogs.Asked[0].Kind, QStringLiteral("print"));
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "cancelled: nothing printed";

    // Accepted this time, with the PDF file as the target, so the printing can be checked by the
    // file's size. Asked keeps growing, hence 2 from here on.
    F.Dialogs.QueuePrinter(true, pdf);
    OutlookListPrint(list, QStringLiteral("Found items"), QStringLiteral("DD.MM.YYYY"));
    EXPECT_EQ(F.Dialogs.Asked.size(), 2u);
    EXPECT_GT(QFileInfo(pdf).size(), 0) << "printed";

    OutlookListPrint(nullptr, QStringLiteral("Found items"), QString());
    EXPECT_EQ(F.Dialogs.Asked.size(), 2u) << "no list, no set-up";
}

TEST_F(ListHelpersTest, UnselectGroupUnticksGroupsOfThatCaption) {
    TTestXForm form(QStringLiteral("WizardForm"));
    TAdvOutlookList* list = NewList(form.Content);
    TResultListIterator rows(list);
    QList<POGLItem> drivers, tools, audio;
    for (int i = 0; i < 2; ++i) {
        drivers << rows.AddItem(QStringLiteral("Drivers"), QStringLiteral("d%1").arg(i), QStringList(),
                                nullptr);
        tools << rows.AddItem(QStringLiteral("Tools"), QStringLiteral("t%1").arg(i), QStringList(), nullptr);
        // The audio rows go in under "DRIVERS" and "Audio", written in capitals, to see whether
        // both the letter case and the extra caption are coped with.
        audio << rows.AddItemEx(QStringLiteral("DRIVERS"), QStringLiteral("Audio"), nullptr, QStringList(),
                                QStringLiteral("a%1").arg(i));
    }
    for (const POGLItem& row : drivers + tools + audio) list->CheckItem(row, true);
    ASSERT_EQ(list->GetCheckedCount(), 6);
    // A third spelling, in small letters, has to clear both the drivers and the audio rows: of 6
    // ticks 4 go and the 2 tools stay.
    OutlookListUnselectGroup(list, QStringLiteral("drivers"));
    for (const POGLItem& row : drivers + audio) EXPECT_EQ(row->iCheckState, 0);
    for (const POGLItem& row : tools) EXPECT_EQ(row->iCheckState, 1);
    EXPECT_EQ(list->GetCheckedCount(), 2);
    OutlookListUnselectGroup(list, QStringLiteral("t0")) /* an item row's text */;
    EXPECT_EQ(list->GetCheckedCount(), 2);
    // Without a list the call has to return quietly.
    OutlookListUnselectGroup(nullptr, QStringLiteral("Tools"));
}

// A window whose progress panel records its showings.
class TProgressForm : public TTestXForm {
public:
    QWidget* Panel;
    QProgressBar* Bar;
    int Shown = 0;
    TAdvOutlookList* List;

    TProgressForm() : TTestXForm(QStringLiteral("WizardForm")) {
        List = NewList(Content);
        // Placed on the window itself, like the working panels in the busy-list test, while the
        // list is on Content.
        Panel = new THalvixPanel(this);
        Panel->setObjectName(QStringLiteral("WorkingAbortPanel1"));
        Panel->setGeometry(100, 100, 300, 40);
        Panel->hide();
        Bar = new QProgressBar(Panel);
        Bar->setObjectName(QStringLiteral("ProgressBar1"));
        // A known starting value: a bar still at 100 afterwards was not set up by the helper.
        Bar->setMaximum(100);
        // Installed last, after the panel was hidden, so that only showings caused by the tested
        // code are counted.
        Panel->installEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == Panel && Event->type() == QEvent::Show) ++Shown;
        // The event is only counted and then passed on, so the panel shows as it would without the
        // filter.
        return TTestXForm::eventFilter(Watched, Event);
    }
};

TEST_F(ListHelpersTest, SelectShowsTheProgressPanelAboveFiftyItems) {
    struct TRow {
        const char* Label;
        int Items;
        bool ShowProgress;
        bool Shown;
    };
    // The limit lies between the first two rows: 50 items still go without the panel and 51 bring
    // it up. The third row shows that the caller can switch it off for a long list too.
    const TRow rows[] = {
        {"50 items", 50, true, false},
        {"51 items", 51, true, true},
        {"51 items without progress", 51, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TProgressForm form;
        Fill(*form.List, row.Items);
        ShowActive(form);
        OutlookListSelect(form.List, sAll, row.ShowProgress);
        EXPECT_EQ(form.List->GetCheckedCount(), row.Items);
        EXPECT_EQ(form.Shown > 0, row.Shown);
        // The bar counts items, so its maximum becomes 51 when the panel is used and stays at 100
        // when it is not.
        EXPECT_EQ(form.Bar->maximum(), row.Shown ? row.Items : 100);
        if (row.Shown) {
            EXPECT_EQ(form.Bar->value(), row.Items) << "filled before it is hidden";
        }
        // The panel is hidden again in every case, so a showing can be proved only by the counter
        // and not by its state afterwards.
        EXPECT_TRUE(form.Panel->isHidden());
        EXPECT_FALSE(form.List->InListOperation());
    }
}

TEST_F(ListHelpersTest, SelectTicksUnticksInvertsAndTicksTheHighlighted) {
    struct TRow {
        const char* Label;
        TListSelection Select;
        QList<int> Ticked;  // rows ticked afterwards, of 0 ticked and 1, 2 selected before
    };
    // Row 0 is ticked and rows 1 and 2 are selected before each call. The inverse drops 0 and
    // ticks the other three, while the highlighted choice adds 1 and 2 and keeps the tick on 0.
    const TRow rows[] = {
        {"all", sAll, {0, 1, 2, 3}},
        {"none", sNone, {}},
        {"inverse", sInverse, {1, 2, 3}},
        {"highlighted", sHighlighted, {0, 1, 2}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TProgressForm form;
        const QList<POGLItem> items = Fill(*form.List, 4, 1);
        form.List->SelectItem(items[1]);
        form.List->SelectItem(items[2]);
        ShowActive(form);
        // The pause is read from the test clock, so the difference is taken around the call alone.
        const qint64 before = TestClock().Elapsed();
        OutlookListSelect(form.List, row.Select, true);
        QList<int> ticked;
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->iCheckState == 1) ticked << i;
        EXPECT_EQ(ticked, row.Ticked);
        // Only choosing none clears the selection as well; the other three leave rows selected.
        EXPECT_EQ(form.List->GetSelectedCount() == 0, row.Select == sNone);
        EXPECT_EQ(form.Shown, 0);
        EXPECT_GE(TestClock().Elapsed() - before, 200) << "the pause after focusing the list";
        EXPECT_TRUE(HasFocus(form.List));
    }
}

TEST_F(ListHelpersTest, SelectLeavesAnOperationItDidNotOpen) {
    TProgressForm form;
    Fill(*form.List, 3);
    // The operation belongs to the caller here. If the helper closed it, the caller's own end
    // below would no longer match its start.
    form.List->ListOperationStart();
    OutlookListSelect(form.List, sAll, false);
    EXPECT_TRUE(form.List->InListOperation());
    form.List->ListOperationEnd();
    // Ticks set while the operation was open must still count once it has ended.
    EXPECT_EQ(form.List->GetCheckedCount(), 3);
    OutlookListSelect(nullptr, sAll, true);
}

TEST_F(ListHelpersTest, TheSelectionKeysTickTheWindowsList) {
    TProgressForm form;
    Fill(*form.List, 60);
    ShowActive(form);
    struct TRow {
        const char* Label;
        Qt::Key Key;
        int Ticked;
    };
    const TRow rows[] = {{"Ctrl+A", Qt::Key_A, 60}, {"Ctrl+N", Qt::Key_N, 0}, {"Ctrl+I", Qt::Key_I, 60}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        form.Shown = 0;
        // The key goes to the edit field, so the window has to act on it wherever the focus is.
        // Starting there each time also proves that the focus moved to the list.
        form.Edit->setFocus();
        QTest::keyClick(form.Edit, row.Key, Qt::ControlModifier);
        EXPECT_EQ(form.List->GetCheckedCount(), row.Ticked);
        EXPECT_GT(form.Shown, 0) << "with the progress panel, above 50 items";
        EXPECT_TRUE(HasFocus(form.List));
    }
}

TEST_F(ListHelpersTest, FocusOpensThePageEvenWhenItIsRefused) {
    struct TRow {
        const char* Label;
        int Page;
        bool Disabled, Hidden, CheckBox;
        bool Focused;
    };
    // Focused is whether the target may take the focus. The page has to open in all four rows,
    // also for a disabled or hidden target and for the check box, which is refused although it is
    // enabled and visible.
    const TRow rows[] = {
        {"enabled on the third page", 2, false, false, false, true},
        {"disabled on the third page", 2, true, false, false, false},
        {"hidden on the second page", 1, false, true, false, false},
        {"a check box", 2, false, false, true, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TTabsForm t;
        QWidget* target = t.Buttons[row.Page];
        if (row.CheckBox) {
            target = new QCheckBox(QStringLiteral("Option"), t.Pages[row.Page]);
            target->setGeometry(10, 40, 100, 20);
        }
        target->setDisabled(row.Disabled);
        target->setHidden(row.Hidden);
        ShowActive(t.Form);
        // Each row starts on the first page with the focus in the edit field, so both the page
        // change and the new focus can come only from the call.
        t.Tabs->SetTabIndex(0);
        t.Form.Edit->setFocus();
        SetFocusEx(target);
        EXPECT_EQ(t.Tabs->TabIndex(), row.Page);
        EXPECT_EQ(HasFocus(target), row.Focused);
    }
    // A missing control has to be ignored.
    SetFocusEx(nullptr);
}

TEST_F(ListHelpersTest, FocusNeedsAnActiveWindow) {
    TTabsForm t;
    QWidget other;
    other.show();
    // Both windows are shown and then hidden, to leave the program without an active one. Where
    // the platform still reports one, the condition cannot be set up and the test is skipped.
    t.Form.ShowNow();
    t.Form.hide();
    other.hide();
    if (QApplication::activeWindow() || QApplication::focusWidget())
        GTEST_SKIP() << "a window is still active";
    SetFocusEx(t.Buttons[2]);
    // The button is on the third page, so an index still at 0 means the call stopped before
    // opening the page.
    EXPECT_EQ(t.Tabs->TabIndex(), 0) << "nothing done";
}

}  // namespace
