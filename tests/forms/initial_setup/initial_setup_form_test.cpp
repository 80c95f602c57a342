// The initial set-up on fixture machines, run as the program runs it: shown
// through the window registry after the start-up job the tutorial's showing
// queued, the analysis and the collectors served on the virtual clock, the
// self-closing box answered. What it writes ("FileCache.dat", "SysCache.dat",
// "ComDa.dat", the statistics), the start anew, the progress bar's bands and
// skip rule, and the ends without one: an error, an unwritable cache folder, a
// close in the middle.
#include <gtest/gtest.h>

#include <QApplication>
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
#include "platform/win_file_types.h"
#include "platform/shell_execute.h"
#include "platform/threads.h"
#include "support/run_session.h"
#include "support/windows/screenshot.h"
#include "support/windows/wizard_driver.h"

namespace {

const QString kInitialSetup = QStringLiteral("InitialSetup");

// A collector's walk held at a folder (a slow disk) until the set-up tells it
// to stop: the walk sleeps on the virtual clock there, so the analysis goes on.
class THeldWalk {
public:
    // Held before the second entry of Dir (its first file counted); any walk may be held.
    explicit THeldWalk(QString Dir) : FDir(std::move(Dir)) {}
    TCollectorTicks Ticks() {
        return [this](const QString& Dir) -> DWORD {
            if (Dir.compare(FDir, Qt::CaseInsensitive) == 0 && ++FCalls == 3) {
                FHeld = true;
                // A bound, so that a set-up that never stops it cannot hang the test.
                for (int i = 0; i < 100000 && !FReleased; ++i) Sleep(10);
            }
            return 0;  // the walk's own time limit never comes
        };
    }
    void Release() { FReleased = true; }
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
        Machine().Drive(u'D', DRIVE_FIXED, QStringLiteral("Data"))
            .File(QStringLiteral("D:\\stuff\\one.foo"), "1")
            .File(QStringLiteral("D:\\stuff\\two.foo"), "2")
            .File(QStringLiteral("D:\\stuff\\three.foo"), "3");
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
        M.reset();
        M = std::make_unique<TWizardMachine>();
    }

    std::unique_ptr<TWizardMachine> M = std::make_unique<TWizardMachine>();
    TInitialSetupForm* F = nullptr;
    // Runs on every turn of Run's loop, on the main thread.
    std::function<void()> OnTurn;
    // The self-closing boxes seen (their texts) and the progress bar's value then.
    QStringList Boxes;
    int BarAtBox = -1;
    bool BoxScreenshot = false;

private:
    QTimer FWatch;
    QPointer<QWidget> FAnswered;

    void AnswerBox() {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == FAnswered || box->objectName() != QLatin1String("TimeoutMessageBox")) return;
        FAnswered = box;
        QString text;
        for (QLabel* label : box->findChildren<QLabel*>()) text += label->text();
        Boxes << text;
        if (F) BarAtBox = F->ProgressBar->value();
        if (!BoxScreenshot) BoxScreenshot = !SaveScreenshot(*box, QStringLiteral("initial_setup_box")).isEmpty();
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
    bool pictured = false;
    OnTurn = [&] {
        if (!pictured && F && F->ProgressBar->value() >= 100 && !F->FFinalizationDone && F->WorkingPanel->isVisible())
            pictured = !SaveScreenshot(*F, QStringLiteral("initial_setup_analysing")).isEmpty();
    };
    ASSERT_TRUE(Show());
    ASSERT_TRUE(Run());
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(F->FStopped) << PanelText().toStdString();
    EXPECT_TRUE(Ended());

    for (const char* name : {"FileCache.dat", "SysCache.dat", "ComDa.dat"}) EXPECT_TRUE(CacheFile(name)) << name;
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

}  // namespace
