// The analyzer's key and file-extension tests.
#include <cmath>

#include "foundation/fast_registry.h"
#include "hivescrub/analyzer_text_internal.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/windows_own_registrations.h"

using namespace analyzer_text;

namespace {

// The caller number the analyzer's read-only registry accessors report.
constexpr int ANALYZER_CALLER_ID = 103;

// Nearest integer, halves to even.
int RoundHalfEven(double Value) {
    // nearbyint follows the current floating-point rounding mode, which by default sends halves to
    // the even neighbour: 1.5 becomes 2, and 2.5 becomes 2 as well.
    return int(std::nearbyint(Value));
}

}  // namespace

bool TRegistryDataAnalyzer::LooksLikeValidCLSID(const QString& ID) {
    // Only the outer shape is tested, not the digits or the grouping: "{abcdefg-}", with exactly
    // ten characters, passes, while a blank after the closing brace fails.
    return ID.size() >= 10 && ID.startsWith(u'{') && ID.endsWith(u'}') && ID.contains(u'-');
}

// Starts the recursive walk with one list and one stop flag, which each level shares by reference,
// so a hit deep in the branch can end the whole walk.
std::vector<TFileReference> TRegistryDataAnalyzer::FindFileReferences(const QString& Key, bool BreakOnFirst) {
    std::vector<TFileReference> found;
    bool stop = false;
    FindFileReferencesIn(Key, BreakOnFirst, found, stop);
    return found;
}

void TRegistryDataAnalyzer::FindFileReferencesIn(const QString& Key, bool BreakOnFirst,
                                                 std::vector<TFileReference>& Found, bool& Stop) {
    TFastRegistry registry(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
    // A key that cannot be opened adds nothing and leaves Stop alone, so the walk goes on with its
    // siblings.
    if (!registry.OpenKey(WithoutTrailingBackslash(Key))) return;
    TFastStringList names, keys;
    registry.GetValueNames(names);
    for (int i = 0; i < names.Count() && !Stop; ++i) {
        const QString& name = names[i];
        const QString text = registry.ReadStringEx(name);
        // Every verdict but arNotFilename counts, so references to missing or ignored files are
        // recorded along with valid ones. The data is tested before the name, and one value can
        // yield two records: frltValue for its data and frltEntry for its name.
        if (AnalyzeData(text).Filename != arNotFilename) {
            Found.push_back({text, Key, name, frltValue});
            if (BreakOnFirst) Stop = true;
        }
        // With BreakOnFirst, a hit in the data must end the loop here, before the name of the same
        // value could add a second record.
        if (Stop) break;
        if (AnalyzeData(name).Filename != arNotFilename) {
            Found.push_back({name, Key, name, frltEntry});
            if (BreakOnFirst) Stop = true;
        }
    }
    if (Stop) return;
    registry.GetKeyNames(keys);
    const QString base = WithTrailingBackslash(Key);
    for (int i = 0; i < keys.Count(); ++i) {
        if (BreakOnFirst && !Found.empty()) {
            Stop = true;
            return;
        }
        FindFileReferencesIn(base + keys[i], BreakOnFirst, Found, Stop);
        if (Stop) return;
    }
}

bool TRegistryDataAnalyzer::IsGenericSoftwareKey(const QString& Key) const {
    return HasAny(WithTrailingBackslash(Key), {u"\\Aplications\\", u"\\windows\\currentversion\\app paths\\",
                                               u"\\windows\\currentversion\\uninstall\\"});
}

bool TRegistryDataAnalyzer::IsSoftwareBaseKey(const QString& Key) const {
    const QString key = WithTrailingBackslash(Key);
    if (!Has(key, u"\\software\\")) return false;
    const int slashes = CountChar(key, u'\\');
    if (slashes != 3 && slashes != 4) return false;
    const QString root = key.left(key.indexOf(u'\\'));
    return EqualsAny(root, {u"Hkey_Current_user", u"Hkey_local_machine"});
}

bool TRegistryDataAnalyzer::IsImportantLookingEntry(const QString& Entry) const {
    const qsizetype dot = Entry.indexOf(u'.');
    if (dot < 0) return false;
    // The extension may stand anywhere from the first dot on, not just at the end:
    // "setup.exe.config" counts as much as "setup.exe".
    return HasAny(QStringView(Entry).mid(dot),
                  {u".exe", u".dll", u".msc", u".vxd", u".cpl", u".drv", u".cmd", u".bat"});
}

bool TRegistryDataAnalyzer::IsGenericFilename(const QString& Filename) const {
    if (Filename.size() <= 3) return true;
    // Backslashes plus one is the number of path parts. "C:\tool.exe" has two parts and is
    // generic; "C:\App\tool.exe" has three and goes on to the folder tests.
    if (CountChar(Filename, u'\\') + 1 < 3) return true;
    if (Has(Filename, u"Temporary Internet Files")) return true;
    return FGenericDirsSLS.Query(Filename, false);
}

bool TRegistryDataAnalyzer::IsFileExtensionKey(const QString& Key) const {
    const QString key = WithTrailingBackslash(Key);
    return StartsWith(key, u"Hkey_classes_root\\") && CountChar(key, u'\\') == 2;
}

// --- Software keys ----------------------------------------------------------

void TRegistryDataAnalyzer::ScoreList(const TStringList& Lines, const QString& Software, int& Good, int& Bad,
                                      int& N) {
    // Good, Bad and N are added to and not reset, so that the caller can sum several lists. N
    // counts each line that is not blank, even one that names no file or only a generic one.
    for (int i = 0; i < Lines.Count(); ++i) {
        const QString& line = Lines[i];
        if (!line.trimmed().isEmpty()) ++N;
        const TAnalyzerResult verdict = AnalyzeData(line);
        if (verdict.Filename == arNotFilename) continue;
        // The weight is judged on the likeliest path in the line; when none can be singled out,
        // the whole line stands in for it.
        QString file = ExtractFilenameEx(line);
        if (file.isEmpty()) file = line;
        if (IsGenericFilename(file)) continue;
        const bool relates = IsRegEntryRelatingTo(file, line, Software);
        const bool important = IsImportantLookingEntry(file);
        // A file that both relates to the software and has a program-like extension weighs 10, one
        // with just one of these traits 4, and any other 1.
        const int weight = relates && important ? 10 : (relates || important ? 4 : 1);
        // Only arInvalid counts against the key; an ignored reference counts for it, like a valid
        // one. The good side gets one and a half times the weight, so 1, 4 and 10 become 2, 6 and
        // 15, and one valid reference outweighs one missing reference of equal weight.
        if (verdict.Filename == arInvalid)
            Bad += weight;
        else
            Good += RoundHalfEven(1.5 * weight);
    }
}

bool TRegistryDataAnalyzer::IsInvalidSoftwareKey(const QString& Key, const QString& Software,
                                                 int EmphasizeFileReferenceValidity) {
    const int emphasis = EmphasizeFileReferenceValidity;
    // Software and the emphasis change the verdict, so both belong in the cache key beside the
    // path.
    const QString cacheKey = Key + u':' + Software + u':' + QString::number(emphasis);
    int cached = 0;
    if (FIsInvalidSoftwareKeyCache.Query(cacheKey, cached)) return cached == 1;
    if (IsDangerousKey(Key)) return false;
    // The settings of a program the machine lists as installed are its own,
    // whatever their values name (a last file not made yet, a folder on a
    // drive not plugged in): only a gone program's keys are judged.
    if (!FInstalledPrograms) {
        FInstalledPrograms = std::make_unique<TInstalledPrograms>();
        FInstalledPrograms->Read();
    }
    if (FInstalledPrograms->OwnsSoftwareKey(Key)) {
        FIsInvalidSoftwareKeyCache.Add(cacheKey, 0);
        return false;
    }

    // The branch, depth first, gathered only while it stays small: listing
    // stops as soon as it is known to be too big to judge.
    TFastStringList keys, names;
    // Used as a stack: sub-keys are pushed in reverse so that the first one listed is popped
    // first.
    std::vector<QString> pending{WithoutTrailingBackslash(Key)};
    TFastRegistry registry(true, 103, FKeysIn64BitView, FKeysIn64BitView);
    // The limits are checked before each key is opened, so one key with many values can carry the
    // name count well past 100. That is why both limits are tested again after the loop.
    while (!pending.empty() && keys.Count() <= 50 && names.Count() <= 100) {
        const QString key = pending.back();
        pending.pop_back();
        if (!registry.OpenKey(key)) continue;
        keys.Add(key);
        TFastStringList valueNames, subKeys;
        registry.GetValueNames(valueNames);
        names.AddStrings(valueNames);
        registry.GetKeyNames(subKeys);
        for (int i = subKeys.Count() - 1; i >= 0; --i) pending.push_back(key + u'\\' + subKeys[i]);
    }
    // An empty list means that the key itself could not be opened. Neither that nor a branch too
    // big to judge is reported as invalid, and neither answer is cached.
    if (keys.IsEmpty() || keys.Count() > 50 || names.Count() > 100) return false;

    // The data is read in a second pass, once the branch is known to be small, so an oversized
    // branch costs only its listings.
    TFastStringList values;
    for (int k = 0; k < keys.Count(); ++k) {
        if (!registry.OpenKey(keys[k])) continue;
        TFastStringList valueNames;
        registry.GetValueNames(valueNames);
        for (int i = 0; i < valueNames.Count(); ++i) values.Add(registry.ReadValueEx(valueNames[i]));
    }
    int good = 0, bad = 0, n = 0;
    ScoreList(values, Software, good, bad, n);
    // Enough valid references and no missing one settle it without scoring the names; a single
    // valid reference of weight 4 already gives 6.
    if (good > 5 && bad == 0) return false;
    // The names go into the same totals, so a value with a non-blank name and non-blank data adds
    // 2 to n.
    ScoreList(names, Software, good, bad, n);

    // The missing references' share of the total weight, in percent: bad 4 and good 2 give 67.
    // Without any score it is 0, which also avoids a division by zero.
    const int share = bad + good > 0 ? RoundHalfEven(100.0 * bad / (bad + good)) : 0;
    bool invalid = false;
    if (emphasis == 0) {
        // A branch with nothing but blank texts is invalid. Otherwise bad must exceed good, and
        // from 20 texts on it must also hold 60 percent of the weight and exceed a twentieth of n.
        // With bad 4 and good 2, 30 texts give 0.13 and an invalid key, while 90 give 0.04 and a
        // valid one.
        invalid = (bad + good == 0 && n == 0) || (bad > good && n < 20) ||
                  (bad > good && share >= 60 && n > 0 && double(bad) / n > 0.05);
    } else {
        // Emphasis 1 still calls a blank branch invalid and weighs bad against good. Any other
        // non-zero emphasis needs at least one missing reference and no good score at all, so a
        // blank branch stays valid there.
        if (emphasis == 1)
            invalid =
                (n == 0 && bad == 0 && good == 0) || (bad > 10 && bad > good) || (bad > good && share >= 50);
        else
            invalid = bad > 0 && good == 0;
        // n can pass 100 because it counts names and data together. In such a branch a bad score
        // of 5 or less, for instance one missing file of weight 4 among 120 texts, is too little
        // to condemn the key.
        if ((n > 100 && bad <= 5) || good > bad || (bad == 0 && good > 0)) invalid = false;
    }
    FIsInvalidSoftwareKeyCache.Add(cacheKey, invalid ? 1 : 0);
    return invalid;
}

// --- Empty keys -----------------------------------------------------------------

bool TRegistryDataAnalyzer::IsEmptyKey(const QString& Key, bool AnalyzeSubKeys, const QString& IgnoreKey) {
    return IsEmptyKeyImpl(Key, AnalyzeSubKeys, IgnoreKey);
}

bool TRegistryDataAnalyzer::IsEmptyKeyImpl(const QString& Key, bool AnalyzeSubKeys,
                                           const QString& IgnoreKey) {
    // The same key can be empty under one set of arguments and not under another, so both are part
    // of the cache key. A stored answer outlasts changes to the registry until the caches are
    // cleared.
    const QString cacheKey =
        Key + u':' + (AnalyzeSubKeys ? QStringLiteral("True") : QStringLiteral("False")) + u':' + IgnoreKey;
    int cached = 0;
    if (FIsEmptyKeyCache.Query(cacheKey, cached)) return cached == 1;
    const QString path = WithTrailingBackslash(Key);
    TFastRegistry registry(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
    // A key that cannot be opened is reported as not empty, so one that cannot be read is not
    // taken for a leftover. In the recursion this makes its parent not empty too.
    if (!registry.OpenKey(WithoutTrailingBackslash(path))) return false;
    TFastStringList values;
    registry.GetValueNames(values);
    if (values.Count() >= 2) return false;
    bool empty = true;
    // A lone value is tolerated when both its name and its data are blank, as with an unset
    // default value.
    if (values.Count() == 1)
        empty = values[0].trimmed().isEmpty() && registry.ReadValueEx(values[0]).trimmed().isEmpty();
    // Without AnalyzeSubKeys the sub-keys are not looked at, so true then speaks for the key's own
    // values only.
    if (empty && AnalyzeSubKeys) {
        TFastStringList subKeys;
        registry.GetKeyNames(subKeys);
        for (int i = 0; i < subKeys.Count() && empty; ++i) {
            const QString& name = subKeys[i];
            const QString sub = path + name;
            // The ignored key is treated as if it were not there, which tells whether the parent
            // would be empty without it. The path compared here has no trailing backslash.
            if (StringCompare(sub, IgnoreKey)) continue;
            // A dotted name may be a file a list of programs names, and counts
            // only where it is one; anything else is judged by what it holds.
            if (name.indexOf(u'.', 1) > 0 &&
                (Has(path, u"\\OpenWithList\\") || FileOrDirExistsEx(name) == 1)) {
                empty = false;
                break;
            }
            // Each level stores its own verdict, so a later question about a sub-key with the same
            // IgnoreKey is answered from the cache.
            if (!IsEmptyKeyImpl(sub, true, IgnoreKey)) empty = false;
        }
    }
    FIsEmptyKeyCache.Add(cacheKey, empty ? 1 : 0);
    return empty;
}

bool TRegistryDataAnalyzer::IsEmptyFileExtKey(const QString& Key) {
    TFastRegistry registry(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
    if (!registry.OpenKey(WithoutTrailingBackslash(WithTrailingBackslash(Key)))) return false;
    const QString x = LastName(WithoutTrailingBackslash(Key));
    QString y = x;
    y.remove(u'.');
    TFastStringList values;
    registry.GetValueNames(values);
    for (int i = 0; i < values.Count(); ++i) {
        const QString data = registry.ReadStringEx(values[i]);
        // Only the default value may be present, and its data must be blank or merely repeat the
        // key's name. For ".abc" that allows ".abc", "abc", ".abcfile" and "abcfile"; a named
        // value makes the key not empty whatever it holds.
        const bool harmless = values[i].isEmpty() && (data.trimmed().isEmpty() || StringCompareExT(data, x) ||
                                                      StringCompareExT(data, y) ||
                                                      StringCompareExT(data, x + QStringLiteral("file")) ||
                                                      StringCompareExT(data, y + QStringLiteral("file")));
        if (!harmless) return false;
    }
    // Any sub-key counts as content here, even an empty one, unlike in IsEmptyKey.
    return !registry.HasSubKeys();
}

// --- File-type keys ---------------------------------------------------------------

bool TRegistryDataAnalyzer::IsDangerousFileExtKey(const QString& ExtKey) const {
    const QString e = LastName(ExtKey);
    if (FFullPathIL.Query(ExtKey)) return true;
    // These are looked for anywhere in the path, not as whole names, so keys below a protected
    // type and names that merely begin like one are protected too.
    if (HasAny(ExtKey, {u"\\.hta",        u"\\.htc",      u"\\.bat",
                        u"\\.cpl",        u"\\.cmd",      u"\\.dll",
                        u"\\.vxd",        u"\\.exe",      u"\\.msc",
                        u"\\.cur",        u"\\.lnk",      u"\\.scr",
                        u"\\installer\\", u"exefile",     u"\\.\\",
                        u"\\folder",      u"\\directory", u"\\drive",
                        u"\\*",           u"[folder]",    u"HKEY_CLASSES_ROOT\\SOFTWARE\\",
                        u"[directory]",   u"[drive]",     u".[file]",
                        u".[folder]",     u"[any]",       u"device",
                        u"\\.scf"}))
        return true;
    if (EqualsAny(e, {u"file", u"directory", u"folder", u"any"})) return true;
    // An empty key counts as dangerous, so a caller that lost the path is held back.
    return ExtKey.isEmpty() || EqualsAny(ExtKey, {u"file", u"directory", u"folder", u"any", u"*"});
}

bool TRegistryDataAnalyzer::HasOwnVerb(const QString& ExtKey, const QString& ClassName) const {
    const qsizetype slash = ExtKey.lastIndexOf(u'\\');
    if (slash < 0) return false;
    QStringList classes = {ExtKey};
    const QString cls = ClassName.trimmed();
    // A class name holding a backslash would lead to some other branch, so it is not followed. For
    // HKEY_CURRENT_USER\Software\Classes\.abc with class "abcfile", the shell keys tried are those
    // of the type itself, of Classes\abcfile beside it and of HKEY_CLASSES_ROOT\abcfile.
    if (!cls.isEmpty() && !cls.contains(u'\\'))
        classes << ExtKey.left(slash + 1) + cls << QStringLiteral("HKEY_CLASSES_ROOT\\") + cls;
    for (const QString& key : classes) {
        const QString shell = key + QStringLiteral("\\shell");
        TFastRegistry verbs(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
        if (!verbs.OpenKey(shell)) continue;
        TFastStringList names;
        verbs.GetKeyNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            TFastRegistry command(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
            // One verb whose command has a non-blank default value is enough; whether the program
            // it names exists is not tested here.
            if (command.OpenKey(shell + u'\\' + names[i] + QStringLiteral("\\command")) &&
                !command.ReadStringEx(QString()).trimmed().isEmpty())
                return true;
        }
    }
    return false;
}

bool TRegistryDataAnalyzer::IsInvalidFileExtensionEx(const QString& ExtKey, const QString& Software,
                                                     int& ReasonCode) {
    // Cleared first, so every early return of false leaves 0. Code 1 stands for an empty type and
    // 2 for a type whose files are gone.
    ReasonCode = 0;
    if (ExtKey.isEmpty()) return false;
    // One form of the key for the look-up and the store; a stored 0 is a
    // verdict too.
    const QString cacheKey = WithoutTrailingBackslash(ExtKey);
    int cached = 0;
    if (FIsInvalidFileExtensionExCache.Query(cacheKey, cached)) {
        ReasonCode = cached;
        return cached > 0;
    }
    // Both spellings are tested because some patterns, such as "\installer\", end in a backslash,
    // while the tests of the last name need the key without one.
    if (IsDangerousFileExtKey(ExtKey) || IsDangerousFileExtKey(WithoutTrailingBackslash(ExtKey)))
        return false;
    const QString e = LastName(cacheKey);
    // A type a fresh Windows registers for itself, or its class, is Windows'
    // own whatever it holds on this machine: never an empty or a program's
    // type (what lies below it, an empty "Open With" list, is judged apart).
    if ((e.startsWith(u'.') && IsWindowsOwnFileType(e)) || IsWindowsOwnFileTypeClass(e)) return false;
    TFastRegistry registry(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
    if (!registry.OpenKey(cacheKey)) return false;
    const QString d = registry.ReadStringEx(QString());
    // A name with an inner dot only, such as "Viewer.Document", whose description contains "class"
    // and whose CLSID sub-key holds an identifier, is a COM class and is left alone.
    if (!e.startsWith(u'.') && e.contains(u'.') && Has(d, u"class")) {
        TFastRegistry clsid(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
        if (clsid.OpenKey(cacheKey + QStringLiteral("\\CLSID")) &&
            LooksLikeValidCLSID(clsid.ReadStringEx(QString())))
            return false;
    }
    if (HasAny(d, {u"exefile", u"dllfile", u"batfile", u"cmdfile", u"cplfile", u"htafile", u"htcfile",
                   u"vxdfile", u"SHCmdFile"}))
        return false;
    {
        TFastRegistry shellEx(true, ANALYZER_CALLER_ID, FKeysIn64BitView, FKeysIn64BitView);
        // One sub-key directly below ShellEx that is named by a class identifier is enough to keep
        // the type, since a shell extension serves it.
        if (shellEx.OpenKey(cacheKey + QStringLiteral("\\ShellEx"))) {
            TFastStringList subKeys;
            shellEx.GetKeyNames(subKeys);
            for (int i = 0; i < subKeys.Count(); ++i)
                if (LooksLikeValidCLSID(subKeys[i])) return false;
        }
    }
    // The system is asked only about short extensions, up to four characters after the dot.
    // ASSOCIATION_NOT_TESTED is not blank, so a failed probe also keeps the type.
    if (e.size() <= 5 && e.startsWith(u'.') && !GetAssociatedProgram(e).trimmed().isEmpty()) return false;
    // The key named is the key judged: its own class, in its own classes
    // tree, may have the program that the merged classes root, through
    // another user's or view's key of the same name, does not show. A type
    // whose class has any verb with a command ("install", "edit") is
    // something a program opens, not an empty type; whether that program is
    // still there is the software test's below.
    if (!HasAny(ExtKey, {u".aw", u".acl", u".elm", u".epf", u".fad", u".fdm", u".gcsx", u".glox", u".gqsx",
                         u".nick", u".opc", u".ost", u".otm", u".pab", u".pip", u".pst", u".rwz"}) &&
        !(e.startsWith(u'.') && HasOwnVerb(cacheKey, d)) && IsEmptyFileExtKey(ExtKey)) {
        ReasonCode = 1;
        return true;
    }
    bool result = false;
    if (Software.isEmpty()) {
        QString software;
        const qsizetype firstSlash = ExtKey.indexOf(u'\\');
        if (firstSlash >= 0) {
            // Takes the software's name from the key: "Viewer.Document.1" gives "Viewer". For
            // ".abc" the dot is at 0, so nothing is taken and the default value is used instead.
            const QString after = ExtKey.mid(firstSlash + 1).trimmed().left(100);
            const qsizetype dot = after.indexOf(u'.');
            if (dot >= 2) software = after.left(dot);
        }
        if (software.isEmpty()) {
            software = d.trimmed();
            // The position counts from 1, so "abcfile" gives 4 and is cut to "abc". A class such
            // as "Viewer.Document" has no "file" in it and is cut at its dot to "Viewer".
            const int file = FastPosEx(u"file", software);
            if (file > 0) software.truncate(file - 1);
            const qsizetype dot = software.indexOf(u'.');
            if (dot >= 2) software.truncate(dot);
        }
        // Emphasis 2 is the strictest test: the type is invalid only if its branch names a missing
        // file and has no good score.
        if (IsInvalidSoftwareKey(ExtKey, software, 2)) {
            ReasonCode = 2;
            result = true;
        }
    }
    FIsInvalidFileExtensionExCache.Add(cacheKey, ReasonCode);
    return result;
}

bool TRegistryDataAnalyzer::IsInvalidFileExtension(const QString& ExtKey, const QString& Software) {
    int reason = 0;
    return IsInvalidFileExtensionEx(ExtKey, Software, reason);
}
