/*
 * Answers standard button captions and the user's locale name out of built-in data. LoadStringW
 * turns the module handle back into a file name, takes the locale from the current machine and
 * lets LocalizedResourceString search the table, first in the locale's language and then in
 * English. Failures are reported as 0 together with a last error. Nothing here keeps state between
 * calls.
 */
#include "platform/localized_strings.h"

#include "platform/last_error.h"
#include "platform/machine.h"

namespace {

// Module, Ident and Language together form the key. Language holds a bare lower-case code, because
// Lookup compares it with case.
struct TResourceText {
    const char* Module;
    UINT Ident;
    const char* Language;
    const char16_t* Text;
};

// Searched from the top, so the first of two rows with the same key would win. The "&" stands
// before the caption's access key and is returned as part of the text.
constexpr TResourceText kTable[] = {
    {"user32.dll", 800, "en", u"OK"},          {"user32.dll", 801, "en", u"Cancel"},
    {"user32.dll", 802, "en", u"&Abort"},      {"user32.dll", 803, "en", u"&Retry"},
    {"user32.dll", 804, "en", u"&Ignore"},     {"user32.dll", 805, "en", u"&Yes"},
    {"user32.dll", 806, "en", u"&No"},         {"user32.dll", 807, "en", u"&Close"},
    {"user32.dll", 808, "en", u"Help"},        {"user32.dll", 809, "en", u"&Try Again"},
    {"user32.dll", 810, "en", u"&Continue"},   {"shell32.dll", 50116, "en", u"&Next >"},
    {"user32.dll", 800, "de", u"OK"},          {"user32.dll", 801, "de", u"Abbrechen"},
    {"user32.dll", 802, "de", u"&Abbrechen"},  {"user32.dll", 803, "de", u"&Wiederholen"},
    {"user32.dll", 804, "de", u"&Ignorieren"}, {"user32.dll", 805, "de", u"&Ja"},
    {"user32.dll", 806, "de", u"&Nein"},       {"user32.dll", 807, "de", u"&Schließen"},
    {"user32.dll", 808, "de", u"Hilfe"},       {"user32.dll", 809, "de", u"&Wiederholen"},
    {"user32.dll", 810, "de", u"&Weiter"},     {"shell32.dll", 50116, "de", u"&Weiter >"},
    {"user32.dll", 800, "fr", u"OK"},          {"user32.dll", 801, "fr", u"Annuler"},
    {"user32.dll", 802, "fr", u"&Abandonner"}, {"user32.dll", 803, "fr", u"&Réessayer"},
    {"user32.dll", 804, "fr", u"&Ignorer"},    {"user32.dll", 805, "fr", u"&Oui"},
    {"user32.dll", 806, "fr", u"&Non"},        {"user32.dll", 807, "fr", u"&Fermer"},
    {"user32.dll", 808, "fr", u"Aide"},        {"user32.dll", 809, "fr", u"&Recommencer"},
    {"user32.dll", 810, "fr", u"&Continuer"},  {"shell32.dll", 50116, "fr", u"&Suivant >"},
};

// Keeps what precedes the first hyphen: "de-DE" becomes "de". An empty locale gives an empty code,
// which matches no row and so leads to English.
QString Language(const QString& Locale) {
    return Locale.section(u'-', 0, 0).toLower();
}

QString Lookup(const QString& ModuleName, UINT Ident, const QString& LanguageCode) {
    for (const TResourceText& entry : kTable)
        if (entry.Ident == Ident && LanguageCode == QLatin1String(entry.Language) &&
            ModuleName.compare(QLatin1String(entry.Module), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(entry.Text);
    return QString();
}

// Goes backwards from handle to name by asking for the handle of each loaded module until one
// equals Module. A name without a backslash is returned whole, since lastIndexOf then gives -1 and
// the cut starts at 0.
QString ModuleFileName(HMODULE Module) {
    for (const QString& path : LoadedModuleNames())
        if (GetModuleHandleW(path) == Module) return path.mid(path.lastIndexOf(u'\\') + 1);
    return QString();
}

}  // namespace

QString LocalizedResourceString(const QString& ModuleName, UINT Ident, const QString& Locale) {
    const QString text = Lookup(ModuleName, Ident, Language(Locale));
    return text.isEmpty() ? Lookup(ModuleName, Ident, QStringLiteral("en")) : text;
}

int LoadStringW(HMODULE hInstance, UINT uID, QString* lpBuffer, int cchBufferMax) {
    const QString module = ModuleFileName(hInstance);
    if (module.isEmpty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    TMachine* machine = CurrentMachine();
    const QString locale = machine ? machine->Facts().Locale : QStringLiteral("en-US");
    const QString text = LocalizedResourceString(module, uID, locale);
    // A missing text takes precedence over an unusable buffer when the error is chosen. With
    // cchBufferMax 3, "Cancel" is stored as "Ca" and 2 is returned.
    if (text.isEmpty() || !lpBuffer || cchBufferMax <= 0) {
        SetLastError(text.isEmpty() ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    *lpBuffer = text.left(cchBufferMax - 1);
    return int(lpBuffer->size());
}

int GetUserDefaultLocaleName(QString* lpLocaleName, int cchLocaleName) {
    const TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    const QString& name = machine->Facts().Locale;
    // The terminator counts: "en-US" has 5 characters and needs a cchLocaleName of at least 6.
    if (!lpLocaleName || int(name.size()) + 1 > cchLocaleName)
        return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
    *lpLocaleName = name;
    SetLastError(ERROR_SUCCESS);
    return int(name.size()) + 1;
}
