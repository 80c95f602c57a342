/*
 * Answers requests to end the session by recording them instead of acting. ExitWindowsEx decides
 * from the privilege state whether a request is granted, journals it, and shows the user a message
 * only when it is. Sessions ended by other programs enter the same journal without a check or a
 * message.
 */
#include "platform/exit_windows.h"

#include <QCoreApplication>

#include "platform/journal_internal.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/message_box.h"
#include "platform/privileges.h"

namespace {

TJournal<TSessionEnd> GJournal;

}  // namespace

QString SessionEndText(UINT Flags) {
    QString what;
    // Flags can be combined, so the order decides: shutdown with reboot reads as a restart.
    // Log-off is the value 0 and cannot be tested as a bit.
    if (Flags & EWX_POWEROFF)
        what = QStringLiteral("shut down and switch off");
    else if (Flags & EWX_REBOOT)
        what = QStringLiteral("restart");
    else if (Flags & EWX_SHUTDOWN)
        what = QStringLiteral("shut down");
    else
        what = QStringLiteral("log the user off");
    if (Flags & EWX_FORCE) what += QStringLiteral(", closing programs without asking");
    return QStringLiteral("Windows would %1 now. The machine is a folder, so nothing ends.").arg(what);
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
    if (!CurrentMachine()) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    const bool needsPrivilege = (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
    TSessionEnd end{uFlags, dwReason,
                    !needsPrivilege || PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege"))};
    // Journalled before the refusal below, so denied requests are recorded too, and before the
    // message box, which waits for the user.
    GJournal.Add(end);
    if (!end.Granted) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return 0;
    }
    MessageBoxW(0, SessionEndText(uFlags), QCoreApplication::applicationName(), MB_OK | MB_ICONASTERISK);
    return 1;
}

void RecordProgramSessionEnd(UINT Flags, DWORD Reason) {
    GJournal.Add(TSessionEnd{Flags, Reason, true});
}

std::vector<TSessionEnd> SessionEndJournal() {
    return GJournal.Entries();
}

void ClearSessionEndJournal() {
    GJournal.Clear();
}
