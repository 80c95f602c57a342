#include "hivescrub/hive_scrub_ignore_list_builder.h"

#include <QSet>
#include <algorithm>
#include <vector>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/current_user_key.h"
#include "hivescrub/ignore_list_data_internal.h"
#include "hivescrub/windows_own_registrations.h"
#include "platform/registry_api.h"

namespace {

// What a line must hold for a rule to apply: every rule's search text holds one of these.
enum TRuleGate { rgWindows, rgClassesRoot, rgSoftware };

struct TReplacementRule {
    const char16_t* Search;
    const char16_t* Replacement;
    bool Prefix;  // everything up to and including the search text is replaced
    TRuleGate Gate;
    bool TouchesWowNode;  // the search or the replacement text names "wow6432node"
};

// Applied in this order to every line, each to the line as it stands.
constexpr TReplacementRule kReplacementRules[] = {
    {u"\\Windows\\", u"\\Windows NT\\", false, rgWindows, false},
    {u"\\Windows NT\\", u"\\Windows\\", false, rgWindows, false},
    {u"\\Software\\Classes\\", u"hkey_classes_root\\", true, rgSoftware, false},
    {u"hkey_classes_root\\", u"hkey_local_machine\\Software\\Classes\\", false, rgClassesRoot, false},
    {u"hkey_classes_root\\wow6432node\\", u"hkey_classes_root\\", true, rgClassesRoot, true},
    {u"hkey_classes_root\\", u"hkey_classes_root\\wow6432node\\", false, rgClassesRoot, true},
    {u"\\Software\\", u"\\Software\\wow6432node\\", false, rgSoftware, true},
    {u"\\Software\\wow6432node\\", u"\\Software\\", false, rgSoftware, true},
};
constexpr const char16_t* kRuleGates[] = {u"\\Windows", u"hkey_classes_root\\", u"\\Software\\"};

bool StartsWithRootName(QStringView Line) {
    return Line.size() >= 5 && StringCompare(Line.left(5), u"hkey_");
}

QString CollapseBackslashes(QString Text) {
    while (Text.contains(QStringLiteral("\\\\"))) Text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return Text;
}

// The path below the root name; a line without a backslash has none.
QStringView PathBelowRoot(QStringView Line) {
    const qsizetype at = Line.indexOf(u'\\');
    return at < 0 ? QStringView() : Line.mid(at + 1);
}

// A path that would make a walk or an open run away, as IsInvalidKey tells
// it (over 256 characters, "Wow6432Node" twice, a name four times in a row,
// letters of any case), without the copies: the builder asks it of every
// line and every candidate.
bool IsRunawayPath(QStringView Path) {
    if (Path.size() > 256) return true;
    // Lowering a letter beyond ASCII never gives one of "wow6432node".
    const int first = FastPosEx(u"wow6432node", Path);
    if (first > 0 && FastPosEx(u"wow6432node", Path, first + 11) > 0) return true;
    QStringView previous;
    int run = 0;
    for (qsizetype start = 0; start < Path.size();) {
        qsizetype end = Path.indexOf(u'\\', start);
        if (end < 0) end = Path.size();
        const QStringView name = Path.mid(start, end - start);
        if (!name.isEmpty()) {
            const bool same =
                StringCompare(name, previous) ||
                (name.size() == previous.size() && name.compare(previous, Qt::CaseInsensitive) == 0);
            run = same ? run + 1 : 1;
            if (run > 3) return true;
            previous = name;
        }
        start = end + 1;
    }
    return false;
}

bool IsRunaway(QStringView Line) {
    return IsRunawayPath(PathBelowRoot(Line));
}

// Whether the key opens for reading as the registry accessor opens it (the
// program's view, then the 64-bit view), without making it anyone's current
// key: only a root name the accessor accepts, doubled backslashes as one,
// runaway paths refused.
bool OpensForReading(const QString& Key) {
    const qsizetype slash = Key.indexOf(u'\\');
    const QString rootName = slash < 0 ? Key : Key.left(slash);
    if (!IsValidStringRoot(rootName)) return false;
    QString path = slash < 0 ? QString() : Key.mid(slash + 1);
    if (path.contains(QStringLiteral("\\\\"))) path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (path.startsWith(u'\\')) path.remove(0, 1);
    if (IsRunawayPath(path)) return false;
    const HKEY root = StringRootToHKEY(rootName);
    const bool win64 = Is64bitWindows();
    HKEY key = 0;
    if (RegOpenKeyExW(root, path, 0, KEY_READ | (win64 ? KEY_WOW64_32KEY : 0), &key) != ERROR_SUCCESS &&
        (!win64 || RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS))
        return false;
    RegCloseKey(key);
    return true;
}

// Every occurrence of Search replaced, A-Z folded in the comparison.
QString ReplaceEvery(const QString& Line, QStringView Search, QStringView Replacement) {
    QString result;
    qsizetype from = 0;
    for (;;) {
        const int at = FastPosEx(Search, Line, int(from) + 1);
        if (at <= 0) break;
        result += QStringView(Line).mid(from, at - 1 - from);
        result += Replacement;
        from = at - 1 + Search.size();
    }
    result += QStringView(Line).mid(from);
    return result;
}

void RemoveEqualLines(TStringList& List, const QString& Line) {
    for (int i = List.Count() - 1; i >= 0; --i)
        if (StringCompare(List[i], Line)) List.Delete(i);
}

// Adds Lines as List.Add would, one after the other. A sorted list of the
// program's own kind (A-Z folded, no duplicates) takes them in one merge
// instead of one insertion each, which the thousands of alias spellings of a
// build would make quadratic; the first spelling of equal lines still wins.
void AddLines(TStringList& List, std::vector<QString> Lines) {
    auto* fast = dynamic_cast<TFastStringList*>(&List);
    if (!fast || !fast->Sorted() || fast->CaseSensitive() || fast->Duplicates() != dupIgnore) {
        for (const QString& line : Lines) List.Add(line);
        return;
    }
    const auto less = [](const QString& A, const QString& B) { return StringCompareOrder(A, B) < 0; };
    if (!std::is_sorted(Lines.begin(), Lines.end(), less)) std::stable_sort(Lines.begin(), Lines.end(), less);
    TStringList merged;
    merged.SetCapacity(List.Count() + int(Lines.size()));
    int i = 0;
    std::size_t j = 0;
    while (i < List.Count() || j < Lines.size()) {
        const bool fromList =
            j == Lines.size() || (i < List.Count() && StringCompareOrder(List[i], Lines[j]) <= 0);
        const QString line = fromList ? List[i] : Lines[j];
        if (fromList) {
            merged.AddObject(line, List.Objects(i));
            ++i;
        } else {
            merged.Add(line);
            ++j;
        }
        while (j < Lines.size() && StringCompareOrder(Lines[j], line) == 0) ++j;
    }
    List.SwapLines(merged);
}

void AddLines(TStringList& List, ignore_list_data::TLines Lines) {
    std::vector<QString> lines;
    lines.reserve(Lines.size());
    for (const char16_t* line : Lines) lines.push_back(QString::fromUtf16(line));
    AddLines(List, std::move(lines));
}

void AddLines(TStringList& List, const TStringList& Lines) {
    std::vector<QString> lines;
    lines.reserve(std::size_t(Lines.Count()));
    for (int i = 0; i < Lines.Count(); ++i) lines.push_back(Lines[i]);
    AddLines(List, std::move(lines));
}

// Keeps the lines whose Keep is true, in their order.
template <typename F>
void KeepLines(TStringList& List, F Keep) {
    TStringList kept;
    kept.SetCapacity(List.Count());
    for (int i = 0; i < List.Count(); ++i)
        if (Keep(i)) kept.AddObject(List[i], List.Objects(i));
    if (kept.Count() != List.Count()) List.SwapLines(kept);
}

}  // namespace

THiveScrubIgnoreListBuilder::THiveScrubIgnoreListBuilder(bool Windows7)
    : FIgnoreKeys_RAW(false, true, false),
      FIgnoreKeys_V1(false, true, false),
      FKeyIgnoreWords(false, true, false),
      FUserKeys(false, true, false),
      FEntryValue(false, true, false),
      FFullData(false, true, false),
      FFullPath(false, true, false),
      FRoots(false, true, false),
      FWin7(Windows7) {
    if (FUserKeys.IsEmpty()) {
        HKEY users = 0;
        if (RegOpenKeyExW(HKEY_USERS, QString(), 0, KEY_READ, &users) == ERROR_SUCCESS) {
            for (DWORD index = 0;; ++index) {
                QString name;
                if (RegEnumKeyExW(users, index, &name, nullptr, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                FUserKeyNames.append(name);
                FUserKeys.Add(QStringLiteral("hkey_users\\") + name.toLower());
            }
            RegCloseKey(users);
        }
    }
    FRoots.AddStrings(FUserKeys);
    for (const char* root :
         {"hkey_local_machine", "hkey_current_user", "hkey_classes_root", "hkey_current_config"})
        FRoots.Add(QLatin1String(root));
}

THiveScrubIgnoreListBuilder::~THiveScrubIgnoreListBuilder() = default;

void THiveScrubIgnoreListBuilder::SetSafetySetting(TSafetySetting NewSetting) {
    if (NewSetting == FSafetySetting) return;
    FSafetySetting = NewSetting;
    BuildLists();
}

void THiveScrubIgnoreListBuilder::BuildLists() {
    if (FListsDone && FListsDoneWS == FSafetySetting) return;
    FListsDone = true;
    FListsDoneWS = FSafetySetting;
    FBuilding = true;
    struct TBuildingFlag {
        bool& Flag;
        ~TBuildingFlag() { Flag = false; }
    } building{FBuilding};

    const QString userKey = DetectCurrentUserKey();
    if (!userKey.isEmpty()) {
        FCurrentUserKey = userKey;
        FIgnoreKeys_RAW.Add(userKey);
    }
    AddLines(FIgnoreKeys_RAW, ignore_list_data::RawIgnoreKeys());
    AddLines(FKeyIgnoreWords, ignore_list_data::KeyIgnoreWords());
    BuildDataAnalyzerLists();
    std::vector<QString> keyLines;
    for (const TStringList* list :
         {static_cast<const TStringList*>(&FFullData), static_cast<const TStringList*>(&FFullPath)})
        for (int i = 0; i < list->Count(); ++i)
            if (StartsWithRootName((*list)[i])) keyLines.push_back((*list)[i]);
    AddLines(FIgnoreKeys_RAW, std::move(keyLines));
    ExpandRegKeyList(FIgnoreKeys_RAW);
    FIgnoreKeys_V1.Assign(FIgnoreKeys_RAW);
    VerifyKeyList(FIgnoreKeys_V1);
}

void THiveScrubIgnoreListBuilder::BuildDataAnalyzerLists() {
    const bool safest = FSafetySetting == ssSafest;
    const bool safer = safest || FSafetySetting == ssDefault;
    AddLines(FFullData, ignore_list_data::FullDataAll());
    if (safest) AddLines(FFullData, ignore_list_data::FullDataSafest());
    AddLines(FFullPath, ignore_list_data::FullPathAll());
    if (safest) AddLines(FFullPath, ignore_list_data::FullPathSafest());
    if (safer) AddLines(FFullPath, ignore_list_data::FullPathSafestDefault());
    if (FWin7) AddLines(FFullPath, ignore_list_data::FullPathWin7());
    // Windows' own components are only judged at the most aggressive level.
    if (FSafetySetting != ssMostAggressive)
        for (QStringView component : WindowsOwnComponentKeys())
            FFullPath.Add(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\") + component.toString());
    if (safer) AddLines(FEntryValue, ignore_list_data::EntryValue());
    ExpandRegKeyList(FFullPath);
    ExpandRegKeyList(FFullData);
}

void THiveScrubIgnoreListBuilder::GetRegIteratorIgnoreKeys(TStringList& IgnoreKeys,
                                                           TStringList& KeyIgnoreWords,
                                                           bool LimitedIgnoreLists) {
    BuildLists();
    IgnoreKeys.AddStrings(FIgnoreKeys_V1);
    for (int i = 0; i < FRoots.Count(); ++i) {
        IgnoreKeys.Add(FRoots[i] + QStringLiteral("\\software\\classes\\"));
        IgnoreKeys.Add(FRoots[i] + QStringLiteral("\\software\\wow6432node\\classes\\"));
    }
    KeyIgnoreWords.AddStrings(FKeyIgnoreWords);
    if (!LimitedIgnoreLists) return;
    for (int i = 0; i < FRoots.Count(); ++i)
        for (const char16_t* below : ignore_list_data::LimitedListExceptions()) {
            const QString key = FRoots[i] + QString::fromUtf16(below);
            RemoveEqualLines(IgnoreKeys, key);
            RemoveEqualLines(IgnoreKeys, key + u'\\');
        }
}

void THiveScrubIgnoreListBuilder::GetSysHealthCheckIgnoreKeys(TStringList& IgnoreKeys,
                                                              TStringList& KeyIgnoreWords) {
    BuildLists();
    IgnoreKeys.AddStrings(FIgnoreKeys_V1);
    AddLines(IgnoreKeys, ignore_list_data::SysHealthCheckKeys());
    for (const QString& name : FUserKeyNames)
        if (FastPosEx(u"_classes", name) > 0) IgnoreKeys.Add(QStringLiteral("HKEY_USERS\\") + name);
    KeyIgnoreWords.AddStrings(FKeyIgnoreWords);
}

void THiveScrubIgnoreListBuilder::GetDataAnalyzerIgnoreLists(TStringList& FullData, TStringList& FullPath,
                                                             TStringList& EntryValue) {
    GetDataAnalyzerIgnoreLists(FullData, FullPath);
    EntryValue.AddStrings(FEntryValue);
}

void THiveScrubIgnoreListBuilder::GetDataAnalyzerIgnoreLists(TStringList& FullData, TStringList& FullPath) {
    BuildLists();
    FullData.AddStrings(FFullData);
    FullPath.AddStrings(FFullPath);
}

void THiveScrubIgnoreListBuilder::SetDataAnalyzerIgnoreLists(TIgnoreList& FullData, TIgnoreList& FullPath) {
    BuildLists();
    FullData.SetData(&FFullData, false);
    FullPath.SetData(&FFullPath, false);
}

// --- Alias spellings ----------------------------------------------------------

void THiveScrubIgnoreListBuilder::ApplyReplacementRules(const TStringList& List,
                                                        std::vector<QString>& NewKeys) const {
    const int count = List.Count();
    for (int i = 0; i < count; ++i) {
        const QString& line = List[i];
        if (!StartsWithRootName(line) || IsRunaway(line)) continue;
        const bool hasWowNode = FastPosEx(u"wow6432node", line) > 0;
        bool gates[3];
        for (int g = 0; g < 3; ++g) gates[g] = FastPosEx(kRuleGates[g], line) > 0;
        for (const TReplacementRule& rule : kReplacementRules) {
            if (!gates[rule.Gate] || (hasWowNode && rule.TouchesWowNode)) continue;
            const QStringView search(rule.Search);
            const QStringView replacement(rule.Replacement);
            const int at = FastPosEx(search, line);
            if (at <= 0) continue;
            if (QStringView(line).mid(at - 1).size() >= replacement.size() &&
                StringCompare(QStringView(line).mid(at - 1, replacement.size()), replacement))
                continue;
            QString result = rule.Prefix ? replacement.toString() + line.mid(at - 1 + search.size())
                                         : ReplaceEvery(line, search, replacement);
            NewKeys.push_back(CollapseBackslashes(result));
        }
    }
}

void THiveScrubIgnoreListBuilder::CollectRest(const QString& Key, QSet<QString>& Seen,
                                              std::vector<TRootRest>& Rests) const {
    const QString key = CollapseBackslashes(LowerText(Key));
    for (int r = 0; r < FRoots.Count(); ++r) {
        const QString& root = FRoots[r];
        // The rest must start at a key boundary: "hkey_users\<sid>" is no root of
        // "hkey_users\<sid>_classes\...".
        if (root.size() >= key.size() - 2 || !key.startsWith(root) || key[root.size()] != u'\\') continue;
        QString rest = key.mid(root.size());
        if (Seen.contains(rest)) continue;  // spelled under every root already, this one included
        Seen.insert(rest);
        Rests.push_back({std::move(rest), r});
    }
}

std::vector<QString> THiveScrubIgnoreListBuilder::OtherRootSpellings(std::vector<TRootRest> Rests) const {
    const auto less = [](const QString& A, const QString& B) { return StringCompareOrder(A, B) < 0; };
    std::stable_sort(Rests.begin(), Rests.end(),
                     [&](const TRootRest& A, const TRootRest& B) { return less(A.Rest, B.Rest); });
    // Root by root the spellings come in order; the runs are merged into one.
    std::vector<QString> spellings;
    spellings.reserve(Rests.size() * std::size_t(FRoots.Count()));
    std::vector<std::size_t> runs{0};
    for (int o = 0; o < FRoots.Count(); ++o) {
        for (const TRootRest& rest : Rests)
            if (rest.OwnRoot != o) spellings.push_back(FRoots[o] + rest.Rest);
        runs.push_back(spellings.size());
    }
    for (std::size_t run = 2; run < runs.size(); ++run)
        std::inplace_merge(spellings.begin(), spellings.begin() + std::ptrdiff_t(runs[run - 1]),
                           spellings.begin() + std::ptrdiff_t(runs[run]), less);
    return spellings;
}

void THiveScrubIgnoreListBuilder::ExpandRegKeyList(TStringList& List) {
    // Two rounds of the replacement rules. The second round's rules on the
    // lines of the first give what the first gave again, and the verification
    // keeps the same of it, so the second round starts from the first round's
    // verified spellings alone (kept among its candidates, for the containment
    // test), not from the whole list once more.
    TFastStringList found[2] = {TFastStringList(false, true, false), TFastStringList(false, true, false)};
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<QString> spellings;
        ApplyReplacementRules(pass == 0 ? List : found[0], spellings);
        if (pass == 1) AddLines(found[1], found[0]);
        AddLines(found[pass], std::move(spellings));
        VerifyKeyList(found[pass]);
    }
    // The same rest below one root gives the same spellings under the others,
    // whichever root it was found under: each rest is spelled out once. The
    // list, both rounds' spellings and the other roots' spellings then go in
    // together, in that order, so the first spelling of equal lines still wins.
    QSet<QString> seen;
    std::vector<TRootRest> rests;
    int lines = 0;
    const TStringList* const sources[] = {&List, &found[0], &found[1]};
    for (const TStringList* source : sources) {
        for (int i = 0; i < source->Count(); ++i) {
            // Inside a build no messages are handled: a handler that asked for
            // the lists there would take them half built.
            if (lines++ % 100 == 0 && !FBuilding) SmartUpdate();
            const QString& line = (*source)[i];
            const qsizetype slash = line.indexOf(u'\\');
            const QStringView root = slash < 0 ? QStringView(line) : QStringView(line).left(slash);
            if (!StartsWithRootName(root) || IsRunaway(line)) continue;
            CollectRest(line, seen, rests);
        }
    }
    std::vector<QString> added;
    for (const TStringList* source : {&found[0], &found[1]})
        for (int i = 0; i < source->Count(); ++i) added.push_back((*source)[i]);
    const auto firstRound = std::ptrdiff_t(found[0].Count());
    const auto rounds = std::ptrdiff_t(added.size());
    std::vector<QString> otherRoots = OtherRootSpellings(std::move(rests));
    added.insert(added.end(), std::make_move_iterator(otherRoots.begin()),
                 std::make_move_iterator(otherRoots.end()));
    // Three runs in order already; merged, the earlier run first among equals.
    const auto less = [](const QString& A, const QString& B) { return StringCompareOrder(A, B) < 0; };
    std::inplace_merge(added.begin(), added.begin() + firstRound, added.begin() + rounds, less);
    std::inplace_merge(added.begin(), added.begin() + rounds, added.end(), less);
    AddLines(List, std::move(added));
}

// --- Key verification ---------------------------------------------------------

bool THiveScrubIgnoreListBuilder::KeyOpens(const QString& Key) {
    if (FTriedKeys) FTriedKeys->Add(Key);
    return OpensForReading(Key);
}

void THiveScrubIgnoreListBuilder::VerifyKeyList(TStringList& List) {
    if (!List.Sorted()) List.Sort();
    {
        KeepLines(List, [&](int i) {
            const QString& line = List[i];
            if (!StartsWithRootName(line)) return false;
            // A root name alone is never kept, whether it is one of the roots or not ("hkey_users\").
            const QStringView below = PathBelowRoot(line);
            if (below.isEmpty() || below.count(u'\\') == below.size()) return false;
            for (int r = 0; r < FRoots.Count(); ++r) {
                const QString& root = FRoots[r];
                if (line.size() <= root.size() + 1 &&
                    StringCompare(QStringView(line).left(root.size()), root) &&
                    (line.size() == root.size() || line.back() == u'\\'))
                    return false;
            }
            return KeyOpens(line);
        });
    }
    if (List.Count() < 2) return;
    std::vector<bool> drop(std::size_t(List.Count()), false);
    // A line held inside another starts where that one has "hkey_", as every
    // line starts with a root name. Held at the start, it is a prefix: in the
    // A-Z folded order of the program's own sorted lists a prefix comes right
    // before the lines it begins, so the last line kept is the one to compare.
    auto* fast = dynamic_cast<TFastStringList*>(&List);
    const bool prefixOrder = fast && fast->Sorted() && !fast->CaseSensitive();
    bool inner = !prefixOrder;
    int kept = 0;
    for (int i = 1; i < List.Count(); ++i) {
        const QString& line = List[i];
        if (FastPosEx(u"hkey_", line, 2) > 0) inner = true;
        if (!prefixOrder) continue;
        const QString& last = List[kept];
        if (last.size() <= line.size() && StringCompare(QStringView(line).left(last.size()), last))
            drop[std::size_t(i)] = true;
        else
            kept = i;
    }
    if (inner) {
        // Somewhere a root name stands inside a line: one walk of a trie of
        // all lines from each such place finds what it holds.
        TStringListSearcher lines;
        lines.SetData(List);
        for (int i = 1; i < List.Count(); ++i) {
            const QString& line = List[i];
            if (StringCompare(line, List[i - 1])) {
                drop[std::size_t(i)] = true;
                continue;
            }
            for (qsizetype p = 0; p + 5 <= line.size() && !drop[std::size_t(i)]; ++p) {
                if (!StartsWithRootName(QStringView(line).mid(p))) continue;
                lines.ForEachWordAtStart(QStringView(line).mid(p), [&](qsizetype n) {
                    if (p > 0 || n < line.size()) drop[std::size_t(i)] = true;
                });
            }
        }
    }
    KeepLines(List, [&](int i) { return !drop[std::size_t(i)]; });
}
