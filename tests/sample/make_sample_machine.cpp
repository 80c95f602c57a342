// Lays out the sample machine that scripts/run.sh starts the program on:
// a Windows 7 x64 machine as a Wine prefix, with a few installed programs,
// start-up entries, desktop and start-menu shortcuts, the left-overs of a
// program whose uninstaller is gone, and registry entries that lead nowhere.
// The uninstallers are scripted stand-ins whose windows a person can click
// through; the "virus" program's is never started, so it stays a plain file.
//
//   make_sample_machine <empty or missing folder>
//
// The folder is written on the virtual clock, so two runs give the same files.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <filesystem>

#include "platform/clock.h"
#include "platform/platform_start.h"
#include "support/machine_fixture.h"
#include "support/shortcut.h"
#include "support/stand_in_scripts.h"
#include "support/wine/pe_exports_image.h"

namespace {

const QString kUninstall = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kUserUninstall =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kRun = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kUserRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kProfile = QStringLiteral("C:\\users\\user");
const QString kUserPrograms =
    kProfile + QStringLiteral("\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
const QString kCommonPrograms = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
const QString kDesktop = kProfile + QStringLiteral("\\Desktop");
const QString kPublicDesktop = QStringLiteral("C:\\users\\Public\\Desktop");
const QString kProgramFolder = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\");

struct TProgram {
    QString Key;  // below Uninstall
    bool PerUser;
    TFixtureView View;
    QString Name, Version, Publisher, Folder, Uninstaller;
    DWORD SizeKb;
    bool Msi;
};

// An executable stand-in: the machine runs no code, so the bytes only need to look like one.
QByteArray Exe(const char* What) {
    return QByteArray("MZ") + QByteArray(62, '\0') + "Sample program file: " + What + "\r\n";
}

void AddProgram(TMachineFixture& M, const TProgram& P) {
    const QString key = (P.PerUser ? kUserUninstall : kUninstall) + P.Key;
    const TFixtureView view = P.PerUser ? fvDefault : P.View;
    M.Value(key, QStringLiteral("DisplayName"), P.Name, view)
        .Value(key, QStringLiteral("DisplayVersion"), P.Version, view)
        .Value(key, QStringLiteral("Publisher"), P.Publisher, view)
        .Value(key, QStringLiteral("InstallLocation"), P.Folder, view)
        .Value(key, QStringLiteral("InstallDate"), QStringLiteral("20250314"), view)
        .DwordValue(key, QStringLiteral("EstimatedSize"), P.SizeKb, view);
    if (P.Msi) {
        M.ExpandValue(key, QStringLiteral("UninstallString"), QStringLiteral("MsiExec.exe /X") + P.Key, view)
            .DwordValue(key, QStringLiteral("WindowsInstaller"), 1, view);
    } else {
        M.Value(key, QStringLiteral("UninstallString"), u'"' + P.Uninstaller + u'"', view);
        M.Value(key, QStringLiteral("DisplayIcon"), P.Uninstaller + QStringLiteral(",0"), view);
    }
}

bool WriteShortcut(const QString& File, const QString& Target, const QString& Arguments = QString(),
                   const QString& Description = QString()) {
    QString error;
    if (::Shortcut(File, Target, Arguments, Description, &error)) return true;
    std::fprintf(stderr, "make_sample_machine: cannot write %s: %s\n", qPrintable(File), qPrintable(error));
    return false;
}

void LayOut(TMachineFixture& M) {
    M.Windows7();

    // Tidy Notes: a 32-bit program with its own uninstaller, a file type, a
    // start-up shortcut and settings in the profile.
    const QString notes = QStringLiteral("C:\\Program Files (x86)\\Tidy Notes");
    AddProgram(M, {QStringLiteral("TidyNotes"), false, fv32, QStringLiteral("Tidy Notes 3.2"),
                   QStringLiteral("3.2.0.118"), QStringLiteral("Tidy Software"), notes,
                   notes + "\\uninst.exe", 8420, false});
    // Its uninstaller is NSIS's, with the classic pages: it starts a copy of
    // itself in the temp folder and ends; the copy asks Uninstall or Cancel,
    // shows its progress and ends with Close.
    TRemoval notesRemoval;
    notesRemoval.Product = QStringLiteral("Tidy Notes 3.2");
    notesRemoval.InstallFolder = notes;
    notesRemoval.Files = {notes + "\\tidynotes.exe", notes + "\\notes-core.dll", notes + "\\readme.txt",
                          notes + "\\tnupdate.exe", notes + "\\uninst.exe"};
    notesRemoval.Folders = {notes};
    M.StandIn(notes + "\\uninst.exe", NsisClassicUninstaller(notesRemoval));
    M.File(notes + "\\tidynotes.exe", Exe("Tidy Notes"))
        .File(notes + "\\notes-core.dll", Exe("Tidy Notes library"))
        .File(notes + "\\readme.txt", "Tidy Notes 3.2\r\n")
        .File(kProfile + "\\AppData\\Roaming\\Tidy Notes\\settings.ini", "[Window]\r\nLeft=120\r\nTop=80\r\n")
        .Value(QStringLiteral("HKCU\\Software\\Tidy Software\\Tidy Notes"), QStringLiteral("LastFile"),
               kProfile + "\\Documents\\shopping.tnote")
        .File(kProfile + "\\Documents\\shopping.tnote", "milk\r\nbread\r\n")
        .Value(QStringLiteral("HKLM\\Software\\Classes\\.tnote"), QString(), QStringLiteral("TidyNotes.Note"))
        .Value(QStringLiteral("HKLM\\Software\\Classes\\TidyNotes.Note"), QString(),
               QStringLiteral("Tidy note"))
        .Value(QStringLiteral("HKLM\\Software\\Classes\\TidyNotes.Note\\shell\\open\\command"), QString(),
               u'"' + notes + "\\tidynotes.exe\" \"%1\"")
        .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tidynotes.exe"),
               QString(), notes + "\\tidynotes.exe", fv32);

    // PhotoQuick Viewer: a 64-bit Windows Installer package with a tray program started for every user.
    const QString photo = QStringLiteral("C:\\Program Files\\PhotoQuick");
    AddProgram(M, {QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}"), false, fv64,
                   QStringLiteral("PhotoQuick Viewer"), QStringLiteral("1.8.2"),
                   QStringLiteral("PhotoQuick Labs"), photo, QString(), 23100, true});
    M.File(photo + "\\photoquick.exe", Exe("PhotoQuick Viewer"))
        .File(photo + "\\pqtray.exe", Exe("PhotoQuick tray"))
        .Value(kRun, QStringLiteral("PhotoQuickTray"), u'"' + photo + "\\pqtray.exe\" /background", fv64)
        .File(QStringLiteral("C:\\windows\\Installer\\4f2a1.msi"), "Sample installer package\r\n");
    // Windows Installer removes it: a Yes/No question, then its progress.
    TRemoval photoRemoval;
    photoRemoval.Product = QStringLiteral("PhotoQuick Viewer");
    photoRemoval.InstallFolder = photo;
    // With the product goes the package Windows Installer cached for it.
    photoRemoval.Files = {photo + "\\photoquick.exe", photo + "\\pqtray.exe",
                          QStringLiteral("C:\\windows\\Installer\\4f2a1.msi")};
    photoRemoval.Folders = {photo};
    // Windows 7 x64 has msiexec.exe in both system folders; a 32-bit program
    // (as ours is) that starts "MsiExec.exe" finds the one in SysWOW64.
    const QString msiexec =
        MsiexecStandIn({{QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}"), photoRemoval}});
    M.StandIn(QStringLiteral("C:\\windows\\system32\\msiexec.exe"), msiexec)
        .StandIn(QStringLiteral("C:\\windows\\syswow64\\msiexec.exe"), msiexec);

    // A toolbar that installed itself for this user and starts with Windows.
    const QString toolbar = kProfile + "\\AppData\\Local\\SearchBar Helper";
    AddProgram(M, {QStringLiteral("SearchBarHelper"), true, fvDefault, QStringLiteral("SearchBar Helper"),
                   QStringLiteral("5.0.1"), QStringLiteral("Free Offers Network"), toolbar,
                   toolbar + "\\uninstall.exe", 1900, false});
    M.File(toolbar + "\\updater.exe", Exe("SearchBar updater"))
        .Value(kUserRun, QStringLiteral("SearchBarUpdater"), u'"' + toolbar + "\\updater.exe\" -silent");

    // The toolbar's uninstaller asks to restart now or later and opens a page of its maker.
    const QString browser = QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe");
    TRemoval toolbarRemoval;
    toolbarRemoval.Product = QStringLiteral("SearchBar Helper");
    toolbarRemoval.InstallFolder = toolbar;
    toolbarRemoval.Files = {toolbar + "\\updater.exe", toolbar + "\\sbstart.exe", toolbar + "\\sbbho.dll",
                            toolbar + "\\uninstall.exe"};
    toolbarRemoval.Folders = {toolbar};
    M.StandIn(
         toolbar + "\\uninstall.exe",
         RestartAndBrowserUninstaller(toolbarRemoval, browser, QStringLiteral("http://offers.example/bye")))
        .StandIn(browser, BrowserStandIn());

    // Old Game Demo: its uninstaller is gone, its saves and registry entries remain.
    const QString game = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo");
    AddProgram(M, {QStringLiteral("OldGameDemo"), false, fv32, QStringLiteral("Old Game Demo"),
                   QStringLiteral("0.9"), QStringLiteral("Retro Pixel"), game, game + "\\unins000.exe", 51200,
                   false});
    M.File(game + "\\saves\\slot1.sav", "level 3\r\n")
        .File(game + "\\saves\\slot2.sav", "level 7\r\n")
        .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\oldgame.exe"),
               QString(), game + "\\oldgame.exe", fv32)
        .Value(QStringLiteral("HKLM\\Software\\Classes\\.oldsave"), QString(), QStringLiteral("OldGame.Save"))
        // Where the game's save files go: there as long as its saves are.
        .Value(QStringLiteral("HKLM\\Software\\Classes\\.oldsave"), QStringLiteral("SaveFolder"),
               game + "\\saves")
        .DwordValue(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"),
                    game + "\\gamecore.dll", 1, fv32)
        .Value(QStringLiteral("HKCU\\Software\\Retro Pixel\\Old Game Demo"), QStringLiteral("Player"),
               QStringLiteral("user"));

    // QuickLaunchPad, deleted by hand: its Run entry, its settings naming a
    // skin file that is gone, its file type naming a class that is gone, and
    // the empty key the shell's "Open with" list made for it.
    const QString launchPad = QStringLiteral("C:\\Program Files (x86)\\QuickLaunchPad");
    M.Value(kUserRun, QStringLiteral("QuickLaunchPad"), launchPad + "\\qlp.exe")
        .Value(QStringLiteral("HKCU\\Software\\QuickLaunchPad"), QStringLiteral("SkinFile"),
               launchPad + "\\Skins\\Midnight.qls")
        .Value(QStringLiteral("HKLM\\Software\\Classes\\.qlp"), QString(),
               QStringLiteral("QuickLaunchPad.Pad"))
        .Key(QStringLiteral("HKLM\\Software\\Classes\\Applications\\qlp.exe"))
        // Entries of Windows' own lists that name its files: they stay at the safest level.
        .Value(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\qlp.exe"),
               QString(), launchPad + "\\qlp.exe", fv32)
        .DwordValue(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"),
                    launchPad + "\\qlpskin.dll", 1, fv32);

    // Start-up entries of each place the wizard's list shows: a third-party
    // program after userinit.exe in Winlogon's Userinit, a 32-bit Run value, a
    // browser helper object, and a Run value into the system folder (Windows' own).
    const QString winlogon =
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    M.File(QStringLiteral("C:\\windows\\system32\\userinit.exe"), Exe("userinit"))
        .File(toolbar + "\\sbstart.exe", Exe("SearchBar start"))
        .Value(winlogon, QStringLiteral("Userinit"),
               QStringLiteral("C:\\windows\\system32\\userinit.exe,") + toolbar + "\\sbstart.exe,", fv64)
        .File(notes + "\\tnupdate.exe", Exe("Tidy Notes update check"))
        .Value(kRun, QStringLiteral("TidyNotesUpdate"), u'"' + notes + "\\tnupdate.exe\" /check", fv32);
    const QString bho = QStringLiteral("{3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F}");
    M.File(toolbar + "\\sbbho.dll", Exe("SearchBar browser helper"))
        .Key(QStringLiteral(
                 "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\") +
                 bho,
             fv64)
        .Value(QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + bho, QString(),
               QStringLiteral("SearchBar Helper BHO"), fv64)
        .Value(QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + bho + "\\InprocServer32", QString(),
               toolbar + "\\sbbho.dll", fv64)
        .File(QStringLiteral("C:\\windows\\system32\\systray.exe"), Exe("systray"))
        .Value(kRun, QStringLiteral("SysTray"), QStringLiteral("C:\\windows\\system32\\systray.exe"), fv64);

    // Programs of the other groups of the wizard's list: a driver, a part of
    // Windows, an update (never offered) and one whose name holds "virus".
    const QString audio = QStringLiteral("C:\\Program Files\\Realtek\\Audio");
    AddProgram(
        M, {QStringLiteral("RealtekAudio"), false, fv64,
            QStringLiteral("Realtek High Definition Audio Driver"), QStringLiteral("6.0.1.7541"),
            QStringLiteral("Realtek Semiconductor Corp."), audio, audio + "\\RtlUpd64.exe", 40960, false});
    M.File(audio + "\\RtlUpd64.exe", Exe("Realtek setup"))
        .File(audio + "\\RAVCpl64.exe", Exe("Realtek panel"));
    const QString runtime = QStringLiteral("C:\\Program Files\\Microsoft Visual C++ 2010 Runtime");
    AddProgram(M, {QStringLiteral("VCRedist2010x64"), false, fv64,
                   QStringLiteral("Microsoft Visual C++ 2010 x64 Redistributable - 10.0.40219"),
                   QStringLiteral("10.0.40219"), QStringLiteral("Microsoft Corporation"), runtime,
                   runtime + "\\vc_uninstall.exe", 13800, false});
    M.File(runtime + "\\vc_uninstall.exe", Exe("runtime uninstaller"));
    const QString patch = QStringLiteral("C:\\Program Files (x86)\\Office Update");
    AddProgram(M, {QStringLiteral("KB2553154"), false, fv32,
                   QStringLiteral("Security Update for Microsoft Office (KB2553154)"), QStringLiteral("1"),
                   QStringLiteral("Microsoft Corporation"), patch, patch + "\\remove.exe", 300, false});
    M.File(patch + "\\remove.exe", Exe("update remover"));
    const QString shield = QStringLiteral("C:\\Program Files (x86)\\Virus Shield Free");
    AddProgram(M, {QStringLiteral("VirusShieldFree"), false, fv32, QStringLiteral("Virus Shield Free"),
                   QStringLiteral("2.1"), QStringLiteral("Shield Soft"), shield, shield + "\\unins000.exe",
                   5200, false});
    M.File(shield + "\\shield.exe", Exe("Virus Shield Free"))
        .File(shield + "\\unins000.exe", Exe("Virus Shield uninstaller"));

    // Desktop files the list leaves out: the folder's settings and a backup folder.
    M.File(kDesktop + "\\desktop.ini",
           "[.ShellClassInfo]\r\nLocalizedResourceName=@%SystemRoot%\\system32\\shell32.dll,-21769\r\n")
        .File(kDesktop + "\\backup\\notes-2024.txt", "old notes\r\n");

    // Desktop files that are not shortcuts, and an empty folder left in the start menu.
    M.File(kDesktop + "\\Free Offers.url", "[InternetShortcut]\r\nURL=http://offers.example/\r\n")
        .File(kDesktop + "\\todo.txt", "call the bank\r\n")
        .Folder(kUserPrograms + "\\Old Game Demo");
    // The start-menu folders the shortcuts go into.
    M.Folder(kUserPrograms + "\\Tidy Notes").Folder(kCommonPrograms + "\\PhotoQuick");

    // What runs when the program starts: the shell, the photo viewer's tray and an editor.
    M.Process(1204, 1100, QStringLiteral("C:\\windows\\explorer.exe"), {}, true)
        .Process(1388, 1204, photo + "\\pqtray.exe", {}, true)
        .Process(1416, 1204, QStringLiteral("C:\\windows\\system32\\notepad.exe"), {}, true);

    // System Restore's client library, in both system folders as Windows 7 x64 has it.
    const QByteArray client = pe_exports::ClientLibrary({"SRSetRestorePointW", "SRRemoveRestorePoint"});
    M.File(QStringLiteral("C:\\windows\\system32\\srclient.dll"), client)
        .File(QStringLiteral("C:\\windows\\syswow64\\srclient.dll"), client);
}

// Every file of the drive gets one time (written, created, accessed), so that
// the shortcuts, which keep their target's times, come out the same on every run.
void SetFixedTimes(TMachineFixture& M) {
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    const std::filesystem::path drive = (M.Folder() + QStringLiteral("/drive_c")).toStdString();
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive, error)) {
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        const QString relative = QString::fromStdString(entry.path().lexically_relative(drive).string());
        M.Times(QStringLiteral("C:\\") + QString(relative).replace(u'/', u'\\'), when, when, when);
    }
}

bool MakeShortcuts() {
    const QString notes = QStringLiteral("C:\\Program Files (x86)\\Tidy Notes");
    const QString photo = QStringLiteral("C:\\Program Files\\PhotoQuick");
    const QString game = QStringLiteral("C:\\Program Files (x86)\\Old Game Demo");
    return WriteShortcut(kDesktop + "\\Tidy Notes.lnk", notes + "\\tidynotes.exe") &&
           WriteShortcut(kUserPrograms + "\\Tidy Notes\\Tidy Notes.lnk", notes + "\\tidynotes.exe") &&
           WriteShortcut(kUserPrograms + "\\Tidy Notes\\Uninstall Tidy Notes.lnk", notes + "\\uninst.exe") &&
           WriteShortcut(kUserPrograms + "\\Startup\\Tidy Notes Quick Start.lnk", notes + "\\tidynotes.exe",
                         QStringLiteral("/tray")) &&
           WriteShortcut(kPublicDesktop + "\\PhotoQuick Viewer.lnk", photo + "\\photoquick.exe") &&
           WriteShortcut(kCommonPrograms + "\\PhotoQuick\\PhotoQuick Viewer.lnk",
                         photo + "\\photoquick.exe") &&
           // Shortcuts to a program that is gone.
           WriteShortcut(kDesktop + "\\Old Game Demo.lnk", game + "\\oldgame.exe", QString(),
                         QStringLiteral("Play the demo")) &&
           WriteShortcut(kDesktop + "\\Notepad.lnk", QStringLiteral("C:\\windows\\system32\\notepad.exe")) &&
           WriteShortcut(kCommonPrograms + "\\QuickLaunchPad.lnk",
                         QStringLiteral("C:\\Program Files (x86)\\QuickLaunchPad\\qlp.exe"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_machine <folder>\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code error;
    if (std::filesystem::exists(out) && !std::filesystem::is_empty(out, error)) {
        std::fprintf(stderr, "make_sample_machine: %s is not empty\n", argv[1]);
        return 2;
    }

    TVirtualClock clock;
    TPlatformStart start;
    start.Clock = &clock;
    StartPlatform(start);
    int result = 0;
    {
        TMachineFixture machine;
        LayOut(machine);
        SetFixedTimes(machine);
        machine.Folder(kProgramFolder + QStringLiteral("Cache"));
        if (!machine.Open() || !MakeShortcuts()) {
            result = 1;
        } else {
            machine.Close();
            std::filesystem::create_directories(out, error);
            std::filesystem::copy(
                machine.Folder().toStdString(), out,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                error);
            if (error) {
                std::fprintf(stderr, "make_sample_machine: %s\n", error.message().c_str());
                result = 1;
            }
        }
    }
    StopPlatform();
    if (result == 0) std::printf("sample machine written to %s\n", argv[1]);
    return result;
}
