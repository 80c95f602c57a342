// The wizard on a prefix Wine made (64-bit Wine alone, HOME in a temporary
// folder), through its own window: the machine's facts as Wine wrote them, no
// program of Wine's own configuration, nothing of the host's home on the
// desktop list and no folder outside the machine among the program folders;
// then, with an NSIS program and a Windows Installer package installed by Wine,
// exactly those two programs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "components/adv_outlook_list.h"
#include "core/cust_types.h"
#include "core/system_helpers.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/system_dir_detector.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/program_process.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/sample_machine.h"
#include "support/windows/wizard_driver.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"
#include "support/wine/wine_wizard_machine.h"

namespace {

// What the wizard's list shows of a machine, and what its run wrote.
struct TListLook {
    QStringList Programs;      // the names of the rows of the programs' groups
    QStringList Files;         // the files of the desktop and start-menu groups
    QStringList FilesOutside;  // ... of those, the ones that lead out of the machine
    QStringList Log;
    QString Title;
    QString Version;          // "Windows x.y.z" as the machine's version call answers
    QString NativeNote;       // why the program runs as a 64-bit process there
    QStringList ProgramDirs;  // the folder detector's program folders (ProgramDirs.dat)
    QStringList DirsOutside;  // ... of those, the ones that lead out of the machine
    bool ProgramDirsRead = false;
};

void LookAtTheList(const TWinePrefix& Wine, TListLook& Look) {
    TWineWizardMachine m;
    QString why;
    ASSERT_TRUE(m.Start(Wine.Path(), why)) << why.toStdString();
    OSVERSIONINFOW version;
    ASSERT_TRUE(GetVersionExW(&version));
    Look.Version = QStringLiteral("Windows %1.%2.%3")
                       .arg(version.dwMajorVersion)
                       .arg(version.dwMinorVersion)
                       .arg(version.dwBuildNumber);
    Look.NativeNote = NativeProcessReason();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
        const TCrapItem* crap = d.Form->CrapItemOf(item);
        if (!crap) continue;
        if (crap->CrapType == ctSoftware && crap->App) Look.Programs << crap->App->Name;
        if (crap->CrapType == ctFile) {
            Look.Files << crap->Filename;
            if (PathLeavesMachine(crap->Filename)) Look.FilesOutside << crap->Filename;
        }
    }
    Look.Log = d.LogTexts();
    Look.Title = d.Form->windowTitle();
    // The folder detector the start-up began has written its program folders.
    ASSERT_TRUE(Tools.SystemDirs);
    Tools.SystemDirs->WaitFor();
    for (int round = 0; round < 100 && Tools.SystemDirs->ThreadRunning(); ++round)
        QCoreApplication::processEvents();
    QByteArray data;
    Look.ProgramDirsRead = ReadWholeFile(Env.AppDirs.CacheDir + QStringLiteral("ProgramDirs.dat"), data);
    for (const QString& line : QString::fromUtf8(data).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString dir = line.startsWith(QChar(0xFEFF)) ? line.mid(1) : line;
        Look.ProgramDirs << dir;
        if (PathLeavesMachine(dir)) Look.DirsOutside << dir;
    }
    d.Form->close();
}

TEST(WizardOnWine, AFreshPrefixThenTwoProgramsInstalledByWine) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "makensis is not installed";
    if (!wine_programs::WixlAvailable()) GTEST_SKIP() << "wixl is not installed";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    // Wine's own menu entries and desktop files in the host's home, as a desktop session leaves them.
    ASSERT_TRUE(QDir().mkpath(wine.Home() + QStringLiteral("/.config/menus/applications-merged")));
    ASSERT_TRUE(wine_programs::WriteHostFile(
        wine.Home() + QStringLiteral("/.config/menus/applications-merged/wine-Programs-x.menu"), "<Menu/>"));
    ASSERT_TRUE(wine_programs::WriteHostFile(wine.Home() + QStringLiteral("/host notes.txt"), "host"));

    {
        SCOPED_TRACE("a fresh prefix");
        TListLook look;
        ASSERT_NO_FATAL_FAILURE(LookAtTheList(wine, look));
        const std::string log = look.Log.join(u'\n').toStdString();
        EXPECT_TRUE(look.Programs.isEmpty()) << look.Programs.join(u'\n').toStdString();
        EXPECT_TRUE(look.FilesOutside.isEmpty()) << look.FilesOutside.join(u'\n').toStdString();
        // The facts as Wine wrote them: the version, the caption's short name, Program Files.
        EXPECT_EQ(look.Version, QStringLiteral("Windows 6.1.7601"));
        EXPECT_TRUE(look.Log.contains(look.Version)) << log;
        EXPECT_TRUE(look.Title.contains(QStringLiteral("[W7"))) << look.Title.toStdString();
        EXPECT_FALSE(look.NativeNote.isEmpty());
        EXPECT_EQ(look.Log.count(look.NativeNote), 1) << log;
        // The user's desktop leads into the host's home: logged once, not entered.
        int desktopLines = 0;
        for (const QString& line : look.Log)
            desktopLines += line.contains(QLatin1String("\\Desktop")) &&
                                    line.contains(QLatin1String("is not the machine's: it leads to"))
                                ? 1
                                : 0;
        EXPECT_EQ(desktopLines, 1) << log;
        // Wine's z: is the host's root: one line says it is not walked.
        EXPECT_EQ(look.Log.count(QStringLiteral(
                      "Z:\\ is not the machine's: it leads to \"/\", outside the machine folder.")),
                  1)
            << log;
        ASSERT_TRUE(look.ProgramDirsRead);
        EXPECT_TRUE(look.DirsOutside.isEmpty()) << look.DirsOutside.join(u'\n').toStdString();
        EXPECT_TRUE(look.ProgramDirs.contains(QStringLiteral("C:\\Program Files\\"), Qt::CaseInsensitive))
            << look.ProgramDirs.join(u'\n').toStdString();
        for (const QString& dir : look.ProgramDirs)
            EXPECT_FALSE(dir.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive)) << dir.toStdString();
    }

    ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
    ASSERT_TRUE(wine_programs::InstallWinePhotoAlbum(wine, error)) << error;
    {
        SCOPED_TRACE("an NSIS program and a Windows Installer package");
        TListLook look;
        ASSERT_NO_FATAL_FAILURE(LookAtTheList(wine, look));
        look.Programs.sort();
        EXPECT_EQ(look.Programs,
                  QStringList({QStringLiteral("Wine Notes"), QStringLiteral("Wine Photo Album")}))
            << look.Log.join(u'\n').toStdString();
        // The NSIS program's desktop shortcut lies in the host's home: not offered.
        EXPECT_TRUE(look.FilesOutside.isEmpty()) << look.FilesOutside.join(u'\n').toStdString();
        for (const QString& file : look.Files)
            EXPECT_FALSE(file.endsWith(QLatin1String("Wine Notes.lnk"))) << file.toStdString();
    }
}

}  // namespace
