#pragma once
// The INI stores' background writer: a save request carries a copy of a file's
// text; requests for one file merge into one, and a file is written once its
// first request has waited more than 300 ms. All writes of a file, queued or
// immediate, are serialised so that the newest text is the one that stays.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/fast_ini_file_format.h"
#include "platform/win_types.h"

// What became of a queued text, for the store that queued it.
enum TIniSaveState { issQueued, issWritten, issFailed, issReplaced };
struct TIniSaveTicket {
    std::atomic<int> State{issQueued};
    std::atomic<DWORD> Error{0};
};
using TIniSaveTicketPtr = std::shared_ptr<TIniSaveTicket>;

class TFastIniSaver {
public:
    // How long a request waits at least before it is written.
    static constexpr DWORD SaveDelay = 300;
    static constexpr DWORD INFINITE = 0xFFFFFFFF;

    // The thread is created suspended: Start runs it.
    TFastIniSaver();
    // Finishes the thread when it still runs.
    ~TFastIniSaver();
    TFastIniSaver(const TFastIniSaver&) = delete;
    TFastIniSaver& operator=(const TFastIniSaver&) = delete;

    void Start();
    // Delayed: queues the text or refreshes the file's queued request (its age
    // is kept). Immediate: takes the file's request out and writes at once.
    // The ticket, when given, learns how the write went.
    void Save(const QString& AIniFileName, const QString& AIniContents, bool ADelayed,
              TIniEncoding AEncoding = ieDefault, TIniSaveTicketPtr Ticket = {});
    // Takes the file's request out and writes the text on the calling thread.
    bool WriteNow(const QString& AIniFileName, const QString& AIniContents, TIniEncoding AEncoding,
                  DWORD* Error = nullptr);
    // Takes a queued request for the file out without writing it.
    bool RemoveRequest(const QString& AIniFileName);
    // Writes every queued request on the calling thread and ends the thread.
    void Finish();

    int QueuedCount() const;
    bool Running() const { return FThread.joinable(); }

    // Called on the writing thread, set before Start: right before a request
    // taken from the queue is written, and after each write of any kind.
    std::function<void(const QString& FileName)> OnBeforeWrite;
    std::function<void(const QString& FileName, bool Written)> OnFileWritten;

private:
    struct TSaverInfo {
        QString IniData;
        TIniEncoding Encoding = ieDefault;
        QString Filename;
        DWORD TimePosted = 0;
        quint64 Sequence = 0;
        TIniSaveTicketPtr Ticket;
    };
    struct TFileSlot {
        std::mutex Lock;
        quint64 LastSequence = 0;
    };
    using TSaverInfoPtr = std::unique_ptr<TSaverInfo>;

    void Execute();
    bool WaitForWork();
    void PerformSave(bool All);
    TSaverInfoPtr TakeRequest(bool All);
    // Index of the file's request in FList, -1 when none; FLock held.
    int IndexOfFile(const QString& FileName) const;
    TSaverInfoPtr RemoveLocked(const QString& FileName);
    void WriteRequest(TSaverInfo& Info);
    bool WriteSerialised(const QString& FileName, const QString& Text, TIniEncoding Encoding,
                         quint64 Sequence, DWORD* Error);

    mutable std::mutex FLock;
    std::condition_variable FEvent;
    bool FEventSet = false;
    bool FTerminated = false;
    std::atomic<bool> FEnded{false};
    std::vector<TSaverInfoPtr> FList;
    DWORD FWaitInterval = INFINITE;
    quint64 FSequence = 0;
    std::map<QString, std::shared_ptr<TFileSlot>> FSlots;
    std::thread FThread;
};

// The program's one saver; nullptr until StartFastIniSaver and after
// FinishFastIniSaver. Without it the stores write at once.
extern std::atomic<TFastIniSaver*> FastIniSaver;
// Start-up: creates and starts the saver (nothing when it runs already).
void StartFastIniSaver();
// Shut-down: writes what is queued, stops the thread and frees the saver.
void FinishFastIniSaver();

// Writes a store's text at once, through the saver when it runs (so that no
// queued or running write of the file lands after it).
bool WriteIniText(const QString& FileName, const QString& Text, TIniEncoding Encoding,
                  DWORD* Error = nullptr);
