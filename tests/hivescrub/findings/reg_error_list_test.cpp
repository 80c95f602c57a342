/*
 * Checks the list that gathers registry findings and the copying of scan options. Appends of
 * several forms are brought to one full record in the next slot, which is read back whole or in
 * its short form. Slots keep their index: deleting empties one without moving the rest, so the
 * count of used slots and the count of remaining items can differ, until clearing starts again at
 * slot 0. Reads and deletions outside the slots do no harm. Copied options get string lists of
 * their own, independent of the source, and these live as long as some record still refers to
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/fast_string_list.h"
#include "hivescrub/reg_error_list.h"

namespace {

// All four fields are filled, so that a field lost on the way into the list shows up in a
// comparison.
TFileReference SomeReference() {
    return {"C:\\Tools\\a.exe", "HKEY_CURRENT_USER\\Software\\Acme\\", "Path", frltValue};
}

}  // namespace

// Adding or moving an enumerator shifts the numbers behind it. For the Windows versions the two
// ends, 0 and 4, are pinned, so an insertion between them is noticed as well.
TEST(TRegErrorListTypes, OrdinalsAreTheStoredOnes) {
    EXPECT_EQ(int(ssSafest), 0);
    EXPECT_EQ(int(ssDefault), 1);
    EXPECT_EQ(int(ssAggressive), 2);
    EXPECT_EQ(int(ssMostAggressive), 3);
    EXPECT_EQ(int(rsBothViews), 0);
    EXPECT_EQ(int(rs64BitView), 1);
    EXPECT_EQ(int(rs32BitView), 2);
    EXPECT_EQ(int(frltNone), 0);
    EXPECT_EQ(int(frltEntry), 1);
    EXPECT_EQ(int(frltValue), 2);
    EXPECT_EQ(int(frltTopKey), 3);
    EXPECT_EQ(int(wvWindowsXP), 0);
    EXPECT_EQ(int(wvWindows8), 4);
}

// Each row appends through one overload and says what the stored record holds.
TEST(TRegErrorList, EveryAppendStoresWhatItsOverloadSays) {
    const TFileReference ref = SomeReference();
    const TFileReference none;
    struct Case {
        const char* Name;
        // The overloads differ in their parameters, so each call is wrapped in a lambda of one
        // common type to fit in the table.
        std::function<void(TRegErrorList&)> Add;
        TRegistryErrorEx Expected;
    };
    // Keys are passed without the final backslash and expected with it, so each row also checks
    // that it is added.
    const QString k = "HKEY_CURRENT_USER\\Software\\Acme";
    const QString ks = k + "\\";
    TRegistryError shortRecord{k, "E", "V", false, 7, ref};
    TRegistryErrorEx fullRecord{k, "E", "V", false, 8, ref, "desc", "01.02.2003", 42, "show", "why"};
    // The fourth field marks a whole key; where it is true, entry and value are stored empty even
    // if they were given. The ninth field depends on the form of the call: AddError with an entry
    // stores 0, while the short AddErrorEx, the forms with a key alone and the short record store
    // -1.
    const Case cases[] = {
        {"complete",
         [&](TRegErrorList& l) {
             l.AddErrorEx(k, "E", "V", "desc", "date", "show", "why", ref, false, 5, 9);
         },
         {ks, "E", "V", false, 5, ref, "desc", "date", 9, "show", "why"}},
        {"complete whole key drops entry and value",
         [&](TRegErrorList& l) { l.AddErrorEx(k, "E", "V", "desc", "date", "show", "why", ref, true, 5, 9); },
         {ks, "", "", true, 5, ref, "desc", "date", 9, "show", "why"}},
        {"short",
         [&](TRegErrorList& l) { l.AddErrorEx(k, "E", "V", ref, false, 6); },
         {ks, "E", "V", false, 6, ref, "", "", -1, "", ""}},
        {"short whole key",
         [&](TRegErrorList& l) { l.AddErrorEx(k, "E", "V", ref, true, 6); },
         {ks, "", "", true, 6, ref, "", "", -1, "", ""}},
        {"value, reason, reference",
         [&](TRegErrorList& l) { l.AddError(k, "E", "V", "why", ref, 3); },
         {ks, "E", "V", false, 3, ref, "", "", 0, "", "why"}},
        {"value, reference",
         [&](TRegErrorList& l) { l.AddError(k, "E", "V", ref, 3); },
         {ks, "E", "V", false, 3, ref, "", "", 0, "", ""}},
        {"value, reason",
         [&](TRegErrorList& l) { l.AddError(k, "E", "V", QString("why"), 3); },
         {ks, "E", "V", false, 3, none, "", "", 0, "", "why"}},
        {"value",
         [&](TRegErrorList& l) { l.AddError(k, "E", "V", 3); },
         {ks, "E", "V", false, 3, none, "", "", 0, "", ""}},
        {"key, reference",
         [&](TRegErrorList& l) { l.AddError(k, ref, 4); },
         {ks, "", "", true, 4, ref, "", "", -1, "", ""}},
        {"key", [&](TRegErrorList& l) { l.AddError(k, 4); }, {ks, "", "", true, 4, none, "", "", -1, "", ""}},
        {"short record",
         [&](TRegErrorList& l) { l.AddError(shortRecord); },
         {ks, "E", "V", false, 7, ref, "", "", -1, "", ""}},
        {"complete record",
         [&](TRegErrorList& l) { l.AddError(fullRecord); },
         {ks, "E", "V", false, 8, ref, "desc", "01.02.2003", 42, "show", "why"}},
    };
    for (const Case& c : cases) {
        // A new list for each row, so that the record lands in slot 0.
        TRegErrorList list(2);
        c.Add(list);
        ASSERT_EQ(list.Count(), 1) << c.Name;
        EXPECT_EQ(list.GetItemEx(0), c.Expected) << c.Name;
        EXPECT_EQ(list.GetItem(0), c.Expected.Short()) << c.Name;
    }
}

TEST(TRegErrorList, EmptyKeyOrCodeZeroStoresNothing) {
    TRegErrorList list(4);
    list.AddError("", 5);
    list.AddError("HKEY_CURRENT_USER\\A", 0);
    list.AddError("", "E", "V", 5);
    // The 0 is the error code and the 3 after it the ninth field of the record, so this one is
    // dropped for its code although the rest is complete.
    list.AddErrorEx("HKEY_CURRENT_USER\\A", "E", "V", "d", "l", "s", "r", SomeReference(), false, 0, 3);
    list.AddError(TRegistryErrorEx{});
    // Count is checked besides ItemCount, because a rejected record must not use up a slot either.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ItemCount(), 0);
}

TEST(TRegErrorList, AnyStartSizeTakesAnyNumberOfAppends) {
    for (int size : {-3, 0, 1, 2, 10}) {
        TRegErrorList list(size);
        EXPECT_EQ(list.ReservedSize(), size < 1 ? 1 : size) << size;
        // The code is i + 1 because a code of 0 would make the list drop the first record.
        for (int i = 0; i < 100; ++i) list.AddError(QStringLiteral("HKEY_CURRENT_USER\\K%1").arg(i), i + 1);
        EXPECT_EQ(list.Count(), 100) << size;
        EXPECT_GE(list.ReservedSize(), 100) << size;
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(list.GetItem(i).Key, QStringLiteral("HKEY_CURRENT_USER\\K%1\\").arg(i)) << size;
            EXPECT_EQ(list.GetItem(i).ErrorCode, i + 1) << size;
        }
    }
}

// Half of 1 is 0 in whole numbers, so without the step of at least one a list of one slot could
// not grow. Ten slots become 10 + 5 = 15 at the eleventh append.
TEST(TRegErrorList, GrowsByHalfAndByOneAtLeast) {
    TRegErrorList one(1);
    one.AddError("HKEY_USERS\\A", 1);
    one.AddError("HKEY_USERS\\B", 1);
    EXPECT_EQ(one.ReservedSize(), 2);
    TRegErrorList ten(10);
    for (int i = 0; i < 11; ++i) ten.AddError("HKEY_USERS\\A", 1);
    EXPECT_EQ(ten.ReservedSize(), 15);
}

TEST(TRegErrorList, TrailingBackslashIsAddedOnce) {
    // The last row is a lone backslash: it already ends as required and is not doubled.
    struct Case {
        QString Given, Stored;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software", "HKEY_LOCAL_MACHINE\\Software\\"},
        {"HKEY_LOCAL_MACHINE\\Software\\", "HKEY_LOCAL_MACHINE\\Software\\"},
        {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\"},
        {"\\", "\\"},
    };
    for (const Case& c : cases) {
        TRegErrorList list;
        list.AddError(c.Given, "E", "V", 2);
        EXPECT_EQ(list.GetItem(0).Key, c.Stored) << c.Given.toStdString();
    }
}

TEST(TRegErrorList, DeleteLeavesAHoleAndOutsideIndexesAreIgnored) {
    TRegErrorList list(3);
    list.AddError("HKEY_USERS\\A", 1);
    list.AddError("HKEY_USERS\\B", 2);
    list.AddError("HKEY_USERS\\C", 3);
    list.Delete(0);
    // -1 lies before the slots and 3 is the first index after the used ones.
    for (int outside : {-1, 3, 1000}) list.Delete(outside);
    // The hole still counts as a used slot, which is why a loop up to Count has to expect records
    // with an empty key.
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_TRUE(list.GetItem(0).Key.isEmpty());
    EXPECT_EQ(list.GetItem(1).Key, "HKEY_USERS\\B\\");
    EXPECT_EQ(list.GetItem(2).Key, "HKEY_USERS\\C\\");
}

TEST(TRegErrorList, ReadsOutsideTheSlotsGiveEmptyRecords) {
    TRegErrorList list(2);
    list.AddError("HKEY_USERS\\A", "E", "V", SomeReference(), 1);
    // Two slots are reserved and one is written, so 2 is the first index beyond the room.
    for (int index : {-1, 2, 50}) {
        EXPECT_EQ(list.GetItem(index), TRegistryError{}) << index;
        EXPECT_TRUE(list.GetItemEx(index).Key.isEmpty()) << index;
    }
    // A reserved slot that was never written reads as free.
    EXPECT_TRUE(list.GetItem(1).Key.isEmpty());
}

TEST(TRegErrorList, ClearKeepsTheRoomAndStartsAtSlotZero) {
    TRegErrorList list(2);
    for (int i = 0; i < 5; ++i) list.AddError(QStringLiteral("HKEY_USERS\\K%1").arg(i), 1);
    // Five appends have outgrown the two slots at the start; the size reached is noted before
    // Clear to show that it is kept.
    const int room = list.ReservedSize();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.ReservedSize(), room);
    // The loop covers the whole room and not just Count, since an old record left in a slot would
    // otherwise go unnoticed.
    for (int i = 0; i < room; ++i) EXPECT_TRUE(list.GetItem(i).Key.isEmpty()) << i;
    list.AddError("HKEY_USERS\\New", 9);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0).Key, "HKEY_USERS\\New\\");
    EXPECT_EQ(list.GetItem(0).ErrorCode, 9);
}

TEST(TRegErrorList, InitTFileReferenceEmptiesEverything) {
    // Starts from a filled reference, as an empty one would pass even if nothing were reset.
    TFileReference ref = SomeReference();
    TRegErrorList::InitTFileReference(ref);
    EXPECT_EQ(ref, TFileReference{});
    EXPECT_EQ(ref.FileRefLocationType, frltNone);
}

TEST(CopyTScanOptions, CopiesEveryFieldAndGivesListsOfItsOwn) {
    TFastStringList ignore, words;
    ignore.Add("acme");
    // The two words differ in case alone, so a copy that folded case would lose one of them.
    words.Add("tool");
    words.Add("Tool");
    TScanOptions source;
    source.ScanModule = 101;
    source.Idle = true;
    source.NoMRU = true;
    // The source merely points at lists on the stack, so the records must not try to delete them.
    source.IgnoreList = &ignore;
    source.SearchWords = &words;
    source.DateFormat = "DD.MM.YYYY";
    source.SafetySetting = ssMostAggressive;
    source.Windows64bits = true;
    source.ConfDir = "C:\\Conf\\";
    source.WindowsVersion = wvWindows7;
    source.Do64BitRegistry = rs32BitView;
    source.RunMode = 2;

    TScanOptions target;
    CopyTScanOptions(target, source);
    EXPECT_EQ(target.ScanModule, 101);
    EXPECT_TRUE(target.Idle);
    EXPECT_TRUE(target.NoMRU);
    EXPECT_EQ(target.DateFormat, "DD.MM.YYYY");
    EXPECT_EQ(target.SafetySetting, ssMostAggressive);
    EXPECT_TRUE(target.Windows64bits);
    EXPECT_EQ(target.ConfDir, "C:\\Conf\\");
    EXPECT_EQ(target.WindowsVersion, wvWindows7);
    EXPECT_EQ(target.Do64BitRegistry, rs32BitView);
    EXPECT_EQ(target.RunMode, 2);
    // Asserted first, because the comparisons below follow these pointers.
    ASSERT_NE(target.IgnoreList, nullptr);
    ASSERT_NE(target.SearchWords, nullptr);
    EXPECT_NE(target.IgnoreList, &ignore);
    EXPECT_NE(target.SearchWords, &words);
    EXPECT_EQ(target.IgnoreList->ToStringList(), QStringList{"acme"});
    EXPECT_EQ(target.SearchWords->ToStringList(), (QStringList{"tool", "Tool"}));

    // Changing the source afterwards proves the separation: with shared lists the counts below
    // would be 2 and 0.
    ignore.Add("later");
    words.Clear();
    EXPECT_EQ(target.IgnoreList->Count(), 1);
    EXPECT_EQ(target.SearchWords->Count(), 2);
}

TEST(CopyTScanOptions, WithoutListsGivesTwoEmptyOnesAndCopiesStayValid) {
    TScanOptions source;
    TScanOptions target;
    // Missing lists become empty ones, so code that works on copied options can use both pointers
    // without testing for null.
    CopyTScanOptions(target, source);
    ASSERT_NE(target.IgnoreList, nullptr);
    ASSERT_NE(target.SearchWords, nullptr);
    EXPECT_TRUE(target.IgnoreList->IsEmpty());
    EXPECT_TRUE(target.SearchWords->IsEmpty());

    // A plain copy of a record that owns its lists keeps them alive.
    TScanOptions kept;
    {
        TScanOptions owner;
        CopyTScanOptions(owner, source);
        owner.IgnoreList->Add("x");
        // An ordinary assignment shares the lists and does not duplicate them. The owner is
        // destroyed at the end of the block, yet the lines must stay readable through the copy.
        kept = owner;
    }
    ASSERT_NE(kept.IgnoreList, nullptr);
    EXPECT_EQ(kept.IgnoreList->ToStringList(), QStringList{"x"});

    // Copying a record onto itself keeps its lines.
    CopyTScanOptions(kept, kept);
    // Copying that let go of the target's lists before reading the source would have lost "x"
    // here.
    EXPECT_EQ(kept.IgnoreList->ToStringList(), QStringList{"x"});
}
