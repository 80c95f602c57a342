#pragma once
// Changing the program's language at start-up and when the user picks one.
#include <QString>

// Loads Filename (for the program's language version) and applies it to
// every window and the text record. A file that cannot be used is reported
// by name and "English.lng" of the languages folder is loaded instead; the
// requested name is stored as the choice either way. ShowMsg receives the
// file's own message for the change (section "Special", "ShowMessage"),
// shown when DoShowMessage is set and the start-up is over. True when
// Filename itself was loaded; false, and nothing changed, when it is missing.
bool ChangeLanguage(const QString& Filename, QString& ShowMsg, bool DoShowMessage);
// The error about a language file that cannot be used, with "{1}" filled.
QString LanguageFileError(const QString& Filename);
