/*
 * Checks the environment that a simulated Windows machine gives to a 32-bit program. A test
 * describes a machine through TMachineFixture, opens it and then asks through Win32-style free
 * functions, which answer for the opened machine. Variables come from built-in defaults, the
 * Windows 7 setup and registry values added before Open; the tests pin down the order in which
 * these are expanded, what happens to unknown names, and the lengths returned when a buffer is
 * large enough or too small.
 */
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

// Only the returned length is looked at, so a variable holding empty text would read as unset too.
// The marker text keeps a missing variable apart from a wrong value when a check fails.
QString Variable(const char* Name) {
    QString value;
    const DWORD length = GetEnvironmentVariableW(QLatin1String(Name), &value, 32767);
    return length == 0 ? QStringLiteral("<unset>") : value;
}

// Used for two tables: in the first, Name is a variable and Value its content; in the expansion
// test, Name is the text to expand and Value the result.
struct TVariableCase {
    const char* Name;
    const char* Value;
};

}  // namespace

// On 64-bit Windows a 32-bit program is given the x86 folder as ProgramFiles and finds the 64-bit
// one under ProgramW6432; likewise PROCESSOR_ARCHITECTURE says x86 and PROCESSOR_ARCHITEW6432
// names the real one.
TEST(Environment, Windows7x64AsA32BitProgramSeesIt) {
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    constexpr TVariableCase kCases[] = {
        {"SystemRoot", "C:\\windows"},
        {"windir", "C:\\windows"},
        {"SystemDrive", "C:"},
        {"ProgramFiles", "C:\\Program Files (x86)"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
        {"ProgramW6432", "C:\\Program Files"},
        {"CommonProgramFiles", "C:\\Program Files (x86)\\Common Files"},
        {"CommonProgramW6432", "C:\\Program Files\\Common Files"},
        {"ProgramData", "C:\\ProgramData"},
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"PUBLIC", "C:\\users\\Public"},
        {"USERPROFILE", "C:\\users\\user"},
        {"APPDATA", "C:\\users\\user\\AppData\\Roaming"},
        {"LOCALAPPDATA", "C:\\users\\user\\AppData\\Local"},
        {"HOMEDRIVE", "C:"},
        {"HOMEPATH", "\\users\\user"},
        {"TEMP", "C:\\users\\user\\AppData\\Local\\Temp"},
        {"TMP", "C:\\users\\user\\AppData\\Local\\Temp"},
        {"USERNAME", "user"},
        {"COMPUTERNAME", "PC"},
        {"ComSpec", "C:\\windows\\system32\\cmd.exe"},
        {"Path", "C:\\windows\\system32;C:\\windows;C:\\windows\\System32\\Wbem"},
        {"PROCESSOR_ARCHITECTURE", "x86"},
        {"PROCESSOR_ARCHITEW6432", "AMD64"},
        {"OS", "Windows_NT"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Variable(c.Name), QLatin1String(c.Value)) << c.Name;
}

TEST(Environment, Windows7x86HasNoX86Folders) {
    TMachineFixture m;
    m.Win64(false).Windows7();
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(Variable("ProgramFiles"), QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(Variable("CommonProgramFiles"), QStringLiteral("C:\\Program Files\\Common Files"));
    EXPECT_EQ(Variable("ProgramFiles(x86)"), QStringLiteral("<unset>"));
    EXPECT_EQ(Variable("ProgramW6432"), QStringLiteral("<unset>"));
    EXPECT_EQ(Variable("PROCESSOR_ARCHITECTURE"), QStringLiteral("x86"));
    EXPECT_EQ(Variable("PROCESSOR_ARCHITEW6432"), QStringLiteral("<unset>"));
    QString folder;
    // With no WOW64 there is no such folder: the call gives 0, and the reason is in the last
    // error, which has to be read before another call can change it.
    EXPECT_EQ(GetSystemWow64DirectoryW(&folder, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST(Environment, UserVariablesFollowTheSystemOnes) {
    TMachineFixture m;
    m.User(QStringLiteral("bob"), QStringLiteral("S-1-5-21-9-9-9-1001"))
        .Windows7()
        .ExpandValue(QStringLiteral("HKCU\\Environment"), QStringLiteral("PATH"),
                     QStringLiteral("%USERPROFILE%\\bin"))
        .Value(QStringLiteral("HKCU\\Environment"), QStringLiteral("Tool"), QStringLiteral("%NOT_EXPANDED%"))
        .ExpandValue(QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"),
                     QStringLiteral("Early"), QStringLiteral("%USERPROFILE%\\x"));
    ASSERT_TRUE(m.Open());
    // The user's PATH is appended to the system's, and may use the profile.
    EXPECT_EQ(
        Variable("PATH"),
        QStringLiteral("C:\\windows\\system32;C:\\windows;C:\\windows\\System32\\Wbem;C:\\users\\bob\\bin"));
    EXPECT_EQ(Variable("USERNAME"), QStringLiteral("bob"));
    EXPECT_EQ(Variable("APPDATA"), QStringLiteral("C:\\users\\bob\\AppData\\Roaming"));
    EXPECT_EQ(Variable("Tool"), QStringLiteral("%NOT_EXPANDED%"));  // a plain string is not expanded
    // A system variable cannot use a user variable: it is expanded before the profile is known.
    EXPECT_EQ(Variable("Early"), QStringLiteral("%USERPROFILE%\\x"));
}

TEST(Environment, ExpandsAsWin32Does) {
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    // An unknown name stays as written and uses up both its percent signs. In %UNKNOWN%SystemRoot%
    // the second sign therefore does not open a new name, and SystemRoot% is left with a single
    // sign; otherwise the result would hold C:\windows.
    constexpr TVariableCase kCases[] = {
        {"%SystemRoot%\\notepad.exe", "C:\\windows\\notepad.exe"},
        {"%systemroot%", "C:\\windows"},
        {"%UNKNOWN%\\x", "%UNKNOWN%\\x"},
        {"%UNKNOWN%SystemRoot%", "%UNKNOWN%SystemRoot%"},
        {"%SystemDrive%%HOMEPATH%", "C:\\users\\user"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"%SystemRoot", "%SystemRoot"},
        {"no variables", "no variables"},
        {"", ""},
        {"%ProgramFiles%\\App", "C:\\Program Files (x86)\\App"},
    };
    for (const auto& c : kCases) {
        QString out;
        const DWORD needed = ExpandEnvironmentStringsW(QLatin1String(c.Name), &out, 32767);
        EXPECT_EQ(out, QLatin1String(c.Value)) << c.Name;
        // The count includes the closing zero even on success: C:\windows has 10 characters and
        // gives 11, empty text gives 1.
        EXPECT_EQ(needed, DWORD(strlen(c.Value) + 1)) << c.Name;
    }
    QString small = QStringLiteral("untouched");
    EXPECT_EQ(ExpandEnvironmentStringsW(QStringLiteral("%SystemRoot%"), &small, 5), 11u);
    EXPECT_EQ(small, QStringLiteral("untouched"));
}

TEST(Environment, GetEnvironmentVariableFollowsBufferRules) {
    TMachineFixture m;
    ASSERT_TRUE(m.Open());
    QString value;
    EXPECT_EQ(GetEnvironmentVariableW(QStringLiteral("systemroot"), &value, MAX_PATH), 10u);
    EXPECT_EQ(value, QStringLiteral("C:\\windows"));
    // A size of 10 has no room for the zero after the 10 characters, so the answer is the size to
    // ask for, 11.
    EXPECT_EQ(GetEnvironmentVariableW(QStringLiteral("SystemRoot"), &value, 10), 11u);
    EXPECT_EQ(GetEnvironmentVariableW(QStringLiteral("SystemRoot"), nullptr, 0), 11u);
    EXPECT_EQ(GetEnvironmentVariableW(QStringLiteral("NoSuchVariable"), &value, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
    ASSERT_TRUE(SetEnvironmentVariableW(QStringLiteral("Mine"), QStringLiteral("1")));
    EXPECT_EQ(Variable("MINE"), QStringLiteral("1"));
    // A null QString plays the part of Win32's null pointer, which deletes the variable.
    ASSERT_TRUE(SetEnvironmentVariableW(QStringLiteral("Mine"), QString()));
    EXPECT_EQ(Variable("Mine"), QStringLiteral("<unset>"));
    // A bare machine still has the core variables, with Windows' own defaults.
    EXPECT_EQ(Variable("ProgramFiles"), QStringLiteral("C:\\Program Files (x86)"));
    EXPECT_EQ(Variable("USERPROFILE"), QStringLiteral("C:\\Users\\user"));
}

TEST(Environment, Folders) {
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    QString folder;
    EXPECT_EQ(GetWindowsDirectoryW(&folder, MAX_PATH), 10u);
    EXPECT_EQ(folder, QStringLiteral("C:\\windows"));
    EXPECT_EQ(GetWindowsDirectoryW(&folder, 10), 11u);
    EXPECT_EQ(GetSystemDirectoryW(&folder, MAX_PATH), 19u);
    EXPECT_EQ(folder, QStringLiteral("C:\\windows\\system32"));
    EXPECT_EQ(GetSystemWow64DirectoryW(&folder, MAX_PATH), 19u);
    EXPECT_EQ(folder, QStringLiteral("C:\\windows\\syswow64"));
    // Unlike the other folder calls, this one takes the size first and ends the path with a
    // backslash, which is counted: 32 characters and the backslash make 33.
    EXPECT_EQ(GetTempPathW(MAX_PATH, &folder), 33u);
    EXPECT_EQ(folder, QStringLiteral("C:\\users\\user\\AppData\\Local\\Temp\\"));
    EXPECT_EQ(m.Machine()->Environment().Expand(QStringLiteral("%APPDATA%\\Vendor")),
              QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Vendor"));
}

TEST(Environment, GetEnvironmentStringsGivesTheMachinesStringsAsOneBlock) {
    // This has to come before the fixture exists, since the point is a call with no machine open.
    EXPECT_EQ(GetEnvironmentStringsW(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    char16_t* block = GetEnvironmentStringsW();
    ASSERT_NE(block, nullptr);
    QStringList lines;
    // The block is a run of zero-ended strings with an empty string at the end. The + 1 steps over
    // each closing zero; landing on another zero ends the loop.
    for (const char16_t* line = block; *line; line += QStringView(line).size() + 1)
        lines << QStringView(line).toString();
    EXPECT_TRUE(FreeEnvironmentStringsW(block));
    EXPECT_TRUE(lines.contains(QStringLiteral("SystemRoot=C:\\windows")));
    EXPECT_EQ(lines, m.Machine()->Environment().Strings());
}
