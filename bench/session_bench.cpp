// session_bench
// A registry scan session of the five registry-wide crawls (modules 100 to
// 104) with its end-of-session pipeline, on a generated machine of 40,000
// keys and 120,000 values: seconds and findings per second. Beside it, in
// the same run, one thread doing the same walks (the same ignore lists) and
// the same analyzer calls on key names, value data and value names, without
// events, threads or pipeline; and the five module threads alone, without
// the engine, to tell the threads' share from the engine's. The session is
// also given less the pauses the engine and its last thread are made to take,
// which do not shrink with the machine. SESSION_BENCH_SCALE=10 makes a machine
// ten times larger.
//
// session_bench --wizard: the wizard's session instead (its modules, 2 to 13
// but 7 and then the five crawls, its options and the build's data files in
// its settings folder) on the same machine, beside the crawl session alone
// with the same options and the targeted modules alone, in the same run.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

#include "bench_figures.h"
#include "bench_machine.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/reg_iterator.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/threads.h"
#include "support/hivescrub/wizard_scan.h"

namespace {

constexpr int kRuns = 5;
constexpr TSafetySetting kSafety = ssDefault;

struct TSetUp {
    std::unique_ptr<THiveScrubIgnoreListBuilder> Builder;
    std::unique_ptr<TRegistryDataAnalyzer> Analyzer;
    std::unique_ptr<TRegistryErrorVerificator> Verifier;
    TScanOptions Options;
};

void MakeSetUp(TSetUp& S) {
    S.Builder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
    S.Builder->SetSafetySetting(kSafety);
    S.Builder->BuildLists();
    S.Options.Windows64bits = true;
    S.Options.SafetySetting = kSafety;
    S.Options.DateFormat = QStringLiteral("DD.MM.YYYY");
    S.Options.RunMode = 2;
    S.Analyzer = std::make_unique<TRegistryDataAnalyzer>();
    S.Analyzer->SetHSILB(S.Builder.get());
    S.Analyzer->SetOptions(S.Options);
    S.Verifier = std::make_unique<TRegistryErrorVerificator>(S.Builder.get());
}

// One session to its end, served as the program's message loop would.
// StartUpNs: from Start until the last module thread was started, nearly all
// of it the fixed pauses the engine makes while it creates its threads.
int RunSession(TSetUp& S, qint64& StartUpNs) {
    TFastRegistryCache accessorCache;
    THiveScrubEngine engine(S.Verifier.get(), S.Analyzer.get(), S.Builder.get());
    engine.SetSafetySettings(kSafety);
    engine.SetOptions(S.Options, 0, QString(), nullptr, nullptr, &accessorCache, S.Analyzer.get());
    TCleanerLanguage lang;
    lang.N_A = QStringLiteral("n/a");
    lang.RegKey = QStringLiteral("Registry key");
    for (int i = kFirstCleanerItem; i <= kLastCleanerItem; ++i)
        lang.Reg_C_Misc[std::size_t(i)] = QStringLiteral("item %1").arg(i);
    engine.SetLang(lang);
    int findings = 0;
    bool ended = false;
    engine.OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx&) { ++findings; };
    QEventLoop loop;
    engine.OnTerminateEx = [&](void*, const QString&, int, int) {
        ended = true;
        loop.quit();
    };
    QElapsedTimer sinceStart;
    sinceStart.start();
    const bool trace = qEnvironmentVariableIsSet("SESSION_BENCH_TRACE");
    StartUpNs = 0;
    engine.OnDebugEvent = [&](void*, const QString&, int, const QString& Line) {
        if (Line.startsWith(QLatin1String("Thread of module"))) StartUpNs = sinceStart.nsecsElapsed();
        if (trace)
            std::printf("  %8lld ms  %s\n", static_cast<long long>(sinceStart.elapsed()), qPrintable(Line));
    };
    TIntList modules;
    for (int module = 100; module <= 104; ++module) modules.add(module);
    engine.Start(&modules, QStringLiteral("B1"));
    // Served as the program serves it: the main thread sleeps in Qt's event
    // loop, woken for every hand-over of a worker (a Synchronize call writes to
    // an event counter the loop watches) and for its own queued calls.
    if (!ended) loop.exec();
    WaitForRunningThreads();
    return findings;
}

// The five module threads alone, without the engine: their findings counted
// as they are handed over, nothing else listened to.
int RunThreads(TSetUp& S) {
    TFastRegistryCache accessorCache;
    TScanOptions options;
    CopyTScanOptions(options, S.Options);
    options.Do64BitRegistry = rsBothViews;
    int findings = 0, running = 0;
    std::vector<std::shared_ptr<TThreadEndSignal>> ends;
    for (int module = 100; module <= 104; ++module) {
        options.ScanModule = module;
        THiveScrub* thread = THiveScrub::Create(module - 100, QStringLiteral("T1"), options, &accessorCache,
                                                S.Analyzer.get(), S.Builder.get());
        thread->OnAddNewItem = [&](TThread*, const QString&, const TRegistryError&) { ++findings; };
        thread->OnTerminate = [&](TThread*, const QString&, int) { --running; };
        ends.push_back(thread->EndSignal());
        ++running;
        thread->Start();
    }
    // Their hand-overs are served while the main thread waits for their end.
    WaitForRunningThreads();
    for (const auto& end : ends) end->Wait();
    return findings;
}

// The same walks and verdicts on this thread alone.
int RunPlain(TSetUp& S) {
    TFastRegistryCache accessorCache;
    TRegistryDataAnalyzer analyzer;
    analyzer.CopyFrom(*S.Analyzer);
    analyzer.SetOptions(S.Options);
    TStringList ignoreKeys, keyIgnoreWords, ignoreWords;
    S.Builder->GetRegIteratorIgnoreKeys(ignoreKeys, keyIgnoreWords, false);
    int findings = 0;
    for (int module = 100; module <= 104; ++module) {
        TRegIterator walker(&ignoreKeys, &keyIgnoreWords, &ignoreWords, nullptr,
                            {dpEntryNames, dpStringValues}, &accessorCache);
        walker.OnKey = [&](const QString& Key) {
            if (Key.size() <= 1) return;
            const qsizetype slash = Key.size() >= 3 ? Key.lastIndexOf(u'\\', Key.size() - 3) : -1;
            QString top = slash < 0 ? Key : Key.mid(slash + 1);
            if (top.endsWith(u'\\')) top.chop(1);
            if (analyzer.AnalyzeData(top, false).Filename == arInvalid) ++findings;
        };
        walker.OnEntry = [&](const QString&, const QString& Entry, const QString& Value) {
            bool found = false;
            if (!Value.isEmpty()) found = analyzer.AnalyzeData(Value, true).Filename == arInvalid;
            if (!found && !Entry.isEmpty()) found = analyzer.AnalyzeData(Entry, true).Filename == arInvalid;
            if (found) ++findings;
        };
        walker.Start(CrawlRootOfModule(module), rsBothViews);
    }
    return findings;
}

// The medians of kRuns rounds, each round one thread, the module threads and
// one session in turn, so that all three meet the same load of the machine.
// The session is also given less its start-up pauses (each run's own).
struct TFigures {
    double PlainMs = 0, ThreadsMs = 0, SessionMs = 0, LessPausesMs = 0, PausesMs = 0;
    int PlainFindings = 0, ThreadFindings = 0, SessionFindings = 0;
};

TFigures Measure(TSetUp& S) {
    TFigures f;
    std::vector<qint64> plain, threads, session, less, pauses;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        f.PlainFindings = RunPlain(S);
        plain.push_back(timer.nsecsElapsed());
        timer.restart();
        f.ThreadFindings = RunThreads(S);
        threads.push_back(timer.nsecsElapsed());
        qint64 startUp = 0;
        timer.restart();
        f.SessionFindings = RunSession(S, startUp);
        const qint64 elapsed = timer.nsecsElapsed();
        session.push_back(elapsed);
        less.push_back(elapsed - startUp);
        pauses.push_back(startUp);
    }
    f.PlainMs = Median(plain);
    f.ThreadsMs = Median(threads);
    f.SessionMs = Median(session);
    f.LessPausesMs = Median(less);
    f.PausesMs = Median(pauses);
    return f;
}

// --- The wizard's session ------------------------------------------------------

// One session of Modules with the wizard's set-up, served as in RunSession;
// the engine's pauses while it creates and starts the threads go to Pauses.
int RunWizardModules(TWizardScan& Scan, const QList<int>& Modules, std::vector<qint64>& Pauses) {
    TFastRegistryCache accessorCache;
    const std::unique_ptr<THiveScrubEngine> engine = Scan.NewEngine(accessorCache);
    int findings = 0;
    bool ended = false;
    engine->OnAddNewItem = [&](void*, const QString&, const QString&, const TRegistryErrorEx&) {
        ++findings;
    };
    engine->OnTerminateEx = [&](void*, const QString&, int, int) { ended = true; };
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 startUp = 0;
    engine->OnDebugEvent = [&](void*, const QString&, int, const QString& Line) {
        if (Line.startsWith(QLatin1String("Thread of module"))) startUp = sinceStart.nsecsElapsed();
    };
    TIntList modules;
    for (int module : Modules) modules.add(module);
    engine->Start(&modules, QStringLiteral("W1"));
    QElapsedTimer pumped;
    pumped.start();
    while (!ended || RunningThreadCount() > 0) {
        if (CheckSynchronize()) continue;
        if (pumped.elapsed() >= 5) {
            QCoreApplication::processEvents();
            pumped.restart();
        }
        std::this_thread::yield();
    }
    Pauses.push_back(startUp);
    return findings;
}

// The wizard's list beside the crawl session alone and the targeted modules
// alone, each with the wizard's options; Root is the machine's folder.
int WizardFigures(const QString& Root) {
    const QString settings = Root + QStringLiteral("/drive_c/Program Files/Vexlo/Settings/");
    if (!QDir().mkpath(settings) ||
        !QFile::copy(QStringLiteral(VEXLO_META_DB_XDAT), settings + QStringLiteral("MetaDB.xdat")) ||
        !QFile::copy(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT),
                     settings + QStringLiteral("HistoryCleaner.xdat")))
        return 1;
    TWizardScan scan(true);
    scan.GiveCommonExtensions();
    QList<int> crawls, targeted;
    for (int module : WizardModules()) (module >= 100 ? crawls : targeted) << module;
    std::printf("\n== the wizard's session (modules 2-6, 8-13, 100-104), ssSafest, with its pipeline ==\n");
    int wizardFindings = 0, crawlFindings = 0, targetedFindings = 0;
    std::vector<qint64> wizardPauses, crawlPauses, targetedPauses;
    const double crawlMs = MedianMs(
        kRuns, [&] { return RunWizardModules(scan, crawls, crawlPauses); }, crawlFindings);
    const double wizardMs = MedianMs(
        kRuns, [&] { return RunWizardModules(scan, WizardModules(), wizardPauses); }, wizardFindings);
    const double targetedMs = MedianMs(
        kRuns, [&] { return RunWizardModules(scan, targeted, targetedPauses); }, targetedFindings);
    const auto line = [](const char* Name, double Ms, int Findings) {
        std::printf("%-44s %8.2f s  %8d findings  %10.0f findings/s\n", Name, Ms / 1000, Findings,
                    Findings / (Ms / 1000));
    };
    line("the wizard's session", wizardMs, wizardFindings);
    line("the crawl session alone (100-104)", crawlMs, crawlFindings);
    line("the targeted modules alone (2-6, 8-13)", targetedMs, targetedFindings);
    std::printf(
        "  (the engine pauses while it creates and starts its threads: %.2f s of the wizard's session,\n"
        "   %.2f s of the crawl session; each thread then waits its number times its module in ms)\n",
        Median(wizardPauses) / 1000, Median(crawlPauses) / 1000);
    Report("wizard's session", wizardMs, "crawl session alone", crawlMs);
    std::printf("aim: the wizard's session within 1.5x the crawl session\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetMainThread();
    // An optional divisor makes a smaller machine (for a profiler's run),
    // SESSION_BENCH_SCALE=N one N times larger.
    const int divisor = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 1;
    const int scale = qMax(1, qEnvironmentVariableIntValue("SESSION_BENCH_SCALE"));
    QTemporaryDir folder;
    if (!LayOutBenchMachine(folder.path(), QString())) return 1;
    std::printf("generating a machine of %d keys and %d values\n", 40000 * scale / divisor,
                120000 * scale / divisor);
    const auto write = [&](const char* File, const QByteArray& Text) {
        QFile file(folder.filePath(QLatin1String(File)));
        return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
    };
    if (!write("system.reg", GeneratedHive("REGISTRY\\\\Machine", 36000 * scale / divisor, 3, 1)) ||
        !write("user.reg",
               GeneratedHive("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000", 3600 * scale / divisor, 3, 2)) ||
        !write("userdef.reg", GeneratedHive("REGISTRY\\\\User\\\\.Default", 400 * scale / divisor, 3, 3)))
        return 1;
    auto machine = OpenBenchMachine(folder.path());
    if (!machine) return 1;
    Detect64bitWindows();
    if (argc > 1 && QByteArray(argv[argc - 1]) == "--wizard") {
        const int result = WizardFigures(folder.path());
        SetCurrentMachine(nullptr);
        return result;
    }

    TSetUp setUp;
    MakeSetUp(setUp);
    // For a profiler: one run of one part alone ("session", "threads" or "plain"),
    // after one untimed walk when SESSION_BENCH_WARM is set.
    const QByteArray only = qgetenv("SESSION_BENCH_ONLY");
    if (!only.isEmpty()) {
        // The first walk of a process fills the machine's caches: the part
        // timed meets them warm, as it does in the rounds of the figures.
        if (qEnvironmentVariableIsSet("SESSION_BENCH_WARM")) RunPlain(setUp);
        qint64 startUp = 0;
        QElapsedTimer timer;
        timer.start();
        const int findings = only == "plain"     ? RunPlain(setUp)
                             : only == "threads" ? RunThreads(setUp)
                                                 : RunSession(setUp, startUp);
        std::printf("%s alone: %.2f s, %d findings\n", only.constData(), timer.nsecsElapsed() / 1e9,
                    findings);
        SetCurrentMachine(nullptr);
        return 0;
    }
    std::printf("\n== crawl session of modules 100 to 104, %s, with its pipeline ==\n", "ssDefault");
    const TFigures f = Measure(setUp);
    const double plainMs = f.PlainMs, threadsMs = f.ThreadsMs, sessionMs = f.SessionMs;
    const double sessionLessPausesMs = f.LessPausesMs, pausesMs = f.PausesMs;
    const int plainFindings = f.PlainFindings, threadFindings = f.ThreadFindings;
    const int sessionFindings = f.SessionFindings;
    std::printf("%-44s %8.2f s  %8d findings  %10.0f findings/s\n", "session (threads, events, pipeline)",
                sessionMs / 1000, sessionFindings, sessionFindings / (sessionMs / 1000));
    std::printf("%-44s %8.2f s  %8d findings  %10.0f findings/s\n", "session less its start-up pauses",
                sessionLessPausesMs / 1000, sessionFindings, sessionFindings / (sessionLessPausesMs / 1000));
    std::printf("  (the engine pauses while it creates and starts its threads: %.2f s of this session)\n",
                pausesMs / 1000);
    std::printf("%-44s %8.2f s  %8d findings  %10.0f findings/s\n",
                "the five module threads without the engine", threadsMs / 1000, threadFindings,
                threadFindings / (threadsMs / 1000));
    std::printf("%-44s %8.2f s  %8d raw verdicts  %10.0f verdicts/s\n", "one thread, same walks and verdicts",
                plainMs / 1000, plainFindings, plainFindings / (plainMs / 1000));
    Report("crawl session 100-104", sessionMs, "one thread without events", plainMs);
    Report("crawl session less start-up pauses", sessionLessPausesMs, "one thread without events", plainMs);
    // The HKEY_LOCAL_MACHINE crawl ends last, and its own pauses lie on the
    // session's way too: its staggered start (thread 0: 10 ms), 100 ms before
    // its walk and 500 ms after it.
    constexpr double crawlPausesMs = 10 + 100 + 500;
    std::printf(
        "  (the last crawl's own pauses: %.2f s; the session less every pause it is made to take: %.2f s)\n",
        crawlPausesMs / 1000, (sessionLessPausesMs - crawlPausesMs) / 1000);
    Report("crawl session less every prescribed pause", sessionLessPausesMs - crawlPausesMs,
           "one thread without events", plainMs);
    Report("module threads 100-104, no engine", threadsMs, "one thread without events", plainMs);
    std::printf("aim: the session within 2x of the one thread\n");
    SetCurrentMachine(nullptr);
    return 0;
}
