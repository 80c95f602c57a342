#include "foundation/fast_ini_file_ex_passwords.h"

// A build may set its own values with these definitions (UTF-16 literals,
// e.g. -DVEXLO_PASSWORD_JUNK_DATA=u\"...\"); the two files the program only
// reads must have been written with the same values.
#ifndef VEXLO_PASSWORD_COMMON_DATA
#define VEXLO_PASSWORD_COMMON_DATA u"~O6zC5ss~w%C"
#endif
#ifndef VEXLO_PASSWORD_JUNK_DATA
#define VEXLO_PASSWORD_JUNK_DATA u"~KF6zzVn-m"
#endif
#ifndef VEXLO_PASSWORD_META_DB
#define VEXLO_PASSWORD_META_DB u"uCIJm!hQh3:p*gu!Jj~C!hZJ7Q<j1ZHK8Z"
#endif
#ifndef VEXLO_PASSWORD_HISTORY_CLEANER
#define VEXLO_PASSWORD_HISTORY_CLEANER u"1vM_y#Pl1EM&4Q5JMpgXrl9itF8_n;"
#endif

QString ProtectedIniFilePassword(TProtectedIniFile File) {
    switch (File) {
        case pifCommonData:
            return QString::fromUtf16(VEXLO_PASSWORD_COMMON_DATA);
        case pifJunkData:
            return QString::fromUtf16(VEXLO_PASSWORD_JUNK_DATA);
        case pifMetaDB:
            return QString::fromUtf16(VEXLO_PASSWORD_META_DB);
        case pifHistoryCleaner:
            return QString::fromUtf16(VEXLO_PASSWORD_HISTORY_CLEANER);
    }
    return QString();
}
