#pragma once
// A fresh copy of the bundled sample machine for a test of the wizard on it:
// unpacked into a temporary folder with the file cache of a finished initial
// set-up, opened as the current machine, given the program's English.lng,
// and the program's start-up work done up to its first window. Its end lets
// the program's queued end run out and frees the windows, as
// TWizardMachine's does.
//
//   TSampleWizardMachine m;
//   ASSERT_TRUE(m.Start()) << m.Why.toStdString();
//   TWizardDriver d;
//   d.Show();
// Header only, like wizard_driver.h.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "core/window_layout.h"
#include "platform/machine.h"
#include "support/core_fixture.h"
#include "support/sample_machine.h"
#include "support/windows/wizard_driver.h"

class TSampleWizardMachine {
public:
    TSampleWizardMachine() = default;
    ~TSampleWizardMachine() {
        if (!FStarted) return;
        EndWizardProgram();
        SetCurrentMachine(nullptr);
    }
    TSampleWizardMachine(const TSampleWizardMachine&) = delete;
    TSampleWizardMachine& operator=(const TSampleWizardMachine&) = delete;

    // False with Why when the copy could not be made or opened.
    bool Start() {
        if (!Copy.isValid()) return Fail(QStringLiteral("no temporary folder"));
        if (!UnpackSampleMachine(Copy.path(), Why) || !PutFinishedSetUp(Copy.path(), &Why)) return false;
        QFile lng(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
        const QString languages =
            Copy.filePath(QStringLiteral("drive_c/Program Files (x86)/Vexlo/Languages"));
        QFile out(languages + QStringLiteral("/English.lng"));
        if (!lng.open(QIODevice::ReadOnly) || !QDir().mkpath(languages) || !out.open(QIODevice::WriteOnly) ||
            out.write(lng.readAll()) != lng.size())
            return Fail(QStringLiteral("English.lng not copied"));
        out.close();
        TMachineOptions options;
        options.ServerRoot = Copy.filePath(QStringLiteral("no-server"));
        Machine = TMachine::Open(Copy.path(), options, Why);
        if (!Machine) return false;
        SetCurrentMachine(Machine.get());
        FStarted = true;
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
        StartWizardProgram();
        return true;
    }
    // The machine folder.
    QString Folder() const { return Copy.path(); }

    TCoreFixture Core;  // clean global records
    QTemporaryDir Copy;
    std::unique_ptr<TMachine> Machine;
    QString Why;

private:
    bool FStarted = false;
    bool Fail(const QString& Reason) {
        Why = Reason;
        return false;
    }
};
