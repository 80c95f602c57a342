// The user's rights, the age of the installation and the PC's maker.
#include <QCoreApplication>
#include <QTimeZone>
#include <cstddef>
#include <cstdlib>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/processes.h"

namespace {

constexpr int kCallerId = 1134;
// Names the key that WriteTest creates and then deletes with whatever it holds, so it must never
// match a key in real use.
const QString kTestKey = QStringLiteral("zq88 Halvix write_access_test");

// --- Administrator -------------------------------------------------------------

bool TokenHasAdministrators(HANDLE Token) {
    // Aligned because the structure read from it holds pointers. A group list over 1024 bytes
    // makes the call fail, which counts as not being a member; IsAdmin then goes on to its
    // registry tests.
    alignas(8) BYTE buffer[1024];
    DWORD length = 0;
    if (!GetTokenInformation(Token, TokenGroups, buffer, sizeof(buffer), &length)) return false;
    PSID admins = nullptr;
    // Builds S-1-5-32-544, the fixed identifier of the built-in Administrators group. Comparing
    // identifiers works in every Windows language, while the group's name is translated.
    if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins))
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer);
    // TOKEN_GROUPS declares an array of one entry, though GroupCount entries follow; the pointer
    // is taken from the offset so that the loop can index them all.
    const auto* entries =
        reinterpret_cast<const SID_AND_ATTRIBUTES*>(buffer + offsetof(TOKEN_GROUPS, Groups));
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i) found = EqualSid(entries[i].Sid, admins);
    // Windows allocated this identifier, so it is freed here, after the last comparison.
    FreeSid(admins);
    return found;
}

bool InAdministratorsGroup() {
    HANDLE token = 0;
    // A thread that acts for another user has its own token, which must be the one judged.
    // ERROR_NO_TOKEN says it has none, and only then does the process token apply; any other error
    // answers no.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, 1, &token)) {
        if (GetLastError() != DWORD(ERROR_NO_TOKEN)) return false;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    }
    const bool result = TokenHasAdministrators(token);
    CloseHandle(token);
    return result;
}

QString TestText() {
    const QString title = QCoreApplication::applicationName();
    // Never empty, so an empty text read back cannot pass for the one written.
    return title.isEmpty() ? kTestKey : title;
}

// Leaves Registry open on the test key; the caller closes it. The steps run in order and stop at
// the first failure, so the value may remain until WriteTest deletes the key.
bool WriteReadDeleteValue(TFastRegistry& Registry, const QString& Base) {
    if (!Registry.OpenKey(Base + kTestKey, true)) return false;
    const QString text = TestText();
    return Registry.WriteString(QStringLiteral("test"), text) == ERROR_SUCCESS &&
           StringCompare(Registry.ReadStringEx(QStringLiteral("test")), text) &&
           Registry.DeleteValue(QStringLiteral("test")) && !Registry.ValueExists(QStringLiteral("test"));
}

// Writes, reads back and deletes a value in a test key below Base, then the key.
bool WriteTest(const QString& Base) {
    TFastRegistry registry(false, kCallerId, false, true);
    const bool valueWorked = WriteReadDeleteValue(registry, Base);
    // Leaves the test key first, so that Base can be opened and the key deleted as its child.
    registry.CloseKey();
    // The test key goes even when a step failed, so none is left behind.
    const bool opened = registry.OpenKey(Base, false);
    const bool deleted = opened && registry.KeyExists(kTestKey) ? registry.DeleteKey(kTestKey) : false;
    // Success needs all three: the value steps worked, the key was deleted, and a fresh look no
    // longer finds it.
    return valueWorked && deleted && !registry.KeyExists(kTestKey);
}

// --- Installation age ----------------------------------------------------------

// A moment as the wall-clock time of the machine, written as if it were UTC,
// so that two such values subtract as local times do.
QDateTime AsLocal(const QDateTime& Moment) {
    // With a machine two hours ahead of UTC, 12:00 UTC becomes 14:00 labelled as UTC.
    const QDateTime local = Moment.toTimeZone(MachineTimeZone());
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

int WholeDaysBetween(const QDateTime& A, const QDateTime& B) {
    // Part days are cut off, so 47 hours count as 1 day. The order of the moments does not matter:
    // a date three days ahead also gives 3.
    return int(std::llabs(A.secsTo(B)) / 86400);
}

// Returns 0 when the date is missing or is no number; DaysSinceWinInstalled then lets the folders
// decide.
int DaysSinceInstallDate(const QDateTime& Now) {
    TFastRegistry registry(true, kCallerId);
    if (!registry.OpenKey(
            QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")))
        return 0;
    bool ok = false;
    // Seconds since 1970. A stored 0x80000000 arrives as -2147483648; adding 4294967296 below
    // gives 2147483648, a moment in January 2038.
    qint64 seconds = registry.ReadValueEx(QStringLiteral("InstallDate")).toLongLong(&ok);
    if (!ok) return 0;
    // A REG_DWORD reads back signed: a moment after 2038 is a 32-bit unsigned count.
    if (seconds < 0 && seconds >= -qint64(0x80000000)) seconds += qint64(0x100000000);
    if (seconds <= 0) return int(seconds);
    // The count is taken as the machine's local time, as the system's tools show it.
    return WholeDaysBetween(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), Now);
}

// Days since the creation of the first entry listed in Dir, through the DOS date format.
int DaysSinceCreated(const QString& Dir, const QDateTime& Now) {
    if (Dir.isEmpty()) return 0;
    WIN32_FIND_DATAW data;
    // Dir must end with a backslash for the pattern to search inside it. Below a drive's root the
    // first entry is normally ".", which stands for Dir itself.
    const HANDLE find = FindFirstFileW(Dir + QStringLiteral("*.*"), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    // Joins the two 32-bit halves into one count of 100 ns steps since 1601; 0 means that no
    // creation time was recorded.
    const qint64 ticks =
        (qint64(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
    if (ticks <= 0) return 0;
    constexpr qint64 kEpochDifference = 116444736000000000;  // 1601 to 1970, in 100 ns
    // Dividing by 10000 turns 100 ns steps into milliseconds.
    QDateTime local = AsLocal(QDateTime::fromMSecsSinceEpoch((ticks - kEpochDifference) / 10000, Qt::UTC));
    // DOS dates cover the years 1980 to 2107 only; a moment outside them has no such form and
    // counts as unknown.
    if (local.date().year() < 1980 || local.date().year() > 2107) return 0;
    const QTime t = local.time();
    // DOS times hold seconds in steps of two, so 37 becomes 36.
    local.setTime(QTime(t.hour(), t.minute(), t.second() & ~1));
    return WholeDaysBetween(local, Now);
}

// --- PC maker ------------------------------------------------------------------

bool IsPlaceholderMaker(const QString& Maker) {
    static const char* const kPlaceholders[] = {
        "To Be Filled By O.E.M.", "None", "Nill", "n/a", "Null", "(None)", "System manufacturer",
        "Systemmanufacturer"};
    // The whole text must match, so a real maker's name that merely contains "None" is kept.
    for (const char* placeholder : kPlaceholders)
        if (StringCompare(Maker, QString::fromLatin1(placeholder))) return true;
    return false;
}

QString IniText(const QByteArray& Bytes) {
    // The byte order marks are tested first, because text without one is taken as ANSI. FF FE
    // means UTF-16 and loses 2 bytes, EF BB BF means UTF-8 and loses 3; halving the size ignores
    // an odd last byte.
    if (Bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + 2),
                                  (Bytes.size() - 2) / 2);
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    return UnicodeFromAnsi(Bytes);
}

// The value Name of [Section] in a plain INI file; empty when missing.
QString ReadPlainIniValue(const QString& Filename, const QString& Section, const QString& Name) {
    QByteArray bytes;
    if (!ReadWholeFile(Filename, bytes)) return QString();
    bool inSection = false;
    for (const QString& raw : IniText(bytes).split(u'\n')) {
        const QString line = Trim(raw);
        if (line.startsWith(u'[')) {
            // "[general]" is compared as "general". A heading without its closing bracket opens no
            // section but still ends the current one, and the endsWith test keeps a lone "[" from
            // giving a negative length.
            inSection = line.endsWith(u']') &&
                        StringCompare(Trim(QStringView(line).mid(1, line.size() - 2)), Section);
            continue;
        }
        // Splits at the first "=", so "Name=A=B" yields "A=B", and a line starting with "=" is
        // skipped. The first match is returned, even if its value is empty.
        const qsizetype eq = line.indexOf(u'=');
        if (inSection && eq > 0 && StringCompare(Trim(QStringView(line).left(eq)), Name))
            return Trim(QStringView(line).mid(eq + 1));
    }
    return QString();
}

QString RegistryMaker(const QString& Key, const QString& Name) {
    TFastRegistry registry(true, kCallerId);
    // Key must begin with a backslash, as it is joined directly to the root's name.
    if (!registry.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE") + Key)) return QString();
    const TRegDataType type = registry.GetDataType(Name);
    // Only text values can name a maker; a number or binary value counts as missing.
    if (type != frdString && type != frdExpandString) return QString();
    return Trim(registry.ReadStringEx(Name));
}

// Turns a placeholder into an empty text, so DetectOEMStatus needs only one test to move on to its
// next source.
QString Usable(const QString& Maker) {
    return IsPlaceholderMaker(Maker) ? QString() : Maker;
}

}  // namespace

bool IsAdmin() {
    // Group members are answered here, without any registry write.
    if (InAdministratorsGroup()) return true;
    // Up to eight tests, two roots with four keys each, and the first failure answers no. The
    // machine's keys come first, so a refusal there leaves the user's keys untouched.
    for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\"})
        for (const char* below : {"Software\\", "Software\\Microsoft\\", "Software\\Microsoft\\Windows\\",
                                  "Software\\Microsoft\\Windows\\CurrentVersion\\"})
            if (!WriteTest(QLatin1String(root) + QLatin1String(below))) return false;
    return true;
}

int DaysSinceWinInstalled() {
    // Taken once and in the machine's local time, like the moments it is compared with.
    const QDateTime now = AsLocal(PlatformNow());
    int result = DaysSinceInstallDate(now);
    for (const QString& dir : {GetSystemDir(), GetWindowsDir()}) {
        // With no install date (0) and folder ages of 400 and 380 days, the result goes from 0 to
        // 400 to 380. An age of 0 never replaces a positive figure.
        const int days = DaysSinceCreated(dir, now);
        // The smallest positive figure wins; a missing install date (0) does not hide the folders' ages.
        if ((days > 0 && (days < result || result <= 0)) || result < 0) result = days;
    }
    return result;
}

QString DetectOEMStatus() {
    QString system;
    if (GetSystemDirectoryW(&system, MAX_PATH) > 0) {
        // The system call gives its path without a closing backslash, hence the one before the
        // file name.
        const QString maker =
            Usable(ReadPlainIniValue(system + QStringLiteral("\\oeminfo.ini"), QStringLiteral("general"),
                                     QStringLiteral("Manufacturer")));
        if (!maker.isEmpty()) return maker;
    }
    // Asked only when the file gives no usable maker, and the BIOS entry only after this key fails
    // too. A BIOS text of "System manufacturer" therefore ends as empty.
    QString maker =
        Usable(RegistryMaker(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation"),
                             QStringLiteral("Manufacturer")));
    if (maker.isEmpty())
        maker = Usable(RegistryMaker(QStringLiteral("\\HARDWARE\\DESCRIPTION\\System\\BIOS"),
                                     QStringLiteral("SystemManufacturer")));
    return maker;
}
