/*
 * Tests how stored interface options and language texts are applied to windows: fonts by role, tab
 * controls, filter captions, control details, transparency and the shared hint. Each test fills
 * Settings() and L first, then either builds a TTestXForm and passes it to an xf2_ function, or
 * registers a numbered form and lets xf2_ShowForm or xf2_CreateForm build it. The results are read
 * from the widgets themselves and sometimes from the settings, because applying fonts also writes
 * there. Controls whose names start with LogPanel_ serve as counterexamples that must stay as they
 * were.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>

#include "components/adv_outlook_list.h"
#include "components/halvix_hint.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/image_tab_control.h"
#include "components/image_tabs.h"
#include "components/main_window.h"
#include "core/program_translator.h"
#include "core/settings_manager.h"
#include "core/translation_interface.h"
#include "core/window_layout.h"
#include "core/window_options.h"
#include "core/window_registry.h"
#include "support/language_file.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

// The settings file name under which the tests in this namespace store and read interface options.
const QString kInterface = QStringLiteral("Interface");

// Works on a copy of the palette and sets it back, because palette() gives read-only access.
// WindowText is the colour in which a QLabel draws its text.
void SetTextColor(QWidget* W, const QColor& Color) {
    QPalette palette = W->palette();
    palette.setColor(QPalette::WindowText, Color);
    W->setPalette(palette);
}

class WindowOptionsTest : public testing::Test {
protected:
    // The list of opened forms and the settings object have to exist before a form is registered
    // or shown. One fixed screen of 1920 by 1080 keeps window placement independent of the machine
    // that runs the tests.
    void SetUp() override {
        GlobalVars.OpenedForms = std::make_unique<TFastStringList>(false, true, false);
        SetScreensForTests(QList<TScreenInfo>{{QRect(0, 0, 1920, 1080), 96}});
        F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
        F.Core.Open();
        Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    }
    // Registrations and the screen list are global, so both are undone here. Passing nullopt drops
    // the fixed screens.
    void TearDown() override {
        xf2_UnregisterForms();
        SetScreensForTests(std::nullopt);
    }
    // Stores a factory; Build runs when the form is created, after the TTestXForm exists and
    // before it is handed back. Both arguments are captured by value so that the factory can be
    // called after Register has returned. Anything Build itself captures by reference must still
    // exist at that point.
    void Register(int Number, std::function<void(TTestXForm*)> Build = {}) {
        xf2_RegisterForm(Number, [Number, Build] {
            auto* form = new TTestXForm(QStringLiteral("Form%1").arg(Number));
            if (Build) Build(form);
            return form;
        });
    }
    TSettingsManager& Settings() { return *Tools.Settings; }

    TMessageFixture F;
};

// The language's font name is looked at first. An empty name or "Default" in any case means no
// choice, and the language's size is then ignored too: "default" with "11" gives Tahoma 8. With
// Defaults on, the result is also written to the settings; with it off, a language font still wins
// but is not stored, and otherwise the stored font is returned.
TEST_F(WindowOptionsTest, FontsByRole) {
    struct TRow {
        const char* Label;
        const char* Role;
        const char* LanguageName;
        const char* LanguageSize;
        bool Defaults;
        const char* Name;
        int Size;
        qint32 Color;
        qint32 Style;
        bool Stored;
    };
    const qint32 text = TSettingsFont::clWindowText;
    const TRow rows[] = {
        {"main font from the language", "MainFont", "Arial", "10", true, "Arial", 10, text, 0, true},
        {"a size that is no number", "MainFont", "Arial", "big", true, "Arial", 8, text, 0, true},
        {"\"Default\" gives the built-in font", "MainFont", "default", "11", true, "Tahoma", 8, text, 0,
         true},
        {"no name gives the built-in font", "TabControls", "", "", true, "MS Sans Serif", 8, text, 0, true},
        {"group captions", "GroupCaptions", "Default", "", true, "Verdana", 12, 0xBE7824, 0, true},
        {"list captions are bold", "ListCaptions", "Default", "", true, "MS Sans Serif", 8, 0xB96837, 1,
         true},
        {"role in any case", "gRoUpCaPtIoNs", "Georgia", "14", true, "Georgia", 14, 0xBE7824, 0, true},
        {"defaults off: the language's font, not stored", "MainFont", "Arial", "9", false, "Arial", 9, text,
         0, false},
        {"defaults off: the stored font", "MainFont", "Default", "", false, "Courier New", 11, 0x123456, 2,
         false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        const QString role = QString::fromLatin1(row.Role);
        // There is no language field for list captions here, so the ListCaptions row shows the
        // built-in font whatever these are set to.
        L.MainFont_Name = L.GroupCaptionFont_Name = L.TabControlFont_Name =
            QString::fromLatin1(row.LanguageName);
        L.MainFont_Size = L.GroupCaptionFont_Size = L.TabControlFont_Size =
            QString::fromLatin1(row.LanguageSize);
        // Differs from the expected result in each row except the last, where this font itself has
        // to come back. It is stored again for each row, because a row with Defaults on overwrites
        // it.
        TSettingsFont stored;
        stored.Name = QStringLiteral("Courier New");
        stored.Size = 11;
        stored.Color = 0x123456;
        stored.Style = 2;
        Settings().AddFont(kInterface, role, stored);
        Settings().AddData(kInterface, QStringLiteral("Fonts"), QStringLiteral("Defaults"), row.Defaults);

        const TSettingsFont font = xf2_GetFont(role);
        EXPECT_EQ(font.Name, QString::fromLatin1(row.Name));
        EXPECT_EQ(font.Size, row.Size);
        EXPECT_EQ(font.Color, row.Color);
        EXPECT_EQ(font.Style, row.Style);
        // Read back after the call to tell apart a font that was merely returned from one that was
        // also saved.
        const TSettingsFont after = Settings().GetFont(kInterface, role);
        EXPECT_EQ(after.Name, row.Stored ? font.Name : stored.Name);
        EXPECT_EQ(after.Size, row.Stored ? font.Size : stored.Size);
    }
    // An unknown role is not an error; it gives the name of a default-constructed font.
    EXPECT_EQ(xf2_GetFont(QStringLiteral("NoSuchRole")).Name, TSettingsFont().Name);
}

// One call to xf2_SetFormFont gives each kind of control the font of its own role. The language
// names only a main font here, so the group box, tabs and list get the built-in fonts of their
// roles.
TEST_F(WindowOptionsTest, TheRoleFontsOnAWindow) {
    L.MainFont_Name = QStringLiteral("Arial");
    L.MainFont_Size = QStringLiteral("10");
    TTestXForm form(QStringLiteral("FontForm"));
    auto* link = new QLabel(QStringLiteral("www.example.com"), form.Content);
    link->setObjectName(QStringLiteral("LinkLbl"));
    // The underline sets this label apart from plain text: it follows the main font in name only,
    // keeping its size of 7 and the underline.
    QFont underlined(QStringLiteral("Verdana"), 7);
    underlined.setUnderline(true);
    link->setFont(underlined);
    auto* box = new THXGroupBox(form.Content);
    box->setObjectName(QStringLiteral("OptionsBox"));
    auto* tabs = new TdobImageTabControl(form.Content);
    tabs->setObjectName(QStringLiteral("PageControl"));
    auto* list = new TAdvOutlookList(form.Content);
    list->setObjectName(QStringLiteral("ResultList"));
    auto* logLabel = new QLabel(QStringLiteral("log"), form.Content);
    logLabel->setObjectName(QStringLiteral("LogPanel_Label_1"));
    // The family and size differ from the fonts of the roles used here, so a change to this label
    // could not go unnoticed.
    logLabel->setFont(QFont(QStringLiteral("Courier New"), 15));

    xf2_SetFormFont(&form);

    EXPECT_EQ(form.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(form.font().pointSize(), 10);
    EXPECT_EQ(form.Edit->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(form.Edit->font().pointSize(), 10);
    EXPECT_EQ(link->font().family(), QStringLiteral("Arial")) << "a link takes the name";
    EXPECT_EQ(link->font().pointSize(), 7) << "but keeps its size";
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(box->CaptionFont().Font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(box->CaptionFont().Font().pointSize(), 12);
    EXPECT_EQ(box->CaptionLeftMargin(), 2);
    EXPECT_EQ(box->ControlLeftMargin(), 5);
    EXPECT_EQ(tabs->font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(tabs->font().pointSize(), 8);
    EXPECT_TRUE(list->GroupFont().Font().bold());
    EXPECT_TRUE(list->GroupCountFont().Font().bold());
    EXPECT_EQ(list->GroupFont().Font().family(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(logLabel->font().family(), QStringLiteral("Courier New"))
        << "the message panel keeps its fonts";
    EXPECT_EQ(logLabel->font().pointSize(), 15);
    // The fallback is true, so false can only come from a stored value. From then on the user's
    // stored fonts are used where the language names none.
    EXPECT_FALSE(Settings().GetData(kInterface, QStringLiteral("Fonts"), QStringLiteral("Defaults"), true))
        << "defaults are switched off once applied";
}

// Compares the two controls before and after setup. The wide one has room for its tabs, while the
// narrow one needs scroll buttons.
TEST_F(WindowOptionsTest, TheImageTabControlsLook) {
    TTestXForm form(QStringLiteral("TabForm"), 600, 400);
    auto* wide = new TdobImageTabControl(form.Content);
    wide->setObjectName(QStringLiteral("PageControl"));
    wide->setGeometry(0, 0, 400, 200);
    auto* narrow = new TdobImageTabControl(form.Content);
    narrow->setObjectName(QStringLiteral("NarrowTabs"));
    narrow->setGeometry(0, 210, 200, 150);
    for (int i = 0; i < 2; ++i) (new TdobImageTab(QStringLiteral("Wide%1").arg(i)))->SetTabControl(wide);
    for (int i = 0; i < 6; ++i) (new TdobImageTab(QStringLiteral("Narrow%1").arg(i)))->SetTabControl(narrow);
    for (TdobImageTabControl* tabs : {wide, narrow}) {
        // Colours are passed with red in the lowest byte, so 0x0000FF is red, as the pixel check
        // below confirms.
        tabs->SetColor(0x0000FF);
        // The second tab is chosen so that the setup's return to tab 0 is a real change. The
        // handler is attached after this, so this call is not counted.
        tabs->SetTabIndex(1);
    }
    int changes = 0;
    wide->OnChange = [&](TdobImageTabControl*) { ++changes; };
    form.ShowNow();
    // A point 30 pixels from the right edge, at x = 370. Two tabs of 70 pixels end well before it,
    // so the pixel shows the strip and not a tab.
    const QPoint strip(wide->width() - 30, wide->TabsMargin() + 5);
    EXPECT_EQ(wide->grab().toImage().pixelColor(strip), QColor(Qt::red)) << "the colour it had";

    // Showing the window may already have raised a change, so counting starts again just before
    // the setup.
    changes = 0;
    xf2_SetupImageTabControl(wide);
    xf2_SetupImageTabControl(narrow);
    EXPECT_EQ(changes, 1) << "the change handler is called once";
    EXPECT_EQ(wide->TabIndex(), 0);
    const QImage shot = wide->grab().toImage();
    EXPECT_EQ(shot.pixelColor(strip), QColor(Qt::white));
    EXPECT_EQ(wide->Tabs(0)->TabRect().width(), 70);
    EXPECT_EQ(wide->Tabs(1)->TabRect().left() - wide->Tabs(0)->TabRect().left(), 70 + wide->TabSpace());
    const TdobImageTabScrollDecoration& scroll = narrow->TabScrollDecoration();
    EXPECT_EQ(scroll.ScrollStep(), 5);
    EXPECT_TRUE(scroll.SmoothStartStop());
    EXPECT_EQ(scroll.SmoothStartStopStepCount(), 5);
    // Rendering the control comes first; the rectangle of the scroll button is read after it.
    narrow->grab();
    const QRect next = narrow->TabScrollDecoration().ButtonNextRect();
    // Six tabs of 70 pixels need at least 420, and the control is 200 wide.
    EXPECT_EQ(next.width(), 16) << "the strip does not hold six tabs: a 16-pixel scroll button";
    // QRect::right() is left + width - 1, which is why 1 is taken off in addition to the margin.
    EXPECT_EQ(next.right(), narrow->width() - narrow->TabsMargin() - 1);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("image_tab_control_look")).isEmpty());
    xf2_SetupImageTabControl(nullptr);
}

// Goes the whole way from a language file through ChangeLanguage and the global texts to the
// captions of a list in a window that is being shown.
TEST_F(WindowOptionsTest, FilterCaptionsAndColumnHintsOfAShownWindow) {
    const QString lang = TCoreFixture::App(QStringLiteral("Languages\\"));
    F.Core.Machine.Folder(lang);
    F.Core.Open();
    Env.AppDirs.LangDir = lang;
    Env.AppDirs.ConfigDir = QStringLiteral("C:\\Settings\\");
    Env.TransRefLangVer = QStringLiteral("3.4");
    Env.ProgramStarting = false;
    Product.Name = QStringLiteral("Vexlo");
    TLanguageFile lng;
    lng.Body = QStringLiteral("[Filter Panel]\n1=Suche:\n2=Zeige:\n3=Passende\n4=Andere\n");
    F.Core.Machine.File(lang + QStringLiteral("German.lng"), LanguageFileBytes(lng));
    InitalizeTranslationInterface(Tools.Translator, L, 4);
    QString message;
    ASSERT_TRUE(ChangeLanguage(lang + QStringLiteral("German.lng"), message, false));
    // Checked before a window is built, so that a failure in reading the language file is not
    // mistaken for one in applying the captions.
    ASSERT_EQ(L.FilterPanel[1], QStringLiteral("Suche:"));

    // Filled in by the builder when xf2_ShowForm creates the window. The window's content owns the
    // lists, so these pointers must not be used after the window has been closed.
    TAdvOutlookList* list = nullptr;
    TAdvOutlookList* logList = nullptr;
    Register(153, [&](TTestXForm* Form) {
        list = new TAdvOutlookList(Form->Content);
        list->setObjectName(QStringLiteral("ResultList"));
        list->setGeometry(0, 40, 480, 200);
        for (const char* caption : {"Group", "Name"}) {
            TAdvOutlookColumn* column = list->Columns().Add();
            column->SetCaption(QString::fromLatin1(caption));
            // Both hint texts are set so that the checks can tell cleared from never filled. The
            // setup empties them and turns on the flags that show hints.
            column->HeaderHint = QStringLiteral("design hint");
            column->Hint = QStringLiteral("cell hint");
        }
        logList = new TAdvOutlookList(Form->Content);
        logList->setObjectName(QStringLiteral("LogPanel_List_1"));
        // Switched off by hand: had the setup touched this list, the flag would be on as it is for
        // the result list.
        logList->AutoHint = false;
    });
    ASSERT_TRUE(xf2_ShowForm(153));
    EXPECT_EQ(list->FilterLabelCaption, QStringLiteral("Suche:"));
    EXPECT_EQ(list->FilterItemsLabelCaption, QStringLiteral("Zeige:"));
    EXPECT_EQ(list->FilterRadioMatchLabelCaption, QStringLiteral("Passende"));
    EXPECT_EQ(list->FilterRadioNonMatchLabelCaption, QStringLiteral("Andere"));
    EXPECT_TRUE(list->AutoHint);
    EXPECT_FALSE(list->InFilterMode());
    for (int i = 0; i < list->Columns().Count(); ++i) {
        SCOPED_TRACE(i);
        const TAdvOutlookColumn* column = list->Columns().Items(i);
        EXPECT_TRUE(column->HeaderHint.isEmpty());
        EXPECT_TRUE(column->Hint.isEmpty());
        EXPECT_TRUE(column->HeaderShowHint);
        EXPECT_TRUE(column->ShowHint);
    }
    EXPECT_FALSE(logList->AutoHint) << "the message panel's lists are left alone";
    EXPECT_NE(logList->FilterLabelCaption, QStringLiteral("Suche:"));

    // The captions stored in the list are not enough; turning filter mode on creates the bar,
    // whose labels and radio buttons must carry the same texts.
    list->SetInFilterMode(true);
    ASSERT_NE(list->FilterBar(), nullptr);
    QStringList shown;
    for (QLabel* label : list->FilterBar()->findChildren<QLabel*>()) shown << label->text();
    for (QRadioButton* radio : list->FilterBar()->findChildren<QRadioButton*>()) shown << radio->text();
    for (const char* text : {"Suche:", "Zeige:", "Passende", "Andere"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    list->SetInFilterMode(false);
    TestClock().Advance(600);
    xf2_CloseForm(153);
}

// Puts each control in a state that differs from the expected one, applies xf2_SetFormOptions once
// and checks what became of it. Just two options are stored; the other results come from fixed
// rules of the function.
TEST_F(WindowOptionsTest, InterfaceOptionsOfAWindowsControls) {
    Settings().AddData(kInterface, QStringLiteral("Selection"), QStringLiteral("FullRowSelect"), true);
    Settings().AddData(kInterface, QStringLiteral("Settings"), QStringLiteral("HighlightSelected"), false);
    TTestXForm form(QStringLiteral("OptionsForm"), 600, 400);
    auto* list = new TAdvOutlookList(form.Content);
    list->setObjectName(QStringLiteral("ResultList"));
    auto* label = new QLabel(QStringLiteral("Programs"), form.Content);
    label->setObjectName(QStringLiteral("InfoLbl"));
    label->setAutoFillBackground(true);
    auto* link = new QLabel(QStringLiteral("Details"), form.Content);
    link->setObjectName(QStringLiteral("DetailsLbl"));
    QFont big = link->font();
    // Size, underline and a blue colour mark this label as a link. The family is replaced but the
    // size and colour are kept, whereas the plain label above is given the window's font and black
    // text.
    big.setPointSize(14);
    big.setUnderline(true);
    link->setFont(big);
    SetTextColor(link, Qt::blue);
    auto* radio = new QRadioButton(QStringLiteral("Everything"), form.Content);
    radio->setObjectName(QStringLiteral("AllRb"));
    auto* combo = new QComboBox(form.Content);
    combo->setObjectName(QStringLiteral("KindCb"));
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    // No entry is selected at first; the setup moves the combo box to its first entry.
    combo->setCurrentIndex(-1);
    auto* memo = new QPlainTextEdit(form.Content);
    memo->setObjectName(QStringLiteral("memNotes"));
    auto* ignore = new QPlainTextEdit(form.Content);
    ignore->setObjectName(QStringLiteral("memIgnoreWords"));
    // Starts read-only and has to become writable. It also ends up without a horizontal scroll
    // bar, while the other memo gets one permanently and stops wrapping.
    ignore->setReadOnly(true);
    auto* warning = new THXWarningPanel(form.Content);
    warning->setObjectName(QStringLiteral("WarnPanel"));
    auto* info = new THXInfoPanel(form.Content);
    info->setObjectName(QStringLiteral("TipPanel"));
    auto* working = new THalvixPanel(form.Content);
    working->setObjectName(QStringLiteral("WorkingPanel1"));
    working->setGeometry(100, 100, 300, 120);
    // A disabled progress panel is enabled again by the setup. Its size of 300 by 120 is the basis
    // for the positions expected of the button, picture and label inside it.
    working->setEnabled(false);
    auto* abort = new QPushButton(QStringLiteral("Abort"), working);
    abort->setObjectName(QStringLiteral("AbortBtn1"));
    abort->setGeometry(0, 80, 100, 25);
    auto* loader = new QLabel(working);
    loader->setObjectName(QStringLiteral("imgAjaxLoader2"));
    loader->setGeometry(50, 50, 32, 32);
    auto* workingLabel = new QLabel(QStringLiteral("Working..."), working);
    workingLabel->setObjectName(QStringLiteral("WorkingInfoLbl"));
    auto* logRadio = new QRadioButton(QStringLiteral("x"), form.Content);
    logRadio->setObjectName(QStringLiteral("LogPanel_Radio_1"));
    // Far wider than the letter x needs, so fitting the width to the text would show at once.
    logRadio->resize(200, 20);

    form.ShowNow();
    EXPECT_FALSE(form.StatusBarVisible());
    xf2_SetFormOptions(&form, false);

    EXPECT_TRUE(form.StatusBarVisible()) << "a window with a results list shows its status bar";
    EXPECT_TRUE(list->FullRowSelect());
    EXPECT_FALSE(list->FullRowUnselect());
    EXPECT_FALSE(list->List()->HighlightSelected());
    EXPECT_TRUE(list->ProgressAppearance().ShowPercentage());
    EXPECT_EQ(list->ProgressAppearance().CompleteFontColor(), clBlack);
    EXPECT_TRUE(list->SortSettings().GlyphUp().isNull());
    EXPECT_FALSE(label->autoFillBackground()) << "labels are transparent";
    EXPECT_EQ(label->font().family(), form.font().family());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(link->font().family(), form.font().family());
    EXPECT_EQ(link->font().pointSize(), 14) << "a link keeps its size";
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue)) << "and its colour";
    // A radio button is cut to the width of its text in the window's font plus 15 pixels, so the
    // font has to be set before the width is measured.
    EXPECT_EQ(radio->width(), QFontMetrics(form.font()).horizontalAdvance(radio->text()) + 15);
    EXPECT_EQ(radio->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(logRadio->width(), 200) << "the message panel's controls are skipped";
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(ignore->isReadOnly());
    EXPECT_EQ(ignore->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.Edit->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(warning->Color(), 0xC1FFFF);
    EXPECT_EQ(info->Color(), 0xF0FBFF);
    EXPECT_EQ(warning->FadeTime(), 500);
    EXPECT_EQ(working->Color(), clWhite);
    EXPECT_EQ(working->ColorHighLight(), 0xF0C9A6);
    EXPECT_TRUE(working->isEnabled());
    EXPECT_EQ(abort->x(), (300 - 100) / 2) << "centred in its progress panel";
    EXPECT_EQ(loader->pos(), QPoint(7, 10));
    // The label starts 8 pixels after the picture: 7 + 32 + 8 = 47. With 8 pixels left free on the
    // right it is 300 - 47 - 8 = 245 wide.
    EXPECT_EQ(workingLabel->geometry().left(), 7 + 32 + 8);
    EXPECT_EQ(workingLabel->y(), 8);
    EXPECT_EQ(workingLabel->width(), 300 - (7 + 32 + 8) - 8);
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);
}

// The window becomes translucent when Trans is on and TransPerCent is above zero; if either is
// missing it is made fully opaque. A setting of 50 does not mean half: it gives 200 / 255, about
// 0.78. The last row passes true as the second argument, which leaves the opacity alone.
TEST_F(WindowOptionsTest, Transparency) {
    struct TRow {
        const char* Label;
        int Percent;
        int Trans;
        bool FromSettingsForm;
        double Opacity;
    };
    const TRow rows[] = {
        {"on", 50, 1, false, 200 / 255.0},
        {"amount without the switch", 50, 0, false, 1.0},
        {"switch without an amount", 0, 1, false, 1.0},
        {"kept for the settings window", 50, 1, true, 0.5},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Settings().AddData(kInterface, QStringLiteral("Settings"), QStringLiteral("TransPerCent"),
                           qint32(row.Percent));
        Settings().AddData(kInterface, QStringLiteral("Settings"), QStringLiteral("Trans"),
                           qint32(row.Trans));
        TTestXForm form(QStringLiteral("GlassForm"));
        // 0.5 differs from both 1.0 and 0.78, so each row shows whether the call has set the
        // opacity or kept it.
        form.setWindowOpacity(0.5);
        xf2_SetFormOptions(&form, row.FromSettingsForm);
        // Qt keeps the opacity as a whole number out of 255, so 0.5 reads back as about 0.498 and
        // an exact comparison would fail.
        EXPECT_NEAR(form.windowOpacity(), row.Opacity, 0.01);
    }
    TTestXForm temp(QStringLiteral("MyTempForm1"));
    auto* radio = new QRadioButton(QStringLiteral("x"), temp.Content);
    radio->setObjectName(QStringLiteral("Rb"));
    radio->resize(200, 20);
    xf2_SetFormOptions(&temp, false);
    EXPECT_EQ(radio->width(), 200) << "temporary windows are left alone";
}

// The hint is created with the first window and then moved, not created again, when form 153
// arrives. GlobalVars.Hint must therefore stay the same pointer while its parent and the main
// window change.
TEST_F(WindowOptionsTest, OneSharedHintOnTheMainWindow) {
    Register(106);
    Register(153);
    xf2_CreateForm(106);
    THalvixHint* hint = GlobalVars.Hint;
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(ApplicationMainWindow(), xf2_to_TForm(106)) << "the first window until the wizard exists";
    EXPECT_EQ(FindHalvixHint(), hint);
    xf2_CreateForm(153);
    EXPECT_EQ(GlobalVars.Hint, hint) << "one hint for all windows";
    EXPECT_EQ(ApplicationMainWindow(), xf2_to_TForm(153));
    // The hint now belongs to the new main window, so under Qt's ownership rules it would be
    // deleted together with that window and not with form 106.
    EXPECT_EQ(hint->parent(), xf2_to_TForm(153));
    EXPECT_EQ(FindHalvixHint(), hint);
    // Compared as IHintService, because the address of a base class part may differ from that of
    // the whole object.
    EXPECT_EQ(&HintService(), static_cast<IHintService*>(hint));
    EXPECT_EQ(hint->Font().Font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(hint->Font().Font().pointSize(), 9);
}

}  // namespace
