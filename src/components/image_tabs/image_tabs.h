#pragma once
// The pages of the image tab control: each page is a child widget of the
// control together with its tab in the strip (caption, glyph, a background
// per state, a "modified" mark); the tab list keeps them in order and by a
// unique, non-empty tab name; a decoration holds the look of the tabs in one
// state.
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "components/colors.h"
#include "components/image_bitmaps.h"
#include "components/image_picture.h"
#include "components/outlook_grouped_list.h"

enum TdobImageTabState {
    itsNone = 0,  // no pending state
    itsNormal = 1,
    itsActive = 2,
    itsHot = 3,
    itsDisabled = 4,
    itsHidden = 5
};
enum TdobImageTabGUIType { guiSimple = 0, guiAdvanced = 1 };
using TdobImageTabGUITypes = TSmallSet<TdobImageTabGUIType>;
enum TdobImageTabPosition { itpTop = 0, itpBottom = 1, itpLeft = 2, itpRight = 3 };
using TFontStyles = TSmallSet<TFontStyle>;

class TdobImageTabControl;

class TdobImageTab : public QWidget {
public:
    explicit TdobImageTab(const QString& TabName = QString(), QWidget* Parent = nullptr);
    ~TdobImageTab() override;

    // Copies the look (caption, glyph, backgrounds, layout, margin, spacing,
    // word wrap, GUI types, modified mark) into Dest.
    void AssignTo(TdobImageTab& Dest) const;

    // True when active with nothing pending, or when active is pending.
    bool Active() const;
    // True makes a visible tab active; other tabs are left as they are.
    void SetActive(bool Value);
    bool Enabled() const { return FState != itsDisabled; }
    void SetEnabled(bool Value);
    bool TabVisible() const;
    void SetTabVisible(bool Value);

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    TdobImagePicture& Glyph() { return FGlyph; }
    const TdobImagePicture& Glyph() const { return FGlyph; }
    void SetGlyph(const TdobImagePicture& Value);
    TdobImagePicture& BackgroundActive() { return FBackgroundActive; }
    TdobImagePicture& BackgroundDisabled() { return FBackgroundDisabled; }
    TdobImagePicture& BackgroundHot() { return FBackgroundHot; }
    TdobImagePicture& BackgroundNormal() { return FBackgroundNormal; }
    TdobImageTabGUITypes GUITypes() const { return FGUITypes; }
    void SetGUITypes(TdobImageTabGUITypes Value);
    TdobGlyphLyout Layout() const { return FLayout; }
    void SetLayout(TdobGlyphLyout Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    const QString& TabName() const { return FTabName; }
    // Renames the tab; a caption equal to the old name follows. Refused,
    // with the reason returned and the name kept, when the new name is empty
    // or another tab of the control has it. Empty on success.
    QString SetTabName(const QString& Value);
    TdobImageTabControl* TabControl() const;
    // Moves the tab into Control's list and makes Control its parent;
    // refused (the reason returned) when the name is empty or taken there.
    QString SetTabControl(TdobImageTabControl* Control);
    // The position in the control's list; -1 without a control.
    int TabIndex() const;
    void SetTabIndex(int Value);
    const QRect& TabRect() const { return FTabRect; }

    TdobImageTabState State() const { return FState; }
    TdobImageTabState StateDelayed() const { return FStateDelayed; }
    // Repaints the strip; re-aligns the control when it sizes its tabs itself.
    void TabUpdate();
    void StateSet(TdobImageTabState Value);
    // Draws the tab into R (control coordinates) and remembers R as TabRect.
    void PaintTo(QPainter& Canvas, TdobImageTabPosition Position, const QRect& R, const QFont& Font);

private:
    friend class TdobImageTabs;
    TdobImagePicture FBackgroundActive;
    TdobImagePicture FBackgroundDisabled;
    TdobImagePicture FBackgroundHot;
    TdobImagePicture FBackgroundNormal;
    QString FCaption;
    TdobImagePicture FGlyph;
    TdobImageTabGUITypes FGUITypes{guiSimple, guiAdvanced};
    TdobGlyphLyout FLayout = glGlyphTop;
    int FMargin = 0;
    bool FModified = false;
    int FSpacing = 4;
    TdobImageTabState FState = itsNormal;
    TdobImageTabState FStateDelayed = itsNone;
    TdobImageTabControl* FTabControl = nullptr;
    QString FTabName;
    QRect FTabRect;
    bool FWordWrap = true;
    TColor FColor = clWhite;

    TdobImagePicture& BackgroundOf(TdobImageTabState State);
    void StateComplete();
    void PageShow();
    void TabsChanged();
};

class TdobImageTabs {
public:
    explicit TdobImageTabs(TdobImageTabControl* TabControl) : FTabControl(TabControl) {}
    ~TdobImageTabs();
    TdobImageTabs(const TdobImageTabs&) = delete;
    TdobImageTabs& operator=(const TdobImageTabs&) = delete;

    // Appends the tab, makes the control its parent and its control.
    void Add(TdobImageTab* Tab);
    void Remove(TdobImageTab* Tab);
    // Frees the tabs from the last to the first.
    void Clear();
    int IndexOf(const TdobImageTab* Tab) const;
    TdobImageTab* Tabs(int Index) const { return FList[size_t(Index)]; }
    int Count() const { return int(FList.size()); }
    // The first tab whose name equals Name ignoring ASCII case, else nullptr.
    TdobImageTab* Find(const QString& Name) const;
    // Like Find; Error gets "Tab "Name" not found" when there is none.
    TdobImageTab* TabByName(const QString& Name, QString* Error = nullptr) const;
    // The refusal for a tab name, or an empty text when it may be used.
    QString TabNameCheck(const QString& Name) const;
    // Moves the tab to NewIndex, clamped to the list.
    void TabIndexSet(TdobImageTab* Tab, int NewIndex);
    void TabNamesGet(QStringList& Names) const;
    // Tells the control's designer and fires OnChange.
    void Changed();

    std::function<void(TdobImageTabs* Sender)> OnChange;

private:
    std::vector<TdobImageTab*> FList;
    TdobImageTabControl* FTabControl;
};

class TdobImageTabDecoration {
public:
    explicit TdobImageTabDecoration(TdobImageTabControl* TabControl = nullptr);
    void Assign(const TdobImageTabDecoration& Source);

    TdobImagePicture& Background() { return FBackground; }
    const TdobImagePicture& Background() const { return FBackground; }
    void SetBackground(const TdobImagePicture& Value) { FBackground.Assign(Value); }
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    TFontStyles FontStyles() const { return FFontStyles; }
    void SetFontStyles(TFontStyles Value);

    // Fired when the background changes.
    std::function<void(TdobImageTabDecoration* Sender)> OnChange;

private:
    TdobImagePicture FBackground;
    TColor FFontColor = clBlack;
    TFontStyles FFontStyles;
    TdobImageTabControl* FTabControl;
    void Repaint();
};

// The form designer's hook: registers itself with the control and is told
// of every change of its tab list.
class TdobImageTabControlDesignerBase {
public:
    explicit TdobImageTabControlDesignerBase(TdobImageTabControl* TabControl);
    virtual ~TdobImageTabControlDesignerBase();
    TdobImageTabControl* TabControl() const { return FTabControl; }
    virtual void TabsUpdatedEvent() {}

private:
    TdobImageTabControl* FTabControl;
};
