// The wizard's software list: the word tables and tests of what is offered,
// and the list a machine with a program of each kind gives, as a person sees
// and ticks it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/outlook_grouped_list_control.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "software/installed_apps_types.h"
#include "support/program_records.h"
#include "support/shortcut.h"
#include "support/windows/wizard_driver.h"

namespace {

using namespace program_records;

// The folder constants end in a backslash, so a test appends a file name directly, as in kDesktop
// + "Damaged.lnk". The registry key on the last line has no trailing separator.
const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kUserPrograms =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\");
// Stops at Start Menu rather than at Programs, because some of the entries tested below lie
// directly in the menu's root, for instance "Microsoft Update.lnk".
const QString kCommonMenu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\");
const QString kWinlogon = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");

// One row of a word table. The four texts go into a program record through App, and Expected is
// the answer of whichever predicate the test calls, so true means "offered" in one test and
// "driver" in another.
struct TAppCase {
    const char* Name;
    const char* Publisher;
    const char* RegistryPath;
    const char* InstallPath;
    bool Expected;
};

// Fills just the four texts of a record and leaves the other fields as its constructor sets them.
// The caller owns the record. The tests dereference the returned temporary inside the check, where
// it lives until the full expression ends, so nothing may keep a pointer to it.
std::unique_ptr<TInstalledApp> App(const TAppCase& c) {
    auto app = std::make_unique<TInstalledApp>();
    app->Name = QString::fromUtf8(c.Name);
    app->Publisher = QString::fromUtf8(c.Publisher);
    app->RegistryPath = QString::fromUtf8(c.RegistryPath);
    app->InstallPath = QString::fromUtf8(c.InstallPath);
    return app;
}

// --- The word tests ----------------------------------------------------------------------

TEST(SoftwareListWords, MakersAndDriversKeepTheirBlanks) {
    // Each text is put to both word tests, so a row also says which list must not match. A word
    // has to keep the blank beside it: "gps tools" and "Garmin gps" are driver words, while "gpsd"
    // is not. In the same way "my 3g" matches and "3gp player" does not.
    const struct {
        const char* Text;
        bool Maker, Driver;
    } cases[] = {
        {"Acer eRecovery", true, false},
        {"HP Setup", true, false},
        {"HPSetup", false, false},
        {"ATI Catalyst", true, false},
        {"Ationics", false, false},
        {"Creative X-Fi", true, false},
        {"NVIDIA nView Desktop", true, true},
        {"nview", false, false},
        {"Garmin gps", false, true},
        {"gps tools", false, true},
        {"gpsd", false, false},
        {"3g modem", false, true},
        {"my 3g", false, true},
        {"3gp player", false, false},
        {"Mobile Internet", false, true},
        {"Bluetooth Stack", false, true},
        {"Hewlett Print", true, false},
        {"Qualcomm Atheros", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContainsOEMname(QString::fromUtf8(c.Text)), c.Maker) << c.Text;
        EXPECT_EQ(ContainsImportantWord(QString::fromUtf8(c.Text)), c.Driver) << c.Text;
    }
}

// Expected is true when the program may be offered, so the false rows are the ones this test is
// named after.
TEST(SoftwareListWords, WhatIsNeverOffered) {
    // The predicate compares a program's folder with the tool's own folder in the global Env. A
    // known folder is set here so that the two "Tidy Notes" rows differ in their install path
    // alone: inside that folder the program is refused, beside it it is offered.
    const QString savedAppDir = Env.AppDirs.AppDir;
    Env.AppDirs.AppDir = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\");
    // Many rows come in pairs that fix how exact a rule is. A name in braces is refused, but
    // without the closing brace it is offered. "(KB2553154)" is refused and "(kb2553154)" offered,
    // so case counts there. "D3DX9" is refused only as the whole name, since "D3DX9 Tools" is
    // offered.
    const TAppCase cases[] = {
        {"", "", "", "", false},
        {"{6A1F3C52-9D0B-4E8F}", "", "", "", false},
        {"{6A1F3C52-9D0B-4E8F", "", "", "", true},
        {"Security Update for Office (KB2553154)", "", "", "", false},
        {"Security Update for Office (kb2553154)", "", "", "", true},
        {"Hotfix {x}.KB123", "", "", "", false},
        {"Hotfix .KB123", "", "", "", true},
        {"Microsoft Internet Explorer", "", "", "", false},
        {" &Microsoft Internet Explorer\\", "", "", "", false},
        {"Microsoft Internet Explorer 8", "", "", "", true},
        {"D3DX9", "", "", "", false},
        {"D3DX9 Tools", "", "", "", true},
        {"InstallShield Uninstall Information", "", "", "", false},
        {"zq88 Halvix Suite", "", "", "", false},
        {"Vexlo Helper", "", "", "", false},
        {"Tidy Notes", "", "", "C:\\Program Files (x86)\\Vexlo\\Tools\\", false},
        {"Tidy Notes", "", "", "C:\\Program Files (x86)\\Tidy Notes\\", true},
        {"PreStartupFileDelete", "", "", "", false},
        {"dovekit", "", "", "", false},
        {"Dovekit 2", "", "", "", true},
        {"Oracle VM VirtualBox Guest Additions", "", "", "", false},
        {"VBOXSVR share", "", "", "", false},
        {"Outlook Express", "", "", "", false},
        {"Outlook Express Tools", "", "", "", true},
        {"PCHealth", "", "", "", false},
    };
    // EXPECT rather than ASSERT: a wrong row does not end the test, so the later rows are still
    // checked and the folder is put back below.
    for (const auto& c : cases) EXPECT_EQ(IsPotentialCrapware(*App(c)), c.Expected) << c.Name;
    // Env is shared by all tests of the process, so a folder left behind would change the answers
    // of the tests that run after this one.
    Env.AppDirs.AppDir = savedAppDir;
}

TEST(SoftwareListWords, WindowsAndMicrosoftPrograms) {
    // The first two rows have the same name and differ only in the publisher, which decides. The
    // last rows carry no matching publisher and are settled by name alone: "IE8" counts and "IE11"
    // does not. "Windows Live Mail" has both the leading word and the publisher and still must not
    // count.
    const TAppCase cases[] = {
        {"Microsoft Visual C++ 2010 x64 Redistributable", "Microsoft Corporation", "", "", true},
        {"Microsoft Visual C++ 2010 x64 Redistributable", "Acme", "", "", false},
        {"Windows Media Encoder", "Microsoft Corporation", "", "", true},
        {"Media Encoder", "Microsoft Corporation", "", "", false},
        {"Microsoft Office Professional", "Microsoft Corporation", "", "", false},
        {"Windows Live Mail", "Microsoft Corporation", "", "", false},
        {"IE8", "", "", "", true},
        {"IE11", "", "", "", false},
        {"WordPad MFC Application", "", "", "", true},
        {"DirectAnimation", "Acme", "", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWindowsRelatedSoftware(*App(c)), c.Expected) << c.Name;
}

TEST(SoftwareListWords, DriversAndMakerTools) {
    // Evidence may come from the name, the publisher, the registry path or the install path. The
    // three "Scanner Tool" rows keep the name and change the paths: "Modem" in the registry path
    // is enough, "Infrared" in the folder is enough, and with neither the answer is no. "mobile
    // internet" matches as a whole name only, as "mobile internet 2" shows.
    const TAppCase cases[] = {
        {"HP Deskjet Driver", "Hewlett-Packard", "", "", true},
        {"Deskjet Driver", "Acme", "", "", false},
        {"HP Driver", "", "", "", true},
        {"HPQ Driver", "Hpq", "", "", false},
        {"Scanner Tool", "", "HKLM\\Software\\Acme\\Modem Tools", "", true},
        {"Scanner Tool", "", "", "C:\\Program Files\\Acme Infrared\\", true},
        {"Scanner Tool", "", "HKLM\\Software\\Acme\\Scanner", "C:\\Program Files\\Acme\\", false},
        {"mobile internet", "", "", "", true},
        {"Mobiililaajakaista", "", "", "", true},
        {"mobile internet 2", "", "", "", false},
        {"HP Photo", "", "", "C:\\Program Files\\Hewlett-Packard\\Photo\\", true},
        {"HP Photo", "", "", "C:\\Program Files\\HPQ\\Photo\\", false},
        {"Nokia PC Suite", "", "", "C:\\Program Files\\Nokia\\SmartCom\\", true},
        {"Nokia PC Suite", "", "", "C:\\Program Files\\Nokia\\Suite\\", false},
        {"Realtek High Definition", "", "", "C:\\Program Files\\Realtek\\Audio\\", true},
        {"Realtek Audio Manager", "", "", "C:\\Program Files\\Realtek\\Manager\\", false},
        {"IRST", "", "", "", true},
        {"IRST Tools", "", "", "", false},
        {"Storage", "", "HKLM\\Software\\Intel\\Rapid Storage Technology", "", true},
        {"Storage", "", "HKLM\\Software\\Acme\\Rapid Storage Technology", "", false},
        {"Wireless", "", "", "C:\\Program Files\\Intel\\Wireless\\", true},
        {"Wireless", "", "", "C:\\Program Files\\My Intel Tools\\", false},
        {"PhysX", "", "HKLM\\Software\\Uninstall\\PhysX_9.12", "", true},
        {"PhysX", "", "HKLM\\Software\\Uninstall\\PhysX", "", false},
    };
    // Several rows share one name, so the paths are printed too; otherwise a failure could not be
    // traced to its row.
    for (const auto& c : cases)
        EXPECT_EQ(IsDriverSoftware(*App(c)), c.Expected) << c.Name << " " << c.RegistryPath << c.InstallPath;
}

TEST(SoftwareListWords, OnlyLinksArePreTicked) {
    // The ending is compared without regard to case, as "a.URL" shows.
    for (const char* name : {"a.lnk", "a.URL", "a.pif"}) EXPECT_TRUE(IsPreTickedFile(QLatin1String(name)));
    // Only the last ending counts, so "a.lnk.txt" is a text file, and "url" without a dot has no
    // ending at all.
    for (const char* name : {"todo.txt", "beach.jpg", "a.lnk.txt", "url"})
        EXPECT_FALSE(IsPreTickedFile(QLatin1String(name))) << name;
}

// --- Desktop and start-menu files ----------------------------------------------------------

class DesktopFilesTest : public testing::Test {
protected:
    // The machine is always set up as Windows 7. The predicates take the Windows 8 question as an
    // argument of their own, so a test can still ask it on this machine.
    void SetUp() override {
        M.Windows7();
        M.Open();
    }
    // Makes the parent folder on the host first, because menu entries lie several folders deep.
    // Callers assert the result: a link that cannot be read counts as Windows' own, so a failed
    // write could otherwise make an "is not offered" check pass for the wrong reason.
    bool Link(const QString& File, const QString& Target) {
        QDir().mkpath(QFileInfo(M.HostPath(File)).path());
        return Shortcut(File, Target);
    }
    TMachineFixture M;
};

TEST_F(DesktopFilesTest, FilesByTheirPlaceAndName) {
    // The whole record of folders is copied, so the single assignment at the end undoes the change
    // made on the next line.
    const TAppDirs saved = Env.AppDirs;
    // A folder name that the "backup" rows do not cover, so the row under C:\Keep is tied to this
    // setting.
    Env.AppDirs.BackupDir = QStringLiteral("C:\\Keep\\Backups of the tool\\");
    // None of these files is created, so the rows are about the text of the path. The folder
    // "backup" is refused and "backup2" is not, which shows that a whole path part is compared and
    // not its beginning.
    const struct {
        const char* Path;
        bool Offered;
    } cases[] = {
        {"C:\\users\\user\\Desktop\\todo.txt", true},
        {"C:\\users\\user\\Desktop\\backup\\old.doc", false},
        {"C:\\users\\user\\Desktop\\Backups", false},
        {"C:\\users\\user\\Desktop\\backup2\\old.doc", true},
        {"C:\\users\\user\\Desktop\\Desktop.ini", false},
        {"C:\\users\\user\\Desktop\\desktop.ini.bak", true},
        {"C:\\users\\user\\Desktop\\Vexlo.log", false},
        {"C:\\users\\user\\Desktop\\VirtualBox Guest Additions\\readme.txt", false},
        {"C:\\users\\user\\Desktop\\VBOXSVR.url", false},
        {"C:\\users\\user\\Desktop\\VBOX.url", true},
        {"C:\\Keep\\Backups of the tool\\notes.txt", false},
        {"C:\\users\\user\\Desktop\\zq88 notes.txt", false},
        {"C:\\users\\user\\Desktop\\my vexlo notes.txt", false},
        // By the last two parts of the file's own path: an entry named as one of
        // Windows' own start-menu folders is not offered; a file lying in one is.
        {"C:\\m\\Start Menu\\Programs\\readme.txt", true},
        {"C:\\m\\Start Menu\\Programs\\Tidy\\readme.txt", true},
        {"C:\\m\\Programs\\Accessories\\readme.txt", true},
        {"C:\\m\\Programs\\Startup\\readme.txt", true},
        {"C:\\m\\Start Menu\\Programs", false},
        {"C:\\m\\start menu\\programs ", false},  // the loose test
        {"C:\\m\\Programs\\Accessories", false},
        {"C:\\m\\Programs\\Accessories2", true},
        {"C:\\m\\Programs\\Windows System", false},
        {"C:\\m\\Accessories\\System Tools", false},
        {"C:\\m\\Accessories\\Accessibility", false},
        {"C:\\m\\Programs\\Administrative Tools", false},
        {"C:\\m\\Programs\\Maintenance", false},
        {"C:\\m\\Programs\\Startup", false},
        {"C:\\m\\Programs\\Startups", true},
        {"Programs\\Startup", true},  // two parts only
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDesktopOrStartMenuJunk(QString::fromUtf8(c.Path), false), c.Offered) << c.Path;
    Env.AppDirs = saved;
}

TEST_F(DesktopFilesTest, TheStandardStartMenuEntries) {
    // Paths relative to the Start Menu folder. Each must be refused as an entry, whatever its link
    // leads to.
    const char* const entries[] = {
        "Programs\\Maintenance\\Help.lnk",
        "Microsoft Update.lnk",
        "Programs\\Accessories\\Accessibility\\Accessibility Wizard.lnk",
        "Programs\\Accessories\\Communications\\HyperTerminal.lnk",
        "Programs\\Accessories\\Communications\\Network Setup Wizard.lnk",
        "Programs\\Accessories\\Communications\\New Connection Wizard.lnk",
        "Programs\\Accessories\\Communications\\Wireless Network Setup Wizard.lnk",
        "Programs\\Accessories\\Entertainment\\Sound Recorder.lnk",
        "Programs\\Accessories\\Entertainment\\Volume Control.lnk",
        "Programs\\Accessories\\Internet Browser Choice.lnk",
        "Programs\\Accessories\\System Tools\\Backup.lnk",
        "Programs\\Accessories\\System Tools\\Character Map.lnk",
        "Programs\\Accessories\\System Tools\\Disk Cleanup.lnk",
        "Programs\\Accessories\\System Tools\\Files and Settings Transfer Wizard.lnk",
        "Programs\\Accessories\\System Tools\\Security Center.lnk",
        "Programs\\Accessories\\System Tools\\System Information.lnk",
        "Programs\\Accessories\\System Tools\\System Restore.lnk",
        "Programs\\Administrative Tools\\Data Sources (ODBC).lnk",
        "Programs\\Windows Movie Maker.lnk",
        "Programs\\Accessories\\Accessibility\\Utility Manager.lnk",
        "Programs\\Accessories\\Entertainment\\Windows Media Player.lnk",
        "Programs\\Accessories\\Synchronize.lnk",
        "Programs\\Accessories\\Tour Windows XP.lnk",
        "Programs\\Remote Assistance.lnk",
        "Programs\\Windows Media Player.lnk",
        "Programs\\Accessories\\Address Book.lnk",
        "Programs\\Outlook Express.lnk",
    };
    // Real links to a program outside Windows, so that only the entry's place decides.
    for (const char* entry : entries) {
        const QString file = kCommonMenu + QString::fromUtf8(entry);
        // ASSERT, because the refusal checked next would also come from a link that is missing or
        // damaged, and would then say nothing about the entry's place.
        ASSERT_TRUE(Link(file, QStringLiteral("C:\\Tools\\tool.exe"))) << entry;
        EXPECT_FALSE(IsDesktopOrStartMenuJunk(file, false)) << entry;
    }
    // Near misses in folders no other rule covers.
    for (const char* entry :
         {"Microsoft Update 2.lnk", "Programs\\Accessories\\Communications\\HyperTerminal Plus.lnk",
          "Programs\\Accessories\\Entertainment\\Sound Recorder Pro.lnk"}) {
        // The names carry an extra word at the end, so an entry has to match as a whole. A test by
        // prefix would wrongly refuse these three.
        const QString file = kCommonMenu + QString::fromUtf8(entry);
        ASSERT_TRUE(Link(file, QStringLiteral("C:\\Tools\\tool.exe"))) << entry;
        EXPECT_TRUE(IsDesktopOrStartMenuJunk(file, false)) << entry;
    }
}

// A program's shortcut lying directly in one of Windows' own start-menu
// folders, the common and the user's, is offered like one in a folder of its own.
TEST_F(DesktopFilesTest, AProgramsShortcutDirectlyInWindowsOwnFoldersIsOffered) {
    // Ends at Start Menu, as kCommonMenu does, because each entry below brings its own Programs
    // part.
    const QString userMenu =
        QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\");
    for (const QString& menu : {kCommonMenu, userMenu})
        for (const char* entry :
             {"Programs\\Tidy Notes.lnk", "Programs\\Accessories\\Tidy Notes.lnk",
              "Programs\\Startup\\Tidy Notes.lnk", "Programs\\Tidy Notes\\Tidy Notes.lnk"}) {
            const QString file = menu + QString::fromUtf8(entry);
            // The target lies outside the Windows folder and is none of Windows' tools, so the
            // rule for system shortcuts cannot answer in place of the rule for the entry's folder.
            ASSERT_TRUE(Link(file, QStringLiteral("C:\\Program Files\\Tidy Notes\\tidy.exe"))) << entry;
            EXPECT_TRUE(IsDesktopOrStartMenuJunk(file, false)) << file.toStdString();
        }
}

TEST_F(DesktopFilesTest, ShortcutsToWindowsOwnTools) {
    const char* const tools[] = {"osk.exe",      "mstsc.exe",    "mspaint.exe", "SoundRecorder.exe",
                                 "wordpad.exe",  "narrator.exe", "magnify.exe", "control.exe",
                                 "cmd.exe",      "notepad.exe",  "calc.exe",    "explorer.exe",
                                 "iexplore.exe", "eudcedit.exe", "dfrgui.exe",  "MSASCui.exe"};
    int n = 0;
    for (const char* tool : tools) {
        // Outside the Windows folders: the file name alone decides.
        const QString file = kDesktop + QStringLiteral("tool%1.lnk").arg(++n);
        ASSERT_TRUE(Link(file, QStringLiteral("C:\\Tools\\") + QLatin1String(tool)));
        EXPECT_TRUE(IsSystemShortcutFile(file, false)) << tool;
        EXPECT_FALSE(IsDesktopOrStartMenuJunk(file, false)) << tool;
    }
    // Some targets count by folder: mmc2.exe is no listed tool, but it lies in system32. The ones
    // in C:\Tools can count by name alone. The two Libraries links have the same target and differ
    // in the Windows 8 argument, which decides.
    const struct {
        const char* Name;
        const char* Target;
        bool Win8;
        bool System;
    } cases[] = {
        {"Notepad2.lnk", "C:\\Tools\\notepad2.exe", false, false},
        {"Tidy.lnk", "C:\\Program Files\\Tidy Notes\\tidy.exe", false, false},
        {"Windows.lnk", "C:\\windows\\regedit.exe", false, true},
        {"System.lnk", "C:\\windows\\system32\\mmc2.exe", false, true},
        {"Services.lnk", "C:\\Tools\\services.msc", false, true},
        {"Services2.lnk", "C:\\Tools\\services.mscx", false, true},  // ".msc" contained
        {"Service.lnk", "C:\\Tools\\services.ms", false, false},
        {"Libraries8.lnk", "C:\\Tools\\Libraries", true, true},
        {"Libraries7.lnk", "C:\\Tools\\Libraries", false, false},
    };
    for (const auto& c : cases) {
        const QString file = kDesktop + QLatin1String(c.Name);
        ASSERT_TRUE(Link(file, QLatin1String(c.Target))) << c.Name;
        EXPECT_EQ(IsSystemShortcutFile(file, c.Win8), c.System) << c.Name;
        // On the desktop, with these names, no other rule applies, so the two predicates must give
        // opposite answers for every row.
        EXPECT_EQ(IsDesktopOrStartMenuJunk(file, c.Win8), !c.System) << c.Name;
    }
    // A link whose target cannot be read counts as Windows' own; another file is not read as a link.
    const QString damaged = kDesktop + QStringLiteral("Damaged.lnk");
    {
        // The block ends the file object's life and so closes the file, which puts the bytes on
        // disk before the predicate reads them. The Desktop folder already exists from the links
        // made above.
        QFile file(M.HostPath(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes: 4 bytes up to the third zero and
        // 7 of "garbage" make 11. Without it the array would end after the first letter.
        file.write(QByteArray("L\0\0\0garbage", 11));
    }
    EXPECT_TRUE(IsSystemShortcutFile(damaged, false));
    EXPECT_FALSE(IsDesktopOrStartMenuJunk(damaged, false));
    // This file does not exist, which does not matter: the ending is not that of a link, so there
    // is no target to read.
    EXPECT_TRUE(IsDesktopOrStartMenuJunk(kDesktop + QStringLiteral("Damaged.txt"), false));
}

}  // namespace
