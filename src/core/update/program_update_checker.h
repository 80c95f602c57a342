#pragma once
// The version check's worker: it fetches the version data of one product
// from the program's web service on a thread of its own, at the lowest
// priority, and hands the trimmed reply to its creator on the main thread.
//
// Every check that ends on its own delivers exactly once: a reply that could
// not be fetched, or a fault anywhere in the work, delivers an empty text, so
// that a window waiting for it never waits in vain. The handler is read on
// the main thread only, at the moment of delivery, so the creator may cut it
// (set it empty) at any time before then, and nothing is delivered.
//
// A check that is given up (aborted, replaced or its window gone) is retired
// and runs to its end on its own; it is freed only after it has ended
// (FreeEndedUpdateCheckers). A download lasts at most the download deadline
// of system_helpers.h. A check told to end (Terminate: the run's end tells
// every thread, and the destructor its own) stops at once, its download cut
// off in the wait for the server where it stands, and delivers nothing, not
// even an empty text: at the run's end its hand-over would return unrun
// anyway, and nobody is left to wait for it. So the shut-down does not wait
// for the network. Its owner (the window, then the retired list) frees it,
// and only after it has ended: nothing it touches is gone before it ends. It
// is handed only its product code at its creation.
#include <QString>
#include <functional>
#include <memory>

#include "platform/threads.h"

// The longest version reply read; a longer one is no reply.
constexpr qint64 kMaxVersionReplySize = qint64(1) << 20;

class TProgramUpdateChecker : public TThread {
public:
    // Created suspended.
    explicit TProgramUpdateChecker(int ProductCode);
    ~TProgramUpdateChecker() override;

    // Set before Start; may be emptied on the main thread at any time.
    std::function<void(const QString& Reply)> OnDone;

    int ProductCode() const { return FProductCode; }
    // WebServiceBase() + "services/hx/get_version.php?product=" + the code.
    QString RequestUrl() const;

protected:
    void Execute() override;
    // The download; the same as DownloadURL_NOCache with the reply's limit.
    virtual bool DownloadURL_NOCache(const QString& aUrl, QString& s);

private:
    void DoOnDone();

    const int FProductCode;
    QString FServerResponse;  // written before the hand-over, read inside it
};

// The creator gives up a check: its handler is cut, and it is kept until it
// has ended. Main thread only.
void RetireUpdateChecker(std::unique_ptr<TProgramUpdateChecker> Checker);
// Frees the retired checks that have ended; the number still running.
int FreeEndedUpdateCheckers();
// Waits for every retired check, then frees them (the end of the run, tests).
void WaitForUpdateCheckers();
