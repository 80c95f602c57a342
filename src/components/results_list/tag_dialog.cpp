/*
 * Builds the tag editor's window and runs it modally for a caller that passes a vector of tag
 * entries. Execute fills the list from the vector, places the window, sets the texts and prepares
 * the edit, then starts the run; on OK it reads the list back into the vector. In between, the
 * list items are the only store of names, IDs and check states. Renames and deletes are reported
 * through callbacks as they happen, so a cancelled run does not take them back, while added tags
 * and changed ticks reach the caller only on OK.
 */
#include "components/tag_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/message_box.h"

namespace {
constexpr int kInternalIDRole = Qt::UserRole;
}  // namespace

TFTagDialog::TFTagDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
    QFont F(QStringLiteral("Tahoma"));
    F.setPointSize(8);
    setFont(F);
    setSizeGripEnabled(true);

    FTagList = new QListWidget(this);
    FTagList->setSelectionMode(QAbstractItemView::SingleSelection);
    FTagList->setContextMenuPolicy(Qt::CustomContextMenu);
    FMenu = new QMenu(this);
    // Both actions start without text; SetTexts names them at the end of the constructor.
    FRenameAction = FMenu->addAction(QString());
    FDeleteAction = FMenu->addAction(QString());
    connect(FRenameAction, &QAction::triggered, this, [this] { RenameSelected(); });
    connect(FDeleteAction, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(FTagList, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        QMenu* M = PrepareMenu();
        // PrepareMenu shows or hides both actions together, so testing one is enough to keep an
        // empty menu from opening.
        if (FRenameAction->isVisible()) M->popup(FTagList->viewport()->mapToGlobal(Pos));
    });

    FEdit = new QLineEdit(this);
    // The filter sees the edit's keys before the edit does, which lets eventFilter take Enter away
    // from the dialog's default button.
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
    FAddButton = new QPushButton(this);
    // An auto-default button would become the default while it has the focus; without that, OK
    // keeps the role.
    FAddButton->setAutoDefault(false);
    connect(FAddButton, &QPushButton::clicked, this, [this] { AddTagFromEdit(); });
    FOKButton = new QPushButton(this);
    FOKButton->setDefault(true);
    connect(FOKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(6, 6, 6, 6);
    Layout->setSpacing(6);
    Layout->addWidget(FTagList, 1);
    auto* AddRow = new QHBoxLayout;
    AddRow->setSpacing(6);
    AddRow->addWidget(FEdit, 1);
    AddRow->addWidget(FAddButton);
    Layout->addLayout(AddRow);
    auto* OKRow = new QHBoxLayout;
    OKRow->addStretch(1);
    OKRow->addWidget(FOKButton);
    Layout->addLayout(OKRow);

    setMinimumSize(200, 150);
    setMaximumSize(1200, 600);
    resize(315, 362);
    SetTexts(TTagSystemTranslation());
    UpdateAddButton();
}

TFTagDialog::~TFTagDialog() = default;

// While the edit has the focus its prompt stays hidden, so the new prompt is left to the next
// focus change, which reads it from FTexts.
void TFTagDialog::SetTexts(const TTagSystemTranslation& Texts) {
    FTexts = Texts;
    setWindowTitle(Texts.WindowCaption);
    FOKButton->setText(Texts.OK);
    FAddButton->setText(Texts.AddTag);
    FRenameAction->setText(Texts.RenameTag);
    FDeleteAction->setText(Texts.DeleteTag);
    if (!FEdit->hasFocus()) FEdit->setPlaceholderText(Texts.AddTag_Desc);
}

QListWidgetItem* TFTagDialog::NewItem(const QString& Name, int InternalID, Qt::CheckState State) {
    // Passing the list as parent appends the item and gives the list ownership of it.
    auto* Item = new QListWidgetItem(Name, FTagList);
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsUserTristate);
    Item->setData(kInternalIDRole, InternalID);
    Item->setCheckState(State);
    return Item;
}

void TFTagDialog::SetEntries(const std::vector<TTagEntry>& Entries) {
    // Clearing deletes the items, so no item pointer may be kept across this call.
    FTagList->clear();
    for (const TTagEntry& E : Entries) NewItem(E.Name, E.InternalID, E.State);
}

// Tags deleted in the window are missing from the result, renamed ones carry the new name, and
// added ones have ID 0.
std::vector<TTagEntry> TFTagDialog::Entries() const {
    std::vector<TTagEntry> Out;
    Out.reserve(std::size_t(FTagList->count()));
    for (int i = 0; i < FTagList->count(); ++i) {
        const QListWidgetItem* Item = FTagList->item(i);
        Out.push_back({Item->text(), Item->data(kInternalIDRole).toInt(), Item->checkState()});
    }
    return Out;
}

void TFTagDialog::Prepare() {
    FEdit->clear();
    FEdit->setPlaceholderText(FEdit->hasFocus() ? QString() : FTexts.AddTag_Desc);
    // Clearing an edit that is already empty sends no textChanged, so the button is updated
    // directly.
    UpdateAddButton();
    FEdit->setFocus();
}

void TFTagDialog::UpdateAddButton() {
    FAddButton->setEnabled(!FEdit->text().trimmed().isEmpty());
}

bool TFTagDialog::HasTag(const QString& Name) const {
    for (int i = 0; i < FTagList->count(); ++i)
        if (FTagList->item(i)->text().compare(Name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The new tag starts checked, which on OK gives it to all the rows being edited. With "work"
// listed, " Work " is trimmed, found by HasTag and refused.
bool TFTagDialog::AddTag(const QString& Name) {
    const QString Trimmed = Name.trimmed();
    if (Trimmed.isEmpty()) return false;
    bool Added = false;
    if (!HasTag(Trimmed)) {
        QListWidgetItem* Item = NewItem(Trimmed, 0, Qt::Checked);
        FTagList->setCurrentItem(Item);
        Added = true;
    }
    FTagList->setFocus();
    return Added;
}

void TFTagDialog::AddTagFromEdit() {
    // Enter gets here even while the button is disabled, hence the second test for blank text. A
    // refused duplicate stays in the edit.
    if (FEdit->text().trimmed().isEmpty()) return;
    if (AddTag(FEdit->text())) FEdit->clear();
}

// An item can be current without being selected, so both are tested; a nonzero ID marks a built-in
// tag and gives null.
QListWidgetItem* TFTagDialog::SelectedUserTag() const {
    QListWidgetItem* Item = FTagList->currentItem();
    if (!Item || !Item->isSelected() || Item->data(kInternalIDRole).toInt() != 0) return nullptr;
    return Item;
}

void TFTagDialog::RenameSelected() {
    QListWidgetItem* Item = SelectedUserTag();
    if (!Item) return;
    const QString OldName = Item->text();
    QString Value = OldName;
    bool Ok = false;
    if (OnInputQuery) {
        Ok = OnInputQuery(FTexts.RenameTag, FTexts.RenameTag_Desc, Value);
    } else {
        Value = QInputDialog::getText(this, FTexts.RenameTag, FTexts.RenameTag_Desc, QLineEdit::Normal,
                                      OldName, &Ok);
    }
    const QString NewName = Value.trimmed();
    if (!Ok || NewName.isEmpty() || NewName == OldName) return;
    // A change of letter case alone renames; any other name the list holds is refused.
    if (NewName.compare(OldName, Qt::CaseInsensitive) != 0 && HasTag(NewName)) return;
    // The callback is asked before the item changes, so a refusal leaves the list and the tag
    // system with the same name.
    if (OnRenameTag && !OnRenameTag(OldName, NewName)) return;
    Item->setText(NewName);
}

void TFTagDialog::DeleteSelected() {
    QListWidgetItem* Item = SelectedUserTag();
    if (!Item) return;
    if (MessageBoxW(0, FTexts.DeleteTag_Desc, FTexts.DeleteTag,
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES)
        return;
    // The name is copied first because the item, which deletion also takes out of the list, is
    // gone when the callback needs it.
    const QString Name = Item->text();
    delete Item;
    if (OnDeleteTag) OnDeleteTag(Name);
}

// A selected built-in tag shows both entries greyed; with no selection they are hidden.
QMenu* TFTagDialog::PrepareMenu() {
    const bool Selected = FTagList->currentItem() && FTagList->currentItem()->isSelected();
    FRenameAction->setVisible(Selected);
    FDeleteAction->setVisible(Selected);
    const bool User = SelectedUserTag() != nullptr;
    FRenameAction->setEnabled(User);
    FDeleteAction->setEnabled(User);
    return FMenu;
}

bool TFTagDialog::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FEdit) {
        switch (Event->type()) {
            case QEvent::KeyPress: {
                const int Key = static_cast<QKeyEvent*>(Event)->key();
                if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
                    // Enter in the edit adds; it never closes the window.
                    AddTagFromEdit();
                    // Returning true ends the event here, so QDialog never sees the key and does
                    // not press OK.
                    return true;
                }
                break;
            }
            case QEvent::FocusIn:
                FEdit->setPlaceholderText(QString());
                break;
            case QEvent::FocusOut:
                FEdit->setPlaceholderText(FTexts.AddTag_Desc);
                break;
            default:
                break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---- TTagDialog

TTagDialog::TTagDialog() : FForm(std::make_unique<TFTagDialog>()) {}

TTagDialog::~TTagDialog() = default;

QSize TTagDialog::Size() const {
    return FForm->size();
}

// With limits of 200 x 150 and 1200 x 600, a request for 100 x 900 gives 200 x 600.
void TTagDialog::SetSize(int Width, int Height) {
    const QSize Min = FForm->minimumSize(), Max = FForm->maximumSize();
    FForm->resize(std::clamp(Width, Min.width(), Max.width()),
                  std::clamp(Height, Min.height(), Max.height()));
}

bool TTagDialog::Execute(QPoint ScreenPos, const TTagSystemTranslation& Texts,
                         std::vector<TTagEntry>& Entries) {
    TFTagDialog& F = *FForm;
    F.SetEntries(Entries);
    const QScreen* Screen = QGuiApplication::screenAt(ScreenPos);
    // screenAt gives null for a point that lies on no screen.
    if (!Screen) Screen = QGuiApplication::primaryScreen();
    QPoint Pos = ScreenPos;
    if (Screen) {
        const QRect Work = Screen->availableGeometry();
        const QSize Frame = F.frameGeometry().size().expandedTo(F.size());
        // right() is the last pixel inside the area, hence the + 1. In an area from 0 to 1919, a
        // frame 315 wide asked for at 1800 moves to 1605. The outer max wins when the window is
        // larger than the area, keeping its left and top edges in view.
        Pos.setX(std::max(Work.left(), std::min(Pos.x(), Work.right() + 1 - Frame.width())));
        Pos.setY(std::max(Work.top(), std::min(Pos.y(), Work.bottom() + 1 - Frame.height())));
    }
    F.move(Pos);
    F.SetTexts(Texts);
    F.Prepare();
    const int Result = Runner ? Runner(F) : F.exec();
    if (Result != QDialog::Accepted) return false;
    Entries = F.Entries();
    return true;
}
