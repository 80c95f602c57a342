/*
 * Checks how texts from a language file reach the program's strings and windows. The first tests
 * cover the building blocks: codes that link a control to its key, captions made of several parts,
 * and the formatting of a text. The TTranslator tests then follow a text from the loaded file, or
 * from "English.lng" where that file lacks it, into bound strings and the controls of TTestForm.
 * The ChangeLanguage tests take the same path through the globals Tools, Env and L, so
 * InitalizeTranslationInterface has to come before the first ChangeLanguage.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/image_tab_control.h"
#include "core/program_translator.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/trans_handler.h"
#include "core/translation_interface.h"
#include "support/core_fixture.h"
#include "support/fake_core_services.h"
#include "support/language_file.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

// A stand-in for the program's results list: its columns begin with one
// without caption.
class TResultsListStandIn : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
};

namespace {

const QString kLang = TCoreFixture::App(QStringLiteral("Languages\\"));
const QString kConfig = TCoreFixture::App(QStringLiteral("Settings\\"));

// The static is initialised by the first call only, so the kind is registered once however many
// TTestForm objects are made.
void RegisterResultsListStandIn() {
    static const bool done = [] {
        TItemKind kind;
        // The kind is tied to the class's own meta object, which it has through Q_OBJECT; the
        // ".moc" file included at the end supplies its definition.
        kind.Class = &TResultsListStandIn::staticMetaObject;
        kind.TypeCode = u'C';
        kind.Read = ListColumnsCaption;
        // The parts of the caption become the columns behind a blank first one: three parts in
        // "[TestForm]" give four columns.
        kind.Write = [](QObject* o, const QString& s) { SetListColumns(o, SplitMultiPartCaption(s), true); };
        RegisterItemKind(kind);
        return true;
    }();
    (void)done;
}

// The object has no parent, so the caller owns it and has to delete it.
QObject* Named(const QString& Name) {
    auto* object = new QObject();
    object->setObjectName(Name);
    return object;
}

// A code is the type code of the control's kind followed by a hash of its object name: "7" and
// "670Xl" give "7670Xl". The other form puts "_" between them, as in "7_13B". Renaming a control
// therefore changes its key, and its texts in the language files are no longer found.
TEST(ItemCodes, HashesOfComponentNames) {
    EXPECT_EQ(GetItemCodeVer2Hash("abc"), "670Xl");
    EXPECT_EQ(GetItemCodeHash("abc"), "13B");
    EXPECT_EQ(GetItemCodeVer2Hash(""), "");

    QPushButton button;
    button.setObjectName("abc");
    EXPECT_EQ(TTranslator::GetItemCodeVer2(&button), "7670Xl");
    EXPECT_EQ(TTranslator::GetItemCode(&button), "7_13B");
    QListWidget checks;
    checks.setObjectName("CheckListBox1");
    EXPECT_EQ(TTranslator::GetItemCodeVer2(&checks), "GH6rx4");
    std::unique_ptr<QObject> plain(Named("abc"));
    EXPECT_EQ(TTranslator::GetItemCodeVer2(plain.get()), "") << "no kind, no code";
    EXPECT_EQ(TTranslator::GetItemCode(plain.get()), "");

    // One-character names have no second character: the hash still has five
    // characters and differs between names.
    QSet<QString> seen;
    for (const char* name : {"a", "b", "Z", "1"}) {
        const QString code = GetItemCodeVer2Hash(QString::fromLatin1(name));
        EXPECT_EQ(code.size(), 5) << name;
        seen.insert(code);
    }
    // A set drops repeats, so four entries mean that the four names gave four different codes.
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(GetItemCodeHash("a").size(), 3);
}

// The type code is the first character of an item's key. Classes may share one, as the two tab
// controls do with "F", and an item without a kind gets an empty code.
TEST(ItemCodes, KindsAndTheirTypeCodes) {
    QWidget window;
    struct TCase {
        const char* Label;
        QObject* Item;
        const char* Code;
    };
    // The menu serves twice: its action is an item with code "6", while the popup menu itself has
    // none, because its texts stand in a section of their own.
    auto* menu = new QMenu(&window);
    const TCase cases[] = {
        {"button", new QPushButton(&window), "7"},
        {"label", new QLabel(&window), "2"},
        {"check box", new QCheckBox(&window), "3"},
        {"radio button", new QRadioButton(&window), "4"},
        {"group box", new QGroupBox(&window), "5"},
        {"menu item", menu->addAction("x"), "6"},
        {"status bar", new QStatusBar(&window), "A"},
        {"list view", new QTreeWidget(&window), "C"},
        {"combo box", new QComboBox(&window), "E"},
        {"tab control", new QTabWidget(&window), "F"},
        {"check list box", new QListWidget(&window), "G"},
        {"popup menu", menu, ""},
        {"image tab control", new TdobImageTabControl(&window), "F"},
        {"results list", new TAdvOutlookList(&window), "C"},
        {"framed panel", new THalvixPanel(&window), "H"},
        {"warning strip", new THXWarningPanel(&window), "H"},
        {"tip strip", new THXInfoPanel(&window), "H"},
        {"a plain widget", new QWidget(&window), ""},
    };
    for (const TCase& c : cases) {
        QString code, caption;
        TTranslator::GetItemDetails(c.Item, code, caption);
        EXPECT_EQ(code, QString::fromLatin1(c.Code)) << c.Label;
    }
}

TEST(ItemCodes, ImageTabCaptionsAreReplacedInOrder) {
    TdobImageTabControl tabs;
    for (const char* name : {"One", "Two"}) {
        auto* tab = new TdobImageTab(QString::fromLatin1(name));
        tab->SetCaption(QString::fromLatin1(name));
        tabs.TabList().Add(tab);
    }
    EXPECT_EQ(TTranslator::GetItemCaption(&tabs), "|||One|||Two|||");
    // Parts are assigned by position and tabs are never added, so "Dritte" has no tab to go to.
    TTranslator::SetItemCaption(&tabs, "|||Erste|||Zweite|||Dritte|||");
    EXPECT_EQ(tabs.Tabs(0)->Caption(), "Erste");
    EXPECT_EQ(tabs.Tabs(1)->Caption(), "Zweite");
    EXPECT_EQ(tabs.TabCount(), 2) << "surplus parts are ignored";
}

TEST(ItemCodes, ResultsListColumnsAreReplacedAfterABlankOne) {
    TAdvOutlookList list;
    for (const char* caption : {"Group", "Key", "Entry", "Value"}) {
        TAdvOutlookColumn* column = list.Columns().Add();
        column->SetCaption(QString::fromLatin1(caption));
        // The width and the column type below are set so that the test can tell a column that was
        // kept from one made anew.
        column->SetWidth(120);
    }
    list.Columns().Items(2)->SetColumnType(ctURL);
    EXPECT_EQ(TTranslator::GetItemCaption(&list), "|||Group|||Key|||Entry|||Value|||");
    // Splitting gives "Schlüssel", a blank part that is dropped, and "Eintrag". Column 0 becomes
    // blank, columns 1 and 2 take the two texts, and the fourth column goes. "Eintrag" thus lands
    // on the column that was "Entry" only because both are at index 2.
    TTranslator::SetItemCaption(&list, "|||Schlüssel||| |||Eintrag|||");
    ASSERT_EQ(list.Columns().Count(), 3) << "a blank column, then one per non-empty part";
    EXPECT_EQ(list.ColumnCaptions(), (QStringList{"", "Schlüssel", "Eintrag"}));
    EXPECT_EQ(list.Columns().Items(2)->ColumnType(), ctURL) << "a column that stays keeps its settings";
    EXPECT_EQ(list.Columns().Items(1)->Width(), 120);
    EXPECT_EQ(list.Sections().size(), 2u) << "the hidden group column has no section";
    // Sections count visible columns only, so section 0 belongs to column 1.
    EXPECT_EQ(list.Header()->Sections().Get(0), "Schlüssel");
    TTranslator::SetItemCaption(&list, "||||||");
    EXPECT_EQ(list.Columns().Count(), 3) << "no parts change nothing";
    // Four parts need five columns with the blank one, so the list grows from three.
    TTranslator::SetItemCaption(&list, "|||A|||B|||C|||D|||");
    EXPECT_EQ(list.ColumnCaptions(), (QStringList{"", "A", "B", "C", "D"}));

    THXWarningPanel strip;
    // The strip shows its text in a label of its own, which has to follow the caption.
    TTranslator::SetItemCaption(&strip, "Achtung");
    EXPECT_EQ(strip.Caption(), "Achtung");
    EXPECT_EQ(strip.TextLabel()->text(), "Achtung");
    EXPECT_EQ(TTranslator::GetItemCaption(&strip), "Achtung");
}

// Decimal digits are taken in pairs from the left, and a pair from 10 to 61 becomes one character:
// 10 to 35 give A to Z, 36 to 61 give a to z. So 2147483647 splits into 21, 47, 48, 36, 47 and
// becomes "Llmal". Pairs above 61 stay as digits, as in 9999, and the sign is dropped, so 123 and
// -123 give the same text.
TEST(ItemCodes, IntToStrEx) {
    struct TCase {
        qint64 Value;
        const char* Expected;
    };
    const TCase cases[] = {
        {0, "0"},     {7, "7"},       {61, "z"},    {62, "62"},   {100, "A0"},          {123, "C3"},
        {-123, "C3"}, {9999, "9999"}, {6136, "za"}, {1010, "AA"}, {2147483647, "Llmal"}};
    for (const TCase& c : cases) EXPECT_EQ(IntToStrEx(c.Value), QString::fromLatin1(c.Expected)) << c.Value;
}

TEST(LangFileFormat, Rules) {
    struct TCase {
        const char* Label;
        const char* Data;
        qint32 Mode;
        const char* Expected;
    };
    // The last argument of a case is the expected text after all rules. One mention of the 2009 or
    // Lite edition keeps the maker's name in the whole text, not just at that place. Double blanks
    // are replaced in a single pass, so three blanks become two and not one.
    const TCase cases[] = {
        {"trimmed and cut at a remark", "  Hello  // note ", 4, "Hello"},
        {"<br> in any case makes two lines", "one<br>two<BR>three", 4, "one\r\ntwo\r\nthree"},
        {"the maker's name becomes the product's", "Thank you for using zq88 Halvix!", 4,
         "Thank you for using Vexlo!"},
        {"in any case", "ZQ88 HALVIX helps", 4, "Vexlo helps"},
        {"the 2009 edition keeps its name", "zq88 Halvix 2009 and zq88 Halvix", 4,
         "zq88 Halvix 2009 and zq88 Halvix"},
        {"the Lite edition keeps it", "zq88 Halvix with Halvix Lite", 4, "zq88 Halvix with Halvix Lite"},
        {"mode 1 keeps it", "zq88 Halvix", 1, "zq88 Halvix"},
        {"{APPNAME} in any case", "{appname} and {APPNAME}", 4, "Vexlo and Vexlo"},
        {"&& becomes &", "Save && close", 4, "Save & close"},
        {"two blanks become one", "a  b", 4, "a b"},
        {"three blanks become two", "a   b", 4, "a  b"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LangFileFormat(QString::fromUtf8(c.Data), c.Mode), QString::fromUtf8(c.Expected))
            << c.Label;
}

TEST(MultiPartCaptions, Splitting) {
    // The first three bars of "||||" separate and the fourth belongs to the next part, giving "|
    // b". The "c" is dropped because no separator closes it.
    EXPECT_EQ(SplitMultiPartCaption("|||a |||| b|||c"), QStringList({"a", "| b"}));
    // With false as second argument the parts keep their blanks, which check lists depend on.
    EXPECT_EQ(SplitMultiPartCaption("|||a |||b|||", false), QStringList({"a ", "b"}));
    EXPECT_EQ(SplitMultiPartCaption("no separator"), QStringList());
    QString many;
    // A split stops at 100 parts, so the last 20 of these 120 are lost without an error.
    for (int i = 0; i < 120; ++i) many += QStringLiteral("p%1|||").arg(i);
    EXPECT_EQ(SplitMultiPartCaption(many).size(), 100);
    EXPECT_EQ(JoinMultiPartCaption({"a", "b"}), "|||a|||b|||");
}

class TranslatorTest : public testing::Test {
protected:
    void SetUp() override {
        F.Machine.Folder(kLang).Folder(kConfig);
        F.Open();
        Env.AppDirs.LangDir = kLang;
        Env.AppDirs.ConfigDir = kConfig;
        // ChangeLanguage compares the language version of a file with this one; files put with
        // "3.3" therefore count as made for another version.
        Env.TransRefLangVer = "3.4";
        // This name replaces "{appname}" in the texts.
        Product.Name = "Vexlo";
    }

    // Writes a language file with the given body under kLang and returns its path. Extra is placed
    // right behind Body, so Body has to end with a line break if Extra opens a section.
    QString Put(const QString& Name, const QString& Body, const QString& LangVersion = "3.4",
                const QString& Extra = QString()) {
        TLanguageFile lng;
        lng.LangVersion = LangVersion;
        lng.Body = Body + Extra;
        F.Machine.File(kLang + Name, LanguageFileBytes(lng));
        return kLang + Name;
    }

    TCoreFixture F;
    TFakeCoreServices Services;
};

TEST_F(TranslatorTest, ReadsWithFallBackAndMultiItemParts) {
    Put("English.lng", "[Misc]\n1=n/a\n2=|||One|||Two|||\n3=English only\n");
    const QString german = Put("German.lng", "[Misc]\n1=k.A.\n2=|||Eins|||Zwei|||\n");
    TTranslator t(4);
    ASSERT_TRUE(t.LoadFile(german, "3.4"));
    EXPECT_EQ(t.GetFileName(), german);
    EXPECT_EQ(t.GetBackupFileName(), kLang + "English.lng");
    EXPECT_EQ(t.ReadTranslation("Misc", "1"), "k.A.");
    EXPECT_EQ(t.ReadTranslation("misc", "3"), "English only") << "a missing text comes from English.lng";
    // Neither file has key 4, so the answer is empty and not an error.
    EXPECT_EQ(t.ReadTranslation("Misc", "4"), "");
    EXPECT_EQ(t.ReadMultiItemTranslation("Misc", "2", 0), "Eins") << "the leading \"|||\" gives no part";
    EXPECT_EQ(t.ReadMultiItemTranslation("Misc", "2", 1), "Zwei");
    // An index behind the last part gives an empty text as well.
    EXPECT_EQ(t.ReadMultiItemTranslation("Misc", "2", 2), "");

    TTranslator english(4);
    ASSERT_TRUE(english.LoadFile(kLang + "English.lng", ""));
    EXPECT_EQ(english.GetBackupFileName(), "") << "English.lng has no fall-back";
}

TEST_F(TranslatorTest, AFileThatCannotBeUsedLeavesTheTextsInUse) {
    const QString english = Put("English.lng", "[Misc]\n1=n/a\n");
    const QString old = Put("Old.lng", "[Misc]\n1=old\n", "3.3");
    // This file has the header but no "|||", so it fails whatever version is asked for.
    F.Machine.File(kLang + "Broken.lng", "[Header]\r\nno separator\r\n");
    TTranslator t(4);
    ASSERT_TRUE(t.LoadFile(english, "3.4"));
    EXPECT_FALSE(t.LoadFile(old, "3.4")) << "another version";
    EXPECT_FALSE(t.LoadFile(kLang + "Broken.lng", "3.4"));
    EXPECT_FALSE(t.LoadFile(kLang + "Missing.lng", "3.4"));
    // Three loads have failed by now; name and texts must still be those of the last good one, so
    // a failed load may not clear anything first.
    EXPECT_EQ(t.GetFileName(), english);
    EXPECT_EQ(t.ReadTranslation("Misc", "1"), "n/a");
    EXPECT_TRUE(t.LoadFile(old, "")) << "without a required version any file counts";
    EXPECT_EQ(t.ReadTranslation("Misc", "1"), "old");
}

// A refresh gives up once it has found 31 bound texts unchanged, to save reading the rest. Code
// that overwrites a bound string behind that point will not get it back before the next load.
TEST_F(TranslatorTest, BoundTextsAreFilledThenRefreshedUntil31AreFoundUnchanged) {
    QString body = "[Misc]\n";
    for (int i = 1; i <= 35; ++i) body += QStringLiteral("%1=text %1\n").arg(i);
    const QString file = Put("English.lng", body);
    TTranslator t(4);
    // The translator keeps the addresses of these strings, so the vector gets its full size at
    // once; growing it later would move them and leave the addresses dangling.
    std::vector<QString> texts(35);
    for (int i = 0; i < 35; ++i) t.AddString(&texts[std::size_t(i)], QStringLiteral("Misc.%1").arg(i + 1));
    QString nameless;
    // A bound name has the form "Section.Key". One without a dot and a null target are both
    // accepted here and must not disturb the other texts.
    t.AddString(&nameless, "NoDot");
    t.AddString(nullptr, "Misc.1");
    ASSERT_TRUE(t.LoadFile(file, "3.4"));
    // Without a window, only the bound texts are filled.
    t.TranslateForm(nullptr);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(texts[std::size_t(i)], QStringLiteral("text %1").arg(i + 1));
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty()) << "names without \".\" are passed over";

    // The first 31 are compared and found unchanged; the rest is not read again.
    for (int i = 31; i < 35; ++i) texts[std::size_t(i)] = "stale";
    t.TranslateForm(nullptr);
    for (int i = 31; i < 35; ++i) EXPECT_EQ(texts[std::size_t(i)], "stale") << i + 1;

    // After a load every text is read again.
    ASSERT_TRUE(t.LoadFile(file, "3.4"));
    t.TranslateForm(nullptr);
    for (int i = 31; i < 35; ++i) EXPECT_EQ(texts[std::size_t(i)], QStringLiteral("text %1").arg(i + 1));
}

// The window of the translation tests: every kind the translator knows.
struct TTestForm {
    TTestForm() {
        RegisterResultsListStandIn();
        // The object name is also the section name: the texts of this window are looked up in
        // "[TestForm]".
        Form.setObjectName("TestForm");
        Form.setWindowTitle("Design caption");
        auto* layout = new QVBoxLayout(&Form);
        Button = new QPushButton("Design", &Form);
        Button->setObjectName("abc");
        // The file has this button's text only under type code "1" and not under "7", the code of
        // buttons, so the translator has to try another type code.
        Variant = new QPushButton("Variant design", &Form);
        Variant->setObjectName("btnVariant");
        Long = new QLabel("Short label", &Form);
        Long->setObjectName("lblLong");
        FallBack = new QLabel("Fall-back design", &Form);
        FallBack->setObjectName("lblFallBack");
        Checks = new QListWidget(&Form);
        Checks->setObjectName("CheckListBox1");
        for (const char* text : {"a", "b", "c"}) {
            auto* item = new QListWidgetItem(QString::fromLatin1(text), Checks);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        // One tick is set so that the test can see whether new texts leave the check states alone.
        Checks->item(1)->setCheckState(Qt::Checked);
        Results = new TResultsListStandIn(&Form);
        Results->setObjectName("ResultsList");
        Results->setHeaderLabels({"x"});
        // The row has four cells from the start, to match the four columns that exist after the
        // translation.
        Results->addTopLevelItem(new QTreeWidgetItem(QStringList{"", "row", "1 KB", "today"}));
        Combo = new QComboBox(&Form);
        Combo->setObjectName("ComboBox1");
        // Two entries against three parts in the file: a combo box gets its list replaced, unlike
        // the tabs below, which keep their number.
        Combo->addItems({"r", "g"});
        Tabs = new QTabWidget(&Form);
        Tabs->setObjectName("PageControl");
        for (const char* text : {"t1", "t2", "t3"}) Tabs->addTab(new QWidget(), QString::fromLatin1(text));
        Popup = new QMenu(&Form);
        Popup->setObjectName("PopupMenu1");
        Popup->addAction("p0");
        // Separators are also actions of the menu; this one stands between the two items to show
        // that it uses up no number.
        Popup->addSeparator();
        Popup->addAction("p1");
        MenuBar = new QMenuBar(&Form);
        MenuBar->setObjectName("MainMenu1");
        auto* fileMenu = new QMenu(&Form);
        File = new QAction("&File design", &Form);
        File->setObjectName("mnuFile");
        File->setMenu(fileMenu);
        MenuBar->addAction(File);
        New = fileMenu->addAction("New design");
        Recent = fileMenu->addAction("Recent design");
        // The tag takes the item out of the translation and out of the numbering, so "Quit" has
        // number 2 and not 3.
        Recent->setProperty("Tag", -999);
        fileMenu->addSeparator();
        Quit = fileMenu->addAction("Quit design");
        layout->setMenuBar(MenuBar);
        for (QWidget* w :
             std::initializer_list<QWidget*>{Button, Variant, Long, FallBack, Checks, Results, Combo, Tabs})
            layout->addWidget(w);
        Form.resize(420, 560);
    }

    // The window owns the controls created with it as parent, so the pointers below are valid just
    // as long as this object and must not be deleted through them.
    QWidget Form;
    QPushButton* Button;
    QPushButton* Variant;
    QLabel* Long;
    QLabel* FallBack;
    QListWidget* Checks;
    TResultsListStandIn* Results;
    QComboBox* Combo;
    QTabWidget* Tabs;
    QMenu* Popup;
    QMenuBar* MenuBar;
    QAction* File;
    QAction* New;
    QAction* Recent;
    QAction* Quit;
};

// Builds a key from a type code chosen by the test, which allows a key whose code differs from
// that of the control's kind.
QString Code(const QString& TypeCode, const char* Name) {
    return TypeCode + GetItemCodeVer2Hash(QString::fromLatin1(Name));
}

// Key 0 means something different in each section: the window's caption in "[TestForm]", the first
// item in the popup's section, and the menu's own heading in "[.mnuFile]", whose items therefore
// begin at 1.
QString TestFormSection() {
    return QStringLiteral("[TestForm]\n0=Translated window\n") + Code("7", "abc") + "=Start\n" +
           // only under the type-code variant "1"
           Code("1", "btnVariant") + "=Found by variant\n" + Code("2", "lblLong") + "=" +
           QString(1000, u'x') + "\n" + Code("G", "CheckListBox1") + "=|||One |||Two|||Three|||\n" +
           Code("C", "ResultsList") + "=|||Name|||Size|||Date|||\n" + Code("E", "ComboBox1") +
           "=|||Red|||Green|||Blue|||\n" + Code("F", "PageControl") +
           "=|||General|||Options|||Extra|||Surplus|||\n" + "[TestForm.PopupMenu1]\n0=Open\n1=Remove\n" +
           "[.mnuFile]\n0=&File\n1=New list\n2=Quit now\n";
}

TEST_F(TranslatorTest, TranslateFormPutsTheTextsOnEveryKindOfControl) {
    // The second "[TestForm]" continues the first, so the English file has all the German texts
    // plus the one for "lblFallBack".
    Put("English.lng", TestFormSection() + "[TestForm]\n" + Code("2", "lblFallBack") + "=From English\n");
    const QString german = Put("German.lng", TestFormSection());
    TTestForm w;
    TTranslator t(4);
    ASSERT_TRUE(t.LoadFile(german, "3.4"));
    t.TranslateForm(&w.Form);

    EXPECT_EQ(w.Form.windowTitle(), "Translated window");
    EXPECT_EQ(w.Button->text(), "Start");
    EXPECT_EQ(w.Variant->text(), "Found by variant");
    // The refusal leaves the design text in place instead of a shortened translation.
    EXPECT_EQ(w.Long->text(), "Short label") << "a text of 1,000 characters is refused";
    EXPECT_EQ(w.FallBack->text(), "From English") << "per text from English.lng";

    ASSERT_EQ(w.Checks->count(), 3);
    EXPECT_EQ(w.Checks->item(0)->text(), "One ") << "check list parts are not trimmed";
    EXPECT_EQ(w.Checks->item(1)->checkState(), Qt::Checked) << "ticks stay";
    EXPECT_EQ(w.Checks->item(2)->text(), "Three");

    ASSERT_EQ(w.Results->columnCount(), 4);
    EXPECT_EQ(w.Results->headerItem()->text(0), "");
    EXPECT_EQ(w.Results->headerItem()->text(1), "Name");
    EXPECT_EQ(w.Results->headerItem()->text(3), "Date");
    EXPECT_EQ(w.Results->header()->sectionResizeMode(1), QHeaderView::Interactive);

    EXPECT_EQ(w.Combo->count(), 3);
    EXPECT_EQ(w.Combo->itemText(2), "Blue");
    // Replacing the entries must leave one selected, here the first.
    EXPECT_EQ(w.Combo->currentIndex(), 0);
    EXPECT_EQ(w.Tabs->count(), 3) << "surplus parts are ignored";
    EXPECT_EQ(w.Tabs->tabText(0), "General");
    EXPECT_EQ(w.Tabs->tabText(2), "Extra");

    const QList<QAction*> popup = w.Popup->actions();
    EXPECT_EQ(popup[0]->text(), "Open") << "popup items are numbered from 0";
    // Index 1 of the action list is the separator, so the item numbered 1 is found at index 2.
    EXPECT_EQ(popup[2]->text(), "Remove") << "separators are not numbered";
    EXPECT_EQ(w.File->text(), "&File");
    EXPECT_EQ(w.New->text(), "New list") << "sub-items are numbered from 1";
    EXPECT_EQ(w.Recent->text(), "Recent design") << "an item tagged -999 is left alone";
    EXPECT_EQ(w.Quit->text(), "Quit now");
    EXPECT_EQ(t.GetTranslatedFormCount(), 1);

    // Once per load and number of components.
    w.Button->setText("Changed");
    t.TranslateForm(&w.Form);
    EXPECT_EQ(w.Button->text(), "Changed");
    // There is no text for this label; it is added only to change the number of components, which
    // makes the translator go through the whole window again.
    auto* extra = new QLabel("extra", &w.Form);
    extra->setObjectName("lblExtra");
    w.Form.layout()->addWidget(extra);
    t.TranslateForm(&w.Form);
    EXPECT_EQ(w.Button->text(), "Start") << "a new component count is a new window";
    EXPECT_EQ(t.GetTranslatedFormCount(), 2);

    w.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.Form));
    const QImage shot = w.Form.grab().toImage();
    // The results list's header shows its first caption right of the blank column.
    const QRect header = w.Results->header()->geometry().translated(w.Results->mapTo(&w.Form, QPoint(0, 0)));
    EXPECT_GT(header.height(), 0);
    // A pixel in the lower left corner of the header, away from the captions, serves as the
    // background colour.
    const QColor background = shot.pixelColor(header.left() + 1, header.bottom() - 1);
    bool ink = false;
    // Starts two pixels inside the section of column 1 and searches 40 pixels to the right. A
    // pixel counts as ink if it differs from the background and is dark, with a lightness below
    // 120, so the search expects dark text on a light header.
    const int from = header.left() + w.Results->header()->sectionPosition(1) + 2;
    for (int x = from; x < from + 40 && !ink; ++x)
        for (int y = header.top() + 2; y < header.bottom() - 2 && !ink; ++y)
            ink = shot.pixelColor(x, y) != background && shot.pixelColor(x, y).lightness() < 120;
    EXPECT_TRUE(ink) << "the caption \"Name\" is drawn";
    EXPECT_FALSE(SaveScreenshot(w.Form, "translated_window").isEmpty());
}

class ChangeLanguageTest : public TranslatorTest {
protected:
    // The base set-up comes first because the settings manager and the translator work in the
    // folders and with the Env values it prepares.
    void SetUp() override {
        TranslatorTest::SetUp();
        Tools.Settings = new TSettingsManager(kConfig);
        // Binds the texts of L to Tools.Translator, so that ChangeLanguage fills them.
        InitalizeTranslationInterface(Tools.Translator, L, 4);
        Env.ProgramStarting = false;
    }
    // The default "?" cannot be a file name, so it tells "nothing stored" from an empty choice.
    QString Choice() { return Tools.Settings->GetData("Settings", "Language", "File", "?"); }
};

TEST_F(ChangeLanguageTest, AnotherVersionIsReportedAndEnglishUsedEverywhere) {
    const QString english =
        Put("English.lng",
            TestFormSection() + "[Error Messages]\n39=The file \"{1}\" is not for this version.\n");
    const QString german = Put("German.lng", "[TestForm]\n0=Deutsches Fenster\n", "3.3");
    // The form is never passed to ChangeLanguage, which finds the existing windows by itself; it
    // has to be alive before the calls.
    TTestForm w;
    QString message;
    ASSERT_TRUE(ChangeLanguage(english, message, false));
    EXPECT_EQ(L.Errors[39], "The file \"{1}\" is not for this version.");
    // The terms add up to 915. Whoever binds another text or drops one has to adjust the matching
    // term.
    EXPECT_EQ(Tools.Translator->BoundTextCount(), 15 + 30 + 10 + 74 + 184 + 117 + 131 + 15 + 4 + 62 + 47 + 4 +
                                                      7 + 10 + 10 + 35 + 4 + 7 + 14 + 135);
    // The title is set back so that the check below proves a new translation and not one left from
    // the first change.
    w.Form.setWindowTitle("Design caption");

    EXPECT_FALSE(ChangeLanguage(german, message, true));
    EXPECT_EQ(Services.ErrorMessages, QStringList({"The file \"" + german + "\" is not for this version."}));
    EXPECT_EQ(Tools.Translator->GetFileName(), english);
    EXPECT_EQ(w.Form.windowTitle(), "Translated window") << "English on every window";
    EXPECT_EQ(w.Button->text(), "Start");
    // The requested file is recorded here and in the settings although the texts now come from
    // English, so file name and texts in use may differ.
    EXPECT_EQ(Env.TranslationFile, german);
    EXPECT_EQ(Choice(), "German.lng") << "the requested name is stored";
}

TEST_F(ChangeLanguageTest, AMissingFileChangesNothing) {
    QString message = "before";
    EXPECT_FALSE(ChangeLanguage(kLang + "Missing.lng", message, true));
    EXPECT_EQ(Choice(), "?");
    EXPECT_TRUE(Services.ErrorMessages.isEmpty());
    // A missing file goes unreported to a user; only debug mode turns it into an internal error.
    Env.DebugMode = true;
    EXPECT_FALSE(ChangeLanguage(kLang + "Missing.lng", message, true));
    ASSERT_EQ(Services.ErrorMessages.size(), 1);
    EXPECT_TRUE(Services.ErrorMessages[0].startsWith("Internal error - core-CL (F=\""));
}

TEST_F(ChangeLanguageTest, WithoutEnglishTheTextsStayEmpty) {
    const QString german = Put("German.lng", "[Misc]\n1=k.A.\n", "3.3");
    QString message;
    // Two failures are reported in turn, first for the requested file and then for the English
    // one. The wording is built into the program, since no file has been loaded that could supply
    // error message 39. With no usable texts, the choice is not stored either.
    EXPECT_FALSE(ChangeLanguage(german, message, true));
    EXPECT_EQ(
        Services.ErrorMessages,
        QStringList({"The file \"" + german +
                         "\" is for another version of this program, it might not work in this version.",
                     "The file \"" + kLang + "English.lng" +
                         "\" is for another version of this program, it might not work in this version."}));
    EXPECT_EQ(L.Misc[1], "");
    EXPECT_EQ(Choice(), "?");
}

TEST_F(ChangeLanguageTest, TheLanguagesOwnMessage) {
    Put("English.lng", "[Misc]\n1=n/a\n");
    // The extra section carries the message with blanks around it and a lower-case placeholder, so
    // the result also shows that it passes through the text formatting.
    const QString german = Put("German.lng", "[Misc]\n1=k.A.\n", "3.4",
                               "[Special]\nShowMessage=  Willkommen bei {appname}!  \n");
    QString message;
    EXPECT_TRUE(ChangeLanguage(german, message, false));
    EXPECT_EQ(message, "Willkommen bei Vexlo!");
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty()) << "not shown without DoShowMessage";
    EXPECT_EQ(L.Misc[1], "k.A.");
    // Key 1 of "[Misc]" fills two fields, L.Misc[1] and L.NA.
    EXPECT_EQ(L.NA, "k.A.");
    EXPECT_TRUE(ChangeLanguage(german, message, true));
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList({"Willkommen bei Vexlo!"}));

    // From the earlier calls, message still holds the welcome text, so the empty result shows that
    // it is cleared and not just left unset.
    Env.ProgramStarting = true;
    Env.RunTimeMode = rtmAutomation;
    EXPECT_TRUE(ChangeLanguage(german, message, true));
    EXPECT_EQ(message, "") << "no message while an automatic run starts";
}

// Lists in the services count from 0 and the keys in the file from 1: index 33 reads key 34, and
// index 45 reads key 46.
TEST_F(ChangeLanguageTest, TheCoreServicesAnswerKeyIndexPlusOne) {
    Put("English.lng",
        "[Save list as]\n1=Text files|*.txt\n[InformationMessages]\n34=No file name.\n"
        "[Confirmations]\n46=Overwrite {1}?\n");
    // The services are installed before the texts are loaded, so they have to look a text up when
    // asked and may not copy it at installation.
    InstallCoreServices();
    QString message;
    ASSERT_TRUE(ChangeLanguage(kLang + "English.lng", message, false));
    EXPECT_EQ(CoreServices().SaveListAs(0), "Text files|*.txt");
    EXPECT_EQ(CoreServices().Infos(33), "No file name.");
    EXPECT_EQ(CoreServices().Confirmations(45), "Overwrite {1}?");
}

}  // namespace

#include "translator_test.moc"
