#pragma once
// Protected data files for fixture machines, sealed the way the build seals
// the program's own (tools/seal_xdat): an INI text in the store's format
// ("[[Section]]", "[SubSection]", "name=value" lines) loaded into the
// protected store and saved, deflated, under a password.
//
//   TMachineFixture m; ... m.Open();
//   ASSERT_TRUE(SealIniText("C:\\Settings\\MetaDB.xdat", "[[Tool]]\n[Header]\nSoftware=Tool\n",
//                           ProtectedIniFilePassword(pifMetaDB)));
//
// The machine must be open: the file is written through its calls.
#include <QByteArray>
#include <QString>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_ini_file_format.h"

// Writes WindowsPath (its folder must exist); false when the text holds no
// value or the store could not save.
inline bool SealIniText(const QString& WindowsPath, const QString& IniText, const QString& Password) {
    TFastIniFileEx store;
    int values = 0;
    ParseIniText(IniText, [&](const QString& Section, const QString& SubSection, const QString& Name,
                              const QString& Value) {
        store.AddData(Section, SubSection, Name, Value);
        ++values;
    });
    return values > 0 && store.SaveToFile(WindowsPath, Password, true) == 0;
}

inline bool SealIniText(const QString& WindowsPath, const QString& IniText, TProtectedIniFile File) {
    return SealIniText(WindowsPath, IniText, ProtectedIniFilePassword(File));
}
