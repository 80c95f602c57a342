#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "core/settings_manager.h"
#include "foundation/hx_mime.h"
#include "platform/codepage.h"
#include "support/core_fixture.h"
#include "support/test_env.h"

namespace {

// Ends with a backslash because the file helpers append the section name to it directly.
const QString kSettings = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Settings\\");

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// Base of the manager tests. The folder must exist and the machine must be open before the manager
// is constructed on it.
class SettingsManagerTest : public testing::Test {
protected:
    void SetUp() override {
        F.Machine.Folder(kSettings);
        F.Open();
        M = std::make_unique<TSettingsManager>(kSettings);
    }
    // The manager goes here, while the machine in F still exists; whatever it does as it is
    // destroyed still finds the machine's folder.
    void TearDown() override { M.reset(); }

    // Reads the file itself and not the manager's memory, so a value that has been added but not
    // flushed does not show here.
    QString FileText(const QString& Section) const {
        return QString::fromUtf8(F.Machine.ReadHost(kSettings + Section + QStringLiteral(".dat")));
    }
    // Tests call this before the manager first touches the section, so that the first read finds
    // the prepared content.
    void PutFile(const QString& Section, const QByteArray& Content) {
        F.Machine.File(kSettings + Section + QStringLiteral(".dat"), Content);
    }

    TCoreFixture F;
    // Declared after F and so destroyed before it, even if TearDown did not run.
    std::unique_ptr<TSettingsManager> M;
};

// The read alone makes the entry: the default true is kept in memory as the text True and reaches
// Interface.dat only with the flush.
TEST_F(SettingsManagerTest, AMissingSettingReturnsItsDefaultAndWritesIt) {
    EXPECT_TRUE(M->GetData("Interface", "Settings", "ShowStats", true));
    EXPECT_FALSE(F.Machine.HostExists(kSettings + "Interface.dat")) << "nothing is written before a flush";
    M->FlushCaches();
    EXPECT_TRUE(FileText("Interface").contains("ShowStats=True")) << FileText("Interface").toStdString();
    EXPECT_EQ(M->ActiveFileCount(), 1);
}

TEST_F(SettingsManagerTest, TypedReadsOfStoredTexts) {
    PutFile("Typed",
            "[B]\r\nlower=true\r\none=1\r\nupper=TRUE\r\nfalse=False\r\n\r\n"
            "[I]\r\nok=42\r\nneg=-7\r\nbad=4x\r\nempty=\r\n\r\n"
            "[F]\r\nok=2.5\r\nbad=two\r\n\r\n");
    struct TBoolCase {
        const char* Label;
        const char* Name;
        bool Def;
        bool Expected;
    };
    // The first four rows have a default opposite to the expected value, so returning the default
    // by mistake would fail. A stored text other than "true" in some letter case counts as false
    // and does not fall back: "1" with default true gives false.
    const TBoolCase bools[] = {
        {"\"true\" is true", "lower", false, true},           {"\"1\" is false", "one", true, false},
        {"\"TRUE\" is true", "upper", false, true},           {"\"False\" is false", "false", true, false},
        {"missing gives the default", "missing", true, true},
    };
    for (const TBoolCase& c : bools)
        EXPECT_EQ(M->GetData("Typed", "B", c.Name, c.Def), c.Expected) << c.Label;

    struct TIntCase {
        const char* Label;
        const char* Name;
        qint32 Expected;
    };
    // A text that is not wholly a number gives the default: "4x" is 99, not 4, and a key that is
    // present but empty gives 99 as well.
    const TIntCase ints[] = {
        {"decimal", "ok", 42}, {"negative", "neg", -7}, {"not a number", "bad", 99}, {"empty", "empty", 99}};
    for (const TIntCase& c : ints)
        EXPECT_EQ(M->GetData("Typed", "I", c.Name, qint32(99)), c.Expected) << c.Label;

    EXPECT_DOUBLE_EQ(M->GetData("Typed", "F", "ok", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(M->GetData("Typed", "F", "bad", 1.25), 1.25);
    // The stored text has to carry all 15 digits, or the value read back would miss the double
    // comparison.
    M->AddData("Typed", "F", "pi", 3.14159265358979);
    EXPECT_DOUBLE_EQ(M->GetData("Typed", "F", "pi", 0.0), 3.14159265358979);
    M->AddData("Typed", "I", "w", qint32(-12));
    // Reading the number as text shows the stored form itself; "x" would come back if the entry
    // were missing.
    EXPECT_EQ(M->GetData("Typed", "I", "w", "x"), QStringLiteral("-12"));
    M->AddData("Typed", "B", "w", true);
    EXPECT_EQ(M->GetData("Typed", "B", "w", "x"), QStringLiteral("True"));
}

TEST_F(SettingsManagerTest, AStoredDefaultIsNotRewritten) {
    // The older key form: a rewrite would store it in the length form.
    PutFile("TagSystem", "[editor]\r\nwidth=331\r\n\r\n");
    const QByteArray before = F.Machine.ReadHost(kSettings + "TagSystem.dat");
    EXPECT_EQ(M->GetData("TagSystem", "editor", "width", "331"), QStringLiteral("331"));
    M->FlushCaches();
    EXPECT_EQ(F.Machine.ReadHost(kSettings + "TagSystem.dat"), before);

    // A key missing from the same file does get written by the next flush, which shows that the
    // unchanged bytes above were not merely a flush that does nothing.
    EXPECT_EQ(M->GetData("TagSystem", "editor", "height", "396"), QStringLiteral("396"));
    M->FlushCaches();
    EXPECT_TRUE(FileText("TagSystem").contains("height=396")) << FileText("TagSystem").toStdString();
}

// Folder and extension are dropped, so the full path and plain "Misc" reach the same store and
// only one file is active. The read's default is true, so the false must come from the stored
// value.
TEST_F(SettingsManagerTest, ASectionNamingAFileIsReducedToItsName) {
    M->AddData("C:\\elsewhere\\Misc.ini", "ShowOnce", "RestartHX", false);
    EXPECT_FALSE(M->GetData("Misc", "ShowOnce", "RestartHX", true));
    EXPECT_EQ(M->ActiveFileCount(), 1);
}

TEST_F(SettingsManagerTest, StringLists) {
    TFastStringList two;
    two.Add("C:\\Temp\\");
    two.Add("D:\\Keep\\");
    TFastStringList cyrillic;
    cyrillic.Add(S("C:\\Users\\Иван\\"));
    cyrillic.Add("plain");
    // What an older release stored: the lines in the ANSI code page.
    const QString oldAnsi = QString::fromLatin1(MimeEncodeStringNoCRLF(AnsiFromUnicode(S("Café\r\n"))));
    // Items that begin with U+FEFF: the character is the items' own, no byte-order mark
    // (made from a QChar: QString::fromUtf8 would take it for one).
    const QString first = QChar(0xFEFF) + QStringLiteral("first"),
                  second = QChar(0xFEFF) + QStringLiteral("second");
    TFastStringList marked;
    marked.Add(first);
    marked.Add(second);

    // One list read: the text stored beforehand, the default passed in, the lines expected, and
    // the text the key must hold afterwards.
    struct TCase {
        const char* Label;
        QString Stored;  // null: no key
        const TStringList* Def;
        QStringList Expected;
        QString StoredAfter;
    };
    // A missing key is filled with the encoded default, or with an empty text when there is no
    // default. A damaged text yields the default lines, or none, but stays stored as it was. A
    // list in the old ANSI form is read correctly and is not converted by the reading.
    const TCase cases[] = {
        {"missing, two default lines",
         QString(),
         &two,
         {"C:\\Temp\\", "D:\\Keep\\"},
         EncodeSettingsList(two)},
        {"missing, no default", QString(), nullptr, {}, ""},
        {"damaged length", "QUJD=", &two, {"C:\\Temp\\", "D:\\Keep\\"}, "QUJD="},
        {"damaged bar", "QU|D", nullptr, {}, "QU|D"},
        {"Cyrillic",
         EncodeSettingsList(cyrillic),
         nullptr,
         {S("C:\\Users\\Иван\\"), "plain"},
         EncodeSettingsList(cyrillic)},
        {"old ANSI", oldAnsi, nullptr, {S("Café")}, oldAnsi},
        {"leading U+FEFF", EncodeSettingsList(marked), nullptr, {first, second}, EncodeSettingsList(marked)},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // Each case has its own key, L0, L1 and so on, because a read can store a default that the
        // next case would otherwise find.
        const QString sub = QStringLiteral("L%1").arg(n++);
        // Null and empty differ here: a null text leaves the key out altogether, which is what the
        // two "missing" cases need.
        if (!c.Stored.isNull()) M->AddData("Lists", sub, "Data", c.Stored);
        TFastStringList out;
        // The old item must be gone afterwards in every case, also when the result is empty, so
        // SetStrings replaces the list's content and does not add to it.
        out.Add("left over");
        M->SetStrings("Lists", sub, c.Def, out);
        EXPECT_EQ(out.ToStringList(), c.Expected) << c.Label;
        EXPECT_EQ(M->GetData("Lists", sub, "Data", "<none>"), c.StoredAfter) << c.Label;
    }

    // An ASCII list is stored exactly as the ANSI form was.
    TFastStringList ascii;
    ascii.Add("C:\\Program Files\\");
    EXPECT_EQ(EncodeSettingsList(ascii),
              QString::fromLatin1(MimeEncodeStringNoCRLF("C:\\Program Files\\\r\n")));
    // A Cyrillic entry comes back whole, so the list still matches its folder.
    M->AddData("GlobalIgnoreList", "GlobalIgnoreList", cyrillic);
    TFastStringList back;
    M->SetStrings("GlobalIgnoreList", "GlobalIgnoreList", nullptr, back);
    // An assertion that stops the test, since the next line indexes the list.
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0], S("C:\\Users\\Иван\\"));

    // Items that begin with U+FEFF come back whole after a restart.
    M->AddData("GlobalIgnoreList", "Marked", marked);
    // The old manager is destroyed first. The assignment alone would construct the new one while
    // the old one still lives, which is no restart.
    M.reset();
    M = std::make_unique<TSettingsManager>(kSettings);
    TFastStringList restarted;
    M->SetStrings("GlobalIgnoreList", "Marked", nullptr, restarted);
    EXPECT_EQ(restarted.ToStringList(), QStringList({first, second}));
}

TEST_F(SettingsManagerTest, Fonts) {
    // Nothing is stored yet, so these are the built-in defaults. The size comes back as 8 although
    // the entry written for it is empty.
    TSettingsFont fresh = M->GetFont("Interface", "ListFont");
    EXPECT_EQ(fresh.Name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(fresh.CharSet, 1);
    EXPECT_EQ(fresh.Color, TSettingsFont::clWindowText);
    EXPECT_EQ(fresh.Size, 8);
    EXPECT_EQ(fresh.Style, 0);
    EXPECT_EQ(M->GetData("Interface", "ListFont", "Size", "<none>"), QString()) << "written empty";

    TSettingsFont font;
    font.Name = "Marlett";
    font.Size = 11;
    // The style is a set of bits: 1 is bold and 4 is underline, together 5, as the QFont checks
    // below confirm.
    font.Style = 1 | 4;
    font.Color = 0x0000FF;
    M->AddFont("Interface", "Marked", font);
    const TSettingsFont read = M->GetFont("Interface", "Marked");
    // The name Marlett does not survive the round trip: the default name comes back, while size,
    // style and colour are kept.
    EXPECT_EQ(read.Name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(read.Size, 11);
    EXPECT_EQ(read.Style, 5);
    EXPECT_EQ(read.Color, 0x0000FF);
    EXPECT_TRUE(read.ToQFont().bold());
    EXPECT_TRUE(read.ToQFont().underline());
}

TEST_F(SettingsManagerTest, FormPositions) {
    QWidget form;
    form.setObjectName("WizardForm");
    form.setGeometry(100, 80, 640, 480);
    // A child of this name counts as separate from the form's height: with a form 480 high and a
    // panel of 80, the height loaded is 400.
    auto* log = new QWidget(&form);
    log->setObjectName("LogPanel_1");
    log->setGeometry(0, 400, 640, 80);
    form.show();
    M->SaveFormPos(&form);
    const int clientHeight = form.height();
    int top = 0, width = 0, height = 0, left = 0;
    // Starts as true so that the false expected below must have been set by the load.
    bool max = true;
    M->LoadFormPosEx(&form, top, max, width, height, left);
    EXPECT_EQ(height, clientHeight - 80);
    EXPECT_EQ(width, form.width());
    EXPECT_EQ(left, form.x());
    EXPECT_EQ(top, form.y());
    EXPECT_FALSE(max);

    QWidget hidden;
    hidden.setObjectName("Hidden");
    hidden.setGeometry(-1000, 10, 300, 200);
    M->SaveFormPos(&hidden);
    EXPECT_EQ(M->GetData("Windows", "Hidden", "Left", "<none>"), QStringLiteral("<none>"));
    // Off screen at -1000 nothing is loaded either: the variables keep their values.
    top = 7;
    M->LoadFormPosEx(&hidden, top, max, width, height, left);
    EXPECT_EQ(top, 7);
}

// A window is saved when both sides are at least 10 pixels and its left edge is right of -1000.
// The rows test each limit on both of its sides.
TEST_F(SettingsManagerTest, APositionIsSavedOnlyForAWindowOnScreenAndOfSomeSize) {
    struct TRow {
        const char* Label;
        QRect Geometry;
        bool Saved;
    };
    const TRow rows[] = {
        {"10 x 10", QRect(50, 40, 10, 10), true},
        {"9 pixels high", QRect(50, 40, 300, 9), false},
        {"9 pixels wide", QRect(50, 40, 9, 200), false},
        {"left edge -999", QRect(-999, 40, 300, 200), true},
        {"left edge -1000", QRect(-1000, 40, 300, 200), false},
    };
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        QWidget form;
        form.setObjectName(QStringLiteral("Sized%1").arg(++n));
        form.setGeometry(row.Geometry);
        M->SaveFormPos(&form);
        const QString height = M->GetData("Windows", form.objectName(), "Height", "<none>");
        EXPECT_EQ(height, row.Saved ? QString::number(row.Geometry.height()) : QStringLiteral("<none>"));
    }
}

// Adds a form with a three-column tree, 600 pixels wide. The object names matter, as the widths
// are stored under "MainForm.Programs".
class ColumnWidthsTest : public SettingsManagerTest {
protected:
    void SetUp() override {
        SettingsManagerTest::SetUp();
        Form.setObjectName("MainForm");
        Form.resize(700, 500);
        Tree = new QTreeWidget(&Form);
        Tree->setObjectName("Programs");
        Tree->setColumnCount(3);
        // With the last section stretched, the header would set that column's width itself and the
        // exact widths could not be compared.
        Tree->header()->setStretchLastSection(false);
        Tree->setGeometry(0, 0, 600, 400);
        Form.show();
    }
    QList<int> Widths() const {
        return {Tree->header()->sectionSize(0), Tree->header()->sectionSize(1),
                Tree->header()->sectionSize(2)};
    }
    QWidget Form;
    // Owned by Form, which deletes it as its child.
    QTreeWidget* Tree = nullptr;
};

// At 600 pixels the columns get 190 each, 570 in all. At 300 they get 150, 100 and 90, together
// 340 and so wider than the tree: the estimate does not simply shrink with it. The second load
// comes right after the first and still works, since passing true skips the 5 second limit, and it
// estimates anew because the first estimate was not taken as stored widths.
TEST_F(ColumnWidthsTest, EstimatesWithoutStoredWidths) {
    TTreeViewColumns columns(Tree);
    M->LoadColumnWidths(columns, true);
    EXPECT_EQ(Widths(), (QList<int>{190, 190, 190}));
    Tree->setGeometry(0, 0, 300, 400);
    M->LoadColumnWidths(columns, true);
    EXPECT_EQ(Widths(), (QList<int>{150, 100, 90}));
    EXPECT_EQ(TSettingsManager::__GetListViewID(Tree), QStringLiteral("MainForm.Programs"));
}

TEST_F(ColumnWidthsTest, SavedWidthsComeBackAtMostOnceIn5Seconds) {
    TTreeViewColumns columns(Tree);
    Tree->header()->resizeSection(0, 210);
    Tree->header()->resizeSection(1, 120);
    Tree->header()->resizeSection(2, 70);
    M->SaveColumnWidths(columns);
    // Each width is stored under its column's index, so key "1" is the second column.
    EXPECT_EQ(M->GetData("Columns", "MainForm.Programs", "1", "<none>"), QStringLiteral("120"));

    Tree->header()->resizeSection(0, 50);
    M->LoadColumnWidths(columns, false);
    EXPECT_EQ(Widths(), (QList<int>{210, 120, 70}));
    Tree->header()->resizeSection(0, 50);
    TestClock().Advance(4000);
    M->LoadColumnWidths(columns, false);
    EXPECT_EQ(Widths()[0], 50) << "a second load within 5 s does nothing";
    // This makes 6 seconds since the load that took effect but only 2 since the one ignored, so an
    // ignored load must not start the waiting time again.
    TestClock().Advance(2000);
    M->LoadColumnWidths(columns, false);
    EXPECT_EQ(Widths()[0], 210) << "6 s after the first load";
}

// The stored 250 is kept for column 0, and the two columns without a stored width get equal shares
// of 195.
TEST_F(ColumnWidthsTest, AMissingWidthAfterAStoredOneIsShared) {
    M->AddData("Columns", "MainForm.Programs", "0", qint32(250));
    TTreeViewColumns columns(Tree);
    M->LoadColumnWidths(columns, true);
    EXPECT_EQ(Widths(), (QList<int>{250, 195, 195}));
}

// A list inside a tab page gets the tab's index as a suffix, so lists of one name on different
// tabs keep separate widths. A list without a form around it is known by its own name alone, with
// no dot before it.
TEST_F(ColumnWidthsTest, TheIdentifierNamesTheCurrentTab) {
    auto* tabs = new QTabWidget(&Form);
    auto* page0 = new QWidget;
    auto* page1 = new QWidget;
    tabs->addTab(page0, "a");
    tabs->addTab(page1, "b");
    auto* list = new QTreeWidget(page1);
    list->setObjectName("Found");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(TSettingsManager::__GetListViewID(list), QStringLiteral("MainForm.Found:1"));
    QTreeWidget alone;
    alone.setObjectName("Alone");
    EXPECT_EQ(TSettingsManager::__GetListViewID(&alone), QStringLiteral("Alone"));
}

TEST_F(ColumnWidthsTest, TheIdentifierNamesTheImageTab) {
    auto* tabs = new TdobImageTabControl(&Form);
    QList<TdobImageTab*> pages;
    for (int i = 0; i < 3; ++i) {
        auto* page = new TdobImageTab(QStringLiteral("Page%1").arg(i));
        page->SetTabControl(tabs);
        pages << page;
    }
    tabs->SetTabIndex(2);
    struct TRow {
        const char* Label;
        QWidget* Parent;
        QString Expected;
    };
    // Tab 2 is current. A list on a page, directly or through a widget between them, takes that
    // page's index whether or not it is showing; only a list placed on the control itself takes
    // the current tab's.
    const TRow rows[] = {
        {"on the active page", pages[2], "MainForm.OnPage:2"},
        {"on another page: the page's own index", pages[1], "MainForm.OnPage:1"},
        {"below a page", new QWidget(pages[0]), "MainForm.OnPage:0"},
        {"on the control: its current tab", tabs, "MainForm.OnPage:2"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        auto* list = new QTreeWidget(row.Parent);
        list->setObjectName("OnPage");
        EXPECT_EQ(TSettingsManager::__GetListViewID(list).toStdString(), row.Expected.toStdString());
        delete list;
    }
}

// The same flush call acts by phase: it writes at once during start-up and shut-down, but hands
// the store to the saver in between. The saver must therefore be started before the normal phase
// is tested.
TEST_F(SettingsManagerTest, FlushesFollowThePhases) {
    StartFastIniSaver();
    M->AddData("Misc", "A", "x", "1");
    M->FlushCaches();
    EXPECT_TRUE(F.Machine.HostExists(kSettings + "Misc.dat")) << "start-up phase: written at once";
    EXPECT_EQ(M->LastFlush(), GetTickCount());

    M->ProgramStarted();
    EXPECT_FALSE(M->ProgramStarting());
    M->AddData("Misc", "A", "x", "2");
    M->FlushCaches();
    EXPECT_EQ(FastIniSaver.load()->QueuedCount(), 1) << "normal phase: queued";
    // The file still holds the value of the first flush, so the 2 is only waiting in the queue.
    EXPECT_TRUE(FileText("Misc").contains("x=1"));

    M->ProgramAboutToTerminate();
    M->AddData("Misc", "A", "x", "3");
    M->FlushCaches();
    EXPECT_TRUE(FileText("Misc").contains("x=3")) << "shut-down phase: written at once";
    // A store first used after the change of phase is put into it too.
    M->AddData("Late", "A", "x", "4");
    M->FlushCaches();
    EXPECT_TRUE(FileText("Late").contains("x=4"));
}

// An empty folder does not stop construction: the manager shows one message box and uses the
// program's folder instead. A folder given without its final backslash gets one.
TEST(SettingsManagerCreate, AnEmptyFolderIsAnInternalError) {
    TCoreFixture f;
    f.Open();
    // Braces are needed: with round brackets this line would declare a function and construct
    // nothing.
    TSettingsManager m{QString()};
    EXPECT_EQ(m.StorageDirectory(), TCoreFixture::AppDir());
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Internal error SM-C 0"});
    TSettingsManager slash(QStringLiteral("C:\\S"));
    EXPECT_EQ(slash.StorageDirectory(), QStringLiteral("C:\\S\\"));
}

}  // namespace
