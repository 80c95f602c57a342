/*
 * Chooses the language file for the run and ties the texts of the record to their entries in it.
 * DetermineTranslationFile takes the user's choice from "Settings.dat" and asks IsValidTranslation
 * only when the recorded size no longer fits the file; the verdict of CheckTranslation is then
 * cached by file name. A single table of fields drives the rest: the public field list, the walk
 * over the texts and the binding to the translator are all built from it. A corrected size has to
 * reach both the settings file and the settings manager.
 */
#include "core/translation_interface.h"

#include "core/cust_types.h"
#include "core/settings_manager.h"
#include "core/trans_handler.h"
#include "core/translation_file_reader.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"

TFastIntStringCache GLOB_TI_IVT_Cache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);

namespace {

// The cheap tests, size and first bytes, come before the full parse, so a wrong file is usually
// turned down without reading it whole.
bool CheckTranslation(const QString& Filename, const QString& RefProgDef, const QString& RefProgVer,
                      const QString& RefLangVer) {
    if (Filename.isEmpty() || !SafeFileExists(Filename)) return false;
    const qint64 size = GetFileSize(Filename);
    // Both limits are themselves allowed: 133120 bytes pass, 133119 do not.
    if (size < kMinLanguageFileSize || size > kMaxLanguageFileSize) return false;
    const QString head = RawReadFile(Filename, 2000);
    // The words may stand in any order. "SyntaxVersion" only has to be present, as its value is
    // not compared below.
    for (const char* word : {"zq88", "[Header]", "ProgVersion", "LangVersion", "SyntaxVersion"})
        if (!head.contains(QLatin1String(word), Qt::CaseInsensitive)) return false;
    WaitForFile(Filename, 100, false);
    TTranslationFileReader reader(true);
    // The load also turns down a file without "|||", which the word test does not look for.
    if (!reader.LoadFromFile(Filename)) return false;
    const QString header = QStringLiteral("Header");
    // A missing key reads as empty and so fails against a reference that is not empty. "ProgDef"
    // is not among the words tested above, so its absence shows only here.
    return StringCompare(reader.Read(header, QStringLiteral("ProgVersion")), RefProgVer) &&
           StringCompare(reader.Read(header, QStringLiteral("ProgDef")), RefProgDef) &&
           StringCompare(reader.Read(header, QStringLiteral("LangVersion")), RefLangVer);
}

}  // namespace

// A negative answer is cached like a positive one. The references are not part of the key, so
// callers have to pass the same ones throughout a run.
bool IsValidTranslation(const QString& Filename, const QString& RefProgDef, const QString& RefProgVer,
                        const QString& RefLangVer) {
    int cached = 0;
    if (GLOB_TI_IVT_Cache.Query(Filename, cached)) return cached == 1;
    const bool valid = CheckTranslation(Filename, RefProgDef, RefProgVer, RefLangVer);
    GLOB_TI_IVT_Cache.Add(Filename, valid ? 1 : 0);
    return valid;
}

QString DetermineTranslationFile(const QString& ConfigDir, const QString& LangDir, const QString& RefProgDef,
                                 const QString& RefProgVer, const QString& RefLangVer) {
    // The directories are joined to the names as they are, so ConfigDir and LangDir must end in a
    // separator.
    const QString settingsFile = ConfigDir + QStringLiteral("Settings.dat");
    const QString language = QStringLiteral("Language");
    const QString fileSize = QStringLiteral("FileSize");
    if (SafeFileExists(settingsFile)) {
        TFastIniFile store;
        store.LoadFromFile(settingsFile);
        const QString chosen = store.GetData(language, QStringLiteral("File"), QString());
        const QString filename = LangDir + chosen;
        // The empty choice is tested apart because the path would then be LangDir alone.
        if (!chosen.isEmpty() && SafeFileExists(filename)) {
            const QString size = QString::number(GetFileSize(filename));
            // The sizes are compared as text. A size never recorded reads as empty and equals no
            // number, which leads to the full check.
            const bool sameSize = store.GetData(language, fileSize, QString()) == size;
            // With 150000 recorded and 150000 found the file is taken unread; with 150200 found it
            // must pass the check first, and 150200 is then recorded for the next start.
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
    return LangDir + QStringLiteral("English.lng");
}

// --- The text record ------------------------------------------------------

namespace {

// One row of the table. Text finds the string inside whichever record it is given, so the table
// holds no pointer into a particular record.
struct TFieldEntry {
    TTranslationField Info;
    std::function<QString*(TTranslation&, int)> Text;
};

#define VEXLO_SINGLE(name, binding)                                                          \
    TFieldEntry {                                                                            \
        {#name, QStringLiteral(binding), 0, 0}, [](TTranslation& t, int) { return &t.name; } \
    }
// The key range comes from the member's own type, so a group resized in the record needs no change
// here.
#define VEXLO_GROUP(name, section)                                               \
    TFieldEntry {                                                                \
        {#name, QStringLiteral(section), decltype(TTranslation::name)::FirstKey, \
         decltype(TTranslation::name)::LastKey},                                 \
            [](TTranslation& t, int k) { return &t.name[k]; }                    \
    }

const std::vector<TFieldEntry>& FieldEntries() {
    // The rows follow the declaration order of TTranslation, and a new member needs a row here or
    // it is neither listed nor bound. NA and element 1 of Misc share the binding name "Misc.1".
    static const std::vector<TFieldEntry> entries = {
        VEXLO_SINGLE(MainFont_Name, "MainFont_Default.Name"),
        VEXLO_SINGLE(MainFont_Size, "MainFont_Default.Size"),
        VEXLO_SINGLE(GroupCaptionFont_Name, "GroupCaptionFont_Default.Name"),
        VEXLO_SINGLE(GroupCaptionFont_Size, "GroupCaptionFont_Default.Size"),
        VEXLO_SINGLE(TabControlFont_Name, "TabControlFont_Default.Name"),
        VEXLO_SINGLE(TabControlFont_Size, "TabControlFont_Default.Size"),
        VEXLO_SINGLE(ListCaptionFont_Name, "ListCaptionFont_Default.Name"),
        VEXLO_SINGLE(ListCaptionFont_Size, "ListCaptionFont_Default.Size"),
        VEXLO_SINGLE(NA, "Misc.1"),
        VEXLO_SINGLE(RegKey, "Registry Data.1"),
        VEXLO_SINGLE(PrefSave_1, "Preference Saving.1"),
        VEXLO_SINGLE(PrefSave_2, "Preference Saving.2"),
        VEXLO_SINGLE(PrefSaveToolTip1, "Preference Saving ToolTips.1"),
        VEXLO_SINGLE(PrefSaveToolTip2, "Preference Saving ToolTips.2"),
        VEXLO_SINGLE(PrefSaveToolTip3, "Preference Saving ToolTips.3"),
        VEXLO_GROUP(MainWinTexts, "Main Window Texts"),
        VEXLO_GROUP(InternetUpdate, "Internet Update"),
        VEXLO_GROUP(InsufInput, "InsufficientInput"),
        VEXLO_GROUP(Errors, "Error Messages"),
        VEXLO_GROUP(Confirmations, "Confirmations"),
        VEXLO_GROUP(Infos, "InformationMessages"),
        VEXLO_GROUP(AdvMessages, "AdvancedMessages"),
        VEXLO_GROUP(FilterPanel, "Filter Panel"),
        VEXLO_GROUP(Misc, "Misc"),
        VEXLO_GROUP(Columns, "Columns"),
        VEXLO_GROUP(Severity, "Problem severity"),
        VEXLO_GROUP(SelCount, "Selection Count"),
        VEXLO_GROUP(MsgWindows, "Message Windows"),
        VEXLO_GROUP(ScanReport, "Scan Report"),
        VEXLO_GROUP(ListCaptions, "List Captions"),
        VEXLO_GROUP(RegEngine, "HiveScrub engine settings"),
        VEXLO_GROUP(Ticked, "Ticked Options"),
        VEXLO_GROUP(SaveListAs, "Save list as"),
        VEXLO_GROUP(Reg_C_Misc, "Registry Cleaner Texts"),
    };
    return entries;
}

#undef VEXLO_SINGLE
#undef VEXLO_GROUP

}  // namespace

const std::vector<TTranslationField>& TranslationFields() {
    static const std::vector<TTranslationField> fields = [] {
        std::vector<TTranslationField> result;
        for (const TFieldEntry& entry : FieldEntries()) result.push_back(entry.Info);
        return result;
    }();
    return fields;
}

void ForEachTranslationText(TTranslation& Record, const std::function<void(QString*, const QString&)>& Bind) {
    for (const TFieldEntry& entry : FieldEntries()) {
        if (!entry.Info.IsGroup()) {
            Bind(entry.Text(Record, 0), entry.Info.Section);
            continue;
        }
        // Both ends are included: Reg_C_Misc gives "Registry Cleaner Texts.2" to "Registry Cleaner
        // Texts.136", 135 texts.
        for (int key = entry.Info.First; key <= entry.Info.Last; ++key)
            Bind(entry.Text(Record, key), entry.Info.Section + u'.' + QString::number(key));
    }
}

// The translator is handed pointers into Record, so Record must stay at its address for as long as
// the translator fills it.
void InitalizeTranslationInterface(TTranslator*& Translator, TTranslation& Record, qint32 AppMode) {
    Translator = new TTranslator(AppMode);
    Tools.Translator = Translator;
    ForEachTranslationText(
        Record, [Translator](QString* Text, const QString& Name) { Translator->AddString(Text, Name); });
}
