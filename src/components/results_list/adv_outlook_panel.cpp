/*
 * Shows the focused row of a list as label and value pairs and lets part of a value be
 * Ctrl-clicked. AdjustToAdvOutlookList builds the pairs from the list's columns and ReGenerate
 * fills them, so a rebuild leaves the values blank until ReGenerate runs. Both do nothing while
 * the list is missing, hidden or in an operation. OnAnalyzeData, when set, gives a value the type
 * and validity that decide its colour and underlining. In the edit, mouse and Ctrl events lead to
 * UpdateUnderline, which sets the partial text that paintEvent marks and a click passes to the
 * panel.
 */
#include "components/adv_outlook_panel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "platform/clock.h"

namespace {

constexpr int kUnderlineY = 13;
constexpr int kPairHeight = 14;
constexpr int kLabelLeft = 5;
constexpr int kLabelWidth = 120;
constexpr int kRightGap = 5;
constexpr int kEditGap = 10;
constexpr DWORD kRebuildInterval = 999;
constexpr TColor kValidColor = 0x008000;    // green
constexpr TColor kInvalidColor = 0x0000FF;  // red

// QLineEdit keeps this many pixels between its contents rectangle and the text.
constexpr int kLineEditTextMargin = 2;

// All three colour groups are set because edits without a value are disabled, and Qt would draw
// those in the palette's grey; Text serves the edits, WindowText the labels.
void SetTextColor(QWidget* W, TColor Color) {
    QPalette P = W->palette();
    const QColor C = ColorToQColor(Color);
    for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        P.setColor(G, QPalette::Text, C);
        P.setColor(G, QPalette::WindowText, C);
    }
    W->setPalette(P);
}

bool CtrlHeld(Qt::KeyboardModifiers Modifiers) {
    return Modifiers.testFlag(Qt::ControlModifier);
}

}  // namespace

// ---- TGAvclURLEdit

TGAvclURLEdit::TGAvclURLEdit(QWidget* Parent) : QLineEdit(Parent), FPen(Qt::black, 1, Qt::SolidLine) {
    setMouseTracking(true);
}

void TGAvclURLEdit::SetUnderline(bool Value) {
    if (FbUnderline == Value) return;
    FbUnderline = Value;
    if (!Value && !FsPartial.isEmpty()) ClearPartial();
}

void TGAvclURLEdit::SetUnderlineDelimiter(QChar Value) {
    if (FcUnderlineDelimiter == Value) return;
    // Must run before the delimiter changes: ClearPartial chooses between the font's underline and
    // the drawn line by the delimiter still in force.
    if (!FsPartial.isEmpty()) ClearPartial();
    FcUnderlineDelimiter = Value;
}

// Adds the text margin and the inner 2 pixels to the style's contents rectangle. UpdateUnderline
// and paintEvent both measure from here, so the hit test and the drawn line agree.
int TGAvclURLEdit::TextLeft() const {
    QStyleOptionFrame Option;
    initStyleOption(&Option);
    const QRect R = style()->subElementRect(QStyle::SE_LineEditContents, &Option, this);
    return R.left() + textMargins().left() + kLineEditTextMargin;
}

void TGAvclURLEdit::SetFontUnderline(bool On) {
    QFont F = font();
    if (F.underline() == On) return;
    F.setUnderline(On);
    setFont(F);
}

void TGAvclURLEdit::ClearPartial() {
    const bool Had = !FsPartial.isEmpty();
    FsPartial.clear();
    FPartialWidth = 0;
    if (FcUnderlineDelimiter.isNull())
        SetFontUnderline(false);
    else if (Had)
        FErased = true;
    update();
}

void TGAvclURLEdit::UpdateUnderline(int X) {
    UpdateUnderline(X, QGuiApplication::keyboardModifiers());
}

void TGAvclURLEdit::UpdateUnderline(int X, Qt::KeyboardModifiers Modifiers) {
    // Kept even while Ctrl is up, so that eventFilter can draw the underline at the same spot when
    // Ctrl goes down.
    FLastX = X;
    if (!FbUnderline) return;
    const bool Ctrl = CtrlHeld(Modifiers);
    if (X < 0 || !Ctrl) {
        ClearPartial();
        setCursor(Qt::ArrowCursor);
        return;
    }
    const QString Value = text();
    if (FcUnderlineDelimiter.isNull()) {
        FsPartial = Value;
        SetFontUnderline(!Value.isEmpty());
    } else {
        const QFontMetrics M(font());
        // Split keeps empty segments, so joining the taken ones gives an exact prefix of the text,
        // doubled delimiters included.
        const QStringList Segments = Value.split(FcUnderlineDelimiter);
        const int DelimiterWidth = M.horizontalAdvance(FcUnderlineDelimiter);
        const int Offset = X - TextLeft();
        int Extent = 0;
        QStringList Taken;
        // Takes segments until their summed width passes the mouse, each delimiter counting with
        // the segment before it. With 6 pixels a character, C:\Windows\System32 has extents 18, 66
        // and 120; an offset of 30 stops at the second, giving C:\Windows, 60 pixels wide. An
        // offset past the end takes the whole text, one left of it the first segment.
        for (const QString& Segment : Segments) {
            Taken << Segment;
            Extent += M.horizontalAdvance(Segment) + DelimiterWidth;
            if (Offset < Extent) break;
        }
        FsPartial = Taken.join(FcUnderlineDelimiter);
        FPartialWidth = M.horizontalAdvance(FsPartial);
        update();
    }
    setCursor(FsPartial.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TGAvclURLEdit::paintEvent(QPaintEvent* Event) {
    QLineEdit::paintEvent(Event);
    if (FcUnderlineDelimiter.isNull()) return;
    if (FsPartial.isEmpty() && !FErased) return;
    QPainter P(this);
    const int Left = TextLeft();
    if (!FsPartial.isEmpty()) {
        P.setPen(FPen);
        // Both end points are drawn, hence the -1: 60 pixels from 2 cover 2 to 61, and the white
        // rest starts at 62.
        P.drawLine(Left, kUnderlineY, Left + FPartialWidth - 1, kUnderlineY);
        P.setPen(QPen(Qt::white, 1));
        P.drawLine(Left + FPartialWidth, kUnderlineY, width() - 1, kUnderlineY);
    } else {
        P.setPen(QPen(Qt::white, 1));
        P.drawLine(0, kUnderlineY, width() - 1, kUnderlineY);
    }
}

void TGAvclURLEdit::mouseMoveEvent(QMouseEvent* Event) {
    UpdateUnderline(Event->position().toPoint().x(), Event->modifiers());
    QLineEdit::mouseMoveEvent(Event);
}

void TGAvclURLEdit::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && CtrlHeld(Event->modifiers())) {
        UpdateUnderline(Event->position().toPoint().x(), Event->modifiers());
        if (OnURLClicked) OnURLClicked(this, FsPartial);
        Event->accept();
        return;
    }
    QLineEdit::mousePressEvent(Event);
}

void TGAvclURLEdit::enterEvent(QEnterEvent* Event) {
    QLineEdit::enterEvent(Event);
    // Ctrl pressed or released while the mouse is over the edit changes the
    // underline, whichever control has the keyboard.
    qApp->installEventFilter(this);
    setCursor(FbUnderline && CtrlHeld(QGuiApplication::keyboardModifiers()) ? Qt::PointingHandCursor
                                                                            : Qt::ArrowCursor);
}

void TGAvclURLEdit::leaveEvent(QEvent* Event) {
    QLineEdit::leaveEvent(Event);
    // The filter sees the key events of the whole application, so it stays only while the mouse is
    // inside; the -1 below makes eventFilter ignore Ctrl.
    qApp->removeEventFilter(this);
    UpdateUnderline(-1);
}

bool TGAvclURLEdit::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Control && FLastX >= 0) {
            Qt::KeyboardModifiers Modifiers = Key->modifiers();
            // Ctrl's own flag comes from the event type, so the result does not depend on whether
            // the event's modifiers already count the key itself.
            Modifiers.setFlag(Qt::ControlModifier, Event->type() == QEvent::KeyPress);
            UpdateUnderline(FLastX, Modifiers);
        }
    }
    return QLineEdit::eventFilter(Watched, Event);
}

// ---- TAdvOutlookPanel

TAdvOutlookPanel::TAdvOutlookPanel(QWidget* Parent) : THalvixPanel(Parent) {}

TAdvOutlookPanel::~TAdvOutlookPanel() {
    SetAdvOutlookList(nullptr);
}

TAdvOutlookList* TAdvOutlookPanel::AdvOutlookList() const {
    return FAdvOutlookList.data();
}

void TAdvOutlookPanel::SetAdvOutlookList(TAdvOutlookList* Value) {
    TAdvOutlookList* Old = FAdvOutlookList.data();
    if (Old == Value) return;
    // Set before the lists are told, so that a call back in here with the same list returns at the
    // test above.
    FAdvOutlookList = Value;
    if (Old && Old->OutlookPanel() == this) Old->SetOutlookPanel(nullptr);
    if (Value && Value->OutlookPanel() != this) Value->SetOutlookPanel(this);
    // No column count is -1, so the next AdjustToAdvOutlookList rebuilds without waiting for the
    // interval.
    FiLastColumnCount = -1;
}

void TAdvOutlookPanel::SetVerticalSpacing(int Value) {
    FiVerticalSpacing = std::max(0, Value);
}

void TAdvOutlookPanel::SetColorCoding(bool Value) {
    if (FbColorCoding == Value) return;
    FbColorCoding = Value;
    UpdateColors();
}

bool TAdvOutlookPanel::ListReady() const {
    const TAdvOutlookList* L = FAdvOutlookList.data();
    return L && !L->isHidden() && !L->InListOperation();
}

void TAdvOutlookPanel::FreeContents() {
    for (TAdvOutlookPanelContent& C : FrContents) {
        delete C.FLabel;
        delete C.FEdit;
        C = TAdvOutlookPanelContent{};
    }
    FiContentCount = 0;
}

// Jumps from each < to the next >, which the loop's ++i then steps over: x<1>y gives xy. A > with
// no < before it is kept.
QString TAdvOutlookPanel::RemoveTags(const QString& S) {
    QString Result;
    Result.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (S[i] != QLatin1Char('<')) {
            Result += S[i];
            continue;
        }
        const qsizetype Close = S.indexOf(QLatin1Char('>'), i + 1);
        if (Close < 0) break;
        i = Close;
    }
    return Result;
}

void TAdvOutlookPanel::AdjustToAdvOutlookList() {
    if (!ListReady()) return;
    TAdvOutlookList* L = FAdvOutlookList.data();
    TAdvOutlookColumns& Cols = L->Columns();
    const DWORD Now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFB to 5 is 10
    // ms. At 999 ms the call still returns, at 1000 it rebuilds.
    if (Cols.Count() == FiLastColumnCount && DWORD(Now - FLastAdjust) <= kRebuildInterval) return;
    // Recorded before the build, so one that throws is not repeated at every call.
    FLastAdjust = Now;
    FiLastColumnCount = Cols.Count();
    try {
        FreeContents();
        const int Step = FiVerticalSpacing + kPairHeight;
        for (int Col = 0; Col < Cols.Count() && FiContentCount < MaxContents; ++Col) {
            const bool HiddenGroup = L->IsGroupColumn(Col) && L->GetGroupColumnDisplay() == gdHidden;
            // Columns passed over here get no pair, so pair numbers and column numbers can differ;
            // ListColumn keeps the link between them.
            if (HiddenGroup || L->IsPreviewColumn(Col) || !Cols.Items(Col)->Visible()) continue;
            TAdvOutlookPanelContent& C = FrContents[std::size_t(FiContentCount)];
            ++FiContentCount;
            C.ListColumn = Col;
            const int Top = (FiContentCount - 1) * Step + 5;
            QString Label = Cols.Items(Col)->Caption();
            if (OnGetLabel) OnGetLabel(this, FiContentCount, Label);
            C.sLabel = Label;
            C.FLabel = new QLabel(Label, this);
            C.FLabel->setGeometry(kLabelLeft, Top, kLabelWidth, kPairHeight);
            SetTextColor(C.FLabel, clBlack);
            C.FLabel->show();

            auto* Edit = new TGAvclURLEdit(this);
            C.FEdit = Edit;
            const int Left = C.FLabel->width() + kEditGap;
            Edit->setGeometry(Left, Top, std::max(0, width() - Left - kRightGap), kPairHeight);
            Edit->setReadOnly(true);
            Edit->setFrame(false);
            Edit->setEnabled(false);
            SetTextColor(Edit, clBlack);
            Edit->setCursor(Qt::PointingHandCursor);
            Edit->setFocusPolicy(Qt::ClickFocus);
            Edit->SetUnderline(true);
            Edit->OnURLClicked = [this](TGAvclURLEdit* Sender, const QString& Text) {
                URLClicked(Sender, Text);
            };
            Edit->show();
            C.eType = ctOther;
            C.bValid = false;
        }
        // Leaves 5 pixels above the first pair and 5 below the last: three pairs at spacing 2 give
        // 16 * 3 - 2 + 10 = 56. With no pairs, a spacing over 10 would give a negative height
        // without the max.
        setFixedHeight(std::max(0, Step * FiContentCount - FiVerticalSpacing + 10));
        FitLabels();
        SetCaption(QString());
    } catch (...) {
    }
}

// Lines up the pairs by the widest label, measured in the panel's font. A widest label of 80 puts
// the edits at 90, and a panel 300 wide leaves them 205. Each counted pair must already have its
// label and edit.
void TAdvOutlookPanel::FitLabels() {
    const QFontMetrics M(font());
    int Widest = 0;
    for (int i = 0; i < FiContentCount; ++i)
        Widest = std::max(Widest, M.horizontalAdvance(FrContents[std::size_t(i)].FLabel->text()));
    for (int i = 0; i < FiContentCount; ++i) {
        TAdvOutlookPanelContent& C = FrContents[std::size_t(i)];
        C.FLabel->setGeometry(kLabelLeft, C.FLabel->y(), Widest, kPairHeight);
        const int Left = Widest + kEditGap;
        C.FEdit->setGeometry(Left, C.FEdit->y(), std::max(0, width() - Left - kRightGap), kPairHeight);
    }
}

void TAdvOutlookPanel::ClearValue(TAdvOutlookPanelContent& C) {
    C.sText.clear();
    C.eType = ctOther;
    C.bValid = false;
    C.FEdit->setText(QString());
    C.FEdit->setEnabled(false);
    C.FEdit->setToolTip(QString());
    SetTextColor(C.FEdit, clBlack);
}

void TAdvOutlookPanel::ReGenerate() {
    if (!ListReady()) return;
    TAdvOutlookList* L = FAdvOutlookList.data();
    try {
        POGLItem Row = L->GetFocusedItem();
        // The order matters: the row is tested for null and validity before bSuperGroup is read
        // from it. Group rows count as no row, which blanks the pairs.
        const bool NoRow = !Row || !L->IsValidItem(Row) || L->IsGroupItem(Row, true) || Row->bSuperGroup;
        const TFastStringList* Data = NoRow ? nullptr : L->GetItemData(Row, true);
        for (int i = 0; i < FiContentCount; ++i) {
            TAdvOutlookPanelContent& C = FrContents[std::size_t(i)];
            ClearValue(C);
            if (!Data) continue;
            const int Index = L->MapColumn(C.ListColumn);
            if (Index >= 0 && Index < Data->Count()) C.sText = Data->Strings(Index);
        }
        if (Data) {
            // A second pass, so that the texts are copied out of the row before OnAnalyzeData
            // runs; Data's strings are not read from here on.
            for (int i = 0; i < FiContentCount; ++i) {
                TAdvOutlookPanelContent& C = FrContents[std::size_t(i)];
                // The handler gets the raw text, tags included; ClearValue has preset ctOther and
                // false, which stand if it sets nothing.
                if (!C.sText.isEmpty() && OnAnalyzeData) OnAnalyzeData(this, C.sText, C.eType, C.bValid);
                const QString Shown = RemoveTags(C.sText);
                C.FEdit->setText(Shown);
                C.FEdit->setCursorPosition(0);
                C.FEdit->setToolTip(Shown);
                C.FEdit->setEnabled(!C.sText.isEmpty());
                C.FEdit->SetUnderline(C.eType == ctFilePath || C.eType == ctRegKey);
            }
        }
        UpdateColors();
        update();
    } catch (...) {
    }
}

// Works from the stored type and validity, so SetColorCoding can recolour the edits without asking
// OnAnalyzeData again.
void TAdvOutlookPanel::UpdateColors() {
    for (int i = 0; i < FiContentCount; ++i) {
        const TAdvOutlookPanelContent& C = FrContents[std::size_t(i)];
        TColor Color = clBlack;
        if (FbColorCoding && (C.eType == ctFilePath || C.eType == ctRegKey))
            Color = C.bValid ? kValidColor : kInvalidColor;
        SetTextColor(C.FEdit, Color);
    }
}

void TAdvOutlookPanel::URLClicked(TGAvclURLEdit*, const QString& Text) {
    if (OnURLClicked) OnURLClicked(this, Text);
}

void TAdvOutlookPanel::resizeEvent(QResizeEvent* Event) {
    THalvixPanel::resizeEvent(Event);
    // Only the right edge follows the panel; the left edge stays where FitLabels put it.
    for (int i = 0; i < FiContentCount; ++i) {
        TGAvclURLEdit* Edit = FrContents[std::size_t(i)].FEdit;
        Edit->resize(std::max(0, width() - Edit->x() - kRightGap), kPairHeight);
    }
}

void TAdvOutlookPanel::changeEvent(QEvent* Event) {
    THalvixPanel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && FiContentCount > 0) FitLabels();
}
