/*
 * Checks privilege lookup, enabling and disabling privileges on the process token, and ending the
 * session, which depends on them. One builds a single-privilege request and Token opens the
 * process token that AdjustTokenPrivileges changes; PrivilegeEnabled then shows the effect.
 * ExitWindowsEx is judged by its journal and by the message boxes shown, both of which outlast a
 * single call.
 */
#include <gtest/gtest.h>

#include "platform/exit_windows.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/privileges.h"
#include "platform/processes.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

TOKEN_PRIVILEGES One(const QString& Name, DWORD Attributes) {
    TOKEN_PRIVILEGES p;
    p.PrivilegeCount = 1;
    // The empty system name means the local machine. A failed lookup is reported but does not stop
    // the caller.
    EXPECT_TRUE(LookupPrivilegeValueW(QString(), Name, &p.Privileges[0].Luid)) << Name.toStdString();
    p.Privileges[0].Attributes = Attributes;
    return p;
}

// The caller owns the handle and must close it. The default access covers both changing privileges
// and reading the earlier state.
HANDLE Token(DWORD Access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
    HANDLE token = 0;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), Access, &token));
    return token;
}

TEST(Privileges, NamesAreLookedUpAsWindowsNumbersThem) {
    struct {
        const char* Name;
        BOOL Found;
        DWORD Id;
        DWORD Error;
    } cases[] = {
        {"SeShutdownPrivilege", 1, 19, 0},
        {"seshutdownprivilege", 1, 19, 0},
        {"SeBackupPrivilege", 1, 17, 0},
        {"SeDebugPrivilege", 1, 20, 0},
        {"SeNoSuchPrivilege", 0, 0, ERROR_NO_SUCH_PRIVILEGE},
        {"", 0, 0, ERROR_NO_SUCH_PRIVILEGE},
    };
    for (const auto& c : cases) {
        LUID luid;
        EXPECT_EQ(LookupPrivilegeValueW(QString(), QString::fromLatin1(c.Name), &luid), c.Found) << c.Name;
        if (c.Found) {
            EXPECT_EQ(luid.LowPart, c.Id) << c.Name;
            EXPECT_EQ(luid.HighPart, 0) << c.Name;
        } else {
            EXPECT_EQ(GetLastError(), c.Error) << c.Name;
        }
    }
    LUID luid;
    // The privilege name is valid here, so the error comes from the system name alone.
    EXPECT_FALSE(
        LookupPrivilegeValueW(QStringLiteral("\\\\other"), QStringLiteral("SeShutdownPrivilege"), &luid));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_NETPATH));
}

TEST(Privileges, AHeldPrivilegeIsEnabledAndOneNotHeldIsReportedAsNotAllAssigned) {
    TMachineFixture m;
    m.Privileges(true, false, true);
    m.Open();
    const HANDLE token = Token();
    EXPECT_TRUE(PrivilegeEnabled(QStringLiteral("SeChangeNotifyPrivilege")));
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")));

    // Held: enabled, with the earlier state in a 16-byte buffer.
    TOKEN_PRIVILEGES shutdown = One(QStringLiteral("SeShutdownPrivilege"), SE_PRIVILEGE_ENABLED);
    TOKEN_PRIVILEGES previous;
    DWORD length = 0;
    // A leftover value no call here would set, so the ERROR_SUCCESS below proves that
    // AdjustTokenPrivileges resets the last error even when it succeeds.
    SetLastError(12345);
    // 4 bytes of count, 8 of LUID and 4 of attributes; the lengths expected below rest on this.
    ASSERT_EQ(sizeof(TOKEN_PRIVILEGES), 16u);
    EXPECT_TRUE(AdjustTokenPrivileges(token, 0, &shutdown, sizeof previous, &previous, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")));
    EXPECT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
    EXPECT_EQ(previous.Privileges[0].Attributes, 0u);
    EXPECT_EQ(length, 16u);

    // Not held: success all the same, with ERROR_NOT_ALL_ASSIGNED and nothing changed.
    TOKEN_PRIVILEGES restore = One(QStringLiteral("SeRestorePrivilege"), SE_PRIVILEGE_ENABLED);
    // The return value alone can't tell this from a full success, so callers must read
    // GetLastError. previous lists only privileges that changed, hence its count of 0.
    EXPECT_TRUE(AdjustTokenPrivileges(token, 0, &restore, sizeof previous, &previous, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ALL_ASSIGNED));
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeRestorePrivilege")));
    EXPECT_EQ(previous.PrivilegeCount, 0u);

    // Disabled again.
    shutdown.Privileges[0].Attributes = 0;
    EXPECT_TRUE(AdjustTokenPrivileges(token, 0, &shutdown, 0, nullptr, nullptr));
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")));

    // Disable all.
    EXPECT_TRUE(AdjustTokenPrivileges(token, 1, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeChangeNotifyPrivilege")));
    CloseHandle(token);
}

TEST(Privileges, TheTokenNeedsTheRightToAdjustAndABufferLargeEnough) {
    TMachineFixture m;
    m.Open();
    TOKEN_PRIVILEGES shutdown = One(QStringLiteral("SeShutdownPrivilege"), SE_PRIVILEGE_ENABLED);

    const HANDLE queryOnly = Token(TOKEN_QUERY);
    EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, 0, &shutdown, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(queryOnly);

    const HANDLE token = Token();
    TOKEN_PRIVILEGES previous;
    DWORD length = 0;
    // 4 bytes can't hold the 16-byte earlier state. The call reports the size needed and fails
    // before changing anything, so the privilege stays disabled.
    EXPECT_FALSE(AdjustTokenPrivileges(token, 0, &shutdown, 4, &previous, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 16u);
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")));
    CloseHandle(token);

    EXPECT_FALSE(AdjustTokenPrivileges(0x4444, 0, &shutdown, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(ExitWindows, OnlyJournalledAndShownAndOnlyWithTheShutdownPrivilegeEnabled) {
    TMachineFixture m;
    m.Open();

    // Refused because the privilege is not enabled yet. The attempt still enters the journal, but
    // no message box appears.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_TRUE(TestMessageBox().Shown().empty());

    const HANDLE token = Token();
    TOKEN_PRIVILEGES shutdown = One(QStringLiteral("SeShutdownPrivilege"), SE_PRIVILEGE_ENABLED);
    EXPECT_TRUE(AdjustTokenPrivileges(token, 0, &shutdown, 0, nullptr, nullptr));
    // Closing the handle does not undo the change: the privilege state belongs to the process
    // token, not to this handle.
    CloseHandle(token);
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_TRUE(ExitWindowsEx(EWX_LOGOFF, 7));

    const std::vector<TSessionEnd> journal = SessionEndJournal();
    // Three attempts are recorded, the refused one included, against two message boxes below.
    ASSERT_EQ(journal.size(), 3u);
    // EWX_REBOOT is 2 and EWX_FORCE is 4, which together give 6.
    EXPECT_EQ(journal[0].Flags, 6u);
    EXPECT_FALSE(journal[0].Granted);
    EXPECT_EQ(journal[1].Flags, 6u);
    EXPECT_TRUE(journal[1].Granted);
    EXPECT_EQ(journal[2].Reason, 7u);
    ASSERT_EQ(TestMessageBox().Shown().size(), 2u);
    EXPECT_TRUE(TestMessageBox().ShownTexts()[0].contains(QStringLiteral("restart")));
    // The journal is shared, and the exact count above needs it to start empty, so it is cleared
    // for whatever runs next.
    ClearSessionEndJournal();
    EXPECT_TRUE(SessionEndJournal().empty());
}

}  // namespace
