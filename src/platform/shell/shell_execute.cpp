/*
 * Carries out the shell's "open" verb without running anything on the host. ShellExecuteW sorts a
 * call in a fixed order: empty file, foreign verb, browser address, the program's own file,
 * anything else. Each branch writes one entry with its outcome to the journal. Addresses go
 * through the current opener, which tests can replace by one that only records.
 */
#include "platform/shell_execute.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <atomic>

#include "platform/journal_internal.h"
#include "platform/message_box.h"
#include "platform/program_process.h"

namespace {

TDesktopUrlOpener GDesktopOpener;
// Never null, because SetUrlOpener stores the desktop opener in place of nullptr; UrlOpener can
// therefore dereference it unchecked. An installed opener is not owned.
std::atomic<TUrlOpener*> GOpener{&GDesktopOpener};

TJournal<TShellStart> GJournal;

// The program's own file, named as the shell would take it: blanks and one
// pair of quotes around it do not count, nor does letter case.
bool IsProgramFile(const QString& File) {
    QString name = File.trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    // Blanks inside the quotes stay and prevent a match.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
    const QString program = ProgramFilePath();
    return !program.isEmpty() && name.compare(program, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool TDesktopUrlOpener::OpenUrl(const QUrl& Url) {
    return QDesktopServices::openUrl(Url);
}

bool TRecordingUrlOpener::OpenUrl(const QUrl& Url) {
    std::lock_guard<std::mutex> guard(FLock);
    FOpened.push_back(Url);
    return Result;
}

std::vector<QUrl> TRecordingUrlOpener::Opened() {
    std::lock_guard<std::mutex> guard(FLock);
    return FOpened;
}

// Also sets Result back to true, so an opener told to refuse accepts again.
void TRecordingUrlOpener::Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FOpened.clear();
    Result = true;
}

TUrlOpener& UrlOpener() {
    return *GOpener.load();
}

void SetUrlOpener(TUrlOpener* Opener) {
    GOpener.store(Opener ? Opener : &GDesktopOpener);
}

// A mailto address has no host, so its path must be filled instead: "mailto:" alone and "http:"
// without a host are both turned down.
bool IsBrowserAddress(const QString& Text) {
    const QUrl url(Text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

HINSTANCE ShellExecuteW(HWND hwnd, const QString& lpOperation, const QString& lpFile,
                        const QString& lpParameters, const QString& lpDirectory, int nShowCmd) {
    // Starts out as soRefused, so the two early returns below can journal it unchanged.
    TShellStart start{lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd, soRefused};
    const bool open =
        lpOperation.isEmpty() || lpOperation.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
    // Tested before the verb: an empty file with the verb "print" gives SE_ERR_FNF, not
    // SE_ERR_NOASSOC.
    if (lpFile.trimmed().isEmpty()) {
        GJournal.Add(start);
        return SE_ERR_FNF;
    }
    if (!open) {
        GJournal.Add(start);
        return SE_ERR_NOASSOC;
    }
    if (IsBrowserAddress(lpFile)) {
        // Trimmed and parsed exactly as in IsBrowserAddress, so the opener gets the address that
        // was checked.
        const bool taken = UrlOpener().OpenUrl(QUrl(lpFile.trimmed(), QUrl::StrictMode));
        start.Outcome = taken ? soBrowser : soBrowserFailed;
        GJournal.Add(start);
        return taken ? SE_SHELL_SUCCESS : SE_ERR_NOASSOC;
    }
    if (IsProgramFile(lpFile)) {
        start.Outcome = soRestart;
        GJournal.Add(start);
        RequestProgramRestart();
        return SE_SHELL_SUCCESS;
    }
    start.Outcome = soShown;
    // Journalled before the box is shown, because the box can block until the user answers it.
    GJournal.Add(start);
    QString text = QStringLiteral("The machine's shell would open:\n%1").arg(lpFile);
    if (!lpParameters.isEmpty()) text += QStringLiteral("\nwith: %1").arg(lpParameters);
    if (!lpDirectory.isEmpty()) text += QStringLiteral("\nin: %1").arg(lpDirectory);
    MessageBoxW(hwnd, text, QCoreApplication::applicationName(), MB_OK | MB_ICONASTERISK);
    return SE_SHELL_SUCCESS;
}

std::vector<TShellStart> ShellJournal() {
    return GJournal.Entries();
}

void ClearShellJournal() {
    GJournal.Clear();
}
