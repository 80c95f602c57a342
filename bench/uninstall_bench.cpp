// uninstall_bench: the uninstaller runner driving the NSIS-like stand-in
// (welcome, confirm, progress and finish pages) in automatic mode, 20 times,
// each on a fresh Windows 7 machine on the virtual clock. For each run: the
// real time the run took beside the virtual time it covered (the waits of
// the run loop alone are about 20 s), and the run loop's passes; then, per
// pass, the window calls the runner made, by kind. The aim: real time at
// most 1/100 of the virtual time.
//
// The last column is the Wine back-end's agent round trips per pass; this
// machine's window table has no agent, so it stays empty here ("-") until
// the Wine back-end reports them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "core/cust_types.h"
#include "foundation/foundation_start.h"
#include "platform/clock.h"
#include "platform/platform_start.h"
#include "platform/string_list.h"
#include "platform/window_call_counts.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/stand_in_scripts.h"

namespace {

constexpr int kRuns = 20;
const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
const QString kKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");

struct TRunFigures {
    qint64 RealNs = 0;
    qint64 VirtualMs = 0;
    int Passes = 0;
    int Result = 0;
    TWindowCallCounts Calls{};
};

TRunFigures DriveOnce() {
    TRunFigures figures;
    TCoreFixture fixture;
    TMachineFixture& m = fixture.Machine;
    m.Win64(true).Windows7();
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\uninstall.exe"};
    removal.Folders = {kFolder};
    removal.Keys = {kKey};
    const QString uninstaller = kFolder + "\\uninstall.exe";
    m.File(kFolder + "\\AcmeNote.exe", "MZ").Value(kKey, "DisplayName", "AcmeNote");
    m.StandIn(uninstaller, NsisLikeUninstaller(removal));
    fixture.Open();

    TInstalledApp app;
    app.Name = QStringLiteral("AcmeNote");
    app.InstallPath = kFolder + u'\\';
    app.Uninstaller = u'"' + uninstaller + u'"';
    app.UninstallerExe = uninstaller;
    TStringList log;
    bool aborted = false;
    {
        TAppUninstaller runner(nullptr, nullptr, nullptr, nullptr);
        runner.Setup(&log, nullptr, false, true, &aborted);
        TAppUninstaller::TLocalizedWords words;
        words.SystemNext = {"Next >", "Continue", "Yes"};
        words.SystemNo = {"No"};
        words.SystemFinish = {"OK"};
        runner.AddWizardButtonWords(words);
        runner.SetApp(&app);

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
    for (int i = 0; i < log.Count(); ++i)
        if (log[i].startsWith(QLatin1String("GetUninstallerHandle: handle="))) ++figures.Passes;
    return figures;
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
    TWindowCallCounts total{};
    int passes = 0;
    for (const TRunFigures& f : runs) {
        real.push_back(f.RealNs);
        virt.push_back(f.VirtualMs * 1000000);
        passes += f.Passes;
        for (int k = 0; k < kWindowCallKinds; ++k) total[std::size_t(k)] += f.Calls[std::size_t(k)];
    }
    const double realMs = Median(real), virtualMs = Median(virt);
    std::printf("\nmedian of %d runs: real %.2f ms, virtual %.0f ms, real/virtual %.5f (aim: at most 0.01)\n",
                kRuns, realMs, virtualMs, virtualMs > 0 ? realMs / virtualMs : 0.0);

    std::printf("\nwindow calls per pass of the run loop (%.1f passes a run):\n", double(passes) / kRuns);
    quint64 all = 0;
    for (int k = 0; k < kWindowCallKinds; ++k) {
        all += total[std::size_t(k)];
        std::printf("  %-10s %10.1f\n", WindowCallKindName(TWindowCallKind(k)),
                    passes ? double(total[std::size_t(k)]) / passes : 0.0);
    }
    std::printf("  %-10s %10.1f\n", "all", passes ? double(all) / passes : 0.0);
    // Filled by the Wine back-end: its agent's round trips per pass, beside
    // the calls above (aim: at most 1/10 of the calls).
    std::printf("  %-10s %10s   (Wine agent round trips; no agent on this machine)\n", "round trips", "-");

    StopFoundation();
    StopPlatform();
    return 0;
}
