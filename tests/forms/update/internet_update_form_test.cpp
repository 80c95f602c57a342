// The update window: the blocks of a reply and the keys of the block chosen,
// its layout changes, the language files it replaces, its checks against a
// real HTTP peer on 127.0.0.1 and the automatic road through the wizard,
// driven as a person drives the windows, with pictures of each.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <algorithm>

#include "components/color_log.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "core/message_log.h"
#include "core/message_manager.h"
#include "core/program_update_checker.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/translation_interface.h"
#include "forms/internet_update_form.h"
#include "foundation/ignore_list.h"
#include "foundation/string_utils.h"
#include "platform/files.h"
#include "platform/internet.h"
#include "platform/string_list.h"
#include "platform/win_file_types.h"
#include "support/local_http_server.h"
#include "support/windows/wizard_driver.h"

namespace {

// Serves as both section and key wherever the stored list is written or read back, so the two
// calls cannot drift apart.
const QString kGIL = QStringLiteral("GlobalIgnoreList");

// All three values go in through one arg call, which replaces the markers in a single pass, so a
// percent sign with a digit inside Body or Mask stays as it is. The default syntax is the one the
// window accepts; a block with "1.0" is passed over.
QString Block(const QString& Mask, const QString& Body, const QString& Syntax = QStringLiteral("1.1")) {
    return QStringLiteral("<version mask=\"%1\">syntax=\"%2\" %3</version>").arg(Mask, Syntax, Body);
}

// Flips the setting that CanDoAutomaticCheck asks for. With it off, an automatic check waits on
// the retry timer and a shown window asks the user first.
void AllowNetwork(bool Allowed) {
    Tools.Settings->AddData(QStringLiteral("Network"), QStringLiteral("Features"),
                            QStringLiteral("VersionChecks"), Allowed);
}

// Holds what the window tests share. Reply tests the handling of a text without any network, while
// Shown and AwaitReply go the whole way through the worker thread and the local server.
class UpdateFormTest : public testing::Test {
protected:
    // The version is pinned because the masks and the "newer" decisions in the tests are worked
    // out against 2.0.0.7. The form must be registered here, since Form and Shown reach it only by
    // its number.
    void SetUp() override {
        M.Start();
        Product.Version = QStringLiteral("2.0.0.7");
        RegisterInternetUpdateForm();
    }
    // A test may end while its check still runs, even after its window is gone. Waiting here keeps
    // that thread from reaching into the next test.
    void TearDown() override { WaitForUpdateCheckers(); }

    // The window made (hidden) through the registry.
    TInternetUpdateForm* Form() {
        // The cast holds only because SetUp registered this class under the same number. Tests
        // call this repeatedly and rely on getting the window that already exists, with its fields
        // as the last step left them.
        xf2_CreateForm(kInternetUpdateFormNumber);
        return static_cast<TInternetUpdateForm*>(xf2_to_TForm(kInternetUpdateFormNumber));
    }
    // A reply handed over as the worker hands it, for a manual check.
    TInternetUpdateForm* Reply(const QString& Data, bool Automatic = false) {
        // The done flag is cleared first, so the window takes the text as the answer to a check
        // still open, even when an earlier Reply in the same test has already finished one.
        TInternetUpdateForm* f = Form();
        f->FAutoCheckCall = Automatic;
        f->FVersionCheck_Done = false;
        f->VersionCheck_Done(Data);
        return f;
    }
    // The window shown through the registry, its after-show run.
    TInternetUpdateForm* Shown() {
        EXPECT_TRUE(xf2_ShowForm(kInternetUpdateFormNumber, -1, 0));
        TInternetUpdateForm* f = Form();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        // Advances the test clock by at most 30 steps of 100 ms, 3 seconds in all. The loop ends
        // early when a checker exists, when a reply was already handled, or when the window closed
        // itself, as it does after No to the network question.
        for (int i = 0; i < 30 && !f->FProgramUpdateChecker && !f->FVersionCheck_Done && f->isVisible();
             ++i) {
            TestClock().Advance(100);
            QApplication::processEvents();
        }
        return f;
    }
    // Waits for the running check's reply (its hand-over is served here).
    void AwaitReply(TInternetUpdateForm* f) {
        // WaitFor blocks until the worker has ended. A reply it posted still lies in this thread's
        // event queue, so the events must be run afterwards before a test looks at the fields.
        // Without a checker only the pending events are run.
        if (f->FProgramUpdateChecker) f->FProgramUpdateChecker->WaitFor();
        QApplication::processEvents();
    }

    TWizardMachine M;
};

// --- Picking the block ----------------------------------------------------------------

TEST_F(UpdateFormTest, TheExactMaskWinsWhereverItStandsElseTheLaterWildcard) {
    const QString a = Block("2.x", "ver=\"3.1\""), b = Block("2.0.x", "ver=\"3.2\""),
                  c = Block("2.0.0.7", "ver=\"3.3\"");
    struct TRow {
        QStringList Blocks;
        const char* Expected;
    };
    // The first six rows are every order of the three blocks, and the exact mask gives 3.3 in
    // each. Without it the position decides, not how narrow the mask is: in {b, a} the block 2.x
    // stands last and wins with 3.1, although 2.0.x fits more closely.
    const TRow rows[] = {
        {{a, b, c}, "3.3"},
        {{a, c, b}, "3.3"},
        {{b, a, c}, "3.3"},
        {{b, c, a}, "3.3"},
        {{c, a, b}, "3.3"},
        {{c, b, a}, "3.3"},
        {{a, b}, "3.2"},
        {{b, a}, "3.1"},
        // Three matching wildcards: the third.
        {{Block("x", "ver=\"4.1\""), Block("2.x", "ver=\"4.2\""), Block("2.0.x", "ver=\"4.3\"")}, "4.3"},
        // A matching mask whose syntax is not 1.1 is passed over, and the scan goes on.
        {{Block("2.0.0.7", "ver=\"5.1\"", "1.0"), Block("2.x", "ver=\"5.2\"")}, "5.2"},
        {{Block("x", "ver=\"6.0\"")}, "6.0"},
        // A mask of one number never matches; nor does an unrelated one.
        {{Block("2", "ver=\"7.0\"")}, ""},
        {{Block("3.x", "ver=\"7.0\"")}, ""},
        // A shorter mask without a wildcard leaves the version's last parts unmatched.
        {{Block("2.0", "ver=\"7.0\"")}, ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Blocks.join(u' ').toStdString());
        TInternetUpdateForm* f = Reply(row.Blocks.join(QStringLiteral("\r\n")));
        // An empty Expected stands for "no block chosen". The window then shows the n/a text
        // rather than an empty field, so the two cases are compared separately.
        if (*row.Expected)
            EXPECT_EQ(f->edtLatestVersion->text(), row.Expected);
        else
            EXPECT_EQ(f->edtLatestVersion->text(), L.NA) << "no block applied";
    }
}

// The shown version and the "newer" state are separate results: developer mode changes which text
// is shown for an older version, but never makes it count as newer.
TEST_F(UpdateFormTest, TheLatestVersionAgainstTheCurrentOne) {
    struct TRow {
        const char* Ver;
        bool DevelopMode;
        const char* Shown;
        bool Newer;
    };
    const TRow rows[] = {
        {"2.0.0.7", false, "2.0.0.7", false}, {"2.0.0.7", true, "2.0.0.7", false},
        {"1.5", false, "2.0.0.7", false},     {"1.5", true, "1.5", false},
        {"2.1", false, "2.1", true},          {"2.1", true, "2.1", true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::string(row.Ver) + (row.DevelopMode ? " developer" : ""));
        Env.DevelopMode = row.DevelopMode;
        TInternetUpdateForm* f =
            Reply(Block("x", QStringLiteral("ver=\"%1\" download_link=\"https://a.invalid/d\"")
                                 .arg(QString::fromLatin1(row.Ver))));
        EXPECT_EQ(f->edtLatestVersion->text(), row.Shown);
        EXPECT_FALSE(f->gbUpdateInfo->isHidden());
        // Text 2 announces a newer version and text 1 says there is none. Only the start is
        // compared, because further texts may follow, as the uninstall hint does below.
        EXPECT_EQ(f->memUpdateInfo->toPlainText().startsWith(L.InternetUpdate[row.Newer ? 2 : 1]), true);
        EXPECT_EQ(!f->btnDownload->isHidden(), row.Newer);
        EXPECT_EQ(f->ShowMessageTimer->Enabled(), row.Newer);
        // The timer was started by the newer version. Left running, it would bring up this row's
        // messages during a later one.
        f->ShowMessageTimer->SetEnabled(false);
    }
    Env.DevelopMode = false;
    // The uninstall key adds text 4 behind the announcement, which is why the end of the memo is
    // compared here.
    TInternetUpdateForm* f = Reply(Block("x", "ver=\"3.0\" uninstall=\"1\""));
    EXPECT_TRUE(f->memUpdateInfo->toPlainText().endsWith(L.InternetUpdate[4]));
    // This block matches and applies but has no ver key. The field is therefore empty, unlike the
    // n/a shown when no block applies at all.
    f = Reply(Block("x", "syntax=\"1.1\""));
    EXPECT_TRUE(f->edtLatestVersion->text().isEmpty()) << "a block without ver";
}

TEST_F(UpdateFormTest, BadRepliesApplyNothingAndNeverHang) {
    QString many;
    for (int i = 0; i < 101; ++i) many += Block("9.x", "ver=\"9.0\"");
    many += Block("x", "ver=\"8.0\"");  // the 102nd block lies past the scan's end
    struct TRow {
        const char* Label;
        QString Data;
    };
    // Each reply holds something close to a usable block. In the second row left(20) keeps only
    // the opening tag and the letters "sy", set between two zero characters. The mask of 100 x is
    // well formed but too long, and the last two rows lack the closing tag and the quotes around
    // the values.
    const TRow rows[] = {
        {"empty", QString()},
        {"zero bytes", QString(QChar(0)) + Block("x", "ver=\"8.0\"").left(20) + QChar(0)},
        {"101 blocks", many},
        {"a 100-character mask",
         QStringLiteral("<version mask=\"%1\">syntax=\"1.1\" ver=\"8.0\"</version>").arg(QString(100, u'x'))},
        {"unclosed tags", QStringLiteral("<version mask=\"x\">syntax=\"1.1\" ver=\"8.0\" <version mask=\"x")},
        {"no quote after the name", QStringLiteral("<version mask=\"x\">syntax=1.1 ver=8.0</version>")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TInternetUpdateForm* f = Reply(row.Data);
        EXPECT_EQ(f->edtLatestVersion->text(), L.NA);
        EXPECT_TRUE(f->gbUpdateInfo->isHidden());
        // A working panel still showing would mean the window was waiting for an end to the check
        // that never came.
        EXPECT_FALSE(f->WorkingAbortPanel->isVisible());
    }
}

TEST_F(UpdateFormTest, ValuesAreFoundByTheirWholeName) {
    // popup_info2 stands before popup_info on purpose: a search for the bare text would hit the
    // longer name first and return "second". The spaces around the equals sign and the one after
    // "first" check that both are tolerated and the value is trimmed.
    const QString block = Block("x", "popup_info2=\"second\" popup_info = \"first \" Ver=\"1.2\" empty=\"\"");
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("popup_info", block), "first");
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("popup_info2", block), "second");
    // The key is written "Ver" in the block, so names are compared without regard to case.
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("ver", block), "1.2");
    // "info" occurs inside popup_info but is not a name of its own, so it yields the same empty
    // text as a missing key or an empty value.
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("info", block), "");
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("empty", block), "");
    EXPECT_EQ(TInternetUpdateForm::ExtractValue("missing", block), "");
}

// --- The keys --------------------------------------------------------------------------------

TEST_F(UpdateFormTest, MessagesOnAnAutomaticCheckOpenTheWindowOnlyWithANewerVersion) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AllowNetwork(true);
    // Both rounds carry the same message; only the version differs. With 3.0 the wizard's timer is
    // started to open the window, and with the current version the message stays unseen.
    for (bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer" : "not newer");
        // The first round leaves this timer running, so it has to be stopped or the second round
        // would find it enabled without having started it.
        d.Form->ShowVersionUpdateFormTimer->SetEnabled(false);
        TestMessageBox().Clear();
        TInternetUpdateForm* f = Reply(
            Block("x", QStringLiteral("ver=\"%1\" msg_info=\"Read this\"").arg(newer ? "3.0" : "2.0.0.7")),
            true);
        EXPECT_EQ(d.Form->ShowVersionUpdateFormTimer->Enabled(), newer);
        // A reply with a message opens the window directly, without the Yes or No question that a
        // newer version alone brings up on an automatic check.
        EXPECT_TRUE(TestMessageBox().Shown().empty()) << "no question asked";
        EXPECT_EQ(f->ShowMessageTimer->Enabled(), newer);
        f->ShowMessageTimer->SetEnabled(false);
    }
}

TEST_F(UpdateFormTest, TheWizardsPanelAndBottomLabelTakeTheirTextsWithoutANewerVersion) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // The version equals the current one, which shows that these keys act without an update. The
    // entity in popup_info2 must arrive as a real letter, and both bottom panel keys are given so
    // that the later one can be seen to win.
    Reply(Block("x",
                "ver=\"2.0.0.7\" popup_info2=\"Caf&eacute; news\" popup_warning2=\"Careful\" "
                "bottom_panel_text=\"Plain &lt;b&gt;\" bottom_panel_text_html=\"<b>Bold</b>\""));
    ASSERT_TRUE(d.Form->MessageLog());
    const QString panel = d.Form->MessageLog()->ColorLog()->toPlainText();
    EXPECT_TRUE(panel.contains(QString::fromUtf8("Café news"))) << panel.toStdString();
    EXPECT_TRUE(panel.contains("Careful"));
    EXPECT_EQ(d.Form->lblBottomPanel->text(), "<b>Bold</b>") << "the html text comes last";
    EXPECT_FALSE(d.Form->lblBottomPanel->isHidden());
}

TEST_F(UpdateFormTest, TheGlobalIgnoreListGainsAndLosesLines) {
    // The line to remove differs from the stored one only in case, and the text to add contains an
    // entity. One reply thus checks the comparison, the decoding and that the untouched line keeps
    // its place.
    TStringList stored;
    stored.Add("C:\\Keep\\");
    stored.Add("C:\\Tools\\Old\\");
    Tools.Settings->AddData(kGIL, kGIL, stored);
    // The offered 1.0 is older than the running version, yet the list changes: these keys do not
    // depend on an update. The backslash before the closing quote belongs to the value and does
    // not escape the quote.
    Reply(Block("x",
                "ver=\"1.0\" global_ignorelist_add=\"D:New Caf&eacute;\" "
                "global_ignorelist_remove=\"c:\\TOOLS\\old\\\""));
    TStringList now;
    // Despite its name this call reads here: it fills now with the lines held in the settings.
    Tools.Settings->SetStrings(kGIL, kGIL, nullptr, now);
    QStringList lines;
    for (int i = 0; i < now.Count(); ++i) lines << now.Strings(i);
    EXPECT_EQ(lines, QStringList({"C:\\Keep\\", QString::fromUtf8("D:New Café")}));
    ASSERT_TRUE(GlobalVars.GlobalIgnoreList);
}

TEST_F(UpdateFormTest, OnlyWebAddressesAreOpened) {
    struct TRow {
        const char* Link;
        bool Opened;
    };
    // Only the http and https rows may reach the shell. The others name a local file, a script, a
    // program path and a mail address, which the shell could otherwise start or hand to another
    // program.
    const TRow rows[] = {{"https://vexlo.invalid/get", true},
                         {"http://vexlo.invalid/get", true},
                         {"file:///C:/windows/system32/calc.exe", false},
                         {"javascript:alert(1)", false},
                         {"C:\\windows\\notepad.exe", false},
                         {"mailto:a@b.invalid", false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Link);
        // The journal is emptied for each row, so the count below covers this row's two clicks
        // alone.
        ClearShellJournal();
        TestUrlOpener().Clear();
        TInternetUpdateForm* f =
            Reply(Block("x", QStringLiteral("ver=\"3.0\" download_link=\"%1\" "
                                            "change_log_url_simple=\"1\" change_log_url_full=\"%1\"")
                                 .arg(QString::fromLatin1(row.Link))));
        f->ShowMessageTimer->SetEnabled(false);
        f->btnDownloadClick();
        f->lblSeeChangeLogClick();
        // The download button and the change log link use the same address, so a permitted one is
        // opened twice and a refused one leaves no entry at all.
        EXPECT_EQ(ShellJournal().size(), row.Opened ? 2u : 0u);
    }
}

TEST_F(UpdateFormTest, TheMessageTimerShowsTheBlocksMessagesOnce) {
    // Shown again by its messages, the window checks once more: against no server here.
    AllowNetwork(true);
    // Showing the window starts a real check. A port that nobody listens on makes it fail quickly
    // and keeps its reply from bringing new messages into this test.
    TServiceBase base(QStringLiteral("http://127.0.0.1:%1/").arg(TLocalHttpServer::ClosedPort()));
    TestMessageBox().Clear();
    TInternetUpdateForm* f = Reply(Block("x",
                                         "ver=\"3.0\" msg_info=\"Please read\" popup_warning=\"Old version\" "
                                         "popup_info=\"New one ready\""));
    EXPECT_TRUE(TestMessageBox().Shown().empty()) << "nothing before the timer";
    // One second on the test clock is enough for the message timer; the events are then run so
    // that whatever it set off is finished before the comparison.
    TestClock().Advance(1000);
    QApplication::processEvents();
    // msg_info comes up as a message box, while popup_warning and popup_info go to the coloured
    // panel inside the window. That is why only one text is expected here.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Please read"});
    EXPECT_TRUE(f->isVisible());
    ASSERT_TRUE(f->MessageLog());
    const QString panel = f->MessageLog()->ColorLog()->toPlainText();
    EXPECT_TRUE(panel.contains("Old version"));
    EXPECT_TRUE(panel.contains("New one ready"));
    // The stored messages are emptied once shown. This is what keeps the next five seconds from
    // repeating the box.
    EXPECT_TRUE(f->FPopupMessage.isEmpty());
    TestClock().Advance(5000);
    QApplication::processEvents();
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Please read"});
    // The check started by the showing may still be running; it is waited for before the service
    // address set above goes away at the end of the test.
    if (f->FProgramUpdateChecker) f->FProgramUpdateChecker->WaitFor();
}

TEST_F(UpdateFormTest, TheDailyAddressOpensOncePerDayNumber) {
    // The same block is handed over three times, so only the date can decide whether the address
    // is opened again.
    const QString block = Block("x", "ver=\"3.0\" auto_open_url2=\"https://vexlo.invalid/news\"");
    ClearShellJournal();
    TInternetUpdateForm* f = Reply(block);
    TestClock().Advance(1000);  // the message timer
    EXPECT_EQ(ShellJournal().size(), 1u);
    f = Reply(block);
    TestClock().Advance(1000);
    EXPECT_EQ(ShellJournal().size(), 1u) << "the same day";
    // Moves the clock on by 86,400,000 ms, one full day, so the day number is certain to change
    // whatever the time of day was.
    TestClock().Advance(24 * 3600 * 1000);
    f = Reply(block);
    TestClock().Advance(1000);
    EXPECT_EQ(ShellJournal().size(), 2u) << "the next day";
    EXPECT_FALSE(f->ShowMessageTimer->Enabled());
}

TEST_F(UpdateFormTest, FormattedTextReadsNoFile) {
    TInternetUpdateForm* f =
        Reply(Block("x",
                    "ver=\"3.0\" format_label=\"<b>New</b> <img src='file:///etc/passwd'> "
                    "<a href='file:///etc/hosts'>x</a>\""));
    f->ShowMessageTimer->SetEnabled(false);
    EXPECT_FALSE(f->FormatLabel->isHidden());
    EXPECT_TRUE(f->FormatLabel->openLinks() == false);
    // Asks the document the way drawing would. An invalid value means that the label refused to
    // load the file, whether or not it exists on the machine.
    const QVariant image =
        f->FormatLabel->document()->resource(QTextDocument::ImageResource, QUrl("file:///etc/passwd"));
    EXPECT_FALSE(image.isValid());
}

// --- Layout changes -----------------------------------------------------------------------------

TEST_F(UpdateFormTest, LayoutChangesActAfterEveryLayoutPass) {
    TInternetUpdateForm* f = Shown();
    TestMessageBox().Clear();
    const int width = f->width();
    // The newer version with a link would normally show the button, and the first section hides it
    // again. The next section widens the window by 100. The remaining ones have no number, only a
    // sign, a value out of range or an unknown control name, and must change nothing.
    f->VersionCheck_Done(Block("x",
                               "ver=\"3.0\" download_link=\"https://a.invalid/\" info_text=\"Text\" "
                               "form_modification=\"<x=btnDownload visible=no/><x=Form width=+100/>"
                               "<x=memo height=abc/><x=memo height=+/><x=memo height=+99999999999/>"
                               "<x=Memo height=+40000/><x=nosuch height=+5/>\""));
    f->ShowMessageTimer->SetEnabled(false);
    // The second pass comes after a fresh layout. A width of +100 is meant from the original
    // layout, so it must still be width + 100 then, not width + 200.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(f->btnDownload->isHidden());
        EXPECT_EQ(f->width(), width + 100);
        // The button's place is mapped to window coordinates because it sits inside panels of its
        // own. Lying beyond the old width proves that it moved into the added strip.
        EXPECT_GT(f->CloseBtn->mapTo(f, QPoint(0, 0)).x(), width)
            << "the button row follows the window's edge";
        EXPECT_EQ(f->Memo->height(), 120) << "no number, only a sign, or too large: nothing";
        f->UpdateDynamicContent();
    }
    EXPECT_TRUE(SaveScreenshot(*f, QStringLiteral("update_form_width_plus_100")).size() > 0);
    // The next check's start empties them.
    f->InitValues(false);
    f->FVersionCheck_Done = false;
    f->VersionCheck_Done(Block("x", "ver=\"3.0\" download_link=\"https://a.invalid/\""));
    f->ShowMessageTimer->SetEnabled(false);
    EXPECT_FALSE(f->btnDownload->isHidden());
    // The window is back at its first width, so dropping the changes also undoes those already
    // applied.
    EXPECT_EQ(f->width(), width);
}

TEST_F(UpdateFormTest, AtMostAThousandAndOneSectionsApply) {
    TInternetUpdateForm* f = Shown();
    QString sections;
    for (int i = 0; i < 2000; ++i) sections += QStringLiteral("<x=Memo height=+1/>");
    f->VersionCheck_Done(
        Block("x", QStringLiteral("ver=\"3.0\" info_text=\"T\" form_modification=\"%1\"").arg(sections)));
    f->ShowMessageTimer->SetEnabled(false);
    // Within one pass the sections add up, each raising the height by 1. From the base height of
    // 120 the first 1001 give 1121, and the other 999 of the 2000 are ignored.
    EXPECT_EQ(f->Memo->height(), 120 + 1001);
}

TEST_F(UpdateFormTest, NumberRuleTable) {
    TInternetUpdateForm* f = Form();
    struct TRow {
        const char* Value;
        int Expected;
    };
    // A sign makes the value relative to the height of 100, so "-10" gives 90, while a bare "50"
    // is the new height itself. "+32700" would give 32,800 and "-200" would give -100; both are
    // out of range and leave 100. In "+-5" the first sign counts and the 5 is added.
    const TRow rows[] = {{"+10", 110},    {"-10", 90},   {"50", 50},   {"x", 100},         {"-", 100},
                         {"+32700", 100}, {"-200", 100}, {"+-5", 105}, {"4294967396", 100}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Value);
        // The method works from the control's current height, so each row has to start again from
        // 100.
        f->Memo->resize(f->Memo->width(), 100);
        f->HandleSingleFormModification(
            QStringLiteral("name=Memo height=%1").arg(QString::fromLatin1(row.Value)));
        EXPECT_EQ(f->Memo->height(), row.Expected);
    }
    f->HandleSingleFormModification("name=btnDownload enabled=TRUE");
    EXPECT_TRUE(f->btnDownload->isEnabled());
    // "TRUE" was accepted in capitals, but "yes" is not a word for true here: it switches the
    // button off.
    f->HandleSingleFormModification("name=btnDownload enabled=yes");
    EXPECT_FALSE(f->btnDownload->isEnabled());
}

// --- The retry timer and the question --------------------------------------------------------------

TEST_F(UpdateFormTest, WhenAnAutomaticCheckMayRun) {
    TInternetUpdateForm* f = Form();
    struct TRow {
        const char* Label;
        TRunTimeMode Mode;
        bool Terminating, Visible, DevelopMode, Network, Expected;
    };
    // The first row is the one case that allows a check. Each other row differs from it in a
    // single condition, so every condition is shown to forbid the check by itself.
    const TRow rows[] = {
        {"all clear", rtmNormal, false, false, false, true, true},
        {"automation", rtmAutomation, false, false, false, true, false},
        {"terminated", rtmTerminated, false, false, false, true, false},
        {"terminating", rtmNormal, true, false, false, true, false},
        {"visible", rtmNormal, false, true, false, true, false},
        {"developer", rtmNormal, false, false, true, true, false},
        {"no network", rtmNormal, false, false, false, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        Env.RunTimeMode = row.Mode;
        SetApplicationTerminating(row.Terminating);
        f->setVisible(row.Visible);
        Env.DevelopMode = row.DevelopMode;
        AllowNetwork(row.Network);
        EXPECT_EQ(f->CanDoAutomaticCheck(), row.Expected);
    }
    // The run mode, the terminating mark and developer mode belong to the whole program, not to
    // the window, and the last rows must not colour what runs afterwards.
    Env.RunTimeMode = rtmNormal;
    SetApplicationTerminating(false);
    Env.DevelopMode = false;
    f->hide();
}

TEST_F(UpdateFormTest, TheRetryTimerGivesUpAfterItsTenthTick) {
    TInternetUpdateForm* f = Form();
    // With the network setting off, CanDoAutomaticCheck stays false, so each tick finds the check
    // still forbidden.
    AllowNetwork(false);
    f->VersionCheck_Start(true);
    EXPECT_TRUE(f->DoCheckLaterTimer->Enabled());
    // The tag counts the ticks, one per second. Ticks 1 to 10 leave the timer running, and the
    // eleventh, after 11 seconds, stops it without having started a check.
    for (int tick = 1; tick <= 10; ++tick) {
        TestClock().Advance(1000);
        EXPECT_EQ(f->DoCheckLaterTimerTag, tick);
        EXPECT_TRUE(f->DoCheckLaterTimer->Enabled());
    }
    TestClock().Advance(1000);
    EXPECT_FALSE(f->DoCheckLaterTimer->Enabled());
    EXPECT_FALSE(f->FProgramUpdateChecker);
}

TEST_F(UpdateFormTest, TheRetryTimerStartsTheCheckOnceItMayRun) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    server.Script({TScriptedReply::Ok(Block("x", "ver=\"2.0.0.7\"").toUtf8())});
    TInternetUpdateForm* f = Form();
    AllowNetwork(false);
    f->VersionCheck_Start(true);
    // Two ticks pass while the check is forbidden; the third, after the setting is turned on,
    // starts it and stops the timer.
    TestClock().Advance(2000);
    EXPECT_FALSE(f->FProgramUpdateChecker);
    AllowNetwork(true);
    TestClock().Advance(1000);
    EXPECT_FALSE(f->DoCheckLaterTimer->Enabled());
    ASSERT_TRUE(f->FProgramUpdateChecker);
    // The check started late must still count as automatic, since that decides whether the window
    // may stay hidden when there is nothing new.
    EXPECT_TRUE(f->FAutoCheckCall);
    AwaitReply(f);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(f->isVisible()) << "no newer version: nothing shown";
}

TEST_F(UpdateFormTest, NoToTheQuestionClosesTheWindowWithoutARequest) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(false);
    // The answer is queued before the window is shown, because the question can come up while
    // Shown is still moving the clock.
    TestMessageBox().QueueAnswer(IDNO);
    TInternetUpdateForm* f = Shown();
    TestClock().Advance(2000);
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    // The server was reachable the whole time, so an empty list shows that the refusal itself held
    // the request back.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(f->FProgramUpdateChecker);
    ASSERT_FALSE(TestMessageBox().Shown().empty());
    EXPECT_EQ(TestMessageBox().Shown()[0].Text, L.Confirmations[54]);
}

// --- Checks on the local server, and pictures -----------------------------------------------------------

TEST_F(UpdateFormTest, AManualCheckOnTheServerShowsTheNewerVersion) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(true);
    server.Script({TScriptedReply::Ok(
        Block("2.x",
              "ver=\"2.1.0.0\" download_link=\"https://vexlo.invalid/dl\" "
              "info_text=\"Faster scans and a new language.\" "
              "format_label=\"<b>What is new:</b> two fixes.\" "
              "change_log_url_simple=\"1\" change_log_url_full=\"https://vexlo.invalid/log\"")
            .toUtf8())});
    // No check is started by hand: showing the window does it, and the single request counted
    // below belongs to that.
    TInternetUpdateForm* f = Shown();
    AwaitReply(f);
    ASSERT_TRUE(f->FVersionCheck_Done);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(f->edtLatestVersion->text(), "2.1.0.0");
    // These controls appear only because the reply filled them: the info text, the formatted
    // label, the link for the button and the address of the change log.
    for (QWidget* w : {static_cast<QWidget*>(f->Memo), static_cast<QWidget*>(f->FormatLabel),
                       static_cast<QWidget*>(f->btnDownload), static_cast<QWidget*>(f->lblSeeChangeLog)})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(f->WorkingAbortPanel->isVisible());
    QApplication::processEvents();
    const QImage shot = f->grab().toImage();
    // The top panel is white beside the globe; the link's text is blue.
    EXPECT_EQ(shot.pixelColor(f->TopPanel->mapTo(f, QPoint(f->TopPanel->width() - 4, 4))), QColor(Qt::white));
    const QRect link = f->lblSeeChangeLog->geometry();
    bool blue = false;
    const QImage linkShot = f->lblSeeChangeLog->grab().toImage();
    // Looks for one clearly blue point and stops at the first. Smoothed letter edges have mixed
    // colours, so the limits leave some room instead of asking for one exact colour.
    for (int x = 0; x < linkShot.width() && !blue; ++x)
        for (int y = 0; y < linkShot.height() && !blue; ++y) {
            const QColor c = linkShot.pixelColor(x, y);
            blue = c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_TRUE(blue) << link.x();
    EXPECT_FALSE(SaveScreenshot(*f, QStringLiteral("update_form_newer_version")).isEmpty());
    // The change-log link, clicked as a person clicks it.
    ClearShellJournal();
    QTest::mouseClick(f->lblSeeChangeLog, Qt::LeftButton, Qt::NoModifier,
                      QPoint(f->lblSeeChangeLog->width() - 20, f->lblSeeChangeLog->height() / 2));
    ASSERT_EQ(ShellJournal().size(), 1u);
    EXPECT_EQ(ShellJournal()[0].File, "https://vexlo.invalid/log");
}

TEST_F(UpdateFormTest, NoNewerVersionAndAFailedRequestLookAlike) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(true);
    server.Script({TScriptedReply::Ok(Block("x", "ver=\"2.0.0.7\"").toUtf8())});
    TInternetUpdateForm* f = Shown();
    AwaitReply(f);
    EXPECT_EQ(f->edtLatestVersion->text(), "2.0.0.7");
    EXPECT_EQ(f->memUpdateInfo->toPlainText(), L.InternetUpdate[1]);
    EXPECT_FALSE(SaveScreenshot(*f, QStringLiteral("update_form_no_newer_version")).isEmpty());
    // Close, clicked as a person clicks it once the window has stood a moment.
    TestClock().Advance(1000);
    QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    // A closed port: the current version, n/a, and the date of the check.
    TServiceBase closed(QStringLiteral("http://127.0.0.1:%1/").arg(TLocalHttpServer::ClosedPort()));
    // Started directly on the hidden window, so the failed request is tested without another
    // showing. The second service address replaces the first until the end of the test.
    f->VersionCheck_Start(false);
    AwaitReply(f);
    EXPECT_TRUE(f->FVersionCheck_Done);
    EXPECT_EQ(f->edtCurVersion->text(), "2.0.0.7");
    EXPECT_EQ(f->edtLatestVersion->text(), L.NA);
    EXPECT_FALSE(f->WorkingAbortPanel->isVisible());
    // Zero is the value returned when nothing is stored, so any other number proves that the date
    // is written even though the request failed.
    EXPECT_NE(Tools.Settings->GetData(QStringLiteral("VersionUpdate"), QStringLiteral("LastCheck"),
                                      QStringLiteral("Date"), 0.0),
              0.0);
}

TEST_F(UpdateFormTest, AHeldRequestShowsTheWorkingPanelAndAbortLeavesItRunningAlone) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(true);
    const TScriptedReply hold = TScriptedReply::Held();
    server.Script({hold});
    // The server never answers a held request, so the timeout ends it. With 400 ms the test sees
    // the empty reply soon instead of waiting for the usual 30 seconds.
    SetInternetTimeout(400);
    // The wizard stays open: the abort closes this window, not the program.
    QWidget wizard;
    wizard.show();
    TInternetUpdateForm* f = Shown();
    ASSERT_TRUE(f->FProgramUpdateChecker);
    EXPECT_TRUE(f->WorkingAbortPanel->isVisible());
    EXPECT_FALSE(SaveScreenshot(*f, QStringLiteral("update_form_working")).isEmpty());
    TestClock().Advance(1000);
    QTest::mouseClick(f->AbortBtn, Qt::LeftButton);
    QApplication::processEvents();
    // The abort only hides the window and leaves the worker alone. The window object must
    // therefore live on, because the worker still hands its reply to it.
    EXPECT_FALSE(f->isVisible());
    // The request still ends, and its empty reply is handled.
    AwaitReply(f);
    EXPECT_TRUE(f->FVersionCheck_Done);
    EXPECT_EQ(f->edtLatestVersion->text(), L.NA);
    // Gives up the short timeout again; another test here asserts that it starts with 30000.
    SetInternetTimeout(0);
}

TEST_F(UpdateFormTest, AWindowGoneWhileItsCheckRunsHearsNothing) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(true);
    const TScriptedReply hold = TScriptedReply::Held();
    server.Script({hold});
    SetInternetTimeout(300);
    TInternetUpdateForm* f = Shown();
    ASSERT_TRUE(f->FProgramUpdateChecker);
    // Frees the window while the server still holds the request, so the worker loses its listener
    // in the middle of its run.
    xf2_FreeForms();
    EXPECT_EQ(InternetUpdateForm, nullptr);
    // The check ends on its own and is freed once ended.
    WaitForUpdateCheckers();
    EXPECT_EQ(FreeEndedUpdateCheckers(), 0);
    SetInternetTimeout(0);
}

TEST_F(UpdateFormTest, ClosingTheLastWindowDuringTheCheckEndsItUnheard) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    AllowNetwork(true);
    const TScriptedReply hold = TScriptedReply::Held();
    server.Script({hold});
    // With a timeout of 30 seconds, a check that ends promptly after the abort was ended by the
    // program's closing and not by the timeout.
    ASSERT_EQ(InternetTimeout(), 30000);
    TInternetUpdateForm* f = Shown();
    ASSERT_TRUE(f->FProgramUpdateChecker);
    // Waits until the request has really reached the server. Otherwise the abort could come before
    // the worker had begun and would test something else.
    ASSERT_TRUE(server.WaitForRequests(1));
    const QString latest = f->edtLatestVersion->text();
    TestClock().Advance(1000);
    // The abort closes the only window: the program ends, and tells every
    // thread to end while the server still holds the reply.
    QTest::mouseClick(f->AbortBtn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(f->isVisible());
    ASSERT_TRUE(f->FProgramUpdateChecker);
    EXPECT_TRUE(f->FProgramUpdateChecker->Terminated());
    // Its hand-overs are served while it is waited for: it hands over nothing.
    AwaitReply(f);
    EXPECT_TRUE(f->FProgramUpdateChecker->Finished());
    // The thread has finished, but the window never heard of it: the done mark is still unset and
    // the version field keeps the text it had before the abort. Compare the timed-out check above,
    // whose empty reply is handled.
    EXPECT_FALSE(f->FVersionCheck_Done);
    EXPECT_EQ(f->edtLatestVersion->text(), latest);
}

TEST_F(UpdateFormTest, TheDevelopersSampleRepliesAreHandledAsReplies) {
    Env.DevelopMode = true;
    TInternetUpdateForm* f = Form();
    // Sample 0 leads to the current version and sample 1 to 99.0, so the two cover both outcomes
    // without a server.
    f->RunSample(0);
    EXPECT_EQ(f->edtLatestVersion->text(), "2.0.0.7");
    f->RunSample(1);
    EXPECT_EQ(f->edtLatestVersion->text(), "99.0");
    EXPECT_FALSE(f->btnDownload->isHidden());
    EXPECT_TRUE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
    f->ShowMessageTimer->SetEnabled(false);
    Env.DevelopMode = false;
    f->hide();
}

TEST_F(UpdateFormTest, TheAutomaticRoadThroughTheWizard) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    AllowNetwork(true);
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    // A single scripted reply serves every request of this test: both rounds and the later manual
    // check.
    server.Script({TScriptedReply::Ok(Block("x", "ver=\"3.0\"").toUtf8())});
    // No comes first, because it leaves the wizard's timer off. Yes starts that timer, and the
    // part after the loop needs it running.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TestMessageBox().Clear();
        // Both rounds ask the same question with the same versions, so the manager's cache is
        // emptied in between to start each round afresh.
        Tools.MsgManager->ClearCache();
        TestMessageBox().QueueAnswer(answer);
        // A No stores the date of the question. Setting it back to 0 lets the second round ask
        // again and lets the check below see whether this round wrote a date.
        Tools.Settings->AddData(QStringLiteral("VersionUpdate"), QStringLiteral("LastPrompt"),
                                QStringLiteral("Date"), 0.0);
        TInternetUpdateForm* f = Form();
        f->VersionCheck_Start(true);
        ASSERT_TRUE(f->FProgramUpdateChecker);
        AwaitReply(f);
        ASSERT_EQ(TestMessageBox().ShownTexts().size(), 1);
        EXPECT_EQ(TestMessageBox().ShownTexts()[0], InsertData(L.Infos[39], QStringList{"2.0.0.7", "3.0"}));
        const double prompt = Tools.Settings->GetData(
            QStringLiteral("VersionUpdate"), QStringLiteral("LastPrompt"), QStringLiteral("Date"), 0.0);
        // Only No writes the date, which puts off the next question. Yes leaves it at 0 and starts
        // the wizard's timer instead.
        EXPECT_EQ(prompt != 0.0, answer == IDNO);
        EXPECT_EQ(d.Form->ShowVersionUpdateFormTimer->Enabled(), answer == IDYES);
    }
    // The wizard's timer shows the window once; its showing starts a manual check.
    TInternetUpdateForm* f = Form();
    // Counted from here, since the automatic checks of the loop have already made requests to the
    // same server.
    const size_t before = server.Requests().size();
    TestClock().Advance(500);
    QApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(d.Form->ShowVersionUpdateFormTimer->Enabled());
    // Gives the shown window time for its own check and any repeated showing time to appear.
    // Exactly one further request proves that the wizard's timer fired once.
    TestClock().Advance(2500);
    QApplication::processEvents();
    AwaitReply(f);
    EXPECT_EQ(server.Requests().size(), before + 1);
}

// --- Language files ------------------------------------------------------------------------------------

// A language file of this program with Chars characters, mostly Cyrillic.
QByteArray LanguageFile(const QString& Language, const QString& Version, int Chars,
                        const QString& ProgVersion = QStringLiteral("2.1")) {
    // The header and the language name are what a download is judged by, so tests make a bad file
    // by changing one argument, such as ProgVersion "9.9" or the language "german".
    QString text = QStringLiteral(
                       "[Header]\r\nProgDef=zq88/HXLite\r\nProgVersion=%1\r\nLangVersion=3.4\r\n"
                       "SyntaxVersion=1\r\n\r\n[TranslationInfo]\r\nLanguage=%2\r\nLanguage2=%2\r\n"
                       "Version=%3\r\n\r\n[Select]\r\n1=|||One|||Two|||\r\n\r\n[Misc]\r\n1=")
                       .arg(ProgVersion, Language, Version);
    const QString tail = QStringLiteral("\r\n");
    // Fills up to exactly Chars characters, with the fixed text and the final line break counted
    // in. The letter takes two bytes in UTF-8, so the file has far more bytes than characters.
    // Chars must exceed the length of the fixed parts, or there is no filling and the file comes
    // out longer than asked.
    text += QString(Chars - text.size() - tail.size(), QChar(0x0416));
    text += tail;
    return text.toUtf8();
}

// Adds an installed Russian file of version 1.4 and a server for downloads. The tests compare
// whole files, so any partial or mixed write would show.
class LanguageUpdateTest : public UpdateFormTest {
protected:
    void SetUp() override {
        UpdateFormTest::SetUp();
        // With 81921 characters the installed file has the smallest size that the tests below see
        // accepted.
        Installed = LanguageFile("russian", "1.4", 81921);
        ASSERT_TRUE(WriteWholeFileAtomic(Target, Installed));
    }
    // The update offered as Offered, served with Body.
    void Offer(const QString& Offered, const TScriptedReply& Body) {
        // The reply is scripted before the block is handed over, because the window fetches the
        // file while handling the block; the tests look at the disk right afterwards. The program
        // version 1.0 keeps the update messages out of the way.
        Server.Script({Body});
        TInternetUpdateForm* f =
            Reply(Block("x", QStringLiteral("ver=\"1.0\" trans_russian=\"%1\"").arg(Offered)));
        (void)f;
    }
    QByteArray Current() {
        QByteArray bytes;
        ReadWholeFile(Target, bytes);
        return bytes;
    }
    // Any file of the languages folder but the installed one.
    bool TemporaryLeft() {
        WIN32_FIND_DATAW data;
        const HANDLE find = FindFirstFileW(TCoreFixture::App("Languages\\*"), &data);
        // No match at all means that nothing was left behind. The handle is then not a real one
        // and must not be passed on to FindClose.
        if (find == INVALID_HANDLE_VALUE) return false;
        bool other = false;
        do {
            const QString name = data.cFileName;
            // Besides the two folder entries only the installed file and the English one are
            // expected. Names are compared without regard to case, as the file system does.
            if (name != "." && name != ".." && name.compare("russian.lng", Qt::CaseInsensitive) != 0 &&
                name.compare("English.lng", Qt::CaseInsensitive) != 0)
                other = true;
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return other;
    }

    // Declared before Base on purpose: members are made in this order, and Base needs the running
    // server's address. They go in the reverse order, so the address is given up before the server
    // stops.
    TLocalHttpServer Server;
    TServiceBase Base{Server.Url(QStringLiteral("/"))};
    const QString Target = TCoreFixture::App("Languages\\russian.lng");
    QByteArray Installed;
};

TEST_F(LanguageUpdateTest, ANewerFileArrivesByteForByte) {
    // The version is written with a comma, in the offer as in the file. It must still be read as a
    // number greater than the installed 1.4.
    const QByteArray offered = LanguageFile("russian", "1,5", 81921);
    ASSERT_GE(offered.size(), kMinLanguageFileSize);
    Offer("1,5", TScriptedReply::Ok(offered));
    // Checked with ASSERT because calling back on an empty list in the next line would be
    // undefined.
    ASSERT_FALSE(Server.Requests().empty());
    EXPECT_EQ(Server.Requests().back().Path, "/services/hx/trans/russian.lng");
    EXPECT_EQ(Current(), offered);
    EXPECT_FALSE(TemporaryLeft());
}

TEST_F(LanguageUpdateTest, AfterAGoodUpdateABadOneIsStillChecked) {
    const QByteArray good = LanguageFile("russian", "1.5", 90000);
    Offer("1.5", TScriptedReply::Ok(good));
    ASSERT_EQ(Current(), good);
    // The newer 1.6 is refused for its program version 9.9. The success just before must not make
    // the window skip the check, so the file stays at 1.5.
    Offer("1.6", TScriptedReply::Ok(LanguageFile("russian", "1.6", 90000, "9.9")));
    EXPECT_EQ(Current(), good);
    EXPECT_FALSE(TemporaryLeft());
}

TEST_F(LanguageUpdateTest, ABadDownloadLeavesTheInstalledFile) {
    TScriptedReply cut = TScriptedReply::Ok(LanguageFile("russian", "1.5", 90000));
    // The server breaks off early, so the start of the file, header included, looks right and only
    // the missing rest gives it away.
    cut.CutAfter = 1000;
    struct TRow {
        const char* Label;
        QString Offered;
        TScriptedReply Reply;
        bool Requested;
    };
    // The first row is one character short of the 81,921 that another test sees accepted. In bytes
    // it is far larger, so the limit counts characters. The last two rows are turned down before
    // any request: 1.4 equals the installed version, and "new" is not a number.
    const TRow rows[] = {
        {"81,920 characters", "1.5", TScriptedReply::Ok(LanguageFile("russian", "1.5", 81920)), true},
        {"short", "1.5", TScriptedReply::Ok("[Header]\r\nshort"), true},
        {"wrong header", "1.5", TScriptedReply::Ok(LanguageFile("russian", "1.5", 90000, "9.9")), true},
        {"other language", "1.5", TScriptedReply::Ok(LanguageFile("german", "1.5", 90000)), true},
        {"cut", "1.5", cut, true},
        {"not newer", "1.4", TScriptedReply::Ok(LanguageFile("russian", "1.5", 90000)), false},
        {"no number", "new", TScriptedReply::Ok(LanguageFile("russian", "1.5", 90000)), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // The server keeps its list of requests across the rows, so a row is judged by whether the
        // count grew.
        const size_t before = Server.Requests().size();
        Offer(row.Offered, row.Reply);
        EXPECT_EQ(Server.Requests().size() > before, row.Requested);
        EXPECT_EQ(Current(), Installed);
        EXPECT_FALSE(TemporaryLeft());
    }
}

TEST_F(LanguageUpdateTest, NamesThatAreNoPlainFileNamesAreSkipped) {
    // The part after "trans_" becomes a file name in the languages folder. These would climb out
    // of it, name a drive or add a folder, so they are dropped before any download, although a
    // good file stands ready and 9.0 is a high version.
    for (const char* name : {"trans_..\\x", "trans_c:x", "trans_a/b"}) {
        SCOPED_TRACE(name);
        Server.Script({TScriptedReply::Ok(LanguageFile("russian", "1.5", 90000))});
        Reply(Block("x", QStringLiteral("ver=\"1.0\" %1=\"9.0\"").arg(QString::fromLatin1(name))));
        EXPECT_TRUE(Server.Requests().empty());
    }
}

}  // namespace
