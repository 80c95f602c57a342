#pragma once
// System Restore points for the wizard: one restore point opened before the
// removals and closed after them, with short texts for System Restore's
// status codes. Main thread only (it shows message boxes).
#include <QString>

#include "platform/system_restore.h"
#include "platform/win_types.h"

// The records handed to the client library.
using RestorePtInfo = RESTOREPOINTINFOW;
using StateMgrStatus = STATEMGRSTATUS;

class TRestorePoint {
public:
    // Loads the client library and its two entry points; when one of the three
    // is missing, one warning box names it and the object stays inert.
    TRestorePoint();
    ~TRestorePoint();
    TRestorePoint(const TRestorePoint&) = delete;
    TRestorePoint& operator=(const TRestorePoint&) = delete;

    bool Initialized = false;
    HMODULE DLLHandle = 0;
    PFN_SRSetRestorePointW RestoreSet = nullptr;
    PFN_SRRemoveRestorePoint RestoreRemove = nullptr;
    bool Enabled = false;
    qint64 Seq = 0;

    // Begins an application-uninstall restore point; 0 on success, else the
    // status. A failure is shown (never ERROR_SERVICE_DISABLED) and leaves the
    // object inert. Read Enabled, then Seq, afterwards.
    DWORD RestoreBegin(const QString& Instr);
    // The begin itself; ERROR_SERVICE_DISABLED without a call when inert.
    DWORD Internal_RestoreBegin(qint64& Seqnum, const QString& Instr);
    // Ends the restore point of that number; 0 on success, else the status
    // (ERROR_SERVICE_DISABLED without a call when inert). Shows nothing.
    DWORD Internal_RestoreEnd(qint64 Seqnum);
    // Shows the text of a status code in a plain message box.
    void ShowError(DWORD Inerr);

private:
    // RestoreSet's answer as a status: 0 when it succeeded.
    DWORD Call(const RestorePtInfo& Info, StateMgrStatus& Status) const;
};
