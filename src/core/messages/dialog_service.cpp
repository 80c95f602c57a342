/*
 * Asks the user for input through Qt dialogs, or answers from prepared queues in place of a user.
 * Callers reach both kinds through DialogService, which hands out the installed service or else a
 * built-in Qt one. The Qt service turns Windows paths into host paths on the way in and back again
 * on the way out, so callers deal in Windows paths only. The scripted service notes a request in
 * Asked, then takes the front answer off the queue for that kind of dialog.
 */
#include "core/dialog_service.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/files.h"

namespace {

// Null stands for the built-in Qt service.
TDialogService* GService = nullptr;

// "Text files|*.txt|All files|*.*|" as Qt writes it: "Text files (*.txt);;All files (*.*)".
QString QtFilter(const QString& Filter) {
    // The filter "Text files|*.txt|All files|*.*|" splits into five parts, the last one empty. The
    // loop takes the pairs at 0 and 2 and stops at 4, which has no partner.
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    return filters.join(QStringLiteral(";;"));
}

// An empty path is a cancelled dialog and must stay empty, so it skips the conversion.
QString MachinePath(const QString& HostPath) {
    return HostPath.isEmpty() ? QString() : WindowsPathOfHostPath(HostPath);
}

}  // namespace

bool TQtDialogService::InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt,
                                  QString& Value) {
    QInputDialog dialog(Owner);
    dialog.setWindowTitle(Caption);
    dialog.setLabelText(Prompt);
    dialog.setTextValue(Value);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // Copied out after a cancel too, so callers must go by the result and not by a changed Value.
    Value = dialog.textValue();
    return confirmed;
}

QString TQtDialogService::BrowseForFolder(QWidget* Owner, const QString& Caption, const QString& StartDir) {
    const QString start = StartDir.isEmpty() ? QString() : HostPathOfWindowsPath(StartDir);
    return MachinePath(QFileDialog::getExistingDirectory(Owner, Caption, start));
}

QString TQtDialogService::SaveFileName(QWidget* Owner, const QString& Filter, const QString& StartDir) {
    const QString start = StartDir.isEmpty() ? QString() : HostPathOfWindowsPath(StartDir);
    return MachinePath(QFileDialog::getSaveFileName(Owner, QString(), start, QtFilter(Filter)));
}

bool TQtDialogService::PrinterSetup(QWidget* Owner, QPrinter& Printer) {
    QPrintDialog dialog(&Printer, Owner);
    return dialog.exec() == QDialog::Accepted;
}

bool TScriptedDialogService::InputQuery(QWidget*, const QString& Caption, const QString& Prompt,
                                        QString& Value) {
    // Recorded before Value is overwritten, so Asked holds the prefilled text. With no answer
    // queued, Value stays as it came.
    Asked.push_back({QStringLiteral("input"), Caption, Prompt, Value});
    if (FInputs.empty()) return false;
    const auto [confirmed, value] = FInputs.front();
    FInputs.pop_front();
    Value = value;
    return confirmed;
}

QString TScriptedDialogService::BrowseForFolder(QWidget*, const QString& Caption, const QString& StartDir) {
    Asked.push_back({QStringLiteral("folder"), Caption, QString(), StartDir});
    if (FFolders.empty()) return {};
    const QString folder = FFolders.front();
    FFolders.pop_front();
    return folder;
}

QString TScriptedDialogService::SaveFileName(QWidget*, const QString& Filter, const QString& StartDir) {
    Asked.push_back({QStringLiteral("save"), QString(), Filter, StartDir});
    if (FSaveNames.empty()) return {};
    const QString name = FSaveNames.front();
    FSaveNames.pop_front();
    return name;
}

bool TScriptedDialogService::PrinterSetup(QWidget*, QPrinter& Printer) {
    Asked.push_back({QStringLiteral("print"), QString(), QString(), QString()});
    if (FPrinters.empty()) return false;
    const auto [confirmed, path] = FPrinters.front();
    FPrinters.pop_front();
    // A cancelled answer leaves Printer untouched.
    if (confirmed) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(path);
    }
    return confirmed;
}

void TScriptedDialogService::QueueInput(bool Confirmed, const QString& Value) {
    FInputs.emplace_back(Confirmed, Value);
}

void TScriptedDialogService::QueueFolder(const QString& Folder) {
    FFolders.push_back(Folder);
}

void TScriptedDialogService::QueueSaveName(const QString& Filename) {
    FSaveNames.push_back(Filename);
}

void TScriptedDialogService::QueuePrinter(bool Confirmed, const QString& PdfPath) {
    FPrinters.emplace_back(Confirmed, PdfPath);
}

TDialogService& DialogService() {
    // Made on the first call and kept until the program ends, so the reference stays valid.
    static TQtDialogService qt;
    return GService ? *GService : qt;
}

void SetDialogService(TDialogService* Service) {
    // Only the pointer is kept: install another service or nullptr before destroying this one.
    GService = Service;
}
