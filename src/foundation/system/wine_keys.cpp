/*
 * Matches a registry path by consuming it from the left: root name, hive name where one is due,
 * Software, an optional Wow6432Node, then Wine; the machine is asked about only once the text has
 * matched.
 */
#include "foundation/wine_keys.h"

#include "platform/wine_programs.h"

namespace {

struct TRootName {
    QStringView Name;
    bool Users;  // a hive name follows
};

constexpr TRootName kRoots[] = {
    {u"hkey_local_machine", false}, {u"hklm", false}, {u"hkey_current_user", false}, {u"hkcu", false},
    {u"hkey_users", true},          {u"hku", true},
};

bool SkipName(QStringView& Key, QStringView Name) {
    if (Key.size() < Name.size() || !Key.startsWith(Name, Qt::CaseInsensitive)) return false;
    // The name must end at a backslash or at the end of Key, so "wine" does not match "WineHQ". On
    // a mismatch Key stays unchanged.
    if (Key.size() > Name.size() && Key[Name.size()] != u'\\') return false;
    Key = Key.mid(Name.size());
    while (Key.startsWith(u'\\')) Key = Key.mid(1);
    return true;
}

}  // namespace

bool IsWineConfigurationKey(QStringView Key) {
    Key = Key.trimmed();
    // The text first: most keys of a scan end here without asking the machine.
    if (!Key.contains(u"\\wine", Qt::CaseInsensitive)) return false;
    bool matched = false;
    for (const TRootName& root : kRoots) {
        QStringView rest = Key;
        if (!SkipName(rest, root.Name)) continue;
        if (root.Users) {
            const qsizetype slash = rest.indexOf(u'\\');
            // Without a hive name and a backslash after it, no Software key can follow.
            if (slash <= 0) continue;
            rest = rest.mid(slash + 1);
        }
        if (!SkipName(rest, u"software")) continue;
        // The result is ignored because this level is optional.
        SkipName(rest, u"wow6432node");
        matched = SkipName(rest, u"wine");
        break;
    }
    return matched && CurrentMachineMadeByWine();
}
