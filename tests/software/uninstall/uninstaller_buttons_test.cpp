// The tables of the uninstaller's button driving: the kind and score of a
// caption with and without the wizard's words, the word matching, the
// restart answers, and the reading of a window's texts and progress bar.
#include "platform/clock.h"
#include "support/windows/test_windows.h"
#include "uninstall_support.h"

namespace {

struct TScoreCase {
    const char* Caption;
    int Score;
    TButtonType Type;
    TMatchType Match;
};

void ExpectScores(const TAppUninstaller& U, const std::vector<TScoreCase>& Cases, const char* Words) {
    for (const TScoreCase& c : Cases) {
        const QString caption = QString::fromUtf8(c.Caption);
        TMatchType match = mtVeryLoose;
        EXPECT_EQ(U.GetButtonType(caption, match), c.Type) << Words << ": " << c.Caption;
        EXPECT_EQ(match, c.Match) << Words << ": " << c.Caption;
        EXPECT_EQ(U.GetButtonValue(caption, false), c.Score) << Words << ": " << c.Caption;
        EXPECT_EQ(U.GetButtonValue(caption, true), -c.Score) << Words << ": " << c.Caption;
    }
}

}  // namespace

TEST(UninstallerButtonScores, NsisCaptionsAfterTheWizardsWords) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    u.AddWizardButtonWords(EnglishWizardWords());
    ExpectScores(u,
                 {
                     {"&Next >", 1300, btNext, mtExact},
                     {"< &Back", -4, btNotInteresting, mtNone},
                     {"&Uninstall", 1300, btNext, mtExact},  // the wizard's "Uninstall" is a next word
                     {"Cancel", 5, btCancel, mtExact},
                     {"&Finish", 255, btFinish, mtExact},
                     {"Show &details", -4, btNotInteresting, mtNone},
                     {"&Close", 50, btClose, mtExact},
                     {"&Yes", 1300, btNext, mtExact},
                     {"&No", 5, btCancel, mtExact},
                     {"OK", 1300, btNext, mtExact},
                 },
                 "wizard's words");
}

TEST(UninstallerButtonScores, EdgeCasesOfTheBuiltInWords) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    ExpectScores(
        u,
        {
            // "&" before the first letter and " >" after: the filtered caption is "next".
            {"&Next >", 1300, btNext, mtExact},
            {"Yes I want it", 780, btNext, mtLoose},
            {"Yes I really want it gone", 260, btNext, mtVeryLoose},  // six words
            {"Book", 260, btNext, mtVeryLoose},                       // "ok" inside a word
            {"&Uninstall", 255, btFinish, mtExact},                   // without the wizard's next word
            {"Done", 50, btClose, mtExact},
            {"Abort", 5, btCancel, mtExact},
            {"< Back", -4, btNotInteresting, mtNone},
            {"Go install >", 11, btNotInteresting, mtNone},
            {"Show details", -4, btNotInteresting, mtNone},
            {"Cancel", -4, btNotInteresting,
             mtNone},  // "cancel" is only the wizard's word
                       // Without its blank "more info" holds "ei", a no word: typed, it never gets the -5.
            {" /More info\\ ", 1, btCancel, mtVeryLoose},
            {"Remove...", -4, btNotInteresting, mtNone},
            {"Help", 1, btNotInteresting, mtNone},
            {"", 1, btNotInteresting, mtNone},
        },
        "built-in words");
}

// The lists are searched in turn and a later list's match replaces an
// earlier one unless that was exact.
TEST(UninstallerButtonScores, ALaterListReplacesAnInexactMatch) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    ExpectScores(u,
                 {
                     {"Kyllä", 1300, btNext, mtExact},
                     {"&Valmis", 50, btClose, mtExact},
                     // "ok" inside "Book" is next (very loose); "no" inside "nomad" replaces it.
                     {"Book nomad", 1, btCancel, mtVeryLoose},
                     // "Start" is a loose next match, the word "no" a loose no match after it.
                     {"Start over ... no", 3, btCancel, mtLoose},
                 },
                 "lists in turn");
}

TEST(UninstallerButtonScores, WordMatchAndMatchValues) {
    const struct {
        const char* Text;
        const char* Word;
        bool Match;
    } cases[] = {
        {"", "yes", false},          {"yes", "", false},           {"Yes I am sure", "yes", true},
        {"  yes  ", "YES", true},    {"a b c d yes", "yes", true}, {"a b c d e yes", "yes", false},
        {"yesterday", "yes", false}, {"yes,", "yes", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordMatch(QString::fromUtf8(c.Text), QString::fromUtf8(c.Word)), c.Match) << c.Text;
    EXPECT_EQ(GetMatchTypeValue(mtNone), 0);
    EXPECT_EQ(GetMatchTypeValue(mtExact), 5);
    EXPECT_EQ(GetMatchTypeValue(mtLoose), 3);
    EXPECT_EQ(GetMatchTypeValue(mtVeryLoose), 1);
    EXPECT_EQ(TrimmedCaption(QStringLiteral(" \\&Show details/ ")), QStringLiteral("Show details"));
}

TEST(UninstallerRestartAnswers, CaptionsThatRestartAndCaptionsThatPostpone) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    u.AddLocalizedRebootString(QStringLiteral("Neustart"));
    const struct {
        const char* Caption;
        bool RestartNow;
        bool Postpones;
    } cases[] = {
        {"Reboot now", true, false},
        {"Yes, restart the computer now", true, false},
        {"&Restart", true, false},
        {"Neustart jetzt", true, false},
        {"I want to manually reboot later", false, true},
        {"No, I will restart the computer later", false, true},
        {"Do not restart", false, true},
        {"&Next >", false, false},
        {"&Finish", false, false},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.Caption);
        EXPECT_EQ(IsRestartNowCaption(caption, u.RebootStrings()), c.RestartNow) << c.Caption;
        EXPECT_EQ(IsPostponingCaption(caption, u.RebootStrings()), c.Postpones) << c.Caption;
        // A restart-now caption is refused in every window; a yes-type one only where the window asks.
        EXPECT_EQ(u.IsRestartNowAnswer(caption, false), c.RestartNow) << c.Caption;
    }
    const struct {
        const char* Caption;
        bool Refused;
    } asked[] = {{"&Yes", true},      {"OK", true},
                 {"&Finish", true},   {"&Close", true},
                 {"&No", false},      {"< &Back", false},
                 {"Cancel", false},   {"I want to manually reboot later", false},
                 {"Reboot now", true}};
    for (const auto& c : asked)
        EXPECT_EQ(u.IsRestartNowAnswer(QString::fromUtf8(c.Caption), true), c.Refused) << c.Caption;
}

TEST(UninstallerRestartAnswers, TextsThatAskToRestartNow) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    const struct {
        const char* Texts;
        bool Asks;
    } cases[] = {
        {"to complete the uninstallation, your computer must be restarted. would you like to restart "
         "now?;yes;no;",
         true},
        {"the computer must be restarted. click yes to restart now or no to restart later.;", true},
        {"do you want to reboot your computer?;", true},
        {"acmenote will be uninstalled. you may need to restart your computer afterwards. click uninstall to "
         "start the uninstallation.;< back;uninstall;cancel;",
         false},
        {"reboot now;i want to manually reboot later;", true},
        {"acmenote has been uninstalled. are you sure?;", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextsAskToRestartNow(QString::fromUtf8(c.Texts), u.RebootStrings()), c.Asks) << c.Texts;
}

// Texts: buttons and statics only, each lower-cased without "&" and followed
// by ";", the 0x80 bit skipped, hidden ones counted, line breaks made blanks.
TEST(UninstallerWindowReading, TextsOfAWindow) {
    TUninstallRun r;
    r.Open();
    const HWND window = BuildTestDialog(
        4242, QStringLiteral("AcmeNote Uninstall"),
        {
            {TTestControlKind::Static, QStringLiteral("Welcome to &AcmeNote")},
            {TTestControlKind::Static, QStringLiteral("No prefix"), 0x80},
            {TTestControlKind::Static, QStringLiteral("Nullsoft Install System v3.08"), 0, true, true},
            {TTestControlKind::Static, QStringLiteral("  Line one\r\nLine two\r\n\r\nLine four  ")},
            {TTestControlKind::Edit, QStringLiteral("C:\\Program Files\\AcmeNote\\")},
            {TTestControlKind::Static, QStringLiteral("   ")},
            {TTestControlKind::DefButton, QStringLiteral("&Next >")},
            {TTestControlKind::Button, QStringLiteral("Cancel"), 0, false, true},
            {TTestControlKind::Static, QStringLiteral("Own class"), 0, false, false,
             QStringLiteral("TNewStaticText")},
            {TTestControlKind::Static, QStringLiteral("Other class"), 0, false, false,
             QStringLiteral("RichEdit20W")},
        });
    ASSERT_NE(window, 0u);
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(window),
              QStringLiteral("welcome to acmenote;nullsoft install system v3.08;line one  line two    line "
                             "four;next >;cancel;own class;")
                  .replace(QStringLiteral("  "), QStringLiteral(" ")));
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(window).count(u';'), 6);
    EXPECT_EQ(TAppUninstaller::ReadWindowCaption(window), QStringLiteral("AcmeNote Uninstall"));
    EXPECT_EQ(TAppUninstaller::ReadWindowClassName(window), QStringLiteral("#32770"));
    // The buttons are the enabled, visible ones, their captions without "&".
    TAppUninstaller::ReadWindowButtons(window);
    ASSERT_EQ(IAU_Global_ButtonList.Count(), 1);
    EXPECT_EQ(IAU_Global_ButtonList.get(0), QStringLiteral("Next >"));
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(0), QString());
    EXPECT_TRUE(DestroyTestWindow(window));
    EXPECT_EQ(TAppUninstaller::ReadWindowTexts(window), QString());
    TAppUninstaller::ReadWindowButtons(window);
    EXPECT_EQ(IAU_Global_ButtonList.Count(), 0);
}

TEST(UninstallerWindowReading, RadioButtonsAreTheButtonsThatSayTheyAreRadios) {
    TUninstallRun r;
    r.Open();
    const HWND window = BuildTestDialog(4242, QStringLiteral("Restart"),
                                        {
                                            {TTestControlKind::Radio, QStringLiteral("Reboot &now")},
                                            {TTestControlKind::Radio, QStringLiteral("Reboot later")},
                                            {TTestControlKind::CheckBox, QStringLiteral("Keep settings")},
                                            {TTestControlKind::DefButton, QStringLiteral("&Finish")},
                                        });
    TAppUninstaller::ReadWindowButtons(window);
    EXPECT_EQ(IAU_Global_ButtonList.Count(), 4);
    TAppUninstaller::ReadWindowRadioButtons(window);
    ASSERT_EQ(IAU_Global_RadioButtonList.Count(), 2);
    EXPECT_EQ(IAU_Global_RadioButtonList.get(0), QStringLiteral("Reboot later"));
    EXPECT_EQ(IAU_Global_RadioButtonList.get(1), QStringLiteral("Reboot now"));
    DestroyTestWindow(window);
}

TEST(UninstallerWindowReading, ProgressIsRoundedAndAnEmptyRangeIsNone) {
    TUninstallRun r;
    r.Open();
    const struct {
        int Low, High, Position;
        int Percent;
    } cases[] = {
        {0, 3, 1, 33},          {0, 3, 2, 67},  {0, 8, 1, 13}, {10, 20, 15, 50},
        {0, 30000, 30000, 100}, {0, 100, 0, 0}, {5, 5, 5, -1}, {-10, 10, 0, 50},
    };
    for (const auto& c : cases) {
        TTestControl bar{TTestControlKind::Progress};
        bar.RangeLow = c.Low;
        bar.RangeHigh = c.High;
        bar.Position = c.Position;
        const HWND window = BuildTestDialog(4242, QStringLiteral("Progress"), {bar});
        EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(window), c.Percent)
            << c.Low << ".." << c.High << " at " << c.Position;
        DestroyTestWindow(window);
    }
    // A bar whose range is empty is passed over for the next one; a progress bar by class name counts too.
    TTestControl empty{TTestControlKind::Progress}, good{TTestControlKind::Progress};
    empty.RangeLow = empty.RangeHigh = 7;
    good.RangeHigh = 4;
    good.Position = 3;
    good.ClassName = QStringLiteral("TNewProgressBar");
    const HWND window = BuildTestDialog(4242, QStringLiteral("Progress"), {empty, good});
    EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(window), 75);
    EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(0), -1);
    const HWND none = BuildTestDialog(4242, QStringLiteral("None"), {{TTestControlKind::Static, "Hi"}});
    EXPECT_EQ(TAppUninstaller::ReadWindowProgressBarValue(none), -1);
}

// Windows of ten thousand children or of huge captions are read in bounds:
// a walk looks at a thousand children, the texts kept are capped and still
// counted, a button's caption is cut.
TEST(UninstallerWindowReading, CrowdedAndHugeWindowsAreReadInBounds) {
    TUninstallRun r;
    TAppUninstaller& u = r.Open();
    const HWND crowded = BuildCrowdedDialog(4242, QStringLiteral("Crowded"), 10000, 20);
    const QString texts = TAppUninstaller::ReadWindowTexts(crowded);
    EXPECT_EQ(texts.count(u';'), TWindowReadLimits::MaxChildren);
    TAppUninstaller::ReadWindowButtons(crowded);
    EXPECT_LE(IAU_Global_ButtonList.Count(), TWindowReadLimits::MaxChildren / 3 + 1);
    EXPECT_GT(IAU_Global_ButtonList.Count(), 100);

    const HWND huge = BuildCrowdedDialog(4242, QStringLiteral("Huge"), 30, 65536);
    const QString hugeTexts = TAppUninstaller::ReadWindowTexts(huge);
    EXPECT_LE(hugeTexts.size(), TWindowReadLimits::MaxTexts + 30);
    EXPECT_EQ(hugeTexts.count(u';'), 30);
    TAppUninstaller::ReadWindowButtons(huge);
    ASSERT_EQ(IAU_Global_ButtonList.Count(), 10);
    for (int i = 0; i < IAU_Global_ButtonList.Count(); ++i)
        EXPECT_LE(IAU_Global_ButtonList.get(i).size(), TWindowReadLimits::MaxButtonCaption);
    // Scoring and the restart checks of such a window end too, and nothing is pressed in a window
    // that belongs to no program.
    EXPECT_TRUE(u.IsWindowRebootRelated(huge));
    EXPECT_FALSE(u.AsksToRestartNow(huge));
    const DWORD before = GetTickCount();
    u.ClickInterestingButton_Method1(huge);
    EXPECT_LT(GetTickCount() - before, 120000u);
}
