#pragma once
// The smallest machine a benchmark works in: drive C: and an empty 64-bit
// registry in a folder, opened and made current.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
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

// A hive of Keys made-up keys below Software\VendorNNN\Product N\PartN, each
// with ValuesPerKey values of four kinds (paths, numbers, bytes, texts), the same
// for the same Seed; RelativeTo is the hive's root as its header names it (REGISTRY\\Machine).
inline QByteArray GeneratedHive(const char* RelativeTo, int Keys, int ValuesPerKey, quint32 Seed) {
    QRandomGenerator random(Seed);
    QByteArray out = "WINE REGISTRY Version 2\n;; All keys relative to ";
    out += RelativeTo;
    out += "\n\n#arch=win64\n";
    out.reserve(qsizetype(Keys) * 400);
    for (int k = 0; k < Keys; ++k) {
        const int vendor = k / 1000, product = (k / 20) % 50, part = k % 20;
        out += QStringLiteral(
                   "\n[Software\\\\Vendor%1\\\\Product %2\\\\Part%3] 1797366428\n#time=1dd8cd2a820f68e\n")
                   .arg(vendor, 3, 10, QLatin1Char('0'))
                   .arg(product)
                   .arg(part)
                   .toLatin1();
        for (int v = 0; v < ValuesPerKey; ++v) {
            switch ((k + v) % 4) {
                case 0:
                    out += QStringLiteral(
                               "\"Path%1\"=\"C:\\\\Program Files\\\\Vendor%2\\\\bin\\\\tool%3.exe\"\n")
                               .arg(v)
                               .arg(vendor)
                               .arg(random.bounded(1000))
                               .toLatin1();
                    break;
                case 1:
                    out += QStringLiteral("\"Count%1\"=dword:%2\n")
                               .arg(v)
                               .arg(random.generate(), 8, 16, QLatin1Char('0'))
                               .toLatin1();
                    break;
                case 2: {
                    out += QStringLiteral("\"Blob%1\"=hex:").arg(v).toLatin1();
                    const int length = 8 + int(random.bounded(40));
                    int column = 12;
                    for (int i = 0; i < length; ++i) {
                        out += QByteArray::number(random.bounded(256), 16).rightJustified(2, '0');
                        column += 2;
                        if (i + 1 < length) {
                            out += ',';
                            if (++column > 76) {
                                out += "\\\n  ";
                                column = 2;
                            }
                        }
                    }
                    out += '\n';
                    break;
                }
                default:
                    out += QStringLiteral("\"Name%1\"=str(2):\"%SystemRoot%\\\\caf\\xe9 %2\"\n")
                               .arg(v)
                               .arg(k)
                               .toLatin1();
            }
        }
    }
    return out;
}
