#include "hivescrub/hive_scrub_ignore_list_builder.h"

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "hivescrub/current_user_key.h"
#include "hivescrub/ignore_list_data_internal.h"
#include "platform/registry_api.h"

namespace {

constexpr int kVerifyCallerID = 312201;

struct TReplacementRule {
    const char16_t* Search;
    const char16_t* Replacement;
    bool Prefix;  // everything up to and including the search text is replaced
};

// Applied in this order to every line, each to the line as it stands.
constexpr TReplacementRule kReplacementRules[] = {
    {u"\\Windows\\", u"\\Windows NT\\", false},
    {u"\\Windows NT\\", u"\\Windows\\", false},
    {u"\\Software\\Classes\\", u"hkey_classes_root\\", true},
    {u"hkey_classes_root\\", u"hkey_local_machine\\Software\\Classes\\", false},
    {u"hkey_classes_root\\wow6432node\\", u"hkey_classes_root\\", true},
    {u"hkey_classes_root\\", u"hkey_classes_root\\wow6432node\\", false},
    {u"\\Software\\", u"\\Software\\wow6432node\\", false},
    {u"\\Software\\wow6432node\\", u"\\Software\\", false},
};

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

// A path that would make a walk or an open run away (or that no open accepts).
bool IsRunaway(QStringView Line) {
    return IsInvalidKey(PathBelowRoot(Line).toString());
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

void AddLines(TStringList& List, ignore_list_data::TLines Lines) {
    for (const char16_t* line : Lines) List.Add(QString::fromUtf16(line));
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

    const QString userKey = DetectCurrentUserKey();
    if (!userKey.isEmpty()) {
        FCurrentUserKey = userKey;
        FIgnoreKeys_RAW.Add(userKey);
    }
    AddLines(FIgnoreKeys_RAW, ignore_list_data::RawIgnoreKeys());
    AddLines(FKeyIgnoreWords, ignore_list_data::KeyIgnoreWords());
    BuildDataAnalyzerLists();
    for (const TStringList* list :
         {static_cast<const TStringList*>(&FFullData), static_cast<const TStringList*>(&FFullPath)})
        for (int i = 0; i < list->Count(); ++i)
            if (StartsWithRootName((*list)[i])) FIgnoreKeys_RAW.Add((*list)[i]);
    ExpandRegKeyList(FIgnoreKeys_RAW);
    FIgnoreKeys_V1.Clear();
    FIgnoreKeys_V1.AddStrings(FIgnoreKeys_RAW);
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

void THiveScrubIgnoreListBuilder::ApplyReplacementRules(const TStringList& List, TStringList& NewKeys) const {
    const int count = List.Count();
    for (int i = 0; i < count; ++i) {
        const QString& line = List[i];
        if (!StartsWithRootName(line) || IsRunaway(line)) continue;
        const bool hasWowNode = FastPosEx(u"wow6432node", line) > 0;
        for (const TReplacementRule& rule : kReplacementRules) {
            const QStringView search(rule.Search);
            const QStringView replacement(rule.Replacement);
            const int at = FastPosEx(search, line);
            if (at <= 0) continue;
            if (QStringView(line).mid(at - 1).size() >= replacement.size() &&
                StringCompare(QStringView(line).mid(at - 1, replacement.size()), replacement))
                continue;
            if (hasWowNode &&
                (FastPosEx(u"wow6432node", search) > 0 || FastPosEx(u"wow6432node", replacement) > 0))
                continue;
            QString result = rule.Prefix ? replacement.toString() + line.mid(at - 1 + search.size())
                                         : ReplaceEvery(line, search, replacement);
            NewKeys.Add(CollapseBackslashes(result));
        }
    }
}

void THiveScrubIgnoreListBuilder::AddOtherRootSpellings(const QString& Key, TStringList& NewKeys) const {
    const QString key = CollapseBackslashes(Key.toLower());
    for (int r = 0; r < FRoots.Count(); ++r) {
        const QString& root = FRoots[r];
        // The rest must start at a key boundary: "hkey_users\<sid>" is no root of
        // "hkey_users\<sid>_classes\...".
        if (root.size() >= key.size() - 2 || !key.startsWith(root) || key[root.size()] != u'\\') continue;
        const QString rest = key.mid(root.size());
        for (int o = 0; o < FRoots.Count(); ++o)
            if (o != r) NewKeys.Add(FRoots[o] + rest);
    }
}

void THiveScrubIgnoreListBuilder::ExpandRegKeyList(TStringList& List) {
    TFastStringList newKeys(false, true, false);
    for (int pass = 0; pass < 2; ++pass) {
        ApplyReplacementRules(List, newKeys);
        VerifyKeyList(newKeys);
        List.AddStrings(newKeys);
        newKeys.Clear();
    }
    const int count = List.Count();
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) SmartUpdate();
        const QString& line = List[i];
        const qsizetype slash = line.indexOf(u'\\');
        const QStringView root = slash < 0 ? QStringView(line) : QStringView(line).left(slash);
        if (!StartsWithRootName(root) || IsRunaway(line)) continue;
        AddOtherRootSpellings(line, newKeys);
    }
    List.AddStrings(newKeys);
}

// --- Key verification ---------------------------------------------------------

bool THiveScrubIgnoreListBuilder::KeyOpens(TFastRegistry& Registry, const QString& Key) {
    if (FTriedKeys) FTriedKeys->Add(Key);
    return Registry.OpenKey(Key);
}

void THiveScrubIgnoreListBuilder::VerifyKeyList(TStringList& List) {
    if (!List.Sorted()) List.Sort();
    for (int r = 0; r < FRoots.Count(); ++r) {
        RemoveEqualLines(List, FRoots[r]);
        RemoveEqualLines(List, FRoots[r] + u'\\');
    }
    {
        TFastRegistry registry(true, kVerifyCallerID);
        for (int i = List.Count() - 1; i >= 0; --i)
            if (!StartsWithRootName(List[i]) || !KeyOpens(registry, List[i])) List.Delete(i);
    }
    if (List.Count() < 2) return;
    // Every line starts with a root name, so a line held inside another starts
    // where that one has "hkey_"; one walk of a trie per such place finds it.
    TStringListSearcher lines;
    lines.SetData(List);
    std::vector<bool> drop(std::size_t(List.Count()), false);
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
    for (int i = List.Count() - 1; i >= 1; --i)
        if (drop[std::size_t(i)]) List.Delete(i);
}
