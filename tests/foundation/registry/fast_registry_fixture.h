#pragma once
// Machines for the registry-accessor tests, built with the machine fixture,
// and direct looks at the registry that bypass the accessor.
#include <gtest/gtest.h>

#include <QString>

#include "foundation/wow64_detector.h"
#include "platform/registry_api.h"
#include "support/detected_machine.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

// A machine for the accessor tests: no Windows 7 layout, only what a test adds.
class TRegistryMachine : public TDetectedMachine {
public:
    explicit TRegistryMachine(bool Win64) : TDetectedMachine(Win64, false) {}
};

// The view flag that reaches a path as it is stored (the 64-bit view of a 64-bit machine).
constexpr DWORD kNativeView = KEY_WOW64_64KEY;

inline bool KeyThere(HKEY Root, const QString& Path, DWORD View = kNativeView) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value as text (REG_SZ) or as decimal (REG_DWORD); "<no key>" / "<no value>".
inline QString ValueThere(HKEY Root, const QString& Path, const QString& Name, DWORD View = kNativeView) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS)
        return QStringLiteral("<no key>");
    BYTE data[1024];
    DWORD size = sizeof data;
    DWORD type = 0;
    const LONG error = RegQueryValueExW(key, Name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return QStringLiteral("<no value>");
    if (type == REG_DWORD) return QString::number(*reinterpret_cast<const DWORD*>(data));
    QString text(reinterpret_cast<const QChar*>(data), int(size / 2));
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

inline bool CreateThere(HKEY Root, const QString& Path, DWORD View = kNativeView) {
    HKEY key = 0;
    if (RegCreateKeyExW(Root, Path, 0, QString(), 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

inline bool SetStringThere(HKEY Root, const QString& Path, const QString& Name, const QString& Text,
                           DWORD View = kNativeView) {
    HKEY key = 0;
    if (RegCreateKeyExW(Root, Path, 0, QString(), 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG error = RegSetValueExW(key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.utf16()),
                                      DWORD(Text.size() + 1) * 2);
    RegCloseKey(key);
    return error == ERROR_SUCCESS;
}
