#pragma once
// Small services the windows, the start-up and the engines share: session
// identifiers, extra safety words for the registry scan's ignore list, the
// window of a component, process privileges, a download without cache,
// stacking controls, a window's cursor and main menus, shell execution,
// ending the Windows session, a safe click, a window's progress panel, the
// drives left out of file caching, texts for Windows error codes, the window
// caption, the date format, the help action and busy overlays over windows.
// Main thread only, except GenerateSessionID, NTSetPrivilege,
// DownloadURL_NOCache and WinAPIErrorCodeToErrorMessage.
#include <QByteArray>
#include <QCursor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "platform/win_types.h"

class QAbstractButton;
class QMenuBar;
class QProgressBar;
class QWidget;
class TFastStringList;
class TFormOverlay;
class TStringList;

// "[" + 50 random letters + "]".
QString GenerateSessionID();

// Appends the words of each group switched on, then sorts the list and drops
// every line equal, ignoring case, to an earlier one (also with no switch on).
void AddAdditionalSafetyIgnoreWords(TStringList& IgnoreList, bool Antivirus, bool Firewall, bool Servers,
                                    bool Backups);

// Whether the object is one of the program's windows (a TXForm, a dialog or
// a main window).
bool IsForm(const QObject* Object);
// The window the component belongs to, or null: the component's own widget
// chain first, then its owner (QObject parent) chain, step by step. The core
// services' GetForm answers with it.
QWidget* GetForm(QObject* Component);
// Parent: a widget whose parent-widget chain is walked; Owner: an object whose
// QObject-parent chain is walked alongside. At each step a window on the
// parent chain wins over one on the owner chain.
QWidget* GetForm(QWidget* Parent, QObject* Owner);

// Enables or disables a privilege of the program's token; false when a step
// fails or the token does not hold the privilege.
bool NTSetPrivilege(const QString& sPrivilege, bool bEnabled);

// The body of an http or https address, fetched fresh from the server with
// the agent "MyApp". True only for status 200 with the whole body (as long as
// its Content-Length, when given) read without error in time; the text is
// decoded once, as UTF-8 when the bytes are valid UTF-8, else in the ANSI code
// page, zero bytes kept. A body over 8 MiB, a bad address or a refused
// connection: false and nothing in s.
bool DownloadURL_NOCache(const QString& aUrl, QString& s);
bool DownloadURL_NOCache(const QString& aUrl, QByteArray& Bytes);
constexpr qint64 kDownloadLimit = qint64(8) << 20;
// The same with a smaller byte limit of the caller's (a body longer than it
// is refused the same way).
bool DownloadURL_NOCache(const QString& aUrl, QString& s, qint64 Limit);
bool DownloadURL_NOCache(const QString& aUrl, QByteArray& Bytes, qint64 Limit);
// A download that has not ended this long after it began fails, however the
// server keeps sending; each wait for the server is bounded by the platform.
// On a thread told to end (Terminate, the run's end) a download fails at once
// (CurrentThreadTerminated, looked at by the platform's waits and between reads).
constexpr int kDownloadDeadline = 60000;
// Milliseconds; 0 sets the 60 s again. For tests.
void SetDownloadDeadline(int Milliseconds);

// Entry i's top := entry i-1's bottom + Margin, up to the first null entry;
// with ResizeParent the last entry's parent ends ParentMargin below it.
void AlignComponents(const QList<QWidget*>& C, int Margin, bool ResizeParent, int ParentMargin);

// The window and every widget in it get the cursor.
void SetFormCursor(QWidget* Form, const QCursor& Cursor);

// Every top-level item of every menu bar of the window, or of one menu bar.
void SetMainMenuEnabledState(QWidget* Form, bool EnabledState);
void SetMainMenuEnabledState(QMenuBar* MainMenu, bool EnabledState);

// The shell's default action on the file with the parameters; its answer is ignored.
void Execute(const QString& Filename, const QString& Params);

// Enables the shutdown privilege when it can, then asks Windows to end the
// session with the flags; true when Windows agreed.
bool MyExitWindows(UINT RebootParam);

// Clicks the button when it is enabled, visible and has an enabled parent.
void ClickEx(QAbstractButton* Button);

struct TWorkingPanel {
    QWidget* Panel = nullptr;
    QProgressBar* ProgressBar = nullptr;
};
// The lowest "WorkingAbortPanel" of the window that has a direct child named
// "ProgressBar" or "ProgressBar1" to "ProgressBar5", with its first progress
// bar; both null when there is none.
TWorkingPanel GetWorkingPanel(QWidget* Form);

// "x:\" for each drive whose caching is off or that the global ignore list
// names; sorted, without duplicates.
std::unique_ptr<TFastStringList> GetIgnoredDrives2();

// The program's own text for -5000 to -5002, else Windows' text for the code;
// " (Error code: n)" after a text, "Error code n" without one.
QString WinAPIErrorCodeToErrorMessage(int ErrorCode);

// "[W7-x64]" and the like, from Env.Information.Windows.
QString WindowsCaptionTag();
// The window's caption: Product.Name, the Windows tag and " - " Text (without
// a leading product name); left alone when it already holds the tag.
void SetFormCaption(QWidget* Form, const QString& Text);

// The "DateFormat" setting, "DD.MM.YYYY, HH:NN" by default.
QString GetDateFormat();

// Code 8: opens GlobalVars.HomepageUrl (an http or https address or an
// existing file) through the shell, else shows L.Errors[24]. Others: nothing.
void HelpMenuFunctions(int Code);

// One open busy overlay, as listed in GlobalVars.FormOverlays.
class TFormOverlayRecord : public QObject {
public:
    QString FormName;                // the window's name, trimmed
    QPointer<TFormOverlay> Overlay;  // owned by the window
};
// Covers the window (replacing an overlay it has) with Text as caption, or
// with Control kept usable on top; records it in GlobalVars.FormOverlays.
void FormOverlayCreate(QWidget* Form, const QString& Text, QWidget* Control = nullptr);
// Removes the window's first recorded overlay, giving the window back.
void FormOverlayDestroy(QWidget* Form);
// The records of GlobalVars.FormOverlays for the window's name.
QList<TFormOverlayRecord*> FormOverlayRecords(const QString& FormName);

// Plugs the caption, click, overlay and help helpers into FormActionHooks() and
// SetFocusEx into the message panels' links;
// InitalizeApplication calls it.
void InstallSystemHelperHooks();
