#pragma once
// What a fresh Wine prefix gives the scans to report that a fresh Windows 7
// does not have, each for a reason of Wine's own (Wine's own configuration,
// "Software\Wine" and its 32-bit twin, is part of the system there and never
// a finding):
// - Wine registers ".inf" and ".js" with classes of the conventional names
//   ("inffile", "JSFile") but gives neither an "open" command (the one has
//   only "install", the other no verb at all), so nothing opens them and the
//   extension keys, which only name those classes, are empty file types
//   (141). Windows opens both, with Notepad and the script host.
// The tests of a fresh prefix take these out and expect nothing else.
#include <QString>

#include "hivescrub/reg_error_list.h"

inline bool IsWinesOwnFinding(const TRegistryErrorEx& Item) {
    static const struct {
        int Code;
        const char* Key;
    } kQuirks[] = {
        {141, "HKEY_LOCAL_MACHINE\\Software\\Classes\\.inf\\"},
        {141, "HKEY_CLASSES_ROOT\\.inf\\"},
        {141, "HKEY_LOCAL_MACHINE\\Software\\Classes\\.js\\"},
        {141, "HKEY_CLASSES_ROOT\\.js\\"},
    };
    for (const auto& quirk : kQuirks)
        if (Item.ErrorCode == quirk.Code &&
            Item.Key.compare(QLatin1String(quirk.Key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
