// Starts the platform and the foundation the way the program's main does, on
// a small machine made in a temporary folder, makes a few calls through the
// foundation, stops in the opposite order and says whether all went well.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "foundation/file_utils.h"
#include "foundation/foundation_start.h"
#include "foundation/string_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "platform/platform_start.h"

namespace {

bool MakeMachine(const QString& Folder) {
    QDir dir(Folder);
    if (!dir.mkpath(QStringLiteral("drive_c/windows/system32")) || !dir.mkpath(QStringLiteral("dosdevices")))
        return false;
    if (!QFile::link(QStringLiteral("../drive_c"), dir.filePath(QStringLiteral("dosdevices/c:"))))
        return false;
    QFile hive(dir.filePath(QStringLiteral("system.reg")));
    return hive.open(QIODevice::WriteOnly) && hive.write("WINE REGISTRY Version 2\n#arch=win64\n") > 0;
}

int Fail(const char* What) {
    std::printf("start check: failed: %s\n", What);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !MakeMachine(folder.path())) return Fail("cannot make the machine folder");
    QString error;
    TMachineOptions options;
    options.ServerRoot = folder.filePath(QStringLiteral("no-server"));
    auto machine = TMachine::Open(folder.path(), options, error);
    if (!machine) return Fail(qPrintable(error));

    TPlatformStart platform;
    platform.Machine = machine.get();
    StartPlatform(platform);
    StartFoundation(TFoundationStart());

    const bool expanded = ExpandEnvironmentString(QStringLiteral("%SystemRoot%\\x")) == "C:\\windows\\x";
    const bool wow64 = Is64bitWindows();
    const bool utc = MachineTimeZone() == QTimeZone::utc();

    StopFoundation();
    StopPlatform();
    if (!expanded) return Fail("the environment was not reached");
    if (!wow64) return Fail("the machine did not read as 64-bit");
    if (!utc) return Fail("the time zone was not UTC");
    std::printf("start check: ok\n");
    return 0;
}
