/*
 * Checks which way ShellExecuteW sends a request: to the browser, to a message that only shows it,
 * to a restart of the program itself, or to a refusal. Every call must leave one journal entry,
 * which the tests compare with the return value and with what the test opener and message box
 * recorded. Those recorders, the journal and the restart request are shared by the whole process,
 * so the table tests reset them before each case.
 */
#include <gtest/gtest.h>

#include "platform/program_process.h"
#include "platform/shell_execute.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

TEST(ShellExecute, AddressesGoToTheBrowserAndEverythingElseOnlyToTheJournal) {
    struct TCase {
        const char* What;
        const char* Verb;
        const char* File;
        TShellOutcome Outcome;
        bool ToBrowser;
        bool Shown;
    };
    const TCase cases[] = {
        {"http", "open", "http://example.com/a?b=1", soBrowser, true, false},
        {"https in capitals", "open", "HTTPS://Example.com/", soBrowser, true, false},
        {"mailto", "", "mailto:someone@example.com", soBrowser, true, false},
        {"a program", "open", "C:\\Windows\\notepad.exe", soShown, false, true},
        {"a file address", "open", "file:///etc/passwd", soShown, false, true},
        {"ftp is no browser address here", "open", "ftp://example.com/x", soShown, false, true},
        {"a scheme that runs things", "open", "javascript:alert(1)", soShown, false, true},
        {"http without a host", "open", "http:///x", soShown, false, true},
        {"a bare path", "open", "/bin/sh", soShown, false, true},
        {"another verb", "runas", "C:\\Windows\\regedit.exe", soRefused, false, false},
        {"an empty file", "open", "  ", soRefused, false, false},
    };
    for (const TCase& c : cases) {
        TestUrlOpener().Clear();
        TestMessageBox().Clear();
        ClearShellJournal();
        // The parameters, folder and show command are the same in each case, so the journal has to
        // carry them unchanged whatever the outcome.
        const HINSTANCE result = ShellExecuteW(0, QString::fromLatin1(c.Verb), QString::fromLatin1(c.File),
                                               QStringLiteral("-x"), QStringLiteral("C:\\"), SW_SHOWNORMAL);
        const std::vector<TShellStart> journal = ShellJournal();
        // Stops the test on a wrong count, because the checks below read the first entry.
        ASSERT_EQ(journal.size(), 1u) << c.What;
        EXPECT_EQ(journal[0].Outcome, c.Outcome) << c.What;
        EXPECT_EQ(journal[0].File, QString::fromLatin1(c.File)) << c.What;
        EXPECT_EQ(journal[0].Parameters, QStringLiteral("-x")) << c.What;
        EXPECT_EQ(journal[0].Directory, QStringLiteral("C:\\")) << c.What;
        EXPECT_EQ(journal[0].ShowCmd, int(SW_SHOWNORMAL)) << c.What;
        EXPECT_EQ(TestUrlOpener().Opened().size(), c.ToBrowser ? 1u : 0u) << c.What;
        if (c.ToBrowser) {
            EXPECT_EQ(TestUrlOpener().Opened()[0], QUrl(QString::fromLatin1(c.File))) << c.What;
        }
        ASSERT_EQ(TestMessageBox().Shown().size(), c.Shown ? 1u : 0u) << c.What;
        if (c.Shown) {
            EXPECT_TRUE(TestMessageBox().ShownTexts()[0].contains(QString::fromLatin1(c.File))) << c.What;
        }
        // As in the Windows API, values above 32 mean success. A request that was only shown still
        // reports success to its caller.
        EXPECT_EQ(result > 32, c.Outcome == soBrowser || c.Outcome == soShown) << c.What;
    }
}

// The program's own file starts it anew in this process: nothing is shown and
// nothing runs on the host; any other program is only shown.
TEST(ShellExecute, TheProgramsOwnFileRequestsARestart) {
    TMachineFixture m;
    m.Windows7().Facts([](TMachineFacts& f) {
        f.ProgramFile = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Vexlo.exe");
    });
    m.Open();
    struct TCase {
        const char* What;
        QString File;
        bool Restart;
    };
    // Letter case, surrounding blanks and one pair of quotes do not matter when the file is
    // compared with ProgramFile. A neighbour in the same folder, or the folder alone, must not
    // count as the program.
    const TCase cases[] = {
        {"as it is", "C:\\Program Files (x86)\\Vexlo\\Vexlo.exe", true},
        {"in other letter case", "c:\\PROGRAM FILES (X86)\\vexlo\\VEXLO.EXE", true},
        {"quoted, with blanks", "  \"C:\\Program Files (x86)\\Vexlo\\Vexlo.exe\"  ", true},
        {"another program of its folder", "C:\\Program Files (x86)\\Vexlo\\Uninstall.exe", false},
        {"its folder", "C:\\Program Files (x86)\\Vexlo\\", false},
    };
    for (const TCase& c : cases) {
        // A restart request stays set until it is reset, so without this the cases expecting none
        // would see the one left by the case before.
        ResetProgramProcess();
        TestMessageBox().Clear();
        ClearShellJournal();
        // The empty verb is accepted as the default one.
        EXPECT_GT(ShellExecuteW(0, QString(), c.File, QString(), QString(), SW_SHOW), HINSTANCE(32))
            << c.What;
        const std::vector<TShellStart> journal = ShellJournal();
        ASSERT_EQ(journal.size(), 1u) << c.What;
        EXPECT_EQ(journal[0].Outcome, c.Restart ? soRestart : soShown) << c.What;
        EXPECT_EQ(ProgramRestartRequested(), c.Restart) << c.What;
        EXPECT_EQ(TestMessageBox().Shown().size(), c.Restart ? 0u : 1u) << c.What;
    }
    // Leaves no restart request pending for the tests that follow.
    ResetProgramProcess();
}

TEST(ShellExecute, ARefusedAddressIsAFailure) {
    // Makes the opener answer that it could not open the address. The request still goes into the
    // journal, with an outcome of its own.
    TestUrlOpener().Result = false;
    EXPECT_EQ(ShellExecuteW(0, QStringLiteral("open"), QStringLiteral("https://example.com")),
              SE_ERR_NOASSOC);
    ASSERT_EQ(ShellJournal().size(), 1u);
    EXPECT_EQ(ShellJournal()[0].Outcome, soBrowserFailed);
}

TEST(ShellExecute, TheTestsNeverReachTheDesktop) {
    EXPECT_EQ(&UrlOpener(), static_cast<TUrlOpener*>(&TestUrlOpener()));
    // A null pointer brings back the opener that reaches the real desktop. It is only looked at
    // here, and the test opener must be put back below, or later tests would open addresses for
    // real.
    SetUrlOpener(nullptr);
    EXPECT_NE(dynamic_cast<TDesktopUrlOpener*>(&UrlOpener()), nullptr);
    SetUrlOpener(&TestUrlOpener());
}

}  // namespace
