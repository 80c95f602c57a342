// The analyzer unit's stand-alone tests: dangerous keys, the shape of a key
// path, temporary and history data, relation to a software name, fonts.
#include "foundation/fuzzy_match.h"
#include "hivescrub/analyzer_text_internal.h"
#include "hivescrub/registry_data_analyzer.h"

using namespace analyzer_text;

namespace {

// Every test of IsDangerousKeyOnce says yes on its own, so their order is
// free: the word groups are each looked for in one pass.
bool IsDangerousKeyOnce(const QString& Input, int Depth) {
    // Looked for inside the first name below the root, not compared with it whole, so a longer
    // name that holds one of these words counts too, and so does everything under it:
    // HKEY_CLASSES_ROOT\Unknown\shell is caught through "Unknown".
    static const TWordGroup kFirstNameParts{u"exefile",   u"scrfile", u"comfile", u"batfile", u"piffile",
                                            u"htafile",   u"htcfile", u"regfile", u".scf",    u"device",
                                            u"directory", u"folder",  u"unknown", u"drive"};
    static const TWordGroup kWowNames{u"wow6432node", u"wow3264node", u"wow6464node", u"wow3232node"};
    // These are looked for in the whole key, root included and at any depth. "root\" is the end of
    // HKEY_CLASSES_ROOT, so "root\drive" means a name directly below that root beginning with
    // "drive", while "classes\" reaches the same names under Software\Classes. The bare words at
    // the end of the list match wherever they stand, so a short word added there would mark a
    // great many keys.
    static const TWordGroup kKeyParts{u"classes\\exefile",
                                      u"classes\\scrfile",
                                      u"classes\\comfile",
                                      u"classes\\batfile",
                                      u"classes\\piffile",
                                      u"classes\\htafile",
                                      u"classes\\htcfile",
                                      u"classes\\regfile",
                                      u"classes\\.scf",
                                      u"classes\\device",
                                      u"classes\\directory",
                                      u"classes\\folder",
                                      u"classes\\unknown",
                                      u"classes\\drive",
                                      u"classes\\*",
                                      u"classes\\HKEY_CLASSES_ROOT\\",
                                      u"FileExts\\OpenWithList",
                                      u"root\\drive",
                                      u"root\\.\\",
                                      u"root\\*",
                                      u"root\\directory",
                                      u"root\\folder",
                                      u"root\\file",
                                      u"FileExts\\drive",
                                      u"FileExts\\.\\",
                                      u"FileExts\\*",
                                      u"FileExts\\directory",
                                      u"FileExts\\folder",
                                      u"FileExts\\file",
                                      u"exefile",
                                      u"dllfile",
                                      u"batfile",
                                      u"cmdfile",
                                      u"cplfile",
                                      u"htafile",
                                      u"htcfile",
                                      u"vxdfile",
                                      u"lnkfile"};
    // Compared with the complete key, root included, so only the key itself is caught here:
    // HKEY_CLASSES_ROOT\CLSID matches, a key below it does not.
    static const TWordGroup kWholeKeys{u"HKEY_CURRENT_USER",
                                       u"HKEY_CLASSES_ROOT",
                                       u"HKEY_LOCAL_MACHINE",
                                       u"HKEY_CURRENT_CONFIG",
                                       u"HKEY_USERS",
                                       u"HKEY_CLASSES_ROOT\\Applications",
                                       u"HKEY_CLASSES_ROOT\\CLSID",
                                       u"HKEY_CLASSES_ROOT\\Interface",
                                       u"HKEY_CLASSES_ROOT\\Programs",
                                       u"HKEY_CLASSES_ROOT\\AppID",
                                       u"HKEY_CLASSES_ROOT\\Software",
                                       u"HKEY_CLASSES_ROOT\\Installer",
                                       u"HKEY_CLASSES_ROOT\\drive",
                                       u"HKEY_CLASSES_ROOT\\directory",
                                       u"HKEY_CLASSES_ROOT\\folder",
                                       u"HKEY_CLASSES_ROOT\\file",
                                       u"HKEY_CLASSES_ROOT\\*"};
    // Compared with everything after the root, so one entry serves every root: "software" covers
    // it under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER alike. Subkeys are not caught by this
    // group. "WindowsNT" is spelled without its space because the second pass, which drops spaces,
    // is the one that meets it.
    static const TWordGroup kWholePaths{u"software",
                                        u"software\\Microsoft",
                                        u"software\\Microsoft\\Windows",
                                        u"software\\Microsoft\\Windows\\CurrentVersion",
                                        u"software\\Microsoft\\WindowsNT",
                                        u"AppEvents",
                                        u"Console",
                                        u"Control Panel",
                                        u"Identities",
                                        u"Printers",
                                        u"Software\\Policies",
                                        u"Software\\ZUReduzor",
                                        u"Hardware",
                                        u"Sam",
                                        u"System",
                                        u"Applications",
                                        u"clsid",
                                        u"progid",
                                        u"appid",
                                        u"TypeLib",
                                        u"Interface",
                                        u"*",
                                        u"Component Categories",
                                        u"Folder",
                                        u"Applications\\.msc",
                                        u"Applications\\.exe",
                                        u"Applications\\.dll",
                                        u"Applications\\.com",
                                        u"Applications\\.hta",
                                        u"Applications\\.htc",
                                        u"Applications\\unins000.exe"};
    // Compared whole, but with the first name only, so unlike the whole paths above these also
    // cover every subkey: both HKEY_CLASSES_ROOT\.exe and HKEY_CLASSES_ROOT\.exe\shell match.
    static const TWordGroup kWholeFirstNames{u".exe",    u".msc",    u".cpl",    u"exefile", u"jtpfile",
                                             u"comfile", u"cmdfile", u"htafile", u"htcfile", u"regfile",
                                             u".jtp",    u"jtp",     u"curfile"};

    // Text that does not have the shape of a key counts as dangerous, so a malformed path never
    // gets a "no". The steps below can rely on a known root followed by a backslash.
    if (!isValidLookingRegistryKey(Input)) return true;
    QString key = Input.trimmed();
    // Trimmed a second time because removing the backslash can bare a blank before it, as in
    // "Software \", and the whole comparisons below would then miss.
    key = WithoutTrailingBackslash(key).trimmed();
    const qsizetype firstSlash = key.indexOf(u'\\');
    // "HKEY_USERS\" passes the shape test but has just lost its only backslash; a root on its own
    // is dangerous.
    if (firstSlash < 0) return true;
    // For HKEY_CURRENT_USER\Software\Foo, r is "Software\Foo" and s is "Software".
    const QString r = key.mid(firstSlash + 1);
    const qsizetype nextSlash = r.indexOf(u'\\');
    const QString s = nextSlash < 0 ? r : r.left(nextSlash);

    if (kFirstNameParts.In(s)) return true;
    if (!StartsWith(key, u"hkey_classes_root\\") && kWowNames.In(s)) return true;
    if (s == QLatin1String("*")) return true;
    if (kKeyParts.In(key) || kWholeKeys.Equals(key)) return true;
    if (kWholePaths.Equals(r) || kWholeFirstNames.Equals(s)) return true;
    // A direct child of HKEY_USERS holds the whole registry branch of one user. With one backslash
    // HKEY_USERS\.DEFAULT is caught here; HKEY_USERS\.DEFAULT\Software has two and is not.
    if (StartsWith(key, u"HKEY_USERS") && CountChar(key, u'\\') <= 1) return true;
    // A plain test of the ending: "\dll\x\dll" ends in "\dll" as much as "\x\dll" does.
    for (const char16_t* tail : {u"\\.htc", u"\\.hta", u"\\.bat", u"\\.cpl", u"\\.cmd", u"\\.dll", u"\\.vxd",
                                 u"\\.exe", u"\\.msc", u"\\.cur", u"\\htc", u"\\hta", u"\\bat", u"\\cpl",
                                 u"\\cmd", u"\\dll", u"\\vxd", u"\\exe", u"\\cur"})
        if (EndsWith(key, QStringView(tail))) return true;
    // Reached only when no rule matched, so the second pass can turn a "no" into a "yes" but never
    // the reverse. "Software\Microsoft\Windows NT" becomes "Software\Microsoft\WindowsNT" and then
    // equals an entry of kWholePaths. Entries that contain a space, such as "Control Panel", can
    // match in the first pass only.
    if (Depth == 0 && key.contains(u' ')) {
        QString bare = key;
        bare.remove(u' ');
        return IsDangerousKeyOnce(bare, 1);
    }
    return false;
}

}  // namespace

// True covers both a key some rule matched and text that is no proper key at all; only false says
// that the shape is right and no rule applies.
bool IsDangerousKey(const QString& Key) {
    return IsDangerousKeyOnce(Key, 0);
}

bool isValidLookingRegistryKey(const QString& Key) {
    const QString key = Key.trimmed();
    if (key.size() < 3 || !StartsWith(key, u"HKEY_") || !key.contains(u'\\')) return false;
    // The prefix has to occur exactly once, so two key paths run together in one text do not pass.
    if (FastSubStrCount(u"hkey_", key, 1) != 1) return false;
    // Tested before the trailing backslash is taken off, so a key ending in two backslashes is
    // refused instead of being shortened into a valid one.
    if (key.contains(QLatin1String("\\\\")) || key.contains(QLatin1String("\\ \\"))) return false;
    // One closing backslash is allowed. Left in place, it would give the loop below an empty last
    // name and the key would be refused.
    const QString path = WithoutTrailingBackslash(key);
    const qsizetype firstSlash = path.indexOf(u'\\');
    const QStringView root = firstSlash < 0 ? QStringView(path) : QStringView(path).left(firstSlash);
    if (!EqualsAny(root, {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
                          u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA"}))
        return false;
    // Refuses names made of any blanks, such as two spaces or a tab, which the plain tests above
    // let through. For "HKEY_USERS\A" (12 characters) from goes 0, 11, 13 and the loop ends, being
    // past the size. At most 1025 names are looked at, the root among them; later ones go
    // unchecked.
    qsizetype from = 0;
    for (int names = 0; names < 1025 && from <= path.size(); ++names) {
        qsizetype end = path.indexOf(u'\\', from);
        if (end < 0) end = path.size();
        if (QStringView(path).mid(from, end - from).trimmed().isEmpty()) return false;
        from = end + 1;
    }
    return true;
}

bool IsTempFileData(const QString& Data) {
    // Apart from "\tempor", which is left open for "temporary" and the like, each entry includes
    // the character after the folder word, so "\template" is no match.
    static const TWordGroup kTempFolders{u"\\temp\\",  u"\\tempor", u"\\temp-",  u"\\temp ",    u"\\temp_",
                                         u"\\tmp\\",   u"\\tmp-",   u"\\tmp ",   u"\\tmp_",     u"\\cache\\",
                                         u"\\cache-",  u"\\cache ", u"\\cache_", u"\\cached\\", u"\\cached-",
                                         u"\\cached ", u"\\cached_"};
    // Looked for anywhere in the text, not just at its end, so "setup.tmp.log" counts as well.
    static const TWordGroup kTempTypes{u".tmp", u".temp", u".gid", u".chk", u".~",
                                       u".old", u".$$$",  u".---", u".dmp", u".bak"};
    // The added backslash lets a path that ends in the folder itself match: "C:\Temp" becomes
    // "C:\Temp\" and holds "\temp\".
    const QString data = WithTrailingBackslash(Data);
    if (kTempFolders.In(data)) return true;
    // Each type begins with a dot, so text without one can skip the search and lose no match.
    return data.contains(u'.') && kTempTypes.In(data);
}

bool IsMRUData(const QString& Data) {
    // Used for text that still has a backslash after the cuts below, so an entry must not contain
    // "software\", "microsoft\" or "windows\": those are gone by then.
    static const TWordGroup kHistoryKeys{u"winzip\\Filemenu",
                                         u"winzip\\extract",
                                         u"winmerge\\files",
                                         u"\\arpcache\\",
                                         u"menuorder\\",
                                         u"\\internet explorer\\typedurls\\",
                                         u"player classic\\favorites"};
    // The text is lower case by then, so these lower-case words are looked
    // for exactly as spelled.
    static const TWordGroup kLastWords{u"lastfile",  u"lastkey",  u"lastdir",  u"lastmovie",  u"lastpage",
                                       u"last file", u"last key", u"last dir", u"last movie", u"last page",
                                       u"last_file", u"last_key", u"last_dir", u"last_movie", u"last_page",
                                       u"last-file", u"last-key", u"last-dir", u"last-movie", u"last-page"};
    static const TWordGroup kRecentWords{
        u"history list",   u"historylist", u"recentfile",  u"recent file", u"closed file",
        u"closedfile",     u"saved file",  u"savedfile",   u"muicache",    u"closed projects",
        u"closedprojects", u"most-recent", u"most_recent", u"most recent", u"mostrecent"};
    // The literal tests below are case-sensitive and depend on this lowering.
    QString d = LowerText(Data).trimmed();
    if (d.startsWith(QLatin1String("hkey_"))) {
        // A root name with no backslash leaves nothing, and the empty test below answers false.
        const qsizetype slash = d.indexOf(u'\\');
        d = slash < 0 ? QString() : d.mid(slash + 1);
    }
    // Removed wherever they occur, not only at the front, which can decide the branch taken below.
    // "Software\Recent File List" shrinks to "recent file list", has no backslash left and matches
    // kRecentWords; "Software\Acme\Recent File List" keeps one and is tried against kHistoryKeys
    // alone.
    for (const char16_t* word : {u"software\\", u"microsoft\\", u"windows\\"})
        if (d.contains(QStringView(word))) d.remove(QString::fromUtf16(word));
    if (d.isEmpty()) return false;
    // Comes before the branches so that "mru" counts at any depth of a path. Text with
    // "mru-blaster" is not settled here and goes on to the other tests.
    if (d.contains(QLatin1String("mru")) && !d.contains(QLatin1String("mru-blaster"))) return true;
    if (d.contains(u'\\')) return kHistoryKeys.In(d);
    // Each branch is final: text holding "last" is never tried against kRecentWords, so "last
    // closed file" gives false although "closed file" is in that group.
    if (d.contains(QLatin1String("last"))) return kLastWords.In(d);
    return kRecentWords.In(d);
}

// An empty search word relates to nothing. An empty Value is left out and the entry decides alone;
// otherwise a match in either is enough.
bool IsRegEntryRelatingTo(const QString& Entry, const QString& Value, const QString& SearchWord) {
    if (SearchWord.isEmpty()) return false;
    // A word of three characters or fewer turns up by chance inside longer ones, so it gets no
    // plain search and must pass the fuzzy match.
    const bool longWord = SearchWord.size() > 3;
    if (!Value.isEmpty()) {
        if (longWord && (Has(Value, SearchWord) || Has(Entry, SearchWord))) return true;
        return FuzzySentenceMatch2(Value, SearchWord) > 0 || FuzzySentenceMatch2(Entry, SearchWord) > 0;
    }
    if (longWord && Has(Entry, SearchWord)) return true;
    return FuzzySentenceMatch2(Entry, SearchWord) > 0;
}

// Family names count on their own, with or without a file extension.
bool IsImportantFont(const QString& Font) {
    if (HasAny(Font, {u"Verdana", u"Sans Serif", u"Wingdings", u"Arial", u"Courier", u"Marlett", u"Segoe",
                      u"Tahoma"}))
        return true;
    // These words are too general alone and need a font file's extension beside them: "vgaoem.fon"
    // counts, "System Monitor" does not.
    if (HasAny(Font, {u"vga", u"Symbol", u"System"}) && HasAny(Font, {u".ttf", u".fon"})) return true;
    return HasAny(Font, {u"albr55w.ttf", u"albr56w.ttf", u"albr65w.ttf", u"albr85w.ttf"});
}
