// first_run_bench
// The first-run analysis on a generated machine of 40,000 keys and 120,000
// values with a drive C: of 50,000 files: seconds until OnAnalyzisDone.
// Beside it, in the same run, one thread doing the same four walks (the same
// ignore lists), the same analyzer calls on key paths, value names and value
// texts, and the same listing of the drive, without threads or hand-overs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/file_cache_creator.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/reg_iterator.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/system_health_analyzer.h"
#include "platform/files_find.h"
#include "platform/threads.h"
#include "platform/win_file_types.h"

namespace {

constexpr int kRuns = 3;
// The drive holds 500 x (50 + 2 x 25) = 50,000 files.
constexpr int kApps = 500;
constexpr int kFilesPerApp = 50;
constexpr int kSubFolders = 2;
constexpr int kFilesPerSubFolder = 25;

// Analyzer and Verifier are given a raw pointer to the builder. Members are destroyed in reverse
// order, so Builder has to stay first to outlive them.
struct TSetUp {
    std::unique_ptr<THiveScrubIgnoreListBuilder> Builder;
    std::unique_ptr<TRegistryDataAnalyzer> Analyzer;
    std::unique_ptr<TRegistryErrorVerificator> Verifier;
};

// The safety setting comes before BuildLists, and the lists are built before the analyzer and the
// verifier receive the builder. Options and builder use the same ssDefault setting.
void MakeSetUp(TSetUp& S) {
    S.Builder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
    S.Builder->SetSafetySetting(ssDefault);
    S.Builder->BuildLists();
    TScanOptions options;
    options.Windows64bits = true;
    options.SafetySetting = ssDefault;
    options.RunMode = 2;
    S.Analyzer = std::make_unique<TRegistryDataAnalyzer>();
    S.Analyzer->SetHSILB(S.Builder.get());
    S.Analyzer->SetOptions(options);
    S.Verifier = std::make_unique<TRegistryErrorVerificator>(S.Builder.get());
}

// Errors counts findings, not keys: one value can add two, for its name and for its text.
struct TFigures {
    int Errors = 0;
    int Files = 0;
};

// The analysis to OnAnalyzisDone, served as the program's message loop would.
TFigures RunAnalysis(TSetUp& S) {
    TFigures f;
    // done and f have neither lock nor atomic, so the callbacks that change them must run on this
    // thread, from inside the serving loop below.
    bool done = false;
    TSystemHealthAnalyzer analyzer(S.Verifier.get(), S.Analyzer.get(), S.Builder.get(), QString());
    analyzer.SetSettings(nullptr, nullptr, QStringLiteral("c"), QString(), nullptr, nullptr);
    // Files arrive in batches, so the counts are added up. Both callbacks are set before Start so
    // that no early hand-over is lost.
    analyzer.OnAddFileCacheFiles = [&](TSystemHealthAnalyzer*, const TStringList& Files) {
        f.Files += Files.Count();
    };
    analyzer.OnAnalyzisDone = [&](int Errors, int, int) {
        f.Errors = Errors;
        done = true;
    };
    analyzer.Start();
    QElapsedTimer pumped;
    pumped.start();
    while (!done) {
        // After a served hand-over the loop goes round at once, which tests done again and takes
        // the next one without waiting.
        if (CheckSynchronize()) continue;
        // Qt's events are served at most about every 5 ms, so that polling them does not weigh on
        // the measured time.
        if (pumped.elapsed() >= 5) {
            QCoreApplication::processEvents();
            pumped.restart();
        }
        // Yields instead of sleeping: a new hand-over is noticed quickly, at the price of keeping
        // this thread busy.
        std::this_thread::yield();
    }
    return f;
}

// The file cache's listing of one drive on this thread, by the same rules.
void ListPlain(const QString& Dir, int Depth, int& Files) {
    // Calls itself for each subfolder and adds to the one Files counter. A folder that does not
    // exist or cannot be opened adds nothing.
    if (!SafeDirectoryExists(Dir)) return;
    // Lower case makes the word test below independent of case, and the closing backslash lets
    // names be appended directly: "C:\Tools" becomes "c:\tools\".
    const QString dir = (Dir.endsWith(u'\\') ? Dir : Dir + u'\\').toLower();
    // The words are searched in the whole path, not as whole names. "c:\templates\" contains
    // "temp" and is left out with everything below it.
    for (const char* word : {"archive", "backup", "back up", "cache", "temp", "copy of"})
        if (dir.contains(QLatin1String(word))) return;
    TFolderWalk walk;
    if (!walk.Open(dir)) return;
    for (const TWalkEntry& entry : walk.Entries()) {
        if (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The walk's "." and ".." entries would recurse without end, and a reparse point could
            // lead back into the tree or out of it.
            if (entry.Name == u"." || entry.Name == u".." ||
                (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            const QString sub = dir + entry.Name;
            // sub carries no closing backslash here; the recursive call adds it.
            if (!FileCacheSkippedFolderName(entry.Name) && FileCacheMayBeAdded(sub, false))
                ListPlain(sub, Depth + 1, Files);
        } else if (FileCacheListedFileName(entry.Name)) {
            const QString path = (dir + entry.Name).toLower();
            if (SafeFileExists(path) && FileCacheMayBeAdded(path, true)) ++Files;
        }
    }
}

// The same walks, verdicts and listing on this thread alone.
TFigures RunPlain(TSetUp& S) {
    TFigures f;
    TRegistryDataAnalyzer analyzer;
    // The verdicts come from a local copy that takes over the set-up's analyzer, so both
    // measurements start from the same configuration.
    analyzer.CopyFrom(*S.Analyzer);
    // GetSysHealthCheckIgnoreKeys fills the first two lists. Nothing is added here to ignoreWords
    // or to ignore; their look-ups are still made as part of the work being timed.
    TStringList ignoreKeys, keyIgnoreWords, ignoreWords;
    S.Builder->GetSysHealthCheckIgnoreKeys(ignoreKeys, keyIgnoreWords);
    TIgnoreList ignore(false);
    // The keys collected are dropped on return; the cache is filled only so that its cost is
    // counted.
    TRegistryCache cache;
    // The roots are walked one after another, and all of them add to the same figures and the same
    // cache.
    for (const QString& root : kSystemHealthRoots) {
        TRegIterator walker(&ignoreKeys, &keyIgnoreWords, &ignoreWords, nullptr,
                            {dpEntryNames, dpStringValues});
        walker.OnKey = [&](const QString& Key) {
            if (ignore.Query(Key)) return;
            if (analyzer.AnalyzeData(Key).Filename == arInvalid) {
                ++f.Errors;
                cache.AddKey(Key);
            }
        };
        walker.OnEntry = [&](const QString& Key, const QString& Entry, const QString& Value) {
            if (ignore.Query(Key) || ignore.Query(Entry) || ignore.Query(Value)) return;
            // Name and text are both judged, even when the name already failed. If both are
            // invalid, Errors grows by 2 but the key is added once.
            bool invalid = analyzer.AnalyzeData(Entry).Filename == arInvalid;
            if (invalid) ++f.Errors;
            if (analyzer.AnalyzeData(Value).Filename == arInvalid) {
                ++f.Errors;
                invalid = true;
            }
            if (invalid) cache.AddKey(Key);
        };
        walker.Start(root, rsBothViews);
    }
    // The listing starts only after the last walk, so its time adds to theirs in full.
    ListPlain(QStringLiteral("c:\\"), 1, f.Files);
    return f;
}

bool MakeDrive(const QString& DriveC) {
    QDir drive(DriveC);
    for (int app = 0; app < kApps; ++app) {
        const QString folder = QStringLiteral("Program Files/App%1").arg(app);
        if (!drive.mkpath(folder)) return false;
        const auto touch = [&](const QString& Path) {
            QFile file(drive.filePath(Path));
            // Both bytes must be accepted, so a full disk stops the set-up instead of leaving
            // empty files.
            return file.open(QIODevice::WriteOnly) && file.write("MZ", 2) == 2;
        };
        for (int i = 0; i < kFilesPerApp; ++i)
            if (!touch(folder + QStringLiteral("/part%1.%2").arg(i).arg(i % 2 ? "dll" : "ini"))) return false;
        for (int s = 0; s < kSubFolders; ++s) {
            const QString sub = folder + QStringLiteral("/bin%1").arg(s);
            if (!drive.mkpath(sub)) return false;
            for (int i = 0; i < kFilesPerSubFolder; ++i)
                if (!touch(sub + QStringLiteral("/tool%1.exe").arg(i))) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Called before any worker exists, because RunAnalysis later serves the hand-overs on this
    // thread.
    SetMainThread();
    QTemporaryDir folder;
    if (!LayOutBenchMachine(folder.path(), QString())) return 1;
    std::printf("generating a machine of 40,000 keys and 120,000 values, and a drive C: of %d files\n",
                kApps * (kFilesPerApp + kSubFolders * kFilesPerSubFolder));
    const auto write = [&](const char* File, const QByteArray& Text) {
        QFile file(folder.filePath(QLatin1String(File)));
        // The file closes when the lambda returns, so each hive is complete on disk before the
        // machine is opened.
        return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    };
    // 36,000 + 3,600 + 400 keys make 40,000, and three values each make 120,000. The text printed
    // above states these totals by hand, so change them together.
    if (!write("system.reg", GeneratedHive("REGISTRY\\\\Machine", 36000, 3, 1)) ||
        !write("user.reg", GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 3600, 3, 2)) ||
        !write("userdef.reg", GeneratedHive("REGISTRY\\\\User\\\\.Default", 400, 3, 3)) ||
        !MakeDrive(folder.filePath("drive_c")))
        return 1;
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;
    Detect64bitWindows();

    // Built once, outside the timings, and used by both measurements, so building the ignore lists
    // is in neither figure.
    TSetUp setUp;
    MakeSetUp(setUp);
    std::printf("\n== first-run analysis: four walkers, one file-cache thread, drive c ==\n");
    TFigures plain, threaded;
    // The single-thread runs go first and meet the colder file caches; taking the median of three
    // keeps one slow first run from deciding the result.
    const double plainMs = MedianMs(
        kRuns, [&] { return RunPlain(setUp); }, plain);
    const double analysisMs = MedianMs(
        kRuns, [&] { return RunAnalysis(setUp); }, threaded);
    // Errors and files are printed for both ways so that a reader can compare them. The program
    // does not compare them itself, and a missed aim does not change the exit code.
    std::printf("%-44s %8.2f s  %8d errors  %8d files\n", "analysis (threads, hand-overs)", analysisMs / 1000,
                threaded.Errors, threaded.Files);
    std::printf("%-44s %8.2f s  %8d errors  %8d files\n", "one thread, same walks, verdicts, listing",
                plainMs / 1000, plain.Errors, plain.Files);
    Report("first-run analysis", analysisMs, "one thread", plainMs);
    std::printf("aim: the analysis within 1.5x of the one thread\n");
    // Cleared while machine is still alive, as it is destroyed only when main returns.
    SetCurrentMachine(nullptr);
    return 0;
}
