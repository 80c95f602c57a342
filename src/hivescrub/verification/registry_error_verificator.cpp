#include "hivescrub/registry_error_verificator.h"

#include <span>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/windows_own_registrations.h"

namespace {

constexpr int kVerifyCallerID = 312301;

// Names that stand for a whole branch of the system wherever they are.
constexpr const char16_t* kProtectedNames[] = {
    u"*",       u"Folder",    u"Directory",   u"Drive",      u"Software", u"System", u"Applications",
    u"CLSID",   u"Console",   u"Printers",    u"Components", u"SAM",      u"Schema", u"Security",
    u"TypeLib", u"Interface", u"Application",
};

// Keys that a whole-key finding may never name.
constexpr const char16_t* kProtectedWholeKeys[] = {
    u"Software\\Microsoft",
    u"Software\\Microsoft\\Windows",
    u"Software\\Microsoft\\Windows NT",
    u"Software\\Microsoft\\Windows\\CurrentVersion",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\",
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Explorer\\",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExt",
    u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Explorer\\FileExt",
    u"Software",
};

// The path below the root name; below the user's key name for HKEY_USERS.
QString KeyWithoutRoot(const QString& Key) {
    const qsizetype slash = Key.indexOf(u'\\');
    if (slash < 0) return QString();
    const QString root = Key.left(slash).trimmed();
    QString rest = Key.mid(slash + 1).trimmed();
    if (StringCompare(root, u"HKEY_USERS")) {
        const qsizetype user = rest.indexOf(u'\\');
        rest = user < 0 ? QString() : rest.mid(user + 1).trimmed();
    }
    return rest;
}

// The text without spaces, slashes and backslashes at either end.
QStringView WithoutSlashesAndSpaces(QStringView Text) {
    const auto strip = [](QChar c) { return c == u' ' || c == u'/' || c == u'\\'; };
    qsizetype begin = 0, end = Text.size();
    while (begin < end && strip(Text[begin])) ++begin;
    while (end > begin && strip(Text[end - 1])) --end;
    return Text.mid(begin, end - begin);
}

// StringCompareExT against each name, the text made ready once: without "&",
// then without spaces and slashes at its ends; each name without the latter.
bool IsOneOf(const QString& Text, std::span<const char16_t* const> Names) {
    QString text = Text;
    if (text.contains(u'&')) text.remove(u'&');
    const QStringView ready = WithoutSlashesAndSpaces(text);
    for (const char16_t* name : Names)
        if (StringCompare(ready, WithoutSlashesAndSpaces(QStringView(name)))) return true;
    return false;
}

// Exists in the 64-bit view as spelled: the key, or the key with a value Entry.
bool ExistsAsSpelled(const QString& Key, const QString* Entry) {
    TFastRegistry registry(true, kVerifyCallerID, true, true);
    if (!registry.OpenKey(Key)) return false;
    if (!Entry) return true;
    return registry.ValueExists(Entry->isEmpty() ? QStringLiteral("@") : *Entry);
}

// The first occurrence of Search (A-Z folded) replaced; the key unchanged when absent.
QString ReplaceFirst(const QString& Key, QStringView Search, QStringView Replacement) {
    const int at = FastPosEx(Search, Key);
    if (at <= 0) return Key;
    return Key.left(at - 1) + Replacement.toString() + Key.mid(at - 1 + Search.size());
}

QString VerifyKeyOrEntry(const QString& Key, const QString* Entry) {
    QString found;
    if (ExistsAsSpelled(Key, Entry)) {
        found = Key;
    } else if (FastPosEx(u"hkey_local_machine\\software\\classes\\", Key) > 0) {
        // Windows keeps what HKEY_CLASSES_ROOT shows of the user in the user's own classes.
        for (const char16_t* userClasses : {u"hkey_current_user\\software\\classes\\",
                                            u"hkey_current_user\\software\\Wow6432Node\\classes\\"}) {
            const QString candidate =
                ReplaceFirst(Key, u"hkey_local_machine\\software\\classes\\", userClasses);
            if (ExistsAsSpelled(candidate, Entry)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.isEmpty()) return QString();
    while (found.contains(QStringLiteral("\\\\")))
        found.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return found;
}

}  // namespace

QString VerifyRegistryKey(const QString& Key) {
    return VerifyKeyOrEntry(Key, nullptr);
}

QString VerifyRegistryEntry(const QString& Key, const QString& Entry) {
    return VerifyKeyOrEntry(Key, &Entry);
}

TRegistryErrorVerificator::TRegistryErrorVerificator(THiveScrubIgnoreListBuilder* HSILB) {
    if (HSILB) HSILB->GetDataAnalyzerIgnoreLists(FFullData, FFullPath, FEntryValue);
    LoadTries();
}

void TRegistryErrorVerificator::LoadTries() {
    FFullDataIL.SetData(&FFullData, false);
    FFullPathIL.SetData(&FFullPath, false);
    FEntryValueIL.SetData(&FEntryValue, false);
}

void TRegistryErrorVerificator::CopyFrom(const TRegistryErrorVerificator& Source) {
    if (&Source == this) return;
    FSafetySetting = Source.FSafetySetting;
    FFullData.Clear();
    FFullData.AddStrings(Source.FFullData);
    FFullPath.Clear();
    FFullPath.AddStrings(Source.FFullPath);
    FEntryValue.Clear();
    FEntryValue.AddStrings(Source.FEntryValue);
    LoadTries();
}

bool TRegistryErrorVerificator::CanAddAsRegError(const QString& Key, const QString& Entry,
                                                 const QString& Value) const {
    const QString key = Key.endsWith(u'\\') ? Key.left(Key.size() - 1) : Key;
    if (KeyWithoutRoot(key).isEmpty()) return false;
    const QString entryValue = Entry + QStringLiteral(" : ") + Value;
    // The path is tested with its closing backslash: a listed key such as
    // "hkey_classes_root\.ani\" stands for the key itself as well as for
    // everything below it, and a finding on the key would take all of it.
    const QString fullPath = key + u'\\';
    const QString fullData = fullPath + entryValue;
    // A value of one of Windows' own components naming a file of Windows is
    // Windows' own set-up, at every level: removing it repairs nothing.
    if (IsWindowsOwnComponentKey(key) && NamesFileOfWindows(Value, GetWindowsDir())) return false;
    return !FFullDataIL.Query(fullData) && !FFullPathIL.Query(fullPath) && !FEntryValueIL.Query(entryValue);
}

bool TRegistryErrorVerificator::ValidateError(TRegistryErrorEx& Error, int Abbreviation) const {
    if (Error.Key.isEmpty()) return false;
    const QString below = KeyWithoutRoot(Error.Key);
    if (below.isEmpty()) return false;
    if (IsOneOf(below, kProtectedNames)) return false;
    if (Error.FullKey && IsOneOf(below, kProtectedWholeKeys)) return false;
    const QString found =
        Error.FullKey ? VerifyRegistryKey(Error.Key) : VerifyRegistryEntry(Error.Key, Error.Entry);
    if (found.isEmpty()) return false;
    if (found != Error.Key) {
        Error.Key = found;
        Error.ShowKey = Abbreviation == 1   ? AbbreviateRegPath(found, true)
                        : Abbreviation == 2 ? AbbreviateRegPath(found, false)
                                            : found;
    }
    return true;
}
