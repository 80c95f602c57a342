/*
 * Converts SIDs between bytes and text, finds the account behind a SID and works out which SID
 * owns a registry key, using a fixed table and the facts of the current machine. The text form is
 * where both directions meet: LookupAccountSidW turns bytes into text and compares it, while
 * KeyOwnerSid turns a fact into text and then into bytes. Both go through SidOfFact, so a SID made
 * up for an owner can be traced back to that owner's name. MakeOwnerSecurityDescriptor wraps such
 * bytes in the layout that GetSecurityDescriptorOwner reads.
 */
#include "platform/account_sids.h"

#include <QStringList>
#include <QtEndian>

#include "platform/environment.h"
#include "platform/last_error.h"
#include "platform/machine.h"

namespace {

constexpr int kMaxSubAuthorities = 15;
constexpr WORD SE_SELF_RELATIVE = 0x8000;
// Revision, padding byte, 16-bit control and four 32-bit offsets: 1 + 1 + 2 + 16 = 20.
constexpr int kDescriptorHeader = 20;

struct TWellKnownAccount {
    const char* Sid;
    const char* Name;
    const char* Domain;
    SID_NAME_USE Use;
};
constexpr TWellKnownAccount kWellKnown[] = {
    {"S-1-1-0", "Everyone", "", SidTypeWellKnownGroup},
    {"S-1-5-18", "SYSTEM", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-19", "LOCAL SERVICE", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-20", "NETWORK SERVICE", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-32-544", "Administrators", "BUILTIN", SidTypeAlias},
    {"S-1-5-32-545", "Users", "BUILTIN", SidTypeAlias},
    {"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "TrustedInstaller", "NT SERVICE",
     SidTypeWellKnownGroup},
};

const BYTE* Bytes(PSID Sid) {
    return static_cast<const BYTE*>(Sid);
}

QString ComputerName() {
    TMachine* machine = CurrentMachine();
    const QString name = machine ? machine->Environment().Value(QStringLiteral("COMPUTERNAME")) : QString();
    return name.isEmpty() ? QStringLiteral("PC") : name;
}

// The SID an account name stands for when the facts give none: a well-known
// one, the user's, or one made from the name (FNV-1a over the lowered name).
QString SidOfAccountName(const QString& Name, const TMachineFacts* Facts) {
    for (const auto& account : kWellKnown)
        if (Name.compare(QLatin1String(account.Name), Qt::CaseInsensitive) == 0)
            return QLatin1String(account.Sid);
    if (Facts && Name.compare(Facts->UserName, Qt::CaseInsensitive) == 0) return Facts->UserSid;
    // The result depends on the name alone, so the same account gets the same SID in every run;
    // the product wraps at 32 bits by design of the hash.
    quint32 hash = 2166136261u;
    for (QChar c : Name.toLower()) hash = (hash ^ c.unicode()) * 16777619u;
    // The last part lies between 1000 and 1000999; a hash of 2166136261 gives 1000 + 136261 =
    // 137261.
    return QStringLiteral("S-1-5-21-4000000000-4000000001-4000000002-%1").arg(1000 + hash % 1000000u);
}

QString SidOfFact(const TKeyOwner& Owner, const TMachineFacts* Facts) {
    return Owner.Sid.isEmpty() ? SidOfAccountName(Owner.Account, Facts) : Owner.Sid.trimmed();
}

// An owner of kind koNoSecurity does not get here, since LookupAccountSidW skips it first.
SID_NAME_USE UseOfKind(TKeyOwnerKind Kind) {
    switch (Kind) {
        case koDeletedAccount:
            return SidTypeDeletedAccount;
        case koInvalidAccount:
            return SidTypeInvalid;
        case koUnknownAccount:
            return SidTypeUnknown;
        default:
            return SidTypeUser;
    }
}

// Room holds the capacity with terminator on entry and the length without it on success. "Users"
// needs 6: with 6 the count becomes 5, with 5 TooSmall is set and the count becomes 6. TooSmall is
// never cleared here, so after one text has failed, a later one with a count only reports its
// size. A null Room means no limit.
BOOL PutText(const QString& Text, QString* Out, DWORD* Room, bool& TooSmall) {
    if (Room) {
        if (*Room <= DWORD(Text.size())) TooSmall = true;
        const DWORD needed = DWORD(Text.size()) + 1;
        if (TooSmall) {
            *Room = needed;
            return 0;
        }
        *Room = DWORD(Text.size());
    }
    if (Out) *Out = Text;
    return 1;
}

// One counter per thread; it also counts lookups that fail.
thread_local quint64 GLookupsMade = 0;

}  // namespace

quint64 AccountLookupsMade() {
    return GLookupsMade;
}

// Looks at the first two bytes only; the caller must make sure that the memory holds all the
// sub-authorities the count byte promises.
BOOL IsValidSid(PSID pSid) {
    if (!pSid) return 0;
    const BYTE* sid = Bytes(pSid);
    return sid[0] == 1 && sid[1] <= kMaxSubAuthorities ? 1 : 0;
}

// Eight fixed bytes (revision, count, six of authority) plus four per sub-authority: S-1-5-32-544
// has two, so 16.
DWORD GetLengthSid(PSID pSid) {
    return IsValidSid(pSid) ? DWORD(8 + 4 * Bytes(pSid)[1]) : 0;
}

BOOL ConvertSidToStringSidW(PSID Sid, QString* StringSid) {
    if (!IsValidSid(Sid) || !StringSid) {
        SetLastError(ERROR_INVALID_SID);
        return 0;
    }
    const BYTE* sid = Bytes(Sid);
    quint64 authority = 0;
    // The authority is stored high byte first, unlike the little-endian sub-authorities after it.
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | sid[2 + i];
    QString text = QStringLiteral("S-1-") + QString::number(authority);
    for (int i = 0; i < sid[1]; ++i)
        text += u'-' + QString::number(qFromLittleEndian<quint32>(sid + 8 + 4 * i));
    *StringSid = text;
    return 1;
}

BOOL ConvertStringSidToSidW(const QString& StringSid, QByteArray* SidBytes) {
    const QStringList parts = StringSid.trimmed().split(u'-');
    // The first three parts are S, the revision and the authority; the rest are sub-authorities.
    // "S-1-5-32-544" splits into five parts, so its count byte is 2.
    bool ok = parts.size() >= 3 && parts.size() - 3 <= kMaxSubAuthorities &&
              parts[0].compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 &&
              parts[1] == QLatin1String("1");
    quint64 authority = ok ? parts[2].toULongLong(&ok) : 0;
    // The authority has only six bytes in the binary form.
    if (ok && authority >= (quint64(1) << 48)) ok = false;
    QByteArray sid;
    if (ok) {
        sid.append(char(1)).append(char(parts.size() - 3));
        for (int i = 5; i >= 0; --i) sid.append(char((authority >> (8 * i)) & 0xFF));
        for (int i = 3; ok && i < parts.size(); ++i) {
            // A part that is not a number or exceeds 32 bits clears ok, which ends the loop; the
            // half-built bytes are dropped and SidBytes stays as it was.
            const quint32 sub = parts[i].toUInt(&ok);
            char le[4];
            qToLittleEndian<quint32>(sub, le);
            sid.append(le, 4);
        }
    }
    if (!ok) {
        SetLastError(ERROR_INVALID_SID);
        return 0;
    }
    if (SidBytes) *SidBytes = sid;
    return 1;
}

BOOL GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                BOOL* lpbOwnerDefaulted) {
    if (!pSecurityDescriptor || !pOwner) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BYTE* sd = static_cast<const BYTE*>(pSecurityDescriptor);
    const WORD control = qFromLittleEndian<quint16>(sd + 2);
    // Only the self-relative form stores offsets from its own start; the absolute form holds
    // pointers, which the reads below would misinterpret.
    if (sd[0] != 1 || !(control & SE_SELF_RELATIVE)) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return 0;
    }
    // The owner returned points into the descriptor, so it is valid only as long as that memory.
    // Offset 0 means no owner: the call succeeds with nullptr.
    const DWORD offset = qFromLittleEndian<quint32>(sd + 4);
    *pOwner = offset ? sd + offset : nullptr;
    if (lpbOwnerDefaulted) *lpbOwnerDefaulted = (control & 0x0001) ? 1 : 0;
    return 1;
}

BOOL LookupAccountSidW(const QString& lpSystemName, PSID Sid, QString* Name, DWORD* cchName,
                       QString* ReferencedDomainName, DWORD* cchReferencedDomainName, SID_NAME_USE* peUse) {
    ++GLookupsMade;
    QString text;
    if (!ConvertSidToStringSidW(Sid, &text)) return 0;
    // Only the local machine is answered for; any system name counts as not mapped.
    if (!lpSystemName.isEmpty()) {
        SetLastError(ERROR_NONE_MAPPED);
        return 0;
    }
    TMachine* machine = CurrentMachine();
    const TMachineFacts* facts = machine ? &machine->Facts() : nullptr;
    bool found = false;
    QString name, domain;
    SID_NAME_USE use = SidTypeUnknown;
    for (const auto& account : kWellKnown)
        if (text == QLatin1String(account.Sid)) {
            found = true;
            name = QLatin1String(account.Name);
            domain = QLatin1String(account.Domain);
            use = account.Use;
        }
    // Checked before the key owners, so the user's own name wins over a fact with the same SID.
    if (!found && facts && text.compare(facts->UserSid, Qt::CaseInsensitive) == 0) {
        found = true;
        name = facts->UserName;
        domain = ComputerName();
        use = SidTypeUser;
    }
    if (!found && facts) {
        for (const TKeyOwner& owner : facts->KeyOwners) {
            if (owner.Kind == koNoSecurity || SidOfFact(owner, facts).compare(text, Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            name = owner.Account;
            // Only an ordinary account falls back to the computer name; the other kinds keep their
            // empty domain.
            domain = owner.Domain.isEmpty() && owner.Kind == koAccount ? ComputerName() : owner.Domain;
            use = UseOfKind(owner.Kind);
            break;
        }
    }
    if (!found) {
        SetLastError(ERROR_NONE_MAPPED);
        return 0;
    }
    bool tooSmall = false;
    PutText(name, Name, cchName, tooSmall);
    PutText(domain, ReferencedDomainName, cchReferencedDomainName, tooSmall);
    if (tooSmall) {
        // Both counts are set again because a name that fitted already had its count cut to the
        // bare length. With "SYSTEM" in 7 and "NT AUTHORITY" in 10, the caller gets 7 and 13.
        if (cchName) *cchName = DWORD(name.size()) + 1;
        if (cchReferencedDomainName) *cchReferencedDomainName = DWORD(domain.size()) + 1;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (peUse) *peUse = use;
    return 1;
}

// False means the key has no security at all; true with empty SidBytes means it has a descriptor
// without an owner.
bool KeyOwnerSid(const QString& StoredPath, bool InUserHive, const QString& UserSid, QByteArray& SidBytes) {
    SidBytes.clear();
    TMachine* machine = CurrentMachine();
    const TMachineFacts* facts = machine ? &machine->Facts() : nullptr;
    const TKeyOwner* owner = facts ? facts->KeyOwnerFact(StoredPath) : nullptr;
    const QString users = QStringLiteral("HKEY_USERS\\") + UserSid;
    // Facts may be recorded under HKEY_CURRENT_USER, so the user's branch is tried under that name
    // too: for user S-1-5-21-0-0-0-1000, HKEY_USERS\S-1-5-21-0-0-0-1000\Software becomes
    // HKEY_CURRENT_USER\Software.
    if (!owner && facts && InUserHive && StoredPath.startsWith(users, Qt::CaseInsensitive))
        owner = facts->KeyOwnerFact(QStringLiteral("HKEY_CURRENT_USER") + StoredPath.mid(users.size()));
    QString sid;
    if (owner) {
        if (owner->Kind == koNoSecurity) return false;
        sid = SidOfFact(*owner, facts);
    } else {
        // Without a fact, the user owns the keys of the user hive and Administrators the others.
        sid = InUserHive ? UserSid : QStringLiteral("S-1-5-32-544");
    }
    // A damaged SID text leaves the key without an owner.
    if (!ConvertStringSidToSidW(sid, &SidBytes)) SidBytes.clear();
    return true;
}

// The SID follows the header directly, so its offset is 20 and a 16-byte SID gives 36 bytes. The
// other offsets stay 0, as does the owner's when OwnerSid is empty.
QByteArray MakeOwnerSecurityDescriptor(const QByteArray& OwnerSid) {
    QByteArray sd(kDescriptorHeader, '\0');
    sd[0] = 1;
    qToLittleEndian<quint16>(SE_SELF_RELATIVE, sd.data() + 2);
    if (!OwnerSid.isEmpty()) {
        qToLittleEndian<quint32>(kDescriptorHeader, sd.data() + 4);
        sd.append(OwnerSid);
    }
    return sd;
}
