/*
 * Makes missing files and folders from one list and clears the read-only flag of the files named
 * by another, on a worker thread. Each entry first passes VerifiablePath, which gives an empty
 * string for whatever is not a full path on a fixed drive, and such entries are skipped. The owner
 * copies the caller's lists, creates the worker (whose constructor sorts the first list), sets
 * OnVisiting and only then starts it. While it runs the lists must stay unchanged, which is why a
 * second ProcessFiles returns at once.
 */
#include "core/file_verificator.h"

#include <vector>

#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/handles.h"

namespace {

// Windows' file calls take no longer path in this form (without "\\\\?\\").
constexpr int kLongestPath = 259;

bool OnlyFullStops(const QString& Name) {
    for (const QChar c : Name)
        if (c != u'.') return false;
    // True for an empty name as well, so an entry without a name is passed over like "." and "..".
    return true;
}

}  // namespace

QString VerifiablePath(const QString& Entry) {
    QString path = Entry.trimmed();
    path.replace(u'/', u'\\');
    // The length is tested first, so that the characters at 1 and 2 exist. " c:/Data/x.txt "
    // arrives here as "c:\Data\x.txt" and passes; "\\server\share" fails at the colon.
    if (path.size() < 3 || path.size() > kLongestPath || path[1] != u':' || path[2] != u'\\')
        return QString();
    const QChar letter = path[0].toUpper();
    if (letter < u'A' || letter > u'Z') return QString();
    if (GetDriveTypeW(QString(letter) + QStringLiteral(":\\")) != DRIVE_FIXED) return QString();
    QString full;
    // Works on the text alone, so the path need not exist: "C:\a\..\b.txt" becomes "C:\b.txt". The
    // length is checked again because the resolved form may differ from the entry.
    const DWORD length = GetFullPathNameW(path, 32768, &full);
    if (length == 0 || length > DWORD(kLongestPath)) return QString();
    // Resolving keeps the drive; a path that left it is not ours to make.
    if (full.size() < 3 || full[0].toUpper() != letter || full[1] != u':' || full[2] != u'\\')
        return QString();
    return full;
}

// --- The worker ---------------------------------------------------------------

TFileVerificatorThread::TFileVerificatorThread(TStringList* VerifyExtList, TStringList* VerifyAttribList,
                                               std::function<void(TThread* Worker)> OnFinished)
    : fVerifyExtList(VerifyExtList), fVerifyAttribList(VerifyAttribList), fOnFinished(std::move(OnFinished)) {
    // A folder comes before the paths below it. Sorted here, on the creating
    // thread, so that the worker only reads the lists.
    if (fVerifyExtList) {
        // Set before sorting, so that the order ignores case.
        fVerifyExtList->SetCaseSensitive(false);
        fVerifyExtList->Sort();
    }
}

TFileVerificatorThread::~TFileVerificatorThread() {
    Terminate();
    WaitFor();
}

void TFileVerificatorThread::Visiting(const QString& Path) const {
    if (OnVisiting) OnVisiting(Path);
}

void TFileVerificatorThread::Execute() {
    if (fVerifyExtList) {
        for (int i = 0; i < fVerifyExtList->Count() && !Terminated(); ++i) {
            // Caught per entry, so that one failing entry does not keep the rest from being
            // handled.
            try {
                MakeMissing(fVerifyExtList->Strings(i));
            } catch (...) {
            }
        }
    }
    if (fVerifyAttribList)
        for (int i = 0; i < fVerifyAttribList->Count() && !Terminated(); ++i) {
            try {
                ClearReadOnlyFlags(fVerifyAttribList->Strings(i));
            } catch (...) {
            }
        }
    if (fOnFinished) Synchronize([this] { fOnFinished(this); });
}

void TFileVerificatorThread::MakeMissing(const QString& Entry) {
    const QString path = VerifiablePath(Entry);
    if (path.isEmpty()) return;
    Visiting(path);
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return;
    // Read straight after the failed call, before another call can replace it. Only the two
    // not-found errors mean that the path is missing; after others, such as a denied access,
    // nothing is made.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return;

    // Without a closing backslash the extension decides: "C:\App\Data" is made as a folder,
    // "C:\App\log.txt" as a file. A folder with a full stop in its name needs the backslash, as in
    // "C:\App\v1.2\".
    const bool lastIsFolder = path.endsWith(u'\\') || ExtractFileExt(path).isEmpty();
    QStringList parts = path.split(u'\\');
    // A closing backslash leaves an empty last part; with it gone, the last index in the loop is
    // the real last name.
    if (parts.last().isEmpty()) parts.removeLast();
    QString built = parts.first();
    for (int i = 1; i < parts.size(); ++i) {
        if (Terminated()) return;
        built += u'\\' + parts[i];
        if (i < parts.size() - 1 || lastIsFolder) {
            // Nothing below a folder that cannot be made can be made either.
            if (!SafeDirectoryExists(built) && !CreateDirectoryW(built, nullptr)) return;
        } else if (!SafeFileExists(built)) {
            // CREATE_NEW fails when the file has appeared in the meantime, so existing content is
            // never overwritten. Closing the handle at once leaves an empty file.
            const HANDLE file =
                CreateFileW(built, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
}

void TFileVerificatorThread::ClearReadOnlyFlags(const QString& Entry) {
    const QString path = VerifiablePath(Entry);
    if (path.isEmpty()) return;
    // The closing backslash asks for the whole tree; a folder named without it is left alone by
    // the directory test below.
    if (path.endsWith(u'\\')) {
        ClearReadOnlyBelow(path);
        return;
    }
    Visiting(path);
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // Clears just the one bit: read-only with archive, 0x21, becomes 0x20.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

void TFileVerificatorThread::ClearReadOnlyBelow(const QString& Dir) {
    // Depth first, one listing held per level.
    struct TLevel {
        QString Dir;
        TFolderWalk Walk;
        int Next = 0;
    };
    std::vector<std::unique_ptr<TLevel>> levels;
    auto top = std::make_unique<TLevel>();
    top->Dir = Dir;
    if (!top->Walk.Open(Dir)) return;
    levels.push_back(std::move(top));
    while (!levels.empty()) {
        TLevel& level = *levels.back();
        const std::vector<TWalkEntry>& entries = level.Walk.Entries();
        if (level.Next >= int(entries.size())) {
            levels.pop_back();
            continue;
        }
        if (Terminated()) return;
        const int index = level.Next++;
        const TWalkEntry& entry = entries[size_t(index)];
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const QString file = level.Dir + entry.Name;
            Visiting(file);
            // Read afresh, as the listing may be older than the file's present state.
            const DWORD attributes = GetFileAttributesW(file);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                (attributes & FILE_ATTRIBUTE_READONLY))
                SetFileAttributesW(file, attributes & ~FILE_ATTRIBUTE_READONLY);
            continue;
        }
        // Links and junctions are not entered, which keeps the walk inside the given tree and out
        // of link loops.
        if (OnlyFullStops(entry.Name) || (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        auto sub = std::make_unique<TLevel>();
        sub->Dir = level.Dir + entry.Name + u'\\';
        if (sub->Walk.OpenSub(level.Walk, index)) levels.push_back(std::move(sub));
    }
}

// --- The owner ----------------------------------------------------------------

TThreadedFileVerificator::TThreadedFileVerificator()
    : fVerifyExtList(std::make_unique<TFastStringList>()),
      fVerifyAttribList(std::make_unique<TFastStringList>()) {}

TThreadedFileVerificator::~TThreadedFileVerificator() {
    OnFinished = nullptr;
    FWorker.Release();
}

void TThreadedFileVerificator::ProcessFiles(const TStringList* aVerifyExtList,
                                            const TStringList* aVerifyAttribList) {
    if (fIsProcessing) return;
    fVerifyExtList->Clear();
    fVerifyAttribList->Clear();
    if (aVerifyExtList) fVerifyExtList->AddStrings(*aVerifyExtList);
    if (aVerifyAttribList) fVerifyAttribList->AddStrings(*aVerifyAttribList);
    // With nothing to do no worker is made, and so OnFinished is not called either.
    if (fVerifyExtList->IsEmpty() && fVerifyAttribList->IsEmpty()) return;
    fIsProcessing = true;
    auto worker = std::make_unique<TFileVerificatorThread>(
        fVerifyExtList.get(), fVerifyAttribList.get(),
        [this](TThread* Worker) { FWorker.Finishing(Worker, [this] { DoFinished(); }); });
    // Set before Start, since the worker reads it without a lock; it is then called on the worker
    // thread.
    worker->OnVisiting = OnVisiting;
    fThread = worker.get();
    FWorker.Hold(std::move(worker));
    fThread->Start();
}

void TThreadedFileVerificator::ProcessFiles(const QStringList& aVerifyExtList,
                                            const QStringList& aVerifyAttribList) {
    TFastStringList mustExist, clearReadOnly;
    mustExist.AddStrings(aVerifyExtList);
    clearReadOnly.AddStrings(aVerifyAttribList);
    ProcessFiles(&mustExist, &clearReadOnly);
}

void TThreadedFileVerificator::Kill() {
    // Takes effect between entries, between the parts of a path being made and between the files
    // of a tree; what was already made or changed stays.
    if (fThread) fThread->Terminate();
}

void TThreadedFileVerificator::WaitFor() {
    FWorker.WaitFor();
}

void TThreadedFileVerificator::DoFinished() {
    // Reset before the handler, so that it finds the owner idle.
    fIsProcessing = false;
    fThread = nullptr;
    if (OnFinished) OnFinished(this);
}
