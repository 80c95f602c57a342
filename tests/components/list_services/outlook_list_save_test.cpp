// Saving a results list: the file types of the dialog, the name and extension,
// the overwrite question, the quick second attempt on 64-bit Windows, the
// folder the dialog opens in, and what the user is told when nothing is saved.
#include <QFile>

#include "components/outlook_list_save.h"
#include "components/table_saver.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/save_dialog.h"
#include "results_list_fixture.h"
#include "support/fake_core_services.h"
#include "support/machine_fixture.h"

namespace {

// Each test queues what the save dialog is to answer, calls OutlookListSave on the fixture's list,
// then compares the file on the simulated machine with bytes that TTableSaver renders from the
// same list. Questions and error texts end up in Core, where the tests read them.
class OutlookListSaveTest : public ResultsListTest {
public:
    TMachineFixture M;
    TFakeCoreServices Core;
    TScriptedSaveDialog Dialog;

    void SetUp() override {
        ResultsListTest::SetUp();
        // The default machine is a 64-bit one, because the second attempt after a quick empty
        // answer is made there and not on 32-bit Windows.
        OpenMachine(true);
        SetSaveDialogService(&Dialog);
        // Keys 0 to 13 belong to filter indexes 1 to 14, so key 2 holds "Type 3|*.t3".
        for (int i = 0; i < 14; ++i) Core.SaveListAsTexts[i] = QStringLiteral("Type %1|*.t%1").arg(i + 1);
        Core.InfoTexts[33] = QStringLiteral("Nothing was saved.");
        // The save puts the file name without its folder in place of {1}.
        Core.ConfirmationTexts[45] = QStringLiteral("Replace {1}?");
        RegistryColumns();
        Group(QStringLiteral("Obsolete"), {QStringLiteral("HKCU\\Software\\A|Path|C:\\a|Missing file"),
                                           QStringLiteral("HKCU\\Software\\B|Run|b.exe|Empty key")});
    }
    void TearDown() override {
        // Dialog is a member of this fixture, so the service must let go of its address before the
        // object is destroyed.
        SetSaveDialogService(nullptr);
        ResultsListTest::TearDown();
    }
    // The folder C:\Out must exist before a save, since writing into a missing folder fails.
    // Detection runs after Open so that it sees the machine just described.
    void OpenMachine(bool Win64) {
        M.Win64(Win64).Windows7().Folder(QStringLiteral("C:\\Out"));
        M.Open();
        Detect64bitWindows();
    }
    // The default of 2000 milliseconds stands for a user who took his time. An empty File stands
    // for a cancelled dialog, and only then does the duration matter.
    void Answer(const QString& File, int Index, DWORD Milliseconds = 2000) {
        Dialog.QueueAnswer({File, Index, Milliseconds});
    }
    // Renders the list as it is at the moment of the call, so call it before changing the list
    // again. The saver works on the address of the table, which therefore has to be declared first
    // and live longer.
    QByteArray Expected(const std::function<QByteArray(const TTableSaver&)>& Bytes) {
        const TAdvOutlookListTableWrapper table(L.get(), false);
        const TTableSaver saver(&table);
        return Bytes(saver);
    }
    // The bytes expected of filter index 3: a tab between the values and each value put into the
    // quoted pattern.
    QByteArray TabSeparated() {
        return Expected([](const TTableSaver& s) {
            return s.CsvBytes(QStringLiteral("\t"), QStringLiteral("\"%s\""), false);
        });
    }
};

// Several indexes share an extension (2 and 3 both give .csv, 7 to 9 all give .xml), so the format
// is compared as well as the extension.
TEST_F(OutlookListSaveTest, FileTypesFollowTheFilterIndex) {
    struct TTypeCase {
        int Index;
        TListSaveFileFormat Format;
        const char* Extension;
    } cases[] = {
        {1, ffTxt, ".txt"},   {2, ffCSV, ".csv"},    {3, ffExcelCSV, ".csv"}, {4, ffExcel, ".xls"},
        {5, ffHTML, ".html"}, {6, ffXHTML, ".html"}, {7, ffXML1, ".xml"},     {8, ffXML2, ".xml"},
        {9, ffXML3, ".xml"},  {10, ffEmail, ".eml"}, {11, ffBase64, ".dat"},  {12, ffBase16, ".dat"},
        {13, ffSQL, ".sql"},  {14, ffRAW, ".dat"},
    };
    for (const TTypeCase& c : cases) {
        SCOPED_TRACE(c.Index);
        TListSaveFileFormat format = ffTxt;
        QString extension;
        ASSERT_TRUE(ListSaveFileType(c.Index, format, extension));
        EXPECT_EQ(format, c.Format);
        EXPECT_EQ(extension, QString::fromLatin1(c.Extension));
    }
    TListSaveFileFormat format = ffSQL;
    QString extension;
    // Valid indexes run from 1 to 14. One step outside on either side is refused, and the format
    // passed in keeps its old value, ffSQL.
    EXPECT_FALSE(ListSaveFileType(0, format, extension));
    EXPECT_FALSE(ListSaveFileType(15, format, extension));
    EXPECT_EQ(format, ffSQL);
    // Each of the 14 entries has one bar between caption and pattern and one after the pattern,
    // the last entry included: 14 x 2 = 28.
    EXPECT_EQ(ListSaveFilter().count(u'|'), 28);
    EXPECT_TRUE(ListSaveFilter().startsWith(QStringLiteral("Type 1|*.t1|Type 2|*.t2|")));
}

// The "Save list as" section of the program's English language file, by key.
QMap<int, QString> EnglishSaveListTypes() {
    QMap<int, QString> out;
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
    // An unreadable file yields an empty map, which the caller's check for 14 entries reports.
    if (!file.open(QIODevice::ReadOnly)) return out;
    bool inSection = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
        // Any line opening with a bracket ends the section before it, so equal keys in other
        // sections are not picked up. The comparison is with the whole line, which is why the text
        // is split at CR LF.
        if (line.startsWith(u'[')) {
            inSection = line == QStringLiteral("[Save list as]");
            continue;
        }
        // The first equals sign separates key and value, so "5=a=b" gives key 5 and value "a=b".
        // Lines without the sign (-1) or with nothing before it (0) are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0) out.insert(line.left(equals).toInt(), line.mid(equals + 1));
    }
    return out;
}

// Captions are matched to indexes by position alone, so swapping two entries in the language file
// would offer one format and write another. This test ties caption, pattern and extension to the
// index.
TEST(OutlookListSaveTypes, EachEnglishEntryNamesTheFormatItsIndexWrites) {
    const QMap<int, QString> entries = EnglishSaveListTypes();
    ASSERT_EQ(entries.size(), 14);
    // A word the caption must hold for the format the index writes.
    const char* const words[14] = {
        "Text", "Comma separated", "Tab separated", "Excel", "HTML", "XHTML", "XML", "XML",
        "XML",  "E-mail",          "Base64",        "Data",  "SQL",  "Raw"};
    for (int index = 1; index <= 14; ++index) {
        SCOPED_TRACE(index);
        TListSaveFileFormat format = ffTxt;
        QString extension;
        ASSERT_TRUE(ListSaveFileType(index, format, extension));
        const QStringList parts = entries.value(index).split(u'|');
        ASSERT_EQ(parts.size(), 2) << entries.value(index).toStdString();
        EXPECT_EQ(parts[1], u'*' + extension);
        // For index 2 the caption has to end in "(*.csv)" and the pattern has to be "*.csv".
        EXPECT_TRUE(parts[0].endsWith(QStringLiteral("(*") + extension + u')')) << parts[0].toStdString();
        // A containment check alone is too weak for some words: "HTML" is also found in "XHTML".
        // The two checks after the loop exclude such mix-ups.
        EXPECT_TRUE(parts[0].contains(QLatin1String(words[index - 1]))) << parts[0].toStdString();
    }
    // The plain web page is not the XHTML one, nor the tab-separated text the comma-separated one.
    EXPECT_FALSE(entries.value(5).contains(QStringLiteral("XHTML")));
    EXPECT_FALSE(entries.value(3).contains(QStringLiteral("Comma")));
}

TEST_F(OutlookListSaveTest, TypeThreeWritesTabSeparatedValuesUnderTheNameGiven) {
    Answer(QStringLiteral("C:\\Out\\list"), 3);
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    EXPECT_EQ(M.ReadHost(QStringLiteral("C:\\Out\\list.csv")), TabSeparated());
    // A name with an extension keeps it.
    Answer(QStringLiteral("C:\\Out\\list.txt"), 3);
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    // The format follows the filter index and not the extension typed: list.txt still receives the
    // tab-separated bytes.
    EXPECT_EQ(M.ReadHost(QStringLiteral("C:\\Out\\list.txt")), TabSeparated());
    EXPECT_TRUE(Core.ErrorMessages.isEmpty());
    // Neither file existed before its save, so no overwrite question was due.
    EXPECT_TRUE(Core.Confirmations.isEmpty());
}

// Indexes 11 and 12 write the comma-separated text in an encoded form, while 14 has a rendering of
// its own. All three names are given without an extension and must gain .dat.
TEST_F(OutlookListSaveTest, EncodedAndRawTypesAddDat) {
    struct TDatCase {
        int Index;
        const char* Name;
        std::function<QByteArray(const TTableSaver&)> Bytes;
    } cases[] = {
        {11, "b64", [](const TTableSaver& s) { return s.CsvBytes(",", "\"%s\"", false, be64); }},
        {12, "b16", [](const TTableSaver& s) { return s.CsvBytes(",", "\"%s\"", false, be16); }},
        {14, "raw", [](const TTableSaver& s) { return s.RawBytes(); }},
    };
    for (const TDatCase& c : cases) {
        SCOPED_TRACE(c.Index);
        Answer(QStringLiteral("C:\\Out\\") + QString::fromLatin1(c.Name), c.Index);
        EXPECT_TRUE(OutlookListSave(L.get(), false));
        EXPECT_EQ(
            M.ReadHost(QStringLiteral("C:\\Out\\") + QString::fromLatin1(c.Name) + QStringLiteral(".dat")),
            Expected(c.Bytes));
    }
}

TEST_F(OutlookListSaveTest, AnExistingFileIsReplacedOnlyAfterYes) {
    const QString file = QStringLiteral("C:\\Out\\list.csv");
    ASSERT_TRUE(WriteWholeFileAtomic(file, "old"));
    struct TAnswerCase {
        const char* Label;
        int Answer;
        bool Saved;
    } cases[] = {{"no", IDNO, false}, {"cancel", IDCANCEL, false}, {"yes", IDYES, true}};
    // "yes" has to come last, because the two refusals before it expect the file still to hold
    // "old".
    for (const TAnswerCase& c : cases) {
        SCOPED_TRACE(c.Label);
        Core.Confirmations.clear();
        Core.ConfirmationAnswers = {c.Answer};
        Answer(QStringLiteral("C:\\Out\\list"), 3);
        EXPECT_EQ(OutlookListSave(L.get(), false), c.Saved);
        ASSERT_EQ(Core.Confirmations.size(), 1);
        // The dialog returned "list" without an extension, so the question is asked about the
        // completed name, the one that would be overwritten.
        EXPECT_EQ(Core.Confirmations[0].Text, QStringLiteral("Replace list.csv?"));
        EXPECT_TRUE(Core.Confirmations[0].AllowCancel);
        EXPECT_FALSE(Core.Confirmations[0].AllowCaching);
        EXPECT_EQ(M.ReadHost(file), c.Saved ? TabSeparated() : QByteArray("old"));
    }
    // Declining the overwrite ends the save silently; the text for an empty dialog answer is not
    // shown.
    EXPECT_TRUE(Core.ErrorMessages.isEmpty());
}

TEST_F(OutlookListSaveTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const QString file = QStringLiteral("C:\\Out\\list.csv");
    ASSERT_TRUE(WriteWholeFileAtomic(file, "old"));
    // The read-only attribute makes the replacement fail after the dialog has already returned a
    // name.
    ASSERT_TRUE(SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY));
    Answer(QStringLiteral("C:\\Out\\list"), 3);
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    EXPECT_EQ(M.ReadHost(file), QByteArray("old"));
    ASSERT_EQ(Core.ErrorMessages.size(), 1);
    EXPECT_TRUE(Core.ErrorMessages[0].contains(file));
    EXPECT_TRUE(Core.ErrorMessages[0].contains(QStringLiteral("access is denied")));
    // A folder that is not there.
    Core.ErrorMessages.clear();
    Answer(QStringLiteral("C:\\Nowhere\\list"), 1);
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    ASSERT_EQ(Core.ErrorMessages.size(), 1);
    // The message names the full path with the extension added for index 1, not the name as typed.
    EXPECT_TRUE(Core.ErrorMessages[0].contains(QStringLiteral("C:\\Nowhere\\list.txt")));
    EXPECT_TRUE(Core.ErrorMessages[0].contains(QStringLiteral("the folder does not exist")));
}

TEST_F(OutlookListSaveTest, AnExcelSheetOfMoreRowsThanItHoldsSavesTheFirstAndSaysTheRestWereLeftOut) {
    // With the two rows of the fixture, three more than a sheet holds.
    QStringList rows;
    // The loop adds 65537 rows to the fixture's two: 65539 - 65536 leaves 3 over. The group rows
    // do not count towards the limit.
    for (int i = 0; i < TTableSaver::ExcelMaxRows + 1; ++i) rows << QStringLiteral("K%1|E|V|R").arg(i);
    Group(QStringLiteral("Many"), rows);
    Answer(QStringLiteral("C:\\Out\\big"), 4);
    // A shortened sheet still counts as saved; the loss is told through the message alone.
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    EXPECT_EQ(M.ReadHost(QStringLiteral("C:\\Out\\big.xls")),
              Expected([](const TTableSaver& s) { return s.Excel97Bytes(); }));
    ASSERT_EQ(Core.ErrorMessages.size(), 1);
    EXPECT_EQ(Core.ErrorMessages[0],
              QStringLiteral("An Excel 97 worksheet holds 65536 rows: the last 3 rows of the "
                             "list were left out of \"C:\\Out\\big.xls\"."));
    // A sheet that holds every row says nothing.
    Core.ErrorMessages.clear();
    // Clearing removes the fixture's two rows too, so the 65536 rows added next fill the sheet
    // exactly.
    L->ClearGroups();
    Group(QStringLiteral("Few"), rows.mid(0, TTableSaver::ExcelMaxRows));
    Answer(QStringLiteral("C:\\Out\\fits"), 4);
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    EXPECT_TRUE(Core.ErrorMessages.isEmpty());
}

TEST_F(OutlookListSaveTest, MarkupThatCannotHoldACharacterSaysHowManyWereReplaced) {
    // Two characters XML does not allow: the control character U+0001 and a surrogate without its
    // partner. Each counts once, hence the 2 in the message.
    Group(QStringLiteral("Odd"), {QStringLiteral("HKCU\\Odd|a\x01|") + QChar(0xD800) + QStringLiteral("|x")});
    struct TMarkupCase {
        int Index;
        // The names bring their own extensions, so index 6 keeps .xhtml although it would add
        // .html to a bare name.
        const char* File;
    } cases[] = {{5, "C:\\Out\\odd.html"}, {6, "C:\\Out\\odd.xhtml"}, {8, "C:\\Out\\odd.xml"}};
    for (const TMarkupCase& c : cases) {
        SCOPED_TRACE(c.Index);
        Core.ErrorMessages.clear();
        Answer(QString::fromLatin1(c.File), c.Index);
        EXPECT_TRUE(OutlookListSave(L.get(), false));
        EXPECT_TRUE(M.HostExists(QString::fromLatin1(c.File)));
        EXPECT_EQ(
            Core.ErrorMessages,
            QStringList{QStringLiteral("Characters of the list that \"%1\" cannot hold were written as the "
                                       "replacement character (U+FFFD): 2.")
                            .arg(QString::fromLatin1(c.File))});
    }
    // The text formats say nothing.
    Core.ErrorMessages.clear();
    // The list still holds both odd characters; the comma-separated format writes them without a
    // message.
    Answer(QStringLiteral("C:\\Out\\odd.csv"), 2);
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    EXPECT_TRUE(Core.ErrorMessages.isEmpty());
}

TEST_F(OutlookListSaveTest, AQuickEmptyAnswerOnA64BitMachineIsAskedOnceMore) {
    // An empty name after 100 milliseconds is taken for a dialog that failed to appear properly,
    // not for a decision of the user.
    Dialog.QueueAnswer({QString(), 1, 100});
    Answer(QStringLiteral("C:\\Out\\second"), 1);
    EXPECT_TRUE(OutlookListSave(L.get(), false));
    EXPECT_EQ(Dialog.Requests().size(), 2u);
    EXPECT_TRUE(M.HostExists(QStringLiteral("C:\\Out\\second.txt")));
    EXPECT_TRUE(Core.ErrorMessages.isEmpty());
    // Empty twice: asked twice, then told.
    Dialog.Clear();
    Dialog.QueueAnswer({QString(), 1, 100});
    Dialog.QueueAnswer({QString(), 1, 100});
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    EXPECT_EQ(Dialog.Requests().size(), 2u);
    // Two empty answers produce a single message, given after the second attempt.
    EXPECT_EQ(Core.ErrorMessages, QStringList{QStringLiteral("Nothing was saved.")});
}

TEST_F(OutlookListSaveTest, ASlowCancelIsNotAskedAgain) {
    // Together with the 100 milliseconds of the test before, this puts the limit for a quick
    // answer somewhere between 100 and 600.
    Dialog.QueueAnswer({QString(), 1, 600});
    // This answer must stay in the queue. If the dialog were shown again, the save would succeed
    // and the checks below would fail.
    Answer(QStringLiteral("C:\\Out\\unused"), 1);
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    EXPECT_EQ(Dialog.Requests().size(), 1u);
    EXPECT_EQ(Core.ErrorMessages, QStringList{QStringLiteral("Nothing was saved.")});
}

TEST_F(OutlookListSaveTest, A32BitMachineIsNotAskedAgain) {
    // The 64-bit machine of the fixture is closed before the 32-bit one opens, so that detection
    // finds the latter.
    M.Close();
    TMachineFixture M32;
    M32.Win64(false).Windows7().Folder(QStringLiteral("C:\\Out"));
    M32.Open();
    Detect64bitWindows();
    // The same quick empty answer that leads to a second dialog on 64-bit Windows.
    Dialog.QueueAnswer({QString(), 1, 100});
    Answer(QStringLiteral("C:\\Out\\unused"), 1);
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    EXPECT_EQ(Dialog.Requests().size(), 1u);
    M32.Close();
    // The detected result outlives the machine, so it is worked out again rather than left at
    // 32-bit.
    Detect64bitWindows();
}

TEST_F(OutlookListSaveTest, TheDialogOpensInTheRememberedFolder) {
    Answer(QStringLiteral("C:\\Out\\a"), 1);
    OutlookListSave(L.get(), false);
    ASSERT_EQ(Dialog.Requests().size(), 1u);
    EXPECT_EQ(Dialog.Requests()[0].InitialDir, QStringLiteral("C:\\Program Files\\Vexlo\\"));
    EXPECT_EQ(Dialog.Requests()[0].Filter, ListSaveFilter());
    // The default is written by the settings, not by the save.
    EXPECT_EQ(Core.Settings.value(QStringLiteral("FileIO|MRU|LastDir")),
              QStringLiteral("C:\\Program Files\\Vexlo\\"));
    // The first save went to C:\Out and left the setting at its default, so the save itself does
    // not remember the chosen folder. The test changes the setting by hand to see the next dialog
    // follow it.
    Core.Settings[QStringLiteral("FileIO|MRU|LastDir")] = QStringLiteral("C:\\Out\\");
    Answer(QStringLiteral("C:\\Out\\b"), 1);
    OutlookListSave(L.get(), false);
    EXPECT_EQ(Dialog.Requests()[1].InitialDir, QStringLiteral("C:\\Out\\"));
    EXPECT_EQ(Core.Settings.value(QStringLiteral("FileIO|MRU|LastDir")), QStringLiteral("C:\\Out\\"));
}

TEST_F(OutlookListSaveTest, TheMarkupAndMailCarryTheDateAndTimeTexts) {
    // The virtual clock stands at 15 December 2026, 12:00 UTC; the machine keeps UTC.
    Answer(QStringLiteral("C:\\Out\\mail"), 10, 0);
    // The answer took 0 milliseconds but carries a name, so it is accepted at once; quickness
    // counts only for empty answers.
    ASSERT_TRUE(OutlookListSave(L.get(), false));
    const QByteArray mail = M.ReadHost(QStringLiteral("C:\\Out\\mail.eml"));
    EXPECT_TRUE(mail.contains("\r\nDate: 15.12.2026\r\n")) << mail.toStdString();
    EXPECT_TRUE(mail.contains("\r\nX-Generator: Vexlo Test Edition\r\n"));
    Answer(QStringLiteral("C:\\Out\\page"), 5, 0);
    ASSERT_TRUE(OutlookListSave(L.get(), false));
    const QByteArray page = M.ReadHost(QStringLiteral("C:\\Out\\page.html"));
    EXPECT_TRUE(page.contains("<meta name=\"creationdate\" content=\"15.12.2026\">"));
    EXPECT_TRUE(page.contains("<meta name=\"creationtime\" content=\"12:00:00\">")) << page.toStdString();
    // The timestamp counts days from 30 December 1899, with the time of day as a fraction: 15
    // December 2026 is day 46371 and noon adds .5.
    EXPECT_TRUE(page.contains("<meta name=\"timestamp\" content=\"46371.5\""));
    EXPECT_TRUE(page.contains("<title>Vexlo Test Edition</title>"));
}

TEST_F(OutlookListSaveTest, NothingHappensWithoutAListOrWhileTerminating) {
    EXPECT_FALSE(OutlookListSave(nullptr, false));
    // Works on a copy of the current services with one function replaced, so the others go on
    // answering as before.
    TCoreServices services = CoreServices();
    services.ApplicationTerminating = [] { return true; };
    SetCoreServices(services);
    // A usable answer is waiting, so the empty request list shows that the save gave up before
    // opening the dialog.
    Answer(QStringLiteral("C:\\Out\\x"), 1);
    EXPECT_FALSE(OutlookListSave(L.get(), false));
    EXPECT_TRUE(Dialog.Requests().empty());
}

}  // namespace
