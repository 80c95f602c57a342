#pragma once
// The application's main window as the controls see it: the hint finds its
// component there, and a cover made for something that is no widget covers it.
// The core sets it as it makes the program's windows.
#include <QWidget>

// nullptr when the application has none (yet).
QWidget* ApplicationMainWindow();
void SetApplicationMainWindow(QWidget* Window);
