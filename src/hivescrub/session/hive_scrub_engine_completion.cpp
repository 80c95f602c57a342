// The completion of a session's findings, after the last thread has ended:
// alias paths and key content (ExpandResults), the deep software analysis and
// the hand-on of every finding (ProcessResults, AddToScreen), and the texts,
// severity, displayed key and time of one finding (FinalizeRegistryError).
#include <QMap>
#include <cmath>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/filename_extractor.h"
#include "foundation/shared_work.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/software_name_knowledge.h"
#include "platform/conversions.h"

namespace {

constexpr int kCallerID = 1201;

// A key spelled with or without its last backslash comes out the same, which lets the identities
// below compare keys as plain texts. An empty key becomes a single backslash, so emptiness has to
// be tested before this is called.
QString WithBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key : Key + u'\\';
}

// The colon keeps a whole key apart from its values. The whole key HKLM\A gives "hklm\a\", its
// value V gives "hklm\a\:v", and its nameless value gives "hklm\a\:", so none of the three hides
// another in a set of seen findings.
QString LowerIdentity(const QString& Key, const QString& Entry, bool FullKey) {
    return FullKey ? LowerText(WithBackslash(Key)) : LowerText(WithBackslash(Key)) + u':' + LowerText(Entry);
}

// The characters outside ASCII that Qt's case folding turns into ASCII ones
// (the Kelvin sign into "k", say), read once from Qt's own tables.
const std::vector<std::pair<char16_t, char16_t>>& FoldedIntoAscii() {
    // The scan goes over some 65,000 code units, so it is done at the first call only; a
    // function-local static is also initialised once when several preparing threads arrive
    // together.
    static const std::vector<std::pair<char16_t, char16_t>> pairs = [] {
        std::vector<std::pair<char16_t, char16_t>> found;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded < 0x80) found.emplace_back(char16_t(c), char16_t(folded));
        }
        return found;
    }();
    return pairs;
}

// Text as an ASCII word meets it when compared in any case: a character that
// folds into an ASCII one stands as that one, and every other character
// outside ASCII stays, meeting no ASCII character either way. So an ASCII
// word is in Text in any case exactly when it is in this text with A-Z folded.
QString AsciiView(QStringView Text) {
    // Each character is replaced by exactly one other, so the length and the positions in the view
    // are those of Text.
    QString view = Text.toString();
    for (QChar& c : view) {
        if (c.unicode() < 0x80) continue;
        for (const auto& [from, to] : FoldedIntoAscii())
            if (c.unicode() == from) c = QChar(to);
    }
    return view;
}

// Word (ASCII) in Text in any case, in one plain pass.
bool HasInAnyCase(const QString& Text, QStringView Word) {
    if (IsAsciiText(Text)) return FastPosEx(Word, Text) > 0;
    return FastPosEx(Word, AsciiView(Text)) > 0;
}

// Fixed ASCII words looked for in any case, prepared once: the completion
// asks these of every finding, all of them in one pass over the text.
class TWordSet {
public:
    TWordSet(std::initializer_list<const char*> Words) {
        for (const char* word : Words) FWords.AddData(QString::fromLatin1(word));
    }
    bool In(QStringView Text) const {
        if (IsAsciiText(Text)) return FWords.Query(Text, false);
        const QString view = AsciiView(Text);
        return FWords.Query(view, false);
    }
    // Text already as AsciiView gives it (an ASCII text is its own).
    bool InAsciiView(QStringView View) const { return FWords.Query(View, false); }

private:
    TStringListSearcher FWords;
};

// A cheap first question, asked before the analyzer's IsDangerousFileExtKey. The branches are
// looked for anywhere in the key, so true only means that the analyzer has to be asked, while
// false spares that call.
bool MayBeFileTypeKey(const QString& Key) {
    static const TWordSet kFileTypeBranches{"HKEY_CLASSES_ROOT", "\\Software\\classes\\",
                                            "\\Software\\Wow6432node\\classes\\", "\\Explorer\\FileExts"};
    return kFileTypeBranches.In(Key);
}

int Percent(int Index, int Count, int Width, int Offset) {
    // Maps a loop's position onto its share of a progress step: index 50 of 200 with width 20 and
    // offset 40 gives 0.25 * 20 + 40 = 45. An empty loop gives the offset instead of dividing by
    // zero.
    return Count <= 0 ? Offset : int(std::lround(double(Index) / double(Count) * Width + Offset));
}

// A FILETIME (100 ns since 1601, UTC) as a date-time (days since 30 December 1899).
double FileTimeToDateTime(const FILETIME& Time) {
    // The two halves are joined before any arithmetic, as the high one counts in units of 2^32
    // ticks. A FILETIME of zero comes out as -109205, which KeyTimeText takes for an unknown time.
    const quint64 ticks = (quint64(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
    constexpr double kTicksPerDay = 864000000000.0;
    constexpr double kDays1601To1899 = 109205.0;
    return double(ticks) / kTicksPerDay - kDays1601To1899;
}

bool StartsWithText(const QString& Key, QStringView Prefix) {
    return Key.startsWith(Prefix, Qt::CaseInsensitive);
}

// Whether the 64-bit view opens Key.
bool KeyOpens(const QString& Key) {
    TFastRegistry reg(true, kCallerID, true, true);
    QString path = Key;
    while (path.endsWith(u'\\')) path.chop(1);
    return reg.OpenKey(path, false);
}

}  // namespace

// On 64-bit Windows HKEY_CLASSES_ROOT\Wow6432Node\X is tried as
// HKEY_CURRENT_USER\Software\Classes\Wow6432Node\X and then as
// HKEY_LOCAL_MACHINE\Software\Wow6432Node\Classes\X; the node's name stands on the other side of
// Classes in the machine's path. A respelled key no longer starts with the classes root, so asking
// again gives it back unchanged, and that ends AddToScreen's call of itself after one round.
QString THiveScrubEngine::KeyHoldingData(const QString& Key) const {
    const QString root = QStringLiteral("HKEY_CLASSES_ROOT\\");
    if (!StartsWithText(Key, root)) return Key;
    QString rest = Key.mid(root.size());
    const QString node = QStringLiteral("Wow6432Node\\");
    const bool wow = FOptions.Windows64bits && StartsWithText(rest, node);
    if (wow) rest = rest.mid(node.size());
    // The user's classes come before the machine's in the classes root.
    const QString user = (wow ? QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\")
                              : QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\")) +
                         rest;
    if (KeyOpens(user)) return user;
    const QString machine = (wow ? QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\")
                                 : QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\")) +
                            rest;
    return KeyOpens(machine) ? machine : Key;
}

// AddToScreen tells duplicates by this identity. ExpandResults must not: it adds the HKEY_USERS
// path of a current user's key on purpose, and here that path would already count as seen, so it
// uses LowerIdentity on the paths as they are spelled.
QString THiveScrubEngine::OneKeyIdentity(const QString& Key, const QString& Entry, bool FullKey) const {
    QString key = Key;
    const auto respell = [&key](const QString& From, const QString& To) {
        if (From.isEmpty() || !StartsWithText(key, From)) return false;
        key = To + key.mid(From.size());
        return true;
    };
    // The current user's key is the same key under HKEY_USERS, and so are
    // the user's classes under their own hive there.
    if (!FCurrentUserKey.isEmpty() && !respell(FCurrentUserKey + QStringLiteral("_Classes\\"),
                                               QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\")))
        respell(FCurrentUserKey + u'\\', QStringLiteral("HKEY_CURRENT_USER\\"));
    // The machine's 32-bit classes are reached through both of their paths.
    respell(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\"),
            QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\"));
    return LowerIdentity(key, Entry, FullKey);
}

// The loops rely on Delete keeping the record's place: the index simply goes on, the count is not
// read again, and a deleted record is met later as one with an empty Key. SmartUpdate pumps
// events, so Kill can arrive between two findings, which is why each loop tests FKilled. New
// findings are gathered in a list and appended after the loop that found them.
void THiveScrubEngine::ExpandResults() {
    Progress(2, 0, 1);
    QSet<QString> seen;
    const int count = FErrors.Count();
    // 1: what the verifier refuses goes; the rest is seen.
    for (int i = 0; i < count && !FKilled; ++i) {
        SmartUpdate();
        if (i % 100 == 0) Progress(2, Percent(i, count, 20, 0), 2);
        const TRegistryErrorEx error = FErrors.GetItemEx(i);
        if (error.Key.isEmpty()) continue;
        if (!CanAddAsRegError(error.Key, error.Entry, error.Value)) {
            FErrors.Delete(i);
            continue;
        }
        // Only findings that passed the verifier count as seen, under the path they were reported
        // with.
        seen.insert(LowerIdentity(error.Key, error.Entry, error.FullKey));
    }
    // 2, 3: the other paths of each key.
    struct TAlias {
        // Search is the beginning of a key as found, and Prefix is what takes its place:
        // HKEY_CLASSES_ROOT\.abc gives hkey_local_machine\software\classes\.abc. The mixed case of
        // the texts does not matter, as the search ignores case and identities are lower-cased.
        QStringView Search;
        QString Prefix;
        bool Only64;
    };
    const TAlias aliases[] = {
        {u"hkey_classes_root\\", QStringLiteral("hkey_local_machine\\software\\classes\\"), false},
        {u"hkey_local_machine\\software\\classes\\", QStringLiteral("hkey_classes_root\\"), false},
        {u"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\",
         QStringLiteral("HKEY_CLASSES_ROOT\\Wow6432Node\\"), true},
        {u"HKEY_CLASSES_ROOT\\Wow6432Node\\",
         QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\"), true},
    };
    std::vector<TRegistryErrorEx> added;
    for (int i = 0; i < count && !FKilled; ++i) {
        SmartUpdate();
        if (i % 100 == 0) Progress(2, Percent(i, count, 20, 20), 2);
        const TRegistryErrorEx error = FErrors.GetItemEx(i);
        if (error.Key.isEmpty()) continue;
        std::vector<QString> candidates;
        for (const TAlias& alias : aliases) {
            if (alias.Only64 && !FOptions.Windows64bits) continue;
            if (HasInAnyCase(error.Key, alias.Search))
                candidates.push_back(alias.Prefix + error.Key.mid(alias.Search.size()));
        }
        // The root is cut at the first backslash, so HKEY_CURRENT_USER\Software\X becomes the
        // user's own key followed by \Software\X.
        const qsizetype slash = error.Key.indexOf(u'\\');
        if (!FCurrentUserKey.isEmpty() && slash >= 0 && HasInAnyCase(error.Key, u"hkey_current_user\\"))
            candidates.push_back(FCurrentUserKey + u'\\' + error.Key.mid(slash + 1));
        // The order of the candidates is their priority, and the break allows one new path per
        // finding. For HKEY_CLASSES_ROOT\Wow6432Node\X on 64-bit Windows the path under
        // software\classes is tried first, and the one under Wow6432Node\Classes is taken only
        // when the first is seen already. The identity is noted at once, so two findings cannot
        // add the same path.
        for (const QString& key : candidates) {
            const QString identity = LowerIdentity(key, error.Entry, error.FullKey);
            if (seen.contains(identity)) continue;
            seen.insert(identity);
            TRegistryErrorEx copy = error;
            // The copy keeps the error code, value name, data and file reference of its finding;
            // just the path differs.
            copy.Key = key;
            added.push_back(copy);
            break;
        }
    }
    for (std::size_t i = 0; i < added.size() && !FKilled; ++i) {
        if (i % 100 == 0) Progress(2, Percent(int(i), int(added.size()), 20, 40), 2);
        FErrors.AddError(added[i]);
    }
    // The aliases are in FErrors by now. Left in the list, they would be appended a second time
    // together with the key content.
    added.clear();
    // 4, 5: the content of every whole key. A key with a part the completion
    // would refuse is refused whole: deleting it would delete that part too.
    const int all = FErrors.Count();
    for (int i = 0; i < all && !FKilled; ++i) {
        SmartUpdate();
        if (i % 100 == 0) Progress(2, Percent(i, all, 40, 60), 2);
        const TRegistryErrorEx error = FErrors.GetItemEx(i);
        if (error.Key.isEmpty() || !error.FullKey) continue;
        // What one key holds is collected apart and merged only when the whole key is accepted. If
        // the parts of a refused key went into the seen set, a smaller whole key inside it that is
        // acceptable would lose its content.
        QSet<QString> parts;
        std::vector<TRegistryErrorEx> found;
        // The finding itself is asked first, which spares reading the registry for a key that is
        // refused anyway. The backslash is added because AddKeyContent builds the paths of subkeys
        // by appending to Key.
        if (RefusesKeyPart(error) || !AddKeyContent(WithBackslash(error.Key), error, seen, parts, found)) {
            FErrors.Delete(i);
            Trace(QStringLiteral("Whole key refused with what it holds: ") + error.Key);
            continue;
        }
        seen.unite(parts);
        added.insert(added.end(), found.begin(), found.end());
    }
    for (std::size_t i = 0; i < added.size() && !FKilled; ++i) {
        if (i % 100 == 0) Progress(2, Percent(int(i), int(added.size()), 20, 80), 2);
        FErrors.AddError(added[i]);
    }
}

// Walks the key depth first: the key itself, its values, then each subkey in the same way. For a
// whole key X with a value a and a subkey Y, X is in Seen already, so Found receives "X\:a" and
// "X\Y\". A refusal at any depth ends the walk with false, with Found and Added possibly half
// filled; the caller has to throw both away then, as ExpandResults does.
bool THiveScrubEngine::AddKeyContent(const QString& Key, const TRegistryErrorEx& Reference,
                                     const QSet<QString>& Seen, QSet<QString>& Added,
                                     std::vector<TRegistryErrorEx>& Found) {
    // Findings spell keys as the 64-bit view does, so the content is read there.
    TFastRegistry reg(true, kCallerID, true, true);
    // A key that does not open has no content to add and refuses nothing, so its finding stays.
    if (!reg.OpenKey(Key, false)) return true;
    auto offer = [&](const QString& PartKey, const QString& Entry, const QString& Value, bool FullKey) {
        // Parts inherit the error code and the file reference of the whole key's finding, so they
        // are judged and later described as findings of the same kind.
        TRegistryErrorEx part = Reference;
        part.Key = PartKey;
        part.Entry = Entry;
        part.Value = Value;
        part.FullKey = FullKey;
        // The refusal comes before the duplicate test, because a part that is already a finding of
        // its own must still be able to refuse the key that holds it.
        if (RefusesKeyPart(part)) return false;
        const QString identity = LowerIdentity(PartKey, Entry, FullKey);
        if (!Seen.contains(identity) && !Added.contains(identity)) {
            Added.insert(identity);
            Found.push_back(part);
        }
        return true;
    };
    if (!offer(Key, QString(), QString(), true)) return false;
    TFastStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i)
        if (!offer(Key, names[i], reg.ReadValueEx(names[i]), false)) return false;
    TFastStringList subKeys;
    reg.GetKeyNames(subKeys);
    // The subkey names are in the list by now. Closing here keeps the recursion from holding one
    // open key per level of a deep tree.
    reg.CloseKey();
    for (int i = 0; i < subKeys.Count(); ++i)
        if (!AddKeyContent(Key + subKeys[i] + u'\\', Reference, Seen, Added, Found)) return false;
    return true;
}

// PrepareFinding applies the same rule with its own memory of answers, as it runs on other
// threads. A change here has to be made there as well, or a finding's group would depend on
// whether it was prepared.
bool THiveScrubEngine::History(const TRegistryErrorEx& Error) {
    return Error.ErrorCode == 220 || MRUData(Error.Key) || MRUData(Error.Entry) || MRUData(Error.Value);
}

bool THiveScrubEngine::MRUData(const QString& Text) {
    if (!FMemo.On) return IsMRUData(Text);
    const auto known = FMemo.MRU.constFind(Text);
    if (known != FMemo.MRU.cend()) return known.value();
    const bool mru = IsMRUData(Text);
    FMemo.MRU.insert(Text, mru);
    return mru;
}

// Asks what the later steps would ask of this part, so that a whole key is not kept when one of
// its parts would be turned down on its own. Findings of code 115 are excused from the
// dangerous-key question but from none of the others.
bool THiveScrubEngine::RefusesKeyPart(const TRegistryErrorEx& Part) {
    if (Part.ErrorCode != 115 && DangerousKey(Part.Key)) return true;
    if (FIgnoreList.Query(
            QStringList{Part.Key, Part.Entry, Part.Value, Part.FileReference.ReferencedFilename}))
        return true;
    if (!CanAddAsRegError(Part.Key, Part.Entry, Part.Value)) return true;
    if (FFullPathIL.Query(Part.Key) || FFullDataIL.Query(QStringList{Part.Key, Part.Entry, Part.Value}))
        return true;
    if (MayBeFileTypeKey(Part.Key) && FRDA->IsDangerousFileExtKey(Part.Key)) return true;
    // ValidateError may rewrite the key and the displayed key, so it gets a copy; only its verdict
    // counts here, and no abbreviation is asked for.
    TRegistryErrorEx live = Part;
    return !FREV->ValidateError(live, 0);
}

void THiveScrubEngine::ProcessResults() {
    Progress(3, 0, 4);
    if (FHSILB) FHSILB->SetDataAnalyzerIgnoreLists(FFullDataIL, FFullPathIL);
    const std::unique_ptr<TFastStringList> software = PerformDeepAnalyzis();
    Progress(3, 0, 5);
    if (software && software->Count() > 0) {
        for (int n = 0; n < software->Count() && !FKilled; ++n) {
            const std::unique_ptr<TStringList> lines =
                FSoftwareNames->ListSoftwaresRegData((*software)[n], FLang.L_Misc3, FMetaDBFilename, 10000);
            for (int i = 0; lines && i < lines->Count(); ++i) {
                const QString& line = (*lines)[i];
                TRegistryErrorEx error;
                error.ErrorCode = 230;
                // The extractor writes a value as key, " : " and name; the
                // spaces belong to neither.
                const QLatin1String separator(" : ");
                // For "HKLM\A : v" the separator is found at 6 and is 3 wide, so the key is
                // "HKLM\A" and the name, from position 9 on, is "v". A bare colon serves when
                // there is no spaced one, and a line with neither names a whole key.
                qsizetype at = line.indexOf(separator);
                qsizetype width = separator.size();
                if (at < 0) {
                    at = line.indexOf(u':');
                    width = 1;
                }
                error.FullKey = at < 0;
                error.Key = at < 0 ? line : line.left(at);
                if (at >= 0) error.Entry = line.mid(at + width);
                AddToScreen(error, QString());
            }
        }
        // Stands after the loop, so the listings are also ended when a kill has cut the loop
        // short.
        FSoftwareNames->EndListings();
    }
    Progress(3, 0, 6);
    FRegErrors = 0;
    FSeveritySum = 0;
    const std::vector<TPreparedFinding> prepared = PrepareHandOn();
    const int count = FErrors.Count();
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            if (FKilled) break;
            Progress(3, Percent(i, count, 100, 0), 6);
        }
        SmartUpdate();
        const TRegistryErrorEx error = FErrors.GetItemEx(i);
        if (error.Key.isEmpty()) continue;
        // Prepared answers are used only when they are complete and their source still equals the
        // record, as events were pumped while they were made. In every other case p is null and
        // the same questions are asked here, so preparing changes the speed and not the outcome.
        const TPreparedFinding* p = std::size_t(i) < prepared.size() && prepared[std::size_t(i)].Ready &&
                                            prepared[std::size_t(i)].Source == error
                                        ? &prepared[std::size_t(i)]
                                        : nullptr;
        if ((p ? p->MayBeFileType : MayBeFileTypeKey(error.Key)) && FRDA->IsDangerousFileExtKey(error.Key))
            continue;
        // Traces of recent use go into the history group whatever their error code, unless the
        // options leave them out altogether.
        if (p ? p->History : History(error)) {
            if (!FOptions.NoMRU) AddToScreen(error, FLang.Item(kGroupHistory), p);
            continue;
        }
        AddToScreen(error, QString(), p);
    }
    FErrors.Clear();
    Progress(3, 0, 7);
}

// Counts findings per probable software name. A name is looked up as known and as installed only
// at its first finding; after that it is either in skip or in counters, so these two questions are
// asked once per name.
std::unique_ptr<TFastStringList> THiveScrubEngine::PerformDeepAnalyzis() {
    auto result = std::make_unique<TFastStringList>(false, true, false);
    QMap<QString, int> counters;  // sorted: the result comes out alphabetical
    QSet<QString> skip;
    const int count = FErrors.Count();
    for (int i = 0; i < count && !FKilled; ++i) {
        SmartUpdate();
        if (i % 100 == 0) Progress(3, Percent(i, count, 100, 0), 3);
        const TRegistryErrorEx e = FErrors.GetItemEx(i);
        if (e.Key.isEmpty() || e.ErrorCode == 240 || e.ErrorCode == 250) continue;
        // Only what the built-in lists keep from the user tells of software here.
        if (CanAddAsRegError(e.Key, e.Entry, e.Value)) continue;
        // Only keys below a Software branch can point to a program, and those with a Microsoft
        // part are left out.
        if (DangerousKey(e.Key) || !e.Key.contains(QLatin1String("\\Software\\"), Qt::CaseInsensitive) ||
            e.Key.contains(QLatin1String("\\Microsoft\\"), Qt::CaseInsensitive))
            continue;
        if (IsMRUData(e.Key + u' ' + e.Entry + u' ' + e.Value)) continue;
        static const TWordSet kDocuments{".zip", ".rar", ".7z",  ".pdf", ".doc", ".odt",
                                         ".avi", ".mpg", ".mp3", ".mov", ".mp4"};
        if (kDocuments.In(QString(e.Entry + u' ' + e.Value))) continue;
        const QString name = FSoftwareNames->GetProbableSoftwareName(e.Key, e.Entry, e.Value).toLower();
        if (name.isEmpty() || skip.contains(name)) continue;
        const auto counter = counters.find(name);
        if (counter != counters.end()) {
            ++counter.value();
            continue;
        }
        if (!FSoftwareNames->IsKnownSoftwareName(name) ||
            FSoftwareNames->IsSoftwareInstalledToSystem(name, *FRDA, FProgramDirs))
            skip.insert(name);
        else
            counters.insert(name, 0);
    }
    // The first finding of a name enters it with 0 and each further one adds 1, so "more than 5"
    // takes seven findings: six leave the counter at 5 and the name is not reported.
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (it.value() > 5) result->Add(it.key());
    return result;
}

void THiveScrubEngine::AddToScreen(const TRegistryErrorEx& Error, const QString& ForcedGroup) {
    AddToScreen(Error, ForcedGroup, nullptr);
}

// Takes one finding through all the checks to the window: identity, group, completion, ignore
// lists, file reference, validation, a second identity, totals. Prepared, when given, must have
// been made for exactly this Error; its answers then stand in for the same questions asked here,
// so both ways have to be kept in step with PrepareFinding.
void THiveScrubEngine::AddToScreen(const TRegistryErrorEx& Error, const QString& ForcedGroup,
                                   const TPreparedFinding* Prepared) {
    // An exception costs the one finding it came from: it is traced, and the caller's loop goes on
    // with the next.
    try {
        if (Error.Key.isEmpty()) return;
        // A key of the classes root is reported as the key that holds it.
        const QString holder = KeyHoldingData(Error.Key);
        if (holder != Error.Key) {
            TRegistryErrorEx respelled = Error;
            respelled.Key = holder;
            // The prepared answers were worked out for the old spelling of the key, so the
            // respelled finding goes without them.
            AddToScreen(respelled, ForcedGroup, nullptr);
            return;
        }
        const QString identity = OneKeyIdentity(Error.Key, Error.Entry, Error.FullKey);
        if (FAntiDupe1.Query(identity)) return;
        // Noted before the checks, so a finding that is refused further down is not judged again
        // when another crawl reports the same value.
        FAntiDupe1.Add(identity);
        QString group = ForcedGroup;
        // A missing file gets its group only when the caller forced none, whereas codes 240 and
        // 250 replace even a forced group.
        if (group.isEmpty() && Error.ErrorCode == 120) group = FLang.Item(kGroupMissingFiles);
        if (Error.ErrorCode == 240) group = FLang.Item(kGroupOwnerless);
        if (Error.ErrorCode == 250) group = FLang.Item(kGroupOther);
        TRegistryErrorEx item = Prepared ? Prepared->Item : FinalizeRegistryError(Error);
        // The completion gives an empty key to a finding of code 250 that is not a whole key, and
        // such a finding ends here.
        if (item.Key.isEmpty()) return;
        if (group.isEmpty()) {
            const QString software = GetPossibleSoftwareName(item.Key);
            group = software.isEmpty() ? item.ErrorDesc : FLang.Item(kGroupSoftware) + u' ' + software;
        }
        if (Prepared ? Prepared->PathRefused : FFullPathIL.Query(QStringList{item.Key, item.ShowKey})) return;
        // The group is decided in this method, so the prepared answer cannot cover it and it is
        // asked separately.
        if (Prepared ? Prepared->DataRefused || FFullDataIL.Query(group)
                     : FFullDataIL.Query(QStringList{group, item.Key, item.Entry, item.Value,
                                                     item.FileReference.ReferencedFilename, item.ShowKey,
                                                     item.DetailedReason, item.ErrorDesc}))
            return;
        // A whole key's value name and data are display texts, not data.
        const QString entry = item.FullKey ? QString() : item.Entry;
        const QString value = item.FullKey ? QString() : item.Value;
        if (!(Prepared ? Prepared->CanAdd : CanAddAsRegError(item.Key, entry, value))) return;
        TFileReference& ref = item.FileReference;
        if (ref.ReferencedFilename.size() < 3 || !IsValidFilename(ref.ReferencedFilename))
            ref.ReferencedFilename.clear();
        // Without a usable reference, a file name is looked for in the value's name and then in
        // its data. When both hold a valid one, the data's wins, as it is written last. A whole
        // key is passed over because its name and data are only display texts by now.
        if (ref.ReferencedFilename.isEmpty() && !item.FullKey) {
            const QString fromEntry = FRDA->ReportedFilename(item.Entry);
            if (IsValidFilename(fromEntry)) ref = {fromEntry, item.Key, item.Entry, frltEntry};
            const QString fromValue = FRDA->ReportedFilename(item.Value);
            if (IsValidFilename(fromValue)) ref = {fromValue, item.Key, item.Entry, frltValue};
        }
        if (Prepared) {
            // The check reads the key, the value name and whether the key is
            // whole, none of which the reference above changes.
            if (!Prepared->Validates) return;
            item.Key = Prepared->ValidKey;
            item.ShowKey = Prepared->ValidShowKey;
        } else if (!FREV->ValidateError(item, FAbbrevation)) {
            return;
        }
        if (group.trimmed().isEmpty() || StringCompareExT(group, FLang.Item(kGroupIgnored))) return;
        // The completion can make two findings equal that were not so before: an empty value name
        // and "@" give the identities "...\:" and "...\:@" at first, but both are "@" once
        // completed. Validation can change the key too, hence this second test on the finished
        // item.
        const QString completed = OneKeyIdentity(item.Key, item.Entry, item.FullKey);
        if (FAntiDupe2.Query(completed)) return;
        FAntiDupe2.Add(completed);
        // History findings reach the window but stay out of both totals, so the session's end
        // reports the number and severity of the other findings only.
        if (Prepared ? Prepared->ItemHistory : History(item)) {
            item.ErrorDesc = FLang.Item(kGroupHistory);
        } else {
            ++FRegErrors;
            FSeveritySum += item.Severity;
        }
        if (OnAddNewItem) OnAddNewItem(this, FSessionID, group, item);
    } catch (...) {
        Trace(QStringLiteral("Exception AddToScreen!"));
    }
}

// Gives one record per finding, at the finding's own index in FErrors. A record stays not ready
// when a kill stopped the work or the key is empty, and with preparing switched off the list is
// empty; ProcessResults copes with all three.
std::vector<THiveScrubEngine::TPreparedFinding> THiveScrubEngine::PrepareHandOn() {
    if (FPreparingThreads < 0) return {};
    const int count = FErrors.Count();
    std::vector<TRegistryErrorEx> errors;
    errors.reserve(std::size_t(count));
    // The threads read this copy and not FErrors, as this thread goes on serving events while they
    // work.
    for (int i = 0; i < count; ++i) errors.push_back(FErrors.GetItemEx(i));
    const TTimeFacts time = PipelineTimeFacts();
    // Sized in full before the threads start: each of them writes only the records of the findings
    // it was given, so the vector needs no lock but must not grow meanwhile.
    std::vector<TPreparedFinding> prepared(errors.size());
    // The crawl jobs' hand-on holds when it was told with the lists and the
    // time facts of now; what they did not prepare is worked out here.
    const bool jobsHold = CrawlJobsHold(time);
    std::vector<int> left;
    for (int i = 0; i < count; ++i) {
        std::size_t at = 0;
        TCrawlJob* job = jobsHold ? PreparedJob(i, errors[std::size_t(i)], at) : nullptr;
        if (job && job->HandOn[at].Ready)
            prepared[std::size_t(i)] = std::move(job->HandOn[at]);
        else
            left.push_back(i);
    }
    const int leftCount = int(left.size());
    std::vector<TPrepareScratch> scratch(std::size_t(SharedWorkThreads(leftCount, FPreparingThreads)));
    // A copy of its own: the threads read it while this thread may add to the memo.
    const QHash<QString, bool> canAdd = FMemo.CanAdd;
    ShareOutWork(
        leftCount,
        [&](int n, int Slot) {
            // n counts within what is left, not within all findings: with findings 2 and 5 left, n
            // = 1 is finding 5.
            const std::size_t i = std::size_t(left[std::size_t(n)]);
            PrepareFinding(errors[i], time, canAdd, FFullPathIL, FFullDataIL, scratch[std::size_t(Slot)],
                           prepared[i]);
        },
        [this] { return PumpBetween(); }, FPreparingThreads);
    return prepared;
}

// Verdicts and HandOn must already be as long as Findings, since the threads write into them by
// index. When Stop is set, the records not reached stay not ready and the pipeline works those out
// itself.
void THiveScrubEngine::PrepareCrawlJob(TCrawlJob& Job, const std::atomic<bool>& Stop,
                                       const TIgnoreList& FullPath, const TIgnoreList& FullData,
                                       int Threads) const {
    const int count = int(Job.Findings.size());
    const std::size_t threads = std::size_t(SharedWorkThreads(count, Threads));
    std::vector<QHash<QString, bool>> dangerous(threads);
    std::vector<TPrepareScratch> scratch(threads);
    // No memo of verifier verdicts yet: each is asked.
    const QHash<QString, bool> noVerdicts;
    ShareOutWork(
        count,
        [&](int i, int Slot) {
            const TRegistryErrorEx& error = Job.Findings[std::size_t(i)];
            PrepareVerdict(error, dangerous[std::size_t(Slot)], Job.Verdicts[std::size_t(i)]);
            PrepareFinding(error, FPrepareTime, noVerdicts, FullPath, FullData, scratch[std::size_t(Slot)],
                           Job.HandOn[std::size_t(i)]);
        },
        [&] { return !Stop.load(std::memory_order_relaxed); }, Threads);
}

// Compares just what the text of a key time depends on: the fields LocalTime reads and the date
// settings. A difference in the zone's names or changeover dates does not make prepared times
// stale.
bool THiveScrubEngine::SameTimeFacts(const TTimeFacts& A, const TTimeFacts& B) {
    return A.ZoneKind == B.ZoneKind && A.Zone.Bias == B.Zone.Bias &&
           A.Zone.DaylightBias == B.Zone.DaylightBias && A.DateSettings == B.DateSettings;
}

// Answers in advance what ProcessResults and AddToScreen will ask about this finding, with the
// same texts in the same state. It may run on several threads at once, so it writes to nothing but
// Scratch and Out, and Scratch must belong to the calling thread alone.
void THiveScrubEngine::PrepareFinding(const TRegistryErrorEx& Error, const TTimeFacts& Time,
                                      const QHash<QString, bool>& CanAdd, const TIgnoreList& FullPath,
                                      const TIgnoreList& FullData, TPrepareScratch& Scratch,
                                      TPreparedFinding& Out) const {
    if (Error.Key.isEmpty()) return;
    // The answers are kept by text alone, so one table may serve one question only. That is why
    // the full-path and the full-data list have a table each: both are asked about the same key.
    const auto remembered = [](QHash<QString, bool>& Known, const QString& Text, const auto& Ask) {
        const auto known = Known.constFind(Text);
        if (known != Known.cend()) return known.value();
        const bool answer = Ask(Text);
        Known.insert(Text, answer);
        return answer;
    };
    const auto mru = [&](const QString& Text) { return remembered(Scratch.MRU, Text, IsMRUData); };
    const auto history = [&](const TRegistryErrorEx& E) {
        return E.ErrorCode == 220 || mru(E.Key) || mru(E.Entry) || mru(E.Value);
    };
    const auto listed = [&](QHash<QString, bool>& Known, const TIgnoreList& List,
                            std::initializer_list<const QString*> Texts) {
        for (const QString* text : Texts)
            if (!text->isEmpty() &&
                remembered(Known, *text, [&](const QString& T) { return List.Query(QStringView(T)); }))
                return true;
        return false;
    };
    Out.Source = Error;
    Out.MayBeFileType = MayBeFileTypeKey(Error.Key);
    Out.History = history(Error);
    TRegistryErrorEx& item = Out.Item;
    item = FinalizeTexts(Error);
    if (!item.Key.isEmpty()) {
        const auto time = Scratch.KeyTimes.constFind(item.Key);
        if (time != Scratch.KeyTimes.cend()) {
            item.LastModified = time.value();
        } else {
            item.LastModified = KeyTimeText(item.Key, Time);
            Scratch.KeyTimes.insert(item.Key, item.LastModified);
        }
        Out.PathRefused = listed(Scratch.PathListed, FullPath, {&item.Key, &item.ShowKey});
        Out.DataRefused = listed(Scratch.DataListed, FullData,
                                 {&item.Key, &item.Entry, &item.Value, &item.FileReference.ReferencedFilename,
                                  &item.ShowKey, &item.DetailedReason, &item.ErrorDesc});
        const QString entry = item.FullKey ? QString() : item.Entry;
        const QString value = item.FullKey ? QString() : item.Value;
        // Where the copied memo has no answer the verifier is asked directly, as the engine's own
        // CanAddAsRegError works with the live memo of the main thread.
        const auto can = CanAdd.constFind(VerdictText(item.Key, entry, value));
        Out.CanAdd = can != CanAdd.cend() ? can.value() : FREV->CanAddAsRegError(item.Key, entry, value);
        // Validation may rewrite the key. Item keeps the key from before, because AddToScreen
        // still needs that one for the file reference, and takes over ValidKey and ValidShowKey
        // only afterwards.
        TRegistryErrorEx checked = item;
        Out.Validates = FREV->ValidateError(checked, FAbbrevation);
        Out.ValidKey = checked.Key;
        Out.ValidShowKey = checked.ShowKey;
        // Asked of the validated copy, since AddToScreen also asks it after the key has been
        // replaced.
        Out.ItemHistory = history(checked);
    }
    // Set last and also for an empty completed key, because "this finding is dropped" is a
    // finished answer as well.
    Out.Ready = true;
}

bool THiveScrubEngine::PumpBetween() {
    SmartUpdate();
    return !FKilled;
}

// The texts come from a part that touches no memo, so that the preparing threads can share it;
// only the key time, which the pipeline remembers per key, is added here.
TRegistryErrorEx THiveScrubEngine::FinalizeRegistryError(const TRegistryErrorEx& RegError) {
    TRegistryErrorEx r = FinalizeTexts(RegError);
    if (!r.Key.isEmpty()) r.LastModified = KeyTime(r.Key);
    return r;
}

TRegistryErrorEx THiveScrubEngine::FinalizeTexts(const TRegistryErrorEx& RegError) const {
    TRegistryErrorEx r;
    r.Key = RegError.Key;
    r.Entry = RegError.Entry;
    r.Value = RegError.Value;
    r.ErrorCode = RegError.ErrorCode;
    r.FileReference = RegError.FileReference;
    // Whole or not is the finding's own flag, never guessed from texts
    // that a value may well hold.
    r.FullKey = RegError.FullKey;
    if (r.Key.isEmpty()) return r;
    r.Key = WithBackslash(r.Key);
    if (r.FullKey) {
        r.Entry = FLang.RegKey;
        r.Value = FLang.RegKey;
    }
    if (r.ErrorCode == 250 && !r.FullKey) {
        r.Key.clear();
        return r;
    }
    if (r.Entry.trimmed().isEmpty()) r.Entry = QStringLiteral("@");
    if (r.Value.trimmed().isEmpty()) r.Value = FLang.N_A;
    r.DetailedReason = FindingDetailedReason(r.ErrorCode, FLang);
    r.ErrorDesc = FindingDescription(r.ErrorCode, FLang, r.FileReference.ReferencedFilename);

    // Built from the finding as it came in, so that the display texts of a whole key and the "@"
    // set above have no influence on the severity.
    const QString text = RegError.Key + u':' + RegError.Entry + u':' + RegError.Value;
    float s = float(FindingCodeInfo(r.ErrorCode).BaseSeverity);
    static const TWordSet kPrograms{".exe", ".dll", ".ocx", ".sys", ".lib", ".vxd"};
    static const TWordSet kSystemFolders{"\\windows\\system", "\\system32"};
    static const TWordSet kMedia{".tmp", ".jpg",       ".mpg",        ".avi",      ".wmv",
                                 ".wma", ".wav",       ".asf",        ".gif",      ".mpeg",
                                 ".png", "userassist", "user assist", "menuorder", "\\desktop"};
    static const TWordSet kMuiCache{"\\muicache"};
    static const TWordSet kWindows{"\\windows\\"};
    // The word sets look at the text as ASCII words meet it in any case, made once.
    const QString view = IsAsciiText(text) ? text : AsciiView(text);
    // The order matters: doubling comes before the additions. With a base of 20,
    // C:\Windows\System32\a.dll gives 20 * 2 + 10 + 10 = 60. If the text also counted as recent
    // use, it would give 40 / 6.5 = 6.15, so 6, with no additions.
    if (kPrograms.InAsciiView(view)) s *= 2.0f;
    if (IsMRUData(text) || IsTempFileData(text) || kMuiCache.InAsciiView(view)) {
        s /= 6.5f;
    } else {
        if (kWindows.InAsciiView(view)) s += 10.0f;
        if (kSystemFolders.InAsciiView(view)) s += 10.0f;
    }
    if (kMedia.InAsciiView(view)) s /= 4.0f;
    // Sets aside all of the above; the limit below turns it into 99, the highest severity there
    // is.
    if (r.ErrorCode == 250) s = 100.0f;
    const int severity = int(std::nearbyint(s));  // halves go to the even neighbour
    // A strongly reduced value can round to 0, and the lower limit lifts it to 1, so each counted
    // finding adds something to the severity sum.
    r.Severity = std::clamp(severity, 1, 99);

    // The displayed key is made from the key as reported, so it does not get the backslash that
    // was added to Key.
    if (FAbbrevation == 1 || FAbbrevation == 2)
        r.ShowKey = AbbreviateRegPath(RegError.Key, FAbbrevation == 1);
    else
        r.ShowKey = RegError.Key;
    return r;
}

QString THiveScrubEngine::GetLastModifiedTime(const QString& Key) {
    if (FMemo.On) return KeyTimeText(Key, PipelineTimeFacts());
    TTimeFacts facts;
    facts.ZoneKind = GetDynamicTimeZoneInformation(&facts.Zone);
    facts.DateSettings = GetFormatSettings();
    return KeyTimeText(Key, facts);
}

QString THiveScrubEngine::KeyTimeText(const QString& Key, const TTimeFacts& Facts) const {
    TFastRegistry reg(true, kCallerID, true, true);
    if (!reg.OpenKey(Key, false)) return FLang.N_A;
    TRegKeyInfo info;
    if (!reg.GetKeyInfo(info)) return FLang.N_A;
    const double time = FileTimeToDateTime(info.FileTime);
    // Turns away a zero FILETIME, which is far below zero as a date-time, and with it anything up
    // to 30 December 1899.
    if (!(time > 0)) return FLang.N_A;
    return FormatDateTime(FOptions.DateFormat, LocalTime(time, Facts.ZoneKind, Facts.Zone),
                          Facts.DateSettings);
}

// The pipeline takes the zone and the date settings as they are when it first
// asks: its few seconds are no reason to read them for every key.
const THiveScrubEngine::TTimeFacts& THiveScrubEngine::PipelineTimeFacts() {
    if (!FMemo.Time) {
        TTimeFacts facts;
        facts.ZoneKind = GetDynamicTimeZoneInformation(&facts.Zone);
        facts.DateSettings = GetFormatSettings();
        FMemo.Time = facts;
    }
    // The reference points into the memo and lasts no longer than the facts there, so
    // PrepareHandOn takes a copy before it hands them to threads.
    return *FMemo.Time;
}

double THiveScrubEngine::AdjustRegDateTime(double DateTime) {
    if (FMemo.On) {
        const TTimeFacts& facts = PipelineTimeFacts();
        return LocalTime(DateTime, facts.ZoneKind, facts.Zone);
    }
    DYNAMIC_TIME_ZONE_INFORMATION zone;
    const DWORD kind = GetDynamicTimeZoneInformation(&zone);
    return LocalTime(DateTime, kind, zone);
}

// Bias is in minutes and is what must be added to local time to get UTC, so it is subtracted here.
// One hour east of Greenwich it is -60: standard time adds 60 / 1440 of a day, and daylight time
// with a DaylightBias of -60 adds 120 / 1440. ZoneKind tells which offset holds now, and that one
// is used for a date in the other half of the year as well.
double THiveScrubEngine::LocalTime(double DateTime, DWORD ZoneKind,
                                   const DYNAMIC_TIME_ZONE_INFORMATION& Zone) {
    switch (ZoneKind) {
        case TIME_ZONE_ID_STANDARD:
        case TIME_ZONE_ID_UNKNOWN:  // a zone without daylight time still has its bias
            return DateTime - double(Zone.Bias) / 60.0 / 24.0;
        case TIME_ZONE_ID_DAYLIGHT:
            return DateTime - double(Zone.Bias + Zone.DaylightBias) / 60.0 / 24.0;
        default:
            return DateTime;
    }
}

// Tries the first two key parts after "\software\". For
// HKEY_LOCAL_MACHINE\Software\Wow6432Node\Vendor\X the node's name is asked first and Vendor
// second, and X is not looked at. The part is given back as spelled in the key; an empty result
// makes AddToScreen group the finding by its description.
QString THiveScrubEngine::GetPossibleSoftwareName(const QString& Key) {
    const QString software = QStringLiteral("\\software\\");
    const qsizetype at = Key.indexOf(software, 0, Qt::CaseInsensitive);
    if (at < 0) return QString();
    QString rest = Key.mid(at + software.size());
    for (int round = 0; round < 2; ++round) {
        const qsizetype slash = rest.indexOf(u'\\');
        const QString part = (slash < 0 ? rest : rest.left(slash)).trimmed();
        if (!part.isEmpty() && FSoftwareNames->IsKnownSoftwareName(part)) return part;
        if (slash < 0) break;
        rest = rest.mid(slash + 1);
    }
    return QString();
}
