// What the runner makes of an uninstaller's end: a program that is gone
// counts as removed however quietly it went (no other command is tried), and
// a program that is all there afterwards (the user pressed Cancel, or the
// uninstaller failed) is kept: nothing of it is removed.
#include <QFile>
#include <limits>

#include <sys/stat.h>

#include "foundation/fast_registry.h"
#include "software/msiexec_command.h"
#include "support/windows/scripted_person.h"
#include "uninstall_support.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kExe = kFolder + "\\AcmeNote.exe";
const QString kUninstaller = kFolder + "\\uninstall.exe";
const QString kUninstallKey =
    QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
const QString kCode = QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}");
const QString kProductRecord =
    "HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer\\Products\\" + PackedProductCode(kCode);

bool KeyThere(const QString& Key) {
    return RegistryKeyExists(Key) != 0;
}

// AcmeNote as the lister gives it: its Uninstall key, folder, main file and uninstaller.
void Installed(TUninstallRun& R, const QString& Script, bool Msi = false) {
    R.M.File(kExe, "MZ")
        .File(kFolder + "\\readme.txt", "hello")
        .Value(kUninstallKey, "DisplayName", "AcmeNote")
        .Value("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote", "Window", "120,80");
    R.App.Name = QStringLiteral("AcmeNote");
    R.App.RegistryPath = kUninstallKey;
    R.App.InstallPath = kFolder + u'\\';
    R.App.ExeName = kExe;
    R.App.RegList.Add(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote"));
    if (Msi) {
        R.M.Key(kProductRecord, fv64);
        for (const char* place : {"C:\\windows\\system32\\msiexec.exe", "C:\\windows\\syswow64\\msiexec.exe"})
            R.M.StandIn(QString::fromLatin1(place), Script);
        R.App.Uninstaller = "MsiExec.exe /X" + kCode;
        R.App.UninstallerExe = QStringLiteral("MsiExec.exe");
    } else {
        R.M.StandIn(kUninstaller, Script);
        R.App.Uninstaller = u'"' + kUninstaller + u'"';
        R.App.UninstallerExe = kUninstaller;
    }
}

struct TOutcomeCase {
    const char* Why;
    QString Script;
    bool Msi;
    // The line that says why the run counts as done; empty: not seen as
    // removed, so that the other forms of the command are tried.
    QString Reason;
};

QString Silent(const QString& Actions, int Code = 0) {
    return QStringLiteral("start %1 exit %2\n").arg(Actions).arg(Code);
}

QString DeleteKey(const QString& Key) {
    return "delete-key \"" + QString(Key).replace(QLatin1String("\\"), QLatin1String("\\\\")) + u'"';
}

QString DeleteFile(const QString& File) {
    return "delete-file \"" + QString(File).replace(QLatin1String("\\"), QLatin1String("\\\\")) + u'"';
}

}  // namespace

// An uninstaller that shows nothing and ends is judged by what it left:
// gone is gone, and no other form of its command is started.
TEST(UninstallOutcome, AQuietRemovalIsSeenAsDoneAndNothingElseIsStarted) {
    const QString keyGone = "The program is removed: its Uninstall key \"" + kUninstallKey + "\"";
    const TOutcomeCase cases[] = {
        {"its Uninstall key and its files go", Silent(DeleteKey(kUninstallKey) + u' ' + DeleteFile(kExe)),
         false, keyGone + " are gone; no other command is tried."},
        {"only its main file goes", Silent(DeleteFile(kExe)), false,
         "The program is removed: its main file \"" + kExe + "\" is gone; no other command is tried."},
        {"only its Uninstall key goes", Silent(DeleteKey(kUninstallKey)), false,
         keyGone + " are gone; no other command is tried."},
        {"Windows Installer takes the key and its product record",
         Silent(DeleteKey(kUninstallKey) + u' ' + DeleteKey(kProductRecord)), true,
         keyGone + " and its Windows Installer record are gone; no other command is tried."},
        {"the key without the product record is not the product's removal", Silent(DeleteKey(kUninstallKey)),
         true, QString()},
        {"nothing goes", Silent(QStringLiteral("nothing")), false, QString()},
    };
    for (const TOutcomeCase& c : cases) {
        TUninstallRun r;
        Installed(r, c.Script, c.Msi);
        TAppUninstaller& u = r.Open();
        u.Run(true, false, 30);
        const QStringList log = r.Lines();
        const int started = Count(log, QStringLiteral("Process created!"));
        if (!c.Reason.isEmpty()) {
            EXPECT_EQ(started, 1) << c.Why;
            EXPECT_TRUE(log.contains(c.Reason)) << c.Why;
            EXPECT_EQ(Count(log, QStringLiteral("AlternateRun")), 0) << c.Why;
            EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 1, CPR: 0")) ||
                        log.contains(QStringLiteral("DoRun Res: 0, CPR: 0")))
                << c.Why;
            EXPECT_FALSE(u.KeptInstalled()) << c.Why;
            // What is left of it goes, as after any finished uninstaller.
            EXPECT_FALSE(KeyThere(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote")))
                << c.Why;
        } else {
            EXPECT_GT(started, 1) << c.Why;
            EXPECT_EQ(Count(log, QStringLiteral("The program is removed:")), 0) << c.Why;
        }
    }
}

// A program that is all there after its uninstaller ended was not removed:
// the user declined, or the uninstaller failed. Nothing of it goes and the
// run says so; the wizard does not count it as uninstalled.
TEST(UninstallOutcome, ADeclinedUninstallKeepsTheProgram) {
    struct TDeclineCase {
        const char* Why;
        bool Automatic;
        QString Script;
        bool PressCancel;
    };
    const TDeclineCase cases[] = {
        {"Cancel pressed by the person in manual mode", false, NsisLikeUninstaller(TRemoval()), true},
        {"an uninstaller that fails at once, every form tried", true, Silent(QStringLiteral("nothing"), 1603),
         false},
    };
    for (const TDeclineCase& c : cases) {
        TUninstallRun r;
        TRemoval removal;
        removal.Files = {kExe, kUninstaller};
        removal.Keys = {kUninstallKey};
        Installed(r, c.PressCancel ? NsisLikeUninstaller(removal) : c.Script);
        TAppUninstaller& u = r.Open(true);
        TScriptedPerson person;
        if (c.PressCancel) person.Press(QStringLiteral("Cancel"), 40000);
        EXPECT_EQ(u.Run(c.Automatic, true, c.Automatic ? 30 : std::numeric_limits<int>::max()), 0) << c.Why;
        const QStringList log = r.Lines();
        if (c.PressCancel) {
            EXPECT_EQ(person.Record(), QStringList({"pressed Cancel"})) << c.Why;
        }
        EXPECT_TRUE(u.KeptInstalled()) << c.Why;
        EXPECT_TRUE(u.LeftOverRemovalSkipped().contains(QLatin1String("still installed"))) << c.Why;
        EXPECT_TRUE(
            log.contains(QStringLiteral("Still installed: \"AcmeNote\", the uninstaller was cancelled or "
                                        "failed; the left-over removal is skipped.")))
            << c.Why;
        EXPECT_TRUE(log.contains(QStringLiteral("Final uninstallation result: 0"))) << c.Why;
        EXPECT_EQ(Count(log, QStringLiteral("Finalize Uninstallation")), 0) << c.Why;
        // Everything of the program is where it was.
        for (const QString& file : {kExe, kUninstaller, kFolder + "\\readme.txt"})
            EXPECT_TRUE(PathExists(file)) << c.Why << ": " << file.toStdString();
        EXPECT_TRUE(KeyThere(kUninstallKey)) << c.Why;
        EXPECT_TRUE(KeyThere(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Labs\\AcmeNote"))) << c.Why;
    }
}

// A Windows Installer entry whose command installs or repairs ("/I", "/f")
// runs as its product's removal, its log kept; it is never run as it stands,
// nor as an install with " /passive /norestart" appended.
TEST(UninstallOutcome, AWindowsInstallerInstallCommandRunsAsTheProductsRemoval) {
    struct TMsiRunCase {
        const char* Why;
        QString Command;
        QString Removal;
    };
    const TMsiRunCase cases[] = {
        {"an install command with a log", "MsiExec.exe /I" + kCode + " /log C:\\xlogs\\u.log",
         "MsiExec.exe /X" + kCode + " /log C:\\xlogs\\u.log"},
        {"a repair", "MsiExec.exe /fa" + kCode, "MsiExec.exe /X" + kCode},
    };
    for (const TMsiRunCase& c : cases) {
        TUninstallRun r;
        TMsiProduct product;
        product.Code = kCode;
        product.Removal.Files = {kExe};
        product.Removal.Keys = {kUninstallKey, kProductRecord};
        Installed(r, MsiexecStandIn({product}), true);
        TAppUninstaller& u = r.Open();
        r.App.Uninstaller = c.Command;
        EXPECT_EQ(u.Run(true, false, 30), 1) << c.Why;
        const QStringList log = r.Lines();
        EXPECT_TRUE(log.contains("Windows Installer command \"" + c.Command + "\" read as its removal: \"" +
                                 c.Removal + u'"'))
            << c.Why;
        EXPECT_TRUE(log.contains("Uninstall String = \"" + c.Removal + u'"')) << c.Why;
        EXPECT_FALSE(log.contains("Uninstall String = \"" + c.Command + u'"')) << c.Why;
        EXPECT_FALSE(log.join(u'\n').contains(QLatin1String("/I") + kCode + " /passive")) << c.Why;
        EXPECT_EQ(Count(log, QStringLiteral("Process created!")), 1) << c.Why;
        EXPECT_FALSE(PathExists(kExe)) << c.Why;
        EXPECT_FALSE(KeyThere(kUninstallKey)) << c.Why;
    }
}

// Uninstall strings a damaged or hostile registry may hold: each gets a
// clear line saying why nothing ran, no run hangs, and nothing outside the
// machine is read or started (the program placed outside would leave a mark in the machine).
TEST(UninstallOutcome, BadUninstallStringsGetAClearLineAndNothingOutsideRuns) {
    const QString mark = QStringLiteral("C:\\ran-outside.txt");
    const QString outsideScript =
        QStringLiteral("start write-file \"C:\\\\ran-outside.txt\" \"ran\" exit 0\n");
    struct TBadCase {
        const char* Why;
        QString Command;
        const char* Reason;  // a part of a "Process not created: " line
    };
    const TBadCase cases[] = {
        {"32 K characters", u'"' + kUninstaller + "\" " + QString(32767, u'x'), "longer than Windows takes"},
        {"1 MB", QString(1 << 20, u'u'), "longer than Windows takes"},
        {"an unbalanced quote", QStringLiteral("\"C:\\Gone Folder\\uninstall.exe /S"), "does not exist"},
        {"dots that climb to a link out", QStringLiteral("C:\\a\\..\\..\\linked\\u.exe"),
         "outside the machine"},
        {"drive Z:, the host's files", QStringLiteral("Z:\\u.exe /S"), "outside the machine"},
        {"the long form of a path", QStringLiteral("\\\\?\\Z:\\u.exe"), "not a valid file name"},
        {"a pipe", QStringLiteral("C:\\tools\\pipe.exe"), "not a file that holds a program"},
        {"a folder", QStringLiteral("\"C:\\tools.\""), "a folder"},
    };
    for (const TBadCase& c : cases) {
        TUninstallRun r;
        r.M.StandIn(QStringLiteral("C:\\probe\\u.exe"), outsideScript);
        r.M.WriteOutside(QStringLiteral("host/u.exe"), r.M.ReadHost(QStringLiteral("C:\\probe\\u.exe")));
        r.M.LinkOutside(QStringLiteral("C:\\linked"), QStringLiteral("host"));
        r.M.DriveOutside(u'Z', QStringLiteral("host"));
        r.M.Folder(QStringLiteral("C:\\tools"));
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(r.M.HostPath(QStringLiteral("C:\\tools")) + "/pipe.exe").constData(),
                     0600),
            0);
        TAppUninstaller& u = r.Open();
        r.App.Name = QStringLiteral("Bad");
        r.App.Uninstaller = c.Command;
        r.App.UninstallerExe = QString();
        u.Run(true, false, 30);
        const QStringList lines = r.Starting(QStringLiteral("Process not created: "));
        ASSERT_FALSE(lines.isEmpty()) << c.Why;
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.Reason)))
            << c.Why << ": " << lines.first().toStdString();
        for (const QString& line : r.Lines()) EXPECT_LE(line.size(), 3000) << c.Why << ": a line of the log";
        EXPECT_EQ(Count(r.Lines(), QStringLiteral("Process created!")), 0) << c.Why;
        EXPECT_FALSE(PathExists(mark)) << c.Why;
    }
}
