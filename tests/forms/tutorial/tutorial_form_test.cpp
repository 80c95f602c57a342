// The tutorial as a person goes through it: the language list and the change
// of language, the tips, the newsletter page with its check of the address and
// its request on a real HTTP peer on 127.0.0.1, the guess of the interface,
// the hand-over to the initial set-up (a stand-in registered as window 143)
// and what the hiding stores, with a picture of each page.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include "components/gui_panels.h"
#include "components/halvix_panel.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "core/window_registry.h"
#include "forms/newsletter.h"
#include "forms/tutorial_form.h"
#include "foundation/ignore_list.h"
#include "foundation/string_utils.h"
#include "platform/clock.h"
#include "platform/program_process.h"
#include "platform/string_list.h"
#include "support/language_file.h"
#include "support/local_http_server.h"
#include "support/windows/tutorial_driver.h"
#include "support/windows/wizard_driver.h"

namespace {

const QString kInitialSetup = QStringLiteral("InitialSetup");
const QString kTutorial = QStringLiteral("Tutorial");

// The initial set-up as far as the tutorial sees it: a window of number 143.
class TSetUpStandIn final : public TXForm {
public:
    TSetUpStandIn() {
        setObjectName(QStringLiteral("InitialSetupForm"));
        setWindowTitle(QStringLiteral("Initial Setup"));
        resize(320, 200);
    }
};

// A language file of this program with its two names (Language2 as given, also empty).
QByteArray LanguageFile(const QString& Language, const QString& Language2, const QString& Body = QString()) {
    TLanguageFile lng;
    lng.Language = Language;
    lng.Body = Body;
    QByteArray bytes = LanguageFileBytes(lng);
    // The bytes are expected to carry the first name as Language2 too, and that whole line, with
    // its line end, is swapped: for Deutsch and German, "Language2=Deutsch" becomes
    // "Language2=German". If the line were not found, replace would change nothing and the file
    // would keep the second name it was written with.
    bytes.replace("Language2=" + Language.toUtf8() + "\r\n", "Language2=" + Language2.toUtf8() + "\r\n");
    return bytes;
}

QString LangPath(const QString& Name) {
    return TCoreFixture::App(QStringLiteral("Languages\\") + Name);
}

// The German file: its own prompt and a message of its own for the change.
QByteArray GermanFile() {
    // Misc 43 is the text the e-mail box starts with, so L.Misc[43] or the box itself tells
    // whether this file is the loaded one. ShowMessage is the text a click on the language brings
    // up in a box.
    return LanguageFile(
        QStringLiteral("Deutsch"), QStringLiteral("German"),
        QStringLiteral("[Misc]\n43 = Ihre E-Mail-Adresse\n[Special]\nShowMessage = Hallo!\n"));
}

// Holds one machine, one driver and a counting access check for each test. Tests whose rows need
// different machines build a TWizardMachine per row and leave M unstarted, so that each row begins
// with a start-up of its own.
class TutorialTest : public testing::Test {
protected:
    void SetUp() override {
        // The access check is a program-wide hook. The old function is kept and a counting one put
        // in its place; that one captures this, so TearDown must put the old one back before the
        // fixture goes.
        FOldCheck = TutorialAccessCheck();
        TutorialAccessCheck() = [this](QWidget* Form) {
            ++AccessChecks;
            AccessCheckOwner = Form;
        };
    }
    void TearDown() override { TutorialAccessCheck() = FOldCheck; }

    // The program's start-up on the machine laid out so far, the tutorial's and the stand-in's factories.
    void Start(TWizardMachine& Machine) {
        // The machine starts first. The version set after it is the one page 1 names, and both
        // factories must be registered before D.Show asks for the tutorial or the last Next asks
        // for window 143.
        Machine.Start();
        Product.Version = QStringLiteral("1.0.0.0");
        RegisterTutorialForm();
        xf2_RegisterForm(kInitialSetupFormNumber, [] { return new TSetUpStandIn(); });
    }
    void Start() { Start(M); }
    // A row's machine of its own, started, and the tutorial shown on it.
    TTutorialForm* ShowOn(TWizardMachine& Machine) {
        Start(Machine);
        // After an earlier row F still points at that row's window, whose machine is gone.
        // Clearing it keeps a failed showing from leaving the old pointer in use; the caller gets
        // what D.Show returns and ends the row on null.
        F = nullptr;
        return D.Show();
    }

    QString Setting(const QString& Section, const QString& Sub, const QString& Name) {
        return Tools.Settings->GetData(Section, Sub, Name, QStringLiteral("<none>"));
    }
    bool SetUpShown() {
        TXForm* setup =
            xf2_IsCreated(kInitialSetupFormNumber) ? xf2_to_TForm(kInitialSetupFormNumber) : nullptr;
        // Being created is not enough, the window must also be visible. Before the hand-over the
        // window does not exist, and the answer is simply false.
        return setup && setup->isVisible();
    }
    // From page 1 to the hand-over, the e-mail page filled by Fill; past the close guard first.
    void WalkToHandOver(const std::function<void()>& Fill = nullptr) {
        // The hand-over hides the tutorial, so the 600 ms first take it past the close guard's
        // half second. Three steps lead from page 1 to page 4, where Fill runs, and the fourth
        // asks for the hand-over. A bad address can refuse that last step, so callers check
        // SetUpShown themselves.
        D.Settle(600);
        D.Next();
        D.Next();
        D.Next();
        if (Fill) Fill();
        D.Next();
    }
    TWizardMachine M;
    TTutorialDriver D;
    // A reference to the driver's own pointer, not a copy: setting F to nullptr clears D.Form, and
    // a new showing through D is seen here at once. D stands before it because members are
    // initialised in the order of their declaration.
    TTutorialForm*& F = D.Form;
    int AccessChecks = 0;
    QWidget* AccessCheckOwner = nullptr;

private:
    std::function<void(QWidget*)> FOldCheck;
};

// --- The language page ------------------------------------------------------------------------

TEST_F(TutorialTest, TheLanguageListShowsEachFileByItsTwoNames) {
    M.F.Machine.File(LangPath("German.lng"), LanguageFile("Deutsch", "German"))
        .File(LangPath("Dutch.lng"), LanguageFile("Nederlands", ""))
        .File(LangPath("British.lng"), LanguageFile("English", "British"));
    // Three files are laid above, yet four lines are expected: plain English comes from a file the
    // machine already has. The expected order is that of the lines' text, not the order in which
    // the files were added.
    Start();
    D.Show();
    // English with English is the one line without its second name; an empty second name leaves " - ".
    EXPECT_EQ(D.Languages(),
              (QStringList{"Deutsch - German", "English", "English - British", "Nederlands - "}));
    EXPECT_TRUE(F->WorkingPanel->isHidden());
    EXPECT_TRUE(F->TranslationList->isEnabled());
    ASSERT_TRUE(F->TranslationList->currentItem());
    EXPECT_EQ(F->TranslationList->currentItem()->text(), "English") << "the machine speaks English (US)";
    EXPECT_TRUE(F->chkDeleteTranslations->isHidden());
    EXPECT_FALSE(F->chkDeleteTranslations->isChecked());
}

TEST_F(TutorialTest, TheMachinesLanguageIsChosenWithoutAClickAndWithoutItsMessage) {
    M.F.Machine.File(LangPath("German.lng"), GermanFile()).Facts([](TMachineFacts& Facts) {
        Facts.Locale = QStringLiteral("de-DE");
    });
    Start();
    D.Show();
    // A clicked language shows its message after half a second. A full second without a box
    // therefore means that the message was held back, not that it is still to come.
    D.Settle(1000);
    ASSERT_TRUE(F->TranslationList->currentItem());
    EXPECT_EQ(F->TranslationList->currentItem()->text(), "Deutsch - German");
    EXPECT_EQ(Env.TranslationFile.compare(LangPath("German.lng"), Qt::CaseInsensitive), 0);
    EXPECT_EQ(L.Misc[43], "Ihre E-Mail-Adresse");
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty()) << "the file's message waits for a click";
    EXPECT_TRUE(F->windowTitle().startsWith(QLatin1String("Vexlo"))) << F->windowTitle().toStdString();
    EXPECT_EQ(F->x() > -1000, true) << "the window is back in its place";
    D.Next();
    EXPECT_EQ(F->edtEmail->text(), "Ihre E-Mail-Adresse") << "page 2 gives the prompt of the new language";
    D.Screenshot(QStringLiteral("tutorial_german_page2"));

    // The message was taken with the choice made for the person: a click later brings it no more.
    D.Back();
    D.ChooseLanguage("English");
    D.ChooseLanguage("Deutsch - German");
    EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());
}

TEST_F(TutorialTest, ALanguageFilesMessageComesAfterAClickOnceAndNeverAfterAKey) {
    M.F.Machine.File(LangPath("German.lng"), GermanFile())
        .File(LangPath("French.lng"),
              LanguageFile("Fran\u00e7ais", "French", QStringLiteral("[Special]\nShowMessage = Bonjour!\n")));
    Start();
    D.Show();
    EXPECT_EQ(D.Languages(), (QStringList{"Deutsch - German", "English", "Fran\u00e7ais - French"}));
    // Clicked: shown half a second later, once for the same text.
    D.ChooseLanguage("Deutsch - German");
    EXPECT_EQ(L.Misc[43], "Ihre E-Mail-Adresse");
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Hallo!"});
    D.ChooseLanguage("English");
    EXPECT_NE(L.Misc[43], "Ihre E-Mail-Adresse");
    D.ChooseLanguage("Deutsch - German");
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Hallo!"}) << "once per distinct text";
    // Chosen with the keys: the language changes, its message stays unsaid.
    F->TranslationList->setFocus();
    // End goes to the last line, the French one. The 600 ms after it are longer than the half
    // second a click's message takes, so "Bonjour!" would be among the texts by then if the key
    // had queued it.
    QTest::keyClick(F->TranslationList, Qt::Key_End);
    D.Settle(600);
    EXPECT_TRUE(Env.TranslationFile.endsWith(QLatin1String("French.lng"), Qt::CaseInsensitive));
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"Hallo!"});
}

TEST_F(TutorialTest, MachinesWhoseLanguageIsNoneOfTheFilesKeepEnglish) {
    struct TRow {
        const char* Label;
        QString Locale;
    };
    // Three ways to end without a match: no locale name at all, a name that stands for no known
    // locale, and a real one, French, on a machine that has only the German and the English file.
    const TRow rows[] = {{"no locale name", QString()},
                         {"a locale the system does not know", QStringLiteral("xx-YY")},
                         {"French", QStringLiteral("fr-FR")}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TWizardMachine m;
        m.F.Machine.File(LangPath("German.lng"), GermanFile()).Facts([&row](TMachineFacts& Facts) {
            Facts.Locale = row.Locale;
        });
        // The && matters: when the showing fails F may be null, and the second half is then not
        // evaluated.
        ASSERT_TRUE(ShowOn(m) && F->TranslationList->currentItem());
        EXPECT_EQ(F->TranslationList->currentItem()->text(), "English");
        EXPECT_TRUE(Env.TranslationFile.endsWith(QLatin1String("English.lng"), Qt::CaseInsensitive));
    }
}

TEST_F(TutorialTest, FewerThanTwoLanguagesShowTheStepLessOneOnTheProgressBar) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "two languages" : "English alone");
        TWizardMachine m;
        if (second) m.F.Machine.File(LangPath("German.lng"), LanguageFile("Deutsch", "German"));
        ASSERT_TRUE(ShowOn(m));
        D.Next();
        D.Next();
        EXPECT_EQ(F->FStepIndex, 3);
        // Two steps from page 1 give FStepIndex 3 in both rows. With English alone the bar shows
        // one less, 2, and with a second language it shows 3; the maximum stays 5 either way.
        EXPECT_EQ(F->ProgressBar->value(), second ? 3 : 2);
        EXPECT_EQ(F->ProgressBar->maximum(), 5);
    }
}

TEST_F(TutorialTest, BadLanguageFilesAreLeftOutAndNothingHangs) {
    QByteArray random(140000, '\0');
    // A fixed formula gives the same bytes in each run: i = 0 gives 13, i = 1 gives 7932 % 251 =
    // 151. The largest product, about 1.1 billion, still fits an int.
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
    TLanguageFile old;
    // Each of these three variants departs from the default file in one property, so an unexpected
    // line in the list points at the check that let it through. Nameless.lng has an empty first
    // name, and Readme.txt lacks the .lng ending.
    old.LangVersion = QStringLiteral("3.3");
    TLanguageFile noSeparator;
    noSeparator.Separator = false;
    TLanguageFile small;
    small.Size = 4000;
    M.F.Machine.File(LangPath("Random.lng"), random)
        .File(LangPath("Empty.lng"), QByteArray())
        .File(LangPath("Old.lng"), LanguageFileBytes(old))
        .File(LangPath("NoSeparator.lng"), LanguageFileBytes(noSeparator))
        .File(LangPath("Small.lng"), LanguageFileBytes(small))
        .File(LangPath("Nameless.lng"), LanguageFile("", "German"))
        .File(LangPath("Joint.lng"), LanguageFile("Foo - Bar", "Baz"))
        .File(LangPath("Readme.txt"), "Language=Foo\r\n")
        .Facts([](TMachineFacts& Facts) { Facts.Locale = QStringLiteral("de-DE"); });
    // The number is padded to three digits in the file name only: i = 7 gives L007.lng with the
    // line "Lang7 - Tongue7", and i = 150 gives L150.lng, which the last check of this test
    // chooses.
    for (int i = 0; i < 200; ++i)
        M.F.Machine.File(LangPath(QStringLiteral("L%1.lng").arg(i, 3, 10, QChar(u'0'))),
                         LanguageFile(QStringLiteral("Lang%1").arg(i), QStringLiteral("Tongue%1").arg(i)));
    Start();
    D.Show();
    D.Settle(200);
    const QStringList lines = D.Languages();
    EXPECT_EQ(lines.size(), 202) << "200 files, English and the one whose name holds the joint";
    EXPECT_TRUE(lines.contains("Foo - Bar - Baz"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QLatin1String(" - "))) << line.toStdString();
    ASSERT_TRUE(F->TranslationList->currentItem());
    EXPECT_EQ(F->TranslationList->currentItem()->text(), "English") << "no file speaks German";
    // The joint's line names a language no file has: nothing changes.
    D.ChooseLanguage("Foo - Bar - Baz");
    // The name "Foo - Bar" itself holds the " - " that joins the two names of a line, so the line
    // cannot be split back into the file's names with certainty. The choice must then leave the
    // loaded English file as it is.
    EXPECT_TRUE(Env.TranslationFile.endsWith(QLatin1String("English.lng"), Qt::CaseInsensitive));
    // A choice that leads to no file must still leave the window usable: enabled, and not off to
    // the left of the screen. Choosing Lang150 afterwards shows that the list goes on working.
    EXPECT_TRUE(F->isEnabled());
    EXPECT_GT(F->x(), -1000);
    D.ChooseLanguage("Lang150 - Tongue150");
    EXPECT_EQ(Env.TranslationFile.compare(LangPath("L150.lng"), Qt::CaseInsensitive), 0);
}

// --- The newsletter page ------------------------------------------------------------------------

class NewsletterTest : public TutorialTest {
protected:
    void SetUp() override {
        TutorialTest::SetUp();
        // One plain "OK" is the default reply; a test that checks the reply's text scripts its
        // own. The service base made next sends the form's requests to this server for as long as
        // Base lives.
        Server.Script({TScriptedReply::Ok("OK")});
        Base = std::make_unique<TServiceBase>(Server.Url(QStringLiteral("/")));
    }
    void TearDown() override {
        // The redirection ends while the server is still there. Base is also declared after
        // Server, so even without this line it would be destroyed first.
        Base.reset();
        TutorialTest::TearDown();
    }
    QList<QUrlQuery> Requests() const {
        // Puts a host before each recorded path so that QUrl can split it; that host is not
        // compared with anything. The service path and the method are checked here, so each test
        // that calls this checks them too. A mismatch is a non-fatal failure and the query is
        // still added.
        QList<QUrlQuery> queries;
        for (const TRecordedRequest& request : Server.Requests()) {
            const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(request.Path));
            EXPECT_EQ(url.path(), "/services/app_joinnewsletter.php");
            EXPECT_EQ(request.Method, "GET");
            queries << QUrlQuery(url);
        }
        return queries;
    }
    static QString Sha1(const QString& Text) {
        return QString::fromLatin1(
            QCryptographicHash::hash(Text.toLatin1(), QCryptographicHash::Sha1).toHex());
    }

    TLocalHttpServer Server;
    std::unique_ptr<TServiceBase> Base;
};

TEST_F(NewsletterTest, AnAddressLeftAtItsPromptOrEmptyAsksNothing) {
    struct TRow {
        const char* Label;
        bool Clear;
        // A pointer to member, because each row shows a form of its own: F->*row.Button finds the
        // button on the form of that moment. Null leaves both buttons unticked.
        QRadioButton* TTutorialForm::*Button;
    };
    const TRow rows[] = {{"prompt, new versions", false, &TTutorialForm::rdNewsletter},
                         {"prompt, all mails", false, &TTutorialForm::rdAllEmails},
                         {"empty, new versions", true, &TTutorialForm::rdNewsletter},
                         {"nothing ticked", true, nullptr}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TWizardMachine m;
        ASSERT_TRUE(ShowOn(m));
        WalkToHandOver([&] {
            if (row.Clear) {
                D.Click(F->edtEmail, QPoint(5, 5));
                EXPECT_TRUE(F->edtEmail->text().isEmpty()) << "a click takes the prompt away";
            } else {
                EXPECT_EQ(F->edtEmail->text(), L.Misc[43]);
            }
            if (row.Button) D.Click(F->*row.Button);
        });
        EXPECT_TRUE(TestMessageBox().ShownTexts().isEmpty());
        EXPECT_TRUE(SetUpShown()) << "handed over";
        EXPECT_FALSE(F->isVisible());
    }
    // The server is shared by all the rows, so one check after the loop covers them: a single
    // request from any of them would fail it.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(NewsletterTest, ABadAddressKeepsTheNewsletterPage) {
    Start();
    D.Show();
    WalkToHandOver([&] {
        D.TypeEmail(QStringLiteral("someone at example"));
        D.Click(F->rdNewsletter);
    });
    // The expected text is built from the loaded language's own error 107 with the typed address
    // put in. The last step of the walk was refused, so the index stays 4 and the focus goes back
    // to the address for correction.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{InsertData(L.Errors[107], "someone at example")});
    EXPECT_EQ(F->FStepIndex, 4);
    EXPECT_TRUE(F->Step4Panel->isVisible());
    EXPECT_FALSE(SetUpShown());
    EXPECT_EQ(QApplication::focusWidget(), F->edtEmail);
    D.Screenshot(QStringLiteral("tutorial_bad_address"));
    // Put right, it goes on; nothing was asked for the bad one.
    F->edtEmail->setText(QStringLiteral("someone@example.org"));
    D.Next();
    EXPECT_TRUE(SetUpShown());
    const auto queries = Requests();
    ASSERT_EQ(queries.size(), 1);
    EXPECT_EQ(queries[0].queryItemValue("em", QUrl::FullyDecoded), "someone@example.org");
}

TEST_F(NewsletterTest, TheRequestCarriesTheAddressItsKindAndItsHash) {
    struct TRow {
        QString Typed;
        QRadioButton* TTutorialForm::*Button;
        const char* Type;
    };
    const TRow rows[] = {
        {QStringLiteral("  Jane.Doe@Example.ORG "), &TTutorialForm::rdNewsletter, "101"},
        {QStringLiteral("jane_doe@example.org"), &TTutorialForm::rdAllEmails, "102"},
        // Commas, non-ASCII letters and the longest address the check lets through: encoded.
        {QStringLiteral("a,b@example.org"), &TTutorialForm::rdNewsletter, "101"},
        {QStringLiteral("J\u00f6rg@B\u00fccher.de"), &TTutorialForm::rdAllEmails, "102"},
        {QString(190, u'x') + QStringLiteral("@ab.cd.ef"), &TTutorialForm::rdNewsletter, "101"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Typed.toStdString());
        TWizardMachine m;
        ASSERT_TRUE(ShowOn(m));
        // The server keeps the requests of the earlier rows, so the count is taken before the
        // walk; exactly one more must follow, and the last one is this row's.
        const size_t before = Server.Requests().size();
        WalkToHandOver([&] {
            D.TypeEmail(row.Typed);
            D.Click(F->*row.Button);
        });
        EXPECT_TRUE(SetUpShown());
        const auto all = Server.Requests();
        ASSERT_EQ(all.size(), before + 1);
        const QByteArray path = all.back().Path;
        // The query is kept as it went over the line, since the encoding itself is checked further
        // down; QUrlQuery decodes it for the comparison of the values.
        const QString query = QString::fromLatin1(path.mid(path.indexOf('?') + 1));
        const QString email = row.Typed.trimmed().toLower();
        const QUrlQuery parsed(query);
        EXPECT_EQ(parsed.queryItemValue("em", QUrl::FullyDecoded), email);
        EXPECT_EQ(parsed.queryItemValue("type"), row.Type);
        // The hash covers the trimmed, lower-case address followed by the suffix, not the
        // percent-encoded form that stands in the query. An address hashed as it was typed would
        // fail in the first row.
        EXPECT_EQ(parsed.queryItemValue("hash"), Sha1(email + NewsletterHashSuffix()));
        // Only letters, digits, "-", ".", "_", "~" and "@" stand as they are on the line.
        const QString em = query.section(u'&', 0, 0);
        for (QChar c : em.mid(3))
            EXPECT_TRUE((c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("-._~@%").contains(c))
                << em.toStdString();
    }
    EXPECT_EQ(NewsletterHashSuffix().size(), 5);
}

TEST_F(NewsletterTest, AnAddressGoesOnlyToAnHttpsOrALoopbackService) {
    struct TRow {
        const char* Url;
        bool Allowed;
    };
    const TRow rows[] = {
        {"https://vexlo.invalid/services/app_joinnewsletter.php?em=a@b.cd", true},
        {"HTTPS://vexlo.invalid/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.5.6.7/x", true},
        {"http://[::1]:99/x", true},
        {"http://localhost/x", true},
        {"http://vexlo.invalid/x", false},
        {"http://10.0.0.1/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://127.0.0.1/x", false},
        {"https:///x", false},
        {"", false},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(NewsletterServiceAllowed(QString::fromLatin1(row.Url)), row.Allowed) << row.Url;

    // A plain http service elsewhere is asked nothing; in the debug mode a box says why.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal mode");
        TWizardMachine m;
        Start(m);
        // The mode is set between the start-up and the showing, so ShowOn, which does both in one
        // go, cannot be used here; F is cleared by hand for the same reason.
        Env.DebugMode = debug;
        // Takes the place of the base made in SetUp for this row only. It is a local of the loop
        // body, so it lasts through the walk, in which the form would send its request, and ends
        // with the row.
        TServiceBase elsewhere(QStringLiteral("http://vexlo.invalid/"));
        F = nullptr;
        ASSERT_TRUE(D.Show());
        WalkToHandOver([&] {
            D.TypeEmail(QStringLiteral("jane@example.org"));
            D.Click(F->rdNewsletter);
        });
        EXPECT_TRUE(SetUpShown());
        const QStringList boxes = TestMessageBox().ShownTexts();
        EXPECT_EQ(boxes.size(), debug ? 1 : 0);
        if (debug) {
            EXPECT_TRUE(boxes.value(0).contains(QLatin1String("not sent"))) << boxes.value(0).toStdString();
        }
    }
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(NewsletterTest, TheReplyIsShownInTheDebugModeOnly) {
    // Takes the place of the "OK" from SetUp with a text of its own, which must turn up at the end
    // of the debug mode's box.
    Server.Script({TScriptedReply::Ok("subscribed")});
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug mode" : "normal mode");
        TWizardMachine m;
        Start(m);
        Env.DebugMode = debug;
        F = nullptr;
        ASSERT_TRUE(D.Show());
        WalkToHandOver([&] {
            D.TypeEmail(QStringLiteral("jane@example.org"));
            D.Click(F->rdAllEmails);
        });
        EXPECT_EQ(TestMessageBox().ShownTexts(),
                  debug ? QStringList{"When attempting to join newsletter, server returned: subscribed"}
                        : QStringList());
    }
    // One request for each mode: the debug mode changes whether the reply is shown, not whether
    // the address is sent.
    EXPECT_EQ(Server.Requests().size(), 2u);
}

// --- The interface guess and the hand-over ---------------------------------------------------------

TEST_F(TutorialTest, TheGuessOfTheInterfaceIsStoredAndTheFullOneChosen) {
    struct TRow {
        const char* Label;
        // Lays the row's files or processes on the machine before it is started. The lambdas hold
        // the three path strings below by reference, which is sound because the strings outlive
        // the rows.
        std::function<void(TMachineFixture&)> Lay;
        const char* Guess;
        DWORD Charge = 0;  // what each folder the machine opens costs, in milliseconds
    };
    const QString menu = QStringLiteral("C:\\Users\\user\\Start Menu\\Programs\\");
    const QString publicMenu = QStringLiteral("C:\\Users\\Public\\Start Menu\\Programs\\");
    const QString desktop = QStringLiteral("C:\\Users\\user\\Desktop\\");
    // The guess is "-1" when nothing is found, "2" for a tool of the trade and "1" for a virtual
    // machine. Depth counts below Programs: Notepad++\\Notepad++.lnk, one folder down, is found,
    // while A\\B\\Delphi 7.lnk, two folders down, is not.
    const TRow rows[] = {
        {"nothing of a professional",
         [&](TMachineFixture& Machine) { Machine.File(menu + "Accessories\\Notepad.lnk", "link"); }, "-1"},
        {"an editor two folders down the start menu",
         [&](TMachineFixture& Machine) { Machine.File(menu + "Notepad++\\Notepad++.lnk", "link"); }, "2"},
        {"an editor in Windows 7's own start menu",
         [&](TMachineFixture& Machine) {
             Machine.File(QStringLiteral("C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                                         "Menu\\Programs\\Notepad++\\Notepad++.lnk"),
                          "link");
         },
         "2"},
        {"a database tool in another account's start menu",
         [&](TMachineFixture& Machine) { Machine.File(publicMenu + "mysql workbench.lnk", "link"); }, "2"},
        {"a terminal on the desktop",
         [&](TMachineFixture& Machine) { Machine.File(desktop + "PuTTY.lnk", "link"); }, "2"},
        // The desktops come after the start menus: where these take long to
        // read, the search gives up before it gets there.
        {"a terminal on the desktop behind slow start menus",
         [&](TMachineFixture& Machine) {
             // Twelve groups in each of two menus make 24 more folders to open. At 150 ms each
             // they would cost 3600 ms, and the search ends with "-1" although the same PuTTY.lnk
             // gives "2" in the row before, where opening costs nothing.
             for (int i = 0; i < 12; ++i) {
                 Machine.Folder(menu + QStringLiteral("Group %1").arg(i));
                 Machine.Folder(publicMenu + QStringLiteral("Group %1").arg(i));
             }
             Machine.File(desktop + "PuTTY.lnk", "link");
         },
         "-1", 150},
        {"too deep to be seen",
         [&](TMachineFixture& Machine) { Machine.File(menu + "A\\B\\Delphi 7.lnk", "link"); }, "-1"},
        {"a virtual machine",
         [](TMachineFixture& Machine) {
             Machine.Process(700, 4, QStringLiteral("C:\\Windows\\System32\\VBoxService.exe"));
         },
         "1"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TWizardMachine m;
        row.Lay(m.F.Machine);
        SetPlatformCallCharge(row.Charge);
        const bool shown = ShowOn(m);
        // The charge is taken off before the assertion, not after it: a failed ASSERT_TRUE returns
        // from the test at once and would leave the charge set.
        SetPlatformCallCharge(0);
        ASSERT_TRUE(shown);
        EXPECT_EQ(Setting(kInitialSetup, kTutorial, "GUI_AutoDetect"), row.Guess);
        EXPECT_EQ(F->rdGUIadvanced->isChecked(), QString::fromLatin1(row.Guess) != "-1");
        WalkToHandOver();
        // In the "-1" rows the advanced button was not ticked a moment ago, yet the hand-over
        // stores "Advanced" there too. The guess is recorded but does not decide what is stored at
        // the end.
        EXPECT_EQ(Setting(kInitialSetup, kTutorial, "GUI_Final"), "Advanced");
        EXPECT_EQ(Setting("Interface", "Settings", "SimpleGUI"), "False");
        EXPECT_FALSE(Env.SimpleGUImode);
        EXPECT_TRUE(Env.ForceInitialSetup);
        EXPECT_TRUE(SetUpShown());
    }
}

TEST_F(TutorialTest, TheHandOverStoresThePagesNeverShownAndClosesTheTutorial) {
    Start();
    TStringList saved;
    saved.AddStrings(QStringList{QStringLiteral("keepme"), QStringLiteral("mine")});
    // Stored before the showing, because the memo is expected to be filled from the settings by
    // the time the window is up.
    Tools.Settings->AddData("GlobalIgnoreList", "GlobalIgnoreList", saved);
    D.Show();
    EXPECT_EQ(F->memGIL->toPlainText(), "keepme\nmine");
    // The doubled line is part of the check: the stored list must keep both copies and the order
    // of the memo, with nothing folded or sorted.
    F->memGIL->setPlainText(QStringLiteral("keepme\nmine\nmine\nalso"));
    F->chkServer->setChecked(true);
    F->chkAutoCheckLiveSupport->setChecked(false);
    WalkToHandOver();
    EXPECT_TRUE(SetUpShown());
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(xf2_ShowForm(kVexloFormNumber, -1, 0)) << "only 106 and 143 from now on";
    EXPECT_EQ(Setting("Network", "Settings", "Enabled"), "1");
    // Of these four features only the one whose box was cleared above comes out "False". The other
    // three are "True" without the test having touched their boxes, and "Enabled" is stored as
    // "1", not as "True".
    EXPECT_EQ(Setting("Network", "Features", "StartupManager"), "True");
    EXPECT_EQ(Setting("Network", "Features", "Backuptool"), "True");
    EXPECT_EQ(Setting("Network", "Features", "VersionChecks"), "True");
    EXPECT_EQ(Setting("Network", "Features", "LiveSupport"), "False");
    EXPECT_EQ(Setting("Misc", "ShowOnce", "Tutorial"), "False");
    TStringList stored;
    // In spite of its name, the call is used here to read: it fills the empty list with the lines
    // kept in the settings.
    Tools.Settings->SetStrings("GlobalIgnoreList", "GlobalIgnoreList", nullptr, stored);
    EXPECT_EQ(stored.ToStringList(), (QStringList{"keepme", "mine", "mine", "also"}));
    ASSERT_TRUE(GlobalVars.GlobalIgnoreList && GlobalVars.GlobalIgnoreListEM);
    // The edited text must reach the two lists in memory as well as the settings. The new line
    // "also" matches C:\\also\\here.txt as a part of its path, while C:\\other\\file.txt contains
    // none of the lines.
    for (const auto* list : {GlobalVars.GlobalIgnoreList.get(), GlobalVars.GlobalIgnoreListEM.get()}) {
        EXPECT_TRUE(list->Query(QStringLiteral("C:\\also\\here.txt")));
        EXPECT_FALSE(list->Query(QStringLiteral("C:\\other\\file.txt")));
    }
    // The full interface was chosen: the advanced messages follow it while nothing else is stored.
    ASSERT_TRUE(Tools.MsgManager);
    EXPECT_TRUE(Tools.MsgManager->ShowAdvMessages());
}

TEST_F(TutorialTest, AHeldEnterKeyWalksToTheSetUpAndTheTutorialStillGoes) {
    Start();
    D.Show();
    // Enter every 35 ms, from the first moment on: within the close guard's half second.
    for (int i = 0; i < 4; ++i) {
        // Four presses are the four steps from page 1 to the hand-over, and 4 x 35 = 140 ms keep
        // them all within the guard's time. The pause is a little longer than the 30 ms for which
        // the buttons stay off after a step; a shorter one could lose a press.
        D.Key(Qt::Key_Return);
        D.Settle(35);
    }
    EXPECT_TRUE(SetUpShown());
    EXPECT_FALSE(F->isVisible()) << "hidden, its settings stored";
    EXPECT_EQ(Setting("Misc", "ShowOnce", "Tutorial"), "False");
}

TEST_F(TutorialTest, EnterInTheIgnoreListMemoStaysOnThePage) {
    Start();
    D.Show();
    D.Settle(600);
    // The memo's page as the tutorial shows a page.
    F->FStepIndex = 7;
    F->UpdateStep();
    D.Settle(50);
    F->memGIL->setFocus();
    QTest::keyClicks(F->memGIL, QStringLiteral("first"));
    QTest::keyClick(F->memGIL, Qt::Key_Return);
    QTest::keyClicks(F->memGIL, QStringLiteral("second"));
    D.Settle(50);
    EXPECT_EQ(F->FStepIndex, 7);
    EXPECT_EQ(F->memGIL->toPlainText(), "first\nsecond");
    // Elsewhere Enter is Next, once per step.
    F->FStepIndex = 2;
    F->UpdateStep();
    // Pressed straight after UpdateStep, with no time for the buttons to come back, so the step
    // stays 2. The same key after the 50 ms below leads to 3.
    D.Key(Qt::Key_Return);
    EXPECT_EQ(F->FStepIndex, 2) << "the buttons come back after 30 ms";
    D.Settle(50);
    D.Key(Qt::Key_Return);
    EXPECT_EQ(F->FStepIndex, 3);
}

TEST_F(TutorialTest, TheInterfaceButtonsRememberHowTheyWereUsed) {
    Start();
    D.Show();
    struct TRow {
        QRadioButton* TTutorialForm::*Button;
        bool Mouse;
        const char* Stored;
    };
    // The digit names the button, 1 for simple and 2 for advanced, and the letter the means, "a"
    // for the keyboard and "b" for the mouse. Each use overwrites the same setting, so it is read
    // back before the next row.
    const TRow rows[] = {{&TTutorialForm::rdGUIsimple, false, "1a"},
                         {&TTutorialForm::rdGUIsimple, true, "1b"},
                         {&TTutorialForm::rdGUIadvanced, false, "2a"},
                         {&TTutorialForm::rdGUIadvanced, true, "2b"}};
    // Next hands over from page 4 and does not reach this page, so the index is set by hand and
    // UpdateStep puts the page up. The pause lets the buttons come back before the first press.
    F->FStepIndex = 5;
    F->UpdateStep();
    D.Settle(50);
    for (const TRow& row : rows) {
        QRadioButton* button = F->*row.Button;
        if (row.Mouse)
            D.Click(button);
        else
            QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(Setting(kInitialSetup, kTutorial, "GUI_Manual"), row.Stored);
    }
}

TEST_F(TutorialTest, TheAccessCheckRunsOnlyWhenTheAfterShowFindsThePageBeyondTheSecond) {
    Start();
    D.Show();
    EXPECT_EQ(AccessChecks, 0) << "the first showing is on page 1";
    // A person quicker than the after-show step: page 3 before it runs.
    F->hide();
    D.Settle(50);
    ASSERT_TRUE(xf2_ShowForm(kTutorialFormNumber, -1, 0));
    QApplication::sendPostedEvents();
    // Plain clicks with pauses of 30 ms bring the form from page 1 to page 3 in about 60 ms of
    // settling, before the after-show step of this second showing has run.
    D.Settle(30);
    D.Click(F->NextBtn);
    D.Settle(30);
    D.Click(F->NextBtn);
    EXPECT_EQ(F->FStepIndex, 3);
    // Long enough for the after-show step to run. It finds the form on page 3 and calls the check
    // once, with the tutorial itself as the owner.
    D.Settle(2500);
    EXPECT_EQ(AccessChecks, 1);
    EXPECT_EQ(AccessCheckOwner, F);
}

TEST_F(TutorialTest, TheWelcomeLineTakesTheLargestSizeThatFitsLessThreePoints) {
    Start();
    D.Show();
    struct TRow {
        const char* Text;
        int Width;
    };
    const TRow rows[] = {
        {"Welcome to Vexlo!", 300}, {"Willkommen bei Vexlo, dem Programm!", 300}, {"W", 900}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Text);
        QLabel label(QString::fromLatin1(row.Text));
        label.setFont(QFont(QStringLiteral("Verdana"), 16));
        label.resize(row.Width, 40);
        OptimizeFontSize(&label, 12);
        const int size = label.font().pointSize();
        QLabel probe(label.text());
        probe.resize(row.Width, 40);
        QFont font = label.font();
        // Adding the 3 points back gives the size the search settled on: for a result of 20 the
        // text must fit at 23 and be cut at 24. A second label of the same text and size is
        // measured, so the label under test keeps its font.
        font.setPointSize(size + 3);
        probe.setFont(font);
        const bool fitsAtPlusThree = !IsLabelCaptionCut(&probe);
        font.setPointSize(size + 4);
        probe.setFont(font);
        const bool cutAtPlusFour = IsLabelCaptionCut(&probe);
        // The largest size that fits, less 3; never above 16 + 101 and never below 12 - 3.
        EXPECT_TRUE((fitsAtPlusThree && cutAtPlusFour) || size == 9 || size == 16 + 101 - 3) << size;
        EXPECT_GE(size, 9);
    }
    // A line no size fits: the smallest size allowed, less 3.
    QLabel narrow(QStringLiteral("Welcome to Vexlo!"));
    narrow.setFont(QFont(QStringLiteral("Verdana"), 16));
    narrow.resize(10, 40);
    OptimizeFontSize(&narrow, 12);
    EXPECT_EQ(narrow.font().pointSize(), 9);
    // On the banner: centred on it, within it.
    EXPECT_LE(F->lblWelcome->height(), F->TopImage->height());
    // One pixel of play is allowed because both the centre of the rectangle and half the banner's
    // height are rounded to whole pixels.
    EXPECT_LE(std::abs(F->lblWelcome->geometry().center().y() - F->TopImage->height() / 2), 1);
}

TEST_F(TutorialTest, PageLabelsGrowToALineAndNeverShrink) {
    Start();
    D.Show();
    QLabel* tall = F->lblTip3;
    const int tallHeight = tall->height();
    auto* flat = new QLabel(QStringLiteral("One line"), F->Step2List);
    // A height of 1 is less than a line of text, so all three new labels start too low. Only this
    // one should grow: the second has no text, and the third hangs on the form and not on a page.
    flat->resize(200, 1);
    auto* empty = new QLabel(QString(), F->Step2List);
    empty->resize(200, 1);
    auto* outside = new QLabel(QStringLiteral("Not on a page"), F);
    outside->resize(200, 1);
    F->UpdateLabelHeights();
    const int line = QFontMetrics(flat->font()).height();
    EXPECT_GE(flat->height(), line);
    // "One line" is short enough for the 200 pixels of width, so a height of more than two lines
    // would mean that the label grew too far.
    EXPECT_LE(flat->height(), line * 2);
    EXPECT_TRUE(flat->wordWrap());
    EXPECT_EQ(tall->height(), tallHeight) << "a label taller than a line keeps its height";
    EXPECT_EQ(empty->height(), 1);
    EXPECT_EQ(outside->height(), 1);
}

// --- Pictures of the pages, with probes --------------------------------------------------------------

TEST_F(TutorialTest, EveryPageAsAPersonSeesIt) {
    M.F.Machine.File(LangPath("German.lng"), LanguageFile("Deutsch", "German"))
        .File(LangPath("French.lng"), LanguageFile("Fran\u00e7ais", "French"));
    Start();
    D.Show();
    D.Settle(600);
    // Grabs the window anew at each call, so the colour is that of the page shown at that moment
    // and not of an earlier picture.
    const auto pixel = [this](QPoint At) { return F->grab().toImage().pixelColor(At); };
    // Page 1: the banner above, the white page, the list; Back hidden.
    EXPECT_TRUE(F->Step1Panel->isVisible());
    EXPECT_TRUE(F->BackBtn->isHidden());
    EXPECT_TRUE(F->ProgressBar->isHidden());
    // Only bounds are checked, little red and much blue, so the banner may vary in shade at this
    // point. The page further down must be exactly white.
    const QColor banner = pixel(QPoint(4, 4));
    EXPECT_LT(banner.red(), 0x50);
    EXPECT_GT(banner.blue(), 0x80);
    const QColor page = pixel(F->Step1Panel->geometry().bottomRight() - QPoint(4, 4));
    EXPECT_EQ(page, QColor(Qt::white));
    EXPECT_EQ(F->lblVersion->text(), "You are running version 1.0.0.0");
    D.Screenshot(QStringLiteral("tutorial_page1"));

    D.Next();
    EXPECT_TRUE(F->Step2Panel->isVisible());
    EXPECT_FALSE(F->BackBtn->isHidden());
    EXPECT_FALSE(F->ProgressBar->isHidden());
    // A tip's heading in its blue: some pixel of the heading's text has it.
    {
        const QImage shot = F->grab().toImage();
        // The picture is of the whole window, so the label's corner has to be turned from its own
        // coordinates into those of the form before its pixels are read.
        const QRect heading(F->lblTipListCaption->mapTo(F, QPoint(0, 0)), F->lblTipListCaption->size());
        bool blue = false;
        for (int y = heading.top(); y <= heading.bottom() && !blue; ++y)
            for (int x = heading.left(); x <= heading.right() && !blue; ++x) {
                // Smoothed letters blend with the background at their edges, so each channel may
                // be off by up to 23, and one matching pixel within the heading is enough.
                const QColor c = shot.pixelColor(x, y);
                blue = std::abs(c.red() - 0x24) < 24 && std::abs(c.green() - 0x78) < 24 &&
                       std::abs(c.blue() - 0xBE) < 24;
            }
        EXPECT_TRUE(blue);
    }
    D.Screenshot(QStringLiteral("tutorial_page2"));
    D.Next();
    EXPECT_TRUE(F->lblTip3->text().contains(ProgramFilePath())) << F->lblTip3->text().toStdString();
    D.Screenshot(QStringLiteral("tutorial_page3"));
    D.Next();
    EXPECT_TRUE(F->Step4Panel->isVisible());
    EXPECT_EQ(F->edtEmail->text(), L.Misc[43]);
    // Grey marks the text in the box as the prompt and not as an address someone has typed.
    EXPECT_EQ(F->edtEmail->palette().color(QPalette::Text), QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(F->rdNewsletter->isChecked());
    EXPECT_FALSE(F->rdAllEmails->isChecked());
    D.Screenshot(QStringLiteral("tutorial_page4"));
    // Back one page and forward again.
    D.Back();
    EXPECT_TRUE(F->Step3Panel->isVisible());
    D.Next();
    EXPECT_TRUE(F->Step4Panel->isVisible());

    // The pages the sequence never shows: 5 (Next from 4 hands over) put up alone, 6, 7 and 0 as a step
    // would.
    for (int i = 0; i < 8; ++i) F->Page(i)->setVisible(i == 5);
    // This page goes up without UpdateStep: the loop has made it the one visible page, and the
    // index is set before SetupFormSize is called, so that the size is worked out with the step
    // already in place.
    F->FStepIndex = 5;
    F->SetupFormSize();
    D.Settle(50);
    EXPECT_TRUE(F->rdGUIsimple->isChecked());
    D.Screenshot(QStringLiteral("tutorial_page5"));
    // Page 0 comes last because the checks after the loop need it up: it has no banner, its panel
    // starts at the window's corner, and a click on its picture leads on to page 1.
    for (const int index : {6, 7, 0}) {
        F->FStepIndex = index;
        F->UpdateStep();
        D.Settle(50);
        EXPECT_TRUE(F->Page(index)->isVisible());
        D.Screenshot(QStringLiteral("tutorial_page%1").arg(index));
    }
    EXPECT_TRUE(F->TopImage->isHidden()) << "page 0 has no banner";
    EXPECT_EQ(F->Step0Panel->pos(), QPoint(0, 0));
    // The picture acts as Next.
    D.Click(F->Step0Image, F->Step0Image->rect().center());
    EXPECT_EQ(F->FStepIndex, 1);
    EXPECT_TRUE(F->Step1Panel->isVisible());
}

}  // namespace
