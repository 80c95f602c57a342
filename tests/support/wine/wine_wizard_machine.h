#pragma once
// A prefix Wine made, opened as the program's machine for a test of the wizard
// on it: the program's English.lng in its folder, the file cache of a finished
// initial set-up, and the program's start-up work done up to its first window.
// Its end lets the program's queued end run out and frees the windows.
//
//   TWineWizardMachine m;
//   ASSERT_TRUE(m.Start(wine.Path(), why)) << why.toStdString();
//   TWizardDriver d;
//   d.Show();
// Header only, like wizard_driver.h.
#include <QDir>
#include <QFile>
#include <memory>

#include "core/window_layout.h"
#include "platform/machine.h"
#include "support/core_fixture.h"
#include "support/sample_machine.h"
#include "support/windows/wizard_driver.h"

class TWineWizardMachine {
public:
    TWineWizardMachine() = default;
    TWineWizardMachine(const TWineWizardMachine&) = delete;
    TWineWizardMachine& operator=(const TWineWizardMachine&) = delete;
    ~TWineWizardMachine() {
        if (!FStarted) return;
        EndWizardProgram();
        SetCurrentMachine(nullptr);
    }

    bool Start(const QString& Prefix, QString& Why) {
        // The program's folder as the test's records name it, and where the program's file lies on
        // this machine (%ProgramFiles%: a 64-bit process on a prefix of 64-bit Wine alone).
        for (const char* folder : {"Program Files (x86)", "Program Files"}) {
            const QString languages = Prefix + QStringLiteral("/drive_c/") + QLatin1String(folder) +
                                      QStringLiteral("/Vexlo/Languages");
            QFile::remove(languages + QStringLiteral("/English.lng"));
            if (!QDir().mkpath(languages) || !QDir().mkpath(languages + QStringLiteral("/../Cache")) ||
                !QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"),
                             languages + QStringLiteral("/English.lng"))) {
                Why = QStringLiteral("English.lng not copied");
                return false;
            }
        }
        if (!PutFinishedSetUp(Prefix, &Why)) return false;
        TMachineOptions options;
        options.ServerRoot = Prefix + QStringLiteral("/no-server");
        Machine = TMachine::Open(Prefix, options, Why);
        if (!Machine) return false;
        SetCurrentMachine(Machine.get());
        FStarted = true;
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
        StartWizardProgram();
        return true;
    }

    TCoreFixture Core;  // clean global records
    std::unique_ptr<TMachine> Machine;

private:
    bool FStarted = false;
};
