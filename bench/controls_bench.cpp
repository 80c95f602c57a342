// Times of the window controls: 10,000 message lines (a bold coloured prefix,
// the text and a line break) appended to the colour log, beside a plain text
// edit appending the same lines; and the overlay's tint of a 1920 x 1080
// snapshot, beside a painter filling the tint at the same opacity.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>

#include "components/color_log.h"
#include "components/form_overlay.h"

namespace {

// Runs Work exactly once and gives the elapsed time in nanoseconds. There is no warm-up and no
// repeat, so each figure printed is a single sample.
qint64 Time(const std::function<void()>& Work) {
    QElapsedTimer Timer;
    Timer.start();
    Work();
    return Timer.nsecsElapsed();
}

// The ratio is the control's time over the baseline's, so 2.00 means twice as slow. A baseline of
// 0 ns prints 0.00 instead of dividing by zero.
void Report(const char* Name, qint64 Ns, const char* BaselineName, qint64 BaselineNs) {
    std::printf("%-34s %9.2f ms   (%s: %.2f ms, ratio %.2f)\n", Name, double(Ns) / 1e6, BaselineName,
                double(BaselineNs) / 1e6, BaselineNs ? double(Ns) / double(BaselineNs) : 0.0);
}

constexpr int kLines = 10000;

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, whose constructor picks the platform plugin. A platform set
    // from outside is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    QStringList Prefixes, Texts;
    for (int I = 0; I < kLines; ++I) {
        // The texts are made ahead of both timings so that formatting is not measured. I = 3725
        // gives "[01:02:05] ".
        Prefixes << QStringLiteral("[%1:%2:%3] ")
                        .arg(I / 3600 % 24, 2, 10, QLatin1Char('0'))
                        .arg(I / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(I % 60, 2, 10, QLatin1Char('0'));
        Texts << QStringLiteral("Removed the left-over folder C:\\Program Files\\Vendor\\Program %1").arg(I);
    }

    QPlainTextEdit Plain;
    Plain.resize(600, 400);
    const qint64 PlainNs = Time([&] {
        // Joining the two parts is inside the timed loop. appendPlainText starts a new paragraph
        // itself, so there is no counterpart to NewLine.
        for (int I = 0; I < kLines; ++I) Plain.appendPlainText(Prefixes[I] + Texts[I]);
    });
    TColorLog Log;
    Log.resize(600, 400);
    Log.clear();
    const qint64 LogNs = Time([&] {
        for (int I = 0; I < kLines; ++I) {
            Log.SetTextBold(true);
            Log.SetTextColor(I % 2 ? 0x008000 : 0x0000C0);
            Log.AddText(Prefixes[I]);
            Log.SetTextBold(false);
            Log.SetTextColor(clWindowText);
            Log.AddText(Texts[I]);
            Log.NewLine();
        }
    });
    Report("colour log, 10,000 lines", LogNs, "QPlainTextEdit::appendPlainText", PlainNs);

    QImage Snapshot(1920, 1080, QImage::Format_RGB32);
    for (int Y = 0; Y < Snapshot.height(); ++Y) {
        // Format_RGB32 stores each pixel in 32 bits, which is what makes the cast to QRgb valid.
        auto* Row = reinterpret_cast<QRgb*>(Snapshot.scanLine(Y));
        for (int X = 0; X < Snapshot.width(); ++X) Row[X] = qRgb(X & 0xFF, Y & 0xFF, (X ^ Y) & 0xFF);
    }
    constexpr int kRounds = 20;
    QImage Painted = Snapshot;
    const qint64 FillNs = Time([&] {
        for (int R = 0; R < kRounds; ++R) {
            // Painted shares its pixels with Snapshot until the first painter opens, so one copy
            // of the image falls into the timed part.
            QPainter P(&Painted);
            P.setOpacity(180 / 255.0);
            P.fillRect(Painted.rect(), QColor(0x80, 0x80, 0x80));
        }
    });
    QImage Tinted = Snapshot;
    const qint64 TintNs = Time([&] {
        for (int R = 0; R < kRounds; ++R) TintImage(Tinted, 0x808080, 180);
    });
    // Both times are totals of all 20 rounds; divide by 20 for one image.
    Report("overlay tint, 1920 x 1080 (x20)", TintNs, "QPainter opacity fill", FillNs);
    return 0;
}
