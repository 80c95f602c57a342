/*
 * Appends styled text to the end of a read-only rich-text document and turns mouse positions back
 * into characters, so that a press on a link reports its text. The style setters store single
 * values and rebuild one font from them, while each appended run takes its format straight from
 * those values. Links have no record of their own: hovering and pressing both find the character
 * under the mouse and look at its format. The document starts with one line break, which the first
 * append removes. The caret is hidden again after each mouse and key event.
 */
#include "components/color_log.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdlib>

TColorLog::TColorLog(QWidget* Parent) : QTextEdit(Parent), FTextFontName(QStringLiteral("MS Sans Serif")) {
    UpdateTextFont();
    // This gives two empty blocks and a character count of 2, the state by which Append recognizes
    // a log without text.
    setPlainText(QStringLiteral("\n"));
    setReadOnly(true);
    // Without undo history, a growing log does not also store each append as an undo step.
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse events arrive at the viewport, and without tracking they would come only while a
    // button is held, so the hand cursor would not appear on hover.
    viewport()->setMouseTracking(true);
    HideCaret();
}

void TColorLog::UpdateTextFont() {
    QFont F(FTextFontName);
    F.setPointSize(FTextSize);
    F.setBold(FTextBold);
    F.setItalic(FTextItalic);
    F.setUnderline(FTextUnderline);
    F.setStrikeOut(FTextStrikeOut);
    FTextFont.SetFont(F);
    FTextFont.SetColor(FTextColor);
}

void TColorLog::SetTextFontName(const QString& Value) {
    if (Value == FTextFontName) return;
    FTextFontName = Value;
    UpdateTextFont();
}
void TColorLog::SetTextSize(int Value) {
    if (Value == FTextSize) return;
    FTextSize = Value;
    UpdateTextFont();
}
void TColorLog::SetTextColor(TColor Value) {
    if (Value == FTextColor) return;
    FTextColor = Value;
    UpdateTextFont();
}
void TColorLog::SetTextBold(bool Value) {
    if (Value == FTextBold) return;
    FTextBold = Value;
    UpdateTextFont();
}
void TColorLog::SetTextItalic(bool Value) {
    if (Value == FTextItalic) return;
    FTextItalic = Value;
    UpdateTextFont();
}
void TColorLog::SetTextUnderline(bool Value) {
    if (Value == FTextUnderline) return;
    FTextUnderline = Value;
    UpdateTextFont();
}
void TColorLog::SetTextStrikeOut(bool Value) {
    if (Value == FTextStrikeOut) return;
    FTextStrikeOut = Value;
    UpdateTextFont();
}

// Copies the parts into the single fields first, because UpdateTextFont builds the font from those
// fields and CurrentFormat reads them too.
void TColorLog::SetTextFont(const TFont& Value) {
    const QFont& F = Value.Font();
    FTextFontName = F.family();
    FTextColor = Value.Color();
    FTextSize = F.pointSize();
    FTextBold = F.bold();
    FTextItalic = F.italic();
    FTextUnderline = F.underline();
    FTextStrikeOut = F.strikeOut();
    UpdateTextFont();
}

QTextCharFormat TColorLog::CurrentFormat() const {
    QTextCharFormat Format;
    Format.setFontFamilies({FTextFontName});
    Format.setFontPointSize(FTextSize);
    Format.setForeground(ColorToQColor(FTextColor, &palette()));
    Format.setFontWeight(FTextBold ? QFont::Bold : QFont::Normal);
    Format.setFontItalic(FTextItalic);
    Format.setFontUnderline(FTextUnderline);
    Format.setFontStrikeOut(FTextStrikeOut);
    return Format;
}

// A format without a foreground yields a NoBrush brush, whose color says nothing about the text,
// so the brush style is tested before the color.
bool TColorLog::IsLinkFormat(const QTextCharFormat& Format) {
    return Format.fontUnderline() && Format.foreground().style() != Qt::NoBrush &&
           QColorToColor(Format.foreground().color()) == clBlue;
}

// Qt counts one closing separator that is not part of the text, hence the minus one: "abc" has a
// character count of 4 and a length of 3.
int TColorLog::TextLength() const {
    return document()->characterCount() - 1;
}

QTextCharFormat TColorLog::FormatOfCharacter(int Index) const {
    const QTextBlock Block = document()->findBlock(Index);
    // A block's length includes its separator. For "abc" at position 0 the length is 4, so index 3
    // is the line break and gets an empty format, which no link test accepts.
    if (!Block.isValid() || Index >= Block.position() + Block.length() - 1) return {};
    for (auto It = Block.begin(); !It.atEnd(); ++It) {
        const QTextFragment Fragment = It.fragment();
        if (Fragment.contains(Index)) return Fragment.charFormat();
    }
    return {};
}

void TColorLog::InsertRun(QTextCursor& Cursor, const QString& S, const QTextCharFormat& Format) {
    Cursor.insertText(S, Format);
}

// Adds S at the end of the document, or leaves the log as it was if an exception comes midway. The
// exception is not passed on, so callers get no sign of the failure.
void TColorLog::Append(const QString& S, bool Link) {
    QTextDocument* Doc = document();
    const int Before = Doc->characterCount();
    bool Emptied = false;
    try {
        QTextCursor Cursor(Doc);
        Cursor.movePosition(QTextCursor::End);
        // A log that holds only its first line break starts without an empty line.
        if (Doc->blockCount() == 2 && Doc->characterCount() == 2) {
            Cursor.setPosition(0, QTextCursor::KeepAnchor);
            Cursor.removeSelectedText();
            Emptied = true;
        }
        QTextCharFormat Format = CurrentFormat();
        if (Link) {
            Format.setForeground(ColorToQColor(clBlue));
            Format.setFontUnderline(true);
        }
        InsertRun(Cursor, S, Format);
    } catch (...) {
        QTextCursor Cursor(Doc);
        // Before - 1 was the last cursor position before the append: with "abc" the count is 4 and
        // the new text began at 3. All from there on is removed. If the first line break had been
        // taken out, the text began at 0 and the break is put back.
        Cursor.setPosition(Emptied ? 0 : Before - 1);
        Cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        Cursor.removeSelectedText();
        if (Emptied) Cursor.insertBlock();
    }
}

void TColorLog::AddText(const QString& S) {
    Append(S, false);
}

void TColorLog::AddLink(const QString& S) {
    Append(S, true);
}

void TColorLog::NewLine() {
    try {
        QTextCursor Cursor(document());
        Cursor.movePosition(QTextCursor::End);
        Cursor.insertBlock();
    } catch (...) {
    }
}

// Only the outermost call opens the edit block. Append and NewLine use cursors of their own, but
// their edits join it because the block belongs to the document.
void TColorLog::BeginEdit() {
    if (FEditDepth++ > 0) return;
    FEditCursor = QTextCursor(document());
    FEditCursor.beginEditBlock();
}

void TColorLog::EndEdit() {
    // The zero test comes first, so an EndEdit without a BeginEdit is ignored and cannot drive the
    // depth below zero.
    if (FEditDepth == 0 || --FEditDepth > 0) return;
    FEditCursor.endEditBlock();
    FEditCursor = QTextCursor();
}

void TColorLog::HideCaret() {
    setCursorWidth(0);
}

int TColorLog::CharacterAt(const QPoint& Pos) const {
    const QTextCursor Cursor = cursorForPosition(Pos);
    int Index = Cursor.position();
    // The cursor goes to the nearest gap between characters, so a point on the right half of a
    // character gives the index after it. If character 4 spans x 10 to 18, x = 15 gives position 5
    // with its left edge at 18, and the step back returns 4. At a block start the step would land
    // on the previous line's break, so it is not taken.
    if (Index > 0 && Pos.x() < cursorRect(Cursor).left() && !Cursor.atBlockStart()) --Index;
    return Index;
}

void TColorLog::mouseMoveEvent(QMouseEvent* Event) {
    QTextEdit::mouseMoveEvent(Event);
    const QPoint Pos = Event->position().toPoint();
    const int Index = CharacterAt(Pos);
    bool Hand = false;
    if (Index >= 0 && Index != TextLength()) {
        QTextCursor At(document());
        At.setPosition(Index);
        const QRect R = cursorRect(At);
        const QTextCharFormat Format = FormatOfCharacter(Index);
        const int H = QFontMetrics(Format.font()).height();
        // The pointer must be within a third of the font height of the character's left edge and
        // within one height of its top. With a height of 12 that is 4 pixels across and 12 down.
        const bool Off = std::abs(Pos.x() - R.left()) * 3 > H || std::abs(Pos.y() - R.top()) > H;
        Hand = !Off && IsLinkFormat(Format);
    }
    viewport()->setCursor(Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    HideCaret();
}

void TColorLog::mousePressEvent(QMouseEvent* Event) {
    QTextEdit::mousePressEvent(Event);
    HideCaret();
    // The character pressed, on either half; the run is walked from it, so a
    // link beginning on the next line is never taken for the one pressed.
    const int Pressed = CharacterAt(Event->position().toPoint());
    auto IsLink = [this](int I) { return IsLinkFormat(FormatOfCharacter(I)); };
    if (!OnLinkClicked || Event->button() != Qt::LeftButton || Pressed < 0 || !IsLink(Pressed)) return;
    // Plain text holds one character for each line break, so document positions can be used as
    // indexes into it.
    const QString Text = toPlainText();
    const int Length = int(Text.size());
    // A control character other than a space ends a link (the line break among them).
    auto Ends = [&](int I) {
        if (I < 0 || I >= Length) return true;
        const QChar C = Text[I];
        return C.unicode() < 33 && C != QLatin1Char(' ');
    };
    if (Ends(Pressed)) return;
    // Widens the run both ways from the pressed character. In "see abc" with "abc" as the link, a
    // press on index 5 gives Start 4 and End 7, and "abc" is reported. Links added with nothing
    // between them look like one run and are reported together.
    int Start = Pressed;
    while (!Ends(Start - 1) && IsLink(Start - 1)) --Start;
    int End = Pressed + 1;
    while (!Ends(End) && IsLink(End)) ++End;
    const QString Link = Text.mid(Start, End - Start);
    if (!Link.isEmpty()) OnLinkClicked(this, Link);
    HideCaret();
}

void TColorLog::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown) OnKeyDown(this, Event);
    // The base handler is not called, so QTextEdit's own scrolling, selecting and copying keys do
    // nothing here. Ignoring the event lets it travel on to the parent.
    Event->ignore();
    HideCaret();
}

void TColorLog::keyReleaseEvent(QKeyEvent* Event) {
    if (OnKeyUp) OnKeyUp(this, Event);
    Event->ignore();
    HideCaret();
}
