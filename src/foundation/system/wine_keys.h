#pragma once
// Wine's own configuration in the registry of a machine Wine made: the keys
// "Software\Wine" of the machine and of each user (HKEY_CURRENT_USER and the
// hives under HKEY_USERS), with their 32-bit twins under "Software\Wow6432Node".
// On such a machine they belong to the system, as Windows' own keys do.
#include <QStringView>

// Whether Key (a full path: long or short root name, any letter case) is one
// of those keys or lies below one, on a machine Wine made; always false on any
// other machine. Cheap enough for every finding of a scan; any thread.
bool IsWineConfigurationKey(QStringView Key);
