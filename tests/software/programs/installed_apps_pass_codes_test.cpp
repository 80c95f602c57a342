// The codes of the first and second pass that had no case of their own, each
// on the smallest record that earns it, beside a near miss that does not.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>

#include "foundation/wow64_detector.h"
#include "small_lister.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"
#include "support/shortcut.h"

using namespace program_records;

namespace {

const QString kPrograms =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");

struct TCase {
    const char* What;
    std::function<void(TMachineFixture&)> Lay;
    // Shortcuts in the start menu (file name, target), made once the machine is open.
    QList<QPair<QString, QString>> Shortcuts;
    QString Ignored;                  // a folder the caller asks to leave alone, or none
    QString Line;                     // the start of the trace line
    bool Expected;                    // whether that line appears
    TInstalledAppFilter Filter = {};  // the caller's own test, or none
};

}  // namespace

// Rows are judged by the trace, because a record missing from the list would not show which code
// took it out. A near miss stays close to the row it belongs to, so a check that is too broad
// shows up as an unwanted line.
TEST(InstalledAppListerPassCodes, EachCodeOnItsSmallestRecord) {
    const TCase cases[] = {
        // Pass 1.
        // Every source asks the admission test before it adds an entry, with
        // the fields the first pass sees, so only a caller's filter that
        // changes its mind during the run (here from its third question on)
        // has the first pass refuse a record.
        {"caller's filter refuses late: 1",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe");
         },
         {},
         QString(),
         "Verify1 - 1: Zebra Scribe",
         true,
         [asked = std::make_shared<int>(0)](const TInstalledApp& App) {
             // For other names the || stops early, so those questions are not counted. For Zebra
             // Scribe the first two questions count 1 and 2 and are admitted; the third counts 3
             // and is refused. The counter sits behind a shared pointer so that copies of the
             // filter go on with one count, where a captured int would be counted separately in
             // each copy.
             return App.Name != "Zebra Scribe" || ++*asked <= 2;
         }},
        {"near miss of 1: a filter that keeps its word",
         [](TMachineFixture& M) {
             // The record is that of the row above. The trace line is given without a name, so a 1
             // against any record would fail the row.
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe");
         },
         {},
         QString(),
         "Verify1 - 1: ",
         false,
         [](const TInstalledApp&) { return true; }},
        {"install folder asked to be left alone: 6",
         [](TMachineFixture& M) {
             // The same record again, now with its own folder on the caller's list, so it is the
             // folder and not the name that has the first pass refuse it.
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe");
         },
         {},
         "C:\\Program Files\\Zebra Scribe",
         "Verify1 - 6: Zebra Scribe",
         true},
        {"near miss of 6: another folder left alone",
         [](TMachineFixture& M) {
             // C:\Program Files\Zebra is the beginning of C:\Program Files\Zebra Scribe as text
             // but not a parent folder of it, so the comparison has to work on whole folder names.
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe");
         },
         {},
         "C:\\Program Files\\Zebra",
         "Verify1 - 6: Zebra Scribe",
         false},
        // No record reaches 20: every Uninstall entry carries its own key
        // as its registry path from the moment it is read.
        // Pass 2.
        {"main program names it with figures: 1",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Figure Pad", "InstallDir",
                     "C:\\Program Files\\Figure Pad", fv64);
             // No value names the main program: Figure Pad.exe is found in InstallDir, and the
             // name in its version data, 88 2024-7781, replaces Figure Pad and earns the 1. The
             // colon in the expected line keeps codes such as 10 and 12 from matching.
             M.File("C:\\Program Files\\Figure Pad\\Figure Pad.exe", Program("88 2024-7781"));
         },
         {},
         QString(),
         "Verify2 - 1: ",
         true},
        {"Uninstall entry refused by the admission test: 2",
         [](TMachineFixture& M) {
             // The entry has no publisher, folder or uninstaller beside its name. The trace shows
             // the name as it was laid, with %SystemRoot% not expanded.
             UninstallKey(M, kUninstall + "Envy", {{"DisplayName", "%SystemRoot% Tool"}}, fv64);
         },
         {},
         QString(),
         "Verify2 - 2: %SystemRoot% Tool",
         true},
        {"near miss of 2: a generic name with its publisher",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "Envy", {{"DisplayName", "Envy Tool"}, {"Publisher", "Envy Ltd"}},
                          fv64);
         },
         {},
         QString(),
         "Verify2 - 2: ",
         false},
        {"folder given to the Uninstall entry, nothing left: 3",
         [](TMachineFixture& M) {
             // Two records claim one folder: this entry through InstallLocation, and the
             // shortcut's record through its target. The Uninstall entry gets the folder, which
             // leaves quillpad with nothing of its own, so the second pass drops it with 3.
             UninstallKey(M, kUninstall + "Alpha",
                          {{"DisplayName", "Alpha Writer"},
                           {"Publisher", "Alpha Ltd"},
                           {"InstallLocation", "C:\\Program Files\\Alpha Writer"},
                           {"UninstallString", "C:\\Program Files\\Alpha Writer\\remove.exe"}},
                          fv64);
             // quillpad.exe has no word in common with Alpha Writer, so the folder is what links
             // the two records.
             M.File("C:\\Program Files\\Alpha Writer\\quillpad.exe", PlainExe())
                 .File("C:\\Program Files\\Alpha Writer\\remove.exe", PlainExe());
         },
         {{"Quillpad.lnk", "C:\\Program Files\\Alpha Writer\\quillpad.exe"}},
         QString(),
         "Verify2 - 3: quillpad",
         true},
        {"near miss of 3: the program keeps a folder of its own",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "Alpha",
                          {{"DisplayName", "Alpha Writer"},
                           {"Publisher", "Alpha Ltd"},
                           {"InstallLocation", "C:\\Program Files\\Alpha Writer"},
                           {"UninstallString", "C:\\Program Files\\Alpha Writer\\remove.exe"}},
                          fv64);
             // quillpad.exe now lies outside Alpha Writer's folder, so giving that folder to the
             // Uninstall entry takes nothing from the shortcut's record.
             M.File("C:\\Program Files\\Quillpad\\quillpad.exe", PlainExe())
                 .File("C:\\Program Files\\Alpha Writer\\remove.exe", PlainExe());
         },
         {{"Quillpad.lnk", "C:\\Program Files\\Quillpad\\quillpad.exe"}},
         QString(),
         "Verify2 - 3: ",
         false},
        {"main program another entry names already: 5",
         [](TMachineFixture& M) {
             // Both keys name shared.exe as their main program, while their install folders differ
             // and shared.exe lies in neither, so the file itself is what they share. Only Zebra
             // Scribe's line is checked; the row says nothing about Quasar Notes.
             for (const char* key : {"HKLM\\Software\\Vendorx Labs\\Zebra Scribe",
                                     "HKLM\\Software\\Quasar Works\\Quasar Notes"})
                 M.Value(key, "Main Exe", "C:\\Program Files\\Common Tools\\shared.exe", fv64);
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Value("HKLM\\Software\\Quasar Works\\Quasar Notes", "InstallDir",
                     "C:\\Program Files\\Quasar Notes", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe").Folder("C:\\Program Files\\Quasar Notes");
             M.File("C:\\Program Files\\Common Tools\\shared.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 5: Zebra Scribe",
         true},
        {"near miss of 5: each its own main program",
         [](TMachineFixture& M) {
             // The two programs still lie in one folder, Common Tools, but are different files, so
             // a common folder alone must not earn 5.
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "Main Exe",
                     "C:\\Program Files\\Common Tools\\zebra.exe", fv64);
             M.Value("HKLM\\Software\\Quasar Works\\Quasar Notes", "Main Exe",
                     "C:\\Program Files\\Common Tools\\quasar.exe", fv64);
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir",
                     "C:\\Program Files\\Zebra Scribe", fv64);
             M.Value("HKLM\\Software\\Quasar Works\\Quasar Notes", "InstallDir",
                     "C:\\Program Files\\Quasar Notes", fv64);
             M.Folder("C:\\Program Files\\Zebra Scribe").Folder("C:\\Program Files\\Quasar Notes");
             M.File("C:\\Program Files\\Common Tools\\zebra.exe", PlainExe())
                 .File("C:\\Program Files\\Common Tools\\quasar.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 5: ",
         false},
        {"main program without a program ending: 6",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "Icony",
                          {{"InstallLocation", "C:\\Program Files\\Icony"},
                           {"DisplayName", "Icony Viewer"},
                           {"Publisher", "Icony Ltd"},
                           {"Main Exe", "C:\\Program Files\\Icony\\icony.bin"}},
                          fv64);
             // The content is that of a program, as in the near miss below; the ending .bin is
             // what earns the 6.
             M.File("C:\\Program Files\\Icony\\icony.bin", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 6: Icony Viewer",
         true},
        {"near miss of 6: the program behind an odd ending",
         [](TMachineFixture& M) {
             // The path comes from DisplayIcon here instead of Main Exe, and its file name holds
             // .exe before the last ending, .bak. The row asks just that no 6 appears.
             UninstallKey(M, kUninstall + "Icony",
                          {{"InstallLocation", "C:\\Program Files\\Icony"},
                           {"DisplayName", "Icony Viewer"},
                           {"Publisher", "Icony Ltd"},
                           {"DisplayIcon", "C:\\Program Files\\Icony\\icony.exe.bak"}},
                          fv64);
             M.File("C:\\Program Files\\Icony\\icony.exe.bak", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 6: Icony Viewer",
         false},
        {"main program is a set-up: 7",
         [](TMachineFixture& M) {
             // setup.exe lies in the program's own folder and is the file DisplayIcon names, so
             // its file name is what marks it as a set-up. The near miss below changes that name
             // to setty.exe and nothing else.
             UninstallKey(M, kUninstall + "Setty",
                          {{"InstallLocation", "C:\\Program Files\\Setty"},
                           {"DisplayName", "Setty Board"},
                           {"Publisher", "Setty Ltd"},
                           {"DisplayIcon", "C:\\Program Files\\Setty\\setup.exe"}},
                          fv64);
             M.File("C:\\Program Files\\Setty\\setup.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 7: Setty Board",
         true},
        {"near miss of 7: the program itself",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "Setty",
                          {{"InstallLocation", "C:\\Program Files\\Setty"},
                           {"DisplayName", "Setty Board"},
                           {"Publisher", "Setty Ltd"},
                           {"DisplayIcon", "C:\\Program Files\\Setty\\setty.exe"}},
                          fv64);
             M.File("C:\\Program Files\\Setty\\setty.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 7: Setty Board",
         false},
        {"main program in the system folder: 8",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Dang Probe", "InstallDir",
                     "C:\\Program Files\\Dang Probe", fv64);
             // InstallDir stays a folder of the program's own, so code 8 comes from the place of
             // the main program and not from the install folder.
             M.Value("HKLM\\Software\\Vendorx Labs\\Dang Probe", "Main Exe",
                     "C:\\Windows\\System32\\dangprobe.exe", fv64);
             M.Folder("C:\\Program Files\\Dang Probe");
             M.File("C:\\Windows\\System32\\dangprobe.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 8: Dang Probe",
         true},
        {"near miss of 8: main program in its own folder",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Dang Probe", "InstallDir",
                     "C:\\Program Files\\Dang Probe", fv64);
             M.Value("HKLM\\Software\\Vendorx Labs\\Dang Probe", "Main Exe",
                     "C:\\Program Files\\Dang Probe\\dangprobe.exe", fv64);
             M.File("C:\\Program Files\\Dang Probe\\dangprobe.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 8: Dang Probe",
         false},
        {"near miss of 9: a brace name with its publisher",
         [](TMachineFixture& M) {
             // With no DisplayName, the key's name {ABC} is what is left to name the entry, and
             // the publisher beside it keeps it from a 9. The trace line carries no name, so a 9
             // for any record would fail the row.
             UninstallKey(M, kUninstall + "{ABC}",
                          {{"InstallLocation", "C:\\Program Files\\Brace"}, {"Publisher", "Brace Ltd"}},
                          fv64);
             M.Folder("C:\\Program Files\\Brace");
         },
         {},
         QString(),
         "Verify2 - 9: ",
         false},
        {"main program names it generically, no uninstaller: 10",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Quasar Pad", "InstallDir",
                     "C:\\Program Files\\Quasar Pad", fv64);
             // The name in the version data, Audio Manager, replaces Quasar Pad before the check,
             // which is why the trace line carries the new name. The key gives no uninstaller that
             // could speak for so general a name.
             M.File("C:\\Program Files\\Quasar Pad\\Quasar Pad.exe", Program("Audio Manager"));
         },
         {},
         QString(),
         "Verify2 - 10: Audio Manager",
         true},
        {"folder found later is one left alone: 12",
         [](TMachineFixture& M) {
             // The key gives no InstallDir, so the first pass has no folder to compare with the
             // caller's list. The folder is found afterwards by the name Quasar Notes, and so the
             // refusal is a 12 in the second pass, not a 6 in the first.
             M.Value("HKLM\\Software\\Vendorx Labs\\Quasar Notes", "Mode", "1", fv64);
             M.File("C:\\Program Files\\Quasar Notes\\Quasar Notes.exe", PlainExe());
         },
         {},
         "C:\\Program Files\\Quasar Notes\\",
         "Verify2 - 12: Quasar Notes",
         true},
        {"near miss of 12: another folder left alone",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Quasar Notes", "Mode", "1", fv64);
             M.File("C:\\Program Files\\Quasar Notes\\Quasar Notes.exe", PlainExe());
         },
         {},
         "C:\\Program Files\\Quasar\\",
         "Verify2 - 12: Quasar Notes",
         false},
        // No record reaches 14: every source other than the Uninstall keys
        // gives its entry a folder that exists (folders, shortcuts) or its
        // own Software key, whose path holds the entry's name and which the
        // safety net lets go; the name changes only through a main program,
        // and that is looked for only inside a folder the entry keeps.
        {"folder inside another entry's folder: 16",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Ober Suite", "InstallDir",
                     "C:\\Program Files\\Ober Suite", fv64);
             M.File("C:\\Program Files\\Ober Suite\\obersuite.exe", PlainExe());
             // The inner folder lies below Ober Suite's and is laid empty, so Ober Notes has no
             // program of its own to set against the entry around it.
             M.Value("HKLM\\Software\\Vendorx Labs\\Ober Notes", "InstallDir",
                     "C:\\Program Files\\Ober Suite\\Ober Notes", fv64);
             M.Folder("C:\\Program Files\\Ober Suite\\Ober Notes");
         },
         {},
         QString(),
         "Verify2 - 16: Ober Notes",
         true},
        {"near miss of 16: the inner entry has its own program",
         [](TMachineFixture& M) {
             M.Value("HKLM\\Software\\Vendorx Labs\\Ober Suite", "InstallDir",
                     "C:\\Program Files\\Ober Suite", fv64);
             M.File("C:\\Program Files\\Ober Suite\\obersuite.exe", PlainExe());
             M.Value("HKLM\\Software\\Vendorx Labs\\Ober Notes", "InstallDir",
                     "C:\\Program Files\\Ober Suite\\Ober Notes", fv64);
             // The folders are nested as in the row above, but the inner one now holds Ober
             // Notes.exe, so nesting alone must not earn 16.
             M.File("C:\\Program Files\\Ober Suite\\Ober Notes\\Ober Notes.exe", PlainExe());
         },
         {},
         QString(),
         "Verify2 - 16: Ober Notes",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The fixture is driven step by step here, since a row's shortcuts must be made between
        // opening the machine and starting the lister. A new one per row keeps the records of the
        // rows apart.
        TCoreFixture f;
        f.Machine.Win64(true).Windows7().Folder(f.AppDir());
        c.Lay(f.Machine);
        f.Open();
        // Runs after Open, once the row's machine with its 64-bit setting is in place, and before
        // the lister starts.
        Detect64bitWindows();
        // A failed ASSERT leaves the whole test, so a shortcut that cannot be made stops the
        // remaining rows too, instead of letting a near miss pass for lack of its record.
        for (const auto& link : c.Shortcuts)
            ASSERT_TRUE(::Shortcut(kPrograms + u'\\' + link.first, link.second));
        TFastStringList ignore;
        if (!c.Ignored.isEmpty()) ignore.Add(c.Ignored);
        TInstalledAppLister lister(false);
        // Without a folder to leave alone the lister gets a null pointer rather than an empty
        // list.
        auto list = lister.GetInstalledApps(nullptr, nullptr, c.Ignored.isEmpty() ? nullptr : &ignore,
                                            c.Filter, nullptr);
        ASSERT_TRUE(list);
        // Exactly one line is wanted, so a second line with the same start fails the row just as a
        // missing one does; a near miss wants none.
        EXPECT_EQ(Matching(lister.DebugSL, c.Line).size(), c.Expected ? 1 : 0)
            << lister.DebugSL.Text().toStdString();
    }
}
