#pragma once
// What every test program installs before its tests run: an offscreen Qt
// application on the main thread, a virtual clock and a scripted message box.
// Both are reset before each test.
#include "platform/clock.h"
#include "platform/message_box.h"

TVirtualClock& TestClock();
TScriptedMessageBox& TestMessageBox();
