/*
 * Couples a row list and its on-screen form in one object: the control inherits the rows publicly
 * and implements the view interface of that list privately, so list and widget reach each other
 * through virtual calls on the same instance. Qt events enter through the protected handlers, and
 * mouse input is matched to a row through a TOGLItemHitInfo record before it is acted on. Mouse,
 * search and drag progress share one set of states, FStates. Geometry is kept in two systems,
 * content coordinates and client coordinates, and mixing them shifts a result by the scroll
 * position. Dragging adds an engine made on demand and a replaceable runner that carries out the
 * drag.
 */
#pragma once
// The grouped list as a control: it lays out, paints and takes input for the
// rows of TOutlookGroupedList, which it is, and is its own view. Its owner
// (the results list) supplies a few settings and receives tick requests
// through IOutlookGroupedListOwner; everything else goes through events.
// Main thread only.
#include <QAbstractScrollArea>
#include <QMimeData>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "components/colors.h"
#include "components/html_engine.h"
#include "components/list_columns.h"
#include "components/list_drawing.h"
#include "components/ogl_drag_engine.h"
#include "components/outlook_grouped_list.h"
#include "platform/timer.h"

// TDragRunner names a pointer to the control before the class is defined, so the name has to be
// known here.
class TOutlookGroupedListControl;

// What the control reads from and asks of its owner. Every call has the
// answer of a control without owner.
class IOutlookGroupedListOwner {
public:
    // Virtual, so that an owner deleted through a pointer to this interface runs its own
    // destructor.
    virtual ~IOutlookGroupedListOwner() = default;
    virtual bool CheckBoxes() const { return false; }
    virtual TCheckBoxStyle CheckBoxStyle() const { return cbsWinXP; }
    // The columns (nullptr: none); the group column counts only when displayed.
    virtual TAdvOutlookColumns* Columns() const { return nullptr; }
    virtual int GroupColumn() const { return 0; }
    virtual bool GroupColumnDisplay() const { return false; }
    // Drawn when there is no row to draw.
    virtual QString EmptyString() const { return {}; }
    virtual bool FullRowSelect() const { return false; }
    virtual bool FullRowUnselect() const { return false; }
    // The rectangle being repainted, before item rows are drawn.
    virtual void SetUpdWindow(const QRect& /*R*/) {}
    // A tick request; the owner ends in List.CheckItem.
    virtual void OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) {
        // The default hands the request straight back to the list, so ticking works without an
        // owner. An override stands between request and change: it can refuse by returning without
        // calling CheckItem, or do its own work around that call.
        List.CheckItem(Item, bChecked);
    }
    virtual void OwnerSortColumnReset() {}
    // The focused row has changed.
    virtual void OwnerFocusedItemChanged() {}
};

// The value 0 is the miss. TOGLItemHitInfo starts with it, so a record that no hit test has filled
// in does not claim a button, label or tick box.
enum TOGLItemHitTest {
    htInClientArea = 0,
    htOnExpandButton = 1,
    htOnItem = 2,
    htOnItemLabel = 3,
    htCheckBox = 4
};
struct TOGLItemHitInfo {
    POGLItem GroupItem;
    POGLItem HitItem;
    TOGLItemHitTest HitTest = htInClientArea;
};

enum TOGLViewStyle { vsList = 0, vsThumbnails = 1 };
enum TBorderStyle { bsNone = 0, bsSingle = 1 };
enum TOGLDrawSelectionMode { dsmDottedRectangle = 0, dsmBlendedRectangle = 1, dsmThemeAware = 2 };
// Scoped: stNone is also a sort type.
enum class TOGLSearchType { stNone = 0, stAll = 1, stChildOnly = 2 };
// The eight real directions fill 0 to 7 without a gap and mfdUnknown follows them, so a new
// direction has to go before it to keep that order.
enum TOGLMoveFocusDirection {
    mfdHome = 0,
    mfdPageUp = 1,
    mfdUp = 2,
    mfdLeft = 3,
    mfdRight = 4,
    mfdDown = 5,
    mfdPageDown = 6,
    mfdEnd = 7,
    mfdUnknown = 8
};
// Elements of a set, so several can hold at once, for instance a button that is down while a drag
// is pending. The values are positions, not bit flags: lsMouseSelecting | lsMouseSelected would
// give 1 | 2 = 3, which is lsToggleFocusedSelection. Combine them through TOGLListStates.
enum TOGLListState {
    lsHintShowed = 0,
    lsMouseSelecting = 1,
    lsMouseSelected = 2,
    lsToggleFocusedSelection = 3,
    lsLeftButtonDown = 4,
    lsRightButtonDown = 5,
    lsSelectionClearing = 6,
    lsSearchPending = 7,
    lsOLEDragging = 8,
    lsOLEDragPending = 9,
    lsVCLDragging = 10,
    lsVCLDragPending = 11
};
using TOGLListStates = TSmallSet<TOGLListState>;

enum TOGLDragType { dtOLE = 0, dtVCL = 1 };
enum TOGLDragOption { doOLEAcceptDrop = 0, doOLEAllowDrag = 1, doOLEShowDragImage = 2 };
using TOGLDragOptions = TSmallSet<TOGLDragOption>;
// Positions in a set, not drop effects. The DROPEFFECT_ constants are bits, so doCopy (0), doMove
// (1) and doLink (2) correspond to 1, 2 and 4, that is 1 shifted left by the position. A plain
// cast would turn doMove into DROPEFFECT_COPY.
enum TOGLDragOperation { doCopy = 0, doMove = 1, doLink = 2 };
using TOGLDragOperations = TSmallSet<TOGLDragOperation>;
enum TDragDropMode { ddmNormal = 0, ddmCopy = 1 };
// Handed to OnOLEDragOver, which serves all three phases of a drag with one event.
enum TDragState { dsDragEnter = 0, dsDragLeave = 1, dsDragMove = 2 };

// Drop effects as the drag and drop of the system counts them.
using TDropEffect = quint32;
constexpr TDropEffect DROPEFFECT_NONE = 0;
// One bit per effect, so a mask of allowed effects is built with |: copy and move together are 1 |
// 2 = 3. Test a single effect with &, since comparing such a mask for equality with
// DROPEFFECT_MOVE fails.
constexpr TDropEffect DROPEFFECT_COPY = 1;
constexpr TDropEffect DROPEFFECT_MOVE = 2;
constexpr TDropEffect DROPEFFECT_LINK = 4;
// The top bit, which is why TDropEffect is unsigned. It is a flag that can accompany an effect:
// copying while scrolling is 0x80000001, which no longer equals DROPEFFECT_COPY until this bit is
// masked out.
constexpr TDropEffect DROPEFFECT_SCROLL = 0x80000000u;

// Result codes of the drop-target calls.
constexpr qint32 OGL_S_OK = 0;
// The cast makes the code negative, here -2147467259, so failures lie below zero and OGL_S_OK is
// 0. Without the explicit cast the unsigned literal would not fit the signed type.
constexpr qint32 OGL_E_FAIL = qint32(0x80004005u);
constexpr qint32 OGL_E_UNEXPECTED = qint32(0x8000FFFFu);

// Runs one drag to its end and answers the effect the target chose. The
// control hands over the data (owned by the runner from then on) and the image.
using TDragRunner = std::function<TDropEffect(TOutlookGroupedListControl* Source, QMimeData* Data,
                                              const QImage& Image, QPoint HotSpot, TDropEffect Allowed)>;

// QAbstractScrollArea has to stay the first base, because moc expects the QObject branch there.
// Bases are destroyed in reverse order: the members and the view part are gone before the row list
// is torn down. Any clearing of rows that still needs the view therefore belongs in the destructor
// of this class.
class TOutlookGroupedListControl : public QAbstractScrollArea,
                                   public TOutlookGroupedList,
                                   private IOutlookGroupedListView {
    Q_OBJECT

public:
    explicit TOutlookGroupedListControl(IOutlookGroupedListOwner* Owner = nullptr, QWidget* Parent = nullptr);
    ~TOutlookGroupedListControl() override;

    IOutlookGroupedListOwner* Owner() const { return FOwner; }

    // ---- Geometry
    int GroupItemHeight() const { return FGroupItemHeight; }
    void SetGroupItemHeight(int Value);
    // There is no setter as there is for the group rows; OnGetChildItemHeight is the way for
    // outside code to propose a height, through its ItemHeight reference.
    int ChildItemHeight() const { return FChildItemHeight; }
    int SubIndentation() const { return FiSubIndentation; }
    void SetSubIndentation(int Value);
    bool ShowNodes() const { return FShowNodes; }
    void SetShowNodes(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TOGLViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TOGLViewStyle Value);
    // Returned by reference, so a caller changes the options in place and no setter of this class
    // runs for it. The same goes for HintOptions and for the two group fonts.
    TOGLThumbnailOptions& ThumbnailOptions() { return FThumbnailOptions; }
    TOGLHintOptions& HintOptions() { return FHintOptions; }
    int TotalItemsWidth() const { return FTotalItemsWidth; }
    int GroupItemExpandButtonVertOffset() const { return FGroupItemExpandButtonVertOffset; }

    void AdjustItemsSize(bool ASkipHeightCalc) override;
    virtual void AdjustItemsFont();
    int GetChildItemWidth() const;
    int CalcHeight(POGLItem Item) const;
    int GetSuperGroupChildHeight(POGLItem Item);
    // Content coordinates; empty for nil, the root, an unregistered row (unless ASkipChecks).
    QRect GetDisplayRect(POGLItem Item, bool ASkipChecks = false) const;
    // Client coordinates, one pixel larger each side; with IncludeChildren a group's block too.
    QRect GetRealRect(POGLItem Item, bool IncludeChildren) const;
    void InvalidateItem(POGLItem Item, bool IncludeChildren) override;
    // ASkipChecks has no default value on purpose of overload resolution: with one, a call with
    // two arguments would be ambiguous between this function and the override below.
    bool ScrollIntoView(POGLItem Item, bool AutoScrollOnExpand, bool ASkipChecks);
    // The override must keep the two-argument signature of the base, so calls that come from the
    // list arrive here and go on with the checks switched on.
    bool ScrollIntoView(POGLItem Item, bool AutoScrollOnExpand) override {
        return ScrollIntoView(Item, AutoScrollOnExpand, false);
    }
    void GetHitTestInfoAt(int X, int Y, TOGLItemHitInfo& HitInfo, bool Relative) const;
    POGLItem GetItemAt(int X, int Y, bool Relative) const;
    int GetMaxWidthOfColumn(int iColumn);
    // Scroll positions and the client area.
    int VertPos() const;
    int HorzPos() const;
    int ClientWidth() const;
    int ClientHeight() const;

    // ---- Look
    bool GroupShowCount() const { return FGroupShowCount; }
    void SetGroupShowCount(bool Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor SelectionColor() const { return FIntSelectionColor; }
    void SetSelectionColor(TColor Value);
    TColor GroupColor() const { return FGroupColor; }
    void SetGroupColor(TColor Value);
    TColor GroupSelectionColor() const { return FGroupSelectionColor; }
    void SetGroupSelectionColor(TColor Value);
    TColor GroupSelectionTextColor() const { return FGroupSelectionTextColor; }
    void SetGroupSelectionTextColor(TColor Value);
    TFont& GroupFont() { return FGroupFont; }
    TFont& GroupCountFont() { return FGroupCountFont; }
    // The item font is the widget's font; a change re-measures.
    void SetItemFont(const QFont& Value);
    const std::vector<QImage>* Images() const { return FImages; }
    // The control keeps a pointer, not a copy. The vector has to stay alive while it is set; pass
    // nullptr or another vector before destroying it.
    void SetImages(const std::vector<QImage>* Value);
    TOGLDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
    // Only stores the mode. Rows already on screen keep their look until something repaints them.
    void SetDrawSelectionMode(TOGLDrawSelectionMode Value) { FDrawSelectionMode = Value; }
    bool ConsiderColHint() const { return FConsiderColHint; }
    void SetConsiderColHint(bool Value) { FConsiderColHint = Value; }

    // Paints the rows into Canvas (client coordinates); with OnlySelectedItems
    // only selected rows, without background and rubber band.
    void InternalPaintWindow(QPainter& Canvas, bool OnlySelectedItems);
    void DrawItem(QPainter& TargetCanvas, const QRect& TargetRect, POGLItem Item);
    virtual bool HTMLPaint(QPainter& Canvas, const QString& s, QRect fr);
    void PaintSelectionRectangle(QPainter& TargetCanvas);
    // The first group and the first and last item rows the last paint drew, in client coordinates.
    POGLItem FirstDrawnGroup() const { return FFirstDrawnGroup; }
    // Written by painting, so after rows have been changed or scrolled these answers describe the
    // old picture until the next paint.
    POGLItem FirstDrawnChild() const { return FFirstDrawnChild; }
    POGLItem LastDrawnChild() const { return FLastDrawnChild; }
    QRect FirstGroupRect() const { return FFirstGroupRect; }
    QRect FirstChildRect() const { return FFirstChildRect; }
    int RowsDrawn() const { return FRowsDrawn; }
    // The count a group row shows: "3 / 12" with 3 of 12 ticked (or selected without tick boxes), else "12".
    QString CountText(const TOGLItem* Item) const;

    // ---- Input
    TOGLListStates States() const { return FStates; }
    // Taking both sets in one call allows a switch of state, such as entering lsOLEDragging while
    // leaving lsOLEDragPending. With Leave omitted the set is empty and the call asks for no state
    // to be left.
    void DoStateChange(TOGLListStates Enter, TOGLListStates Leave = {});
    TOGLSearchType SearchType() const { return FSearchType; }
    void SetSearchType(TOGLSearchType Value) { FSearchType = Value; }
    // The result is an int, which C++ does not convert to an enum by itself, so it needs a cast to
    // TOGLMoveFocusDirection before it can go to MoveFocus.
    static int CharCodeToMoveFocusDirection(int Key);
    bool MoveFocus(TOGLMoveFocusDirection Direction, bool SelectItems, bool ClearSelectionBeforeMove,
                   bool SelectFocusedItem, bool MoveWithinGroup);
    // Handles one key press; true when the key was the control's.
    bool CNKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The hit test is an argument, not worked out from ClientPos here in the signature's terms:
    // the caller has to fill HitInfo for the same point first, or position and row disagree.
    void HandleMouseDown(QPoint ClientPos, Qt::KeyboardModifiers Shift, const TOGLItemHitInfo& HitInfo);
    void HandleMouseDownSelection(POGLItem LastFocused, POGLItem HitItem, bool DragAllowed,
                                  Qt::KeyboardModifiers Shift);
    void HandleMouseUp(QPoint ClientPos, Qt::KeyboardModifiers Shift, const TOGLItemHitInfo& HitInfo);
    // Both rectangles are needed to tell the change: a row touched only by the old one has left
    // the rubber band, a row touched only by the new one has entered it. UpdateRect is a
    // reference, so the area to repaint can go back to the caller.
    void HandleMouseSelection(QRect& UpdateRect, const QRect& OldSelRect, const QRect& NewSelRect);
    QRect GetSelectionDisplayRect() const;
    void ClearSelectionRect() override;
    void DoTrackMouseEvent(bool Start);
    void DoHotCharSearch(QChar Char);

    // ---- Drag and drop
    TOGLDragType DragType() const { return FDragType; }
    void SetDragType(TOGLDragType Value) { FDragType = Value; }
    TOGLDragOptions DragOptions() const { return FDragOptions; }
    void SetDragOptions(TOGLDragOptions Value);
    TOGLDragOperations DragOperations() const { return FDragOperations; }
    void SetDragOperations(TOGLDragOperations Value) { FDragOperations = Value; }
    TDragDropMode DragDropMode() const { return FDragDropMode; }
    void SetDragDropMode(TDragDropMode Value) { FDragDropMode = Value; }
    // Both sizes are 16 bits wide and hold 0 to 65535. A larger number wraps: 70000 would be
    // stored as 4464.
    quint16 DragImageWidth = 350;
    quint16 DragImageHeight = 200;
    int DragThreshold() const { return FDragThreshold; }
    // Negative: the system's threshold.
    void BeginDrag(bool Immediate, int Threshold = -1);
    bool Dragging() const;
    void DoOLEDragging(QPoint Pos);
    // Gives two results: the image itself and, in ImageHotSpot, the cursor's place within it. A
    // TDragRunner takes both.
    QImage RenderDragImage(QPoint HotSpot, QPoint& ImageHotSpot);
    virtual TDropEffect GetDropEffect(Qt::KeyboardModifiers Shift, TDropEffect Allowed) const;
    // The returned code reports on the call, while the chosen effect comes back in Effect. They
    // are separate answers, so a caller has to look at both.
    virtual qint32 OLEDragEnter(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                                TDropEffect& Effect);
    virtual qint32 OLEDragOver(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                               TDropEffect& Effect);
    // Qt sends no leave event after a drop, so a drag over the control ends either here or in
    // OLEDrop. State kept for the duration of a drag has to be released on both ways out.
    virtual void OLEDragLeave();
    virtual qint32 OLEDrop(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                           TDropEffect& Effect);
    POGLItem DropTargetGroup() const { return FDropTargetGroup; }
    void SetDropTargetGroup(POGLItem Value);
    bool OLEDragEnterAccepted() const { return FOLEDragEnterAccept; }
    // The drag loop; QDrag::exec unless replaced (tests replace it).
    void SetDragRunner(TDragRunner Runner);
    // Made on first need and kept; the drag events and the drag start go through it.
    TOGLDragEngine* GetDragEngine();
    // The data a target asks of a drag from the list (the owner's answer).
    virtual HRESULT OLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium);
    // The formats a data object of the list offers (the owner's answer).
    void DoGetOLEClipboardFormats(std::vector<TFormatEtc>& Formats);

    // ---- Events
    std::function<void(TOutlookGroupedListControl* Sender, const QFont& Font, int& ItemHeight)>
        OnGetChildItemHeight;
    // Empty until assigned, like the other events. Calling an empty std::function throws
    // std::bad_function_call, so test it before raising it.
    std::function<void(TOutlookGroupedListControl* Sender, QPainter& ItemCanvas, const QRect& ItemRect,
                       POGLItem Item)>
        OnDrawItem;
    std::function<void(TOutlookGroupedListControl* Sender, POGLItem Item, int& ImageIndex)>
        OnGetGroupImageIndex;
    // HintText and HintPos are references, so a handler can change both the words and the place of
    // the hint.
    std::function<void(TOutlookGroupedListControl* Sender, POGLItem Item, QString& HintText, QPoint& HintPos)>
        OnGetHint;
    using TMouseOnItemEvent =
        std::function<void(TOutlookGroupedListControl* Sender, Qt::MouseButton Button,
                           Qt::KeyboardModifiers Shift, int X, int Y, const TOGLItemHitInfo& HitInfo)>;
    TMouseOnItemEvent OnMouseDownOnItem;
    TMouseOnItemEvent OnMouseUpOnItem;
    std::function<void(TOutlookGroupedListControl* Sender, POGLItem Item)> OnItemDblClick;
    std::function<void(TOutlookGroupedListControl* Sender, POGLItem Item, bool& Allowed)> OnOLEDragAllowed;
    // State tells which phase raised the event. OLEDragLeave receives no data object, so a handler
    // should check for dsDragLeave before it relies on DataObject. Effect and Accept are
    // references and carry the handler's answer back.
    std::function<void(TOutlookGroupedListControl* Sender, const QMimeData* DataObject,
                       Qt::KeyboardModifiers Shift, QPoint Pt, TDragState State, TDropEffect& Effect,
                       bool& Accept)>
        OnOLEDragOver;
    std::function<void(TOutlookGroupedListControl* Sender, const QMimeData* DataObject,
                       Qt::KeyboardModifiers Shift, QPoint Pt, const QStringList& Formats,
                       TDropEffect& Effect)>
        OnOLEDrop;
    std::function<void(TOutlookGroupedListControl* Sender, const TFormatEtc& FormatEtcIn, TStgMedium& Medium,
                       HRESULT& Result)>
        OnOLEGetData;
    std::function<void(TOutlookGroupedListControl* Sender, std::vector<TFormatEtc>& Formats)>
        OnOLEGetClipboardFormats;
    // A reference to the pointer, so a handler can put its own object in place. Whatever is handed
    // to the drag runner then belongs to the runner, so the handler must not delete it or reuse it
    // for a second drag.
    std::function<void(TOutlookGroupedListControl* Sender, QMimeData*& DataObject)> OnOLEGetDataObject;
    // Raised when a drag ends, at the cursor.
    std::function<void(TOutlookGroupedListControl* Sender, QPoint Pos)> OnEndDrag;

protected:
    void DoExpand(POGLItem Item) override;
    void DoCollaps(POGLItem Item) override;
    bool DoOLEDragAllowed(POGLItem Item);
    // The result has no owner until the runner receives it; a path that gives up the drag before
    // that point has to delete it.
    QMimeData* DoOLECreateDataObject();
    HRESULT DoOLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium);
    QStringList GetOLEClipboardFormats(const QMimeData* DataObject);

    bool viewportEvent(QEvent* Event) override;
    // In a scroll area this event belongs to the viewport, so a painter has to be opened on
    // viewport() and not on the control itself.
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    // Qt calls this when a scroll bar moves. The arguments are the shift of the content, opposite
    // in sign to the bar: a vertical bar going from 0 to 34 arrives as dy = -34.
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    // Qt delivers moves without a pressed button only while mouse tracking is on for the viewport,
    // and anything that reacts to hovering depends on that.
    void mouseMoveEvent(QMouseEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    // The answer given here decides the rest: Qt sends drag moves and the drop only to a widget
    // that accepted the enter event.
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Gives the drag engine access to the private drag members, so changing those can break the
    // engine as well.
    friend class TOGLDragEngine;
    // A plain pointer that is not cleared when its target dies, so the owner has to live as long
    // as the control may call it.
    IOutlookGroupedListOwner* FOwner;
    // The interface can be instantiated because each of its functions has a body. This instance
    // gives the answers for a control without owner: no tick boxes, no columns, empty text.
    IOutlookGroupedListOwner FNoOwner;

    int FGroupItemHeight = 34;
    int FChildItemHeight = 96;
    int FiSubIndentation = 18;
    bool FShowNodes = true;
    TBorderStyle FBorderStyle = bsSingle;
    TOGLViewStyle FViewStyle = vsThumbnails;
    int FTotalItemsWidth = 0;
    // Eight bits wide, as is the caption height below: 0 to 255 fit, while 300 would be stored as
    // 44. The getter widens the value to int.
    quint8 FGroupItemExpandButtonVertOffset = 0;
    quint8 FThumbnailCaptionHeight = 0;
    TOGLThumbnailOptions FThumbnailOptions;
    TOGLHintOptions FHintOptions;

    bool FGroupShowCount = true;
    bool FHideSelection = true;
    TColor FColor = clWhite;
    TColor FIntSelectionColor = clHighlight;
    TColor FGroupColor = clNone;
    TColor FGroupSelectionColor = clHighlight;
    TColor FGroupSelectionTextColor = clNone;
    TFont FGroupFont;
    TFont FGroupCountFont;
    const std::vector<QImage>* FImages = nullptr;
    TOGLDrawSelectionMode FDrawSelectionMode = dsmThemeAware;
    bool FConsiderColHint = false;

    QRect FUpdWindow;
    QRect FLastHintRect;
    TOGLItemHitInfo FLastHintHitInfo;
    int FFocusScrollPos = 0;
    int FFocusScrollRange = 0;
    POGLItem FFirstDrawnGroup, FFirstDrawnChild, FLastDrawnChild;
    QRect FFirstGroupRect, FFirstChildRect;
    int FRowsDrawn = 0;
    bool FPaintLocked = false;

    TOGLListStates FStates;
    QPoint FFromSelPoint, FToSelPoint;
    Qt::KeyboardModifiers FDrawSelShiftState;
    bool FInternalBtnUp = false;
    TOGLSearchType FSearchType = TOGLSearchType::stChildOnly;
    TTimer FHoverTimer;
    QPoint FLastMousePos;

    TOGLDragType FDragType = dtOLE;
    TOGLDragOptions FDragOptions{doOLEAcceptDrop, doOLEAllowDrag, doOLEShowDragImage};
    // Copying alone is offered at the start; moving and linking have to be added through
    // SetDragOperations.
    TOGLDragOperations FDragOperations{doCopy};
    TDragDropMode FDragDropMode = ddmNormal;
    int FDragThreshold = 0;
    bool FOLEDragEnterAccept = false;
    POGLItem FDropTargetGroup;
    TDragRunner FDragRunner;
    // Members are destroyed in reverse order of declaration, so the engine goes before the runner,
    // the states and the other fields above that it can reach as a friend. Keep it below them.
    std::unique_ptr<TOGLDragEngine> FDragEngine;
    Qt::MouseButton FDragButton = Qt::LeftButton;

    // IOutlookGroupedListView
    void Invalidate() override;
    // Private here yet callable by the list, because access is checked against the type the call
    // is made through, and in the view interface these functions are accessible to it. Code that
    // holds a control cannot call them directly.
    void UpdateVertScrollRange() override;
    void SetUpdateState(bool Updating) override;
    void CancelHint(POGLItem Item) override;
    // Has the same parameters as the function in IOutlookGroupedListOwner, so the list can ask for
    // a tick through its view without knowing about owners.
    void OwnerCheckItem(TOutlookGroupedList& List, POGLItem Item, bool bChecked) override;
    void OwnerSortColumnReset() override;
    bool ApplicationTerminating() override;
    void FocusedItemChanged() override;

    bool Terminating() const;
    void UpdateScrollBars();
    void SetVertPos(int Value);
    bool InSuperGroup(const TOGLItem* Item) const;
    int IndentOf(const TOGLItem* Item) const;
    TOGLItemHitTest GroupPart(int X, int Y, int Top, int Left) const;
    TOGLItemHitTest ItemPart(int X, int Y, const QRect& Row, bool InSuper) const;
    // Top is a reference and serves as the running position of the walk over the groups, while
    // Left is a copy, so an indentation added for one group does not carry over to the next.
    bool TryGroup(TOGLItem* Group, int X, int Y, int& Top, int Left, TOGLItemHitInfo& HitInfo) const;
    // Drawn and Done are references, so one pair of flags lasts over several blocks; the caller
    // has to set them before the first call. Top is a copy, and the caller's own position changes
    // only if it uses the result.
    int PaintGroupBlock(QPainter& Canvas, TOGLItem* Group, int Top, bool OnlySelected, bool& Drawn,
                        bool& Done);
    // R is a copy, so drawing can narrow it piece by piece without disturbing the caller's
    // rectangle.
    void DrawGroupRow(QPainter& Canvas, QRect R, TOGLItem* Item);
    void DrawItemRow(QPainter& Canvas, QRect R, TOGLItem* Item);
    void DrawDottedLine(QPainter& Canvas, const QRect& R, TColor Brush, TColor Text);
    void ShowHintAt(QPoint ClientPos, QPoint GlobalPos);
    void MouseMoved(QPoint ClientPos, Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons);
    void ToggleTick(POGLItem Item);
    // Reads the option on each call, so a change to the selection options counts at once and there
    // is no second flag to keep in step.
    bool MultiSelect() const { return SelectionOptions().Contains(soMultiSelect); }
    TOGLItem* LastTopLevel() const;
    TOGLItem* FirstShownRow() const;
    TOGLItem* LastShownRow() const;
    POGLItem TopmostRowAt(int FromY, int Step) const;
    void EndOLEDrag(TDropEffect Effect);
    qint32 DragOverSteps(const QMimeData* DataObject, Qt::KeyboardModifiers Shift, QPoint Pt,
                         TDropEffect& Effect, bool AskOwner);
    // A Qt::DropAction names one action, while a TDropEffect may hold several bits. A mask such as
    // copy | move = 3 has no single counterpart, so choose one effect before converting.
    static Qt::DropAction ToDropAction(TDropEffect Effect);
    // The opposite direction takes a whole set of actions, so the result is a mask to test with &
    // and not one chosen effect.
    static TDropEffect FromDropActions(Qt::DropActions Actions);
};
