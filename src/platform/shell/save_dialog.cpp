/*
 * Asks for a file name to save to and answers it as a Windows path. SaveDialogService hands out
 * the installed service or the Qt dialog. The Qt dialog works on host paths, so it maps the
 * initial folder to the host, and maps the choice back with SaveDialogWindowsPath, asking again
 * until the place lies inside the machine's folder or the user cancels. The scripted service
 * replays queued answers instead.
 */
#include "platform/save_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/message_box.h"

namespace {

// Not owned; an installed service must outlive its use. Null selects the Qt dialog.
TSaveDialogService* GService = nullptr;

// The folder itself or a place inside it, both with links resolved.
bool IsInside(const QString& Folder, const QString& Path) {
    // The slash is part of the comparison so that a sibling does not pass: "/m/drive2" starts with
    // "/m/drive" but not with "/m/drive/".
    const QString folder = QDir::cleanPath(Folder);
    return Path == folder || Path.startsWith(folder + u'/');
}

// A host path with its existing part's links resolved (the file itself may not exist yet).
QString ResolvedHostPath(const QString& HostPath) {
    QFileInfo info(QDir::cleanPath(HostPath));
    QString tail;
    // Climbs to the nearest existing folder and collects the missing names. For "/m/c/new/a.txt"
    // with only "/m/c" present, tail grows from "a.txt" to "new/a.txt". At the root the file name
    // is empty, which ends the loop.
    while (!info.exists() && !info.fileName().isEmpty()) {
        tail = tail.isEmpty() ? info.fileName() : info.fileName() + u'/' + tail;
        info = QFileInfo(info.absolutePath());
    }
    QString base = info.canonicalFilePath();
    if (base.isEmpty()) return {};
    return tail.isEmpty() ? base : base + u'/' + tail;
}

}  // namespace

// Takes the parts two at a time. "Text|*.txt|" splits into three parts, and the empty one after
// the last bar has no partner and is ignored.
std::vector<TSaveDialogFilterEntry> ParseSaveDialogFilter(const QString& Filter) {
    std::vector<TSaveDialogFilterEntry> out;
    const QStringList parts = Filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        TSaveDialogFilterEntry entry;
        entry.Description = parts[i];
        for (const QString& mask : parts[i + 1].split(u';', Qt::SkipEmptyParts))
            entry.Masks << mask.trimmed();
        out.push_back(entry);
    }
    return out;
}

QString SaveDialogWindowsPath(const QString& HostPath, QString& Refusal) {
    Refusal.clear();
    TMachine* machine = CurrentMachine();
    const QString resolved = ResolvedHostPath(HostPath);
    QString windows;
    // Both sides have their links resolved before they are compared, so a link inside the folder
    // that leads elsewhere counts as outside. Without a current machine every place is refused.
    if (machine && !resolved.isEmpty() &&
        IsInside(QFileInfo(machine->Folder()).canonicalFilePath(), resolved))
        windows = WindowsPathOfHostPath(resolved);
    if (windows.isEmpty())
        Refusal = QStringLiteral(
                      "\"%1\" lies outside the Windows machine. Please choose a place on one of its drives.")
                      .arg(QDir::toNativeSeparators(HostPath));
    return windows;
}

bool TQtSaveDialog::Execute(const TSaveDialogRequest& Request, TSaveDialogAnswer& Answer) {
    QFileDialog dialog(Request.Owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks before overwriting, and the dialog must not leave the machine unseen.
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    // One line per parsed entry in the same order, since FilterIndex is found by position in this
    // list. "Logs" with "*.txt;*.log" becomes "Logs (*.txt *.log)".
    QStringList filters;
    for (const TSaveDialogFilterEntry& entry : ParseSaveDialogFilter(Request.Filter))
        filters << entry.Description + QStringLiteral(" (") + entry.Masks.join(u' ') + u')';
    dialog.setNameFilters(filters);
    QString folder = HostPathOfWindowsPath(Request.InitialDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = HostPathOfWindowsPath(QStringLiteral("C:\\"));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    // The same dialog object is run again after a refusal, so it reopens instead of starting from
    // the initial folder.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        QString refusal;
        const QString windows = SaveDialogWindowsPath(dialog.selectedFiles().constFirst(), refusal);
        if (windows.isEmpty()) {
            MessageBoxW(0, refusal, QCoreApplication::applicationName(), MB_OK | MB_ICONWARNING);
            continue;
        }
        Answer.FileName = windows;
        // Positions start at 0 and FilterIndex at 1, so the second filter gives 2. A filter that
        // is not found gives -1 + 1 = 0, which is raised to 1.
        Answer.FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        if (Answer.FilterIndex < 1) Answer.FilterIndex = 1;
        return true;
    }
}

// The request is recorded even if the dialog is then cancelled. The delay also passes for an
// answer with an empty FileName, and Answer stays untouched whenever false is returned.
bool TScriptedSaveDialog::Execute(const TSaveDialogRequest& Request, TSaveDialogAnswer& Answer) {
    FRequests.push_back(Request);
    if (FAnswers.empty()) return false;
    const TScriptedAnswer next = FAnswers.front();
    FAnswers.pop_front();
    Sleep(next.Milliseconds);
    if (next.FileName.isEmpty()) return false;
    Answer.FileName = next.FileName;
    Answer.FilterIndex = next.FilterIndex;
    return true;
}

void TScriptedSaveDialog::Clear() {
    FAnswers.clear();
    FRequests.clear();
}

TSaveDialogService& SaveDialogService() {
    static TQtSaveDialog qtDialog;
    return GService ? *GService : qtDialog;
}

void SetSaveDialogService(TSaveDialogService* Service) {
    GService = Service;
}
