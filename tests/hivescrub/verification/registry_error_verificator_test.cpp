/*
 * Checks the two questions the verifier answers about a registry finding. CanAddAsRegError decides
 * from the key, value name and data, against word lists chosen by safety level, whether a finding
 * may be recorded at all. ValidateError refuses roots, protected names and Windows' own main keys,
 * then looks the key or value up in the registry, and may rewrite the finding's Key and ShowKey to
 * the place where it was found. Most tests fill a fixture machine, open it, and then run a table
 * of cases whose name is printed on failure. Verifiers made from a null builder have empty lists,
 * which leaves just the built-in rules to be tested.
 */
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/registry_api.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

// Builds a finding on a whole key when Entry is left out, and on a value otherwise. ShowKey gets
// the marker "shown", which is no real key, so a test can tell whether ValidateError has rewritten
// it.
TRegistryErrorEx Finding(const QString& Key, const QString& Entry = QString(),
                         const QString& ShowKey = "shown") {
    TRegistryErrorEx e;
    e.Key = Key;
    e.Entry = Entry;
    // Null and empty differ here: QString() means the whole key, while "" is not null and means
    // the key's default value. Passing "" for a whole-key case would silently test something else.
    e.FullKey = Entry.isNull();
    e.ErrorCode = 5;
    e.ShowKey = ShowKey;
    return e;
}

// A verifier with the lists of a builder first built at Level.
struct TVerifierAt {
    explicit TVerifierAt(TSafetySetting Level) : Builder(false) {
        // The level has to be set before BuildLists, as the lists are built for the level in force
        // at that moment.
        Builder.SetSafetySetting(Level);
        Builder.BuildLists();
        Verifier = std::make_unique<TRegistryErrorVerificator>(&Builder);
    }
    // Declared before Verifier, so it is destroyed after it: the builder whose address the
    // verifier was given outlives the verifier.
    THiveScrubIgnoreListBuilder Builder;
    std::unique_ptr<TRegistryErrorVerificator> Verifier;
};

}  // namespace

TEST(TRegistryErrorVerificator, CanAddAsRegErrorRefusesRootsAndListedData) {
    TDetectedMachine m;
    m.Open();
    // Two verifiers side by side, so each case shows at once whether a word belongs to both levels
    // or to the safest one only.
    TVerifierAt safest(ssSafest), aggressive(ssAggressive);
    // Safest and Aggressive hold the expected answer of each verifier. Where they differ, the
    // safest level refuses and the aggressive one admits: "InstallSource" is refused by the first
    // and passes the second. No row has it the other way round. An empty Entry and Value stand for
    // a whole key here, as CanAddAsRegError takes no FullKey flag.
    struct Case {
        const char* Name;
        QString Key, Entry, Value;
        bool Safest, Aggressive;
    } cases[] = {
        {"a plain value", "HKEY_CURRENT_USER\\Software\\Acme\\", "Path", "C:\\Acme\\a.exe", true, true},
        {"a plain whole key", "HKEY_CURRENT_USER\\Software\\Acme", "", "", true, true},
        {"a bare root", "HKEY_LOCAL_MACHINE\\", "", "", false, false},
        {"a bare root without backslash", "HKEY_LOCAL_MACHINE", "", "", false, false},
        {"a user's hive alone", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\", "", "", false, false},
        {"a user's hive, spaced", " hkey_users \\ S-1-5-21-0-0-0-1000 ", "", "", false, false},
        {"below a user's hive", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Acme\\", "", "", true, true},
        {"only spaces below the root", "HKEY_CURRENT_USER\\   \\", "", "", false, false},
        {"full-data word in the data", "HKEY_CURRENT_USER\\Software\\Acme\\", "Driver",
         "C:\\x\\Synaptics.dll", false, false},
        {"full-data word across key and name",
         "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\npdriver\\", "ImagePath", "x", false,
         false},
        {"full-path word in the key", "HKEY_CLASSES_ROOT\\.msstyles\\Shell\\", "", "", false, false},
        {"full-path word of the safest level", "HKEY_CLASSES_ROOT\\.ani\\", "", "", false, true},
        // A word ending in a backslash names the key itself as well as what is below it.
        {"the listed key itself", "HKEY_CLASSES_ROOT\\.wbcat", "", "", false, false},
        {"a longer name is another key", "HKEY_CLASSES_ROOT\\.wbcatx\\", "", "", true, true},
        {"full-data word of the safest level", "HKEY_CURRENT_USER\\Software\\Acme\\", "Db", "MYSQL data",
         false, true},
        {"entry-value word in the name", "HKEY_CURRENT_USER\\Software\\Acme\\", "InstallSource", "C:\\Setup",
         false, true},
        {"entry-value word with its spaces", "HKEY_CURRENT_USER\\Software\\Acme\\", "Name", "my log file",
         false, true},
        {"entry-value spaces needed", "HKEY_CURRENT_USER\\Software\\Acme\\", "Name", "catalog", true, true},
    };
    for (const Case& c : cases) {
        // The same two verifiers answer all the rows, so an earlier question must not influence a
        // later one.
        EXPECT_EQ(safest.Verifier->CanAddAsRegError(c.Key, c.Entry, c.Value), c.Safest) << c.Name;
        EXPECT_EQ(aggressive.Verifier->CanAddAsRegError(c.Key, c.Entry, c.Value), c.Aggressive) << c.Name;
    }
    // Without lists only the roots are refused.
    TRegistryErrorVerificator empty(nullptr);
    // A .msstyles key is refused at both levels in the table above; without a builder there is no
    // word to match and it passes. The root in the next check is still refused, so that rule does
    // not come from the lists.
    EXPECT_TRUE(empty.CanAddAsRegError("HKEY_CLASSES_ROOT\\.msstyles\\", "", ""));
    EXPECT_FALSE(empty.CanAddAsRegError("HKEY_CLASSES_ROOT\\", "", ""));
}

// The values of Windows' own components: below the most aggressive level
// none is reported; at that level those naming a file of Windows stay out
// (Windows' own set-up, which no clean-up restores), the others are judged.
TEST(TRegistryErrorVerificator, WindowsOwnComponentsByLevel) {
    TDetectedMachine m;
    m.Open();
    // Closing backslashes are cut off because the cases append to this path. With "C:\Windows",
    // adding "Old\\gm.dls" gives the sibling folder C:\WindowsOld; with a backslash left on, it
    // would give C:\Windows\Old, a folder inside Windows, and the case would test the opposite.
    QString windows = GetWindowsDir();
    while (windows.endsWith(u'\\')) windows.chop(1);
    // With an empty folder the paths built from it would start at "\system32" and the table would
    // no longer speak of Windows' files, so the test stops here.
    ASSERT_FALSE(windows.isEmpty());
    TVerifierAt aggressive(ssAggressive), most(ssMostAggressive);
    // The key of a Windows component, used for most rows, so that only the data decides between
    // them.
    const QString music = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectMusic\\");
    // At the most aggressive level two things must come together for a refusal: a component's key
    // and data naming a file in the Windows folder. Tool in the component's key lacks the second
    // and passes; ding.wav in a program's key lacks the first and passes. The file is recognized
    // written out, with %SystemRoot% and in quotes, and the folder name has to match in full, so
    // "WindowsOld" is not Windows.
    struct Case {
        const char* Name;
        QString Key, Entry, Value;
        bool Aggressive, Most;
    } cases[] = {
        {"the synthesizer's sound set", music, "GMFilePath", windows + "\\system32\\drivers\\gm.dls", false,
         false},
        {"the same as the set-up writes it", music, "GMFilePath", "%SystemRoot%\\system32\\drivers\\gm.dls",
         false, false},
        {"in quotes", music, "GMFilePath", "\"" + windows + "\\system32\\drivers\\gm.dls\"", false, false},
        {"a program's file in a component's key", music, "Tool", "C:\\Acme\\tool.dll", false, true},
        {"a sub-key of a component", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectX\\Drivers\\", "Hal",
         windows + "\\system32\\hal.dll", false, false},
        {"the 32-bit view of a component", "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Ole\\",
         "Server", windows + "\\SysWOW64\\ole32.dll", false, false},
        {"a file of Windows in a program's key", "HKEY_CURRENT_USER\\Software\\Acme\\", "Sound",
         windows + "\\Media\\ding.wav", true, true},
        {"a folder named like the Windows folder", music, "GMFilePath", windows + "Old\\gm.dls", false, true},
    };
    for (const Case& c : cases) {
        // One level lower the key alone is enough: Tool is refused here and admitted by the next
        // check.
        EXPECT_EQ(aggressive.Verifier->CanAddAsRegError(c.Key, c.Entry, c.Value), c.Aggressive) << c.Name;
        EXPECT_EQ(most.Verifier->CanAddAsRegError(c.Key, c.Entry, c.Value), c.Most) << c.Name;
    }
}

TEST(TRegistryErrorVerificator, CopiesKeepTheirListsAndTheSetting) {
    TDetectedMachine m;
    m.Open();
    THiveScrubIgnoreListBuilder builder(false);
    // BuildLists is not called in this test, yet the refusal of "InstallSource" further down shows
    // that the verifier made from this builder has the lists of the safest level.
    builder.SetSafetySetting(ssSafest);
    TRegistryErrorVerificator shared(&builder);
    // Changes the verifier's setting but not its lists. The two are kept apart on purpose in this
    // test: the setting is now the most aggressive, the words are still those of the safest level.
    shared.SetSafetySettings(ssMostAggressive);
    // A later change of the builder's level does not reach an existing verifier.
    builder.SetSafetySetting(ssAggressive);
    // "InstallSource" is a word of the safest level that the aggressive level lets through. A
    // refusal therefore shows that neither the verifier's own new setting nor the builder's change
    // has replaced the lists.
    EXPECT_FALSE(shared.CanAddAsRegError("HKEY_CURRENT_USER\\Software\\Acme\\", "InstallSource", "x"));

    TRegistryErrorVerificator copy(nullptr);
    // The copy starts out empty, so whatever it refuses afterwards has come from shared: the
    // setting and the three word lists, compared one by one below.
    copy.CopyFrom(shared);
    EXPECT_EQ(copy.SafetySettings(), ssMostAggressive);
    EXPECT_EQ(copy.FullData().ToStringList(), shared.FullData().ToStringList());
    EXPECT_EQ(copy.FullPath().ToStringList(), shared.FullPath().ToStringList());
    EXPECT_EQ(copy.EntryValue().ToStringList(), shared.EntryValue().ToStringList());
    // Equal lists are not enough; the copy must also decide by them. This refusal rests on a value
    // name, the next one on a key path.
    EXPECT_FALSE(copy.CanAddAsRegError("HKEY_CURRENT_USER\\Software\\Acme\\", "InstallSource", "x"));
    EXPECT_FALSE(copy.CanAddAsRegError("HKEY_CLASSES_ROOT\\.msstyles\\", "", ""));

    // Copying replaces, and a copy from an empty verifier empties.
    TRegistryErrorVerificator empty(nullptr);
    copy.CopyFrom(empty);
    // The value refused a few lines up now passes, so the old words are gone and were not merged
    // with the empty lists.
    EXPECT_TRUE(copy.CanAddAsRegError("HKEY_CURRENT_USER\\Software\\Acme\\", "InstallSource", "x"));
    EXPECT_EQ(copy.FullData().Count(), 0);
    // Copying an object onto itself must leave it as it was. Its setting is ssDefault by now,
    // taken over from the empty verifier in place of ssMostAggressive.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.SafetySettings(), ssDefault);
}

// Every refusal that comes before the live test: the keys exist, the names do not pass.
TEST(TRegistryErrorVerificator, ValidateErrorRefusesRootsAndProtectedNames) {
    TDetectedMachine m;
    // What is written below HKLM\Software\Classes shows up under HKEY_CLASSES_ROOT, so "*", Folder
    // and Directory can be found there. A refusal of these keys cannot be put down to a missing
    // key.
    m.Fixture()
        .Key("HKLM\\Software\\Classes\\*", fv64)
        .Key("HKLM\\Software\\Classes\\Folder", fv64)
        .Key("HKLM\\Software\\Classes\\Directory", fv64)
        .Key("HKCU\\Console")
        .Key("HKCU\\Printers")
        .Value("HKCU\\Software\\Microsoft\\Windows", "Setting", "1");
    m.Open();
    TRegistryErrorVerificator verifier(nullptr);
    // Names are compared after spaces, slashes and ampersands around them are dropped, and without
    // regard to case: " Folder ", "&Directory" and "CONSOLE" are all caught. Below HKEY_USERS the
    // user's hive counts as part of the root, so System directly under it is protected too. The
    // Windows key is refused as a whole, while its value Setting passes.
    struct Case {
        const char* Name;
        TRegistryErrorEx Error;
        bool Valid;
    } cases[] = {
        {"empty key", Finding(""), false},
        {"bare root", Finding("HKEY_LOCAL_MACHINE\\"), false},
        {"bare root, no backslash", Finding("HKEY_CURRENT_USER"), false},
        {"a user's hive alone", Finding("HKEY_USERS\\S-1-5-21-0-0-0-1000\\"), false},
        {"star", Finding("HKEY_CLASSES_ROOT\\*\\"), false},
        {"Folder with spaces", Finding("HKEY_CLASSES_ROOT\\ Folder \\"), false},
        {"Directory with an ampersand", Finding("HKEY_CLASSES_ROOT\\&Directory\\"), false},
        {"Software between slashes", Finding("HKEY_CURRENT_USER\\/Software/"), false},
        {"Console in other case", Finding("HKEY_CURRENT_USER\\CONSOLE\\"), false},
        {"Printers, value finding", Finding("HKEY_CURRENT_USER\\Printers\\", "DeviceOld"), false},
        {"System under a user's hive", Finding("HKEY_USERS\\S-1-5-21-0-0-0-1000\\System\\"), false},
        {"whole key of Windows' own", Finding("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"), false},
        {"whole key of Windows' own, trimmed",
         Finding("HKEY_CURRENT_USER\\ Software\\Microsoft\\Windows\\CurrentVersion\\Explorer \\"), false},
        {"value finding on Windows' own key",
         Finding("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\", "Setting"), true},
        {"a protected name one level down passes", Finding("HKEY_CURRENT_USER\\Console\\"), false},
    };
    // The cases are not const because ValidateError takes the finding by reference and may correct
    // it.
    for (Case& c : cases) EXPECT_EQ(verifier.ValidateError(c.Error, 0), c.Valid) << c.Name;
}

// Findings name keys as the 64-bit view spells them; the live test never moves
// one onto a key of the same name in the other view.
TEST(TRegistryErrorVerificator, LiveTestKeepsEachFindingOnItsOwnKey) {
    TDetectedMachine m;
    // Acme exists in both views with different data, and Only32 just in the 32-bit one. Gone
    // starts out in both, Solo32 in the 32-bit view alone. A lookup that slipped into the other
    // view would therefore give a wrong answer in at least one row.
    m.Fixture()
        .Value("HKLM\\Software\\Acme", "Path", "C:\\Program Files\\Acme\\acme.exe", fv64)
        .Value("HKLM\\Software\\Acme", "Path", "C:\\Program Files (x86)\\Acme\\acme.exe", fv32)
        .Value("HKLM\\Software\\Acme", "Only32", "x", fv32)
        .Key("HKLM\\Software\\Gone", fv64)
        .Key("HKLM\\Software\\Gone", fv32)
        .Key("HKLM\\Software\\Solo32", fv32)
        .Key("HKLM\\Software\\Clients\\Mail\\Acme Mail", fv64);
    m.Open();
    TFastRegistry writer(false, 1, true, true);
    ASSERT_TRUE(writer.OpenKey("HKEY_LOCAL_MACHINE\\Software"));
    // Without this deletion the row "deleted since the scan" would find its key, so the test stops
    // if it fails. The remaining twin is the trap: a lookup that fell back to Wow6432Node would
    // call the finding valid.
    ASSERT_TRUE(writer.DeleteKey("Gone"));  // deleted since the scan, its 32-bit twin stays

    TRegistryErrorVerificator verifier(nullptr);
    // The same value name gives both answers: Only32 is valid under Wow6432Node\Acme and invalid
    // under Acme, where just the twin has it. Solo32 is invalid in its native spelling for the
    // same reason.
    struct Case {
        const char* Name;
        TRegistryErrorEx Error;
        bool Valid;
    } cases[] = {
        {"native key with a twin", Finding("HKEY_LOCAL_MACHINE\\Software\\Acme\\"), true},
        {"the twin itself", Finding("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme\\"), true},
        {"native value with a twin", Finding("HKEY_LOCAL_MACHINE\\Software\\Acme\\", "Path"), true},
        {"the twin's value", Finding("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme\\", "Only32"), true},
        {"a value only the twin has", Finding("HKEY_LOCAL_MACHINE\\Software\\Acme\\", "Only32"), false},
        {"deleted since the scan", Finding("HKEY_LOCAL_MACHINE\\Software\\Gone\\"), false},
        {"only under Wow6432Node", Finding("HKEY_LOCAL_MACHINE\\Software\\Solo32\\"), false},
        {"Wow6432Node spelling of a native-only key",
         Finding("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme2\\"), false},
        {"a key both views share", Finding("HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail\\Acme Mail\\"), true},
        {"never there", Finding("HKEY_CURRENT_USER\\Software\\Nobody\\"), false},
    };
    for (Case& c : cases) {
        // Kept before the call, because ValidateError works on the finding itself and the original
        // spelling would be lost if it were changed.
        const QString key = c.Error.Key;
        // Abbreviation 1 is asked for, yet ShowKey must still be "shown" afterwards: the shown
        // text is made anew only when the key itself was corrected.
        EXPECT_EQ(verifier.ValidateError(c.Error, 1), c.Valid) << c.Name;
        EXPECT_EQ(c.Error.Key, key) << c.Name;
        EXPECT_EQ(c.Error.ShowKey, "shown") << c.Name;
    }
    // VerifyRegistryKey returns the key when it exists and an empty string when it does not.
    // Solo32 comes back empty instead of being answered with its Wow6432Node spelling, and
    // VerifyRegistryEntry treats the value Only32 alike.
    EXPECT_EQ(VerifyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\Acme\\"),
              "HKEY_LOCAL_MACHINE\\Software\\Acme\\");
    EXPECT_EQ(VerifyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\Solo32\\"), "");
    EXPECT_EQ(VerifyRegistryEntry("HKEY_LOCAL_MACHINE\\Software\\Acme", "Only32"), "");
    // The 32-bit twin was not touched by any of it.
    TFastRegistry reader(true, 1, true, true);
    // Opens the twin by its full Wow6432Node path, which would fail if the deletion above had
    // reached the 32-bit view.
    EXPECT_TRUE(reader.OpenKey("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Gone"));
}

// The user's copy of the machine's classes is where Windows keeps a class the
// merged view shows; there a missing machine key is found and the finding corrected.
TEST(TRegistryErrorVerificator, MachineClassesAreCorrectedToTheUsersCopy) {
    TDetectedMachine m;
    // Each class tests one way through the lookup: .abc exists only in the user's classes, .abd
    // only in the user's classes below Wow6432Node, and .both on the machine and with the user,
    // where the machine's key has to win.
    m.Fixture()
        .Value("HKCU\\Software\\Classes\\.abc", "", "abcfile", fv64)
        .Key("HKCU\\Software\\Wow6432Node\\Classes\\.abd", fv64)
        .Value("HKLM\\Software\\Classes\\.both", "", "machine", fv64)
        .Value("HKCU\\Software\\Classes\\.both", "", "user", fv64);
    m.Open();
    TRegistryErrorVerificator verifier(nullptr);
    struct Case {
        const char* Name;
        QString Key, Entry;
        // Selects how a corrected key is shown: 0 in full, 1 and 2 abbreviated, by
        // AbbreviateRegPath with true and with false. It affects ShowKey; Key keeps the full path.
        int Abbreviation;
        bool Valid;
        // The exact spelling is compared. A correction replaces the front of the key by a
        // lower-case "hkey_current_user\software\classes" and leaves the rest as it was, while a
        // key found on the machine keeps its own letters. Empty where the finding is refused, as
        // it is not looked at then.
        QString CorrectedKey;
    } cases[] = {
        {"whole key, no abbreviation", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", QString(), 0, true,
         "hkey_current_user\\software\\classes\\.abc\\"},
        {"whole key, root abbreviated", "hkey_local_machine\\SOFTWARE\\Classes\\.abc\\", QString(), 1, true,
         "hkey_current_user\\software\\classes\\.abc\\"},
        {"whole key, path abbreviated", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", QString(), 2, true,
         "hkey_current_user\\software\\classes\\.abc\\"},
        {"default value", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", "", 0, true,
         "hkey_current_user\\software\\classes\\.abc\\"},
        {"default value as @", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abc\\", "@", 0, true,
         "hkey_current_user\\software\\classes\\.abc\\"},
        {"the user's 32-bit classes", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abd\\", QString(), 0, true,
         "hkey_current_user\\software\\Wow6432Node\\classes\\.abd\\"},
        {"present on the machine: kept", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.both\\", QString(), 2, true,
         "HKEY_LOCAL_MACHINE\\Software\\Classes\\.both\\"},
        {"a value the user's copy lacks", "HKEY_LOCAL_MACHINE\\Software\\Classes\\.abd\\", "Nothing", 0,
         false, ""},
        {"doubled backslashes made single", "HKEY_LOCAL_MACHINE\\\\Software\\Classes\\.both\\", QString(), 0,
         true, "HKEY_LOCAL_MACHINE\\Software\\Classes\\.both\\"},
    };
    for (const Case& c : cases) {
        // A new finding for each row, so the corrections made to one do not reach the next. An
        // Entry of QString() asks for the whole key; "" and "@" both ask for the default value.
        TRegistryErrorEx error = Finding(c.Key, c.Entry);
        EXPECT_EQ(verifier.ValidateError(error, c.Abbreviation), c.Valid) << c.Name;
        // A refused finding is dropped by its caller here; what the call left in its Key is not
        // part of this check.
        if (!c.Valid) continue;
        EXPECT_EQ(error.Key, c.CorrectedKey) << c.Name;
        // Three outcomes: an untouched key keeps "shown", even in the .both row with abbreviation
        // 2; a corrected key is abbreviated as asked; with abbreviation 0 it is shown in full. The
        // row with doubled backslashes counts as corrected, since its key changes from
        // "HKEY_LOCAL_MACHINE\\\\Software" to the single form.
        const QString shown = c.CorrectedKey == c.Key ? QString("shown")
                              : c.Abbreviation == 1   ? AbbreviateRegPath(c.CorrectedKey, true)
                              : c.Abbreviation == 2   ? AbbreviateRegPath(c.CorrectedKey, false)
                                                      : c.CorrectedKey;
        EXPECT_EQ(error.ShowKey, shown) << c.Name;
        // The expected text above is made with AbbreviateRegPath itself. If that returned its
        // input unchanged, the comparison would still hold, so this makes sure that something was
        // really shortened.
        if (c.Abbreviation != 0 && c.CorrectedKey != c.Key) {
            EXPECT_NE(error.ShowKey, c.CorrectedKey) << c.Name;
        }
    }
}

// A 32-bit machine has one view: the same rules, nothing redirected.
TEST(TRegistryErrorVerificator, LiveTestOnAThirtyTwoBitMachine) {
    // The argument false makes the 32-bit machine; the value is written without a view, as there
    // is just one.
    TDetectedMachine m(false);
    m.Fixture().Value("HKLM\\Software\\Acme", "Path", "C:\\Acme\\a.exe");
    m.Open();
    TRegistryErrorVerificator verifier(nullptr);
    TRegistryErrorEx native = Finding("HKEY_LOCAL_MACHINE\\Software\\Acme\\", "Path");
    EXPECT_TRUE(verifier.ValidateError(native, 2));
    EXPECT_EQ(native.Key, "HKEY_LOCAL_MACHINE\\Software\\Acme\\");
    // On this machine Wow6432Node is a name like any other and no such key exists. The finding
    // must fail rather than be led to Software\Acme, which does exist.
    TRegistryErrorEx wow = Finding("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme\\");
    EXPECT_FALSE(verifier.ValidateError(wow, 2));
}

// Each protected name under each way of writing it, under each kind of root:
// refused before the registry is asked, whole key or value.
TEST(TRegistryErrorVerificator, ProtectedNamesAreRefusedUnderEveryTrimming) {
    TDetectedMachine m;
    m.Open();
    TRegistryErrorVerificator verifier(nullptr);
    const char* const names[] = {"*",          "Folder",       "Directory", "Drive",    "Software",
                                 "System",     "Applications", "CLSID",     "Console",  "Printers",
                                 "Components", "SAM",          "Schema",    "Security", "TypeLib",
                                 "Interface",  "Application"};
    const char* const writings[] = {"%1",   "%1\\", " %1 \\",       "\\%1\\\\",
                                    "/%1/", "&%1&", " \\/&%1&/\\ ", "%1\\\\\\"};
    // One root has spaces around it, and the last is a user's hive, where the protected name
    // stands one level deeper than under the others.
    const char* const roots[] = {"HKEY_CLASSES_ROOT\\", "HKEY_LOCAL_MACHINE\\", " HKEY_CURRENT_USER \\",
                                 "HKEY_USERS\\S-1-5-21-0-0-0-1000\\"};
    // 17 names in 8 writings under 4 roots, each as whole key and as value: 1088 findings, all to
    // be refused.
    for (const char* name : names)
        for (const char* writing : writings)
            for (const char* root : roots)
                for (bool whole : {true, false}) {
                    // Only the writing goes through arg; the root is put in front unchanged, so
                    // its spaces reach the verifier as they are.
                    const QString key = QString(root) + QString(writing).arg(name);
                    TRegistryErrorEx error = Finding(key, whole ? QString() : QString("Value"));
                    EXPECT_FALSE(verifier.ValidateError(error, 2)) << key;
                    // A refused finding keeps its key exactly as written; the trimming serves the
                    // comparison and is not stored.
                    EXPECT_EQ(error.Key, key);
                }
    // A longer name, or one more level, is no longer protected (the key exists).
    TFastRegistry writer(false, 1, true, true);
    // Both keys have to exist, because once the name check lets them through, the live test
    // decides and would refuse a missing key. Opening them with true puts them in place after the
    // machine was opened.
    ASSERT_TRUE(writer.OpenKey("HKEY_CURRENT_USER\\Software\\Folders", true));
    ASSERT_TRUE(writer.OpenKey("HKEY_CURRENT_USER\\Console\\Acme", true));
    // "Folders" begins with the protected name Folder, and Console\Acme lies below a protected
    // key. Both must pass, so the comparison has to cover the whole name and the whole path below
    // the root, not a prefix.
    for (const char* key : {"HKEY_CURRENT_USER\\Software\\Folders\\", "HKEY_CURRENT_USER\\Console\\Acme\\"}) {
        TRegistryErrorEx error = Finding(key);
        EXPECT_TRUE(verifier.ValidateError(error, 0)) << key;
    }
}

// Windows' own main keys may not go as a whole; their values may.
TEST(TRegistryErrorVerificator, WindowsOwnMainKeysAreRefusedAsWholeKeysOnly) {
    // Paths below the root, without a closing backslash, so that the writings further down can add
    // their own.
    const char* const keys[] = {
        "Software\\Microsoft",
        "Software\\Microsoft\\Windows",
        "Software\\Microsoft\\Windows NT",
        "Software\\Microsoft\\Windows\\CurrentVersion",
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Explorer",
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExt",
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Explorer\\FileExt",
    };
    TDetectedMachine m;
    // The value Stale creates each key and gives the value findings something real to find, so the
    // refusals below cannot come from a key that is missing.
    for (const char* key : keys) m.Fixture().Value(QString("HKCU\\") + key, "Stale", "C:\\gone.exe", fv64);
    m.Fixture().Key("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExt\\.txt", fv64);
    m.Open();
    TRegistryErrorVerificator verifier(nullptr);
    for (const char* key : keys)
        for (const char* writing : {"%1\\", "%1", " %1 \\", "&%1\\"}) {
            // Four writings of each of the eight keys: with and without the closing backslash,
            // with spaces, and with an ampersand in front. They are applied to the whole-key
            // finding only.
            const QString full = "HKEY_CURRENT_USER\\" + QString(writing).arg(key);
            TRegistryErrorEx whole = Finding(full);
            EXPECT_FALSE(verifier.ValidateError(whole, 0)) << full;
            // The value finding uses the plain spelling in each round. It passes on the very key
            // just refused as a whole, so the rule looks at FullKey and not at the path alone.
            TRegistryErrorEx value = Finding("HKEY_CURRENT_USER\\" + QString(key) + "\\", "Stale");
            EXPECT_TRUE(verifier.ValidateError(value, 0)) << full;
        }
    // A key below them is an ordinary key.
    TRegistryErrorEx below =
        Finding("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExt\\.txt\\");
    // Needs the .txt key from the fixture. Its parent FileExt is on the list above, so the list
    // has to match a key exactly and not what lies below it.
    EXPECT_TRUE(verifier.ValidateError(below, 0));
}
