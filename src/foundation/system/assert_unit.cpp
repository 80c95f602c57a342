/*
 * Keeps a time-stamped log of failed checks in memory, rewrites it as one file on each new line
 * and shows the text to the user. AssertEx makes the comparison and passes a failure to
 * AssertEx_Log, which adds the line, saves and then opens the box. The log, the cached desktop
 * folder and the file writer are shared between threads and used under one lock. The folder is
 * looked up at start-up or when a provider is set, not on each failure.
 */
#include "foundation/assert_unit.h"

#include <QDateTime>
#include <memory>
#include <mutex>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "platform/threads.h"

#include "platform/files.h"

namespace {
const QString AssertLogFileName = QStringLiteral("zq88HX_AssertLog.txt");
constexpr int kCallerId = 1109;

// The log is written from whichever thread fails; the lock keeps its lines whole.
std::mutex GLOBAL_AssertLock;
std::unique_ptr<TFastStringList> GLOBAL_AssertLog;
QString GLOBAL_AssertDesktopDir;
TAssertDesktopDirProvider GDesktopDirProvider;
TAssertFileWriter GFileWriter;

bool DefaultFileWriter(const QString& Path, const QByteArray& Data) {
    return WriteWholeFileAtomic(Path, Data);
}

QString TimeStamp() {
    return PlatformNow().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Under the lock.
void CreateLog() {
    // Replaces any earlier log, so lines gathered before InitalizeAssert are dropped when it runs.
    GLOBAL_AssertLog = std::make_unique<TFastStringList>();
    GLOBAL_AssertLog->Add(QStringLiteral("zq88 Halvix AssertEx Log"));
    GLOBAL_AssertLog->Add(TimeStamp());
}

QString DesktopDirFromRegistry() {
    const QString name = QStringLiteral("Desktop");
    TFastRegistry registry(true, kCallerId);
    if (!registry.OpenKey(QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")) ||
        !registry.ValueExists(name))
        return QString();
    return registry.ReadValueEx(name);
}

}  // namespace

QString AssertEx_GetDesktopDir() {
    // Takes no lock itself, so its callers can fetch the folder first and lock afterwards. A
    // provider that logs a failure of its own then doesn't wait on a mutex its thread already
    // holds.
    QString dir = GDesktopDirProvider ? GDesktopDirProvider() : DesktopDirFromRegistry();
    if (!dir.isEmpty() && !dir.endsWith(u'\\')) dir += u'\\';
    return dir;
}

void InitalizeAssert() {
    const QString desktop = AssertEx_GetDesktopDir();
    std::lock_guard lock(GLOBAL_AssertLock);
    GLOBAL_AssertDesktopDir = desktop;
    CreateLog();
}

void FinalizeAssert() {
    std::lock_guard lock(GLOBAL_AssertLock);
    // A later AssertEx_Log starts a new log, and the cached folder stays, so that log is still
    // saved.
    GLOBAL_AssertLog.reset();
}

void SetAssertDesktopDirProvider(TAssertDesktopDirProvider Provider) {
    GDesktopDirProvider = std::move(Provider);
    // Read again at once, so the next log line already goes to the new folder without another
    // InitalizeAssert.
    const QString desktop = AssertEx_GetDesktopDir();
    std::lock_guard lock(GLOBAL_AssertLock);
    GLOBAL_AssertDesktopDir = desktop;
}

void SetAssertFileWriter(TAssertFileWriter Writer) {
    std::lock_guard lock(GLOBAL_AssertLock);
    GFileWriter = std::move(Writer);
}

QStringList AssertLogLines() {
    std::lock_guard lock(GLOBAL_AssertLock);
    return GLOBAL_AssertLog ? GLOBAL_AssertLog->ToStringList() : QStringList();
}

void AssertEx_Log(const QString& Text) {
    {
        std::lock_guard lock(GLOBAL_AssertLock);
        // A check may fail before start-up or after shut-down; the log is then made on the spot.
        if (!GLOBAL_AssertLog) CreateLog();
        GLOBAL_AssertLog->Add(u'[' + TimeStamp() + QStringLiteral("] - ") + Text);
        // Without a desktop folder the file would land wherever the process happens to be.
        if (!GLOBAL_AssertDesktopDir.isEmpty()) {
            const QByteArray data = AnsiFromUnicode(GLOBAL_AssertLog->Text());
            const QString path = GLOBAL_AssertDesktopDir + AssertLogFileName;
            // The writer runs under the lock, which is not recursive: it must not call
            // AssertEx_Log, AssertLogLines or the setters here.
            if (GFileWriter)
                GFileWriter(path, data);
            else
                DefaultFileWriter(path, data);
        }
    }
    // Outside the locked block, so other threads can go on logging while the box is open.
    ShowMessageBoxOnMainThread(Text, MB_OK);
}

bool AssertEx(DWORD Pointer1, DWORD Pointer2, bool RequireSame, const QString& Desc) {
    // With 5 and 5, RequireSame true gives true == true and passes; with 5 and 7, RequireSame
    // false gives false == false and passes too. 5 and 7 with RequireSame true fails as "RS", 5
    // and 5 with false as "RD".
    if ((Pointer1 == Pointer2) == RequireSame) return true;
    const QString head = RequireSame ? QStringLiteral("AssertEx1 (RS) FAILED! Desc=")
                                     : QStringLiteral("AssertEx2 (RD) FAILED! Desc=");
    AssertEx_Log(head + u'"' + Desc + u'"');
    return false;
}
