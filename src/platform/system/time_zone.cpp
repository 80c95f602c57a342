/*
 * Answers which time the current machine's zone keeps, by joining two sources. The zone's key name
 * comes from the machine's facts; its display names come from the registry, and its offsets from
 * Qt's time-zone data, reached through the IANA name for that key. The result is built in a local
 * structure and copied out at the end, so a failed call leaves the caller's structure as it was.
 */
#include "platform/time_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/registry_api.h"

namespace {

// A value of the zone's key below "Time Zones", where the machine has it.
QString ZoneText(const QString& KeyName, const QString& Value) {
    const QString path =
        QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\") + KeyName;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return QString();
    QByteArray data(1024, '\0');
    DWORD type = 0;
    DWORD size = DWORD(data.size());
    const LONG error =
        RegQueryValueExW(key, Value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || type != REG_SZ) return QString();
    // size counts bytes, two for each UTF-16 unit, and may include the closing zero. "CET" stored
    // with it is 8 bytes, so 4 units, cut to 3 below.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), size / 2);
    const qsizetype end = text.indexOf(QChar(u'\0'));
    return end < 0 ? text : text.left(end);
}

QTimeZone ZoneOfKey(const QString& KeyName) {
    if (KeyName.isEmpty() || KeyName == QLatin1String("UTC")) return QTimeZone::utc();
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(KeyName.toUtf8());
    if (iana.isEmpty()) return QTimeZone::utc();
    const QTimeZone zone(iana);
    return zone.isValid() ? zone : QTimeZone::utc();
}

// Whether the zone keeps daylight time in Year: some zones kept it once and
// no longer do, and Windows answers for the rules in force.
bool KeepsDaylightTime(const QTimeZone& Zone, int Year) {
    // Mid-January and mid-July, because daylight time falls in one or the other depending on the
    // hemisphere.
    for (int month : {1, 7})
        if (Zone.isDaylightTime(QDateTime(QDate(Year, month, 15), QTime(12, 0), Qt::UTC))) return true;
    return false;
}

}  // namespace

DWORD GetDynamicTimeZoneInformation(DYNAMIC_TIME_ZONE_INFORMATION* pTimeZoneInformation) {
    if (!pTimeZoneInformation) return SetLastError(ERROR_INVALID_PARAMETER), TIME_ZONE_ID_INVALID;
    const TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), TIME_ZONE_ID_INVALID;
    DYNAMIC_TIME_ZONE_INFORMATION info;
    info.TimeZoneKeyName = machine->Facts().TimeZone;
    const QTimeZone zone = ZoneOfKey(info.TimeZoneKeyName);
    const QDateTime now = PlatformNow();
    // Qt counts seconds east of UTC, Windows minutes to add to reach UTC: an offset of 3600 gives
    // -60.
    info.Bias = -zone.standardTimeOffset(now) / 60;
    info.StandardName = ZoneText(info.TimeZoneKeyName, QStringLiteral("Std"));
    if (info.StandardName.isEmpty()) info.StandardName = info.TimeZoneKeyName;
    DWORD answer = TIME_ZONE_ID_UNKNOWN;
    if (KeepsDaylightTime(zone, now.date().year())) {
        info.DaylightName = ZoneText(info.TimeZoneKeyName, QStringLiteral("Dlt"));
        if (info.DaylightName.isEmpty()) info.DaylightName = info.StandardName;
        // The usual hour, given while standard time is in force. During daylight time the true
        // shift replaces it: offsets of 39600 and 37800 seconds give -30.
        info.DaylightBias = -60;
        answer = zone.isDaylightTime(now) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
        if (answer == TIME_ZONE_ID_DAYLIGHT)
            info.DaylightBias = -(zone.offsetFromUtc(now) - zone.standardTimeOffset(now)) / 60;
    }
    *pTimeZoneInformation = info;
    SetLastError(ERROR_SUCCESS);
    return answer;
}
