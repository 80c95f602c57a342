// The results list's filter bar: opened by typing in the list, applied once
// typing pauses, narrowing when the text only grew, closed by its close
// button.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_panel.h"
#include "foundation/smart_updater.h"
#include "platform/clock.h"

// Keeps one filter text, FsFilterText, and marks through bPassFilter which rows of the grouped
// list it lets show. BuildFilterBar creates the controls and must run first, as SetInFilterModeEx
// does nothing without a bar. While the bar is open a timer compares the time since the last edit
// with FiFilterDelay and then hands the text to SetFilterText. That call and the two radio buttons
// end in FilterPass, which tests the item rows and afterwards derives groups from their rows and
// super groups from their groups.
TFilterCloseButton::TFilterCloseButton(QWidget* Parent) : QWidget(Parent) {
    setCursor(Qt::ArrowCursor);
}

void TFilterCloseButton::paintEvent(QPaintEvent*) {
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    QPen Pen(underMouse() ? QColor(0xC0, 0x20, 0x20) : QColor(0x40, 0x40, 0x40), 1.6);
    P.setPen(Pen);
    // For the 16 by 19 button that BuildFilterBar lays out, these insets leave a 7 by 7 square, so
    // the two strokes cross at right angles.
    const QRectF R = QRectF(rect()).adjusted(4.5, 6.0, -4.5, -6.0);
    P.drawLine(R.topLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomLeft());
}

void TFilterCloseButton::mouseReleaseEvent(QMouseEvent* Event) {
    // The release must fall inside the button: pressing it and dragging off before letting go
    // cancels the click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
}

namespace {
QFont BarFont() {
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    return F;
}

// Folds in place and touches a-z alone, so the filter ignores case for ASCII letters but still
// tells "ä" from "Ä".
void UpperAscii(QString& S) {
    for (QChar& C : S)
        if (C.unicode() >= 'a' && C.unicode() <= 'z') C = QChar(C.unicode() - 32);
}

// Whether U (A-Z upper-cased) occurs in S with only a-z folded.
bool ContainsFolded(const QString& S, const QString& U) {
    const qsizetype N = S.size(), M = U.size();
    if (M == 0) return true;
    if (M > N) return false;
    const QChar* s = S.constData();
    const QChar* u = U.constData();
    const ushort First = u[0].unicode();
    const bool Letter = First >= 'A' && First <= 'Z';
    const QChar Lower(ushort(Letter ? First + 32 : First));
    // Compares from the second character on, since the search below has already found the first.
    // With U "AB" and S "xaB" the search for "a" stops at 1 and only the "B" is left to check.
    auto Matches = [&](qsizetype i) {
        for (qsizetype j = 1; j < M; ++j) {
            ushort d = s[i + j].unicode();
            if (d >= 'a' && d <= 'z') d -= 32;
            if (d != u[j].unicode()) return false;
        }
        return true;
    };
    const QStringView V(S);
    // The first letter in either case is found with the library's fast search.
    for (const QChar C : {QChar(First), Lower}) {
        // The bound i + M <= N keeps Matches inside S. Hits come in rising order, so the first one
        // too close to the end finishes the loop.
        for (qsizetype i = V.indexOf(C); i >= 0 && i + M <= N; i = V.indexOf(C, i + 1))
            if (Matches(i)) return true;
        // A digit or sign has no second case, and another round would repeat the same search.
        if (!Letter) break;
    }
    return false;
}

// Painting of the list is held off while a pass runs, and given back on every way out.
class TPaintLock {
public:
    // The earlier state is remembered rather than assumed, so a widget whose updates were already
    // off stays that way afterwards.
    explicit TPaintLock(QWidget* W) : FWidget(W), FWas(W->updatesEnabled()) { W->setUpdatesEnabled(false); }
    ~TPaintLock() { FWidget->setUpdatesEnabled(FWas); }

private:
    QWidget* FWidget;
    bool FWas;
};
}  // namespace

// Ends each string with a line break before folding, so "ab" and "c" become "AB\r\nC\r\n".
// FilterPass needs this joined form only for a filter text that itself holds a line break.
QString TAdvOutlookList::FilterRowText(const TFastStringList& Data) {
    QString Text;
    for (int i = 0; i < Data.Count(); ++i) {
        Text += Data.Strings(i);
        Text += QLatin1String("\r\n");
    }
    UpperAscii(Text);
    return Text;
}

void TAdvOutlookList::BuildFilterBar() {
    FcFilterBar = new THalvixPanel(this);
    FcFilterBar->setFixedHeight(30);
    FcFilterBar->hide();
    // The interval sets how often FilterTimer looks, not how long the typing must pause.
    FcFilterTimer.SetInterval(50);
    FcFilterTimer.OnTimer = [this](TTimer*) { FilterTimer(); };
    FcFilterCloseButton = new TFilterCloseButton(FcFilterBar);
    FcFilterCloseButton->setGeometry(3, 5, 16, 19);
    FcFilterCloseButton->OnClick = [this] { FilterCloseButtonClick(); };
    const QFontMetrics M(BarFont());
    FcFilterLabel = new QLabel(FcFilterBar);
    FcFilterLabel->setFont(BarFont());
    FcFilterEdit = new QLineEdit(FcFilterBar);
    FcFilterEdit->setFont(BarFont());
    FcFilterEdit->setAutoFillBackground(true);
    QObject::connect(FcFilterEdit, &QLineEdit::textChanged, this, [this] { FilterEditChange(); });
    FcFilterItemsLabel = new QLabel(FcFilterBar);
    FcFilterItemsLabel->setFont(BarFont());
    FcRadioMatch = new QRadioButton(FcFilterBar);
    FcRadioMatch->setFont(BarFont());
    FcRadioMatch->setChecked(true);
    QObject::connect(FcRadioMatch, &QRadioButton::clicked, this, [this] { FilterRadioMatchClick(); });
    FcRadioNonMatch = new QRadioButton(FcFilterBar);
    FcRadioNonMatch->setFont(BarFont());
    QObject::connect(FcRadioNonMatch, &QRadioButton::clicked, this, [this] { FilterRadioNonMatchClick(); });
    SetEditColors(true);
}

void TAdvOutlookList::AdjustBar() {
    if (!FcFilterBar) return;
    const QFontMetrics M(BarFont());
    // Resizes a control to its caption but keeps its x. The widths have to be settled first,
    // because the positions below are added up from them.
    auto Measure = [&](QWidget* W, const QString& Caption, int Extra, int Height, int Top) {
        W->setGeometry(W->x(), Top, M.horizontalAdvance(Caption) + Extra, Height);
    };
    Measure(FcFilterLabel, FcFilterLabel->text(), 0, 13, 7);
    FcFilterLabel->move(24, 7);
    Measure(FcFilterItemsLabel, FcFilterItemsLabel->text(), 0, 13, 7);
    Measure(FcRadioMatch, FcRadioMatch->text(), 22, 17, 6);
    Measure(FcRadioNonMatch, FcRadioNonMatch->text(), 22, 17, 6);
    const int BarWidth = FcFilterBar->width();
    const int LabelLeft = FcFilterLabel->x(), LabelWidth = FcFilterLabel->width();
    const int EditLeft = LabelLeft + LabelWidth + 5;
    // LabelWidth is subtracted twice, which leaves a margin on the right. With a bar of 600, a
    // label of 40, and 30, 70 and 90 for the others, the edit gets 600 - 24 - 80 - 30 - 70 - 90 -
    // 26 = 280. In a narrow bar the floor of 20 wins and the controls run past the edge.
    const int EditWidth = std::max(20, BarWidth - LabelLeft - 2 * LabelWidth - FcFilterItemsLabel->width() -
                                           FcRadioMatch->width() - FcRadioNonMatch->width() - 26);
    FcFilterEdit->setGeometry(EditLeft, 5, EditWidth, 19);
    FcFilterItemsLabel->move(EditLeft + EditWidth + 5, 7);
    FcRadioMatch->move(FcFilterItemsLabel->x() + FcFilterItemsLabel->width() + 5, 6);
    FcRadioNonMatch->move(FcRadioMatch->x() + FcRadioMatch->width() + 4, 6);
    FcFilterBar->raise();
}

void TAdvOutlookList::SetInFilterModeEx(bool Value, const QString& FirstChars) {
    if (Value == FbInFilterMode || !FcFilterBar) return;
    // Set before anything else, because SetFilterText reads it below to decide whether the list is
    // filtering.
    FbInFilterMode = Value;
    FcFilterTimer.SetEnabled(Value);
    FcFilterLabel->setText(FilterLabelCaption);
    FcFilterItemsLabel->setText(FilterItemsLabelCaption);
    FcRadioMatch->setText(FilterRadioMatchLabelCaption);
    FcRadioNonMatch->setText(FilterRadioNonMatchLabelCaption);
    if (Value) {
        // Setting the text raises textChanged, so the first characters count as an edit and reach
        // the list through the timer like later ones.
        FcFilterEdit->setText(FirstChars);
        FcFilterBar->show();
        // The layout has to give the bar its width before AdjustBar divides it up.
        FLayout->activate();
        AdjustBar();
        FcFilterEdit->setFocus(Qt::OtherFocusReason);
        FcFilterEdit->setCursorPosition(int(FcFilterEdit->text().size()));
    } else {
        FcFilterEdit->clear();
        FcFilterBar->hide();
        SetFilterText(QString());
        FList->setFocus(Qt::OtherFocusReason);
    }
    SetFiltering(FbInFilterMode && !FsFilterText.isEmpty());
}

void TAdvOutlookList::SetFilterText(const QString& Value) {
    // Worked out before FsFilterText is overwritten. Going from "ab" to "abc", a row that failed
    // before cannot match now and may be skipped. With the reversed filter a row hidden for
    // containing "ab" may lack "abc" and has to come back, so that case takes a full pass.
    const bool Narrowing = !FsFilterText.isEmpty() && Value.contains(FsFilterText) && !FbReverseFilter;
    FsFilterText = Value;
    SetFiltering(FbInFilterMode && !Value.isEmpty());
    if (Narrowing)
        FilterExtended();
    else
        FilterChanged();
}

void TAdvOutlookList::SetFiltering(bool Value) {
    if (Value == FFiltering) return;
    FFiltering = Value;
    FList->SetFilteringMode(Value);
    FItemsChanged = true;
}

void TAdvOutlookList::FilterChanged() {
    FilterPass(false);
}
void TAdvOutlookList::FilterExtended() {
    FilterPass(true);
}

void TAdvOutlookList::FilterPass(bool Extended) {
    if (!FList->RootItem()->FirstChild) return;
    TPaintLock Lock(this);
    std::vector<TOGLItem*> Groups, SuperGroups;
    // A pass run from the pump of another bulk operation works inside it and
    // leaves closing it to its opener.
    const bool Opened = !FbInListOperation;
    if (Opened) ListOperationStart();
    QString U = FsFilterText;
    UpperAscii(U);
    const bool Empty = FsFilterText.isEmpty();
    // Across the strings a match would need the line break the edit cannot hold.
    const bool PerString = !U.contains(QLatin1Char('\r')) && !U.contains(QLatin1Char('\n'));
    bool AnyPassed = false;
    int Ticked = 0;  // the ticked item rows shown after the pass
    for (POGLItem P = FList->InternalGetNextItem(nullptr); P; P = FList->InternalGetNextItem(P)) {
        TOGLItem* Row = P.Get();
        // An extended pass leaves rows that already failed as they are, group rows included.
        if (Extended && !Row->bPassFilter) continue;
        if (Row->bSuperGroup) {
            SuperGroups.push_back(Row);
            continue;
        }
        if (FList->IsGroupItem(Row, true)) {
            Groups.push_back(Row);
            continue;
        }
        // An empty text passes every item row tested. A row without data counts as not found:
        // hidden normally, shown when the filter is reversed.
        bool Pass = true;
        if (!Empty) {
            bool Found = false;
            if (const TFastStringList* Data = Row->Data.data.get()) {
                if (PerString) {
                    for (int i = 0; i < Data->Count() && !Found; ++i)
                        Found = ContainsFolded(Data->Strings(i), U);
                } else
                    Found = FilterRowText(*Data).contains(U);
            }
            Pass = FbReverseFilter ? !Found : Found;
        }
        Row->bPassFilter = Pass;
        AnyPassed = AnyPassed || Pass;
        if (Pass && Row->iCheckState == 1) ++Ticked;
    }
    SmartUpdate();
    for (TOGLItem* Group : Groups) {
        // The pointers were collected before SmartUpdate, so each is checked again before use.
        if (!FList->IsValidItem(Group)) continue;
        FList->UpdateGroupChildInfo(Group);
        Group->bPassFilter = Group->ChildCount > 0;
    }
    for (TOGLItem* Super : SuperGroups) {
        if (!FList->IsValidItem(Super)) continue;
        int Sum = 0;
        // Relies on the ChildCount values refreshed in the loop above, so groups must come first.
        // Groups with 0 and 3 children give 3, and the super group shows.
        for (TOGLItem* G = Super->FirstChild; G; G = G->NextSibling) Sum += G->ChildCount;
        Super->bPassFilter = Sum > 0;
    }
    FItemsChanged = true;
    // The count the list's recount over the shown rows would give, taken in the same walk.
    FInFilterPass = true;
    FList->SetCheckedCount(Ticked);
    // Closed while FInFilterPass is set, so that ListSelectionChange passes nothing on; the pass
    // raises OnSelectionChange itself further down.
    if (Opened) ListOperationEnd();
    FInFilterPass = false;
    FList->AdjustItemsSize(false);
    FList->verticalScrollBar()->setValue(0);
    SetEditColors(AnyPassed || Empty);
    FList->ClearSelection();
    if (OnSelectionChange) OnSelectionChange(this);
    Repaint();
    if (FbInFilterMode) AdjustBar();
    if (FOutlookPanel) {
        // The panel is regenerated only for a focused row that still shows; otherwise the focus is
        // dropped.
        const POGLItem Focused = FList->FocusedItem();
        if (Focused && FList->ItemPassFilter(Focused))
            FOutlookPanel->ReGenerate();
        else
            FList->SetFocusedItem(nullptr);
    }
    ++FFilterPasses;
}

void TAdvOutlookList::SetEditColors(bool Matched) {
    QPalette P = FcFilterEdit->palette();
    P.setColor(QPalette::Base, Matched ? QColor(Qt::white) : ColorToQColor(FcEmpty));
    P.setColor(QPalette::Text, Matched ? QColor(Qt::black) : QColor(Qt::white));
    FcFilterEdit->setPalette(P);
}

void TAdvOutlookList::FilterEditChange() {
    FbFilterChanged = true;
    FdFilterLastChange = qint64(GetTickCount());
}

void TAdvOutlookList::FilterTimer() {
    // An edit made while the list is hidden stays pending and is applied once it is visible again.
    if (!isVisible() || !FbFilterChanged) return;
    const qint64 Passed = qint64(GetTickCount()) - FdFilterLastChange;
    // Each edit restarts the wait. With a delay of 500, edits at 1000 and 1200 are applied at the
    // first tick after 1700.
    if (Passed <= FiFilterDelay) return;
    FbFilterChanged = false;
    SetFilterText(FcFilterEdit->text());
}

void TAdvOutlookList::FilterRadioMatchClick() {
    // Reversing changes the verdict on rows already hidden, so a full pass follows and not an
    // extended one.
    FbReverseFilter = false;
    FilterChanged();
}

void TAdvOutlookList::FilterRadioNonMatchClick() {
    FbReverseFilter = true;
    FilterChanged();
}
