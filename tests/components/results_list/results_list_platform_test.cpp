// The results list on the platform: its sort comparisons read numbers, dates
// and times in the user's regional formats and compare texts by the user's
// locale, and a link opens through the shell when the list's owner sets no
// opener of its own.
#include "results_list_fixture.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

// Sorting is tested by filling one group with values, sorting it by a given type and reading the
// rows back in their new order, first with German formats put into the registry and then with none
// set. Values that the formats cannot read leave their rows in place, which is how the tests tell
// a refused text from a number or date. The link test removes the fixture's opener, clicks three
// anchors and then compares the shell's journal, the addresses passed to the browser and the
// anchors given to the handler.
const char* const kInternational = "HKCU\\Control Panel\\International";

class ResultsPlatformTest : public ResultsListTest {
public:
    // Returns the first text of each row after sorting by column 1, which reads Strings(0). The
    // columns must exist before the call. The rows are taken from the group's children, so it is
    // their stored order that is checked.
    QStringList SortedBy(TSortType Type, const QStringList& Values) {
        L->ClearGroups();
        TOutlookGroup* G = Group(QStringLiteral("G"), Values);
        L->Columns().Items(1)->SetSortType(Type);
        // Going through -1 makes column 1 a new choice each time. Otherwise a second call would
        // set the column that is already set, with new rows and perhaps a new type.
        L->SortSettings().SetColumn(-1);
        L->SortSettings().SetColumn(1);
        QStringList Got;
        for (int i = 0; i < G->GetChildCount(); ++i) Got << Child(G, i)->Data.data->Strings(0);
        return Got;
    }
};

TEST_F(ResultsPlatformTest, SortTypesReadTheMachinesRegionalFormats) {
    TMachineFixture M;
    M.Windows7()
        .Value(kInternational, "sDecimal", ",")
        .Value(kInternational, "sThousand", ".")
        .Value(kInternational, "sDate", ".")
        .Value(kInternational, "sShortDate", "dd.MM.yyyy")
        .Value(kInternational, "sTimeFormat", "HH:mm:ss")
        .Value(kInternational, "s1159", "")
        .Value(kInternational, "s2359", "")
        .Value(kInternational, "LocaleName", "de-DE");
    // The German formats are in force before any column or row is made, so nothing is sorted by
    // other settings.
    ASSERT_TRUE(M.Open());
    SoftwareColumns();
    struct TRow {
        const char* Label;
        TSortType Type;
        QStringList Values;
        QStringList Want;
    };
    // The values are mostly given in the wrong order, so a type that failed to read them would
    // show. As text "10,25" would come before "2,5". "$10" is 16 and so follows 9. By character
    // code the umlaut would come after B, while German order puts it next to A. The two refused
    // values stand first and would move to the end if they were read.
    const TRow Rows[] = {
        {"float with a decimal comma", stFloat, {"10,25", "2,5", "-1,5"}, {"-1,5", "2,5", "10,25"}},
        {"a decimal point is no number here", stFloat, {"2.5", "1,5"}, {"2.5", "1,5"}},
        {"day before month",
         stDate,
         {"31.12.2025", "02.01.2024", "15.06.2024"},
         {"02.01.2024", "15.06.2024", "31.12.2025"}},
        {"a US date is no date here", stDate, {"12/31/2025", "01.01.2000"}, {"12/31/2025", "01.01.2000"}},
        {"24-hour times", stTime, {"15:04:05", "09:30:00"}, {"09:30:00", "15:04:05"}},
        {"date and time",
         stDateTime,
         {"01.02.2020 13:30", "01.02.2020 08:15"},
         {"01.02.2020 08:15", "01.02.2020 13:30"}},
        {"whole numbers, hexadecimal too", stNumeric, {"$10", "9", "-2"}, {"-2", "9", "$10"}},
        {"whole numbers beyond 32 bits", stNumeric, {"5000000000", "42"}, {"42", "5000000000"}},
        {"German order of umlauts", stAnsiText, {"Birnen", "Äpfel", "Apfel"}, {"Apfel", "Äpfel", "Birnen"}},
        {"German order without case",
         stAnsiTextNoCase,
         {"birnen", "Äpfel", "apfel"},
         {"apfel", "Äpfel", "birnen"}},
    };
    for (const TRow& Row : Rows) EXPECT_EQ(SortedBy(Row.Type, Row.Values), Row.Want) << Row.Label;
}

// 2.5 and 10.25 are already in order, and only a comparison as text would swap them. 3:00 PM is
// 15:00 and has to move behind 9:15 AM, which a comparison as text would not do.
TEST_F(ResultsPlatformTest, WithoutRegionalFormatsTheListSortsAsInTheUnitedStates) {
    SoftwareColumns();
    EXPECT_EQ(SortedBy(stFloat, {"2.5", "10.25"}), (QStringList{"2.5", "10.25"}));
    EXPECT_EQ(SortedBy(stDate, {"12/31/2025", "1/2/2024"}), (QStringList{"1/2/2024", "12/31/2025"}));
    EXPECT_EQ(SortedBy(stTime, {"3:00 PM", "9:15 AM"}), (QStringList{"9:15 AM", "3:00 PM"}));
    // A number with blanks after it is no number: the rows stay as they are.
    EXPECT_EQ(SortedBy(stNumeric, {"10 ", "2"}), (QStringList{"10 ", "2"}));
}

TEST_F(ResultsPlatformTest, LinksGoToTheShellWhenNoOpenerIsSet) {
    SoftwareColumns();
    // With no opener set, the list starts links through the shell, which records each start in its
    // journal.
    L->OnShellOpen = nullptr;
    TOutlookGroup* G = Group(QStringLiteral("G"), {"<a href=\"file:///C:/Windows/run.exe\">run me</a>",
                                                   "<a href=\"https://example.org/\">site</a>",
                                                   "<a href=\"ftp://files.example.org/\">files</a>"});
    std::vector<QString> Anchors;
    L->OnAnchorClick = [&](TAdvOutlookList*, POGLItem, int, const QString& A) { Anchors.push_back(A); };
    Show(460, 260);
    for (int i = 0; i < 3; ++i) {
        // The row's rectangle is trimmed as for painting before the cell is taken from it. The
        // click then passes the 17 pixels of the tick box and lands in the link's first letters.
        const QRect Cell =
            L->GetCellRect(L->List()->GetRealRect(Child(G, i), false).adjusted(1, 1, -1, -2), 1);
        const QPoint P(Cell.left() + 17 + 2 + 6, Cell.top() + 7);
        QTest::mouseClick(L->List()->viewport(), Qt::LeftButton, Qt::NoModifier, P);
    }
    const std::vector<TShellStart> Journal = ShellJournal();
    ASSERT_EQ(Journal.size(), 2u) << "the file anchor is not opened";
    EXPECT_EQ(Journal[0].Operation, QStringLiteral("open"));
    EXPECT_EQ(Journal[0].File, QStringLiteral("https://example.org/"));
    EXPECT_EQ(Journal[0].Outcome, soBrowser);
    EXPECT_EQ(Journal[0].ShowCmd, SW_SHOWNORMAL);
    // An ftp address is one of the list's schemes, but the shell only shows it.
    EXPECT_EQ(Journal[1].File, QStringLiteral("ftp://files.example.org/"));
    EXPECT_EQ(Journal[1].Outcome, soShown);
    // Only the https address went on to the browser. The ftp one is in the journal but not here,
    // and the file address appears in neither, only in the anchor handler's list.
    const std::vector<QUrl> Browsed = TestUrlOpener().Opened();
    ASSERT_EQ(Browsed.size(), 1u);
    EXPECT_EQ(Browsed[0], QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(Anchors, std::vector<QString>{QStringLiteral("file:///C:/Windows/run.exe")});
}

}  // namespace
