/*
 * Writes INI texts to disk, either at once on the caller's thread or after a delay on a background
 * thread, keeping one queued text per file. A delayed save enters the queue under FLock; the
 * thread waits until a request is old enough, takes it out and writes it with FLock released. Each
 * text gets a rising sequence number, and a lock per file keeps an older text from landing on top
 * of a newer one. Finish closes the queue, writes what is left and then joins the thread.
 */
#include "foundation/fast_ini_saver.h"

#include "foundation/fast_string_utils.h"
#include "platform/clock.h"

std::atomic<TFastIniSaver*> FastIniSaver{nullptr};

namespace {

// The longest single sleep of the thread, so that Finish is noticed soon.
constexpr DWORD kSleepSlice = 10;

// Names that differ only in ASCII case get the same slot, so their writes wait for each other.
QString FoldedFileName(const QString& FileName) {
    QString folded = FileName;
    for (auto& c : folded) c = QChar(LowerAscii(c.unicode()));
    return folded;
}

void SetTicket(const TIniSaveTicketPtr& Ticket, TIniSaveState State, DWORD Error = 0) {
    if (!Ticket) return;
    // Stored ahead of the state, so the state is the last thing to change.
    Ticket->Error = Error;
    Ticket->State = State;
}

}  // namespace

TFastIniSaver::TFastIniSaver() = default;

TFastIniSaver::~TFastIniSaver() {
    // After an explicit Finish this second call finds an empty queue and a joined thread, and just
    // returns.
    Finish();
}

void TFastIniSaver::Start() {
    std::lock_guard lock(FLock);
    // A second call does nothing, and a finished saver cannot be started again.
    if (FThread.joinable() || FTerminated) return;
    FThread = std::thread([this] { Execute(); });
}

void TFastIniSaver::Save(const QString& AIniFileName, const QString& AIniContents, bool ADelayed,
                         TIniEncoding AEncoding, TIniSaveTicketPtr Ticket) {
    const DWORD now = GetTickCount();
    std::unique_lock lock(FLock);
    // Once the saver is finished nobody empties the queue any more, so a delayed save is written
    // directly as well.
    if (!ADelayed || FTerminated) {
        // WriteNow takes FLock itself.
        lock.unlock();
        DWORD error = 0;
        const bool written = WriteNow(AIniFileName, AIniContents, AEncoding, &error);
        SetTicket(Ticket, written ? issWritten : issFailed, error);
        return;
    }
    const int index = IndexOfFile(AIniFileName);
    if (index < 0) {
        FList.push_back(std::make_unique<TSaverInfo>());
        // Set for a new entry only. Saves of one file at ticks 1000 and 1200 write the second
        // text, but the delay counts from 1000, so steady saving cannot put the write off forever.
        FList.back()->TimePosted = now;
    }
    TSaverInfo& info = index < 0 ? *FList.back() : *FList[std::size_t(index)];
    // A ticket passed in again now stands for the new text and must not be reported as replaced.
    if (info.Ticket != Ticket) SetTicket(info.Ticket, issReplaced);
    info.Filename = AIniFileName;
    info.Encoding = AEncoding;
    info.IniData = AIniContents;
    info.Sequence = ++FSequence;
    info.Ticket = std::move(Ticket);
    // A finite value takes WaitForWork out of its untimed wait; an emptied queue sets it back to
    // INFINITE.
    FWaitInterval = SaveDelay;
    FEventSet = true;
    lock.unlock();
    FEvent.notify_all();
}

bool TFastIniSaver::WriteNow(const QString& AIniFileName, const QString& AIniContents, TIniEncoding AEncoding,
                             DWORD* Error) {
    quint64 sequence;
    {
        std::lock_guard lock(FLock);
        if (TSaverInfoPtr old = RemoveLocked(AIniFileName)) SetTicket(old->Ticket, issReplaced);
        // Drawn in the same locked section that drops the queued text, so it is higher than the
        // number of any request queued before.
        sequence = ++FSequence;
    }
    return WriteSerialised(AIniFileName, AIniContents, AEncoding, sequence, Error);
}

// Reaches queued requests only; one that the thread has already taken out is still written.
bool TFastIniSaver::RemoveRequest(const QString& AIniFileName) {
    std::lock_guard lock(FLock);
    TSaverInfoPtr old = RemoveLocked(AIniFileName);
    if (old) SetTicket(old->Ticket, issReplaced);
    return old != nullptr;
}

void TFastIniSaver::Finish() {
    {
        std::lock_guard lock(FLock);
        // Set before the queue is drained, so that no request can slip in behind PerformSave and
        // stay unwritten.
        FTerminated = true;
    }
    PerformSave(true);
    {
        std::lock_guard lock(FLock);
        FEventSet = true;
    }
    FEvent.notify_all();
    if (!FThread.joinable()) return;
    // The thread may sit in a sleep of the platform clock; sleeping here too
    // lets a virtual clock move on so that it wakes.
    while (!FEnded) Sleep(1);
    FThread.join();
}

int TFastIniSaver::QueuedCount() const {
    std::lock_guard lock(FLock);
    return int(FList.size());
}

void TFastIniSaver::Execute() {
    while (WaitForWork()) PerformSave(false);
    // The thread's last act; Finish polls this before it joins.
    FEnded = true;
}

// Waits until a queued request is due (or the saver is finished); without
// requests it waits for the next one without a time limit.
bool TFastIniSaver::WaitForWork() {
    std::unique_lock lock(FLock);
    for (;;) {
        if (FTerminated) return false;
        if (FList.empty() || FWaitInterval == INFINITE) {
            FEvent.wait(lock, [this] { return FEventSet || FTerminated; });
            FEventSet = false;
            continue;
        }
        const DWORD now = GetTickCount();
        DWORD oldest = 0;
        // Unsigned subtraction survives the wrap of the tick counter: posted at 0xFFFFFFFB and
        // read at 5 gives an age of 10.
        for (const auto& info : FList) oldest = qMax(oldest, DWORD(now - info->TimePosted));
        if (oldest > SaveDelay) {
            FEventSet = false;
            return true;
        }
        // Released for the sleep so that callers can change the queue; the loop then judges it
        // afresh. With an age of SaveDelay - 4 the sleep lasts 5 ticks, just enough to pass the
        // strict comparison above, and longer waits are cut into slices of 10.
        lock.unlock();
        // Until a moment counted from the ticks read above: the clock may have
        // moved on since, and the wait must not start counting anew.
        SleepUntil(now + qMin(DWORD(SaveDelay + 1 - oldest), kSleepSlice));
        lock.lock();
    }
}

// Takes one request at a time, so a save made during a write can still replace those waiting.
void TFastIniSaver::PerformSave(bool All) {
    while (TSaverInfoPtr info = TakeRequest(All)) WriteRequest(*info);
}

TFastIniSaver::TSaverInfoPtr TFastIniSaver::TakeRequest(bool All) {
    const DWORD now = GetTickCount();
    std::lock_guard lock(FLock);
    TSaverInfoPtr taken;
    for (auto it = FList.begin(); it != FList.end(); ++it) {
        if (All || DWORD(now - (*it)->TimePosted) > SaveDelay) {
            taken = std::move(*it);
            FList.erase(it);
            break;
        }
    }
    if (FList.empty()) {
        FEventSet = false;
        FWaitInterval = INFINITE;
    }
    return taken;
}

// The caller holds FLock, and the index is good only as long as it does.
int TFastIniSaver::IndexOfFile(const QString& FileName) const {
    for (std::size_t i = 0; i < FList.size(); ++i)
        if (StringCompare(FList[i]->Filename, FileName)) return int(i);
    return -1;
}

TFastIniSaver::TSaverInfoPtr TFastIniSaver::RemoveLocked(const QString& FileName) {
    const int index = IndexOfFile(FileName);
    if (index < 0) return nullptr;
    TSaverInfoPtr info = std::move(FList[std::size_t(index)]);
    FList.erase(FList.begin() + index);
    if (FList.empty()) {
        FEventSet = false;
        FWaitInterval = INFINITE;
    }
    return info;
}

void TFastIniSaver::WriteRequest(TSaverInfo& Info) {
    // Called without FLock, on the background thread or on the one that runs Finish.
    if (OnBeforeWrite) OnBeforeWrite(Info.Filename);
    DWORD error = 0;
    const bool written = WriteSerialised(Info.Filename, Info.IniData, Info.Encoding, Info.Sequence, &error);
    SetTicket(Info.Ticket, written ? issWritten : issFailed, error);
}

// A write that finds a newer text of the file already written (or being
// written) leaves the file to it and counts as done.
bool TFastIniSaver::WriteSerialised(const QString& FileName, const QString& Text, TIniEncoding Encoding,
                                    quint64 Sequence, DWORD* Error) {
    std::shared_ptr<TFileSlot> slot;
    {
        // FLock covers the lookup alone; the disk work below holds just this file's lock, so other
        // files are not held up.
        std::lock_guard lock(FLock);
        auto& entry = FSlots[FoldedFileName(FileName)];
        if (!entry) entry = std::make_shared<TFileSlot>();
        slot = entry;
    }
    std::lock_guard fileLock(slot->Lock);
    // Say the thread has taken out text 7 when a direct write draws 8 and gets here first: 7 then
    // returns true without touching the file.
    if (Sequence < slot->LastSequence) return true;
    slot->LastSequence = Sequence;
    const bool written = IniWriteFileAtomic(FileName, EncodeIniText(Text, Encoding), Error);
    // Runs on the writing thread with this file's lock still held.
    if (OnFileWritten) OnFileWritten(FileName, written);
    return written;
}

void StartFastIniSaver() {
    if (FastIniSaver.load() != nullptr) return;
    auto* saver = new TFastIniSaver;
    saver->Start();
    // Published only after its thread has been started.
    FastIniSaver = saver;
}

void FinishFastIniSaver() {
    // The exchange lets just one caller finish and delete the saver, and sends later WriteIniText
    // calls straight to the file.
    TFastIniSaver* saver = FastIniSaver.exchange(nullptr);
    if (saver == nullptr) return;
    saver->Finish();
    delete saver;
}

bool WriteIniText(const QString& FileName, const QString& Text, TIniEncoding Encoding, DWORD* Error) {
    // Going through the saver also drops an older text still queued for this file.
    if (TFastIniSaver* saver = FastIniSaver.load()) return saver->WriteNow(FileName, Text, Encoding, Error);
    return IniWriteFileAtomic(FileName, EncodeIniText(Text, Encoding), Error);
}
