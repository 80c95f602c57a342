/*
 * Gives a window and its controls their fonts, colours and behaviour from the settings and the
 * translation. xf2_SetFormOptions drives it: it sets the fonts first, then background and opacity,
 * and then runs ControlOptions on what FormControls returns. That order matters, because
 * ControlOptions copies the window's font into many controls. The fonts come from xf2_GetFont,
 * which chooses between translation, built-in values and saved settings. Tools.Settings and the
 * translation L are shared state, and a lookup can also write to the settings.
 */
#include "core/window_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>
#include <cmath>

#include "components/adv_outlook_list.h"
#include "components/colors.h"
#include "components/control_props.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tab_control.h"
#include "components/image_tab_scroll.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "core/xform.h"
#include "foundation/smart_updater.h"

namespace {

const QString kInterface = QStringLiteral("Interface");

// Name and Size are member pointers, so the table does not hold the texts themselves: they are
// read from the translation L when a font is asked for.
struct TRoleFont {
    const char* Role;
    QString TTranslation::*Name;
    QString TTranslation::*Size;
    const char* BuiltInName;
    int DefaultSize;
    qint32 Color;
    qint32 Style;
};

const TRoleFont kRoles[] = {
    {"MainFont", &TTranslation::MainFont_Name, &TTranslation::MainFont_Size, "Tahoma", 8,
     TSettingsFont::clWindowText, 0},
    {"GroupCaptions", &TTranslation::GroupCaptionFont_Name, &TTranslation::GroupCaptionFont_Size, "Verdana",
     12, 0xBE7824, 0},
    {"TabControls", &TTranslation::TabControlFont_Name, &TTranslation::TabControlFont_Size, "MS Sans Serif",
     8, TSettingsFont::clWindowText, 0},
    {"ListCaptions", &TTranslation::ListCaptionFont_Name, &TTranslation::ListCaptionFont_Size,
     "MS Sans Serif", 8, 0xB96837, 1},
};

bool StartsWith(const QWidget* W, const char* Prefix) {
    return W->objectName().startsWith(QLatin1String(Prefix), Qt::CaseInsensitive);
}

bool Contains(const QWidget* W, const char* Part) {
    return W->objectName().contains(QLatin1String(Part), Qt::CaseInsensitive);
}

// Underlined text, bold or not, looks like a link and keeps its look.
bool LinkStyled(const QFont& Font) {
    return Font.underline() && !Font.italic() && !Font.strikeOut();
}

// A link takes only the family. For other text the style is a sum of 1 bold, 2 italic, 4 underline
// and 8 strike-out, so 5 is bold and underlined. The size is raised to at least 1 because Qt
// refuses point sizes of 0 or less.
QFont TakenFont(const QFont& Current, const TSettingsFont& Font) {
    QFont font = Current;
    font.setFamily(Font.Name);
    if (LinkStyled(Current)) return font;
    font.setPointSize(std::max(1, int(Font.Size)));
    font.setBold(Font.Style & 1);
    font.setItalic(Font.Style & 2);
    font.setUnderline(Font.Style & 4);
    font.setStrikeOut(Font.Style & 8);
    return font;
}

// The text colour of a control that can be used; a disabled one keeps the
// style's greyed text, so that it looks as unusable as it is.
void SetTextColor(QWidget* W, const QColor& Color) {
    QPalette palette = W->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, Color);
    W->setPalette(palette);
}

void SetBackground(QWidget* W, const QColor& Color) {
    QPalette palette = W->palette();
    // Both roles are set because plain widgets paint with Window and text fields with Base.
    palette.setColor(QPalette::Window, Color);
    palette.setColor(QPalette::Base, Color);
    W->setPalette(palette);
    W->setAutoFillBackground(true);
}

// A font set on the control itself, no longer the parent's.
void OwnFont(QWidget* W, QFont Font) {
    // With each property marked as set, a later font change on the parent no longer reaches this
    // control.
    Font.setResolveMask(QFont::AllPropertiesResolved);
    W->setFont(Font);
}

void TakeFont(QWidget* W, const TSettingsFont& Font, bool WithColor) {
    // Read before the font changes: the new font may itself be underlined, and the control would
    // then pass for a link and miss its colour.
    const bool link = LinkStyled(W->font());
    OwnFont(W, TakenFont(W->font(), Font));
    if (WithColor && !link) SetTextColor(W, ColorToQColor(TColor(Font.Color), &W->palette()));
}

void TakeFont(TFont& Target, const TSettingsFont& Font) {
    Target.SetFont(TakenFont(Target.Font(), Font));
}

// The form's font with the control's own size, style and colour.
void FormFontOwnLook(QWidget* W, const QFont& FormFont) {
    QFont font = FormFont;
    const QFont own = W->font();
    font.setPointSizeF(own.pointSizeF());
    font.setBold(own.bold());
    font.setItalic(own.italic());
    font.setUnderline(own.underline());
    font.setStrikeOut(own.strikeOut());
    OwnFont(W, font);
}

// Null gives false, so ControlOptions can pass a parent without testing it.
bool IsProgressPanel(const QWidget* W) {
    return W && (StartsWith(W, "WorkingPanel") || StartsWith(W, "WorkingAbortPanel") ||
                 StartsWith(W, "WorkingProgressPanel"));
}

void CenterHorizontally(QWidget* W, const QWidget* Panel) {
    W->move((Panel->width() - W->width()) / 2, W->y());
}

// The working label beside its animation, or centred without one.
void PlaceWorkingLabel(QWidget* Label, QWidget* Panel, QWidget* Form) {
    QWidget* picture = nullptr;
    // Tries "imgAjaxLoader", then "imgAjaxLoader1" to "imgAjaxLoader10", and takes the first one
    // that sits directly on this panel. A picture of another panel does not count.
    for (int i = 0; i <= 10 && !picture; ++i) {
        const QString name =
            i == 0 ? QStringLiteral("imgAjaxLoader") : QStringLiteral("imgAjaxLoader%1").arg(i);
        QWidget* candidate = Form->findChild<QWidget*>(name);
        if (candidate && candidate->parentWidget() == Panel) picture = candidate;
    }
    if (!picture) {
        CenterHorizontally(Label, Panel);
        return;
    }
    picture->move(7, 10);
    // A 32 wide picture puts the label at 7 + 32 + 8 = 47; in a 300 wide panel it is then 300 - 47
    // - 8 = 245 wide, which leaves 8 free on the right.
    const int left = picture->x() + picture->width() + 8;
    Label->setGeometry(left, 8, Panel->width() - left - 8, Label->height());
}

void ResultListOptions(TAdvOutlookList* List) {
    // Used without a null test: xf2_SetFormOptions, the way in to these helpers, returns early
    // when there are no settings.
    TSettingsManager& settings = *Tools.Settings;
    const QString selection = QStringLiteral("Selection");
    List->SetFullRowSelect(settings.GetData(kInterface, selection, QStringLiteral("FullRowSelect"), false));
    List->SetFullRowUnselect(
        settings.GetData(kInterface, selection, QStringLiteral("FullRowUnselect"), false));
    List->List()->SetHighlightSelected(
        settings.GetData(kInterface, QStringLiteral("Settings"), QStringLiteral("HighlightSelected"), false));
    TProgressAppearance& progress = List->ProgressAppearance();
    progress.SetShowPercentage(true);
    progress.SetCompleteFontColor(clBlack);
    progress.SetUnCompleteFontColor(clBlack);
    List->SortSettings().Enabled = true;
    List->SortSettings().SetGlyphUp(nullptr);
    List->SortSettings().SetGlyphDown(nullptr);
}

void PanelOptions(THalvixPanel* Panel) {
    Panel->SetParentColor(false);
    SetTextColor(Panel, Qt::black);
    // Warning panels are finished inside this branch. The return keeps the white background and
    // the progress look below from overwriting their colour.
    if (auto* warning = qobject_cast<THXWarningPanel*>(Panel)) {
        SetControlAlign(warning, alLeft);
        warning->Set_AutoSize(true);
        warning->SetFadeOut(true);
        warning->SetFadeTime(500);
        if (warning->OnHide) {
            warning->setToolTip(QString());
            warning->unsetCursor();
        }
        warning->SetColor(qobject_cast<THXInfoPanel*>(Panel) ? 0xF0FBFF : 0xC1FFFF);
        return;
    }
    Panel->SetColor(clWhite);
    if (IsProgressPanel(Panel)) {
        Panel->setEnabled(true);
        Panel->raise();
        Panel->SetColors(0, 0xF0C9A6);
        Panel->SetColors(1, 0xF0C9A6);
    }
}

void MemoOptions(QPlainTextEdit* Memo, QWidget* Form) {
    // "memCurFile" and the memos of window number 92 keep the wrapping and scroll bars they were
    // made with.
    if (Memo->objectName().compare(QLatin1String("memCurFile"), Qt::CaseInsensitive) != 0 &&
        FormNumber(Form) != 92) {
        Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    Memo->setFont(Form->font());
    SetBackground(Memo, Qt::white);
    SetTextColor(Memo, Qt::black);
    // Must follow the block above, whose horizontal scroll bar it switches off again. It also
    // applies in window number 92.
    if (Contains(Memo, "ignore") || Contains(Memo, "searchw")) {
        Memo->setReadOnly(false);
        Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
}

// The tests are not exclusive: a control passes through each branch its class or name matches, and
// a later one overrides an earlier one. Moving a branch can therefore change the result.
void ControlOptions(QWidget* W, QWidget* Form) {
    const QFont formFont = Form->font();
    auto* xform = qobject_cast<TXForm*>(Form);
    if (auto* bar = qobject_cast<QStatusBar*>(W); bar && (!xform || bar != xform->StatusBar())) {
        bar->setSizeGripEnabled(false);
        // Gives 2 + 19 = 21 at 96 pixels per inch and 4 + 19 = 23 at 192.
        if (xf2_IsCreated(153)) bar->setFixedHeight(int(std::lround(ScreenPixelsPerInch() / 96.0 * 2)) + 19);
        SetBackground(bar, Qt::white);
        bar->setFont(formFont);
    }
    // Leaves tab controls with the font that xf2_SetFormFontEx gave them; none of the steps below
    // apply to them.
    if (dynamic_cast<TdobImageTabControl*>(W)) return;
    if (qobject_cast<QPushButton*>(W) || qobject_cast<QGroupBox*>(W) || qobject_cast<THXGroupBox*>(W))
        W->setFont(formFont);
    if (auto* label = qobject_cast<QLabel*>(W)) {
        // The label lets its panel's background show through and is raised so that overlapping
        // siblings do not cover it.
        label->setAutoFillBackground(false);
        const bool link = LinkStyled(label->font());
        FormFontOwnLook(label, formFont);
        label->raise();
        if (!link) SetTextColor(label, Qt::black);
    }
    if (auto* list = qobject_cast<TAdvOutlookList*>(W)) ResultListOptions(list);
    if (auto* view = qobject_cast<QTreeView*>(W)) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFont(formFont);
        // Grid lines and flat scroll bars have no counterpart in a tree view; the settings are still read.
        Tools.Settings->GetData(kInterface, QStringLiteral("Settings"), QStringLiteral("FlatSBars"), false);
        Tools.Settings->GetData(kInterface, QStringLiteral("Settings"), QStringLiteral("GridLines"), true);
    }
    if (auto* combo = qobject_cast<QComboBox*>(W)) {
        // An editable combo box completes typed text by default; this turns it off.
        if (combo->isEditable()) combo->setCompleter(nullptr);
        // An unselected list gets its first entry. This emits the index change signals, so
        // connected handlers run here.
        if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
        combo->setFont(formFont);
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(W)) MemoOptions(memo, Form);
    if (auto* edit = qobject_cast<QLineEdit*>(W)) {
        // A field keeps its own text colour, while labels and memos are turned black.
        const QColor text = edit->palette().color(QPalette::Text);
        SetBackground(edit, Qt::white);
        edit->setFont(formFont);
        SetTextColor(edit, text);
        edit->setFocusPolicy(Qt::StrongFocus);
    }
    if (auto* panel = qobject_cast<THalvixPanel*>(W)) PanelOptions(panel);
    // Compares the exact class on purpose: a cast to QFrame would also match derived classes such
    // as QLabel and QPlainTextEdit, which have their own branches.
    if (W->metaObject() == &QFrame::staticMetaObject) {
        W->setFont(formFont);
        SetBackground(W, Qt::white);
        SetTextColor(W, Qt::black);
        if (IsProgressPanel(W)) {
            W->setEnabled(true);
            W->raise();
        }
    }
    if (QWidget* panel = W->parentWidget(); IsProgressPanel(panel)) {
        if (StartsWith(W, "AbortBtn") || StartsWith(W, "ProgressBar")) CenterHorizontally(W, panel);
        if (StartsWith(W, "WorkingInfoLbl")) PlaceWorkingLabel(W, panel, Form);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(W)) {
        radio->setFont(formFont);
        radio->setFocusPolicy(Qt::ClickFocus);
        SetTextColor(radio, Qt::black);
        // The text's width plus 15 for the button itself: text 60 wide gives 75. Needs the same
        // font as was just set.
        radio->resize(QFontMetrics(formFont).horizontalAdvance(radio->text()) + 15, radio->height());
    }
    if (auto* check = qobject_cast<QCheckBox*>(W)) {
        check->setFont(formFont);
        check->setFocusPolicy(Qt::ClickFocus);
        SetTextColor(check, Qt::black);
    }
}

}  // namespace

QList<QWidget*> FormControls(QWidget* Form) {
    QList<QWidget*> controls;
    if (!Form) return controls;
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        // Unnamed widgets and the "qt_" parts that Qt builds into its own controls, such as scroll
        // area viewports, are left out, so a control needs a name to be styled.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        bool inLog = false;
        // Starts at the control itself and climbs to the window, so both a log panel and whatever
        // lies inside it are skipped.
        for (QWidget* p = w; p && p != Form && !inLog; p = p->parentWidget())
            inLog = p->objectName().startsWith(QLatin1String("LogPanel_"), Qt::CaseInsensitive);
        if (!inLog) controls.append(w);
    }
    return controls;
}

TSettingsFont xf2_GetFont(const QString& Role) {
    const TRoleFont* role = nullptr;
    for (const TRoleFont& r : kRoles)
        if (Role.compare(QLatin1String(r.Role), Qt::CaseInsensitive) == 0) role = &r;
    if (!role) return TSettingsFont();
    const QString key = QLatin1String(role->Role);
    // Without settings the flag counts as on, so the built-in fonts are used.
    const bool defaults = !Tools.Settings || Tools.Settings->GetData(kInterface, QStringLiteral("Fonts"),
                                                                     QStringLiteral("Defaults"), true);
    TSettingsFont font;
    bool found = false;
    // The translation's font comes first, unless its name is empty or "Default". Next comes the
    // built-in font, but only while the "Defaults" flag is on. Otherwise the font saved in the
    // settings is used.
    const QString name = (L.*role->Name).trimmed();
    if (!name.isEmpty() && name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) {
        bool ok = false;
        const int size = (L.*role->Size).trimmed().toInt(&ok);
        font.Name = name;
        // A size that is not a whole number falls back to the role's own: for "MainFont", "9"
        // gives 9 and "9pt" gives 8.
        font.Size = ok ? size : role->DefaultSize;
        found = true;
    } else if (defaults) {
        font.Name = QLatin1String(role->BuiltInName);
        font.Size = role->DefaultSize;
        found = true;
    }
    if (found) {
        font.Color = role->Color;
        font.Style = role->Style;
        font.CharSet = 1;
        // While the flag is on, the chosen font is saved, so later lookups find it. With the flag
        // off, a font from the translation is returned but does not replace the saved one.
        if (defaults && Tools.Settings) Tools.Settings->AddFont(kInterface, key, font);
        return font;
    }
    // Tools.Settings is not null here: without it defaults is true, and one of the branches above
    // has already set found.
    return Tools.Settings->GetFont(kInterface, key);
}

void xf2_SetFormFont(QWidget* Form) {
    if (!Form) return;
    // All four fonts are fetched before "Defaults" is switched off below. The first window thus
    // saves the starting fonts of every role, and later windows read the saved ones. Clearing the
    // flag earlier would leave the remaining roles unsaved.
    const TSettingsFont main = xf2_GetFont(QStringLiteral("MainFont"));
    const TSettingsFont group = xf2_GetFont(QStringLiteral("GroupCaptions"));
    const TSettingsFont tabs = xf2_GetFont(QStringLiteral("TabControls"));
    const TSettingsFont lists = xf2_GetFont(QStringLiteral("ListCaptions"));
    if (Tools.Settings)
        Tools.Settings->AddData(kInterface, QStringLiteral("Fonts"), QStringLiteral("Defaults"), false);
    xf2_SetFormFontEx(Form, main, group, tabs, lists);
}

void xf2_SetFormFontEx(QWidget* Form, const TSettingsFont& Main, const TSettingsFont& GroupBox,
                       const TSettingsFont& PageControl, const TSettingsFont& ListGroup) {
    if (!Form) return;
    // Set before the loop, so controls that inherit their font already have the new one when they
    // are handled.
    Form->setFont(TakenFont(Form->font(), Main));
    for (QWidget* w : FormControls(Form)) {
        if (Contains(w, "LogPanel_")) continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) ||
            (qobject_cast<QListWidget*>(w) && IsCheckListBox(static_cast<QListWidget*>(w))) ||
            qobject_cast<THalvixPanel*>(w)) {
            TakeFont(w, Main, true);
        } else if (auto* box = qobject_cast<THXGroupBox*>(w)) {
            // Fixes the font the box has now as its own; only the caption takes the group font.
            OwnFont(box, box->font());
            TakeFont(box->CaptionFont(), GroupBox);
            box->SetLeftMargin(2);
            box->SetControlLeftMargin(5);
        } else if (auto* tabs = dynamic_cast<TdobImageTabControl*>(w)) {
            // Tab controls take the font without its colour.
            TakeFont(tabs, PageControl, false);
        } else if (auto* list = qobject_cast<TAdvOutlookList*>(w)) {
            TakeFont(list->GroupFont(), ListGroup);
            TakeFont(list->GroupCountFont(), ListGroup);
        }
    }
}

void xf2_SetupImageTabControl(TdobImageTabControl* TabControl) {
    if (!TabControl) return;
    // Keeps the tab control's present font from changing with the window's later on.
    OwnFont(TabControl, TabControl->font());
    if (TabControl->TabCount() > 0) TabControl->SetTabIndex(0);
    TabControl->SetTabWidth(70);
    TabControl->SetColor(clWhite);
    TdobImageTabScrollDecoration& scroll = TabControl->TabScrollDecoration();
    scroll.SetButtonSize(16);
    scroll.SetScrollStep(5);
    scroll.SetSmoothStartStop(true);
    scroll.SetSmoothStartStopStepCount(5);
    // Called directly after the set-up, so the handler sees the finished control, and runs even
    // when there are no tabs.
    if (TabControl->OnChange) TabControl->OnChange(TabControl);
}

void xf2_SetFormOptions(QWidget* Form, bool GetFontFromSettingsForm) {
    if (!Form || !Tools.Settings) return;
    if (Contains(Form, "tempform") || Contains(Form, "nillform")) return;
    TSettingsManager& settings = *Tools.Settings;
    const QString section = QStringLiteral("Settings");
    xf2_SetFormFont(Form);
    Form->setProperty("vexloScreenSnap",
                      settings.GetData(kInterface, section, QStringLiteral("ScreenSnap"), false));
    SetBackground(Form, Qt::white);
    if (!GetFontFromSettingsForm) {
        const int percent = settings.GetData(kInterface, section, QStringLiteral("TransPerCent"), qint32(0));
        const int on = settings.GetData(kInterface, section, QStringLiteral("Trans"), qint32(0));
        // A percentage of 30 gives 250 - 30 = 220, an opacity of about 0.86. It applies only when
        // "Trans" is 1; otherwise the window is made fully opaque.
        const int alpha = std::clamp(250 - percent, 0, 255);
        Form->setWindowOpacity(percent > 0 && on == 1 ? alpha / 255.0 : 1.0);
    }
    int count = 0;
    for (QWidget* w : FormControls(Form)) {
        // Runs after every 100th control, so a window with 250 of them calls it twice.
        if (++count % 100 == 0) SmartUpdate();
        ControlOptions(w, Form);
    }
    // Only windows with a results list show the status bar, and only a TXForm has one to switch.
    if (auto* form = qobject_cast<TXForm*>(Form))
        form->SetStatusBarVisible(xf2_GetResultList(Form) != nullptr);
}
