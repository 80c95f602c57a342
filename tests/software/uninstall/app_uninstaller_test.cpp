// The runner's tables: its word lists, the other forms of a command it
// tries, the program file it reads from a command, the security software it
// leaves alone, the run loop's results, and the finding and ending of the
// uninstaller's processes and windows on small machines.
#include <QWidget>

#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/window_api.h"
#include "uninstall_support.h"

namespace {

const QString kFoo = QStringLiteral("C:\\Program Files (x86)\\Foo\\");
const QString kCode = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

QStringList Words(const TStringList& List) {
    return List.ToStringList();
}

// Works on its own copy and compares lower-cased words by the rules of the locale, so "ja" comes
// before "Next" and "OK". The words themselves keep their case. Words that differ only in case
// would have no fixed order, as std::sort is not stable.
QStringList SortedNoCase(QStringList Words) {
    std::sort(Words.begin(), Words.end(), [](const QString& A, const QString& B) {
        return QString::localeAwareCompare(A.toLower(), B.toLower()) < 0;
    });
    return Words;
}

}  // namespace

TEST(AppUninstallerWords, BuiltInListsAreSortedWithoutCaseAndTheWizardsWordsJoinOnce) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    const QStringList next = {
        "OK",         "Next",           "Yes",          "Start",   "Continue",  "Proceed",
        "Jatka",      "Kyllä",          "Seuraava",     "nächste", "Weiter",    "ja",
        "fortsetzen", "deinstallieren", "entfernen",    "starten", "suivant",   "oui",
        "continuer",  "désinstaller",   "desinstaller", "enlever", "commencer", "bien"};
    // One row for each built-in list. The expected words may stand in any order here, since they
    // are sorted before the comparison.
    struct TCase {
        const TStringList& List;
        QStringList Expected;
    } cases[] = {
        {u.NextButtonStrings(), next},
        {u.FinishButtonStrings(), {"Uninstall", "Finish", "Poista asennus", "Poistaasennus", "Poista"}},
        {u.CloseButtonStrings(),
         {"Close", "Done", "Sulje", "Valmis", "schließen", "Fertig stellen", "Fertigstellen", "fermer"}},
        {u.NoButtonStrings(), {"No", "Abort", "Ei", "Peruuta"}},
        {u.RebootStrings(), {"Reboot", "Restart"}},
    };
    for (const TCase& c : cases) EXPECT_EQ(Words(c.List), SortedNoCase(c.Expected));

    TAppUninstaller::TLocalizedWords words;
    words.SystemNext = {"&Next >", "Yes"};
    words.SystemNo = {"No"};
    words.SystemFinish = {"OK"};
    // Of the five words meant for the next list only "&Next >" is new: "Yes", "Weiter" and
    // "Continue" are there already and the empty one is dropped. The ampersand stays part of the
    // word.
    words.Next = {"Weiter", "", "Continue"};
    words.Finish = {"Finish"};
    words.Close = {"Close"};
    words.No = {"Cancel", ""};
    words.Reboot = {"Neustart"};
    u.AddWizardButtonWords(words);
    const QStringList nextAfter = Words(u.NextButtonStrings());
    EXPECT_EQ(nextAfter.count(QStringLiteral("Yes")), 1);
    // "Uninstall" joins the next list as well, although it is not among the words passed in.
    EXPECT_EQ(nextAfter, SortedNoCase(next + QStringList{"&Next >", "Uninstall"}));
    // "OK" is added although the next list has it too, so a word is kept out only when its own
    // list already holds it.
    EXPECT_EQ(Words(u.FinishButtonStrings()),
              SortedNoCase({"Uninstall", "Finish", "Poista asennus", "Poistaasennus", "Poista", "OK"}));
    EXPECT_EQ(Words(u.NoButtonStrings()), SortedNoCase({"No", "Abort", "Ei", "Peruuta", "Cancel"}));
    EXPECT_EQ(Words(u.RebootStrings()), SortedNoCase({"Reboot", "Restart", "Neustart"}));
    // An empty word is never added.
    u.AddLocalizedCloseString(QString());
    EXPECT_FALSE(Words(u.CloseButtonStrings()).contains(QString()));
}

TEST(AppUninstallerSetup, LogsTheFoldersAndTakesBothProgramFilesFolders) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    EXPECT_EQ(u.ProgramFilesDir1(), QStringLiteral("C:\\Program Files (x86)\\"));
    EXPECT_EQ(u.ProgramFilesDir2(), QStringLiteral("C:\\Program Files (x86)\\"));
    EXPECT_TRUE(r.Logged(QStringLiteral("ProgramFilesDir1: C:\\Program Files (x86)\\")));
    // The prefix ends in a line break, so the heading and the folders below it are one log entry,
    // with the first folder on its own line.
    EXPECT_EQ(r.Starting(QStringLiteral("ProgramDirs: \n")).size(), 1);
    EXPECT_EQ(r.Starting(QStringLiteral("DesktopDirs: ")).size(), 1);
    EXPECT_EQ(r.Starting(QStringLiteral("StartmenuDirs: ")).size(), 1);
}

TEST(AppUninstallerExename, IsReadFromTheCommand) {
    const struct {
        const char* Command;
        const char* Exe;
    } cases[] = {
        {"\"C:\\Program Files\\Foo\\unins000.exe\"", "C:\\Program Files\\Foo\\unins000.exe"},
        {"\"C:\\Program Files\\Foo\\uninst.exe\" /S _?=C:\\x", "C:\\Program Files\\Foo\\uninst.exe"},
        {"MsiExec.exe /X{1}", "MsiExec.exe"},
        {"  'C:\\A&B\\Un.EXE' ", "C:\\AB\\Un.EXE"},
        {"rundll32.exe C:\\x.dll,Uninstall", "rundll32.exe"},
        {"run C:\\tools\\u.exe now", "C:\\tools\\u.exe"},
        {"\\\\server\\share\\", "server\\share"},
        {"", ""},
        {"\"", ""},
        {"noexe /x", "noexe /x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TAppUninstaller::ExtractUninstallerExename(QString::fromUtf8(c.Command)),
                  QString::fromUtf8(c.Exe))
            << c.Command;
}

TEST(AppUninstallerRun, SecuritySoftwareInAnyCaseGives180AndNothingStartsOrGoes) {
    const char* names[] = {"AVAST! Free",           "Anti-Virus Pro",       "BitDefender 2012",
                           "Norton Security Suite", "avira desktop",        "KASPERSKY Internet",
                           "McAfee Agent",          "TuneUp utilities 2014"};
    for (const char* name : names) {
        // Each name gets a new machine, so nothing ended or removed for one name can influence the
        // next.
        TUninstallRun r;
        r.M.StandIn(kFoo + "uninstall.exe", NsisLikeUninstaller(TRemoval()));
        r.M.File(kFoo + "foo.exe", "MZ");
        TAppUninstaller& u = r.Open();
        r.App.Name = QString::fromUtf8(name);
        r.App.InstallPath = kFoo;
        r.App.Uninstaller = u'"' + kFoo + "uninstall.exe\"";
        r.App.UninstallerExe = kFoo + "uninstall.exe";
        EXPECT_EQ(u.Run(true, true, 30), 180) << name;
        EXPECT_TRUE(r.Starting(QStringLiteral("Starting Uninstaller")).isEmpty()) << name;
        EXPECT_TRUE(PathExists(kFoo + "foo.exe")) << name;
        EXPECT_TRUE(PidsNamed(QStringLiteral("uninstall.exe")).isEmpty()) << name;
    }
}

// The other forms of a command that automatic mode tries when the first did
// nothing, each with the line it logs; none of the files exist.
TEST(AppUninstallerRun, AlternativesAreTriedInTheirOrderWithTheirLines) {
    // A command that names its program without a folder is tried in these two folders, the Windows
    // folder first and then system32.
    const QString win = QStringLiteral("C:\\windows\\"), sys = QStringLiteral("C:\\windows\\system32\\");
    // Command becomes the program's Uninstaller and Exe its UninstallerExe. In every row the last
    // value tried is Exe itself, even when it is empty.
    struct TCase {
        QString Command, Exe;
        QStringList Tried;  // the "AlternateRun: NU" values
        QStringList Skips;  // the skip and update lines, in order
    };
    // The two paths differ only in the Program Files folder. A command below one of them is tried
    // first with the other folder put in its place, in both directions.
    const QString x86 = QStringLiteral("C:\\Program Files (x86)\\Foo\\u.exe");
    const QString native = QStringLiteral("C:\\Program Files\\Foo\\u.exe");
    // For a quoted command the second form loses quotes only at its two ends, so the command with
    // /S keeps the quote after u.exe while the one without a switch loses both. In the MsiExec
    // rows the tried value is still the old command; the "Updated to" line shows what it became,
    // with the product code kept and the switches replaced by /passive /norestart. "Skip1..."
    // belongs to the row that ends in a bare MsiExec.exe, "Skip2..." to the one where Exe equals
    // the command apart from case.
    const TCase cases[] = {
        {x86, QStringLiteral("C:\\Other\\u.exe"), {native, "C:\\Other\\u.exe"}, {}},
        {native, QString(), {x86, QString()}, {}},
        {u'"' + x86 + "\" /S", x86, {u'"' + native + "\" /S", x86 + "\" /S", x86}, {}},
        {"\"" + x86 + "\"", x86, {u'"' + native + u'"', x86, x86}, {}},
        {"unwise.exe /u", QString(), {win + "unwise.exe /u", sys + "unwise.exe /u", QString()}, {}},
        {"MsiExec.exe /X" + kCode + " /forcerestart /promptrestart",
         "MsiExec.exe",
         {win + "MsiExec.exe /X" + kCode + " /forcerestart /promptrestart",
          sys + "MsiExec.exe /X" + kCode + " /forcerestart /promptrestart", "MsiExec.exe"},
         {"Updated to: \"" + win + "MsiExec.exe /X" + kCode + " /passive /norestart\"",
          "Updated to: \"" + sys + "MsiExec.exe /X" + kCode + " /passive /norestart\"", "Skip1..."}},
        // An install or change command is made the removal of its product, never run as it stands.
        {"MsiExec.exe /I" + kCode,
         QString(),
         {win + "MsiExec.exe /I" + kCode, sys + "MsiExec.exe /I" + kCode, ""},
         {"Updated to: \"" + win + "MsiExec.exe /X" + kCode + " /passive /norestart\"",
          "Updated to: \"" + sys + "MsiExec.exe /X" + kCode + " /passive /norestart\""}},
        {"MsiExec.exe /uninstall " + kCode + " /restart",
         QString(),
         {win + "MsiExec.exe /uninstall " + kCode + " /restart",
          sys + "MsiExec.exe /uninstall " + kCode + " /restart", ""},
         {"Updated to: \"" + win + "MsiExec.exe /X" + kCode + " /passive /norestart\"",
          "Updated to: \"" + sys + "MsiExec.exe /X" + kCode + " /passive /norestart\""}},
        // A log is kept with the removal, "/log" does not read as "/x"; its
        // backslash leaves the Windows folders untried.
        {"MsiExec.exe /I" + kCode + " /log C:\\xlogs\\u.log", QString(), {""}, {}},
        // A repair becomes the removal.
        {"msiexec /fa " + kCode,
         QString(),
         {win + "msiexec /fa " + kCode, sys + "msiexec /fa " + kCode, ""},
         {"Updated to: \"" + win + "msiexec /X" + kCode + " /passive /norestart\"",
          "Updated to: \"" + sys + "msiexec /X" + kCode + " /passive /norestart\""}},
        {"C:\\Foo\\u.exe", "c:\\foo\\U.EXE", {"c:\\foo\\U.EXE"}, {"Skip2..."}},
    };
    for (const TCase& c : cases) {
        TUninstallRun r;
        TAppUninstaller& u = r.Open();
        r.App.Name = QStringLiteral("Foo");
        r.App.Uninstaller = c.Command;
        r.App.UninstallerExe = c.Exe;
        // With no file to start, every attempt fails and the whole run gives 1.
        EXPECT_EQ(u.Run(true, false, 30), 1) << c.Command.toStdString();
        QStringList tried;
        // The prefix is 17 characters long. After it, one enclosing character is cut from each
        // end, so quotes that belong to the command survive and an empty command comes out as an
        // empty string, not as a missing entry.
        for (const QString& line : r.Starting(QStringLiteral("AlternateRun: NU ")))
            tried << line.mid(17).chopped(1).mid(1);
        EXPECT_EQ(tried, c.Tried) << c.Command.toStdString();
        QStringList skips;
        // Both kinds of line are gathered in one pass over the log, so their order relative to
        // each other is checked as well.
        for (const QString& line : r.Lines())
            if (line.startsWith(QLatin1String("Skip")) || line.startsWith(QLatin1String("Updated to: ")))
                skips << line;
        EXPECT_EQ(skips, c.Skips) << c.Command.toStdString();
        // These are the Windows codes for a missing file (2), a missing folder (3) and an invalid
        // name (123). Which one appears depends on the form of the command in the row.
        EXPECT_TRUE(r.Logged(QStringLiteral("DoRun Res: 0, CPR: 2")) ||
                    r.Logged(QStringLiteral("DoRun Res: 0, CPR: 3")) ||
                    r.Logged(QStringLiteral("DoRun Res: 0, CPR: 123")))
            << c.Command.toStdString();
        EXPECT_TRUE(r.Logged(QStringLiteral("Final uninstallation result: 1")));
    }
    // Manual mode tries nothing else.
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Foo");
    r.App.Uninstaller = x86;
    // The largest int serves as a limit that is never reached. The call still returns, because the
    // file does not exist.
    EXPECT_EQ(u.Run(false, false, std::numeric_limits<int>::max()), 1);
    EXPECT_TRUE(r.Starting(QStringLiteral("AlternateRun")).isEmpty());
}

TEST(AppUninstallerDoRun, ResultsAndTheirLines) {
    // Started tells whether DoRun got as far as trying to start the command, not whether a program
    // ran: a missing file has it true. Rows with false keep the -1 that execRes held before the
    // call.
    struct TCase {
        const char* Why;
        QString Command;
        int Result;
        int ExecRes;
        bool Started;
    };
    // Codes 2 and 3 mean that nothing was found to run and give 0. Access denied (5, from a folder
    // named like a program) and a bad program format (193, from a text file) give -1.
    const TCase cases[] = {
        {"empty", QString(), 0, -1, false},
        {"blanks", QStringLiteral("   "), 0, -1, false},
        {"missing file", QStringLiteral("C:\\windows\\nothere.exe"), 0, 2, true},
        {"missing folder", QStringLiteral("\"C:\\nowhere\\deeper\\u.exe\""), 0, 3, true},
        {"a folder", QStringLiteral("C:\\tools\\dir.exe"), -1, 5, true},
        {"not a program", QStringLiteral("C:\\tools\\notes.exe"), -1, 193, true},
    };
    for (const TCase& c : cases) {
        TUninstallRun r;
        r.M.File("C:\\tools\\notes.exe", "plain text, not a program").Folder("C:\\tools\\dir.exe");
        TAppUninstaller& u = r.Open();
        r.App.Name = QStringLiteral("Foo");
        int execRes = -1;
        EXPECT_EQ(u.DoRun(true, 30, execRes, c.Command, 1), c.Result) << c.Why;
        EXPECT_EQ(execRes, c.ExecRes) << c.Why;
        // This line and the uninstall string are logged even for an empty command, before DoRun
        // decides whether there is anything to start.
        EXPECT_EQ(r.Logged("Uninstallation started for \"Foo\" with a timeout of 30 sec using method 1"),
                  true)
            << c.Why;
        EXPECT_TRUE(r.Logged("Uninstall String = \"" + c.Command + "\"")) << c.Why;
        EXPECT_EQ(r.Logged(QStringLiteral("Mode: Automatic")), c.Started) << c.Why;
        if (c.Started) {
            EXPECT_TRUE(r.Logged(QStringLiteral("StartUninstaller result: %1").arg(c.ExecRes))) << c.Why;
            EXPECT_TRUE(r.Logged(QStringLiteral("Uninstallation result: %1").arg(c.Result))) << c.Why;
            EXPECT_TRUE(r.Logged(QStringLiteral("Uninstaller done, buttons clicked: 0"))) << c.Why;
        }
    }
    // No program, or the abort flag: nothing at all.
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    // 7 is no result that DoRun gives in these tests, so finding it unchanged at the end shows
    // that neither call wrote to execRes.
    int execRes = 7;
    u.SetApp(nullptr);
    EXPECT_EQ(u.DoRun(true, 30, execRes, QStringLiteral("C:\\x.exe"), 1), 0);
    // The program is put back so that the abort flag alone can stop the second call.
    u.SetApp(&r.App);
    r.Aborted = true;
    EXPECT_EQ(u.DoRun(true, 30, execRes, QStringLiteral("C:\\x.exe"), 1), 0);
    EXPECT_EQ(execRes, 7);
    EXPECT_TRUE(r.Starting(QStringLiteral("Uninstallation started")).isEmpty());
}

TEST(AppUninstallerDoRun, AHungUninstallerTimesOutAndItsProcessesEnd) {
    TUninstallRun r;
    TRemoval removal;
    removal.Product = QStringLiteral("Foo");
    r.M.StandIn("C:\\tools\\hung.exe", HungUninstaller(removal));
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Foo");
    int execRes = -1;
    // Manual mode watches only; with a limit the hung program times out too.
    EXPECT_EQ(u.DoRun(false, 40, execRes, QStringLiteral("C:\\tools\\hung.exe"), 1), -2);
    EXPECT_EQ(execRes, 0);
    EXPECT_TRUE(r.Logged(QStringLiteral("ABORT: TIMEOUT!")));
    EXPECT_TRUE(r.Logged(QStringLiteral("Uninstallation result: -2")));
    // Ended by its file name in every mode.
    EXPECT_TRUE(PidsNamed(QStringLiteral("hung.exe")).isEmpty());
    // The window must be gone along with its process, though this run was opened without the kill
    // mode.
    EXPECT_EQ(WindowCaptioned(QStringLiteral("Foo Uninstall")), 0u);
}

// Commands no uninstaller has: each gives a logged result and comes back.
TEST(AppUninstallerDoRun, BadCommandsGiveALoggedResultWithoutHanging) {
    // The string of 32768 letters is longer than the 32767 characters a Windows command line can
    // have. The others are lone quotes, control characters and an MsiExec without a product.
    const QString commands[] = {QString(),
                                QString(32768, u'a'),
                                QStringLiteral("\""),
                                QStringLiteral("\"\""),
                                QStringLiteral("\"\"\"\" \""),
                                QStringLiteral("\x01\x02\t\r\n\x1f"),
                                QStringLiteral("C:\\tools\\\x07u.exe"),
                                QStringLiteral("MsiExec.exe")};
    for (const QString& command : commands) {
        TUninstallRun r;
        TAppUninstaller& u = r.Open();
        r.App.Name = QStringLiteral("Foo");
        r.App.Uninstaller = command;
        int execRes = -1;
        const int result = u.DoRun(true, 30, execRes, command, 1);
        // A timeout would give -2, so allowing only 0 and -1 also checks that no command was left
        // waiting.
        EXPECT_TRUE(result == 0 || result == -1) << command.left(20).toStdString();
        // A blank command returns before the result line is written, so that line is expected once
        // only for the others.
        if (!command.trimmed().isEmpty()) {
            EXPECT_EQ(r.Starting(QStringLiteral("Uninstallation result: ")).size(), 1)
                << command.left(20).toStdString();
        }
        // The whole run must come back as well, on the same object and with the same command
        // stored in the program.
        EXPECT_EQ(u.Run(true, true, 30), 1);
    }
}

TEST(AppUninstallerRun, AnEmptyProgramFolderCountsNoFiles) {
    TUninstallRun r;
    // This gives the machine a file that a count starting from the empty install path could
    // wrongly pick up.
    r.M.File("C:\\users\\user\\a.txt", "x");
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Foo");
    EXPECT_EQ(u.Run(true, false, 30), 1);
    EXPECT_TRUE(r.Logged(QStringLiteral("Files in installation dir before uninstallation: 0")));
    EXPECT_TRUE(r.Logged(QStringLiteral("Files in installation dir after uninstallation: 0")));
    EXPECT_TRUE(r.Logged(QStringLiteral("B3 \"\" exists = False")));
}

// --- Processes and windows ---------------------------------------------------

TEST(AppUninstallerTracking, WithoutAProgramOnlyUninstallerNamesCount) {
    TUninstallRun r;
    // Only 500 and 501 have uninstaller names, and 501 shows that case does not matter; setup.exe
    // and remove.exe do not count. Of the windows, the first counts by its caption and the second
    // by its class, while "Bar setup" has neither.
    r.M.Process(500, 4, "C:\\Program Files\\A\\unins000.exe")
        .Process(501, 4, "C:\\Program Files\\B\\UNWISE.EXE")
        .Process(502, 4, "C:\\Program Files\\C\\setup.exe")
        .Process(503, 4, "C:\\Program Files\\D\\remove.exe")
        .StandIn("C:\\tools\\a.exe", PlainWindow(QStringLiteral("Uninstall Bar")))
        .StandIn("C:\\tools\\b.exe", PlainWindow(QStringLiteral("Bar"), QStringLiteral("UninstallerClass")))
        .StandIn("C:\\tools\\c.exe", PlainWindow(QStringLiteral("Bar setup")));
    TAppUninstaller& u = r.Open();
    u.SetApp(nullptr);
    TStarted a, b, c;
    StartProgram(a, QStringLiteral("C:\\tools\\a.exe"));
    StartProgram(b, QStringLiteral("C:\\tools\\b.exe"));
    StartProgram(c, QStringLiteral("C:\\tools\\c.exe"));
    // Gives the started programs time to create their windows. The tests below wait for the same
    // reason.
    Sleep(100);
    TStringList close;
    EXPECT_FALSE(u.CanBeRun(close));
    QList<int> pids;
    for (int i = 0; i < u.UninstProcessIDs().Count(); ++i) pids << u.UninstProcessIDs().get(i);
    // Sorted because the order in which the processes are found is not part of the check.
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, QList<int>({500, 501}));
    EXPECT_EQ(close.ToStringList(), QStringList({"Bar", "Uninstall Bar"}));
    EXPECT_TRUE(r.Logged(QStringLiteral("Windows to be closed: 2")));
    // A program without a name adds nothing: an empty name is in no caption.
    r.App.Name.clear();
    r.App.Uninstaller = QStringLiteral("   ");
    // QString::contains is true for an empty string, so a plain search for the name would match
    // every caption and list "Bar setup" too.
    u.SetApp(&r.App);
    // close still holds the captions of the first call, so this also checks that a second call
    // does not list them twice.
    EXPECT_FALSE(u.CanBeRun(close));
    EXPECT_EQ(close.ToStringList(), QStringList({"Bar", "Uninstall Bar"}));
}

TEST(AppUninstallerTracking, OurOwnProductsWindowsAreNeverTakenNorClosed) {
    TUninstallRun r;
    // The program file is named after the first four characters of the caption, so "zq88
    // uninstaller" becomes C:\tools\zq88.exe and "Uninstall helper" C:\tools\Unin.exe. The
    // captions must differ there, and the StartProgram calls below rely on these names.
    for (const char* caption : {"Vexlo Uninstall", "zq88 uninstaller", "Uninstall helper"})
        r.M.StandIn(QStringLiteral("C:\\tools\\%1.exe").arg(QString::fromLatin1(caption).left(4)),
                    PlainWindow(QString::fromLatin1(caption)));
    // Here the caption says nothing about the product, so only the window class can spare it.
    r.M.StandIn("C:\\tools\\vexclass.exe",
                PlainWindow(QStringLiteral("Uninstall"), QStringLiteral("TVexloForm")));
    TAppUninstaller& u = r.Open(true);
    TStarted s[4];
    StartProgram(s[0], QStringLiteral("C:\\tools\\Vexl.exe"));
    StartProgram(s[1], QStringLiteral("C:\\tools\\zq88.exe"));
    StartProgram(s[2], QStringLiteral("C:\\tools\\Unin.exe"));
    StartProgram(s[3], QStringLiteral("C:\\tools\\vexclass.exe"));
    Sleep(100);
    // With this name the captions match the program as well as the uninstaller words, so the
    // product's windows are spared against both rules.
    r.App.Name = QStringLiteral("Uninstall");
    TStringList close;
    EXPECT_FALSE(u.CanBeRun(close));
    EXPECT_EQ(close.ToStringList(), QStringList({"Uninstall helper"}));
    u.CloseNonSystemWindows();
    EXPECT_NE(WindowCaptioned(QStringLiteral("Vexlo Uninstall")), 0u);
    EXPECT_NE(WindowCaptioned(QStringLiteral("zq88 uninstaller")), 0u);
    EXPECT_NE(WindowCaptioned(QStringLiteral("Uninstall")), 0u);
    EXPECT_EQ(WindowCaptioned(QStringLiteral("Uninstall helper")), 0u);
}

TEST(AppUninstallerTracking, OwnWindowsAreNeverTakenClosedOrEnded) {
    TUninstallRun r;
    QWidget own;
    own.setWindowTitle(QStringLiteral("Uninstall Foo"));
    own.resize(200, 100);
    // The window has to exist before the uninstaller is opened, as the check after Open() expects
    // its handle among the known ones.
    own.show();
    TAppUninstaller& u = r.Open(true);
    // Without this the checks below would prove nothing about own windows, so the test stops here
    // if the handle is missing.
    ASSERT_TRUE(u.OwnWinHandles().Exists(int(WindowHandleOf(&own))));
    r.App.Name = QStringLiteral("Foo");
    TStringList close;
    // The caption holds both an uninstaller word and the program's name, yet it must not block the
    // run.
    EXPECT_TRUE(u.CanBeRun(close));
    EXPECT_EQ(u.GetUninstallerWindowHandle(0), 0u);
    u.KillProcessByWindowHandle(WindowHandleOf(&own));
    u.CloseNonSystemWindows();
    EXPECT_TRUE(own.isVisible());
    EXPECT_TRUE(IsWindow(WindowHandleOf(&own)));
}

TEST(AppUninstallerTracking, AProgressOnlyWindowIsLevelZeroButNotThree) {
    TUninstallRun r;
    TRemoval removal;
    removal.Product = QStringLiteral("Foo");
    // Ten minutes, so the progress window is certain to be still open when it is examined.
    removal.ProgressMs = 600000;
    r.M.StandIn("C:\\tools\\quiet.exe", ProgressOnlyUninstaller(removal));
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Foo");
    r.App.UninstallerExe = QStringLiteral("C:\\tools\\quiet.exe");
    TStarted s;
    StartProgram(s, QStringLiteral("C:\\tools\\quiet.exe"));
    Sleep(100);
    const HWND window = u.GetUninstallerWindowHandle(0);
    ASSERT_NE(window, 0u);
    // Level 0 accepts a window that only shows progress, while level 3 wants one that is ready for
    // input, as in the next test.
    EXPECT_EQ(u.GetUninstallerWindowHandle(3), 0u);
    const int percent = TAppUninstaller::ReadWindowProgressBarValue(window);
    // A window without a progress bar gives -1, so the lower bound also shows that a bar was
    // found.
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_TRUE(u.IsUninstallerRunning());
    EXPECT_TRUE(r.Logged(QStringLiteral("IsUninstallerRunning = True")));
}

TEST(AppUninstallerTracking, ADialogReadyForInputIsLevelThree) {
    TUninstallRun r;
    r.M.StandIn("C:\\tools\\ask.exe", PlainWindow(QStringLiteral("Foo Uninstall")));
    TAppUninstaller& u = r.Open();
    r.App.Name = QStringLiteral("Foo");
    TStarted s;
    StartProgram(s, QStringLiteral("C:\\tools\\ask.exe"));
    Sleep(100);
    const HWND window = u.GetUninstallerWindowHandle(3);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(TAppUninstaller::ReadWindowCaption(window), QStringLiteral("Foo Uninstall"));
    // #32770 is the class Windows gives to standard dialogs.
    EXPECT_EQ(TAppUninstaller::ReadWindowClassName(window), QStringLiteral("#32770"));
    // The texts come in lower case, each followed by a semicolon, and the button's text is among
    // them. The button list below keeps the case, "OK".
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(window), QStringLiteral("one.;two.;ok;"));
    // The captions go into a global list rather than a return value, so they have to be read
    // before another window is examined.
    TAppUninstaller::ReadWindowButtons(window);
    ASSERT_EQ(IAU_Global_ButtonList.Count(), 1);
    EXPECT_EQ(IAU_Global_ButtonList.get(0), QStringLiteral("OK"));
    TAppUninstaller::ReadWindowRadioButtons(window);
    EXPECT_EQ(IAU_Global_RadioButtonList.Count(), 0);
    // -1 says that there is no bar at all, which keeps it apart from a bar standing at 0.
    EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(window), -1);
    EXPECT_EQ(TAppUninstaller::ReadWindowCaption(0), QString());
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(0), QString());
}

TEST(AppUninstallerTracking, KillBrowserEndsInternetExplorerBeforeChromeInOneCall) {
    TUninstallRun r;
    r.M.Process(600, 4, "C:\\Program Files\\Internet Explorer\\iexplore.exe")
        .Process(601, 4, "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe");
    TAppUninstaller& u = r.Open(true);
    // One call ends one kind of browser, so 600 goes now and 601 needs a second call.
    u.KillBrowser();
    EXPECT_FALSE(Running(600));
    EXPECT_TRUE(Running(601));
    EXPECT_EQ(r.Starting(QStringLiteral("Browser killed!")).size(), 1);
    u.KillBrowser();
    EXPECT_FALSE(Running(601));
    // With no browser left the call logs nothing, so the count stays at two.
    u.KillBrowser();
    EXPECT_EQ(r.Starting(QStringLiteral("Browser killed!")).size(), 2);
    // Without the kill mode nothing is ended.
    TUninstallRun quiet;
    quiet.M.Process(600, 4, "C:\\Program Files\\Internet Explorer\\iexplore.exe");
    quiet.Open(false).KillBrowser();
    EXPECT_TRUE(Running(600));
}

TEST(AppUninstallerTracking, CloseNonSystemWindowsSparesTheShellButtonsAndProduct) {
    TUninstallRun r;
    // The first two classes are the desktop and the taskbar. The product is spared by its caption
    // in one row and by its class in another. The two windows captioned "Notes" differ only in
    // class, and only one of them is closed.
    const struct {
        const char* Caption;
        const char* Class;
        bool Closed;
    } windows[] = {
        {"Program Manager", "Progman", false}, {"start", "Shell_TrayWnd", false},
        {"Anything", "Button", false},         {"Vexlo", "#32770", false},
        {"Notes", "zq88Class", false},         {"Notes", "Notepad", true},
        {"Foo Setup", "#32770", true},
    };
    // Counts the windows while naming their files, w0.exe to w6.exe, and is then the limit of both
    // loops below.
    int i = 0;
    for (const auto& w : windows)
        r.M.StandIn(QStringLiteral("C:\\tools\\w%1.exe").arg(i++),
                    PlainWindow(QString::fromLatin1(w.Caption), QString::fromLatin1(w.Class)));
    TAppUninstaller& u = r.Open(true);
    // The records are kept to the end of the test because the exit codes are read through their
    // process handles after the windows are closed.
    std::vector<std::unique_ptr<TStarted>> started;
    for (int k = 0; k < i; ++k) {
        started.push_back(std::make_unique<TStarted>());
        StartProgram(*started.back(), QStringLiteral("C:\\tools\\w%1.exe").arg(k));
    }
    Sleep(100);
    u.CloseNonSystemWindows();
    for (int k = 0; k < i; ++k) {
        DWORD code = 0;
        GetExitCodeProcess(started[std::size_t(k)]->Info.hProcess, &code);
        // A running process reports STILL_ACTIVE, so any other code means that it ended. As code
        // starts at 0, a failed query would also read as ended.
        EXPECT_EQ(code != STILL_ACTIVE, windows[k].Closed) << windows[k].Caption << " " << windows[k].Class;
    }
    EXPECT_TRUE(r.Logged(QStringLiteral("Closing window \"Notes\", \"Notepad\"")));
    EXPECT_TRUE(r.Logged(QStringLiteral("Done!")));
}

// The kill mode ends what lives below either Program Files folder, as its
// own image path says; Windows' own processes and a program elsewhere stay.
TEST(AppUninstallerTracking, KillModeEndsOnlyProgramFilesProgramsByTheirPaths) {
    TUninstallRun r;
    // 704 begins with the same letters as Program Files but lies in another folder, so the
    // comparison must include the backslash. 705 has no folder to judge by and stays. 706 does lie
    // below Program Files and stays all the same, so the path is not the only rule.
    r.M.Process(700, 4, "C:\\Windows\\System32\\spoolsv.exe")
        .Process(701, 4, "C:\\users\\user\\AppData\\Roaming\\Tool\\tool.exe")
        .Process(702, 4, "C:\\Program Files (x86)\\Foo\\foo.exe")
        .Process(703, 4, "C:\\Program Files\\Bar\\bar.exe")
        .Process(704, 4, "C:\\Program Files Extra\\baz.exe")
        .Process(705, 4, "hidden.exe")
        .Process(706, 4, "C:\\Program Files\\Oracle\\VirtualBox\\VBoxService.exe");
    TAppUninstaller& u = r.Open(true);
    // The snapshot gives bare names, so a rule on the names' folders alone
    // would take every one of the first three.
    int plainRule = 0;
    for (DWORD pid : {700u, 701u, 702u}) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry;
        // Process32FirstW fails unless the size is set beforehand.
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
            if (entry.th32ProcessID == pid && !entry.szExeFile.contains(u'\\')) ++plainRule;
        CloseHandle(snapshot);
    }
    // Each of the three processes is found once, with a bare name, so their folders have to come
    // from the image paths.
    EXPECT_EQ(plainRule, 3);
    u.KillNonSystemProcesses();
    EXPECT_TRUE(Running(700));
    EXPECT_TRUE(Running(701));
    EXPECT_FALSE(Running(702));
    EXPECT_FALSE(Running(703));
    EXPECT_TRUE(Running(704));
    EXPECT_TRUE(Running(705));
    EXPECT_TRUE(Running(706));
    EXPECT_TRUE(r.Logged(QStringLiteral("Killing all non system processes...")));
    // Without the kill mode nothing is ended.
    TUninstallRun quiet;
    quiet.M.Process(702, 4, "C:\\Program Files (x86)\\Foo\\foo.exe");
    quiet.Open(false).KillNonSystemProcesses();
    EXPECT_TRUE(Running(702));
}
