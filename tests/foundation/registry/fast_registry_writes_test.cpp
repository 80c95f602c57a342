// What the accessors change, the shared accessor cache forgets: a later read
// through the cache never lists what a write or delete took away.
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "foundation/fast_registry_fixture.h"

namespace {

const QString kApp = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme");

// Opens the key and lists its value names. A key that can't be opened gives an empty list, the
// same answer as a key without values. The accessor stays on the key afterwards, which the
// ReadValueEx calls in the tests rely on.
QStringList ValueNames(TFastRegistry& Reg, const QString& Key) {
    TStringList names;
    if (Reg.OpenKey(Key)) Reg.GetValueNames(names);
    return names.ToStringList();
}

QStringList KeyNames(TFastRegistry& Reg, const QString& Key) {
    TStringList names;
    if (Reg.OpenKey(Key)) Reg.GetKeyNames(names);
    return names.ToStringList();
}

class FastRegistryWrites : public ::testing::Test {
protected:
    // The values are laid out before Open is called. Acme has two values and two subkeys, and
    // Plugins has a further level below it, so a deletion can be checked in the parent, the key
    // itself and a deeper key.
    void SetUp() override {
        FMachine.Fixture()
            .Value("HKCU\\Software\\Acme", "Path", "C:\\acme\\acme.exe")
            .Value("HKCU\\Software\\Acme", "Help", "C:\\acme\\acme.chm")
            .Value("HKCU\\Software\\Acme\\Plugins", "One", "C:\\acme\\one.dll")
            .Value("HKCU\\Software\\Acme\\Plugins\\Deep", "Two", "C:\\acme\\two.dll")
            .Key("HKCU\\Software\\Acme\\Skins");
        FMachine.Open();
    }

    TRegistryMachine FMachine{true};
    // Shared by the reader and the writer of a test. GoogleTest builds a new fixture for each
    // test, so no cached answer carries over from one test to the next.
    TFastRegistryCache FCache;
};

}  // namespace

TEST_F(FastRegistryWrites, AValueDeletedThroughACachedAccessorIsNoLongerListed) {
    TFastRegistry reader(true, 1);
    reader.SetupCacheMode(&FCache);
    // These two reads fill the cache. Without them the reads after the deletion would go to the
    // registry anyway and prove nothing about forgetting.
    ASSERT_EQ(ValueNames(reader, kApp), QStringList({"Help", "Path"}));
    ASSERT_EQ(reader.ReadValueEx("Help"), "C:\\acme\\acme.chm");

    TFastRegistry writer(false, 2);
    writer.SetupCacheMode(&FCache);
    ASSERT_TRUE(writer.OpenKey(kApp));
    ASSERT_TRUE(writer.DeleteValue("Help"));

    EXPECT_EQ(ValueNames(reader, kApp), QStringList({"Path"}));
    EXPECT_EQ(reader.ReadValueEx("Help"), QString());
}

TEST_F(FastRegistryWrites, AValueWrittenThroughACachedAccessorIsReadAnew) {
    TFastRegistry reader(true, 1);
    reader.SetupCacheMode(&FCache);
    ASSERT_EQ(ValueNames(reader, kApp), QStringList({"Help", "Path"}));
    ASSERT_EQ(reader.ReadValueEx("Path"), "C:\\acme\\acme.exe");

    TFastRegistry writer(false, 2);
    writer.SetupCacheMode(&FCache);
    ASSERT_TRUE(writer.OpenKey(kApp));
    ASSERT_EQ(writer.WriteString("Path", "C:\\acme2\\acme.exe"), ERROR_SUCCESS);
    // Rewriting Path changes only a text, while Added is a new name, so the cached list of names
    // has to go as well. The new name is written last but listed first, because the names come
    // back in name order.
    ASSERT_EQ(writer.WriteString("Added", "x"), ERROR_SUCCESS);

    EXPECT_EQ(ValueNames(reader, kApp), QStringList({"Added", "Help", "Path"}));
    // ValueNames hides a failed open, so the key is opened again here with a check before its
    // value is read.
    ASSERT_TRUE(reader.OpenKey(kApp));
    EXPECT_EQ(reader.ReadValueEx("Path"), "C:\\acme2\\acme.exe");
}

TEST_F(FastRegistryWrites, AKeyDeletedDropsItsParentsListAndEverythingBelow) {
    TFastRegistry reader(true, 1);
    reader.SetupCacheMode(&FCache);
    ASSERT_EQ(KeyNames(reader, kApp), QStringList({"Plugins", "Skins"}));
    ASSERT_EQ(ValueNames(reader, kApp + "\\Plugins"), QStringList({"One"}));
    ASSERT_EQ(KeyNames(reader, kApp + "\\Plugins"), QStringList({"Deep"}));
    ASSERT_EQ(ValueNames(reader, kApp + "\\Plugins\\Deep"), QStringList({"Two"}));
    // Cache keys are the access mask in decimal followed by the full path, the form spelled out in
    // the last test of this file. It has to be taken while the reader still stands on Deep, since
    // that key can't be opened once Plugins is deleted.
    const QString deepCacheKey = QString::number(reader.RealAccess()) + reader.CurrentFullPath();

    TFastRegistry writer(false, 2);
    writer.SetupCacheMode(&FCache);
    ASSERT_TRUE(writer.OpenKey(kApp));
    ASSERT_TRUE(writer.DeleteKey("Plugins"));  // relative to the open key

    EXPECT_EQ(KeyNames(reader, kApp), QStringList({"Skins"}));
    EXPECT_FALSE(reader.OpenKey(kApp + "\\Plugins"));
    // Nothing of the keys below is served from the cache any more.
    TStringList names;
    EXPECT_FALSE(FCache.QueryEntries(deepCacheKey, names));
    QString text;
    EXPECT_FALSE(FCache.QueryValue(deepCacheKey, "Two", text));
    // The value of the key that stays is still cached.
    EXPECT_EQ(ValueNames(reader, kApp), QStringList({"Help", "Path"}));
}

TEST_F(FastRegistryWrites, AKeyCreatedIsListedUnderItsParent) {
    TFastRegistry reader(true, 1);
    reader.SetupCacheMode(&FCache);
    ASSERT_EQ(KeyNames(reader, kApp), QStringList({"Plugins", "Skins"}));

    TFastRegistry writer(false, 2);
    writer.SetupCacheMode(&FCache);
    ASSERT_TRUE(writer.OpenKey(kApp));
    // One call creates two levels. The list of Acme must then show Themes, its direct child, but
    // not Dark, which lies one level further down.
    ASSERT_TRUE(writer.CreateKey("Themes\\Dark"));

    EXPECT_EQ(KeyNames(reader, kApp), QStringList({"Plugins", "Skins", "Themes"}));
}

TEST(FastRegistryCacheForget, OnlyTheNamedKeyAndItsOwnBranchAreTouched) {
    TFastRegistryCache cache;
    TStringList sub, entries;
    sub.Add("x");
    entries.Add("v");
    for (const char* key : {"131097HKEY_CURRENT_USER\\Software\\A", "131097HKEY_CURRENT_USER\\Software\\A\\B",
                            "983103HKEY_CURRENT_USER\\Software\\A\\B",
                            "131097HKEY_CURRENT_USER\\Software\\AB", "131097HKEY_CURRENT_USER\\Software"}) {
        // Both lists are stored under all five keys first, so a miss further down can only come
        // from ForgetKey.
        cache.AddSubKeys(key, sub);
        cache.AddEntries(key, entries);
    }
    // ForgetKey takes the path without an access mask, and a final backslash makes no difference.
    cache.ForgetKey("HKEY_CURRENT_USER\\Software\\A\\");
    TStringList out;
    // The key and what lies below, in every access mask.
    EXPECT_FALSE(cache.QuerySubKeys("131097HKEY_CURRENT_USER\\Software\\A", out));
    EXPECT_FALSE(cache.QueryEntries("131097HKEY_CURRENT_USER\\Software\\A\\B", out));
    EXPECT_FALSE(cache.QueryEntries("983103HKEY_CURRENT_USER\\Software\\A\\B", out));
    // A sibling whose name starts alike stays; the parent keeps its values.
    EXPECT_TRUE(cache.QuerySubKeys("131097HKEY_CURRENT_USER\\Software\\AB", out));
    EXPECT_TRUE(cache.QueryEntries("131097HKEY_CURRENT_USER\\Software\\AB", out));
    // The parent's list of subkeys may name the forgotten key, so it is dropped. Its value names
    // don't depend on its subkeys and remain.
    EXPECT_FALSE(cache.QuerySubKeys("131097HKEY_CURRENT_USER\\Software", out));
    EXPECT_TRUE(cache.QueryEntries("131097HKEY_CURRENT_USER\\Software", out));
}
