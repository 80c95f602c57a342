/*
 * Answers locale queries from one fixed table that pairs Windows locale names and numbers with
 * English texts. A name or number is first resolved to a table entry, and the answer is read from
 * that entry. The user's locale is looked up from the current machine's facts on each call, so
 * nothing is cached here. Failures come back as 0, which no entry uses as its number.
 */
#include "platform/locale_info.h"

#include "platform/last_error.h"
#include "platform/machine.h"

namespace {

// One table row. Display stays null when the display name can be composed from Language and
// Country, so a new row needs it only where Windows words the name differently.
struct TLocaleEntry {
    const char* Name;
    LCID Id;
    const char16_t* Language;
    const char16_t* Country;
    // Windows' own display name where it is not "Language (Country)".
    const char16_t* Display = nullptr;
};

// The locales a machine's facts may name, with their English names as Windows 7 gives them.
constexpr TLocaleEntry kLocales[] = {
    {"ar-SA", 0x0401, u"Arabic", u"Saudi Arabia"},
    {"cs-CZ", 0x0405, u"Czech", u"Czech Republic"},
    {"da-DK", 0x0406, u"Danish", u"Denmark"},
    {"de-DE", 0x0407, u"German", u"Germany"},
    {"el-GR", 0x0408, u"Greek", u"Greece"},
    {"en-US", 0x0409, u"English", u"United States"},
    {"es-ES", 0x0C0A, u"Spanish", u"Spain", u"Spanish (Spain, International Sort)"},
    {"fi-FI", 0x040B, u"Finnish", u"Finland"},
    {"fr-FR", 0x040C, u"French", u"France"},
    {"he-IL", 0x040D, u"Hebrew", u"Israel"},
    {"hu-HU", 0x040E, u"Hungarian", u"Hungary"},
    {"it-IT", 0x0410, u"Italian", u"Italy"},
    {"ja-JP", 0x0411, u"Japanese", u"Japan"},
    {"ko-KR", 0x0412, u"Korean", u"Korea"},
    {"nl-NL", 0x0413, u"Dutch", u"Netherlands"},
    {"nb-NO", 0x0414, u"Norwegian (Bokm\u00e5l)", u"Norway", u"Norwegian, Bokm\u00e5l (Norway)"},
    {"pl-PL", 0x0415, u"Polish", u"Poland"},
    {"pt-BR", 0x0416, u"Portuguese", u"Brazil"},
    {"ru-RU", 0x0419, u"Russian", u"Russia"},
    {"sv-SE", 0x041D, u"Swedish", u"Sweden"},
    {"tr-TR", 0x041F, u"Turkish", u"Turkey"},
    {"zh-TW", 0x0404, u"Chinese (Traditional)", u"Taiwan", u"Chinese (Traditional, Taiwan)"},
    {"zh-CN", 0x0804, u"Chinese (Simplified)", u"People's Republic of China", u"Chinese (Simplified, PRC)"},
    {"en-GB", 0x0809, u"English", u"United Kingdom"},
    {"pt-PT", 0x0816, u"Portuguese", u"Portugal"},
    {"de-AT", 0x0C07, u"German", u"Austria"},
    {"de-CH", 0x0807, u"German", u"Switzerland"},
    {"fr-CA", 0x0C0C, u"French", u"Canada"},
};

// Ignores case but not blanks, so callers trim first. The result points into the constant table
// and stays valid; null means no such row.
const TLocaleEntry* EntryOfName(const QString& Name) {
    for (const TLocaleEntry& entry : kLocales)
        if (Name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) return &entry;
    return nullptr;
}

const TLocaleEntry* EntryOfId(LCID Id) {
    for (const TLocaleEntry& entry : kLocales)
        if (entry.Id == Id) return &entry;
    return nullptr;
}

}  // namespace

LCID LocaleNameToLCID(const QString& lpName, DWORD) {
    const TLocaleEntry* entry = EntryOfName(lpName.trimmed());
    if (!entry) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return entry->Id;
}

// Leaves the last error untouched when it returns 0.
LCID GetUserDefaultLCID() {
    const TMachine* machine = CurrentMachine();
    if (!machine) return 0;
    const TLocaleEntry* entry = EntryOfName(machine->Facts().Locale.trimmed());
    return entry ? entry->Id : 0;
}

int GetLocaleInfoW(LCID Locale, LCTYPE LCType, QString* lpLCData, int cchData) {
    // The table has no rows for these two placeholder numbers, so they must be replaced before the
    // lookup. If there is no user locale, this gives 0 and the lookup below fails with
    // ERROR_INVALID_PARAMETER.
    if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT) Locale = GetUserDefaultLCID();
    const TLocaleEntry* entry = EntryOfId(Locale);
    if (!entry) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    QString text;
    switch (LCType) {
        case LOCALE_SNAME:
            text = QLatin1String(entry->Name);
            break;
        case LOCALE_SENGLISHLANGUAGENAME:
            text = QString::fromUtf16(entry->Language);
            break;
        case LOCALE_SENGLISHCOUNTRYNAME:
            text = QString::fromUtf16(entry->Country);
            break;
        case LOCALE_SENGLISHDISPLAYNAME:
            // de-DE is composed as "German (Germany)", while es-ES takes its stored text instead
            // of "Spanish (Spain)".
            text = entry->Display ? QString::fromUtf16(entry->Display)
                                  : QString::fromUtf16(entry->Language) + QStringLiteral(" (") +
                                        QString::fromUtf16(entry->Country) + u')';
            break;
        default:
            return SetLastError(ERROR_INVALID_FLAGS), 0;
    }
    // Counts the terminator: "German (Germany)" has 16 characters, so 17 are needed.
    const int needed = int(text.size()) + 1;
    // Must precede the pointer check, so that a length query may pass a null lpLCData.
    if (cchData == 0) return SetLastError(ERROR_SUCCESS), needed;
    // A text that does not fit is never cut short; *lpLCData keeps its old value.
    if (!lpLCData || cchData < needed) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
    *lpLCData = text;
    SetLastError(ERROR_SUCCESS);
    return needed;
}
