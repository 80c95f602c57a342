/*
 * Checks for a newer program version and shows the outcome in a small dialog. VersionCheck_Start
 * launches a TProgramUpdateChecker whose reply returns to VersionCheck_Done, either for a window
 * the user opened or for an automatic check behind a hidden one; FAutoCheckCall tells the two
 * apart. ParseVersionData picks the reply block that fits the running version, and
 * AnalyzeVersionData spreads its values over controls, fields and language files.
 * UpdateDynamicContent then sizes the window and applies layout changes from the reply, while
 * ShowMessageTimerTimer shows stored messages a second later. FVersionCheck_Done must be cleared
 * before a reply is handled, since each check accepts one.
 */
#include "forms/internet_update_form.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <cmath>
#include <limits>

#include "components/control_props.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "core/cust_types.h"
#include "core/list_helpers.h"
#include "core/message_manager.h"
#include "core/program_update_checker.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/translation_file_reader.h"
#include "core/translation_interface.h"
#include "core/window_layout.h"
#include "core/window_registry.h"
#include "forms/vexlo_form.h"
#include "foundation/file_utils.h"
#include "foundation/fuzzy_match.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/conversions.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/shell_execute.h"
#include "platform/string_list.h"
#include "platform/timer.h"
#include "platform/win_file_types.h"

// Set by the constructor and cleared by the destructor, so it is null while no window exists; test
// it before use.
TInternetUpdateForm* InternetUpdateForm = nullptr;

namespace {

constexpr int kClientWidth = 360;
constexpr int kTopPanelHeight = 112;
constexpr int kButtonPanelHeight = 40;
constexpr int kTextHeight = 90;
constexpr int kSingleTextHeight = 120;
constexpr int kBoxCaptionHeight = 30;
// Counts the '<' characters examined by ParseVersionData, not just the blocks: a tag whose mask
// does not fit uses up a round too.
constexpr int kMaxBlocks = 100;
constexpr int kMaxModifications = 1001;
constexpr int kMaxLanguageEntries = 101;
// Compared with the decoded length in characters, not with the byte count, and a text of exactly
// this length is still refused.
constexpr int kMinLanguageText = 81920;
// Geometry a modification may give: what a window system can carry.
constexpr qint64 kMaxCoordinate = 32767;

const QString kNetwork = QStringLiteral("Network");

bool SameText(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Either setting is enough to permit the connection. Both default to false, and without a settings
// store the answer is no, so the user has to agree in VersionCheck_Start or have switched it on.
bool NetworkAllowed() {
    if (!Tools.Settings) return false;
    return Tools.Settings->GetData(kNetwork, QStringLiteral("Settings"), QStringLiteral("Enabled"), false) ||
           Tools.Settings->GetData(kNetwork, QStringLiteral("Features"), QStringLiteral("VersionChecks"),
                                   false);
}

void FlushSettings() {
    if (Tools.Settings) Tools.Settings->FlushCaches();
}

// The formatted text of a block: rich text whose pictures and links are
// never fetched, so a reply cannot make the program read a file.
// (The document itself would read a local file that its view did not
// supply, so both refuse.)
class TNoResourceDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

class TFormatLabel final : public QTextBrowser {
public:
    explicit TFormatLabel(QWidget* Parent) : QTextBrowser(Parent) {
        // The document has the label as its parent and is deleted with it. Links are switched off
        // as well, so a click in the reply's rich text leads nowhere.
        setDocument(new TNoResourceDocument(this));
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// A label that acts on a click of the left button.
class TLinkLabel final : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    // The release must fall inside the label, so dragging off it before letting go cancels the
    // click. OnClick runs before the base handler, which still uses this label, so the callback
    // must not delete it.
    void mouseReleaseEvent(QMouseEvent* Event) override {
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
            OnClick();
        QLabel::mouseReleaseEvent(Event);
    }
};

QImage GlobePicture() {
    QImage picture(48, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x3A, 0x7B, 0xD5));
    painter.setPen(QPen(QColor(0x1E, 0x4E, 0x9A), 1.5));
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xE8, 0xF0, 0xFF), 1.2));
    painter.drawEllipse(QRectF(14, 4, 20, 40));
    painter.drawLine(QPointF(4, 24), QPointF(44, 24));
    painter.drawLine(QPointF(8, 14), QPointF(40, 14));
    painter.drawLine(QPointF(8, 34), QPointF(40, 34));
    return picture;
}

// The working panel's sign: a ring with one bright arc.
QImage BusyPicture() {
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xC8, 0xD8, 0xF0), 3));
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    painter.setPen(QPen(QColor(0x3A, 0x7B, 0xD5), 3));
    // Qt counts arc angles in sixteenths of a degree: the arc starts at 90 degrees, the top of the
    // ring, and runs 100 degrees counter-clockwise.
    painter.drawArc(QRectF(3, 3, 18, 18), 90 * 16, 100 * 16);
    return picture;
}

THalvixPanel* NewPanel(const QString& Name, QWidget* Parent) {
    auto* panel = Named(new THalvixPanel(Parent), Name);
    panel->SetCaption(QString());
    return panel;
}

QPlainTextEdit* NewMemo(const QString& Name, QWidget* Parent) {
    auto* memo = Named(new QPlainTextEdit(Parent), Name);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

// A number of the number rule: the value without its signs as a whole
// number, or nothing for a text that is none or is too large.
bool RuleNumber(QString Value, qint64& Number) {
    // Signs are stripped wherever they stand, so "+50" and "-50" both give 50; ApplyNumberRule
    // looks at the original text again to learn the direction. On failure Number keeps its former
    // value.
    Value.remove(u'+').remove(u'-');
    bool ok = false;
    const qint64 n = Value.trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > kMaxCoordinate) return false;
    Number = n;
    return true;
}

// Applies the number rule to Current; false when nothing is to change.
bool ApplyNumberRule(const QString& Value, int Current, bool IsSize, int& Result) {
    // A plain number is absolute, a signed one is relative to Current. With Current 90, "200"
    // gives 200, "+50" gives 140 and "-20" gives 70. A negative position can therefore be reached
    // by subtraction but not written directly. If both signs occur, the plus decides.
    qint64 n = 0;
    if (!RuleNumber(Value, n)) return false;
    qint64 r = Value.contains(u'+') ? qint64(Current) + n : Value.contains(u'-') ? qint64(Current) - n : n;
    // The sum is formed in 64 bits and tested before it is narrowed to int. A size may not drop
    // below zero: 90 with "-100" would be -10 and is refused, while the same result is accepted
    // for a position.
    if (r > kMaxCoordinate || r < -kMaxCoordinate || (IsSize && r < 0)) return false;
    Result = int(r);
    return true;
}

// "TranslationInfo" values of a language file: the comment dropped, trimmed.
QString LanguageFileValue(const TTranslationFileReader& Reader, const QString& Name) {
    return RemoveComment(Reader.Read(QStringLiteral("TranslationInfo"), Name)).trimmed();
}

// A version of a language file as a number; false for a text that is none.
bool LanguageVersionNumber(QString Text, float& Number) {
    // Accepts a decimal comma and stray blanks, so "1, 5" reads as 1.5. A text with two dots such
    // as "1.2.3" is no number and fails.
    Text.remove(u' ');
    Text = Text.trimmed();
    Text.replace(u',', u'.');
    bool ok = false;
    Number = Text.toFloat(&ok);
    return ok;
}

}  // namespace

void RegisterInternetUpdateForm() {
    // Hands over a factory instead of a window, so nothing is built at registration time.
    xf2_RegisterForm(kInternetUpdateFormNumber, [] { return new TInternetUpdateForm(); });
}

// --- Construction -------------------------------------------------------------

TInternetUpdateForm::TInternetUpdateForm(QWidget* Parent) : TXForm(Parent) {
    setObjectName(QStringLiteral("InternetUpdateForm"));
    setWindowTitle(QStringLiteral("Check for updates..."));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(130, 23);
    InternetUpdateForm = this;
    // The controls must exist before the handlers are set and before FormCreate runs, because
    // those reach straight into them without null tests.
    BuildControls();
    SetStatusBarVisible(false);
    OnShow = [this](TXForm*) { FormShow(); };
    OnAfterShow = [this](TXForm*) { XFormAfterShow(); };
    OnResize = [this](TXForm*) { FormResize(); };
    // Created once, here: the base's later creation step would reset a reply already handled.
    FormCreate();
}

TInternetUpdateForm::~TInternetUpdateForm() {
    // The check in flight goes on alone; its reply finds no window.
    RetireUpdateChecker(std::move(FProgramUpdateChecker));
    FreeEndedUpdateCheckers();
    // The timers are made without a parent, so they are deleted by hand. Their callbacks hold this
    // window's pointer and must not outlive it.
    delete ShowMessageTimer;
    delete DoCheckLaterTimer;
    // Another instance may have taken over the global pointer since; in that case it must stay as
    // it is.
    if (InternetUpdateForm == this) InternetUpdateForm = nullptr;
}

// Creates the controls with parents, so Qt deletes them with the window. Most positions are left
// to FormResize and UpdateDynamicContent; only the fixed contents of the top panel get their
// geometry here. The names given matter, because a reply addresses controls by object name in
// HandleSingleFormModification.
void TInternetUpdateForm::BuildControls() {
    TopPanel = NewPanel(QStringLiteral("TopPanel"), this);
    TopPanel->SetColor(clWhite);
    KuvaTaustaPanel = Named(new QWidget(TopPanel), QStringLiteral("KuvaTaustaPanel"));
    KuvaTaustaPanel->setGeometry(8, 8, 56, 56);
    imgGlobe = Named(new QLabel(KuvaTaustaPanel), QStringLiteral("imgGlobe"));
    imgGlobe->setPixmap(QPixmap::fromImage(GlobePicture()));
    imgGlobe->setGeometry(4, 4, 48, 48);
    Label1 = Named(new QLabel(QStringLiteral("Version you are currently using:"), TopPanel),
                   QStringLiteral("Label1"));
    Label1->setGeometry(72, 8, 200, 16);
    edtCurVersion = Named(new QLineEdit(TopPanel), QStringLiteral("edtCurVersion"));
    edtCurVersion->setReadOnly(true);
    edtCurVersion->setGeometry(72, 25, 130, 21);
    Label2 = Named(new QLabel(QStringLiteral("Latest version:"), TopPanel), QStringLiteral("Label2"));
    Label2->setGeometry(72, 50, 200, 16);
    edtLatestVersion = Named(new QLineEdit(TopPanel), QStringLiteral("edtLatestVersion"));
    edtLatestVersion->setReadOnly(true);
    edtLatestVersion->setGeometry(72, 67, 130, 21);
    btnDownload = Named(new QPushButton(QStringLiteral("Download latest version"), TopPanel),
                        QStringLiteral("btnDownload"));
    btnDownload->setGeometry(208, 65, 146, 25);
    auto* link = Named(new TLinkLabel(QStringLiteral("See what's new..."), TopPanel),
                       QStringLiteral("lblSeeChangeLog"));
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link->setCursor(Qt::PointingHandCursor);
    // A style sheet, so that the window's look (fonts, palettes) keeps the link blue.
    link->setStyleSheet(QStringLiteral("QLabel { color: #0000FF; }"));
    link->OnClick = [this] { lblSeeChangeLogClick(); };
    lblSeeChangeLog = link;
    SetControlAlign(lblSeeChangeLog, alBottom);

    GUIPanelVList1 = Named(new QWidget(this), QStringLiteral("GUIPanelVList1"));
    gbUpdateInfo = Named(new THXGroupBox(GUIPanelVList1), QStringLiteral("gbUpdateInfo"));
    gbUpdateInfo->SetCaption(QStringLiteral("Update information"));
    GUIPanelVList2 = Named(new QWidget(GUIPanelVList1), QStringLiteral("GUIPanelVList2"));
    SetControlTag(GUIPanelVList2, 1);
    memUpdateInfo = NewMemo(QStringLiteral("memUpdateInfo"), GUIPanelVList2);
    Memo = NewMemo(QStringLiteral("Memo"), GUIPanelVList2);
    SetControlTag(Memo, 4);
    FormatLabel = Named(new TFormatLabel(GUIPanelVList2), QStringLiteral("FormatLabel"));
    FormatLabel->setFrameShape(QFrame::NoFrame);
    FormatLabel->setLineWrapMode(QTextEdit::WidgetWidth);

    WorkingAbortPanel = NewPanel(QStringLiteral("WorkingAbortPanel"), this);
    WorkingAbortPanel->SetColor(clWhite);
    lblWorking = Named(new QLabel(QStringLiteral("Loading data. This might take a moment. Please wait..."),
                                  WorkingAbortPanel),
                       QStringLiteral("lblWorking"));
    lblWorking->setWordWrap(true);
    imgBusy = Named(new QLabel(WorkingAbortPanel), QStringLiteral("imgBusy"));
    imgBusy->setPixmap(QPixmap::fromImage(BusyPicture()));
    AbortBtn = Named(new QPushButton(QStringLiteral("Abort"), WorkingAbortPanel), QStringLiteral("AbortBtn"));
    WorkingAbortPanel->hide();

    ButtonPanel = NewPanel(QStringLiteral("ButtonPanel"), this);
    ButtonPanel2 = Named(new QWidget(ButtonPanel), QStringLiteral("ButtonPanel2"));
    CloseBtn = Named(new QPushButton(QStringLiteral("Close"), ButtonPanel2), QStringLiteral("CloseBtn"));

    // The first timer is a one-shot: its handler switches it off at once. The second ticks once a
    // second and polls until an automatic check may run.
    ShowMessageTimer = new TTimer();
    ShowMessageTimer->SetInterval(1000);
    ShowMessageTimer->OnTimer = [this](TTimer*) { ShowMessageTimerTimer(); };
    DoCheckLaterTimer = new TTimer();
    DoCheckLaterTimer->SetInterval(1000);
    DoCheckLaterTimer->OnTimer = [this](TTimer*) { DoCheckLaterTimerTimer(); };

    PopupMenu1 = Named(new QMenu(this), QStringLiteral("PopupMenu1"));
    const char* const samples[] = {"Sample: no newer version", "Sample: newer version",
                                   "Sample: newer version with messages", "Sample: layout changes"};
    // The index is captured by value and passed on to SampleReply, so the order of the texts must
    // agree with the case numbers there.
    for (int i = 0; i < 4; ++i)
        connect(PopupMenu1->addAction(QString::fromLatin1(samples[i])), &QAction::triggered, this,
                [this, i] { RunSample(i); });

    connect(btnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });
    connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
}

void TInternetUpdateForm::FormCreate() {
    InitValues(false);
    // The sample menu can be reached by a right click on the globe only in these two modes;
    // otherwise the menu exists without a way to open it.
    if (Env.DevelopMode || Env.DebugMode) {
        imgGlobe->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(imgGlobe, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& At) { PopupMenu1->popup(imgGlobe->mapToGlobal(At)); });
    }
    resize(kClientWidth, height());
    InitGUI();
    UpdateDynamicContent();
}

void TInternetUpdateForm::FormShow() {
    SetFocusEx(edtCurVersion);
    UpdateDynamicContent();
}

// Each showing starts a fresh check by hand. VersionCheck_Start(false) also resets FAutoCheckCall,
// without which the layout call afterwards could be skipped. If the user refuses the connection,
// the window is already closed when the last line runs.
void TInternetUpdateForm::XFormAfterShow() {
    UpdateDynamicContent();
    edtLatestVersion->setText(L.NA);
    VersionCheck_Start(false);
    UpdateDynamicContent();
}

// Places the panels from the present window size alone and changes no window size itself, so
// UpdateDynamicContent can call it freely. At a width of 360 the close button's panel starts at
// 264, and the working panel is 340 wide.
void TInternetUpdateForm::FormResize() {
    const int client = ClientHeight();
    TopPanel->setGeometry(0, 0, width(), kTopPanelHeight);
    lblSeeChangeLog->setGeometry(8, kTopPanelHeight - 20, width() - 16, 16);
    ButtonPanel->setGeometry(0, client - kButtonPanelHeight, width(), kButtonPanelHeight);
    ButtonPanel2->setGeometry(width() - 96, 6, 88, 28);
    CloseBtn->setGeometry(0, 0, 88, 28);
    // The working panel covers the room between the top and the buttons.
    WorkingAbortPanel->setGeometry(10, kTopPanelHeight + 5, width() - 20,
                                   std::max(60, client - kTopPanelHeight - kButtonPanelHeight - 10));
    imgBusy->setGeometry(10, 14, 24, 24);
    lblWorking->setGeometry(42, 10, WorkingAbortPanel->width() - 52, 34);
    // Centred in the working panel: with a panel width of 340 the button starts at (340 - 88) / 2
    // = 126. The panel's own geometry must be set before this.
    AbortBtn->setGeometry((WorkingAbortPanel->width() - 88) / 2, WorkingAbortPanel->height() - 34, 88, 26);
}

void TInternetUpdateForm::CloseWindow() {
    close();
    // The shared close query refuses a close just after the showing; an
    // answer given at once (a remembered one) must close the window all the same.
    if (isVisible()) hide();
}

void TInternetUpdateForm::ProcessMessages() {
    SmartUpdate();
}

// --- Values and controls -------------------------------------------------------

void TInternetUpdateForm::InitValues(bool DontInitLinks) {
    // The download address survives when DontInitLinks is set, because the download button stays
    // on screen after ShowMessageTimerTimer has taken the messages and still needs its target.
    if (!DontInitLinks) FDownloadLink.clear();
    FPopupMessage.clear();
    FMessageLogError.clear();
    FmessageLogInfo.clear();
    FChangeLogURL_Simple.clear();
    FChangeLogURL_Full.clear();
    FAutoOpenURL2.clear();
    FFormModifications.clear();
}

void TInternetUpdateForm::InitGUI() {
    // This text is more than display: ParseVersionData and AnalyzeVersionData read it back as the
    // running version for the mask and the comparison.
    edtCurVersion->setText(Product.Version);
    edtLatestVersion->setText(L.NA);
    edtLatestVersion->setPalette(QApplication::palette(edtLatestVersion));
    gbUpdateInfo->hide();
    btnDownload->hide();
    lblSeeChangeLog->hide();
    // An earlier layout pass or a form modification may have enlarged the text boxes; without this
    // reset the next result would start from those heights.
    for (QWidget* text : {static_cast<QWidget*>(memUpdateInfo), static_cast<QWidget*>(Memo),
                          static_cast<QWidget*>(FormatLabel)})
        text->resize(text->width(), kTextHeight);
    memUpdateInfo->clear();
    Memo->clear();
    FormatLabel->clear();
    FormatLabel->setToolTip(QString());
    // The state before a result: the information text is the one box on view, the other two wait
    // until a reply fills them.
    memUpdateInfo->show();
    Memo->hide();
    FormatLabel->hide();
}

// --- The check -------------------------------------------------------------------

void TInternetUpdateForm::VersionCheck_Start(bool AutoCheckCall) {
    WorkingAbortPanel->hide();
    InitValues(false);
    // Opens the gate in VersionCheck_Done for the one reply of this check.
    FVersionCheck_Done = false;
    FAutoCheckCall = AutoCheckCall;
    gbUpdateInfo->hide();
    // An automatic check that may not run now is not dropped: the timer tries again each second.
    // Nothing is asked of the user on this path.
    if (AutoCheckCall) {
        if (!CanDoAutomaticCheck()) {
            DoCheckLaterTimer->SetEnabled(true);
            return;
        }
    } else if (!NetworkAllowed()) {
        // A missing message manager counts as a refusal, so no connection is made without either a
        // setting or an answer.
        const int answer = Tools.MsgManager
                               ? Tools.MsgManager->ShowConfirmation(this, L.Confirmations[54], false, true)
                               : IDNO;
        if (answer != IDYES) {
            if (isVisible()) CloseWindow();
            return;
        }
    }
    // From here on the check really runs. The panel is raised because it shares its area with the
    // result list, and the layout is redone before the messages are processed so that the room for
    // it is there.
    WorkingAbortPanel->show();
    WorkingAbortPanel->raise();
    UpdateDynamicContent();
    ProcessMessages();
    // A check still running is given up: it ends on its own, unheard.
    RetireUpdateChecker(std::move(FProgramUpdateChecker));
    FProgramUpdateChecker = std::make_unique<TProgramUpdateChecker>(kUpdateProductCode);
    // The callback has to be in place before Start, otherwise a quick reply would have no
    // receiver.
    FProgramUpdateChecker->OnDone = [this](const QString& Reply) { VersionCheck_Done(Reply); };
    FProgramUpdateChecker->Start();
}

bool TInternetUpdateForm::CanDoAutomaticCheck() const {
    // A visible window rules the automatic check out, since the user then has a check of their own
    // on screen. VersionCheck_Done asks the same question again, as the answer can change while
    // the reply is on its way.
    return Env.RunTimeMode == rtmNormal && !ApplicationTerminating() && !isVisible() && !Env.DevelopMode &&
           NetworkAllowed();
}

void TInternetUpdateForm::DoCheckLaterTimerTimer() {
    ++DoCheckLaterTimerTag;
    // Ticks 1 to 10 may start the check; the eleventh fails this test and ends the polling. The
    // count is not set back here, so a later round of polling goes on from where it stood.
    if (DoCheckLaterTimerTag <= 10 && Env.RunTimeMode != rtmTerminated) {
        if (CanDoAutomaticCheck()) {
            // Switched off before the start, not after: VersionCheck_Start may switch the timer on
            // again when the conditions have changed, and that must not be undone.
            DoCheckLaterTimer->SetEnabled(false);
            VersionCheck_Start(true);
        }
        return;
    }
    DoCheckLaterTimer->SetEnabled(false);
}

void TInternetUpdateForm::VersionCheck_Done(const QString& VersionData) {
    // Guards against a second reply for the same check. The flag is set before any messages are
    // processed, because those could lead back here.
    if (FVersionCheck_Done) return;
    FVersionCheck_Done = true;
    // If the window was opened or the program began to end meanwhile, the automatic reply is
    // dropped whole, and no check date is stored.
    if (FAutoCheckCall && !CanDoAutomaticCheck()) return;
    WorkingAbortPanel->hide();
    ProcessMessages();
    QString newVersion;
    bool doMessage = false;
    ParseVersionData(VersionData, newVersion, doMessage);
    if (FAutoCheckCall) {
        // A newer version without any text is put to the user as a plain question. With a text,
        // the branch below opens the window unasked, so that the text can be read. If nothing is
        // newer, AnalyzeVersionData has cleared doMessage and neither branch runs.
        if (!newVersion.isEmpty() && !doMessage) {
            const int answer =
                Tools.MsgManager
                    ? Tools.MsgManager->ShowConfirmation(
                          VexloForm, InsertData(L.Infos[39], QStringList{Product.Version, newVersion}), false,
                          true)
                    : IDNO;
            if (answer == IDYES) {
                // The window is not shown from here: the main form's timer does it after this call
                // chain has ended.
                if (VexloForm) VexloForm->ShowVersionUpdateFormTimer->SetEnabled(true);
                close();
                ProcessMessages();
            } else if (Tools.Settings) {
                // A refusal leaves its date behind, separately from the date of the check.
                Tools.Settings->AddData(QStringLiteral("VersionUpdate"), QStringLiteral("LastPrompt"),
                                        QStringLiteral("Date"), Now());
            }
        } else if (doMessage) {
            if (VexloForm) VexloForm->ShowVersionUpdateFormTimer->SetEnabled(true);
            close();
            ProcessMessages();
        }
    }
    // Stored for an empty or unfitting reply as well, so the date tells when a reply was last
    // handled, not when one was useful.
    if (Tools.Settings)
        Tools.Settings->AddData(QStringLiteral("VersionUpdate"), QStringLiteral("LastCheck"),
                                QStringLiteral("Date"), Now());
    FlushSettings();
    UpdateDynamicContent();
}

// --- The reply -------------------------------------------------------------------

QString TInternetUpdateForm::ExtractValue(const QString& ValueName, const QString& Data) {
    // Finds name="value" in the text, ignoring case. Each hit of the name is tested and rejected
    // ones are passed over, so a name may also turn up inside other names. The result is empty
    // both for an absent value and for an empty one; callers cannot tell these apart.
    if (ValueName.isEmpty()) return QString();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Data.indexOf(ValueName, from, Qt::CaseInsensitive);
        if (at < 0) return QString();
        // Moved on by one before the tests, so that each "continue" makes progress instead of
        // finding the same hit again.
        from = at + 1;
        // A name is a whole word: "info" is not the end of "popup_info".
        if (at > 0) {
            const QChar before = Data[at - 1];
            if (before.isLetterOrNumber() || before == u'_') continue;
        }
        qsizetype p = at + ValueName.size();
        while (p < Data.size() && Data[p].isSpace()) ++p;
        // Requiring '=' right after the name, apart from blanks, keeps longer names out: a search
        // for "popup_info" passes over "popup_info2" because a '2' follows.
        if (p >= Data.size() || Data[p] != u'=') continue;
        const qsizetype open = Data.indexOf(u'"', p + 1);
        if (open < 0) return QString();
        // The value ends at the next quotation mark, so it cannot contain one itself. Texts that
        // are HTML-decoded can carry it as an entity; raw values such as format_label have to do
        // without.
        const qsizetype close = Data.indexOf(u'"', open + 1);
        if (close < 0) return QString();
        return Data.mid(open + 1, close - open - 1).trimmed();
    }
}

void TInternetUpdateForm::ParseVersionData(const QString& Data, QString& NewVersionString, bool& DoMessage) {
    NewVersionString.clear();
    DoMessage = false;
    // Must come first: it clears the last result and writes the version text that the next line
    // reads.
    InitGUI();
    const QString current = edtCurVersion->text();
    QString bestBlock;
    // Position of the last character dealt with. The search starts one behind it, so -1 makes the
    // first search begin at 0.
    qsizetype pos = -1;
    for (int round = 0; round < kMaxBlocks; ++round) {
        const qsizetype lt = Data.indexOf(u'<', pos + 1);
        if (lt < 0) break;
        pos = lt;
        // Cuts the mask out of the opening tag. For <version mask="x">syntax="1.1" the window
        // begins with version mask="x">, the first quotation mark is at 13, the tail starts at 14
        // with x">, so end is 1 and the mask is "x". The tail holds 20 characters, so a mask of
        // more than 18 is not recognised.
        const QString window = Data.mid(lt + 1, 100);
        const qsizetype quote = window.indexOf(u'"');
        const qsizetype start = quote < 0 ? 0 : quote + 1;
        const QString tail = window.mid(start, 20);
        const qsizetype end = tail.indexOf(QLatin1String("\">"));
        // The tag is no opening with a mask. Just this '<' is passed over, and the search goes on
        // with the next one.
        if (end < 0) continue;
        const QString mask = tail.left(end);
        if (!MatchesVersionMask(mask, current)) continue;
        const qsizetype blockStart =
            Data.indexOf(QLatin1String("<version"), std::max<qsizetype>(0, lt - 1), Qt::CaseInsensitive);
        if (blockStart < 0) break;
        const qsizetype blockEnd = Data.indexOf(QLatin1String("</version>"), blockStart, Qt::CaseInsensitive);
        // A block without its end is not used, and the search stops. A fitting block found earlier
        // still counts.
        if (blockEnd < 0) break;
        const qsizetype after = blockEnd + 10;
        const QString block = Data.mid(blockStart, after - blockStart);
        // Jumps behind the whole block, where 10 is the length of the closing tag, so that tags
        // inside its values, as in form_modification, are not taken for masks.
        pos = after - 1;
        // Blocks in another syntax are passed over even when their mask fits.
        if (ExtractValue(QStringLiteral("syntax"), block) != QLatin1String("1.1")) continue;
        bestBlock = block;
        // A mask without an 'x' names one exact version and ends the search. One with an 'x' is
        // kept for now, and a later fitting block replaces it. For version 1.2, a block "x"
        // followed by a block "1.2" therefore yields the second.
        if (!mask.contains(u'x', Qt::CaseInsensitive)) break;
    }
    if (!bestBlock.isEmpty()) AnalyzeVersionData(bestBlock, NewVersionString, DoMessage);
    UpdateDynamicContent();
}

// Reads the values first, then compares versions, then decides what is visible. Some values act at
// once, whether or not the version is newer: popup_warning2, popup_info2, the ignore list, the
// bottom panel and the language files. The stored messages wait for the timer, which is started
// for a newer version.
void TInternetUpdateForm::AnalyzeVersionData(const QString& Data, QString& NewVersionString,
                                             bool& DoMessage) {
    const auto value = [&Data](const char* Name) { return ExtractValue(QString::fromLatin1(Name), Data); };
    const auto decoded = [&value](const char* Name) { return HTMLDecode(value(Name)); };
    QString v;
    // The search passes over the "ver" in the tag <version itself, as an 's' follows there and not
    // '='.
    const QString version = value("ver");
    const bool uninstall = value("uninstall") == QLatin1String("1");
    if (!(v = decoded("popup_warning")).isEmpty()) FMessageLogError = v, DoMessage = true;
    if (!(v = decoded("popup_info")).isEmpty()) FmessageLogInfo = v, DoMessage = true;
    if (!(v = value("download_link")).isEmpty()) FDownloadLink = v;
    if (!(v = decoded("info_text")).isEmpty()) Memo->setPlainText(v), DoMessage = true;
    if (!(v = decoded("msg_info")).isEmpty()) FPopupMessage = v, DoMessage = true;
    if (!(v = decoded("popup_warning2")).isEmpty() && Tools.MsgManager)
        Tools.MsgManager->ShowErrorMessage(VexloForm, v);
    if (!(v = decoded("popup_info2")).isEmpty() && Tools.MsgManager)
        Tools.MsgManager->ShowInfoMessage(VexloForm, v);
    if (!(v = decoded("global_ignorelist_add")).isEmpty()) GlobalIgnoreListAdd(v);
    // Both forms are handed over because an entry may stand in the list either as sent or decoded.
    if (!(v = value("global_ignorelist_remove")).isEmpty()) GlobalIgnoreListRemove(v, HTMLDecode(v));
    const QString bottomText = decoded("bottom_panel_text"), bottomHtml = value("bottom_panel_text_html");
    // The HTML text comes second, so it wins when a reply gives both.
    for (const QString& text : {bottomText, bottomHtml})
        if (!text.isEmpty() && VexloForm && VexloForm->lblBottomPanel) {
            VexloForm->lblBottomPanel->setText(text);
            VexloForm->lblBottomPanel->show();
        }
    if (!(v = value("change_log_url_simple")).isEmpty()) FChangeLogURL_Simple = v;
    if (!(v = value("change_log_url_full")).isEmpty()) FChangeLogURL_Full = v;
    if (!(v = value("auto_open_url2")).isEmpty()) FAutoOpenURL2 = v;
    // Appended, not assigned, so changes left from an earlier reply stay in force until InitValues
    // clears them.
    if (!(v = value("form_modification")).isEmpty()) FFormModifications += v;
    if (!(v = value("format_label")).isEmpty()) FormatLabel->setHtml(v), DoMessage = true;

    const QString current = edtCurVersion->text();
    edtLatestVersion->setText(version);
    // An offer older than the running version is not shown as the latest: running 5.2 with "5.1"
    // offered displays 5.2, and the comparison below then finds nothing newer. Develop mode shows
    // the offer as it came.
    if (!Env.DevelopMode && IsNewerVersion(current, version)) edtLatestVersion->setText(current);
    const bool newer = IsNewerVersion(edtLatestVersion->text(), current);
    if (newer) {
        NewVersionString = edtLatestVersion->text();
        memUpdateInfo->setPlainText(L.InternetUpdate[2] + u'\n' + u'\n' +
                                    (uninstall ? L.InternetUpdate[4] : L.InternetUpdate[5]));
    } else {
        memUpdateInfo->setPlainText(L.InternetUpdate[1]);
        // Takes back what the texts above set, so an automatic check stays silent when there is
        // nothing to update to.
        DoMessage = false;
    }
    gbUpdateInfo->show();
    if (newer) {
        Memo->setVisible(!Memo->toPlainText().isEmpty());
        FormatLabel->setVisible(!FormatLabel->toPlainText().isEmpty());
        btnDownload->setVisible(!FDownloadLink.isEmpty());
        // The simple address merely decides whether the link appears; a click opens the full one.
        // That is why a plain "1" is enough for it in SampleReply.
        lblSeeChangeLog->setVisible(!FChangeLogURL_Simple.isEmpty());
        ShowMessageTimer->SetEnabled(true);
    }
    // Runs after the controls are set, since it may download files before it returns.
    DoLanguageUpdates(Data);
}

// --- The global ignore list ---------------------------------------------------------

void TInternetUpdateForm::GlobalIgnoreListAdd(const QString& Value) {
    if (!Tools.Settings) return;
    const QString section = QStringLiteral("GlobalIgnoreList");
    TStringList list;
    // Loads the stored list, adds the value as one entry, filters, saves, and then passes the
    // result to the lists in use, so that the change takes effect without a restart.
    Tools.Settings->SetStrings(section, section, nullptr, list);
    list.Add(Value);
    DirListFilter(&list);
    Tools.Settings->AddData(section, section, list);
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->SetData(&list, false);
    if (GlobalVars.GlobalIgnoreListEM) GlobalVars.GlobalIgnoreListEM->SetData(&list, false);
    FlushSettings();
}

// Deletes at most one entry for each of the two texts. If both are the same, the second pass can
// take away a duplicate. Comparison ignores case, and a text that is not in the list changes
// nothing.
void TInternetUpdateForm::GlobalIgnoreListRemove(const QString& Raw, const QString& Decoded) {
    if (!Tools.Settings) return;
    const QString section = QStringLiteral("GlobalIgnoreList");
    TStringList list;
    Tools.Settings->SetStrings(section, section, nullptr, list);
    for (const QString& text : {Raw, Decoded})
        for (int i = 0; i < list.Count(); ++i)
            if (SameText(list.Strings(i), text)) {
                // Deleting shifts the later entries down, so the inner loop ends here instead of
                // going on with a stale index.
                list.Delete(i);
                break;
            }
    DirListFilter(&list);
    Tools.Settings->AddData(section, section, list);
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->SetData(&list, false);
    FlushSettings();
}

// --- Messages and addresses -----------------------------------------------------------

void TInternetUpdateForm::ShowMessageTimerTimer() {
    ShowMessageTimer->SetEnabled(false);
    // Taken first: a message box or a flush lets other work run meanwhile.
    const QString popup = FPopupMessage, error = FMessageLogError, info = FmessageLogInfo,
                  address = FAutoOpenURL2;
    // Cleared before the first box opens, so a reply or tick handled meanwhile does not show the
    // same messages twice.
    InitValues(true);
    if (!popup.isEmpty()) MessageBoxW(0, popup, windowTitle(), MB_OK);
    if (!error.isEmpty() && Tools.MsgManager) {
        // After an automatic check the window may still be hidden, and it is to be on screen as
        // the owner of the box.
        show();
        Tools.MsgManager->ShowErrorMessage(this, error);
    }
    if (!info.isEmpty() && Tools.MsgManager) {
        show();
        Tools.MsgManager->ShowInfoMessage(this, info);
    }
    if (!address.isEmpty() && Tools.Settings) {
        // Rounded to the nearest whole number: 45000.4 gives 45000, but 45000.6 gives 45001. The
        // number is compared for inequality only, so a clock set back also counts as another day.
        const int day = int(std::llround(Now()));
        if (day != Tools.Settings->GetData(QStringLiteral("Misc"), QStringLiteral("AutoOpen"),
                                           QStringLiteral("URL"), 0)) {
            // Stored and flushed before the address is opened. The entry does not hold the
            // address, so a second, different address with the same day number is not opened
            // either.
            Tools.Settings->AddData(QStringLiteral("Misc"), QStringLiteral("AutoOpen"), QStringLiteral("URL"),
                                    day);
            FlushSettings();
            OpenWebAddress(address);
        }
    }
}

// Opens a web address in the shell's default handler. Other schemes and plain paths are refused,
// because the shell's "open" would start programs and files just as readily. True means the
// address was handed over, not that a page appeared.
bool TInternetUpdateForm::OpenWebAddress(const QString& Url) {
    const QString url = Url.trimmed();
    qsizetype hostStart = 0;
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        hostStart = 7;
    else if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        hostStart = 8;
    else
        return false;
    // A host must follow, and the address is one line of visible characters.
    if (url.size() <= hostStart || url[hostStart] == u'/') return false;
    // Outer blanks were trimmed above, so this catches blanks and control characters within the
    // address.
    for (QChar c : url)
        if (c.unicode() <= 32 || c.unicode() == 127) return false;
    ShellExecuteW(0, QStringLiteral("open"), url, QString(), QString(), SW_SHOWNORMAL);
    return true;
}

void TInternetUpdateForm::btnDownloadClick() {
    // An empty address fails the scheme test, so a click without one does nothing.
    OpenWebAddress(FDownloadLink);
}

void TInternetUpdateForm::lblSeeChangeLogClick() {
    OpenWebAddress(FChangeLogURL_Full);
}

void TInternetUpdateForm::AbortBtnClick() {
    WorkingAbortPanel->hide();
    xf2_CloseForm(kInternetUpdateFormNumber);
}

void TInternetUpdateForm::CloseBtnClick() {
    SetFocusEx(edtCurVersion);
    close();
}

// --- Layout ------------------------------------------------------------------------------

void TInternetUpdateForm::UpdateDynamicContent() {
    // While an automatic check runs behind a hidden window there is nothing to lay out, and the
    // reply's form changes stay unapplied until the window is shown.
    if (FAutoCheckCall && !isVisible()) return;
    const int left = 5;
    GUIPanelVList1->move(left, kTopPanelHeight + 5);
    // With a client width of 360 the box is 345 wide and the texts in it are 337.
    const int outer = kClientWidth - 2 * left - 5;
    const int inner = outer - 2 * 4;
    gbUpdateInfo->setGeometry(0, 0, outer, kBoxCaptionHeight);
    // Looks at the widgets' own hidden flags instead of isVisible(), which is false for every
    // child as long as the window is not shown; the sizes come out right before the first showing
    // too.
    const bool onlyInfo =
        memUpdateInfo->isVisibleTo(GUIPanelVList2) && Memo->isHidden() && FormatLabel->isHidden();
    // A box standing alone gets 120 instead of 90. The same goes for Memo or FormatLabel when the
    // other one is hidden; when both are shown, they keep the height they have.
    if (onlyInfo) memUpdateInfo->resize(inner, kSingleTextHeight);
    if (!Memo->isHidden() && FormatLabel->isHidden()) Memo->resize(inner, kSingleTextHeight);
    if (!FormatLabel->isHidden() && Memo->isHidden()) FormatLabel->resize(inner, kSingleTextHeight);
    GUIPanelVList2->setVisible(!gbUpdateInfo->isHidden());
    // The inner list: its children by tag (memUpdateInfo, FormatLabel, Memo), each as wide as the list.
    int y = 0;
    for (QWidget* child : {static_cast<QWidget*>(memUpdateInfo), static_cast<QWidget*>(FormatLabel),
                           static_cast<QWidget*>(Memo)}) {
        if (child->isHidden()) continue;
        child->setGeometry(0, y, inner, child->height());
        y += child->height() + 4;
    }
    // The last gap of 4 is taken off again; with no visible child y is 0, and max keeps the height
    // from becoming negative.
    GUIPanelVList2->setGeometry(4, kBoxCaptionHeight, inner, std::max(0, y - 4));
    int listHeight = gbUpdateInfo->isHidden() ? 0 : kBoxCaptionHeight + GUIPanelVList2->height() + 4;
    // While a check runs, the working panel has the room of a text box.
    if (!WorkingAbortPanel->isHidden()) listHeight = std::max(listHeight, kTextHeight);
    GUIPanelVList1->resize(outer, listHeight);
    resize(kClientWidth, height());
    // Example with the information text alone: its 120 make a list height of 30 + 120 + 4 = 154,
    // and the client height becomes 154 + 112 + 40 + 15 = 321.
    SetClientHeight(GUIPanelVList1->height() + kTopPanelHeight + kButtonPanelHeight + 15);
    FormResize();
    // A modification may itself call UpdateDynamicContent. The lock lets that inner call redo the
    // layout but not the modifications, which would otherwise recurse without end. Outside the
    // lock they are applied anew at each layout pass.
    if (!FHandleFormModificationLock) {
        FHandleFormModificationLock = true;
        HandleFormModification(FFormModifications);
        FHandleFormModificationLock = false;
        // A changed window size moves the bottom and the top panels along at once.
        FormResize();
    }
}

void TInternetUpdateForm::HandleFormModification(const QString& Data) {
    qsizetype from = 0;
    for (int round = 0; round < kMaxModifications; ++round) {
        // Data refers to FFormModifications itself. An InitValues entry empties it, after which
        // this search finds nothing and the remaining entries are dropped.
        const qsizetype open = Data.indexOf(u'<', from);
        if (open < 0) return;
        const qsizetype close = Data.indexOf(QLatin1String("/>"), open + 1);
        if (close < 0) return;
        const QString section = Data.mid(open + 1, close - open - 1).trimmed();
        // The section is a copy of its own, so it stays valid even if the entry clears the source
        // text.
        if (!section.isEmpty()) HandleSingleFormModification(section);
        from = close + 2;
    }
}

// Handles one entry: either one of three bare commands or a control and one parameter. From
// "name=memo height=+50" come the name "memo", the parameter "height" and the value "+50". The
// word before the first '=' is not checked, and a malformed entry is ignored without notice.
void TInternetUpdateForm::HandleSingleFormModification(const QString& Data) {
    if (SameText(Data, QLatin1String("InitGUI"))) return InitGUI();
    if (SameText(Data, QLatin1String("InitValues"))) return InitValues(false);
    if (SameText(Data, QLatin1String("UpdateDynamicContent"))) return UpdateDynamicContent();
    const qsizetype eq = Data.indexOf(u'=');
    if (eq < 0) return;
    const qsizetype blank = Data.indexOf(u' ', eq + 1);
    if (blank < 0) return;
    const QString name = Data.mid(eq + 1, blank - eq - 1).trimmed();
    const QString rest = Data.mid(blank + 1).trimmed();
    const qsizetype eq2 = rest.indexOf(u'=');
    if (eq2 < 0) return;
    const QString parameter = rest.left(eq2).trimmed().toLower();
    const QString value = rest.mid(eq2 + 1).trimmed();
    QWidget* target = nullptr;
    const bool isForm = SameText(name, QLatin1String("Form"));
    if (isForm) {
        target = this;
    } else {
        // Searches the whole tree below the window, not just direct children, and takes the first
        // name that agrees apart from case. An unknown name leaves the entry without effect.
        for (QWidget* child : findChildren<QWidget*>())
            if (SameText(child->objectName(), name)) {
                target = child;
                break;
            }
        if (!target) return;
    }
    int result = 0;
    if (parameter == QLatin1String("left")) {
        if (ApplyNumberRule(value, target->x(), false, result)) target->move(result, target->y());
    } else if (parameter == QLatin1String("top")) {
        if (ApplyNumberRule(value, target->y(), false, result)) target->move(target->x(), result);
    } else if (parameter == QLatin1String("width")) {
        if (ApplyNumberRule(value, target->width(), true, result)) target->resize(result, target->height());
    } else if (parameter == QLatin1String("height")) {
        // For the window itself, height means the client area, in line with SetClientHeight in
        // UpdateDynamicContent.
        if (isForm) {
            if (ApplyNumberRule(value, ClientHeight(), true, result)) SetClientHeight(result);
        } else if (ApplyNumberRule(value, target->height(), true, result)) {
            target->resize(target->width(), result);
        }
    } else if (isForm) {
        return;
    } else if (parameter == QLatin1String("custom")) {
        if (SameText(value, QLatin1String("BringToFront")))
            target->raise();
        else if (SameText(value, QLatin1String("SendToBack")))
            target->lower();
        else if (SameText(value, QLatin1String("SetFocus")))
            SetFocusEx(target);
    } else if (parameter == QLatin1String("visible")) {
        // Anything other than "true" counts as false, a misspelt value included.
        target->setVisible(SameText(value, QLatin1String("true")));
    } else if (parameter == QLatin1String("enabled")) {
        target->setEnabled(SameText(value, QLatin1String("true")));
    } else if (parameter == QLatin1String("align")) {
        static const struct {
            const char* Name;
            TAlign Align;
        } aligns[] = {{"alClient", alClient}, {"alNone", alNone}, {"alLeft", alLeft},
                      {"alRight", alRight},   {"alTop", alTop},   {"alBottom", alBottom}};
        // An unknown alignment name matches no entry and leaves the control as it was.
        for (const auto& a : aligns)
            if (SameText(value, QLatin1String(a.Name))) SetControlAlign(target, a.Align);
    }
}

// --- Language files ------------------------------------------------------------------------

void TInternetUpdateForm::DoLanguageUpdates(const QString& Data) {
    if (Tools.Settings && !Tools.Settings->GetData(kNetwork, QStringLiteral("Features"),
                                                   QStringLiteral("TransVersionChecks"), true))
        return;
    const QString folder = Env.AppDirs.AppDir + QStringLiteral("Languages\\");
    qsizetype from = 0;
    for (int round = 0; round < kMaxLanguageEntries; ++round) {
        const qsizetype at = Data.indexOf(QLatin1String("trans_"), from, Qt::CaseInsensitive);
        if (at < 0) return;
        const qsizetype eq = Data.indexOf(u'=', at);
        if (eq < 0) return;
        const QString name = Data.mid(at, eq - at).trimmed();
        const qsizetype open = Data.indexOf(u'"', eq);
        const qsizetype close = open < 0 ? -1 : Data.indexOf(u'"', open + 1);
        if (close < 0) return;
        const QString offered = Data.mid(open + 1, close - open - 1);
        // Set before the tests that follow, so each "continue" moves on to the next entry.
        from = close + 1;
        QString language = name;
        const qsizetype prefix = language.indexOf(QLatin1String("trans_"));
        if (prefix >= 0) language.remove(prefix, 6);
        language = language.toLower().trimmed();
        // The name becomes part of a file path and of a web address, so separators, drive colons
        // and parent steps are refused before either is built.
        if (language.isEmpty() || language.contains(u'\\') || language.contains(u'/') ||
            language.contains(u':') || language.contains(QLatin1String("..")))
            continue;
        const QString file = folder + language + QStringLiteral(".lng");
        // Only languages already present are renewed; a reply cannot add a new one.
        if (!SafeFileExists(file)) continue;
        TTranslationFileReader reader;
        if (!reader.LoadFromFile(file)) continue;
        // The file must name the same language inside as its file name says, or its version would
        // be compared with the wrong offer.
        if (LanguageFileValue(reader, QStringLiteral("Language")).toLower() != language) continue;
        QString installedText = LanguageFileValue(reader, QStringLiteral("Version"));
        // A file without a version counts as 0, so any positive offer is newer.
        if (installedText.isEmpty()) installedText = QStringLiteral("0");
        float installed = 0, offeredNumber = 0;
        // A version that is no number offers nothing.
        if (!LanguageVersionNumber(installedText, installed) ||
            !LanguageVersionNumber(offered, offeredNumber) || !(offeredNumber > installed))
            continue;
        QByteArray bytes;
        if (!DownloadURL_NOCache(
                WebServiceBase() + QStringLiteral("services/hx/trans/") + language + QStringLiteral(".lng"),
                bytes, kMaxLanguageFileSize))
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        // The decoded text serves for this length test alone, which turns away error pages and
        // cut-off downloads; the bytes go on unchanged.
        if (text.size() <= kMinLanguageText) continue;
        UpdateLanguageFile(language, file, bytes);
    }
}

bool TInternetUpdateForm::UpdateLanguageFile(const QString& Language, const QString& Target,
                                             const QByteArray& Bytes) {
    // The new file is checked where it lies beside the old one, under a name
    // no language list picks up, and only a good one replaces the old.
    // Each attempt has a name of its own: the validity check remembers its
    // answer by file name for the whole run.
    static int attempt = 0;
    // For finnish.lng the first attempt gives finnish.lng.1.download. The argument is filled into
    // the suffix before it is joined, so a percent sign in the path is not touched.
    const QString temporary = Target + QStringLiteral(".%1.download").arg(++attempt);
    if (!WriteWholeFileAtomic(temporary, Bytes)) {
        // A failed write may leave something behind under this name.
        DeleteFileW(temporary);
        return false;
    }
    bool good = IsValidTranslation(temporary, Env.TransRefProgDef, Env.TransRefProgVer, Env.TransRefLangVer);
    if (good) {
        TTranslationFileReader reader;
        // The downloaded file has to name the expected language too, not merely be a valid
        // translation of some kind.
        good = reader.LoadFromFile(temporary) &&
               LanguageFileValue(reader, QStringLiteral("Language")).toLower() == Language;
    }
    // The move is tried only for a file that passed the checks. If it fails, the old file stays
    // and the temporary one is removed below.
    if (good && MoveFileExW(temporary, Target, MOVEFILE_REPLACE_EXISTING)) {
        // The check ran under the temporary name, so its outcome is entered under the final name
        // here; an answer remembered for the old file would otherwise remain.
        GLOB_TI_IVT_Cache.Add(Target, 1);
        return true;
    }
    DeleteFileW(temporary);
    return false;
}

// --- The developer's test menu --------------------------------------------------------------

QString TInternetUpdateForm::SampleReply(int Item, const QString& CurrentVersion) {
    // Has the form ParseVersionData expects: a quoted mask closed by "> within reach, then the
    // syntax value it insists on.
    const QString head = QStringLiteral("<version mask=\"x\">syntax=\"1.1\" ");
    const QString tail = QStringLiteral("</version>");
    switch (Item) {
        case 0:
            // Offers the running version itself, so the comparison finds nothing newer.
            return head + QStringLiteral("ver=\"%1\"").arg(CurrentVersion) + tail;
        case 1:
            return head +
                   QStringLiteral(
                       "ver=\"99.0\" download_link=\"https://vexlo.invalid/download\" "
                       "change_log_url_simple=\"1\" change_log_url_full=\"https://vexlo.invalid/changes\"") +
                   tail;
        case 2:
            return head +
                   QStringLiteral(
                       "ver=\"99.0\" info_text=\"A sample information text.\" "
                       "popup_info=\"A sample information line.\" "
                       "download_link=\"https://vexlo.invalid/download\"") +
                   tail;
        // Takes item 3 and any number without a case of its own.
        default:
            return head +
                   QStringLiteral(
                       "ver=\"99.0\" info_text=\"Layout sample.\" "
                       "form_modification=\"<name=memo height=+50/><UpdateDynamicContent/>\"") +
                   tail;
    }
}

void TInternetUpdateForm::RunSample(int Item) {
    if (Env.DevelopMode) {
        // Changing the flags hides a window in Qt, hence the show() at the end of this block.
        setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
        TopPanel->SetColor(0xE0FFE0);
        ButtonPanel->SetColor(0xE0E0FF);
        show();
    }
    // The last check has closed the gate, and without this the sample would be ignored. The sample
    // then takes the same path as a real reply, which includes storing the date of the check.
    FVersionCheck_Done = false;
    VersionCheck_Done(SampleReply(Item, edtCurVersion->text()));
}
