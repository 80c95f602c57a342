#include "hivescrub/file_cache_creator.h"

#include <array>
#include <thread>

#include "foundation/assert_unit.h"
#include "foundation/file_utils.h"
#include "platform/clock.h"
#include "platform/files_find.h"
#include "platform/win_file_types.h"

namespace {

// Words of paths that never go into the cache, whatever the caller accepts.
const std::array<QLatin1String, 11> kNeverAdded = {
    QLatin1String("cache"),
    QLatin1String("uninstall$"),
    QLatin1String("backup"),
    QLatin1String("archive"),
    QLatin1String("\\DLLCache"),
    QLatin1String("\\Recycle"),
    QLatin1String("ServicepackFiles"),
    QLatin1String("recycle.bin"),
    QLatin1String("$recycle"),
    QLatin1String("System volume information"),
    QLatin1String("$ntuninstall"),
};

// Words of temporary folders, refused when temporary data is not accepted.
const std::array<QLatin1String, 2> kTemporary = {QLatin1String("WUTemp"), QLatin1String("\\Temp")};

// Folders whose path holds one of these words are not listed at all.
const std::array<QLatin1String, 6> kPassedOverFolders = {
    QLatin1String("archive"), QLatin1String("backup"), QLatin1String("back up"),
    QLatin1String("cache"),   QLatin1String("temp"),   QLatin1String("copy of"),
};

// The system's own stores below a drive, never entered.
const std::array<QLatin1String, 11> kSkippedFolderNames = {
    QLatin1String("DLLCache"),
    QLatin1String("Recycler"),
    QLatin1String("Recycled"),
    QLatin1String("System volume information"),
    QLatin1String("WUTemp"),
    QLatin1String("installer"),
    QLatin1String("$hf_mig$"),
    QLatin1String("installshield installation information"),
    QLatin1String("ServicepackFiles"),
    QLatin1String("softwaredistribution"),
    QLatin1String("RegisteredPackages"),
};

// The files the cache is made of: programs, libraries, drivers, scripts,
// settings, help and logs.
const std::array<QLatin1String, 16> kListedMasks = {
    QLatin1String("*.exe"), QLatin1String("*.dll"), QLatin1String("*.ocx"), QLatin1String("*.vcx"),
    QLatin1String("*.msc"), QLatin1String("*.sys"), QLatin1String("*.cmd"), QLatin1String("*.vbs"),
    QLatin1String("*.bat"), QLatin1String("*.drv"), QLatin1String("*.inf"), QLatin1String("*.ini"),
    QLatin1String("*.hlp"), QLatin1String("*.chm"), QLatin1String("*.cpl"), QLatin1String("*.log"),
};

template <std::size_t N>
bool HoldsAny(const QString& Text, const std::array<QLatin1String, N>& Words) {
    for (const QLatin1String& word : Words)
        if (Text.contains(word, Qt::CaseInsensitive)) return true;
    return false;
}

// A screen update is due once more than this many whole seconds have passed.
constexpr unsigned kScreenUpdateSeconds = 5;
// Budget units after which nothing more is listed, depths 4 and 5 are passed
// over, and depths 6 to 99 are passed over.
constexpr unsigned kUnitsEverything = 3;
constexpr unsigned kUnitsMiddle = 2;
constexpr unsigned kUnitsDeep = 1;

bool MainThreadOnly(const char* Method) {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                    QStringLiteral("TFileCacheCreator.") + QLatin1String(Method));
}

}  // namespace

bool FileCacheMayBeAdded(const QString& Data, bool AcceptTempData) {
    if (HoldsAny(Data, kNeverAdded)) return false;
    if (!AcceptTempData && HoldsAny(Data, kTemporary)) return false;
    return true;
}

bool FileCacheSkippedFolderName(const QString& Name) {
    for (const QLatin1String& skipped : kSkippedFolderNames)
        if (Name.compare(skipped, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool FileCacheListedFileName(const QString& Name) {
    for (const QLatin1String& mask : kListedMasks)
        if (MatchesSearchMask(Name, mask)) return true;
    return false;
}

TFileCacheCreator* TFileCacheCreator::Create(const QString& Dir) {
    return new TFileCacheCreator(Dir);
}

TFileCacheCreator::TFileCacheCreator(const QString& Dir)
    : FDir(Dir), FEndSignal(std::make_shared<TThreadEndSignal>()) {
    FreeOnTerminate = true;
    Priority = tpIdle;
    FEndSignal->SetOnKill([this] { Kill(); });
}

TFileCacheCreator::~TFileCacheCreator() {
    // A receiver's kill from now on reaches only the shared flags.
    FEndSignal->SetOnKill(nullptr);
    // Whoever waits for the signal may take the machine down at once: it goes last.
    FFiles.Clear();
    FEndSignal->Set();
}

void TFileCacheCreator::Kill() {
    FKilled.store(true, std::memory_order_release);
    Terminate();
}

bool TFileCacheCreator::Stopping() const {
    return Killed() || Terminated();
}

unsigned TFileCacheCreator::ElapsedUnits() const {
    return (GetTickCount() - FScanStarted) / kFileCacheTimeUnitMs;
}

void TFileCacheCreator::Execute() {
    FScanStarted = GetTickCount();
    // The first screen update comes one interval after the start.
    FLastUpdate = FScanStarted;
    try {
        ListFolder(FDir, 1);
    } catch (...) {
        // A listing that fails ends with what it found so far.
    }
    try {
        if (!FFiles.IsEmpty()) HandOverBatch();
    } catch (...) {
    }
    try {
        Synchronize([this] { DoOnTerminate(); });
    } catch (...) {
    }
}

void TFileCacheCreator::ListFolder(const QString& Dir, int Depth) {
    if (!SafeDirectoryExists(Dir)) return;
    QString dir = Dir;
    if (!dir.endsWith(QLatin1Char('\\'))) dir += QLatin1Char('\\');
    dir = dir.toLower();
    if (HoldsAny(dir, kPassedOverFolders)) return;

    std::this_thread::yield();
    const unsigned elapsed = ElapsedUnits();
    if (elapsed >= kUnitsEverything) return;
    if ((Depth == 4 || Depth == 5) && elapsed >= kUnitsMiddle) return;
    if (Depth >= 6 && Depth <= 99 && elapsed >= kUnitsDeep) return;

    TFolderWalk walk;
    if (!walk.Open(dir)) return;
    // The entries are copied: a sub-folder's listing opens walks of its own.
    const std::vector<TWalkEntry> entries = walk.Entries();
    for (const TWalkEntry& entry : entries) {
        if (Stopping() || ElapsedUnits() >= kUnitsEverything) break;
        const QString& name = entry.Name;
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Links and junctions are not entered: they lead to folders listed
            // elsewhere, or back up the tree.
            if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
            if (FileCacheSkippedFolderName(name)) continue;
            const QString sub = dir + name;
            if (FileCacheMayBeAdded(sub, false)) ListFolder(sub, Depth + 1);
            continue;
        }
        if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // a link to nothing
        if (!FileCacheListedFileName(name)) continue;
        const QString file = dir + name;
        if (SafeFileExists(file)) AddFile(file.toLower());
    }
}

void TFileCacheCreator::AddFile(const QString& Filename) {
    if (FileCacheMayBeAdded(Filename, true)) {
        FFiles.Add(Filename);
        if (FFiles.Count() > kFileCacheBatchLimit) HandOverBatch();
    }
    if (Stopping()) return;
    const unsigned now = GetTickCount();
    if ((now - FLastUpdate) / 1000 > kScreenUpdateSeconds) {
        FLastUpdate = now;
        Synchronize([this] { DoOnScreenUpdate(); });
    }
}

void TFileCacheCreator::HandOverBatch() {
    Synchronize([this] { DoOnAddFiles(); });
    FFiles.Clear();
}

void TFileCacheCreator::DoOnAddFiles() {
    if (!MainThreadOnly("DoOnAddFiles") || Detached() || !OnAddFiles) return;
    OnAddFiles(this, FFiles);
}

void TFileCacheCreator::DoOnScreenUpdate() {
    if (!MainThreadOnly("DoOnScreenUpdate") || Detached() || !OnScreenUpdate) return;
    OnScreenUpdate(this);
}

void TFileCacheCreator::DoOnTerminate() {
    if (!MainThreadOnly("DoOnTerminate") || Detached() || !OnTerminate) return;
    OnTerminate(this);
}
