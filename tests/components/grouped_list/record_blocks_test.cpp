/*
 * Tests the allocation of large aligned blocks, the record blocks that cut memory into places of
 * one fixed size, and a grouped list with enough rows to use both. The lower tests write patterns
 * into the memory and read them back after later allocations. The list tests fill, clear or thin
 * out the list and then check its registry, its row references and its walk by address against the
 * ordinary walk from row to row.
 */
#include "components/record_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "components/outlook_grouped_list.h"
#include "components/outlook_groups.h"
#include "platform/large_blocks.h"

namespace {

std::uintptr_t A(const void* Pointer) {
    return reinterpret_cast<std::uintptr_t>(Pointer);
}

}  // namespace

TEST(LargeBlocks, AlignedToTheirSizeAndWritableThroughout) {
    void* First = AllocateLargeBlock();
    void* Second = AllocateLargeBlock();
    for (void* Block : {First, Second}) {
        EXPECT_EQ(A(Block) % kLargeBlockBytes, 0u);
        // Filling the block from end to end touches its whole length, so a block shorter than
        // kLargeBlockBytes would show up here.
        std::memset(Block, 0x5a, kLargeBlockBytes);
        const auto* Bytes = static_cast<const unsigned char*>(Block);
        EXPECT_EQ(Bytes[0], 0x5a);
        EXPECT_EQ(Bytes[kLargeBlockBytes - 1], 0x5a);
    }
    EXPECT_NE(First, Second);
    FreeLargeBlock(First);
    FreeLargeBlock(Second);
    // Null is accepted and has no effect.
    FreeLargeBlock(nullptr);
}

// Records of a few sizes, handed out past the small blocks into the large
// ones: each place aligned, none overlapping, each keeping what was written.
TEST(RecordBlocks, PlacesAreAlignedDistinctAndKeepTheirContents) {
    struct TCase {
        const char* Label;
        std::size_t Bytes;
        std::size_t Records;
    };
    // The cases ask for between 2.4 million bytes (300000 × 8) and 6 million (30000 × 200).
    const TCase Cases[] = {
        {"one pointer", 8, 300000},
        {"a tree node", 40, 120000},
        {"a row", 200, 30000},
        {"a record that does not divide a large block", 344, 12000},
    };
    for (const TCase& Case : Cases) {
        TRecordBlocks Blocks(Case.Bytes);
        std::vector<unsigned char*> Places;
        for (std::size_t i = 0; i < Case.Records; ++i) {
            auto* Place = static_cast<unsigned char*>(Blocks.Next());
            // The remainder by 251 fits into a byte and differs between neighbouring records, so a
            // record that spills into the next one changes a value that is checked later.
            std::memset(Place, int(i % 251), Case.Bytes);
            Places.push_back(Place);
        }
        EXPECT_GE(Blocks.Capacity(), Case.Records) << Case.Label;
        // The set sorts the addresses and drops repeats. Equal sizes therefore prove the places
        // distinct, and a gap of at least one record between neighbours proves that none overlap.
        std::set<std::uintptr_t> Sorted;
        for (unsigned char* Place : Places) {
            EXPECT_EQ(A(Place) % 8, 0u) << Case.Label;
            Sorted.insert(A(Place));
        }
        ASSERT_EQ(Sorted.size(), Places.size()) << Case.Label;
        for (auto It = Sorted.begin(), Next = std::next(It); Next != Sorted.end(); ++It, ++Next)
            ASSERT_GE(*Next - *It, Case.Bytes) << Case.Label << ": places overlap";
        // Contents are read back after the last record is written, so damage done by later records
        // is seen too. The first and last byte of a place are enough to notice a neighbour
        // reaching in from either side.
        bool Intact = true;
        for (std::size_t i = 0; i < Places.size() && Intact; ++i)
            Intact = Places[i][0] == i % 251 && Places[i][Case.Bytes - 1] == i % 251;
        EXPECT_TRUE(Intact) << Case.Label;
        // From here on the addresses in Places must not be used, since Clear gives up the blocks
        // they point into.
        Blocks.Clear();
        EXPECT_EQ(Blocks.Capacity(), 0u) << Case.Label;
        EXPECT_NE(Blocks.Next(), nullptr) << Case.Label << ": blocks are made again after Clear";
    }
}

TEST(RecordBlocks, FewRecordsStayInOneSmallBlock) {
    TRecordBlocks Blocks(200);
    for (int i = 0; i < 10; ++i) Blocks.Next();
    // Capacity times the record size is the memory reserved. Ten records need 2000 bytes, so a
    // small use must not claim a quarter of a large block.
    EXPECT_LT(Blocks.Capacity() * 200, kLargeBlockBytes / 4);
}

// A list large enough for its rows and registry nodes to reach the large
// blocks, emptied and filled again: every row is found, a reference to a row
// of the first fill is not, and the registry's tree holds.
TEST(GroupedListBlocks, ManyRowsEmptiedAndFilledAgain) {
    TOutlookGroupedList List;
    List.SetItemDataSize(4);
    List.SetAutoOptions({toAutoExpandOnCreate});
    std::vector<POGLItem> FirstFill;
    // Rows may be null when the caller wants the list filled but no references kept. A fatal
    // assertion in here leaves the lambda but not the test.
    auto Fill = [&](std::vector<POGLItem>* Rows) {
        List.BeginUpdate();
        for (int g = 0; g < 30; ++g) {
            TOutlookGroup* G = List.AddGroup(QStringLiteral("Group %1").arg(g));
            for (int r = 0; r < 1000; ++r) {
                TFastStringList* Strings = G->AddChild();
                ASSERT_NE(Strings, nullptr);
                Strings->Add(QString::number(g * 1000 + r));
            }
        }
        List.EndUpdate();
        if (!Rows) return;
        // A null argument asks for the first row, and a null result ends the walk.
        for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row))
            Rows->push_back(Row);
    };
    Fill(&FirstFill);
    // 30 groups plus 30 × 1000 rows make 30030, as the groups are registered too.
    ASSERT_EQ(List.ItemPointers().Count(), 30030);
    EXPECT_TRUE(List.ItemPointers().Tree().CheckInvariants());
    int Valid = 0;
    for (const POGLItem& Row : FirstFill) Valid += List.IsValidItem(Row) ? 1 : 0;
    EXPECT_EQ(Valid, 30030);

    List.Clear();
    EXPECT_EQ(List.ItemPointers().Count(), 0);
    Fill(nullptr);
    ASSERT_EQ(List.ItemPointers().Count(), 30030);
    EXPECT_TRUE(List.ItemPointers().Tree().CheckInvariants());
    int Stale = 0;
    // New rows may occupy the addresses of old ones, so an address alone cannot decide whether a
    // reference still holds. The old references are kept across Clear to test exactly that.
    for (const POGLItem& Row : FirstFill) Stale += List.IsValidItem(Row) ? 0 : 1;
    EXPECT_EQ(Stale, 30030) << "no reference from the first fill names a row of the second";
    int Checked = 0;
    for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row)) {
        if (List.IsGroupItem(Row)) continue;
        // The text of a row encodes its place: row 5 of group 2 carries 2 × 1000 + 5 = 2005.
        Checked += Row->Data.data->Strings(0).toInt() == (Row->Parent->Index * 1000 + Row->Index) ? 1 : 0;
    }
    EXPECT_EQ(Checked, 30000);
}

// Rows added to groups in turn, some deleted and their places taken again:
// the walk by address meets every row of the list once, groups too, in
// ascending address order.
TEST(GroupedListBlocks, TheWalkByAddressMeetsEveryRowOnce) {
    TOutlookGroupedList List;
    List.SetItemDataSize(4);
    List.SetAutoOptions({toAutoExpandOnCreate});
    std::vector<TOutlookGroup*> Groups;
    for (int g = 0; g < 3; ++g) Groups.push_back(List.AddGroup(QStringLiteral("Group %1").arg(g)));
    // Dealing the rows out in turn means that rows created one after the other belong to different
    // groups.
    for (int r = 0; r < 300; ++r) Groups[std::size_t(r % 3)]->AddChild()->Add(QString::number(r));
    // The rows are collected first and deleted afterwards, because deleting the current row would
    // cut off the walk that continues from it.
    std::vector<POGLItem> Doomed;
    for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row))
        if (!List.IsGroupItem(Row) && Row->Data.data->Strings(0).toInt() % 7 == 0) Doomed.push_back(Row);
    for (const POGLItem& Row : Doomed) List.DeleteItem(Row);
    for (int r = 0; r < 20; ++r)
        Groups[std::size_t(r % 3)]->AddChild()->Add(QStringLiteral("again %1").arg(r));

    // Of the texts 0 to 299, 43 are multiples of 7, so the list now holds 3 + 300 − 43 + 20 = 280
    // rows.
    std::set<const TOGLItem*> InList;
    for (POGLItem Row = List.InternalGetNextItem(nullptr); Row; Row = List.InternalGetNextItem(Row))
        InList.insert(Row.Get());
    std::vector<const TOGLItem*> Walked;
    List.ForEachRowByAddress([&](TOGLItem* Row) { Walked.push_back(Row); });
    // The set built on the next line would hide a row met twice, so the plain count is compared as
    // well.
    EXPECT_EQ(Walked.size(), InList.size()) << "each row once";
    EXPECT_EQ(std::set<const TOGLItem*>(Walked.begin(), Walked.end()), InList);
    EXPECT_TRUE(std::is_sorted(Walked.begin(), Walked.end(),
                               [](const TOGLItem* X, const TOGLItem* Y) { return A(X) < A(Y); }));
}
