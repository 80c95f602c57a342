// The module thread running the software scans of modules 2, 6, 7 and 11
// and the history scans of modules 12 and 15:
// on 64-bit Windows the 64-bit pass first with file-system redirection off,
// then the normal pass; what both passes find is handed over once, twins of
// the two views as two keys; a kill stops a scan at its next key. And every
// targeted module, 2 to 15, in the passes it makes.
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

// Every targeted module runs its scans: on 64-bit Windows in the 64-bit
// pass and then the normal pass, but module 13, which lists both views
// itself, once. With the calls that switch redirection off not there, the
// thread makes the normal pass alone: the 64-bit pass is what the thread
// counted beyond that, and module 13 counts the same either way.
TEST(TargetedModules, EveryModuleFrom2To15RunsInBothPassesButModule13Once) {
    const QString settings = QStringLiteral("C:\\Vexlo\\Settings");
    const QString cv = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\");
    const QString classes = QStringLiteral("HKLM\\Software\\Classes\\");
    TModuleMachine m(true);
    m.ConfDir = settings;
    TMachineFixture& f = m.Fixture();
    f.Folder(settings).Folder("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tools");
    for (const TFixtureView view : {fv64, fv32}) {
        const QString tag = view == fv64 ? QStringLiteral("64") : QStringLiteral("32");
        f.Value(cv + "Uninstall\\Tool" + tag, "UninstallString", "C:\\Tool" + tag + "\\unins.exe", view)
            .Key(cv + "App Management\\ARPCache\\Tool" + tag, view)
            .Value(cv + "Run", "Tool" + tag, "C:\\Tool" + tag + "\\tray.exe", view)
            .Value("HKLM\\Software\\Vendor" + tag, "Path", "C:\\Tool" + tag + "\\tool.exe", view)
            .Value("HKLM\\Software\\Microsoft\\Windows\\Help", "tool" + tag + ".hlp", "C:\\Tool" + tag, view)
            .Value(cv + "App Paths\\tool" + tag + ".exe", "", "C:\\Tool" + tag + "\\tool.exe", view)
            .Value("HKLM\\Software\\Microsoft\\Shared Tools\\Tool" + tag, "Path",
                   "C:\\Tool" + tag + "\\shared.dll", view)
            .DwordValue(cv + "SharedDlls", "C:\\Tool" + tag + "\\part.dll", 1, view)
            .Value(classes + ".t" + tag, "", "Tool" + tag + ".Doc", view)
            .Value(classes + "Tool" + tag + ".Doc\\CLSID", "",
                   "{11111111-2222-3333-4444-5555555555" + tag + "}", view)
            .Value(classes + "Applications\\tool" + tag + ".exe\\shell\\open\\command", "",
                   "C:\\Tool" + tag + "\\tool.exe \"%1\"", view)
            .Value(
                "HKLM\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\FirewallPolicy\\"
                "FirewallRules",
                "{tool" + tag + "}", "v2.10|App=C:\\Tool" + tag + "\\tool.exe|", view);
        for (int i = 1; i <= 6; ++i)
            f.Value("HKLM\\Software\\Vendor" + tag + "\\Recent", QStringLiteral("File%1").arg(i),
                    QStringLiteral("C:\\Docs\\report%1.doc").arg(i), view);
    }
    f.Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Tool (TrueType)", "tool.ttf")
        .Value(
            "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start "
            "Menu\\Programs\\Tools",
            "Order", "x");
    m.Open();
    ASSERT_TRUE(SealIniText(
        settings + "\\MetaDB.xdat",
        "[[Tool]]\n[Header]\nSoftware=Tool\n[Keys]\n0=HKEY_LOCAL_MACHINE\\Software\\Vendor64\n", pifMetaDB));
    // The keys and values the thread counted, its closing count of one key among them.
    const auto counted = [&m](int Module) {
        qint64 all = 0;
        for (const auto& [values, keys] : m.Run(Module).Counts) all += values + keys;
        return all;
    };
    for (int module = hsmAddRemove; module <= hsmMRUsSecond; ++module) {
        SCOPED_TRACE(module);
        const qint64 bothPasses = counted(module);
        const TWow64DisableWow64FsRedirection disable = GLOBAL_Wow64DisableWow64FsRedirection;
        GLOBAL_Wow64DisableWow64FsRedirection = nullptr;
        const qint64 normalPass = counted(module);
        GLOBAL_Wow64DisableWow64FsRedirection = disable;
        EXPECT_GT(normalPass, 1);
        if (module == hsmOLE)
            EXPECT_EQ(bothPasses, normalPass);
        else
            EXPECT_GT(bothPasses, normalPass);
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
