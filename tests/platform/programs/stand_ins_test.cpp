// The scripts of tests/support run through plain Win32 calls, as the
// uninstaller's driving will run them, and the machine's changes checked.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <map>

#include "platform/environment.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/registry_api.h"
#include "platform/threads.h"
#include "platform/win_registry_types.h"
#include "platform/window_view.h"
#include "program_fixtures.h"
#include "support/machine_fixture.h"
#include "support/stand_in_scripts.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"
#include "support/windows/scripted_person.h"

namespace {

// The folder name contains a space, so the NSIS tests put quotes around the uninstaller's path
// when they start it.
const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

TRemoval AcmeNote() {
    TRemoval removal;
    removal.Files = {kFolder + QStringLiteral("\\AcmeNote.exe"), kFolder + QStringLiteral("\\uninstall.exe")};
    removal.Folders = {kFolder};
    // The second key is the parent of the Settings key that AcmeNoteInstalled writes, so removing
    // it has to take subkeys along.
    removal.Keys = {kUninstallKey, QStringLiteral("HKLM\\Software\\AcmeNote")};
    // The Run key is shared with other programs, so a single value is named here and not the key.
    removal.Values = {{QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                       QStringLiteral("AcmeNote")}};
    return removal;
}

void AcmeNoteInstalled(TMachineFixture& M) {
    M.Windows7()
        .File(kFolder + QStringLiteral("\\AcmeNote.exe"), "MZ")
        .File(kFolder + QStringLiteral("\\readme.txt"), "hello")
        .Value(kUninstallKey, QStringLiteral("DisplayName"), QStringLiteral("AcmeNote"))
        .Value(QStringLiteral("HKLM\\Software\\AcmeNote\\Settings"), QStringLiteral("Theme"),
               QStringLiteral("dark"))
        .Value(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
               QStringLiteral("AcmeNote"), QStringLiteral("x"))
        .Value(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
               QStringLiteral("Other"), QStringLiteral("y"));
}

// Splits the path at its first backslash: "HKLM\Software\AcmeNote" opens "Software\AcmeNote" under
// HKEY_LOCAL_MACHINE. A path that does not begin with HKCU is looked up under HKEY_LOCAL_MACHINE,
// whatever its first part says.
bool KeyExists(const QString& Path) {
    HKEY key = 0;
    const HKEY root = Path.startsWith(QLatin1String("HKCU")) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // Every failure to open counts as a missing key, not just "not found". No registry view is
    // named, so the caller's default view is read.
    if (RegOpenKeyExW(root, Path.section(u'\\', 1), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// False means that the key or the value is missing. A test that wants to know that just the value
// went has to check a neighbouring value of the same key too.
bool ValueExists(const QString& Key, const QString& Name) {
    HKEY key = 0;
    const HKEY root = Key.startsWith(QLatin1String("HKCU")) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(root, Key.section(u'\\', 1), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    // With no buffer and no size the query copies no data and just reports whether the value is
    // there.
    const bool found = RegQueryValueExW(key, Name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// Expands with the environment of the test's own process. The call's result is not checked, so a
// failed expansion shows up later as a path that does not exist.
QString Expand(const QString& Text) {
    QString out;
    ExpandEnvironmentStringsW(Text, &out, 32768);
    return out;
}

// Lets the programs run until the process ends or the time passes.
bool WaitForPid(DWORD Pid, DWORD Milliseconds) {
    // SYNCHRONIZE is the right that the wait needs. Any failure to open counts as ended, so
    // callers first make sure the id came from a window that existed.
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, 0, Pid);
    if (!process) return true;  // already gone
    const bool ended = WaitForSingleObject(process, Milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Gives 0 when the call fills in no id, as for a window already destroyed. Callers that need the
// id after a window closes therefore fetch it beforehand.
DWORD PidOf(HWND Window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(Window, &pid);
    return pid;
}

// Compares the whole caption, ampersand included, and looks at neither visibility nor the enabled
// state, so hidden and disabled controls are found as well. With equal captions the first in the
// order of Descendants wins; 0 means none matched.
HWND ChildCaptioned(HWND Window, const QString& Caption) {
    for (HWND child : Descendants(Window))
        if (WindowText(child) == Caption) return child;
    return 0;
}

// True for folders as well as files, since both have attributes.
bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// The visible texts a person reads in a window, buttons first as the table lists them.
QStringList VisibleTexts(HWND Window) {
    QStringList texts;
    // Hidden controls keep their captions, so without the visibility test the hidden branding
    // texts would be listed too.
    for (HWND child : Descendants(Window))
        if (IsWindowVisible(child) && !WindowText(child).isEmpty()) texts << WindowText(child);
    return texts;
}

// Presses the last page's button: the program showing the window ends with 0, and its window with it.
void PressAndEnd(HWND Window, const QString& Caption) {
    DWORD pid = 0;
    GetWindowThreadProcessId(Window, &pid);
    // Opened before the press: once the program has ended its id may no longer open, while a
    // handle held from before keeps the exit code readable.
    const HANDLE program = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, 0, pid);
    // A failed ASSERT leaves just this helper and the calling test runs on, so the callers use it
    // as their last step.
    ASSERT_NE(program, 0u);
    ASSERT_TRUE(ClickCaption(Window, Caption));
    EXPECT_EQ(WaitForSingleObject(program, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(program), 0u);
    EXPECT_FALSE(IsWindow(Window));
    CloseHandle(program);
}

}  // namespace

TEST(NsisLikeUninstaller, CopiesItselfToTempStartsTheCopyAndEndsAtOnce) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    // The quotes keep the path with its space together as one argument.
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok) << first.Error << " " << CreateProcessFailureReason().toStdString();
    ASSERT_EQ(WaitForSingleObject(first.Info.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(first.Info.hProcess), 0u);
    // The first process shows no window of its own; the pages belong to the copy, which has
    // another process id.
    EXPECT_TRUE(TopLevelWindows(first.Info.dwProcessId).empty());

    const QString copy = Expand(NsisCopyPath());
    EXPECT_TRUE(Exists(copy)) << copy.toStdString();
    // The copy runs, with the installation folder on its command line.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the structure's size is filled in first.
    entry.dwSize = sizeof(entry);
    DWORD copyPid = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.szExeFile == QLatin1String("Un.exe")) copyPid = entry.th32ProcessID;
    CloseHandle(snapshot);
    ASSERT_NE(copyPid, 0u);
    // The limited right is enough to ask for the image path and the exit code; SYNCHRONIZE is
    // added for waiting.
    const HANDLE copyProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, 0, copyPid);
    ASSERT_NE(copyProcess, 0u);
    QString image;
    // Counted in characters: the room available going in, the length of the path coming out.
    DWORD size = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(copyProcess, 0, &image, &size));
    // Windows paths ignore case, and the expanded path and the process's own image path need not
    // agree in it.
    EXPECT_EQ(image.compare(copy, Qt::CaseInsensitive), 0) << image.toStdString();
    // 0 means that the copy reached the point of waiting for input within the time, so it is up
    // and running, not just created.
    EXPECT_EQ(WaitForInputIdle(copyProcess, 1000), 0u);
    CloseHandle(copyProcess);
}

namespace {

// The running processes of that file name: their image files, lower-cased, by id.
std::map<DWORD, QString> ImagesNamed(const QString& Name) {
    // Keyed by process id so that two processes running the same file stay two entries.
    std::map<DWORD, QString> images;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // The snapshot gives the file name without its folder, so this finds the copies of all
        // folders; which folder each runs from takes the query below. The comparison is
        // case-sensitive.
        if (entry.szExeFile != Name) continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, 0, entry.th32ProcessID);
        QString image;
        // Set anew for each process, because the query overwrites it with the length of the path
        // it returned.
        DWORD size = MAX_PATH;
        // A process that ended between the snapshot and this point cannot be opened and is left
        // out of the result.
        if (process && QueryFullProcessImageNameW(process, 0, &image, &size))
            images[entry.th32ProcessID] = image.toLower();
        if (process) CloseHandle(process);
    }
    CloseHandle(snapshot);
    return images;
}

// Process ids follow the order of starting, not the folder letters. Sorting by path lets the tests
// compare with a fixed list: a copy in ~nsuA.tmp comes before one in ~nsuB.tmp even if it started
// later.
QStringList Images(const std::map<DWORD, QString>& Running) {
    QStringList images;
    for (const auto& [pid, image] : Running) images << image;
    images.sort();
    return images;
}

}  // namespace

// A run ended before its copy could go leaves the copy in the temp folder:
// the next start removes such copies, and moves on to the next folder while
// an earlier copy still runs, as NSIS does.
TEST(NsisLikeUninstaller, ANewStartRemovesTheCopiesOfEndedRunsAndKeepsARunningOne) {
    const QString temp = QStringLiteral("C:\\users\\user\\AppData\\Local\\Temp\\");
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    // Copies an ended run left, and what is no copy of the uninstaller.
    m.File(temp + "~nsuA.tmp\\Un.exe", "left by a killed run")
        .File(temp + "~nsuC.tmp\\Un.exe", "left by a killed run")
        .File(temp + "~nsuD.tmp\\Un.exe", "left by a killed run")
        .File(temp + "~nsuD.tmp\\notes.txt", "another file")
        .File(temp + "~nsuA.old\\Un.exe", "not a place of the copy")
        .File(temp + "Un.exe", "not a place of the copy")
        // What a run ended in the middle of its copy left: the copy's save temporary.
        .File(temp + "~nsuA.tmp\\.Un.exe.~1a2b3c4d", "half a copy")
        .File(temp + "~nsuE.tmp\\.Un.exe.~9f", "half a copy")
        .File(temp + "~nsuE.tmp\\.notes.txt.~9f", "another file's")
        .File(temp + "~nsuF.tmp\\.Un.exe.~keep", "no save temporary");
    m.Open();
    // The files above are planted under a fixed path. If the programs' %TEMP% were another folder,
    // the checks below would look at files no start was meant to touch.
    ASSERT_EQ(Expand(QStringLiteral("%TEMP%\\")).toLower(), temp.toLower());
    const QString uninstaller = QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder);

    TStarted first;
    StartProgram(first, uninstaller);
    ASSERT_TRUE(first.Ok) << first.Error;
    ASSERT_EQ(WaitForSingleObject(first.Info.hProcess, 5000), WAIT_OBJECT_0);
    // Lower-cased to match what ImagesNamed returns. It still serves as a path, since lookups
    // ignore case.
    const QString copyA = (temp + "~nsuA.tmp\\Un.exe").toLower();
    EXPECT_EQ(Images(ImagesNamed("Un.exe")), QStringList({copyA}));
    // The planted file held "left by a killed run", so this beginning shows that the old file was
    // replaced by a fresh copy and not just left in place.
    EXPECT_TRUE(m.ReadHost(copyA).startsWith("VEXLO STAND-IN")) << m.ReadHost(copyA).left(40).toStdString();
    EXPECT_FALSE(Exists(temp + "~nsuC.tmp\\Un.exe"));
    // This folder held nothing but the old copy and goes with it, while ~nsuD.tmp has to stay
    // because notes.txt is still in it.
    EXPECT_FALSE(Exists(temp + "~nsuC.tmp"));
    EXPECT_FALSE(Exists(temp + "~nsuD.tmp\\Un.exe"));
    EXPECT_EQ(m.ReadHost(temp + "~nsuD.tmp\\notes.txt"), "another file");
    // The names ~nsuA.old and the temp folder itself do not fit the pattern of the copy's folders,
    // so a file called Un.exe there is not the uninstaller's to delete.
    EXPECT_EQ(m.ReadHost(temp + "~nsuA.old\\Un.exe"), "not a place of the copy");
    EXPECT_EQ(m.ReadHost(temp + "Un.exe"), "not a place of the copy");
    // The two temporaries that go are named after Un.exe and end in hexadecimal digits, ~1a2b3c4d
    // and ~9f. The two that stay each miss one part: .notes.txt.~9f belongs to another file, and
    // "keep" is not a hexadecimal number.
    EXPECT_FALSE(Exists(temp + "~nsuA.tmp\\.Un.exe.~1a2b3c4d"));
    EXPECT_FALSE(Exists(temp + "~nsuE.tmp\\.Un.exe.~9f"));
    EXPECT_EQ(m.ReadHost(temp + "~nsuE.tmp\\.notes.txt.~9f"), "another file's");
    EXPECT_EQ(m.ReadHost(temp + "~nsuF.tmp\\.Un.exe.~keep"), "no save temporary");

    // The first copy still runs: the second start leaves it and copies itself to the next folder.
    TStarted second;
    StartProgram(second, uninstaller);
    ASSERT_TRUE(second.Ok) << second.Error;
    ASSERT_EQ(WaitForSingleObject(second.Info.hProcess, 5000), WAIT_OBJECT_0);
    // ~nsuB.tmp was not among the planted folders, so the letter after A is free and the search
    // stops there.
    const QString copyB = (temp + "~nsuB.tmp\\Un.exe").toLower();
    EXPECT_EQ(Images(ImagesNamed("Un.exe")), QStringList({copyA, copyB}));
    EXPECT_TRUE(Exists(copyA));

    // The first copy is killed: the third start removes what it left and takes its folder again.
    DWORD pid = 0;
    // Both running copies are called Un.exe, so the one to kill is picked by its full path.
    for (const auto& [id, image] : ImagesNamed("Un.exe"))
        if (image == copyA) pid = id;
    const HANDLE killed = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, 0, pid);
    ASSERT_NE(killed, 0u);
    ASSERT_TRUE(TerminateProcess(killed, 1));
    // TerminateProcess may return before the process is gone, so the end is awaited before the
    // running images are listed again.
    ASSERT_EQ(WaitForSingleObject(killed, 1000), WAIT_OBJECT_0);
    CloseHandle(killed);
    EXPECT_EQ(Images(ImagesNamed("Un.exe")), QStringList({copyB}));
    m.File(copyA, "left by a killed run");
    TStarted third;
    StartProgram(third, uninstaller);
    ASSERT_TRUE(third.Ok) << third.Error;
    ASSERT_EQ(WaitForSingleObject(third.Info.hProcess, 5000), WAIT_OBJECT_0);
    // The third start goes back to the A folder and does not go on to C: the search begins at the
    // first letter again, and A no longer has a running copy.
    EXPECT_EQ(Images(ImagesNamed("Un.exe")), QStringList({copyA, copyB}));
    EXPECT_TRUE(m.ReadHost(copyA).startsWith("VEXLO STAND-IN"));
}

// Follows one window from welcome to finish page and checks that the machine changes when the
// progress bar is done, not before.
TEST(NsisLikeUninstaller, WalksItsPagesAndRemovesTheProgram) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok);
    WaitForSingleObject(first.Info.hProcess, 5000);
    // The copy is a separate program and needs time to run before its window can be found.
    Sleep(100);

    // The welcome page.
    HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    // "#32770" is the window class that Windows gives to dialogs.
    EXPECT_EQ(ClassOf(window), QStringLiteral("#32770"));
    const std::vector<HWND> children = Descendants(window);
    // The checks below index the children by position, with Back at 0, Next at 1 and Cancel at 2,
    // so a shorter list has to stop the test here.
    ASSERT_GE(children.size(), 4u);
    EXPECT_EQ(WindowText(children[0]), QString());
    EXPECT_FALSE(IsWindowVisible(children[0]));  // the hidden, empty Back button
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Next >", "Cancel"}));
    // The button type is a number in the low bits of the style, not a single flag, so it is masked
    // out and compared as a whole.
    EXPECT_EQ(GetWindowLongW(children[1], GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));
    // The page's contents sit in a dialog nested in the window, hence exactly one child of the
    // dialog class. The branding text occurs twice and is hidden both times.
    int brandings = 0, dialogs = 0;
    for (HWND child : children) {
        if (WindowText(child) == QLatin1String("Nullsoft Install System v3.08")) {
            ++brandings;
            EXPECT_FALSE(IsWindowVisible(child));
        }
        if (ClassOf(child) == QLatin1String("#32770")) ++dialogs;
    }
    EXPECT_EQ(brandings, 2);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(VisibleTexts(window).contains(QStringLiteral("Welcome to the AcmeNote Uninstall Wizard")));

    // Next: the confirmation page, in the same window, its caption with a
    // trailing blank; the hidden button is now Back and Next is Uninstall, the same windows.
    const HWND back = children[0], next = children[1], cancel = children[2];
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Next >")));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(WindowText(window), QStringLiteral("AcmeNote Uninstall "));
    EXPECT_EQ(ButtonCaptions(window), QStringList({"< &Back", "&Uninstall", "Cancel"}));
    EXPECT_EQ(WindowText(back), QStringLiteral("< &Back"));
    EXPECT_TRUE(IsWindowVisible(back));
    EXPECT_EQ(WindowText(next), QStringLiteral("&Uninstall"));
    EXPECT_EQ(GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));
    EXPECT_EQ(WindowText(cancel), QStringLiteral("Cancel"));
    // Back and Next again.
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("< &Back")));
    // Going back restores the caption and hides the Back button again, so the pages can be walked
    // more than once.
    EXPECT_EQ(WindowText(next), QStringLiteral("&Next >"));
    EXPECT_FALSE(IsWindowVisible(back));
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Next >")));

    // Uninstall: the progress page fills over virtual time, nothing to press.
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Uninstall")));
    EXPECT_EQ(ButtonCaptions(window), QStringList({"Show &details"}));
    // A progress bar has no caption to search for, so it is found by its class.
    HWND bar = 0;
    for (HWND child : Descendants(window))
        if (ClassOf(child) == QLatin1String("msctls_progress32")) bar = child;
    ASSERT_NE(bar, 0u);
    // Stops partway: after 1000 ms the bar has moved but is not full, and the program file is
    // still there. The files go at the end of the progress, not at its start.
    Sleep(1000);
    const LRESULT half = SendMessageW(bar, PBM_GETPOS, 0, 0);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 30000);
    EXPECT_TRUE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    // 1000 + 1200 = 2200 ms have now passed since the press, which is beyond the end of the bar.
    Sleep(1200);

    // The finish page: the program is gone from the machine, and a close request is ignored.
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Finish"}));
    EXPECT_FALSE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    EXPECT_FALSE(Exists(kFolder));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(QStringLiteral("HKLM\\Software\\AcmeNote")));
    EXPECT_FALSE(ValueExists(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("AcmeNote")));
    // The neighbouring value proves that the Run key itself survived and that the value above was
    // removed on its own.
    EXPECT_TRUE(ValueExists(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("Other")));
    // The message is posted, so the program needs the pause below to handle it before the window
    // is checked.
    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(100);
    EXPECT_TRUE(IsWindow(window));

    PressAndEnd(window, QStringLiteral("&Finish"));
}

// The classic pages: no welcome and no finish page, "&Close" once the bar is full.
TEST(NsisClassicUninstaller, UninstallThenProgressThenClose) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisClassicUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok);
    ASSERT_EQ(WaitForSingleObject(first.Info.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(TopLevelWindows(first.Info.dwProcessId).empty())
        << "the copy in the temp folder shows the pages";
    Sleep(100);
    const HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    // The confirmation is the first page here, so the first press already starts the removal.
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Uninstall", "Cancel"}));
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Uninstall")));
    EXPECT_EQ(WindowText(window), QStringLiteral("AcmeNote Uninstall "));
    EXPECT_EQ(ButtonCaptions(window), QStringList({"Show &details"})) << "Close waits for the bar";
    EXPECT_TRUE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    Sleep(2200);
    // The details button stays beside Close, so a full bar is recognised by the button that was
    // added, not by one that disappeared.
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Close", "Show &details"}));
    EXPECT_TRUE(VisibleTexts(window).contains(QStringLiteral("Completed")));
    EXPECT_FALSE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    EXPECT_FALSE(Exists(kFolder));
    PressAndEnd(window, QStringLiteral("&Close"));
}

// Nothing in the test's own flow presses a button. The presses have to happen while the test is
// blocked in a wait, as they would with a program waiting for an uninstaller.
TEST(NsisLikeUninstaller, IsAnsweredByAScriptedPersonWhileTheProgramWaits) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TScriptedPerson person;
    // The captions are given both without the ampersand ("Next >" for "&Next >") and with it. The
    // presses are set up before the start, since the test cannot act once it waits.
    person.Press(QStringLiteral("Next >"), 1000)
        .Press(QStringLiteral("&Uninstall"), 2000)
        .Press(QStringLiteral("&Finish"), 6000);
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok);
    // Needs no press: the first process ends by itself once its copy is started.
    WaitForSingleObject(first.Info.hProcess, INFINITE);
    Sleep(10);
    const HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    const qint64 start = TestClock().Elapsed();
    // Has no time limit and returns because the last press ends the copy.
    EXPECT_TRUE(WaitForPid(PidOf(window), INFINITE));
    EXPECT_EQ(person.Record(), QStringList({"pressed Next >", "pressed &Uninstall", "pressed &Finish"}));
    // The limit fits a last press at 6000 ms on one common timeline. Were 1000, 2000 and 6000
    // added up, the end would come at 9000 ms.
    EXPECT_LT(TestClock().Elapsed() - start, 6100);
    EXPECT_FALSE(Exists(kFolder));
    EXPECT_TRUE(TopLevelWindows().empty());
}

// One answer to the opening question. Removed selects the path through the test, with or without
// progress form and final box, and says whether the program should be gone at the end.
struct TInnoCase {
    const char* Answer;
    DWORD ExitCode;
    bool Removed;
};

TEST(InnoLikeUninstaller, AsksShowsItsProgressAndEndsWithAnOkBox) {
    // Each answer gets a machine of its own, as the fixture lives inside the loop; what "&Yes"
    // removes is there again for "&No".
    for (const TInnoCase& c : {TInnoCase{"&Yes", 0, true}, TInnoCase{"&No", 1, false}}) {
        TMachineFixture m;
        AcmeNoteInstalled(m);
        m.StandIn(kFolder + QStringLiteral("\\unins000.exe"), InnoLikeUninstaller(AcmeNote()));
        m.Open();
        TStarted first;
        StartProgram(first, kFolder + QStringLiteral("\\unins000.exe"));
        ASSERT_TRUE(first.Ok);
        // The first phase waits for its copy, and shows nothing itself.
        EXPECT_EQ(WaitForSingleObject(first.Info.hProcess, 1000), WAIT_TIMEOUT);
        EXPECT_TRUE(TopLevelWindows(first.Info.dwProcessId).empty());
        EXPECT_TRUE(Exists(Expand(InnoCopyPath())));
        const HWND ask = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
        ASSERT_NE(ask, 0u) << c.Answer;
        // Fetched while the question is still open; the id is needed after the answer to find the
        // copy's other windows and to wait for its end.
        const DWORD pid = PidOf(ask);
        EXPECT_EQ(ClassOf(ask), QStringLiteral("#32770"));
        EXPECT_EQ(ButtonCaptions(ask), QStringList({"&Yes", "&No"}));
        const HWND text = ChildCaptioned(
            ask,
            QStringLiteral("Are you sure you want to completely remove AcmeNote and all of its components?"));
        ASSERT_NE(text, 0u);
        // With SS_NOPREFIX an ampersand in the text is shown as it stands and does not underline
        // the next letter, which matters for program names that contain one.
        EXPECT_EQ(GetWindowLongW(text, GWL_STYLE) & LONG(SS_NOPREFIX), LONG(SS_NOPREFIX));
        PostMessageW(ask, WM_CLOSE, 0, 0);  // a Yes/No box has no close
        Sleep(10);
        ASSERT_TRUE(IsWindow(ask));
        ASSERT_TRUE(ClickCaption(ask, QString::fromUtf8(c.Answer)));
        if (c.Removed) {
            EXPECT_FALSE(IsWindow(ask));
            // The form has the same caption as the question. The search works because the question
            // is already gone, and the class below confirms that it is another window.
            const HWND progress = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
            ASSERT_NE(progress, 0u);
            EXPECT_EQ(ClassOf(progress), QStringLiteral("TUninstallProgressForm"));
            EXPECT_TRUE(ButtonCaptions(progress).isEmpty());  // its Cancel is disabled
            Sleep(2100);
            const std::vector<HWND> windows = TopLevelWindows(pid);
            // Has to hold before the first entry is used: the final box and the progress form
            // behind it are both open.
            ASSERT_EQ(windows.size(), 2u);
            const HWND done = windows[0];  // the box is in front of the form
            EXPECT_EQ(ButtonCaptions(done), QStringList({"OK"}));
            // OK ends the copy, and then the first phase, all within one wait for the first phase.
            const HWND ok = ChildCaptioned(done, QStringLiteral("OK"));
            ASSERT_NE(ok, 0u);
            // Posted, not clicked through ClickCaption, so that the press is still waiting to be
            // handled when the wait below begins. The point 5,5 lies inside the button, in its own
            // coordinates.
            PostMessageW(ok, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5));
            PostMessageW(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            EXPECT_EQ(WaitForSingleObject(first.Info.hProcess, INFINITE), WAIT_OBJECT_0);
        }
        EXPECT_TRUE(WaitForPid(pid, 1000)) << c.Answer;
        // A timeout of 0 just asks: when the copy has ended, the first phase must have ended too.
        EXPECT_EQ(WaitForSingleObject(first.Info.hProcess, 0), WAIT_OBJECT_0) << c.Answer;
        // The first phase ends with 0 after "&No" as well, so its exit code does not tell whether
        // anything was removed; the files and the key do.
        EXPECT_EQ(ExitCodeOf(first.Info.hProcess), 0u) << c.Answer;
        EXPECT_TRUE(TopLevelWindows().empty()) << c.Answer;
        EXPECT_EQ(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")), !c.Removed) << c.Answer;
        EXPECT_EQ(KeyExists(kUninstallKey), !c.Removed) << c.Answer;
    }
}

// One msiexec command line and its expected outcome. Removed also decides whether a progress
// window must appear.
struct TMsiCase {
    const char* Why;
    const char* Arguments;
    const char* Answer;  // the button pressed in "Windows Installer"; nullptr: no question expected
    DWORD ExitCode;
    bool Removed;
};

// The non-zero codes are Windows Installer's own: 1602 for a removal the user cancelled, 1605 for
// a product that is not installed and 1639 for an invalid command line. The switches are tried in
// both cases and spellings.
const TMsiCase kMsiCases[] = {
    {"/X asks first", "/X{11111111-2222-3333-4444-555555555555}", "&Yes", 0, true},
    {"/X answered No", "/X{11111111-2222-3333-4444-555555555555}", "&No", 1602, false},
    {"/X in lower case", "/x{11111111-2222-3333-4444-555555555555}", "&Yes", 0, true},
    {"/uninstall asks too", "/uninstall {11111111-2222-3333-4444-555555555555}", "&Yes", 0, true},
    {"/passive asks nothing", "/X{11111111-2222-3333-4444-555555555555} /passive /norestart", nullptr, 0,
     true},
    {"/I of an installed product changes nothing", "/I{11111111-2222-3333-4444-555555555555}", nullptr, 0,
     false},
    {"an unknown product", "/X{99999999-2222-3333-4444-555555555555}", nullptr, 1605, false},
    {"no product at all", "", nullptr, 1639, false},
};

TEST(MsiexecStandIn, RemovesAProductBehindWindowsQuestionAndProgress) {
    TMsiProduct product;
    product.Code = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    product.Removal = AcmeNote();
    // Narrowed to one file. The folder entry is cleared because removing the folder would take
    // readme.txt with it, and that file has to be there at the end of each case.
    product.Removal.Files = {kFolder + QStringLiteral("\\AcmeNote.exe")};
    product.Removal.Values.clear();
    product.Removal.Folders.clear();
    for (const TMsiCase& c : kMsiCases) {
        TMachineFixture m;
        AcmeNoteInstalled(m);
        for (const char* folder :
             {"C:\\windows\\system32\\msiexec.exe", "C:\\windows\\syswow64\\msiexec.exe"})
            m.StandIn(QString::fromLatin1(folder), MsiexecStandIn({product}));
        m.Open();
        TStarted started;
        StartProgram(started, QStringLiteral("MsiExec.exe %1").arg(QString::fromLatin1(c.Arguments)));
        ASSERT_TRUE(started.Ok) << c.Why << CreateProcessFailureReason().toStdString();
        Sleep(10);
        const HWND ask = WindowCaptioned(QStringLiteral("Windows Installer"));
        // Checks both directions: a question that is missing and a question that should not have
        // been asked.
        EXPECT_EQ(ask != 0, c.Answer != nullptr) << c.Why;
        if (ask && c.Answer) {
            EXPECT_EQ(ButtonCaptions(ask), QStringList({"&Yes", "&No"})) << c.Why;
            ClickCaption(ask, QString::fromUtf8(c.Answer));
        }
        if (c.Removed) {
            // The progress window carries the product's name, while the question was titled
            // "Windows Installer".
            const HWND progress = WindowCaptioned(QStringLiteral("AcmeNote"));
            ASSERT_NE(progress, 0u) << c.Why;
            EXPECT_TRUE(ButtonCaptions(progress).isEmpty()) << c.Why;
        }
        EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 10000), WAIT_OBJECT_0) << c.Why;
        EXPECT_EQ(ExitCodeOf(started.Info.hProcess), c.ExitCode) << c.Why;
        EXPECT_EQ(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")), !c.Removed) << c.Why;
        EXPECT_EQ(KeyExists(kUninstallKey), !c.Removed) << c.Why;
        EXPECT_TRUE(Exists(kFolder + QStringLiteral("\\readme.txt")))
            << c.Why;  // what the product does not name stays
    }
}

// One way of answering the restart question. First applies to the radio buttons; the message box
// is answered by its button alone.
struct TRestartCase {
    const char* Why;
    TRestartQuestion Question;
    const char* First;   // pressed before the answer, or nullptr
    const char* Answer;  // the button that ends the program
    bool Restart;
};

TEST(RestartQuestionUninstaller, RestartsOnlyWhenAskedTo) {
    const TRestartCase cases[] = {
        {"reboot now is checked", TRestartQuestion::Radios, nullptr, "&Finish", true},
        {"reboot later chosen", TRestartQuestion::Radios, "I want to manually reboot later", "&Finish",
         false},
        {"the box answered Yes", TRestartQuestion::MessageBox, nullptr, "&Yes", true},
        {"the box answered No", TRestartQuestion::MessageBox, nullptr, "&No", false},
    };
    for (const TRestartCase& c : cases) {
        // The journal is read through free functions and not through the fixture, so it is emptied
        // for each case. An entry left by "&Yes" would make the "&No" case count one restart where
        // none is expected.
        ClearSessionEndJournal();
        TMachineFixture m;
        AcmeNoteInstalled(m);
        m.StandIn(QStringLiteral("C:\\tools\\unins.exe"), RestartQuestionUninstaller(AcmeNote(), c.Question));
        m.Open();
        TStarted started;
        StartProgram(started, QStringLiteral("C:\\tools\\unins.exe"));
        ASSERT_TRUE(started.Ok);
        Sleep(10);
        // at() throws on an empty list, so a program without a window fails the test here and does
        // not pass on a bad handle.
        HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
        if (c.Question == TRestartQuestion::Radios) {
            ClickCaption(window, QStringLiteral("&Next >"));
            ClickCaption(window, QStringLiteral("&Uninstall"));
            Sleep(2100);
            const HWND now = ChildCaptioned(window, QStringLiteral("Reboot now"));
            const HWND later = ChildCaptioned(window, QStringLiteral("I want to manually reboot later"));
            ASSERT_NE(now, 0u);
            // The dialog code tells what kind of control this is, which is how a radio button can
            // be told from an ordinary push button without knowing its caption.
            EXPECT_EQ(SendMessageW(now, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON, DLGC_RADIOBUTTON);
            // "Reboot now" is chosen from the start, so pressing Finish without touching anything
            // restarts the machine.
            EXPECT_EQ(SendMessageW(now, BM_GETCHECK, 0, 0), BST_CHECKED);
            if (c.First) {
                ClickCaption(window, QString::fromUtf8(c.First));
                // Choosing one radio button has to clear the other; both are read to show that
                // they form one group.
                EXPECT_EQ(SendMessageW(now, BM_GETCHECK, 0, 0), BST_UNCHECKED) << c.Why;
                EXPECT_EQ(SendMessageW(later, BM_GETCHECK, 0, 0), BST_CHECKED) << c.Why;
            }
        } else {
            Sleep(2100);
            // Fetched again, because the question is a new window that opens in front of the one
            // found earlier.
            window = TopLevelWindows(started.Info.dwProcessId).at(0);
        }
        ASSERT_TRUE(ClickCaption(window, QString::fromUtf8(c.Answer))) << c.Why;
        EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 1000), WAIT_OBJECT_0) << c.Why;
        const std::vector<TSessionEnd> journal = SessionEndJournal();
        // Exactly one request for Yes, so a restart asked for twice would fail as well. The size
        // is checked with EXPECT, which does not stop the test, hence the guard before the first
        // entry is read.
        EXPECT_EQ(journal.size(), c.Restart ? 1u : 0u) << c.Why;
        if (!journal.empty()) {
            EXPECT_EQ(journal[0].Flags, EWX_REBOOT) << c.Why;
        }
        // The program is removed in all four cases; the answer decides about the restart alone.
        EXPECT_FALSE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe"))) << c.Why;
    }
}

TEST(ProgressOnlyUninstaller, OffersNothingToPressAndEndsWhenItsBarIsFull) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(QStringLiteral("C:\\tools\\quiet.exe"), ProgressOnlyUninstaller(AcmeNote()));
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\quiet.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(500);
    const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
    EXPECT_TRUE(ButtonCaptions(window).isEmpty());
    HWND bar = 0;
    for (HWND child : Descendants(window))
        if (ClassOf(child) == QLatin1String("msctls_progress32")) bar = child;
    ASSERT_NE(bar, 0u);
    PBRANGE range;
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, 0, LPARAM(&range)), 100);  // wParam FALSE: the high end
    EXPECT_EQ(range.iHigh, 100);
    // 500 ms have brought the bar to 25 of 100, so at a steady pace it is full after 2000 ms.
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 25);
    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(10);
    EXPECT_TRUE(IsWindow(window));
    // Nothing has been pressed, and the close request was ignored, so the program can end only by
    // itself.
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(Exists(kFolder));
}

TEST(HungUninstaller, TimesOutSendsOnTheVirtualClockAndIgnoresClicks) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(QStringLiteral("C:\\tools\\hung.exe"), HungUninstaller(AcmeNote()));
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\hung.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(10);
    const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
    DWORD_PTR result = 0;
    qint64 before = TestClock().Elapsed();
    // With SMTO_ABORTIFHUNG the call gives up at once on a program that counts as hung. The 1000
    // ms are not spent, which the unchanged clock below shows.
    EXPECT_EQ(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0);
    // Read before any further Win32 call can replace the error code.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(TestClock().Elapsed(), before);
    // Without SMTO_ABORTIFHUNG the same send waits out its full 1000 ms before it fails.
    EXPECT_EQ(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_BLOCK, 1000, &result), 0);
    EXPECT_EQ(TestClock().Elapsed() - before, 1000);
    before = TestClock().Elapsed();
    // The program never gets to wait for input, so this too uses up all of its time.
    EXPECT_EQ(WaitForInputIdle(started.Info.hProcess, 2000), WAIT_TIMEOUT);
    EXPECT_EQ(TestClock().Elapsed() - before, 2000);
    // The result is left unchecked on purpose of what follows: whatever the click reports, the
    // program must still be running a second later.
    ClickCaption(window, QStringLiteral("&Next >"));
    Sleep(1000);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), STILL_ACTIVE);
    // Ending the process from outside works even though it handles no messages, and its window
    // goes with it.
    EXPECT_TRUE(TerminateProcess(started.Info.hProcess, 1));
    EXPECT_FALSE(IsWindow(window));
}

TEST(BrowserOpeningUninstaller, LeavesTheBrowserRunning) {
    const QString browser = QStringLiteral("C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe");
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(QStringLiteral("C:\\tools\\unins.exe"),
              BrowserOpeningUninstaller(AcmeNote(), browser, QStringLiteral("http://acmenote.example/bye")))
        .StandIn(browser, BrowserStandIn());
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\unins.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(10);
    const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("Uninstall")));
    Sleep(10);
    // The browser is a process of its own, so its window is searched for among all top-level
    // windows, by class.
    HWND frame = 0;
    for (HWND top : TopLevelWindows())
        if (ClassOf(top) == QLatin1String("IEFrame")) frame = top;
    ASSERT_NE(frame, 0u);
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("OK")));
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 1000), WAIT_OBJECT_0);
    // The browser outlives the uninstaller that started it, so the end of the uninstaller does not
    // mean that the windows it caused are gone.
    EXPECT_TRUE(IsWindow(frame));
    // Fetched before the close request, because a destroyed window no longer gives a process id.
    const DWORD browserPid = PidOf(frame);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForPid(browserPid, 1000));
    EXPECT_FALSE(Exists(kFolder));
}

// One small page and one press on it. Script is the body of the page; the test puts the start and
// caption lines in front. Input may also be "send close", which sends the close request and does
// not post it.
struct TPressCase {
    const char* Why;
    const char* Script;
    const char* Input;  // "return", "close", or a caption to click
    DWORD ExitCode;     // STILL_ACTIVE: the press is ignored
};

// Ids 1 and 2 are the dialog numbers of OK and Cancel, and a close request goes to id 2. Return
// prefers a focused push button to the default one: with A focused and B default the exit code is
// A's 1. Actions run from left to right until an exit, so "exit 6 exit 7" gives 6.
const TPressCase kPressCases[] = {
    {"Return presses the default button",
     "button \"A\" id 10 click exit 1\nbutton \"B\" id 11 default click exit 2\n", "return", 2},
    {"Return presses the focused push button",
     "button \"A\" id 10 focus click exit 1\nbutton \"B\" id 11 default click exit 2\n", "return", 1},
    {"Return without a push button goes to the page", "static \"Nothing to press here.\"\non return exit 5\n",
     "return", 5},
    {"a hidden button ignores clicks", "button \"H\" id 10 hidden click exit 3\nbutton \"B\" id 11\n", "H",
     STILL_ACTIVE},
    {"a disabled button ignores clicks", "button \"D\" id 10 disabled click exit 3\nbutton \"B\" id 11\n",
     "D", STILL_ACTIVE},
    {"a close request presses Cancel", "button \"OK\" id 1\nbutton \"Cancel\" id 2 click exit 4\n", "close",
     4},
    {"a close request with Cancel disabled is ignored",
     "button \"OK\" id 1\nbutton \"Cancel\" id 2 disabled\n", "close", STILL_ACTIVE},
    {"a close request without Cancel ends the program", "button \"OK\" id 1\n", "close", 0},
    {"the page's own close", "button \"Cancel\" id 2 click exit 4\non close exit 9\n", "close", 9},
    {"a close sent rather than posted", "button \"Cancel\" id 2 click exit 4\n", "send close", 4},
    {"a click runs the actions in order", "button \"Go\" click nothing exit 6 exit 7\n", "Go", 6},
    {"a guarded action runs when its box is checked",
     "check \"Also\" id 20 checked\nbutton \"Go\" click if-checked 20 exit 8 exit 9\n", "Go", 8},
    {"a guarded action is skipped when its box is clear",
     "check \"Also\" id 20\nbutton \"Go\" click if-checked 20 exit 8 exit 9\n", "Go", 9},
};

TEST(StandIns, AnswerPressesReturnAndCloseAsTheirScriptsSay) {
    for (const TPressCase& c : kPressCases) {
        TMachineFixture m;
        m.Windows7().StandIn(
            QStringLiteral("C:\\tools\\p.exe"),
            QStringLiteral("start page main\npage main caption \"P\"\n") + QString::fromUtf8(c.Script));
        m.Open();
        TStarted started;
        StartProgram(started, QStringLiteral("C:\\tools\\p.exe"));
        ASSERT_TRUE(started.Ok) << c.Why << CreateProcessFailureReason().toStdString();
        Sleep(10);
        const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
        const QString input = QString::fromUtf8(c.Input);
        if (input == QLatin1String("return")) {
            PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        } else if (input == QLatin1String("close")) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else if (input == QLatin1String("send close")) {
            DWORD_PTR result = 0;
            EXPECT_NE(SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0)
                << c.Why;
            ProcessMessages();
        } else {
            // This search ignores visibility and the enabled state, so the hidden "H" and the
            // disabled "D" really receive the mouse messages, and it is the program that has to
            // ignore them.
            const HWND button = ChildCaptioned(window, input);
            ASSERT_NE(button, 0u) << c.Why;
            PostMessageW(button, WM_LBUTTONDOWN, kLeftButton, MAKELPARAM(5, 5));
            PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        }
        Sleep(10);
        EXPECT_EQ(ExitCodeOf(started.Info.hProcess), c.ExitCode) << c.Why;
        // The window must be there exactly as long as the program runs: it stays when a press is
        // ignored and goes when one ends the program.
        EXPECT_EQ(IsWindow(window) != 0, c.ExitCode == STILL_ACTIVE) << c.Why;
    }
}

TEST(StandIns, WalkTheirTabOrderAndKeepTheMachineBoundary) {
    TMachineFixture m;
    // The backslashes are doubled twice, once for C++ and once for the script, so four in the
    // source become one in the path that is written.
    m.Windows7().DriveOutside(u'Z').StandIn(
        QStringLiteral("C:\\tools\\w.exe"),
        QStringLiteral("start write-file \"Z:\\\\escape.txt\" \"out\" write-file \"C:\\\\inside.txt\" \"in\" "
                       "page main\n"
                       "page main caption \"Tabs\"\n"
                       "button \"One\" id 1 focus\nbutton \"Off\" id 2 disabled\nbutton \"Two\" id 3\n"
                       "static \"text\"\nbutton \"Three\" id 4 notab\nbutton \"Four\" id 5\n"));
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\w.exe"));
    ASSERT_TRUE(started.Ok);
    Sleep(10);
    // Shows that the script did run and can write files. Without this, the missing file on Z:
    // could just mean that nothing was written at all.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\inside.txt")), QByteArray("in"));
    EXPECT_FALSE(QFileInfo::exists(m.OutsidePath(QStringLiteral("escape.txt"))));
    const HWND window = TopLevelWindows(started.Info.dwProcessId).at(0);
    QStringList walk;
    // GetFocus reports the focus of the calling thread's own input state. Attaching to the
    // program's thread shares that state, so its focused control can be read here.
    AttachThreadInput(GetCurrentThreadId(), started.Info.dwThreadId, 1);
    for (int i = 0; i < 4; ++i) {
        walk << WindowText(GetFocus());
        // Two zeros ask for the next control in the tab order. The message is posted, so the pause
        // below lets the program move the focus before it is read again.
        PostMessageW(window, WM_NEXTDLGCTL, 0, 0);
        Sleep(1);
    }
    AttachThreadInput(GetCurrentThreadId(), started.Info.dwThreadId, 0);
    // The walk leaves out the disabled "Off", the static text and "Three", which is marked notab,
    // and after "Four" it wraps round to "One".
    EXPECT_EQ(walk, QStringList({"One", "Two", "Four", "One"}));
}

TEST(StandIns, A64BitOneRemovesKeysOfThe64BitView) {
    TMachineFixture m;
    // The same key exists in both registry views with different data, so it shows which view the
    // program worked on.
    m.Windows7()
        .Value(QStringLiteral("HKLM\\Software\\Dual"), QStringLiteral("V"), QStringLiteral("64"), fv64)
        .Value(QStringLiteral("HKLM\\Software\\Dual"), QStringLiteral("V"), QStringLiteral("32"), fv32)
        .StandIn(QStringLiteral("C:\\tools\\x64.exe"),
                 QStringLiteral("bits 64\nstart delete-key \"HKLM\\\\Software\\\\Dual\" exit 0\n"));
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\x64.exe"));
    ASSERT_TRUE(started.Ok);
    // Starts as true, so that the false expected below must have been written by the call.
    BOOL wow64 = 1;
    EXPECT_TRUE(IsWow64Process(started.Info.hProcess, &wow64));
    EXPECT_FALSE(wow64);
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, 100), WAIT_OBJECT_0);
    HKEY key = 0;
    // Both views are named explicitly, which makes the result independent of the bitness of the
    // test itself.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Dual"), 0,
                            KEY_READ | KEY_WOW64_64KEY, &key),
              LONG(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Dual"), 0,
                            KEY_READ | KEY_WOW64_32KEY, &key),
              LONG(ERROR_SUCCESS));
    RegCloseKey(key);
}

// A removal that can change nothing still has to end with 0, so a good exit code is no proof that
// the program is gone.
TEST(StandIns, ChangeNothingOnAReadOnlyMachineAndStillEnd) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(QStringLiteral("C:\\tools\\quiet.exe"), ProgressOnlyUninstaller(AcmeNote())).ReadOnly();
    m.Open();
    TStarted started;
    StartProgram(started, QStringLiteral("C:\\tools\\quiet.exe"));
    ASSERT_TRUE(started.Ok) << CreateProcessFailureReason().toStdString();
    EXPECT_EQ(WaitForSingleObject(started.Info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(started.Info.hProcess), 0u);
    EXPECT_TRUE(m.HostExists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    EXPECT_TRUE(KeyExists(kUninstallKey));
}

// Dark pixels (text, frames) inside a rectangle of a picture.
static int DarkPixels(const QImage& Image, const QRect& Area) {
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=: a rectangle
    // with top 10 and height 5 has its bottom at 14, which makes five rows.
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (QColor(Image.pixel(x, y)).lightness() < 110) ++count;
    return count;
}

TEST(NsisLikeUninstaller, ItsConfirmPageShowsInTheViewAsAPersonSeesIt) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok);
    WaitForSingleObject(first.Info.hProcess, 1000);
    Sleep(10);
    const HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Next >")));

    TWindowTableView view;
    // Brings the view up to date with the window table after the page change; the widget is asked
    // for after that.
    view.Refresh();
    QWidget* shown = view.WindowOf(window);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("AcmeNote Uninstall "));
    const QString path = SaveScreenshot(*shown, QStringLiteral("nsis_like_confirm_page"));
    EXPECT_FALSE(path.isEmpty());
    const QImage image = shown->grab().toImage();
    // Each visible button and text where the table places it; nothing where the hidden brand is.
    auto area = [&](HWND Control) {
        // Both rectangles are in screen coordinates. Subtracting the window's corner gives the
        // place in the picture: a control at 130 in a window at 100 starts at column 30.
        RECT rect;
        EXPECT_TRUE(GetWindowRect(Control, &rect));
        RECT frame;
        GetWindowRect(window, &frame);
        return QRect(rect.left - frame.left, rect.top - frame.top, rect.right - rect.left,
                     rect.bottom - rect.top);
    };
    for (const char* caption :
         {"< &Back", "&Uninstall", "Cancel", "Uninstall AcmeNote", "Uninstalling from:"}) {
        const HWND control = ChildCaptioned(window, QString::fromUtf8(caption));
        ASSERT_NE(control, 0u) << caption;
        const QRect place = area(control);
        // A handful of dark pixels could come from an edge, so more than 15 are asked for before a
        // caption counts as drawn.
        EXPECT_GT(DarkPixels(image, place), 15) << caption << " at " << place.x() << "," << place.y();
    }
    const HWND brand = ChildCaptioned(window, QStringLiteral("Nullsoft Install System v3.08"));
    ASSERT_NE(brand, 0u);
    // The hidden text still has a place in the window table, and the picture has to stay free of
    // dark pixels there.
    EXPECT_EQ(DarkPixels(image, area(brand)), 0);
}

TEST(StandIns, MessageBoxesSpeakTheMachinesLanguage) {
    struct TCase {
        const char* Locale;
        QStringList Buttons;
    };
    // The third locale gets the English captions, which covers a language without a translation of
    // its own.
    for (const TCase& c :
         {TCase{"de-DE", {"&Ja", "&Nein", "Abbrechen"}}, TCase{"fr-FR", {"&Oui", "&Non", "Annuler"}},
          TCase{"fi-FI", {"&Yes", "&No", "Cancel"}}}) {
        TMachineFixture m;
        // The locale is set before Open(), as part of describing the machine.
        m.Windows7()
            .Facts([&](TMachineFacts& Facts) { Facts.Locale = QString::fromLatin1(c.Locale); })
            .StandIn(
                QStringLiteral("C:\\tools\\ask.exe"),
                QStringLiteral(
                    "start page ask\npage ask caption \"Ask\"\nmessage \"Sure?\" buttons yesnocancel\n"));
        m.Open();
        TStarted started;
        StartProgram(started, QStringLiteral("C:\\tools\\ask.exe"));
        ASSERT_TRUE(started.Ok);
        Sleep(10);
        EXPECT_EQ(ButtonCaptions(TopLevelWindows(started.Info.dwProcessId).at(0)), c.Buttons) << c.Locale;
    }
}
