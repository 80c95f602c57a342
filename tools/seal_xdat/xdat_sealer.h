#pragma once
// Seals a readable INI source as one of the program's protected data files
// (".xdat"): the source's sections, sub-sections and values in the INI
// store's own text, deflated and sealed under the file's built-in password.
//
// The source is the store's text format ("[[Section]]", "[SubSection]",
// "name=value"), with lines whose first non-blank character is ";" taken as
// remarks and left out.
#include <QByteArray>
#include <QString>

#include "foundation/fast_ini_file_ex_passwords.h"

// The protected file a kind word names ("MetaDB", "HistoryCleaner", case
// ignored); false for any other word.
bool XdatFileKind(const QString& Word, TProtectedIniFile& File);
// The store text the source gives; false with Error when it holds no value
// or a line that is neither a header, a remark, a blank line nor a value.
bool IniSourceToStoreText(const QString& Source, QString& StoreText, QString& Error);
// The sealed bytes of the source; false with Error as above or when sealing fails.
bool SealXdat(const QString& Source, TProtectedIniFile File, QByteArray& Sealed, QString& Error);
// The store text a sealed file holds; false with Error when it does not open
// with the file's password.
bool OpenXdat(const QByteArray& Sealed, TProtectedIniFile File, QString& StoreText, QString& Error);
