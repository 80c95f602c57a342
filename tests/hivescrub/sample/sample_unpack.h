#pragma once
// The bundled sample machine (data/sample-machine.tar.gz) unpacked for a test.
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>

// Unpacks the sample machine into To with tar, in a child made by fork: the
// thread checker follows such a child, while QProcess's child, which shares
// this process's memory until it runs tar, leaves the checker blind to the
// locks of every later thread.
inline bool Unpack(const QString& To, QString& Why) {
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
