#include "hivescrub/current_user_key.h"

#include "platform/clock.h"
#include "platform/registry_api.h"

namespace {

// Enough names to step past keys a crash of an earlier run may have left.
constexpr int kNameTries = 16;

bool KeyExists(HKEY Root, const QString& Path) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

QString MarkerName(DWORD Ticks) {
    return QStringLiteral("Temp_") + QStringLiteral("%1").arg(Ticks, 8, 16, QLatin1Char('0')).toUpper();
}

// Makes HKEY_CURRENT_USER\Software\<name> for a name nobody uses; empty when none could be made.
QString CreateMarker() {
    const DWORD ticks = GetTickCount();
    for (int i = 0; i < kNameTries; ++i) {
        const QString name = MarkerName(ticks + DWORD(i));
        const QString path = QStringLiteral("Software\\") + name;
        if (KeyExists(HKEY_CURRENT_USER, path)) continue;
        HKEY key = 0;
        DWORD disposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, QString(), 0, KEY_READ | KEY_WRITE, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return QString();  // not writable: no other name will do better
        RegCloseKey(key);
        if (disposition == REG_CREATED_NEW_KEY) return name;
        // Someone made it between the test and the creation: it is theirs.
    }
    return QString();
}

}  // namespace

QString DetectCurrentUserKey() {
    const QString marker = CreateMarker();
    if (marker.isEmpty()) return QString();
    QString result;
    HKEY users = 0;
    if (RegOpenKeyExW(HKEY_USERS, QString(), 0, KEY_READ, &users) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            QString name;
            const LONG error =
                RegEnumKeyExW(users, index, &name, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (error != ERROR_SUCCESS) break;
            if (KeyExists(HKEY_USERS, name + QStringLiteral("\\Software\\") + marker)) {
                result = QStringLiteral("HKEY_USERS\\") + name;
                break;
            }
        }
        RegCloseKey(users);
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\") + marker);
    return result;
}
