// The COM registrations (module 13) and the path routines the COM and the
// deep-trace scans share: the file names below a key, their verdicts, and the
// COM identifiers a key names, each answer cached per object.
#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/string_list.h"

namespace {

// The list cache keeps, before a key's own paths, whether its walk was aborted.
const QString kAbortedLine = QStringLiteral("1");
// Being a line of its own, the mark also keeps the cached list of a key without paths from being
// empty, which ListPaths would take for no answer.
const QString kCompleteLine = QStringLiteral("0");
// Separates the five identifiers of a key in the identifier cache (registry
// texts come without NULs).
constexpr QChar kOleSeparator = QChar(0);

// The order must match the field pointers in GetOLEdata, which pair each name with its field by
// position. Each name is tried as a value and then as a sub-key.
const char* const kOleNames[] = {"AppID", "CLSID", "ProgID", "TypeLib", "Interface"};

// Trimmed, lower-cased, one trailing backslash removed; kept only in braces
// with a "-" in it.
QString OleIdentifier(const QString& Text) {
    // Lower case matters because the identifier sets hold lower-cased names and compare exactly.
    // For example, "{12AB-34CD}\" becomes "{12ab-34cd}", while a text without braces becomes empty
    // and counts as not named.
    QString id = Text.trimmed().toLower();
    if (id.endsWith(u'\\')) id.chop(1);
    if (!id.startsWith(u'{') || !id.endsWith(u'}') || !id.contains(u'-')) return QString();
    return id;
}

bool ContainsAny(const QString& Key, std::initializer_list<const char*> Words) {
    for (const char* word : Words)
        if (Key.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
}

bool SparedAtSafeLevels(TSafetySetting Setting) {
    return Setting == ssSafest || Setting == ssDefault;
}

// The depth is part of the cache key because a shallow walk can miss paths that a deeper one
// finds.
QString LevelCacheKey(const QString& Key, int Level) {
    return Key + u':' + QString::number(Level);
}

}  // namespace

bool TRegistrySpecialScanners::TOleData::IsEmpty() const {
    return AppID.isEmpty() && CLSID.isEmpty() && ProgID.isEmpty() && TypeLib.isEmpty() &&
           InterfaceVal.isEmpty();
}

std::unique_ptr<TFastRegistry> TRegistrySpecialScanners::NewPathAccessor() const {
    return FPathsIn64BitView ? NewAccessor(true) : NewRetryingAccessor();
}

// --- Path routines ----------------------------------------------------------

void TRegistrySpecialScanners::ListPaths(const QString& Key, int MaxSubKeyLevel, TStringList& Paths,
                                         bool& Aborted, bool AbortOnValidPath, bool AbortOnAnyPath) {
    // One answer per key, depth and way of stopping: the key's own paths
    // (those below it included) and whether its walk was aborted.
    const QString cacheKey = LevelCacheKey(Key, MaxSubKeyLevel) + u':' + (AbortOnValidPath ? u'V' : u'-') +
                             (AbortOnAnyPath ? u'A' : u'-');
    std::unique_ptr<TFastStringList> cached;
    if (FListPathsCache->Query(cacheKey, cached) && cached && cached->Count() > 0) {
        for (int i = 1; i < cached->Count(); ++i) Paths.Add((*cached)[i]);
        if ((*cached)[0] == kAbortedLine) Aborted = true;
        return;
    }
    std::unique_ptr<TFastRegistry> reg = NewPathAccessor();
    // A key that does not open leaves no cache entry and adds nothing to Paths or Aborted.
    if (Stopped() || !reg->OpenKey(Key)) return;
    CountKey();
    const QString path = Key.endsWith(u'\\') ? Key : Key + u'\\';

    TStringList own;
    bool validFound = false;
    // True when the value loop is to stop at this text.
    const auto take = [&](const QString& Text) {
        const QString text = Text.trimmed();
        // The length test comes first and spares the analyzer the short texts. What is kept is the
        // whole trimmed text, not the extracted name, because CheckPaths analyzes it again.
        if (text.size() < 5 || FRDA->ExtractFilenameEx(text).size() <= 4) return false;
        own.Add(text);
        if (AbortOnAnyPath) return true;
        if (AbortOnValidPath && FRDA->AnalyzeData(text).Filename == arValid) {
            validFound = true;
            return true;
        }
        return false;
    };
    TStringList values;
    reg->GetValueNames(values);
    for (int i = 0; i < values.Count(); ++i) {
        CountValue();
        // A name that stops the loop leaves its data unread.
        if (take(values[i]) || take(reg->ReadValueEx(values[i]))) break;
    }

    bool aborted = false;
    TStringList subKeys;
    reg->GetKeyNames(subKeys);
    // A path among this key's own values keeps the walk from going deeper. A path found below a
    // sub-key does not stop its siblings, so even with AbortOnAnyPath the list can hold several
    // paths.
    const bool skip = (AbortOnAnyPath && !own.IsEmpty()) || (AbortOnValidPath && validFound);
    if (skip) {
        aborted = true;
    } else if (MaxSubKeyLevel < 1) {
        // Out of depth: only a key that still has sub-keys leaves some unseen.
        aborted = subKeys.Count() > 0;
    } else {
        for (int i = 0; i < subKeys.Count(); ++i) {
            // Leaving here skips both the cache and Paths, so what was gathered from this key so
            // far is dropped.
            if (Stopped()) return;
            // The sub-key adds to this key's own list and flag, so the entry cached below covers
            // the whole branch.
            ListPaths(path + subKeys[i], MaxSubKeyLevel - 1, own, aborted, AbortOnValidPath, AbortOnAnyPath);
        }
    }
    DoUpdateValues();

    TStringList entry;
    entry.Add(aborted ? kAbortedLine : kCompleteLine);
    entry.AddStrings(own);
    FListPathsCache->Add(cacheKey, &entry);
    Paths.AddStrings(own);
    if (aborted) Aborted = true;
}

void TRegistrySpecialScanners::CheckPaths(const TStringList& Paths, int& ValidPaths, bool AbortOnValidPath,
                                          int& InvalidPaths) {
    ValidPaths = 0;
    InvalidPaths = 0;
    for (int i = 0; i < Paths.Count(); ++i) {
        const TAnalyzerResultFilenameType verdict = FRDA->AnalyzeData(Paths[i]).Filename;
        if (verdict == arValid) {
            ++ValidPaths;
            // The counts then cover just the paths up to this one: for invalid, valid, invalid
            // they end at 1 and 1.
            if (AbortOnValidPath) return;
        } else if (verdict == arInvalid) {
            ++InvalidPaths;
        }
    }
}

// Looks at the key's own names and data before going down, and ends at the first valid text.
// Unlike ListPaths it hands every text to the analyzer, with no length filter.
bool TRegistrySpecialScanners::ContainsValidPaths(const QString& Key, int MaxSubKeyLevel) {
    const QString cacheKey = LevelCacheKey(Key, MaxSubKeyLevel);
    int cached = 0;
    if (FContainsValidPathsCache->Query(cacheKey, cached)) return cached == 1;
    std::unique_ptr<TFastRegistry> reg = NewPathAccessor();
    if (Stopped() || !reg->OpenKey(Key)) return false;
    CountKey();
    const QString path = Key.endsWith(u'\\') ? Key : Key + u'\\';
    bool valid = false;
    TStringList values;
    reg->GetValueNames(values);
    for (int i = 0; i < values.Count() && !valid; ++i) {
        CountValue();
        valid = FRDA->AnalyzeData(values[i]).Filename == arValid ||
                FRDA->AnalyzeData(reg->ReadValueEx(values[i])).Filename == arValid;
    }
    if (!valid && MaxSubKeyLevel > 0) {
        TStringList subKeys;
        reg->GetKeyNames(subKeys);
        for (int i = 0; i < subKeys.Count() && !valid; ++i) {
            // A stopped search answers false without caching it, since the sub-keys left could
            // still hold a valid path.
            if (Stopped()) return false;
            valid = ContainsValidPaths(path + subKeys[i], MaxSubKeyLevel - 1);
        }
    }
    FContainsValidPathsCache->Add(cacheKey, valid ? 1 : 0);
    return valid;
}

// --- COM identifiers --------------------------------------------------------

TRegistrySpecialScanners::TOleData TRegistrySpecialScanners::GetOLEdata(const QString& Key) {
    TOleData data;
    QString* fields[] = {&data.AppID, &data.CLSID, &data.ProgID, &data.TypeLib, &data.InterfaceVal};
    if (const QString* cached = FGetOleDataCache->Find(Key)) {
        const QStringList parts = cached->split(kOleSeparator);
        // Empty parts survive the split, so each identifier keeps its position: a key naming just
        // a CLSID gives an empty part, the CLSID and three more empty parts.
        for (int i = 0; i < 5 && i < parts.size(); ++i) *fields[i] = parts[i];
        return data;
    }
    std::unique_ptr<TFastRegistry> reg = NewPathAccessor();
    // A second accessor opens the sub-keys, so the first stays on Key for the values still to be
    // read.
    std::unique_ptr<TFastRegistry> sub = NewPathAccessor();
    const bool opened = reg->OpenKey(Key);
    if (opened) CountKey();
    const QString path = Key.endsWith(u'\\') ? Key : Key + u'\\';
    for (int i = 0; i < 5 && opened; ++i) {
        const QString name = QLatin1String(kOleNames[i]);
        QString text = reg->ReadValueEx(name);
        CountValue();
        // The sub-key's default value is asked when the value itself is missing or empty. A value
        // whose text is no identifier still counts as present, and the field ends up empty. A key
        // that did not open caches five empty fields.
        if (text.isEmpty() && sub->OpenKey(path + name)) text = sub->ReadValueEx(QString());
        *fields[i] = OleIdentifier(text);
    }
    FGetOleDataCache->Add(Key,
                          QStringList({data.AppID, data.CLSID, data.ProgID, data.TypeLib, data.InterfaceVal})
                              .join(kOleSeparator));
    return data;
}

void TRegistrySpecialScanners::GetOLEdata(const QString& Key, QString& AppID, QString& CLSID, QString& ProgID,
                                          QString& TypeLib, QString& InterfaceVal) {
    const TOleData data = GetOLEdata(Key);
    AppID = data.AppID;
    CLSID = data.CLSID;
    ProgID = data.ProgID;
    TypeLib = data.TypeLib;
    InterfaceVal = data.InterfaceVal;
}

void TRegistrySpecialScanners::GetOLEfileReference(const QString& Key, TFileReference& Result) {
    Result = TFileReference{};
    TStringList paths;
    bool aborted = false;
    // Any path will do, so the walk stops early. The key's own values are listed before those of
    // its sub-keys, so the first path is the one closest to the key.
    ListPaths(Key, 3, paths, aborted, false, true);
    if (paths.IsEmpty()) return;
    Result.ReferencedFilename = FRDA->ReportedFilename(paths[0]);
    Result.FileRefFoundFromKey = Key;
    Result.FileRefLocationType = frltNone;
}

bool TRegistrySpecialScanners::ValidateOLEkey(const QString& Key, TOleLists& Lists) {
    if (IsDangerousKey(Key)) return false;
    // These words are looked for anywhere in the path and without regard to case. The two below
    // spare a key at every safety setting.
    if (SparedAtSafeLevels(FOptions.SafetySetting) &&
        ContainsAny(Key, {"Windows", "Microsoft", "System", "Secur"}))
        return false;
    if (ContainsAny(Key, {"Kernel", "Critical"})) return false;
    const TOleData data = GetOLEdata(Key);
    // A key that names no identifier is left alone, whatever has become of its files.
    if (data.IsEmpty()) return false;
    TStringList paths;
    bool aborted = false;
    // Neither way of stopping early is asked for, because the file test below compares the invalid
    // count with the full list.
    ListPaths(Key, 3, paths, aborted, false, false);

    struct TIdentifier {
        const QString& ID;
        QSet<QString>& Bad;
        QSet<QString>& Good;
    } ids[] = {{data.CLSID, Lists.BadCLSIDs, Lists.GoodCLSIDs},
               {data.TypeLib, Lists.BadTypeLibs, Lists.GoodTypeLibs},
               {data.InterfaceVal, Lists.BadInterfaces, Lists.GoodInterfaces},
               {data.ProgID, Lists.BadProgIDs, Lists.GoodProgIDs},
               {data.AppID, Lists.BadAppIDs, Lists.GoodAppIDs}};
    int kind = 0;
    // The position in the table gives the kind: 1 to 5 for an identifier known as broken, 6 to 10
    // for an unregistered one. Broken ones must be tested first, since they have also left the
    // good lists; a broken TypeLib gives 2, an unregistered one 7.
    for (int i = 0; i < 5 && !kind; ++i)
        if (!ids[i].ID.isEmpty() && ids[i].Bad.contains(ids[i].ID)) kind = 1 + i;
    for (int i = 0; i < 5 && !kind; ++i)
        if (!ids[i].ID.isEmpty() && !ids[i].Good.contains(ids[i].ID)) kind = 6 + i;
    if (!kind) {
        int valid = 0, invalid = 0;
        CheckPaths(paths, valid, true, invalid);
        // Every path has to be judged invalid: two invalid paths and one without a clear verdict
        // do not make the key broken.
        if (valid == 0 && invalid > 0 && invalid == paths.Count()) kind = 11;
    }
    if (!kind) return false;
    // All identifiers of the key turn bad, the registered ones too. A key with dead files thus
    // makes later keys that name its CLSID broken with kind 1.
    for (TIdentifier& id : ids) {
        if (id.ID.isEmpty()) continue;
        id.Good.remove(id.ID);
        id.Bad.insert(id.ID);
    }
    Lists.Results.emplace_back(Key, kind);
    return true;
}

// --- Module 13 --------------------------------------------------------------

void TRegistrySpecialScanners::Scan_OLE() {
    const QString root = QStringLiteral("HKEY_CLASSES_ROOT");
    TOleLists lists;
    TStringList keys;
    const auto addNames = [this](TFastRegistry& Reg, const QString& Key, QSet<QString>& Into) {
        if (!Reg.OpenKey(Key)) return;
        CountKey();
        TStringList names;
        Reg.GetKeyNames(names);
        for (int i = 0; i < names.Count(); ++i) Into.insert(names[i].toLower());
    };
    // The names of both views go into the same sets, so an identifier registered in either one
    // counts as registered.
    for (bool view64 : {true, false}) {
        if (Stopped()) return;
        std::unique_ptr<TFastRegistry> reg = NewAccessor(view64);
        if (reg->OpenKey(root)) {
            TStringList names;
            reg->GetKeyNames(names);
            keys.AddStrings(names);
        }
        addNames(*reg, root + QStringLiteral("\\CLSID"), lists.GoodCLSIDs);
        addNames(*reg, root + QStringLiteral("\\TypeLib"), lists.GoodTypeLibs);
        addNames(*reg, root + QStringLiteral("\\Interface"), lists.GoodInterfaces);
        addNames(*reg, root + QStringLiteral("\\ProgID"), lists.GoodProgIDs);
        addNames(*reg, root + QStringLiteral("\\AppID"), lists.GoodAppIDs);
    }
    // Counts as registered even if neither view lists it, so naming it does not by itself make a
    // key broken.
    lists.GoodCLSIDs.insert(QStringLiteral("{c3f8b282-5b69-47f0-80c3-a22a97ff2eb5}"));

    // The second round sees the identifiers found broken late in the first.
    // A key found broken stays as first judged: judging it again would only
    // name it once more, by the identifiers it was found with.
    QSet<QString> broken;
    // For example, a key passes in the first round while its TypeLib is still good; a later key
    // turns that TypeLib bad, and the second round finds the first key broken with kind 2.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < keys.Count(); ++i) {
            if (Stopped()) return;
            const QString key = root + u'\\' + keys[i];
            if (broken.contains(key.toLower()) || IsDangerousKey(key)) continue;
            CountKey();
            if (ValidateOLEkey(key, lists)) broken.insert(key.toLower());
            DoUpdateValues();
        }
    }

    // Findings are added after both rounds, so a scan stopped while judging reports nothing.
    for (const auto& [key, kind] : lists.Results) {
        if (Stopped()) return;
        if (SparedAtSafeLevels(FOptions.SafetySetting) &&
            ContainsAny(key, {"Windows", "Microsoft", "System"}))
            continue;
        if (key.contains(QLatin1String("Kernel"), Qt::CaseInsensitive)) continue;
        // A valid file within three levels keeps a key with broken identifiers out of the
        // findings, though its identifiers stay on the bad lists.
        if (ContainsValidPaths(key, 3)) continue;
        TFileReference reference;
        GetOLEfileReference(key, reference);
        // Kinds 1 to 11 become the codes 271 to 281; a key whose files are all gone gets 281.
        FErrors->AddError(key, reference, 270 + kind);
    }
}
