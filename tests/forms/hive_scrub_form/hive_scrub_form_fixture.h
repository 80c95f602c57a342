#pragma once
// The registry cleaner driven as a person drives it: the wizard's test
// machine (English texts, the program's start-up work done) with the
// registry cleaner registered beside the wizard, the window made and shown
// through the window registry, clicks on its buttons, tabs and list ticks
// through QTest, and its scans served on the virtual clock.
//
//   THiveScrubMachine m;          // lay out more with m.M.F.Machine before Start
//   m.Start();
//   THiveScrubDriver d;
//   d.Show();
//   d.Tick(d.Form->CheckListBox2, 2);
//   d.Start();
//   ASSERT_TRUE(d.ServeScan());
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "components/color_log.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "core/message_log.h"
#include "forms/hive_scrub_form.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/threads.h"
#include "support/run_session.h"
#include "support/windows/screenshot.h"
#include "support/windows/wizard_driver.h"

class THiveScrubMachine {
public:
    void Start() {
        M.Start();
        RegisterHiveScrubForm();
    }
    TWizardMachine M;
};

class THiveScrubDriver {
public:
    // Makes and shows the window as the window registry does and lets its
    // after-show step run (it comes at the latest after 20 ticks of 100 ms).
    THiveScrubForm* Show() {
        EXPECT_TRUE(xf2_ShowForm(kHiveScrubFormNumber, -1, 0));
        Form = static_cast<THiveScrubForm*>(xf2_to_TForm(kHiveScrubFormNumber));
        if (!Form) {
            ADD_FAILURE() << "no registry cleaner";
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        Form->activateWindow();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        for (int i = 0; i < 25; ++i) {
            TestClock().Advance(100);
            QApplication::processEvents();
        }
        return Form;
    }

    void Click(QAbstractButton* Button) {
        if (!Button) return;
        const QPoint at =
            qobject_cast<QPushButton*>(Button) ? Button->rect().center() : QPoint(8, Button->height() / 2);
        QTest::mouseClick(Button, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    // Opens a tab by a click on it in the strip.
    void OpenTab(int Index) {
        TdobImageTab* tab = Form->PageControl->Tabs(Index);
        if (tab->TabRect().isEmpty()) Form->PageControl->grab();
        QTest::mouseClick(Form->PageControl, Qt::LeftButton, Qt::NoModifier, tab->TabRect().center());
        QApplication::processEvents();
    }
    // Clicks the tick box of a list's item (its tab opened first).
    void Tick(QListWidget* List, int Index) {
        OpenTabOf(List);
        QListWidgetItem* item = List->item(Index);
        List->scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(List->viewport());
        option.rect = List->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text();
        const QRect check =
            List->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, List);
        QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, check.center());
        QApplication::processEvents();
    }
    // Ticks or unticks the box to the wanted state.
    void SetTick(QListWidget* List, int Index, bool Ticked) {
        if ((List->item(Index)->checkState() == Qt::Checked) != Ticked) Tick(List, Index);
    }
    void SetCheck(QAbstractButton* Box, bool Checked) {
        OpenTabOf(Box);
        if (Box->isChecked() != Checked) Click(Box);
    }
    // Custom scans, with Item the only ticked item of the module list (0: none).
    void ScanOnly(int Item) {
        SetCheck(Form->chkCustomScans, true);
        for (int i = 1; i < Form->CheckListBox1->count(); ++i) SetTick(Form->CheckListBox1, i, i == Item);
    }
    void Type(QWidget* Target, const QString& Text) {
        OpenTabOf(Target);
        Target->setFocus();
        const QStringList lines = Text.split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(Target, Qt::Key_Return);
            QTest::keyClicks(Target, lines[i]);
        }
        QApplication::processEvents();
    }
    void Start() { Click(Form->StartBtn); }

    // Serves the running scan until the engine has ended it and no thread runs.
    bool ServeScan(qint64 LimitMs = 700000) {
        return RunSession(
            [this] {
                return Form->HSE->ThreadsRunning() == 0 && Form->HSE->SessionID().isEmpty() &&
                       RunningThreadCount() == 0;
            },
            LimitMs);
    }

    // The window's message panel as plain text.
    QString PanelText() const {
        return Form->MessageLog() ? Form->MessageLog()->ColorLog()->toPlainText() : QString();
    }

    bool Screenshot(const QString& Name) {
        QApplication::processEvents();
        return !SaveScreenshot(*Form, Name).isEmpty();
    }

    THiveScrubForm* Form = nullptr;

private:
    void OpenTabOf(QWidget* Control) {
        for (QWidget* p = Control; p; p = p->parentWidget()) {
            const int index = Form->Pages.indexOf(dynamic_cast<TdobImageTab*>(p));
            if (index >= 0) {
                if (Form->PageControl->TabIndex() != index) OpenTab(index);
                return;
            }
        }
    }
};
