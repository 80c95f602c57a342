#include "platform/stand_in_script_internal.h"

#include <QHash>
#include <functional>

namespace {

// One piece of a line. For a string, Text has the quotes removed and the escapes resolved.
struct TToken {
    QString Text;
    // Keeps a quoted text from being taken as a keyword: "page" in quotes fails where the word
    // page is expected, and the other way round.
    bool IsString = false;
};

// One line cut into words and strings; false and Fault for a broken string.
bool Tokenise(const QString& Line, std::vector<TToken>& Tokens, QString& Fault) {
    Tokens.clear();
    qsizetype at = 0;
    while (at < Line.size()) {
        const QChar c = Line[at];
        if (c == u' ' || c == u'\t') {
            ++at;
            continue;
        }
        TToken token;
        if (c == u'"') {
            token.IsString = true;
            ++at;
            bool closed = false;
            while (at < Line.size()) {
                const QChar d = Line[at++];
                if (d == u'"') {
                    closed = true;
                    break;
                }
                // A backslash before n, r or t gives the control character; before anything else
                // it gives that character itself, which is how a quote or a backslash gets into a
                // string. C:\\new gives C:\new, while C:\new would hold a line feed. A backslash
                // that ends the line has nothing to escape and is kept, and the string then fails
                // as unclosed.
                if (d == u'\\' && at < Line.size()) {
                    const QChar e = Line[at++];
                    token.Text += e == u'n'   ? QChar(u'\n')
                                  : e == u'r' ? QChar(u'\r')
                                  : e == u't' ? QChar(u'\t')
                                              : e;
                } else {
                    token.Text += d;
                }
                // Counts characters after escapes are resolved, and stops at the first one too
                // many instead of collecting the rest of the line.
                if (token.Text.size() > TStandInLimits::MaxString) {
                    Fault =
                        QStringLiteral("a string longer than %1 characters").arg(TStandInLimits::MaxString);
                    return false;
                }
            }
            if (!closed) {
                Fault = QStringLiteral("a string without its closing quote");
                return false;
            }
        } else {
            // A word runs to the next blank or quote, so exit"a" is a word and then a string, with
            // no blank needed between them. The character at the start is neither of these, so at
            // least one is taken and the outer loop moves on.
            const qsizetype start = at;
            while (at < Line.size() && Line[at] != u' ' && Line[at] != u'\t' && Line[at] != u'"') ++at;
            token.Text = Line.mid(start, at - start);
        }
        Tokens.push_back(token);
    }
    return true;
}

// A cursor over one line's tokens. Word, String and Number each take one token and step past it;
// at the end of the line or on a token of the wrong sort they set Fault, return false and stay
// where they are.
class TReader {
public:
    TReader(const std::vector<TToken>& Tokens, size_t At) : FTokens(Tokens), FAt(At) {}

    bool AtEnd() const { return FAt >= FTokens.size(); }
    size_t At() const { return FAt; }
    // Needs a token to be there: callers test AtEnd first.
    const QString& Peek() const { return FTokens[FAt].Text; }
    bool PeekWord(const char* Word) const {
        return !AtEnd() && !FTokens[FAt].IsString && FTokens[FAt].Text == QLatin1String(Word);
    }

    bool Word(QString& Out, const char* What, QString& Fault) {
        if (AtEnd() || FTokens[FAt].IsString) {
            Fault = QStringLiteral("%1 expected").arg(QLatin1String(What));
            return false;
        }
        Out = FTokens[FAt++].Text;
        return true;
    }
    bool String(QString& Out, const char* What, QString& Fault) {
        if (AtEnd() || !FTokens[FAt].IsString) {
            Fault = QStringLiteral("%1 expected, in double quotes").arg(QLatin1String(What));
            return false;
        }
        Out = FTokens[FAt++].Text;
        return true;
    }
    // Takes a decimal or 0x number and accepts it from Low to High, both included. A token that is
    // a word but no fitting number has already been stepped past when this fails, so a caller
    // cannot try it again as something else.
    bool Number(qint64& Out, const char* What, qint64 Low, qint64 High, QString& Fault) {
        QString text;
        if (AtEnd() || FTokens[FAt].IsString) {
            Fault = QStringLiteral("%1 expected, a number").arg(QLatin1String(What));
            return false;
        }
        text = FTokens[FAt++].Text;
        bool ok = false;
        const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        // Hex digits are read as unsigned and may fill the high bit of a 32-bit value: 0xC0000005
        // gives 3221225477, not a negative number. A minus sign works with decimal numbers.
        const qint64 value = hex ? qint64(text.mid(2).toULongLong(&ok, 16)) : text.toLongLong(&ok, 10);
        if (!ok || value < Low || value > High) {
            Fault = QStringLiteral("%1: \"%2\" is no number from %3 to %4")
                        .arg(QLatin1String(What), text)
                        .arg(Low)
                        .arg(High);
            return false;
        }
        Out = value;
        return true;
    }

private:
    // A reference, so the token vector must outlive the reader and stay unchanged meanwhile. The
    // parser keeps one vector for the whole text and makes a new reader after each Tokenise.
    const std::vector<TToken>& FTokens;
    size_t FAt;
};

// One action's word and the arguments ParseAction reads after it. The name and the first string
// both land in TStandInAction::First, so an entry must not ask for both.
struct TActionWord {
    const char* Word;
    TStandInActionKind Kind;
    int Strings;     // string arguments
    bool Name;       // one word argument
    bool HasNumber;  // one number argument
};

// Words are compared exactly, case included, so the order of the rows does not matter. An action
// with a new mix of arguments needs only a row here, as long as ParseAction's fields can hold
// them.
constexpr TActionWord kActions[] = {
    {"page", TStandInActionKind::Page, 0, true, false},
    {"close", TStandInActionKind::Close, 0, true, false},
    {"exit", TStandInActionKind::Exit, 0, false, true},
    {"nothing", TStandInActionKind::Nothing, 0, false, false},
    {"delete-file", TStandInActionKind::DeleteFile, 1, false, false},
    {"delete-folder", TStandInActionKind::DeleteFolder, 1, false, false},
    {"delete-key", TStandInActionKind::DeleteKey, 1, false, false},
    {"delete-value", TStandInActionKind::DeleteValue, 2, false, false},
    {"write-file", TStandInActionKind::WriteFile, 2, false, false},
    {"start", TStandInActionKind::Start, 1, false, false},
    {"start-copy", TStandInActionKind::StartCopy, 2, false, false},
    {"restart", TStandInActionKind::Restart, 0, false, false},
    {"hang", TStandInActionKind::Hang, 0, false, false},
    {"if-checked", TStandInActionKind::IfChecked, 0, false, true},
    {"await-started", TStandInActionKind::AwaitStarted, 0, false, false},
};

bool ParseAction(TReader& Reader, int Line, TStandInAction& Action, QString& Fault) {
    QString word;
    if (!Reader.Word(word, "an action", Fault)) return false;
    for (const TActionWord& entry : kActions) {
        if (word != QLatin1String(entry.Word)) continue;
        Action.Kind = entry.Kind;
        Action.Line = Line;
        if (entry.Name && !Reader.Word(Action.First, "a name", Fault)) return false;
        // The range covers a 32-bit value written either signed or unsigned, so both exit -1 and
        // exit 0xFFFFFFFF are accepted; Number keeps them as the different values -1 and
        // 4294967295.
        if (entry.HasNumber && !Reader.Number(Action.Number, "a number", -0x80000000LL, 0xFFFFFFFFLL, Fault))
            return false;
        if (entry.Strings >= 1 && !Reader.String(Action.First, "a text", Fault)) return false;
        if (entry.Strings >= 2 && !Reader.String(Action.Second, "a second text", Fault)) return false;
        return true;
    }
    Fault = QStringLiteral("\"%1\" is no action").arg(word);
    return false;
}

// The actions to the end of the line; if-checked takes the one after it along.
bool ParseActions(TReader& Reader, int Line, TStandInActions& Actions, QString& Fault) {
    if (Reader.AtEnd()) {
        Fault = QStringLiteral("an action expected");
        return false;
    }
    // Actions stay a flat list with no separators, since each one knows how many arguments it
    // takes. The line if-checked 5 delete-file "a" page Done gives three entries, and the guarded
    // action is simply the entry after if-checked.
    while (!Reader.AtEnd()) {
        TStandInAction action;
        if (!ParseAction(Reader, Line, action, Fault)) return false;
        Actions.push_back(action);
        if (action.Kind == TStandInActionKind::IfChecked && Reader.AtEnd()) {
            Fault = QStringLiteral("if-checked needs the action it guards");
            return false;
        }
        // Tested after the action is added, so 200 pass and the 201st fails.
        if (Actions.size() > 200) {
            Fault = QStringLiteral("more than 200 actions on one line");
            return false;
        }
    }
    return true;
}

// Reads options in whatever order they come, to the end of the line. Some are accepted for certain
// kinds of control, so Control.Kind must be set before the call; for other kinds the word falls
// through to the fault at the end.
bool ParseOptions(TReader& Reader, int Line, TStandInControl& Control, QString& Fault) {
    while (!Reader.AtEnd()) {
        QString word;
        if (!Reader.Word(word, "an option", Fault)) return false;
        qint64 n = 0;
        if (word == QLatin1String("id")) {
            if (!Reader.Number(n, "id", 0, 0xFFFF, Fault)) return false;
            Control.Id = int(n);
        } else if (word == QLatin1String("style")) {
            if (!Reader.Number(n, "style", 0, 0xFFFFFFFFLL, Fault)) return false;
            // Adds bits to those already there, so several style options on one line combine. The
            // other options that take a value replace the earlier one.
            Control.Style |= DWORD(n);
        } else if (word == QLatin1String("hidden")) {
            Control.Hidden = true;
        } else if (word == QLatin1String("disabled")) {
            Control.Disabled = true;
        } else if (word == QLatin1String("default")) {
            Control.Default = true;
        } else if (word == QLatin1String("focus")) {
            Control.Focus = true;
        } else if (word == QLatin1String("notab")) {
            Control.TabStop = false;
        } else if (word == QLatin1String("checked")) {
            Control.Checked = true;
        } else if (word == QLatin1String("group")) {
            Control.Group = true;
        } else if (word == QLatin1String("class")) {
            if (!Reader.String(Control.ClassName, "a class name", Fault)) return false;
        } else if (word == QLatin1String("at")) {
            // Four numbers are required: left, top, width and height, in that order.
            qint64 v[4];
            for (qint64& value : v)
                if (!Reader.Number(value, "a place", -10000, 10000, Fault)) return false;
            Control.Placed = true;
            Control.X = int(v[0]), Control.Y = int(v[1]), Control.Width = int(v[2]),
            Control.Height = int(v[3]);
        } else if (word == QLatin1String("range") && Control.Kind == TStandInControlKind::Progress) {
            qint64 low = 0, high = 0;
            if (!Reader.Number(low, "range", -0x7FFFFFFF, 0x7FFFFFFF, Fault) ||
                !Reader.Number(high, "range", -0x7FFFFFFF, 0x7FFFFFFF, Fault))
                return false;
            Control.RangeLow = int(low), Control.RangeHigh = int(high);
        } else if (word == QLatin1String("fill") && Control.Kind == TStandInControlKind::Progress) {
            if (!Reader.Number(n, "fill", 1, TStandInLimits::MaxMilliseconds, Fault)) return false;
            Control.FillMs = DWORD(n);
        } else if (word == QLatin1String("click") && Control.Kind != TStandInControlKind::Dialog) {
            // The actions take the rest of the line, so click has to be the last option; a word
            // such as hidden after it would be read as an action and refused.
            return ParseActions(Reader, Line, Control.Click, Fault);
        } else {
            Fault = QStringLiteral("\"%1\" is no option here").arg(word);
            return false;
        }
    }
    return true;
}

// A message box's controls: its text and its buttons in the machine's words
// (the captions are filled in when the page shows).
bool AddMessage(TReader& Reader, std::vector<TStandInControl>& Controls, int Line, QString& Fault) {
    QString text, buttons;
    if (!Reader.String(text, "the message", Fault)) return false;
    if (!Reader.PeekWord("buttons")) {
        Fault = QStringLiteral("\"buttons\" expected");
        return false;
    }
    QString skip;
    // Cannot fail, as PeekWord has just seen this word; it only steps past it.
    Reader.Word(skip, "buttons", Fault);
    if (!Reader.Word(buttons, "the buttons", Fault)) return false;
    // The Win32 ids of the buttons: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No. Their order here is the
    // order in which the controls are added, and the first one becomes the default button with the
    // focus.
    static const QHash<QString, QList<int>> kSets = {
        {QStringLiteral("ok"), {1}},
        {QStringLiteral("okcancel"), {1, 2}},
        {QStringLiteral("yesno"), {6, 7}},
        {QStringLiteral("yesnocancel"), {6, 7, 2}},
        {QStringLiteral("retrycancel"), {4, 2}},
    };
    if (!kSets.contains(buttons)) {
        Fault = QStringLiteral("\"%1\" is no set of message-box buttons").arg(buttons);
        return false;
    }
    if (!Reader.AtEnd()) {
        Fault = QStringLiteral("\"%1\" after the buttons").arg(Reader.Peek());
        return false;
    }
    TStandInControl icon;
    icon.Kind = TStandInControlKind::Static;
    icon.Id = 20;
    icon.Style = 0x3;  // SS_ICON
    icon.TabStop = false;
    icon.Line = Line;
    Controls.push_back(icon);
    TStandInControl message;
    message.Kind = TStandInControlKind::Static;
    message.Id = 0xFFFF;
    message.Text = text;
    message.Style = 0x80;  // SS_NOPREFIX, as the system's message box has it
    message.TabStop = false;
    message.Line = Line;
    Controls.push_back(message);
    bool first = true;
    for (int id : kSets.value(buttons)) {
        TStandInControl button;
        button.Kind = TStandInControlKind::Button;
        button.Id = id;
        button.Default = first;
        button.Focus = first;
        button.Line = Line;
        // Marks the caption to be read from user32's strings.
        button.Text = QStringLiteral("\x01user32:%1").arg(id);
        first = false;
        Controls.push_back(button);
    }
    return true;
}

// Counts a dialog as one control plus all that it holds, at every depth: a page with a button and
// a dialog of two buttons has 4.
int CountControls(const std::vector<TStandInControl>& Controls) {
    int count = 0;
    for (const TStandInControl& control : Controls) count += 1 + CountControls(control.Children);
    return count;
}

}  // namespace

// Returns the first entry of that name, or null if the page has none. The pointer leads into
// Events and is good only while that vector stays unchanged.
const TStandInActions* TStandInPage::Event(const QString& Name) const {
    for (const TStandInEvent& event : Events)
        if (event.Name == Name) return &event.Actions;
    return nullptr;
}

// Null if there is no such page. The parser also uses this to refuse a second page of the same
// name, so in a script that parsed a name leads to one page. Adding to Pages can invalidate the
// pointer.
const TStandInPage* TStandInScript::Page(const QString& Name) const {
    for (const TStandInPage& page : Pages)
        if (page.Name == Name) return &page;
    return nullptr;
}

// The marker must fill the whole first line, after an optional UTF-8 byte order mark: a longer
// word that merely begins with it is refused. If Head ends right after the marker it is accepted,
// so a caller passing only the start of a file should pass more than the marker's length.
bool IsStandInScript(const QByteArray& Head) {
    QByteArray text = Head.startsWith("\xEF\xBB\xBF") ? Head.mid(3) : Head;
    const QByteArray marker(kStandInMarker);
    if (!text.startsWith(marker)) return false;
    return text.size() == marker.size() || text[marker.size()] == '\n' || text[marker.size()] == '\r';
}

// Script is cleared first and filled as lines are read, so after a false return it may hold part
// of the program and must not be used.
bool ParseStandInScript(const QByteArray& Text, const QString& FileName, TStandInScript& Script,
                        QString& Fault) {
    Script = TStandInScript();
    Script.FileName = FileName;
    int lineNumber = 1;
    // Captures lineNumber by reference: the fault names the line it holds at the moment of the
    // call. Code that finds a fault elsewhere than in the current line sets it first.
    auto fail = [&](const QString& What) {
        Fault = QStringLiteral("%1:%2: %3").arg(FileName).arg(lineNumber).arg(What);
        return false;
    };
    if (Text.size() > TStandInLimits::MaxBytes)
        return fail(QStringLiteral("the program is larger than %1 bytes").arg(TStandInLimits::MaxBytes));
    if (!IsStandInScript(Text))
        return fail(QStringLiteral("the first line is not \"%1\"").arg(kStandInMarker));
    if (Text.contains('\0')) {
        lineNumber = int(Text.left(Text.indexOf('\0')).count('\n')) + 1;
        return fail(QStringLiteral("a NUL character: not a text"));
    }
    const QStringList lines = QString::fromUtf8(Text).split(u'\n');
    // Splitting leaves an empty last piece when the text ends in a line feed, and that piece
    // counts as a line too.
    if (lines.size() > TStandInLimits::MaxLines) {
        lineNumber = TStandInLimits::MaxLines + 1;
        return fail(QStringLiteral("more than %1 lines").arg(TStandInLimits::MaxLines));
    }

    // The page being filled, pointing into Script.Pages; null until the first page statement.
    TStandInPage* page = nullptr;
    // The last entry receives the next control. These pointers stay good because only the
    // innermost list grows: while a dialog is open, nothing is added to the list that holds it, so
    // its Children do not move. More than one entry means that a dialog is open, and openedAt has
    // one entry fewer.
    std::vector<std::vector<TStandInControl>*> open;  // the page's controls, then each open dialog's
    std::vector<int> openedAt;                        // the line of each open dialog
    std::vector<TToken> tokens;
    QString what;
    for (lineNumber = 2; lineNumber <= lines.size(); ++lineNumber) {
        QString line = lines[lineNumber - 1];
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        // A # starts a comment only as the first character of a line; further on it is part of a
        // word or string.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) continue;
        if (!Tokenise(trimmed, tokens, what)) return fail(what);
        TReader reader(tokens, 0);
        QString word;
        if (!reader.Word(word, "a statement", what)) return fail(what);
        qint64 n = 0;
        if (word == QLatin1String("bits")) {
            // A value such as 48 passes the range and fails the second test, which leaves the
            // fault text empty; then the message of its own is used.
            if (!reader.Number(n, "bits", 32, 64, what) || (n != 32 && n != 64))
                return fail(what.isEmpty() ? QStringLiteral("bits is 32 or 64") : what);
            Script.Is64Bit = n == 64;
        } else if (word == QLatin1String("delay")) {
            if (!reader.Number(n, "delay", 0, TStandInLimits::MaxMilliseconds, what)) return fail(what);
            Script.Delay = DWORD(n);
        } else if (word == QLatin1String("start")) {
            TStandInStart start;
            start.Line = lineNumber;
            // Conditions come before the actions, and several of either sort may be mixed. No
            // action is called when or unless, so the first other word begins the actions.
            while (reader.PeekWord("when") || reader.PeekWord("unless")) {
                QString test, text;
                reader.Word(test, "when", what);
                if (!reader.String(text, "a text of the command line", what)) return fail(what);
                (test == QLatin1String("when") ? start.When : start.Unless) << text;
            }
            if (!ParseActions(reader, lineNumber, start.Actions, what)) return fail(what);
            Script.Starts.push_back(start);
        } else if (word == QLatin1String("page")) {
            if (open.size() > 1)
                return fail(QStringLiteral("a page begins inside a dialog that has no \"end\""));
            if (int(Script.Pages.size()) >= TStandInLimits::MaxPages)
                return fail(QStringLiteral("more than %1 pages").arg(TStandInLimits::MaxPages));
            TStandInPage next;
            next.Line = lineNumber;
            if (!reader.Word(next.Name, "the page's name", what)) return fail(what);
            if (Script.Page(next.Name)) return fail(QStringLiteral("a second page \"%1\"").arg(next.Name));
            bool captioned = false;
            while (!reader.AtEnd()) {
                QString option;
                if (!reader.Word(option, "a page option", what)) return fail(what);
                if (option == QLatin1String("window")) {
                    if (!reader.Word(next.Window, "the window's name", what)) return fail(what);
                } else if (option == QLatin1String("class")) {
                    if (!reader.String(next.ClassName, "a class name", what)) return fail(what);
                } else if (option == QLatin1String("caption")) {
                    // Noted in a flag and not judged by the text, so a page may have an empty
                    // caption but must state it.
                    if (!reader.String(next.Caption, "the caption", what)) return fail(what);
                    captioned = true;
                } else if (option == QLatin1String("style")) {
                    if (!reader.Number(n, "style", 0, 0xFFFFFFFFLL, what)) return fail(what);
                    next.Style = DWORD(n);
                    // Tells a stated style of 0 from no style at all.
                    next.HasStyle = true;
                } else {
                    return fail(QStringLiteral("\"%1\" is no page option").arg(option));
                }
            }
            if (!captioned) return fail(QStringLiteral("the page has no caption"));
            Script.Pages.push_back(next);
            // Adding a page may move the earlier ones in memory, so the page pointer and the stack
            // must be set anew right here, before another statement uses them.
            page = &Script.Pages.back();
            open.assign(1, &page->Controls);
            openedAt.clear();
        } else if (!page) {
            return fail(QStringLiteral("\"%1\" outside a page").arg(word));
        } else if (word == QLatin1String("on")) {
            TStandInEvent event;
            if (!reader.Word(event.Name, "an event", what)) return fail(what);
            static const QStringList kEvents = {"close", "return", "ok", "cancel", "yes", "no", "retry"};
            if (!kEvents.contains(event.Name))
                return fail(QStringLiteral("\"%1\" is no event").arg(event.Name));
            if (!ParseActions(reader, lineNumber, event.Actions, what)) return fail(what);
            // Events and timed steps belong to the page even when their line stands inside a
            // dialog.
            page->Events.push_back(event);
        } else if (word == QLatin1String("after")) {
            TStandInTimed timed;
            if (!reader.Number(n, "after", 1, TStandInLimits::MaxMilliseconds, what)) return fail(what);
            timed.Milliseconds = DWORD(n);
            if (!ParseActions(reader, lineNumber, timed.Actions, what)) return fail(what);
            page->Timed.push_back(timed);
        } else if (word == QLatin1String("end")) {
            // The first entry is the page's own list, which has no end statement and must stay on
            // the stack.
            if (open.size() < 2) return fail(QStringLiteral("\"end\" without a dialog"));
            open.pop_back();
            openedAt.pop_back();
        } else if (word == QLatin1String("message")) {
            if (!AddMessage(reader, *open.back(), lineNumber, what)) return fail(what);
        } else {
            static const QHash<QString, TStandInControlKind> kKinds = {
                {QStringLiteral("button"), TStandInControlKind::Button},
                {QStringLiteral("radio"), TStandInControlKind::Radio},
                {QStringLiteral("check"), TStandInControlKind::Check},
                {QStringLiteral("static"), TStandInControlKind::Static},
                {QStringLiteral("edit"), TStandInControlKind::Edit},
                {QStringLiteral("progress"), TStandInControlKind::Progress},
                {QStringLiteral("dialog"), TStandInControlKind::Dialog},
            };
            if (!kKinds.contains(word)) return fail(QStringLiteral("\"%1\" is no statement").arg(word));
            TStandInControl control;
            control.Kind = kKinds.value(word);
            control.Line = lineNumber;
            // Controls that take no input start without a tab stop. The options can only take one
            // away, with notab.
            control.TabStop = control.Kind != TStandInControlKind::Static &&
                              control.Kind != TStandInControlKind::Progress &&
                              control.Kind != TStandInControlKind::Dialog;
            // The text is read only for kinds that have one; a progress bar and a dialog go
            // straight to their options.
            if (control.Kind != TStandInControlKind::Progress &&
                control.Kind != TStandInControlKind::Dialog &&
                !reader.String(control.Text, "the control's text", what))
                return fail(what);
            if (!ParseOptions(reader, lineNumber, control, what)) return fail(what);
            open.back()->push_back(control);
            if (control.Kind == TStandInControlKind::Dialog) {
                // The stack has one entry at page level, so its size is the depth the new dialog
                // would have: exactly MaxDepth levels are allowed.
                if (int(open.size()) > TStandInLimits::MaxDepth)
                    return fail(
                        QStringLiteral("dialogs nested deeper than %1").arg(TStandInLimits::MaxDepth));
                // Must point at the copy stored in the list, not at the local control, which is
                // gone after this line is handled.
                open.push_back(&open.back()->back().Children);
                openedAt.push_back(lineNumber);
            }
        }
        // Counted after each line, so that the fault names the line that went over the limit. One
        // message line can add up to five controls.
        if (page && CountControls(page->Controls) > TStandInLimits::MaxControls)
            return fail(QStringLiteral("more than %1 controls in one page").arg(TStandInLimits::MaxControls));
    }
    if (open.size() > 1) {
        // With several dialogs open, the innermost one is named, at the line where it began.
        lineNumber = openedAt.back();
        return fail(QStringLiteral("a dialog has no \"end\""));
    }

    // Every page an action names must be there.
    std::function<bool(const TStandInActions&)> check = [&](const TStandInActions& Actions) {
        for (const TStandInAction& action : Actions)
            if (action.Kind == TStandInActionKind::Page && !Script.Page(action.First)) {
                // The loop is over by now, so the line comes from the action itself.
                lineNumber = action.Line;
                return fail(QStringLiteral("there is no page \"%1\"").arg(action.First));
            }
        return true;
    };
    // A std::function because it calls itself for the controls inside dialogs, which a plain
    // lambda held in auto could not do by its own name.
    std::function<bool(const std::vector<TStandInControl>&)> checkControls =
        [&](const std::vector<TStandInControl>& Controls) {
            for (const TStandInControl& control : Controls)
                if (!check(control.Click) || !checkControls(control.Children)) return false;
            return true;
        };
    // Starts are checked first, then each page's clicks, events and timed steps, so with several
    // missing pages the one reported need not be on the lowest line.
    for (const TStandInStart& start : Script.Starts)
        if (!check(start.Actions)) return false;
    for (const TStandInPage& page : Script.Pages) {
        if (!checkControls(page.Controls)) return false;
        for (const TStandInEvent& event : page.Events)
            if (!check(event.Actions)) return false;
        for (const TStandInTimed& timed : page.Timed)
            if (!check(timed.Actions)) return false;
    }
    return true;
}
