#pragma once
// The save dialog: asks for a file name and a file type. The real one is a
// Qt file dialog that opens inside the machine folder and answers Windows
// paths; a place outside the machine is refused with a message and the
// dialog stays open. Tests install a scripted one that answers from a queue
// and takes its time on the platform clock.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "platform/win_types.h"

class QWidget;

struct TSaveDialogRequest {
    QWidget* Owner = nullptr;
    // A Windows folder.
    QString InitialDir;
    // Description and mask pairs, each part followed by "|":
    // "Text files (*.txt)|*.txt|All files (*.*)|*.*|".
    QString Filter;
};

struct TSaveDialogAnswer {
    QString FileName;     // a Windows path
    int FilterIndex = 1;  // from 1
};

class TSaveDialogService {
public:
    virtual ~TSaveDialogService() = default;
    // False when the user cancels.
    virtual bool Execute(const TSaveDialogRequest& Request, TSaveDialogAnswer& Answer) = 0;
};

class TQtSaveDialog final : public TSaveDialogService {
public:
    bool Execute(const TSaveDialogRequest& Request, TSaveDialogAnswer& Answer) override;
};

class TScriptedSaveDialog final : public TSaveDialogService {
public:
    struct TScriptedAnswer {
        QString FileName;  // empty: the user cancels
        int FilterIndex = 1;
        DWORD Milliseconds = 1000;  // how long the user takes
    };
    bool Execute(const TSaveDialogRequest& Request, TSaveDialogAnswer& Answer) override;

    // When none is left, the dialog is cancelled at once.
    void QueueAnswer(const TScriptedAnswer& Answer) { FAnswers.push_back(Answer); }
    const std::vector<TSaveDialogRequest>& Requests() const { return FRequests; }
    void Clear();

private:
    std::deque<TScriptedAnswer> FAnswers;
    std::vector<TSaveDialogRequest> FRequests;
};

// The description and mask pairs of a filter ("*.txt;*.log" as two masks).
struct TSaveDialogFilterEntry {
    QString Description;
    QStringList Masks;
};
std::vector<TSaveDialogFilterEntry> ParseSaveDialogFilter(const QString& Filter);

// The Windows path of a place the user chose on the host: empty, with the
// reason in Refusal, when it lies outside the current machine's folder.
QString SaveDialogWindowsPath(const QString& HostPath, QString& Refusal);

// The dialog in use: the Qt dialog unless another was installed (nullptr goes back to it).
TSaveDialogService& SaveDialogService();
void SetSaveDialogService(TSaveDialogService* Service);
