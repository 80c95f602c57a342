/*
 * Finds, measures and sizes the parts that the program's windows have in common. Sizes that depend
 * on the monitor go through Screens(), so a list set by a test replaces Qt's screens for each of
 * them. A window's border style and number are kept as dynamic properties on the widget itself,
 * and the minimum size is worked out from both. The other functions walk a window's child widgets,
 * picking them by class, object name or parent, so renaming or reparenting a control changes what
 * they do.
 */
#include "core/window_layout.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cmath>

#include "components/adv_outlook_list.h"
#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tabs.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "platform/message_box.h"

namespace {

// An unset value means Qt's screens; a set but empty list means no monitor at all, which leads to
// the 800 x 600 and 96 pixels per inch fallbacks.
std::optional<QList<TScreenInfo>> GTestScreens;

bool IsFormWidget(const QWidget* Widget) {
    return Widget && Widget->isWindow();
}

// The tab page Widget is, when it is its control's active page.
bool IsActiveTabPage(QWidget* Widget) {
    auto* page = dynamic_cast<TdobImageTab*>(Widget);
    return page && page->Active();
}

}  // namespace

QList<TScreenInfo> Screens() {
    if (GTestScreens) return *GTestScreens;
    QList<TScreenInfo> screens;
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen must come first, because ScreenGeometry and ScreenPixelsPerInch read the
    // first entry. The loop below skips it so that it is not listed twice.
    if (primary)
        screens.append({primary->geometry(), int(std::lround(primary->logicalDotsPerInch())),
                        primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.append({screen->geometry(), int(std::lround(screen->logicalDotsPerInch())),
                            screen->availableGeometry()});
    return screens;
}

QRect WorkAreaAt(const QPoint& Point) {
    // Where monitors overlap, the earlier entry wins. The work area is cut to its monitor, so a
    // part reaching beyond it is not returned.
    for (const TScreenInfo& screen : Screens())
        if (screen.Geometry.contains(Point))
            return screen.WorkArea.isEmpty() ? screen.Geometry : screen.WorkArea & screen.Geometry;
    return {};
}

void SetScreensForTests(std::optional<QList<TScreenInfo>> Value) {
    GTestScreens = std::move(Value);
}

QRect ScreenGeometry() {
    const QList<TScreenInfo> screens = Screens();
    return screens.isEmpty() ? QRect(0, 0, 800, 600) : screens.first().Geometry;
}

int ScreenPixelsPerInch() {
    const QList<TScreenInfo> screens = Screens();
    return screens.isEmpty() ? 96 : screens.first().PixelsPerInch;
}

QWidget* TAdvOutlookListColumns::Control() const {
    return FList;
}

// The adapter does not own the list and uses it without a null test, so the list must be valid and
// outlive it.
int TAdvOutlookListColumns::ColumnCount() const {
    return FList->Columns().Count();
}

int TAdvOutlookListColumns::ColumnWidth(int Index) const {
    if (Index < 0 || Index >= FList->Columns().Count()) return 0;
    return FList->Columns().Items(Index)->Width();
}

void TAdvOutlookListColumns::SetColumnWidth(int Index, int Width) {
    if (Index < 0 || Index >= FList->Columns().Count()) return;
    FList->Columns().Items(Index)->SetWidth(Width);
}

int TAdvOutlookListColumns::HeaderHeight() const {
    return FList->HeaderHeight();
}

TAdvOutlookList* xf2_GetResultList(QWidget* Form) {
    const QList<TAdvOutlookList*> lists = ResultListsOf(Form);
    if (lists.isEmpty()) return nullptr;
    if (lists.size() == 1) return lists.first();
    // j counts the lists at the start whose parent or grandparent is hidden; it moves on only
    // while it equals i, at most once per list. It decides when no list is picked inside the loop:
    // if only the first of three is in a hidden place, j ends as 1 and the second is returned. If
    // all are hidden, j is 3 and the first is returned.
    int j = 0;
    for (int i = 0; i < lists.size(); ++i) {
        QWidget* parent = lists[i]->parentWidget();
        if (!parent) continue;
        QWidget* grand = parent->parentWidget();
        // A list on the window itself, or one level below it, wins at once, whichever tab page is
        // active.
        if (IsFormWidget(parent) || IsFormWidget(grand)) return lists[i];
        if (parent->isHidden() && i == j) ++j;
        if (grand && grand->isHidden() && i == j) ++j;
        // The grandparent counts only when the parent is no tab page, so a list on an inactive
        // page is not taken just because that page sits in an active one.
        if (IsActiveTabPage(parent) || (!dynamic_cast<TdobImageTab*>(parent) && IsActiveTabPage(grand)))
            return lists[i];
    }
    return j < lists.size() ? lists[j] : lists.first();
}

QPushButton* xf2_GetStartButton(QWidget* Form) {
    if (!Form) return nullptr;
    static const char* const kNames[] = {"StartBtn", "BtnStart", "OKBtn", "SimulateBtn", "CompactBtn"};
    QPushButton* found = nullptr;
    int count = 0;
    for (QPushButton* button : Form->findChildren<QPushButton*>()) {
        // Qt reports a button as not visible while its window is not shown, so before that the
        // result is null.
        if (!button->isVisible() || !button->isEnabled()) continue;
        for (const char* name : kNames)
            if (button->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                found = button;
                ++count;
                break;
            }
    }
    if (count > 1) {
        if (Env.DebugMode)
            MessageBoxW(0, QStringLiteral("Internal Error - xf2-gsb : ") + Form->objectName(),
                        ApplicationTitle(), MB_OK);
        return nullptr;
    }
    return found;
}

int BottomButtonWidth(int CaptionWidth) {
    // A caption 100 wide gives 130 + 10 = 140; one 50 wide gives 75 and is raised to 105.
    return std::max(105, int(std::lround(CaptionWidth * 1.3)) + 10);
}

void xf2_SetButtons(QWidget* Form) {
    if (!Form) return;
    QList<QPushButton*> buttons;
    for (QPushButton* button : Form->findChildren<QPushButton*>()) {
        QWidget* parent = button->parentWidget();
        if (!parent || parent->objectName().compare(QLatin1String("ButtonPanel2"), Qt::CaseInsensitive) != 0)
            continue;
        buttons.append(button);
        button->setFocusPolicy(Qt::NoFocus);
        const QString caption = button->text();
        // Arrow and "..." buttons keep their height, as do buttons outside 29 to 50 and screens
        // above 96 pixels per inch.
        if (caption != QLatin1String("...") && caption != QLatin1String("<<") &&
            caption != QLatin1String(">>") && button->height() >= 29 && button->height() <= 50 &&
            ScreenPixelsPerInch() <= 96)
            button->resize(button->width(), 32);
    }
    // Widths are measured in the window's font, not the button's, so the window needs its final
    // font before this runs. Only buttons in a TGUIPanelHList are widened.
    const QFontMetrics metrics(Form->font());
    for (QPushButton* button : buttons) {
        auto* row = qobject_cast<TGUIPanelHList*>(button->parentWidget());
        if (!row) continue;
        button->resize(BottomButtonWidth(metrics.horizontalAdvance(button->text())), button->height());
        if (auto* panel = qobject_cast<THalvixPanel*>(row->parentWidget())) {
            panel->SetColors(0, panel->Color());
            panel->SetColors(1, panel->Color());
            panel->resize(panel->width(), button->height() + 10);
            if (panel->objectName().compare(QLatin1String("ButtonPanel"), Qt::CaseInsensitive) == 0)
                SetControlAlign(row, alRight);
        }
        row->Set_AutoSizeW(true);
        row->AlignControls();
    }
}

TFormBorderStyle FormBorderStyle(const QWidget* Form) {
    // An invalid value means never set. Testing for that, not for 0, keeps a stored bsNone from
    // reading as sizeable.
    const QVariant value = Form ? Form->property("vexloBorderStyle") : QVariant();
    return value.isValid() ? value.toInt() : bsSizeable;
}

void SetFormBorderStyle(QWidget* Form, TFormBorderStyle Style) {
    Form->setProperty("vexloBorderStyle", int(Style));
}

int FormNumber(const QWidget* Form) {
    const QVariant value = Form ? Form->property("vexloFormNumber") : QVariant();
    return value.isValid() ? value.toInt() : -1;
}

void SetFormNumber(QWidget* Form, int Number) {
    Form->setProperty("vexloFormNumber", Number);
}

void xf2_SetFormConstraintsEx(QWidget* Form, int& MinWidth, int& MinHeight) {
    // The zeros are set before the early return, so a null window or number 92 leaves both at 0
    // and xf2_SetFormConstraints then touches nothing.
    MinWidth = 0;
    MinHeight = 0;
    if (!Form || FormNumber(Form) == 92) return;
    const TFormBorderStyle style = FormBorderStyle(Form);
    if (style == bsSizeToolWin) {
        MinWidth = 400;
        MinHeight = 350;
    } else if (style != bsNone && style != bsDialog && style != bsToolWindow) {
        MinWidth = 450;
        MinHeight = 350;
    }
    const QRect screen = ScreenGeometry();
    // A sizeable window starts at 450 x 350: a 1366 wide screen makes that 540 x 420, a 1920 wide
    // one 675 x 525. Widths outside the ranges keep factor 1.0, and bsNone stays 0.
    if (style != bsDialog && style != bsToolWindow) {
        const int w = screen.width();
        const double factor = w >= 1000 && w <= 1400   ? 1.2
                              : w >= 1401 && w <= 1600 ? 1.3
                              : w >= 1601 && w <= 1900 ? 1.4
                              : w >= 1901 && w <= 5900 ? 1.5
                                                       : 1.0;
        MinWidth = int(std::lround(MinWidth * factor));
        MinHeight = int(std::lround(MinHeight * factor));
    }
    // A minimum larger than the screen would make a window that cannot fit on it.
    MinHeight = std::min(MinHeight, screen.height());
    MinWidth = std::min(MinWidth, screen.width());
}

void xf2_SetFormConstraints(QWidget* Form) {
    int width = 0, height = 0;
    xf2_SetFormConstraintsEx(Form, width, height);
    if (width != 0 && height != 0) Form->setMinimumSize(width, height);
}

void xf2_ConfigHXGroupBoxes(QWidget* Form) {
    if (!Form) return;
    for (QWidget* control : Form->findChildren<QWidget*>()) {
        // Only direct children of a group box are found; a check box on a panel inside the box is
        // left alone.
        auto* box = qobject_cast<THXGroupBox*>(control->parentWidget());
        if (box && (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)))
            box->AddAutoWidthControl(control);
    }
}

void xf2_FixDobTabControlBug(QWidget* Form) {
    if (!Form) return;
    for (QWidget* widget : Form->findChildren<QWidget*>()) {
        auto* page = dynamic_cast<TdobImageTab*>(widget);
        if (!page) continue;
        bool client = false;
        // The panel added below is itself client-aligned, so a second call finds it and adds no
        // other.
        for (QWidget* child : ChildControls(page))
            if (ControlAlign(child) == alClient) client = true;
        if (client) continue;
        auto* panel = new THalvixPanel(page);
        panel->setObjectName(QStringLiteral("FixDobTabControlPanel"));
        SetControlAlign(panel, alClient);
        panel->SetParentColor(true);
        panel->SetColors(0, panel->Color());
        panel->SetColors(1, panel->Color());
        panel->SetCaption(Env.DevelopMode ? QStringLiteral("[FixDobTabControlPanel]") : QString());
        panel->setGeometry(page->rect());
        // Sent to the back so that it does not cover the controls already on the page.
        panel->lower();
        panel->show();
    }
}

void xf2_InitDualGUI(QWidget*) {}

int LabelHeight(QLabel* Label, int Width) {
    const int height = Label->wordWrap() ? Label->heightForWidth(Width) : -1;
    return height > 0 ? height : Label->sizeHint().height();
}

int Stack(const QList<QWidget*>& Children, int Left, int Top, int Width, int Gap) {
    int y = Top;
    for (QWidget* child : Children) {
        // isHidden looks at the child's own state, not its parents', so stacking also works before
        // the window is shown.
        if (child->isHidden()) continue;
        auto* label = qobject_cast<QLabel*>(child);
        const int height = label ? LabelHeight(label, Width) : child->sizeHint().height();
        child->setGeometry(Left, y, Width, height);
        y += height + Gap;
    }
    // Takes off the gap after the last child: two 20 high children from Top 10 with Gap 4 sit at
    // 10 and 34 and give 54. Without visible children the result is Top - Gap.
    return y - Gap;
}
