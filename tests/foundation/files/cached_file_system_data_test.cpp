// Folder snapshots: what is listed, what is answered from memory, and which folders are never entered.
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/cached_file_system_data.h"
#include "foundation/fast_string_list.h"
#include "support/detected_machine.h"
#include "support/machine_fixture.h"

namespace {

const QString kTool = QStringLiteral("C:\\Apps\\Tool");

// Takes the owner by reference, so a list returned by the cache can be passed in directly; its
// lines are copied out before the temporary owner frees it.
QStringList Lines(const std::unique_ptr<TFastStringList>& List) {
    return List->ToStringList();
}

class CachedFileSystemData : public testing::Test {
protected:
    // Builds the tree the tests share. tool.exe occurs in two folders and Common under both A and
    // B, which the tests on merged names and on lookup order need. Loop leads back to its own
    // parent, so a walk that followed it would keep meeting Data again; Away leads to a folder
    // outside Data whose program must not show up.
    CachedFileSystemData() {
        FMachine.Fixture()
            .File(kTool + "\\tool.exe", "MZ")
            .File(kTool + "\\helper.EXE", "MZ")
            .File(kTool + "\\Readme.txt", "r")
            .File(kTool + "\\LICENSE", "l")
            .File(kTool + "\\Bin\\bin.exe", "MZ")
            .File(kTool + "\\Bin\\tool.exe", "MZ")
            .File(kTool + "\\Bin\\Deep\\deep.exe", "MZ")
            .Folder(kTool + "\\Docs\\Bin")
            .File("C:\\A\\Common\\setup.exe", "MZ")
            .File("C:\\B\\Common\\setup.exe", "MZ")
            .File("C:\\Elsewhere\\outside.exe", "MZ")
            .File("C:\\Data\\data.exe", "MZ")
            .Link("C:\\Data\\Loop", "C:\\Data")
            .Link("C:\\Data\\Away", "C:\\Elsewhere");
        FMachine.Open();
    }

    TDetectedMachine FMachine;
};

}  // namespace

TEST_F(CachedFileSystemData, ListFilesByDepthMaskAndMode) {
    // Depth -1 lists nothing, 0 the folder's own files, and each further step one more level of
    // sub-folders. Masks and sorting ignore case, and *.* also takes LICENSE, which has no dot.
    // Lines are merged in the form the mode gives them: tool.exe from two folders is one line by
    // name but two by full path.
    struct {
        int Depth;
        const char* Mask;
        TFilenameMode Mode;
        QStringList Expected;
    } const cases[] = {
        {-1, "*", fmOnlyFilename, {}},
        {0, "*", fmOnlyFilename, {"helper.EXE", "LICENSE", "Readme.txt", "tool.exe"}},
        {0, "*.*", fmOnlyFilename, {"helper.EXE", "LICENSE", "Readme.txt", "tool.exe"}},
        {0, "*.exe", fmFullFilenames, {kTool + "\\helper.EXE", kTool + "\\tool.exe"}},
        {0, "*.exe", fmOnlyFilenameNoExt, {"helper", "tool"}},
        {0, "*.EXE", fmOnlyFilenameNoExt, {"helper", "tool"}},
        {0, "*.txt", fmOnlyFilenameNoExt, {"Readme"}},
        // "tool.exe" is in the folder and in Bin: one line.
        {1, "*.exe", fmOnlyFilename, {"bin.exe", "helper.EXE", "tool.exe"}},
        {2, "*.exe", fmOnlyFilenameNoExt, {"bin", "deep", "helper", "tool"}},
        {2,
         "*.exe",
         fmFullFilenames,
         {kTool + "\\Bin\\bin.exe", kTool + "\\Bin\\Deep\\deep.exe", kTool + "\\Bin\\tool.exe",
          kTool + "\\helper.EXE", kTool + "\\tool.exe"}},
    };
    // One cache serves all rows, so later rows start from the snapshots that earlier ones took,
    // and the deeper rows must add the sub-folders still unknown.
    TCachedFileSystemData cache;
    for (const auto& c : cases)
        EXPECT_EQ(Lines(cache.ListFiles(kTool, c.Depth, c.Mask, c.Mode)), c.Expected)
            << c.Depth << " " << c.Mask << " " << int(c.Mode);
}

TEST_F(CachedFileSystemData, MasksTakeWildcardsAndSets) {
    // A mask has to cover the whole name including the extension, so license fits LICENSE but
    // readme doesn't fit Readme.txt. An exclamation mark turns a set round. A set that is never
    // closed and an empty mask fit nothing.
    struct {
        const char* Mask;
        QStringList Expected;
    } const cases[] = {
        {"[rt]*", {"Readme.txt", "tool.exe"}},
        {"[!rt]*", {"helper.EXE", "LICENSE"}},
        {"[a-l]*", {"helper.EXE", "LICENSE"}},
        {"?ool.exe", {"tool.exe"}},
        {"*.e?e", {"helper.EXE", "tool.exe"}},
        {"license", {"LICENSE"}},
        {"readme", {}},
        {"*[", {}},
        {"", {}},
    };
    TCachedFileSystemData cache;
    for (const auto& c : cases)
        EXPECT_EQ(Lines(cache.ListFiles(kTool, 0, c.Mask, fmOnlyFilename)), c.Expected) << c.Mask;
}

TEST_F(CachedFileSystemData, ListDirsByDepth) {
    struct {
        // 0 gives the direct sub-folders, 1 also those one level below, and -1 nothing.
        int Depth;
        bool Full;
        QStringList Expected;
    } const cases[] = {
        {-1, false, {}},
        {0, false, {"Bin", "Docs"}},
        {0, true, {kTool + "\\Bin", kTool + "\\Docs"}},
        // "Bin" below Docs is the same name as the first level's: one line.
        {1, false, {"Bin", "Deep", "Docs"}},
        {1, true, {kTool + "\\Bin", kTool + "\\Bin\\Deep", kTool + "\\Docs", kTool + "\\Docs\\Bin"}},
    };
    TCachedFileSystemData cache;
    for (const auto& c : cases)
        EXPECT_EQ(Lines(cache.ListDirs(kTool + "\\", c.Depth, c.Full)), c.Expected)
            << c.Depth << " " << c.Full;
}

TEST_F(CachedFileSystemData, AMissingFolderGivesNothing) {
    TCachedFileSystemData cache;
    cache.BuildCache("C:\\Nowhere", 3);
    cache.BuildCache("", 3);
    EXPECT_TRUE(cache.ListFiles("C:\\Nowhere", 3, "*", fmFullFilenames)->IsEmpty());
    EXPECT_TRUE(cache.ListDirs("C:\\Nowhere", 3, true)->IsEmpty());
    // The path names a file that exists, not a folder, and gets the same empty list.
    EXPECT_TRUE(cache.ListFiles(kTool + "\\tool.exe", 0, "*", fmFullFilenames)->IsEmpty());
    EXPECT_EQ(cache.GetFullDirFromTopDir("Nowhere"), "");
}

TEST_F(CachedFileSystemData, ASnapshotIsNeverRefreshed) {
    TCachedFileSystemData cache;
    cache.BuildCache(kTool, 0);
    // Added after the snapshot was taken. Neither a listing, even with the path in another case,
    // nor the program lookup may show it until BuildCache runs again for this folder.
    FMachine.Fixture().File(kTool + "\\later.exe", "MZ").Folder(kTool + "\\Later");
    EXPECT_EQ(Lines(cache.ListFiles(kTool, 0, "*.exe", fmOnlyFilename)),
              QStringList({"helper.EXE", "tool.exe"}));
    EXPECT_EQ(Lines(cache.ListDirs("c:\\apps\\TOOL", 0, false)), QStringList({"Bin", "Docs"}));
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("later"), "");
    // A deeper question about a known folder reads only the sub-folders not yet known.
    EXPECT_EQ(Lines(cache.ListFiles(kTool, 1, "b*", fmOnlyFilename)), QStringList({"bin.exe"}));
    // Building again lists the folder anew.
    cache.BuildCache(kTool, 0);
    EXPECT_EQ(Lines(cache.ListDirs(kTool, 0, false)), QStringList({"Bin", "Docs", "Later"}));
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("LATER"), kTool + "\\later.exe");
}

TEST_F(CachedFileSystemData, DeleteCacheItemFreesOneSnapshot) {
    TCachedFileSystemData cache;
    cache.BuildCache(kTool, 0);
    FMachine.Fixture().File(kTool + "\\later.exe", "MZ");
    // One snapshot is stored, at index 0, so -1 and 1 are ignored. Once index 0 is deleted the
    // folder's name is no longer found, and the next listing reads the folder again and sees
    // later.exe.
    cache.DeleteCacheItem(-1);
    cache.DeleteCacheItem(1);
    EXPECT_EQ(cache.GetFullDirFromTopDir("Tool"), kTool + "\\");
    cache.DeleteCacheItem(0);
    EXPECT_EQ(cache.GetFullDirFromTopDir("Tool"), "");
    EXPECT_EQ(Lines(cache.ListFiles(kTool, 0, "l*", fmOnlyFilename)), QStringList({"later.exe", "LICENSE"}));
}

TEST_F(CachedFileSystemData, TheTopDirNamesTheFolderListedLast) {
    struct {
        const char* First;
        const char* Second;
    } const orders[] = {{"A", "B"}, {"B", "A"}};
    // Both orders are run so that the result can only come from the order of the calls, not from
    // how the paths sort. The parent folder was not listed itself, so its name finds nothing.
    for (const auto& o : orders) {
        TCachedFileSystemData cache;
        cache.BuildCache(QStringLiteral("C:\\%1\\Common").arg(o.First), 0);
        cache.BuildCache(QStringLiteral("C:\\%1\\Common\\").arg(o.Second), 0);
        EXPECT_EQ(cache.GetFullDirFromTopDir("COMMON"), QStringLiteral("C:\\%1\\Common\\").arg(o.Second));
        EXPECT_EQ(cache.GetFullDirFromTopDir("Common\\"), QStringLiteral("C:\\%1\\Common\\").arg(o.Second));
        EXPECT_EQ(cache.GetFullDirFromTopDir(o.First), "");
    }
    // Sub-folders are stored before their parent, which its own name then finds.
    TCachedFileSystemData cache;
    cache.BuildCache("C:\\A", 1);
    EXPECT_EQ(cache.GetFullDirFromTopDir("A"), "C:\\A\\");
    EXPECT_EQ(cache.GetFullDirFromTopDir("Common"), "C:\\A\\Common\\");
}

TEST_F(CachedFileSystemData, TheFirstProgramOfANameIsKept) {
    struct {
        const char* First;
        const char* Second;
    } const orders[] = {{"A", "B"}, {"B", "A"}};
    // Here the first call wins, the opposite of the folder names above: building the second Common
    // leaves setup pointing to the program found first.
    for (const auto& o : orders) {
        TCachedFileSystemData cache;
        cache.BuildCache(QStringLiteral("C:\\%1\\Common").arg(o.First), 0);
        cache.BuildCache(QStringLiteral("C:\\%1\\Common").arg(o.Second), 0);
        EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("Setup"),
                  QStringLiteral("C:\\%1\\Common\\setup.exe").arg(o.First));
    }
    TCachedFileSystemData cache;
    cache.BuildCache(kTool, 2);
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("helper"), kTool + "\\helper.EXE");
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("deep"), kTool + "\\Bin\\Deep\\deep.exe");
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("Readme"), "");  // not a program
    // The name must come without its extension; with it nothing is found.
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("tool.exe"), "");
}

TEST_F(CachedFileSystemData, LinkedFoldersAreNeitherListedNorEntered) {
    TCachedFileSystemData cache;
    // Depth 10 would give a followed Loop room to repeat Data many times over. The single file in
    // the result shows that neither link was entered.
    cache.BuildCache("C:\\Data", 10);
    EXPECT_TRUE(cache.ListDirs("C:\\Data", 10, false)->IsEmpty());
    EXPECT_EQ(Lines(cache.ListFiles("C:\\Data", 10, "*", fmFullFilenames)),
              QStringList({"C:\\Data\\data.exe"}));
    EXPECT_EQ(cache.GetFullDirFromTopDir("Loop"), "");
    EXPECT_EQ(cache.GetFullFilenameFromOnlyFilenameNoExt_EXEONLY("outside"), "");
}
