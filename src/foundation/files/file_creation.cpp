/*
 * Creates empty files and folder paths, finds unused file names and stores single INI values.
 * CanBeCreated judges a path by its name and drive type, and on request by a trial file;
 * CreateEmptyFile obeys its verdict, while CreateFile only reports a refusal and tries anyway.
 * Both end in WriteEmptyFile. WriteIniFile first makes sure of folder and file through CreateDirEx
 * and CreateFile, then loads, changes and saves.
 */
#include "foundation/file_creation.h"

#include <QCoreApplication>
#include <cstdlib>

#include "foundation/fast_ini_file.h"
#include "foundation/file_utils.h"
#include "foundation/filename_extractor.h"
#include "foundation/safe_delete.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/message_box.h"
#include "platform/threads.h"

const QString kWriteTestFilename = QStringLiteral("zq88HX_temp.tmp");

namespace {

bool WriteEmptyFile(const QString& Filename) {
    // CREATE_ALWAYS cuts an existing file to zero length, so callers that must keep the content
    // have to test for the file first.
    const HANDLE file =
        CreateFileW(Filename, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool HasBadDirCharacter(const QString& Dir) {
    for (QChar c : Dir)
        if (QStringView(u"*/\"?<>|").contains(c)) return true;
    return false;
}

// The sign is dropped and short values are padded: 255 becomes "000000FF". The 64-bit parameter
// keeps the magnitude of the lowest 32-bit value representable.
QString HexOfTicks(qint64 Ticks) {
    return QString::number(std::llabs(Ticks), 16).toUpper().rightJustified(8, u'0');
}

}  // namespace

bool CanBeCreated(const QString& Filename, bool Extended) {
    if (!IsValidFilename(Filename)) return false;
    const UINT type = GetDriveTypeEx(Filename);
    if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR || type == DRIVE_CDROM) return false;
    const QString folder = ExtractFilePath(Filename);
    if (!Extended || folder.isEmpty()) return true;
    const QString testFile = folder + kWriteTestFilename;
    if (SafeFileExists(testFile)) return true;
    // CreateFile calls back into CanBeCreated with Extended false, which returns before this
    // point, so the two do not recurse endlessly.
    CreateFile(testFile);
    const bool result = SafeFileExists(testFile);
    SafeDeleteFile(testFile, false);
    return result;
}

bool CreateFile(const QString& Filename) {
    // A box from another thread would block it on a window it cannot own.
    if (!CanBeCreated(Filename, false) && IsMainThread())
        MessageBoxW(0, QStringLiteral("Internal error cf-1 \"") + Filename + u'"',
                    QCoreApplication::applicationName(), MB_OK);
    return WriteEmptyFile(Filename);
}

void CreateEmptyFile(const QString& Filename) {
    const QString folder = ExtractFilePath(Filename);
    if (folder.isEmpty() || ExtractFileName(Filename).isEmpty() || !CanBeCreated(Filename, false)) return;
    if (!SafeDirectoryExists(folder)) CreateDirEx(folder);
    WriteEmptyFile(Filename);
}

void CreateDirEx(const QString& Dir) {
    // Demanding ":\" leaves out relative and network share paths.
    if (Dir.isEmpty() || !Dir.contains(QLatin1String(":\\")) || HasBadDirCharacter(Dir)) return;
    if (!GetFixedDrives(false).contains(Dir[0].toLower())) return;
    QString dir = Dir;
    if (!dir.endsWith(u'\\')) dir += u'\\';
    // "C:\a\b" starts with level "C:\", then tries "C:\a\" and "C:\a\b\". Skipping empty parts
    // absorbs the trailing and any doubled backslash.
    QString level = dir.left(3);
    for (const QString& part : dir.mid(3).split(u'\\', Qt::SkipEmptyParts)) {
        level += part + u'\\';
        if (SafeDirectoryExists(level)) continue;
        if (!CreateDirectoryW(level.chopped(1), nullptr)) return;
    }
}

QString CreateUniqueFilename(const QString& Dir, const QString& Header, const QString& Extension) {
    QString folder = Dir;
    if (!folder.isEmpty() && !folder.endsWith(u'\\')) folder += u'\\';
    qint64 previous = 0;
    // -1 marks the first round, so a tick count of 0 is not mistaken for a repeat of the initial
    // previous.
    qint64 step = -1;
    for (;;) {
        const qint64 ticks = qint32(GetTickCount());
        // Within one millisecond the counter stands still: step on instead of spinning.
        step = step >= 0 && ticks == previous ? step + 1 : 0;
        previous = ticks;
        // The cast makes large tick counts negative and HexOfTicks prints the magnitude, so the
        // step is subtracted there to count upwards: -256 gives "00000100", the next step
        // "00000101". The name is not reserved, only unused when tested.
        const QString name = folder + Header + HexOfTicks(ticks + (ticks < 0 ? -step : step)) + Extension;
        if (!SafeFileExists(name)) return name;
    }
}

void WriteIniFile(const QString& Filename, const QString& Section, const QString& Name,
                  const QString& Value) {
    const QString folder = ExtractFilePath(Filename);
    if (folder.isEmpty()) return;
    if (!SafeDirectoryExists(folder)) CreateDirEx(folder);
    // The existence test protects the stored values, because CreateFile would empty an INI file
    // already there.
    if (!SafeFileExists(Filename)) CreateFile(Filename);
    ClearAttrib(Filename, FILE_ATTRIBUTE_READONLY);
    TFastIniFile ini;
    ini.LoadFromFile(Filename);
    if (ini.AddData(QStringLiteral("<null>"), Section, Name, Value)) ini.SaveToFile(Filename, false);
}
