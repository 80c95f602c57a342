#pragma once
// What every test program installs before its tests run: an offscreen Qt
// application on the main thread, a virtual clock, a scripted message box and
// a recording address opener (the shell journal is cleared with them). All are
// reset before each test.
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/shell_execute.h"

TVirtualClock& TestClock();
TScriptedMessageBox& TestMessageBox();
TRecordingUrlOpener& TestUrlOpener();
