/*
 * Keeps one registry key open per accessor and opens, creates, empties and deletes keys from
 * there. OpenKey splits off a root name, refuses runaway paths, opens the key and passes the
 * handle to MakeCurrent, which closes the one before. CreateKey, KeyExists and DeleteKeyEx instead
 * resolve their path with KeyLevelBase and leave the current key alone. OpenWithFallback reports
 * the access mask that worked, so that later steps stay in the same view. Methods that create,
 * delete or empty keys ask RefuseWrite before they touch the registry.
 */
#include "foundation/fast_registry.h"

#include <QCoreApplication>
#include <QtGlobal>

#include "foundation/fast_registry_pump.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace {

struct TRootName {
    HKEY Root;
    const char16_t* Name;
    // Limits only the way from name to handle; HKEYRootToString names the refused root as well.
    bool Accepted;
};

constexpr TRootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT", true},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER", true},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE", true},
    {HKEY_USERS, u"HKEY_USERS", true},
    {HKEY_PERFORMANCE_DATA, u"HKEY_PERFORMANCE_DATA", false},
    {HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG", true},
    {HKEY_DYN_DATA, u"HKEY_DYN_DATA", true},
};

const TRootName* AcceptedRoot(const QString& Root) {
    for (const TRootName& root : kRootNames)
        if (root.Accepted && StringCompare(Root, QStringView(root.Name))) return &root;
    return nullptr;
}

// A refusal of the read-only guard: a box on the main thread, the log elsewhere.
void ReportRefusal(const QString& Message) {
    if (IsMainThread())
        MessageBoxW(0, Message, QCoreApplication::applicationName(), MB_OK);
    else
        qWarning("%s", qPrintable(Message));
}

// Names of RegEnumKeyExW / RegEnumValueW can be longer than the key's
// longest-name figure only while another thread changes the key.
bool QueryKeyInfo(HKEY Key, TRegKeyInfo& Info) {
    // Cleared first, so that after a failure the caller finds zeros and not the figures of an
    // earlier key.
    Info = TRegKeyInfo();
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
    FILETIME lastWrite;
    const LONG error = RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr,
                                        &values, &maxValueNameLen, &maxValueLen, nullptr, &lastWrite);
    if (error != ERROR_SUCCESS) return false;
    Info.NumSubKeys = int(subKeys);
    Info.MaxSubKeyLen = int(maxSubKeyLen);
    Info.NumValues = int(values);
    // Windows calls the data the value: its longest value name goes to MaxValueLen and its longest
    // value to MaxDataLen.
    Info.MaxValueLen = int(maxValueNameLen);
    Info.MaxDataLen = int(maxValueLen);
    Info.FileTime = lastWrite;
    return true;
}

}  // namespace

bool IsRelative(const QString& Value) {
    return !Value.startsWith(u'\\');
}

QString HKEYRootToString(HKEY Root) {
    for (const TRootName& root : kRootNames)
        if (root.Root == Root) return QString::fromUtf16(root.Name);
    return QString();
}

HKEY StringRootToHKEY(const QString& Root) {
    const TRootName* root = AcceptedRoot(Root);
    return root ? root->Root : HKEY_LOCAL_MACHINE;
}

bool IsValidStringRoot(const QString& Root) {
    // The shortest accepted name, HKEY_USERS, has 10 characters. This and the prefix test turn
    // away ordinary names such as "Software" before the table is searched.
    if (Root.size() < 10) return false;
    if (!StringCompare(QStringView(Root).left(5), u"hkey_")) return false;
    return AcceptedRoot(Root) != nullptr;
}

namespace {

// IsInvalidKey for a key of ASCII characters alone, whose lower case is the
// A-Z folding: the same answers without a lowered copy or a list of parts.
bool IsInvalidAsciiKey(QStringView Key) {
    if (Key.size() > 256) return true;
    constexpr QStringView node = u"wow6432node";
    const int first = FastPosEx(node, Key);
    // Positions count from 1 and 0 means not found. The node has 11 characters, so after a match
    // at 10 the second search starts at 21.
    if (first > 0 && FastPosEx(node, Key, first + int(node.size())) > 0) return true;
    int run = 0;
    QStringView previous;
    for (qsizetype from = 0; from < Key.size();) {
        qsizetype end = Key.indexOf(u'\\', from);
        if (end < 0) end = Key.size();
        if (end > from) {
            const QStringView part = Key.mid(from, end - from);
            // "A\A\A" ends with a run of 3 and passes; a fourth "A" makes it 4 and the path is
            // refused. Empty parts are skipped and do not break a run.
            run = StringCompare(part, previous) ? run + 1 : 1;
            if (run > 3) return true;
            previous = part;
        }
        from = end + 1;
    }
    return false;
}

}  // namespace

bool IsInvalidKey(const QString& Key) {
    if (IsAsciiText(Key)) return IsInvalidAsciiKey(Key);
    const QString lower = Key.toLower();
    // Measured after lowering, which can change the length of text outside ASCII.
    if (lower.size() > 256) return true;
    static const QString node = QStringLiteral("wow6432node");
    const int first = lower.indexOf(node);
    if (first >= 0 && lower.indexOf(node, first + node.size()) >= 0) return true;
    // A name repeated four times in a row is a walk that runs in a circle.
    int run = 0;
    // Points into lower, which therefore has to outlive the loop.
    QStringView previous;
    for (QStringView part : QStringView(lower).split(u'\\', Qt::SkipEmptyParts)) {
        run = (part == previous) ? run + 1 : 1;
        if (run > 3) return true;
        previous = part;
    }
    return false;
}

// FRealAccess is computed from FAccess and FAccess64BitFlags, so the class must go on declaring it
// after both: members are initialised in the order of their declaration.
TFastRegistry::TFastRegistry(bool ReadOnlyMode, int CallerID, bool Force64BitMode,
                             bool NoAutomatic64BitChecks)
    : FAccess(ReadOnlyMode ? KEY_READ : KEY_ALL_ACCESS),
      FAccess64BitFlags(Is64bitWindows() ? (Force64BitMode ? KEY_WOW64_64KEY : KEY_WOW64_32KEY) : 0),
      FRealAccess(FAccess | FAccess64BitFlags),
      FForce64BitMode(Force64BitMode),
      FNoAutomatic64BitChecks(NoAutomatic64BitChecks),
      FReadOnlyMode(ReadOnlyMode),
      FCallerID(CallerID) {}

TFastRegistry::~TFastRegistry() {
    CloseKey();
}

void TFastRegistry::SetRootKey(HKEY Value) {
    if (Value == FRootKey) return;
    FRootKey = Value;
    CloseKey();
}

// Takes effect with the next open; a handle already open keeps the rights it was opened with. The
// cache key contains the access digits and has to be made anew.
void TFastRegistry::SetAccess(DWORD Value) {
    FAccess = Value;
    FRealAccess = FAccess | FAccess64BitFlags;
    FCacheKey.clear();
}

void TFastRegistry::CloseKey() {
    if (FCurrentKey != 0) RegCloseKey(FCurrentKey);
    FCurrentKey = 0;
    FCurrentPath.clear();
    FCurrentFullPath.clear();
    FCacheKey.clear();
    RegistryPump();
}

bool TFastRegistry::RefuseWrite(const char* Text) const {
    if (!FReadOnlyMode) return false;
    ReportRefusal(QString::fromLatin1(Text) + QString::number(FCallerID));
    return true;
}

// An accessor bound to the 64-bit view has already tried it, so a retry would only repeat the same
// open.
bool TFastRegistry::MayRetryIn64BitView() const {
    return !FForce64BitMode && !FNoAutomatic64BitChecks && Is64bitWindows();
}

TFastRegistry::TOpened TFastRegistry::OpenWithFallback(HKEY Base, const QString& Path, DWORD AccessBase) {
    TOpened opened;
    opened.Access = AccessBase | FAccess64BitFlags;
    opened.Error = RegOpenKeyExW(Base, Path, 0, opened.Access, &opened.Handle);
    // Any error leads to the retry, a denied access as well as a missing key. Error and Access
    // then describe the second attempt.
    if (opened.Error != ERROR_SUCCESS && MayRetryIn64BitView()) {
        opened.Access = AccessBase | KEY_WOW64_64KEY;
        opened.Error = RegOpenKeyExW(Base, Path, 0, opened.Access, &opened.Handle);
    }
    // Callers test the handle and not the error, so it must be 0 after a failure.
    if (opened.Error != ERROR_SUCCESS) opened.Handle = 0;
    return opened;
}

bool TFastRegistry::OpenKey(const QString& Key, bool Cancreate, bool /*CanBeDelayed*/) {
    if (Cancreate && RefuseWrite("Access Violation: TFR.OpenKey CanCreate = True! CallID: ")) return false;
    QString path = Key;
    const int slash = Key.indexOf(u'\\');
    const QString root = slash < 0 ? Key : Key.left(slash);
    // A path that names its root is absolute, whatever key is open.
    const bool rooted = IsValidStringRoot(root);
    if (rooted) {
        SetRootKey(StringRootToHKEY(root));
        path = slash < 0 ? QString() : Key.mid(slash + 1);
    }
    // Done before the test for a leading backslash, so that a path starting with two of them loses
    // both: one here, the other when the root-relative mark is removed.
    path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (IsInvalidKey(path)) return false;
    const bool relative = IsRelative(path) && !rooted && FCurrentKey != 0;
    if (!IsRelative(path)) path.remove(0, 1);
    const HKEY base = relative ? FCurrentKey : FRootKey;

    TOpened opened;
    if (!Cancreate || path.isEmpty()) {
        opened = OpenWithFallback(base, path, FAccess);
    } else {
        // An existing key is looked for in both views first. Otherwise a key present only in the
        // 64-bit view would get a second, empty one in the 32-bit view.
        if (MayRetryIn64BitView()) opened = OpenWithFallback(base, path, FAccess);
        if (opened.Handle == 0) {
            opened.Access = FAccess | FAccess64BitFlags;
            opened.Error = RegCreateKeyExW(base, path, 0, QString(), REG_OPTION_NON_VOLATILE, opened.Access,
                                           nullptr, &opened.Handle, nullptr);
            if (opened.Error != ERROR_SUCCESS) opened.Handle = 0;
        }
    }
    if (opened.Handle == 0) return false;
    FRealAccess = opened.Access;
    // Needed besides the clearing in CloseKey, which MakeCurrent skips when handle and path are
    // unchanged although the access may differ.
    FCacheKey.clear();
    MakeCurrent(opened.Handle, relative ? FCurrentPath + u'\\' + path : path);
    return true;
}

// Takes over Handle. The old key is closed only now because a relative open needed it as its base.
// Path must not refer to FCurrentPath, which CloseKey empties before Path is copied.
void TFastRegistry::MakeCurrent(HKEY Handle, const QString& Path) {
    if (Handle != FCurrentKey || Path != FCurrentPath) {
        CloseKey();
        FCurrentKey = Handle;
        FCurrentPath = Path;
        const QString root = HKEYRootToString(FRootKey);
        // With a root itself open, the current path is empty and a relative open of "Software"
        // arrives as "\Software"; a further backslash would double it.
        FCurrentFullPath = Path.startsWith(u'\\') ? root + Path : root + u'\\' + Path;
    }
    RegistryPump();
}

// Changes Path to what the API expects. "\Software\X" becomes "Software\X" below the root, while
// "X" stays as it is and belongs to the open key, if there is one.
HKEY TFastRegistry::KeyLevelBase(QString& Path) const {
    if (!IsRelative(Path)) {
        Path.remove(0, 1);
        return FRootKey;
    }
    return FCurrentKey != 0 ? FCurrentKey : FRootKey;
}

TFastRegistry::TOpened TFastRegistry::OpenForKeyOperation(const QString& Key) {
    QString path = Key;
    const HKEY base = KeyLevelBase(path);
    TOpened opened = OpenWithFallback(base, path, FAccess);
    RegistryPump();
    return opened;
}

// Tells whether the key can be opened with the accessor's rights, so a key that denies access
// counts as missing.
bool TFastRegistry::KeyExists(const QString& Key) {
    const TOpened opened = OpenForKeyOperation(Key);
    if (opened.Handle == 0) return false;
    RegCloseKey(opened.Handle);
    return true;
}

bool TFastRegistry::CreateKey(const QString& Key) {
    if (RefuseWrite("Access Violation: TFR.CreateKey CallID: ")) return false;
    QString path = Key;
    const HKEY base = KeyLevelBase(path);
    HKEY handle = 0;
    // Asks for full access whatever FAccess holds, and only in the accessor's view. An existing
    // key is opened by the same call, so it also gives true.
    const LONG error = RegCreateKeyExW(base, path, 0, QString(), REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS | FAccess64BitFlags, nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    if (FRegCache) FRegCache->ForgetNewKey(KeyLevelFullPath(Key));
    return true;
}

// Needs the key as the caller wrote it, because the leading backslash decides. With
// HKEY_LOCAL_MACHINE\Software open, "X" gives HKEY_LOCAL_MACHINE\Software\X and "\X" gives
// HKEY_LOCAL_MACHINE\X.
QString TFastRegistry::KeyLevelFullPath(const QString& Key) const {
    QString path = Key;
    path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (!IsRelative(path) || FCurrentKey == 0) {
        if (!IsRelative(path)) path.remove(0, 1);
        return HKEYRootToString(FRootKey) + u'\\' + path;
    }
    return FCurrentFullPath + u'\\' + path;
}

bool TFastRegistry::DeleteKey(const QString& Key) {
    // Tested here too, so that the report names this method; DeleteKeyEx is then not reached and
    // does not report again.
    if (RefuseWrite("Access Violation: TFR.DeleteKey CallID: ")) return false;
    return DeleteKeyEx(Key) == ERROR_SUCCESS;
}

LONG TFastRegistry::DeleteKeyEx(const QString& Key) {
    if (RefuseWrite("Access Violation: TFR.DeleteKeyEx CallID: ")) return -1;
    QString path = Key;
    const HKEY base = KeyLevelBase(path);
    const TOpened opened = OpenWithFallback(base, path, FAccess);
    RegistryPump();
    const LONG result = DeleteKeyTree(base, path, opened);
    // Even a delete that failed part-way may have taken sub-keys.
    if (FRegCache) FRegCache->ForgetKey(KeyLevelFullPath(Key));
    return result;
}

// The sub-keys first, deepest first, then the key itself, all in the view in
// which the key opened. The result is the last sub-key step's (index 0); an
// earlier failure leaves a sub-key, so the final delete fails in its turn.
LONG TFastRegistry::DeleteKeyTree(HKEY Base, const QString& Path, const TOpened& Opened) {
    LONG result = ERROR_SUCCESS;
    // Used when the key did not open: the delete is still tried in the accessor's own view, and
    // its error code becomes the result.
    DWORD view = (FAccess | FAccess64BitFlags) & KEY_WOW64_RES;
    if (Opened.Handle != 0) {
        view = Opened.Access & KEY_WOW64_RES;
        result = DeleteSubKeys(Opened.Handle, Opened.Access);
        // The handle passed in Opened is closed here, so callers must not close it again.
        RegCloseKey(Opened.Handle);
    }
    if (result != ERROR_SUCCESS) return result;
    return RegDeleteKeyExW(Base, Path, view, 0);
}

LONG TFastRegistry::DeleteSubKeys(HKEY Key, DWORD Access) {
    TRegKeyInfo info;
    if (!QueryKeyInfo(Key, info)) return ERROR_SUCCESS;
    LONG result = ERROR_SUCCESS;
    // Counts down because a deleted sub-key moves the later ones up. Of three, 2, 1 and 0 are
    // removed in turn; counting up, index 1 would be the former third after the first delete.
    for (int i = info.NumSubKeys - 1; i >= 0; --i) {
        QString name;
        // One more than the longest name, for the closing NUL.
        DWORD room = DWORD(info.MaxSubKeyLen) + 1;
        result = RegEnumKeyExW(Key, DWORD(i), &name, &room, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) continue;
        TOpened sub;
        sub.Access = Access;
        sub.Error = RegOpenKeyExW(Key, name, 0, Access, &sub.Handle);
        if (sub.Error != ERROR_SUCCESS) sub.Handle = 0;
        result = DeleteKeyTree(Key, name, sub);
        RegistryPump();
    }
    return result;
}

void TFastRegistry::FlushKey(const QString& Key) {
    if (RefuseWrite("Access Violation: TFR.FlushKey CallID: ")) return;
    // These would stand for the open key or the root itself, which are not emptied on so vague a
    // path.
    if (Key.isEmpty() || Key == QStringLiteral("\\")) return;
    if (!OpenKey(Key)) return;
    // The full path of the opened key, so that what is left below it is
    // emptied there and nowhere else.
    QString fullPath = FCurrentFullPath;
    if (!fullPath.endsWith(u'\\')) fullPath += u'\\';
    TStringList names;
    // Read without the cache, so that the names are those the registry holds now.
    ReadNames(names, false, false);
    for (int i = 0; i < names.Count(); ++i) RegDeleteValueW(FCurrentKey, names[i]);
    ReadNames(names, true, false);
    for (int i = 0; i < names.Count(); ++i) DeleteKey(names[i]);
    // For a sub-key that was deleted, the open fails and the call returns at once. One that could
    // not be deleted is emptied as far as possible. The key left open afterwards is not the one
    // emptied.
    for (int i = 0; i < names.Count(); ++i) {
        CloseKey();
        FlushKey(fullPath + names[i]);
    }
}

void TFastRegistry::FlushKey() {
    if (RefuseWrite("Access Violation: TFR.FlushKey CallID: ")) return;
    if (FCurrentKey == 0) return;
    // A copy, because the call below changes FCurrentFullPath while still using its argument, and
    // the path is needed once more to open the key again.
    const QString fullPath = FCurrentFullPath;
    FlushKey(fullPath);
    OpenKey(fullPath);
}

bool TFastRegistry::GetKeyInfo(TRegKeyInfo& Value) {
    return QueryKeyInfo(FCurrentKey, Value);
}

// A failed query also gives false, so false does not prove that the key is empty.
bool TFastRegistry::HasSubKeys() {
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

// Counts the listing, which the attached cache may answer, whereas HasSubKeys asks the registry
// itself.
int TFastRegistry::GetKeyCount() {
    TFastStringList names;
    GetKeyNames(names);
    return names.Count();
}

// The text before the first backslash is not looked at. Without a backslash the path is empty, and
// the first root that opens is returned. Only the accessor's view is tried.
HKEY TFastRegistry::GetHKEY(const QString& RootKey) {
    const int slash = RootKey.indexOf(u'\\');
    const QString path = slash < 0 ? QString() : RootKey.mid(slash + 1);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_CONFIG, HKEY_USERS, HKEY_CURRENT_USER}) {
        HKEY handle = 0;
        if (RegOpenKeyExW(root, path, 0, FAccess | FAccess64BitFlags, &handle) == ERROR_SUCCESS)
            return handle;
    }
    return 0;
}

bool SaveRegistryChanges() {
    return RegFlushKey(HKEY_LOCAL_MACHINE) == ERROR_SUCCESS;
}
