// Keys and views of the registry accessor, on a 64-bit and a 32-bit machine.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <mutex>
#include <thread>

#include "foundation/fast_registry.h"
#include "foundation/fast_registry_fixture.h"
#include "foundation/fast_string_list.h"

namespace {

QStringList Shown() {
    return TestMessageBox().ShownTexts();
}

// A link key whose target is missing: it cannot be opened, so it cannot be deleted.
QString BrokenLinkText(const QString& Path) {
    const QString target = QStringLiteral("\\Registry\\User\\S-1-5-21-0-0-0-1000\\Software\\Gone");
    QStringList bytes;
    // The data of the link value is UTF-16 with the low byte first: a backslash, 0x5C, becomes
    // "5c,00". No terminating NUL is appended.
    for (QChar c : target) {
        bytes << QString::asprintf("%02x", c.unicode() & 0xFF) << QString::asprintf("%02x", c.unicode() >> 8);
    }
    // Key names in the hive text escape their backslashes, so Software\LaterFails\M is written
    // with two between the names.
    QString escaped = Path;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    // The path is relative to the root of the user hive. The empty line at the end closes the
    // section, so that two such texts can be joined.
    return QStringLiteral("[%1] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):%2\n\n")
        .arg(escaped, bytes.join(u','));
}

// Keys every machine gets; HKCU\Software is the same in both views.
void AddCommonKeys(TMachineFixture& M) {
    // HKCU\App\Data repeats a path that also exists below Software\Vendor, to catch a routine that
    // resolves a relative path from the wrong key. The two broken links differ in place: M sorts
    // between A and Z under LaterFails, while A comes before B and C under FirstFails. The
    // deletion tests depend on exactly that order.
    M.Value("HKCU\\Software\\Vendor\\App", "Name", "app")
        .Value("HKCU\\Software\\Vendor\\App\\Data", "Size", "1")
        .Value("HKCU\\Software\\Vendor\\App\\Data\\Inner", "Deep", "x")
        .Value("HKCU\\Software\\Vendor\\Other", "Name", "other")
        .Value("HKCU\\App\\Data", "Keep", "root-level namesake")
        .Key("HKCU\\App\\Data\\Inner")
        .Key("HKCU\\HKEY_X\\Software")
        .Value("HKLM\\Software\\Both", "View", "32", fv32)
        .Key("HKLM\\Software\\Both\\Sub32", fv32)
        .Value("HKLM\\Software\\Only32", "View", "32", fv32)
        .Key("HKCU\\Software\\LaterFails\\A\\A1")
        .Key("HKCU\\Software\\LaterFails\\Z")
        .Key("HKCU\\Software\\FirstFails\\B")
        .Key("HKCU\\Software\\FirstFails\\C")
        .HiveText("user.reg",
                  BrokenLinkText("Software\\LaterFails\\M") + BrokenLinkText("Software\\FirstFails\\A"));
}

// The parameter chooses the machine, true for 64-bit and false for 32-bit, so each TEST_P of this
// suite runs on both. Every test gets a machine of its own and may destroy its keys freely.
class FastRegistryKeys : public testing::TestWithParam<bool> {
protected:
    FastRegistryKeys() : FMachine(GetParam()) {
        AddCommonKeys(FMachine.Fixture());
        FMachine.Open();
    }
    bool Win64() const { return GetParam(); }
    // The view bits an accessor of the program's own view adds.
    DWORD OwnView() const { return Win64() ? KEY_WOW64_32KEY : 0; }

    TRegistryMachine FMachine;
};

INSTANTIATE_TEST_SUITE_P(Machines, FastRegistryKeys, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& I) { return I.param ? "Win64" : "Win32"; });

}  // namespace

// The two conversions are not inverses. HKEYRootToString names HKEY_PERFORMANCE_DATA, but
// StringRootToHKEY does not take that name back: like any unknown text it yields
// HKEY_LOCAL_MACHINE, so a caller cannot tell a fallback from a real match.
TEST(FastRegistryRoots, NamesAndHandles) {
    EXPECT_EQ(HKEYRootToString(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(HKEYRootToString(HKEY_PERFORMANCE_DATA), "HKEY_PERFORMANCE_DATA");
    EXPECT_EQ(HKEYRootToString(HKEY_DYN_DATA), "HKEY_DYN_DATA");
    EXPECT_EQ(HKEYRootToString(0x12345), "");
    EXPECT_EQ(StringRootToHKEY("hkey_users"), HKEY_USERS);
    EXPECT_EQ(StringRootToHKEY("HKEY_CURRENT_CONFIG"), HKEY_CURRENT_CONFIG);
    EXPECT_EQ(StringRootToHKEY("HKEY_PERFORMANCE_DATA"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(StringRootToHKEY("nonsense"), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(IsRelative("Software"));
    // Relative means without a leading backslash, so the empty path counts as relative too.
    EXPECT_TRUE(IsRelative(""));
    EXPECT_FALSE(IsRelative("\\Software"));
}

// The whole name has to match, in any case. HKLM is a spelling for the fixture alone and is no
// root name to the accessor.
TEST(FastRegistryRoots, ValidStringRoots) {
    struct TCase {
        const char* Root;
        bool Valid;
    };
    const TCase cases[] = {{"HKEY_LOCAL_MACHINE", true},
                           {"hkey_classes_root", true},
                           {"HKEY_DYN_DATA", true},
                           {"HKEY_PERFORMANCE_DATA", false},
                           {"HKEY_X", false},
                           {"HKLM", false},
                           {"HKEY_LOCAL_MACHINEX", false},
                           {"", false}};
    for (const TCase& c : cases) EXPECT_EQ(IsValidStringRoot(c.Root), c.Valid) << c.Root;
}

TEST(FastRegistryRoots, RunawayPaths) {
    // "Software\" has 9 characters, and 9 + 247 = 256 is the longest path still accepted.
    const QString long256 = "Software\\" + QString(247, u'a');
    ASSERT_EQ(long256.size(), 256);
    struct TCase {
        QString Key;
        bool Invalid;
    };
    // Three rules are probed from both sides: more than 256 characters, the text Wow6432Node
    // occurring twice anywhere, and one name four times in a row. Three in a row pass, and a
    // different name in between starts the count again, so A\A\A\B\A is fine. Depth alone is no
    // reason, as the path of twelve different names shows. U+212A, the Kelvin sign, lowers to a
    // plain k and so continues a run of K. U+0130 lowers to two characters, which turns 9 + 247
    // into 9 + 494 = 503.
    const TCase cases[] = {
        {long256, false},
        {long256 + "b", true},
        {"Software\\Wow6432Node\\Vendor", false},
        {"Software\\Wow6432Node\\Wow6432Node", true},
        {"Software\\wow6432node\\Vendor\\WOW6432NODE\\x", true},
        {"Software\\A\\A\\A", false},
        {"Software\\A\\a\\A\\A", true},
        {"Software\\A\\A\\A\\B\\A", false},
        {"1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12", false},
        // Empty names between doubled backslashes do not break a run.
        {"Software\\A\\\\a\\A\\\\A", true},
        {"Software\\wow6432nodeWOW6432NODE", true},
        {"Software\\Wow6432", false},
        // Outside ASCII, names are compared as their lower case, and the
        // length counted is the lower case's.
        {QString::fromUtf16(u"Software\\\u00c4\\\u00e4\\\u00c4\\\u00e4"), true},
        {QString::fromUtf16(u"Software\\K\\\u212a\\k\\K"), true},
        {QString::fromUtf16(u"Software\\\u00c4\\\u00e4\\\u00c4\\b"), false},
        {"Software\\" + QString(247, QChar(0x130)), true},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsInvalidKey(c.Key), c.Invalid) << c.Key.toStdString();
}

TEST_P(FastRegistryKeys, EmptyPathOpensTheRootThenTheOpenKeyAgain) {
    TFastRegistry reg(false, 1);
    // With no key open, the empty path stands for the root key itself.
    reg.SetRootKey(HKEY_USERS);
    ASSERT_TRUE(reg.OpenKey(""));
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_USERS\\");

    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    // With a key open, the empty path opens that key again, and the stored path gains a trailing
    // backslash. Code that compares paths has to expect both forms.
    ASSERT_TRUE(reg.OpenKey(""));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Vendor\\");
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor\\");
}

// A root name at the start of a path is matched in any case and switches RootKey. CurrentFullPath
// then shows the root in its upper-case spelling, not as it was typed.
TEST_P(FastRegistryKeys, RootNamesInPaths) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("hkey_current_user\\Software\\Vendor\\App"));
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.CurrentPath(), "Software\\Vendor\\App");
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor\\App");

    // A root name alone opens the root, and the full path ends in a backslash.
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE"));
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_LOCAL_MACHINE\\");
}

// A full path is absolute even while a key of the same root is open.
TEST_P(FastRegistryKeys, FullPathIgnoresTheOpenKey) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\Other"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor\\Other");
    EXPECT_EQ(reg.ReadStringEx("Name"), "other");
}

TEST_P(FastRegistryKeys, RelativePaths) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    ASSERT_TRUE(reg.OpenKey("App"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor\\App");
    EXPECT_EQ(reg.ReadStringEx("Name"), "app");
    // A leading backslash starts at the root.
    ASSERT_TRUE(reg.OpenKey("\\App\\Data"));
    // This is the namesake directly below the root, not Software\Vendor\App\Data, although App was
    // the open key when the path was given.
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\App\\Data");
    EXPECT_FALSE(reg.OpenKey("Missing"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\App\\Data");  // a failed open keeps the key
}

TEST_P(FastRegistryKeys, UnacceptedRootNamesAreRelativePaths) {
    TFastRegistry reg(true, 1);
    // HKEY_X is no root name, so it is taken as the name of a key below the current root. A new
    // accessor starts at HKEY_CURRENT_USER, where the fixture has such a key.
    ASSERT_TRUE(reg.OpenKey("HKEY_X\\Software"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\HKEY_X\\Software");
    // Without closing, the next path would be looked up below HKEY_X\Software and fail for that
    // reason instead.
    reg.CloseKey();
    EXPECT_FALSE(reg.OpenKey("HKEY_PERFORMANCE_DATA\\Software"));
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
}

TEST_P(FastRegistryKeys, DoubledBackslashesCountAsOne) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\\\Vendor\\\\App"));
    EXPECT_EQ(reg.ReadStringEx("Name"), "app");
}

// The keys exist, so only the accessor's own test can refuse them.
TEST_P(FastRegistryKeys, RunawayPathsAreRefusedBeforeTheRegistryIsAsked) {
    // 9 + 120 + 1 + 127 = 257, one more than the limit. The length is spread over two names
    // because the registry limits a single key name to 255 characters.
    const QString longPath = "Software\\" + QString(120, u'a') + "\\" + QString(127, u'b');
    ASSERT_EQ(longPath.size(), 257);
    const QString repeated = "Software\\Loop\\Loop\\Loop\\Loop";
    const QString twoNodes = "Software\\Wow6432Node\\X\\Wow6432Node";
    for (const QString& path : {longPath, repeated, twoNodes}) {
        ASSERT_TRUE(CreateThere(HKEY_CURRENT_USER, path)) << path.toStdString();
        TFastRegistry reg(true, 1);
        EXPECT_FALSE(reg.OpenKey("HKEY_CURRENT_USER\\" + path)) << path.toStdString();
    }
    // Creating the path with four Loop names also made its parents, so the one with three exists
    // and has to open.
    TFastRegistry reg(true, 1);
    EXPECT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Loop\\Loop\\Loop"));
}

TEST_P(FastRegistryKeys, AccessMasks) {
    TFastRegistry writer(false, 1);
    EXPECT_EQ(writer.Access(), KEY_ALL_ACCESS);
    // Access is the plain mask, while RealAccess adds the view bits the handle is opened with. On
    // a 32-bit machine no view bit is added.
    EXPECT_EQ(writer.RealAccess(), KEY_ALL_ACCESS | OwnView());
    TFastRegistry reader(true, 1);
    // 0x20019 is KEY_READ, the mask of every accessor built as read-only.
    EXPECT_EQ(reader.Access(), DWORD(0x20019));
    EXPECT_EQ(reader.RealAccess(), DWORD(0x20019) | OwnView());
    // The third argument asks for the 64-bit view. It has no effect on the mask of a 32-bit
    // machine, which has a single view.
    TFastRegistry forced(true, 1, true);
    EXPECT_EQ(forced.RealAccess(), DWORD(0x20019) | (Win64() ? KEY_WOW64_64KEY : 0));
}

// Asking to create is refused even though the key exists, because the flag alone decides. The
// number in the box is the second constructor argument, which tells the reader of the message
// which accessor was used. The same path without the flag opens and adds no second box.
TEST_P(FastRegistryKeys, ReadOnlyAccessorRefusesCreatingOpens) {
    TFastRegistry reg(true, 4711);
    EXPECT_FALSE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\App", true));
    EXPECT_EQ(Shown(), QStringList{"Access Violation: TFR.OpenKey CanCreate = True! CallID: 4711"});
    EXPECT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\App", false));
    EXPECT_EQ(Shown().size(), 1);
}

// Neither New nor Deeper exists beforehand, so the missing parent is created along with the key.
TEST_P(FastRegistryKeys, OpenKeyCanCreate) {
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\New\\Deeper", true));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\New\\Deeper");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\New\\Deeper"));
}

// A relative path is created below the open key and one with a leading backslash below the root.
// The open key stays the same either way.
TEST_P(FastRegistryKeys, CreateKeyDoesNotMakeTheKeyCurrent) {
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    ASSERT_TRUE(reg.CreateKey("Made\\Below"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\Made\\Below"));
    ASSERT_TRUE(reg.CreateKey("\\AtTheRoot"));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "AtTheRoot"));
}

TEST_P(FastRegistryKeys, KeyExists) {
    TFastRegistry reg(true, 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.KeyExists("Software\\Vendor"));  // no key open: the root
    ASSERT_TRUE(reg.OpenKey("Software\\Vendor"));
    EXPECT_TRUE(reg.KeyExists("App\\Data"));
    // Relative to the open key this would be Software\Vendor\Software\Vendor, which does not
    // exist.
    EXPECT_FALSE(reg.KeyExists("Software\\Vendor"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Vendor"));
    EXPECT_FALSE(reg.KeyExists("Missing"));
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor");
}

TEST_P(FastRegistryKeys, SetRootKeyClosesTheOpenKey) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    // Setting the root that is already set is no change and leaves the key open. Only a different
    // root closes it and empties both paths.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(reg.CurrentKey(), HKEY(0));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentKey(), HKEY(0));
    EXPECT_EQ(reg.CurrentFullPath(), "");
    EXPECT_EQ(reg.CurrentPath(), "");
}

// Name lengths are counted in characters but data in bytes: "app" with its NUL takes (3 + 1) * 2 =
// 8. The counts cover direct children only, which is why Vendor reports 2 sub-keys despite the
// keys below App. Without an open key the query fails.
TEST_P(FastRegistryKeys, GetKeyInfo) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    TRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 2);
    EXPECT_EQ(info.MaxSubKeyLen, 5);  // "Other"
    EXPECT_EQ(info.NumValues, 0);
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_EQ(reg.GetKeyCount(), 2);
    ASSERT_TRUE(reg.OpenKey("App"));
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumValues, 1);
    EXPECT_EQ(info.MaxValueLen, 4);  // "Name"
    EXPECT_EQ(info.MaxDataLen, 8);   // "app" and its NUL
    EXPECT_NE(info.FileTime.dwHighDateTime, 0u);
    reg.CloseKey();
    EXPECT_FALSE(reg.GetKeyInfo(info));
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_P(FastRegistryKeys, DeleteKeyExRemovesTheWholeTree) {
    TFastRegistry reg(false, 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.DeleteKeyEx("Software\\Vendor\\App"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App"));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\Other"));
    // The key is gone by now, and deleting a missing key is reported as an error.
    EXPECT_NE(reg.DeleteKeyEx("Software\\Vendor\\App"), ERROR_SUCCESS);
    // From here the path is relative to the open key. Vendor still contains Other, so DeleteKey
    // has to remove a tree as well.
    ASSERT_TRUE(reg.OpenKey("Software"));
    EXPECT_TRUE(reg.DeleteKey("Vendor"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor"));
}

// The sub-key at index 0 fails last: its code is the result and the key stays.
TEST_P(FastRegistryKeys, DeleteKeyExWithAnUndeletableFirstSubKey) {
    // The sub-keys are A, B and C, with A the broken link. They are deleted from the last to the
    // first, so C and B are gone when A fails with ERROR_FILE_NOT_FOUND, the missing link target.
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software"));
    ASSERT_TRUE(reg.KeyExists("FirstFails\\B"));
    EXPECT_EQ(reg.DeleteKeyEx("FirstFails"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\FirstFails"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\FirstFails\\B"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\FirstFails\\C"));
    EXPECT_FALSE(reg.DeleteKey("FirstFails"));
}

// A failure before index 0 leaves a sub-key behind, so the key itself cannot go.
TEST_P(FastRegistryKeys, DeleteKeyExWithAnUndeletableLaterSubKey) {
    // The order here is Z, then the broken link M, then A. As A at index 0 succeeds, M's failure
    // is not the result; the delete goes on to LaterFails itself, which the registry refuses with
    // ERROR_ACCESS_DENIED because M is still in it.
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software"));
    EXPECT_EQ(reg.DeleteKeyEx("LaterFails"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\LaterFails"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\LaterFails\\A"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\LaterFails\\Z"));
    TRegKeyInfo info;
    ASSERT_TRUE(reg.OpenKey("LaterFails"));
    ASSERT_TRUE(reg.GetKeyInfo(info));
    // The one left is the link M.
    EXPECT_EQ(info.NumSubKeys, 1);
}

// What FlushKey cannot delete is emptied where it stands, and nothing else is touched.
TEST_P(FastRegistryKeys, FlushKeyLeavesWhatCannotBeDeleted) {
    TFastRegistry reg(false, 1);
    reg.FlushKey("HKEY_CURRENT_USER\\Software\\LaterFails");
    // The result is read through a second accessor, independent of whatever key the flush left
    // open in the first.
    TFastRegistry check(true, 1);
    ASSERT_TRUE(check.OpenKey("HKEY_CURRENT_USER\\Software\\LaterFails"));
    TStringList names;
    check.GetKeyNames(names);
    EXPECT_EQ(names.ToStringList(), QStringList{"M"});
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\FirstFails\\B"));
}

// Flushing removes the values and the sub-keys but not the key. "<no value>" is what ValueThere
// answers for a value that does not exist.
TEST_P(FastRegistryKeys, FlushKeyEmptiesTheKeyAndKeepsIt) {
    TFastRegistry reg(false, 1);
    reg.FlushKey("HKEY_CURRENT_USER\\Software\\Vendor\\App");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App\\Data"));
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name"), "<no value>");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\Other"));
}

// An empty path or a single backslash could be taken for the root. With HKEY_CURRENT_USER set,
// flushing that would wipe out both trees checked at the end.
TEST_P(FastRegistryKeys, FlushKeyOfNothingDoesNothing) {
    TFastRegistry reg(false, 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    for (const char* key : {"", "\\", "Missing"}) reg.FlushKey(key);
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App\\Data"));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "App\\Data\\Inner"));
}

// A nested key's sub-keys are emptied where they are: a key of the same
// relative path below the root stays as it was.
TEST_P(FastRegistryKeys, FlushKeyOfANestedKeyLeavesItsNamesakesAlone) {
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
    reg.FlushKey("App");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App"));
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App\\Data"));
    // Seen from Vendor, the sub-key being emptied is App\Data, the same text as this key's path
    // from the root. Its value and its sub-key Inner show that the root was not used.
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "App\\Data", "Keep"), "root-level namesake");
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "App\\Data\\Inner"));
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\Other"));
}

// Without an argument the open key itself is emptied. It stays open, so the questions that follow
// are answered from the emptied key.
TEST_P(FastRegistryKeys, FlushKeyWithoutArgumentKeepsTheKeyOpen) {
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\App"));
    reg.FlushKey();
    EXPECT_EQ(reg.CurrentFullPath(), "HKEY_CURRENT_USER\\Software\\Vendor\\App");
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_FALSE(reg.ValueExists("Name"));
}

// --- The read-only guard ------------------------------------------------------

namespace {

// One guarded operation: the text its box shows, a call that tries it, and the value it has to
// return. Results are widened to qint64 so that functions returning a bool, a status code or
// nothing fit in one table.
struct TRefusal {
    const char* Operation;
    std::function<qint64(TFastRegistry&)> Call;
    qint64 Refused;
};

// Operations that answer yes or no refuse with 0, those that return a status code with -1, which
// differs from ERROR_SUCCESS. FlushKey returns nothing, so its entry supplies the 0 itself and
// only the box is really tested. A new writing method of the accessor needs an entry here to be
// covered.
const TRefusal kRefusals[] = {
    {"OpenKey CanCreate = True!", [](TFastRegistry& R) { return qint64(R.OpenKey("Software\\New", true)); },
     0},
    {"CreateKey", [](TFastRegistry& R) { return qint64(R.CreateKey("New")); }, 0},
    {"DeleteKey", [](TFastRegistry& R) { return qint64(R.DeleteKey("App")); }, 0},
    {"DeleteKeyEx", [](TFastRegistry& R) { return qint64(R.DeleteKeyEx("App")); }, -1},
    {"FlushKey", [](TFastRegistry& R) { return (R.FlushKey("App"), qint64(0)); }, 0},
    {"WriteString", [](TFastRegistry& R) { return qint64(R.WriteString("Name", "x")); }, -1},
    {"WriteInteger", [](TFastRegistry& R) { return qint64(R.WriteInteger("Name", 1)); }, -1},
    {"PutData", [](TFastRegistry& R) { return qint64(R.PutData("Name", "ab", frdBinary, 2)); }, -1},
    {"WriteExpandString", [](TFastRegistry& R) { return qint64(R.WriteExpandString("Name", "x")); }, -1},
    {"WriteMultiString", [](TFastRegistry& R) { return qint64(R.WriteMultiString("Name", QString("x"))); },
     -1},
    {"WriteBinaryData", [](TFastRegistry& R) { return qint64(R.WriteBinaryData("Name", "ab", 2)); }, -1},
    {"WriteFloat", [](TFastRegistry& R) { return qint64(R.WriteFloat("Name", 1.5)); }, -1},
    {"RenameValue", [](TFastRegistry& R) { return qint64(R.RenameValue("Name", "Other")); }, 0},
};

}  // namespace

TEST_P(FastRegistryKeys, ReadOnlyRefusalsShowOneBoxAndChangeNothing) {
    for (const TRefusal& refusal : kRefusals) {
        // The record of boxes outlives an iteration, so without clearing it the comparison with
        // exactly one text would fail from the second operation on.
        TestMessageBox().Clear();
        TFastRegistry reg(true, 90210);
        ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor"));
        // Vendor is the open key, so "App" names an existing key: a guard that let the call
        // through would destroy the tree checked after the loop.
        EXPECT_EQ(refusal.Call(reg), refusal.Refused) << refusal.Operation;
        const QString text = QString("Access Violation: TFR.%1 CallID: 90210").arg(refusal.Operation);
        EXPECT_EQ(Shown(), QStringList{text}) << refusal.Operation;
    }
    EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\App\\Data\\Inner"));
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name"), "app");
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Vendor\\New"));
}

// Deleting a value has no guard of its own and shows no box. The call reaches the registry, which
// refuses it because the key was opened with KEY_READ.
TEST_P(FastRegistryKeys, DeletingAValueIsLeftToTheKeysAccess) {
    TFastRegistry reg(true, 5);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\App"));
    EXPECT_EQ(reg.DeleteValueEx("Name"), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(reg.DeleteValue("Name"));
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name"), "app");
}

namespace {

// Qt may call a message handler from whichever thread logs, hence the lock around the list.
std::mutex GWarningsLock;
QStringList GWarnings;

// Messages of every type are kept, so the list can contain others besides the one looked for; the
// test therefore asks whether it contains the text, not whether it equals it.
void RecordWarning(QtMsgType, const QMessageLogContext&, const QString& Text) {
    std::lock_guard lock(GWarningsLock);
    GWarnings.append(Text);
}

}  // namespace

TEST_P(FastRegistryKeys, RefusalOffTheMainThreadIsLoggedWithoutABox) {
    GWarnings.clear();
    // Installed before the worker starts and restored after it has ended, so the worker cannot log
    // past the recorder.
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    // Starts at 0, so a failed open in the worker cannot pass for the expected refusal of -1.
    LONG result = 0;
    std::thread worker([&result] {
        TFastRegistry reg(true, 31337);
        if (reg.OpenKey("HKEY_CURRENT_USER\\Software\\Vendor\\App")) result = reg.WriteString("Name", "x");
    });
    worker.join();
    qInstallMessageHandler(previous);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_TRUE(GWarnings.contains("Access Violation: TFR.WriteString CallID: 31337"))
        << GWarnings.join("|").toStdString();
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name"), "app");
}

// --- Views of a 64-bit machine -----------------------------------------------

namespace {

// A 64-bit machine whose HKLM\Software differs by view: Both exists in both with different values
// and sub-keys, Only32 in the 32-bit view and NativeOnly in the 64-bit view. The value View names
// the view it was read from.
class FastRegistryViews : public testing::Test {
protected:
    FastRegistryViews() : FMachine(true) {
        AddCommonKeys(FMachine.Fixture());
        FMachine.Fixture()
            .Value("HKLM\\Software\\Both", "View", "64", fv64)
            .Value("HKLM\\Software\\Both", "Only64Value", "n", fv64)
            .Key("HKLM\\Software\\Both\\Sub64", fv64)
            .Key("HKLM\\Software\\Both\\Sub64\\Deeper", fv64)
            .Value("HKLM\\Software\\NativeOnly", "View", "64", fv64)
            .Key("HKLM\\Software\\NativeOnly\\Child", fv64);
        FMachine.Open();
    }
    TRegistryMachine FMachine;
};

}  // namespace

// The accessor tries its own 32-bit view first and the 64-bit one when that fails, and RealAccess
// tells where the key was found. The fallback does not stick: opening Only32 afterwards starts in
// the 32-bit view again.
TEST_F(FastRegistryViews, DefaultAccessorFallsBackToThe64BitView) {
    TFastRegistry reg(false, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\NativeOnly"));
    EXPECT_EQ(reg.RealAccess(), KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    EXPECT_EQ(reg.ReadStringEx("View"), "64");
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Only32"));
    EXPECT_EQ(reg.RealAccess(), KEY_ALL_ACCESS | KEY_WOW64_32KEY);

    TFastRegistry reader(true, 1);
    ASSERT_TRUE(reader.OpenKey("HKEY_LOCAL_MACHINE\\Software\\NativeOnly"));
    EXPECT_EQ(reader.RealAccess(), DWORD(0x20019) | KEY_WOW64_64KEY);
}

TEST_F(FastRegistryViews, NoAutomaticChecksStayInTheOwnView) {
    // The fourth argument turns the fallback off, for OpenKey and KeyExists alike. After the
    // failed open RealAccess still shows the 32-bit view.
    TFastRegistry reg(true, 1, false, true);
    EXPECT_FALSE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\NativeOnly"));
    EXPECT_EQ(reg.RealAccess(), DWORD(0x20019) | KEY_WOW64_32KEY);
    EXPECT_FALSE(reg.KeyExists("\\Software\\NativeOnly"));
}

TEST_F(FastRegistryViews, ForcedAccessorSeesOnlyThe64BitView) {
    TFastRegistry reg(true, 1, true);
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    EXPECT_EQ(reg.RealAccess(), DWORD(0x20019) | KEY_WOW64_64KEY);
    EXPECT_EQ(reg.ReadStringEx("View"), "64");
    // The fallback runs in one direction: a forced accessor does not go on to the 32-bit view.
    EXPECT_FALSE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Only32"));

    TFastRegistry own(true, 1);
    ASSERT_TRUE(own.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    EXPECT_EQ(own.ReadStringEx("View"), "32");
}

TEST_F(FastRegistryViews, KeyExistsFallsBackToo) {
    TFastRegistry reg(true, 1);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.KeyExists("Software\\NativeOnly\\Child"));
    EXPECT_TRUE(reg.KeyExists("Software\\Only32"));
}

TEST_F(FastRegistryViews, CreateKeyGoesToTheAccessorsView) {
    TFastRegistry reg(false, 1);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.CreateKey("Software\\Created"));
    // KeyThere is given native paths, in which the 32-bit view of Software appears below
    // Wow6432Node.
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Created"));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Created"));
    TFastRegistry forced(false, 1, true);
    forced.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(forced.CreateKey("Software\\Created64"));
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Created64"));
}

// An existing key of the other view is opened rather than a twin created.
TEST_F(FastRegistryViews, OpenKeyCanCreateFindsTheOtherViewFirst) {
    TFastRegistry reg(false, 1);
    // Both views are searched before anything is created. Fresh, further down, is in neither and
    // is created in the accessor's own 32-bit view.
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\NativeOnly", true));
    EXPECT_EQ(reg.RealAccess(), KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\NativeOnly"));
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Fresh", true));
    EXPECT_EQ(reg.RealAccess(), KEY_ALL_ACCESS | KEY_WOW64_32KEY);
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Fresh"));
}

// The view has to hold for the sub-keys as well as for the key. Sub64\Deeper shows that the tree
// of the same name in the other view was not walked.
TEST_F(FastRegistryViews, DeleteKeyExInThe32BitViewLeavesThe64BitTwin) {
    TFastRegistry reg(false, 1);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.DeleteKeyEx("Software\\Both"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both"));
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Both\\Sub64\\Deeper"));
    EXPECT_EQ(ValueThere(HKEY_LOCAL_MACHINE, "Software\\Both", "View"), "64");
}

TEST_F(FastRegistryViews, DeleteKeyExInThe64BitViewLeavesThe32BitTwin) {
    TFastRegistry reg(false, 1, true);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.DeleteKeyEx("Software\\Both"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Both"));
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both\\Sub32"));
}

// A key found only through the fallback is deleted there, whole.
TEST_F(FastRegistryViews, DeleteKeyExOfAKeyOpenedThroughTheFallback) {
    // NativeOnly has a sub-key, Child. The 64-bit view found for the parent must also be used for
    // it, or it would not be found and the parent could not go.
    TFastRegistry reg(false, 1);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.DeleteKeyEx("Software\\NativeOnly"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\NativeOnly"));
}

// The 64-bit key is emptied and kept, while its 32-bit twin keeps both its value and its sub-key.
TEST_F(FastRegistryViews, FlushKeyInThe64BitView) {
    TFastRegistry reg(false, 1, true);
    reg.FlushKey("HKEY_LOCAL_MACHINE\\Software\\Both");
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Both"));
    EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Both\\Sub64"));
    EXPECT_EQ(ValueThere(HKEY_LOCAL_MACHINE, "Software\\Both", "View"), "<no value>");
    EXPECT_EQ(ValueThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both", "View"), "32");
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both\\Sub32"));
}
