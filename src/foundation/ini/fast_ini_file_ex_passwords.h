#pragma once
// The built-in passwords of the program's protected data files.
//
// These files hold cache data that is not secret (analysis results, junk
// texts, the software meta database, history definitions). The password only
// keeps them from being read or edited as plain text; it is obfuscation, not
// protection, and a value of the build that anyone with the program can find.
// Still, never log or display it.
#include <QString>

enum TProtectedIniFile {
    pifCommonData,      // "ComDa.dat" in the cache folder
    pifJunkData,        // "JD.dat" in the cache folder
    pifMetaDB,          // "MetaDB.xdat" in the settings folder (read only)
    pifHistoryCleaner,  // "HistoryCleaner.xdat" in the settings folder (read only)
};

QString ProtectedIniFilePassword(TProtectedIniFile File);
