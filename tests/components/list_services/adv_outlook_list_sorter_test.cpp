// The results-list sorter: how a column's kind is decided, the comparisons of
// each kind, date reading, the automatic direction and the debug captions.
#include <algorithm>

#include "components/adv_outlook_list_sorter.h"
#include "components/result_list_iterator.h"
#include "results_list_fixture.h"

namespace {

// Replaces the whole shared Sort_Settings, so nothing set by an earlier test stays in force. The
// comparisons take no style or words as arguments and depend on what is stored there, so this runs
// before they are called.
void DefaultSortSettings(TSortStyle Style = ssAlphabetic) {
    Sort_Settings = TAdvOutlookListSorter_Settings();
    Sort_Settings.SortStyle = Style;
    Sort_Settings.DateFormat = QStringLiteral("DD.MM.YYYY, HH:NN");
    Sort_Settings.L_NA = QStringLiteral("N/A");
    Sort_Settings.L_SevHigh = QStringLiteral("High");
    Sort_Settings.L_SevMed = QStringLiteral("Medium");
    Sort_Settings.L_SevLow = QStringLiteral("Low");
    Sort_Settings.L_SevLowest = QStringLiteral("Lowest");
    Sort_Settings.L_B = QStringLiteral("B");
    Sort_Settings.L_KB = QStringLiteral("KB");
    Sort_Settings.L_MB = QStringLiteral("MB");
    Sort_Settings.L_GB = QStringLiteral("GB");
}

// Values in the order the comparison of Style gives them.
QStringList Sorted(QStringList Values, TSortStyle Style) {
    DefaultSortSettings(Style);
    // Two null rows compare as 0, so a real item is passed. The same one serves both sides, as the
    // texts come in A and B.
    TOGLItem Dummy;
    const POGLItem Row(&Dummy);
    // The comparison reports through Result, negative for A before B. A stable sort keeps values
    // that compare equal in their given order, so the expected lists are definite.
    std::stable_sort(Values.begin(), Values.end(), [&](const QString& A, const QString& B) {
        int Result = 0;
        TAdvOutlookListSorter::AdvOutlookListSorter_Compare(nullptr, Row, Row, 1, A, B, Result);
        return Result < 0;
    });
    return Values;
}

int Sign(int V) {
    return V < 0 ? -1 : V > 0 ? 1 : 0;
}

// A list with a group column and two text columns, sorted by the sorter's own comparison. The
// sorter counts columns without the group column: its column 0 is Name and its column 1 is Value,
// which are Items(1) and Items(2) of the list.
class SorterListTest : public ResultsListTest {
public:
    TAdvOutlookListSorter Sorter;
    std::unique_ptr<TResultListIterator> It;

    void SetUp() override {
        ResultsListTest::SetUp();
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QStringLiteral("Name"), 200);
        AddColumn(QStringLiteral("Value"), 100);
        for (int i = 0; i < L->Columns().Count(); ++i) L->Columns().Items(i)->SetSortType(stCustom);
        L->OnCustomCompare = &TAdvOutlookListSorter::AdvOutlookListSorter_Compare;
        It = std::make_unique<TResultListIterator>(L.get());
    }
    void TearDown() override {
        // The iterator was made from L, so it goes before the base class cleans up.
        It.reset();
        ResultsListTest::TearDown();
    }
    void Rows(const QString& Group, const QStringList& Values, int Times = 1) {
        L->ListOperationStart();
        for (int t = 0; t < Times; ++t)
            for (const QString& V : Values) It->AddItem(Group, QStringLiteral("row"), {V}, nullptr);
        L->ListOperationEnd();
    }
    QStringList ValuesShown() const {
        QStringList Out;
        // Walks the rows in their present order and leaves out the group rows. Strings(1) is the
        // value, as Strings(0) holds the fixed text "row".
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P))
            if (!L->List()->IsGroupItem(P, true)) Out << P->Data.data->Strings(1);
        return Out;
    }
};

TEST(SorterRoutines, ValuesAreClassifiedByShape) {
    struct Case {
        const char* Label;
        const char* Value;
        TSortStyle Expected;
    };
    // The shape decides, not the meaning: 31.04.2013 is no real day, yet it counts as a date. Two
    // limits show: 1023.50 KB has ten characters and is a size, while the eleven of 123456 MB!!
    // make it a text with one number; 99999999999 exceeds 2147483647 and is no integer. Three
    // numbers, as in v1.2.3, make plain text.
    const Case Cases[] = {
        {"date of the format", "27.05.2013, 14:30", ssDateTime},
        {"impossible date of the same shape", "31.04.2013, 10:00", ssDateTime},
        {"severity", "High", ssErrorSev},
        {"severity in other case", "lOWEST", ssErrorSev},
        {"word", "Apple", ssAlphabetic},
        {"integer", "42", ssNumeric},
        {"negative integer", "-7", ssNumeric},
        {"integer in markup", "<b>7</b>", ssNumeric},
        {"bytes", "900 B", ssSize},
        {"kilobytes", "12 KB", ssSize},
        {"megabytes with a fraction", "1.5 MB", ssSize},
        {"size of ten characters", "1023.50 KB", ssSize},
        {"size too long", "123456 MB!!", ssAlphaNum},
        {"one number", "Item 10", ssAlphaNum},
        {"one number and a letter", "Item 10a", ssAlphaNum},
        {"beyond 32 bits", "99999999999", ssAlphaNum},
        {"three numbers", "v1.2.3", ssAlphabetic},
    };
    TAdvOutlookListSorter Sorter;
    for (const Case& C : Cases) EXPECT_EQ(Sorter.ClassifyValue(C.Value), C.Expected) << C.Label;
}

TEST(SorterRoutines, MarkupIsRemovedOnlyWhenBothBracketsOccur) {
    struct Case {
        const char* Label;
        const char* Text;
        const char* Expected;
    };
    // Once both brackets occur, a stray closing one is dropped as well, which leaves two blanks
    // between a and b.
    const Case Cases[] = {
        {"tags", "<b>Bold</b> text", "Bold text"},
        {"stray closing bracket", "a > b <i>c</i>", "a  b c"},
        {"only an opening bracket", "a < b", "a < b"},
        {"only a closing bracket", "a > b", "a > b"},
        {"plain", "plain", "plain"},
    };
    for (const Case& C : Cases) EXPECT_EQ(RemoveHtmlTags(C.Text), QString::fromUtf8(C.Expected)) << C.Label;
    EXPECT_TRUE(IsValidNumber(QStringLiteral("2147483647")));
    EXPECT_FALSE(IsValidNumber(QStringLiteral("2147483648")));
    EXPECT_FALSE(IsValidNumber(QStringLiteral("12a")));
}

TEST(SorterRoutines, DatesAreReadByTheFieldsOfTheFormat) {
    struct Case {
        const char* Label;
        const char* Text;
        const char* Format;
        double Expected;
    };
    const double May27 = 41421;  // days from 30 December 1899
    const double At1430 = 14.5 / 24;
    const char* const Default = "DD.MM.YYYY, HH:NN";
    // A text that cannot be read gives 0. A second MM, after HH, is read as minutes; PM adds 12
    // hours to 02:30 but none to 12:30, and it is accepted even where the format does not name it.
    // The year 13 becomes 2013, but 30 stays 30, falls before 1800 and so gives 0.
    const Case Cases[] = {
        {"default format", "27.05.2013, 14:30", Default, May27 + At1430},
        {"two-digit year", "27.05.13, 14:30", Default, May27 + At1430},
        {"date only", "27.05.2013", "DD.MM.YYYY", May27},
        {"month and minutes both mm, with PM", "05/27/2013 02:30 PM", "MM/DD/YYYY HH:MM AM", May27 + At1430},
        {"half past noon with PM", "27.05.2013, 12:30 PM", Default, May27 + 12.5 / 24},
        {"31 April", "31.04.2013, 10:00", Default, 0},
        {"hour 24", "27.05.2013, 24:00", Default, 0},
        {"year before 1800", "27.05.1700, 10:00", Default, 0},
        {"year 30 stays 30", "27.05.30, 10:00", Default, 0},
        {"the N/A word", "N/A", Default, 0},
        {"empty text", "", Default, 0},
        {"empty format", "27.05.2013", "", 0},
        {"no digits", "yesterday", Default, 0},
    };
    DefaultSortSettings();
    for (const Case& C : Cases)
        EXPECT_NEAR(DateTimeStringToIntegerEx(C.Text, C.Format), C.Expected, 1e-9) << C.Label;
}

TEST(SorterRoutines, EachKindOrdersItsValues) {
    struct Case {
        const char* Label;
        TSortStyle Style;
        QStringList Values;
        QStringList Expected;
    };
    // Units are multiples of 1024: 1 MB is 1024 KB, less than 1500 KB, and 1.5 MB is 1536 KB,
    // more. Numbers in texts compare by value, so Item 9 precedes Item 10, which letters alone
    // would reverse; with equal numbers Item 10 precedes Item 10a. A text without a severity word
    // ranks lowest, and the bar and what follows it in Lowest|x do not hide the severity.
    const Case Cases[] = {
        {"integers by value", ssNumeric, {"10", "2", "-3"}, {"-3", "2", "10"}},
        {"a word among integers falls back", ssNumeric, {"Item 10", "Item 9"}, {"Item 9", "Item 10"}},
        {"sizes with fractions", ssSize, {"1.5 MB", "1 MB", "1500 KB"}, {"1 MB", "1500 KB", "1.5 MB"}},
        {"sizes in kilobytes",
         ssSize,
         {"1 MB", "12 KB", "900 B", "2 GB"},
         {"900 B", "12 KB", "1 MB", "2 GB"}},
        {"severities, others first",
         ssErrorSev,
         {"High", "Low", "Other", "Medium", "Lowest|x"},
         {"Other", "Lowest|x", "Low", "Medium", "High"}},
        {"bracket first", ssAlphabetic, {"Apple", "[Default]", "Zebra"}, {"[Default]", "Apple", "Zebra"}},
        {"one number", ssAlphaNum, {"Item 10a", "Item 10", "Item 9"}, {"Item 9", "Item 10", "Item 10a"}},
        {"dates",
         ssDateTime,
         {"27.05.2013, 14:30", "26.05.2013, 09:00"},
         {"26.05.2013, 09:00", "27.05.2013, 14:30"}},
    };
    for (const Case& C : Cases) EXPECT_EQ(Sorted(C.Values, C.Style), C.Expected) << C.Label;
}

TEST(SorterRoutines, ComparisonsOfSinglePairs) {
    struct Case {
        const char* Label;
        int (*Compare)(const QString&, const QString&);
        const char* A;
        const char* B;
        int Expected;
    };
    // An unreadable date counts as 0, so two of them tie and one comes before a real date. 12KB
    // without its blank is not taken as 12 kilobytes and falls below 1 B. For item 2 and ITEM 10
    // the leads are equal but for case, so 2 against 10 decides, although a small i sorts after a
    // capital I.
    const Case Cases[] = {
        {"unreadable dates are equal", &CompareDates, "31.04.2013, 10:00", "garbage", 0},
        {"an unreadable date is 0", &CompareDates, "31.04.2013, 10:00", "27.05.2013, 14:30", -1},
        {"a date before its bar", &CompareDates, "27.05.2013, 14:30|x", "27.05.2013, 14:30", 0},
        {"sizes that do not read", &CompareSize, "many", "lots", 0},
        {"size without a blank", &CompareSize, "12KB", "1 B", -1},
        {"a gigabyte is 1024 megabytes", &CompareSize, "1 GB", "1024 MB", 0},
        {"a gigabyte is more than 1000 megabytes", &CompareSize, "1 GB", "1000 MB", 1},
        {"empty text before a bracket", &CompareAlphabetic, "", "[x]", -1},
        {"letter case counts", &CompareAlphabetic, "apple", "apple", 0},
        {"numbers beyond 64 bits do not wrap", &CompareAlphaNum, "n99999999999999999999999", "n1", 1},
        {"no digits on either side", &CompareAlphaNum, "b", "a", 1},
        {"leads differ in letter case only", &CompareAlphaNum, "item 2", "ITEM 10", -1},
        {"severity in markup", &CompareErrorSevs, "<b>High</b>", "Low", 1},
    };
    DefaultSortSettings();
    for (const Case& C : Cases) EXPECT_EQ(Sign(C.Compare(C.A, C.B)), C.Expected) << C.Label;
    EXPECT_EQ(CompareNumeric(3, 2), 1);
    EXPECT_EQ(CompareNumeric(2, 3), -1);
    EXPECT_EQ(CompareNumeric(2, 2), 0);
    // Starts at 7 so that the 0 below can only come from the comparison, which writes it for two
    // null rows.
    int Result = 7;
    TAdvOutlookListSorter::AdvOutlookListSorter_Compare(nullptr, nullptr, nullptr, 1, "a", "b", Result);
    EXPECT_EQ(Result, 0);
}

TEST_F(SorterListTest, AColumnsKindIsDecidedFromItsValues) {
    struct Case {
        const char* Label;
        std::vector<std::pair<QString, int>> Values;  // value and how many
        TSortStyle Expected;
    };
    // Empty cells and N/A, in either letter case, are not counted, so three dates win over sixty
    // such cells. Sizes win with 4 of 7, but integers need a larger share: 80 of 100 are too few
    // and 95 are enough. Texts with a number win with 90 of 100 and not with 89.
    const Case Cases[] = {
        {"80 integers and 20 words", {{"17", 80}, {"Apple", 20}}, ssAlphabetic},
        {"95 integers and 5 words", {{"17", 95}, {"Apple", 5}}, ssNumeric},
        {"3 dates among N/A and empty cells", {{"27.05.2013, 14:30", 3}, {"N/A", 50}, {"", 10}}, ssDateTime},
        {"90 texts with a number and 10 integers", {{"Item 4", 90}, {"17", 10}}, ssAlphaNum},
        {"89 texts with a number and 11 integers", {{"Item 4", 89}, {"17", 11}}, ssAlphabetic},
        {"sizes", {{"12 KB", 4}, {"Apple", 3}}, ssSize},
        {"severities", {{"Low", 2}, {"High", 2}}, ssErrorSev},
        {"a tie goes to the earlier kind", {{"Apple", 2}, {"High", 2}}, ssAlphabetic},
        {"nothing counted", {{"n/a", 4}}, ssAlphabetic},
    };
    for (const Case& C : Cases) {
        // Emptied first, or the rows of the case before would be counted too.
        It->Clear();
        for (const auto& [Value, Count] : C.Values) Rows(QStringLiteral("G"), {Value}, Count);
        EXPECT_EQ(Sorter.DecideSortStyle(L.get(), 1), C.Expected) << C.Label;
    }
    EXPECT_EQ(Sorter.DecideSortStyle(nullptr, 1), ssAlphabetic);
}

TEST_F(SorterListTest, OnlyTheFirst10001RowsAreSampled) {
    Rows(QStringLiteral("G"), {QStringLiteral("17")}, 10001);
    Rows(QStringLiteral("G"), {QStringLiteral("Apple")}, 15000);
    EXPECT_EQ(Sorter.DecideSortStyle(L.get(), 1), ssNumeric);
}

// Row 10,001 is the last one sampled: with it the severities outnumber the
// words, one row more or less and they tie, and a tie goes to the words.
TEST_F(SorterListTest, TheSampleEndsWithRow10001) {
    // 5000 words and 5001 severities make 10001 rows. A shorter sample loses a severity, 5000 to
    // 5000; a longer one gains a word, 5001 to 5001.
    Rows(QStringLiteral("G"), {QStringLiteral("Apple")}, 5000);
    Rows(QStringLiteral("G"), {QStringLiteral("High")}, 5001);
    Rows(QStringLiteral("G"), {QStringLiteral("Apple")}, 1);
    EXPECT_EQ(Sorter.DecideSortStyle(L.get(), 1), ssErrorSev);
}

TEST_F(SorterListTest, StartSortOrdersTheRowsByTheKind) {
    Rows(QStringLiteral("G"), {"10", "N/A", "9", "100", "2"});
    Rows(QStringLiteral("F"), {"7"});
    Sorter.StartSort(L.get(), 1, true, false);
    EXPECT_EQ(Sorter.SortStyle(), ssNumeric);
    EXPECT_EQ(Sort_Settings.SortStyle, ssNumeric);
    EXPECT_EQ(L->SortSettings().Column(), 2);
    EXPECT_TRUE(L->SortSettings().SortGroups());
    // Rows stay within their groups, so 7 comes first because F precedes G. Inside G the numbers
    // go by value, and N/A comes after all of them.
    EXPECT_EQ(ValuesShown(), (QStringList{"7", "2", "9", "10", "100", "N/A"}));
    // The groups are sorted by their captions.
    EXPECT_EQ(L->GetNextItem(nullptr)->Data.data->Strings(0), QStringLiteral("F"));
}

TEST_F(SorterListTest, TheAutomaticDirectionFollowsTheClicks) {
    struct Step {
        const char* Label;
        int Column;
        int Expected;
    };
    // One sorter and one list go through all the steps, so each depends on those before it: the
    // same column again turns the direction, and another column starts at 1.
    const Step Steps[] = {
        {"first click", 0, 1},       {"same column", 0, -1},
        {"same column again", 0, 1}, {"same column a third time", 0, -1},
        {"another column", 1, 1},    {"back to the first", 0, 1},
    };
    Rows(QStringLiteral("G"), {"b", "a"});
    for (const Step& S : Steps) {
        Sorter.StartSort(L.get(), S.Column, true, false);
        EXPECT_EQ(Sorter.GetSortDirection(), S.Expected) << S.Label;
        EXPECT_EQ(Sorter.GetLastSortColumn(), S.Column) << S.Label;
    }
    EXPECT_EQ(Sort_Settings.SortDirection, 1);

    // A list whose column count changed starts again at 1.
    AddColumn(QStringLiteral("More"), 50);
    // Column 0 was sorted last with 1, so without the new column this would give -1.
    Sorter.StartSort(L.get(), 0, true, false);
    EXPECT_EQ(Sorter.GetSortDirection(), 1);
    // So does another list.
    TAdvOutlookList Other;
    // Four captions, as many as L has by now, so the list itself differs and not its column count.
    for (const char* Caption : {"Group", "Name", "Value", "More"}) Other.Columns().Add()->SetCaption(Caption);
    Sorter.StartSort(&Other, 0, true, false);
    EXPECT_EQ(Sorter.GetSortDirection(), 1);
}

TEST_F(SorterListTest, WithoutAutomaticDirectionTheStoredOneIsUsed) {
    Rows(QStringLiteral("G"), {"b", "a"});
    Sorter.SetSortDirection(-1);
    Sorter.StartSort(L.get(), 0, false, false);
    EXPECT_EQ(Sorter.GetSortDirection(), -1);
    // 5 is no direction; sorting turns it into 1 and stores that.
    Sorter.SetSortDirection(5);
    Sorter.StartSort(L.get(), 0, false, false);
    EXPECT_EQ(Sorter.GetSortDirection(), 1);
    // EndSort keeps the direction, while InitalizeSort clears it to 0 and the last column to -1.
    Sorter.EndSort();
    Sorter.StartSort(L.get(), 0, false, false);
    EXPECT_EQ(Sorter.GetSortDirection(), 1);
    Sorter.InitalizeSort();
    EXPECT_EQ(Sorter.GetSortDirection(), 0);
    EXPECT_EQ(Sorter.GetLastSortColumn(), -1);
}

TEST_F(SorterListTest, AnUnusableListOrColumnChangesNothing) {
    Rows(QStringLiteral("G"), {"b", "a"});
    // A good sort first gives the state that the bad calls must leave alone: direction 1, column
    // 1.
    Sorter.StartSort(L.get(), 1, true, false);
    struct Case {
        const char* Label;
        TAdvOutlookList* List;
        int Column;
    };
    TAdvOutlookList NoColumns;
    // Three list columns less the group column leave 0 and 1 as valid, so 2 is just past the end;
    // -2 would be list column -1.
    const Case Cases[] = {
        {"no list", nullptr, 0},
        {"no columns", &NoColumns, 0},
        {"column beyond the last", L.get(), 2},
        {"column before the first", L.get(), -2},
    };
    for (const Case& C : Cases) {
        Sorter.StartSort(C.List, C.Column, true, false);
        EXPECT_EQ(Sorter.GetSortDirection(), 1) << C.Label;
        EXPECT_EQ(Sorter.GetLastSortColumn(), 1) << C.Label;
    }
    EXPECT_EQ(L->SortSettings().Column(), 2);
}

TEST_F(SorterListTest, DebugModeShowsTheKindOnceInTheCaption) {
    Rows(QStringLiteral("G"), {"b", "a"});
    TAdvOutlookColumn* Name = L->Columns().Items(1);
    TAdvOutlookColumn* Value = L->Columns().Items(2);
    // The caption gets the direction and the kind. Sorting again replaces that note rather than
    // adding a second, and sorting another column takes it off this one.
    Sorter.StartSort(L.get(), 0, true, true);
    EXPECT_EQ(Name->Caption(), QStringLiteral("Name (sort: 1:Alpha)"));
    Sorter.StartSort(L.get(), 0, true, true);
    EXPECT_EQ(Name->Caption(), QStringLiteral("Name (sort: -1:Alpha)"));
    Sorter.StartSort(L.get(), 1, true, true);
    EXPECT_FALSE(Name->Caption().contains(QStringLiteral("(sort")));
    EXPECT_EQ(Value->Caption(), QStringLiteral("Value (sort: 1:Alpha)"));
    // Without debug mode the captions stay as they are.
    Sorter.StartSort(L.get(), 0, true, false);
    EXPECT_EQ(Value->Caption(), QStringLiteral("Value (sort: 1:Alpha)"));
}

TEST_F(SorterListTest, SettingsAndWordsGoToTheSortSettings) {
    Rows(QStringLiteral("G"), {"Hoch", "Niedrig", "Hoch"});
    Sorter.SetDateFormat(QString());
    EXPECT_EQ(Sorter.DateFormat(), QStringLiteral("DD.MM.YYYY, HH:NN"));
    Sorter.SetDateFormat(QStringLiteral("YYYY-MM-DD"));
    Sorter.SetLanguage("k.A.", "Hoch", "Mittel", "Niedrig", "Niedrigst", "B", "KB", "MB", "GB");
    // The format and words given to the sorter must be in Sort_Settings by the time the rows are
    // compared.
    Sorter.StartSort(L.get(), 1, true, false);
    EXPECT_EQ(Sorter.SortStyle(), ssErrorSev);
    EXPECT_EQ(Sort_Settings.DateFormat, QStringLiteral("YYYY-MM-DD"));
    EXPECT_EQ(Sort_Settings.L_NA, QStringLiteral("k.A."));
    // By letters Hoch would precede Niedrig; low before high shows that the new words rank as
    // severities.
    EXPECT_EQ(ValuesShown(), (QStringList{"Niedrig", "Hoch", "Hoch"}));
}

}  // namespace
