/*
 * Gives the windows and the other layers common services: privileges and shutdown, bounded
 * downloads, finding and captioning windows, stacking controls, error texts and overlays. The
 * download functions share one routine, whose time limit is a process-wide atomic value. Overlays
 * are kept as records in GlobalVars.FormOverlays and found again by the window's object name, so
 * creating and destroying must see the same name. InstallSystemHelperHooks passes some of these
 * functions to the default form actions, which call them through hooks. Many functions read Env,
 * Tools, Product and GlobalVars, and those that use an object pointer there test it for null
 * first.
 */
#include "core/system_helpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QWidget>
#include <atomic>
#include <chrono>

#include "components/form_overlay.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/xform.h"
#include "foundation/fast_string_list.h"
#include "foundation/file_utils.h"
#include "foundation/rng_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "platform/codepage.h"
#include "platform/exit_windows.h"
#include "platform/format_message.h"
#include "platform/handles.h"
#include "platform/internet.h"
#include "platform/last_error.h"
#include "platform/privileges.h"
#include "platform/processes.h"
#include "platform/program_process.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"

namespace {

const char* const kAntivirusWords[] = {
    "AntiVirus", "Anti-Virus", "McAfee",     "F-Secure", "Avast",       "Avira",       "ClamWin",
    "ClamAV",    "G DATA",     "Kaspersky",  "Sophos",   "VirusBuster", "Trend Micro", "TrendMicro",
    "PC-cillin", "PCcillin",   "Symantec",   "Norton",   "Alwil",       "Virus",       "Malware",
    "Spyware",   "Trojan",     "HijackThis", "NanoScan", "ThreatFire",  "a-squared",   "asquared",
    "Ad-Aware",  "AdAware",    "Adware",     "Arovax",   "RootKit",     "Defender",    "Spybot"};
const char* const kFirewallWords[] = {"ZoneAlarm", "Firewall",          "Comodo",
                                      "Outpost",   "Internet Security", "Bullguard"};
const char* const kServerWords[] = {"Server",   "MySQL",   "Exchange", "Outlook", "Apache",   "deamon",
                                    "LISTSERV", "mailman", "MSSQL",    "BizTalk", "\\IIS",    "eCommerce",
                                    "Critical", "HyperV",  "Hyper-V",  "ODBC",    "Database", "Data base"};
const char* const kBackupWords[] = {"Backup",  "TrueImage", "True Image", "Acronis",   "TrueSafe",
                                    "R-Drive", "Bacula",    "FlyBack",    "TimeVault", "AMANDA",
                                    "Ventis",  "CrashPlan", "Carbonite"};

// N is deduced from the array, so a word list can grow without a count to keep in step. The words
// are read as Latin-1, so an entry outside that character set would come out wrong.
template <size_t N>
void AddWords(TStringList& List, const char* const (&Words)[N]) {
    for (const char* word : Words) List.Add(QString::fromLatin1(word));
}

// Overlay records are stored and removed under this name, so both sides have to take it from here.
// A null object gives an empty name.
QString TrimmedName(const QObject* Object) {
    return Object ? Object->objectName().trimmed() : QString();
}

// The window's font as an overlay draws with it, owned by the overlay.
class TOverlayFont final : public QObject {
public:
    // As a child of the overlay the font is deleted by the QObject part of the overlay's
    // destructor, so the pointer handed to SetFont stays valid for as long as the overlay uses it.
    explicit TOverlayFont(QObject* Overlay) : QObject(Overlay) {}
    TFont Font;
};

// Atomic because downloads may run on worker threads while another thread sets the value. A
// download reads it once at its start, so a change affects later downloads only.
std::atomic<int> GDownloadDeadline{kDownloadDeadline};

// Succeeds only for status 200 and a complete body within Limit and the deadline. Every failure
// ends with Bytes empty, so a caller never sees part of an answer.
bool Download(const QString& Url, QByteArray& Bytes, qint64 Limit = kDownloadLimit) {
    // The deadline is the network's own time, as the platform's waits are:
    // a server that sends a byte now and then must not hold a caller longer.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(GDownloadDeadline.load());
    Bytes.clear();
    const HINTERNET session =
        InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_PRECONFIG, QString(), QString(), 0);
    if (!session) return false;
    // The reload flag asks for the data from the server and not from the cache, which the callers'
    // names promise.
    const HINTERNET request = InternetOpenUrlW(session, Url, QString(), 0, INTERNET_FLAG_RELOAD, 0);
    if (!request) {
        InternetCloseHandle(session);
        return false;
    }
    bool ok = true;
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                        nullptr) ||
        status != 200)
        ok = false;
    DWORD announced = 0;
    // The query uses this variable both for the buffer size going in and the size written coming
    // out, so it is set anew before the second query.
    length = sizeof announced;
    // A missing length is no failure: servers may send a body without announcing its size. The
    // comparison after the loop is then left out.
    const bool hasLength = HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                          &announced, &length, nullptr);
    // A body announced over the limit is not read at all.
    if (hasLength && qint64(announced) > Limit) ok = false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (ok) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), DWORD(buffer.size()), &read)) {
            ok = false;
            break;
        }
        // A successful read of zero bytes marks the end of the body.
        if (read == 0) break;
        // A thread told to end stops between the reads too, not only inside them.
        if (Bytes.size() + qint64(read) > Limit || std::chrono::steady_clock::now() > deadline ||
            CurrentThreadTerminated()) {
            // The block just read is not appended. With Limit 100000 and 65536 bytes held, another
            // 40000 would make 105536, so the download fails instead of handing on a shortened
            // body.
            ok = false;
            break;
        }
        Bytes.append(buffer.constData(), qsizetype(read));
    }
    // Catches a connection that ended early: 5000 bytes announced and 4096 received is a failure,
    // although each read succeeded.
    if (ok && hasLength && qint64(announced) != Bytes.size()) ok = false;
    InternetCloseHandle(request);
    InternetCloseHandle(session);
    if (!ok) Bytes.clear();
    return ok;
}

// UTF-8 is tried first because text in an ANSI code page with accented letters is rarely valid
// UTF-8. The bytes of "caf" followed by E9 are not, so they are read through the code page
// instead. Stateless makes a sequence cut off at the end count as an error too. A leading byte
// order mark is not passed on.
QString DecodeText(const QByteArray& Bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(Bytes);
    if (!utf8.hasError()) return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return UnicodeFromAnsi(Bytes);
}

}  // namespace

QString GenerateSessionID() {
    return u'[' + CreateRandomTextData(50) + u']';
}

void AddAdditionalSafetyIgnoreWords(TStringList& IgnoreList, bool Antivirus, bool Firewall, bool Servers,
                                    bool Backups) {
    if (Antivirus) AddWords(IgnoreList, kAntivirusWords);
    if (Firewall) AddWords(IgnoreList, kFirewallWords);
    if (Servers) AddWords(IgnoreList, kServerWords);
    if (Backups) AddWords(IgnoreList, kBackupWords);
    // Runs over the whole list, so duplicates the caller had put in before the call are removed as
    // well.
    StringList_DeleteDupes(&IgnoreList);
}

// A null object gives false, since qobject_cast passes null through; GetForm relies on this when
// one of its two chains has ended.
bool IsForm(const QObject* Object) {
    return qobject_cast<const TXForm*>(Object) || qobject_cast<const QDialog*>(Object) ||
           qobject_cast<const QMainWindow*>(Object);
}

QWidget* GetForm(QObject* Component) {
    // The component starts both chains. When it is not a widget the cast gives null and only the
    // owner chain is climbed.
    return GetForm(qobject_cast<QWidget*>(Component), Component);
}

QWidget* GetForm(QWidget* Parent, QObject* Owner) {
    // Climbs the widget parents and the object owners side by side, one step of each per round,
    // until both have ended. The nearest window wins, and at equal distance the one on the parent
    // chain.
    while (Parent || Owner) {
        if (IsForm(Parent)) return Parent;
        if (IsForm(Owner)) return static_cast<QWidget*>(Owner);
        if (Parent) Parent = Parent->parentWidget();
        if (Owner) Owner = Owner->parent();
    }
    return nullptr;
}

bool NTSetPrivilege(const QString& sPrivilege, bool bEnabled) {
    OSVERSIONINFOW version;
    // Windows versions not based on NT have no privileges to set, so there the request counts as
    // met. When the version cannot be read, the token is tried.
    if (GetVersionExW(&version) && version.dwPlatformId != VER_PLATFORM_WIN32_NT) return true;
    HANDLE token = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    bool result = false;
    TOKEN_PRIVILEGES privileges;
    if (LookupPrivilegeValueW(QString(), sPrivilege, &privileges.Privileges[0].Luid)) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = bEnabled ? SE_PRIVILEGE_ENABLED : 0;
        // AdjustTokenPrivileges can report success without having assigned the privilege, so the
        // last error has to be read directly after it; a call placed between the two could
        // overwrite it.
        TOKEN_PRIVILEGES previous;
        DWORD length = 0;
        // A privilege the token lacks is "not all assigned" and not a success.
        result = AdjustTokenPrivileges(token, 0, &privileges, sizeof previous, &previous, &length) &&
                 GetLastError() != DWORD(ERROR_NOT_ALL_ASSIGNED);
    }
    CloseHandle(token);
    return result;
}

bool DownloadURL_NOCache(const QString& aUrl, QByteArray& Bytes) {
    return Download(aUrl, Bytes);
}

bool DownloadURL_NOCache(const QString& aUrl, QByteArray& Bytes, qint64 Limit) {
    return Download(aUrl, Bytes, Limit);
}

bool DownloadURL_NOCache(const QString& aUrl, QString& s, qint64 Limit) {
    // Cleared first, so that after a failure the caller holds an empty text and not its old one.
    s.clear();
    QByteArray bytes;
    if (!Download(aUrl, bytes, Limit)) return false;
    s = DecodeText(bytes);
    return true;
}

void SetDownloadDeadline(int Milliseconds) {
    // Zero or a negative number restores kDownloadDeadline, so the limit cannot be switched off
    // this way.
    GDownloadDeadline.store(Milliseconds > 0 ? Milliseconds : kDownloadDeadline);
}

bool DownloadURL_NOCache(const QString& aUrl, QString& s) {
    s.clear();
    QByteArray bytes;
    if (!Download(aUrl, bytes)) return false;
    s = DecodeText(bytes);
    return true;
}

// Stacks the widgets below the first one, which stays where it is. With the first at y 10 and 20
// high and Margin 5, the second moves to y 35; if that is the last, 30 high, and ParentMargin is
// 8, the parent becomes 73 high. Positions count from each widget's own parent, so the list should
// share one.
void AlignComponents(const QList<QWidget*>& C, int Margin, bool ResizeParent, int ParentMargin) {
    if (C.isEmpty()) return;
    int last = 0;
    for (int i = 1; i < C.size(); ++i) {
        // A null entry ends the stacking: the widgets after it are not moved, and the parent is
        // sized to the last one placed.
        if (!C[i] || !C[i - 1]) break;
        C[i]->move(C[i]->x(), C[i - 1]->y() + C[i - 1]->height() + Margin);
        last = i;
    }
    if (!C[last]) return;
    if (ResizeParent)
        if (QWidget* parent = C[last]->parentWidget())
            parent->resize(parent->width(), C[last]->y() + C[last]->height() + ParentMargin);
}

void SetFormCursor(QWidget* Form, const QCursor& Cursor) {
    if (!Form) return;
    Form->setCursor(Cursor);
    // The children are set one by one because a widget with a cursor of its own does not take over
    // its parent's.
    for (QWidget* child : Form->findChildren<QWidget*>()) child->setCursor(Cursor);
    SmartUpdate();
}

void SetMainMenuEnabledState(QMenuBar* MainMenu, bool EnabledState) {
    if (!MainMenu) return;
    // Only the top-level items are switched, which is enough to close off the menus below them;
    // the items inside keep their own state.
    for (QAction* item : MainMenu->actions()) item->setEnabled(EnabledState);
}

void SetMainMenuEnabledState(QWidget* Form, bool EnabledState) {
    if (!Form) return;
    for (QMenuBar* menu : Form->findChildren<QMenuBar*>()) {
        SetMainMenuEnabledState(menu, EnabledState);
        SmartUpdate();
    }
}

void Execute(const QString& Filename, const QString& Params) {
    ShellExecuteW(0, QString(), Filename, Params, QString(), SW_SHOW);
}

// Windows demands the shutdown privilege for this call. A failure to enable it is not reported on
// its own: the exit is tried anyway, and its answer is the result.
bool MyExitWindows(UINT RebootParam) {
    HANDLE token = 0;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges;
        if (LookupPrivilegeValueW(QString(), QStringLiteral("SeShutdownPrivilege"),
                                  &privileges.Privileges[0].Luid)) {
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            AdjustTokenPrivileges(token, 0, &privileges, 0, nullptr, nullptr);
        }
        CloseHandle(token);
    }
    return ExitWindowsEx(RebootParam, 0) != 0;
}

// Does nothing for a button that a user could not press: disabled, hidden (also through a hidden
// ancestor), or without an enabled parent. The click runs its handlers before returning, and what
// they throw is swallowed here. The button is not touched afterwards, as a handler may have
// deleted it.
void ClickEx(QAbstractButton* Button) {
    if (!Button) return;
    try {
        QWidget* parent = Button->parentWidget();
        if (Button->isEnabled() && Button->isVisible() && parent && parent->isEnabled()) Button->click();
    } catch (...) {
    }
}

TWorkingPanel GetWorkingPanel(QWidget* Form) {
    TWorkingPanel result;
    if (!Form) return result;
    static const QStringList kBars = {QStringLiteral("ProgressBar"),  QStringLiteral("ProgressBar1"),
                                      QStringLiteral("ProgressBar2"), QStringLiteral("ProgressBar3"),
                                      QStringLiteral("ProgressBar4"), QStringLiteral("ProgressBar5")};
    QWidget* best = nullptr;
    // A candidate needs a progress bar of a listed name as a direct child. Of several the lowest
    // wins, so with heights 120 and 60 the second is taken; at equal height the first found stays.
    // The panel's name is matched without regard to case, the bar's name exactly.
    for (QWidget* candidate : Form->findChildren<QWidget*>()) {
        if (!candidate->objectName().contains(QLatin1String("WorkingAbortPanel"), Qt::CaseInsensitive))
            continue;
        bool hasBar = false;
        for (QObject* child : candidate->children())
            if (child->isWidgetType() && kBars.contains(child->objectName())) hasBar = true;
        if (!hasBar) continue;
        if (!best || candidate->height() < best->height()) best = candidate;
    }
    if (!best) return result;
    // Panel and bar are filled in together: when the chosen panel has no real QProgressBar
    // directly in it, the result stays as constructed.
    for (QProgressBar* bar : Form->findChildren<QProgressBar*>()) {
        if (bar->parentWidget() == best || bar->parent() == best) {
            result.Panel = best;
            result.ProgressBar = bar;
            break;
        }
    }
    return result;
}

// A drive is ignored when its caching is switched off or the global ignore list has its root. A
// drive without a stored setting counts as cached. Without a settings manager no drive does, so
// the list then holds all roots from "a:\" to "z:\".
std::unique_ptr<TFastStringList> GetIgnoredDrives2() {
    auto drives = std::make_unique<TFastStringList>(false, true, false);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const QString name = QString(QChar::fromLatin1(letter));
        const QString root = name + QStringLiteral(":\\");
        const bool cached =
            Tools.Settings &&
            Tools.Settings->GetData(QStringLiteral("FileCache"), QStringLiteral("CachedDrives"), name, true);
        const bool listed = GlobalVars.GlobalIgnoreListEM && GlobalVars.GlobalIgnoreListEM->Query(root);
        if (!cached || listed) drives->Add(root);
    }
    return drives;
}

QString WinAPIErrorCodeToErrorMessage(int ErrorCode) {
    QString text;
    // The three negative codes are the program's own and have no system text; any other code is
    // looked up in Windows.
    switch (ErrorCode) {
        case -5000:
            text = QStringLiteral("Access denied or invalid key (HX)");
            break;
        case -5001:
            text = QStringLiteral("Access denied or invalid entry (HX)");
            break;
        case -5002:
            text = QStringLiteral("Unknown error (HX)");
            break;
        default: {
            QString buffer;
            // Inserts such as the "%1" of code 193 have no arguments here: they stay as written.
            if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, DWORD(ErrorCode), 0, &buffer, 512, nullptr) > 0)
                text = buffer.trimmed();
            break;
        }
    }
    // The number stays in the message in both forms: code 5 gives the system's text followed by "
    // (Error code: 5)", while a code without a text gives just "Error code " and the number.
    if (text.isEmpty()) return QStringLiteral("Error code ") + QString::number(ErrorCode);
    return text + QStringLiteral(" (Error code: ") + QString::number(ErrorCode) + u')';
}

// The first flag that is set decides the name. 64-bit Windows 7 gives "[W7-x64]"; a version
// without a flag gives "[]" or "[-x64]", so the tag is never an empty text.
QString WindowsCaptionTag() {
    const TWindowsInfo& w = Env.Information.Windows;
    QString tag = QStringLiteral("[");
    if (w.WinNT4 || w.Win2k)
        tag += QStringLiteral("W2k");
    else if (w.WinXP)
        tag += QStringLiteral("XP");
    else if (w.WinVista)
        tag += QStringLiteral("Vista");
    else if (w.Win7)
        tag += QStringLiteral("W7");
    else if (w.Win8)
        tag += QStringLiteral("W8");
    if (w.Win64bit) tag += QStringLiteral("-x64");
    return tag + u']';
}

namespace {

// Text without a leading product name: what follows its first "-".
QString WithoutProductName(const QString& Text, const QString& Name) {
    // With Name "Foo", the text "Foo - Options" becomes "Options". A text that lacks the name or a
    // "-" comes back unchanged.
    if (Name.isEmpty() || !Text.contains(Name, Qt::CaseInsensitive) || !Text.contains(u'-')) return Text;
    return Text.mid(Text.indexOf(u'-') + 1).trimmed();
}

}  // namespace

void SetFormCaption(QWidget* Form, const QString& Text) {
    if (!Form) return;
    const QString name = Form->objectName();
    // These two windows keep the title they have.
    if (name.compare(QLatin1String("NillForm"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("FTagDialog"), Qt::CaseInsensitive) == 0)
        return;
    QString text = Text.trimmed();
    text = WithoutProductName(text, Product.FullName);
    text = WithoutProductName(text, Product.Name);
    const QString tag = WindowsCaptionTag();
    // The tag marks a title already made here, so a second call leaves it alone even when Text
    // differs. To change such a caption, the window title has to be reset first.
    if (Form->windowTitle().contains(tag, Qt::CaseSensitive)) return;
    // For a product named "Foo" on 64-bit Windows 7, the text "Options" gives "Foo [W7-x64] -
    // Options".
    QString caption = Product.Name.trimmed() + u' ' + tag;
    if (!text.isEmpty()) caption += QStringLiteral(" - ") + text;
    // A doubled "&" is how control captions write a plain one; a window title would show both.
    Form->setWindowTitle(caption.replace(QStringLiteral("&&"), QStringLiteral("&")));
}

QString GetDateFormat() {
    const QString def = QStringLiteral("DD.MM.YYYY, HH:NN");
    if (!Tools.Settings) return def;
    return Tools.Settings->GetData(QStringLiteral("Settings"), QStringLiteral("Defaults"),
                                   QStringLiteral("DateFormat"), def);
}

void HelpMenuFunctions(int Code) {
    // Only code 8 has an action here; the form actions pass their other codes too, and these
    // return without a message.
    if (Code != 8) return;
    const QString target = GlobalVars.HomepageUrl;
    if (target.isEmpty()) return;
    // An https address opens too, as an http one does.
    if (target.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
        target.contains(QLatin1String("https://"), Qt::CaseInsensitive) || SafeFileExists(target)) {
        ShellExecuteW(0, QStringLiteral("open"), target, QString(), QString(), SW_SHOWNORMAL);
        return;
    }
    if (Tools.MsgManager) Tools.MsgManager->ShowErrorMessage(nullptr, InsertData(L.Errors[24], target));
}

void FormOverlayCreate(QWidget* Form, const QString& Text, QWidget* Control) {
    if (!Form || !GlobalVars.FormOverlays) return;
    // Has to come before the menu is disabled, because destroying an overlay enables the menu
    // again. It also removes the window's earlier record before a new one is added.
    FormOverlayDestroy(Form);
    SetMainMenuEnabledState(Form, false);
    if (Form->isVisible()) {
        Form->raise();
        Form->activateWindow();
    }
    auto* record = new TFormOverlayRecord;
    record->FormName = TrimmedName(Form);
    auto* overlay = new TFormOverlay(Form);
    auto* font = new TOverlayFont(overlay);
    font->Font.SetFont(Form->font());
    // The window owns its overlay: it goes with the window.
    QObject::connect(Form, &QObject::destroyed, overlay, [overlay] { delete overlay; });
    // The three colour channels are equal, so their byte order makes no difference here.
    overlay->SetColor(0xC0C0C0);
    overlay->SetBackColor(0xC0C0C0);
    overlay->SetAlpha(255);
    overlay->SetFont(&font->Font);
    record->Overlay = overlay;
    // With a Control given, Text is not used.
    if (Control)
        overlay->DisplayEx(Control, QString(), QString());
    else
        overlay->Display(Text, QString());
    GlobalVars.FormOverlays->append(record);
}

void FormOverlayDestroy(QWidget* Form) {
    if (!Form) return;
    // Done before any record is looked for, so the menu comes back even when the window has no
    // overlay.
    SetMainMenuEnabledState(Form, true);
    if (!GlobalVars.FormOverlays) return;
    QList<QObject*>& overlays = *GlobalVars.FormOverlays;
    // Records are matched by name and not by window pointer, so windows with the same object name
    // share their records; each call removes the first match only.
    const QString name = TrimmedName(Form);
    for (qsizetype i = 0; i < overlays.size(); ++i) {
        auto* record = dynamic_cast<TFormOverlayRecord*>(overlays[i]);
        if (!record || record->FormName.compare(name, Qt::CaseInsensitive) != 0) continue;
        delete record->Overlay.data();
        // The record leaves the list before it is freed, so the list does not keep a dangling
        // pointer. Returning right after that also keeps the loop from going on over shifted
        // indexes.
        overlays.removeAt(i);
        delete record;
        return;
    }
}

// The records still belong to the global list: callers may read them but not delete them. FormName
// is trimmed to match the trimmed name stored at creation.
QList<TFormOverlayRecord*> FormOverlayRecords(const QString& FormName) {
    QList<TFormOverlayRecord*> found;
    if (!GlobalVars.FormOverlays) return found;
    for (QObject* object : *GlobalVars.FormOverlays)
        if (auto* record = dynamic_cast<TFormOverlayRecord*>(object))
            if (record->FormName.compare(FormName.trimmed(), Qt::CaseInsensitive) == 0) found << record;
    return found;
}

// Has to run before a default form action needs one of these functions. Calling it again only sets
// the same hooks anew.
void InstallSystemHelperHooks() {
    TFormActionHooks& hooks = FormActionHooks();
    hooks.SetFormCaption = [](QWidget* Form, const QString& Caption) { SetFormCaption(Form, Caption); };
    hooks.ClickEx = [](QPushButton* Button) { ClickEx(Button); };
    // The hook carries no control, so an overlay made through it shows the text.
    hooks.FormOverlayCreate = [](QWidget* Form, const QString& Text) {
        FormOverlayCreate(Form, Text, nullptr);
    };
    hooks.HelpMenuFunctions = [](QWidget*, int Action) { HelpMenuFunctions(Action); };
    // A message panel's link opens the tab page that holds its control.
    SetLinkedControlFocuser([](QWidget* Control) { SetFocusEx(Control); });
}
