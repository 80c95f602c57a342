#pragma once
// Containers that place their children themselves: a panel that shrinks to
// its children (TGUIPanel), a row (TGUIPanelHList), a column (TGUIPanelVList),
// a two-column table of label and value pairs (TGUIPanelDualVList), and a
// panel that keeps its one child in a corner, on a side or in the middle
// (TGUIPanelAligner). They re-lay their children whenever a child is added,
// removed, shown, hidden or resized, a layout is requested, and when they are
// resized or shown. A child's alignment and Tag are read through
// control_props.h. There is no form designer, so there is no designer painting.
#include <QList>
#include <QWidget>

class TCustomGUIPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCustomGUIPanel(QWidget* Parent = nullptr);

    bool AutoSizeW() const { return FAutoSizeW; }
    bool AutoSizeH() const { return FAutoSizeH; }
    virtual void Set_AutoSizeW(bool Value);
    virtual void Set_AutoSizeH(bool Value);
    // Places the children; the base panel leaves them where they are.
    virtual void AdjustControls() {}
    // The align pass: counts the call and adjusts the children.
    void AlignControls();
    int AlignControlsCalls() const { return FAlignControlsCalls; }
    // The children whose parent is this panel, in the order they came.
    const QList<QWidget*>& ControlList() const { return FControlList; }

protected:
    bool FAutoSizeW = false;
    bool FAutoSizeH = false;
    // The align pass for children with an alignment of their own.
    void FinishAlign();
    void SetPanelWidth(int Value);
    void SetPanelHeight(int Value);

    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    int FAlignControlsCalls = 0;
    bool FAligning = false;
    QList<QWidget*> FControlList;
    void RequestAlign();
};

class TGUIPanel : public TCustomGUIPanel {
    Q_OBJECT
public:
    using TCustomGUIPanel::TCustomGUIPanel;
    // Shrinks the panel to the bounding box of all its children.
    void AdjustControls() override;
};

class TCustomGUIPanelList : public TGUIPanel {
    Q_OBJECT
public:
    using TGUIPanel::TGUIPanel;

    void Set_AutoSizeW(bool Value) override;
    void Set_AutoSizeH(bool Value) override;

    int MarginTop() const { return FMarginTop; }
    void SetMarginTop(int Value);
    int MarginLeft() const { return FMarginLeft; }
    void SetMarginLeft(int Value);
    int MarginSeparator() const { return FMarginSeparator; }
    void SetMarginSeparator(int Value);
    bool ResizeControls() const { return FResizeControls; }
    void SetResizeControls(bool Value);
    bool SortByTags() const { return FSortByTags; }
    void SetSortByTags(bool Value);
    bool ReverseFill() const { return FReverseFill; }
    void SetReverseFill(bool Value);
    bool IgnoreInvisibleControls() const { return FIgnoreInvisible; }
    void SetIgnoreInvisibleControls(bool Value);

protected:
    bool FResizeControls = false;
    bool FIgnoreInvisible = true;
    bool FSortByTags = false;
    bool FReverseFill = false;
    int FMarginTop = 5;
    int FMarginLeft = 5;
    int FMarginSeparator = 0;
    // Which auto-size flag a switched-on ResizeControls turns off.
    virtual void ResizeControlsSwitchedOn() {}
    void Changed();
    // The children to place, ordered by Tag or by the position Pos gives.
    QList<QWidget*> OrderedControls(int (*Pos)(const QWidget*)) const;
};

class TGUIPanelHList : public TCustomGUIPanelList {
    Q_OBJECT
public:
    using TCustomGUIPanelList::TCustomGUIPanelList;
    int MarginHorizontal() const { return FMarginHorizontal; }
    void SetMarginHorizontal(int Value);
    void AdjustControls() override;

protected:
    void ResizeControlsSwitchedOn() override;

private:
    int FMarginHorizontal = 5;
};

class TGUIPanelVList : public TCustomGUIPanelList {
    Q_OBJECT
public:
    using TCustomGUIPanelList::TCustomGUIPanelList;
    int MarginVertical() const { return FMarginVertical; }
    void SetMarginVertical(int Value);
    void AdjustControls() override;

protected:
    void ResizeControlsSwitchedOn() override;

private:
    int FMarginVertical = 5;
};

enum TDualVListResizeType { rcNone = 0, rcBoth = 1, rcRowA = 2, rcRowB = 3 };

// Column A holds the children with Tag < 1, column B those with Tag >= 1;
// row i pairs the i-th of each, both ordered by their top.
class TGUIPanelDualVList : public TCustomGUIPanelList {
    Q_OBJECT
public:
    using TCustomGUIPanelList::TCustomGUIPanelList;
    int MarginVertical() const { return FMarginVertical; }
    void SetMarginVertical(int Value);
    int MarginLeftB() const { return FMarginLeftB; }
    void SetMarginLeftB(int Value);
    bool MarginLeftBDynamic() const { return FMarginLeftBDynamic; }
    void SetMarginLeftBDynamic(bool Value);
    // Its own flags, not the ones of the single lists.
    bool IgnoreInvisibleControls() const { return FDualIgnoreInvisible; }
    void SetIgnoreInvisibleControls(bool Value);
    TDualVListResizeType ResizeControls() const { return FDualResizeControls; }
    void SetResizeControls(TDualVListResizeType Value);
    void AdjustControls() override;

private:
    int FMarginVertical = 5;
    int FMarginLeftB = 5;
    bool FMarginLeftBDynamic = false;
    bool FDualIgnoreInvisible = true;
    TDualVListResizeType FDualResizeControls = rcNone;
};

enum TGUIPanelAlign {
    alpNone = 0,
    alpTop = 1,
    alpBottom = 2,
    alpLeft = 3,
    alpRight = 4,
    alpTopRight = 5,
    alpTopLeft = 6,
    alpBottomRight = 7,
    alpBottomLeft = 8,
    alpCenter = 9,
    alpHorizontalCenter = 10,
    alpVerticalCenter = 11
};

// Keeps its first child where Alignment says, also whenever it moves or is resized.
class TGUIPanelAligner : public QWidget {
    Q_OBJECT
public:
    explicit TGUIPanelAligner(QWidget* Parent = nullptr);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    TGUIPanelAlign Alignment() const { return FAlignment; }
    void SetAlignment(TGUIPanelAlign Value);
    void Realign();

protected:
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    int FMargin = 0;
    TGUIPanelAlign FAlignment = alpNone;
    bool FAligning = false;
};
