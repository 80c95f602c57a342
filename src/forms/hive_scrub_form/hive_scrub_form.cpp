/*
 * Builds the registry cleaner's window in code and turns the state of its controls into a scan run
 * by THiveScrubEngine. The constructor makes the tab pages, the button strip and the engine;
 * afterwards clicks and key releases on the watched controls lead to two update methods that keep
 * ticks, warnings and tab marks in step. StartBtnClick checks the input, asks the user, gathers
 * options, words and modules, and starts the engine, which reports back through callbacks tied to
 * a session ID. An automatic option switches the program's run mode, which has to be given back
 * when the scan ends or the window goes.
 */
#include "forms/hive_scrub_form.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "components/control_props.h"
#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "core/hive_scrub_language.h"
#include "core/list_helpers.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/tool_preferences.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "foundation/debug_log.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "foundation/system_dir_detector.h"
#include "foundation/system_info.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/clock.h"
#include "platform/program_process.h"

// Set by the constructor, so it points to the window made last; the destructor clears it only
// while it still points to the window being destroyed.
THiveScrubForm* HiveScrubForm = nullptr;

namespace {

const QString kMisc = QStringLiteral("Misc");
const QString kHiveScrub = QStringLiteral("HiveScrub");

constexpr int kMargin = 8;
// The y of the first control inside a group box, counted from the box's own top; LayoutControls
// derives the box heights from it.
constexpr int kBoxTop = 36;
constexpr int kGap = 6;
constexpr int kButtonPanelHeight = 40;
constexpr int kPictureSize = 32;
// The room the eight tabs and the first page's boxes need.
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 560;

// The key- and mouse-up handlers waiting for their control to have taken the event.
constexpr int kCustomScansKeyUp = 1;
// The values are powers of two, so FPendingUp can hold several waiting handlers at once: a key
// release on chkCustomScans (1) and a click on chkMRUscan (8) give 9.
constexpr int kCustomScansMouseUp = 2;
constexpr int kMRUscanKeyUp = 4;
constexpr int kMRUscanMouseUp = 8;
constexpr int kOptionsKeyUp = 16;
constexpr int kOptionsMouseUp = 32;

// The scan modules of each item of the module list; a heading starts none.
const QList<int> kModulesOfItem[kModuleItemCount] = {
    {}, {100, 101, 102, 103, 104}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}, {12}, {13}};

const char* const kModuleCaptions[kModuleItemCount] = {"-- Performed scans --",
                                                       "File reference scan|",
                                                       "Add / Remove software list scan",
                                                       "File extension scan",
                                                       "Font entry scan",
                                                       "Menu order scan",
                                                       "Obsolete software scan",
                                                       "Left-over software data scan",
                                                       "|Help file entry scan|",
                                                       "Application path scan",
                                                       "Open With entry scan",
                                                       "Shared Component entry scan",
                                                       "MRU/History data scan",
                                                       "ActiveX/COM/DCOM/OLE/DDE scan"};

// The kOption constants are used as indexes into the list made from these lines, so the order here
// and their values must agree. IsValidInput also quotes two of the lines in its message.
const char* const kOptionCaptions[] = {"Automatically remove all found erroneous data (NOT RECOMMENDED)",
                                       "Automatically fix all found erroneous data (NOT RECOMMENDED)",
                                       "Use as little cpu power as possible",
                                       "Don't show entries that will be automatically re-created",
                                       "Don't pop up the window after finished",
                                       "Don't show the Scan Report after finished",
                                       "Automatically select all found items",
                                       "Automatically expand the main result categories"};

// Wrapping is turned off for lblSelectedSettings alone, because LayoutControls takes that label's
// width from its size hint as a single line.
QLabel* NewLabel(const QString& Name, const QString& Text, QWidget* Parent, bool Wrap = true) {
    auto* label = Named(new QLabel(Text, Parent), Name);
    label->setWordWrap(Wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

THXGroupBox* NewGroupBox(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = Named(new THXGroupBox(Parent), Name);
    box->SetCaption(Caption);
    return box;
}

// An item made with the list as its parent is appended to it, so the indexes follow Captions. The
// check state must be set even for an unticked item: without check-state data Qt draws no box,
// whatever the flags say.
QListWidget* NewCheckList(const QString& Name, QWidget* Parent, const QStringList& Captions) {
    auto* list = Named(new QListWidget(Parent), Name);
    for (const QString& caption : Captions) {
        auto* item = new QListWidgetItem(caption, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

TdobGraphic Png(const QImage& Image) {
    return {Image, QByteArrayLiteral("png")};
}

QImage Canvas(int Width, int Height) {
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are uninitialised, so the picture has to be filled before
    // anything is painted on it.
    image.fill(Qt::transparent);
    return image;
}

// The tab pictures: a coloured disc with a sign of the page on it.
QImage TabPicture(int Page) {
    static const QRgb kColours[] = {0x2E7BD6, 0x2F9E44, 0xE8590C, 0x7048E8,
                                    0x1098AD, 0xD6336C, 0x868E96, 0xF59F00};
    QImage image = Canvas(kPictureSize, kPictureSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The remainder keeps the index inside the table of eight for a larger page number. The
    // table's values have no alpha byte; this QColor constructor ignores alpha and gives an opaque
    // colour.
    const QColor colour(kColours[Page % 8]);
    p.setPen(QPen(colour.darker(130), 1.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (Page) {
        case 0:  // a gauge
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // 0 and 180 * 16 draw the upper half of the circle.
            p.drawArc(QRectF(8, 9, 16, 16), 0, 180 * 16);
            p.drawLine(QPointF(16, 17), QPointF(21, 11));
            break;
        case 1: {  // a shield
            QPainterPath shield;
            shield.moveTo(16, 8);
            shield.lineTo(23, 11);
            shield.cubicTo(23, 18, 20, 22, 16, 25);
            shield.cubicTo(12, 22, 9, 18, 9, 11);
            shield.closeSubpath();
            p.drawPath(shield);
            break;
        }
        case 2:  // ticks in a list
            for (int i = 0; i < 3; ++i) p.drawLine(QPointF(13, 11 + 5 * i), QPointF(23, 11 + 5 * i));
            p.drawPoint(QPointF(9, 11));
            p.drawPoint(QPointF(9, 16));
            p.drawPoint(QPointF(9, 21));
            break;
        case 3:  // a play sign
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(23, 16), QPointF(12, 23)}));
            break;
        case 4:  // a gear's teeth
            p.drawEllipse(QRectF(11, 11, 10, 10));
            for (int i = 0; i < 4; ++i) {
                // The angles are 0, 45, 90 and 135 degrees, and each pass draws a tooth and the
                // one opposite, which makes eight. At 0 they run from (23,16) to (26,16) and from
                // (9,16) to (6,16).
                const double a = i * 3.14159265 / 4;
                p.drawLine(QPointF(16 + 7 * std::cos(a), 16 + 7 * std::sin(a)),
                           QPointF(16 + 10 * std::cos(a), 16 + 10 * std::sin(a)));
                p.drawLine(QPointF(16 - 7 * std::cos(a), 16 - 7 * std::sin(a)),
                           QPointF(16 - 10 * std::cos(a), 16 - 10 * std::sin(a)));
            }
            break;
        case 5:  // a magnifier
            p.drawEllipse(QRectF(9, 9, 10, 10));
            p.drawLine(QPointF(18, 18), QPointF(23, 23));
            break;
        case 6:  // a crossed circle
            p.drawEllipse(QRectF(9, 9, 14, 14));
            p.drawLine(QPointF(11, 21), QPointF(21, 11));
            break;
        default:  // grouped blocks
            p.setBrush(Qt::white);
            p.drawRect(QRectF(9, 10, 6, 5));
            p.drawRect(QRectF(17, 10, 6, 5));
            p.drawRect(QRectF(9, 18, 14, 5));
            break;
    }
    return image;
}

// The "modified" mark on a tab's corner: an orange dot with a white ring.
QImage ModifiedMark() {
    QImage image = Canvas(12, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xF0, 0x6A, 0x00));
    p.drawEllipse(QRectF(1, 1, 10, 10));
    return image;
}

// A tab background: a rounded tile, stretched by its sides.
QImage TabTile(QColor Fill, QColor Border) {
    QImage image = Canvas(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Border, 1.2));
    p.setBrush(Fill);
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    return image;
}

// The saved-preferences pictures: a disk to save, a cross to delete.
QPixmap PreferencePicture(bool Save) {
    QImage image = Canvas(13, 13);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (Save) {
        p.setPen(QPen(QColor(0x1E, 0x4E, 0x9A), 1));
        p.setBrush(QColor(0x3A, 0x7B, 0xD5));
        // A pen one pixel wide is centred on its line; starting at 1.5 makes it cover whole
        // pixels, so the edges stay sharp under antialiasing.
        p.drawRect(QRectF(1.5, 1.5, 10, 10));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 6, 4));
    } else {
        p.setPen(QPen(QColor(0xC0, 0x20, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(10, 10));
        p.drawLine(QPointF(10, 3), QPointF(3, 10));
    }
    return QPixmap::fromImage(image);
}

// A strip the width of its page; its height follows its text. The bottom, or Top when hidden.
int PlaceStrip(THXWarningPanel* Panel, int Top, int Width) {
    // isHidden looks at the strip's own flag. isVisible would also be false on a page that is not
    // in front or before the window is shown, and the strip would then get no room there.
    if (Panel->isHidden()) return Top;
    Panel->setGeometry(kMargin, Top, Width, Panel->height());
    // The width has to be set first, since the height depends on how the text wraps in it. The
    // returned bottom uses the adjusted height: a strip at 8 that becomes 40 high returns 48.
    Panel->AdjustBounds();
    return Top + Panel->height();
}

// Whether the memo holds anything but blanks, without copying a long text.
bool HasVisibleText(const QPlainTextEdit* Memo) {
    const QString text = Memo->toPlainText();
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Milliseconds to seconds with one decimal: 12345 gives "12.3".
QString FormatSeconds(DWORD Ticks) {
    return QString::number(double(Ticks) / 1000.0, 'f', 1);
}

}  // namespace

void RegisterHiveScrubForm() {
    xf2_RegisterForm(kHiveScrubFormNumber, [] { return new THiveScrubForm(); });
}

// --- Construction -------------------------------------------------------------

THiveScrubForm::THiveScrubForm(QWidget* Parent) : TXForm(Parent) {
    setObjectName(QStringLiteral("HiveScrubForm"));
    setWindowTitle(QStringLiteral("Registry Cleaner"));
    resize(kMinimumWidth, kMinimumHeight);
    HiveScrubForm = this;
    // Comes before the handlers and FormCreate: FormCreate registers labels and lists made here
    // with their group boxes, and the resize handler moves controls without testing that they
    // exist.
    BuildControls();
    OnShow = [this](TXForm*) { FormShow(); };
    OnAfterShow = [this](TXForm*) { XFormAfterShow(); };
    OnHide = [this](TXForm*) { FormHide(); };
    OnResize = [this](TXForm*) { FormResize(); };
    // Made here, so that a window the program makes hidden has its engine at once.
    FormCreate();
}

THiveScrubForm::~THiveScrubForm() {
    // Called in the destructor's body, while the controls and word lists that the engine's
    // callbacks and options refer to are still there.
    XFormDestroy();
    if (HiveScrubForm == this) HiveScrubForm = nullptr;
}

// Pages grows in the order of the calls, and the rest of the code finds a page by that index, both
// when filling it and when setting its "modified" mark. A page inserted in the middle shifts all
// later ones.
TdobImageTab* THiveScrubForm::NewPage(const QString& Name, const QString& Caption, int Picture) {
    auto* page = new TdobImageTab(Name);
    page->setObjectName(Name);
    PageControl->TabList().Add(page);
    page->SetCaption(Caption);
    page->Glyph().SetPicture(Png(TabPicture(Picture)));
    Pages.append(page);
    return page;
}

void THiveScrubForm::BuildControls() {
    PageControl = Named(new TdobImageTabControl(this), QStringLiteral("PageControl"));
    const char* const captions[] = {"Engine settings",  "Additional safety", "Options",      "Mode",
                                    "Advanced options", "Search words",      "Ignore words", "Grouping"};
    // Object names count from 1 and Pages from 0: TabSheet3 is Pages[2], the page captioned
    // "Options". The same index chooses the tab picture.
    for (int i = 0; i < 8; ++i)
        NewPage(QStringLiteral("TabSheet%1").arg(i + 1), QString::fromLatin1(captions[i]), i);
    PageControl->GlyphModified().SetPicture(Png(ModifiedMark()));
    BuildEngineSettingsPage();
    BuildSafetyPage();
    BuildOptionsPage();
    BuildModePage();
    BuildAdvancedOptionsPage();
    BuildWordsPages();
    BuildGroupingPage();
    BuildButtonPanel();
    PageControl->ActiveTabReset();
    // Assigned after ActiveTabReset, so a change of tab made by that call cannot reach
    // PageControlChange, which moves the focus.
    PageControl->OnChange = [this](TdobImageTabControl*) { PageControlChange(); };

    // The key- and mouse-up handlers run once the control has taken the key or the click.
    for (QWidget* watched : QList<QWidget*>{chkCustomScans, rdFastMode, rdNormalMode, rdReferenceMode,
                                            chkMRUscan, CheckListBox2, CheckListBox2->viewport()})
        watched->installEventFilter(this);
    // Connected after the page was built with its start value of 1, so building triggers no
    // update; FormShow makes the first call of TrackBarChange itself. The memos are connected late
    // in the same way.
    connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    connect(memSearchWords, &QPlainTextEdit::textChanged, this, [this] { memSearchWordsChange(); });
    connect(memIgnoreWords, &QPlainTextEdit::textChanged, this, [this] { memSearchWordsChange(); });
    WarningPanel1->OnHide = [this](THXWarningPanel* Sender) { WarningPanel1Hide(Sender); };
    HXWarningPanel2->OnHide = [this](THXWarningPanel* Sender) { WarningPanel1Hide(Sender); };
    for (THXInfoPanel* panel : {HXInfoPanel1, HXInfoPanel2, HXInfoPanel4})
        panel->OnHide = [this](THXWarningPanel* Sender) { HXInfoPanel1Hide(Sender); };
    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void THiveScrubForm::BuildEngineSettingsPage() {
    QWidget* page = Pages[0];
    gbEngineSettings =
        NewGroupBox(QStringLiteral("gbEngineSettings"), QStringLiteral("Engine settings"), page);
    TrackBar = Named(new QSlider(Qt::Vertical, gbEngineSettings), QStringLiteral("TrackBar"));
    // Four positions, turned into safety settings by SafetySettingOf. The start value 1 stands for
    // ssDefault, and positions above 1 bring up WarningPanel1 and a question at the start of a
    // scan.
    TrackBar->setRange(0, 3);
    TrackBar->setPageStep(1);
    TrackBar->setSingleStep(1);
    TrackBar->setTickPosition(QSlider::TicksRight);
    TrackBar->setTickInterval(1);
    // 0 at the top.
    TrackBar->setInvertedAppearance(true);
    // Goes with the inverted look: with the lowest value on top, Page Up and the wheel turned up
    // must lower the value, or the handle would move against the key.
    TrackBar->setInvertedControls(true);
    TrackBar->setValue(1);
    lblHighSecInfo =
        NewLabel(QStringLiteral("lblHighSecInfo"),
                 QStringLiteral("Safer: only entries that are certainly unused"), gbEngineSettings);
    lblLowSecInfo = NewLabel(QStringLiteral("lblLowSecInfo"),
                             QStringLiteral("More findings and faster, but also entries that may be needed"),
                             gbEngineSettings);
    lblSelectedSettings = NewLabel(QStringLiteral("lblSelectedSettings"), QStringLiteral("Selected setting:"),
                                   gbEngineSettings, false);
    QFont bold = lblSelectedSettings->font();
    bold.setBold(true);
    lblSelectedSettings->setFont(bold);
    lblEngineSettingLegend = NewLabel(QStringLiteral("lblEngineSettingLegend"), QString(), gbEngineSettings);
    WarningPanel1 = Named(new THXWarningPanel(page), QStringLiteral("WarningPanel1"));
    WarningPanel1->SetCaption(
        QStringLiteral("The thorough and the deep settings also find entries that may still be needed. "
                       "Use them only if you know what you are doing, and check every finding."));
    // Hidden because the slider starts at 1; UpdateScanModuleList shows it once the level goes
    // above that and the user has not dismissed it.
    WarningPanel1->hide();
    gbHistory = NewGroupBox(QStringLiteral("gbHistory"), QStringLiteral("History data"), page);
    chkMRUscan = Named(new QCheckBox(QStringLiteral("List MRU and other history data"), gbHistory),
                       QStringLiteral("chkMRUscan"));
    chkMRUscan->setChecked(true);
    HXInfoPanel4 = Named(new THXInfoPanel(page), QStringLiteral("HXInfoPanel4"));
    // The tag is the number under which the tip's dismissal is stored: HintPanelSetting reads the
    // entry HiveScrub4 and HXInfoPanel1Hide writes it. Two tips with the same tag would be
    // dismissed together.
    SetControlTag(HXInfoPanel4, 4);
    HXInfoPanel4->SetCaption(QStringLiteral(
        "History data are the lists of recently used files, programs and searches that Windows "
        "and programs keep. Removing them frees little room but clears the traces of use."));
}

void THiveScrubForm::BuildSafetyPage() {
    QWidget* page = Pages[1];
    gbAdditionalSafety =
        NewGroupBox(QStringLiteral("gbAdditionalSafety"), QStringLiteral("Additional safety"), page);
    lblSafety = NewLabel(QStringLiteral("lblSafety"),
                         QStringLiteral("Tick the kinds of software this computer runs: the registry entries "
                                        "that name them are then left alone."),
                         gbAdditionalSafety);
    // Qt takes a single ampersand in a button's text as the mark of a shortcut key; the doubled
    // one shows as one ampersand.
    chkAntiVirus =
        Named(new QCheckBox(QStringLiteral("Anti-Virus && Anti-Malware software"), gbAdditionalSafety),
              QStringLiteral("chkAntiVirus"));
    chkFirewall = Named(new QCheckBox(QStringLiteral("Firewall software"), gbAdditionalSafety),
                        QStringLiteral("chkFirewall"));
    chkServer = Named(new QCheckBox(QStringLiteral("Server software"), gbAdditionalSafety),
                      QStringLiteral("chkServer"));
    chkBackup = Named(new QCheckBox(QStringLiteral("Backup software"), gbAdditionalSafety),
                      QStringLiteral("chkBackup"));
    HXInfoPanel1 = Named(new THXInfoPanel(page), QStringLiteral("HXInfoPanel1"));
    SetControlTag(HXInfoPanel1, 1);
    HXInfoPanel1->SetCaption(
        QStringLiteral("Security, server and backup software keep registry entries that look unused to a "
                       "scan. Ticking their kinds keeps the scan away from them."));
}

void THiveScrubForm::BuildOptionsPage() {
    QWidget* page = Pages[2];
    HXWarningPanel2 = Named(new THXWarningPanel(page), QStringLiteral("HXWarningPanel2"));
    HXWarningPanel2->SetCaption(
        QStringLiteral("Change these settings only if you know what you are doing: without a scan, its "
                       "kind of erroneous entries is not found."));
    HXWarningPanel2->hide();
    gbAdvancedEngineSettings = NewGroupBox(QStringLiteral("gbAdvancedEngineSettings"),
                                           QStringLiteral("Advanced engine settings"), page);
    chkCustomScans =
        Named(new QCheckBox(QStringLiteral("Enable custom selection of scans"), gbAdvancedEngineSettings),
              QStringLiteral("chkCustomScans"));
    QStringList captions;
    for (const char* caption : kModuleCaptions) captions << QString::fromLatin1(caption);
    CheckListBox1 = NewCheckList(QStringLiteral("CheckListBox1"), gbAdvancedEngineSettings, captions);
    // The first line is a heading, not a scan.
    QListWidgetItem* heading = CheckListBox1->item(0);
    heading->setFlags(heading->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable));
    // Clearing the flag alone would leave the box drawn. An invalid check state removes it, and
    // SetItemTicked recognises the line as one not to tick by the missing flag and the missing
    // state together.
    heading->setData(Qt::CheckStateRole, QVariant());
}

void THiveScrubForm::BuildModePage() {
    QWidget* page = Pages[3];
    gbScanMode = NewGroupBox(QStringLiteral("gbScanMode"), QStringLiteral("Scan mode"), page);
    rdFastMode =
        Named(new QRadioButton(QStringLiteral("Fast mode"), gbScanMode), QStringLiteral("rdFastMode"));
    lblFastMode = NewLabel(QStringLiteral("lblFastMode"),
                           QStringLiteral("The registry cache of the last analysis stands in for the "
                                          "registry-wide crawls where it can. The quickest scan."),
                           gbScanMode);
    rdNormalMode =
        Named(new QRadioButton(QStringLiteral("Normal mode"), gbScanMode), QStringLiteral("rdNormalMode"));
    lblNormalMode = NewLabel(QStringLiteral("lblNormalMode"),
                             QStringLiteral("Every registry root is crawled in full."), gbScanMode);
    rdReferenceMode = Named(new QRadioButton(QStringLiteral("Reference mode"), gbScanMode),
                            QStringLiteral("rdReferenceMode"));
    lblReferenceMode = NewLabel(QStringLiteral("lblReferenceMode"),
                                QStringLiteral("Every registry root is crawled with shorter built-in ignore "
                                               "lists: more findings, each to be checked."),
                                gbScanMode);
    // The three buttons exclude each other because they share gbScanMode as parent. Fast mode is
    // what FillScanOptions assumes when neither of the other two is checked.
    rdFastMode->setChecked(true);
}

void THiveScrubForm::BuildAdvancedOptionsPage() {
    QWidget* page = Pages[4];
    gbAdvancedOptions =
        NewGroupBox(QStringLiteral("gbAdvancedOptions"), QStringLiteral("Advanced options"), page);
    QStringList captions;
    for (const char* caption : kOptionCaptions) captions << QString::fromLatin1(caption);
    CheckListBox2 = NewCheckList(QStringLiteral("CheckListBox2"), gbAdvancedOptions, captions);
}

void THiveScrubForm::BuildWordsPages() {
    gbSearchWords = NewGroupBox(QStringLiteral("gbSearchWords"), QStringLiteral("Search words"), Pages[5]);
    memSearchWords = Named(new QPlainTextEdit(gbSearchWords), QStringLiteral("memSearchWords"));
    HXInfoPanel2 = Named(new THXInfoPanel(Pages[5]), QStringLiteral("HXInfoPanel2"));
    SetControlTag(HXInfoPanel2, 2);
    HXInfoPanel2->SetCaption(QStringLiteral(
        "With search words, one a line, the scan lists only the entries that contain one of them."));
    gbIgnoreWords = NewGroupBox(QStringLiteral("gbIgnoreWords"), QStringLiteral("Ignore words"), Pages[6]);
    memIgnoreWords = Named(new QPlainTextEdit(gbIgnoreWords), QStringLiteral("memIgnoreWords"));
    for (QPlainTextEdit* memo : {memSearchWords, memIgnoreWords}) {
        // One line is one entry, and a wrapped line would look like two.
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void THiveScrubForm::BuildGroupingPage() {
    gbGrouping = NewGroupBox(QStringLiteral("gbGrouping"), QStringLiteral("Grouping"), Pages[7]);
    const char* const captions[] = {"Do not group the results", "Error similarity", "Error type",
                                    "Error severity", "Registry Key"};
    // Holds the addresses of the member pointers, so that the loop can assign the members
    // themselves; button i takes caption i and the name rdGrouping followed by i.
    QRadioButton** buttons[] = {&rdGrouping0, &rdGrouping1, &rdGrouping2, &rdGrouping3, &rdGrouping4};
    for (int i = 0; i < 5; ++i)
        *buttons[i] = Named(new QRadioButton(QString::fromLatin1(captions[i]), gbGrouping),
                            QStringLiteral("rdGrouping%1").arg(i));
    rdGrouping0->setChecked(true);
}

void THiveScrubForm::BuildButtonPanel() {
    ButtonPanel = Named(new THalvixPanel(this), QStringLiteral("ButtonPanel"));
    ButtonPanel->SetColor(clWhite);
    ButtonPanel->SetCaption(QString());
    ButtonPanel->resize(width(), kButtonPanelHeight);
    // The strip takes the bottom and PageControl, set to alClient, what is left. Both lie within
    // the rectangle the base class leaves above its status bar and message panel.
    SetControlAlign(ButtonPanel, alBottom);
    imgSavePref = Named(new QLabel(ButtonPanel), QStringLiteral("imgSavePref"));
    imgSavePref->setPixmap(PreferencePicture(true));
    imgSavePref->setGeometry(3, 1, 13, 13);
    imgDelPref = Named(new QLabel(ButtonPanel), QStringLiteral("imgDelPref"));
    imgDelPref->setPixmap(PreferencePicture(false));
    imgDelPref->setGeometry(3, 16, 13, 13);
    cmbSavedSettings = Named(new QComboBox(ButtonPanel), QStringLiteral("cmbSavedSettings"));
    cmbSavedSettings->setGeometry(20, 8, 160, 22);
    auto* row = new TGUIPanelHList(ButtonPanel);
    ButtonPanel2 = Named(row, QStringLiteral("ButtonPanel2"));
    StartBtn = Named(new QPushButton(QStringLiteral("Start"), ButtonPanel2), QStringLiteral("StartBtn"));
    CancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), ButtonPanel2), QStringLiteral("CancelBtn"));
    StartBtn->resize(105, 32);
    CancelBtn->resize(105, 32);
    Button1 = Named(new QPushButton(QStringLiteral("Button1"), ButtonPanel), QStringLiteral("Button1"));
    Button1->hide();
    SetControlAlign(PageControl, alClient);
}

// --- Window events --------------------------------------------------------------

void THiveScrubForm::FormCreate() {
    SetControlAlign(PageControl, alClient);
    // Takes the shared tools as they are at this moment. RenewEngineForLists replaces this engine
    // at the start of a scan when the lists it was made for belong to another safety level.
    HSE = std::make_unique<THiveScrubEngine>(Tools.RegistryErrorVerificator, Tools.RegistryDataAnalyzer,
                                             Tools.HiveScrubIgnoreListBuilder);
    FFastRegistryCache = std::make_unique<TFastRegistryCache>();
    for (QLabel* label : {lblHighSecInfo, lblLowSecInfo, lblSelectedSettings, lblEngineSettingLegend})
        gbEngineSettings->AddAutoWidthControl(label);
    gbAdvancedEngineSettings->AddAutoWidthControl(CheckListBox1);
    gbAdvancedEngineSettings->AddAutoHeightControl(CheckListBox1);
    gbAdditionalSafety->AddAutoWidthControl(lblSafety);
    FIgnoreList = std::make_unique<TIgnoreList>(false);
    FSearchWords = std::make_unique<TIgnoreList>(false);
}

void THiveScrubForm::XFormDestroy() {
    // The engine first: it stops its threads and waits for them, and they read the accessor cache.
    HSE.reset();
    FFastRegistryCache.reset();
    // A scan cut short by the reset above may not have reached OnScanTerminate, so the run mode is
    // given back here too. After an earlier restore this does nothing.
    RestoreRunMode();
}

// Tips are shown unless the user dismissed them: a missing entry or missing settings count as
// true, and develop mode shows them regardless. For tag 4 the entry read is Misc, HintPanels,
// HiveScrub4.
bool THiveScrubForm::HintPanelSetting(int Tag) {
    return Env.DevelopMode || !Tools.Settings ||
           Tools.Settings->GetData(kMisc, QStringLiteral("HintPanels"), kHiveScrub + QString::number(Tag),
                                   true);
}

// Unlike HintPanelSetting this has no exception for develop mode. UpdateEnabledStates adds one for
// warning 2, while warning 1 follows the stored value alone.
bool THiveScrubForm::WarningPanelSetting(int Number) {
    return !Tools.Settings || Tools.Settings->GetData(kMisc, QStringLiteral("WarningPanels"),
                                                      kHiveScrub + QString::number(Number), true);
}

void THiveScrubForm::SetupFormConstraints() {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // Each side is raised on its own: a window of 600 by 700 becomes 640 by 700.
    if (width() < kMinimumWidth || height() < kMinimumHeight)
        resize(std::max(width(), kMinimumWidth), std::max(height(), kMinimumHeight));
}

void THiveScrubForm::FormShow() {
    GetFormStateMode = false;
    // The strips lie between the boxes of their page, where the layout puts them.
    for (THXWarningPanel* strip :
         {static_cast<THXWarningPanel*>(HXInfoPanel1), static_cast<THXWarningPanel*>(HXInfoPanel2),
          static_cast<THXWarningPanel*>(HXInfoPanel4), WarningPanel1, HXWarningPanel2})
        SetControlAlign(strip, alNone);
    // The shared show sets the window's size afterwards; the window's own minimum comes after it.
    QMetaObject::invokeMethod(
        this, [this] { SetupFormConstraints(); }, Qt::QueuedConnection);
    // Done before LayoutControls runs below, because PlaceStrip gives a hidden strip no room and
    // moves the boxes after it up.
    for (THXInfoPanel* panel : {HXInfoPanel1, HXInfoPanel2, HXInfoPanel4})
        panel->setVisible(HintPanelSetting(ControlTag(panel)));
    // The tabs' look: the shared creation step has set the hot background by its picture name.
    PageControl->TabDecorationActive().Background().SetPicture(
        Png(TabTile(QColor(0xDD, 0xEB, 0xFB), QColor(0x7A, 0xA7, 0xE0))));
    PageControl->TabDecorationHot().Background().SetPicture(
        Png(TabTile(QColor(0xF1, 0xF6, 0xFD), QColor(0xB8, 0xD0, 0xF0))));
    PageControl->GlyphModified().SetPicture(Png(ModifiedMark()));
    // Options ticked during an earlier showing, the automatic removal and fixing among them, do
    // not carry over, and neither do the ignore words. The search words stay as they were.
    for (int i = 0; i < CheckListBox2->count(); ++i) SetItemTicked(CheckListBox2, i, false);
    memIgnoreWords->clear();
    if (!IsAdmin() && Tools.MsgManager) Tools.MsgManager->ShowInfoMessage(nullptr, L.Infos[7]);
    LayoutControls();
    TrackBarChange();
    UpdateEnabledStates();
    UpdateScanModuleList();
}

void THiveScrubForm::XFormAfterShow() {
    SetupFormConstraints();
    // The option is worded as a negative, so its tick is the reverse of the stored value: true,
    // which is also the default, leaves it empty and false ticks it. Without a settings object it
    // is ticked as well. This comes after FormShow has cleared the list.
    if (CheckListBox2->count() > kOptionNoScanReport)
        SetItemTicked(CheckListBox2, kOptionNoScanReport,
                      !(Tools.Settings && Tools.Settings->GetData(kHiveScrub, QStringLiteral("Report"),
                                                                  QStringLiteral("Show"), true)));
    UpdateEnabledStates();
}

void THiveScrubForm::FormHide() {
    // Leaving the window gives back the run mode an automatic option took.
    RestoreRunMode();
}

void THiveScrubForm::FormResize() {
    LayoutControls();
    // Runs second, so that it is given ButtonPanel2 at the place LayoutControls has just worked
    // out.
    ResizePreferenceSavingUI(imgSavePref, imgDelPref, cmbSavedSettings, ButtonPanel2);
}

void THiveScrubForm::resizeEvent(QResizeEvent* Event) {
    // The base class first places the aligned controls; LayoutControls then reads the tab
    // control's client area, which must already have its new size.
    TXForm::resizeEvent(Event);
    // The program's own resizes too (the base passes only the user's and the system's on).
    if (!Event->spontaneous()) FormResize();
}

void THiveScrubForm::LayoutControls() {
    // Resizing controls here can raise events that lead back into this method, and the flag ends
    // such a nested call. It is cleared only on the last line, so an early return added in between
    // would stop all later layouts.
    if (FLayingOut) return;
    FLayingOut = true;
    ButtonPanel->resize(width(), kButtonPanelHeight);
    // The row is sized to its buttons before it is set against the right edge: in a panel 640
    // wide, a row 216 wide starts at 640 - 216 - 8 = 416. With a height of 32 it is centred at y =
    // 4.
    ButtonPanel2->adjustSize();
    ButtonPanel2->setGeometry(ButtonPanel->width() - ButtonPanel2->width() - kMargin,
                              (kButtonPanelHeight - ButtonPanel2->height()) / 2, ButtonPanel2->width(),
                              ButtonPanel2->height());

    const QRect client = PageControl->AdjustClientRect();
    // A client area 634 wide gives boxes of 634 - 16 - 18 = 600 and an inner width of 576. The
    // lower limit of 200 keeps the sizes computed below positive while the tab control is still
    // very small.
    const int width = std::max(200, client.width() - 2 * kMargin - 18);
    const int height = std::max(200, client.height() - 2 * kMargin);
    const int inner = width - 2 * 12;

    // Tab 1: the level with its labels, the warning, the history box and its tip.
    gbEngineSettings->setGeometry(kMargin, kMargin, width, gbEngineSettings->height());
    TrackBar->setGeometry(14, kBoxTop, 28, 120);
    lblHighSecInfo->setGeometry(50, kBoxTop, inner - 40, LabelHeight(lblHighSecInfo, inner - 40));
    // Placed so that its last line ends level with the slider: at a height of 30 it starts at 36 +
    // 120 - 30 = 126 and ends at 156, the slider's lower end.
    lblLowSecInfo->setGeometry(50, kBoxTop + 120 - LabelHeight(lblLowSecInfo, inner - 40), inner - 40,
                               LabelHeight(lblLowSecInfo, inner - 40));
    const int selectedTop = kBoxTop + 120 + 12;
    lblSelectedSettings->setGeometry(14, selectedTop, lblSelectedSettings->sizeHint().width(),
                                     lblSelectedSettings->sizeHint().height());
    // The legend 8 pixels right of its caption.
    const int legendLeft = lblSelectedSettings->x() + lblSelectedSettings->width() + 8;
    // The legend takes the rest of the row up to 5 pixels before the box's edge, but at least 60,
    // so that a long caption cannot leave it a zero or negative width to wrap in.
    const int legendWidth = std::max(60, width - legendLeft - 5);
    lblEngineSettingLegend->setGeometry(legendLeft, selectedTop, legendWidth,
                                        LabelHeight(lblEngineSettingLegend, legendWidth));
    // The box's height is known only once the legend has been wrapped. A legend 32 high at 168
    // gives 168 + 32 + 12 = 212, so the next item starts at 8 + 212 + 6 = 226.
    gbEngineSettings->resize(width, lblEngineSettingLegend->y() + lblEngineSettingLegend->height() + 12);
    int y = gbEngineSettings->y() + gbEngineSettings->height() + kGap;
    y = PlaceStrip(WarningPanel1, y, width);
    // PlaceStrip returns the top unchanged for a hidden strip, so the gap is added only for a
    // shown one. From 226, a strip 40 high moves the history box to 272; a hidden one leaves it at
    // 226.
    if (!WarningPanel1->isHidden()) y += kGap;
    gbHistory->setGeometry(kMargin, y, width, kBoxTop + chkMRUscan->sizeHint().height() + 12);
    chkMRUscan->setGeometry(14, kBoxTop, inner, chkMRUscan->sizeHint().height());
    y = gbHistory->y() + gbHistory->height() + kGap;
    PlaceStrip(HXInfoPanel4, y, width);

    // Tab 2: the safety words' box and its tip.
    gbAdditionalSafety->setGeometry(
        kMargin, kMargin, width,
        Stack({lblSafety, chkAntiVirus, chkFirewall, chkServer, chkBackup}, 14, kBoxTop, inner) + 12);
    gbAdditionalSafety->resize(width, gbAdditionalSafety->height());
    PlaceStrip(HXInfoPanel1, gbAdditionalSafety->y() + gbAdditionalSafety->height() + kGap, width);

    // Tab 3: the warning on top, the box with the module list below.
    y = PlaceStrip(HXWarningPanel2, kMargin, width);
    if (!HXWarningPanel2->isHidden()) y += kGap;
    chkCustomScans->setGeometry(14, kBoxTop, inner, chkCustomScans->sizeHint().height());
    const int listTop = kBoxTop + chkCustomScans->height() + 6;
    // The box fills the page but always leaves the list some room. With a check box 20 high
    // listTop is 36 + 20 + 6 = 62, so the box never gets lower than 182, even if it then reaches
    // past the page.
    gbAdvancedEngineSettings->setGeometry(kMargin, y, width, std::max(listTop + 120, height - y));
    CheckListBox1->setGeometry(14, listTop, width - 14 - 5, gbAdvancedEngineSettings->height() - listTop - 5);

    // Tab 4: the modes with their explanations.
    gbScanMode->setGeometry(
        kMargin, kMargin, width,
        Stack({rdFastMode, lblFastMode, rdNormalMode, lblNormalMode, rdReferenceMode, lblReferenceMode}, 14,
              kBoxTop, inner) +
            12);
    // Indents each explanation under its button and cuts the width by the same 20, so the right
    // edge stays in line. It relies on Stack having just put the labels back at 14; without that
    // they would creep to the right with every layout.
    for (QLabel* label : {lblFastMode, lblNormalMode, lblReferenceMode})
        label->setGeometry(label->x() + 20, label->y(), inner - 20, label->height());

    // Tab 5: the options list fills its box.
    gbAdvancedOptions->setGeometry(kMargin, kMargin, width, height);
    CheckListBox2->setGeometry(14, kBoxTop, width - 14 - 5, height - kBoxTop - 10);

    // Tabs 6 and 7: the memos fill their boxes (below the tip on tab 6).
    y = PlaceStrip(HXInfoPanel2, kMargin, width);
    if (!HXInfoPanel2->isHidden()) y += kGap;
    // Without the tip y is 8 and the height comes out as that of the page, like the ignore words'
    // box. With a tip 40 high y is 54, and a page height of 484 gives 484 - 54 + 8 = 438, so the
    // bottom edge stays at 492.
    gbSearchWords->setGeometry(kMargin, y, width, std::max(kBoxTop + 80, height - y + kMargin));
    memSearchWords->setGeometry(14, kBoxTop, width - 14 - 8, gbSearchWords->height() - kBoxTop - 10);
    gbIgnoreWords->setGeometry(kMargin, kMargin, width, height);
    memIgnoreWords->setGeometry(14, kBoxTop, width - 14 - 8, height - kBoxTop - 10);

    // Tab 8: the grouping buttons, stacked when the window is shown.
    for (QRadioButton* button : {rdGrouping0, rdGrouping1, rdGrouping2, rdGrouping3, rdGrouping4})
        button->setGeometry(14, button->y() > 0 ? button->y() : kBoxTop, inner, button->sizeHint().height());
    rdGrouping0->move(14, kBoxTop);
    AlignComponents({rdGrouping0, rdGrouping1, rdGrouping2, rdGrouping3, rdGrouping4}, 3, false, 0);
    // Has to follow AlignComponents, since the last button's final position decides the height of
    // the box.
    gbGrouping->setGeometry(kMargin, kMargin, width, rdGrouping4->y() + rdGrouping4->height() + 12);
    FLayingOut = false;
}

void THiveScrubForm::PageControlChange() {
    // Tab indexes count from 0, so 2 is the page captioned "Options" and 4 "Advanced options".
    // Pages with a list or memo to work in give it the focus; the others leave the focus where it
    // is.
    switch (PageControl->TabIndex()) {
        case 2:
            SetFocusEx(CheckListBox1);
            break;
        case 4:
            SetFocusEx(CheckListBox2);
            break;
        case 5:
            SetFocusEx(memSearchWords);
            break;
        case 6:
            SetFocusEx(memIgnoreWords);
            break;
        default:
            break;
    }
    UpdateEnabledStates();
}

// The level touches only the module ticks, the legend and the first warning, so the smaller update
// is enough here.
void THiveScrubForm::TrackBarChange() {
    UpdateScanModuleList();
}

void THiveScrubForm::chkCustomScansKeyUp() {
    UpdateEnabledStates();
}

void THiveScrubForm::chkCustomScansMouseUp() {
    UpdateEnabledStates();
}

void THiveScrubForm::chkMRUscanKeyUp() {
    UpdateScanModuleList();
}

void THiveScrubForm::chkMRUscanMouseUp() {
    UpdateScanModuleList();
}

void THiveScrubForm::CheckListBox2KeyUp() {
    UpdateEnabledStates();
}

void THiveScrubForm::CheckListBox2MouseUp() {
    UpdateEnabledStates();
}

void THiveScrubForm::memSearchWordsChange() {
    UpdateTabModifiedIcons();
}

void THiveScrubForm::WarningPanel1Hide(THXWarningPanel* Sender) {
    if (!Tools.Settings || !Sender) return;
    // One handler serves both warnings. The number chosen here must match the one passed to
    // WarningPanelSetting: 1 for the level's warning, 2 for the custom scans'. Once false is
    // stored, that warning stays away on later updates.
    const int number = Sender == HXWarningPanel2 ? 2 : 1;
    Tools.Settings->AddData(kMisc, QStringLiteral("WarningPanels"), kHiveScrub + QString::number(number),
                            false);
    LayoutControls();
}

void THiveScrubForm::HXInfoPanel1Hide(THXWarningPanel* Sender) {
    if (!Tools.Settings || !Sender) return;
    // The entry's name is built from the control's tag in the same way as in HintPanelSetting, so
    // the next FormShow finds the dismissal.
    Tools.Settings->AddData(kMisc, QStringLiteral("HintPanels"),
                            kHiveScrub + QString::number(ControlTag(Sender)), false);
    LayoutControls();
}

bool THiveScrubForm::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) {
        const bool key = type == QEvent::KeyRelease;
        // Stays 0 for a control without a handler. Qt delivers a list's mouse events to its
        // viewport and its keys to the list itself, so CheckListBox2 is matched under both
        // objects.
        int handler = 0;
        if (Watched == chkCustomScans || Watched == rdFastMode || Watched == rdNormalMode ||
            Watched == rdReferenceMode)
            handler = key ? kCustomScansKeyUp : kCustomScansMouseUp;
        else if (Watched == chkMRUscan)
            handler = key ? kMRUscanKeyUp : kMRUscanMouseUp;
        else if (CheckListBox2 && (Watched == CheckListBox2 || Watched == CheckListBox2->viewport()))
            handler = key ? kOptionsKeyUp : kOptionsMouseUp;
        if (handler) {
            // Run once the control has taken the key or the click (a tick changes on the release).
            if (FPendingUp == 0)
                QMetaObject::invokeMethod(
                    this, [this] { RunPendingUpHandlers(); }, Qt::QueuedConnection);
            // Added after the test above: a value other than 0 means a call is already queued, and
            // that call will serve this bit too. Several releases before the event loop comes
            // round thus cost one call.
            FPendingUp |= handler;
        }
    }
    return TXForm::eventFilter(Watched, Event);
}

void THiveScrubForm::RunPendingUpHandlers() {
    // Taken and cleared before the handlers run, so a release that arrives while they work queues
    // a new call instead of being wiped out afterwards.
    const int pending = FPendingUp;
    FPendingUp = 0;
    if (pending & kCustomScansKeyUp) chkCustomScansKeyUp();
    if (pending & kCustomScansMouseUp) chkCustomScansMouseUp();
    if (pending & kMRUscanKeyUp) chkMRUscanKeyUp();
    if (pending & kMRUscanMouseUp) chkMRUscanMouseUp();
    if (pending & kOptionsKeyUp) CheckListBox2KeyUp();
    if (pending & kOptionsMouseUp) CheckListBox2MouseUp();
}

// --- Keeping the controls consistent ------------------------------------------------

bool THiveScrubForm::IsHeadingItem(const QListWidget* List, int Index) {
    // An index outside the list counts as a heading, so callers that skip headings skip it as
    // well.
    if (!List || Index < 0 || Index >= List->count()) return true;
    if (List->objectName() == QLatin1String("CheckListBox1") && Index == 0) return true;
    // Other headings are told by their text: blank lines and those starting with two dashes,
    // leading spaces ignored. A scan caption must therefore not begin that way, or it could not be
    // ticked or started.
    const QString text = List->item(Index)->text().trimmed();
    return text.isEmpty() || text.startsWith(QLatin1String("--"));
}

bool THiveScrubForm::IsItemTicked(const QListWidget* List, int Index) {
    // An option missing from a shorter list reads as switched off.
    if (!List || Index < 0 || Index >= List->count()) return false;
    return List->item(Index)->checkState() == Qt::Checked;
}

void THiveScrubForm::SetItemTicked(QListWidget* List, int Index, bool Ticked) {
    if (!List || Index < 0 || Index >= List->count()) return;
    QListWidgetItem* item = List->item(Index);
    // Leaves headings alone; giving one a check state would bring its box back.
    if (!item->data(Qt::CheckStateRole).isValid() && !(item->flags() & Qt::ItemIsUserCheckable)) return;
    const Qt::CheckState state = Ticked ? Qt::Checked : Qt::Unchecked;
    // Setting a state sends a change notice from the list, so an item that already has the wanted
    // state is not touched.
    if (item->checkState() != state) item->setCheckState(state);
}

int THiveScrubForm::Level() const {
    return TrackBar->value();
}

void THiveScrubForm::UpdateEnabledStates() {
    CheckListBox1->setEnabled(chkCustomScans->isChecked());
    CheckListBox1->clearSelection();
    // The two automatic options exclude each other. When both are ticked, removal stays and fixing
    // is cleared.
    if (IsItemTicked(CheckListBox2, kOptionRemoveAll)) SetItemTicked(CheckListBox2, kOptionFixAll, false);
    if (IsItemTicked(CheckListBox2, kOptionFixAll)) SetItemTicked(CheckListBox2, kOptionRemoveAll, false);
    const bool warning = chkCustomScans->isChecked() && (Env.DevelopMode || WarningPanelSetting(2));
    // True exactly when the panel's state differs from the wanted one: hidden while the warning is
    // due, or shown while it is not. The whole layout is then redone only on a real change.
    if (HXWarningPanel2->isHidden() == warning) {
        HXWarningPanel2->setVisible(warning);
        LayoutControls();
    }
    // Comes after the enabling above because it depends on the same check box: with custom
    // selection just switched off, it puts the ticks back to those of the level.
    UpdateScanModuleList();
    UpdateTabModifiedIcons();
}

void THiveScrubForm::UpdateScanModuleList() {
    const int level = Level();
    // Without custom selection the ticks are derived anew from the level and chkMRUscan. With it
    // the user's own ticks are left alone, so neither the slider nor chkMRUscan changes them.
    if (!chkCustomScans->isChecked()) {
        for (int i = 0; i < CheckListBox1->count(); ++i)
            if (!IsHeadingItem(CheckListBox1, i)) SetItemTicked(CheckListBox1, i, true);
        // Everything was ticked above, and the level takes items away again: 0 and 1 drop the
        // left-over software data and the ActiveX/COM scans, 2 drops only the latter, 3 keeps all.
        if (level <= 1) {
            SetItemTicked(CheckListBox1, 7, false);
            SetItemTicked(CheckListBox1, 13, false);
        } else if (level == 2) {
            SetItemTicked(CheckListBox1, 13, false);
        }
        SetItemTicked(CheckListBox1, kMRUModuleItem, chkMRUscan->isChecked());
    }
    // The legend texts lie one place further on than the levels: level 0 shows RegEngine[1] and
    // level 3 shows RegEngine[4].
    if (level >= 0 && level <= 3) lblEngineSettingLegend->setText(L.RegEngine[level + 1]);
    const bool warning = level > 1 && WarningPanelSetting(1);
    if (WarningPanel1->isHidden() == warning) {
        WarningPanel1->setVisible(warning);
        LayoutControls();
    }
}

void THiveScrubForm::UpdateTabModifiedIcons() {
    // The pages are addressed by fixed numbers below, so nothing is marked until all eight have
    // been made.
    if (Pages.size() < 8) return;
    Pages[2]->SetModified(chkCustomScans->isChecked());
    // Only reference mode marks the tab; normal mode does not, although fast mode is the one
    // preselected.
    Pages[3]->SetModified(rdReferenceMode->isChecked());
    Pages[4]->SetModified(IsItemTicked(CheckListBox2, kOptionRemoveAll) ||
                          IsItemTicked(CheckListBox2, kOptionFixAll));
    Pages[5]->SetModified(HasVisibleText(memSearchWords));
    Pages[6]->SetModified(HasVisibleText(memIgnoreWords));
}

// Collects all complaints before showing them, so the user sees them in one message. Each one
// carries the control it concerns, or null when there is none.
bool THiveScrubForm::IsValidInput() {
    TDualPointerList errors;
    // Later steps rely on this check: StartBtnClick clears the word lists that the scan options
    // point to and may replace the engine, which must not happen under running threads.
    if (HSE && HSE->ThreadsRunning() > 0) errors.Add(L.InsufInput[5], nullptr);
    bool ticked = false;
    // Stops at the first ticked scan, since one is enough; the heading does not count.
    for (int i = 0; i < CheckListBox1->count() && !ticked; ++i)
        ticked = !IsHeadingItem(CheckListBox1, i) && IsItemTicked(CheckListBox1, i);
    if (!ticked) errors.Add(L.InsufInput[6], CheckListBox1);
    // UpdateEnabledStates keeps these two apart, but it runs from a queued call after the click,
    // so the combination is tested again at the moment it matters.
    if (IsItemTicked(CheckListBox2, kOptionRemoveAll) && IsItemTicked(CheckListBox2, kOptionFixAll)) {
        QString text = L.InsufInput[43];
        // The placeholders are filled from the list itself, so the message names the options
        // exactly as the user sees them.
        text.replace(QLatin1String("{1}"), CheckListBox2->item(kOptionRemoveAll)->text());
        text.replace(QLatin1String("{2}"), CheckListBox2->item(kOptionFixAll)->text());
        errors.Add(text, CheckListBox2);
    }
    if (errors.Count() == 0) return true;
    if (Tools.MsgManager) Tools.MsgManager->ShowInsufficentInputError(this, L.InsufInput[1], &errors);
    return false;
}

bool THiveScrubForm::WarnUserIfNeeded() {
    // Asked at most ten times in the program's life; the count is stored before the question.
    const auto ask = [this](const QString& Counter, const QString& Text) {
        // With no place to keep the count or no way to ask, the answer is taken as yes.
        if (!Tools.Settings || !Tools.MsgManager) return true;
        const qint32 shown = Tools.Settings->GetData(kMisc, Counter, QStringLiteral("Shown"), qint32(0));
        // With 9 stored the question comes a tenth time and 10 is stored; from then on it counts
        // as answered with yes. Each Counter name is counted separately, so the three questions do
        // not use up each other's turns.
        if (shown >= 10) return true;
        Tools.Settings->AddData(kMisc, Counter, QStringLiteral("Shown"), qint32(shown + 1));
        Tools.Settings->FlushCaches();
        return Tools.MsgManager->ShowConfirmation(this, Text, false, false) == IDYES;
    };
    const auto automation = [this] {
        // Once the mode has been switched a second call must not go on, or it would save
        // rtmAutomation as the mode to return to.
        if (FRunModeSwitched) return;
        FOrigRunTimeMode = Env.RunTimeMode;
        // Only the normal mode is replaced. In any other mode the flag stays false, and
        // RestoreRunMode then leaves that mode alone.
        if (Env.RunTimeMode != rtmNormal) return;
        Env.RunTimeMode = rtmAutomation;
        FRunModeSwitched = true;
        UpdateApplicationRunMode();
    };
    if (Level() > 1 && !ask(QStringLiteral("HiveScrubWarning"), L.Confirmations[49])) return false;
    if (IsItemTicked(CheckListBox2, kOptionRemoveAll)) {
        if (!ask(QStringLiteral("HiveScrubWarning1"), L.Confirmations[14])) return false;
        automation();
    }
    if (IsItemTicked(CheckListBox2, kOptionFixAll)) {
        // A refusal here can follow an accepted removal question that has already switched the run
        // mode, so the caller has to call RestoreRunMode whenever this method returns false.
        if (!ask(QStringLiteral("HiveScrubWarning2"), L.Confirmations[53])) return false;
        automation();
    }
    return true;
}

void THiveScrubForm::RestoreRunMode() {
    // Can be called from several places for the same scan, as its end, the hiding of the window
    // and its destruction do; only the first call after a switch has an effect.
    if (!FRunModeSwitched) return;
    // Cleared before the test below, so a mode changed by someone else in the meantime also ends
    // this window's claim on it.
    FRunModeSwitched = false;
    // A shut-down under way keeps its own mode.
    if (Env.RunTimeMode != rtmAutomation) return;
    Env.RunTimeMode = FOrigRunTimeMode;
    UpdateApplicationRunMode();
}

// --- Starting a scan ------------------------------------------------------------------

TSafetySetting THiveScrubForm::SafetySettingOf(int Position) {
    // Position 1 and anything outside 0 to 3 give ssDefault.
    switch (Position) {
        case 0:
            return ssSafest;
        case 2:
            return ssAggressive;
        case 3:
            return ssMostAggressive;
        default:
            return ssDefault;
    }
}

void THiveScrubForm::FillScanOptions(TScanOptions& Options) const {
    // Begins with a fresh structure, which also drops the word list pointers of an earlier scan.
    // StartBtnClick therefore sets IgnoreList and SearchWords after this call.
    Options = TScanOptions();
    Options.ScanModule = 0;
    Options.Idle = IsItemTicked(CheckListBox2, kOptionIdle);
    // History data are left out only if both places say so: with custom selection the MRU item can
    // be ticked while chkMRUscan is empty, and the scan then still covers them.
    Options.NoMRU = !chkMRUscan->isChecked() && !IsItemTicked(CheckListBox1, kMRUModuleItem);
    Options.DateFormat = GetDateFormat();
    Options.SafetySetting = SafetySettingOf(Level());
    Options.Windows64bits = Env.Information.Windows.Win64bit;
    Options.ConfDir = Env.AppDirs.ConfigDir;
    Options.WindowsVersion = Env.Information.WindowsVersion;
    Options.Do64BitRegistry = rsBothViews;
    // 3 is reference mode, 2 normal mode, 1 fast mode, the last being the fallback.
    Options.RunMode = rdReferenceMode->isChecked() ? 3 : rdNormalMode->isChecked() ? 2 : 1;
}

void THiveScrubForm::CollectScanWords(TFastStringList& IgnoreWords, TFastStringList& SearchWords) const {
    IgnoreWords.Clear();
    SearchWords.Clear();
    // SetText sets the contents of the whole list, so it stands before the steps that add words;
    // placed after them it would wipe those out.
    IgnoreWords.SetText(memIgnoreWords->toPlainText());
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->GetList(&IgnoreWords);
    AddAdditionalSafetyIgnoreWords(IgnoreWords, chkAntiVirus->isChecked(), chkFirewall->isChecked(),
                                   chkServer->isChecked(), chkBackup->isChecked());
    // This option reaches the scan as one more ignore word, not as a field of TScanOptions.
    if (IsItemTicked(CheckListBox2, kOptionNoRecreated))
        IgnoreWords.Add(QString::fromLatin1(kRecreatedEntriesWord));
    SearchWords.SetText(memSearchWords->toPlainText());
}

void THiveScrubForm::CollectScanModules(TIntList& Modules) const {
    Modules.clear();
    for (int i = 1; i < CheckListBox1->count() && i < kModuleItemCount; ++i)
        if (!IsHeadingItem(CheckListBox1, i) && IsItemTicked(CheckListBox1, i))
            for (const int module : kModulesOfItem[i]) Modules.add(module);
}

void THiveScrubForm::ProcessMessages() {
    SmartUpdate();
}

// The order matters: nothing is changed before the input is valid and the questions are answered,
// the ignore lists are built before the engine that uses them is renewed, and options, language
// and callbacks are in place before Start.
void THiveScrubForm::StartBtnClick() {
    SetFocusEx(PageControl);
    if (!IsValidInput()) return;
    // The memos are filtered before CollectScanWords reads them further down, so the scan gets the
    // filtered text.
    IgnoreListFilter(memIgnoreWords);
    SearchWordsFilter(memSearchWords, 0);
    if (!WarnUserIfNeeded()) {
        // The user may have agreed to the removal and then refused the fixing; the mode switched
        // in between is given back.
        RestoreRunMode();
        return;
    }
    // A new ID for each start lets the callbacks drop late reports of an earlier scan, which carry
    // the old one.
    FSessionID = GenerateSessionID();
    ProcessMessages();
    // Holds for the whole process: Windows then shows no dialog for critical errors, such as a
    // drive without a disk, and the failing call returns its error to the caller instead.
    SetErrorMode(SEM_FAILCRITICALERRORS);

    FillScanOptions(FScanOptions);
    FScanIgnoreWords.Clear();
    FScanSearchWords.Clear();
    // The options point to members, not to locals, since the scan goes on after this method has
    // returned. Both lists are still empty here; CollectScanWords fills them later through the
    // same addresses.
    FScanOptions.IgnoreList = &FScanIgnoreWords;
    FScanOptions.SearchWords = &FScanSearchWords;
    const TSafetySetting safety = FScanOptions.SafetySetting;

    if (Tools.HiveScrubIgnoreListBuilder) {
        Tools.HiveScrubIgnoreListBuilder->SetSafetySetting(safety);
        // A builder still at its first setting has built nothing yet.
        Tools.HiveScrubIgnoreListBuilder->BuildLists();
    }
    // Belongs between BuildLists and the first use of HSE: a verifier takes the lists when it is
    // made, and a renewed engine starts without the settings and callbacks given to the old one.
    RenewEngineForLists(safety);
    // The stored cache is loaded only while the shared one is empty, so later starts go on with
    // what is already in memory.
    if (Tools.RegistryCache && Tools.RegistryCache->KeyCount() == 0)
        LoadRegistryCache(Tools.RegistryCache, Tools.RegistryDataAnalyzer, Env.AppDirs.CacheDir);

    if (Tools.RegistryDataAnalyzer) {
        Tools.RegistryDataAnalyzer->SetOptions(FScanOptions);
        Tools.RegistryDataAnalyzer->SetSafetySetting(safety);
        Tools.RegistryDataAnalyzer->SetHSILB(Tools.HiveScrubIgnoreListBuilder);
    }
    if (Tools.RegistryErrorVerificator) Tools.RegistryErrorVerificator->SetSafetySettings(safety);
    // The engine works with its own copy of the verifier, so the level has to be set on both.
    HSE->SetSafetySettings(safety);
    if (Tools.RegistryDataAnalyzer) Tools.RegistryDataAnalyzer->ClearAnalyzeDataCache();
    TCleanerLanguage lang;
    InitializeHiveScrubLangStruct(lang);
    FEntriesAnalyzed = 0;
    FKeysAnalyzed = 0;
    FTopSpeed = 0;

    CollectScanWords(FScanIgnoreWords, FScanSearchWords);
    FIgnoreList->SetData(&FScanIgnoreWords, false);
    FSearchWords->SetData(&FScanSearchWords, false);

    TIntList modules(100);
    CollectScanModules(modules);

    // The callbacks are assigned at each start because the engine may have just been replaced.
    // They capture this window, which is why XFormDestroy stops the engine before anything else.
    HSE->OnTerminate = [this](void* Sender, const QString& SessionID, int ThreadID) {
        OnThreadTerminate(Sender, SessionID, ThreadID);
    };
    HSE->OnTerminateEx = [this](void* Sender, const QString& SessionID, int RegErrors, int SeveritySum) {
        OnScanTerminate(Sender, SessionID, RegErrors, SeveritySum);
    };
    HSE->OnUpdateScreen = [this](void* Sender) { OnUpdateScreen(Sender); };
    HSE->OnAddNewItem = [this](void* Sender, const QString& SessionID, const QString& Group,
                               const TRegistryErrorEx& NewItem) {
        OnAddNewItem(Sender, SessionID, Group, NewItem);
    };
    HSE->OnUpdateValues = [this](void* Sender, const QString& SessionID, int Values, int Keys) {
        OnUpdateValues(Sender, SessionID, Values, Keys);
    };
    HSE->OnProgressEvent = [this](void* Sender, const QString& SessionID, int Step, int Cur, int All) {
        OnProgress(Sender, SessionID, Step, Cur, All);
    };
    // The other branch clears the handler, so an engine kept from a start in debug mode does not
    // go on logging after that mode was switched off.
    if (Env.DebugMode)
        HSE->OnDebugEvent = [this](void* Sender, const QString& SessionID, int ThreadMode,
                                   const QString& Entry) {
            OnDebugEvent(Sender, SessionID, ThreadMode, Entry);
        };
    else
        HSE->OnDebugEvent = nullptr;

    FFastRegistryCache->Clear();
    const std::unique_ptr<TFastStringList> programDirs = ProgramDirsOutsideIgnoreList();
    const qint32 abbreviation = Tools.Settings
                                    ? Tools.Settings->GetData(kHiveScrub, QStringLiteral("Abbreviate"),
                                                              QStringLiteral("Mode"), qint32(1))
                                    : 1;
    // The file name is appended as it stands, so ConfigDir has to end with a separator.
    HSE->SetOptions(FScanOptions, abbreviation, Env.AppDirs.ConfigDir + QStringLiteral("MetaDB.xdat"),
                    Tools.RegistryCache, programDirs.get(), FFastRegistryCache.get(),
                    Tools.RegistryDataAnalyzer);
    HSE->SetLang(lang);

    // Taken before Start, so that a scan ending at once still finds its own start time.
    FStartTime = GetTickCount();
    HSE->Start(&modules, FSessionID);
    ProcessMessages();
}

void THiveScrubForm::RenewEngineForLists(TSafetySetting Safety) {
    // A verifier holds the builder's lists as they were when it was made, and the
    // engine a copy of the shared verifier from its own making: lists of a level
    // built since then reach neither, and the engine would report what they keep.
    if (FEngineLists == int(Safety)) return;
    if (Tools.RegistryErrorVerificator && Tools.HiveScrubIgnoreListBuilder) {
        TRegistryErrorVerificator current(Tools.HiveScrubIgnoreListBuilder);
        // The new verifier brings the current lists but no level of its own choice, so it takes
        // over the shared one's.
        current.SetSafetySettings(Tools.RegistryErrorVerificator->SafetySettings());
        // Copied into the shared verifier instead of replacing it, so pointers to that object held
        // elsewhere stay valid.
        Tools.RegistryErrorVerificator->CopyFrom(current);
    }
    // No thread of the old engine runs (a start waits for them); it goes before the new one is made.
    HSE.reset();
    HSE = std::make_unique<THiveScrubEngine>(Tools.RegistryErrorVerificator, Tools.RegistryDataAnalyzer,
                                             Tools.HiveScrubIgnoreListBuilder);
    FEngineLists = int(Safety);
}

void THiveScrubForm::CancelBtnClick() {
    SetFocusEx(PageControl);
    close();
}

// --- The engine's events --------------------------------------------------------------

void THiveScrubForm::OnAddNewItem(void*, const QString& SessionID, const QString&, const TRegistryErrorEx&) {
    if (SessionID != FSessionID) return;
    ProcessMessages();
}

void THiveScrubForm::OnScanTerminate(void*, const QString& SessionID, int RegErrors, int SeveritySum) {
    // The late end of an earlier scan must not give back the run mode that the present one still
    // needs.
    if (SessionID != FSessionID) return;
    // The tick count wraps after about 49.7 days, and the unsigned 32-bit difference still comes
    // out right: a start at 4294967000 and an end at 704 give 296 + 704 = 1000, logged as 1.0 s.
    if (Env.DebugMode)
        DebugLogEntry(
            QStringLiteral("Registry scan ended: %1 entries (severity %2) in %3 s, %4 keys and %5 values")
                .arg(RegErrors)
                .arg(SeveritySum)
                .arg(FormatSeconds(GetTickCount() - FStartTime))
                .arg(FKeysAnalyzed)
                .arg(FEntriesAnalyzed));
    // The automatic options hold the run mode for the scan only.
    RestoreRunMode();
}

void THiveScrubForm::OnThreadTerminate(void*, const QString&, int) {}

void THiveScrubForm::OnUpdateValues(void*, const QString& SessionID, int Values, int Keys) {
    if (SessionID != FSessionID) return;
    // The reports carry increments, not totals: 100 values and then 50 make 150. StartBtnClick
    // sets both sums back to 0.
    FEntriesAnalyzed += Values;
    FKeysAnalyzed += Keys;
    ProcessMessages();
}

void THiveScrubForm::OnUpdateScreen(void*) {
    ProcessMessages();
}

void THiveScrubForm::OnProgress(void*, const QString&, int, int, int) {}

void THiveScrubForm::OnDebugEvent(void*, const QString& SessionID, int ThreadMode, const QString& LogEntry) {
    // Debug mode is tested again because the handler was assigned at the start of the scan and the
    // mode can have changed since.
    if (SessionID != FSessionID || !Env.DebugMode) return;
    // The entry is inserted last, so a "%1" or "%2" inside its text is not taken for a
    // placeholder.
    DebugLogEntry(QStringLiteral("[%1] %2").arg(ThreadMode).arg(LogEntry));
}
