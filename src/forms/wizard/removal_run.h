#pragma once
// The parts of the wizard's removal run that need no window: the time-outs
// an uninstaller gets, the button words the runner is given, and the removal
// of one start-up registration from the registry, which takes out exactly
// what was listed: one part of a shared value (written back in the value's
// own type and separators), a value, or the sub-key that lists the entry,
// never a key's default value. Main thread (the registry accessor belongs to
// the caller).
#include <QByteArray>
#include <QList>
#include <QString>

#include "software/autorun_analyzer.h"

class TFastRegistry;
struct TTranslation;

// Seconds an uninstaller may take before the runner gives up: fully
// automatic mode 60 (closing when done) or 200; otherwise 30 when the
// uninstallers are driven and no limit (the largest integer) when the person
// drives them.
qint64 RemovalBaseTimeout(bool FullyAutomatic, bool CloseWhenDone, bool Automate);
// The base time-out and 5 seconds per megabyte of the program's folder; no limit stays no limit.
qint64 RemovalTimeout(qint64 BaseTimeout, qint64 FolderBytes);
// Bytes in whole megabytes, rounded to the nearest.
qint64 RoundedMegabytes(qint64 Bytes);

enum TRemovalWordKind { rwkNext, rwkFinish, rwkClose, rwkNo, rwkReboot };
struct TRemovalWord {
    TRemovalWordKind Kind = rwkNext;
    QString Text;
    QString LogLabel;  // "Localized Next" and the like for the system's words, '' for the rest
};
// The words the wizard adds to the runner, in the order it adds them: the
// system's own button words, the language file's, then the built-in ones.
QList<TRemovalWord> RemovalButtonWords(const TTranslation& Texts);

// One part taken out of a value's raw data (REG_SZ and REG_EXPAND_SZ: a list
// separated by commas; REG_MULTI_SZ: its strings, each of which may again be
// such a list). Everything else of the data stays as it was, byte for byte.
struct TValuePartEdit {
    bool Found = false;
    bool NothingLeft = false;  // no part with text remains: the value itself goes
    QByteArray Data;
    QString Problem;  // why nothing was changed, '' when Found
};
TValuePartEdit RemoveValuePart(DWORD Type, const QByteArray& Data, const QString& Part);

struct TStartupRemovalResult {
    bool Removed = false;
    QString Reason;  // a "Not removed: " line when nothing was taken out
};
// Takes the registration of one start-up entry out of the key open in Reg.
// Name is the value or sub-key name the analyzer read it under, Part its part.
TStartupRemovalResult RemoveStartupRegistration(TFastRegistry& Reg, TAutorunItemKind Kind,
                                                const QString& Name, const QString& Part);
