#pragma once
// The shell's "open" verb. An http, https or mailto address goes to the
// desktop's browser or mail program through the address opener (Qt's desktop
// services; tests install a recording one). Anything else names a document or
// a program of the machine, which is a folder here: the start is written to
// the shell journal and shown in a message box, and nothing runs on the host.
// The program's own file (ProgramFilePath, any letter case) starts the
// program anew: journalled, nothing shown, and the restart is requested
// (program_process.h), for this process to run the program again.
#include <QString>
#include <QUrl>
#include <mutex>
#include <vector>

#include "platform/shell_link.h"
#include "platform/win_types.h"

using HINSTANCE = std::uintptr_t;

// ShellExecuteW's results: above 32 for success, else one of these.
constexpr HINSTANCE SE_ERR_FNF = 2;
constexpr HINSTANCE SE_ERR_ACCESSDENIED = 5;
constexpr HINSTANCE SE_ERR_NOASSOC = 31;
constexpr HINSTANCE SE_SHELL_SUCCESS = 42;

// The show command that shows a window as it is.
constexpr DWORD SW_SHOW = 5;

class TUrlOpener {
public:
    virtual ~TUrlOpener() = default;
    // True when the desktop took the address.
    virtual bool OpenUrl(const QUrl& Url) = 0;
};

// QDesktopServices::openUrl.
class TDesktopUrlOpener final : public TUrlOpener {
public:
    bool OpenUrl(const QUrl& Url) override;
};

// Records the addresses and answers Result.
class TRecordingUrlOpener final : public TUrlOpener {
public:
    bool OpenUrl(const QUrl& Url) override;
    std::vector<QUrl> Opened();
    void Clear();
    bool Result = true;

private:
    std::mutex FLock;
    std::vector<QUrl> FOpened;
};

TUrlOpener& UrlOpener();
// nullptr: the desktop's opener again.
void SetUrlOpener(TUrlOpener* Opener);

// One call of ShellExecuteW as the journal keeps it.
enum TShellOutcome {
    soBrowser,        // handed to the address opener, which took it
    soBrowserFailed,  // handed to the address opener, which refused it
    soShown,          // not an address: journalled and shown, not run
    soRefused,        // an empty file name or a verb other than "open"
    soRestart,        // the program's own file: journalled, nothing shown, a restart requested
};
struct TShellStart {
    QString Operation;
    QString File;
    QString Parameters;
    QString Directory;
    int ShowCmd = 0;
    TShellOutcome Outcome = soShown;
};

// lpOperation empty means "open", the only verb the shell carries out. The
// result is above 32 when the address went to the opener or the start was
// journalled (and shown, or the restart requested); SE_ERR_NOASSOC when the opener refused the address or
// the verb is another; SE_ERR_FNF for an empty file name.
HINSTANCE ShellExecuteW(HWND hwnd, const QString& lpOperation, const QString& lpFile,
                        const QString& lpParameters = QString(), const QString& lpDirectory = QString(),
                        int nShowCmd = SW_SHOWNORMAL);

// True for an address with the scheme http, https or mailto (any letter case).
bool IsBrowserAddress(const QString& Text);

// Every call since the last clearing, in order.
std::vector<TShellStart> ShellJournal();
void ClearShellJournal();
