#pragma once
// Screenshots of the windows a person would look at, written into the build
// folder as <build>/screenshots/NAME.png for review; tests never compare them.
#include <QDir>
#include <QString>
#include <QWidget>

// <build>/screenshots, where every screenshot goes.
QString ScreenshotFolder();

// The path written, or an empty text when it could not be written.
inline QString SaveScreenshot(QWidget& Widget, const QString& Name) {
    const QString Dir = ScreenshotFolder();
    if (!QDir().mkpath(Dir)) return {};
    const QString Path = Dir + QLatin1Char('/') + Name + QStringLiteral(".png");
    return Widget.grab().save(Path, "PNG") ? Path : QString();
}
