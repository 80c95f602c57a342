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
    setPlainText(QStringLiteral("\n"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setContextMenuPolicy(Qt::NoContextMenu);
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

bool TColorLog::IsLinkFormat(const QTextCharFormat& Format) {
    return Format.fontUnderline() && Format.foreground().style() != Qt::NoBrush &&
           QColorToColor(Format.foreground().color()) == clBlue;
}

int TColorLog::TextLength() const {
    return document()->characterCount() - 1;
}

QTextCharFormat TColorLog::FormatOfCharacter(int Index) const {
    const QTextBlock Block = document()->findBlock(Index);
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

void TColorLog::BeginEdit() {
    if (FEditDepth++ > 0) return;
    FEditCursor = QTextCursor(document());
    FEditCursor.beginEditBlock();
}

void TColorLog::EndEdit() {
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
        const bool Off = std::abs(Pos.x() - R.left()) * 3 > H || std::abs(Pos.y() - R.top()) > H;
        Hand = !Off && IsLinkFormat(Format);
    }
    viewport()->setCursor(Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    HideCaret();
}

void TColorLog::mousePressEvent(QMouseEvent* Event) {
    QTextEdit::mousePressEvent(Event);
    HideCaret();
    const int Caret = cursorForPosition(Event->position().toPoint()).position();
    // Positions from here on are 1-based: the format at p is the p-th character's.
    auto IsLinkAt = [this](int P) { return IsLinkFormat(FormatOfCharacter(P - 1)); };
    if (!OnLinkClicked || Event->button() != Qt::LeftButton || Caret < 1 || !IsLinkAt(Caret)) return;
    const QString Text = toPlainText();
    const int Length = int(Text.size());
    auto Ends = [&](int P) {
        if (P < 1 || P > Length) return true;
        const QChar C = Text[P - 1];
        return C.unicode() < 33 && C != QLatin1Char(' ');
    };
    int P = Caret + 1;
    int LastPut = P;
    while (P >= 1) {
        LastPut = P;
        if (!IsLinkAt(P) || Ends(P)) break;
        --P;
    }
    const int Start = P;
    int Q = LastPut + 1;
    while (Q <= Length + 1) {
        if (!IsLinkAt(Q) || Ends(Q)) break;
        ++Q;
    }
    const QString Link = Text.mid(Start, Q - Start - 1);
    if (!Link.isEmpty()) OnLinkClicked(this, Link);
    HideCaret();
}

void TColorLog::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown) OnKeyDown(this, Event);
    Event->ignore();
    HideCaret();
}

void TColorLog::keyReleaseEvent(QKeyEvent* Event) {
    if (OnKeyUp) OnKeyUp(this, Event);
    Event->ignore();
    HideCaret();
}
