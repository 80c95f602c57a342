/*
 * Collects temporary, program and search folders on a worker thread and serves them to the main
 * thread. The worker fills three lists that the detector owns, then queues a start of the
 * detector's timer, whose timeout joins the worker, switches the getters to the fresh lists and
 * saves them. Until then the getters read the cache files, because the lists belong to the worker.
 * Folder tests are mostly substring searches, so they rely on full paths that end in a backslash.
 */
#include "foundation/system_dir_detector.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "foundation/fast_ini_file_format.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_creation.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/files.h"

const QString kTempDirsCacheFile = QStringLiteral("TempDirs.dat");
const QString kSearchDirsCacheFile = QStringLiteral("SearchDirs.dat");
const QString kProgramDirsCacheFile = QStringLiteral("ProgramDirs.dat");

namespace {

constexpr int kCallerId = 1136;

// Searched in this order by GetDirectory, so the user's own value wins over the machine's.
const char* const kShellFolderKeys[] = {
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
};

// FastPosEx gives a position counted from 1, so 0 means the word does not occur.
bool ContainsAny(QStringView Text, std::initializer_list<QStringView> Words) {
    for (QStringView word : Words)
        if (FastPosEx(word, Text) > 0) return true;
    return false;
}

bool ContainsAnyOf(QStringView Text, const TStringList& Words) {
    for (int i = 0; i < Words.Count(); ++i)
        if (FastPosEx(Words[i], Text) > 0) return true;
    return false;
}

// The sub-folder names a listing enters: never the recycle bins, the volume's
// own system folders or the folders Windows keeps for its updates.
bool EntersFolder(const QString& Name, bool OnlyTempDirs) {
    // Position 1 means the name begins with the word: "RECYCLER" is refused here, "$Recycle.Bin"
    // by its dollar sign.
    if (Name.startsWith(u'$') || FastPosEx(u"recycle", Name) == 1) return false;
    if (ContainsAny(Name, {u"System volume information", u"servicepackfiles"})) return false;
    // A substring test that also lets "Templates" in; IsTempDirName sorts such names out
    // afterwards.
    return !OnlyTempDirs || ContainsAny(Name, {u"Temp", u"Tmp"});
}

// A found folder that is a temporary folder by its name.
bool IsTempDirName(const QString& Dir) {
    const QString last = ExtractTopDir(Dir);
    if (StringCompare(last, u"Temp") || StringCompare(last, u"Tmp")) return true;
    // These may match anywhere in the path. The character after "Temp" matters: "C:\Temp_1\"
    // matches, "C:\Templates\" does not.
    return ContainsAny(Dir, {u"\\Temp-", u"\\Temp_", u"\\Temp.", u"\\Temp ", u"\\Tempora"});
}

QStringList FixedDriveRoots() {
    QStringList roots;
    for (QChar letter : GetFixedDrives(false)) roots << QString(letter.toUpper()) + QStringLiteral(":\\");
    return roots;
}

void DeleteEmptyLines(TStringList& List) {
    // Runs backwards, since a deletion moves the later entries down and a forward loop would skip
    // one.
    for (int i = List.Count() - 1; i >= 0; --i)
        if (List[i].isEmpty()) List.Delete(i);
}

// The byte-order mark is needed on the way back: LoadFromCache's decoder takes a file without one
// as ANSI and would garble folder names beyond ASCII.
QByteArray EncodeCacheText(const TStringList& Lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (int i = 0; i < Lines.Count(); ++i) bytes += Lines[i].toUtf8() + "\r\n";
    return bytes;
}

}  // namespace

// --- TAsyncWorker ---------------------------------------------------------------

TAsyncWorker::TAsyncWorker(TFastStringList& SearchDirs, TFastStringList& TempDirs,
                           TFastStringList& ProgramDirs, const TFastStringList& IgnoreWords,
                           QTimer* FinishedTimer, bool HoldBack)
    : FSearchDirs(SearchDirs),
      FTempDirs(TempDirs),
      FProgramDirs(ProgramDirs),
      FIgnoreWords(IgnoreWords),
      FFinishedTimer(FinishedTimer),
      FHeldBack(HoldBack),
      FThread([this](std::stop_token Stop) { Execute(std::move(Stop)); }) {}

TAsyncWorker::~TAsyncWorker() {
    // The stop request comes first because WaitFor opens the gate; the other way round a held-back
    // worker would run all its detections before the join returned.
    Terminate();
    WaitFor();
}

void TAsyncWorker::Release() {
    {
        // The flag changes under the lock, so the change cannot fall between the worker's test of
        // it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> guard(FGateLock);
        FHeldBack = false;
    }
    FGate.notify_all();
}

void TAsyncWorker::Terminate() {
    FThread.request_stop();
}

void TAsyncWorker::WaitFor() {
    Release();
    // After the first join the thread is no longer joinable, so repeated calls return at once, as
    // when the destructor follows an explicit wait. The id check keeps the worker from joining
    // itself.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TAsyncWorker::WaitAtGate() {
    std::unique_lock<std::mutex> lock(FGateLock);
    // The wait ends on a release or on a stop request, which wakes it through the token without a
    // notification. If both have happened, the stop wins and nothing is detected.
    FGate.wait(lock, FStop, [this] { return !FHeldBack; });
    return !FStop.stop_requested();
}

void TAsyncWorker::Execute(std::stop_token Stop) {
    // Stored before anything else, since the gate and every Terminated() test read this copy.
    FStop = std::move(Stop);
    if (!WaitAtGate()) return;
    // The order counts: DetectSearchDirs starts from the finished temporary list. An exception
    // also skips the detections after the one that threw.
    try {
        DetectTempDirs();
        DetectSearchDirs();
        DetectProgramDirs();
    } catch (...) {
        // What was found so far stays; the hand-over below still happens.
    }
    if (Terminated() || !FFinishedTimer) return;
    // Queued by name to the timer's own thread, so this thread touches neither the timer's state
    // nor OnFinished.
    QMetaObject::invokeMethod(FFinishedTimer, "start", Qt::QueuedConnection);
}

// Candidates that are empty, missing or lead off the machine are dropped. The added backslash
// keeps later substring tests exact: "C:\Temp\" does not occur in "C:\Temporary\".
void TAsyncWorker::AddTempCandidate(const QString& Dir) {
    if (!Dir.isEmpty() && SafeDirectoryExists(Dir) && !PathLeavesMachine(Dir))
        FTempDirs.Add(WithTrailingBackslash(Dir));
}

void TAsyncWorker::DetectTempDirs() {
    const QString windows = GetWindowsDir();
    if (!windows.isEmpty()) AddTempCandidate(windows + QStringLiteral("Temp"));
    AddTempCandidate(ExpandEnvironmentString(QStringLiteral("%TMP%")));
    AddTempCandidate(ExpandEnvironmentString(QStringLiteral("%TEMP%")));
    AddTempCandidate(GetDirectory(QStringLiteral("Cache")));
    if (!windows.isEmpty()) {
        AddTempCandidate(windows + QStringLiteral("Temporary Internet Files"));
        AddTempCandidate(windows + QStringLiteral("Temporary Files"));
    }
    const QString profile = RemoveTrailingBackslash(ExpandEnvironmentString(QStringLiteral("%USERPROFILE%")));
    if (!profile.isEmpty()) {
        AddTempCandidate(profile + QStringLiteral("\\Local Settings\\Temporary Internet Files"));
        const QString parent = UpOneDir(profile);
        // A parent that is a bare root such as "C:\" has 3 characters and is skipped, so a profile
        // directly under a root does not turn every root folder into an account. "C:\Users\" has 9
        // and is listed.
        if (parent.size() > 4) {
            const auto names = ListDirs(parent, false, false);
            for (int i = 0; i < names->Count() && !Terminated(); ++i) {
                const QString account = parent + (*names)[i];
                AddTempCandidate(account + QStringLiteral("\\Local Settings\\Temporary Internet Files"));
                AddTempCandidate(account + QStringLiteral("\\AppData\\Local\\Temp"));
                AddTempCandidate(account + QStringLiteral("\\Temp"));
            }
        }
    }
    // Comes after the named candidates, so that the drive scan can leave out what they already
    // cover.
    DetectTempDirsEx();
    ApplyIgnoreList(FTempDirs);
}

void TAsyncWorker::DetectTempDirsEx() {
    for (const QString& root : FixedDriveRoots()) {
        if (Terminated()) return;
        // With the temporary filter a second-level folder is reached only through a parent whose
        // name also holds "Temp" or "Tmp"; "D:\Data\Temp\" is not found this way.
        const auto found = ListSubDirs(root, 2, true);
        for (int i = 0; i < found->Count(); ++i) {
            const QString& dir = (*found)[i];
            if (IsTempDirName(dir) && !DirAlreadyExists(FTempDirs, dir)) FTempDirs.Add(dir);
        }
    }
}

void TAsyncWorker::DetectSearchDirs() {
    FSearchDirs.AddStrings(FTempDirs);
    // The user's folders that Wine links into the host's home are not the machine's to search.
    for (const char* name : {"Desktop", "Start Menu", "Personal"}) {
        const QString dir = GetDirectory(QLatin1String(name));
        // An absent folder is added as an empty entry, which ApplyIgnoreList removes below.
        if (dir.isEmpty() || !PathLeavesMachine(dir)) FSearchDirs.Add(dir);
    }
    FSearchDirs.Add(GetWindowsDir());
    FSearchDirs.Add(GetSystemDir());
    ApplyIgnoreList(FSearchDirs);
}

void TAsyncWorker::DetectProgramDirs() {
    for (const QString& root : FixedDriveRoots()) {
        if (Terminated()) return;
        // Parents come before their sub-folders, so once "D:\Tools\" is accepted, "D:\Tools\Hex\"
        // counts as present and is left out.
        const auto found = ListSubDirs(root, 2, false);
        for (int i = 0; i < found->Count(); ++i) {
            const QString& dir = (*found)[i];
            if (LooksLikeProgramInstallationDir(dir) && !DirAlreadyExists(FProgramDirs, dir))
                FProgramDirs.Add(dir);
        }
    }
    ApplyIgnoreList(FProgramDirs);
}

bool TAsyncWorker::LooksLikeProgramInstallationDir(const QString& Dir) {
    // Tested first, so a temporary path is refused even when it also holds a program word, as in
    // "D:\Temp\Tools\".
    if (ContainsAny(Dir, {u"\\temp", u"\\Windows\\Microsoft.NET\\", u"Installation Package"})) return false;
    // A folder in a drive root whose name begins with "Program": only that folder itself.
    if (FastPosEx(u"\\Program", Dir) == 3) return Dir.count(u'\\') == 2;
    // The word may stand anywhere in the path, also inside a longer name: "D:\Lab Apps\" matches
    // through "Apps".
    for (QStringView word : ProgDirNames)
        if (FastPosEx(word, Dir) > 0) return true;
    return false;
}

std::unique_ptr<TFastStringList> TAsyncWorker::ListSubDirs(const QString& Dir, int Depth, bool OnlyTempDirs) {
    auto result = std::make_unique<TFastStringList>();
    AddSubDirs(WithTrailingBackslash(Dir), Depth, OnlyTempDirs, *result);
    return result;
}

void TAsyncWorker::AddSubDirs(const QString& Dir, int Depth, bool OnlyTempDirs, TFastStringList& Out) {
    // From a root with Depth 2, "C:\A\" is listed at 2, "C:\A\B\" at 1, and the call for 0
    // returns. An ignored folder is not descended into, but its parent's call has already added
    // it; ApplyIgnoreList takes it out later.
    if (Depth <= 0 || IsIgnored(Dir)) return;
    // Folders only, reparse points (junctions, links) left out; nothing for a missing folder.
    const auto names = ListDirs(Dir, false, false);
    for (int i = 0; i < names->Count(); ++i) {
        if (Terminated()) return;
        if (!EntersFolder((*names)[i], OnlyTempDirs)) continue;
        const QString sub = Dir + (*names)[i] + u'\\';
        // Added before its own sub-folders, the order DirAlreadyExists depends on in the callers.
        Out.Add(sub);
        AddSubDirs(sub, Depth - 1, OnlyTempDirs, Out);
    }
}

QString TAsyncWorker::GetDirectory(const QString& Name) {
    TFastRegistry registry(true, kCallerId);
    for (const char* key : kShellFolderKeys) {
        // A missing key or value, or an empty one below, moves on to the next key.
        if (!registry.OpenKey(QLatin1String(key)) || !registry.ValueExists(Name)) continue;
        const QString dir = registry.ReadStringEx(Name);
        if (!dir.isEmpty()) return WithTrailingBackslash(dir);
    }
    return QString();
}

bool TAsyncWorker::DirAlreadyExists(const TStringList& List, const QString& Dir) {
    // The list entries are the words and Dir is the text, so a folder below a listed one counts as
    // present, while a parent of a listed one does not.
    return ContainsAnyOf(Dir, List);
}

bool TAsyncWorker::IsIgnored(const QString& Dir) const {
    return ContainsAnyOf(Dir, FIgnoreWords);
}

void TAsyncWorker::ApplyIgnoreList(TStringList& List) const {
    for (int i = List.Count() - 1; i >= 0; --i)
        if (List[i].isEmpty() || IsIgnored(List[i])) List.Delete(i);
}

// --- TSystemDirDetector -----------------------------------------------------------

TSystemDirDetector::TSystemDirDetector(QObject* /*Owner*/, const QString& CacheDir,
                                       const TStringList* IgnoreWords, bool HoldWorkerBack)
    : FIgnoreWords(std::make_unique<TFastStringList>(false, true, false)),
      FCacheDir(WithTrailingBackslash(CacheDir)),
      FSearchDirs(std::make_unique<TFastStringList>(false, true, false)),
      FTempDirs(std::make_unique<TFastStringList>(false, true, false)),
      FProgramDirs(std::make_unique<TFastStringList>(false, true, false)),
      FHoldWorkerBack(HoldWorkerBack),
      FFinishedTimer(std::make_unique<QTimer>()) {
    // A copy of its own, because the worker reads the words while the caller may go on changing
    // its list.
    if (IgnoreWords) FIgnoreWords->AddStrings(*IgnoreWords);
    FFinishedTimer->setSingleShot(true);
    FFinishedTimer->setInterval(0);
    // Made here, on the main thread: the worker hands over no object of its own.
    QObject::connect(FFinishedTimer.get(), &QTimer::timeout, FFinishedTimer.get(), [this] { OnFinished(); });
    // The timer must live in the application's thread, as its queued start and its timeout run in
    // the thread it belongs to.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (FFinishedTimer->thread() != app->thread()) FFinishedTimer->moveToThread(app->thread());
    // Last, because the worker may queue its hand-over at once and needs the timer connected and
    // in its final thread.
    StartThread();
}

TSystemDirDetector::~TSystemDirDetector() {
    // The worker goes first, so that nothing can be queued any more; the
    // target then takes a hand-over that is still waiting with it.
    FAsyncTask.reset();
    FFinishedTimer.reset();
}

void TSystemDirDetector::StartThread() {
    // FThreadRun is not reset, which limits a detector to one run; FThreadRunning goes back to
    // false in OnFinished.
    if (FThreadRun) return;
    FThreadRun = true;
    // Set before the thread exists, so that no getter reads a list the worker may be writing.
    FThreadRunning = true;
    FAsyncTask = std::make_unique<TAsyncWorker>(*FSearchDirs, *FTempDirs, *FProgramDirs, *FIgnoreWords,
                                                FFinishedTimer.get(), FHoldWorkerBack);
}

void TSystemDirDetector::ReleaseWorker() {
    if (FAsyncTask) FAsyncTask->Release();
}

void TSystemDirDetector::WaitFor() {
    if (FAsyncTask) FAsyncTask->WaitFor();
}

void TSystemDirDetector::OnFinished() {
    // Destroying the worker joins its thread; only after that may the lists be read here and by
    // the getters.
    FAsyncTask.reset();
    FThreadRunning = false;
    SaveToCache(*FTempDirs, kTempDirsCacheFile);
    SaveToCache(*FSearchDirs, kSearchDirsCacheFile);
    SaveToCache(*FProgramDirs, kProgramDirsCacheFile);
}

std::unique_ptr<TFastStringList> TSystemDirDetector::GetDirs(const TFastStringList& Fresh,
                                                             const QString& Filename,
                                                             const TStringList* IgnoreWords) const {
    auto list = std::make_unique<TFastStringList>();
    // The fresh lists are off limits while the worker runs, so the previous run's file answers
    // instead.
    if (FThreadRunning)
        LoadFromCache(*list, Filename);
    else
        list->AddStrings(Fresh);
    ApplyIgnoreWords(IgnoreWords, *list);
    return list;
}

std::unique_ptr<TFastStringList> TSystemDirDetector::GetTempDirs(const TStringList* IgnoreWords) const {
    return GetDirs(*FTempDirs, kTempDirsCacheFile, IgnoreWords);
}

std::unique_ptr<TFastStringList> TSystemDirDetector::GetProgramDirs(const TStringList* IgnoreWords) const {
    return GetDirs(*FProgramDirs, kProgramDirsCacheFile, IgnoreWords);
}

std::unique_ptr<TFastStringList> TSystemDirDetector::GetSearchDirs(const TStringList* IgnoreWords) const {
    return GetDirs(*FSearchDirs, kSearchDirsCacheFile, IgnoreWords);
}

void TSystemDirDetector::SaveToCache(TStringList& Data, const QString& Filename) const {
    // Done before the folder check, so the fresh lists lose their empty lines even when nothing is
    // saved.
    DeleteEmptyLines(Data);
    // Without a cache folder the name would resolve against the current folder.
    if (FCacheDir.isEmpty()) return;
    CreateDirEx(FCacheDir);
    WriteWholeFileAtomic(FCacheDir + Filename, EncodeCacheText(Data));
}

void TSystemDirDetector::LoadFromCache(TStringList& Data, const QString& Filename) const {
    if (FCacheDir.isEmpty()) return;
    const QString file = FCacheDir + Filename;
    QByteArray bytes;
    // On failure Data stays as it was, which for GetDirs means an empty list.
    if (!ReadWholeFile(file, bytes)) return;
    Data.SetText(DecodeIniText(bytes));
    DeleteEmptyLines(Data);
}

void TSystemDirDetector::ApplyIgnoreWords(const TStringList* IgnoreWords, TStringList& List) {
    if (!IgnoreWords || IgnoreWords->Count() == 0) return;
    for (int i = List.Count() - 1; i >= 0; --i)
        if (ContainsAnyOf(List[i], *IgnoreWords)) List.Delete(i);
}
