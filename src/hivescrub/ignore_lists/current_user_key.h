#pragma once
// Which sub-key of HKEY_USERS the hive of HKEY_CURRENT_USER is: a marker key
// of a name not in use is made under HKEY_CURRENT_USER\Software, looked for
// under every sub-key of HKEY_USERS, and deleted again. Only a marker this
// call made is deleted; a key of that name that was there before is never
// touched. The scan engine and the ignore-list builder both ask it.
#include <QString>

// "HKEY_USERS\" + the user's key name, or empty when HKEY_CURRENT_USER cannot
// be written (a read-only machine) or no sub-key of HKEY_USERS holds the marker.
QString DetectCurrentUserKey();
