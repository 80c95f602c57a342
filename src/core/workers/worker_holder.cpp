#include "core/worker_holder.h"

#include "platform/threads.h"

TWorkerHolder::~TWorkerHolder() {
    if (FGone) *FGone = true;
    Release();
}

void TWorkerHolder::Hold(std::unique_ptr<TThread> Worker) {
    Release();
    FWorker = std::move(Worker);
}

void TWorkerHolder::Finishing(TThread* Worker, const std::function<void()>& Completion) {
    if (FFinishing) {
        Completion();
        return;
    }
    // The completion may free the owner and this holder with it.
    bool gone = false;
    FFinishing = Worker;
    FGone = &gone;
    const auto done = [&] {
        if (gone) return;
        FFinishing = nullptr;
        FGone = nullptr;
    };
    try {
        Completion();
    } catch (...) {
        done();
        throw;
    }
    done();
}

void TWorkerHolder::WaitFor() {
    if (FWorker && FWorker.get() != FFinishing) FWorker->WaitFor();
}

void TWorkerHolder::Release() {
    if (!FWorker) return;
    if (FWorker.get() == FFinishing) {
        // The worker sits in its Synchronize until the completion returns:
        // waiting here would never end. It frees itself once it ends.
        FWorker->FreeOnTerminate = true;
        FWorker.release();
        return;
    }
    FWorker->Terminate();
    FWorker->WaitFor();
    FWorker.reset();
}
