// message_bench: 10,000 distinct error lines written through the message
// manager into a window's message panel, against appending the same lines to
// a plain QTextEdit in the same run; and xf2_ShowForm of a window of 300
// controls, against showing the same controls on a plain QWidget. Prints
// lines/s, milliseconds and the ratios.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <algorithm>
#include <cstdio>

#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/window_registry.h"
#include "core/xform.h"
#include "platform/threads.h"

namespace {

// Each round writes this many lines, and the manager's counter runs on over all rounds, so the
// check after the last one expects 50,000.
constexpr int kLines = 10000;
constexpr int kControls = 300;
constexpr int kRounds = 5;

double Seconds(const QElapsedTimer& Timer) {
    return double(Timer.nsecsElapsed()) / 1e9;
}

QString Line(int Round, int I) {
    return QStringLiteral("The file C:\\Data\\Folder %1\\file %2.dat could not be read.").arg(Round).arg(I);
}

// Makes four kinds of control in turn, 75 of each. Parent owns them, so nothing here deletes them.
void AddControls(QWidget* Parent) {
    for (int i = 0; i < kControls; ++i) {
        QWidget* control = nullptr;
        switch (i % 4) {
            case 0:
                control = new QLabel(QStringLiteral("Label %1").arg(i), Parent);
                break;
            case 1:
                control = new QLineEdit(QStringLiteral("Text %1").arg(i), Parent);
                break;
            case 2:
                control = new QPushButton(QStringLiteral("Button %1").arg(i), Parent);
                break;
            default:
                control = new QCheckBox(QStringLiteral("Option %1").arg(i), Parent);
                break;
        }
        control->setObjectName(QStringLiteral("Control%1").arg(i));
        // Six columns 100 pixels apart, rows 9 pixels apart, so neighbouring rows overlap. Control
        // 299 is in column 5, row 49, at (505, 446), still inside the 675 by 525 given to the
        // plain widget.
        control->setGeometry(5 + (i % 6) * 100, 5 + (i / 6) * 9, 95, 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is made, so it must be set first. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMainThread();
    Tools.MsgManager = new TMessageManager();

    // Larger than a real round could take, so the first round always replaces it.
    double best = 1e9, bestPlain = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        TXForm form;
        form.setObjectName(QStringLiteral("BenchForm"));
        form.resize(600, 400);
        form.show();
        // Handles the events left by opening the window before the clock starts, so they don't
        // count as message time.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        // The text is built inside the timed loop here and in the baseline, so both figures carry
        // that cost.
        for (int i = 0; i < kLines; ++i) Tools.MsgManager->ShowErrorMessage(&form, Line(round, i));
        best = std::min(best, Seconds(timer));

        QTextEdit plain;
        plain.resize(600, 100);
        plain.setReadOnly(true);
        plain.show();
        QApplication::processEvents();
        timer.restart();
        for (int i = 0; i < kLines; ++i)
            plain.append(QStringLiteral("[12:00:00 - Error]: ") + Line(round, i));
        bestPlain = std::min(bestPlain, Seconds(timer));
        // The counter is never reset between rounds: after the third it must read 30,000. A
        // shortfall would make the rate meaningless, so the run ends with an error.
        if (Tools.MsgManager->MessagesShown() != kLines * (round + 1)) {
            std::fprintf(stderr, "lines were dropped: %d shown\n", Tools.MsgManager->MessagesShown());
            return 1;
        }
    }
    const double rate = kLines / best, plainRate = kLines / bestPlain;
    std::printf("message panel: %d lines through ShowErrorMessage  %.0f lines/s (%.1f ms)\n", kLines, rate,
                best * 1000);
    std::printf("plain QTextEdit append (baseline)                 %.0f lines/s (%.1f ms)\n", plainRate,
                bestPlain * 1000);
    // A ratio of rates: above 1 the panel is the faster. The last ratio printed is one of times
    // and reads the other way.
    std::printf("ratio panel / plain: %.2f\n", rate / plainRate);

    double show = 1e9, showPlain = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Clears the previous round's registration, so that number 153 is registered and created
        // anew each time.
        xf2_UnregisterForms();
        xf2_RegisterForm(153, [] {
            auto* form = new TXForm();
            form->setObjectName(QStringLiteral("VexloForm"));
            AddControls(form);
            return form;
        });
        // Creation is requested and its events handled before the timer starts, leaving the show
        // to be measured.
        xf2_CreateForm(153);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        if (!xf2_ShowForm(153)) return 1;
        show = std::min(show, Seconds(timer));

        QWidget plain;
        AddControls(&plain);
        plain.resize(675, 525);
        QApplication::processEvents();
        timer.restart();
        plain.show();
        // show() leaves part of its work to posted events, so they are handled before the time is
        // read.
        QApplication::processEvents();
        showPlain = std::min(showPlain, Seconds(timer));
    }
    xf2_UnregisterForms();
    std::printf("xf2_ShowForm of %d controls: %.2f ms\n", kControls, show * 1000);
    std::printf("plain QWidget show of %d controls (baseline): %.2f ms\n", kControls, showPlain * 1000);
    std::printf("ratio show / plain: %.2f\n", show / showPlain);
    ResetGlobalRecords();
    return 0;
}
