// Values, listings and the view routines of the registry accessor.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/fast_registry.h"
#include "foundation/fast_registry_fixture.h"
#include "foundation/fast_string_list.h"

namespace {

// Gives the raw bytes, two for each UTF-16 unit, and adds no NUL. The fixture can thus store text
// with a NUL inside, or a list without its closing one.
QByteArray Utf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// The same key the fixture spells with HKCU; the accessor needs the full root name.
const QString kValues = QStringLiteral("HKEY_CURRENT_USER\\Software\\Values");

// One value of each kind, plus two irregular ones: StrNul has a NUL in the middle of its text, and
// MultiShort lacks the second NUL that ends a list. Values and sub-keys are added out of order, so
// the listing tests can see that the names come back sorted.
void AddValueKeys(TMachineFixture& M) {
    M.Value("HKCU\\Software\\Values", "", "default")
        .Value("HKCU\\Software\\Values", "Str", "text")
        .BinaryValue("HKCU\\Software\\Values", "StrNul", Utf16(QString("a") + QChar(0) + "b" + QChar(0)),
                     REG_SZ)
        .ExpandValue("HKCU\\Software\\Values", "Expand", "%SystemRoot%\\x")
        .DwordValue("HKCU\\Software\\Values", "Dword", 0xFFFFFFFFu)
        .DwordValue("HKCU\\Software\\Values", "Dword5", 5)
        .MultiValue("HKCU\\Software\\Values", "Multi", {"a", "", "b"})
        .BinaryValue("HKCU\\Software\\Values", "MultiShort", Utf16(QString("a") + QChar(0)), REG_MULTI_SZ)
        .BinaryValue("HKCU\\Software\\Values", "Bin", QByteArray("\x01\x02\x03\x04", 4))
        .BinaryValue("HKCU\\Software\\Values", "None", QByteArray("\x05\x06", 2), REG_NONE)
        .QwordValue("HKCU\\Software\\Values", "Qword", 1)
        .Key("HKCU\\Software\\Values\\b")
        .Key("HKCU\\Software\\Values\\A")
        .Key("HKCU\\Software\\Values\\c")
        .Key("HKCU\\Software\\Tree\\A\\A1\\A11")
        .Key("HKCU\\Software\\Tree\\A\\A2")
        .Key("HKCU\\Software\\Tree\\B\\B1")
        .Value("HKLM\\Software\\Both", "View", "32", fv32)
        .Key("HKLM\\Software\\Both\\Sub32", fv32)
        .Value("HKLM\\Software\\Only32", "View", "32", fv32)
        .Key("HKLM\\Software\\Classes\\CLSID\\{0001}", fv64);
}

class FastRegistryValues : public testing::TestWithParam<bool> {
protected:
    FastRegistryValues() : FMachine(GetParam()) {
        AddValueKeys(FMachine.Fixture());
        FMachine.Open();
    }
    bool Win64() const { return GetParam(); }
    // An accessor with the value key open.
    std::unique_ptr<TFastRegistry> Open(bool ReadOnly = true) {
        // The check is an EXPECT because gtest's ASSERT macros need a function returning void.
        // After a failure the caller still gets an accessor, but one without an open key.
        auto reg = std::make_unique<TFastRegistry>(ReadOnly, 1);
        EXPECT_TRUE(reg->OpenKey(kValues));
        return reg;
    }
    TRegistryMachine FMachine;
};

INSTANTIATE_TEST_SUITE_P(Machines, FastRegistryValues, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& I) { return I.param ? "Win64" : "Win32"; });

QStringList Names(const TStringList& List) {
    return List.ToStringList();
}

}  // namespace

TEST_P(FastRegistryValues, TypedReads) {
    struct TCase {
        const char* Name;
        QString AsString;
        QString AsValue;
    };
    // ReadStringEx answers for text types only, while ReadValueEx also writes out a DWORD, as a
    // signed number: 0xFFFFFFFF becomes -1. A NUL inside a string is dropped, variables are not
    // expanded, and each string of a list is followed by a line break, an empty one included.
    // Binary, untyped and 64-bit values read as empty, just like a missing value, so an empty
    // answer does not prove absence. Both "@" and the empty name mean the default value.
    const TCase cases[] = {
        {"Str", "text", "text"},
        {"StrNul", "ab", "ab"},
        {"Expand", "%SystemRoot%\\x", "%SystemRoot%\\x"},
        {"Dword", "", "-1"},
        {"Dword5", "", "5"},
        {"Multi", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"MultiShort", "a\r\n", "a\r\n"},
        {"Bin", "", ""},
        {"None", "", ""},
        {"Qword", "", ""},
        {"Missing", "", ""},
        {"@", "default", "default"},
        {"", "default", "default"},
    };
    auto reg = Open();
    for (const TCase& c : cases) {
        EXPECT_EQ(reg->ReadStringEx(c.Name), c.AsString) << c.Name;
        EXPECT_EQ(reg->ReadValueEx(c.Name), c.AsValue) << c.Name;
    }
}

TEST_P(FastRegistryValues, DataInfo) {
    struct TCase {
        const char* Name;
        TRegDataType Type;
        int Size;
        int PlatformType;
    };
    // Sizes are in bytes and include the terminators: "text" is (4 + 1) * 2 = 10. The list a,
    // empty, b is stored as a, NUL, NUL, b, NUL, NUL, which makes 6 units or 12 bytes. REG_NONE
    // and REG_QWORD both map to frdUnknown, so only the platform type, 0 or 11, tells them apart.
    // A missing value answers -1 for size and platform type.
    const TCase cases[] = {
        {"Str", frdString, 10, 1},       {"Expand", frdExpandString, 30, 2},
        {"Dword", frdInteger, 4, 4},     {"Multi", frdMultiString, 12, 7},
        {"Bin", frdBinary, 4, 3},        {"None", frdUnknown, 2, 0},
        {"Qword", frdUnknown, 8, 11},    {"@", frdString, 16, 1},
        {"Missing", frdUnknown, -1, -1},
    };
    auto reg = Open();
    for (const TCase& c : cases) {
        EXPECT_EQ(reg->GetDataType(c.Name), c.Type) << c.Name;
        EXPECT_EQ(reg->GetDataSize(c.Name), c.Size) << c.Name;
        EXPECT_EQ(reg->GetDataTypeEx(c.Name), c.PlatformType) << c.Name;
        TRegDataInfo info;
        EXPECT_EQ(reg->GetDataInfo(c.Name, info), c.Size >= 0) << c.Name;
        // Holds for the missing value too: GetDataInfo returns false but leaves frdUnknown in the
        // structure.
        EXPECT_EQ(info.RegData, c.Type) << c.Name;
    }
}

TEST_P(FastRegistryValues, ReadBinaryDataNeedsRoomForTheWholeValue) {
    auto reg = Open();
    unsigned char buffer[16];
    // The pattern makes a stray write visible. Bin has 4 bytes, so with room for 3 the call
    // returns 0 and the first byte is still 0xAA.
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(reg->ReadBinaryData("Bin", buffer, 3), 0);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(reg->ReadBinaryData("Bin", buffer, 4), 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer), 4), QByteArray("\x01\x02\x03\x04", 4));
    // ReadBinaryData accepts binary data, lists and types the accessor does not know. Strings and
    // DWORDs give 0 even though the buffer is large enough.
    EXPECT_EQ(reg->ReadBinaryData("None", buffer, 16), 2);  // unknown types are raw data
    EXPECT_EQ(reg->ReadBinaryData("Multi", buffer, 16), 12);
    EXPECT_EQ(reg->ReadBinaryData("Str", buffer, 16), 0);  // text is not
    EXPECT_EQ(reg->ReadBinaryData("Dword", buffer, 16), 0);
    EXPECT_EQ(reg->ReadBinaryData("Missing", buffer, 16), 0);
}

// Unlike ReadBinaryData, GetData copies a value of any type tried here, a DWORD included, and
// returns the number of bytes. The first byte is 5 because the low byte is stored first.
TEST_P(FastRegistryValues, GetDataReadsRawBytes) {
    auto reg = Open();
    char buffer[8] = {};
    TRegDataType type = frdKey;
    EXPECT_EQ(reg->GetData("Dword5", buffer, type, 8), 4);
    EXPECT_EQ(type, frdInteger);
    EXPECT_EQ(buffer[0], 5);
    // Reset to a type no stored value reports here. "text" needs 10 bytes and 4 are offered, so
    // the call returns 0 and must leave the type alone.
    type = frdKey;
    EXPECT_EQ(reg->GetData("Str", buffer, type, 4), 0);  // does not fit
    EXPECT_EQ(type, frdKey);
}

// "@" is an alias for the value without a name when testing, writing and deleting. It is not
// stored as a name: what is written through "@" is found under the empty one.
TEST_P(FastRegistryValues, DefaultValueByAt) {
    auto reg = Open(false);
    EXPECT_TRUE(reg->ValueExists("@"));
    EXPECT_EQ(reg->WriteString("@", "new"), ERROR_SUCCESS);
    EXPECT_EQ(reg->ReadStringEx(""), "new");
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Values", ""), "new");
    EXPECT_TRUE(reg->DeleteValue("@"));
    EXPECT_FALSE(reg->ValueExists("@"));
    EXPECT_FALSE(reg->ValueExists(""));
    EXPECT_EQ(reg->DeleteValueEx("@"), ERROR_FILE_NOT_FOUND);
}

TEST_P(FastRegistryValues, ValueNamesListTheDefaultValueFirst) {
    auto reg = Open();
    TStringList names;
    // The entry must be gone afterwards, since the listing replaces the contents of the list and
    // does not add to them.
    names.Add("stale");
    reg->GetValueNames(names);
    EXPECT_EQ(Names(names), (QStringList{"", "Bin", "Dword", "Dword5", "Expand", "Multi", "MultiShort",
                                         "None", "Qword", "Str", "StrNul"}));
}

TEST_P(FastRegistryValues, KeyNamesSorted) {
    auto reg = Open();
    TStringList names;
    reg->GetKeyNames(names);
    EXPECT_EQ(Names(names), (QStringList{"A", "b", "c"}));
    reg->CloseKey();
    // With no key open the list is emptied, so names from an earlier call cannot be mistaken for
    // an answer.
    reg->GetKeyNames(names);
    EXPECT_TRUE(names.IsEmpty());
}

TEST_P(FastRegistryValues, Writes) {
    auto reg = Open(false);
    EXPECT_EQ(reg->WriteString("S", "abc"), ERROR_SUCCESS);
    // Three characters and the NUL, two bytes each.
    EXPECT_EQ(reg->GetDataSize("S"), 8);
    EXPECT_EQ(reg->GetDataType("S"), frdString);
    // Stored as the unsigned DWORD 4294967294, which is 2^32 - 2, and read back as -2.
    EXPECT_EQ(reg->WriteInteger("I", -2), ERROR_SUCCESS);
    EXPECT_EQ(reg->GetDataSize("I"), 4);
    EXPECT_EQ(reg->ReadValueEx("I"), "-2");
    EXPECT_EQ(ValueThere(HKEY_CURRENT_USER, "Software\\Values", "I"), "4294967294");
    // frdUnknown and frdKey have no registry type to match, and both are stored as REG_NONE.
    EXPECT_EQ(reg->PutData("U", "xy", frdUnknown, 2), ERROR_SUCCESS);
    EXPECT_EQ(reg->GetDataTypeEx("U"), int(REG_NONE));
    EXPECT_EQ(reg->PutData("K", "xy", frdKey, 2), ERROR_SUCCESS);
    EXPECT_EQ(reg->GetDataTypeEx("K"), int(REG_NONE));
    EXPECT_EQ(reg->WriteExpandString("E", "%TEMP%"), ERROR_SUCCESS);
    EXPECT_EQ(reg->ReadStringEx("E"), "%TEMP%");
    // The text is split at the line break into two strings. Reading it as text puts a break after
    // each, so the result ends with one the input did not have.
    EXPECT_EQ(reg->WriteMultiString("M", QString("one\r\ntwo")), ERROR_SUCCESS);
    EXPECT_EQ(reg->ReadStringEx("M"), "one\r\ntwo\r\n");
    EXPECT_EQ(Names(*reg->ReadMultiString("M")), (QStringList{"one", "two"}));
    // ReadMultiString leaves out empty strings, unlike ReadStringEx, which keeps the one in the
    // middle of Multi as an empty line.
    EXPECT_EQ(Names(*reg->ReadMultiString("Multi")), (QStringList{"a", "b"}));
    // For a value that is not a list the result is an empty list, not a null pointer.
    EXPECT_TRUE(reg->ReadMultiString("Str")->IsEmpty());
    EXPECT_TRUE(reg->RenameValue("S", "S2"));
    EXPECT_FALSE(reg->ValueExists("S"));
    EXPECT_EQ(reg->ReadStringEx("S2"), "abc");
    // Renaming does not overwrite an existing value.
    EXPECT_FALSE(reg->RenameValue("S2", "Str"));  // the new name is taken
    reg->CloseKey();
    EXPECT_NE(reg->WriteString("Nowhere", "x"), ERROR_SUCCESS);
}

TEST_P(FastRegistryValues, DeleteValue) {
    auto reg = Open(false);
    EXPECT_EQ(reg->DeleteValueEx("Str"), ERROR_SUCCESS);
    EXPECT_EQ(reg->DeleteValueEx("Str"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(reg->DeleteValue("Str"));
}

// The start key comes first, and every key is followed by its whole subtree before its next
// sibling, so A11 stands ahead of A2. Paths end in a backslash here, unlike those of ListSubKeys.
// Afterwards the key that was open before is open again.
TEST_P(FastRegistryValues, GetSubKeysDepthFirstAndReopens) {
    auto reg = Open();
    TStringList keys;
    keys.Add("old");
    reg->GetSubKeys(keys, "HKEY_CURRENT_USER\\Software\\Tree", true);
    EXPECT_EQ(
        Names(keys),
        (QStringList{"HKEY_CURRENT_USER\\Software\\Tree\\", "HKEY_CURRENT_USER\\Software\\Tree\\A\\",
                     "HKEY_CURRENT_USER\\Software\\Tree\\A\\A1\\",
                     "HKEY_CURRENT_USER\\Software\\Tree\\A\\A1\\A11\\",
                     "HKEY_CURRENT_USER\\Software\\Tree\\A\\A2\\", "HKEY_CURRENT_USER\\Software\\Tree\\B\\",
                     "HKEY_CURRENT_USER\\Software\\Tree\\B\\B1\\"}));
    EXPECT_EQ(reg->CurrentFullPath(), kValues);
    // With false the list is not emptied first, and a missing key adds nothing, so the 7 paths
    // stay.
    reg->GetSubKeys(keys, "HKEY_CURRENT_USER\\Software\\Missing", false);
    EXPECT_EQ(keys.Count(), 7);
    // An empty path lists nothing, but true still empties the list.
    reg->GetSubKeys(keys, "", true);
    EXPECT_TRUE(keys.IsEmpty());
}

// The second argument is the number of levels. A level is finished before the next begins: A and B
// come first, then A1, A2 and B1, and with 2 levels A11 is left out.
TEST_P(FastRegistryValues, ListSubKeysLevelByLevel) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Tree"));
    TStringList one;
    reg.ListSubKeys(&one, 1);
    EXPECT_EQ(Names(one),
              (QStringList{"HKEY_CURRENT_USER\\Software\\Tree\\A", "HKEY_CURRENT_USER\\Software\\Tree\\B"}));
    // Opened again so that the second listing starts at Tree, whatever key the first one left
    // open.
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Tree"));
    TStringList two;
    reg.ListSubKeys(&two, 2);
    EXPECT_EQ(
        Names(two),
        (QStringList{"HKEY_CURRENT_USER\\Software\\Tree\\A", "HKEY_CURRENT_USER\\Software\\Tree\\B",
                     "HKEY_CURRENT_USER\\Software\\Tree\\A\\A1", "HKEY_CURRENT_USER\\Software\\Tree\\A\\A2",
                     "HKEY_CURRENT_USER\\Software\\Tree\\B\\B1"}));
    TStringList none;
    // Zero levels list nothing, and a null list must be tolerated.
    reg.ListSubKeys(&none, 0);
    reg.ListSubKeys(nullptr, 3);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_P(FastRegistryValues, ListData) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_CURRENT_USER\\Software\\Tree"));
    TRegDataList data;
    reg.ListData(data, true, -1);
    // The keys below Tree are A, A1, A11, A2, B and B1. None of them holds a value.
    EXPECT_EQ(data.KeyCount(), 6);
    EXPECT_EQ(data.EntryCount(), 0);
}

// --- The shared cache ----------------------------------------------------------

TEST_P(FastRegistryValues, CacheAnswersListingsAndValuesAgain) {
    TFastRegistryCache cache;
    auto reg = Open();
    reg->SetupCacheMode(&cache);
    TStringList names;
    reg->GetKeyNames(names);
    // The value does not exist yet, and the empty answer is cached like any other.
    EXPECT_EQ(reg->ReadValueEx("Later"), "");
    // The writer does not use the cache, so nothing it changes reaches the entries stored there.
    // The reader goes on getting its old answers until Clear, both for the list of keys and for
    // the value that was missing.
    TFastRegistry writer(false, 2);
    ASSERT_TRUE(writer.OpenKey(kValues));
    ASSERT_TRUE(writer.CreateKey("d"));
    ASSERT_EQ(writer.WriteString("Later", "now there"), ERROR_SUCCESS);
    reg->GetKeyNames(names);
    EXPECT_EQ(Names(names), (QStringList{"A", "b", "c"}));
    EXPECT_EQ(reg->ReadValueEx("Later"), "");
    cache.Clear();
    reg->GetKeyNames(names);
    EXPECT_EQ(names.Count(), 4);
    EXPECT_EQ(reg->ReadValueEx("Later"), "now there");
    // Without the cache the registry is asked every time.
    reg->SetupCacheMode(nullptr);
    // Without a cache the new text is seen at once, with no Clear.
    ASSERT_EQ(writer.WriteString("Later", "changed"), ERROR_SUCCESS);
    EXPECT_EQ(reg->ReadValueEx("Later"), "changed");
}

TEST_P(FastRegistryValues, CacheKeyIsTheAccessAndTheFullPath) {
    TFastRegistryCache cache;
    TFastRegistry reg(true, 1);
    reg.SetupCacheMode(&cache);
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    TStringList names;
    reg.GetKeyNames(names);
    // The key starts with RealAccess in decimal. 0x20019 is 131097, and on a 64-bit machine the
    // 32-bit view bit, 0x200, makes it 131609. The full path follows without a separator.
    const QString access = Win64() ? "131609" : "131097";
    EXPECT_TRUE(cache.QuerySubKeys(access + "HKEY_LOCAL_MACHINE\\Software\\Both", names));
    EXPECT_EQ(Names(names), QStringList{"Sub32"});
    EXPECT_EQ(reg.ReadValueEx("View"), "32");
    QString value;
    EXPECT_TRUE(cache.QueryValue(access + "HKEY_LOCAL_MACHINE\\Software\\Both", "View", value));
}

// --- Views ----------------------------------------------------------------------

TEST_P(FastRegistryValues, RegistryKeyExists) {
    struct TCase {
        const char* Key;
        int On64;
        int On32;
    };
    // The result names the view: 32 for the program's own, 64 for a key found only in the other, 0
    // for neither. A 32-bit machine has no Wow6432Node, so paths through it give 0 there.
    const TCase cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Both", 32, 32},
        {"HKEY_LOCAL_MACHINE\\Software\\Only32", 32, 32},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32", 32, 0},
        {"HKEY_LOCAL_MACHINE\\Software\\wow6432node\\Both\\Sub32", 32, 0},
        {"HKEY_LOCAL_MACHINE\\Software\\Missing", 0, 0},
        {"HKEY_CURRENT_USER\\Software\\Values", 32, 32},
    };
    for (const TCase& c : cases) EXPECT_EQ(RegistryKeyExists(c.Key), Win64() ? c.On64 : c.On32) << c.Key;
    // The entry is searched for in the same way, and a key that exists without the entry counts as
    // not found.
    EXPECT_EQ(RegistryEntryExists("HKEY_LOCAL_MACHINE\\Software\\Both", "View"), 32);
    EXPECT_EQ(RegistryEntryExists("HKEY_LOCAL_MACHINE\\Software\\Both", "Nothing"), 0);
    EXPECT_EQ(RegistryEntryExists("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Both", "View"),
              Win64() ? 32 : 0);
}

TEST_P(FastRegistryValues, ReformatRegKey) {
    struct TCase {
        const char* Key;
        const char* Entry;
        int View;
        bool OnlyKey;
        const char* On64;
        const char* On32;
    };
    // For view 32 the node is inserted after Software, but only if the key exists there, and with
    // OnlyKey false the entry as well: asking for "Nothing" leaves the path as it was. For view 64
    // the node is taken out without such a test, since Only32 has no 64-bit twin. Doubled
    // backslashes are reduced even when nothing else changes, and the given spelling, such as
    // SOFTWARE, is kept.
    const TCase cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Only32", "", 32, true,
         "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32", "HKEY_LOCAL_MACHINE\\Software\\Only32"},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Only32", "View", 32, false,
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Only32", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Only32"},
        {"HKEY_LOCAL_MACHINE\\Software\\Only32", "Nothing", 32, false, "HKEY_LOCAL_MACHINE\\Software\\Only32",
         "HKEY_LOCAL_MACHINE\\Software\\Only32"},
        {"HKEY_LOCAL_MACHINE\\Software\\Missing", "", 32, true, "HKEY_LOCAL_MACHINE\\Software\\Missing",
         "HKEY_LOCAL_MACHINE\\Software\\Missing"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32", "", 64, true,
         "HKEY_LOCAL_MACHINE\\Software\\Only32", "HKEY_LOCAL_MACHINE\\Software\\Only32"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32", "", 32, true,
         "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32",
         "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Only32"},
        {"HKEY_LOCAL_MACHINE\\\\Software\\Missing\\\\X", "", 32, true,
         "HKEY_LOCAL_MACHINE\\Software\\Missing\\X", "HKEY_LOCAL_MACHINE\\Software\\Missing\\X"},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", "", 32, true,
         "HKEY_CURRENT_USER\\Control Panel\\Desktop", "HKEY_CURRENT_USER\\Control Panel\\Desktop"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReformatRegKey(c.Key, c.Entry, c.View, c.OnlyKey), Win64() ? c.On64 : c.On32) << c.Key;
}

// --- Views of a 64-bit machine ---------------------------------------------------

namespace {

// Adds a 64-bit counterpart to Both, the key NativeOnly, and {0032} below the node inside Classes.
// {0001}, from AddValueKeys, has no entry below that node, which gives the Classes test a key that
// must not be rewritten.
class FastRegistryValueViews : public testing::Test {
protected:
    FastRegistryValueViews() : FMachine(true) {
        AddValueKeys(FMachine.Fixture());
        FMachine.Fixture()
            .Value("HKLM\\Software\\Both", "View", "64", fv64)
            .Value("HKLM\\Software\\Both", "Only64Value", "n", fv64)
            .Key("HKLM\\Software\\Both\\Sub64", fv64)
            .Value("HKLM\\Software\\NativeOnly", "View", "64", fv64)
            .Key("HKLM\\Software\\Classes\\Wow6432Node\\CLSID\\{0032}", fv64);
        FMachine.Open();
    }
    TRegistryMachine FMachine;
};

}  // namespace

TEST_F(FastRegistryValueViews, ValueExistsLooksIntoThe64BitView) {
    TFastRegistry reg(true, 1);
    ASSERT_TRUE(reg.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    EXPECT_EQ(reg.ReadStringEx("View"), "32");
    // The open key is the 32-bit one, which lacks this value; it is found in the 64-bit key of the
    // same path. ValueExists can therefore say yes to a value that belongs to the other view. The
    // strict accessor, with automatic checks off, says no.
    EXPECT_TRUE(reg.ValueExists("Only64Value"));
    EXPECT_FALSE(reg.ValueExists("Nothing"));
    TFastRegistry strict(true, 1, false, true);
    ASSERT_TRUE(strict.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    EXPECT_FALSE(strict.ValueExists("Only64Value"));
}

// Both accessors open the same path through one cache. Without the access mask in the cache key,
// the second would be given the sub-keys and values of the first.
TEST_F(FastRegistryValueViews, ViewsOfOneKeyKeepSeparateCacheEntries) {
    TFastRegistryCache cache;
    TFastRegistry own(true, 1);
    TFastRegistry native(true, 2, true);
    own.SetupCacheMode(&cache);
    native.SetupCacheMode(&cache);
    ASSERT_TRUE(own.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    ASSERT_TRUE(native.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Both"));
    TStringList names;
    own.GetKeyNames(names);
    EXPECT_EQ(Names(names), QStringList{"Sub32"});
    native.GetKeyNames(names);
    EXPECT_EQ(Names(names), QStringList{"Sub64"});
    EXPECT_EQ(own.ReadValueEx("View"), "32");
    EXPECT_EQ(native.ReadValueEx("View"), "64");
    // 131353 is 0x20019 + 0x100, the bit of the 64-bit view.
    EXPECT_TRUE(cache.QuerySubKeys("131353HKEY_LOCAL_MACHINE\\Software\\Both", names));
    EXPECT_EQ(Names(names), QStringList{"Sub64"});
}

// 64 means that the 32-bit view was tried without success. A path that spells out the node asks
// for the 32-bit key itself, and NativeOnly has none, hence 0.
TEST_F(FastRegistryValueViews, RegistryKeyAndEntryExistInThe64BitView) {
    EXPECT_EQ(RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software\\NativeOnly"), 64);
    EXPECT_EQ(RegistryKeyExists("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\NativeOnly"), 0);
    EXPECT_EQ(RegistryEntryExists("HKEY_LOCAL_MACHINE\\Software\\Both", "Only64Value"), 64);
    EXPECT_EQ(RegistryEntryExists("HKEY_LOCAL_MACHINE\\Software\\NativeOnly", "View"), 64);
}

// Below HKEY_CLASSES_ROOT the node follows the root directly instead of Software. {0032} exists
// there and gets the node, {0001} does not and stays unchanged.
TEST_F(FastRegistryValueViews, ReformatRegKeyOfClasses) {
    EXPECT_EQ(ReformatRegKey("HKEY_CLASSES_ROOT\\CLSID\\{0032}", "", 32, true),
              "HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{0032}");
    EXPECT_EQ(ReformatRegKey("HKEY_CLASSES_ROOT\\CLSID\\{0001}", "", 32, true),
              "HKEY_CLASSES_ROOT\\CLSID\\{0001}");
    EXPECT_EQ(ReformatRegKey("HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{0001}", "", 64, true),
              "HKEY_CLASSES_ROOT\\CLSID\\{0001}");
    EXPECT_EQ(ReformatRegKey("HKEY_LOCAL_MACHINE\\Software\\NativeOnly", "", 32, true),
              "HKEY_LOCAL_MACHINE\\Software\\NativeOnly");
}

// A path through the node reaches a shared key when a name below the node,
// or a parent of it up to the node, is a link to the native key.
TEST_F(FastRegistryValueViews, IsSharedWowKey) {
    // MSInfo and Mail are themselves shared, and Below is shared through its parent. Own lies
    // beside MSInfo, so Shared Tools as a whole is not shared. The native path of MSInfo gives
    // false because it does not pass through the node, and the node alone has no name below it to
    // be a link.
    const struct {
        const char* Key;
        bool Shared;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Shared Tools\\MSInfo", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Shared Tools\\MSInfo\\Below", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Clients\\Mail", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Both", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Shared Tools\\Own", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\MSInfo", false},
        {"HKEY_LOCAL_MACHINE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSharedWowKey(QLatin1String(c.Key)), c.Shared) << c.Key;
}
