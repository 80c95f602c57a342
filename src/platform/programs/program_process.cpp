/*
 * Answers process-level Windows calls from the current machine's facts, environment and registry;
 * the debugger check alone falls back to the host's /proc. ProgramFilePath is the base for both
 * the module name and the built-in version block. The error mode, quit count, run number and
 * restart request are atomics shared by the whole process. BeginProgramRun moves the run number
 * on, and a queued quit message compares it on delivery to tell whether its run is over.
 */
#include "platform/program_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>
#include <atomic>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/processes.h"
#include "platform/registry_api.h"
#include "platform/version_resource.h"

#ifndef VEXLO_VERSION_MAJOR
// Only the major number is tested, so a build that defines it has to define the other three too;
// without it the version is 0.0.0.0.
#define VEXLO_VERSION_MAJOR 0
#define VEXLO_VERSION_MINOR 0
#define VEXLO_VERSION_PATCH 0
#define VEXLO_VERSION_TWEAK 0
#endif

namespace {

std::atomic<UINT> GErrorMode{0};
std::atomic<int> GQuitMessages{0};
std::atomic<int> GRun{0};
std::atomic<bool> GRestartRequested{false};

// A missing value, one that is not a string or one longer than 510 bytes gives an empty text. The
// length comes from the size read, since a registry string need not end in a null, and stored
// nulls are cut off afterwards.
QString ReadNtVersionValue(HKEY Key, const QString& Name) {
    BYTE data[512];
    DWORD size = sizeof(data) - 2, type = 0;
    if (RegQueryValueExW(Key, Name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return QString();
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

void PutU16(QByteArray& B, int At, quint16 V) {
    qToLittleEndian<quint16>(V, B.data() + At);
}
void PutU32(QByteArray& B, int At, quint32 V) {
    qToLittleEndian<quint32>(V, B.data() + At);
}

}  // namespace

QString ProgramFilePath() {
    TMachine* machine = CurrentMachine();
    if (!machine) return QString();
    if (!machine->Facts().ProgramFile.isEmpty()) return machine->Facts().ProgramFile;
    QString programFiles = machine->Environment().Value(QStringLiteral("ProgramFiles"));
    if (programFiles.isEmpty()) programFiles = QStringLiteral("C:\\Program Files");
    if (!programFiles.endsWith(u'\\')) programFiles += u'\\';
    return programFiles + QStringLiteral("Vexlo\\Vexlo.exe");
}

DWORD GetModuleFileNameW(HMODULE hModule, QString* lpFilename, DWORD nSize) {
    if (hModule != 0) return SetLastError(ERROR_MOD_NOT_FOUND), 0;
    const QString path = ProgramFilePath();
    if (path.isEmpty()) return SetLastError(ERROR_NOT_READY), 0;
    if (!lpFilename || nSize == 0) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
    // One character is kept for the terminator, so a path as long as nSize no longer fits. With
    // the default 32-character path, nSize 32 copies 31 characters and returns 32, while nSize 33
    // copies all and also returns 32: the last error tells the two apart.
    if (DWORD(path.size()) >= nSize) {
        *lpFilename = path.left(int(nSize) - 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    *lpFilename = path;
    SetLastError(ERROR_SUCCESS);
    return DWORD(path.size());
}

TBuildVersion ProgramBuildVersion() {
    return {WORD(VEXLO_VERSION_MAJOR), WORD(VEXLO_VERSION_MINOR), WORD(VEXLO_VERSION_PATCH),
            WORD(VEXLO_VERSION_TWEAK)};
}

bool ProgramVersionBlock(const QString& Filename, QByteArray& Block) {
    const QString program = ProgramFilePath();
    if (program.isEmpty() || Filename.compare(program, Qt::CaseInsensitive) != 0) return false;
    if (GetFileAttributesW(Filename) != INVALID_FILE_ATTRIBUTES) return false;
    // VS_VERSIONINFO: header, the key "VS_VERSION_INFO", padding, VS_FIXEDFILEINFO.
    const QString key = QStringLiteral("VS_VERSION_INFO");
    // Six header bytes and the 15-character key with its terminator end at 38; the fixed part has
    // to start on a 4-byte boundary, hence 40.
    const int fixedAt = 40;
    const int size = fixedAt + int(sizeof(VS_FIXEDFILEINFO));
    Block = QByteArray(size, '\0');
    PutU16(Block, 0, quint16(size));
    PutU16(Block, 2, quint16(sizeof(VS_FIXEDFILEINFO)));
    PutU16(Block, 4, 0);
    for (int i = 0; i < key.size(); ++i) PutU16(Block, 6 + 2 * i, key[i].unicode());
    const TBuildVersion v = ProgramBuildVersion();
    const quint32 ms = (quint32(v.Major) << 16) | v.Minor;
    const quint32 ls = (quint32(v.Release) << 16) | v.Build;
    PutU32(Block, fixedAt + 0, VS_FFI_SIGNATURE);
    PutU32(Block, fixedAt + 4, 0x00010000);
    PutU32(Block, fixedAt + 8, ms);
    PutU32(Block, fixedAt + 12, ls);
    PutU32(Block, fixedAt + 16, ms);
    PutU32(Block, fixedAt + 20, ls);
    PutU32(Block, fixedAt + 24, 0x3F);
    PutU32(Block, fixedAt + 32, 0x00040004);  // VOS_NT_WINDOWS32
    PutU32(Block, fixedAt + 36, 1);           // VFT_APP
    return true;
}

BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation) {
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW))
        return SetLastError(ERROR_INVALID_PARAMETER), 0;
    TMachine* machine = CurrentMachine();
    if (!machine) return SetLastError(ERROR_NOT_READY), 0;
    QString version, build, servicePack;
    HKEY key = 0;
    // A key or value that cannot be read does not fail the call: its string stays empty and the
    // numbers taken from it become 0.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                      0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        version = ReadNtVersionValue(key, QStringLiteral("CurrentVersion"));
        build = ReadNtVersionValue(key, QStringLiteral("CurrentBuildNumber"));
        if (build.isEmpty()) build = ReadNtVersionValue(key, QStringLiteral("CurrentBuild"));
        servicePack = ReadNtVersionValue(key, QStringLiteral("CSDVersion"));
        RegCloseKey(key);
    }
    OSVERSIONINFOW& info = *lpVersionInformation;
    info.dwMajorVersion = version.section(u'.', 0, 0).toUInt();
    info.dwMinorVersion = version.section(u'.', 1, 1).toUInt();
    info.dwBuildNumber = build.toUInt();
    info.dwPlatformId = machine->Facts().PlatformId;
    info.szCSDVersion = servicePack;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

QString NativeProcessReason() {
    const TMachine* machine = CurrentMachine();
    return machine ? machine->Wow64Decision() : QString();
}

BOOL IsDebuggerPresent() {
    // A negative fact leaves the question to the host, where a tracer id other than 0 means a
    // debugger.
    if (const TMachine* machine = CurrentMachine(); machine && machine->Facts().DebuggerPresent >= 0)
        return machine->Facts().DebuggerPresent == 1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt() != 0;
    }
    return 0;
}

UINT SetErrorMode(UINT uMode) {
    return GErrorMode.exchange(uMode);
}

UINT GetErrorMode() {
    return GErrorMode.load();
}

void PostQuitMessage(int nExitCode) {
    // The message is counted even when no Qt application exists to take it. The queued call keeps
    // the run number of its posting: posted in run 3 and delivered in run 4, it does nothing.
    ++GQuitMessages;
    const int run = GRun.load();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [nExitCode, run] {
                if (run == GRun.load()) QCoreApplication::exit(nExitCode);
            },
            Qt::QueuedConnection);
}

int PostedQuitMessages() {
    return GQuitMessages.load();
}

void RequestProgramRestart() {
    GRestartRequested = true;
}

bool ProgramRestartRequested() {
    return GRestartRequested.load();
}

bool TakeProgramRestartRequest() {
    // Reading and clearing are one atomic step, so two callers cannot both take the same request.
    return GRestartRequested.exchange(false);
}

int ProgramRun() {
    return GRun.load();
}

void BeginProgramRun() {
    // The new number makes quit messages still queued from the run before miss their match.
    ++GRun;
    GQuitMessages = 0;
    GErrorMode = 0;
}

void ResetProgramProcess() {
    GQuitMessages = 0;
    GErrorMode = 0;
    GRestartRequested = false;
}
