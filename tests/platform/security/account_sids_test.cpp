/*
 * Checks how registry key owners and account SIDs come back through Windows-style security calls,
 * against a machine made of test facts. Tests that need a machine set it up on a TMachineFixture
 * and open it before calling the API. ReadOwner follows the chain from key to security descriptor
 * to owner SID to account name, and a table gives the expected result for each kind of owner.
 * Other tests cover SID text, unmatched lookups, buffer sizes and owner facts saved as JSON.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/account_sids.h"
#include "platform/last_error.h"
#include "platform/registry_api.h"
#include "support/machine_fixture.h"

namespace {

struct TOwnerRead {
    // A failed RegOpenKeyExW leaves its code here too, since ReadOwner then returns before asking
    // for the descriptor.
    LONG Error = ERROR_SUCCESS;  // of RegGetKeySecurity
    // False together with ERROR_SUCCESS means the descriptor was read but gave no owner, as for
    // the Damaged key.
    bool HasOwner = false;
    QString Sid;
    BOOL Looked = 0;  // LookupAccountSidW's answer
    QString Name, Domain;
    SID_NAME_USE Use = SidTypeUnknown;
};

// The three calls as a program makes them, for one key.
TOwnerRead ReadOwner(HKEY Root, const QString& Path) {
    TOwnerRead read;
    HKEY key = 0;
    if ((read.Error = RegOpenKeyExW(Root, Path, 0, KEY_READ | KEY_WOW64_64KEY, &key)) != ERROR_SUCCESS)
        return read;
    DWORD size = 0;
    // With no buffer and a size of 0 this call can only ask for the length, so
    // ERROR_INSUFFICIENT_BUFFER is the expected answer. Another code, such as ERROR_ACCESS_DENIED
    // for the Locked key, stays in Error as the result.
    read.Error = RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION, nullptr, &size);
    if (read.Error == ERROR_INSUFFICIENT_BUFFER) {
        QByteArray buffer(int(size), '\0');
        read.Error = RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION, buffer.data(), &size);
        PSID owner = nullptr;
        BOOL defaulted = 0;
        if (read.Error == ERROR_SUCCESS && GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) &&
            owner) {
            read.HasOwner = true;
            // owner points into buffer, so both conversions must run while buffer is in scope and
            // unchanged.
            ConvertSidToStringSidW(owner, &read.Sid);
            read.Looked =
                LookupAccountSidW(QString(), owner, &read.Name, nullptr, &read.Domain, nullptr, &read.Use);
        }
    }
    RegCloseKey(key);
    return read;
}

TKeyOwner Owner(TKeyOwnerKind Kind, const QString& Sid, const QString& Account = QString()) {
    TKeyOwner owner;
    owner.Kind = Kind;
    owner.Sid = Sid;
    owner.Account = Account;
    return owner;
}

TEST(AccountSids, StringAndBinaryFormsRoundTrip) {
    // A binary SID takes 8 bytes plus 4 for each subauthority, so S-1-5-18 gives 12 bytes and
    // S-1-5-21-1-2-3-1001 gives 28.
    for (const char* text : {"S-1-5-18", "S-1-5-32-544", "S-1-5-21-1-2-3-1001", "S-1-16-12288"}) {
        QByteArray sid;
        ASSERT_TRUE(ConvertStringSidToSidW(QLatin1String(text), &sid)) << text;
        EXPECT_TRUE(IsValidSid(sid.constData()));
        EXPECT_EQ(GetLengthSid(sid.constData()), DWORD(sid.size()));
        QString back;
        ASSERT_TRUE(ConvertSidToStringSidW(sid.constData(), &back));
        EXPECT_EQ(back, QLatin1String(text));
    }
    // Refused in turn: empty text, a missing authority, a wrong prefix, a revision other than 1, a
    // subauthority that is not a number, and 16 subauthorities where a SID holds at most 15.
    for (const char* bad :
         {"", "S-1", "X-1-5-18", "S-2-5-18", "S-1-5-x", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"})
        EXPECT_FALSE(ConvertStringSidToSidW(QLatin1String(bad), nullptr)) << bad;
}

// Each kind of owner fact, and the defaults, as the three calls see them.
TEST(AccountSids, KeyOwnersByKind) {
    TMachineFixture m;
    m.Key("HKLM\\Software\\Plain", fv64)
        .Key("HKLM\\Software\\Installer", fv64)
        .Key("HKLM\\Software\\Gone", fv64)
        .Key("HKLM\\Software\\Broken", fv64)
        .Key("HKLM\\Software\\Odd", fv64)
        .Key("HKLM\\Software\\Locked", fv64)
        .Key("HKLM\\Software\\Damaged", fv64)
        .Key("HKLM\\Software\\Alice", fv64)
        .Key("HKLM\\Software\\Bob", fv64)
        .Key("HKCU\\Software\\Mine")
        .KeyOwner("HKLM\\Software\\Installer", "TrustedInstaller")
        .KeyOwner("HKLM\\Software\\Gone", Owner(koDeletedAccount, "S-1-5-21-9-9-9-1500"))
        .KeyOwner("HKLM\\Software\\Broken", Owner(koInvalidAccount, "S-1-5-21-9-9-9-1501"))
        .KeyOwner("HKLM\\Software\\Odd", Owner(koUnknownAccount, "S-1-5-21-9-9-9-1502"))
        .KeyOwner("HKLM\\Software\\Locked", Owner(koNoSecurity, QString()))
        .KeyOwner("HKLM\\Software\\Damaged", Owner(koAccount, "S-1-five"))
        .KeyOwner("HKLM\\Software\\Alice", Owner(koAccount, "S-1-5-21-1-2-3-1001", "alice"))
        .KeyOwner("HKLM\\Software\\Bob", Owner(koAccount, "S-1-5-21-1-2-3-1002", "bob"));
    m.Open();
    // Use and Name are compared only when the lookup succeeded, so in the Locked and Damaged rows
    // they have no effect.
    struct TCase {
        HKEY Root;
        const char* Path;
        LONG Error;
        bool HasOwner;
        BOOL Looked;
        SID_NAME_USE Use;
        const char* Name;
    };
    // Plain and Mine have no KeyOwner fact and show the defaults: Administrators under HKLM, the
    // account "user" under HKCU. Gone, Broken and Odd still count as successful lookups but with
    // an empty name, so a caller has to look at Use as well as the return value.
    const TCase cases[] = {
        {HKEY_LOCAL_MACHINE, "Software\\Plain", ERROR_SUCCESS, true, 1, SidTypeAlias, "Administrators"},
        {HKEY_LOCAL_MACHINE, "Software\\Installer", ERROR_SUCCESS, true, 1, SidTypeWellKnownGroup,
         "TrustedInstaller"},
        {HKEY_LOCAL_MACHINE, "Software\\Gone", ERROR_SUCCESS, true, 1, SidTypeDeletedAccount, ""},
        {HKEY_LOCAL_MACHINE, "Software\\Broken", ERROR_SUCCESS, true, 1, SidTypeInvalid, ""},
        {HKEY_LOCAL_MACHINE, "Software\\Odd", ERROR_SUCCESS, true, 1, SidTypeUnknown, ""},
        {HKEY_LOCAL_MACHINE, "Software\\Locked", ERROR_ACCESS_DENIED, false, 0, SidTypeUnknown, ""},
        {HKEY_LOCAL_MACHINE, "Software\\Damaged", ERROR_SUCCESS, false, 0, SidTypeUnknown, ""},
        {HKEY_LOCAL_MACHINE, "Software\\Alice", ERROR_SUCCESS, true, 1, SidTypeUser, "alice"},
        {HKEY_LOCAL_MACHINE, "Software\\Bob", ERROR_SUCCESS, true, 1, SidTypeUser, "bob"},
        {HKEY_CURRENT_USER, "Software\\Mine", ERROR_SUCCESS, true, 1, SidTypeUser, "user"},
    };
    for (const TCase& c : cases) {
        const TOwnerRead read = ReadOwner(c.Root, QLatin1String(c.Path));
        EXPECT_EQ(read.Error, c.Error) << c.Path;
        EXPECT_EQ(read.HasOwner, c.HasOwner) << c.Path;
        EXPECT_EQ(read.Looked, c.Looked) << c.Path;
        if (read.Looked) {
            EXPECT_EQ(read.Use, c.Use) << c.Path;
            EXPECT_EQ(read.Name, QLatin1String(c.Name)) << c.Path;
        }
    }
    EXPECT_EQ(ReadOwner(HKEY_CURRENT_USER, "Software\\Mine").Sid, QStringLiteral("S-1-5-21-0-0-0-1000"));
}

TEST(AccountSids, ASidNoOneKnowsIsNotMapped) {
    TMachineFixture m;
    m.Open();
    QByteArray sid;
    // The text is well formed, so it converts; the lookup is what fails, because no account
    // matches. A koDeletedAccount fact differs: there the lookup succeeds and reports
    // SidTypeDeletedAccount.
    ASSERT_TRUE(ConvertStringSidToSidW("S-1-5-21-7-7-7-7777", &sid));
    QString name;
    EXPECT_FALSE(LookupAccountSidW(QString(), sid.constData(), &name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NONE_MAPPED));
}

TEST(AccountSids, SmallBuffersAskForTheRoomNeeded) {
    TMachineFixture m;
    m.Key("HKLM\\Software\\Plain", fv64);
    m.Open();
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, "Software\\Plain", 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    char small[8];
    DWORD size = sizeof small;
    EXPECT_EQ(RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION, small, &size), ERROR_INSUFFICIENT_BUFFER);
    // A SID with two subauthorities takes 8 + 2 * 4 = 16 bytes, so the 8 passed in is replaced by
    // 36.
    EXPECT_EQ(size, 20u + 16u);  // the header and S-1-5-32-544
    EXPECT_EQ(RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION, small, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);

    QByteArray sid;
    ASSERT_TRUE(ConvertStringSidToSidW("S-1-5-32-544", &sid));
    QString name;
    DWORD room = 5;  // "Administrators" needs 15 with its terminator
    EXPECT_FALSE(LookupAccountSidW(QString(), sid.constData(), &name, &room, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // room changes meaning with the outcome: after a failure it is the space needed with the
    // terminator, 14 + 1 = 15, and after success the length without it, 14.
    EXPECT_EQ(room, 15u);
    room = 15;
    EXPECT_TRUE(LookupAccountSidW(QString(), sid.constData(), &name, &room, nullptr, nullptr, nullptr));
    EXPECT_EQ(name, QStringLiteral("Administrators"));
    EXPECT_EQ(room, 14u);
}

// machine.json keeps each kind; a kind it does not know is a clear error.
TEST(AccountSids, OwnerFactsGoThroughMachineJson) {
    TMachineFacts facts;
    facts.SetKeyOwner("HKLM\\Software\\A", "TrustedInstaller");
    facts.SetKeyOwner("HKLM\\Software\\B", Owner(koDeletedAccount, "S-1-5-21-9-9-9-1500", "old"));
    facts.SetKeyOwner("HKLM\\Software\\C", Owner(koNoSecurity, QString()));
    QTemporaryDir dir;
    const QString file = dir.filePath("machine.json");
    QString error;
    ASSERT_TRUE(SaveMachineFacts(file, facts, error)) << error.toStdString();
    TMachineFacts back;
    ASSERT_TRUE(LoadMachineFacts(file, back, error)) << error.toStdString();
    ASSERT_TRUE(back.KeyOwnerFact("HKLM\\Software\\B"));
    EXPECT_EQ(back.KeyOwnerFact("HKLM\\Software\\B")->Kind, koDeletedAccount);
    EXPECT_EQ(back.KeyOwnerFact("HKLM\\Software\\B")->Sid, QStringLiteral("S-1-5-21-9-9-9-1500"));
    EXPECT_EQ(back.KeyOwnerFact("HKLM\\Software\\C")->Kind, koNoSecurity);
    EXPECT_EQ(back.KeyOwner("HKLM\\Software\\A"), QStringLiteral("TrustedInstaller"));

    // Opening the same path with WriteOnly truncates the saved file, so the loader sees only this
    // text. In the raw string the doubled backslashes are JSON escapes for single ones.
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(R"({"keyOwners": {"HKLM\\Software\\X": {"kind": "stolen"}}})");
    damaged.close();
    EXPECT_FALSE(LoadMachineFacts(file, back, error));
    EXPECT_TRUE(error.contains("kind")) << error.toStdString();
}

}  // namespace
