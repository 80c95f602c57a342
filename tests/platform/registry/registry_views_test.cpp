// The views of the registry: the 32-bit and 64-bit views of a 64-bit
// machine, HKEY_CLASSES_ROOT merged from the user's and the machine's
// classes, HKEY_USERS, HKEY_CURRENT_CONFIG, control sets and link keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/machine_registry.h"
#include "platform/registry_api.h"

namespace {

// Writes two small hives, one for the machine and one for the user, loads them as a 64-bit or a
// 32-bit machine, and checks which key a path leads to in either view. The text builders feed the
// fixture, which writes the files and makes the loaded registry the current one; the helpers for
// reading, writing and listing then reach it through the plain registry calls. Many checks write
// through one view and read through another, or name Wow6432Node outright, to find out where a key
// really went. A test has its own folder, so its changes do not reach the next.
QByteArray Utf16Hex(const QString& Text) {
    QByteArray hex;
    for (QChar c : Text) {
        // Low byte first, as registry strings are UTF-16LE: a backslash, U+005C, gives 5c,00 and a
        // comma.
        hex += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0') + ",";
        hex += QByteArray::number(c.unicode() >> 8, 16).rightJustified(2, '0') + ",";
    }
    hex.chop(1);
    return hex;
}

// A link key is marked #link and holds its target in a value of type 6, as a full path from
// \Registry without a terminating NUL. The hex stays on one line however long it is, as wrapping
// is not needed for reading.
QByteArray LinkKey(const QByteArray& Path, const QString& Target) {
    return "\n[" + Path + "] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):" + Utf16Hex(Target) + "\n";
}

QByteArray Hive(const char* RelativeTo, const char* Arch, const QByteArray& Keys) {
    return QByteArray("WINE REGISTRY Version 2\n;; All keys relative to ") + RelativeTo +
           "\n\n#arch=" + Arch + "\n" + Keys;
}

// Software\Both differs between the two sides, and Vendor64 and Vendor32 exist on one side only,
// so a wrong view shows at once. Select\Current is 2 and CurrentControlSet is not in the text, so
// the registry has to supply it. The links have a target that exists, one that does not, and, in
// NoTarget, none. A new key directly below Software also changes the list expected in
// EnumerationFollowsTheView.
const QByteArray kSystem =
    "\n[Software\\\\Both] 1700000000\n\"Bits\"=\"64\"\n"
    "\n[Software\\\\Classes\\\\.machineonly] 1700000000\n@=\"machine\"\n"
    "\n[Software\\\\Classes\\\\.txt] 1700000000\n@=\"txtfile-machine\"\n\"Content Type\"=\"text/plain\"\n"
    "\n[Software\\\\Classes\\\\CLSID\\\\{native}] 1700000000\n@=\"64-bit server\"\n"
    "\n[Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{wow}] 1700000000\n@=\"32-bit server\"\n"
    "\n[Software\\\\Policies\\\\Pol] 1700000000\n\"Shared\"=dword:00000001\n"
    "\n[Software\\\\Vendor64] 1700000000\n\"Where\"=\"native\"\n"
    "\n[Software\\\\Wow6432Node\\\\Both] 1700000000\n\"Bits\"=\"32\"\n"
    "\n[Software\\\\Wow6432Node\\\\Vendor32] 1700000000\n\"Where\"=\"wow\"\n"
    "\n[System\\\\ControlSet002\\\\Services\\\\Svc] 1700000000\n\"Start\"=dword:00000002\n"
    "\n[System\\\\ControlSet002\\\\Hardware Profiles\\\\Current\\\\Software] "
    "1700000000\n\"Profile\"=\"current\"\n"
    "\n[System\\\\Select] 1700000000\n\"Current\"=dword:00000002\n" +
    LinkKey("Software\\\\LinkToVendor64", "\\Registry\\Machine\\Software\\Vendor64") +
    LinkKey("Software\\\\Broken", "\\Registry\\Machine\\Software\\Nowhere") +
    "\n[Software\\\\NoTarget] 1700000000\n#link\n";

// .txt is in both hives, but only the machine's has a Content Type; .user is in this one alone.
// CLSID has no Wow6432Node beside it, so the user starts without redirected 32-bit classes.
const QByteArray kUser =
    "\n[Software\\\\Classes\\\\.txt] 1700000000\n@=\"txtfile-user\"\n"
    "\n[Software\\\\Classes\\\\.user\\\\Only] 1700000000\n@=\"user\"\n"
    "\n[Software\\\\Classes\\\\CLSID\\\\{user}] 1700000000\n@=\"user's 64-bit server\"\n"
    "\n[Software\\\\Vendor] 1700000000\n\"Who\"=\"me\"\n";

class TViews : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Load("win64")); }
    void TearDown() override {
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
    }

    bool Load(const char* Arch) {
        // The current registry is a plain pointer to what FRegistry owns, so it is dropped before
        // the reset.
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
        Write("system.reg", Hive("REGISTRY\\\\Machine", Arch, kSystem));
        Write("user.reg", Hive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", Arch, kUser));
        QString error;
        FRegistry = TMachineRegistry::Load(FDir.path(), TRegistryLoadOptions(), error);
        EXPECT_TRUE(FRegistry) << error.toStdString();
        SetCurrentRegistry(FRegistry.get());
        return FRegistry != nullptr;
    }

    // A failed ASSERT leaves only this helper, and the caller goes on in a test already marked as
    // failed. The file is closed on return, so a load that follows sees the whole text.
    void Write(const char* Name, const QByteArray& Text) {
        QFile file(FDir.filePath(Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }

    QTemporaryDir FDir;
    std::unique_ptr<TMachineRegistry> FRegistry;
};

constexpr DWORD k32 = KEY_WOW64_32KEY;
constexpr DWORD k64 = KEY_WOW64_64KEY;
// No view flag. On the win64 hives this acts as the 32-bit view, which the first row of kReadCases
// pins down.
constexpr DWORD kDefault = 0;

// The text of a string value, "<error N>" when it cannot be read.
QString ReadString(HKEY Root, const QString& Path, const QString& Name, DWORD View = kDefault) {
    HKEY key = 0;
    LONG error = RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key);
    if (error != ERROR_SUCCESS) return QStringLiteral("<error %1>").arg(error);
    BYTE data[512];
    DWORD size = sizeof(data), type = 0;
    error = RegQueryValueExW(key, Name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return QStringLiteral("<error %1>").arg(error);
    // The bytes are taken as UTF-16 whatever the type, and NULs are dropped. A dword of 1 thus
    // becomes the single character U+0001 and not a digit, which is why kReadCases has a special
    // mark for dwords.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2)).remove(QChar(0));
}

LONG WriteString(HKEY Root, const QString& Path, const QString& Name, const QString& Text,
                 DWORD View = kDefault) {
    HKEY key = 0;
    // Creates missing keys on the path as well, so a write to the wrong side does not fail here;
    // the tests find it by reading back.
    LONG error = RegCreateKeyExW(Root, Path, 0, QString(), 0, KEY_ALL_ACCESS | View, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return error;
    // The size is in bytes and includes the NUL that utf16() provides: "32" takes 6.
    error = RegSetValueExW(key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.utf16()),
                           DWORD((Text.size() + 1) * 2));
    RegCloseKey(key);
    return error;
}

QStringList SubKeys(HKEY Root, const QString& Path, DWORD View = kDefault) {
    HKEY key = 0;
    // A key that does not open gives a marker name, so it cannot be mistaken for a key without
    // subkeys.
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS) return {"<no key>"};
    QStringList names;
    QString name;
    for (DWORD i = 0;
         RegEnumKeyExW(key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        names << name;
    RegCloseKey(key);
    return names;
}

bool Exists(HKEY Root, const QString& Path, DWORD View = kDefault) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

struct TReadCase {
    const char* What;
    HKEY Root;
    const char* Path;
    const char* Name;
    DWORD View;
    // "<dword>" accepts any value that can be read. "<error 2>" is ERROR_FILE_NOT_FOUND, which a
    // missing key and a missing value both give.
    const char* Expected;
};

const TReadCase kReadCases[] = {
    {"a redirected key in the default (32-bit) view", HKEY_LOCAL_MACHINE, "Software\\Both", "Bits", kDefault,
     "32"},
    {"a redirected key in the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Both", "Bits", k32, "32"},
    {"a redirected key in the 64-bit view", HKEY_LOCAL_MACHINE, "Software\\Both", "Bits", k64, "64"},
    {"Wow6432Node named in the 64-bit view", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both", "Bits", k64,
     "32"},
    {"Wow6432Node named in the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Both", "Bits", k32,
     "32"},
    {"a 32-bit-only key", HKEY_LOCAL_MACHINE, "Software\\Vendor32", "Where", k32, "wow"},
    {"a 64-bit-only key from the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Vendor64", "Where", k32,
     "<error 2>"},
    {"a shared key in the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Policies\\Pol", "Shared", k32,
     "<dword>"},
    {"shared classes in the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", "Content Type", k32,
     "text/plain"},
    {"redirected classes in the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{wow}", "", k32,
     "32-bit server"},
    {"redirected classes hidden from the 32-bit view", HKEY_LOCAL_MACHINE,
     "Software\\Classes\\CLSID\\{native}", "", k32, "<error 2>"},
    {"native classes in the 64-bit view", HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{native}", "", k64,
     "64-bit server"},
    {"HKCR in the 32-bit view", HKEY_CLASSES_ROOT, "CLSID\\{wow}", "", k32, "32-bit server"},
    {"HKCR in the 64-bit view", HKEY_CLASSES_ROOT, "CLSID\\{native}", "", k64, "64-bit server"},
    {"HKCR: the user's key wins", HKEY_CLASSES_ROOT, ".txt", "", kDefault, "txtfile-user"},
    {"HKCR: values come from the user's key alone", HKEY_CLASSES_ROOT, ".txt", "Content Type", kDefault,
     "<error 2>"},
    {"HKCR: a machine-only key", HKEY_CLASSES_ROOT, ".machineonly", "", kDefault, "machine"},
    {"HKCR: a user-only key", HKEY_CLASSES_ROOT, ".user\\Only", "", kDefault, "user"},
    {"HKCR: case does not matter", HKEY_CLASSES_ROOT, ".MACHINEONLY", "", kDefault, "machine"},
    {"HKU holds the current user", HKEY_USERS, "S-1-5-21-0-0-0-1000\\Software\\Vendor", "Who", kDefault,
     "me"},
    {"CurrentControlSet chosen by Select\\Current", HKEY_LOCAL_MACHINE,
     "System\\CurrentControlSet\\Services\\Svc", "Start", kDefault, "<dword>"},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG, "Software", "Profile", kDefault, "current"},
    {"a link key is followed", HKEY_LOCAL_MACHINE, "Software\\LinkToVendor64", "Where", k64, "native"},
    {"a link to a missing key is a missing key", HKEY_LOCAL_MACHINE, "Software\\Broken", "", k64,
     "<error 2>"},
};

TEST_F(TViews, ReadsReachTheKeysWindowsWouldOpen) {
    for (const TReadCase& c : kReadCases) {
        QString got = ReadString(c.Root, c.Path, c.Name, c.View);
        if (QLatin1String(c.Expected) == "<dword>" && !got.startsWith("<error")) got = "<dword>";
        EXPECT_EQ(got.toStdString(), c.Expected) << c.What;
    }
}

TEST_F(TViews, EnumerationFollowsTheView) {
    QStringList native = SubKeys(HKEY_LOCAL_MACHINE, "Software", k64);
    native.sort();
    // Broken and NoTarget are listed although they do not open, because a listing shows the link
    // key itself.
    EXPECT_EQ(native, QStringList({"Both", "Broken", "Classes", "LinkToVendor64", "NoTarget", "Policies",
                                   "Vendor64", "Wow6432Node"}));
    const QStringList wow = SubKeys(HKEY_LOCAL_MACHINE, "Software", k32);
    EXPECT_TRUE(wow.contains("Vendor32"));
    EXPECT_TRUE(wow.contains("Both"));
    EXPECT_TRUE(wow.contains("Policies"));  // the shared key, seen through its link
    EXPECT_FALSE(wow.contains("Vendor64"));
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", k32), QStringList({"{wow}"}));
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", k64), QStringList({"{native}"}));
}

TEST_F(TViews, WritesLandWhereWindowsPutsThem) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\NewApp", "Bits", "32"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\NewApp", "Bits", k64), "32");
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\NewApp", k64));

    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\NewApp", "Bits", "64", k64), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\NewApp", "Bits", k64), "64");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\NewApp", "Bits", k32), "32");

    // A shared key is one key in both views, even one that exists on neither side yet.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Policies\\Pol", "From", "32"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Policies\\Pol", "From", k64), "32");
    // The hives hold no App Paths key. The write through the 32-bit view has to make the shared
    // key on the native side, or the 64-bit read below would miss it.
    ASSERT_EQ(
        WriteString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\a.exe", "",
                    "C:\\a.exe", k32),
        ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\a.exe",
                         "", k64),
              "C:\\a.exe");

    // Classes are shared except the redirected ones.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.new", "", "shared"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.new", "", k64), "shared");
    // The redirection happens inside Classes, so the key lands in Classes\Wow6432Node\CLSID, and
    // the plain CLSID path of the 64-bit view does not show it.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{new}", "", "32"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\Wow6432Node\\CLSID\\{new}", "", k64), "32");
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{new}", k64));
}

TEST_F(TViews, ClassesRootMergesUserAndMachine) {
    const QStringList root = SubKeys(HKEY_CLASSES_ROOT, "");
    // The names are not sorted before the comparison, so the merged list itself must come in this
    // order.
    EXPECT_EQ(root.filter(QRegularExpression("^\\.")), QStringList({".machineonly", ".txt", ".user"}));
    EXPECT_EQ(root.count(".txt"), 1);

    // A value goes to the user's key where there is one, else to the machine's.
    ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, ".txt", "Added", "u"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.txt", "Added"), "u");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", "Added", k64), "<error 2>");
    ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, ".machineonly", "Added", "m"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.machineonly", "Added", k64), "m");

    // A new key goes to the machine, unless only the user has its parent.
    ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, ".brandnew", "", "x"), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.brandnew", k64));
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Classes\\.brandnew"));
    // Only the user's hive has .user, so the subkey is made there. The parent of .brandnew above
    // is the root, which both hives have.
    ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, ".user\\Sub", "", "x"), ERROR_SUCCESS);
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "Software\\Classes\\.user\\Sub"));

    // Deleting removes the key the view showed; the machine's shows through afterwards.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, ".txt"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".txt", ""), "txtfile-machine");
}

TEST_F(TViews, UsersHoldsDefaultAndALiveAliasOfTheCurrentUser) {
    EXPECT_EQ(SubKeys(HKEY_USERS, ""), QStringList({".Default", "S-1-5-21-0-0-0-1000"}));
    ASSERT_EQ(WriteString(HKEY_USERS, "S-1-5-21-0-0-0-1000\\Software\\Alias", "V", "1"), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Alias", "V"), "1");
    ASSERT_EQ(WriteString(HKEY_USERS, ".Default\\Software\\Def", "V", "2"), ERROR_SUCCESS);
    // .Default is a tree of its own, unlike the SID key, which is the same tree as
    // HKEY_CURRENT_USER.
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Def"));
    HKEY key = 0;
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_USERS, "S-1-5-21-9", 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_ACCESS_DENIED);
}

TEST_F(TViews, ALinkKeyCanBeOpenedItself) {
    HKEY key = 0;
    // The option stops the open at the link key. Its own SymbolicLinkValue can be read there,
    // while Where, a value of the target Vendor64, is not found.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software\\LinkToVendor64", REG_OPTION_OPEN_LINK,
                            KEY_READ | k64, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, "SymbolicLinkValue", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_LINK);
    EXPECT_EQ(RegQueryValueExW(key, "Where", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(TViews, ALinkWithoutTargetIsAMissingKey) {
    HKEY key = 0;
    // The key is marked #link but has no SymbolicLinkValue, so there is no path to go on to. An
    // open fails, and so does a create below it, which has nowhere to put the new key.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software\\NoTarget", 0, KEY_READ | k64, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, "Software\\NoTarget\\Sub", 0, QString(), 0,
                              KEY_ALL_ACCESS | k64, nullptr, &key, nullptr),
              ERROR_FILE_NOT_FOUND);
    // Creating through a link to a missing key makes the key it points at.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Broken\\Sub", "V", "x", k64), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Nowhere\\Sub", "V", k64), "x");
}

// What a key path shows in a view: whether it opens, and whether its parent lists it.
struct TPresenceCase {
    const char* What;
    HKEY Root;
    const char* Parent;
    const char* Name;
    DWORD View;
    bool Opens;
    bool Listed;
};

// Opens and Listed differ in one row only: Broken, a link from the hive file, is listed though its
// target is missing. COM3 and RegisteredApplications are not in the hive text; they are links
// added on load and stay hidden while their native key is missing. The user's CLSID is hidden in
// the 32-bit view because kUser has no Wow6432Node, while the machine's shows because kSystem has
// one.
const TPresenceCase kPresenceCases[] = {
    {"a shared key the layer added, whose native key is missing", HKEY_LOCAL_MACHINE,
     "Software\\Wow6432Node\\Microsoft", "COM3", k64, false, false},
    {"... seen from the 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Microsoft", "COM3", k32, false, false},
    {"another one at the top of the 32-bit view", HKEY_LOCAL_MACHINE, "Software", "RegisteredApplications",
     k32, false, false},
    {"a shared key whose native key exists", HKEY_LOCAL_MACHINE, "Software", "Policies", k32, true, true},
    {"a link of the hive file whose target is missing", HKEY_LOCAL_MACHINE, "Software", "Broken", k64, false,
     true},
    {"the user's 64-bit class from the 32-bit HKCR", HKEY_CLASSES_ROOT, "CLSID", "{user}", k32, false, false},
    {"the user's 64-bit class from the 64-bit HKCR", HKEY_CLASSES_ROOT, "CLSID", "{user}", k64, true, true},
    {"the user's CLSID without a Wow6432Node, 32-bit view", HKEY_CURRENT_USER, "Software\\Classes", "CLSID",
     k32, false, false},
    {"the user's CLSID, 64-bit view", HKEY_CURRENT_USER, "Software\\Classes", "CLSID", k64, true, true},
    {"a shared class key of the user, 32-bit view", HKEY_CURRENT_USER, "Software\\Classes", ".user", k32,
     true, true},
    {"the machine's redirected CLSID, 32-bit view", HKEY_LOCAL_MACHINE, "Software\\Classes", "CLSID", k32,
     true, true},
};

TEST_F(TViews, KeysAreListedAndOpenedAsAWinePrefixShowsThem) {
    for (const TPresenceCase& c : kPresenceCases) {
        const QString path = QString::fromLatin1(c.Parent) + u'\\' + QLatin1String(c.Name);
        EXPECT_EQ(Exists(c.Root, path, c.View), c.Opens) << c.What;
        EXPECT_EQ(SubKeys(c.Root, c.Parent, c.View).contains(QLatin1String(c.Name)), c.Listed) << c.What;
    }
}

// Walks HKEY_LOCAL_MACHINE breadth-first and opens what a listing returned by its full path in the
// same view, so the listing and the opening of keys must agree on links and redirections. The
// count at the end catches a walk that found next to nothing.
TEST_F(TViews, EveryListedKeyOpensInBothViews) {
    for (const DWORD view : {k32, k64}) {
        QStringList pending = {QString()};
        int walked = 0;
        while (!pending.isEmpty()) {
            const QString path = pending.takeFirst();
            for (const QString& name : SubKeys(HKEY_LOCAL_MACHINE, path, view)) {
                const QString child = path.isEmpty() ? name : path + u'\\' + name;
                if (Exists(HKEY_LOCAL_MACHINE, child, view))
                    pending << child;
                else  // the links of the hive file whose targets are missing, as Windows lists them
                    EXPECT_TRUE(child == "Software\\Broken" || child == "Software\\NoTarget")
                        << child.toStdString() << " is listed but does not open, view " << view;
                ++walked;
            }
        }
        EXPECT_GT(walked, 30) << view;
    }
}

TEST_F(TViews, AUsersRedirectedClassIsCreatedBelowItsWow6432Node) {
    ASSERT_EQ(WriteString(HKEY_CLASSES_ROOT, "CLSID\\{user32}", "", "user's 32-bit server", k32),
              ERROR_SUCCESS);
    // The user's hive has no Classes\Wow6432Node yet, so this write has to make it. Falling back
    // to the plain CLSID would show a 32-bit class in the 64-bit view.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{mine32}", "", "32", k32),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\Wow6432Node\\CLSID\\{mine32}", "", k64),
              "32");
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{mine32}", k64));
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\{mine32}", "", k32), "32");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "CLSID\\{user32}", "", k32), "user's 32-bit server");
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "CLSID\\{user}", k32));
    // kPresenceCases has this key as not listed; it appears once its counterpart below Wow6432Node
    // exists.
    EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER, "Software\\Classes", k32).contains("CLSID"));
}

TEST_F(TViews, APlainCurrentControlSetIsUsedAsItIs) {
    // Replaces the system.reg that SetUp wrote. Select\Current says 1 but there is no
    // ControlSet001, so the 3 read below can only come from the CurrentControlSet key in the file.
    Write("system.reg",
          Hive("REGISTRY\\\\Machine", "win64",
               "\n[System\\\\CurrentControlSet\\\\Services\\\\Svc] 1700000000\n\"Start\"=dword:00000003\n"
               "\n[System\\\\Select] 1700000000\n\"Current\"=dword:00000001\n"));
    SetCurrentRegistry(nullptr);
    QString error;
    FRegistry = TMachineRegistry::Load(FDir.path(), TRegistryLoadOptions(), error);
    ASSERT_TRUE(FRegistry);
    SetCurrentRegistry(FRegistry.get());
    HKEY key = 0;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Svc", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD start = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, "Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(start, 3u);
    RegCloseKey(key);
}

TEST_F(TViews, AThirtyTwoBitMachineHasOneView) {
    // The keys are the same and only #arch changes. Nothing is redirected then, so Software\Both
    // reads 64 even with the 32-bit flag.
    ASSERT_TRUE(Load("win32"));
    EXPECT_FALSE(FRegistry->Is64BitMachine());
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Both", "Bits", kDefault), "64");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Both", "Bits", k32), "64");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{native}", "", k32), "64-bit server");
}

TEST_F(TViews, TheAddedWowLayoutIsNotSavedUnlessChanged) {
    // Links added on load, such as RegisteredApplications, must not count as changes, or merely
    // loading a hive would make Save rewrite it.
    EXPECT_FALSE(FRegistry->Modified());
    // Without a real change Save would leave the file alone, and the check for the added link
    // would pass untested. Finding More in the saved text shows that the hive was written again.
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, "Software\\Vendor64", "More", "x", k64), ERROR_SUCCESS);
    QString error;
    ASSERT_TRUE(FRegistry->Save(error)) << error.toStdString();
    QFile file(FDir.filePath("system.reg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("RegisteredApplications"));  // a link the layer added, never changed
    EXPECT_TRUE(saved.contains("\"More\"=\"x\""));
}

}  // namespace
