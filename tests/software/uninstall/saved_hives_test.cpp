// A removal run writes the registry to the hive files after each program:
// a run ended after any program leaves on disk what it did up to there, and
// nothing of the programs still to come.
#include <limits>

#include "leftover_support.h"

namespace {

constexpr qint64 kNoLimit = std::numeric_limits<int>::max();
const char* const kTools[] = {"Alpha Tool", "Beta Tool", "Gamma Tool"};

QString Uninstall(const QString& Name) {
    return QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + Name;
}

// The hive files' lines that name the program, read from the disk as they are now.
QStringList SavedLines(const TMachineFixture& M, const QString& Name) {
    QStringList out;
    for (const QString& line : RegistryPicture(M))
        if (line.contains(Name, Qt::CaseInsensitive)) out << line;
    out.sort();
    return out;
}

}  // namespace

TEST(SavedHives, AfterEachProgramTheHiveFilesHoldEveryRemovalSoFar) {
    TLeftoverRun r;
    for (const char* program : kTools) {
        const QString name = QString::fromLatin1(program);
        const QString folder = "C:\\Program Files\\" + name;
        // The uninstaller is gone: the left-over removal takes the rest.
        r.M.File(folder + "\\tool.exe", "MZ")
            .Value(Uninstall(name), "DisplayName", name, fv64)
            .Value(Uninstall(name), "UninstallString", folder + "\\uninstall.exe", fv64)
            .Value("HKCU\\Software\\Acme Labs\\" + name, "Window", "1");
    }
    r.OpenRemoval();
    const int count = 3;
    for (const char* program : kTools)
        ASSERT_FALSE(SavedLines(r.M, QString::fromLatin1(program)).isEmpty()) << program;
    for (int done = 0; done < count; ++done) {
        const QString name = QString::fromLatin1(kTools[done]);
        SCOPED_TRACE("after " + name.toStdString());
        const QString folder = "C:\\Program Files\\" + name;
        r.App.Name = name;
        r.App.InstallPath = folder + u'\\';
        r.App.ExeName = folder + "\\tool.exe";
        r.App.Uninstaller = folder + "\\uninstall.exe";
        r.App.UninstallerExe = folder + "\\uninstall.exe";
        r.App.RegistryPath =
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
        r.App.RegList.Clear();
        r.App.RegList.Add("HKEY_CURRENT_USER\\Software\\Acme Labs\\" + name);
        r.U->SetApp(&r.App);
        EXPECT_EQ(r.U->Run(false, true, kNoLimit), 1);
        EXPECT_FALSE(PathExists(folder));
        // The machine is still open: what the files hold is what a kill now would leave.
        for (int i = 0; i < count; ++i) {
            const QString other = QString::fromLatin1(kTools[i]);
            const QStringList saved = SavedLines(r.M, other);
            if (i <= done)
                EXPECT_EQ(saved, QStringList()) << other.toStdString() << " is removed";
            else
                EXPECT_EQ(saved.size(), 5) << other.toStdString() << " is still to come\n"
                                           << saved.join('\n').toStdString();
        }
        // The publisher's key, shared by the three, stays while it holds one of them.
        EXPECT_EQ(SavedLines(r.M, "Acme Labs").isEmpty(), done + 1 == count);
    }
    // With the last of them the emptied publisher's key goes too.
    EXPECT_TRUE(SavedLines(r.M, "Acme Labs").isEmpty());
}
