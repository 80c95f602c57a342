/*
 * Fills a grouped results list and walks over its rows, with an optional tag system working on the
 * same list. Adding a row finds or creates its group through a cache and then appends the texts. A
 * walk is StartIteration, GetNextItemEx until it returns null, then StopIteration; in between, the
 * current row is the state that GetItemsData, GetItemsPointer and the removal methods share. Rows
 * to be removed are only queued during the walk and leave the list in StopIteration, which keeps
 * the walk's place valid.
 */
#include "components/result_list_iterator.h"

#include <exception>

#include "foundation/assert_unit.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "platform/clock.h"

namespace {
const QString kImageOpen = QStringLiteral("<img src=\"");
const QString kImageClose = QStringLiteral("</img>");
}  // namespace

namespace {
// A walk or a removal that failed part-way ends there; the reason goes to the
// assertion log so that a cut-short walk is not taken for a finished one.
void ReportStoppedWalk(const char* Where) {
    QString Reason = QStringLiteral("unknown error");
    try {
        // Rethrows the exception being handled to learn its type, so this function may be called
        // only from a catch block; with no exception in flight, the bare throw terminates the
        // program.
        throw;
    } catch (const std::exception& E) {
        Reason = QString::fromUtf8(E.what());
    } catch (...) {
    }
    AssertEx_Log(QStringLiteral("TResultListIterator.%1 stopped: %2").arg(QLatin1String(Where), Reason));
}
}  // namespace

// Removes one image at most: from the first opening tag through the first closing tag, with
// everything between them. A closing tag that is missing (-1) or stands before the opening one
// makes Close less than Open, and the text comes back unchanged.
QString RemoveFormatingTags(const QString& Text) {
    const qsizetype Open = Text.indexOf(kImageOpen);
    if (Open < 0) return Text;
    const qsizetype Close = Text.indexOf(kImageClose);
    if (Close < Open) return Text;
    QString Result = Text;
    Result.remove(Open, Close + kImageClose.size() - Open);
    return Result;
}

// The caches are created without limits, so an entry can outlast the group it names. GetGroup and
// GetSuperGroup therefore check each hit against the list.
TResultListIterator::TResultListIterator(TAdvOutlookList* List)
    : FList(List),
      FGroupCache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT),
      FSuperGroupCache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT) {}

TResultListIterator::~TResultListIterator() {
    // The tag system writes its data file and gives the list its handlers back.
    FTagSystem.reset();
}

// ---- Filling

void TResultListIterator::Clear() {
    if (!FList) return;
    // A list operation the caller has opened stays open; only one started here is ended, also when
    // clearing throws.
    const bool Opened = !FList->InListOperation();
    if (Opened) FList->ListOperationStart();
    try {
        SmartUpdate();
        FList->ClearGroups();
        SmartUpdate();
    } catch (...) {
        if (Opened) FList->ListOperationEnd();
        throw;
    }
    if (Opened) FList->ListOperationEnd();
    // The walk's state and both caches refer to rows that no longer exist, so they are emptied
    // together with the list.
    Forget();
    FNothingChanged = false;
    FGroupCache.Clear();
    FSuperGroupCache.Clear();
    SmartUpdate();
    if (FUseTagSystem && FTagSystem) FTagSystem->Update();
}

bool TResultListIterator::Ignored(const QString& Text) const {
    if (FIgnoreList.isEmpty()) return false;
    const QString Lower = Text.toLower();
    // An empty word is contained in every text and would keep all rows out, so it is passed over.
    // The words are in lower case already: "Temp" is stored as "temp" and matches "C:\TEMP\x".
    for (const QString& Word : FIgnoreList)
        if (!Word.isEmpty() && Lower.contains(Word)) return true;
    return false;
}

void TResultListIterator::SetIgnoreList(const TStringList& List) {
    FIgnoreList.clear();
    for (int i = 0; i < List.Count(); ++i) FIgnoreList << List.Strings(i).toLower();
}

// Caption becomes string 0 and the sub items follow from 1, which is the column numbering of
// GetItemsData. Data is attached to string 0, where GetItemsPointer finds it. The result is null
// when no row was added or the ignore list took it out again.
POGLItem TResultListIterator::AddRow(TOutlookGroup* Group, const QString& Caption,
                                     const QStringList& SubItems, void* Data) {
    if (!FList || !Group) return nullptr;
    POGLItem Row;
    TFastStringList* Strings = FList->AddItem(Group, Row);
    if (!Strings) return nullptr;
    FNothingChanged = false;
    if (Data)
        Strings->AddObject(Caption, Data);
    else
        Strings->Add(Caption);
    for (const QString& Item : SubItems) Strings->Add(Item);
    if (FUseTagSystem && FTagSystem) {
        FTagSystem->UpdateItem(Row);
        // Tests the line as the list holds it after the tag system's update, so text that was not
        // among the arguments can exclude the row as well.
        if (Ignored(GetItemAsLineEx(Row))) {
            FList->DeleteItem(Row, true);
            return nullptr;
        }
    }
    return Row;
}

POGLItem TResultListIterator::AddItem(const QString& Group, const QString& Caption,
                                      const QStringList& SubItems, void* Data) {
    // Checked before GetGroup is called, so that a refused row does not leave a newly created
    // empty group behind.
    if (!FIgnoreList.isEmpty()) {
        if (Ignored(Group) || Ignored(Caption)) return nullptr;
        for (const QString& Item : SubItems)
            if (Ignored(Item)) return nullptr;
    }
    return AddRow(GetGroup(Group, nullptr, true), Caption, SubItems, Data);
}

POGLItem TResultListIterator::AddItem(const QString& Group, const QString& Caption,
                                      const TStringList& SubItems, void* Data) {
    if (Ignored(Group) || Ignored(Caption) || Ignored(SubItems.Text())) return nullptr;
    return AddRow(GetGroup(Group, nullptr, true), Caption, SubItems.ToStringList(), Data);
}

POGLItem TResultListIterator::AddItemEx(const QString& SuperGroup, const QString& Group, void* Data,
                                        const QStringList& SubItems, const QString& Caption) {
    // The super group has to exist first, because GetGroup reads its caption to build the key.
    const POGLItem Super = GetSuperGroup(SuperGroup, true);
    if (!Super) return nullptr;
    return AddRow(GetGroup(Group, Super, true), Caption, SubItems, Data);
}

// Groups are looked up by a lower-case key that includes the super group: "Run" under "Startup"
// becomes "startup:::run", so equal captions under different super groups stay apart. The list
// itself is not searched, only the cache.
TOutlookGroup* TResultListIterator::GetGroup(const QString& GroupCaption, POGLItem SuperGroupParent,
                                             bool CreateIfNotFound) {
    if (!FList) return nullptr;
    QString Key;
    if (SuperGroupParent) {
        const TFastStringList* Strings = FList->GetItemData(SuperGroupParent);
        if (!Strings || Strings->Count() == 0) return nullptr;
        Key = (Strings->Strings(0) + QStringLiteral(":::") + GroupCaption).toLower();
    } else {
        Key = GroupCaption.toLower();
    }
    // A cached group may have been deleted from the list since; it then counts as not found.
    if (const TCachedGroup* Cached = FGroupCache.Find(Key))
        if (FList->IsValidGroupItem(Cached->Group)) return Cached->Group;
    if (!CreateIfNotFound) return nullptr;
    TOutlookGroup* Group = FList->AddGroup(GroupCaption, SuperGroupParent);
    if (!Group) return nullptr;
    FGroupCache.Add(Key, TCachedGroup{Group, GetTickCount()});
    // Outside a list operation a new group is shown at once. During a bulk fill this is skipped,
    // which saves a refresh per group.
    if (!FList->InListOperation()) {
        FList->RefreshList();
        SmartUpdate();
    }
    return Group;
}

bool TResultListIterator::GroupExists(const QString& Caption, POGLItem SuperGroupParent) {
    return GetGroup(Caption, SuperGroupParent, false) != nullptr;
}

POGLItem TResultListIterator::GetSuperGroup(const QString& Caption, bool CreateIfNotFound) {
    if (!FList) return nullptr;
    TOutlookGroupedList& Rows = *FList->List();
    // A hit must still be a super group item and still be in the list's own collection, otherwise
    // the entry is stale and a new super group may be made.
    if (const TCachedSuperGroup* Cached = FSuperGroupCache.Find(Caption))
        if (Rows.IsSuperGroupItem(Cached->Group) && Rows.SuperGroupList1().ItemExists(Cached->Group.Get()))
            return Cached->Group;
    if (!CreateIfNotFound) return nullptr;
    TOutlookSuperGroup* Super = FList->AddSuperGroup(Caption);
    if (!Super || !Super->OGLItem) return nullptr;
    FSuperGroupCache.Add(Caption, TCachedSuperGroup{Super->OGLItem, GetTickCount()});
    if (!FList->InListOperation()) {
        FList->RefreshList();
        SmartUpdate();
    }
    return Super->OGLItem;
}

// ---- Walking

void TResultListIterator::Forget() {
    FCurItem = nullptr;
    FItemData = nullptr;
    FItemDataFetched = false;
    // Each vector has a set with the serial numbers of the same rows, which lets Passes test a row
    // without a search. The two must change together; a null row goes into the vector only.
    FAlreadyDone.clear();
    FAlreadyDoneSet.clear();
    FDeleteItems.clear();
    FDeleteItemsSet.clear();
}

void TResultListIterator::StartIteration(bool RemoveIteratedItemsFromList, IProgressBar* ProgressBar) {
    Forget();
    FNothingDone = true;
    // When set, GetNextItemEx queues each row it returns for deletion, unless
    // DoNotRemoveCurrentItem takes it back.
    FRemIterItemsFromList = RemoveIteratedItemsFromList;
    FProgressBar = ProgressBar;
    SmartUpdate();
    if (FProgressBar) {
        FProgressBar->SetPosition(0);
        // The bar moves once per row stepped over and once per queued deletion, for which the
        // selected rows are an estimate: 10 items with 3 selected give 13. An empty list gives 1,
        // so the maximum is not 0.
        const int Max = FList ? FList->GetItemCount() + FList->GetSelectedCount() : 0;
        FProgressBar->SetMax(std::max(1, Max));
    }
}

void TResultListIterator::Advance(IProgressBar* Bar) const {
    if (Bar) Bar->SetPosition(Bar->Position() + 1);
}

bool TResultListIterator::Passes(POGLItem Row, bool OnlySelected, bool NoGroups, bool OnlyHighlighted) {
    // This is what makes a restart from the top possible: rows returned or queued earlier are not
    // handed out again.
    if (FAlreadyDoneSet.contains(Row.Serial()) || FDeleteItemsSet.contains(Row.Serial())) return false;
    TOutlookGroupedList& Rows = *FList->List();
    if (NoGroups && (Rows.IsGroupItem(Row, true) || Rows.IsSuperGroupItem(Row, true))) return false;
    if (OnlySelected) {
        // With check boxes, selected means checked (state 1), otherwise highlighted.
        // OnlyHighlighted looks at the highlight in both cases, so the two filters can differ.
        if (FList->CheckBoxes() ? Row->iCheckState != 1 : !FList->IsItemSelected(Row, true)) return false;
    }
    if (OnlyHighlighted && !FList->IsItemSelected(Row, true)) return false;
    return FList->IsValidItem(Row);
}

// Steps through the list until Passes accepts a row, which becomes the current one. Null means the
// end or a failure. As the current row is then null, a further call starts at the top and can
// return only rows not done before.
POGLItem TResultListIterator::GetNextItemEx(bool OnlySelected, bool NoGroups, bool OnlyHighlighted) {
    if (!FList || !FList->GetNextItem(nullptr)) return nullptr;
    try {
        SmartUpdate();
        int Step = 1;
        // The list's item count is not 0 while it yields a first row.
        while (FList->GetNextItem(nullptr)) {
            // A row deleted since it was returned has no place in the list any
            // more: the walk starts again at the top and passes over what it did.
            const POGLItem From = FCurItem && FList->IsValidItem(FCurItem) ? FCurItem : POGLItem();
            FCurItem = FList->GetNextItem(From);
            Advance(FProgressBar);
            if (Step % 10 == 0) SmartUpdate();
            ++Step;
            if (!FCurItem) break;
            if (Passes(FCurItem, OnlySelected, NoGroups, OnlyHighlighted)) break;
        }
        FAlreadyDone.push_back(FCurItem);
        if (FCurItem) FAlreadyDoneSet.insert(FCurItem.Serial());
        if (FRemIterItemsFromList) {
            // The null that ends a walk is queued too. In this mode a walk that reached the end
            // therefore gives StopIteration a queue that is not empty, and empty groups are
            // cleaned up even if no row passed the filters.
            FDeleteItems.push_back(FCurItem);
            if (FCurItem) FDeleteItemsSet.insert(FCurItem.Serial());
        }
    } catch (...) {
        ReportStoppedWalk("GetNextItemEx");
        FCurItem = nullptr;
    }
    // The strings of the new row are fetched by CurrentData when first asked for.
    FItemData = nullptr;
    FItemDataFetched = false;
    return FCurItem;
}

void TResultListIterator::DoRemoveCurrentItem() {
    // A row may be queued twice, for instance here and by GetNextItemEx; StopIteration checks that
    // it is still valid before deleting it.
    FDeleteItems.push_back(FCurItem);
    if (FCurItem) FDeleteItemsSet.insert(FCurItem.Serial());
}

void TResultListIterator::DoNotRemoveCurrentItem() {
    if (!FCurItem) return;
    // Takes out every entry of the row, whichever way it was queued.
    std::erase(FDeleteItems, FCurItem);
    FDeleteItemsSet.remove(FCurItem.Serial());
}

void TResultListIterator::StopIteration() {
    if (FList && !FDeleteItems.empty()) {
        const bool Opened = !FList->InListOperation();
        if (Opened) FList->ListOperationStart();
        // Each chain is numbered once when the deletions are over: numbering
        // it after every deletion makes a long group cost quadratic time.
        TOutlookGroupedList& Rows = *FList->List();
        std::vector<POGLItem> Parents;
        QSet<quint64> ParentsSeen;
        bool RootTouched = false;
        try {
            for (std::size_t i = 0; i < FDeleteItems.size(); ++i) {
                const POGLItem Row = FDeleteItems[i];
                if (Row && FList->IsValidItem(Row)) {
                    // Read before the deletion, while the row still belongs to its chain.
                    TOGLItem* Parent = Row->Parent;
                    if (!Parent || Parent == Rows.RootItem().Get())
                        RootTouched = true;
                    else if (!ParentsSeen.contains(Parent->Serial())) {
                        // Many rows share a parent, so each parent is noted once. Top-level rows
                        // have none of their own and are covered by RootTouched.
                        ParentsSeen.insert(Parent->Serial());
                        Parents.push_back(Parent);
                    }
                    FList->DeleteItem(Row, false);
                }
                Advance(FProgressBar);
                if (i % 10 == 0) SmartUpdate();
            }
        } catch (...) {
            // The chains are numbered and the bulk operation closes below whatever happened.
            ReportStoppedWalk("StopIteration");
        }
        for (const POGLItem& Parent : Parents) Rows.ReindexChildren(Parent);
        if (RootTouched) Rows.ReindexChildren(nullptr);
        if (Opened) FList->ListOperationEnd();
        FNothingDone = false;
        FNothingChanged = false;
    }
    SmartUpdate();
    // FNothingDone is still true when nothing was queued, so a walk that only reads leaves empty
    // groups alone and skips the refresh.
    if (FList && !FNothingDone) {
        for (int Pass = 0; Pass < 2; ++Pass) {
            FList->DeleteEmptyGroups(true);
            FList->RefreshList();
        }
    }
    Forget();
}

// ---- Reading and writing rows

TFastStringList* TResultListIterator::CurrentData() {
    // Fetches the current row's strings once and keeps the pointer for further columns. If the row
    // is no longer valid, the list is asked again at each call instead of using the kept pointer.
    if (!FList || !FCurItem) return nullptr;
    // The row may have gone since the walk returned it.
    if (!FItemDataFetched || !FList->IsValidItem(FCurItem)) {
        FItemData = FList->GetItemData(FCurItem);
        FItemDataFetched = true;
    }
    return FItemData;
}

void* TResultListIterator::GetItemsPointer() {
    const TFastStringList* Data = CurrentData();
    return Data && Data->Count() > 0 ? Data->Objects(0) : nullptr;
}

// Column 0 is the caption. A column outside the row's strings, or no current row, gives an empty
// text.
QString TResultListIterator::GetItemsData(int Column) {
    const TFastStringList* Data = CurrentData();
    if (!Data || Column < 0 || Column >= Data->Count()) return {};
    return RemoveFormatingTags(Data->Strings(Column));
}

void* TResultListIterator::GetItemsPointerEx(POGLItem Item) const {
    const TFastStringList* Data = FList && Item ? FList->GetItemData(Item) : nullptr;
    return Data && Data->Count() > 0 ? Data->Objects(0) : nullptr;
}

// Reads any given row and leaves the walk's current row and its kept strings alone.
QString TResultListIterator::GetItemsDataEx(POGLItem Item, int Column) const {
    const TFastStringList* Data = FList && Item ? FList->GetItemData(Item) : nullptr;
    if (!Data || Column < 0 || Column >= Data->Count()) return {};
    return RemoveFormatingTags(Data->Strings(Column));
}

// Joins all columns, tags removed: "a", "b" and "c" give "a|b|c". AddRow matches the ignore list
// against this form.
QString TResultListIterator::GetItemAsLineEx(POGLItem Item) const {
    const TFastStringList* Data = FList && Item ? FList->GetItemData(Item) : nullptr;
    if (!Data) return {};
    QStringList Parts;
    for (int i = 0; i < Data->Count(); ++i) Parts << RemoveFormatingTags(Data->Strings(i));
    return Parts.join(QLatin1Char('|'));
}

QStringList TResultListIterator::GetItemAsArray() const {
    const TFastStringList* Data = FList && FCurItem ? FList->GetItemData(FCurItem) : nullptr;
    QStringList Parts;
    if (Data)
        for (int i = 0; i < Data->Count(); ++i) Parts << RemoveFormatingTags(Data->Strings(i));
    return Parts;
}

void TResultListIterator::SetItemsDataEx(POGLItem Item, int Column, const QString& Data) {
    if (!FList || !Item || !FList->IsValidItem(Item)) return;
    // The last list column is refused: with 5 columns, 0 to 3 are accepted, since 4 + 1 is not
    // below 5.
    if (Column < 0 || Column + 1 >= FList->Columns().Count()) return;
    const TFastStringList* Strings = FList->GetItemData(Item);
    // Writing the same text again is skipped, so FNothingChanged is cleared only by a real change.
    if (Strings && Column < Strings->Count() && Strings->Strings(Column) == Data) return;
    FList->UpdateColumnData(Item, Column, Data);
    FNothingChanged = false;
}

// ---- Row tags

bool TResultListIterator::TagEditor() {
    return FUseTagSystem && FTagSystem && FTagSystem->TagEditor();
}

void TResultListIterator::TagSystemUpdate() {
    if (FUseTagSystem && FTagSystem) FTagSystem->Update();
}

// Without a tag system the call has no effect and nothing is remembered, so TagSystemSetDataFile
// has to come first. The same holds for the ignored columns.
void TResultListIterator::TagSystemSetTranslation(const TTagSystemTranslation& Translation) {
    if (FUseTagSystem && FTagSystem) FTagSystem->SetTranslation(Translation);
}

void TResultListIterator::TagSystemAddIgnoredColumn(int Index) {
    // The index is checked even when there is no tag system to receive it.
    TTagSystem::CheckIgnoredColumn(Index);
    if (FUseTagSystem && FTagSystem) FTagSystem->AddIgnoredColumn(Index);
}

void TResultListIterator::TagSystemClearIgnoredColumns() {
    if (FUseTagSystem && FTagSystem) FTagSystem->ClearIgnoredColumns();
}

void TResultListIterator::TagSystemSetDataFile(const QString& FileName) {
    if (!FList || !SafeFileExists(FileName)) return;
    // The old tag system must be gone before the new one is built: it writes its file and returns
    // the list's handlers on destruction. Assignment alone would build the new one first.
    FTagSystem.reset();
    FTagSystem = std::make_unique<TTagSystem>(this, FList, FileName);
    FUseTagSystem = true;
}
