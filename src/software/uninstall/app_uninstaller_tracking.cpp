// The uninstaller's processes and windows: which belong to it, which window
// to work on, and the ending of processes and closing of windows.
#include <QHash>
#include <algorithm>

#include "foundation/rng_utils.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/message_pump.h"
#include "platform/processes.h"
#include "platform/program_process.h"
#include "platform/threads.h"
#include "platform/window_api.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"

namespace {

// Cuts at the last backslash or slash, whichever comes later. A bare name comes back whole; a path
// that ends in a separator gives an empty name, which callers have to treat as no name.
QString FileNamePart(const QString& Path) {
    const int slash = std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'));
    return slash < 0 ? Path : Path.mid(slash + 1);
}

// An empty A matches nothing, not even an empty B, so a missing name cannot pair up with a missing
// reference.
bool SameText(const QString& A, const QString& B) {
    return !A.isEmpty() && A.compare(B, Qt::CaseInsensitive) == 0;
}

QString Quoted(const QString& Text) {
    return u'"' + Text + u'"';
}

// The second loop stops at from, so a text made up only of the given characters ends as an empty
// string instead of a negative length.
QString TrimChars(const QString& Text, const QString& Chars) {
    int from = 0, to = int(Text.size());
    while (from < to && Chars.contains(Text[from])) ++from;
    while (to > from && Chars.contains(Text[to - 1])) --to;
    return Text.mid(from, to - from);
}

// True for an empty text as well: a window without a caption passes this test.
bool NotProductText(const QString& Text) {
    return !ContainsText(Text, QStringLiteral("zq88")) && !ContainsText(Text, QStringLiteral("vexlo"));
}

struct TEntry {
    DWORD Pid = 0;
    DWORD ParentPid = 0;
    // The snapshot fills this with the bare file name, without a folder. Code that needs the
    // location has to ask the process for its image path.
    QString ExeFile;
};

// Gives at most MaxEntries processes. A failed snapshot gives an empty list, which callers cannot
// tell from a machine without matching processes.
std::vector<TEntry> Snapshot(int MaxEntries) {
    std::vector<TEntry> entries;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!snapshot || snapshot == INVALID_HANDLE_VALUE) return entries;
    PROCESSENTRY32W entry;
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && int(entries.size()) < MaxEntries;
         more = Process32NextW(snapshot, &entry))
        entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile.trimmed()});
    CloseHandle(snapshot);
    return entries;
}

// Process ids are reused by Windows, so the id together with this time marks one particular
// process. The result is 0 when the process cannot be opened or its times cannot be read.
quint64 CreationTime(DWORD Pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, 0, Pid);
    if (!process) return 0;
    FILETIME created, exited, kernel, user;
    quint64 value = 0;
    // FILETIME comes as two 32-bit halves; joined they form one comparable number. A high part of
    // 1 and a low part of 5 give 4294967296 + 5 = 4294967301.
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        value = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(process);
    return value;
}

// Windows' own programs that serve many callers at once.
bool IsSharedHost(const QString& ExeFile) {
    static const QStringList names = {"msiexec.exe", "rundll32.exe", "regsvr32.exe", "cmd.exe",
                                      "conhost.exe", "wscript.exe",  "cscript.exe",  "mshta.exe",
                                      "dllhost.exe", "svchost.exe",  "explorer.exe", "services.exe"};
    const QString name = FileNamePart(ExeFile);
    for (const QString& host : names)
        if (SameText(name, host)) return true;
    return false;
}

// Compares whole file names, ignoring case. The kill mode asks this twice for a process, once with
// the snapshot's name and once with the file name of its image path.
bool IsKeptName(const QString& FileName) {
    static const QStringList names = {
        "explorer.exe", "bds.exe",         "smss.exe",      "csrss.exe",    "wininit.exe",  "lsass.exe",
        "services.exe", "lsm.exe",         "svchost.exe",   "Sidebar.exe",  "Taskmgr.exe",  "zq88HX.exe",
        "Vexlo.exe",    "Camtasia.exe",    "Camstudio.exe", "recorder.exe", "Winlogon.exe", "taskhost.exe",
        "vboxtray.exe", "VBoxService.exe", "dwm.exe",       "Crss.exe"};
    for (const QString& kept : names)
        if (SameText(FileName, kept)) return true;
    return false;
}

}  // namespace

// --- Ownership ----------------------------------------------------------------

void TAppUninstaller::TakeBaseline() {
    // The started ids go together with the old baseline: an id left from an earlier run could by
    // now belong to a stranger, and MayEnd would accept it.
    FBaseline.clear();
    FStartedIds.clear();
    for (const TEntry& entry : Snapshot(2001))
        if (entry.Pid != 0) FBaseline.push_back({entry.Pid, CreationTime(entry.Pid)});
    // From here on MayEnd checks ownership. While this is false it accepts every process except id
    // 0 and this program.
    FTracking = true;
}

// The tests run from the strongest claim to the weakest: started by the run or below something it
// started, then the refusal of shared hosts, then absence from the baseline. Parents holds pairs
// of process id and parent id, which the caller takes from the same snapshot as the process.
bool TAppUninstaller::MayEnd(DWORD Pid, DWORD ParentPid, const QString& ExeFile,
                             const std::vector<std::pair<DWORD, DWORD>>& Parents) const {
    if (Pid == 0 || Pid == GetCurrentProcessId()) return false;
    if (!FTracking) return true;
    auto started = [&](DWORD Id) {
        return Id != 0 && std::find(FStartedIds.begin(), FStartedIds.end(), Id) != FStartedIds.end();
    };
    // Started by this run, or below something it started (the parent may have ended already).
    DWORD current = Pid, parent = ParentPid;
    // Climbs the parent links. With 100 started and the chain 100, 200, 300, a call for 300 with
    // parent 200 finds nothing in the first round; the second has current 200 and parent 100 and
    // succeeds. The limit of 64 ends the climb when reused ids make the links circular.
    for (int depth = 0; depth < 64 && current != 0; ++depth) {
        if (started(current) || started(parent)) return true;
        current = parent;
        // Stays 0 when the snapshot no longer has the current process, which ends the climb below.
        parent = 0;
        for (const auto& [id, up] : Parents)
            if (id == current) {
                parent = up;
                break;
            }
        // Nothing is missed by stopping here: the current id was already tested as the parent in
        // the round before.
        if (parent == 0) break;
    }
    // Has to come after the climb, so that a host started by this run is still accepted, and
    // before the baseline test, because a host that appeared during the run may be working for
    // another program.
    if (IsSharedHost(ExeFile)) return false;
    // Anything else counts when it was not running as the run began.
    const quint64 created = CreationTime(Pid);
    // Id and creation time must both agree. An old id with a new time is a reused id and counts as
    // a new process; one whose time was unreadable both times compares 0 with 0 and counts as old.
    for (const TProcessMark& mark : FBaseline)
        if (mark.Pid == Pid && mark.Created == created) return false;
    return true;
}

// Ends the process without asking it and without any ownership test beyond id 0 and this program,
// so callers decide first. True means that Windows accepted the request; the process may take a
// moment longer to disappear.
bool TAppUninstaller::TerminatePid(DWORD Pid) {
    if (Pid == 0 || Pid == GetCurrentProcessId()) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, 0, Pid);
    if (!process) return false;
    const bool ended = TerminateProcess(process, 0) != 0;
    CloseHandle(process);
    return ended;
}

// Works on one snapshot taken before anything is ended, so the parent links still lead to the
// started process after that one is gone. The ids come back in the snapshot's order.
std::vector<DWORD> TAppUninstaller::EndStartedTree() {
    std::vector<DWORD> ended;
    if (FStartedIds.empty()) return ended;
    const std::vector<TEntry> entries = Snapshot(2001);
    auto parentOf = [&](DWORD Pid) {
        for (const TEntry& entry : entries)
            if (entry.Pid == Pid) return entry.ParentPid;
        // An id without an entry has parent 0, which stops the climb.
        return DWORD(0);
    };
    auto started = [&](DWORD Pid) {
        return std::find(FStartedIds.begin(), FStartedIds.end(), Pid) != FStartedIds.end();
    };
    // The started ones first, then what runs below them (a copy the uninstaller
    // made of itself, its helpers), however deep; never this program.
    for (const TEntry& entry : entries) {
        if (entry.Pid == 0 || entry.Pid == GetCurrentProcessId()) continue;
        bool ours = false;
        DWORD current = entry.Pid;
        // Tests the process itself first, then one ancestor per round. If 40 was started and has
        // already ended, its child 52 is still found: round one tests 52, round two tests 40,
        // which needs no entry of its own. The depth limit guards against circular links.
        for (int depth = 0; depth < 64 && current != 0 && !ours; ++depth) {
            ours = started(current);
            current = parentOf(current);
        }
        // Only processes whose ending was accepted are reported; a refused one is left out.
        if (ours && TerminatePid(entry.Pid)) ended.push_back(entry.Pid);
    }
    return ended;
}

// --- Finding the uninstaller --------------------------------------------------

void TAppUninstaller::DetectUnistallerProcesses() {
    // Stays empty without a program. Then only the name parts below can identify an uninstaller,
    // since an empty reference matches nothing.
    QString ref;
    if (FApp)
        ref = !FApp->UninstallerExe.trimmed().isEmpty() ? FApp->UninstallerExe.trimmed()
                                                        : FApp->Uninstaller.trimmed();
    // The snapshot holds bare names, so this is the reference that normally matches there; the
    // full path serves the module search.
    const QString ref2 = FileNamePart(ref);
    const QString own = FileNamePart(ProgramFilePath());
    const std::vector<TEntry> entries = Snapshot(1001);
    std::vector<std::pair<DWORD, DWORD>> parents;
    for (const TEntry& entry : entries) parents.emplace_back(entry.Pid, entry.ParentPid);
    for (const TEntry& entry : entries) {
        const QString name = FileNamePart(entry.ExeFile);
        if (entry.ExeFile.isEmpty() || name.isEmpty() || entry.Pid == 0 || SameText(name, own)) continue;
        // The name parts may stand anywhere: "unins" covers both unins000.exe and Uninstall.exe,
        // "unwise" covers unwise32.exe.
        const bool counts = SameText(name, ref2) || SameText(entry.ExeFile, ref) ||
                            ContainsText(name, QStringLiteral("unins")) ||
                            ContainsText(name, QStringLiteral("unwise"));
        if (!counts || FUninstProcessIDs.Exists(int(entry.Pid))) continue;
        // A matching name is not enough: an uninstaller that already ran before this run, perhaps
        // for another program, is not claimed.
        if (!MayEnd(entry.Pid, entry.ParentPid, entry.ExeFile, parents)) continue;
        FUninstProcessIDs.add(int(entry.Pid));
        Log(QStringLiteral("New uninstallation process detected, Filename: ") + Quoted(entry.ExeFile) +
            QStringLiteral(", ProcessID: %1 (method 1)").arg(entry.Pid));
    }
    // The second pass looks inside the processes whose own name said nothing. MayEnd comes first,
    // which also saves a module snapshot for each process that could not be claimed anyway.
    for (const TEntry& entry : entries)
        if (entry.Pid != 0 && !FUninstProcessIDs.Exists(int(entry.Pid)) &&
            MayEnd(entry.Pid, entry.ParentPid, entry.ExeFile, parents))
            DetectUnistallerProcessesByProcessID(entry.Pid, ref, ref2);
}

// Claims a process by the modules it has loaded. It does not check ownership itself; the caller
// must have asked MayEnd.
void TAppUninstaller::DetectUnistallerProcessesByProcessID(DWORD ProcessID, const QString& RefFilename,
                                                           const QString& RefFilename2) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ProcessID);
    // A process that does not let its modules be listed is passed over without a log line.
    if (!snapshot || snapshot == INVALID_HANDLE_VALUE) return;
    const QString own = FileNamePart(ProgramFilePath());
    MODULEENTRY32W module;
    module.dwSize = sizeof(module);
    int walked = 0;
    for (BOOL more = Module32FirstW(snapshot, &module); more && walked < 1001;
         more = Module32NextW(snapshot, &module), ++walked) {
        const QString path = module.szExePath.trimmed();
        const QString name = module.szModule.trimmed();
        if (path.isEmpty() || name.isEmpty() || SameText(name, own)) continue;
        const bool counts = SameText(name, RefFilename2) || SameText(path, RefFilename) ||
                            ContainsText(name, QStringLiteral("unins")) ||
                            ContainsText(name, QStringLiteral("unwise"));
        if (!counts || FUninstProcessIDs.Exists(int(ProcessID))) continue;
        FUninstProcessIDs.add(int(ProcessID));
        Log(QStringLiteral("New uninstallation process detected, Filename: ") + Quoted(path) +
            QStringLiteral(", ProcessID: %1 (method 2)").arg(ProcessID));
        // One matching module settles it; the remaining ones could only name the same process
        // again.
        break;
    }
    CloseHandle(snapshot);
}

// The result lives in a global list that each call empties. Code that walks the list while calling
// something that refills it must copy the handles first.
void TAppUninstaller::RefillWindowList() {
    IAU_Global_WindowHandleList.clear();
    int walked = 0;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            // Returning 0 ends the enumeration. The limit counts every window visited, not just
            // the ones kept.
            if (++walked > 1001) return BOOL(0);
            if (IsWindowVisible(Window) && IsWindowEnabled(Window) && GetWindowTextLengthW(Window) > 0)
                IAU_Global_WindowHandleList.add(int(Window));
            return BOOL(1);
        },
        0);
}

// Covers the registered handles and every window of this process. For a window that is already
// gone the process id stays 0, which is not taken as a match.
bool TAppUninstaller::IsOwnWindow(HWND Window) const {
    if (FOwnWinHandles.Exists(int(Window))) return true;
    DWORD pid = 0;
    GetWindowThreadProcessId(Window, &pid);
    return pid != 0 && pid == GetCurrentProcessId();
}

// With a process id, each usable window of that process counts, whatever its caption. With 0,
// windows of all processes are searched and the caption or class has to name the program or
// contain "uninst".
void TAppUninstaller::DetectUnistallerWindowHandles(DWORD ListWindowsOfProcessID) {
    RefillWindowList();
    const QString appName = FApp ? FApp->Name.trimmed() : QString();
    for (int i = 0; i < IAU_Global_WindowHandleList.Count(); ++i) {
        const HWND window = HWND(IAU_Global_WindowHandleList.get(i));
        // Tested again although the list was just filled, because a window can close or become
        // disabled in between.
        if (IsOwnWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window)) continue;
        if (ListWindowsOfProcessID != 0) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid != ListWindowsOfProcessID) continue;
        }
        const QString caption = ReadWindowCaption(window);
        const QString className = ReadWindowClassName(window);
        // Our own product's windows never count, by their caption or their class.
        if (!NotProductText(caption) || !NotProductText(className)) continue;
        // Without a program the name is empty, and an empty part is not contained in anything, so
        // only "uninst" can match then.
        auto named = [&](const QString& Text) {
            return ContainsText(Text, QStringLiteral("uninst")) || ContainsText(Text, appName);
        };
        if (ListWindowsOfProcessID == 0 && !named(caption) && !named(className)) continue;
        // Keeps each handle in the list once and its log line from being repeated at every poll.
        if (FUninstWindowHandles.Exists(int(window))) continue;
        Log(QStringLiteral("New Uninstaller window detected! Caption: ") + Quoted(caption) +
            QStringLiteral(", Classname: ") + Quoted(className) + QStringLiteral(", Texts: ") +
            Quoted(ReadWindowTexts(window)));
        FUninstWindowHandles.add(int(window));
    }
}

// Refreshes the processes, then the windows, and returns one window of the best class that has
// any, or 0. The order matters: the window search by process works on the ids that the process
// search has just added.
HWND TAppUninstaller::GetUninstallerWindowHandle(int RequireWindowLevel) {
    UpdateHandleListsToLog();
    DetectUnistallerProcesses();
    for (int i = 0; i < FUninstProcessIDs.Count(); ++i)
        DetectUnistallerWindowHandles(DWORD(FUninstProcessIDs.get(i)));
    // Catches windows whose process was not recognized but whose caption or class gives them away.
    DetectUnistallerWindowHandles(0);
    // Class 0 has no buttons, class 1 has buttons but fewer than two texts, class 2 has buttons
    // and at least two texts.
    std::vector<HWND> classes[3];
    for (int i = 0; i < FUninstWindowHandles.Count(); ++i) {
        const HWND window = HWND(FUninstWindowHandles.get(i));
        // Handles are not taken out of the list when their windows close, so dead or hidden ones
        // have to be skipped here.
        if (IsOwnWindow(window) || !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window))
            continue;
        // Overwrites the global button list for each candidate. Afterwards it describes the last
        // window examined, not necessarily the one returned, so a caller must read the buttons of
        // its window again.
        ReadWindowButtons(window);
        const int buttons = IAU_Global_ButtonList.Count();
        // One semicolon follows each text, button captions included. A page with Next and Cancel
        // reads "next >;cancel;" and counts 2, which is class 2; a window with only an OK button
        // counts 1 and lands in class 1.
        const int texts = int(ReadWindowTexts(window).count(u';'));
        if (buttons == 0)
            classes[0].push_back(window);
        else if (texts < 2)
            classes[1].push_back(window);
        else
            classes[2].push_back(window);
    }
    // Only the value 3 restricts the choice; with any other value even a window without buttons is
    // accepted.
    if (RequireWindowLevel == 3 && classes[2].empty()) {
        UpdateHandleListsToLog();
        return 0;
    }
    // Among windows of equal class one is picked at random, so repeated calls do not stay with a
    // single window that fails to react.
    for (int level = 2; level >= 0; --level)
        if (!classes[level].empty())
            return classes[level][std::size_t(CreateRandomNumber(0, int(classes[level].size()) - 1))];
    return 0;
}

// Running here means that a usable window was found. An uninstaller that works without a window
// gives False, even when its process is in the list.
bool TAppUninstaller::IsUninstallerRunning() {
    const bool running = GetUninstallerWindowHandle(0) != 0;
    Log(running ? QStringLiteral("IsUninstallerRunning = True")
                : QStringLiteral("IsUninstallerRunning = False"));
    return running;
}

// --- Ending ---------------------------------------------------------------------

void TAppUninstaller::KillProcessByProcessID(DWORD ProcessID) {
    TerminatePid(ProcessID);
}

// Gives the full path, or an empty string when the process cannot be opened or queried. Callers
// treat an empty path as lying in no folder.
QString TAppUninstaller::ProcessImage(DWORD Pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, 0, Pid);
    if (!process) return QString();
    QString image;
    DWORD size = 32768;
    if (!QueryFullProcessImageNameW(process, 0, &image, &size)) image.clear();
    CloseHandle(process);
    return image;
}

bool TAppUninstaller::IsInProgramFolder(const QString& Image) const {
    if (!FApp || Image.isEmpty()) return false;
    QString folder = FApp->InstallPath.trimmed();
    // A folder of three characters or fewer (a drive) holds everyone's programs.
    if (folder.size() <= 3) return false;
    // The closing backslash keeps neighbours apart: "C:\Apps\Foo" must not match
    // "C:\Apps\FooBar\x.exe".
    if (!folder.endsWith(u'\\')) folder += u'\\';
    return Image.startsWith(folder, Qt::CaseInsensitive);
}

bool TAppUninstaller::MayEndUnasked(DWORD Pid) const {
    if (Pid == 0 || Pid == GetCurrentProcessId()) return false;
    if (IsInProgramFolder(ProcessImage(Pid))) return true;
    // Outside a run nothing was started by it; within one, what it started (and their children).
    if (!FTracking) return false;
    const std::vector<TEntry> entries = Snapshot(2001);
    std::vector<std::pair<DWORD, DWORD>> parents;
    for (const TEntry& entry : entries) parents.emplace_back(entry.Pid, entry.ParentPid);
    // Inside a run MayEnd's whole rule applies, so a process that was not in the baseline is
    // accepted as well, unless it is a shared host.
    for (const TEntry& entry : entries)
        if (entry.Pid == Pid) return MayEnd(entry.Pid, entry.ParentPid, entry.ExeFile, parents);
    // The process has ended since, or is not in the snapshot: nothing to end.
    return false;
}

namespace {

// The visible top-level windows of the process with a caption.
std::vector<HWND> ShownWindowsOf(DWORD Pid) {
    // Disabled windows are included, unlike in RefillWindowList: a main window is often disabled
    // while its own dialog is open.
    std::vector<HWND> windows;
    int walked = 0;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            if (++walked > 1001) return BOOL(0);
            DWORD owner = 0;
            GetWindowThreadProcessId(Window, &owner);
            if (owner == Pid && IsWindowVisible(Window) && GetWindowTextLengthW(Window) > 0)
                windows.push_back(Window);
            return BOOL(1);
        },
        0);
    return windows;
}

}  // namespace

// Sends a close request first and ends the process only if something stays open and MayEndUnasked
// agrees. A program left alone is remembered and logged.
void TAppUninstaller::KillProcessByWindowHandle(HWND Window) {
    if (Window == 0 || IsOwnWindow(Window)) return;
    const QString caption = ReadWindowCaption(Window);
    DWORD pid = 0;
    GetWindowThreadProcessId(Window, &pid);
    // Must be taken before the close request; a window that shows up only afterwards is recognized
    // as the program's question.
    const std::vector<HWND> shownBefore = ShownWindowsOf(pid);
    DWORD_PTR answer = 0;
    // Waits at most five seconds and gives up on a hung window. The result is not used, since only
    // the state of the window afterwards counts.
    SendMessageTimeoutW(Window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    ProcessMessages();
    // Gives a program time to destroy its window, or to put up a question, after it has answered
    // the message.
    Sleep(500);
    if (!IsWindow(Window)) {
        // Gone, unless the program put up a window of its own in its place: its question.
        bool asks = false;
        for (const HWND shown : ShownWindowsOf(pid))
            asks = asks || std::find(shownBefore.begin(), shownBefore.end(), shown) == shownBefore.end();
        if (!asks) return;
    }
    // A window that stays after the close request is asking its user
    // something (unsaved work): its program is ended only when it is the
    // removed program's own or this run started it.
    if (MayEndUnasked(pid)) {
        TerminatePid(pid);
        return;
    }
    // KillNonSystemProcesses spares the ids in this set. That works only if the windows are closed
    // before the processes are ended.
    FStayingPids.insert(pid);
    Log(QStringLiteral("Window ") + Quoted(caption) +
        QStringLiteral(" stays open after the close request (it may be asking its user something): left "
                       "alone, its program ") +
        Quoted(ProcessImage(pid)) + QStringLiteral(" keeps running."));
}

// True means that a matching process this run may end was found, not that it has ended. A path is
// also compared by its file name alone, so the folder does not narrow the search.
bool TAppUninstaller::KillProcessByExename(const QString& Exename) {
    const QString path = Exename.trimmed();
    const QString name = FileNamePart(path);
    if (name.isEmpty()) return false;
    const std::vector<TEntry> entries = Snapshot(2001);
    std::vector<std::pair<DWORD, DWORD>> parents;
    for (const TEntry& entry : entries) parents.emplace_back(entry.Pid, entry.ParentPid);
    bool found = false;
    for (const TEntry& entry : entries) {
        if (!SameText(FileNamePart(entry.ExeFile), name) && !SameText(entry.ExeFile, path)) continue;
        // Keeps a process of the same name that the user had open before the run.
        if (!MayEnd(entry.Pid, entry.ParentPid, entry.ExeFile, parents)) continue;
        found = true;
        TerminatePid(entry.Pid);
    }
    return found;
}

void TAppUninstaller::KillBrowser() {
    if (!FKillEmAll) return;
    // Within a run only a browser the run brought up (an uninstaller's
    // farewell page) is ended: the user's own browser, with its tabs, stays.
    bool killed = false;
    // Stops at the first browser name that yields a process; the names after it are not tried in
    // this call.
    for (const char* browser : {"iexplore.exe", "chrome.exe", "firefox.exe", "opera.exe"})
        if (KillProcessByExename(QString::fromLatin1(browser))) {
            killed = true;
            break;
        }
    if (killed) Log(QStringLiteral("Browser killed!"));
}

namespace {

// The two Program Files folders the kill mode covers; when both name the
// 32-bit one, the first loses its " (x86)", so that the native one is covered too.
std::pair<QString, QString> KillModeFolders(const QString& Dir1, const QString& Dir2) {
    // The placeholder keeps a missing folder from being compared as an empty prefix, which every
    // path would start with. BelowFolder refuses it.
    QString dir1 = Dir1.isEmpty() ? QStringLiteral("<null>") : Dir1;
    const QString dir2 = Dir2.isEmpty() ? QStringLiteral("<null>") : Dir2;
    // When both are "C:\Program Files (x86)", the first becomes "C:\Program Files" and the second
    // stays. Six characters go, the leading space included.
    if (SameText(dir1, dir2) && dir1.contains(QLatin1String(" (x86)"), Qt::CaseInsensitive)) {
        const int at = dir1.indexOf(QLatin1String(" (x86)"), 0, Qt::CaseInsensitive);
        dir1.remove(at, 6);
    }
    return {dir1, dir2};
}

bool BelowFolder(const QString& Path, const QString& Dir) {
    if (Dir == QLatin1String("<null>") || Dir.isEmpty()) return false;
    const QString root = Dir.endsWith(u'\\') ? Dir : Dir + u'\\';
    // The size test leaves out the folder itself; only something beneath it counts.
    return Path.startsWith(root, Qt::CaseInsensitive) && Path.size() > root.size();
}

// The kill mode's two tests of a process: by the snapshot's name (a program,
// not one of the kept names, not this program) and by its image's path (below
// one of the Program Files folders, its file not a kept name).
bool IsKillModeEntry(const TEntry& Entry) {
    const QString name = FileNamePart(Entry.ExeFile);
    return ContainsText(name, QStringLiteral(".exe")) && !IsKeptName(name) && Entry.Pid != 0 &&
           Entry.Pid != GetCurrentProcessId();
}

bool IsKillModeImage(const QString& Image, const QString& Dir1, const QString& Dir2) {
    // An unreadable path fails here, so such a process is neither ended nor announced.
    return !Image.isEmpty() && (BelowFolder(Image, Dir1) || BelowFolder(Image, Dir2)) &&
           !IsKeptName(FileNamePart(Image));
}

}  // namespace

void TAppUninstaller::KillNonSystemProcesses() {
    // This pass does not ask MayEnd: in kill mode, programs that were open before the run are
    // ended too. The limits are the Program Files folders, the kept names and the windows that
    // stayed open.
    if (!FKillEmAll) return;
    Log(QStringLiteral("Killing all non system processes..."));
    const auto [dir1, dir2] = KillModeFolders(FProgramFilesDir1, FProgramFilesDir2);
    for (const TEntry& entry : Snapshot(2001)) {
        if (!IsKillModeEntry(entry)) continue;
        // A program whose window stayed open after the close request is its user's to answer.
        if (FStayingPids.contains(entry.Pid)) {
            Log(QStringLiteral("Left running, its window is still open: ") + entry.ExeFile);
            continue;
        }
        // The snapshot gives bare names: the process's own image path tells
        // where it lives; one whose path cannot be read is left running.
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, 0, entry.Pid);
        // The handle needs both rights, to read the path and to end the process; if either is
        // refused the process is left running.
        if (!process) continue;
        QString image;
        DWORD size = 32768;
        // The path is read through the same handle that ends the process, so the id cannot pass to
        // another program between the test and the ending.
        if (QueryFullProcessImageNameW(process, 0, &image, &size) && IsKillModeImage(image, dir1, dir2))
            TerminateProcess(process, 0);
        CloseHandle(process);
    }
    Log(QStringLiteral("Done!"));
}

bool TAppUninstaller::IsClosableWindow(HWND Window) {
    if (!IsWindowVisible(Window)) return false;
    // Applied to the caption and to the class name alike. An empty caption passes, so callers that
    // want only captioned windows must check that themselves.
    auto passes = [](const QString& Text) {
        return NotProductText(Text) && Text.compare(QLatin1String("start"), Qt::CaseInsensitive) != 0 &&
               Text.compare(QLatin1String("Program Manager"), Qt::CaseInsensitive) != 0;
    };
    const QString className = ReadWindowClassName(Window);
    if (className.compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0) return false;
    return passes(ReadWindowCaption(Window)) && passes(className);
}

// Only reads, so it can tell the user beforehand what the kill mode would touch. It uses the same
// tests as the closing and killing passes; a change to one of those must be made here too.
QStringList TAppUninstaller::OpenProgramsToClose() {
    QStringList captions;
    // Programs already listed by a window caption; the process pass below skips them so that they
    // do not appear a second time by file name.
    std::vector<DWORD> windowed;
    int walked = 0;
    EnumWindows(
        [&](HWND Window, LPARAM) {
            if (++walked > 1001) return BOOL(0);
            DWORD pid = 0;
            GetWindowThreadProcessId(Window, &pid);
            if (pid == GetCurrentProcessId() || !IsWindowEnabled(Window) || GetWindowTextLengthW(Window) == 0)
                return BOOL(1);
            if (IsClosableWindow(Window)) {
                windowed.push_back(pid);
                const QString caption = ReadWindowCaption(Window).trimmed();
                // Several windows with the same caption give one entry.
                if (!caption.isEmpty() && !captions.contains(caption)) captions << caption;
            }
            return BOOL(1);
        },
        0);
    // And the programs without a window below Program Files, which the process pass ends.
    const auto [dir1, dir2] = KillModeFolders(GetCustomDir(QStringLiteral("ProgramFilesDir")),
                                              GetCustomDir(QStringLiteral("ProgramFilesDir (x86)")));
    for (const TEntry& entry : Snapshot(2001)) {
        if (!IsKillModeEntry(entry)) continue;
        if (std::find(windowed.begin(), windowed.end(), entry.Pid) != windowed.end()) continue;
        const QString image = ProcessImage(entry.Pid);
        if (!IsKillModeImage(image, dir1, dir2)) continue;
        const QString shown = FileNamePart(image);
        if (!captions.contains(shown, Qt::CaseInsensitive)) captions << shown;
    }
    return captions;
}

// Has to run before KillNonSystemProcesses, which relies on the record of windows that refused to
// close.
void TAppUninstaller::CloseNonSystemWindows() {
    if (!FKillEmAll) return;
    Log(QStringLiteral("Closing all non system windows..."));
    RefillWindowList();
    // The list is refilled by the window searches the closing may run: the windows are taken first.
    std::vector<HWND> windows;
    for (int i = 0; i < IAU_Global_WindowHandleList.Count(); ++i)
        windows.push_back(HWND(IAU_Global_WindowHandleList.get(i)));
    for (const HWND window : windows) {
        // Closing one window can take others of the same program with it, so each handle is
        // checked again when its turn comes.
        if (!IsWindow(window) || IsOwnWindow(window) || !IsClosableWindow(window)) continue;
        Log(QStringLiteral("Closing window ") + Quoted(ReadWindowCaption(window)) + QStringLiteral(", ") +
            Quoted(ReadWindowClassName(window)));
        KillProcessByWindowHandle(window);
    }
    Log(QStringLiteral("Done!"));
}

QString TAppUninstaller::ExtractUninstallerExename(const QString& UninstallCommand) {
    static const QString trimmed = QStringLiteral(" \"'/\\");
    QString text = UninstallCommand;
    text.remove(u'&');
    text = TrimChars(text, trimmed);
    // The first ".exe" wins, so arguments are dropped even when they name another program. A
    // command without one keeps its whole text.
    const int exe = text.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    if (exe >= 0) text = text.left(exe + 4);
    const int drive = text.indexOf(QLatin1String(":\\"));
    // Starts at the drive letter, one place before the colon. In cmd /c "D:\App\rem.exe" the ":\"
    // stands at position 9, so the text is taken from 8 and yields D:\App\rem.exe.
    if (drive >= 1) text = text.mid(drive - 1);
    return TrimChars(text, trimmed);
}

// --- Reading a window -------------------------------------------------------------

QString TAppUninstaller::ReadWindowCaption(HWND Window) {
    if (Window == 0) return QString();
    QString text;
    // The caption is not trimmed, unlike the class name below; callers that show or compare it
    // trim it themselves.
    GetWindowTextW(Window, &text, 32768);
    return text;
}

QString TAppUninstaller::ReadWindowClassName(HWND Window) {
    if (Window == 0) return QString();
    QString name;
    GetClassNameW(Window, &name, 260);
    return name.trimmed();
}

QString TAppUninstaller::ReadWindowTexts(HWND Window) {
    return ReadWindowTexts(Window, false);
}

// Returns the texts in lower case, without access-key marks, each followed by a semicolon.
// GetUninstallerWindowHandle counts these semicolons, so the format cannot change without changing
// that count.
QString TAppUninstaller::ReadWindowTexts(HWND Window, bool WithNoPrefixStatics) {
    QString texts;
    if (Window == 0) return texts;
    int walked = 0;
    EnumChildWindows(
        Window,
        [&](HWND Child, LPARAM) {
            if (++walked > TWindowReadLimits::MaxChildren) return BOOL(0);
            QString text;
            GetWindowTextW(Child, &text, TWindowReadLimits::MaxControlText);
            text = text.trimmed().toLower();
            if (text.isEmpty()) return BOOL(1);
            const QString className = ReadWindowClassName(Child).toLower();
            // Only buttons and labels are read, so text typed into edit fields does not alter the
            // result.
            if (!className.contains(QLatin1String("button")) && !className.contains(QLatin1String("static")))
                return BOOL(1);
            // The bit is tested on every control, not just on statics. On a button the same bit is
            // BS_BITMAP, so picture buttons are left out here as well.
            if (!WithNoPrefixStatics && (GetWindowLongW(Child, GWL_STYLE) & 0x80)) return BOOL(1);
            text.remove(u'&');
            // Past the budget only the count of texts grows: the window's
            // level is judged by it.
            if (texts.size() + text.size() <= TWindowReadLimits::MaxTexts) texts += text;
            texts += u';';
            return BOOL(1);
        },
        0);
    // The pair has to be replaced before its single characters, or one line break would turn into
    // four spaces.
    texts.replace(QLatin1String("\r\n"), QLatin1String("  "));
    texts.replace(u'\n', QLatin1String("  "));
    texts.replace(u'\r', QLatin1String("  "));
    texts = texts.trimmed();
    // A single pass: two spaces become one, but a run of four still leaves two.
    texts.replace(QLatin1String("  "), QLatin1String(" "));
    return texts.trimmed();
}

namespace {
// A control's answer; false when it does not answer in time (a hung
// program) or is gone.
bool AskControl(HWND Control, UINT Msg, WPARAM wParam, LPARAM lParam, LRESULT& Answer) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(Control, Msg, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             TWindowReadLimits::SendTimeoutMs, &answer))
        return false;
    // Set only on success, so after a failure the caller's variable keeps its earlier value.
    Answer = LRESULT(answer);
    return true;
}

void ReadButtonsInto(HWND Window, TIntStringList& List, bool RadioOnly) {
    // Cleared before the null test, so the buttons of an earlier window do not remain for a window
    // handle of 0.
    List.Clear();
    if (Window == 0) return;
    int walked = 0;
    EnumChildWindows(
        Window,
        [&](HWND Child, LPARAM) {
            if (++walked > TWindowReadLimits::MaxChildren) return BOOL(0);
            // Disabled or hidden buttons cannot be pressed and are left out. A page that greys out
            // its Next button therefore seems to have one button fewer.
            if (!IsWindowEnabled(Child) || !IsWindowVisible(Child)) return BOOL(1);
            QString className;
            GetClassNameW(Child, &className, 260);
            if (!className.trimmed().toLower().contains(QLatin1String("button"))) return BOOL(1);
            QString text;
            GetWindowTextW(Child, &text, TWindowReadLimits::MaxButtonCaption + 1);
            if (text.isEmpty()) return BOOL(1);
            LRESULT code = 0;
            // Asked last, because it sends a message to the other program and may have to wait for
            // it. A control that does not answer in time is not counted as a radio button.
            if (RadioOnly && (!AskControl(Child, WM_GETDLGCODE, 0, 0, code) || !(code & DLGC_RADIOBUTTON)))
                return BOOL(1);
            text.remove(u'&');
            List.Add(text, int(Child));
            return BOOL(1);
        },
        0);
}
}  // namespace

// Replaces the global list, so the handles in it belong to the window read last, whoever asked.
void TAppUninstaller::ReadWindowButtons(HWND Window) {
    ReadButtonsInto(Window, IAU_Global_ButtonList, false);
}

void TAppUninstaller::ReadWindowRadioButtons(HWND Window) {
    ReadButtonsInto(Window, IAU_Global_RadioButtonList, true);
}

int TAppUninstaller::ReadWindowProgressBarValue(HWND Window) {
    // Stays -1 when no bar gives a usable answer, which keeps that case apart from a bar standing
    // at 0 percent.
    int value = -1;
    if (Window == 0) return value;
    int walked = 0;
    EnumChildWindows(
        Window,
        [&](HWND Child, LPARAM) {
            if (++walked > TWindowReadLimits::MaxChildren) return BOOL(0);
            const QString className = ReadWindowClassName(Child).toLower();
            if (!className.contains(QLatin1String("progressbar")) &&
                !className.contains(QLatin1String("progress32")))
                return BOOL(1);
            PBRANGE range;
            LRESULT ignored = 0, position = 0;
            if (!AskControl(Child, PBM_GETRANGE, 0, LPARAM(&range), ignored) ||
                !AskControl(Child, PBM_GETPOS, 0, 0, position))
                return BOOL(1);
            // The range test also prevents a division by zero. A range of 20 to 220 with position
            // 70 gives 50 * 100 / 200 = 25 percent; the first usable bar ends the search.
            if (range.iLow < range.iHigh && position >= range.iLow && position <= range.iHigh) {
                value = int(qRound(double(position - range.iLow) * 100.0 / double(range.iHigh - range.iLow)));
                return BOOL(0);
            }
            return BOOL(1);
        },
        0);
    return value;
}

// Reads the control that has the keyboard focus in the window's thread, not the window passed in.
// GetFocus sees only the calling thread's input, so the two threads are joined for the moment of
// the call.
QString TAppUninstaller::ReadButtonText(HWND Window) {
    const DWORD self = GetCurrentThreadId();
    const DWORD other = GetWindowThreadProcessId(Window, nullptr);
    // Also gives an empty text for a window of the calling thread itself, because a thread cannot
    // be attached to itself.
    if (Window == 0 || other == 0 || !AttachThreadInput(self, other, 1)) return QString();
    QString text;
    const HWND focus = GetFocus();
    if (focus) GetWindowTextW(focus, &text, 256);
    // Has to follow every successful attach, with or without a focused control; otherwise both
    // threads would go on sharing one input state.
    AttachThreadInput(self, other, 0);
    text.remove(u'&');
    return TrimChars(text, QStringLiteral(" /\\"));
}
