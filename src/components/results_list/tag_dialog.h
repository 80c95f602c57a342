#pragma once
// The tag editor of a results list's row tags: a small stay-on-top tool
// window with a check list of the tags (checked: every row the editor works
// on carries the tag; greyed: some do; unchecked: none do), an edit and a
// button that add a tag, and an OK button. The tag list's menu renames and
// deletes user tags. Main thread only.
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

// The texts of the tag system; the last three rename the built-in tags
// (an empty text keeps the name a built-in tag has).
struct TTagSystemTranslation {
    QString WindowCaption = QStringLiteral("Tag Editor");
    QString OK = QStringLiteral("OK");
    QString AddTag_Desc = QStringLiteral("Add a new tag...");
    QString AddTag = QStringLiteral("Add tag");
    QString RenameTag = QStringLiteral("Rename tag");
    QString RenameTag_Desc = QStringLiteral("Please enter a new name for the tag.");
    QString DeleteTag = QStringLiteral("Delete tag");
    QString DeleteTag_Desc = QStringLiteral("Are you sure you want to delete selected tag?");
    QString TagColumn = QStringLiteral("Tags");
    QString Tag_Important;
    QString Tag_Old;
    QString Tag_New;
};

// One line of the editor's tag list. InternalID 0 is a user tag; 1, 2 and 3
// are the built-in ones, which cannot be renamed or deleted.
struct TTagEntry {
    QString Name;
    int InternalID = 0;
    Qt::CheckState State = Qt::Unchecked;
};

class TFTagDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFTagDialog(QWidget* Parent = nullptr);
    ~TFTagDialog() override;

    void SetTexts(const TTagSystemTranslation& Texts);
    const TTagSystemTranslation& Texts() const { return FTexts; }
    void SetEntries(const std::vector<TTagEntry>& Entries);
    std::vector<TTagEntry> Entries() const;
    // The edit empty with its prompt, the add button off and the focus in the edit.
    void Prepare();
    // Adds the trimmed text as a checked and selected user tag unless the list
    // holds that name already (letter case ignored), then focuses the tag list.
    // False when nothing was added.
    bool AddTag(const QString& Name);
    void AddTagFromEdit();
    // The selected user tag renamed (the new name asked for) or deleted (after
    // a question); nothing for a built-in tag or without a selection.
    void RenameSelected();
    void DeleteSelected();
    // Whether the list holds a tag of that name, letter case ignored.
    bool HasTag(const QString& Name) const;
    // The menu as it would show now: its entries only while a tag is selected.
    QMenu* PrepareMenu();

    QListWidget* TagList() const { return FTagList; }
    QLineEdit* Edit() const { return FEdit; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* OKButton() const { return FOKButton; }
    QMenu* Menu() const { return FMenu; }
    QAction* RenameAction() const { return FRenameAction; }
    QAction* DeleteAction() const { return FDeleteAction; }

    // Asks for a new name (Value holds the old one); unassigned, an input dialog.
    std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)> OnInputQuery;
    // The tag system's side of a rename and a delete; a rename it refuses stays undone.
    std::function<bool(const QString& OldName, const QString& NewName)> OnRenameTag;
    std::function<void(const QString& Name)> OnDeleteTag;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void UpdateAddButton();
    QListWidgetItem* NewItem(const QString& Name, int InternalID, Qt::CheckState State);
    QListWidgetItem* SelectedUserTag() const;

    TTagSystemTranslation FTexts;
    QListWidget* FTagList = nullptr;
    QLineEdit* FEdit = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FOKButton = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FRenameAction = nullptr;
    QAction* FDeleteAction = nullptr;
};

// The editor as the tag system uses it: the window, made with the system and
// kept, its size (which the data file keeps) and its modal run.
class TTagDialog {
public:
    TTagDialog();
    ~TTagDialog();
    TTagDialog(const TTagDialog&) = delete;
    TTagDialog& operator=(const TTagDialog&) = delete;

    TFTagDialog* Form() const { return FForm.get(); }
    QSize Size() const;
    // Kept within the window's limits.
    void SetSize(int Width, int Height);
    // Lists Entries, places the window at ScreenPos (kept inside the work area
    // of the screen there), prepares the edit and runs it modally. True on OK,
    // with Entries as the user left them.
    bool Execute(QPoint ScreenPos, const TTagSystemTranslation& Texts, std::vector<TTagEntry>& Entries);
    // The modal run (QDialog::exec unless replaced; tests replace it).
    std::function<int(TFTagDialog& Form)> Runner;

private:
    std::unique_ptr<TFTagDialog> FForm;
};
