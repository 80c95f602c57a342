/*
 * Checks an index that maps each file name to the folders holding it, kept as a binary tree and
 * saved as text. A saved line reads <name>@<folder><folder>, and the lines follow the tree from
 * the root in pre-order, so adding them again in that order rebuilds the same shape. That is why
 * many tests compare saved bytes: they reveal order, spelling and tree shape at once. A plain
 * reference tree gives the expected bytes for random and sorted input, and the last test repeats
 * the round trip with very deep trees on a small stack.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <random>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/file_system_cache.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "support/machine_fixture.h"

namespace {

// Its folder is made in SetUp, because saving does not create missing folders.
const QString kCacheFile = QStringLiteral("C:\\Cache\\FileCache.dat");

// Saves the index and returns the bytes read back from the disk. It uses EXPECT, not ASSERT,
// because an ASSERT cannot stand in a function that returns a value.
QByteArray Saved(const TFileSystemCache& Cache, const QString& File = kCacheFile) {
    // A value that is not success, so the check below proves that SaveToFile stores ERROR_SUCCESS
    // and does not just leave the variable alone.
    DWORD error = 0xFFFF;
    EXPECT_TRUE(Cache.SaveToFile(File, &error));
    EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(File, bytes));
    return bytes;
}

// The result is used without a null check, so FindFile has to return a list, if an empty one, for
// names it does not know.
QStringList Found(const TFileSystemCache& Cache, const QString& Name) {
    return Cache.FindFile(Name)->ToStringList();
}

class FileSystemCache : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without an open
    // machine.
    void SetUp() override {
        FMachine.Folder("C:\\Cache");
        ASSERT_NE(FMachine.Open(), nullptr);
    }
    // Puts handmade content in place of a saved index. The ASSERT leaves only this helper; the
    // calling test goes on after a failure.
    void WriteCacheFile(const QByteArray& Bytes) { ASSERT_TRUE(WriteWholeFileAtomic(kCacheFile, Bytes)); }
    TMachineFixture FMachine;
};

// The tree as plain insertion builds it, node by node from the root, and its
// pre-order lines: what the index must match byte for byte.
class TReferenceTree {
public:
    // Walks down by the address of the pointer that leads to the next node. The empty place where
    // the walk ends is therefore the one to fill, and the root needs no special case.
    void Add(const QString& Folder, const QString& Name) {
        std::unique_ptr<TNode>* place = &FRoot;
        while (*place) {
            // Names that compare as equal share one node, which keeps the spelling it was made
            // with. A folder is then appended only if no folder of that node equals it, so the
            // order of arrival is kept.
            const int order = StringCompareOrder(Name, (*place)->Name);
            if (order == 0) {
                for (const QString& known : (*place)->Paths)
                    if (StringCompare(known, Folder)) return;
                (*place)->Paths.append(Folder);
                return;
            }
            place = order < 0 ? &(*place)->Left : &(*place)->Right;
        }
        *place = std::make_unique<TNode>();
        (*place)->Name = Name;
        (*place)->Paths.append(Folder);
    }
    // Writes the tree in pre-order with its own stack instead of recursion. The right child is
    // pushed first so that the left one is taken first.
    QByteArray Lines() const {
        QString text;
        std::vector<const TNode*> stack{FRoot.get()};
        while (!stack.empty()) {
            const TNode* n = stack.back();
            stack.pop_back();
            // Missing children are pushed too and dropped here. The same test lets an empty tree,
            // whose root is null, give an empty text.
            if (!n) continue;
            text += "<" + n->Name + ">@";
            for (const QString& p : n->Paths) text += "<" + p + ">";
            text += "\r\n";
            stack.push_back(n->Right.get());
            stack.push_back(n->Left.get());
        }
        return AnsiFromUnicode(text);
    }

private:
    // The owning pointers free a tree by recursion as deep as the tree is. The longest run given
    // to this class has 400 names; the run of 200,000 names below does without it.
    struct TNode {
        QString Name;
        QStringList Paths;
        std::unique_ptr<TNode> Left, Right;
    };
    std::unique_ptr<TNode> FRoot;
};

}  // namespace

TEST(CanBeAdded, ExcludedWordsInAnyCase) {
    struct TCase {
        const char* path;
        bool withTemp, withoutTemp;
    };
    // Rows with two false values are refused whatever the flag says; rows with true and false
    // depend on it. The match is on text and not on folders: in C:\Data\temp.txt it is the file
    // name that follows the backslash.
    const TCase cases[] = {
        {"C:\\Program Files\\App\\app.exe", true, true},
        {"C:\\Windows\\Prefetch\\CACHE.db", false, false},
        {"C:\\Windows\\$NtUninstallKB123$\\a.dll", false, false},
        {"C:\\Windows\\Uninstall$\\a.dll", false, false},
        {"D:\\BackUp\\a.doc", false, false},
        {"D:\\Archive\\a.zip", false, false},
        {"C:\\Windows\\System32\\DllCache\\a.dll", false, false},
        {"C:\\RECYCLER\\a.txt", false, false},
        {"C:\\$Recycle.Bin\\S-1\\a.txt", false, false},
        {"C:\\recycle.bin\\a.txt", false, false},
        {"C:\\Windows\\ServicePackFiles\\i386\\a.dll", false, false},
        {"C:\\System Volume Information\\a.dat", false, false},
        {"C:\\Users\\u\\AppData\\Local\\Temp\\setup.exe", true, false},
        {"C:\\TEMP\\a.txt", true, false},
        {"C:\\Windows\\WUTemp\\a.cab", true, false},
        {"C:\\Templates\\a.dot", true, false},  // "\temp" also opens longer names
        {"C:\\MyTemp\\a.txt", true, true},      // but only right after a backslash
        {"C:\\Data\\temp.txt", true, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CanBeAdded(c.path, true), c.withTemp) << c.path;
        EXPECT_EQ(CanBeAdded(c.path, false), c.withoutTemp) << c.path;
    }
}

TEST_F(FileSystemCache, GoldenFile) {
    TFileSystemCache cache;
    const char16_t* files[] = {
        u"C:\\Windows\\notepad.exe",
        u"C:\\Program Files\\App\\app.exe",
        u"C:\\Windows\\System32\\NOTEPAD.EXE",
        u"C:\\Program Files\\App\\readme.txt",
        u"C:\\Windows\\notepad.exe",
        u"c:\\windows\\NOTEPAD.exe",
        u"C:\\Users\\user\\AppData\\Local\\Temp\\setup.exe",
        u"C:\\Backup\\app.exe",
        u"D:\\Donn\u00e9es \u20ac\\caf\u00e9.txt",
        u"C:\\Tools\\_setup.log",
        u"C:\\Tools\\Zeta.dll",
        u"C:\\Docs\\\u03a9mega.txt",
    };
    // Of these twelve paths two are excluded, the ones with \Temp and Backup, and two repeat
    // C:\Windows\notepad.exe. That leaves eight pairs of name and folder under seven names.
    for (const char16_t* f : files) cache.AddFile(QString::fromUtf16(f));
    // '_' sorts after 'Z' because letters fold to upper case.
    const QByteArray expected =
        "<notepad.exe>@<C:\\Windows\\><C:\\Windows\\System32\\>\r\n"
        "<app.exe>@<C:\\Program Files\\App\\>\r\n"
        "<caf\xe9.txt>@<D:\\Donn\xe9"
        "es \x80\\>\r\n"
        "<readme.txt>@<C:\\Program Files\\App\\>\r\n"
        "<_setup.log>@<C:\\Tools\\>\r\n"
        "<Zeta.dll>@<C:\\Tools\\>\r\n"
        "<?mega.txt>@<C:\\Docs\\>\r\n";
    EXPECT_EQ(Saved(cache), expected);
    EXPECT_EQ(cache.NodeCount(), 7);
    EXPECT_EQ(cache.Count(), 8);
}

TEST_F(FileSystemCache, SameFileTwiceChangesNothing) {
    TFileSystemCache cache;
    cache.AddFile("C:\\A\\x.dll");
    const QByteArray once = Saved(cache);
    cache.AddFile("C:\\A\\x.dll");
    // Name and folder are both compared without regard to case, so this is the same pair a third
    // time.
    cache.AddFile("c:\\a\\X.DLL");
    EXPECT_EQ(Saved(cache), once);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.NodeCount(), 1);

    cache.AddFile("C:\\B\\X.Dll");
    EXPECT_EQ(Saved(cache), QByteArray("<x.dll>@<C:\\A\\><C:\\B\\>\r\n"));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.NodeCount(), 1);
    // Both results carry the spelling of the node, x.dll, although the second file was added as
    // X.Dll.
    EXPECT_EQ(Found(cache, "X.DLL"), QStringList({"C:\\A\\x.dll", "C:\\B\\x.dll"}));
}

TEST_F(FileSystemCache, ExcludedPathsAreNotAdded) {
    TFileSystemCache cache;
    cache.AddFile("C:\\Windows\\TEMP\\a.txt");
    cache.AddFile("C:\\Data\\BACKUP 2020\\b.txt");
    // The excluded word counts in the file name and in the middle of a word; the same goes for
    // "cache" in INetCache on the next line.
    cache.AddFile("C:\\Data\\mybackup.txt");
    cache.AddFile("C:\\Users\\u\\AppData\\Local\\Microsoft\\Windows\\INetCache\\c.htm");
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.NodeCount(), 0);
    EXPECT_EQ(cache.TreeTop(), nullptr);
}

TEST_F(FileSystemCache, EmptyIndexWritesEmptyFile) {
    TFileSystemCache cache;
    EXPECT_EQ(Saved(cache), QByteArray());
    // An empty index still writes a file of zero length, so a later load finds a file and not an
    // error.
    EXPECT_TRUE(FMachine.HostExists(kCacheFile));
}

TEST_F(FileSystemCache, FindFile) {
    TFileSystemCache cache;
    cache.AddFile("C:\\One\\Setup.exe");
    cache.AddFile("D:\\Two\\SETUP.EXE");
    cache.AddFile("C:\\One\\other.exe");
    // A path without a backslash is kept with an empty folder, so it is found again as the bare
    // name.
    cache.AddFile("noFolder.txt");
    EXPECT_EQ(Found(cache, "setup.exe"), QStringList({"C:\\One\\Setup.exe", "D:\\Two\\Setup.exe"}));
    EXPECT_EQ(Found(cache, "nofolder.TXT"), QStringList({"noFolder.txt"}));
    // Only the whole name matches: "setup" does not find Setup.exe, and an empty name finds
    // nothing.
    EXPECT_TRUE(Found(cache, "setup").isEmpty());
    EXPECT_TRUE(Found(cache, "missing.exe").isEmpty());
    EXPECT_TRUE(Found(cache, "").isEmpty());
}

TEST_F(FileSystemCache, ManyFoldersOfOneNameKeepOrderAndStayUnique) {
    TFileSystemCache cache;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        cache.AddFile(QStringLiteral("C:\\Dir%1\\x.dll").arg(i));
        expected << QStringLiteral("C:\\Dir%1\\x.dll").arg(i);
    }
    // Adds the same forty pairs again, in other case and from the last to the first. A repeat that
    // was stored twice, or moved to the end of the list, would change the count or the order.
    for (int i = 39; i >= 0; --i) cache.AddFile(QStringLiteral("c:\\DIR%1\\X.DLL").arg(i));
    EXPECT_EQ(cache.Count(), 40);
    EXPECT_EQ(Found(cache, "x.dll"), expected);
}

TEST_F(FileSystemCache, SameShapeAsPlainInsertion) {
    // Characters on both sides of the letters, between 'Z' and 'a' among them.
    const QString alphabet = QStringLiteral("aAbBzZ_[`^@{1.") + QChar(0xe9) + QChar(0x152);
    // A fixed seed makes each execution use the same names. The numbers are taken with % and not
    // through a standard distribution, whose results may differ between libraries.
    std::mt19937 random(20240611);
    std::vector<std::vector<QString>> runs;
    for (int run = 0; run < 30; ++run) {
        std::vector<QString> names;
        const int n = 1 + int(random() % 300);
        for (int i = 0; i < n; ++i) {
            QString name;
            // One to four characters from a small alphabet, so names often repeat, also in another
            // case, and the branch for a known name is used.
            for (int len = 1 + int(random() % 4); len > 0; --len)
                name += alphabet[random() % alphabet.size()];
            names.push_back(name);
        }
        runs.push_back(names);
    }
    std::vector<QString> sorted;
    // Names n0000 to n0399 in rising order make a tree that leans wholly to the right; the
    // reversed run leans wholly to the left.
    for (int i = 0; i < 400; ++i) sorted.push_back(QStringLiteral("n%1").arg(i, 4, 10, QChar('0')));
    runs.push_back(sorted);
    runs.emplace_back(sorted.rbegin(), sorted.rend());
    std::vector<QString> zigzag;
    // Gives n0000, n0399, n0001, n0398 and so on. Each new name falls between the two before it,
    // so the tree is one long path that turns right and left by turns.
    for (int i = 0; i < 200; ++i) zigzag.insert(zigzag.end(), {sorted[i], sorted[399 - i]});
    runs.push_back(zigzag);

    for (std::size_t r = 0; r < runs.size(); ++r) {
        TFileSystemCache cache;
        TReferenceTree reference;
        for (const QString& name : runs[r]) {
            // With only three folders a repeated name sometimes brings a new folder and sometimes
            // a known one. Both trees get the same sequence, so their bytes must agree.
            const QString folder = QStringLiteral("C:\\F%1\\").arg(random() % 3);
            cache.AddFile(folder + name);
            reference.Add(folder, name);
        }
        const QByteArray bytes = Saved(cache);
        EXPECT_EQ(bytes, reference.Lines()) << "run " << r;

        // Reading the file back in line order rebuilds the same tree.
        TFileSystemCache loaded;
        ASSERT_TRUE(loaded.LoadFromFile(kCacheFile));
        EXPECT_EQ(loaded.NodeCount(), cache.NodeCount()) << "run " << r;
        EXPECT_EQ(loaded.Count(), cache.Count()) << "run " << r;
        // Comparing bytes again, and not just the counts, shows that the loaded tree also has the
        // same shape and the same order of folders.
        EXPECT_EQ(Saved(loaded, "C:\\Cache\\again.dat"), bytes) << "run " << r;
    }
}

TEST_F(FileSystemCache, LoadPassesOverDamagedLines) {
    struct TCase {
        const char* content;
        int nodes, pairs;
        const char* resaved;
    };
    const TCase cases[] = {
        {"", 0, 0, ""},
        {"no brackets at all\r\n", 0, 0, ""},
        {"<a.txt>@<C:\\X\\\r\n", 0, 0, ""},
        {"<a.txt>>@<C:\\X\\>\r\n", 0, 0, ""},
        {"><\r\n", 0, 0, ""},
        {"x<a.txt>@<C:\\X\\>\r\n", 0, 0, ""},
        {"<a.txt>@\r\n", 1, 0, "<a.txt>@\r\n"},
        {"<a.txt>@<C:\\X\\><C:\\Y\\>\r\n", 1, 2, "<a.txt>@<C:\\X\\><C:\\Y\\>\r\n"},
        {"<a.txt>@<C:\\X\\><c:\\x\\>\r\n", 1, 1, "<a.txt>@<C:\\X\\>\r\n"},
        {"<a.txt>@<C:\\X\\>\r\n<A.TXT>@<C:\\Y\\>\r\n", 1, 1, "<a.txt>@<C:\\X\\>\r\n"},
        {"<b>@<C:\\X\\>\n\n<a>@<C:\\Y\\>\n<c>@<C:\\Z\\>", 3, 3,
         "<b>@<C:\\X\\>\r\n<a>@<C:\\Y\\>\r\n<c>@<C:\\Z\\>\r\n"},
        {"<b>@<C:\\X\\>\r\ngarbage<\r\n<a>@<C:\\Y\\>\r\n", 2, 2, "<b>@<C:\\X\\>\r\n<a>@<C:\\Y\\>\r\n"},
    };
    for (const TCase& c : cases) {
        WriteCacheFile(c.content);
        TFileSystemCache cache;
        // An entry from before the load. It must be gone afterwards, because a load that can read
        // the file replaces the index, even when no line in it is usable.
        cache.AddFile("C:\\Old\\old.txt");
        EXPECT_TRUE(cache.LoadFromFile(kCacheFile)) << c.content;
        EXPECT_EQ(cache.NodeCount(), c.nodes) << c.content;
        EXPECT_EQ(cache.Count(), c.pairs) << c.content;
        EXPECT_TRUE(Found(cache, "old.txt").isEmpty()) << c.content;
        EXPECT_EQ(Saved(cache, "C:\\Cache\\resaved.dat"), QByteArray(c.resaved)) << c.content;
    }
}

namespace {

// Every name and its folders, node by node in pre-order.
QStringList Contents(const TFileSystemCache& Cache) {
    QStringList nodes;
    std::vector<const TTreeNode*> stack;
    // The top is null for an empty index, and the loop uses what it pops without a check, so null
    // is never pushed.
    if (Cache.TreeTop()) stack.push_back(Cache.TreeTop());
    while (!stack.empty()) {
        const TTreeNode* node = stack.back();
        stack.pop_back();
        nodes << (QStringList{node->Data.Filename} + node->Data.Paths).join(u'|');
        // The right child goes on the stack first so that the left one comes off first, which
        // gives the order of the saved lines.
        if (node->Right) stack.push_back(node->Right);
        if (node->Left) stack.push_back(node->Left);
    }
    return nodes;
}

}  // namespace

TEST_F(FileSystemCache, WhatLoadsIsSavedSoThatItLoadsTheSame) {
    // In these lines each "<" inside a name or folder is matched by one more ">" at its end:
    // <a<b.txt>> stands for a<b.txt, and <C:\<<X\>>> for C:\<<X\. The bytes in the last case come
    // in as the characters with the same numbers, such as U+0081 for 0x81.
    const struct {
        const char* Label;
        QByteArray Content;
        QStringList Nodes;
    } cases[] = {
        {"plain", "<a.txt>@<C:\\X\\>\r\n", {"a.txt|C:\\X\\"}},
        {"a name holding <", "<a<b.txt>>@<C:\\X\\>\r\n<c>@<C:\\Y\\>\r\n", {"a<b.txt|C:\\X\\", "c|C:\\Y\\"}},
        {"a name beginning with <", "<<b>>@<C:\\X\\>\r\n", {"<b|C:\\X\\"}},
        {"a folder holding two <", "<a>@<C:\\<<X\\>>><C:\\Y\\>\r\n", {"a|C:\\<<X\\|C:\\Y\\"}},
        {"bytes the code page leaves unused",
         "<\x81\x8D\x8F\x90\x9D.txt>@<C:\\\x81\\>\r\n",
         {QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D.txt|C:\\\u0081\\")}},
    };
    for (const auto& c : cases) {
        WriteCacheFile(c.Content);
        TFileSystemCache first;
        ASSERT_TRUE(first.LoadFromFile(kCacheFile)) << c.Label;
        EXPECT_EQ(Contents(first), c.Nodes) << c.Label;
        const QByteArray saved = Saved(first, "C:\\Cache\\resaved.dat");
        TFileSystemCache second;
        ASSERT_TRUE(second.LoadFromFile("C:\\Cache\\resaved.dat")) << c.Label;
        // Load, save and load must give the same names and folders; the line after this also
        // demands that a second save repeats the first byte for byte.
        EXPECT_EQ(Contents(second), c.Nodes) << c.Label;
        EXPECT_EQ(Saved(second, "C:\\Cache\\again.dat"), saved) << c.Label;
    }
    WriteCacheFile("<\x81\x8D\x8F\x90\x9D>@<C:\\\x9D\\>\r\n");
    TFileSystemCache cache;
    ASSERT_TRUE(cache.LoadFromFile(kCacheFile));
    // Compared with the input bytes themselves, which the loop above does not do: these bytes have
    // to go back to the disk unchanged.
    EXPECT_EQ(Saved(cache, "C:\\Cache\\resaved.dat"), QByteArray("<\x81\x8D\x8F\x90\x9D>@<C:\\\x9D\\>\r\n"));
}

TEST_F(FileSystemCache, LoadOfMissingFileKeepsTheIndex) {
    TFileSystemCache cache;
    cache.AddFile("C:\\A\\a.txt");
    // Preset to success so that the check below proves the failing load stored its own code.
    DWORD error = ERROR_SUCCESS;
    EXPECT_FALSE(cache.LoadFromFile("C:\\Cache\\missing.dat", &error));
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    // A file that cannot be read leaves the index as it was, unlike a damaged one, which replaces
    // it.
    EXPECT_EQ(cache.NodeCount(), 1);
    EXPECT_EQ(Found(cache, "a.txt"), QStringList({"C:\\A\\a.txt"}));
}

TEST_F(FileSystemCache, NamesOutsideTheCodePageComeBackAsQuestionMarks) {
    TFileSystemCache cache;
    cache.AddFile(QString::fromUtf16(u"C:\\Docs\\\u03b1.txt"));
    cache.AddFile(QString::fromUtf16(u"C:\\Docs\\\u03b2.txt"));
    // In memory the two Greek names differ and have a node each. They become equal only when
    // saving turns both letters into "?".
    EXPECT_EQ(cache.NodeCount(), 2);
    EXPECT_EQ(Saved(cache), QByteArray("<?.txt>@<C:\\Docs\\>\r\n<?.txt>@<C:\\Docs\\>\r\n"));
    TFileSystemCache loaded;
    ASSERT_TRUE(loaded.LoadFromFile(kCacheFile));
    EXPECT_EQ(loaded.NodeCount(), 1);  // the second line now repeats a name
    EXPECT_EQ(Found(loaded, "?.txt"), QStringList({"C:\\Docs\\?.txt"}));
}

TEST_F(FileSystemCache, SaveFailuresAreResults) {
    // SetUp has already opened the machine, so it is closed to add the link to its description and
    // then opened again.
    FMachine.Close();
    FMachine.LinkOutside("C:\\users\\user\\Desktop");
    ASSERT_NE(FMachine.Open(), nullptr);
    TFileSystemCache cache;
    cache.AddFile("C:\\A\\a.txt");

    DWORD error = ERROR_SUCCESS;
    // Saving does not make the missing folder. The error is set back to success before each
    // attempt so that a code from the last one cannot pass for a new one.
    EXPECT_FALSE(cache.SaveToFile("C:\\NoSuchFolder\\FileCache.dat", &error));
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));

    error = ERROR_SUCCESS;
    EXPECT_FALSE(cache.SaveToFile("C:\\users\\user\\Desktop\\FileCache.dat", &error));
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    // Refusing the save is not enough: the folder behind the link must not have received a file
    // either.
    EXPECT_TRUE(FMachine.ReadOutside("FileCache.dat").isEmpty());

    error = ERROR_SUCCESS;
    // The target here is itself a folder, which is reported as access denied and not as a missing
    // path.
    EXPECT_FALSE(cache.SaveToFile("C:\\Cache", &error));
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FileSystemCache, SaveReplacesTheWholeFile) {
    // Much longer than the new content, so bytes left over from the old file would show after the
    // single line.
    WriteCacheFile(QByteArray(10000, 'x'));
    TFileSystemCache cache;
    cache.AddFile("C:\\A\\a.txt");
    EXPECT_EQ(Saved(cache), QByteArray("<a.txt>@<C:\\A\\>\r\n"));
}

// Sorted runs make a tree as deep as it is large. Building, saving, reading and
// freeing it on a thread with a small stack shows that no walk recurses.
TEST_F(FileSystemCache, LongSortedRunsOnASmallStack) {
    constexpr int kNames = 200000;
    for (const bool ascending : {true, false}) {
        // The worker only fills these variables. They are checked on the main thread after wait(),
        // when nothing writes to them any more.
        QByteArray expected, saved, resaved;
        int nodes = 0, pairs = 0, loadedNodes = 0, loadedPairs = 0;
        bool savedOk = false, loadedOk = false, resavedOk = false;
        QStringList found;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            auto cache = std::make_unique<TFileSystemCache>();
            for (int i = 0; i < kNames; ++i) {
                // In the second round i = 0 gives 199999, so names fall and the tree leans the
                // other way.
                const int n = ascending ? i : kNames - 1 - i;
                // Six digits with leading zeros make the order of the texts the order of the
                // numbers; without them f10 would sort before f2.
                const QString name = QStringLiteral("f%1.dll").arg(n, 6, 10, QChar('0'));
                cache->AddFile("C:\\Data\\" + name);
                expected += "<" + name.toLatin1() + ">@<C:\\Data\\>\r\n";
            }
            nodes = cache->NodeCount();
            pairs = cache->Count();
            savedOk = cache->SaveToFile(kCacheFile);
            // Freed here, on the small stack, because a destructor that recurses would fail there
            // just as a recursive walk would.
            cache.reset();
            auto loaded = std::make_unique<TFileSystemCache>();
            loadedOk = loaded->LoadFromFile(kCacheFile);
            loadedNodes = loaded->NodeCount();
            loadedPairs = loaded->Count();
            // Asked in upper case; the answer has the lower-case spelling that was saved.
            found = loaded->FindFile("F100000.DLL")->ToStringList();
            resavedOk = loaded->SaveToFile("C:\\Cache\\again.dat");
            // Freeing through clear() is tried on the deep tree as well as freeing through the
            // destructor above.
            loaded->clear();
            ReadWholeFile(kCacheFile, saved);
            ReadWholeFile("C:\\Cache\\again.dat", resaved);
        }));
        // Must be set before start(). With 512 KiB for 200,000 levels a recursive walk would have
        // less than three bytes for each call.
        worker->setStackSize(512 * 1024);
        worker->start();
        ASSERT_TRUE(worker->wait());
        EXPECT_EQ(nodes, kNames);
        EXPECT_EQ(pairs, kNames);
        EXPECT_TRUE(savedOk && loadedOk && resavedOk);
        EXPECT_EQ(loadedNodes, kNames);
        EXPECT_EQ(loadedPairs, kNames);
        EXPECT_EQ(found, QStringList({"C:\\Data\\f100000.dll"}));
        // A one-sided tree lists its nodes in the order they came.
        EXPECT_TRUE(saved == expected) << "ascending " << ascending;
        EXPECT_TRUE(resaved == expected) << "ascending " << ascending;
    }
}
