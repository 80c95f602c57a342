#pragma once
// A stand-in for the application core: installs itself as the core services
// while it lives, answers from the fields below (which a test may change at
// any time) and records what it was asked. Main thread only.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>

#include "foundation/core_services.h"
#include "foundation/ignore_list.h"

class TFakeCoreServices {
public:
    TFakeCoreServices();
    ~TFakeCoreServices();
    TFakeCoreServices(const TFakeCoreServices&) = delete;
    TFakeCoreServices& operator=(const TFakeCoreServices&) = delete;

    // Safety net: these paths (A-Z folded, a trailing backslash ignored) are dangerous.
    QStringList DangerousFiles;
    QStringList DangerousDirs;
    QStringList AskedFiles;  // every IsDangerousFile question
    QStringList AskedDirs;   // every IsDangerousDir question

    bool DebugMode = false;
    bool DevelopMode = false;
    // The global ignore list (contained mode); null hands in no list.
    TIgnoreList GlobalIgnoreListData{false};
    bool HasGlobalIgnoreList = true;

    // Settings as "Section|SubSection|Name" -> value; a missing key gets its
    // default written, as the core does.
    QMap<QString, QString> Settings;

    struct TConfirmation {
        QString Text;
        bool AllowCancel;
        bool AllowCaching;
    };
    QStringList ErrorMessages;
    QList<TConfirmation> Confirmations;
    std::deque<int> ConfirmationAnswers;  // then IDYES

    QMap<int, QString> SaveListAsTexts;
    QMap<int, QString> InfoTexts;
    QMap<int, QString> ConfirmationTexts;
    QString ProductFullName = QStringLiteral("Vexlo Test Edition");
    QString ProgramDir = QStringLiteral("C:\\Program Files\\Vexlo\\");

    static QString SettingsKey(const QString& Section, const QString& SubSection, const QString& Name);
};
