// The run loop's time-out on the virtual clock: it counts from the run's last
// progress (a new window, a page not seen before), so a wizard of many pages
// is pressed to its end however long it takes in all, while a page that
// stays, or a wizard that goes round, ends at its time-out; and a run that
// times out leaves nothing of its uninstaller running.
#include <QRegularExpression>

#include "driving_support.h"

using namespace driving;

namespace {

// Pages pages, each pressed on by "&Next >", and a last page whose "&Finish" ends the program.
QString LongWizard(int Pages) {
    QStringList lines = {QStringLiteral("start page p0")};
    for (int i = 0; i < Pages; ++i)
        lines << QStringLiteral("page p%1 class \"#32770\" caption \"AcmeNote Uninstall\"").arg(i)
              << QStringLiteral("static \"Step %1 of the removal%2.\"").arg(i + 1).arg(QString(i, u'!'))
              << QStringLiteral("static \"Click Next to go on.\"")
              << QStringLiteral("button \"&Next >\" id 1 default click page p%1").arg(i + 1)
              << QStringLiteral("button \"Cancel\" id 2 click exit 1");
    lines << QStringLiteral("page p%1 class \"#32770\" caption \"AcmeNote Uninstall\"").arg(Pages)
          << QStringLiteral("static \"AcmeNote has been removed.\"") << QStringLiteral("static \"All done.\"")
          << QStringLiteral("button \"&Finish\" id 1 default click delete-file \"%1\" exit 0")
                 .arg(QString(kFolder + "\\AcmeNote.exe").replace(u'\\', QStringLiteral("\\\\")))
          << QStringLiteral("on close exit 0");
    return lines.join(u'\n') + u'\n';
}

// One page that never changes: its only press leads back to it.
QString StuckPage() {
    return QStringLiteral(
        "start page a\n"
        "page a class \"#32770\" caption \"AcmeNote Uninstall\"\nstatic \"Please wait.\"\nstatic "
        "\"Working.\"\n"
        "button \"&Next >\" id 1 default click page a\nbutton \"Cancel\" id 2\non close nothing\n");
}

qint64 LastRuntime(const QStringList& Log) {
    static const QRegularExpression runtime(QStringLiteral("^Runtime so far : (\\d+)msec"));
    qint64 last = -1;
    for (const QString& line : Log) {
        const QRegularExpressionMatch match = runtime.match(line);
        if (match.hasMatch()) last = match.captured(1).toLongLong();
    }
    return last;
}

}  // namespace

// The time-out is the longest a run may go without progress: a wizard of
// many pages goes on past it, one that stops advancing ends after it.
TEST(UninstallProgress, TheTimeOutCountsFromTheLastProgress) {
    const struct {
        const char* Why;
        QString Script;
        qint64 Timeout;
        int Result;
        qint64 MinRuntimeMs, MaxRuntimeMs;
    } cases[] = {
        // Each page takes several seconds of waiting for the uninstaller: ten
        // pages take far longer than the time-out, each far less.
        {"ten pages, each a press", LongWizard(10), 12, 1, 40000, 200000},
        {"a page that stays", StuckPage(), 12, -2, 12000, 20000},
    };
    for (const auto& c : cases) {
        TUninstallRun r;
        TAppUninstaller& u = Installed(r, QStringLiteral("C:\\tools\\uninst.exe"), c.Script);
        int cpr = -1;
        EXPECT_EQ(u.DoRun(true, c.Timeout, cpr, r.App.Uninstaller, 1), c.Result) << c.Why;
        const QStringList log = r.Lines();
        const std::string text = log.join('\n').toStdString();
        const qint64 last = LastRuntime(log);
        EXPECT_GE(last, c.MinRuntimeMs) << c.Why << "\n" << text;
        EXPECT_LE(last, c.MaxRuntimeMs) << c.Why << "\n" << text;
        EXPECT_EQ(Count(log, QStringLiteral("ABORT: TIMEOUT!")), c.Result == -2 ? 1 : 0) << c.Why;
        if (c.Result == -2) {
            EXPECT_EQ(Count(log, QStringLiteral("No progress for ")), 1) << c.Why << "\n" << text;
        } else {
            EXPECT_FALSE(PathExists(kFolder + "\\AcmeNote.exe")) << c.Why;
        }
        EXPECT_TRUE(PidsNamed(QStringLiteral("uninst.exe")).isEmpty()) << c.Why;
    }
}

// A restart page whose postponing choice cannot be selected is never
// finished: the run times out, and then the uninstaller's own processes (the
// copy it started of itself too) are ended, in both modes, so no window is left
// with "Reboot now" selected. A program of the same name that the run did not
// start stays.
TEST(UninstallProgress, ARunThatTimesOutEndsItsOwnProcesses) {
    const QString script =
        QStringLiteral("start unless \"_?=\" start-copy ") + u'"' +
        QString(NsisCopyPath()).replace(u'\\', QStringLiteral("\\\\")) + u'"' +
        QStringLiteral(
            " \"_?=x\" exit 0\n"
            "start page finish\n"
            "page finish class \"#32770\" caption \"AcmeNote Uninstall\"\n"
            "static \"Your computer must be restarted in order to complete the uninstallation of AcmeNote. "
            "Do you want to reboot now?\"\n"
            "radio \"Reboot now\" id 1203 checked group\n"
            "radio \"I want to manually reboot later\" id 1204 disabled\n"
            "button \"&Finish\" id 1 default click if-checked 1203 restart exit 0\n"
            "on close nothing\n");
    for (const bool automatic : {false, true}) {
        TUninstallRun r;
        TAppUninstaller& u = Installed(r, QStringLiteral("C:\\tools\\uninstall.exe"), script);
        // Another copy, running before the run began, is not the run's.
        r.M.StandIn(QStringLiteral("C:\\other\\Un.exe"), PlainWindow(QStringLiteral("Other Notes")));
        TStarted other;
        StartProgram(other, QStringLiteral("C:\\other\\Un.exe"));
        ASSERT_TRUE(other.Ok);
        int cpr = -1;
        EXPECT_EQ(u.DoRun(automatic, 1, cpr, r.App.Uninstaller, 1), -2) << automatic;
        const QStringList log = r.Lines();
        const std::string text = log.join('\n').toStdString();
        EXPECT_TRUE(r.Logged(QStringLiteral("ABORT: TIMEOUT!"))) << text;
        EXPECT_EQ(Count(log, QStringLiteral("Timed out: the uninstaller's own processes ended (")), 1)
            << text;
        EXPECT_EQ(WindowCaptioned(QStringLiteral("AcmeNote Uninstall")), 0u) << automatic;
        EXPECT_EQ(PidsNamed(QStringLiteral("Un.exe")), QList<DWORD>{other.Info.dwProcessId}) << automatic;
        EXPECT_EQ(Count(log, QStringLiteral("Reboot match! Clicking \"Reboot now\"")), 0) << automatic;
        EXPECT_TRUE(SessionEndJournal().empty()) << automatic;
        TerminateProcess(other.Info.hProcess, 0);
    }
}
