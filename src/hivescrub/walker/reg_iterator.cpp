/*
 * Walks a registry branch recursively and hands the keys and values that pass the ignore lists and
 * search words to whichever callbacks are set. Start resolves the root, picks the access mask and
 * view and opens the first key; VisitKey then filters a key, reports it, lists its values through
 * ListValues and AnalyseEntry, and calls itself for the sub-keys. Root, mask, view and search mode
 * are set in Start and read all the way down. The last value seen, the owner names by SID and the
 * progress counts stay in the object from one walk to the next.
 */
#include "hivescrub/reg_iterator.h"

#include <QDate>
#include <QtEndian>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/account_sids.h"
#include "platform/clock.h"
#include "platform/registry_api.h"
#include "platform/string_list.h"

namespace {

constexpr DWORD kNameRoom = 1024;  // characters, for value and sub-key names
// A string of 511 characters with its closing null takes exactly 1024 bytes and still fits; for
// longer data ListValues obtains only the type and size, and the value's text stays empty.
constexpr DWORD kDataRoom = 1024;  // bytes, for value data
// The bound is inclusive: indexes 0 to 1000 are asked, so at most 1001 values of a key are listed.
constexpr DWORD kMaxValueIndex = 1000;
// In milliseconds, the unit of GetTickCount.
constexpr DWORD kProgressInterval = 1000;
// FILETIME counts in steps of 100 ns: 86400 seconds times 10,000,000.
constexpr qint64 kTicksPerDay = 864000000000LL;
constexpr qint64 kDays1601To1899 = 109205;  // 1601-01-01 to 1899-12-30, the day TDateTime counts from

struct TRootName {
    const char* Name;
    HKEY Root;
};
// The names are in capitals because Start compares them with an upper-cased copy; a short form
// such as HKLM is not in the table and ends in UnknownRoot.
constexpr TRootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
};

void LoadList(TIgnoreList& List, const TStringList* Lines) {
    if (Lines) List.SetData(Lines, false);
}

// 0-based position of Word in Text at or after From, A-Z folded; -1 when absent.
qsizetype Find(const QString& Text, QStringView Word, qsizetype From = 0) {
    // FastPosEx counts from 1 and gives 0 for no match, so the start is moved up by one and the
    // result down by one.
    return FastPosEx(Word, Text, int(From) + 1) - 1;
}

// The result is a view into Path and must not outlive it; a path without a backslash comes back
// whole.
QStringView LastName(QStringView Path) {
    const qsizetype slash = Path.lastIndexOf(u'\\');
    return slash < 0 ? Path : Path.mid(slash + 1);
}

// A multi-string's items, each followed by CR LF; an empty item ends it.
QString MultiStringText(const QByteArray& Data) {
    const auto* chars = reinterpret_cast<const QChar*>(Data.constData());
    const qsizetype count = Data.size() / 2;
    QString text;
    qsizetype start = 0;
    // The loop runs one step past the last character so that an item without a closing null is
    // still added. The characters a, 0, b, c, 0, 0 give "a" at index 1 and "bc" at index 4; at
    // index 5 the item is empty and the loop ends.
    for (qsizetype i = 0; i <= count; ++i) {
        if (i < count && chars[i] != QChar(0)) continue;
        if (i == start) break;
        text.append(chars + start, i - start).append(QLatin1String("\r\n"));
        start = i + 1;
    }
    return text;
}

}  // namespace

// Facts of one key, filled at most once however many callbacks want them. LastModified stays -1
// when the date was not asked for, which keeps that case apart from the 0 LastWriteTime gives on
// failure.
struct TRegIterator::TKeyFacts {
    bool Read = false;
    QString Owner;
    TDateTime LastModified = -1.0;
};

TRegIterator::TRegIterator(const TStringList* IgnoreKeys, const TStringList* KeyIgnoreWords,
                           const TStringList* IgnoreWords, const TStringList* SearchWords, TDataPull PullData,
                           TFastRegistryCache* FastRegistryCache)
    : FPullData(PullData), FFastRegistryCache(FastRegistryCache) {
    LoadList(FIgnoreKeys, IgnoreKeys);
    LoadList(FIgnoreList, IgnoreWords);
    LoadList(FKeyIgnoreList, KeyIgnoreWords);
    // The words keep the caller's order, which decides the word FirstSearchWord returns when
    // several occur.
    if (SearchWords)
        for (int i = 0; i < SearchWords->Count(); ++i) FSearchWords.append(SearchWords->Strings(i));
}

QString TRegIterator::RegEntryTypToString(DWORD EntryType) {
    // The position in the table is the Win32 type number, from REG_NONE 0 to REG_QWORD 11, so the
    // order must not change.
    static const char* const kNames[] = {"REG_NONE",
                                         "REG_SZ",
                                         "REG_EXPAND_SZ",
                                         "REG_BINARY",
                                         "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",
                                         "REG_MULTI_SZ",
                                         "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    return QLatin1String(EntryType < 12 ? kNames[EntryType] : "REG_UNKNOWN");
}

// The whole walk runs inside this call, on the calling thread. A walk ended by Kill also returns
// 0, so the caller has to ask Killed to tell the two apart.
int TRegIterator::Start(const QString& Key, T64BitRegSettings Do64BitRegistry) {
    FStartKey = Key;
    FDo64BitRegistry = Do64BitRegistry;
    const qsizetype slash = Key.indexOf(u'\\');
    FRootName = slash < 0 ? Key : Key.left(slash);
    QString path = slash < 0 ? QString() : Key.mid(slash + 1);
    while (path.endsWith(u'\\')) path.chop(1);
    // Only this copy is trimmed and upper-cased; FRootName keeps the caller's spelling, which the
    // reported paths begin with.
    const QString upper = FRootName.trimmed().toUpper();
    FRoot = 0;
    for (const TRootName& root : kRoots)
        if (upper == QLatin1String(root.Name)) FRoot = root.Root;
    if (!FRoot) return UnknownRoot;
    if (Key.startsWith(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive))
        FIgnoreKeys.AddData(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\"), false);
    FSearchWordsMode = !FSearchWords.isEmpty();

    int failure;
    // 32-bit Windows has a single view, so no WOW64 flag is passed there and the requested view
    // plays no part.
    if (!Is64bitWindows()) {
        FAccess = KEY_READ;
        FRegistryView = 32;
        failure = NotOpened32BitWindows;
    } else if (Do64BitRegistry == rs32BitView) {
        FAccess = KEY_READ | KEY_WOW64_32KEY;
        FRegistryView = 32;
        failure = NotOpened32BitView;
    } else {
        // Any setting other than rs32BitView leads here, so rsBothViews walks the 64-bit view
        // only.
        FAccess = KEY_READ | KEY_WOW64_64KEY;
        FRegistryView = 64;
        failure = NotOpened64BitView;
    }
    HKEY start = 0;
    if (RegOpenKeyExW(FRoot, path, 0, FAccess, &start) != ERROR_SUCCESS) return failure;
    // VisitKey takes over the handle and closes it. A start path that fails IsInvalidKey is walked
    // all the same, but passing false makes VisitKey test each direct child.
    VisitKey(start, path, 0, !IsInvalidKey(path));
    return 0;
}

// In the 64-bit view one Wow6432Node in a path is accepted and a second node after it is not:
// "Software\Wow6432Node\X" passes, "Software\Wow6432Node\Wow6432Node" is rejected. In the 32-bit
// view a single Wow6432Node is already too much, unless the path also holds a Wow3264Node.
bool TRegIterator::WowRejected(const QString& Full) const {
    static const QString kWow = QStringLiteral("\\wow"), k6432 = QStringLiteral("\\wow6432node"),
                         k3264 = QStringLiteral("\\wow3264node");
    // Both node names begin with "\wow", so this one search settles the matter for most paths.
    if (Find(Full, kWow) < 0) return false;
    const auto again = [&](qsizetype From) {
        return Find(Full, k6432, From) >= 0 || Find(Full, k3264, From) >= 0;
    };
    bool rejected = false;
    const qsizetype at6432 = Find(Full, k6432);
    if (at6432 >= 0) rejected = FDo64BitRegistry == rs32BitView || again(at6432 + k6432.size());
    const qsizetype at3264 = Find(Full, k3264);
    if (at3264 >= 0) {
        if (FDo64BitRegistry == rs32BitView) rejected = false;
        // This must follow the line that lifts the rejection, so that a node repeated after
        // Wow3264Node rejects the path in either view.
        if (again(at3264 + k3264.size())) rejected = true;
    }
    return rejected;
}

bool TRegIterator::Skipped(const QString& Full, const QString& Path) const {
    if (FIgnoreKeys.Query(Full)) return true;
    // The search starts before the closing backslash: in "HKEY_USERS\Foo\" (15 characters) it
    // starts at index 13, finds index 10 and leaves "\Foo\" to test. A root alone gives -1 and is
    // not tested against the key ignore words.
    const qsizetype last = Full.lastIndexOf(u'\\', Full.size() - 2);
    if (last >= 0 && FKeyIgnoreList.ContainsData() &&
        FKeyIgnoreList.Query(QStringView(Full).mid(last)))  // "\name\"
        return true;
    // Ignore words see the path without root name and closing backslash, unlike the ignore keys.
    // Killed is tested here too, so a stopped walk leaves VisitKey by the same way as an ignored
    // key, before any report.
    return WowRejected(Full) || FIgnoreList.Query(Path) || Killed();
}

// Opened is the key at Path, open; it is closed here.
void TRegIterator::VisitKey(HKEY Opened, const QString& Path, int Depth, bool Checked) {
    // Ignored keys are counted as well. CountForProgress calls OnProgress without testing it, so
    // the test here is required.
    if (OnProgress) CountForProgress(FKeysAnalyzed);
    QString full = FRootName;
    full.reserve(FRootName.size() + Path.size() + 2);
    full.append(u'\\');
    if (!Path.isEmpty()) full.append(Path).append(u'\\');
    if (Skipped(full, Path)) {
        RegCloseKey(Opened);
        return;
    }
    QString word;
    if (FSearchWordsMode) word = FirstSearchWord(full);
    // Search words decide only whether the key is reported; its values and sub-keys are visited
    // either way.
    const bool reportKey = !FSearchWordsMode || !word.isEmpty();
    TKeyFacts facts;
    if (reportKey) {
        if (OnKey) OnKey(full);
        if (OnKeyEx || OnKeyEx2) {
            ReadKeyFacts(Opened, facts);
            if (OnKeyEx) OnKeyEx(full, facts.Owner, word, facts.LastModified);
            // For keys, the DataSize argument carries the length of the full path in characters.
            if (OnKeyEx2)
                OnKeyEx2(full, facts.Owner, word, facts.LastModified, int(full.size()), FRegistryView);
        }
    }
    int entries = 0;
    // Without an entry callback, or with no value item in the pull set, nothing is listed and
    // OnKeyEx3 receives an entry count of 0.
    if ((OnEntry || OnEntryEx || OnEntryEx2) && FPullData.ListsValues()) entries = ListValues(Opened, full);
    // Comes after the values because it passes on their number.
    if (OnKeyEx3 && reportKey) {
        ReadKeyFacts(Opened, facts);
        OnKeyEx3(full, facts.Owner, word, facts.LastModified, int(full.size()), FRegistryView, entries);
    }
    // The links below a Wow6432Node are left to the keys they lead to.
    const bool skipLinks = FSharedKeysOnce && FRegistryView == 64 && Find(full, u"\\wow6432node\\") >= 0;
    // The start key has depth 0; a key at depth 512 is still reported, but its sub-keys are not.
    if (Depth < MaxDepth) {
        for (DWORD index = 0; !Killed(); ++index) {
            QString name;
            DWORD room = kNameRoom;
            if (RegEnumKeyExW(Opened, index, &name, &room, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (name.isEmpty()) continue;
            const qsizetype slash = name.indexOf(u'\\');
            if (slash >= 0) name.truncate(slash);
            name = name.trimmed();
            if (name.isEmpty()) break;
            const QString childPath = Path.isEmpty() ? name : Path + u'\\' + name;
            // A runaway path (a chain of links into itself) is not entered. Below
            // a path that passed, only a long path, a second node or a repeated
            // name can make one.
            const bool mayBeRunaway = !Checked || childPath.size() > 256 || Find(name, u"wow6432node") >= 0 ||
                                      LastName(Path).compare(name, Qt::CaseInsensitive) == 0;
            if (mayBeRunaway && IsInvalidKey(childPath)) continue;
            if (skipLinks && IsRegistryLinkKey(Opened, name, FAccess)) continue;
            HKEY child = 0;
            if (RegOpenKeyExW(Opened, name, 0, FAccess, &child) != ERROR_SUCCESS) continue;
            // The child's handle is closed by the call, while this key's own stays open until all
            // its sub-keys are done, so one handle is held per level.
            VisitKey(child, childPath, Depth + 1, true);
        }
    }
    RegCloseKey(Opened);
}

struct TRegIterator::TValueRead {
    bool HaveData = false;  // the data fitted the buffer
    DWORD Type = 0;
    DWORD Size = 0;
    alignas(4) BYTE Data[kDataRoom];
};

// Names, and the data where the pull set asks for it, come in one call per
// value; a value whose data does not fit is asked again for its type and size.
int TRegIterator::ListValues(HKEY Key, const QString& Full) {
    int count = 0;
    bool hadDefault = false;
    const bool data = FPullData.ReadsData();
    // One buffer serves all values of the key. Data may hold bytes of an earlier value, so it may
    // be read only when HaveData is set.
    TValueRead value;
    for (DWORD index = 0; index <= kMaxValueIndex && !Killed(); ++index) {
        QString name;
        DWORD room = kNameRoom;
        // When only names are pulled nothing fills these again, and the callbacks get type 0 and
        // size 0.
        value.Type = value.Size = 0;
        value.HaveData = false;
        if (data) {
            value.Size = kDataRoom;
            const LONG read =
                RegEnumValueW(Key, index, &name, &room, nullptr, &value.Type, value.Data, &value.Size);
            if (read == ERROR_MORE_DATA) {
                // The room is both input and output of the call, so it is set anew before the
                // second try.
                room = kNameRoom;
                if (RegEnumValueW(Key, index, &name, &room, nullptr, &value.Type, nullptr, &value.Size) !=
                    ERROR_SUCCESS)
                    break;  // the name does not fit either
            } else if (read != ERROR_SUCCESS) {
                break;
            } else {
                value.HaveData = true;
            }
        } else if (RegEnumValueW(Key, index, &name, &room, nullptr, nullptr, nullptr, nullptr) !=
                   ERROR_SUCCESS) {
            break;
        }
        // Counted before the ignore words are applied, so the entry count includes values that are
        // not reported.
        ++count;
        if (name.isEmpty()) {
            // The default value is the one with an empty name, and a key has only one; a second
            // empty name ends the listing.
            if (hadDefault) break;
            hadDefault = true;
        } else if (FIgnoreList.Query(name)) {
            continue;
        }
        AnalyseEntry(Key, Full, name, value);
    }
    return count;
}

void TRegIterator::AnalyseEntry(HKEY Key, const QString& Full, const QString& Entry,
                                const TValueRead& Value) {
    if (OnProgress) CountForProgress(FEntriesAnalyzed);
    // The same key and name as the last value (A-Z folded) is not reported twice.
    const bool sameKey = FLastEntryKey.constData() == Full.constData() || StringCompare(FLastEntryKey, Full);
    if (sameKey && StringCompare(FLastEntry, Entry) && FLastEntryKey.size() > 0) return;
    // QString copies share their buffer, so for the next value of the same key the pointer
    // comparison above succeeds and the text comparison is spared. The pair is remembered before
    // the filters below, so a value they drop counts as the last one too.
    FLastEntryKey = Full;
    FLastEntry = Entry;
    if (Killed()) return;
    const QString text = Value.HaveData ? DataText(Key, Entry, Value) : QString();
    if (!text.isEmpty() && FIgnoreList.Query(text)) return;
    QString word;
    TMatchedData hit = mdNone;
    if (FSearchWordsMode) {
        bool inKey = false, inEntry = false, inText = false;
        QString found = FirstSearchWord(Full);
        if (!found.isEmpty()) inKey = true, word = found;
        found = FirstSearchWord(Entry);
        if (!found.isEmpty()) inEntry = true, word = found;
        found = FirstSearchWord(text);
        if (!found.isEmpty()) inText = true, word = found;
        // Data outranks name and name outranks key, and word follows the same order because later
        // finds overwrite earlier ones. With one word in the key and another in the data, the
        // report gives the data's word and mdValue.
        hit = inText ? mdValue : inEntry ? mdEntry : inKey ? mdKey : mdNone;
        if (hit == mdNone) return;
    }
    if (OnEntry) OnEntry(Full, Entry, text);
    if (OnEntryEx) OnEntryEx(Full, Entry, text, word, hit, Value.Type);
    if (OnEntryEx2) OnEntryEx2(Full, Entry, text, word, hit, Value.Type, int(Value.Size), FRegistryView);
}

QString TRegIterator::DataText(HKEY Key, const QString& Entry, const TValueRead& Value) {
    const bool strings = FPullData.Has(dpStringValues) || FPullData.Has(dpAllValues);
    const bool numbers = FPullData.Has(dpIntegerValues) || FPullData.Has(dpAllValues);
    switch (Value.Type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            if (!strings) return QString();
            qsizetype chars = Value.Size / 2;
            const auto* text = reinterpret_cast<const QChar*>(Value.Data);
            // Stored strings may or may not include the closing null: "abc" in 8 bytes and in 6
            // bytes both give three characters.
            if (chars > 0 && text[chars - 1] == QChar(0)) --chars;
            return QString(text, chars);
        }
        case REG_DWORD:
            // The number is written in decimal: the bytes 10 00 00 00 (hex) give "16".
            return numbers && Value.Size >= 4 ? QString::number(qFromLittleEndian<quint32>(Value.Data))
                                              : QString();
        case REG_MULTI_SZ: {
            // Read again whole: the items as lines.
            if (!strings) return QString();
            DWORD whole = 0;
            if (RegQueryValueExW(Key, Entry, nullptr, nullptr, nullptr, &whole) != ERROR_SUCCESS)
                return QString();
            QByteArray data(int(whole), '\0');
            if (RegQueryValueExW(Key, Entry, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                                 &whole) != ERROR_SUCCESS)
                return QString();
            // The value can change between the two calls: a shorter one is cut to the size really
            // read, a longer one makes the second call fail and gives no text.
            data.truncate(int(whole));
            return MultiStringText(data);
        }
        default:
            // Types such as REG_BINARY and REG_QWORD have no text, even with dpAllValues.
            return QString();
    }
}

void TRegIterator::ReadKeyFacts(HKEY Key, TKeyFacts& Facts) {
    if (Facts.Read) return;
    Facts.Read = true;
    if (FPullData.Has(dpKeyOwner)) Facts.Owner = KeyOwner(Key);
    if (FPullData.Has(dpKeyLastModified)) Facts.LastModified = LastWriteTime(Key);
}

// The account name of the key's owner, looked up once per SID. A key
// without readable security, and a SID of a deleted, invalid or unknown
// account or of none at all, give an empty owner (remembered as well).
QString TRegIterator::KeyOwner(HKEY Key) {
    alignas(8) BYTE descriptor[1024];
    DWORD size = sizeof descriptor;
    if (RegGetKeySecurity(Key, OWNER_SECURITY_INFORMATION, descriptor, &size) != ERROR_SUCCESS)
        return QString();
    // Will point into descriptor, so it is not freed and is valid only as long as that buffer; the
    // map key below is therefore a copy of the bytes.
    PSID owner = nullptr;
    BOOL defaulted = 0;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner || !IsValidSid(owner))
        return QString();
    const QByteArray sid(static_cast<const char*>(owner), int(GetLengthSid(owner)));
    const auto cached = FCachedSIDs.constFind(sid);
    if (cached != FCachedSIDs.constEnd()) return cached.value();
    QString name, domain;
    SID_NAME_USE use = SidTypeUnknown;
    QString account;
    // The domain is fetched but not passed on, so accounts of the same name in different domains
    // look alike in the reports.
    if (LookupAccountSidW(QString(), owner, &name, nullptr, &domain, nullptr, &use) &&
        use != SidTypeDeletedAccount && use != SidTypeInvalid && use != SidTypeUnknown)
        account = name.trimmed();
    FCachedSIDs.insert(sid, account);
    return account;
}

// The key's last write (UTC, as stored); a date beyond the years 1 to 9999,
// or a failing query, gives 0.
TDateTime TRegIterator::LastWriteTime(HKEY Key) {
    FILETIME written{};
    if (RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &written) != ERROR_SUCCESS)
        return 0;
    const quint64 ticks = (quint64(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    const qint64 days = qint64(ticks / quint64(kTicksPerDay));
    const QDate date = QDate(1601, 1, 1).addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return 0;
    // Whole days are moved to the TDateTime origin and the rest becomes the fraction: 145731.25
    // days since 1601 give 36526.25, 06:00 on 1 January 2000.
    return TDateTime(days - kDays1601To1899) + double(ticks % quint64(kTicksPerDay)) / double(kTicksPerDay);
}

QString TRegIterator::FirstSearchWord(const QString& Text) const {
    if (Text.isEmpty()) return QString();
    // The order of the list decides, not the position in the text: with the words "b" and "a", the
    // text "ab" gives "b".
    for (const QString& word : FSearchWords)
        if (!word.isEmpty() && FastPosEx(word, Text) > 0) return word;
    return QString();
}

// Every 100th key or entry, progress is reported when more than a second has
// passed since the last report; the counts start again then.
void TRegIterator::CountForProgress(int& Counter) {
    ++Counter;
    if (Counter % 100 != 0) return;
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps to 0: from 4294967000 to 1000 it
    // gives 1296.
    if (DWORD(now - FLastProgress) <= kProgressInterval) return;
    OnProgress(FKeysAnalyzed, FEntriesAnalyzed);
    // Both counts restart whichever of them led here, so a listener that wants totals has to add
    // up the reports.
    FKeysAnalyzed = 0;
    FEntriesAnalyzed = 0;
    FLastProgress = now;
}
