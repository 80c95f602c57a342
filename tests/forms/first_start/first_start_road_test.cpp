// The program's first start as a person makes it, in this test's own process
// through the program's run loop: the bundled sample machine unpacked and
// given the language and sealed data files as scripts/run.sh gives them; the
// tutorial's pages 1 to 4, the initial set-up analysing, its self-closing box
// counting down, the start anew in the same process and the wizard, which
// the person closes. The same road on a fresh machine made by wineboot, and
// once with a debugger attached (no start anew then).
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

#include "components/halvix_panel.h"
#include "core/core_unit.h"
#include "core/start_up.h"
#include "core/window_registry.h"
#include "forms/hive_scrub_form.h"
#include "forms/initial_setup_form.h"
#include "forms/internet_update_form.h"
#include "forms/tutorial_form.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_string_list.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "platform/program_process.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"
#include "support/sample_machine.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"
#include "support/windows/tutorial_driver.h"
#include "support/wine/wine_prefix.h"

namespace {

constexpr int kTutorialWindow = 106;
constexpr int kWizardWindow = 153;

// The program's folder in Machine, as scripts/run.sh installs it: a 32-bit
// program's Program Files where the machine has its 32-bit half (the system
// DLLs of SysWOW64), else the native one, where the program runs as a 64-bit
// process does.
QString ProgramFolder(const QString& Machine) {
    const bool has32BitHalf =
        QFile::exists(Machine + QStringLiteral("/drive_c/windows/syswow64/kernel32.dll")) ||
        QFile::exists(Machine + QStringLiteral("/drive_c/windows/syswow64/ntdll.dll"));
    return has32BitHalf ? QStringLiteral("drive_c/Program Files (x86)/Vexlo")
                        : QStringLiteral("drive_c/Program Files/Vexlo");
}
// The same folder as the program names it.
QString ProgramFolderInWindows(const QString& Machine) {
    QString folder = ProgramFolder(Machine).mid(QStringLiteral("drive_c/").size());
    folder.replace(u'/', u'\\');
    return QStringLiteral("C:\\") + folder;
}

// The language files and the build's sealed data files put into the
// machine's program folder, as scripts/run.sh puts them.
bool InstallAsTheRunCommandDoes(const QString& Machine, QString& Why) {
    const QDir program(Machine + u'/' + ProgramFolder(Machine));
    if (!QDir().mkpath(program.filePath(QStringLiteral("Languages"))) ||
        !QDir().mkpath(program.filePath(QStringLiteral("Settings")))) {
        Why = QStringLiteral("cannot make the program folder in ") + Machine;
        return false;
    }
    const QDir languages(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages"));
    std::vector<std::pair<QString, QString>> copies;
    for (const QString& name : languages.entryList(QDir::Files))
        copies.emplace_back(languages.filePath(name), program.filePath(QStringLiteral("Languages/") + name));
    copies.emplace_back(QStringLiteral(VEXLO_META_DB_XDAT),
                        program.filePath(QStringLiteral("Settings/MetaDB.xdat")));
    copies.emplace_back(QStringLiteral(VEXLO_HISTORY_CLEANER_XDAT),
                        program.filePath(QStringLiteral("Settings/HistoryCleaner.xdat")));
    for (const auto& [from, to] : copies)
        if (!QFile::copy(from, to)) {
            Why = QStringLiteral("cannot copy ") + from;
            return false;
        }
    if (copies.size() < 3) {
        Why = QStringLiteral("no language files in data/Languages");
        return false;
    }
    return true;
}

// The machine's facts say that a debugger is attached to the program.
bool AttachDebugger(const QString& Machine) {
    QFile file(Machine + QStringLiteral("/machine.json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    QJsonObject facts = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    facts[QStringLiteral("debugger")] = true;
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(facts).toJson()) > 0;
}

// The set-up's window as it looks: its panel's frame and inside, at the middle of the panel's left edge.
struct TPanelProbe {
    QRgb Frame = 0, Inside = 0;
};

// One first start, driven by a timer of the test that turns with the
// program's message loop (also inside its pumping and its modal box): it
// moves the virtual clock on as RunSession does, only while no worker is
// busy, and makes a person's next move once its condition holds.
class TFirstStart {
public:
    // The screenshots are named Prefix_tutorial_page1 and so on.
    TFirstStart(QString Folder, QString Prefix) : Prefix(std::move(Prefix)), FFolder(std::move(Folder)) {}

    int Run() {
        ResetProgramProcess();
        ClearShellJournal();
        SetRunOnceOnStartupStepHook([this](int Step) {
            // Step 2 reads the common data; step 3 comes after it.
            if (Step == 3 && Tools.RegistryDataAnalyzer)
                DirNamesAfterSetupRDA[Runs] = Tools.RegistryDataAnalyzer->CommonDirNames().ToStringList();
        });
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [this] { Turn(); });
        turn.start();
        FReal.start();
        const int status = RunApplication(FFolder, [this] {
            ++Runs;
            RegisterVexloForm();
            RegisterHiveScrubForm();
            RegisterInternetUpdateForm();
            RegisterTutorialForm();
            RegisterInitialSetupForm();
        });
        turn.stop();
        SetRunOnceOnStartupStepHook(nullptr);
        return status;
    }

    int Restarts() const {
        int count = 0;
        for (const TShellStart& start : ShellJournal()) count += start.Outcome == soRestart;
        return count;
    }
    QString CacheFile(const QString& Name) const {
        return FFolder + u'/' + ProgramFolder(FFolder) + QStringLiteral("/Cache/") + Name;
    }

    const QString Prefix;
    int Runs = 0;
    // Per run (1, 2, ...), the first of the three windows seen on the screen.
    std::map<int, int> FirstWindow;
    std::map<int, QStringList> DirNamesAfterSetupRDA;
    QStringList Shots;
    TPanelProbe Panel;
    bool BoxCounted = false, BoxClosedByItself = false, WizardClosed = false, GaveUp = false;
    QString BoxText;

private:
    QString FFolder;
    QElapsedTimer FReal;
    QElapsedTimer FStalled;
    int FStep = 0;
    qint64 FWaitUntil = 0;
    int FPage = 1;
    TTutorialDriver FTutorial;
    QPointer<QWidget> FBox;

    TXForm* Shown(int Number) const {
        if (!xf2_IsCreated(Number)) return nullptr;
        TXForm* form = xf2_to_TForm(Number);
        return form && form->isVisible() ? form : nullptr;
    }
    void Shot(QWidget& Widget, const QString& Name) {
        if (!SaveScreenshot(Widget, Prefix + u'_' + Name).isEmpty()) Shots << Name;
    }
    // The clock moves on only while every running worker sleeps on it (or
    // one has neither slept nor called for 200 ms of real time), and while
    // the self-closing box is up: the person waits for it, and the workers
    // wait for the main thread, which is in the box.
    void MoveClock() {
        const int running = RunningThreadCount();
        const QWidget* modal = QApplication::activeModalWidget();
        const bool box = modal && modal->objectName() == QLatin1String("TimeoutMessageBox");
        if (!box && running > 0 && TestClock().WaitingSleepers() < running && FStalled.isValid() &&
            FStalled.elapsed() < 200)
            return;
        TestClock().Advance(10);
        FStalled.restart();
    }
    bool Waited() const { return TestClock().Elapsed() >= FWaitUntil; }
    void Wait(int Milliseconds) { FWaitUntil = TestClock().Elapsed() + Milliseconds; }

    void Turn() {
        // The workers' hand-overs are the loop's own work: a box one of them
        // opens from here would hold this timer, which does not fire again
        // while its handler runs.
        if (!FStalled.isValid()) FStalled.start();
        MoveClock();
        for (int number : {kTutorialWindow, kInitialSetupWindowNumber, kWizardWindow})
            if (!FirstWindow.count(Runs) && Shown(number)) FirstWindow[Runs] = number;
        if (FReal.elapsed() > 240000 && !GaveUp) {
            GaveUp = true;
            QWidget* modal = QApplication::activeModalWidget();
            QString boxText;
            if (modal)
                for (QLabel* label : modal->findChildren<QLabel*>()) boxText += label->text() + u' ';
            ADD_FAILURE() << "the road stopped at move " << FStep << " in run " << ProgramRun() << " ("
                          << Runs << " registrations), virtual " << TestClock().Elapsed() << " ms; box "
                          << (modal ? modal->objectName().toStdString() : std::string("none")) << ": "
                          << boxText.toStdString();
            TerminateApplication(32316, false);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        WatchTheBox();
        const int step = FStep;
        switch (step) {
            case 0:  // the tutorial is up: past its close guard and its language list
                if (!(FTutorial.Form = static_cast<TTutorialForm*>(Shown(kTutorialWindow)))) return;
                FStep = 1;
                Wait(600);
                return;
            case 1:  // a page is up: its picture, then Next (from page 4 it hands over)
                if (!Waited()) return;
                Shot(*FTutorial.Form, QStringLiteral("tutorial_page%1").arg(FPage));
                FStep = FPage == 4 ? 2 : 1;
                ++FPage;
                Wait(50);
                FTutorial.Click(FTutorial.Form->NextBtn);
                return;
            case 2: {  // the set-up analysing, past its first band
                auto* setup = static_cast<TInitialSetupForm*>(Shown(kInitialSetupWindowNumber));
                if (!setup || !setup->WorkingPanel->isVisible() || setup->ProgressBar->value() < 100 ||
                    setup->FFinalizationDone)
                    return;
                FStep = 3;
                Shot(*setup, QStringLiteral("setup_analysing"));
                const QImage image = setup->grab().toImage();
                const QRect panel = setup->WorkingPanel->geometry();
                if (image.rect().contains(panel)) {
                    Panel.Frame = image.pixel(panel.left(), panel.center().y());
                    Panel.Inside = image.pixel(panel.left() + 5, panel.center().y());
                }
                return;
            }
            case 3:  // the start anew: the wizard of the next run, shown a second ago
                if (Runs < 2 || !Shown(kWizardWindow)) return;
                FStep = 4;
                Wait(1000);
                return;
            case 4:
                if (!Waited()) return;
                FStep = 5;
                if (TXForm* wizard = Shown(kWizardWindow)) {
                    Shot(*wizard, QStringLiteral("wizard"));
                    WizardClosed = wizard->close();
                }
                return;
            default:
                return;
        }
    }

    // The self-closing box: pictured once it counts down, then left to close by itself.
    void WatchTheBox() {
        QWidget* box = QApplication::activeModalWidget();
        if (FBox && !FBox->isVisible()) {
            BoxClosedByItself = true;
            FBox = nullptr;
        }
        if (!box || box->objectName() != QLatin1String("TimeoutMessageBox")) return;
        if (!FBox) {
            FBox = box;
            for (QLabel* label : box->findChildren<QLabel*>()) BoxText += label->text();
            FBoxButton = box->findChild<QPushButton*>(QStringLiteral("TimeoutButton"));
            FButtonAtFirst = FBoxButton ? FBoxButton->text() : QString();
        }
        if (!BoxCounted && FBoxButton && FBoxButton->text() != FButtonAtFirst) {
            BoxCounted = true;
            Shot(*box, QStringLiteral("setup_box_counting"));
        }
    }
    QPointer<QPushButton> FBoxButton;
    QString FButtonAtFirst;
};

class FirstStartRoad : public testing::Test {
protected:
    // The road's checks on the first start in Folder, once the run loop ended with Status.
    void ExpectTheRoad(TFirstStart& Road, int Status) {
        EXPECT_FALSE(Road.GaveUp);
        EXPECT_EQ(Status, 0);
        EXPECT_EQ(Road.Runs, 2);
        EXPECT_EQ(Road.FirstWindow[1], kTutorialWindow);
        EXPECT_EQ(Road.FirstWindow[2], kWizardWindow) << "the second run shows the wizard first";
        for (int page = 1; page <= 4; ++page)
            EXPECT_TRUE(Road.Shots.contains(QStringLiteral("tutorial_page%1").arg(page))) << page;
        EXPECT_TRUE(Road.Shots.contains(QStringLiteral("setup_analysing")));
        EXPECT_TRUE(Road.BoxCounted);
        EXPECT_TRUE(Road.Shots.contains(QStringLiteral("setup_box_counting")));
        EXPECT_TRUE(Road.BoxClosedByItself);
        EXPECT_TRUE(Road.Shots.contains(QStringLiteral("wizard")));
        EXPECT_TRUE(Road.WizardClosed);
        // The panel white in its light grey frame.
        EXPECT_EQ(QColor(Road.Panel.Frame), QColor(0xE6, 0xE6, 0xE6));
        EXPECT_EQ(QColor(Road.Panel.Inside), QColor(Qt::white));

        // One start anew, of the program's own file, and nothing else handed to the host.
        const std::vector<TShellStart> journal = ShellJournal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal.front().Outcome, soRestart);
        EXPECT_FALSE(ProgramRestartRequested());

        // The second run's start-up read the set-up's common data.
        for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
            EXPECT_TRUE(QFile::exists(Road.CacheFile(QString::fromLatin1(name)))) << name;
        const QStringList written = DirNamesOfTheCommonData(Road);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_NE(Road.DirNamesAfterSetupRDA[1], written) << "the first run had no common data yet";
        EXPECT_EQ(Road.DirNamesAfterSetupRDA[2], written);
    }

    // The folder names of "ComDa.dat" as the program reads them, the machine opened once more for it.
    QStringList DirNamesOfTheCommonData(TFirstStart& Road) {
        TMachineOptions options;
        options.ServerRoot = FMachine + QStringLiteral("/no-server");
        QString why;
        auto machine = TMachine::Open(FMachine, options, why);
        if (!machine) {
            ADD_FAILURE() << why.toStdString();
            return {};
        }
        SetCurrentMachine(machine.get());
        TFastIniFileEx ini;
        TFastStringList list;
        const QString file = ProgramFolderInWindows(FMachine) + QStringLiteral("\\Cache\\ComDa.dat");
        if (ini.LoadFromFile(file, ProtectedIniFilePassword(pifCommonData)) == 0)
            ini.GetList(QLatin1String(kCommonDataSections[3]), QStringLiteral("0"), list);
        else
            ADD_FAILURE() << "\"ComDa.dat\" cannot be read: " << Road.CacheFile("ComDa.dat").toStdString();
        SetCurrentMachine(nullptr);
        return list.ToStringList();
    }

    // A fresh copy of the bundled sample machine, installed to as scripts/run.sh does.
    void UnpackTheSample() {
        ASSERT_TRUE(FCopy.isValid());
        FMachine = FCopy.path();
        QString why;
        ASSERT_TRUE(UnpackSampleMachine(FMachine, why)) << why.toStdString();
        ASSERT_TRUE(InstallAsTheRunCommandDoes(FMachine, why)) << why.toStdString();
    }

    QString FMachine;
    QTemporaryDir FCopy;
};

TEST_F(FirstStartRoad, OnTheSampleMachineTheTutorialTheSetUpAndAfterTheStartAnewTheWizard) {
    ASSERT_NO_FATAL_FAILURE(UnpackTheSample());
    ASSERT_FALSE(
        QFile::exists(FMachine + u'/' + ProgramFolder(FMachine) + QStringLiteral("/Cache/FileCache.dat")));
    TFirstStart road(FMachine, QStringLiteral("first_start"));
    const int status = road.Run();
    ExpectTheRoad(road, status);
}

TEST_F(FirstStartRoad, OnAFreshWinebootMachine) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    FMachine = wine.Path();
    QString why;
    ASSERT_TRUE(InstallAsTheRunCommandDoes(FMachine, why)) << why.toStdString();
    TFirstStart road(FMachine, QStringLiteral("first_start_wine"));
    const int status = road.Run();
    ExpectTheRoad(road, status);
}

// With a debugger attached the set-up does not start the program anew: one run, which ends with the box.
TEST_F(FirstStartRoad, WithADebuggerAttachedTheSetUpEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(UnpackTheSample());
    ASSERT_TRUE(AttachDebugger(FMachine));
    TFirstStart road(FMachine, QStringLiteral("first_start_debugger"));
    const int status = road.Run();
    EXPECT_FALSE(road.GaveUp);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(road.Runs, 1);
    EXPECT_EQ(road.FirstWindow[1], kTutorialWindow);
    EXPECT_TRUE(road.BoxClosedByItself);
    EXPECT_EQ(road.Restarts(), 0);
    EXPECT_TRUE(ShellJournal().empty());
    EXPECT_TRUE(QFile::exists(road.CacheFile(QStringLiteral("FileCache.dat"))));
}

}  // namespace
