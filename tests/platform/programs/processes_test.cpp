/*
 * Checks process, module, token and locale calls with Win32 names against a machine described in
 * the test rather than the real one. A typical test fills a TMachineFixture, opens it, makes the
 * calls and compares both the results and the code left for GetLastError. The description has to
 * be complete before Open, because the calls answer from the opened machine. AddProcesses supplies
 * one shared set of processes, so the ids, paths and error codes expected in several tests depend
 * on it.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/localized_strings.h"
#include "platform/processes.h"
#include "support/machine_fixture.h"

namespace {

// The four entries differ in what can be read from them: 4 has no full path, 100 lists two
// modules, 200 is marked 64-bit by the last argument, and 300 has a path but no module list.
// Changing one alters expected values in several tests below.
void AddProcesses(TMachineFixture& M) {
    M.Process(4, 0, QStringLiteral("System"))
        .Process(100, 4, QStringLiteral("C:\\windows\\explorer.exe"),
                 {QStringLiteral("C:\\windows\\explorer.exe"),
                  QStringLiteral("C:\\windows\\syswow64\\user32.dll")})
        .Process(200, 100, QStringLiteral("C:\\Program Files\\Tool\\tool64.exe"), {}, true)
        .Process(300, 100, QStringLiteral("C:\\Program Files (x86)\\App\\app.exe"));
}

// Walks one kind of snapshot and returns the names in the order given. A snapshot that can't be
// made becomes a single entry such as "<error 87>", so a test can compare success and failure with
// the same kind of list. Modules must agree with Flags, since it picks which pair of calls does
// the walk.
QStringList SnapshotNames(DWORD Flags, DWORD Pid, bool Modules) {
    QStringList names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(Flags, Pid);
    if (snapshot == INVALID_HANDLE_VALUE) return {QStringLiteral("<error %1>").arg(GetLastError())};
    if (Modules) {
        MODULEENTRY32W entry;
        // The size has to be set before the first call, which uses it to judge whether the
        // caller's structure is large enough.
        entry.dwSize = sizeof(entry);
        for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
            names << entry.szExePath;
    } else {
        PROCESSENTRY32W entry;
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
            names << entry.szExeFile;
    }
    // The loops stop on a zero result, which means either the end of the list or a failure. Only
    // this code proves the list is complete, and it must be read before CloseHandle can change it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    CloseHandle(snapshot);
    return names;
}

// Process 100 was added with a full path but comes back as "explorer.exe". The list also keeps the
// order in which the processes were added.
TEST(ToolHelp, ProcessSnapshotGivesBareFileNames) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPPROCESS, 0, false),
              QStringList({"System", "explorer.exe", "tool64.exe", "app.exe"}));
}

TEST(ToolHelp, ModuleSnapshotReachesOnly32BitProcessesWithKnownPaths) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPMODULE, 100, true),
              QStringList({"C:\\windows\\explorer.exe", "C:\\windows\\syswow64\\user32.dll"}));
    // Process 300 was added without modules, yet its own executable is listed as its one module.
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPMODULE, 300, true),
              QStringList({"C:\\Program Files (x86)\\App\\app.exe"}));
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPMODULE, 200, true), QStringList({"<error 299>"}));  // 64-bit
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPMODULE, 4, true), QStringList({"<error 5>"}));      // hidden path
    // No process has the id 999, so the snapshot itself fails with 87, ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SnapshotNames(TH32CS_SNAPMODULE, 999, true), QStringList({"<error 87>"}));
}

TEST(ToolHelp, RefusesASmallEntryAndAForeignHandle) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    // Four bytes hold only the size field itself, so the call must refuse the structure instead of
    // writing a whole entry into it.
    entry.dwSize = 4;
    EXPECT_FALSE(Process32FirstW(snapshot, &entry));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    MODULEENTRY32W module;
    module.dwSize = sizeof(module);
    EXPECT_FALSE(Module32FirstW(snapshot, &module));  // no modules were asked for
    CloseHandle(snapshot);
    // The entry still carries the size 4 refused above, but the error is now about the handle. The
    // handle is therefore checked before the size.
    EXPECT_FALSE(Process32FirstW(snapshot, &entry));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(ProcessStatus, EnumeratesOpensAndReadsTheFirstModule) {
    TMachineFixture m;
    AddProcesses(m.Windows7());
    m.Open();
    DWORD ids[8];
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcesses(ids, sizeof(ids), &needed));
    ASSERT_EQ(needed, 4 * sizeof(DWORD));
    EXPECT_EQ(ids[0], 4u);
    // With room for two of the four ids the call still succeeds and reports 8 bytes. A caller
    // can't see from this that ids were left out; a completely filled array is the only hint.
    DWORD two[2];
    ASSERT_TRUE(EnumProcesses(two, sizeof(two), &needed));
    EXPECT_EQ(needed, 2 * sizeof(DWORD));  // as much as fits

    // Two different refusals: process 4 exists but may not be opened, while id 0 is rejected as a
    // parameter.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, 0, 4), HANDLE(0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, 0, 0), HANDLE(0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    const HANDLE explorer = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, 0, 100);
    ASSERT_NE(explorer, HANDLE(0));
    HMODULE modules[4] = {};
    ASSERT_TRUE(EnumProcessModules(explorer, modules, sizeof(modules), &needed));
    EXPECT_EQ(needed, 2 * sizeof(HMODULE));
    QString name;
    // The result counts characters without the terminator: "C:\windows\explorer.exe" has 23.
    EXPECT_EQ(GetModuleFileNameExW(explorer, modules[0], &name, 300), 23u);
    EXPECT_EQ(name, "C:\\windows\\explorer.exe");
    // The room includes the terminator, so 11 leaves 10 characters, exactly "C:\windows".
    EXPECT_EQ(GetModuleFileNameExW(explorer, modules[1], &name, 11), 10u);  // cut to the room
    EXPECT_EQ(name, "C:\\windows");
    EXPECT_EQ(GetModuleBaseNameW(explorer, modules[1], &name, 300), 10u);
    EXPECT_EQ(name, "user32.dll");
    // A value next to a real module handle belongs to no module and must give 0, not the nearest
    // name.
    EXPECT_EQ(GetModuleFileNameExW(explorer, modules[1] + 1, &name, 300), 0u);
    CloseHandle(explorer);

    const HANDLE tool = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, 0, 200);
    ASSERT_NE(tool, HANDLE(0));
    // Opening the 64-bit process works even with the read right; it is listing its modules that
    // fails.
    EXPECT_FALSE(EnumProcessModules(tool, modules, sizeof(modules), &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PARTIAL_COPY));
    CloseHandle(tool);

    // Opened without PROCESS_VM_READ. Module 0 stands for the process's own executable, and even
    // that name needs the missing right.
    const HANDLE queryOnly = OpenProcess(PROCESS_QUERY_INFORMATION, 0, 300);
    EXPECT_EQ(GetModuleFileNameExW(queryOnly, 0, &name, 300), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(queryOnly);
}

// Buffer must hold what GetTokenInformation wrote for TokenGroups: a count followed by the group
// records. The administrators SID is built afresh and compared by content with each group until
// one matches.
bool TokenHasAdmins(const QByteArray& Buffer) {
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(Buffer.constData());
    // The records are reached through the offset of Groups because padding may lie between the
    // count and the first record.
    const auto* entries =
        reinterpret_cast<const SID_AND_ATTRIBUTES*>(Buffer.constData() + offsetof(TOKEN_GROUPS, Groups));
    PSID admins = nullptr;
    // Only the first two of the eight sub-authorities count, as the 2 says. EXPECT is used because
    // ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i) found = found || EqualSid(entries[i].Sid, admins);
    FreeSid(admins);
    return found;
}

// Follows the usual order of a program asking for its groups: try the thread's token, fall back to
// the process's, ask for the size, then fetch the data.
QByteArray ProcessTokenGroups() {
    HANDLE token = 0;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, 1, &token));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_TOKEN));
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // The call without a buffer is meant to fail; it delivers the size that the second call needs.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    QByteArray buffer(qsizetype(needed), '\0');
    EXPECT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &needed));
    CloseHandle(token);
    return buffer;
}

// Runs with both settings, so an answer that ignores the fixture fails in one of the rounds.
TEST(Token, HoldsTheAdministratorsGroupOnlyForAnAdministrator) {
    for (bool admin : {true, false}) {
        TMachineFixture m;
        m.Windows7().Administrator(admin);
        m.Open();
        EXPECT_EQ(TokenHasAdmins(ProcessTokenGroups()), admin) << admin;
    }
}

// The first two SIDs are separate allocations with equal values, so comparing pointers would fail
// here. The third differs only in its last sub-authority.
TEST(Token, SidsCompareByContent) {
    PSID a = nullptr, b = nullptr, c = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &a));
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, 32, 544, 0, 0, 0, 0, 0, 0, &b));
    ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, 32, 545, 0, 0, 0, 0, 0, 0, &c));
    EXPECT_TRUE(EqualSid(a, b));
    EXPECT_FALSE(EqualSid(a, c));
    // A SID has 8 fixed bytes and 4 for each sub-authority: 8 + 2 * 4 = 16.
    EXPECT_EQ(GetLengthSid(a), 16u);
    FreeSid(a);
    FreeSid(b);
    FreeSid(c);
}

TEST(Modules, LoadedSystemLibrariesAnswerTheirStrings) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    // The name is matched without regard to case, and a missing ".dll" is filled in, so both
    // spellings give the same handle.
    const HMODULE user32 = GetModuleHandleW(QStringLiteral("USER32"));
    ASSERT_NE(user32, HMODULE(0));
    EXPECT_EQ(GetModuleHandleW(QStringLiteral("user32.dll")), user32);
    EXPECT_EQ(GetModuleHandleW(QStringLiteral("srclient")), HMODULE(0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    QString text;
    EXPECT_EQ(LoadStringW(user32, 805, &text, 1024), 4);
    EXPECT_EQ(text, "&Yes");
    // Room for 3 includes the terminator, so "&Yes" is cut to two characters and the result is 2.
    // Cutting is no failure here.
    EXPECT_EQ(LoadStringW(user32, 805, &text, 3), 2);
    EXPECT_EQ(text, "&Y");
    EXPECT_EQ(LoadStringW(user32, 4711, &text, 1024), 0);
    EXPECT_EQ(LoadStringW(HMODULE(0x1234), 805, &text, 1024), 0);
}

// The German text for de-AT shows that a regional locale is served by its language.
TEST(Modules, StringsFollowTheMachineLanguage) {
    struct TCase {
        const char* Locale;
        const char* Module;
        UINT Ident;
        const char16_t* Expected;
    };
    const TCase cases[] = {
        {"de-DE", "user32", 806, u"&Nein"},
        {"de-AT", "shell32", 50116, u"&Weiter >"},
        {"fr-FR", "user32", 810, u"&Continuer"},
        {"ja-JP", "user32", 800, u"OK"},  // English when missing
    };
    for (const TCase& c : cases) {
        TMachineFixture m;
        m.Windows7().Facts([&](TMachineFacts& f) { f.Locale = QLatin1String(c.Locale); });
        m.Open();
        QString text;
        // The result isn't checked: text starts empty, so a failed load shows up in the
        // comparison.
        LoadStringW(GetModuleHandleW(QLatin1String(c.Module)), c.Ident, &text, 1024);
        EXPECT_EQ(text, QString::fromUtf16(c.Expected)) << c.Locale;
    }
}

}  // namespace

TEST(ProcessStatus, IsWow64ProcessAnswersForThe32BitProcessesOfA64BitMachine) {
    struct TCase {
        const char* Label;
        bool Win64;
        DWORD Pid;  // 0: the program itself
        BOOL Expected;
    };
    constexpr TCase kCases[] = {
        {"the program on a 64-bit machine", true, 0, 1},
        {"the program on a 32-bit machine", false, 0, 0},
        {"a 32-bit process on a 64-bit machine", true, 300, 1},
        {"a 64-bit process", true, 200, 0},
    };
    for (const TCase& c : kCases) {
        TMachineFixture m;
        m.Win64(c.Win64);
        AddProcesses(m);
        ASSERT_TRUE(m.Open()) << c.Label;
        // GetCurrentProcess gives a pseudo-handle that needs no closing, so only a handle from
        // OpenProcess is closed below.
        const HANDLE process = c.Pid ? OpenProcess(PROCESS_QUERY_INFORMATION, 0, c.Pid) : GetCurrentProcess();
        ASSERT_NE(process, HANDLE(0)) << c.Label;
        // 7 is neither expected answer, so a call that succeeds without writing its result is
        // noticed.
        BOOL wow64 = 7;
        EXPECT_TRUE(IsWow64Process(process, &wow64)) << c.Label;
        EXPECT_EQ(wow64, c.Expected) << c.Label;
        if (c.Pid) CloseHandle(process);
    }
}

TEST(ProcessStatus, IsWow64ProcessRefusesWhatItCannotAnswer) {
    BOOL wow64 = 0;
    // No machine is open yet, so even the program's own handle gets no answer. The fixture must
    // stay below this check.
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    TMachineFixture m;
    ASSERT_TRUE(m.Open());
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(IsWow64Process(HANDLE(0x4242), &wow64));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(Modules, GetUserDefaultLocaleNameAnswersTheMachinesLocale) {
    QString name;
    EXPECT_EQ(GetUserDefaultLocaleName(&name, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    TMachineFixture m;
    m.Facts([](TMachineFacts& f) { f.Locale = QStringLiteral("de-DE"); });
    ASSERT_TRUE(m.Open());
    // Unlike GetModuleFileNameExW, this count includes the terminator: five characters and one
    // make 6.
    EXPECT_EQ(GetUserDefaultLocaleName(&name, LOCALE_NAME_MAX_LENGTH), 6);
    EXPECT_EQ(name, QStringLiteral("de-DE"));
    // One place too few makes the call fail; a locale name is not cut as a loaded string is.
    EXPECT_EQ(GetUserDefaultLocaleName(&name, 5), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}
