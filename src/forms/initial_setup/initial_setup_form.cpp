// The initial set-up's window: its panel, labels and progress bar, the window
// events, the progress update and the self-closing box. The analysis, its
// events, the collectors and the files it writes are in initial_setup_run.cpp.
#include "forms/initial_setup_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QResizeEvent>

#include "components/colors.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "core/cust_types.h"
#include "core/file_ext_collector.h"
#include "core/message_manager.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "foundation/debug_log.h"
#include "foundation/smart_updater.h"
#include "hivescrub/system_health_analyzer.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/timer.h"

TInitialSetupForm* InitialSetupForm = nullptr;

namespace {

// The group box fills the panel less the margin on each side: 520 - 2 * 10 = 500 wide and 250 - 2
// * 10 = 230 high.
constexpr int kPanelWidth = 520;
constexpr int kPanelHeight = 250;
constexpr int kBoxMargin = 10;
// The panel's frame, in both of its colours.
constexpr TColor kPanelFrame = 0xE6E6E6;

// Word wrap lets a longer text run on within the label's fixed width, and the top alignment leaves
// the spare height below the text.
QLabel* NewLabel(const QString& Name, const QString& Text, QWidget* Parent) {
    auto* label = Named(new QLabel(Text, Parent), Name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

void RegisterInitialSetupForm() {
    // Registering makes no window; each call of the factory makes a new one, whose constructor
    // points InitialSetupForm at it.
    xf2_RegisterForm(kInitialSetupWindowNumber, [] { return new TInitialSetupForm(); });
}

TInitialSetupForm::TInitialSetupForm(QWidget* Parent) : TXForm(Parent) {
    setObjectName(QStringLiteral("InitialSetupForm"));
    setWindowTitle(QStringLiteral("Initial Setup"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetFormBorderStyle(this, 1);  // single
    InitialSetupForm = this;
    // Must come before anything that can lead to FormResize or FormCreate: both use the control
    // pointers, which have no value until they are set here.
    BuildControls();
    SetStatusBarVisible(true);
    resize(kSetupClientWidth, kSetupClientHeight);
    OnShow = [this](TXForm*) { XFormShow(); };
    OnAfterShow = [this](TXForm*) { XFormAfterShow(); };
    OnResize = [this](TXForm*) { FormResize(); };
    FormCreate();
}

TInitialSetupForm::~TInitialSetupForm() {
    // The analysis goes first (it stops its threads and waits for them, no
    // event following), then the collectors (each stops its walk and waits).
    FSystemAnalyzer.reset();
    StopWorkers();
    // The timers are made without an owner, so they are deleted by hand. ProgressTimer's handler
    // holds this window's pointer and must not outlive it.
    delete PseudoProgressTimer;
    delete ProgressTimer;
    delete Timer1;
    // Cleared only while it still points here, since a window made later has put itself in its
    // place.
    if (InitialSetupForm == this) InitialSetupForm = nullptr;
}

void TInitialSetupForm::BuildControls() {
    WorkingPanel = Named(new THalvixPanel(this), QStringLiteral("WorkingPanel"));
    WorkingPanel->SetCaption(QString());
    WorkingPanel->resize(kPanelWidth, kPanelHeight);
    WorkingPanel->hide();
    gbInitialSetup = Named(new THXGroupBox(WorkingPanel), QStringLiteral("gbInitialSetup"));
    gbInitialSetup->SetCaption(QStringLiteral("Performing Initial Setup"));
    gbInitialSetup->SetAlignControls(false);
    gbInitialSetup->setGeometry(kBoxMargin, kBoxMargin, kPanelWidth - 2 * kBoxMargin,
                                kPanelHeight - 2 * kBoxMargin);
    lblFirstRunInfo2a = NewLabel(
        QStringLiteral("lblFirstRunInfo2a"),
        QStringLiteral("Your system is being analyzed and the cache files are created. No changes are made."),
        gbInitialSetup);
    lblFirstRunInfo3 = NewLabel(
        QStringLiteral("lblFirstRunInfo3"),
        QStringLiteral("This is done only once and takes a few minutes. Please wait..."), gbInitialSetup);
    ProgressBar = Named(new QProgressBar(gbInitialSetup), QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    lblFirstRunInfo2b =
        NewLabel(QStringLiteral("lblFirstRunInfo2b"),
                 QStringLiteral("Your system is being analyzed so that the program works well "
                                "with it. No changes are made and nothing is sent over the Internet."),
                 gbInitialSetup);
    lblFirstRunInfo2b->hide();

    // With the box 500 wide, inner is 500 - 24 = 476. Each label is 48 high and the next starts 54
    // further down, a gap of 6.
    const int inner = gbInitialSetup->width() - 2 * 12;
    int y = gbInitialSetup->ControlTopMargin() + 6;
    for (QLabel* label : {lblFirstRunInfo2a, lblFirstRunInfo3}) {
        label->setGeometry(12, y, inner, 48);
        y += 54;
    }
    // The hidden label lies exactly over lblFirstRunInfo2a, so one text can take the other's place
    // without a new layout.
    lblFirstRunInfo2b->setGeometry(lblFirstRunInfo2a->geometry());
    ProgressBar->setGeometry(1, y + 8, gbInitialSetup->width() - 2, 18);

    PseudoProgressTimer = new TTimer();
    ProgressTimer = new TTimer();
    ProgressTimer->SetInterval(800);
    ProgressTimer->OnTimer = [this](TTimer*) { ProgressTimerTimer(); };
    Timer1 = new TTimer();
}

// --- Window events --------------------------------------------------------------

void TInitialSetupForm::FormCreate() {
    ProgressBar->setRange(0, kSetupProgressMax);
    ProgressBar->setValue(0);
    // UpdateProgress counts in FPosition and never reads the bar's value back, so the two have to
    // be reset together.
    FPosition = 0;
    ProgressBar->move(1, ProgressBar->y());
    ProgressBar->resize(gbInitialSetup->width() - 2, ProgressBar->height());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    FLastProgress = 0;
    // An empty state equals no "floor/cap" text, so the first update is never skipped.
    FLastProgressState.clear();
    FFileCount = 0;
}

void TInitialSetupForm::XFormShow() {
    WorkingPanel->SetParentColor(false);
    WorkingPanel->SetColor(clWhite);
    WorkingPanel->SetColors(0, kPanelFrame);
    WorkingPanel->SetColors(1, kPanelFrame);
    gbInitialSetup->SetColor(clWhite);
}

void TInitialSetupForm::FormResize() {
    const int clientWidth = width();
    const int clientHeight = ClientHeight();
    // Centres the panel: at a width of 645 its left edge is 322 - 260 = 62. In a window narrower
    // than the panel the position turns negative and both sides are cut off.
    WorkingPanel->move(clientWidth / 2 - WorkingPanel->width() / 2,
                       clientHeight / 2 - WorkingPanel->height() / 2);
}

// FormResize is hooked to OnResize as well. It works the position out afresh from the current
// sizes, so running twice changes nothing.
void TInitialSetupForm::resizeEvent(QResizeEvent* Event) {
    TXForm::resizeEvent(Event);
    FormResize();
}

void TInitialSetupForm::XFormAfterShow() {
    StartAnalysis();
}

// The timer turns itself off at the first tick that finds the program ending or the panel not
// visible, and nothing here turns it on again. The panel must therefore be showing before the
// timer is started.
void TInitialSetupForm::ProgressTimerTimer() {
    if (Env.RunTimeMode != rtmTerminated && WorkingPanel->isVisible())
        UpdateProgress();
    else
        ProgressTimer->SetEnabled(false);
}

// --- Progress ------------------------------------------------------------------------

void TInitialSetupForm::UpdateProgress() {
    const int maximum = ProgressBar->maximum();
    const int minimum = ProgressBar->minimum();
    // The least position the finished stages justify: 0 with none done, 100 with one, 200 with
    // both, 700 after the finalization.
    const int floor = FFinalizationDone ? maximum
                                        : minimum + (FBackupCreationDone ? kSetupStageBand : 0) +
                                              (FSystemAnalysisDone ? kSetupStageBand : 0);
    // The position at which the slow creep stops, keeping room for the stages still open: 700 -
    // 100 - 100 - 20 = 480 at the start, 580 with one stage done, 680 with both, 700 at the end.
    const int cap = maximum - (FBackupCreationDone ? 0 : kSetupStageBand) -
                    (FSystemAnalysisDone ? 0 : kSetupStageBand) - (FFinalizationDone ? 0 : kSetupFinalBand);
    const QString state = QString::number(floor) + u'/' + QString::number(cap);
    const DWORD now = GetTickCount();
    // Unsigned subtraction, so the result stays right when the tick count wraps round to zero.
    const DWORD elapsed = now - FLastProgress;
    if (state == FLastProgressState && elapsed < kSetupProgressSkipMs) return;
    // Both are stored before any messages are let in below, so that an update nested in that
    // pumping meets the skip rule instead of advancing the bar again.
    FLastProgress = now;
    FLastProgressState = state;
    // Clamped to the maximum, so the random steps of the catch-up still end at exactly 700.
    const auto advance = [this, maximum](int Step) {
        FPosition = std::min(maximum, FPosition + Step);
        ProgressBar->setValue(FPosition);
    };
    if (FPosition < cap) {
        // A longer pause since the last update gives a bigger step: 900 ms gives 2, or 5 while the
        // position is below 50. The cap is tested before the step, so the bar can pass it
        // slightly: 479 + 5 = 484.
        int step = elapsed < 800 ? 1 : elapsed < 1000 ? 2 : elapsed < 1500 ? 3 : elapsed < 2000 ? 4 : 5;
        if (FPosition < 50) step += 3;
        advance(step);
    }
    SmartUpdate();
    // The catch-up is an animation: every step is painted, which SmartUpdate,
    // letting messages in at most every 800 ms, would not do.
    while (FPosition < floor) {
        // A step of 5 to 54, so a gap of 100 closes in 2 to 20 passes. The last step may overshoot
        // the floor.
        advance(5 + int(QRandomGenerator::global()->bounded(50)));
        ProcessMessages();
        // Holds up the main thread for 50 ms a pass; going from 200 to 700 takes 100 passes, about
        // 5 seconds, at worst.
        Sleep(50);
    }
    // The debug mode is tested here because Trace itself writes unconditionally.
    if (Env.DebugMode) Trace(QStringLiteral("Progress: %1 of %2").arg(FPosition).arg(maximum));
}

// --- The self-closing box -----------------------------------------------------------

int TInitialSetupForm::ShowAutoCloseMessageBox(const QString& Msg, int, int, int) {
    if (QWidget* active = QApplication::activeWindow()) active->raise();
    raise();
    activateWindow();
    ShowTimeoutMessageBox(ApplicationTitle(), Msg, L.MainWinTexts[27], L.MainWinTexts[28], this, 15, 10);
    return 0;
}

void TInitialSetupForm::Trace(const QString& Text) const {
    DebugLogEntry(QStringLiteral("InitialSetup: ") + Text);
}
