#pragma once
// A popup menu that draws its items and separators itself in a light style: a
// grey-to-white item background, a narrow gutter, a light-blue gradient in a
// thin rounded frame for the selected item, the shortcut right-aligned in grey,
// and check, radio and submenu marks (the submenu mark for items whose Tag,
// kept in QAction::data, is above 0). Item sizes follow the menu's font.
// The system's menu height is never changed: the menu only stores it.
#include <QFont>
#include <QMenu>
#include <QProxyStyle>
#include <memory>

#include "components/colors.h"

class QAction;
class QPainter;

enum TMenuStyle { msVista = 0 };

struct TStyleColors {
    TColor SeparatorBackgroundColor = 0xEEE7E3;
    TColor SeparatorLineColor = 0xE5E2C6;
    TColor SeparatorItemColor = 0xE3E3E3;
    TColor ItemBackgroundColor = 0xF3F3F3;
    TColor GutterColor = 0xEEEEEE;
    TColor SelectedItemColor = 0xFCECD4;
    TColor FontColor = 0x000000;
    TColor HintColor = 0x6E1500;
    TColor MenuColor = 0x000000;
    TColor FontDisabledColor = 0xBBBBBB;
    TColor GradientStart1 = 0xFFF1DA;
    TColor GradientEnde1 = 0xFFFFF6;
    TColor GradientStart2 = 0xFCF4E4;
    TColor GradientEnde2 = 0xFCECD4;
    TColor MenuBarColor = 0xF3F3F3;
    TColor HintSelectedColor = 0xFFFFFF;
    TColor TopItemColor = 0xF3F3F3;
};

// Fills R with N bands from Start to End, the first already one step past
// Start, the last End; Direction 0 top to bottom, 1 left to right. False and
// nothing drawn when N < 1.
bool FillGradient(QPainter& Canvas, const QRect& R, int N, TColor Start, TColor End, int Direction);
// The outline (X1, Y1)-(X2, Y2), right and bottom exclusive, in the painter's
// pen; unless Alias is clNone, the corner pixels and the ones diagonally
// inside them take Alias.
void AntiAliasRectangle(QPainter& Canvas, int X1, int Y1, int X2, int Y2, TColor Alias);

// What one item shows, as the menu hands it to its drawing.
struct TMenuItemView {
    QString Caption;   // with "&" before the access key
    QString ShortCut;  // empty without one
    int Tag = 0;
    bool Enabled = true;
    bool Selected = false;
    bool Checked = false;
    bool RadioItem = false;
    bool CheckItem = false;
    QString Hint;  // separators only
};

QSize MeasureMenuItem(const QFont& Font, const TMenuItemView& Item);
QSize MeasureMenuSeparator(const QFont& Font, const TMenuItemView& Item);
void DrawMenuItem(QPainter& Canvas, const QRect& R, const QFont& Font, const TStyleColors& Colors,
                  const TMenuItemView& Item);
void DrawMenuSeparator(QPainter& Canvas, const QRect& R, const TStyleColors& Colors);

class TVistaPopUpMenu;

// The drawing and measuring of the menu's items.
class TVistaMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TVistaMenuStyle(TVistaPopUpMenu* Menu);
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget = nullptr) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                           const QWidget* Widget = nullptr) const override;
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option = nullptr,
                    const QWidget* Widget = nullptr) const override;

private:
    TVistaPopUpMenu* FMenu;
    TMenuItemView ViewOf(const QStyleOption* Option, const QWidget* Widget) const;
};

class TVistaPopUpMenu : public QMenu {
    Q_OBJECT
public:
    explicit TVistaPopUpMenu(QWidget* Parent = nullptr);
    ~TVistaPopUpMenu() override;

    TMenuStyle MenuStyle() const { return FMenuStyle; }
    void SetMenuStyle(TMenuStyle Value);
    const TStyleColors& StyleColors() const { return FStyleColors; }
    void SetStyleColors(const TStyleColors& Value);
    // Sets every colour to its value of the look, whatever the look.
    void SetStyleColors(TMenuStyle Style);
    QFont& Font() { return FFont; }
    const QFont& Font() const { return FFont; }

    int GetMenuHeight() const;
    // A value of 0 or less is ignored; otherwise only stored.
    void SetMenuHeight(int Value);
    void RestoreMenuHeight();
    int OriginalHeight() const { return FOriginalHeight; }

    // Gives this menu and its submenus their drawing, then applies the look.
    void Repaint();
    void Zuweisen(QMenu* Item);
    void MenuChanged(QAction* Source, bool Rebuild);
    // Closes an open popup.
    void Hide();
    // The menu item view of Action as the menu would draw it.
    TMenuItemView ViewOf(const QAction* Action, bool Selected) const;

protected:
    void actionEvent(QActionEvent* Event) override;

private:
    TMenuStyle FMenuStyle = msVista;
    TStyleColors FStyleColors;
    int FMenuHeight = 18;
    int FOriginalHeight = 18;
    QFont FFont;
    std::unique_ptr<TVistaMenuStyle> FStyle;
};
