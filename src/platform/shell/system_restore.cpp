// System Restore of the machine: the client library's loading and look-up
// over the PE export table of the machine's srclient.dll, and restore points
// kept as folders of the machine's own.
#include "platform/system_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/files_machine_internal.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/own_files.h"
#include "platform/pe_image_internal.h"
#include "platform/registry_api.h"

namespace {

// --- The export table of a PE image ---------------------------------------------------------

constexpr quint32 kMaxExportNames = 65536;
// The count includes the closing zero, so a name of 1023 characters still passes and one of 1024
// is refused.
constexpr int kMaxExportNameLength = 1024;

// The zero-ended ASCII name at an RVA; false when it runs off the image.
bool ReadExportName(const TPeImage& Img, quint32 Rva, QString& Name) {
    const qint64 at = Img.OffsetOfRva(Rva);
    for (qint64 n = 0; n < kMaxExportNameLength; ++n) {
        // The range check comes before each byte is read, so a name without a closing zero ends in
        // failure at the image's edge rather than in a read beyond it.
        if (!Img.Has(at + n, 1)) return false;
        if (*Img.At(at + n) == 0) {
            Name = QString::fromLatin1(Img.At(at), n);
            return true;
        }
    }
    return false;
}

// --- Loaded libraries -----------------------------------------------------------------------

constexpr HMODULE kLibraryBase = 0x10000000;
// Handles are plain numbers, not addresses: the first load gets 0x10000000, the next new library
// 0x10010000. Unloading does not move the counter back, so a freed handle is not given to the next
// load.
constexpr HMODULE kLibraryStride = 0x00010000;
const char* const kClientLibrary = "srclient.dll";

// One entry per host file. Loads counts the LoadLibraryW calls not yet matched by FreeLibrary, and
// Exports keeps the names read at the first load, so later look-ups do not open the file again.
struct TLoadedLibrary {
    HMODULE Handle = 0;
    QString Path;
    QStringList Exports;
    int Loads = 0;
};

// Guards both GLibraries and GNextLibrary.
std::mutex GLibraryLock;
std::vector<TLoadedLibrary> GLibraries;
HMODULE GNextLibrary = kLibraryBase;

struct TEntryPoint {
    const char* Name;
    FARPROC Proc;
};
// The functions that GetProcAddress can hand out. An entry here is not enough by itself: the
// loaded file must export the same name. The caller has to cast the pointer back to its real
// signature before calling it.
const TEntryPoint kEntryPoints[] = {
    {"SRSetRestorePointW", reinterpret_cast<FARPROC>(&SRSetRestorePointW)},
    {"SRRemoveRestorePoint", reinterpret_cast<FARPROC>(&SRRemoveRestorePoint)},
};

HMODULE FailLoad(DWORD Error) {
    SetLastError(Error);
    return 0;
}

// The Windows path of the library a name asks for; empty when this layer does not serve it.
QString LibraryPath(const QString& Name) {
    // Examples: "SRCLIENT" becomes "SRCLIENT.dll", matches without regard to case and is placed in
    // the system folder; "C:\x\srclient.dll" has a slash and comes back as it is. Without a slash
    // the index is -1, so mid(0) takes the whole name.
    QString path = Name.trimmed();
    const qsizetype slash = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    QString file = path.mid(slash + 1);
    if (!file.contains(u'.')) {
        file += QStringLiteral(".dll");
        // Path and file get the ending together, because either one may be used for the result
        // below.
        path += QStringLiteral(".dll");
    }
    if (file.compare(QLatin1String(kClientLibrary), Qt::CaseInsensitive) != 0) return QString();
    if (slash >= 0) return path;
    QString system;
    if (GetSystemDirectoryW(&system, MAX_PATH) == 0) return QString();
    return system + u'\\' + file;
}

// --- Restore points -------------------------------------------------------------------------

const char* const kSequenceFile = "sequence";
// Written last when a point begins, so its presence tells TidyPoints that the copying had
// finished.
const char* const kManifestFile = "manifest.json";
// CopyHives, EndPoint and TidyPoints all walk this list, so a hive added here is copied, dropped
// on cancel and checked at tidying alike.
const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// Held through a whole begin, end, removal or tidying. Without it two begins could pick the same
// number, and tidying could take a point still being copied for one left behind.
std::mutex GPointLock;

QString PointsRoot(const TMachine& M) {
    return M.Folder() + u'/' + QLatin1String(kRestorePointsFolder);
}

// A folder of the machine's own, made when asked and missing; its real place must lie inside the machine.
DWORD MachineFolder(TMachine& M, const QString& Path, bool Create, QString& Real) {
    const QFileInfo info(Path);
    // Tested before exists(), which follows links: a link to a missing target would otherwise look
    // like a folder that still has to be made.
    if (info.isSymLink()) return ERROR_ACCESS_DENIED;
    if (!info.exists()) {
        if (!Create) return ERROR_INVALID_DATA;
        if (M.ReadOnly()) return ERROR_ACCESS_DENIED;
        // Makes a single level only, so the parent must be there already; BeginPoint therefore
        // asks for the root before the numbered folder.
        if (!QDir().mkdir(Path)) return ERROR_INTERNAL_ERROR;
    }
    const QByteArray real = RealPathOf(QFile::encodeName(Path));
    // The path is resolved first, so a link higher up that leads out of the machine is caught too.
    // Real stays untouched on this refusal, and TidyPoints relies on that to leave such a folder
    // alone.
    if (real.isEmpty() || !M.Files().Inside(real)) return ERROR_ACCESS_DENIED;
    Real = QFile::decodeName(real);
    return QFileInfo(Real).isDir() ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_INTERNAL_ERROR);
}

// Writes a file of a checked folder atomically; a link standing in its place is refused.
DWORD WriteAtomically(TMachine& M, const QString& Folder, const QString& Name, const QByteArray& Data) {
    QString error;
    if (M.ReadOnly()) return ERROR_ACCESS_DENIED;
    if (!WriteOwnFile(M.Folder(), Folder + u'/' + Name, Data, error))
        return QFileInfo(Folder + u'/' + Name).isSymLink() ? ERROR_ACCESS_DENIED : ERROR_INTERNAL_ERROR;
    return ERROR_SUCCESS;
}

// A missing key or value means that System Restore is on; only a REG_DWORD of exactly 1 switches
// it off. The 64-bit view is asked for, so a 32-bit program does not read its redirected copy of
// the key.
bool SystemRestoreDisabled() {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, type = 0, size = sizeof(value);
    const LONG result = RegQueryValueExW(key, QStringLiteral("DisableSR"), nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) && value == 1;
}

QString NowText() {
    return PlatformNow().toUTC().toString(Qt::ISODateWithMs);
}

// Stops at the first zero or after MAX_DESC_W characters, so a description that fills the array
// without a closing zero is still read within bounds.
QString DescriptionOf(const RESTOREPOINTINFOW& Spec) {
    int length = 0;
    while (length < MAX_DESC_W && Spec.szDescription[length] != 0) ++length;
    return QString::fromUtf16(Spec.szDescription, length);
}

// The number after the highest one stored or found among the points; 0 when none is left.
qint64 NextSequence(const QString& Root) {
    QFile file(Root + u'/' + QLatin1String(kSequenceFile));
    // A missing or unreadable number counts as 0. With 7 stored and folders up to 9 the result is
    // 10; with 12 stored and folder 12 already deleted it is 13, so a removed point's number is
    // not used again.
    qint64 last = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    for (const QString& name : QDir(Root).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 n = name.toLongLong(&ok);
        if (ok && n > last) last = n;
    }
    // The test against the largest value keeps the addition from overflowing, and a negative
    // stored number is lifted to 0 first, which gives 1.
    return last < std::numeric_limits<qint64>::max() ? qMax<qint64>(last, 0) + 1 : 0;
}

// Registry changes still in memory are written first, so the copies are the files as they stand.
DWORD CopyHives(TMachine& M, const QString& Folder, QJsonArray& Copied) {
    QString error;
    if (M.Registry().Modified() && !M.Registry().Save(error)) return ERROR_INTERNAL_ERROR;
    for (const char* name : kHiveFiles) {
        QFile hive(M.Folder() + u'/' + QLatin1String(name));
        // A hive the machine does not have is no error. It is left out of Copied, and so out of
        // the manifest's list.
        if (!hive.exists()) continue;
        if (!hive.open(QIODevice::ReadOnly)) return ERROR_INTERNAL_ERROR;
        const QByteArray data = hive.readAll();
        // readAll() returns what it got even when reading breaks off, so the error state has to be
        // asked for; otherwise a shortened copy would count as good.
        if (hive.error() != QFileDevice::NoError) return ERROR_INTERNAL_ERROR;
        const DWORD result = WriteAtomically(M, Folder, QLatin1String(name), data);
        if (result != ERROR_SUCCESS) return result;
        Copied.append(QLatin1String(name));
    }
    return ERROR_SUCCESS;
}

QByteArray ManifestBytes(const QJsonObject& Manifest) {
    return QJsonDocument(Manifest).toJson(QJsonDocument::Indented);
}

// The order matters: number, folder, hive copies, manifest. A begin cut short at any step leaves
// either a used number or a folder without a manifest, and TidyPoints can recognise the latter.
// Seq is set only on success.
DWORD BeginPoint(TMachine& M, const RESTOREPOINTINFOW& Spec, qint64& Seq) {
    QString root, folder;
    DWORD result = MachineFolder(M, PointsRoot(M), true, root);
    if (result != ERROR_SUCCESS) return result;
    const qint64 seq = NextSequence(root);
    if (seq == 0) return ERROR_INTERNAL_ERROR;
    // Stored before the folder exists, so the number stays used even if a later step fails and the
    // folder is removed again.
    result = WriteAtomically(M, root, QLatin1String(kSequenceFile), QByteArray::number(seq));
    if (result == ERROR_SUCCESS) result = MachineFolder(M, root + u'/' + QString::number(seq), true, folder);
    if (result != ERROR_SUCCESS) return result;
    QJsonObject manifest;
    // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53.
    manifest[QLatin1String("sequence")] = double(seq);
    manifest[QLatin1String("description")] = DescriptionOf(Spec);
    manifest[QLatin1String("type")] = double(Spec.dwRestorePtType);
    manifest[QLatin1String("state")] = QStringLiteral("begun");
    manifest[QLatin1String("begun")] = NowText();
    QJsonArray hives;
    result = CopyHives(M, folder, hives);
    manifest[QLatin1String("hives")] = hives;
    if (result == ERROR_SUCCESS)
        result = WriteAtomically(M, folder, QLatin1String(kManifestFile), ManifestBytes(manifest));
    if (result != ERROR_SUCCESS) {
        // A failed copy or manifest takes the whole folder with it, so the caller is not left with
        // a half-made point.
        QDir(folder).removeRecursively();
        return result;
    }
    Seq = seq;
    return ERROR_SUCCESS;
}

// The folder and manifest of an existing point; ERROR_INVALID_DATA when there is none.
DWORD OpenPoint(TMachine& M, qint64 Seq, QString& Folder, QJsonObject& Manifest) {
    if (Seq <= 0) return ERROR_INVALID_DATA;
    // Folder is filled as soon as the folder itself passes, even when the manifest then proves
    // missing or broken. TidyPoints uses this to tell a point without a manifest from a folder it
    // must not touch.
    const DWORD result = MachineFolder(M, PointsRoot(M) + u'/' + QString::number(Seq), false, Folder);
    if (result != ERROR_SUCCESS) return result;
    QFile file(Folder + u'/' + QLatin1String(kManifestFile));
    if (!file.open(QIODevice::ReadOnly)) return ERROR_INVALID_DATA;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse gives a null document, so damaged JSON ends here as well as a
    // manifest that is an array.
    if (!document.isObject()) return ERROR_INVALID_DATA;
    Manifest = document.object();
    return ERROR_SUCCESS;
}

DWORD EndPoint(TMachine& M, const RESTOREPOINTINFOW& Spec) {
    QString folder;
    QJsonObject manifest;
    const DWORD result = OpenPoint(M, Spec.llSequenceNumber, folder, manifest);
    if (result != ERROR_SUCCESS) return result;
    // A point can be ended once: after "ended" or "cancelled" a second end is refused, and a
    // manifest without a state reads as an empty string and is refused too.
    if (manifest.value(QLatin1String("state")).toString() != QLatin1String("begun"))
        return ERROR_INVALID_DATA;
    const bool cancelled = Spec.dwRestorePtType == CANCELLED_OPERATION;
    manifest[QLatin1String("state")] = cancelled ? QStringLiteral("cancelled") : QStringLiteral("ended");
    // Kept apart from "type", which still holds the type given at the begin.
    manifest[QLatin1String("endType")] = double(Spec.dwRestorePtType);
    manifest[QLatin1String("ended")] = NowText();
    if (cancelled) manifest[QLatin1String("hives")] = QJsonArray();
    // The copies go only once the manifest no longer names them (a read-only machine keeps them).
    const DWORD written = WriteAtomically(M, folder, QLatin1String(kManifestFile), ManifestBytes(manifest));
    if (written == ERROR_SUCCESS && cancelled)
        for (const char* name : kHiveFiles) QFile::remove(folder + u'/' + QLatin1String(name));
    return written;
}

DWORD SetRestorePoint(const RESTOREPOINTINFOW& Spec, qint64& Seq) {
    TMachine* machine = CurrentMachine();
    if (!machine) return ERROR_INTERNAL_ERROR;
    // Applies to ends as well as begins: a point begun before the switch was set cannot be ended
    // while it is set.
    if (SystemRestoreDisabled()) return ERROR_SERVICE_DISABLED;
    std::lock_guard lock(GPointLock);
    switch (Spec.dwEventType) {
        case BEGIN_SYSTEM_CHANGE:
            return BeginPoint(*machine, Spec, Seq);
        case END_SYSTEM_CHANGE:
            // Set before the attempt, so the caller gets its own number back even when the end
            // fails; a failed begin reports 0.
            Seq = Spec.llSequenceNumber;
            return EndPoint(*machine, Spec);
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// A hive copy as the copying writes it: a whole hive text, its header first and its last line closed.
bool WholeHiveCopy(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    return data.startsWith("WINE REGISTRY Version 2") && data.endsWith('\n');
}

QStringList TidyPoints(TMachine& M) {
    QStringList done;
    if (M.ReadOnly()) return done;
    QString root;
    if (MachineFolder(M, PointsRoot(M), false, root) != ERROR_SUCCESS) return done;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        bool numbered = false;
        const qint64 seq = name.toLongLong(&numbered);
        // Only the plain spelling of a number is taken: "007" parses as 7, but going on with it
        // would open folder 7 instead.
        if (!numbered || seq <= 0 || name != QString::number(seq)) continue;
        QString folder;
        QJsonObject manifest;
        // A point whose manifest can be read is left as it is, whatever its state.
        if (OpenPoint(M, seq, folder, manifest) == ERROR_SUCCESS) continue;
        if (folder.isEmpty()) continue;  // not a folder of the machine's own: left alone
        // The copies are made one hive after the other before the manifest: the
        // point is whole when every hive the machine has was copied in full.
        QJsonArray hives;
        bool whole = true;
        for (const char* hive : kHiveFiles) {
            // Hives the machine itself lacks are not expected among the copies.
            if (!QFileInfo(M.Folder() + u'/' + QLatin1String(hive)).isFile()) continue;
            if (!WholeHiveCopy(folder + u'/' + QLatin1String(hive))) {
                whole = false;
                break;
            }
            hives.append(QLatin1String(hive));
        }
        // On a machine without any hive the loop finds nothing wrong, but there is nothing to
        // restore either, so such a point is not completed.
        if (whole && !hives.isEmpty()) {
            QJsonObject completed;
            completed[QLatin1String("sequence")] = double(seq);
            completed[QLatin1String("description")] = QString();
            completed[QLatin1String("type")] = double(APPLICATION_UNINSTALL);
            // "begun" lets a later END_SYSTEM_CHANGE with this number still end or cancel the
            // point. The description and type given at the begin were never stored, so an empty
            // text and a fixed type stand in their place.
            completed[QLatin1String("state")] = QStringLiteral("begun");
            completed[QLatin1String("completedAtStart")] = NowText();
            completed[QLatin1String("hives")] = hives;
            if (WriteAtomically(M, folder, QLatin1String(kManifestFile), ManifestBytes(completed)) ==
                ERROR_SUCCESS) {
                done << QStringLiteral(
                            "Restore point %1 had no manifest; its hive copies are whole, so it was "
                            "completed.")
                            .arg(seq);
                continue;
            }
        }
        const bool removed = QDir(folder).removeRecursively();
        done << (removed
                     ? QStringLiteral("Restore point %1 had no manifest and its hive copies are not whole: "
                                      "it was removed.")
                           .arg(seq)
                     : QStringLiteral("Restore point %1 had no manifest and its hive copies are not whole; "
                                      "it could not be removed.")
                           .arg(seq));
    }
    // A sequence number a killed begin wrote before its folder stays: numbers are never handed out twice.
    return done;
}

}  // namespace

// Error is set to the failure code ahead of each group of checks, so that every early return
// reports it. On failure Names may hold the names read so far; LoadLibraryW throws its list away
// then.
bool ReadExportNames(const QByteArray& Image, QStringList& Names, DWORD& Error) {
    Names.clear();
    Error = ERROR_BAD_EXE_FORMAT;
    TPeImage img(Image);
    if (!img.ReadHeaders()) return false;
    const quint32 rva = img.DirectoryRva(IMAGE_DIRECTORY_ENTRY_EXPORT);
    Error = ERROR_SUCCESS;
    // No export directory is a valid image with an empty list, not damage.
    if (rva == 0) return true;
    Error = ERROR_BAD_EXE_FORMAT;
    const qint64 dir = img.OffsetOfRva(rva);
    if (!img.Has(dir, 40)) return false;
    // In the 40-byte export directory, offset 24 holds the number of names and offset 32 the RVA
    // of the name table. Each table entry is a 4-byte RVA of a name, so name 3 is found through
    // table + 12.
    const quint32 count = img.U32(dir + 24);
    const qint64 table = count ? img.OffsetOfRva(img.U32(dir + 32)) : 0;
    if (count > kMaxExportNames || !img.Has(table, qint64(count) * 4)) return false;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        if (!ReadExportName(img, img.U32(table + qint64(i) * 4), name)) return false;
        Names.append(name);
    }
    Error = ERROR_SUCCESS;
    return true;
}

HMODULE LoadLibraryW(const QString& lpLibFileName) {
    const QString path = LibraryPath(lpLibFileName);
    const QString host = path.isEmpty() ? QString() : HostPathOfWindowsPath(path);
    if (host.isEmpty()) return FailLoad(ERROR_MOD_NOT_FOUND);
    // Held over the search and the reading of the file, so two threads loading at once cannot
    // enter the same library twice.
    std::lock_guard lock(GLibraryLock);
    // Compared by host path and not by the name asked for, so different spellings that lead to one
    // path share a handle and a load count.
    for (TLoadedLibrary& library : GLibraries)
        if (library.Path == host) {
            ++library.Loads;
            return library.Handle;
        }
    // Only a first load reads the file and its export table.
    QByteArray image;
    if (!ReadWholeFile(path, image)) return FailLoad(ERROR_MOD_NOT_FOUND);
    TLoadedLibrary library;
    DWORD error = ERROR_SUCCESS;
    if (!ReadExportNames(image, library.Exports, error)) return FailLoad(error);
    // The handle is taken only after the image has been read, so a failed load uses none up.
    library.Handle = GNextLibrary;
    GNextLibrary += kLibraryStride;
    library.Path = host;
    library.Loads = 1;
    GLibraries.push_back(library);
    return library.Handle;
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    std::lock_guard lock(GLibraryLock);
    for (const TLoadedLibrary& library : GLibraries) {
        if (library.Handle != hModule) continue;
        // Look-ups by ordinal (a "name" below 0x10000) are not served.
        if (reinterpret_cast<std::uintptr_t>(lpProcName) >= 0x10000) {
            const QString name = QString::fromLatin1(lpProcName);
            for (const TEntryPoint& entry : kEntryPoints)
                if (name == QLatin1String(entry.Name) && library.Exports.contains(name)) return entry.Proc;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard lock(GLibraryLock);
    for (auto it = GLibraries.begin(); it != GLibraries.end(); ++it)
        if (it->Handle == hLibModule) {
            // Loaded twice, the library survives the first call with a count of 1 and goes with
            // the second. The iterator is invalid after the erase, so the function returns at
            // once.
            if (--it->Loads == 0) GLibraries.erase(it);
            return 1;
        }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

BOOL SRSetRestorePointW(const RESTOREPOINTINFOW* pRestorePtSpec, STATEMGRSTATUS* pSMgrStatus) {
    // Without a status block there is nowhere to report to, so nothing is begun or ended. A null
    // spec, by contrast, is still reported through the block.
    if (!pSMgrStatus) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    qint64 seq = 0;
    const DWORD status =
        pRestorePtSpec ? SetRestorePoint(*pRestorePtSpec, seq) : DWORD(ERROR_INVALID_PARAMETER);
    pSMgrStatus->nStatus = status;
    pSMgrStatus->llSequenceNumber = seq;
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

// The result is returned directly and not put into the last error. The point is looked up before
// the read-only test, so an unknown number gives ERROR_INVALID_DATA on a read-only machine too.
DWORD SRRemoveRestorePoint(DWORD dwRPNum) {
    TMachine* machine = CurrentMachine();
    if (!machine) return ERROR_INTERNAL_ERROR;
    std::lock_guard lock(GPointLock);
    QString folder;
    QJsonObject manifest;
    const DWORD result = OpenPoint(*machine, qint64(dwRPNum), folder, manifest);
    if (result != ERROR_SUCCESS) return result;
    if (machine->ReadOnly()) return ERROR_ACCESS_DENIED;
    return QDir(folder).removeRecursively() ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_INTERNAL_ERROR);
}

// Builds the path only: neither the number nor the folder is checked.
QString RestorePointHostFolder(qint64 SequenceNumber) {
    TMachine* machine = CurrentMachine();
    return machine ? PointsRoot(*machine) + u'/' + QString::number(SequenceNumber) : QString();
}

QStringList TidyRestorePoints() {
    TMachine* machine = CurrentMachine();
    if (!machine) return {};
    std::lock_guard lock(GPointLock);
    return TidyPoints(*machine);
}
