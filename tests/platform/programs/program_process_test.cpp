/*
 * Checks what a program can learn about itself and its system, and the state it keeps across runs.
 * The path, version record and debugger answer come from the machine a TMachineFixture opens, so
 * those facts are set before Open. Error mode, quit messages, run number and restart request are
 * shared by the whole process instead, and outlive a fixture. Tests that touch them therefore call
 * ResetProgramProcess, so that nothing carries over from one test to the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/last_error.h"
#include "platform/program_process.h"
#include "platform/version_resource.h"
#include "support/machine_fixture.h"

namespace {

TEST(ProgramProcess, TheProgramFileIsAMachineFact) {
    {
        // Each block ends its fixture before the next one opens, so the machines never overlap.
        TMachineFixture m;
        m.Windows7();
        m.Open();
        QString name;
        const DWORD length = GetModuleFileNameW(0, &name, 260);
        EXPECT_EQ(name, QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Vexlo.exe"))
            << "64-bit: the x86 folder";
        EXPECT_EQ(length, DWORD(name.size()));
        QString cut;
        // Room for 4 leaves three characters and the terminator. A cut name returns the full room,
        // 4, where a complete one returns its length without the terminator, so callers detect the
        // cut by result == room.
        EXPECT_EQ(GetModuleFileNameW(0, &cut, 4), 4u);
        EXPECT_EQ(cut, QStringLiteral("C:\\"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(GetModuleFileNameW(1234, &name, 260), 0u);
    }
    {
        TMachineFixture m;
        m.Win64(false).Windows7();
        m.Open();
        EXPECT_EQ(ProgramFilePath(), QStringLiteral("C:\\Program Files\\Vexlo\\Vexlo.exe"));
    }
    {
        TMachineFixture m;
        m.Windows7().Facts([](TMachineFacts& f) { f.ProgramFile = QStringLiteral("D:\\Tools\\vx.exe"); });
        m.Open();
        EXPECT_EQ(ProgramFilePath(), QStringLiteral("D:\\Tools\\vx.exe"));
    }
    QString none;
    // The last fixture is gone by now, so there is no path to give and the result is 0.
    EXPECT_EQ(GetModuleFileNameW(0, &none, 260), 0u) << "no machine";
}

TEST(ProgramProcess, TheProgramFileCarriesTheBuildVersion) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    const QString program = ProgramFilePath();
    DWORD handle = 1;
    // The usual three steps: ask for the size, fill a block of that size, then look up the fixed
    // part under the root "\".
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    ASSERT_GT(size, 0u);
    QByteArray block(int(size), '\0');
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, size, block.data()));
    const void* buffer = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.constData(), QStringLiteral("\\"), &buffer, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // This points to data owned by block, which must stay alive and unchanged while fixed is read.
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(buffer);
    const TBuildVersion v = ProgramBuildVersion();
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // Two 16-bit numbers share each field, the first in the high half: 2 and 5 would give
    // 0x00020005. The cast comes before the shift so that it is done on an unsigned 32-bit value.
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD(v.Major) << 16) | v.Minor);
    EXPECT_EQ(fixed->dwFileVersionLS, (DWORD(v.Release) << 16) | v.Build);
    // Another file without a resource still has none.
    EXPECT_EQ(GetFileVersionInfoSizeW(QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Other.exe"), &handle),
              0u);
}

// The version text is split at its dot, so "6.1" becomes major 6 and minor 1, and the build text
// becomes a number. The platform id comes from the machine's facts, not from the registry.
TEST(ProgramProcess, VersionRecordFromTheRegistry) {
    struct TCase {
        const char* Label;
        const char* Version;
        const char* Build;
        UINT PlatformId;
        DWORD Major, Minor, BuildNumber;
    };
    const TCase cases[] = {
        {"Windows 7 SP1", "6.1", "7601", 2, 6, 1, 7601},
        {"XP x64", "5.2", "3790", 2, 5, 2, 3790},
        {"a platform fact", "4.0", "1381", 1, 4, 0, 1381},
    };
    for (const TCase& c : cases) {
        TMachineFixture m;
        // The case's values are written after Windows7 so that they replace its own, and in both
        // registry views so that the result doesn't depend on which one is read.
        m.Windows7()
            .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", c.Version, fv64)
            .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", c.Build,
                   fv64)
            .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", c.Version, fv32)
            .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuildNumber", c.Build,
                   fv32)
            .Facts([&](TMachineFacts& f) { f.PlatformId = c.PlatformId; });
        m.Open();
        OSVERSIONINFOW info;
        ASSERT_TRUE(GetVersionExW(&info)) << c.Label;
        EXPECT_EQ(info.dwMajorVersion, c.Major) << c.Label;
        EXPECT_EQ(info.dwMinorVersion, c.Minor) << c.Label;
        EXPECT_EQ(info.dwBuildNumber, c.BuildNumber) << c.Label;
        EXPECT_EQ(info.dwPlatformId, DWORD(c.PlatformId)) << c.Label;
        // No case sets the service pack, so it must stay the same while the other values change.
        EXPECT_EQ(info.szCSDVersion, QStringLiteral("Service Pack 1")) << c.Label;
    }
    OSVERSIONINFOW wrong;
    // 12 is not the size of the structure, so the call must refuse it.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&wrong));
}

TEST(ProgramProcess, DebuggerErrorModeAndQuitMessages) {
    {
        TMachineFixture m;
        m.Facts([](TMachineFacts& f) { f.DebuggerPresent = 1; });
        m.Open();
        EXPECT_TRUE(IsDebuggerPresent());
    }
    {
        TMachineFixture m;
        m.Facts([](TMachineFacts& f) { f.DebuggerPresent = 0; });
        m.Open();
        EXPECT_FALSE(IsDebuggerPresent());
    }
    // The error mode belongs to the process, so the 0 expected next holds only after a reset.
    // SetErrorMode returns the mode it replaces, which is why each result shows the previous
    // call's value.
    ResetProgramProcess();
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX), UINT(SEM_FAILCRITICALERRORS));
    EXPECT_EQ(GetErrorMode(), UINT(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));

    // The quit message ends a running loop with its code.
    PostQuitMessage(3);
    // The message is posted before any loop runs. It is counted at once and still ends the loop
    // started next, with its own code.
    EXPECT_EQ(PostedQuitMessages(), 1);
    EXPECT_EQ(QCoreApplication::exec(), 3);
    ResetProgramProcess();
    EXPECT_EQ(PostedQuitMessages(), 0);
}

// Writes facts as JSON and opens a machine from them, so a field that is left out on writing or
// reading shows up as a difference.
TEST(ProgramProcess, FactsFileKeepsTheNewFacts) {
    TMachineFacts facts;
    facts.ProgramFile = QStringLiteral("C:\\X\\vexlo.exe");
    facts.PlatformId = 1;
    facts.DebuggerPresent = 0;
    TMachineFixture m;
    m.FactsFile(MachineFactsToJson(facts));
    TMachine* machine = m.Open();
    EXPECT_EQ(machine->Facts().ProgramFile, facts.ProgramFile);
    EXPECT_EQ(machine->Facts().PlatformId, 1u);
    EXPECT_EQ(machine->Facts().DebuggerPresent, 0);
    EXPECT_FALSE(MachineFactsToJson(TMachineFacts()).contains("programFile")) << "defaults are not written";
}

}  // namespace

// Quit messages waiting in the event queue can't be allowed to end a later run. BeginProgramRun
// raises the run number, clears the count and the error mode, and makes the leftovers count for
// nothing.
TEST(ProgramProcess, AQuitMessageOfAnEndedRunEndsNoLaterRun) {
    ResetProgramProcess();
    PostQuitMessage(4);
    EXPECT_EQ(QCoreApplication::exec(), 4);
    // Two more posted by the run that has ended, waiting for the next loop.
    PostQuitMessage(5);
    PostQuitMessage(6);
    const int run = ProgramRun();
    BeginProgramRun();
    EXPECT_EQ(ProgramRun(), run + 1);
    EXPECT_EQ(PostedQuitMessages(), 0);
    EXPECT_EQ(GetErrorMode(), 0u);
    // The two left over are passed by; the new run's own, posted later, ends the loop.
    bool posted = false;
    // The delay lets the loop meet the leftover 5 and 6 first. If either still worked, exec would
    // return that code with posted still false.
    QTimer::singleShot(30, [&] {
        posted = true;
        PostQuitMessage(7);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_TRUE(posted);
    // Only the message of the new run is counted, not the two that were passed by.
    EXPECT_EQ(PostedQuitMessages(), 1);
    ResetProgramProcess();
}

// The request has to survive BeginProgramRun, since the new run is the one that asks about it.
// Taking it clears it, and so does a full reset.
TEST(ProgramProcess, ARestartRequestIsTakenOnce) {
    ResetProgramProcess();
    EXPECT_FALSE(ProgramRestartRequested());
    RequestProgramRestart();
    BeginProgramRun();
    EXPECT_TRUE(ProgramRestartRequested()) << "a new run keeps the request";
    EXPECT_TRUE(TakeProgramRestartRequest());
    EXPECT_FALSE(TakeProgramRestartRequest());
    RequestProgramRestart();
    ResetProgramProcess();
    EXPECT_FALSE(ProgramRestartRequested());
}
