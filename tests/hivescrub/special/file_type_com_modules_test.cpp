// The module thread running modules 3, 4, 5, 8, 9, 10, 13 and 14: on 64-bit
// Windows the 64-bit pass first with file-system redirection off, then the
// normal pass, module 13 once; what both passes find is handed over once.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "module_thread_fixture.h"

namespace {

const QString kClasses = QStringLiteral("HKLM\\Software\\Classes\\");

TEST(FileTypeComModules, Module3OnA64BitMachineRunsThe64BitPassFirstWithRedirectionOff) {
    TModuleMachine m(true);
    m.Fixture()
        .Value(kClasses + ".zzq", "", "")
        // Only the 64-bit view has it below the machine's Wow6432Node base.
        .Value("HKLM\\Software\\Wow6432Node\\Classes\\.zzw", "", "", fv64)
        // A program in the system folder, which the analyzer tests again with
        // redirection off unless the thread has it off already.
        .Value(kClasses + ".zzc", "", "zzcfile")
        .Value(kClasses + "zzcfile\\shell\\open\\command", "", "C:\\Windows\\System32\\gone64.exe %1");
    m.Open();
    const RedirectionRecorder recorder;
    const TScanRecord record = m.Run(hsmFileExtensions);
    const QString machine = "HKEY_LOCAL_MACHINE\\Software\\";
    EXPECT_EQ(Describe(record.Items),
              QStringList({"141 | " + machine + "Classes\\.zzq\\", "142 | " + machine + "Classes\\zzcfile\\",
                           "141 | " + machine + "Wow6432Node\\Classes\\.zzw\\"}));
    EXPECT_EQ(record.Terminations, 1);
    // The thread's own switch comes first and the analyzer's tests of the
    // system folder all find redirection off already: they ran in the 64-bit
    // pass, and the normal pass after it had their answers cached.
    const QString sequence = RedirectionRecorder::Sequence();
    EXPECT_TRUE(QRegularExpression("^on+$").match(sequence).hasMatch()) << sequence.toStdString();
}

TEST(FileTypeComModules, Module13RunsOnceOnA64BitMachine) {
    TModuleMachine m(true);
    m.Fixture().Value(kClasses + "Foo.Doc\\CLSID", "", "{11111111-2222-3333-4444-555555555555}");
    m.Open();
    const RedirectionRecorder recorder;
    int keys = 0;
    THiveScrub* thread = m.NewThread(hsmOLE);
    TScanRecord record;
    record.Attach(*thread);
    thread->OnUpdateValues = [&](TThread*, const QString&, int, int Keys) { keys += Keys; };
    ASSERT_TRUE(RunScanThread(thread));
    EXPECT_EQ(Describe(record.Items), QStringList({"276 | HKEY_CLASSES_ROOT\\Foo.Doc\\"}));
    EXPECT_EQ(record.Terminations, 1);
    // No 64-bit pass: the thread never switched redirection off.
    EXPECT_EQ(GOff.load(), 0);
    EXPECT_GT(keys, 0);
}

// What both passes find is handed over once by every module.
TEST(FileTypeComModules, EachModuleHandsOverWhatBothPassesFindOnce) {
    const QString rules =
        "HKLM\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";
    const QString order = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\";
    const QString machine = "HKEY_LOCAL_MACHINE\\Software\\";
    const QString fonts = machine + "Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const QString appPaths = machine + "Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe";
    struct TCase {
        int Module;
        QStringList Expected;
    } cases[] = {
        {hsmFileExtensions, {"141 | " + machine + "Classes\\.zzq\\"}},
        {hsmFonts,
         {"150 | " + fonts + "\\ | Foo (TrueType) | foo.ttf | foo.ttf | " + fonts + " | Foo (TrueType) | 2"}},
        {hsmMenuOrder,
         {"180 | HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start "
          "Menu\\Programs\\Gone\\"}},
        {hsmHelpFiles,
         {"170 | " + machine +
          "Wow6432Node\\Microsoft\\Windows\\Help\\ | gone.hlp | C:\\Gone\\ | gone.hlp | " + machine +
          "Wow6432Node\\Microsoft\\Windows\\Help | gone.hlp | 1"}},
        {hsmAppPaths, {"131 | " + appPaths + "\\ | C:\\Gone\\gone.exe | " + appPaths + " |  | 2"}},
        {hsmOpenWith, {"190 | HKEY_CLASSES_ROOT\\Applications\\nothing.exe\\"}},
        {hsmDeepSoftwareTrace,
         {"300 | HKEY_CLASSES_ROOT\\Applications\\gone.exe\\",
          "300 | HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\"
          "FirewallPolicy\\FirewallRules\\ | {gone} | v2.10|App=C:\\Gone\\gone.exe|"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Module);
        TModuleMachine m(true);
        m.Fixture()
            .Value(kClasses + ".zzq", "", "")
            .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Foo (TrueType)",
                   "foo.ttf")
            .Value(order + "Start Menu\\Programs\\Gone", "Order", "x")
            .Value("HKLM\\Software\\Microsoft\\Windows\\Help", "gone.hlp", "C:\\Gone")
            .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gone.exe", "",
                   "C:\\Gone\\gone.exe")
            .Value(kClasses + "Applications\\nothing.exe", "NoOpenWith", "")
            .Value(kClasses + "Applications\\gone.exe\\shell\\open\\command", "", "C:\\Gone\\gone.exe \"%1\"")
            .Value(rules, "{gone}", "v2.10|App=C:\\Gone\\gone.exe|");
        m.Open();
        const TScanRecord record = m.Run(c.Module);
        EXPECT_EQ(Describe(record.Items), c.Expected);
        EXPECT_EQ(record.Terminations, 1);
    }
}

}  // namespace
