/*
 * Answers each Reg* call with ERROR_INVALID_HANDLE, whatever the arguments, and writes none of the
 * output parameters. Load hands out no registry, only an error text. The one piece of state is the
 * pointer that SetCurrentRegistry stores and CurrentRegistry returns; the Reg* calls do not read
 * it.
 */
#include "platform/registry_api.h"

// Placeholder bodies while the registry is being built.
class TRegistryTree {};

// Borrowed, not owned: nothing here deletes it, and the destructor of TMachineRegistry does not
// reset it. Whoever sets it must set another one, or nullptr, before destroying the registry.
static TMachineRegistry* GCurrent = nullptr;

LONG RegOpenKeyExW(HKEY, const QString&, DWORD, DWORD, HKEY*) { return ERROR_INVALID_HANDLE; }
LONG RegCreateKeyExW(HKEY, const QString&, DWORD, const QString&, DWORD, DWORD, const void*, HKEY*, DWORD*) {
    return ERROR_INVALID_HANDLE;
}
LONG RegCloseKey(HKEY) { return ERROR_INVALID_HANDLE; }
LONG RegDeleteKeyW(HKEY, const QString&) { return ERROR_INVALID_HANDLE; }
LONG RegDeleteKeyExW(HKEY, const QString&, DWORD, DWORD) { return ERROR_INVALID_HANDLE; }
LONG RegEnumKeyExW(HKEY, DWORD, QString*, DWORD*, DWORD*, QString*, DWORD*, FILETIME*) { return ERROR_INVALID_HANDLE; }
LONG RegEnumValueW(HKEY, DWORD, QString*, DWORD*, DWORD*, DWORD*, BYTE*, DWORD*) { return ERROR_INVALID_HANDLE; }
LONG RegQueryInfoKeyW(HKEY, QString*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*,
                      FILETIME*) {
    return ERROR_INVALID_HANDLE;
}
LONG RegQueryValueExW(HKEY, const QString&, DWORD*, DWORD*, BYTE*, DWORD*) { return ERROR_INVALID_HANDLE; }
LONG RegSetValueExW(HKEY, const QString&, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_INVALID_HANDLE; }
LONG RegDeleteValueW(HKEY, const QString&) { return ERROR_INVALID_HANDLE; }
LONG RegFlushKey(HKEY) { return ERROR_INVALID_HANDLE; }

// Constructor and destructor are defined here because FTree is a unique_ptr to a type the header
// only declares; TRegistryTree must be complete where they are generated.
TMachineRegistry::TMachineRegistry() = default;
TMachineRegistry::~TMachineRegistry() = default;
// Callers must test for nullptr before using the result.
std::unique_ptr<TMachineRegistry> TMachineRegistry::Load(const QString&, const TRegistryLoadOptions&, QString& Error) {
    Error = QStringLiteral("The registry is not available yet.");
    return nullptr;
}
bool TMachineRegistry::Save(QString&) { return true; }
bool TMachineRegistry::SaveCopyTo(const QString&, QString&) { return false; }
bool TMachineRegistry::Modified() const { return false; }
bool TMachineRegistry::Is64BitMachine() const { return true; }
bool TMachineRegistry::ReadOnly() const { return false; }
QString TMachineRegistry::ReadOnlyReason() const { return {}; }
QString TMachineRegistry::MachineFolder() const { return {}; }
QString TMachineRegistry::UserSid() const { return {}; }

void SetCurrentRegistry(TMachineRegistry* Registry) { GCurrent = Registry; }
TMachineRegistry* CurrentRegistry() { return GCurrent; }
