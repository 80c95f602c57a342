// The tutorial's steps and the work behind its pages: Back and Next, the
// check of the e-mail address and the hand-over to the initial set-up, the
// timers, the language list and the change of language, the newsletter
// request, the guess of the interface and what the hiding stores.
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <memory>

#include "components/colors.h"
#include "components/halvix_panel.h"
#include "core/cust_types.h"
#include "core/list_helpers.h"
#include "core/message_manager.h"
#include "core/program_translator.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/translation_file_reader.h"
#include "core/translation_interface.h"
#include "core/window_registry.h"
#include "forms/newsletter.h"
#include "forms/tutorial_form.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/ignore_list.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/locale_info.h"
#include "platform/message_box.h"
#include "platform/string_list.h"
#include "platform/timer.h"

// The system access check lives in the core's start room.
#if __has_include("core/system_access.h")
#include "core/system_access.h"
// Defined only when the header was found, so that TutorialAccessCheck can tell whether
// VerifySystemAccess exists. Without it the program still builds, and the default check is an
// empty function.
#define VEXLO_TUTORIAL_ACCESS_CHECK 1
#endif

namespace {

const QString kInitialSetup = QStringLiteral("InitialSetup");
const QString kTutorial = QStringLiteral("Tutorial");
const QString kTranslationInfo = QStringLiteral("TranslationInfo");
const QString kEnglish = QStringLiteral("English");
// The line of a language and the name of its file are joined by this.
const QString kLanguageJoint = QStringLiteral(" - ");
// The developer tools whose shortcuts mark a professional's machine.
const char* const kAdvancedApps[] = {"Delphi",     "Netbeans",  "Putty",         "ExamDiff",   "Notepad++",
                                     "VirtualBox", "VirtualPC", "Visual Studio", "PostgreSQL", "MySQL"};
// How long the search for them may take in all, in milliseconds.
constexpr DWORD kAutoDetectTime = 2000;

bool SameText(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

void PlainMessage(const QString& Text) {
    MessageBoxW(0, Text, ApplicationTitle(), MB_OK);
}

// "TranslationInfo" values of a language file: the comment dropped, trimmed.
QString InfoValue(const TTranslationFileReader& Reader, const QString& Name) {
    return Reader.Read(kTranslationInfo, Name).trimmed();
}

}  // namespace

// The function object is a local static returned by reference. It is created at the first call,
// and whatever a caller assigns to it stays in force for later calls.
std::function<void(QWidget* Form)>& TutorialAccessCheck() {
#ifdef VEXLO_TUTORIAL_ACCESS_CHECK
    static std::function<void(QWidget*)> check = [](QWidget* Form) { VerifySystemAccess(Form); };
#else
    static std::function<void(QWidget*)> check;
#endif
    return check;
}

// --- Moving between pages ---------------------------------------------------------

void TTutorialForm::NextBtnClick() {
    // Only the index moves here. UpdateStep judges the new value and may set it back, as it does
    // from 5 to 4 for a malformed e-mail address.
    ++FStepIndex;
    UpdateStep();
}

void TTutorialForm::BackBtnClick() {
    // Nothing here stops the index at 1. That rests on EnablingTimerTimer, which shows the button
    // only from page 2 on.
    --FStepIndex;
    UpdateStep();
}

void TTutorialForm::EnablingTimerTimer() {
    // Second half of a page change: UpdateStep disables both buttons and starts this timer, which
    // frees them once and stops itself. Until it fires, a second click cannot skip a page.
    BackBtn->setVisible(FStepIndex > 1);
    BackBtn->setEnabled(true);
    NextBtn->setEnabled(true);
    // isHidden reads the button's own flag. isVisible would also be false while a parent is
    // hidden, and the bar would then vanish with it.
    ProgressBar->setVisible(!BackBtn->isHidden());
    // Has to follow the setVisible calls, because the row's width comes from the buttons that are
    // visible.
    PlaceButtonRow();
    EnablingTimer->SetEnabled(false);
}

bool TTutorialForm::EmailPromptShowing() const {
    // The text colour is the only record of this state: gray means the box still holds the prompt,
    // and edtEmailClick turns it black. Any other code that recolours the box changes the answer.
    return edtEmail->palette().color(QPalette::Text) == ColorToQColor(clGray);
}

// Brings the window in line with FStepIndex, which the caller has already changed. Values 1 to 4
// show that page; 5 stands for Next on page 4 and leads to the e-mail check, the newsletter
// request and the hand-over, never to page 5.
void TTutorialForm::UpdateStep() {
    SetFocusEx(ProgressBar);
    // The language list is filled from a timer, so page 1 is laid out before the files are read.
    // On a later return to page 1 the list has its rows and UpdateLanguageList leaves at once.
    if (FStepIndex == 1) TransListUpdaterTimer->SetEnabled(true);
    const bool subscribing = rdNewsletter->isChecked() || rdAllEmails->isChecked();
    // This check comes before anything is disabled or hidden, so a refusal can simply restore
    // index 4 and return with page 4 still usable. An empty box or the unchanged prompt counts as
    // no address and passes.
    if (FStepIndex == 5 && subscribing) {
        const QString email = edtEmail->text().trimmed();
        if (!email.isEmpty() && !SameText(email, FEnterEmailString) && !IsValidEmailAddress(email)) {
            PlainMessage(InsertData(L.Errors[107], email));
            SetFocusEx(edtEmail);
            FStepIndex = 4;
            return;
        }
    }
    for (QWidget* banner : {static_cast<QWidget*>(TopImage), static_cast<QWidget*>(lblWelcome),
                            static_cast<QWidget*>(lblVersion)})
        banner->setVisible(FStepIndex > 0);
    BackBtn->setEnabled(false);
    NextBtn->setEnabled(false);
    // What the box holds as page 4 opens is remembered as the prompt. The check at index 5
    // compares against it to tell an untouched box from a mistyped address.
    if (FStepIndex == 4) FEnterEmailString = edtEmail->text();
    ProgressBar->setRange(0, 5);
    // With fewer than two languages the language page does not count as progress. On page 2 the
    // bar then stands at 1 of 5, otherwise at 2; the clamp keeps page 1 from giving less than 0.
    ProgressBar->setValue(std::clamp(TranslationList->count() < 2 ? FStepIndex - 1 : FStepIndex, 0, 5));
    if (FStepIndex == 5 && subscribing && IsValidEmailAddress(edtEmail->text().trimmed())) JoinNewsLetter();
    if (FStepIndex == 5) {
        // The hand-over: the full interface, then the initial set-up.
        rdGUIadvanced->setChecked(true);
        const bool simple = rdGUIsimple->isChecked();
        if (Tools.Settings) {
            Tools.Settings->AddData(QStringLiteral("Interface"), QStringLiteral("Settings"),
                                    QStringLiteral("SimpleGUI"), simple);
            Tools.Settings->AddData(kInitialSetup, kTutorial, QStringLiteral("GUI_Final"),
                                    simple ? QStringLiteral("Simple") : QStringLiteral("Advanced"));
        }
        // The mode and the forced set-up are put in Env before the set-up window is shown, so they
        // already hold when it starts.
        Env.SimpleGUImode = simple;
        Env.ForceInitialSetup = true;
        // Off the screen first, so the tutorial does not lie over the set-up window while the
        // close is pending or refused.
        move(-10000, y());
        xf2_ShowForm(kInitialSetupFormNumber, -1, 0);
        xf2_CloseForm(kTutorialFormNumber);
        // The shared close guard refuses a close within half a second of the
        // showing (a held Enter key walks the pages that fast): the tutorial
        // goes all the same, its settings stored, once the set-up shows.
        TXForm* setup =
            xf2_IsCreated(kInitialSetupFormNumber) ? xf2_to_TForm(kInitialSetupFormNumber) : nullptr;
        if (isVisible() && setup && setup->isVisible()) hide();
        SmartUpdate();
        // Leaves before the page loop, which would show hidden page 5, and before EnablingTimer is
        // started, so Back and Next stay disabled during the hand-over.
        return;
    }
    for (int i = 0; i < 8; ++i) {
        Page(i)->move(8, Page(i)->y());
        Page(i)->setVisible(i == FStepIndex);
    }
    if (THalvixPanel* page = Page(FStepIndex)) page->raise();
    SetupFormSize();
    chkDeleteTranslations->setEnabled(TranslationList->count() >= 2 && !Env.DevelopMode);
    EnablingTimer->SetEnabled(true);
    // Reloaded on leaving page 1 as well, so the prompt on page 4 is in the language chosen there.
    if (FStepIndex == 1 || FStepIndex == 2) edtEmail->setText(L.Misc[43]);
}

void TTutorialForm::edtEmailClick() {
    // Only the first click clears the box. Once the text is black, a click leaves what the user
    // typed.
    if (!EmailPromptShowing()) return;
    QPalette palette = edtEmail->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) palette.setColor(role, Qt::black);
    edtEmail->setPalette(palette);
    edtEmail->clear();
}

// --- Timers --------------------------------------------------------------------------

void TTutorialForm::TransListUpdaterTimerTimer() {
    // Stopped before the work starts, because reading the files can take longer than the interval
    // and the timer must not fire again meanwhile.
    TransListUpdaterTimer->SetEnabled(false);
    if (TutorialForm && TutorialForm->isVisible()) UpdateLanguageList();
}

void TTutorialForm::ShowMessageTimerTimer() {
    ShowMessageTimer->SetEnabled(false);
    raise();
    // A message equal to the last one is not repeated. The box appears only if the change came
    // from a mouse click in the list; after the automatic choice or a key the message is dropped.
    if (!FShowMessage.isEmpty() && FShowMessage != FLastMessage) {
        FLastMessage = FShowMessage;
        if (FListClicked) PlainMessage(FShowMessage);
        FShowMessage.clear();
    }
}

// --- Languages ------------------------------------------------------------------------

void TTutorialForm::DetectSystemLanguage(QString& Result) {
    Result.clear();
    try {
        QString name;
        // GetLocaleInfoW returns 0 on failure. Result then stays empty, no language matches it,
        // and UpdateLanguageList keeps English as its default.
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHDISPLAYNAME, &name, 256) > 0) Result = name;
    } catch (...) {
        Result.clear();
    }
}

void TTutorialForm::UpdateLanguageList() {
    // The list is filled once. The rows are never rebuilt, so language files added while the
    // tutorial is open do not appear.
    if (TranslationList->count() > 0) return;
    TranslationList->setEnabled(false);
    WorkingPanel->show();
    WorkingPanel->raise();
    QString defaultLine = kEnglish;
    try {
        const auto files = ListFiles(Env.AppDirs.LangDir, false, QStringLiteral("*.lng"), true, 0, 0);
        QString system;
        DetectSystemLanguage(system);
        const auto words = ListToStringList3ex(system, true, true, false);
        for (int i = 0; i < files->Count(); ++i) {
            SmartUpdate();
            // The form may be destroyed during SmartUpdate. From then on no member may be touched,
            // so the method returns without restoring the list or the panel.
            if (!TutorialForm) return;
            const QString file = files->Strings(i);
            if (!IsValidTranslation(file, Env.TransRefProgDef, Env.TransRefProgVer, Env.TransRefLangVer))
                continue;
            TTranslationFileReader reader;
            if (!reader.LoadFromFile(file)) continue;
            const QString language = InfoValue(reader, QStringLiteral("Language"));
            const QString language2 = InfoValue(reader, QStringLiteral("Language2"));
            if (language.isEmpty()) continue;
            // A file with Language "German" and Language2 "Deutsch" gives the line "German -
            // Deutsch". When both are English the line is just "English", which is also the
            // initial defaultLine.
            const QString line = SameText(language, kEnglish) && SameText(language2, kEnglish)
                                     ? language
                                     : language + kLanguageJoint + language2;
            // Either name may match a word of the system language: "German" in "German (Germany)"
            // selects the line above. The break leaves only the inner loop, so if several files
            // match, the last one becomes the default.
            for (int w = 0; w < words->Count(); ++w)
                if (SameText(language, words->Strings(w)) || SameText(language2, words->Strings(w))) {
                    defaultLine = line;
                    break;
                }
            TranslationList->addItem(line);
        }
    } catch (...) {
    }
    // Must come before the selection below: UpdateLanguageSelection does nothing while the working
    // panel is showing.
    WorkingPanel->hide();
    TranslationList->setEnabled(true);
    const QList<QListWidgetItem*> found = TranslationList->findItems(defaultLine, Qt::MatchExactly);
    if (found.isEmpty()) return;
    TranslationList->setCurrentItem(found.first());
    if (!StringCompareExT(defaultLine, kEnglish)) UpdateLanguageSelection();
}

void TTutorialForm::FindTranslation(const QString& Dir, const QString& Section, QString& Result,
                                    const QString& Value, const QString& Name) {
    Result.clear();
    const auto files = ListFiles(Dir, false, QStringLiteral("*.*"), true, 0, 0);
    for (int i = 0; i < files->Count(); ++i) {
        // Called for each file, since every one is opened and parsed until a match is found.
        SmartUpdate();
        TTranslationFileReader reader;
        if (!reader.LoadFromFile(files->Strings(i))) continue;
        if (SameText(reader.Read(Section, Name).trimmed(), Value)) {
            Result = files->Strings(i);
            return;
        }
    }
}

void TTutorialForm::UpdateLanguageSelection() {
    // Cleared on every change and set again by TranslationListMouseUp after this method returns.
    // The message timer fires later, and so can tell a click from a key or the automatic choice.
    FListClicked = false;
    show();
    raise();
    QListWidgetItem* item = TranslationList->currentItem();
    if (!item || !item->isSelected() || !WorkingPanel->isHidden()) return;
    const QString line = item->text();
    // Takes the line apart again as UpdateLanguageList built it: in "German - Deutsch" the joint
    // is at 6, which leaves "German" to look up. A line without the joint is used whole.
    const qsizetype joint = line.indexOf(kLanguageJoint);
    const QString language = (joint >= 0 ? line.left(joint) : line).trimmed();
    QString file;
    FindTranslation(Env.AppDirs.LangDir, kTranslationInfo, file, language, QStringLiteral("Language"));
    // Choosing the language already in use ends here, without moving the window or loading
    // anything.
    if (SameText(file, Env.TranslationFile)) return;
    const int left = x();
    QString message;
    setEnabled(false);
    // The window is disabled and off the screen while its texts change. Exceptions from the change
    // are swallowed, so the lines that enable it and move it back are always reached.
    move(-99999, y());
    try {
        ChangeLanguage(file, message, false);
        // The version is appended only if the label has no dot, so it is not added twice when the
        // label kept its text.
        if (!lblVersion->text().contains(u'.'))
            lblVersion->setText(lblVersion->text().trimmed() + u' ' + Product.Version);
        if (!windowTitle().contains(Product.Name)) SetFormCaption(this, windowTitle());
    } catch (...) {
    }
    setEnabled(true);
    move(left, y());
    show();
    raise();
    UpdateDynamicContent();
    show();
    raise();
    if (!message.isEmpty()) {
        FShowMessage = message;
        ShowMessageTimer->SetEnabled(true);
    }
}

void TTutorialForm::TranslationListMouseUp() {
    UpdateLanguageSelection();
    FListClicked = true;
}

void TTutorialForm::TranslationListKeyUp() {
    UpdateLanguageSelection();
}

// --- The newsletter -------------------------------------------------------------------------

void TTutorialForm::JoinNewsLetter() {
    // UpdateStep has checked the same conditions, but they are repeated so the method sends
    // nothing when called on its own.
    if (!rdNewsletter->isChecked() && !rdAllEmails->isChecked()) return;
    const QString email = edtEmail->text().trimmed().toLower();
    if (!IsValidEmailAddress(email)) return;
    const int type = rdNewsletter->isChecked() ? kNewsletterVersionsOnly : kNewsletterAllMails;
    const QString url = NewsletterRequestUrl(WebServiceBase(), email, type);
    const bool debug = Env.DebugMode || Env.DevelopMode;
    // An address travels only encrypted, or stays on this computer.
    if (!NewsletterServiceAllowed(url)) {
        if (debug)
            PlainMessage(QStringLiteral("The newsletter request was not sent: the web service's address \"") +
                         WebServiceBase() + QStringLiteral("\" is neither https nor on this computer."));
        return;
    }
    QString reply;
    DownloadURL_NOCache(url, reply);
    // The reply is shown only in debug or develop mode. Otherwise it is ignored, and the hand-over
    // goes on whatever the server answered.
    if (debug) PlainMessage(QStringLiteral("When attempting to join newsletter, server returned: ") + reply);
}

// --- The interface --------------------------------------------------------------------------

bool TTutorialForm::ContainsAdvancedApps(const TFastStringList& List) {
    for (const char* name : kAdvancedApps)
        if (StringListFastPos(&List, QString::fromLatin1(name)) >= 0) return true;
    return false;
}

void TTutorialForm::AutoDetectGUIMode() {
    // The stored result is -1 for nothing found, 1 for a virtual machine and 2 for a developer
    // tool. Only a positive value touches the buttons; -1 leaves the choice as it was.
    int result = -1;
    if (Env.Information.VirtualEnv) {
        result = 1;
    } else {
        TFastStringList folders;
        for (const auto& list : {GetAllStartMenuDirs(), GetAllDesktopDirs()})
            if (list) folders.AddStrings(*list);
        const DWORD start = GetTickCount();
        for (int i = 0; i < folders.Count(); ++i) {
            const auto names = ListFiles(folders.Strings(i), true, QStringLiteral("*.*"), false, 2, 1);
            if (names && ContainsAdvancedApps(*names)) {
                result = 2;
                break;
            }
            SmartUpdate();
            // The time is checked after each folder, so the first is always searched and a slow
            // one is not cut short. The unsigned difference survives the counter's wrap: from
            // 0xFFFFFF00 to 0x100 it gives 512 ms.
            if (GetTickCount() - start > kAutoDetectTime) break;
        }
    }
    if (result > 0) rdGUIadvanced->setChecked(true);
    if (Tools.Settings)
        Tools.Settings->AddData(kInitialSetup, kTutorial, QStringLiteral("GUI_AutoDetect"),
                                QString::number(result));
}

void TTutorialForm::StoreGUIManual(const char* Value) {
    // The digit tells the button (1 simple, 2 advanced), the letter how it was used (a key, b
    // mouse). A later use overwrites the entry.
    if (Tools.Settings)
        Tools.Settings->AddData(kInitialSetup, kTutorial, QStringLiteral("GUI_Manual"),
                                QString::fromLatin1(Value));
}

void TTutorialForm::rdGUIsimpleKeyUp() {
    StoreGUIManual("1a");
}

void TTutorialForm::rdGUIsimpleMouseUp() {
    StoreGUIManual("1b");
}

void TTutorialForm::rdGUIadvancedKeyUp() {
    StoreGUIManual("2a");
}

void TTutorialForm::rdGUIadvancedMouseUp() {
    StoreGUIManual("2b");
}

bool TTutorialForm::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease) {
        const bool key = type == QEvent::KeyRelease;
        // A held key sends a release for every repeat. Only the real one counts, or holding an
        // arrow key in the list would change the language at each row.
        if (key && static_cast<QKeyEvent*>(Event)->isAutoRepeat()) return TXForm::eventFilter(Watched, Event);
        // Mouse events of a list widget arrive at its viewport, key events at the list itself,
        // hence the two different objects.
        if (Watched == TranslationList->viewport() && !key) TranslationListMouseUp();
        if (Watched == TranslationList && key) TranslationListKeyUp();
        if (Watched == rdGUIsimple) key ? rdGUIsimpleKeyUp() : rdGUIsimpleMouseUp();
        if (Watched == rdGUIadvanced) key ? rdGUIadvancedKeyUp() : rdGUIadvancedMouseUp();
    }
    if (type == QEvent::MouseButtonPress && Watched == edtEmail) edtEmailClick();
    // The event is always passed on, so the controls still react to it. The handlers above run
    // before the control itself sees the event.
    return TXForm::eventFilter(Watched, Event);
}

// --- Hiding ----------------------------------------------------------------------------------

void TTutorialForm::FormHide() {
    if (!Tools.Settings) return;
    const QString network = QStringLiteral("Network"), features = QStringLiteral("Features");
    Tools.Settings->AddData(network, QStringLiteral("Settings"), QStringLiteral("Enabled"),
                            qint32(chkServer->isChecked() ? 1 : 0));
    Tools.Settings->AddData(network, features, QStringLiteral("StartupManager"), chkServer->isChecked());
    Tools.Settings->AddData(network, features, QStringLiteral("Backuptool"), chkServer->isChecked());
    Tools.Settings->AddData(network, features, QStringLiteral("VersionChecks"),
                            chkInternetUpdate->isChecked());
    Tools.Settings->AddData(network, features, QStringLiteral("LiveSupport"),
                            chkAutoCheckLiveSupport->isChecked());
    // The advanced button only supplies the default here; a value already stored for AdvancedData
    // takes precedence.
    const bool advanced = Tools.Settings->GetData(QStringLiteral("Interface"), QStringLiteral("Messaging"),
                                                  QStringLiteral("AdvancedData"), rdGUIadvanced->isChecked());
    if (Tools.MsgManager) Tools.MsgManager->SetShowAdvMessages(advanced);
    const QString ignore = QStringLiteral("GlobalIgnoreList");
    TStringList lines;
    lines.SetText(memGIL->toPlainText());
    Tools.Settings->AddData(ignore, ignore, lines);
    // The settings keep the list for later starts, while these two objects are the ones in use
    // now; all three get the same lines.
    if (GlobalVars.GlobalIgnoreList) GlobalVars.GlobalIgnoreList->SetData(&lines, false);
    if (GlobalVars.GlobalIgnoreListEM) GlobalVars.GlobalIgnoreListEM->SetData(&lines, false);
    Tools.Settings->AddData(QStringLiteral("Misc"), QStringLiteral("ShowOnce"), kTutorial, false);
    Tools.Settings->FlushCaches();
    xf2_ShowForm(1, -1, 0);
    // Flushed a second time, so that settings changed while window 1 was being shown are written
    // too.
    Tools.Settings->FlushCaches();
}
