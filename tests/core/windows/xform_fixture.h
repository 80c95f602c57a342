#pragma once
// Windows of the program for the core's tests: a TXForm with a content area
// and a row of buttons, shown on the offscreen screen, and the scripted
// dialogs installed for the test's length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "components/color_log.h"
#include "components/control_props.h"
#include "components/vista_popup_menu.h"
#include "core/cust_types.h"
#include "core/dialog_service.h"
#include "core/message_log.h"
#include "core/message_manager.h"
#include "core/xform.h"
#include "support/core_fixture.h"
#include "support/test_env.h"

class TTestXForm : public TXForm {
public:
    QLabel* Content;
    QWidget* Buttons;
    QPushButton* OkButton;
    QLineEdit* Edit;

    explicit TTestXForm(const QString& Name, int Width = 500, int Height = 300) {
        setObjectName(Name);
        setWindowTitle(Name);
        resize(Width, Height);
        Content = new QLabel(QStringLiteral("Choose the programs to remove."), this);
        Content->setObjectName(QStringLiteral("Content"));
        SetControlAlign(Content, alClient);
        Content->setAlignment(Qt::AlignCenter);
        Edit = new QLineEdit(Content);
        Edit->setObjectName(QStringLiteral("edtName"));
        Edit->setGeometry(10, 10, 200, 22);
        Buttons = new QWidget(this);
        Buttons->setObjectName(QStringLiteral("ButtonPanel"));
        Buttons->resize(Width, 40);
        SetControlAlign(Buttons, alBottom);
        OkButton = new QPushButton(QStringLiteral("OK"), Buttons);
        OkButton->setObjectName(QStringLiteral("OKBtn"));
        OkButton->setGeometry(Width - 115, 8, 105, 25);
    }

    // Shown and the posted construction step done.
    void ShowNow() {
        show();
        if (!QTest::qWaitForWindowExposed(this)) ADD_FAILURE() << "the window was not shown";
        QApplication::sendPostedEvents();
    }
};

// Clean records, a message manager, the scripted dialogs and message boxes.
class TMessageFixture {
public:
    TMessageFixture() {
        Tools.MsgManager = new TMessageManager();
        SetDialogService(&Dialogs);
        TestMessageBox().Clear();
    }
    ~TMessageFixture() { SetDialogService(nullptr); }
    TMessageFixture(const TMessageFixture&) = delete;
    TMessageFixture& operator=(const TMessageFixture&) = delete;

    TMessageManager& Manager() { return *Tools.MsgManager; }
    TCoreFixture Core;
    TScriptedDialogService Dialogs;
};

inline QString PanelText(TXForm& Form) {
    return Form.MessageLog() ? Form.MessageLog()->ColorLog()->toPlainText() : QString();
}
