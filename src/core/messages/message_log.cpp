/*
 * Puts a strip of coloured messages at the bottom of a window and makes the window taller to hold
 * it. The constructor builds the strip hidden; Show reveals it and grows the window through
 * ResizeForm, whose result is kept in FGrowth so that Hide can take the same amount off. Messages
 * end up in AddText or AddTextLink, the latter also filling FLinkList, which OnLinkClick searches
 * for the control to focus. Menu entries and the two glyph buttons all go to Action, told apart by
 * tag.
 */
#include "core/message_log.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include "components/color_log.h"
#include "components/control_props.h"
#include "components/halvix_panel.h"
#include "components/hx_separator.h"
#include "components/vista_popup_menu.h"
#include "core/cust_types.h"
#include "core/dialog_service.h"
#include "core/window_layout.h"
#include "core/xform.h"
#include "foundation/assert_unit.h"
#include "foundation/rng_utils.h"
#include "foundation/smart_updater.h"
#include "foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/threads.h"

namespace {

// Both the strip's height and the amount Show asks the window to grow by; the two must stay equal
// for the controls above to keep their room.
constexpr int kStripHeight = 100;
constexpr TColor kGlyphColour = 0xC0C0C0;
constexpr TColor kGlyphHotColour = 0x808080;

// One focuser shared by all logs. As a local static it is built on first use, so it can be set at
// any point of start-up.
std::function<void(QWidget*)>& LinkedControlFocuser() {
    static std::function<void(QWidget*)> focuser;
    return focuser;
}

void FillWhite(QWidget* Widget) {
    // A child widget does not paint its palette's window colour unless this is on.
    Widget->setAutoFillBackground(true);
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    Widget->setPalette(palette);
}

// A white framed panel without frame or caption whose aligned children are
// placed on every resize.
class TLogStrip : public THalvixPanel {
public:
    explicit TLogStrip(QWidget* Parent) : THalvixPanel(Parent) {
        SetColor(clWhite);
        SetColors(0, clWhite);
        SetColors(1, clWhite);
        SetCaption(QString());
        FillWhite(this);
    }

protected:
    void resizeEvent(QResizeEvent* Event) override {
        THalvixPanel::resizeEvent(Event);
        AlignChildControls(this, rect());
    }
    // Aligned again here because the children are added after the strip got its first size, while
    // it is still hidden.
    void showEvent(QShowEvent* Event) override {
        THalvixPanel::showEvent(Event);
        AlignChildControls(this, rect());
    }
};

// A button drawn as a glyph of the window-controls symbol font: "r" the close
// cross, "3" the small triangle pointing left. It turns darker under the mouse.
class TGlyphLabel : public QLabel {
public:
    // The label has no text: paintEvent draws the shape, and the constructor's OnClick runs on a
    // left release.
    TGlyphLabel(QChar Glyph, QWidget* Parent, std::function<void()> OnClick)
        : QLabel(Parent), FGlyph(Glyph), FOnClick(std::move(OnClick)) {
        // Symbol size 10 at 96 pixels per inch.
        setFixedSize(13, 13);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    TColor Colour() const { return FColour; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QColor colour = ColorToQColor(FColour);
        if (FGlyph == u'r') {
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QPointF(3, 3), QPointF(10, 10));
            painter.drawLine(QPointF(10, 3), QPointF(3, 10));
        } else {
            // Any glyph but "r" gives the triangle: its upright side at x 8 runs from y 3 to 10,
            // its tip lies at 4.5, 6.5.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            const QPointF points[3] = {QPointF(8, 3), QPointF(8, 10), QPointF(4.5, 6.5)};
            painter.drawPolygon(points, 3);
        }
    }
    void enterEvent(QEnterEvent* Event) override {
        QLabel::enterEvent(Event);
        SetColour(kGlyphHotColour);
    }
    void leaveEvent(QEvent* Event) override {
        QLabel::leaveEvent(Event);
        SetColour(kGlyphColour);
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        // A release outside the label does nothing, so a click can be called off by dragging away.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && FOnClick)
            FOnClick();
    }

private:
    QChar FGlyph;
    TColor FColour = kGlyphColour;
    std::function<void()> FOnClick;

    void SetColour(TColor Value) {
        FColour = Value;
        update();
    }
};

// Stars removed, runs of spaces made one, trimmed.
QString NormalizedLinkText(const QString& Text) {
    // Makes a clicked text and a stored one comparable: " * Output   folder " becomes "Output
    // folder". Replacing pairs once would leave two spaces of four, hence the loop.
    QString s = Text;
    s.remove(u'*');
    while (s.contains(QLatin1String("  "))) s.replace(QLatin1String("  "), QLatin1String(" "));
    return Trim(s);
}

}  // namespace

// An empty function brings back plain setFocus in OnLinkClick.
void SetLinkedControlFocuser(std::function<void(QWidget* Control)> Focuser) {
    LinkedControlFocuser() = std::move(Focuser);
}

// Without a window nothing is built and the parts stay null, which the other methods test for. The
// strip starts with height 0 and hidden; Show gives it its place.
TMessageLog::TMessageLog(QWidget* Form) : QObject(Form), FParentForm(Form) {
    if (!Form) return;
    FLogPanel = new TLogStrip(Form);
    FLogPanel->setObjectName(ComponentName(QStringLiteral("LogPanel_"), 1));
    FLogPanel->resize(Form->width(), 0);
    FLogPanel->hide();

    FSeparator = new THXSeparator(FLogPanel);
    SetControlAlign(FSeparator, alTop);
    FSeparator->resize(Form->width(), 10);
    FSeparator->SetLineWidth(1);
    FSeparator->SetBackColor(clWhite);
    FSeparator->SetLineColor(0xFFDBAB);

    FPopupMenu = new TVistaPopUpMenu(FLogPanel);
    // The order matters: SetLanguage addresses the entries by position. Tag 0 marks a separator,
    // so no command may use 0 as its tag.
    const struct {
        const char* Prefix;
        int Number;
        int Tag;
    } items[] = {{"LogPanel_Save_", 2, mlaSave},   {"LogPanel_Copy_", 3, mlaCopy},
                 {"LogPanel_Print_", 4, mlaPrint}, {"LogPanel_Clear_", 5, mlaClear},
                 {"LogPanel_Viiva_", 6, 0},        {"LogPanel_Supress_", 7, mlaSupress},
                 {"LogPanel_Viiva_", 8, 0},        {"LogPanel_Close_", 9, mlaClose}};
    for (const auto& item : items) {
        QAction* action = item.Tag == 0 ? FPopupMenu->addSeparator() : FPopupMenu->addAction(QString());
        action->setObjectName(ComponentName(QString::fromLatin1(item.Prefix), item.Number));
        action->setData(item.Tag);
        if (item.Tag != 0) {
            // Captured by value, since the table is gone once the constructor returns.
            const int tag = item.Tag;
            connect(action, &QAction::triggered, this, [this, tag] { Action(tag); });
        }
    }

    FButtonPanel = new QFrame(FLogPanel);
    FButtonPanel->setObjectName(ComponentName(QStringLiteral("LogPanel_ButtonPanel_"), 12));
    FillWhite(FButtonPanel);
    SetControlAlign(FButtonPanel, alRight);
    FButtonPanel->resize(22, kStripHeight);
    auto* close = new TGlyphLabel(u'r', FButtonPanel, [this] { Action(mlaClose); });
    close->setObjectName(ComponentName(QStringLiteral("LogPanel_CloseBtn_"), 13));
    SetControlTag(close, mlaClose);
    auto* menu = new TGlyphLabel(u'3', FButtonPanel, [this] { Action(mlaMenu); });
    menu->setObjectName(ComponentName(QStringLiteral("LogPanel_MenuBtn_"), 14));
    SetControlTag(menu, mlaMenu);
    // Centred in the 22 wide panel: (22 - 13) / 2 gives 4. The menu glyph starts at 2 * 3 + 13 =
    // 19, which leaves the same gap of 3 between the two as above the upper one.
    const int left = (22 - close->width()) / 2;
    close->move(left, 3);
    menu->move(left, 2 * close->y() + close->height());
    FCloseButton = close;
    FMenuButton = menu;

    FColorLog = new TColorLog(FLogPanel);
    FColorLog->setObjectName(ComponentName(QStringLiteral("LogPanel_ColorLog_"), 10));
    // Takes the room left by the separator at the top and the button panel at the right.
    SetControlAlign(FColorLog, alClient);
    FColorLog->clear();
    FColorLog->setReadOnly(true);
    FColorLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FColorLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FColorLog->setLineWrapMode(QTextEdit::WidgetWidth);
    FColorLog->viewport()->setCursor(Qt::ArrowCursor);
    FColorLog->setFrameShape(QFrame::NoFrame);
    // Replaces the text editor's own context menu with the strip's menu; the position comes in
    // widget coordinates and has to be mapped to the screen.
    FColorLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FColorLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { FPopupMenu->popup(FColorLog->viewport()->mapToGlobal(Pos)); });
    FColorLog->SetTextFontName(QStringLiteral("Tahoma"));
    FColorLog->SetTextSize(8);
    FColorLog->SetTextBold(false);
    FColorLog->SetTextColor(clWindowText);
    FColorLog->OnLinkClicked = [this](TColorLog*, const QString& Text) { OnLinkClick(Text); };

    // Gives the menu entries their first texts from L, so it has to follow the loop that makes
    // them.
    SetLanguage(L);
}

TMessageLog::~TMessageLog() {
    // The parts are children of the window and go with it; a log freed before
    // its window takes its strip along.
    if (FLogPanel && FParentForm) {
        // Hide comes before the delete, because it shrinks the window only while the strip still
        // exists and is shown.
        if (FParentForm->isVisible()) Hide();
        delete FLogPanel.data();
    }
}

QWidget* TMessageLog::Strip() const {
    return FLogPanel.data();
}

// Builds a name from the prefix, the number, three random numbers and two digits of the tick
// count, and tries again while a child of the window has it. For Number 1 the random bound is 10
// on the first try and 110 on the last, so clashes grow less likely. After 101 tries the last name
// is returned even if taken.
QString TMessageLog::ComponentName(const QString& Prefix, int Number) const {
    QString name;
    for (int attempt = 0; attempt <= 100; ++attempt) {
        name = Prefix + QString::number(Number);
        for (int i = 0; i < 3; ++i) name += QString::number(CreateRandomNumber(0, attempt + Number + 10 - 1));
        const QString ticks = QString::number(GetTickCount());
        // The two digits before the last one: 123456 gives "45".
        if (ticks.size() >= 3) name += ticks.mid(ticks.size() - 3, 2);
        if (!FParentForm || !FParentForm->findChild<QObject*>(name)) break;
    }
    return name;
}

// This and the next three methods differ only in label and colour. The label comes from L at the
// time of the call, so lines already written keep their language.
void TMessageLog::AddHint(const QString& Text) {
    AddText(Text, L.Msg_Hint, kHintColour);
}

void TMessageLog::AddNotification(const QString& Text) {
    AddText(Text, L.Msg_Notification, kNotificationColour);
}

void TMessageLog::AddError(const QString& Text) {
    AddText(Text, L.Msg_Error, kErrorColour);
}

void TMessageLog::AddAdvancedMessage(const QString& Text) {
    AddText(Text, L.Msg_Advanced, kAdvancedColour);
}

// p1 must point to a QString and p2 to a QWidget or be null: the casts are unchecked. An empty
// text adds nothing.
void TMessageLog::AddInsufficentInputErrorItem(const TDualPointer& Item) {
    const QString text = Item.p1 ? *static_cast<const QString*>(Item.p1) : QString();
    if (text.isEmpty()) return;
    // With a control the star is a coloured prefix and the text a link. Without one the star is
    // part of the plain text, and the colour goes unused because the prefix is empty.
    if (Item.p2)
        AddTextLink(text, QStringLiteral(" * "), static_cast<QWidget*>(Item.p2), kInputItemColour);
    else
        AddText(QStringLiteral(" * ") + text, QString(), kInputItemColour);
}

// A message is dropped, not kept for later, while the log is suppressed or its window is not
// visible. The strip itself may be hidden; the text is then there when it is shown.
void TMessageLog::AddText(const QString& Text, const QString& Prefix, TColor PrefixColour) {
    // Widgets may be touched on the main thread only, so a failed check ends the call.
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true, QStringLiteral("TMessageLog.AddText"))) return;
    if (FSuppress || !FParentForm || !FParentForm->isVisible() || !FColorLog) return;
    QString prefix;
    // A prefix "Hint" gives "[14:05:09 - Hint]: " with the time stamp and "[Hint]: " without it.
    if (!Prefix.isEmpty()) {
        if (FShowTimeStamp)
            prefix = u'[' + PlatformNow().toLocalTime().toString(QStringLiteral("HH:mm:ss")) +
                     QStringLiteral(" - ") + Prefix + QStringLiteral("]: ");
        else
            prefix = u'[' + Trim(Prefix) + QStringLiteral("]: ");
    }
    FColorLog->BeginEdit();
    FColorLog->SetTextBold(true);
    FColorLog->SetTextColor(PrefixColour);
    if (!prefix.isEmpty()) FColorLog->AddText(prefix);
    // Bold and colour apply to what is added next, so both go back to normal before the message
    // itself.
    FColorLog->SetTextBold(false);
    FColorLog->SetTextColor(clWindowText);
    FColorLog->AddText(Text);
    FColorLog->NewLine();
    FColorLog->EndEdit();
    FLastTextAdded = GetTickCount();
}

// Writes Prefix as given, without brackets or time, then the text as a link, and remembers which
// control it leads to.
void TMessageLog::AddTextLink(const QString& Text, const QString& Prefix, QWidget* Link,
                              TColor PrefixColour) {
    if (!AssertEx(GetCurrentThreadId(), MainThreadId(), true, QStringLiteral("TMessageLog.AddTextLink")))
        return;
    if (!FColorLog) return;
    FColorLog->BeginEdit();
    FColorLog->SetTextBold(true);
    FColorLog->SetTextColor(PrefixColour);
    if (!Prefix.isEmpty()) FColorLog->AddText(Prefix);
    FColorLog->SetTextBold(false);
    FColorLog->SetTextColor(clWindowText);
    FColorLog->AddLink(Text);
    FColorLog->NewLine();
    FColorLog->EndEdit();
    // A text is held once, letter case ignored, so the loop can stop at the first match. When the
    // same text is added again, its link leads to the newest control.
    for (int i = 0; i < FLinkList.size(); ++i)
        if (FLinkList[i].first.compare(Text, Qt::CaseInsensitive) == 0) {
            FLinkList.removeAt(i);
            break;
        }
    // The guarded pointer turns null when the control is destroyed, which OnLinkClick checks.
    FLinkList.append({Text, QPointer<QWidget>(Link)});
    FLastTextAdded = GetTickCount();
}

// The links go together with the text, since a link left in the list could still match a later
// click.
void TMessageLog::Clear() {
    if (FColorLog) FColorLog->clear();
    FLinkList.clear();
    FTextLengths.clear();
    FAddedTexts.clear();
}

// Does nothing when the strip is already out, so the window is not grown twice and FGrowth is not
// overwritten.
void TMessageLog::Show() {
    if (FSuppress || !FParentForm || !FLogPanel || !FParentForm->isVisible() || !FLogPanel->isHidden())
        return;
    QWidget* form = FParentForm;
    // Placed just below the window's lower edge and shown before the window grows, so resize
    // handlers already find the strip visible.
    FLogPanel->setGeometry(0, form->height(), form->width(), kStripHeight);
    FLogPanel->show();
    // What the window could not grow by, the strip takes from the room above it.
    FGrowth = ResizeForm(form, kStripHeight);
    // ResizeForm runs the window's OnResize handler, which may have destroyed the window.
    if (!FParentForm) return;
    // A window 400 high that grew by the full 100 has the strip at 400. If it could grow by only
    // 40, the strip lies at 340 and covers 60 of the old area.
    FLogPanel->setGeometry(0, form->height() - kStripHeight, form->width(), kStripHeight);
    QEvent layout(QEvent::LayoutRequest);
    // Sent, not posted, so the layout is done before OnResize runs below.
    QCoreApplication::sendEvent(form, &layout);
    // Once more now that the strip lies at the bottom.
    if (auto* xform = qobject_cast<TXForm*>(form); xform && xform->OnResize) xform->OnResize(xform);
    SmartUpdate();
}

// Empties the log even when the strip is already hidden, so closing it loses the messages.
void TMessageLog::Hide() {
    Clear();
    if (FLogPanel && !FLogPanel->isHidden()) {
        // Hidden before the window shrinks, so that the handlers run by ResizeForm see IsVisible
        // as false.
        FLogPanel->hide();
        // Shorter by what showing the strip added, so that the rest gets back the room it gave.
        const int growth = FGrowth;
        // Reset before ResizeForm, whose handlers may call back into the log.
        FGrowth = 0;
        ResizeForm(FParentForm, -growth);
        // A window that did not grow keeps its size: its controls are laid out again all the same.
        if (growth == 0 && FParentForm) {
            // ResizeForm returns at once for a change of 0 without calling OnResize, so both steps
            // are done here.
            QEvent layout(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(FParentForm, &layout);
            if (auto* xform = qobject_cast<TXForm*>(FParentForm.data()); xform && xform->OnResize)
                xform->OnResize(xform);
        }
    }
    SmartUpdate();
}

void TMessageLog::SetVisible(bool Value) {
    if (Value)
        Show();
    else
        Hide();
}

bool TMessageLog::IsVisible() const {
    // Tells whether the strip itself is switched on: it stays true while the window around it is
    // hidden.
    return FLogPanel && !FLogPanel->isHidden();
}

int TMessageLog::GetHeight() const {
    // Hide does not reset the height, so a value above 0 does not mean that the strip is showing.
    return FLogPanel ? FLogPanel->height() : 0;
}

int TMessageLog::GetTop() const {
    return FLogPanel ? FLogPanel->y() : 0;
}

// Lasts until the next Show, which sets the whole geometry anew.
void TMessageLog::SetTop(int Top) {
    if (FLogPanel) FLogPanel->move(FLogPanel->x(), Top);
}

void TMessageLog::SetLanguage(const TMessageLogLanguage& Texts) {
    if (!FPopupMenu) return;
    const QList<QAction*> actions = FPopupMenu->actions();
    // The positions below hold only for the eight entries made in the constructor, with separators
    // at 4 and 6. With another count the new texts are not taken at all, and L stays as it was.
    if (actions.size() != 8) return;
    L = Texts;
    actions[0]->setText(L.Popup_Save);
    actions[1]->setText(L.Popup_Copy);
    actions[2]->setText(L.Popup_Print);
    actions[3]->setText(L.Popup_Clear);
    actions[5]->setText(L.Popup_Supress);
    actions[7]->setText(L.Popup_Close);
}

void TMessageLog::AddItems(const TMessageLog& Source) {
    for (const TNewInfoBoxItem& item : Source.FAddedTexts)
        AddTextLink(item.Text, item.Prefix, item.Link, item.PrefxColour);
}

// Both texts are normalized, and the clicked one need only be part of a stored one, letter case
// ignored. Where several match, the one added first is used.
void TMessageLog::OnLinkClick(const QString& LinkText) {
    const QString wanted = NormalizedLinkText(LinkText);
    for (const auto& [text, link] : FLinkList) {
        if (!NormalizedLinkText(text).contains(wanted, Qt::CaseInsensitive)) continue;
        QWidget* control = link.data();
        // The link is known but its control is gone: the click is ignored without the error
        // message, which is for texts that match no link.
        if (!control) return;
        if (LinkedControlFocuser())
            LinkedControlFocuser()(control);
        else
            control->setFocus(Qt::OtherFocusReason);
        return;
    }
    MessageBoxW(0, QStringLiteral("Internal Error IB-OLC (\"") + LinkText + QStringLiteral("\")"),
                ApplicationTitle(), MB_OK);
}

// Tags without a case, such as the separators' 0, are ignored.
void TMessageLog::Action(int Tag) {
    switch (Tag) {
        case mlaCopy:
            CopyToClipboard();
            break;
        case mlaSave:
            SaveToFile();
            break;
        case mlaPrint:
            Print();
            break;
        case mlaClear:
            Clear();
            break;
        case mlaClose:
            Hide();
            break;
        case mlaSupress:
            // Once set, Show and AddText return at once, so later messages do not bring the strip
            // back.
            FSuppress = true;
            Hide();
            break;
        case mlaMenu:
            if (FPopupMenu) {
                FPopupMenu->Repaint();
                FPopupMenu->popup(QCursor::pos());
            }
            break;
        default:
            break;
    }
}

void TMessageLog::CopyToClipboard() {
    // Plain text: colours and bold are lost.
    if (FColorLog) QApplication::clipboard()->setText(FColorLog->toPlainText());
}

void TMessageLog::SaveToFile() {
    if (!FColorLog) return;
    QString filename = DialogService().SaveFileName(
        FParentForm, QStringLiteral("Text files|*.txt|All files|*.*|"), FLastDialogDir);
    if (filename.isEmpty()) return;
    // Added after any other extension too: "log" becomes "log.txt" and "run.log" becomes
    // "run.log.txt".
    if (!filename.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) filename += QStringLiteral(".txt");
    // Kept before the write, so the next dialog starts in this folder even if the write fails.
    FLastDialogDir = ExtractFilePath(filename);
    QStringList lines = FColorLog->toPlainText().split(u'\n');
    // A closing line break leaves an empty last part: "a\nb\n" splits into "a", "b" and "".
    // Without the removal the file would end in an extra blank line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // UTF-8 with its byte-order mark, so that every character of a path survives.
    QByteArray data("\xEF\xBB\xBF");
    for (const QString& line : lines) data += line.toUtf8() + "\r\n";
    if (!WriteWholeFileAtomic(filename, data))
        MessageBoxW(0, QStringLiteral("The file \"") + filename + QStringLiteral("\" could not be written."),
                    ApplicationTitle(), MB_OK | MB_ICONERROR);
}

void TMessageLog::Print() {
    if (!FColorLog) return;
    QPrinter printer;
    // A cancelled dialog ends here, before anything is printed.
    if (!DialogService().PrinterSetup(FParentForm, printer)) return;
    printer.setDocName(ApplicationTitle());
    // Prints the document itself, so colours and bold are kept, unlike in copying and saving.
    FColorLog->document()->print(&printer);
}

// Changes the window's height and returns the change worked out, which can be smaller than asked;
// Show keeps it so that Hide can undo just that much. A null window or a change of 0 returns 0
// without any layout.
int ResizeForm(QWidget* Form, int Change) {
    if (!Form || Change == 0) return 0;
    const int before = Form->height();
    int height = before + Change;
    QPoint framePos = Form->pos();
    // A shown window grows within the work area of its monitor: downwards as
    // far as there is room, then upwards, never above the work area's top (the
    // title bar stays on screen), and no taller than the work area.
    const bool placed = Form->isWindow() && Form->isVisible() &&
                        !(Form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    // Shrinking, child widgets, and hidden, maximized or full-screen windows skip the limit and
    // take the change as asked.
    if (Change > 0 && placed) {
        const QRect frame = Form->frameGeometry();
        const QRect work = WorkAreaAt(frame.center());
        if (!work.isEmpty()) {
            // The height of title bar and borders, which the work area must hold besides the
            // content.
            const int decoration = frame.height() - before;
            // The inner max keeps a window already taller than the work area from shrinking. With
            // a work area 1040 high and a decoration of 30, a window of 950 asked to grow by 100
            // stops at 1010, a change of 60.
            height = std::min(height, std::max(before, work.height() - decoration));
            // QRect's bottom is the last row inside, hence the + 1. In a work area from 0 to 1040,
            // a window at 50 with decoration 30 and new height 1000 would end at 1080, so it moves
            // up to 10.
            if (frame.top() + decoration + height > work.bottom() + 1)
                framePos.setY(std::max(work.top(), work.bottom() + 1 - decoration - height));
        }
    }
    // Qt does not resize below the minimum height, so the minimum is lowered first; it is not
    // raised again afterwards.
    if (height < Form->minimumHeight()) Form->setMinimumHeight(std::max(0, height));
    if (framePos != Form->pos()) Form->move(framePos);
    Form->resize(Form->width(), height);
    // Brings the screen up to date at the new size before the handler lays out the controls.
    SmartUpdate();
    if (auto* form = qobject_cast<TXForm*>(Form); form && form->OnResize) {
        form->OnResize(form);
        SmartUpdate();
    }
    return height - before;
}
