#pragma once
// Security identifiers and the owners of registry keys as advapi32 gives
// them: a key's security descriptor (RegGetKeySecurity, in registry_api.h),
// its owner SID, and the account a SID stands for, from the well-known
// accounts, the machine's user and the owner facts of the machine.
//
// A SID is Windows' binary form (revision 1, a count of sub-authorities, a
// 6-byte authority, the sub-authorities little-endian); a security
// descriptor is the self-relative form with the owner SID after the header.
#include <QByteArray>
#include <QString>

#include "platform/win_types.h"

using PSID = const void*;
using PSECURITY_DESCRIPTOR = void*;
using SECURITY_INFORMATION = DWORD;

constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;

enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
    SidTypeLabel
};

constexpr LONG ERROR_NONE_MAPPED = 1332;
constexpr LONG ERROR_INVALID_SID = 1337;
constexpr LONG ERROR_INVALID_SECURITY_DESCR = 1338;

// The owner SID inside a self-relative descriptor (nullptr when it has none).
BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                BOOL* lpbOwnerDefaulted);
BOOL IsValidSid(PSID pSid);
DWORD GetLengthSid(PSID pSid);
// "S-1-5-32-544" and back; the binary form is returned in SidBytes.
BOOL ConvertSidToStringSidW(PSID Sid, QString* StringSid);
BOOL ConvertStringSidToSidW(const QString& StringSid, QByteArray* SidBytes);
// The account of a SID on this machine (lpSystemName must be empty). The
// counts follow Win32: the room in characters with the terminator; too small
// gives ERROR_INSUFFICIENT_BUFFER and the room needed; a null count means any
// length. A SID no one knows: FALSE with ERROR_NONE_MAPPED. A deleted,
// invalid or unknown account answers with its kind in *peUse.
BOOL LookupAccountSidW(const QString& lpSystemName, PSID Sid, QString* Name, DWORD* cchName,
                       QString* ReferencedDomainName, DWORD* cchReferencedDomainName, SID_NAME_USE* peUse);

// How many account lookups this thread has made, for tests that count work.
quint64 AccountLookupsMade();

// The owner of a key as the machine's facts tell it, by the key's stored
// path ("HKEY_LOCAL_MACHINE\..." or "HKEY_USERS\<sid>\..."). InUserHive says
// whether the key lies in the user's own hive, whose keys the user owns.
// False for a key without readable security information.
bool KeyOwnerSid(const QString& StoredPath, bool InUserHive, const QString& UserSid, QByteArray& SidBytes);
// The self-relative descriptor of an owner SID (empty: no owner).
QByteArray MakeOwnerSecurityDescriptor(const QByteArray& OwnerSid);
