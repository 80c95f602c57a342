// A program's own things beyond its Uninstall entry: its settings keys below
// the Software keys and its data folders below the profile's and the
// machine's application-data folders end up in the one record of the
// program, so the removal of its left-overs finds them.
#include <gtest/gtest.h>

#include <QStringList>

#include "small_lister.h"
#include "software/installed_apps.h"
#include "support/program_records.h"

using namespace program_records;

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files\\AcmeNote");
const QString kRoaming = QStringLiteral("C:\\users\\user\\AppData\\Roaming\\");

void AcmeNote(TMachineFixture& M) {
    NsisProgram(M, "AcmeNote", kFolder, "Acme Labs");
    M.File(kFolder + "\\AcmeNote.exe", PlainExe())
        .File(kFolder + "\\uninstall.exe", PlainExe("uninstaller"))
        .Value("HKCU\\Software\\Acme Labs\\AcmeNote", "LastFile", "C:\\users\\user\\notes.txt")
        .Value("HKCU\\Software\\Acme Labs\\AcmeNote\\Window", "Left", "10")
        .File(kRoaming + "AcmeNote\\settings.ini", "[main]\r\nzoom=2\r\n")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeNote",
               u'"' + kFolder + "\\AcmeNote.exe\" /tray");
}

QStringList Texts(const TStringList& List) {
    QStringList out = List.ToStringList();
    for (QString& line : out) line = line.toLower();
    out.sort();
    return out;
}

}  // namespace

// The settings key the Software-key source found and the data folder below
// the user's application data go into the one record of the Uninstall entry.
TEST(InstalledAppListerLeftovers, SettingsKeyAndDataFolderJoinTheUninstallEntry) {
    for (const bool win64 : {true, false}) {
        SCOPED_TRACE(win64 ? "64-bit" : "32-bit");
        TSmall s(win64);
        AcmeNote(s.M);
        s.M.File("C:\\ProgramData\\AcmeNote\\license.dat", "x")
            .File("C:\\users\\user\\AppData\\Local\\Acme Labs\\AcmeNote\\cache.bin", "x")
            .Value("HKLM\\Software\\Acme Labs\\AcmeNote", "Edition", "home", win64 ? fv32 : fvDefault);
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "AcmeNote");
        ASSERT_TRUE(app) << lister.DebugSL.Text().toStdString();
        EXPECT_EQ(app->Scanned.From, SOURCE_REGISTRY_UNINSTALLKEY);
        EXPECT_TRUE(app->RegistryPath.endsWith("\\Uninstall\\AcmeNote")) << app->RegistryPath.toStdString();
        const QStringList keys = Texts(app->RegList);
        EXPECT_TRUE(keys.contains("hkey_current_user\\software\\acme labs\\acmenote"))
            << keys.join('\n').toStdString();
        EXPECT_TRUE(keys.contains(win64 ? "hkey_local_machine\\software\\wow6432node\\acme labs\\acmenote"
                                        : "hkey_local_machine\\software\\acme labs\\acmenote"))
            << keys.join('\n').toStdString();
        for (const QString& key : keys)
            EXPECT_TRUE(key.endsWith("\\acme labs\\acmenote")) << key.toStdString();
        const QStringList files = Texts(app->FileList);
        for (const char* dir :
             {"c:\\users\\user\\appdata\\roaming\\acmenote\\",
              "c:\\users\\user\\appdata\\local\\acme labs\\acmenote\\", "c:\\programdata\\acmenote\\"})
            EXPECT_TRUE(files.contains(QString::fromLatin1(dir))) << dir << "\n"
                                                                  << files.join('\n').toStdString();
        // Only one program's record holds them.
        int holders = 0;
        for (int i = 0; i < list->Count(); ++i) {
            const auto* other = static_cast<const TInstalledApp*>(list->Objects(i));
            if (other && !other->Deleted &&
                Texts(other->FileList).contains(kRoaming.toLower() + "acmenote\\"))
                ++holders;
        }
        EXPECT_EQ(holders, 1);
    }
}

// A program named after its publisher keeps its things below the publisher's
// folder and key by the rest of its name; the rest alone, straight below the
// application data, is no program's.
TEST(InstalledAppListerLeftovers, ANameBeginningWithItsPublishersFindsTheRestBelowThePublisher) {
    TSmall s;
    NsisProgram(s.M, "Mozzo Foxfire", "C:\\Program Files\\Mozzo Foxfire", "Mozzo");
    s.M.File("C:\\Program Files\\Mozzo Foxfire\\foxfire.exe", PlainExe())
        .File(kRoaming + "Mozzo\\Foxfire\\profiles.ini", "x")
        .File("C:\\users\\user\\AppData\\Local\\Mozzo\\Foxfire\\cache.bin", "x")
        .File(kRoaming + "Foxfire\\other.ini", "x")
        .Value("HKCU\\Software\\Mozzo\\Foxfire", "Installed", "1");
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* app = Find(*list, "Mozzo Foxfire");
    ASSERT_TRUE(app) << lister.DebugSL.Text().toStdString();
    const QStringList files = Texts(app->FileList);
    EXPECT_TRUE(files.contains(kRoaming.toLower() + "mozzo\\foxfire\\")) << files.join('\n').toStdString();
    EXPECT_TRUE(files.contains("c:\\users\\user\\appdata\\local\\mozzo\\foxfire\\"))
        << files.join('\n').toStdString();
    EXPECT_FALSE(files.contains(kRoaming.toLower() + "foxfire\\")) << files.join('\n').toStdString();
    EXPECT_TRUE(Texts(app->RegList).contains("hkey_current_user\\software\\mozzo\\foxfire"))
        << Texts(app->RegList).join('\n').toStdString();
}

// A publisher's key or folder that holds another installed product's goes to
// no program: the product named like its publisher gets neither, and the
// other product keeps its own sub-key and folder.
TEST(InstalledAppListerLeftovers, SharedPublisherPlacesStayWithTheirOtherProduct) {
    TSmall s;
    NsisProgram(s.M, "Acme Labs", "C:\\Program Files\\Acme Labs Tools", "Acme Labs");
    NsisProgram(s.M, "AcmePaint", "C:\\Program Files\\AcmePaint", "Acme Labs");
    s.M.File("C:\\Program Files\\Acme Labs Tools\\tools.exe", PlainExe())
        .File("C:\\Program Files\\AcmePaint\\AcmePaint.exe", PlainExe())
        .Value("HKCU\\Software\\Acme Labs", "Updates", "1")
        .Value("HKCU\\Software\\Acme Labs\\AcmePaint", "Brush", "3")
        .File(kRoaming + "Acme Labs\\common.ini", "x")
        .File(kRoaming + "Acme Labs\\AcmePaint\\paint.ini", "x");
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* labs = Find(*list, "Acme Labs");
    const TInstalledApp* paint = Find(*list, "AcmePaint");
    ASSERT_TRUE(labs && paint) << lister.DebugSL.Text().toStdString();
    for (const QString& key : Texts(labs->RegList)) EXPECT_NE(key, "hkey_current_user\\software\\acme labs");
    EXPECT_FALSE(Texts(labs->FileList).contains(kRoaming.toLower() + "acme labs\\"));
    EXPECT_TRUE(Texts(paint->RegList).contains("hkey_current_user\\software\\acme labs\\acmepaint"))
        << Texts(paint->RegList).join('\n').toStdString();
    EXPECT_TRUE(Texts(paint->FileList).contains(kRoaming.toLower() + "acme labs\\acmepaint\\"));
}

// Names that stand for no folder of one program's own find nothing below
// the application-data folders: Windows' own folders, generic words, paths.
TEST(InstalledAppListerLeftovers, SharedAndGenericNamesFindNoDataFolder) {
    for (const char* name : {"Microsoft", "Temp", "Packages"}) {
        SCOPED_TRACE(name);
        TSmall s;
        const QString folder = QStringLiteral("C:\\Program Files\\") + name + " Tool";
        UninstallKey(
            s.M, kUninstall + name,
            {{"DisplayName", name}, {"UninstallString", folder + "\\uninstall.exe"}, {"Publisher", "X"}});
        s.M.File(kRoaming + name + "\\keep.txt", "x")
            .File("C:\\ProgramData\\" + QString(name) + "\\keep.txt", "x");
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        for (int i = 0; i < list->Count(); ++i) {
            const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
            if (!app || app->Deleted) continue;
            for (const QString& file : Texts(app->FileList))
                EXPECT_FALSE(file.contains("appdata")) << file.toStdString();
            for (const QString& file : Texts(app->FileList))
                EXPECT_FALSE(file.contains("programdata")) << file.toStdString();
        }
    }
}
