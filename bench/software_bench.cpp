// software_bench: the installed-program lister on generated 64-bit machines
// of 250 and 2,500 programs (NSIS programs with their folders and desktop
// shortcuts, Installer packages with their product properties, Inno Setup
// programs of a 32-bit installer, the user's programs, vendor keys and
// orphans), each beside a plain read of the same Uninstall and Software keys
// of both views, the program folders two levels down and the shortcuts, in
// the same run. Names are made of three of forty syllables, a number and one
// of sixteen kinds of program. Prints the median of three runs, the ratio to
// the plain read, the pairs the merging scored against all pairs (at 250),
// and how the ratio grows from 250 to 2,500.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_programs.h"
#include "core/cust_types.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/foundation_start.h"
#include "foundation/shortcut.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "platform/platform_start.h"
#include "platform/shell_link.h"
#include "software/installed_apps.h"
#include "support/machine_fixture.h"

namespace {

constexpr int kRuns = 3;

// The plain read: the same keys, folders and shortcuts, once each, without judging anything.
int PlainRead() {
    int seen = 0;
    for (const bool view64 : {true, false}) {
        TFastRegistry reg(true, 1, view64, true);
        for (const QString& root :
             {QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_CURRENT_USER")}) {
            TFastStringList keys;
            if (reg.OpenKey(root + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false))
                reg.ListSubKeys(&keys, 1);
            if (reg.OpenKey(root + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData",
                            false))
                reg.ListSubKeys(&keys, 3);
            TFastStringList software;
            if (reg.OpenKey(root + "\\Software", false)) reg.ListSubKeys(&software, 2);
            keys.AddStrings(software);
            for (int i = 0; i < keys.Count(); ++i) {
                if (!reg.OpenKey(keys[i], false)) continue;
                TFastStringList names;
                reg.GetValueNames(names);
                for (int n = 0; n < names.Count(); ++n) seen += reg.ReadValueEx(names[n]).size() > 0;
            }
        }
    }
    for (const QString& dir : {GetProgramFilesDir(), GetProgramFilesDirX86()}) {
        auto files = ListFiles(dir, true, "*.*", true, 2, 0);
        seen += files->Count();
    }
    auto desktops = GetAllDesktopDirs();
    for (int d = 0; d < desktops->Count(); ++d) {
        auto links = ListFiles(desktops->Strings(d), true, "*.lnk", true, 2, 0);
        for (int i = 0; i < links->Count(); ++i) {
            TShortcutInfo info;
            seen += Shortcut::GetShortcutInfo(links->Strings(i), info) ? 1 : 0;
        }
    }
    return seen;
}

struct TFigures {
    double Lister = 0, Plain = 0;
    qint64 Scored = 0, AllPairs = 0;
    int Listed = 0;
};

TFigures Measure(int Programs) {
    TFigures figures;
    TMachineFixture machine;
    machine.Win64(true).Windows7().Folder("C:\\vexlo");
    const TGeneratedPrograms made = LayOutPrograms(machine, Programs);
    QString error;
    auto opened = machine.TryOpen(error);
    if (!opened) {
        std::fprintf(stderr, "cannot open the machine: %s\n", qPrintable(error));
        return figures;
    }
    SetCurrentMachine(opened.get());
    Detect64bitWindows();
    MakeShortcuts(made);
    Env.AppDirs.AppDir = "C:\\vexlo\\";
    std::vector<qint64> lister, plain;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        volatile int seen = PlainRead();
        (void)seen;
        plain.push_back(timer.nsecsElapsed());
        timer.restart();
        TInstalledAppLister apps(false);
        auto list = apps.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        lister.push_back(timer.nsecsElapsed());
        figures.Scored = apps.MergePairsScored();
        figures.Listed = 0;
        for (int i = 0; list && i < list->Count(); ++i)
            figures.Listed += static_cast<const TInstalledApp*>(list->Objects(i))->Deleted ? 0 : 1;
    }
    if (Programs <= 250) {  // every pair scored: the plain way, too slow to repeat at the larger size
        TInstalledAppLister all(false);
        all.MergeCandidatesOnly = false;
        all.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        figures.AllPairs = all.MergePairsScored();
    }
    SetCurrentMachine(nullptr);
    figures.Lister = Median(lister);
    figures.Plain = Median(plain);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StartPlatform(TPlatformStart());
    StartFoundation(TFoundationStart());
    double ratios[2] = {0, 0};
    int n = 0;
    // A size on the command line measures that size alone.
    std::vector<int> sizes = {250, 2500};
    if (argc > 1) sizes = {QString::fromLocal8Bit(argv[1]).toInt()};
    for (const int programs : sizes) {
        const TFigures f = Measure(programs);
        char name[64];
        std::snprintf(name, sizeof name, "lister, %d programs", programs);
        Report(name, f.Lister, "plain read", f.Plain);
        if (f.AllPairs > 0)
            std::printf("  %d listed; merge pairs scored %lld, where scoring all pairs scores %lld\n",
                        f.Listed, f.Scored, f.AllPairs);
        else
            std::printf("  %d listed; merge pairs scored %lld\n", f.Listed, f.Scored);
        ratios[n++] = f.Plain > 0 ? f.Lister / f.Plain : 0;
    }
    std::printf(
        "ratio at 2,500 against the ratio at 250: %.2f (aim: at most 1.5; ratio at 250 aims below 10)\n",
        ratios[0] > 0 ? ratios[1] / ratios[0] : 0.0);
    StopFoundation();
    StopPlatform();
    return 0;
}
