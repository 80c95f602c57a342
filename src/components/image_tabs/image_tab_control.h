#pragma once
// A page control whose tabs are picture tiles (glyph and caption on a
// background per state) in a strip along one side, with a line between the
// strip and the pages, scroll buttons when the tabs do not fit, and drag and
// fling scrolling of the strip. The pages are child widgets filling the page
// area. A window that has added its pages calls ActiveTabReset once.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "components/colors.h"
#include "components/image_picture.h"
#include "components/image_tab_scroll.h"
#include "components/image_tabs.h"

enum TTabControlArea { tcaUnknown = 0, tcaClient = 1, tcaTabs = 2, tcaBtnPrev = 3, tcaBtnNext = 4 };

class TdobImageTabControl : public QWidget {
public:
    explicit TdobImageTabControl(QWidget* Parent = nullptr);
    ~TdobImageTabControl() override;

    int TabCount() const { return FTabs->Count(); }
    TdobImageTab* Tabs(int Index) const { return FTabs->Tabs(Index); }
    TdobImageTabs& TabList() { return *FTabs; }
    // The first visible active tab, else nullptr.
    TdobImageTab* ActiveTab() const;
    // OnChanging may veto; otherwise the tab becomes the only active one,
    // OnChange fires and ActiveTabReset runs (so nullptr ends with the first
    // visible tab active).
    void SetActiveTab(TdobImageTab* Tab);
    // Activates the first visible tab when no visible tab is active.
    void ActiveTabReset();
    int TabIndex() const;
    // Ignored for the current index or one outside the list.
    void SetTabIndex(int Value);
    // Moves the active page by Delta, wrapping round at both ends.
    void TabIndexShift(int Delta);
    TdobImageTab* VisibleTabFirst() const;
    TdobImageTab* VisibleTabLast() const;
    TdobImageTab* HotTab() const { return FHotTab; }
    void HotTabSet(TdobImageTab* Tab);

    // With TabAutosize, the largest content of the visible tabs (widths
    // only for strips on the left or right); the stored size otherwise.
    // TabMaxSizeGet is the largest content along the strip's depth: heights
    // for top and bottom strips, widths for side strips.
    int TabHeight() const;
    void SetTabHeight(int Value);
    int TabWidth() const;
    void SetTabWidth(int Value);
    int TabMaxSizeGet() const;
    bool TabAutosize() const { return FTabAutosize; }
    void SetTabAutosize(bool Value);
    int TabBorderSpace() const { return FTabBorderSpace; }
    void SetTabBorderSpace(int Value);
    TdobImageTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TdobImageTabPosition Value);
    int SideHeight() const { return FSideHeight; }
    void SetSideHeight(int Value);
    int SideWidth() const { return FSideWidth; }
    void SetSideWidth(int Value);
    TdobImageTabGUIType GUIType() const { return FGUIType; }
    void SetGUIType(TdobImageTabGUIType Value);
    TColor TabsLineColor() const { return FTabsLineColor; }
    void SetTabsLineColor(TColor Value);
    quint8 TabsLineSize() const { return FTabsLineSize; }
    void SetTabsLineSize(quint8 Value);
    quint8 TabsMargin() const { return FTabsMargin; }
    void SetTabsMargin(quint8 Value);
    int TabSpace() const { return FTabSpace; }
    void SetTabSpace(int Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TdobImageTabDecoration& TabDecorationActive() { return *FTabDecorationActive; }
    TdobImageTabDecoration& TabDecorationDisabled() { return *FTabDecorationDisabled; }
    TdobImageTabDecoration& TabDecorationHot() { return *FTabDecorationHot; }
    TdobImageTabDecoration& TabDecorationNormal() { return *FTabDecorationNormal; }
    void SetTabDecorationActive(const TdobImageTabDecoration& Value);
    void SetTabDecorationDisabled(const TdobImageTabDecoration& Value);
    void SetTabDecorationHot(const TdobImageTabDecoration& Value);
    void SetTabDecorationNormal(const TdobImageTabDecoration& Value);
    TdobImagePicture& GlyphModified() { return *FGlyphModified; }
    void SetGlyphModified(const TdobImagePicture& Value) { FGlyphModified->Assign(Value); }
    TdobImageTabScrollDecoration& TabScrollDecoration() { return *FTabScrollDecoration; }
    void SetTabScrollDecoration(const TdobImageTabScrollDecoration& Value);
    TTouch& TouchMan() { return *FTouchMan; }

    // The page area inside the control.
    QRect AdjustClientRect() const;
    // Fits every page to the page area and the scroll shift to its range.
    void Realign();
    TTabControlArea HitTest(const QPoint& P) const;
    // The first visible tab in the normal or hot state whose rectangle holds P.
    TdobImageTab* TabAt(const QPoint& P) const;
    bool MouseIsDown() const { return FMouseIsDown; }
    QPoint MouseDownStartCoord() const { return FMouseDownStartCoord; }
    QPoint MouseDownEndCoord() const { return FMouseDownEndCoord; }
    // The off-screen surface of the last painting.
    const QImage& LBitmap() const { return FLBitmap; }
    TdobImageTabControlDesignerBase* Designer() const { return FDesigner; }
    void SetDesigner(TdobImageTabControlDesignerBase* Value) { FDesigner = Value; }
    bool Destroying() const { return FDestroying; }

    std::function<void(TdobImageTabControl* Sender)> OnChange;
    std::function<void(TdobImageTabControl* Sender, int NewTabIndex, bool& AllowChange)> OnChanging;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    bool FMouseIsDown = false;
    QPoint FMouseDownStartCoord;
    QPoint FMouseDownEndCoord;
    QPoint FMouseLastCoord;
    TdobImageTabControlDesignerBase* FDesigner = nullptr;
    std::unique_ptr<TdobImagePicture> FGlyphModified;
    TdobImageTabGUIType FGUIType = guiSimple;
    TdobImageTab* FHotTab = nullptr;
    int FSideHeight = 8, FSideWidth = 8;
    bool FTabAutosize = true;
    int FTabBorderSpace = 4;
    std::unique_ptr<TdobImageTabDecoration> FTabDecorationActive;
    std::unique_ptr<TdobImageTabDecoration> FTabDecorationDisabled;
    std::unique_ptr<TdobImageTabDecoration> FTabDecorationHot;
    std::unique_ptr<TdobImageTabDecoration> FTabDecorationNormal;
    TdobImageTabPosition FTabPosition = itpTop;
    bool FTabPositionLoaded = false;
    int FTabHeight = 64;
    std::unique_ptr<TdobImageTabs> FTabs;
    QImage FLBitmap;
    std::unique_ptr<TdobImageTabScrollDecoration> FTabScrollDecoration;
    TColor FTabsLineColor = TColor(0xFFDBAB);
    quint8 FTabsLineSize = 1;
    quint8 FTabsMargin = 4;
    int FTabSpace = 4;
    int FTabWidth = 64;
    std::unique_ptr<TTouch> FTouchMan;
    TColor FColor = clWhite;
    bool FDestroying = false;
    bool FInActiveTabReset = false;

    friend class TdobImageTab;
    friend class TdobImageTabs;
    friend class TdobImageTabScrollDecoration;
    bool Horizontal() const { return FTabPosition == itpTop || FTabPosition == itpBottom; }
    int ContentSizeGet(bool Heights) const;
    TdobImageTabDecoration& DecorationOf(TdobImageTabState State);
    void DecorationBackgroundChanged(TdobImageTabDecoration* Decoration);
    void Repaint();
    bool MayPaint() const;
    void PaintTabs(QPainter& Canvas);
    void PaintTabsLine(QPainter& Canvas);
    void ButtonScrollStart(TTabControlArea Area);
    void TabRemoved(TdobImageTab* Tab);
};
