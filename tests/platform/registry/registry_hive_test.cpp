// The hive files: every value syntax read and written back, damaged files
// refused, and a machine made by Wine itself written back byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/machine.h"
#include "platform/machine_registry.h"
#include "platform/registry_api.h"
#include "platform/registry_hive_internal.h"
#include "platform/version_resource.h"
#include "support/wine/wine_prefix.h"

namespace {

// Builds hive text by hand, loads it through TMachineRegistry from a temporary folder, and checks
// what the registry calls return and what text is saved. A table row goes through KeyLines into
// system.reg and from there into the current registry, where QueryRaw reads it; Saved then gives
// the text to compare with the input. The registry calls work on one global current registry, so
// it is set after a load and cleared before the object goes away. The last two tests use prefixes
// made by Wine and skip where Wine is not to be had.
const QByteArray kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";

QByteArray ReadAll(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

// A key line as Wine writes it, from a FILETIME.
QByteArray KeyLines(const QByteArray& Path, quint64 Time = 0x1d9e3f0a1b2c3d4ULL) {
    // A FILETIME counts 100 ns ticks from 1601; 116444736000000000 is the count at the start of
    // 1970, and ten million ticks make a second. The subtraction is unsigned, so a time before
    // 1970 would wrap to a huge number.
    const quint64 seconds = (Time - 116444736000000000ULL) / 10000000ULL;
    // The key line holds whole seconds, #time the full tick count in hex. The low half is padded
    // to eight digits, since a low half of 0x5 must come out as 00000005 for the high half to keep
    // its place. The default time splits into 1d9e3f0 and a1b2c3d4.
    return "\n[" + Path + "] " + QByteArray::number(seconds) +
           "\n#time=" + QByteArray::number(Time >> 32, 16) +
           QByteArray::number(Time & 0xFFFFFFFFu, 16).rightJustified(8, '0') + "\n";
}

// A machine folder whose system.reg is the given text, loaded and made current.
class THiveFixture : public testing::Test {
protected:
    // The current registry is a plain pointer to the object FRegistry owns, so it is cleared
    // before that object is destroyed.
    void TearDown() override {
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
    }

    // False means either that system.reg could not be written, and then Error stays as it was, or
    // that the text was refused, and then the current registry is left null. A folder holding
    // system.reg alone is enough for a load.
    bool Load(const QByteArray& SystemReg, QString& Error) {
        SetCurrentRegistry(nullptr);
        FRegistry.reset();
        if (!WriteAll(SystemPath(), SystemReg)) return false;
        FRegistry = TMachineRegistry::Load(FDir.path(), TRegistryLoadOptions(), Error);
        SetCurrentRegistry(FRegistry.get());
        return FRegistry != nullptr;
    }

    // Needs a loaded registry. The copy goes to a folder of its own, so the text comes from the
    // registry's writer and not from the file Load put on disk.
    QByteArray Saved() {
        QTemporaryDir copy;
        QString error;
        EXPECT_TRUE(FRegistry->SaveCopyTo(copy.path(), error)) << error.toStdString();
        return ReadAll(copy.filePath("system.reg"));
    }

    QString SystemPath() const { return FDir.filePath("system.reg"); }

    QTemporaryDir FDir;
    std::unique_ptr<TMachineRegistry> FRegistry;
};

// Opens in the 64-bit view: the header says win64, and without the flag a key such as
// Software\Test would be looked up below Wow6432Node. A failure comes back as text in the data, so
// it shows up in the caller's comparison.
QByteArray QueryRaw(const QString& Key, const QString& Name, DWORD& Type) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return "<no key>";
    DWORD size = 0;
    QByteArray data;
    // The first call has no buffer and yields type and size, the second fills a buffer of that
    // size. A value of zero bytes succeeds too and gives an empty array, unlike a missing one.
    if (RegQueryValueExW(key, Name, nullptr, &Type, nullptr, &size) == ERROR_SUCCESS) {
        data.resize(qsizetype(size));
        RegQueryValueExW(key, Name, nullptr, &Type, reinterpret_cast<BYTE*>(data.data()), &size);
    } else {
        data = "<no value>";
    }
    RegCloseKey(key);
    return data;
}

// Length counts UTF-16 units with the terminating NUL, so "text" takes 5 and gives 10 bytes. It is
// passed in because some cases hold a NUL in the middle, where measuring would stop.
QByteArray Utf16z(const char16_t* Text, qsizetype Length) {
    return QByteArray(reinterpret_cast<const char*>(Text), Length * 2);
}

struct TValueCase {
    const char* What;
    QByteArray Line;  // one value as Wine writes it
    DWORD Type;
    QByteArray Data;
};

// The lines are in the spelling Wine writes, since the test wants them back unchanged. A numeric
// escape can run into the next character: \1x is U+0001 and x, but \0017 needs all three octal
// digits to keep the 7 a character, and \x00e9a needs four hex digits to keep the a. Data that
// does not fit the usual form of its type stays hex: hex(1):41,00 has no terminator and
// hex(4):01,02 is not four bytes long.
const TValueCase kValueCases[] = {
    {"plain string", "\"Name\"=\"text\"", REG_SZ, Utf16z(u"text", 5)},
    {"empty string", "\"Name\"=\"\"", REG_SZ, Utf16z(u"", 1)},
    {"default value", "@=\"x\"", REG_SZ, Utf16z(u"x", 2)},
    {"C escapes", "\"Name\"=\"\\\"q\\\\ \\a\\b\\t\\n\\v\\f\\r\\e\"", REG_SZ,
     Utf16z(u"\"q\\ \a\b\t\n\v\f\r\x1b", 13)},
    {"octal escape, short", "\"Name\"=\"\\1x\"", REG_SZ, Utf16z(u"\x01x", 3)},
    {"octal escape before a digit", "\"Name\"=\"\\0017\"", REG_SZ,
     Utf16z(u"\x01"
            u"7",
            3)},
    {"embedded NUL", "\"Name\"=\"a\\0b\"", REG_SZ, Utf16z(u"a\0b", 4)},
    {"\\x escape, short", "\"Name\"=\"caf\\xe9\"", REG_SZ, Utf16z(u"caf\u00e9", 5)},
    {"\\x escape before a hex digit", "\"Name\"=\"\\x00e9a\\x4e2d\"", REG_SZ, Utf16z(u"\u00e9a\u4e2d", 4)},
    {"surrogate pair", "\"Name\"=\"\\xd83d\\xde00\"", REG_SZ, Utf16z(u"\U0001F600", 3)},
    {"str(2)", "\"Path\"=str(2):\"%SystemRoot%\\\\system32\"", REG_EXPAND_SZ,
     Utf16z(u"%SystemRoot%\\system32", 22)},
    {"str(7)", "\"List\"=str(7):\"a\\0b\\0\"", REG_MULTI_SZ, Utf16z(u"a\0b\0", 5)},
    {"dword", "\"N\"=dword:ffffffff", REG_DWORD, QByteArray("\xff\xff\xff\xff", 4)},
    {"dword zero", "\"N\"=dword:00000000", REG_DWORD, QByteArray(4, '\0')},
    {"hex", "\"B\"=hex:01,02,ff", REG_BINARY, QByteArray("\x01\x02\xff", 3)},
    {"empty hex", "\"B\"=hex:", REG_BINARY, QByteArray()},
    {"REG_NONE", "\"B\"=hex(0):", REG_NONE, QByteArray()},
    {"qword", "\"Q\"=hex(b):01,00,00,00,00,00,00,00", REG_QWORD, QByteArray("\x01\0\0\0\0\0\0\0", 8)},
    {"type Wine writes as hex(ffff0007)", "\"P\"=hex(ffff0007):61,00,00,00", 0xffff0007u,
     QByteArray("a\0\0\0", 4)},
    {"string type without terminator", "\"S\"=hex(1):41,00", REG_SZ, QByteArray("A\0", 2)},
    {"dword of another size", "\"D\"=hex(4):01,02", REG_DWORD, QByteArray("\x01\x02", 2)},
    {"escaped value name", "\"a\\\"b\\\\c\"=\"\"", REG_SZ, Utf16z(u"", 1)},
    {"link target", "\"SymbolicLinkValue\"=hex(6):5c,00,52,00", REG_LINK, QByteArray("\\\0R\0", 4)},
};

// Takes the value name out of a table line: in "Name"="text" the second quote is at index 5, so
// mid(1, 4) gives Name. The @ line is the default value, whose name is empty.
QString NameOf(const QByteArray& Line) {
    if (Line.startsWith('@')) return QString();
    // The search below knows no escapes. Here it would stop at the escaped quote at index 3 and
    // return a and a backslash, so this name is spelled out; another escaped name would need the
    // same.
    if (Line.startsWith("\"a\\\"b")) return QStringLiteral("a\"b\\c");
    return QString::fromLatin1(Line.mid(1, Line.indexOf('"', 1) - 1));
}

TEST_F(THiveFixture, EveryValueSyntaxReadsAndWritesBack) {
    for (const TValueCase& c : kValueCases) {
        const QByteArray text = kHeader + KeyLines("Software\\\\Test") + c.Line + "\n";
        QString error;
        ASSERT_TRUE(Load(text, error)) << c.What << ": " << error.toStdString();
        // A type no case expects. REG_NONE is 0, so starting at 0 would let a query that never set
        // the type pass that check.
        DWORD type = 0xdead;
        EXPECT_EQ(QueryRaw("Software\\Test", NameOf(c.Line), type), c.Data) << c.What;
        EXPECT_EQ(type, c.Type) << c.What;
        // Equality covers the key's time and the parent too: Software has no section in the input
        // and must get none in the output.
        EXPECT_EQ(Saved(), text) << c.What;
    }
}

// Name and type take 27 characters of the first line and a byte with its comma takes 3, so 16
// bytes reach column 75 and one more ends the line at 78. A continuation starts with 2 spaces: 24
// bytes reach 74, and the 25th ends it at 77.
TEST_F(THiveFixture, LongHexWrapsAtWinesColumn) {
    // As Wine wrote it: lines end after the comma that passes column 76.
    const QByteArray text =
        kHeader + KeyLines("Software\\\\Classes\\\\Wow6432Node\\\\AppId") + "#link\n" +
        "\"SymbolicLinkValue\"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\\\n"
        "  00,5c,00,4d,00,61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,6f,00,66,00,\\\n"
        "  74,00,77,00,61,00,72,00,65,00,5c,00,43,00,6c,00,61,00,73,00,73,00,65,00,73,\\\n"
        "  00,5c,00,41,00,70,00,70,00,49,00,64,00\n";
    QString error;
    ASSERT_TRUE(Load(text, error)) << error.toStdString();
    EXPECT_EQ(Saved(), text);
}

struct TKeyCase {
    const char* What;
    QByteArray Lines;  // the key's own lines after the header
    QString Path;      // the key as the program names it
};

// In a key line two backslashes part the names and a bracket inside a name is escaped, so
// A\\b\]c\[d is the key b]c[d below A. B stands before A\\Sub to show that the order of the file
// is kept, not sorted. An option such as #future=1 must survive the round trip.
const TKeyCase kKeyCases[] = {
    {"escaped brackets and backslash in a name", KeyLines("A\\\\b\\]c\\[d") + "@=\"\"\n", "A\\b]c[d"},
    {"\\x escape in a key name", KeyLines("Caf\\xe9") + "@=\"\"\n", QString::fromUtf16(u"Caf\u00e9")},
    {"class", KeyLines("WithClass") + "#class=\"My\\\"Class\"\n", "WithClass"},
    {"link", KeyLines("Lnk") + "#link\n\"SymbolicLinkValue\"=hex(6):5c,00\n", "Lnk"},
    {"empty key", KeyLines("Empty"), "Empty"},
    {"several keys in file order", KeyLines("B") + KeyLines("A\\\\Sub") + "\"x\"=dword:00000001\n", "A\\Sub"},
    {"unknown option kept", KeyLines("Opt") + "#future=1\n\"v\"=\"\"\n", "Opt"},
};

TEST_F(THiveFixture, KeySyntaxReadsAndWritesBack) {
    for (const TKeyCase& c : kKeyCases) {
        const QByteArray text = kHeader + c.Lines;
        QString error;
        ASSERT_TRUE(Load(text, error)) << c.What << ": " << error.toStdString();
        HKEY key = 0;
        // REG_OPTION_OPEN_LINK opens a link key itself. Without it the open of Lnk would go on to
        // its target, here a lone backslash.
        EXPECT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.Path, REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS)
            << c.What;
        RegCloseKey(key);
        EXPECT_EQ(Saved(), text) << c.What;
    }
}

// The child's time is 5 ticks, or 500 ns, after its parent's. The whole seconds in the key line
// cannot hold that, so the exact matches show that times are taken from #time.
TEST_F(THiveFixture, ClassAndTimesReachTheCaller) {
    const quint64 time = 0x1d9e3f0a1b2c3d4ULL;
    QString error;
    ASSERT_TRUE(
        Load(kHeader + KeyLines("K", time) + "#class=\"Cls\"\n" + KeyLines("K\\\\Child", time + 5), error));
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key), ERROR_SUCCESS);
    QString className;
    DWORD classLength = 0;
    FILETIME written;
    EXPECT_EQ(RegQueryInfoKeyW(key, &className, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(className, "Cls");
    EXPECT_EQ((quint64(written.dwHighDateTime) << 32) | written.dwLowDateTime, time);
    QString child;
    // Starts out wrong, so the 0 expected below proves that the call wrote it; Child has no #class
    // line.
    classLength = 10;
    ASSERT_EQ(RegEnumKeyExW(key, 0, &child, nullptr, nullptr, nullptr, &classLength, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(child, "Child");
    EXPECT_EQ(classLength, 0u);
    EXPECT_EQ((quint64(written.dwHighDateTime) << 32) | written.dwLowDateTime, time + 5);
    RegCloseKey(key);
}

struct TNormalCase {
    const char* What;
    QByteArray In;
    QByteArray Out;  // how Wine would write the same data
};

// The output form follows from the data, not from the input's spelling. hex(2):41,00,00,00 is A
// with its terminator and becomes str(2):"A"; four bytes of type 4 become a dword. The raw UTF-8
// bytes c3 a9 are U+00E9 and come out as the short \xe9, because a quote follows and not a hex
// digit.
const TNormalCase kNormalCases[] = {
    {"str: prefix", "\"A\"=str:\"x\"", "\"A\"=\"x\""},
    {"terminated hex(2) becomes a string", "\"A\"=hex(2):41,00,00,00", "\"A\"=str(2):\"A\""},
    {"hex(4) of four bytes becomes a dword", "\"A\"=hex(4):01,00,00,00", "\"A\"=dword:00000001"},
    {"upper-case hex digits", "\"A\"=hex:AB,CD", "\"A\"=hex:ab,cd"},
    {"short dword", "\"A\"=dword:1f", "\"A\"=dword:0000001f"},
    {"raw UTF-8", "\"A\"=\"caf\xc3\xa9\"", "\"A\"=\"caf\\xe9\""},
    {"escaped punctuation", "\"A\"=\"\\[x\\]\"", "\"A\"=\"[x]\""},
    {"spaces around =", "\"A\" = \"x\"", "\"A\"=\"x\""},
};

TEST_F(THiveFixture, OtherSpellingsComeBackAsWineWritesThem) {
    for (const TNormalCase& c : kNormalCases) {
        QString error;
        ASSERT_TRUE(Load(kHeader + KeyLines("K") + c.In + "\n", error))
            << c.What << ": " << error.toStdString();
        EXPECT_EQ(Saved(), kHeader + KeyLines("K") + c.Out + "\n") << c.What;
    }
}

// The text has neither an #arch nor a #time line, and loads without them. The hex value runs on
// over a backslash and CR LF, and the indent of the next line is not data, so the result is the
// bytes 01 02.
TEST_F(THiveFixture, CrLfLinesAndCommentsAreRead) {
    QString error;
    ASSERT_TRUE(Load(
        "WINE REGISTRY Version 2\r\n;; comment\r\n\r\n[K] 1\r\n; note\r\n\"A\"=hex:01,\\\r\n  02\r\n", error))
        << error.toStdString();
    DWORD type = 0;
    EXPECT_EQ(QueryRaw("K", "A", type), QByteArray("\x01\x02", 2));
}

struct TDamagedCase {
    const char* What;
    QByteArray Text;
    int Line;
    const char* Message;
};

const TDamagedCase kDamagedCases[] = {
    {"empty file", "", 1, "empty"},
    {"wrong first line", "WINE REGISTRY Version 1\n", 1, "not a Wine registry file"},
    {"truncated line", kHeader + "\n[K] 1\n\"A\"=\"abc", 7, "cut off"},
    {"string not closed", kHeader + "\n[K] 1\n\"A\"=\"abc\n", 7, "not closed"},
    {"key not closed", kHeader + "\n[K 1\n", 6, "not closed"},
    {"bad escape", kHeader + "\n[K] 1\n\"A\"=\"a\\qb\"\n", 7, "bad escape"},
    {"\\x without digits", kHeader + "\n[K] 1\n\"A\"=\"\\xg\"\n", 7, "bad escape"},
    {"unknown syntax", kHeader + "\n[K] 1\nwhat is this\n", 7, "unknown syntax"},
    {"unknown value type", kHeader + "\n[K] 1\n\"A\"=word:1\n", 7, "unknown value type"},
    {"bad hex", kHeader + "\n[K] 1\n\"A\"=hex:01,zz\n", 7, "bad hex"},
    {"continuation at the end", kHeader + "\n[K] 1\n\"A\"=hex:01,\\\n", 7, "cut off"},
    {"bad dword", kHeader + "\n[K] 1\n\"A\"=dword:123456789\n", 7, "dword"},
    {"value before any key", kHeader + "\"A\"=\"x\"\n", 5, "before the first key"},
    {"text after the key", kHeader + "\n[K] 12 x\n", 6, "after the key name"},
    {"unknown architecture", "WINE REGISTRY Version 2\n#arch=win16\n", 2, "architecture"},
    {"invalid UTF-8", kHeader + "\n[K] 1\n\"A\"=\"\xff\"\n", 7, "UTF-8"},
    {"empty name in a key path", kHeader + "\n[A\\\\\\\\B] 1\n", 6, "empty key name"},
};

TEST_F(THiveFixture, DamagedHivesAreRefusedWithFileAndLine) {
    for (const TDamagedCase& c : kDamagedCases) {
        QString error;
        // Load is also false when the test could not write its file. Error would then be empty,
        // and the checks below would fail.
        EXPECT_FALSE(Load(c.Text, error)) << c.What;
        EXPECT_TRUE(error.contains(SystemPath())) << c.What << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("line %1:").arg(c.Line)))
            << c.What << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Message))) << c.What << ": " << error.toStdString();
        EXPECT_EQ(ReadAll(SystemPath()), c.Text) << c.What;  // nothing on disk changed
    }
}

TEST_F(THiveFixture, UnchangedHivesAreNotRewritten) {
    QString error;
    const QByteArray text = kHeader + KeyLines("K") + "\"A\"=\"x\"\n";
    ASSERT_TRUE(Load(text, error));
    // The junk is put there after the load, so it survives only if Save leaves the file alone.
    ASSERT_TRUE(WriteAll(FDir.filePath("user.reg"), "not even a hive, but never read again"));
    EXPECT_FALSE(FRegistry->Modified());
    EXPECT_TRUE(FRegistry->Save(error));
    EXPECT_EQ(ReadAll(FDir.filePath("user.reg")), QByteArray("not even a hive, but never read again"));
    EXPECT_FALSE(QFile::exists(FDir.filePath("userdef.reg")));
}

TEST_F(THiveFixture, ChangesAreSavedToTheirOwnHiveOnly) {
    QString error;
    const QByteArray text = kHeader + KeyLines("K") + "\"A\"=\"x\"\n";
    ASSERT_TRUE(Load(text, error));
    HKEY key = 0;
    // The folder has no user.reg yet. The user's hive starts out empty and gets its file from the
    // save that finds this change in it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, "Software\\Vendor", 0, QString(), 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, "One", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(FRegistry->Modified());
    ASSERT_TRUE(FRegistry->Save(error)) << error.toStdString();
    EXPECT_FALSE(FRegistry->Modified());
    EXPECT_EQ(ReadAll(SystemPath()), text);
    const QByteArray user = ReadAll(FDir.filePath("user.reg"));
    EXPECT_TRUE(user.startsWith(
        "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"));
    EXPECT_TRUE(user.contains("[Software\\\\Vendor] ")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"One\"=dword:00000001\n"));
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left behind

    // Must come before the assignment, which destroys the old registry.
    SetCurrentRegistry(nullptr);
    FRegistry = TMachineRegistry::Load(FDir.path(), TRegistryLoadOptions(), error);
    ASSERT_TRUE(FRegistry) << error.toStdString();
    SetCurrentRegistry(FRegistry.get());
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, "software\\VENDOR", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, "one", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
}

TEST_F(THiveFixture, AHiveThatIsALinkIsNotWrittenThrough) {
    QTemporaryDir outside;
    const QByteArray text = kHeader + KeyLines("K") + "\"A\"=\"x\"\n";
    ASSERT_TRUE(WriteAll(outside.filePath("system.reg"), text));
    ASSERT_TRUE(QFile::link(outside.filePath("system.reg"), SystemPath()));
    QString error;
    // Loads directly, since the fixture's Load would first write system.reg and so go through the
    // link. Reading through it works; only the save is refused.
    FRegistry = TMachineRegistry::Load(FDir.path(), TRegistryLoadOptions(), error);
    ASSERT_TRUE(FRegistry) << error.toStdString();
    SetCurrentRegistry(FRegistry.get());
    // A belongs to K and not to the root, so nothing is deleted here. The delete through the open
    // K below is the change that gives Save something to write.
    ASSERT_EQ(RegDeleteValueW(HKEY_LOCAL_MACHINE, "A"), ERROR_FILE_NOT_FOUND);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "K", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, "A"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(FRegistry->Save(error));
    EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
    EXPECT_EQ(ReadAll(outside.filePath("system.reg")), text);
}

// A number is written short unless the next character would be read as another digit of it. U+00E9
// gives \xe9 before t but \x00e9 before f; U+0001 gives \1 before 8, which is no octal digit, but
// \001 before 7.
TEST(HiveEscaping, FollowsWinesRules) {
    struct {
        // Some literals are split in two because a C++ hex escape would take the following digit
        // into the number.
        std::u16string In;
        QByteArray Out;
    } cases[] = {
        {u"plain", "plain"},
        {u"q\"b[x]", "q\\\"b[x]"},
        {u"\u00e9t", "\\xe9t"},
        {u"\u00e9f", "\\x00e9f"},
        {std::u16string(u"\x01"
                        u"8"),
         "\\18"},
        {std::u16string(u"\x01"
                        u"7"),
         "\\0017"},
        {u"\x7f", "\x7f"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        AppendEscapedString(out, c.In.data(), qsizetype(c.In.size()), '"', '"');
        EXPECT_EQ(out, c.Out) << c.Out.toStdString();
    }
}

// The keys below Root that a view lists but that do not open in it; Walked counts what was listed.
QStringList ListedKeysThatDoNotOpen(HKEY Root, DWORD View, int& Walked) {
    QStringList failures;
    // Paths still to list, beginning with the empty path, which is Root itself. Only children that
    // opened are added, so a failing key is reported and not entered.
    QStringList pending = {QString()};
    while (!pending.isEmpty()) {
        const QString path = pending.takeLast();
        HKEY key = 0;
        // If Root itself does not open, the list of failures is empty and Walked does not move, so
        // a caller must look at Walked as well.
        if (RegOpenKeyExW(Root, path, 0, KEY_READ | View, &key) != ERROR_SUCCESS) continue;
        QString name;
        for (DWORD i = 0;
             RegEnumKeyExW(key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++i) {
            const QString child = path.isEmpty() ? name : path + u'\\' + name;
            HKEY opened = 0;
            const LONG error = RegOpenKeyExW(Root, child, 0, KEY_READ | View, &opened);
            ++Walked;
            if (error != ERROR_SUCCESS) {
                failures << QStringLiteral("%1 (error %2)").arg(child).arg(error);
                continue;
            }
            RegCloseKey(opened);
            pending << child;
        }
        RegCloseKey(key);
    }
    return failures;
}

// A machine made by Wine itself: every hive comes back byte for byte, every
// key either view lists opens, and version resources answer in English (US).
TEST(WineMachine, WinebootPrefixIsWrittenBackUnchanged) {
    std::string skip, failure;
    const TWinePrefix* fresh = FreshWinePrefix(skip, failure);
    // No prefix but a reason to skip means that the test cannot run here; no prefix and no such
    // reason is a failure.
    if (!fresh && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(fresh) << failure;
    const TWinePrefix& prefix = *fresh;

    QString error;
    auto registry = TMachineRegistry::Load(prefix.Path(), TRegistryLoadOptions(), error);
    ASSERT_TRUE(registry) << error.toStdString();
    EXPECT_TRUE(registry->Is64BitMachine());
    EXPECT_FALSE(registry->Modified());
    QTemporaryDir copy;
    ASSERT_TRUE(registry->SaveCopyTo(copy.path(), error)) << error.toStdString();
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"}) {
        const QByteArray original = ReadAll(QDir(prefix.Path()).filePath(file));
        const QByteArray written = ReadAll(copy.filePath(file));
        EXPECT_EQ(written.size(), original.size()) << file;
        EXPECT_TRUE(written == original) << file << " differs from what Wine wrote";
    }

    // Both views of a shared key lead to one key; a redirected one to two.
    SetCurrentRegistry(registry.get());
    DWORD count32 = 0, count64 = 0;
    HKEY key = 0;
    const QString appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, appPaths, 0, KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count32, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, appPaths, 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count64, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_EQ(count32, count64);
    // Equal counts alone prove little: two queries that set nothing would both leave 0.
    EXPECT_GT(count64, 0u);

    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        for (const DWORD view : {DWORD(KEY_WOW64_32KEY), DWORD(KEY_WOW64_64KEY)}) {
            int walked = 0;
            const QStringList failures = ListedKeysThatDoNotOpen(root, view, walked);
            EXPECT_TRUE(failures.isEmpty())
                << "root " << std::hex << root << ", view " << view << std::dec << ": " << failures.size()
                << " listed keys do not open, e.g. " << failures.mid(0, 10).join(", ").toStdString();
            EXPECT_GT(walked, 50) << "root " << std::hex << root << ", view " << view;
        }
    }
    SetCurrentRegistry(nullptr);
    registry.reset();

    // kernel32.dll holds its version resource in many languages; the user's is English (US).
    auto machine = TMachine::Open(prefix.Path(), TMachineOptions(), error);
    ASSERT_TRUE(machine) << error.toStdString();
    SetCurrentMachine(machine.get());
    // Sysnative is the name by which a 32-bit program reaches the 64-bit System32 folder.
    const QString kernel32 = "C:\\windows\\Sysnative\\kernel32.dll";
    const DWORD size = GetFileVersionInfoSizeW(kernel32, nullptr);
    ASSERT_GT(size, 0u) << "no version resource in " << kernel32.toStdString();
    QByteArray block(int(size), '\0');
    ASSERT_TRUE(GetFileVersionInfoW(kernel32, 0, size, block.data()));
    const void* value = nullptr;
    UINT length = 0;
    // On success value points into block, so block must stay alive and unchanged while translation
    // is used.
    ASSERT_TRUE(VerQueryValueW(block.constData(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 4u);
    const WORD* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    // A string table is named by language and code page, four hex digits for either. Without the
    // zero padding 0x0409 would become 409 and match no table.
    const QString table = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(translation[0], 4, 16, QLatin1Char('0'))
                              .arg(translation[1], 4, 16, QLatin1Char('0'));
    EXPECT_EQ(VerQueryString(block.constData(), table + "ProductName"), "Wine");
    SetCurrentMachine(nullptr);
}

// A fresh prefix, copied from the run's template or made by wineboot, is its
// own: the profile's folders lead into its own home, no link leads into
// another prefix or home, the folder its server is named to is in its own
// TMPDIR, and Wine runs a program in it and ends its server.
TEST(WineMachine, AFreshPrefixLeadsIntoItsOwnHomeAndRunsWine) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    const QString home = QFileInfo(wine.Home()).canonicalFilePath();
    const QString prefix = QFileInfo(wine.Path()).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist. With an empty home, the prefix
    // test on home + "/" below would accept any absolute target.
    ASSERT_FALSE(home.isEmpty());
    if (!WineTemplateFolder().isEmpty()) {
        EXPECT_TRUE(wine.FromTemplate());
    }

    int profileLinks = 0;
    for (const QString& root : {wine.Path(), wine.Home()}) {
        // System makes the iterator list links whose target is missing. Linked folders are listed
        // but not entered, as FollowSymlinks is not set; otherwise the link to the host's root
        // would lead through the whole disk.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo link(it.next());
            if (!link.isSymLink()) continue;
            const QString target = link.symLinkTarget();
            const bool inside =
                target == home || target.startsWith(home + "/") || target.startsWith(prefix + "/");
            // Outside both only what Wine always links: the host's root and its devices.
            EXPECT_TRUE(inside || target == "/" || target.startsWith("/dev/"))
                << link.filePath().toStdString() << " -> " << target.toStdString();
            if (!WineTemplateFolder().isEmpty()) {
                EXPECT_FALSE(target.startsWith(WineTemplateFolder())) << link.filePath().toStdString();
            }
            profileLinks += target == home && link.filePath().contains("/drive_c/users/");
        }
    }
    EXPECT_GE(profileLinks, 5) << "the profile's Desktop, Documents, ... lead into the home";
    QFile named(wine.Path() + "/wineserver");
    if (named.open(QIODevice::ReadOnly)) {
        const QString folder = QString::fromLocal8Bit(named.readAll()).trimmed();
        EXPECT_TRUE(QFileInfo(wine.Environment().value("TMPDIR") + "/" + folder).isDir())
            << folder.toStdString();
    }

    // Starts at a value other than 0 and 3, so the 3 must come from the program that ran.
    int code = -1;
    ASSERT_TRUE(wine.Run({"cmd", "/c", "exit 3"}, error, &code)) << error;
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(
        TMachine::WineServerReason(wine.Path(), QString(), wine.Environment().value("TMPDIR")).isEmpty());
}

}  // namespace
