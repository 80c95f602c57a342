#pragma once
// A machine for the application core's tests: the machine fixture plus clean
// global records before and after the test, and helpers for the program's
// folder. Header only, so that the test support below the core need not link it.
//
//   TCoreFixture f;
//   f.Machine.Windows7().File(f.App("MainSettings.dat"), "...");
//   f.Open();
#include <QString>

#include "core/cust_types.h"
#include "core/start_up.h"
#include "foundation/core_services.h"
#include "foundation/fast_ini_saver.h"
#include "foundation/smart_updater.h"
#include "support/machine_fixture.h"

class TCoreFixture {
public:
    // The program's folder used by the tests (as a machine fact would place it).
    static QString AppDir() { return QStringLiteral("C:\\Program Files (x86)\\Vexlo\\"); }
    static QString App(const QString& Relative) { return AppDir() + Relative; }

    TCoreFixture() {
        ResetGlobalRecords();
        ResetSmartUpdate();
    }
    ~TCoreFixture() {
        FinishFastIniSaver();
        ResetGlobalRecords();
        ResetCoreServices();
        ResetSmartUpdate();
    }
    TCoreFixture(const TCoreFixture&) = delete;
    TCoreFixture& operator=(const TCoreFixture&) = delete;

    // Opens the machine and sets the program folder record.
    TMachine* Open() {
        TMachine* machine = Machine.Open();
        Env.AppDirs.AppDir = AppDir();
        return machine;
    }

    TMachineFixture Machine;
};

// The web service's base pointed at a test's server for as long as it lives.
class TServiceBase {
public:
    explicit TServiceBase(const QString& Base) : FOld(WebServiceBase()) { SetWebServiceBase(Base); }
    ~TServiceBase() { SetWebServiceBase(FOld); }
    TServiceBase(const TServiceBase&) = delete;
    TServiceBase& operator=(const TServiceBase&) = delete;

private:
    QString FOld;
};
