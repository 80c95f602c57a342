// The tutorial's window: its pictures, pages and controls, showing and
// hiding, the layout and the label sizes. The steps, the language list, the
// newsletter and the interface guess are in tutorial_form_steps.cpp.
#include "forms/tutorial_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

#include "components/colors.h"
#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "components/hx_separator.h"
#include "core/cust_types.h"
#include "core/list_helpers.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "foundation/string_utils.h"
#include "platform/program_process.h"
#include "platform/string_list.h"
#include "platform/timer.h"

// The window made last; the constructor sets it and the destructor clears it.
TTutorialForm* TutorialForm = nullptr;

namespace {

constexpr int kBannerWidth = 520;
constexpr int kBannerHeight = 86;
constexpr int kPageLeft = 8;
// 520 less 8 on both sides gives 504, the width shared by the pages and the first page's picture.
constexpr int kPageWidth = kBannerWidth - 2 * kPageLeft;
constexpr int kPageHeight = 270;
// The first page is taller than the others, 330 against 270, and SetupFormSize gives the window a
// height of its own for it.
constexpr int kPictureHeight = 330;
constexpr int kButtonPanelHeight = 42;
constexpr int kListMargin = 12;
// The welcome line's room: its font grows until the line fills it.
constexpr int kWelcomeWidth = 300;
// The tips' headings and the pages' questions.
constexpr TColor kHeadingColor = 0xBE7824;

// Sets the three text roles together, so that the same call works for labels, input fields and
// buttons, which take their text colour from different roles.
void SetTextColour(QWidget* W, const QColor& Colour) {
    QPalette palette = W->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Colour);
    W->setPalette(palette);
}

QFont FontOf(const QString& Family, int Size, bool Bold = false) {
    QFont font(Family);
    font.setPointSize(Size);
    font.setBold(Bold);
    return font;
}

// Makes a white page at (8, 94), just below the banner, and leaves it hidden. The pages share this
// place, so no more than one should be visible at a time.
THalvixPanel* NewPage(const QString& Name, QWidget* Parent) {
    auto* page = Named(new THalvixPanel(Parent), Name);
    page->SetCaption(QString());
    page->SetColor(clWhite);
    page->setGeometry(kPageLeft, kBannerHeight + kPageLeft, kPageWidth, kPageHeight);
    page->hide();
    return page;
}

// A page's column of controls, in the order of their tags.
TGUIPanelVList* NewColumn(const QString& Name, THalvixPanel* Page) {
    auto* column = Named(new TGUIPanelVList(Page), Name);
    column->setGeometry(0, 0, Page->width(), Page->height());
    column->SetMarginLeft(kListMargin);
    column->SetMarginTop(10);
    column->SetMarginVertical(6);
    // The tags decide the order down the page, not the order of creation. A control added between
    // two others needs its tag between theirs.
    column->SetSortByTags(true);
    return column;
}

// 504 less two margins of 12 and 10 spare gives 470. SetupRadioButtons reaches the same width for
// a control at x = 12.
int ColumnWidth() {
    return kPageWidth - 2 * kListMargin - 10;
}

// A label of a column, as high as its text needs at the column's width.
QLabel* NewLabel(const QString& Name, const QString& Text, TGUIPanelVList* Column, int Tag,
                 const QFont* Font = nullptr) {
    auto* label = Named(new QLabel(Text, Column), Name);
    if (Font) label->setFont(*Font);
    // Font and word wrap are set before the height is measured, because the number of lines at
    // this width depends on both.
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->resize(ColumnWidth(), label->heightForWidth(ColumnWidth()));
    SetControlTag(label, Tag);
    return label;
}

// Takes a control made without a parent, puts it into the column, which owns it from then on, and
// returns it with its own type, so the call can stand inside an assignment.
template <typename T>
T* InColumn(T* Control, TGUIPanelVList* Column, int Tag, int Height) {
    Control->setParent(Column);
    Control->resize(ColumnWidth(), Height);
    SetControlTag(Control, Tag);
    return Control;
}

// The banner: a blue gradient with pale rings towards the right.
QImage BannerPicture() {
    // Painted once into an image while the form is built; TPictureBox then just draws the result.
    QImage picture(kBannerWidth, kBannerHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, kBannerWidth, kBannerHeight);
    gradient.setColorAt(0, QColor(0x1E, 0x4E, 0x9A));
    gradient.setColorAt(1, QColor(0x3A, 0x8B, 0xE5));
    painter.fillRect(picture.rect(), gradient);
    // The rings are white with a low alpha, 40 and 28 of 255, so the gradient shows through. Both
    // reach past the right edge and are cut off by the picture: the first is centred at x = 460
    // with a radius of 70, in a width of 520.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 10));
    painter.drawEllipse(QPointF(kBannerWidth - 60, 30), 70, 70);
    painter.setPen(QPen(QColor(255, 255, 255, 28), 6));
    painter.drawEllipse(QPointF(kBannerWidth - 10, 80), 50, 50);
    return picture;
}

// The first page's picture: a clean desktop with a tick.
QImage WelcomePicture() {
    QImage picture(kPageWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(0xE8, 0xF1, 0xFC));
    sky.setColorAt(1, QColor(0xFF, 0xFF, 0xFF));
    painter.fillRect(picture.rect(), sky);
    // Half the page width is 252, so the screen spans x 142 to 362 and y 60 to 200. Its stand
    // starts at y = 200, the lower edge; moving the screen means moving the stand and the tick
    // too.
    const QRectF screen(kPageWidth / 2.0 - 110, 60, 220, 140);
    painter.setPen(QPen(QColor(0x1E, 0x4E, 0x9A), 4));
    painter.setBrush(QColor(0x3A, 0x7B, 0xD5));
    painter.drawRoundedRect(screen, 8, 8);
    painter.drawLine(QPointF(kPageWidth / 2.0, 200), QPointF(kPageWidth / 2.0, 230));
    painter.drawLine(QPointF(kPageWidth / 2.0 - 50, 232), QPointF(kPageWidth / 2.0 + 50, 232));
    painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The tick runs through (217, 130), (244, 157) and (292, 100), all within the screen drawn
    // above.
    painter.drawPolyline(QPolygonF({QPointF(kPageWidth / 2.0 - 35, 130), QPointF(kPageWidth / 2.0 - 8, 157),
                                    QPointF(kPageWidth / 2.0 + 40, 100)}));
    return picture;
}

// The working panel's sign: three dots, the first the darkest.
QImage WorkingPicture() {
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are not initialised. The other two pictures cover them with a
    // gradient; this one has a see-through background and must be cleared first.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // Each dot is paler than the one before: (58, 123, 213), (108, 163, 223) and (158, 203,
        // 233), with centres at x = 4, 12 and 20. A fourth dot would lie outside the 24 pixels.
        painter.setBrush(QColor(0x3A + 50 * i, 0x7B + 40 * i, 0xD5 + 10 * i));
        painter.drawEllipse(QPointF(4 + 8 * i, 12), 3, 3);
    }
    return picture;
}

}  // namespace

// --- Pictures ---------------------------------------------------------------------

TPictureBox::TPictureBox(QWidget* Parent) : QWidget(Parent) {}

// Stretches the picture to the size of the box without keeping its proportions; a box without a
// picture paints nothing.
void TPictureBox::paintEvent(QPaintEvent*) {
    if (Picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(rect(), Picture);
}

// A click counts when the left button is released inside the box, so a press can be taken back by
// dragging out. Without an OnClick the box is a plain picture.
void TPictureBox::mouseReleaseEvent(QMouseEvent* Event) {
    QWidget::mouseReleaseEvent(Event);
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
}

// --- Construction -----------------------------------------------------------------

void RegisterTutorialForm() {
    // Hands the registry a maker for the window under its number; no window is made here.
    xf2_RegisterForm(kTutorialFormNumber, [] { return new TTutorialForm(); });
}

// Builds the controls first, then connects the form's events, and runs FormCreate last, because
// the handlers and FormCreate use the controls without testing for them.
TTutorialForm::TTutorialForm(QWidget* Parent) : TXForm(Parent) {
    setObjectName(QStringLiteral("TutorialForm"));
    setWindowTitle(QStringLiteral("Quick Tutorial"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetFormBorderStyle(this, bsDialog);
    setFont(FontOf(QStringLiteral("Tahoma"), 8));
    TutorialForm = this;
    BuildControls();
    SetStatusBarVisible(false);
    OnShow = [this](TXForm*) { FormShow(); };
    OnAfterShow = [this](TXForm*) { XFormAfterShow(); };
    OnHide = [this](TXForm*) { FormHide(); };
    OnResize = [this](TXForm*) { FormResize(); };
    OnKeyDown = [this](TXForm*, int& Key, Qt::KeyboardModifiers) { FormKeyDown(Key); };
    FormCreate();
}

TTutorialForm::~TTutorialForm() {
    // BuildControls makes the timers without a parent, so Qt does not free them with the window.
    delete EnablingTimer;
    delete TransListUpdaterTimer;
    delete ShowMessageTimer;
    // Cleared only if it still means this window; a newer one may have taken its place.
    if (TutorialForm == this) TutorialForm = nullptr;
}

// Makes the banner, the eight pages, the button row and the timers. The positions set here are a
// start: FormShow, FormResize and SetupFormSize settle the final ones.
void TTutorialForm::BuildControls() {
    TopImage = Named(new TPictureBox(this), QStringLiteral("TopImage"));
    TopImage->Picture = BannerPicture();
    TopImage->setGeometry(0, 0, kBannerWidth, kBannerHeight);
    lblWelcome = Named(new QLabel(QStringLiteral("Welcome to Vexlo!"), this), QStringLiteral("lblWelcome"));
    lblWelcome->setAlignment(Qt::AlignCenter);
    lblWelcome->setGeometry((kBannerWidth - kWelcomeWidth) / 2, 20, kWelcomeWidth, 30);
    // Only the beginning of the text; UpdateDynamicContent adds the version number. The label is
    // right-aligned and ends 10 pixels before the banner's edge.
    lblVersion =
        Named(new QLabel(QStringLiteral("You are running version "), this), QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblVersion->setGeometry(kBannerWidth - 260, kBannerHeight - 20, 250, 16);

    Step0Panel = NewPage(QStringLiteral("Step0Panel"), this);
    Step0Panel->resize(kPageWidth, kPictureHeight);
    Step0Image = Named(new TPictureBox(Step0Panel), QStringLiteral("Step0Image"));
    Step0Image->Picture = WelcomePicture();
    Step0Image->setGeometry(0, 0, kPageWidth, kPictureHeight);
    Step0Image->setCursor(Qt::PointingHandCursor);
    // A click anywhere on the first page's picture does the same as the Next button.
    Step0Image->OnClick = [this] { NextBtnClick(); };
    BuildLanguagePage();
    BuildTipPages();
    BuildNewsletterPage();
    BuildHiddenPages();
    BuildBottomPanel();
    // The columns are arranged once all their controls exist. Page 0 is missing here because it
    // holds a picture and no column.
    for (TGUIPanelVList* column :
         {Step1List, Step2List, Step3List, Step4List, Step5List, Step6List, Step7List})
        column->AdjustControls();

    EnablingTimer = new TTimer();
    EnablingTimer->SetInterval(30);
    EnablingTimer->OnTimer = [this](TTimer*) { EnablingTimerTimer(); };
    TransListUpdaterTimer = new TTimer();
    TransListUpdaterTimer->SetInterval(100);
    TransListUpdaterTimer->OnTimer = [this](TTimer*) { TransListUpdaterTimerTimer(); };
    ShowMessageTimer = new TTimer();
    ShowMessageTimer->SetInterval(500);
    ShowMessageTimer->OnTimer = [this](TTimer*) { ShowMessageTimerTimer(); };
}

void TTutorialForm::BuildLanguagePage() {
    const QFont heading = FontOf(QStringLiteral("Verdana"), 12);
    Step1Panel = NewPage(QStringLiteral("Step1Panel"), this);
    Step1List = NewColumn(QStringLiteral("Step1List"), Step1Panel);
    lblLanguageCaption = NewLabel(QStringLiteral("lblLanguageCaption"),
                                  QStringLiteral("Choose your language"), Step1List, 1, &heading);
    TranslationList =
        InColumn(Named(new QListWidget(), QStringLiteral("TranslationList")), Step1List, 2, 170);
    // The list sorts its entries itself, so a row number says nothing about the order in which
    // languages were added.
    TranslationList->setSortingEnabled(true);
    TranslationList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both filters are needed: keys go to the list itself, while Qt delivers the mouse events of
    // an item view to its viewport.
    TranslationList->installEventFilter(this);
    TranslationList->viewport()->installEventFilter(this);
    chkDeleteTranslations = InColumn(Named(new QCheckBox(QStringLiteral("Delete the other language files")),
                                           QStringLiteral("chkDeleteTranslations")),
                                     Step1List, 3, 20);
    chkDeleteTranslations->hide();

    // A child of the page and not of the column, so that the column does not arrange it.
    // FormResize centres it over the language list instead.
    WorkingPanel = Named(new THalvixPanel(Step1Panel), QStringLiteral("WorkingPanel"));
    WorkingPanel->SetCaption(QString());
    WorkingPanel->SetColor(clWhite);
    WorkingPanel->resize(240, 44);
    imgAjaxLoader = Named(new TPictureBox(WorkingPanel), QStringLiteral("imgAjaxLoader"));
    imgAjaxLoader->Picture = WorkingPicture();
    imgAjaxLoader->setGeometry(7, 10, 24, 24);
    WorkingInfoLbl = Named(new QLabel(QStringLiteral("Looking for languages. Please wait..."), WorkingPanel),
                           QStringLiteral("WorkingInfoLbl"));
    WorkingInfoLbl->setGeometry(39, 8, 190, 28);
    WorkingPanel->hide();
}

// Headings have odd tags and their texts the even ones after them, which keeps the pairs together
// in the sorted column.
void TTutorialForm::BuildTipPages() {
    const QFont heading = FontOf(QStringLiteral("Verdana"), 12);
    Step2Panel = NewPage(QStringLiteral("Step2Panel"), this);
    Step2List = NewColumn(QStringLiteral("Step2List"), Step2Panel);
    lblTipListCaption = NewLabel(QStringLiteral("lblTipListCaption"), QStringLiteral("Take your time"),
                                 Step2List, 1, &heading);
    lblTipList =
        NewLabel(QStringLiteral("lblTipList"),
                 QStringLiteral("Vexlo lists every program installed on this computer. Look through the "
                                "list first: nothing is uninstalled before you say so."),
                 Step2List, 2);
    lblTipBackupCaption = NewLabel(QStringLiteral("lblTipBackupCaption"),
                                   QStringLiteral("A restore point first"), Step2List, 3, &heading);
    lblTipBackup =
        NewLabel(QStringLiteral("lblTipBackup"),
                 QStringLiteral("Before it removes anything, Vexlo can create a System Restore Point, so "
                                "that your computer can be taken back to where it was."),
                 Step2List, 4);
    lblTipCloseCaption = NewLabel(QStringLiteral("lblTipCloseCaption"),
                                  QStringLiteral("Close the other programs"), Step2List, 5, &heading);
    lblTipClose =
        NewLabel(QStringLiteral("lblTipClose"),
                 QStringLiteral("Close the programs you do not need before you start: a program that "
                                "runs cannot be removed completely."),
                 Step2List, 6);

    Step3Panel = NewPage(QStringLiteral("Step3Panel"), this);
    Step3List = NewColumn(QStringLiteral("Step3List"), Step3Panel);
    lblTip3Caption =
        NewLabel(QStringLiteral("lblTip3Caption"), QStringLiteral("Virus scanners"), Step3List, 1, &heading);
    // "{1}" stands for the program's path, which FormCreate fills in. The height is measured with
    // the short placeholder, hence the three extra lines below.
    lblTip3 =
        NewLabel(QStringLiteral("lblTip3"),
                 QStringLiteral("Some virus scanners slow Vexlo down or keep it from removing files. If "
                                "yours does, add \"{1}\" to the scanner's list of trusted programs."),
                 Step3List, 2);
    // Room for a long path of the program.
    lblTip3->resize(lblTip3->width(),
                    lblTip3->heightForWidth(lblTip3->width()) + 3 * lblTip3->fontMetrics().lineSpacing());
}

void TTutorialForm::BuildNewsletterPage() {
    const QFont heading = FontOf(QStringLiteral("Verdana"), 12);
    Step4Panel = NewPage(QStringLiteral("Step4Panel"), this);
    Step4List = NewColumn(QStringLiteral("Step4List"), Step4Panel);
    lblNewslettersCaption = NewLabel(QStringLiteral("lblNewslettersCaption"), QStringLiteral("Stay informed"),
                                     Step4List, 1, &heading);
    lblNewslettersInfo =
        NewLabel(QStringLiteral("lblNewslettersInfo"),
                 QStringLiteral("Enter your e-mail address and choose what you want to hear about. This is "
                                "optional: leave the field as it is to skip it."),
                 Step4List, 2);
    edtEmail = InColumn(Named(new QLineEdit(), QStringLiteral("edtEmail")), Step4List, 3, 22);
    edtEmail->setMaxLength(250);
    edtEmail->installEventFilter(this);
    // The two mail choices share Step4List as their parent, and Qt lets just one radio button of a
    // parent be checked. Neither is checked here, so there may be no choice at all until something
    // sets one.
    rdNewsletter = InColumn(Named(new QRadioButton(QStringLiteral("Tell me about new versions only")),
                                  QStringLiteral("rdNewsletter")),
                            Step4List, 4, 20);
    lblNewsletterInfo =
        NewLabel(QStringLiteral("lblNewsletterInfo"),
                 QStringLiteral("A few e-mails a year, when a new version comes out."), Step4List, 5);
    rdAllEmails =
        InColumn(Named(new QRadioButton(QStringLiteral("Tell me about new versions and other news")),
                       QStringLiteral("rdAllEmails")),
                 Step4List, 6, 20);
    lblAllEmailsInfo =
        NewLabel(QStringLiteral("lblAllEmailsInfo"),
                 QStringLiteral("New versions, tips and news of the maker's other programs."), Step4List, 7);
    lblPrivacy =
        NewLabel(QStringLiteral("lblPrivacy"),
                 QStringLiteral("Your address is never passed on. Every e-mail has a link to leave the "
                                "list again."),
                 Step4List, 8);
}

void TTutorialForm::BuildHiddenPages() {
    const QFont heading = FontOf(QStringLiteral("Verdana"), 12);
    Step5Panel = NewPage(QStringLiteral("Step5Panel"), this);
    Step5List = NewColumn(QStringLiteral("Step5List"), Step5Panel);
    lblGUIQuestion = NewLabel(QStringLiteral("lblGUIQuestion"),
                              QStringLiteral("Which interface do you want to use?"), Step5List, 1, &heading);
    // These two radio buttons have another parent than the newsletter's, so the two choices do not
    // affect each other.
    rdGUIsimple = InColumn(
        Named(new QRadioButton(QStringLiteral("The simple interface")), QStringLiteral("rdGUIsimple")),
        Step5List, 2, 20);
    lblGUIsimpleInfo =
        NewLabel(QStringLiteral("lblGUIsimpleInfo"),
                 QStringLiteral("The most important functions, for everyday use."), Step5List, 3);
    rdGUIadvanced = InColumn(
        Named(new QRadioButton(QStringLiteral("The full interface")), QStringLiteral("rdGUIadvanced")),
        Step5List, 4, 20);
    lblGUIadvancedInfo =
        NewLabel(QStringLiteral("lblGUIadvancedInfo"),
                 QStringLiteral("Every function and setting, for experienced users."), Step5List, 5);
    rdGUIsimple->setChecked(true);
    for (QRadioButton* button : {rdGUIsimple, rdGUIadvanced}) button->installEventFilter(this);

    Step6Panel = NewPage(QStringLiteral("Step6Panel"), this);
    Step6List = NewColumn(QStringLiteral("Step6List"), Step6Panel);
    lblNetworkInfo = NewLabel(QStringLiteral("lblNetworkInfo"),
                              QStringLiteral("Vexlo may use the Internet for these features:"), Step6List, 1);
    chkServer = InColumn(Named(new QCheckBox(QStringLiteral("The online services of the start-up manager and "
                                                            "the backup tool")),
                               QStringLiteral("chkServer")),
                         Step6List, 2, 20);
    chkInternetUpdate = InColumn(
        Named(new QCheckBox(QStringLiteral("Look for new versions")), QStringLiteral("chkInternetUpdate")),
        Step6List, 3, 20);
    chkAutoCheckLiveSupport = InColumn(Named(new QCheckBox(QStringLiteral("Look for live support")),
                                             QStringLiteral("chkAutoCheckLiveSupport")),
                                       Step6List, 4, 20);
    // Two of the three network features start out checked; chkServer is left unchecked here.
    chkInternetUpdate->setChecked(true);
    chkAutoCheckLiveSupport->setChecked(true);

    Step7Panel = NewPage(QStringLiteral("Step7Panel"), this);
    Step7List = NewColumn(QStringLiteral("Step7List"), Step7Panel);
    lblGILCaption = NewLabel(QStringLiteral("lblGILCaption"), QStringLiteral("The global ignore list"),
                             Step7List, 1, &heading);
    lblGILInfo =
        NewLabel(QStringLiteral("lblGILInfo"),
                 QStringLiteral("Files, folders and registry entries that contain one of these words "
                                "are never removed. One word a line."),
                 Step7List, 2);
    // One word a line. FormShow fills the field from the settings, and FormKeyDown leaves the
    // Return key to it.
    memGIL = InColumn(Named(new QPlainTextEdit(), QStringLiteral("memGIL")), Step7List, 3, 150);
}

void TTutorialForm::BuildBottomPanel() {
    Separator = Named(new THXSeparator(this), QStringLiteral("Separator"));
    Separator->resize(kBannerWidth, 2);
    ButtonPanel = Named(new THalvixPanel(this), QStringLiteral("ButtonPanel"));
    ButtonPanel->SetCaption(QString());
    ButtonPanel->SetColor(clWhite);
    ButtonPanel->resize(kBannerWidth, kButtonPanelHeight);
    ProgressBar = Named(new QProgressBar(ButtonPanel), QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 5);
    // The bar takes the focus by a click but is left out of the Tab order.
    ProgressBar->setFocusPolicy(Qt::ClickFocus);
    ProgressBar->setGeometry(12, 14, 180, 14);
    ProgressBar->hide();
    // Arranges the two buttons in a row. BackBtn starts hidden, so the row's width can change, and
    // PlaceButtonRow works out the position anew.
    ButtonPanel2 = Named(new TGUIPanelHList(ButtonPanel), QStringLiteral("ButtonPanel2"));
    BackBtn = Named(new QPushButton(QStringLiteral("< Back"), ButtonPanel2), QStringLiteral("BackBtn"));
    NextBtn = Named(new QPushButton(QStringLiteral("Next >"), ButtonPanel2), QStringLiteral("NextBtn"));
    BackBtn->resize(105, 30);
    NextBtn->resize(105, 30);
    BackBtn->hide();
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
}

// Gives the page for a step from 0 to 7 and a null pointer for any other number. The loops in
// FormShow count to the same 8, so a new page has to be added here and there.
THalvixPanel* TTutorialForm::Page(int Index) const {
    THalvixPanel* const pages[] = {Step0Panel, Step1Panel, Step2Panel, Step3Panel,
                                   Step4Panel, Step5Panel, Step6Panel, Step7Panel};
    return Index >= 0 && Index < 8 ? pages[Index] : nullptr;
}

// --- Creation, showing, hiding --------------------------------------------------------

void TTutorialForm::FormCreate() {
    FShowMessage.clear();
    FLastMessage.clear();
    // Replaces "{1}" in the first text. Should the text be set anew later, placeholder included,
    // UpdateDynamicContent fills it in again.
    lblTip3->setText(InsertData(lblTip3->text(), ProgramFilePath()));
    FListClicked = false;
    Step0Image->move(0, 0);
    chkDeleteTranslations->setChecked(false);
    chkDeleteTranslations->hide();
}

// Brings the window back to its starting state on each showing: page sizes and colours, the first
// step, an empty language list, fonts, and the ignore list from the settings.
void TTutorialForm::FormShow() {
    // The plain, unthemed bar: its position reads as steps.
    if (!ProgressBar->findChild<QStyle*>(QString(), Qt::FindDirectChildrenOnly))
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
            // QWidget::setStyle does not take ownership, so the bar becomes the style's parent and
            // frees it. The search above finds this child at the next showing, so no second style
            // is made.
            classic->setParent(ProgressBar);
            ProgressBar->setStyle(classic);
        }
    SetupRadioButtons();
    for (int i = 0; i < 8; ++i) Page(i)->move(kPageLeft, Page(i)->y());
    Step0Panel->move(Step0Panel->x(), ButtonPanel->height() + 4);
    // The language page is placed first because the loop below copies from it: its top is 86 + 8 =
    // 94 and its width 520 - 16 = 504.
    Step1Panel->move(Step1Panel->x(), TopImage->height() + Step1Panel->x());
    Step1Panel->resize(TopImage->width() - 2 * Step1Panel->x(), Step1Panel->height());
    for (int i = 0; i < 8; ++i) {
        if (i == 1) continue;
        // Pages 2 to 7 take the language page's top; page 0 keeps its own. All of them take its
        // width but keep their own height, which SetupFormSize reads.
        if (i > 1) Page(i)->move(Page(i)->x(), Step1Panel->y());
        Page(i)->resize(Step1Panel->width(), Page(i)->height());
    }
    // Highlight and shadow are both made white here, and the loop below hands the same two colours
    // to all pages.
    Step1Panel->SetColors(0, clWhite);
    Step1Panel->SetColors(1, clWhite);
    for (int i = 0; i < 8; ++i) {
        Page(i)->SetColors(0, Step1Panel->ColorHighLight());
        Page(i)->SetColors(1, Step1Panel->ColorShadow());
    }
    chkDeleteTranslations->setChecked(false);
    // In develop mode the box cannot be ticked, so the language files stay on the developer's
    // disk.
    chkDeleteTranslations->setEnabled(!Env.DevelopMode);
    // The showing begins with the language page, not with page 0. SetupFormSize on the next line
    // reads the step, so this has to come first.
    FStepIndex = 1;
    SetupFormSize();
    TranslationList->clear();
    SetTextColour(lblVersion, Qt::white);
    SetTextColour(lblWelcome, Qt::white);
    // 16 points is where OptimizeFontSize starts its search in UpdateDynamicContent, so the font
    // must be set before that call.
    lblWelcome->setFont(FontOf(QStringLiteral("Verdana"), 16, true));
    UpdateStep();
    UpdateDynamicContent();
    for (QLabel* heading : {lblLanguageCaption, lblTipListCaption, lblTipBackupCaption, lblTipCloseCaption,
                            lblTip3Caption, lblNewslettersCaption, lblGUIQuestion, lblGILCaption}) {
        heading->setFont(FontOf(QStringLiteral("Verdana"), 12));
        SetTextColour(heading, ColorToQColor(kHeadingColor));
    }
    SetTextColour(edtEmail, ColorToQColor(clGray));
    Env.TimesStarted = 1;
    FDeleteTranslations = false;
    FDeletionConfirmed = false;
    // Keeps the field's text as it stands when the window is shown, before the user has typed
    // anything.
    FEnterEmailString = edtEmail->text();
    // Runs a second time because the headings got their final font after the first call, and the
    // label heights depend on the font.
    UpdateDynamicContent();
    if (Tools.Settings) {
        const QString name = QStringLiteral("GlobalIgnoreList");
        TStringList list;
        // In spite of its name the call fills the list: it goes in empty and its content becomes
        // the text of memGIL.
        Tools.Settings->SetStrings(name, name, nullptr, list);
        memGIL->setPlainText(list.ToStringList().join(u'\n'));
    }
    raise();
}

void TTutorialForm::XFormAfterShow() {
    raise();
    AutoDetectGUIMode();
    // The check is optional, so it is tested before it is called. It is made just when the
    // tutorial already stands past step 2 at this point.
    if (FStepIndex > 2 && TutorialAccessCheck()) {
        try {
            // An exception from the check is swallowed here, so that it cannot end the showing of
            // the window.
            TutorialAccessCheck()(this);
        } catch (...) {
        }
    }
    // Started once the window is visible, so that a message from the timer does not come before
    // the window it belongs to.
    ShowMessageTimer->SetEnabled(true);
}

// Places everything that depends on the window's size. It may change that size itself through
// SetupFormSize, and resizeEvent guards against the events this causes.
void TTutorialForm::FormResize() {
    // The list's position counts from its column but the working panel's from the page, so the
    // corner is converted before the centre is worked out. A list 470 wide and a panel 240 wide
    // leave 115 on both sides.
    const QPoint list = TranslationList->mapTo(Step1Panel, QPoint(0, 0));
    WorkingPanel->move(list.x() + (TranslationList->width() - WorkingPanel->width()) / 2,
                       list.y() + (TranslationList->height() - WorkingPanel->height()) / 2);
    ButtonPanel2->AdjustControls();
    // Must come before the bottom row is placed: the client height read below is valid only after
    // the page's height has been applied.
    SetupFormSize();
    // The bottom panel along the bottom, the line above it, the buttons at its right.
    const int client = ClientHeight();
    ButtonPanel->setGeometry(0, client - ButtonPanel->height(), width(), ButtonPanel->height());
    // Placed from the button panel's new position, so it has to follow the line above.
    Separator->setGeometry(0, ButtonPanel->y() - Separator->height(), width(), Separator->height());
    ProgressBar->move(12, (ButtonPanel->height() - ProgressBar->height()) / 2);
    PlaceButtonRow();
}

void TTutorialForm::PlaceButtonRow() {
    // The row's width must be up to date before it is set 5 pixels from the right edge, since a
    // button may have been shown or hidden in the meantime.
    ButtonPanel2->AdjustControls();
    ButtonPanel2->move(ButtonPanel->width() - ButtonPanel2->width() - 5,
                       (ButtonPanel->height() - ButtonPanel2->height()) / 2);
}

void TTutorialForm::resizeEvent(QResizeEvent* Event) {
    TXForm::resizeEvent(Event);
    // Events that come from the window system are left alone. FResizing stops the recursion:
    // FormResize calls SetupFormSize, whose resize would lead straight back here.
    if (Event->spontaneous() || FResizing) return;
    FResizing = true;
    FormResize();
    FResizing = false;
}

void TTutorialForm::FormKeyDown(int& Key) {
    if (Key != VK_RETURN) return;
    // In the ignore list Return starts a new line; with the focus anywhere else it acts as the
    // Next button.
    if (QApplication::focusWidget() == memGIL) return;
    ClickEx(NextBtn);
}

// --- Layout --------------------------------------------------------------------------------

void TTutorialForm::SetupFormSize() {
    int clientHeight = 0, clientWidth = 0;
    // The first page fills the window without banner or separator: 330 for the picture and 42 for
    // the button panel give a height of 372.
    if (FStepIndex == 0) {
        Step0Panel->move(0, 0);
        clientHeight = Step0Panel->height() + ButtonPanel->height();
        clientWidth = Step0Panel->width();
    } else {
        THalvixPanel* page = Page(FStepIndex);
        // Page top, page, button panel and separator: 94 + 270 + 42 + 2 = 408 for a page of the
        // usual height. A step without a page falls back to the language page's height.
        clientHeight = Step1Panel->y() + (page ? page->height() : Step1Panel->height()) +
                       ButtonPanel->height() + Separator->height();
        clientWidth = TopImage->width();
    }
    // Sizes that already fit are not set again, which saves needless resize events.
    if (width() != clientWidth) resize(clientWidth, height());
    if (ClientHeight() != clientHeight) SetClientHeight(clientHeight);
}

// Fits the width of all check boxes, radio buttons and labels to their parents, at any depth of
// the form. Heights stay as they are; UpdateLabelHeights deals with those.
void TTutorialForm::SetupRadioButtons() {
    for (QWidget* control : findChildren<QWidget*>()) {
        QWidget* parent = control->parentWidget();
        if (!parent) continue;
        if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)) {
            control->resize(parent->width() - 2 * control->x() - 10, control->height());
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            // The two labels on the banner have fixed widths; the welcome line's width is also the
            // measure for its font size.
            if (label == lblWelcome || label == lblVersion) continue;
            // A label near the left edge gets the same margin on both sides and 10 spare. One
            // further in, such as the working panel's text at x = 39 beside its picture, runs to
            // 20 before the right edge: 240 - 39 - 20 = 181.
            label->resize(
                label->x() <= 15 ? parent->width() - 2 * label->x() - 10 : parent->width() - label->x() - 20,
                label->height());
        }
    }
}

// Makes labels higher where their text needs it, for instance after a change of text or font.
// Labels are not made lower, so the extra room given to lblTip3 survives.
void TTutorialForm::UpdateLabelHeights() {
    const int ppi = ScreenPixelsPerInch();
    for (QLabel* label : findChildren<QLabel*>()) {
        QWidget* parent = label->parentWidget();
        // Leaves out empty labels and those that sit directly on the form, such as the two on the
        // banner.
        if (label->text().isEmpty() ||
            !(qobject_cast<THalvixPanel*>(parent) || qobject_cast<TGUIPanelVList*>(parent)))
            continue;
        label->setWordWrap(true);
        // The painter needs some surface to measure text with; nothing is drawn, so a single pixel
        // is enough.
        QImage canvasImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        QPainter canvas(&canvasImage);
        canvas.setFont(label->font());
        const int lineHeight = StringHeightEx(&canvas, label->text());
        // A font set in pixels reports a point size of -1, which would spoil the square root
        // below; 8 is taken instead.
        const double size = label->font().pointSizeF() > 0 ? label->font().pointSizeF() : 8;
        // A fifth more than the measured height, and some air that grows slowly with font size and
        // screen resolution: height 13, 8 points and 96 ppi give 15.6 + sqrt(4 + 48) = 22.8,
        // rounded to 23.
        const int wanted = int(std::lround(lineHeight * 1.2 + std::sqrt(size / 2 + ppi / 2.0)));
        if (wanted > label->height()) label->resize(label->width(), wanted);
    }
}

// Fills in the version and the path and fits the fonts and heights to the texts. It can be called
// again after any change of the texts, since the parts already filled in are recognised.
void TTutorialForm::UpdateDynamicContent() {
    // A dot in the text is the sign that the version is already there; without this test a second
    // call would add it again. This relies on the version containing a dot and the sentence before
    // it having none.
    if (!lblVersion->text().contains(u'.'))
        lblVersion->setText(lblVersion->text().trimmed() + u' ' + Product.Version);
    if (lblTip3->text().contains(QLatin1String("{1}")))
        lblTip3->setText(InsertData(lblTip3->text(), ProgramFilePath()));
    // The font is chosen first, because the label's height on the next line follows from it, and
    // its vertical position from that height.
    OptimizeFontSize(lblWelcome, 12);
    lblWelcome->resize(lblWelcome->width(), QFontMetrics(lblWelcome->font()).height() + 4);
    // Centres the line on the banner: with a banner of 86 and a label of 30, the top is 43 - 15 =
    // 28.
    lblWelcome->move(lblWelcome->x(), TopImage->height() / 2 - lblWelcome->height() / 2);
    UpdateLabelHeights();
    if (Step1Panel->isVisible()) SetFocusEx(TranslationList);
}

// --- Unit routines ------------------------------------------------------------------------

bool IsLabelCaptionCut(QLabel* lbl) {
    // Without a label nothing is cut.
    if (!lbl) return false;
    QImage canvasImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&canvasImage);
    canvas.setFont(lbl->font());
    // Measures the text as it would run in the label's own font. A text exactly as wide as the
    // label already counts as cut.
    return StringLengthEx(&canvas, lbl->text()) >= lbl->width();
}

// Looks for the largest size at which the text still fits the label's present width, then goes 3
// points below it. The width must be set before the call.
void OptimizeFontSize(QLabel* lbl, int MinSize) {
    if (!lbl) return;
    QFont font = lbl->font();
    // A font set in pixels has no point size, so the search starts at 8.
    if (font.pointSize() <= 0) font.setPointSize(8);
    // Trying a size also sets it on the label, since the measurement reads the label's font. The
    // label's font is therefore in flux until the last line sets the final one.
    const auto cutAt = [lbl, &font](int Size) {
        font.setPointSize(Size);
        lbl->setFont(font);
        return IsLabelCaptionCut(lbl);
    };
    int size = font.pointSize();
    // Grows until the text fills the width. The limit of 101 steps ends the search for a text that
    // does not get there, such as an empty one.
    for (int i = 0; i < 101 && !cutAt(size); ++i) ++size;
    // Goes back down until the text fits: from 16 points, a text first cut at 21 ends at 20 here
    // and gets 17 in the end. MinSize limits this search and not the result: a stop at 12 gives 9.
    for (int i = 0; i < 101 && cutAt(size) && size > MinSize; ++i) --size;
    // The size last measured, less 3 points.
    font.setPointSize(std::max(1, size - 3));
    lbl->setFont(font);
}
