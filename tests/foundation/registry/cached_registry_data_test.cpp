// Registry snapshots: what is read, when the registry is asked, and what is answered from memory.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/cached_registry_data.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_registry_fixture.h"
#include "foundation/fast_string_list.h"

namespace {

const QString kApp = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vendor\\App");
// This path and the next contain "Secret" on purpose: the ignore word "secret" would match them if
// their branches were not exempt.
const QString kUninstall =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SecretTool");
const QString kUserData =
    QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\") +
    "S-1-5-18\\Products\\SecretProduct";

QStringList Lines(const std::unique_ptr<TFastStringList>& List) {
    return List->ToStringList();
}

// A link key of user.reg leading to the user's key Target (a path below HKEY_CURRENT_USER).
QString LinkText(const QString& Path, const QString& Target) {
    // The target is spelled as an absolute kernel path, in which the user's branch appears under
    // its SID and not as HKEY_CURRENT_USER.
    const QString target = QStringLiteral("\\Registry\\User\\S-1-5-21-0-0-0-1000\\") + Target;
    QStringList bytes;
    // Writes each UTF-16 unit low byte first: a backslash, U+005C, becomes 5c,00.
    for (QChar c : target)
        bytes << QString::asprintf("%02x", c.unicode() & 0xFF) << QString::asprintf("%02x", c.unicode() >> 8);
    // Section names double their backslashes: Software\Loop\A is written as Software\\Loop\\A.
    QString escaped = Path;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("\n[%1] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):%2\n")
        .arg(escaped, bytes.join(u','));
}

class CachedRegistryData : public testing::Test {
protected:
    // The fixture must be filled before Open. "Alpha" exists at two depths to tell names from
    // paths, "Common" sits under two parents for the top-key lookup, and Loop holds two links back
    // to itself.
    CachedRegistryData() : FMachine(true) {
        FMachine.Fixture()
            .Value(kApp, "Name", "My App")
            .Value(kApp, "", "default text")
            .DwordValue(kApp, "Size", 4096)
            .DwordValue(kApp, "Negative", 0xFFFFFFFF)
            .ExpandValue(kApp, "Path", "%ProgramFiles%\\App")
            .Key(kApp + "\\Plugins\\Alpha")
            .Key(kApp + "\\Plugins\\Beta\\Alpha")
            .Key(kApp + "\\Data")
            .Value("HKCU\\Software\\SecretVendor\\Tool", "Name", "hidden")
            .Value(kUninstall, "DisplayName", "Secret Tool")
            .Key(kUninstall + "\\SecretPart")
            .Value(kUserData, "LocalPackage", "C:\\Windows\\Installer\\1.msi")
            .Value("HKCU\\Software\\One\\Common", "Which", "one")
            .Value("HKCU\\Software\\Two\\Common", "Which", "two")
            .Value("HKCU\\Software\\Loop", "Here", "loop")
            .HiveText("user.reg", LinkText("Software\\Loop\\A", "Software\\Loop") +
                                      LinkText("Software\\Loop\\B", "Software\\Loop"));
        FMachine.Open();
    }

    TRegistryMachine FMachine;
};

}  // namespace

TEST(InputHash, BackslashAndCaseGiveOneKeyAndTheLastAnswerIsKept) {
    QString input, output;
    // The key ends with the length and the lower-cased path: "c:\program files\app\" has 21
    // characters, the added backslash included. input keeps the caller's case.
    const QString key = InputHash("C:\\Program Files\\App", input, output);
    EXPECT_EQ(input, "C:\\Program Files\\App\\");
    EXPECT_TRUE(key.endsWith("21c:\\program files\\app\\")) << key.toStdString();
    EXPECT_EQ(InputHash("C:\\Program Files\\App\\", input, output), key);
    // A fresh pair of strings has no remembered answer, so these keys are really computed.
    QString input2, output2;
    EXPECT_EQ(InputHash("c:\\PROGRAM FILES\\app", input2, output2), key);
    EXPECT_NE(InputHash("C:\\Program Files\\Ap", input2, output2), key);
    // The remembered answer is given back for the same input without looking further.
    output = "remembered";
    // input holds the form with the backslash, yet the call without it matches: the comparison
    // comes after the backslash is added.
    EXPECT_EQ(InputHash("C:\\Program Files\\App", input, output), "remembered");
}

TEST_F(CachedRegistryData, ValuesAreReadAsText) {
    TCachedRegistryData cache(nullptr);
    // A DWORD is shown as a signed number, so 0xFFFFFFFF gives -1. Expandable text keeps its
    // %ProgramFiles%. Both "" and "@" name the default value, and a missing entry reads as empty
    // text.
    struct {
        const char* Entry;
        const char* Expected;
    } const cases[] = {
        {"Name", "My App"},
        {"name", "My App"},
        {"Size", "4096"},
        {"Negative", "-1"},
        {"Path", "%ProgramFiles%\\App"},
        {"", "default text"},
        {"@", "default text"},
        {"Missing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cache.ReadValue(kApp, c.Entry), c.Expected) << c.Entry;
    EXPECT_EQ(Lines(cache.ListEntries(kApp)), QStringList({"", "Name", "Negative", "Path", "Size"}));
    // All reads and the listing above are served by the one snapshot taken at the first read.
    EXPECT_EQ(cache.KeysOpened(), 1);
}

TEST_F(CachedRegistryData, AMissingKeyGivesNothing) {
    TCachedRegistryData cache(nullptr);
    EXPECT_TRUE(cache.ListEntries(kApp + "\\Gone")->IsEmpty());
    EXPECT_EQ(cache.ReadValue(kApp + "\\Gone", "Name"), "");
    EXPECT_TRUE(cache.ListKeys(kApp + "\\Gone", 2, true)->IsEmpty());
    EXPECT_EQ(cache.GetFullKeyPathFromTopKey("Gone"), "");
    // An empty path is accepted with any depth and simply yields nothing.
    cache.BuildCache("", 3);
    EXPECT_TRUE(cache.ListEntries("")->IsEmpty());
}

TEST_F(CachedRegistryData, ASnapshotIsNeverRefreshed) {
    TCachedRegistryData cache(nullptr);
    cache.BuildCache(kApp, 0);
    // These changes go straight to the registry, so the cache has no way to notice them.
    ASSERT_TRUE(SetStringThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name", "Changed"));
    ASSERT_TRUE(SetStringThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Added", "new"));
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, "Software\\Vendor\\App\\Data"), ERROR_SUCCESS);
    EXPECT_EQ(cache.ReadValue(kApp, "Name"), "My App");
    EXPECT_EQ(cache.ReadValue(kApp + "\\", "Added"), "");
    // Data is already deleted; its name comes from the list of sub-keys stored with the snapshot.
    EXPECT_EQ(Lines(cache.ListKeys(kApp, 0, false)), QStringList({"Data", "Plugins"}));
    // Another spelling of the same path is the same snapshot.
    EXPECT_EQ(cache.ReadValue("hkey_current_user\\SOFTWARE\\vendor\\app", "Name"), "My App");
    EXPECT_EQ(cache.KeysOpened(), 1);
    // Building again reads the key anew and replaces the snapshot.
    cache.BuildCache(kApp, 0);
    EXPECT_EQ(cache.ReadValue(kApp, "Name"), "Changed");
    EXPECT_EQ(Lines(cache.ListKeys(kApp, 0, false)), QStringList({"Plugins"}));
}

TEST_F(CachedRegistryData, AnIgnoredKeyIsNeverOpened) {
    const QStringList words = {"secret"};
    TFastStringList ignoreWords;
    ignoreWords.AddStrings(words);
    TCachedRegistryData cache(&ignoreWords);
    const QString key = "HKEY_CURRENT_USER\\Software\\SecretVendor\\Tool";
    // The second round makes sure that the first left nothing behind that would answer differently
    // or open the key.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_TRUE(cache.ListEntries(key)->IsEmpty());
        EXPECT_EQ(cache.ReadValue(key, "Name"), "");
        // SecretVendor itself contains the word, whatever its case, so not even its sub-key names
        // are listed.
        EXPECT_TRUE(cache.ListKeys("HKEY_CURRENT_USER\\Software\\SecretVendor", 1, false)->IsEmpty());
    }
    EXPECT_EQ(cache.KeysOpened(), 0);
    // An ignored key does not become known by its last part either.
    EXPECT_EQ(cache.GetFullKeyPathFromTopKey("Tool"), "");
}

TEST_F(CachedRegistryData, UninstallAndInstallerKeysAreReadDespiteIgnoreWords) {
    TFastStringList ignoreWords;
    ignoreWords.Add("secret");
    TCachedRegistryData cache(&ignoreWords);
    EXPECT_EQ(cache.ReadValue(kUninstall, "DisplayName"), "Secret Tool");
    EXPECT_EQ(cache.ReadValue(kUserData, "LocalPackage"), "C:\\Windows\\Installer\\1.msi");
    // The exemption reaches below the uninstall key: SecretPart also matches the word and is still
    // listed.
    EXPECT_EQ(Lines(cache.ListKeys(kUninstall, 1, true)), QStringList({kUninstall + "\\SecretPart"}));
    // The same words still keep other keys out.
    EXPECT_TRUE(cache.ListEntries("HKEY_CURRENT_USER\\Software\\SecretVendor\\Tool")->IsEmpty());
}

TEST_F(CachedRegistryData, ListKeysGivesSortedPathsWithoutDuplicates) {
    TCachedRegistryData cache(nullptr);
    // Depth 0 means the direct sub-keys and each step adds a level; a negative depth gives
    // nothing. With depth 2, five paths shrink to four names, because Alpha occurs twice.
    struct {
        int Depth;
        bool Full;
        QStringList Expected;
    } const cases[] = {
        {-1, true, {}},
        {0, false, {"Data", "Plugins"}},
        {0, true, {kApp + "\\Data", kApp + "\\Plugins"}},
        // "Alpha" is below Plugins and below Beta: one name, two paths.
        {2, false, {"Alpha", "Beta", "Data", "Plugins"}},
        {2,
         true,
         {kApp + "\\Data", kApp + "\\Plugins", kApp + "\\Plugins\\Alpha", kApp + "\\Plugins\\Beta",
          kApp + "\\Plugins\\Beta\\Alpha"}},
        {1, true, {kApp + "\\Data", kApp + "\\Plugins", kApp + "\\Plugins\\Alpha", kApp + "\\Plugins\\Beta"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(cache.ListKeys(kApp, c.Depth, c.Full)), c.Expected) << c.Depth << " " << c.Full;
    // Asked with a trailing backslash, the paths still have none.
    EXPECT_EQ(Lines(cache.ListKeys(kApp + "\\", 0, true)),
              QStringList({kApp + "\\Data", kApp + "\\Plugins"}));
}

TEST_F(CachedRegistryData, BuildCacheTakesTheSubKeysUpFront) {
    TCachedRegistryData cache(nullptr);
    cache.BuildCache(kApp, 2);
    const int opened = cache.KeysOpened();
    EXPECT_EQ(opened, 5);  // App, Data, Plugins, Plugins\Alpha, Plugins\Beta
    // Needs no further opening: a snapshot holds the names of its sub-keys, so Beta's already
    // names the Alpha below it.
    EXPECT_EQ(Lines(cache.ListKeys(kApp, 2, false)), QStringList({"Alpha", "Beta", "Data", "Plugins"}));
    EXPECT_TRUE(cache.ListEntries(kApp + "\\Plugins\\Beta")->IsEmpty());
    EXPECT_EQ(cache.KeysOpened(), opened);
    // Three levels down was not read up front.
    EXPECT_TRUE(cache.ListEntries(kApp + "\\Plugins\\Beta\\Alpha")->IsEmpty());
    EXPECT_EQ(cache.KeysOpened(), opened + 1);
}

TEST_F(CachedRegistryData, TheTopKeyNamesTheKeyReadLast) {
    // Both orders are tried, so neither the alphabet nor the first key read can decide the answer.
    struct {
        const char* First;
        const char* Second;
    } const orders[] = {{"One", "Two"}, {"Two", "One"}};
    for (const auto& o : orders) {
        TCachedRegistryData cache(nullptr);
        cache.BuildCache(QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\Common").arg(o.First), 0);
        cache.BuildCache(QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\Common").arg(o.Second), 0);
        const int opened = cache.KeysOpened();
        // The lookup ignores case but returns the path as it was given, with a backslash added at
        // the end.
        EXPECT_EQ(cache.GetFullKeyPathFromTopKey("common"),
                  QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\Common\\").arg(o.Second));
        // Software is only a middle part of the cached paths, never the last one, so it names
        // nothing.
        EXPECT_EQ(cache.GetFullKeyPathFromTopKey("Software"), "");
        EXPECT_EQ(cache.KeysOpened(), opened);
    }
    // A parent is stored after its sub-keys: its own last part names it.
    TCachedRegistryData cache(nullptr);
    cache.BuildCache("HKEY_CURRENT_USER\\Software\\One", 1);
    EXPECT_EQ(cache.GetFullKeyPathFromTopKey("One"), "HKEY_CURRENT_USER\\Software\\One\\");
    EXPECT_EQ(cache.GetFullKeyPathFromTopKey("Common"), "HKEY_CURRENT_USER\\Software\\One\\Common\\");
}

TEST_F(CachedRegistryData, DeleteCacheItemFreesOneSnapshot) {
    TCachedRegistryData cache(nullptr);
    cache.BuildCache(kApp, 0);
    ASSERT_TRUE(SetStringThere(HKEY_CURRENT_USER, "Software\\Vendor\\App", "Name", "Changed"));
    // With one snapshot the only valid index is 0; -1 and 1 lie just outside and must leave it in
    // place.
    cache.DeleteCacheItem(-1);
    cache.DeleteCacheItem(1);
    EXPECT_EQ(cache.ReadValue(kApp, "Name"), "My App");
    cache.DeleteCacheItem(0);
    // Deleting a snapshot also takes away its top-key name. This has to be checked before the next
    // read, which would store the key again.
    EXPECT_EQ(cache.GetFullKeyPathFromTopKey("App"), "");
    EXPECT_EQ(cache.ReadValue(kApp, "Name"), "Changed");  // read again on demand
    // One opening by BuildCache and one by the read after the deletion; the counter is not set
    // back.
    EXPECT_EQ(cache.KeysOpened(), 2);
}

TEST_F(CachedRegistryData, LinkKeysAreListedButNotWalkedInto) {
    // Loop\A and Loop\B lead back to Loop: walking them would read Loop again at every level.
    TCachedRegistryData cache(nullptr);
    // With two links per level, following them to depth 10 would mean 1 + 2 + 4 + ... + 1024 =
    // 2047 openings instead of one.
    cache.BuildCache("HKEY_CURRENT_USER\\Software\\Loop", 10);
    EXPECT_EQ(cache.KeysOpened(), 1);
    EXPECT_EQ(Lines(cache.ListKeys("HKEY_CURRENT_USER\\Software\\Loop", 10, false)), QStringList({"A", "B"}));
    EXPECT_EQ(cache.KeysOpened(), 1);
    // Asked for by its own path, a link is followed as the registry follows it.
    EXPECT_EQ(cache.ReadValue("HKEY_CURRENT_USER\\Software\\Loop\\A", "Here"), "loop");
}

// On a 64-bit machine a cache of one view sees that view's keys and values
// only; the default cache sees the 32-bit view and finds a key missing there
// in the 64-bit one.
TEST(CachedRegistryDataViews, EachViewIsReadAlone) {
    TRegistryMachine machine(true);
    const QString uninstall =
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    // "Both" has a different text in each view, so a value read from the wrong one shows up. The
    // HKCU key is added without a view, since that branch is common to both.
    machine.Fixture()
        .Value(uninstall + "Both", "DisplayName", "Both 64", fv64)
        .Value(uninstall + "Both", "DisplayName", "Both 32", fv32)
        .Value(uninstall + "Only64", "DisplayName", "Only 64", fv64)
        .Value(uninstall + "Only32", "DisplayName", "Only 32", fv32)
        .Value("HKCU\\Software\\Shared", "Name", "shared");
    machine.Open();
    const QString root =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    struct TCase {
        int View;
        QStringList Keys;
        QString Both, Only64, Only32;
    };
    // In the default row Only64 can be read but is not listed: the uninstall key exists in the
    // 32-bit view, so its sub-keys come from there, and only a key missing there is looked up in
    // the 64-bit view.
    const TCase cases[] = {
        {REGISTRY_VIEW_64, {"Both", "Only64"}, "Both 64", "Only 64", ""},
        {REGISTRY_VIEW_32, {"Both", "Only32"}, "Both 32", "", "Only 32"},
        {REGISTRY_VIEW_NONE, {"Both", "Only32"}, "Both 32", "Only 64", "Only 32"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.View);
        // The view is fixed when a cache is made, so each row gets its own, and no snapshot of one
        // view can answer for another.
        TCachedRegistryData cache(nullptr, c.View);
        EXPECT_EQ(cache.RegistryView(), c.View);
        EXPECT_EQ(Lines(cache.ListKeys(root, 0, false)), c.Keys);
        EXPECT_EQ(cache.ReadValue(root + "\\Both", "DisplayName"), c.Both);
        EXPECT_EQ(cache.ReadValue(root + "\\Only64", "DisplayName"), c.Only64);
        EXPECT_EQ(cache.ReadValue(root + "\\Only32", "DisplayName"), c.Only32);
        EXPECT_EQ(cache.ReadValue("HKEY_CURRENT_USER\\Software\\Shared", "Name"), "shared");
    }
}
