#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/core_fixture.h"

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

TEST(Program, StartsOnAMachineAndEndsForWantOfAFirstWindow) {
    TMachineFixture m;
    m.Windows7().Folder(TCoreFixture::AppDir());
    m.Open();
    m.Close();
    const TRun run = RunProgram(m.Folder());
    EXPECT_EQ(run.ExitCode, 3) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("first window 106 is not built yet\n"));
    for (const char* folder : {"Settings", "Cache", "Languages"})
        EXPECT_TRUE(m.HostExists(TCoreFixture::App(QString::fromLatin1(folder)))) << folder;
    const QString directories = QString::fromUtf8(m.ReadHost(TCoreFixture::App("Settings\\Directories.dat")));
    EXPECT_TRUE(directories.contains("Cache=\\Cache\\")) << directories.toStdString();
    EXPECT_FALSE(m.HostExists(TCoreFixture::App("MainSettings.dat"))) << "the verifier's to make";

    // With the file cache of a finished set-up, the wizard comes first.
    m.File(TCoreFixture::App("Cache\\FileCache.dat"), "x");
    EXPECT_EQ(RunProgram(m.Folder()).Out, QStringLiteral("first window 153 is not built yet\n"));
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
