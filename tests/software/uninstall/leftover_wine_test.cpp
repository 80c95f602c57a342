// The left-over removal after a real uninstaller on a prefix Wine made: an
// NSIS program (64-bit, built here with makensis) whose own uninstaller keeps
// a file the program wrote into its folder and its settings key. After Run
// both are gone; its desktop shortcut, which Wine puts into the host's home
// through the profile's Desktop link, stays, as the machine's boundary refuses it.
// And a Windows Installer package (x64, built with wixl) installed by Wine's
// msiexec: listed, removed by its own "/X" command and the left-over removal.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "core/cust_types.h"
#include "core/safety_net.h"
#include "core/start_up.h"
#include "foundation/core_services.h"
#include "foundation/fast_registry.h"
#include "foundation/ignore_list.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/wine_programs.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps.h"
#include "software/installed_apps_types.h"
#include "support/folder_snapshot.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"
#include "uninstall_support.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files\\AcmeNote\\");

const char* const kScript = R"(Unicode true
Target amd64-unicode
Name "AcmeNote"
OutFile "acme-setup.exe"
InstallDir "$PROGRAMFILES64\AcmeNote"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "AcmeNote.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeNote" "DisplayName" "AcmeNote"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeNote" "UninstallString" '"$INSTDIR\uninstall.exe"'
  CreateShortcut "$DESKTOP\AcmeNote Notes.lnk" "$INSTDIR\notes.txt"
SectionEnd
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\AcmeNote.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeNote"
SectionEnd
)";

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

const char* const kProductCode = "{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}";
// The product code as the Installer's own keys spell it.
const char* const kPackedCode = "A0B1C2D3E8F9C7D46B5A1032547698BA";

// One file and one registry value, in the 64-bit program folder. The
// Uninstall entry names the folder (ARPINSTALLLOCATION), as most packages do.
const char* const kWixSource = R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}" Name="Wine Photo Album" Language="1033" Version="1.4.0"
           Manufacturer="Wine Photo Labs" UpgradeCode="{8E7D6C5B-4A39-4281-9F0E-DCBA98765432}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Wine Photo Album">
          <Component Id="MainExe" Guid="{5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D}" Win64="yes">
            <File Id="WinePhotoExe" Name="winephoto.exe" Source="winephoto.exe" KeyPath="yes"/>
            <RegistryValue Root="HKLM" Key="Software\Wine Photo Labs\Album" Name="Path" Type="string"
                           Value="[INSTALLDIR]"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <CustomAction Id="SetArpLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>
    <InstallExecuteSequence><Custom Action="SetArpLocation" After="CostFinalize"/></InstallExecuteSequence>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainExe"/></Feature>
  </Product>
</Wix>
)";

// An NSIS program that keeps its settings where real programs do: a key below
// its publisher's key in the user's Software key (beside another product's),
// a folder in the user's application data and a start-up value.
const char* const kSettingsScript = R"(Unicode true
Target amd64-unicode
Name "AcmeNote"
OutFile "acme-setup.exe"
InstallDir "$PROGRAMFILES64\AcmeNote"
RequestExecutionLevel admin
SilentInstall silent
!define UNINST "Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeNote"
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "AcmeNote.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINST}" "DisplayName" "AcmeNote"
  WriteRegStr HKLM "${UNINST}" "Publisher" "Acme Labs"
  WriteRegStr HKLM "${UNINST}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "Software\Acme Labs\AcmeNote" "Language" "en"
  WriteRegStr HKCU "Software\Acme Labs\AcmeNote\Window" "Left" "10"
  WriteRegStr HKCU "Software\Acme Labs\AcmePaint" "Brush" "3"
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "AcmeNote" '"$INSTDIR\AcmeNote.exe" /tray'
  SetShellVarContext current
  CreateDirectory "$APPDATA\AcmeNote"
  FileOpen $0 "$APPDATA\AcmeNote\settings.ini" w
  FileWrite $0 "[main]"
  FileClose $0
SectionEnd
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\AcmeNote.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST}"
SectionEnd
)";

// The home as a run may leave it: Wine's server socket and runtime folders come and go.
QStringList HomePicture(const QString& Home) {
    QStringList out;
    for (const QString& line : FolderSnapshot(Home))
        if (!line.startsWith(QLatin1String("/tmp")) && !line.startsWith(QLatin1String("/runtime")))
            out << line;
    return out;
}

// The variables Wine is started with while the test runs: the prefix's own
// HOME, XDG folders and TMPDIR, so that nothing reaches the host's home.
class TProcessEnvironment {
public:
    explicit TProcessEnvironment(const QProcessEnvironment& Environment) {
        const QProcessEnvironment current = QProcessEnvironment::systemEnvironment();
        for (const QString& name : current.keys())
            if (!Environment.contains(name)) {
                FSaved.emplace_back(name, current.value(name), true);
                qunsetenv(name.toLocal8Bit().constData());
            }
        for (const QString& name : Environment.keys()) {
            FSaved.emplace_back(name, current.value(name), current.contains(name));
            qputenv(name.toLocal8Bit().constData(), Environment.value(name).toLocal8Bit());
        }
    }
    ~TProcessEnvironment() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            const auto& [name, value, present] = *it;
            if (present)
                qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
            else
                qunsetenv(name.toLocal8Bit().constData());
        }
    }

private:
    std::vector<std::tuple<QString, QString, bool>> FSaved;
};

// The prefix opened as the current machine as the wizard has it: Wine's own
// variables, the real clock Wine runs in, the safety net, the ignore list and
// the core's services; all let go again at the end of the test.
struct TOpenedPrefix {
    TProcessEnvironment Environment;
    TSystemClock Clock;
    QString Fault;
    std::unique_ptr<TMachine> Machine;
    std::unique_ptr<TSafetyNet> Net;

    explicit TOpenedPrefix(const TWinePrefix& Wine) : Environment(Wine.Environment()) {
        SetPlatformClock(&Clock);
        Machine = TMachine::Open(Wine.Path(), TMachineOptions(), Fault);
        if (!Machine) return;
        SetCurrentMachine(Machine.get());
        ResetGlobalRecords();
        Detect64bitWindows();
        Env.AppDirs.AppDir = QStringLiteral("C:\\vexlo\\");
        // The safety net reads the machine's folders as it is made.
        Net = std::make_unique<TSafetyNet>(QString());
        Tools.SafetyNet = Net.get();
        GlobalVars.GlobalIgnoreList = std::make_unique<TIgnoreList>(true);
        InstallCoreServices();
    }
    ~TOpenedPrefix() {
        if (Machine) {
            Tools.SafetyNet = nullptr;
            ResetCoreServices();
            ResetGlobalRecords();
            SetCurrentMachine(nullptr);
            Machine.reset();
        }
        SetPlatformClock(&TestClock());
    }
};

// The removal in manual mode as the wizard runs it, without a time-out: the
// runner with the left-over search's helpers. Its log goes to Log, the time
// Run took to RunMs.
int RemoveInManualMode(TInstalledApp& App, TStringList& Log, qint64* RunMs = nullptr) {
    THiveScrubIgnoreListBuilder builder(true);
    const auto desktops = GetAllDesktopDirs();
    const auto menus = GetAllStartMenuDirs();
    bool aborted = false;
    TAppUninstaller runner(&builder, desktops.get(), menus.get(), nullptr);
    runner.Setup(&Log, nullptr, false, true, &aborted);
    runner.SetApp(&App);
    QElapsedTimer run;
    run.start();
    const int result = runner.Run(false, false, std::numeric_limits<int>::max());
    if (RunMs) *RunMs = run.elapsed();
    return result;
}

// Builds the AcmeNote installer from Script with makensis and runs it silently in the prefix.
bool InstallAcmePackage(TWinePrefix& Wine, const char* Script, std::string& Error) {
    return wine_programs::InstallNsisPackage(Wine, QStringLiteral("acme"), Script,
                                             QStringLiteral("AcmeNote.exe"),
                                             QByteArray("MZ") + QByteArray(510, '\0'), Error);
}

}  // namespace

TEST(LeftoverWine, TheNsisProgramsKeptFileAndKeyGoAndItsHostDesktopShortcutStays) {
    TWinePrefix wine;
    const QString skip = wine_programs::NsisOnWineSkipReason(wine);
    if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;

    // The installer, built and run silently in the prefix.
    ASSERT_TRUE(InstallAcmePackage(wine, kScript, error)) << error;
    int exitCode = -1;
    // What the program itself writes, which its uninstaller does not know.
    ASSERT_TRUE(WriteFile(wine.DriveC() + "/Program Files/AcmeNote/notes.txt", "my notes"));
    ASSERT_TRUE(
        wine.Run({"reg", "add", "HKCU\\Software\\AcmeNote", "/v", "LastFile", "/d", "notes.txt", "/f"}, error,
                 &exitCode))
        << error;
    // Without a desktop folder of the XDG kind, Wine links the profile's Desktop to the home itself.
    const QString hostShortcut = wine.Home() + "/AcmeNote Notes.lnk";
    ASSERT_TRUE(QFile::exists(hostShortcut))
        << "Wine put no desktop shortcut into the home: "
        << FolderSnapshot(wine.Home()).join('\n').toStdString()
        << "\nusers: " << FolderSnapshot(wine.DriveC() + "/users").join('\n').toStdString();
    auto readHost = [](const QString& Path) {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray shortcutBefore = readHost(hostShortcut);

    const TOpenedPrefix opened(wine);
    ASSERT_TRUE(opened.Machine) << opened.Fault.toStdString();
    ASSERT_TRUE(KeyExists64("HKEY_CURRENT_USER\\Software\\AcmeNote"));

    TInstalledApp app;
    app.Name = QStringLiteral("AcmeNote");
    app.InstallPath = kFolder;
    app.ExeName = kFolder + "AcmeNote.exe";
    app.Uninstaller = "\"" + kFolder + "uninstall.exe\" /S";
    app.UninstallerExe = kFolder + "uninstall.exe";
    app.RegistryPath = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
    TStringList log;
    const int result = RemoveInManualMode(app, log);
    QString reclaim;
    EXPECT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
    const QStringList lines = log.ToStringList();
    EXPECT_EQ(result, 1) << lines.join('\n').toStdString();
    // The program's own uninstaller ran first.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& L) {
        return L.startsWith(QLatin1String("Process created!"));
    })) << lines.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(wine.DriveC() + "/Program Files/AcmeNote/notes.txt"))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(wine.DriveC() + "/Program Files/AcmeNote"));
    EXPECT_FALSE(KeyExists64("HKEY_CURRENT_USER\\Software\\AcmeNote")) << lines.join('\n').toStdString();
    EXPECT_FALSE(KeyExists64(app.RegistryPath));
    // The shortcut was the program's, but it lies in the host's home, where the desktop link
    // leads out of the machine: the run does not look there, and it stays, as does the rest there.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& L) {
        return L.contains(QLatin1String("AcmeNote Notes.lnk"));
    })) << lines.join('\n').toStdString();
    EXPECT_EQ(readHost(hostShortcut), shortcutBefore);
    EXPECT_FALSE(shortcutBefore.isEmpty());
}

// Wine's msiexec shows no window for a package without a user interface, so
// the run in manual mode waits its 30 s for one, then finds the package gone
// and removes what the program itself left in its folder.
TEST(LeftoverWine, AnMsiPackageGoesWithItsInstallerRecordsFolderAndValue) {
    QElapsedTimer took;
    took.start();
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::WixlAvailable()) GTEST_SKIP() << "Skipped: wixl (the wixl package) is not installed.";
    if (WineAgentPath().isEmpty())
        GTEST_SKIP()
            << "Skipped: the mingw-w64 cross compiler is not installed, so the Wine agent was not built.";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Skipped: Xvfb is not installed, and Wine's windows need a display.";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;

    ASSERT_TRUE(wine_programs::InstallMsiPackage(wine, QStringLiteral("winephoto"), kWixSource,
                                                 QStringLiteral("winephoto.exe"),
                                                 QByteArray("MZ") + QByteArray(510, '\0'), error))
        << error;
    const QString folder = wine.DriveC() + "/Program Files/Wine Photo Album";
    ASSERT_TRUE(QFile::exists(folder + "/winephoto.exe"));
    // What the program writes itself, which the package does not know.
    ASSERT_TRUE(WriteFile(folder + "/album.log", "opened 3 albums"));
    const QStringList homeBefore = HomePicture(wine.Home());

    const TOpenedPrefix opened(wine);
    ASSERT_TRUE(opened.Machine) << opened.Fault.toStdString();
    const QString uninstallKey =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
        kProductCode;
    const QStringList records = {
        uninstallKey,
        QStringLiteral(
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\"
            "S-1-5-18\\Products\\") +
            kPackedCode,
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products\\") + kPackedCode,
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Features\\") + kPackedCode};
    for (const QString& key : records) ASSERT_TRUE(KeyExists64(key)) << key.toStdString();
    const QString valueKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wine Photo Labs\\Album");
    ASSERT_TRUE(ValueExists64(valueKey, QStringLiteral("Path")));

    TStringList log;
    int result = 0;
    qint64 runMs = 0;
    {
        TInstalledAppLister lister(false);
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        TInstalledApp* photo = nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            auto* app = static_cast<TInstalledApp*>(list->Objects(i));
            if (!app->Deleted && app->Name == QLatin1String("Wine Photo Album")) photo = app;
        }
        ASSERT_TRUE(photo) << lister.DebugSL.Text().toStdString();
        // The entry says "/I" (change); the lister gives the removal.
        EXPECT_EQ(photo->Uninstaller, QStringLiteral("MsiExec.exe /X") + kProductCode);
        EXPECT_EQ(photo->InstallPath.compare(QStringLiteral("C:\\Program Files\\Wine Photo Album\\"),
                                             Qt::CaseInsensitive),
                  0)
            << photo->InstallPath.toStdString();
        result = RemoveInManualMode(*photo, log, &runMs);
    }
    QString reclaim;
    EXPECT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
    const std::string text = log.Text().toStdString();
    EXPECT_EQ(result, 1) << text;
    const QStringList lines = log.ToStringList();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& L) {
        return L.startsWith(QLatin1String("Process created!"));
    })) << text;
    EXPECT_TRUE(log.IndexOf(QStringLiteral("Waiting done, waited 30 seconds in total.")) >= 0 ||
                log.IndexOf(QStringLiteral("Waiting done, waited 31 seconds in total.")) >= 0)
        << text;
    for (const QString& key : records) EXPECT_FALSE(KeyExists64(key)) << key.toStdString() << "\n" << text;
    EXPECT_FALSE(ValueExists64(valueKey, QStringLiteral("Path"))) << text;
    EXPECT_FALSE(QFileInfo::exists(folder)) << text;
    EXPECT_EQ(HomePicture(wine.Home()), homeBefore);

    std::printf("MSI on Wine: the run took %.1f s, the whole test %.1f s\n", double(runMs) / 1000,
                double(took.elapsed()) / 1000);
    RecordProperty("RunMs", int(runMs));
}

// The lister's record of the real NSIS program holds its settings key and
// data folder; after its own uninstaller the left-over removal takes them
// and its start-up value, and the publisher's other product keeps its sub-key.
TEST(LeftoverWine, TheListedNsisProgramsSettingsDataAndStartUpValueGo) {
    TWinePrefix wine;
    const QString skip = wine_programs::NsisOnWineSkipReason(wine);
    if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(InstallAcmePackage(wine, kSettingsScript, error)) << error;

    const TOpenedPrefix opened(wine);
    ASSERT_TRUE(opened.Machine) << opened.Fault.toStdString();
    const QString settings = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote");
    const QString run =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString dataFolder = GetAppDataDir() + "AcmeNote";
    ASSERT_TRUE(KeyExists64(settings + "\\Window"));
    ASSERT_TRUE(ValueExists64(run, "AcmeNote"));
    ASSERT_TRUE(GetFileAttributesW(dataFolder + "\\settings.ini") != INVALID_FILE_ATTRIBUTES)
        << dataFolder.toStdString();

    TInstalledApp app;
    {
        TInstalledAppLister lister(false);
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        const TInstalledApp* listed = nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            const auto* one = static_cast<const TInstalledApp*>(list->Objects(i));
            if (one && !one->Deleted && one->Name == "AcmeNote") listed = one;
        }
        ASSERT_TRUE(listed) << lister.DebugSL.Text().toStdString();
        bool settingsListed = false, dataListed = false;
        for (const QString& key : listed->RegList.ToStringList())
            settingsListed = settingsListed || key.compare(settings, Qt::CaseInsensitive) == 0;
        for (const QString& file : listed->FileList.ToStringList())
            dataListed = dataListed || file.compare(dataFolder + u'\\', Qt::CaseInsensitive) == 0;
        EXPECT_TRUE(settingsListed) << listed->RegList.Text().toStdString();
        EXPECT_TRUE(dataListed) << listed->FileList.Text().toStdString();
        app.Name = listed->Name;
        app.Publisher = listed->Publisher;
        app.InstallPath = listed->InstallPath;
        app.ExeName = listed->ExeName;
        app.Uninstaller = listed->Uninstaller;
        app.UninstallerExe = listed->UninstallerExe;
        app.RegistryPath = listed->RegistryPath;
        app.Scanned = listed->Scanned;
        app.FileList.AddStrings(listed->FileList);
        app.RegList.AddStrings(listed->RegList);
    }
    TStringList log;
    const int result = RemoveInManualMode(app, log);
    QString reclaim;
    EXPECT_TRUE(ReclaimMachine(reclaim)) << reclaim.toStdString();
    const QStringList lines = log.ToStringList();
    EXPECT_EQ(result, 1) << lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(wine.DriveC() + "/Program Files/AcmeNote"));
    EXPECT_FALSE(KeyExists64(settings)) << lines.join('\n').toStdString();
    EXPECT_FALSE(ValueExists64(run, "AcmeNote")) << lines.join('\n').toStdString();
    EXPECT_EQ(GetFileAttributesW(dataFolder), INVALID_FILE_ATTRIBUTES) << lines.join('\n').toStdString();
    EXPECT_TRUE(ValueExists64("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmePaint", "Brush"));
}
