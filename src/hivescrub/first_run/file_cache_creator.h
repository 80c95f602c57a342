#pragma once
// The file-cache thread of the first-run analysis: one per fixed drive. It
// lists the program files of its drive (executables, libraries, scripts,
// settings, help and log files) for the file-system cache and hands them to
// the main thread in batches of more than 100 paths. Listing is bounded in
// time, read from GetTickCount: after 6 seconds folders at depths 6 and
// deeper are passed over, after 12 seconds depths 4 and 5 too, and after 18
// seconds nothing more is listed. Folders of caches, backups, archives,
// temporary data and the system's own stores are never entered, and neither
// are reparse points (links, junctions), so a link loop cannot hold it.
//
// The thread is created suspended, runs at idle priority and frees itself
// when it ends. Its last acts are to hand over the last batch and to raise
// OnTerminate, both on the main thread. Every hand-over is a Synchronize: the
// thread waits while the main thread runs the handler.
//
// Whoever goes before the thread calls, on the main thread, Kill (listing
// stops at the next entry), then Detach (no handler runs from then on), both
// on EndSignal(), then waits for it: set as the thread's very last act, once
// it no longer uses anything. The thread may free itself as soon as its
// OnTerminate handler has returned, or without it ever running (at the end of
// the run a hand-over returns unrun), so a receiver keeps only the end signal
// to reach it by, the pointer for telling its events apart.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "hivescrub/hive_scrub.h"  // TThreadEndSignal
#include "platform/string_list.h"
#include "platform/threads.h"

class TFolderWalk;

// Sender is the thread; handlers run on the main thread.
using TOnFileCacheNotify = std::function<void(TThread* Sender)>;
// Files is the batch: valid only during the call (copy what is kept); the
// paths are full and lower case.
using TOnFileCacheAddFiles = std::function<void(TThread* Sender, const TStringList& Files)>;

// The length of one budget unit of the listing, in milliseconds.
constexpr unsigned kFileCacheTimeUnitMs = 6000;
// A batch is handed over once it holds more than this many paths.
constexpr int kFileCacheBatchLimit = 100;

// Whether a path may go into the file cache: never caches, backups, archives,
// recycle bins, system-restore data or uninstall stores; with AcceptTempData
// false, no temporary folders either. Letter case is ignored (the listing
// passes lower-case paths).
bool FileCacheMayBeAdded(const QString& Data, bool AcceptTempData);
// Whether a sub-folder of this name is one of the system stores never listed
// (letter case ignored).
bool FileCacheSkippedFolderName(const QString& Name);
// Whether a file of this name is one the cache lists (the 16 masks).
bool FileCacheListedFileName(const QString& Name);

class TFileCacheCreator : public TThread {
public:
    // Created suspended, for the drive root Dir ("c:\"); free on terminate and
    // idle priority are set here.
    static TFileCacheCreator* Create(const QString& Dir);
    explicit TFileCacheCreator(const QString& Dir);
    ~TFileCacheCreator() override;

    // Main thread: listing stops at the next entry or folder; the last batch
    // and the end are still handed over (unless detached).
    void Kill();
    // Main thread: from now on no handler runs (they stay stored, unrun).
    void Detach() { FEndSignal->Detach(); }
    // Kill and Detach for a receiver that may outlive the thread.
    std::shared_ptr<TThreadEndSignal> EndSignal() const { return FEndSignal; }

    bool Killed() const { return FKilled.load(std::memory_order_acquire); }
    const QString& Dir() const { return FDir; }

    // The events; assigned before Start. This OnTerminate hides TThread's.
    TOnFileCacheNotify OnTerminate;
    TOnFileCacheNotify OnScreenUpdate;
    TOnFileCacheAddFiles OnAddFiles;

protected:
    void Execute() override;

private:
    friend class TFileCacheCreatorTestAccess;

    // Whole budget units since the thread started.
    unsigned ElapsedUnits() const;
    bool Stopping() const;
    void ListFolder(const QString& Dir, int Depth);
    void AddFile(const QString& Filename);
    void HandOverBatch();
    void DoOnAddFiles();
    void DoOnScreenUpdate();
    void DoOnTerminate();
    bool Detached() const { return FEndSignal->Detached(); }

    std::atomic<bool> FKilled{false};
    QString FDir;
    TStringList FFiles;
    unsigned FLastUpdate = 0;
    unsigned FScanStarted = 0;
    std::mutex FGuard;
    std::shared_ptr<TThreadEndSignal> FEndSignal;
};
