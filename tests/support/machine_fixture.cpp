/*
 * Lays out a Windows machine for a test in a temporary folder shaped like a Wine prefix, then
 * opens it through the platform layer. Builder calls make folders, files and links on disk at
 * once, but queue registry keys, attributes and times in FRegistry and FFileSteps. TryOpen first
 * runs Prepare, which writes the hives and machine.json and replays the queues through a
 * short-lived machine, then opens the same folder again for the test. Windows paths reach the disk
 * through HostPathFor, which follows the dosdevices links and matches letter case with the help of
 * FFolderNames.
 */
#include "support/machine_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/registry_api.h"

namespace {

struct TRootName {
    const char* Short;
    const char* Long;
    HKEY Root;
};
constexpr TRootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

// Cuts the path at its first backslash and looks the front part up in kRoots. "hklm\Software\App"
// gives HKEY_LOCAL_MACHINE and "Software\App"; a bare "HKLM" gives an empty SubKey, meaning the
// root itself. On false Root is left untouched, but SubKey has already been overwritten.
bool SplitRoot(const QString& Path, HKEY& Root, QString& SubKey) {
    const int slash = int(Path.indexOf(u'\\'));
    const QString first = slash < 0 ? Path : Path.left(slash);
    SubKey = slash < 0 ? QString() : Path.mid(slash + 1);
    for (const auto& root : kRoots)
        if (first.compare(QLatin1String(root.Short), Qt::CaseInsensitive) == 0 ||
            first.compare(QLatin1String(root.Long), Qt::CaseInsensitive) == 0) {
            Root = root.Root;
            return true;
        }
    return false;
}

DWORD ViewFlag(TFixtureView View) {
    return View == fv32 ? KEY_WOW64_32KEY : (View == fv64 ? KEY_WOW64_64KEY : 0);
}

// Sizes are in bytes, two per UTF-16 unit, and the terminator is one more zero unit: "AB" gives 4
// bytes, or 6 when Terminated.
QByteArray Utf16(const QString& Text, bool Terminated) {
    QByteArray data(reinterpret_cast<const char*>(Text.utf16()), int(Text.size() * 2));
    if (Terminated) data.append(2, '\0');
    return data;
}

// FILETIME counts 100 ns steps from 1601, QDateTime milliseconds from 1970. The offset is the
// milliseconds between the two, and 10000 steps make a millisecond: 1970-01-01 UTC gives
// 116444736000000000, split into high 0x019DB1DE and low 0xD53E8000.
FILETIME FileTimeOf(const QDateTime& Time) {
    const qint64 value = (Time.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
    FILETIME f;
    f.dwLowDateTime = DWORD(quint64(value) & 0xFFFFFFFFu);
    f.dwHighDateTime = DWORD(quint64(value) >> 32);
    return f;
}

// Replaces what the file held, since WriteOnly truncates. ADD_FAILURE marks the test failed but
// lets it run on.
void WriteBytes(const QString& Path, const QByteArray& Bytes) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
        ADD_FAILURE() << "cannot write " << Path.toStdString();
}

// The blank line at the end parts the header from the hive text that WriteFiles adds behind it.
QString HiveHeader(const QString& RelativeTo, bool Win64) {
    return QStringLiteral("WINE REGISTRY Version 2\n;; All keys relative to %1\n\n%2\n")
        .arg(RelativeTo, Win64 ? QStringLiteral("#arch=win64\n") : QStringLiteral("#arch=win32\n"));
}

}  // namespace

TMachineFixture::TMachineFixture() {
    QDir root(FDir.path());
    root.mkpath(QStringLiteral("drive_c"));
    root.mkpath(QStringLiteral("dosdevices"));
    // The target is read relative to dosdevices, so it names the drive_c made just above.
    // DriveFolder needs this link to find C:.
    if (::symlink("../drive_c",
                  QFile::encodeName(FDir.filePath(QStringLiteral("dosdevices/c:"))).constData()) != 0)
        ADD_FAILURE() << "cannot make the c: link";
}

TMachineFixture::~TMachineFixture() {
    // Takes the machine off as the current one and destroys it while the temporary folders still
    // exist; those go when the members are destroyed, after this body.
    Close();
    if (FServerSocket >= 0) ::close(FServerSocket);
}

TMachineFixture& TMachineFixture::Win64(bool On) {
    FWin64 = On;
    return *this;
}

TMachineFixture& TMachineFixture::User(const QString& Name, const QString& Sid) {
    if (QFileInfo::exists(FDir.filePath(QStringLiteral("drive_c/users"))))
        ADD_FAILURE() << "User() must come before the profile is laid out (Windows7)";
    FFacts.UserName = Name;
    FFacts.UserSid = Sid;
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::Administrator(bool On) {
    FFacts.Administrator = On;
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::Privileges(bool Backup, bool Restore, bool Shutdown) {
    FFacts.BackupPrivilege = Backup;
    FFacts.RestorePrivilege = Restore;
    FFacts.ShutdownPrivilege = Shutdown;
    FFactsChanged = true;
    return *this;
}

// Describes the drive in the facts and, when it has media, gives it a folder: letter D makes
// drive_d and links dosdevices/d: to it. A second call for the same letter replaces the facts of
// the first.
TMachineFixture& TMachineFixture::Drive(QChar Letter, UINT Type, const QString& Label, DWORD Serial,
                                        qint64 TotalSize, qint64 FreeSize, bool WithMedia) {
    const QChar upper = Letter.toUpper();
    // Removing an entry shifts the next one into its place, so i steps back to look at that index
    // again.
    for (int i = 0; i < FFacts.Drives.size(); ++i)
        if (FFacts.Drives[i].Letter == upper) FFacts.Drives.removeAt(i--);
    TMachineDrive drive;
    drive.Letter = upper;
    drive.Type = Type;
    drive.Label = Label;
    drive.Serial = Serial;
    drive.TotalSize = TotalSize;
    drive.FreeSize = FreeSize;
    FFacts.Drives.append(drive);
    FFactsChanged = true;
    const QString lower = QString(upper.toLower());
    const QString link = FDir.filePath(QStringLiteral("dosdevices/%1:").arg(lower));
    // A link that is already there is kept, so describing C:, or a drive set up by DriveOutside,
    // does not change where it leads.
    if (WithMedia && !QFileInfo(link).isSymLink()) {
        QDir(FDir.path()).mkpath(QStringLiteral("drive_") + lower);
        ::symlink(QFile::encodeName(QStringLiteral("../drive_") + lower).constData(),
                  QFile::encodeName(link).constData());
    }
    return *this;
}

// Sets up the link but no facts; type, label and sizes come from a call to Drive, which keeps this
// link if it runs afterwards.
TMachineFixture& TMachineFixture::DriveOutside(QChar Letter, const QString& OutsideRelative) {
    const QString target = OutsidePath(OutsideRelative);
    QDir().mkpath(target);
    const QString link = FDir.filePath(QStringLiteral("dosdevices/%1:").arg(Letter.toLower()));
    // Removes the link itself, not the folder it points to; symlink would fail while the name is
    // taken.
    QFile::remove(link);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        ADD_FAILURE() << "cannot make the drive link " << link.toStdString();
    return *this;
}

TMachineFixture& TMachineFixture::Process(DWORD Pid, DWORD ParentPid, const QString& ExePath,
                                          const QStringList& Modules, bool Is64Bit) {
    TMachineProcess process;
    process.Pid = Pid;
    process.ParentPid = ParentPid;
    process.ExePath = ExePath;
    // A process given no modules is listed with its own executable as the one module.
    process.Modules = Modules.isEmpty() ? QStringList{ExePath} : Modules;
    process.Is64Bit = Is64Bit;
    FFacts.Processes.append(process);
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::KeyOwner(const QString& KeyPath, const QString& Owner) {
    FFacts.SetKeyOwner(KeyPath, Owner);
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::KeyOwner(const QString& KeyPath, const TKeyOwner& Owner) {
    FFacts.SetKeyOwner(KeyPath, Owner);
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::Facts(const std::function<void(TMachineFacts&)>& Change) {
    Change(FFacts);
    FFactsChanged = true;
    return *this;
}

TMachineFixture& TMachineFixture::FactsFile(const QByteArray& Json) {
    // Wins over FFacts in WriteFiles. Empty Json counts as none given, and the facts from the
    // other calls are used then.
    FRawFacts = Json;
    return *this;
}

// ApplyRegistry makes the key along with the value, so no Key call is needed first. Steps run in
// call order: of two values with the same key, name and view, the later one stays.
void TMachineFixture::AddValue(const QString& KeyPath, const QString& Name, DWORD Type,
                               const QByteArray& Data, TFixtureView View) {
    FRegistry.push_back(TRegistryStep{KeyPath, Name, Type, Data, false, View});
}

TMachineFixture& TMachineFixture::Key(const QString& Path, TFixtureView View) {
    // KeyOnly keeps ApplyRegistry from setting a value; without it the empty name would stand for
    // the key's default value.
    FRegistry.push_back(TRegistryStep{Path, QString(), 0, QByteArray(), true, View});
    return *this;
}

TMachineFixture& TMachineFixture::Value(const QString& KeyPath, const QString& Name, const QString& Text,
                                        TFixtureView View) {
    AddValue(KeyPath, Name, REG_SZ, Utf16(Text, true), View);
    return *this;
}

TMachineFixture& TMachineFixture::ExpandValue(const QString& KeyPath, const QString& Name,
                                              const QString& Text, TFixtureView View) {
    AddValue(KeyPath, Name, REG_EXPAND_SZ, Utf16(Text, true), View);
    return *this;
}

TMachineFixture& TMachineFixture::DwordValue(const QString& KeyPath, const QString& Name, DWORD Data,
                                             TFixtureView View) {
    AddValue(KeyPath, Name, REG_DWORD, QByteArray(reinterpret_cast<const char*>(&Data), 4), View);
    return *this;
}

TMachineFixture& TMachineFixture::QwordValue(const QString& KeyPath, const QString& Name, QWORD Data,
                                             TFixtureView View) {
    AddValue(KeyPath, Name, REG_QWORD, QByteArray(reinterpret_cast<const char*>(&Data), 8), View);
    return *this;
}

TMachineFixture& TMachineFixture::MultiValue(const QString& KeyPath, const QString& Name,
                                             const QStringList& Items, TFixtureView View) {
    // Each item carries its own terminator and one more zero unit ends the list: {"a", "b"} gives
    // 4 + 4 + 2 = 10 bytes, an empty list just the 2 closing bytes.
    QByteArray data;
    for (const QString& item : Items) data += Utf16(item, true);
    data.append(2, '\0');
    AddValue(KeyPath, Name, REG_MULTI_SZ, data, View);
    return *this;
}

TMachineFixture& TMachineFixture::BinaryValue(const QString& KeyPath, const QString& Name,
                                              const QByteArray& Data, DWORD Type, TFixtureView View) {
    AddValue(KeyPath, Name, Type, Data, View);
    return *this;
}

TMachineFixture& TMachineFixture::HiveText(const QString& HiveFile, const QString& Text) {
    // Repeated calls for one hive add up. WriteFiles uses the text when it creates the hive, so
    // text added once the hive is on disk has no effect.
    FHiveText[HiveFile] += Text;
    return *this;
}

QString TMachineFixture::DriveFolder(QChar Letter) const {
    const QString link = FDir.filePath(QStringLiteral("dosdevices/%1:").arg(Letter.toLower()));
    // Gives an empty string when the link is missing or leads nowhere, which HostPathFor takes as
    // no such drive.
    const QString folder = QFileInfo(link).canonicalFilePath();
    return folder;
}

namespace {

// Reads the folder's modification time, which moves when an entry is added, removed or renamed in
// it, and so shows whether a kept name list still holds.
bool ChangeTime(const QString& Folder, qint64& Seconds, qint64& Nanoseconds) {
    struct stat info {};
    if (::stat(QFile::encodeName(Folder).constData(), &info) != 0) return false;
    Seconds = info.st_mtim.tv_sec;
    Nanoseconds = info.st_mtim.tv_nsec;
    return true;
}

}  // namespace

bool TMachineFixture::NamesCurrent(const QString& Folder) const {
    const auto it = FFolderNames.constFind(Folder);
    qint64 seconds = 0, nanoseconds = 0;
    return it != FFolderNames.constEnd() && ChangeTime(Folder, seconds, nanoseconds) &&
           seconds == it->Seconds && nanoseconds == it->Nanoseconds;
}

// Tries the exact name first, then the folder's folded names. With "Windows" on disk, "WINDOWS"
// misses lstat, folds to "windows" and comes back as "Windows".
QString TMachineFixture::SpelledAs(const QString& Folder, const QString& Name) const {
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as there.
    if (::lstat(QFile::encodeName(Folder + u'/' + Name).constData(), &info) == 0) return Name;
    if (!NamesCurrent(Folder)) {
        TFolderNames names;
        // The time is taken before the listing: an entry added in between leaves an older time on
        // record, so the list is read again next time. A folder not made yet has no time and no
        // names to match.
        if (!ChangeTime(Folder, names.Seconds, names.Nanoseconds)) return Name;
        const QStringList entries =
            QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            const QString folded = entry.toCaseFolded();
            // When entries differ just in case, the first one listed is kept.
            if (!names.Names.contains(folded)) names.Names.insert(folded, entry);
        }
        FFolderNames.insert(Folder, std::move(names));
    }
    return FFolderNames.value(Folder).Names.value(Name.toCaseFolded(), Name);
}

// Takes a new file into the kept list without reading the folder again. Making the file moves the
// folder's time, so the caller must ask NamesCurrent before writing and pass the answer in. A list
// that was already out of date is dropped, as giving it the new time would hide the entries it
// lacks.
void TMachineFixture::Made(const QString& Path, bool WasCurrent) {
    const QString folder = QFileInfo(Path).path();
    auto it = FFolderNames.find(folder);
    if (it == FFolderNames.end()) return;
    if (!WasCurrent || !ChangeTime(folder, it->Seconds, it->Nanoseconds)) {
        FFolderNames.erase(it);
        return;
    }
    const QString name = QFileInfo(Path).fileName();
    it->Names.insert(name.toCaseFolded(), name);
}

// Builds the host path part by part, as a part's spelling is looked up in the folder found so far.
// C:\windows\new\a.txt starts at the real folder of C:, may turn windows into Windows, and keeps
// new and a.txt if nothing there matches. MakeFolders creates the parents but not the last part,
// which may be a file. A path without a drive, or with an unknown one, adds a test failure and
// gives an empty string.
QString TMachineFixture::HostPathFor(const QString& WindowsPath, bool MakeFolders) const {
    QString path = WindowsPath;
    path.replace(u'/', u'\\');
    if (path.size() < 2 || path[1] != u':') {
        ADD_FAILURE() << "not a Windows path with a drive: " << WindowsPath.toStdString();
        return {};
    }
    QString current = DriveFolder(path[0]);
    if (current.isEmpty()) {
        ADD_FAILURE() << "the fixture has no drive " << QString(path[0]).toStdString() << ":";
        return {};
    }
    // The first two characters are the drive. Empty parts are skipped, so doubled or trailing
    // separators do not matter, and a bare C: yields the drive's own folder.
    const QStringList parts = path.mid(2).split(u'\\', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        current += u'/' + SpelledAs(current, parts[i]);
        if (MakeFolders && i < parts.size() - 1) QDir().mkpath(current);
    }
    return current;
}

QString TMachineFixture::HostPath(const QString& WindowsPath) const {
    return HostPathFor(WindowsPath, false);
}

QByteArray TMachineFixture::ReadHost(const QString& WindowsPath) const {
    QFile file(HostPath(WindowsPath));
    // A missing file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TMachineFixture::HostExists(const QString& WindowsPath) const {
    const QFileInfo info(HostPath(WindowsPath));
    // exists follows links, so the second test is what finds a link with a missing target.
    return info.exists() || info.isSymLink();
}

TMachineFixture& TMachineFixture::File(const QString& WindowsPath, const QByteArray& Content,
                                       DWORD Attributes) {
    const QString host = HostPathFor(WindowsPath, true);
    if (host.isEmpty()) return *this;
    const bool current = NamesCurrent(QFileInfo(host).path());
    WriteBytes(host, Content);
    Made(host, current);
    // The attributes wait for ApplyFileSteps, as they go through the machine's own call; 0 queues
    // nothing.
    if (Attributes) FFileSteps.push_back(TFileStep{WindowsPath, true, Attributes, {}, {}, {}});
    return *this;
}

TMachineFixture& TMachineFixture::StandIn(const QString& WindowsPath, const QString& Script) {
    const QString marker = QString::fromLatin1(kStandInMarker);
    const QString text = Script.startsWith(marker) ? Script : marker + u'\n' + Script;
    return File(WindowsPath, text.toUtf8());
}

TMachineFixture& TMachineFixture::Folder(const QString& WindowsPath, DWORD Attributes) {
    const QString host = HostPathFor(WindowsPath, true);
    if (host.isEmpty()) return *this;
    QDir().mkpath(host);
    if (Attributes) FFileSteps.push_back(TFileStep{WindowsPath, true, Attributes, {}, {}, {}});
    return *this;
}

TMachineFixture& TMachineFixture::Attributes(const QString& WindowsPath, DWORD Attributes) {
    FFileSteps.push_back(TFileStep{WindowsPath, true, Attributes, {}, {}, {}});
    return *this;
}

TMachineFixture& TMachineFixture::Times(const QString& WindowsPath, const QDateTime& Written,
                                        const QDateTime& Created, const QDateTime& Accessed) {
    FFileSteps.push_back(TFileStep{WindowsPath, false, 0, Written, Created, Accessed});
    return *this;
}

// The target is resolved but not made, so it may be laid out later. Its spelling is fixed by what
// is on disk now, so a target made afterwards must use the same letter case.
TMachineFixture& TMachineFixture::Link(const QString& WindowsPath, const QString& TargetWindowsPath) {
    const QString host = HostPathFor(WindowsPath, true);
    const QString target = HostPathFor(TargetWindowsPath, false);
    if (host.isEmpty() || target.isEmpty()) return *this;
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(host).constData()) != 0)
        ADD_FAILURE() << "cannot make the link " << host.toStdString();
    return *this;
}

TMachineFixture& TMachineFixture::LinkOutside(const QString& WindowsPath, const QString& OutsideRelative) {
    const QString host = HostPathFor(WindowsPath, true);
    if (host.isEmpty()) return *this;
    const QString target = OutsidePath(OutsideRelative);
    QDir().mkpath(target);
    // rmdir removes an empty folder but leaves one with contents, and then symlink fails and the
    // test with it. isDir follows links, so the second check keeps links out of this.
    if (QFileInfo(host).isDir() && !QFileInfo(host).isSymLink()) QDir().rmdir(host);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(host).constData()) != 0)
        ADD_FAILURE() << "cannot make the link " << host.toStdString();
    return *this;
}

QString TMachineFixture::OutsidePath(const QString& Relative) const {
    return Relative.isEmpty() ? FOutside.path() : FOutside.filePath(Relative);
}

void TMachineFixture::WriteOutside(const QString& Relative, const QByteArray& Content) {
    const QString path = OutsidePath(Relative);
    QDir().mkpath(QFileInfo(path).path());
    WriteBytes(path, Content);
}

QByteArray TMachineFixture::ReadOutside(const QString& Relative) const {
    QFile file(OutsidePath(Relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TMachineFixture& TMachineFixture::ReadOnly(bool On) {
    // Takes effect in TryOpen. Prepare does not pass it on, as its own machine has to write the
    // queued steps.
    FOptions.ReadOnly = On;
    return *this;
}

TMachineFixture& TMachineFixture::AttributesInFile(bool On) {
    // Unlike ReadOnly, this also reaches the machine in Prepare, so both machines handle
    // attributes the same way.
    FOptions.AttributesInFile = On;
    return *this;
}

// Names the socket's folder from the device and inode of the machine's folder in hex, as Wine
// does: device 0x801 and inode 0x1a2b give server-801-1a2b. Nothing here accepts connections; the
// socket just stays open and listening until the destructor.
TMachineFixture& TMachineFixture::WineServerRunning() {
    FServerRoot = std::make_unique<QTemporaryDir>();
    struct stat st {};
    ::stat(QFile::encodeName(FDir.path()).constData(), &st);
    const QString dir = FServerRoot->filePath(
        QStringLiteral("server-%1-%2")
            .arg(QString::number(quint64(st.st_dev), 16), QString::number(quint64(st.st_ino), 16)));
    QDir().mkpath(dir);
    const QByteArray socketPath = QFile::encodeName(dir + QLatin1String("/socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is turned down too, as a closing zero must fit. The
    // zeroed address supplies that byte.
    if (socketPath.size() >= int(sizeof(address.sun_path))) {
        ADD_FAILURE() << "socket path too long";
        return *this;
    }
    memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    FServerSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FServerSocket < 0 ||
        ::bind(FServerSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FServerSocket, 4) != 0)
        ADD_FAILURE() << "cannot listen on " << socketPath.toStdString();
    FOptions.ServerRoot = FServerRoot->path();
    return *this;
}

void TMachineFixture::WriteFiles() {
    const struct {
        const char* File;
        QString RelativeTo;
    } hives[] = {
        {"system.reg", QStringLiteral("\\\\Machine")},
        {"user.reg", QStringLiteral("\\\\User\\\\") + FFacts.UserSid},
        {"userdef.reg", QStringLiteral("\\\\User\\\\.Default")},
    };
    for (const auto& hive : hives) {
        const QString path = FDir.filePath(QLatin1String(hive.File));
        // A hive on disk is kept, since it holds the keys applied by an earlier Prepare, and their
        // steps are gone from FRegistry.
        if (QFileInfo::exists(path)) continue;
        WriteBytes(
            path, (HiveHeader(hive.RelativeTo, FWin64) + FHiveText.value(QLatin1String(hive.File))).toUtf8());
    }
    const QString facts = FDir.filePath(QStringLiteral("machine.json"));
    // With neither raw text nor changed facts, no facts file is written. FFactsChanged is not
    // reset, so a later Prepare writes the file again from FFacts.
    if (!FRawFacts.isEmpty()) {
        WriteBytes(facts, FRawFacts);
    } else if (FFactsChanged) {
        QString error;
        if (!SaveMachineFacts(facts, FFacts, error)) ADD_FAILURE() << error.toStdString();
    }
}

// Replays the queue in order and stops at the first failure. The queue is emptied after a full
// run, so a second TryOpen does not apply the steps again; after a failure it stays whole.
void TMachineFixture::ApplyRegistry(QString& Error) {
    for (const TRegistryStep& step : FRegistry) {
        HKEY root = 0, key = 0;
        QString subKey;
        if (!SplitRoot(step.Path, root, subKey)) {
            Error = QStringLiteral("no registry root in \"%1\"").arg(step.Path);
            return;
        }
        LONG result = RegCreateKeyExW(root, subKey, 0, QString(), 0, KEY_WRITE | ViewFlag(step.View), nullptr,
                                      &key, nullptr);
        if (result == ERROR_SUCCESS && !step.KeyOnly)
            result =
                RegSetValueExW(key, step.Name, 0, step.Type,
                               reinterpret_cast<const BYTE*>(step.Data.constData()), DWORD(step.Data.size()));
        // Closed before the result is checked, so a failed value write does not leave the key
        // open.
        if (key) RegCloseKey(key);
        if (result != ERROR_SUCCESS) {
            Error =
                QStringLiteral("cannot write \"%1\" \"%2\": error %3").arg(step.Path, step.Name).arg(result);
            return;
        }
    }
    FRegistry.clear();
}

// Attribute and time steps run in the order they were asked for, and the queue is cleared under
// the same rule as in ApplyRegistry.
void TMachineFixture::ApplyFileSteps(QString& Error) {
    for (const TFileStep& step : FFileSteps) {
        if (step.SetAttributes) {
            if (!SetFileAttributesW(step.Path, step.Attributes)) {
                Error = QStringLiteral("cannot set the attributes of \"%1\": error %2")
                            .arg(step.Path)
                            .arg(GetLastError());
                return;
            }
            continue;
        }
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so Times can name
        // folders as well as files.
        const HANDLE file = CreateFileW(step.Path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
        if (file == INVALID_HANDLE_VALUE) {
            Error = QStringLiteral("cannot open \"%1\": error %2").arg(step.Path).arg(GetLastError());
            return;
        }
        const FILETIME written = step.Written.isValid() ? FileTimeOf(step.Written) : FILETIME();
        const FILETIME created = step.Created.isValid() ? FileTimeOf(step.Created) : FILETIME();
        const FILETIME accessed = step.Accessed.isValid() ? FileTimeOf(step.Accessed) : FILETIME();
        const bool set = SetFileTime(file, &created, &accessed, &written);
        // Taken before CloseHandle, which may change the last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (!set) {
            Error = QStringLiteral("cannot set the times of \"%1\": error %2").arg(step.Path).arg(error);
            return;
        }
    }
    FFileSteps.clear();
}

// Error must come in empty: once steps are queued, it decides whether the next stage runs and what
// is returned. With nothing queued, writing the files is enough and no machine is opened here.
bool TMachineFixture::Prepare(QString& Error) {
    WriteFiles();
    if (FRegistry.empty() && FFileSteps.empty()) return true;
    TMachineOptions options;
    options.AttributesInFile = FOptions.AttributesInFile;
    std::unique_ptr<TMachine> machine = TMachine::Open(FDir.path(), options, Error);
    if (!machine) return false;
    // The registry and file calls below act on the current machine, so this one takes that place
    // for their duration. No return lies between here and the line that puts the previous one
    // back.
    TMachine* previous = CurrentMachine();
    SetCurrentMachine(machine.get());
    // The fixture lays out what the user may not change.
    machine->MutableFacts().StandardUser = false;
    machine->MutableFacts().ReadOnlyKeys.clear();
    ApplyRegistry(Error);
    // The fixture names files where they lie: no redirection of System32.
    void* redirection = nullptr;
    const bool switched = Wow64DisableWow64FsRedirection(&redirection);
    if (Error.isEmpty()) ApplyFileSteps(Error);
    // Runs after a failed step too, so the redirection state is put back either way.
    if (switched) Wow64RevertWow64FsRedirection(redirection);
    if (Error.isEmpty()) machine->Flush(Error);
    // Done before the local machine is destroyed on return, so the current pointer does not
    // outlive it.
    SetCurrentMachine(previous);
    return Error.isEmpty();
}

std::unique_ptr<TMachine> TMachineFixture::TryOpen(QString& Error) {
    // An earlier machine must let go of the folder before Prepare and the new machine work on it.
    Close();
    if (!Prepare(Error)) return nullptr;
    return TMachine::Open(FDir.path(), FOptions, Error);
}

// FMachine keeps ownership: the pointer is good until Close, the next Open or TryOpen, or the
// destructor.
TMachine* TMachineFixture::Open() {
    QString error;
    FMachine = TryOpen(error);
    if (!FMachine) {
        ADD_FAILURE() << "the fixture's machine does not open: " << error.toStdString();
        return nullptr;
    }
    SetCurrentMachine(FMachine.get());
    return FMachine.get();
}

// Clears the current machine just when it is this fixture's, so one set elsewhere stays. That
// comes before reset, which would otherwise leave a dangling pointer. With no machine open the
// call does nothing.
void TMachineFixture::Close() {
    if (FMachine && CurrentMachine() == FMachine.get()) SetCurrentMachine(nullptr);
    FMachine.reset();
}
