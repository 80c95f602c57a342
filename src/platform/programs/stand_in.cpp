#include "platform/stand_in_internal.h"

#include <QHash>
#include <deque>
#include <functional>
#include <map>

#include "platform/environment.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/localized_strings.h"
#include "platform/own_files.h"
#include "platform/registry_api.h"
#include "platform/stand_in_script_internal.h"
#include "platform/timer.h"
#include "platform/win_registry_types.h"
#include "platform/window_table_internal.h"

namespace {

// Used for pages that give no style of their own.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | 0x04000000;  // WS_CLIPSIBLINGS
// The outer size of a page's window. ShowPage lays the controls out in 491 by 353, which leaves
// room for the frame and caption.
constexpr int kWindowWidth = 497;
constexpr int kWindowHeight = 381;

QString Expanded(const QString& Text, const QString& Self) {
    QString text = Text;
    const QString folder = Self.left(std::max<qsizetype>(0, Self.lastIndexOf(u'\\')));
    text.replace(QStringLiteral("%SELFDIR%"), folder, Qt::CaseInsensitive);
    text.replace(QStringLiteral("%SELF%"), Self, Qt::CaseInsensitive);
    QString expanded;
    const DWORD needed = ExpandEnvironmentStringsW(text, &expanded, 32768);
    return needed == 0 ? text : expanded;
}

// "HKLM\Software\X" gives the local machine root and "Software\X". An unknown root or a root with
// nothing after it is refused, so a script cannot name a whole root for deletion. Root is set on
// success only, whereas Sub is overwritten either way.
bool SplitKey(const QString& Path, HKEY& Root, QString& Sub) {
    const QString root = Path.section(u'\\', 0, 0).toUpper();
    Sub = Path.section(u'\\', 1);
    static const QHash<QString, HKEY> kRoots = {
        {QStringLiteral("HKLM"), HKEY_LOCAL_MACHINE},
        {QStringLiteral("HKEY_LOCAL_MACHINE"), HKEY_LOCAL_MACHINE},
        {QStringLiteral("HKCU"), HKEY_CURRENT_USER},
        {QStringLiteral("HKEY_CURRENT_USER"), HKEY_CURRENT_USER},
        {QStringLiteral("HKCR"), HKEY_CLASSES_ROOT},
        {QStringLiteral("HKEY_CLASSES_ROOT"), HKEY_CLASSES_ROOT},
        {QStringLiteral("HKU"), HKEY_USERS},
        {QStringLiteral("HKEY_USERS"), HKEY_USERS},
    };
    if (!kRoots.contains(root) || Sub.isEmpty()) return false;
    Root = kRoots.value(root);
    return true;
}

// A key with everything under it, sub-keys first, as an uninstaller removes it.
void DeleteKeyTree(HKEY Parent, const QString& Sub, DWORD View, int Depth = 0) {
    // Bounds the recursion. A key below the limit stays, and so do the keys above it, since a key
    // that still has sub-keys cannot be deleted.
    if (Depth > 512) return;
    HKEY key = 0;
    if (RegOpenKeyExW(Parent, Sub, 0, KEY_READ | View, &key) == ERROR_SUCCESS) {
        QStringList names;
        // The names are gathered before anything is deleted, because deleting a sub-key during the
        // enumeration would shift the indexes and skip others.
        for (DWORD i = 0;; ++i) {
            QString name;
            // The call replaces the length with that of the name found, so it has to be set again
            // for each name.
            DWORD length = 256;
            if (RegEnumKeyExW(key, i, &name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names << name;
        }
        RegCloseKey(key);
        for (const QString& name : names) DeleteKeyTree(Parent, Sub + u'\\' + name, View, Depth + 1);
    }
    // Reached also when the key could not be opened for reading. The result is dropped: a key that
    // will not go does not stop the script.
    RegDeleteKeyExW(Parent, Sub, View, 0);
}

// Empties the folder depth first and then removes it. RemoveDirectoryW takes empty folders only,
// so a file that cannot be deleted keeps its folder and every folder above it, while the rest
// still goes.
void DeleteFolderTree(const QString& Folder, int Depth = 0) {
    if (Depth > 256) return;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Folder + QStringLiteral("\\*"), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const QString name = data.cFileName;
            // Without this the recursion would enter the folder itself again and climb into its
            // parent. The continue still passes through FindNextFileW in the loop's condition.
            if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
            const QString path = Folder + u'\\' + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteFolderTree(path, Depth + 1);
            else
                DeleteFileW(path);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(Folder);
}

// Creates the missing parents first. For "C:\Temp\New" it goes up to "C:\Temp" and, if that is
// missing too, to "C:", where the length test ends the recursion, as it does for "C:\" or an empty
// path.
void MakeFolders(const QString& Folder) {
    if (Folder.size() <= 3 || GetFileAttributesW(Folder) != INVALID_FILE_ATTRIBUTES) return;
    MakeFolders(Folder.left(std::max<qsizetype>(0, Folder.lastIndexOf(u'\\'))));
    CreateDirectoryW(Folder, nullptr);
}

// The places a temporary copy of a program may take, as NSIS's uninstaller
// tries them: a copy whose folder's name has an "A" before its ending
// ("~nsuA.tmp") may as well go to the same folder with B to Z; any other copy
// has its one place.
QStringList CopyPlaces(const QString& Copy) {
    const qsizetype slash = Copy.lastIndexOf(u'\\');
    if (slash <= 0) return {Copy};
    const QString folder = Copy.left(slash);
    // Keeps its leading backslash, so a place is simply the folder and this joined.
    const QString file = Copy.mid(slash);
    const qsizetype nameAt = folder.lastIndexOf(u'\\') + 1;
    const qsizetype dot = folder.lastIndexOf(u'.');
    // A dot counts as the start of the ending only inside the last folder's name. In
    // "C:\T\~nsuA.tmp" the letter before the dot is the "A"; in "C:\a.b\XA" the dot belongs to the
    // parent, so the last character is looked at instead.
    const qsizetype letterAt = (dot > nameAt ? dot : folder.size()) - 1;
    if (letterAt < nameAt || folder[letterAt] != u'A') return {Copy};
    QStringList places;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        QString place = folder;
        place[letterAt] = QChar(letter);
        places << place + file;
    }
    return places;
}

// The ids are those of the Windows dialog buttons IDOK, IDCANCEL, IDRETRY, IDYES and IDNO.
// ButtonPressed asks the page for the event of this name when a button has no actions of its own.
QString EventOfButton(int Id) {
    switch (Id) {
        case 1:
            return QStringLiteral("ok");
        case 2:
            return QStringLiteral("cancel");
        case 4:
            return QStringLiteral("retry");
        case 6:
            return QStringLiteral("yes");
        case 7:
            return QStringLiteral("no");
        default:
            return QString();
    }
}

// Default matters for buttons alone. Keepable compares this result as well, so a button that
// becomes the default on the next page is created anew and not taken over.
TControlKind KindOf(const TStandInControl& Control) {
    switch (Control.Kind) {
        case TStandInControlKind::Button:
            return Control.Default ? TControlKind::DefPushButton : TControlKind::PushButton;
        case TStandInControlKind::Radio:
            return TControlKind::RadioButton;
        case TStandInControlKind::Check:
            return TControlKind::CheckBox;
        case TStandInControlKind::Static:
            return TControlKind::Static;
        case TStandInControlKind::Edit:
            return TControlKind::Edit;
        case TStandInControlKind::Progress:
            return TControlKind::ProgressBar;
        case TStandInControlKind::Dialog:
            return TControlKind::Window;
    }
    return TControlKind::Static;
}

// One running script. It has to be owned by a shared_ptr, because Begin hands the window table a
// shared pointer to it. It moves from not begun, through an optional start delay, to running, and
// may end up hung or ended; neither of these is left again.
class TStandIn final : public TRunningProgram,
                       public TWindowOwner,
                       public std::enable_shared_from_this<TStandIn> {
public:
    // Copies what it needs from the record, since the record itself is held weakly. Registering as
    // window owner has to wait for Begin: shared_from_this does not work before the constructor
    // has finished.
    TStandIn(TProgramLauncher& Launcher, const std::shared_ptr<TProcessRecord>& Record,
             std::shared_ptr<const TStandInScript> Script)
        : FLauncher(Launcher),
          FRecord(Record),
          FPid(Record->Process.Pid),
          FTid(Record->ThreadId),
          FSelf(Record->Process.ExePath),
          FArguments(Record->Arguments),
          FCurrentFolder(Record->CurrentFolder),
          FScript(std::move(Script)) {}

    void Turn() override {
        if (FEnded) return;
        // Retired timers are destroyed here and not where they are retired, so a timer put away
        // during one turn still exists until the next one starts.
        FRetired.clear();
        if (!FBegun) Begin();
        // The rest of the interrupted list goes to the front, ahead of everything queued during
        // the wait, so its actions keep their order.
        if (FAwaited && !IsRunning(FAwaited)) {
            FAwaited = 0;
            FPending.push_front(FAfterAwait);
        }
        while (!FPending.empty() && !FHung && !FEnded && !FAwaited) {
            // Copied and taken off before it runs, since its actions may add to the queue or, by
            // ending the program, clear it.
            const TQueued queued = FPending.front();
            FPending.pop_front();
            Execute(*queued.Actions, queued.Window, queued.From);
        }
    }

    // False during the start delay, so someone waiting for input idle waits until the script's
    // start has been queued. A program that awaits another still counts as idle.
    bool InputIdle() const override { return FBegun && !FStarting && !FHung && !FEnded; }

    // While a process is awaited, queued actions do not count as work; the end of that process
    // does. During the start delay the queue is empty, so there is none until the timer fires.
    bool HasWork() const override {
        if (FEnded || FHung) return false;
        if (!FBegun) return true;
        if (FAwaited) return !FLauncher.Find(FAwaited);
        return !FPending.empty();
    }

    void Ended() override {
        if (FEnded) return;
        FEnded = true;
        FPending.clear();
        for (TShownWindow& window : FWindows) Retire(window);
        FWindows.clear();
        if (FDelay) {
            FDelay->SetEnabled(false);
            FRetired.push_back(std::move(FDelay));
        }
        WindowTable().SetOwner(FPid, nullptr);
    }

    bool IsHung() const override { return FHung; }

    // The button's own click actions win over the page's event for its id. A button with id 1 and
    // no click actions queues the page's "ok" actions, if there are any; otherwise the press has
    // no effect.
    void ButtonPressed(HWND Button) override {
        const TStandInPage* page = nullptr;
        QString window;
        const TStandInControl* control = ControlOf(Button, page, window);
        if (!control) return;
        if (!control->Click.empty()) {
            Queue(control->Click, window);
            return;
        }
        if (const TStandInActions* actions = page->Event(EventOfButton(control->Id))) Queue(*actions, window);
    }

    void ReturnPressed(HWND Window) override {
        const TShownWindow* shown = ShownOf(Window);
        if (!shown) return;
        if (const TStandInActions* actions = shown->Page->Event(QStringLiteral("return")))
            Queue(*actions, shown->Name);
    }

    // Tries three answers in order: the page's "close" actions, the Cancel button, and ending the
    // program with exit code 0.
    void CloseRequested(HWND Window) override {
        const TShownWindow* shown = ShownOf(Window);
        if (!shown) return;
        if (const TStandInActions* actions = shown->Page->Event(QStringLiteral("close"))) {
            Queue(*actions, shown->Name);
            return;
        }
        // As the dialog manager turns a close into the Cancel button's command.
        for (const TShownControl& control : shown->Controls)
            if (control.Control->Kind == TStandInControlKind::Button && control.Control->Id == 2) {
                // The present style in the table decides, not the script's. With a disabled Cancel
                // button the close request is dropped and does not fall through to the exit below.
                const auto record = WindowTable().Window(control.Handle);
                if (record && !(record->Style & WS_DISABLED)) ButtonPressed(control.Handle);
                return;
            }
        Queue(ExitZero(), shown->Name);
    }

private:
    // Control points into the script and stays valid with it; the handle may outlive its window,
    // so users look the record up again.
    struct TShownControl {
        const TStandInControl* Control;
        HWND Handle;
    };
    // Handle is 0 when the window could not be created; the entry stays, and the next page for
    // that name tries again.
    struct TShownWindow {
        QString Name;
        HWND Handle = 0;
        const TStandInPage* Page = nullptr;
        std::vector<TShownControl> Controls;  // every descendant, nested ones too
        std::vector<std::unique_ptr<TTimer>> Timers;
    };
    // Holds the window by name, as entries of FWindows move when the vector grows or one is
    // erased. Actions points into the script or to the static list of ExitZero.
    struct TQueued {
        const TStandInActions* Actions;
        QString Window;
        size_t From = 0;  // the first action still to do
    };

    TProgramLauncher& FLauncher;
    std::weak_ptr<TProcessRecord> FRecord;
    DWORD FPid;
    DWORD FTid;
    QString FSelf;
    QString FArguments;
    QString FCurrentFolder;
    std::shared_ptr<const TStandInScript> FScript;
    bool FBegun = false;
    // True from Begin until the start delay has passed.
    bool FStarting = false;
    // Set by the Hang action and not reset anywhere: what is queued afterwards stays undone.
    bool FHung = false;
    bool FEnded = false;
    std::unique_ptr<TTimer> FDelay;
    std::vector<TShownWindow> FWindows;
    std::deque<TQueued> FPending;
    // Disabled timers waiting for the next turn to destroy them.
    std::vector<std::unique_ptr<TTimer>> FRetired;
    DWORD FLastStarted = 0;  // the process it started last
    DWORD FAwaited = 0;      // the process it waits for, with what it does then
    TQueued FAfterAwait{nullptr, QString(), 0};

    bool IsRunning(DWORD Pid) { return FLauncher.Find(Pid) != nullptr; }

    // Static because the queue keeps the address of a list, which has to outlast the call.
    static const TStandInActions& ExitZero() {
        static const TStandInActions actions = {TStandInAction{TStandInActionKind::Exit, {}, {}, 0, 0}};
        return actions;
    }

    // Stores the address of Actions and not a copy, so a temporary list must not be passed.
    // Nothing runs here, even when called from within a turn; the entry waits behind those already
    // queued.
    void Queue(const TStandInActions& Actions, const QString& Window) {
        if (FEnded) return;
        FPending.push_back({&Actions, Window});
        RequestProgramsTurn();
    }

    void Begin() {
        FBegun = true;
        WindowTable().SetOwner(FPid, shared_from_this());
        // Without a delay the start actions are queued at once and run in the same turn, since
        // Turn goes on to the queue after Begin.
        if (FScript->Delay > 0) {
            FStarting = true;
            FDelay = std::make_unique<TTimer>();
            FDelay->SetInterval(FScript->Delay);
            FDelay->OnTimer = [this](TTimer* Timer) {
                // A timer goes on firing until it is disabled, and the start must be queued once.
                Timer->SetEnabled(false);
                FStarting = false;
                QueueStart();
            };
            FDelay->SetEnabled(true);
            return;
        }
        QueueStart();
    }

    // The first start whose conditions all hold is taken, so the script's order matters and narrow
    // cases belong before wide ones. The texts are searched anywhere in the arguments without
    // regard to case: "/S" also matches "/silent". A start without conditions fits every call, and
    // when none fits the program ends with exit code 0.
    void QueueStart() {
        for (const TStandInStart& start : FScript->Starts) {
            bool holds = true;
            for (const QString& text : start.When)
                holds = holds && FArguments.contains(text, Qt::CaseInsensitive);
            for (const QString& text : start.Unless)
                holds = holds && !FArguments.contains(text, Qt::CaseInsensitive);
            if (holds) {
                Queue(start.Actions, QString());
                return;
            }
        }
        Queue(ExitZero(), QString());
    }

    TShownWindow* WindowNamed(const QString& Name) {
        for (TShownWindow& window : FWindows)
            if (window.Name == Name) return &window;
        return nullptr;
    }

    // Accepts the handle of the window or of any control in it, nested ones included.
    const TShownWindow* ShownOf(HWND Handle) const {
        for (const TShownWindow& window : FWindows) {
            if (window.Handle == Handle) return &window;
            for (const TShownControl& control : window.Controls)
                if (control.Handle == Handle) return &window;
        }
        return nullptr;
    }

    // Page and Window are set only when a control is found.
    const TStandInControl* ControlOf(HWND Handle, const TStandInPage*& Page, QString& Window) const {
        for (const TShownWindow& window : FWindows)
            for (const TShownControl& control : window.Controls)
                if (control.Handle == Handle) {
                    Page = window.Page;
                    Window = window.Name;
                    return control.Control;
                }
        return nullptr;
    }

    // Stops the window's timers without destroying them and leaves the window itself alone. The
    // moved entries are null afterwards, hence the clear.
    void Retire(TShownWindow& Window) {
        for (auto& timer : Window.Timers) {
            timer->SetEnabled(false);
            FRetired.push_back(std::move(timer));
        }
        Window.Timers.clear();
    }

    // A text that starts with the character 1 stands for a string of user32.dll: the number after
    // its first colon is added to 799, so 1 asks for string 800. It is looked up for the user's
    // locale, which gives such captions the machine's language.
    QString CaptionOf(const TStandInControl& Control) const {
        if (!Control.Text.startsWith(u'\x01')) return Control.Text;
        const UINT ident = UINT(799 + Control.Text.section(u':', 1).toInt());
        QString locale;
        GetUserDefaultLocaleName(&locale, LOCALE_NAME_MAX_LENGTH);
        return LocalizedResourceString(QStringLiteral("user32.dll"), ident, locale);
    }

    // The controls of a page under Parent. Kept holds the window's present
    // children that a control of the same id, kind and class takes over, as a
    // wizard keeps its Back, Next and Cancel buttons from page to page.
    void CreateControls(TShownWindow& Window, HWND Parent, const std::vector<TStandInControl>& Controls,
                        int Width, int Height, std::map<int, HWND>* Kept = nullptr) {
        // Buttons without a given place are lined up from the right edge, so their number has to
        // be known before the first is placed.
        int pushButtons = 0;
        for (const TStandInControl& control : Controls)
            if (control.Kind == TStandInControlKind::Button && !control.Placed) ++pushButtons;
        int buttonAt = 0;
        int y = 10;
        for (const TStandInControl& control : Controls) {
            TNewWindow wanted;
            wanted.ProcessId = FPid;
            wanted.ThreadId = FTid;
            wanted.Parent = Parent;
            wanted.Kind = KindOf(control);
            wanted.ClassName = control.Kind == TStandInControlKind::Dialog && control.ClassName.isEmpty()
                                   ? QStringLiteral("#32770")
                                   : control.ClassName;
            wanted.Text = CaptionOf(control);
            wanted.Style = control.Style | (control.Hidden ? 0 : WS_VISIBLE) |
                           (control.Disabled ? WS_DISABLED : 0) | (control.TabStop ? WS_TABSTOP : 0) |
                           (control.Group ? WS_GROUP : 0) |
                           (control.Kind == TStandInControlKind::Dialog ? DS_CONTROL : 0);
            if (control.Kind == TStandInControlKind::Dialog) wanted.ExStyle = WS_EX_CONTROLPARENT;
            wanted.ControlId = control.Id;
            wanted.Checked = control.Checked;
            wanted.RangeLow = control.RangeLow;
            wanted.RangeHigh = control.RangeHigh;
            wanted.Position = control.RangeLow;
            RECT rect;
            if (control.Placed) {
                rect = RECT{control.X, control.Y, control.X + control.Width, control.Y + control.Height};
            } else if (control.Kind == TStandInControlKind::Button) {
                // With two buttons in a width of 491 the first starts at 311 and the second at
                // 396: 75 wide each, with a gap of 10.
                const int left = Width - 10 - (pushButtons - buttonAt) * 85;
                rect = RECT{left, Height - 35, left + 75, Height - 12};
                ++buttonAt;
            } else if (control.Kind == TStandInControlKind::Dialog) {
                // Leaves the lowest 50 pixels to the row of buttons, but keeps a height of at
                // least 20 when the controls above have used up the space.
                rect = RECT{0, y, Width, std::max(y + 20, Height - 50)};
                y = rect.bottom + 4;
            } else {
                // Three lines of text give a height of 50, and the next control starts 56 lower.
                // From six lines on the height stays at 92.
                const int lines = control.Text.count(u'\n') + 1;
                const int height =
                    control.Kind == TStandInControlKind::Progress ? 18 : 8 + 14 * std::min(lines, 6);
                rect = RECT{12, y, Width - 12, y + height};
                y += height + 6;
            }
            wanted.Rect = rect;
            // The control's index among its siblings. It relies on the loop variable being a
            // reference into the vector; a copy would make the subtraction meaningless.
            wanted.TabOrder = int(&control - Controls.data());
            HWND handle = 0;
            if (Kept && Kept->count(control.Id)) {
                handle = Kept->at(control.Id);
                TWindowTable& table = WindowTable();
                const auto record = table.Window(handle);
                // For buttons the low style bits hold the button type, so the existing window's
                // bits are kept and the rest comes from the page. In static and edit controls the
                // same bits mean other things, so their style is replaced whole.
                const DWORD kindBits = record ? record->Style & BS_TYPEMASK : 0;
                table.SetText(handle, wanted.Text);
                table.SetStyle(handle,
                               wanted.Kind == TControlKind::Static || wanted.Kind == TControlKind::Edit
                                   ? wanted.Style
                                   : (wanted.Style & ~BS_TYPEMASK) | kindBits);
                table.SetRect(handle, rect);
                // A control taken over starts with the page's own state; what the user chose on
                // the page before is not carried along.
                if (wanted.Kind == TControlKind::RadioButton || wanted.Kind == TControlKind::CheckBox)
                    table.SetChecked(handle, control.Checked);
                if (wanted.Kind == TControlKind::ProgressBar) {
                    table.SetProgressRange(handle, control.RangeLow, control.RangeHigh);
                    table.SetProgressPosition(handle, control.RangeLow);
                }
            } else {
                handle = WindowTable().CreateWindow(wanted);
            }
            if (!handle) continue;
            // Added before its children, so a dialog comes ahead of its contents in the list.
            Window.Controls.push_back({&control, handle});
            // Children are laid out from the nested dialog's own corner and in its size. No kept
            // handles are passed on, so nested controls are created new each time.
            if (control.Kind == TStandInControlKind::Dialog)
                CreateControls(Window, handle, control.Children, rect.right - rect.left,
                               rect.bottom - rect.top);
            // The test also protects StartFill, which divides by FillMs.
            if (control.Kind == TStandInControlKind::Progress && control.FillMs > 0)
                StartFill(Window, control, handle);
        }
    }

    // Moves the bar in about twenty steps. With FillMs 2000 and a range of 0 to 100 a step takes
    // 100 ms, and after five of them the position is 25. Time is counted in ticks and not read
    // from a clock, so late ticks stretch the filling. The minimum step of 1 ms covers a FillMs
    // below 20.
    void StartFill(TShownWindow& Window, const TStandInControl& Control, HWND Handle) {
        auto timer = std::make_unique<TTimer>();
        const DWORD step = std::max<DWORD>(1, Control.FillMs / 20);
        // Shared, because the handler's captured copies are constant and the count has to change
        // from tick to tick.
        auto elapsed = std::make_shared<qint64>(0);
        const int low = Control.RangeLow, high = Control.RangeHigh;
        const DWORD fill = Control.FillMs;
        timer->SetInterval(step);
        timer->OnTimer = [=](TTimer* Timer) {
            *elapsed += step;
            // Capped at the full time, so the last tick lands exactly on the upper end even when
            // the steps do not divide it evenly.
            const qint64 done = std::min<qint64>(*elapsed, fill);
            WindowTable().SetProgressPosition(Handle, int(low + (qint64(high) - low) * done / fill));
            if (done >= fill) Timer->SetEnabled(false);
        };
        timer->SetEnabled(true);
        Window.Timers.push_back(std::move(timer));
    }

    // Three passes in falling rank: a control marked for the focus, the default one, then the
    // first tab stop. Hidden and disabled controls are passed over, and if nothing qualifies the
    // focus stays where it is.
    void FocusFirst(const TShownWindow& Window) {
        HWND focus = 0;
        for (const TShownControl& control : Window.Controls)
            if (control.Control->Focus && !control.Control->Hidden && !control.Control->Disabled) {
                focus = control.Handle;
                break;
            }
        for (const TShownControl& control : Window.Controls)
            if (!focus && control.Control->Default && !control.Control->Hidden && !control.Control->Disabled)
                focus = control.Handle;
        for (const TShownControl& control : Window.Controls)
            if (!focus && control.Control->TabStop && !control.Control->Hidden && !control.Control->Disabled)
                focus = control.Handle;
        if (focus) WindowTable().SetFocus(focus);
    }

    // The direct children of the window that the next page takes over (same
    // id, kind and class; never a nested dialog); every other child goes.
    std::map<int, HWND> Keepable(const TShownWindow& Window, const TStandInPage& Next) {
        std::map<int, const TStandInControl*> wanted;
        // Id 0 cannot tell controls apart, so such controls are not taken over. If the next page
        // uses an id twice, the later control is the one compared.
        for (const TStandInControl& control : Next.Controls)
            if (control.Id != 0 && control.Kind != TStandInControlKind::Dialog) wanted[control.Id] = &control;
        std::map<int, HWND> kept;
        TWindowTable& table = WindowTable();
        for (const TShownControl& shown : Window.Controls) {
            const auto record = table.Window(shown.Handle);
            // Skips controls already gone and those inside a nested dialog, which go with that
            // dialog.
            if (!record || record->Parent != Window.Handle) continue;
            const auto it = wanted.find(shown.Control->Id);
            // Only the first present control of an id can be kept; a second one with the same id
            // is destroyed.
            const bool same = it != wanted.end() && !kept.count(it->first) &&
                              it->second->Kind == shown.Control->Kind &&
                              KindOf(*it->second) == KindOf(*shown.Control) &&
                              it->second->ClassName == shown.Control->ClassName;
            if (same)
                kept[it->first] = shown.Handle;
            else
                table.DestroyWindow(shown.Handle);
        }
        return kept;
    }

    // Shows a page in the window of its name: an existing window is reused, and a new one is made
    // when there is none, when it has been destroyed or when the page wants another class, which a
    // window cannot change after its creation.
    void ShowPage(const TStandInPage& Page) {
        TWindowTable& table = WindowTable();
        TShownWindow* window = WindowNamed(Page.Window);
        if (window && (!table.IsWindow(window->Handle) || window->Page->ClassName != Page.ClassName)) {
            Retire(*window);
            table.DestroyWindow(window->Handle);
            window->Handle = 0;
        }
        const DWORD style = (Page.HasStyle ? Page.Style : kDialogStyle) | WS_VISIBLE;
        std::map<int, HWND> kept;
        if (window && window->Handle) {
            // The old page's timers have to stop before the new page starts, or its timed actions
            // would still be queued. Keepable reads the old control list, so the list is cleared
            // after it.
            Retire(*window);
            kept = Keepable(*window, Page);
            window->Controls.clear();
            table.SetText(window->Handle, Page.Caption);
            table.SetStyle(window->Handle, style);
        } else {
            if (!window) {
                FWindows.push_back(TShownWindow());
                window = &FWindows.back();
                window->Name = Page.Window;
            }
            TNewWindow wanted;
            wanted.ProcessId = FPid;
            wanted.ThreadId = FTid;
            wanted.Kind = TControlKind::Window;
            wanted.ClassName = Page.ClassName;
            wanted.Text = Page.Caption;
            wanted.Style = style;
            // Staggers windows so that they do not hide each other: 24 pixels for each entry
            // before the newest and up to 168 by process id. The first window of process 20 gets
            // 24 * 5 = 120 and so starts at 240, 220.
            const int offset = 24 * int(FWindows.size() - 1) + 24 * int((FPid / 4) % 8);
            wanted.Rect =
                RECT{120 + offset, 100 + offset, 120 + offset + kWindowWidth, 100 + offset + kWindowHeight};
            window->Handle = table.CreateWindow(wanted);
        }
        window->Page = &Page;
        if (!window->Handle) return;
        CreateControls(*window, window->Handle, Page.Controls, kWindowWidth - 6, kWindowHeight - 28, &kept);
        FocusFirst(*window);
        // The handlers keep the name and not the window pointer, which a growing FWindows would
        // leave dangling.
        const QString name = window->Name;
        for (const TStandInTimed& timed : Page.Timed) {
            auto timer = std::make_unique<TTimer>();
            timer->SetInterval(timed.Milliseconds);
            const TStandInActions* actions = &timed.Actions;
            timer->OnTimer = [this, actions, name](TTimer* Timer) {
                // Timed actions run once for each showing of the page.
                Timer->SetEnabled(false);
                Queue(*actions, name);
            };
            timer->SetEnabled(true);
            window->Timers.push_back(std::move(timer));
        }
    }

    // The timers are stopped before the entry goes, and the loop is left right after the erase,
    // which invalidates its iterator. Closing the last window does not end the program.
    void CloseWindow(const QString& Name) {
        for (auto it = FWindows.begin(); it != FWindows.end(); ++it)
            if (it->Name == Name) {
                Retire(*it);
                WindowTable().DestroyWindow(it->Handle);
                FWindows.erase(it);
                return;
            }
    }

    // Reads the state from the window table, where the user's clicks count, and not from the
    // script. An empty window name, as the start actions have, searches all windows; an id that is
    // not found counts as unchecked.
    bool Checked(const QString& Window, int Id) const {
        for (const TShownWindow& window : FWindows) {
            if (!Window.isEmpty() && window.Name != Window) continue;
            for (const TShownControl& control : window.Controls)
                if (control.Control->Id == Id) {
                    const auto record = WindowTable().Window(control.Handle);
                    return record && record->Checked;
                }
        }
        return false;
    }

    // Only 64-bit scripts ask for a particular registry view; for others no flag is added.
    DWORD View() const { return FScript->Is64Bit ? KEY_WOW64_64KEY : 0; }

    void StartProgram(const QString& CommandLine) {
        TStartRequest request;
        request.CommandLine = CommandLine;
        request.ParentPid = FPid;
        request.ProgramFolder = FSelf.left(std::max<qsizetype>(0, FSelf.lastIndexOf(u'\\')));
        request.CallerCurrentFolder = FCurrentFolder;
        DWORD error = ERROR_SUCCESS;
        QString reason;
        // A program that does not start is no fault of this one.
        const auto record = FLauncher.Start(request, error, reason);
        // Reset to 0 when the start failed, so that a following AwaitStarted does not wait for a
        // program started earlier.
        FLastStarted = record ? record->Process.Pid : 0;
    }

    // A run ended while it was copying leaves the copy's save temporary
    // (".<name>.~<hex>") beside the copy's place: it goes with the copy.
    static void RemoveKilledCopyTemporaries(const QString& Place) {
        const qsizetype slash = Place.lastIndexOf(u'\\');
        if (slash <= 0) return;
        const QString folder = Place.left(slash + 1);
        // The search pattern is wider than the names meant, so IsSaveTemporary checks each hit
        // against the file's name in UTF-8.
        const QByteArray name = Place.mid(slash + 1).toUtf8();
        WIN32_FIND_DATAW found;
        const HANDLE find =
            FindFirstFileW(folder + u'.' + Place.mid(slash + 1) + QStringLiteral(".~*"), &found);
        if (find == INVALID_HANDLE_VALUE) return;
        QStringList strays;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                IsSaveTemporary(found.cFileName.toUtf8(), name))
                strays << folder + found.cFileName;
        } while (FindNextFileW(find, &found));
        FindClose(find);
        // Deleted after the search is closed, so the listing does not change while it is being
        // read.
        for (const QString& stray : strays) DeleteFileW(stray);
    }

    // Whether a running process was started from the file.
    bool RunsFrom(const QString& File) {
        for (const auto& record : FLauncher.Running())
            if (record->Process.ExePath.compare(File, Qt::CaseInsensitive) == 0) return true;
        return false;
    }

    // Copies the program to the first of the copy's places that no running
    // process was started from, and starts the copy. The copies that earlier
    // runs left in the other places (a run that was ended before it could
    // remove its copy) go first, with their folders when nothing else is in
    // them; a copy that still runs stays. With every place taken nothing starts.
    void StartCopy(const QString& Copy, const QString& Arguments) {
        QString free;
        for (const QString& place : CopyPlaces(Copy)) {
            if (RunsFrom(place)) continue;
            RemoveKilledCopyTemporaries(place);
            const DWORD attributes = GetFileAttributesW(place);
            // The folder is tried only after a copy was really deleted from it, and it stays if
            // anything else is inside.
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                DeleteFileW(place))
                RemoveDirectoryW(place.left(place.lastIndexOf(u'\\')));
            // The loop goes on after the first free place, so that leftovers in the later places
            // are removed as well.
            if (free.isEmpty()) free = place;
        }
        if (free.isEmpty()) return;
        // Has to come after the clean-up, which may just have removed this very folder.
        MakeFolders(free.left(std::max<qsizetype>(0, free.lastIndexOf(u'\\'))));
        // An old copy that could not be deleted may be overwritten, as the last argument allows.
        // The quotes keep a path with spaces in one piece on the command line. A failed copy
        // starts nothing.
        if (CopyFileW(FSelf, free, 0))
            StartProgram(u'"' + free + u'"' + (Arguments.isEmpty() ? QString() : u' ' + Arguments));
    }

    // Works through a list from the given index until it ends, the program ends or hangs, or a
    // wait begins. Most failures are ignored, so a missing file or key does not stop the actions
    // after it.
    void Execute(const TStandInActions& Actions, const QString& Window, size_t From) {
        for (size_t i = From; i < Actions.size() && !FEnded && !FHung; ++i) {
            const TStandInAction& action = Actions[i];
            const QString first = Expanded(action.First, FSelf);
            const QString second = Expanded(action.Second, FSelf);
            switch (action.Kind) {
                case TStandInActionKind::Page:
                    // Page and window names are used as written, without expansion, and a page the
                    // script does not have is skipped.
                    if (const TStandInPage* page = FScript->Page(action.First)) ShowPage(*page);
                    break;
                case TStandInActionKind::Close:
                    CloseWindow(action.First);
                    break;
                case TStandInActionKind::Exit:
                    // Whatever follows an Exit in the list is dropped, even if the record is
                    // already gone.
                    if (auto record = FRecord.lock()) FLauncher.End(record, DWORD(action.Number));
                    return;
                case TStandInActionKind::Nothing:
                    break;
                case TStandInActionKind::DeleteFile:
                    DeleteFileW(first);
                    break;
                case TStandInActionKind::DeleteFolder:
                    DeleteFolderTree(first);
                    break;
                case TStandInActionKind::DeleteKey: {
                    HKEY root = 0;
                    QString sub;
                    if (SplitKey(first, root, sub)) DeleteKeyTree(root, sub, View());
                    break;
                }
                case TStandInActionKind::DeleteValue: {
                    HKEY root = 0, key = 0;
                    QString sub;
                    if (SplitKey(first, root, sub) &&
                        RegOpenKeyExW(root, sub, 0, KEY_SET_VALUE | View(), &key) == ERROR_SUCCESS) {
                        // The value's name is taken unexpanded, since percent signs in it belong
                        // to the name.
                        RegDeleteValueW(key, action.Second);
                        RegCloseKey(key);
                    }
                    break;
                }
                case TStandInActionKind::WriteFile:
                    WriteWholeFileAtomic(first, second.toUtf8());
                    break;
                case TStandInActionKind::Start:
                    StartProgram(first);
                    break;
                case TStandInActionKind::StartCopy:
                    StartCopy(first, second);
                    break;
                case TStandInActionKind::Restart:
                    RecordProgramSessionEnd(EWX_REBOOT, 0);
                    break;
                case TStandInActionKind::AwaitStarted:
                    // Waits only if the process is still running; otherwise the list goes straight
                    // on. Stopping at index 3 stores 4, and Turn continues there once the process
                    // is gone.
                    if (FLastStarted && IsRunning(FLastStarted)) {
                        FAwaited = FLastStarted;
                        FAfterAwait = TQueued{&Actions, Window, i + 1};
                        return;
                    }
                    break;
                case TStandInActionKind::Hang:
                    FHung = true;
                    return;
                case TStandInActionKind::IfChecked:
                    // Guards exactly one action. Unchecked at index 4, this step and the loop's
                    // own lead to 6, so action 5 is skipped.
                    if (!Checked(Window, int(action.Number))) ++i;
                    break;
            }
        }
    }
};

class TStandInBackEnd final : public TProgramBackEnd {
public:
    // Decides by the start of a file's content whether it is a script for this back end.
    bool Takes(const QByteArray& Head) const override { return IsStandInScript(Head); }

    std::shared_ptr<TRunningProgram> Prepare(TProgramLauncher& Launcher,
                                             const std::shared_ptr<TProcessRecord>& Record,
                                             const QByteArray& Content, QString& Reason) override {
        auto script = std::make_shared<TStandInScript>();
        // A script that does not parse gives no program, and the record is left as it was.
        if (!ParseStandInScript(Content, Record->Process.ExePath, *script, Reason)) return nullptr;
        Record->Process.Is64Bit = script->Is64Bit;
        // Nothing runs yet: the script begins with the first Turn. From here on it is shared as
        // constant, which keeps the pointers into it valid.
        return std::make_shared<TStandIn>(Launcher, Record, std::move(script));
    }
};

}  // namespace

std::unique_ptr<TProgramBackEnd> MakeStandInBackEnd() {
    return std::make_unique<TStandInBackEnd>();
}
