// initial_setup_bench
// The initial set-up on a generated machine of 100,000 registry keys and
// 100,000 files (half on C:, half on D:, common extensions, folders with
// unique names as in a component store), run as the program runs it, in the
// program's run loop: seconds from StartAnalysis to the request to start the
// program anew, per phase, and the longest gap between two turns of the
// message loop. The self-closing box is answered at once and its time left
// out. Beside it, in the same run, a plain RegEnumKeyExW / RegEnumValueW walk
// of every key and a plain FindFirstFileW walk of both drives (the faster of
// a walk before the set-up and one after it).
//
//   initial_setup_bench [keys] [files]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "bench_figures.h"
#include "bench_machine.h"
#include "core/file_ext_collector.h"
#include "core/start_up.h"
#include "core/window_registry.h"
#include "forms/initial_setup_form.h"
#include "platform/files.h"
#include "platform/platform_start.h"
#include "platform/program_process.h"
#include "platform/registry_api.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"
#include "platform/win_file_types.h"
#include "support/machine_fixture.h"

namespace {

// Prepares a machine folder on the host, then runs plain walks, the real set-up and the plain
// walks again over it. The set-up is watched from outside: a zero-interval timer inside the
// program's own message loop polls the form, the modal box and the shell journal, and notes when
// each state is first seen. Windows defined here lead into the set-up and end the program after
// it. Moments are therefore no finer than one turn of the loop, and a moment never seen stays at
// -1, which the report has to tell from a real time.
const char* const kExtensions[] = {".dll", ".exe", ".txt", ".xml", ".ini", ".manifest", ".cat", ".mui",
                                   ".png", ".ico", ".dat", ".log", ".htm", ".js",       ".cfg", ".sys"};
constexpr int kFilesPerFolder = 10;

// Files files below Root (a drive's folder on the host), kFilesPerFolder in
// each folder with a unique, component-store-like name.
bool WriteFiles(const QString& Root, const QString& Store, const QString& Drive, int Files) {
    // The last folder takes what is left: 25 files make folders of 10, 10 and 5.
    for (int i = 0; i < Files; i += kFilesPerFolder) {
        const int folder = i / kFilesPerFolder;
        // The multiplier is odd, so the 32-bit product differs for each folder number and the
        // names cannot collide, although the %97 and %7 parts repeat. Folder 1 ends in 9e3779b1.
        const QString name =
            QStringLiteral("%1/%2/amd64_%3-component-%4_31bf3856ad364e35_6.1.7601.%5_none_%6")
                .arg(Root, Store, Drive)
                .arg(folder % 97)
                .arg(17514 + folder % 7)
                .arg(quint32(folder) * 2654435761u, 8, 16, QLatin1Char('0'));
        if (!QDir().mkpath(name)) return false;
        for (int f = 0; f < kFilesPerFolder && i + f < Files; ++f) {
            // i + f is the file's number in the whole run, so the extensions cycle across folders.
            // The 16 must match the length of kExtensions, or some would go unused or be read past
            // the end.
            QFile file(name +
                       QStringLiteral("/file%1%2").arg(f).arg(QLatin1String(kExtensions[(i + f) % 16])));
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) return false;
        }
    }
    return true;
}

// --- The plain walks ------------------------------------------------------------------

struct TWalk {
    // The counts add up over all roots and drives of one walk.
    qint64 Keys = 0, Values = 0, Files = 0;
};

// Counts the values of Key, then opens, counts and descends into each subkey. The key passed in is
// not counted itself, so the roots are missing from the total.
void WalkKey(HKEY Key, TWalk& W) {
    for (DWORD v = 0;; ++v) {
        QString name;
        DWORD type = 0;
        // Any result but success ends the loop, normally because the index has passed the last
        // value.
        if (RegEnumValueW(Key, v, &name, nullptr, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
        ++W.Values;
    }
    for (DWORD i = 0;; ++i) {
        QString name;
        if (RegEnumKeyExW(Key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return;
        HKEY sub = 0;
        // Opening a link as itself keeps the walk from following it to its target, which could
        // count keys twice or never end. A subkey that does not open is passed over and not
        // counted.
        if (RegOpenKeyExW(Key, name, REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY, &sub) != ERROR_SUCCESS)
            continue;
        ++W.Keys;
        WalkKey(sub, W);
        RegCloseKey(sub);
    }
}

// Folder must end in a backslash, because the search pattern is made by appending the asterisk
// directly. The recursive call adds it again.
void WalkFolder(const QString& Folder, TWalk& W) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Folder + QStringLiteral("*"), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const QString name = data.cFileName;
        // Following these entries would recurse into the same folder or its parent without end.
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        // Reparse points are neither entered nor counted, so a linked folder cannot be walked
        // twice.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            WalkFolder(Folder + name + u'\\', W);
        else
            ++W.Files;
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

struct TPlain {
    double RegistryMs = 0, FilesMs = 0;
    TWalk Walk;
};

// Opens the machine for this walk alone and times the registry and the drives separately. If it
// does not open, the times and counts stay zero.
TPlain PlainWalks(const QString& Root) {
    TPlain p;
    auto machine = OpenBenchMachine(Root);
    if (!machine) return p;
    QElapsedTimer timer;
    timer.start();
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_USERS}) WalkKey(root, p.Walk);
    p.RegistryMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    for (const char* drive : {"C:\\", "D:\\"}) WalkFolder(QString::fromLatin1(drive), p.Walk);
    p.FilesMs = double(timer.nsecsElapsed()) / 1e6;
    // Cleared before the local machine object is destroyed on return.
    SetCurrentMachine(nullptr);
    return p;
}

// --- The set-up ------------------------------------------------------------------------

// The moments of the set-up's run, in milliseconds since StartAnalysis, as
// the turns of the message loop see them.
struct TSetUpTimes {
    // Each moment is -1 until it is first seen.
    double AnalysisStarted = -1, CollectorsDone = -1, AnalysisDone = -1, Finalized = -1, BoxShown = -1,
           BoxClosed = -1, RestartRequested = -1;
    // The gap and the turns cover the whole run of the loop, including the time before
    // StartAnalysis, unlike the moments above.
    double LongestGapMs = 0;
    qint64 Turns = 0;
    bool Stopped = false;
};

// A first window that hands over to the set-up at once, as the tutorial does when it is done.
class THandOver : public TXForm {
public:
    THandOver() {
        setObjectName(QStringLiteral("TutorialForm"));
        OnShow = [](TXForm* Self) {
            // The zero timer defers the hand-over to the next turn of the loop, after the show
            // handler has returned.
            QTimer::singleShot(0, qApp, [Self] {
                Env.ForceInitialSetup = true;
                xf2_ShowForm(kInitialSetupWindowNumber, -1, 0);
                Self->hide();
            });
        };
    }
};

// The wizard of the next run: the bench ends there.
class TEnd : public TXForm {
public:
    TEnd() {
        setObjectName(QStringLiteral("VexloForm"));
        // Deferred in the same way, so the program is not terminated from inside the show handler.
        OnShow = [](TXForm*) { QTimer::singleShot(0, qApp, [] { TerminateApplication(32316, false); }); };
    }
};

// Sets up the polling timer, runs the whole program under it and returns what the timer saw. The
// lambdas hold references to the locals here, which is sound because RunApplication returns before
// they go out of scope.
TSetUpTimes RunSetUp(const QString& Root) {
    TSetUpTimes t;
    QElapsedTimer clock;  // from StartAnalysis
    QElapsedTimer sinceTurn;
    bool started = false, collecting = false;
    int runs = 0;
    TInitialSetupForm* form = nullptr;
    const auto now = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    // Keeps the first sighting: later turns find At no longer negative and leave it alone. Nothing
    // is marked before the clock has started.
    const auto mark = [&](double& At, bool Happened) {
        if (started && At < 0 && Happened) At = now();
    };
    QTimer turn;
    // A zero interval fires once per pass of the event loop, when the waiting events are done, so
    // the time between two firings is how long the loop was held up.
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (sinceTurn.isValid())
            t.LongestGapMs = std::max(t.LongestGapMs, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
        ++t.Turns;
        // The application's set-up function is called again for a later run. Its turns still count
        // for the gap, but must not add moments.
        if (!started || runs != 1) return;
        // form is a plain pointer that does not show whether the window still exists, so the
        // window registry is asked before it is used.
        const bool live = xf2_IsCreated(kInitialSetupWindowNumber) && form;
        if (live) {
            mark(t.AnalysisStarted, form->FSystemAnalyzer != nullptr);
            const auto idle = [](const std::unique_ptr<TThreadedFileExtCollector>& C) {
                // A collector that has not been made, or is already gone, counts as idle.
                return !C || !C->IsProcessing();
            };
            const bool idleBoth = idle(form->FFileExtCollector1) && idle(form->FFileExtCollector2);
            // Both collectors are also idle before they start. Being idle therefore counts as done
            // only once one of them has been seen working.
            if (!idleBoth) collecting = true;
            mark(t.CollectorsDone, collecting && idleBoth);
            mark(t.AnalysisDone, form->FSystemAnalysisDone);
            mark(t.Finalized, form->FFinalizationDone);
            if (form->FStopped) t.Stopped = true;
        }
        QWidget* box = QApplication::activeModalWidget();
        // The timer keeps firing while the modal box is open, so the box can be found and answered
        // from here. BoxShown is marked before the click, and a later turn without the box marks
        // BoxClosed.
        if (box && box->objectName() == QLatin1String("TimeoutMessageBox")) {
            mark(t.BoxShown, true);
            if (auto* button = box->findChild<QPushButton*>(QStringLiteral("TimeoutButton"))) button->click();
        } else {
            mark(t.BoxClosed, t.BoxShown >= 0);
        }
        for (const TShellStart& start : ShellJournal()) mark(t.RestartRequested, start.Outcome == soRestart);
    });
    turn.start();
    ResetProgramProcess();
    // A restart entry left in the journal would be taken for this run's request.
    ClearShellJournal();
    RunApplication(Root, [&] {
        ++runs;
        xf2_RegisterForm(106, [] { return new THandOver(); });
        xf2_RegisterForm(153, [] { return new TEnd(); });
        xf2_RegisterForm(kInitialSetupWindowNumber, [&] {
            form = new TInitialSetupForm();
            // The form's own handler is kept and called from the new one. It is captured by value
            // because this factory has returned by the time the window is shown.
            const auto afterShow = form->OnAfterShow;
            form->OnAfterShow = [&, afterShow](TXForm* Self) {
                started = true;
                // Started before the form's handler runs, so the work done in that handler is part
                // of the measured time.
                clock.start();
                if (afterShow) afterShow(Self);
            };
            return form;
        });
    });
    turn.stop();
    return t;
}

// Prints a dash when either end was never reached. From 1200 to 3700 ms prints 2.50 s.
void Phase(const char* Name, double From, double To) {
    if (From < 0 || To < 0)
        std::printf("  %-34s        -\n", Name);
    else
        std::printf("  %-34s %8.2f s\n", Name, (To - From) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    // A platform already set in the environment is kept. This has to happen before QApplication is
    // constructed, which loads the platform plugin.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    StartPlatform(TPlatformStart());
    const int keys = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;

    // Windows 7 x64 with a second fixed drive, the program's folder and its English texts.
    TMachineFixture m;
    m.Windows7()
        .Drive(u'D', DRIVE_FIXED, QStringLiteral("Data"))
        .Folder(QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Languages"));
    if (!m.Open()) {
        std::fprintf(stderr, "cannot lay out the machine\n");
        return 1;
    }
    // The fixture is closed while its hive and drives are extended directly on the host. The walks
    // and the set-up then work from the folder.
    m.Close();
    const QString root = m.Folder();
    QFile hive(root + QStringLiteral("/system.reg"));
    const QByteArray generated = GeneratedHive("\\\\Machine", keys, 3, 1);
    // The generated text is cut at its first section, so no second header lands in the middle of
    // the hive. The newline stays, so that the section starts on a line of its own.
    if (!hive.open(QIODevice::Append) || hive.write(generated.mid(generated.indexOf("\n["))) < 0) {
        std::fprintf(stderr, "cannot write the generated keys\n");
        return 1;
    }
    hive.close();
    // D: takes the odd file: 5 files split into 2 and 3.
    if (!WriteFiles(m.HostPath(QStringLiteral("C:\\")), QStringLiteral("windows/winsxs"), QStringLiteral("c"),
                    files / 2) ||
        !WriteFiles(m.HostPath(QStringLiteral("D:\\")), QStringLiteral("Components"), QStringLiteral("d"),
                    files - files / 2)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }

    const TPlain before = PlainWalks(root);
    const TSetUpTimes t = RunSetUp(root);
    const TPlain after = PlainWalks(root);
    // Each minimum is taken separately, so the registry time may come from one walk and the file
    // time from the other.
    const double registryMs = std::min(before.RegistryMs, after.RegistryMs);
    const double filesMs = std::min(before.FilesMs, after.FilesMs);
    const double plainMs = registryMs + filesMs;

    std::printf(
        "initial set-up on %d generated keys (%lld keys, %lld values in all) and %lld files on C: and D:\n",
        keys, before.Walk.Keys, before.Walk.Values, before.Walk.Files);
    if (t.Stopped) std::printf("  the set-up stopped on an error\n");
    // The phase starts at 0 because the clock itself starts there.
    Phase("start (collectors, folders)", 0, t.AnalysisStarted);
    Phase("analysis", t.AnalysisStarted, t.AnalysisDone);
    Phase("caches written, common data", t.AnalysisDone, t.Finalized);
    Phase("finalized to the box", t.Finalized, t.BoxShown);
    Phase("box closed to the restart", t.BoxClosed, t.RestartRequested);
    // The box's time counts when both its ends were seen, otherwise nothing is subtracted. Shown
    // at 40,000 ms, closed at 40,050 and restarted at 41,000 gives a set-up of 40,950 ms.
    const double boxMs = t.BoxShown >= 0 && t.BoxClosed >= 0 ? t.BoxClosed - t.BoxShown : 0;
    const double setUpMs = t.RestartRequested >= 0 ? t.RestartRequested - boxMs : -1;
    std::printf("  %-34s %8.2f s (the box's %.2f s left out)\n", "StartAnalysis to the restart request",
                setUpMs / 1000.0, boxMs / 1000.0);
    std::printf("  %-34s %8.2f ms over %lld turns\n", "longest gap between loop turns", t.LongestGapMs,
                t.Turns);
    std::printf("plain walks: registry %.2f s, files %.2f s, both %.2f s\n", registryMs / 1000.0,
                filesMs / 1000.0, plainMs / 1000.0);
    Report("set-up", setUpMs, "both plain walks", plainMs);
    // CollectorsDone is measured from StartAnalysis, so it includes the time before the collectors
    // began.
    Report("collectors (both drives)", t.CollectorsDone, "plain file walk", filesMs);
    if (t.CollectorsDone >= 0 && t.AnalysisDone >= 0 && t.CollectorsDone >= t.AnalysisDone)
        std::printf("  (the collectors were still walking when the analysis ended and were stopped)\n");
    // An unreached moment is -1 and would pass any upper limit, hence the tests for at least zero.
    // With plain walks of 2 s in all, the set-up may take up to 50 s.
    std::printf(
        "aims: set-up within 25x both walks (%s), collectors within 3x the file walk (%s), no gap over 800 "
        "ms (%s)\n",
        setUpMs >= 0 && setUpMs <= 25 * plainMs ? "met" : "missed",
        t.CollectorsDone >= 0 && t.CollectorsDone <= 3 * filesMs ? "met" : "missed",
        t.LongestGapMs <= 800 ? "met" : "missed");
    return 0;
}
