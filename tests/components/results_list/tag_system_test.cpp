// Row tags of a results list, switched on through the iterator: row text and
// hash, the tag column, the data file, the editor's work on the rows, the
// mouse rules and the handlers the system takes over and gives back.
#include <sys/stat.h>
#include <QListWidget>
#include <QScrollBar>
#include <map>
#include <stdexcept>

#include "components/result_list_iterator.h"
#include "components/tag_system.h"
#include "foundation/hx_string_tools.h"
#include "foundation/ignore_list.h"
#include "platform/files.h"
#include "results_list_fixture.h"
#include "support/fake_core_services.h"
#include "support/machine_fixture.h"

namespace {

// The one path used to put the data file on the test machine, to hand it to the iterator and to
// read the result back, so these three uses stay in step.
const QString kDataFile = QStringLiteral("C:\\Data\\tags.dat");

// A double click as a person gives it: press, release, the second press, release.
void DoubleClick(QWidget* Widget, QPoint Pos) {
    QTest::mousePress(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseDClick(Widget, Qt::LeftButton, {}, Pos);
    QTest::mouseRelease(Widget, Qt::LeftButton, {}, Pos);
}

// The data file in the INI store's key form.
QByteArray IniKey(const QString& Name, const QString& Value) {
    // The leading number is the length of the value: IniKey("width", "wide") gives "4=width=wide"
    // and a line end. Name and value are filled in together by one arg call, so a percent sign in
    // the name is not taken as a place for the value. The length matches the bytes written as long
    // as the value stays within Latin-1.
    return QStringLiteral("%1=%2=%3\r\n").arg(Value.size()).arg(Name, Value).toLatin1();
}

// Fixture with a three-column list, a test machine and an iterator on the list. A test calls
// OpenMachine first, then SwitchOn, since the iterator leaves the tags off when the data file is
// missing. From then on each run of the editor goes through the runner set in SwitchOn: it records
// the entries in Shown, lets User act on the form and closes it with Answer. Resetting It switches
// the tags off, which writes the data file and gives the list's handlers back.
class TagSystemTest : public ResultsListTest {
public:
    TMachineFixture M;
    TFakeCoreServices Core;
    std::unique_ptr<TResultListIterator> It;
    // What the editor was shown each time it ran, and how the user leaves it.
    std::vector<std::vector<TTagEntry>> Shown;
    // Runs while the form is open and may stay empty; the form is then left just as it was shown.
    std::function<void(TFTagDialog&)> User;
    int Answer = QDialog::Accepted;

    void SetUp() override {
        ResultsListTest::SetUp();
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QStringLiteral("Name"), 150);
        AddColumn(QStringLiteral("Vendor"), 120);
        It = std::make_unique<TResultListIterator>(L.get());
    }
    void TearDown() override {
        // The iterator goes before the base fixture's clean-up, because switching the tags off
        // still works on the list L when it gives the handlers back, and still writes to the
        // machine's data file.
        It.reset();
        ResultsListTest::TearDown();
    }
    // With no arguments this still makes an empty data file. The file has to exist for the tags to
    // be switched on, and an empty one means no user tags and no tagged rows.
    void OpenMachine(const QByteArray& DataFile = QByteArray(), DWORD Attributes = 0) {
        M.Windows7().File(kDataFile, DataFile, Attributes);
        M.Open();
    }
    // The reference returned belongs to the iterator and ends with It.reset(). A test that makes a
    // new iterator must call this again, both for the new system and because the runner sits in
    // the old system's dialog.
    TTagSystem& SwitchOn() {
        It->TagSystemSetDataFile(kDataFile);
        EXPECT_TRUE(It->TagSystem());
        TTagDialog& D = It->TagSystem()->TagDialog();
        D.Runner = [this](TFTagDialog& Form) {
            // Copied before User acts, so Shown holds what the editor offered and not what the
            // user made of it.
            Shown.push_back(Form.Entries());
            if (User) User(Form);
            return Answer;
        };
        return *It->TagSystem();
    }
    // The row's strings start after the group column: string 0 is the name and string 1 the
    // vendor. The result is null when the ignore list turns the row away, so tests using such a
    // list check it.
    POGLItem Add(const QString& Name, const QString& Vendor,
                 const QString& Group = QStringLiteral("Programs")) {
        return It->AddItem(Group, Name, {Vendor}, nullptr);
    }
    QString TagCell(POGLItem Row) const {
        // The tag column is taken to be the last one, and MapColumn turns its column number into
        // the index of the row's string. A row too short to have that string reads as an empty
        // cell, so a missing cell and an empty one compare equal.
        const int Index = L->MapColumn(L->Columns().Count() - 1);
        const TFastStringList& S = *Row->Data.data;
        return Index < S.Count() ? S.Strings(Index) : QString();
    }
    static Qt::CheckState StateOf(const std::vector<TTagEntry>& Entries, const QString& Name) {
        for (const TTagEntry& E : Entries)
            if (E.Name == Name) return E.State;
        // The failure is recorded here because the Unchecked returned below could be just what the
        // caller expects, and a missing entry would then pass unnoticed.
        ADD_FAILURE() << "no entry " << Name.toStdString();
        return Qt::Unchecked;
    }
    static void SetState(TFTagDialog& Form, const QString& Name, Qt::CheckState State) {
        const auto Items = Form.TagList()->findItems(Name, Qt::MatchExactly);
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps front()
        // from being used on an empty result.
        ASSERT_EQ(Items.size(), 1) << Name.toStdString();
        Items.front()->setCheckState(State);
    }
    void SelectOnly(std::initializer_list<POGLItem> Rows) {
        L->UnselectAll();
        for (const POGLItem& Row : Rows) L->SelectItem(Row);
    }
    // Latin-1 maps each byte to one character, so searches in the text see the file's bytes as
    // they were written.
    QString FileText() const { return QString::fromLatin1(M.ReadHost(kDataFile)); }
};

// ---- Row text and hash

TEST_F(TagSystemTest, RowTextTakesTheDataColumnsBeforeTheTagColumn) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    ASSERT_EQ(L->Columns().Count(), 4);
    struct TCase {
        const char* Label;
        QStringList Strings;
        std::vector<int> Ignored;
        const char* Text;
    } Cases[] = {
        {"name and vendor", {"Reader", "Adobe"}, {}, "Reader|Adobe"},
        {"the tag cell is left out", {"Reader", "Adobe", "Old"}, {}, "Reader|Adobe"},
        {"strings the row lacks", {"Reader"}, {}, "Reader"},
        {"an ignored string", {"Reader", "Adobe"}, {0}, "Adobe"},
        {"empty cells keep their place", {"", "Adobe"}, {}, "|Adobe"},
        {"no strings", {}, {}, ""},
    };
    // Rows are built on the list itself and not through Add, so that a case can give a row any
    // number of strings, even none, or fill the tag cell by hand.
    TOutlookGroup* G = L->AddGroup(QStringLiteral("Programs"));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        // All cases share one tag system; without this the ignored index of one case would still
        // apply to the next. The index counts the row's strings and not the list's columns, so 0
        // drops "Reader" and leaves "Adobe".
        T.ClearIgnoredColumns();
        for (int I : C.Ignored) T.AddIgnoredColumn(I);
        POGLItem Row;
        TFastStringList* S = L->AddItem(G, Row);
        for (const QString& Cell : C.Strings) S->Add(Cell);
        EXPECT_EQ(T.GetRowText(Row), QString::fromUtf8(C.Text));
    }
}

TEST_F(TagSystemTest, TheHashIsSha1OfTheLoweredTrimmedText) {
    // Blanks are cut at the ends of the whole text and A-Z lowered before hashing, so "
    // Reader|ADOBE \t" is hashed as "reader|adobe". The 40 characters checked next are the 160
    // bits of SHA-1 in hex digits.
    EXPECT_EQ(TTagSystem::HashOfRowText(QStringLiteral("  Reader|ADOBE \t")), SHA1(u"reader|adobe"));
    EXPECT_EQ(TTagSystem::HashOfRowText(QStringLiteral("Reader|Adobe")).size(), 40);
    EXPECT_TRUE(TTagSystem::HashOfRowText(QStringLiteral(" \t ")).isEmpty()) << "an empty text has no hash";
    EXPECT_TRUE(TTagSystem::HashOfRowText(QString()).isEmpty());
    // Only A-Z are lowered.
    EXPECT_NE(TTagSystem::HashOfRowText(QStringLiteral("Ärger")),
              TTagSystem::HashOfRowText(QStringLiteral("ärger")));
}

TEST_F(TagSystemTest, ARowsHashIsTheHashOfItsRowText) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    struct TCase {
        const char* Label;
        QString Name, Vendor;
    } Cases[] = {
        {"plain", QStringLiteral("Reader"), QStringLiteral("Adobe")},
        {"blanks at the ends", QStringLiteral("  Reader"), QStringLiteral("ADOBE \t")},
        {"letters past ASCII", QStringLiteral("Caf\u00c9"), QStringLiteral("M\u00fcller")},
        {"the code page's high bytes", QStringLiteral("\u20acuro"), QStringLiteral("\u0152uvre \u2122")},
        {"characters the code page lacks", QStringLiteral("\u041f\u0440\u0438"), QStringLiteral("\u65e5")},
        {"no-break spaces stay", QStringLiteral("\u00a0Reader"), QStringLiteral("Adobe\u00a0")},
        {"control characters", QStringLiteral("\u0001Tool"), QStringLiteral("x\u007f")},
        {"blanks only", QStringLiteral(" "), QStringLiteral("\t")},
        {"empty cells", QString(), QString()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const POGLItem Row = Add(C.Name, C.Vendor);
        ASSERT_TRUE(Row);
        // Both sides come from the system under test: the row's own hash must equal the hash of
        // the text GetRowText gives for it. The cases are the places where two ways to that hash
        // could part, such as trimming, lowering and characters outside ASCII.
        EXPECT_EQ(T.GetRowHash(Row), TTagSystem::HashOfRowText(T.GetRowText(Row)));
    }
}

TEST_F(TagSystemTest, TextsInOtherLetterCaseShareTags) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Adobe Reader"), QStringLiteral("Adobe"));
    // Both rows come down to "adobe reader|adobe". The blank after "adobe" is lost only because
    // the vendor is the last data column and so stands at the end of the text.
    const POGLItem B = Add(QStringLiteral("ADOBE READER"), QStringLiteral("adobe "));
    const POGLItem C = Add(QStringLiteral("Acrobat"), QStringLiteral("Adobe"));
    EXPECT_EQ(T.GetRowHash(A), T.GetRowHash(B));
    // Only A is selected, yet B must change too: tags are kept by row hash, so whatever the editor
    // does to one row holds for each row with the same hash.
    SelectOnly({A});
    User = [](TFTagDialog& F) { SetState(F, QStringLiteral("Important"), Qt::Checked); };
    ASSERT_TRUE(It->TagEditor());
    EXPECT_EQ(TagCell(A), QStringLiteral("Important"));
    EXPECT_EQ(TagCell(B), QStringLiteral("Important")) << "the other row of the same text is refreshed too";
    EXPECT_EQ(TagCell(C), QString());
}

// ---- The tag column

TEST_F(TagSystemTest, TheTagColumnIsAFifthOfTheWidthWithinLimits) {
    // The expected widths fit (width - 20) / columns, held between 50 and 100: (400 - 20) / 4 = 95
    // and (300 - 20) / 4 = 70, while (800 - 20) / 4 = 195 is cut to 100 and (800 - 20) / 20 = 39
    // is raised to 50.
    struct TCase {
        const char* Label;
        int Width;
        int Columns;  // before the tag column is added, the group column included
        int Expected;
    } Cases[] = {
        {"800 px, 4 columns", 800, 4, 100},
        {"800 px, 20 columns", 800, 20, 50},
        {"400 px, 4 columns", 400, 4, 95},
        {"300 px, 4 columns", 300, 4, 70},
    };
    OpenMachine();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        // The old iterator has to let go of the list before its columns are replaced and a new
        // iterator takes over. Clearing the columns is needed as well, since a tag column stays in
        // the list when the tags are switched off.
        It.reset();
        L->Columns().Clear();
        AddColumn(QStringLiteral("Group"), 50);
        for (int i = 1; i < C.Columns; ++i) AddColumn(QStringLiteral("Column %1").arg(i), 60);
        // The resize comes before SwitchOn because the tag column gets its width when it is added.
        L->resize(C.Width, 300);
        It = std::make_unique<TResultListIterator>(L.get());
        SwitchOn();
        ASSERT_EQ(L->Columns().Count(), C.Columns + 1);
        const TAdvOutlookColumn* Tag = L->Columns().Items(C.Columns);
        EXPECT_EQ(Tag->Caption(), QStringLiteral("Tags"));
        EXPECT_EQ(Tag->Width(), C.Expected);
        EXPECT_EQ(Tag->SortType(), stCustom);
    }
}

TEST_F(TagSystemTest, AListInOrderKeepsItsColumnsAndAStrayTagColumnGoes) {
    OpenMachine();
    // The last column's caption begins with the tag column text: in order.
    AddColumn(QStringLiteral("TAGS (mine)"), 80);
    // "TAGS (mine)" begins with "Tags" when letter case is left aside, so it serves as the tag
    // column: no fourth data column is seen and nothing is added behind it.
    SwitchOn();
    EXPECT_EQ(L->ColumnCaptions(), (QStringList{"Group", "Name", "Vendor", "TAGS (mine)"}));
    It.reset();

    L->Columns().Clear();
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 150);
    AddColumn(QStringLiteral("tags"), 80);
    AddColumn(QStringLiteral("Vendor"), 120);
    It = std::make_unique<TResultListIterator>(L.get());
    TTagSystem& T = SwitchOn();
    EXPECT_EQ(L->ColumnCaptions(), (QStringList{"Group", "Name", "Vendor", "Tags"}));
    // Strings are counted from the column after the group, so the stray "tags" column, third in
    // the list, held string 1. Rows filled for the old layout keep a string there, and their
    // hashes would change if it counted.
    EXPECT_TRUE(T.IsIgnoredColumn(1)) << "the removed column's strings stay out of the row text";
    EXPECT_FALSE(T.IsIgnoredColumn(0));
}

// ---- The editor's work on the rows

TEST_F(TagSystemTest, ATagOnTwoOfThreeRowsShowsGreyedAndLeftSoChangesNothing) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("A"), QStringLiteral("x"));
    const POGLItem B = Add(QStringLiteral("B"), QStringLiteral("x"));
    const POGLItem C = Add(QStringLiteral("C"), QStringLiteral("x"));
    // AddTag changes only the stored tags of a hash; the cells are written by the UpdateAllItems
    // call that follows.
    T.AddTag(T.GetRowHash(A), QStringLiteral("Work"));
    T.AddTag(T.GetRowHash(B), QStringLiteral("Work"));
    T.UpdateAllItems();
    SelectOnly({A, B, C});
    // No User is set, so the form is accepted untouched. The greyed state must then mean "leave
    // each row as it is": A and B keep the tag and C does not get it.
    ASSERT_TRUE(It->TagEditor());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(StateOf(Shown[0], QStringLiteral("Work")), Qt::PartiallyChecked);
    EXPECT_EQ(StateOf(Shown[0], QStringLiteral("Important")), Qt::Unchecked);
    EXPECT_EQ(T.ActiveRows().size(), 3u);
    EXPECT_EQ(TagCell(A), QStringLiteral("Work"));
    EXPECT_EQ(TagCell(B), QStringLiteral("Work"));
    EXPECT_EQ(TagCell(C), QString());

    // The cases run in this order on the same three rows. Checked first gives the tag to C as
    // well, so Unchecked then has three tagged rows to clear.
    struct TCase {
        const char* Label;
        Qt::CheckState Set;
        const char* A;
        const char* C;
    } Cases[] = {
        {"checked: every row", Qt::Checked, "Work", "Work"},
        {"unchecked: no row", Qt::Unchecked, "", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        User = [&](TFTagDialog& F) { SetState(F, QStringLiteral("Work"), Case.Set); };
        ASSERT_TRUE(It->TagEditor());
        EXPECT_EQ(TagCell(A), QString::fromUtf8(Case.A));
        EXPECT_EQ(TagCell(C), QString::fromUtf8(Case.C));
    }
}

TEST_F(TagSystemTest, TheEditorListsBuiltInTagsFirstAndAddsNewNames) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("A"), QStringLiteral("x"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("Alpha"));
    SelectOnly({A});
    User = [](TFTagDialog& F) {
        // The name is stored without its outer blanks, and a tag added in the form is ticked at
        // once: Beta reaches the cell below although no one sets its state.
        EXPECT_TRUE(F.AddTag(QStringLiteral("  Beta ")));
        SetState(F, QStringLiteral("Important"), Qt::Checked);
    };
    ASSERT_TRUE(It->TagEditor());
    QStringList Names;
    for (const TTagEntry& E : Shown[0]) Names << E.Name;
    // Beta is missing because the entries were recorded before the user added it. Built-in tags
    // keep the order of their numbers, 1 to 3, and user tags follow with number 0.
    EXPECT_EQ(Names, (QStringList{"Important", "Old", "New", "Alpha"}));
    EXPECT_EQ(Shown[0][0].InternalID, 1);
    EXPECT_EQ(Shown[0][3].InternalID, 0);
    EXPECT_EQ(TagCell(A), QStringLiteral("Alpha, Beta, Important")) << "tag-name order";
    EXPECT_TRUE(T.Tags().FindTag(QStringLiteral("Beta")));
    EXPECT_TRUE(FileText().contains(QStringLiteral("=Beta"))) << "the file is written on OK";
}

TEST_F(TagSystemTest, TheEditorWorksOnSelectedAndTickedItemRowsOnly) {
    OpenMachine();
    SwitchOn();
    const POGLItem A = Add(QStringLiteral("A"), QStringLiteral("x"));
    const POGLItem B = Add(QStringLiteral("B"), QStringLiteral("x"));
    const POGLItem C = Add(QStringLiteral("C"), QStringLiteral("x"));
    Show();
    // TagEditor gives false in two different cases. Here the form does not run at all, so Shown
    // stays empty; further down the form does run and is left with Escape, which Shown records as
    // one entry.
    L->UnselectAll();
    EXPECT_FALSE(It->TagEditor()) << "nothing selected or ticked: no editor";
    EXPECT_TRUE(Shown.empty());

    L->CheckItem(B, true);
    L->SelectItem(C);
    L->SelectItem(POGLItem(A->Parent));  // the group row
    Answer = QDialog::Rejected;
    EXPECT_FALSE(It->TagEditor()) << "Escape changes nothing";
    ASSERT_EQ(Shown.size(), 1u);
    std::vector<POGLItem> Active;
    for (const TLineItem& Row : It->TagSystem()->ActiveRows()) Active.push_back(Row.ogl);
    // The ticked row B and the selected row C make up the work list. The selected group row is
    // dropped, and A is neither selected nor ticked.
    EXPECT_EQ(Active, (std::vector<POGLItem>{B, C}));
    EXPECT_TRUE(L->IsItemSelected(B)) << "a ticked row becomes selected";
    EXPECT_EQ(TagCell(B), QString());
}

TEST_F(TagSystemTest, TheEditorOpensUnderTheFirstSelectedRowAtTheTagColumn) {
    OpenMachine();
    SwitchOn();
    Add(QStringLiteral("A"), QStringLiteral("x"));
    const POGLItem B = Add(QStringLiteral("B"), QStringLiteral("x"));
    Show(600, 300);
    SelectOnly({B});
    QPoint Where;
    // The position is read while the form runs, which shows that it was placed before it was
    // opened.
    User = [&](TFTagDialog& F) { Where = F.pos(); };
    It->TagEditor();
    const QRect R = L->List()->GetRealRect(B, false);
    // The group column takes no room in the rows, so the tag column starts at 150 + 120 = 270 and
    // the form stands 2 pixels to its left. QRect::bottom() is the last pixel row inside the row,
    // hence + 1 for the first one below it.
    const QPoint Expected = L->List()->viewport()->mapToGlobal(QPoint(150 + 120 - 2, R.bottom() + 1));
    EXPECT_EQ(Where, Expected);
}

// ---- Mouse rules and handlers

TEST_F(TagSystemTest, ADoubleClickInTheTagColumnOpensTheEditorElsewhereTheListsHandler) {
    OpenMachine();
    std::vector<POGLItem> ListDoubleClicks;
    int ListPresses = 0;
    // Both handlers are set before SwitchOn, because the system keeps the ones it finds at that
    // moment and passes events on to them.
    L->OnItemDblClick = [&](TAdvOutlookList*, POGLItem Item) { ListDoubleClicks.push_back(Item); };
    L->OnMouseDown = [&](TAdvOutlookList*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++ListPresses;
        // An exception let out here would travel up through Qt's event delivery, so the system has
        // to catch it and carry on with its own mouse work.
        throw std::runtime_error("the list's own handler fails");
    };
    SwitchOn();
    const POGLItem A = Add(QStringLiteral("A"), QStringLiteral("x"));
    Show(600, 300);
    QWidget* Viewport = L->List()->viewport();
    // Name and vendor fill 0 to 269, so 269 is the last pixel outside the tag column and 270 the
    // first one inside. Each double click must reach exactly one of the two, the editor or the
    // list's handler.
    struct TCase {
        const char* Label;
        int X;
        bool Editor;
    } Cases[] = {
        {"in the name column", 40, false},
        {"in the vendor column", 269, false},
        {"at the start of the tag column", 270, true},
        {"inside the tag column", 320, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        Shown.clear();
        ListDoubleClicks.clear();
        Answer = QDialog::Rejected;
        DoubleClick(Viewport, RowPoint(A, C.X));
        EXPECT_EQ(Shown.size(), C.Editor ? 1u : 0u);
        EXPECT_EQ(ListDoubleClicks.size(), C.Editor ? 0u : 1u);
    }
    EXPECT_GT(ListPresses, 0) << "the list's own press handler still runs, its errors swallowed";
    It.reset();
    EXPECT_TRUE(L->OnItemDblClick) << "handlers given back";
    EXPECT_TRUE(L->OnMouseDown);
}

TEST_F(TagSystemTest, AHorizontallyScrolledListFindsItsTagColumn) {
    OpenMachine();
    L->Columns().Items(1)->SetWidth(700);
    SwitchOn();
    const POGLItem A = Add(QStringLiteral("A"), QStringLiteral("x"));
    Show(400, 300);
    QScrollBar* Bar = L->List()->horizontalScrollBar();
    // Without this much room setValue would be cut to the maximum and the click would land in
    // another column. The click at 380 is 450 + 380 = 830 in the content, 10 pixels into the tag
    // column.
    ASSERT_GE(Bar->maximum(), 450);
    Bar->setValue(450);
    Answer = QDialog::Rejected;
    // The tag column starts at 820 in the rows' content, 370 in the visible part.
    DoubleClick(L->List()->viewport(), RowPoint(A, 380));
    EXPECT_EQ(Shown.size(), 1u);
}

TEST_F(TagSystemTest, HandlersThatWereNotSetStayCleared) {
    OpenMachine();
    SwitchOn();
    EXPECT_TRUE(L->OnItemDblClick);
    EXPECT_TRUE(L->OnMouseDown);
    // The system's own handlers must go with it. Left in place, they would be called on the next
    // click after their owner has been destroyed.
    It.reset();
    EXPECT_FALSE(L->OnItemDblClick);
    EXPECT_FALSE(L->OnMouseDown);
}

// ---- The data file

TEST_F(TagSystemTest, ALinesEntryNamesBuiltInTagsNegativeAndUserTagsByNumber) {
    const QString Hash = TTagSystem::HashOfRowText(QStringLiteral("Reader|Adobe"));
    // "-2" stands for built-in tag 2, Old, and "1" for the user tag filed under 1, Zeta. Zeta is
    // numbered before Alpha here, so the number has to be looked up by its key and not by the
    // place of the name in sorted order.
    OpenMachine("[tags]\r\n" + IniKey("1", "Zeta") + IniKey("2", "Alpha") + "\r\n[lines]\r\n" +
                IniKey(Hash, "-2,1") + "\r\n");
    SwitchOn();
    const POGLItem Row = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    EXPECT_EQ(TagCell(Row), QStringLiteral("Old, Zeta"));
}

TEST_F(TagSystemTest, JunkInTheDataFileIsSkipped) {
    const QString Hash = TTagSystem::HashOfRowText(QStringLiteral("Reader|Adobe"));
    // Each section mixes good and bad entries. The unreadable width gives 250 while the height of
    // 300 is kept. Of the tags only number 2 survives: "one" and "1.5" are not whole numbers, and
    // the name of 3 is blank.
    OpenMachine("[editor]\r\n" + IniKey("width", "wide") + IniKey("height", "300") + "\r\n[tags]\r\n" +
                IniKey("one", "Junk") + IniKey("1.5", "Half") + IniKey("2", "Work") + IniKey("3", "  ") +
                "\r\n[lines]\r\n" + IniKey("not-a-hash", "-1") + IniKey(Hash.left(39), "-1") +
                IniKey(Hash.toUpper(), "abc,-9,7,0,,2, -3") + "\r\n" + "garbage line without equals\r\n");
    // A pointer, because the system is obtained inside EXPECT_NO_THROW and a reference could not
    // be bound there for use further down.
    TTagSystem* T = nullptr;
    EXPECT_NO_THROW(T = &SwitchOn());
    QStringList Names;
    for (int i = 0; i < T->Tags().Count(); ++i) Names << T->Tags().Strings(i);
    EXPECT_EQ(Names, (QStringList{"Important", "New", "Old", "Work"}));
    EXPECT_EQ(T->TagDialog().Size(), QSize(250, 300));
    const POGLItem Row = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    // Of "abc,-9,7,0,,2, -3" only 2 (Work) and -3 (New) name a tag; the blank before -3 does no
    // harm. The hash is accepted in capitals, while the one cut to 39 digits is passed over.
    EXPECT_EQ(TagCell(Row), QStringLiteral("New, Work"));
}

TEST_F(TagSystemTest, TheDataFileRoundTrips) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    const POGLItem B = Add(QStringLiteral("Word"), QStringLiteral("Microsoft"));
    const POGLItem C = Add(QStringLiteral("Paint"), QStringLiteral("Microsoft"));
    // The hashes are taken now because both the system and the rows are gone by the time the file
    // is compared.
    const QString HA = T.GetRowHash(A), HB = T.GetRowHash(B), HC = T.GetRowHash(C);
    T.AddTag(HA, QStringLiteral("Zeta"));
    T.AddTag(HA, QStringLiteral("Old"));
    T.AddTag(HB, QStringLiteral("Alpha"));
    T.AddTag(HB, QStringLiteral("Zeta"));
    T.TagDialog().SetSize(400, 320);
    // Switching off writes the file, tags and editor size alike; no explicit save is made in this
    // test.
    It.reset();

    const QString Text = FileText();
    EXPECT_TRUE(Text.contains(QStringLiteral("[editor]"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("=width=400")));
    EXPECT_TRUE(Text.contains(QStringLiteral("=height=320")));
    // Numbers are given afresh when saving: Zeta was added first but is written as 2, after Alpha.
    // Row A with Old and Zeta thus becomes "-2,2" and row B with Alpha and Zeta "1,2". The
    // searches start with "=" because the length of the value stands before it.
    EXPECT_TRUE(Text.contains(QStringLiteral("=1=Alpha"))) << "user tags numbered in name order";
    EXPECT_TRUE(Text.contains(QStringLiteral("=2=Zeta")));
    EXPECT_TRUE(Text.contains(QStringLiteral("=%1=-2,2").arg(HA))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("=%1=1,2").arg(HB)));
    // A row without tags leaves no entry in the file.
    EXPECT_FALSE(Text.contains(HC));

    // The rows go but the columns stay, so the second system meets a list that already has its tag
    // column. The new rows can get their tags only from the file, found by hash, even for "WORD".
    L->ClearGroups();
    It = std::make_unique<TResultListIterator>(L.get());
    TTagSystem& Again = SwitchOn();
    EXPECT_EQ(L->Columns().Count(), 4) << "the tag column is not added twice";
    EXPECT_EQ(Again.TagDialog().Size(), QSize(400, 320));
    const POGLItem A2 = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    const POGLItem B2 = Add(QStringLiteral("WORD"), QStringLiteral("Microsoft"));
    const POGLItem C2 = Add(QStringLiteral("Paint"), QStringLiteral("Microsoft"));
    EXPECT_EQ(TagCell(A2), QStringLiteral("Old, Zeta"));
    EXPECT_EQ(TagCell(B2), QStringLiteral("Alpha, Zeta"));
    EXPECT_EQ(TagCell(C2), QString());
}

TEST_F(TagSystemTest, AReadOnlyDataFileGivesTheMessageAndKeepsTheFile) {
    const QByteArray Old = "[tags]\r\n" + IniKey("1", "Keep") + "\r\n";
    OpenMachine(Old, FILE_ATTRIBUTE_READONLY);
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("New one"));
    try {
        // A direct save raises the error to its caller and shows nothing. That is why exactly one
        // message is counted after the editor, which shows the error and still returns true, and a
        // second after the switch-off.
        T.SaveToFile();
        ADD_FAILURE() << "a read-only file cannot be written";
    } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "Error writing tags.");
    }
    SelectOnly({A});
    ASSERT_TRUE(It->TagEditor());
    EXPECT_EQ(Core.ErrorMessages, QStringList{QStringLiteral("Error writing tags.")})
        << "after OK in the editor";
    It.reset();
    EXPECT_EQ(Core.ErrorMessages.size(), 2) << "and when the tags are switched off: shown, not raised";
    EXPECT_EQ(Core.ErrorMessages.last(), QStringLiteral("Error writing tags."));
    EXPECT_EQ(M.ReadHost(kDataFile), Old);
}

// A data file that is there but cannot be read (here a FIFO, which the
// machine's read refuses without blocking) is never written over: its tags
// would be lost.
TEST_F(TagSystemTest, ADataFileThatCannotBeReadIsNotWrittenOver) {
    M.Windows7().Folder(QStringLiteral("C:\\Data"));
    ASSERT_TRUE(M.Open());
    const QByteArray Fifo = M.HostPath(kDataFile).toLocal8Bit();
    ASSERT_EQ(::mkfifo(Fifo.constData(), 0666), 0);
    {
        // The system is built directly, in a block of its own, so that its destructor has run
        // before the messages are checked. Two saves are tried: the explicit one throws, and the
        // one at the end of the block shows its error instead.
        TTagSystem T(It.get(), L.get(), kDataFile);
        const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
        T.AddTag(T.GetRowHash(A), QStringLiteral("New one"));
        EXPECT_THROW(T.SaveToFile(), std::runtime_error);
    }
    EXPECT_EQ(Core.ErrorMessages, QStringList{QStringLiteral("Error writing tags.")})
        << "shown when the tags are switched off";
    struct stat St {};
    ASSERT_EQ(::stat(Fifo.constData(), &St), 0);
    // The type is checked and not mere presence, since a save that replaced the FIFO with a
    // regular file would also leave something at this path.
    EXPECT_TRUE(S_ISFIFO(St.st_mode)) << "the FIFO is still there";
}

// ---- Renaming, deleting and translations

TEST_F(TagSystemTest, OnlyUserTagsAreRenamedOrDeleted) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("Work"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("Old"));
    T.UpdateAllItems();
    // Built-in tags refuse both renaming and deleting. Renaming Work to Old fails for another
    // reason: the name is taken, and two tags would become one.
    EXPECT_FALSE(T.RenameTag(QStringLiteral("Old"), QStringLiteral("Ancient")));
    EXPECT_FALSE(T.RenameTag(QStringLiteral("Work"), QStringLiteral("Old"))) << "a name another tag has";
    EXPECT_TRUE(T.RenameTag(QStringLiteral("Work"), QStringLiteral("Job")));
    // No update call stands between the rename and this check, so RenameTag has to rewrite the
    // cells itself, and DeleteTag likewise below.
    EXPECT_EQ(TagCell(A), QStringLiteral("Job, Old")) << "every row refreshed";
    EXPECT_FALSE(T.DeleteTag(QStringLiteral("Old")));
    EXPECT_TRUE(T.DeleteTag(QStringLiteral("Job")));
    EXPECT_EQ(TagCell(A), QStringLiteral("Old"));
}

TEST_F(TagSystemTest, ATranslationRenamesTheBuiltInTagsAndTheTagColumn) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("Important"));
    T.AddTag(T.GetRowHash(A), QStringLiteral("New"));
    TTagSystemTranslation Tr;
    Tr.TagColumn = QStringLiteral("Etiketten");
    Tr.WindowCaption = QStringLiteral("Etiketten bearbeiten");
    Tr.Tag_Important = QStringLiteral("Wichtig");
    Tr.Tag_Old = QStringLiteral("Alt");
    // Tag_New stays empty: "New" keeps its name.
    It->TagSystemSetTranslation(Tr);
    EXPECT_EQ(T.InternalTagName(1), QStringLiteral("Wichtig"));
    EXPECT_EQ(T.InternalTagName(2), QStringLiteral("Alt"));
    EXPECT_EQ(T.InternalTagName(3), QStringLiteral("New"));
    EXPECT_EQ(TagCell(A), QStringLiteral("New, Wichtig"));
    EXPECT_EQ(L->Columns().Items(L->Columns().Count() - 1)->Caption(), QStringLiteral("Etiketten"));
    EXPECT_EQ(L->Columns().Count(), 4);
    EXPECT_EQ(T.TagDialog().Form()->windowTitle(), QStringLiteral("Etiketten bearbeiten"));
    // An update looks for the tag column by its caption. If it still looked for "Tags" it would
    // take the renamed column for a data column and add a fifth one.
    It->TagSystemUpdate();
    EXPECT_EQ(L->Columns().Count(), 4) << "the renamed column is the tag column";
}

// ---- The iterator's tag operations

TEST_F(TagSystemTest, WithoutAnExistingDataFileTheTagsStayOff) {
    OpenMachine();
    It->TagSystemSetDataFile(QStringLiteral("C:\\Data\\missing.dat"));
    // With no file at the path every tag call below must do nothing: no tag system, no editor, no
    // fourth column and no handler placed on the list.
    EXPECT_FALSE(It->UseTagSystem());
    EXPECT_FALSE(It->TagSystem());
    EXPECT_FALSE(It->TagEditor());
    It->TagSystemUpdate();
    It->TagSystemSetTranslation(TTagSystemTranslation());
    It->TagSystemClearIgnoredColumns();
    EXPECT_EQ(L->Columns().Count(), 3);
    EXPECT_FALSE(L->OnMouseDown);
}

TEST_F(TagSystemTest, AddIgnoredColumnTakesZeroTo255) {
    OpenMachine();
    // The range holds whether or not a tag system exists, so the wrong values are tried first with
    // the tags off and then with them on. 256 and -1 lie just outside the limits, 255 and 0 just
    // inside.
    for (bool On : {false, true}) {
        SCOPED_TRACE(On ? "tags on" : "tags off");
        if (On) SwitchOn();
        for (int Bad : {256, -1, 1000}) {
            try {
                It->TagSystemAddIgnoredColumn(Bad);
                ADD_FAILURE() << Bad;
            } catch (const std::out_of_range& E) {
                EXPECT_STREQ(E.what(), "TagSystem: AddIgnoredColumn parameter out of range.");
            }
        }
        EXPECT_NO_THROW(It->TagSystemAddIgnoredColumn(255));
        EXPECT_NO_THROW(It->TagSystemAddIgnoredColumn(0));
    }
    EXPECT_TRUE(It->TagSystem()->IsIgnoredColumn(255));
    It->TagSystemClearIgnoredColumns();
    EXPECT_FALSE(It->TagSystem()->IsIgnoredColumn(255));
}

TEST_F(TagSystemTest, ClearKeepsTheTagColumnAndAddedRowsGetTheirTags) {
    const QString Hash = TTagSystem::HashOfRowText(QStringLiteral("Reader|Adobe"));
    OpenMachine("[lines]\r\n" + IniKey(Hash, "-1") + "\r\n");
    SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    EXPECT_EQ(TagCell(A), QStringLiteral("Important"));
    // The tag column is taken away by hand, so Clear has to put it back as well as empty the list.
    // The tags themselves outlive the rows, and the new row finds its tag by hash in spite of the
    // other letter case.
    L->Columns().Delete(3);
    It->Clear();
    EXPECT_EQ(L->GetItemCount(), 0);
    EXPECT_EQ(L->ColumnCaptions().last(), QStringLiteral("Tags"));
    const POGLItem Again = Add(QStringLiteral("reader"), QStringLiteral("ADOBE"));
    EXPECT_EQ(TagCell(Again), QStringLiteral("Important"));
}

TEST_F(TagSystemTest, WithTagsOnARowWhoseLineMatchesTheIgnoreListGoesAgain) {
    const QString Hash = TTagSystem::HashOfRowText(QStringLiteral("Reader|Adobe"));
    OpenMachine("[tags]\r\n" + IniKey("1", "Hidden") + "\r\n[lines]\r\n" + IniKey(Hash, "1") + "\r\n");
    SwitchOn();
    TStringList Ignore;
    Ignore.Add(QStringLiteral("hidden"));
    It->SetIgnoreList(Ignore);
    // Neither "Reader" nor "Adobe" matches the ignore list. The match comes only from the cell
    // "Hidden", written once the row is there, so the row is taken out again and Add returns null.
    EXPECT_FALSE(Add(QStringLiteral("Reader"), QStringLiteral("Adobe"))) << "its tag cell matches";
    EXPECT_TRUE(Add(QStringLiteral("Word"), QStringLiteral("Microsoft")));
    EXPECT_EQ(ShownRows(), QStringList{QStringLiteral("Word")});
}

// Rows made in turn for three groups, some deleted and their places taken by
// new rows: switching on gives every row its cell, wherever the row lies.
TEST_F(TagSystemTest, SwitchingOnWritesTheCellOfEveryRow) {
    // Name and vendor are worked out from the row number, both for the hashes in the file and for
    // the rows. Row 7 is "Tool 7|Vendor 3", since 7 % 4 = 3; a change on one side only would leave
    // the rows without tags.
    auto Name = [](int r) { return QStringLiteral("Tool %1").arg(r); };
    auto Vendor = [](int r) { return QStringLiteral("Vendor %1").arg(r % 4); };
    QByteArray Lines = "[tags]\r\n" + IniKey("1", "Work") + "\r\n[lines]\r\n";
    for (int r = 0; r < 120; ++r) {
        const QString Hash = TTagSystem::HashOfRowText(Name(r) + QLatin1Char('|') + Vendor(r));
        if (r % 5 == 0) Lines += IniKey(Hash, "-1");
        if (r % 5 == 1) Lines += IniKey(Hash, "-2,1");
    }
    OpenMachine(Lines + "\r\n");
    const QString Groups[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    std::map<int, POGLItem> Rows;
    // Rows go to A, B and C in turn, so neighbours in time lie in different groups. The third
    // string fills the tag cell with "stale", which must be overwritten, or emptied for a row
    // without tags.
    for (int r = 0; r < 100; ++r)
        Rows[r] = It->AddItem(Groups[r % 3], Name(r), {Vendor(r), QStringLiteral("stale")}, nullptr);
    // Rows 0, 9, 18 and so on up to 99 go, twelve in all. The rows added next have no third
    // string, so their tag cells have to be made and not just replaced.
    for (int r = 0; r < 100; r += 9) {
        L->DeleteItem(Rows[r]);
        Rows.erase(r);
    }
    for (int r = 100; r < 120; ++r) Rows[r] = It->AddItem(Groups[r % 3], Name(r), {Vendor(r)}, nullptr);
    SwitchOn();
    for (const auto& [r, Row] : Rows) {
        ASSERT_TRUE(L->IsValidItem(Row)) << r;
        // Row 11 gives 11 % 5 = 1 and reads "Old, Work"; row 7 gives 2, has no entry in the file
        // and must be empty although it started as "stale".
        const QString Expected = r % 5 == 0   ? QStringLiteral("Important")
                                 : r % 5 == 1 ? QStringLiteral("Old, Work")
                                              : QString();
        EXPECT_EQ(TagCell(Row), Expected) << r;
    }
    // Starting from null gives the first row, and the walk also meets group rows, which hold one
    // string and must not get a second.
    for (POGLItem Row = L->GetNextItem(nullptr); Row; Row = L->GetNextItem(Row)) {
        if (L->List()->IsGroupItem(Row)) {
            EXPECT_EQ(Row->Data.data->Count(), 1) << "a group row has no tag cell";
        }
    }
}

TEST_F(TagSystemTest, UpdateItemsRefreshesOnlyTheRowsOfTheHashesGiven) {
    OpenMachine();
    TTagSystem& T = SwitchOn();
    const POGLItem A = Add(QStringLiteral("Reader"), QStringLiteral("Adobe"));
    const POGLItem B = Add(QStringLiteral("Word"), QStringLiteral("Microsoft"));
    const QString HA = T.GetRowHash(A), HB = T.GetRowHash(B);
    T.AddTag(HA, QStringLiteral("Work"));
    T.AddTag(HB, QStringLiteral("Work"));
    // Unknown hashes are passed over without an error. The data file may give a hash in capitals,
    // but this call compares it as it stands, so callers should pass on what GetRowHash returned.
    T.UpdateItems(QSet<QString>{HB.toUpper(), QStringLiteral("not a hash")});
    EXPECT_EQ(TagCell(A), QString());
    EXPECT_EQ(TagCell(B), QString()) << "rows are known by their hash as written, in lower-case digits";
    T.UpdateItems(QSet<QString>{HA});
    EXPECT_EQ(TagCell(A), QStringLiteral("Work"));
    EXPECT_EQ(TagCell(B), QString());
    T.UpdateAllItems();
    EXPECT_EQ(TagCell(B), QStringLiteral("Work"));
}

}  // namespace
