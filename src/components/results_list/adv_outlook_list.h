#pragma once
// The results list: the grouped list of rows with its columns, header
// sections and filter bar, stacked in one frame. It owns the grouped-list
// control and is its owner: it gives every row its string list, maps columns
// to strings, sections and cells, paints the cells, turns the list's input
// into its own events, sorts and filters. Main thread only.
//
// Where an operation cannot go on (a group index out of bounds, a preview
// column outside the columns) it returns nil or stops, and the text goes to
// the assertion log and is shown.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "components/adv_outlook_header.h"
#include "components/colors.h"
#include "components/halvix_panel.h"
#include "components/html_engine.h"
#include "components/list_columns.h"
#include "components/list_drawing.h"
#include "components/outlook_grouped_list_control.h"
#include "components/outlook_groups.h"
#include "platform/conversions.h"
#include "platform/timer.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

enum TGroupColumnDisplay { gdHidden = 0, gdVisible = 1 };
enum TDragDropSetting { ddEnabled = 0, ddDisabled = 1 };
enum TAdvOutlookListStyle {
    olsOffice2003Blue = 0,
    olsOffice2003Silver = 1,
    olsOffice2003Olive = 2,
    olsOffice2003Classic = 3,
    olsOffice2007Luna = 4,
    olsOffice2007Obsidian = 5,
    olsWindowsXP = 6,
    olsWhidbey = 7,
    olsCustom = 8,
    olsOffice2007Silver = 9
};

// A control that takes a colour style by its position in the style list.
class IComponentStyle {
public:
    virtual ~IComponentStyle() = default;
    virtual void SetComponentStyle(int AStyle) = 0;
};

// The clipboard formats a row travels in.
CLIPFORMAT CF_FILEGROUPDESCRIPTOR();
CLIPFORMAT CF_FILECONTENTS();
// A "FileGroupDescriptorW" block with one entry per name (names cut to 259
// characters), and the names read back from one; a block shorter than it
// claims gives no names and Ok false.
QByteArray BuildFileGroupDescriptor(const QStringList& Names);
QStringList ParseFileGroupDescriptor(const QByteArray& Block, bool* Ok = nullptr);

// One section of the header: the caption and width of a displayed column.
struct TListHeaderSection {
    QString Text;
    int Width = 50;
};

class TAdvOutlookList;
class TAdvOutlookPanel;

// The frame of the filter bar: its close mark is drawn, not a glyph font.
class TFilterCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit TFilterCloseButton(QWidget* Parent);
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TAdvOutlookList : public QFrame,
                        public IOutlookGroupedListOwner,
                        public IAdvOutlookColumnsList,
                        public IAdvOutLookHeaderOwner,
                        public IComponentStyle {
    Q_OBJECT

public:
    explicit TAdvOutlookList(QWidget* Parent = nullptr);
    ~TAdvOutlookList() override;

    // The rows (the grouped list is this control's own).
    TOutlookGroupedListControl* List() const { return FList.get(); }
    TAdvOutlookColumns& Columns() { return *FColumns; }
    // The captions of every column, the group column's first.
    QStringList ColumnCaptions() const;
    // One column without caption, then one per caption; the columns that stay
    // keep their widths, types and other settings.
    void ReplaceColumns(const QStringList& Captions);
    // The column header above the rows.
    TAdvOutLookHeader* Header() const { return FHeader; }
    int HeaderHeight() const;
    void SetHeaderHeight(int Value);

    // ---- Bulk operations and refresh
    void ListOperationStart();
    void ListOperationEnd();
    bool InListOperation() const { return FbInListOperation; }
    void RefreshList();
    void ClearGroups();
    void DeleteEmptyGroups(bool bAlsoSuperGroups);

    // ---- Rows and groups
    TOutlookGroup* AddGroup(const QString& Caption, POGLItem ParentItem = nullptr);
    TOutlookSuperGroup* AddSuperGroup(const QString& Caption);
    // A new item row under the group with an empty string list to fill; nullptr without a row.
    TFastStringList* AddItem(TOutlookGroup* Group, POGLItem& OGLItem);
    POGLItem AddItem(POGLItem ParentItem);
    void DeleteItem(POGLItem Item, bool Reindex = true);
    TFastStringList* GetItemData(POGLItem Item, bool ASkipChecks = false) const;
    void UpdateColumnData(POGLItem Item, int iColumn, const QString& data, bool ASkipChecks = false);
    POGLItem CaptionToItem(const QString& ACaption, POGLItem GroupItem);
    // nullptr, with the text logged and shown, for an index outside the groups.
    TOutlookGroup* GetGroup(int Index);
    int GetGroupCount() const;
    int GetSuperGroupCount() const;
    bool IsValidItem(POGLItem Item) const;
    bool IsValidGroupItem(POGLItem Item) const;
    bool IsValidGroupItem(TOutlookGroup* Item);
    bool IsGroupItem(POGLItem Item, bool ASkipChecks = false);
    POGLItem GetNextItem(POGLItem Item, bool NoValidityCheck = false) const;
    // From 1; nullptr outside the rows of the current walk.
    POGLItem GetItem(int Index);
    POGLItem GetRootItem() const;
    POGLItem GetFirstGroupItem() const;
    POGLItem ItemAtXY(int X, int Y) const;

    // ---- Counts
    int GetItemCount() const;
    int GetItemCountWithGroups() const;
    int GetCheckedCount() const;
    int GetSelectedCount() const;

    // ---- Selection, focus and ticks
    void SelectItem(POGLItem Item);
    void UnSelectItem(POGLItem Item);
    void UnselectAll();
    bool IsItemSelected(POGLItem Item, bool ASkipChecks = false) const;
    POGLItem GetFirstSelectedItem() const;
    // The next selected row after Item in document order (the walk of GetNextItem).
    POGLItem NextSelectedItem(POGLItem Item) const;
    POGLItem GetFocusedItem() const;
    void SetFocusedItem(POGLItem Value);
    bool ScrollIntoView(POGLItem Item, bool AutoScrollOnExpand);
    void CheckItem(POGLItem Item, bool bChecked);
    void RefreshGroupCheckState(POGLItem Item, bool ASkipChecks = false);

    // ---- Columns and sections
    int MapColumn(int Column) const;
    int MapColToHeaderSec(int ColIndex) const;
    int MapHeaderSecToCol(int SectionIndex) const override;
    int GetHeaderSecIndex(int ColIndex) const;
    bool IsGroupColumn(int ColIndex) const;
    bool IsPreviewColumn(int ColIndex) const;
    void HeaderChanged();
    void UpdateHeaderSecIndexes();
    const std::vector<TListHeaderSection>& Sections() const { return FSections; }
    // The header's width of a section (0 outside the sections).
    int SectionWidth(int Index) const;

    // ---- Cell painting
    QRect GetCellRect(const QRect& ItemRect, int ColIndex) const;
    int GetVertScrollBarWidth() const override;
    void DrawItem(QPainter& ItemCanvas, POGLItem Item, const QRect& ItemRect);
    void DrawCompletion(QPainter& Canvas, QRect R, int Completion);
    // Paints (or with MeasureOnly measures) formatted text in R; true with the anchor under MousePos.
    virtual bool HTMLPaint(QPainter& Canvas, const QString& S, const QRect& R, QPoint MousePos,
                           QString& Anchor, bool MeasureOnly);

    // ---- Input and sorting
    TAdvOutlookColumn* ColAtPoint(const QRect& ItemRect, int X, int Y, QRect& ColRect) const;
    bool PtOnItemText(POGLItem Item, int ColIndex, QPoint P, const QRect& ColRect) const;
    bool IsAnchor(int X, int Y, QString& Anchor, const QString& CellValue, const QRect& CellRect, int Col);
    void ToggleCheck(POGLItem Item, int ColIndex);
    void Locate(const QString& S, int Col);
    void Sort() { SortItems(); }
    // Sorts by the sort settings' column and that column's sort type, with the
    // busy spinner up. Dates, times and floats are read in the user's regional
    // formats (read once per sort); the ANSI text types compare by the user's locale.
    void SortItems();
    bool Sorting() const { return FSorting; }
    // The spinner shown while a sort runs.
    QWidget* BusyIndicator() const { return FcProgressImage; }
    void OnHeaderSectClick(int SectionIndex);
    void OnHeaderSectDblClick(int SectionIndex);
    void OnHeaderSectRightClick(int SectionIndex);
    void OnHeaderSized(int ColIdx, int ColWidth);
    void MoveHeaderSec(int FromIndex, int ToIndex) override;
    // Whether the header shows its sizing cursor (a click there is a resize);
    // unassigned, the header is asked.
    std::function<bool()> HeaderSizingCursorShown;
    void OnListCompareItems(POGLItem Item1, POGLItem Item2, int Column, int& Result);
    bool SortKeysOfChain(const std::vector<TOGLItem*>& Rows, int Column, std::vector<QString>& Keys);
    void CompareTexts(TSortType Type, int PassedColumn, POGLItem Item1, POGLItem Item2, const QString& V1,
                      const QString& V2, int& Result);

    // ---- Row drag and drop, regrouping, colour styles and demo data
    // (adv_outlook_list_extras; no window of the program switches them on)
    TOGLDragType DragType() const { return FList->DragType(); }
    void SetDragType(TOGLDragType Value) { FList->SetDragType(Value); }
    void OnListOLEDragAllowed(POGLItem Item, bool& Allowed);
    void OnListOLEDragOver(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                           TDragState State, TDropEffect& Effect, bool& Accept);
    void OnListOLEDrop(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                       const QStringList& Formats, TDropEffect& Effect);
    void OnListOLEGetClipboardFormats(std::vector<TFormatEtc>& Formats);
    // Without OnOLEGetData: the descriptor has an entry per selected item row
    // (its strings, each followed by "|"), and FileContents entry i is the
    // machine file that row i's first string names.
    void OnListOLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium, HRESULT& Result);
    POGLItem GetDropTargetGroup() const { return FList->DropTargetGroup(); }
    // A drag of rows from another list of the program (a results list or a grouped list).
    void OnListDragOver(QObject* Source, QPoint Pt, bool& Accept);
    void OnListDragDrop(QObject* Source, QPoint Pt);
    // The row texts the last drag offered.
    const QStringList& DragFileList() const { return FDragFileList; }
    void SetGroupColumn(int Value);
    int CurrentGroupColumn() const { return FCurrentGroupColumn; }
    void SetStyle(TAdvOutlookListStyle AStyle);
    void SetComponentStyle(int AStyle) override;
    void TestFill(bool bSuperGroups);

    std::function<void(TAdvOutlookList* Sender, POGLItem Item, bool& Allowed)> OnOLEDragAllowed;
    std::function<void(TAdvOutlookList* Sender, const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                       QPoint Pt, TDragState State, TDropEffect& Effect, bool& Accept)>
        OnOLEDragOver;
    std::function<void(TAdvOutlookList* Sender, const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                       QPoint Pt, const QStringList& Formats, TDropEffect& Effect)>
        OnOLEDrop;
    std::function<void(TAdvOutlookList* Sender, std::vector<TFormatEtc>& Formats)> OnOLEGetClipboardFormats;
    std::function<void(TAdvOutlookList* Sender, const TFormatEtc& FormatEtcIn, TStgMedium& Medium,
                       HRESULT& Result)>
        OnOLEGetData;
    // A dragged row's strings, before its text is built.
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, TFastStringList& Strings)> OnOLEGetItemData;
    // A row added by a dropped descriptor, with its strings.
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, const QStringList& Strings)> OnOLEItemDrop;
    std::function<void(TAdvOutlookList* Sender, QObject* Source, QPoint Pt, bool& Accept)> OnDragOver;
    std::function<void(TAdvOutlookList* Sender, QObject* Source, QPoint Pt)> OnDragDrop;

    // ---- Filter bar
    bool InFilterMode() const { return FbInFilterMode; }
    void SetInFilterMode(bool Value) { SetInFilterModeEx(Value, QString()); }
    void SetInFilterModeEx(bool Value, const QString& FirstChars);
    const QString& FilterText() const { return FsFilterText; }
    void SetFilterText(const QString& Value);
    void SetFiltering(bool Value);
    void FilterChanged();
    void FilterExtended();
    void AdjustBar();
    void FilterEditChange();
    void FilterTimer();
    void FilterCloseButtonClick() { SetInFilterMode(false); }
    void FilterRadioMatchClick();
    void FilterRadioNonMatchClick();
    int FilterDelay() const { return FiFilterDelay; }
    void SetFilterDelay(int Value) { FiFilterDelay = Value; }
    THalvixPanel* FilterBar() const { return FcFilterBar; }
    QLineEdit* FilterEdit() const { return FcFilterEdit; }
    QWidget* FilterCloseButton() const { return FcFilterCloseButton; }
    QRadioButton* FilterRadioNonMatch() const { return FcRadioNonMatch; }
    // Passes run so far (full and narrowing).
    int FilterPasses() const { return FFilterPasses; }
    QString FilterLabelCaption = QStringLiteral("Filter");
    QString FilterItemsLabelCaption = QStringLiteral("Show only items");
    QString FilterRadioMatchLabelCaption = QStringLiteral("that match the filter");
    QString FilterRadioNonMatchLabelCaption = QStringLiteral("that do not match the filter");

    // ---- Properties
    QString GetVersion() const;
    int GetVersionNr() const { return 17106954; }
    bool AutoHint = true;
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TColor BorderColor = 0x808080;
    bool CheckBoxes() const override { return FCheckBoxes; }
    void SetCheckBoxes(bool Value);
    TCheckBoxStyle CheckBoxStyle() const override { return FCheckBoxStyle; }
    void SetCheckBoxStyle(TCheckBoxStyle Value);
    TColor ColumnLineColor = 0xC0C0C0;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TDragDropSetting DragDropSetting = ddEnabled;
    TDragDropSetting HeaderDragDrop = ddEnabled;
    TColor HeaderBorderColor = 0xC0C0C0;
    bool HeaderResize = true;
    int GroupItemHeight() const;
    void SetGroupItemHeight(int Value);
    int SubIndentation() const { return FSubIndentation; }
    void SetSubIndentation(int Value) { FSubIndentation = Value; }
    TGroupColumnDisplay GetGroupColumnDisplay() const { return FGroupColumnDisplay; }
    void SetGroupColumnDisplay(TGroupColumnDisplay Value);
    int GroupColumn() const override { return FGroupColumn; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value);
    TColor SelectionTextColor = clHighlightText;
    bool FullRowSelect() const override { return FFullRowSelect; }
    bool FullRowUnselect() const override { return FFullRowUnselect; }
    void SetFullRowSelect(bool Value) { FFullRowSelect = Value; }
    void SetFullRowUnselect(bool Value) { FFullRowUnselect = Value; }
    QString EmptyString() const override { return FsEmptyString; }
    void SetEmptyString(const QString& Value);
    const std::vector<QImage>* Images() const { return FImages; }
    void SetImages(const std::vector<QImage>* Value);
    THTMLPictures PictureContainer;
    TURLSettings& URLSettings() { return FURLSettings; }
    TProgressAppearance& ProgressAppearance() { return FProgressAppearance; }
    TPreviewSetting& PreviewSettings() { return FPreviewSettings; }
    TSortSettings& SortSettings() { return FSortSettings; }
    TLookUpSettings& LookUp() { return FLookUp; }
    TFont& GroupFont() { return FGroupFont; }
    TFont& GroupCountFont() { return FGroupCountFont; }
    // The group rows' background, and the background and text of the selected
    // focused group; kept by the grouped list.
    TColor GroupColor() const { return FList->GroupColor(); }
    void SetGroupColor(TColor Value) { FList->SetGroupColor(Value); }
    TColor GroupSelectionColor() const { return FList->GroupSelectionColor(); }
    void SetGroupSelectionColor(TColor Value) { FList->SetGroupSelectionColor(Value); }
    TColor GroupSelectionTextColor() const { return FList->GroupSelectionTextColor(); }
    void SetGroupSelectionTextColor(TColor Value) { FList->SetGroupSelectionTextColor(Value); }
    QRect UpdWindow() const { return FUpdWindow; }
    // The details panel that shows the focused row (nullptr: none). Setting it
    // links the panel to this list too. The list rebuilds its panel when its
    // columns change and at the end of a bulk operation (there at most every
    // 1,500 ms unless the column count changed), and refreshes it when the
    // focus moves and after filtering.
    TAdvOutlookPanel* OutlookPanel() const;
    void SetOutlookPanel(TAdvOutlookPanel* Value);
    int MouseOverCol() const { return FMouseOverCol; }
    const QString& LookUpText() const { return FLookUpText; }

    // ---- Events (each skipped when unassigned)
    using TItemColumnEvent = std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column)>;
    using TItemEvent = std::function<void(TAdvOutlookList* Sender, POGLItem Item)>;
    using TColumnEvent = std::function<void(TAdvOutlookList* Sender, int Column)>;
    using TAnchorEvent =
        std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, const QString& Anchor)>;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, const QString& Value,
                       QPainter& Canvas, const QRect& R)>
        OnDrawItem;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, const QString& Value,
                       TColor& Brush, TFont& Font)>
        OnDrawItemProp;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, QString& Value)> OnDrawItemValue;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, const QString& URL, bool& Default)>
        OnURLClick;
    TItemColumnEvent OnItemClick, OnItemRightClick;
    TItemEvent OnItemDblClick, OnGroupClick, OnGroupDblClick, OnGroupRightClick, OnGroupExpand,
        OnGroupCollaps;
    TColumnEvent OnHeaderClick, OnHeaderDblClick, OnHeaderRightClick, OnSorted;
    std::function<void(TAdvOutlookList* Sender, int FromCol, int ToCol)> OnHeaderDragDrop;
    std::function<void(TAdvOutlookList* Sender, int Column, int NewWidth)> OnHeaderResized;
    TAnchorEvent OnAnchorClick, OnAnchorEnter, OnAnchorExit;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, bool NewValue)> OnCheckBoxClick;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item1, POGLItem Item2, int Column,
                       const QString& Value1, const QString& Value2, int& SortResult)>
        OnCustomCompare;
    std::function<void(TAdvOutlookList* Sender)> OnSelectionChange;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, QString& Caption)> OnGetCaption;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, int Column, QString& HintText)> OnGetItemHint;
    std::function<void(TAdvOutlookList* Sender, POGLItem Item, QString& HintText)> OnGetGroupHint;
    std::function<void(TAdvOutlookList* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDown;
    // A press on the rows, in the grouped list's client coordinates, before the list handles it.
    std::function<void(TAdvOutlookList* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y)>
        OnMouseDown;
    // Opens a link of a cell; only http, https, ftp, mailto and nntp targets
    // are opened. Unassigned, the platform shell's "open" is used.
    std::function<void(const QString& Target)> OnShellOpen;

    // ---- IAdvOutlookColumnsList
    int HeaderSectionIndexOf(int ColumnIndex) override { return GetHeaderSecIndex(ColumnIndex); }
    bool ListDestroying() override { return FDestroying; }

    // ---- IAdvOutLookHeaderOwner
    TAdvOutlookColumns* HeaderColumns() override { return FColumns.get(); }
    TSortSettings& HeaderSortSettings() override { return FSortSettings; }
    TColor GetHeaderBorderColor() const override { return HeaderBorderColor; }
    int HeaderScrollPos() const override;
    bool HeaderHorzScrollBarVisible() const override;
    int HeaderListClientWidth() const override;
    const std::vector<QImage>* HeaderImages() override { return FImages; }
    bool HeaderAutoHint() const override { return AutoHint; }
    int HeaderRowCount() const override { return GetItemCountWithGroups(); }
    int GetMaxWidthOfColumn(int Column) override;

    // Stand-alone helpers of the list.
    static QString StripHTML(const QString& S);
    static bool StrToBool(const QString& S);
    // The virtual-key code of a Qt key (0 when it has none).
    static int QtKeyToVirtualKey(int Key);
    // The text of an item row as the filter tests it: every string followed by CR LF, A-Z upper-cased.
    static QString FilterRowText(const TFastStringList& Data);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // IOutlookGroupedListOwner
    TAdvOutlookColumns* Columns() const override { return FColumns.get(); }
    bool GroupColumnDisplay() const override { return FGroupColumnDisplay == gdVisible; }
    void SetUpdWindow(const QRect& R) override { FUpdWindow = R; }
    void OwnerFocusedItemChanged() override;

    std::unique_ptr<TAdvOutlookColumns> FColumns;
    std::unique_ptr<TOutlookGroupedListControl> FList;
    TAdvOutLookHeader* FHeader = nullptr;
    QVBoxLayout* FLayout = nullptr;
    std::vector<TListHeaderSection> FSections;
    TURLSettings FURLSettings;
    TProgressAppearance FProgressAppearance;
    TPreviewSetting FPreviewSettings;
    TSortSettings FSortSettings;
    TLookUpSettings FLookUp;
    TFont FGroupFont, FGroupCountFont;
    const std::vector<QImage>* FImages = nullptr;

    bool FDestroying = false;
    bool FWindowCreated = false;
    bool FbInListOperation = false;
    QString FsEmptyString, FEmptyStringOrig;
    bool FItemsChanged = true;
    std::vector<POGLItem> FIndexedItems;
    quint64 FIndexedVersion = 0;  // the grouped list's structure version the index was built at
    int FMouseOverCol = -1;
    int FPreviewedColumn = -1;
    int FGroupColumn = 0;
    int FCurrentGroupColumn = 0;
    QStringList FDragFileList;
    QRect FUpdWindow;
    QPointer<TAdvOutlookPanel> FOutlookPanel;
    DWORD FPanelUpdated = 0;  // tick count of the last panel update at the end of a bulk operation
    int FPanelColumnCount = -1;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCheckBoxes = false;
    TCheckBoxStyle FCheckBoxStyle = cbsWinXP;
    TColor FColor = clWhite;
    TColor FSelectionColor = clHighlight;
    int FSubIndentation = 18;
    TGroupColumnDisplay FGroupColumnDisplay = gdHidden;
    int FItemHeight = 20;
    bool FFullRowSelect = false, FFullRowUnselect = false;

    // input and sorting
    QString FLookUpText;
    bool FSorting = false;
    TFormatSettings FSortFormat;
    // How the chain being sorted by its keys compares them.
    TSortType FKeyedType = stNone;
    int FKeyedColumn = 0;
    // The column whose sort type orders rows of this kind (group rows by the
    // group column), or -1 when such rows keep their order.
    int SortTypeColumn(bool Super, bool Group) const;
    // The text a row is sorted by: a group row's caption, else its cell in Column.
    QString SortText(POGLItem Row, const TFastStringList& Data, bool GroupRow, int Column) const;
    QString FAnchor;
    bool FHandCursor = false;
    QWidget* FcProgressImage = nullptr;
    TTimer FProgressTimer;
    int FProgressFrame = 0;

    // filter bar
    bool FbInFilterMode = false;
    bool FbReverseFilter = false;
    QString FsFilterText;
    bool FFiltering = false;
    int FiFilterDelay = 50;
    bool FbFilterChanged = false;
    qint64 FdFilterLastChange = 0;  // tick count of the last edit
    TColor FcEmpty = 0x6060FF;
    THalvixPanel* FcFilterBar = nullptr;
    TTimer FcFilterTimer;
    TFilterCloseButton* FcFilterCloseButton = nullptr;
    QLabel* FcFilterLabel = nullptr;
    QLabel* FcFilterItemsLabel = nullptr;
    QLineEdit* FcFilterEdit = nullptr;
    QRadioButton* FcRadioMatch = nullptr;
    QRadioButton* FcRadioNonMatch = nullptr;
    int FFilterPasses = 0;
    bool FInFilterPass = false;

    void Repaint();
    void FreeItemData(POGLItem Item);
    void PreviewChanged();
    void BuildFilterBar();
    void FilterPass(bool Extended);
    void SetEditColors(bool Matched);
    void ListKeyDown(int& Key, Qt::KeyboardModifiers Shift, const QString& Text);
    bool FilterTakesKey(int VirtualKey, Qt::KeyboardModifiers Shift, const QString& Text);
    void ListMouseUpOnItem(Qt::MouseButton Button, int X, int Y, const TOGLItemHitInfo& HitInfo);
    void ListMouseMove(int X, int Y);
    void ListItemDblClick(POGLItem Item);
    void ListGetHint(POGLItem Item, QString& HintText, QPoint& HintPos);
    void ListSelectionChange();
    bool HeaderShowsSizingCursor() const;
    void SyncHeaderSections();
    void OpenLink(const QString& Target, TURLType Allowed, bool OnlyAllowed);
    QWidget* CreateBusySpinner();
    void SetBusy(bool Busy);
    void ProgressTick();
    void PaintBusy(QPainter& Canvas, const QRect& R) const;
    friend class TBusySpinner;
    QString CellText(POGLItem Item, int Column) const;
    void WireDragAndDrop();
    void BuildDragFileList();
    bool DropFileList(const QMimeData* DataObject, POGLItem Target);
    bool DropDescriptor(const QMimeData* DataObject, POGLItem Target);
    void RenumberSectionsWithout(int NewGroupColumn);
    void Regroup(int NewGroupColumn);
    QRect ContentRect(int ColIndex, const QRect& ColRect) const;
};

// Whether Target starts with a scheme of the URL types (http, https, ftp, mailto, nntp).
bool IsURLTypeScheme(const QString& Target);
