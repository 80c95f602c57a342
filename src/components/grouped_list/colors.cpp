/*
 * Translates stored colour numbers to QColor and back, and gives the font class its setters.
 * ColorToQColor sorts out the two no-colour values first, then system colours, which SystemColor
 * looks up in a palette, and reads the rest as plain blue-green-red numbers. The font setters
 * store first and then call Changed, so a handler sees the new state.
 */
#include "components/colors.h"

#include <QGuiApplication>

namespace {

// An index without a case of its own gets the window colour, so the lookup cannot fail.
QColor SystemColor(int Index, const QPalette& P) {
    switch (Index) {
        case 3:
            return P.color(QPalette::Disabled, QPalette::WindowText);
        case 5:
            return P.color(QPalette::Active, QPalette::Base);
        case 8:
            return P.color(QPalette::Active, QPalette::Text);
        case 13:
            return P.color(QPalette::Active, QPalette::Highlight);
        case 14:
            return P.color(QPalette::Active, QPalette::HighlightedText);
        case 15:
            return P.color(QPalette::Active, QPalette::Button);
        case 16:
            return P.color(QPalette::Active, QPalette::Mid);
        case 17:
            return P.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return P.color(QPalette::Active, QPalette::ButtonText);
        case 20:
            return P.color(QPalette::Active, QPalette::Light);
        case 21:
            return P.color(QPalette::Active, QPalette::Shadow);
        case 22:
            return P.color(QPalette::Active, QPalette::Midlight);
        case 23:
            return P.color(QPalette::Active, QPalette::ToolTipText);
        case 24:
            return P.color(QPalette::Active, QPalette::ToolTipBase);
        default:
            return P.color(QPalette::Active, QPalette::Window);
    }
}

}  // namespace

QColor ColorToQColor(TColor Color, const QPalette* Palette) {
    // Must come before the byte split: read as a plain number, clNone (0x1FFFFFFF) would turn into
    // white and clDefault into black.
    if (Color == clNone || Color == clDefault) return {};
    if (IsSystemColor(Color)) {
        const QPalette P = Palette ? *Palette : QGuiApplication::palette();
        // clInfoBk is 0xFF000018, so the low byte gives 24, the tooltip background.
        return SystemColor(Color & 0xFF, P);
    }
    const auto V = std::uint32_t(Color);
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

// Alpha is dropped: QColor(255, 128, 0) becomes 0x0080FF. A system colour that went through QColor
// comes back as a fixed number.
TColor QColorToColor(const QColor& Color) {
    if (!Color.isValid()) return clNone;
    return TColor(std::uint32_t(Color.red()) | (std::uint32_t(Color.green()) << 8) |
                  (std::uint32_t(Color.blue()) << 16));
}

void TFont::Assign(const TFont& Other) {
    FFont = Other.FFont;
    FColor = Other.FColor;
    Changed();
}

void TFont::SetFont(const QFont& Value) {
    FFont = Value;
    Changed();
}

void TFont::SetColor(TColor Value) {
    // An equal colour raises no event; the other setters notify even when nothing differs.
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TFont::SetBold(bool Value) {
    FFont.setBold(Value);
    Changed();
}

void TFont::SetUnderline(bool Value) {
    FFont.setUnderline(Value);
    Changed();
}

void TFont::SetPixelSize(int Value) {
    FFont.setPixelSize(Value);
    Changed();
}

void TFont::SetName(const QString& Value) {
    FFont.setFamily(Value);
    Changed();
}
