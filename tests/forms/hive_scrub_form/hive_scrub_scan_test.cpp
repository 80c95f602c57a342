// Scans started from the shown registry cleaner on fixture machines: the
// modules run, the counters grow and the end arrives once; the automatic
// options hold the run mode for the scan only; the engine acts on the
// window's ignore words.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QSet>

#include "core/message_manager.h"
#include "core/start_up.h"
#include "hive_scrub_form_fixture.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"

namespace {

// The window's engine events, counted on their way to the window.
struct TWatch {
    int Ends = 0;
    int Values = 0;
    QList<int> Modules;
    QSet<QString> Keys;
    // Each handler is copied before it is replaced and called after the count, so the window still
    // gets its events. The lambdas hold a pointer to this watch, so it must stay alive and in
    // place while events can arrive.
    void Attach(THiveScrubForm* Form) {
        THiveScrubEngine& engine = *Form->HSE;
        auto end = engine.OnTerminateEx;
        engine.OnTerminateEx = [this, end](void* Sender, const QString& Id, int Errors, int Sum) {
            ++Ends;
            end(Sender, Id, Errors, Sum);
        };
        auto thread = engine.OnTerminate;
        engine.OnTerminate = [this, thread](void* Sender, const QString& Id, int Module) {
            Modules << Module;
            thread(Sender, Id, Module);
        };
        auto item = engine.OnAddNewItem;
        engine.OnAddNewItem = [this, item](void* Sender, const QString& Id, const QString& Group,
                                           const TRegistryErrorEx& Error) {
            // Key and entry are lower-cased and joined with nothing between them, so the backslash
            // before "viewer" in a looked-up string has to come from one of the two parts. A
            // finding reported twice leaves one element in the set.
            Keys.insert(Error.Key.toLower() + Error.Entry.toLower());
            item(Sender, Id, Group, Error);
        };
    }
};

// The 32-bit program's machine-wide software key, as the findings spell it.
const QString kOldTools = QStringLiteral("hkey_local_machine\\software\\wow6432node\\old tools\\helper");

// One value under each root, both naming a program file that is not created here. The HKLM value
// is looked for under wow6432node in the findings, the HKCU value under its plain path.
void MissingFiles(TMachineFixture& F) {
    F.Value("HKLM\\Software\\Old Tools", "Helper", "C:\\Old Tools\\helper.exe");
    F.Value("HKCU\\Software\\Left Behind", "Viewer", "C:\\Left Behind\\viewer.exe");
}

class HiveScrubScanTest : public testing::Test {
protected:
    THiveScrubMachine M;
};

TEST_F(HiveScrubScanTest, AScanOfTheShownWindowRunsItsModulesCountsAndEndsOnce) {
    MissingFiles(M.M.F.Machine);
    M.Start();
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    d.Start();
    ASSERT_FALSE(d.Form->FSessionID.isEmpty());
    ASSERT_GT(d.Form->HSE->ThreadsRunning(), 0);
    // The watch goes in after the scan has started, yet the list below must hold all fifteen
    // modules, so the test relies on no module's end being delivered before ServeScan.
    TWatch watch;
    watch.Attach(d.Form);
    ASSERT_TRUE(d.ServeScan());
    // The modules may finish in any order, hence the sort. A list is compared rather than a set,
    // so a module that ended twice would fail the test.
    std::sort(watch.Modules.begin(), watch.Modules.end());
    EXPECT_EQ(watch.Modules, QList<int>({2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 100, 101, 102, 103, 104}));
    EXPECT_EQ(watch.Ends, 1);
    EXPECT_GT(d.Form->FKeysAnalyzed, 0);
    EXPECT_GT(d.Form->FEntriesAnalyzed, 0);
    EXPECT_TRUE(watch.Keys.contains(kOldTools)) << "HKLM";
    EXPECT_TRUE(watch.Keys.contains("hkey_current_user\\software\\left behind\\viewer")) << "HKCU";
    EXPECT_GT(d.Form->FStartTime, DWORD(0));
    // Served on: nothing more arrives.
    const qint64 start = TestClock().Elapsed();
    // Three more seconds on the test clock give a late second end the chance to raise the count to
    // 2.
    RunSession([&] { return TestClock().Elapsed() - start > 3000; });
    EXPECT_EQ(watch.Ends, 1);
}

TEST_F(HiveScrubScanTest, AnAutomaticOptionHoldsTheRunModeForTheScanOnly) {
    MissingFiles(M.M.F.Machine);
    M.Start();
    struct TRow {
        const char* Label;
        int Option;
        // Index into L.Confirmations of the question that Start must ask for this option.
        int Confirmation;
    };
    const TRow rows[] = {{"automatic removal", kOptionRemoveAll, 14},
                         {"automatic fixing", kOptionFixAll, 53}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.Tick(d.Form->CheckListBox2, row.Option);
        TestMessageBox().Clear();
        // The question comes up inside Start, so its answer has to be queued first.
        TestMessageBox().QueueAnswer(IDYES);
        d.Start();
        EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList({L.Confirmations[row.Confirmation]}));
        EXPECT_EQ(Env.RunTimeMode, rtmAutomation) << "while the scan runs";
        EXPECT_TRUE(Tools.MsgManager->SilentMode());
        ASSERT_TRUE(d.ServeScan());
        EXPECT_EQ(Env.RunTimeMode, rtmNormal);
        EXPECT_FALSE(Tools.MsgManager->SilentMode());
        // A confirmation after the scan reaches the person again.
        TestMessageBox().Clear();
        TestMessageBox().QueueAnswer(IDNO);
        // IDNO comes from the queued answer, and the recorded text proves that the box was really
        // shown; a manager still silent would leave that list empty.
        EXPECT_EQ(Tools.MsgManager->ShowConfirmation(nullptr, QStringLiteral("Go on?"), false, false), IDNO);
        EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList({"Go on?"}));
        d.Form->hide();
    }
}

TEST_F(HiveScrubScanTest, HidingOrDestroyingTheWindowMidScanGivesTheRunModeBack) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        THiveScrubMachine m;
        // K0 to K299 give the scan enough work to be still running when the window goes; the
        // thread count is asserted just before that.
        for (int i = 0; i < 300; ++i)
            m.M.F.Machine.Value(QStringLiteral("HKCU\\Software\\Busy\\K%1").arg(i), "File",
                                QStringLiteral("C:\\Busy\\gone%1.txt").arg(i));
        m.Start();
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.Tick(d.Form->CheckListBox2, kOptionIdle);
        d.Tick(d.Form->CheckListBox2, kOptionRemoveAll);
        TestMessageBox().QueueAnswer(IDYES);
        d.Start();
        ASSERT_EQ(Env.RunTimeMode, rtmAutomation);
        ASSERT_GT(d.Form->HSE->ThreadsRunning(), 0);
        if (destroy)
            delete d.Form;
        else
            d.Form->hide();
        // Read at once, with no events served in between: the mode has to come back within hide or
        // the destructor, not at a later end of the scan. Only globals are read from here on,
        // since the form may be deleted.
        EXPECT_EQ(Env.RunTimeMode, rtmNormal);
        EXPECT_FALSE(Tools.MsgManager->SilentMode());
        // Threads can outlast the window, so they are waited for while this round's machine still
        // exists.
        ASSERT_TRUE(RunUntilNoThreadRuns());
    }
}

TEST_F(HiveScrubScanTest, ARunModeSetByOthersIsLeftAlone) {
    M.Start();
    // rtmAutomation is the harder row: it is the very mode the window sets itself, so its value
    // alone does not tell who set it.
    for (const TRunTimeMode mode : {rtmHiddenAutomation, rtmAutomation}) {
        SCOPED_TRACE(int(mode));
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.ScanOnly(5);
        d.Tick(d.Form->CheckListBox2, kOptionRemoveAll);
        // Set after the option is ticked but before Start, so the scan begins with the mode
        // already in force. No answer is queued, because no box is expected.
        Env.RunTimeMode = mode;
        UpdateApplicationRunMode();
        TestMessageBox().Clear();
        d.Start();
        EXPECT_TRUE(TestMessageBox().Shown().empty()) << "a silent manager answers by itself";
        EXPECT_EQ(d.Form->FOrigRunTimeMode, mode);
        ASSERT_TRUE(d.ServeScan());
        d.Form->hide();
        EXPECT_EQ(Env.RunTimeMode, mode) << "not the window's to give back";
        // The window leaves the mode in place, so the test resets it; otherwise the global would
        // carry over into the next row and later tests.
        Env.RunTimeMode = rtmNormal;
        UpdateApplicationRunMode();
    }
}

TEST_F(HiveScrubScanTest, TheEngineDropsWhatTheIgnoreWordsMatch) {
    MissingFiles(M.M.F.Machine);
    M.Start();
    struct TRow {
        const char* Label;
        QString Ignore;
        bool OldTools;
        bool LeftBehind;
    };
    // Every registry path holds a backslash, so the last row must drop both findings, while "Left
    // Behind" occurs only in the HKCU one.
    const TRow rows[] = {
        {"nothing left out", QString(), true, true},
        {"an ignore word", QStringLiteral("Left Behind"), true, false},
        {"an ignore word that matches everything", QStringLiteral("\\"), false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.ScanOnly(1);
        d.Form->memIgnoreWords->setPlainText(row.Ignore);
        d.Start();
        TWatch watch;
        watch.Attach(d.Form);
        ASSERT_TRUE(d.ServeScan());
        EXPECT_EQ(watch.Keys.contains(kOldTools), row.OldTools);
        EXPECT_EQ(watch.Keys.contains("hkey_current_user\\software\\left behind\\viewer"), row.LeftBehind);
        // The end must arrive once even in the row where both findings are dropped.
        EXPECT_EQ(watch.Ends, 1);
        d.Form->hide();
    }
}

}  // namespace
