// The results list's features no window of the program switches on: rows
// dragged and dropped as a file-group descriptor or a file list, rows dragged
// between two lists, regrouping by another column, the header's colour styles
// and demo data.
#include <QHash>
#include <QMimeData>
#include <QUrl>
#include <QtEndian>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "foundation/rng_utils.h"
#include "foundation/smart_updater.h"
#include "platform/files.h"

namespace {

// FILEDESCRIPTORW: flags, class id, size, point, attributes, three file
// times, size high and low, then the name in 260 UTF-16 units.
constexpr int kDescriptorEntrySize = 4 + 16 + 8 + 8 + 4 + 3 * 8 + 4 + 4 + 2 * int(MAX_PATH);
constexpr int kNameOffset = kDescriptorEntrySize - 2 * int(MAX_PATH);
constexpr int kAttributesOffset = 4 + 16 + 8 + 8;
constexpr int kSizeLowOffset = kAttributesOffset + 4 + 3 * 8 + 4;
constexpr DWORD FD_ATTRIBUTES = 0x04;
constexpr DWORD FD_FILESIZE = 0x40;
constexpr DWORD kNormalFileAttributes = 0x80;
constexpr int kMaxFileContentsIndex = 256;

void PutDword(QByteArray& Block, int Offset, DWORD Value) {
    qToLittleEndian<quint32>(Value, Block.data() + Offset);
}

// The parts of Text before each "|"; the rest after the last one is dropped.
QStringList PartsOf(const QString& Text) {
    QStringList Parts = Text.split(QLatin1Char('|'));
    Parts.removeLast();
    return Parts;
}

// A dropped URL as a path: a Windows path spelt as a URL keeps its drive.
QString PathOfUrl(const QUrl& Url) {
    QString Path = Url.isLocalFile() ? Url.toLocalFile() : Url.toString();
    if (Path.size() >= 3 && Path[0] == QLatin1Char('/') && Path[2] == QLatin1Char(':')) {
        Path.remove(0, 1);
        Path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return Path;
}

}  // namespace

CLIPFORMAT CF_FILEGROUPDESCRIPTOR() {
    static const CLIPFORMAT Format = OGLRegisterClipboardFormat(QStringLiteral("FileGroupDescriptorW"));
    return Format;
}

CLIPFORMAT CF_FILECONTENTS() {
    static const CLIPFORMAT Format = OGLRegisterClipboardFormat(QStringLiteral("FileContents"));
    return Format;
}

// Both formats exist from the start, as the system registers them when the unit starts.
static const CLIPFORMAT kRegisteredAtStart[] = {CF_FILEGROUPDESCRIPTOR(), CF_FILECONTENTS()};

QByteArray BuildFileGroupDescriptor(const QStringList& Names) {
    QByteArray Block(4 + qsizetype(Names.size()) * kDescriptorEntrySize, '\0');
    PutDword(Block, 0, DWORD(Names.size()));
    for (int i = 0; i < int(Names.size()); ++i) {
        const int Entry = 4 + i * kDescriptorEntrySize;
        PutDword(Block, Entry, FD_ATTRIBUTES | FD_FILESIZE);
        PutDword(Block, Entry + kAttributesOffset, kNormalFileAttributes);
        PutDword(Block, Entry + kSizeLowOffset, 128);
        const QString Name = Names[i].left(int(MAX_PATH) - 1);
        for (int k = 0; k < Name.size(); ++k)
            qToLittleEndian<quint16>(Name[k].unicode(), Block.data() + Entry + kNameOffset + 2 * k);
    }
    return Block;
}

QStringList ParseFileGroupDescriptor(const QByteArray& Block, bool* Ok) {
    if (Ok) *Ok = false;
    if (Block.size() < 4) return {};
    const quint32 Count = qFromLittleEndian<quint32>(Block.constData());
    if (quint64(Block.size()) < 4 + quint64(Count) * kDescriptorEntrySize) return {};
    QStringList Names;
    for (quint32 i = 0; i < Count; ++i) {
        const char* Name = Block.constData() + 4 + qsizetype(i) * kDescriptorEntrySize + kNameOffset;
        QString Text;
        for (int k = 0; k < int(MAX_PATH); ++k) {
            const char16_t Unit = qFromLittleEndian<quint16>(Name + 2 * k);
            if (Unit == 0) break;
            Text += QChar(Unit);
        }
        Names << Text;
    }
    if (Ok) *Ok = true;
    return Names;
}

void TAdvOutlookList::WireDragAndDrop() {
    Q_UNUSED(kRegisteredAtStart);
    TOutlookGroupedListControl& L = *FList;
    L.OnOLEDragAllowed = [this](TOutlookGroupedListControl*, POGLItem Item, bool& Allowed) {
        OnListOLEDragAllowed(Item, Allowed);
    };
    L.OnOLEDragOver = [this](TOutlookGroupedListControl*, const QMimeData* DataObject,
                             Qt::KeyboardModifiers Shift, QPoint Pt, TDragState State, TDropEffect& Effect,
                             bool& Accept) {
        OnListOLEDragOver(DataObject, Shift, Pt, State, Effect, Accept);
    };
    L.OnOLEDrop = [this](TOutlookGroupedListControl*, const QMimeData* DataObject,
                         Qt::KeyboardModifiers Shift, QPoint Pt, const QStringList& Formats,
                         TDropEffect& Effect) { OnListOLEDrop(DataObject, Shift, Pt, Formats, Effect); };
    L.OnOLEGetClipboardFormats = [this](TOutlookGroupedListControl*, std::vector<TFormatEtc>& Formats) {
        OnListOLEGetClipboardFormats(Formats);
    };
    L.OnOLEGetData = [this](TOutlookGroupedListControl*, const TFormatEtc& FormatEtcIn, TStgMedium& Medium,
                            HRESULT& Result) { OnListOLEGetData(FormatEtcIn, Medium, Result); };
}

// ---- OLE drag and drop

namespace {
// The list a data object comes from when that list drags its rows as a drag
// between lists of the program; nullptr otherwise.
TOutlookGroupedListControl* ListDragSource(const QMimeData* DataObject) {
    const auto* Data = dynamic_cast<const TOGLDataObject*>(DataObject);
    TOutlookGroupedListControl* Source = Data ? Data->Owner() : nullptr;
    return Source && Source->DragType() == dtVCL ? Source : nullptr;
}
}  // namespace

void TAdvOutlookList::OnListOLEDragAllowed(POGLItem Item, bool& Allowed) {
    Allowed = DragDropSetting == ddEnabled;
    if (Allowed && OnOLEDragAllowed) OnOLEDragAllowed(this, Item, Allowed);
}

void TAdvOutlookList::OnListOLEDragOver(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                                        TDragState State, TDropEffect& Effect, bool& Accept) {
    if (DragDropSetting == ddDisabled) {
        Accept = false;
        return;
    }
    if (OnOLEDragOver) {
        OnOLEDragOver(this, DataObject, Shift, Pt, State, Effect, Accept);
        return;
    }
    // Past the enter the data object is the engine's, the drag's own.
    TOGLDragEngine* Engine = FList->GetDragEngine();
    const QMimeData* Data = DataObject || !Engine->GetDropActive() ? DataObject : Engine->GetDataObject();
    TOutlookGroupedListControl* Source = ListDragSource(Data);
    // Rows from another list of the program are copied: that list keeps them.
    if (Source) Effect = DROPEFFECT_COPY;
    if (State != dsDragEnter) {
        // A move keeps the answer the enter gave.
        Accept = true;
        return;
    }
    if (Source) {
        OnListDragOver(Source, Pt, Accept);
        return;
    }
    Accept = DataObject && (DataObject->hasFormat(OGLClipboardFormatToMime(CF_HDROP)) ||
                            DataObject->hasFormat(OGLClipboardFormatToMime(CF_FILEGROUPDESCRIPTOR())));
}

void TAdvOutlookList::OnListOLEDrop(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                                    const QStringList& Formats, TDropEffect& Effect) {
    if (OnOLEDrop) {
        OnOLEDrop(this, DataObject, Shift, Pt, Formats, Effect);
        return;
    }
    if (!DataObject) return;
    if (TOutlookGroupedListControl* Source = ListDragSource(DataObject)) {
        // A copy: the list the rows came from does not delete them.
        Effect = DROPEFFECT_COPY;
        OnListDragDrop(Source, Pt);
        return;
    }
    const POGLItem Target = FList->DropTargetGroup();
    if (!FList->IsValidItem(Target)) return;
    if (!DropFileList(DataObject, Target)) DropDescriptor(DataObject, Target);
}

bool TAdvOutlookList::DropFileList(const QMimeData* DataObject, POGLItem Target) {
    if (!DataObject->hasFormat(OGLClipboardFormatToMime(CF_HDROP))) return false;
    POGLItem Last;
    ListOperationStart();
    for (const QUrl& Url : DataObject->urls()) {
        const QString Path = PathOfUrl(Url);
        if (Path.isEmpty() || CaptionToItem(Path, Target)) continue;
        Last = AddItem(Target);
        if (Last) Last->Data.data->Add(Path);
    }
    ListOperationEnd();
    if (Last && FList->IsValidItem(Last)) {
        FList->SetFocusedItem(Last);
        FList->ScrollIntoView(Last, false);
    }
    FList->AdjustItemsSize(false);
    return true;
}

bool TAdvOutlookList::DropDescriptor(const QMimeData* DataObject, POGLItem Target) {
    const QString Mime = OGLClipboardFormatToMime(CF_FILEGROUPDESCRIPTOR());
    if (!DataObject->hasFormat(Mime)) return false;
    bool Ok = false;
    const QStringList Entries = ParseFileGroupDescriptor(DataObject->data(Mime), &Ok);
    if (!Ok) return true;
    POGLItem Last;
    ListOperationStart();
    for (const QString& Entry : Entries) {
        QStringList Parts = PartsOf(Entry);
        POGLItem Row = AddItem(Target);
        if (!Row) continue;
        if (FCheckBoxes && !Parts.isEmpty()) {
            Row->iCheckState = Parts.first().toInt() == 1 ? 1 : 0;
            if (Row->iCheckState == 1) ++Target->iCheckedCount;
            RefreshGroupCheckState(Target, true);
            Parts.removeFirst();
        }
        for (const QString& Part : Parts) Row->Data.data->Add(Part);
        if (OnOLEItemDrop) OnOLEItemDrop(this, Row, Parts);
        Last = Row;
    }
    // The list's ticked count takes the ticked rows too.
    FList->RefreshCheckedCount();
    ListOperationEnd();
    if (Last && FList->IsValidItem(Last)) {
        FList->SetFocusedItem(Last);
        FList->ScrollIntoView(Last, false);
    }
    return true;
}

void TAdvOutlookList::OnListOLEGetClipboardFormats(std::vector<TFormatEtc>& Formats) {
    if (OnOLEGetClipboardFormats) {
        OnOLEGetClipboardFormats(this, Formats);
        return;
    }
    TFormatEtc Format;
    Format.cfFormat = CF_FILEGROUPDESCRIPTOR();
    Formats.push_back(Format);
    Format.cfFormat = CF_FILECONTENTS();
    Formats.push_back(Format);
    Format.cfFormat = CF_FILEGROUPDESCRIPTOR();
    Formats.push_back(Format);
}

void TAdvOutlookList::BuildDragFileList() {
    FDragFileList.clear();
    std::vector<POGLItem> Rows;
    for (TOGLItem* Top = FList->RootItem()->FirstChild; Top; Top = Top->NextSibling) {
        if (Top->ChildSelectedCount <= 0) continue;
        for (TOGLItem* Child = Top->FirstChild; Child; Child = Child->NextSibling)
            if (Child->States.Contains(nsSelected) && !Child->States.Contains(nsGroup)) Rows.push_back(Child);
    }
    for (const POGLItem& Row : Rows) {
        SmartUpdate();
        if (!FList->IsValidItem(Row) || !Row->Data.data) continue;
        TFastStringList& Strings = *Row->Data.data;
        if (OnOLEGetItemData) OnOLEGetItemData(this, Row, Strings);
        QString Text;
        if (FCheckBoxes) Text = QString::number(Row->iCheckState) + QLatin1Char('|');
        for (int i = 0; i < Strings.Count(); ++i) Text += Strings.Strings(i) + QLatin1Char('|');
        FDragFileList << Text;
    }
}

void TAdvOutlookList::OnListOLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium, HRESULT& Result) {
    if (OnOLEGetData) {
        OnOLEGetData(this, FormatEtcIn, Medium, Result);
        return;
    }
    Result = E_FAIL;
    if (FormatEtcIn.cfFormat == CF_FILEGROUPDESCRIPTOR()) {
        BuildDragFileList();
        Medium.tymed = TYMED_HGLOBAL;
        Medium.hGlobal = BuildFileGroupDescriptor(FDragFileList);
        Result = S_OK;
        return;
    }
    if (FormatEtcIn.cfFormat != CF_FILECONTENTS()) return;
    const int Index = FormatEtcIn.lindex;
    if (Index < 0 || Index >= kMaxFileContentsIndex || Index >= int(FDragFileList.size())) return;
    // An entry names a file by its first cell.
    const QStringList Parts = PartsOf(FDragFileList[Index]);
    const int First = FCheckBoxes ? 1 : 0;
    if (First >= int(Parts.size())) return;
    // The machine's read refuses what is missing, a folder and anything but a plain file.
    QByteArray Contents;
    if (!ReadWholeFile(Parts[First], Contents)) return;
    Medium.tymed = TYMED_HGLOBAL;
    Medium.hGlobal = Contents;
    Result = S_OK;
}

// ---- A drag between two lists of the program

namespace {
TOutlookGroupedListControl* GroupedListOf(QObject* Source) {
    if (auto* List = dynamic_cast<TAdvOutlookList*>(Source)) return List->List();
    return dynamic_cast<TOutlookGroupedListControl*>(Source);
}
}  // namespace

void TAdvOutlookList::OnListDragOver(QObject* Source, QPoint Pt, bool& Accept) {
    if (OnDragOver) {
        OnDragOver(this, Source, Pt, Accept);
        return;
    }
    TOutlookGroupedListControl* From = GroupedListOf(Source);
    Accept = From && From != FList.get();
}

void TAdvOutlookList::OnListDragDrop(QObject* Source, QPoint Pt) {
    if (OnDragDrop) {
        OnDragDrop(this, Source, Pt);
        return;
    }
    TOutlookGroupedListControl* From = GroupedListOf(Source);
    if (!From || From == FList.get()) return;
    auto CopyStrings = [](const TOGLItem* Row, POGLItem To) {
        if (!To->Data.data) To->Data.data = std::make_unique<TFastStringList>();
        To->Data.data->Clear();
        if (Row->Data.data)
            for (int i = 0; i < Row->Data.data->Count(); ++i) To->Data.data->Add(Row->Data.data->Strings(i));
    };
    FList->BeginUpdate();
    for (TOGLItem* Top = From->RootItem()->FirstChild; Top; Top = Top->NextSibling) {
        if (!Top->States.Contains(nsSelected) && Top->ChildSelectedCount <= 0) continue;
        const QString Caption =
            Top->Data.data && Top->Data.data->Count() > 0 ? Top->Data.data->Strings(0) : QString();
        POGLItem Group = FList->CaptionToItem(Caption, nullptr);
        // A new group is registered as a group, so that the list's group calls find it.
        if (!Group) {
            TOutlookGroup* Handle = FList->AddGroup(Caption);
            if (!Handle) continue;
            Group = Handle->OGLItem;
        }
        CopyStrings(Top, Group);
        for (TOGLItem* Child = Top->FirstChild; Child; Child = Child->NextSibling) {
            if (!Child->States.Contains(nsSelected)) continue;
            const POGLItem Row = AddItem(Group);
            if (Row) CopyStrings(Child, Row);
        }
    }
    // The list's own comparison, which answers only while the list sorts.
    const bool WasSorting = FSorting;
    FSorting = true;
    FList->Sort(-1, sdDefault);
    FSorting = WasSorting;
    FList->EndUpdate();
    FItemsChanged = true;
}

// ---- Regrouping

void TAdvOutlookList::SetGroupColumn(int Value) {
    if (Value == FGroupColumn || Value < 0 || Value >= FColumns->Count()) return;
    if (FGroupColumnDisplay == gdHidden) RenumberSectionsWithout(Value);
    FGroupColumn = Value;
    if (FPreviewSettings.Active()) FPreviewSettings.SetActive(false);
    {
        auto Saved = std::move(FSortSettings.OnChange);
        FSortSettings.SetColumn(-1);
        FSortSettings.OnChange = std::move(Saved);
    }
    if (Value != FCurrentGroupColumn) Regroup(Value);
    HeaderChanged();
}

void TAdvOutlookList::RenumberSectionsWithout(int NewGroupColumn) {
    int Next = 0;
    for (int i = 0; i < FColumns->Count(); ++i) {
        if (i == NewGroupColumn || IsPreviewColumn(i)) continue;
        FColumns->Items(i)->SetHeaderSecIndex(Next);
        FColumns->Items(i)->SetHeaderSecOrgIndex(Next);
        ++Next;
    }
}

namespace {
// Where a row's old group caption goes back into its strings: at the old group
// column, or after the last string of a shorter row.
int CaptionPlace(const TOGLItem* Row, int OldColumn) {
    const int Count = Row->Data.data ? Row->Data.data->Count() : 0;
    return std::min(OldColumn, Count);
}

const QString& OldGroupCaption(const TOGLItem* Row) {
    static const QString Empty;
    const TOGLItem* Group = Row->Parent;
    return Group && Group->Data.data && Group->Data.data->Count() > 0 ? Group->Data.data->Strings(0) : Empty;
}

// The value at NewColumn of the row's strings with the old caption put back.
QString RegroupedValue(const TOGLItem* Row, int OldColumn, int NewColumn) {
    const int Count = Row->Data.data ? Row->Data.data->Count() : 0;
    const int Place = CaptionPlace(Row, OldColumn);
    if (NewColumn < Place) return Row->Data.data->Strings(NewColumn);
    if (NewColumn == Place) return OldGroupCaption(Row);
    return NewColumn - 1 < Count ? Row->Data.data->Strings(NewColumn - 1) : QString();
}

// To's strings become From's, which is left empty (it is deleted next), with
// the old caption put back and the value at NewColumn taken out; the strings
// go without their objects.
void MoveRegroupedStrings(TOGLItem* From, TOGLItem* To, int OldColumn, int NewColumn) {
    TFastStringList& Strings = *To->Data.data;
    Strings.Clear();
    const int Place = CaptionPlace(From, OldColumn);
    const QString& Caption = OldGroupCaption(From);
    if (From->Data.data) Strings.SwapLines(*From->Data.data);
    for (int i = 0; i < Strings.Count(); ++i) Strings.PutObject(i, nullptr);
    Strings.Insert(Place, Caption);
    Strings.Delete(NewColumn);
}
}  // namespace

void TAdvOutlookList::Regroup(int NewGroupColumn) {
    // The new groups and rows are built in this list, after the old ones, which then go.
    const int OldColumn = FCurrentGroupColumn;
    std::vector<POGLItem> OldTop;
    for (TOGLItem* Top = FList->RootItem()->FirstChild; Top; Top = Top->NextSibling) OldTop.push_back(Top);
    // First every row's new group, in the order of the groups' first rows; then
    // the rows group by group, each group's in their order. The list ends up as
    // if the rows had gone in one by one, while each group is looked up once
    // for all its rows instead of once for each.
    struct TNewGroup {
        QString Caption;
        std::vector<POGLItem> Rows;
    };
    std::vector<TNewGroup> NewGroups;
    {
        QHash<QString, int> GroupOfValue;
        for (POGLItem Row = FList->InternalGetNextItem(nullptr); Row; Row = FList->InternalGetNextItem(Row)) {
            if (FList->IsGroupItem(Row, true) || FList->IsSuperGroupItem(Row, true)) continue;
            QString Value = RegroupedValue(Row.Get(), OldColumn, NewGroupColumn);
            auto Found = GroupOfValue.find(Value);
            if (Found == GroupOfValue.end()) {
                Found = GroupOfValue.insert(Value, int(NewGroups.size()));
                NewGroups.push_back({std::move(Value), {}});
            }
            NewGroups[std::size_t(*Found)].Rows.push_back(Row);
        }
    }
    FList->BeginUpdate();
    std::vector<POGLItem> GroupRows;
    GroupRows.reserve(NewGroups.size());
    // Rows and groups stay registered for as long as none leaves the registry,
    // which only the message pump could make happen; after that each is looked up.
    const quint64 Removals = FList->RowRemovals();
    for (const TNewGroup& New : NewGroups) {
        POGLItem GroupRow;
        for (const POGLItem& Row : New.Rows) {
            SmartUpdate();
            if (FList->RowRemovals() != Removals) {
                if (!FList->IsValidItem(Row)) continue;
                if (!FList->IsValidItem(GroupRow)) GroupRow = nullptr;
            }
            if (!GroupRow) {
                TOutlookGroup* Group = FList->AddGroup(New.Caption);
                if (!Group) continue;
                GroupRow = Group->OGLItem;
                GroupRows.push_back(GroupRow);
            }
            const POGLItem NewRow = AddItem(GroupRow);
            if (!NewRow) continue;
            MoveRegroupedStrings(Row.Get(), NewRow.Get(), OldColumn, NewGroupColumn);
            NewRow->ItemObject = Row->ItemObject;
            NewRow->Tag = Row->Tag;
            GroupRow->ItemObject = Row->ItemObject;
            GroupRow->Tag = Row->Tag;
            // The tick goes along.
            if (Row->iCheckState == 1) {
                NewRow->iCheckState = 1;
                ++GroupRow->iCheckedCount;
            }
        }
    }
    for (const POGLItem& GroupRow : GroupRows)
        if (FList->IsValidItem(GroupRow)) RefreshGroupCheckState(GroupRow, true);
    for (const POGLItem& Top : OldTop) FList->DeleteItem(Top, false);
    FList->ReindexChildren(nullptr);
    FList->RefreshCheckedCount();
    FList->EndUpdate();
    FList->AdjustItemsSize(false);
    FItemsChanged = true;
    FCurrentGroupColumn = NewGroupColumn;
}

// ---- Colour styles

void TAdvOutlookList::SetStyle(TAdvOutlookListStyle AStyle) {
    struct TStyleColors {
        TColor From, To;
    };
    TStyleColors C{};
    switch (AStyle) {
        case olsOffice2003Blue:
            C = {0xFCE1CB, 0xE0A57D};
            break;
        case olsOffice2003Silver:
            C = {0xECE2E1, 0xB39698};
            break;
        case olsOffice2003Olive:
            C = {0xCFF0EA, 0x8CC0B1};
            break;
        case olsOffice2003Classic:
            C = {clWhite, clBtnFace};
            break;
        case olsOffice2007Luna:
            C = {clWhite, 0xFFD2AF};
            break;
        case olsOffice2007Obsidian:
            C = {0xF2F1F0, 0xC9C2BD};
            break;
        case olsWindowsXP:
            C = {clBtnFace, clBtnFace};
            break;
        case olsWhidbey:
            C = {clWhite, clBtnFace};
            break;
        case olsOffice2007Silver:
            C = {clWhite, 0xDCD7D4};
            break;
        case olsCustom:
        default:
            return;
    }
    FColumns->BeginUpdate();
    for (int i = 0; i < FColumns->Count(); ++i) {
        FColumns->Items(i)->SetHeaderColor(C.From);
        FColumns->Items(i)->SetHeaderColorTo(C.To);
    }
    FColumns->EndUpdate();
    Repaint();
}

void TAdvOutlookList::SetComponentStyle(int AStyle) {
    if (AStyle >= olsOffice2003Blue && AStyle <= olsOffice2007Silver) SetStyle(TAdvOutlookListStyle(AStyle));
}

// ---- Demo data

void TAdvOutlookList::TestFill(bool bSuperGroups) {
    const QStringList Captions{QStringLiteral("Group"), QStringLiteral("Col 1"), QStringLiteral("Col 2"),
                               QStringLiteral("Col 3")};
    FColumns->BeginUpdate();
    while (FColumns->Count() > 0) FColumns->Delete(FColumns->Count() - 1);
    for (const QString& Caption : Captions) FColumns->Add()->SetCaption(Caption);
    FColumns->EndUpdate();
    auto Cell = [](int Column, int Row, const QString& Tail) {
        return QStringLiteral("cell [%1,%2]").arg(Column).arg(Row) + Tail;
    };
    ListOperationStart();
    if (bSuperGroups) {
        for (int s = 1; s <= 5; ++s) {
            TOutlookSuperGroup* Super = AddSuperGroup(QStringLiteral("SuperGroup %1").arg(s));
            if (!Super) continue;
            for (int g = 1; g <= 4; ++g) {
                TOutlookGroup* Group = AddGroup(QStringLiteral("Group %1.%2").arg(s).arg(g), Super->OGLItem);
                for (int k = 1; k <= 10; ++k) {
                    POGLItem Row;
                    TFastStringList* Strings = AddItem(Group, Row);
                    if (!Strings) continue;
                    for (int c = 0; c < 3; ++c) Strings->Add(Cell(c, k, QString()));
                }
            }
        }
    } else {
        const QString Tails[] = {QStringLiteral(" abcdefghijklmno"), QStringLiteral(" efghijklmnoprst"),
                                 QStringLiteral(" ijklmnoprstuvyz")};
        for (int g = 1; g <= 5; ++g) {
            TOutlookGroup* Group = AddGroup(QStringLiteral("Group %1").arg(g));
            const int Count = CreateRandomNumber(1, 3);
            for (int j = 1; j <= Count; ++j) {
                POGLItem Row;
                TFastStringList* Strings = AddItem(Group, Row);
                if (!Strings) continue;
                for (int c = 0; c < 3; ++c) Strings->Add(Cell(c, j, Tails[c]));
            }
        }
    }
    ListOperationEnd();
}
