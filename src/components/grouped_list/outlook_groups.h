#pragma once
// Handles on the groups of a grouped list. The list that made a handle owns
// it; every operation first checks that the handle's row is still a live row
// of that list and otherwise does nothing (nil, 0, false, an empty caption).
#include <QString>

#include "components/outlook_grouped_list.h"

class TOutlookGroup {
public:
    TOutlookGroup(TOutlookGroupedList* AList, POGLItem AItem) : OGLItem(AItem), List(AList) {}
    virtual ~TOutlookGroup() = default;
    TOutlookGroup(const TOutlookGroup&) = delete;
    TOutlookGroup& operator=(const TOutlookGroup&) = delete;

    POGLItem OGLItem;
    TOutlookGroupedList* List;

    bool IsValid() const;
    QString GetCaption() const;
    // The row's strings become Value alone.
    void SetCaption(const QString& Value);
    // The child at Index among all children, hidden or not, bounded by the
    // chain itself; nil when out of bounds.
    POGLItem GetChildOLGItem(int Index) const;
    POGLItem ChildOGLItem(int Index) const { return GetChildOLGItem(Index); }
    // The row's ChildCount: under a filter, the children that pass.
    int GetChildCount() const;
    int ChildCount() const { return GetChildCount(); }
    bool GetExpanded() const;
    void SetExpanded(bool Value);
    void* GetObject() const;
    void SetObject(void* Value);
    int GetTag() const;
    void SetTag(int Value);
    // A new item row under the group with an empty string list for the caller to
    // fill (string 0: caption and column 1); nil when no row could be added.
    TFastStringList* AddChild();
    TFastStringList* InsertChild(int Index);
    // Position of p among the children, -1 when it is not one of them.
    int ItemIndex(POGLItem p) const;
    // False when Index is out of bounds (as GetChildOLGItem).
    bool RemoveChild(int Index);
    void ClearChilds();

protected:
    TOGLItem* Row() const;
    static TFastStringList* EnsureStrings(TOGLItem* Item);
};

class TOutlookSuperGroup : public TOutlookGroup {
public:
    using TOutlookGroup::TOutlookGroup;
    // A new group row under the super group, with its string list.
    TFastStringList* AddChild();
};
