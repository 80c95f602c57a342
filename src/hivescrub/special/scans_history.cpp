// Modules 12 and 15: history lists. Scan_MRUs1 looks in the software
// branches for keys whose values look like a list of recently used files,
// judged by their names and by the files they name; Scan_MRUs2 reports what
// the history definitions ("HistoryCleaner.xdat") describe, program by program.
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/reg_data_list.h"
#include "foundation/string_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

namespace {

// Finds recent-file lists in the registry in two independent ways and adds them to FErrors under
// kHistoryCode. The guessing way walks each branch, sub-keys first, and hands keys with enough
// values to filters that shrink a list of value names in place; an empty list means no history
// there. Names are judged before any data is read, and a key whose names fail gets a second,
// stricter trial if its own name hints at a history. The other way turns each definition into the
// keys it may mean, applies its rules to those that open, and gathers the matches per program
// before reporting them.
const QString kHistoryCleanerName = QStringLiteral("HistoryCleaner.xdat");
constexpr int kHistoryCode = 220;
// Name lists this long are not searched for a common pattern.
constexpr int kPatternNameLimit = 50;
// The numbered sub-keys a definition's key may hold: its prefix and 0 to 100.
constexpr int kLastNumberedSubKey = 100;
// Registry links can make a tree without end: the definitions' walks below
// a key stop this deep.
constexpr int kMaxSubKeyDepth = 64;

// Narrower than QChar::isDigit, which also accepts the decimal digits of other scripts.
bool IsAsciiDigit(QChar C) {
    return C >= u'0' && C <= u'9';
}

// A whole number of 0 or more: nothing but decimal digits.
bool IsWholeNumber(QStringView Text) {
    // The test for empty text is needed because std::all_of is true for an empty range.
    return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), IsAsciiDigit);
}

// What follows a list's name pattern in one of its names: one character or a number.
bool IsListSuffix(QStringView Rest) {
    // "a", "7" and "12" pass; "ab" and empty text do not. Callers that also accept a bare pattern
    // test for the empty rest themselves.
    return Rest.size() == 1 || IsWholeNumber(Rest);
}

// A substring test on the whole text, not on single folders of the path. One file that passes it
// makes DeleteNonMRUs2, and DeleteNonMRUs3 where it judges by file names, give up the entire list.
bool NamesSystemFolder(const QString& Filename) {
    return Filename.contains(u"System", Qt::CaseInsensitive) ||
           Filename.contains(u"Windows", Qt::CaseInsensitive);
}

// Neighbours of a sorted name list that belong to one list: consecutive
// letters, consecutive small numbers, or similar names.
bool BelongTogether(const QString& A, const QString& B) {
    if (A.size() == 1 && B.size() == 1) {
        const char16_t a = A[0].toLower().unicode(), b = B[0].toLower().unicode();
        if (a >= u'a' && a <= u'z' && b >= u'a' && b <= u'z' && (a - b == 1 || b - a == 1)) return true;
    }
    // Short numbers need this rule because SimilarStrings wants four equal characters: "10" and
    // "11" share only one, yet differ by 1 and so belong together. Fewer than four digits also
    // keeps toInt far from overflow.
    if (A.size() < 4 && B.size() < 4 && IsWholeNumber(A) && IsWholeNumber(B)) {
        const int a = A.toInt(), b = B.toInt();
        if (a - b == 1 || b - a == 1) return true;
    }
    return TRegistrySpecialScanners::SimilarStrings(A, B);
}

// The shared part of two texts: a window over the shorter one (the first
// when they are equally long) that grows while its text occurs in the other
// and moves on when it does not; the last window that occurred.
QString SharedPart(const QString& X, const QString& Y) {
    QString a = X.toLower(), b = Y.toLower();
    if (a.size() > b.size()) std::swap(a, b);
    QString shared;
    qsizetype start = 0, length = 1;
    // At the top of each round start + length equals step + 1, so the window ends at character
    // step and is not clipped by the end of the text. The length never shrinks, which makes the
    // result the longest run the texts share, the first one in the shorter text on a tie. For
    // "file1" and "file2" the windows "f", "fi", "fil" and "file" occur, "file1" does not, and
    // "file" is returned.
    for (qsizetype step = 0; step < a.size(); ++step) {
        const QStringView window = QStringView(a).mid(start, length);
        if (b.contains(window)) {
            shared = window.toString();
            ++length;
        } else {
            ++start;
        }
    }
    return shared;
}

// In the default rounding mode ties go to the even neighbour: 20.5 becomes 20 and 21.5 becomes 22.
int RoundHalfEven(double Value) {
    return int(std::nearbyint(Value));
}

// The value of Name in a definition's lines: the first "Name=" anywhere,
// ignoring case, to the end of its line; trimmed.
QString DefinitionField(const QString& Text, const QString& Name, const QString& Absent) {
    const QString marker = Name + u'=';
    const qsizetype at = Text.indexOf(marker, 0, Qt::CaseInsensitive);
    // Absent is returned only when the field is missing. A field with nothing after its "=" gives
    // empty text instead, and Scan_MRU_AnalyzeDBRegData relies on that difference for BaseValue.
    if (at < 0) return Absent;
    const qsizetype start = at + marker.size();
    qsizetype end = start;
    while (end < Text.size() && Text[end] != u'\r' && Text[end] != u'\n') ++end;
    return Text.mid(start, end - start).trimmed();
}

// Only the word itself counts, so a missing field read with an empty default is false, and so is
// "1".
bool IsTrue(const QString& Value) {
    return Value.compare(u"True", Qt::CaseInsensitive) == 0;
}

}  // namespace

// Names of the values that may hold the order of a list, in the order DeleteNonMRUs3 tries them.
// The reference stays valid because the list is a static built on the first call.
const QStringList& TRegistrySpecialScanners::Indexes() {
    static const QStringList names = {QStringLiteral("Index"), QStringLiteral("MRUIndex")};
    return names;
}

// --- The name and data filters ------------------------------------------------

bool TRegistrySpecialScanners::SimilarStrings(const QString& A, const QString& B) {
    if (A.isEmpty() || B.isEmpty()) return false;
    // Any two one-character names count as similar, so lists named by letters survive the last
    // pass of DeleteNonMRUs1.
    if (A.size() == 1 && B.size() == 1) return true;
    if (std::abs(A.size() - B.size()) > 2 || A.size() > 20) return false;
    const qsizetype reach = std::min<qsizetype>({20, A.size(), B.size()});
    int hits = 0, misses = 0;
    for (qsizetype i = 0; i < reach; ++i) {
        if (A[i] == B[i])
            ++hits;
        else
            ++misses;
        // Names that differ in both of their first two characters are given up at once.
        if (i == 1 && misses == 2) return false;
    }
    if (hits < 4 || misses > 3) return false;
    // The number of equal characters must also be the length of a common start, so differences
    // have to lie at the end. "File1" and "File2" have 4 hits and 1 miss, and their first 4
    // characters agree. "aXcdef" and "aYcdef" have 5 hits, but their first 5 characters differ at
    // the second place, so they are not similar.
    return QStringView(A).left(hits).compare(QStringView(B).left(hits), Qt::CaseInsensitive) == 0;
}

// Takes the shared part of each pair of names as a candidate and returns the longest one that
// enough names contain, or empty text. Candidates are lower-case because SharedPart folds case, so
// callers must compare without case.
QString TRegistrySpecialScanners::ExtractStringPattern(const TStringList& Data) {
    const int count = Data.Count();
    QStringList candidates;
    QSet<QString> seen;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            // The work grows with the square of the count: 49 names, the most DeleteNonMRUs1
            // passes in, make 1176 pairs.
            const QString shared = SharedPart(Data[i], Data[j]);
            if (shared.size() > 1 && !seen.contains(shared)) {
                seen.insert(shared);
                candidates << shared;
            }
        }
    // Longest first, so the first candidate with enough holders is the most specific one. The
    // stable sort keeps candidates of equal length in the order they were found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QString& A, const QString& B) { return A.size() > B.size(); });
    QString pattern;
    for (const QString& candidate : candidates) {
        int holders = 0;
        for (int i = 0; i < count; ++i)
            if (Data[i].contains(candidate, Qt::CaseInsensitive)) ++holders;
        // The half is rounded down by the integer division: of 5 names, 2 holders are enough.
        if (holders >= count / 2) {
            pattern = candidate;
            break;
        }
    }
    pattern = pattern.trimmed();
    if (pattern.endsWith(u'-')) pattern.chop(1);
    return pattern;
}

// Judges by the names alone and reads no data. A list with a clear common pattern is cut down to
// the names that follow it; otherwise neighbours and then all names are compared for similarity.
// What is left is either empty or at least five names. The sort comes first because the neighbour
// pass needs like names side by side.
void TRegistrySpecialScanners::DeleteNonMRUs1(TStringList& Names) {
    Names.Sort();
    const int count = Names.Count();
    if (count < kPatternNameLimit) {
        // "File10" to "File14" share "file1". The loop below takes the digit off again, so that
        // the rest of each name, "10" to "14", is a whole number as IsListSuffix wants; with
        // "file1" kept, a later "File20" would not fit.
        QString pattern = ExtractStringPattern(Names);
        while (pattern.size() > 2 && IsAsciiDigit(pattern.back())) pattern.chop(1);
        if (pattern.size() > 2) {
            int holders = 0;
            for (int i = 0; i < count; ++i)
                if (Names[i].contains(pattern, Qt::CaseInsensitive)) ++holders;
            const auto listed = [&](const QString& Name) {
                return Name.startsWith(pattern, Qt::CaseInsensitive) &&
                       IsListSuffix(QStringView(Name).mid(pattern.size()));
            };
            // With at least 5 holders required first, the divisor cannot be 0. Dividing by count -
            // 1 allows for one value beside the list: 5 holders among 8 names give 71.4 and pass,
            // 5 among 9 give 62.5 and fail.
            if (holders >= 5 && holders * 100.0 / (count - 1) > 70) {
                int sum = 0;
                for (int i = 0; i < count; ++i)
                    if (listed(Names[i])) ++sum;
                // Holding the pattern somewhere is not enough: at least five names must start with
                // it and end in a list suffix before the others are dropped.
                if (sum >= 5 && sum * 100.0 / (count - 1) > 20) {
                    // Runs from the end, so that a deletion moves only names already judged.
                    for (int i = Names.Count() - 1; i >= 0; --i)
                        if (!listed(Names[i])) Names.Delete(i);
                    return;
                }
            }
        }
    }

    // Neighbours that do not belong together lose one of them.
    int i = 0;
    // Each round either moves on or deletes a name, so the loop ends; after a deletion i stays and
    // the new pair is tested. The pair before decides which of two strangers goes. In "Default",
    // "File1", "File2" the first name has nothing before it and is deleted. In "File1", "File2",
    // "Path" the first two are similar, so "Path" is deleted.
    while (i + 1 < Names.Count()) {
        if (BelongTogether(Names[i], Names[i + 1])) {
            ++i;
        } else if (i == 0) {
            Names.Delete(0);
        } else if (SimilarStrings(Names[i - 1], Names[i])) {
            Names.Delete(i + 1);
        } else {
            Names.Delete(i);
        }
    }
    if (Names.Count() < 5) {
        Names.Clear();
        return;
    }
    // Each name in turn keeps only the names similar to it.
    for (int keep = 0; keep < Names.Count(); ++keep) {
        // A copy, not a reference, because the deletions below move the entries of the list.
        const QString name = Names[keep];
        for (int j = Names.Count() - 1; j >= 0; --j) {
            if (j == keep || SimilarStrings(name, Names[j])) continue;
            // Deleting a name in front of the kept one shifts that one down by an index, so keep
            // has to follow it.
            Names.Delete(j);
            if (j < keep) --keep;
        }
    }
    if (Names.Count() < 5) Names.Clear();
}

// Keeps or clears the list as a whole, by the files its data names; single names are not removed.
void TRegistrySpecialScanners::DeleteNonMRUs2(TStringList& Names, const TValueReader& DataOf) {
    TStringList named;
    int hits = 0;
    for (int i = 0; i < Names.Count(); ++i) {
        // A stop leaves Names unfiltered. Scan_MRU_AnalyzeKey therefore asks Stopped again before
        // it reports a name.
        if (Stopped()) return;
        const QString data = DataOf(Names[i]);
        const QString file = FRDA->ExtractFilenameEx(data);
        named.Add(data);
        if (!file.isEmpty() && IsValidFilename(file)) ++hits;
        if (NamesSystemFolder(file)) {
            Names.Clear();
            return;
        }
    }
    if (Names.IsEmpty()) return;
    // At least half of the values must name a file, and at most 20 per cent may name a program
    // file. With 10 values, 5 hits and 2 program files stay, while 4 hits or 3 program files clear
    // the list. The empty list has returned above, so there is no division by 0.
    if (hits * 100.0 / Names.Count() < 50 || CriticalFilePerCent(named) > 20) Names.Clear();
}

// The strict trial for keys whose names hint at a history. A value that holds the order of the
// list settles the matter without any look at files; without a usable one, nearly all values must
// name files.
void TRegistrySpecialScanners::DeleteNonMRUs3(TStringList& Names, const TValueReader& DataOf) {
    for (const QString& order : Indexes()) {
        const int at = Names.IndexOf(order);
        if (at < 0) continue;
        const QString orderName = Names[at];
        const QString letters = DataOf(orderName);
        int named = 0;
        for (const QChar letter : letters)
            if (Names.IndexOf(QString(letter)) >= 0) ++named;
        // Each character of the order has to be the name of a value, or this order value is
        // ignored and the next name in Indexes is tried. "cab" needs the values a, b and c. An
        // empty order passes and leaves the order value alone in the list.
        if (named < letters.size()) continue;
        for (int i = Names.Count() - 1; i >= 0; --i) {
            const QString& name = Names[i];
            // The order value itself stays in the list, so that it is reported along with the
            // values it puts in order.
            const bool listed = name.size() == 1 && letters.contains(name, Qt::CaseInsensitive);
            if (!listed && name.compare(orderName, Qt::CaseInsensitive) != 0) Names.Delete(i);
        }
        return;
    }

    TStringList named;
    int hits = 0;
    for (int i = 0; i < Names.Count(); ++i) {
        if (Stopped()) return;
        const QString data = DataOf(Names[i]);
        const QString inData = FRDA->ExtractFilenameEx(data);
        const QString inName = FRDA->ExtractFilenameEx(Names[i]);
        // A value can give two hits, one for its data and one for its name. Only texts that gave a
        // hit enter named, so the share of program files below is taken from those and not from
        // all values.
        if (IsValidFilename(inData)) {
            named.Add(data);
            ++hits;
        }
        if (IsValidFilename(inName)) {
            named.Add(Names[i]);
            ++hits;
        }
        if (NamesSystemFolder(inData) || NamesSystemFolder(inName)) {
            Names.Clear();
            return;
        }
    }
    if (Names.IsEmpty()) return;
    // Much stricter than the 50 of DeleteNonMRUs2, since these names have already failed the
    // pattern test: with 10 values, 9 hits are too few.
    if (hits * 100.0 / Names.Count() < 95 || CriticalFilePerCent(named) > 20) Names.Clear();
}

// Percentage of entries that name a program or library file, measured against the whole list,
// entries without a file name included. An empty list gives 0 rather than a division by 0.
int TRegistrySpecialScanners::CriticalFilePerCent(const TStringList& List) {
    if (List.IsEmpty()) return 0;
    static const char16_t* const kCritical[] = {u".exe", u".dll", u".vxd", u".xll", u".xla", u".drv"};
    int critical = 0;
    for (int i = 0; i < List.Count(); ++i) {
        const QString file = FRDA->ExtractFilenameEx(List[i]);
        for (const char16_t* ext : kCritical)
            if (file.endsWith(QStringView(ext), Qt::CaseInsensitive)) {
                ++critical;
                break;
            }
    }
    // Rounded before the callers compare it with 20: 41 of 200 is 20.5, becomes 20 and is still
    // accepted.
    return RoundHalfEven(critical * 100.0 / List.Count());
}

// --- Scan_MRUs1 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_MRUs1(bool FastMode, bool /*Do64BitView*/) {
    // The first level that is not visited. Software itself is level 1, so the fast mode reaches
    // its direct sub-keys and the full mode goes two levels further down.
    const int maxLevel = FastMode ? 3 : 5;
    try {
        Scan_MRU_AnalyzeBranch(QStringLiteral("HKEY_CURRENT_USER\\Software"), 1, maxLevel);
        Scan_MRU_AnalyzeBranch(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), 1, maxLevel);
    } catch (...) {
        // The walk ends quietly; what it found stays.
    }
}

// Walks the sub-keys first and judges the key itself last. The depth limit also ends walks through
// registry links that lead back up.
void TRegistrySpecialScanners::Scan_MRU_AnalyzeBranch(const QString& Key, int Level, int MaxLevel) {
    if (Stopped() || Level >= MaxLevel) return;
    // Tested against the full path, so a match in any part of it ends the whole branch.
    for (const char16_t* skipped : {u"Uninstall", u"System", u"\\Classes"})
        if (Key.contains(QStringView(skipped), Qt::CaseInsensitive)) return;
    TStringList subKeys;
    int values = 0;
    {
        // The accessor lives only in this block. It is released before the recursion, so a deep
        // walk does not hold one for each level.
        std::unique_ptr<TFastRegistry> reg = NewRetryingAccessor();
        if (!reg->OpenKey(Key)) return;
        CountKey();
        // At the last level the sub-keys would end their walks at once.
        if (Level + 1 < MaxLevel) reg->GetKeyNames(subKeys);
        TStringList names;
        reg->GetValueNames(names);
        values = names.Count();
    }
    const QString parent = Key + u'\\';
    for (int i = 0; i < subKeys.Count(); ++i) {
        if (Stopped()) return;
        const QString sub = parent + subKeys[i];
        if (!IsDangerousKey(sub)) Scan_MRU_AnalyzeBranch(sub, Level + 1, MaxLevel);
    }
    // DeleteNonMRUs1 lets no list of fewer than five names through, so smaller keys are not worth
    // opening a second time.
    if (values > 4) Scan_MRU_AnalyzeKey(Key);
    DoUpdateValues();
}

// Runs the filters over one key and reports the names that are left, with their data.
void TRegistrySpecialScanners::Scan_MRU_AnalyzeKey(const QString& Key) {
    if (Stopped() || IsDangerousKey(Key)) return;
    std::unique_ptr<TFastRegistry> reg = NewRetryingAccessor();
    if (!reg->OpenKey(Key)) return;
    CountKey();
    // Done after the open, because the spelling depends on the access the key was really opened
    // with.
    const QString spelled = SpellKey(Key, reg->RealAccess());
    TStringList all;
    reg->GetValueNames(all);
    // Each value is read once, whichever filter asks first.
    QHash<QString, QString> read;
    const TValueReader dataOf = [&](const QString& Name) {
        const auto found = read.constFind(Name);
        if (found != read.constEnd()) return *found;
        // Reached only when the value has not been read yet, so a value that several filters and
        // the report ask for is counted once.
        CountValue();
        const QString data = reg->ReadValueEx(Name);
        read.insert(Name, data);
        return data;
    };

    TStringList names;
    names.Assign(all);
    DeleteNonMRUs1(names);
    if (!names.IsEmpty()) DeleteNonMRUs2(names, dataOf);
    // The earlier filters deleted names from the list, so the second trial starts again from all
    // of them.
    if (names.IsEmpty()) {
        names.Assign(all);
        const QString top = ExtractTopDir(Key);
        if (top.contains(u"MRU", Qt::CaseInsensitive) || top.contains(u"Reopen", Qt::CaseInsensitive) ||
            top.contains(u"Recent", Qt::CaseInsensitive))
            DeleteNonMRUs3(names, dataOf);
        else
            names.Clear();
    }
    for (int i = 0; i < names.Count(); ++i) {
        if (Stopped()) break;
        const QString& name = names[i];
        const QString data = dataOf(name);
        // A value with blank data is still reported if its name holds a file name, as in lists
        // that keep the files in the value names.
        if (data.trimmed().isEmpty() && FRDA->ExtractFilenameEx(name).isEmpty()) continue;
        FErrors->AddError(spelled, name, data, kHistoryCode);
    }
    DoUpdateValues();
}

// --- Scan_MRUs2 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_MRUs2(bool /*Do64BitView*/) {
    QString folder = FOptions.ConfDir;
    if (folder.isEmpty()) return;
    if (!folder.endsWith(u'\\')) folder += u'\\';
    const QString file = folder + kHistoryCleanerName;
    if (!SafeFileExists(file)) return;
    TFastIniFileEx db;
    try {
        // Any result but 0 means the definitions were not loaded; the scan then ends without
        // findings.
        if (db.LoadFromFile(file, ProtectedIniFilePassword(pifHistoryCleaner)) != 0) return;
    } catch (...) {
        return;
    }
    std::unique_ptr<TFastStringList> sections = db.ListSections();
    if (!sections) return;
    for (int s = 0; s < sections->Count(); ++s) {
        if (Stopped()) return;
        const QString section = (*sections)[s];
        const QString software =
            db.GetData(section, QStringLiteral("Header"), QStringLiteral("Software"), QString()).trimmed();
        if (software.isEmpty()) continue;
        // One list per program, filled by all of its definitions and reported after the last. A
        // stop noticed between two definitions returns at once and drops what was gathered for
        // this program.
        TRegDataList results(10);
        std::unique_ptr<TFastStringList> subSections = db.ListSubSections(section);
        for (int d = 0; d < subSections->Count(); ++d) {
            if (Stopped()) return;
            const QString sub = (*subSections)[d];
            // Only sub-sections with "Reg" in their name are taken as registry definitions; the
            // header has been read above.
            if (sub.isEmpty() || sub.compare(u"Header", Qt::CaseInsensitive) == 0 ||
                !sub.contains(u"Reg", Qt::CaseInsensitive))
                continue;
            std::unique_ptr<TFastStringList> definition = db.GetSubSection(section, sub);
            Scan_MRU_AnalyzeDBRegData(*definition, results);
        }
        for (int i = 0; i < results.Count(); ++i) {
            const TRegDataItem item = results.GetItem(i);
            if (item.Null) continue;
            if (item.FullKey)
                FErrors->AddError(item.Key, TFileReference{}, kHistoryCode);
            else
                FErrors->AddError(item.Key, item.Name, item.Value, kHistoryCode);
        }
    }
}

namespace {

// One key a definition applies to, open in Reg, spelled for the view that opened it.
using TKeyRule = std::function<void(TFastRegistry& Reg, const QString& Key, const QString& Spelled)>;

}  // namespace

// Works in three steps: build the paths the definition may mean under each root and user, keep
// those that open, then apply the rules its fields ask for. Matches go into Results and nothing is
// reported here.
void TRegistrySpecialScanners::Scan_MRU_AnalyzeDBRegData(const TStringList& Definition,
                                                         TRegDataList& Results) {
    const QString text = Definition.Text();
    const QString keyText = DefinitionField(text, QStringLiteral("Key"), QString());
    if (keyText.isEmpty()) return;
    // One leading backslash is ensured, so that a root can be put in front as it is.
    const QString relative = keyText.startsWith(u'\\') ? keyText : u'\\' + keyText;

    std::unique_ptr<TFastRegistry> reg = NewRetryingAccessor();
    QStringList candidates;
    for (const char* root :
         {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG"})
        candidates << QLatin1String(root) + relative;
    if (reg->OpenKey(QStringLiteral("HKEY_USERS"))) {
        TStringList users;
        reg->GetKeyNames(users);
        for (int i = 0; i < users.Count(); ++i)
            candidates << QStringLiteral("HKEY_USERS\\") + users[i] + relative;
    }
    const qsizetype star = relative.indexOf(u'*');
    if (star >= 0) {
        const QString after = relative.mid(star + 1);
        QStringList expanded;
        for (const QString& candidate : candidates) {
            if (Stopped()) return;
            // The root's length is the candidate's length less that of relative. For
            // "HKEY_CURRENT_USER\Software\*\Recent" that is 17, and with the star at 10 the first
            // 27 characters, "HKEY_CURRENT_USER\Software\", are kept. A sub-key "Foo" then gives
            // "HKEY_CURRENT_USER\Software\Foo\Recent".
            const QString before = candidate.left(candidate.size() - relative.size() + star);
            QString parent = before;
            while (parent.endsWith(u'\\')) parent.chop(1);
            if (!reg->OpenKey(parent)) continue;
            CountKey();
            TStringList names;
            reg->GetKeyNames(names);
            for (int i = 0; i < names.Count(); ++i) expanded << before + names[i] + after;
        }
        candidates = expanded;
    }
    QStringList keys;
    // Expanded paths are mostly guesses; those that do not open are dropped here.
    for (const QString& candidate : candidates)
        if (reg->OpenKey(candidate)) keys << candidate;
    if (keys.isEmpty()) return;

    const QString single = DefinitionField(text, QStringLiteral("SingleValue"), QString());
    // "-1" stands for a missing field, because an empty BaseValue has a meaning of its own: names
    // that are nothing but a list suffix.
    const QString listing = DefinitionField(text, QStringLiteral("ListingValue"), QStringLiteral("-1"));
    const QString base = DefinitionField(text, QStringLiteral("BaseValue"), QStringLiteral("-1"));
    const bool allValues = IsTrue(DefinitionField(text, QStringLiteral("AllValues"), QString()));
    const bool subKeys = IsTrue(DefinitionField(text, QStringLiteral("SubKeys"), QString()));
    const bool allData = IsTrue(DefinitionField(text, QStringLiteral("AllData"), QString()));
    // SubKeys only widens other rules and asks for nothing by itself. This return also means that
    // the numbered sub-keys are looked for only beside another rule.
    if (single.isEmpty() && listing == u"-1" && base == u"-1" && !allValues && !allData) return;

    // Rule on Key and, when Deep, on every key below it.
    std::function<void(const QString&, bool, int, const TKeyRule&)> apply =
        [&](const QString& Key, bool Deep, int Depth, const TKeyRule& Rule) {
            if (Stopped() || Depth > kMaxSubKeyDepth || !reg->OpenKey(Key)) return;
            CountKey();
            Rule(*reg, Key, SpellKey(Key, reg->RealAccess()));
            DoUpdateValues();
            if (!Deep || !reg->OpenKey(Key)) return;
            TStringList names;
            // The names are taken before the recursion, which opens other keys in the same reg.
            reg->GetKeyNames(names);
            for (int i = 0; i < names.Count(); ++i) apply(Key + u'\\' + names[i], true, Depth + 1, Rule);
        };
    // Every key below Key as a whole key, each after the keys below it.
    std::function<void(const QString&, int)> markTree = [&](const QString& Key, int Depth) {
        if (Stopped() || Depth > kMaxSubKeyDepth || !reg->OpenKey(Key)) return;
        CountKey();
        // Access and names are saved before the loop because each recursive call moves reg to
        // another key.
        const DWORD access = reg->RealAccess();
        TStringList names;
        reg->GetKeyNames(names);
        for (int i = 0; i < names.Count(); ++i) {
            const QString sub = Key + u'\\' + names[i];
            markTree(sub, Depth + 1);
            Results.AddKey(SpellKey(sub, access));
        }
    };
    const auto values = [&](TFastRegistry& Reg) {
        auto names = std::make_unique<TStringList>();
        Reg.GetValueNames(*names);
        return names;
    };
    const auto mark = [&](TFastRegistry& Reg, const QString& Spelled, const QString& Name) {
        CountValue();
        Results.AddEntry(Spelled, Name, Reg.ReadValueEx(Name));
    };

    for (const QString& key : keys) {
        if (Stopped()) return;
        if (IsDangerousKey(key)) continue;
        // AllData goes before AllValues, and either one ends the work on this key. The remaining
        // rules are not exclusive and may all apply to it.
        if (allData) {
            markTree(key, 0);
            // markTree has left reg on another key, so this one is opened again for its values.
            // The key itself is not added as a whole, only its sub-keys and its values.
            if (!reg->OpenKey(key)) continue;
            const QString spelled = SpellKey(key, reg->RealAccess());
            const auto names = values(*reg);
            for (int i = 0; i < names->Count(); ++i) {
                CountValue();
                Results.AddEntry(spelled, (*names)[i], QString());
            }
            continue;
        }
        if (allValues) {
            apply(key, subKeys, 0, [&](TFastRegistry& Reg, const QString&, const QString& Spelled) {
                const auto names = values(Reg);
                for (int i = 0; i < names->Count(); ++i) mark(Reg, Spelled, (*names)[i]);
            });
            continue;
        }
        if (base != u"-1")
            apply(key, subKeys, 0, [&](TFastRegistry& Reg, const QString&, const QString& Spelled) {
                const auto names = values(Reg);
                for (int i = 0; i < names->Count(); ++i) {
                    const QString& name = (*names)[i];
                    if (!base.isEmpty() && !name.startsWith(base, Qt::CaseInsensitive)) continue;
                    // With the base "File", the names "File", "File3" and "File 12" match and
                    // "FileName" does not. With an empty base, "a" and "12" match and "Path" does
                    // not.
                    const QString rest = name.mid(base.size()).trimmed();
                    if (rest.isEmpty() || IsListSuffix(rest)) mark(Reg, Spelled, name);
                }
            });
        if (listing != u"-1")
            apply(key, subKeys, 0, [&](TFastRegistry& Reg, const QString&, const QString& Spelled) {
                const auto names = values(Reg);
                const int at = names->IndexOf(listing);
                if (at < 0) return;
                const QString listName = (*names)[at];
                CountValue();
                const QString letters = Reg.ReadValueEx(listName);
                QSet<int> marked;
                for (const QChar letter : letters) {
                    const int named = names->IndexOf(QString(letter));
                    // A letter without a value is skipped, unlike in DeleteNonMRUs3, where it
                    // rules out the whole order; a repeated letter is marked once.
                    if (named < 0 || marked.contains(named)) continue;
                    marked.insert(named);
                    mark(Reg, Spelled, (*names)[named]);
                }
                // The order value goes only along with a value it lists, and after those values.
                if (!marked.isEmpty()) Results.AddEntry(Spelled, listName, letters);
            });
        if (!single.isEmpty())
            apply(key, subKeys, 0, [&](TFastRegistry& Reg, const QString&, const QString& Spelled) {
                const auto names = values(Reg);
                const int at = names->IndexOf(single);
                if (at < 0) return;
                CountValue();
                const QString data = Reg.ReadValueEx((*names)[at]);
                // A value that is already empty holds no history and is left out.
                if (!data.isEmpty()) Results.AddEntry(Spelled, (*names)[at], data);
            });
        // Sub-keys named the definition's key text followed by a number.
        apply(key, subKeys, 0, [&](TFastRegistry& Reg, const QString& Key, const QString&) {
            TStringList names;
            Reg.GetKeyNames(names);
            if (names.IsEmpty()) return;
            const DWORD access = Reg.RealAccess();
            for (int i = 0; i <= kLastNumberedSubKey; ++i) {
                // Each number is looked up by itself, written without leading zeros, so a gap in
                // the numbering does not end the search.
                const int at = names.IndexOf(keyText + QString::number(i));
                if (at >= 0) Results.AddKey(SpellKey(Key + u'\\' + names[at], access));
            }
        });
    }
}
