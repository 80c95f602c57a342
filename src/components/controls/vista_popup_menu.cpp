/*
 * Measures and paints popup menus through a proxy style shared by a menu and its submenus. When Qt
 * asks the style for a size or a drawing, the style turns the action or the style option into a
 * plain item view, and free functions measure or draw that view with the menu's font and colours.
 * Whenever an action is added, removed or changed, the menu installs the style throughout its
 * submenu tree again and repaints. The menu owns the style, so the destructor detaches it first.
 */
#include "components/vista_popup_menu.h"

#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "components/list_drawing.h"

namespace {

QColor C(TColor Value) {
    return ColorToQColor(Value);
}

QFont Bold(QFont F) {
    F.setBold(true);
    return F;
}

// Text drawn with its top-left corner at P.
void TextAt(QPainter& Canvas, const QPoint& P, const QString& Text) {
    Canvas.drawText(QRect(P, QSize(1000, 1000)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
}

}  // namespace

bool FillGradient(QPainter& Canvas, const QRect& R, int N, TColor Start, TColor End, int Direction) {
    // Also keeps the divisions below from dividing by zero; nothing is drawn in that case.
    if (N < 1) return false;
    const QColor S = C(Start), E = C(End);
    const double KR = double(E.red() - S.red()) / N, KG = double(E.green() - S.green()) / N,
                 KB = double(E.blue() - S.blue()) / N;
    const int Length = Direction == 0 ? R.height() : R.width();
    for (int I = 0; I < N; ++I) {
        // Counting from I + 1 makes the last band exactly the end colour, while the first is
        // already one step away from the start colour.
        const QColor Band(S.red() + RoundHalfEven((I + 1) * KR), S.green() + RoundHalfEven((I + 1) * KG),
                          S.blue() + RoundHalfEven((I + 1) * KB));
        // Each band ends where the next begins, so rounding leaves no gaps or overlaps. With 20
        // pixels and 32 bands, band 0 covers 0 to 1 and band 1 rounds to 1 to 1, which is empty
        // and skipped.
        const int From = RoundHalfEven(double(I) * Length / N),
                  To = RoundHalfEven(double(I + 1) * Length / N);
        if (To <= From) continue;
        if (Direction == 0)
            Canvas.fillRect(R.left(), R.top() + From, R.width(), To - From, Band);
        else
            Canvas.fillRect(R.left() + From, R.top(), To - From, R.height(), Band);
    }
    return true;
}

// Outlines the area with the caller's pen; X2 and Y2 lie just outside it. Unless Alias is clNone,
// the four corner pixels and their diagonal inner neighbours are recoloured to make the corners
// look rounded.
void AntiAliasRectangle(QPainter& Canvas, int X1, int Y1, int X2, int Y2, TColor Alias) {
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the width and height given to drawRect, hence
    // the extra 1 subtracted.
    Canvas.drawRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1);
    if (Alias != clNone) {
        const QColor A = C(Alias);
        const QPoint Corners[] = {{X1, Y1},         {X2 - 1, Y1},     {X1, Y2 - 1},     {X2 - 1, Y2 - 1},
                                  {X1 + 1, Y1 + 1}, {X2 - 2, Y1 + 1}, {X1 + 1, Y2 - 2}, {X2 - 2, Y2 - 2}};
        for (const QPoint& P : Corners) Canvas.fillRect(P.x(), P.y(), 1, 1, A);
    }
    Canvas.restore();
}

// Uses the bold metrics for the width, with mnemonic markers not counted. A caption of 60 and a
// shortcut of 30 give 60 + 30 + 8 + 36 = 134. The 36 covers the room around the text, which
// DrawMenuItem starts 23 pixels in.
QSize MeasureMenuItem(const QFont& Font, const TMenuItemView& Item) {
    const QFontMetrics B(Bold(Font)), Regular(Font);
    int Width = B.size(Qt::TextShowMnemonic | Qt::TextSingleLine, Item.Caption).width();
    if (!Item.ShortCut.isEmpty()) Width += B.horizontalAdvance(Item.ShortCut) + 8;
    // The description line is always empty: one line high, no width.
    return QSize(Width + 36, B.lineSpacing() + Regular.lineSpacing() + 8);
}

QSize MeasureMenuSeparator(const QFont& Font, const TMenuItemView& Item) {
    if (Item.Hint.isEmpty()) return QSize(10, 4);
    const QFontMetrics B(Bold(Font));
    return QSize(B.horizontalAdvance(Item.Hint) + 14, B.lineSpacing() + 8);
}

void DrawMenuItem(QPainter& Canvas, const QRect& Rect, const QFont& Font, const TStyleColors& Colors,
                  const TMenuItemView& Item) {
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // R and B are exclusive edges, one past the last pixel, unlike QRect's own right() and
    // bottom().
    const int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    FillGradient(Canvas, Rect, 48, 0xF0F0F0, 0xFFFFFF, 1);
    // The gutter ends at the fixed x = 12, not at an offset from the item: an item starting at 1
    // gets 11 pixels, and one starting at 12 or later gets none.
    if (L < 12) Canvas.fillRect(L, T, 12 - L, B - T, C(Colors.GutterColor));
    if (Item.Selected) {
        Canvas.save();
        // The clip keeps the highlight out of the gutter, since the gradient and its inner frame
        // start further left, at L + 1.
        Canvas.setClipRect(QRect(L + 13, T, R - 4 - (L + 13), B - T));
        if (Item.Enabled) {
            FillGradient(Canvas, QRect(L + 1, T + 1, R - 4 - (L + 1), B - 2 - (T + 1)), 32,
                         Colors.GradientStart1, Colors.GradientEnde1, 0);
            Canvas.setPen(C(Colors.GradientEnde1));
            AntiAliasRectangle(Canvas, L + 1, T + 1, R - 5, B - 2, clNone);
        }
        // Removes the clip before the outer frame is drawn. A selected but disabled item gets this
        // frame without the gradient.
        Canvas.restore();
        Canvas.setPen(C(Colors.SeparatorLineColor));
        AntiAliasRectangle(Canvas, L + 13, T, R - 4, B - 1, 0xF4F3E8);
    }
    const QRect Text(L + 23, T + 2, R - 4 - (L + 23), B - (T + 2));
    Canvas.setFont(Font);
    Canvas.setPen(C(Item.Enabled ? Colors.FontColor : Colors.FontDisabledColor));
    Canvas.drawText(Text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    Item.Caption);
    if (!Item.ShortCut.isEmpty()) {
        Canvas.setPen(C(0x888888));
        // With an arrow, the shortcut ends at R - 22, clear of the arrow that starts at R - 20.
        Canvas.drawText(Text.adjusted(0, 0, Item.Tag > 0 ? -18 : -2, 0),
                        Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, Item.ShortCut);
    }
    if (Item.Checked && (Item.CheckItem || Item.RadioItem)) {
        QFont Mark = Font;
        // A font sized in pixels reports a point size of -1, and adding 3 would shrink the mark to
        // 2 points, so such a font is left as it is.
        if (Item.CheckItem && Mark.pointSize() > 0) Mark.setPointSize(Mark.pointSize() + 3);
        Canvas.setFont(Mark);
        Canvas.setPen(C(Colors.FontColor));
        TextAt(Canvas, QPoint(L + 4, T + 3),
               Item.CheckItem ? QStringLiteral("\u2713") : QStringLiteral("\u25CF"));
    }
    // The arrow depends on the number stored in the action's data, not on whether the action has a
    // submenu.
    if (Item.Tag > 0) {
        QFont Mark = Font;
        Mark.setPointSize(13);
        Canvas.setFont(Mark);
        Canvas.setPen(C(Colors.FontDisabledColor));
        TextAt(Canvas, QPoint(R - 20, T + 1), QStringLiteral("\u25B8"));
    }
    Canvas.restore();
}

void DrawMenuSeparator(QPainter& Canvas, const QRect& Rect, const TStyleColors& Colors) {
    const int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();
    Canvas.fillRect(Rect, C(Colors.SeparatorBackgroundColor));
    Canvas.fillRect(Rect, C(Colors.ItemBackgroundColor));
    if (R > L + 12) Canvas.fillRect(L + 12, B - 3, R - (L + 12), 1, C(Colors.SeparatorItemColor));
    Canvas.fillRect(L, B - 1, R - L, 1, C(Colors.ItemBackgroundColor));
    // Painted last because the background fills above span the full width and would cover the
    // gutter.
    if (L < 12) Canvas.fillRect(L, T, 12 - L, B - T, C(Colors.GutterColor));
}

// ---- TVistaMenuStyle ----

TVistaMenuStyle::TVistaMenuStyle(TVistaPopUpMenu* Menu) : FMenu(Menu) {}

// Prefers the real action, found by the centre of the option's rectangle, because it also carries
// the tag and hint. Without a match the view is built from the option alone, and an option of
// another type gives a default view.
TMenuItemView TVistaMenuStyle::ViewOf(const QStyleOption* Option, const QWidget* Widget) const {
    TMenuItemView View;
    const auto* O = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    if (!O) return View;
    const auto* Menu = qobject_cast<const QMenu*>(Widget);
    const QAction* Action = Menu && !O->rect.isEmpty() ? Menu->actionAt(O->rect.center()) : nullptr;
    if (Action) return FMenu->ViewOf(Action, O->state & QStyle::State_Selected);
    // Qt joins caption and shortcut with a tab: "Copy\tCtrl+C" splits into "Copy" and "Ctrl+C".
    const qsizetype Tab = O->text.indexOf(QLatin1Char('\t'));
    View.Caption = Tab < 0 ? O->text : O->text.left(Tab);
    if (Tab >= 0) View.ShortCut = O->text.mid(Tab + 1);
    View.Enabled = O->state & QStyle::State_Enabled;
    View.Selected = O->state & QStyle::State_Selected;
    View.Checked = O->checked;
    View.CheckItem = O->checkType == QStyleOptionMenuItem::NonExclusive;
    View.RadioItem = O->checkType == QStyleOptionMenuItem::Exclusive;
    return View;
}

void TVistaMenuStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                                  const QWidget* Widget) const {
    // Menu items and empty areas are drawn entirely here; other elements go on to the base style.
    // Separators are tested first because they arrive as the same element type.
    if (Element == CE_MenuItem) {
        const auto* O = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
        if (O && O->menuItemType == QStyleOptionMenuItem::Separator)
            DrawMenuSeparator(*Painter, O->rect, FMenu->StyleColors());
        else if (O)
            DrawMenuItem(*Painter, O->rect, FMenu->Font(), FMenu->StyleColors(), ViewOf(Option, Widget));
        return;
    }
    if (Element == CE_MenuEmptyArea) {
        Painter->fillRect(Option->rect, C(FMenu->StyleColors().ItemBackgroundColor));
        return;
    }
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
}

void TVistaMenuStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                    const QWidget* Widget) const {
    if (Element == PE_PanelMenu || Element == PE_FrameMenu) {
        // The panel gets a background and an outline, the frame just the outline, so drawing the
        // frame later does not wipe out what lies inside.
        if (Element == PE_PanelMenu)
            Painter->fillRect(Option->rect, C(FMenu->StyleColors().ItemBackgroundColor));
        Painter->save();
        Painter->setPen(C(0x979797));
        Painter->setBrush(Qt::NoBrush);
        Painter->drawRect(Option->rect.adjusted(0, 0, -1, -1));
        Painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
}

QSize TVistaMenuStyle::sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                                        const QWidget* Widget) const {
    if (Type == CT_MenuItem) {
        const auto* O = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
        if (O) {
            TMenuItemView View = ViewOf(Option, Widget);
            // While the menu is being measured, the option's rectangle need not be the item's
            // final place, so the action found there may be another one. Caption and shortcut are
            // therefore taken from the option's text.
            const qsizetype Tab = O->text.indexOf(QLatin1Char('\t'));
            View.Caption = Tab < 0 ? O->text : O->text.left(Tab);
            View.ShortCut = Tab < 0 ? QString() : O->text.mid(Tab + 1);
            if (O->menuItemType == QStyleOptionMenuItem::Separator)
                return MeasureMenuSeparator(FMenu->Font(), View);
            QSize S = MeasureMenuItem(FMenu->Font(), View);
            // The menu adds the widest shortcut to every item itself.
            S.setWidth(S.width() - O->reservedShortcutWidth);
            return S;
        }
    }
    return QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
}

int TVistaMenuStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option,
                                 const QWidget* Widget) const {
    switch (Metric) {
        case PM_MenuPanelWidth:
            // Leaves room for the one-pixel outline that drawPrimitive draws around the menu.
            return 1;
        case PM_MenuHMargin:
            return 0;
        case PM_MenuVMargin:
            return 2;
        default:
            return QProxyStyle::pixelMetric(Metric, Option, Widget);
    }
}

// ---- TVistaPopUpMenu ----

TVistaPopUpMenu::TVistaPopUpMenu(QWidget* Parent) : QMenu(Parent), FFont(QApplication::font()) {
    // The style is only created here; Zuweisen installs it, first when an action arrives or
    // Repaint is called.
    FStyle = std::make_unique<TVistaMenuStyle>(this);
    SetStyleColors(msVista);
    FMenuStyle = msVista;
    FMenuHeight = 18;
    // Read after the height has been set, so RestoreMenuHeight returns to 18.
    FOriginalHeight = GetMenuHeight();
    setFont(FFont);
}

TVistaPopUpMenu::~TVistaPopUpMenu() {
    // QWidget::setStyle does not take ownership, so menus still using the style must drop it
    // before the member is destroyed. A null style returns them to the inherited one.
    for (QMenu* M : findChildren<QMenu*>())
        if (M->style() == FStyle.get()) M->setStyle(nullptr);
    if (style() == FStyle.get()) setStyle(nullptr);
}

void TVistaPopUpMenu::SetMenuStyle(TMenuStyle Value) {
    FMenuStyle = Value;
    SetStyleColors(Value);
    update();
}

void TVistaPopUpMenu::SetStyleColors(const TStyleColors& Value) {
    FStyleColors = Value;
    update();
}

// Picks the default TStyleColors for any style value, replacing colours set through the other
// overload.
void TVistaPopUpMenu::SetStyleColors(TMenuStyle) {
    FStyleColors = TStyleColors();
}

int TVistaPopUpMenu::GetMenuHeight() const {
    // There is no system-wide menu height to read here.
    return FMenuHeight;
}

void TVistaPopUpMenu::SetMenuHeight(int Value) {
    // Zero and negative heights are ignored and the current height stays.
    if (Value <= 0) return;
    FMenuHeight = Value;
}

void TVistaPopUpMenu::RestoreMenuHeight() {
    SetMenuHeight(FOriginalHeight);
}

void TVistaPopUpMenu::Repaint() {
    Zuweisen(this);
    SetMenuStyle(FMenuStyle);
}

void TVistaPopUpMenu::Zuweisen(QMenu* Item) {
    if (!Item) return;
    // Setting a style makes Qt polish the widget again, so it is skipped when already in place.
    // The submenus are visited regardless, since one may have been attached since the last call.
    if (Item->style() != FStyle.get()) Item->setStyle(FStyle.get());
    for (QAction* A : Item->actions())
        if (A->menu()) Zuweisen(A->menu());
}

void TVistaPopUpMenu::MenuChanged(QAction*, bool Rebuild) {
    if (QCoreApplication::closingDown()) return;
    // An added or removed action changes the menu's structure, so an open popup is closed; a mere
    // change to an action leaves it open.
    if (Rebuild) Hide();
    Repaint();
}

void TVistaPopUpMenu::Hide() {
    // Closes whichever popup is active in the application, which may be a submenu or another
    // widget's popup.
    if (QWidget* Popup = QApplication::activePopupWidget()) Popup->close();
}

TMenuItemView TVistaPopUpMenu::ViewOf(const QAction* Action, bool Selected) const {
    TMenuItemView View;
    if (!Action) return View;
    View.Caption = Action->text();
    View.ShortCut = Action->shortcut().toString(QKeySequence::NativeText);
    // Missing or non-numeric data gives 0, which DrawMenuItem treats as no arrow.
    View.Tag = Action->data().toInt();
    View.Enabled = Action->isEnabled();
    View.Selected = Selected;
    View.Checked = Action->isChecked();
    // An exclusive group turns a checkable action into a radio item; any other checkable action is
    // a check item, so the two flags are never both set.
    const bool Radio = Action->actionGroup() && Action->actionGroup()->isExclusive();
    View.RadioItem = Action->isCheckable() && Radio;
    View.CheckItem = Action->isCheckable() && !Radio;
    // QAction falls back to its text when no tool tip was set, so a tool tip equal to the text
    // counts as no hint.
    if (Action->isSeparator())
        View.Hint = Action->toolTip() == Action->text() ? QString() : Action->toolTip();
    return View;
}

void TVistaPopUpMenu::actionEvent(QActionEvent* Event) {
    // QMenu handles the event first, so its own item list is up to date before the styles are
    // applied and the menu repaints.
    QMenu::actionEvent(Event);
    MenuChanged(Event->action(), Event->type() != QEvent::ActionChanged);
}
