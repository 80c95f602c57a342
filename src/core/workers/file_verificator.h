#pragma once
// The folder verifier: on a worker thread of its own it makes the program's
// folders and files that are missing and clears the read-only flags of its
// files, while the first window comes up. The start-up's verifier
// (Tools.ThreadedFileVerificator) is handed ProgramFolderLists() at once.
//
//   auto v = std::make_unique<TThreadedFileVerificator>();
//   v->OnFinished = [](TThreadedFileVerificator*) { ... };   // main thread
//   v->ProcessFiles(&mustExist, &clearReadOnly);
//
// What must exist: each entry, in ascending order ignoring case (a folder
// before what lies below it), on a fixed drive and missing (the system says
// "file not found" or "path not found"; a path it refuses to look at is left
// alone), is made part by part below its drive: a last part with an extension
// and no closing backslash as an empty file, every other part as a folder.
// An entry that is empty, relative, a network path or on another drive is
// passed over, and so is one longer than Windows' file calls take (259
// characters); "." and ".." are resolved first, so nothing outside the
// resolved path is made; the first part that cannot be made ends the entry.
//
// Read-only flags: an entry ending with a backslash is a folder whose files,
// at any depth, lose the flag (the folders keep their attributes; a link or
// junction is not entered, what it leads to is not the program's); any other
// entry is one file. Entries are judged as above.
//
// The owner lives on the main thread. Its lists are the worker's while
// IsProcessing is true. Freeing the owner stops its worker and waits for it;
// no OnFinished follows. The worker belongs to the owner (not freed by itself).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/worker_holder.h"
#include "foundation/fast_string_list.h"
#include "platform/threads.h"

class TFileVerificatorThread : public TThread {
public:
    // The lists are the owner's (not copied). The constructor sorts the first
    // (case-insensitively: a folder before the paths below it); the worker only
    // reads them. OnFinished runs on the main thread at the end, through
    // Synchronize, given the worker. Created suspended.
    TFileVerificatorThread(TStringList* VerifyExtList, TStringList* VerifyAttribList,
                           std::function<void(TThread* Worker)> OnFinished);
    ~TFileVerificatorThread() override;

    // For tests: runs on the worker before each entry is looked at, and before
    // each file below a read-only folder, with its path.
    std::function<void(const QString& Path)> OnVisiting;

protected:
    void Execute() override;

private:
    TStringList* fVerifyExtList;
    TStringList* fVerifyAttribList;
    std::function<void(TThread* Worker)> fOnFinished;

    void MakeMissing(const QString& Entry);
    void ClearReadOnlyFlags(const QString& Entry);
    void ClearReadOnlyBelow(const QString& Dir);
    void Visiting(const QString& Path) const;
};

class TThreadedFileVerificator {
public:
    TThreadedFileVerificator();
    // Stops a running worker and waits for it (serving its completion, which
    // then calls no OnFinished).
    ~TThreadedFileVerificator();
    TThreadedFileVerificator(const TThreadedFileVerificator&) = delete;
    TThreadedFileVerificator& operator=(const TThreadedFileVerificator&) = delete;

    // Ignored while processing. Otherwise the two lists take copies of the
    // given ones (nil: empty); when both are empty nothing starts, else the
    // worker starts.
    void ProcessFiles(const TStringList* aVerifyExtList, const TStringList* aVerifyAttribList);
    void ProcessFiles(const QStringList& aVerifyExtList, const QStringList& aVerifyAttribList);
    // Asks the running worker to stop; returns at once.
    void Kill();
    // While a worker runs, waits until it has ended; on the main thread its
    // completion (and so OnFinished) runs meanwhile.
    void WaitFor();

    bool IsProcessing() const { return fIsProcessing; }
    // The lists of the last start, the first sorted; the worker only reads
    // them, so the main thread may read them at any time.
    const TFastStringList& VerifyExtList() const { return *fVerifyExtList; }
    const TFastStringList& VerifyAttribList() const { return *fVerifyAttribList; }

    // Main thread, once the work is done. It may free the verifier.
    std::function<void(TThreadedFileVerificator* Sender)> OnFinished;
    // For tests: handed to each worker (see TFileVerificatorThread).
    std::function<void(const QString& Path)> OnVisiting;

private:
    std::unique_ptr<TFastStringList> fVerifyExtList;
    std::unique_ptr<TFastStringList> fVerifyAttribList;
    bool fIsProcessing = false;
    TFileVerificatorThread* fThread = nullptr;  // the running worker
    TWorkerHolder FWorker;

    void DoFinished();
};

// The absolute, resolved form of a path on a fixed drive ("X:\" and what
// follows, "." and ".." resolved, a closing backslash kept); empty for an
// empty, relative or network path, one on a drive that is not fixed, and one
// longer than Windows' file calls take in this form (259 characters).
QString VerifiablePath(const QString& Entry);
