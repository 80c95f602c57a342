// The initial set-up on fixture machines, run as the program runs it: shown
// through the window registry after the start-up job the tutorial's showing
// queued, the analysis and the collectors served on the virtual clock, the
// self-closing box answered. What it writes ("FileCache.dat", "SysCache.dat",
// "ComDa.dat", the statistics), the start anew, the progress bar's bands and
// skip rule, and the ends without one: an error, an unwritable cache folder, a
// close in the middle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>

#include "components/color_log.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "core/core_unit.h"
#include "core/file_ext_collector.h"
#include "core/message_log.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "core/window_registry.h"
#include "forms/initial_setup_form.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_string_list.h"
#include "foundation/file_system_cache.h"
#include "foundation/file_utils.h"
#include "foundation/system_dir_detector.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/system_health_analyzer.h"
#include "platform/clock.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"
#include "platform/win_file_types.h"
#include "support/run_session.h"
#include "support/windows/screenshot.h"
#include "support/windows/wizard_driver.h"

namespace {

const QString kInitialSetup = QStringLiteral("InitialSetup");

// A collector's walk held at a folder (a slow disk) until the set-up tells it
// to stop: the walk sleeps on the virtual clock there, so the analysis goes on.
class THeldWalk {
public:
    // Held before the fourth entry of Dir (of five files: "." and ".." may come
    // first, so at least one file is counted); any walk may be held.
    explicit THeldWalk(QString Dir) : FDir(std::move(Dir)) {}
    TCollectorTicks Ticks() {
        return [this](const QString& Dir) -> DWORD {
            if (Dir.compare(FDir, Qt::CaseInsensitive) == 0 && ++FCalls == 5) {
                FHeld = true;
                // A bound, so that a set-up that never stops it cannot hang the test.
                for (int i = 0; i < 100000 && !FReleased; ++i) SleepUntil(GetTickCount() + 10, &FReleased);
            }
            return 0;  // the walk's own time limit never comes
        };
    }
    void Release() {
        FReleased = true;
        TestClock().WakeSleepers();
    }
    bool Held() const { return FHeld; }

private:
    QString FDir;
    std::atomic<int> FCalls{0};
    std::atomic<bool> FHeld{false};
    std::atomic<bool> FReleased{false};
};

class InitialSetupTest : public testing::Test {
protected:
    InitialSetupTest() {
        FWatch.setInterval(0);
        QObject::connect(&FWatch, &QTimer::timeout, [this] { AnswerBox(); });
        FWatch.start();
    }
    ~InitialSetupTest() override {
        FWatch.stop();
        SetRunOnceOnStartupStepHook(nullptr);
    }

    // A second fixed drive with a folder of files.
    void WithDriveD() {
        Machine()
            .Drive(u'D', DRIVE_FIXED, QStringLiteral("Data"))
            .File(QStringLiteral("D:\\stuff\\one.foo"), "1")
            .File(QStringLiteral("D:\\stuff\\two.foo"), "2")
            .File(QStringLiteral("D:\\stuff\\three.foo"), "3")
            .File(QStringLiteral("D:\\stuff\\four.foo"), "4")
            .File(QStringLiteral("D:\\stuff\\five.foo"), "5");
    }
    // The program's start-up and, as the tutorial's showing queues it, the
    // start-up job (with the folder detector held back before its first
    // detection when told); the set-up's factory.
    void Start(bool RunStartUpJob = true, bool HoldDetector = false) {
        M->Start();
        RegisterInitialSetupForm();
        ClearShellJournal();
        if (HoldDetector)
            SetRunOnceOnStartupStepHook([](int Step) {
                if (Step == 3 && !Tools.SystemDirs)
                    Tools.SystemDirs = new TSystemDirDetector(nullptr, Env.AppDirs.CacheDir, nullptr, true);
            });
        if (RunStartUpJob) RunOnceOnStartup();
        SetRunOnceOnStartupStepHook(nullptr);
    }
    // The set-up shown as the tutorial shows it; Prepare runs on the window before its showing.
    TInitialSetupForm* Show(const std::function<void(TInitialSetupForm*)>& Prepare = nullptr) {
        Env.ForceInitialSetup = true;
        xf2_CreateForm(kInitialSetupWindowNumber);
        F = static_cast<TInitialSetupForm*>(xf2_to_TForm(kInitialSetupWindowNumber));
        if (!F) {
            ADD_FAILURE() << "no set-up window";
            return nullptr;
        }
        if (Prepare) Prepare(F);
        EXPECT_TRUE(xf2_ShowForm(kInitialSetupWindowNumber, -1, 0));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(F));
        return F;
    }
    bool Ended() const { return Env.RunTimeMode == rtmTerminated || ApplicationTerminating(); }
    // Serves the set-up until the program's end was asked for, the set-up stopped, or Until holds.
    bool Run(const std::function<bool()>& Until = nullptr, qint64 LimitMs = 900000) {
        return RunSession(
            [&] {
                if (OnTurn) OnTurn();
                return Ended() || (F && F->FStopped) || (Until && Until());
            },
            LimitMs);
    }

    QString Setting(const QString& Section, const QString& Sub, const QString& Name) {
        return Tools.Settings ? Tools.Settings->GetData(Section, Sub, Name, QStringLiteral("<none>"))
                              : QStringLiteral("<no settings>");
    }
    QString Stat(const QString& Sub, const QString& Name) { return Setting(kInitialSetup, Sub, Name); }
    QString Cache(const QString& Name) const { return Env.AppDirs.CacheDir + Name; }
    bool CacheFile(const QString& Name) const { return SafeFileExists(Cache(Name)); }
    int Restarts() const {
        int count = 0;
        for (const TShellStart& start : ShellJournal()) count += start.Outcome == soRestart;
        return count;
    }
    QString PanelText() const {
        return F && F->MessageLog() ? F->MessageLog()->ColorLog()->toPlainText() : QString();
    }
    // The four lists of "ComDa.dat" as the program reads them.
    std::vector<QStringList> CommonData() {
        TFastIniFileEx ini;
        std::vector<QStringList> lists(4);
        if (ini.LoadFromFile(Cache("ComDa.dat"), ProtectedIniFilePassword(pifCommonData)) != 0) {
            ADD_FAILURE() << "\"ComDa.dat\" cannot be read";
            return lists;
        }
        for (int i = 0; i < 4; ++i) {
            TFastStringList list;
            ini.GetList(QLatin1String(kCommonDataSections[i]), QStringLiteral("0"), list);
            lists[size_t(i)] = list.ToStringList();
        }
        return lists;
    }

    TMachineFixture& Machine() { return M->F.Machine; }
    // A machine of its own for the next row of a table: the last one ends first.
    void NewMachine() {
        F = nullptr;
        Boxes.clear();
        BarAtBox = -1;
        OnTurn = nullptr;
        OnBox = nullptr;
        OnWatch = nullptr;
        M.reset();
        M = std::make_unique<TWizardMachine>();
    }

    std::unique_ptr<TWizardMachine> M = std::make_unique<TWizardMachine>();
    TInitialSetupForm* F = nullptr;
    // Runs on every turn of Run's loop, on the main thread; and when the self-closing box shows.
    std::function<void()> OnTurn, OnBox;
    // Runs on every turn of the message pumps too (a zero-interval timer), as a person's clicks come.
    std::function<void()> OnWatch;
    // The self-closing boxes seen (their texts) and the progress bar's value then.
    QStringList Boxes;
    int BarAtBox = -1;
    bool BoxScreenshot = false;

private:
    QTimer FWatch;
    QPointer<QWidget> FAnswered;

    void AnswerBox() {
        if (OnWatch) OnWatch();
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == FAnswered || box->objectName() != QLatin1String("TimeoutMessageBox")) return;
        FAnswered = box;
        QString text;
        for (QLabel* label : box->findChildren<QLabel*>()) text += label->text();
        Boxes << text;
        if (F) BarAtBox = F->ProgressBar->value();
        if (OnBox) OnBox();
        if (!BoxScreenshot)
            BoxScreenshot = !SaveScreenshot(*box, QStringLiteral("initial_setup_box")).isEmpty();
        if (auto* button = box->findChild<QPushButton*>(QStringLiteral("TimeoutButton")))
            QTest::mouseClick(button, Qt::LeftButton);
    }
};

// --- The whole run ---------------------------------------------------------------------

// Two fixed drives, both collected; the caches and the common data written,
// the statistics stored, the box shown over a full bar, one start anew.
TEST_F(InitialSetupTest, AFirstRunWritesTheCachesAndStartsTheProgramAnew) {
    WithDriveD();
    Start();
    // The window's picture while the analysis judges the registry.
    bool pictured = false;
    int barWhileAnalysing = -1;
    ASSERT_TRUE(Show([&](TInitialSetupForm* Form) {
        Form->OnAnalyzerMade = [&](TSystemHealthAnalyzer* Analyzer) {
            Analyzer->OnJudging = [&](const QString&) {
                if (pictured) return;
                barWhileAnalysing = F->ProgressBar->value();
                pictured = !SaveScreenshot(*F, QStringLiteral("initial_setup_analysing")).isEmpty();
            };
        };
    }));
    ASSERT_TRUE(Run());
    EXPECT_TRUE(pictured);
    // The backup stage counts as done from the start; the analysis's band is not reached yet.
    EXPECT_GE(barWhileAnalysing, 100);
    EXPECT_LT(barWhileAnalysing, 200);
    EXPECT_FALSE(F->FStopped) << PanelText().toStdString();
    EXPECT_TRUE(Ended());

    for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
        EXPECT_TRUE(CacheFile(name)) << name;
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(BoxScreenshot);
    EXPECT_EQ(BarAtBox, kSetupProgressMax);
    EXPECT_EQ(Restarts(), 1);
    EXPECT_TRUE(ShellJournal().front().File.compare(ProgramFilePath(), Qt::CaseInsensitive) == 0);

    // Both drives ran to their ends.
    EXPECT_EQ(Stat("FEC1", "Killed"), "False");
    EXPECT_EQ(Stat("FEC2", "Killed"), "False");
    EXPECT_NE(Stat("FEC2", "CE"), "0");
    const std::vector<QStringList> data = CommonData();
    EXPECT_TRUE(data[0].contains(".foo")) << data[0].join(' ').toStdString();
    // Each list sorted with A-Z folded, each line once; the program folders' parts among the folder names.
    for (const QStringList& list : data) {
        for (int i = 1; i < list.size(); ++i)
            EXPECT_LT(list[i - 1].compare(list[i], Qt::CaseInsensitive), 0) << list[i].toStdString();
    }
    EXPECT_TRUE(data[3].contains("windows", Qt::CaseInsensitive));
    EXPECT_TRUE(data[3].contains("system32", Qt::CaseInsensitive));
    EXPECT_EQ(Stat("Stats", "CE"), QString::number(data[0].size()));
    EXPECT_EQ(Stat("Stats", "DI1"), QString::number(data[3].size()));
    EXPECT_LT(Stat("Stats", "DI0").toInt(), Stat("Stats", "DI1").toInt());

    // "FileCount" counts the files the file cache holds.
    TFileSystemCache saved;
    ASSERT_TRUE(saved.LoadFromFile(Cache("FileCache.dat")));
    EXPECT_GT(saved.Count(), 0);
    EXPECT_EQ(Stat("Stats", "FileCount"), QString::number(saved.Count()));
    for (const char* name : {"RegErrors", "RegErrorsSS", "TempFiles"})
        EXPECT_NE(Setting("SysAnalysis", "Data", name), "<none>") << name;
    EXPECT_EQ(Setting("SysAnalysis", "Meta", "LastWrite").size(), 19);
    EXPECT_EQ(Stat("Stats", "Date").size(), 20);
    EXPECT_FALSE(Stat("Stats", "Runtime").isEmpty());

    // The next start reads the common data into the shared analyzer.
    ASSERT_TRUE(Tools.RegistryDataAnalyzer);
    SetupRDA();
    EXPECT_EQ(Tools.RegistryDataAnalyzer->CommonFileExts().ToStringList(), data[0]);
    EXPECT_EQ(Tools.RegistryDataAnalyzer->CommonDirNames().ToStringList(), data[3]);
}

// The drives: one fixed drive leaves the second collector idle; a drive kept
// out of the file cache is still collected for the statistics.
TEST_F(InitialSetupTest, TheFirstTwoFixedDrivesAreCollectedWhateverTheirCaching) {
    struct TCase {
        const char* What;
        bool DriveD;
        bool CacheD;
        const char* Listed;  // the drives the analysis lists for the file cache
    };
    for (const TCase& c : {TCase{"one fixed drive", false, true, "c"},
                           TCase{"D: not cached", true, false, "c"}, TCase{"D: cached", true, true, "cd"}}) {
        SCOPED_TRACE(c.What);
        NewMachine();
        if (c.DriveD) WithDriveD();
        Start();
        if (!c.CacheD) Tools.Settings->AddData("FileCache", "CachedDrives", "d", false);
        ASSERT_TRUE(Show());
        ASSERT_TRUE(Run());
        ASSERT_FALSE(F->FStopped) << PanelText().toStdString();
        ASSERT_TRUE(F->FSystemAnalyzer);
        EXPECT_EQ(F->FSystemAnalyzer->Drives(), c.Listed);
        EXPECT_EQ(Stat("FEC1", "Killed"), "False");
        EXPECT_EQ(Stat("FEC2", "Killed"), "False");
        EXPECT_NE(Stat("FEC1", "CE"), "0");
        // D:'s files give one common extension and nothing noteworthy.
        EXPECT_EQ(Stat("FEC2", "CE"), c.DriveD ? "1" : "0");
        for (const char* count : {"SE", "FI", "DI"}) EXPECT_EQ(Stat("FEC2", count), "0") << count;
        EXPECT_EQ(CommonData()[0].contains(".foo"), c.DriveD);
        EXPECT_EQ(Restarts(), 1);
    }
}

// The analysis ends while the second drive's walk is held: that collector is
// stopped and waited for, "Killed" says so, and what it had counted is in "ComDa.dat".
TEST_F(InitialSetupTest, ACollectorStillWalkingAtTheEndIsStoppedAndItsListsKept) {
    WithDriveD();
    Start();
    THeldWalk held(QStringLiteral("D:\\stuff\\"));
    int killed = 0;
    bool heldWhenKilled = false;
    ASSERT_TRUE(Show([&](TInitialSetupForm* Form) {
        Form->CollectorTicks = held.Ticks();
        Form->OnCollectorKilled = [&](TThreadedFileExtCollector* Collector) {
            ++killed;
            heldWhenKilled = held.Held() && Collector->IsProcessing();
            held.Release();
        };
    }));
    ASSERT_TRUE(Run());
    ASSERT_FALSE(F->FStopped) << PanelText().toStdString();
    EXPECT_EQ(killed, 1);
    EXPECT_TRUE(heldWhenKilled);
    EXPECT_EQ(Stat("FEC1", "Killed"), "False");
    EXPECT_EQ(Stat("FEC2", "Killed"), "True");
    EXPECT_EQ(Stat("FEC2", "CE"), "1");
    EXPECT_TRUE(CommonData()[0].contains(".foo"));
    EXPECT_FALSE(F->FFileExtCollector1);
    EXPECT_FALSE(F->FFileExtCollector2);
    EXPECT_EQ(Restarts(), 1);
}

// The simplified interface (the default) shows the shorter explanation for the rest of the run.
TEST_F(InitialSetupTest, TheSimplifiedInterfaceShowsTheShorterExplanation) {
    struct TCase {
        const char* What;
        int SimpleGUI;  // -1: not set
        bool Simple;
    };
    for (const TCase& c : {TCase{"default", -1, true}, TCase{"simple", 1, true}, TCase{"full", 0, false}}) {
        SCOPED_TRACE(c.What);
        NewMachine();
        Start();
        if (c.SimpleGUI >= 0) Tools.Settings->AddData("Interface", "Settings", "SimpleGUI", c.SimpleGUI == 1);
        Env.SimpleGUImode = !c.Simple;
        ASSERT_TRUE(Show());
        QString shown;
        OnBox = [&] { shown = F->lblFirstRunInfo2a->text(); };
        ASSERT_TRUE(Run());
        EXPECT_EQ(shown == F->lblFirstRunInfo2b->text(), c.Simple) << shown.toStdString();
        EXPECT_EQ(Env.SimpleGUImode, c.Simple);
    }
}

// --- The progress bar -----------------------------------------------------------------

// On the virtual clock: a second update within 500 ms of the same stages does
// nothing; the steps grow with the time since the last update (3 more below
// 50); a new stage always updates; the report lifts the bar to at least 200, the end to 700.
TEST_F(InitialSetupTest, TheProgressBarKeepsItsBandsAndSkipsQuickRepeats) {
    Start();
    auto form = std::make_unique<TInitialSetupForm>();
    TInitialSetupForm& f = *form;
    f.FBackupCreationDone = false;
    f.UpdateProgress();  // the first: the time since tick 0
    const int first = f.ProgressBar->value();
    EXPECT_GT(first, 0);
    struct TStep {
        DWORD AfterMs;
        int Step;  // without the 3 below 50
    };
    // Skipped updates leave the time of the last one: 0 + 499 + 1 ms are 500.
    const TStep steps[] = {{0, 0},    {499, 0},  {1, 1},    {799, 1},  {800, 2},  {999, 2},
                           {1000, 3}, {1499, 3}, {1500, 4}, {1999, 4}, {2000, 5}, {60000, 5}};
    for (int round = 0; round < 3; ++round)
        for (const TStep& s : steps) {
            const int before = f.ProgressBar->value();
            TestClock().Advance(s.AfterMs);
            f.UpdateProgress();
            const int expected = s.Step == 0 ? 0 : s.Step + (before < 50 ? 3 : 0);
            EXPECT_EQ(f.ProgressBar->value() - before, expected)
                << "after " << s.AfterMs << " ms at " << before;
        }
    // The cap of the three open stages (700 - 100 - 100 - 20) is not passed.
    for (int i = 0; i < 200; ++i) {
        TestClock().Advance(2000);
        f.UpdateProgress();
    }
    EXPECT_GE(f.ProgressBar->value(), 480);
    EXPECT_LE(f.ProgressBar->value(), 480 + 5);

    // New stages update at once, with no time passed.
    auto fresh = std::make_unique<TInitialSetupForm>();
    fresh->FBackupCreationDone = true;
    fresh->UpdateProgress();
    EXPECT_GE(fresh->ProgressBar->value(), 100);
    fresh->FSystemAnalysisDone = true;
    fresh->UpdateProgress();
    EXPECT_GE(fresh->ProgressBar->value(), 200);
    const int reported = fresh->ProgressBar->value();
    fresh->UpdateProgress();
    EXPECT_EQ(fresh->ProgressBar->value(), reported);
    fresh->FFinalizationDone = true;
    fresh->UpdateProgress();
    EXPECT_EQ(fresh->ProgressBar->value(), kSetupProgressMax);
}

// The panel is white in its #E6E6E6 frame, centred in the window.
TEST_F(InitialSetupTest, ThePanelIsWhiteInItsGreyFrame) {
    Start();
    QImage picture;
    OnBox = [&] {
        if (picture.isNull() && F && F->WorkingPanel->isVisible()) {
            QApplication::processEvents();
            picture = F->WorkingPanel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            SaveScreenshot(*F, QStringLiteral("initial_setup_panel"));
        }
    };
    ASSERT_TRUE(Show());
    ASSERT_TRUE(Run());
    ASSERT_FALSE(picture.isNull());
    const int middle = picture.height() / 2;
    const int inside = F->gbInitialSetup->x() / 2;
    EXPECT_EQ(QColor(picture.pixel(0, middle)), QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 1, middle)), QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, 0)), QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(QColor(picture.pixel(inside, middle)), QColor(Qt::white));
    EXPECT_EQ(F->width(), kSetupClientWidth);
    EXPECT_EQ(F->ClientHeight(), kSetupClientHeight);
    const QRect panel = F->WorkingPanel->geometry();
    EXPECT_LE(std::abs(panel.center().x() - F->width() / 2), 1);
    EXPECT_LE(std::abs(panel.center().y() - F->ClientHeight() / 2), 1);
}

// --- Ends without a start anew --------------------------------------------------------------

// A set-up that cannot go on leaves the quiet mode, writes the error into its
// panel and gives the window back; its close ends the program with nothing written.
TEST_F(InitialSetupTest, AnInternalErrorIsShownAndTheCloseEndsTheProgram) {
    struct TCase {
        const char* What;
        const char* Error;
        bool NoVerifier;
        bool StartUpJob;
    };
    for (const TCase& c : {TCase{"no shared verifier", "Internal Error ISS-1", true, true},
                           TCase{"no folder detector", "Internal Error ISS-3", false, false}}) {
        SCOPED_TRACE(c.What);
        NewMachine();
        Start(c.StartUpJob);
        // A start-up job that made no folder detector.
        if (!c.StartUpJob) RunOnceOnStartupDone = true;
        TRegistryErrorVerificator* verifier = Tools.RegistryErrorVerificator;
        if (c.NoVerifier) Tools.RegistryErrorVerificator = nullptr;
        ASSERT_TRUE(Show());
        ASSERT_TRUE(Run());
        Tools.RegistryErrorVerificator = verifier;
        ASSERT_TRUE(F->FStopped);
        EXPECT_FALSE(Ended());
        EXPECT_TRUE(PanelText().contains(c.Error)) << PanelText().toStdString();
        EXPECT_FALSE(Tools.MsgManager->SuperSilentMode());
        EXPECT_TRUE(FormOverlayRecords(F->objectName()).isEmpty());
        EXPECT_EQ(F->cursor().shape(), Qt::ArrowCursor);
        SaveScreenshot(*F, QStringLiteral("initial_setup_error"));

        TestClock().Advance(600);
        F->close();
        QApplication::processEvents();
        EXPECT_TRUE(Ended());
        EXPECT_FALSE(F->FFileExtCollector1);
        EXPECT_FALSE(F->FFileExtCollector2);
        EXPECT_TRUE(Boxes.isEmpty());
        EXPECT_EQ(Restarts(), 0);
        for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
            EXPECT_FALSE(CacheFile(name)) << name;
    }
}

// A cache folder that cannot be written (a standard user, the program below
// Program Files): no "FileCache.dat", so no success, no start anew, and the
// next start shows the tutorial again.
TEST_F(InitialSetupTest, AnUnwritableCacheFolderEndsWithAnErrorNamingTheFile) {
    Machine().Facts([](TMachineFacts& Facts) { Facts.StandardUser = true; });
    Start();
    ASSERT_TRUE(Show());
    ASSERT_TRUE(Run());
    ASSERT_TRUE(F->FStopped);
    EXPECT_FALSE(CacheFile("FileCache.dat"));
    EXPECT_TRUE(PanelText().contains(Cache("FileCache.dat"))) << PanelText().toStdString();
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Restarts(), 0);
    EXPECT_FALSE(F->FFinalizationDone);
    EXPECT_EQ(FirstWindowNumber(), 106);
    TestClock().Advance(600);
    F->close();
    QApplication::processEvents();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Restarts(), 0);
}

// The program's end while the set-up analyses (the session ends; the covered
// window itself refuses a close): nothing is written and there is no start
// anew; the window's end frees the analysis, stops the collectors (the second
// drive's walk still held) and waits for every thread.
TEST_F(InitialSetupTest, TheProgramsEndDuringTheAnalysisWritesNothing) {
    WithDriveD();
    Start();
    THeldWalk held(QStringLiteral("D:\\stuff\\"));
    int killed = 0;
    bool ended = false;
    bool refused = false;
    ASSERT_TRUE(Show([&](TInitialSetupForm* Form) {
        Form->CollectorTicks = held.Ticks();
        Form->OnCollectorKilled = [&](TThreadedFileExtCollector*) {
            ++killed;
            held.Release();
        };
        Form->OnAnalyzerMade = [&](TSystemHealthAnalyzer* Analyzer) {
            Analyzer->OnJudging = [&](const QString&) {
                if (ended) return;
                ended = true;
                TestClock().Advance(600);
                QCloseEvent close;
                QApplication::sendEvent(F, &close);
                refused = !close.isAccepted();
                TerminateApplication(0, false);
            };
        };
    }));
    ASSERT_TRUE(Run());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(refused);
    RunSession([] { return false; }, 2000);
    EXPECT_FALSE(F->FFinalizationDone);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Restarts(), 0);
    for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
        EXPECT_FALSE(CacheFile(name)) << name;
    xf2_FreeForms();
    F = nullptr;
    EXPECT_GE(killed, 1);
    EXPECT_EQ(RunningThreadCount(), 0);
    for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
        EXPECT_FALSE(CacheFile(name)) << name;
}

// The end of the run during the analysis, in the order the run ends in: the
// waiting hand-overs return unrun, every thread is told to end and is waited
// for, and only then does the window go. A thread that frees itself went
// without its end reaching the analysis; the window's end must not reach it
// (the sanitizer builds watch). The threads' ends are held from the first
// judged text on, so some are still running when the run's end begins.
TEST_F(InitialSetupTest, TheRunsEndDuringTheAnalysisFreesTheWindowAfterItsThreads) {
    Start();
    bool ended = false;
    struct TLetGo {
        ~TLetGo() {
            LetThreadEndsGo();
            ResumeSynchronize();
        }
    } letGo;
    ASSERT_TRUE(Show([&](TInitialSetupForm* Form) {
        Form->OnAnalyzerMade = [&](TSystemHealthAnalyzer* Analyzer) {
            Analyzer->OnJudging = [&](const QString&) {
                if (ended) return;
                ended = true;
                HoldThreadEnds();
                TerminateApplication(0, false);
            };
        };
    }));
    ASSERT_TRUE(Run());
    ASSERT_TRUE(ended);
    EXPECT_GT(RunningThreadCount(), 0) << "the analysis's threads were still on their way out";
    ReleaseSynchronize();
    TerminateRunningThreads();
    LetThreadEndsGo();
    WaitForRunningThreads();
    ResumeSynchronize();
    EXPECT_FALSE(F->FFinalizationDone);
    xf2_FreeForms();
    F = nullptr;
    EXPECT_EQ(RunningThreadCount(), 0);
    for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"})
        EXPECT_FALSE(CacheFile(name)) << name;
}

// The folder detector held back before its first detection (a quick walk
// through the tutorial): the set-up waits for it, so the analysis gets the
// temporary folders and counts their files.
TEST_F(InitialSetupTest, TheFolderDetectorsFirstDetectionIsWaitedFor) {
    Machine()
        .File(QStringLiteral("C:\\Windows\\Temp\\one.tmp"), "1")
        .File(QStringLiteral("C:\\Windows\\Temp\\two.tmp"), "2")
        .File(QStringLiteral("C:\\Windows\\Temp\\three.tmp"), "3");
    Start(true, true);
    ASSERT_TRUE(Tools.SystemDirs);
    ASSERT_TRUE(Tools.SystemDirs->ThreadRunning());
    ASSERT_TRUE(Show());
    ASSERT_TRUE(Run());
    ASSERT_FALSE(F->FStopped) << PanelText().toStdString();
    EXPECT_FALSE(Tools.SystemDirs->ThreadRunning());
    EXPECT_GE(Setting("SysAnalysis", "Data", "TempFiles").toInt(), 3);
    ASSERT_TRUE(GlobalVars.SearchDirs);
    EXPECT_GT(GlobalVars.SearchDirs->Count(), 0);
    EXPECT_EQ(Restarts(), 1);
}

}  // namespace
