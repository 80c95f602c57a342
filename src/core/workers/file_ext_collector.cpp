/*
 * Tallies the extensions and noteworthy names of a folder tree on a worker thread and keeps the
 * most frequent ones. The walk feeds four hash counters through CountFolder and CountFile; TakeTop
 * then turns each counter into one of the owner's lists, and only after that is the completion
 * passed to the main thread. The worker holds plain pointers to those lists, so it has to end
 * before the owner frees them. A stop by Kill, Terminate or time only shortens the walk:
 * publishing still follows.
 */
#include "core/file_ext_collector.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/files_find.h"
#include "platform/win_file_types.h"

namespace {

// The seven signs above the ASCII range that both sets hold.
bool IsOtherSign(char16_t C) {
    switch (C) {
        case 0x00A3:
        case 0x00A4:
        case 0x00A7:
        case 0x00A8:
        case 0x00B4:
        case 0x00BD:
        case 0x20AC:
            return true;
        default:
            return false;
    }
}

// A-Z only.
QString LowerAscii(const QString& Text) {
    QString result = Text;
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return result;
}

bool OnlyFullStops(const QString& Name) {
    for (const QChar c : Name)
        if (c != u'.') return false;
    return !Name.isEmpty();
}

bool SameAscii(const QString& A, const char* B) {
    return LowerAscii(A) == QLatin1String(B);
}

// The text after the last full stop; empty without one.
QString ExtensionOf(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(u'.');
    return dot < 0 ? QString() : Name.mid(dot + 1);
}

}  // namespace

bool IsExtensionSign(QChar C) {
    const char16_t c = C.unicode();
    return c == 0x20 || (c >= 0x21 && c <= 0x2E) || (c >= u'0' && c <= u'9') || (c >= 0x3A && c <= 0x40) ||
           c == 0x5B || (c >= 0x5D && c <= 0x60) || (c >= 0x7B && c <= 0x7E) || IsOtherSign(c);
}

bool IsNameSign(QChar C) {
    const char16_t c = C.unicode();
    return (c >= 0x21 && c <= 0x2D) || (c >= 0x3B && c <= 0x40) || c == 0x5B || (c >= 0x5D && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E) || IsOtherSign(c);
}

bool IsSpecialExtension(const QString& X) {
    if (X.size() <= 4 || SameAscii(X, "manifest")) return false;
    return std::any_of(X.begin(), X.end(), IsExtensionSign);
}

bool IsNoteworthyName(const QString& Name) {
    // The extension decides first: "report(1).txt" fails because "txt" is too short to be special,
    // in spite of its brackets. "data.file12" passes that test but has one full stop and no name
    // sign, so it fails too; "a.b.file12" and "my-folder" are noteworthy.
    const qsizetype dot = Name.lastIndexOf(u'.');
    if (dot >= 0 && !IsSpecialExtension(Name.mid(dot + 1))) return false;
    const qsizetype first = Name.indexOf(u'.');
    if (first >= 0 && Name.indexOf(u'.', first + 1) >= 0) return true;
    return std::any_of(Name.begin(), Name.end(), IsNameSign);
}

bool IsCollectedFolder(const QString& Name) {
    return !OnlyFullStops(Name) && !SameAscii(Name, "temporary internet files") &&
           !SameAscii(Name, "servicepackfiles") && !SameAscii(Name, "recycler") && !Name.startsWith(u'$');
}

void TCountedTexts::TakeTop(int Limit, TStringList& Result) const {
    // Points at the keys inside FCounts instead of copying them; this holds because nothing
    // changes the hash while the method runs.
    std::vector<std::pair<int, const QString*>> counted;
    counted.reserve(size_t(FCounts.size()));
    for (auto it = FCounts.constBegin(); it != FCounts.constEnd(); ++it)
        counted.emplace_back(it.value(), &it.key());
    const auto higher = [](const auto& A, const auto& B) { return A.first > B.first; };
    if (Limit >= 0 && counted.size() > size_t(Limit)) {
        // Only moves the Limit highest counts to the front, in no order, which is cheaper than a
        // full sort. With Limit 2 and counts 5, 1, 9, 3 the texts counted 9 and 5 stay. A negative
        // Limit keeps everything.
        std::nth_element(counted.begin(), counted.begin() + Limit, counted.end(), higher);
        counted.resize(size_t(Limit));
    }
    TFastStringList sorted(false, true, false);
    sorted.SetCapacity(int(counted.size()));
    for (const auto& [count, text] : counted) sorted.Add(*text);
    Result.Clear();
    Result.AddStrings(sorted);
}

// --- The worker ---------------------------------------------------------------

TFileExtCollectorThread::TFileExtCollectorThread(const QString& RootDir, TStringList* CommonExts,
                                                 TStringList* SpecialExts, TStringList* Files,
                                                 TStringList* Dirs,
                                                 std::function<void(TThread* Worker)> OnFinished,
                                                 TCollectorTicks Ticks)
    : FResultListExts1(CommonExts),
      FResultListExts2(SpecialExts),
      FResultListFiles(Files),
      FResultListDirs(Dirs),
      FRootDir(RootDir),
      FOnFinished(std::move(OnFinished)),
      FTicks(std::move(Ticks)) {
    // Last, because Execute may run at once and reads the members set above.
    Start();
}

TFileExtCollectorThread::~TFileExtCollectorThread() {
    // The thread must be over before the counters, the mutex and the callbacks it uses are
    // destroyed, so the wait belongs here and not in a base class.
    Kill();
    Terminate();
    WaitFor();
}

void TFileExtCollectorThread::Kill() {
    std::lock_guard<std::mutex> lock(FGuard);
    FKilled = true;
}

bool TFileExtCollectorThread::StopRequested() {
    {
        std::lock_guard<std::mutex> lock(FGuard);
        if (FKilled) return true;
    }
    return Terminated();
}

bool TFileExtCollectorThread::TimeUp(const QString& Dir) {
    // The division drops the part second: 200,999 ms gives 200 and the walk goes on, 201,000 ms
    // gives 201 and ends it.
    const DWORD now = FTicks ? FTicks(Dir) : GetTickCount();
    // Unsigned, so that the counter's wrap-around does no harm.
    return DWORD(now - FStarted) / 1000 > kTimeLimitSeconds;
}

void TFileExtCollectorThread::Execute() {
    FStarted = FTicks ? FTicks(FRootDir) : GetTickCount();
    Walk(FRootDir);
    FExtList_Common.TakeTop(kCommonExtsLimit, *FResultListExts1);
    FExtList_Special.TakeTop(kSpecialExtsLimit, *FResultListExts2);
    FFileList.TakeTop(kFilesLimit, *FResultListFiles);
    FDirList.TakeTop(kDirsLimit, *FResultListDirs);
    if (FOnFinished) Synchronize([this] { FOnFinished(this); });
}

// Dir must end with a backslash, as the walk's paths do: "C:\My-Docs\" counts "my-docs", while
// "C:\" leaves "C:", which has no backslash and so no name.
void TFileExtCollectorThread::CountFolder(const QString& Dir) {
    // The text after the last backslash but the closing one: none for a drive root.
    const QString path = Dir.left(Dir.size() - 1);
    const qsizetype slash = path.lastIndexOf(u'\\');
    const QString name = slash < 0 ? QString() : LowerAscii(path.mid(slash + 1));
    if (!name.trimmed().isEmpty() && IsNoteworthyName(name)) FDirList.Add(name);
}

void TFileExtCollectorThread::CountFile(const QString& Name) {
    const QString file = LowerAscii(Name);
    if (file.isEmpty()) return;
    const QString extension = ExtensionOf(file);
    if (!extension.trimmed().isEmpty()) {
        const QString counted = u'.' + extension;
        // A special extension goes into both counters: "x.backup_1" adds ".backup_1" to the
        // special and to the common ones.
        if (IsSpecialExtension(extension)) FExtList_Special.Add(counted);
        FExtList_Common.Add(counted);
    }
    if (IsNoteworthyName(file)) FFileList.Add(file);
}

void TFileExtCollectorThread::Walk(const QString& Root) {
    // Depth first, as a recursion would go, with one listing held per level
    // (a link loop goes as deep as its path can grow).
    struct TLevel {
        QString Dir;
        TFolderWalk Walk;
        int Next = 0;
        bool Entered = false;  // an entry was handled: the stop test is due
    };
    // Each level is allocated on its own, so the references to a level, its entries and its
    // listing stay valid when entering a subfolder makes this vector grow.
    std::vector<std::unique_ptr<TLevel>> levels;
    const auto enter = [&](QString Dir, const TFolderWalk* Parent, int Index) {
        if (!Dir.endsWith(u'\\')) Dir += u'\\';
        if (StopRequested() || TimeUp(Dir)) return;
        CountFolder(Dir);
        auto level = std::make_unique<TLevel>();
        level->Dir = Dir;
        // A folder that cannot be listed yields nothing.
        if (Parent ? level->Walk.OpenSub(*Parent, Index) : level->Walk.Open(Dir))
            levels.push_back(std::move(level));
    };
    enter(Root, nullptr, 0);
    while (!levels.empty()) {
        TLevel& level = *levels.back();
        const std::vector<TWalkEntry>& entries = level.Walk.Entries();
        // A level just entered skips the stop test for its first entry, since enter has made it a
        // moment before. After a stop the parents have Entered set, so they are popped one by one
        // in the following rounds. The reference to the level is dead after the pop, hence the
        // immediate continue.
        if ((level.Entered && StopRequested()) || level.Next >= int(entries.size()) || TimeUp(level.Dir)) {
            levels.pop_back();
            continue;
        }
        // Moved on before the subfolder is entered, so that this level resumes at the next entry
        // once the subfolder's level is popped.
        const int index = level.Next++;
        level.Entered = true;
        const TWalkEntry& entry = entries[size_t(index)];
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY))
            CountFile(entry.Name);
        else if (IsCollectedFolder(entry.Name))
            enter(level.Dir + entry.Name, &level.Walk, index);
    }
}

// --- The owner ----------------------------------------------------------------

TThreadedFileExtCollector::TThreadedFileExtCollector()
    : fExtListSpecial(std::make_unique<TFastStringList>()),
      fExtListCommon(std::make_unique<TFastStringList>()),
      fFileList(std::make_unique<TFastStringList>()),
      fDirList(std::make_unique<TFastStringList>()) {}

TThreadedFileExtCollector::~TThreadedFileExtCollector() {
    OnFinished = nullptr;
    Kill();
    FWorker.Release();
}

void TThreadedFileExtCollector::ProcessDirectory(const QString& aRootDir) {
    if (fIsProcessing) return;
    fRootDir = aRootDir;
    fIsProcessing = true;
    FWorker.Hold(nullptr);
    // The worker is already running when make_unique returns. Its completion needs the main
    // thread, so with this method called there, DoFinished cannot clear fThread before it is set
    // below.
    auto worker = std::make_unique<TFileExtCollectorThread>(
        aRootDir, fExtListCommon.get(), fExtListSpecial.get(), fFileList.get(), fDirList.get(),
        [this](TThread* Worker) { FWorker.Finishing(Worker, [this] { DoFinished(); }); }, Ticks);
    fThread = worker.get();
    FWorker.Hold(std::move(worker));
}

void TThreadedFileExtCollector::Kill() {
    if (fThread) fThread->Kill();
}

void TThreadedFileExtCollector::WaitFor() {
    FWorker.WaitFor();
}

void TThreadedFileExtCollector::DoFinished() {
    // The state is reset before the handler runs, and no member is touched after it, because the
    // handler may free the collector.
    fIsProcessing = false;
    fThread = nullptr;
    if (!OnFinished) return;
    try {
        OnFinished(this);
    } catch (...) {
    }
}
