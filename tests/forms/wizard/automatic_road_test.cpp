// The fully automatic road on a fresh copy of the bundled sample machine: the
// person ticks fully automatic mode, chooses a restart when done and clicks
// Next; the wizard lists, backs up, uninstalls, cleans the registry and ends
// by itself, and its summary closes on its countdown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "components/adv_outlook_list.h"
#include "core/cust_types.h"
#include "forms/vexlo_form.h"
#include "foundation/string_utils.h"
#include "platform/exit_windows.h"
#include "platform/processes.h"
#include "platform/registry_api.h"
#include "support/machine_diff.h"
#include "support/sample_machine.h"
#include "support/windows/sample_wizard_machine.h"
#include "support/windows/wizard_driver.h"

namespace {

const QString kProfile = QStringLiteral("C:\\users\\user\\");
const QString kToolbar = kProfile + "AppData\\Local\\SearchBar Helper";
const QString kUserPrograms = kProfile + "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";
const QString kCurrentVersion = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\");
const QString kWowCurrentVersion =
    QStringLiteral("\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\");

// The registry of the machine folder Folder, read through a machine of its own.
QSet<QString> RegistryOf(const QString& Folder, QString& Why) {
    TMachineOptions options;
    options.ServerRoot = Folder + QStringLiteral("/no-server");
    TMachine* previous = CurrentMachine();
    auto machine = TMachine::Open(Folder, options, Why);
    if (!machine) return {};
    SetCurrentMachine(machine.get());
    const QSet<QString> registry = RegistrySnapshot();
    SetCurrentMachine(previous);
    return registry;
}

// The running processes' program files, lower-cased and sorted.
QStringList RunningPrograms() {
    QStringList programs;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        programs << QString(entry.szExeFile).toLower();
    CloseHandle(snapshot);
    programs.sort();
    return programs;
}

// The file Path was there before and is there after with the same bytes
// (read on the host: the program's calls would see the system folder as a
// 32-bit program does).
bool Unchanged(const TMachineSnapshot& Before, const TMachineSnapshot& After, const QString& Path) {
    const QString path = machine_diff::DrivePath(Path);
    for (const QString& line : Before.Files)
        if (line.startsWith(path + u' ', Qt::CaseInsensitive)) return After.Files.contains(line);
    return false;
}

// The data of a value as the registry snapshot lists it, or empty when it is not there.
QString ValueLine(const QSet<QString>& Registry, const QString& Key, const QString& Name) {
    const QString key = machine_diff::SnapshotKey(Key);
    for (const QString& line : Registry)
        if (machine_diff::IsValue(line, key, Name)) return line;
    return QString();
}

int CountOf(const QStringList& Lines, const QString& Line) {
    return int(std::count(Lines.begin(), Lines.end(), Line));
}

TEST(AutomaticRoad, TheFullyAutomaticRoadWithARestartWhenDone) {
    TSampleWizardMachine m;
    ASSERT_TRUE(m.Start()) << m.Why.toStdString();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_TRUE(d.Screenshot("automatic_road_1_welcome"));
    d.Click(d.Form->chkFullyAutomatic);
    d.Click(d.Form->rdRebootWhenDone);
    ASSERT_TRUE(d.Form->chkFullyAutomatic->isChecked());
    ASSERT_TRUE(d.Form->rdRebootWhenDone->isChecked());
    EXPECT_TRUE(d.Screenshot("automatic_road_1_welcome_ticked"));
    // The pages the road shows on its way, each while it works: the list
    // built, a program being removed, the registry scan and its deletion.
    TVexloForm* form = d.Form;
    const std::vector<std::pair<QString, std::function<bool()>>> shots = {
        {"automatic_road_2_list",
         [form] { return form->FStep == kStepSoftwareListReady && form->CurrentPage() == 2; }},
        {"automatic_road_5_removal",
         [form] { return form->CurrentPage() == 5 && !form->edtCurSoftware->text().isEmpty(); }},
        {"automatic_road_6_scan",
         [form] {
             return form->FStep == kStepHiveScrubScanning && form->CurrentPage() == 6 &&
                    form->ModulesList->count() > 0 && form->lblKeys->text() != QLatin1String("0");
         }},
        {"automatic_road_6_deletion", [form] { return form->FStep == kStepHiveScrubDeleting; }}};
    QStringList shotNames;
    for (const auto& [name, when] : shots) {
        d.ScreenshotWhen(when, name);
        shotNames << name;
    }
    d.SummaryScreenshot = QStringLiteral("automatic_road_summary");
    d.LetSummaryCountDown = true;
    const TMachineSnapshot before = SnapshotMachine(m.Folder());
    const QStringList runningBefore = RunningPrograms();
    d.Next();

    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    SCOPED_TRACE(all.toStdString());

    // The steps in order: the review of the registry (9) is not stopped at.
    EXPECT_EQ(d.LoggedSteps(),
              QStringList({StepName(kStepWelcome), StepName(kStepSoftwareListGenerating),
                           StepName(kStepSoftwareListReady), StepName(kStepUninstalling),
                           StepName(kStepHiveScrubScanning), StepName(kStepHiveScrubDeleting),
                           StepName(kStepRestorePointFinalize), StepName(kStepAllDone)}));
    // The restore point is begun before anything is removed.
    const qsizetype begun = log.indexOf(QStringLiteral("...Done! ID = 1"));
    const auto firstStarted = std::find_if(log.begin(), log.end(), [](const QString& L) {
        return L.startsWith(QLatin1String("Uninstallation started for "));
    });
    ASSERT_GE(begun, 0);
    ASSERT_NE(firstStarted, log.end());
    EXPECT_LT(begun, firstStarted - log.begin());
    // The runner clicked the uninstallers through; the programs ticked by the mode went.
    EXPECT_TRUE(all.contains(QStringLiteral("Mode: Automatic")));
    EXPECT_TRUE(all.contains(QStringLiteral("Click sent!")));
    for (const char* name :
         {"Old Game Demo", "Tidy Notes 3.2", "PhotoQuick Viewer", "SearchBar Helper", "QuickLaunchPad"})
        EXPECT_EQ(CountOf(log, InsertData(L.Infos[129], QString::fromLatin1(name))), 1) << name;
    EXPECT_EQ(CountOf(log, InsertData(L.Errors[180], QStringLiteral("Virus Shield Free"))), 1);
    EXPECT_FALSE(all.contains(QStringLiteral("Uninstallation started for \"Virus Shield Free\"")));
    EXPECT_EQ(CountOf(log, QStringLiteral("Failed: 1")), 1);
    // Windows Installer's removal of PhotoQuick runs once: the product gone, no other form is tried.
    EXPECT_EQ(
        CountOf(log, QStringLiteral("Uninstallation started for \"PhotoQuick Viewer\" with a timeout of 200 "
                                    "sec using method 1")),
        1);
    EXPECT_FALSE(
        all.contains(QStringLiteral("Uninstallation started for \"PhotoQuick Viewer\" with a timeout of "
                                    "200 sec using method 2")));
    // The publishers' keys the programs' settings keys left empty went with
    // the programs' left-overs, each once.
    for (const char* key :
         {"HKEY_CURRENT_USER\\Software\\Retro Pixel", "HKEY_CURRENT_USER\\Software\\Tidy Software"}) {
        EXPECT_EQ(CountOf(log, QStringLiteral("Deleting emptied publisher key: ") + QLatin1String(key)), 1)
            << key;
        EXPECT_EQ(CountOf(log, QStringLiteral("Key \"%1\\\" exists...").arg(QLatin1String(key))), 0) << key;
    }
    // The registry step deletes what the safest scan found, every row ticked:
    // each key once, as the machine's classes key that holds it.
    EXPECT_EQ(
        CountOf(log, QStringLiteral("Starting the removal of the selected registry items (10 / 10)...")), 1);
    for (const char* key : {"HKEY_LOCAL_MACHINE\\Software\\Classes\\.oldsave\\",
                            "HKEY_LOCAL_MACHINE\\Software\\Classes\\TidyNotes.Note\\",
                            "HKEY_LOCAL_MACHINE\\Software\\Classes\\Applications\\qlp.exe\\"})
        EXPECT_EQ(CountOf(log, QStringLiteral("Key \"%1\" exists...").arg(QLatin1String(key))), 1) << key;
    EXPECT_EQ(CountOf(log, QStringLiteral("Deleting the entire key...")), 3);
    // The game's save folder went with its left-overs: now a finding of its own.
    bool saveFolder = false;
    TAdvOutlookList* findings = d.Form->AdvResultsList2;
    for (POGLItem row = findings->GetNextItem(nullptr); row; row = findings->GetNextItem(row))
        if (const TRegistryErrorEx* e = d.Form->HiveScrubItemOf(row))
            saveFolder |=
                e->Entry == QLatin1String("SaveFolder") && e->Key.contains(QLatin1String("\\.oldsave\\"));
    EXPECT_TRUE(saveFolder);
    EXPECT_EQ(CountOf(log, QStringLiteral("Result code = 0")), 3);
    EXPECT_EQ(CountOf(log, QStringLiteral("Desired action: Reboot...")), 1);
    EXPECT_EQ(log.last(), QStringLiteral("All done!"));

    // The counters: the ticked desktop file and QuickLaunchPad's dead
    // shortcut lying directly in the common start menu's programs, six
    // start-up entries (three of them went with their programs' left-overs,
    // the one in the start-up folder went with Tidy Notes), five programs.
    EXPECT_EQ(d.Form->FFilesRemoved, 2);
    EXPECT_EQ(d.Form->FStartupsRemoved, 6);
    // Their rows say where they went, and are not counted again.
    for (const char* file :
         {"C:\\Program Files (x86)\\Tidy Notes\\tnupdate.exe", "C:\\Program Files\\PhotoQuick\\pqtray.exe"})
        EXPECT_EQ(CountOf(log, QStringLiteral("Removed with its program: ") + QLatin1String(file)), 1)
            << file;
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 5);
    const QString summary =
        InsertData(L.Infos[130], QStringList{"2", "6", "5", QString::number(d.Form->FRunTime)});
    EXPECT_EQ(CountOf(log, summary), 1);
    ASSERT_EQ(d.Boxes.size(), 1);
    EXPECT_EQ(d.Boxes[0], summary);
    // Nobody clicked the summary: it waited, counted down and closed.
    QStringList countdown = {L.MainWinTexts[27]};
    for (int left = 10; left >= 1; --left) countdown << InsertData(L.MainWinTexts[28], QString::number(left));
    EXPECT_EQ(d.CountdownCaptions, countdown);
    EXPECT_GE(d.SummaryOpenMs, 25000);
    EXPECT_TRUE(d.SummaryScreenshotSaved);
    EXPECT_EQ(d.Saved, shotNames);

    // What went, by the step that took it; all else stayed.
    const QString tidy = QStringLiteral("uninstall: Tidy Notes");
    const QString photo = QStringLiteral("uninstall: PhotoQuick (Windows Installer)");
    const QString toolbar = QStringLiteral("uninstall: SearchBar Helper");
    const QString game = QStringLiteral("left-overs: Old Game Demo (no uninstaller)");
    const QString launchPad = QStringLiteral("left-overs: QuickLaunchPad (no uninstaller)");
    const QString startup = QStringLiteral("start-up entries");
    const QString files = QStringLiteral("desktop files");
    const QString menuFiles = QStringLiteral("start-menu files");
    const QString registry = QStringLiteral("registry cleaning");
    using K = TChangeKind;
    const std::vector<TExpectedChange> table = {
        {K::File, "C:\\Program Files (x86)\\Old Game Demo", game},
        {K::File, kProfile + "Desktop\\Old Game Demo.lnk", game},
        {K::Key, "HKLM" + kWowCurrentVersion + "Uninstall\\OldGameDemo", game},
        // The game's settings key below its publisher's, and the publisher's key it left empty.
        {K::Key, "HKCU\\Software\\Retro Pixel\\Old Game Demo", game},
        {K::Key, "HKCU\\Software\\Retro Pixel", game},
        {K::File, "C:\\Program Files (x86)\\Tidy Notes", tidy},
        {K::File, kUserPrograms + "Startup\\Tidy Notes Quick Start.lnk", tidy},
        {K::File, kUserPrograms + "Tidy Notes", tidy},
        {K::File, kProfile + "Desktop\\Tidy Notes.lnk", tidy},
        {K::Key, "HKLM" + kWowCurrentVersion + "Uninstall\\TidyNotes", tidy},
        // Its settings key, the publisher's key it left empty, and its data
        // folder in the user's application data.
        {K::Key, "HKCU\\Software\\Tidy Software\\Tidy Notes", tidy},
        {K::Key, "HKCU\\Software\\Tidy Software", tidy},
        {K::File, kProfile + "AppData\\Roaming\\Tidy Notes", tidy},
        // The start-up value that started its updater.
        {K::Value, "HKLM" + kWowCurrentVersion + "Run|TidyNotesUpdate", tidy},
        // NSIS's uninstaller runs from a copy of itself in the temp folder, which it leaves.
        {K::File, kProfile + "AppData\\Local\\Temp\\~nsuA.tmp", tidy, true},
        {K::File, "C:\\Program Files\\PhotoQuick", photo},
        {K::File, "C:\\windows\\Installer\\4f2a1.msi", photo},
        {K::File, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\PhotoQuick", photo},
        {K::File, "C:\\users\\Public\\Desktop\\PhotoQuick Viewer.lnk", photo},
        {K::Key, "HKLM" + kCurrentVersion + "Uninstall\\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}", photo},
        {K::Value, "HKLM" + kCurrentVersion + "Run|PhotoQuickTray", photo},
        {K::File, kToolbar, toolbar},
        {K::Key, "HKCU" + kCurrentVersion + "Uninstall\\SearchBarHelper", toolbar},
        {K::Value, "HKCU" + kCurrentVersion + "Run|SearchBarUpdater", toolbar},
        {K::ValuePart,
         "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon|Userinit|" + kToolbar +
             "\\sbstart.exe,",
         startup},
        {K::Value, "HKCU" + kCurrentVersion + "Run|QuickLaunchPad", startup},
        {K::Key,
         "HKLM" + kCurrentVersion +
             "Explorer\\Browser Helper Objects\\{3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F}",
         startup},
        // Its settings key, with the skin file that is gone.
        {K::Key, "HKCU\\Software\\QuickLaunchPad", launchPad},
        {K::File, kProfile + "Desktop\\Free Offers.url", files},
        // A shortcut to the program deleted by hand, directly in the common start menu's programs.
        {K::File, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\QuickLaunchPad.lnk", menuFiles},
        // The game's file type: its class is gone, and now its save folder too.
        {K::Key, "HKLM\\Software\\Classes\\.oldsave", registry},
        // Tidy Notes' class, whose command names the program that went.
        {K::Key, "HKLM\\Software\\Classes\\TidyNotes.Note", registry},
        // The empty "Open with" key of QuickLaunchPad.
        {K::Key, "HKLM\\Software\\Classes\\Applications\\qlp.exe", registry},
    };
    const TMachineSnapshot after = SnapshotMachine(m.Folder());
    const TMachineDiff diff = DiffMachine(before, after, table, {Env.AppDirs.AppDir, Env.AppDirs.TempDir});
    EXPECT_TRUE(diff.Unexplained.isEmpty()) << diff.Report().toStdString();
    EXPECT_TRUE(diff.NotDone.isEmpty()) << diff.Report().toStdString();

    // What stays: the user's files, the driver, Windows' parts and the
    // security program, Userinit's own program and the entries of Windows'
    // lists the safest level leaves alone.
    for (const QString& file :
         {kProfile + "Documents\\shopping.tnote", kProfile + "Desktop\\todo.txt",
          QStringLiteral("C:\\Program Files\\Realtek\\Audio\\RtlUpd64.exe"),
          QStringLiteral("C:\\Program Files\\Realtek\\Audio\\RAVCpl64.exe"),
          QStringLiteral("C:\\Program Files\\Microsoft Visual C++ 2010 Runtime\\vc_uninstall.exe"),
          QStringLiteral("C:\\Program Files (x86)\\Office Update\\remove.exe"),
          QStringLiteral("C:\\Program Files (x86)\\Virus Shield Free\\shield.exe"),
          QStringLiteral("C:\\windows\\system32\\userinit.exe"),
          QStringLiteral("C:\\windows\\system32\\systray.exe")})
        EXPECT_TRUE(Unchanged(before, after, file)) << file.toStdString();
    for (const QString& line : before.Files)
        if (line.startsWith(QLatin1String("/windows/"), Qt::CaseInsensitive) &&
            !line.startsWith(QLatin1String("/windows/Installer/4f2a1.msi "))) {
            EXPECT_TRUE(after.Files.contains(line)) << line.toStdString();
        }
    for (const QString& key : {"HKLM" + kCurrentVersion + "Uninstall\\RealtekAudio",
                               "HKLM" + kCurrentVersion + "Uninstall\\VCRedist2010x64",
                               "HKLM" + kWowCurrentVersion + "Uninstall\\KB2553154",
                               "HKLM" + kWowCurrentVersion + "Uninstall\\VirusShieldFree"})
        EXPECT_TRUE(after.Registry.contains("KEY " + machine_diff::SnapshotKey(key))) << key.toStdString();
    const QList<QPair<QString, QString>> values = {
        {"HKLM" + kCurrentVersion + "Run", "SysTray"},
        {"HKLM" + kWowCurrentVersion + "App Paths\\oldgame.exe", ""},
        {"HKLM" + kWowCurrentVersion + "App Paths\\qlp.exe", ""},
        {"HKLM" + kWowCurrentVersion + "SharedDLLs", "C:\\Program Files (x86)\\Old Game Demo\\gamecore.dll"},
        {"HKLM" + kWowCurrentVersion + "SharedDLLs", "C:\\Program Files (x86)\\QuickLaunchPad\\qlpskin.dll"},
        {"HKLM\\Software\\Classes\\.tnote", ""},
        {"HKLM\\Software\\Classes\\.qlp", ""}};
    for (const auto& [key, name] : values) {
        const QString line = ValueLine(before.Registry, key, name);
        EXPECT_FALSE(line.isEmpty()) << key.toStdString() << "|" << name.toStdString();
        EXPECT_TRUE(after.Registry.contains(line)) << line.toStdString();
    }
    EXPECT_EQ(
        machine_diff::ValueText(ValueLine(
            after.Registry, "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Userinit")),
        QStringLiteral("C:\\windows\\system32\\userinit.exe,"));

    // The restore point: one, ended, under the wizard's caption, with the hives of the fresh machine.
    QStringList manifests;
    for (QDirIterator it(m.Folder() + "/restore-points", {"manifest.json"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        manifests << it.next();
    ASSERT_EQ(manifests.size(), 1);
    QFile manifestFile(manifests[0]);
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    EXPECT_EQ(manifest.value("description").toString(), d.Form->windowTitle());
    EXPECT_EQ(manifest.value("state").toString(), QStringLiteral("ended"));
    EXPECT_FALSE(manifest.value("ended").toString().isEmpty());
    QTemporaryDir fresh, restored;
    QString why;
    ASSERT_TRUE(UnpackSampleMachine(fresh.path(), why)) << why.toStdString();
    ASSERT_TRUE(UnpackSampleMachine(restored.path(), why)) << why.toStdString();
    const QString point = QFileInfo(manifests[0]).absolutePath();
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        QFile::remove(restored.filePath(hive));
        ASSERT_TRUE(QFile::copy(point + u'/' + hive, restored.filePath(hive))) << hive;
    }
    const QSet<QString> freshRegistry = RegistryOf(fresh.path(), why);
    ASSERT_FALSE(freshRegistry.isEmpty()) << why.toStdString();
    EXPECT_EQ(RegistryOf(restored.path(), why), freshRegistry) << why.toStdString();

    // The end: one restart, granted, that closes no program unsaved; the
    // uninstall closed PhotoQuick's tray, the shell and the editor run on;
    // the wizard closed and the program ended once.
    const std::vector<TSessionEnd> journal = SessionEndJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].Flags, UINT(EWX_REBOOT | EWX_FORCEIFHUNG));
    EXPECT_TRUE(journal[0].Granted);
    EXPECT_EQ(runningBefore, QStringList({"explorer.exe", "notepad.exe", "pqtray.exe"}));
    EXPECT_EQ(RunningPrograms(), QStringList({"explorer.exe", "notepad.exe"}));
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_EQ(Env.RunTimeMode, rtmTerminated);
    EXPECT_FALSE(ApplicationTerminating()) << "the program's end ran a second time";
}

}  // namespace
