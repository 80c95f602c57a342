// Values, listings and the stand-alone view routines of TFastRegistry.
#include <QtEndian>
#include <cstring>

#include "foundation/fast_registry.h"
#include "foundation/fast_registry_pump.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/wow64_detector.h"

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "registry text is stored as it lies in memory");

namespace {

// The default value goes by "@" here and by an empty name in the Windows API. A translated name
// passes unchanged, so translating twice, as ReadValueEx and QueryValue do, alters nothing.
QString ValueNameOf(const QString& Name) {
    return Name == QStringLiteral("@") ? QString() : Name;
}

// Types without a case, REG_QWORD among them, become frdUnknown, which RegDataToDataType turns
// into REG_NONE. Code that has to keep a type, such as RenameValue, therefore carries the DWORD
// itself.
TRegDataType DataTypeToRegData(DWORD Type) {
    switch (Type) {
        case REG_SZ:
            return frdString;
        case REG_EXPAND_SZ:
            return frdExpandString;
        case REG_BINARY:
            return frdBinary;
        case REG_DWORD:
            return frdInteger;
        case REG_MULTI_SZ:
            return frdMultiString;
        default:
            return frdUnknown;
    }
}

DWORD RegDataToDataType(TRegDataType Value) {
    switch (Value) {
        case frdString:
            return REG_SZ;
        case frdExpandString:
            return REG_EXPAND_SZ;
        case frdBinary:
            return REG_BINARY;
        case frdInteger:
            return REG_DWORD;
        case frdMultiString:
            return REG_MULTI_SZ;
        default:
            return REG_NONE;
    }
}

QString TextOf(const QByteArray& Data) {
    QString text(Data.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), Data.constData(), std::size_t(text.size()) * 2);
    return text;
}

// The strings of a multi-string, each ended by a NUL, the list by one more.
// A last string without its terminators (written so by careless installers)
// is kept as well.
QStringList SplitMultiString(const QString& Data) {
    QStringList strings;
    // Two NULs are an empty list; without this test the loop would take the first as the end of an
    // empty string.
    if (Data.isEmpty() || (Data.size() == 2 && Data[0] == QChar(0))) return strings;
    QString current;
    // The last code unit stays out of the loop, since it is normally the NUL that ends the list.
    // From A NUL B the loop takes A, and the two lines after it add B.
    for (int i = 0; i < Data.size() - 1; ++i) {
        if (Data[i] != QChar(0)) {
            current += Data[i];
        } else {
            strings.append(current);
            current.clear();
        }
    }
    if (Data.back() != QChar(0)) current += Data.back();
    if (!current.isEmpty()) strings.append(current);
    return strings;
}

QByteArray MultiStringData(const QStringList& Strings) {
    QString data;
    for (const QString& s : Strings) data += s + QChar(0);
    data += QChar(0);
    return QByteArray(reinterpret_cast<const char*>(data.utf16()), data.size() * 2);
}

// The extra code unit is the NUL that utf16() guarantees behind the text: "ab" gives 6 bytes.
QByteArray StringData(const QString& Value) {
    return QByteArray(reinterpret_cast<const char*>(Value.utf16()), (Value.size() + 1) * 2);
}

}  // namespace

// --- Listings ---------------------------------------------------------------

const QString& TFastRegistry::CacheKey() {
    // An empty FCacheKey means not built yet, so whatever changes FRealAccess or FCurrentFullPath
    // has to empty it, or names would be filed under the former key. Access 131097 and HKEY_USERS
    // give 131097HKEY_USERS; StoredPath in the cache relies on the digits standing first.
    if (FCacheKey.isEmpty()) {
        // The access mask in decimal, then the path, written in one allocation.
        int digits = 1;
        for (DWORD rest = FRealAccess; rest >= 10; rest /= 10) ++digits;
        FCacheKey = QString(digits + FCurrentFullPath.size(), Qt::Uninitialized);
        QChar* out = FCacheKey.data();
        DWORD access = FRealAccess;
        for (int i = digits - 1; i >= 0; --i, access /= 10) out[i] = QChar(char16_t(u'0' + access % 10));
        std::copy(FCurrentFullPath.cbegin(), FCurrentFullPath.cend(), out + digits);
    }
    return FCacheKey;
}

// Answers from the cache if it can, otherwise enumerates the open key and stores what it found, an
// empty list included. If GetKeyInfo fails, Strings stays empty and nothing is stored, so the next
// call asks the registry again.
void TFastRegistry::ReadNames(TStringList& Strings, bool SubKeys, bool UseCache) {
    Strings.Clear();
    const bool cached = UseCache && FRegCache;
    if (cached && (SubKeys ? FRegCache->QuerySubKeys(CacheKey(), Strings)
                           : FRegCache->QueryEntries(CacheKey(), Strings)))
        return;
    TRegKeyInfo info;
    if (!GetKeyInfo(info)) return;
    TFastStringList names(false, true, false);
    const int count = SubKeys ? info.NumSubKeys : info.NumValues;
    const DWORD room = DWORD(SubKeys ? info.MaxSubKeyLen : info.MaxValueLen) + 1;
    names.SetExpectedSize(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        // The room goes in and the name's length comes out, so it is set anew for each index;
        // otherwise a short name would leave too little room for the next.
        DWORD length = room;
        const LONG error =
            SubKeys
                ? RegEnumKeyExW(FCurrentKey, DWORD(i), &name, &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumValueW(FCurrentKey, DWORD(i), &name, &length, nullptr, nullptr, nullptr, nullptr);
        // An unnamed value is the key's default value and is kept. An index that fails is passed
        // over and does not end the listing.
        if (error != ERROR_SUCCESS || (SubKeys && name.isEmpty())) continue;
        names.Add(name);
    }
    Strings.AddStrings(names);
    if (!cached) return;
    if (SubKeys)
        FRegCache->AddSubKeys(CacheKey(), Strings);
    else
        FRegCache->AddEntries(CacheKey(), Strings);
}

void TFastRegistry::GetKeyNames(TStringList& Strings) {
    ReadNames(Strings, true, true);
}

void TFastRegistry::GetValueNames(TStringList& Strings) {
    ReadNames(Strings, false, true);
}

void TFastRegistry::GetSubKeys(TStringList& Strings, const QString& BaseKey, bool AutoClear) {
    if (AutoClear) Strings.Clear();
    if (BaseKey.isEmpty()) return;
    // The walk opens other keys on this same object, so the path is copied first and opened again
    // afterwards.
    const QString remembered = FCurrentFullPath;
    VisitSubKeys(Strings, BaseKey);
    CloseKey();
    OpenKey(remembered);
}

// Depth first, a key before its sub-keys, each path with a final backslash: Base\, Base\A\,
// Base\A\C\, Base\B\. A key that does not open is left out together with all below it.
void TFastRegistry::VisitSubKeys(TStringList& Strings, const QString& Path) {
    QString path = Path;
    if (!path.endsWith(u'\\')) path += u'\\';
    CloseKey();
    if (!OpenKey(path)) return;
    Strings.Add(path);
    TStringList names;
    GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) VisitSubKeys(Strings, path + names[i]);
}

void TFastRegistry::ListSubKeys(TStringList* Dest, int MaxDepth) {
    VisitListSubKeys(Dest, MaxDepth);
}

// Adds all children of the open key before going below the first of them. LevelsLeft 1 lists just
// the direct children, 0 nothing. Unlike GetSubKeys it does not reopen the starting key at the
// end.
void TFastRegistry::VisitListSubKeys(TStringList* Dest, int LevelsLeft) {
    if (!Dest || LevelsLeft <= 0) return;
    TStringList names;
    GetKeyNames(names);
    QString base = FCurrentFullPath;
    if (!base.endsWith(u'\\')) base += u'\\';
    for (int i = 0; i < names.Count(); ++i) Dest->Add(base + names[i]);
    for (int i = 0; i < names.Count(); ++i) {
        CloseKey();
        if (OpenKey(base + names[i])) VisitListSubKeys(Dest, LevelsLeft - 1);
    }
    RegistryPump();
}

void TFastRegistry::ListData(TRegDataList& Dest, bool SubKeys, int MaxLevel) {
    ListDataLevel(Dest, SubKeys, MaxLevel, 0);
}

void TFastRegistry::ListDataLevel(TRegDataList& Dest, bool SubKeys, int MaxLevel, int Level) {
    // A copy, since opening sub-keys below changes FCurrentFullPath while key and base must still
    // name this level.
    const QString key = FCurrentFullPath;
    TStringList names;
    GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const QString text = ReadValueEx(names[i]);
        if (!names[i].isEmpty() || !text.isEmpty()) Dest.AddEntry(key, names[i], text);
    }
    GetKeyNames(names);
    QString base = key;
    if (!base.endsWith(u'\\')) base += u'\\';
    for (int i = 0; i < names.Count(); ++i) {
        Dest.AddKey(base + names[i]);
        // A sub-key is named in Dest even when it is not entered. MaxLevel 0 gives the values of
        // the starting key alone, 1 also those of its direct sub-keys, and a negative MaxLevel
        // sets no limit.
        if (!SubKeys || (MaxLevel >= 0 && Level >= MaxLevel)) continue;
        CloseKey();
        if (OpenKey(base + names[i])) ListDataLevel(Dest, SubKeys, MaxLevel, Level + 1);
    }
}

// --- Value information ------------------------------------------------------

bool TFastRegistry::QueryValue(const QString& Name, DWORD& Type, DWORD& Size) {
    // Set first, because callers pass uninitialised variables. The null data pointer below asks
    // for type and size without reading; Size is in bytes, with any terminators stored.
    Type = REG_NONE;
    Size = 0;
    return RegQueryValueExW(FCurrentKey, ValueNameOf(Name), nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS;
}

// A value of an unlisted type is still a success, with frdUnknown. GetDataType therefore cannot
// tell it from an absent value, while GetDataTypeEx returns the raw type, or -1 for none.
bool TFastRegistry::GetDataInfo(const QString& ValueName, TRegDataInfo& Value) {
    Value = TRegDataInfo();
    DWORD type, size;
    const bool ok = QueryValue(ValueName, type, size);
    Value.RegData = ok ? DataTypeToRegData(type) : frdUnknown;
    if (ok) Value.DataSize = int(size);
    return ok;
}

int TFastRegistry::GetDataSize(const QString& ValueName) {
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

TRegDataType TFastRegistry::GetDataType(const QString& ValueName) {
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : frdUnknown;
}

int TFastRegistry::GetDataTypeEx(const QString& ValueName) {
    DWORD type, size;
    return QueryValue(ValueName, type, size) ? int(type) : -1;
}

bool TFastRegistry::ValueExists(const QString& Name) {
    DWORD type, size;
    if (QueryValue(Name, type, size)) return true;
    // Past this test the same path is opened by a second accessor, made like the one ExistsInView
    // uses for REGISTRY_VIEW_64; this object's own key stays open.
    if (FCurrentKey == 0 || FNoAutomatic64BitChecks || !Is64bitWindows()) return false;
    TFastRegistry native(true, 123331, true, true);
    return native.OpenKey(FCurrentFullPath) && native.ValueExists(Name);
}

// --- Reading ----------------------------------------------------------------

QString TFastRegistry::TypedRead(const QString& Name, bool AllowInteger) {
    DWORD type, size;
    if (!QueryValue(Name, type, size)) return QString();
    const TRegDataType kind = DataTypeToRegData(type);
    const bool allowed = kind == frdString || kind == frdExpandString || kind == frdMultiString ||
                         (AllowInteger && kind == frdInteger);
    if (!allowed) return QString();
    QByteArray data(qsizetype(size), '\0');
    DWORD readType = REG_NONE;
    DWORD readSize = size;
    // The value may change after the size query. If it grew, this call fails; if its type changed,
    // the bytes no longer suit kind; if it shrank, truncate drops the unused rest.
    if (RegQueryValueExW(FCurrentKey, ValueNameOf(Name), nullptr, &readType,
                         reinterpret_cast<BYTE*>(data.data()), &readSize) != ERROR_SUCCESS ||
        readType != type)
        return QString();
    data.truncate(qsizetype(readSize));
    QString text;
    if (kind == frdInteger) {
        // qFromLittleEndian reads four bytes, so a shorter REG_DWORD is refused. The number is
        // signed: FF FF FF FF reads as -1.
        if (data.size() < 4) return QString();
        text = QString::number(qFromLittleEndian<qint32>(data.constData()));
    } else if (kind == frdMultiString) {
        for (const QString& line : SplitMultiString(TextOf(data))) text += line + QStringLiteral("\r\n");
    } else {
        text = TextOf(data);
    }
    // Removes the stored terminator and also NULs inside the text, so a NUL b NUL gives ab. A
    // multi-string has to be split before this, as it needs its NULs.
    text.remove(QChar(0));
    return text;
}

QString TFastRegistry::ReadStringEx(const QString& Name) {
    return TypedRead(Name, false);
}

QString TFastRegistry::ReadValueEx(const QString& Name) {
    // Translated before the cache sees it, so "@" and the empty name share one record. Empty
    // results are stored too: an absent or binary value is not read again until its record is
    // forgotten.
    const QString name = ValueNameOf(Name);
    QString text;
    if (FRegCache && FRegCache->QueryValue(CacheKey(), name, text)) return text;
    text = TypedRead(name, true);
    if (FRegCache) FRegCache->AddValue(CacheKey(), name, text);
    return text;
}

// Rebuilds the list from the CR LF text of TypedRead, so empty strings in the value are dropped.
// Another type gives an empty list, never null.
std::unique_ptr<TStringList> TFastRegistry::ReadMultiString(const QString& Name) {
    auto strings = std::make_unique<TStringList>();
    if (GetDataType(Name) != frdMultiString) return strings;
    const QString text = ReadStringEx(Name);
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) strings->Add(line);
    return strings;
}

int TFastRegistry::GetData(const QString& Name, void* Buffer, TRegDataType& RegData, int BufSize) {
    int result = 0;
    if (Buffer && BufSize >= 0) {
        DWORD type = REG_NONE;
        DWORD size = DWORD(BufSize);
        if (RegQueryValueExW(FCurrentKey, ValueNameOf(Name), nullptr, &type, static_cast<BYTE*>(Buffer),
                             &size) == ERROR_SUCCESS) {
            RegData = DataTypeToRegData(type);
            result = int(size);
        }
    }
    RegistryPump();
    return result;
}

int TFastRegistry::ReadBinaryData(const QString& Name, void* Buffer, int BufSize) {
    TRegDataInfo info;
    if (!GetDataInfo(Name, info)) return 0;
    const bool raw =
        info.RegData == frdBinary || info.RegData == frdUnknown || info.RegData == frdMultiString;
    if (!raw || info.DataSize > BufSize) return 0;
    TRegDataType type = info.RegData;
    // Passes the exact size, not BufSize: a value that has grown since fails to read, one that has
    // shrunk misses the comparison, and both give 0.
    return GetData(Name, Buffer, type, info.DataSize) == info.DataSize ? info.DataSize : 0;
}

// --- Writing ----------------------------------------------------------------

LONG TFastRegistry::StoreData(const QString& Name, const void* Buffer, DWORD Type, int BufSize) {
    // Common end of the writers, which ask RefuseWrite before they get here. A negative BufSize
    // counts as 0.
    const LONG result = RegSetValueExW(FCurrentKey, ValueNameOf(Name), 0, Type,
                                       static_cast<const BYTE*>(Buffer), DWORD(qMax(BufSize, 0)));
    // Forgets by path, since the cache may hold this key under other access masks as well. A
    // failed write leaves the cache as it was.
    if (FRegCache && result == ERROR_SUCCESS) FRegCache->ForgetValues(FCurrentFullPath);
    RegistryPump();
    return result;
}

LONG TFastRegistry::PutData(const QString& Name, const void* Buffer, TRegDataType RegData, int BufSize) {
    if (RefuseWrite("Access Violation: TFR.PutData CallID: ")) return -1;
    return StoreData(Name, Buffer, RegDataToDataType(RegData), BufSize);
}

LONG TFastRegistry::WriteString(const QString& Name, const QString& Value) {
    if (RefuseWrite("Access Violation: TFR.WriteString CallID: ")) return -1;
    const QByteArray data = StringData(Value);
    return StoreData(Name, data.constData(), REG_SZ, int(data.size()));
}

LONG TFastRegistry::WriteExpandString(const QString& Name, const QString& Value) {
    if (RefuseWrite("Access Violation: TFR.WriteExpandString CallID: ")) return -1;
    const QByteArray data = StringData(Value);
    return StoreData(Name, data.constData(), REG_EXPAND_SZ, int(data.size()));
}

LONG TFastRegistry::WriteMultiString(const QString& Name, const QString& Lines) {
    TStringList strings;
    strings.SetText(Lines);
    return WriteMultiString(Name, strings);
}

LONG TFastRegistry::WriteMultiString(const QString& Name, const TStringList& Strings) {
    if (RefuseWrite("Access Violation: TFR.WriteMultiString CallID: ")) return -1;
    const QByteArray data = MultiStringData(Strings.ToStringList());
    return StoreData(Name, data.constData(), REG_MULTI_SZ, int(data.size()));
}

LONG TFastRegistry::WriteInteger(const QString& Name, int Value) {
    if (RefuseWrite("Access Violation: TFR.WriteInteger CallID: ")) return -1;
    uchar data[4];
    qToLittleEndian<qint32>(Value, data);
    return StoreData(Name, data, REG_DWORD, 4);
}

LONG TFastRegistry::WriteFloat(const QString& Name, double Value) {
    if (RefuseWrite("Access Violation: TFR.WriteFloat CallID: ")) return -1;
    // The eight bytes of the double as they lie in memory. ReadBinaryData gives them back;
    // TypedRead returns an empty text for REG_BINARY.
    return StoreData(Name, &Value, REG_BINARY, int(sizeof Value));
}

LONG TFastRegistry::WriteBinaryData(const QString& Name, const void* Buffer, int BufSize) {
    if (RefuseWrite("Access Violation: TFR.WriteBinaryData CallID: ")) return -1;
    return StoreData(Name, Buffer, REG_BINARY, BufSize);
}

bool TFastRegistry::RenameValue(const QString& OldName, const QString& NewName) {
    if (RefuseWrite("Access Violation: TFR.RenameValue CallID: ")) return false;
    DWORD type, size, newType, newSize;
    // The new name must be free. The registry ignores case in value names, so changing just the
    // case finds the old value and returns false.
    if (!QueryValue(OldName, type, size) || QueryValue(NewName, newType, newSize)) return false;
    QByteArray data(qsizetype(size), '\0');
    if (RegQueryValueExW(FCurrentKey, ValueNameOf(OldName), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return false;
    // Written under the new name before the old one is deleted, so a failure here leaves the old
    // value in place. If the deletion fails, both values exist and the result is false.
    if (StoreData(NewName, data.constData(), type, int(size)) != ERROR_SUCCESS) return false;
    return DeleteValueEx(OldName) == ERROR_SUCCESS;
}

bool TFastRegistry::DeleteValue(const QString& Name) {
    return DeleteValueEx(Name) == ERROR_SUCCESS;
}

LONG TFastRegistry::DeleteValueEx(const QString& Name) {
    const LONG result = RegDeleteValueW(FCurrentKey, ValueNameOf(Name));
    if (FRegCache && result == ERROR_SUCCESS) FRegCache->ForgetValues(FCurrentFullPath);
    return result;
}

// --- Views ------------------------------------------------------------------

namespace {

bool ThroughWow6432Node(const QString& Key) {
    // Both backslashes are part of the search, so a path that ends in Wow6432Node does not count.
    return FastPosEx(u"\\Wow6432Node\\", Key) > 0;
}

// The view in which the key (and the value, when Entry is given) exists.
int ExistsInView(const QString& Key, const QString* Entry, int CallerID32, int CallerID64) {
    int result = 0;
    auto exists = [&](TFastRegistry& Reg) { return Reg.OpenKey(Key) && (!Entry || Reg.ValueExists(*Entry)); };
    // The 32-bit view goes first and wins if both have the key. A path that spells out Wow6432Node
    // skips it and is tried through the 64-bit view, where that node is an ordinary key.
    if (!ThroughWow6432Node(Key)) {
        TFastRegistry reg(true, CallerID32, false, true);
        if (exists(reg)) result = REGISTRY_VIEW_32;
    }
    if (result == 0 && Is64bitWindows()) {
        TFastRegistry reg(true, CallerID64, true, true);
        if (exists(reg)) result = REGISTRY_VIEW_64;
    }
    // The node holds the 32-bit keys, so HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\X is reported as
    // REGISTRY_VIEW_32 although the 64-bit accessor found it.
    if (result == REGISTRY_VIEW_64 && ThroughWow6432Node(Key)) result = REGISTRY_VIEW_32;
    return result;
}

}  // namespace

int RegistryKeyExists(const QString& Key) {
    return ExistsInView(Key, nullptr, 432393, 432394);
}

int RegistryEntryExists(const QString& Key, const QString& Entry) {
    return ExistsInView(Key, &Entry, 432391, 432392);
}

QString ReformatRegKey(const QString& Key, const QString& Entry, int RegistryView, bool OnlyKey) {
    QString result = Key;
    QString part;
    const int first = Key.indexOf(u'\\');
    if (first >= 0) {
        const int second = Key.indexOf(u'\\', first + 1);
        if (second >= 0 && second - first <= 100) part = Key.mid(first + 1, second - first - 1);
    }
    const QString anchor = StringCompare(part, u"Software") ? QStringLiteral("\\SOFTWARE\\")
                                                            : QStringLiteral("hkey_classes_root\\");
    const bool hasNode = FastPosEx(QString(anchor + QStringLiteral("Wow6432Node\\")), Key) > 0;
    QString candidate;
    if (RegistryView == REGISTRY_VIEW_32 && !hasNode) {
        const int at = FastPosEx(anchor, Key);
        // at counts from 1, so the sum is the index just behind the anchor. For
        // HKEY_LOCAL_MACHINE\Software\Foo that is 19 - 1 + 10 = 28, and the node lands before Foo.
        if (at > 0) candidate = QString(Key).insert(at - 1 + anchor.size(), QStringLiteral("Wow6432Node\\"));
    } else if (RegistryView == REGISTRY_VIEW_64 && hasNode) {
        candidate = QString(Key).replace(QStringLiteral("\\Wow6432Node\\"), QStringLiteral("\\"),
                                         Qt::CaseInsensitive);
    }
    // The other spelling is taken only if it exists, in either view; otherwise Key is kept.
    if (!candidate.isEmpty() &&
        (OnlyKey ? RegistryKeyExists(candidate) : RegistryEntryExists(candidate, Entry)) > 0)
        result = candidate;
    result.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return result;
}

bool IsSharedWowKey(const QString& FullKey) {
    const qsizetype slash = FullKey.indexOf(u'\\');
    if (slash < 0) return false;
    const HKEY root = StringRootToHKEY(FullKey.left(slash));
    const QString path = FullKey.mid(slash + 1);
    const QLatin1String node("Wow6432Node");
    const qsizetype wow = path.indexOf(node + u'\\', 0, Qt::CaseInsensitive);
    if (wow < 0) return false;
    const QStringList parts = path.mid(wow + node.size() + 1).split(u'\\', Qt::SkipEmptyParts);
    QString prefix = path.left(wow + node.size());
    // Tests the keys below the node from the top down: for SOFTWARE\Wow6432Node\Classes\CLSID
    // first Classes, then CLSID. One link on the way is enough, since what lies below it belongs
    // to the link's target. The node itself is not tested.
    for (const QString& part : parts) {
        prefix += u'\\' + part;
        if (IsRegistryLinkKey(root, prefix, KEY_WOW64_64KEY)) return true;
    }
    return false;
}

bool IsRegistryLinkKey(HKEY Parent, const QString& Name, DWORD Access) {
    HKEY link = 0;
    // Without REG_OPTION_OPEN_LINK the call would follow the link and open its target. Of Access
    // just the view bits are used. A key that does not open counts as no link.
    if (RegOpenKeyExW(Parent, Name, REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | (Access & KEY_WOW64_RES),
                      &link) != ERROR_SUCCESS)
        return false;
    DWORD type = REG_NONE;
    const bool isLink = RegQueryValueExW(link, QStringLiteral("SymbolicLinkValue"), nullptr, &type, nullptr,
                                         nullptr) == ERROR_SUCCESS &&
                        type == REG_LINK;
    RegCloseKey(link);
    return isLink;
}
