#pragma once
// The dialogs the program asks its user through, besides message boxes: a
// line of text, a folder, a file name to save to and the printer set-up. The
// real service shows Qt dialogs on the machine's paths; tests install a
// scripted one that records what was asked and answers from queues (an empty
// queue answers as a cancelled dialog).
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QPrinter;
class QWidget;

class TDialogService {
public:
    virtual ~TDialogService() = default;
    // Value comes in as the prefilled text and goes out as the field's text;
    // false when cancelled.
    virtual bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt,
                            QString& Value) = 0;
    // A folder of the machine, or an empty text when cancelled.
    virtual QString BrowseForFolder(QWidget* Owner, const QString& Caption, const QString& StartDir) = 0;
    // A file of the machine to save to, or an empty text when cancelled.
    // Filter is written "Name|*.ext|Name|*.*|".
    virtual QString SaveFileName(QWidget* Owner, const QString& Filter, const QString& StartDir) = 0;
    // True when confirmed; Printer is then set up to print on.
    virtual bool PrinterSetup(QWidget* Owner, QPrinter& Printer) = 0;
};

class TQtDialogService final : public TDialogService {
public:
    bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value) override;
    QString BrowseForFolder(QWidget* Owner, const QString& Caption, const QString& StartDir) override;
    QString SaveFileName(QWidget* Owner, const QString& Filter, const QString& StartDir) override;
    bool PrinterSetup(QWidget* Owner, QPrinter& Printer) override;
};

class TScriptedDialogService final : public TDialogService {
public:
    struct TAsked {
        QString Kind;  // "input", "folder", "save" or "print"
        QString Caption;
        QString Text;  // the prompt, the filter or the prefilled value
        QString Start;
    };

    bool InputQuery(QWidget* Owner, const QString& Caption, const QString& Prompt, QString& Value) override;
    QString BrowseForFolder(QWidget* Owner, const QString& Caption, const QString& StartDir) override;
    QString SaveFileName(QWidget* Owner, const QString& Filter, const QString& StartDir) override;
    bool PrinterSetup(QWidget* Owner, QPrinter& Printer) override;

    // Confirmed with Value, or cancelled leaving Value in the field.
    void QueueInput(bool Confirmed, const QString& Value);
    void QueueFolder(const QString& Folder);
    void QueueSaveName(const QString& Filename);
    // Confirmed: the printer writes a PDF file at the host path PdfPath.
    void QueuePrinter(bool Confirmed, const QString& PdfPath = {});

    std::vector<TAsked> Asked;

private:
    std::deque<std::pair<bool, QString>> FInputs;
    std::deque<QString> FFolders;
    std::deque<QString> FSaveNames;
    std::deque<std::pair<bool, QString>> FPrinters;
};

// The service in use: the Qt one unless another was installed (the caller
// keeps it); nullptr goes back to the Qt one.
TDialogService& DialogService();
void SetDialogService(TDialogService* Service);
