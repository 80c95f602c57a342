#pragma once
// The scripted stand-in programs' file format, a text of our own, and its
// reader. The first line is the marker, exactly:
//
//   VEXLO STAND-IN 1
//
// Then one statement a line; "#" starts a comment line; strings are in
// double quotes (\" \\ \n \r \t inside); numbers are decimal or 0x hex.
//
//   bits 64                    a 64-bit program (its registry calls see the 64-bit view)
//   delay <ms>                 busy starting for this long (WaitForInputIdle waits)
//   start [when "<t>"]... [unless "<t>"]... <actions>
//                              the first start line whose command-line tests
//                              hold runs (the arguments contain, or not, the
//                              text, ignoring case); without one the program exits 0
//   page <name> [window <w>] [class "<c>"] caption "<t>" [style <n>]
//                              a page: the top-level window <w> ("main")
//                              showing it; the lines up to the next page are its
//     button|radio|check|static|edit "<t>" [options] [click <actions>]
//     progress [range <lo> <hi>] [fill <ms>] [options]
//     dialog [class "<c>"] [options]  ...  end      a nested child dialog
//     message "<t>" buttons ok|okcancel|yesno|yesnocancel|retrycancel
//                              a message box's text and buttons, in the machine's language
//     on close|return|ok|cancel|yes|no|retry <actions>
//     after <ms> <actions>     a timed step, from the moment the page shows
//   options: id <n>, style <n> (more style bits), hidden, disabled, default,
//            focus, notab, checked, group, class "<c>", at <x> <y> <w> <h>
//   actions: page <name>, close <window>, exit <code>, nothing,
//            delete-file "<p>", delete-folder "<p>" (with all it holds),
//            delete-key "<key>" (with its sub-keys), delete-value "<key>" "<name>",
//            write-file "<p>" "<text>", start "<command line>",
//            start-copy "<p>" "<arguments>" (a copy of the program file, started;
//            a folder name with an "A" before its ending, "~nsuA.tmp", takes
//            the first of A to Z that no running copy holds, and the copies
//            of ended runs in the others are removed first),
//            restart, hang, if-checked <id> <one action>,
//            await-started (the rest of the line waits until the program it
//            started last has ended)
//
// Paths and command lines expand %VARIABLES% of the machine's environment,
// and %SELF% (the program file) and %SELFDIR% (its folder). Without "on
// close" a close request presses the enabled button of id 2 (IDCANCEL) or,
// where the page has none, ends the program with 0.
//
// A fault (an unknown word, a missing string, a page that is not there, a
// file or a page beyond the limits) is told as "<file>:<line>: <what>".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/launcher.h"
#include "platform/win_types.h"

enum class TStandInActionKind {
    Page,
    Close,
    Exit,
    Nothing,
    DeleteFile,
    DeleteFolder,
    DeleteKey,
    DeleteValue,
    WriteFile,
    Start,
    StartCopy,
    Restart,
    Hang,
    IfChecked,
    AwaitStarted,
};

struct TStandInAction {
    TStandInActionKind Kind = TStandInActionKind::Nothing;
    QString First;
    QString Second;
    qint64 Number = 0;
    int Line = 0;
};
using TStandInActions = std::vector<TStandInAction>;

enum class TStandInControlKind { Button, Radio, Check, Static, Edit, Progress, Dialog };

struct TStandInControl {
    TStandInControlKind Kind = TStandInControlKind::Static;
    QString ClassName;  // empty: the kind's own
    QString Text;
    int Id = 0;
    DWORD Style = 0;  // more bits beside the kind's
    bool Hidden = false;
    bool Disabled = false;
    bool Default = false;
    bool Focus = false;
    bool TabStop = true;
    bool Checked = false;
    bool Group = false;
    bool Placed = false;
    int X = 0, Y = 0, Width = 0, Height = 0;
    int RangeLow = 0, RangeHigh = 100;
    DWORD FillMs = 0;
    TStandInActions Click;
    std::vector<TStandInControl> Children;
    int Line = 0;
};

struct TStandInEvent {
    QString Name;  // close, return, ok, cancel, yes, no, retry
    TStandInActions Actions;
};

struct TStandInTimed {
    DWORD Milliseconds = 0;
    TStandInActions Actions;
};

struct TStandInPage {
    QString Name;
    QString Window = QStringLiteral("main");
    QString ClassName = QStringLiteral("#32770");
    QString Caption;
    DWORD Style = 0;
    bool HasStyle = false;
    std::vector<TStandInControl> Controls;
    std::vector<TStandInEvent> Events;
    std::vector<TStandInTimed> Timed;
    int Line = 0;
    // The actions of an event; nullptr when the page names none.
    const TStandInActions* Event(const QString& Name) const;
};

struct TStandInStart {
    QStringList When;
    QStringList Unless;
    TStandInActions Actions;
    int Line = 0;
};

struct TStandInScript {
    QString FileName;
    bool Is64Bit = false;
    DWORD Delay = 0;
    std::vector<TStandInStart> Starts;
    std::vector<TStandInPage> Pages;
    const TStandInPage* Page(const QString& Name) const;
};

// Limits that keep a damaged or hostile script from taking the machine down.
struct TStandInLimits {
    static constexpr qint64 MaxBytes = 1 << 20;
    static constexpr int MaxLines = 20000;
    static constexpr int MaxPages = 500;
    static constexpr int MaxControls = 2000;  // in one page, nested ones counted
    static constexpr int MaxDepth = 16;
    static constexpr int MaxString = 8192;
    static constexpr qint64 MaxMilliseconds = qint64(24) * 3600 * 1000;
};

// Whether the bytes begin with the marker line (a UTF-8 byte-order mark allowed).
bool IsStandInScript(const QByteArray& Head);
// Reads a whole script; false and Fault ("<file>:<line>: <what>") when it is damaged.
bool ParseStandInScript(const QByteArray& Text, const QString& FileName, TStandInScript& Script,
                        QString& Fault);
