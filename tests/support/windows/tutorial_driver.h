#pragma once
// The tutorial driven as a person drives it, for the forms' tests: shown
// through the window registry as the start-up shows it, clicks and keys
// through QTest, the virtual clock moved on between them as a person's pauses
// (the tutorial's timers: 30 ms until the buttons come back after a step,
// 100 ms until the language list is built, 500 ms until a language's message).
//
//   TWizardMachine m;                 // the program's start-up work: wizard_driver.h
//   m.Start();
//   RegisterTutorialForm();
//   TTutorialDriver d;
//   d.Show();
//   d.ChooseLanguage("English");
//   d.Next();
// Header only: the support libraries below the forms need not link them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/window_registry.h"
#include "forms/tutorial_form.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

class TTutorialDriver {
public:
    // Shows the tutorial through the registry and lets it settle: the
    // after-show step, the language list and the buttons.
    TTutorialForm* Show() {
        EXPECT_TRUE(xf2_ShowForm(kTutorialFormNumber, -1, 0));
        Form = static_cast<TTutorialForm*>(xf2_to_TForm(kTutorialFormNumber));
        if (!Form) {
            ADD_FAILURE() << "no tutorial";
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        Settle(300);
        return Form;
    }
    // Milliseconds of the virtual clock, in steps of 10 with the events handled between them.
    void Settle(int Milliseconds) {
        for (int t = 0; t < Milliseconds; t += 10) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            TestClock().Advance(10);
        }
        QApplication::processEvents();
    }
    // A click at At, by default a button's middle or a check or radio box's mark.
    void Click(QWidget* Widget, QPoint At = QPoint()) {
        if (!Widget) return;
        if (At.isNull())
            At = qobject_cast<QPushButton*>(Widget) ? Widget->rect().center()
                                                    : QPoint(8, Widget->height() / 2);
        QTest::mouseClick(Widget, Qt::LeftButton, Qt::NoModifier, At);
        QApplication::processEvents();
    }
    // Next and Back as a person presses them, then the moment until the buttons are back.
    void Next() {
        Click(Form->NextBtn);
        Settle(50);
    }
    void Back() {
        Click(Form->BackBtn);
        Settle(50);
    }
    // A key where a person's key goes: to the control with the focus.
    void Key(Qt::Key Code) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == Form ? focus : static_cast<QWidget*>(Form), Code);
        QApplication::processEvents();
    }
    // A click into the e-mail field (which takes the prompt away), then the text typed.
    void TypeEmail(const QString& Text) {
        Click(Form->edtEmail, QPoint(5, 5));
        // Letters beyond ASCII come as the text of a key, as a keyboard layout gives them.
        for (QChar c : Text)
            QTest::sendKeyEvent(QTest::Click, Form->edtEmail, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // A click on the language list's line, and the half second its message may take.
    void ChooseLanguage(const QString& Line) {
        const auto items = Form->TranslationList->findItems(Line, Qt::MatchExactly);
        if (items.size() != 1) {
            ADD_FAILURE() << "no single line " << Line.toStdString();
            return;
        }
        const QRect rect = Form->TranslationList->visualItemRect(items.first());
        QTest::mouseClick(Form->TranslationList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        Settle(600);
    }
    QStringList Languages() const {
        QStringList lines;
        for (int i = 0; i < Form->TranslationList->count(); ++i)
            lines << Form->TranslationList->item(i)->text();
        return lines;
    }
    // The window's picture in the build's screenshot folder; its path, empty when it could not be saved.
    QString Screenshot(const QString& Name) {
        QApplication::processEvents();
        const QString path = SaveScreenshot(*Form, Name);
        EXPECT_FALSE(path.isEmpty()) << Name.toStdString();
        return path;
    }

    TTutorialForm* Form = nullptr;
};
