// The manual road through the whole wizard on a copy of the bundled sample
// machine, walked by clicks and keys: a few programs, start-up entries and a
// desktop file ticked, the restore point kept, manual uninstall with a review
// of the registry findings, the stand-in uninstallers clicked through by the
// person, a value unticked at the review while its key stays ticked, then
// the summary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/start_up.h"
#include "forms/vexlo_form.h"
#include "foundation/string_utils.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/processes.h"
#include "platform/system_restore.h"
#include "platform/window_view.h"
#include "sample_road.h"
#include "support/machine_diff.h"
#include "support/registry_snapshot.h"
#include "support/sample_machine.h"
#include "support/windows/sample_wizard_machine.h"
#include "support/windows/wizard_driver.h"

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kToolbar = QStringLiteral("C:\\users\\user\\AppData\\Local\\SearchBar Helper\\");
const QString kNotes = QStringLiteral("C:\\Program Files (x86)\\Tidy Notes");
const QString kGame = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo");
const QString kUserPrograms =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\");
const QString kUninstall = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kUninstall32 =
    QStringLiteral("HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kWinlogon = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");

// The times a window went from shown to hidden: the wizard is hidden once, when the program ends.
class TCloseCounter : public QObject {
public:
    explicit TCloseCounter(QWidget* Window) : FWindow(Window) { Window->installEventFilter(this); }
    int Closed = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FWindow && Event->type() == QEvent::Hide && !FWindow->isVisible()) ++Closed;
        return false;
    }

private:
    QWidget* FWindow;
};

// The names of the running processes, sorted.
QStringList ProcessNames() {
    QStringList names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        names << entry.szExeFile.toLower();
    CloseHandle(snapshot);
    names.sort();
    return names;
}

// The registry of a fresh copy of the sample machine, with the hives of the host folder Hives instead of its
// own when given.
QSet<QString> RegistryWithHives(const QString& Hives, QString& Why) {
    QTemporaryDir folder;
    if (!UnpackSampleMachine(folder.path(), Why)) return {};
    if (!Hives.isEmpty())
        for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
            QFile::remove(folder.filePath(QLatin1String(hive)));
            if (!QFile::copy(Hives + u'/' + QLatin1String(hive), folder.filePath(QLatin1String(hive)))) {
                Why = QStringLiteral("no copy of ") + QLatin1String(hive);
                return {};
            }
        }
    TMachine* before = CurrentMachine();
    TMachineOptions options;
    options.ServerRoot = folder.filePath(QStringLiteral("no-server"));
    std::unique_ptr<TMachine> machine = TMachine::Open(folder.path(), options, Why);
    if (!machine) return {};
    SetCurrentMachine(machine.get());
    const QSet<QString> lines = RegistrySnapshot();
    SetCurrentMachine(before);
    return lines;
}

// Whether a registry line of the snapshot lies at or below Key (as the diff names keys).
bool RegistryLineUnder(const QString& Line, const QString& Key) {
    return machine_diff::RegistryUnder(Line, machine_diff::SnapshotKey(Key));
}

class WizardSampleManual : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FSample.Start()) << FSample.Why.toStdString(); }

    TSampleWizardMachine FSample;
};

// The person ticks two programs, two start-up entries and a desktop file,
// keeps the restore point, chooses manual uninstall and the review of the
// registry findings, clicks the uninstallers through, unticks the rows of the
// game's file type and QuickLaunchPad's skin value at the review, and
// confirms the summary.
TEST_F(WizardSampleManual, TheWholeManualRoadWithTheReviewOfTheRegistryFindings) {
    QString why;
    const QSet<QString> freshRegistry = RegistryWithHives(QString(), why);
    ASSERT_FALSE(freshRegistry.isEmpty()) << why.toStdString();
    const TMachineSnapshot fresh = SnapshotMachine(FSample.Folder());
    TWindowTableView view;
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TCloseCounter closes(d.Form);
    EXPECT_TRUE(d.Screenshot(QStringLiteral("manual_road_1_welcome")));

    // The software list: what it ticked by itself goes (Ctrl+N), then the person's rows.
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    d.Key(Qt::Key_N, Qt::ControlModifier, list->List());
    ASSERT_EQ(list->GetCheckedCount(), 0);
    const QStringList ticked = {"Tidy Notes 3.2", "SearchBar Helper",
                                "C:\\Program Files (x86)\\QuickLaunchPad\\qlp.exe", kToolbar + "sbstart.exe",
                                kDesktop + "Free Offers.url"};
    for (const QString& caption : ticked) {
        const POGLItem row = SoftwareRowOf(d.Form, caption);
        ASSERT_TRUE(row) << caption.toStdString();
        ToggleByKeys(list, row);
        ASSERT_EQ(row->iCheckState, 1) << caption.toStdString();
    }
    ASSERT_EQ(list->GetCheckedCount(), ticked.size());
    int items = 0;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row))
        items += !list->IsGroupItem(row);
    EXPECT_TRUE(d.Screenshot(QStringLiteral("manual_road_2_software_list")));

    // The restore point kept, manual uninstall, the registry's findings to verify.
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepRestorePointQuery);
    EXPECT_TRUE(d.Form->chkCreateSRP->isChecked());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("manual_road_3_restore_point")));
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepOptions);
    d.Click(d.Form->rdManual);
    d.Click(d.Form->rdHiveScrubManual);
    ASSERT_TRUE(d.Form->rdManual->isChecked() && d.Form->rdHiveScrubManual->isChecked());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("manual_road_4_options")));

    // Yes to the question before the removal; the person clicks the uninstallers through.
    const TMachineSnapshot before = SnapshotMachine(FSample.Folder());
    const QStringList processesBefore = ProcessNames();
    TestMessageBox().Clear();
    TestMessageBox().QueueAnswer(IDYES);
    d.ScreenshotWhen(
        [&] {
            return d.Form->FStep == kStepUninstalling &&
                   d.LogTexts().filter(QStringLiteral("Uninstallation started for")).size() == 1;
        },
        QStringLiteral("manual_road_5_uninstalling"));
    d.ScreenshotWhen(
        [&] {
            if (d.Form->FStep != kStepHiveScrubScanning || !d.Form->WorkingAbortPanel3->isVisible())
                return false;
            int done = 0;
            for (int i = 0; i < d.Form->ModulesList->count(); ++i) {
                const auto* progress = dynamic_cast<TModuleProgressItem*>(
                    d.Form->ModulesList->item(i)->data(Qt::UserRole).value<QObject*>());
                done += progress && progress->Completed;
            }
            return done >= 3;
        },
        QStringLiteral("manual_road_6_scan"));
    TStandInPerson person(view, QStringLiteral("manual_road_standin_dialog"));
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepHiveScrubReady) << d.LogTexts().join(u'\n').toStdString();
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{L.Confirmations[110]});
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("Tidy Notes 3.2 Uninstall: &Uninstall")));
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("Tidy Notes 3.2 Uninstall: &Close")));
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("SearchBar Helper Uninstall: I will restart later")));
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("SearchBar Helper Uninstall: &Finish")));
    EXPECT_FALSE(person.DialogShot.isEmpty());

    // The review. The rows of the game's file type are unticked, each
    // spelling the engine lists: with the game kept, its save folder is there
    // and the engine lists none of them. QuickLaunchPad's settings key is
    // listed whole beside its "SkinFile" value, each once, as the current
    // user's key: the person unticks the value and leaves the key ticked,
    // then clicks a ticked row (not its check box) to look the list over.
    const auto unticks = [](const QString& Row) {
        return Row.contains(QLatin1String("\\.oldsave\\"), Qt::CaseInsensitive) ||
               Row.endsWith(QLatin1String("\\Software\\QuickLaunchPad\\|SkinFile"));
    };
    QStringList unticked;
    for (const TReviewRow& row : ReviewRows(d.Form))
        if (unticks(row.Text)) {
            ToggleByKeys(d.Form->AdvResultsList2, row.Item);
            unticked << row.Text;
        }
    for (const TReviewRow& row : ReviewRows(d.Form))
        if (row.Ticked) {
            TOutlookGroupedListControl* list = d.Form->AdvResultsList2->List();
            list->ScrollIntoView(row.Item, false);
            const QRect rect = list->GetRealRect(row.Item, false);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(rect.left() + 200, rect.top() + rect.height() / 2));
            break;
        }
    const std::size_t findings = ReviewRows(d.Form).size();
    QStringList reviewRows;
    for (const TReviewRow& row : ReviewRows(d.Form)) {
        reviewRows << (row.Ticked ? "[x] " : "[ ] ") + row.Text;
        EXPECT_EQ(row.Ticked, !unticks(row.Text)) << row.Text.toStdString();
    }
    EXPECT_EQ(unticked, QStringList({"HKEY_CURRENT_USER\\Software\\QuickLaunchPad\\|SkinFile"}));
    EXPECT_TRUE(reviewRows.contains(QStringLiteral("[x] HKEY_CURRENT_USER\\Software\\QuickLaunchPad\\|")));
    EXPECT_TRUE(reviewRows.filter(QStringLiteral("HKEY_USERS\\"), Qt::CaseInsensitive).isEmpty())
        << "the current user's key is the same key below HKEY_USERS";
    SCOPED_TRACE(reviewRows.join(u'\n').toStdString());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("manual_road_7_review")));
    // As the person sees it: each row's check box, the 15 x 15 pixels at the left of the row halfway
    // down, shows one picture on every unticked row and another on every ticked one (the row the
    // person clicked last stands on the selection's colour and is left out).
    {
        TOutlookGroupedListControl* view = d.Form->AdvResultsList2->List();
        QImage ticks[2];
        for (const TReviewRow& row : ReviewRows(d.Form)) {
            if (row.Item->States.Contains(nsSelected)) continue;
            view->ScrollIntoView(row.Item, false);
            const QRect rect = view->GetRealRect(row.Item, false);
            const QImage box = view->viewport()
                                   ->grab()
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32)
                                   .copy(rect.left(), rect.top() + (rect.height() - 15) / 2, 15, 15);
            QImage& seen = ticks[row.Ticked ? 1 : 0];
            if (seen.isNull()) seen = box;
            EXPECT_EQ(box, seen) << row.Text.toStdString();
        }
        EXPECT_FALSE(ticks[0].isNull());
        EXPECT_FALSE(ticks[1].isNull());
        EXPECT_NE(ticks[0], ticks[1]);
    }
    d.SummaryScreenshot = QStringLiteral("manual_road_8_summary");
    d.Next();

    const QStringList log = d.LogTexts();
    SCOPED_TRACE(log.join(u'\n').toStdString());
    SCOPED_TRACE(person.Clicked.join(u'\n').toStdString());

    // "Vexlo.log": every step in order, each once, and what the road did.
    QFile logFile(HostPathOfWindowsPath(TCoreFixture::App("Vexlo.log")));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(logFile.readAll().toStdString(),
              (d.Form->FLog.join(QStringLiteral("\r\n")) + "\r\n").toStdString())
        << "the file holds the whole log, its last line too";
    QStringList steps;
    for (int step :
         {kStepWelcome, kStepSoftwareListGenerating, kStepSoftwareListReady, kStepRestorePointQuery,
          kStepRestorePointCreation, kStepOptions, kStepUninstalling, kStepHiveScrubScanning,
          kStepHiveScrubReady, kStepHiveScrubDeleting, kStepRestorePointFinalize, kStepAllDone})
        steps << StepName(step);
    EXPECT_EQ(d.LoggedSteps(), steps);
    const QString summary =
        InsertData(L.Infos[130], QStringList{"1", "4", "2", QString::number(d.Form->FRunTime)});
    // The road's lines, in this order (others between them).
    const QStringList road = {
        "...Done! ID = 1",
        "Starting the removal of the selected software items (5 / " + QString::number(items) + ")...",
        "Mode: Manual",
        InsertData(L.Infos[129], QStringLiteral("SearchBar Helper")),
        "Mode: Manual",
        InsertData(L.Infos[129], QStringLiteral("Tidy Notes 3.2")),
        "Filename = \"C:\\users\\user\\Desktop\\Free Offers.url\"",
        "Key exists! Deleting entry \"QuickLaunchPad\"",
        "Key exists! Deleting entry \"Userinit\"",
        "Starting the removal of the selected registry items (" +
            QString::number(findings - unticked.size()) + " / " + QString::number(findings) + ")...",
        "Finalizing System Restore Point...",
        "Vexlo all done! Performing the user selected OnDone action...",
        summary,
        "Desired action: Close...",
        "All done!"};
    qsizetype at = 0;
    for (const QString& line : road) {
        const qsizetype found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        if (found >= 0) at = found + 1;
    }
    // The deletion: each ticked whole key its lines in a row, in the list's order; a part of a key
    // already gone, a line alone. The settings key keeps its unticked value: the key goes no
    // further, nor does anything else in it.
    const std::vector<QStringList> deletions = {
        {"Line: HKLM\\Software\\Classes\\TidyNotes.Note\\",
         "Key \"HKEY_LOCAL_MACHINE\\Software\\Classes\\TidyNotes.Note\\\" exists...",
         "Deleting the entire key...", "Result code = 0"},
        {"Line: HKLM\\Software\\Classes\\Applications\\qlp.exe\\",
         "Key \"HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\qlp.exe\\\" exists...",
         "Deleting the entire key...", "Result code = 0"},
        {"Line: HKCU\\Software\\QuickLaunchPad\\",
         "Key \"HKEY_CURRENT_USER\\Software\\QuickLaunchPad\\\" exists...",
         "Keeping the key, unticked items: 1"},
        // The publisher's key Tidy Notes' settings key left empty went with its left-overs.
        {"Deleting emptied publisher key: HKEY_CURRENT_USER\\Software\\Tidy Software"}};
    for (const QStringList& run : deletions) {
        bool found = false;
        for (qsizetype i = 0; !found && i + run.size() <= log.size(); ++i)
            found = log.mid(i, run.size()) == run;
        EXPECT_TRUE(found) << run.join(u'\n').toStdString();
    }
    EXPECT_EQ(log.filter(QStringLiteral("Deleting the entire key...")).size(), 2);
    EXPECT_TRUE(log.filter(QStringLiteral("Line: HKCU\\Software\\Tidy Software\\")).isEmpty())
        << "the registry step finds no empty publisher's key";
    EXPECT_EQ(log.filter(QStringLiteral("Keeping the key")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("Deleting entry")).size(), 2) << "the two start-up values only";
    EXPECT_FALSE(log.join(u'\n').contains(QLatin1String("Click sent!")))
        << "the runner watched, it did not click";
    EXPECT_TRUE(log.filter(QStringLiteral("Process not created")).isEmpty());

    // The counters and the summary the person confirmed.
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 2);
    EXPECT_EQ(d.Form->FFilesRemoved, 1);
    // The two ticked ones and the two Run values of the removed programs' files.
    EXPECT_EQ(d.Form->FStartupsRemoved, 4);
    EXPECT_EQ(d.Boxes, QStringList{QString(summary).replace(QLatin1String("<br>"), QLatin1String("\n"))});
    EXPECT_TRUE(d.SummaryScreenshotSaved);

    // What went, each by the step that took it; all else as it was.
    const std::vector<TExpectedChange> gone = {
        {TChangeKind::File, kToolbar, "uninstall: SearchBar Helper"},
        {TChangeKind::Key, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SearchBarHelper",
         "uninstall: SearchBar Helper"},
        {TChangeKind::Value, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|SearchBarUpdater",
         "uninstall: SearchBar Helper"},
        {TChangeKind::File, kNotes, "uninstall: Tidy Notes"},
        {TChangeKind::File, kUserPrograms + "Tidy Notes", "uninstall: Tidy Notes"},
        {TChangeKind::File, kUserPrograms + "Startup\\Tidy Notes Quick Start.lnk", "uninstall: Tidy Notes"},
        {TChangeKind::File, kDesktop + "Tidy Notes.lnk", "uninstall: Tidy Notes"},
        {TChangeKind::Key, kUninstall32 + "TidyNotes", "uninstall: Tidy Notes"},
        // Its settings key, its data folder and the Run value of its updater.
        {TChangeKind::Key, "HKCU\\Software\\Tidy Software\\Tidy Notes", "uninstall: Tidy Notes"},
        {TChangeKind::Key, "HKCU\\Software\\Tidy Software", "uninstall: Tidy Notes"},
        {TChangeKind::File, "C:\\users\\user\\AppData\\Roaming\\Tidy Notes", "uninstall: Tidy Notes"},
        {TChangeKind::Value,
         "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run|TidyNotesUpdate",
         "uninstall: Tidy Notes"},
        // NSIS's uninstaller leaves the copy of itself it ran from.
        {TChangeKind::File, "C:\\users\\user\\AppData\\Local\\Temp\\~nsuA.tmp", "uninstall: Tidy Notes",
         true},
        {TChangeKind::File, kDesktop + "Free Offers.url", "removal: the ticked file"},
        {TChangeKind::Value, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run|QuickLaunchPad",
         "removal: the start-up entry"},
        {TChangeKind::ValuePart, kWinlogon + "|Userinit|" + kToolbar + "sbstart.exe,",
         "removal: the start-up entry"},
        {TChangeKind::Key, "HKLM\\Software\\Classes\\TidyNotes.Note", "registry cleaning"},
        {TChangeKind::Key, "HKLM\\Software\\Classes\\Applications\\qlp.exe", "registry cleaning"},
    };
    const TMachineSnapshot after = SnapshotMachine(FSample.Folder());
    const TMachineDiff diff = DiffMachine(before, after, gone, {Env.AppDirs.AppDir, Env.AppDirs.TempDir});
    EXPECT_TRUE(diff.Unexplained.isEmpty()) << diff.Report().toStdString();
    EXPECT_TRUE(diff.NotDone.isEmpty()) << diff.Report().toStdString();
    // From the fresh copy on, only the program's own folders changed before the removal.
    const TMachineDiff start = DiffMachine(fresh, before, {}, {Env.AppDirs.AppDir, Env.AppDirs.TempDir});
    EXPECT_TRUE(start.Unexplained.isEmpty()) << start.Report().toStdString();

    // What stays, byte for byte: the user's files, the driver, Windows' own
    // and the security program, Windows' folder, the programs not ticked and
    // the finding unticked at the review.
    const QStringList staysFiles = {"C:\\users\\user\\Documents\\shopping.tnote",
                                    kDesktop + "todo.txt",
                                    "C:\\Program Files\\Realtek\\Audio",
                                    "C:\\Program Files\\Microsoft Visual C++ 2010 Runtime",
                                    "C:\\Program Files (x86)\\Office Update",
                                    "C:\\Program Files (x86)\\Virus Shield Free",
                                    "C:\\windows",
                                    "C:\\windows\\system32\\userinit.exe",
                                    "C:\\Program Files\\PhotoQuick",
                                    "C:\\users\\Public\\Desktop\\PhotoQuick Viewer.lnk",
                                    kGame,
                                    kDesktop + "Old Game Demo.lnk"};
    for (const QString& path : staysFiles) {
        const QString drive = machine_diff::DrivePath(path);
        QStringList was, is;
        for (const QString& line : before.Files)
            if (machine_diff::FileUnder(line, drive)) was << line;
        for (const QString& line : after.Files)
            if (machine_diff::FileUnder(line, drive)) is << line;
        was.sort();
        is.sort();
        EXPECT_FALSE(was.isEmpty()) << path.toStdString();
        EXPECT_EQ(is, was) << path.toStdString();
    }
    const QStringList staysKeys = {
        kUninstall + "RealtekAudio", kUninstall + "VCRedist2010x64", kUninstall32 + "KB2553154",
        kUninstall32 + "VirusShieldFree", kUninstall + "{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}",
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", kUninstall32 + "OldGameDemo",
        "HKLM\\Software\\Classes\\.oldsave", "HKCU\\Software\\Retro Pixel\\Old Game Demo",
        // Entries of Windows' own lists, refused at the safest level.
        "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths",
        "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
        // QuickLaunchPad's file type is not offered by the scan.
        "HKLM\\Software\\Classes\\.qlp",
        // The settings key kept for its unticked value.
        "HKCU\\Software\\QuickLaunchPad"};
    for (const QString& key : staysKeys) {
        QStringList was, is;
        for (const QString& line : before.Registry)
            if (RegistryLineUnder(line, key)) was << line;
        for (const QString& line : after.Registry)
            if (RegistryLineUnder(line, key)) is << line;
        was.sort();
        is.sort();
        EXPECT_FALSE(was.isEmpty()) << key.toStdString();
        EXPECT_EQ(is, was) << key.toStdString();
    }
    // Userinit keeps Windows' own program.
    bool userinitKept = false;
    for (const QString& line : after.Registry)
        if (machine_diff::IsValue(line, machine_diff::SnapshotKey(kWinlogon), QStringLiteral("Userinit")))
            userinitKept =
                machine_diff::ValueText(line) == QLatin1String("C:\\windows\\system32\\userinit.exe,");
    EXPECT_TRUE(userinitKept);

    // The restore point: one, captioned by the wizard, ended, its hives as the fresh copy's.
    const QStringList points = QDir(FSample.Copy.filePath(QStringLiteral("restore-points")))
                                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(points, QStringList{QStringLiteral("1")});
    QFile manifestFile(RestorePointHostFolder(1) + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    EXPECT_EQ(manifest.value(QStringLiteral("description")).toString(), d.Form->windowTitle());
    EXPECT_EQ(manifest.value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
    const QSet<QString> pointRegistry = RegistryWithHives(RestorePointHostFolder(1), why);
    ASSERT_FALSE(pointRegistry.isEmpty()) << why.toStdString();
    const TChange hives = Changed(freshRegistry, pointRegistry);
    EXPECT_TRUE(hives.Gone.isEmpty() && hives.Came.isEmpty())
        << "gone:\n"
        << hives.Gone.join(u'\n').toStdString() << "\ncame:\n"
        << hives.Came.join(u'\n').toStdString();

    // No restart asked for; the uninstallers' processes ended, the tray
    // program of the photo viewer kept; the program ended once.
    EXPECT_TRUE(SessionEndJournal().empty());
    EXPECT_EQ(ProcessNames(), processesBefore);
    EXPECT_EQ(processesBefore, QStringList({"explorer.exe", "notepad.exe", "pqtray.exe"}));
    EXPECT_TRUE(d.Form->FClosed);
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_EQ(closes.Closed, 1);
    EXPECT_EQ(Env.RunTimeMode, rtmTerminated);
    EXPECT_EQ(log.count(QStringLiteral("All done!")), 1);
    EXPECT_TRUE(d.Saved.contains(QStringLiteral("manual_road_5_uninstalling")));
    EXPECT_TRUE(d.Saved.contains(QStringLiteral("manual_road_6_scan")));
}

}  // namespace
