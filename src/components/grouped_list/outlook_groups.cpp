/*
 * Gives access to one group row of a list through a stored handle. Every operation resolves
 * OGLItem through List again, so the object may outlive its row: getters then return an empty,
 * zero or null value and setters do nothing. A row's texts live in a string list created on first
 * need, with the caption at entry 0. New children are made by List and handed back as their string
 * lists, ready to be filled.
 */
#include "components/outlook_groups.h"

TOGLItem* TOutlookGroup::Row() const {
    return List ? List->Resolve(OGLItem) : nullptr;
}

bool TOutlookGroup::IsValid() const {
    return Row() != nullptr;
}

TFastStringList* TOutlookGroup::EnsureStrings(TOGLItem* Item) {
    if (!Item->Data.data) {
        // A caption and a column or two, without regrowing.
        Item->Data.data.Emplace()->SetCapacity(2);
    }
    return Item->Data.data.get();
}

QString TOutlookGroup::GetCaption() const {
    const TOGLItem* Item = Row();
    if (!Item || !Item->Data.data || Item->Data.data->Count() == 0) return {};
    return Item->Data.data->Strings(0);
}

void TOutlookGroup::SetCaption(const QString& Value) {
    TOGLItem* Item = Row();
    if (!Item) return;
    TFastStringList* Strings = EnsureStrings(Item);
    // Drops every string of the row, not only the caption, so other columns must be filled after
    // this call.
    Strings->Clear();
    Strings->Add(Value);
}

POGLItem TOutlookGroup::GetChildOLGItem(int Index) const {
    const TOGLItem* Item = Row();
    if (!Item || Index < 0) return nullptr;
    TOGLItem* Child = Item->FirstChild;
    // Walks the sibling chain, so the cost grows with Index; an Index past the last child ends in
    // null.
    for (int i = 0; Child && i < Index; ++i) Child = Child->NextSibling;
    return Child;
}

int TOutlookGroup::GetChildCount() const {
    const TOGLItem* Item = Row();
    return Item ? Item->ChildCount : 0;
}

bool TOutlookGroup::GetExpanded() const {
    const TOGLItem* Item = Row();
    return Item && Item->States.Contains(nsExpanded);
}

void TOutlookGroup::SetExpanded(bool Value) {
    TOGLItem* Item = Row();
    if (!Item) return;
    if (Value)
        List->ExpandItem(Item);
    else
        List->CollapseItem(Item);
    List->View().Invalidate();
}

void* TOutlookGroup::GetObject() const {
    const TOGLItem* Item = Row();
    return Item ? Item->GroupObject : nullptr;
}

void TOutlookGroup::SetObject(void* Value) {
    if (TOGLItem* Item = Row()) Item->GroupObject = Value;
}

int TOutlookGroup::GetTag() const {
    const TOGLItem* Item = Row();
    return Item ? Item->Tag : 0;
}

void TOutlookGroup::SetTag(int Value) {
    if (TOGLItem* Item = Row()) Item->Tag = Value;
}

TFastStringList* TOutlookGroup::AddChild() {
    TOGLItem* Item = Row();
    if (!Item) return nullptr;
    POGLItem Child = List->AddItem(Item);
    // The handle is checked before Get is used, and callers must expect null when no valid row
    // came back.
    return List->IsValidItem(Child) ? EnsureStrings(Child.Get()) : nullptr;
}

TFastStringList* TOutlookGroup::InsertChild(int Index) {
    TOGLItem* Item = Row();
    if (!Item) return nullptr;
    // An empty group has no position to insert at, so Index is ignored and the child is appended.
    if (!Item->FirstChild) return AddChild();
    POGLItem Child = List->InsertItem(Item, Index);
    return List->IsValidItem(Child) ? EnsureStrings(Child.Get()) : nullptr;
}

int TOutlookGroup::ItemIndex(POGLItem p) const {
    const TOGLItem* Item = Row();
    if (!Item || !List->IsValidItem(p)) return -1;
    int Index = 0;
    for (const TOGLItem* Child = Item->FirstChild; Child; Child = Child->NextSibling, ++Index)
        if (Child == p.Get()) return Index;
    return -1;
}

bool TOutlookGroup::RemoveChild(int Index) {
    POGLItem Child = GetChildOLGItem(Index);
    if (!Child) return false;
    List->DeleteItem(Child, true);
    return true;
}

void TOutlookGroup::ClearChilds() {
    TOGLItem* Item = Row();
    if (!Item) return;
    POGLItem Group = Item;
    for (POGLItem Child = Item->FirstChild; Child && List->IsValidItem(Child);) {
        // Next is taken before the deletion, while Child can still be read. Both handles are then
        // checked again, and the loop stops if the group or the next child is no longer valid.
        POGLItem Next = Child->NextSibling;
        List->DeleteItem(Child, true);
        if (!List->IsValidItem(Group)) return;
        Child = Next;
    }
}

// Works like the group version, with the new row placed directly under the super group's row.
TFastStringList* TOutlookSuperGroup::AddChild() {
    TOGLItem* Item = Row();
    if (!Item) return nullptr;
    POGLItem Child = List->AddItem(Item);
    return List->IsValidItem(Child) ? EnsureStrings(Child.Get()) : nullptr;
}
