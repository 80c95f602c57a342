#pragma once
// The wizard driven as a person drives it, for the forms' tests: a machine
// with the program's English language file and System Restore's client
// library, the program's start-up work done on it, the wizard made and shown
// through the window registry, clicks and keys through QTest, and the
// self-closing summary box answered (and photographed) when it comes up.
// A click or key that leaves the wizard scanning the registry (step 8) is
// followed by the wait a person makes: the scan's threads and the virtual
// clock are served until the step is over.
//
//   TWizardMachine m;                 // lay out more with m.F.Machine before Start
//   m.Start();
//   TWizardDriver d;
//   d.Show();
//   d.Click(d.Form->chkFullyAutomatic);
//   d.Next();
// Header only: the support libraries below the forms need not link them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "core/start_up.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "forms/hive_scrub_form.h"
#include "forms/vexlo_form.h"
#include "platform/exit_windows.h"
#include "support/core_fixture.h"
#include "support/run_session.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"
#include "support/wine/pe_exports_image.h"

#ifndef VEXLO_SOURCE_DIR
#error "VEXLO_SOURCE_DIR names the source folder (data/Languages/English.lng)"
#endif

// The program's start-up work on the current machine up to its first window,
// with the factories of the wizard and of the registry-cleaner window (whose
// list of scan modules names the wizard's module rows).
inline void StartWizardProgram() {
    ClearSessionEndJournal();
    TestMessageBox().Clear();
    Env.AppDirs.AppDir = TCoreFixture::AppDir();
    InitalizeApplication();
    Product.Name = QStringLiteral("Vexlo");
    Product.Version = QStringLiteral("1.0.0.0");
    RegisterVexloForm();
    RegisterHiveScrubForm();
}

// The program's end asked for in the test (queued quits) is done with before the
// next: once asked, every event loop ends at once until the application's loop ran.
// Then the windows are freed.
inline void EndWizardProgram() {
    QApplication::sendPostedEvents();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    xf2_FreeForms();
    xf2_UnregisterForms();
    SetScreensForTests(std::nullopt);
}

// The machine of a wizard test: Windows 7 x64 with the program folder, the
// program's English.lng and srclient.dll with its two entry points.
class TWizardMachine {
public:
    TWizardMachine() {
        QFile lng(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
        const QByteArray language = lng.open(QIODevice::ReadOnly) ? lng.readAll() : QByteArray();
        const QByteArray client = pe_exports::ClientLibrary({"SRSetRestorePointW", "SRRemoveRestorePoint"});
        F.Machine.Windows7()
            .Folder(TCoreFixture::AppDir())
            .File(TCoreFixture::App("Languages\\English.lng"), language)
            .File(QStringLiteral("C:\\windows\\system32\\srclient.dll"), client)
            .File(QStringLiteral("C:\\windows\\syswow64\\srclient.dll"), client);
        // Windows' folders as old as its install date, so that the machine is no new computer.
        const QDateTime installed(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
        for (const char* dir : {"C:\\windows", "C:\\windows\\system32", "C:\\windows\\syswow64"})
            F.Machine.Times(QLatin1String(dir), installed, installed);
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
    }
    ~TWizardMachine() { EndWizardProgram(); }
    TWizardMachine(const TWizardMachine&) = delete;
    TWizardMachine& operator=(const TWizardMachine&) = delete;

    // Opens the machine and runs the program's start-up work up to its first window.
    void Start() {
        F.Open();
        StartWizardProgram();
    }

    TCoreFixture F;
};

class TWizardDriver {
public:
    TWizardDriver() {
        FWatch.setInterval(0);
        QObject::connect(&FWatch, &QTimer::timeout, [this] { AnswerTimeoutBox(); });
        FWatch.start();
    }
    ~TWizardDriver() { FWatch.stop(); }
    TWizardDriver(const TWizardDriver&) = delete;
    TWizardDriver& operator=(const TWizardDriver&) = delete;

    // Makes and shows the wizard as the start-up does, and lets a second pass
    // (the shared close action ignores closes in the first half second) unless told not to.
    TVexloForm* Show(bool LetTheCloseGuardPass = true) {
        xf2_CreateForm(kVexloFormNumber);
        EXPECT_TRUE(xf2_ShowForm(kVexloFormNumber, -1, 0));
        Form = static_cast<TVexloForm*>(xf2_to_TForm(kVexloFormNumber));
        if (!Form) {
            ADD_FAILURE() << "no wizard";
            return nullptr;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        if (LetTheCloseGuardPass) TestClock().Advance(1000);
        return Form;
    }

    void Click(QAbstractButton* Button) {
        if (!Button) return;
        QTest::mouseClick(Button, Qt::LeftButton, Qt::NoModifier, ClickPoint(Button));
        QApplication::processEvents();
        ServeScan();
    }
    void Next() { Click(Form->NextBtn); }
    void Back() { Click(Form->BackBtn); }
    void Key(Qt::Key KeyCode, Qt::KeyboardModifiers Modifiers = Qt::NoModifier, QWidget* Target = nullptr) {
        QTest::keyClick(Target ? Target : FocusTarget(), KeyCode, Modifiers);
        QApplication::processEvents();
        ServeScan();
    }

    // The wizard scans the registry: step 8 on show, not aborted.
    bool Scanning() const {
        return Form && Form->FStep == kStepHiveScrubScanning && Form->isVisible() && !Form->FAborted;
    }
    // Serves the scan's threads, the queued calls and the clock while the wizard scans, as the
    // program's message loop would; false when LimitMs of virtual time passed first. Nothing
    // when called again from inside (a click in one of the waits).
    bool ServeScan(qint64 LimitMs = 700000) {
        if (FServing || !Scanning()) return true;
        FServing = true;
        const bool ended = RunSession([this] { return !Scanning(); }, LimitMs);
        FServing = false;
        EXPECT_TRUE(ended) << "the registry scan did not end within " << LimitMs << " ms";
        return ended;
    }

    // The window's picture in the build's screenshot folder; false when it could not be saved.
    bool Screenshot(const QString& Name) {
        QApplication::processEvents();
        return !SaveScreenshot(*Form, Name).isEmpty();
    }

    // The log's lines without their time stamps ("HH:NN:SS - ").
    QStringList LogTexts() const {
        QStringList texts;
        for (const QString& line : Form->FLog)
            texts << (line.size() > 11 && line[2] == u':' && line.mid(8, 3) == QLatin1String(" - ")
                          ? line.mid(11)
                          : line);
        return texts;
    }
    // The steps the log names, in order ("Step: " lines).
    QStringList LoggedSteps() const {
        QStringList steps;
        for (const QString& text : LogTexts())
            if (text.startsWith(QLatin1String("Step: "))) steps << text.mid(6);
        return steps;
    }

    // A screenshot of the window taken the first time Condition holds while the
    // wizard works (its loops let the driver in); Saved lists the names taken.
    void ScreenshotWhen(std::function<bool()> Condition, const QString& Name) {
        FPending.push_back({std::move(Condition), Name, {}});
    }
    // Act runs once, the first time Condition holds while the wizard works
    // (a person's click in the middle of a step).
    void ActWhen(std::function<bool()> Condition, std::function<void()> Act) {
        FPending.push_back({std::move(Condition), QString(), std::move(Act)});
    }
    QStringList Saved;

    TVexloForm* Form = nullptr;
    // The summary boxes seen: their texts; the first one's picture under SummaryScreenshot.
    QStringList Boxes;
    QString SummaryScreenshot;
    bool SummaryScreenshotSaved = false;
    // Set, the summary box is not clicked: the clock is stepped while it is
    // open, as time passes for a person who walked away, until it closes on
    // its countdown. Its button's captions, in the order shown, and the
    // virtual time it stayed open.
    bool LetSummaryCountDown = false;
    QStringList CountdownCaptions;
    qint64 SummaryOpenMs = -1;

private:
    struct TPendingShot {
        std::function<bool()> Condition;
        QString Name;
        std::function<void()> Act;
    };
    std::vector<TPendingShot> FPending;
    QTimer FWatch;
    QPointer<QWidget> FAnswered;
    bool FServing = false;
    qint64 FBoxOpenedAt = -1;

    static QPoint ClickPoint(QAbstractButton* Button) {
        // Check and radio boxes take the click on their mark, at the left.
        if (!qobject_cast<QPushButton*>(Button)) return QPoint(8, Button->height() / 2);
        return Button->rect().center();
    }
    QWidget* FocusTarget() const {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == Form ? focus : Form;
    }
    void TakePendingScreenshots() {
        // Taken off the list before they run: an act may bring the driver back in here.
        std::vector<TPendingShot> due;
        for (auto it = FPending.begin(); it != FPending.end();) {
            if (Form && it->Condition()) {
                due.push_back(std::move(*it));
                it = FPending.erase(it);
            } else {
                ++it;
            }
        }
        for (TPendingShot& shot : due) {
            // An act runs from a timer of its own: this one must stay free to answer the boxes it brings up.
            if (shot.Act)
                QTimer::singleShot(0, qApp, std::move(shot.Act));
            else if (Form && !SaveScreenshot(*Form, shot.Name).isEmpty())
                Saved << shot.Name;
        }
    }
    void AnswerTimeoutBox() {
        TakePendingScreenshots();
        QWidget* box = QApplication::activeModalWidget();
        const bool timeoutBox = box && box->objectName() == QLatin1String("TimeoutMessageBox");
        if (FBoxOpenedAt >= 0 && (!timeoutBox || box != FAnswered)) {
            SummaryOpenMs = TestClock().Elapsed() - FBoxOpenedAt;
            FBoxOpenedAt = -1;
        }
        if (!timeoutBox) return;
        auto* button = box->findChild<QPushButton*>(QStringLiteral("TimeoutButton"));
        if (box == FAnswered) {
            // Left to count down: a tenth of a second passes at each look.
            if (!LetSummaryCountDown) return;
            if (button && (CountdownCaptions.isEmpty() || CountdownCaptions.last() != button->text()))
                CountdownCaptions << button->text();
            TestClock().Advance(100);
            return;
        }
        FAnswered = box;
        QString text;
        for (QLabel* label : box->findChildren<QLabel*>()) text += label->text();
        Boxes << text;
        if (!SummaryScreenshot.isEmpty() && Boxes.size() == 1)
            SummaryScreenshotSaved = !SaveScreenshot(*box, SummaryScreenshot).isEmpty();
        if (LetSummaryCountDown) {
            FBoxOpenedAt = TestClock().Elapsed();
            if (button) CountdownCaptions << button->text();
        } else if (button) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
};
