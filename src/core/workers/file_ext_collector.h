#pragma once
// The file-extension collector: on a worker thread of its own it walks one
// folder tree (a drive) and counts the file extensions, and the file and
// folder names worth noting, found there. The initial set-up runs one on each
// of the first two fixed drives and merges their lists into the common-data
// file ("ComDa.dat") that SetupRDA loads at every later start.
//
//   auto c = std::make_unique<TThreadedFileExtCollector>();
//   c->OnFinished = [](TThreadedFileExtCollector* Sender) { ... Sender->CommonExts() ... };
//   c->ProcessDirectory(QStringLiteral("C:\\"));
//   ...
//   c->Kill();      // to end it early: the lists counted so far are published,
//   c->WaitFor();   // and OnFinished has run once WaitFor returns; then read the lists
//
// The result lists are in alphabetical order (A-Z folded), without counts or
// repeats: the 400 most frequent extensions ("CommonExts", with the full
// stop), the 600 most frequent special extensions ("SpecialExts"), the 2,000
// most frequent noteworthy file names ("FilenameList") and folder names
// ("DirnameList"), all lower-cased (A-Z). They are written by the worker just
// before its completion: read them only while IsProcessing is false.
//
// The walk enters every folder but those named only of full stops,
// "Temporary Internet Files", "servicepackfiles", "Recycler" (A-Z folded) and
// those beginning with "$"; links and junctions are followed. It ends when
// Kill is called (looked at after each entry and at each folder) or when more
// than 200 seconds have passed since it began (looked at each folder and
// before each entry); it then publishes what it has counted, and its
// completion runs as for a walk that ended by itself. A link loop ends there,
// or where the path grows too long to open.
//
// Freeing the owner stops its walk and waits for it (no OnFinished follows).
// Two collectors may run at once.
#include <QChar>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "core/worker_holder.h"
#include "foundation/fast_string_list.h"
#include "platform/threads.h"

// The tick count a walk reads to know how long it has run, given the folder it
// is at: GetTickCount by default. Tests give one of their own to end a walk at
// a chosen folder; it runs on the worker.
using TCollectorTicks = std::function<DWORD(const QString& Dir)>;

// Texts with how often each was counted. Counting is a hash look-up; the most
// frequent are picked once, at the end.
class TCountedTexts {
public:
    void Add(const QString& Text) { ++FCounts[Text]; }
    int Count() const { return int(FCounts.size()); }
    int CountOf(const QString& Text) const { return FCounts.value(Text); }
    // The Limit most frequent texts (of equal counts at the limit, any),
    // sorted with A-Z folded and without repeats, replace Result's lines.
    void TakeTop(int Limit, TStringList& Result) const;

private:
    QHash<QString, int> FCounts;
};

// The signs that make an extension special (48: the blank, ! to the full
// stop, the digits, the colon to @, [, ] to `, { to ~, and £ ¤ § ¨ ´ ½ €) and
// a name noteworthy (35: the same without the blank, the full stop, the digits
// and the colon). Neither holds the backslash or the slash.
bool IsExtensionSign(QChar C);
bool IsNameSign(QChar C);
// X without its full stop: longer than four characters, not "manifest" (A-Z
// folded), with at least one extension sign.
bool IsSpecialExtension(const QString& X);
// A name whose extension, when it has one, is special, and which holds two
// full stops or a name sign.
bool IsNoteworthyName(const QString& Name);
// Whether the walk goes into a folder of that name.
bool IsCollectedFolder(const QString& Name);

class TFileExtCollectorThread : public TThread {
public:
    // Starts at once. The four lists are the owner's (not owned), written
    // once at the end; OnFinished then runs on the main thread (Synchronize),
    // given the worker.
    TFileExtCollectorThread(const QString& RootDir, TStringList* CommonExts, TStringList* SpecialExts,
                            TStringList* Files, TStringList* Dirs,
                            std::function<void(TThread* Worker)> OnFinished, TCollectorTicks Ticks = nullptr);
    ~TFileExtCollectorThread() override;

    // Ends the walk at the next entry; any thread.
    void Kill();

    // The published limits.
    static constexpr int kCommonExtsLimit = 400;
    static constexpr int kSpecialExtsLimit = 600;
    static constexpr int kFilesLimit = 2000;
    static constexpr int kDirsLimit = 2000;
    // Walks end once more than this many seconds have passed.
    static constexpr DWORD kTimeLimitSeconds = 200;

protected:
    void Execute() override;

private:
    TStringList* FResultListExts1;  // the owner's CommonExts
    TStringList* FResultListExts2;  // the owner's SpecialExts
    TStringList* FResultListFiles;
    TStringList* FResultListDirs;
    TCountedTexts FExtList_Special;
    TCountedTexts FExtList_Common;
    TCountedTexts FFileList;
    TCountedTexts FDirList;
    QString FRootDir;
    std::function<void(TThread* Worker)> FOnFinished;
    bool FKilled = false;  // under FGuard
    std::mutex FGuard;
    DWORD FStarted = 0;
    TCollectorTicks FTicks;

    bool StopRequested();
    bool TimeUp(const QString& Dir);
    void Walk(const QString& Root);
    void CountFolder(const QString& Dir);
    void CountFile(const QString& Name);
};

class TThreadedFileExtCollector {
public:
    TThreadedFileExtCollector();
    // Stops a running walk and waits for it (serving its completion, which
    // then calls no OnFinished).
    ~TThreadedFileExtCollector();
    TThreadedFileExtCollector(const TThreadedFileExtCollector&) = delete;
    TThreadedFileExtCollector& operator=(const TThreadedFileExtCollector&) = delete;

    // Starts a walk of aRootDir unless one runs.
    void ProcessDirectory(const QString& aRootDir);
    // Asks the walk to stop; returns at once.
    void Kill();
    // While a walk runs, waits until it has ended; on the main thread its
    // completion (and so OnFinished) runs meanwhile. Not from OnFinished.
    void WaitFor();

    bool IsProcessing() const { return fIsProcessing; }
    const QString& RootDir() const { return fRootDir; }
    const TFastStringList& SpecialExts() const { return *fExtListSpecial; }
    const TFastStringList& CommonExts() const { return *fExtListCommon; }
    const TFastStringList& FilenameList() const { return *fFileList; }
    const TFastStringList& DirnameList() const { return *fDirList; }

    // Main thread, once the walk has ended; an exception it raises is
    // swallowed. It may free the collector.
    std::function<void(TThreadedFileExtCollector* Sender)> OnFinished;
    // For tests: the tick source handed to each walk.
    TCollectorTicks Ticks;

private:
    std::unique_ptr<TFastStringList> fExtListSpecial;
    std::unique_ptr<TFastStringList> fExtListCommon;
    std::unique_ptr<TFastStringList> fFileList;
    std::unique_ptr<TFastStringList> fDirList;
    QString fRootDir;
    bool fIsProcessing = false;
    TFileExtCollectorThread* fThread = nullptr;  // the running worker
    TWorkerHolder FWorker;

    void DoFinished();
};
