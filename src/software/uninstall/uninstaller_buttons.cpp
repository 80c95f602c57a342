// Pressing the uninstaller's buttons: every caption gets a score from the
// word lists, the best button is pressed and the press counts when the
// window's texts changed. Restart questions are answered with a postponing
// choice only: pressing "Restart now" mid-run would lose the rest of the
// removal, so no answer that restarts the machine is ever pressed.
#include "software/uninstaller_buttons.h"

#include <QStringList>

#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/string_list.h"
#include "platform/threads.h"
#include "platform/window_api.h"
#include "software/app_uninstaller.h"

namespace {

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

QString BoolText(bool Value) {
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

// Control characters count as blanks here, and slashes at either end go with them; those inside a
// text stay.
bool IsTrimmedChar(QChar C) {
    return C.unicode() <= u' ' || C == u'/' || C == u'\\';
}

QString TrimEnds(const QString& Text) {
    qsizetype from = 0, to = Text.size();
    while (from < to && IsTrimmedChar(Text[from])) ++from;
    while (to > from && IsTrimmedChar(Text[to - 1])) --to;
    return Text.mid(from, to - from);
}

// An empty A matches nothing, not even an empty B. GetButtonType leans on this when it empties its
// filtered form.
bool SameText(const QString& A, const QString& B) {
    return !A.isEmpty() && A.compare(B, Qt::CaseInsensitive) == 0;
}

// The words that name a restart: the reboot list and the two English ones.
QStringList RebootWordsOf(const TStringList& RebootWords) {
    QStringList words = {QStringLiteral("reboot"), QStringLiteral("restart")};
    // List entries are trimmed and blank ones dropped, so the two built-in words work even with an
    // empty list.
    for (int i = 0; i < RebootWords.Count(); ++i)
        if (!RebootWords[i].trimmed().isEmpty()) words << RebootWords[i].trimmed();
    return words;
}

bool NamesRestart(const QString& Text, const TStringList& RebootWords) {
    for (const QString& word : RebootWordsOf(RebootWords))
        if (ContainsText(Text, word)) return true;
    return false;
}

// These words split the restart captions in two: "Restart later" and "Do not restart" put it off,
// a plain "Restart" does not. A restart caption with none of the three counts as one that
// restarts, which keeps it from being pressed.
bool Postpones(const QString& Text) {
    for (const char* word : {"later", "manually", "not"})
        if (ContainsText(Text, QLatin1String(word))) return true;
    return false;
}

QString Cut(const QString& Text, int Max) {
    return Text.size() <= Max ? Text : Text.left(Max) + QStringLiteral("...");
}

// Posting returns at once, so True says that both messages were queued, not that the button has
// acted on them. The release is posted even when the press could not be.
bool PostClick(HWND Button) {
    const bool down = PostMessageW(Button, WM_LBUTTONDOWN, 5, 5) != 0;
    const bool up = PostMessageW(Button, WM_LBUTTONUP, 5, 5) != 0;
    return down && up;
}

bool PostReturn(HWND Window) {
    return PostMessageW(Window, WM_KEYDOWN, VK_RETURN, 0) != 0;
}

// The control that has the focus in the window's thread; 0 when none or
// the input cannot be attached.
HWND FocusedControl(HWND Window) {
    const DWORD self = GetCurrentThreadId();
    const DWORD other = GetWindowThreadProcessId(Window, nullptr);
    // GetFocus answers for the calling thread's input queue, so the two threads are joined for
    // this one question. They must be parted again straight after, or they would go on sharing
    // their input state.
    if (Window == 0 || other == 0 || !AttachThreadInput(self, other, 1)) return 0;
    const HWND focus = GetFocus();
    AttachThreadInput(self, other, 0);
    return focus;
}

// A window that hangs or answers too late gives 0. That holds no push button bit, so
// ClickInterestingButton_Method2 then sends no Return where a restart is possible.
LRESULT DialogCodeOf(HWND Control) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(Control, WM_GETDLGCODE, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             TWindowReadLimits::SendTimeoutMs, &answer))
        return 0;
    return LRESULT(answer);
}

// No answer in time counts as not checked, so a hanging window is never taken for one whose
// restart is put off.
bool IsChecked(HWND Control) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(Control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             TWindowReadLimits::SendTimeoutMs, &answer))
        return false;
    return LRESULT(answer) == BST_CHECKED;
}

// Lets the uninstaller act on what was posted to it.
void GiveTurn() {
    ProcessMessages();
    // The pause gives the other process time to act; pumping on both sides of it keeps this
    // thread's own messages moving.
    Sleep(100);
    ProcessMessages();
}

}  // namespace

// --- Words ----------------------------------------------------------------------

bool WordMatch(const QString& Text, const QString& Word) {
    if (Text.isEmpty() || Word.isEmpty()) return false;
    const QStringList words = Text.split(u' ', Qt::SkipEmptyParts);
    int count = 0;
    bool found = false;
    for (const QString& part : words) {
        const QString word = part.trimmed();
        if (word.isEmpty()) continue;
        // From the sixth word on the text is taken for a sentence, not a caption, and the answer
        // is False even when an earlier word matched. "Next >" has two words and matches "next".
        if (++count > 5) return false;
        if (SameText(word, Word)) found = true;
    }
    return found;
}

int GetMatchTypeValue(TMatchType MatchType) {
    switch (MatchType) {
        case mtExact:
            return 5;
        case mtLoose:
            return 3;
        case mtVeryLoose:
            return 1;
        default:
            return 0;
    }
}

// The weights are spaced so that the type outranks the match quality. The weakest Next gives 260 *
// 1 = 260, above an exact Finish with 51 * 5 = 255; the weakest Finish gives 51, above an exact
// Close with 50; the weakest Close gives 10, above an exact Cancel with 5. Changing one number can
// break this order.
int ButtonTypeWeight(TButtonType Type) {
    switch (Type) {
        case btNext:
            return 260;
        case btFinish:
            return 51;
        case btClose:
            return 10;
        case btCancel:
            return 1;
        default:
            return 0;
    }
}

QString TrimmedCaption(const QString& Caption) {
    QString text = Caption;
    // The marks go before the ends are trimmed, so that blanks behind a leading mark are cut as
    // well: "& Cancel" becomes "Cancel".
    text.remove(u'&');
    return TrimEnds(text);
}

// With IsPostponingCaption this divides the captions that name a restart: each such caption is
// exactly one of the two, and a caption without a restart word is neither.
bool IsRestartNowCaption(const QString& Caption, const TStringList& RebootWords) {
    return NamesRestart(Caption, RebootWords) && !Postpones(Caption);
}

bool IsPostponingCaption(const QString& Caption, const TStringList& RebootWords) {
    return NamesRestart(Caption, RebootWords) && Postpones(Caption);
}

bool TextsAskToRestartNow(const QString& Texts, const TStringList& RebootWords) {
    const QStringList rebootWords = RebootWordsOf(RebootWords);
    QString sentence;
    // Judges the sentence gathered so far. A question that names a restart is enough; a statement
    // must also hold the word "now". So "Restart Windows?" asks, "A restart is needed." does not,
    // and "Windows must restart now." does.
    auto asks = [&](bool Question) {
        bool restart = false;
        for (const QString& word : rebootWords)
            if (ContainsText(sentence, word)) restart = true;
        if (!restart) return false;
        if (Question) return true;
        QString words = sentence.toLower();
        // Everything but letters becomes a blank, so "now," or "(now)" still counts, while "know"
        // stays a different word.
        for (QChar& c : words)
            if (!c.isLetter()) c = u' ';
        return words.split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("now"));
    };
    // Each sentence is judged alone, so a restart word in one and a question mark in the next do
    // not add up: "A restart is needed. Continue?" gives False. Line breaks end no sentence.
    for (const QChar c : Texts) {
        if (c == u'?' || c == u'.' || c == u'!' || c == u';') {
            if (asks(c == u'?')) return true;
            sentence.clear();
        } else {
            sentence += c;
        }
    }
    // Text after the last end mark, or a text without one, is judged as a statement.
    return asks(false);
}

// --- Scores ---------------------------------------------------------------------

TButtonType TAppUninstaller::GetButtonType(const QString& Caption, TMatchType& MatchType) const {
    // Set before the early return, so the caller gets mtNone for an empty caption instead of an
    // old value.
    MatchType = mtNone;
    TButtonType result = btNotInteresting;
    if (Caption.isEmpty()) return result;
    QString working = TrimEnds(Caption.toLower());
    working.remove(u'&');
    static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzåäö");
    // The letters alone, without blanks and signs: "&Next >" gives working "next >" and filtered
    // "next", which matches the word "next" exactly. Where filtering changes nothing it is
    // emptied, as it would repeat the same comparisons.
    QString filtered;
    for (const QChar c : working)
        if (kLetters.contains(c)) filtered += c;
    if (filtered == working) filtered.clear();

    const struct {
        const TStringList& Words;
        TButtonType Type;
    } lists[] = {{FNextButtonStrings, btNext},
                 {FFinishButtonStrings, btFinish},
                 {FCloseButtonStrings, btClose},
                 {FNoButtonStrings, btCancel}};
    for (const auto& list : lists) {
        for (int i = 0; i < list.Words.Count(); ++i) {
            const QString& word = list.Words[i];
            TMatchType match = mtNone;
            // Tried from strong to weak, so a word gets its best match: the whole caption, then
            // one of its few words, then a mere part of the text.
            if (SameText(working, word) || SameText(filtered, word))
                match = mtExact;
            else if (WordMatch(working, word) || WordMatch(filtered, word))
                match = mtLoose;
            else if (ContainsText(working, word) || ContainsText(filtered, word))
                match = mtVeryLoose;
            if (match == mtNone) continue;
            result = list.Type;
            MatchType = match;
        }
        // An exact match ends the search after its list. A weaker one lets the later lists go on,
        // and a match there takes its place.
        if (result != btNotInteresting && MatchType == mtExact) break;
    }
    return result;
}

int TAppUninstaller::GetButtonValue(const QString& Caption, bool FindCancel) const {
    TMatchType match = mtNone;
    const TButtonType type = GetButtonType(Caption, match);
    int score = 0;
    if (type != btNotInteresting) {
        // An exact Next scores 260 * 5 = 1300, a loose Finish 51 * 3 = 153.
        score = ButtonTypeWeight(type) * GetMatchTypeValue(match);
    } else {
        // Captions the lists do not know are scored by their signs. "Uninstall" holds "instal" and
        // gets 1 + 5 = 6; "< Back" gets 1 - 5 = -4, and so does "Browse...". Callers press from 1
        // up, so a plain unknown caption still passes and the last two do not.
        score = 1;
        if (Caption.contains(u'>')) score += 5;
        if (Caption.contains(u'<')) score -= 5;
        if (Caption.contains(QLatin1String(".."))) score -= 5;
        if (ContainsText(Caption, QStringLiteral("instal"))) score += 5;
        const QString trimmed = TrimmedCaption(Caption);
        for (const char* word : {"Abort", "Cancel", "No", "Show details", "More info"})
            if (SameText(trimmed, QLatin1String(word))) {
                score -= 5;
                break;
            }
    }
    // With FindCancel the sign is turned, so callers must know which way round the scores they
    // hold are.
    return FindCancel ? -score : score;
}

// --- Restart questions ----------------------------------------------------------

// A message box's question is a static with the 0x80 bit, which the
// window's texts otherwise leave out: the restart checks read it too, or
// "Restart now?" would be answered Yes.
bool TAppUninstaller::IsWindowRebootRelated(HWND WindowHandle) {
    const QString texts = ReadWindowTexts(WindowHandle, true);
    const bool related = NamesRestart(texts, FRebootStrings);
    Log(QStringLiteral("IWRR ") + QString::number(WindowHandle) + u' ' +
        Quoted(Cut(texts, TWindowReadLimits::MaxLoggedTexts)));
    return related;
}

// Works on IAU_Global_ButtonList, so ReadWindowButtons must have filled it for this window first.
// It only posts the clicks: whether a choice was taken is seen later, through
// WaitForRestartPutOff.
void TAppUninstaller::HandleRebootQueryDialog(HWND WindowHandle) {
    Q_UNUSED(WindowHandle);
    Log(QStringLiteral("HandleRebootQueryDialog..."));
    // The list may be refilled by the logging's own pumping: work on a copy.
    std::vector<std::pair<QString, HWND>> buttons;
    for (int i = 0; i < IAU_Global_ButtonList.Count(); ++i)
        buttons.emplace_back(IAU_Global_ButtonList.get(i), HWND(IAU_Global_ButtonList.GetValue(i)));
    for (const auto& [caption, button] : buttons) {
        bool match = NamesRestart(caption, FRebootStrings);
        for (const char* part : {"manually reboot", "reboot later", "manually restart", "reboot restart"})
            if (ContainsText(caption, QLatin1String(part))) match = true;
        if (!match) continue;
        // The restart words match both kinds of answer, so the check for a postponing one has to
        // stand between the match and the click.
        if (!IsPostponingCaption(caption, FRebootStrings)) {
            Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(caption));
            continue;
        }
        Log(QStringLiteral("Reboot match! Clicking ") + Quoted(caption));
        Log(QStringLiteral("Click: ") + BoolText(PostClick(button)));
    }
    Log(QStringLiteral("HandleRebootQueryDialog done"));
}

// The texts alone are not enough: the question stays on the page after its "later" choice is
// checked, so a checked postponing choice overrules it.
bool TAppUninstaller::AsksToRestartNow(HWND WindowHandle) {
    if (!TextsAskToRestartNow(ReadWindowTexts(WindowHandle, true), FRebootStrings)) return false;
    return !IsRestartPutOff(WindowHandle);
}

// Looks for a child whose caption postpones a restart and which reports itself checked. The walk
// ends at the first one, or after MaxChildren children; without a find the restart counts as not
// put off.
bool TAppUninstaller::IsRestartPutOff(HWND WindowHandle) {
    int walked = 0;
    bool postponed = false;
    EnumChildWindows(
        WindowHandle,
        [&](HWND Child, LPARAM) {
            if (++walked > TWindowReadLimits::MaxChildren) return BOOL(0);
            QString caption;
            GetWindowTextW(Child, &caption, TWindowReadLimits::MaxButtonCaption + 1);
            if (IsPostponingCaption(caption, FRebootStrings) && IsChecked(Child)) {
                postponed = true;
                return BOOL(0);
            }
            return BOOL(1);
        },
        0);
    return postponed;
}

bool TAppUninstaller::WaitForRestartPutOff(HWND WindowHandle) {
    // The uninstaller checks the choice when it has taken the posted click:
    // a few turns, never longer than a second.
    const DWORD start = GetTickCount();
    while (true) {
        // A turn is given before the first look, as the click has only been posted and the other
        // process needs time to take it.
        GiveTurn();
        if (IsRestartPutOff(WindowHandle)) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // it gives 512 ms. A window that has closed ends the wait at once.
        if (!IsWindow(WindowHandle) || DWORD(GetTickCount() - start) >= 1000) return false;
    }
}

// A caption that itself restarts is refused whatever the window says. Where the window asks, an
// "OK" or "Next" that names no restart would be a yes, so the next, finish and close types are
// refused too. Cancel types, unknown captions and postponing ones stay open.
bool TAppUninstaller::IsRestartNowAnswer(const QString& Caption, bool WindowAsks) const {
    if (IsRestartNowCaption(Caption, FRebootStrings)) return true;
    if (!WindowAsks || IsPostponingCaption(Caption, FRebootStrings)) return false;
    TMatchType match = mtNone;
    const TButtonType type = GetButtonType(Caption, match);
    return type == btNext || type == btFinish || type == btClose;
}

// Gives the index of the finish or close caption with the highest plain score, the first one on a
// tie, or -1 with Score 0. A found button scores at least 10, so callers can read a Score above 0
// as found.
int TAppUninstaller::FinishingButton(const QStringList& Captions, int& Score) const {
    int finisher = -1;
    Score = 0;
    for (int i = 0; i < Captions.size(); ++i) {
        TMatchType match = mtNone;
        const TButtonType type = GetButtonType(Captions[i], match);
        if ((type != btFinish && type != btClose) || IsRestartNowCaption(Captions[i], FRebootStrings))
            continue;
        const int score = GetButtonValue(Captions[i], false);
        if (finisher < 0 || score > Score) {
            finisher = i;
            Score = score;
        }
    }
    return finisher;
}

// --- Pressing -------------------------------------------------------------------

bool TAppUninstaller::SendMouseClick(HWND WindowHandle, HWND ButtonHandle, bool UseOnlyBestMethod) {
    // The length of the window's texts before any press is the yardstick; each attempt is judged
    // by whether the length differs from it afterwards.
    const int otl = int(ReadWindowTexts(WindowHandle).size());
    // The focus of the button's thread; without a button, of the window's.
    Log(QStringLiteral("Clicking ") +
        Quoted(ReadButtonText(ButtonHandle != 0 ? ButtonHandle : WindowHandle)) +
        QStringLiteral(", wh=%1, bh=%2, L(OT)=%3").arg(WindowHandle).arg(ButtonHandle).arg(otl));
    for (int method = 1; method <= 4; ++method) {
        if (UseOnlyBestMethod && method > 1) break;
        // With a button the methods 1 to 3 are tried in turn, without one only method 4.
        // UseOnlyBestMethod therefore needs a button: with ButtonHandle 0 the loop ends before
        // method 4 and nothing is sent.
        const bool applies = ButtonHandle != 0 ? method <= 3 : method == 4;
        if (!applies) continue;
        FocusWindow(ButtonHandle);
        FocusWindow(WindowHandle);
        switch (method) {
            case 1:
                FocusWindow(ButtonHandle);
                FocusWindow(WindowHandle);
                PostClick(ButtonHandle);
                break;
            case 2:
                PostReturn(ButtonHandle);
                break;
            case 3:
                PostReturn(ButtonHandle);
                // Return to the window itself can reach its default button instead of the one
                // meant. Callers that must rule this out pass UseOnlyBestMethod, which stops after
                // the click.
                PostReturn(WindowHandle);
                break;
            default:
                PostReturn(WindowHandle);
                break;
        }
        // The reaction must be waited for before the texts are read again, or a press that worked
        // would look like a failure and the next method would press once more.
        WaitForUninstallerToWork();
        const int ctl = int(ReadWindowTexts(WindowHandle).size());
        if (ctl != otl) {
            Log(QStringLiteral("Click sent! m=%1, CTL=%2").arg(method).arg(ctl));
            return true;
        }
    }
    return false;
}

// Works by button handles: reads the window's buttons, settles a restart question first, selects
// fitting radio buttons, then scores the captions and presses the best. With no button it sends
// Return to the window, and a single button is pressed without scoring unless it would restart.
bool TAppUninstaller::ClickInterestingButton_Method1(HWND WindowHandle) {
    Log(QStringLiteral("Clicking a button in %1 with (method 1)").arg(WindowHandle));
    FocusWindow(WindowHandle);
    ReadWindowButtons(WindowHandle);
    Log(QStringLiteral("Button count: %1").arg(IAU_Global_ButtonList.Count()));
    bool result = false;
    if (IAU_Global_ButtonList.Count() == 0) {
        result = PostReturn(WindowHandle);
    } else if (IAU_Global_ButtonList.Count() == 1) {
        const QString caption = IAU_Global_ButtonList.get(0);
        const HWND button = HWND(IAU_Global_ButtonList.GetValue(0));
        const bool asks = AsksToRestartNow(WindowHandle);
        if (IsRestartNowAnswer(caption, asks)) {
            Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(caption));
        } else {
            // Where the window asks to restart, a Return could reach another button.
            result = SendMouseClick(WindowHandle, button, asks);
        }
    } else {
        // The presses below wait for the uninstaller, and that wait reads
        // every window's buttons into the list: the scores go by this copy.
        std::vector<std::pair<QString, HWND>> buttons;
        for (int i = 0; i < IAU_Global_ButtonList.Count(); ++i)
            buttons.emplace_back(IAU_Global_ButtonList.get(i), HWND(IAU_Global_ButtonList.GetValue(i)));
        const bool findCancel = IsWindowRebootRelated(WindowHandle);
        Log(QStringLiteral("FindCancel: ") + BoolText(findCancel));
        bool putOff = false;
        if (findCancel) {
            HandleRebootQueryDialog(WindowHandle);
            // Waits for the postponing choice to show as checked; until then the page has to be
            // treated as still asking.
            putOff = WaitForRestartPutOff(WindowHandle);
        }
        // The restart is put off (its postponing choice is selected): what is
        // left of the page is its finishing button, pressed by its click alone.
        if (putOff) {
            QStringList captions;
            for (const auto& button : buttons) captions << button.first;
            int finisherScore = 0;
            const int finisher = FinishingButton(captions, finisherScore);
            // Without a finishing button the normal scoring below goes on. With one, this path
            // returns early and selects no radio button.
            if (finisher >= 0) {
                Log(QStringLiteral("Restart put off: pressing ") +
                    Quoted(buttons[std::size_t(finisher)].first));
                Log(QStringLiteral("BestScore: %1").arg(finisherScore));
                result = SendMouseClick(WindowHandle, buttons[std::size_t(finisher)].second, true);
                Log(QStringLiteral("Button click result: ") + BoolText(result));
                return result;
            }
        }
        ReadWindowRadioButtons(WindowHandle);
        Log(QStringLiteral("Radio buttons: %1").arg(IAU_Global_RadioButtonList.Count()));
        std::vector<HWND> radios;
        for (int i = 0; i < IAU_Global_RadioButtonList.Count(); ++i) {
            const QString trimmed = TrimEnds(IAU_Global_RadioButtonList.get(i));
            if (SameText(trimmed, QStringLiteral("Automatic")) ||
                SameText(trimmed, QStringLiteral("Uninstall")))
                radios.push_back(HWND(IAU_Global_RadioButtonList.GetValue(i)));
        }
        // Just the click is sent: a Return after it could set off the page's default button while
        // the choices are still being made.
        for (HWND radio : radios) SendMouseClick(WindowHandle, radio, true);
        // Asked after the postponing and radio clicks, since these can change what the window asks
        // and whether its restart is put off.
        const bool asks = findCancel && AsksToRestartNow(WindowHandle);
        // The candidates leave out every answer that restarts.
        TIntStringList scores(false);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const QString& caption = buttons[i].first;
            const int score = GetButtonValue(caption, findCancel);
            Log(QStringLiteral("Button caption: ") + Quoted(caption) +
                QStringLiteral(", Score: %1 (i=%2)").arg(score).arg(i));
            if (IsRestartNowAnswer(caption, asks)) {
                Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(caption));
                continue;
            }
            scores.Add(caption, score);
        }
        // In a restart-related window the scores were stored with turned signs, so the smallest is
        // the best: a Next kept as -1300 wins, and bestScore turns it back to 1300.
        const int picked = findCancel ? scores.GetMinValueIndex() : scores.GetMaxValueIndex();
        if (picked < 0) {
            Log(QStringLiteral("No buttons found!"));
            return false;
        }
        HWND button = 0;
        // The scores hold captions, not handles, so the button is found again by its text; of two
        // buttons with the same caption the last one is taken.
        for (const auto& [caption, handle] : buttons)
            if (caption == scores.get(picked)) button = handle;
        const int bestScore = findCancel ? -scores.GetValue(picked) : scores.GetValue(picked);
        Log(QStringLiteral("BestScore: %1").arg(bestScore));
        // Where a press could restart (the window asks, or a button restarts),
        // only the click itself is sent: a Return could reach the default button.
        bool restartButton = asks;
        for (const auto& entry : buttons)
            if (IsRestartNowCaption(entry.first, FRebootStrings)) restartButton = true;
        // Below 1 nothing is pressed, so a page whose best caption is "< Back" with -4 is left as
        // it is.
        if (bestScore >= 1) result = SendMouseClick(WindowHandle, button, restartButton);
    }
    Log(QStringLiteral("Button click result: ") + BoolText(result));
    return result;
}

// Works without button handles: it moves the focus through the window, collects the texts met on
// the way, picks one, walks to it again and sends Return. FLastWindowState carries the collected
// texts and scores over to the next call, where a difference gives ExtraTime 5 more.
bool TAppUninstaller::ClickInterestingButton_Method2(HWND WindowHandle, int& ExtraTime) {
    Log(QStringLiteral("Clicking a button in %1 (method 2)").arg(WindowHandle));
    FocusWindow(WindowHandle);
    const bool findCancel = IsWindowRebootRelated(WindowHandle);
    TIntStringList collected(false);
    bool duplicate = false;
    // The step limit ends the walk in windows where the focus never comes round or no text can be
    // read.
    for (int step = 0; step < 20; ++step) {
        FocusWindow(WindowHandle);
        const QString text = ReadButtonText(WindowHandle);
        if (!text.isEmpty() && collected.Exists(text)) {
            Log(QStringLiteral("Duplicate button ") + Quoted(text) + QStringLiteral("..."));
            // Two known texts in a row mean that the walk has come round. A single one is let
            // pass, as two controls may share a caption; a new text starts the count afresh.
            if (duplicate) break;
            duplicate = true;
        } else if (!text.isEmpty()) {
            duplicate = false;
            const int score = GetButtonValue(text, findCancel);
            Log(QStringLiteral("Button caption: ") + Quoted(text) +
                QStringLiteral(", Score: %1 (i=%2)").arg(score).arg(step));
            collected.Add(text, score);
        }
        PostMessageW(WindowHandle, WM_NEXTDLGCTL, 0, 0);
        ProcessMessages();
    }
    Log(QStringLiteral("FindCancel: ") + BoolText(findCancel));
    bool putOff = false;
    if (findCancel) {
        // The walk collects texts but no handles, while the postponing click needs handles, so the
        // global button list is filled here, before HandleRebootQueryDialog reads it.
        ReadWindowButtons(WindowHandle);
        HandleRebootQueryDialog(WindowHandle);
        putOff = WaitForRestartPutOff(WindowHandle);
    }
    const bool asks = findCancel && AsksToRestartNow(WindowHandle);
    // The pick leaves out every answer that restarts.
    int best = -1;
    bool restartButton = asks;
    if (findCancel)
        for (int i = 0; i < IAU_Global_ButtonList.Count(); ++i)
            if (IsRestartNowCaption(IAU_Global_ButtonList.get(i), FRebootStrings)) restartButton = true;
    for (int i = 0; i < collected.Count(); ++i) {
        if (IsRestartNowAnswer(collected.get(i), asks)) {
            Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(collected.get(i)));
            restartButton = true;
            continue;
        }
        // Only a higher score replaces the pick, so the button met first wins a tie.
        if (best < 0 || collected.GetValue(i) > collected.GetValue(best)) best = i;
    }
    // The restart is put off: what is left of the page is its finishing button.
    int finisherScore = 0;
    if (putOff) {
        QStringList captions;
        for (int i = 0; i < collected.Count(); ++i) captions << collected.get(i);
        const int finisher = FinishingButton(captions, finisherScore);
        if (finisher >= 0) {
            // Replaces the pick by score, since collected holds turned signs here and a Finish
            // would stand near the bottom with -255.
            best = finisher;
            Log(QStringLiteral("Restart put off: pressing ") + Quoted(collected.get(best)));
        }
    }
    if (best < 0) {
        Log(QStringLiteral("No buttons found!"));
        return false;
    }
    const QString bestText = collected.get(best);
    // FinishingButton scores without turning the sign, so an exact Finish counts as 255 here and
    // passes the test below, where its stored -255 would not.
    const int bestScore = finisherScore > 0 ? finisherScore : collected.GetValue(best);
    Log(QStringLiteral("Buttons: %1").arg(collected.Count()));
    Log(QStringLiteral("Best button: ") + Quoted(bestText) +
        QStringLiteral(" with a score of %1").arg(bestScore));
    // Taken before anything is pressed, so it describes the page as found and can be compared with
    // the next call's.
    const QString state = collected.AsString();
    // Where a press could restart (the window asks, or one of its buttons
    // restarts), Return must reach the chosen push button itself, not the
    // window's default one.
    auto returnIsSafe = [&] {
        // Asked anew right before each Return, because the walk moves the focus. With no restart
        // in sight the focus does not matter. Otherwise the focused control must report itself a
        // push button and its caption must not be a restarting answer; an unknown focus or no
        // answer counts as no.
        if (!restartButton) return true;
        const HWND focus = FocusedControl(WindowHandle);
        const LRESULT code = focus ? DialogCodeOf(focus) : 0;
        QString caption;
        if (focus) GetWindowTextW(focus, &caption, TWindowReadLimits::MaxButtonCaption + 1);
        return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0 &&
               !IsRestartNowAnswer(TrimmedCaption(caption), asks);
    };
    bool result = false;
    // With one text there is nothing to choose, so Return is sent whatever its score, provided the
    // check allows it. The returns in this branch leave FLastWindowState as it was.
    if (collected.Count() == 1) {
        if (!returnIsSafe()) {
            Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(bestText));
            Log(QStringLiteral("Button click result: False"));
            return false;
        }
        result = SendMouseClick(WindowHandle, 0, false);
        Log(QStringLiteral("Button click result: ") + BoolText(result));
        return result;
    }
    if (bestScore >= 1) {
        bool found = false;
        // A second walk, as the first one may have left the focus anywhere: it stops once the
        // chosen text comes up again, and after 20 steps nothing is pressed.
        for (int step = 0; step < 20; ++step) {
            FocusWindow(WindowHandle);
            const QString text = ReadButtonText(WindowHandle);
            if (!text.isEmpty())
                Log(QStringLiteral("Button caption: ") + Quoted(text) + QStringLiteral(" (i=%1)").arg(step));
            if (!text.isEmpty() && text.trimmed() == bestText.trimmed()) {
                found = true;
                break;
            }
            PostMessageW(WindowHandle, WM_NEXTDLGCTL, 0, 0);
            ProcessMessages();
        }
        if (found) {
            Log(QStringLiteral("Clicking button ") + Quoted(bestText) + QStringLiteral(" ..."));
            DWORD pid = 0;
            // Read before the press, because the window may be gone afterwards and could no longer
            // name its process.
            GetWindowThreadProcessId(WindowHandle, &pid);
            if (!returnIsSafe()) {
                Log(QStringLiteral("Restart-now answer left alone: ") + Quoted(bestText));
                Log(QStringLiteral("Click failed!"));
            } else if (SendMouseClick(WindowHandle, 0, false)) {
                // The process is noted only after a press that changed the window, and only once;
                // 0 means that the process could not be found out.
                if (pid != 0 && !FUninstProcessIDs.Exists(int(pid))) FUninstProcessIDs.add(int(pid));
                WaitForUninstallerToWork();
            } else {
                Log(QStringLiteral("Click failed!"));
            }
            result = true;
        }
    }
    // On the first call that gets this far there is nothing to compare with, so no extra time is
    // given. Scores are part of the state, so the same captions with other scores can count as a
    // change as well.
    if (!FLastWindowState.isEmpty()) {
        if (state != FLastWindowState) {
            Log(QStringLiteral("Window state has changed since last run."));
            ExtraTime += 5;
        } else {
            Log(QStringLiteral("Window state NOT changed since last run."));
        }
    }
    FLastWindowState = state;
    Log(QStringLiteral("Button click result: ") + BoolText(result));
    return result;
}
