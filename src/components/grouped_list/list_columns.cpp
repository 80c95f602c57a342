/*
 * Keeps a list's columns in order and carries their changes to the owner. A column setter calls
 * into its collection, which raises OnChange unless an update block is open; font changes take the
 * separate OnRefresh route. Inserting and deleting also maintain the header section number stored
 * in each column, with the owning list as the source when there is one. The settings objects
 * further down copy values between instances while keeping their own event handlers.
 */
#include "components/list_columns.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// ---- TAdvOutlookColumn

TAdvOutlookColumn::TAdvOutlookColumn(TAdvOutlookColumns* Collection) : FCollection(Collection) {
    // The handlers capture this, which holds because a column can be neither copied nor moved.
    FFont.OnChange = [this] { Refresh(); };
    FHeaderFont.OnChange = [this] { Refresh(); };
}

TAdvOutlookColumn::~TAdvOutlookColumn() = default;

int TAdvOutlookColumn::Index() const {
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TAdvOutlookColumn::SetIndex(int Value) {
    if (FCollection) FCollection->Move(Index(), Value);
}

QString TAdvOutlookColumn::GetDisplayName() const {
    if (!FCaption.isEmpty()) return FCaption;
    // The number is the zero-based index, so the third column shows "Data column 2".
    return QStringLiteral("Data column ") + QString::number(Index());
}

void TAdvOutlookColumn::SetCaption(const QString& Value) {
    FCaption = Value;
    Changed();
}

void TAdvOutlookColumn::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}

void TAdvOutlookColumn::SetVisible(bool Value) {
    FVisible = Value;
    Changed();
}

void TAdvOutlookColumn::Changed() {
    if (FCollection) FCollection->Update(this);
}

void TAdvOutlookColumn::Refresh() {
    if (FCollection) FCollection->Refreshed();
}

void TAdvOutlookColumn::Assign(const TAdvOutlookColumn& Source) {
    // Assigning a column to itself would only raise events. Otherwise the setters notify one by
    // one; wrap the call in BeginUpdate and EndUpdate to merge the OnChange events into one.
    if (&Source == this) return;
    SetCaption(Source.FCaption);
    SetWidth(Source.FWidth);
    SetFont(Source.FFont);
    SetColor(Source.FColor);
    SetAlignment(Source.FAlignment);
    SetColumnType(Source.FColumnType);
    SetURLType(Source.FURLType);
    SetHeaderFont(Source.FHeaderFont);
    SetHeaderColor(Source.FHeaderColor);
    SetHeaderColorTo(Source.FHeaderColorTo);
    SetHeaderGradientDir(Source.FHeaderGradientDir);
    SetHeaderAlignment(Source.FHeaderAlignment);
    SetHeaderImageIndex(Source.FHeaderImageIndex);
    HeaderHint = Source.HeaderHint;
    HeaderShowHint = Source.HeaderShowHint;
    Hint = Source.Hint;
    ShowHint = Source.ShowHint;
    SetSortType(Source.FSortType);
    SetGroupImageIndex(Source.FGroupImageIndex);
}

// ---- TAdvOutlookColumns

TAdvOutlookColumns::TAdvOutlookColumns(void* AOwner, IAdvOutlookColumnsList* List)
    : FOwner(AOwner), FList(List) {}

TAdvOutlookColumns::~TAdvOutlookColumns() {
    // The handlers go first, so nothing that happens while the columns are destroyed can reach the
    // owner.
    OnChange = nullptr;
    OnRefresh = nullptr;
    FItems.clear();
}

TAdvOutlookColumn* TAdvOutlookColumns::Add() {
    return Insert(Count());
}

TAdvOutlookColumn* TAdvOutlookColumns::Insert(int Index) {
    // With 3 columns, -5 becomes 0 and 99 becomes 3, which appends.
    Index = std::clamp(Index, 0, Count());
    auto Column = std::make_unique<TAdvOutlookColumn>(this);
    TAdvOutlookColumn* Result = Column.get();
    FItems.insert(FItems.begin() + Index, std::move(Column));
    // Asked after the insertion, so the list already finds the new column at Index.
    const int Section = FList ? FList->HeaderSectionIndexOf(Index) : Index;
    Result->FHeaderSecIndex = Section;
    Result->FHeaderSecOrgIndex = Section;
    Update(nullptr);
    return Result;
}

void TAdvOutlookColumns::Delete(int Index) {
    Items(Index);  // range check
    // Must run before the erase, because it reads the section of the column about to go. A list in
    // its own destruction is left out.
    if (FList && !FList->ListDestroying()) UpdateOnDeleteItem(Index);
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TAdvOutlookColumns::Clear() {
    // An empty collection raises no event.
    if (FItems.empty()) return;
    FItems.clear();
    Update(nullptr);
}

TAdvOutlookColumn* TAdvOutlookColumns::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[std::size_t(Index)].get();
}

int TAdvOutlookColumns::IndexOf(const TAdvOutlookColumn* Column) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[std::size_t(i)].get() == Column) return i;
    return -1;
}

void TAdvOutlookColumns::Move(int From, int To) {
    if (From < 0 || From >= Count()) return;
    // To is the final position. Moving 0 to 2 in A, B, C leaves B, C after the erase, and
    // inserting at 2 gives B, C, A. The section numbers travel with the column.
    To = std::clamp(To, 0, Count() - 1);
    if (From == To) return;
    auto Column = std::move(FItems[std::size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(Column));
    Update(nullptr);
}

void TAdvOutlookColumns::EndUpdate() {
    // Only the outermost EndUpdate notifies, even if nothing changed in between; a surplus call is
    // ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

void TAdvOutlookColumns::Update(TAdvOutlookColumn* /*Item*/) {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TAdvOutlookColumns::UpdateOnDeleteItem(int Index) {
    if (!FList || Index < 0 || Index >= Count()) return;
    const int Removed = FItems[std::size_t(Index)]->FHeaderSecIndex;
    for (auto& Column : FItems) {
        // Closes the gap: with sections 0, 1, 2, 3 and section 1 removed, 2 becomes 1 and 3
        // becomes 2.
        if (Column->FHeaderSecIndex > Removed) {
            --Column->FHeaderSecIndex;
            --Column->FHeaderSecOrgIndex;
        }
    }
}

// Reads the section numbers afresh from the list, for use after the order has changed. Raises no
// event.
void TAdvOutlookColumns::UpdateOnIndexChanged() {
    if (!FList) return;
    for (int i = 0; i < Count(); ++i) {
        const int Section = FList->HeaderSectionIndexOf(i);
        FItems[std::size_t(i)]->FHeaderSecIndex = Section;
        FItems[std::size_t(i)]->FHeaderSecOrgIndex = Section;
    }
}

// ---- Settings objects

void TURLSettings::Assign(const TURLSettings& Source) {
    FColor = Source.FColor;
    FFontStyle = Source.FFontStyle;
}

void TProgressAppearance::Assign(const TProgressAppearance& Source) {
    if (&Source == this) return;
    // The whole-object copy below also copies the source's handler, so this object's own is set
    // aside and put back before the event.
    auto Saved = std::move(OnChange);
    *this = Source;
    OnChange = std::move(Saved);
    Change();
}

TPreviewSetting::TPreviewSetting() {
    FFont.SetColor(clBlue);
    FFont.OnChange = [this] { Change(); };
}

void TPreviewSetting::Assign(const TPreviewSetting& Source) {
    if (&Source == this) return;
    // Stored without an event; the font copy that follows always notifies, and its handler already
    // sees the new column.
    FColumn = Source.FColumn;
    SetFont(Source.FFont);
    SetActive(Source.FActive);
}

void TSortSettings::SetSortGroups(bool Value) {
    FSortGroups = Value;
    Change();
}

void TSortSettings::SetSortSuperGroups(bool Value) {
    FSortSuperGroups = Value;
    Change();
}

void TSortSettings::SetGlyphDown(const QImage* Value) {
    // A null pointer leaves an empty picture. The event is raised even for the same picture.
    FGlyphDown = Value ? *Value : QImage();
    Change();
}

void TSortSettings::SetGlyphUp(const QImage* Value) {
    FGlyphUp = Value ? *Value : QImage();
    Change();
}

void TSortSettings::Assign(const TSortSettings& Source) {
    if (&Source == this) return;
    SetColumn(Source.FColumn);
    SetDirection(Source.FDirection);
    SetGlyphDown(&Source.FGlyphDown);
    SetGlyphUp(&Source.FGlyphUp);
}

void TLookUpSettings::Assign(const TLookUpSettings& Source) {
    // No self-check is needed: the setters ignore equal values.
    SetColumn(Source.FColumn);
    SetMethod(Source.FMethod);
}
