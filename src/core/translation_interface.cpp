/*
 * Finds the language file to start with and tests whether a file belongs to this program. The
 * choice stored in "Settings.dat" is taken at once when its recorded size still fits; otherwise
 * IsValidTranslation decides, through a cache in front of CheckTranslation. Whatever fails on the
 * way ends at "English.lng".
 */
#include "core/translation_interface.h"

#include "core/cust_types.h"
#include "core/settings_manager.h"
#include "core/translation_file_reader.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"

TFastIntStringCache GLOB_TI_IVT_Cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);

namespace {

bool CheckTranslation(const QString& Filename, const QString& RefProgDef, const QString& RefProgVer,
                      const QString& RefLangVer) {
    if (Filename.isEmpty() || !SafeFileExists(Filename)) return false;
    const qint64 size = GetFileSize(Filename);
    // This needs only the file's size, so it stands before any reading; a file of 307201 bytes is
    // already out.
    if (size < kMinLanguageFileSize || size > kMaxLanguageFileSize) return false;
    const QString head = RawReadFile(Filename, 2000);
    for (const char* word : {"zq88", "[Header]", "ProgVersion", "LangVersion", "SyntaxVersion"})
        if (!head.contains(QLatin1String(word), Qt::CaseInsensitive)) return false;
    WaitForFile(Filename, 100, false);
    TTranslationFileReader reader(true);
    if (!reader.LoadFromFile(Filename)) return false;
    const QString header = QStringLiteral("Header");
    // All three values must agree; the first that differs ends the comparison.
    return StringCompare(reader.Read(header, QStringLiteral("ProgVersion")), RefProgVer) &&
           StringCompare(reader.Read(header, QStringLiteral("ProgDef")), RefProgDef) &&
           StringCompare(reader.Read(header, QStringLiteral("LangVersion")), RefLangVer);
}

}  // namespace

bool IsValidTranslation(const QString& Filename, const QString& RefProgDef, const QString& RefProgVer,
                        const QString& RefLangVer) {
    int cached = 0;
    // A hit returns before the file is touched, so even a file deleted since keeps its answer.
    if (GLOB_TI_IVT_Cache.Query(Filename, cached)) return cached == 1;
    const bool valid = CheckTranslation(Filename, RefProgDef, RefProgVer, RefLangVer);
    GLOB_TI_IVT_Cache.Add(Filename, valid ? 1 : 0);
    return valid;
}

QString DetermineTranslationFile(const QString& ConfigDir, const QString& LangDir, const QString& RefProgDef,
                                 const QString& RefProgVer, const QString& RefLangVer) {
    const QString settingsFile = ConfigDir + QStringLiteral("Settings.dat");
    const QString language = QStringLiteral("Language");
    const QString fileSize = QStringLiteral("FileSize");
    if (SafeFileExists(settingsFile)) {
        TFastIniFile store;
        store.LoadFromFile(settingsFile);
        const QString chosen = store.GetData(language, QStringLiteral("File"), QString());
        const QString filename = LangDir + chosen;
        // A file that has gone missing falls through to the English one, and the stored choice
        // stays as it is.
        if (!chosen.isEmpty() && SafeFileExists(filename)) {
            const QString size = QString::number(GetFileSize(filename));
            const bool sameSize = store.GetData(language, fileSize, QString()) == size;
            // The order of the two tests matters: an equal size skips the check and leaves the
            // settings unwritten.
            if (sameSize || IsValidTranslation(filename, RefProgDef, RefProgVer, RefLangVer)) {
                if (!sameSize) {
                    store.AddData(language, fileSize, size);
                    store.SaveToFile(settingsFile, false);
                    // The settings manager keeps "Settings.dat" too; without the size
                    // its next flush would write the old one back.
                    if (Tools.Settings)
                        Tools.Settings->AddData(QStringLiteral("Settings"), language, fileSize, size);
                }
                return filename;
            }
        }
    }
    // The fallback is returned untested, so the caller must cope with a path where no file exists.
    return LangDir + QStringLiteral("English.lng");
}
