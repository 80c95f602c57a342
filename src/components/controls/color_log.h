#pragma once
// A read-only rich-text log of styled runs, some of them links. New runs take
// the current text style; a link is a run drawn blue and underlined, and a
// left click on one reports the whole run. No key moves, selects or copies
// anything: the keys go to the log's own key handlers and on to the window.
// Positions count a line break as one character.
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

#include "components/colors.h"

class QKeyEvent;

class TColorLog : public QTextEdit {
    Q_OBJECT
public:
    explicit TColorLog(QWidget* Parent = nullptr);

    QString TextFontName() const { return FTextFontName; }
    void SetTextFontName(const QString& Value);
    int TextSize() const { return FTextSize; }
    void SetTextSize(int Value);
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor Value);
    bool TextBold() const { return FTextBold; }
    void SetTextBold(bool Value);
    bool TextItalic() const { return FTextItalic; }
    void SetTextItalic(bool Value);
    bool TextUnderline() const { return FTextUnderline; }
    void SetTextUnderline(bool Value);
    bool TextStrikeOut() const { return FTextStrikeOut; }
    void SetTextStrikeOut(bool Value);
    // The current text font; it always carries the seven values above.
    const TFont& TextFont() const { return FTextFont; }
    void SetTextFont(const TFont& Value);

    void AddText(const QString& S);
    void AddLink(const QString& S);
    void NewLine();
    // Runs and line breaks added between BeginEdit and the matching EndEdit
    // are one edit of the document, laid out once at the end. Calls nest.
    void BeginEdit();
    void EndEdit();

    // A run is a link by its look alone: blue and underlined.
    static bool IsLinkFormat(const QTextCharFormat& Format);
    // The format of the character at 0-based Index (none for a line break).
    QTextCharFormat FormatOfCharacter(int Index) const;
    // The characters of the log, a line break counting one.
    int TextLength() const;

    std::function<void(TColorLog* Sender, const QString& Text)> OnLinkClicked;
    std::function<void(TColorLog* Sender, QKeyEvent* Event)> OnKeyDown;
    std::function<void(TColorLog* Sender, QKeyEvent* Event)> OnKeyUp;

protected:
    // Inserts S at Cursor; a test seam for appends that fail halfway.
    virtual void InsertRun(QTextCursor& Cursor, const QString& S, const QTextCharFormat& Format);

    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    QString FTextFontName;
    int FTextSize = 8;
    TColor FTextColor = clBlack;
    bool FTextBold = false;
    bool FTextItalic = false;
    bool FTextUnderline = false;
    bool FTextStrikeOut = false;
    TFont FTextFont;
    QTextCursor FEditCursor;
    int FEditDepth = 0;

    void Append(const QString& S, bool Link);
    QTextCharFormat CurrentFormat() const;
    void UpdateTextFont();
    void HideCaret();
    // The character under Pos (viewport coordinates), or -1.
    int CharacterAt(const QPoint& Pos) const;
};
