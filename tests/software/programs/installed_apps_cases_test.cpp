// The lister's edge cases: value look-ups, paths and dates, each pass code
// on its smallest record, merging, a second run, and bad input.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/file_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "small_lister.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"
#include "support/shortcut.h"

using namespace program_records;

// ConvertDate reads yyyymmdd and answers with a TDateTime, a count of days, or 0 for text it
// refuses. Callers can therefore take 0 as "no date", and no error is raised.
TEST(InstalledAppListerValues, ConvertDateTakesEightDigitsOfARealDay) {
    const TDateTime may27 = TInstalledAppLister::ConvertDate("20200527");
    // The expected value is worked out from the calendar: days from 30 December 1899, the zero of
    // TDateTime, to 27 May 2020, which is 43978.
    EXPECT_EQ(may27, TDateTime(QDate(1899, 12, 30).daysTo(QDate(2020, 5, 27))));
    // Each string breaks one rule: separators, month 13, 31 February, a year too early or too
    // late, seven digits, nine digits, the letter O in place of a zero, no text at all, and day
    // 00.
    for (const char* bad : {"2020-05-27", "20201327", "20200231", "19000101", "25000101", "2020052",
                            "202005270", "2020O527", "", "20200500"})
        EXPECT_EQ(TInstalledAppLister::ConvertDate(bad), 0) << bad;
    // With the two refused dates above, these fix the range of years: 1900 is out and 1901 is in,
    // 2499 is in and 2500 is out.
    EXPECT_GT(TInstalledAppLister::ConvertDate("19010101"), 0);
    EXPECT_GT(TInstalledAppLister::ConvertDate("24991231"), 0);
}

TEST(InstalledAppListerValues, FixFilePathCleansRegistryPaths) {
    struct TCase {
        const char* In;
        const char* Out;
    };
    // An icon index is cut only behind a program: "app.exe,0" loses it, "icons.dll,0" keeps it.
    // "%5" stands for one backslash, doubled backslashes become one, and a backslash at the end is
    // dropped. The row with both quotes and an index needs both steps done in one call.
    const TCase cases[] = {
        {"  C:\\App\\app.exe  ", "C:\\App\\app.exe"},
        {"\"C:\\App\\app.exe\"", "C:\\App\\app.exe"},
        {"C:\\\\App\\\\app.exe", "C:\\App\\app.exe"},
        {"C:\\App\\app.exe,0", "C:\\App\\app.exe"},
        {"\"C:\\App\\app.exe\",0", "C:\\App\\app.exe"},
        {"C:\\App\\app.exe,1", "C:\\App\\app.exe"},
        {"C:\\App\\icons.dll,0", "C:\\App\\icons.dll,0"},
        {"C:%5App%5app.exe", "C:\\App\\app.exe"},
        {"C:\\App\\", "C:\\App"},
    };
    // The input is printed on failure, since several rows share the same expected path and the
    // output alone would not tell which row broke.
    for (const TCase& c : cases) EXPECT_EQ(TInstalledAppLister::FixFilePath(c.In), c.Out) << c.In;
}

// Value names by family: table words with their spaces removed, install
// folders with a trailing backslash and a drive, and the loose pass.
TEST(InstalledAppListerValues, ReadRegistryDataFindsTheFamiliesValues) {
    TSmall s;
    const QString key = kUninstall + "Looked";
    // Two values could name the main program. MainExe holds unins000.exe, so the look-up has to
    // pass over it and go on to "Program File", a name that matches only once its space is
    // removed. MyUninstallerCommand is no plain table word and is there for the loose pass.
    UninstallKey(s.M, key,
                 {{"DisplayName", "Looked Up"},
                  {"InstallLocation", "C:\\Program Files\\Looked"},
                  {"Publisher", "Looked Ltd"},
                  {"MainExe", "C:\\Program Files\\Looked\\unins000.exe"},
                  {"Program File", "C:\\Program Files\\Looked\\looked.exe"},
                  {"InstallDate", "20200527"},
                  {"MyUninstallerCommand", "C:\\Program Files\\Looked\\remove.exe"}},
                 fv64);
    // InstallLocation has no drive here, so it must be rejected and the search must go on to Path.
    // Stopping at the first value with a fitting name would give "Program Files\Looked".
    UninstallKey(s.M, kUninstall + "NoDrive",
                 {{"InstallLocation", "Program Files\\Looked"}, {"Path", "C:\\Found"}}, fv64);
    // ReadRegistryData is called directly in this test, so the test opens the machine and calls
    // Init itself, after the keys are laid. Tests that go through s.Run do not call Init.
    s.Open();
    TInstalledAppLister lister(true);
    lister.Init();
    // The look-up takes the root spelled out in full, followed by the path of the key, in the same
    // form that a record's Scanned.Path has.
    const QString k = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Looked";
    EXPECT_EQ(lister.ReadRegistryData(k, rrdSoftwareName, false, false), "Looked Up");
    // The registry text has no backslash at its end but the answer does. Code that appends a file
    // name to a folder read this way must not add another.
    EXPECT_EQ(lister.ReadRegistryData(k, rrdInstallationDir, false, true), "C:\\Program Files\\Looked\\");
    EXPECT_EQ(lister.ReadRegistryData(k, rrdPublisher, false, false), "Looked Ltd");
    // An uninstaller is never the main program.
    EXPECT_EQ(lister.ReadRegistryData(k, rrdMainExe, false, true), "C:\\Program Files\\Looked\\looked.exe");
    EXPECT_EQ(lister.ReadRegistryData(k, rrdUninstaller, false, true),
              "C:\\Program Files\\Looked\\remove.exe");
    EXPECT_EQ(lister.ReadRegistryData(k, rrdInstallDate, false, false), "20200527");
    // The key has no value for a last use date, and the answer is an empty string. The missing key
    // further down gives the same, so a caller cannot tell an absent value from an absent key.
    EXPECT_EQ(lister.ReadRegistryData(k, rrdLastUseDate, false, false), "");
    const QString noDrive =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoDrive";
    EXPECT_EQ(lister.ReadRegistryData(noDrive, rrdInstallationDir, false, true), "C:\\Found\\");
    EXPECT_EQ(lister.ReadRegistryData(k + "\\Missing", rrdSoftwareName, false, false), "");

    // The constructor's argument decides whether dates are read. With false, the InstallDate that
    // gave "20200527" above comes back empty, although the key still holds it.
    TInstalledAppLister withoutDates(false);
    withoutDates.Init();
    EXPECT_EQ(withoutDates.ReadRegistryData(k, rrdInstallDate, false, false), "");
}

// One key path in both views of the registry names two keys: the values read
// from one are never answered for the other, whichever is asked first.
TEST(InstalledAppListerValues, ReadRegistryDataKeepsTheViewsApart) {
    TSmall s;
    // Each twin has a value that the other lacks: the 64-bit key has a folder and no publisher,
    // the 32-bit key a publisher and no folder. A mix-up thus shows as text where an empty answer
    // is due, as well as in the wrong name.
    UninstallKey(s.M, kUninstall + "Twin",
                 {{"DisplayName", "Twin Wide"}, {"InstallLocation", "C:\\Program Files\\TwinWide"}}, fv64);
    UninstallKey(s.M, kUninstall + "Twin", {{"DisplayName", "Twin Narrow"}, {"Publisher", "Narrow Ltd"}},
                 fv32);
    s.Open();
    const QString wide = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Twin";
    // The 32-bit key was laid under the same path with fv32, but is asked for through Wow6432Node.
    // That part of the path is what tells the two keys apart in a look-up.
    const QString narrow =
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Twin";
    for (const bool wideFirst : {true, false}) {
        SCOPED_TRACE(wideFirst ? "64-bit key first" : "32-bit key first");
        // A new lister for each order, so that nothing read in the first round can influence the
        // second.
        TInstalledAppLister lister(false);
        lister.Init();
        for (const QString& key : wideFirst ? QStringList{wide, narrow} : QStringList{narrow, wide}) {
            const bool isWide = key == wide;
            EXPECT_EQ(lister.ReadRegistryData(key, rrdSoftwareName, false, false),
                      isWide ? "Twin Wide" : "Twin Narrow");
            EXPECT_EQ(lister.ReadRegistryData(key, rrdPublisher, false, false), isWide ? "" : "Narrow Ltd");
            EXPECT_EQ(lister.ReadRegistryData(key, rrdInstallationDir, false, true),
                      isWide ? "C:\\Program Files\\TwinWide\\" : "");
        }
    }
}

TEST(InstalledAppListerValues, DangerousInstallationDirsAreEqualNotBelow) {
    TSmall s;
    s.Open();
    TInstalledAppLister lister(false);
    lister.Init();
    // Upper and lower case and a backslash at the end make no difference. The root of a drive
    // counts too. The Temp path shows the exception to the rule of equality: there a folder below
    // Temp is refused as well.
    for (const char* dir :
         {"C:\\Windows", "C:\\Windows\\", "c:\\windows\\system32\\", "C:\\Windows\\SysWOW64", "C:\\",
          "C:\\App\\Temp\\Sub", "C:\\users\\user\\Desktop\\"})
        EXPECT_TRUE(lister.IsDangerousInstallationDir(dir)) << dir;
    // C:\Windows\Help lies below the Windows folder and is still accepted. A test by prefix
    // instead of equality would refuse it.
    for (const char* dir : {"C:\\Windows\\Help\\", "C:\\Program Files\\App\\", "D:\\Games\\"})
        EXPECT_FALSE(lister.IsDangerousInstallationDir(dir)) << dir;
}

// Uninstall keys: a key without a name is listed by its path, a sub-key
// with values is an entry of its own, and an empty key is skipped.
TEST(InstalledAppListerSources, UninstallKeysAndTheirSubKeys) {
    TSmall s;
    // There is no DisplayName, so the last part of the key's path, NamelessTool, has to serve as
    // the name.
    UninstallKey(s.M, kUninstall + "NamelessTool", {{"Publisher", "Nameless Ltd"}}, fv64);
    UninstallKey(s.M, kUninstall + "Parent", {{"DisplayName", "Parent Tool"}, {"Publisher", "Parent Ltd"}},
                 fv64);
    // The sub-key has a name and a publisher of its own, so a walk that stopped at Parent would
    // lose Child Tool.
    UninstallKey(s.M, kUninstall + "Parent\\Child",
                 {{"DisplayName", "Child Tool"}, {"Publisher", "Child Ltd"}}, fv64);
    // The key exists but holds no values. It must leave a trace line and no entry.
    s.M.Key(kUninstall + "Empty", fv64);
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    EXPECT_TRUE(Find(*list, "NamelessTool"));
    EXPECT_TRUE(Find(*list, "Parent Tool"));
    EXPECT_TRUE(Find(*list, "Child Tool"));
    // Exactly one line is expected: a second would mean that one of the keys with values had been
    // taken for empty.
    EXPECT_EQ(Matching(lister.DebugSL, "skip1: empty key").size(), 1);
}

// Software keys: Vendor\App\10 is scanned (two parts of 3 or more letters),
// a deeper key is skipped, names come from the vendor and product parts.
TEST(InstalledAppListerSources, SoftwareKeysByTheirParts) {
    TSmall s;
    // Quillpad's path has three parts below Software, but "10" has no letters and does not count,
    // which leaves two. Aaa\Bbb\Ccc has three parts that count, one too many. In Orbit
    // Software\Orbit Planner the product part alone becomes the name.
    s.M.Value("HKCU\\Software\\Vendor\\Quillpad\\10", "Mode", "fast")
        .Value("HKCU\\Software\\Aaa\\Bbb\\Ccc", "Mode", "deep")
        .Value("HKCU\\Software\\Orbit Software\\Orbit Planner", "Mode", "x")
        .Value("HKCU\\Software\\Shared", "Mode", "x");
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    // The same key is met by several routes, so one name can be traced more than once, and in an
    // order that is of no interest here. Removing repeats and sorting leaves just the set of
    // names.
    QStringList finals = Matching(lister.DebugSL, "Final software: ");
    finals.removeDuplicates();
    finals.sort();
    EXPECT_EQ(finals, (QStringList{"Final software: Orbit Planner", "Final software: Quillpad",
                                   "Final software: Shared"}));
    // The user's keys are met four times: as HKEY_CURRENT_USER and as the
    // user's key below HKEY_USERS, each in both views.
    EXPECT_EQ(Matching(lister.DebugSL, "skip2").size(), 4);
    // A skip5 line does not keep a name out of the final lines: Shared is expected both here and
    // in the list above.
    EXPECT_EQ(Matching(lister.DebugSL, "skip5").size(), 4);  // "Shared" is generic
}

// A shortcut to a program in the Windows folder is ignored; one reached
// through two listed folders is looked at once.
TEST(InstalledAppListerSources, ShortcutsAreTakenOnceAndNeverFromWindows) {
    TSmall s;
    // Both programs really exist on the machine. Notepad is thus passed over because of where it
    // lies, not because its shortcut leads nowhere. The Kestrel folder is laid in advance because
    // a shortcut is saved into it below.
    s.M.File("C:\\Program Files\\Kestrel Paint\\kestrel.exe", PlainExe())
        .File("C:\\Windows\\notepad.exe", PlainExe())
        .Folder("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kestrel");
    s.Open();
    const QString programs = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    // Shortcuts are written once the machine is open. A failure here ends the test at once, since
    // without the link the later checks would say nothing about the lister.
    ASSERT_TRUE(::Shortcut(programs + "\\Kestrel\\Kestrel Paint.lnk",
                           "C:\\Program Files\\Kestrel Paint\\kestrel.exe"));
    ASSERT_TRUE(::Shortcut(programs + "\\Notepad Plus.lnk", "C:\\Windows\\notepad.exe"));
    TInstalledAppLister lister(false);
    // With the drive scan off, the program's folder cannot bring in an entry by itself, so what is
    // found comes from the shortcut.
    lister.Options.ScanDrives = false;
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* app = Find(*list, "Kestrel Paint");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->ExeName, "C:\\Program Files\\Kestrel Paint\\kestrel.exe");
    EXPECT_EQ(app->Scanned.From, SOURCE_FILE);
    // The trace is counted, not the list: merging could join two finds of one program into a
    // single entry and hide that the shortcut had been handled twice.
    EXPECT_EQ(Matching(lister.DebugSL, "Found software: Kestrel Paint").size(), 1);
    EXPECT_TRUE(Matching(lister.DebugSL, "Found software: Notepad").isEmpty());
}

// Each code of the passes on the smallest record that earns it.
TEST(InstalledAppListerPasses, EachCodeOnItsSmallestRecord) {
    struct TCase {
        const char* What;
        // Lays files and keys on the machine before it is opened. Everything a case needs goes in
        // here except its shortcut.
        std::function<void(TMachineFixture&)> Lay;
        // The loop makes one fixed link, to Harbor Maps, so another case that sets this would get
        // that same link.
        bool Shortcuts;  // made after the machine is open
        QString Line;    // the trace line that must appear
    };
    const QString programs = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    const TCase cases[] = {
        {"setup.exe: 3",
         [](TMachineFixture& M) { M.File("C:\\Program Files\\Harbor Maps\\harborsetup.exe", PlainExe()); },
         true, "Verify1 - 3: Harbor Maps"},
        {"system folder: 4",
         [](TMachineFixture& M) {
             // The folder is one of those that IsDangerousInstallationDir refuses. The key has no
             // other value, so the entry has nothing else to rest on.
             M.Value("HKLM\\Software\\Sysy Works\\Sysy Probe", "InstallDir", "C:\\Windows\\System32", fv64);
         },
         false, "Verify1 - 4: Sysy Probe"},
        {"folder outside the program folders, no uninstaller: 5",
         [](TMachineFixture& M) {
             // C:\Odd Place is not a program folder, and no value of the key names an uninstaller.
             // The code needs both conditions, so adding an uninstaller here would spoil the case.
             M.Value("HKLM\\Software\\Vendorx Labs\\Zebra Scribe", "InstallDir", "C:\\Odd Place\\Zebra",
                     fv64);
         },
         false, "Verify1 - 5: Zebra Scribe"},
        {"three letters: 15", [](TMachineFixture& M) { M.Value("HKCU\\Software\\Zqx", "Mode", "1"); }, false,
         "Verify2 - 15: Zqx"},
        {"Windows DVD Maker: 11",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "DVD",
                          {{"DisplayName", "Windows DVD Maker"}, {"Publisher", "Microsoft Corporation"}},
                          fv64);
         },
         false, "Verify2 - 11: Windows DVD Maker"},
        {"same publisher and name: 4",
         [](TMachineFixture& M) {
             // Name and publisher are both equal, so one of the two goes. In the Merging test the
             // names are equal but the publishers differ, and both entries stay.
             UninstallKey(M, kUninstall + "TwinA", {{"DisplayName", "Twin Tool"}, {"Publisher", "Twin Ltd"}},
                          fv64);
             UninstallKey(M, kUninstall + "TwinB", {{"DisplayName", "Twin Tool"}, {"Publisher", "Twin Ltd"}},
                          fv64);
         },
         false, "Verify2 - 4: Twin Tool"},
        {"name starting with a brace: 9",
         [](TMachineFixture& M) {
             // Without a DisplayName the entry is named after its key, which is how a name comes
             // to start with a brace.
             UninstallKey(M, kUninstall + "{ABC}", {{"InstallLocation", "C:\\Program Files\\Brace"}}, fv64);
             M.Folder("C:\\Program Files\\Brace");
         },
         false, "Verify2 - 9: {ABC}"},
        {"uninstall information: 17",
         [](TMachineFixture& M) {
             UninstallKey(M, kUninstall + "Info",
                          {{"DisplayName", "Zeta Uninstall Information"}, {"Publisher", "Zeta"}}, fv64);
         },
         false, "Verify2 - 17: Zeta Uninstall Information"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case has its own machine and its own lister, so a trace line cannot have been left
        // by an earlier case.
        TSmall s;
        c.Lay(s.M);
        s.Open();
        if (c.Shortcuts) {
            ASSERT_TRUE(::Shortcut(programs + "\\Harbor Maps.lnk",
                                   "C:\\Program Files\\Harbor Maps\\harborsetup.exe"));
        }
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        // One hit is demanded, not at least one. A record reported twice, or a second record
        // caught by the same rule, fails as well.
        const QStringList hits = Matching(lister.DebugSL, c.Line);
        EXPECT_EQ(hits.size(), 1) << lister.DebugSL.Text().toStdString();
    }
}

// A program found under its Uninstall key and as a folder is one entry
// that keeps the key; Foo and Foo-InstallData merge as Foo; two Uninstall
// keys of the same name stay two.
TEST(InstalledAppListerPasses, Merging) {
    TSmall s;
    UninstallKey(s.M, kUninstall + "Quillpad",
                 {{"DisplayName", "Quillpad"},
                  {"Publisher", "Quill Ltd"},
                  {"InstallLocation", "C:\\Program Files\\Quillpad"}},
                 fv64);
    s.M.File("C:\\Program Files\\Quillpad\\quillpad.exe", PlainExe());
    s.M.Value("HKCU\\Software\\Marlinware", "Mode", "1")
        .Value("HKCU\\Software\\Marlinware-InstallData", "Mode", "1");
    // Only the publishers tell these two apart. If they were equal too, the pass for the same
    // publisher and name would remove one of them.
    UninstallKey(s.M, kUninstall + "SameA", {{"DisplayName", "Same Name"}, {"Publisher", "First Ltd"}}, fv64);
    UninstallKey(s.M, kUninstall + "SameB", {{"DisplayName", "Same Name"}, {"Publisher", "Second Ltd"}},
                 fv64);
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* quill = Find(*list, "Quillpad");
    ASSERT_TRUE(quill);
    // The merged entry must keep the Uninstall key as its source whichever find came first,
    // because the path checked next is the link back to that key.
    EXPECT_EQ(quill->Scanned.From, SOURCE_REGISTRY_UNINSTALLKEY);
    EXPECT_EQ(quill->Scanned.Path,
              "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillpad");
    // No value of the key names this program. It was found in the folder, so the entry joins what
    // the registry and the disk each had to give.
    EXPECT_EQ(quill->ExeName, "C:\\Program Files\\Quillpad\\quillpad.exe");
    int quills = 0, marlins = 0, same = 0;
    for (int i = 0; i < list->Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
        // An entry that was merged away can still be in the list with Deleted set, so a plain
        // count of the objects would be too high.
        if (app->Deleted) continue;
        quills += app->Name == "Quillpad";
        // The prefix fits both spellings, so a count of one proves that they were joined. The Find
        // further down then proves that the shorter name was the one kept.
        marlins += app->Name.startsWith("Marlinware");
        same += app->Name == "Same Name";
    }
    EXPECT_EQ(quills, 1);
    EXPECT_EQ(marlins, 1);
    EXPECT_TRUE(Find(*list, "Marlinware"));
    EXPECT_EQ(same, 2);
}

// Scoring only the pairs that can reach the threshold merges what scoring every pair merges.
TEST(InstalledAppListerPasses, CandidatePairsMergeAsAllPairs) {
    auto lay = [](TMachineFixture& M) {
        // Neighbours are alike on purpose: they differ by a space, a version, a suffix or one more
        // word. Some pairs should merge and others only come near, which is where the two ways of
        // choosing pairs could part.
        const char* names[] = {
            "Mozilla Firefox", "MozillaFirefox",    "WinRAR 4.01", "WinRAR",        "Adobe Reader",
            "Adobe Reader X",  "Notepad",           "Notepad++",   "Quillpad",      "Quillpad-InstallData",
            "Orbit Planner",   "Orbit Planner Pro", "Tidy Notes",  "Tidy Notes 3.2"};
        int n = 0;
        for (const char* name : names) {
            // Spaces are removed from the folder name, so "Mozilla Firefox" and "MozillaFirefox"
            // share one folder and one program file, while "Notepad" and "Notepad++" do not.
            const QString folder = QString("C:\\Program Files\\%1").arg(QString(name).remove(u' '));
            // Each name is laid three times, as a user's key, as a folder with a program and as an
            // Uninstall key, so that there are finds from different sources to merge.
            M.Value(QString("HKCU\\Software\\Vendor%1\\%2").arg(n).arg(name), "InstallDir", folder);
            M.File(folder + "\\" + QString(name).remove(u' ').toLower() + ".exe", PlainExe());
            UninstallKey(M, kUninstall + QString("K%1").arg(n),
                         {{"DisplayName", name},
                          {"Publisher", QString("Pub%1").arg(n % 3)},
                          {"InstallLocation", folder}},
                         fv64);
            ++n;
        }
    };
    // Indexed by the flag of the loop: 0 holds the run that scores every pair, 1 the run that
    // scores candidates only.
    QStringList logs[2], records[2];
    for (const bool candidates : {true, false}) {
        TSmall s;
        lay(s.M);
        TInstalledAppLister lister(false);
        lister.Options.DebugInfo = true;
        lister.MergeCandidatesOnly = candidates;
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        logs[candidates] = lister.DebugSL.ToStringList();
        for (int i = 0; i < list->Count(); ++i) {
            const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
            // Deleted entries are recorded along with the rest, in the order of the list. The two
            // runs must therefore agree on which entry of a pair survived and where it stands, not
            // just on the names left over.
            records[candidates] << app->Name + u'|' + app->InstallPath + u'|' + app->RegistryPath + u'|' +
                                       QString::number(app->Deleted);
        }
    }
    // Guards the two comparisons below: had nothing been merged at all, two equal logs would prove
    // nothing.
    EXPECT_FALSE(logs[0].filter("CONSOLIDATE OK").isEmpty());
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(records[1], records[0]);
}

// A second run returns the first run's entries again beside the new ones.
TEST(InstalledAppListerPasses, SecondRunKeepsTheFirstEntries) {
    TSmall s;
    UninstallKey(s.M, kUninstall + "Again", {{"DisplayName", "Again Tool"}, {"Publisher", "Again Ltd"}},
                 fv64);
    TInstalledAppLister lister(false);
    auto first = s.Run(lister);
    ASSERT_TRUE(first);
    const TInstalledApp* app = Find(*first, "Again Tool");
    ASSERT_TRUE(app);
    // The same lister is asked again directly, while the first list is still alive, so the pointer
    // taken from it stays good for the comparison.
    auto second = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(second);
    bool seen = false;
    // Objects are compared by address. The second run finds the key again and makes a new entry of
    // the same name, so a comparison by name would pass even if the old entry were gone.
    for (int i = 0; i < second->Count(); ++i) seen = seen || second->Objects(i) == app;
    EXPECT_TRUE(seen);
}

// With dates: today's date and one before 1995 are cleared, others give an age.
TEST(InstalledAppListerPasses, DatesOfTodayAndBefore1995AreCleared) {
    struct TCase {
        const char* Date;
        bool Kept;
    };
    // Today's date is only known at run time and is taken in UTC, so it has its own block below
    // instead of a row among the fixed dates.
    const QString today = PlatformNow().toUTC().date().toString("yyyyMMdd");
    // 19940101 lies within the years that ConvertDate takes, so it is cleared by a later rule and
    // not refused as text. 19950102 stands just on the other side of that limit.
    const TCase cases[] = {{"20200527", true}, {"19940101", false}, {"19950102", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Date);
        TSmall s;
        UninstallKey(s.M, kUninstall + "Dated",
                     {{"DisplayName", "Dated Tool"}, {"Publisher", "Dated Ltd"}, {"InstallDate", c.Date}},
                     fv64);
        // The argument must be true: without dates InstallDate is not read at all, and the rows to
        // be kept would fail.
        TInstalledAppLister lister(true);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Dated Tool");
        ASSERT_TRUE(app);
        // Date and age go together: both are above zero or neither is. A cleared date does not
        // remove the entry, which was found above in either case.
        EXPECT_EQ(app->InstallDate > 0, c.Kept);
        EXPECT_EQ(app->InstallAge > 0, c.Kept);
    }
    TSmall s;
    UninstallKey(s.M, kUninstall + "Dated",
                 {{"DisplayName", "Dated Tool"}, {"Publisher", "Dated Ltd"}, {"InstallDate", today}}, fv64);
    TInstalledAppLister lister(true);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    ASSERT_TRUE(Find(*list, "Dated Tool"));
    // The entry itself stays listed; only its date is set back to 0.
    EXPECT_EQ(Find(*list, "Dated Tool")->InstallDate, 0);
}

// Bad input: odd value types read as text, huge values, damaged shortcuts
// and program files give an entry without that datum or none, never a crash.
TEST(InstalledAppListerBadInput, OddValuesAndDamagedFiles) {
    TSmall s;
    const QString odd = kUninstall + "Odd";
    // The lines of a multi-string are joined with nothing between them, which gives "Multi
    // NameSecond Line". The number 42 becomes the text "42". The three raw bytes give no usable
    // folder, so the path stays empty.
    s.M.MultiValue(odd, "DisplayName", {"Multi Name", "Second Line"}, fv64)
        .DwordValue(odd, "Publisher", 42, fv64)
        .BinaryValue(odd, "InstallLocation", QByteArray("\x01\x02\x03", 3), 3, fv64);
    // The name has 1,048,576 letters and the uninstall command 70,007 characters, far more than a
    // path can have. The Find at the end asks for the whole name, so cutting it short would fail.
    UninstallKey(s.M, kUninstall + "Huge",
                 {{"DisplayName", QString(1 << 20, u'H')},
                  {"Publisher", "Huge Ltd"},
                  {"UninstallString", "C:\\" + QString(70000, u'x') + ".exe"}},
                 fv64);
    UninstallKey(s.M, kUninstall + "Damaged",
                 {{"DisplayName", "Damaged Exe"},
                  {"Publisher", "Damaged Ltd"},
                  {"InstallLocation", "C:\\Program Files\\Damaged"},
                  {"DisplayIcon", "C:\\Program Files\\Damaged\\damaged.exe,0"}},
                 fv64);
    // The program is cut to its first 300 bytes, so its version 9.9 must not turn up later. The
    // length 11 is given for Broken.lnk because its text contains zero bytes: L, three zeros and
    // seven letters. Without it the array would end after the L.
    s.M.File("C:\\Program Files\\Damaged\\damaged.exe", Program("Should Not Matter", "9.9").left(300))
        .File("C:\\users\\user\\Desktop\\Broken.lnk", QByteArray("L\0\0\0garbage", 11))
        .File("C:\\users\\user\\Desktop\\Empty.lnk", QByteArray());
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* multi = Find(*list, "Multi NameSecond Line");
    // The trace can contain the name of a million letters, so only its first 3000 characters are
    // printed.
    ASSERT_TRUE(multi) << lister.DebugSL.Text().left(3000).toStdString();
    EXPECT_EQ(multi->Publisher, "42");
    EXPECT_EQ(multi->InstallPath, "");
    const TInstalledApp* damaged = Find(*list, "Damaged Exe");
    ASSERT_TRUE(damaged);
    // The damaged file costs the entry its version and nothing more: name and publisher come from
    // the key.
    EXPECT_EQ(damaged->Version, "");
    EXPECT_TRUE(Find(*list, QString(1 << 20, u'H')));
}

// Two entries share a folder but not a name: the one whose name is neither
// in its folder nor in its key loses the folder to the Uninstall entry.
TEST(InstalledAppListerPasses, SharedFolderGoesToTheUninstallEntry) {
    TSmall s;
    UninstallKey(s.M, kUninstall + "Alpha",
                 {{"DisplayName", "Alpha Writer"},
                  {"Publisher", "Alpha Ltd"},
                  {"InstallLocation", "C:\\Program Files\\Alpha Writer"},
                  {"UninstallString", "C:\\Program Files\\Alpha Writer\\remove.exe"}},
                 fv64);
    // The program carries another name than the folder it lies in, so its entry has a weaker claim
    // to that folder than Alpha Writer, whose name is the folder's.
    s.M.File("C:\\Program Files\\Alpha Writer\\quillpad.exe", PlainExe())
        .File("C:\\Program Files\\Alpha Writer\\remove.exe", PlainExe());
    s.Open();
    ASSERT_TRUE(::Shortcut("C:\\users\\user\\Desktop\\Quillpad.lnk",
                           "C:\\Program Files\\Alpha Writer\\quillpad.exe"));
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    // The traced name is in lower case like the program file, not capitalised like the shortcut.
    EXPECT_EQ(Matching(lister.DebugSL, "Verify3 clear instpath1: quillpad").size(), 1)
        << lister.DebugSL.Text().toStdString();
    const TInstalledApp* alpha = Find(*list, "Alpha Writer");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->InstallPath, "C:\\Program Files\\Alpha Writer\\");
    // This test leaves open whether the second entry stays listed. If it does, it must no longer
    // claim the folder.
    const TInstalledApp* quill = Find(*list, "quillpad");
    if (quill) {
        EXPECT_EQ(quill->InstallPath, "");
    }
}

// Two Uninstall entries of one folder whose names are one program's: the one
// with more to show for itself stays, whichever of the two comes first. Each
// pair differs by one point: a name found in the folder (two) against a
// publisher (one), or the shorter key (one) alone.
TEST(InstalledAppListerPasses, SharedFolderKeepsTheBetterEntry) {
    struct TCase {
        const char* What;
        QString Folder;
        QString BetterKey, WorseKey;
        // The values that tip the balance. In the last two cases both are empty, so the length of
        // the key decides alone.
        TValues BetterValues, WorseValues;  // besides the name and the folder
    };
    const QString named = QStringLiteral("C:\\Program Files\\Acme Photo Studio");
    const QString plain = QStringLiteral("C:\\Program Files\\Acme\\APS");
    // In the first two cases the keys are equally long: the better entry has two points for its
    // name in the folder, the worse one point for its publisher. In the last two neither name is
    // in "APS", and the shorter key wins by one point. The key names also set the order: AP comes
    // before AQQ, but Z comes after AA.
    const TCase cases[] = {
        {"name in the folder, better first", named, "APS1", "APS2", {}, {{"Publisher", "Acme Ltd"}}},
        {"name in the folder, better second", named, "APS2", "APS1", {}, {{"Publisher", "Acme Ltd"}}},
        {"shorter key, better first", plain, "AP", "AQQ", {}, {}},
        {"shorter key, better second", plain, "Z", "AA", {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSmall s;
        TValues better = {{"DisplayName", "Acme Photo Studio"}, {"InstallLocation", c.Folder}};
        // Two letters are swapped. The names are still close enough to pass for one program, but
        // the wrong one is not found in the folder's name, and Find can tell the two apart.
        TValues worse = {{"DisplayName", "Acme Photo Stuido"}, {"InstallLocation", c.Folder}};
        better << c.BetterValues;
        worse << c.WorseValues;
        UninstallKey(s.M, kUninstall + c.BetterKey, better, fv64);
        UninstallKey(s.M, kUninstall + c.WorseKey, worse, fv64);
        // The folder exists but holds no program, so there is no main program on disk to favour
        // either entry.
        s.M.File(c.Folder + "\\readme.txt", "x");
        TInstalledAppLister lister(false);
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        EXPECT_TRUE(Find(*list, "Acme Photo Studio")) << lister.DebugSL.Text().toStdString();
        EXPECT_FALSE(Find(*list, "Acme Photo Stuido"));
        EXPECT_EQ(Matching(lister.DebugSL, "Verify3 remove - ").size(), 2);
    }
}

// What the main program's version resource gives a record.
TEST(InstalledAppListerValues, VersionDataOfTheMainProgram) {
    struct TCase {
        const char* What;
        QString File;  // in "C:\Program Files\Acme"
        QByteArray Data;
        QString Name, Version, Publisher;  // the record afterwards
    };
    const TCase cases[] = {
        {"product name, version and company", "acme.exe",
         Program("Acme Notes", "2.1", "Acme Ltd", "", "2.1.0.7"), "Acme Notes", "2.1", "Acme Ltd"},
        {"the product version of a template gives way to the file version", "acme.exe",
         Program("Acme Notes", "1.0.0.0", "", "", "2.3.4.5"), "Acme Notes", "2.3.4.5", ""},
        {"a dash gives way too, commas become dots", "acme.exe", Program("Acme Notes", "-", "", "", "3,1, 2"),
         "Acme Notes", "3.1.2", ""},
        {"no product version, a leading v dropped", "acme.exe", Program("Acme Notes", "", "", "", "v4.0"),
         "Acme Notes", "4.0", ""},
        {"the template's version when there is nothing better", "acme.exe", Program("Acme Notes", "1.0.0.0"),
         "Acme Notes", "1.0.0.0", ""},
        {"a Microsoft product is named by its description", "acme.exe",
         Program("Microsoft Zune", "", "", "Zune Player"), "Zune Player", "", ""},
        {"without a description it keeps the product name", "acme.exe", Program("Microsoft Zune"),
         "Microsoft Zune", "", ""},
        {"the Flash player's product name is not taken", "acme.exe", Program("Shockwave Flash"), "Old Name",
         "", ""},
        {"nor any product name of a program called Flash", "Flash10.exe", Program("Acme Notes"), "Old Name",
         "", ""},
        {"no version resource changes nothing", "acme.exe", PlainExe(), "Old Name", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSmall s;
        s.M.File("C:\\Program Files\\Acme\\" + c.File, c.Data);
        s.Open();
        TInstalledAppLister lister(false);
        TInstalledApp app;
        // A name given beforehand shows whether it was replaced: it must survive where the
        // resource has no product name fit to use.
        app.Name = QStringLiteral("Old Name");
        app.ExeName = "C:\\Program Files\\Acme\\" + c.File;
        // The record is filled in place, starting from ExeName alone. No scan runs first, so what
        // is checked below comes from the file or from the line that set the old name.
        lister.ExtractAppMainExeData(app);
        EXPECT_EQ(app.Name, c.Name);
        EXPECT_EQ(app.Version, c.Version);
        EXPECT_EQ(app.Publisher, c.Publisher);
    }
}

// A shortcut's name is the program's without the words around it.
TEST(InstalledAppListerSources, ShortcutNamesLoseTheirStartWords) {
    const QString programs = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    // The first link has the bare name and shows that the plain case works. The others add a word
    // in front or a suffix behind, and all must end up as "Kestrel Paint".
    for (const char* link : {"Kestrel Paint.lnk", "Launch Kestrel Paint.lnk", "Start Kestrel Paint.lnk",
                             "Kestrel Paint - Shortcut.lnk"}) {
        SCOPED_TRACE(link);
        // One link to a machine: with all of them together, the bare name would provide the entry
        // and hide a word that was not removed.
        TSmall s;
        s.M.File("C:\\Program Files\\Kestrel Paint\\kestrel.exe", PlainExe());
        s.Open();
        ASSERT_TRUE(::Shortcut(programs + u'\\' + QString::fromUtf8(link),
                               "C:\\Program Files\\Kestrel Paint\\kestrel.exe"));
        TInstalledAppLister lister(false);
        // The folder is itself called Kestrel Paint. A drive scan could supply the right name from
        // there, and the test would pass even if the shortcut's name had been left as it was.
        lister.Options.ScanDrives = false;
        auto list = s.Run(lister);
        ASSERT_TRUE(list);
        const TInstalledApp* app = Find(*list, "Kestrel Paint");
        ASSERT_TRUE(app) << lister.DebugSL.Text().toStdString();
        EXPECT_EQ(app->ExeName, "C:\\Program Files\\Kestrel Paint\\kestrel.exe");
    }
}

// Two entries merged whose publishers are as good as each other and as long:
// the later entry's is kept.
TEST(InstalledAppListerPasses, MergingTiesGoToTheLaterEntry) {
    TSmall s;
    // Both publishers have nine characters, so length cannot decide between them. The entry keeps
    // the shorter name, from the first key, but takes its publisher from the second: the fields of
    // a merged pair are chosen one by one.
    s.M.Value("HKCU\\Software\\Marlinware", "Publisher", "Alpha Ltd")
        .Value("HKCU\\Software\\Marlinware-InstallData", "Publisher", "Omega Ltd");
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* app = Find(*list, "Marlinware");
    ASSERT_TRUE(app) << lister.DebugSL.Text().toStdString();
    EXPECT_EQ(app->Publisher, "Omega Ltd");
}

// The folder of an Uninstall entry is its own even when its name is not in
// it: a program of another name found in that folder keeps its entry,
// without the folder.
TEST(InstalledAppListerPasses, SharedFolderGoesToTheUninstallEntryWhateverItsName) {
    TSmall s;
    // "Alpha Writer" is found neither in the folder AWS nor in the key AW. Its claim rests only on
    // being an Uninstall entry that names the folder.
    UninstallKey(s.M, kUninstall + "AW",
                 {{"DisplayName", "Alpha Writer"},
                  {"Publisher", "Alpha Ltd"},
                  {"InstallLocation", "C:\\Program Files\\AWS"},
                  {"UninstallString", "C:\\Program Files\\AWS\\remove.exe"}},
                 fv64);
    // Quillpad is known from a user's key as well as from its program file, so it has something to
    // be listed by once the folder is taken from it.
    s.M.File("C:\\Program Files\\AWS\\quillpad.exe", PlainExe())
        .File("C:\\Program Files\\AWS\\remove.exe", PlainExe())
        .Value("HKCU\\Software\\Quillpad", "Mode", "1");
    s.Open();
    ASSERT_TRUE(::Shortcut("C:\\users\\user\\Desktop\\Quillpad.lnk", "C:\\Program Files\\AWS\\quillpad.exe"));
    TInstalledAppLister lister(false);
    auto list = s.Run(lister);
    ASSERT_TRUE(list);
    const TInstalledApp* alpha = Find(*list, "Alpha Writer");
    ASSERT_TRUE(alpha) << lister.DebugSL.Text().toStdString();
    EXPECT_EQ(alpha->InstallPath, "C:\\Program Files\\AWS\\");
    const TInstalledApp* quill = Find(*list, "Quillpad");
    // The entry may go by the key's spelling or by that of the program file, and either will do.
    // Unlike in the earlier test of a shared folder, it must be there.
    if (!quill) quill = Find(*list, "quillpad");
    ASSERT_TRUE(quill) << lister.DebugSL.Text().toStdString();
    EXPECT_EQ(quill->InstallPath, "");
}
