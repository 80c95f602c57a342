/*
 * Keeps the window in a QPointer, which becomes null on its destruction.
 */
#include "components/main_window.h"

#include <QPointer>

namespace {
QPointer<QWidget> GMainWindow;
}

QWidget* ApplicationMainWindow() {
    return GMainWindow;
}

void SetApplicationMainWindow(QWidget* Window) {
    GMainWindow = Window;
}
