#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "platform/clock.h"
#include "platform/exit_windows.h"
#include "platform/internet.h"
#include "platform/platform_start.h"
#include "platform/privileges.h"
#include "support/test_env.h"
#include "support/test_layers.h"

namespace {

std::unique_ptr<TVirtualClock> GClock;
TScriptedMessageBox GMessageBox;
TRecordingUrlOpener GUrlOpener;

// Each test starts with a fresh virtual clock and an empty message-box record.
class TResetEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        // The old clock is destroyed here, so the platform must get the new one at once, and a
        // reference from TestClock must not outlive its test.
        GClock = std::make_unique<TVirtualClock>();
        SetPlatformClock(GClock.get());
        GMessageBox.Clear();
        GUrlOpener.Clear();
        ClearShellJournal();
        ClearSessionEndJournal();
        ResetTokenPrivileges();
        SetInternetTimeout(0);
    }
};

}  // namespace

TVirtualClock& TestClock() {
    return *GClock;
}
TScriptedMessageBox& TestMessageBox() {
    return GMessageBox;
}
TRecordingUrlOpener& TestUrlOpener() {
    return GUrlOpener;
}

int main(int argc, char** argv) {
    // Must be set before QApplication is created, which reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    GClock = std::make_unique<TVirtualClock>();
    TPlatformStart start;
    start.Clock = GClock.get();
    start.MessageBoxes = &GMessageBox;
    start.UrlOpener = &GUrlOpener;
    StartPlatform(start);
    StartTestLayersAbovePlatform();
    // GoogleTest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new TResetEnvironment);
    const int result = RUN_ALL_TESTS();
    StopTestLayersAbovePlatform();
    StopPlatform();
    return result;
}
