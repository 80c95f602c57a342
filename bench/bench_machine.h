#pragma once
// The smallest machine a benchmark works in: drive C: and an empty 64-bit
// registry in a folder, opened and made current.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <memory>

#include "platform/machine.h"

// Lays out drive C: (with the folder Below, relative to drive_c) and system.reg in Root.
inline bool LayOutBenchMachine(const QString& Root, const QString& Below) {
    QDir root(Root);
    if (!root.mkpath(QStringLiteral("drive_c/") + Below) || !root.mkpath(QStringLiteral("dosdevices")))
        return false;
    if (symlink("../drive_c", QFile::encodeName(root.filePath("dosdevices/c:")).constData()) != 0)
        return false;
    QFile system(root.filePath("system.reg"));
    return system.open(QIODevice::WriteOnly) &&
           system.write("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n") >= 0;
}

// Opens the machine in Root and makes it current; nullptr, after saying why, when it cannot.
inline std::unique_ptr<TMachine> OpenBenchMachine(const QString& Root) {
    QString error;
    auto machine = TMachine::Open(Root, TMachineOptions(), error);
    if (!machine) {
        std::fprintf(stderr, "cannot open the machine: %s\n", qPrintable(error));
        return nullptr;
    }
    SetCurrentMachine(machine.get());
    return machine;
}
