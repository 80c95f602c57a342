// A real program's left-overs beyond its folder: the settings key below the
// user's Software key, the data folder below the user's application data and
// the start-up value that starts its program file. The lister finds them and
// the removal after the uninstaller takes them through the safety net; what
// another product of the same publisher keeps there stays.
#include <limits>

#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"
#include "leftover_support.h"
#include "software/installed_apps.h"
#include "support/windows/scripted_person.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
const QString kSettings = QStringLiteral("HKCU\\Software\\Acme Labs\\AcmeNote");
const QString kPaintSettings = QStringLiteral("HKCU\\Software\\Acme Labs\\AcmePaint");
const QString kRoaming = QStringLiteral("C:\\users\\user\\AppData\\Roaming\\");
const QString kRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
constexpr qint64 kNoLimit = std::numeric_limits<int>::max();

void InstallAcmeNoteAndPaint(TLeftoverRun& R) {
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\uninstall.exe"};
    removal.Keys = {kUninstallKey};
    R.M.File(kFolder + "\\AcmeNote.exe", "MZ")
        .Value(kUninstallKey, "DisplayName", "AcmeNote")
        .Value(kUninstallKey, "Publisher", "Acme Labs")
        .Value(kUninstallKey, "InstallLocation", kFolder)
        .Value(kUninstallKey, "UninstallString", "\"" + kFolder + "\\uninstall.exe\"")
        .Value(kSettings, "LastFile", "C:\\users\\user\\notes.txt")
        .Value(kSettings + "\\Window", "Left", "10")
        .File(kRoaming + "AcmeNote\\settings.ini", "[main]\r\nzoom=2\r\n")
        .Value(kRun, "AcmeNote", "\"" + kFolder + "\\AcmeNote.exe\" /tray")
        // The publisher's other product, installed and staying.
        .File("C:\\Program Files (x86)\\AcmePaint\\AcmePaint.exe", "MZ")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmePaint", "DisplayName",
               "AcmePaint")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmePaint", "Publisher",
               "Acme Labs")
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmePaint", "UninstallString",
               "C:\\Program Files (x86)\\AcmePaint\\uninstall.exe")
        .Value(kPaintSettings, "Brush", "3")
        .File(kRoaming + "Acme Labs\\AcmePaint\\paint.ini", "x")
        .Value(kRun, "AcmePaint", "\"C:\\Program Files (x86)\\AcmePaint\\AcmePaint.exe\"");
    R.M.StandIn(kFolder + "\\uninstall.exe", NsisLikeUninstaller(removal));
}

// The lister's record of that name, copied into the run's.
bool TakeListed(TLeftoverRun& R, const QString& Name) {
    Detect64bitWindows();
    TInstalledAppLister lister(false);
    auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
        if (!app || app->Deleted || app->Name != Name) continue;
        R.App.Name = app->Name;
        R.App.Publisher = app->Publisher;
        R.App.InstallPath = app->InstallPath;
        R.App.ExeName = app->ExeName;
        R.App.Uninstaller = app->Uninstaller;
        R.App.UninstallerExe = app->UninstallerExe;
        R.App.RegistryPath = app->RegistryPath;
        R.App.Scanned = app->Scanned;
        R.App.FileList.AddStrings(app->FileList);
        R.App.RegList.AddStrings(app->RegList);
        return true;
    }
    return false;
}

// The key with its root written out, as the registry accessor opens it.
QString LongRoot(QString Key) {
    if (Key.startsWith("HKCU\\")) Key.replace(0, 4, "HKEY_CURRENT_USER");
    if (Key.startsWith("HKLM\\")) Key.replace(0, 4, "HKEY_LOCAL_MACHINE");
    return Key;
}

bool KeyThere(const QString& Key) {
    TFastRegistry registry(true, 0, true, true);
    return registry.OpenKey(LongRoot(Key), false);
}

bool ValueThere(const QString& Key, const QString& Name) {
    TFastRegistry registry(true, 0, true, true);
    return registry.OpenKey(LongRoot(Key), false) && registry.ValueExists(Name);
}

}  // namespace

TEST(LeftoverPlaces, TheUninstalledProgramsSettingsDataAndStartUpEntryGo) {
    TLeftoverRun r;
    InstallAcmeNoteAndPaint(r);
    r.OpenRemoval();
    ASSERT_TRUE(TakeListed(r, "AcmeNote"));
    TAppUninstaller& u = r.Reopen();
    TScriptedPerson person;
    person.Press(QStringLiteral("&Next >"), 40000)
        .Press(QStringLiteral("&Uninstall"), 45000)
        .Press("&Finish", 52000);
    EXPECT_EQ(u.Run(false, true, kNoLimit), 1);
    const QStringList log = r.Lines();
    r.Reopen();
    EXPECT_FALSE(KeyThere(kSettings)) << log.join('\n').toStdString();
    EXPECT_FALSE(KeyThere(kSettings + "\\Window"));
    EXPECT_FALSE(PathExists(kRoaming + "AcmeNote"));
    EXPECT_FALSE(ValueThere(kRun, "AcmeNote"));
    EXPECT_FALSE(PathExists(kFolder));
    EXPECT_TRUE(log.contains("Deleting: " + kRoaming + "AcmeNote\\")) << log.join('\n').toStdString();
    EXPECT_TRUE(
        log.contains("Deleting start-up value: HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                     "CurrentVersion\\Run : AcmeNote (" +
                     kFolder + "\\AcmeNote.exe)"));
    // The other product keeps its sub-key of the shared publisher key, its data and its start-up entry.
    EXPECT_TRUE(ValueThere(kPaintSettings, "Brush"));
    EXPECT_TRUE(PathExists(kRoaming + "Acme Labs\\AcmePaint\\paint.ini"));
    EXPECT_TRUE(ValueThere(kRun, "AcmePaint"));
    EXPECT_TRUE(PathExists("C:\\Program Files (x86)\\AcmePaint\\AcmePaint.exe"));
}

// Start-up values after the left-over removal: one goes only when it starts
// a file of the program's that is gone; the safety net may still keep it.
TEST(LeftoverPlaces, StartUpEntriesGoOnlyWithTheirRemovedFile) {
    struct TCase {
        const char* Key;
        const char* Command;
        bool Gone;
    };
    const TCase cases[] = {
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "\"C:\\Tools\\Note\\note.exe\" /tray",
         true},
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "C:\\Tools\\Note\\helper.exe", true},
        {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "C:\\Tools\\Note\\bin\\tray.exe -q",
         true},
        {"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
         "\"C:\\users\\user\\AppData\\Roaming\\Note\\upd.exe\"", true},
        // Another program's file, and the program's own file that the removal keeps.
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "C:\\Tools\\Other\\other.exe", false},
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "C:\\Tools\\Note\\kept.exe", false},
        // A file that was never there is no file of the program's.
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "C:\\Elsewhere\\missing.exe", false},
    };
    TLeftoverRun r;
    r.GlobalIgnore = {QStringLiteral("C:\\Tools\\Note\\kept.exe")};
    r.M.File("C:\\Tools\\Note\\note.exe", "MZ")
        .File("C:\\Tools\\Note\\helper.exe", "MZ")
        .File("C:\\Tools\\Note\\bin\\tray.exe", "MZ")
        .File("C:\\Tools\\Note\\kept.exe", "MZ")
        .File("C:\\users\\user\\AppData\\Roaming\\Note\\upd.exe", "MZ")
        .File("C:\\Tools\\Other\\other.exe", "MZ");
    int n = 0;
    for (const TCase& c : cases)
        r.M.Value(c.Key, QStringLiteral("Entry%1").arg(n++), QString::fromLatin1(c.Command));
    r.App.Name = QStringLiteral("Note");
    r.App.InstallPath = QStringLiteral("C:\\Tools\\Note\\");
    r.App.ExeName = QStringLiteral("C:\\Tools\\Note\\note.exe");
    r.App.FileList.Add(QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Note\\"));
    r.OpenRemoval();
    r.Finalize();
    const QStringList log = r.Lines();
    r.Reopen();
    n = 0;
    for (const TCase& c : cases) {
        const QString name = QStringLiteral("Entry%1").arg(n++);
        SCOPED_TRACE(name.toStdString() + " " + c.Command);
        EXPECT_EQ(ValueThere(QString::fromLatin1(c.Key), name), !c.Gone) << log.join('\n').toStdString();
    }
    EXPECT_TRUE(PathExists("C:\\Tools\\Note\\kept.exe"));
}
