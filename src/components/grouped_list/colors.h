#pragma once
// Colours as the lists store them: $BBGGRR values, clNone for "no colour",
// and system colours ($FF0000nn) that follow the application's palette; and
// the font of a list's texts, which carries its colour.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>
#include <functional>

using TColor = std::int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;

constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr bool IsSystemColor(TColor Color) {
    return (std::uint32_t(Color) & 0xFF000000u) == 0xFF000000u;
}

// $BBGGRR as a QColor; a system colour from Palette (the application's when
// null); clNone and clDefault give an invalid QColor.
QColor ColorToQColor(TColor Color, const QPalette* Palette = nullptr);
TColor QColorToColor(const QColor& Color);

enum TFontStyle { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };

// A font with its colour. Every change through the setters raises OnChange.
class TFont {
public:
    TFont() = default;
    TFont(const TFont& Other) : FFont(Other.FFont), FColor(Other.FColor) {}
    // Copies face and colour and notifies; the handler stays.
    TFont& operator=(const TFont& Other) {
        Assign(Other);
        return *this;
    }
    void Assign(const TFont& Other);

    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool Bold() const { return FFont.bold(); }
    void SetBold(bool Value);
    void SetUnderline(bool Value);
    void SetPixelSize(int Value);
    void SetName(const QString& Value);

    std::function<void()> OnChange;

private:
    QFont FFont;
    TColor FColor = clWindowText;
    void Changed() {
        if (OnChange) OnChange();
    }
};
