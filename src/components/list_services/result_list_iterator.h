#pragma once
// Fills a results list and walks it. Groups are found or created by caption
// (letter case ignored, through a cache), a walk never returns the same row
// twice even while the list changes under it, and the rows a walk marks leave
// the list only when the walk ends. Main thread only; the walk and the removal
// give the message pump a turn now and then.
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "components/adv_outlook_list.h"
#include "components/tag_system.h"
#include "foundation/fast_cache.h"

// The progress bar a walk advances (positions from 0 to Max).
class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual int Position() const = 0;
    virtual void SetPosition(int Value) = 0;
    virtual int Max() const = 0;
    virtual void SetMax(int Value) = 0;
};

// The text from the first "<img src=\"" up to and including the first
// "</img>" removed, when both occur in that order; any other text unchanged.
QString RemoveFormatingTags(const QString& Text);

struct TCachedGroup {
    TOutlookGroup* Group = nullptr;
    DWORD LastChecked = 0;
};

struct TCachedSuperGroup {
    POGLItem Group;
    DWORD LastChecked = 0;
};

class TResultListIterator {
public:
    explicit TResultListIterator(TAdvOutlookList* List);
    ~TResultListIterator();
    TResultListIterator(const TResultListIterator&) = delete;
    TResultListIterator& operator=(const TResultListIterator&) = delete;

    TAdvOutlookList* List() const { return FList; }

    // ---- Filling
    // Empties the list and both group caches.
    void Clear();
    // A row under the group of that caption (made when there is none); string 0
    // is Caption (with Data as its object), then the sub-items. The row, or nil
    // when the ignore list matched or the list made no group.
    POGLItem AddItem(const QString& Group, const QString& Caption, const QStringList& SubItems, void* Data);
    POGLItem AddItem(const QString& Group, const QString& Caption, const TStringList& SubItems, void* Data);
    // As AddItem, under a group within a super group, without the ignore test.
    POGLItem AddItemEx(const QString& SuperGroup, const QString& Group, void* Data,
                       const QStringList& SubItems, const QString& Caption);
    // The group of that caption (under a super-group row when given); nil
    // without one unless CreateIfNotFound.
    TOutlookGroup* GetGroup(const QString& GroupCaption, POGLItem SuperGroupParent, bool CreateIfNotFound);
    bool GroupExists(const QString& Caption, POGLItem SuperGroupParent);
    POGLItem AddSuperGroup(const QString& Caption) { return GetSuperGroup(Caption, true); }
    POGLItem GetSuperGroup(const QString& Caption, bool CreateIfNotFound);
    // Lower-cased words; a row whose group, caption or sub-items contain one is not added.
    void SetIgnoreList(const TStringList& List);

    // ---- Walking
    void StartIteration(bool RemoveIteratedItemsFromList, IProgressBar* ProgressBar);
    // The next row of the walk (document order, only rows that pass the
    // list's filter), nil at the end.
    POGLItem GetNextItemEx(bool OnlySelected, bool NoGroups, bool OnlyHighlighted);
    POGLItem GetNextItem() { return GetNextItemEx(false, false, false); }
    bool IterationInProgress() const { return bool(FCurItem); }
    POGLItem CurrentItem() const { return FCurItem; }
    void DoRemoveCurrentItem();
    void DoNotRemoveCurrentItem();
    // Removes the marked rows, then the groups left empty.
    void StopIteration();

    // ---- Reading and writing rows
    // The object held with string 0 of the current row; nil without one.
    void* GetItemsPointer();
    // String Column of the current row without its picture tag; "" out of range.
    QString GetItemsData(int Column);
    void* GetItemsPointerEx(POGLItem Item) const;
    QString GetItemsDataEx(POGLItem Item, int Column) const;
    QString GetItemAsLine() const { return GetItemAsLineEx(FCurItem); }
    // Every string without its picture tag, joined by "|".
    QString GetItemAsLineEx(POGLItem Item) const;
    QStringList GetItemAsArray() const;
    void SetItemsData(int Column, const QString& Data) { SetItemsDataEx(FCurItem, Column, Data); }
    void SetItemsDataEx(POGLItem Item, int Column, const QString& Data);

    // ---- Row tags (see tag_system.h). Each operation does nothing while no
    // tag system exists.
    // Opens the tag editor; true when it closed with OK.
    bool TagEditor();
    // The tag column made when missing and every row's tag cell written again.
    void TagSystemUpdate();
    void TagSystemSetTranslation(const TTagSystemTranslation& Translation);
    // Throws std::out_of_range "TagSystem: AddIgnoredColumn parameter out of range."
    // for an index outside 0 to 255.
    void TagSystemAddIgnoredColumn(int Index);
    void TagSystemClearIgnoredColumns();
    // Switches the tags on with that data file, only when the file exists; a
    // tag system switched on before is switched off (and writes its file) first.
    void TagSystemSetDataFile(const QString& FileName);
    TTagSystem* TagSystem() const { return FTagSystem.get(); }
    bool UseTagSystem() const { return FUseTagSystem; }

    bool NothingDone() const { return FNothingDone; }
    bool NothingChanged() const { return FNothingChanged; }

private:
    bool Ignored(const QString& Text) const;
    POGLItem AddRow(TOutlookGroup* Group, const QString& Caption, const QStringList& SubItems, void* Data);
    TFastStringList* CurrentData();
    bool Passes(POGLItem Row, bool OnlySelected, bool NoGroups, bool OnlyHighlighted);
    void Advance(IProgressBar* Bar) const;
    void Forget();

    TAdvOutlookList* FList;
    bool FUseTagSystem = false;
    POGLItem FCurItem;
    bool FRemIterItemsFromList = false;
    // In the order returned or marked; the sets answer membership by row serial.
    std::vector<POGLItem> FAlreadyDone;
    std::vector<POGLItem> FDeleteItems;
    QSet<quint64> FAlreadyDoneSet;
    QSet<quint64> FDeleteItemsSet;
    IProgressBar* FProgressBar = nullptr;
    TFastStringList* FItemData = nullptr;
    bool FItemDataFetched = false;
    bool FNothingDone = true;
    bool FNothingChanged = true;
    QStringList FIgnoreList;
    TFastCache<TCachedGroup> FGroupCache;
    TFastCache<TCachedSuperGroup> FSuperGroupCache;
    std::unique_ptr<TTagSystem> FTagSystem;
};
