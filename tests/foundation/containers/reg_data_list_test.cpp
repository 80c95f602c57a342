/*
 * Tests a growing list of registry records, where a record is either a whole key or a named value
 * under a key. The tests follow a record from being added, through storage growth and deletion, to
 * sorting, searching and removal of duplicates. Deleting empties a slot instead of closing the
 * gap, so the number of slots and the number of live records are separate figures. Comparison
 * treats different spellings of the same registry path as equal, and both searching and duplicate
 * removal rest on that.
 */
#include <gtest/gtest.h>

#include "foundation/reg_data_list.h"

TEST(TRegDataList, SmallInitialSizeStillGrows) {
    // Zero and negative sizes are raised to 1. That size is also the hard case for growth by half:
    // 1 / 2 is 0 in whole numbers, so without a minimum step the list would never get room for a
    // second item.
    for (int size : {0, -5, 1}) {
        TRegDataList list(size);
        EXPECT_EQ(list.ReservedSize(), 1) << size;
        for (int i = 0; i < 5; ++i) list.AddKey(QStringLiteral("HKEY_CURRENT_USER\\K%1").arg(i));
        EXPECT_EQ(list.Count(), 5) << size;
        EXPECT_EQ(list.GetItem(4).Key, "HKEY_CURRENT_USER\\K4");
    }
}

TEST(TRegDataList, GrowsByHalf) {
    TRegDataList list(10);
    for (int i = 0; i < 10; ++i) list.AddEntry("K", QString::number(i), "v");
    // Ten items fill the list exactly without growing it. The eleventh adds half of 10, giving 15.
    EXPECT_EQ(list.ReservedSize(), 10);
    list.AddEntry("K", "10", "v");
    EXPECT_EQ(list.ReservedSize(), 15);
    EXPECT_EQ(list.Count(), 11);
}

TEST(TRegDataList, EmptyKeyAddsNothing) {
    TRegDataList list;
    list.AddEntry("", "Name", "Value");
    list.AddKey("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(TRegDataList, GetItemOutsideGivesAnEmptyNullRecord) {
    TRegDataList list;
    list.AddEntry("K", "N", "V");
    // Covers one below the range, the first index past the end and one far beyond. Each gives an
    // empty record marked Null, so callers should test Null before they use the fields.
    for (int index : {-1, 1, 100}) {
        const TRegDataItem item = list.GetItem(index);
        EXPECT_TRUE(item.Null) << index;
        EXPECT_FALSE(item.FullKey);
        EXPECT_TRUE(item.Key.isEmpty() && item.Name.isEmpty() && item.Value.isEmpty());
    }
    const TRegDataItem item = list.GetItem(0);
    EXPECT_FALSE(item.Null);
    EXPECT_EQ(item.Name, "N");
}

TEST(TRegDataList, KeyAndValueRecords) {
    TRegDataList list;
    list.AddKey("HKEY_CURRENT_USER\\A");
    list.AddEntry("HKEY_CURRENT_USER\\A", "Name", "Value");
    EXPECT_TRUE(list.GetItem(0).FullKey);
    EXPECT_FALSE(list.GetItem(1).FullKey);
    EXPECT_EQ(list.KeyCount(), 1);
    EXPECT_EQ(list.EntryCount(), 1);
    // The two kinds of record print differently: a key alone as one quoted path, a value as path,
    // name and data. Each line ends in CRLF.
    EXPECT_EQ(list.ListData(),
              "\"HKEY_CURRENT_USER\\A\"\r\n\"HKEY_CURRENT_USER\\A\" | \"Name\" : \"Value\"\r\n");
}

TEST(TRegDataList, ClearStartsAgainWithRoomForTen) {
    TRegDataList list(2);
    for (int i = 0; i < 30; ++i) list.AddKey("K");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing goes back to room for ten, not to the size of 2 the list was built with nor to the
    // size it had grown to.
    EXPECT_EQ(list.ReservedSize(), 10);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(TRegDataList, DeleteLeavesATombstone) {
    TRegDataList list;
    list.AddKey("A");
    list.AddKey("B");
    list.Delete(0);
    // Indexes of later items stay valid after a deletion because the slot remains: Count is still
    // 2 and "B" is still at 1. ItemCount and ListData pass over the empty slot.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemCount(), 1);
    EXPECT_TRUE(list.GetItem(0).Null);
    EXPECT_EQ(list.ListData(), "\"B\"\r\n");
}

TEST(TRegDataList, CompareItemsFoldsPathsAndNames) {
    struct TCase {
        TRegDataItem A, B;
        bool Equal;
    };
    // Expected equal: HKEY_CLASSES_ROOT and its place under the machine's software classes, paths
    // that differ in case, outer blanks or a final backslash, and an empty name against "@", the
    // default value. A different value or path keeps two records apart.
    const TCase cases[] = {
        {{"HKEY_CLASSES_ROOT\\.txt", "", "", false, false},
         {"hkey_local_machine\\software\\classes\\.TXT\\", "", "", false, false},
         true},
        {{" HKEY_CURRENT_USER\\A ", "N", "V", false, false},
         {"hkey_current_user\\a\\", "n", "v", false, false},
         true},
        {{"K", "", "", false, false}, {"K", "@", "", false, false}, true},
        {{"K", "N", "V1", false, false}, {"K", "N", "V2", false, false}, false},
        {{"K\\A", "", "", false, false}, {"K\\B", "", "", false, false}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TRegDataList::CompareItems(c.A, c.B) == 0, c.Equal)
            << c.A.Key.toStdString() << " / " << c.B.Key.toStdString();
}

TEST(TRegDataList, SortFindAndDeleteDupes) {
    TRegDataList list;
    list.AddEntry("HKEY_CURRENT_USER\\B", "x", "1");
    list.AddEntry("HKEY_CURRENT_USER\\A", "x", "1");
    list.AddEntry("hkey_current_user\\a\\", "X", "1");
    list.AddKey("HKEY_CURRENT_USER\\C");
    EXPECT_EQ(list.Find({"HKEY_CURRENT_USER\\C", "", "", false, true}) >= 0, true);
    // No explicit sort was asked for: the search above has put the list in order as a side effect,
    // so indexes taken before a Find may no longer be right.
    EXPECT_TRUE(list.Sorted());
    EXPECT_FALSE(list.Exists({"HKEY_CURRENT_USER\\D", "", "", false, true}));
    // After sorting, the two spellings of A with name x are neighbours. The second is emptied in
    // place, so the slots are A, empty, B, C: four slots, three live records.
    list.DeleteDupes();
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.GetItem(0).Key, "HKEY_CURRENT_USER\\A");
    EXPECT_TRUE(list.GetItem(1).Null);
}

TEST(TRegDataList, AddItemsSkipsEmptySlots) {
    TRegDataList source;
    source.AddKey("A");
    source.AddKey("B");
    source.Delete(0);
    TRegDataList target;
    // Copies only live records, so the target starts without gaps and "B" moves from index 1 to 0.
    target.AddItems(source);
    EXPECT_EQ(target.Count(), 1);
    EXPECT_EQ(target.GetItem(0).Key, "B");
}
