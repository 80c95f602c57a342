// Real data: programs installed into a prefix made by Wine itself, by an
// NSIS installer and a Windows Installer package built here from our own
// script and source, then read by the lister from that prefix.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "core/cust_types.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"

namespace {

const char* const kProductCode = "{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}";

const char* const kWixSource = R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{3D2C1B0A-9F8E-4D7C-B6A5-0123456789AB}" Name="Wine Photo Album" Language="1033" Version="1.4.0"
           Manufacturer="Wine Photo Labs" UpgradeCode="{8E7D6C5B-4A39-4281-9F0E-DCBA98765432}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Platform="x64"/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Wine Photo Album">
          <Component Id="MainExe" Guid="{5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D}" Win64="yes">
            <File Id="WinePhotoExe" Name="winephoto.exe" Source="winephoto.exe" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainExe"/></Feature>
  </Product>
</Wix>
)";

bool WriteHost(const QString& Path, const QByteArray& Data) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Data) == Data.size();
}

}  // namespace

TEST(InstalledAppListerWine, InstalledProgramsOfARealPrefix) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    for (const char* tool : {"makensis", "wixl"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;

    // Build both installers in a folder of the prefix and install them silently.
    ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
    const QString setup = QDir(wine.DriveC()).filePath("setup");
    ASSERT_TRUE(WriteHost(setup + "/winephoto.wxs", kWixSource));
    ASSERT_TRUE(WriteHost(setup + "/winephoto.exe", program_records::PlainExe("Wine Photo Album")));
    int exitCode = -1;
    QProcess wixl;
    wixl.setWorkingDirectory(setup);
    wixl.start("wixl", {"-a", "x64", "-o", "winephoto.msi", "winephoto.wxs"});
    ASSERT_TRUE(wixl.waitForFinished(120000)) << "wixl did not finish";
    ASSERT_EQ(wixl.exitCode(), 0) << wixl.readAllStandardError().toStdString();
    ASSERT_TRUE(wine.Run({"msiexec", "/i", "C:\\setup\\winephoto.msi", "/qn"}, error, &exitCode)) << error;
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(wine.WaitServer(error)) << error;
    // Wine links the profile's desktop into HOME (its XDG desktop folder, or
    // HOME itself without one): the shortcut lands outside the prefix.
    EXPECT_TRUE(QFile::exists(wine.Home() + "/Wine Notes.lnk") ||
                QFile::exists(wine.Home() + "/Desktop/Wine Notes.lnk"));
    EXPECT_FALSE(QFile::exists(wine.DriveC() + "/users/Public/Desktop/Wine Notes.lnk"));
    ASSERT_TRUE(QDir().mkpath(QDir(wine.DriveC()).filePath("vexlo")));

    TCoreFixture core;  // clean global records
    TMachineOptions options;
    options.ServerRoot = QDir(wine.Path()).filePath("no-server");
    QString why;
    auto machine = TMachine::Open(wine.Path(), options, why);
    ASSERT_TRUE(machine) << why.toStdString();
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    Env.AppDirs.AppDir = "C:\\vexlo\\";
    {
        TInstalledAppLister lister(false);
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        std::vector<const TInstalledApp*> notes, photos;
        for (int i = 0; i < list->Count(); ++i) {
            const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
            if (app->Deleted) continue;
            if (app->Name == "Wine Notes") notes.push_back(app);
            if (app->Name == "Wine Photo Album") photos.push_back(app);
        }
        const std::string log = lister.DebugSL.Text().toStdString();
        ASSERT_EQ(notes.size(), 1u) << log;
        EXPECT_EQ(notes[0]->Publisher, "Wine Test Ltd");
        EXPECT_EQ(notes[0]->Version, "3.1.4");
        EXPECT_EQ(notes[0]->Uninstaller, "\"C:\\Program Files\\Wine Notes\\uninstall.exe\" /S");
        EXPECT_EQ(notes[0]->InstallPath, "C:\\Program Files\\Wine Notes\\");
        EXPECT_EQ(notes[0]->RegistryPath,
                  "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WineNotes");

        ASSERT_EQ(photos.size(), 1u) << log;
        EXPECT_EQ(photos[0]->Scanned.From, SOURCE_REGISTRY_UNINSTALLKEY);
        EXPECT_EQ(photos[0]->RegistryPath,
                  QString("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                      kProductCode);
        EXPECT_EQ(photos[0]->Uninstaller, QString("MsiExec.exe /X") + kProductCode);
        EXPECT_EQ(photos[0]->Publisher, "Wine Photo Labs");
        // The product's properties were read, and joined with the Uninstall key.
        bool properties = false;
        for (int i = 0; i < lister.DebugSL.Count(); ++i)
            properties = properties || (lister.DebugSL[i].startsWith("CurKey(") &&
                                        lister.DebugSL[i].contains("\\Products\\") &&
                                        lister.DebugSL[i].endsWith("\\InstallProperties"));
        EXPECT_TRUE(properties) << log;
    }
    SetCurrentMachine(nullptr);
}
