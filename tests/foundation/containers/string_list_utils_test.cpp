/*
 * Checks the helper functions that join, search, count and clean up string lists. The searches
 * return the index of a line or -1, can pass over one given line, and differ in how they treat
 * case, slashes and partial matches. The clean-up functions change the list in place and must keep
 * lines, attached objects and sorting consistent. The last tests put a stepping clock and a
 * counting message pump in place before they search, and show that long loops keep pumping
 * messages.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <set>

#include "foundation/fast_string_list.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "support/test_env.h"

namespace {

QString S(const char16_t* s) {
    return QString::fromUtf16(s);
}

// The caller owns the list. Where a test passes ListOf(...).get() straight into a call, the
// temporary owner lives to the end of that full expression, long enough for the call.
std::unique_ptr<TStringList> ListOf(const QStringList& lines) {
    auto list = std::make_unique<TStringList>();
    list->AddStrings(lines);
    return list;
}

TEST(StringListToString, JoinsWithTheSeparator) {
    EXPECT_EQ(StringListToString(ListOf({"a", "b", "c"}).get(), ", "), "a, b, c");
    EXPECT_EQ(StringListToString(ListOf({"a"}).get(), ", "), "a");
    EXPECT_EQ(StringListToString(ListOf({"", ""}).get(), ";"), ";");
    EXPECT_EQ(StringListToString(ListOf({}).get(), ", "), "");
    EXPECT_EQ(StringListToString(nullptr, ", "), "");
}

TEST(DeleteEmptyLines, TrimmedOrExactlyEmpty) {
    // The first function also drops lines made of spaces, tabs and carriage returns; the second
    // drops only lines of length zero. U+00A0 isn't counted as blank by either, and lines that
    // stay, such as b with its spaces, aren't trimmed.
    const QStringList lines = {"", " ", "\t\r", "a", S(u"\u00A0"), " b "};
    auto trimmed = ListOf(lines);
    StringListDeleteEmptyLines(trimmed.get());
    EXPECT_EQ(trimmed->ToStringList(), QStringList({"a", S(u"\u00A0"), " b "}));
    auto exact = ListOf(lines);
    StringList_DeleteEmptyLines(exact.get());
    EXPECT_EQ(exact->ToStringList(), QStringList({" ", "\t\r", "a", S(u"\u00A0"), " b "}));
    StringListDeleteEmptyLines(nullptr);
    StringList_DeleteEmptyLines(nullptr);
}

struct IndexCase {
    QStringList lines;
    const char16_t* text;
    // Index of a line to pass over, or -1 for none. Passing over 1 makes the search for Beta give
    // 2 instead of 1.
    int skip;
    int expected;
};

TEST(StringListCompare, FirstEqualLineOtherThanTheIgnoredOne) {
    const IndexCase cases[] = {
        {{"Alpha", "beta", "BETA"}, u"Beta", -1, 1},
        {{"Alpha", "beta", "BETA"}, u"Beta", 1, 2},
        {{"Alpha", "beta"}, u"beta", 1, -1},  // the only match is ignored
        {{"Alpha", "beta"}, u"bet", -1, -1},
        {{S(u"\u00C4")}, u"\u00E4", -1, -1},  // A-Z only
        {{}, u"x", -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringListCompare(ListOf(c.lines).get(), S(c.text), c.skip), c.expected)
            << c.lines.join('|').toStdString() << " / " << S(c.text).toStdString();
    EXPECT_EQ(StringListCompare(nullptr, "x", -1), -1);
}

// Slashes of either kind are dropped at both ends before comparing, which makes \c:\temp equal to
// C:\Temp\. The whole path must then agree, so a folder doesn't match its own sub-folder.
TEST(StringListDirCompare, SlashesAtTheEndsDoNotCount) {
    const IndexCase cases[] = {
        {{"C:\\Other", "C:\\Temp\\"}, u"\\c:\\temp", -1, 1},
        {{"C:\\Temp"}, u"C:\\Temp\\Sub", -1, -1},
        {{"C:/Temp/"}, u"c:/temp", -1, 0},
        {{" C:\\Temp"}, u"C:\\Temp", -1, -1},  // spaces still count
        {{"C:\\Temp", "c:\\temp\\"}, u"C:\\TEMP", 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringListDirCompare(ListOf(c.lines).get(), S(c.text), c.skip), c.expected)
            << c.lines.join('|').toStdString() << " / " << S(c.text).toStdString();
    EXPECT_EQ(StringListDirCompare(nullptr, "x", -1), -1);
}

TEST(StringListFastPosEx, FirstLineThatContainsTheText) {
    const auto list = ListOf({"C:\\Windows\\System32", "D:\\Games", "C:\\windows\\temp"});
    EXPECT_EQ(StringListFastPosEx(list.get(), "WINDOWS", false, -1), 0);
    EXPECT_EQ(StringListFastPosEx(list.get(), "WINDOWS", false, 0), 2);
    EXPECT_EQ(StringListFastPosEx(list.get(), "windows", true, -1), 2);
    EXPECT_EQ(StringListFastPosEx(list.get(), "Games", false, 1), -1);
    EXPECT_EQ(StringListFastPosEx(list.get(), "", false, -1), -1);
    EXPECT_EQ(StringListFastPos(list.get(), "games", false, -1), 1);
    EXPECT_EQ(StringListFastPosEx(nullptr, "x", false, -1), -1);
}

// The roles are turned round: here the lines are looked for in the text. In C:\Windows\System32
// the line win is found only while case is ignored.
TEST(StringListFastPosRev, FirstLineThatOccursInTheText) {
    const auto list = ListOf({"win", "system32"});
    EXPECT_EQ(StringListFastPosRev(list.get(), "C:\\Windows\\System32", false), 0);
    EXPECT_EQ(StringListFastPosRev(list.get(), "C:\\Windows\\System32", true), -1);
    EXPECT_EQ(StringListFastPosRev(list.get(), "C:\\system32", true), 1);
    EXPECT_EQ(StringListFastPosRev(ListOf({"", "x"}).get(), "x", false), 1);  // an empty line never matches
    EXPECT_EQ(StringListFastPosRev(list.get(), "", false), -1);
    EXPECT_EQ(StringListFastPosRev(ListOf({}).get(), "win", false), -1);
    EXPECT_EQ(StringListFastPosRev(nullptr, "win", false), -1);
}

TEST(StringListCount, PartialOrWholeLines) {
    const auto list = ListOf({"Setup.exe", "setup", "SETUP", "unsetup.dll", "other"});
    EXPECT_EQ(StringListCount(list.get(), "setup", true), 4);
    EXPECT_EQ(StringListCount(list.get(), "setup", false), 2);
    EXPECT_EQ(StringListCount(list.get(), "none", true), 0);
    EXPECT_EQ(StringListCount(nullptr, "setup", true), 0);
}

TEST(StringList_DeleteDupes, SortsAndKeepsOneOfEachLine) {
    auto list = ListOf({"b", "A", "a", "B", "c", "b"});
    // Lines that differ only in case are copies. Of each group the spelling nearest the start of
    // the input remains: A before a, b before B.
    StringList_DeleteDupes(list.get());
    EXPECT_EQ(list->ToStringList(), QStringList({"A", "b", "c"}));

    auto single = ListOf({"x"});
    StringList_DeleteDupes(single.get());
    EXPECT_EQ(single->ToStringList(), QStringList({"x"}));
    StringList_DeleteDupes(nullptr);
}

TEST(StringList_DeleteDupes, RemovesEveryCopyOfALargeList) {
    // Long runs of distinct lines between the copies: the walk must still
    // reach the copies of every line after it stopped looking ahead.
    QRandomGenerator random(7);
    TFastStringList list;
    std::set<QString> distinct;
    for (int i = 0; i < 3000; ++i) {
        QString line = QString("Key%1").arg(random.bounded(800));
        // About half of the keys are in capitals, so copies differ in case as well. The set holds
        // them in lower case, and its size is the count expected.
        if (random.bounded(2)) line = line.toUpper();
        distinct.insert(line.toLower());
        list.Add(line);
    }
    StringList_DeleteDupes(&list);
    ASSERT_EQ(std::size_t(list.Count()), distinct.size());
    for (int i = 1; i < list.Count(); ++i) EXPECT_NE(list[i - 1].toLower(), list[i].toLower());
}

TEST(StringList_DeleteDupesNoSort, KeepsTheFirstSpellingInPlace) {
    auto list = ListOf({"B", "a", "b", "A", "c"});
    StringList_DeleteDupesNoSort(list.get());
    EXPECT_EQ(list->ToStringList(), QStringList({"B", "a", "c"}));

    auto accented = ListOf({S(u"\u00C4pfel"), "x", S(u"\u00E4PFEL"), "X", "y"});
    StringList_DeleteDupesNoSort(accented.get());  // equal ignoring case beyond A-Z too
    EXPECT_EQ(accented->ToStringList(), QStringList({S(u"\u00C4pfel"), "x", "y"}));

    TFastStringList sorted(false, true, true);
    for (const char* s : {"b", "a", "B", "a"}) sorted.Add(s);
    // The lines are kept in sorted order, and the copy that stays is the first in that order: B
    // remains although b was added earlier.
    StringList_DeleteDupesNoSort(&sorted);
    EXPECT_EQ(sorted.ToStringList(), QStringList({"a", "B"}));
    StringList_DeleteDupesNoSort(nullptr);
}

// The lines that stay keep the objects they carried, and a sorted list stays sorted.
TEST(StringListDeletions, TheLinesLeftKeepTheirObjects) {
    int marks[6] = {};
    const QStringList lines = {"b", " ", "A", "a", "", "c"};
    struct TRow {
        const char* Label;
        void (*Delete)(TStringList*);
        QStringList Left;
        QList<int> Marks;
    };
    const TRow rows[] = {
        {"empty lines", StringListDeleteEmptyLines, {"b", "A", "a", "c"}, {0, 2, 3, 5}},
        {"copies, in place", StringList_DeleteDupesNoSort, {"b", " ", "A", "", "c"}, {0, 1, 2, 4, 5}},
        {"copies, sorted", StringList_DeleteDupes, {"", " ", "A", "b", "c"}, {4, 1, 2, 0, 5}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TStringList list;
        // Each line carries the address of its own mark, so the offset into marks tells where a
        // surviving line came from. In the sorted row the empty line comes first and carries 4,
        // its index in the input.
        for (int i = 0; i < lines.size(); ++i) list.AddObject(lines[i], &marks[i]);
        row.Delete(&list);
        EXPECT_EQ(list.ToStringList(), row.Left);
        QList<int> left;
        for (int i = 0; i < list.Count(); ++i) left << int(static_cast<int*>(list.Objects(i)) - marks);
        EXPECT_EQ(left, row.Marks);
    }
    TFastStringList sorted(false, true, true);
    for (const char* s : {"d", " ", "b", "a", "c"}) sorted.Add(s);
    StringListDeleteEmptyLines(&sorted);
    EXPECT_TRUE(sorted.Sorted());
    EXPECT_EQ(sorted.ToStringList(), QStringList({"a", "b", "c", "d"}));
    int index = -1;
    EXPECT_TRUE(sorted.Find("c", index));
    EXPECT_EQ(index, 2);
}

// A clock that moves one second at every reading, so that each SmartUpdate pumps.
class TSteppingClock final : public TClock {
public:
    // Moves on before it answers, so the first reading is 1000 and the second 2000.
    DWORD TickCount() override { return FTicks += 1000; }
    void Sleep(DWORD) override {}
    QDateTime Now() override { return QDateTime(); }

private:
    DWORD FTicks = 0;
};

class StringListPacing : public testing::Test {
protected:
    void SetUp() override {
        SetPlatformClock(&FClock);
        SetMessagePump(&FPump);
        ResetSmartUpdate();
    }
    // FClock and FPump die with the fixture, while the pointers to them were handed to code
    // outside it. Both must be taken out here, or later tests would run on dangling pointers.
    void TearDown() override {
        SetMessagePump(nullptr);
        SetPlatformClock(&TestClock());
    }
    static std::unique_ptr<TStringList> Numbered(int Count) {
        auto list = std::make_unique<TStringList>();
        for (int i = 0; i < Count; ++i) list->Add(QString("line %1").arg(i));
        return list;
    }

    TSteppingClock FClock;
    TCountingMessagePump FPump;
};

TEST_F(StringListPacing, LongSearchesPumpEveryHundredLines) {
    // 99 lines stay below the first hundred. 1000 lines give 1000 / 100 = 10 pumps, and the
    // reversed search adds 10 more to the same counter, hence 20.
    EXPECT_EQ(StringListFastPosEx(Numbered(99).get(), "absent", false, -1), -1);
    EXPECT_EQ(FPump.Count(), 0);
    // After the first hundred lines the count starts again at one.
    EXPECT_EQ(StringListFastPosEx(Numbered(1000).get(), "absent", false, -1), -1);
    EXPECT_EQ(FPump.Count(), 10);
    EXPECT_EQ(StringListFastPosRev(Numbered(1000).get(), "absent", false), -1);
    EXPECT_EQ(FPump.Count(), 20);
}

TEST_F(StringListPacing, DeletingDuplicatesPumps) {
    auto list = Numbered(500);
    list->AddStrings(*Numbered(500));
    StringList_DeleteDupesNoSort(list.get());
    EXPECT_EQ(list->Count(), 500);
    // Half of the 1000 lines are copies and go. The number of pumps depends on how the copies are
    // searched for, so only a lower bound is checked.
    EXPECT_GT(FPump.Count(), 5);
}

}  // namespace
