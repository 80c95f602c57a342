// Step 7, the removal run, walked by clicks on small 64-bit machines with the
// scripted stand-in uninstallers: the two passes and their log lines, the
// results of the runner, the counters, the check for uninstallers already
// open, an Abort in each pass on the virtual clock, and the bar.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/color_log.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/message_log.h"
#include "forms/removal_run.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/program_fixtures.h"
#include "software/installed_apps_types.h"
#include "support/folder_snapshot.h"
#include "support/program_records.h"
#include "support/stand_in_scripts.h"
#include "support/windows/wizard_driver.h"

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

using namespace program_records;

const QString kTidy = QStringLiteral("C:\\Program Files\\Tidy Notes");
const QString kShield = QStringLiteral("C:\\Program Files\\Virus Shield");
const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");

bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// Tidy Notes with an NSIS stand-in as its uninstaller (the Modern UI pages unless told).
void TidyNotes(TMachineFixture& M, QString (*Uninstaller)(const TRemoval&) = NsisLikeUninstaller) {
    NsisProgram(M, QStringLiteral("Tidy Notes"), kTidy, QStringLiteral("Tidy Ltd"));
    M.File(kTidy + QStringLiteral("\\tidy.exe"), Program(QStringLiteral("Tidy Notes"), "1.0", "Tidy Ltd"));
    TRemoval removal;
    removal.Product = QStringLiteral("Tidy Notes");
    removal.InstallFolder = kTidy;
    removal.Files = {kTidy + QStringLiteral("\\tidy.exe"), kTidy + QStringLiteral("\\uninstall.exe")};
    removal.Folders = {kTidy};
    M.StandIn(kTidy + QStringLiteral("\\uninstall.exe"), Uninstaller(removal));
}

// A program whose name marks it as security software; its uninstaller must never start.
void VirusShield(TMachineFixture& M) {
    NsisProgram(M, QStringLiteral("Virus Shield"), kShield, QStringLiteral("Shield Inc"));
    M.File(kShield + QStringLiteral("\\shield.exe"),
           Program(QStringLiteral("Virus Shield"), "1.0", "Shield Inc"));
    M.StandIn(
        kShield + QStringLiteral("\\uninstall.exe"),
        QStringLiteral("start page main\npage main class \"#32770\" caption \"Shield Uninstall\"\n"
                       "static \"Started.\"\nbutton \"OK\" id 1 default click exit 0\non close exit 0\n"));
}

POGLItem RowOf(TVexloForm* Form, const QString& Caption) {
    TAdvOutlookList* list = Form->AdvResultsList1;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row))
        if (!list->IsGroupItem(row) && Form->RLI1->GetItemsDataEx(row, 0) == Caption) return row;
    return POGLItem();
}

// Only the rows of these captions ticked; false when one is not listed.
bool TickOnly(TVexloForm* Form, const QStringList& Captions) {
    TAdvOutlookList* list = Form->AdvResultsList1;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row))
        if (!list->IsGroupItem(row)) list->CheckItem(row, false);
    bool all = true;
    for (const QString& caption : Captions) {
        const POGLItem row = RowOf(Form, caption);
        if (row)
            list->CheckItem(row, true);
        else
            all = false;
    }
    return all;
}

QString PanelText(TVexloForm* Form) {
    return Form->MessageLog() ? Form->MessageLog()->ColorLog()->toPlainText() : QString();
}

qsizetype IndexOf(const QStringList& Lines, const QString& Line, qsizetype From = 0) {
    return Lines.indexOf(Line, From);
}

// The manual road to the options page with the rows of Captions ticked.
void ToOptions(TWizardDriver& D, const QStringList& Captions) {
    D.Next();
    ASSERT_EQ(D.Form->FStep, kStepSoftwareListReady);
    ASSERT_TRUE(TickOnly(D.Form, Captions))
        << Captions.join(u'|').toStdString() << "\n"
        << [&] {
               QStringList all;
               TAdvOutlookList* list = D.Form->AdvResultsList1;
               for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row))
                   all << D.Form->RLI1->GetItemsDataEx(row, 0);
               return all.join(u'|').toStdString();
           }();
    D.Next();
    ASSERT_EQ(D.Form->FStep, kStepRestorePointQuery);
    D.Next();
    ASSERT_EQ(D.Form->FStep, kStepOptions);
}

// From the options page: automatic uninstall, no registry cleaning, Next.
void RemoveAutomatically(TWizardDriver& D) {
    D.Click(D.Form->rdAutomatic);
    D.Click(D.Form->rdNoHiveScrub);
    D.Next();
}

TEST(RemovalTimeouts, BaseAndFolderSize) {
    constexpr qint64 kNoLimit = std::numeric_limits<int>::max();
    const qint64 mb40 = 40LL * 1024 * 1024;
    struct TCase {
        const char* Label;
        bool Fully, CloseWhenDone, Automate;
        qint64 Bytes;
        qint64 Base, Timeout;
    } cases[] = {
        {"fully automatic, close when done", true, true, true, 0, 60, 60},
        {"fully automatic, restart when done", true, false, true, 0, 200, 200},
        {"automatic uninstall, 40 MB", false, true, true, mb40, 30, 230},
        {"automatic uninstall, 40 MB less half a megabyte rounds up", false, true, true,
         mb40 - 512 * 1024 + 1, 30, 230},
        {"manual uninstall, 40 MB: no limit", false, true, false, mb40, kNoLimit, kNoLimit},
        {"manual uninstall in fully automatic mode is still automatic", true, true, false, mb40, 60, 260},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const qint64 base = RemovalBaseTimeout(c.Fully, c.CloseWhenDone, c.Automate);
        EXPECT_EQ(base, c.Base);
        EXPECT_EQ(RemovalTimeout(base, c.Bytes), c.Timeout);
    }
    EXPECT_EQ(RoundedMegabytes(-5), 0);
}

TEST(RemovalWords, TheSystemsTheLanguageFilesAndTheBuiltInWordsInTheirOrder) {
    TWizardMachine m;
    m.Start();
    const QList<TRemovalWord> words = RemovalButtonWords(L);
    ASSERT_EQ(words.size(), 5 + 9 + 9);
    QStringList labels;
    for (int i = 0; i < 5; ++i) labels << words[i].LogLabel;
    EXPECT_EQ(labels, QStringList({"Localized Next", "Localized Continue", "Localized Yes", "Localized No",
                                   "Localized OK"}));
    const QList<QPair<TRemovalWordKind, QString>> fromFile = {
        {rwkNext, L.Misc[9]},    {rwkNext, L.Ticked[5]},  {rwkNext, L.Misc[59]},
        {rwkFinish, L.Misc[20]}, {rwkClose, L.Misc[22]},  {rwkNo, L.Misc[10]},
        {rwkNo, L.Misc[21]},     {rwkReboot, L.Misc[61]}, {rwkReboot, L.Misc[62]}};
    for (int i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(words[5 + i].Kind, fromFile[i].first) << i;
        EXPECT_EQ(words[5 + i].Text, fromFile[i].second) << i;
        EXPECT_TRUE(words[5 + i].LogLabel.isEmpty());
    }
    EXPECT_EQ(words[5].Text, QStringLiteral("Next")) << "the English file's word";
    QStringList builtIn;
    for (int i = 14; i < words.size(); ++i) builtIn << words[i].Text;
    EXPECT_EQ(builtIn,
              QStringList({"Yes", "Start", "Uninstall", "ok", "close", "no", "cancel", "restart", "reboot"}));
}

// The time-out each road gives the uninstaller, as the runner logs it: the
// base of the mode and, unless there is no limit, 5 seconds per megabyte of
// the program's folder.
TEST(RemovalRun, TheTimeOutOfEachRoad) {
    struct TRoad {
        const char* Label;
        bool FullyAutomatic, Reboot, Automatic;
        int Megabytes;
        const char* Timeout;
    } roads[] = {
        {"fully automatic, close when done", true, false, true, 0, "60"},
        {"fully automatic, restart when done", true, true, true, 0, "200"},
        {"automatic uninstall, a 40 MB folder", false, false, true, 40, "230"},
        {"manual uninstall, a 40 MB folder", false, false, false, 40, "2147483647"},
    };
    const QString folder = QStringLiteral("C:\\Program Files\\Big Tool");
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Label);
        TWizardMachine m;
        TMachineFixture& f = m.F.Machine;
        NsisProgram(f, QStringLiteral("Big Tool"), folder, QStringLiteral("Big Ltd"));
        f.File(folder + QStringLiteral("\\big.exe"), Program(QStringLiteral("Big Tool"), "1.0", "Big Ltd"));
        f.File(folder + QStringLiteral("\\data.bin"), "x");
        // An uninstaller that removes the program by itself, without a question.
        f.StandIn(
            folder + QStringLiteral("\\uninstall.exe"),
            QStringLiteral("start page main\npage main class \"#32770\" caption \"Big Tool Uninstall\"\n"
                           "static \"Removing Big Tool.\"\nafter 1500 delete-file \"%1\\\\big.exe\" exit 0\n")
                .arg(QString(folder).replace(u'\\', QStringLiteral("\\\\"))));
        m.Start();
        QFile data(f.HostPath(folder + QStringLiteral("\\data.bin")));
        ASSERT_TRUE(data.resize(qint64(road.Megabytes) * 1024 * 1024));
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        if (road.FullyAutomatic) {
            d.Click(d.Form->chkFullyAutomatic);
            d.Click(road.Reboot ? d.Form->rdRebootWhenDone : d.Form->rdCloseWhenDone);
            d.Next();
        } else {
            ToOptions(d, {"Big Tool"});
            d.Click(road.Automatic ? d.Form->rdAutomatic : d.Form->rdManual);
            d.Click(d.Form->rdNoHiveScrub);
            d.Next();
        }
        const QString all = d.LogTexts().join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("(size: %1 mb)").arg(road.Megabytes))) << all.toStdString();
        EXPECT_TRUE(
            all.contains(QStringLiteral("Uninstallation started for \"Big Tool\" with a timeout of ") +
                         QLatin1String(road.Timeout) + QStringLiteral(" sec")))
            << all.toStdString();
        EXPECT_EQ(d.Form->FSoftwareUninstalled, 1) << all.toStdString();
    }
}

// One program of each result, a file and a start-up entry, automatic uninstall without cleaning.
TEST(RemovalRun, BothPassesTheirLinesResultsAndCounters) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    TidyNotes(f);
    VirusShield(f);
    f.File(kDesktop + QStringLiteral("todo.txt"), "milk\r\n");
    f.File(kTidy + QStringLiteral("\\tidytray.exe"), Program(QStringLiteral("Tidy Tray")));
    f.Value(QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
            QStringLiteral("TidyTray"), kTidy + QStringLiteral("\\tidytray.exe"), fv64);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    QStringList barValues;
    d.ScreenshotWhen([&] { return d.Form->FWorking && d.Form->edtCurSoftware->text() == "Tidy Notes"; },
                     QStringLiteral("removal_page_mid_run"));
    // What the message panel showed during the run (it is emptied when the page changes).
    QString panel;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = PanelText(d.Form);
        if (!text.isEmpty() && !panel.contains(text)) panel += text + u'\n';
    });
    watch.start();
    ToOptions(d, {"Tidy Notes", "Virus Shield", kDesktop + "todo.txt", kTidy + "\\tidytray.exe"});
    d.Click(d.Form->rdAutomatic);
    d.Click(d.Form->rdNoHiveScrub);
    ASSERT_FALSE(d.Form->FRegenSoftList) << "the list was built; the run marks it for building again";
    d.Next();

    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    SCOPED_TRACE(all.toStdString());
    EXPECT_TRUE(log.contains("Starting the removal of the selected software items (4 / " +
                             QString::number(d.Form->AdvResultsList1->GetItemCount() + 1) + ")..."))
        << "the uninstalled row has left the list";
    // The runner set up with the machine's folders, then the system's button words, each logged.
    const qsizetype desktops = all.indexOf(QStringLiteral("DesktopDirs: "));
    const qsizetype startMenus = all.indexOf(QStringLiteral("StartmenuDirs: "), desktops);
    ASSERT_GE(desktops, 0);
    EXPECT_TRUE(all.mid(desktops, startMenus - desktops).contains(kDesktop))
        << "the runner knows the desktops";
    qsizetype word = log.indexOf(QStringLiteral("Iteration 1."));
    const QList<TRemovalWord> words = RemovalButtonWords(L);
    for (int i = 4; i >= 0; --i) {
        const QString line = words[i].LogLabel + QStringLiteral(" = \"") + words[i].Text + u'"';
        const qsizetype at = log.lastIndexOf(line, word);
        EXPECT_GE(at, 0) << line.toStdString();
        EXPECT_LT(at, word) << "in their order, before the passes";
        word = at;
    }
    const qsizetype pass1 = IndexOf(log, QStringLiteral("Iteration 1."));
    const qsizetype pass2 = IndexOf(log, QStringLiteral("Iteration 2."));
    ASSERT_GE(pass1, 0);
    ASSERT_GT(pass2, pass1);
    // Pass 1: the program with an uninstaller, its folder's size and the automatic time-out.
    const qsizetype tidy = IndexOf(log, QStringLiteral("Line: Tidy Notes"), pass1);
    ASSERT_GT(tidy, pass1);
    EXPECT_LT(tidy, pass2);
    EXPECT_EQ(log[tidy - 1], QString());
    EXPECT_EQ(log[tidy + 1], QStringLiteral("Item type: Installed Software (with uninstaller)"));
    EXPECT_EQ(log[tidy + 2], "Installation directory \"" + kTidy + "\\\" (size: 0 mb)");
    EXPECT_TRUE(
        all.contains("Uninstallation started for \"Tidy Notes\" with a timeout of 30 sec using method 1"));
    EXPECT_TRUE(log.contains(InsertData(L.Infos[129], QStringLiteral("Tidy Notes"))));
    watch.stop();
    EXPECT_TRUE(panel.contains(InsertData(L.Infos[129], QStringLiteral("Tidy Notes"))))
        << panel.toStdString();
    EXPECT_TRUE(panel.contains(InsertData(L.Errors[180], QStringLiteral("Virus Shield"))))
        << panel.toStdString();
    // The security program: refused, never started, counted as failed.
    EXPECT_TRUE(log.contains(InsertData(L.Errors[180], QStringLiteral("Virus Shield"))));
    EXPECT_FALSE(all.contains(QStringLiteral("Uninstallation started for \"Virus Shield\"")));
    EXPECT_TRUE(Exists(kShield + QStringLiteral("\\shield.exe")));
    // Pass 2: the file and the start-up entry, each of its kind; the programs are not visited again.
    const qsizetype file = IndexOf(log, "Line: " + kDesktop + "todo.txt", pass2);
    ASSERT_GT(file, pass2);
    EXPECT_EQ(log[file + 1], QStringLiteral("Item type: File"));
    EXPECT_EQ(log[file + 2], "Filename = \"" + kDesktop + "todo.txt\"");
    const qsizetype startup = IndexOf(log, "Line: " + kTidy + "\\tidytray.exe", pass2);
    ASSERT_GT(startup, pass2);
    EXPECT_EQ(log[startup + 1], QStringLiteral("Item type: Autorun Software"));
    EXPECT_EQ(IndexOf(log, QStringLiteral("Line: Tidy Notes"), pass2), -1);
    EXPECT_GT(IndexOf(log, QStringLiteral("Line: Virus Shield"), pass2), pass2) << "visited, nothing done";
    EXPECT_EQ(IndexOf(log, QStringLiteral("Item type: Installed Software (without uninstaller)"), pass2), -1);
    // The end of the run.
    const qsizetype done = IndexOf(log, QStringLiteral("Failed: 1"));
    ASSERT_GT(done, startup);
    EXPECT_TRUE(log[done - 1].startsWith(QStringLiteral("...Done! Runtime: ")));
    EXPECT_FALSE(all.contains(QStringLiteral("Not removed: ")));

    EXPECT_EQ(d.Form->FSoftwareUninstalled, 1);
    EXPECT_EQ(d.Form->FFilesRemoved, 1);
    EXPECT_EQ(d.Form->FStartupsRemoved, 1);
    EXPECT_FALSE(Exists(kTidy + QStringLiteral("\\tidy.exe")));
    EXPECT_FALSE(Exists(kDesktop + QStringLiteral("todo.txt")));
    EXPECT_TRUE(d.Form->FRegenSoftList);
    EXPECT_TRUE(d.Form->FCanRunOnDoneAction);
    // The refused program's row stays ticked; the uninstalled one is gone.
    EXPECT_FALSE(RowOf(d.Form, QStringLiteral("Tidy Notes")));
    const POGLItem shield = RowOf(d.Form, QStringLiteral("Virus Shield"));
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->iCheckState, 1);
    // The run ended: the summary, the done action, the window closed.
    ASSERT_EQ(d.Boxes.size(), 1);
    EXPECT_EQ(d.Boxes[0],
              InsertData(L.Infos[130], QStringList{"1", "1", "1", QString::number(d.Form->FRunTime)})
                  .replace(QStringLiteral("<br>"), QStringLiteral("\n")))
        << d.Boxes[0].toStdString();
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(d.Saved.contains(QStringLiteral("removal_page_mid_run")));
}

// A program whose uninstaller the machine cannot start keeps its row and its folder,
// and a file that is gone already or outside the machine is not counted.
TEST(RemovalRun, WhatDidNotHappenIsNotCounted) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    const QString orphan = QStringLiteral("C:\\Program Files\\Old Game Demo");
    NsisProgram(f, QStringLiteral("Old Game Demo"), orphan, QStringLiteral("Old Games"));
    f.File(orphan + QStringLiteral("\\game.exe"),
           Program(QStringLiteral("Old Game Demo"), "1.0", "Old Games"));
    // Its uninstaller is a program of another machine: it cannot run here.
    f.File(orphan + QStringLiteral("\\uninstall.exe"),
           QByteArray("MZ\x90\x00 not a program of this machine", 34));
    f.File(kDesktop + QStringLiteral("gone.txt"), "soon gone");
    // A folder of the desktop that leads out of the machine, into the host's home.
    f.LinkOutside(kDesktop + QStringLiteral("Host"), QStringLiteral("home/stuff"));
    f.WriteOutside(QStringLiteral("home/stuff/host.txt"), "host file");
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    ToOptions(d, {"Old Game Demo", kDesktop + "gone.txt"});
    ASSERT_TRUE(DeleteFileW(kDesktop + QStringLiteral("gone.txt")));
    RemoveAutomatically(d);
    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    SCOPED_TRACE(all.toStdString());
    EXPECT_TRUE(log.contains("Not removed: " + kDesktop + "gone.txt"));
    EXPECT_EQ(d.Form->FFilesRemoved, 0);
    // A file reached through a link out of the machine is refused and not counted.
    TCrapItem host;
    host.CrapType = ctFile;
    host.Filename = kDesktop + QStringLiteral("Host\\host.txt");
    ASSERT_TRUE(Exists(host.Filename));
    d.Form->RemoveSecondPassRow(host, false, {}, 30);
    EXPECT_TRUE(d.LogTexts().contains("Not removed: " + host.Filename));
    EXPECT_EQ(f.ReadOutside(QStringLiteral("home/stuff/host.txt")), QByteArray("host file"));
    EXPECT_EQ(d.Form->FFilesRemoved, 0);
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 0);
    bool failedLine = false;
    for (const QString& line : log)
        if (line.startsWith(InsertData(L.Errors[184], QStringList{"Old Game Demo", ""}))) failedLine = true;
    EXPECT_TRUE(failedLine);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed: 1")));
    EXPECT_TRUE(Exists(orphan + QStringLiteral("\\game.exe")));
    const POGLItem row = RowOf(d.Form, QStringLiteral("Old Game Demo"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->iCheckState, 1);
}

// Uninstallers that hang or end at once, and a program whose uninstaller is
// gone: the loop goes on with the next row every time, a program its
// uninstaller left all there is kept, the program without an
// uninstaller gets the base time-out in the second pass whatever its folder's
// size, and nothing outside the machine changes.
TEST(RemovalRun, TheLoopGoesOnPastUninstallersThatHangOrEndAtOnce) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    const auto program = [&](const QString& Name, const QString& Script) {
        const QString folder = QStringLiteral("C:\\Program Files\\") + Name;
        NsisProgram(f, Name, folder, QStringLiteral("Odd Ltd"));
        f.File(folder + QStringLiteral("\\main.exe"), Program(Name, "1.0", "Odd Ltd"));
        f.StandIn(folder + QStringLiteral("\\uninstall.exe"), Script);
    };
    TRemoval hung;
    hung.Product = QStringLiteral("Hung Tool");
    program(hung.Product, HungUninstaller(hung));
    program(QStringLiteral("Quick Tool"), QStringLiteral("start exit 0\n"));
    // Tidy Notes with NSIS's classic pages, which the runner answers with Uninstall, then Close.
    TidyNotes(f, NsisClassicUninstaller);
    // A program that names no uninstaller at all, with a big folder.
    const QString loose = QStringLiteral("C:\\Program Files\\Loose Tool");
    UninstallKey(f, kUninstall + QStringLiteral("LooseTool"),
                 {{"DisplayName", "Loose Tool"}, {"Publisher", "Loose Ltd"}, {"InstallLocation", loose}},
                 fv64);
    f.File(loose + QStringLiteral("\\loose.exe"), Program(QStringLiteral("Loose Tool"), "1.0", "Loose Ltd"))
        .File(loose + QStringLiteral("\\data.bin"), "x");
    f.WriteOutside(QStringLiteral("home/notes.txt"), "the host's own");
    m.Start();
    ASSERT_TRUE(QFile(f.HostPath(loose + QStringLiteral("\\data.bin"))).resize(40LL * 1024 * 1024));
    const QStringList outside = FolderSnapshot(f.Outside());
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    ToOptions(d, {"Hung Tool", "Quick Tool", "Tidy Notes", "Loose Tool"});
    RemoveAutomatically(d);

    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    SCOPED_TRACE(all.toStdString());
    const qsizetype pass2 = log.indexOf(QStringLiteral("Iteration 2."));
    ASSERT_GT(pass2, 0);
    qsizetype last = 0;
    for (const char* name : {"Hung Tool", "Quick Tool", "Tidy Notes"}) {
        SCOPED_TRACE(name);
        const qsizetype line = log.indexOf("Line: " + QString::fromLatin1(name));
        EXPECT_GT(line, last) << "visited in its turn";
        EXPECT_LT(line, pass2);
        last = line;
    }
    EXPECT_TRUE(all.contains(QStringLiteral("ABORT: TIMEOUT!"))) << "the hung one was given up";
    // The runs that took their program away end with their left-overs removed: the runner's 1 for each.
    for (const char* name : {"Tidy Notes", "Loose Tool"})
        EXPECT_TRUE(log.contains(InsertData(L.Infos[129], QString::fromLatin1(name)))) << name;
    // The hung one and the one that ended at once left their program all
    // there: it stays installed, nothing of it is removed, and neither counts.
    for (const char* name : {"Hung Tool", "Quick Tool"}) {
        EXPECT_FALSE(log.contains(InsertData(L.Infos[129], QString::fromLatin1(name)))) << name;
        EXPECT_TRUE(all.contains(QStringLiteral("Still installed: \"%1\"").arg(QString::fromLatin1(name))))
            << name;
        EXPECT_TRUE(Exists(QStringLiteral("C:\\Program Files\\%1\\main.exe").arg(QString::fromLatin1(name))))
            << name;
    }
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed: 2")));
    EXPECT_FALSE(Exists(kTidy + QStringLiteral("\\tidy.exe")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tidy Notes Uninstall")));
    // The program without an uninstaller: the second pass, the base time-out.
    const qsizetype looseLine = log.indexOf(QStringLiteral("Line: Loose Tool"), pass2);
    ASSERT_GT(looseLine, pass2);
    EXPECT_EQ(log[looseLine + 1], QStringLiteral("Item type: Installed Software (without uninstaller)"));
    EXPECT_TRUE(all.contains(
        QStringLiteral("Uninstallation started for \"Loose Tool\" with a timeout of 30 sec using method 1")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("All done!")) ||
                log.contains(QStringLiteral("Desired action: Close...")));
    EXPECT_EQ(FolderSnapshot(f.Outside()), outside) << "nothing outside the machine changed";
    EXPECT_EQ(f.ReadOutside(QStringLiteral("home/notes.txt")), QByteArray("the host's own"));
    EXPECT_FALSE(d.Form->isVisible());
}

// The user's Desktop is a link into the host's home, as Wine makes it: its
// files are the host's, and the safety net refuses every one; a file the
// user's global ignore list names stays too. Neither counts as removed.
TEST(RemovalRun, FilesTheSafetyChecksRefuseStayAndAreNotCounted) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    const QString common = QStringLiteral("C:\\users\\Public\\Desktop\\");
    f.LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"), QStringLiteral("home/Desktop"));
    f.WriteOutside(QStringLiteral("home/Desktop/holiday.txt"), "the host's own");
    f.File(common + QStringLiteral("offers.txt"), "junk").File(common + QStringLiteral("keepme.txt"), "kept");
    m.Start();
    GlobalVars.GlobalIgnoreList->AddData(QStringLiteral("keepme"), false);
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    const QString host = kDesktop + QStringLiteral("holiday.txt");
    // The desktop that leads out of the machine is not entered: its file is no row.
    ASSERT_FALSE(RowOf(d.Form, host)) << "the list shows what the link leads to";
    ASSERT_TRUE(TickOnly(d.Form, {common + "offers.txt", common + "keepme.txt"}));
    d.Next();
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepOptions);
    RemoveAutomatically(d);
    const QStringList log = d.LogTexts();
    SCOPED_TRACE(log.join(u'\n').toStdString());
    EXPECT_FALSE(log.join(u'\n').contains("Removing: " + host));
    EXPECT_EQ(f.ReadOutside(QStringLiteral("home/Desktop/holiday.txt")), QByteArray("the host's own"));
    EXPECT_TRUE(log.contains("Not removed: " + common + "keepme.txt"));
    EXPECT_TRUE(Exists(common + QStringLiteral("keepme.txt")));
    EXPECT_FALSE(Exists(common + QStringLiteral("offers.txt")));
    EXPECT_EQ(d.Form->FFilesRemoved, 1) << "only the file that went";
}

TEST(RemovalRun, NothingTickedIsOneLineThenTheRegistryStep) {
    TWizardMachine m;
    m.F.Machine.File(kDesktop + QStringLiteral("todo.txt"), "milk\r\n");
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_TRUE(TickOnly(d.Form, {}));
    // The step is reached past the backup page's check of the ticks, as the fully automatic road reaches it.
    d.Form->FStep = kStepUninstalling;
    d.Form->IterateSoftwareResultsList();
    const QStringList log = d.LogTexts();
    const qsizetype start =
        log.indexOf(QRegularExpression(QStringLiteral("^Starting the removal .*\\(0 / \\d+\\)\\.\\.\\.$")));
    ASSERT_GE(start, 0) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[start + 1], QStringLiteral("Nothing selected, quit..."));
    EXPECT_EQ(log.indexOf(QStringLiteral("Iteration 1.")), -1);
    EXPECT_TRUE(d.LoggedSteps().contains(StepName(kStepHiveScrubScanning)));
    EXPECT_TRUE(Exists(kDesktop + QStringLiteral("todo.txt")));
}

// Uninstallers already open stop the run before anything is removed, back on the options page.
TEST(RemovalRun, OpenUninstallerWindowsSendTheRunBack) {
    for (int windows : {1, 2}) {
        SCOPED_TRACE(windows);
        TWizardMachine m;
        TMachineFixture& f = m.F.Machine;
        f.File(kDesktop + QStringLiteral("todo.txt"), "milk\r\n");
        f.StandIn(
            QStringLiteral("C:\\tools\\unins000.exe"),
            QStringLiteral("start page main\npage main class \"#32770\" caption \"Acme Uninstall\"\n"
                           "static \"Remove?\"\nbutton \"OK\" id 1 default click exit 0\non close exit 0\n"));
        f.StandIn(
            QStringLiteral("C:\\tools\\unins001.exe"),
            QStringLiteral("start page main\npage main class \"#32770\" caption \"Bolt Uninstall\"\n"
                           "static \"Remove?\"\nbutton \"OK\" id 1 default click exit 0\non close exit 0\n"));
        m.Start();
        PROCESS_INFORMATION started[2];
        for (int i = 0; i < windows; ++i) {
            STARTUPINFOW startup;
            ASSERT_TRUE(CreateProcessW(QString(), QStringLiteral("C:\\tools\\unins00%1.exe").arg(i), nullptr,
                                       nullptr, 0, 0, nullptr, QString(), &startup, &started[i]));
        }
        Sleep(500);
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ToOptions(d, {kDesktop + "todo.txt"});
        d.Click(d.Form->rdAutomatic);
        TestMessageBox().Clear();
        d.Next();
        const QString titles = windows == 1 ? QStringLiteral("Acme Uninstall")
                                            : QStringLiteral("Acme Uninstall, Bolt Uninstall");
        const QString error = InsertData(L.Errors[windows == 1 ? 175 : 176], titles);
        EXPECT_TRUE(PanelText(d.Form).contains(error)) << PanelText(d.Form).toStdString();
        EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Cannot be run!")));
        EXPECT_EQ(d.Form->FStep, kStepOptions);
        EXPECT_EQ(d.LogTexts().indexOf(QStringLiteral("Iteration 1.")), -1);
        EXPECT_TRUE(Exists(kDesktop + QStringLiteral("todo.txt")));
        EXPECT_TRUE(d.Form->isVisible());
        for (int i = 0; i < windows; ++i) {
            TerminateProcess(started[i].hProcess, 0);
            CloseHandle(started[i].hProcess);
            CloseHandle(started[i].hThread);
        }
    }
}

// An Abort in either pass: no next row, the close refused while the loop runs, the
// window closed once it has ended, and no done action.
TEST(RemovalRun, AnAbortInEachPassStopsBeforeTheNextRowAndClosesAfterwards) {
    for (int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        TWizardMachine m;
        TMachineFixture& f = m.F.Machine;
        TidyNotes(f);
        f.File(kDesktop + QStringLiteral("a.txt"), "a");
        f.File(kDesktop + QStringLiteral("b.txt"), "b");
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ToOptions(d, {"Tidy Notes", kDesktop + "a.txt", kDesktop + "b.txt"});
        d.Click(d.Form->rdAutomatic);
        d.Click(d.Form->rdNoHiveScrub);
        const QString trigger = pass == 1 ? QStringLiteral("Tidy Notes") : kDesktop + QStringLiteral("a.txt");
        bool clicked = false, refused = false;
        QTimer person;
        person.setInterval(0);
        QObject::connect(&person, &QTimer::timeout, [&] {
            if (clicked || !d.Form->FWorking || d.Form->edtCurSoftware->text() != trigger) return;
            clicked = true;
            QTest::mouseClick(d.Form->AbortBtn2, Qt::LeftButton);
            refused = d.Form->isVisible();
        });
        person.start();
        d.Next();
        person.stop();
        ASSERT_TRUE(clicked);
        EXPECT_TRUE(refused) << "the close is refused while the loop runs";
        const QStringList log = d.LogTexts();
        const QString all = log.join(u'\n');
        SCOPED_TRACE(all.toStdString());
        EXPECT_TRUE(log.contains(QStringLiteral("Abort button clicked!")));
        EXPECT_FALSE(log.contains("Line: " + kDesktop + "b.txt")) << "no next row";
        EXPECT_TRUE(Exists(kDesktop + QStringLiteral("b.txt")));
        if (pass == 1) {
            EXPECT_FALSE(log.contains(QStringLiteral("Iteration 2.")));
            EXPECT_TRUE(Exists(kDesktop + QStringLiteral("a.txt")));
            // The runner stopped before removing anything: a failure, with its reason, the row still ticked.
            const QString stopped =
                InsertData(L.Errors[184], QStringList{"Tidy Notes", QStringLiteral("aborted by the user")});
            EXPECT_TRUE(log.contains(stopped));
            EXPECT_TRUE(log.contains(QStringLiteral("Failed: 1")));
            EXPECT_TRUE(Exists(kTidy + QStringLiteral("\\tidy.exe")));
            const POGLItem row = RowOf(d.Form, QStringLiteral("Tidy Notes"));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->iCheckState, 1);
            EXPECT_EQ(d.Form->FSoftwareUninstalled, 0);
        }
        EXPECT_FALSE(d.Form->isVisible()) << "closed once the run ended";
        EXPECT_FALSE(d.Form->FCanRunOnDoneAction);
        EXPECT_TRUE(d.Boxes.isEmpty()) << "no summary";
        EXPECT_FALSE(all.contains(QStringLiteral("Desired action")));
        EXPECT_FALSE(d.Form->FWorking);
    }
}

// Tidy Notes with an uninstaller that shows its progress for ten minutes.
QString SlowUninstaller(const TRemoval& Removal) {
    TRemoval slow = Removal;
    slow.ProgressMs = 600000;
    return ProgressOnlyUninstaller(slow);
}

// An uninstaller that runs long while the machine is lent to what runs it
// (Wine): the window has its turns and hears Abort throughout, no save of the
// log asks the machine back meanwhile, and once the machine is back the file
// holds every line of the run, the runner's among them, in their order.
TEST(RemovalRun, WhileTheMachineIsLentTheWindowAnswersAndTheLogKeepsEveryLine) {
    TWizardMachine m;
    TidyNotes(m.F.Machine, SlowUninstaller);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    ToOptions(d, {"Tidy Notes"});
    d.Click(d.Form->rdAutomatic);
    d.Click(d.Form->rdNoHiveScrub);
    TMachine* machine = CurrentMachine();
    ASSERT_TRUE(machine);
    bool lent = false, clicked = false;
    int turns = 0, asked = 0, askedInRun = 0;
    DWORD lentAt = 0;
    QString error;
    QTimer person;
    person.setInterval(0);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (!d.Form->FWorking || d.Form->edtCurSoftware->text() != QLatin1String("Tidy Notes")) return;
        if (!lent) {
            // Lent once the uninstaller shows its window, as Wine's run does.
            if (WindowCaptioned(QStringLiteral("Tidy Notes Uninstall")) == 0) return;
            lent = machine->Lend(QStringLiteral("Wine runs the uninstaller"), error);
            asked = machine->ChangesAskedWhileLent();
            lentAt = GetTickCount();
            return;
        }
        ++turns;
        askedInRun = machine->ChangesAskedWhileLent() - asked;
        d.Form->repaint();
        if (!clicked && GetTickCount() - lentAt > 20000) {
            clicked = true;
            QTest::mouseClick(d.Form->AbortBtn2, Qt::LeftButton);
        }
    });
    person.start();
    d.Next();
    person.stop();
    ASSERT_TRUE(lent) << error.toStdString();
    ASSERT_TRUE(clicked) << "the window had its turns until Abort";
    EXPECT_GT(turns, 10);
    EXPECT_EQ(askedInRun, 0) << "nothing of the run asked the machine back";
    ASSERT_TRUE(machine->Lent());
    ASSERT_TRUE(machine->TakeBack(error)) << error.toStdString();
    d.Form->SaveLog();
    const QStringList file = QString::fromLatin1(m.F.Machine.ReadHost(TCoreFixture::App("Vexlo.log")))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList held = d.Form->FLog;
    held.removeAll(QString());
    EXPECT_EQ(file, held);
    const QStringList log = d.LogTexts();
    qsizetype started = -1;
    for (qsizetype i = 0; i < log.size() && started < 0; ++i)
        if (log[i].startsWith(QLatin1String("Uninstallation started for \"Tidy Notes\""))) started = i;
    const qsizetype skipped = log.indexOf(QStringLiteral("Aborted: the left-over removal is skipped."));
    EXPECT_GE(started, 0) << log.join(u'\n').toStdString();
    EXPECT_GT(skipped, started);
    EXPECT_TRUE(log.contains(QStringLiteral("Abort button clicked!")));
}

// A ticked row that a typed filter hides is still removed: leaving the list forward ends the filter.
TEST(RemovalRun, LeavingTheListForwardEndsItsFilter) {
    TWizardMachine m;
    m.F.Machine.File(kDesktop + QStringLiteral("todo.txt"), "milk\r\n")
        .File(kDesktop + QStringLiteral("hidden.txt"), "x");
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_TRUE(TickOnly(d.Form, {kDesktop + "todo.txt", kDesktop + "hidden.txt"}));
    d.Form->AdvResultsList1->SetInFilterModeEx(true, QStringLiteral("todo"));
    d.Form->AdvResultsList1->SetFilterText(QStringLiteral("todo"));
    ASSERT_TRUE(d.Form->AdvResultsList1->InFilterMode());
    d.Next();
    EXPECT_FALSE(d.Form->AdvResultsList1->InFilterMode());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepOptions);
    RemoveAutomatically(d);
    EXPECT_FALSE(Exists(kDesktop + QStringLiteral("hidden.txt")));
    EXPECT_FALSE(Exists(kDesktop + QStringLiteral("todo.txt")));
    EXPECT_EQ(d.Form->FFilesRemoved, 2);
}

// A program without an uninstaller goes to the runner in the second pass, with the base time-out.
TEST(RemovalRun, AProgramWithoutAnUninstallerIsRunInTheSecondPassWithTheBaseTimeout) {
    TWizardMachine m;
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TInstalledApp app;
    app.Name = QStringLiteral("Loose Tool");
    TCrapItem item;
    item.CrapType = ctSoftware;
    item.App = &app;
    QList<QPair<QString, qint64>> runs;
    const auto run = [&](TInstalledApp* App, qint64 Timeout) { runs << qMakePair(App->Name, Timeout); };
    const qsizetype lines = d.Form->FLog.size();
    d.Form->RemoveSecondPassRow(item, false, run, 200);
    EXPECT_EQ(runs, (QList<QPair<QString, qint64>>{{"Loose Tool", 200}}));
    EXPECT_TRUE(d.LogTexts().mid(lines).contains(
        QStringLiteral("Item type: Installed Software (without uninstaller)")));
    // A program with an uninstaller, left from the first pass, is not run again.
    runs.clear();
    app.UninstallerExe = QStringLiteral("C:\\x\\uninstall.exe");
    d.Form->RemoveSecondPassRow(item, true, run, 200);
    EXPECT_TRUE(runs.isEmpty());
}

// The bar at 1 of 4: filled at a fifth of its width, empty at nine tenths.
TEST(RemovalRun, TheBarShowsTheShareOfTheRowsDone) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"}) f.File(kDesktop + QLatin1String(name), "x");
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    ToOptions(d, {kDesktop + "1.txt", kDesktop + "2.txt", kDesktop + "3.txt", kDesktop + "4.txt"});
    d.Click(d.Form->rdAutomatic);
    d.Click(d.Form->rdNoHiveScrub);
    // The darkest pixel of a button: its caption.
    const auto darkest = [](const QImage& Image) {
        int dark = 255;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) dark = std::min(dark, qGray(Image.pixel(x, y)));
        return dark;
    };
    const int nextEnabled = darkest(d.Form->NextBtn->grab().toImage());
    int nextWorking = -1;
    QImage shot;
    int max = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QProgressBar* bar = d.Form->ProgressBar3;
        if (!shot.isNull() || !d.Form->FWorking || bar->value() != 1 ||
            d.Form->edtCurSoftware->text() != kDesktop + "2.txt")
            return;
        max = bar->maximum();
        shot = bar->grab().toImage();
        nextWorking = darkest(d.Form->NextBtn->grab().toImage());
        SaveScreenshot(*d.Form, QStringLiteral("removal_bar_1_of_4"));
    });
    probe.start();
    d.Next();
    probe.stop();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(max, 4);
    const int y = shot.height() / 2;
    const QColor filled = shot.pixelColor(int(shot.width() * 0.2), y);
    const QColor empty = shot.pixelColor(int(shot.width() * 0.9), y);
    EXPECT_NE(filled, empty) << "the chunk reaches past a fifth of the bar and stops before nine tenths";
    const QColor highlight = d.Form->ProgressBar3->palette().color(QPalette::Highlight);
    const auto near = [](const QColor& A, const QColor& B) {
        return std::abs(A.red() - B.red()) + std::abs(A.green() - B.green()) + std::abs(A.blue() - B.blue()) <
               60;
    };
    EXPECT_TRUE(near(filled, highlight))
        << filled.name().toStdString() << " " << highlight.name().toStdString();
    EXPECT_FALSE(near(empty, highlight)) << empty.name().toStdString();
    // Back and Next do nothing while the run works, and look it: their captions greyed.
    EXPECT_LT(nextEnabled, 80);
    EXPECT_GT(nextWorking, nextEnabled + 50);
}

}  // namespace
