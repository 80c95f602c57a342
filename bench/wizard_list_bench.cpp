// wizard_list_bench: the wizard's software list on the lister's generated
// 64-bit machines of 250 and 2,500 programs, with 50 and 500 start-up
// entries (Run values of the machine's two views and of the user) and the
// generator's 100 and 1,000 desktop shortcuts. Prints the seconds from the
// Next click on the welcome page to the first paint of the ready list, beside
// GetInstalledApps alone with the wizard's options, file lists and filter on
// the same machine in the same run, and the shares of the start-up analyzer
// and of the desktop and start-menu listings (each measured alone). Medians of
// five runs, each wizard made anew, the wizard and the lister going first in
// turn. Aim: the wizard at most 1.3x the lister,
// and 2,500 programs at most 15x the time of 250.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "bench_programs.h"
#include "components/adv_outlook_list.h"
#include "components/outlook_grouped_list_control.h"
#include "core/cust_types.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/file_utils.h"
#include "foundation/foundation_start.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/platform_start.h"
#include "software/autorun_analyzer.h"
#include "software/installed_apps.h"
#include "support/autorun_records.h"
#include "support/windows/wizard_driver.h"

namespace {

constexpr int kRuns = 5;

TScriptedMessageBox GMessageBox;
TVirtualClock GUnusedClock;

// The first paint of the list once the wizard shows it ready.
class TFirstPaint : public QObject {
public:
    TFirstPaint(TVexloForm* Form) : FForm(Form) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && !Painted && FForm->FStep == kStepSoftwareListReady) {
            Painted = true;
            Ns = Timer.nsecsElapsed();
        }
        return false;
    }
    QElapsedTimer Timer;
    bool Painted = false;
    qint64 Ns = 0;

private:
    TVexloForm* FForm;
};

struct TFigures {
    double Wizard = 0, Lister = 0, Analyzer = 0, Listings = 0;
    int Rows = 0, Startups = 0, DesktopFiles = 0;
};

// The desktops' and start menus' files as the wizard lists them.
void ListTheFolders(TFastStringList& Desktop, TFastStringList& StartMenu) {
    const auto add = [](std::unique_ptr<TFastStringList> Dirs, TFastStringList& Into) {
        for (int i = 0; Dirs && i < Dirs->Count(); ++i) {
            auto files = ListFiles(Dirs->Strings(i), true, QStringLiteral("*.*"), true, 5, 3);
            for (int f = 0; files && f < files->Count(); ++f) Into.Add(files->Strings(f));
        }
    };
    add(GetAllDesktopDirs(), Desktop);
    auto menus = std::make_unique<TFastStringList>(false, true, false);
    if (auto dirs = GetAllStartMenuDirs())
        for (int i = 0; i < dirs->Count(); ++i) menus->Add(dirs->Strings(i));
    for (const QString& dir : {GetStartMenuDir(), GetStartMenuDirCommon()})
        if (!dir.isEmpty() && SafeDirectoryExists(dir)) menus->Add(dir);
    add(std::move(menus), StartMenu);
}

TFigures Measure(int Programs) {
    TFigures figures;
    TWizardMachine m;
    const TGeneratedPrograms made = LayOutPrograms(m.F.Machine, Programs);
    // A start-up entry for every fifth program: Run values of both views and of the user.
    for (int i = 0; i < Programs / 5; ++i) {
        const QString command = u'"' + made.Targets[i % made.Targets.size()] + QStringLiteral("\" /tray");
        const QString name = QStringLiteral("Tray%1").arg(i);
        switch (i % 3) {
            case 0:
                autorun_records::RunValue(m.F.Machine, name, command, fv64);
                break;
            case 1:
                autorun_records::RunValue(m.F.Machine, name, command, fv32);
                break;
            default:
                autorun_records::RunValue(m.F.Machine, name, command, fvDefault, true);
        }
    }
    m.Start();
    MakeShortcuts(made);
    std::vector<qint64> wizard, lister, analyzer, listings;
    TFastStringList ignore;
    // The wizard, from the Next click on its welcome page to the first paint of the ready list.
    const auto measureWizard = [&]() -> bool {
        RegisterVexloForm();
        xf2_CreateForm(kVexloFormNumber);
        xf2_ShowForm(kVexloFormNumber, -1, 0);
        auto* form = static_cast<TVexloForm*>(xf2_to_TForm(kVexloFormNumber));
        if (!form) {
            std::fprintf(stderr, "no wizard\n");
            return false;
        }
        if (!QTest::qWaitForWindowExposed(form)) std::fprintf(stderr, "the wizard was not exposed\n");
        QApplication::processEvents();
        TFirstPaint paint(form);
        form->AdvResultsList1->List()->viewport()->installEventFilter(&paint);
        paint.Timer.start();
        QTest::mouseClick(form->NextBtn, Qt::LeftButton);
        for (int spin = 0; !paint.Painted && spin < 1000; ++spin) {
            QApplication::processEvents();
            if (!paint.Painted) QTest::qWait(1);
        }
        if (!paint.Painted || form->FStep != kStepSoftwareListReady) {
            std::fprintf(stderr, "the list was not shown ready (step %d)\n", form->FStep);
            return false;
        }
        wizard.push_back(paint.Ns);
        figures.Rows = form->AdvResultsList1->GetItemCount();
        figures.Startups = 0;
        figures.DesktopFiles = form->FDesktopFiles.Count();
        for (POGLItem item = form->AdvResultsList1->GetNextItem(nullptr); item;
             item = form->AdvResultsList1->GetNextItem(item))
            if (const TCrapItem* crap = form->CrapItemOf(item); crap && crap->CrapType == ctStartup)
                ++figures.Startups;
        ignore.Clear();
        ignore.AddStrings(form->FIgnoreDirs);
        form->AdvResultsList1->List()->viewport()->removeEventFilter(&paint);
        xf2_FreeForms();
        QApplication::processEvents();
        return true;
    };
    // The listings, the lister and the start-up analyzer, each alone.
    const auto measureAlone = [&] {
        QElapsedTimer timer;
        timer.start();
        TFastStringList desktop, startMenu;
        ListTheFolders(desktop, startMenu);
        listings.push_back(timer.nsecsElapsed());

        // The lister with the wizard's options, lists and filter.
        timer.restart();
        TInstalledAppLister apps(false);
        TInstalledAppListerOptions& options = apps.Options;
        options.ListUnknownItems = false;
        options.DebugInfo = false;
        options.ScanRegistryUninstallKey = true;
        options.ScanRegistryGeneric = true;
        options.ScanDrives = true;
        options.ScanForShortcuts = true;
        auto list = apps.GetInstalledApps(&startMenu, &desktop, &ignore, IsPotentialCrapware, nullptr);
        lister.push_back(timer.nsecsElapsed());

        // The start-up analyzer, as the wizard runs it.
        timer.restart();
        TAutorunAnalyzer startups(Env.Information.Windows.Win64bit, GetWindowsDir());
        startups.AnalyzeStartupSoftware(nullptr, true);
        analyzer.push_back(timer.nsecsElapsed());
    };
    // The first work of a run is slower (the memory the last run freed is
    // taken anew): the wizard and the lister take turns to go first. The
    // first run's wizard gives the lister its folders to ignore.
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            if (!measureWizard()) return figures;
            measureAlone();
        } else {
            measureAlone();
            if (!measureWizard()) return figures;
        }
    }
    figures.Wizard = Median(wizard);
    figures.Lister = Median(lister);
    figures.Analyzer = Median(analyzer);
    figures.Listings = Median(listings);
    return figures;
}

}  // namespace

// The test support's seams the wizard's machine reaches; this program runs on the real clock.
TVirtualClock& TestClock() {
    return GUnusedClock;
}
TScriptedMessageBox& TestMessageBox() {
    return GMessageBox;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TPlatformStart start;
    start.MessageBoxes = &GMessageBox;
    StartPlatform(start);
    StartFoundation(TFoundationStart());
    // A size on the command line measures that size alone.
    std::vector<int> sizes = {250, 2500};
    if (argc > 1) sizes = {QString::fromLocal8Bit(argv[1]).toInt()};
    std::vector<TFigures> all;
    for (const int programs : sizes) {
        const TFigures f = Measure(programs);
        all.push_back(f);
        char name[96];
        std::snprintf(name, sizeof name, "wizard's list, %d programs", programs);
        Report(name, f.Wizard, "GetInstalledApps alone", f.Lister);
        const double rest = f.Wizard - f.Lister - f.Analyzer - f.Listings;
        std::printf(
            "  %.3f s against %.3f s; shares of the wizard's time: lister %.0f%%, analyzer %.0f%% "
            "(%.2f ms), listings %.0f%% (%.2f ms), the rest %.0f%% (%.2f ms)\n",
            f.Wizard / 1000, f.Lister / 1000, 100 * f.Lister / f.Wizard, 100 * f.Analyzer / f.Wizard,
            f.Analyzer, 100 * f.Listings / f.Wizard, f.Listings, 100 * rest / f.Wizard, rest);
        std::printf(
            "  %d rows, %d of them start-up entries; %d desktop files listed (aim: ratio at most 1.3)\n",
            f.Rows, f.Startups, f.DesktopFiles);
    }
    if (all.size() == 2 && all[0].Wizard > 0 && all[0].Lister > 0)
        std::printf(
            "%d programs against %d: the wizard's list %.1fx the time, GetInstalledApps %.1fx "
            "(aim: at most 15x); the wizard against the lister %.2f and %.2f (aim: at most 1.3)\n",
            sizes[1], sizes[0], all[1].Wizard / all[0].Wizard, all[1].Lister / all[0].Lister,
            all[0].Wizard / all[0].Lister, all[1].Lister > 0 ? all[1].Wizard / all[1].Lister : 0.0);
    StopFoundation();
    StopPlatform();
    return 0;
}
