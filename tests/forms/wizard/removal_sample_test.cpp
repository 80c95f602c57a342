// The manual road on a copy of the bundled sample machine: manual uninstall
// and "Do not clean the registry", walked by clicks. The person is a timer on
// the virtual clock that answers the stand-in uninstallers' windows through
// the window view, as run.sh shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/start_up.h"
#include "core/window_registry.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/string_utils.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/program_fixtures.h"
#include "platform/registry_api.h"
#include "platform/window_view.h"
#include "sample_road.h"
#include "support/core_fixture.h"
#include "support/folder_snapshot.h"
#include "support/registry_snapshot.h"
#include "support/windows/sample_wizard_machine.h"
#include "support/windows/wizard_driver.h"

// Walks the whole wizard by simulated keys and clicks on a sample machine and judges the run by
// its log, its counters and what changed on disk and in the registry. The first test lets the
// removal finish and compares snapshots taken just before and after it, so a change outside the
// expected lists fails as surely as an expected one that did not happen. The second cancels one
// uninstaller and checks that this program survives while its neighbour goes. In both, the
// answering person must exist before the last Next, because that single call runs from the options
// page to the end.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Each of these ends in a backslash, so a file name can be appended as it stands. kToolbar +
// "sbstart.exe" serves both as a caption in the list and as the path inside the Userinit value.
const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kNotes = QStringLiteral("C:\\Program Files (x86)\\Tidy Notes\\");
const QString kPhoto = QStringLiteral("C:\\Program Files\\PhotoQuick\\");
const QString kToolbar = QStringLiteral("C:\\users\\user\\AppData\\Local\\SearchBar Helper\\");
const QString kShield = QStringLiteral("C:\\Program Files (x86)\\Virus Shield Free\\");

// True for a folder as well as a file. A query that fails for whatever reason reads as absent.
bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// Passes no data buffer, so only the type and size are asked for and the length of the value does
// not matter. A missing key and a missing value both give false. The 64-bit view is requested
// explicitly, so the answer does not depend on the bitness of the caller.
bool ValueExists(HKEY Root, const QString& Key, const QString& Name) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Key, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = 0;
    const bool found = RegQueryValueExW(key, Name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

class RemovalSampleTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use the machine
    // without checking again that it started.
    void SetUp() override { ASSERT_TRUE(FSample.Start()) << FSample.Why.toStdString(); }

    // GoogleTest builds a new fixture object for each test, so each test starts its own machine
    // object.
    TSampleWizardMachine FSample;
};

TEST_F(RemovalSampleTest, TheManualRoadWithManualUninstallAndNoCleaning) {
    // Declared before the person that is handed it, so it is destroyed after the person.
    TWindowTableView view;
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    // What the list ticked by itself goes: Ctrl+N, "Select none".
    d.Key(Qt::Key_N, Qt::ControlModifier, list->List());
    // The loop below toggles rows, so one that was still ticked would be switched off instead of
    // on. Starting from zero also makes the final count comparable with the list.
    ASSERT_EQ(list->GetCheckedCount(), 0);
    // Five programs go by their display names; the desktop file and the two startup entries go by
    // full path.
    const QStringList ticked = {
        "Tidy Notes 3.2",    "PhotoQuick Viewer",          "SearchBar Helper",       "Old Game Demo",
        "Virus Shield Free", kDesktop + "Free Offers.url", kToolbar + "sbstart.exe", kNotes + "tnupdate.exe"};
    for (const QString& caption : ticked) {
        const POGLItem row = SoftwareRowOf(d.Form, caption);
        ASSERT_TRUE(row) << caption.toStdString();
        ToggleByKeys(d.Form->AdvResultsList1, row);
        ASSERT_EQ(row->iCheckState, 1) << caption.toStdString();
    }
    // Each row was checked as it was ticked; the total of eight shows that no other row was ticked
    // along with them.
    ASSERT_EQ(list->GetCheckedCount(), ticked.size());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepRestorePointQuery);
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepOptions);
    d.Click(d.Form->rdManual);
    d.Click(d.Form->rdNoHiveScrub);
    // Taken after the options are chosen, so whatever the wizard wrote on the earlier pages is not
    // counted as a change made by the removal.
    const QSet<QString> filesBefore = DriveFiles(FSample.Folder());
    const QSet<QString> registryBefore = RegistrySnapshot();
    // Must be in place before Next, which comes back only when the run is over; until then nobody
    // else answers the uninstallers' windows.
    TStandInPerson person(view);
    d.Next();

    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    // Both traces are printed with each failure from here to the end of the test, so a failed
    // check shows the log and the clicks that led to it.
    SCOPED_TRACE(all.toStdString());
    SCOPED_TRACE(person.Clicked.join(u'\n').toStdString());
    const TChange files = Changed(filesBefore, DriveFiles(FSample.Folder()));
    const TChange registry = Changed(registryBefore, RegistrySnapshot());

    // The person answered each uninstaller; nothing restarted the machine.
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("Tidy Notes 3.2 Uninstall: &Uninstall")));
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("Tidy Notes 3.2 Uninstall: &Close")));
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("SearchBar Helper Uninstall: I will restart later")));
    // The button's text is accepted with or without the ampersand that marks its access key.
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("Windows Installer: &Yes")) ||
                person.Clicked.contains(QStringLiteral("Windows Installer: Yes")))
        << "PhotoQuick went through Windows Installer";
    EXPECT_FALSE(person.Closed.isEmpty()) << "the toolbar's page was opened";
    EXPECT_TRUE(SessionEndJournal().empty());
    EXPECT_FALSE(person.DialogShot.isEmpty());
    // The runner watched, it did not click; every uninstaller there is started.
    EXPECT_TRUE(all.contains(QStringLiteral("Mode: Manual")));
    EXPECT_FALSE(all.contains(QStringLiteral("Click sent!")));
    // The largest signed 32-bit number, about 68 years in seconds: in manual mode the wait for a
    // person has practically no limit.
    EXPECT_TRUE(all.contains(QStringLiteral("with a timeout of 2147483647 sec")));
    QStringList notStarted;
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("Process not created: "))) notStarted << line;
    // Comparing the whole list checks two things at once: Old Game Demo's uninstaller could not be
    // started, and no other start failed.
    EXPECT_EQ(notStarted,
              QStringList({"Process not created: \"C:\\Program Files (x86)\\Old Game Demo\\unins000.exe\": "
                           "no such program file"}));
    // The results: four programs uninstalled (the one whose uninstaller is
    // gone by its left-overs), the security program refused and never started.
    for (const char* name : {"Tidy Notes 3.2", "PhotoQuick Viewer", "SearchBar Helper", "Old Game Demo"})
        EXPECT_TRUE(log.contains(InsertData(L.Infos[129], QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(log.contains(InsertData(L.Errors[180], QStringLiteral("Virus Shield Free"))));
    EXPECT_FALSE(all.contains(QStringLiteral("Uninstallation started for \"Virus Shield Free\"")));
    // The one failure is the refused security program. Old Game Demo is not counted here although
    // its uninstaller never ran, because its left-overs were removed.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed: 1")));
    EXPECT_FALSE(all.contains(QStringLiteral("Not removed: ")));
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 4);
    // Only the ticked desktop file counts; the files that vanished with the programs' folders do
    // not add to this number.
    EXPECT_EQ(d.Form->FFilesRemoved, 1);
    // The ticked Run value and Userinit part, and the Run values that started
    // the removed programs' files, which went with their left-overs.
    EXPECT_EQ(d.Form->FStartupsRemoved, 4);
    // The list reflects the outcome after the run: a refused program keeps its row, an uninstalled
    // one loses it.
    EXPECT_TRUE(SoftwareRowOf(d.Form, QStringLiteral("Virus Shield Free")));
    EXPECT_FALSE(SoftwareRowOf(d.Form, QStringLiteral("Tidy Notes 3.2")));

    // What went: the programs' folders, shortcuts, data folders, uninstall and
    // settings keys and the Run values of their removed files (and the
    // package Windows Installer cached for PhotoQuick), the ticked file, the
    // Run value and the Userinit part; nothing else.
    const QStringList goneFolders = {
        "/Program Files (x86)/Old Game Demo",
        "/Program Files (x86)/Tidy Notes",
        "/Program Files/PhotoQuick",
        "/ProgramData/Microsoft/Windows/Start Menu/Programs/PhotoQuick",
        "/users/Public/Desktop/PhotoQuick Viewer.lnk",
        "/users/user/AppData/Local/SearchBar Helper",
        "/users/user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/Tidy Notes Quick "
        "Start.lnk",
        "/users/user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tidy Notes",
        "/users/user/AppData/Roaming/Tidy Notes",
        "/users/user/Desktop/Free Offers.url",
        "/users/user/Desktop/Old Game Demo.lnk",
        "/users/user/Desktop/Tidy Notes.lnk",
        "/windows/Installer/4f2a1.msi",
        "/Program Files (x86)/Vexlo/Vexlo.log"};
    // The character after the place must be a space, which ends the path in a snapshot line, or a
    // slash, which leads below it. "/Program Files/PhotoQuick/a.exe" matches "/Program
    // Files/PhotoQuick", while "/Program Files/PhotoQuickOld" does not.
    const auto under = [](const QString& Line, const QStringList& Places) {
        return std::any_of(Places.begin(), Places.end(), [&](const QString& P) {
            return Line.startsWith(P + u' ') || Line.startsWith(P + u'/');
        });
    };
    // Checked in both directions: first that each gone line lies under a listed place, then that
    // each listed place lost something. A new left-over on the sample machine therefore needs an
    // entry in the list.
    for (const QString& line : files.Gone)
        EXPECT_TRUE(under(line, goneFolders)) << "gone: " << line.toStdString();
    for (const QString& folder : goneFolders)
        EXPECT_TRUE(std::any_of(files.Gone.begin(), files.Gone.end(),
                                [&](const QString& L) { return under(L, {folder}); }))
            << "still there: " << folder.toStdString();
    // What came: the program's own settings and log, and the copy NSIS's uninstaller leaves in the temp
    // folder.
    for (const QString& line : files.Came)
        EXPECT_TRUE(under(line, {"/Program Files (x86)/Vexlo", "/users/user/AppData/Local/Temp/~nsuA.tmp"}))
            << "came: " << line.toStdString();
    // Written as the snapshot spells key paths: lower case, short root names, and wow6432node
    // spelled out for the 32-bit view. Value names keep their own case, as in TidyNotesUpdate
    // below.
    const QStringList goneKeys = {
        "hkcu\\software\\microsoft\\windows\\currentversion\\uninstall\\searchbarhelper",
        "hklm\\software\\microsoft\\windows\\currentversion\\uninstall\\{6a1f3c52-9d0b-4e8f-a2c7-"
        "1b5d3e9f0a41}",
        "hklm\\software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\oldgamedemo",
        "hklm\\software\\wow6432node\\microsoft\\windows\\currentversion\\uninstall\\tidynotes",
        "hkcu\\software\\retro pixel\\old game demo", "hkcu\\software\\tidy software\\tidy notes",
        // The publishers' keys their settings keys left empty.
        "hkcu\\software\\retro pixel", "hkcu\\software\\tidy software"};
    const QString winlogon =
        QStringLiteral("hklm\\software\\microsoft\\windows nt\\currentversion\\winlogon");
    // Gives string data as the snapshot shows it: the UTF-16 bytes in hex, with the terminating
    // null included by the + 1. On a little-endian machine "C:" becomes 43003a000000, six bytes
    // for two characters and the null.
    const auto utf16 = [](const QString& Text) {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(Text.utf16()), (Text.size() + 1) * 2).toHex());
    };
    // A value line reads key, name, type and data, split by bars; type 1 is REG_SZ. An edited
    // value appears as its old line gone and its new line come, so both texts are needed.
    const QString userinitBefore = QStringLiteral("VAL ") + winlogon + "|Userinit|1|" +
                                   utf16("C:\\windows\\system32\\userinit.exe," + kToolbar + "sbstart.exe,");
    const QString userinitAfter =
        QStringLiteral("VAL ") + winlogon + "|Userinit|1|" + utf16("C:\\windows\\system32\\userinit.exe,");
    // A gone line is accepted if it is a listed key, a value directly in one, or a subkey of one.
    // A value inside a subkey passes only if that subkey is listed too, as "retro pixel\old game
    // demo" is next to "retro pixel".
    for (const QString& line : registry.Gone) {
        const bool inKey = std::any_of(goneKeys.begin(), goneKeys.end(), [&](const QString& K) {
            return line == "KEY " + K || line.startsWith("VAL " + K + u'|') ||
                   line.startsWith("KEY " + K + u'\\');
        });
        // Userinit must match to the last byte. The three Run values are matched by key and name
        // only, so their data may change without touching this test.
        const bool value =
            line == userinitBefore ||
            line.startsWith(QLatin1String(
                "VAL "
                "hklm\\software\\wow6432node\\microsoft\\windows\\currentversion\\run|TidyNotesUpdate|")) ||
            line.startsWith(QLatin1String(
                "VAL hklm\\software\\microsoft\\windows\\currentversion\\run|PhotoQuickTray|")) ||
            line.startsWith(QLatin1String(
                "VAL hkcu\\software\\microsoft\\windows\\currentversion\\run|SearchBarUpdater|"));
        EXPECT_TRUE(inKey || value) << "gone: " << line.toStdString();
    }
    EXPECT_TRUE(registry.Gone.contains(userinitBefore));
    // Equality with a one-line list also proves that the removal added or rewrote nothing else in
    // the registry the snapshot covers.
    EXPECT_EQ(registry.Came, QStringList({userinitAfter}))
        << "written back without the part, in its own type";
    for (const QString& key : goneKeys)
        EXPECT_TRUE(registry.Gone.contains("KEY " + key)) << key.toStdString();

    // No registry cleaning: from the removal straight to the end.
    EXPECT_FALSE(d.LoggedSteps().contains(StepName(kStepHiveScrubReady)));
    EXPECT_EQ(d.Boxes.size(), 1);
    // The window is already gone when Next returns, so that one call took the wizard to its end.
    EXPECT_FALSE(d.Form->isVisible());
}

// The same road, but the person presses Cancel in SearchBar Helper's
// uninstaller: the toolbar stays installed, nothing of it is removed, it does
// not count as uninstalled, and the log says so.
TEST_F(RemovalSampleTest, ACancelledUninstallKeepsTheProgramOnTheManualRoad) {
    TWindowTableView view;
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    TAdvOutlookList* list = d.Form->AdvResultsList1;
    d.Key(Qt::Key_N, Qt::ControlModifier, list->List());
    // Tidy Notes is the counterpart: it shows that a cancelled uninstaller holds back its own
    // program only and does not stop the run.
    for (const QString& caption : {QStringLiteral("Tidy Notes 3.2"), QStringLiteral("SearchBar Helper")}) {
        const POGLItem row = SoftwareRowOf(d.Form, caption);
        ASSERT_TRUE(row) << caption.toStdString();
        ToggleByKeys(d.Form->AdvResultsList1, row);
    }
    ASSERT_EQ(list->GetCheckedCount(), 2);
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepRestorePointQuery);
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepOptions);
    d.Click(d.Form->rdManual);
    d.Click(d.Form->rdNoHiveScrub);
    TStandInPerson person(view);
    // Has to be set before Next, since the uninstaller's window is answered inside that call.
    person.DeclineIn = {QStringLiteral("SearchBar Helper")};
    d.Next();

    const QStringList log = d.LogTexts();
    const QString all = log.join(u'\n');
    SCOPED_TRACE(all.toStdString());
    SCOPED_TRACE(person.Clicked.join(u'\n').toStdString());
    EXPECT_TRUE(person.Clicked.contains(QStringLiteral("SearchBar Helper Uninstall: Cancel")));
    EXPECT_FALSE(person.Clicked.contains(QStringLiteral("SearchBar Helper Uninstall: I will restart later")));
    // Tidy Notes went; the toolbar is all there.
    EXPECT_TRUE(log.contains(InsertData(L.Infos[129], QStringLiteral("Tidy Notes 3.2"))));
    EXPECT_FALSE(log.contains(InsertData(L.Infos[129], QStringLiteral("SearchBar Helper"))));
    EXPECT_TRUE(all.contains(QStringLiteral("Still installed: \"SearchBar Helper\"")));
    EXPECT_TRUE(all.contains(QStringLiteral("\"SearchBar Helper\" could not be uninstalled: ")));
    // Two were ticked: one counts as uninstalled, and the cancelled one as the single failure in
    // the log.
    EXPECT_EQ(d.Form->FSoftwareUninstalled, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Failed: 1")));
    EXPECT_TRUE(SoftwareRowOf(d.Form, QStringLiteral("SearchBar Helper")));
    for (const char* file : {"uninstall.exe", "updater.exe", "sbstart.exe"})
        EXPECT_TRUE(Exists(kToolbar + QString::fromLatin1(file))) << file;
    // Starts at zero so that the close below is skipped if the open fails; the expectation does
    // not end the test.
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyExW(
                  HKEY_CURRENT_USER,
                  QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\SearchBarHelper"),
                  0, KEY_READ, &key),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
    // This Run value goes in the first test together with the toolbar's files; here the files
    // stay, so it must stay as well.
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER,
                            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("SearchBarUpdater")));
    EXPECT_FALSE(Exists(kNotes + "tidynotes.exe"));
    EXPECT_TRUE(SessionEndJournal().empty());
}

}  // namespace
