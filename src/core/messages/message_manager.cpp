/*
 * Brings messages and questions to the user: lines go to the log panel of a TXForm, questions and
 * inputs to a message box or the dialog service, and one further box closes itself on a timer. A
 * line passes through DoShowMessage, which drops it or finds the window, creates its panel and
 * writes there. Lines and answers share one list of remembered entries, used to drop repeats and
 * to answer a question again; it is trimmed by age and count.
 */
#include "core/message_manager.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "core/cust_types.h"
#include "core/dialog_service.h"
#include "core/xform.h"
#include "foundation/small_containers.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/timer.h"

namespace {

constexpr int kKeepRemembered = 10;

// The window a message is for: Form when it is one of ours, else the active
// window when that is; null otherwise.
TXForm* TargetForm(QWidget* Form) {
    // A Form that is no TXForm gives null; the active window stands in just for a null Form.
    if (Form) return qobject_cast<TXForm*>(Form);
    return qobject_cast<TXForm*>(QApplication::activeWindow());
}

QList<TXForm*> OpenForms() {
    QList<TXForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TXForm*>(widget)) forms.append(form);
    return forms;
}

}  // namespace

TMessageManager::TMessageManager() {
    FlastMessagesTimer = GetTickCount();
    FLastMessageShown = FlastMessagesTimer;
}

int TMessageManager::FindRemembered(const QString& Key) const {
    for (int i = 0; i < int(FLastMessages.size()); ++i)
        if (FLastMessages[i].first.compare(Key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TMessageManager::ClearCaches() {
    // Whole seconds count: 5999 ms gives 5 and keeps the list, 6000 ms clears it. The DWORD
    // difference stays right when the tick count wraps to 0.
    if (DWORD(GetTickCount() - FLastMessageShown) / 1000 > 5) FLastMessages.clear();
}

void TMessageManager::ClearFLastMessages(bool Keep10) {
    const DWORD now = GetTickCount();
    // Without Keep10, or when the previous trim is 11 s or more back, the limit is 0 and the list
    // is emptied. 10999 ms still counts as 10 and keeps ten entries.
    const int limit = Keep10 && DWORD(now - FlastMessagesTimer) / 1000 <= 10 ? kKeepRemembered : 0;
    FlastMessagesTimer = now;
    while (FLastMessages.size() > limit) FLastMessages.removeFirst();
}

void TMessageManager::ClearCache() {
    FLastMessages.clear();
}

void TMessageManager::DoShowMessage(QWidget* Form, const QString& Text, int Kind) {
    // Without a widget application there are no windows to write in. This return and the next do
    // not count as skipped messages.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!Form && !QApplication::activeWindow()) return;
    ClearCaches();
    if (FSuperSilentMode || Text.isEmpty() || (Kind == mkAdvanced && !FShowAdvMessages)) {
        ++FMessagesSkipped;
        return;
    }
    TXForm* form = TargetForm(Form);
    if (!form) return;
    const QString key = form->objectName() + Text;
    // The lock rejects a message raised while another is still being written; it counts as
    // skipped, like a repeat.
    if (FScreenLock || FindRemembered(key) >= 0) {
        ++FMessagesSkipped;
        return;
    }
    FScreenLock = true;
    FLastMessageShown = GetTickCount();
    // The panel must exist before MessageLog() is used, and it gets its texts before the line is
    // added.
    form->CreateLog();
    form->MessageLog()->SetLanguage(FLang);
    switch (Kind) {
        case mkAdvanced:
            form->XLog_AddAdvancedMessage(Text);
            break;
        case mkNotification:
            form->XLog_AddNotification(Text);
            break;
        case mkError:
            form->XLog_AddError(Text);
            break;
        default:
            form->XLog_AddHint(Text);
            break;
    }
    // The value -1 marks a line, which has no answer. Appending comes before the trim, so the new
    // entry counts: with ten held, the eleventh pushes out the oldest.
    FLastMessages.append({key, -1});
    ClearFLastMessages(true);
    FScreenLock = false;
    ++FMessagesShown;
}

void TMessageManager::ShowAdvancedMessage(QWidget* Form, const QString& Text) {
    DoShowMessage(Form, Text, mkAdvanced);
}

void TMessageManager::ShowInfoMessage(QWidget* Form, const QString& Text) {
    DoShowMessage(Form, Text, mkNotification);
}

void TMessageManager::ShowErrorMessage(QWidget* Form, const QString& Text) {
    DoShowMessage(Form, Text, mkError);
}

void TMessageManager::ShowHintMessage(QWidget* Form, const QString& Text) {
    DoShowMessage(Form, Text, mkHint);
}

void TMessageManager::ShowInsufficentInputError(QWidget* Form, const QString& Message,
                                                const TDualPointerList* Errors) {
    if (Silenced()) return;
    DoShowMessage(Form, Message, mkError);
    if (!Errors) return;
    TXForm* form = TargetForm(Form);
    if (!form) return;
    // The items go straight to the panel, past the repeat check and the counters of DoShowMessage.
    for (int i = 0; i < Errors->Count(); ++i) form->XLog_AddInsufficentInputErrorItem(Errors->Get(i));
}

int TMessageManager::ShowConfirmation(QWidget* Form, const QString& Text, bool AllowCancel,
                                      bool AllowCaching) {
    ClearFLastMessages(true);
    // A remembered answer wins over silent mode. The trim above comes first, so an expired answer
    // is already gone.
    if (AllowCaching) {
        const int i = FindRemembered(Text);
        if (i >= 0) return FLastMessages[i].second;
    }
    // This Yes is not remembered, so it does not answer the question once silent mode ends.
    if (Silenced()) return IDYES;
    const UINT type = (AllowCancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONINFORMATION;
    const int answer =
        MessageBoxW(OwnWindowHandle(Form ? Form->window() : nullptr), Text, ApplicationTitle(), type);
    // Stored whatever AllowCaching says: the flag governs the lookup, so a later call that allows
    // caching can reuse this answer.
    FLastMessages.append({Text, answer});
    ClearFLastMessages(true);
    return answer;
}

QString TMessageManager::ShowInputDialog(QWidget* Form, const QString& Text, const QString& Default) {
    if (Silenced()) return {};
    QString value = Default;
    // Cancelling gives an empty text, the same as an empty entry; ShowInputDialogEx tells the two
    // apart by Aborted.
    if (!DialogService().InputQuery(Form, ApplicationTitle(), Text, value)) return {};
    return value;
}

QString TMessageManager::ShowInputDialogEx(QWidget* Form, bool& Aborted, const QString& Default,
                                           const QString& Text) {
    QString value = Default;
    if (Silenced()) {
        Aborted = false;
        return value;
    }
    Aborted = !DialogService().InputQuery(Form, ApplicationTitle(), Text, value);
    return value;
}

QString TMessageManager::BrowseDirectory(QWidget* Form, const QString& Caption, const QString& StartDir) {
    if (Silenced()) return StartDir;
    return DialogService().BrowseForFolder(Form, Caption, StartDir);
}

void TMessageManager::CloseBox(QWidget* Form) {
    if (auto* form = qobject_cast<TXForm*>(Form)) form->HideLog();
}

void TMessageManager::ClearAll(bool CloseAll) {
    if (!CloseAll) return;
    for (TXForm* form : OpenForms()) {
        form->ClearLog();
        form->HideLog();
    }
}

void TMessageManager::SetLanguageInterface(const TMessageLogLanguage& Texts) {
    FLang = Texts;
    for (TXForm* form : OpenForms())
        if (form->MessageLog()) form->MessageLog()->SetLanguage(FLang);
}

// --- The self-closing box -----------------------------------------------------

namespace {

// Guards against a second box: exec runs its own event loop, in which this function may be called
// again.
bool GTimeoutBoxOpen = false;

// One timer and FCounter serve two phases, first the delay, then the visible countdown. With Delay
// 3 and Countdown 5 the third tick sets FCounter to 6, the fourth shows 5, and the ninth shows 0
// and closes the box.
class TTimeoutBox : public QDialog {
public:
    TTimeoutBox(const QString& Caption, const QString& Text, const QString& ButtonText,
                const QString& CountdownText, QWidget* ParentForm, int Delay, int Countdown)
        : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          FCountdownText(CountdownText),
          FCountdown(Countdown),
          FCounter(Delay) {
        setObjectName(QStringLiteral("TimeoutMessageBox"));
        setWindowTitle(Caption);
        setModal(true);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);

        constexpr int width = 400;
        FLabel = new QLabel(Text, this);
        const QFontMetrics metrics(FLabel->font());
        // Each line of the text takes the rows its width needs.
        int rows = 0;
        // Integer division plus one: a 900-pixel line takes 900 / 400 + 1 = 3 rows, an empty line
        // takes 1.
        for (const QString& line : QString(Text).remove(u'\r').split(u'\n'))
            rows += metrics.horizontalAdvance(line) / width + 1;
        // Below the text: its top margin, the button panel and the margins around it.
        const int clientHeight = std::max(100, rows * metrics.height() + 5 + 10 + 30 + 10);
        setFixedSize(width, clientHeight);

        // Margins left 10, top 5, right 10, bottom 10; the bottom panel 30 high.
        FPanel = new QFrame(this);
        FPanel->setGeometry(10, clientHeight - 10 - 30, width - 20, 30);
        FButton = new QPushButton(ButtonText, FPanel);
        FButton->setObjectName(QStringLiteral("TimeoutButton"));
        // The position is relative to the panel, hence minus its x: (400 - 105) / 2 - 10 = 137
        // centres the button in the dialog.
        FButton->setGeometry((width - 105) / 2 - FPanel->x(), 30 - 25, 105, 25);
        connect(FButton, &QPushButton::clicked, this, &QDialog::accept);
        FLabel->setWordWrap(true);
        FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FLabel->setGeometry(10, 5, width - 20, FPanel->y() - 5);

        const QRect area = ParentForm                         ? ParentForm->frameGeometry()
                           : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                              : QRect(0, 0, 800, 600);
        move(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - clientHeight / 2 - 20);

        FTimer.SetInterval(1000);
        FTimer.OnTimer = [this](TTimer*) { Tick(); };
    }

    int exec() override {
        // The timer runs during exec alone, so the delay starts when the box opens, not when it is
        // built.
        FTimer.SetEnabled(true);
        raise();
        const int result = QDialog::exec();
        FTimer.SetEnabled(false);
        return result;
    }

private:
    QString FCountdownText;
    int FCountdown;
    int FCounter;
    bool FCounting = false;
    QLabel* FLabel;
    QFrame* FPanel;
    QPushButton* FButton;
    TTimer FTimer;

    void Tick() {
        if (!isVisible()) return;
        --FCounter;
        if (!FCounting) {
            if (FCounter <= 0) {
                FCounting = true;
                // One more than the countdown, since the next tick decrements before it shows the
                // number.
                FCounter = FCountdown + 1;
            }
            return;
        }
        FButton->setGeometry((FPanel->width() - 205) / 2, FButton->y(), 205, FButton->height());
        // replace works in place, so a copy is filled in and FCountdownText keeps its {1} for the
        // next tick.
        QString text = FCountdownText;
        FButton->setText(text.replace(QLatin1String("{1}"), QString::number(FCounter)));
        if (FCounter <= 0) {
            FTimer.SetEnabled(false);
            accept();
        }
    }
};

}  // namespace

void ShowTimeoutMessageBox(const QString& Caption, const QString& Text, const QString& ButtonText,
                           const QString& CountdownText, QWidget* ParentForm, int DelaySeconds,
                           int CountdownSeconds) {
    if (GTimeoutBoxOpen) return;
    GTimeoutBoxOpen = true;
    {
        // The inner block destroys the box before the flag is cleared.
        TTimeoutBox box(Caption, Text, ButtonText, CountdownText, ParentForm, DelaySeconds, CountdownSeconds);
        box.exec();
    }
    GTimeoutBoxOpen = false;
}
