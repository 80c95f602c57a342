#pragma once
// Which language file the program uses: the check that a file is one of this
// program's language files, and the choice at start-up.
#include <QString>

#include "core/translation_record.h"
#include "foundation/fast_cache.h"

class TTranslator;

// The sizes a language file of this program may have, in bytes.
constexpr qint64 kMinLanguageFileSize = 133120;
constexpr qint64 kMaxLanguageFileSize = 307200;

// The answers of IsValidTranslation by file name (ignoring case): 1 valid,
// 0 not. Kept for the whole run; a file that changes keeps its first answer.
extern TFastIntStringCache GLOB_TI_IVT_Cache;

// A file of the right size whose first 2,000 bytes name "zq88", "[Header]",
// "ProgVersion", "LangVersion" and "SyntaxVersion" (any case), and whose
// header's ProgVersion, ProgDef and LangVersion equal the references
// (ignoring A-Z case).
bool IsValidTranslation(const QString& Filename, const QString& RefProgDef, const QString& RefProgVer,
                        const QString& RefLangVer);

// The file named by "File" of sub-section "Language" of "Settings.dat" in
// ConfigDir when it is in LangDir and valid (its recorded "FileSize" equal
// to its size counts as valid without a look inside); else LangDir followed
// by "English.lng", whether that exists or not. A valid file's new size is
// recorded in "Settings.dat" and handed to the settings manager.
QString DetermineTranslationFile(const QString& ConfigDir, const QString& LangDir, const QString& RefProgDef,
                                 const QString& RefProgVer, const QString& RefLangVer);

// Creates the translator (also Tools.Translator) and binds every text of
// Record to it; the texts arrive with the first TranslateForm after a load.
void InitalizeTranslationInterface(TTranslator*& Translator, TTranslation& Record, qint32 AppMode);
