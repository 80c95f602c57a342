#pragma once
// System Restore of the current machine, reached as a Windows program reaches
// it: the client library "SRCLIENT.DLL" is loaded from the system folder and
// its entry points are looked up by name.
//
// The library is there when the machine's system folder (SysWOW64 for the
// 32-bit program on a 64-bit machine) holds srclient.dll; an entry point is
// there when the file's export table names it. A restore point is a folder of
// the machine's own, <machine>/restore-points/<sequence>/, that holds copies
// of system.reg, user.reg and userdef.reg as they were when it began and
// "manifest.json" (sequence, description, type, state, times). Nothing is
// written outside the machine folder.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/processes.h"
#include "platform/win_types.h"

// Event types.
constexpr DWORD BEGIN_SYSTEM_CHANGE = 100;
constexpr DWORD END_SYSTEM_CHANGE = 101;
// Restore-point types.
constexpr DWORD APPLICATION_INSTALL = 0;
constexpr DWORD APPLICATION_UNINSTALL = 1;
constexpr DWORD DEVICE_DRIVER_INSTALL = 10;
constexpr DWORD MODIFY_SETTINGS = 12;
constexpr DWORD CANCELLED_OPERATION = 13;

// Characters of a description that System Restore keeps.
constexpr int MAX_DESC_W = 256;

#pragma pack(push, 1)
struct RESTOREPOINTINFOW {
    DWORD dwEventType;
    DWORD dwRestorePtType;
    qint64 llSequenceNumber;
    char16_t szDescription[MAX_DESC_W + 1];
};
struct STATEMGRSTATUS {
    DWORD nStatus;
    qint64 llSequenceNumber;
};
#pragma pack(pop)
static_assert(sizeof(RESTOREPOINTINFOW) == 530);
static_assert(sizeof(STATEMGRSTATUS) == 12);

// The signatures of the library's entry points.
using FARPROC = void (*)();
using PFN_SRSetRestorePointW = BOOL (*)(const RESTOREPOINTINFOW* pRestorePtSpec, STATEMGRSTATUS* pSMgrStatus);
using PFN_SRRemoveRestorePoint = DWORD (*)(DWORD dwRPNum);

// Loads a library by name ("srclient.dll", "SRCLIENT", any letter case) from
// the system folder; loading it again gives the same handle. Only the System
// Restore client is served: any other name, or a missing file, gives 0 and
// ERROR_MOD_NOT_FOUND; a file that is no PE image gives 0 and ERROR_BAD_EXE_FORMAT.
HMODULE LoadLibraryW(const QString& lpLibFileName);
// An entry point the module's export table names, cast by the caller to its
// signature; nullptr and ERROR_PROC_NOT_FOUND otherwise (ERROR_INVALID_HANDLE
// for a handle that names no loaded library).
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);
// Unloads the library after its last load; FALSE and ERROR_INVALID_HANDLE for an unknown handle.
BOOL FreeLibrary(HMODULE hLibModule);

// BEGIN_SYSTEM_CHANGE saves a new restore point and hands back its sequence
// number; END_SYSTEM_CHANGE ends the begun point with that number (as
// CANCELLED_OPERATION: cancels it and drops its copies). Failures answer FALSE
// with the code in nStatus: ERROR_SERVICE_DISABLED when System Restore is
// switched off (DisableSR = 1), ERROR_INVALID_DATA for a sequence number that
// names no begun point, ERROR_ACCESS_DENIED when the folder would lie outside
// the machine or the machine is read-only, ERROR_INTERNAL_ERROR when writing fails.
BOOL SRSetRestorePointW(const RESTOREPOINTINFOW* pRestorePtSpec, STATEMGRSTATUS* pSMgrStatus);
// Deletes a restore point; ERROR_INVALID_DATA when none has that number.
DWORD SRRemoveRestorePoint(DWORD dwRPNum);

// The names of a PE image's exported functions in the order of its name
// table; false with ERROR_BAD_EXE_FORMAT when the image or its export
// directory is damaged. An image without exports gives an empty list.
bool ReadExportNames(const QByteArray& Image, QStringList& Names, DWORD& Error);

// The host folder of the current machine's restore point (it need not exist).
QString RestorePointHostFolder(qint64 SequenceNumber);

// What a start finds of restore points a killed begin left: a point folder
// without a readable manifest is completed (a manifest written, state
// "begun", marked "completedAtStart") when its hive copies are whole (each
// hive of the machine copied, each copy a complete hive text), and removed
// otherwise. A sequence number written before its folder stays as it is:
// numbers are never handed out twice. One line for each thing done, for the
// caller's log; nothing on a read-only machine.
QStringList TidyRestorePoints();
