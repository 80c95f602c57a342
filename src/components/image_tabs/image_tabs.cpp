/*
 * Runs the pages of a tab control: their state changes, their drawing and their place in an
 * ordered list. StateSet parks the wanted state in FStateDelayed and may start a background
 * effect; StateComplete, called directly or by the effect's end, settles it into FState and shows
 * or hides the page. Setters such as SetCaption end in TabUpdate, which has the control repaint or
 * realign. List and tabs point at each other, so adding, removing and both destructors must keep
 * FTabControl and FList in step.
 */
#include "components/image_tabs.h"

#include <QFontMetrics>
#include <algorithm>

#include "components/image_tab_control.h"
#include "foundation/fast_string_utils.h"

TdobImageTab::TdobImageTab(const QString& TabName, QWidget* Parent) : QWidget(Parent), FTabName(TabName) {
    FCaption = TabName;
    // Any of the four backgrounds can finish a pending state change; the glyph gets no such
    // callback.
    auto Completion = [this](TdobImagePicture*) { StateComplete(); };
    for (TdobImagePicture* Background :
         {&FBackgroundActive, &FBackgroundDisabled, &FBackgroundHot, &FBackgroundNormal}) {
        Background->OnEffectComplete = Completion;
        Background->OnChange = [this](TdobImagePicture*) { TabUpdate(); };
    }
    FGlyph.OnChange = [this](TdobImagePicture*) { TabUpdate(); };
    setAutoFillBackground(true);
    // SetColor must not return early on an equal value: here FColor is passed to itself, and the
    // call is what writes it into the palette used by the automatic fill.
    SetColor(FColor);
    hide();
    if (auto* Control = dynamic_cast<TdobImageTabControl*>(Parent)) SetTabControl(Control);
}

TdobImageTab::~TdobImageTab() {
    // The pictures are members and outlive this body, so their callbacks, which capture this, are
    // cut first.
    for (TdobImagePicture* Picture :
         {&FBackgroundActive, &FBackgroundDisabled, &FBackgroundHot, &FBackgroundNormal, &FGlyph}) {
        Picture->OnChange = nullptr;
        Picture->OnEffectComplete = nullptr;
    }
    if (FTabControl) FTabControl->TabList().Remove(this);
}

void TdobImageTab::AssignTo(TdobImageTab& Dest) const {
    if (&Dest == this) return;
    Dest.SetCaption(FCaption);
    Dest.SetGlyph(FGlyph);
    Dest.FBackgroundActive.Assign(FBackgroundActive);
    Dest.FBackgroundDisabled.Assign(FBackgroundDisabled);
    Dest.FBackgroundHot.Assign(FBackgroundHot);
    Dest.FBackgroundNormal.Assign(FBackgroundNormal);
    Dest.SetLayout(FLayout);
    Dest.SetMargin(FMargin);
    Dest.SetSpacing(FSpacing);
    Dest.SetWordWrap(FWordWrap);
    Dest.SetGUITypes(FGUITypes);
    Dest.SetModified(FModified);
}

bool TdobImageTab::Active() const {
    return (FState == itsActive && FStateDelayed == itsNone) || FStateDelayed == itsActive;
}

void TdobImageTab::SetActive(bool Value) {
    if (Value && TabVisible()) StateSet(itsActive);
}

void TdobImageTab::SetEnabled(bool Value) {
    if (Value) {
        StateSet(itsNormal);
        return;
    }
    const bool WasActive = FTabControl && FTabControl->ActiveTab() == this;
    StateSet(itsDisabled);
    if (WasActive) FTabControl->SetActiveTab(nullptr);
}

bool TdobImageTab::TabVisible() const {
    if (FState == itsHidden) return false;
    TdobImageTabControl* Control = TabControl();
    if (Control == nullptr) return true;
    return FGUITypes.Contains(Control->GUIType());
}

void TdobImageTab::SetTabVisible(bool Value) {
    if (Value) {
        // Only a hidden tab comes back; a shown one keeps its state.
        if (FState == itsHidden || FStateDelayed == itsHidden) StateSet(itsNormal);
        return;
    }
    const bool WasActive = FTabControl && FTabControl->ActiveTab() == this;
    StateSet(itsHidden);
    if (WasActive) FTabControl->ActiveTabReset();
}

void TdobImageTab::SetCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    TabUpdate();
}

void TdobImageTab::SetGlyph(const TdobImagePicture& Value) {
    FGlyph.Assign(Value);
    TabUpdate();
}

void TdobImageTab::SetGUITypes(TdobImageTabGUITypes Value) {
    if (Value == FGUITypes) return;
    FGUITypes = Value;
    TabUpdate();
    // TabVisible depends on these types, so the change may hide the active tab or bring a tab
    // back.
    if (FTabControl) FTabControl->ActiveTabReset();
}

void TdobImageTab::SetLayout(TdobGlyphLyout Value) {
    if (Value == FLayout) return;
    FLayout = Value;
    TabUpdate();
}

void TdobImageTab::SetMargin(int Value) {
    if (Value == FMargin) return;
    FMargin = Value;
    TabUpdate();
}

void TdobImageTab::SetModified(bool Value) {
    if (Value == FModified) return;
    FModified = Value;
    TabUpdate();
}

void TdobImageTab::SetSpacing(int Value) {
    if (Value == FSpacing) return;
    FSpacing = Value;
    TabUpdate();
}

void TdobImageTab::SetWordWrap(bool Value) {
    if (Value == FWordWrap) return;
    FWordWrap = Value;
    TabUpdate();
}

void TdobImageTab::SetColor(TColor Value) {
    FColor = Value;
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, ColorToQColor(Value, &Palette));
    setPalette(Palette);
}

QString TdobImageTab::SetTabName(const QString& Value) {
    // TabNameCheck would find this very tab, so a change of letter case alone, "Page" to "PAGE",
    // skips it. A tab outside a control takes any name, even an empty one; SetTabControl checks it
    // on entry.
    if (FTabControl && !StringCompare(Value, FTabName)) {
        const QString Refusal = FTabControl->TabList().TabNameCheck(Value);
        if (!Refusal.isEmpty()) return Refusal;
    }
    if (FCaption == FTabName) FCaption = Value;
    FTabName = Value;
    TabsChanged();
    TabUpdate();
    return {};
}

// The parent widget is the fallback for a child outside the list, as when the constructor's
// SetTabControl refused an empty name.
TdobImageTabControl* TdobImageTab::TabControl() const {
    if (FTabControl) return FTabControl;
    return dynamic_cast<TdobImageTabControl*>(parentWidget());
}

QString TdobImageTab::SetTabControl(TdobImageTabControl* Control) {
    if (Control == FTabControl) return {};
    if (Control) {
        const QString Refusal = Control->TabList().TabNameCheck(FTabName);
        if (!Refusal.isEmpty()) return Refusal;
    }
    // The name was checked first, so a refused tab keeps its old place. Remove must precede Add:
    // it sets FTabControl to null and would otherwise wipe the new link.
    if (FTabControl) FTabControl->TabList().Remove(this);
    if (Control) Control->TabList().Add(this);
    return {};
}

int TdobImageTab::TabIndex() const {
    return FTabControl ? FTabControl->TabList().IndexOf(this) : -1;
}

void TdobImageTab::SetTabIndex(int Value) {
    if (FTabControl) FTabControl->TabList().TabIndexSet(this, Value);
}

void TdobImageTab::TabUpdate() {
    if (FTabControl == nullptr || FTabControl->Destroying()) return;
    if (FTabControl->TabAutosize()) FTabControl->Realign();
    FTabControl->update();
}

void TdobImageTab::TabsChanged() {
    if (FTabControl) FTabControl->TabList().Changed();
}

// Hidden and pending-free states share the normal picture, so going from hidden to normal involves
// a single picture.
TdobImagePicture& TdobImageTab::BackgroundOf(TdobImageTabState State) {
    switch (State) {
        case itsActive:
            return FBackgroundActive;
        case itsHot:
            return FBackgroundHot;
        case itsDisabled:
            return FBackgroundDisabled;
        default:
            return FBackgroundNormal;
    }
}

void TdobImageTab::StateSet(TdobImageTabState Value) {
    if (Value == FStateDelayed) return;
    // A change still pending is overtaken: its state counts as reached without showing or hiding
    // the page. If hot is pending when active arrives, FState becomes hot and FStateDelayed
    // active, and the hot background is the one to leave.
    if (FStateDelayed != itsNone) FState = FStateDelayed;
    FStateDelayed = Value;
    if (Value == itsActive && FGlyph.EffectEnabled()) FGlyph.EffectExecute(fedShow);
    TdobImagePicture& Next = BackgroundOf(Value);
    TdobImagePicture& Current = BackgroundOf(FState);
    // The address test matters for hidden to normal, where both are the same picture: there is
    // nothing to end, so the change completes at once below.
    if (Next.EffectEnabled() && Current.EffectEnabled() && &Next != &Current) {
        Current.EffectTerminate();  // its completion finishes the change
        return;
    }
    // Activation does not wait for the old picture to hide; it goes straight on to StateComplete.
    if (!Next.EffectEnabled() && Current.EffectEnabled() && Value != itsActive) {
        Current.EffectExecute(fedHide);  // likewise
        return;
    }
    StateComplete();
}

void TdobImageTab::StateComplete() {
    // Nothing pending: an effect that merely finished showing.
    if (FStateDelayed == itsNone) return;
    if (FStateDelayed == FState) return;
    // Both fields are settled before the page or an effect is touched, so a nested call from there
    // finds nothing pending.
    FState = FStateDelayed;
    FStateDelayed = itsNone;
    if (FState == itsActive)
        PageShow();
    else
        hide();
    TdobImagePicture& Background = BackgroundOf(FState);
    if (Background.EffectEnabled())
        Background.EffectExecute(fedShow);
    else
        TabUpdate();
}

namespace {

// Qt's focus chain is a ring through the whole window, hence the ancestor test and the stop at
// Page; Guard bounds the walk at 10000 steps.
QWidget* FirstFocusableChild(QWidget* Page) {
    QWidget* W = Page->nextInFocusChain();
    for (int Guard = 0; W && W != Page && Guard < 10000; ++Guard, W = W->nextInFocusChain()) {
        if (!Page->isAncestorOf(W)) continue;
        // The TabFocus bit leaves out widgets that take focus by click only. isVisibleTo asks
        // whether the child would show once Page does, so it works before the window is on screen.
        if ((W->focusPolicy() & Qt::TabFocus) && W->isEnabled() && W->isVisibleTo(Page)) return W;
    }
    return nullptr;
}

}  // namespace

void TdobImageTab::PageShow() {
    show();
    raise();
    if (QWidget* First = FirstFocusableChild(this))
        First->setFocus(Qt::TabFocusReason);
    else if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
}

void TdobImageTab::PaintTo(QPainter& Canvas, TdobImageTabPosition Position, const QRect& R,
                           const QFont& Font) {
    Q_UNUSED(Position);
    TdobImageTabControl* Control = FTabControl;
    const int BorderSpace = Control ? Control->TabBorderSpace() : 4;
    QRect Client = R, TextRect, GlyphRect;
    GlyphTextRectsCalc(Font, FCaption, FGlyph.PictureBitmap(), FLayout, false, FWordWrap, FSpacing, FMargin,
                       0, 0, BorderSpace, Client, TextRect, GlyphRect);
    const TdobImageTabState Shown = FState;
    AlphaBitmapStretchDraw(Canvas, BackgroundOf(Shown).PictureBitmapToDraw(), R,
                           Control ? Control->SideHeight() : 8, Control ? Control->SideWidth() : 8);
    const bool HasGlyph = !FGlyph.Picture().Empty();
    if (HasGlyph) {
        const QImage& Bitmap = FGlyph.PictureBitmapToDraw();
        // The layout was computed from PictureBitmap, and the bitmap drawn may differ in size, so
        // it is centred: 16 pixels in a width of 24 start 4 in.
        const QRect Target(GlyphRect.x() + (GlyphRect.width() - Bitmap.width()) / 2,
                           GlyphRect.y() + (GlyphRect.height() - Bitmap.height()) / 2, Bitmap.width(),
                           Bitmap.height());
        AlphaBlendDraw(Bitmap, Canvas, Bitmap.rect(), Target);
    }
    if (!FCaption.isEmpty()) {
        Canvas.setFont(Font);
        int Flags = Qt::TextDontClip | (FWordWrap ? Qt::TextWordWrap : 0);
        Flags |= (!HasGlyph || FLayout == glGlyphTop) ? Qt::AlignHCenter : Qt::AlignLeft;
        QRect Where = TextRect;
        if (!HasGlyph || FLayout == glGlyphLeft) {
            // Measured with the width and wrap flags used for drawing, so wrapped lines are
            // centred as one block: text 16 high in a rectangle 40 high starts 12 down.
            const int Height =
                QFontMetrics(Font).boundingRect(QRect(0, 0, TextRect.width(), 0), Flags, FCaption).height();
            Where = QRect(TextRect.x(), TextRect.y() + (TextRect.height() - Height) / 2, TextRect.width(),
                          Height);
        }
        Canvas.drawText(Where, Flags | Qt::AlignTop, FCaption);
    }
    if (FModified && Control) {
        const QImage& Mark = Control->GlyphModified().PictureBitmapToDraw();
        AlphaBlendDraw(Mark, Canvas, Mark.rect(), QRect(R.topLeft() + QPoint(4, 4), Mark.size()));
    }
    FTabRect = R;
}

// No tab is freed here: Add made them child widgets, which Qt deletes with their parent. Clearing
// the links keeps their destructors from calling Remove on a dead list.
TdobImageTabs::~TdobImageTabs() {
    OnChange = nullptr;
    for (TdobImageTab* Tab : FList) Tab->FTabControl = nullptr;
}

void TdobImageTabs::Add(TdobImageTab* Tab) {
    if (Tab == nullptr || IndexOf(Tab) >= 0) return;
    FList.push_back(Tab);
    Tab->FTabControl = FTabControl;
    if (FTabControl && Tab->parentWidget() != FTabControl) {
        // QWidget::setParent hides the widget, so an active page must be shown again.
        const bool Shown = Tab->Active();
        Tab->setParent(FTabControl);
        if (Shown) Tab->show();
    }
    if (FTabControl) Tab->setGeometry(FTabControl->AdjustClientRect());
    Changed();
}

void TdobImageTabs::Remove(TdobImageTab* Tab) {
    const auto Where = std::find(FList.begin(), FList.end(), Tab);
    if (Where == FList.end()) return;
    FList.erase(Where);
    // Cut before TabRemoved, so the tab's TabUpdate no longer reaches the control. The tab is not
    // freed and keeps its parent.
    Tab->FTabControl = nullptr;
    if (FTabControl) FTabControl->TabRemoved(Tab);
    Changed();
}

void TdobImageTabs::Clear() {
    while (!FList.empty()) {
        TdobImageTab* Tab = FList.back();
        // Once removed, the tab has no control, so its destructor does not call Remove again.
        Remove(Tab);
        delete Tab;
    }
}

int TdobImageTabs::IndexOf(const TdobImageTab* Tab) const {
    const auto Where = std::find(FList.begin(), FList.end(), Tab);
    return Where == FList.end() ? -1 : int(Where - FList.begin());
}

TdobImageTab* TdobImageTabs::Find(const QString& Name) const {
    for (TdobImageTab* Tab : FList)
        if (StringCompare(Tab->TabName(), Name)) return Tab;
    return nullptr;
}

TdobImageTab* TdobImageTabs::TabByName(const QString& Name, QString* Error) const {
    TdobImageTab* Tab = Find(Name);
    if (Tab == nullptr && Error) *Error = QStringLiteral("Tab \"%1\" not found").arg(Name);
    return Tab;
}

QString TdobImageTabs::TabNameCheck(const QString& Name) const {
    if (Name.isEmpty()) return QStringLiteral("Tab should have name");
    if (Find(Name)) return QStringLiteral("Tab with name \"%1\" already exists").arg(Name);
    return {};
}

void TdobImageTabs::TabIndexSet(TdobImageTab* Tab, int NewIndex) {
    const int Index = IndexOf(Tab);
    if (Index < 0 || FList.empty()) return;
    // NewIndex is the final position, because the tab is taken out before it is put back: with A,
    // B, C, D, moving A to 2 gives B, C, A, D.
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    if (NewIndex == Index) return;
    FList.erase(FList.begin() + Index);
    FList.insert(FList.begin() + NewIndex, Tab);
    Changed();
}

void TdobImageTabs::TabNamesGet(QStringList& Names) const {
    Names.clear();
    for (const TdobImageTab* Tab : FList) Names.append(Tab->TabName());
}

void TdobImageTabs::Changed() {
    if (FTabControl && FTabControl->Destroying()) return;
    if (FTabControl && FTabControl->Designer()) FTabControl->Designer()->TabsUpdatedEvent();
    if (OnChange) OnChange(this);
}

TdobImageTabDecoration::TdobImageTabDecoration(TdobImageTabControl* TabControl) : FTabControl(TabControl) {
    // OnChange is read when the picture changes, so a handler may be assigned later. The font
    // setters call Repaint and do not fire it.
    FBackground.OnChange = [this](TdobImagePicture*) {
        if (OnChange) OnChange(this);
    };
}

void TdobImageTabDecoration::Assign(const TdobImageTabDecoration& Source) {
    if (&Source == this) return;
    FFontColor = Source.FFontColor;
    FFontStyles = Source.FFontStyles;
    FBackground.Assign(Source.FBackground);
    Repaint();
}

void TdobImageTabDecoration::SetFontColor(TColor Value) {
    if (Value == FFontColor) return;
    FFontColor = Value;
    Repaint();
}

void TdobImageTabDecoration::SetFontStyles(TFontStyles Value) {
    if (Value == FFontStyles) return;
    FFontStyles = Value;
    Repaint();
}

void TdobImageTabDecoration::Repaint() {
    if (FTabControl && !FTabControl->Destroying()) FTabControl->update();
}

TdobImageTabControlDesignerBase::TdobImageTabControlDesignerBase(TdobImageTabControl* TabControl)
    : FTabControl(TabControl) {
    if (FTabControl) FTabControl->SetDesigner(this);
}

TdobImageTabControlDesignerBase::~TdobImageTabControlDesignerBase() {
    // Only a designer that is still registered takes itself off; a later one stays in place.
    if (FTabControl && FTabControl->Designer() == this) FTabControl->SetDesigner(nullptr);
}
