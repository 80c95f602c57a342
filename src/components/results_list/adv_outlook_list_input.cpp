// The results list's input: clicks on cells, hover over links, hints, keys
// and type-ahead, header clicks, resizing and reordering, and sorting.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <exception>

#include "components/adv_outlook_list.h"
#include "components/hint_service.h"
#include "foundation/assert_unit.h"
#include "foundation/smart_updater.h"
#include "platform/conversions.h"
#include "platform/shell_execute.h"

namespace {
// Turns mouse, key and header events into the list's callbacks, and sorts its rows. eventFilter
// passes keys to ListKeyDown and mouse moves to ListMouseMove; the mouse handlers find the cell
// through PaintedRowRect and ColAtPoint, so that hits agree with what is painted. ListMouseMove
// leaves the hovered column in FMouseOverCol, where ListGetHint picks it up. SortItems sets
// FSorting and FSortFormat before it starts the sort, and the comparison methods do nothing
// without FSorting. Clicks, hovering and header clicks are ignored while FbInListOperation is set.
const char* const kURLSchemes[] = {"http:", "https:", "ftp:", "mailto:", "nntp:"};

int Sign(int V) {
    return V < 0 ? -1 : V > 0 ? 1 : 0;
}

// Folds A-Z only.
int CompareNoCase(const QString& A, const QString& B) {
    const int N = std::min(A.size(), B.size());
    // Compares UTF-16 units up to the shorter length; if they agree, the shorter text comes first.
    // "abc" against "ABD" gives -1 at the third character, and "ab" against "ABC" gives -1 by
    // length.
    for (int i = 0; i < N; ++i) {
        ushort a = A.at(i).unicode(), b = B.at(i).unicode();
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return a < b ? -1 : 1;
    }
    return Sign(int(A.size()) - int(B.size()));
}

bool StartsWithNoCase(const QString& Text, const QString& Prefix) {
    // The length test comes first, since left() would quietly return a shorter text. An empty
    // prefix matches any text.
    return Text.size() >= Prefix.size() && CompareNoCase(Text.left(Prefix.size()), Prefix) == 0;
}

}  // namespace

bool IsURLTypeScheme(const QString& Target) {
    const QString T = Target.trimmed();
    for (const char* Scheme : kURLSchemes)
        if (T.startsWith(QLatin1String(Scheme), Qt::CaseInsensitive)) return true;
    return false;
}

// Cuts from each "<" to the next ">" without knowing any tags, and leaves entities alone.
// "<b>Hi</b> a < b" becomes "Hi a < b", but "a < b > c" loses its middle part.
QString TAdvOutlookList::StripHTML(const QString& S) {
    QString Result = S;
    int Removed = 0;
    for (;;) {
        const int Open = Result.indexOf(QLatin1Char('<'));
        if (Open < 0) break;
        const int Close = Result.indexOf(QLatin1Char('>'), Open);
        // A "<" that nothing closes ends the removal; the rest stays as it is.
        if (Close < 0) break;
        Result.remove(Open, Close - Open + 1);
        if (++Removed % 100 == 0) SmartUpdate();
    }
    return Result;
}

// Accepts "true" in any case and nothing else; "1" and "yes" are false.
bool TAdvOutlookList::StrToBool(const QString& S) {
    return S.toUpper() == QLatin1String("TRUE");
}

// The column is first mapped to its place in the row's strings. A null item, a row without data
// and a row with too few strings all give an empty text.
QString TAdvOutlookList::CellText(POGLItem Item, int Column) const {
    const TFastStringList* Data = Item && Item->Data.data ? Item->Data.data.get() : nullptr;
    if (!Data) return {};
    const int Index = MapColumn(Column);
    return Index >= 0 && Index < Data->Count() ? Data->Strings(Index) : QString();
}

// ---- Cells under the mouse

namespace {
// The rectangle DrawItem is given for a row, in the list's client coordinates.
QRect PaintedRowRect(const TOutlookGroupedListControl& L, POGLItem Item) {
    QRect R = L.GetRealRect(Item, false);
    if (R.isNull()) return {};
    R.adjust(1, 1, -1, -2);
    const TOGLItem* Group = Item->Parent;
    // Rows whose group lies inside a super group are painted further in, so their rectangle starts
    // further right. The group rows themselves are not shifted here.
    if (Group && Group->Parent && Group->Parent->bSuperGroup) R.setLeft(R.left() + L.SubIndentation());
    return R;
}
}  // namespace

TAdvOutlookColumn* TAdvOutlookList::ColAtPoint(const QRect& ItemRect, int X, int Y, QRect& ColRect) const {
    for (int c = 0; c < FColumns->Count(); ++c) {
        const QRect R = GetCellRect(ItemRect, c);
        // The cell is tested one pixel wider and higher, so a point on its edge line still counts.
        // Where two widened cells overlap, the lower column index wins. ColRect receives the
        // rectangle without the extra pixel and is left alone when no column is hit.
        if (!R.isNull() && R.adjusted(0, 0, 1, 1).contains(X, Y)) {
            ColRect = R;
            return FColumns->Items(c);
        }
    }
    return nullptr;
}

// Goes by the header section and not the column index, so after a reorder the 17 pixels go to
// whichever column now stands first.
QRect TAdvOutlookList::ContentRect(int ColIndex, const QRect& ColRect) const {
    // The row's tick box takes the left of the first section, as it is painted.
    QRect R = ColRect;
    if (FCheckBoxes && ColIndex >= 0 && ColIndex < FColumns->Count() &&
        FColumns->Items(ColIndex)->HeaderSecIndex() == 0)
        R.setLeft(R.left() + 17);
    return R;
}

bool TAdvOutlookList::PtOnItemText(POGLItem Item, int ColIndex, QPoint P, const QRect& ColRect) const {
    if (ColIndex < 0 || ColIndex >= FColumns->Count()) return false;
    const TAdvOutlookColumn* Col = FColumns->Items(ColIndex);
    if (Col->ColumnType() != ctText && Col->ColumnType() != ctURL) return false;
    const TFastStringList* Data = Item && Item->Data.data ? Item->Data.data.get() : nullptr;
    const int Index = MapColumn(ColIndex);
    if (!Data || Index < 0 || Index >= Data->Count()) return false;
    // The text is measured in the font of its column, with the link style on top, because bold or
    // italic changes the width that counts as the link.
    QFont F = IsPreviewColumn(ColIndex) ? FPreviewSettings.Font().Font() : Col->Font().Font();
    F.setUnderline(FURLSettings.FontStyle().Contains(fsUnderline));
    F.setBold(FURLSettings.FontStyle().Contains(fsBold));
    F.setItalic(FURLSettings.FontStyle().Contains(fsItalic));
    const QSize Size = QFontMetrics(F).size(Qt::TextSingleLine, Data->Strings(Index));
    // right() is the last pixel inside a QRect, hence the + 1. In a cell from 100 with a width of
    // 80, a text 30 wide starts at 179 + 1 - 30 = 150 when right-aligned and at 100 + 25 = 125
    // when centred.
    int Left = ColRect.left();
    if (Col->Alignment() == taRightJustify)
        Left = ColRect.right() + 1 - Size.width();
    else if (Col->Alignment() == taCenter)
        Left = ColRect.left() + (ColRect.width() - Size.width()) / 2;
    const QRect Text(Left, ColRect.top() + (ColRect.height() - Size.height()) / 2, Size.width(),
                     Size.height());
    return Text.contains(P);
}

bool TAdvOutlookList::IsAnchor(int X, int Y, QString& Anchor, const QString& CellValue, const QRect& CellRect,
                               int Col) {
    Anchor.clear();
    // Nothing reaches the screen: HTMLPaint works on a one-pixel image here, and what counts is
    // its result and the Anchor it fills in.
    QImage Scratch(1, 1, QImage::Format_ARGB32);
    QPainter P(&Scratch);
    const TAdvOutlookColumn* C = Col >= 0 && Col < FColumns->Count() ? FColumns->Items(Col) : nullptr;
    // The font decides where a link lies, so the choice runs from the preview font through the
    // column's own to the list's font for an index out of range.
    P.setFont(IsPreviewColumn(Col) ? FPreviewSettings.Font().Font() : C ? C->Font().Font() : font());
    QRect T = ContentRect(Col, CellRect);
    T.setLeft(T.left() + 2);
    T.setRight(T.right() - 1);
    return HTMLPaint(P, CellValue, T, QPoint(X, Y), Anchor, true);
}

void TAdvOutlookList::ToggleCheck(POGLItem Item, int ColIndex) {
    if (ColIndex < 0 || ColIndex >= FColumns->Count()) return;
    // While the group column is shown as groups, its value is not toggled from a row.
    if (ColIndex == FGroupColumn && FGroupColumnDisplay == gdVisible) return;
    TFastStringList* Data = Item && Item->Data.data ? Item->Data.data.get() : nullptr;
    if (!Data) return;
    const int Index = MapColumn(ColIndex);
    if (Index < 0) return;
    // Anything but "1" turns into "1", so an empty cell becomes ticked. A row with too few strings
    // is filled up first: with Index 5 and three strings, two empty ones are added and "1" lands
    // at 5.
    if (Index < Data->Count())
        Data->Put(Index,
                  Data->Strings(Index) == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"));
    else {
        while (Data->Count() < Index) Data->Add(QString());
        Data->Add(QStringLiteral("1"));
    }
    const bool NewValue = Data->Strings(Index) != QLatin1String("0");
    // Called after the data has changed, so a handler reading the row finds the new value.
    if (OnCheckBoxClick) OnCheckBoxClick(this, Item, ColIndex, NewValue);
    FList->viewport()->update();
}

// An OnShellOpen handler replaces the system's opening altogether. No scheme is tested here;
// ListMouseUpOnItem does that before it calls.
void TAdvOutlookList::OpenLink(const QString& Target, TURLType, bool) {
    if (OnShellOpen)
        OnShellOpen(Target);
    else
        ShellExecuteW(0, QStringLiteral("open"), Target, QString(), QString(), SW_SHOWNORMAL);
}

void TAdvOutlookList::ListMouseUpOnItem(Qt::MouseButton Button, int X, int Y,
                                        const TOGLItemHitInfo& HitInfo) {
    if (FbInListOperation) return;
    POGLItem Item = HitInfo.HitItem;
    if (!Item || !FList->IsValidItem(Item)) return;
    const QRect Row = PaintedRowRect(*FList, Item);
    QRect ColRect;
    TAdvOutlookColumn* Col = ColAtPoint(Row, X, Y, ColRect);
    const int ColIndex = Col ? Col->Index() : -1;
    const bool Group = FList->IsGroupItem(Item, true);
    // Right clicks are reported before the view style is checked, so they arrive in other views as
    // well.
    if (Button == Qt::RightButton) {
        if (Group) {
            if (OnGroupRightClick) OnGroupRightClick(this, Item);
        } else if (Col && HitInfo.HitTest == htOnItem && OnItemRightClick)
            OnItemRightClick(this, Item, ColIndex);
        return;
    }
    if (FList->ViewStyle() != vsList) return;
    if (Group) {
        // Group clicks with X from 0 to 17 are not reported to OnGroupClick.
        if (X > 17 && OnGroupClick) OnGroupClick(this, Item);
        return;
    }
    if (!Col || HitInfo.HitTest != htOnItem) return;
    const QString S = CellText(Item, ColIndex);
    switch (Col->ColumnType()) {
        case ctText: {
            QString Anchor;
            if (!S.isEmpty() && IsAnchor(X, Y, Anchor, S, ColRect, ColIndex)) {
                // Only the schemes of the URL types are opened; any other anchor is the caller's.
                if (IsURLTypeScheme(Anchor))
                    OpenLink(Anchor, Col->URLType(), true);
                else if (OnAnchorClick)
                    OnAnchorClick(this, Item, ColIndex, Anchor);
            }
            break;
        }
        case ctURL:
            if (PtOnItemText(Item, ColIndex, QPoint(X, Y), ColRect)) {
                // A handler can set Default to false to keep the link from opening. Left true, the
                // scheme still has to be one of the known ones.
                bool Default = true;
                if (OnURLClick) OnURLClick(this, Item, ColIndex, S, Default);
                if (Default && IsURLTypeScheme(S)) OpenLink(S, Col->URLType(), true);
            }
            break;
        case ctCheckBox: {
            // The box is 15 pixels square and follows the column's alignment. In a cell from 100
            // with a width of 80 it starts at 100, at 132 when centred ((80 - 15) / 2 is 32), or
            // at 165 when right-aligned.
            int BoxLeft = ColRect.left();
            if (Col->Alignment() == taRightJustify)
                BoxLeft = ColRect.right() + 1 - 15;
            else if (Col->Alignment() == taCenter)
                BoxLeft = ColRect.left() + (ColRect.width() - 15) / 2;
            const QRect Box(BoxLeft, ColRect.top() + (ColRect.height() - 15) / 2, 15, 15);
            // A click beside the box changes nothing, but is still reported as an item click
            // below.
            if (Box.contains(X, Y)) ToggleCheck(Item, ColIndex);
            break;
        }
        default:
            break;
    }
    // Follows the handling of links and boxes, so one click may raise both the special event and
    // this one.
    if (OnItemClick) OnItemClick(this, Item, ColIndex);
}

void TAdvOutlookList::ListMouseMove(int X, int Y) {
    if (FbInListOperation) return;
    // Records whether this move ended on a link. If not, the hand cursor of an earlier move is
    // taken away at the end.
    bool CursorSet = false;
    POGLItem Item = FList->GetItemAt(X, Y, true);
    if (Item && FList->ViewStyle() == vsList && !FList->IsGroupItem(Item, true)) {
        const QRect Row = PaintedRowRect(*FList, Item);
        QRect ColRect;
        TAdvOutlookColumn* Col = ColAtPoint(Row, X, Y, ColRect);
        if (Col && Item->Data.data) {
            const int ColIndex = Col->Index();
            const QString S = CellText(Item, ColIndex);
            // Remembered for ListGetHint, which is told the row but not the column.
            if (ColIndex != FMouseOverCol) {
                // The hint shown is the last cell's: it goes, so that this cell's can come.
                FMouseOverCol = ColIndex;
                HintService().CancelHint();
            }
            if (!S.isEmpty() && Col->ColumnType() == ctText) {
                QString Anchor;
                if (IsAnchor(X, Y, Anchor, S, ColRect, ColIndex)) {
                    // The condition keeps OnAnchorEnter from firing on each mouse move within the
                    // same link; it fires on arrival or when the anchor differs.
                    if (!FHandCursor || Anchor != FAnchor) {
                        FList->viewport()->setCursor(Qt::PointingHandCursor);
                        FHandCursor = true;
                        if (OnAnchorEnter) OnAnchorEnter(this, Item, ColIndex, Anchor);
                    }
                    FAnchor = Anchor;
                    CursorSet = true;
                } else if (FHandCursor) {
                    FList->viewport()->unsetCursor();
                    FHandCursor = false;
                    if (OnAnchorExit) OnAnchorExit(this, Item, ColIndex, FAnchor);
                }
            } else if (!S.isEmpty() && Col->ColumnType() == ctURL &&
                       PtOnItemText(Item, ColIndex, QPoint(X, Y), ColRect)) {
                FList->viewport()->setCursor(Qt::PointingHandCursor);
                FHandCursor = true;
                CursorSet = true;
            }
        }
    }
    // Covers the ways off a link that the branches above don't handle, such as moving onto a group
    // row, an empty cell or the space below the rows.
    if (!CursorSet && FHandCursor) {
        FList->viewport()->unsetCursor();
        FHandCursor = false;
    }
}

void TAdvOutlookList::ListItemDblClick(POGLItem Item) {
    if (FbInListOperation || !Item || FList->ViewStyle() != vsList) return;
    if (FList->IsGroupItem(Item, true)) {
        // The group is toggled first, so OnGroupDblClick sees its new state.
        FList->ToggleExpandedItem(Item);
        if (OnGroupDblClick) OnGroupDblClick(this, Item);
    } else if (OnItemDblClick)
        OnItemDblClick(this, Item);
}

void TAdvOutlookList::ListGetHint(POGLItem Item, QString& HintText, QPoint& HintPos) {
    if (!Item) return;
    if (FList->IsGroupItem(Item, true)) {
        if (OnGetGroupHint) OnGetGroupHint(this, Item, HintText);
        return;
    }
    // The column is the one ListMouseMove last saw, so it is checked against the present columns
    // before use.
    if (FMouseOverCol >= 0 && FMouseOverCol < FColumns->Count()) {
        const TAdvOutlookColumn* Col = FColumns->Items(FMouseOverCol);
        if (Col->ShowHint) {
            HintText = Col->Hint;
            // The column's own hint comes first; the cell's text stands in only when that is empty
            // and AutoHint is on.
            if (HintText.isEmpty() && AutoHint) HintText = CellText(Item, FMouseOverCol);
        }
        if (Col->ColumnType() == ctCheckBox) {
            // The hint's position is on the screen, the cell in the list.
            const QRect Cell = GetCellRect(PaintedRowRect(*FList, Item), FMouseOverCol);
            // The shift equals the width of the check box, so the hint appears beside the box
            // under the mouse.
            if (Cell.contains(FList->viewport()->mapFromGlobal(HintPos))) HintPos.rx() += 15;
        }
    }
    // Called last, so a handler receives the text chosen above and can replace it.
    if (OnGetItemHint) OnGetItemHint(this, Item, FMouseOverCol, HintText);
}

void TAdvOutlookList::ListSelectionChange() {
    // FilterPass raises OnSelectionChange itself when it has finished, so changes reported during
    // its closing step are dropped here.
    if (FbInListOperation || FDestroying || FInFilterPass) return;
    if (OnSelectionChange) OnSelectionChange(this);
}

// ---- Keys

int TAdvOutlookList::QtKeyToVirtualKey(int Key) {
    // Qt's codes for letters and digits equal the virtual key codes, so they pass through
    // unchanged.
    if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return Key;  // 'A'..'Z'
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return Key;  // '0'..'9'
    // F1 gives 112, F5 gives 116 and F24 gives 135.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return 112 + (Key - Qt::Key_F1);
    switch (Key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own, though it is the same key on the keyboard.
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Menu:
            return 93;
        // Shifted digits of the US layout.
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_Asterisk:
            return '8';
        case Qt::Key_ParenLeft:
            return '9';
        case Qt::Key_ParenRight:
            return '0';
        // The punctuation keys.
        case Qt::Key_Semicolon:
        // Qt names the character typed, the virtual key code names the key, so both characters of
        // a US key share one code here and below.
        case Qt::Key_Colon:
            return 186;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return 187;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return 188;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return 189;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return 190;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return 191;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return 192;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return 219;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return 220;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return 221;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return 222;
        // The letters a German keyboard has beside the ASCII ones.
        case Qt::Key_Adiaeresis:
            // The codes repeat some given above because they stand for keys: 222 is the US
            // apostrophe key and the German "Ä" key alike.
            return 222;
        case Qt::Key_Odiaeresis:
            return 192;
        case Qt::Key_Udiaeresis:
            return 186;
        case Qt::Key_ssharp:
            return 219;
        default:
            // 0 means no code; FilterTakesKey refuses it and ListKeyDown starts no look-up with
            // it.
            return 0;
    }
}

bool TAdvOutlookList::FilterTakesKey(int VirtualKey, Qt::KeyboardModifiers Shift, const QString&) {
    // Other flags, such as the keypad's, are masked out so that keypad digits are not refused.
    // Shift alone is allowed, since it belongs to typing capitals and signs.
    const Qt::KeyboardModifiers Mods =
        Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Mods != Qt::NoModifier && Mods != Qt::ShiftModifier) return false;
    if (VirtualKey == 32 || VirtualKey == 13 || VirtualKey == 27 || (VirtualKey >= 37 && VirtualKey <= 40))
        return false;
    // The range also takes in keys that type nothing, such as Page Down (34) and F5 (116).
    // ListKeyDown drops those later because they bring no printable text.
    const bool Range = VirtualKey >= 32 && (VirtualKey <= 126 || (VirtualKey >= 186 && VirtualKey <= 192) ||
                                            (VirtualKey >= 219 && VirtualKey <= 223) || VirtualKey == 226);
    return Range && GetItemCount() > 0;
}

void TAdvOutlookList::ListKeyDown(int& Key, Qt::KeyboardModifiers Shift, const QString& Text) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    // Enter, Escape and the arrows end a type-ahead, so the next key starts a new look-up text.
    if (Key == 13 || Key == 27 || (Key >= 37 && Key <= 40)) {
        FLookUpText.clear();
        return;
    }
    if (Key == 32) return;
    if (FilterTakesKey(Key, Shift, Text)) {
        if (Text.isEmpty()) return;
        QChar C = Text.at(0);
        ushort U = C.unicode();
        if (U >= 'a' && U <= 'z') U -= 32;
        // After folding, 32 to 95 and 123 to 126 remain, so umlauts and control characters don't
        // open the filter. The key counts as handled even then and no look-up follows.
        if (!((U >= 32 && U <= 95) || (U >= 123 && U <= 126))) return;
        QChar Ch(U);
        // Letters follow the Shift key and not the text received: with Caps Lock on and Shift up,
        // "A" goes into the edit as "a". Digits and signs stay as typed.
        if (U >= 'A' && U <= 'Z' && !(Shift & Qt::ShiftModifier)) Ch = QChar(U + 32);
        SetInFilterModeEx(true, QString(Ch));
        return;
    }
    // Reached by keys the filter doesn't take. The look-up's own column goes before the sort
    // column; with neither, nothing is searched.
    int LookUpCol = FSortSettings.Enabled ? FSortSettings.Column() : -1;
    if (FLookUp.Column() >= 0) LookUpCol = FLookUp.Column();
    if (LookUpCol < 0 || LookUpCol >= FColumns->Count() || Key <= 0 || Key > 0xFFFF) return;
    if (FLookUp.Method() == lmIncremental) {
        // Incremental look-up collects the keys, so A and then B searches for "AB"; otherwise each
        // key is searched on its own.
        FLookUpText += QChar(Key);
        Locate(FLookUpText, LookUpCol);
    } else
        Locate(QString(QChar(Key)), LookUpCol);
}

// Searches from the top each time and takes the first row whose text begins with S, so the same
// key finds the same row again. Without a match, focus and selection stay as they were.
void TAdvOutlookList::Locate(const QString& S, int Col) {
    const int Index = MapColumn(Col);
    if (Index < 0 || Index >= FColumns->Count()) return;
    // When the group column is shown as groups, the text compared is the group's title, and a
    // match selects the first row of that group.
    const bool GroupShown = Col == FGroupColumn && FGroupColumnDisplay == gdVisible;
    for (TOGLItem* Top = FList->RootItem()->FirstChild; Top; Top = Top->NextSibling) {
        if (!Top->Data.data) return;
        for (TOGLItem* Child = Top->FirstChild; Child; Child = Child->NextSibling) {
            SmartUpdate();
            if (!Child->Data.data) return;
            QString Text;
            if (GroupShown)
                Text = Top->Data.data->Count() > 0 ? Top->Data.data->Strings(0) : QString();
            else if (Index < Child->Data.data->Count())
                Text = Child->Data.data->Strings(Index);
            if (Text.contains(QLatin1String("</"))) Text = RemoveHTML(Text);
            if (StartsWithNoCase(Text, S)) {
                FList->ClearSelection();
                FList->SetFocusedItem(Child);
                FList->AddToSelection(Child, false);
                FList->ScrollIntoView(Child, false);
                FList->viewport()->update();
                return;
            }
        }
    }
}

// ---- Header

void TAdvOutlookList::OnHeaderSectClick(int SectionIndex) {
    // A sizing cursor means the mouse is on a section's border, where a click belongs to resizing.
    if (FbInListOperation || HeaderShowsSizingCursor()) return;
    // Handlers are given the column, not the section, because the two differ once sections have
    // been moved.
    if (OnHeaderClick) OnHeaderClick(this, MapHeaderSecToCol(SectionIndex));
}

void TAdvOutlookList::OnHeaderSectDblClick(int SectionIndex) {
    if (FbInListOperation || HeaderShowsSizingCursor()) return;
    if (OnHeaderDblClick) OnHeaderDblClick(this, MapHeaderSecToCol(SectionIndex));
}

void TAdvOutlookList::OnHeaderSectRightClick(int SectionIndex) {
    if (FbInListOperation) return;
    if (OnHeaderRightClick) OnHeaderRightClick(this, MapHeaderSecToCol(SectionIndex));
}

// Despite its name, ColIdx is a header section; the column is looked up from it.
void TAdvOutlookList::OnHeaderSized(int ColIdx, int ColWidth) {
    const int Col = MapHeaderSecToCol(ColIdx);
    if (Col < 0 || Col >= FColumns->Count()) return;
    {
        // OnChange is taken out while the width is set, so storing a width that came from the
        // header doesn't raise the columns' change event.
        auto Saved = std::move(FColumns->OnChange);
        FColumns->Items(Col)->SetWidth(ColWidth);
        FColumns->OnChange = std::move(Saved);
    }
    if (ColIdx >= 0 && ColIdx < int(FSections.size())) {
        FSections[std::size_t(ColIdx)].Width = ColWidth;
        // The comparison keeps a width the header already has from being sent back to it.
        if (FHeader && FHeader->Sections().Width(ColIdx) != ColWidth)
            FHeader->Sections().SetWidth(ColIdx, ColWidth);
    }
    FList->AdjustItemsSize(false);
    // The widths above are stored even during a list operation; only the repaint and the callback
    // are left out.
    if (FbInListOperation) return;
    Repaint();
    if (OnHeaderResized) OnHeaderResized(this, Col, ColWidth);
}

void TAdvOutlookList::MoveHeaderSec(int FromIndex, int ToIndex) {
    if (FromIndex == ToIndex) return;
    // Both columns are looked up before any index changes, because the same sections lead to other
    // columns afterwards.
    const int Dragged = MapHeaderSecToCol(FromIndex), Target = MapHeaderSecToCol(ToIndex);
    if (Dragged < 0 || Dragged >= FColumns->Count()) return;
    // Shifts the columns between the two places by one to close the gap. With sections A B C D,
    // moving 1 to 3 sets C to 1 and D to 2, and B then takes 3, giving A C D B. The dragged column
    // meets neither condition and is placed after the loop.
    for (int i = 0; i < FColumns->Count(); ++i) {
        TAdvOutlookColumn* C = FColumns->Items(i);
        const int S = C->HeaderSecIndex();
        if (FromIndex < ToIndex && S > FromIndex && S <= ToIndex) {
            C->SetHeaderSecIndex(S - 1);
            C->SetHeaderSecOrgIndex(C->HeaderSecOrgIndex() - 1);
        } else if (FromIndex > ToIndex && S < FromIndex && S >= ToIndex) {
            C->SetHeaderSecIndex(S + 1);
            C->SetHeaderSecOrgIndex(C->HeaderSecOrgIndex() + 1);
        }
    }
    FColumns->Items(Dragged)->SetHeaderSecIndex(ToIndex);
    FColumns->Items(Dragged)->SetHeaderSecOrgIndex(ToIndex);
    HeaderChanged();
    if (OnHeaderDragDrop) OnHeaderDragDrop(this, Dragged, Target);
}

// ---- Sorting

void TAdvOutlookList::SortItems() {
    const int Column = FSortSettings.Column();
    // FSorting stops a second sort from starting inside a running one.
    if (Column >= FColumns->Count() || FSorting || Column < 0) return;
    if (FColumns->Items(Column)->SortType() == stNone) return;
    FSorting = true;
    // The user's formats, read once for all the comparisons of this sort.
    FSortFormat = GetFormatSettings();
    if (FHeader) FHeader->SetHeaderEnabled(false);
    SetBusy(true);
    // Exceptions are held here so that the lines below still run; otherwise FSorting would stay
    // set and block later sorts, and the header would stay disabled.
    try {
        FList->Sort(Column, FSortSettings.Direction() == sdDescending ? sdDescending : sdAscending);
    } catch (const std::exception& E) {
        // A failed comparison leaves the rows as far as they got.
        AssertEx_Log(
            QStringLiteral("TAdvOutlookList.SortItems stopped: %1").arg(QString::fromUtf8(E.what())));
    } catch (...) {
        AssertEx_Log(QStringLiteral("TAdvOutlookList.SortItems stopped: unknown error"));
    }
    // Reset before OnSorted is raised, so a handler that asks for another sort is not turned away.
    FSorting = false;
    update();
    if (FHeader) FHeader->update();
    SetBusy(false);
    if (OnSorted) OnSorted(this, Column);
    if (FHeader) FHeader->SetHeaderEnabled(true);
}

// Finds the column whose sort type applies, or -1 if rows of this kind are not to be sorted. With
// sort column 4 and group column 2, an item row gives 4; a group row gives 2 if SortGroups is on
// and -1 if not. Super outranks Group.
int TAdvOutlookList::SortTypeColumn(bool Super, bool Group) const {
    int Column = FSortSettings.Column();
    if (Super || Group) {
        if (Super ? !FSortSettings.SortSuperGroups() : !FSortSettings.SortGroups()) return -1;
        Column = FGroupColumn;
    }
    return Column >= 0 && Column < FColumns->Count() ? Column : -1;
}

QString TAdvOutlookList::SortText(POGLItem Row, const TFastStringList& Data, bool GroupRow,
                                  int Column) const {
    // A group row keeps its title in its first string, so the column doesn't matter for it.
    QString V = GroupRow ? (Data.Count() > 0 ? Data.Strings(0) : QString()) : CellText(Row, Column);
    // Tags are removed so that "<b>Adam</b>" sorts under A and not under "<".
    if (V.contains(QLatin1Char('<'))) V = StripHTML(V);
    return V;
}

// The texts of a chain whose rows are all of one kind, read once for the whole
// sort; a chain of mixed kinds is compared row by row.
bool TAdvOutlookList::SortKeysOfChain(const std::vector<TOGLItem*>& Rows, int Column,
                                      std::vector<QString>& Keys) {
    if (!FSorting || Rows.empty()) return false;
    // The first row sets the kind; one row of another kind, or one without data, gives up the
    // shared keys.
    const bool Super = Rows.front()->bSuperGroup;
    const bool Group = FList->IsGroupItem(POGLItem(Rows.front()), true);
    for (TOGLItem* Row : Rows)
        if (!Row->Data.data || Row->bSuperGroup != Super || FList->IsGroupItem(POGLItem(Row), true) != Group)
            return false;
    const int KeyColumn = SortTypeColumn(Super, Group);
    if (KeyColumn < 0) return false;
    // Type and column are kept with the keys, since they hold for the whole chain and need not be
    // worked out for each pair.
    FKeyedType = FColumns->Items(KeyColumn)->SortType();
    FKeyedColumn = KeyColumn;
    Keys.clear();
    Keys.reserve(Rows.size());
    // The keys are in the order of the rows: Keys[i] belongs to Rows[i].
    for (TOGLItem* Row : Rows)
        Keys.push_back(SortText(POGLItem(Row), *Row->Data.data, Super || Group, Column));
    return true;
}

// Each early return leaves Result as the caller set it.
void TAdvOutlookList::OnListCompareItems(POGLItem Item1, POGLItem Item2, int Column, int& Result) {
    if (!FSorting || !Item1 || !Item2) return;
    const TFastStringList* D1 = Item1->Data.data.get();
    const TFastStringList* D2 = Item2->Data.data.get();
    if (!D1 || !D2) return;
    const bool Super = Item1->bSuperGroup || Item2->bSuperGroup;
    // A super group counts as a group here too, so that SortText takes its title and not a cell.
    const bool Group = Super || FList->IsGroupItem(Item1, true) || FList->IsGroupItem(Item2, true);
    const int TypeColumn = SortTypeColumn(Super, Group);
    if (TypeColumn < 0) return;
    CompareTexts(FColumns->Items(TypeColumn)->SortType(), TypeColumn, Item1, Item2,
                 SortText(Item1, *D1, Group, Column), SortText(Item2, *D2, Group, Column), Result);
}

void TAdvOutlookList::CompareTexts(TSortType Type, int PassedColumn, POGLItem Item1, POGLItem Item2,
                                   const QString& V1, const QString& V2, int& Result) {
    // Results are given in ascending order; a negative one puts the first row before the second.
    switch (Type) {
        case stNone:
            break;
        case stTextCase:
            Result = Sign(QString::compare(V1, V2, Qt::CaseSensitive));
            break;
        case stTextNoCase:
            Result = CompareNoCase(V1, V2);
            break;
        case stNumeric: {
            qint64 A = 0, B = 0;
            // Compared as numbers, "9" comes before "10", which a text comparison would reverse.
            // If either text is not a whole number, the two count as equal.
            Result = TryStrToInt64(V1, A) && TryStrToInt64(V2, B) ? (A < B ? -1 : A > B ? 1 : 0) : 0;
            break;
        }
        case stBoolean:
            // false is 0 and true is 1, so false against true gives -1 and false comes first.
            Result = int(StrToBool(V1)) - int(StrToBool(V2));
            break;
        case stDate:
        case stTime:
        case stDateTime: {
            using TConvert = bool (*)(const QString&, TDateTime&, const TFormatSettings&);
            // The three conversions share one signature, so the type picks the function once and a
            // single comparison serves them all. The casts select the overload that takes the
            // format settings.
            const TConvert Convert = Type == stDate   ? TConvert(TryStrToDate)
                                     : Type == stTime ? TConvert(TryStrToTime)
                                                      : TConvert(TryStrToDateTime);
            // As with numbers, a pair with one unreadable date or time counts as equal.
            TDateTime A = 0, B = 0;
            Result = Convert(V1, A, FSortFormat) && Convert(V2, B, FSortFormat) ? (A < B   ? -1
                                                                                   : B < A ? 1
                                                                                           : 0)
                                                                                : 0;
            break;
        }
        case stCustom:
            // Without a handler Result stays as it came in.
            if (OnCustomCompare) OnCustomCompare(this, Item1, Item2, PassedColumn, V1, V2, Result);
            break;
        case stFloat: {
            double A = 0, B = 0;
            // The decimal sign is read according to FSortFormat, which SortItems fetched before
            // the sort began.
            Result = TryStrToFloat(V1, A, FSortFormat) && TryStrToFloat(V2, B, FSortFormat) ? (A < B   ? -1
                                                                                               : A > B ? 1
                                                                                                       : 0)
                                                                                            : 0;
            break;
        }
        case stAnsiText:
            Result = AnsiCompareStr(V1, V2, FSortFormat);
            break;
        case stAnsiTextNoCase:
            Result = AnsiCompareText(V1, V2, FSortFormat);
            break;
    }
}

// ---- Events of the grouped list

bool TAdvOutlookList::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter sees the event before the header does, so a changed setting already holds for the
    // press or move that is about to be handled.
    if (Watched == FHeader && !FDestroying &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseMove ||
         Event->type() == QEvent::MouseButtonDblClick)) {
        // The header follows the list's settings for dragging and resizing sections.
        FHeader->SetSectionDragDrop(HeaderDragDrop == ddEnabled);
        FHeader->SetAllowResize(HeaderResize);
    }
    if (FList && !FDestroying) {
        // During a sort or a list operation keys skip ListKeyDown, so neither the filter nor a
        // look-up can start then.
        if (Watched == FList.get() && Event->type() == QEvent::KeyPress && !FbInListOperation &&
            !FList->IsSorting()) {
            auto* Key = static_cast<QKeyEvent*>(Event);
            int VK = QtKeyToVirtualKey(Key->key());
            ListKeyDown(VK, Key->modifiers(), Key->text());
            // If ListKeyDown has just opened the bar, the character is already in the edit, which
            // now has the focus. Returning true keeps the list from handling the same key as well.
            if (FbInFilterMode && FcFilterEdit && FcFilterEdit->hasFocus()) return true;
        } else if (Watched == FList->viewport() && Event->type() == QEvent::MouseMove) {
            const QPoint P = static_cast<QMouseEvent*>(Event)->position().toPoint();
            ListMouseMove(P.x(), P.y());
        } else if (Watched == FList->viewport() && Event->type() == QEvent::MouseButtonPress && OnMouseDown) {
            const auto* Mouse = static_cast<QMouseEvent*>(Event);
            const QPoint P = Mouse->position().toPoint();
            // X counts from the rows' left edge, scrolled-away width included.
            OnMouseDown(this, Mouse->button(), Mouse->modifiers(), P.x() + HeaderScrollPos(), P.y());
        }
    }
    // Events that were only watched go on to their widget as usual.
    return QFrame::eventFilter(Watched, Event);
}
