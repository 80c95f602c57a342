// A 64-bit machine with or without its 32-bit half: on a prefix of 64-bit Wine
// alone (SysWOW64 without system DLLs, no version in the 32-bit registry view)
// the program runs as a 64-bit process, and reads the machine's facts from the
// native views; every machine with its 32-bit half stays as it was.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/processes.h"
#include "platform/program_process.h"
#include "platform/registry_api.h"
#include "platform/system_restore.h"
#include "support/machine_fixture.h"
#include "support/wine/wine_prefix.h"

namespace {

// This path carries its root because the fixture's Value takes the root as part of the key.
// ReadText below takes paths under HKEY_LOCAL_MACHINE without it.
const QString kNtCurrentVersion = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion");

// Gives an empty string for a missing key, a missing value or a type other than REG_SZ. With View
// left at 0 the key is opened in the process's default view, which is what the layout tests need
// to observe.
QString ReadText(const QString& Path, const QString& Name, DWORD View = 0) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path, 0, KEY_QUERY_VALUE | View, &key) != ERROR_SUCCESS)
        return QString();
    BYTE data[1024];
    DWORD size = sizeof(data) - 2, type = 0;
    QString text;
    // The size comes back in bytes, so half of it is the count of UTF-16 units. "6.1" stored with
    // its terminator is 8 bytes, or 4 units, and the loop below chops the last one.
    if (RegQueryValueExW(key, Name, nullptr, &type, data, &size) == ERROR_SUCCESS && type == REG_SZ)
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
    RegCloseKey(key);
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

// Asks through the Windows call rather than the machine object, so that a test can compare the two
// answers.
bool OwnProcessIsWow64() {
    BOOL wow64 = 0;
    EXPECT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    return wow64 != 0;
}

QString Expanded(const QString& Text) {
    QString out;
    ExpandEnvironmentStringsW(Text, &out, 1024);
    return out;
}

// One machine layout and the process kind it must lead to. StrayFile may be null, which adds no
// file.
struct THalfCase {
    const char* Name;
    bool Win64;
    bool Windows7;
    bool NativeVersion;     // the version values in the 64-bit view only
    const char* StrayFile;  // a file in SysWOW64 that is no system DLL
    bool ExpectWow64;
};

// The 32-bit half counts as absent only when the version is in the native view alone and SysWOW64
// holds no system DLL. A bare fixture without any version therefore still gives a WOW64 process, a
// readme.txt changes nothing, and kernel32.dll in SysWOW64 brings WOW64 back.
constexpr THalfCase kHalfCases[] = {
    {"Windows 7 x64 layout", true, true, false, nullptr, true},
    {"Windows 7 x86 layout", false, true, false, nullptr, false},
    {"bare 64-bit fixture without a version", true, false, false, nullptr, true},
    {"64-bit, native version, empty SysWOW64", true, false, true, nullptr, false},
    {"64-bit, native version, stray files in SysWOW64", true, false, true,
     "C:\\windows\\syswow64\\readme.txt", false},
    {"64-bit, native version, kernel32 in SysWOW64", true, false, true, "C:\\windows\\syswow64\\kernel32.dll",
     true},
};

TEST(MachineHalves, OneDecisionForEachLayout) {
    for (const THalfCase& c : kHalfCases) {
        TMachineFixture m;
        m.Win64(c.Win64);
        if (c.Windows7) m.Windows7();
        // The values go into the 64-bit view only, which leaves the 32-bit view without a version.
        // SysWOW64 is created empty, and the row's StrayFile, if it has one, is added afterwards.
        if (c.NativeVersion) {
            m.Value(kNtCurrentVersion, QStringLiteral("CurrentVersion"), QStringLiteral("6.1"), fv64)
                .Value(kNtCurrentVersion, QStringLiteral("CurrentBuildNumber"), QStringLiteral("7601"), fv64)
                .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"),
                       QStringLiteral("ProgramFilesDir"), QStringLiteral("C:\\Program Files"), fv64)
                .Folder(QStringLiteral("C:\\windows\\system32"))
                .Folder(QStringLiteral("C:\\windows\\syswow64"));
        }
        if (c.StrayFile) m.File(QString::fromLatin1(c.StrayFile), "MZ");
        TMachine* machine = m.Open();
        ASSERT_TRUE(machine) << c.Name;
        EXPECT_EQ(machine->Wow64Process(), c.ExpectWow64) << c.Name;
        EXPECT_EQ(OwnProcessIsWow64(), c.ExpectWow64) << c.Name;
        // Being outside WOW64 is not enough: the x86 layout is too, but there it is the normal
        // case and no reason is given. Only a 64-bit machine served natively must explain itself.
        const bool native64 = c.Win64 && !c.ExpectWow64;
        EXPECT_EQ(!machine->Wow64Decision().isEmpty(), native64) << c.Name;
        EXPECT_EQ(NativeProcessReason(), machine->Wow64Decision()) << c.Name;
        if (!native64) continue;
        // The default views are the native ones.
        EXPECT_EQ(ReadText(QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
                           QStringLiteral("CurrentVersion")),
                  QStringLiteral("6.1"))
            << c.Name;
        EXPECT_EQ(Expanded(QStringLiteral("%ProgramFiles%")), QStringLiteral("C:\\Program Files")) << c.Name;
        // For a WOW64 process system32 is redirected to syswow64. Where the new folder lands on
        // the host therefore shows whether redirection is off.
        EXPECT_TRUE(CreateDirectoryW(QStringLiteral("C:\\windows\\system32\\probe"), nullptr)) << c.Name;
        EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\windows\\system32\\probe"))) << c.Name;
        EXPECT_FALSE(m.HostExists(QStringLiteral("C:\\windows\\syswow64\\probe"))) << c.Name;
    }
}

TEST(MachineHalvesWine, AFreshPrefixIsServedAsA64BitProcess) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    // A null machine with a skip text means the test cannot run here. A null machine without one
    // is a failure, caught by the next line.
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    // This machine is opened without the fixture, so it has to be made current by hand before the
    // Windows calls below can use it.
    SetCurrentMachine(machine.get());
    EXPECT_TRUE(machine->Is64Bit());
    EXPECT_FALSE(machine->Wow64Process());
    EXPECT_FALSE(OwnProcessIsWow64());
    EXPECT_FALSE(NativeProcessReason().isEmpty());

    // The version Wine wrote into the native view.
    const QString nt = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
    // The expected version is read from the prefix instead of being written here, so the test does
    // not depend on which Windows version Wine sets up.
    const QString version = ReadText(nt, QStringLiteral("CurrentVersion"), KEY_WOW64_64KEY);
    QString build = ReadText(nt, QStringLiteral("CurrentBuildNumber"), KEY_WOW64_64KEY);
    ASSERT_FALSE(version.isEmpty());
    ASSERT_FALSE(build.isEmpty());
    OSVERSIONINFOW info;
    ASSERT_TRUE(GetVersionExW(&info));
    // The two numbers are joined as the registry spells them: 6 and 1 give "6.1".
    EXPECT_EQ(QStringLiteral("%1.%2").arg(info.dwMajorVersion).arg(info.dwMinorVersion), version);
    EXPECT_EQ(QString::number(info.dwBuildNumber), build);
    EXPECT_FALSE(ReadText(nt, QStringLiteral("ProductName")).isEmpty());

    // Program Files and Common Files, and the shell folders.
    const QString cv = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
    // Compared in lower case, since only the place matters and not how Wine spells it.
    EXPECT_EQ(ReadText(cv, QStringLiteral("ProgramFilesDir")).toLower(), QStringLiteral("c:\\program files"));
    EXPECT_FALSE(ReadText(cv, QStringLiteral("CommonFilesDir")).isEmpty());
    EXPECT_EQ(Expanded(QStringLiteral("%ProgramFiles%")).toLower(), QStringLiteral("c:\\program files"));
    EXPECT_NE(GetFileAttributesW(Expanded(QStringLiteral("%ProgramFiles%"))), INVALID_FILE_ATTRIBUTES);

    // System Restore's client from the native system folder.
    const HMODULE library = LoadLibraryW(QStringLiteral("srclient.dll"));
    ASSERT_NE(library, HMODULE(0)) << GetLastError();
    EXPECT_NE(GetProcAddress(library, "SRSetRestorePointW"), nullptr);
    FreeLibrary(library);
    // Cleared before the unique_ptr deletes the machine at the end of the test, so that the
    // current machine does not point to a deleted object.
    SetCurrentMachine(nullptr);
}

}  // namespace
