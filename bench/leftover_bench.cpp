// leftover_bench: FinalizeUninstallation for a program of 200 registry items
// and 500 files, and for one of 2,000 and 5,000, each on a generated machine
// of its own (a hive of made-up keys, the program's keys among them, and its
// files in folders of 50). It runs on the virtual clock: the safe deletion's
// pause of 10 ms a file is a step of that clock, printed beside the figure,
// and the seconds measured are the removal's own work. Prints the median of
// three runs, the large run's ratio to the small one (the aim: within 12x for
// ten times the data), and the key collection alone in its incremental and
// whole-list forms.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_figures.h"
#include "bench_machine.h"
#include "core/cust_types.h"
#include "core/safety_net.h"
#include "core/start_up.h"
#include "foundation/core_services.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/clock.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"
#include "software/leftover_removal.h"

namespace {

constexpr int kRuns = 3;

QString RegItem(int K) {
    return QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Vendor%1\\Product %2\\Part%3")
        .arg(K / 1000, 3, 10, QLatin1Char('0'))
        .arg((K / 20) % 50)
        .arg(K % 20);
}

QString FileItem(int F) {
    return QStringLiteral("C:\\Program Files\\Bench\\dir%1\\file%2.dat").arg(F / 50).arg(F);
}

// A fresh machine with the program's keys (and as many others) and its files.
std::unique_ptr<TMachine> MakeMachine(const QString& Root, int RegItems, int Files) {
    if (!LayOutBenchMachine(Root, QStringLiteral("Program Files/Bench"))) return nullptr;
    QFile hive(Root + QStringLiteral("/system.reg"));
    if (!hive.open(QIODevice::WriteOnly) || hive.write(GeneratedHive("\\\\Machine", RegItems * 2, 2, 7)) < 0)
        return nullptr;
    hive.close();
    for (int f = 0; f < Files; ++f) {
        const QString host =
            Root + QStringLiteral("/drive_c/Program Files/Bench/dir%1/file%2.dat").arg(f / 50).arg(f);
        QDir().mkpath(QFileInfo(host).path());
        QFile file(host);
        if (!file.open(QIODevice::WriteOnly) || file.write("data") < 0) return nullptr;
    }
    return OpenBenchMachine(Root);
}

void Fill(TInstalledApp& App, int RegItems, int Files) {
    App.Name = QStringLiteral("Bench");
    App.InstallPath = QStringLiteral("C:\\Program Files\\Bench\\");
    App.ExeName = QStringLiteral("C:\\Program Files\\Bench\\dir0\\file0.dat");
    App.RegistryPath = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bench_is1");
    for (int k = 0; k < RegItems; ++k)
        App.RegList.Add(k % 10 == 9 ? RegItem(k) + QStringLiteral(" : Path0") : RegItem(k));
    for (int f = 0; f < Files; ++f) App.FileList.Add(FileItem(f));
}

TVirtualClock* Clock = nullptr;
double VirtualSeconds = 0;

// Seconds of one removal; -1 when the machine could not be made.
double RemovalSeconds(int RegItems, int Files) {
    QTemporaryDir dir;
    auto machine = MakeMachine(dir.path(), RegItems, Files);
    if (!machine) return -1;
    TSafetyNet net{QString()};
    Tools.SafetyNet = &net;
    InstallCoreServices();
    THiveScrubIgnoreListBuilder builder(true);
    TInstalledApp app;
    Fill(app, RegItems, Files);
    TStringList log;
    bool aborted = false;
    TAppUninstaller runner(&builder, nullptr, nullptr, nullptr);
    runner.Setup(&log, nullptr, false, false, &aborted);
    runner.SetApp(&app);
    QElapsedTimer timer;
    const qint64 virtualStart = Clock->Elapsed();
    timer.start();
    runner.FinalizeUninstallation(Files, 1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    VirtualSeconds = double(Clock->Elapsed() - virtualStart) / 1000.0;
    Tools.SafetyNet = nullptr;
    ResetCoreServices();
    SetCurrentMachine(nullptr);
    return seconds;
}

// Seconds of the key collection alone, incremental or whole-list.
double KeySeconds(int RegItems, bool WholeList, int& Count) {
    QTemporaryDir dir;
    auto machine = MakeMachine(dir.path(), RegItems, 0);
    if (!machine) return -1;
    THiveScrubIgnoreListBuilder builder(true);
    TRegPathExpander keys(&builder, WholeList);
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < RegItems; ++k) keys.ExpandRegPaths(RegItem(k), 0);
    Count = keys.Keys().Count();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    SetCurrentMachine(nullptr);
    return seconds;
}

double MedianOf(const std::vector<double>& Values) {
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TVirtualClock clock;
    Clock = &clock;
    SetPlatformClock(&clock);
    std::vector<double> small, large;
    double smallWaits = 0, largeWaits = 0;
    for (int run = 0; run < kRuns; ++run) {
        small.push_back(RemovalSeconds(200, 500));
        smallWaits = VirtualSeconds;
        large.push_back(RemovalSeconds(2000, 5000));
        largeWaits = VirtualSeconds;
    }
    const double s = MedianOf(small), l = MedianOf(large);
    if (s < 0 || l < 0) {
        std::fprintf(stderr, "cannot make the machines\n");
        return 1;
    }
    std::printf("FinalizeUninstallation, 200 keys / 500 files     %8.3f s   (waits on the clock: %.1f s)\n",
                s, smallWaits);
    std::printf(
        "FinalizeUninstallation, 2,000 keys / 5,000 files %8.3f s   (waits on the clock: %.1f s; "
        "ratio to the small one %.2f, aim 12)\n",
        l, largeWaits, l / s);
    int incrementalCount = 0, wholeCount = 0;
    const double incremental = KeySeconds(500, false, incrementalCount);
    const double whole = KeySeconds(500, true, wholeCount);
    std::printf("key collection of 500 keys, incremental          %8.3f s   (%d keys)\n", incremental,
                incrementalCount);
    std::printf("key collection of 500 keys, whole list each call %8.3f s   (%d keys, ratio %.2f)\n", whole,
                wholeCount, incremental > 0 ? whole / incremental : 0.0);
    SetPlatformClock(nullptr);
    return 0;
}
