// The results list: construction, bulk operations, rows, counts, columns and
// header sections.
#include "components/adv_outlook_list.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "components/adv_outlook_panel.h"
#include "foundation/assert_unit.h"
#include "foundation/smart_updater.h"
#include "platform/clock.h"

// The list is a shell around FList, the control that holds and paints the rows, with FHeader above
// it and the filter bar below. The constructor wires these by callbacks: row events, captions,
// heights and sorting come in from FList, clicks and resizes from FHeader, and changed settings
// lead to a repaint, a re-sort or a rebuild of the sections. Cell texts live in a string list on
// each row. Column changes go through HeaderChanged, which rebuilds FSections and copies them to
// the header.
TAdvOutlookList::TAdvOutlookList(QWidget* Parent)
    : QFrame(Parent),
      FColumns(std::make_unique<TAdvOutlookColumns>(this, this)),
      FList(std::make_unique<TOutlookGroupedListControl>(this, this)) {
    TOutlookGroupedListControl& L = *FList;
    L.OnMouseUpOnItem = [this](TOutlookGroupedListControl*, Qt::MouseButton Button, Qt::KeyboardModifiers,
                               int X, int Y,
                               const TOGLItemHitInfo& HitInfo) { ListMouseUpOnItem(Button, X, Y, HitInfo); };
    L.OnMouseDownOnItem = [this](TOutlookGroupedListControl*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                 int, const TOGLItemHitInfo&) { FLookUpText.clear(); };
    L.OnItemDblClick = [this](TOutlookGroupedListControl*, POGLItem Item) { ListItemDblClick(Item); };
    L.OnCompareItems = [this](TOutlookGroupedList*, POGLItem A, POGLItem B, int Column, int& Result) {
        OnListCompareItems(A, B, Column, Result);
    };
    L.OnGetSortKeys = [this](TOutlookGroupedList*, const std::vector<TOGLItem*>& Rows, int Column,
                             std::vector<QString>& Keys) { return SortKeysOfChain(Rows, Column, Keys); };
    // This callback is handed no column, so it relies on FKeyedType and FKeyedColumn, which must
    // still describe the column the keys were made for when the comparison runs.
    L.OnCompareSortKeys = [this](TOutlookGroupedList*, const TOGLSortEntry& A, const TOGLSortEntry& B) {
        int Result = 0;
        CompareTexts(FKeyedType, FKeyedColumn, A.Item, B.Item, A.Key, B.Key, Result);
        return Result;
    };
    L.OnGetHint = [this](TOutlookGroupedListControl*, POGLItem Item, QString& HintText, QPoint& HintPos) {
        ListGetHint(Item, HintText, HintPos);
    };
    L.OnGetGroupImageIndex = [this](TOutlookGroupedListControl*, POGLItem, int& ImageIndex) {
        // Without a group column in range ImageIndex keeps the value the caller put in.
        if (FGroupColumn >= 0 && FGroupColumn < FColumns->Count())
            ImageIndex = FColumns->Items(FGroupColumn)->GroupImageIndex();
    };
    L.OnExpandItem = [this](TOutlookGroupedList*, POGLItem Item) {
        if (OnGroupExpand) OnGroupExpand(this, Item);
    };
    L.OnCollapsItem = [this](TOutlookGroupedList*, POGLItem Item) {
        if (OnGroupCollaps) OnGroupCollaps(this, Item);
    };
    L.OnSelectionChange = [this](TOutlookGroupedList*) { ListSelectionChange(); };
    // The options are changed in a local copy, so they take effect only when SetAutoOptions hands
    // the copy back.
    TOGLAutoOptions Auto = L.AutoOptions();
    Auto.Exclude(toAutoScrollOnExpand);
    Auto.Exclude(toAutoSort);
    L.SetAutoOptions(Auto);
    L.SetHideSelection(true);
    L.SetSearchType(TOGLSearchType::stNone);
    L.SetConsiderColHint(true);
    L.SetGroupShowCount(true);
    // A selected group's caption and count are white on the selection colour.
    L.SetGroupSelectionTextColor(clWhite);
    FSubIndentation = L.SubIndentation();
    L.SetItemDataSize(4);
    // A freed row may still stand in FIndexedItems; the flag makes GetItem rebuild that index
    // before it reads from it again.
    L.OnFreeItem = [this](TOutlookGroupedList*, POGLItem) { FItemsChanged = true; };
    L.OnDrawItem = [this](TOutlookGroupedListControl*, QPainter& Canvas, const QRect& R, POGLItem Item) {
        DrawItem(Canvas, Item, R);
    };
    // The first string of the row's data is the default caption. The list's own OnGetCaption runs
    // afterwards, so it sees that default and can replace it.
    L.OnGetCaption = [this](TOutlookGroupedList*, POGLItem Item, QString& Caption) {
        const TFastStringList* Data = Item && Item->Data.data ? Item->Data.data.get() : nullptr;
        if (Data && Data->Count() > 0) Caption = Data->Strings(0);
        if (OnGetCaption) OnGetCaption(this, Item, Caption);
    };
    // Preview text adds to the height of every child row: with an item height of 20 and an active
    // preview of 30 a row takes 50. A change to either value therefore has to be followed by
    // AdjustItemsSize, as SetItemHeight and PreviewChanged do.
    L.OnGetChildItemHeight = [this](TOutlookGroupedListControl*, const QFont&, int& Height) {
        Height = FItemHeight + (FPreviewSettings.Active() ? FPreviewSettings.Height() : 0);
    };
    L.SetDragType(dtOLE);
    L.SetDragOperations({doCopy, doMove});
    WireDragAndDrop();
    L.SetViewStyle(vsList);
    L.SetBorderStyle(bsNone);
    L.SetSelectionOptions({soMultiSelect, soRightClickSelect});
    L.SetHighlightSelected(true);
    L.installEventFilter(this);
    // In a Qt scroll area the mouse events arrive at the viewport and the key events at the area
    // itself, so both need the filter.
    L.viewport()->installEventFilter(this);
    // Without tracking Qt sends move events only while a button is held, and plain hovering would
    // go unnoticed.
    L.viewport()->setMouseTracking(true);

    FColumns->OnChange = [this](TAdvOutlookColumns*) { HeaderChanged(); };
    // During a bulk operation the repaint is left out, because ListOperationEnd makes one for the
    // whole batch.
    FColumns->OnRefresh = [this](TAdvOutlookColumns*) {
        if (!FbInListOperation) Repaint();
    };

    FGroupFont.SetColor(0xB96837);
    FGroupFont.SetBold(true);
    FGroupCountFont.SetColor(clBlack);
    // FList keeps its own fonts, so ours are copied over here once, and again by the OnChange
    // handlers below whenever they change.
    L.GroupFont().Assign(FGroupFont);
    L.GroupCountFont().Assign(FGroupCountFont);
    FGroupFont.OnChange = [this] { FList->GroupFont().Assign(FGroupFont); };
    FGroupCountFont.OnChange = [this] { FList->GroupCountFont().Assign(FGroupCountFont); };
    // Set before OnChange is attached, so that it asks for no repaint of a widget still being
    // built.
    FURLSettings.SetFontStyle({});
    FURLSettings.OnChange = [this](TURLSettings*) { Repaint(); };
    FProgressAppearance.OnChange = [this](TProgressAppearance*) { Repaint(); };
    FPreviewSettings.OnChange = [this](TPreviewSetting*) { PreviewChanged(); };
    FSortSettings.OnChange = [this](TSortSettings*) { SortItems(); };

    FHeader = new TAdvOutLookHeader(this, this);
    FHeader->setFixedHeight(25);
    FHeader->setFocusPolicy(Qt::NoFocus);
    FHeader->OnClick = [this](TAdvOutLookHeader*, int Section) { OnHeaderSectClick(Section); };
    FHeader->OnRightClick = [this](TAdvOutLookHeader*, int Section) { OnHeaderSectRightClick(Section); };
    FHeader->OnDblClick = [this](TAdvOutLookHeader*, int Section) { OnHeaderSectDblClick(Section); };
    FHeader->OnSized = [this](TAdvOutLookHeader*, int Section, int Width) { OnHeaderSized(Section, Width); };
    FHeader->installEventFilter(this);
    // The header reads the rows' scroll position when it paints, so each scroll step must repaint
    // it or the titles drift away from their columns. With FHeader as the context object the
    // connection ends when the header is deleted.
    QObject::connect(L.horizontalScrollBar(), &QScrollBar::valueChanged, FHeader,
                     [this] { FHeader->update(); });

    FLayout = new QVBoxLayout(this);
    FLayout->setSpacing(0);
    // One pixel on each side stays free of child widgets, the same margin SetBorderStyle gives for
    // bsSingle.
    FLayout->setContentsMargins(1, 1, 1, 1);
    FLayout->addWidget(FHeader);
    // The stretch factor of 1 gives the rows all the height that the header and the filter bar
    // leave over.
    FLayout->addWidget(FList.get(), 1);
    // Has to come before the next line, which adds the FcFilterBar made here to the layout.
    BuildFilterBar();
    FLayout->addWidget(FcFilterBar);

    FcProgressImage = CreateBusySpinner();
    FcProgressImage->setGeometry(0, 0, 1, 1);
    FcProgressImage->hide();
    FProgressTimer.SetInterval(80);
    FProgressTimer.OnTimer = [this](TTimer*) { ProgressTick(); };
    // Focus given to this widget goes on to the rows, so callers need not know about the inner
    // control.
    setFocusProxy(FList.get());
    resize(400, 300);
    FItemsChanged = true;
}

TAdvOutlookList::~TAdvOutlookList() {
    // Set before anything is torn down: HeaderChanged and OwnerFocusedItemChanged test it, so late
    // callbacks no longer rebuild sections or reach the panel.
    FDestroying = true;
    FcFilterTimer.SetEnabled(false);
    FProgressTimer.SetEnabled(false);
    // The header asks the rows for their scrolling while it paints: it goes first.
    delete FHeader;
    FHeader = nullptr;
    // The rows are freed here and not with the members, while the fields their callbacks write,
    // such as FItemsChanged, still exist.
    FList->BeginDestroy();
    FList.reset();
}

QString TAdvOutlookList::GetVersion() const {
    const int Nr = GetVersionNr();
    return QStringLiteral("%1.%2.%3.%4")
        .arg((Nr >> 24) & 0xFF)
        .arg((Nr >> 16) & 0xFF)
        .arg((Nr >> 8) & 0xFF)
        .arg(Nr & 0xFF);
}

void TAdvOutlookList::Repaint() {
    // update() only schedules a paint and Qt merges the requests, so calling this several times in
    // a row costs little. The viewport and the header are widgets of their own and are asked
    // separately.
    update();
    FList->viewport()->update();
    if (FHeader) FHeader->update();
}

// ---- Columns

QStringList TAdvOutlookList::ColumnCaptions() const {
    QStringList Captions;
    for (int i = 0; i < FColumns->Count(); ++i) Captions << FColumns->Items(i)->Caption();
    return Captions;
}

void TAdvOutlookList::ReplaceColumns(const QStringList& Captions) {
    // One column more than there are captions, since column 0 stays untitled and Captions[i - 1]
    // goes to column i. Three captions make four columns. Columns already there are reused, and
    // only the surplus is deleted, from the end.
    const int Count = int(Captions.size()) + 1;
    FColumns->BeginUpdate();
    while (FColumns->Count() > Count) FColumns->Delete(FColumns->Count() - 1);
    while (FColumns->Count() < Count) FColumns->Add();
    FColumns->Items(0)->SetCaption(QString());
    for (int i = 1; i < Count; ++i) FColumns->Items(i)->SetCaption(Captions[i - 1]);
    FColumns->EndUpdate();
}

// ---- Header

int TAdvOutlookList::HeaderHeight() const {
    return FHeader ? FHeader->height() : 0;
}

void TAdvOutlookList::SetHeaderHeight(int Value) {
    // A negative height is taken as 0, which hides the header without removing it from the layout.
    if (FHeader) FHeader->setFixedHeight(std::max(0, Value));
}

int TAdvOutlookList::HeaderScrollPos() const {
    return FList->horizontalScrollBar()->value();
}

bool TAdvOutlookList::HeaderHorzScrollBarVisible() const {
    return FList->horizontalScrollBar()->isVisible();
}

int TAdvOutlookList::HeaderListClientWidth() const {
    return FList->viewport()->width();
}

int TAdvOutlookList::GetMaxWidthOfColumn(int Column) {
    return FList->GetMaxWidthOfColumn(Column);
}

bool TAdvOutlookList::HeaderShowsSizingCursor() const {
    // When the hook is set its answer replaces the header's own.
    if (HeaderSizingCursorShown) return HeaderSizingCursorShown();
    return FHeader && FHeader->SizingCursorShown();
}

void TAdvOutlookList::SyncHeaderSections() {
    if (!FHeader) return;
    THeaderStrings& Strings = FHeader->Sections();
    // Holds back the header's painting, so the emptied and half-filled states in between are not
    // shown.
    Strings.BeginUpdate();
    Strings.Clear();
    for (std::size_t i = 0; i < FSections.size(); ++i) {
        Strings.Add(FSections[i].Text);
        // Add has just given the section a width measured from its text, so the column's width
        // must be set after it.
        Strings.SetWidth(int(i), FSections[i].Width);
    }
    Strings.EndUpdate();
    FHeader->update();
}

// ---- Properties

void TAdvOutlookList::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    const int M = Value == bsSingle ? 1 : 0;
    FLayout->setContentsMargins(M, M, M, M);
    update();
}

void TAdvOutlookList::SetCheckBoxes(bool Value) {
    FCheckBoxes = Value;
    Repaint();
}

void TAdvOutlookList::SetCheckBoxStyle(TCheckBoxStyle Value) {
    FCheckBoxStyle = Value;
    Repaint();
}

void TAdvOutlookList::SetColor(TColor Value) {
    FColor = Value;
    FList->SetColor(Value);
    Repaint();
}

int TAdvOutlookList::GroupItemHeight() const {
    return FList->GroupItemHeight();
}
void TAdvOutlookList::SetGroupItemHeight(int Value) {
    FList->SetGroupItemHeight(Value);
}

void TAdvOutlookList::SetGroupColumnDisplay(TGroupColumnDisplay Value) {
    if (FGroupColumnDisplay == Value) return;
    FGroupColumnDisplay = Value;
    // The display mode decides whether the group column has a section at all, so the sections are
    // rebuilt and not just repainted.
    HeaderChanged();
}

void TAdvOutlookList::SetItemHeight(int Value) {
    FItemHeight = Value;
    FList->AdjustItemsSize(false);
    Repaint();
}

void TAdvOutlookList::SetSelectionColor(TColor Value) {
    FSelectionColor = Value;
    FList->SetSelectionColor(Value);
}

void TAdvOutlookList::SetEmptyString(const QString& Value) {
    FsEmptyString = Value;
    FList->viewport()->update();
}

void TAdvOutlookList::SetImages(const std::vector<QImage>* Value) {
    // Only the pointer is kept: the caller's vector has to outlive its use here, or be replaced by
    // another call first.
    FImages = Value;
    FList->SetImages(Value);
    Repaint();
}

// ---- Bulk operations

void TAdvOutlookList::ListOperationStart() {
    // Operations do not nest. A second start is ignored and not counted, so the first
    // ListOperationEnd closes the operation.
    if (FbInListOperation) return;
    FbInListOperation = true;
    // The text is blanked for the length of the operation; ListOperationEnd puts the saved copy
    // back.
    FEmptyStringOrig = FsEmptyString;
    FsEmptyString.clear();
    // Lets pending events, paints among them, run before the rows are locked. Handlers run here
    // can call back into this list; a further ListOperationStart then returns at once, because the
    // flag is already set.
    QCoreApplication::processEvents();
    // What the pump ran may have closed the operation: open it again, so that
    // the lock taken here is the one its end releases.
    if (!FbInListOperation) {
        FbInListOperation = true;
        FEmptyStringOrig = FsEmptyString;
        FsEmptyString.clear();
    }
    FList->BeginUpdate();
}

void TAdvOutlookList::ListOperationEnd() {
    if (!FbInListOperation) return;
    // Cleared before the rows are unlocked and repainted, so code called from here on finds the
    // list in its normal state and may repaint.
    FbInListOperation = false;
    FsEmptyString = FEmptyStringOrig;
    FEmptyStringOrig.clear();
    FList->EndUpdate();
    Repaint();
    if (FOutlookPanel) {
        const DWORD Now = GetTickCount();
        // Rebuilding the panel is limited to once per 1500 ms unless the column count changed. The
        // unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 200
        // gives 456 ms, so no rebuild yet.
        if (FColumns->Count() != FPanelColumnCount || DWORD(Now - FPanelUpdated) > 1500) {
            FPanelUpdated = Now;
            FPanelColumnCount = FColumns->Count();
            FOutlookPanel->AdjustToAdvOutlookList();
            FOutlookPanel->ReGenerate();
        }
    }
    if (OnSelectionChange) OnSelectionChange(this);
}

void TAdvOutlookList::RefreshList() {
    // The check counts are left alone while a bulk operation is running.
    if (FbInListOperation) return;
    const TPointerList& Handles = FList->GroupList2();
    // The registry can change while the pump runs: walk a copy.
    std::vector<TOutlookGroup*> Groups;
    for (int i = 0; i < Handles.Count(); ++i) Groups.push_back(static_cast<TOutlookGroup*>(Handles.Items(i)));
    for (TOutlookGroup* Group : Groups) {
        if (!Group) continue;
        POGLItem Row = Group->OGLItem;
        if (FList->IsValidItem(Row)) {
            // Recounted from the children, not adjusted: only state 1 counts, so a child with the
            // mixed state 2 does not.
            int Count = 0;
            if (Row->ChildCount > 0) {
                // While filtering only the children shown count, as ChildCount does.
                for (TOGLItem* Child = Row->FirstChild; Child; Child = Child->NextSibling)
                    if (Child->iCheckState == 1 && FList->ItemPassFilter(Child)) ++Count;
            }
            SmartUpdate();
            // Checked a second time because events handled in SmartUpdate may have deleted the
            // row.
            if (FList->IsValidItem(Row)) {
                Row->iCheckedCount = Row->ChildCount > 0 ? Count : 0;
                RefreshGroupCheckState(Row, true);
            }
        }
        // Fires once for each group, not once per refresh, so a handler should be cheap.
        if (OnSelectionChange) OnSelectionChange(this);
    }
    Repaint();
}

void TAdvOutlookList::ClearGroups() {
    FList->Clear();
}

void TAdvOutlookList::DeleteEmptyGroups(bool bAlsoSuperGroups) {
    FList->DeleteEmptyGroups(bAlsoSuperGroups);
}

// ---- Rows and groups

TOutlookGroup* TAdvOutlookList::AddGroup(const QString& Caption, POGLItem ParentItem) {
    return FList->AddGroup(Caption, ParentItem);
}

TOutlookSuperGroup* TAdvOutlookList::AddSuperGroup(const QString& Caption) {
    return FList->AddSuperGroup(Caption);
}

TFastStringList* TAdvOutlookList::AddItem(TOutlookGroup* Group, POGLItem& OGLItem) {
    // Cleared first, so the caller's handle is null on each failing return and never a leftover
    // from an earlier call.
    OGLItem = nullptr;
    if (!Group || !FList->IsValidItem(Group->OGLItem)) return nullptr;
    OGLItem = FList->AddItem(Group->OGLItem);
    if (!OGLItem) return nullptr;
    // The string list belongs to the row. The returned pointer is for filling in the cells and
    // must not be deleted or kept beyond the row's life.
    TFastStringList* Strings = OGLItem->Data.data.Emplace();
    FItemsChanged = true;
    return Strings;
}

POGLItem TAdvOutlookList::AddItem(POGLItem ParentItem) {
    POGLItem Item = FList->AddItem(ParentItem);
    if (!Item) return nullptr;
    Item->Data.data.Emplace();
    FItemsChanged = true;
    return Item;
}

void TAdvOutlookList::DeleteItem(POGLItem Item, bool Reindex) {
    FList->DeleteItem(Item, Reindex);
}

TFastStringList* TAdvOutlookList::GetItemData(POGLItem Item, bool ASkipChecks) const {
    TOutlookInfo* Info = FList->GetItemData(Item, ASkipChecks);
    // Null both when the row is refused and when it carries no string list.
    return Info ? Info->data.get() : nullptr;
}

// Writes one cell. String i belongs to column i + 1, as column 0 has no string: iColumn 0 is
// checked against the type of column 1. Short rows are padded with empty strings first, so iColumn
// 3 on a row with one string adds three. From 100 up nothing is padded, and only a string already
// there can be written.
void TAdvOutlookList::UpdateColumnData(POGLItem Item, int iColumn, const QString& data, bool ASkipChecks) {
    if (!FList || !Item || (!ASkipChecks && !FList->IsValidItem(Item))) return;
    // A negative column names no string.
    if (iColumn < 0) return;
    TFastStringList* Strings = Item->Data.data.get();
    if (!Strings) return;
    while (iColumn < 100 && Strings->Count() <= iColumn) Strings->Add(QString());
    if (iColumn < Strings->Count() && iColumn + 1 < FColumns->Count()) {
        // The column's type decides what is accepted. Refused text, such as "12a" for a progress
        // column or "2" for a check box, leaves the old value in place without an error.
        switch (FColumns->Items(iColumn + 1)->ColumnType()) {
            case ctText:
            case ctURL:
                Strings->Put(iColumn, data);
                break;
            case ctCheckBox:
                if (data == QLatin1String("0") || data == QLatin1String("1")) Strings->Put(iColumn, data);
                break;
            case ctProgress: {
                bool Ok = false;
                data.toInt(&Ok);
                if (Ok) Strings->Put(iColumn, data);
                break;
            }
            case ctImage:
                // An image cell keeps a picture index only.
                {
                    bool Ok = false;
                    data.toInt(&Ok);
                    if (Ok) Strings->Put(iColumn, data);
                }
                break;
        }
    }
    if (!FbInListOperation) Repaint();
}

POGLItem TAdvOutlookList::CaptionToItem(const QString& ACaption, POGLItem GroupItem) {
    return FList->CaptionToItem(ACaption, GroupItem);
}

TOutlookGroup* TAdvOutlookList::GetGroup(int Index) {
    if (Index < 0 || Index >= GetGroupCount()) {
        AssertEx_Log(QStringLiteral("GetGroup: Index out of bounds (%1/%2)").arg(Index).arg(GetGroupCount()));
        return nullptr;
    }
    // The range check counts GroupList1, which holds the rows, while the group object comes from
    // GroupList2, so the two lists must stay equally long.
    return static_cast<TOutlookGroup*>(FList->GroupList2().Items(Index));
}

int TAdvOutlookList::GetGroupCount() const {
    return FList->GroupList1().Count();
}
int TAdvOutlookList::GetSuperGroupCount() const {
    return FList->SuperGroupList1().Count();
}

bool TAdvOutlookList::IsValidItem(POGLItem Item) const {
    return FList->IsValidItem(Item);
}

bool TAdvOutlookList::IsValidGroupItem(POGLItem Item) const {
    return FList->IsValidItem(Item) && FList->GroupList1().ItemExists(Item.Get());
}

bool TAdvOutlookList::IsValidGroupItem(TOutlookGroup* Item) {
    // The pointer is looked up in the registry before it is dereferenced, so a group that was
    // already deleted gives false and is not read.
    if (!Item || !FList->GroupList2().ItemExists(Item)) return false;
    if (IsValidGroupItem(Item->OGLItem)) return true;
    // This is more than a test: a group still registered whose row is gone gets removed, so a loop
    // over the groups by index can see them shift.
    FList->DeleteGroupByItem(Item->OGLItem);
    return false;
}

bool TAdvOutlookList::IsGroupItem(POGLItem Item, bool ASkipChecks) {
    return FList->IsGroupItem(Item, ASkipChecks);
}

POGLItem TAdvOutlookList::GetNextItem(POGLItem Item, bool) const {
    return FList->GetNextItem(Item);
}

POGLItem TAdvOutlookList::GetItem(int Index) {
    // Rebuilt after rows were added or freed, the filter switched, or rows
    // reordered (a sort, a move).
    if (FItemsChanged || FIndexedVersion != FList->StructureVersion()) {
        FIndexedItems.clear();
        for (POGLItem Row = FList->GetNextItem(nullptr); Row; Row = FList->GetNextItem(Row))
            FIndexedItems.push_back(Row);
        FItemsChanged = false;
        FIndexedVersion = FList->StructureVersion();
    }
    // Index counts from 1, and group rows count too: with five rows 1 to 5 are valid, while 0 and
    // 6 give null.
    if (Index < 1 || Index > int(FIndexedItems.size())) return nullptr;
    POGLItem Row = FIndexedItems[std::size_t(Index - 1)];
    return FList->IsValidItem(Row) ? Row : nullptr;
}

POGLItem TAdvOutlookList::GetRootItem() const {
    return FList->RootItem();
}
POGLItem TAdvOutlookList::GetFirstGroupItem() const {
    return FList->GetFirstGroupItem();
}
POGLItem TAdvOutlookList::ItemAtXY(int X, int Y) const {
    return FList->GetItemAt(X, Y, false);
}

// ---- Counts

int TAdvOutlookList::GetItemCount() const {
    // While filtering the count is of the item rows shown, whatever the size of the list.
    const int P = FList->ItemPointers().Count();
    // A large unfiltered list is counted by subtraction: 120 pointers less 8 groups and 2 super
    // groups makes 110 items. Smaller or filtered lists are walked row by row.
    if (P >= 100 && !FList->Filtering())
        return std::max(0, P - FList->GroupList1().Count() - FList->SuperGroupList1().Count());
    int Count = 0;
    for (POGLItem Row = FList->GetNextItem(nullptr); Row; Row = FList->GetNextItem(Row))
        if (!FList->IsGroupItem(Row, true)) ++Count;
    return Count;
}

int TAdvOutlookList::GetItemCountWithGroups() const {
    // The root's total serves only without a filter; with one, just the rows that GetNextItem
    // yields are counted.
    if (!FList->Filtering()) return FList->RootItem()->TotalCount;
    int Count = 0;
    for (POGLItem Row = FList->GetNextItem(nullptr); Row; Row = FList->GetNextItem(Row)) ++Count;
    return Count;
}

int TAdvOutlookList::GetCheckedCount() const {
    return FList->CheckedCount();
}
int TAdvOutlookList::GetSelectedCount() const {
    // Capped at the item count, which leaves out group rows: four selected rows in a list of three
    // items give 3.
    return std::min(GetItemCount(), FList->GetSelectedCount());
}

// ---- Selection, focus and ticks

void TAdvOutlookList::SelectItem(POGLItem Item) {
    if (!FList->IsValidItem(Item)) return;
    // Without multi-select the old selection goes first, so that at most this row stays selected.
    if (!FList->SelectionOptions().Contains(soMultiSelect)) FList->ClearSelection();
    FList->AddToSelection(Item, false);
    Repaint();
}

void TAdvOutlookList::UnSelectItem(POGLItem Item) {
    if (!FList->IsValidItem(Item)) return;
    FList->RemoveFromSelection(Item, true);
    Repaint();
}

void TAdvOutlookList::UnselectAll() {
    FList->ClearSelection();
    Repaint();
}

bool TAdvOutlookList::IsItemSelected(POGLItem Item, bool ASkipChecks) const {
    return FList->IsItemSelected(Item, ASkipChecks);
}

POGLItem TAdvOutlookList::GetFirstSelectedItem() const {
    return FList->GetFirstSelectedItem();
}

POGLItem TAdvOutlookList::NextSelectedItem(POGLItem Item) const {
    // A null Item starts the search at the top, and passing back each result goes on to the next
    // one. A stale row ends the search instead of restarting it.
    if (Item && !FList->IsValidItem(Item)) return nullptr;
    for (POGLItem Row = FList->GetNextItem(Item); Row; Row = FList->GetNextItem(Row))
        if (Row->States.Contains(nsSelected)) return Row;
    return nullptr;
}

POGLItem TAdvOutlookList::GetFocusedItem() const {
    return FList->FocusedItem();
}
void TAdvOutlookList::SetFocusedItem(POGLItem Value) {
    FList->SetFocusedItem(Value);
}

TAdvOutlookPanel* TAdvOutlookList::OutlookPanel() const {
    return FOutlookPanel.data();
}

void TAdvOutlookList::SetOutlookPanel(TAdvOutlookPanel* Value) {
    TAdvOutlookPanel* Old = FOutlookPanel.data();
    if (Old == Value) return;
    // List and panel point at each other and each setter calls the other. The new value is stored
    // before those calls, so a call coming back finds nothing to change and the recursion ends.
    FOutlookPanel = Value;
    // No real column count is -1, so the next ListOperationEnd rebuilds the new panel whatever the
    // time passed.
    FPanelColumnCount = -1;
    if (Old && Old->AdvOutlookList() == this) Old->SetAdvOutlookList(nullptr);
    if (Value && Value->AdvOutlookList() != this) Value->SetAdvOutlookList(this);
}

void TAdvOutlookList::OwnerFocusedItemChanged() {
    if (!FDestroying && FOutlookPanel) FOutlookPanel->ReGenerate();
}

bool TAdvOutlookList::ScrollIntoView(POGLItem Item, bool AutoScrollOnExpand) {
    return FList->IsValidItem(Item) && FList->ScrollIntoView(Item, AutoScrollOnExpand);
}

void TAdvOutlookList::CheckItem(POGLItem Item, bool bChecked) {
    if (FList->IsValidItem(Item)) FList->CheckItem(Item, bChecked);
}

void TAdvOutlookList::RefreshGroupCheckState(POGLItem Item, bool ASkipChecks) {
    if (!Item || (!ASkipChecks && !FList->IsValidItem(Item))) return;
    // 0 means none checked, 1 all and 2 some: with three children, counts of 0, 3 and 2 give
    // states 0, 1 and 2. Zero is tested first, so a group without children is unchecked, although
    // its counts are equal.
    if (Item->iCheckedCount == 0)
        Item->iCheckState = 0;
    else if (Item->iCheckedCount == Item->ChildCount)
        Item->iCheckState = 1;
    else
        Item->iCheckState = 2;
}

// ---- Columns and sections

int TAdvOutlookList::MapColumn(int Column) const {
    // Columns after the group column move down by one: with group column 2, column 3 maps to 2
    // while 1 and 2 stay. With -1 for no group column each column from 0 up is lowered.
    return Column > FGroupColumn ? Column - 1 : Column;
}

int TAdvOutlookList::MapColToHeaderSec(int ColIndex) const {
    if (ColIndex < 0 || ColIndex >= FColumns->Count()) return -1;
    return FColumns->Items(ColIndex)->HeaderSecIndex();
}

namespace {
// The one rule for whether a column has a section of its own. The section mapping, the numbering
// and the filling all use it and so agree. The index must be in range.
bool Displayed(const TAdvOutlookList& L, TAdvOutlookColumns& Cols, int i) {
    const TAdvOutlookColumn* C = Cols.Items(i);
    if (!C->Visible()) return false;
    if (i == L.GroupColumn() && L.GetGroupColumnDisplay() == gdHidden) return false;
    return !const_cast<TAdvOutlookList&>(L).IsPreviewColumn(i);
}
}  // namespace

int TAdvOutlookList::MapHeaderSecToCol(int SectionIndex) const {
    // Sections can be reordered, so the column is searched for. Undisplayed columns are passed
    // over because they keep an old section number that a displayed column may hold now.
    for (int i = 0; i < FColumns->Count(); ++i)
        if (Displayed(*this, *FColumns, i) && FColumns->Items(i)->HeaderSecIndex() == SectionIndex) return i;
    return SectionIndex;
}

int TAdvOutlookList::GetHeaderSecIndex(int ColIndex) const {
    // Goes by column position alone and ignores moved sections; MapColToHeaderSec gives the
    // section a column really has.
    return ColIndex > FGroupColumn && FGroupColumnDisplay == gdHidden ? ColIndex - 1 : ColIndex;
}

bool TAdvOutlookList::IsGroupColumn(int ColIndex) const {
    return ColIndex == FGroupColumn;
}

bool TAdvOutlookList::IsPreviewColumn(int ColIndex) const {
    return FPreviewSettings.Active() && FPreviewSettings.Column() == ColIndex && ColIndex >= 0 &&
           ColIndex < FColumns->Count();
}

int TAdvOutlookList::SectionWidth(int Index) const {
    return Index >= 0 && Index < int(FSections.size()) ? FSections[std::size_t(Index)].Width : 0;
}

void TAdvOutlookList::HeaderChanged() {
    if (FDestroying) return;
    TAdvOutlookColumns& Cols = *FColumns;
    // Starts with one blank section per column and then removes one for each column not shown. As
    // all are blank, only their number matters: five columns with a preview, a hidden group and an
    // invisible column leave two.
    FSections.assign(std::size_t(Cols.Count()), TListHeaderSection{});
    auto DeleteSection = [this](int Index) {
        if (Index >= 0 && Index < int(FSections.size())) FSections.erase(FSections.begin() + Index);
    };
    if (FPreviewSettings.Active() && FPreviewSettings.Column() >= 0 &&
        FPreviewSettings.Column() < Cols.Count())
        DeleteSection(Cols.Items(FPreviewSettings.Column())->HeaderSecIndex());
    if (FGroupColumn >= 0 && FGroupColumn < Cols.Count() && FGroupColumnDisplay == gdHidden) DeleteSection(0);
    // Must run before the loop below, which files captions and widths under the section numbers
    // assigned here.
    UpdateHeaderSecIndexes();
    for (int i = 0; i < Cols.Count(); ++i) {
        if (!Displayed(*this, Cols, i)) continue;
        const int S = Cols.Items(i)->HeaderSecIndex();
        if (S < 0 || S >= int(FSections.size())) continue;
        FSections[std::size_t(S)].Text = Cols.Items(i)->Caption();
        FSections[std::size_t(S)].Width = Cols.Items(i)->Width();
    }
    SyncHeaderSections();
    Repaint();
    for (int i = 0; i < Cols.Count(); ++i) {
        // The flags on the columns are refreshed last, before the panel is told to adjust itself
        // to this list.
        Cols.Items(i)->IsPreviewCol = IsPreviewColumn(i);
        Cols.Items(i)->IsGroupCol = IsGroupColumn(i);
    }
    if (FOutlookPanel) FOutlookPanel->AdjustToAdvOutlookList();
}

void TAdvOutlookList::UpdateHeaderSecIndexes() {
    TAdvOutlookColumns& Cols = *FColumns;
    const int N = Cols.Count();
    for (int i = 0; i < N; ++i) {
        // Hidden group and preview columns are left out because HeaderChanged has already removed
        // their sections; counting them again would drop one too many.
        const bool HiddenGroup = i == FGroupColumn && FGroupColumnDisplay == gdHidden;
        if (!HiddenGroup && !IsPreviewColumn(i) && !Cols.Items(i)->Visible() && !FSections.empty())
            FSections.erase(FSections.begin());
    }
    // Numbers the displayed columns without gaps in the order of their HeaderSecOrgIndex, picking
    // the lowest one left each time; on a tie the lower column wins. Values 4, 1 and 7 become
    // sections 1, 0 and 2.
    std::vector<bool> Placed(std::size_t(N), false);
    for (int Pos = 0;; ++Pos) {
        int Best = -1;
        for (int i = 0; i < N; ++i) {
            if (Placed[std::size_t(i)] || !Displayed(*this, Cols, i)) continue;
            if (Best < 0 || Cols.Items(i)->HeaderSecOrgIndex() < Cols.Items(Best)->HeaderSecOrgIndex())
                Best = i;
        }
        if (Best < 0) break;
        Cols.Items(Best)->SetHeaderSecIndex(Pos);
        Placed[std::size_t(Best)] = true;
    }
    // The result becomes the order the next call starts from. Undisplayed columns take part with
    // their last section number, which decides where they come in when shown again.
    for (int i = 0; i < N; ++i) Cols.Items(i)->SetHeaderSecOrgIndex(Cols.Items(i)->HeaderSecIndex());
}

void TAdvOutlookList::PreviewChanged() {
    TAdvOutlookColumns& Cols = *FColumns;
    const int P = FPreviewSettings.Column();
    if (FPreviewSettings.Active() && (P < 0 || P >= Cols.Count())) {
        // The handler is taken off while the preview is switched off, because SetActive would
        // otherwise call back into this method.
        auto Saved = std::move(FPreviewSettings.OnChange);
        FPreviewSettings.SetActive(false);
        FPreviewSettings.OnChange = std::move(Saved);
        AssertEx_Log(QStringLiteral("Invalid Preview Column"));
        return;
    }
    auto HiddenGroup = [this](int i) { return i == FGroupColumn && FGroupColumnDisplay == gdHidden; };
    // Undoes the shift of the previous preview column before the new one is applied, since the new
    // column's section must be read from the restored numbers. With the old preview at section 2,
    // columns at 2 and 3 go back to 3 and 4.
    if (FPreviewedColumn >= 0 && FPreviewedColumn < Cols.Count()) {
        const int From = Cols.Items(FPreviewedColumn)->HeaderSecIndex();
        for (int i = 0; i < Cols.Count(); ++i) {
            TAdvOutlookColumn* C = Cols.Items(i);
            if (i == FPreviewedColumn || HiddenGroup(i) || C->HeaderSecIndex() < From) continue;
            C->SetHeaderSecIndex(C->HeaderSecIndex() + 1);
            C->SetHeaderSecOrgIndex(C->HeaderSecOrgIndex() + 1);
        }
    }
    FPreviewedColumn = -1;
    if (FPreviewSettings.Active()) {
        // Closes the gap the preview column leaves: taken from section 2 of 0 to 4, the columns at
        // 3 and 4 move to 2 and 3. Both indexes shift together, because UpdateHeaderSecIndexes
        // sorts by the original one. The column itself keeps its number for the later undo.
        const int From = Cols.Items(P)->HeaderSecIndex();
        for (int i = 0; i < Cols.Count(); ++i) {
            TAdvOutlookColumn* C = Cols.Items(i);
            if (HiddenGroup(i) || C->HeaderSecIndex() <= From) continue;
            C->SetHeaderSecIndex(C->HeaderSecIndex() - 1);
            C->SetHeaderSecOrgIndex(C->HeaderSecOrgIndex() - 1);
        }
        FPreviewedColumn = P;
    }
    // Child rows include the preview height, so their sizes are stale once the preview changes.
    FList->AdjustItemsSize(false);
    HeaderChanged();
}

// ---- Widget

void TAdvOutlookList::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    if (FbInFilterMode) AdjustBar();
}

void TAdvOutlookList::leaveEvent(QEvent* Event) {
    QFrame::leaveEvent(Event);
    // No move event follows once the mouse is outside, so the hovered column is reset here.
    FMouseOverCol = -1;
}
