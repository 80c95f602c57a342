#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/core_fixture.h"
#include "support/sample_machine.h"
#include "support/wine/pe_exports_image.h"

namespace {

struct TRun {
    int ExitCode = -1;
    QString Out, Err;
};

TRun RunProgram(const QString& MachineFolder) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), MachineFolder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VEXLO_PROGRAM), QStringList());
    TRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Without the file cache of a finished set-up the first window is the
// tutorial, which waits for a person: the program is still running three
// seconds after its start-up made the program's folders, and has said nothing.
TEST(Program, StartsOnAMachineAndWaitsInTheTutorial) {
    TMachineFixture m;
    m.Windows7().Folder(TCoreFixture::AppDir());
    m.Open();
    m.Close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), m.Folder());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VEXLO_PROGRAM), QStringList());
    QElapsedTimer waited;
    waited.start();
    const QString languages = TCoreFixture::App("Languages");
    while (waited.elapsed() < 60000 && process.state() != QProcess::NotRunning && !m.HostExists(languages))
        process.waitForFinished(100);
    // Once seen on a loaded 2-core machine, and not since: the program ended
    // here without its normal end (no settings written). Its way out is told:
    // a crash gives the signal that ended it (6: an abort, such as a
    // sanitizer's or an uncaught exception's; 9: killed from outside, such as
    // by the kernel short of memory; 13: a write to a closed pipe).
    EXPECT_FALSE(process.waitForFinished(3000))
        << "the tutorial waits; the program "
        << (process.exitStatus() == QProcess::CrashExit ? "was ended by signal " : "exited with code ")
        << process.exitCode() << " " << waited.elapsed()
        << " ms after its start, saying: " << process.readAllStandardError().toStdString();
    process.kill();
    process.waitForFinished();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), QString());
    for (const char* folder : {"Settings", "Cache", "Languages"})
        EXPECT_TRUE(m.HostExists(TCoreFixture::App(QString::fromLatin1(folder)))) << folder;
    // The settings are written when a window closes or the program ends, and
    // the waiting tutorial has done neither.
    EXPECT_FALSE(m.HostExists(TCoreFixture::App("Settings\\Directories.dat")));
    EXPECT_EQ(m.ReadHost(TCoreFixture::App("MainSettings.dat")), QByteArray())
        << "made empty by the verifier";
}

// Starts the program and waits (at most a minute) until its wizard has logged
// the welcome page, then ends it; the log's text, empty when it never came.
QString WizardLogOfARun(TMachineFixture& M) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), M.Folder());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VEXLO_PROGRAM), QStringList());
    QString log;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForFinished(100);
        log = QString::fromLatin1(M.ReadHost(TCoreFixture::App("Vexlo.log")));
        if (log.contains(QLatin1String("CurTab: 1"))) break;
    }
    process.kill();
    process.waitForFinished();
    return log;
}

TEST(Program, WithTheFileCacheOfAFinishedSetUpTheWizardComesFirst) {
    TMachineFixture m;
    const QByteArray client = pe_exports::ClientLibrary({"SRSetRestorePointW", "SRRemoveRestorePoint"});
    m.Windows7()
        .Folder(TCoreFixture::AppDir())
        .File(TCoreFixture::App("Cache\\FileCache.dat"), "x")
        .File(QStringLiteral("C:\\windows\\syswow64\\srclient.dll"), client);
    m.Open();
    m.Close();
    const QString log = WizardLogOfARun(m);
    EXPECT_TRUE(log.startsWith(QLatin1String("Vexlo Log\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(" - Step: cSTEP_WELCOME\r\n"))) << log.toStdString();
}

// The bundled sample machine, unpacked and given the language files as scripts/run.sh does
// and the file cache of a finished set-up: the wizard is the first window, and no box (System Restore's
// warning) holds it up.
TEST(Program, OnTheSampleMachineTheWizardIsTheFirstWindow) {
    TMachineFixture m;
    QString unpacked;
    ASSERT_TRUE(UnpackSampleMachine(m.Folder(), unpacked)) << unpacked.toStdString();
    QFile lng(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
    ASSERT_TRUE(lng.open(QIODevice::ReadOnly));
    m.File(TCoreFixture::App("Languages\\English.lng"), lng.readAll());
    ASSERT_TRUE(PutFinishedSetUp(m.Folder(), &unpacked)) << unpacked.toStdString();
    const QString log = WizardLogOfARun(m);
    EXPECT_TRUE(log.contains(QLatin1String(" - Step: cSTEP_WELCOME\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("\\Languages\\English.lng\r\n"))) << log.toStdString();
}

TEST(Program, AFolderThatIsNoMachineEndsWithStatus2) {
    QTemporaryDir empty;
    const TRun run = RunProgram(empty.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_FALSE(run.Err.isEmpty());
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_TRUE(QDir(empty.path()).isEmpty()) << "nothing written";
}

}  // namespace
