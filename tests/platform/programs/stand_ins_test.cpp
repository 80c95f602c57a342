// The scripts of tests/support run through plain Win32 calls, as the
// uninstaller's driving will run them, and the machine's changes checked.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry_api.h"
#include "platform/win_registry_types.h"
#include "program_fixtures.h"
#include "support/machine_fixture.h"
#include "support/stand_in_scripts.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

TUninstallSpec AcmeNote() {
    TUninstallSpec spec;
    spec.Files = {kFolder + QStringLiteral("\\AcmeNote.exe"), kFolder + QStringLiteral("\\uninstall.exe")};
    spec.Folders = {kFolder};
    spec.Keys = {kUninstallKey, QStringLiteral("HKLM\\Software\\AcmeNote")};
    spec.Values = {{QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                    QStringLiteral("AcmeNote")}};
    return spec;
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

bool KeyExists(const QString& Path) {
    HKEY key = 0;
    const HKEY root = Path.startsWith(QLatin1String("HKCU")) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(root, Path.section(u'\\', 1), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(const QString& Key, const QString& Name) {
    HKEY key = 0;
    const HKEY root = Key.startsWith(QLatin1String("HKCU")) ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(root, Key.section(u'\\', 1), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    const bool found = RegQueryValueExW(key, Name, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

QString Expand(const QString& Text) {
    QString out;
    ExpandEnvironmentStringsW(Text, &out, 32768);
    return out;
}

bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// The visible texts a person reads in a window, buttons first as the table lists them.
QStringList VisibleTexts(HWND Window) {
    QStringList texts;
    for (HWND child : Descendants(Window))
        if (IsWindowVisible(child) && !WindowText(child).isEmpty()) texts << WindowText(child);
    return texts;
}

}  // namespace

TEST(NsisLikeUninstaller, CopiesItselfToTempStartsTheCopyAndEndsAtOnce) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok) << first.Error << " " << CreateProcessFailureReason().toStdString();
    ASSERT_EQ(WaitForSingleObject(first.Info.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(first.Info.hProcess), 0u);
    EXPECT_TRUE(TopLevelWindows(first.Info.dwProcessId).empty());

    const QString copy = Expand(NsisCopyPath());
    EXPECT_TRUE(Exists(copy)) << copy.toStdString();
    // The copy runs, with the installation folder on its command line.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    DWORD copyPid = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.szExeFile == QLatin1String("Un.exe")) copyPid = entry.th32ProcessID;
    CloseHandle(snapshot);
    ASSERT_NE(copyPid, 0u);
    const HANDLE copyProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, 0, copyPid);
    ASSERT_NE(copyProcess, 0u);
    QString image;
    DWORD size = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(copyProcess, 0, &image, &size));
    EXPECT_EQ(image.compare(copy, Qt::CaseInsensitive), 0) << image.toStdString();
    EXPECT_EQ(WaitForInputIdle(copyProcess, 1000), 0u);
    CloseHandle(copyProcess);
}

TEST(NsisLikeUninstaller, WalksItsPagesAndRemovesTheProgram) {
    TMachineFixture m;
    AcmeNoteInstalled(m);
    m.StandIn(kFolder + QStringLiteral("\\uninstall.exe"), NsisLikeUninstaller(AcmeNote()));
    m.Open();
    TStarted first;
    StartProgram(first, QStringLiteral("\"%1\\uninstall.exe\"").arg(kFolder));
    ASSERT_TRUE(first.Ok);
    WaitForSingleObject(first.Info.hProcess, 5000);
    Sleep(100);

    // The welcome page.
    HWND window = WindowCaptioned(QStringLiteral("AcmeNote Uninstall"));
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ClassOf(window), QStringLiteral("#32770"));
    const std::vector<HWND> children = Descendants(window);
    ASSERT_GE(children.size(), 4u);
    EXPECT_EQ(WindowText(children[0]), QString());
    EXPECT_FALSE(IsWindowVisible(children[0]));  // the hidden, empty Back button
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Next >", "Cancel"}));
    EXPECT_EQ(GetWindowLongW(children[1], GWL_STYLE) & BS_TYPEMASK, LONG(BS_DEFPUSHBUTTON));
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

    // Next: the confirmation page, in the same window, its caption with a trailing blank.
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Next >")));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(WindowText(window), QStringLiteral("AcmeNote Uninstall "));
    EXPECT_EQ(ButtonCaptions(window), QStringList({"< &Back", "&Uninstall", "Cancel"}));

    // Uninstall: the progress page fills over virtual time, nothing to press.
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Uninstall")));
    EXPECT_EQ(ButtonCaptions(window), QStringList({"Show &details"}));
    HWND bar = 0;
    for (HWND child : Descendants(window))
        if (ClassOf(child) == QLatin1String("msctls_progress32")) bar = child;
    ASSERT_NE(bar, 0u);
    Sleep(1000);
    const LRESULT half = SendMessageW(bar, PBM_GETPOS, 0, 0);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 30000);
    EXPECT_TRUE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    Sleep(1200);

    // The finish page: the program is gone from the machine, and a close request is ignored.
    EXPECT_EQ(ButtonCaptions(window), QStringList({"&Finish"}));
    EXPECT_FALSE(Exists(kFolder + QStringLiteral("\\AcmeNote.exe")));
    EXPECT_FALSE(Exists(kFolder));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(QStringLiteral("HKLM\\Software\\AcmeNote")));
    EXPECT_FALSE(ValueExists(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("AcmeNote")));
    EXPECT_TRUE(ValueExists(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("Other")));
    PostMessageW(window, WM_CLOSE, 0, 0);
    Sleep(100);
    EXPECT_TRUE(IsWindow(window));

    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const HANDLE copy = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, 0, pid);
    ASSERT_NE(copy, 0u);
    ASSERT_TRUE(ClickCaption(window, QStringLiteral("&Finish")));
    EXPECT_EQ(WaitForSingleObject(copy, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(copy), 0u);
    EXPECT_FALSE(IsWindow(window));
    CloseHandle(copy);
}
