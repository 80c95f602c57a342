// The module thread running the software scans of modules 2, 6, 7 and 11
// and the history scans of modules 12 and 15:
// on 64-bit Windows the 64-bit pass first with file-system redirection off,
// then the normal pass; what both passes find is handed over once, twins of
// the two views as two keys; a kill stops a scan at its next key.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "module_thread_fixture.h"
#include "scan_thread_driver.h"
#include "special_fixture.h"
#include "support/hivescrub/sealed_data.h"

namespace {

const QString kUn = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kUserUn = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kUninstallPath = QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

TEST(TargetedModules, Module6OnA64BitMachineRunsThe64BitPassFirstAndHandsEachKeyOverOnce) {
    TModuleMachine m(true);
    m.Fixture()
        .Key(kUn + "\\Twin", fv64)
        .Key(kUn + "\\Twin", fv32)
        .Key(kUserUn + "\\UserEmpty")
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Gone", "C:\\Gone\\gone.exe")
        // A path through the system folder, which the analyzer tests again
        // with redirection off unless the thread has it off already.
        .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Sys",
               "C:\\Windows\\System32\\gone64.exe");
    m.Open();
    const RedirectionRecorder recorder;
    const TScanRecord record = m.Run(hsmUninstallRunSoftware);
    const QStringList expected = {
        "210 | HKEY_LOCAL_MACHINE\\SOFTWARE\\" + kUninstallPath + "Twin\\",
        "210 | HKEY_CURRENT_USER\\SOFTWARE\\" + kUninstallPath + "UserEmpty\\",
        "210 | HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\ | Gone | "
        "C:\\Gone\\gone.exe",
        "210 | HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\ | Sys | "
        "C:\\Windows\\System32\\gone64.exe",
        "210 | HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\" + kUninstallPath + "Twin\\",
    };
    EXPECT_EQ(Describe(record.Items), expected);
    EXPECT_EQ(record.Terminations, 1);
    // The analyzer judged paths while the thread had switched redirection off.
    EXPECT_GT(GNestedOff.load(), 0);
}

TEST(TargetedModules, Module6OnA32BitMachineRunsOnceWithRedirectionLeftAlone) {
    TModuleMachine m(false);
    m.Fixture().Key(kUn + "\\Empty").Key(kUserUn + "\\UserEmpty");
    m.Open();
    const RedirectionRecorder recorder;
    const TScanRecord record = m.Run(hsmUninstallRunSoftware);
    EXPECT_EQ(Describe(record.Items),
              QStringList({"210 | HKEY_LOCAL_MACHINE\\SOFTWARE\\" + kUninstallPath + "Empty\\",
                           "210 | HKEY_CURRENT_USER\\SOFTWARE\\" + kUninstallPath + "UserEmpty\\"}));
    EXPECT_EQ(GOff.load(), 0);
}

// What both passes find (a user's key, a key the views share, the same
// database entry) is handed over once by every module.
TEST(TargetedModules, EachModuleHandsOverWhatBothPassesFindOnce) {
    const QString settings = QStringLiteral("C:\\Vexlo\\Settings");
    const QString gone = QStringLiteral("HKEY_CURRENT_USER\\Software\\Gone App");
    struct TCase {
        int Module;
        QStringList Expected;
    } cases[] = {
        {hsmAddRemove, {"112 | HKEY_CURRENT_USER\\Software\\" + kUninstallPath + "Mine\\"}},
        {hsmSoftwareLeftOvers, {"210 | " + gone + "\\"}},
        {hsmShared,
         {"200 | HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\MSInfo\\ | C:\\Common\\gone.exe | "
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\MSInfo | Path | 2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Module);
        TModuleMachine m(true);
        m.Fixture()
            .Folder(settings)
            .Value(kUserUn + "\\Mine", "", "")
            .Value(gone, "Path", "C:\\Program Files\\Gone App\\gone.exe")
            .Value("HKLM\\Software\\Microsoft\\Shared Tools\\MSInfo", "Path", "C:\\Common\\gone.exe", fv64);
        m.ConfDir = settings;
        m.Open();
        TFastIniFileEx db;
        db.AddData("Gone App", "Header", "Software", "Gone App");
        db.AddData("Gone App", "Keys", "0", gone);
        ASSERT_EQ(db.SaveToFile(settings + "\\MetaDB.xdat", ProtectedIniFilePassword(pifMetaDB), true), 0);
        const TScanRecord record = m.Run(c.Module);
        EXPECT_EQ(Describe(record.Items), c.Expected);
        EXPECT_EQ(record.Terminations, 1);
    }
}

// Modules 12 and 15 on their smallest machine: nine numbered documents two
// levels below the user's software branch, nine more four levels below it,
// nine of which one lies under Windows, and one program's history
// definition. Both passes see the same keys; each finding is handed over once.
TEST(TargetedModules, TheHistoryModulesReportTheirListsOnce) {
    const QString settings = QStringLiteral("C:\\Vexlo\\Settings");
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
    const auto documents = [](TMachineFixture& F, const QString& Key, const QString& Windows) {
        for (int i = 1; i <= 9; ++i)
            F.Value(Key, QStringLiteral("File%1").arg(i),
                    QStringLiteral("%1\\report%2.doc")
                        .arg(i == 5 && !Windows.isEmpty() ? Windows : "C:\\Docs")
                        .arg(i));
    };
    const auto lines = [](const QString& Key) {
        QStringList out;
        for (int i = 1; i <= 9; ++i)
            out << QStringLiteral("220 | %1\\ | File%2 | C:\\Docs\\report%2.doc").arg(Key).arg(i);
        return out;
    };
    const QStringList notes = {
        "220 | " + user + "Notes\\Recent\\ | Item1 | C:\\Docs\\plan.txt",
        "220 | HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Notes\\Recent\\ | Item1 | C:\\Docs\\plan.txt",
    };
    const struct {
        int Module;
        QStringList Expected;
    } cases[] = {
        {hsmMRUs, lines(user + "Editor") + lines(user + "Vendor\\Editor\\Recent File List") + notes},
        {hsmMRUsSecond, lines(user + "Editor")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Module);
        TModuleMachine m(true);
        m.ConfDir = settings;
        m.Fixture().Folder(settings).Value("HKCU\\Software\\Notes\\Recent", "Item1", "C:\\Docs\\plan.txt");
        documents(m.Fixture(), "HKCU\\Software\\Editor", QString());
        documents(m.Fixture(), "HKCU\\Software\\Vendor\\Editor\\Recent File List", QString());
        documents(m.Fixture(), "HKCU\\Software\\Viewer", "C:\\Windows");
        m.Open();
        ASSERT_TRUE(SealIniText(
            settings + "\\HistoryCleaner.xdat",
            "[[Notes]]\n[Header]\nSoftware=Notes\n[Reg1]\nKey=Software\\Notes\\Recent\nBaseValue=Item\n",
            pifHistoryCleaner));
        const TScanRecord record = m.Run(c.Module);
        EXPECT_EQ(Describe(record.Items), c.Expected);
        EXPECT_EQ(record.Terminations, 1);
    }
}

// Killed at its first progress report, the scan stops at its next key: of
// 200 entries only the first few are ever looked at, and nothing is handed over.
TEST(TargetedModules, KillMidScanStopsAtTheNextKey) {
    for (bool kill : {false, true}) {
        SCOPED_TRACE(kill);
        TModuleMachine m(true);
        for (int i = 0; i < 200; ++i)
            m.Fixture().Key(kUserUn + QStringLiteral("\\E%1").arg(i, 3, 10, QChar('0')));
        m.Open();
        THiveScrub* thread = m.NewThread(hsmAddRemove);
        TScanRecord record;
        record.Attach(*thread);
        int keys = 0;
        thread->OnUpdateValues = [&](TThread*, const QString&, int, int Keys) {
            keys += Keys;
            if (kill) thread->Kill();
        };
        ASSERT_TRUE(RunScanThread(thread));
        EXPECT_EQ(record.Terminations, 1);
        if (kill) {
            EXPECT_LE(keys, 6);
            EXPECT_TRUE(record.Items.empty());
        } else {
            // Both passes look at every entry; each is handed over once.
            EXPECT_GE(keys, 400);
            EXPECT_EQ(record.Items.size(), 200u);
        }
    }
}

TEST(TargetedModules, AModuleWithoutScansRunsNothingAndStillEnds) {
    TModuleMachine m(true);
    m.Fixture().Key(kUserUn + "\\Mine");
    m.Open();
    for (int module : {1, 16, 99}) {
        const TScanRecord record = m.Run(module);
        EXPECT_TRUE(record.Items.empty()) << module;
        EXPECT_EQ(record.Terminations, 1) << module;
    }
}

}  // namespace
