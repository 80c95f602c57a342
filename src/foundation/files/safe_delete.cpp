// Safe deletion: the guards, the deletion step with its retries, and the
// folder pass loops.
#include "foundation/safe_delete.h"

#include <QCoreApplication>

#include "foundation/core_services.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace {

constexpr int kMaxFolderPasses = 101;
thread_local int GLO_LastFolderPassCount = 0;

// The path as the machine acts on it: full, with "." and ".." resolved and
// the trailing dots and spaces of its parts dropped, so that no other
// spelling of a path slips past the guards. A path the machine cannot
// parse is asked about as given (deleting it fails as well).
QString GuardPath(const QString& Path) {
    constexpr DWORD kBuffer = 32768;
    QString full;
    const DWORD length = GetFullPathNameW(Path, kBuffer, &full);
    return length == 0 || length >= kBuffer ? Path : full;
}

// The full path with its existing part spelled long, when it holds an 8.3
// name: "C:\PROGRA~2\App" is "C:\Program Files (x86)\App", and must be judged
// so. The path itself when it holds none or nothing of it exists.
QString LongGuardPath(const QString& Full) {
    if (!Full.contains(u'~')) return Full;
    QString head = Full, tail, spelled;
    while (head.endsWith(u'\\') && head.size() > 3) head.chop(1);
    for (;;) {
        if (GetLongPathNameW(head, &spelled, 32768) > 0 && !spelled.isEmpty()) return spelled + tail;
        const qsizetype slash = head.lastIndexOf(u'\\');
        if (slash <= 2) return Full;
        tail = head.mid(slash) + tail;
        head.truncate(slash);
    }
}

bool IgnoredByGlobalList(const QString& Path) {
    const TIgnoreList* list = CoreServices().GlobalIgnoreList();
    if (!list) return false;
    const QString full = GuardPath(Path);
    const QString longForm = LongGuardPath(full);
    return list->Query(full) || (longForm != full && list->Query(longForm));
}

void ReportRefusal(const QString& Text) {
    if (!IsMainThread()) return;
    const TCoreServices& core = CoreServices();
    if (core.DebugMode() || core.DevelopMode())
        MessageBoxW(0, Text, QCoreApplication::applicationName(), MB_OK);
    if (core.DebugMode()) DebugLogEntry(Text);
}

// True when the path may be touched: the safety net first, then the ignore list.
bool PassesGuard(const QString& Path, bool IsDir) {
    const TCoreServices& core = CoreServices();
    const QString full = GuardPath(Path);
    const QString longForm = LongGuardPath(full);
    const auto judged = [&](const QString& Form) {
        return IsDir ? core.IsDangerousDir(Form, false) : core.IsDangerousFile(Form);
    };
    const bool dangerous = judged(full) || (longForm != full && judged(longForm));
    if (dangerous) {
        ReportRefusal(
            (IsDir ? QStringLiteral("Internal Error! Program attempted to delete a dangerous directory! Dir=")
                   : QStringLiteral("Internal Error! Program attempted to delete a dangerous file! File=")) +
            u'"' + Path + u'"');
        return false;
    }
    return !IgnoredByGlobalList(Path);
}

bool PlainFileExists(const QString& Filename) {
    const DWORD attributes = GetFileAttributesW(Filename);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void DeletionStep(const QString& Filename) {
    if (!PlainFileExists(Filename)) return;
    for (DWORD attribute :
         {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE})
        ClearAttrib(Filename, attribute);
    SmartUpdate();
    Sleep(10);
    DeleteFileW(Filename);
    for (int retry = 0; retry < 10; ++retry) {
        if (!PlainFileExists(Filename)) return;
        DeleteFileW(Filename);
        SmartUpdate();
        Sleep(100);
    }
}

bool IsLinkFolder(const QString& Dir) {
    const DWORD attributes = GetFileAttributesW(Dir);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QString WithoutTrailingBackslash(const QString& Dir) {
    QString d = Dir;
    while (d.size() > 3 && d.endsWith(u'\\')) d.chop(1);
    return d;
}

// Every file below Dir through SafeDeleteFile with its guard on.
void DeleteFilesBelow(const QString& Dir) {
    const auto files = ListFiles(Dir, true, QString(), true, 255, -1);
    for (int i = 0; i < files->Count(); ++i) {
        SafeDeleteFile(files->Strings(i), false);
        if (i % 10 == 0) SmartUpdate();
    }
}

// Lists the sub-folders of Dir again and again and hands each to Handle
// (the pass's list and a position in it), until none is left or the passes
// run out. The list is sorted: a folder's sub-folders follow it at once.
template <typename THandle>
void FolderPassLoop(const QString& Dir, THandle Handle) {
    int passes = 0;
    while (passes < kMaxFolderPasses) {
        const auto dirs = ListDirs(Dir, true, true);
        if (dirs->Count() == 0) break;
        for (int i = 0; i < dirs->Count(); ++i) {
            Handle(*dirs, i);
            if (i % 10 == 0) SmartUpdate();
        }
        ++passes;
        if (passes % 10 == 0) SmartUpdate();
    }
    GLO_LastFolderPassCount = passes;
}

// SafeDeleteDir; false when the guard refused Dir and nothing was done.
bool DeleteDirTree(const QString& Dir, bool NoSafetyChecks) {
    if (!NoSafetyChecks && !PassesGuard(Dir, true)) return false;
    if (IsLinkFolder(Dir)) {
        RemoveDirectoryW(WithoutTrailingBackslash(Dir));
        return true;
    }
    const QString dir = WithTrailingBackslash(Dir);
    DeleteFilesBelow(dir);
    FolderPassLoop(dir, [](const TFastStringList& Dirs, int I) {
        const QString& sub = Dirs.Strings(I);
        // A folder whose sub-folder comes next in the pass still holds it: its turn is a later pass.
        if (I + 1 < Dirs.Count() && Dirs.Strings(I + 1).startsWith(sub)) return;
        if (!IgnoredByGlobalList(sub)) RemoveDirectoryW(WithoutTrailingBackslash(sub));
    });
    RemoveDirectoryW(WithoutTrailingBackslash(dir));
    return true;
}

}  // namespace

int LastFolderPassCount() {
    return GLO_LastFolderPassCount;
}

void SafeDeleteFile(const QString& Filename, bool NoSafetyChecks) {
    if (!NoSafetyChecks && !PassesGuard(Filename, false)) return;
    if (!SafeFileExists(Filename)) return;
    if (Is64bitWindows()) {
        TWow64FsRedirectionOff off;
        if (off.Switched()) DeletionStep(Filename);
    }
    DeletionStep(Filename);
}

void SafeDeleteDir(const QString& Dir, bool NoSafetyChecks) {
    DeleteDirTree(Dir, NoSafetyChecks);
}

void FlushDirectory(const QString& Dir, bool DoSubDirs, bool NoSafetyChecks) {
    if (Dir.isEmpty()) return;
    if (!NoSafetyChecks && !PassesGuard(Dir, true)) return;
    if (IsLinkFolder(Dir)) return;
    const QString dir = WithTrailingBackslash(Dir);
    DeleteFilesBelow(dir);
    if (!DoSubDirs) return;
    // A folder below one this pass has deleted was dealt with there: its files
    // were tried and its folders removed wherever they could be. Deleting it
    // again would only repeat that work, a whole pass loop for each level.
    QString deleted;
    FolderPassLoop(dir, [NoSafetyChecks, &deleted](const TFastStringList& Dirs, int I) {
        const QString& sub = Dirs.Strings(I);
        if (I == 0) deleted.clear();
        if (!deleted.isEmpty() && sub.startsWith(deleted)) return;
        if (!IgnoredByGlobalList(sub) && DeleteDirTree(sub, NoSafetyChecks)) deleted = sub;
    });
}
