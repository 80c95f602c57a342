#pragma once
// The update window (number 92): it asks the program's web service for the
// version data through a version-check worker, picks the block of the reply
// that applies to the running version, shows the current and the latest
// version, offers the download page and the change log, and carries out what
// the block asks for: messages, the wizard's bottom text, edits of the global
// ignore list, changes to its own layout and newer language files.
//
// A check is manual (every showing starts one) or automatic (started while
// the window is hidden; a newer version has the wizard show the window).
// Main thread only; the worker hands its reply to VersionCheck_Done there.
#include <QString>
#include <memory>

#include "core/xform.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QWidget;
class THalvixPanel;
class THXGroupBox;
class TProgramUpdateChecker;
class TTimer;

constexpr int kInternetUpdateFormNumber = 92;
// The product whose versions the window asks for.
constexpr int kUpdateProductCode = 4;
void RegisterInternetUpdateForm();

class TInternetUpdateForm : public TXForm {
    Q_OBJECT
public:
    explicit TInternetUpdateForm(QWidget* Parent = nullptr);
    ~TInternetUpdateForm() override;

    void InitValues(bool DontInitLinks);
    void InitGUI();
    void VersionCheck_Start(bool AutoCheckCall);
    bool CanDoAutomaticCheck() const;
    void VersionCheck_Done(const QString& VersionData);
    void ParseVersionData(const QString& Data, QString& NewVersionString, bool& DoMessage);
    void AnalyzeVersionData(const QString& Data, QString& NewVersionString, bool& DoMessage);
    static QString ExtractValue(const QString& ValueName, const QString& Data);
    void HandleFormModification(const QString& Data);
    void HandleSingleFormModification(const QString& Data);
    void DoLanguageUpdates(const QString& Data);
    void UpdateDynamicContent();

    void btnDownloadClick();
    void lblSeeChangeLogClick();
    void AbortBtnClick();
    void CloseBtnClick();
    void ShowMessageTimerTimer();
    void DoCheckLaterTimerTimer();
    // Opens Url through the shell when it is an http or https address.
    static bool OpenWebAddress(const QString& Url);

    // Controls.
    THalvixPanel* TopPanel;
    QWidget* KuvaTaustaPanel;
    QLabel* imgGlobe;
    QLabel* Label1;
    QLineEdit* edtCurVersion;
    QLabel* Label2;
    QLineEdit* edtLatestVersion;
    QPushButton* btnDownload;
    QLabel* lblSeeChangeLog;
    QWidget* GUIPanelVList1;
    THXGroupBox* gbUpdateInfo;
    QWidget* GUIPanelVList2;
    QPlainTextEdit* memUpdateInfo;
    QPlainTextEdit* Memo;
    QTextBrowser* FormatLabel;
    THalvixPanel* WorkingAbortPanel;
    QLabel* lblWorking;
    QLabel* imgBusy;
    QPushButton* AbortBtn;
    THalvixPanel* ButtonPanel;
    QWidget* ButtonPanel2;
    QPushButton* CloseBtn;
    TTimer* ShowMessageTimer;
    TTimer* DoCheckLaterTimer;
    int DoCheckLaterTimerTag = 0;
    QMenu* PopupMenu1;

    // Fields.
    QString FPopupMessage;
    QString FMessageLogError;
    QString FmessageLogInfo;
    QString FChangeLogURL_Simple;
    QString FChangeLogURL_Full;
    QString FAutoOpenURL2;
    bool FVersionCheck_Done = false;
    QString FFormModifications;
    bool FHandleFormModificationLock = false;
    QString FDownloadLink;
    std::unique_ptr<TProgramUpdateChecker> FProgramUpdateChecker;
    bool FAutoCheckCall = false;

    // The developer's sample replies of the test menu.
    static QString SampleReply(int Item, const QString& CurrentVersion);
    void RunSample(int Item);

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void XFormAfterShow();
    void FormResize();
    void GlobalIgnoreListAdd(const QString& Value);
    void GlobalIgnoreListRemove(const QString& Raw, const QString& Decoded);
    bool UpdateLanguageFile(const QString& Language, const QString& Target, const QByteArray& Bytes);
    void ProcessMessages();
    void CloseWindow();
};

extern TInternetUpdateForm* InternetUpdateForm;
