#pragma once
// Every key and value of the open machine's registry, a line each, read
// through the machine's own calls in the 64-bit view (where "Wow6432Node" is
// a key like any other): "KEY <root>\<path>" in lower case, and
// "VAL <root>\<path>|<name>|<type>|<data in hex>". Two snapshots taken before
// and after a run tell what the run took out, wrote or left byte for byte.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/machine.h"
#include "platform/registry_api.h"

inline void RegistrySnapshotOf(HKEY Root, const QString& Name, const QString& Path, QStringList& Lines) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
    const QString where = Name + u'\\' + Path;
    Lines << QStringLiteral("KEY ") + where.toLower();
    for (DWORD i = 0;; ++i) {
        QString value;
        DWORD type = 0, size = 0;
        if (RegEnumValueW(key, i, &value, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        QByteArray data(int(size), '\0');
        RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        Lines << QStringLiteral("VAL ") + where.toLower() + u'|' + value + u'|' + QString::number(type) +
                     u'|' + QString::fromLatin1(data.left(int(size)).toHex());
    }
    QStringList subKeys;
    for (DWORD i = 0;; ++i) {
        QString sub;
        if (RegEnumKeyExW(key, i, &sub, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys << sub;
    }
    RegCloseKey(key);
    for (const QString& sub : subKeys)
        RegistrySnapshotOf(Root, Name, Path.isEmpty() ? sub : Path + u'\\' + sub, Lines);
}

// HKEY_LOCAL_MACHINE ("hklm") and HKEY_CURRENT_USER ("hkcu").
inline QSet<QString> RegistrySnapshot() {
    QStringList lines;
    RegistrySnapshotOf(HKEY_LOCAL_MACHINE, QStringLiteral("hklm"), QString(), lines);
    RegistrySnapshotOf(HKEY_CURRENT_USER, QStringLiteral("hkcu"), QString(), lines);
    return QSet<QString>(lines.begin(), lines.end());
}

// The registry as the machine's hive files on the disk hold it now: the
// files copied beside its facts into a machine folder of their own (an empty
// drive C:), opened there and read as RegistrySnapshot reads the open one.
inline QSet<QString> SavedRegistrySnapshot(const QString& MachineFolder) {
    QTemporaryDir folder;
    for (const char* name : {"system.reg", "user.reg", "userdef.reg", "machine.json"}) {
        const QString from = MachineFolder + u'/' + QLatin1String(name);
        if (QFile::exists(from) && !QFile::copy(from, folder.filePath(QLatin1String(name)))) return {};
    }
    QDir(folder.path()).mkdir(QStringLiteral("drive_c"));
    QDir(folder.path()).mkdir(QStringLiteral("dosdevices"));
    QFile::link(QStringLiteral("../drive_c"), folder.filePath(QStringLiteral("dosdevices/c:")));
    TMachineOptions options;
    options.ServerRoot = folder.filePath(QStringLiteral("no-server"));
    QString why;
    std::unique_ptr<TMachine> machine = TMachine::Open(folder.path(), options, why);
    if (!machine) return {};
    TMachine* open = CurrentMachine();
    SetCurrentMachine(machine.get());
    const QSet<QString> lines = RegistrySnapshot();
    SetCurrentMachine(open);
    return lines;
}
