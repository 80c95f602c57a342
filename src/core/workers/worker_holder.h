#pragma once
// The worker thread of an owner object that lives on the main thread (the
// folder verifier, the file-extension collector). The worker's last act is
// its completion call, run on the main thread through Synchronize; the owner
// keeps the worker until the next one starts or the owner goes, and then
// tells it to stop and waits for it, serving the main thread's queued calls
// meanwhile, so that no completion call is left to reach a freed owner.
// At the end of the run the completion call returns unrun: the worker still
// ends, and is freed by the holder (or by itself, when let go during its
// completion), never reached after. Main thread only.
#include <functional>
#include <memory>

class TThread;

class TWorkerHolder {
public:
    TWorkerHolder() = default;
    // Release.
    ~TWorkerHolder();
    TWorkerHolder(const TWorkerHolder&) = delete;
    TWorkerHolder& operator=(const TWorkerHolder&) = delete;

    // Keeps Worker (not yet started) in place of the one before, which is
    // released first.
    void Hold(std::unique_ptr<TThread> Worker);
    TThread* Worker() const { return FWorker.get(); }

    // Runs the owner's completion for Worker, which waits in its Synchronize
    // meanwhile. While it runs, releasing that worker leaves it to free
    // itself when it ends (nothing of the owner's is left for it to touch),
    // and WaitFor returns at once: so the completion may start the owner
    // anew or free it.
    void Finishing(TThread* Worker, const std::function<void()>& Completion);

    // Waits until the worker has ended; on the main thread its completion
    // call is served meanwhile. Nothing without a worker.
    void WaitFor();
    // Asks the worker to stop (its Terminate), waits for it and lets it go.
    void Release();

private:
    std::unique_ptr<TThread> FWorker;
    // While a completion runs: its worker, and where to note that the holder has gone.
    TThread* FFinishing = nullptr;
    bool* FGone = nullptr;
};
