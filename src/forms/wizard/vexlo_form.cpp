// The wizard's window: its controls, pages, fonts, layout, popup menu and
// window events. The state machine and the steps' work are in
// vexlo_form_steps.cpp, the log, the restore point and the end of a run in
// vexlo_form_end.cpp.
#include "forms/vexlo_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

#include "components/adv_outlook_list.h"
#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/outlook_list_save.h"
#include "components/result_list_iterator.h"
#include "components/vista_popup_menu.h"
#include "core/cust_types.h"
#include "core/default_form_actions.h"
#include "core/list_helpers.h"
#include "core/settings_manager.h"
#include "core/trans_handler.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "foundation/fast_registry_cache.h"
#include "foundation/restore_point.h"
#include "foundation/string_utils.h"
#include "hivescrub/hive_scrub_engine.h"
#include "platform/clock.h"
#include "platform/program_process.h"
#include "platform/shell_execute.h"
#include "platform/system_restore.h"
#include "platform/timer.h"
#include "software/installed_apps.h"

// Builds the wizard's window in code and keeps it laid out. The constructor makes six pages and
// then ties the base form's events to the XForm methods. The pages wait in the hidden
// PageControl1, and ShowPage moves one at a time into the visible pcBack; LayoutPages then works
// out positions from pcBack's size. FStep, the current step, decides which result list the popup
// menu and the status bar serve. Closing runs through closeEvent, which refuses while work is
// going on and finalizes the restore point before the base class closes.
TVexloForm* VexloForm = nullptr;

namespace {

// LayoutPages and SetupFormConstraints both use this height, so the minimum window size follows
// when it changes.
constexpr int kTopPanelHeight = 65;
constexpr int kVersionUpdateFormNumber = 92;
constexpr int kButtonPanelHeight = 33;
// The working panel of the registry page with the rows of the wizard's 16 scan modules (18 pixels each).
constexpr int kRegistryPanelHeight = 124 + 16 * 18 + 6 + 45;
// The boxes of the welcome, backup and options pages share this fixed width; it also sets the
// window's minimum width, 560 + 100 = 660.
constexpr int kWelcomeBoxWidth = 560;
constexpr QRgb kPageColor = 0xF0F0F0;
constexpr QRgb kCaptionSilver = 0xC0C0C0;

QWidget* NewPage(const QString& Name, QWidget* Parent) {
    auto* page = new QWidget(Parent);
    page->setObjectName(Name);
    // A plain child widget paints no background of its own, so without this the palette colour set
    // below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(kPageColor));
    page->setPalette(palette);
    return page;
}

QLabel* NewLabel(const QString& Name, const QString& Text, QWidget* Parent, bool Wrap = false) {
    auto* label = Named(new QLabel(Text, Parent), Name);
    label->setWordWrap(Wrap);
    return label;
}

THXGroupBox* NewGroupBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = Named(new THXGroupBox(Parent), Name);
    box->SetCaption(Caption);
    // The height of 100 is provisional: LayoutPages sets it from the box's contents.
    box->resize(kWelcomeBoxWidth, 100);
    return box;
}

THalvixPanel* NewPanel(const QString& Name, QWidget* Parent) {
    auto* panel = Named(new THalvixPanel(Parent), Name);
    panel->SetColor(clWhite);
    return panel;
}

// The busy picture of the working panels: a ring of dots, darker towards the end.
QLabel* NewBusyPicture(const QString& Name, QWidget* Parent) {
    QPixmap picture(32, 32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        // Eight dots, an eighth of a turn apart, on a circle of radius 11 around the middle (16,
        // 16). Dot 0 is at the right, (27, 16), and as y grows downwards dot 2 is at the bottom,
        // (16, 27).
        const double angle = i * 3.14159265 / 4;
        // Falls from 220 for the first dot to 220 - 7 * 25 = 45 for the last. More than eight dots
        // at this step would soon give a negative colour value, which QColor does not accept.
        const int shade = 220 - i * 25;
        painter.setBrush(QColor(shade, shade, 255));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(16 + 11 * std::cos(angle), 16 + 11 * std::sin(angle)), 3, 3);
    }
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    auto* label = Named(new QLabel(Parent), Name);
    label->setPixmap(picture);
    label->resize(32, 32);
    return label;
}

// The module list's two icons: pending (a grey ring) and done (a green tick).
std::vector<QImage> ModuleIcons() {
    std::vector<QImage> icons;
    // The position in the result is the meaning: icon 0 is pending and icon 1 is done.
    for (int done = 0; done < 2; ++done) {
        QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        if (done) {
            painter.setPen(QPen(QColor(0x20, 0xA0, 0x20), 2.5));
            painter.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        } else {
            painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1.5));
            painter.drawEllipse(QRectF(3, 3, 10, 10));
        }
        icons.push_back(icon);
    }
    return icons;
}

// Area must be in the coordinates of Child's parent. A panel 380 wide in an area 600 wide lands at
// x = 110; a child larger than the area gets a negative offset and sticks out on both sides.
void Centre(QWidget* Child, const QRect& Area) {
    Child->move(Area.x() + (Area.width() - Child->width()) / 2,
                Area.y() + (Area.height() - Child->height()) / 2);
}

}  // namespace

// --- Construction -------------------------------------------------------------

TVexloForm::TVexloForm(QWidget* Parent) : TXForm(Parent) {
    setObjectName(QStringLiteral("VexloForm"));
    setWindowTitle(QStringLiteral("Wizard"));
    resize(600, 600);
    // Set before the controls are built, so that code reached while building already finds the
    // window here.
    VexloForm = this;
    // The controls come before the event handlers below, as those handlers use the control
    // pointers without testing them.
    BuildControls();
    OnCreate = [this](TXForm*) { XFormCreate(); };
    OnShow = [this](TXForm*) { XFormShow(); };
    OnAfterShow = [this](TXForm*) { XFormAfterShow(); };
    OnHide = [this](TXForm*) { XFormHide(); };
    OnCloseQuery = [this](TXForm*, bool& CanClose) { XFormCloseQuery(CanClose); };
    OnResize = [this](TXForm*) { XFormResize(); };
}

TVexloForm::~TVexloForm() {
    // The engine stops and waits for its threads while the controls its events reach still exist.
    HSE.reset();
    // A newer wizard may have taken over the global pointer, so it is cleared only while it still
    // names this window.
    if (VexloForm == this) VexloForm = nullptr;
}

void TVexloForm::BuildControls() {
    // The hidden store of the pages not on show; pcBack is the visible holder that fills the form.
    PageControl1 = Named(new QStackedWidget(this), QStringLiteral("PageControl1"));
    PageControl1->hide();
    pcBack = Named(new QStackedWidget(this), QStringLiteral("pcBack"));
    SetControlAlign(pcBack, alClient);
    BuildWelcomePage();
    BuildListPage();
    BuildBackupPage();
    BuildOptionsPage();
    BuildRemovalPage();
    BuildRegistryPage();
    // The pages were made as children of the form; adding them here moves them into the hidden
    // store, so none shows until ShowPage picks it.
    for (QWidget* page : {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6})
        PageControl1->addWidget(page);
    BuildBottomPanel();
    // Belongs to no page, as it can appear over any of them. XFormCreate later moves it into
    // pcBack.
    WorkingPanel2 = NewGroupBox(QStringLiteral("WorkingPanel2"), QStringLiteral("Please wait"), this);
    lblWorkingPanel2 =
        NewLabel(QStringLiteral("lblWorkingPanel2"),
                 QStringLiteral("Finalizing the System Restore Point. Please wait..."), WorkingPanel2, true);
    WorkingPanel2->resize(360, 90);
    WorkingPanel2->SetBorderWidth(1);
    WorkingPanel2->hide();
    // Has to follow the list page and the registry page, because it hooks the right-click event of
    // both result lists.
    BuildPopupMenu();
    ImageList = ModuleIcons();
    // The pointer refers to a timer inside the TFormTimer, which has the form as its parent. It
    // must not be deleted by itself.
    ShowVersionUpdateFormTimer = &(new TFormTimer(QStringLiteral("ShowVersionUpdateFormTimer"), this))->Timer;
    ShowVersionUpdateFormTimer->SetInterval(500);
    ShowVersionUpdateFormTimer->SetEnabled(false);
    // An automatic version check that found a newer version has the update window shown from here.
    ShowVersionUpdateFormTimer->OnTimer = [this](TTimer* Sender) {
        // Switched off first, so each enabling shows the update window at most once.
        Sender->SetEnabled(false);
        // Half a second may have passed since the timer was started, so it is checked again that
        // the program is not ending and that this is still the current wizard.
        if (Env.RunTimeMode != rtmTerminated && !ApplicationTerminating() && VexloForm == this)
            xf2_ShowForm(kVersionUpdateFormNumber, -1);
    };
}

void TVexloForm::BuildWelcomePage() {
    TabSheet1 = NewPage(QStringLiteral("TabSheet1"), this);
    pnlTop0 = NewPanel(QStringLiteral("pnlTop0"), TabSheet1);
    lblStep0info = NewLabel(QStringLiteral("lblStep0info"), QStringLiteral("Vexlo"), pnlTop0);
    gbWelcome = NewGroupBox(QStringLiteral("gbWelcome"), QStringLiteral("Welcome"), TabSheet1);
    lblWelcomeText =
        NewLabel(QStringLiteral("lblWelcomeText"),
                 QStringLiteral(
                     "The Vexlo feature allows you to restore your computer to its freshly installed Windows "
                     "state by fully removing all the installed software and all the non-standard Start menu "
                     "and Desktop icons. This feature especially handy in removing all the pre-installed "
                     "software of new computers."),
                 gbWelcome, true);
    gbAutomation = NewGroupBox(QStringLiteral("gbAutomation"),
                               QStringLiteral("Do you want to drive or take a ride?"), TabSheet1);
    chkFullyAutomatic =
        Named(new QCheckBox(QStringLiteral("Run Vexlo in fully automatic mode"), gbAutomation),
              QStringLiteral("chkFullyAutomatic"));
    lblAutoModeInfo = NewLabel(
        QStringLiteral("lblAutoModeInfo"),
        QStringLiteral(
            "Checking this option will run the Vexlo in fully automatic mode. This means that the "
            "program will automatically and without any further confirmations uninstall all the third "
            "party software from this computer and after this the Windows registry is also cleaned. "
            "Open programs are asked to close before each uninstaller runs; a program that asks you to "
            "save your work is left open. This option always creates a System Restore Point. Only use "
            "this option if you know what you are doing!"),
        gbAutomation, true);
    gbWhenDoneOptions = NewGroupBox(QStringLiteral("gbWhenDoneOptions"),
                                    QStringLiteral("And what should happen afterwards?"), TabSheet1);
    rdCloseWhenDone =
        Named(new QRadioButton(QStringLiteral("Close the program when done"), gbWhenDoneOptions),
              QStringLiteral("rdCloseWhenDone"));
    rdRebootWhenDone =
        Named(new QRadioButton(QStringLiteral("Reboot the computer when done"), gbWhenDoneOptions),
              QStringLiteral("rdRebootWhenDone"));
    rdShutdownWhenDone =
        Named(new QRadioButton(QStringLiteral("Shutdown the computer when done"), gbWhenDoneOptions),
              QStringLiteral("rdShutdownWhenDone"));
    // One of the three is ticked from the start, so there is a choice to act on even if the person
    // never touches them.
    rdCloseWhenDone->setChecked(true);
    // Hidden at first; LayoutPages leaves its height out of the stack while it is hidden.
    gbWhenDoneOptions->hide();
    HXInfoPanel1 = Named(new THXInfoPanel(TabSheet1), QStringLiteral("HXInfoPanel1"));
    // The tag becomes part of the setting's name: 1 gives "Vexlo1", which XFormShow reads and
    // HXInfoPanel2Hide writes.
    SetControlTag(HXInfoPanel1, 1);
    HXInfoPanel1->hide();
    // The mode's check box changes what the page shows as soon as it is used.
    connect(chkFullyAutomatic, &QCheckBox::toggled, this, [this] { UpdateEnableStates(); });
}

void TVexloForm::BuildListPage() {
    TabSheet2 = NewPage(QStringLiteral("TabSheet2"), this);
    pnlTop1 = NewPanel(QStringLiteral("pnlTop1"), TabSheet2);
    lblStep1 = NewLabel(QStringLiteral("lblStep1"), QStringLiteral("Step 1 of 5"), pnlTop1);
    lblStep1info =
        NewLabel(QStringLiteral("lblStep1info"), QStringLiteral("Select what to uninstall"), pnlTop1);
    AdvResultsList1 = Named(new TAdvOutlookList(TabSheet2), QStringLiteral("AdvResultsList1"));
    AdvResultsList1->SetCheckBoxes(true);
    auto* group = AdvResultsList1->Columns().Add();
    group->SetCaption(QStringLiteral("Group"));
    // Column 0 stays hidden, so what the person sees starts with column 1. Code that fills the
    // list has to count the hidden column.
    group->SetVisible(false);
    auto* items = AdvResultsList1->Columns().Add();
    items->SetCaption(QStringLiteral("Items available for removal"));
    items->SetWidth(150);
    WorkingAbortPanel = NewPanel(QStringLiteral("WorkingAbortPanel"), TabSheet2);
    lblWorking1 =
        NewLabel(QStringLiteral("lblWorking1"),
                 QStringLiteral("Generating the software list. This might take a while. Please wait..."),
                 WorkingAbortPanel, true);
    imgBusy1 = NewBusyPicture(QStringLiteral("imgBusy1"), WorkingAbortPanel);
    AbortBtn = Named(new QPushButton(QStringLiteral("Abort"), WorkingAbortPanel), QStringLiteral("AbortBtn"));
    WorkingAbortPanel->resize(380, 130);
    WorkingAbortPanel->hide();
    HXInfoPanel2 = Named(new THXInfoPanel(TabSheet2), QStringLiteral("HXInfoPanel2"));
    // Tag 2 stands for the setting "Vexlo2", in the same way as on the welcome page.
    SetControlTag(HXInfoPanel2, 2);
    HXInfoPanel2->SetCaption(
        QStringLiteral("Tip: You can filter the results simply by starting to type to the results list."));
    HXInfoPanel2->OnHide = [this](THXWarningPanel*) { HXInfoPanel2Hide(HXInfoPanel2); };
    // The welcome page's panel gets its handler here too, so BuildWelcomePage has to run before
    // this method.
    HXInfoPanel1->OnHide = [this](THXWarningPanel*) { HXInfoPanel2Hide(HXInfoPanel1); };
    connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
    AdvResultsList1->OnSelectionChange = [this](TAdvOutlookList*) { UpdateStatusBar(); };
    // Ticking a row and highlighting it are separate events, and the status bar counts both, so
    // each of them refreshes it.
    AdvResultsList1->OnCheckBoxClick = [this](TAdvOutlookList*, POGLItem, int, bool) { UpdateStatusBar(); };
    AdvResultsList1->OnGetItemHint = [this](TAdvOutlookList*, POGLItem Item, int, QString& HintText) {
        // An empty answer leaves HintText as the list passed it in.
        const QString hint = SoftwareListHint(Item);
        if (!hint.isEmpty()) HintText = hint;
    };
}

void TVexloForm::BuildBackupPage() {
    TabSheet3 = NewPage(QStringLiteral("TabSheet3"), this);
    pnlTop2 = NewPanel(QStringLiteral("pnlTop2"), TabSheet3);
    lblStep2 = NewLabel(QStringLiteral("lblStep2"), QStringLiteral("Step 2 of 5:"), pnlTop2);
    lblStep2info = NewLabel(QStringLiteral("lblStep2info"), QStringLiteral("Backup"), pnlTop2);
    gbBackup = NewGroupBox(QStringLiteral("gbBackup"), QStringLiteral("Create a backup"), TabSheet3);
    lblBackupInfo =
        NewLabel(QStringLiteral("lblBackupInfo"),
                 QStringLiteral("The only way to undo from this action is to use a System Restore "
                                "Point. It's highly recommended to create one now."),
                 gbBackup, true);
    chkCreateSRP = Named(new QCheckBox(QStringLiteral("Create a System Restore Point"), gbBackup),
                         QStringLiteral("chkCreateSRP"));
    // The restore point is on by default; XFormShow clears the tick when a debugger is attached.
    chkCreateSRP->setChecked(true);
}

void TVexloForm::BuildOptionsPage() {
    TabSheet4 = NewPage(QStringLiteral("TabSheet4"), this);
    pnlTop3 = NewPanel(QStringLiteral("pnlTop3"), TabSheet4);
    lblStep3 = NewLabel(QStringLiteral("lblStep3"), QStringLiteral("Step 3 of 5"), pnlTop3);
    lblStep3info = NewLabel(QStringLiteral("lblStep3info"), QStringLiteral("Options"), pnlTop3);
    gbUninstall =
        NewGroupBox(QStringLiteral("gbUninstall"), QStringLiteral("Uninstallation options"), TabSheet4);
    // Radio buttons exclude each other among the children of one parent. This pair and the three
    // of the registry box have different parents, so each box keeps its own choice.
    rdAutomatic = Named(new QRadioButton(QStringLiteral("Fully automatic"), gbUninstall),
                        QStringLiteral("rdAutomatic"));
    lblAutomaticInfo = NewLabel(
        QStringLiteral("lblAutomaticInfo"),
        QStringLiteral(
            "Run the uninstallers using their default settings. NOTE: With this setting, the program "
            "will automatically click the buttons of the uninstallers. You do not need to do anything!"),
        gbUninstall, true);
    rdManual = Named(new QRadioButton(QStringLiteral("Manual"), gbUninstall), QStringLiteral("rdManual"));
    lblManualInfo = NewLabel(QStringLiteral("lblManualInfo"),
                             QStringLiteral("Run the uninstallers of all the software but let me select the "
                                            "settings for each program."),
                             gbUninstall, true);
    rdAutomatic->setChecked(true);
    gbHiveScrub =
        NewGroupBox(QStringLiteral("gbHiveScrub"), QStringLiteral("Registry cleaning options"), TabSheet4);
    lblHiveScrubInfo =
        NewLabel(QStringLiteral("lblHiveScrubInfo"),
                 QStringLiteral("After the uninstallation process is done, it would be a good idea "
                                "to also perform a registry cleanup. "),
                 gbHiveScrub, true);
    rdHiveScrubAuto = Named(new QRadioButton(QStringLiteral("Automatically clean the registry"), gbHiveScrub),
                            QStringLiteral("rdHiveScrubAuto"));
    rdHiveScrubManual = Named(
        new QRadioButton(QStringLiteral("Clean the registry but let me verify the results"), gbHiveScrub),
        QStringLiteral("rdHiveScrubManual"));
    rdNoHiveScrub = Named(new QRadioButton(QStringLiteral("Do not clean the registry"), gbHiveScrub),
                          QStringLiteral("rdNoHiveScrub"));
    rdHiveScrubAuto->setChecked(true);
    WorkingPanel = NewGroupBox(QStringLiteral("WorkingPanel"), QStringLiteral("Please wait"), TabSheet4);
    lblWorkingPanel =
        NewLabel(QStringLiteral("lblWorkingPanel"),
                 QStringLiteral("Creating the System restore point. This can take a moment. Please "
                                "wait..."),
                 WorkingPanel, true);
    // A first size only; LayoutPages sets the height again from the wrapped text.
    WorkingPanel->resize(360, 90);
    WorkingPanel->SetBorderWidth(1);
    WorkingPanel->hide();
}

void TVexloForm::BuildRemovalPage() {
    TabSheet5 = NewPage(QStringLiteral("TabSheet5"), this);
    pnlTop4 = NewPanel(QStringLiteral("pnlTop4"), TabSheet5);
    lblStep4 = NewLabel(QStringLiteral("lblStep4"), QStringLiteral("Step 4 of 5"), pnlTop4);
    lblStep4info = NewLabel(QStringLiteral("lblStep4info"), QStringLiteral("Please wait..."), pnlTop4);
    WorkingAbortPanel2 = NewPanel(QStringLiteral("WorkingAbortPanel2"), TabSheet5);
    lblWorking2 = NewLabel(QStringLiteral("lblWorking2"),
                           QStringLiteral("Working. This might take a while. Please wait..."),
                           WorkingAbortPanel2, true);
    imgBusy2 = NewBusyPicture(QStringLiteral("imgBusy2"), WorkingAbortPanel2);
    lblCurrentlyRemoving = NewLabel(QStringLiteral("lblCurrentlyRemoving"),
                                    QStringLiteral("Currently removing"), WorkingAbortPanel2);
    edtCurSoftware = Named(new QLineEdit(WorkingAbortPanel2), QStringLiteral("edtCurSoftware"));
    // Only displays a name during the removal; the person can select and copy the text but not
    // change it.
    edtCurSoftware->setReadOnly(true);
    ProgressBar3 = Named(new QProgressBar(WorkingAbortPanel2), QStringLiteral("ProgressBar3"));
    ProgressBar3->setTextVisible(false);
    AbortBtn2 =
        Named(new QPushButton(QStringLiteral("Abort"), WorkingAbortPanel2), QStringLiteral("AbortBtn2"));
    WorkingAbortPanel2->resize(400, 190);
    WorkingAbortPanel2->hide();
    // The three working panels have separate Abort buttons, but all lead to the same
    // AbortBtnClick.
    connect(AbortBtn2, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
}

void TVexloForm::BuildRegistryPage() {
    TabSheet6 = NewPage(QStringLiteral("TabSheet6"), this);
    pnlTop5 = NewPanel(QStringLiteral("pnlTop5"), TabSheet6);
    lblStep5 = NewLabel(QStringLiteral("lblStep5"), QStringLiteral("Step 5 of 5"), pnlTop5);
    lblStep5info = NewLabel(QStringLiteral("lblStep5info"), QStringLiteral("Registry cleaning"), pnlTop5);
    AdvResultsList2 = Named(new TAdvOutlookList(TabSheet6), QStringLiteral("AdvResultsList2"));
    AdvResultsList2->SetCheckBoxes(true);
    auto* group = AdvResultsList2->Columns().Add();
    group->SetCaption(QStringLiteral("Group"));
    // As in the software list, column 0 is hidden and "Key" is column 1, followed by the three
    // columns added in the loop below.
    group->SetVisible(false);
    auto* key = AdvResultsList2->Columns().Add();
    key->SetCaption(QStringLiteral("Key"));
    key->SetWidth(150);
    for (const char* caption : {"Entry", "Value", "Reason for deletion"})
        AdvResultsList2->Columns().Add()->SetCaption(QString::fromLatin1(caption));
    WorkingAbortPanel3 = NewPanel(QStringLiteral("WorkingAbortPanel3"), TabSheet6);
    lblWorking3 = NewLabel(QStringLiteral("lblWorking3"),
                           QStringLiteral("Working. This might take a while. Please wait..."),
                           WorkingAbortPanel3, true);
    imgBusy3 = NewBusyPicture(QStringLiteral("imgBusy3"), WorkingAbortPanel3);
    lblKeysCaption =
        NewLabel(QStringLiteral("lblKeysCaption"), QStringLiteral("Keys analyzed:"), WorkingAbortPanel3);
    lblKeys = NewLabel(QStringLiteral("lblKeys"), QStringLiteral("0"), WorkingAbortPanel3);
    lblValuesCaption =
        NewLabel(QStringLiteral("lblValuesCaption"), QStringLiteral("Values analyzed:"), WorkingAbortPanel3);
    lblValues = NewLabel(QStringLiteral("lblValues"), QStringLiteral("0"), WorkingAbortPanel3);
    lblSpeedCaption =
        NewLabel(QStringLiteral("lblSpeedCaption"), QStringLiteral("Scan speed:"), WorkingAbortPanel3);
    lblSpeed = NewLabel(QStringLiteral("lblSpeed"), QStringLiteral("0"), WorkingAbortPanel3);
    ModulesList = Named(new QListWidget(WorkingAbortPanel3), QStringLiteral("ModulesList"));
    AbortBtn3 =
        Named(new QPushButton(QStringLiteral("Abort"), WorkingAbortPanel3), QStringLiteral("AbortBtn3"));
    // LayoutPages replaces this with a width of 440 and a height that follows the page.
    WorkingAbortPanel3->resize(420, 330);
    WorkingAbortPanel3->hide();
    connect(AbortBtn3, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
    AdvResultsList2->OnSelectionChange = [this](TAdvOutlookList*) { UpdateStatusBar(); };
    AdvResultsList2->OnCheckBoxClick = [this](TAdvOutlookList*, POGLItem, int, bool) { UpdateStatusBar(); };
}

void TVexloForm::BuildBottomPanel() {
    ButtonPanel = NewPanel(QStringLiteral("ButtonPanel"), this);
    ButtonPanel->resize(width(), kButtonPanelHeight);
    SetControlAlign(ButtonPanel, alBottom);
    lblBottomPanel = NewLabel(QStringLiteral("lblBottomPanel"), QString(), ButtonPanel);
    lblBottomPanel->setTextFormat(Qt::RichText);
    // Qt must not open the link itself: linkActivated is emitted only while this is off, and the
    // handler below passes the address to the shell.
    lblBottomPanel->setOpenExternalLinks(false);
    connect(lblBottomPanel, &QLabel::linkActivated, this, [](const QString& Link) {
        ShellExecuteW(0, QStringLiteral("open"), Link, QString(), QString(), SW_SHOW);
    });
    // The row holds Back and Next, so both can be moved to the right edge as one piece.
    auto* row = new TGUIPanelHList(ButtonPanel);
    ButtonPanel2 = Named(row, QStringLiteral("ButtonPanel2"));
    BackBtn = Named(new QPushButton(QStringLiteral("Back"), ButtonPanel2), QStringLiteral("BackBtn"));
    NextBtn = Named(new QPushButton(QStringLiteral("Next"), ButtonPanel2), QStringLiteral("NextBtn"));
    BackBtn->resize(105, 25);
    NextBtn->resize(105, 25);
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
}

void TVexloForm::BuildPopupMenu() {
    PopUpMenu1 = Named(new TVistaPopUpMenu(this), QStringLiteral("PopUpMenu1"));
    Select1 = PopUpMenu1->addMenu(QStringLiteral("Select"));
    Select1->setObjectName(QStringLiteral("Select1"));
    Select1->menuAction()->setObjectName(QStringLiteral("Select1"));
    // Makes one menu entry. Mode is the number that PopupMenuAction switches on, so the numbers in
    // the calls below and the cases there have to stay in step.
    const auto entry = [this](QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Keys,
                              int Mode) {
        QAction* action = Menu->addAction(QString::fromLatin1(Caption));
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcut(Keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the form as well as to the menu; this makes its shortcut work
        // while the menu is closed.
        addAction(action);
        // Mode is captured by value, because the parameter is gone by the time the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, Mode] { PopupMenuAction(Mode); });
        return action;
    };
    SelectAll1 = entry(Select1, "SelectAll1", "All", QKeySequence(Qt::CTRL | Qt::Key_A), 0);
    SelectNone1 = entry(Select1, "SelectNone1", "None", QKeySequence(Qt::CTRL | Qt::Key_N), 1);
    SelectInverse1 = entry(Select1, "SelectInverse1", "Inverse", QKeySequence(Qt::CTRL | Qt::Key_I), 2);
    SelectHighlighted1 =
        entry(Select1, "SelectHighlighted1", "Highlighted", QKeySequence(Qt::CTRL | Qt::Key_M), 3);
    PopUpMenu1->addSeparator();
    SaveListAs1 = entry(PopUpMenu1, "SaveListAs1", "Save list as ...", QKeySequence(Qt::CTRL | Qt::Key_S), 4);
    Print1 = entry(PopUpMenu1, "Print1", "Print ...", QKeySequence(Qt::CTRL | Qt::Key_P), 5);
    // The menu opens only in a step where PopupMenuList names a list, so a right click during a
    // scan does nothing.
    for (TAdvOutlookList* list : {AdvResultsList1, AdvResultsList2})
        list->OnItemRightClick = [this](TAdvOutlookList*, POGLItem, int) {
            if (PopupMenuList()) PopUpMenu1->popup(QCursor::pos());
        };
}

// --- The popup menu and the status bar ------------------------------------------

TAdvOutlookList* TVexloForm::PopupMenuList() const {
    // The one place that ties steps to lists. In other steps the result is null, which also
    // silences the shortcuts, as they stay active in the whole window.
    if (FStep == kStepSoftwareListReady) return AdvResultsList1;
    if (FStep == kStepHiveScrubReady) return AdvResultsList2;
    return nullptr;
}

// Runs one menu entry, by number, on the list of the current step. The step is looked up at the
// moment of the call, not when the menu was opened.
void TVexloForm::PopupMenuAction(int Mode) {
    TAdvOutlookList* list = PopupMenuList();
    if (!list) return;
    switch (Mode) {
        case 0:
            OutlookListSelect(list, sAll, true);
            break;
        case 1:
            OutlookListSelect(list, sNone, true);
            break;
        case 2:
            OutlookListSelect(list, sInverse, true);
            break;
        case 3:
            OutlookListSelect(list, sHighlighted, true);
            break;
        case 4:
            OutlookListSave(list, false);
            break;
        case 5:
            OutlookListPrint(list, windowTitle(), QStringLiteral("DD.MM.YYYY"));
            break;
        default:
            break;
    }
    // Selecting changes the counts, so the status bar is refreshed after the action.
    UpdateStatusBar();
}

void TVexloForm::UpdateStatusBar() {
    // This runs from list events, where an exception must not escape into Qt's event handling; a
    // failed refresh just leaves the old text.
    try {
        if (Env.RunTimeMode == rtmTerminated || !isVisible()) return;
        // While a scan panel shows, or in a step without a finished list, the counts would be
        // wrong or meaningless, so the text is emptied.
        if (WorkingAbortPanel->isVisible() || WorkingAbortPanel3->isVisible() ||
            (FStep != kStepSoftwareListReady && FStep != kStepHiveScrubReady)) {
            SetStatusBarText(QString());
            return;
        }
        TAdvOutlookList* list = FStep == kStepSoftwareListReady ? AdvResultsList1 : AdvResultsList2;
        QString text = L.SelCount[2];
        // The order matters, as the numbers fill the translated text by position: ticked rows,
        // highlighted rows, then all rows.
        text = InsertData(text, QStringList{QString::number(list->GetCheckedCount()),
                                            QString::number(list->GetSelectedCount()),
                                            QString::number(list->GetItemCount())});
        // The text is set only when it differs, which spares a repaint on events that change no
        // count.
        if (text != StatusBarText()) SetStatusBarText(text);
    } catch (...) {
    }
}

// --- Window events --------------------------------------------------------------

void TVexloForm::XFormCreate() {
    // Puts the window's working state to its starting values. XFormShow calls this too if it has
    // not run by then, taking the missing RLI1 as the sign.
    pcBack->show();
    // From here on the panel's position counts from pcBack, as LayoutPages assumes when it centres
    // it. Changing the parent also hides a widget, which suits a panel shown only at the end.
    WorkingPanel2->setParent(pcBack);
    FRegenSoftList = true;
    FUSCLock = false;
    FUSCLockStep = -1;
    FWorking = false;
    FLog.clear();
    FLogSaveDir.clear();
    FLogBytes.clear();
    FLogEarlier.clear();
    FLogBytesLines = 0;
    FLogBytesOnDisk = -1;
    RLI1 = std::make_unique<TResultListIterator>(AdvResultsList1);
    RLI2 = std::make_unique<TResultListIterator>(AdvResultsList2);
    PageControl1->hide();
    FInstalledApps = std::make_unique<TInstalledAppLister>(false);
    FAntiDupe.Clear();
    InitIgnoreDirs();
    InitDangerousInstDirs();
    CreateHiveScrubEngine();
    FRestoreNumber = -1;
    FFullyAutomatic = false;
    // Read once here; XFormShow uses it to choose milder defaults.
    FDebugger = IsDebuggerPresent();
    // Without a translator the introduction is empty, and the bottom line starts with the version.
    QString intro = Tools.Translator ? Tools.Translator->ReadTranslation(QStringLiteral("TutorialForm"),
                                                                         QStringLiteral("2FDr8w"))
                                     : QString();
    intro = intro.trimmed();
    // The blank is added only after a real text, so that an empty translation does not indent the
    // line.
    if (!intro.isEmpty()) intro += u' ';
    FBottomIntro = intro + Product.Version + QStringLiteral(" - ");
    FBottomAddress = GlobalVars.HomepageUrl;
    // Needs the introduction and the address, both set just above.
    UpdateBottomLink();
}

void TVexloForm::UpdateBottomLink() {
    const QFontMetrics metrics(lblBottomPanel->font());
    // The width left for the address after the introduction, with 2 pixels to spare. A label 360
    // wide with an introduction of 120 leaves 238.
    const int room = lblBottomPanel->width() - metrics.horizontalAdvance(FBottomIntro) - 2;
    // An address that fits is shown whole; a longer one loses its middle, so its start and end
    // stay readable. The room can be negative in a narrow window, hence the lower limit of 0.
    const QString shown =
        room >= metrics.horizontalAdvance(FBottomAddress)
            ? FBottomAddress
            : metrics.elidedText(FBottomAddress, Qt::ElideMiddle, std::max(room, 0), Qt::TextSingleLine);
    // The link keeps the full address even when the shown text is shortened. Each piece is escaped
    // because the label reads rich text, where "&" or "<" would be taken as markup.
    const QString text = FBottomIntro.toHtmlEscaped() + QStringLiteral("<a href=\"") +
                         FBottomAddress.toHtmlEscaped() + QStringLiteral("\">") + shown.toHtmlEscaped() +
                         QStringLiteral("</a>");
    // LayoutPages calls this on each resize, so an unchanged text is not set again.
    if (lblBottomPanel->text() != text) lblBottomPanel->setText(text);
    lblBottomPanel->setToolTip(FBottomAddress);
}

void TVexloForm::XFormShow() {
    // Covers a window shown before its create event has run; the code below needs what XFormCreate
    // makes.
    if (!RLI1) XFormCreate();
    // Made when the window is first shown: a wizard that is made but never shown (the first
    // start shows the tutorial) asks nothing of System Restore and warns of nothing.
    if (!FRestorePoint) FRestorePoint = std::make_unique<TRestorePoint>();
    // A restore point a killed run left half begun is completed or removed before anything else.
    for (const QString& line : TidyRestorePoints()) Log(line);
    // Each showing starts over at the welcome step, with the flags of an earlier run cleared.
    FStep = kStepWelcome;
    FAborted = false;
    FConf104Shown = false;
    FCanRunOnDoneAction = false;
    FClosed = false;
    // closeEvent compares with this and refuses a close in the first 500 milliseconds.
    FShownTick = GetTickCount();
    // The title may still carry the step of an earlier showing. "Wizard - Step: 2" is cut back to
    // "Wizard", so that the steps do not pile up in the title.
    FBaseCaption = windowTitle();
    const qsizetype tagged = FBaseCaption.indexOf(QLatin1String(" - Step: "));
    if (tagged >= 0) FBaseCaption.truncate(tagged);
    ButtonPanel->setEnabled(true);
    ButtonPanel->show();
    // Under a debugger the restore point and the registry cleaning are switched off by default;
    // the person can still choose them.
    if (FDebugger) {
        chkCreateSRP->setChecked(false);
        rdNoHiveScrub->setChecked(true);
    }
    UpdateScreenContent();
    ConfigFonts();
    FSystemRestoreCreated = false;
    if (Tools.Settings) {
        HXInfoPanel1->setVisible(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                                         QStringLiteral("Vexlo1"), true));
        // The name must match the one HXInfoPanel2Hide builds from the tag. With nothing stored
        // the default is true, so the tip shows until it has been closed once.
        HXInfoPanel2->setVisible(Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                                                         QStringLiteral("Vexlo2"), true));
    }
    HXInfoPanel1->hide();
    if (Tools.Translator) {
        const auto text = [](const char* Section, const char* Name) {
            return Tools.Translator->ReadTranslation(QString::fromLatin1(Section), QString::fromLatin1(Name));
        };
        // An empty translation leaves the English caption from BuildPopupMenu in place.
        const auto apply = [](QAction* Action, const QString& Text) {
            if (!Text.isEmpty()) Action->setText(Text);
        };
        // A submenu's caption belongs to its menu action, so that is the one to translate.
        apply(Select1->menuAction(), text(".Select1", "0"));
        apply(SelectAll1, text(".Select1", "1"));
        apply(SelectNone1, text(".Select1", "2"));
        apply(SelectInverse1, text(".Select1", "3"));
        apply(SelectHighlighted1, text(".Select1", "4"));
        apply(SaveListAs1, text(".File1", "1"));
        apply(Print1, text(".File1", "2"));
    }
    // The shared show sets the window's size afterwards; the wizard's own minimum comes after it.
    QMetaObject::invokeMethod(
        this, [this] { SetupFormConstraints(); }, Qt::QueuedConnection);
}

void TVexloForm::XFormAfterShow() {
    // Runs again now that the window is on screen, when fonts and sizes are settled.
    SetupFormConstraints();
    // The flag is global and is set before the call is queued, so showing the wizard again does
    // not start the work a second time.
    if (!GlobalVars.RunOnceOnStartupExecuted) {
        GlobalVars.RunOnceOnStartupExecuted = true;
        if (FormActionHooks().RunOnceOnStartup)
            QMetaObject::invokeMethod(
                this, [] { FormActionHooks().RunOnceOnStartup(); }, Qt::QueuedConnection);
    }
}

void TVexloForm::XFormHide() {
    // Marks the run as aborted; the next XFormShow clears it.
    FAborted = true;
    // A hidden wizard takes no more findings: the scan's threads stop.
    if (HSE) HSE->Kill();
    // Saved after the scan has been told to stop.
    SaveLog();
}

void TVexloForm::XFormCloseQuery(bool& CanClose) {
    // A refusal already given stands: this method can turn the answer to false but never back to
    // true.
    if (!CanClose) return;
    if (FWorking || FHiveScrubDeleting) CanClose = false;
}

void TVexloForm::closeEvent(QCloseEvent* Event) {
    // The removal loops refuse the close, and so does the shared close action in the first
    // half second after showing; a close under way is the one close.
    if (FWorking || FHiveScrubDeleting || FClosing || GetTickCount() - FShownTick < 500) {
        // An ignored event leaves the window open, and nothing of the closing work below has
        // begun.
        Event->ignore();
        return;
    }
    // While this is set, a second close arriving during the work below is refused above, and
    // CloseOnce does nothing.
    FClosing = true;
    // The wizard's own close work comes before the shared close action, which ends the
    // program: once the end is asked for, no box (the summary) can be shown any more.
    FinalizeSystemRestorePoint();
    TXForm::closeEvent(Event);
    // Cleared after the attempt, so that a close the base class refused can be tried again.
    // FClosed is set only when the event was accepted.
    FClosing = false;
    if (Event->isAccepted()) FClosed = true;
}

// For callers that may ask more than once: it does nothing while a close is under way or after one
// has succeeded, until XFormShow clears FClosed.
void TVexloForm::CloseOnce() {
    if (FClosing || FClosed) return;
    close();
}

void TVexloForm::XFormResize() {
    LayoutPages();
}

void TVexloForm::HXInfoPanel2Hide(THXInfoPanel* Sender) {
    if (!Tools.Settings || !Sender) return;
    // Remembers that the tip was closed: the sender's tag 2 stores false under "Vexlo2", and
    // XFormShow then keeps that panel hidden.
    Tools.Settings->AddData(QStringLiteral("Misc"), QStringLiteral("HintPanels"),
                            QStringLiteral("Vexlo") + QString::number(ControlTag(Sender)), false);
    // The list takes the tip's room.
    LayoutPages();
}

void TVexloForm::SetMode(TVexloFormMode Mode) {
    // Each mode other than the default one ticks the automatic run; the two special modes also
    // choose reboot or shutdown, and the others mean close.
    chkFullyAutomatic->setChecked(Mode != vxfmDefault);
    if (Mode == vxfmAutoReboot)
        rdRebootWhenDone->setChecked(true);
    else if (Mode == vxfmAutoShutDown)
        rdShutdownWhenDone->setChecked(true);
    else
        rdCloseWhenDone->setChecked(true);
    // Called directly, because the check box signals only a change. If the tick was already right,
    // the page would otherwise not be brought up to date.
    UpdateEnableStates();
}

// --- Fonts, layout and size -------------------------------------------------------

void TVexloForm::ConfigFonts() {
    // The step titles borrow the caption font of the group boxes, so both keep the same look.
    const QFont title = gbWelcome->CaptionFont().Font();
    const QList<QLabel*> titles = {lblStep1, lblStep2, lblStep3, lblStep4, lblStep5};
    // One more entry than the titles: the welcome page has a caption but no step number.
    const QList<QLabel*> captions = {lblStep0info, lblStep1info, lblStep2info,
                                     lblStep3info, lblStep4info, lblStep5info};
    for (QLabel* label : titles) {
        label->setFont(title);
        QPalette palette = label->palette();
        // label->palette() gives a copy, so the changed palette has to be set back on the label.
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    // The large caption keeps the title's typeface and differs only in its size of 24 points.
    QFont big = title;
    big.setPointSize(24);
    for (QLabel* label : captions) {
        label->setFont(big);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(kCaptionSilver));
        label->setPalette(palette);
    }
    // New fonts change the labels' size hints, from which the layout takes its heights.
    LayoutPages();
}

void TVexloForm::SetupFormConstraints() {
    // The box heights read below come from the layout, so it has to be up to date first.
    LayoutPages();
    // The third box is counted even while it is hidden, so that ticking the automatic mode does
    // not need more room than the window has. The fixed parts add 65 + 33 + 100 = 198, with the
    // button panel at its usual height.
    const int height = gbWelcome->height() + gbAutomation->height() + gbWhenDoneOptions->height() +
                       kTopPanelHeight + ButtonPanel->height() + 100;
    const int width = gbWelcome->width() + 100;
    setMinimumSize(width, height);
}

void TVexloForm::LayoutPages() {
    // Positions on the pages count from pcBack's corner, which leaves out the button panel. The
    // method only sets positions and sizes, so it may be called as often as needed.
    const QRect client = pcBack->rect();
    const int w = client.width(), h = client.height();
    // Top panels with their title and caption labels.
    const QList<QPair<THalvixPanel*, QLabel*>> tops = {{pnlTop1, lblStep1},
                                                       {pnlTop2, lblStep2},
                                                       {pnlTop3, lblStep3},
                                                       {pnlTop4, lblStep4},
                                                       {pnlTop5, lblStep5}};
    const QList<QLabel*> infos = {lblStep1info, lblStep2info, lblStep3info, lblStep4info, lblStep5info};
    for (int i = 0; i < tops.size(); ++i) {
        THalvixPanel* panel = tops[i].first;
        QLabel* title = tops[i].second;
        panel->setGeometry(0, 0, w, kTopPanelHeight);
        title->setGeometry(4, 4, w - 8, title->sizeHint().height());
        // The caption starts 4 pixels above the title's lower edge. A title 20 high gives 4 + 20 -
        // 4 = 20, which leaves the caption at most 65 - 20 = 45.
        const int top = title->y() + title->height() - 4;
        infos[i]->setGeometry(4, top, w - 8, std::min(infos[i]->sizeHint().height(), kTopPanelHeight - top));
        // Title and caption overlap by those pixels, so the pale caption goes behind the title.
        infos[i]->lower();
    }
    pnlTop0->setGeometry(0, 0, w, kTopPanelHeight);
    lblStep0info->setGeometry(4, 4, w - 8, std::min(lblStep0info->sizeHint().height(), kTopPanelHeight - 4));

    // The welcome stack: centred, ending one top panel above the bottom, never above one from the top.
    const int boxWidth = kWelcomeBoxWidth;
    // The width for the contents, 560 - 20 = 540, leaves 10 pixels at each side.
    const int inner = boxWidth - 20;
    // Stack places the controls below one another, and its result plus 10 becomes the height of
    // the box. The heights are needed before the stack's start can be worked out.
    gbWelcome->resize(boxWidth, Stack({lblWelcomeText}, 10, 36, inner) + 10);
    gbAutomation->resize(boxWidth, Stack({chkFullyAutomatic, lblAutoModeInfo}, 10, 36, inner) + 10);
    gbWhenDoneOptions->resize(
        boxWidth, Stack({rdCloseWhenDone, rdRebootWhenDone, rdShutdownWhenDone}, 10, 36, inner) + 10);
    int stack = gbWelcome->height() + gbAutomation->height();
    // isHidden asks about the box itself, whereas isVisible would also be false while its page is
    // not on show.
    if (!gbWhenDoneOptions->isHidden()) stack += gbWhenDoneOptions->height();
    const int left = (w - boxWidth) / 2;
    // For h = 567 and a stack of 300 this gives 567 - 65 - 300 = 202. A stack of 460 would give
    // 42, inside the top panel, so 65 is used.
    int y = std::max(kTopPanelHeight, h - kTopPanelHeight - stack);
    gbWelcome->move(left, y);
    y += gbWelcome->height();
    gbAutomation->move(left, y);
    y += gbAutomation->height();
    // Moved even while hidden, so it is in the right place once it appears.
    gbWhenDoneOptions->move(left, y);
    HXInfoPanel1->setGeometry(left, kTopPanelHeight - 4, boxWidth, HXInfoPanel1->height());

    // The list pages: the list below the top panel (or in the whole page while the top panel is hidden).
    const int listTop = pnlTop1->isHidden() ? 0 : kTopPanelHeight;
    int tipHeight = 0;
    // The tip takes its height from the list's room only while it is shown, and then at least 30
    // pixels.
    if (!HXInfoPanel2->isHidden()) {
        HXInfoPanel2->setGeometry(0, listTop, w, std::max(HXInfoPanel2->height(), 30));
        tipHeight = HXInfoPanel2->height();
    }
    // In a very low window the subtraction can go below zero, so the height stops at 0.
    AdvResultsList1->setGeometry(0, listTop + tipHeight, w, std::max(0, h - listTop - tipHeight));
    AdvResultsList2->setGeometry(0, kTopPanelHeight, w, std::max(0, h - kTopPanelHeight));

    // Working panels.
    lblWorking1->setGeometry(52, 14, WorkingAbortPanel->width() - 64, 60);
    imgBusy1->move(12, 24);
    AbortBtn->setGeometry((WorkingAbortPanel->width() - 105) / 2, WorkingAbortPanel->height() - 37, 105, 25);
    // This panel is centred on the whole page; the two later ones only on the part below the top
    // panel.
    Centre(WorkingAbortPanel, QRect(0, 0, w, h));

    lblWorking2->setGeometry(52, 14, WorkingAbortPanel2->width() - 64, 40);
    imgBusy2->move(12, 18);
    lblCurrentlyRemoving->setGeometry(12, 64, WorkingAbortPanel2->width() - 24, 18);
    edtCurSoftware->setGeometry(12, 84, WorkingAbortPanel2->width() - 24, 22);
    ProgressBar3->setGeometry(12, 114, WorkingAbortPanel2->width() - 24, 18);
    AbortBtn2->setGeometry((WorkingAbortPanel2->width() - 105) / 2, WorkingAbortPanel2->height() - 37, 105,
                           25);
    Centre(WorkingAbortPanel2, QRect(0, kTopPanelHeight, w, h - kTopPanelHeight));

    // The registry page's panel shows every module's row where the page has the room, else the list scrolls.
    WorkingAbortPanel3->resize(
        440, std::clamp(kRegistryPanelHeight, 330, std::max(330, h - kTopPanelHeight - 16)));
    // The labels take their widths from the panel, so they follow its resize above. That resize
    // keeps the upper limit at 330 or more, since std::clamp must not get an upper limit below the
    // lower one.
    lblWorking3->setGeometry(52, 14, WorkingAbortPanel3->width() - 64, 40);
    imgBusy3->move(12, 18);
    const QList<QPair<QLabel*, QLabel*>> pairs = {
        {lblKeysCaption, lblKeys}, {lblValuesCaption, lblValues}, {lblSpeedCaption, lblSpeed}};
    // Three rows at 60, 80 and 100, each 18 high, so the last ends at 118, just above the module
    // list at 124.
    for (int i = 0; i < pairs.size(); ++i) {
        pairs[i].first->setGeometry(12, 60 + 20 * i, 130, 18);
        pairs[i].second->setGeometry(146, 60 + 20 * i, WorkingAbortPanel3->width() - 158, 18);
    }
    // At the panel's full height of 463 the list gets 463 - 124 - 45 = 294, which is 16 rows of 18
    // and 6 to spare. At the smallest height, 330, it gets 161 and scrolls.
    ModulesList->setGeometry(12, 124, WorkingAbortPanel3->width() - 24,
                             WorkingAbortPanel3->height() - 124 - 45);
    AbortBtn3->setGeometry((WorkingAbortPanel3->width() - 105) / 2, WorkingAbortPanel3->height() - 37, 105,
                           25);
    Centre(WorkingAbortPanel3, QRect(0, kTopPanelHeight, w, h - kTopPanelHeight));

    // The backup and options pages.
    gbBackup->resize(boxWidth, Stack({lblBackupInfo, chkCreateSRP}, 10, 36, inner) + 10);
    gbBackup->move(left, kTopPanelHeight + 20);
    gbUninstall->resize(boxWidth,
                        Stack({rdAutomatic, lblAutomaticInfo, rdManual, lblManualInfo}, 10, 36, inner) + 10);
    gbHiveScrub->resize(
        boxWidth,
        Stack({lblHiveScrubInfo, rdHiveScrubAuto, rdHiveScrubManual, rdNoHiveScrub}, 10, 36, inner) + 10);
    gbUninstall->move(left, kTopPanelHeight + 10);
    // Depends on the height just given to the box above it, so the order of these lines matters.
    gbHiveScrub->move(left, gbUninstall->y() + gbUninstall->height() + 10);
    WorkingPanel->resize(360, Stack({lblWorkingPanel}, 10, 36, 340) + 10);
    Centre(WorkingPanel, QRect(0, 0, w, h));

    // The bottom panel and the restore point's closing panel.
    ButtonPanel->resize(width(), kButtonPanelHeight);
    // The buttons' positions count from ButtonPanel2, not from the window.
    BackBtn->setGeometry(0, 4, BackBtn->width(), 25);
    NextBtn->setGeometry(BackBtn->width() + 6, 4, NextBtn->width(), 25);
    // Two buttons of 105 and a gap of 6 make 216. In a panel 600 wide the row starts at 600 - 210
    // - 14 = 376 and ends 8 pixels before the edge.
    ButtonPanel2->setGeometry(ButtonPanel->width() - NextBtn->width() - BackBtn->width() - 6 - 8, 0,
                              NextBtn->width() + BackBtn->width() + 6, kButtonPanelHeight);
    // The text runs from 8 to 8 pixels before the buttons: for a row at 376 it is 360 wide.
    lblBottomPanel->setGeometry(8, 0, std::max(0, ButtonPanel2->x() - 16), kButtonPanelHeight);
    // The address is empty until XFormCreate has run. Afterwards the link text has to be fitted to
    // the label's new width.
    if (!FBottomAddress.isEmpty()) UpdateBottomLink();
    // The review list's columns share its width, so they are worked out again after a resize, but
    // only in the step that shows them.
    if (FStep == kStepHiveScrubReady) ShareReviewColumns(false);
    WorkingPanel2->resize(360, Stack({lblWorkingPanel2}, 10, 36, 340) + 10);
    Centre(WorkingPanel2, pcBack->rect());
}

void TVexloForm::resizeEvent(QResizeEvent* Event) {
    // The base class handles the event first; the pages are then laid out for the new size.
    TXForm::resizeEvent(Event);
    LayoutPages();
}

// --- Pages ------------------------------------------------------------------------

int TVexloForm::CurrentPage() const {
    // With no page on show the answer is -1; otherwise pages count from 1, so TabSheet1 gives 1,
    // the same numbers ShowPage takes.
    if (pcBack->count() == 0) return -1;
    QWidget* page = pcBack->currentWidget();
    const QList<QWidget*> pages = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6};
    const int index = int(pages.indexOf(page));
    return index < 0 ? -1 : index + 1;
}

void TVexloForm::ShowPage(int Page) {
    const QList<QWidget*> pages = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5, TabSheet6};
    // Every page back to the hidden page control first, so that exactly one shows.
    for (QWidget* page : pages)
        if (page->parentWidget() != PageControl1) {
            // removeWidget only takes the page out of the stack and does not delete it; addWidget
            // then makes the store its parent.
            pcBack->removeWidget(page);
            PageControl1->addWidget(page);
        }
    // A number outside 1 to 6 leaves pcBack without a page, and CurrentPage then returns -1.
    if (Page < 1 || Page > 6) return;
    QWidget* page = pages[Page - 1];
    PageControl1->removeWidget(page);
    pcBack->addWidget(page);
    pcBack->setCurrentWidget(page);
    // The page was hidden while it was stored, so it is shown explicitly.
    page->show();
    // The page just added would otherwise lie above the closing panel, which is also a child of
    // pcBack.
    WorkingPanel2->raise();
    // The page may have missed size changes while it was stored.
    LayoutPages();
}

// --- The window registry ------------------------------------------------------------

void RegisterVexloForm() {
    // Hands the window registry a function that makes the form, under the wizard's own form
    // number. It has to run before the wizard is first asked for by that number.
    xf2_RegisterForm(kVexloFormNumber, [] { return new TVexloForm(); });
}
