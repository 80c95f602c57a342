/*
 * Holds the one set of callbacks through which lower code reaches the application core. Whatever
 * is installed first passes through WithDefaults, which fills each empty member, so callers of
 * CoreServices can call a member without testing it.
 */
#include "foundation/core_services.h"

#include "platform/win_types.h"

namespace {

TCoreServices WithDefaults(TCoreServices s) {
    if (!s.IsDangerousFile) s.IsDangerousFile = [](const QString&) { return true; };
    if (!s.IsDangerousDir) s.IsDangerousDir = [](const QString&, bool) { return true; };
    if (!s.DebugMode) s.DebugMode = [] { return false; };
    if (!s.DevelopMode) s.DevelopMode = [] { return false; };
    if (!s.GlobalIgnoreList) s.GlobalIgnoreList = []() -> const TIgnoreList* { return nullptr; };
    if (!s.GetData)
        s.GetData = [](const QString&, const QString&, const QString&, const QString& Def) { return Def; };
    if (!s.ShowErrorMessage) s.ShowErrorMessage = [](QWidget*, const QString&) {};
    if (!s.ShowConfirmation)
        s.ShowConfirmation = [](QWidget*, const QString&, bool AllowCancel, bool) {
            // The refusing answer: Cancel where the question offers it, otherwise No, so nothing
            // is confirmed while no dialog exists.
            return AllowCancel ? IDCANCEL : IDNO;
        };
    if (!s.GetForm) s.GetForm = [](QObject*) -> QWidget* { return nullptr; };
    if (!s.SaveListAs) s.SaveListAs = [](int) { return QString(); };
    if (!s.Infos) s.Infos = [](int) { return QString(); };
    if (!s.Confirmations) s.Confirmations = [](int) { return QString(); };
    if (!s.ProductFullName) s.ProductFullName = [] { return QString(); };
    if (!s.ProgramDir) s.ProgramDir = [] { return QString(); };
    if (!s.ApplicationTerminating) s.ApplicationTerminating = [] { return false; };
    return s;
}

TCoreServices& Installed() {
    // Built on first use, so it is ready even for code that runs during static initialisation.
    static TCoreServices services = WithDefaults({});
    return services;
}

}  // namespace

void SetCoreServices(const TCoreServices& Services) {
    // Replaces the whole set: a member left empty here gets its default, not the callback of an
    // earlier call. References from CoreServices stay valid and see the new members.
    Installed() = WithDefaults(Services);
}

void ResetCoreServices() {
    Installed() = WithDefaults({});
}

const TCoreServices& CoreServices() {
    return Installed();
}
