// Keyboard and mouse input of the grouped list, the rubber band, hints and
// the first-letter search.
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "components/hint_service.h"
#include "components/outlook_grouped_list_control.h"
#include "components/outlook_grouped_list_internal.h"

namespace {

// A direct child of the root counts as a group row even without nsGroup. A null item gives false.
bool IsGroupRowOf(const TOutlookGroupedListControl& C, const TOGLItem* Item) {
    return Item && (Item->States.Contains(nsGroup) || Item->Parent == C.RootItem().Get());
}

// Alt is masked out, so a click with only Alt held counts as a plain click in HandleMouseDown and
// HandleMouseUp.
Qt::KeyboardModifiers ShiftCtrl(Qt::KeyboardModifiers M) {
    return M & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The rectangle with both points inside it, whichever corners they are.
QRect Span(QPoint A, QPoint B) {
    return QRect(QPoint(std::min(A.x(), B.x()), std::min(A.y(), B.y())),
                 QPoint(std::max(A.x(), B.x()), std::max(A.y(), B.y())));
}

}  // namespace

// Enter is applied before Leave, so a state named in both ends up off. The loops run up to
// lsVCLDragPending; a state declared after it would be passed over, so it has to stay the last
// one.
void TOutlookGroupedListControl::DoStateChange(TOGLListStates Enter, TOGLListStates Leave) {
    for (int i = 0; i <= int(lsVCLDragPending); ++i) {
        if (Enter.Contains(TOGLListState(i))) FStates.Include(TOGLListState(i));
    }
    for (int i = 0; i <= int(lsVCLDragPending); ++i) {
        if (Leave.Contains(TOGLListState(i))) FStates.Exclude(TOGLListState(i));
    }
}

// CNKeyDown calls this only for the eight keys listed, so the default value does not reach
// MoveFocus from there.
int TOutlookGroupedListControl::CharCodeToMoveFocusDirection(int Key) {
    switch (Key) {
        case Qt::Key_Home:
            return mfdHome;
        case Qt::Key_PageUp:
            return mfdPageUp;
        case Qt::Key_Up:
            return mfdUp;
        case Qt::Key_Left:
            return mfdLeft;
        case Qt::Key_Right:
            return mfdRight;
        case Qt::Key_Down:
            return mfdDown;
        case Qt::Key_PageDown:
            return mfdPageDown;
        case Qt::Key_End:
            return mfdEnd;
        default:
            return mfdUnknown + 1;
    }
}

// ---- Keyboard

void TOutlookGroupedListControl::keyPressEvent(QKeyEvent* Event) {
    if (IsSorting()) return;
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    // The key goes to CNKeyDown first and then to the letter search, whether it was handled or
    // not: Space acts on the focused row and also searches. Only the base class call depends on
    // Handled.
    const bool Handled = CNKeyDown(Event->key(), Mods);
    // A printable key arms the search for the character it brings.
    if (!(Mods & (Qt::AltModifier | Qt::ControlModifier)) && !Event->text().isEmpty() &&
        Event->text().at(0).unicode() >= 32)
        FStates.Include(lsSearchPending);
    // lsSearchPending lasts for one character at most. Return, whose text is a control character
    // below 32, does not arm it.
    if (FStates.Contains(lsSearchPending) && !Event->text().isEmpty()) {
        if (FSearchType != TOGLSearchType::stNone) DoHotCharSearch(Event->text().at(0));
        FStates.Exclude(lsSearchPending);
    }
    if (!Handled) QAbstractScrollArea::keyPressEvent(Event);
}

// The result tells whether the key belongs to the list, not whether something changed: Up on the
// first row is still handled. Moved is the other signal and decides on scrolling, repaint and the
// selection event.
bool TOutlookGroupedListControl::CNKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    if (IsSorting()) return false;
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
    const bool HasShift = Shift & Qt::ShiftModifier, HasCtrl = Shift & Qt::ControlModifier;
    const bool Plain = !HasShift && !HasCtrl;
    const bool Multi = MultiSelect();
    bool Moved = false;
    bool Handled = true;
    // One key raises at most one selection event, the one of a focus move.
    auto Saved = std::move(OnSelectionChange);
    // A moved-from handler need not be empty, so it is cleared by hand; otherwise the calls below
    // might still reach it.
    OnSelectionChange = nullptr;
    {
        // Restores the handler even when a call throws, and before the Moved part further down
        // raises it.
        TScopeExit Restore{[&] { OnSelectionChange = std::move(Saved); }};
        const POGLItem Focused = FocusedItem();
        switch (Key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (IsValidItem(Focused)) {
                    // Moved is set although the focus stays put, which brings the scrolling, the
                    // repaint and the selection event below.
                    Moved = true;
                    if (IsGroupRowOf(*this, Focused.Get())) {
                        ToggleExpandedItem(Focused);
                        AdjustItemsSize(false);
                    }
                }
                break;
            case Qt::Key_Space:
                if (IsValidItem(Focused)) {
                    Moved = true;
                    // Ctrl+Space flips the selection of the row, plain Space selects it and
                    // toggles its check. Shift+Space changes neither but still counts as Moved.
                    if (HasCtrl) {
                        InvertSelection(Focused, true);
                    } else if (Plain) {
                        AddToSelection(Focused, false);
                        ToggleCheckItem(Focused);
                    }
                }
                break;
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Shift extends the selection, a plain key or single selection clears it first,
                // and Ctrl in a multi-select list moves the focus without selecting. Ctrl also
                // keeps Home and End within the group. Shift+Down with multi-select passes true,
                // false, true, false.
                Moved = MoveFocus(TOGLMoveFocusDirection(CharCodeToMoveFocusDirection(Key)),
                                  HasShift && Multi, Plain || !Multi, !(HasCtrl && Multi), HasCtrl);
                break;
            case Qt::Key_A:
                if (HasCtrl) {
                    AddAllToSelection();
                    viewport()->update();
                } else {
                    // Without Ctrl the letter is left to the first-letter search in keyPressEvent.
                    Handled = false;
                }
                break;
            default:
                Handled = false;
        }
    }
    if (Moved) {
        // Read again, because MoveFocus may have changed the focused row since the start of the
        // method.
        const POGLItem Focused = FocusedItem();
        if (IsValidItem(Focused)) {
            if (AutoOptions().Contains(toAutoExpandOnFocus) && IsGroupRowOf(*this, Focused.Get()))
                ExpandItem(Focused);
            ScrollIntoView(Focused, IsGroupExpanded(Focused), false);
        }
        viewport()->update();
        if (OnSelectionChange) OnSelectionChange(this);
    }
    return Handled;
}

// The first top-level row shown, and the last row shown: the last child of the
// last group, or that group when it is collapsed. Rows the filter hides are
// passed over.
TOGLItem* TOutlookGroupedListControl::FirstShownRow() const {
    TOGLItem* Row = RootItem()->FirstChild;
    while (Row && !ItemPassFilter(Row)) Row = Row->NextSibling;
    return Row;
}

// Goes down level by level, each time into the last row that passes the filter. Last is set before
// the descent, so an expanded group whose children are all hidden is itself the result. A list
// with no row to show gives null.
TOGLItem* TOutlookGroupedListControl::LastShownRow() const {
    TOGLItem* Last = nullptr;
    for (TOGLItem* Row = RootItem()->LastChild; Row;) {
        while (Row && !ItemPassFilter(Row)) Row = Row->PrevSibling;
        if (!Row) break;
        Last = Row;
        Row = Row->States.Contains(nsExpanded) ? Row->LastChild : nullptr;
    }
    return Last;
}

// The row hit at the middle of the focused column, scanning from FromY by Step.
POGLItem TOutlookGroupedListControl::TopmostRowAt(int FromY, int Step) const {
    // The middle of the rows, not of the client area, so that narrow rows are still hit: a client
    // width of 400 with rows 300 wide probes at x 150.
    const int X = std::max(0, std::min(ClientWidth(), FTotalItemsWidth) / 2);
    // Downwards the scan stops before the client height, upwards after y 1. It moves by Step
    // pixels and not by rows, so gaps and row heights need no care.
    for (int Y = FromY; Step > 0 ? Y < ClientHeight() : Y >= 1; Y += Step)
        if (POGLItem Hit = GetItemAt(X, Y, true)) return Hit;
    return nullptr;
}

// Finds the target row first and then applies the selection to it. The result is true only when
// another row took the focus; folding a group with Left or Right gives false, so CNKeyDown raises
// no selection event for it.
bool TOutlookGroupedListControl::MoveFocus(TOGLMoveFocusDirection Direction, bool SelectItems,
                                           bool ClearSelectionBeforeMove, bool SelectFocusedItem,
                                           bool MoveWithinGroup) {
    POGLItem FocusedRef = FocusedItem();
    if (!IsValidItem(FocusedRef) || Terminating()) return false;
    TOGLItem* Focused = FocusedRef.Get();
    const bool IsGroup = IsGroupRowOf(*this, Focused);
    const bool Expanded = Focused->States.Contains(nsExpanded);
    // Folding needs a plain key or single selection. With Shift or Ctrl in a multi-select list,
    // Left and Right move on instead, and so they do from a group without children.
    if (ClearSelectionBeforeMove && IsGroup) {
        if (Direction == mfdLeft && Expanded && Focused->ChildCount > 0) {
            CollapseItem(Focused);
            return false;
        }
        if (Direction == mfdRight && !Expanded && Focused->ChildCount > 0) {
            ExpandItem(Focused);
            ScrollIntoView(Focused, true, false);
            AdjustItemsSize(false);
            return false;
        }
    }
    TOGLItem* First = FirstShownRow();
    const bool Backwards =
        Direction == mfdHome || Direction == mfdPageUp || Direction == mfdUp || Direction == mfdLeft;
    // Both ends are tested before ClearSelection, so pressing on at the first or last row leaves
    // the selection alone.
    if (Backwards && Focused == First) return false;
    if (!Backwards && Focused == LastShownRow()) return false;
    if (ClearSelectionBeforeMove) ClearSelection();

    // The helpers below step over rows that the filter hides and give null when none is left.
    // PrevGroup and NextGroup begin with the neighbour, so they do not return the row they were
    // given.
    auto Passing = [this](TOGLItem* Row) { return Row && ItemPassFilter(Row); };
    auto PrevGroup = [&](TOGLItem* G) {
        for (G = G->PrevSibling; G && !Passing(G); G = G->PrevSibling) {
        }
        return G;
    };
    auto NextGroup = [&](TOGLItem* G) {
        for (G = G->NextSibling; G && !Passing(G); G = G->NextSibling) {
        }
        return G;
    };
    auto LastShownChild = [&](TOGLItem* G) {
        TOGLItem* C = G->LastChild;
        while (C && !Passing(C)) C = C->PrevSibling;
        return C;
    };
    auto FirstShownChild = [&](TOGLItem* G) {
        TOGLItem* C = G->FirstChild;
        while (C && !Passing(C)) C = C->NextSibling;
        return C;
    };
    TOGLItem* Target = nullptr;
    switch (Direction) {
        case mfdHome:
            // With Ctrl this is the first shown row under the same parent. For a top-level row
            // that parent is the root, and the result is the same as without Ctrl.
            Target = MoveWithinGroup && Focused->Parent ? FirstShownChild(Focused->Parent) : First;
            break;
        case mfdEnd:
            if (MoveWithinGroup && Focused->Parent) {
                Target = LastShownChild(Focused->Parent);
            } else {
                // Plain End goes to the last shown child of the last top-level row, or to that row
                // itself when it is collapsed or shows no child.
                Target = LastShownChild(RootItem().Get());
                if (Target && Target->States.Contains(nsExpanded) && LastShownChild(Target))
                    Target = LastShownChild(Target);
            }
            break;
        case mfdUp:
            Target = GetPrevItem(Focused, true).Get();
            break;
        case mfdDown:
            Target = GetNextItem2(Focused, true).Get();
            break;
        case mfdPageUp: {
            // The first press goes to the top row in view. Only when the focus is there already
            // does the list scroll by one client height, say from 450 to 150 with a height of 300,
            // and the new top row is taken.
            Target = TopmostRowAt(0, 1).Get();
            if (Target == Focused) {
                const int Old = VertPos();
                SetVertPos(Old - ClientHeight());
                if (VertPos() != Old) Target = TopmostRowAt(0, 1).Get();
            }
            break;
        }
        case mfdPageDown: {
            Target = TopmostRowAt(ClientHeight() - 1, -1).Get();
            if (Target == Focused) {
                const int Old = VertPos();
                SetVertPos(Old + ClientHeight());
                // When the list cannot scroll further, a child row goes to the last shown child of
                // its group. A group row stays, and the move is refused below.
                if (VertPos() != Old)
                    Target = TopmostRowAt(ClientHeight() - 1, -1).Get();
                else if (!IsGroup)
                    Target = LastShownChild(Focused->Parent);
            }
            break;
        }
        case mfdLeft:
            // Left from a group row enters the group before it at its last shown child if that
            // group is expanded. While a range is being selected it stops at the group row
            // instead.
            if (IsGroup) {
                Target = PrevGroup(Focused);
                if (!SelectItems && Target && Target->States.Contains(nsExpanded) && LastShownChild(Target))
                    Target = LastShownChild(Target);
            } else {
                for (Target = Focused->PrevSibling; Target && !Passing(Target);
                     Target = Target->PrevSibling) {
                }
                // No shown sibling is left before this child. Without a range the focus goes to
                // its own group row; with one it jumps to the last shown child of the nearest
                // expanded group before it.
                if (!Target) {
                    if (!SelectItems) {
                        Target = Focused->Parent;
                    } else {
                        // Collapsed groups and expanded ones without a shown child are passed
                        // over, as Target then stays null and the loop goes on.
                        for (TOGLItem* G = PrevGroup(Focused->Parent); G && !Target; G = PrevGroup(G))
                            if (G->States.Contains(nsExpanded)) Target = LastShownChild(G);
                    }
                }
            }
            break;
        case mfdRight:
            // The counterpart of Left: an expanded group is entered at its first shown child, and
            // after the last child comes the next group row, or, with a range, the first shown
            // child of the next expanded group.
            if (IsGroup) {
                if (!SelectItems && Expanded)
                    Target = FirstShownChild(Focused);
                else
                    Target = NextGroup(Focused);
            } else {
                for (Target = Focused->NextSibling; Target && !Passing(Target);
                     Target = Target->NextSibling) {
                }
                if (!Target) {
                    if (!SelectItems) {
                        Target = NextGroup(Focused->Parent);
                    } else {
                        for (TOGLItem* G = NextGroup(Focused->Parent); G && !Target; G = NextGroup(G))
                            if (G->States.Contains(nsExpanded)) Target = FirstShownChild(G);
                    }
                }
            }
            break;
        default:
            break;
    }
    if (!Target || Target == Focused) return false;
    // The range is added while the old row still has the focus. For a range from CNKeyDown the
    // second argument of DoSetFocusedItem below is false, since neither clearing nor the Ctrl case
    // applies.
    if (SelectItems) AddSelectionFromAnchorItemTo(Target);
    DoSetFocusedItem(Target, ClearSelectionBeforeMove || (MoveWithinGroup && !SelectItems));
    if (SelectFocusedItem) AddToSelection(Target, false);
    return true;
}

// ---- Mouse buttons

void TOutlookGroupedListControl::mousePressEvent(QMouseEvent* Event) {
    if (IsSorting()) return;
    const QPoint Pos = Event->position().toPoint();
    const Qt::KeyboardModifiers Shift =
        Event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    FLastMousePos = Pos;
    TOGLItemHitInfo Info;
    if (Event->button() == Qt::LeftButton) {
        // Must be set before HandleMouseDown, which arms a drag only when it finds this state; a
        // right press therefore starts none.
        DoStateChange({lsLeftButtonDown});
        FDragButton = Qt::LeftButton;
        GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
        HandleMouseDown(Pos, Shift, Info);
        if (OnMouseDownOnItem)
            OnMouseDownOnItem(this, Qt::LeftButton, Shift, Pos.x() + HorzPos(), Pos.y(), Info);
    } else if (Event->button() == Qt::RightButton) {
        DoStateChange({lsRightButtonDown});
        FDragButton = Qt::RightButton;
        // Without soRightClickSelect a right press leaves focus and selection as they are.
        if (SelectionOptions().Contains(soRightClickSelect)) {
            GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
            HandleMouseDown(Pos, Shift, Info);
        }
    }
}

void TOutlookGroupedListControl::mouseReleaseEvent(QMouseEvent* Event) {
    const QPoint Pos = Event->position().toPoint();
    const Qt::KeyboardModifiers Shift =
        Event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    TOGLItemHitInfo Info;
    if (Event->button() == Qt::LeftButton) {
        // Cleared even while the list is sorting, or the button would count as held after its
        // release.
        DoStateChange({}, {lsLeftButtonDown});
        GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
        if (!IsSorting()) HandleMouseUp(Pos, Shift, Info);
        viewport()->update();
        // FInternalBtnUp says that EndOLEDrag has already finished the click, so the owner is not
        // told of this release. It is reset right after, and the next click counts again.
        if (!FInternalBtnUp && OnMouseUpOnItem)
            OnMouseUpOnItem(this, Qt::LeftButton, Shift, Pos.x(), Pos.y(), Info);
        FInternalBtnUp = false;
    } else if (Event->button() == Qt::RightButton) {
        DoStateChange({}, {lsRightButtonDown});
        HintService().CancelHint();
        if (FStates.Contains(lsMouseSelecting) && contextMenuPolicy() != Qt::NoContextMenu)
            ClearSelectionRect();
        GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
        // With the option the owner hears of a release anywhere; without it only of a release over
        // a row.
        if (SelectionOptions().Contains(soRightClickSelect)) {
            if (!IsSorting()) HandleMouseUp(Pos, Shift, Info);
            if (!FInternalBtnUp && OnMouseUpOnItem)
                OnMouseUpOnItem(this, Qt::RightButton, Shift, Pos.x(), Pos.y(), Info);
        } else if (Info.HitItem && !FInternalBtnUp && OnMouseUpOnItem) {
            OnMouseUpOnItem(this, Qt::RightButton, Shift, Pos.x(), Pos.y(), Info);
        }
        FInternalBtnUp = false;
    }
}

void TOutlookGroupedListControl::mouseDoubleClickEvent(QMouseEvent* Event) {
    // The second press of a double click is no button-down of its own.
    if (Event->button() == Qt::LeftButton) DoStateChange({lsLeftButtonDown});
    if (IsSorting() || !OnItemDblClick) return;
    TOGLItemHitInfo Info;
    const QPoint Pos = Event->position().toPoint();
    GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
    // A double click on the check box or the expand button is not reported.
    if (Info.HitItem && (Info.HitTest == htOnItem || Info.HitTest == htOnItemLabel))
        OnItemDblClick(this, Info.HitItem);
}

void TOutlookGroupedListControl::ToggleTick(POGLItem Item) {
    ToggleCheckItem(Item);
    viewport()->update();
}

// Works in stages: check box and expand button end the press early, then the old selection is
// cleared or kept, then a rubber band starts or the row takes focus and selection, and last a drag
// is armed. Clearing has to come before selecting, or the new row would be lost again.
void TOutlookGroupedListControl::HandleMouseDown(QPoint ClientPos, Qt::KeyboardModifiers Shift,
                                                 const TOGLItemHitInfo& HitInfo) {
    if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    POGLItem Hit = HitInfo.HitItem;
    if (FOwner->CheckBoxes() && IsValidItem(Hit)) {
        if (HitInfo.HitTest == htCheckBox) {
            ToggleTick(Hit);
            return;
        }
        // A press elsewhere on the row works the check as well. The else matters with both options
        // on: a row at 0 is toggled once, and its new state is not tested again in the same press.
        if (FOwner->FullRowSelect() && Hit->iCheckState == 0)
            ToggleTick(Hit);
        else if (FOwner->FullRowUnselect() && Hit->iCheckState == 1)
            ToggleTick(Hit);
    }
    if (HitInfo.HitTest == htOnExpandButton && IsValidItem(Hit)) {
        ToggleExpandedItem(Hit);
        ScrollIntoView(Hit, true, false);
        viewport()->update();
        return;
    }
    const bool OnRow = IsValidItem(Hit) && (HitInfo.HitTest == htOnItem || HitInfo.HitTest == htOnItemLabel);
    const bool Mods = ShiftCtrl(Shift) != Qt::NoModifier;
    const bool Multi = MultiSelect();
    // A press on a row already selected keeps the selection, so that several rows can be dragged
    // together. If it turns out to be a plain click, HandleMouseUp drops the other rows. For a
    // selected group row this needs multi-select.
    const bool Keep = OnRow && Hit->States.Contains(nsSelected) && (!IsGroupRowOf(*this, Hit.Get()) || Multi);
    bool Cleared = false;
    if ((Multi && Mods) || !OnRow || Keep) {
        // In single selection the clearing is only noted here. HandleMouseUp carries it out, and
        // DoOLEDragging calls it off when a drag starts.
        if (!Multi) DoStateChange({lsSelectionClearing});
    } else {
        // Must be read before ClearSelection; the full repaint further down is needed only if
        // something was selected.
        Cleared = GetSelectedCount() > 0;
        ClearSelection();
    }
    // Kept in content coordinates, so that scrolling does not shift the starting point: a press at
    // y 50 with VertPos 200 is stored as 250.
    FFromSelPoint = ClientPos + QPoint(HorzPos(), VertPos());
    // Empty space in a multi-select list with at least one group starts a rubber band. The
    // modifiers are taken at the press, so keys pressed or released later do not change how the
    // band selects.
    if (!OnRow && Multi && GetFirstGroupItem()) {
        DoStateChange({lsMouseSelecting});
        FDrawSelShiftState = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        FToSelPoint = FFromSelPoint;
    }
    // The owner is asked last, and only about a real row in a list that allows drags.
    const bool DragAllowed =
        OnRow && FDragOptions.Contains(doOLEAllowDrag) && (Dragging() || DoOLEDragAllowed(Hit));
    if (OnRow) {
        const POGLItem LastFocused = FocusedItem();
        if (!Multi || !Mods) {
            if (!Mods) DoSetFocusedItem(Hit, true);
            if (Keep && !Multi) ClearSelection();
            AddToSelection(Hit, !Keep);
        } else {
            HandleMouseDownSelection(LastFocused, Hit, DragAllowed, Shift);
        }
        DoSetFocusedItem(Hit, false);
        if (!Mods && !(Keep && LastFocused == Hit)) {
            InvalidateItem(LastFocused, false);
            InvalidateItem(Hit, false);
        }
    }
    if (Cleared) viewport()->update();
    // This only arms the drag; MouseMoved starts it when the pointer has moved far enough, so a
    // mere click does not become a drag.
    if (DragAllowed && FStates.Contains(lsLeftButtonDown)) BeginDrag(false);
}

// Shift, with or without Ctrl, selects the range from the anchor. Ctrl alone flips the row, but on
// a draggable row the flip waits as lsToggleFocusedSelection until HandleMouseUp, so a drag with
// Ctrl held does not unselect the row it starts on.
void TOutlookGroupedListControl::HandleMouseDownSelection(POGLItem /*LastFocused*/, POGLItem HitItem,
                                                          bool DragAllowed, Qt::KeyboardModifiers Shift) {
    const bool HasShift = Shift & Qt::ShiftModifier, HasCtrl = Shift & Qt::ControlModifier;
    auto SelectRange = [&] {
        // With the handler put away, a range of many rows leads to one event after it is complete,
        // and to none here while an update is open.
        auto Saved = std::move(OnSelectionChange);
        OnSelectionChange = nullptr;
        {
            TScopeExit Restore{[&] { OnSelectionChange = std::move(Saved); }};
            AddSelectionFromAnchorItemTo(HitItem);
        }
        viewport()->update();
        if (UpdateCount() == 0 && OnSelectionChange) OnSelectionChange(this);
    };
    if (HasCtrl && HasShift) {
        SelectRange();
    } else if (HasCtrl) {
        if (DragAllowed) {
            DoStateChange({lsToggleFocusedSelection});
        } else {
            DoSetFocusedItem(HitItem, true);
            InvertSelection(HitItem, false);
        }
    } else if (HasShift) {
        // A range needs a starting point; without a valid anchor it begins at the first group.
        if (!IsValidItem(SelectedAnchorItem())) DoSetFocusedItem(GetFirstGroupItem(), true);
        SelectRange();
    }
    SelectCheckedItems();
}

// Finishes what the press put off: narrowing a kept selection, a delayed clearing and a delayed
// toggle. EndUpdate runs through the scope exit, so an exception cannot leave the update count
// raised.
void TOutlookGroupedListControl::HandleMouseUp(QPoint /*ClientPos*/, Qt::KeyboardModifiers Shift,
                                               const TOGLItemHitInfo& HitInfo) {
    if (FStates.Contains(lsVCLDragPending)) return;
    BeginUpdate();
    TScopeExit End{[this] { EndUpdate(); }};
    POGLItem Hit = IsValidItem(HitInfo.HitItem) ? HitInfo.HitItem : nullptr;
    bool Changed = false;
    const bool Multi = MultiSelect();
    const bool OnRow = HitInfo.HitTest == htOnItem || HitInfo.HitTest == htOnItemLabel;
    // The button-up that ends a rubber band is no click on the row below it.
    const bool Click = !FStates.Contains(lsMouseSelecting);
    // A plain click on a child row unselects the other rows but spares the row's own group row.
    // With rows 1 to 3 of a group selected, a click on row 2 leaves row 2. This is where the
    // selection kept for a possible drag is given up.
    if (Click && Hit && OnRow && ShiftCtrl(Shift) == Qt::NoModifier && Multi &&
        !IsGroupRowOf(*this, Hit.Get()) && !FStates.Contains(lsOLEDragging) && Hit->Parent &&
        Hit->Parent->ChildCount > 1) {
        for (POGLItem Row : Selection())
            if (!(Row == Hit) && Row.Get() != Hit->Parent && RemoveFromSelection(Row, false, true))
                Changed = true;
    }
    // The clearing noted by a press in single selection. The focused row is selected again if a
    // row was hit, while a click on empty space leaves nothing selected.
    if (FStates.Contains(lsSelectionClearing)) {
        ClearSelection();
        if (Hit || FStates.Contains(lsOLEDragging)) AddToSelection(FocusedItem(), true);
    }
    // The release must still be on the focused row; letting go over another row does not flip the
    // selection.
    if (FStates.Contains(lsToggleFocusedSelection) && Hit && Hit == FocusedItem()) {
        InvertSelection(Hit, true);
        if (!Hit->States.Contains(nsSelected) && OnSelectionChange) OnSelectionChange(this);
    }
    // After a rubber band in multi-select the list stays where it is instead of jumping to the row
    // under the pointer.
    if (!(FStates.Contains(lsMouseSelected) && Multi) && Hit) ScrollIntoView(Hit, false, false);
    // This drops lsMouseSelecting, lsMouseSelected and lsToggleFocusedSelection, so it has to
    // follow the tests above that read them.
    ClearSelectionRect();
    if ((!Hit || Changed) && OnSelectionChange) OnSelectionChange(this);
    DoStateChange({}, {lsToggleFocusedSelection, lsSelectionClearing, lsOLEDragging, lsOLEDragPending});
    DoTrackMouseEvent(false);
    SelectCheckedItems();
}

// ---- Mouse moves, the rubber band and hints

void TOutlookGroupedListControl::mouseMoveEvent(QMouseEvent* Event) {
    FLastMousePos = Event->position().toPoint();
    MouseMoved(FLastMousePos, Event->modifiers(), Event->buttons());
}

// A pending drag comes first and takes the move for itself. Without a rubber band only an outdated
// hint is removed; with one, the list scrolls if needed, the band follows the pointer and the rows
// it enters or leaves are changed.
void TOutlookGroupedListControl::MouseMoved(QPoint Pos, Qt::KeyboardModifiers /*Shift*/,
                                            Qt::MouseButtons /*Buttons*/) {
    const QPoint Content = Pos + QPoint(HorzPos(), VertPos());
    if (FStates.Contains(lsOLEDragPending)) {
        // Both points are in content coordinates, and one axis is enough: with a threshold of 10,
        // a move of 10 to the right and 0 down starts the drag.
        const QPoint D = Content - FFromSelPoint;
        if (std::abs(D.x()) >= FDragThreshold || std::abs(D.y()) >= FDragThreshold) DoOLEDragging(Pos);
        return;
    }
    if (!FStates.Contains(lsMouseSelecting)) {
        // A hint shown for one row or part goes when the mouse reaches another.
        if (FStates.Contains(lsHintShowed) && !Dragging()) {
            TOGLItemHitInfo Info;
            GetHitTestInfoAt(Pos.x(), Pos.y(), Info, true);
            if (!(Info.HitItem == FLastHintHitInfo.HitItem) ||
                (Info.HitTest != FLastHintHitInfo.HitTest && Info.HitTest != htOnExpandButton))
                CancelHint(nullptr);
        }
        return;
    }
    if (TotalItemsHeight() > ClientHeight()) {
        // Below the client area the list scrolls by half the overshoot, above it by the full one:
        // 30 pixels below move it down by 15, 30 above move it up by 30.
        if (Pos.y() > ClientHeight())
            SetVertPos(VertPos() + (Pos.y() - ClientHeight()) / 2);
        else if (Pos.y() < 0)
            SetVertPos(VertPos() + Pos.y());
        DoTrackMouseEvent(Pos.y() > ClientHeight() || Pos.y() < 0);
    } else {
        DoTrackMouseEvent(false);
    }
    const QRect Old = Span(FFromSelPoint, FToSelPoint);
    // Worked out afresh instead of using Content, because the scrolling above may have changed
    // VertPos.
    FToSelPoint = Pos + QPoint(HorzPos(), VertPos());
    const QRect New = Span(FFromSelPoint, FToSelPoint);
    QRect Update = Old.united(New);
    bool Cleared = false;
    const int Threshold = QApplication::startDragDistance();
    // Until the band is larger than the drag distance in one direction no row is touched, so a
    // slightly shaky click on empty space selects nothing.
    if (New.width() > Threshold || New.height() > Threshold) {
        // A pending clearing is done now and its state removed; otherwise HandleMouseUp would
        // clear what the band has just selected.
        if (FStates.Contains(lsSelectionClearing)) {
            FStates.Exclude(lsSelectionClearing);
            ClearSelection();
            Cleared = true;
        }
        DoStateChange({lsMouseSelected});
        HandleMouseSelection(Update, Old, New);
    }
    if (Cleared)
        viewport()->update();
    else
        viewport()->update(Update.translated(-HorzPos(), -VertPos()).adjusted(-1, -1, 2, 2));
}

// Changes only rows that entered or left the band between the two rectangles, so resting rows are
// not flipped again on each move. UpdateRect works both ways: its vertical range on entry limits
// the search, and it grows by each changed row for the caller's repaint. The rectangles are in
// content coordinates.
void TOutlookGroupedListControl::HandleMouseSelection(QRect& UpdateRect, const QRect& OldSelRect,
                                                      const QRect& NewSelRect) {
    const bool Ctrl = FDrawSelShiftState & Qt::ControlModifier;
    const bool Alt = FDrawSelShiftState & Qt::AltModifier;
    const int PerRow = std::max(1, ItemsPerRow());
    const int Width = GetChildItemWidth();
    const int From = UpdateRect.top(), To = UpdateRect.bottom();
    auto Visit = [&](TOGLItem* Group, int Top) {
        // Top: the group row's top; its items follow it.
        int Y = Top + FGroupItemHeight;
        // A collapsed group, or one wholly above or below the range, is skipped without walking
        // its children.
        if (!Group->States.Contains(nsExpanded) || Y + Group->ChildHeight <= From || Y > To) return;
        int Position = 0;
        for (TOGLItem* Child = Group->FirstChild; Child; Child = Child->NextSibling) {
            if (!ItemPassFilter(Child)) continue;
            const QRect Row(Width * (Position % PerRow), Y + (Position / PerRow) * FChildItemHeight, Width,
                            FChildItemHeight);
            ++Position;
            if (Row.top() > To) break;
            if (Row.top() < From) continue;
            const bool WasIn = Row.intersects(OldSelRect), IsIn = Row.intersects(NewSelRect);
            if (WasIn == IsIn) continue;
            UpdateRect = UpdateRect.united(Row);
            // With Ctrl a row is flipped on entering and again on leaving, so a band drawn back
            // restores it. Otherwise entering selects and leaving unselects, and Alt swaps the
            // two.
            if (Ctrl)
                InvertSelection(Child, false);
            else if (IsIn != Alt)
                AddToSelection(Child, false, true);
            else
                RemoveFromSelection(Child, false, true);
        }
    };
    int Top = 0;
    for (TOGLItem* T = GetFirstGroupItem().Get(); T; T = T->NextSibling) {
        if (!ItemPassFilter(T)) continue;
        // A super group holds groups instead of rows, so its expanded children are visited one by
        // one, starting below its own row.
        if (!T->bSuperGroup) {
            Visit(T, Top);
        } else if (T->States.Contains(nsExpanded)) {
            int Y = Top + FGroupItemHeight;
            for (TOGLItem* G = T->FirstChild; G; G = G->NextSibling) {
                if (!ItemPassFilter(G)) continue;
                Visit(G, Y);
                Y += FGroupItemHeight + (G->States.Contains(nsExpanded) ? G->ChildHeight : 0);
            }
        }
        // A collapsed group takes up just its own row. With a row height of 20 and children of
        // 100, an expanded group moves Top by 120.
        Top += FGroupItemHeight + (T->States.Contains(nsExpanded) ? T->ChildHeight : 0);
        // The groups follow one another downwards, so past the range no later one can touch it.
        if (Top > To) break;
    }
    SelectCheckedItems();
}

// The band in client coordinates, cut to the client area. Where the list can still scroll, the cut
// edge is put one pixel outside so that the band looks open there: with a height of 300 the bottom
// may be 300, but only 299 at the end of the list.
QRect TOutlookGroupedListControl::GetSelectionDisplayRect() const {
    QRect R = Span(FFromSelPoint, FToSelPoint).translated(-HorzPos(), -VertPos());
    R.setLeft(std::max(R.left(), 0));
    R.setRight(std::min(R.right(), ClientWidth() - 1));
    R.setTop(std::max(R.top(), VertPos() == 0 ? 0 : -1));
    const bool AtBottom = VertPos() >= verticalScrollBar()->maximum();
    R.setBottom(std::min(R.bottom(), ClientHeight() - (AtBottom ? 1 : 0)));
    return R;
}

// The area to repaint has to be taken before the points are reset, since GetSelectionDisplayRect
// works from them. The margin covers the outline.
void TOutlookGroupedListControl::ClearSelectionRect() {
    if (FStates.Contains(lsMouseSelecting))
        viewport()->update(GetSelectionDisplayRect().adjusted(-1, -1, 2, 2));
    FFromSelPoint = FToSelPoint = QPoint();
    DoStateChange({}, {lsMouseSelecting, lsMouseSelected, lsToggleFocusedSelection});
}

void TOutlookGroupedListControl::DoTrackMouseEvent(bool Start) {
    FHoverTimer.SetEnabled(false);
    if (Start) FHoverTimer.SetEnabled(true);
}

void TOutlookGroupedListControl::wheelEvent(QWheelEvent* Event) {
    if (TotalItemsHeight() >= ClientHeight()) {
        // Turning the wheel away from the user gives a positive delta, so subtracting it scrolls
        // up. A usual notch of 120 moves the list by 120 pixels.
        SetVertPos(VertPos() - Event->angleDelta().y());
        Event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(Event);
}

void TOutlookGroupedListControl::focusInEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusInEvent(Event);
    if (!Loading() && !IsDestroying()) viewport()->update();
}

void TOutlookGroupedListControl::focusOutEvent(QFocusEvent* Event) {
    QAbstractScrollArea::focusOutEvent(Event);
    // Losing the focus ends a rubber band; a left-over lsMouseSelecting would also keep ShowHintAt
    // from showing hints.
    ClearSelectionRect();
    if (!Loading() && !IsDestroying()) viewport()->update();
}

void TOutlookGroupedListControl::leaveEvent(QEvent* Event) {
    QAbstractScrollArea::leaveEvent(Event);
    // With the last hit forgotten, the same row can show its hint again when the mouse returns.
    FLastHintHitInfo = {};
    FStates.Exclude(lsHintShowed);
}

bool TOutlookGroupedListControl::viewportEvent(QEvent* Event) {
    if (Event->type() == QEvent::ToolTip) {
        auto* Help = static_cast<QHelpEvent*>(Event);
        // The event counts as handled, so Qt does not show its own tooltip on top of this hint.
        ShowHintAt(Help->pos(), Help->globalPos());
        return true;
    }
    // Leaving the viewport for a scroll bar must reset the hint state too, so the event is passed
    // on to leaveEvent.
    if (Event->type() == QEvent::Leave) leaveEvent(Event);
    return QAbstractScrollArea::viewportEvent(Event);
}

// A hint already shown stays while the pointer is within FLastHintRect, or on the same item and
// part. With FConsiderColHint the rectangle no longer counts, and the second test holds only for
// the expand button.
void TOutlookGroupedListControl::ShowHintAt(QPoint ClientPos, QPoint GlobalPos) {
    if (FStates.Contains(lsMouseSelecting) || Dragging()) return;
    const QPoint Content = ClientPos + QPoint(HorzPos(), VertPos());
    if (FStates.Contains(lsHintShowed) && FLastHintRect.contains(Content) && !FConsiderColHint) return;
    TOGLItemHitInfo Info;
    GetHitTestInfoAt(ClientPos.x(), ClientPos.y(), Info, true);
    if (FStates.Contains(lsHintShowed) && Info.HitItem == FLastHintHitInfo.HitItem &&
        Info.HitTest == FLastHintHitInfo.HitTest && (!FConsiderColHint || Info.HitTest == htOnExpandButton))
        return;
    FLastHintHitInfo = Info;
    QString Text;
    QRect Area;
    QPoint Pos = GlobalPos;
    if (!Info.HitItem) {
        Text = toolTip();
        // An empty rectangle contains no point, so the test at the start cannot hold back the next
        // hint.
        FLastHintRect = QRect();
    } else {
        if (OnGetHint) OnGetHint(this, Info.HitItem, Text, Pos);
        // Kept in content coordinates so that it still fits after scrolling; Area is the same
        // rectangle in client coordinates.
        FLastHintRect = GetDisplayRect(Info.HitItem, true);
        Area = FLastHintRect.translated(-HorzPos(), -VertPos());
    }
    // No text takes down a hint still on show. As lsHintShowed is then off, the next request asks
    // the owner again, even for the same row.
    if (Text.isEmpty()) {
        HintService().CancelHint();
        FStates.Exclude(lsHintShowed);
        return;
    }
    HintService().ShowHint(viewport(), Pos, Text, Area, ClientWidth());
    FStates.Include(lsHintShowed);
}

// ---- First-letter search

void TOutlookGroupedListControl::DoHotCharSearch(QChar Char) {
    // Captions come from the owner alone, so without OnGetCaption there is nothing to compare.
    if (FSearchType == TOGLSearchType::stNone || !OnGetCaption) return;
    TOGLItem* Focused = IsValidItem(FocusedItem()) ? FocusedItem().Get() : nullptr;
    if (!Focused) return;
    // Group rows take part only with stAll; the other search types pass over them.
    const bool Groups = FSearchType == TOGLSearchType::stAll;
    auto Matches = [&](TOGLItem* Row) {
        if (IsGroupRowOf(*this, Row) && !Groups) return false;
        if (!ItemPassFilter(Row)) return false;
        QString Caption;
        OnGetCaption(this, Row, Caption);
        return !Caption.isEmpty() && Caption.at(0).toLower() == Char;
    };
    // Starts after the focused row, so the same key pressed again goes on to the next match. The
    // walk ends on coming back to the focused row, which is not tested itself.
    TOGLItem* Row = InternalGetNextItem(Focused).Get();
    while (Row != Focused) {
        if (!Row) {
            Row = RootItem()->FirstChild;  // wrap round
            if (!Row) break;
            continue;
        }
        if (Matches(Row)) {
            ClearSelection();
            DoSetFocusedItem(Row, true);
            AddToSelection(Row, false);
            ScrollIntoView(Row, false, false);
            viewport()->update();
            return;
        }
        Row = InternalGetNextItem(Row).Get();
    }
}
