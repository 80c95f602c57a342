// The registry cache: its key list, the file "SysCache.dat", the software
// branches and the candidates of the cached keys' values.
#include <gtest/gtest.h>

#include <QLocale>
#include <QtEndian>

#include "analyzer_fixture.h"
#include "hivescrub/registry_cache.h"
#include "platform/files.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

// The folder must exist before a write, so SetUp creates it. LoadRegistryCache is given the folder
// alone and finds this file name by itself.
const QString kFile = QStringLiteral("C:\\Cache\\SysCache.dat");
// The keys of the software branches on the machine of RegistryCacheFile: the
// two Software keys, Vendor, Vendor\App, L2 to L6, Tools Inc, Tools Inc\Tool,
// and the 32-bit view's Software key, Old Vendor and Old Vendor\Old.
constexpr int kBranches = 14;

QStringList Keys(const TRegistryCache& Cache) {
    return Cache.GetKeys()->ToStringList();
}

// Count made-up keys, long enough that their file passes 10,240 bytes.
QStringList ManyKeys(int Count) {
    // Each key has 64 characters, 66 bytes with its CR LF. 300 keys thus make 19,800 bytes of
    // text, while 20 keys make 1,320 and need padding to reach 10,240. The four digits keep text
    // order equal to number order, and the final backslash matches the spelling the cache keeps.
    QStringList keys;
    for (int i = 0; i < Count; ++i)
        keys << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Cached Vendor\\Product %1\\Settings\\")
                    .arg(i, 4, 10, QChar(u'0'));
    return keys;
}

// Header numbers are stored with the low byte first whatever the host's own order: 1 becomes the
// bytes 01 00 00 00.
QByteArray Int32(qint32 Value) {
    char bytes[4];
    qToLittleEndian<qint32>(Value, bytes);
    return QByteArray(bytes, 4);
}

// A file as the cache writes it, with the header fields and the padding given.
QByteArray CacheFile(const QByteArray& Text, qint32 TextSize, qint32 StoredSize, int PadTo = 0,
                     const QByteArray& Signature = "RGCF", qint32 Version = 1) {
    // The header takes 16 bytes: signature, version, text size and stored size, four bytes each.
    // Both sizes come from the caller and are not derived from Text, so that a test can let them
    // disagree with the payload.
    QByteArray payload = Text;
    ApplySimpleEncryption(payload);
    QByteArray file = Signature + Int32(Version) + Int32(TextSize) + Int32(StoredSize) + payload;
    // PadTo is the length of the whole file, header included, not a number of bytes to add. The
    // zero bytes lie outside the stored size, and a file already that long stays as it is.
    if (file.size() < PadTo) file.append(QByteArray(PadTo - file.size(), '\0'));
    return file;
}

// The last key gets its CR LF too, which the loader insists on. The Latin-1 conversion limits this
// helper to keys that fit in that set.
QByteArray KeyText(const QStringList& Keys) {
    QByteArray text;
    for (const QString& key : Keys) text += key.toLatin1() + "\r\n";
    return text;
}

class RegistryCacheFile : public ::testing::Test {
protected:
    // The Microsoft, Classes and L7 keys are here to be left out by the branch search, so they do
    // not count towards kBranches. A key added here that the search does take changes that
    // constant.
    void SetUp() override {
        FMachine.Fixture()
            .Key("HKCU\\Software\\Vendor\\App")
            .Key("HKCU\\Software\\Microsoft\\Office")
            .Key("HKCU\\Software\\Classes\\.acme")
            .Key("HKCU\\Software\\L2\\L3\\L4\\L5\\L6\\L7")
            .Key("HKLM\\Software\\Tools Inc\\Tool", fv64)
            .Key("HKLM\\Software\\Old Vendor\\Old", fv32);
        FMachine.Fixture().Folder("C:\\Cache");
        FMachine.Open();
    }
    // ASSERT_TRUE needs a function returning void, and its failure leaves Write alone: the calling
    // test is marked as failed but runs on.
    void Write(const QByteArray& Bytes) { ASSERT_TRUE(WriteWholeFileAtomic(kFile, Bytes)); }

    // The first flag makes it a 64-bit machine, which the fixture needs for keys that differ
    // between the 64-bit and the 32-bit view.
    TDetectedMachine FMachine{true, false};
};

}  // namespace

TEST(RegistryCache, AKeyIsKeptOnceWhateverItsCaseAndFinalBackslash) {
    TRegistryCache cache;
    cache.AddKey("HKEY_CURRENT_USER\\SOFTWARE\\ACME");
    // The same key in another case and with its backslash: the spelling added first stays, with
    // the backslash supplied. The null string after it is passed over.
    cache.AddKey("hkey_current_user\\software\\acme\\");
    cache.AddKey(QString());
    EXPECT_EQ(cache.KeyCount(), 1);
    EXPECT_EQ(Keys(cache), QStringList({"HKEY_CURRENT_USER\\SOFTWARE\\ACME\\"}));
    EXPECT_TRUE(cache.ContainsKey("HKEY_CURRENT_USER\\Software\\Acme"));

    TRegistryCache copy;
    // A key of its own shows that CopyDataFrom replaces the contents and does not merge them.
    // Clearing the source afterwards shows that the two caches share nothing.
    copy.AddKey("HKEY_USERS\\Other");
    copy.CopyDataFrom(cache);
    EXPECT_EQ(Keys(copy), Keys(cache));
    cache.Clear();
    EXPECT_EQ(cache.KeyCount(), 0);
    EXPECT_EQ(copy.KeyCount(), 1);
}

// The keys come out as a sorted, case-blind string list holding them would
// give them (its locale order of the lower-case spellings, the first spelling
// added kept), however the additions and the reads interleave, and in
// locales that order letters and signs differently.
class RegistryCacheOrder : public ::testing::TestWithParam<const char*> {
protected:
    // The default locale belongs to the whole process, so the former one is saved here and put
    // back in TearDown; otherwise later tests would sort by this one.
    void SetUp() override {
        FLocale = QLocale();
        QLocale::setDefault(QLocale(QLatin1String(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(FLocale); }

    QLocale FLocale;
};

TEST_P(RegistryCacheOrder, KeysComeOutAsACaseBlindSortedListHoldsThem) {
    const QStringList parts = {
        "Vendor",  "vendor",  "VENDOR_2", "Vendor 2", "Vendor-2", "vendor2", "Zeta",     "_Tools",
        "~Backup", "{8A0C}",  "{8a0c}",   "Ärger",    "ärger",    "Arger",   "Éclair",   "eclair",
        "Straße",  "STRASSE", "Σίσυφος",  "σίσυφοσ",  "Облако",   "облако",  "İstanbul", "istanbul",
        "a\\b",    "a b",     "a.b",      "10",       "9",        "Item 10", "Item 9",   "",
    };
    // Keys of one, two and three parts in a scrambled order, some with their
    // final backslash, some spelled again in another case.
    QStringList adds;
    // With k = 0 the key does not depend on j, so it comes up eleven times (j = 0, 3 to 30), with
    // and without its backslash. The empty part, i = 31, gives "Software\" and, with one more
    // added, an ending of two backslashes, which neither list folds into one.
    for (int i = 0; i < parts.size(); ++i)
        for (int j = 0; j < parts.size(); j += 3)
            for (int k = 0; k < 3; ++k) {
                QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\") + parts[i];
                if (k > 0) key += u'\\' + parts[j];
                if (k > 1) key += QStringLiteral("\\") + parts[(i + j) % parts.size()];
                adds << ((i + j + k) % 2 ? key + u'\\' : key);
                if ((i * 7 + j) % 5 == 0) adds << key.toUpper();
            }
    // A shuffle from a fixed seed, so that a failure comes back in the same order on the next run.
    // The unsigned product wraps by definition, and the shift drops the low bits, which repeat
    // after few steps in a generator of this kind. Taking the rest by i + 1 lets an element stay
    // in its place.
    quint32 seed = 12345;
    for (int i = int(adds.size()) - 1; i > 0; --i) {
        seed = seed * 1103515245u + 12345u;
        adds.swapItemsAt(i, int((seed >> 8) % quint32(i + 1)));
    }
    // The plain list serves as the model: sorted and case-blind, it passes over a key it already
    // holds, so the first spelling stays.
    TStringList reference;
    reference.SetCaseSensitive(false);
    reference.SetDuplicates(dupIgnore);
    reference.SetSorted(true);
    TRegistryCache cache;
    // Reads after a single addition, after a few and after many.
    const int readsAt[] = {1, 2, 5, 13, 14, 40, 41, 300, 301, 302, int(adds.size())};
    int done = 0;
    // The position in adds carries over from one read to the next, so the same cache is read and
    // then added to again. From 300 to 301 a single key enters a list already put in order; the
    // last stop takes in the rest, over a thousand additions.
    for (int readAt : readsAt) {
        for (; done < readAt && done < adds.size(); ++done) {
            const QString& key = adds[done];
            cache.AddKey(key);
            // The model knows nothing of registry keys, so the missing backslash is supplied here
            // as AddKey does it.
            if (!key.isEmpty()) reference.Add(key.endsWith(u'\\') ? key : key + u'\\');
        }
        ASSERT_EQ(Keys(cache), reference.ToStringList()) << "after " << done << " keys";
        ASSERT_EQ(cache.KeyCount(), reference.Count());
    }
    // Lookup has to find a key by its lower-case spelling, whether or not the backslash is given.
    for (const QString& key : adds) {
        if (!key.isEmpty()) {
            EXPECT_TRUE(cache.ContainsKey(key.toLower())) << key;
        }
    }
    EXPECT_FALSE(cache.ContainsKey("HKEY_LOCAL_MACHINE\\Software\\Absent"));

    TRegistryCache copy;
    copy.CopyDataFrom(cache);
    // This one is already present in another case and must change nothing, whereas the next is new
    // and has to be sorted into a copied list. Hence the model gains one line, not two.
    copy.AddKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\VENDOR");
    copy.AddKey("HKEY_LOCAL_MACHINE\\Software\\Added Later");
    reference.Add("HKEY_LOCAL_MACHINE\\Software\\Added Later\\");
    EXPECT_EQ(Keys(copy), reference.ToStringList());
}

INSTANTIATE_TEST_SUITE_P(Locales, RegistryCacheOrder, ::testing::Values("C", "de_DE", "sv_SE", "tr_TR"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             // The locale name doubles as the test name, where GoogleTest takes
                             // letters, digits and underscores but no hyphen: "de_DE" passes,
                             // "de-DE" would not.
                             return std::string(Info.param);
                         });

// V1 looks anywhere in the text for a letter, a colon and a backslash in a row, so "C:\" is enough
// and "C:/" is not. V2 looks for two percent signs with other text between them: "%%%" fails,
// while "50% or 60%" passes although it names no variable. They are rough filters, and a hit is no
// proof of a file name.
TEST(RegistryCache, FileNameTests) {
    struct TCase {
        const char* Text;
        bool V1, V2;
    } cases[] = {
        {"C:\\Tools\\a.exe", true, false},
        {"rundll32 d:\\x.dll,Main", true, false},
        {":\\Tools", false, false},
        {"C:/Tools/a.exe", false, false},
        {"1:\\x", false, false},
        {"C:\\", true, false},
        {"C:", false, false},
        {"%SystemRoot%\\b.dll", false, true},
        {"%%", false, false},
        {"%%%", false, false},
        {"100%% sure", false, false},
        {"%A%", false, true},
        {"50% or 60%", false, true},
        {"", false, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ContainsFileNameV1(QByteArray(c.Text)), c.V1) << c.Text;
        EXPECT_EQ(ContainsFileNameV2(QByteArray(c.Text)), c.V2) << c.Text;
    }
}

TEST(RegistryCache, ScramblingTwiceGivesTheBytesBack) {
    // The sizes lie on both sides of 256, where a position kept in one byte starts over, and the
    // last runs far beyond it.
    for (int size : {0, 1, 255, 256, 257, 70000}) {
        QByteArray data(size, 'k');
        // As 7 is odd, 256 steps in a row go through all 256 byte values before they repeat.
        for (int i = 0; i < size; ++i) data[i] = char(i * 7);
        QByteArray scrambled = data;
        ApplySimpleEncryption(scrambled);
        // Empty data equals its scrambled form, so the check for a difference would fail there.
        if (size > 0) {
            EXPECT_NE(scrambled, data) << size;
        }
        ApplySimpleEncryption(scrambled);
        EXPECT_EQ(scrambled, data) << size;
    }
}

TEST_F(RegistryCacheFile, SavedKeysComeBackWithTheSoftwareBranches) {
    TRegistryCache cache;
    const QStringList keys = ManyKeys(300);
    for (const QString& key : keys) cache.AddKey(key);
    ASSERT_TRUE(cache.SaveToFile(kFile));

    QByteArray bytes;
    ASSERT_TRUE(ReadWholeFile(kFile, bytes));
    // 16 + 300 * 66 = 19,816 bytes. A file below the limit would be refused on loading, and the
    // second half of the test would have nothing to check.
    ASSERT_GT(bytes.size(), 10240);
    EXPECT_EQ(bytes.left(4), "RGCF");
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 4), 1);
    // Text size and stored size are equal, as scrambling does not change the length: both are
    // 19,800 here.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 8), bytes.size() - 16);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 12), bytes.size() - 16);
    QByteArray text = bytes.mid(16);
    ApplySimpleEncryption(text);
    // The text is compared with the cache's own key list, so the order in the file is checked
    // along with the spelling.
    EXPECT_EQ(text, KeyText(Keys(cache)));

    TRegistryCache loaded;
    ASSERT_TRUE(loaded.LoadFromFile(kFile));
    const QStringList back = Keys(loaded);
    for (const QString& key : keys) EXPECT_TRUE(back.contains(key)) << key;
    // The software branches of both views: keys that open, six levels deep at
    // most, spelled as the 64-bit view spells them (a 32-bit program's machine
    // key with its Wow6432Node), none of Microsoft's or the classes.
    for (const char* key : {"HKEY_CURRENT_USER\\Software\\", "HKEY_CURRENT_USER\\Software\\Vendor\\App\\",
                            "HKEY_CURRENT_USER\\Software\\L2\\L3\\L4\\L5\\L6\\",
                            "HKEY_LOCAL_MACHINE\\Software\\Tools Inc\\Tool\\",
                            "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Old Vendor\\",
                            "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Old Vendor\\Old\\"})
        EXPECT_TRUE(back.contains(key)) << key;
    for (const char* key :
         {"HKEY_CURRENT_USER\\Software\\L2\\L3\\L4\\L5\\L6\\L7\\", "HKEY_CURRENT_USER\\Software\\Microsoft\\",
          "HKEY_CURRENT_USER\\Software\\Classes\\", "HKEY_LOCAL_MACHINE\\Software\\Old Vendor\\"})
        EXPECT_FALSE(back.contains(key)) << key;
    // The exact total, 300 + 14 = 314, also catches an unwanted key that the checks by name above
    // do not list.
    EXPECT_EQ(back.size(), keys.size() + kBranches) << back.join("\n");
}

TEST_F(RegistryCacheFile, KeysTheAnsiCodePageCannotHoldAreNotWritten) {
    TRegistryCache cache;
    // These keys bring the file over the size limit, so that the load succeeds and the checks
    // below depend on the two special keys.
    for (const QString& key : ManyKeys(300)) cache.AddKey(key);
    cache.AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\\u0416ournal"));  // would read "?ournal"
    cache.AddKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Caf\u00e9"));     // in the code page
    ASSERT_TRUE(cache.SaveToFile(kFile));
    TRegistryCache loaded;
    ASSERT_TRUE(loaded.LoadFromFile(kFile));
    // Both spellings must be absent: a replacement sign in the file would come back as a different
    // key, one that was not in the cache.
    EXPECT_FALSE(loaded.ContainsKey("HKEY_CURRENT_USER\\Software\\?ournal"));
    EXPECT_FALSE(loaded.ContainsKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\\u0416ournal")));
    EXPECT_TRUE(loaded.ContainsKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Caf\u00e9")));
}

TEST_F(RegistryCacheFile, SavingNeedsAName) {
    TRegistryCache cache;
    // With a key in the cache, the refusals come from the path and not from having nothing to
    // save. The second path shows that a missing folder is not created.
    cache.AddKey("HKEY_CURRENT_USER\\Software\\A");
    EXPECT_FALSE(cache.SaveToFile(QString()));
    EXPECT_FALSE(cache.SaveToFile("C:\\No Such Folder\\SysCache.dat"));
}

TEST_F(RegistryCacheFile, DamagedFilesAreRefused) {
    const QByteArray good = KeyText(ManyKeys(300));
    // n is 300 * 66 = 19,800. The text without its last CR LF is given with n - 2 in both size
    // fields, so that the missing line end is the one thing wrong with it.
    const qint32 n = qint32(good.size());
    const QByteArray noBreak = good.left(good.size() - 2);
    // The rows fall into two groups. When the file is missing, too short, or has the wrong
    // signature or version, the cache keeps what it held; when the sizes or the text are wrong, it
    // ends up empty. The rows of the second group stay above 10,240 bytes, even the cut one with
    // 16 + 19,800 - 40 = 19,776, so that the size limit does not refuse them first. 0x7FFFFFFF is
    // the largest qint32, to which the 16 header bytes cannot be added in 32 bits.
    struct TCase {
        const char* Name;
        QByteArray File;
        bool Loads;
        bool KeepsOldKeys;  // when refused
    } cases[] = {
        {"no file", QByteArray(), false, true},
        {"a short header", QByteArray("RGCF\x01\x00", 6), false, true},
        {"smaller than 10,240 bytes", CacheFile(KeyText(ManyKeys(20)), 0, 0), false, true},
        {"another signature", CacheFile(good, n, n, 0, "RGCX"), false, true},
        {"version 2", CacheFile(good, n, n, 0, "RGCF", 2), false, true},
        {"no text", CacheFile(QByteArray(), 0, 0, 12000), false, false},
        {"a negative text size", CacheFile(good, -5, -5), false, false},
        {"a negative stored size", CacheFile(good, n, -1), false, false},
        {"stored and text sizes differ", CacheFile(good, n, n - 1), false, false},
        {"a stored size beyond the file", CacheFile(good, n + 100, n + 100), false, false},
        {"a cut payload", CacheFile(good, n, n).left(16 + n - 40), false, false},
        {"a huge stored size", CacheFile(good, 0x7FFFFFFF, 0x7FFFFFFF), false, false},
        {"no CR LF at the end", CacheFile(noBreak, n - 2, n - 2), false, false},
        {"a sound file", CacheFile(good, n, n), true, false},
        {"a sound file with bytes after it", CacheFile(good, n, n, n + 5000), true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the file of the row before. A null array then means that none is written, which
        // differs from writing an empty one.
        DeleteFileW(kFile);
        if (!c.File.isNull()) Write(c.File);
        TRegistryCache cache;
        cache.AddKey("HKEY_USERS\\Before");
        const bool loaded = cache.LoadFromFile(kFile);
        EXPECT_EQ(loaded, c.Loads);
        if (loaded) {
            // 314 and not 315: a successful load replaces the old key as well.
            EXPECT_EQ(cache.KeyCount(), 300 + kBranches);
        } else if (c.KeepsOldKeys) {
            EXPECT_EQ(Keys(cache), QStringList({"HKEY_USERS\\Before\\"}));
        } else {
            EXPECT_EQ(cache.KeyCount(), 0);
        }
    }
}

// A key list is taken from eleven keys upwards. With ten the load still succeeds, but gives just
// the 14 branches; with eleven it gives 25. The padding brings both files to 10,240 bytes, the
// smallest size LoadFromFile accepts.
TEST_F(RegistryCacheFile, TenKeysAreNotTakenButTheSoftwareBranchesAre) {
    for (int count : {10, 11}) {
        Write(CacheFile(KeyText(ManyKeys(count)), KeyText(ManyKeys(count)).size(),
                        KeyText(ManyKeys(count)).size(), 10240));
        TRegistryCache cache;
        ASSERT_TRUE(cache.LoadFromFile(kFile)) << count;
        EXPECT_EQ(cache.ContainsKey(ManyKeys(count)[0]), count == 11);
        EXPECT_TRUE(cache.ContainsKey("HKEY_CURRENT_USER\\Software\\Vendor\\App"));
        EXPECT_EQ(cache.KeyCount(), kBranches + (count == 11 ? 11 : 0));
    }
}

TEST_F(RegistryCacheFile, LoadRegistryCacheWantsMoreThan10240BytesAndAnEmptyCache) {
    const QByteArray text = KeyText(ManyKeys(11));
    // FileSize is the padded length of the whole file; eleven keys alone would make 16 + 726 = 742
    // bytes. The limit here is one byte stricter than that of LoadFromFile. The third row has a
    // good size, so its refusal comes from the key already in the cache.
    struct TCase {
        int FileSize;
        bool CacheFilled;
        bool Loads;
    } cases[] = {{10240, false, false}, {10241, false, true}, {10241, true, false}};
    for (const TCase& c : cases) {
        Write(CacheFile(text, text.size(), text.size(), c.FileSize));
        TRegistryCache cache;
        if (c.CacheFilled) cache.AddKey("HKEY_USERS\\Before");
        TRegistryDataAnalyzer analyzer;
        QStringList lines;
        LoadRegistryCache(&cache, &analyzer, "C:\\Cache\\", [&](const QString& Line) { lines << Line; });
        EXPECT_EQ(cache.ContainsKey(ManyKeys(11)[0]), c.Loads) << c.FileSize;
        // The earlier key stays when the cache was filled, which shows that the refusal leaves the
        // contents alone.
        EXPECT_EQ(cache.ContainsKey("HKEY_USERS\\Before"), c.CacheFilled) << c.FileSize;
        EXPECT_FALSE(lines.isEmpty());
        if (c.FileSize == 10240) {
            EXPECT_TRUE(lines.join("\n").contains("file too small"));
        }
        // LoadFromFile alone takes the same 10,240 bytes.
        if (c.FileSize == 10240) {
            EXPECT_TRUE(TRegistryCache().LoadFromFile(kFile));
        }
    }
    // A missing folder, a null analyzer and no line handler together must leave the cache empty
    // without failing.
    TRegistryCache none;
    LoadRegistryCache(&none, nullptr, "C:\\Missing\\");
    EXPECT_EQ(none.KeyCount(), 0);
}

namespace {

// The parameter is true for a 64-bit machine and false for a 32-bit one.
class RegistryCacheValues : public ::testing::TestWithParam<bool> {};

}  // namespace

// One value can give two candidates: the first has a path in its name and another in its data.
// "Plain" and "Count" hold no file name, and the key "Gone" does not exist, so these add nothing.
TEST_P(RegistryCacheValues, CachedKeysGiveOneCandidatePerPlaceAFileNameIsIn) {
    TDetectedMachine machine(GetParam(), false);
    machine.Fixture()
        .ExpandValue("HKCU\\Software\\Tools", "C:\\Tools\\a.exe", "%SystemRoot%\\b.dll")
        .Value("HKCU\\Software\\Tools", "Plain", "nothing here")
        .DwordValue("HKCU\\Software\\Tools", "Count", 7)
        .Value("HKLM\\Software\\Acme32", "Path", "C:\\Acme\\acme.exe", fv32);
    machine.Open();
    TRegistryCache cache;
    cache.AddKey("HKEY_CURRENT_USER\\Software\\Tools");
    cache.AddKey("HKEY_CURRENT_USER\\Software\\Gone");
    // A cached key is spelled as the 64-bit view sees it, so the 32-bit program's key carries
    // Wow6432Node there; a 32-bit machine has no such node.
    cache.AddKey(GetParam() ? "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme32"
                            : "HKEY_LOCAL_MACHINE\\Software\\Acme32");
    std::unique_ptr<TRegErrorList> found = cache.GetFileNames();
    QStringList lines;
    for (int i = 0; i < found->Count(); ++i) {
        const TRegistryError e = found->GetItem(i);
        // Each record is flattened to one line, so that a mismatch prints whole records. The last
        // number is the place: 1 for the value's name, 2 for its data. "%SystemRoot%" stays
        // unexpanded in a candidate.
        lines << QStringList{e.Key,
                             e.Entry,
                             e.Value,
                             QString::number(e.ErrorCode),
                             e.FileReference.ReferencedFilename,
                             e.FileReference.FileRefFoundFromKey,
                             e.FileReference.FileRefDataContainer,
                             QString::number(e.FileReference.FileRefLocationType)}
                     .join(" | ");
    }
    const QString tools = "HKEY_CURRENT_USER\\Software\\Tools\\";
    const QString acme = GetParam() ? "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme32\\"
                                    : "HKEY_LOCAL_MACHINE\\Software\\Acme32\\";
    QStringList expected = {
        tools + " | C:\\Tools\\a.exe | %SystemRoot%\\b.dll | 1 | C:\\Tools\\a.exe | " + tools +
            " | C:\\Tools\\a.exe | 1",
        tools + " | C:\\Tools\\a.exe | %SystemRoot%\\b.dll | 1 | %SystemRoot%\\b.dll | " + tools +
            " | C:\\Tools\\a.exe | 2",
        acme + " | Path | C:\\Acme\\acme.exe | 1 | C:\\Acme\\acme.exe | " + acme + " | Path | 2",
    };
    // Sorting both sides leaves the order of the candidates open; just the set of them is checked.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Machines, RegistryCacheValues, ::testing::Values(true, false),
                         [](const auto& Info) { return Info.param ? "Win64" : "Win32"; });
