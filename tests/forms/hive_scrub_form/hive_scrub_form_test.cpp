// The registry cleaner's options as a person sets them: the modules a start
// hands the engine by level, custom choice and history box; the safety
// setting, the scan options and the ignore words of a start; the automatic
// options and their warnings; the input checks; the tabs' marks and the
// panels; and input that is too much or wrong.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>

#include "components/halvix_panel.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "foundation/ignore_list.h"
#include "foundation/small_containers.h"
#include "hive_scrub_form_fixture.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/program_process.h"
#include "platform/string_list.h"

namespace {

// The settings section that holds both the warning counters and the flags of the hint and warning
// panels.
const QString kMisc = QStringLiteral("Misc");

// Copies the modules in the order the form collected them, so the tests compare the order too and
// gtest can print the lists.
QList<int> Modules(THiveScrubForm* Form) {
    TIntList modules;
    Form->CollectScanModules(modules);
    QList<int> list;
    for (int i = 0; i < modules.Count(); ++i) list << modules.get(i);
    return list;
}

// Copies the strings in their stored order without trimming or sorting, so blanks and a wrong
// order show up in the comparisons.
QStringList Lines(const TStringList& List) {
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i) lines << List.Strings(i);
    return lines;
}

// Takes the panel of whichever form it is given, where the driver's PanelText reads only the
// registry cleaner's. A form without a message log gives an empty text.
QString PanelTextOf(TXForm* Form) {
    return Form->MessageLog() ? Form->MessageLog()->ColorLog()->toPlainText() : QString();
}

bool Ticked(QListWidget* List, int Index) {
    return List->item(Index)->checkState() == Qt::Checked;
}

// The default of -99 marks a counter that was never stored. It equals none of the counts the tests
// expect, so a missing counter cannot pass for a real one.
qint32 Counter(const char* Name) {
    return Tools.Settings->GetData(kMisc, QString::fromLatin1(Name), QStringLiteral("Shown"), qint32(-99));
}

// Gives each test a started machine. Tests that need untouched settings for every row start a
// further THiveScrubMachine inside their loop.
class HiveScrubFormTest : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    THiveScrubMachine M;
};

// --- What a start hands the engine --------------------------------------------------------

TEST_F(HiveScrubFormTest, TheModulesOfALevelWithAndWithoutTheCustomChoiceAndTheHistoryBox) {
    const QList<int> crawls = {100, 101, 102, 103, 104};
    // Levels 0 and 1 leave out modules 7 and 13. Level 2 adds 7 and level 3 adds 13 as well, while
    // the five crawls come first at every level.
    const QList<int> base = crawls + QList<int>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
    const QList<int> noHistory = crawls + QList<int>{2, 3, 4, 5, 6, 8, 9, 10, 11};
    // NoMRU is not simply the absence of module 12 from Expected. It is true only where the
    // history box is off and 12 is not ticked either, so {3, 9} with the box on still expects
    // false.
    struct TRow {
        int Level;
        bool Custom;
        bool History;
        QList<int> Expected;
        bool NoMRU;
    };
    const TRow rows[] = {
        {0, false, true, base, false},
        {1, false, true, base, false},
        {2, false, true, crawls + QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
        {3, false, true, crawls + QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false},
        {0, false, false, noHistory, true},
        {1, false, false, noHistory, true},
        {3, false, false, crawls + QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}, true},
        // With the custom choice the list keeps what was ticked by hand, whatever the level.
        {3, true, true, {3, 9}, false},
        {0, true, true, {3, 9}, false},
        // A history box left unticked with module 12 ticked by hand: history data is listed.
        {1, true, false, {3, 9, 12}, false},
    };
    // All rows work on the window of one machine, so each row ends by putting the custom choice
    // and the history box back.
    for (const TRow& row : rows) {
        SCOPED_TRACE(QStringLiteral("level %1%2%3")
                         .arg(row.Level)
                         .arg(row.Custom ? ", custom" : "")
                         .arg(row.History ? "" : ", no history")
                         .toStdString());
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.Form->TrackBar->setValue(row.Level);
        d.SetCheck(d.Form->chkMRUscan, row.History);
        if (row.Custom) {
            d.SetCheck(d.Form->chkCustomScans, true);
            EXPECT_TRUE(d.Form->CheckListBox1->isEnabled());
            // Starts at 1 because item 0 is the heading. Clearing the ticks the level left behind
            // makes the ones set below the only ones.
            for (int i = 1; i < kModuleItemCount; ++i) d.SetTick(d.Form->CheckListBox1, i, false);
            d.Tick(d.Form->CheckListBox1, 3);
            d.Tick(d.Form->CheckListBox1, 9);
            // Module 12 is ticked by hand after the history box was unticked, which is the case
            // where the tick has to win over the box.
            if (row.Expected.contains(12)) d.Tick(d.Form->CheckListBox1, 12);
            // A level change no longer touches the list.
            d.Form->TrackBar->setValue(row.Level == 3 ? 0 : 3);
            // Two real value changes pass over the list, for example 3 to 0 and back to 3. The
            // row's own level is then set again for the checks below.
            d.Form->TrackBar->setValue(row.Level);
        } else {
            d.SetCheck(d.Form->chkCustomScans, false);
            EXPECT_FALSE(d.Form->CheckListBox1->isEnabled());
        }
        EXPECT_EQ(Modules(d.Form), row.Expected);
        TScanOptions options;
        d.Form->FillScanOptions(options);
        EXPECT_EQ(options.NoMRU, row.NoMRU);
        // Fails only if the heading is both ticked and open to ticking. A tick state on an item
        // the user cannot change would do no harm here.
        EXPECT_FALSE(Ticked(d.Form->CheckListBox1, 0) &&
                     d.Form->CheckListBox1->item(0)->flags() & Qt::ItemIsUserCheckable)
            << "the heading is no scan";
        // The window object outlives hide(), so its boxes can still be set back for the next row.
        d.Form->hide();
        QApplication::processEvents();
        d.Form->chkCustomScans->setChecked(false);
        d.Form->chkMRUscan->setChecked(true);
    }
}

// Values outside 0 to 3 must fall back to ssDefault, so a wrong position never selects one of the
// aggressive settings.
TEST_F(HiveScrubFormTest, TheSafetySettingOfEachTrackBarPosition) {
    const struct {
        int Position;
        TSafetySetting Setting;
    } rows[] = {{0, ssSafest},   {1, ssDefault}, {2, ssAggressive}, {3, ssMostAggressive},
                {-1, ssDefault}, {4, ssDefault}, {255, ssDefault}};
    for (const auto& row : rows)
        EXPECT_EQ(THiveScrubForm::SafetySettingOf(row.Position), row.Setting) << row.Position;
    // The bar itself: 0 at the top, moved by the keys a person presses.
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_EQ(d.Form->TrackBar->value(), 1) << "the start position";
    EXPECT_EQ(d.Form->TrackBar->minimum(), 0);
    EXPECT_EQ(d.Form->TrackBar->maximum(), 3);
    d.Form->TrackBar->setFocus();
    // Down raises the value from 1 to 2, since 0 is at the top. The legend's text is found at the
    // value plus one: 2 shows RegEngine[3] and 0 shows RegEngine[1].
    QTest::keyClick(d.Form->TrackBar, Qt::Key_Down);
    EXPECT_EQ(d.Form->TrackBar->value(), 2) << "down is towards more findings";
    EXPECT_EQ(d.Form->lblEngineSettingLegend->text(), L.RegEngine[3]);
    QTest::keyClick(d.Form->TrackBar, Qt::Key_Up);
    QTest::keyClick(d.Form->TrackBar, Qt::Key_Up);
    EXPECT_EQ(d.Form->TrackBar->value(), 0);
    EXPECT_EQ(d.Form->lblEngineSettingLegend->text(), L.RegEngine[1]);
    TScanOptions options;
    // Reads the options after the key presses, so position 0 is followed all the way from the
    // keyboard to ssSafest.
    d.Form->FillScanOptions(options);
    EXPECT_EQ(options.SafetySetting, ssSafest);
}

// Sets the options through the controls, runs a real scan, then compares what the form kept with
// what the shared ignore list builder, verifier and analyzer received. A setting that reaches only
// some of them fails here.
TEST_F(HiveScrubFormTest, TheScanOptionsOfAStartAsTheEngineGetsThem) {
    struct TRow {
        const char* Label;
        int Level;
        int Mode;  // 0 fast, 1 normal, 2 reference
        bool Idle;
        bool History;
        TSafetySetting Safety;
        int RunMode;
    };
    // RunMode is expected to be Mode plus one: fast 0 gives 1, normal 1 gives 2 and reference 2
    // gives 3. The levels stay at 0 and 1 so that no warning interrupts the start.
    const TRow rows[] = {
        {"fast, level 1", 1, 0, false, true, ssDefault, 1},
        {"normal, level 0, idle", 0, 1, true, true, ssSafest, 2},
        {"reference, level 0, no history", 0, 2, false, false, ssSafest, 3},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.Form->TrackBar->setValue(row.Level);
        d.Click(QList<QRadioButton*>{d.Form->rdFastMode, d.Form->rdNormalMode,
                                     d.Form->rdReferenceMode}[row.Mode]);
        d.SetTick(d.Form->CheckListBox2, kOptionIdle, row.Idle);
        // ScanOnly below unticks module 12 in every row, so the value of NoMRU then depends on
        // this box alone.
        d.SetCheck(d.Form->chkMRUscan, row.History);
        // One small module keeps the scan short.
        d.ScanOnly(5);
        // Type sends the line break as the Return key, so the memo ends up with two lines and the
        // scan with two search words.
        d.Type(d.Form->memSearchWords, QStringLiteral("Tidy\nNotes"));
        // Drops message boxes shown earlier, so the check for no question at the end of the row
        // covers this start only.
        TestMessageBox().Clear();
        d.Start();
        ASSERT_FALSE(d.Form->FSessionID.isEmpty());
        ASSERT_TRUE(d.ServeScan());
        const TScanOptions& o = d.Form->FScanOptions;
        EXPECT_EQ(o.ScanModule, 0);
        EXPECT_EQ(o.Idle, row.Idle);
        EXPECT_EQ(o.NoMRU, !row.History) << "module 12 is not ticked";
        EXPECT_EQ(o.DateFormat, GetDateFormat());
        EXPECT_EQ(o.SafetySetting, row.Safety);
        EXPECT_TRUE(o.Windows64bits) << "the test machine is 64-bit Windows 7";
        EXPECT_EQ(o.Windows64bits, Env.Information.Windows.Win64bit);
        EXPECT_EQ(o.ConfDir, Env.AppDirs.ConfigDir);
        EXPECT_FALSE(o.ConfDir.isEmpty());
        EXPECT_EQ(o.WindowsVersion, Env.Information.WindowsVersion);
        EXPECT_EQ(o.Do64BitRegistry, rsBothViews);
        EXPECT_EQ(o.RunMode, row.RunMode);
        // Both lists are asserted before they are dereferenced, since they are held through
        // pointers that could be null.
        ASSERT_TRUE(o.SearchWords && o.IgnoreList);
        EXPECT_EQ(Lines(*o.SearchWords), QStringList({"Tidy", "Notes"}));
        // What the shared tools took on the way.
        EXPECT_EQ(Tools.HiveScrubIgnoreListBuilder->SafetySetting(), row.Safety);
        EXPECT_TRUE(Tools.HiveScrubIgnoreListBuilder->ListsDone())
            << "the built-in lists of the level are built";
        // The shared verifier (and the engine's copy made from it) holds those lists, not
        // the ones of the level it was made at.
        const TRegistryErrorVerificator& verifier = *Tools.RegistryErrorVerificator;
        // Asked first, because two empty lists would also compare as equal in the lines below.
        EXPECT_GT(verifier.FullData().Count(), 0);
        EXPECT_EQ(Lines(verifier.FullData()), Lines(Tools.HiveScrubIgnoreListBuilder->FullData()));
        EXPECT_EQ(Lines(verifier.FullPath()), Lines(Tools.HiveScrubIgnoreListBuilder->FullPath()));
        EXPECT_EQ(Lines(verifier.EntryValue()), Lines(Tools.HiveScrubIgnoreListBuilder->EntryValue()));
        EXPECT_EQ(Tools.RegistryDataAnalyzer->Options().SafetySetting, row.Safety);
        EXPECT_EQ(Tools.RegistryDataAnalyzer->Options().RunMode, row.RunMode);
        EXPECT_EQ(d.Form->FSearchWords->Count(), 2);
        // The words were typed as Tidy and Notes, while the path is in lower case and holds them
        // only as parts. The match therefore has to find contained words and disregard case.
        EXPECT_TRUE(d.Form->FSearchWords->Query(QStringLiteral("c:\\tidy notes\\"))) << "contained-word mode";
        EXPECT_TRUE(TestMessageBox().Shown().empty()) << "no question at these levels";
        d.Form->hide();
        // Type adds to what the memo already holds, so text left here could join the words of the
        // next row.
        d.Form->memSearchWords->clear();
    }
}

// The words come from the memo, the global list, the ticked groups and option 3. CollectScanWords
// is called directly, so no scan is needed to see the merged result.
TEST_F(HiveScrubFormTest, TheIgnoreWordsOfAStartInTheirOrder) {
    TStringList global;
    global.Add(QStringLiteral("C:\\Keep\\"));
    Tools.Settings->AddData(QStringLiteral("GlobalIgnoreList"), QStringLiteral("GlobalIgnoreList"), global);
    GlobalVars.GlobalIgnoreList->SetData(&global, false);
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    struct TRow {
        const char* Label;
        QString Memo;
        bool Firewall;
        bool Option3;
        QStringList Expected;
    };
    const QString arp = QString::fromLatin1(kRecreatedEntriesWord);
    const TRow rows[] = {
        // The memo, the global list and the firewall group, sorted, one of each; option 3's word last.
        {"memo, global list, firewall group, option 3",
         "Zeta\nfirewall\n",
         true,
         true,
         {"Bullguard", "c:\\keep\\", "Comodo", "firewall", "Internet Security", "Outpost", "Zeta",
          "ZoneAlarm", arp}},
        {"memo and global list", "Zeta\nAlpha", false, false, {"Alpha", "c:\\keep\\", "Zeta"}},
        {"option 3 alone", "", false, true, {"c:\\keep\\", arp}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // Replaces the whole memo, so no word of the row before is left in it.
        d.Form->memIgnoreWords->setPlainText(row.Memo);
        d.SetCheck(d.Form->chkFirewall, row.Firewall);
        d.SetTick(d.Form->CheckListBox2, kOptionNoRecreated, row.Option3);
        // New lists for every row keep words collected earlier out of the comparison.
        TFastStringList ignore, search;
        d.Form->CollectScanWords(ignore, search);
        EXPECT_EQ(Lines(ignore), row.Expected);
    }
    // The four groups: each adds its words.
    const struct {
        // One sample word stands for each group. It has to be a word that no other group adds, or
        // the cross-check below would fail.
        QCheckBox* Box;
        const char* Word;
    } groups[] = {{d.Form->chkAntiVirus, "McAfee"},
                  {d.Form->chkFirewall, "ZoneAlarm"},
                  {d.Form->chkServer, "BizTalk"},
                  {d.Form->chkBackup, "Acronis"}};
    for (const auto& group : groups) {
        // Leaves exactly one of the four boxes ticked, whatever the round before had set.
        for (const auto& other : groups) d.SetCheck(other.Box, other.Box == group.Box);
        TFastStringList ignore, search;
        d.Form->CollectScanWords(ignore, search);
        // Looks for all four sample words each time, 16 checks in all. This shows both that the
        // ticked group adds its word and that the other three add nothing of theirs.
        for (const auto& other : groups)
            EXPECT_EQ(Lines(ignore).contains(QString::fromLatin1(other.Word)), other.Box == group.Box)
                << group.Word << " / " << other.Word;
    }
}

// --- The automatic options and their warnings --------------------------------------------------

TEST_F(HiveScrubFormTest, TheTwoAutomaticOptionsExcludeEachOtherBothWays) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    // The two options do not give way equally: kOptionRemoveAll wins in either order. A tick on
    // kOptionFixAll is refused while it is set, and a tick on it clears kOptionFixAll.
    QListWidget* options = d.Form->CheckListBox2;
    // 0 ticked first, then 1: 1 is refused.
    d.Tick(options, kOptionRemoveAll);
    d.Tick(options, kOptionFixAll);
    EXPECT_TRUE(Ticked(options, kOptionRemoveAll));
    EXPECT_FALSE(Ticked(options, kOptionFixAll));
    // 1 ticked alone, then 0: 1 gives way.
    d.Tick(options, kOptionRemoveAll);
    // The click before this one unticked kOptionRemoveAll, so kOptionFixAll can now be ticked.
    // Without that step it would be refused again.
    d.Tick(options, kOptionFixAll);
    ASSERT_TRUE(Ticked(options, kOptionFixAll));
    d.Tick(options, kOptionRemoveAll);
    EXPECT_TRUE(Ticked(options, kOptionRemoveAll));
    EXPECT_FALSE(Ticked(options, kOptionFixAll));
    // The same by the keyboard.
    d.Tick(options, kOptionRemoveAll);
    // The space key toggles the current row of the list that has the focus, so both must be set
    // first. No mouse click takes part here, so the exclusion cannot depend on one.
    options->setCurrentRow(kOptionFixAll);
    options->setFocus();
    QTest::keyClick(options, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(Ticked(options, kOptionFixAll));
    options->setCurrentRow(kOptionRemoveAll);
    QTest::keyClick(options, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(Ticked(options, kOptionRemoveAll));
    EXPECT_FALSE(Ticked(options, kOptionFixAll));
}

// Every asked start raises the counter, whatever the answer. Starts 3, 6 and 9 are answered No and
// start nothing, the other seven of the first ten run, and starts 11 and 12 run without a
// question.
TEST_F(HiveScrubFormTest, EachWarningIsAskedOnTenStartsAndNeverAgain) {
    struct TRow {
        const char* Label;
        const char* Counter;
        int Confirmation;
        int Level;
        int Option;  // -1: none
    };
    // Each row provokes one warning only: the automatic options are tested at level 1, which asks
    // nothing itself. In the first row start 12 uses level 3, which shows that levels 2 and 3
    // share one counter.
    const TRow rows[] = {
        {"the aggressive levels", "HiveScrubWarning", 49, 2, -1},
        {"automatic removal", "HiveScrubWarning1", 14, 1, kOptionRemoveAll},
        {"automatic fixing", "HiveScrubWarning2", 53, 1, kOptionFixAll},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // A machine of its own for each row, so that its counter begins unset and the first start
        // brings it to 1.
        THiveScrubMachine m;
        m.Start();
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.ScanOnly(5);
        for (int start = 1; start <= 12; ++start) {
            SCOPED_TRACE(start);
            // The level and the option as the person sets them again for each start.
            d.Form->TrackBar->setValue(start == 12 && row.Level == 2 ? 3 : row.Level);
            if (row.Option >= 0) d.SetTick(d.Form->CheckListBox2, row.Option, true);
            TestMessageBox().Clear();
            const int answer = start % 3 == 0 ? IDNO : IDYES;
            TestMessageBox().QueueAnswer(answer);
            // The form keeps the ID of the last session, so a start shows as a changed ID and not
            // merely as one that is filled.
            const QString before = d.Form->FSessionID;
            d.Start();
            const QStringList asked = TestMessageBox().ShownTexts();
            if (start <= 10) {
                EXPECT_EQ(asked, QStringList({L.Confirmations[row.Confirmation]}));
                // The count equals the start number even after a No, so a refused start uses up
                // one of the ten questions.
                EXPECT_EQ(Counter(row.Counter), start) << "counted before the question";
            } else {
                EXPECT_TRUE(asked.isEmpty());
                // The counter stops at 10 instead of counting starts that asked nothing.
                EXPECT_EQ(Counter(row.Counter), 10);
            }
            const bool started = d.Form->FSessionID != before;
            // At start 12 a No is queued, since 12 divides by 3, but nobody asks for it. The scan
            // must run all the same, hence the test for start > 10.
            EXPECT_EQ(started, start > 10 || answer == IDYES);
            if (started) {
                ASSERT_TRUE(d.ServeScan());
            }
            // Checked after refused starts as well as after finished scans, so a No must not leave
            // the automatic run mode switched on.
            EXPECT_EQ(Env.RunTimeMode, rtmNormal) << "the run mode is back once no scan runs";
            // Showing the window again resets the options, which is why the level and the option
            // are set at the top of every round.
            d.Form->hide();
            ASSERT_TRUE(d.Show());
        }
    }
}

// A stored value below 10 asks and is raised by one, so 9 becomes 10 and -1 becomes 0. From 10 on
// nothing is asked and the value stays as it is.
TEST_F(HiveScrubFormTest, AWarningCounterOfAnyStoredTextIsReadAsAnInteger) {
    struct TRow {
        const char* Stored;
        bool Asked;
    };
    const TRow rows[] = {{"-1", true}, {"10", false}, {"11", false}, {"9", true}, {"many", true}, {"", true}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Stored);
        THiveScrubMachine m;
        m.Start();
        Tools.Settings->AddData(kMisc, QStringLiteral("HiveScrubWarning"), QStringLiteral("Shown"),
                                QString::fromLatin1(row.Stored));
        // Read before the start can change it. What "many" or an empty text gives as an integer is
        // taken from the settings themselves and not written into the table.
        const qint32 read = Tools.Settings->GetData(kMisc, QStringLiteral("HiveScrubWarning"),
                                                    QStringLiteral("Shown"), qint32(0));
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        // Level 3 calls for the warning whose counter was just stored. The automatic options are
        // left alone, as their warnings have counters of their own.
        d.Form->TrackBar->setValue(3);
        d.ScanOnly(5);
        TestMessageBox().Clear();
        TestMessageBox().QueueAnswer(IDNO);
        d.Start();
        EXPECT_EQ(!TestMessageBox().Shown().empty(), row.Asked);
        EXPECT_EQ(Counter("HiveScrubWarning"), row.Asked ? read + 1 : read);
        EXPECT_EQ(row.Asked, d.Form->FSessionID.isEmpty()) << "a No starts nothing";
        // A scan runs here only for the stored values 10 and 11, where the queued No was never
        // asked for. It has to end before the row's machine goes away.
        if (!d.Form->FSessionID.isEmpty()) {
            ASSERT_TRUE(d.ServeScan());
        }
    }
}

// --- The input checks ---------------------------------------------------------------------

TEST_F(HiveScrubFormTest, IsValidInputNamesEachFaultWithItsControl) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    // Make brings the window into the faulty state. Text is the line expected in the panel, and
    // Control and Tab are where a click on that line must lead.
    struct TRow {
        const char* Label;
        std::function<void()> Make;
        QString Text;
        QWidget* Control;
        int Tab;
    };
    // The message names the two options by the captions of their list items, so the expected text
    // is built from the same captions.
    QString both = L.InsufInput[43];
    both.replace("{1}", d.Form->CheckListBox2->item(0)->text())
        .replace("{2}", d.Form->CheckListBox2->item(1)->text());
    const TRow rows[] = {
        {"no module ticked", [&] { d.ScanOnly(0); }, L.InsufInput[6], d.Form->CheckListBox1, 2},
        // As saved preferences could leave them: both automatic options at once.
        {"both automatic options",
         [&] {
             // Set directly, because a click on one of the two would refuse or clear the other and
             // the faulty state would never come about.
             THiveScrubForm::SetItemTicked(d.Form->CheckListBox2, kOptionRemoveAll, true);
             THiveScrubForm::SetItemTicked(d.Form->CheckListBox2, kOptionFixAll, true);
         },
         both, d.Form->CheckListBox2, 4},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        d.Form->ClearLog();
        // The message manager drops a line it wrote into the window a moment ago.
        TestClock().Advance(6000);
        // Starts from another tab than the one the fault belongs to.
        d.OpenTab(0);
        row.Make();
        TestMessageBox().Clear();
        d.Start();
        EXPECT_TRUE(d.Form->FSessionID.isEmpty()) << "no scan starts";
        // The input check must come before the warnings: with both automatic options ticked, a
        // question about them would otherwise be due.
        EXPECT_TRUE(TestMessageBox().Shown().empty()) << "no warning is asked";
        const QString panel = d.PanelText();
        EXPECT_TRUE(panel.contains(L.InsufInput[1])) << panel.toStdString();
        EXPECT_TRUE(panel.contains(row.Text)) << panel.toStdString();
        // The fault's line leads to its control, on its tab.
        d.OpenTab(0);
        // The link is found by the text of the fault itself, so it must be exactly the line that
        // was written to the panel. Tab 0 is open at this point, so the jump can be seen.
        d.Form->MessageLog()->OnLinkClick(row.Text);
        QApplication::processEvents();
        EXPECT_EQ(d.Form->PageControl->TabIndex(), row.Tab);
        EXPECT_EQ(QApplication::focusWidget(), row.Control);
        // Undoes the faults of both rows whichever one ran, so the next row meets only its own.
        d.SetCheck(d.Form->chkCustomScans, false);
        THiveScrubForm::SetItemTicked(d.Form->CheckListBox2, kOptionRemoveAll, false);
        THiveScrubForm::SetItemTicked(d.Form->CheckListBox2, kOptionFixAll, false);
    }
    // A scan still running: the second start is refused and the first goes on.
    d.SetCheck(d.Form->chkCustomScans, false);
    // The log is emptied and the clock moved on again, so the refusal below is not dropped as a
    // line written a moment ago.
    d.Form->ClearLog();
    TestClock().Advance(6000);
    d.Start();
    const QString first = d.Form->FSessionID;
    ASSERT_FALSE(first.isEmpty());
    // The refusal depends on a scan that is still running, so this is made sure before the second
    // start.
    ASSERT_GT(d.Form->HSE->ThreadsRunning(), 0);
    d.Start();
    EXPECT_EQ(d.Form->FSessionID, first);
    EXPECT_TRUE(d.PanelText().contains(L.InsufInput[5])) << d.PanelText().toStdString();
    ASSERT_TRUE(d.ServeScan());
    // The first scan went on reporting after the refused start, so its key count has to be above
    // zero.
    EXPECT_GT(d.Form->FKeysAnalyzed, 0);
}

// Calls the form's handlers directly with made-up session IDs, so no engine has to run and the
// exact counts can be checked.
TEST_F(HiveScrubFormTest, ReportsOfAnotherSessionAreIgnored) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    d.Form->FSessionID = QStringLiteral("[mine]");
    d.Form->FEntriesAnalyzed = 5;
    d.Form->FKeysAnalyzed = 7;
    d.Form->OnUpdateValues(nullptr, QStringLiteral("[other]"), 100, 100);
    // An empty ID is no match for the form's session either, so this report must leave the counts
    // alone too.
    d.Form->OnUpdateValues(nullptr, QString(), 100, 100);
    EXPECT_EQ(d.Form->FEntriesAnalyzed, 5);
    EXPECT_EQ(d.Form->FKeysAnalyzed, 7);
    // The reports bring additions and not totals: 5 + 3 gives 8 entries and 7 + 4 gives 11 keys.
    d.Form->OnUpdateValues(nullptr, QStringLiteral("[mine]"), 3, 4);
    EXPECT_EQ(d.Form->FEntriesAnalyzed, 8);
    EXPECT_EQ(d.Form->FKeysAnalyzed, 11);
    // The end of another session gives back no run mode.
    Env.RunTimeMode = rtmAutomation;
    // Puts the form in the state of a start that switched the run mode. Only the end of its own
    // session may then bring back rtmNormal.
    d.Form->FRunModeSwitched = true;
    d.Form->OnScanTerminate(nullptr, QStringLiteral("[other]"), 0, 0);
    EXPECT_EQ(Env.RunTimeMode, rtmAutomation);
    d.Form->OnScanTerminate(nullptr, QStringLiteral("[mine]"), 0, 0);
    EXPECT_EQ(Env.RunTimeMode, rtmNormal);
}

// --- Marks and panels -----------------------------------------------------------------------

TEST_F(HiveScrubFormTest, TheTabsModifiedMarks) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    // Reads the marks of all pages in tab order, so every check also shows that no other tab was
    // marked.
    const auto marks = [&] {
        QList<bool> list;
        for (TdobImageTab* page : d.Form->Pages) list << page->Modified();
        return list;
    };
    const QList<bool> none = {false, false, false, false, false, false, false, false};
    EXPECT_EQ(marks(), none);
    struct TRow {
        const char* Label;
        std::function<void(bool)> Set;
        int Tab;
    };
    // The marks do not answer to every change. Both automatic options mark tab 4 while the idle
    // option in the same list marks nothing, and a memo holding only blanks counts as empty.
    // Normal mode is the unmarked state that reference mode returns to.
    const TRow rows[] = {
        {"custom choice", [&](bool On) { d.SetCheck(d.Form->chkCustomScans, On); }, 2},
        {"reference mode", [&](bool On) { d.Click(On ? d.Form->rdReferenceMode : d.Form->rdNormalMode); }, 3},
        {"option 0", [&](bool On) { d.SetTick(d.Form->CheckListBox2, kOptionRemoveAll, On); }, 4},
        {"option 1", [&](bool On) { d.SetTick(d.Form->CheckListBox2, kOptionFixAll, On); }, 4},
        {"search words",
         [&](bool On) { On ? d.Type(d.Form->memSearchWords, "abc") : d.Form->memSearchWords->clear(); }, 5},
        {"ignore words",
         [&](bool On) { On ? d.Type(d.Form->memIgnoreWords, "abc") : d.Form->memIgnoreWords->clear(); }, 6},
        {"blanks only", [&](bool On) { d.Form->memIgnoreWords->setPlainText(On ? " \n\t \n" : ""); }, -1},
        {"another option", [&](bool On) { d.SetTick(d.Form->CheckListBox2, kOptionIdle, On); }, -1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        row.Set(true);
        QList<bool> expected = none;
        if (row.Tab >= 0) expected[row.Tab] = true;
        EXPECT_EQ(marks(), expected);
        // Undoing the change must take the mark away again, which also gives the next row a clean
        // start.
        row.Set(false);
        EXPECT_EQ(marks(), none);
    }
}

// Follows each panel through four states: shown when its condition holds, hidden by a click, still
// hidden after the window is shown again, and finally under the developer's mode.
TEST_F(HiveScrubFormTest, AHiddenPanelStaysHiddenAndTheDevelopModeShowsThem) {
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    // isHidden() asks for the panel's own state. isVisible() would be false for every panel on a
    // tab that is not open.
    EXPECT_FALSE(d.Form->HXInfoPanel1->isHidden());
    EXPECT_FALSE(d.Form->HXInfoPanel2->isHidden());
    EXPECT_FALSE(d.Form->HXInfoPanel4->isHidden());
    EXPECT_TRUE(d.Form->WarningPanel1->isHidden()) << "level 1";
    EXPECT_TRUE(d.Form->HXWarningPanel2->isHidden()) << "no custom choice";
    // Level 2 and the custom choice are the conditions of the two warning panels, which have to be
    // on the screen before they can be clicked.
    d.Form->TrackBar->setValue(2);
    d.SetCheck(d.Form->chkCustomScans, true);
    EXPECT_FALSE(d.Form->WarningPanel1->isHidden());
    EXPECT_FALSE(d.Form->HXWarningPanel2->isHidden());
    // Each strip hidden by a click on it.
    struct TRow {
        THXWarningPanel* Panel;
        int Tab;
        const char* Kind;
        const char* Name;
    };
    // Kind and Name together make the key of the setting. HiveScrub1 and HiveScrub2 appear under
    // both kinds and stand for different panels, so the name alone is not enough.
    const TRow rows[] = {{d.Form->HXInfoPanel4, 0, "HintPanels", "HiveScrub4"},
                         {d.Form->HXInfoPanel1, 1, "HintPanels", "HiveScrub1"},
                         {d.Form->HXInfoPanel2, 5, "HintPanels", "HiveScrub2"},
                         {d.Form->WarningPanel1, 0, "WarningPanels", "HiveScrub1"},
                         {d.Form->HXWarningPanel2, 2, "WarningPanels", "HiveScrub2"}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        d.OpenTab(row.Tab);
        // Here the panel must really be on the screen, since the click below goes to its label.
        // That is why its tab is opened first.
        ASSERT_TRUE(row.Panel->isVisible());
        QTest::mouseClick(row.Panel->TextLabel(), Qt::LeftButton, Qt::NoModifier,
                          row.Panel->TextLabel()->rect().center());
        QApplication::processEvents();
        EXPECT_TRUE(row.Panel->isHidden());
        // The default is true, so false can only come from a setting the click has stored.
        EXPECT_FALSE(Tools.Settings->GetData(kMisc, QString::fromLatin1(row.Kind),
                                             QString::fromLatin1(row.Name), true));
    }
    d.Form->hide();
    ASSERT_TRUE(d.Show());
    // Brings back the conditions that made the two warning panels appear before, so that only the
    // stored settings can keep them hidden.
    d.Form->TrackBar->setValue(3);
    d.SetCheck(d.Form->chkCustomScans, true);
    for (const TRow& row : rows) EXPECT_TRUE(row.Panel->isHidden()) << row.Name << " stays hidden";
    // The developer's mode shows the tips and the second warning regardless; the first warning keeps its
    // setting.
    d.Form->hide();
    // Set while the window is hidden, so the following Show already finds it.
    Env.DevelopMode = true;
    ASSERT_TRUE(d.Show());
    d.Form->TrackBar->setValue(3);
    d.SetCheck(d.Form->chkCustomScans, true);
    EXPECT_FALSE(d.Form->HXInfoPanel1->isHidden());
    EXPECT_FALSE(d.Form->HXInfoPanel2->isHidden());
    EXPECT_FALSE(d.Form->HXInfoPanel4->isHidden());
    EXPECT_FALSE(d.Form->HXWarningPanel2->isHidden());
    EXPECT_TRUE(d.Form->WarningPanel1->isHidden());
    // Env is shared by the whole program, so the mode is switched off again for the tests that
    // follow.
    Env.DevelopMode = false;
}

// Showing the window must clear what the person set before, except that the scan report item takes
// its state from the stored setting each time.
TEST_F(HiveScrubFormTest, ShowingResetsTheOptionsAndTheScanReportItemFollowsItsSetting) {
    for (const bool report : {true, false}) {
        SCOPED_TRACE(report ? "report shown" : "report not shown");
        THiveScrubMachine m;
        m.Start();
        // Stored before the window is made, so that the first Show already has to follow it.
        Tools.Settings->AddData(QStringLiteral("HiveScrub"), QStringLiteral("Report"), QStringLiteral("Show"),
                                report);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        // The item says the opposite of the setting: it is ticked when the report is not to be
        // shown.
        EXPECT_EQ(Ticked(d.Form->CheckListBox2, kOptionNoScanReport), !report);
        d.Tick(d.Form->CheckListBox2, kOptionIdle);
        d.Type(d.Form->memIgnoreWords, "word");
        d.Form->hide();
        ASSERT_TRUE(d.Show());
        EXPECT_FALSE(Ticked(d.Form->CheckListBox2, kOptionIdle));
        EXPECT_TRUE(d.Form->memIgnoreWords->toPlainText().isEmpty());
        // With the report switched off the item must be ticked again after the reset, so showing
        // may not simply untick the whole list.
        EXPECT_EQ(Ticked(d.Form->CheckListBox2, kOptionNoScanReport), !report);
        // The grouping buttons stand 3 pixels apart.
        EXPECT_EQ(d.Form->rdGrouping1->y(), d.Form->rdGrouping0->y() + d.Form->rdGrouping0->height() + 3);
        EXPECT_EQ(d.Form->rdGrouping4->y(), d.Form->rdGrouping3->y() + d.Form->rdGrouping3->height() + 3);
        // The legend 8 pixels right of its caption.
        EXPECT_EQ(d.Form->lblEngineSettingLegend->x(),
                  d.Form->lblSelectedSettings->x() + d.Form->lblSelectedSettings->width() + 8);
    }
}

// The administrator row is the counter-check: it shows that the information comes from the missing
// rights and not with every start.
TEST_F(HiveScrubFormTest, WithoutAdministratorRightsTheWindowSaysSoAndStaysUsable) {
    for (const bool admin : {true, false}) {
        SCOPED_TRACE(admin ? "administrator" : "no administrator");
        THiveScrubMachine m;
        m.M.F.Machine.Administrator(admin);
        // A standard user the machine-wide keys refuse.
        if (!admin) m.M.F.Machine.Facts([](TMachineFacts& Facts) { Facts.StandardUser = true; });
        m.Start();
        // The information goes to the window in front when the registry cleaner is shown.
        TWizardDriver wizard;
        // Shown first, so that there is a window in front when the registry cleaner opens.
        ASSERT_TRUE(wizard.Show());
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        const QString panels = d.PanelText() + PanelTextOf(wizard.Form);
        // The texts of both panels are joined, so it does not matter which of them holds the line.
        // It must be there exactly once without the rights and not at all with them.
        EXPECT_EQ(panels.count(L.Infos[7]), admin ? 0 : 1) << panels.toStdString();
        d.ScanOnly(5);
        d.Start();
        // Missing rights bring the information only: a scan can still be started and runs to its
        // end.
        EXPECT_FALSE(d.Form->FSessionID.isEmpty());
        ASSERT_TRUE(d.ServeScan());
    }
}

// Closing this window must not be taken for the end of the program, so the wizard's window, the
// quit messages and the run mode are all checked.
TEST_F(HiveScrubFormTest, CancelClosesTheWindowAndLeavesTheProgramRunning) {
    TWizardDriver wizard;
    ASSERT_TRUE(wizard.Show());
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    // Taken before the click, so that quit messages posted earlier do not count.
    const int quits = PostedQuitMessages();
    d.Click(d.Form->CancelBtn);
    EXPECT_FALSE(d.Form->isVisible());
    EXPECT_TRUE(wizard.Form->isVisible());
    EXPECT_EQ(PostedQuitMessages(), quits);
    EXPECT_NE(Env.RunTimeMode, rtmTerminated);
}

// --- Too much input ----------------------------------------------------------------------------

TEST_F(HiveScrubFormTest, LongBlankAndAllMatchingMemosAreCleanedAndTheScanEnds) {
    QString many;
    // Every number comes up twice, since i runs to 100,000 and is taken modulo 50,000. Each word
    // is followed by an empty line and one of two blanks, so 300,000 lines have to shrink to
    // 50,000 words.
    for (int i = 0; i < 100000; ++i) many += QStringLiteral("word%1\n\n  \n").arg(i % 50000);
    struct TRow {
        const char* Label;
        QString Ignore;
        QString Search;
        int IgnoreLines;
        int SearchLines;
    };
    // The last row mixes both rules: its three ignore words all differ and stay, while the
    // backslash given twice as a search word is kept once.
    const TRow rows[] = {
        {"100,000 lines", many, many, 50000, 50000},
        {"blanks only", QStringLiteral("   \n\n\t\n \n"), QStringLiteral("\n \n   "), 0, 0},
        {"words that match everything", QStringLiteral("\\\nHKEY\na"), QStringLiteral("\\\n\\"), 3, 1},
    };
    // An entry that names a file under C:\Gone, which this test never lays out, so the scan has
    // something to look at beside the words.
    M.M.F.Machine.Value("HKCU\\Software\\Gone", "Tool", "C:\\Gone\\tool.exe");
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        THiveScrubDriver d;
        ASSERT_TRUE(d.Show());
        d.ScanOnly(1);
        d.Form->memIgnoreWords->setPlainText(row.Ignore);
        d.Form->memSearchWords->setPlainText(row.Search);
        d.Start();
        ASSERT_FALSE(d.Form->FSessionID.isEmpty());
        ASSERT_TRUE(d.ServeScan());
        EXPECT_EQ(d.Form->FScanSearchWords.Count(), row.SearchLines);
        // The memo itself is cleaned as well as the list. An empty text document still has one
        // block, so with no words expected that block is taken off: 1 - 1 gives 0.
        EXPECT_EQ(d.Form->memSearchWords->document()->blockCount() - (row.SearchLines == 0 ? 1 : 0),
                  row.SearchLines);
        // A lower bound only, because the ignore words of a start can also come from the global
        // list, the groups and option 3.
        EXPECT_GE(d.Form->FScanIgnoreWords.Count(), row.IgnoreLines);
        for (const QString& line : Lines(d.Form->FScanIgnoreWords)) EXPECT_FALSE(line.trimmed().isEmpty());
        d.Form->hide();
    }
}

}  // namespace
