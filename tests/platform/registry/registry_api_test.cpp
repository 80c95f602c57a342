// The Win32 calls on the registry: error codes, buffer rules, names without
// regard to case, enumeration order, read-only machines and many threads.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/machine_registry.h"
#include "platform/registry_api.h"

namespace {

// Runs the registry calls against a real registry file in a temporary directory, so each test
// passes through loading, the handle table and, where it flushes, saving. The fixture writes this
// text as system.reg, loads it and makes the result the current registry, which the free Reg
// functions then work on. Tests open keys through the fixture's helpers and compare return codes,
// sizes and contents with figures that follow from this text. Changing a name, a value or the
// order of values here therefore changes expected numbers in several tests.
const QByteArray kSystem =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"
    "\n[Software\\\\Vendor\\\\App] 1700000000\n#time=1d9e3f0a1b2c3d4\n@=\"default\"\n\"Text\"=\"hello\"\n"
    "\"Number\"=dword:0000002a\n"
    "\n[Software\\\\Vendor\\\\App\\\\Sub] 1700000000\n\"Long value name\"=hex:01,02,03,04,05\n";

// Gives each test its own directory and a freshly loaded registry. The current registry is shared
// by the whole process, so it is set and cleared here, and a test that loads again replaces it for
// every later call.
class TRegistryApi : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Load(TRegistryLoadOptions())); }
    void TearDown() override {
        // The current registry is a plain pointer to the object FRegistry owns, so it is cleared
        // before that object is destroyed; the other order would leave it dangling for a moment.
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
    }

    // Can be called again within a test: it drops the loaded registry, writes the initial text
    // over whatever an earlier save left, and loads with the new options. Returns false when the
    // file can't be written whole or the load gives no registry.
    bool Load(const TRegistryLoadOptions& Options) {
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
        QFile file(FDir.filePath("system.reg"));
        if (!file.open(QIODevice::WriteOnly) || file.write(kSystem) != kSystem.size()) return false;
        // Closing flushes what QFile still buffers, so the load that follows reads the complete
        // text.
        file.close();
        QString error;
        FRegistry = TMachineRegistry::Load(FDir.path(), Options, error);
        SetCurrentRegistry(FRegistry.get());
        return FRegistry != nullptr;
    }

    // Asks for the 64-bit view by default, because the registry is a win64 one and a path under
    // Software opened without that flag goes to Wow6432Node, where the initial text has no keys. A
    // failure is recorded with EXPECT, since ASSERT can't be used in a function that returns a
    // value; the test then goes on with whatever the call left in key.
    HKEY Open(const QString& Path, DWORD Access = KEY_ALL_ACCESS | KEY_WOW64_64KEY) {
        HKEY key = 0;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path, 0, Access, &key), ERROR_SUCCESS)
            << Path.toStdString();
        return key;
    }

    // Creates in the 64-bit view, or opens the key if it exists; no disposition is asked for, so a
    // caller can't tell which. Options carries REG_OPTION_VOLATILE where a test needs it.
    HKEY Create(const QString& Path, DWORD Options = 0) {
        HKEY key = 0;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Path, 0, QString(), Options,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << Path.toStdString();
        return key;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TMachineRegistry> FRegistry;
};

// Hands back the raw code instead of checking it, so that tests can use it for refused writes as
// well as for successful ones.
LONG SetDword(HKEY Key, const QString& Name, DWORD Value) {
    return RegSetValueExW(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), 4);
}

TEST_F(TRegistryApi, CommonFailuresGiveWin32Codes) {
    HKEY key = 0;
    BYTE data[64];
    DWORD size = sizeof(data);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, HKEY(0));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), 161);  // ERROR_BAD_PATHNAME
    EXPECT_EQ(RegOpenKeyExW(HKEY(0x1234), "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_PERFORMANCE_DATA, "", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(HKEY(0x1234)), ERROR_INVALID_HANDLE);

    HKEY app = Open("Software\\Vendor\\App");
    EXPECT_EQ(RegQueryValueExW(app, "Missing", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(app, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(app, "Text", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
    QString name;
    // App has one sub-key, at index 0, and three values, at 0 to 2 (the default, Text, Number), so
    // 1 and 3 are the first indexes past the end.
    EXPECT_EQ(RegEnumKeyExW(app, 1, &name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(app, 3, &name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // A key with sub-keys is not removed by the plain delete, as Windows answers.
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", KEY_WOW64_64KEY, 0),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App"),
              ERROR_FILE_NOT_FOUND);  // the 32-bit view
    // An empty path names the root itself, which is refused instead of being deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, "Software\\Missing"), ERROR_FILE_NOT_FOUND);

    // A handle to a deleted key.
    HKEY sub = Open("Software\\Vendor\\App\\Sub");
    // Deletes Sub while another handle to it is open. That handle keeps its place: calls through
    // it answer ERROR_KEY_DELETED, not ERROR_INVALID_HANDLE, until it is closed, and it can be
    // closed once.
    ASSERT_EQ(RegDeleteKeyW(app, "Sub"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(sub, "Long value name", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(sub, "x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueW(sub, 0, &name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegOpenKeyExW(sub, "", 0, KEY_READ, &key), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(sub, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

    // Access the handle was not opened with.
    HKEY readOnly = Open("Software\\Vendor\\App", KEY_READ | KEY_WOW64_64KEY);
    EXPECT_EQ(SetDword(readOnly, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(readOnly, "Text"), ERROR_ACCESS_DENIED);
    // The right to create comes from the parent handle, opened with KEY_READ; the full access
    // asked for the new key doesn't help.
    EXPECT_EQ(RegCreateKeyExW(readOnly, "New", 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    HKEY writeOnly = Open("Software\\Vendor\\App", KEY_SET_VALUE | KEY_WOW64_64KEY);
    EXPECT_EQ(RegQueryValueExW(writeOnly, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegEnumKeyExW(writeOnly, 0, &name, nullptr, nullptr, nullptr, nullptr, nullptr),
              ERROR_ACCESS_DENIED);
    for (HKEY h : {app, readOnly, writeOnly}) RegCloseKey(h);

    // Without a current registry even the predefined roots lead nowhere, so they count as invalid
    // handles.
    SetCurrentRegistry(nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(TRegistryApi, DataFollowsWin32BufferRules) {
    HKEY app = Open("Software\\Vendor\\App");
    DWORD type = 0, size = 0;
    // A null buffer asks the size.
    ASSERT_EQ(RegQueryValueExW(app, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Sizes are in bytes of UTF-16 with the terminator: "hello" is 5 characters and 1 terminator,
    // 6 * 2 = 12.
    EXPECT_EQ(size, 12u);
    // Too small: ERROR_MORE_DATA and the size needed.
    BYTE small[4];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(app, "Text", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    BYTE data[32];
    // Exactly the size needed is enough; no spare room is asked for.
    size = 12;
    ASSERT_EQ(RegQueryValueExW(app, "Text", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(data), 5), "hello");
    // The default value is the empty name.
    size = sizeof(data);
    EXPECT_EQ(RegQueryValueExW(app, "", nullptr, &type, data, &size), ERROR_SUCCESS);
    // The default value holds "default": 7 characters and the terminator, 8 * 2 = 16 bytes.
    EXPECT_EQ(size, 16u);
    // Names in enumerations: the room counts the terminator.
    QString name;
    // "Text" needs 4 characters and a terminator, so 4 is one too few and 5 just fits. On success
    // the count comes back as 4, without the terminator, so it must be set again before another
    // call.
    DWORD room = 4;
    EXPECT_EQ(RegEnumValueW(app, 1, &name, &room, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    room = 5;
    EXPECT_EQ(RegEnumValueW(app, 1, &name, &room, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, "Text");
    EXPECT_EQ(room, 4u);
    // The data size follows the same rule as in a query: a DWORD needs 4 bytes, so 2 gives
    // ERROR_MORE_DATA and the size 4. The name has no limit here because no room is passed.
    size = 2;
    EXPECT_EQ(RegEnumValueW(app, 2, &name, nullptr, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    DWORD number = 0;
    size = 4;
    EXPECT_EQ(RegEnumValueW(app, 2, &name, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(type, REG_DWORD);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxData = 0;
    FILETIME written;
    ASSERT_EQ(RegQueryInfoKeyW(app, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                               &maxValueName, &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    // Longest names are counted in characters without the terminator ("Sub" is 3, "Number" is 6),
    // while the largest data is in bytes with it (16, from the default value).
    EXPECT_EQ(maxSubKey, 3u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxValueName, 6u);
    EXPECT_EQ(maxData, 16u);
    // The time comes from the #time line: the low 32 bits of 1d9e3f0a1b2c3d4 are a1b2c3d4, which
    // leaves 1d9e3f0 as the high part.
    EXPECT_EQ(written.dwHighDateTime, 0x1d9e3f0u);
    RegCloseKey(app);
}

TEST_F(TRegistryApi, NamesIgnoreCase) {
    HKEY key = Open("SOFTWARE\\vendor\\APP\\sub");
    RegCloseKey(key);
    HKEY app = Open("software\\Vendor\\app");
    ASSERT_EQ(SetDword(app, "NewValue", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(app, "NEWVALUE", 2), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyW(app, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    // Three values from the file and one new one: the second spelling overwrote the first instead
    // of adding a fifth. The new value was appended, so it is found at index 3.
    EXPECT_EQ(values, 4u);
    QString name;
    ASSERT_EQ(RegEnumValueW(app, 3, &name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, "NewValue");  // the first spelling stays
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(app, "newvalue", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(app, "SUB", 0, QString(), 0, KEY_READ, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    RegCloseKey(app);
}

TEST_F(TRegistryApi, EnumerationOrderIsStable) {
    // Created out of order on purpose. The expected order ignores case; a comparison by character
    // code would put "Charlie" and "Delta" before "alpha".
    for (const char* name : {"Delta", "alpha", "Charlie", "bravo"})
        RegCloseKey(Create(QString("Software\\Order\\") + name));
    HKEY order = Open("Software\\Order");
    // Asks for index 0, 1, 2 and so on until a call fails, so any error ends the list, not just
    // ERROR_NO_MORE_ITEMS.
    auto names = [&] {
        QStringList list;
        QString name;
        for (DWORD i = 0;
             RegEnumKeyExW(order, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i)
            list << name;
        return list;
    };
    EXPECT_EQ(names(), QStringList({"alpha", "bravo", "Charlie", "Delta"}));
    EXPECT_EQ(names(), names());
    // Values keep the order they were written in.
    for (const char* name : {"z", "a", "m"}) ASSERT_EQ(SetDword(order, name, 0), ERROR_SUCCESS);
    QStringList values;
    QString name;
    for (DWORD i = 0;
         RegEnumValueW(order, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        values << name;
    EXPECT_EQ(values, QStringList({"z", "a", "m"}));
    RegCloseKey(order);
}

TEST_F(TRegistryApi, CreateMakesMissingParentsAndReportsDisposition) {
    HKEY key = 0;
    DWORD disposition = 0;
    // No view flag is given, so the whole chain is made in the 32-bit view. The deletions below
    // name Wow6432Node in the 64-bit view, which proves where the keys went and that A and B were
    // made too.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C", 0, "MyClass", 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    QString className;
    EXPECT_EQ(RegQueryInfoKeyW(key, &className, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(className, "MyClass");
    RegCloseKey(key);
    EXPECT_TRUE(FRegistry->Modified());
    // Deleting from the bottom up.
    for (const char* path :
         {"Software\\Wow6432Node\\A\\B\\C", "Software\\Wow6432Node\\A\\B", "Software\\Wow6432Node\\A"})
        EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY, 0), ERROR_SUCCESS) << path;
}

TEST_F(TRegistryApi, VolatileKeysAreNotSaved) {
    HKEY key = Create("Software\\Vendor\\Session", REG_OPTION_VOLATILE);
    ASSERT_EQ(SetDword(key, "Now", 1), ERROR_SUCCESS);
    HKEY child = 0;
    // A lasting key under a volatile one would have no parent left in the saved file, so it is
    // refused.
    EXPECT_EQ(RegCreateKeyExW(key, "Lasting", 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);
    RegCloseKey(key);
    HKEY app = Open("Software\\Vendor\\App");
    ASSERT_EQ(SetDword(app, "Saved", 1), ERROR_SUCCESS);
    RegCloseKey(app);
    // The flush writes the file at once and clears the modified state. The lasting value set just
    // before shows that a save really took place, so the absence of "Session" means something.
    ASSERT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_FALSE(FRegistry->Modified());
    QFile file(FDir.filePath("system.reg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("\"Saved\"=dword:00000001"));
    EXPECT_FALSE(saved.contains("Session"));
}

TEST_F(TRegistryApi, AReadOnlyMachineRefusesEveryChange) {
    TRegistryLoadOptions options;
    options.ReadOnlyReason = "A wineserver is running for this machine.";
    // SetUp has already loaded a writable registry; this replaces it with one that has a reason to
    // be read-only.
    ASSERT_TRUE(Load(options));
    EXPECT_TRUE(FRegistry->ReadOnly());
    EXPECT_EQ(FRegistry->ReadOnlyReason(), options.ReadOnlyReason);
    HKEY app = Open("Software\\Vendor\\App");  // opening for writing is allowed; writing is not
    EXPECT_EQ(SetDword(app, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(app, "Text"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(app, "Sub"), ERROR_ACCESS_DENIED);
    HKEY key = 0;
    EXPECT_EQ(RegCreateKeyExW(app, "New", 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    DWORD disposition = 0;
    // Creating a key that exists only opens it and changes nothing, so it succeeds even here,
    // where creating "New" is refused.
    EXPECT_EQ(RegCreateKeyExW(app, "Sub", 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    RegCloseKey(app);
    EXPECT_FALSE(FRegistry->Modified());
    QString error;
    EXPECT_TRUE(FRegistry->Save(error));  // nothing to write
}

TEST_F(TRegistryApi, HandlesDieWithTheirRegistry) {
    HKEY app = Open("Software\\Vendor\\App");
    // The new registry holds the same key, yet the old handle must not reach it: handles belong to
    // the registry that gave them out.
    ASSERT_TRUE(Load(TRegistryLoadOptions()));
    EXPECT_EQ(RegQueryValueExW(app, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(app), ERROR_INVALID_HANDLE);
}

// The writer and the readers take steps together: each step of the writer
// waits until every reader has begun a round for it, and each reader stops
// halfway through its first round to let the others (and the writer) in, so
// every step meets all readers in the middle of a round, also on one core.
// A reader makes a few rounds a step and then waits for the next one: readers
// that always hold the tree's lock between them would keep the writer waiting
// for the lock on a machine with few cores.
TEST_F(TRegistryApi, ManyReadersAndAWriterAtOnce) {
    constexpr int Readers = 6;
    constexpr int RoundsPerStep = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // The writer raises steps to begin a step; each reader adds one to caughtUp when it first sees
    // the new number. A reader can't miss a step, because the writer goes on only after all six
    // have reported.
    std::atomic<int> steps{0}, caughtUp{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Readers; ++t) {
        threads.emplace_back([&] {
            // Starting at -1 makes step 0 count as new, so the readers also report before the
            // writer's first change.
            int step = -1, rounds = 0;
            while (!stop.load()) {
                if (const int now = steps.load(); now != step) {
                    step = now;
                    rounds = 0;
                    ++caughtUp;
                } else if (rounds >= RoundsPerStep) {
                    std::this_thread::yield();
                    continue;
                }
                // Counted before the open, so a round that fails still uses up its share and the
                // reader comes to rest.
                ++rounds;
                HKEY key = 0;
                if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", 0, KEY_READ | KEY_WOW64_64KEY,
                                  &key) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                DWORD number = 0, size = 4;
                // The writer never touches "Number", so anything but 42 is a real failure. Readers
                // count failures in an atomic, and the main thread checks the total after the
                // join.
                if (RegQueryValueExW(key, "Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                                     &size) != ERROR_SUCCESS ||
                    number != 42)
                    ++failures;
                // Gives way while the key is open and before its sub-keys are listed, so the
                // writer can change them in between.
                if (rounds == 1) std::this_thread::yield();
                QString name;
                for (DWORD i = 0; RegEnumKeyExW(key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) ==
                                  ERROR_SUCCESS;
                     ++i) {
                    HKEY sub = 0;
                    // A failed open isn't counted: the writer may have deleted the sub-key since
                    // its name was listed.
                    if (RegOpenKeyExW(key, name, 0, KEY_READ | KEY_WOW64_64KEY, &sub) == ERROR_SUCCESS)
                        RegCloseKey(sub);
                }
                RegCloseKey(key);
            }
        });
    }
    for (int i = 0; i < 300; ++i) {
        while (caughtUp.load() < Readers) std::this_thread::yield();
        // Seven names against deletion on odd steps makes each name alternate: Churn0 is created
        // and kept at i = 0, opened again and deleted at i = 7, and created anew at i = 14.
        const QString path = QStringLiteral("Software\\Vendor\\App\\Churn%1").arg(i % 7);
        HKEY key = Create(path);
        SetDword(key, "i", DWORD(i));
        RegCloseKey(key);
        if (i % 2) {
            EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_64KEY, 0), ERROR_SUCCESS);
        }
        // The count must be cleared before the step is raised. The other way round, a reader could
        // report the new step and have its report wiped out, and the writer would wait forever.
        caughtUp = 0;
        ++steps;
    }
    stop = true;
    // The threads use this function's local variables by reference, so they must have ended before
    // it returns, and before the failures are read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
