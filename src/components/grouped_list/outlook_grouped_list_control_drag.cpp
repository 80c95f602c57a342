// Dragging rows out of the grouped list and dropping data onto it. A drag
// runs through the drag runner with the data object of the drag engine; Qt's
// drag events reach the drop-target steps through the engine.
#include <QApplication>
#include <QDragEnterEvent>
#include <QScrollBar>
#include <algorithm>

#include "components/outlook_grouped_list_control.h"

// Qt wants a single action while the mask may hold several bits, so the first match wins in the
// order move, copy, link: MOVE | COPY gives MoveAction. A mask with none of the three, such as
// DROPEFFECT_SCROLL alone, gives IgnoreAction.
Qt::DropAction TOutlookGroupedListControl::ToDropAction(TDropEffect Effect) {
    if (Effect & DROPEFFECT_MOVE) return Qt::MoveAction;
    if (Effect & DROPEFFECT_COPY) return Qt::CopyAction;
    if (Effect & DROPEFFECT_LINK) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Unlike ToDropAction this keeps the whole set: a source offering copy and move gives COPY | MOVE,
// from which GetDropEffect can choose by the modifier keys.
TDropEffect TOutlookGroupedListControl::FromDropActions(Qt::DropActions Actions) {
    TDropEffect Effect = DROPEFFECT_NONE;
    if (Actions & Qt::CopyAction) Effect |= DROPEFFECT_COPY;
    if (Actions & Qt::MoveAction) Effect |= DROPEFFECT_MOVE;
    if (Actions & Qt::LinkAction) Effect |= DROPEFFECT_LINK;
    return Effect;
}

void TOutlookGroupedListControl::SetDragOptions(TOGLDragOptions Value) {
    FDragOptions = Value;
    const bool Accept = Value.Contains(doOLEAcceptDrop);
    // A scroll area gets its drag events by way of the viewport, so both widgets must agree on
    // whether drops are accepted.
    setAcceptDrops(Accept);
    viewport()->setAcceptDrops(Accept);
}

// The answer is no unless a handler says otherwise, so doOLEAllowDrag alone does not make rows
// draggable.
bool TOutlookGroupedListControl::DoOLEDragAllowed(POGLItem Item) {
    bool Allowed = false;
    if (OnOLEDragAllowed) OnOLEDragAllowed(this, Item, Allowed);
    return Allowed;
}

// Null means that the owner supplied nothing; DoOLEDragging then falls back to a TOGLDataObject.
QMimeData* TOutlookGroupedListControl::DoOLECreateDataObject() {
    QMimeData* Data = nullptr;
    if (OnOLEGetDataObject) OnOLEGetDataObject(this, Data);
    return Data;
}

// E_FAIL stands until a handler writes another result, so data that nobody delivers is reported as
// a failure.
HRESULT TOutlookGroupedListControl::DoOLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium) {
    HRESULT Result = E_FAIL;
    if (OnOLEGetData) OnOLEGetData(this, FormatEtcIn, Medium, Result);
    return Result;
}

HRESULT TOutlookGroupedListControl::OLEGetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium) {
    return DoOLEGetData(FormatEtcIn, Medium);
}

void TOutlookGroupedListControl::DoGetOLEClipboardFormats(std::vector<TFormatEtc>& Formats) {
    if (OnOLEGetClipboardFormats) OnOLEGetClipboardFormats(this, Formats);
}

// Created on first use and owned by FDragEngine; callers get a plain pointer that they must not
// delete.
TOGLDragEngine* TOutlookGroupedListControl::GetDragEngine() {
    if (!FDragEngine) FDragEngine = std::make_unique<TOGLDragEngine>(this);
    return FDragEngine.get();
}

QStringList TOutlookGroupedListControl::GetOLEClipboardFormats(const QMimeData* DataObject) {
    return DataObject ? DataObject->formats() : QStringList();
}

// An immediate drag runs at once from the cursor position. Otherwise lsOLEDragPending is set, and
// MouseMoved starts the drag once the pointer has gone FDragThreshold pixels. A call while a drag
// is pending or running is ignored and leaves the first threshold in place.
void TOutlookGroupedListControl::BeginDrag(bool Immediate, int Threshold) {
    // Qt has one drag machinery; both drag types run through it.
    if (FStates.Contains(lsOLEDragging) || FStates.Contains(lsOLEDragPending)) return;
    // A negative threshold takes the platform's drag distance. Zero is kept as it is, and then the
    // next mouse move starts the drag, since a distance of 0 already meets the >= test.
    FDragThreshold = Threshold < 0 ? QApplication::startDragDistance() : Threshold;
    if (Immediate)
        DoOLEDragging(viewport()->mapFromGlobal(QCursor::pos()));
    else
        DoStateChange({lsOLEDragPending});
}

// A pending OLE drag already counts as dragging, while lsVCLDragPending does not.
bool TOutlookGroupedListControl::Dragging() const {
    return FStates.Contains(lsVCLDragging) || FStates.Contains(lsOLEDragging) ||
           FStates.Contains(lsOLEDragPending);
}

// Paints the part of the list around the grab point. With a client width of 400, W of 200 and the
// grab at x 350, the left edge starts at 250 and is clamped to 200, so ImageHotSpot.x becomes 150
// instead of the middle, 100.
QImage TOutlookGroupedListControl::RenderDragImage(QPoint HotSpot, QPoint& ImageHotSpot) {
    // At least one pixel each way, so a client area without size still gives an image that can be
    // painted on.
    const int W = std::min<int>(DragImageWidth, std::max(1, ClientWidth()));
    const int H = std::min<int>(DragImageHeight, std::max(1, ClientHeight()));
    // Centred on the grab point, kept within the client area.
    QRect Area(HotSpot.x() - W / 2, HotSpot.y() - H / 2, W, H);
    Area.moveLeft(std::clamp(Area.left(), 0, std::max(0, ClientWidth() - W)));
    Area.moveTop(std::clamp(Area.top(), 0, std::max(0, ClientHeight() - H)));
    QImage Image(W, H, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed out. The translation puts
        // the top left of Area at the image's origin.
        QPainter Canvas(&Image);
        Canvas.translate(-Area.topLeft());
        InternalPaintWindow(Canvas, true);
    }
    ImageHotSpot = HotSpot - Area.topLeft();
    return Image;
}

// Carries a drag from start to end: selection, data, image and allowed effects are prepared, then
// FDragRunner is called and its result goes straight to EndOLEDrag. The runner must therefore
// return only when the drag is over.
void TOutlookGroupedListControl::DoOLEDragging(QPoint Pos) {
    POGLItem Focused = FocusedItem();
    if (IsValidItem(Focused)) {
        // A finished move deletes the selected rows and the image needs a selection, so the
        // focused row has to belong to it before the drag starts.
        if (!Focused->States.Contains(nsSelected)) AddToSelection(Focused, false);
        ScrollIntoView(Focused, false, false);
    }
    // lsSelectionClearing goes too, or HandleMouseUp would still clear the selection that is being
    // dragged.
    DoStateChange({lsOLEDragging}, {lsSelectionClearing, lsOLEDragPending});
    TOGLDragEngine* Engine = GetDragEngine();
    // The data of a drag over the list belongs to that drag: a drag of our own gets its own.
    QMimeData* Data = Engine->GetDropActive() ? nullptr : Engine->GetDataObject();
    // The owner's object comes next and the list's own last, so the runner gets a data object in
    // each case.
    if (!Data) Data = DoOLECreateDataObject();
    if (!Data) Data = new TOGLDataObject(this);
    QImage Image;
    QPoint HotSpot;
    if (FDragOptions.Contains(doOLEShowDragImage) && GetSelectedCount() > 0)
        Image = RenderDragImage(Pos, HotSpot);
    TDropEffect Allowed = DROPEFFECT_NONE;
    if (!FDragOperations.IsEmpty()) {
        if (FDragOperations.Contains(doCopy)) Allowed |= DROPEFFECT_COPY;
        if (FDragOperations.Contains(doLink)) Allowed |= DROPEFFECT_LINK;
        // In ddmCopy mode a move is offered as a copy, which keeps the move effect, and with it
        // the deletion in EndOLEDrag, out of the allowed mask.
        if (FDragOperations.Contains(doMove))
            Allowed |= FDragDropMode == ddmCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    const TDropEffect Effect = FDragRunner(this, Data, Image, HotSpot, Allowed);
    EndOLEDrag(Effect);
    Engine->ForceDragLeave();
}

// The owner hears of the end first, while the dragged rows and the drag states are still there;
// only then may a move delete the rows.
void TOutlookGroupedListControl::EndOLEDrag(TDropEffect Effect) {
    if (OnEndDrag) OnEndDrag(this, viewport()->mapFromGlobal(QCursor::pos()));
    if ((Effect & DROPEFFECT_MOVE) && AutoOptions().Contains(toAutoDeleteMovedItems)) DeleteSelectedItems();
    // The drag loop took the button-up: finish the click here.
    FInternalBtnUp = true;
    // The button and drag states go together. A left-over lsOLEDragging would make BeginDrag
    // return without doing anything.
    DoStateChange({}, {lsOLEDragging, lsOLEDragPending, lsVCLDragging, lsVCLDragPending, lsLeftButtonDown,
                       lsRightButtonDown});
    ClearSelectionRect();
    // After a drop on this list both are already reset by OLEDrop. If the drag ended over the list
    // without one, the group mark and the acceptance are taken back here.
    if (FOLEDragEnterAccept || FDropTargetGroup) OLEDragLeave();
    viewport()->update();
}

// Ctrl asks for a copy, Ctrl+Shift or Alt alone for a link, the rest for a move. If the wish is
// not allowed, the whole mask comes back: Ctrl with MOVE | LINK allowed gives MOVE | LINK, which
// ToDropAction turns into a move.
TDropEffect TOutlookGroupedListControl::GetDropEffect(Qt::KeyboardModifiers Shift,
                                                      TDropEffect Allowed) const {
    const bool Ctrl = Shift & Qt::ControlModifier, Sh = Shift & Qt::ShiftModifier,
               Alt = Shift & Qt::AltModifier;
    TDropEffect Wanted = DROPEFFECT_MOVE;
    if (Ctrl && !Sh)
        Wanted = DROPEFFECT_COPY;
    else if (Ctrl && Sh)
        Wanted = DROPEFFECT_LINK;
    else if (Alt && !Ctrl && !Sh)
        Wanted = DROPEFFECT_LINK;
    return (Allowed & Wanted) ? Wanted : Allowed;
}

// Effect comes in as the allowed mask and goes out as the answer. The owner must set Accept and
// leave an effect; the outcome is kept in FOLEDragEnterAccept, and DragOverSteps refuses the rest
// of the drag without asking when it is false.
qint32 TOutlookGroupedListControl::OLEDragEnter(const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                                                QPoint Pt, TDropEffect& Effect) {
    try {
        Effect = GetDropEffect(Shift, Effect);
        bool Accept = false;
        if (OnOLEDragOver) OnOLEDragOver(this, DataObject, Shift, Pt, dsDragEnter, Effect, Accept);
        FOLEDragEnterAccept = Accept && Effect != DROPEFFECT_NONE;
        if (!FOLEDragEnterAccept) {
            Effect = DROPEFFECT_NONE;
            // A refusal is a normal answer here: the result stays OK and the caller reads the
            // refusal from Effect.
            return OGL_S_OK;
        }
        TOGLItemHitInfo Info;
        GetHitTestInfoAt(Pt.x(), Pt.y(), Info, true);
        SetDropTargetGroup(Info.GroupItem);
        return OGL_S_OK;
    } catch (...) {
        Effect = DROPEFFECT_NONE;
        return OGL_E_UNEXPECTED;
    }
}

// Shared by OLEDragOver and OLEDrop, so a drop passes the same test as a move: the owner is asked
// again and the group under the pointer is marked.
qint32 TOutlookGroupedListControl::DragOverSteps(const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                                                 QPoint Pt, TDropEffect& Effect, bool AskOwner) {
    Effect = GetDropEffect(Shift, Effect);
    if (!FOLEDragEnterAccept) {
        Effect = DROPEFFECT_NONE;
        return OGL_S_OK;
    }
    bool Accept = true;
    if (AskOwner) {
        Accept = false;
        if (OnOLEDragOver) OnOLEDragOver(this, nullptr, Shift, Pt, dsDragMove, Effect, Accept);
    }
    Q_UNUSED(DataObject);
    if (!Accept) {
        Effect = DROPEFFECT_NONE;
        return OGL_S_OK;
    }
    TOGLItemHitInfo Info;
    GetHitTestInfoAt(Pt.x(), Pt.y(), Info, true);
    SetDropTargetGroup(Info.GroupItem);
    // Each edge has a band of 20 pixels that scrolls 20 per call. With a client height of 300, y
    // 281 scrolls down and y 280 does not.
    if (Pt.y() > ClientHeight() - 20 && VertPos() < verticalScrollBar()->maximum()) {
        SetVertPos(VertPos() + 20);
        // The scroll bit joins the drop effect, so tests for a refusal must mask it out first, as
        // OLEDrop and dragMoveEvent do.
        Effect |= DROPEFFECT_SCROLL;
    } else if (Pt.y() < 20 && VertPos() > 0) {
        SetVertPos(VertPos() - 20);
        Effect |= DROPEFFECT_SCROLL;
    }
    return OGL_S_OK;
}

qint32 TOutlookGroupedListControl::OLEDragOver(const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                                               QPoint Pt, TDropEffect& Effect) {
    try {
        return DragOverSteps(DataObject, Shift, Pt, Effect, true);
    } catch (...) {
        Effect = DROPEFFECT_NONE;
        return OGL_E_UNEXPECTED;
    }
}

// The owner is told only if it had accepted the drag, and its answers are not used. The flag is
// cleared last because the test before it needs it.
void TOutlookGroupedListControl::OLEDragLeave() {
    SetDropTargetGroup(nullptr);
    if (FOLEDragEnterAccept && OnOLEDragOver) {
        TDropEffect Effect = DROPEFFECT_NONE;
        bool Accept = false;
        OnOLEDragOver(this, nullptr, Qt::NoModifier, QPoint(), dsDragLeave, Effect, Accept);
    }
    FOLEDragEnterAccept = false;
}

qint32 TOutlookGroupedListControl::OLEDrop(const QMimeData* DataObject, Qt::KeyboardModifiers Shift,
                                           QPoint Pt, TDropEffect& Effect) {
    qint32 Result = OGL_S_OK;
    try {
        Result = DragOverSteps(DataObject, Shift, Pt, Effect, true);
        // Without this an effect of SCROLL alone would pass the test against DROPEFFECT_NONE and
        // count as a drop.
        Effect &= ~DROPEFFECT_SCROLL;
        if (Result != OGL_S_OK || Effect == DROPEFFECT_NONE) {
            Result = OGL_E_FAIL;
        } else {
            const QStringList Formats = GetOLEClipboardFormats(DataObject);
            if (OnOLEDrop) OnOLEDrop(this, DataObject, Shift, Pt, Formats, Effect);
        }
    } catch (...) {
        Effect = DROPEFFECT_NONE;
        Result = OGL_E_UNEXPECTED;
    }
    // Reached after a refusal or an exception as well, so neither the mark nor the acceptance
    // outlives the drop.
    FOLEDragEnterAccept = false;
    SetDropTargetGroup(nullptr);
    return Result;
}

// Setting the same group again does nothing, so steady drag moves over it cause no repaint. With
// toAutoExpandOnDrop a collapsed group opens as soon as it becomes the target, before the drop.
void TOutlookGroupedListControl::SetDropTargetGroup(POGLItem Value) {
    if (Value == FDropTargetGroup) return;
    const POGLItem Old = FDropTargetGroup;
    FDropTargetGroup = IsValidItem(Value) ? Value : nullptr;
    if (IsValidItem(Old)) InvalidateItem(Old, true);
    if (FDropTargetGroup) {
        InvalidateItem(FDropTargetGroup, true);
        if (AutoOptions().Contains(toAutoExpandOnDrop) && !FDropTargetGroup->States.Contains(nsExpanded))
            ExpandItem(FDropTargetGroup);
    }
    viewport()->update();
}

// ---- Qt's drag events, through the engine

void TOutlookGroupedListControl::dragEnterEvent(QDragEnterEvent* Event) {
    // Effect starts as what the source offers and comes back from the engine as the list's answer.
    // The engine is given screen coordinates.
    TDropEffect Effect = FromDropActions(Event->possibleActions());
    GetDragEngine()->DragEnter(Event->mimeData(),
                               TOGLDragEngine::KeyStateOf(Event->modifiers(), Event->buttons()),
                               viewport()->mapToGlobal(Event->position().toPoint()), Effect);
    if (Effect == DROPEFFECT_NONE) {
        // Qt sends a refused drag nothing more, not even its leave.
        GetDragEngine()->DragLeave();
        Event->ignore();
        return;
    }
    Event->setDropAction(ToDropAction(Effect));
    Event->accept();
}

void TOutlookGroupedListControl::dragMoveEvent(QDragMoveEvent* Event) {
    TDropEffect Effect = FromDropActions(Event->possibleActions());
    GetDragEngine()->DragOver(TOGLDragEngine::KeyStateOf(Event->modifiers(), Event->buttons()),
                              viewport()->mapToGlobal(Event->position().toPoint()), Effect);
    if ((Effect & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
        Event->ignore();
        return;
    }
    Event->setDropAction(ToDropAction(Effect));
    Event->accept();
}

void TOutlookGroupedListControl::dragLeaveEvent(QDragLeaveEvent* Event) {
    GetDragEngine()->DragLeave();
    Event->accept();
}

void TOutlookGroupedListControl::dropEvent(QDropEvent* Event) {
    TDropEffect Effect = FromDropActions(Event->possibleActions());
    if (GetDragEngine()->Drop(Event->mimeData(),
                              TOGLDragEngine::KeyStateOf(Event->modifiers(), Event->buttons()),
                              viewport()->mapToGlobal(Event->position().toPoint()), Effect) != OGL_S_OK) {
        Event->ignore();
        return;
    }
    // The source learns from this action what became of its data, for example that a move took
    // place.
    Event->setDropAction(ToDropAction(Effect));
    Event->accept();
}
