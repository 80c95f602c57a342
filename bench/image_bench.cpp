// Frames per second of the image tab control's two heavy bitmap routines on
// a 1920 × 1080 picture, each beside QPainter doing the same work in the
// same run: the transparency increase beside an opacity fill (the picture
// drawn at 1 - percent opacity onto a cleared bitmap), the nine-slice
// stretch beside drawImage into the same nine rectangles.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>
#include <functional>

#include "components/image_bitmaps.h"

namespace {

// Both measurements follow one path: MakePicture supplies the source, Rate turns a drawing closure
// into frames per second, and Report prints a pair of rates on one line. The closures reuse
// bitmaps that main allocates outside them, and the stretch pair even shares one target. The nine
// rectangles of the baseline are computed before its timing starts.
constexpr int kWidth = 1920, kHeight = 1080;

// The fixed seed gives the same picture on each run, so figures from different runs stay
// comparable. Alpha is random per pixel, and qPremultiply scales the colours by it because the
// premultiplied format expects no colour value above its alpha.
QImage MakePicture() {
    QImage Image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator Random(17);
    for (int y = 0; y < kHeight; ++y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int a = int(Random.bounded(256));
            Line[x] = qPremultiply(qRgba(x % 256, y % 256, (x + y) % 256, a));
        }
    }
    return Image;
}

// Frames per second of Work, run for about half a second.
double Rate(const std::function<void()>& Work) {
    Work();  // warm up
    QElapsedTimer Timer;
    Timer.start();
    int Frames = 0;
    // The loop goes on until both half a second and three frames are reached. Frames of 400 ms
    // stop after the third, at 1.2 s, which gives 2.5 frames per second.
    while (Timer.elapsed() < 500 || Frames < 3) {
        Work();
        ++Frames;
    }
    return Frames * 1000.0 / double(Timer.nsecsElapsed() / 1000000.0);
}

// The ratio is baseline over ours in frames per second, so below 1 means our routine is faster:
// 200 against 100 prints 0.50.
void Report(const char* Name, double Ours, const char* BaselineName, double Baseline) {
    std::printf("%-32s %9.1f frames/s   %-30s %9.1f frames/s   ratio %.2f\n", Name, Ours, BaselineName,
                Baseline, Baseline / Ours);
}

// Right and Bottom are exclusive, unlike QRect's own right() and bottom(). Edges(1856, 0, 1920,
// 48) is 64 wide and 48 high, and neighbours sharing an edge value neither overlap nor leave a
// gap.
QRect Edges(int Left, int Top, int Right, int Bottom) {
    return QRect(Left, Top, Right - Left, Bottom - Top);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    const QImage Picture = MakePicture();
    std::printf("image_bench: %d x %d premultiplied ARGB\n", kWidth, kHeight);

    QImage Faded;
    const double Fade = Rate([&] { BitmapTransparencyIncrease(Picture, Faded, 40); });
    QImage Painted(Picture.size(), QImage::Format_ARGB32_Premultiplied);
    const double Opacity = Rate([&] {
        // Without clearing, each frame would blend over the one before.
        Painted.fill(Qt::transparent);
        QPainter P(&Painted);
        P.setOpacity(0.6);
        P.drawImage(0, 0, Picture);
    });
    Report("BitmapTransparencyIncrease 40%", Fade, "QPainter opacity 0.6", Opacity);

    const QRect Dest(0, 0, 2560, 1440);
    QImage Target(Dest.size(), QImage::Format_ARGB32_Premultiplied);
    Target.fill(Qt::transparent);
    const int w = 64, h = 48;
    const double Stretch = Rate([&] {
        QPainter P(&Target);
        AlphaBitmapStretchDraw(P, Picture, Dest, h, w);
    });
    const int sw = kWidth, sh = kHeight, dw = Dest.width(), dh = Dest.height();
    // Corners come first, then left and right, top and bottom, and the centre. Targets must keep
    // this order, as the loop pairs them by index. Corners stay 64 x 48, while the centre grows
    // from 1792 x 984 to 2432 x 1344.
    const QRect Sources[9] = {Edges(0, 0, w, h),          Edges(sw - w, 0, sw, h),
                              Edges(0, sh - h, w, sh),    Edges(sw - w, sh - h, sw, sh),
                              Edges(0, h, w, sh - h),     Edges(sw - w, h, sw, sh - h),
                              Edges(w, 0, sw - w, h),     Edges(w, sh - h, sw - w, sh),
                              Edges(w, h, sw - w, sh - h)};
    const QRect Targets[9] = {Edges(0, 0, w, h),          Edges(dw - w, 0, dw, h),
                              Edges(0, dh - h, w, dh),    Edges(dw - w, dh - h, dw, dh),
                              Edges(0, h, w, dh - h),     Edges(dw - w, h, dw, dh - h),
                              Edges(w, 0, dw - w, h),     Edges(w, dh - h, dw - w, dh),
                              Edges(w, h, dw - w, dh - h)};
    const double Plain = Rate([&] {
        QPainter P(&Target);
        for (int i = 0; i < 9; ++i) P.drawImage(Targets[i], Picture, Sources[i]);
    });
    Report("AlphaBitmapStretchDraw to 2560", Stretch, "QPainter drawImage x 9", Plain);
    return 0;
}
