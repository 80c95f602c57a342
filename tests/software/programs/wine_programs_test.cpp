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

const char* const kProductCode = wine_programs::kWinePhotoProductCode;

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
    ASSERT_TRUE(wine_programs::InstallWinePhotoAlbum(wine, error)) << error;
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
        // Exactly the two programs: nothing of Wine's own configuration is one.
        QStringList names;
        for (int i = 0; i < list->Count(); ++i)
            if (const auto* app = static_cast<const TInstalledApp*>(list->Objects(i)); !app->Deleted)
                names << app->Name;
        names.sort();
        EXPECT_EQ(names, QStringList({"Wine Notes", "Wine Photo Album"})) << log;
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
