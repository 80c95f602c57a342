// The fully automatic road on the sample machine, ended by a kill after its
// second program: a child program walks the road (road_child/) and holds
// once the second program's removal is logged; the test kills it there and
// reads the machine folder as the next start finds it. The registry on disk
// and the files agree (no program listed whose uninstaller this run took),
// the two programs removed are gone from both, the others are whole, and the
// wizard's log keeps the killed run, which the next start's log follows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <vector>

#include "forms/vexlo_form.h"
#include "platform/machine.h"
#include "support/machine_diff.h"
#include "support/sample_machine.h"
#include "support/windows/wizard_driver.h"

#ifndef VEXLO_ROAD_CHILD
#error "VEXLO_ROAD_CHILD names the program that walks the road (road_child/)"
#endif

namespace {

const QString kCurrentVersion = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\");
const QString kWowCurrentVersion =
    QStringLiteral("\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\");

// The sample's programs that the road removes with their uninstallers: the
// name the log gives, and the keys, start-up values ("key|name") and files
// that go with each.
struct TRoadProgram {
    QString Name;
    QStringList Keys, Values, Files;
};
const std::vector<TRoadProgram>& RoadPrograms() {
    const QString profile = QStringLiteral("C:\\users\\user\\");
    static const std::vector<TRoadProgram> programs = {
        {"Old Game Demo",
         {"HKLM" + kWowCurrentVersion + "Uninstall\\OldGameDemo",
          "HKCU\\Software\\Retro Pixel\\Old Game Demo"},
         {},
         {"C:\\Program Files (x86)\\Old Game Demo", profile + "Desktop\\Old Game Demo.lnk"}},
        {"Tidy Notes 3.2",
         {"HKLM" + kWowCurrentVersion + "Uninstall\\TidyNotes", "HKCU\\Software\\Tidy Software\\Tidy Notes"},
         {"HKLM" + kWowCurrentVersion + "Run|TidyNotesUpdate"},
         {"C:\\Program Files (x86)\\Tidy Notes", profile + "Desktop\\Tidy Notes.lnk",
          profile + "AppData\\Roaming\\Tidy Notes"}},
        {"PhotoQuick Viewer",
         {"HKLM" + kCurrentVersion + "Uninstall\\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}"},
         {"HKLM" + kCurrentVersion + "Run|PhotoQuickTray"},
         {"C:\\Program Files\\PhotoQuick", "C:\\windows\\Installer\\4f2a1.msi",
          "C:\\users\\Public\\Desktop\\PhotoQuick Viewer.lnk"}},
        {"SearchBar Helper",
         {"HKCU" + kCurrentVersion + "Uninstall\\SearchBarHelper"},
         {"HKCU" + kCurrentVersion + "Run|SearchBarUpdater"},
         {profile + "AppData\\Local\\SearchBar Helper"}},
    };
    return programs;
}

// The machine folder as its files and hive files are now, read through a machine of its own.
bool SnapshotOf(const QString& Folder, TMachineSnapshot& Snapshot, QString& Why) {
    TMachineOptions options;
    options.ServerRoot = Folder + QStringLiteral("/no-server");
    TMachine* previous = CurrentMachine();
    std::unique_ptr<TMachine> machine = TMachine::Open(Folder, options, Why);
    if (!machine) return false;
    SetCurrentMachine(machine.get());
    Snapshot = SnapshotMachine(Folder);
    SetCurrentMachine(previous);
    return true;
}

bool HasFile(const TMachineSnapshot& S, const QString& Path) {
    const QString path = machine_diff::DrivePath(Path);
    for (const QString& line : S.Files)
        if (machine_diff::FileUnder(line, path)) return true;
    return false;
}

bool HasKey(const TMachineSnapshot& S, const QString& Key) {
    return S.Registry.contains(QStringLiteral("KEY ") + machine_diff::SnapshotKey(Key));
}

bool HasValue(const TMachineSnapshot& S, const QString& What) {
    const machine_diff::TValueName value = machine_diff::SplitValue(What);
    for (const QString& line : S.Registry)
        if (machine_diff::IsValue(line, value.Key, value.Name)) return true;
    return false;
}

// Which of the program's keys, values and files Snapshot holds, and which not.
QString Presence(const TMachineSnapshot& S, const TRoadProgram& P, bool& All, bool& None) {
    QString text;
    All = true;
    None = true;
    const auto note = [&](const QString& What, bool There) {
        All &= There;
        None &= !There;
        text += (There ? QStringLiteral("  there: ") : QStringLiteral("  gone: ")) + What + u'\n';
    };
    for (const QString& key : P.Keys) note(key, HasKey(S, key));
    for (const QString& value : P.Values) note(value, HasValue(S, value));
    for (const QString& file : P.Files) note(file, HasFile(S, file));
    return text;
}

// The program file an uninstall command starts: the quoted part, or up to
// the first ".exe"; empty when it names none.
QString ProgramOf(const QString& Command) {
    const QString command = Command.trimmed();
    if (command.startsWith(u'"')) return command.mid(1).section(u'"', 0, 0);
    const int exe = int(command.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive));
    return exe < 0 ? QString() : command.left(exe + 4);
}

// Each Uninstall key of the snapshot ("hklm\...\uninstall\x") with its uninstaller's program file.
QList<QPair<QString, QString>> Uninstallers(const TMachineSnapshot& S) {
    static const QRegularExpression kUninstallValue(
        QStringLiteral("^VAL (hk(?:lm|cu)\\\\software\\\\(?:wow6432node\\\\)?microsoft\\\\windows\\\\"
                       "currentversion\\\\uninstall\\\\[^\\\\|]+)\\|uninstallstring\\|"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QString>> out;
    for (const QString& line : S.Registry) {
        const QRegularExpressionMatch match = kUninstallValue.match(line);
        if (match.hasMatch()) out << qMakePair(match.captured(1), ProgramOf(machine_diff::ValueText(line)));
    }
    return out;
}

// The wizard's log on the host.
QString LogFile(const QString& Folder) {
    return Folder + QStringLiteral("/drive_c/Program Files (x86)/Vexlo/Vexlo.log");
}
QByteArray ReadAll(const QString& File) {
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the programs the log says were uninstalled, in order.
QStringList Uninstalled(const QByteArray& Log) {
    static const QRegularExpression kLine(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - \"(.+)\" was uninstalled\\.\r$"),
        QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = kLine.globalMatch(QString::fromLatin1(Log)); it.hasNext();) names << it.next().captured(1);
    return names;
}

// The names of the programs whose uninstallers the log says were started.
QSet<QString> Started(const QByteArray& Log) {
    static const QRegularExpression kLine(
        QStringLiteral("^Uninstallation started for \"(.+)\" with a timeout"),
        QRegularExpression::MultilineOption);
    QSet<QString> names;
    for (auto it = kLine.globalMatch(QString::fromLatin1(Log)); it.hasNext();) names << it.next().captured(1);
    return names;
}

// The child, started on Folder with its output in OutFile; -1 when it could
// not be started. It says on Ready (its descriptor 3) when it holds, and
// holds until its standard input, the write end Hold kept here, is closed.
// All it needs is made before the fork: between the fork and the program's
// start the child calls only what is safe in a copy of a process with threads.
pid_t StartChild(const QString& Folder, const QString& OutFile, int& Ready, int& Hold) {
    const QByteArray program = VEXLO_ROAD_CHILD;
    std::vector<QByteArray> settings = {"VEXLO_ROAD_MACHINE=" + QFile::encodeName(Folder),
                                        "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (!QByteArray(*e).startsWith("VEXLO_ROAD_MACHINE=") &&
            !QByteArray(*e).startsWith("QT_QPA_PLATFORM="))
            settings.emplace_back(*e);
    std::vector<char*> environment;
    for (QByteArray& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
    const int out =
        open(QFile::encodeName(OutFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return -1;
    int ready[2], hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return -1;
    if (pipe2(hold, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        dup2(hold[0], STDIN_FILENO);
        dup2(ready[1], 3);
        execve(program.constData(), arguments, environment.data());
        _exit(127);
    }
    close(out);
    close(ready[1]);
    close(hold[0]);
    Ready = ready[0];
    Hold = hold[1];
    return child;
}

// The child's status once it ended (a killed child ends at once).
int WaitForChild(pid_t Child) {
    int status = 0;
    while (waitpid(Child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Starts the program on the machine folder anew, as after the kill: the
// wizard shown, one line logged and the log saved, then the program ended.
bool StartAgain(const QString& Folder, const QString& Line, QString& Why) {
    TCoreFixture core;
    TMachineOptions options;
    options.ServerRoot = Folder + QStringLiteral("/no-server");
    std::unique_ptr<TMachine> machine = TMachine::Open(Folder, options, Why);
    if (!machine) return false;
    SetCurrentMachine(machine.get());
    SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1280, 1024), 96}});
    StartWizardProgram();
    bool shown = false;
    {
        TWizardDriver d;
        if (d.Show()) {
            shown = true;
            d.Form->Log(Line);
            d.Form->SaveLog();
        }
    }
    EndWizardProgram();
    SetCurrentMachine(nullptr);
    if (!shown) Why = QStringLiteral("no wizard");
    return shown;
}

TEST(AutomaticRoadKill, AKillAfterTheSecondProgramLeavesTheFilesAndKeysOfOneMoment) {
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QString folder = copy.path();
    QString why;
    ASSERT_TRUE(UnpackSampleMachine(folder, why)) << why.toStdString();
    ASSERT_TRUE(PutFinishedSetUp(folder, &why)) << why.toStdString();
    const QByteArray english = ReadAll(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
    ASSERT_FALSE(english.isEmpty());
    const QString languages = folder + QStringLiteral("/drive_c/Program Files (x86)/Vexlo/Languages");
    ASSERT_TRUE(QDir().mkpath(languages));
    QFile lng(languages + QStringLiteral("/English.lng"));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly) && lng.write(english) == english.size());
    lng.close();
    TMachineSnapshot before;
    ASSERT_TRUE(SnapshotOf(folder, before, why)) << why.toStdString();
    for (const TRoadProgram& p : RoadPrograms()) {
        bool all = false, none = false;
        const QString presence = Presence(before, p, all, none);
        ASSERT_TRUE(all) << p.Name.toStdString() << ":\n" << presence.toStdString();
    }

    // The child walks the road; the test waits, a bounded time, for the log
    // line of the second program's removal (written after that program's
    // registry was saved) and for the child to say it holds, and kills it there.
    QTemporaryDir outFolder;
    ASSERT_TRUE(outFolder.isValid());
    const QString out = outFolder.filePath(QStringLiteral("child.txt"));
    int ready = -1, hold = -1;
    const pid_t child = StartChild(folder, out, ready, hold);
    ASSERT_GT(child, 0);
    // One blocking wait: the child's word that it holds, or the end of its
    // pipe when it ended first (or two minutes passed).
    pollfd said{ready, POLLIN, 0};
    int polled = 0;
    while ((polled = poll(&said, 1, 120000)) < 0 && errno == EINTR) {
    }
    char word[64] = {};
    const bool held = polled == 1 && read(ready, word, sizeof word - 1) > 0 &&
                      QByteArray(word).startsWith("held after 2 programs");
    close(ready);
    int status = 0;
    const bool ended = !held && waitpid(child, &status, WNOHANG) == child;
    EXPECT_TRUE(held) << "the child did not say it holds";
    if (!ended) {
        kill(child, SIGKILL);
        const int killed = WaitForChild(child);
        EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    }
    close(hold);
    const QString childOut = QString::fromLocal8Bit(ReadAll(out));
    SCOPED_TRACE(childOut.toStdString());
    ASSERT_FALSE(ended) << "the child ended by itself";
    // Read once the child is gone: all it wrote is there.
    const QByteArray log = ReadAll(LogFile(folder));
    SCOPED_TRACE(log.toStdString());
    const QStringList removed = Uninstalled(log);
    ASSERT_EQ(removed.size(), 2) << "the child did not hold after the second program";
    // Held before the third program's uninstaller was begun.
    EXPECT_EQ(Started(log), QSet<QString>(removed.begin(), removed.end()));

    TMachineSnapshot after;
    ASSERT_TRUE(SnapshotOf(folder, after, why)) << why.toStdString();
    // Every program the saved registry still lists keeps the uninstaller it had.
    const QList<QPair<QString, QString>> listed = Uninstallers(after);
    EXPECT_FALSE(listed.isEmpty());
    for (const auto& [key, program] : listed) {
        if (!HasFile(before, program)) continue;
        EXPECT_TRUE(HasFile(after, program))
            << key.toStdString() << " is listed, its uninstaller " << program.toStdString() << " is gone";
    }
    // The two removed programs are gone from the hive files and the disk together; the others are whole.
    int gone = 0;
    for (const TRoadProgram& p : RoadPrograms()) {
        bool all = false, none = false;
        const QString presence = Presence(after, p, all, none);
        if (removed.contains(p.Name)) {
            ++gone;
            EXPECT_TRUE(none) << p.Name.toStdString() << " was removed:\n" << presence.toStdString();
        } else {
            EXPECT_TRUE(all) << p.Name.toStdString() << " was not begun:\n" << presence.toStdString();
        }
    }
    EXPECT_EQ(gone, 2) << removed.join(u',').toStdString();

    // The log keeps the run up to the kill: its start, the uninstall step and
    // the second program's line, whole; not its end.
    EXPECT_TRUE(log.startsWith("Vexlo Log\r\n"));
    EXPECT_TRUE(log.contains(" - Step: cSTEP_UNINSTALLING\r\n"));
    EXPECT_TRUE(log.endsWith("\r\n"));
    EXPECT_FALSE(log.contains("All done!"));

    // A new start on the machine: its log follows the killed run's.
    ASSERT_TRUE(StartAgain(folder, QStringLiteral("The next start."), why)) << why.toStdString();
    const QByteArray next = ReadAll(LogFile(folder));
    EXPECT_TRUE(next.startsWith(log)) << next.toStdString();
    const QByteArray added = next.mid(log.size());
    EXPECT_TRUE(added.startsWith("Vexlo Log\r\n")) << added.toStdString();
    EXPECT_TRUE(added.contains(" - The next start.\r\n")) << added.toStdString();
    EXPECT_FALSE(added.contains("last line was cut off")) << "the killed run's last line was whole";

    // A kill in the middle of a save leaves the last line cut: the start after
    // it keeps the cut line and closes it with a note before its own.
    const QByteArray cut = next.left(next.size() - 6);
    {
        QFile file(LogFile(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(cut) == cut.size());
    }
    ASSERT_TRUE(StartAgain(folder, QStringLiteral("The start after the cut."), why)) << why.toStdString();
    const QByteArray closed = ReadAll(LogFile(folder));
    const QByteArray note = "\r\n(the run above ended here: its last line was cut off)\r\nVexlo Log\r\n";
    EXPECT_TRUE(closed.startsWith(cut + note)) << closed.toStdString();
    EXPECT_TRUE(closed.contains(" - The start after the cut.\r\n")) << closed.toStdString();
}

}  // namespace
