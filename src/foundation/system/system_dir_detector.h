#pragma once
// Finds, once per run and on a worker thread of its own, the machine's
// temporary folders, its program installation folders (also those outside
// the Program Files folders) and the folders worth searching (the temporary
// folders, the user's desktop, start-menu and documents folders, the Windows
// and system folders). Until the worker has finished, the getters answer from
// the three cache files the previous run left; afterwards from the fresh
// lists, which are then written to those files.
//
// The detector is made, used and destroyed on the main thread; the worker's
// end is handed to the main thread through its event queue. Destroying the
// detector stops the worker (it looks at the request between two folders),
// waits for it and drops a hand-over still queued. The hand-over carries
// nothing but a call by name of a timer's slot, so that no memory written by
// the worker is read through Qt's queue, which the race checker cannot follow;
// the main thread joins the worker before it reads the lists.
#include <QString>
#include <QStringView>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "foundation/fast_string_list.h"

class QObject;
class QTimer;

// Words that mark a folder as a program installation folder.
inline constexpr QStringView ProgDirNames[9] = {
    u"Programs", u"Software", u"Soft",         u"Program files", u"Apps",
    u"Appz",     u"Tools",    u"Applications", u"Softwares",
};

// The cache files, in the detector's cache folder.
extern const QString kTempDirsCacheFile;     // "TempDirs.dat"
extern const QString kSearchDirsCacheFile;   // "SearchDirs.dat"
extern const QString kProgramDirsCacheFile;  // "ProgramDirs.dat"

// The detections, on a thread of their own. The lists are the detector's and
// are written (the ignore words read) in place; the main thread leaves them
// alone until OnFinished has reached it.
class TAsyncWorker {
public:
    // FinishedTimer is a single-shot timer of the main thread, whose timeout
    // the owner connected to its end of the work: when the detections end,
    // also when one of them failed, and the thread was not asked to stop, the
    // timer's start slot is called through the main thread's event queue.
    // The thread starts at once; with HoldBack it waits before its first
    // detection until Release (or a stop request).
    TAsyncWorker(TFastStringList& SearchDirs, TFastStringList& TempDirs, TFastStringList& ProgramDirs,
                 const TFastStringList& IgnoreWords, QTimer* FinishedTimer, bool HoldBack = false);
    // Asks the thread to stop and waits for it.
    ~TAsyncWorker();
    TAsyncWorker(const TAsyncWorker&) = delete;
    TAsyncWorker& operator=(const TAsyncWorker&) = delete;

    void Release();
    // Asks the thread to stop; a stopped run hands nothing over.
    void Terminate();
    // Waits until the thread has ended; releases it first when it is held back.
    void WaitFor();

    // A path that names a program installation folder (letter case of A-Z ignored).
    static bool LooksLikeProgramInstallationDir(const QString& Dir);

protected:
    void Execute(std::stop_token Stop);

private:
    TFastStringList& FSearchDirs;
    TFastStringList& FTempDirs;
    TFastStringList& FProgramDirs;
    const TFastStringList& FIgnoreWords;
    QTimer* FFinishedTimer;
    std::stop_token FStop;  // the worker thread's own copy
    std::mutex FGateLock;
    std::condition_variable_any FGate;
    bool FHeldBack;
    std::jthread FThread;  // last: it starts once everything above is in place

    bool Terminated() const { return FStop.stop_requested(); }
    bool WaitAtGate();
    void DetectTempDirs();
    void AddTempCandidate(const QString& Dir);
    void DetectTempDirsEx();
    void DetectSearchDirs();
    void DetectProgramDirs();
    // Full paths with a trailing backslash, each folder followed by its own
    // sub-folders, down to Depth levels; OnlyTempDirs enters only names with "Temp" or "Tmp".
    std::unique_ptr<TFastStringList> ListSubDirs(const QString& Dir, int Depth, bool OnlyTempDirs);
    void AddSubDirs(const QString& Dir, int Depth, bool OnlyTempDirs, TFastStringList& Out);
    // A Shell Folders value of the user, else of the machine, with a trailing backslash; "" when absent.
    static QString GetDirectory(const QString& Name);
    // A folder of List occurs in Dir's path.
    static bool DirAlreadyExists(const TStringList& List, const QString& Dir);
    bool IsIgnored(const QString& Dir) const;
    // Deletes the empty entries and those in which an ignore word occurs.
    void ApplyIgnoreList(TStringList& List) const;
};

class TSystemDirDetector {
public:
    // Owner is not used. CacheDir is the folder of the cache files; the
    // ignore words are copied. The worker starts at once; HoldWorkerBack keeps
    // it waiting before its first detection until ReleaseWorker or WaitFor.
    TSystemDirDetector(QObject* Owner, const QString& CacheDir, const TStringList* IgnoreWords,
                       bool HoldWorkerBack = false);
    // Stops and waits for a running worker; its results and cache files are lost.
    ~TSystemDirDetector();
    TSystemDirDetector(const TSystemDirDetector&) = delete;
    TSystemDirDetector& operator=(const TSystemDirDetector&) = delete;

    // New unsorted lists that the caller owns, without the entries in which
    // one of IgnoreWords occurs (IgnoreWords may be null or empty). While the
    // worker runs they come from the cache files (empty when a file is missing).
    std::unique_ptr<TFastStringList> GetTempDirs(const TStringList* IgnoreWords) const;
    std::unique_ptr<TFastStringList> GetProgramDirs(const TStringList* IgnoreWords) const;
    std::unique_ptr<TFastStringList> GetSearchDirs(const TStringList* IgnoreWords) const;

    // Starts the worker unless it was started before.
    void StartThread();
    void ReleaseWorker();
    // Waits until the worker's thread has ended; its OnFinished then waits in
    // the main thread's event queue.
    void WaitFor();
    bool ThreadRunning() const { return FThreadRunning; }
    const QString& CacheDir() const { return FCacheDir; }

    // The worker's end, on the main thread: the fresh lists become the
    // answers and are written to the cache files.
    void OnFinished();
    // Drops the empty lines of Data and writes it to the cache folder as
    // UTF-8 with a byte-order mark, one folder per line, each line ended by CR LF,
    // atomically; failures are ignored.
    void SaveToCache(TStringList& Data, const QString& Filename) const;
    // Replaces Data with the lines of the cache file when it exists. A file
    // with a byte-order mark is UTF-8 or UTF-16 (either order); one without is ANSI.
    void LoadFromCache(TStringList& Data, const QString& Filename) const;
    // Deletes every entry of List in which one of IgnoreWords occurs (A-Z folded).
    static void ApplyIgnoreWords(const TStringList* IgnoreWords, TStringList& List);

private:
    std::unique_ptr<TFastStringList> FIgnoreWords;
    QString FCacheDir;
    std::unique_ptr<TAsyncWorker> FAsyncTask;
    std::unique_ptr<TFastStringList> FSearchDirs;
    std::unique_ptr<TFastStringList> FTempDirs;
    std::unique_ptr<TFastStringList> FProgramDirs;
    bool FThreadRun = false;
    bool FThreadRunning = false;
    bool FHoldWorkerBack = false;
    // Started by the worker's hand-over, on the main thread, it calls
    // OnFinished; going with the detector, it takes a hand-over still queued with it.
    std::unique_ptr<QTimer> FFinishedTimer;

    std::unique_ptr<TFastStringList> GetDirs(const TFastStringList& Fresh, const QString& Filename,
                                             const TStringList* IgnoreWords) const;
};
