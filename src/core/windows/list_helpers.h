#pragma once
// Helpers the windows and their shared actions use on results lists and
// controls: checking a list's selection before an action, placing a progress
// panel, scroll boxes in the pages of image tab controls, ticking rows in bulk,
// unticking a group row and focusing a control safely. Main thread only; each
// does nothing for a null list, window or control.
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class QScrollBar;
class TAdvOutlookList;
class TdobImageTabControl;

enum TListSelection { sAll = 0, sNone = 1, sInverse = 2, sHighlighted = 3 };
enum TSelectionMode { tsmAtLeastOne = 0, tsmOnlyOne = 1, tsmAtLeastTwo = 2, tsmOneOrTwo = 3 };
enum TSelectionDataType {
    tsdtFile = 0,
    tsdtRegistry = 1,
    tsdtRegistrySnapshot = 2,
    tsdtBackup = 3,
    tsdtItem = 4
};

// True when the list is free (not in a list operation, no visible "Working"
// panel directly on Form) and its ticked rows (selected rows without check
// boxes) fit Selection; otherwise the reason is shown as an error in Form.
bool view_IsValidInput(QWidget* Form, TAdvOutlookList* OutlookList, TSelectionMode Selection,
                       TSelectionDataType DataType);

// Centres Panel over the visible list (below TopPanel when that is shown),
// else over Form's client area below TopPanel or BasicTopPanel.
void view_SetProgressPanelPos(QWidget* Form, QWidget* Panel, TAdvOutlookList* OutlookList, QWidget* TopPanel,
                              QWidget* ButtonPanel, QWidget* BasicTopPanel);

// The scroll box of a tab page: a borderless control that fills the page and
// holds the page's controls. Aligned children fill its client area; when the
// others reach beyond it, scroll bars appear and move them.
class TScrollBox : public QWidget {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* Parent = nullptr);
    QScrollBar* HorzScrollBar() const { return FHorz; }
    QScrollBar* VertScrollBar() const { return FVert; }
    // Places the aligned children and sets the scroll bars' ranges.
    void Arrange();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QScrollBar* FHorz;
    QScrollBar* FVert;
    QPoint FOffset;  // how far the content is scrolled
    bool FArranging = false;
    QList<QWidget*> Content() const;
    void ScrollTo(QPoint Offset);
};

// Every page of every image tab control of Form (the last one first) gets a
// scroll box holding its controls; pages that have one are left alone.
void AddScrollBoxes(QWidget* Form);
void AddScrollBox(TdobImageTabControl* PageCtrl);

// After the printer set-up is confirmed, prints the list with Header above
// and the program's title below. DateFormat does not reach the print: the
// printer starts every print without one.
void OutlookListPrint(TAdvOutlookList* AdvResultsList, const QString& Header, const QString& DateFormat);

// Unticks every group and super-group row whose caption equals GroupCaption
// (A-Z case ignored).
void OutlookListUnselectGroup(TAdvOutlookList* OutlookList, const QString& GroupCaption);

// Ticks, unticks, inverts or ticks the selected item rows, inside one list
// operation (unless one is open already). Lists of more than 50 items show the
// window's progress panel when ShowProgress is set. The list has the focus
// afterwards.
void OutlookListSelect(TAdvOutlookList* OutlookList, TListSelection Select, bool ShowProgress);

// Opens the tab pages that hold c, then focuses it, unless it or a parent is
// hidden or disabled, it is a radio button or check box, or no window of the
// program is active. Never throws.
void SetFocusEx(QWidget* c);
