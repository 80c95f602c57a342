/*
 * Tags the rows of a list by their text and shows the tags in the list's last column. A row's
 * strings are joined, lowered, trimmed and hashed with SHA-1, and each tag in FTags holds the
 * hashes of the rows that carry it, so rows with equal text share their tags. Enable hooks the
 * mouse handlers, makes the column and loads the data file, in that order. A double-click in the
 * tag column opens the editor; on OK its answer changes the hash lists, the matching cells are
 * rewritten and the file is saved. Disable saves once more and gives the handlers back.
 */
#include "components/tag_system.h"

#include <QHash>
#include <QScrollBar>
#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "foundation/assert_unit.h"
#include "foundation/core_services.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_utils.h"
#include "foundation/hx_string_tools.h"
#include "platform/codepage.h"

namespace {

const QString kEditorSection = QStringLiteral("editor");
const QString kTagsSection = QStringLiteral("tags");
const QString kLinesSection = QStringLiteral("lines");
constexpr int kDefaultEditorSize = 250;

// A bulk operation of the list for the span of a scope, unless one is open already.
class TListOperation {
public:
    explicit TListOperation(TAdvOutlookList* List) : FList(List), FOpened(List && !List->InListOperation()) {
        if (FOpened) FList->ListOperationStart();
    }
    ~TListOperation() {
        if (FOpened) FList->ListOperationEnd();
    }
    TListOperation(const TListOperation&) = delete;
    TListOperation& operator=(const TListOperation&) = delete;

private:
    TAdvOutlookList* FList;
    // True only when this scope opened the operation; one opened further out is left for its own
    // scope to end.
    bool FOpened;
};

// Only the success of the parse counts here; the digest is dropped, and LoadFromFile lowers the
// key itself.
bool IsHexHash(const QString& Key) {
    TSHA1Digest Digest;
    return SHA1FromHex(Key, Digest);
}

// The digest of a hash as the rows' hashes are written: 40 lower-case hexadecimal digits.
bool LowerHexDigest(const QString& Hash, TSHA1Digest& Digest) {
    // The digest no longer tells the letter case of its digits, so upper case has to be refused
    // before the parse.
    for (const QChar C : Hash)
        if (C.unicode() >= u'A' && C.unicode() <= u'F') return false;
    return SHA1FromHex(Hash, Digest);
}

// The keys of one sub-section of the default section, in the order the store keeps them.
template <typename F>
void ForEachKey(TFastIniFile& Ini, const QString& SubSection, F&& OnKey) {
    const std::unique_ptr<TFastStringList> Lines = Ini.GetSubSection(kIniDefaultSection, SubSection);
    // A sub-section without content gives no string at all, so index 0 may only be read after this
    // test.
    if (Lines->Count() == 0) return;
    ParseIniText(Lines->Strings(0), [&](const QString&, const QString&, const QString& Name,
                                        const QString& Value) { OnKey(Name, Value); });
}

}  // namespace

// ---- TTagData and TTagList

TTagData::TTagData() : Hashes(false, true, false) {}

// Being sorted, the list keeps its tags in name order, which the cell texts and the numbers in the
// data file follow. Letter case tells names apart here, although the editor's HasTag ignores it.
TTagList::TTagList() {
    SetSorted(true);
    SetCaseSensitive(true);
    SetDuplicates(dupIgnore);
}

// The list owns its TTagData objects, which are attached as plain pointers and have to be freed by
// hand.
TTagList::~TTagList() {
    ClearTags();
}

TTagData* TTagList::FindTag(const QString& Name) const {
    int Index = 0;
    return TStringList::Find(Name, Index) ? Data(Index) : nullptr;
}

// A name already present gives back its tag with the ID it has, and InternalID is ignored. Adding
// "Old" as a user tag therefore yields the built-in tag of that name.
TTagData* TTagList::AddTag(const QString& Name, int InternalID) {
    if (TTagData* Found = FindTag(Name)) return Found;
    auto* Tag = new TTagData;
    Tag->InternalID = InternalID;
    AddObject(Name, Tag);
    return Tag;
}

bool TTagList::RenameTag(const QString& OldName, const QString& NewName) {
    int Index = 0;
    if (!TStringList::Find(OldName, Index)) return false;
    if (OldName == NewName) return true;
    if (FindTag(NewName)) return false;
    // The entry is taken out and added again so that it sorts into its new place. The data pointer
    // is fetched first and carried over, so the tag keeps its hashes and ID, and pointers to it
    // stay good.
    TTagData* Tag = Data(Index);
    Delete(Index);
    AddObject(NewName, Tag);
    return true;
}

void TTagList::DeleteTag(int Index) {
    // Delete drops only the list entry, so the data is freed first, while the index still leads to
    // it.
    delete Data(Index);
    Delete(Index);
}

void TTagList::ClearTags() {
    for (int i = 0; i < Count(); ++i) delete Data(i);
    Clear();
}

// ---- TTagSystem

TTagSystem::TTagSystem(TResultListIterator* RLI, TAdvOutlookList* List, const QString& Filename)
    : RLI(RLI),
      FTagDialog(std::make_unique<TTagDialog>()),
      FList(List),
      FFilename(Filename),
      InternalTagNames{QStringLiteral("Important"), QStringLiteral("Old"), QStringLiteral("New")} {
    TFTagDialog& Form = *FTagDialog->Form();
    Form.OnRenameTag = [this](const QString& OldName, const QString& NewName) {
        return RenameTag(OldName, NewName);
    };
    // The editor has already removed the line by then, so the result of DeleteTag is not needed.
    Form.OnDeleteTag = [this](const QString& Name) { DeleteTag(Name); };
    // Enable returns at once without a list, so the built-in tags are made here; with a list,
    // LoadFromFile makes them anew.
    ResetTags();
    Enable();
}

TTagSystem::~TTagSystem() {
    Disable();
}

void TTagSystem::Enable() {
    if (FEnabled || !FList) return;
    // The list's own handlers are copied before they are replaced; the mouse methods below pass
    // events on to them, and Disable puts them back.
    FOriginalItemDblClickSet = bool(FList->OnItemDblClick);
    FOriginalItemDblClick = FList->OnItemDblClick;
    FOriginalMouseDownSet = bool(FList->OnMouseDown);
    FOriginalMouseDown = FList->OnMouseDown;
    FList->OnItemDblClick = [this](TAdvOutlookList* Sender, POGLItem Item) {
        ListItemDblClick(Sender, Item);
    };
    FList->OnMouseDown = [this](TAdvOutlookList* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                int X, int Y) { ListMouseDown(Sender, Button, Shift, X, Y); };
    FEnabled = true;
    // Refreshing the rows writes to the last column, whichever that is, so the tag column has to
    // stand there before LoadFromFile updates the cells.
    EnsureTagColumn();
    LoadFromFile();
}

void TTagSystem::Disable() {
    if (!FEnabled) return;
    // Cleared first, so that a second call, such as the destructor's after an explicit Disable,
    // does nothing.
    FEnabled = false;
    SaveReporting();
    // The list may be null by now; the tags are saved either way. The tag column stays in the
    // list.
    if (FList) {
        FList->OnItemDblClick =
            FOriginalItemDblClickSet ? FOriginalItemDblClick : TAdvOutlookList::TItemEvent();
        FList->OnMouseDown = FOriginalMouseDownSet ? FOriginalMouseDown : decltype(FOriginalMouseDown)();
    }
    FOriginalItemDblClick = nullptr;
    FOriginalMouseDown = nullptr;
    FOriginalItemDblClickSet = false;
    FOriginalMouseDownSet = false;
}

// ---- Rows

bool TTagSystem::IsItemRow(POGLItem Item) const {
    if (!FList || !Item || !Item->Data.data) return false;
    TOutlookGroupedList& Rows = *FList->List();
    return !Rows.IsGroupItem(Item, true) && !Rows.IsSuperGroupItem(Item, true);
}

QString TTagSystem::GetRowText(POGLItem Item) const {
    if (!FList || !Item || !Item->Data.data) return {};
    const TFastStringList& Strings = *Item->Data.data;
    // The tag column is the last one and its text must not count. Of 6 columns, strings 0 to 3 are
    // taken; a row with fewer strings ends earlier.
    const int Last = std::min(FList->Columns().Count() - 3, Strings.Count() - 1);
    QString Text;
    // A flag rather than a test for empty text: an empty first string still needs its separator,
    // so "" and "a" give "|a".
    bool First = true;
    for (int i = 0; i <= Last; ++i) {
        if (IsIgnoredColumn(i)) continue;
        if (!First) Text += QLatin1Char('|');
        Text += Strings.Strings(i);
        First = false;
    }
    return Text;
}

namespace {

// Appends S with A-Z lowered.
void AppendLowered(QString& Out, const QString& S) {
    const qsizetype At = Out.size();
    Out.resize(At + S.size());
    QChar* Target = Out.data() + At;
    for (const QChar C : S) *Target++ = QChar(LowerAscii(C.unicode()));
}

// SHA-1 of a lowered text without the characters up to U+0020 at its ends; "" when nothing is left.
QString HashOfLowered(QStringView Lowered) {
    qsizetype Begin = 0, End = Lowered.size();
    while (Begin < End && Lowered[Begin].unicode() <= u' ') ++Begin;
    while (End > Begin && Lowered[End - 1].unicode() <= u' ') --End;
    return Begin == End ? QString() : SHA1(Lowered.sliced(Begin, End - Begin));
}

}  // namespace

// Lowers and trims as RowDigest does, for a text that is already joined.
QString TTagSystem::HashOfRowText(const QString& Text) {
    QString Lowered;
    AppendLowered(Lowered, Text);
    return HashOfLowered(Lowered);
}

QString TTagSystem::GetRowHash(POGLItem Item) const {
    if (!FList || !Item || !Item->Data.data) return {};
    return RowHash(*Item->Data.data, FList->Columns().Count() - 3);
}

// An empty result means the row has no hash, which happens when it holds nothing but blanks.
QString TTagSystem::RowHash(const TFastStringList& Strings, int LastIndex) const {
    TSHA1Digest Digest;
    return RowDigest(Strings, LastIndex, Digest) ? SHA1Hex(Digest) : QString();
}

bool TTagSystem::RowDigest(const TFastStringList& Strings, int LastIndex, TSHA1Digest& Digest) const {
    // The lowered text goes straight into ANSI bytes, in a buffer kept from
    // row to row: no text is made per row. Only the characters up to U+0020
    // have bytes up to 0x20, so trimming the bytes trims the text.
    const int Last = std::min(LastIndex, Strings.Count() - 1);
    // Each column counts its length and one separator, and the start at -1 takes off the one too
    // many: "ab" and "c" give -1 + 3 + 2 = 4, the length of "ab|c". No column gives -1 and a
    // single empty one gives 0; neither has anything to hash.
    qsizetype Size = -1;
    for (int i = 0; i <= Last; ++i)
        if (!IsIgnoredColumn(i)) Size += Strings.Strings(i).size() + 1;
    if (Size <= 0) return false;
    // The buffer only grows and may hold the rest of a longer row, so the text ends at Target and
    // not at the buffer's size. It is shared by all calls, so two of them must not overlap.
    if (FRowBytes.size() < Size) FRowBytes.resize(Size);
    char* const Begin = FRowBytes.data();
    char* Target = Begin;
    bool First = true;
    for (int i = 0; i <= Last; ++i) {
        if (IsIgnoredColumn(i)) continue;
        if (!First) *Target++ = '|';
        First = false;
        const QString& S = Strings.Strings(i);
        const char16_t* From = reinterpret_cast<const char16_t*>(S.constData());
        const qsizetype N = S.size();
        // Collects the bits of all characters, so one comparison after the loop tells whether any
        // was outside ASCII: "Ab" gives 0x41 | 0x62 = 0x63.
        char16_t Seen = 0;
        for (qsizetype k = 0; k < N; ++k) {
            const char16_t c = From[k];
            Seen |= c;
            Target[k] = static_cast<char>(LowerAscii(c));
        }
        // The first pass kept just the low byte of each character, which is right for ASCII alone.
        // Other strings are written again through AnsiByte, also one byte per character, so the
        // sizes still hold.
        if (Seen >= 0x80)
            for (qsizetype k = 0; k < N; ++k) Target[k] = AnsiByte(LowerAscii(From[k]));
        Target += N;
    }
    const auto Blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    const char* From = Begin;
    const char* To = Target;
    while (From < To && Blank(*From)) ++From;
    while (To > From && Blank(To[-1])) --To;
    if (From == To) return false;
    Digest = FHasher.Digest(QByteArrayView(From, To - From));
    return true;
}

// Walks the tags in list order, as TagTexts does, so a cell reads the same whether one row or all
// rows are refreshed.
QString TTagSystem::TagText(const QString& Hash) const {
    QString Text;
    if (Hash.isEmpty()) return Text;
    int Index = 0;
    for (int i = 0; i < FTags.Count(); ++i) {
        const TTagData* Tag = FTags.Data(i);
        if (Tag->Hashes.Count() == 0 || !Tag->Hashes.Find(Hash, Index)) continue;
        if (!Text.isEmpty()) Text += QStringLiteral(", ");
        Text += FTags.Strings(i);
    }
    return Text;
}

void TTagSystem::UpdateItem(POGLItem Item) {
    if (!IsItemRow(Item)) return;
    // Column - 2 below equals Count() - 3, the same last string that GetRowHash uses; a different
    // limit would give a different hash.
    const int Column = FList->Columns().Count() - 1;
    if (Column >= 1)
        UpdateRow(Item, FList->MapColumn(Column), TagText(RowHash(*Item->Data.data, Column - 2)));
}

// Callers pass only rows that have data. Cells that already show the text are left alone, so a
// full refresh touches just the rows that changed.
void TTagSystem::UpdateRow(POGLItem Item, int Index, const QString& Text) {
    const TFastStringList& Strings = *Item->Data.data;
    // A row without the string shows an empty cell already.
    if (Index < Strings.Count() ? Strings.Strings(Index) == Text : Text.isEmpty()) return;
    FList->UpdateColumnData(Item, Index, Text, true);
}

// Turns the tags' hash lists round into one text per hash: a hash held by both Important and Old
// gets "Important, Old". Keyed by digest, it lets the walk over the rows do without a hexadecimal
// string for each.
std::unordered_map<TSHA1Digest, QString, TSHA1DigestHash> TTagSystem::TagTexts() const {
    std::unordered_map<TSHA1Digest, QString, TSHA1DigestHash> Texts;
    TSHA1Digest Digest;
    for (int i = 0; i < FTags.Count(); ++i) {
        const TFastStringList& Hashes = FTags.Data(i)->Hashes;
        for (int h = 0; h < Hashes.Count(); ++h) {
            // Anything but a hash in lower-case digits names no row.
            if (!LowerHexDigest(Hashes.Strings(h), Digest)) continue;
            QString& Text = Texts[Digest];
            if (!Text.isEmpty()) Text += QStringLiteral(", ");
            Text += FTags.Strings(i);
        }
    }
    return Texts;
}

void TTagSystem::UpdateAllItems() {
    UpdateItems(nullptr);
}

void TTagSystem::UpdateItems(const QSet<QString>& Hashes) {
    // An empty set means there is nothing to refresh, whereas the null pointer that UpdateAllItems
    // passes means every row.
    if (!Hashes.isEmpty()) UpdateItems(&Hashes);
}

void TTagSystem::UpdateItems(const QSet<QString>* Only) {
    if (!FList) return;
    const int Column = FList->Columns().Count() - 1;
    if (Column < 1) return;
    const int Index = FList->MapColumn(Column);
    const int Last = Column - 2;
    // Each carried hash's cell text, made once for the whole walk.
    const auto Texts = TagTexts();
    std::unordered_set<TSHA1Digest, TSHA1DigestHash> OnlyDigests;
    // An empty string in the set stands for the rows without a hash, which have no digest to look
    // up.
    bool OnlyEmpty = false;
    if (Only) {
        TSHA1Digest Digest;
        for (const QString& Hash : *Only) {
            if (Hash.isEmpty())
                OnlyEmpty = true;
            else if (LowerHexDigest(Hash, Digest))
                OnlyDigests.insert(Digest);
        }
    }
    // Groups all the cell changes of the walk into one list operation, or joins the one already
    // open.
    TListOperation Operation(FList);
    // Each row's cell depends on the row alone, so the rows are taken in the
    // order they lie in memory.
    TSHA1Digest Digest;
    FList->List()->ForEachRowByAddress([&](TOGLItem* Row) {
        if (!IsItemRow(Row)) return;
        const bool HasHash = RowDigest(*Row->Data.data, Last, Digest);
        // Rows outside the wanted set are passed over before their text is looked up.
        if (Only && !(HasHash ? OnlyDigests.count(Digest) != 0 : OnlyEmpty)) return;
        const auto Found = HasHash ? Texts.find(Digest) : Texts.end();
        // A row that no tag holds gets an empty text, which clears what an earlier tag left in the
        // cell.
        UpdateRow(Row, Index, Found == Texts.end() ? QString() : Found->second);
    });
}

void TTagSystem::Update() {
    EnsureTagColumn();
    UpdateAllItems();
}

// ---- The tag column

bool TTagSystem::HasTagColumn() const {
    // Only the last column is looked at, and its caption may go on after the name. The caption is
    // compared with FText, so the answer depends on the translation in force.
    if (!FList) return false;
    const TAdvOutlookColumns& Cols = FList->Columns();
    return Cols.Count() > 0 &&
           Cols.Items(Cols.Count() - 1)->Caption().startsWith(FText.TagColumn, Qt::CaseInsensitive);
}

void TTagSystem::EnsureTagColumn() {
    if (!FList || HasTagColumn()) return;
    TAdvOutlookColumns& Cols = FList->Columns();
    Cols.BeginUpdate();
    // A column of that caption elsewhere goes; its old texts stay out of the row text.
    for (int i = 1; i < Cols.Count(); ++i) {
        if (Cols.Items(i)->Caption().compare(FText.TagColumn, Qt::CaseInsensitive) != 0) continue;
        // The index has to be asked for before the deletion, while column i is still the one
        // meant. Ignoring it keeps the old cell texts out of the row hashes.
        const int Index = FList->MapColumn(i);
        if (Index >= 0 && Index < 256) IgnoredColumns.set(std::size_t(Index));
        Cols.Delete(i);
        // Deleting shifts the columns behind it, so the loop ends with the first match.
        break;
    }
    // Counted before the new column is added, and at least 1 for the division below.
    const int Count = std::max(1, Cols.Count());
    TAdvOutlookColumn* Column = Cols.Add();
    Column->SetCaption(FText.TagColumn);
    Column->SetSortType(stCustom);
    // A list 600 wide with 4 columns gives 600 / 4 - 5 = 145, cut to 100; one 400 wide with 8
    // columns gives 45, raised to 50.
    Column->SetWidth(std::clamp(FList->width() / Count - 5, 50, 100));
    Cols.EndUpdate();
}

// Adds up the widths between column 0 and the tag column, leaving out both. Of 5 columns, with
// columns 1 to 3 being 100, 80 and 60 wide, the start is 240.
int TTagSystem::TagColumnStart() const {
    if (!FList) return 0;
    const TAdvOutlookColumns& Cols = FList->Columns();
    int Start = 0;
    for (int i = 1; i <= Cols.Count() - 2; ++i) Start += Cols.Items(i)->Width();
    return Start;
}

// ---- Settings

void TTagSystem::SetTranslation(const TTagSystemTranslation& Translation) {
    // Both are read before FText changes, because HasTagColumn looks for the caption in FText and
    // would no longer recognise the column.
    const QString OldColumn = FText.TagColumn;
    const bool HadColumn = HasTagColumn();
    FText = Translation;
    const QString* Names[3] = {&Translation.Tag_Important, &Translation.Tag_Old, &Translation.Tag_New};
    for (std::size_t i = 0; i < 3; ++i) {
        const QString NewName = Names[i]->trimmed();
        // An empty text, or a name another tag has, keeps the built-in name.
        if (NewName.isEmpty() || NewName == InternalTagNames[i]) continue;
        // InternalTagNames follows only a rename that worked, since ResetTags makes the built-in
        // tags from these names.
        if (FTags.RenameTag(InternalTagNames[i], NewName)) InternalTagNames[i] = NewName;
    }
    if (FList && HadColumn && !Translation.TagColumn.isEmpty() && OldColumn != Translation.TagColumn) {
        TAdvOutlookColumns& Cols = FList->Columns();
        Cols.Items(Cols.Count() - 1)->SetCaption(Translation.TagColumn);
    }
    FTagDialog->Form()->SetTexts(Translation);
    UpdateAllItems();
}

void TTagSystem::CheckIgnoredColumn(int Index) {
    if (Index < 0 || Index > 255)
        throw std::out_of_range("TagSystem: AddIgnoredColumn parameter out of range.");
}

// Leaving a column out changes the joined text and with it the row hashes, so tags stored under
// the earlier hashes no longer match. The cells stay as they are until the next update.
void TTagSystem::AddIgnoredColumn(int Index) {
    CheckIgnoredColumn(Index);
    IgnoredColumns.set(std::size_t(Index));
}

// ---- Tags

void TTagSystem::ResetTags() {
    FTags.ClearTags();
    // IDs 1 to 3 belong to names 0 to 2. The tags made before are freed by now, so no TTagData
    // pointer may be kept across a reset.
    for (int ID = 1; ID <= 3; ++ID) FTags.AddTag(InternalTagNames[std::size_t(ID - 1)], ID);
}

// Makes the tag if it is missing and stores the hash in lower case, the form TagTexts accepts.
// Neither the cells nor the file are updated here.
void TTagSystem::AddTag(const QString& Hash, const QString& Tag) {
    if (Hash.isEmpty() || Tag.trimmed().isEmpty()) return;
    FTags.AddTag(Tag.trimmed(), 0)->Hashes.Add(Hash.toLower());
}

// Takes the name and the hash as given, without the trimming and lowering of AddTag. A tag that
// loses its last hash stays in the list.
void TTagSystem::RemoveTag(const QString& Hash, const QString& Tag) {
    TTagData* Data = FTags.FindTag(Tag);
    int Index = 0;
    if (Data && Data->Hashes.Find(Hash, Index)) Data->Hashes.Delete(Index);
}

bool TTagSystem::RenameTag(const QString& OldName, const QString& NewName) {
    const TTagData* Tag = FTags.FindTag(OldName);
    // A tag made in the editor and not yet stored is the editor's alone.
    if (!Tag) return true;
    // False makes the editor keep the old name. That happens for a built-in tag and for a name
    // that another tag has.
    if (Tag->InternalID != 0 || !FTags.RenameTag(OldName, NewName)) return false;
    UpdateAllItems();
    return true;
}

bool TTagSystem::DeleteTag(const QString& Name) {
    int Index = 0;
    // The index is needed for the deletion, so the base class's search is called instead of
    // FindTag. Unknown and built-in tags are refused.
    if (!FTags.TStringList::Find(Name, Index) || FTags.Data(Index)->InternalID != 0) return false;
    FTags.DeleteTag(Index);
    UpdateAllItems();
    return true;
}

// ---- Mouse

void TTagSystem::ListMouseDown(TAdvOutlookList* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               int X, int Y) {
    // The list's own handler failing must not keep the press from the tags.
    if (FOriginalMouseDown) {
        try {
            FOriginalMouseDown(Sender, Button, Shift, X, Y);
        } catch (const std::exception& E) {
            AssertEx_Log(
                QStringLiteral("TagSystem: mouse-down handler failed: %1").arg(QString::fromUtf8(E.what())));
        } catch (...) {
            AssertEx_Log(QStringLiteral("TagSystem: mouse-down handler failed"));
        }
    }
    // The double-click handler gets no position, so the left press before it records whether it
    // fell at or to the right of the tag column's start. Other buttons leave the answer unchanged.
    if (Button == Qt::LeftButton && FList) FCanSpawnEditor = X - TagColumnStart() >= 0;
}

void TTagSystem::ListItemDblClick(TAdvOutlookList* Sender, POGLItem Item) {
    // Either the editor opens or the list's own handler runs; a double-click on the tags is not
    // passed on even when no row can be edited.
    if (FCanSpawnEditor)
        TagEditor();
    else if (FOriginalItemDblClick)
        FOriginalItemDblClick(Sender, Item);
}

// ---- The editor

void TTagSystem::SetActiveRows() {
    FActiveRows.clear();
    if (!FList) return;
    const bool Ticks = FList->CheckBoxes();
    // Ticked rows count as chosen and are selected as well, in a pass of their own before the rows
    // are gathered.
    if (Ticks) {
        for (POGLItem Row = FList->GetNextItem(nullptr); Row; Row = FList->GetNextItem(Row))
            if (IsItemRow(Row) && Row->iCheckState == 1 && !FList->IsItemSelected(Row, true))
                FList->SelectItem(Row);
    }
    for (POGLItem Row = FList->GetNextItem(nullptr); Row; Row = FList->GetNextItem(Row)) {
        if (!IsItemRow(Row)) continue;
        // A ticked row is taken even if it is still not selected after the first pass.
        if (!FList->IsItemSelected(Row, true) && !(Ticks && Row->iCheckState == 1)) continue;
        // A row without text has no hash and carries no tags.
        const QString Hash = GetRowHash(Row);
        if (!Hash.isEmpty()) FActiveRows.push_back({Hash, Row});
    }
}

bool TTagSystem::TagEditor() {
    if (!FList) return false;
    SetActiveRows();
    if (FActiveRows.empty()) return false;

    // Compares the number of rows that carry the tag with the number being edited: of 3 rows, 0
    // give unchecked, 1 or 2 give partly checked and 3 give checked.
    auto StateOf = [this](const TTagData* Tag) {
        int Carried = 0, Index = 0;
        for (const TLineItem& Row : FActiveRows)
            if (Tag->Hashes.Find(Row.Hash, Index)) ++Carried;
        if (Carried == 0) return Qt::Unchecked;
        return Carried == int(FActiveRows.size()) ? Qt::Checked : Qt::PartiallyChecked;
    };
    std::vector<TTagEntry> Entries;
    // The built-in tags come first in the order of their IDs, whatever their translated names; the
    // user tags follow in name order.
    for (int ID = 1; ID <= 3; ++ID)
        for (int i = 0; i < FTags.Count(); ++i)
            if (FTags.Data(i)->InternalID == ID)
                Entries.push_back({FTags.Strings(i), ID, StateOf(FTags.Data(i))});
    for (int i = 0; i < FTags.Count(); ++i)
        if (FTags.Data(i)->InternalID == 0) Entries.push_back({FTags.Strings(i), 0, StateOf(FTags.Data(i))});

    // Under the first selected row, at the start of the tag column.
    TOutlookGroupedListControl& Rows = *FList->List();
    POGLItem Anchor = FList->GetFirstSelectedItem();
    // The list of active rows is not empty here, so its first row can always stand in.
    if (!Anchor || !FList->IsValidItem(Anchor)) Anchor = FActiveRows.front().ogl;
    const QRect R = Rows.GetRealRect(Anchor, false);
    // The widths are counted from the unscrolled start, so the scroll position is taken off: a
    // start of 240 scrolled by 40 gives 240 - 40 - 2 = 198.
    const QPoint Client(TagColumnStart() - FList->HeaderScrollPos() - 2, R.top() + R.height());
    const QPoint ScreenPos = Rows.viewport()->mapToGlobal(Client);

    // On cancel the entries are dropped, but renames and deletes made in the window have already
    // gone through RenameTag and DeleteTag.
    if (!FTagDialog->Execute(ScreenPos, FText, Entries)) return false;

    QSet<QString> Hashes;
    for (const TLineItem& Row : FActiveRows) Hashes.insert(Row.Hash);
    int Index = 0;
    // Partly checked entries match neither branch, so rows that differ in a tag keep their
    // difference.
    for (const TTagEntry& E : Entries) {
        if (E.State == Qt::Checked) {
            // Finds the tag or makes one that was added in the editor. An added tag that was
            // unchecked again before OK is never made, because the other branch only looks for it.
            TTagData* Tag = FTags.AddTag(E.Name, E.InternalID);
            // The row pointers date from before the modal run, so each is checked before its hash
            // is added. Removing below needs just the hash.
            for (const TLineItem& Row : FActiveRows)
                if (FList->IsValidItem(Row.ogl)) Tag->Hashes.Add(Row.Hash);
        } else if (E.State == Qt::Unchecked) {
            if (TTagData* Tag = FTags.FindTag(E.Name))
                for (const TLineItem& Row : FActiveRows)
                    if (Tag->Hashes.Find(Row.Hash, Index)) Tag->Hashes.Delete(Index);
        }
    }
    // Refreshing by hash also reaches rows outside the selection that have the same text and so
    // the same tags.
    UpdateItems(Hashes);
    SaveReporting();
    return true;
}

// ---- The data file

void TTagSystem::LoadFromFile() {
    ResetTags();
    TFastIniFile Ini;
    const int Result = FFilename.isEmpty() ? int(irFileMissing) : Ini.LoadFromFile(FFilename);
    const bool Loaded = Result == irDone;
    // A missing file is a normal start with no stored tags. Any other failure is remembered, so
    // that SaveToFile does not replace a file that could not be read.
    FLoadFailed = !Loaded && Result != irFileMissing;
    FTagDialog->SetSize(Loaded ? Ini.GetData(kEditorSection, QStringLiteral("width"), kDefaultEditorSize)
                               : kDefaultEditorSize,
                        Loaded ? Ini.GetData(kEditorSection, QStringLiteral("height"), kDefaultEditorSize)
                               : kDefaultEditorSize);
    if (Loaded) {
        // Leads from the numbers in the file to the tags. The tags section is therefore read
        // before the lines section, which refers to these numbers.
        QHash<int, TTagData*> UserTags;
        ForEachKey(Ini, kTagsSection, [&](const QString& Key, const QString& Value) {
            bool Ok = false;
            const int Number = Key.toInt(&Ok, 10);
            const QString Name = Value.trimmed();
            if (!Ok || Name.isEmpty()) return;
            // A number that occurs twice leads to the later tag, though both tags are kept.
            UserTags.insert(Number, FTags.AddTag(Name, 0));
        });
        // Looked up by ID because the names may have been translated.
        TTagData* BuiltIn[3] = {};
        for (int i = 0; i < FTags.Count(); ++i)
            if (const int ID = FTags.Data(i)->InternalID; ID >= 1 && ID <= 3) BuiltIn[ID - 1] = FTags.Data(i);
        ForEachKey(Ini, kLinesSection, [&](const QString& Key, const QString& Value) {
            if (!IsHexHash(Key)) return;
            // Lowered so that the stored text has the same form as the hashes of the rows.
            const QString Hash = Key.toLower();
            for (const QString& Part : Value.split(QLatin1Char(','))) {
                bool Ok = false;
                const int Number = Part.trimmed().toInt(&Ok, 10);
                // Parts that are no number, and 0, are skipped; they do not spoil the rest of the
                // line.
                if (!Ok || Number == 0) continue;
                // Built-in tags are written as -1 to -3, so "-1,2" means the built-in tag with ID
                // 1 and user tag 2. Smaller numbers and unknown user numbers give null and are
                // passed over.
                TTagData* Tag =
                    Number < 0 ? (Number >= -3 ? BuiltIn[-Number - 1] : nullptr) : UserTags.value(Number);
                if (Tag) Tag->Hashes.Add(Hash);
            }
        });
    }
    UpdateAllItems();
}

void TTagSystem::SaveToFile() {
    if (FLoadFailed) throw std::runtime_error("Error writing tags.");
    TFastIniFile Ini;
    const QSize Size = FTagDialog->Size();
    bool Ok = Ini.AddData(kEditorSection, QStringLiteral("width"), Size.width());
    // The call stands before && so that it runs even after a failure, while Ok stays false once it
    // has been false.
    Ok = Ini.AddData(kEditorSection, QStringLiteral("height"), Size.height()) && Ok;
    // User tags are numbered in name order; a line names the built-in tags by their negative IDs.
    std::vector<int> Numbers(std::size_t(FTags.Count()), 0);
    int Next = 0;
    // Brings together the hashes of all tags, since the file has its lines by hash and not by tag.
    TFastStringList AllHashes(false, true, false);
    for (int i = 0; i < FTags.Count(); ++i) {
        const TTagData* Tag = FTags.Data(i);
        if (Tag->InternalID == 0) {
            // The numbers hold for this file only and may change from one save to the next. With
            // Important, New, Old and Work they are -1, -3, -2 and 1, and a row with Important and
            // Work is written as "-1,1".
            Numbers[std::size_t(i)] = ++Next;
            Ok = Ini.AddData(kTagsSection, QString::number(Next), FTags.Strings(i)) && Ok;
        } else {
            Numbers[std::size_t(i)] = -Tag->InternalID;
        }
        for (int h = 0; h < Tag->Hashes.Count(); ++h) AllHashes.Add(Tag->Hashes.Strings(h));
    }
    int Index = 0;
    for (int h = 0; h < AllHashes.Count(); ++h) {
        const QString& Hash = AllHashes.Strings(h);
        QString Value;
        for (int i = 0; i < FTags.Count(); ++i) {
            if (!FTags.Data(i)->Hashes.Find(Hash, Index)) continue;
            if (!Value.isEmpty()) Value += QLatin1Char(',');
            Value += QString::number(Numbers[std::size_t(i)]);
        }
        Ok = Ini.AddData(kLinesSection, Hash, Value) && Ok;
    }
    // The tests run from left to right, so after a failed AddData the file is not touched.
    if (!Ok || FFilename.isEmpty() || Ini.SaveToFile(FFilename, false) != irDone)
        throw std::runtime_error("Error writing tags.");
}

// Shows a failed save as a message instead of letting it out, because Disable calls this from the
// destructor, where an escaping exception would end the program.
void TTagSystem::SaveReporting() {
    try {
        SaveToFile();
    } catch (const std::exception& E) {
        const TCoreServices& Core = CoreServices();
        Core.ShowErrorMessage(Core.GetForm(FList.data()), QString::fromUtf8(E.what()));
    }
}
