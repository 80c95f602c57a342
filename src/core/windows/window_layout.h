#pragma once
// The common layout of the program's windows: the screens they are placed
// on, the results list and start button of a window, the bottom buttons'
// sizes, minimum sizes and default geometry.
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

#include "components/outlook_grouped_list_control.h"
#include "core/settings_manager.h"

class QPushButton;
class QWidget;
class TAdvOutlookList;

// Gives a new control its name (the name the translation and the tests
// find it by) and hands it back, for use where the control is made.
template <typename T>
T* Named(T* Widget, const QString& Name) {
    Widget->setObjectName(Name);
    return Widget;
}

class QLabel;
// The height a label needs at Width: what its word wrap makes of it, else its size hint.
int LabelHeight(QLabel* Label, int Width);
// Stacks the visible children from Top at Left, each Width wide, Gap apart;
// the bottom of the last.
int Stack(const QList<QWidget*>& Children, int Left, int Top, int Width, int Gap = 4);

// A monitor as the layout sees it. WorkArea is the part windows may take
// (the task bar's left out); an empty one is the whole monitor.
struct TScreenInfo {
    QRect Geometry;
    int PixelsPerInch = 96;
    QRect WorkArea = QRect();
};
// The monitors, primary first: Qt's screens, or the ones a test set.
QList<TScreenInfo> Screens();
void SetScreensForTests(std::optional<QList<TScreenInfo>> Screens);
// The primary monitor's rectangle (an 800 x 600 one when there is none) and pixels per inch.
QRect ScreenGeometry();
int ScreenPixelsPerInch();
// The work area of the monitor that holds Point; an empty rectangle when none does.
QRect WorkAreaAt(const QPoint& Point);

// The columns of a results list, for the saved column widths; an index past
// the last column reads as 0 wide and is not set.
class TAdvOutlookListColumns final : public TColumnList {
public:
    explicit TAdvOutlookListColumns(TAdvOutlookList* List) : FList(List) {}
    QWidget* Control() const override;
    int ColumnCount() const override;
    int ColumnWidth(int Index) const override;
    void SetColumnWidth(int Index, int Width) override;
    int HeaderHeight() const override;

private:
    TAdvOutlookList* FList;
};

// The window's results list: the only one, or among several the one on the
// active tab page (lists in hidden places passed over).
TAdvOutlookList* xf2_GetResultList(QWidget* Form);
// The one visible, enabled button named "StartBtn", "BtnStart", "OKBtn",
// "SimulateBtn" or "CompactBtn"; null when none or more than one qualifies.
QPushButton* xf2_GetStartButton(QWidget* Form);
// How a window is framed; sizeable unless set. The first two values are the
// controls' bsNone and bsSingle.
using TFormBorderStyle = int;
constexpr TFormBorderStyle bsSizeable = 2;
constexpr TFormBorderStyle bsDialog = 3;
constexpr TFormBorderStyle bsToolWindow = 4;
constexpr TFormBorderStyle bsSizeToolWin = 5;
TFormBorderStyle FormBorderStyle(const QWidget* Form);
void SetFormBorderStyle(QWidget* Form, TFormBorderStyle Style);
// The window's number in the registry, -1 for none.
int FormNumber(const QWidget* Form);
void SetFormNumber(QWidget* Form, int Number);

// The minimum size by border style, scaled for wide screens; none for the update window.
void xf2_SetFormConstraintsEx(QWidget* Form, int& MinWidth, int& MinHeight);
// Sets it as the window's minimum size when both are non-zero.
void xf2_SetFormConstraints(QWidget* Form);
// Radio buttons and check boxes inside group boxes get automatic widths.
void xf2_ConfigHXGroupBoxes(QWidget* Form);
// Every tab page without a client-aligned control gets a background panel.
void xf2_FixDobTabControlBug(QWidget* Form);
void xf2_InitDualGUI(QWidget* Form);

// Sizes the buttons of the row named "ButtonPanel2" to their captions.
void xf2_SetButtons(QWidget* Form);
// A bottom button's width for a caption this wide: 1.3 times, + 10, at least 105.
int BottomButtonWidth(int CaptionWidth);
