/*
 * Opens a Wine prefix as a machine and ties its parts together: facts from machine.json, registry,
 * files, environment and program launcher. Open checks the folder, decides whether the machine is
 * read-only and loads the parts in an order in which each finds what it needs. While Wine's
 * programs run, the machine is lent: Lend saves and bars changes, TakeLiveCopy swaps in a registry
 * that forwards them, and TakeBack reads everything again. One machine can be current for the
 * process, and its registry is made current with it.
 */
#include "platform/machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cmath>
#include <mutex>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/files_machine_internal.h"
#include "platform/own_files.h"
#include "platform/program_launcher_internal.h"
#include "platform/registry_api.h"
#include "platform/threads.h"
#include "platform/wine_programs.h"

namespace {

const char* const kFactsFile = "machine.json";

struct TDriveTypeName {
    UINT Type;
    const char* Name;
};
constexpr TDriveTypeName kDriveTypeNames[] = {
    {2, "removable"}, {3, "fixed"}, {4, "network"}, {5, "cdrom"}, {6, "ramdisk"},
};

// A type without a name, such as 0 or 1, is written as "fixed" and so comes back as 3.
QString DriveTypeName(UINT Type) {
    for (const auto& entry : kDriveTypeNames)
        if (entry.Type == Type) return QString::fromLatin1(entry.Name);
    return QStringLiteral("fixed");
}

bool DriveTypeFromName(const QString& Name, UINT& Type) {
    for (const auto& entry : kDriveTypeNames)
        if (Name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            Type = entry.Type;
            return true;
        }
    // A second name for type 4, accepted in reading; DriveTypeName writes "network".
    if (Name.compare(QLatin1String("remote"), Qt::CaseInsensitive) == 0) {
        Type = 4;
        return true;
    }
    return false;
}

struct TRootAlias {
    const char* Short;
    const char* Long;
};
constexpr TRootAlias kRootAliases[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"},   {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKU", "HKEY_USERS"},          {"HKCC", "HKEY_CURRENT_CONFIG"},
};

// The kinds of owner facts by their names in machine.json, in TKeyOwnerKind's order.
const QStringList& KeyOwnerKindNames() {
    static const QStringList names = {QStringLiteral("account"), QStringLiteral("deleted"),
                                      QStringLiteral("invalid"), QStringLiteral("unknown"),
                                      QStringLiteral("noSecurity")};
    return names;
}

// Gives the one spelling under which keys are stored and compared: " hklm\Software\Foo\" becomes
// "HKEY_LOCAL_MACHINE\SOFTWARE\FOO". Lookups that skipped this step would miss entries that
// SetKeyOwner stored.
QString NormalizedKeyPath(const QString& KeyPath) {
    QString path = KeyPath.trimmed();
    while (path.endsWith(u'\\')) path.chop(1);
    const int slash = path.indexOf(u'\\');
    const QString root = slash < 0 ? path : path.left(slash);
    // The whole first part must equal the short name, so a root that merely begins with "HKLM" is
    // left as it is.
    for (const auto& alias : kRootAliases)
        if (root.compare(QLatin1String(alias.Short), Qt::CaseInsensitive) == 0) {
            path = QLatin1String(alias.Long) + path.mid(root.size());
            break;
        }
    return path.toUpper();
}

// Reading of machine.json: each fault names the field.
class TFactsReader {
public:
    explicit TFactsReader(QString& Error) : FError(Error) {}

    // Stops at the first fault, whose text stays in FError. Facts may then be half filled;
    // LoadMachineFacts resets them. A missing or null field is no fault and keeps the value Facts
    // already had.
    bool Read(const QJsonObject& Root, TMachineFacts& Facts) {
        return ReadUser(Root.value(QLatin1String("user")), Facts) &&
               ReadDrives(Root.value(QLatin1String("drives")), Facts) &&
               ReadKeyOwners(Root.value(QLatin1String("keyOwners")), Facts) &&
               ReadProcesses(Root.value(QLatin1String("processes")), Facts) &&
               ReadStrings(Root.value(QLatin1String("lockedFiles")), "lockedFiles", Facts.LockedFiles) &&
               ReadStrings(Root.value(QLatin1String("deniedPaths")), "deniedPaths", Facts.DeniedPaths) &&
               ReadStrings(Root.value(QLatin1String("readOnlyKeys")), "readOnlyKeys", Facts.ReadOnlyKeys) &&
               String(Root, "locale", Facts.Locale) && Unsigned(Root, "codePage", Facts.AnsiCodePage) &&
               Unsigned(Root, "oemCodePage", Facts.OemCodePage) && String(Root, "timeZone", Facts.TimeZone) &&
               String(Root, "programFile", Facts.ProgramFile) &&
               Unsigned(Root, "platformId", Facts.PlatformId) && ReadDebugger(Root, Facts) &&
               ReadRunner(Root, Facts);
    }

private:
    QString& FError;

    // Returns false so that a reader can report a fault and leave in one statement.
    bool Fail(const QString& Field, const char* Expected) {
        FError = QStringLiteral("\"%1\" must be %2").arg(Field, QLatin1String(Expected));
        return false;
    }

    // Where is the path of the enclosing object with its dot, such as "user.", so that a fault
    // names "user.sid" and not just "sid".
    bool String(const QJsonObject& O, const char* Key, QString& Out, const QString& Where = QString()) {
        const QJsonValue v = O.value(QLatin1String(Key));
        if (v.isUndefined() || v.isNull()) return true;
        if (!v.isString()) return Fail(Where + QLatin1String(Key), "a string");
        Out = v.toString();
        return true;
    }

    bool ReadRunner(const QJsonObject& Root, TMachineFacts& Facts) {
        if (!String(Root, "programRunner", Facts.ProgramRunner)) return false;
        const QString& runner = Facts.ProgramRunner;
        // Compared with letter case: "Wine" is refused. An empty name is allowed and means that no
        // runner was chosen.
        if (runner.isEmpty() || runner == QLatin1String("wine") || runner == QLatin1String("stand-ins"))
            return true;
        return Fail(QStringLiteral("programRunner"), "\"wine\" or \"stand-ins\"");
    }

    bool Bool(const QJsonObject& O, const char* Key, bool& Out, const QString& Where) {
        const QJsonValue v = O.value(QLatin1String(Key));
        if (v.isUndefined() || v.isNull()) return true;
        if (!v.isBool()) return Fail(Where + QLatin1String(Key), "true or false");
        Out = v.toBool();
        return true;
    }

    // Accepts a JSON number or a string of digits. Out is written only on success, so a caller's
    // default survives both a missing field and a fault.
    bool Number(const QJsonObject& O, const char* Key, qint64& Out, const QString& Where) {
        const QJsonValue v = O.value(QLatin1String(Key));
        if (v.isUndefined() || v.isNull()) return true;
        // Above this a double no longer holds every whole number, and it is far
        // beyond any size or count a machine has.
        constexpr double kLargest = 9.0e15;
        bool ok = false;
        qint64 n = 0;
        if (v.isDouble()) {
            const double d = v.toDouble();
            // Converted only once it is known to fit: a larger value has no qint64.
            if (d > kLargest) return OutOfRange(Where + QLatin1String(Key));
            // The floor test refuses fractions: 1.5 differs from 1.
            ok = d >= 0 && d == std::floor(d);
            if (ok) n = qint64(d);
        } else if (v.isString()) {
            const QString text = v.toString();
            n = text.toLongLong(&ok);
            // Tells too large from malformed: "99999999999999999999" is all digits but exceeds
            // qint64, so it is out of range, while "12x" is no whole number.
            if (!ok && IsDigits(text)) return OutOfRange(Where + QLatin1String(Key));
            ok = ok && n >= 0;
        }
        if (!ok) return Fail(Where + QLatin1String(Key), "a whole number of 0 or more");
        Out = n;
        return true;
    }

    bool OutOfRange(const QString& Field) {
        FError = QStringLiteral("\"%1\" is out of range: a whole number of 0 to 9000000000000000").arg(Field);
        return false;
    }

    // Asked after a failed conversion. A lone "+" or an empty text has no digits and gives false.
    static bool IsDigits(const QString& Text) {
        const QString t = Text.trimmed();
        const qsizetype start = t.startsWith(u'+') ? 1 : 0;
        if (t.size() <= start) return false;
        for (qsizetype i = start; i < t.size(); ++i)
            if (t[i] < u'0' || t[i] > u'9') return false;
        return true;
    }

    bool Unsigned(const QJsonObject& O, const char* Key, UINT& Out, const QString& Where = QString()) {
        // Starts from the present value, so that a missing field writes the same value back
        // instead of 0.
        qint64 n = Out;
        if (!Number(O, Key, n, Where)) return false;
        if (n > 0xFFFFFFFFLL) return Fail(Where + QLatin1String(Key), "a 32-bit number");
        Out = UINT(n);
        return true;
    }

    bool ReadDebugger(const QJsonObject& Root, TMachineFacts& Facts) {
        const QJsonValue v = Root.value(QLatin1String("debugger"));
        // Has to be tested before Bool, which would leave attached at false; a missing field would
        // then be stored as 0, "no debugger", instead of staying unstated.
        if (v.isUndefined() || v.isNull()) return true;
        bool attached = false;
        if (!Bool(Root, "debugger", attached, QString())) return false;
        Facts.DebuggerPresent = attached ? 1 : 0;
        return true;
    }

    bool ReadUser(const QJsonValue& V, TMachineFacts& Facts) {
        if (V.isUndefined() || V.isNull()) return true;
        if (!V.isObject()) return Fail(QStringLiteral("user"), "an object");
        const QJsonObject o = V.toObject();
        const QString at = QStringLiteral("user.");
        if (!String(o, "name", Facts.UserName, at) || !String(o, "sid", Facts.UserSid, at) ||
            !Bool(o, "administrator", Facts.Administrator, at) ||
            !Bool(o, "standardUser", Facts.StandardUser, at))
            return false;
        const QJsonValue p = o.value(QLatin1String("privileges"));
        if (p.isUndefined() || p.isNull()) return true;
        if (!p.isObject()) return Fail(QStringLiteral("user.privileges"), "an object");
        const QJsonObject po = p.toObject();
        const QString pat = QStringLiteral("user.privileges.");
        return Bool(po, "backup", Facts.BackupPrivilege, pat) &&
               Bool(po, "restore", Facts.RestorePrivilege, pat) &&
               Bool(po, "shutdown", Facts.ShutdownPrivilege, pat);
    }

    bool ReadDrive(const QJsonValue& V, const QString& At, TMachineDrive& Drive) {
        // At ends in a dot for the fields below it, as in "drives[0]."; the fault concerns the
        // entry itself, so the dot is cut off.
        if (!V.isObject()) return Fail(At.chopped(1), "an object");
        const QJsonObject o = V.toObject();
        // The type starts from the drive's default by name, so an entry without "type" passes the
        // name check below and keeps it.
        QString letter, type = DriveTypeName(Drive.Type), serial;
        if (!String(o, "letter", letter, At) || !String(o, "type", type, At) ||
            !String(o, "label", Drive.Label, At) || !String(o, "fileSystem", Drive.FileSystem, At) ||
            !Number(o, "totalSize", Drive.TotalSize, At) || !Number(o, "freeSize", Drive.FreeSize, At))
            return false;
        // isLetter also accepts letters outside ASCII; the comparison with 'z' leaves just A to Z
        // and a to z. "c", "C" and "c:" all end up as C.
        if (letter.size() > 2 || letter.isEmpty() || !letter[0].isLetter() || letter[0].unicode() > 'z' ||
            (letter.size() == 2 && letter[1] != u':'))
            return Fail(At + QLatin1String("letter"), "a drive letter A to Z");
        Drive.Letter = letter[0].toUpper();
        if (!DriveTypeFromName(type, Drive.Type))
            return Fail(At + QLatin1String("type"), "fixed, removable, cdrom, network or ramdisk");
        return ReadSerial(o, At, Drive.Serial);
    }

    // A JSON number is taken as the value itself, a string as hexadecimal: 1234 is 1234, but
    // "1234" is 0x1234, that is 4660.
    bool ReadSerial(const QJsonObject& O, const QString& At, DWORD& Serial) {
        const QJsonValue v = O.value(QLatin1String("serial"));
        if (v.isUndefined() || v.isNull()) return true;
        if (v.isDouble()) {
            qint64 n = 0;
            // The message set by Number is replaced here, because a serial may also be given as
            // text.
            if (!Number(O, "serial", n, At) || n > 0xFFFFFFFFLL)
                return Fail(At + QLatin1String("serial"), "a 32-bit number or \"XXXX-XXXX\"");
            Serial = DWORD(n);
            return true;
        }
        // "1A2B-3C4D" loses its hyphen and is read as 0x1A2B3C4D. More than eight digits are
        // refused even if the extra ones are zeros.
        QString text = v.toString();
        text.remove(u'-');
        bool ok = false;
        const uint n = text.toUInt(&ok, 16);
        if (!v.isString() || !ok || text.size() > 8)
            return Fail(At + QLatin1String("serial"), "a 32-bit number or \"XXXX-XXXX\"");
        Serial = n;
        return true;
    }

    bool ReadDrives(const QJsonValue& V, TMachineFacts& Facts) {
        if (V.isUndefined() || V.isNull()) return true;
        if (!V.isArray()) return Fail(QStringLiteral("drives"), "an array");
        // A list in the file replaces the default drives, even when it is empty; without the field
        // the defaults stay.
        Facts.Drives.clear();
        const QJsonArray a = V.toArray();
        for (int i = 0; i < a.size(); ++i) {
            TMachineDrive drive;
            if (!ReadDrive(a[i], QStringLiteral("drives[%1].").arg(i), drive)) return false;
            // Compared after ReadDrive has made the letter upper case, so "c" and "C:" count as
            // the same drive.
            if (Facts.Drive(drive.Letter)) {
                FError = QStringLiteral("drive %1: is listed twice").arg(drive.Letter);
                return false;
            }
            Facts.Drives.append(drive);
        }
        return true;
    }

    bool ReadKeyOwners(const QJsonValue& V, TMachineFacts& Facts) {
        if (V.isUndefined() || V.isNull()) return true;
        if (!V.isObject()) return Fail(QStringLiteral("keyOwners"), "an object");
        const QJsonObject o = V.toObject();
        // The name of each member is a key path. SetKeyOwner normalizes it, so two spellings of
        // one key share an entry and the later one replaces the earlier.
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString at = QStringLiteral("keyOwners.") + it.key();
            // Short form: a bare string is the account name.
            if (it.value().isString()) {
                Facts.SetKeyOwner(it.key(), it.value().toString());
                continue;
            }
            if (!it.value().isObject()) return Fail(at, "an account name or an object");
            const QJsonObject fact = it.value().toObject();
            TKeyOwner owner;
            QString kind = QStringLiteral("account");
            const QString dotted = at + u'.';
            if (!String(fact, "kind", kind, dotted) || !String(fact, "sid", owner.Sid, dotted) ||
                !String(fact, "account", owner.Account, dotted) ||
                !String(fact, "domain", owner.Domain, dotted))
                return false;
            // The position in the list becomes the enum value, so a new kind must be added at the
            // same place in both.
            const int k = KeyOwnerKindNames().indexOf(kind);
            if (k < 0)
                return Fail(dotted + QLatin1String("kind"),
                            "account, deleted, invalid, unknown or noSecurity");
            owner.Kind = TKeyOwnerKind(k);
            Facts.SetKeyOwner(it.key(), owner);
        }
        return true;
    }

    bool ReadProcess(const QJsonValue& V, const QString& At, TMachineProcess& P) {
        if (!V.isObject()) return Fail(At.chopped(1), "an object");
        const QJsonObject o = V.toObject();
        if (!Unsigned(o, "pid", P.Pid, At) || !Unsigned(o, "parent", P.ParentPid, At) ||
            !String(o, "exe", P.ExePath, At) || !Bool(o, "64bit", P.Is64Bit, At))
            return false;
        const QJsonValue m = o.value(QLatin1String("modules"));
        if (m.isUndefined() || m.isNull()) return true;
        if (!m.isArray()) return Fail(At + QLatin1String("modules"), "an array of strings");
        for (const QJsonValue& item : m.toArray()) {
            if (!item.isString()) return Fail(At + QLatin1String("modules"), "an array of strings");
            P.Modules.append(item.toString());
        }
        return true;
    }

    bool ReadStrings(const QJsonValue& V, const char* Field, QStringList& Strings) {
        if (V.isUndefined() || V.isNull()) return true;
        if (!V.isArray()) return Fail(QLatin1String(Field), "an array of strings");
        // An empty array empties the list, whereas a missing field leaves it alone.
        Strings.clear();
        for (const QJsonValue& item : V.toArray()) {
            if (!item.isString()) return Fail(QLatin1String(Field), "an array of strings");
            Strings.append(item.toString());
        }
        return true;
    }

    bool ReadProcesses(const QJsonValue& V, TMachineFacts& Facts) {
        if (V.isUndefined() || V.isNull()) return true;
        if (!V.isArray()) return Fail(QStringLiteral("processes"), "an array");
        const QJsonArray a = V.toArray();
        for (int i = 0; i < a.size(); ++i) {
            TMachineProcess process;
            if (!ReadProcess(a[i], QStringLiteral("processes[%1].").arg(i), process)) return false;
            // Appended to what Facts holds; LoadMachineFacts passes in facts it has just reset.
            Facts.Processes.append(process);
        }
        return true;
    }
};

QJsonObject DriveToJson(const TMachineDrive& D) {
    QJsonObject o;
    o[QLatin1String("letter")] = QString(D.Letter);
    o[QLatin1String("type")] = DriveTypeName(D.Type);
    o[QLatin1String("label")] = D.Label;
    // Written as two padded halves, which ReadSerial reads back as hexadecimal: 0x1A2B3C4D gives
    // "1A2B-3C4D" and 0x12 gives "0000-0012".
    o[QLatin1String("serial")] = QStringLiteral("%1-%2")
                                     .arg(D.Serial >> 16, 4, 16, QChar(u'0'))
                                     .arg(D.Serial & 0xFFFF, 4, 16, QChar(u'0'))
                                     .toUpper();
    o[QLatin1String("fileSystem")] = D.FileSystem;
    // JSON numbers are doubles, exact for whole numbers up to 2^53, about 9.007e15. The reader's
    // limit of 9.0e15 lies just below that.
    o[QLatin1String("totalSize")] = double(D.TotalSize);
    o[QLatin1String("freeSize")] = double(D.FreeSize);
    return o;
}

QJsonObject ProcessToJson(const TMachineProcess& P) {
    QJsonObject o;
    o[QLatin1String("pid")] = double(P.Pid);
    o[QLatin1String("parent")] = double(P.ParentPid);
    o[QLatin1String("exe")] = P.ExePath;
    o[QLatin1String("modules")] = QJsonArray::fromStringList(P.Modules);
    o[QLatin1String("64bit")] = P.Is64Bit;
    return o;
}

// Points to the current machine without owning it. The machine's destructor clears it, so it does
// not outlast the object.
std::atomic<TMachine*> GCurrentMachine{nullptr};

QString HexNumber(quint64 N) {
    return QString::number(N, 16);
}

bool SocketAnswers(const QByteArray& Path) {
    sockaddr_un address{};
    // The path must leave room for a closing zero, which the zeroed structure supplies. A path
    // that is too long counts as not answering.
    if (Path.size() >= int(sizeof(address.sun_path))) return false;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, Path.constData(), size_t(Path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket file left by a server that has ended refuses the connection, so its mere existence
    // proves nothing.
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

// The server keeps a write lock on its "lock" file for as long as it runs.
// 1: held, 0: free, -1: no lock file to tell.
int LockHeld(const QByteArray& Path) {
    const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock lock {};
    // F_GETLK takes no lock; it asks whether a write lock on the whole file could be had. The
    // kernel answers F_UNLCK if so, otherwise it describes the lock in the way.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int result = ::fcntl(fd, F_GETLK, &lock) == 0 ? (lock.l_type != F_UNLCK ? 1 : 0) : -1;
    ::close(fd);
    return result;
}

// Sets the machine's registry current while the machine reads from it during its opening.
class TRegistryScope {
public:
    explicit TRegistryScope(TMachineRegistry* Registry) : FPrevious(CurrentRegistry()) {
        SetCurrentRegistry(Registry);
    }
    // Puts the former registry back on each way out of the scope, early returns included.
    ~TRegistryScope() { SetCurrentRegistry(FPrevious); }

private:
    TMachineRegistry* FPrevious;
};

// Reads from the current registry, so the caller must have made the machine's own one current, as
// LoadParts does with TRegistryScope.
QString ReadSystemRoot() {
    HKEY key = 0;
    QString root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
                      0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        BYTE data[1024];
        // The size is in bytes; half of it is the number of UTF-16 units. Closing zeros that were
        // stored with the text are cut off below.
        DWORD size = sizeof(data) - 2, type = 0;
        if (RegQueryValueExW(key, QStringLiteral("SystemRoot"), nullptr, &type, data, &size) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ))
            root = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
        RegCloseKey(key);
    }
    while (root.endsWith(QChar(0))) root.chop(1);
    while (root.endsWith(u'\\')) root.chop(1);
    // A missing value or one without a drive falls back to the usual folder. So does a bare "C:\",
    // which is down to "C:" once its backslash is gone.
    if (root.size() < 3 || root[1] != u':') root = QStringLiteral("C:\\windows");
    return root;
}

// Looks in the registry view that View selects. No data buffer is passed, since only the value's
// existence matters.
bool HasVersionValue(DWORD View) {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
                      0, KEY_QUERY_VALUE | View, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    const bool found = RegQueryValueExW(key, QStringLiteral("CurrentVersion"), nullptr, &type, nullptr,
                                        nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

}  // namespace

// Returns a pointer into Drives, to be used before the list changes; nullptr when the machine
// lacks the drive.
const TMachineDrive* TMachineFacts::Drive(QChar Letter) const {
    const QChar upper = Letter.toUpper();
    for (const TMachineDrive& drive : Drives)
        if (drive.Letter == upper) return &drive;
    return nullptr;
}

QStringList TMachineFacts::DefaultLockedFiles() {
    // The variables stay unexpanded here, so the list does not depend on where the machine keeps
    // Windows.
    return {QStringLiteral("%SystemDrive%\\pagefile.sys"),
            QStringLiteral("%SystemDrive%\\hiberfil.sys"),
            QStringLiteral("%SystemDrive%\\swapfile.sys"),
            QStringLiteral("%SystemRoot%\\System32\\config\\SYSTEM"),
            QStringLiteral("%SystemRoot%\\System32\\config\\SOFTWARE"),
            QStringLiteral("%SystemRoot%\\System32\\config\\SAM"),
            QStringLiteral("%SystemRoot%\\System32\\config\\SECURITY"),
            QStringLiteral("%SystemRoot%\\System32\\config\\DEFAULT")};
}

// An empty answer has two meanings: no fact for the key, or a fact without an account.
// KeyOwnerFact tells them apart.
QString TMachineFacts::KeyOwner(const QString& KeyPath) const {
    const TKeyOwner* owner = KeyOwnerFact(KeyPath);
    return owner ? owner->Account : QString();
}

// Finds the fact of exactly this key; owners of parent keys are not consulted. The pointer leads
// into KeyOwners and must not be kept across a change of it.
const TKeyOwner* TMachineFacts::KeyOwnerFact(const QString& KeyPath) const {
    const auto it = KeyOwners.constFind(NormalizedKeyPath(KeyPath));
    return it == KeyOwners.constEnd() ? nullptr : &it.value();
}

// A listed key refuses changes for itself and for everything below it.
bool TMachineFacts::KeyRefusesChanges(const QString& KeyPath) const {
    if (ReadOnlyKeys.isEmpty()) return false;
    const QString path = NormalizedKeyPath(KeyPath);
    for (const QString& key : ReadOnlyKeys) {
        const QString refusing = NormalizedKeyPath(key);
        // The backslash keeps the match at whole names: an entry "HKLM\Soft" covers "HKLM\Soft\A"
        // but not "HKLM\Software". A blank entry covers nothing.
        if (!refusing.isEmpty() && (path == refusing || path.startsWith(refusing + u'\\'))) return true;
    }
    return false;
}

void TMachineFacts::SetKeyOwner(const QString& KeyPath, const QString& Owner) {
    TKeyOwner owner;
    owner.Account = Owner;
    SetKeyOwner(KeyPath, owner);
}

void TMachineFacts::SetKeyOwner(const QString& KeyPath, const TKeyOwner& Owner) {
    KeyOwners.insert(NormalizedKeyPath(KeyPath), Owner);
}

bool LoadMachineFacts(const QString& FileName, TMachineFacts& Facts, QString& Error) {
    Facts = TMachineFacts();
    QFile file(FileName);
    // A missing file is no fault: the machine then has the default facts. A file that is there but
    // damaged is one, so that a later save does not replace it with defaults.
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        Error = QStringLiteral("%1: cannot be read (%2)").arg(FileName, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Error = QStringLiteral("%1: damaged at byte %2: %3")
                    .arg(FileName)
                    .arg(parseError.offset)
                    .arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        Error = QStringLiteral("%1: damaged: the file must hold one JSON object").arg(FileName);
        return false;
    }
    QString fault;
    if (!TFactsReader(fault).Read(document.object(), Facts)) {
        // Drops what was read before the fault, so the caller does not go on with a mixture of
        // file and defaults.
        Facts = TMachineFacts();
        Error = QStringLiteral("%1: damaged: %2").arg(FileName, fault);
        return false;
    }
    return true;
}

// The counterpart of TFactsReader: a field added here needs its reader there, or it is lost at the
// next load and save.
QByteArray MachineFactsToJson(const TMachineFacts& Facts) {
    QJsonObject privileges;
    privileges[QLatin1String("backup")] = Facts.BackupPrivilege;
    privileges[QLatin1String("restore")] = Facts.RestorePrivilege;
    privileges[QLatin1String("shutdown")] = Facts.ShutdownPrivilege;
    QJsonObject user;
    user[QLatin1String("name")] = Facts.UserName;
    user[QLatin1String("sid")] = Facts.UserSid;
    user[QLatin1String("administrator")] = Facts.Administrator;
    user[QLatin1String("standardUser")] = Facts.StandardUser;
    user[QLatin1String("privileges")] = privileges;
    QJsonArray drives, processes;
    for (const TMachineDrive& drive : Facts.Drives) drives.append(DriveToJson(drive));
    for (const TMachineProcess& process : Facts.Processes) processes.append(ProcessToJson(process));
    QJsonObject owners;
    for (auto it = Facts.KeyOwners.begin(); it != Facts.KeyOwners.end(); ++it) {
        const TKeyOwner& owner = it.value();
        // A plain account goes back to the short string form. Any other fact needs an object, or
        // its kind, SID or domain would be lost.
        if (owner.Kind == koAccount && owner.Sid.isEmpty() && owner.Domain.isEmpty()) {
            owners[it.key()] = owner.Account;
            continue;
        }
        QJsonObject fact;
        fact[QLatin1String("kind")] = KeyOwnerKindNames()[owner.Kind];
        if (!owner.Sid.isEmpty()) fact[QLatin1String("sid")] = owner.Sid;
        if (!owner.Account.isEmpty()) fact[QLatin1String("account")] = owner.Account;
        if (!owner.Domain.isEmpty()) fact[QLatin1String("domain")] = owner.Domain;
        owners[it.key()] = fact;
    }
    QJsonObject root;
    root[QLatin1String("user")] = user;
    root[QLatin1String("drives")] = drives;
    root[QLatin1String("keyOwners")] = owners;
    root[QLatin1String("processes")] = processes;
    root[QLatin1String("locale")] = Facts.Locale;
    root[QLatin1String("codePage")] = double(Facts.AnsiCodePage);
    root[QLatin1String("oemCodePage")] = double(Facts.OemCodePage);
    root[QLatin1String("timeZone")] = Facts.TimeZone;
    // Fields left out here and below come back as the defaults of TMachineFacts, because the
    // reader skips what is missing.
    if (!Facts.ProgramFile.isEmpty()) root[QLatin1String("programFile")] = Facts.ProgramFile;
    if (Facts.PlatformId != 2) root[QLatin1String("platformId")] = double(Facts.PlatformId);
    // A negative value means that the file said nothing about a debugger, and it stays unsaid; 0
    // and 1 become false and true.
    if (Facts.DebuggerPresent >= 0) root[QLatin1String("debugger")] = Facts.DebuggerPresent == 1;
    // Written even when empty: an emptied list must come back empty, and a missing field would
    // bring the default instead.
    root[QLatin1String("lockedFiles")] = QJsonArray::fromStringList(Facts.LockedFiles);
    if (!Facts.DeniedPaths.isEmpty())
        root[QLatin1String("deniedPaths")] = QJsonArray::fromStringList(Facts.DeniedPaths);
    if (!Facts.ReadOnlyKeys.isEmpty())
        root[QLatin1String("readOnlyKeys")] = QJsonArray::fromStringList(Facts.ReadOnlyKeys);
    if (!Facts.ProgramRunner.isEmpty()) root[QLatin1String("programRunner")] = Facts.ProgramRunner;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SaveMachineFacts(const QString& FileName, const TMachineFacts& Facts, QString& Error) {
    const QFileInfo info(FileName);
    QString fault;
    // The base is the file's own folder, so the check for symbolic links concerns the file itself
    // and not the path that leads to the machine.
    if (!WriteOwnFile(info.absolutePath(), info.absoluteFilePath(), MachineFactsToJson(Facts), fault)) {
        Error = QStringLiteral("%1: cannot be written (%2)").arg(FileName, fault);
        return false;
    }
    return true;
}

QString TMachine::DefaultFolder() {
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty()) return prefix;
    return QDir::homePath() + QLatin1String("/.wine");
}

namespace {

// Whether a server folder's lock is held or its socket answers.
bool ServerAnswers(const QString& Dir) {
    const int lock = LockHeld(QFile::encodeName(Dir + QLatin1String("/lock")));
    // A free lock settles it without asking the socket. The socket decides when the lock gives no
    // answer, for instance because there is no lock file.
    if (lock == 0) return false;
    return lock > 0 || SocketAnswers(QFile::encodeName(Dir + QLatin1String("/socket")));
}

// Debian's Wine keeps its server folders in TMPDIR and names the folder in the prefix's "wineserver" file.
QString NamedServerRoot(const QString& Folder, const QString& TempFolder) {
    QFile file(Folder + QLatin1String("/wineserver"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString name = QString::fromLocal8Bit(file.read(4096)).trimmed();
    // Only a single line can be a folder name. With an empty answer WineServerReason looks in its
    // first root alone.
    if (name.isEmpty() || name.contains(u'\n')) return {};
    if (name.startsWith(u'/')) return name;
    // A relative name lies below TempFolder, else below TMPDIR, else below /tmp.
    QString temp = TempFolder.isEmpty() ? qEnvironmentVariable("TMPDIR") : TempFolder;
    if (temp.isEmpty()) temp = QStringLiteral("/tmp");
    return temp + u'/' + name;
}

}  // namespace

// Returns the text that explains why the machine must stay read-only, or an empty string when no
// server is found.
QString TMachine::WineServerReason(const QString& Folder, const QString& ServerRoot,
                                   const QString& TempFolder) {
    struct stat st {};
    if (::stat(QFile::encodeName(Folder).constData(), &st) != 0) return {};
    // Wine names the server folder after the prefix's device and inode in hexadecimal: device
    // 0x801 and inode 0x2a give "server-801-2a". The result is therefore the same by whichever
    // path the prefix is reached.
    const QString server =
        QStringLiteral("/server-%1-%2").arg(HexNumber(quint64(st.st_dev)), HexNumber(quint64(st.st_ino)));
    QStringList roots{ServerRoot.isEmpty() ? QStringLiteral("/tmp/.wine-%1").arg(::getuid()) : ServerRoot};
    const QString named = NamedServerRoot(Folder, TempFolder);
    if (!named.isEmpty()) roots << named;
    for (const QString& root : roots) {
        const QString dir = root + server;
        if (!ServerAnswers(dir)) continue;
        return QStringLiteral(
                   "A wineserver is serving this machine (%1), and it would overwrite the registry files on "
                   "its exit, so the machine is opened read-only. Close the machine's Windows programs (or "
                   "run \"wineserver -k\") and start again to make changes.")
            .arg(dir);
    }
    return {};
}

std::unique_ptr<TMachine> TMachine::Open(const QString& Folder, const TMachineOptions& Options,
                                         QString& Error) {
    const QFileInfo info(Folder);
    if (Folder.isEmpty() || !info.isDir()) {
        Error = QStringLiteral("The machine folder \"%1\" does not exist.").arg(Folder);
        return nullptr;
    }
    // Resolves symbolic links once, so the parts loaded later all work with the same real path.
    const QString folder = info.canonicalFilePath();
    QStringList missing;
    if (!QFileInfo(folder + QLatin1String("/system.reg")).isFile()) missing << QStringLiteral("system.reg");
    if (!QFileInfo(folder + QLatin1String("/drive_c")).isDir()) missing << QStringLiteral("drive_c");
    if (!QFileInfo(folder + QLatin1String("/dosdevices")).isDir()) missing << QStringLiteral("dosdevices");
    if (!missing.isEmpty()) {
        // Names everything that is missing at once, as in "it has no system.reg, no drive_c".
        Error = QStringLiteral("The folder \"%1\" is not a Windows machine: it has no %2.")
                    .arg(folder, missing.join(QLatin1String(", no ")));
        return nullptr;
    }
    std::unique_ptr<TMachine> machine(new TMachine);
    machine->FFolder = folder;
    machine->FOptions = Options;
    // Comes before the caller's own wish for read-only, so that a running server is the reason
    // shown when both apply.
    machine->FReadOnlyReason = WineServerReason(folder, Options.ServerRoot);
    if (machine->FReadOnlyReason.isEmpty() && Options.ReadOnly)
        machine->FReadOnlyReason = QStringLiteral("The machine was opened read-only.");
    // Done before loading, and just for a machine that may be written: in a read-only one nothing
    // is touched, strays included.
    if (machine->FReadOnlyReason.isEmpty()) RemoveMachineStrays(folder);
    if (!machine->LoadParts(Options, Error)) return nullptr;
    return machine;
}

// The order matters. The facts supply the SID for the registry, the registry supplies the Windows
// folder, DecideWow64 looks for DLLs through the files, and the environment needs its decision.
bool TMachine::LoadParts(const TMachineOptions& Options, QString& Error) {
    if (!LoadMachineFacts(FFolder + QLatin1Char('/') + QLatin1String(kFactsFile), FFacts, Error))
        return false;
    FWineMade = IsWineMadeMachine(FFolder);
    TRegistryLoadOptions registryOptions;
    registryOptions.ReadOnlyReason = FReadOnlyReason;
    registryOptions.UserSid = FFacts.UserSid;
    FRegistry = TMachineRegistry::Load(FFolder, registryOptions, Error);
    if (!FRegistry) return false;
    // Stays in force to the end of the function, because ReadSystemRoot and DecideWow64 both read
    // the current registry.
    TRegistryScope scope(FRegistry.get());
    FWindowsDir = ReadSystemRoot();
    FFiles = std::make_unique<TMachineFiles>(*this, Options.AttributesInFile);
    if (!FFiles->LoadStore(Error)) return false;
    DecideWow64();
    FEnvironment = std::make_unique<TMachineEnvironment>();
    FEnvironment->Rebuild({Wow64Process(), FWindowsDir, FFacts.UserName, FFacts.UserSid});
    return true;
}

// Decides whether the program counts as a 32-bit process on a 64-bit machine. Needs FFiles and
// FWindowsDir, and this machine's registry as the current one.
void TMachine::DecideWow64() {
    FWow64Decision.clear();
    if (!Is64Bit()) return;
    // The 32-bit half: the system DLLs of SysWOW64, or the version facts of the 32-bit view.
    bool dlls = false;
    for (const char* file : {"kernel32.dll", "ntdll.dll"}) {
        TResolvedPath found;
        if (FFiles->Resolve(FWindowsDir + QLatin1String("\\syswow64\\") + QLatin1String(file), found) ==
                ERROR_SUCCESS &&
            found.Exists && !found.IsDir())
            dlls = true;
    }
    // One DLL or a version in the 32-bit view proves the 32-bit half. If the 64-bit view has no
    // version either, its absence from the other view proves nothing, and the mode is left alone.
    if (dlls || HasVersionValue(KEY_WOW64_32KEY) || !HasVersionValue(KEY_WOW64_64KEY)) return;
    FRegistry->SetNative64Process(true);
    FWow64Decision =
        QStringLiteral(
            "The 64-bit machine has no 32-bit half (no system DLLs in %1\\syswow64, no version in the "
            "32-bit registry view): the program runs as a 64-bit process, with the native views and no "
            "redirection.")
            .arg(FWindowsDir);
}

bool TMachine::Wow64Process() const {
    return FRegistry && FRegistry->Wow64Process();
}

TMachine::~TMachine() {
    FLauncher.reset();  // its programs end first, their windows with them
    // Done before the parts go, so neither the current machine nor the current registry is left
    // pointing at a destroyed object.
    if (CurrentMachine() == this) SetCurrentMachine(nullptr);
    QString error;
    // A failure of this last save has nowhere to go. A caller that must know of it has to call
    // Flush itself beforehand.
    if (FRegistry && !ReadOnly()) Flush(error);
}

TProgramLauncher& TMachine::Launcher() {
    // One lock for all machines; it keeps two threads that ask at the same time from creating two
    // launchers.
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!FLauncher) FLauncher = std::make_unique<TProgramLauncher>(*this);
    return *FLauncher;
}

bool TMachine::Is64Bit() const {
    return FRegistry && FRegistry->Is64BitMachine();
}

bool TMachine::SaveFacts(QString& Error) {
    if (ReadOnly()) {
        Error = FReadOnlyReason;
        return false;
    }
    return SaveMachineFacts(FFolder + QLatin1Char('/') + QLatin1String(kFactsFile), FFacts, Error);
}

bool TMachine::Flush(QString& Error) {
    // A read-only machine has nothing to save, which counts as success.
    if (ReadOnly()) return true;
    bool ok = FRegistry->Save(Error);
    QString filesError;
    // The files are flushed even if the registry failed, so one fault does not cost both. The
    // first error is the one reported.
    if (FFiles && !FFiles->Flush(filesError)) {
        if (ok) Error = filesError;
        ok = false;
    }
    return ok;
}

namespace {

// One hook for the whole process, not one per machine.
std::function<void()> GBeforeLend;

}  // namespace

void TMachine::SetBeforeLendHook(std::function<void()> Hook) {
    GBeforeLend = std::move(Hook);
}

bool TMachine::Lend(const QString& Reason, QString& Error) {
    // A second Lend changes nothing; the first reason stays.
    if (FLent) return true;
    if (ReadOnly()) {
        Error = FReadOnlyReason;
        return false;
    }
    // Runs before the flush, so changes the hook makes still reach the disk. From other threads it
    // is not called.
    if (GBeforeLend && IsMainThread()) GBeforeLend();
    // The borrower reads the files on disk, so without a complete save the machine is not lent.
    // The reason is set afterwards, because Flush does nothing on a read-only machine.
    if (!Flush(Error)) return false;
    FLent = true;
    FReadOnlyReason = Reason;
    FRegistry->SetReadOnlyReason(Reason);
    return true;
}

// Reads the machine again from its folder. Facts, registry and Windows folder go into locals
// first, so a failure in reading them leaves the machine lent with its former ones.
bool TMachine::TakeBack(QString& Error) {
    if (!FLent) return true;
    // What changed in the files while the registry was a live copy is written before it is read again.
    if (FLive && FFiles && !FFiles->Flush(Error)) return false;
    TMachineFacts facts;
    if (!LoadMachineFacts(FFolder + QLatin1Char('/') + QLatin1String(kFactsFile), facts, Error)) return false;
    TRegistryLoadOptions registryOptions;
    // Uses the SID from the facts just read, not from FFacts, which may be out of date.
    registryOptions.UserSid = facts.UserSid;
    std::unique_ptr<TMachineRegistry> registry = TMachineRegistry::Load(FFolder, registryOptions, Error);
    if (!registry) return false;
    QString windowsDir;
    {
        // The inner block ends the scope before AdoptRegistry runs, which compares the current
        // registry with the old one and must not find this temporary setting.
        TRegistryScope scope(registry.get());
        windowsDir = ReadSystemRoot();
    }
    // The last step that can fail; the members change only after it.
    if (!FFiles->LoadStore(Error)) return false;
    // Nothing of ours changed while the machine was lent, or all of it was made
    // in Wine too, so the old tree goes unsaved.
    FLent = false;
    FLive = false;
    FReadOnlyReason.clear();
    // Facts and Windows folder must be in place before AdoptRegistry, which works out the WOW64
    // mode and the environment from them.
    FFacts = facts;
    FWindowsDir = windowsDir;
    AdoptRegistry(std::move(registry));
    return true;
}

// Swaps the registry and renews what depends on it. The old one is destroyed without being saved
// here.
void TMachine::AdoptRegistry(std::unique_ptr<TMachineRegistry> Registry) {
    const bool current = CurrentMachine() == this;
    std::unique_ptr<TMachineRegistry> old = std::move(FRegistry);
    FRegistry = std::move(Registry);
    // The current registry is switched while the old one still exists, so it does not point to a
    // destroyed object in between.
    if (current || CurrentRegistry() == old.get()) SetCurrentRegistry(FRegistry.get());
    old.reset();
    // The machine need not be the current one, yet DecideWow64 reads the current registry.
    TRegistryScope scope(FRegistry.get());
    DecideWow64();
    FEnvironment->Rebuild({Wow64Process(), FWindowsDir, FFacts.UserName, FFacts.UserSid});
}

// Replaces the registry of a lent machine with one read from hives that Wine saved into
// HiveFolder. Changes are possible again and go to Forwarder. On a machine that is not lent there
// is nothing to do.
bool TMachine::TakeLiveCopy(const QString& HiveFolder, TRegistryForwarder Forwarder, QString& Error) {
    if (!FLent) return true;
    // Checked before loading, so that an incomplete set of hives is reported by the file's name
    // and the present registry stays.
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"})
        if (!QFileInfo(QDir(HiveFolder).filePath(QLatin1String(file))).isFile()) {
            Error = QStringLiteral("Wine saved no \"%1\"").arg(QLatin1String(file));
            return false;
        }
    TRegistryLoadOptions registryOptions;
    registryOptions.UserSid = FFacts.UserSid;
    registryOptions.HiveFolder = HiveFolder;
    std::unique_ptr<TMachineRegistry> registry = TMachineRegistry::Load(FFolder, registryOptions, Error);
    if (!registry) return false;
    // Set before the registry is adopted, so that no change can reach it while it has no
    // forwarder.
    registry->HoldElsewhere(std::move(Forwarder));
    // FLent stays true as well: the machine is still lent, but TakeBackForChange now lets changes
    // through.
    FLive = true;
    FReadOnlyReason.clear();
    AdoptRegistry(std::move(registry));
    return true;
}

// Ends the forwarding and bars further registry changes. FLive stays set, so that TakeBack still
// writes out what changed in the files.
void TMachine::EndLiveCopy(const QString& Reason) {
    if (!FLive) return;
    FRegistry->HoldElsewhere({});
    FRegistry->SetReadOnlyReason(Reason);
}

// Asked before a change. True when it may go ahead: the machine is not lent, or a live copy takes
// the change.
bool TMachine::TakeBackForChange() {
    if (!FLent || FLive) return true;
    // Also counts the requests refused below, such as those from other threads.
    ++FChangesAskedWhileLent;
    // The take-back itself reads and rebuilds; a change it makes must not start another.
    static thread_local bool taking = false;
    // Without a launcher there is nobody to reclaim the machine from, and reclaiming is left to
    // the main thread.
    if (taking || !FLauncher || !IsMainThread()) return false;
    taking = true;
    QString error;
    const bool taken = FLauncher->ReclaimIfIdle(error);
    taking = false;
    // The state is looked at again, since the reclaim may report success while the machine is
    // still lent without a live copy.
    return taken && (!FLent || FLive);
}

TMachine* CurrentMachine() {
    return GCurrentMachine.load();
}

// Switches the registry together with the machine, so registry calls work on the same one. Null
// clears both. The machine must have its registry loaded by then, as one returned by Open has.
void SetCurrentMachine(TMachine* Machine) {
    GCurrentMachine.store(Machine);
    SetCurrentRegistry(Machine ? &Machine->Registry() : nullptr);
}
