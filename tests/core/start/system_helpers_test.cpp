/*
 * Tests the helpers that the program's windows share: identifiers, word lists, window lookup,
 * captions, privileges, downloads, layout, clicks and overlays. Many tests walk a table of
 * labelled rows and compare the helper's result with the values in the row. Helpers take part of
 * their input from globals such as Tools, GlobalVars, Product and Env, so these are filled before
 * the call, on an opened fixture machine where settings or privileges matter. Downloads talk to a
 * local server that plays scripted replies, while shell starts, opened addresses, message boxes
 * and session ends are recorded and read back. The last group installs the helpers as hooks on the
 * window actions and drives them by showing windows and pressing keys.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include "components/form_overlay.h"
#include "core/default_form_actions.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "foundation/fast_string_list.h"
#include "platform/exit_windows.h"
#include "platform/internet.h"
#include "platform/privileges.h"
#include "platform/shell_execute.h"
#include "support/local_http_server.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

TEST(SystemHelpers, SessionIdsAreFiftyLettersInBrackets) {
    // The allowed letters are the 26 small ones and 24 capitals, without S and Z. That the
    // alphabet and the identifier both have 50 letters does not mean that each letter occurs once;
    // the test asks only for membership.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRTUVWXY");
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        const QString id = GenerateSessionID();
        // 50 letters and two brackets. A wrong length ends the test, as the lines below rely on
        // these positions.
        ASSERT_EQ(id.size(), 52) << id.toStdString();
        EXPECT_TRUE(id.startsWith(u'[') && id.endsWith(u']')) << id.toStdString();
        for (QChar c : id.mid(1, 50)) EXPECT_TRUE(letters.contains(c)) << id.toStdString();
        EXPECT_FALSE(ids.contains(id)) << "each call gives a new identifier";
        ids << id;
    }
}

// The switches add separate groups of words to a list that may already hold some. The group sizes
// are 18, 6, 35 and 13, and all four together give 72, so no word belongs to two groups.
TEST(SystemHelpers, SafetyWordsByGroup) {
    struct {
        const char* Label;
        QStringList Start;
        bool Antivirus, Firewall, Servers, Backups;
        // The size of the finished list, with the words from Start included.
        int Count;
        const char* Present;
    } rows[] = {
        {"servers only", {}, false, false, true, false, 18, "BizTalk"},
        {"servers with the word already there",
         {QStringLiteral("biztalk")},
         false,
         false,
         true,
         false,
         18,
         "biztalk"},
        {"firewall", {}, false, true, false, false, 6, "ZoneAlarm"},
        {"antivirus", {}, true, false, false, false, 35, "Spybot"},
        {"backups", {}, false, false, false, true, 13, "Carbonite"},
        {"no switch: sorted and without repeats",
         {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")},
         false,
         false,
         false,
         false,
         2,
         "b"},
        {"all four", {}, true, true, true, true, 72, "Internet Security"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        TFastStringList list;
        list.AddStrings(row.Start);
        AddAdditionalSafetyIgnoreWords(list, row.Antivirus, row.Firewall, row.Servers, row.Backups);
        EXPECT_EQ(list.Count(), row.Count);
        // Counts matches without regard to case, so a word present in two spellings gives 2 and
        // fails.
        int found = 0;
        for (int i = 0; i < list.Count(); ++i)
            if (list[i].compare(QLatin1String(row.Present), Qt::CaseInsensitive) == 0) ++found;
        EXPECT_EQ(found, 1);
        // Sorting a copy must change nothing if the helper left the list in order.
        TFastStringList sorted;
        sorted.Assign(list);
        sorted.Sort();
        EXPECT_EQ(list.Text(), sorted.Text()) << "sorted";
    }
}

// GetForm climbs from a parent and from an owner until one of the two chains reaches a window. The
// rows cover either chain alone, both together and neither.
TEST(SystemHelpers, TheWindowOfAComponent) {
    TTestXForm form(QStringLiteral("OwnerForm"));
    auto* panel = new QWidget(form.Content);
    auto* inner = new QLabel(panel);
    // A timer is no widget, so it has no parent control; its window can be reached through the
    // owner alone.
    auto* timer = new QTimer(&form);
    QWidget loose;  // a panel outside every window
    auto* looseChild = new QLabel(&loose);
    QObject stray;
    TTestXForm other(QStringLiteral("OtherForm"));

    struct {
        const char* Label;
        QWidget* Parent;
        QObject* Owner;
        QWidget* Expected;
    } rows[] = {
        {"a control deep in a window", inner, inner, &form},
        {"the window itself", &form, &form, &form},
        {"a component that is no control", nullptr, timer, &form},
        {"a broken parent chain with a window as owner", looseChild, &form, &form},
        {"the parent chain wins at the same step", &other, &form, &other},
        {"neither chain reaches a window", looseChild, &stray, nullptr},
        {"nothing", nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) EXPECT_EQ(GetForm(row.Parent, row.Owner), row.Expected) << row.Label;
    // The form with one argument must work for controls and for other components alike, and accept
    // null.
    EXPECT_EQ(GetForm(inner), &form);
    EXPECT_EQ(GetForm(timer), &form);
    EXPECT_EQ(GetForm(looseChild), nullptr);
    EXPECT_EQ(GetForm(nullptr), nullptr);
}

// A panel becomes a candidate by its own name together with the name of a child; among the
// candidates the one with the smallest height is returned along with its bar.
TEST(SystemHelpers, TheProgressPanelOfAWindow) {
    TTestXForm form(QStringLiteral("WorkForm"));
    // Builds a panel holding one progress bar. Both belong to the form's content, so the form
    // deletes them.
    auto panel = [&](const char* Name, int Height, const char* BarName) {
        auto* p = new QWidget(form.Content);
        p->setObjectName(QLatin1String(Name));
        p->resize(200, Height);
        auto* bar = new QProgressBar(p);
        bar->setObjectName(QLatin1String(BarName));
        return std::make_pair(p, bar);
    };
    // Without a candidate both pointers are null, which callers have to expect.
    TWorkingPanel none = GetWorkingPanel(&form);
    EXPECT_EQ(none.Panel, nullptr);
    EXPECT_EQ(none.ProgressBar, nullptr);

    // Heights 40, 30 and 20: the first panel created is not the right one, and neither is the
    // smallest, as its bar's name rules it out. The answer is the one of 30, whose name merely
    // contains the expected text.
    const auto tall = panel("WorkingAbortPanel", 40, "ProgressBar");
    const auto low = panel("xWorkingAbortPanel2", 30, "ProgressBar1");
    const auto lowest = panel("WorkingAbortPanel3", 20, "ProgressBar6");
    Q_UNUSED(tall);
    Q_UNUSED(lowest);
    TWorkingPanel found = GetWorkingPanel(&form);
    EXPECT_EQ(found.Panel, low.first) << "the lowest candidate; ProgressBar6 makes no candidate";
    EXPECT_EQ(found.ProgressBar, low.second);

    // A candidate by its child's name that holds no progress bar gives neither.
    TTestXForm empty(QStringLiteral("EmptyForm"));
    // The names fit, but the child is a label. Returning the panel without a bar would leave the
    // caller with half a result, so both pointers must be null.
    auto* fake = new QWidget(empty.Content);
    fake->setObjectName(QStringLiteral("WorkingAbortPanel"));
    (new QLabel(fake))->setObjectName(QStringLiteral("ProgressBar"));
    found = GetWorkingPanel(&empty);
    EXPECT_EQ(found.Panel, nullptr);
    EXPECT_EQ(found.ProgressBar, nullptr);
    EXPECT_EQ(GetWorkingPanel(nullptr).Panel, nullptr);
}

// Drives come from two sources, the settings and the global ignore list, and the result joins
// them. The list is built anew by each call, so a change in either source shows up in the next
// one.
TEST(SystemHelpers, IgnoredDrivesBySettingAndIgnoreList) {
    TMessageFixture f;
    // The settings manager below works in this folder of the fixture machine, so the folder is
    // laid out before Open.
    f.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
    f.Core.Open();
    Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
    GlobalVars.GlobalIgnoreListEM = std::make_unique<TIgnoreList>(false);

    std::unique_ptr<TFastStringList> drives = GetIgnoredDrives2();
    EXPECT_EQ(drives->Count(), 0) << "every setting missing, an empty ignore list";

    // False under a drive letter means that the drive is not cached and therefore ignored. The
    // bare letter "d" comes back as the root path "d:\".
    Tools.Settings->AddData(QStringLiteral("FileCache"), QStringLiteral("CachedDrives"), QStringLiteral("d"),
                            false);
    drives = GetIgnoredDrives2();
    ASSERT_EQ(drives->Count(), 1);
    EXPECT_EQ((*drives)[0], QStringLiteral("d:\\"));

    GlobalVars.GlobalIgnoreListEM->AddData(QStringLiteral("x:\\"), false);
    drives = GetIgnoredDrives2();
    // The drive from the ignore list follows the one from the settings, one per line.
    EXPECT_EQ(drives->Text(), QStringLiteral("d:\\\r\nx:\\\r\n"));
}

// Three forms of text: codes from the registry layer marked HX, system codes with the system's own
// sentence, and unknown codes with the bare number. The number is part of the text in each of
// them.
TEST(SystemHelpers, ErrorTexts) {
    struct {
        int Code;
        const char* Text;
    } rows[] = {
        {-5000, "Access denied or invalid key (HX) (Error code: -5000)"},
        {-5001, "Access denied or invalid entry (HX) (Error code: -5001)"},
        {-5002, "Unknown error (HX) (Error code: -5002)"},
        {5, "Access is denied. (Error code: 5)"},
        {193, "%1 is not a valid Win32 application. (Error code: 193)"},
        {1300, "Not all privileges or groups referenced are assigned to the caller. (Error code: 1300)"},
        {987654, "Error code 987654"},
        {-1, "Error code -1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WinAPIErrorCodeToErrorMessage(row.Code), QString::fromLatin1(row.Text)) << row.Code;
}

class CaptionTest : public testing::Test {
protected:
    // Describes a 64-bit Windows 7, whose tag is [W7-x64]. The version test calls this again for
    // each row, so it must work when repeated.
    void SetUp() override {
        Product.Name = QStringLiteral("Vexlo");
        Product.FullName = QStringLiteral("Vexlo [2.1.0.7]");
        Env.Information.Windows.Win7 = true;
        Env.Information.Windows.Win64bit = true;
    }
    TCoreFixture Core;
};

// The result is the product name, the tag, a dash and the text. A product name or full name
// already leading the text is removed first, without regard to case, so that it does not appear
// twice.
TEST_F(CaptionTest, TheCaptionCarriesTheProductAndTheWindowsTag) {
    struct {
        const char* Label;
        const char* Name;
        const char* Before;
        const char* Text;
        const char* After;
    } rows[] = {
        {"a plain text", "F", "x", "Registry cleaner", "Vexlo [W7-x64] - Registry cleaner"},
        {"trimmed", "F", "x", "  Settings  ", "Vexlo [W7-x64] - Settings"},
        {"the product name and a dash", "F", "x", "Vexlo - Update  - now", "Vexlo [W7-x64] - Update  - now"},
        {"the full name and a dash", "F", "x", "vexlo [2.1.0.7] -  Wizard", "Vexlo [W7-x64] - Wizard"},
        {"no text", "F", "x", "", "Vexlo [W7-x64]"},
        {"&& shows &", "F", "x", "Tips && tricks", "Vexlo [W7-x64] - Tips & tricks"},
        {"a caption holding the tag stays", "F", "Vexlo [W7-x64] - Old", "New", "Vexlo [W7-x64] - Old"},
        {"NillForm stays", "nillform", "x", "New", "x"},
        {"FTagDialog stays", "FTagDialog", "x", "New", "x"},
    };
    for (const auto& row : rows) {
        QWidget form;
        form.setObjectName(QLatin1String(row.Name));
        form.setWindowTitle(QString::fromLatin1(row.Before));
        SetFormCaption(&form, QString::fromLatin1(row.Text));
        EXPECT_EQ(form.windowTitle(), QString::fromLatin1(row.After)) << row.Label;
    }
    // Again with the caption it produced: unchanged.
    QWidget form;
    // The caption now holds a single ampersand. Passing it in again must neither drop that
    // character nor put the product name in front a second time.
    SetFormCaption(&form, QStringLiteral("Tips && tricks"));
    const QString once = form.windowTitle();
    SetFormCaption(&form, once);
    EXPECT_EQ(form.windowTitle(), once);
    // There is nothing to compare; the call just has to return.
    SetFormCaption(nullptr, QStringLiteral("no window"));
}

// The tag is a version name in brackets, with "-x64" added on 64-bit systems. A machine with
// neither flag gives empty brackets.
TEST_F(CaptionTest, TheWindowsTagByVersion) {
    struct {
        const char* Label;
        // Changes the Windows 7 data that SetUp has filled in. Rows that assign a new TWindowsInfo
        // drop those flags first; the others add to them.
        std::function<void(TWindowsInfo&)> Set;
        const char* Tag;
    } rows[] = {
        {"64-bit Windows 7", [](TWindowsInfo&) {}, "[W7-x64]"},
        {"32-bit, no flag", [](TWindowsInfo& w) { w = TWindowsInfo(); }, "[]"},
        {"NT 4 reads as W2k", [](TWindowsInfo& w) { w = TWindowsInfo(), w.WinNT4 = true; }, "[W2k]"},
        {"the first flag wins", [](TWindowsInfo& w) { w.WinXP = true; }, "[XP-x64]"},
        {"Vista", [](TWindowsInfo& w) { w = TWindowsInfo(), w.WinVista = true; }, "[Vista]"},
        {"8", [](TWindowsInfo& w) { w = TWindowsInfo(), w.Win8 = true, w.Win64bit = true; }, "[W8-x64]"},
    };
    for (const auto& row : rows) {
        // Clears the flags of the previous row. SetUp turns on just two of them and would leave,
        // for example, WinXP set.
        Env.Information.Windows = TWindowsInfo();
        SetUp();
        row.Set(Env.Information.Windows);
        EXPECT_EQ(WindowsCaptionTag(), QString::fromLatin1(row.Tag)) << row.Label;
    }
}

// Each row first enables the privilege directly, then drops it again and lets MyExitWindows obtain
// it on its own. A token that lacks the privilege makes both fail.
TEST(SystemHelpers, PrivilegesAndTheEndOfTheSession) {
    struct {
        const char* Label;
        bool Held;
        bool Set;
        bool Restarted;
    } rows[] = {
        {"the privilege held", true, true, true},
        {"the privilege not held", false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        ResetTokenPrivileges();
        // Journal and message box are shared by the rows, so they are emptied before the counts
        // below can be exact.
        ClearSessionEndJournal();
        TestMessageBox().Clear();
        TMachineFixture m;
        // Of the three privileges only the last, the one for shutting down, varies by row.
        m.Windows7().Privileges(true, true, row.Held);
        m.Open();
        EXPECT_EQ(NTSetPrivilege(QStringLiteral("SeShutdownPrivilege"), true), row.Set);
        EXPECT_EQ(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")), row.Set);
        // Takes back what the direct call enabled; otherwise the restart could succeed without
        // asking for the privilege itself.
        ResetTokenPrivileges();
        EXPECT_EQ(MyExitWindows(6), row.Restarted);
        const std::vector<TSessionEnd> journal = SessionEndJournal();
        // A refused attempt is recorded too, with Granted false, so the journal has one entry in
        // either row.
        ASSERT_EQ(journal.size(), 1u);
        // The flags must arrive unchanged, with no reason code added.
        EXPECT_EQ(journal[0].Flags, 6u);
        EXPECT_EQ(journal[0].Reason, 0u);
        EXPECT_EQ(journal[0].Granted, row.Restarted);
        EXPECT_EQ(TestMessageBox().Shown().size(), row.Restarted ? 1u : 0u)
            << "the user sees a granted restart";
    }
    TMachineFixture m;
    m.Open();
    // Disabling is a success of its own, and an unknown privilege name gives false instead of a
    // silent success.
    EXPECT_TRUE(NTSetPrivilege(QStringLiteral("SeBackupPrivilege"), false)) << "disabling a held one";
    EXPECT_FALSE(NTSetPrivilege(QStringLiteral("SeNoSuchPrivilege"), true));
}

// On a platform outside the NT family there are no privileges to ask for, so the call reports
// success although the token holds none. The second check shows that it did not touch the token.
TEST(SystemHelpers, PrivilegesOutsideTheNtFamilyAreNotTouched) {
    TMachineFixture m;
    m.Windows7().Privileges(false, false, false).Facts([](TMachineFacts& F) { F.PlatformId = 1; });
    m.Open();
    EXPECT_TRUE(NTSetPrivilege(QStringLiteral("SeShutdownPrivilege"), true));
    EXPECT_FALSE(PrivilegeEnabled(QStringLiteral("SeShutdownPrivilege")));
}

TEST(SystemHelpers, DownloadsWithoutCache) {
    TLocalHttpServer server;
    // A zero byte, and a three-byte UTF-8 character across the first 1,024-byte edge.
    QByteArray body(1023, 'a');
    body += "\xE2\x82\xAC";  // the euro sign
    // The length is given because a plain literal would end at the zero byte and lose the "c".
    body += QByteArray("b\0c", 3);
    body += "\xC3\xA4nd";
    // The 1,033 bytes of the body become 1,030 characters: the euro sign shrinks from three to
    // one, the umlaut from two to one.
    const QString expected = QString(1023, u'a') + QChar(0x20AC) + QStringLiteral("b") + QChar(0) +
                             QStringLiteral("c") + QChar(0xE4) + QStringLiteral("nd");
    server.Script({TScriptedReply::Ok(body)});
    // An old value shows whether the download replaces the text or appends to it.
    QString text = QStringLiteral("old");
    ASSERT_TRUE(DownloadURL_NOCache(server.Url(QStringLiteral("/lang/German.lng")), text));
    EXPECT_EQ(text, expected);
    const std::vector<TRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/lang/German.lng");
    // The server's record proves what was sent: the agent name and the header that asks caches on
    // the way not to answer.
    EXPECT_EQ(requests[0].Header("User-Agent"), "MyApp");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");

    QByteArray bytes;
    // The script is not renewed; the server must give the same reply to a second request. The
    // bytes form returns the body without decoding.
    EXPECT_TRUE(DownloadURL_NOCache(server.Url(QStringLiteral("/again")), bytes));
    EXPECT_EQ(bytes, body) << "the bytes form";

    // The bytes FC and DF do not form valid UTF-8 here, so the whole text is read in the ANSI code
    // page, where they are two German letters.
    server.Script({TScriptedReply::Ok("Gr\xFC\xDF Gott")});
    EXPECT_TRUE(DownloadURL_NOCache(server.Url(QStringLiteral("/ansi")), text));
    EXPECT_EQ(text, QStringLiteral("Gr\u00FC\u00DF Gott")) << "not UTF-8: the ANSI code page";

    // The redirect has a body of its own. The text must come from the second reply, not from
    // "elsewhere".
    TScriptedReply moved = TScriptedReply::WithStatus(301, "Moved Permanently", "elsewhere");
    moved.Headers = {{"Location", "/lang/new/German.lng"}};
    server.Script({moved, TScriptedReply::Ok("moved")});
    EXPECT_TRUE(DownloadURL_NOCache(server.Url(QStringLiteral("/lang/German.lng")), text));
    EXPECT_EQ(text, QStringLiteral("moved")) << "a redirect on the same server is followed";
}

// On failure both forms of the download return false and empty the output, so a caller can neither
// keep an old value nor take a partial one for the whole. Failures of the reply, the connection,
// the address and the size are covered.
TEST(SystemHelpers, FailedDownloadsGiveFalseAndNothing) {
    TLocalHttpServer server;
    // The head promises 4,000 bytes, but the connection ends after 2,500.
    TScriptedReply cut = TScriptedReply::Ok(QByteArray(4000, 'x'));
    cut.CutAfter = 2500;
    TScriptedReply closed;
    closed.CloseWithoutReply = true;
    const TScriptedReply hold = TScriptedReply::Held();
    // Here the body itself is sent in full, yet its 100 bytes fall short of the announced 150.
    // Without comparing the length this would look like a success.
    TScriptedReply longer = TScriptedReply::Ok(QByteArray(100, 'y'));
    longer.Headers = {{"Content-Length", "150"}};
    longer.CutAfter = 100;
    // Following this would read a local file, so a redirect may not leave the web addresses.
    TScriptedReply toFile = TScriptedReply::WithStatus(302, "Found", "");
    toFile.Headers = {{"Location", "file:///etc/passwd"}};
    TScriptedReply notHttp;
    notHttp.Raw = "hello there\r\n\r\n";
    const quint16 closedPort = TLocalHttpServer::ClosedPort();

    struct {
        const char* Label;
        std::vector<TScriptedReply> Script;
        QString Url;
    } rows[] = {
        {"404",
         {TScriptedReply::WithStatus(404, "Not Found", "<html>missing</html>")},
         server.Url(QStringLiteral("/missing"))},
        {"500",
         {TScriptedReply::WithStatus(500, "Internal Server Error", "oops")},
         server.Url(QStringLiteral("/e"))},
        {"a body cut off", {cut}, server.Url(QStringLiteral("/cut"))},
        {"a short body", {longer}, server.Url(QStringLiteral("/short"))},
        {"no answer at all", {closed}, server.Url(QStringLiteral("/closed"))},
        {"a closed port", {}, QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)},
        {"a bad address", {}, QStringLiteral("http://")},
        {"not an address", {}, QStringLiteral("German.lng")},
        {"over 8 MiB",
         {TScriptedReply::Ok(QByteArray(kDownloadLimit + 1, 'z'))},
         server.Url(QStringLiteral("/big"))},
        {"a redirect to a file address", {toFile}, server.Url(QStringLiteral("/to-file"))},
        {"not HTTP at all", {notHttp}, server.Url(QStringLiteral("/odd"))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        // Loaded before each of the two downloads, so that both forms meet the same replies from
        // the start.
        server.Script(row.Script);
        QString text = QStringLiteral("old");
        EXPECT_FALSE(DownloadURL_NOCache(row.Url, text));
        EXPECT_TRUE(text.isEmpty());
        QByteArray bytes = "old";
        server.Script(row.Script);
        EXPECT_FALSE(DownloadURL_NOCache(row.Url, bytes));
        EXPECT_TRUE(bytes.isEmpty());
    }
    // A server that does not answer, with a short time-out.
    SetInternetTimeout(200);
    server.Script({hold});
    QString text = QStringLiteral("old");
    EXPECT_FALSE(DownloadURL_NOCache(server.Url(QStringLiteral("/slow")), text));
    EXPECT_TRUE(text.isEmpty());
    // Ends the short time-out, which must not apply to the large downloads that follow.
    SetInternetTimeout(0);

    // A head announcing more than 8 MiB: given up at once, not after the
    // 30 s the server would keep it waiting for the body.
    TScriptedReply announced;
    // 9437184 bytes are 9 MiB, one more than allowed, and just three of them are sent. The refusal
    // has to come from the announced length.
    announced.Raw = "HTTP/1.1 200 OK\r\nContent-Length: 9437184\r\n\r\nzzz";
    announced.Hold = true;
    server.Script({announced});
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(DownloadURL_NOCache(server.Url(QStringLiteral("/announced")), text));
    // Well below the 30 s of the held connection, but generous enough for a slow test machine.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(text.isEmpty());

    server.Script({TScriptedReply::Ok(QByteArray(kDownloadLimit, 'z'))});
    QByteArray bytes;
    EXPECT_TRUE(DownloadURL_NOCache(server.Url(QStringLiteral("/limit")), bytes)) << "8 MiB exactly";
    EXPECT_EQ(bytes.size(), kDownloadLimit);
}

// The first control keeps its place and each further one moves below its predecessor; left edges
// and sizes stay. With a gap of 4, the second lands at 10 + 20 + 4 = 34 and the third at 34 + 30 +
// 4 = 68.
TEST(SystemHelpers, StackingControls) {
    QWidget parent;
    parent.resize(300, 50);
    QWidget a(&parent), b(&parent), c(&parent);
    a.setGeometry(5, 10, 100, 20);
    b.setGeometry(7, 0, 100, 30);
    c.setGeometry(9, 0, 100, 15);
    AlignComponents({&a, &b, &c}, 4, true, 6);
    EXPECT_EQ(b.geometry(), QRect(7, 34, 100, 30));
    EXPECT_EQ(c.geometry(), QRect(9, 68, 100, 15));
    // The third control ends at 68 + 15 = 83, and the margin of 6 makes the parent 89 high.
    EXPECT_EQ(parent.height(), 89);

    c.move(9, 0);
    // The third control was moved back to 0 first, so a change after the empty entry would show.
    AlignComponents({&a, nullptr, &c}, 4, false, 0);
    EXPECT_EQ(c.y(), 0) << "stops at the first empty entry";
    AlignComponents({}, 4, true, 0);
}

TEST(SystemHelpers, MainMenusCursorsAndSafeClicks) {
    TTestXForm form(QStringLiteral("MenuForm"));
    auto* menu = new QMenuBar(&form);
    menu->setObjectName(QStringLiteral("MainMenu"));
    QAction* file = menu->addMenu(QStringLiteral("File"))->menuAction();
    QAction* help = menu->addMenu(QStringLiteral("Help"))->menuAction();
    // The window and the menu itself are both accepted: this call goes through the window, the one
    // below through the menu.
    SetMainMenuEnabledState(&form, false);
    EXPECT_FALSE(file->isEnabled());
    EXPECT_FALSE(help->isEnabled());
    SetMainMenuEnabledState(menu, true);
    EXPECT_TRUE(file->isEnabled());

    SetFormCursor(&form, QCursor(Qt::WaitCursor));
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    // The button has no cursor of its own and must show the one set for its window.
    EXPECT_EQ(form.OkButton->cursor().shape(), Qt::WaitCursor);

    form.ShowNow();
    int clicks = 0;
    QObject::connect(form.OkButton, &QPushButton::clicked, [&] { ++clicks; });
    struct {
        const char* Label;
        std::function<void()> Set;
        int Clicks;
    } rows[] = {
        {"enabled and visible", [] {}, 1},
        {"disabled", [&] { form.OkButton->setEnabled(false); }, 0},
        {"hidden", [&] { form.OkButton->hide(); }, 0},
        {"its parent disabled", [&] { form.Buttons->setEnabled(false); }, 0},
    };
    for (const auto& row : rows) {
        clicks = 0;
        // Undoes what the previous row switched off, so each row differs from the usable state in
        // one point.
        form.OkButton->setEnabled(true);
        form.OkButton->show();
        form.Buttons->setEnabled(true);
        row.Set();
        // Qt's own click() checks whether a button is enabled but not whether it is visible, so
        // the hidden row depends on the helper's check.
        ClickEx(form.OkButton);
        EXPECT_EQ(clicks, row.Clicks) << row.Label;
    }
    // Shown and enabled, so the missing parent is the one thing that stops the click.
    QPushButton orphan;
    int orphanClicks = 0;
    QObject::connect(&orphan, &QPushButton::clicked, [&] { ++orphanClicks; });
    orphan.show();
    ClickEx(&orphan);
    EXPECT_EQ(orphanClicks, 0) << "a button without a parent";
    ClickEx(nullptr);
}

// A program file goes to the shell with its parameters apart from the path, and to be shown. The
// address opener must stay unused, as a path is no web address.
TEST(SystemHelpers, ExecuteHandsTheFileToTheShellJournal) {
    TestMessageBox().Clear();
    Execute(QStringLiteral("C:\\Program Files\\Acme\\unins000.exe"), QStringLiteral("/SILENT"));
    const std::vector<TShellStart> journal = ShellJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].File, QStringLiteral("C:\\Program Files\\Acme\\unins000.exe"));
    EXPECT_EQ(journal[0].Parameters, QStringLiteral("/SILENT"));
    EXPECT_EQ(journal[0].ShowCmd, int(SW_SHOW));
    EXPECT_TRUE(TestUrlOpener().Opened().empty());
}

// A window has at most one overlay record. A new overlay deletes the old one with its record, and
// destroying the last one turns the menus on again.
TEST(SystemHelpers, TwoOverlaysOnOneWindowLeaveOneRecord) {
    TCoreFixture core;
    // The records are kept in this global list, which has to exist before the first overlay is
    // created.
    GlobalVars.FormOverlays = std::make_unique<QList<QObject*>>();
    // The spaces around the name are deliberate: the record stores the trimmed name, and the
    // lookup ignores case.
    TTestXForm form(QStringLiteral(" BusyForm "));
    auto* menu = new QMenuBar(&form);
    QAction* file = menu->addMenu(QStringLiteral("File"))->menuAction();
    form.ShowNow();

    FormOverlayCreate(&form, QStringLiteral("Analysing"));
    // A QPointer turns null when its object is deleted, so the replacement can be seen later
    // without touching freed memory.
    QPointer<TFormOverlay> first = FormOverlayRecords(QStringLiteral("busyform")).value(0)->Overlay;
    ASSERT_TRUE(first);
    EXPECT_FALSE(file->isEnabled()) << "the menus are off under an overlay";
    FormOverlayCreate(&form, QStringLiteral("Still analysing"));
    EXPECT_TRUE(first.isNull()) << "the new overlay replaced the old";
    ASSERT_EQ(GlobalVars.FormOverlays->size(), 1);
    const QList<TFormOverlayRecord*> records = FormOverlayRecords(QStringLiteral("BusyForm"));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->FormName, QStringLiteral("BusyForm"));
    ASSERT_TRUE(records[0]->Overlay);
    // The defaults when the caller gives only a text: silver, fully opaque, in the window's font.
    EXPECT_EQ(records[0]->Overlay->Color(), TColor(0xC0C0C0));
    EXPECT_EQ(records[0]->Overlay->Alpha(), 255);
    EXPECT_EQ(records[0]->Overlay->Font().Font().family(), form.font().family());

    // With a control kept usable on top.
    auto* abort = new QPushButton(QStringLiteral("Abort"), form.Content);
    // A third overlay replaces the second. The count stays at 1, and the record now names the
    // control left free.
    FormOverlayCreate(&form, QString(), abort);
    ASSERT_EQ(GlobalVars.FormOverlays->size(), 1);
    EXPECT_EQ(FormOverlayRecords(QStringLiteral("BusyForm"))[0]->Overlay->ExcludeCtrl(), abort);

    FormOverlayDestroy(&form);
    EXPECT_TRUE(GlobalVars.FormOverlays->isEmpty());
    EXPECT_TRUE(file->isEnabled());
    FormOverlayDestroy(&form);  // none left: nothing
    FormOverlayDestroy(nullptr);
}

// The window deletes its overlay, but the record stays in the list with a cleared pointer. The
// next overlay for a window of that name has to replace this stale record instead of adding a
// second.
TEST(SystemHelpers, AnOverlayGoesWithItsWindow) {
    TCoreFixture core;
    GlobalVars.FormOverlays = std::make_unique<QList<QObject*>>();
    QPointer<TFormOverlay> overlay;
    {
        // The inner block ends the window's life while the list goes on.
        TTestXForm form(QStringLiteral("ShortForm"));
        form.ShowNow();
        FormOverlayCreate(&form, QStringLiteral("Busy"));
        overlay = FormOverlayRecords(QStringLiteral("ShortForm")).value(0)->Overlay;
        ASSERT_TRUE(overlay);
    }
    EXPECT_TRUE(overlay.isNull());
    TTestXForm again(QStringLiteral("ShortForm"));
    FormOverlayCreate(&again, QStringLiteral("Busy again"));
    EXPECT_EQ(GlobalVars.FormOverlays->size(), 1) << "the stale record was replaced";
    // The list owns its records.
    qDeleteAll(*GlobalVars.FormOverlays);
    // Deleting the list alone would not free the records, as it holds plain pointers; hence the
    // order of these two steps. The call below then has to cope with the missing list.
    GlobalVars.FormOverlays.reset();
    FormOverlayCreate(&again, QStringLiteral("no list"));
}

// The helpers wired into the shared window actions.
class SystemHelperHooksTest : public testing::Test {
protected:
    // Settings, lists, product and Windows data come first and the hooks last, so the hooks find
    // their data once a window is shown.
    void SetUp() override {
        F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
        F.Core.Open();
        Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
        GlobalVars.OpenedForms = std::make_unique<TFastStringList>(false, true, false);
        GlobalVars.FormOverlays = std::make_unique<QList<QObject*>>();
        Product.Name = QStringLiteral("Vexlo");
        Product.FullName = QStringLiteral("Vexlo [2.1.0.7]");
        Env.Information.Windows.Win7 = true;
        Env.Information.Windows.Win64bit = true;
        // The F10 test expects this text with the homepage's value in place of {1}.
        L.Errors[24] = QStringLiteral("\"{1}\" could not be opened.");
        InstallSystemHelperHooks();
    }
    // The hooks are global. Left installed, they would also act on the windows of later tests,
    // with the data of this fixture gone.
    void TearDown() override { FormActionHooks() = TFormActionHooks(); }

    TMessageFixture F;
};

// The hook runs on each show. The second show finds the tag in the caption and must not add
// another.
TEST_F(SystemHelperHooksTest, TheCaptionTagOnShow) {
    TTestXForm form(QStringLiteral("CaptionForm"));
    form.setWindowTitle(QStringLiteral("Registry cleaner"));
    form.ShowNow();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vexlo [W7-x64] - Registry cleaner"));
    form.hide();
    form.ShowNow();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vexlo [W7-x64] - Registry cleaner"))
        << "shown again: the same";
}

// One window goes through three states in turn, and the click count runs on: it rises to 1 in the
// edit field and must stay there.
TEST_F(SystemHelperHooksTest, EnterClicksTheOneStartButtonButNotFromAMemo) {
    TTestXForm form(QStringLiteral("EnterForm"));
    auto* memo = new QPlainTextEdit(QStringLiteral("notes"), form.Content);
    memo->setGeometry(220, 40, 200, 100);
    int clicks = 0;
    QObject::connect(form.OkButton, &QPushButton::clicked, [&] { ++clicks; });
    form.ShowNow();
    form.activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window does not become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    form.Edit->setFocus();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // In a memo Enter belongs to the text, where it starts a new line, so the start button must
    // not react.
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "Enter in a memo";
    form.Buttons->setEnabled(false);
    form.Edit->setFocus();
    QTest::keyClick(form.Edit, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "the start button's panel is disabled";
}

// A web address is handed over once, an empty one is passed over silently, and any other text
// gives an error message.
TEST_F(SystemHelperHooksTest, F10OpensTheHomepageOnce) {
    TTestXForm form(QStringLiteral("HelpForm"));
    (new QMenuBar(&form))->setObjectName(QStringLiteral("MainMenu"));
    form.ShowNow();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    struct {
        const char* Label;
        const char* Homepage;
        size_t Opened;
        // Null where no message is expected; the panel is not examined for those rows.
        const char* Error;
    } rows[] = {
        {"an address", "http://127.0.0.1:9/services/app_enter.php?id=4&H=0", 1, nullptr},
        {"an https address", "https://127.0.0.1:9/home", 1, nullptr},
        {"empty", "", 0, nullptr},
        {"not an address", "homepage", 0, "\"homepage\" could not be opened."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        // Both records are emptied for each row, since the counts below are per key press.
        ClearShellJournal();
        TestUrlOpener().Clear();
        F.Manager().ClearCache();
        GlobalVars.HomepageUrl = QString::fromLatin1(row.Homepage);
        // The key is sent to an edit field, not to the window, so the test also shows that the
        // window handles it from there.
        form.Edit->setFocus();
        QTest::keyClick(form.Edit, Qt::Key_F10);
        EXPECT_EQ(TestUrlOpener().Opened().size(), row.Opened);
        // Opening an address also leaves an entry in the shell journal, so the two counts agree.
        EXPECT_EQ(ShellJournal().size(), row.Opened);
        if (row.Opened) {
            EXPECT_EQ(TestUrlOpener().Opened()[0], QUrl(QString::fromLatin1(row.Homepage)));
        }
        if (row.Error) {
            EXPECT_TRUE(PanelText(form).contains(QString::fromLatin1(row.Error)))
                << PanelText(form).toStdString();
        }
    }
}

// The stored setting alone makes the window show the cover; the test does not create an overlay
// itself. It checks the record first and then the pixels.
TEST_F(SystemHelperHooksTest, APendingRestartCoversTheWindowAfterShow) {
    Tools.Settings->AddData(QStringLiteral("Misc"), QStringLiteral("ShowOnce"), QStringLiteral("RestartHX"),
                            true);
    TTestXForm form(QStringLiteral("RestartForm"), 520, 320);
    form.ShowNow();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The cover comes after the show, not with it, so the test clock is moved on by 100 ms.
    TestClock().Advance(100);
    const QList<TFormOverlayRecord*> records = FormOverlayRecords(QStringLiteral("RestartForm"));
    ASSERT_EQ(records.size(), 1);
    ASSERT_TRUE(records[0]->Overlay);
    QWidget* cover = records[0]->Overlay->Panel();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    // Lets pending paint events run before the picture is taken.
    QApplication::processEvents();
    const QImage shot = form.grab().toImage();
    // Silver all over, away from the caption box in the middle.
    EXPECT_EQ(shot.pixelColor(8, 8), QColor(0xC0, 0xC0, 0xC0));
    // A second point, at the right edge halfway down, shows that the cover spans the window and
    // not just its corner.
    EXPECT_EQ(shot.pixelColor(shot.width() - 8, shot.height() / 2), QColor(0xC0, 0xC0, 0xC0));
    // The caption's letters in the middle of the window.
    int dark = 0;
    // Searches a field of 120 by 12 pixels around the centre. Silver has a lightness of 192 and
    // the limit is 96, so the cover itself does not count; more than 20 dark pixels mean that
    // letters were drawn.
    for (int x = shot.width() / 2 - 60; x < shot.width() / 2 + 60; ++x)
        for (int y = shot.height() / 2 - 6; y < shot.height() / 2 + 6; ++y)
            if (shot.pixelColor(x, y).lightness() < 0x60) ++dark;
    EXPECT_GT(dark, 20);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("restart_overlay")).isEmpty());
}

}  // namespace
