// The wizard stays responsive while it builds the software list of a big
// machine, on the virtual clock: every registry and file call costs 2 ms of
// the main thread's time, and a recording pump notes when the window's
// messages are handled.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include <QRadioButton>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_registry.h"
#include "foundation/smart_updater.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "support/autorun_records.h"
#include "support/program_records.h"
#include "support/windows/wizard_driver.h"

namespace {

using namespace program_records;

constexpr DWORD kCallCost = 2;
constexpr int kPrograms = 300, kRunValues = 500, kDesktopFiles = 2000;
// The most one item of the build may cost between two looks at the clock: a
// program's folder and files, a start-up entry's file and its version, a
// file's link. Far below the time a person notices, far above one call.
constexpr qint64 kItemCost = 400;

// Notes the virtual time of every pump, whether SmartUpdate made it and the
// wizard's step then, and lets a test act in it; then handles the messages.
class TRecordingPump final : public TMessagePump {
public:
    struct TPump {
        qint64 At;
        bool Smart;
        int Step;
    };
    explicit TRecordingPump(TVexloForm* Form) : FForm(Form) { SetMessagePump(this); }
    ~TRecordingPump() override { SetMessagePump(nullptr); }
    void ProcessMessages() override {
        Pumps.push_back({TestClock().Elapsed(), InSmartUpdate(), FForm ? FForm->FStep : -1});
        if (OnPump) OnPump();
        FQt.ProcessMessages();
    }
    std::vector<TPump> Pumps;
    std::function<void()> OnPump;

private:
    TVexloForm* FForm;
    TQtMessagePump FQt;
};

// Charges every registry and file call while it lives.
class TChargedCalls {
public:
    TChargedCalls() { SetPlatformCallCharge(kCallCost); }
    ~TChargedCalls() { SetPlatformCallCharge(0); }
};

void LayOut(TMachineFixture& M) {
    for (int i = 0; i < kPrograms; ++i) {
        const QString name = QStringLiteral("Tool %1").arg(i, 3, 10, QChar(u'0'));
        const QString folder = QStringLiteral("C:\\Program Files\\") + name;
        NsisProgram(M, name, folder, QStringLiteral("Maker %1").arg(i % 40), fv64);
        M.File(folder + QStringLiteral("\\tool.exe"), Program(name, QStringLiteral("1.0")))
            .File(folder + QStringLiteral("\\uninstall.exe"), PlainExe("uninstaller"));
    }
    for (int i = 0; i < kRunValues; ++i)
        autorun_records::RunValue(M, QStringLiteral("Tray%1").arg(i),
                                  QStringLiteral("\"C:\\Program Files\\Tool %1\\tool.exe\" /tray%2")
                                      .arg(i % kPrograms, 3, 10, QChar(u'0'))
                                      .arg(i),
                                  i % 2 ? fv64 : fv32);
    for (int i = 0; i < kDesktopFiles; ++i)
        M.File(QStringLiteral("C:\\users\\user\\Desktop\\note %1.txt").arg(i), "note");
}

struct TBuild {
    std::vector<TRecordingPump::TPump> Pumps;  // while the list was built
    qint64 Start = 0, End = 0;                 // the Next click and the end of its work
};

class SoftwareListResponsiveness : public testing::Test {
protected:
    void SetUp() override {
        LayOut(M.F.Machine);
        M.Start();
        ASSERT_TRUE(D.Show());
    }
    // Clicks Next on the welcome page with every call charged; Act runs in each pump.
    TBuild Build(const std::function<void(qint64 SinceStart)>& Act = {}) {
        TBuild build;
        TRecordingPump pump(D.Form);
        build.Start = TestClock().Elapsed();
        if (Act) pump.OnPump = [&] { Act(TestClock().Elapsed() - build.Start); };
        {
            const TChargedCalls charged;
            D.Next();
        }
        build.End = TestClock().Elapsed();
        for (const auto& p : pump.Pumps)
            if (p.Step == kStepSoftwareListGenerating) build.Pumps.push_back(p);
        return build;
    }
    TWizardMachine M;
    TWizardDriver D;
};

TEST_F(SoftwareListResponsiveness, NoLongGapsAndSmartUpdateKeepsItsPace) {
    const TBuild build = Build();
    ASSERT_EQ(D.Form->FStep, kStepSoftwareListReady);
    ASSERT_GE(build.Pumps.size(), 10u) << "the build took " << build.End - build.Start << " ms";
    EXPECT_GT(build.End - build.Start, 10 * 800) << "the calls' cost makes a long build";
    qint64 worst = 0, worstAt = 0, last = build.Start, lastSmart = -1, closestSmart = -1;
    for (const auto& p : build.Pumps) {
        if (p.At - last > worst) {
            worst = p.At - last;
            worstAt = p.At - build.Start;
        }
        last = p.At;
        if (p.Smart) {
            if (lastSmart >= 0 && (closestSmart < 0 || p.At - lastSmart < closestSmart))
                closestSmart = p.At - lastSmart;
            lastSmart = p.At;
        }
    }
    EXPECT_LE(worst, 800 + kItemCost) << "the longest gap between pumps ends " << worstAt << " ms in";
    EXPECT_GT(closestSmart, 800) << "SmartUpdate pumps no more often than every 800 ms";
    // The rows of each source are there.
    EXPECT_GE(D.Form->AdvResultsList1->GetItemCount(), kPrograms + kDesktopFiles);
    std::printf(
        "built in %lld virtual ms, %zu pumps, longest gap %lld ms, closest SmartUpdate pumps %lld ms\n",
        build.End - build.Start, build.Pumps.size(), worst, closestSmart);
}

// The removal run over 20 programs, 2,000 file rows and 200 start-up rows
// stays as responsive as the build: both passes look at the window after
// every row, and the runner between its steps.
TEST_F(SoftwareListResponsiveness, TheRemovalsPassesKeepTheWindowResponsive) {
    Build();
    ASSERT_EQ(D.Form->FStep, kStepSoftwareListReady);
    TAdvOutlookList* list = D.Form->AdvResultsList1;
    int programs = 0, files = 0, startups = 0;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row)) {
        if (list->IsGroupItem(row)) continue;
        const TCrapItem* item = D.Form->CrapItemOf(row);
        // The programs' uninstallers are Windows programs no Wine runs here: each run ends at once.
        const bool program = item && item->CrapType == ctSoftware && programs < 20;
        const bool file = item && item->CrapType == ctFile;
        const bool startup = item && item->CrapType == ctStartup && startups < 200;
        list->CheckItem(row, program || file || startup);
        programs += program;
        files += file;
        startups += startup;
    }
    ASSERT_EQ(programs, 20);
    ASSERT_EQ(files, kDesktopFiles);
    ASSERT_EQ(startups, 200);
    D.Next();
    D.Next();
    ASSERT_EQ(D.Form->FStep, kStepOptions);
    D.Click(D.Form->rdAutomatic);
    D.Click(D.Form->rdNoHiveScrub);
    TRecordingPump pump(D.Form);
    const qint64 start = TestClock().Elapsed();
    // The virtual time at which each pass began, from the log as it is written.
    qint64 passTwo = -1;
    qsizetype read = 0;
    pump.OnPump = [&] {
        for (; passTwo < 0 && read < D.Form->FLog.size(); ++read)
            if (D.Form->FLog[read].endsWith(QLatin1String(" - Iteration 2.")))
                passTwo = TestClock().Elapsed();
    };
    {
        const TChargedCalls charged;
        D.Next();
    }
    ASSERT_GT(passTwo, start) << "the second pass ran";
    qint64 worst[2] = {0, 0}, last = start;
    std::size_t pumps[2] = {0, 0};
    for (const auto& p : pump.Pumps) {
        if (p.Step != kStepUninstalling) continue;
        const int pass = p.At < passTwo ? 0 : 1;
        worst[pass] = std::max(worst[pass], p.At - last);
        ++pumps[pass];
        last = p.At;
    }
    EXPECT_GE(pumps[0], std::size_t(kDesktopFiles + 200))
        << "the first pass looks at the window after every row";
    EXPECT_GE(pumps[1], std::size_t(kDesktopFiles + 200));
    EXPECT_LE(worst[0], 800 + kItemCost) << "the first pass, with the programs' runs";
    EXPECT_LE(worst[1], 800 + kItemCost) << "the second pass";
    EXPECT_EQ(D.Form->FFilesRemoved, kDesktopFiles);
    EXPECT_EQ(D.Form->FStartupsRemoved, 200);
    std::printf(
        "removal of %d rows in %lld virtual ms (second pass from %lld ms), %zu + %zu pumps, "
        "longest gaps %lld and %lld ms\n",
        20 + kDesktopFiles + 200, last - start, passTwo - start, pumps[0], pumps[1], worst[0], worst[1]);
}

// An Abort click at chosen moments of the build stops it at its next item: in
// the start-up entries (3 s in), in the lister's reading of the registry
// (11 s) and in its scans of the programs (20 s, 40 s). The listings of the
// folders cost next to nothing here; SoftwareListAbort.DuringEachSource stops them.
TEST(SoftwareListResponsivenessAbort, AnAbortStopsTheBuildAtItsNextItem) {
    for (const qint64 at : {qint64(3000), qint64(11000), qint64(20000), qint64(40000)}) {
        TWizardMachine m;
        LayOut(m.F.Machine);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        TRecordingPump pump(d.Form);
        qint64 clickedAt = -1;
        const qint64 start = TestClock().Elapsed();
        pump.OnPump = [&] {
            if (clickedAt >= 0 || d.Form->FStep != kStepSoftwareListGenerating ||
                TestClock().Elapsed() - start < at)
                return;
            clickedAt = TestClock().Elapsed();
            QTest::mouseClick(d.Form->AbortBtn, Qt::LeftButton);
            clickedAt = TestClock().Elapsed();  // the click's own work (the window closes) done
        };
        qint64 stoppedAt = -1;
        d.Form->OnSoftwareListFilled = [&](TVexloForm*) { stoppedAt = TestClock().Elapsed(); };
        {
            const TChargedCalls charged;
            d.Next();
        }
        pump.OnPump = nullptr;
        ASSERT_GE(clickedAt, 0) << "the build ended before " << at << " ms";
        EXPECT_TRUE(d.Form->FAborted);
        EXPECT_TRUE(d.Form->FRegenSoftList);
        EXPECT_EQ(d.Form->AdvResultsList1->GetItemCount(), 0);
        EXPECT_NE(d.Form->FStep, kStepSoftwareListReady);
        // From the click to the end of the sources: the item being built.
        ASSERT_GE(stoppedAt, clickedAt);
        EXPECT_LE(stoppedAt - clickedAt, kItemCost) << "aborted " << at << " ms in";
        std::printf("aborted %lld ms in: stopped %lld ms after the click\n", at, stoppedAt - clickedAt);
        d.Form->close();
    }
}

// The registry step over 2,000 findings stays as responsive as the build:
// while the engine's threads report and its completion hands the findings to
// the wizard one by one (step 8), and while the ticked findings are deleted
// (step 10). The main thread's turns are the wizard's pumps and, while the
// scan runs, every turn of the loop that serves the threads.
TEST(RegistryStepResponsiveness, TheScanAndTheDeletionOf2000FindingsKeepTheWindowResponsive) {
    constexpr int kFindings = 2000;
    TWizardMachine m;
    for (int i = 0; i < kFindings; ++i)
        m.F.Machine.Value(QStringLiteral("HKLM\\Software\\Debris %1").arg(i / 500),
                          QStringLiteral("Tool%1").arg(i), QStringLiteral("C:\\Debris\\tool%1.exe").arg(i),
                          fv64);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    TVexloForm* f = d.Form;
    f->rdHiveScrubManual->setChecked(true);
    // The built-in lists of the safest level are built once per run, by the
    // first scan at that level, and the build does not pump (a handler would
    // find the lists half built): it is measured on its own.
    qint64 listsBuilt = TestClock().Elapsed();
    {
        const TChargedCalls charged;
        Tools.HiveScrubIgnoreListBuilder->SetSafetySetting(ssSafest);
    }
    listsBuilt = TestClock().Elapsed() - listsBuilt;
    TRecordingPump pump(f);
    std::vector<qint64> turns;
    qint64 started = TestClock().Elapsed(), start = 0;
    {
        const TChargedCalls charged;
        f->FStep = kStepHiveScrubScanning;
        f->UpdateScreenContent();
        // The engine's start makes its threads one by one, with pauses between them: the window
        // waits for that. From there on the threads and the engine's events keep it responsive.
        start = TestClock().Elapsed();
        started = start - started;
        ASSERT_TRUE(RunSession([&] {
            turns.push_back(TestClock().Elapsed());
            return f->FStep != kStepHiveScrubScanning;
        }));
    }
    const qint64 scanned = TestClock().Elapsed();
    ASSERT_EQ(f->FStep, kStepHiveScrubReady);
    const int rows = f->AdvResultsList2->GetItemCount();
    ASSERT_GE(rows, kFindings) << "every value is a finding";

    for (const auto& p : pump.Pumps)
        if (p.Step == kStepHiveScrubScanning) turns.push_back(p.At);
    std::sort(turns.begin(), turns.end());
    qint64 worstScan = 0, last = start;
    for (const qint64 at : turns) {
        if (at < start) continue;
        worstScan = std::max(worstScan, at - last);
        last = at;
    }
    EXPECT_LE(worstScan, 800 + kItemCost) << "the longest wait of the window during the scan";

    pump.Pumps.clear();
    const qint64 deleting = TestClock().Elapsed();
    {
        const TChargedCalls charged;
        d.Next();
    }
    EXPECT_EQ(f->FStep, kStepAllDone);
    std::vector<qint64> deletion;
    for (const auto& p : pump.Pumps)
        if (p.Step == kStepHiveScrubDeleting) deletion.push_back(p.At);
    ASSERT_GE(deletion.size(), 10u);
    qint64 worstDeletion = 0;
    last = deleting;
    for (const qint64 at : deletion) {
        worstDeletion = std::max(worstDeletion, at - last);
        last = at;
    }
    EXPECT_LE(worstDeletion, 800 + kItemCost) << "the longest wait of the window during the deletion";
    TFastRegistry reg(true, 0, true, true);
    for (int key = 0; key < kFindings / 500; ++key)
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Debris %1").arg(key), false) &&
                     reg.ValueExists(QStringLiteral("Tool%1").arg(key * 500)))
            << "the findings went";
    std::printf(
        "registry step: the safest lists built in %lld virtual ms, the scan started in %lld; %d rows scanned "
        "in "
        "%lld virtual ms more (longest wait %lld ms), deleted in %lld virtual ms, %zu pumps (longest wait "
        "%lld "
        "ms)\n",
        listsBuilt, started, rows, scanned - start, worstScan, last - deleting, deletion.size(),
        worstDeletion);
}

}  // namespace
