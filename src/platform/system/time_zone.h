#pragma once
// The machine's time zone as Windows reports it, from the machine's facts
// (a Windows time-zone key name such as "W. Europe Standard Time").
#include <QString>

#include "platform/win_types.h"

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// Biases are minutes to add to local time to reach UTC. The transition dates
// (StandardDate, DaylightDate) are not given: they stay zero.
struct DYNAMIC_TIME_ZONE_INFORMATION {
    LONG Bias = 0;
    QString StandardName;
    SYSTEMTIME StandardDate;
    LONG StandardBias = 0;
    QString DaylightName;
    SYSTEMTIME DaylightDate;
    LONG DaylightBias = 0;
    QString TimeZoneKeyName;
    BOOL DynamicDaylightTimeDisabled = 0;
};

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;  // the zone keeps no daylight time
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Which time the zone keeps now (the platform clock's now). A key name the
// time-zone database does not know is answered as UTC under that name.
// TIME_ZONE_ID_INVALID and ERROR_NOT_READY without a current machine.
DWORD GetDynamicTimeZoneInformation(DYNAMIC_TIME_ZONE_INFORMATION* pTimeZoneInformation);
