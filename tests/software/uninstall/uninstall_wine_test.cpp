// The whole removal of a real NSIS program on a prefix Wine made: installed
// silently, listed by the lister, its uninstaller (MUI2 pages: welcome,
// confirm, progress, finish) started by the runner in automatic mode with
// kill mode on and pressed through by the button driving, through the Wine
// back-end; the machine taken back from Wine afterwards and read again.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include "core/cust_types.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/processes.h"
#include "platform/registry_api.h"
#include "platform/string_list.h"
#include "platform/win_registry_types.h"
#include "platform/wine_programs.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/folder_snapshot.h"
#include "support/program_records.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"
#include "uninstall_support.h"

namespace {

// Relative to HKEY_LOCAL_MACHINE, the root under which KeyExists opens it. The check of the saved
// hive at the end looks for the tail of this same path.
const QString kUninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WineNotes");

// The Start-menu folders named "Wine Notes" in the prefix's profiles.
QStringList StartMenuFolders(const QString& DriveC) {
    QStringList found;
    // The walk goes down every profile, since the folder may lie under a single user or under the
    // shared one. The name alone is not enough: a "Wine Notes" folder counts only with "/Start
    // Menu/" somewhere above it, so one in a profile's application data is left out.
    QDirIterator it(DriveC + "/users", QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == QLatin1String("Wine Notes") && path.contains(QLatin1String("/Start Menu/")))
            found << path;
    }
    return found;
}

// Any failure to open counts as absent, so a false result alone does not prove a removal. The test
// therefore also checks that the parent Uninstall key still opens.
bool KeyExists(const QString& Path) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Which of Names run now.
QStringList RunningNamed(const QStringList& Names) {
    QStringList found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is filled in first, and the list would then come back
    // empty.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        for (const QString& name : Names)
            if (entry.szExeFile.compare(name, Qt::CaseInsensitive) == 0 && !found.contains(name))
                found << name;
    CloseHandle(snapshot);
    // The snapshot has its own order. Putting the hits back in the order of Names lets a caller
    // compare the result directly with the list it asked for: explorer.exe found before
    // services.exe still comes back as services.exe, explorer.exe.
    QStringList ordered;
    for (const QString& name : Names)
        if (found.contains(name)) ordered << name;
    return ordered;
}

}  // namespace

TEST(UninstallWine, AnNsisProgramIsRemovedByDrivingItsUninstallerInWine) {
    TWinePrefix wine;
    const QString skip = wine_programs::NsisOnWineSkipReason(wine);
    if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(wine_programs::InstallWineNotesWizard(wine, error)) << error;
    const QString folder = wine.DriveC() + "/Program Files/Wine Notes";
    ASSERT_TRUE(QFile::exists(folder + "/uninstall.exe"));
    // Exactly one folder now gives the later check for none its meaning.
    ASSERT_EQ(StartMenuFolders(wine.DriveC()).size(), 1);
    ASSERT_TRUE(QDir().mkpath(QDir(wine.DriveC()).filePath("vexlo")));
    // Taken after the installation, so a difference at the end can only come from what follows.
    const QStringList homeBefore =
        FolderSnapshot(wine.Home() + "/.local") + FolderSnapshot(wine.Home() + "/.config");

    TSystemClock clock;  // Wine runs in real time
    SetPlatformClock(&clock);
    SetWineEnvironment(wine.Environment());
    {
        TCoreFixture core;
        QString why;
        auto machine = TMachine::Open(wine.Path(), TMachineOptions(), why);
        ASSERT_TRUE(machine) << why.toStdString();
        SetCurrentMachine(machine.get());
        Detect64bitWindows();
        Env.AppDirs.AppDir = "C:\\vexlo\\";
        // Emptied here so that the check after the run sees only session ends recorded since.
        ClearSessionEndJournal();

        TInstalledAppLister lister(false);
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        // Points at an entry of list, which has to stay alive until the run is over. Records
        // marked deleted are passed over, and with several of the same name the last one is taken.
        TInstalledApp* notes = nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            auto* app = static_cast<TInstalledApp*>(list->Objects(i));
            if (!app->Deleted && app->Name == "Wine Notes") notes = app;
        }
        ASSERT_TRUE(notes) << lister.DebugSL.Text().toStdString();
        EXPECT_TRUE(
            notes->Uninstaller.contains(QStringLiteral("C:\\Program Files\\Wine Notes\\uninstall.exe")))
            << notes->Uninstaller.toStdString();

        TStringList log;
        bool aborted = false;
        TAppUninstaller u(nullptr, nullptr, nullptr, nullptr);
        u.Setup(&log, nullptr, true, true, &aborted);

        // The kill mode's sweeps while Wine runs a program of its own leave Wine's own processes alone.
        STARTUPINFOW startup;
        PROCESS_INFORMATION notepad;
        ASSERT_TRUE(CreateProcessW(QString(), QStringLiteral("notepad.exe"), nullptr, nullptr, 0, 0, nullptr,
                                   QString(), &startup, &notepad))
            << CreateProcessFailureReason().toStdString();
        // Waits until notepad has started up, so the sweeps meet a running program with Wine's own
        // processes beside it. The check before the sweeps makes sure those processes are there to
        // be spared.
        EXPECT_EQ(WaitForInputIdle(notepad.hProcess, 30000), 0u);
        const QStringList wineOwn = {QStringLiteral("services.exe"), QStringLiteral("explorer.exe")};
        EXPECT_EQ(RunningNamed(wineOwn), wineOwn);
        u.KillNonSystemProcesses();
        u.CloseNonSystemWindows();
        EXPECT_EQ(RunningNamed(wineOwn), wineOwn);
        // Whether the sweeps ended notepad is not what is tested. It gets five seconds to go by
        // itself and is then terminated, so it cannot linger into the removal.
        if (WaitForSingleObject(notepad.hProcess, 5000) != WAIT_OBJECT_0)
            TerminateProcess(notepad.hProcess, 1);
        EXPECT_EQ(WaitForSingleObject(notepad.hProcess, 10000), WAIT_OBJECT_0);
        CloseHandle(notepad.hProcess);
        CloseHandle(notepad.hThread);

        u.SetApp(notes);
        // With these words "Uninstall" scores 1300 as a next button; with the built-in ones alone
        // it is a finish button at 255.
        AddEnglishWizardWords(u);
        QElapsedTimer took;
        took.start();
        const int result = u.Run(true, true, 120);
        const qint64 runMs = took.elapsed();
        const QStringList lines = log.ToStringList();
        const std::string text = lines.join('\n').toStdString();
        EXPECT_EQ(result, 1) << text;
        // Four pages but three presses: welcome, confirm and finish each take one, while the
        // progress page moves on by itself.
        EXPECT_EQ(Count(lines, QStringLiteral("Click sent!")), 3) << text;
        EXPECT_TRUE(SessionEndJournal().empty());
        // The run took the machine back from Wine itself; a second call finds nothing lent.
        EXPECT_TRUE(lines.contains(QStringLiteral("Final uninstallation result: 1"))) << text;
        QString reclaim;
        ASSERT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
        EXPECT_FALSE(machine->ReadOnly());
        // Read again from what Wine saved.
        EXPECT_EQ(GetFileAttributesW("C:\\Program Files\\Wine Notes"), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(KeyExists(kUninstallKey));
        // The parent key must survive, which shows that only the program's own record went.
        EXPECT_TRUE(KeyExists(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")));
        EXPECT_TRUE(StartMenuFolders(wine.DriveC()).isEmpty());
        // A value of ours afterwards lands beside Wine's changes.
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vexlo After"), 0, QString(),
                                  0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const QString value = QStringLiteral("kept");
        // The size is in bytes and includes the closing null: "kept" is four characters, so (4 +
        // 1) * 2 = 10.
        RegSetValueExW(key, QStringLiteral("Note"), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.utf16()),
                       DWORD((value.size() + 1) * 2));
        RegCloseKey(key);
        // Writes the new value to the prefix's files, where the end of the test looks for it. The
        // current machine is then unset before the object is freed, so no pointer to it is left
        // behind.
        ASSERT_TRUE(machine->Flush(reclaim)) << reclaim.toStdString();
        SetCurrentMachine(nullptr);
        machine.reset();
        std::printf("Wine removal: the run took %.1f s\n", double(runMs) / 1000);
        RecordProperty("RunMs", int(runMs));
    }
    // The environment and the clock are global, so both are put back for the tests that follow;
    // the clock set above is a local of this test.
    SetWineEnvironment(QProcessEnvironment());
    SetPlatformClock(&TestClock());
    QFile system(wine.Path() + "/system.reg");
    ASSERT_TRUE(system.open(QIODevice::ReadOnly));
    const QByteArray hive = system.readAll();
    // Searches the raw file instead of asking the registry calls. The file doubles each backslash
    // in a key name and the C++ literal doubles it again, hence four here for one in the path.
    EXPECT_TRUE(hive.contains("[Software\\\\Vexlo After]"));
    EXPECT_TRUE(hive.contains("\"Note\"=\"kept\""));
    EXPECT_FALSE(hive.contains("Uninstall\\\\WineNotes]"));
    // A key this test never wrote: finding it shows that the flush kept the rest of the hive.
    EXPECT_TRUE(hive.contains("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion]"));
    EXPECT_FALSE(QFile::exists(folder));
    // Wine wrote nothing into the home it was given.
    EXPECT_EQ(FolderSnapshot(wine.Home() + "/.local") + FolderSnapshot(wine.Home() + "/.config"), homeBefore);
}
