#pragma once
// What the foundation and the components ask of the application core, which
// sits above them: the safety net, the run's modes, the global ignore list,
// settings, messages and confirmations, the form lookup, translated texts and
// the product's name. The core fills a TCoreServices at start-up and hands it
// in with SetCoreServices; every call left empty answers with the cautious
// default written beside it, so the foundation works (and refuses what it
// cannot check) before the core exists.
//
// Set the services before any thread that uses them starts; reading them is
// then safe from any thread.
#include <QString>
#include <functional>

class QObject;
class QWidget;
class TIgnoreList;

struct TCoreServices {
    // The safety net. Empty: every file and folder counts as dangerous.
    std::function<bool(const QString& Filename)> IsDangerousFile;
    std::function<bool(const QString& Dir, bool PartOfFilename)> IsDangerousDir;

    // The run's modes, set at start-up from the marker files beside the
    // program. Empty: off.
    std::function<bool()> DebugMode;
    std::function<bool()> DevelopMode;

    // The user's global ignore list, owned by the core; nothing deleted or
    // listed may match it. Empty or null: no list.
    std::function<const TIgnoreList*()> GlobalIgnoreList;

    // A settings value (Def when missing; the core then also writes Def).
    // Empty: Def.
    std::function<QString(const QString& Section, const QString& SubSection, const QString& Name,
                          const QString& Def)>
        GetData;

    // An error line in the message panel of Form (the active window when
    // null). Empty: nothing is shown.
    std::function<void(QWidget* Form, const QString& Text)> ShowErrorMessage;
    // A question; the button pressed (IDYES 6, IDNO 7, IDCANCEL 2). Empty: IDNO,
    // or IDCANCEL when AllowCancel.
    std::function<int(QWidget* Form, const QString& Text, bool AllowCancel, bool AllowCaching)>
        ShowConfirmation;
    // The nearest form above the component (itself included). Empty: null.
    std::function<QWidget*(QObject* Parent)> GetForm;

    // Translated texts by their index in their table (0-based, as the core
    // keeps them). Empty: the empty text.
    std::function<QString(int Index)> SaveListAs;
    std::function<QString(int Index)> Infos;
    std::function<QString(int Index)> Confirmations;

    // The product's full name. Empty: the empty text.
    std::function<QString()> ProductFullName;

    // The folder of the program file inside the machine, with a trailing
    // backslash. Empty: the empty text (nothing is looked for there).
    std::function<QString()> ProgramDir;

    // Whether the application is shutting down; controls then stop painting
    // and walking their rows. Empty: false.
    std::function<bool()> ApplicationTerminating;
};

// Installs Services; each empty member gets its default. Services are copied.
void SetCoreServices(const TCoreServices& Services);
// Back to the defaults alone.
void ResetCoreServices();
// The installed services; every member is callable.
const TCoreServices& CoreServices();
