#pragma once
// What a fresh Wine prefix gives the scans to report that a fresh Windows 7
// does not have, each for a reason of Wine's own (Wine's own configuration,
// "Software\Wine" and its 32-bit twin, is part of the system there and never
// a finding):
// - Wine registers ".js" with a class of the conventional name ("JSFile")
//   but gives it no verb at all, so nothing opens it and the extension key,
//   which only names that class, is an empty file type (141). Windows opens
//   it with the script host. (Its ".inf" class has an "install" verb, which
//   is enough for a file type.)
// The tests of a fresh prefix take these out and expect nothing else.
#include <QString>

#include "hivescrub/reg_error_list.h"

inline bool IsWinesOwnFinding(const TRegistryErrorEx& Item) {
    static const struct {
        int Code;
        const char* Key;
    } kQuirks[] = {
        {141, "HKEY_LOCAL_MACHINE\\Software\\Classes\\.js\\"},
        {141, "HKEY_CLASSES_ROOT\\.js\\"},
    };
    for (const auto& quirk : kQuirks)
        if (Item.ErrorCode == quirk.Code &&
            Item.Key.compare(QLatin1String(quirk.Key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
