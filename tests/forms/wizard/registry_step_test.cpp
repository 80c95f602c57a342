// The wizard's registry step, driven as a person drives the window: the scan
// of step 8 with its module list and counters, the findings the step drops,
// the review list, the deletion of step 10 and its log, a new scan from the
// review, and an abort or a close in the middle of a scan.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/result_list_iterator.h"
#include "core/safety_net.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_registry.h"
#include "foundation/string_utils.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/registry_cache.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "platform/registry_api.h"
#include "platform/threads.h"
#include "support/registry_snapshot.h"
#include "support/windows/wizard_driver.h"

namespace {

// Keys are spelled as the findings spell them: the root's full name and a closing backslash. A
// review row's text is the key, a bar and the value name, so kAcme + "|" is the row of the whole
// key and kAcme + "|Tool" the row of one value.
const QString kAcme = QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Tools\\");
const QString kGroupWord = QStringLiteral("Registry findings");

// Builds a finding by hand. Leaving Entry out makes it a whole-key finding, whose entry and value
// both become "Registry key" and whose Value argument is ignored; with an Entry it stands for one
// value. Code matters to the drop rules: the tests pass 115 where a finding should get past some
// of them.
TRegistryErrorEx Finding(const QString& Key, const QString& Entry = QString(),
                         const QString& Value = QString(), int Code = 120) {
    TRegistryErrorEx e;
    e.Key = Key;
    // The test is for a null string, not an empty one: an Entry given as "" would still make a
    // value finding.
    e.FullKey = Entry.isNull();
    e.Entry = e.FullKey ? QStringLiteral("Registry key") : Entry;
    e.Value = e.FullKey ? QStringLiteral("Registry key") : Value;
    e.ErrorCode = Code;
    // The shown key is copied here, so a test that changes Key afterwards leaves ShowKey as it
    // was.
    e.ShowKey = Key;
    e.ErrorDesc = QStringLiteral("Invalid file reference");
    e.DetailedReason = QStringLiteral("The value refers to a file that does not exist.");
    // This date is also a marker: the deletion tests tick the rows that carry it and so tell
    // handed-over findings from those of the real scan.
    e.LastModified = QStringLiteral("01.01.2025");
    return e;
}

// The review's rows in list order, as "key|value name" texts, which the tests compare and search.
QStringList RowTexts(TVexloForm* Form) {
    QStringList texts;
    for (const TReviewRow& row : ReviewRows(Form)) texts << row.Text;
    return texts;
}

// Looks through the same accessor class for each test. A key that this accessor cannot open counts
// as missing, so a false result does not prove that the key is gone; the deletion test asks the
// registry API itself for such a key.
bool KeyExists(const QString& Key, bool View64 = true) {
    TFastRegistry reg(true, 0, View64, true);
    return reg.OpenKey(Key, false);
}
// False also when the key itself is missing. A test that wants to show that one value went and its
// key stayed must therefore check a second value or the key as well.
bool ValueExists(const QString& Key, const QString& Name) {
    TFastRegistry reg(true, 0, true, true);
    return reg.OpenKey(Key, false) && reg.ValueExists(Name);
}

// A software key whose program is gone: a whole-key finding with its content.
void AcmeTools(TMachineFixture& M) {
    // Two keys and three values, which the scan turns into five findings: Acme Tools and Recent as
    // whole keys, and Tool, Colour and Last as values. Call it before the machine is started, as
    // the tests here do.
    M.Value(QStringLiteral("HKCU\\Software\\Acme Tools"), QStringLiteral("Tool"),
            QStringLiteral("C:\\Acme Tools\\tool.exe"))
        .Value(QStringLiteral("HKCU\\Software\\Acme Tools"), QStringLiteral("Colour"), QStringLiteral("blue"))
        .Value(QStringLiteral("HKCU\\Software\\Acme Tools\\Recent"), QStringLiteral("Last"),
               QStringLiteral("C:\\Acme Tools\\notes.txt"));
}

// Straight from the welcome page to the scan, as the removal step would move
// on to it, and the scan waited out: the review, or with automatic cleaning the end.
void ScanFromTheWelcomePage(TWizardDriver& D, bool Review) {
    // Both buttons are set, so the choice does not depend on what was checked before: manual
    // cleaning stops at the review, automatic cleaning goes on through the deletion to the end.
    D.Form->rdHiveScrubManual->setChecked(Review);
    D.Form->rdHiveScrubAuto->setChecked(!Review);
    // Setting the step by hand and then updating the screen is what starts the scan without the
    // software list, the removal and the options page before it.
    D.Form->FStep = kStepHiveScrubScanning;
    D.Form->UpdateScreenContent();
    ASSERT_TRUE(D.ServeScan());
    // A fatal failure in here returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test too.
    ASSERT_EQ(D.Form->FStep, Review ? kStepHiveScrubReady : kStepAllDone);
}

class RegistryStep : public testing::Test {
protected:
    // The manual road to the options page: one program row ticked, the restore point made.
    void ToOptions() {
        M.Start();
        ASSERT_TRUE(D.Show());
        // The handler has to be in place before the Next that fills the list, because it adds the
        // row "Program" that the loop below ticks.
        D.Form->OnSoftwareListFilled = [](TVexloForm* Sender) {
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Program"), QStringList(),
                                  nullptr);
        };
        D.Next();
        ASSERT_EQ(D.Form->FStep, kStepSoftwareListReady);
        // Only that row: what the machine's registry shows as programs stays for the scan.
        TAdvOutlookList* list = D.Form->AdvResultsList1;
        // The walk goes through group rows and item rows alike and ends at null. Group rows are
        // skipped; each other row gets a tick exactly when its first column reads "Program", so
        // rows that came ticked lose their tick.
        for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item))
            if (!list->IsGroupItem(item))
                list->CheckItem(item, D.Form->RLI1->GetItemsDataEx(item, 0) == QLatin1String("Program"));
        // Two clicks lead from the software list to the options page; the assertion after them
        // stops the test if the road has become longer or shorter.
        D.Next();
        D.Next();
        ASSERT_EQ(D.Form->FStep, kStepOptions);
    }
    // On to the review of the scan's findings.
    void ToReview() {
        // Without the wrapper a failed assertion in ToOptions would end that method only, and this
        // one would go on clicking in the wrong step.
        ASSERT_NO_FATAL_FAILURE(ToOptions());
        // Manual cleaning is what makes the scan stop at the review. Next comes back after the
        // scan has run, so the step can be checked at once.
        D.Click(D.Form->rdHiveScrubManual);
        D.Next();
        ASSERT_EQ(D.Form->FStep, kStepHiveScrubReady);
    }
    // A finding handed over as the engine hands its findings to the wizard.
    void Hand(const TRegistryErrorEx& Item, const QString& Group = kGroupWord) {
        // The form's current session id goes along, because an event with any other id is ignored.
        // The finding still passes through the drop rules, so handing it over does not guarantee a
        // row.
        D.Form->HiveScrub_OnAddNewItem(nullptr, D.Form->FSessionID, Group, Item);
    }
    // The log from the deletion's first line on, without time stamps.
    QStringList DeletionLog() const {
        // The loop runs to the end and keeps the last match, so after several deletions the newest
        // one is returned. With no such line start stays -1 and the list is empty. The result also
        // holds the steps logged after the deletion.
        const QStringList texts = D.LogTexts();
        qsizetype start = -1;
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (texts[i].startsWith(QLatin1String("Starting the removal of the selected registry items")))
                start = i;
        return start < 0 ? QStringList() : texts.mid(start);
    }
    // M stands before D on purpose: members are destroyed in reverse order, so the driver goes
    // while the machine below it still exists.
    TWizardMachine M;
    TWizardDriver D;
};

// --- The scan ----------------------------------------------------------------------

// The colours of a module row's icon as the list draws it on its background.
QImage IconOnRow(const TVexloForm* Form, std::size_t Icon) {
    // The icon is painted over the list's base colour because transparent pixels show the
    // background. The format is the one the grabbed row is converted to, so the two images can be
    // compared pixel by pixel.
    QImage expected(16, 16, QImage::Format_RGB32);
    expected.fill(Form->ModulesList->palette().base().color());
    QPainter painter(&expected);
    painter.drawImage(QPoint(0, 0), Form->ImageList[Icon]);
    // Ends the painting before the image is handed back, so that no painter is active on it any
    // more.
    painter.end();
    return expected;
}

// Each row's 16 x 16 area at (2, row top) holds the done icon when its module
// is completed, the pending icon otherwise; the number of rows of each kind.
void ProbeModuleRows(TVexloForm* Form, int& Done, int& Pending) {
    // The counts start at zero on each call; if an assertion below fails, the caller sees only the
    // rows counted up to then.
    Done = Pending = 0;
    QListWidget* list = Form->ModulesList;
    const QImage icons[] = {IconOnRow(Form, 0), IconOnRow(Form, 1)};
    // If both icons looked the same, the comparison below would pass for a row with the wrong one.
    ASSERT_NE(icons[0], icons[1]);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        // A row outside the viewport would not be in the grabbed picture. Scrolling moves the
        // rows, so the rectangle is read and the picture taken after it, anew for each row.
        list->scrollToItem(row);
        const QRect rect = list->visualItemRect(row);
        // The probed area is 16 pixels high and starts at the row's top; a changed row height
        // would shift what the picture shows, so it is reported as such here.
        ASSERT_EQ(rect.height(), 18) << i;
        const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage area = shown.copy(rect.left() + 2, rect.top(), 16, 16);
        const auto* progress = dynamic_cast<TModuleProgressItem*>(row->data(Qt::UserRole).value<QObject*>());
        ASSERT_NE(progress, nullptr) << i;
        // Icon 1 is the done icon and icon 0 the pending one. A mismatch is reported without
        // stopping, and the counts follow the module's flag, not the picture.
        EXPECT_EQ(area, icons[progress->Completed ? 1 : 0])
            << row->text().toStdString() << (progress->Completed ? " (done)" : " (pending)");
        // The conditional picks one of the two references, so the increment lands directly in the
        // caller's variable.
        ++(progress->Completed ? Done : Pending);
    }
}

// Drives one whole scan and looks at it twice: an action registered with ActWhen inspects the
// window while the scan runs inside Next, and the rest checks the finished module list, the
// counters and the review.
TEST_F(RegistryStep, TheScanShowsItsModulesAndCountsThenTheReviewListsEveryFinding) {
    AcmeTools(M.F.Machine);
    ASSERT_NO_FATAL_FAILURE(ToOptions());
    TVexloForm* f = D.Form;
    D.Click(f->rdHiveScrubManual);
    // Tall enough for the whole module list, as a person would make it.
    f->resize(f->width(), 640);
    // Lets the new size take effect before the scan starts, so the module rows are laid out for
    // it.
    QApplication::processEvents();
    // These starting values are the ones that fail the expectations after the scan; if the action
    // never ran, the test would not pass unnoticed.
    int probedDone = -1, probedPending = -1;
    bool panelDuringScan = false, buttonsDuringScan = true;
    const auto completed = [f] {
        int done = 0;
        for (int i = 0; i < f->ModulesList->count(); ++i) {
            const auto* progress = dynamic_cast<TModuleProgressItem*>(
                f->ModulesList->item(i)->data(Qt::UserRole).value<QObject*>());
            // Adds 1 for a completed module and 0 for a pending one or a row without a progress
            // object.
            done += progress && progress->Completed;
        }
        return done;
    };
    // The action has to be registered before Next, which returns only when the scan is over. The
    // range makes sure both icons are on show: with 16 modules, 3 done leaves 13 pending and 12
    // done leaves 4, which is where the limits of 3 and 4 further down come from.
    D.ActWhen([&] { return f->FStep == kStepHiveScrubScanning && completed() >= 3 && completed() <= 12; },
              [&] {
                  // The states are only recorded here and judged after Next has returned.
                  panelDuringScan = f->WorkingAbortPanel3->isVisible() && !f->AdvResultsList2->isVisible();
                  buttonsDuringScan = f->ButtonPanel->isEnabled();
                  EXPECT_TRUE(D.Screenshot(QStringLiteral("wizard_registry_scan")));
                  ProbeModuleRows(f, probedDone, probedPending);
              });
    D.Next();
    ASSERT_EQ(f->FStep, kStepHiveScrubReady);
    EXPECT_TRUE(panelDuringScan) << "the working panel shows while the scan runs";
    EXPECT_FALSE(buttonsDuringScan) << "Back and Next wait for the scan";
    EXPECT_GE(probedDone, 3);
    EXPECT_GE(probedPending, 4);
    // The 16 rows are 11 targeted scans and 5 crawls; each has to show one of the two icons.
    EXPECT_EQ(probedDone + probedPending, 16);

    // One row per module, by number: every targeted scan from 2 to 13 but 7, and the five crawls.
    QList<int> modules;
    for (int i = 0; i < f->ModulesList->count(); ++i)
        modules << dynamic_cast<TModuleProgressItem*>(
                       f->ModulesList->item(i)->data(Qt::UserRole).value<QObject*>())
                       ->ThreadID;
    // Sorted because the test is about which modules are listed, not about the order of their
    // rows.
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(modules, (QList<int>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104}));
    int done = 0, pending = 0;
    // Probed again after the scan: a row whose flag was set but whose icon was not redrawn would
    // fail here.
    ProbeModuleRows(f, done, pending);
    EXPECT_EQ(done, 16) << "every module ended";

    // The counters as the last screen update left them, and the speed in the language file's words.
    EXPECT_GT(f->FKeysAnalyzed, 0);
    EXPECT_GT(f->FEntriesAnalyzed, 0);
    EXPECT_EQ(f->lblKeys->text(), QString::number(f->FKeysAnalyzed));
    EXPECT_EQ(f->lblValues->text(), QString::number(f->FEntriesAnalyzed));
    // The label reads as a number, a space and the unit; the unit is trimmed because the text in
    // the language file may carry spaces of its own.
    EXPECT_TRUE(f->lblSpeed->text().endsWith(u' ' + L.ScanReport[6].trimmed()))
        << f->lblSpeed->text().toStdString();
    EXPECT_GT(f->FTopSpeed, 0);
    // A real session id is 52 characters long: 50 letters between square brackets.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[[A-Za-z]{50}\\]$")).match(f->FSessionID).hasMatch())
        << f->FSessionID.toStdString();

    // The review: the whole key and its content, each once as the current user's key (below
    // HKEY_USERS it is the same key), all ticked, in one group.
    const QStringList rows = RowTexts(f);
    // Checks that the five findings of AcmeTools are among the rows. Further rows would not fail
    // this loop; twins below HKEY_USERS are ruled out by the next check.
    for (const QString& row :
         {kAcme + u'|', kAcme + QStringLiteral("|Tool"), kAcme + QStringLiteral("|Colour"),
          kAcme + QStringLiteral("Recent\\|"), kAcme + QStringLiteral("Recent\\|Last")})
        EXPECT_TRUE(rows.contains(row)) << row.toStdString() << "\n" << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("HKEY_USERS\\"), Qt::CaseInsensitive).isEmpty())
        << rows.join(u'\n').toStdString();
    for (const TReviewRow& row : ReviewRows(f)) EXPECT_TRUE(row.Ticked) << row.Text.toStdString();
    TAdvOutlookList* list = f->AdvResultsList2;
    // Group rows are part of the same walk as item rows, so they are counted by asking each row
    // for its kind.
    int groups = 0;
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item))
        groups += list->IsGroupItem(item);
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(f->RLI2->GroupExists(L.ListCaptions[14], nullptr));
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(f->WorkingAbortPanel3->isVisible());
    EXPECT_TRUE(f->ButtonPanel->isEnabled());
    // The columns of a value's row, and its hint.
    for (const TReviewRow& row : ReviewRows(f)) {
        // Skips to the one row under test. The loop would check nothing if that row were missing,
        // but its presence was already required above.
        if (row.Text != kAcme + QStringLiteral("|Tool")) continue;
        const TRegistryErrorEx* e = f->HiveScrubItemOf(row.Item);
        EXPECT_EQ(f->RLI2->GetItemsDataEx(row.Item, 0), e->ShowKey);
        // The abbreviated spelling is what the list shows when the setting is unset; the finding's
        // own key keeps the full root name, and the hint below uses that full spelling.
        EXPECT_EQ(e->ShowKey, QStringLiteral("HKCU\\Software\\Acme Tools\\"));
        EXPECT_EQ(f->RLI2->GetItemsDataEx(row.Item, 1), QStringLiteral("Tool"));
        EXPECT_EQ(f->RLI2->GetItemsDataEx(row.Item, 2), QStringLiteral("C:\\Acme Tools\\tool.exe"));
        EXPECT_EQ(f->RLI2->GetItemsDataEx(row.Item, 3), e->DetailedReason);
        EXPECT_EQ(f->HiveScrubListHint(row.Item),
                  QStringList({L.Columns[13] + ": " + kAcme, L.Columns[14] + ": Tool",
                               L.Columns[15] + ": C:\\Acme Tools\\tool.exe",
                               L.Columns[26] + ": " + e->ErrorDesc, L.Columns[45] + ": " + e->DetailedReason})
                      .join("\r\n"));
    }
    EXPECT_TRUE(f->StatusBarVisible());
    const QString count = QString::number(ReviewRows(f).size());
    // With each row ticked, the first and the third number are both the row count and the second
    // is 0.
    EXPECT_EQ(f->StatusBarText(), InsertData(L.SelCount[2], QStringList{count, QStringLiteral("0"), count}));
    EXPECT_TRUE(D.Screenshot(QStringLiteral("wizard_registry_review")));
}

// The safest level of the built-in lists applies: a key under "Microsoft" is
// not offered, though it names a missing file as plainly as the one beside it.
TEST_F(RegistryStep, TheScanRunsAtTheSafestLevel) {
    // The two keys differ in nothing but the "Microsoft" part, so whichever of them is missing
    // from the review is missing because of its place.
    M.F.Machine
        .Value(QStringLiteral("HKCU\\Software\\Microsoft\\Acme Helper"), QStringLiteral("Tool"),
               QStringLiteral("C:\\Acme Helper\\helper.exe"))
        .Value(QStringLiteral("HKCU\\Software\\Acme Helper"), QStringLiteral("Tool"),
               QStringLiteral("C:\\Acme Helper\\helper.exe"));
    ASSERT_NO_FATAL_FAILURE(ToReview());
    const QString rows = RowTexts(D.Form).join(u'\n');
    // This row has to be there for the next check to mean anything: an empty review would hold no
    // "Microsoft" either.
    EXPECT_TRUE(rows.contains(QStringLiteral("HKEY_CURRENT_USER\\Software\\Acme Helper\\|Tool")))
        << rows.toStdString() << D.LogTexts().join(u'\n').toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Microsoft"), Qt::CaseInsensitive)) << rows.toStdString();
    EXPECT_EQ(Tools.HiveScrubIgnoreListBuilder->SafetySetting(), ssSafest);
}

// The registry cache saved by an earlier run is loaded before the scan when none is in memory.
TEST_F(RegistryStep, TheScanLoadsTheSavedRegistryCache) {
    M.Start();
    {
        // A separate cache object writes the file, so the wizard's own cache stays empty. The 600
        // keys differ by their number and so count as 600 entries.
        TRegistryCache saved;
        for (int i = 0; i < 600; ++i)
            saved.AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Cached %1\\").arg(i));
        ASSERT_TRUE(saved.SaveToFile(Env.AppDirs.CacheDir + QStringLiteral("SysCache.dat")));
    }
    // Loading depends on an empty cache in memory; the test would prove nothing if keys were
    // already there.
    ASSERT_EQ(Tools.RegistryCache->KeyCount(), 0);
    ASSERT_TRUE(D.Show());
    ASSERT_NO_FATAL_FAILURE(ScanFromTheWelcomePage(D, true));
    // At least 600, not exactly: the scan may put keys of its own into the cache.
    EXPECT_GE(Tools.RegistryCache->KeyCount(), 600);
}

// The displayed keys follow the setting "HiveScrub" / "Abbreviate" / "Mode" (1 when unset).
TEST(RegistryStepAbbreviation, TheShownKeyFollowsTheSetting) {
    struct TCase {
        const char* Label;
        int Mode;  // -1: not set
        const char* Shown;
    };
    // The unset case and mode 1 expect the same text, which pins the default; mode 0 gives the
    // full root name.
    const TCase cases[] = {{"unset", -1, "HKCU\\Software\\Acme Tools\\"},
                           {"0", 0, "HKEY_CURRENT_USER\\Software\\Acme Tools\\"},
                           {"1", 1, "HKCU\\Software\\Acme Tools\\"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new machine and a new window for each case, so that a setting written for one case
        // does not reach the next.
        TWizardMachine m;
        AcmeTools(m.F.Machine);
        m.Start();
        // For -1 nothing is written, which is different from writing a default. The setting has to
        // be there before the scan produces its findings.
        if (c.Mode >= 0)
            Tools.Settings->AddData(QStringLiteral("HiveScrub"), QStringLiteral("Abbreviate"),
                                    QStringLiteral("Mode"), qint32(c.Mode));
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ASSERT_NO_FATAL_FAILURE(ScanFromTheWelcomePage(d, true));
        bool found = false;
        for (const TReviewRow& row : ReviewRows(d.Form)) {
            // The row's text has the full key in each mode, so the same comparison finds the row
            // whatever the setting is; only column 0 changes.
            if (row.Text != kAcme + u'|') continue;
            found = true;
            EXPECT_EQ(d.Form->RLI2->GetItemsDataEx(row.Item, 0), QString::fromLatin1(c.Shown));
        }
        // Guards against a scan that did not find the key, in which case the comparison in the
        // loop would never have run.
        EXPECT_TRUE(found);
    }
}

// --- The findings the step drops ----------------------------------------------------

TEST_F(RegistryStep, EachDropOfANewFindingAndItsDebugBox) {
    M.Start();
    ASSERT_TRUE(D.Show());
    const QString shellFolders = QStringLiteral(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");
    // A whole key straight below a root other than the classes is never removed.
    const QString topKey = QStringLiteral("HKEY_CURRENT_USER\\Acme Tools\\");
    const QString exeFile = QStringLiteral("HKEY_CLASSES_ROOT\\exefile\\shell\\");
    // The order of the rules makes these checks necessary: the two keys meant for the safety net
    // must not count as dangerous, or they would be dropped earlier and with another message.
    ASSERT_TRUE(IsDangerousKey(exeFile));
    ASSERT_FALSE(IsDangerousKey(topKey));
    ASSERT_FALSE(IsDangerousKey(shellFolders));
    // Each of the nine texts in turn holds the one word of the global ignore list.
    const auto withWord = [](int Field) {
        // Starts from a finding that would be listed and puts the word into one field only, so a
        // drop can be put down to that field. For field 1 the shown key still reads "Plain",
        // because Finding copied it before the change.
        TRegistryErrorEx e =
            Finding(QStringLiteral("HKEY_CURRENT_USER\\Software\\Plain\\"), "Tool", "C:\\x\\t.exe");
        const QString word = QStringLiteral("quagga");
        switch (Field) {
            case 1:
                e.Key = "HKEY_CURRENT_USER\\Software\\" + word + "\\";
                break;
            case 2:
                e.Entry = word;
                break;
            case 3:
                e.Value = "C:\\" + word + "\\t.exe";
                break;
            case 4:
                // Finding leaves the referenced file empty, so this is the one case here in which
                // the field has a text at all.
                e.FileReference.ReferencedFilename = "C:\\" + word + ".exe";
                break;
            case 5:
                e.ErrorDesc = word;
                break;
            case 6:
                e.LastModified = word;
                break;
            case 7:
                e.ShowKey = "HKCU\\Software\\" + word + "\\";
                break;
            case 8:
                e.DetailedReason = word;
                break;
            default:
                break;
        }
        return e;
    };
    // One finding with its group, whether it must reach the list, and the message expected in the
    // debug and developer modes; an empty Box means that the drop is silent in those modes too.
    struct TCase {
        QString Label;
        TRegistryErrorEx Item;
        QString Group;
        bool Listed;
        QString Box;  // in the debug and developer modes
    };
    // The pairs with and without code 115 show what the code changes: it lets a finding past the
    // check for dangerous keys and past the safety net, but not past the ignore list. "Quagga
    // tools" matches the word "quagga", so case does not matter and part of a text is enough.
    std::vector<TCase> cases = {
        {"a plain value", Finding(kAcme, "Tool", "C:\\x\\t.exe"), kGroupWord, true, QString()},
        {"an empty key", Finding(QString(), "Tool", "C:\\x\\t.exe"), kGroupWord, false, QString()},
        {"a dangerous key", Finding(exeFile), kGroupWord, false, "Internal Error IDK \"" + exeFile + "\""},
        {"a dangerous key, code 115", Finding(exeFile, QString(), QString(), 115), kGroupWord, true,
         QString()},
        {"the group matches", Finding(kAcme, "Tool", "C:\\x\\t.exe"), QStringLiteral("Quagga tools"), false,
         QString()},
        {"the group matches, code 115", Finding(kAcme, "Tool", "C:\\x\\t.exe", 115), QStringLiteral("quagga"),
         false, QString()},
        {"the net refuses the whole key", Finding(topKey), kGroupWord, false,
         "Internal Error: SafetyNet-CRKBR-1A \"" + topKey + "\""},
        {"the net refuses the key, code 115", Finding(topKey, QString(), QString(), 115), kGroupWord, true,
         QString()},
        {"the net refuses the value", Finding(shellFolders, "Desktop", "C:\\Gone"), kGroupWord, false,
         "Internal Error: SafetyNet-CREBR-2A \"" + shellFolders + "\", \"Desktop\""},
        {"the net refuses the value, code 115", Finding(shellFolders, "Desktop", "C:\\Gone", 115), kGroupWord,
         true, QString()},
    };
    // The first name is a placeholder, because withWord numbers its fields from 1.
    const char* const fields[] = {"",
                                  "key",
                                  "value name",
                                  "value data",
                                  "referenced file",
                                  "description",
                                  "last-modified text",
                                  "shown key",
                                  "detailed reason"};
    // Adds eight cases to the ten above; with the group case they cover the nine texts. The 18
    // cases run in three modes, 54 runs in all.
    for (int field = 1; field <= 8; ++field)
        cases.push_back({QStringLiteral("the %1 matches").arg(QLatin1String(fields[field])), withWord(field),
                         kGroupWord, false, QString()});
    // The word must not occur in kGroupWord or in the plain findings, or cases that should be
    // listed would be dropped.
    GlobalVars.GlobalIgnoreList->SetData(QStringList{QStringLiteral("quagga")}, false);
    for (const int mode : {0, 1, 2}) {  // normal, debug, developer
        Env.DebugMode = mode == 1;
        Env.DevelopMode = mode == 2;
        for (const TCase& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, mode %2").arg(c.Label).arg(mode).toStdString());
            // List, session and recorded messages are reset for each case, so a count of 0 or 1
            // belongs to this case alone.
            D.Form->RLI2->Clear();
            D.Form->FSessionID = QStringLiteral("[S]");
            TestMessageBox().Clear();
            D.Form->HiveScrub_OnAddNewItem(nullptr, QStringLiteral("[S]"), c.Group, c.Item);
            const QStringList rows = RowTexts(D.Form);
            EXPECT_EQ(rows.size(), c.Listed ? 1 : 0);
            const QStringList boxes = TestMessageBox().ShownTexts();
            // Whether a finding is listed does not depend on the mode; only the message does, and
            // in normal mode there is none.
            if (mode == 0 || c.Box.isEmpty())
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
            else
                EXPECT_EQ(boxes, QStringList{c.Box});
        }
    }
    // These flags are shared beyond this test, so they are put back before the next one runs.
    Env.DebugMode = Env.DevelopMode = false;
}

// Texts with NULs are listed as they come; texts too long for the safety net
// to judge are dropped. Nothing is shown outside the debug modes.
TEST_F(RegistryStep, UnusualTextsAreListedOrDroppedWithoutAMessage) {
    M.Start();
    ASSERT_TRUE(D.Show());
    // No scan has run, so the session id is set by hand; Hand passes the same id on and its
    // findings are accepted.
    D.Form->FSessionID = QStringLiteral("[S]");
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString longText = QString(2000, u'x');
    struct TCase {
        const char* Label;
        TRegistryErrorEx Item;
        bool Listed;
    };
    // The length counts where the safety net judges, in the key and the value name: 2,000
    // characters there mean a drop, while the same length in the data is listed.
    const TCase cases[] = {
        {"NULs in the name and the data", Finding(kAcme, nul, nul), true},
        {"a NUL in the key", Finding(kAcme + nul + u'\\'), true},
        {"2,000 characters of data", Finding(kAcme, QStringLiteral("Tool"), longText), true},
        {"a name of 2,000 characters", Finding(kAcme, longText, QStringLiteral("C:\\x.exe")), false},
        {"a key of 2,000 characters", Finding(kAcme + longText + u'\\'), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        D.Form->RLI2->Clear();
        TestMessageBox().Clear();
        Hand(c.Item);
        EXPECT_EQ(ReviewRows(D.Form).size(), c.Listed ? 1u : 0u);
        // The debug modes are off here, so a refusal by the net must stay silent.
        EXPECT_TRUE(TestMessageBox().Shown().empty());
    }
}

// --- Events of other sessions, after an abort, of a hidden window ---------------------

TEST_F(RegistryStep, EventsOfAnotherSessionOrAfterAnAbortChangeNothing) {
    M.Start();
    ASSERT_TRUE(D.Show());
    TVexloForm* f = D.Form;
    // A real scan comes first, so there are rows, counters and a live session id that a wrongly
    // accepted event could change.
    ASSERT_NO_FATAL_FAILURE(ScanFromTheWelcomePage(D, true));
    const QString session = f->FSessionID;
    struct TCase {
        const char* Label;
        QString SessionID;
        bool Abort;
        bool Hide;
        bool ScreenTooTakesNoNotice;  // the screen update checks the window only
    };
    // The last two cases use the live session id, so it is the abort or the hidden window alone
    // that has to stop the events.
    const TCase cases[] = {{"another session", QStringLiteral("[Other]"), false, false, false},
                           {"an empty session id", QString(), false, false, false},
                           {"after an abort", session, true, false, true},
                           {"a hidden window", session, false, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        f->FAborted = c.Abort;
        if (c.Hide) f->hide();
        // Taken anew for each case, after the flags are set and before the events are sent.
        const int rows = int(ReviewRows(f).size()), step = f->FStep, values = f->FEntriesAnalyzed;
        // A marker text: a screen update that does its work overwrites it with the counter, one
        // that takes no notice leaves it.
        f->lblValues->setText(QStringLiteral("unchanged"));
        f->HiveScrub_OnAddNewItem(nullptr, c.SessionID, kGroupWord, Finding(kAcme, "Tool", "C:\\x\\t.exe"));
        f->HiveScrub_OnUpdateValues(nullptr, c.SessionID, 50, 50);
        f->HiveScrub_OnTerminateThread(nullptr, c.SessionID, 3);
        f->HiveScrub_OnTerminateEx(nullptr, c.SessionID, 1, 50);
        // This call carries no session id, so it cannot tell a foreign session and still refreshes
        // the labels in the first two cases.
        f->HiveScrub_OnUpdateScreen(nullptr);
        EXPECT_EQ(int(ReviewRows(f).size()), rows);
        EXPECT_EQ(f->FStep, step);
        EXPECT_EQ(f->FEntriesAnalyzed, values);
        EXPECT_EQ(f->lblValues->text() == QStringLiteral("unchanged"), c.ScreenTooTakesNoNotice);
        // Undone here because the same window serves the next case.
        f->FAborted = false;
        if (c.Hide) f->show();
    }
}

// Needs no engine: the test plays its part by calling the handlers itself, with the test clock for
// the time and a module list of four numbers.
TEST_F(RegistryStep, TheScreenUpdateShowsTheSpeedAfterTheFirstSecondAndEachModuleRowEndsOnce) {
    M.Start();
    ASSERT_TRUE(D.Show());
    TVexloForm* f = D.Form;
    f->FSessionID = QStringLiteral("[S]");
    InitHiveScrubModuleList({2, 3, 100, 101}, f->ModulesList);
    ASSERT_EQ(f->ModulesList->count(), 4);
    // Normally the start of a scan sets this. The speed is measured from here, so the clock must
    // not move before the first step.
    f->FHiveScrubStartTime = GetTickCount();
    // Set by hand so that the first two steps can show that the label is left alone during the
    // first second.
    f->lblSpeed->setText(QStringLiteral("0"));
    struct TStep {
        DWORD After;       // ms on since the step before
        int Values, Keys;  // reported meanwhile
        const char* Speed;
        double Top;
    };
    const QString unit = u' ' + L.ScanReport[6].trimmed();
    // The speed is values plus keys over the whole seconds since the start. After 999 ms nothing
    // is shown; at 1,000 ms it is 165 / 1. Then 365 / 2 = 182.5 appears as 182, and 365 / 4 =
    // 91.25 as 91. At 4,500 ms four seconds count: 366 / 4 = 91.5 appears as 92. Halves go to the
    // even number, and the top speed keeps its fraction and never falls.
    const TStep steps[] = {{0, 10, 5, "0", 0},        {999, 100, 50, "0", 0},
                           {1, 0, 0, "165", 165},     {1000, 100, 100, "182", 182.5},
                           {2000, 0, 0, "91", 182.5}, {500, 1, 0, "92", 182.5}};
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.After);
        TestClock().Advance(s.After);
        f->HiveScrub_OnUpdateValues(nullptr, f->FSessionID, s.Values, s.Keys);
        f->HiveScrub_OnUpdateScreen(nullptr);
        EXPECT_EQ(f->lblValues->text(), QString::number(f->FEntriesAnalyzed));
        EXPECT_EQ(f->lblKeys->text(), QString::number(f->FKeysAnalyzed));
        // The unit comes with the first computed speed; before that the label still holds the bare
        // "0" from above.
        EXPECT_EQ(f->lblSpeed->text(), QString::fromLatin1(s.Speed) + (s.Top > 0 ? unit : QString()));
        EXPECT_DOUBLE_EQ(f->FTopSpeed, s.Top);
    }
    // Each module's row is completed by its number, once; other numbers and negative ones mark nothing.
    const auto done = [f] {
        QStringList modules;
        for (int i = 0; i < f->ModulesList->count(); ++i) {
            const auto* p = dynamic_cast<TModuleProgressItem*>(
                f->ModulesList->item(i)->data(Qt::UserRole).value<QObject*>());
            if (p->Completed) modules << QString::number(p->ThreadID);
        }
        // The numbers are sorted as texts, so 100 and 101 come before 2 and 3 in the expected
        // strings.
        modules.sort();
        return modules.join(u',');
    };
    // The numbers -1 and 7 belong to no row of this list, and the second 3 meets a row already
    // completed; none of them may change the result.
    const std::pair<int, const char*> ends[] = {{101, "101"},      {-1, "101"},  {7, "101"},
                                                {3, "101,3"},      {3, "101,3"}, {100, "100,101,3"},
                                                {2, "100,101,2,3"}};
    for (const auto& [module, expected] : ends) {
        f->HiveScrub_OnTerminateThread(nullptr, f->FSessionID, module);
        EXPECT_EQ(done(), QString::fromLatin1(expected)) << module;
    }
}

// --- Step 10: the deletion ---------------------------------------------------------

TEST_F(RegistryStep, TheDeletionLogsEachRowAndItsResult) {
    TMachineFixture& m = M.F.Machine;
    // One key for each way a deletion can go: Whole goes with its sub-key, Values loses two of its
    // three values, and Loop repeats its own name until the accessor refuses to open it. The value
    // with the empty name is the key's default value, which a finding calls "@".
    m.Value(QStringLiteral("HKCU\\Software\\Whole"), QStringLiteral("A"), QStringLiteral("1"))
        .Value(QStringLiteral("HKCU\\Software\\Whole\\Sub"), QStringLiteral("B"), QStringLiteral("2"))
        .Value(QStringLiteral("HKCU\\Software\\Values"), QStringLiteral("Gone"), QStringLiteral("C:\\x.exe"))
        .Value(QStringLiteral("HKCU\\Software\\Values"), QStringLiteral(""), QStringLiteral("C:\\y.exe"))
        .Value(QStringLiteral("HKCU\\Software\\Values"), QStringLiteral("Stays"), QStringLiteral("C:\\z.exe"))
        .Key(QStringLiteral("HKCU\\Software\\Loop\\Loop\\Loop\\Loop"));
    ASSERT_NO_FATAL_FAILURE(ToReview());
    // The scan may have found things of its own. They are unticked so that exactly the six
    // findings handed over below are deleted.
    for (const TReviewRow& row : ReviewRows(D.Form)) D.Form->AdvResultsList2->CheckItem(row.Item, false);
    const QString values = QStringLiteral("HKEY_CURRENT_USER\\Software\\Values\\");
    const QString whole = QStringLiteral("HKEY_CURRENT_USER\\Software\\Whole\\");
    const QString loop = QStringLiteral("HKEY_CURRENT_USER\\Software\\Loop\\Loop\\Loop\\Loop\\");
    const QString vanished = QStringLiteral("HKEY_CURRENT_USER\\Software\\Vanished\\");
    Hand(Finding(whole));
    Hand(Finding(values, "Gone", "C:\\x.exe"));
    Hand(Finding(values, "@", "C:\\y.exe"));
    // This value was never created and the key Vanished below does not exist: they stand for items
    // that went between the scan and the deletion.
    Hand(Finding(values, "Missing", "C:\\w.exe"));
    Hand(Finding(vanished));
    Hand(Finding(loop));
    TAdvOutlookList* list = D.Form->AdvResultsList2;
    for (const TReviewRow& row : ReviewRows(D.Form))
        if (D.Form->HiveScrubItemOf(row.Item)->LastModified == QLatin1String("01.01.2025"))
            list->CheckItem(row.Item, true);
    // The log's first line names the ticked rows and the count of the list. The second number
    // depends on what the scan found, so it is read and not written down.
    const int all = list->GetItemCount();
    D.Next();
    // A row logs its key, that the key exists, the action and the result code. Code 2 is Windows'
    // "file not found", here for a value that is not there. Vanished and Loop end after their
    // first line, because neither key can be opened, and the run goes on with the next row.
    const QStringList expected = {
        QStringLiteral("Starting the removal of the selected registry items (6 / %1)...").arg(all),
        "Line: " + whole,
        "Key \"" + whole + "\" exists...",
        QStringLiteral("Deleting the entire key..."),
        QStringLiteral("Result code = 0"),
        "Line: " + values,
        "Key \"" + values + "\" exists...",
        QStringLiteral("Deleting entry \"Gone\""),
        QStringLiteral("Result code = 0"),
        "Line: " + values,
        "Key \"" + values + "\" exists...",
        QStringLiteral("Deleting entry \"@\""),
        QStringLiteral("Result code = 0"),
        "Line: " + values,
        "Key \"" + values + "\" exists...",
        QStringLiteral("Deleting entry \"Missing\""),
        QStringLiteral("Result code = 2"),
        "Line: " + vanished,
        "Line: " + loop,
        QStringLiteral("...Done!"),
    };
    const QStringList log = DeletionLog();
    // The log goes on with the steps after the deletion, so only its beginning is compared. The
    // length is checked first to give a readable failure.
    ASSERT_GE(log.size(), expected.size()) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.mid(0, expected.size()), expected) << log.join(u'\n').toStdString();
    EXPECT_FALSE(KeyExists(whole));
    EXPECT_FALSE(ValueExists(values, "Gone"));
    EXPECT_FALSE(ValueExists(values, "@"));
    EXPECT_TRUE(ValueExists(values, "Stays"));
    // Asked through the API directly: KeyExists uses the accessor that refuses this key and would
    // report it missing whether or not it was deleted.
    HKEY looped = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Loop\\Loop\\Loop\\Loop"), 0,
                            KEY_READ, &looped),
              ERROR_SUCCESS)
        << "a key the accessor cannot open stays";
    if (looped) RegCloseKey(looped);
    // The hive files hold the deletions before the run goes on.
    const QSet<QString> saved = SavedRegistrySnapshot(m.Folder());
    EXPECT_TRUE(saved.contains("KEY hkcu\\software\\values"));
    EXPECT_FALSE(saved.contains("KEY hkcu\\software\\whole"));
    // Looks for the start of the line, so the value is found whatever its data is.
    for (const QString& line : saved)
        EXPECT_FALSE(line.startsWith("VAL hkcu\\software\\values|Gone|")) << line.toStdString();
    // The saved files and the live registry must agree completely, not just in the keys of this
    // test.
    EXPECT_EQ(saved, RegistrySnapshot());
    // From the deletion on there are exactly three steps; the restore point is finalized after the
    // deletion, so it covers it.
    EXPECT_EQ(D.LoggedSteps().mid(D.LoggedSteps().indexOf(StepName(kStepHiveScrubDeleting))),
              (QStringList{StepName(kStepHiveScrubDeleting), StepName(kStepRestorePointFinalize),
                           StepName(kStepAllDone)}));
    EXPECT_TRUE(TestMessageBox().ShownTexts().filter(QStringLiteral("Access Violation")).isEmpty());
}

// Findings spell their keys as the 64-bit view does; each is deleted there, as spelled, never its twin.
TEST_F(RegistryStep, TheDeletionWorksInTheSixtyFourBitView) {
    TMachineFixture& m = M.F.Machine;
    // Each value is written into both views, which gives four keys: Twin and Other, and their
    // twins below Wow6432Node.
    for (const TFixtureView view : {fv32, fv64})
        m.Value(QStringLiteral("HKLM\\Software\\Twin"), QStringLiteral("A"), QStringLiteral("one"), view)
            .Value(QStringLiteral("HKLM\\Software\\Other"), QStringLiteral("B"), QStringLiteral("two"), view);
    ASSERT_NO_FATAL_FAILURE(ToReview());
    for (const TReviewRow& row : ReviewRows(D.Form)) D.Form->AdvResultsList2->CheckItem(row.Item, false);
    // One finding names the native key and the other the redirected one, and one removes a whole
    // key while the other removes a value; a deletion in the wrong view would hit the twin in
    // either case.
    const QString native = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Twin\\");
    const QString redirected = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Other\\");
    Hand(Finding(native));
    Hand(Finding(redirected, "B", "two"));
    for (const TReviewRow& row : ReviewRows(D.Form))
        if (D.Form->HiveScrubItemOf(row.Item)->LastModified == QLatin1String("01.01.2025"))
            D.Form->AdvResultsList2->CheckItem(row.Item, true);
    D.Next();
    // Each check for something gone has its counterpart on the twin, which must still be there
    // with its value.
    EXPECT_FALSE(KeyExists(native));
    EXPECT_TRUE(KeyExists(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Twin\\")));
    EXPECT_TRUE(ValueExists(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Twin\\"), "A"));
    EXPECT_FALSE(ValueExists(redirected, "B"));
    EXPECT_TRUE(ValueExists(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Other\\"), "B"));
}

TEST_F(RegistryStep, NothingTickedAtTheReviewIsOneLineThenTheEnd) {
    AcmeTools(M.F.Machine);
    ASSERT_NO_FATAL_FAILURE(ToReview());
    ASSERT_GT(ReviewRows(D.Form).size(), 0u);
    // Findings arrive ticked, so each tick has to be taken off to reach this case.
    for (const TReviewRow& row : ReviewRows(D.Form)) D.Form->AdvResultsList2->CheckItem(row.Item, false);
    D.Next();
    const QStringList log = DeletionLog();
    ASSERT_GE(log.size(), 2) << D.LogTexts().join(u'\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("Starting the removal of the selected registry items (0 / %1)...")
                          .arg(D.Form->AdvResultsList2->GetItemCount()));
    EXPECT_EQ(log[1], QStringLiteral("Nothing selected, quit..."));
    // Even with nothing to delete the wizard goes through the restore point's end, because the
    // restore point was made earlier on the road.
    EXPECT_EQ(log[2], QStringLiteral("Step: ") + StepName(kStepRestorePointFinalize));
    EXPECT_EQ(D.Form->FStep, kStepAllDone);
    EXPECT_TRUE(KeyExists(kAcme));
    EXPECT_EQ(D.Boxes.size(), 1) << "the summary";
}

// A ticked whole key that holds an unticked row stays; only its ticked rows go.
TEST_F(RegistryStep, AKeyHoldingAnUntickedRowIsNotDeletedWhole) {
    struct TCase {
        const char* Label;
        QStringList Untick;  // "key|entry" rows of HKCU
        QStringList Kept;  // lines of the log: "Keeping the key, unticked items: n", once per whole key kept
        bool KeyStays, ColourStays, RecentStays;
    };
    // A whole key is kept as soon as an unticked row lies in it or below it. Unticking Colour
    // keeps Acme Tools only, so there is one line and Recent goes. Unticking Recent's Last keeps
    // Recent and also Acme Tools above it, so there are two lines, while the ticked Colour still
    // goes.
    const TCase cases[] = {
        {"everything ticked", {}, {}, false, false, false},
        {"a value unticked", {"|Colour"}, {"Keeping the key, unticked items: 1"}, true, true, false},
        {"a sub-key's value unticked",
         {"Recent\\|Last"},
         {"Keeping the key, unticked items: 1", "Keeping the key, unticked items: 1"},
         true,
         false,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // The deletion changes the registry, so each case gets a machine and a window of its own.
        TWizardMachine m;
        AcmeTools(m.F.Machine);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        ASSERT_NO_FATAL_FAILURE(ScanFromTheWelcomePage(d, true));
        for (const TReviewRow& row : ReviewRows(d.Form))
            for (const QString& untick : c.Untick)
                if (row.Text == kAcme + untick) d.Form->AdvResultsList2->CheckItem(row.Item, false);
        d.Next();
        const QStringList log = [&] {
            QStringList texts = d.LogTexts();
            return texts.filter(QStringLiteral("Keeping the key"));
        }();
        // Compares the number of lines as well as their text; a key kept twice or silently would
        // fail.
        EXPECT_EQ(log, c.Kept) << d.LogTexts().join(u'\n').toStdString();
        EXPECT_EQ(KeyExists(kAcme), c.KeyStays);
        EXPECT_EQ(ValueExists(kAcme, "Colour"), c.ColourStays);
        EXPECT_EQ(ValueExists(kAcme + "Recent\\", "Last"), c.RecentStays);
        // True in each case: Tool is never unticked, so it goes with its key or on its own.
        EXPECT_FALSE(ValueExists(kAcme, "Tool")) << "a ticked row goes";
    }
}

// A whole key that holds a finding the step dropped (here: one the global
// ignore list keeps) is not deleted whole either: the dropped item would go with it.
TEST_F(RegistryStep, AKeyHoldingADroppedFindingIsNotDeletedWhole) {
    AcmeTools(M.F.Machine);
    // The word is in the data, which is enough for the ignore list to drop this value's finding.
    M.F.Machine.Value(QStringLiteral("HKCU\\Software\\Acme Tools"), QStringLiteral("Guard"),
                      QStringLiteral("quagga shield"));
    M.Start();
    // Has to be set before the scan, as findings are judged when they arrive.
    GlobalVars.GlobalIgnoreList->SetData(QStringList{QStringLiteral("quagga")}, false);
    ASSERT_TRUE(D.Show());
    // With automatic cleaning nobody sees the review: what the list holds is deleted directly, so
    // the kept key depends on the step's own count of dropped findings.
    ASSERT_NO_FATAL_FAILURE(ScanFromTheWelcomePage(D, false));
    EXPECT_TRUE(ValueExists(kAcme, "Guard"));
    EXPECT_FALSE(ValueExists(kAcme, "Tool"));
    EXPECT_FALSE(ValueExists(kAcme, "Colour"));
    EXPECT_FALSE(KeyExists(kAcme + "Recent\\")) << "the sub-key holds nothing dropped";
    const QStringList kept = D.LogTexts().filter(QStringLiteral("Keeping the key"));
    // One line only: Guard lies directly in Acme Tools, not in Recent. The wording differs from
    // that for unticked rows, so the log tells the two reasons apart.
    EXPECT_EQ(kept, (QStringList{"Keeping the key, refused items: 1"}))
        << D.LogTexts().join(u'\n').toStdString();
}

// --- A new scan from the review -----------------------------------------------------

TEST_F(RegistryStep, BackFromTheReviewScansAgainInANewSession) {
    AcmeTools(M.F.Machine);
    ASSERT_NO_FATAL_FAILURE(ToReview());
    TVexloForm* f = D.Form;
    // Kept to play a late event of the first session after the second scan has replaced the id.
    const QString first = f->FSessionID;
    const QStringList firstRows = RowTexts(f);
    ASSERT_FALSE(firstRows.isEmpty());
    // Back runs the whole second scan before it returns, which is why the step is the review
    // again.
    D.Back();
    ASSERT_EQ(f->FStep, kStepHiveScrubReady) << "the scan ran again";
    EXPECT_NE(f->FSessionID, first);
    // A list that had not been emptied would hold the rows of both scans.
    EXPECT_EQ(RowTexts(f), firstRows) << "the list starts empty";
    // Late events of the first session.
    f->HiveScrub_OnAddNewItem(nullptr, first, kGroupWord, Finding(kAcme + "Late\\"));
    f->HiveScrub_OnTerminateEx(nullptr, first, 1, 1);
    f->HiveScrub_OnUpdateValues(nullptr, first, 1000, 1000);
    EXPECT_EQ(RowTexts(f), firstRows);
    EXPECT_EQ(f->FStep, kStepHiveScrubReady);
    // Two of each step: one scan and one review for each session, and none more from the late
    // events.
    EXPECT_EQ(D.LoggedSteps().count(StepName(kStepHiveScrubScanning)), 2);
    EXPECT_EQ(D.LoggedSteps().count(StepName(kStepHiveScrubReady)), 2);
}

// --- An abort or a close during the scan -------------------------------------------

TEST_F(RegistryStep, AnAbortDuringTheScanStopsTheEngineAndNothingArrivesAfter) {
    AcmeTools(M.F.Machine);
    ASSERT_NO_FATAL_FAILURE(ToOptions());
    TVexloForm* f = D.Form;
    D.Click(f->rdHiveScrubManual);
    // Stays -1 if the abort never happened, which the assertion after Next turns into a failure.
    int rowsAtAbort = -1;
    QString keysAtAbort;
    // Waits for a first counted key, so the engine is known to be at work when the button is
    // clicked.
    D.ActWhen([f] { return f->FStep == kStepHiveScrubScanning && f->FKeysAnalyzed > 0; },
              [&] {
                  D.Click(f->AbortBtn3);
                  // Read right after the click; these are the values that must still stand when
                  // the threads are gone.
                  rowsAtAbort = int(ReviewRows(f).size());
                  keysAtAbort = f->lblKeys->text();
              });
    D.Next();
    ASSERT_GE(rowsAtAbort, 0) << "the abort came during the scan";
    EXPECT_TRUE(f->FAborted);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->HSE->SessionID().isEmpty()) << "the session was killed";
    // The threads may still be finishing after the abort. Comparing before they have ended would
    // miss an event that comes late.
    ASSERT_TRUE(RunUntilNoThreadRuns());
    EXPECT_EQ(int(ReviewRows(f).size()), rowsAtAbort);
    EXPECT_EQ(f->lblKeys->text(), keysAtAbort);
    EXPECT_TRUE(D.LogTexts().contains(QStringLiteral("Abort button clicked!")));
    EXPECT_FALSE(D.LoggedSteps().contains(StepName(kStepHiveScrubReady)));
    EXPECT_FALSE(D.LoggedSteps().contains(StepName(kStepHiveScrubDeleting)));
    // The key was a sure finding of the scan, so its survival shows that no deletion followed the
    // abort.
    EXPECT_TRUE(KeyExists(kAcme));
}

// Closing the wizard in the middle of the scan ends the run with its summary,
// stops the engine, and the window may go at once: its destruction waits for
// the threads that have not announced their end, and no event of any reaches
// it (the sanitizer builds watch). The state is made, not hoped for: once a
// thread is seen that has not announced its end, the threads' hand-overs and
// their ends are held, so a thread that had not queued its end announces
// nothing until the window goes, and none leaves while the window closes.
// Both are let go just before the window goes: only its destruction serves
// the threads from then on.
TEST_F(RegistryStep, AClosedWizardGoesWhileTheScanThreadsStillRun) {
    AcmeTools(M.F.Machine);
    ASSERT_NO_FATAL_FAILURE(ToOptions());
    TVexloForm* f = D.Form;
    D.Click(f->rdHiveScrubManual);
    bool closed = false;
    // Lets the threads go even when an assertion leaves the test early. Local objects are
    // destroyed before the fixture's members, so the holds are gone before the driver's window is,
    // and they do not last into the next test. After a full run the calls come a second time.
    struct TLetGo {
        ~TLetGo() {
            LetHandOversGo();
            LetThreadEndsGo();
        }
    } letGo;
    D.ActWhen(
        [f] {
            // The condition itself places the holds, in the same call that sees a thread running.
            // Left to the action, a thread could end between the look and the hold.
            if (f->FStep != kStepHiveScrubScanning || f->FKeysAnalyzed <= 0 || f->HSE->ThreadsRunning() <= 0)
                return false;
            HoldThreadEnds();
            HoldHandOvers();
            return true;
        },
        [&] {
            f->close();
            closed = true;
        });
    D.Next();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(D.Boxes.size(), 1) << "the summary";
    EXPECT_FALSE(D.LoggedSteps().contains(StepName(kStepHiveScrubReady)));
    // Proves that the situation was reached: without a running thread the destruction below would
    // have nothing to wait for.
    EXPECT_GT(RunningThreadCount(), 0) << "the threads were still on their way out";
    // Must come before the window is freed: its destruction waits for the threads, and threads
    // still held could not finish.
    LetHandOversGo();
    LetThreadEndsGo();
    xf2_FreeForms();
    // The window is gone, so the driver must not keep a pointer to it for its own clean-up.
    D.Form = nullptr;
    EXPECT_TRUE(RunUntilNoThreadRuns());
    EXPECT_TRUE(KeyExists(kAcme));
}

}  // namespace
