#pragma once
// The bundled sample machine (data/sample-machine.tar.gz) for a test: unpacked
// into a folder, and, for a test that begins at the wizard, given the file
// cache a finished initial set-up leaves.
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <filesystem>

#include "foundation/file_system_cache.h"
#include "platform/machine.h"

// Unpacks the sample machine into To (made when missing) with tar, in a child made by fork: the
// thread checker follows such a child, while QProcess's child, which shares
// this process's memory until it runs tar, leaves the checker blind to the
// locks of every later thread.
inline bool UnpackSampleMachine(const QString& To, QString& Why) {
    if (!QDir().mkpath(To)) {
        Why = QStringLiteral("cannot make ") + To;
        return false;
    }
    const QByteArray archive = VEXLO_SOURCE_DIR "/data/sample-machine.tar.gz";
    const QByteArray folder = QFile::encodeName(To);
    const pid_t child = fork();
    if (child < 0) {
        Why = QStringLiteral("fork failed");
        return false;
    }
    if (child == 0) {
        execlp("tar", "tar", "-xzf", archive.constData(), "-C", folder.constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            Why = QStringLiteral("waitpid failed");
            return false;
        }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Why = QStringLiteral("tar ended with status %1").arg(status);
        return false;
    }
    return true;
}

// Writes "FileCache.dat" into the program's cache folder of the machine in
// MachineFolder as a finished initial set-up leaves it, so that the program
// starts on the wizard: every file of C: by its name, in path order. The
// machine is opened for the write only; the current one stays current.
inline bool PutFinishedSetUp(const QString& MachineFolder, QString* Why = nullptr) {
    const std::filesystem::path drive =
        QFile::encodeName(MachineFolder + QStringLiteral("/drive_c")).toStdString();
    QStringList files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive, error)) {
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        const QString relative = QString::fromStdString(entry.path().lexically_relative(drive).string());
        files << QStringLiteral("C:\\") + QString(relative).replace(u'/', u'\\');
    }
    files.sort();
    TFileSystemCache cache;
    for (const QString& file : files) cache.AddFile(file);

    QString reason;
    TMachineOptions options;
    options.ServerRoot = MachineFolder + QStringLiteral("/no-server");
    TMachine* before = CurrentMachine();
    std::unique_ptr<TMachine> machine = TMachine::Open(MachineFolder, options, reason);
    bool saved = false;
    if (machine) {
        SetCurrentMachine(machine.get());
        DWORD code = 0;
        saved =
            cache.SaveToFile(QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Cache\\FileCache.dat"), &code);
        if (!saved) reason = QStringLiteral("FileCache.dat not written (error %1)").arg(code);
        SetCurrentMachine(before);
    }
    if (Why) *Why = reason;
    return saved;
}
