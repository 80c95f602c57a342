#pragma once
// A cover over a window (or any control) made of a tinted snapshot of it, with
// an optional centred caption box and icon, or with one control moved onto the
// cover that stays usable. While a window is covered it keeps its size, cannot
// be maximised or closed, and its show event is held back; any other covered
// control is disabled. Destroying the overlay gives everything back.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "components/colors.h"

// What a window offers the overlay beyond a plain widget: its show event and
// its scrolling setting.
class IOverlayWindow {
public:
    virtual ~IOverlayWindow() = default;
    virtual std::function<void()> OnShow() const = 0;
    virtual void SetOnShow(std::function<void()> Handler) = 0;
    virtual bool AutoScroll() const = 0;
    virtual void SetAutoScroll(bool Value) = 0;
};

struct TSizeConstraints2 {
    int MaxHeight = 0;
    int MaxWidth = 0;
    int MinHeight = 0;
    int MinWidth = 0;
};

// The covered window's settings while it is covered.
struct TFormVars {
    bool AutoScroll = false;
    bool Maximisable = true;
    TSizeConstraints2 Constraint;
    bool SysMenu = false;  // the close item was taken away
    std::function<void()> OnShow;
};

// A snapshot of Control: its whole size, or a window's client size unless
// WholeForm. Dest only gets the size when the control is hidden.
void DrawControlImage(QWidget* Control, QImage& Dest, bool WholeForm);
// Every channel becomes trunc(a * tint + (1 - a) * channel), a = Alpha / 255.
void TintImage(QImage& Image, TColor Tint, int Alpha);
// The caption box: text width + icon width + 24 by text height + 10, at
// least icon height + 6.
QSize CaptionBoxSize(const QSize& Text, const QSize& Icon);
// Centred on a panel of Panel's size with halves rounded toward zero; right
// and bottom are the first pixels outside.
QRect CaptionBoxRect(const QSize& Panel, const QSize& Box);

// A picture the program carries, under its resource name.
void RegisterBitmapResource(const QString& Name, const QImage& Image);
QImage BitmapResource(const QString& Name);

class TFormOverlay : public QObject {
    Q_OBJECT
public:
    // Covers Owner when it is a widget, else the application's main window.
    explicit TFormOverlay(QObject* Owner);
    ~TFormOverlay() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value) { FBackColor = Value; }
    int Alpha() const { return FAlpha; }
    void SetAlpha(int Value) { FAlpha = std::clamp(Value, 0, 255); }
    const TFont& Font() const { return *FFontInUse; }
    // Uses the given font for the caption, not a copy of it.
    void SetFont(TFont* Font);
    QWidget* ExcludeCtrl() const { return FExcludeCtrl; }
    void SetExcludeCtrl(QWidget* Value) { FExcludeCtrl = Value; }

    // Shows the cover; Icon names a resource (no dot but maybe a first one) or a
    // file of the machine.
    void Display(const QString& Caption, const QString& Icon = QString());
    // Keeps Ctrl usable on top of the cover.
    void DisplayEx(QWidget* Ctrl, const QString& Caption = QString(), const QString& Icon = QString());

    QWidget* Covered() const { return FOwner; }
    QWidget* Panel() const { return FForm; }
    const QImage& Image() const { return FImage; }
    QSize IconSize() const { return FIcon.size(); }
    const TFormVars& FormVars() const { return FFormVars; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FOwner;
    QPointer<QWidget> FForm;  // a child of FOwner, freed by the destructor
    QImage FImage;
    TColor FColor = 0x808080;
    TColor FBackColor = 0xFFFFFF;
    TFont FFont;
    TFont* FFontInUse = &FFont;
    int FAlpha = 180;
    QPointer<QWidget> FExcludeCtrl;
    QPointer<QWidget> FExcludeParent;  // where it goes back to
    QRect FExcludeGeometry;
    TFormVars FFormVars;
    QImage FIcon;
    bool FShown = false;
    bool FIsWindow = false;
    QSize FFrozenSize;

    void LoadIcon(const QString& Icon);
    void DrawCaption(const QString& Caption);
};
