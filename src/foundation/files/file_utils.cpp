// Existence tests, facts and access of single files.
#include "foundation/file_utils.h"

#include <QTimeZone>

#include "foundation/fast_ini_file.h"
#include "foundation/smart_updater.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/time_zone.h"
#include "platform/version_resource.h"

namespace {

// Runs Look once, and once more with the thread's redirection switched off
// when it found nothing on 64-bit Windows. The saved state is this call's own.
template <typename TLook>
auto WithWow64Retry(TLook Look, decltype(Look()) NotFound) {
    auto result = Look();
    if (result != NotFound || !Is64bitWindows()) return result;
    // A 32-bit process asking for System32 is shown SysWOW64 instead, so a file present only in
    // the real folder turns up in this second look.
    TWow64FsRedirectionOff off;
    if (off.Switched()) result = Look();
    return result;
}

bool FileAttributesSayFile(const QString& Filename) {
    const DWORD attributes = GetFileAttributesW(Filename);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // These errors mean the file is there but held by someone else, so it counts as existing.
        // PlainFileExists answers false in the same case.
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileAttributesSayDir(const QString& Dir) {
    const DWORD attributes = GetFileAttributesW(Dir);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True only for a file, as the platform's own file-exists test.
bool PlainFileExists(const QString& Filename) {
    const DWORD attributes = GetFileAttributesW(Filename);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

qint64 SizeFromDirectoryEntry(const QString& Filename) {
    // Also keeps wildcards from FindFirstFileW, which would otherwise report the size of the first
    // match.
    if (!PlainFileExists(Filename)) return -1;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Filename, &data);
    if (search == INVALID_HANDLE_VALUE) return -1;
    FindClose(search);
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    return qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// A file time in local time, cut to what a DOS date holds; null outside its years.
QDateTime DosRoundedLocalTime(const FILETIME& Time, const QTimeZone& Zone) {
    const qint64 ticks = (qint64(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
    constexpr qint64 kEpochDifference = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns
    // File times count 100 ns units, so dividing by 10000 leaves milliseconds.
    QDateTime local =
        QDateTime::fromMSecsSinceEpoch((ticks - kEpochDifference) / 10000, Qt::UTC).toTimeZone(Zone);
    const QTime t = local.time();
    // The year is judged after conversion to local time. An unset file time of 0 falls in 1601 and
    // yields a null date.
    if (local.date().year() < 1980 || local.date().year() > 2107) return QDateTime();
    // DOS times hold even seconds only; clearing the lowest bit turns 37 into 36.
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second() & ~1), Zone);
}

// Succeeds when either way of opening works. The handle is closed at once, so the answer reserves
// nothing for a later open.
bool TryOpen(const QString& Filename, bool WriteAccess) {
    const DWORD access = WriteAccess ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    HANDLE handle = CreateFileW(Filename, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_NO_BUFFERING | FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    // The stream open of the run time: read-write sharing everything, or read-only denying writers.
    handle =
        CreateFileW(Filename, access, WriteAccess ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

}  // namespace

// Translates the Windows zone key, which does not depend on the display language, into the IANA
// name Qt expects. Each failing step falls back to UTC, so callers get a valid zone.
QTimeZone MachineTimeZone() {
    DYNAMIC_TIME_ZONE_INFORMATION info;
    if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return QTimeZone::utc();
    const QString& name = info.TimeZoneKeyName;
    if (name.isEmpty() || name == QLatin1String("UTC")) return QTimeZone::utc();
    const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name.toUtf8());
    const QTimeZone zone = iana.isEmpty() ? QTimeZone() : QTimeZone(iana);
    return zone.isValid() ? zone : QTimeZone::utc();
}

QString WithTrailingBackslash(const QString& Dir) {
    // An empty name stays empty; a lone backslash would mean the root of the current drive.
    if (Dir.isEmpty() || Dir.endsWith(u'\\')) return Dir;
    return Dir + u'\\';
}

bool SafeFileExists(const QString& Filename) {
    SmartUpdate();
    if (!IsValidFilename(Filename)) return false;
    return WithWow64Retry([&] { return FileAttributesSayFile(Filename); }, false);
}

bool SafeDirectoryExists(const QString& Dir) {
    if (!IsValidFilename(Dir)) return false;
    return WithWow64Retry([&] { return FileAttributesSayDir(Dir); }, false);
}

qint64 GetFileSize(const QString& Filename) {
    SmartUpdate();
    if (!SafeFileExists(Filename)) return -1;
    // The retry inside SafeFileExists has ended by now, so a file seen only without redirection
    // needs its own second look here.
    return WithWow64Retry([&] { return SizeFromDirectoryEntry(Filename); }, qint64(-1));
}

void GetFileDates(const QString& Filename, QDateTime& dateAccessed, QDateTime& dateModified,
                  QDateTime& dateCreated) {
    // Cleared first, so that each early return leaves three null dates rather than the caller's
    // old values.
    dateAccessed = dateModified = dateCreated = QDateTime();
    if (!SafeFileExists(Filename)) return;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Filename, &data);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    const QTimeZone zone = MachineTimeZone();
    dateAccessed = DosRoundedLocalTime(data.ftLastAccessTime, zone);
    dateModified = DosRoundedLocalTime(data.ftLastWriteTime, zone);
    dateCreated = DosRoundedLocalTime(data.ftCreationTime, zone);
}

QString GetFileVersion(const QString& Filename) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(Filename, &handle);
    if (size == 0) return QString();
    QByteArray block(int(size), '\0');
    if (!GetFileVersionInfoW(Filename, 0, size, block.data())) return QString();
    const void* value = nullptr;
    UINT length = 0;
    // The backslash asks for the root block with the fixed version numbers. The value points into
    // block, which must stay alive until the text is built.
    if (!VerQueryValueW(block.constData(), QStringLiteral("\\"), &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO))
        return QString();
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info->dwFileVersionMS >> 16)
        .arg(info->dwFileVersionMS & 0xFFFF)
        .arg(info->dwFileVersionLS >> 16)
        .arg(info->dwFileVersionLS & 0xFFFF);
}

bool HasAttrib(const QString& Filename, DWORD Attr) {
    const DWORD attributes = GetFileAttributesW(Filename);
    // With several bits in Attr, one of them being set is enough.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & Attr) != 0;
}

void ClearAttrib(const QString& Filename, DWORD Attr) {
    const DWORD attributes = GetFileAttributesW(Filename);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & Attr) == 0) return;
    // The directory and reparse bits describe what the entry is and cannot be set through
    // SetFileAttributesW.
    DWORD kept = attributes & ~Attr & ~FILE_ATTRIBUTE_DIRECTORY & ~FILE_ATTRIBUTE_REPARSE_POINT;
    // When read-only was the sole attribute nothing remains, and FILE_ATTRIBUTE_NORMAL is the
    // value that stands for no attributes.
    SetFileAttributesW(Filename, kept ? kept : FILE_ATTRIBUTE_NORMAL);
}

bool VerifyFileAccess(const QString& Filename, bool WriteAccess) {
    if (!SafeFileExists(Filename)) return false;
    // Ten tries with nine pauses of 100 ms, so a refusal takes about 0.9 seconds.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) Sleep(100);
        // A read-only file cannot be opened for writing. The cleared bit is not put back, even
        // when the tries fail.
        if (WriteAccess) ClearAttrib(Filename, FILE_ATTRIBUTE_READONLY);
        if (TryOpen(Filename, WriteAccess)) return true;
    }
    return false;
}

void WaitForFile(const QString& Filename, DWORD MaxTime, bool WriteAccess) {
    if (!SafeFileExists(Filename)) return;
    const DWORD start = GetTickCount();
    for (int failures = 1; !VerifyFileAccess(Filename, WriteAccess); ++failures) {
        SmartUpdate();
        Sleep(10);
        // Time is checked only after a failed round, so the wait can overrun: with MaxTime 500 a
        // locked file fails after about 900 ms and ends the wait at once. The short rounds repeat
        // only if the file vanishes meanwhile. The caller learns the outcome from its own open.
        if (failures >= 1001 || TicksElapsed(start) > MaxTime) return;
    }
}

QString RawReadFile(const QString& Filename, int MaxLen) {
    if (!SafeFileExists(Filename)) return QString();
    WaitForFile(Filename, 500, false);
    const HANDLE file = CreateFileW(Filename, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return QString();
    // All bytes first, one conversion afterwards.
    QByteArray bytes;
    char block[4095];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof(block), &got, nullptr)) {
            CloseHandle(file);
            // A failed read discards the bytes already gathered, so a partial text is not mistaken
            // for the whole.
            return QString();
        }
        if (got == 0) break;
        bytes.append(block, qsizetype(got));
        // MaxLen counts bytes, not characters, and a negative value reads to the end. With 5000,
        // two full blocks give 8190 bytes, cut back to 5000 below.
        if (MaxLen >= 0 && bytes.size() >= MaxLen) break;
    }
    CloseHandle(file);
    if (MaxLen >= 0) bytes.truncate(MaxLen);
    return UnicodeFromAnsi(bytes);
}

QString ReadIniFile(const QString& Filename, const QString& Section, const QString& Name) {
    // Gives a program still writing the file a chance to finish; for a missing file WaitForFile
    // returns without delay.
    WaitForFile(Filename, 500, false);
    TFastIniFile ini(Filename);
    return ini.GetData(QStringLiteral("<null>"), Section, Name, QString());
}
