/*
 * Checks how a machine folder is opened or refused, which facts and registry views it then offers,
 * and when it rejects changes. Most tests lay out a temporary folder through TMachineFixture, open
 * it, and then use Windows-style file and registry calls. Those calls take no machine argument:
 * they work on the current machine, which the fixture's Open sets and which goes away with the
 * fixture. Layout therefore comes before Open, and the calls come while the fixture lives.
 * Refusals are checked by parts of the error text, so rewording a message can fail a test. The
 * closing tests check the fixture's own layout work.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/registry_api.h"
#include "support/machine_fixture.h"

namespace {

// Reads a string value through the view given, where 0 means the process's default. The texts "<no
// key>" and "<no value>" keep the two failures apart in a failed comparison. The value's type is
// not checked, so this is for string values only.
QString ReadString(HKEY Root, const QString& Path, const QString& Name, DWORD View) {
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS)
        return QStringLiteral("<no key>");
    BYTE data[512];
    DWORD size = sizeof(data), type = 0;
    const LONG result = RegQueryValueExW(key, Name, nullptr, &type, data, &size);
    // Closed before the result is looked at, so the failure path does not leak the key.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return QStringLiteral("<no value>");
    // The size is in bytes and a UTF-16 unit takes two. Terminators stored with the value are
    // counted too, and the loop below removes them.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

// Creates the file or replaces its content, and closes it on return. A failed ASSERT leaves only
// this helper, not the test that called it.
void Touch(const QString& Path, const QByteArray& Bytes = QByteArray()) {
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
}

}  // namespace

// The flags say which of the three required parts the folder gets. Missing is the part the error
// must name.
struct TNotMachineCase {
    bool SystemReg;
    bool DriveC;
    bool DosDevices;
    const char* Missing;
};

TEST(TMachine, RefusesAFolderThatIsNotAMachine) {
    // When nothing is there, the error must name system.reg. The other rows leave out one part
    // each, so each check is seen to refuse the folder alone.
    constexpr TNotMachineCase kCases[] = {
        {false, false, false, "system.reg"},
        {true, false, true, "drive_c"},
        {true, true, false, "dosdevices"},
        {false, true, true, "system.reg"},
    };
    for (const auto& c : kCases) {
        // A new folder for each row, so parts made for one row cannot complete the next.
        QTemporaryDir dir;
        if (c.SystemReg) Touch(dir.filePath(QStringLiteral("system.reg")), "WINE REGISTRY Version 2\n");
        if (c.DriveC) QDir(dir.path()).mkdir(QStringLiteral("drive_c"));
        if (c.DosDevices) QDir(dir.path()).mkdir(QStringLiteral("dosdevices"));
        QString error;
        EXPECT_EQ(TMachine::Open(dir.path(), TMachineOptions(), error), nullptr) << c.Missing;
        EXPECT_TRUE(error.contains(QStringLiteral("is not a Windows machine"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Missing))) << error.toStdString();
    }
    QString error;
    // A folder that is not there gets its own message, different from the one for a folder that
    // lacks parts.
    EXPECT_EQ(TMachine::Open(QStringLiteral("/nonexistent/machine/folder"), TMachineOptions(), error),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist"))) << error.toStdString();
}

// Pins the defaults used when machine.json is absent: an administrator named "user" with all three
// privileges, and one fixed drive, C.
TEST(TMachine, WithoutFactsFileIsAPlainSingleUser64BitMachine) {
    TMachineFixture m;
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    const TMachineFacts& facts = machine->Facts();
    EXPECT_EQ(facts.UserName, QStringLiteral("user"));
    EXPECT_EQ(facts.UserSid, QStringLiteral("S-1-5-21-0-0-0-1000"));
    EXPECT_TRUE(facts.Administrator);
    EXPECT_TRUE(facts.BackupPrivilege && facts.RestorePrivilege && facts.ShutdownPrivilege);
    ASSERT_EQ(facts.Drives.size(), 1);
    EXPECT_EQ(facts.Drives[0].Letter, QChar(u'C'));
    EXPECT_EQ(facts.Drives[0].Type, DRIVE_FIXED);
    EXPECT_TRUE(machine->Is64Bit());
    EXPECT_FALSE(machine->ReadOnly());
    // Opening must not write the defaults back as a file.
    EXPECT_FALSE(QFile::exists(m.Folder() + QStringLiteral("/machine.json")));
}

struct TDamagedFactsCase {
    const char* Json;
    const char* Fault;  // a part of the error text
};

TEST(TMachine, RefusesADamagedFactsFileClearly) {
    // Faults are named by their place in the JSON, such as drives[0].type. "D" and "d:" count as
    // the same letter, so that pair is listed twice. A size may also be given as a string, and it
    // then meets the same range check. 18446744073709551616 is 2 to the power of 64, one more than
    // even an unsigned 64-bit number holds. A fraction such as 2.5 gets a different message from a
    // number out of range.
    constexpr TDamagedFactsCase kCases[] = {
        {"{\"user\": {\"name\": \"a\"", "damaged at byte"},
        {"[1, 2]", "one JSON object"},
        {"{\"drives\": {}}", "\"drives\" must be an array"},
        {"{\"drives\": [{\"letter\": \"D\", \"type\": \"floppy disk\"}]}", "drives[0].type"},
        {"{\"drives\": [{\"letter\": \"4\"}]}", "drives[0].letter"},
        {"{\"drives\": [{\"letter\": \"D\"}, {\"letter\": \"d:\"}]}", "listed twice"},
        {"{\"drives\": [{\"letter\": \"D\", \"totalSize\": -5}]}", "drives[0].totalSize"},
        {"{\"user\": {\"administrator\": \"yes\"}}", "user.administrator"},
        {"{\"processes\": [{\"pid\": 4, \"modules\": [1]}]}", "processes[0].modules"},
        {"{\"codePage\": \"many\"}", "codePage"},
        {"{\"programRunner\": \"dosbox\"}", "\"programRunner\" must be \"wine\" or \"stand-ins\""},
        {"{\"readOnlyKeys\": \"HKLM\\\\Software\"}", "\"readOnlyKeys\" must be an array of strings"},
        {"{\"readOnlyKeys\": [3]}", "\"readOnlyKeys\" must be an array of strings"},
        // Numbers no 64-bit whole number holds are refused as out of range, never converted.
        {"{\"drives\": [{\"letter\": \"D\", \"totalSize\": 1e+300}]}",
         "\"drives[0].totalSize\" is out of range"},
        {"{\"drives\": [{\"letter\": \"D\", \"freeSize\": 18446744073709551616}]}",
         "\"drives[0].freeSize\" is out of range"},
        {"{\"drives\": [{\"letter\": \"D\", \"totalSize\": \"99999999999999999999\"}]}",
         "\"drives[0].totalSize\" is out of range"},
        {"{\"codePage\": 1e+300}", "\"codePage\" is out of range"},
        {"{\"drives\": [{\"letter\": \"D\", \"totalSize\": 2.5}]}", "a whole number of 0 or more"},
    };
    for (const auto& c : kCases) {
        TMachineFixture m;
        // The text is handed over as it is, so JSON that is cut short can reach the parser.
        m.FactsFile(c.Json);
        QString error;
        EXPECT_EQ(m.TryOpen(error), nullptr) << c.Json;
        // Whatever the fault, the message must also name the file the user has to mend.
        EXPECT_TRUE(error.contains(QStringLiteral("machine.json"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Fault))) << c.Json << " -> " << error.toStdString();
    }
}

TEST(TMachine, ReadsTheFactsFile) {
    TMachineFixture m;
    // The three privilege flags stand for backup, restore and shutdown, in that order, as the
    // checks below show.
    m.User(QStringLiteral("anna"), QStringLiteral("S-1-5-21-1-2-3-1001"))
        .Administrator(false)
        .Privileges(false, true, false)
        .Drive(u'D', DRIVE_CDROM, QStringLiteral("DVD"), 0xABCD1234, 4700000000LL, 0, false)
        .Process(1200, 4, QStringLiteral("C:\\windows\\explorer.exe"), {}, true)
        .KeyOwner(QStringLiteral("HKLM\\Software\\Vendor\\"), QStringLiteral("TrustedInstaller"))
        .Facts([](TMachineFacts& f) { f.TimeZone = QStringLiteral("W. Europe Standard Time"); });
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    const TMachineFacts& facts = machine->Facts();
    EXPECT_EQ(facts.UserName, QStringLiteral("anna"));
    EXPECT_EQ(facts.UserSid, QStringLiteral("S-1-5-21-1-2-3-1001"));
    EXPECT_FALSE(facts.Administrator);
    EXPECT_FALSE(facts.BackupPrivilege);
    EXPECT_TRUE(facts.RestorePrivilege);
    EXPECT_FALSE(facts.ShutdownPrivilege);
    // The drive was added as "D" and is looked up as "d": letters are matched without regard to
    // case.
    const TMachineDrive* dvd = facts.Drive(u'd');
    ASSERT_TRUE(dvd);
    EXPECT_EQ(dvd->Type, DRIVE_CDROM);
    EXPECT_EQ(dvd->Label, QStringLiteral("DVD"));
    EXPECT_EQ(dvd->Serial, 0xABCD1234u);
    // This size is above 4294967295, so it would not survive being held in 32 bits.
    EXPECT_EQ(dvd->TotalSize, 4700000000LL);
    ASSERT_EQ(facts.Processes.size(), 1);
    EXPECT_EQ(facts.Processes[0].Pid, 1200u);
    EXPECT_EQ(facts.Processes[0].ParentPid, 4u);
    EXPECT_TRUE(facts.Processes[0].Is64Bit);
    // The process was given an empty module list, and its own program file is then listed as its
    // one module.
    EXPECT_EQ(facts.Processes[0].Modules, QStringList{QStringLiteral("C:\\windows\\explorer.exe")});
    EXPECT_EQ(facts.TimeZone, QStringLiteral("W. Europe Standard Time"));
    // Key owners are found without regard to case, root spelling or a trailing backslash.
    EXPECT_EQ(facts.KeyOwner(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\vendor")),
              QStringLiteral("TrustedInstaller"));
    // A key without a recorded owner gives an empty string, not a default owner.
    EXPECT_EQ(facts.KeyOwner(QStringLiteral("HKLM\\Software\\Other")), QString());
}

// Keys the facts make read-only refuse every change to themselves and below,
// as a key whose security lets the user only read; their neighbours and the
// reads stay as they were. machine.json keeps them.
TEST(TMachine, ReadOnlyKeysRefuseChangesBelowThem) {
    TMachineFixture m;
    // Locked and LockedNot share their first letters on purpose: a plain prefix comparison would
    // lock both, while the rule has to match whole key names.
    m.Windows7()
        .Value(QStringLiteral("HKLM\\Software\\Locked\\Sub"), QStringLiteral("v"), QStringLiteral("1"), fv64)
        .Value(QStringLiteral("HKLM\\Software\\LockedNot"), QStringLiteral("v"), QStringLiteral("1"), fv64)
        .Value(QStringLiteral("HKCU\\Software\\Mine"), QStringLiteral("v"), QStringLiteral("1"))
        .Facts([](TMachineFacts& f) {
            // Spelled with another case, a trailing backslash and a long root name, so the match
            // must work on a normalised path.
            f.ReadOnlyKeys = {QStringLiteral("hklm\\software\\LOCKED\\"),
                              QStringLiteral("HKEY_CURRENT_USER\\Software\\Mine")};
        });
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    EXPECT_EQ(machine->Facts().ReadOnlyKeys.size(), 2);
    // The HKLM values were written to the 64-bit view, while the program's default view here is
    // the 32-bit one. Without this flag the opens would look in the wrong place.
    const DWORD view = KEY_WOW64_64KEY;
    struct TCase {
        const char* What;
        HKEY Root;
        QString Key;
        LONG Expected;
    };
    // HKEY_CURRENT_USER is the subtree of HKEY_USERS named by the user's SID, here the default
    // one. A lock on one path has to hold through the other.
    const QString users = QStringLiteral("S-1-5-21-0-0-0-1000\\Software\\Mine");
    const TCase cases[] = {
        {"the key itself", HKEY_LOCAL_MACHINE, "Software\\Locked", ERROR_ACCESS_DENIED},
        {"a key below it", HKEY_LOCAL_MACHINE, "Software\\Locked\\Sub", ERROR_ACCESS_DENIED},
        {"a name that only begins alike", HKEY_LOCAL_MACHINE, "Software\\LockedNot", ERROR_SUCCESS},
        {"the user's key", HKEY_CURRENT_USER, "Software\\Mine", ERROR_ACCESS_DENIED},
        {"the user's key through HKEY_USERS", HKEY_USERS, users, ERROR_ACCESS_DENIED},
        {"the user's other keys", HKEY_CURRENT_USER, "Software", ERROR_SUCCESS},
    };
    for (const TCase& c : cases) {
        HKEY key = 0;
        // Opening succeeds even for a locked key with full access asked for. The refusal comes
        // only with the change itself.
        ASSERT_EQ(RegOpenKeyExW(c.Root, c.Key, 0, KEY_ALL_ACCESS | view, &key), ERROR_SUCCESS) << c.What;
        // The length is given because the bytes contain zeros, and without it the array would end
        // after the "x".
        const QByteArray data("x\0\0\0", 4);  // "x" and its end in UTF-16
        EXPECT_EQ(RegSetValueExW(key, QStringLiteral("w"), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(data.data()), 4),
                  c.Expected)
            << c.What << ": set";
        // Starts at 0 so that a refused create leaves nothing to close.
        HKEY made = 0;
        // Two levels are asked for in one call. Where it is allowed, both New and Deeper are made,
        // and the delete near the end relies on the pair under LockedNot.
        EXPECT_EQ(RegCreateKeyExW(key, QStringLiteral("New\\Deeper"), 0, QString(), 0, KEY_ALL_ACCESS | view,
                                  nullptr, &made, nullptr),
                  c.Expected)
            << c.What << ": create";
        if (made) RegCloseKey(made);
        RegCloseKey(key);
    }
    HKEY locked = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Locked\\Sub"), 0,
                            KEY_ALL_ACCESS | view, &locked),
              ERROR_SUCCESS);
    DWORD size = 0;
    // With no data buffer the call only reports the size, which is enough to show that the value
    // can be read.
    EXPECT_EQ(RegQueryValueExW(locked, QStringLiteral("v"), nullptr, nullptr, nullptr, &size), ERROR_SUCCESS)
        << "reading is allowed";
    EXPECT_EQ(RegDeleteValueW(locked, QStringLiteral("v")), ERROR_ACCESS_DENIED);
    RegCloseKey(locked);
    // Deleting goes through the parent's path and not an open handle, so the lock has to be
    // checked on this route as well.
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Locked\\Sub"), view, 0),
              ERROR_ACCESS_DENIED);
    // This key was made by the LockedNot row in the loop above. Only Deeper is removed, and its
    // parent New stays.
    EXPECT_EQ(
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\LockedNot\\New\\Deeper"), view, 0),
        ERROR_SUCCESS)
        << "a key without keys below it, outside the locked ones";

    // The lock must be part of the facts as written out, or it would be lost the next time the
    // machine is opened from them.
    const QByteArray json = MachineFactsToJson(machine->Facts());
    EXPECT_TRUE(json.contains("readOnlyKeys")) << json.toStdString();
}

TEST(TMachine, AServedMachineOpensReadOnlyAndSaysWhy) {
    TMachineFixture m;
    // The fixture makes the folder look as if a wineserver were using it. Nothing in this test
    // asks for read-only, so the state must come from that alone.
    m.File(QStringLiteral("C:\\note.txt"), "kept").WineServerRunning();
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->ReadOnly());
    EXPECT_TRUE(machine->ReadOnlyReason().contains(QStringLiteral("wineserver")))
        << machine->ReadOnlyReason().toStdString();
    // The registry must carry the state too, since its changes do not pass through the file calls.
    EXPECT_TRUE(machine->Registry().ReadOnly());
    EXPECT_FALSE(DeleteFileW(QStringLiteral("C:\\note.txt")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Reading the file back shows both that reads still work and that the refused delete left the
    // content whole.
    QByteArray data;
    EXPECT_TRUE(ReadWholeFile(QStringLiteral("C:\\note.txt"), data));
    EXPECT_EQ(data, QByteArray("kept"));
}

TEST(TMachine, AStaleServerSocketDoesNotMakeItReadOnly) {
    TMachineFixture m;
    // Stands in for the folder where Wine keeps its server sockets and is passed to
    // WineServerReason below, so a server really running on the host has no effect.
    QTemporaryDir serverRoot;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m.Folder()).constData(), &st), 0);
    // Wine names a server's folder after the device and inode of the prefix, both in hexadecimal.
    // Device 2049 and inode 255 give "server-801-ff".
    const QString dir = serverRoot.filePath(
        QStringLiteral("server-%1-%2")
            .arg(QString::number(quint64(st.st_dev), 16), QString::number(quint64(st.st_ino), 16)));
    QDir().mkpath(dir);
    // A socket file whose server has gone: bound, then closed.
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, and closing the descriptor does not remove it. The path
    // therefore still exists, but nothing answers there, so a check for the file alone would give
    // the wrong result.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // An empty reason means that no server holds the machine.
    EXPECT_EQ(TMachine::WineServerReason(m.Folder(), serverRoot.path()), QString());
}

TEST(TMachine, ReadOnlyOptionRefusesChanges) {
    TMachineFixture m;
    // Asked for before Open, since the option is part of how the machine is opened.
    m.ReadOnly();
    TMachine* machine = m.Open();
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->ReadOnly());
    EXPECT_FALSE(CreateDirectoryW(QStringLiteral("C:\\New"), nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Looks at the host folder itself, so a call that reported failure but still made the folder
    // would be noticed.
    EXPECT_FALSE(m.HostExists(QStringLiteral("C:\\New")));
}

TEST(TMachine, CurrentMachineNamesItsRegistryAndGoesWithIt) {
    {
        TMachineFixture m;
        TMachine* machine = m.Open();
        ASSERT_TRUE(machine);
        EXPECT_EQ(CurrentMachine(), machine);
        EXPECT_EQ(CurrentRegistry(), &machine->Registry());
    }
    EXPECT_EQ(CurrentMachine(), nullptr);
    EXPECT_EQ(CurrentRegistry(), nullptr);
    // Without a machine a file call fails with ERROR_NOT_READY, which tells this state apart from
    // a missing file.
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
}

TEST(TMachine, DefaultFolderFollowsWinePrefix) {
    // The environment belongs to the whole test process, so the value is kept here and put back at
    // the end.
    const QByteArray saved = qgetenv("WINEPREFIX");
    qputenv("WINEPREFIX", "/somewhere/prefix");
    EXPECT_EQ(TMachine::DefaultFolder(), QStringLiteral("/somewhere/prefix"));
    qunsetenv("WINEPREFIX");
    EXPECT_EQ(TMachine::DefaultFolder(), QDir::homePath() + QStringLiteral("/.wine"));
    // If the variable was not set at the start it stays unset, as qunsetenv above left it.
    if (!saved.isNull()) qputenv("WINEPREFIX", saved);
}

TEST(TMachineFixture, WritesKeysInEitherView) {
    TMachineFixture m;
    // The same key and value name is written to both views with different data, so a read from the
    // wrong view shows up as the wrong text.
    m.Value(QStringLiteral("HKLM\\Software\\Vendor"), QStringLiteral("Where"), QStringLiteral("32"), fv32)
        .Value(QStringLiteral("HKLM\\Software\\Vendor"), QStringLiteral("Where"), QStringLiteral("64"), fv64)
        .Value(QStringLiteral("HKLM\\Software\\Vendor"), QStringLiteral("Default"),
               QStringLiteral("program"));
    ASSERT_TRUE(m.Open());
    const QString key = QStringLiteral("Software\\Vendor");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Where"), KEY_WOW64_32KEY),
              QStringLiteral("32"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Where"), KEY_WOW64_64KEY),
              QStringLiteral("64"));
    // The program's own view is the 32-bit one.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Default"), KEY_WOW64_32KEY),
              QStringLiteral("program"));
    // The 32-bit view of HKLM\Software is stored under Wow6432Node, so the 64-bit view reaches the
    // same value by that path.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Vendor"),
                         QStringLiteral("Where"), KEY_WOW64_64KEY),
              QStringLiteral("32"));
}

TEST(TMachineFixture, LaysOutWindows7) {
    TMachineFixture m;
    m.Windows7();
    ASSERT_TRUE(m.Open());
    const QString nt = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, nt, QStringLiteral("CurrentVersion"), 0), QStringLiteral("6.1"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, nt, QStringLiteral("CurrentBuildNumber"), KEY_WOW64_64KEY),
              QStringLiteral("7601"));
    const QString cv = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
    // Both views have ProgramFilesDir but must differ, because a 32-bit program's folder is the
    // one marked (x86).
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, cv, QStringLiteral("ProgramFilesDir"), KEY_WOW64_32KEY),
              QStringLiteral("C:\\Program Files (x86)"));
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, cv, QStringLiteral("ProgramFilesDir"), KEY_WOW64_64KEY),
              QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(
        ReadString(HKEY_CURRENT_USER,
                   QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
                   QStringLiteral("Desktop"), 0),
        QStringLiteral("C:\\users\\user\\Desktop"));
    for (const char* path :
         {"C:\\Windows\\System32\\kernel32.dll", "C:\\Program Files (x86)\\Common Files",
          "C:\\users\\user\\AppData\\Roaming", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"}) {
        void* old = nullptr;
        // The test runs as a WOW64 process, for which System32 would lead to SysWOW64. Redirection
        // is switched off so that the real System32 is checked, and the saved state is put back
        // before the next path.
        ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
        EXPECT_NE(GetFileAttributesW(QLatin1String(path)), INVALID_FILE_ATTRIBUTES) << path;
        Wow64RevertWow64FsRedirection(old);
    }
}

TEST(TMachineFixture, AppliesAttributesAndTimes) {
    const QDateTime written(QDate(2011, 3, 4), QTime(5, 6, 8), Qt::UTC);
    const QDateTime created(QDate(2010, 1, 2), QTime(3, 4, 6), Qt::UTC);
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Data\\a.txt"), "x", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY)
        .Times(QStringLiteral("C:\\Data\\a.txt"), written, created);
    ASSERT_TRUE(m.Open());
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The path is spelled in another case than the file was created with, so the lookup has to
    // ignore case.
    ASSERT_TRUE(GetFileAttributesExW(QStringLiteral("C:\\data\\A.TXT"), GetFileExInfoStandard, &data));
    // An exact comparison: an added attribute such as FILE_ATTRIBUTE_ARCHIVE would fail it.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    // A FILETIME is one 64-bit count split into two 32-bit halves. The high half is widened before
    // the shift, or its bits would be lost.
    const auto ticks = [](const FILETIME& f) { return (qint64(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    // FILETIME counts units of 100 nanoseconds from 1601, while Qt counts milliseconds from 1970.
    // The constant is the distance between the two in milliseconds, and each millisecond holds
    // 10000 units. The start of 1970 thus becomes 116444736000000000.
    EXPECT_EQ(ticks(data.ftLastWriteTime), (written.toMSecsSinceEpoch() + 11644473600000LL) * 10000);
    // The creation time is set to a different moment than the write time, so swapping the two
    // would be caught.
    EXPECT_EQ(ticks(data.ftCreationTime), (created.toMSecsSinceEpoch() + 11644473600000LL) * 10000);
}
