// The programs the machine lists as installed, and the software keys that are
// theirs: the settings of a listed program are never an invalid software key,
// a gone program's keys are judged as ever.
#include "hivescrub/installed_programs.h"

#include <gtest/gtest.h>

#include "analyzer_fixture.h"
#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "qstring_print.h"

namespace {

// The trailing backslash lets a list and an entry's name be joined straight into the entry's key.
const QString kUninstall = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// An Uninstall entry with a display name, a publisher, a folder and an uninstaller.
void Entry(TMachineFixture& M, const QString& List, const QString& Id, const QString& Name,
           const QString& Publisher, const QString& Folder, TFixtureView View = fv64) {
    // Only registry values are written here. A test that wants the entry to count as present makes
    // the folder or the uninstaller itself, and one that wants it gone makes neither.
    M.Value(List + Id, "DisplayName", Name, View);
    if (!Publisher.isEmpty()) M.Value(List + Id, "Publisher", Publisher, View);
    if (!Folder.isEmpty()) {
        M.Value(List + Id, "InstallLocation", Folder, View);
        // The command is a quoted path followed by an argument, so the program has to be taken out
        // of the quotes before its file can be looked for.
        M.Value(List + Id, "UninstallString", "\"" + Folder + "\\uninstall.exe\" /user", View);
    }
}

// Case is ignored, and the second name may add a version, a bitness or an edition to the first. A
// word such as Player makes it another program, and the match has to end at a word: Wine Notesbook
// differs although it begins with the same letters. An empty name on either side matches nothing.
TEST(InstalledPrograms, SameProgramName) {
    const struct {
        const char* Name;
        const char* Program;
        bool Same;
    } cases[] = {
        {"Wine Notes", "Wine Notes", true},
        {"wine notes", "Wine Notes", true},
        {"Wine Notes", "Wine Notes 3.1.4", true},
        {"Wine Notes", "Wine Notes (64-bit)", true},
        {"Wine Notes", "Wine Notes v3", true},
        {"Wine Notes", "Wine Notes x64", true},
        {"Wine Notes", "Wine Notes Professional Edition", true},
        {"Wine Notes", "Wine Notes Player", false},
        {"Wine", "Wine Notes", false},
        {"Wine Notes", "Wine", false},
        {"Wine Notes", "Wine Notesbook", false},
        {"", "Wine Notes", false},
        {"Wine Notes", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TInstalledPrograms::SameProgramName(QString::fromLatin1(c.Name), QString::fromLatin1(c.Program)),
            c.Same)
            << c.Name << " / " << c.Program;
}

// At most two names come back, those right below Software, so Recent is dropped from the first
// key. Wow6432Node is skipped rather than counted as a name, a trailing backslash adds no empty
// one, and the short root hklm is understood. Keys outside the two Software branches give an empty
// list.
TEST(InstalledPrograms, SoftwareKeyNames) {
    const struct {
        const char* Key;
        QStringList Names;
    } cases[] = {
        {"HKEY_CURRENT_USER\\Software\\Acme Corp\\Acme Writer\\Recent", {"Acme Corp", "Acme Writer"}},
        {"HKEY_CURRENT_USER\\Software\\Acme Corp\\", {"Acme Corp"}},
        {"hklm\\SOFTWARE\\Wow6432Node\\Acme Corp\\Acme Writer", {"Acme Corp", "Acme Writer"}},
        {"HKEY_LOCAL_MACHINE\\Software", {}},
        {"HKEY_LOCAL_MACHINE\\System\\Acme Corp", {}},
        {"HKEY_CLASSES_ROOT\\.acme", {}},
        {"HKEY_USERS\\S-1-5-21-1\\Software\\Acme Corp", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TInstalledPrograms::SoftwareKeyNames(QString::fromLatin1(c.Key)), c.Names) << c.Key;
}

TEST(InstalledPrograms, OwnsTheKeysOfItsPublisherNameAndFolder) {
    TInstalledPrograms programs;
    // Each program is given as name, publisher and folder. The folder AcmeWriter is spelt unlike
    // the name, so the key Acme Corp\AcmeWriter can be matched by the folder alone. Solo Tool has
    // no publisher, so its settings are looked for directly below Software.
    programs.Assign({{"Acme Writer 2.0", "Acme Corp", "AcmeWriter"}, {"Solo Tool", "", "Solo Tool"}});
    const QString s = QStringLiteral("HKEY_CURRENT_USER\\Software\\");
    const struct {
        QString Key;
        bool Owned;
    } cases[] = {
        {s + "Acme Corp", true},
        {s + "Acme Corp\\Acme Writer", true},
        {s + "Acme Corp\\Acme Writer\\Recent Files", true},
        {s + "Acme Corp\\AcmeWriter", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme Corp\\Acme Writer\\", true},
        {s + "Solo Tool", true},
        {s + "Solo Tool\\Settings", true},
        // Another program of the same publisher, gone.
        {s + "Acme Corp\\Acme Painter", false},
        {s + "Gone Corp", false},
        {s + "Gone Corp\\Acme Writer Helper", false},
        {s + "Microsoft\\Acme Corp", false},
        {"HKEY_CLASSES_ROOT\\Acme Corp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(programs.OwnsSoftwareKey(c.Key), c.Owned) << c.Key;
}

// Only an entry with a name whose folder, uninstaller or icon's program is
// still there is listed, from each Uninstall list.
TEST(InstalledPrograms, ReadsTheEntriesThatAreStillThere) {
    TAnalyzerMachine machine;
    TMachineFixture& m = machine.Fixture();
    Entry(m, kUninstall, "Writer", "Acme Writer", "Acme Corp", "C:\\Program Files\\Acme Writer");
    m.Folder("C:\\Program Files\\Acme Writer");
    // Neither this folder nor its uninstaller is made, so the entry must be left out.
    Entry(m, kUninstall, "Gone", "Gone Tool", "Gone Corp", "C:\\Program Files\\Gone Tool");
    // The folder named here does exist, which leaves the missing display name as the one reason to
    // skip the entry.
    m.Value(kUninstall + "Nameless", "InstallLocation", "C:\\Program Files\\Acme Writer", fv64);
    m.Value(kUninstall + "ByIcon", "DisplayName", "Icon Tool", fv64);
    // The icon index after the comma has to be cut off before the file can be found. With no
    // InstallLocation, the listed folder Icon comes from the path of this program.
    m.Value(kUninstall + "ByIcon", "DisplayIcon", "C:\\Tools\\Icon\\icon.exe,0", fv64);
    m.File("C:\\Tools\\Icon\\icon.exe", "MZ");
    Entry(m, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", "Mine", "My Tool", "Me",
          "C:\\Users\\Me\\My Tool");
    // This entry is kept by its uninstaller, where Acme Writer is kept by its folder without one.
    m.File("C:\\Users\\Me\\My Tool\\uninstall.exe", "MZ");
    // The 32-bit list.
    Entry(m, kUninstall, "Old", "Old Tool", "Old Corp", "C:\\Program Files (x86)\\Old Tool", fv32);
    m.Folder("C:\\Program Files (x86)\\Old Tool");
    machine.Open();
    TInstalledPrograms programs;
    programs.Read();
    QStringList listed;
    for (const TListedProgram& p : programs.Programs())
        listed << p.Name + " | " + p.Publisher + " | " + p.Folder;
    // Sorting makes the comparison independent of the order in which the lists are read.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"Acme Writer | Acme Corp | Acme Writer", "Icon Tool |  | Icon",
                                   "My Tool | Me | My Tool", "Old Tool | Old Corp | Old Tool"}));
}

// The rule in the analyzer: a program's settings naming a file not made yet
// are valid while the program is listed; once its entry and folder are gone
// the same key is an invalid software key at every emphasis.
TEST(InstalledPrograms, AListedProgramsSettingsAreNoInvalidSoftwareKey) {
    const QString settings = QStringLiteral("HKCU\\Software\\Acme Corp\\Acme Writer");
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Corp\\Acme Writer");
    const QString publisher = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Corp");
    // Each pass builds its own machine, so no cached answer of the installed pass can reach the
    // other.
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "uninstalled");
        TAnalyzerMachine machine;
        TMachineFixture& m = machine.Fixture();
        // The letter is never made, so the branch holds nothing but a reference to a missing file.
        // That is what condemns it as soon as no listed program owns it.
        m.Value(settings, "LastFile", "C:\\Users\\Me\\Documents\\Acme\\letter.awr");
        if (installed) {
            Entry(m, kUninstall, "AcmeWriter", "Acme Writer", "Acme Corp", "C:\\Program Files\\Acme Writer");
            m.File("C:\\Program Files\\Acme Writer\\uninstall.exe", "MZ");
        }
        TRegistryDataAnalyzer& a = machine.Open();
        for (int emphasis : {0, 1, 2}) {
            EXPECT_EQ(a.IsInvalidSoftwareKey(key, "Acme Writer", emphasis), !installed) << emphasis;
            // The publisher's key has no values of its own and is judged by the branch below it,
            // so it must follow the same rule.
            EXPECT_EQ(a.IsInvalidSoftwareKey(publisher, "Acme Corp", emphasis), !installed) << emphasis;
        }
    }
}

// The list is read again once the caches are cleared: a program removed
// between two sessions no longer keeps its keys.
TEST(InstalledPrograms, ReadAgainAfterTheCachesAreCleared) {
    TAnalyzerMachine machine;
    TMachineFixture& m = machine.Fixture();
    m.Value("HKCU\\Software\\Acme Corp\\Acme Writer", "LastFile", "C:\\Users\\Me\\Documents\\letter.awr");
    Entry(m, kUninstall, "AcmeWriter", "Acme Writer", "Acme Corp", "C:\\Program Files\\Acme Writer");
    m.File("C:\\Program Files\\Acme Writer\\uninstall.exe", "MZ");
    TRegistryDataAnalyzer& a = machine.Open();
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Corp\\Acme Writer");
    // This question comes before the deletion so that the analyzer has already read the list and
    // cached its answer.
    EXPECT_FALSE(a.IsInvalidSoftwareKey(key, "Acme Writer", 0));
    TFastRegistry registry(false, 1, true, true);
    ASSERT_TRUE(registry.OpenKey(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")));
    // Only the entry is deleted and the uninstaller stays on disk, so a leftover file without an
    // entry must not keep the program listed.
    ASSERT_TRUE(registry.DeleteKey(QStringLiteral("AcmeWriter")));
    a.ClearAnalyzeDataCache();
    EXPECT_TRUE(a.IsInvalidSoftwareKey(key, "Acme Writer", 0));
}

}  // namespace

namespace {

// A 32-bit Windows has one machine list, read as it is.
TEST(InstalledPrograms, ReadsTheListOfA32BitWindows) {
    TAnalyzerMachine machine(false);
    TMachineFixture& m = machine.Fixture();
    Entry(m, kUninstall, "Writer", "Acme Writer", "Acme Corp", "C:\\Program Files\\Acme Writer", fvDefault);
    m.Folder("C:\\Program Files\\Acme Writer");
    machine.Open();
    TInstalledPrograms programs;
    programs.Read();
    // A fatal check, because the next line reads the first element and must not run on an empty
    // list.
    ASSERT_EQ(programs.Programs().size(), 1u);
    EXPECT_EQ(programs.Programs()[0].Name, QStringLiteral("Acme Writer"));
    EXPECT_TRUE(
        programs.OwnsSoftwareKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Corp\\Acme Writer")));
}

}  // namespace
