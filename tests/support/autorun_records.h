#pragma once
// One-line writers of what programs leave to start with Windows, for the
// start-up entry analyzer's tests and bench: Run values, services and
// drivers, COM class registrations and the keys that name them.
//
//   TMachineFixture m;
//   m.Windows7();
//   autorun_records::RunValue(m, "Tray", "\"C:\\Program Files\\App\\tray.exe\" /min");
//   autorun_records::Service(m, "AcmeSvc", 2, 0x10, "C:\\Program Files\\Acme\\svc.exe");
#include <QString>

#include "support/machine_fixture.h"

namespace autorun_records {

inline const QString kRun = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kUserRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString kServices = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\");
inline const QString kClsid = QStringLiteral("HKLM\\Software\\Classes\\CLSID\\");

// A value of the machine's Run key (View) or, with User, of the user's.
inline TMachineFixture& RunValue(TMachineFixture& M, const QString& Name, const QString& Command,
                                 TFixtureView View = fv64, bool User = false) {
    return M.Value(User ? kUserRun : kRun, Name, Command, User ? fvDefault : View);
}

// A service or driver key: Start and Type as numbers, ImagePath as an
// expandable string; a ServiceDll below Parameters when given.
inline TMachineFixture& Service(TMachineFixture& M, const QString& Name, DWORD Start, DWORD Type,
                                const QString& ImagePath, const QString& ServiceDll = QString()) {
    const QString key = kServices + Name;
    M.DwordValue(key, QStringLiteral("Start"), Start, fv64)
        .DwordValue(key, QStringLiteral("Type"), Type, fv64);
    if (!ImagePath.isEmpty()) M.ExpandValue(key, QStringLiteral("ImagePath"), ImagePath, fv64);
    if (!ServiceDll.isEmpty())
        M.ExpandValue(key + QStringLiteral("\\Parameters"), QStringLiteral("ServiceDll"), ServiceDll, fv64);
    return M;
}

// A COM class with its in-process server, in one registry view (fv32: below Wow6432Node).
inline TMachineFixture& ClsidRegistration(TMachineFixture& M, const QString& Clsid, const QString& Server,
                                          TFixtureView View = fv64) {
    return M.Value(kClsid + Clsid + QStringLiteral("\\InprocServer32"), QString(), Server, View);
}

}  // namespace autorun_records
