// uninstall_bench: the uninstaller runner driving the NSIS-like stand-in
// (welcome, confirm, progress and finish pages) in automatic mode, 20 times,
// each on a fresh Windows 7 machine on the virtual clock. For each run: the
// real time the run took beside the virtual time it covered (the waits of
// the run loop alone are about 20 s), and the run loop's passes; then, per
// pass, the window calls the runner made, by kind. The aim: real time at
// most 1/100 of the virtual time.
//
// Then the same on Wine, where wine, makensis, Xvfb and the agent are there
// (else it says what is missing and skips): a real NSIS program whose
// uninstaller shows MUI2's pages, installed silently into a prefix wineboot
// made and removed by the runner a few times (each run about 20 s in real
// time), with the calls per pass beside the agent's round trips per pass.
// The aim there: round trips at most 1/10 of the calls.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include <QDir>
#include <QStandardPaths>
#include <string>

#include "bench_figures.h"
#include "core/cust_types.h"
#include "foundation/foundation_start.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/machine.h"
#include "platform/platform_start.h"
#include "platform/string_list.h"
#include "platform/window_call_counts.h"
#include "platform/wine_programs.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/stand_in_scripts.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"

namespace {

constexpr int kRuns = 20;
constexpr int kWineRuns = 3;
const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

struct TRunFigures {
    qint64 RealNs = 0;
    qint64 VirtualMs = 0;
    int Passes = 0;
    int Result = 0;
    TWindowCallCounts Calls{};
    quint64 RoundTrips = 0;
};

int PassesIn(const TStringList& Log) {
    int passes = 0;
    for (int i = 0; i < Log.Count(); ++i)
        if (Log[i].startsWith(QLatin1String("GetUninstallerHandle: handle="))) ++passes;
    return passes;
}

TAppUninstaller::TLocalizedWords EnglishWords() {
    TAppUninstaller::TLocalizedWords words;
    words.SystemNext = {"Next >", "Continue", "Yes"};
    words.SystemNo = {"No"};
    words.SystemFinish = {"OK"};
    return words;
}

// The program in Folder (no trailing backslash) with its uninstaller there.
void DescribeApp(TInstalledApp& App, const QString& Name, const QString& Folder) {
    App.Name = Name;
    App.InstallPath = Folder + u'\\';
    App.UninstallerExe = Folder + QStringLiteral("\\uninstall.exe");
    App.Uninstaller = u'"' + App.UninstallerExe + u'"';
}

// A runner in automatic mode, with the wizard's English button words, for App.
void SetUpRunner(TAppUninstaller& Runner, TInstalledApp& App, TStringList& Log, bool& Aborted) {
    Runner.Setup(&Log, nullptr, false, true, &Aborted);
    Runner.AddWizardButtonWords(EnglishWords());
    Runner.SetApp(&App);
}

// The calls per pass by kind, and the agent's round trips beside them when Wine served the runs.
void PrintPerPass(const std::vector<TRunFigures>& Runs, bool Wine) {
    TWindowCallCounts total{};
    int passes = 0;
    quint64 trips = 0;
    for (const TRunFigures& f : Runs) {
        passes += f.Passes;
        trips += f.RoundTrips;
        for (int k = 0; k < kWindowCallKinds; ++k) total[std::size_t(k)] += f.Calls[std::size_t(k)];
    }
    std::printf("\nwindow calls per pass of the run loop (%.1f passes a run):\n",
                Runs.empty() ? 0.0 : double(passes) / double(Runs.size()));
    quint64 all = 0;
    for (int k = 0; k < kWindowCallKinds; ++k) {
        all += total[std::size_t(k)];
        std::printf("  %-11s %10.1f\n", WindowCallKindName(TWindowCallKind(k)),
                    passes ? double(total[std::size_t(k)]) / passes : 0.0);
    }
    std::printf("  %-11s %10.1f\n", "all", passes ? double(all) / passes : 0.0);
    if (!Wine) {
        std::printf("  %-11s %10s   (no agent: the stand-in runs in our own window table)\n", "round trips",
                    "-");
        return;
    }
    std::printf("  %-11s %10.1f   (Wine agent; %.3f of the calls, aim: at most 0.1)\n", "round trips",
                passes ? double(trips) / passes : 0.0, all ? double(trips) / double(all) : 0.0);
}

TRunFigures DriveOnce() {
    TRunFigures figures;
    TCoreFixture fixture;
    TMachineFixture& m = fixture.Machine;
    m.Win64(true).Windows7();
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\uninstall.exe"};
    removal.Folders = {kFolder};
    removal.Keys = {kKey};
    m.File(kFolder + "\\AcmeNote.exe", "MZ").Value(kKey, "DisplayName", "AcmeNote");
    m.StandIn(kFolder + "\\uninstall.exe", NsisLikeUninstaller(removal));
    fixture.Open();

    TInstalledApp app;
    DescribeApp(app, QStringLiteral("AcmeNote"), kFolder);
    TStringList log;
    bool aborted = false;
    {
        TAppUninstaller runner(nullptr, nullptr, nullptr, nullptr);
        SetUpRunner(runner, app, log, aborted);
        ResetWindowCallCounts();
        const DWORD ticks = GetTickCount();
        QElapsedTimer timer;
        timer.start();
        int created = -1;
        figures.Result = runner.DoRun(true, 30, created, app.Uninstaller, 1);
        figures.RealNs = timer.nsecsElapsed();
        figures.VirtualMs = qint64(DWORD(GetTickCount() - ticks));
        figures.Calls = WindowCallCounts();
    }
    figures.Passes = PassesIn(log);
    return figures;
}

// Why the Wine runs cannot be made here, or empty.
std::string WineMissing(const TWinePrefix& Wine) {
    if (!Wine.Available()) return Wine.SkipReason();
    if (!wine_programs::NsisAvailable()) return "makensis (nsis) is not installed";
    if (WineAgentPath().isEmpty())
        return "the mingw-w64 cross compiler is not installed, so the agent was not built";
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
        qEnvironmentVariableIsEmpty("DISPLAY"))
        return "Xvfb is not installed and no DISPLAY is set";
    return std::string();
}

// One removal of the NSIS program in Wine, installed afresh; false with a reason.
bool DriveOnWine(TWinePrefix& Wine, TRunFigures& Figures, std::string& Error) {
    if (!wine_programs::InstallWineNotesWizard(Wine, Error)) return false;
    TCoreFixture core;
    QString why;
    auto machine = TMachine::Open(Wine.Path(), TMachineOptions(), why);
    if (!machine) {
        Error = why.toStdString();
        return false;
    }
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    Env.AppDirs.AppDir = QStringLiteral("C:\\vexlo\\");
    TInstalledApp app;
    DescribeApp(app, QStringLiteral("Wine Notes"), QStringLiteral("C:\\Program Files\\Wine Notes"));
    TStringList log;
    bool aborted = false;
    {
        TAppUninstaller runner(nullptr, nullptr, nullptr, nullptr);
        SetUpRunner(runner, app, log, aborted);
        ResetWindowCallCounts();
        const quint64 trips = WineAgentRoundTrips();
        QElapsedTimer timer;
        timer.start();
        Figures.Result = runner.Run(true, true, 120);
        Figures.RealNs = timer.nsecsElapsed();
        Figures.VirtualMs = Figures.RealNs / 1000000;  // Wine runs in real time
        Figures.Calls = WindowCallCounts();
        Figures.RoundTrips = WineAgentRoundTrips() - trips;
    }
    Figures.Passes = PassesIn(log);
    QString reclaim;
    const bool taken = ReclaimMachine(reclaim);
    SetCurrentMachine(nullptr);
    machine.reset();
    if (!taken) {
        Error = reclaim.toStdString();
        return false;
    }
    if (Figures.Result != 1) Error = log.ToStringList().join(u'\n').toStdString();
    return Figures.Result == 1;
}

void BenchWine(TVirtualClock& Clock) {
    std::printf("\n--- on Wine: the real NSIS program's uninstaller, %d runs ---\n", kWineRuns);
    TWinePrefix wine;
    const std::string missing = WineMissing(wine);
    if (!missing.empty()) {
        std::printf("skipped: %s\n", missing.c_str());
        return;
    }
    std::string error;
    if (!wine.Create(error) || !QDir().mkpath(QDir(wine.DriveC()).filePath(QStringLiteral("vexlo")))) {
        std::printf("skipped: the prefix could not be made (%s)\n", error.c_str());
        return;
    }
    TSystemClock clock;
    SetPlatformClock(&clock);
    SetWineEnvironment(wine.Environment());
    std::vector<TRunFigures> runs;
    std::printf("%-5s %10s %7s %7s %8s %12s\n", "run", "real ms", "passes", "result", "calls", "round trips");
    for (int i = 0; i < kWineRuns; ++i) {
        TRunFigures f;
        const bool ok = DriveOnWine(wine, f, error);
        quint64 calls = 0;
        for (quint64 n : f.Calls) calls += n;
        std::printf("%-5d %10.1f %7d %7d %8llu %12llu\n", i + 1, double(f.RealNs) / 1e6, f.Passes, f.Result,
                    static_cast<unsigned long long>(calls), static_cast<unsigned long long>(f.RoundTrips));
        if (!ok) {
            std::printf("run %d failed: %s\n", i + 1, error.c_str());
            break;
        }
        runs.push_back(f);
    }
    SetWineEnvironment(QProcessEnvironment());
    SetPlatformClock(&Clock);
    if (!runs.empty()) PrintPerPass(runs, true);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TVirtualClock clock;
    TPlatformStart start;
    start.Clock = &clock;
    StartPlatform(start);
    StartFoundation(TFoundationStart());

    std::vector<TRunFigures> runs;
    std::printf("%-5s %10s %12s %9s %7s %7s\n", "run", "real ms", "virtual ms", "ratio", "passes", "result");
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(DriveOnce());
        const TRunFigures& f = runs.back();
        std::printf("%-5d %10.2f %12lld %9.5f %7d %7d\n", i + 1, double(f.RealNs) / 1e6, f.VirtualMs,
                    f.VirtualMs > 0 ? double(f.RealNs) / 1e6 / double(f.VirtualMs) : 0.0, f.Passes, f.Result);
    }

    std::vector<qint64> real, virt;
    for (const TRunFigures& f : runs) {
        real.push_back(f.RealNs);
        virt.push_back(f.VirtualMs * 1000000);
    }
    const double realMs = Median(real), virtualMs = Median(virt);
    std::printf("\nmedian of %d runs: real %.2f ms, virtual %.0f ms, real/virtual %.5f (aim: at most 0.01)\n",
                kRuns, realMs, virtualMs, virtualMs > 0 ? realMs / virtualMs : 0.0);
    PrintPerPass(runs, false);

    BenchWine(clock);

    StopFoundation();
    StopPlatform();
    return 0;
}
