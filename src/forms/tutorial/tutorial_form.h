#pragma once
// The tutorial (window 106), the first window of a new installation: the
// language page, two pages of tips, the newsletter page, and then the hand-
// over to the initial set-up (window 143), which analyses the machine and
// starts the program anew. On its way it guesses whether the user is a
// professional (a virtual machine, developer tools in the start menu or on
// the desktop) and stores the interface choice, the network features and the
// global ignore list of its pages that are never shown (5, 6 and 7).
//
// Pages: 1 language, 2 tips, 3 the last tip, 4 newsletter; Next from page 4
// hands over. Back returns one page, never from page 1. Main thread only.
#include <QString>
#include <QWidget>
#include <functional>

#include "core/xform.h"
#include "forms/initial_setup_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TFastStringList;
class TGUIPanelHList;
class TGUIPanelVList;
class THalvixPanel;
class THXSeparator;
class TTimer;

constexpr int kTutorialFormNumber = 106;
// The window the tutorial hands over to.
constexpr int kInitialSetupFormNumber = kInitialSetupWindowNumber;
void RegisterTutorialForm();

// The system access check the after-show step runs once the tutorial is past
// page 2, with the tutorial as the messages' owner; an exception from it is
// swallowed. The core's check unless a test sets another (empty: none).
std::function<void(QWidget* Form)>& TutorialAccessCheck();

// A picture drawn at its widget's size (the banner, the first page's picture
// and the working panel's sign); a click runs OnClick.
class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* Parent = nullptr);
    QImage Picture;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TTutorialForm : public TXForm {
    Q_OBJECT
public:
    explicit TTutorialForm(QWidget* Parent = nullptr);
    ~TTutorialForm() override;

    // ---- Event handlers
    void FormCreate();
    void FormShow();
    void XFormAfterShow();
    void FormHide();
    void FormResize();
    void FormKeyDown(int& Key);
    void BackBtnClick();
    void NextBtnClick();
    void EnablingTimerTimer();
    void TransListUpdaterTimerTimer();
    void ShowMessageTimerTimer();
    void TranslationListMouseUp();
    void TranslationListKeyUp();
    void edtEmailClick();
    void rdGUIsimpleKeyUp();
    void rdGUIsimpleMouseUp();
    void rdGUIadvancedKeyUp();
    void rdGUIadvancedMouseUp();

    // ---- Methods
    void UpdateStep();
    void UpdateDynamicContent();
    void UpdateLanguageList();
    void UpdateLanguageSelection();
    // The English name of the language of the machine's locale ("German
    // (Germany)"); empty when it cannot be had.
    void DetectSystemLanguage(QString& Result);
    // The first file of Dir (no sub-folders) whose Section / Name equals
    // Value, ignoring case; empty when none.
    void FindTranslation(const QString& Dir, const QString& Section, QString& Result, const QString& Value,
                         const QString& Name);
    void JoinNewsLetter();
    void AutoDetectGUIMode();
    // A name of the list contains one of the developer tools' words.
    static bool ContainsAdvancedApps(const TFastStringList& List);
    void SetupRadioButtons();
    void SetupFormSize();
    void UpdateLabelHeights();

    // The page of a step index (0 to 7).
    THalvixPanel* Page(int Index) const;

    // ---- Controls (object names as the translator finds them)
    TPictureBox* TopImage;
    QLabel *lblWelcome, *lblVersion;
    THalvixPanel *Step0Panel, *Step1Panel, *Step2Panel, *Step3Panel, *Step4Panel, *Step5Panel, *Step6Panel,
        *Step7Panel;
    // Page 0.
    TPictureBox* Step0Image;
    // Page 1, language.
    TGUIPanelVList* Step1List;
    QLabel* lblLanguageCaption;
    QListWidget* TranslationList;
    THalvixPanel* WorkingPanel;
    QLabel* WorkingInfoLbl;
    TPictureBox* imgAjaxLoader;
    QCheckBox* chkDeleteTranslations;
    // Page 2, tips.
    TGUIPanelVList* Step2List;
    QLabel *lblTipListCaption, *lblTipList, *lblTipBackupCaption, *lblTipBackup, *lblTipCloseCaption,
        *lblTipClose;
    // Page 3, the last tip.
    TGUIPanelVList* Step3List;
    QLabel *lblTip3Caption, *lblTip3;
    // Page 4, newsletter.
    TGUIPanelVList* Step4List;
    QLabel *lblNewslettersCaption, *lblNewslettersInfo;
    QLineEdit* edtEmail;
    QRadioButton* rdNewsletter;
    QLabel* lblNewsletterInfo;
    QRadioButton* rdAllEmails;
    QLabel *lblAllEmailsInfo, *lblPrivacy;
    // Page 5, interface.
    TGUIPanelVList* Step5List;
    QLabel* lblGUIQuestion;
    QRadioButton* rdGUIsimple;
    QLabel* lblGUIsimpleInfo;
    QRadioButton* rdGUIadvanced;
    QLabel* lblGUIadvancedInfo;
    // Page 6, network.
    TGUIPanelVList* Step6List;
    QLabel* lblNetworkInfo;
    QCheckBox *chkServer, *chkInternetUpdate, *chkAutoCheckLiveSupport;
    // Page 7, the global ignore list.
    TGUIPanelVList* Step7List;
    QLabel *lblGILCaption, *lblGILInfo;
    QPlainTextEdit* memGIL;
    // Around the pages.
    THXSeparator* Separator;
    THalvixPanel* ButtonPanel;
    QProgressBar* ProgressBar;
    TGUIPanelHList* ButtonPanel2;
    QPushButton *BackBtn, *NextBtn;
    TTimer *EnablingTimer, *TransListUpdaterTimer, *ShowMessageTimer;

    // ---- Fields
    bool FDeleteTranslations = false;
    bool FDeletionConfirmed = false;
    QString FEnterEmailString;
    QString FShowMessage;
    QString FLastMessage;
    bool FListClicked = false;
    int FStepIndex = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The program's own resizes (the registry's placing among them) lay the window out too.
    void resizeEvent(QResizeEvent* Event) override;

private:
    void BuildControls();
    void BuildLanguagePage();
    void BuildTipPages();
    void BuildNewsletterPage();
    void BuildHiddenPages();
    void BuildBottomPanel();
    void StoreGUIManual(const char* Value);
    // The buttons' row at the right of the bottom panel, as wide as its visible buttons.
    void PlaceButtonRow();
    bool EmailPromptShowing() const;
    bool FResizing = false;
};

extern TTutorialForm* TutorialForm;

// Whether the label's text, in its font, is at least as wide as the label.
bool IsLabelCaptionCut(QLabel* lbl);
// The largest font size (down to MinSize) at which the text is not cut,
// less 3 points.
void OptimizeFontSize(QLabel* lbl, int MinSize);
