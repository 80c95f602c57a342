// The tag editor window: keys as a person gives them, the add button, the
// prompt, the menu and its renaming and deleting, the size limits, the place
// it opens at, and a screenshot.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "components/tag_dialog.h"
#include "grouped_list_control_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

// Each test gets a window with four tags. Those with the IDs 1 to 3 are built in, while Work, with
// ID 0, belongs to the user and may be renamed or deleted. Finished stays -1 until the window
// closes, a value that neither Accepted nor Rejected has.
class TagDialogTest : public ::testing::Test {
public:
    std::unique_ptr<TFTagDialog> D;
    int Finished = -1;

    void SetUp() override {
        D = std::make_unique<TFTagDialog>();
        D->setFont(TestFont());
        D->SetEntries({{QStringLiteral("Important"), 1, Qt::Checked},
                       {QStringLiteral("Old"), 2, Qt::PartiallyChecked},
                       {QStringLiteral("New"), 3, Qt::Unchecked},
                       {QStringLiteral("Work"), 0, Qt::Unchecked}});
        QObject::connect(D.get(), &QDialog::finished, [this](int Result) { Finished = Result; });
    }
    void TearDown() override { D.reset(); }
    // The keyboard tests depend on real focus, so the window is made active and the edit focused
    // before the events are processed. It may be called again after the window has closed, as one
    // test does.
    void Open() {
        D->Prepare();
        D->show();
        QApplication::setActiveWindow(D.get());
        D->Edit()->setFocus();
        QApplication::processEvents();
    }
    QStringList Names() const {
        QStringList Out;
        for (const TTagEntry& E : D->Entries()) Out << E.Name;
        return Out;
    }
    // A failed assert in here leaves only this helper, not the test that called it, which then
    // goes on with the old selection.
    void Select(const QString& Name) {
        const auto Items = D->TagList()->findItems(Name, Qt::MatchExactly);
        ASSERT_EQ(Items.size(), 1);
        D->TagList()->setCurrentItem(Items.front());
    }
};

TEST_F(TagDialogTest, EnterInTheEditAddsATagAndEscapeCloses) {
    Open();
    ASSERT_TRUE(D->Edit()->hasFocus());
    QTest::keyClicks(D->Edit(), QStringLiteral(" Games "));
    EXPECT_TRUE(D->AddButton()->isEnabled());
    QTest::keyClick(D->Edit(), Qt::Key_Return);
    EXPECT_EQ(Finished, -1) << "Enter in the edit does not close the window";
    // The typed spaces are trimmed and the tag goes to the end of the list. It arrives ticked and
    // with ID 0, which marks it as a user tag.
    EXPECT_EQ(Names(), (QStringList{"Important", "Old", "New", "Work", "Games"}));
    EXPECT_EQ(D->Entries().back().State, Qt::Checked);
    EXPECT_EQ(D->Entries().back().InternalID, 0);
    EXPECT_EQ(D->TagList()->currentItem()->text(), QStringLiteral("Games"));
    EXPECT_TRUE(D->TagList()->hasFocus()) << "the focus moves to the tag list";
    EXPECT_TRUE(D->Edit()->text().isEmpty());
    EXPECT_FALSE(D->AddButton()->isEnabled());

    QTest::keyClick(D->TagList(), Qt::Key_Escape);
    EXPECT_EQ(Finished, int(QDialog::Rejected));
    EXPECT_FALSE(D->isVisible());
}

// Enter adds a tag only from the edit. From the other controls it accepts the window, so the
// window is opened again and Finished reset for each case.
TEST_F(TagDialogTest, EnterElsewhereClosesWithOK) {
    struct TCase {
        const char* Label;
        std::function<QWidget*(TFTagDialog&)> Focus;
    } Cases[] = {
        {"in the tag list", [](TFTagDialog& F) -> QWidget* { return F.TagList(); }},
        {"on the add button", [](TFTagDialog& F) -> QWidget* { return F.AddButton(); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        Finished = -1;
        Open();
        QWidget* W = C.Focus(*D);
        W->setFocus();
        QTest::keyClick(W, Qt::Key_Return);
        EXPECT_EQ(Finished, int(QDialog::Accepted));
    }
}

TEST_F(TagDialogTest, TheAddButtonWantsATrimmedTextAndANewName) {
    Open();
    struct TCase {
        const char* Label;
        const char* Typed;
        bool Enabled;
        bool Added;
    } Cases[] = {
        {"empty", "", false, false},
        {"spaces only", "   ", false, false},
        {"a name the list holds in other letters", " work", true, false},
        {"a new name", "Later", true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const int Before = D->TagList()->count();
        D->Edit()->setFocus();
        D->Edit()->setText(QString::fromUtf8(C.Typed));
        EXPECT_EQ(D->AddButton()->isEnabled(), C.Enabled);
        if (C.Enabled) QTest::mouseClick(D->AddButton(), Qt::LeftButton);
        EXPECT_EQ(D->TagList()->count(), Before + (C.Added ? 1 : 0));
    }
    EXPECT_EQ(Finished, -1);
}

TEST_F(TagDialogTest, ThePromptShowsWhileTheEditIsEmptyAndUnfocused) {
    Open();
    EXPECT_TRUE(D->Edit()->placeholderText().isEmpty()) << "entering the edit clears the prompt";
    D->TagList()->setFocus();
    QApplication::processEvents();
    // The prompt is placeholder text and never part of the edit's own text, so it cannot be taken
    // for a typed name.
    EXPECT_EQ(D->Edit()->placeholderText(), QStringLiteral("Add a new tag..."));
    EXPECT_TRUE(D->Edit()->text().isEmpty());
}

TEST_F(TagDialogTest, TheMenuShowsOnlyWithASelectionAndActsOnUserTagsOnly) {
    Open();
    // The current item and the selection are separate in a Qt list, so both are cleared to reach
    // the state where nothing is chosen.
    D->TagList()->setCurrentItem(nullptr);
    D->TagList()->clearSelection();
    D->PrepareMenu();
    EXPECT_FALSE(D->RenameAction()->isVisible());
    EXPECT_FALSE(D->DeleteAction()->isVisible());

    Select(QStringLiteral("Old"));
    D->PrepareMenu();
    EXPECT_TRUE(D->RenameAction()->isVisible());
    EXPECT_EQ(D->RenameAction()->text(), QStringLiteral("Rename tag"));
    EXPECT_EQ(D->DeleteAction()->text(), QStringLiteral("Delete tag"));
    EXPECT_FALSE(D->RenameAction()->isEnabled()) << "built-in tags keep their names";
    int Asked = 0;
    // The query counts its calls and answers as if OK was pressed, so a rename that got this far
    // would go on. The two methods are called directly, past the disabled menu entries, which
    // shows that they refuse built-in tags by themselves.
    D->OnInputQuery = [&](const QString&, const QString&, QString&) { return ++Asked, true; };
    D->RenameSelected();
    D->DeleteSelected();
    EXPECT_EQ(Asked, 0);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_EQ(D->TagList()->count(), 4);

    Select(QStringLiteral("Work"));
    D->PrepareMenu();
    EXPECT_TRUE(D->RenameAction()->isEnabled());
    EXPECT_TRUE(D->DeleteAction()->isEnabled());
}

TEST_F(TagDialogTest, RenamingAsksForTheNameAndRefusesOneThatExists) {
    Open();
    std::vector<std::pair<QString, QString>> Renamed;
    D->OnRenameTag = [&](const QString& Old, const QString& New) {
        Renamed.emplace_back(Old, New);
        return true;
    };
    QString Caption, Prompt;
    QString Typed;
    // Value works both ways: it brings in the old name and takes back the typed one.
    D->OnInputQuery = [&](const QString& C, const QString& P, QString& Value) {
        Caption = C;
        Prompt = P;
        EXPECT_EQ(Value, QStringLiteral("Work")) << "the old name to start from";
        Value = Typed;
        return true;
    };
    struct TCase {
        const char* Label;
        const char* Typed;
        const char* Shown;
    } Cases[] = {
        {"a name another tag has", "old", "Work"},
        {"an empty name", "  ", "Work"},
        {"a new name", " Job ", "Job"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        Select(QStringLiteral("Work"));
        Typed = QString::fromUtf8(C.Typed);
        D->RenameSelected();
        EXPECT_EQ(D->TagList()->item(3)->text(), QString::fromUtf8(C.Shown));
    }
    EXPECT_EQ(Caption, QStringLiteral("Rename tag"));
    EXPECT_EQ(Prompt, QStringLiteral("Please enter a new name for the tag."));
    // Of the three attempts only the accepted one reaches the handler, with the name already
    // trimmed.
    ASSERT_EQ(Renamed.size(), 1u);
    EXPECT_EQ(Renamed[0], std::make_pair(QStringLiteral("Work"), QStringLiteral("Job")));
}

TEST_F(TagDialogTest, DeletingAsksWithNoAsTheDefault) {
    Open();
    QStringList Deleted;
    D->OnDeleteTag = [&](const QString& Name) { Deleted << Name; };
    Select(QStringLiteral("Work"));
    // The answer has to be queued before the call that shows the box. No comes first and must
    // leave all four tags, so that Yes can then be tried on the same one.
    TestMessageBox().QueueAnswer(IDNO);
    D->DeleteSelected();
    EXPECT_EQ(D->TagList()->count(), 4);
    ASSERT_EQ(TestMessageBox().Shown().size(), 1u);
    const auto Box = TestMessageBox().Shown().front();
    EXPECT_EQ(Box.Text, QStringLiteral("Are you sure you want to delete selected tag?"));
    // The type packs several choices into one number, and each mask picks out one of them. In a
    // box with Yes and No the second button is No, so pressing Enter by mistake deletes nothing.
    EXPECT_EQ(Box.Type & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(Box.Type & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_TRUE(Box.Type & MB_TOPMOST);
    TestMessageBox().QueueAnswer(IDYES);
    D->DeleteSelected();
    EXPECT_EQ(Names(), (QStringList{"Important", "Old", "New"}));
    EXPECT_EQ(Deleted, QStringList{QStringLiteral("Work")});
}

TEST_F(TagDialogTest, TheWindowIsAStayOnTopToolWithSizeLimits) {
    EXPECT_TRUE(D->windowFlags() & Qt::Tool);
    EXPECT_TRUE(D->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Tag Editor"));
    EXPECT_EQ(D->size(), QSize(315, 362));
    EXPECT_EQ(D->OKButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(D->AddButton()->text(), QStringLiteral("Add tag"));
    EXPECT_TRUE(D->TagList()->item(0)->flags() & Qt::ItemIsUserTristate);
    // The editor object limits width and height separately, to 200 to 1200 and 150 to 600. So 100
    // by 100 becomes 200 by 150, and 2000 by 2000 becomes 1200 by 600.
    TTagDialog Editor;
    struct TCase {
        const char* Label;
        QSize Asked;
        QSize Got;
    } Cases[] = {
        {"within", {400, 300}, {400, 300}},
        {"too small", {100, 100}, {200, 150}},
        {"too large", {2000, 2000}, {1200, 600}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        Editor.SetSize(C.Asked.width(), C.Asked.height());
        EXPECT_EQ(Editor.Size(), C.Got);
    }
}

TEST_F(TagDialogTest, TheEditorStaysInsideTheWorkArea) {
    TTagDialog Editor;
    Editor.SetSize(250, 250);
    QPoint Where;
    std::vector<TTagEntry> Seen;
    // Runner takes the place of showing the window and waiting for a person. It notes the position
    // and the entries the window was given, then answers as if OK was pressed.
    Editor.Runner = [&](TFTagDialog& F) {
        Where = F.pos();
        Seen = F.Entries();
        return int(QDialog::Accepted);
    };
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    std::vector<TTagEntry> Entries{{QStringLiteral("Important"), 1, Qt::Checked}};
    ASSERT_TRUE(Editor.Execute(Work.topLeft() + QPoint(20, 30), TTagSystemTranslation(), Entries));
    EXPECT_EQ(Where, Work.topLeft() + QPoint(20, 30));
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].State, Qt::Checked);
    Editor.Execute(Work.bottomRight() + QPoint(50, 50), TTagSystemTranslation(), Entries);
    // The right edge of a QRect is its last pixel inside, hence the + 1. If the area ended at
    // pixel 1919, a window 250 wide could start at 1670 at most. Past the top left corner, the
    // window is moved exactly onto it.
    EXPECT_LE(Where.x() + 250, Work.right() + 1);
    EXPECT_LE(Where.y() + 250, Work.bottom() + 1);
    Editor.Execute(Work.topLeft() - QPoint(50, 50), TTagSystemTranslation(), Entries);
    EXPECT_EQ(Where, Work.topLeft());
}

TEST_F(TagDialogTest, Screenshot) {
    D->resize(315, 362);
    Open();
    // Adding a tag empties the edit and moves the focus to the list, the two conditions for the
    // prompt to show in the picture.
    QTest::keyClicks(D->Edit(), QStringLiteral("Games"));
    QTest::keyClick(D->Edit(), Qt::Key_Return);
    QApplication::processEvents();
    const QImage Shot = D->grab().toImage();
    // The tag list's background is the base colour below its last line.
    const QRect ListRect(D->TagList()->mapTo(D.get(), QPoint(0, 0)), D->TagList()->size());
    const QColor Base = D->TagList()->palette().color(QPalette::Base);
    EXPECT_EQ(Shot.pixelColor(ListRect.center().x(), ListRect.bottom() - 10), Base);
    // The edit, empty and unfocused, shows its prompt: some pixels darker than the base.
    const QRect EditRect(D->Edit()->mapTo(D.get(), QPoint(0, 0)), D->Edit()->size());
    int Ink = 0;
    // This scans a single line of pixels at mid-height, from 4 to 79 pixels in, which keeps clear
    // of the frame on the left. One pixel darker than 200 is enough, so the test does not depend
    // on the exact shape of the letters.
    for (int X = EditRect.left() + 4; X < EditRect.left() + 80; ++X)
        if (Shot.pixelColor(X, EditRect.center().y()).lightness() < 200) ++Ink;
    EXPECT_GT(Ink, 0) << "the grey prompt";
    EXPECT_FALSE(SaveScreenshot(*D, QStringLiteral("tag_editor")).isEmpty());
}

}  // namespace
