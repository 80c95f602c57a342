/*
 * Tests access by using it: privileges are switched on, and a registry value and a file are really
 * made and removed again. VerifySystemAccess runs the steps in a fixed order and carries one
 * failure flag through them; once it is set, the remaining access tests are skipped. The virus
 * scanner warning stands apart from that flag and keeps its own count and last day in the settings
 * store. The steps read the global records Env, Tools and L, so these have to be filled first.
 */
#include "core/system_access.h"

#include <cmath>

#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "foundation/fast_registry.h"
#include "foundation/file_creation.h"
#include "foundation/file_utils.h"
#include "foundation/safe_delete.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/conversions.h"
#include "platform/program_process.h"

const QString kAccessTestKeyName = QStringLiteral("zq88 Halvix write_access_test");
const QString kAccessTestFileName = QStringLiteral("zq88 Halvix write_access_test.tmp");

namespace {

// The registry accessor's caller number of the test.
constexpr int kCallerID = 2;
constexpr int kMostAntiVirusWarnings = 10;

// Without a message manager the text is dropped; the callers' results do not depend on it being
// shown.
void ShowError(QWidget* Form, const QString& Text) {
    if (Tools.MsgManager) Tools.MsgManager->ShowErrorMessage(Form, Text);
}

// The file test waits a moment for the file system, with the messages handled.
void Settle() {
    Sleep(100);
    SmartUpdate();
}

// The whole part of the date value is the day and the fraction the time of day: 45000.75 becomes
// 45000, so two calls on one day compare equal.
qint32 Today() {
    return qint32(std::floor(DateTimeFromQt(PlatformNow())));
}

}  // namespace

// Each entry ends with a backslash because DoVerify appends the test key's name directly to it.
const QStringList& AccessTestKeys() {
    static const QStringList keys = {
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"),
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"),
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\"),
    };
    return keys;
}

const QStringList& AntiVirusPrograms() {
    static const QStringList names = {
        QStringLiteral("avgnt.exe"),  QStringLiteral("rtvscan.exe"), QStringLiteral("Navapsvc.exe"),
        QStringLiteral("bdss.exe"),   QStringLiteral("ashServ.exe"), QStringLiteral("vptray.exe"),
        QStringLiteral("fssm32.exe"),
    };
    return names;
}

void VerifySystemAccess(QWidget* Form) {
    if (Env.RunTimeMode == rtmTerminated || ApplicationTerminating() || !Form) return;
    if (Tools.MsgManager && Tools.Settings)
        Tools.MsgManager->SetShowAdvMessages(
            Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Messaging"),
                                    QStringLiteral("AdvancedData"), !Env.SimpleGUImode));
    bool failed = false;
    // The loop ends at the first refusal, so at most one privilege is reported. A privilege that
    // was granted stays enabled after the check; nothing here switches it off again.
    for (const char* privilege : {"SeBackupPrivilege", "SeRestorePrivilege"})
        if (!NTSetPrivilege(QLatin1String(privilege), true)) {
            ShowError(Form, InsertData(L.Errors[90], QLatin1String(privilege)));
            failed = true;
            break;
        }
    // Each test runs only while the flag is still false. With SeRestorePrivilege refused, for
    // example, these three are skipped and L.Errors[98] follows the message of L.Errors[90].
    if (!failed) failed = VerifyAdminRights(Form);
    if (!failed) failed = VerifyRegistryAccess();
    if (!failed) failed = VerifyFilesystemAccess();
    if (failed) ShowError(Form, L.Errors[98]);
    // Called whatever the flag says: a running scanner is worth naming after a failed test too.
    VerifyAntiVirus(Form);
}

bool VerifyAdminRights(QWidget* Form) {
    if (IsAdmin()) return false;
    ShowError(Form, L.Infos[7]);
    return true;
}

bool VerifyRegistryAccess() {
    for (const QString& key : AccessTestKeys())
        if (DoVerify(key)) return true;
    return false;
}

bool DoVerify(const QString& BaseKey) {
    TFastRegistry registry(false, kCallerID, false, true);
    const QString key = BaseKey + kAccessTestKeyName;
    const QString value = QStringLiteral("test");
    const QString text = QStringLiteral("zq88");
    if (!registry.OpenKey(key, true)) return true;
    if (registry.WriteString(value, text) != ERROR_SUCCESS) return true;
    // The text is compared because a success code alone does not show that it arrived. A mismatch
    // is only noted, not returned, so that the value and the key are still removed below.
    bool failed = !StringCompare(registry.ReadStringEx(value), text);
    if (!registry.DeleteValue(value)) return true;
    if (registry.ValueExists(value)) failed = true;
    registry.CloseKey();
    // DeleteKey is given the bare name, so the parent has to be the open key by then; the test key
    // itself was closed just before.
    if (!registry.OpenKey(BaseKey, false))
        failed = true;
    else if (!registry.DeleteKey(kAccessTestKeyName))
        failed = true;
    // A deletion that was reported as done is checked once more by the full path; a key still
    // found there counts as a failure.
    if (!failed) {
        registry.CloseKey();
        if (registry.KeyExists(key)) failed = true;
    }
    return failed;
}

bool VerifyFilesystemAccess() {
    const QString file = WithTrailingBackslash(Env.Information.Dirs.Windows) + kAccessTestFileName;
    // The result of the creation is not asked for; whether the file exists after the wait decides.
    // Messages are handled during both waits, so other handlers may run in the middle of this
    // test.
    CreateEmptyFile(file);
    Settle();
    if (!SafeFileExists(file)) return true;
    // The check's own file, made a moment ago: the safety net's rule that
    // keeps every file of the Windows folder is not meant for it.
    SafeDeleteFile(file, true);
    Settle();
    return SafeFileExists(file);
}

void VerifyAntiVirus(QWidget* Form) {
    if (!Tools.Settings) return;
    const QString misc = QStringLiteral("Misc");
    if (!Tools.Settings->GetData(misc, QStringLiteral("WarningPanels"), QStringLiteral("AntiVirus"), true))
        return;
    const std::unique_ptr<TFastStringList> processes = GetProcessList(true, false);
    QString found;
    // The outer loop runs over the names, so their order decides which scanner is reported: with
    // rtvscan.exe and vptray.exe both running, rtvscan.exe is named.
    for (const QString& name : AntiVirusPrograms())
        if (StringListFastPosEx(processes.get(), name) >= 0) {
            found = name;
            break;
        }
    if (found.isEmpty()) return;
    const QString warning = QStringLiteral("AntiVirWarning");
    const qint32 lastShown = Tools.Settings->GetData(misc, warning, QStringLiteral("LastShown"), qint32(0));
    const qint32 count = Tools.Settings->GetData(misc, warning, QStringLiteral("Count"), qint32(0));
    const qint32 today = Today();
    // A stored count of 9 still lets the tenth warning through and becomes 10; from then on this
    // line returns.
    if (count >= kMostAntiVirusWarnings || today == lastShown) return;
    // Count and day are stored before the message is asked for, so the warning is used up even
    // when there is no message manager to show it.
    Tools.Settings->AddData(misc, warning, QStringLiteral("Count"), qint32(count + 1));
    Tools.Settings->AddData(misc, warning, QStringLiteral("LastShown"), double(today));
    QString program;
    GetModuleFileNameW(0, &program, 1024);
    if (Tools.MsgManager)
        Tools.MsgManager->ShowInfoMessage(Form, InsertData(L.Errors[104], QStringList{found, program}));
}
