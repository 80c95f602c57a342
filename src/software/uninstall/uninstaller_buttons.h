#pragma once
// The words of an uninstaller's buttons: what kind of button a caption names
// and how strongly, and the answers to a restart question. The runner's own
// routines that read and press buttons are methods of TAppUninstaller; these
// are the pieces that need no window, for its callers and tests.
#include <QString>

class TStringList;

// The kinds of button the runner looks for; the word lists next, finish,
// close and no give the kinds 1 to 4.
enum TButtonType { btNotInteresting = 0, btNext = 1, btFinish = 2, btClose = 3, btCancel = 4 };

// How a caption matched a word: the whole caption, one of its few words, or
// anywhere inside it.
enum TMatchType { mtNone = 0, mtExact = 1, mtLoose = 2, mtVeryLoose = 3 };

// False when either is empty; otherwise whether Text has at most five words
// (split at blanks) and one of them equals Word, ignoring case.
bool WordMatch(const QString& Text, const QString& Word);
// The match's weight: 0, 5, 3 and 1.
int GetMatchTypeValue(TMatchType MatchType);
// The weight of a button kind: 260, 51, 10 and 1 (0 for none).
int ButtonTypeWeight(TButtonType Type);

// The caption without "&" and without blanks, slashes and backslashes at
// both ends; two captions are "equal trimmed" when these agree ignoring case.
QString TrimmedCaption(const QString& Caption);

// The limits of one reading of a window, so that a window of many thousand
// children or of huge captions is read in bounded time and memory.
struct TWindowReadLimits {
    static constexpr int MaxChildren = 1000;         // descendants looked at in one walk
    static constexpr int MaxButtonCaption = 512;     // characters of a button's caption kept
    static constexpr int MaxControlText = 32768;     // characters read of one control's text
    static constexpr int MaxTexts = 256 * 1024;      // characters of a window's texts kept
    static constexpr int MaxLoggedTexts = 2000;      // characters of the texts written to the log
    static constexpr unsigned SendTimeoutMs = 1000;  // an answer a hung window owes
};

// Restart answers. A restart-now answer names a restart (a word of Reboot,
// "reboot" or "restart") without "later", "manually" or "not"; a postponing
// answer names one with any of them.
bool IsRestartNowCaption(const QString& Caption, const TStringList& RebootWords);
bool IsPostponingCaption(const QString& Caption, const TStringList& RebootWords);
// Whether a window's texts (as ReadWindowTexts gives them) ask to restart now:
// a sentence that names a restart and either says "now" or is a question.
bool TextsAskToRestartNow(const QString& Texts, const TStringList& RebootWords);
