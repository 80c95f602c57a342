/*
 * Estimates the health of a system: it walks four registry roots on threads, judges every key,
 * value name and value text not on the ignore list, counts temporary files and passes on the file
 * paths found on the chosen drives. SetSettings must come before Start, because Start reads the
 * folders, drives and ignore words stored there. The threads then deliver their results through
 * the Walker and FileCache handlers, which change the shared counters without a lock, so they
 * belong on the main thread. Each thread that ends leads to ProgressStep, and the last piece of
 * work to finish leads to Complete. The destructor stops and waits for all threads, since their
 * handlers hold a pointer to this object.
 */
#include "hivescrub/system_health_analyzer.h"

#include <exception>

#include "foundation/assert_unit.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "hivescrub/current_user_key.h"
#include "hivescrub/file_cache_creator.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/threaded_reg_iterator.h"
#include "platform/clock.h"
#include "platform/files_find.h"
#include "platform/win_file_types.h"

// Slot i of FRegIterators walks root i. The roots overlap in Windows: HKEY_CURRENT_USER is a
// branch of HKEY_USERS, and HKEY_CLASSES_ROOT merges in the user's Software\Classes, so
// CountedElsewhere keeps such findings from being summed twice.
const std::array<QString, 4> kSystemHealthRoots = {
    QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_CURRENT_USER"),
    QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("HKEY_USERS")};

namespace {

// An empty path stays empty, which SaveJunkData relies on to recognise that there is no cache
// folder; a lone backslash would mean the root of the current drive.
QString WithBackslash(const QString& Dir) {
    if (Dir.isEmpty() || Dir.endsWith(u'\\')) return Dir;
    return Dir + u'\\';
}

void AppendLines(TStringList& Target, const TStringList* Source) {
    if (!Source) return;
    for (int i = 0; i < Source->Count(); ++i) Target.Add(Source->Strings(i));
}

// Duplicates are dropped on Add only while the list is sorted, and with letter case ignored
// "C:\Temp" and "c:\temp" are one line.
void MakeSortedSet(TStringList& List) {
    List.SetCaseSensitive(false);
    List.SetDuplicates(dupIgnore);
    List.SetSorted(true);
}

// Only the text from the last dot on is tested: "a.tmp.bak" gives ".bak" and is refused, while
// "setup.~1" gives ".~1" and is accepted.
bool IsTempFileName(const QString& Name) {
    const QString lower = Name.toLower();
    const qsizetype dot = lower.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : lower.mid(dot);
    return ext == u".tmp" || ext == u".temp" || ext == u".gid" || ext == u".chk" || ext.contains(u".~");
}

}  // namespace

// REV and RDA are copied into objects of this analyzer's own, and either may be null. Without
// HSILB both key ignore lists stay empty.
TSystemHealthAnalyzer::TSystemHealthAnalyzer(const TRegistryErrorVerificator* REV, TRegistryDataAnalyzer* RDA,
                                             THiveScrubIgnoreListBuilder* HSILB, const QString& CacheDir)
    : FREV(std::make_unique<TRegistryErrorVerificator>(HSILB)),
      FRDA(std::make_unique<TRegistryDataAnalyzer>()),
      FJunkData(std::make_unique<TIntStringList>(false)),
      FCacheDir(WithBackslash(CacheDir)),
      FRegistryCache(std::make_unique<TRegistryCache>()),
      FHSILB(HSILB),
      FFilenameExtracator(std::make_unique<TFilenameExtractor>()) {
    if (REV) FREV->CopyFrom(*REV);
    if (RDA) FRDA->CopyFrom(*RDA);
    // Done while the lists are still empty, so that lines added later by SetSettings are sorted
    // and deduplicated as they come.
    for (TStringList* list : {&FSearchDirs, &FTempDirs, &FProgramDirs, &FCommonFileExts})
        MakeSortedSet(*list);
    if (FHSILB) FHSILB->GetSysHealthCheckIgnoreKeys(FIgnoreKeysSL, FKeyIgnoreWordsSL);
}

TSystemHealthAnalyzer::~TSystemHealthAnalyzer() {
    // From here on every handler returns at once and no event is raised;
    // the threads' calls still queued are served (unrun) while we wait.
    FDestroying = true;
    // All walkers are told to stop before the first one is waited for, so they wind down together.
    // A slot is null if its walker was never created.
    for (auto& walker : FRegIterators)
        if (walker) walker->Kill();
    // The file-cache threads are reached through their end signals only: one
    // whose end was never handed over (at the end of the run) may be gone.
    FCacheCreatorThreads.fill(nullptr);
    for (const auto& end : FCacheCreatorEnds) {
        end->Kill();
        end->Detach();
    }
    // Each walker's destructor waits for its thread, serving every thread's calls.
    for (auto& walker : FRegIterators) walker.reset();
    for (const auto& end : FCacheCreatorEnds) end->Wait();
}

// The lists grow with each call, whereas the drives and the configuration folder are replaced. A
// null list adds nothing.
void TSystemHealthAnalyzer::SetSettings(const TStringList* SearchDirs, const TStringList* TempDirs,
                                        const QString& Drives, const QString& ConfigDir,
                                        const TStringList* ProgramDirs, const TStringList* IgnoreWords) {
    AppendLines(FSearchDirs, SearchDirs);
    AppendLines(FTempDirs, TempDirs);
    AppendLines(FProgramDirs, ProgramDirs);
    // A letter given twice would list its drive twice; digits and other
    // characters name no drive.
    FDrives.clear();
    // "C1cD" becomes "cd": the digit is skipped and the second c is already there.
    for (QChar c : Drives) {
        const QChar letter = c.toLower();
        if (letter >= u'a' && letter <= u'z' && !FDrives.contains(letter)) FDrives += letter;
    }
    FConfigDir = ConfigDir;
    AppendLines(FIgnoreWordsSL, IgnoreWords);
    // Comes after the words are appended, so the matcher is set up from the full list.
    FIgnoreList.SetData(&FIgnoreWordsSL, false);
}

void TSystemHealthAnalyzer::Debug(const QString& Text) {
    if (!FDestroying && OnDebugEvent) OnDebugEvent(this, FSessionID, Text, 0);
}

void TSystemHealthAnalyzer::Start() {
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true, QStringLiteral("TSystemHealthAnalyzer.Start")))
        return;
    FRegErrors = 0;
    FRegErrorSeveritySum = 0;
    FTempFiles = 0;
    FMaxThreads = 0;
    FHiveScrubThreadsRunning = 0;
    FCacheCreatorThreadsRunning = 0;
    FKilled = false;
    FTempFilesCounted = false;
    FCompleted = false;

    // Each of the three steps has its own try block, so one that fails is reported through Debug
    // and the others still run and the analysis can still complete.
    try {
        StartWalkers();
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Registry analysis not started: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Debug(QStringLiteral("Registry analysis not started"));
    }
    try {
        StartFileCacheThreads();
    } catch (const std::exception& e) {
        Debug(QStringLiteral("File analysis not started: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Debug(QStringLiteral("File analysis not started"));
    }
    // The sum grows folder by folder, so a failure here keeps the counts of the folders already
    // done.
    try {
        CountAllTempFiles();
    } catch (const std::exception& e) {
        Debug(QStringLiteral("Temporary files not counted: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        Debug(QStringLiteral("Temporary files not counted"));
    }
    // Until this flag is set ProgressStep cannot complete the run, even if every thread started so
    // far has ended. The call below completes it when no thread is left or none was started.
    FTempFilesCounted = true;
    ProgressStep();
}

void TSystemHealthAnalyzer::StartWalkers() {
    // Needed before the first walker starts, as CountedElsewhere compares each reported key with
    // it.
    FCurrentUserKey = DetectCurrentUserKey();
    for (std::size_t i = 0; i < kSystemHealthRoots.size(); ++i) {
        auto walker =
            std::make_unique<TThreadedRegIterator>(&FIgnoreKeysSL, &FKeyIgnoreWordsSL, &FIgnoreWordsSL,
                                                   nullptr, TDataPull{dpEntryNames, dpStringValues});
        // The cache and the counts name a key both views share once, as the 64-bit view does.
        walker->SetSharedKeysOnce(true);
        walker->OnKey_Sync = [this](const QString& Key) { WalkerKey(Key); };
        walker->OnEntry_Sync = [this](const QString& Key, const QString& Entry, const QString& Value) {
            WalkerEntry(Key, Entry, Value);
        };
        walker->OnDone_Sync = [this](TThreadedRegIterator*) { WalkerDone(); };
        // Stored before it is started, so the destructor can reach it even if the start throws.
        // The counters rise only after a successful start: if the third start throws, two walkers
        // are counted and the run ends with those two.
        FRegIterators[i] = std::move(walker);
        FRegIterators[i]->StartIteration(kSystemHealthRoots[i], rsBothViews);
        ++FHiveScrubThreadsRunning;
        ++FMaxThreads;
    }
}

void TSystemHealthAnalyzer::StartFileCacheThreads() {
    if (FDrives.isEmpty()) return;
    std::vector<TFileCacheCreator*> created;
    for (QChar letter : FDrives) {
        // Drives beyond the limit are left out, in the order the letters were given.
        if (int(created.size()) >= kMaxFileCacheThreads) break;
        TFileCacheCreator* thread = TFileCacheCreator::Create(QString(letter) + QStringLiteral(":\\"));
        thread->OnTerminate = [this](TThread* Sender) { FileCacheTerminate(Sender); };
        thread->OnScreenUpdate = [this](TThread*) { FileCacheScreenUpdate(); };
        thread->OnAddFiles = [this](TThread*, const TStringList& Files) { FileCacheAddFiles(Files); };
        created.push_back(thread);
    }
    // The end signal is stored before the thread runs, because the thread may free itself at any
    // time after its last hand-over. Raising the counters after Start is sound, since
    // FileCacheTerminate runs on this same main thread and cannot come in between.
    for (std::size_t i = 0; i < created.size(); ++i) {
        FCacheCreatorThreads[i] = created[i];
        FCacheCreatorEnds.push_back(created[i]->EndSignal());
        created[i]->Start();
        ++FCacheCreatorThreadsRunning;
        ++FMaxThreads;
    }
}

void TSystemHealthAnalyzer::CountAllTempFiles() {
    for (int i = 0; i < FTempDirs.Count(); ++i) FTempFiles += CountTempFiles(FTempDirs[i], 1);
}

// MaxSubDirs is the number of levels still to enter: called with 1, it counts the folder and its
// direct sub-folders, which get 0 and go no deeper. A missing or unreadable folder counts 0.
int TSystemHealthAnalyzer::CountTempFiles(const QString& Dir, int MaxSubDirs) const {
    if (Dir.isEmpty() || !SafeDirectoryExists(Dir)) return 0;
    const QString dir = WithBackslash(Dir);
    // An ignored folder drops out with everything below it.
    if (FIgnoreList.Query(dir)) return 0;
    TFolderWalk walk;
    if (!walk.Open(dir)) return 0;
    int count = 0;
    for (const TWalkEntry& entry : walk.Entries()) {
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (entry.Name == u"." || entry.Name == u"..") continue;
            // A link or junction could lead to files outside this folder or back up the tree.
            if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            if (MaxSubDirs > 0) count += CountTempFiles(dir + entry.Name, MaxSubDirs - 1);
        } else if (IsTempFileName(entry.Name) && !FIgnoreList.Query(dir + entry.Name)) {
            ++count;
        }
    }
    return count;
}

// Accepts text that looks like a path but from which the extractor gets no file name. The cheap
// tests come first and the extraction last.
bool TSystemHealthAnalyzer::IsGoodJunkData(const QString& Text) {
    if (!FFilenameExtracator) return false;
    if (Text.size() < kJunkDataMinLength) return false;
    if (Text.contains(QChar(0)) || Text.contains(u'\r')) return false;
    const bool hasColon = Text.contains(u':');
    const bool hasPercent = Text.contains(u'%');
    if (!hasColon && !hasPercent && !Text.contains(u'.') && !Text.contains(u'\\') && !Text.contains(u'/'))
        return false;
    // A plain registry path such as "HKEY_CLASSES_ROOT\.txt" passes the test above through its
    // backslash and dot, but is refused here.
    if (Text.contains(QLatin1String("HKEY_"), Qt::CaseInsensitive) && !hasColon && !hasPercent) return false;
    TStringList names;
    return FFilenameExtracator->ExtractFilenames(Text, names) == 0;
}

// Matches the base key itself or anything below it. Because of the added backslash a sibling whose
// name merely begins the same does not match, which is why the "_Classes" key needs a test of its
// own.
bool TSystemHealthAnalyzer::CountedElsewhere(const QString& Key) const {
    const auto under = [&Key](const QString& Base) {
        return !Base.isEmpty() && (Key.compare(Base, Qt::CaseInsensitive) == 0 ||
                                   Key.startsWith(Base + u'\\', Qt::CaseInsensitive));
    };
    return under(FCurrentUserKey) ||
           under(FCurrentUserKey.isEmpty() ? QString() : FCurrentUserKey + QStringLiteral("_Classes")) ||
           under(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"));
}

// Returns whether the text is invalid, whatever Counted says: with Counted false the sums stay as
// they are, but the caller still puts the key into the registry cache.
bool TSystemHealthAnalyzer::Judge(const QString& Text, bool Counted) {
    const DWORD started = GetTickCount();
    if (OnJudging) OnJudging(Text);
    const TAnalyzerResult verdict = FRDA->AnalyzeData(Text);
    const DWORD took = TicksElapsed(started);
    if (verdict.Filename == arInvalid) {
        if (Counted) {
            ++FRegErrors;
            FRegErrorSeveritySum += kInvalidSeverity;
        }
        return true;
    }
    // Reached by texts not judged invalid; the slow ones are kept with their time in milliseconds
    // for SaveJunkData.
    if (took > kSlowJudgementMs && IsGoodJunkData(Text)) FJunkData->Add(Text, int(took));
    return false;
}

void TSystemHealthAnalyzer::WalkerKey(const QString& Key) {
    if (FDestroying) return;
    SmartUpdate();
    // Read again because the flag may have changed while SmartUpdate ran.
    if (FDestroying) return;
    if (FIgnoreList.Query(Key)) return;
    if (Judge(Key, !CountedElsewhere(Key))) FRegistryCache->AddKey(Key);
}

void TSystemHealthAnalyzer::WalkerEntry(const QString& Key, const QString& Entry, const QString& Value) {
    if (FDestroying) return;
    SmartUpdate();
    if (FDestroying) return;
    // One ignored part is enough to pass over the whole entry.
    if (FIgnoreList.Query(Key) || FIgnoreList.Query(Entry) || FIgnoreList.Query(Value)) return;
    const bool counted = !CountedElsewhere(Key);
    bool invalid = Judge(Entry, counted);
    // Judge stands first so that it runs even when the name was already invalid. If both are
    // invalid and counted, FRegErrors rises by 2 while the key is added once.
    invalid = Judge(Value, counted) || invalid;
    if (invalid) FRegistryCache->AddKey(Key);
}

void TSystemHealthAnalyzer::WalkerDone() {
    if (FDestroying) return;
    --FHiveScrubThreadsRunning;
    ProgressStep();
}

void TSystemHealthAnalyzer::FileCacheAddFiles(const TStringList& Files) {
    if (FDestroying) return;
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                  QStringLiteral("TSystemHealthAnalyzer.FileCacheAddFiles")))
        return;
    if (OnAddFileCacheFiles) OnAddFileCacheFiles(this, Files);
}

void TSystemHealthAnalyzer::FileCacheScreenUpdate() {
    if (FDestroying) return;
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                  QStringLiteral("TSystemHealthAnalyzer.FileCacheScreenUpdate")))
        return;
    if (OnScreenUpdate) OnScreenUpdate(this);
}

void TSystemHealthAnalyzer::FileCacheTerminate(TThread* Sender) {
    if (FDestroying) return;
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                  QStringLiteral("TSystemHealthAnalyzer.FileCacheTerminate")))
        return;
    // The thread frees itself once this returns: forget it, keep its end signal.
    for (TFileCacheCreator*& thread : FCacheCreatorThreads)
        if (thread && static_cast<TThread*>(thread) == Sender) thread = nullptr;
    --FCacheCreatorThreadsRunning;
    ProgressStep();
}

void TSystemHealthAnalyzer::ProgressStep() {
    if (FDestroying) return;
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true,
                  QStringLiteral("TSystemHealthAnalyzer.ProgressStep")))
        return;
    const int running = FHiveScrubThreadsRunning + FCacheCreatorThreadsRunning;
    int progress = 0;
    // With 6 threads and 5 still running, 83.3 + 0.5 is cut to 83 and the progress is 17. With no
    // threads at all it stays 0, even though the run may complete right below.
    if (FMaxThreads > 0) progress = 100 - int((100.0 * running) / FMaxThreads + 0.5);
    if (OnProgress) OnProgress(progress);
    // The progress handler may have led to the teardown of this object.
    if (FDestroying) return;
    if (FHiveScrubThreadsRunning <= 0 && FCacheCreatorThreadsRunning <= 0 && FTempFilesCounted) Complete();
}

void TSystemHealthAnalyzer::Complete() {
    if (FCompleted) return;
    // Set before any event is raised, so a handler that leads back to ProgressStep cannot complete
    // the run a second time.
    FCompleted = true;
    // The receiver gets a plain pointer; the cache remains owned by the analyzer.
    if (OnSysCacheCreated) OnSysCacheCreated(FRegistryCache.get());
    SaveJunkData();
    if (!FDestroying && OnAnalyzisDone) OnAnalyzisDone(FRegErrors, FRegErrorSeveritySum, FTempFiles);
}

void TSystemHealthAnalyzer::SaveJunkData() {
    // No cache folder, or one that is not there: nothing is written and
    // nothing said. A failed write keeps the file that was there.
    if (FCacheDir.isEmpty() || !SafeDirectoryExists(FCacheDir)) return;
    TStringList slowest;
    // The selection is made before the sorting, which would lose the ranking. Lines differing only
    // in letter case then merge, so fewer than kMaxJunkLines may be written.
    FJunkData->GetTopLines(kMaxJunkLines, slowest);
    TStringList sorted;
    MakeSortedSet(sorted);
    sorted.AddStrings(slowest);
    TFastIniFileEx ini;
    ini.AddList(QStringLiteral("JunkData"), QStringLiteral("0"), sorted);
    const int result =
        ini.SaveToFile(FCacheDir + QStringLiteral("JD.dat"), ProtectedIniFilePassword(pifJunkData), true);
    if (result != 0) Debug(QStringLiteral("JD.dat not written (%1)").arg(result));
}
