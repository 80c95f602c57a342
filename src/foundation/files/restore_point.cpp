/*
 * Binds the System Restore client library at run time and wraps its begin and end calls. The
 * constructor sets Initialized only once the library and both entry points are found, and the
 * begin and end methods test that flag before using the function pointer. RestoreBegin stores the
 * sequence number in Seq, which the caller passes to Internal_RestoreEnd to close the same restore
 * point.
 */
#include "foundation/restore_point.h"

#include <algorithm>
#include <cstring>

#include "platform/message_box.h"

namespace {

// The status of a call that could not reach System Restore: callers take it as "no restore point".
constexpr DWORD kNotAvailable = ERROR_SERVICE_DISABLED;
// The description field holds 256 characters; one is left for the terminating zero.
constexpr int kDescriptionLength = 255;

struct TStatusText {
    DWORD Status;
    const char* Text;
};
constexpr TStatusText kStatusTexts[] = {
    {10, "The function was called in safe mode."},
    {13, "The sequence number is invalid."},
    {80, "Pending file rename operations exist."},
    {112, "System Restore is in Standby Mode because disk space is low."},
    {1058, "System Restore is disabled."},
    {1359, "An internal error occurred."},
    {1460, "The call timed out."},
};

// A code outside the table is shown as its decimal number, so 5 gives "5".
QString StatusText(DWORD Status) {
    for (const TStatusText& entry : kStatusTexts)
        if (entry.Status == Status) return QLatin1String(entry.Text);
    return QString::number(Status);
}

}  // namespace

// RestoreSet must not be null; both callers make sure of that by testing Initialized first.
DWORD TRestorePoint::Call(const RestorePtInfo& Info, StateMgrStatus& Status) const {
    if (RestoreSet(&Info, &Status)) return 0;
    // A refusal that names no status is still a refusal.
    return Status.nStatus != 0 ? Status.nStatus : DWORD(ERROR_INTERNAL_ERROR);
}

TRestorePoint::TRestorePoint() {
    DLLHandle = LoadLibraryW(QStringLiteral("SRCLIENT.DLL"));
    if (DLLHandle == 0) {
        ShowMessageBoxOnMainThread(QStringLiteral("System Restore interface not present."),
                                   MB_OK | MB_ICONWARNING);
        return;
    }
    RestoreSet = reinterpret_cast<PFN_SRSetRestorePointW>(GetProcAddress(DLLHandle, "SRSetRestorePointW"));
    if (!RestoreSet) {
        ShowMessageBoxOnMainThread(QStringLiteral("Did not find SRSetRestorePointW"), MB_OK | MB_ICONWARNING);
        return;
    }
    RestoreRemove =
        reinterpret_cast<PFN_SRRemoveRestorePoint>(GetProcAddress(DLLHandle, "SRRemoveRestorePoint"));
    if (!RestoreRemove) {
        ShowMessageBoxOnMainThread(QStringLiteral("Did not find SRRemoveRestorePoint"),
                                   MB_OK | MB_ICONWARNING);
        return;
    }
    Initialized = true;
}

TRestorePoint::~TRestorePoint() {
    // Runs even when an entry point was missing, since the library itself was loaded then.
    if (DLLHandle != 0) FreeLibrary(DLLHandle);
}

DWORD TRestorePoint::RestoreBegin(const QString& Instr) {
    const DWORD status = Internal_RestoreBegin(Seq, Instr);
    if (status != 0) {
        if (status != ERROR_SERVICE_DISABLED) ShowError(status);
        // After a failed begin there is nothing to close; a later Internal_RestoreEnd then returns
        // without calling the library.
        Initialized = false;
    }
    return status;
}

DWORD TRestorePoint::Internal_RestoreBegin(qint64& Seqnum, const QString& Instr) {
    // Seqnum and Enabled keep their former values on this path.
    if (!Initialized) return kNotAvailable;
    RestorePtInfo info{};
    StateMgrStatus status{};
    info.dwEventType = BEGIN_SYSTEM_CHANGE;
    info.dwRestorePtType = APPLICATION_UNINSTALL;
    const qsizetype length = std::min<qsizetype>(Instr.size(), kDescriptionLength);
    // Longer text is cut at the limit. No terminator is copied: the record was zeroed above, so a
    // zero follows the text.
    std::memcpy(info.szDescription, Instr.utf16(), size_t(length) * sizeof(char16_t));
    const DWORD result = Call(info, status);
    Seqnum = status.llSequenceNumber;
    Enabled = result == 0;
    return result;
}

DWORD TRestorePoint::Internal_RestoreEnd(qint64 Seqnum) {
    if (!Initialized) return kNotAvailable;
    RestorePtInfo info{};
    StateMgrStatus status{};
    info.dwEventType = END_SYSTEM_CHANGE;
    info.dwRestorePtType = APPLICATION_INSTALL;
    info.llSequenceNumber = Seqnum;
    return Call(info, status);
}

void TRestorePoint::ShowError(DWORD Inerr) {
    ShowMessageBoxOnMainThread(StatusText(Inerr), MB_OK);
}
