/*
 * Checks the helpers that look at files: existence, size, listing, name masks, attributes, dates,
 * ini values, versions and the machine's time zone. A test describes its files through Fixture(),
 * opens the machine and then asks the helpers. Unless told otherwise the machine is a 64-bit
 * Windows seen by a 32-bit program, so native system files are reached through a retry with
 * redirection off. Waiting is measured on a virtual clock, which makes the number of attempts
 * visible as elapsed time without slowing the tests.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/safe_delete.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "support/detected_machine.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"
#include "support/wine/version_resource_image.h"

namespace {

using TFileMachine = TDetectedMachine;

// A clock that moves StepMs forward each time it is read, so a walk takes time.
class TSteppingClock final : public TClock {
public:
    explicit TSteppingClock(DWORD StepMs) : FStep(StepMs) {}
    // Moves on first and then answers, so with a step of 50 the first reading is 1050. The
    // addition is atomic, so readings from several threads lose no step.
    DWORD TickCount() override { return FNow += FStep; }
    // Returns at once and only moves the time on.
    void Sleep(DWORD Milliseconds) override { FNow += Milliseconds; }
    QDateTime Now() override { return QDateTime::currentDateTimeUtc(); }

private:
    std::atomic<DWORD> FNow{1000};
    DWORD FStep;
};

// Installs a clock for the length of a scope. It keeps no note of the clock that was there and
// always puts the shared test clock back, so two of these should not be nested.
class TClockSwap {
public:
    // Only the address is handed over, so the clock has to be declared before this object; it is
    // then destroyed after the shared clock is back in place.
    explicit TClockSwap(TClock& Clock) { SetPlatformClock(&Clock); }
    ~TClockSwap() { SetPlatformClock(&TestClock()); }
};

QStringList Lines(const TStringList& List) {
    return List.ToStringList();
}

}  // namespace

TEST(SafeFileExists, FilesOnlyAndValidNamesOnly) {
    TFileMachine m;
    m.Fixture().File("C:\\Data\\a.txt", "x").Folder("C:\\Data\\Sub");
    m.Open();
    EXPECT_TRUE(SafeFileExists("C:\\Data\\a.txt"));
    // Case does not matter in any part of the path.
    EXPECT_TRUE(SafeFileExists("c:\\DATA\\A.TXT"));
    EXPECT_FALSE(SafeFileExists("C:\\Data\\Sub"));
    EXPECT_FALSE(SafeFileExists("C:\\Data\\missing.txt"));
    EXPECT_FALSE(SafeFileExists("Data\\a.txt"));  // not absolute: invalid
    EXPECT_TRUE(SafeDirectoryExists("C:\\Data\\Sub\\"));
    EXPECT_FALSE(SafeDirectoryExists("C:\\Data\\a.txt"));
}

// A file the system holds open cannot have its attributes read; it exists all
// the same, and safe deletion leaves it alone.
TEST(SafeFileExists, AFileTheSystemHoldsOpenExists) {
    TFileMachine m;
    m.Fixture().File("C:\\pagefile.sys", "x").File("C:\\windows\\System32\\config\\SYSTEM", "hive");
    m.Open();
    // Proves the starting point: the plain call fails for this file, so the helper has to conclude
    // from the error code that the file is there.
    ASSERT_EQ(GetFileAttributesW("C:\\pagefile.sys"), INVALID_FILE_ATTRIBUTES);
    // Read straight after the failing call, before another call can replace the code.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The hive is found in the native view, through the WOW64 retry.
    for (const char* path : {"C:\\pagefile.sys", "C:\\windows\\System32\\config\\SYSTEM"}) {
        EXPECT_TRUE(SafeFileExists(path)) << path;
        // A name that is locked counts as a file and not as a folder, so the two helpers never
        // both say yes to it.
        EXPECT_FALSE(SafeDirectoryExists(path)) << path;
    }
    EXPECT_FALSE(SafeFileExists("C:\\hiberfil.sys"));  // locked only when it is there
}

TEST(SafeFileExists, Wow64RetryFindsANativeOnlyFile) {
    TFileMachine m;
    m.Fixture().File("C:\\windows\\system32\\native.dll", QByteArray(7, 'n'));
    m.Open();
    // A 32-bit view of System32 is redirected to another folder, where this file does not exist.
    // Without this proof the next lines would pass even if no retry took place.
    ASSERT_EQ(GetFileAttributesW("C:\\Windows\\System32\\native.dll"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(SafeFileExists("C:\\Windows\\System32\\native.dll"));
    // Seven bytes were written, so the size shows that the retry reached this very file.
    EXPECT_EQ(GetFileSize(QStringLiteral("C:\\Windows\\System32\\native.dll")), 7);
    EXPECT_TRUE(SafeDirectoryExists("C:\\Windows\\System32\\"));
    // The redirection is on again afterwards.
    EXPECT_EQ(GetFileAttributesW("C:\\Windows\\System32\\native.dll"), INVALID_FILE_ATTRIBUTES);
}

TEST(SafeFileExists, NoRetryOn32BitWindows) {
    TFileMachine m(false);
    m.Fixture().File("C:\\windows\\system32\\only.dll", "MZ");
    m.Open();
    // There is no redirection on 32-bit Windows, so the file is found directly, and the Sysnative
    // name that would lead past a redirection does not exist.
    EXPECT_TRUE(SafeFileExists("C:\\Windows\\System32\\only.dll"));
    EXPECT_FALSE(SafeFileExists("C:\\Windows\\Sysnative\\only.dll"));
}

// Half of a surrogate pair names no file the machine can hold: on the host it
// would be spelt as the name with U+FFFD. The toolbox finds such a name missing,
// removes nothing through it, and keeps finding the file that has that spelling.
TEST(SafeFileExists, ANameWithALoneSurrogateIsMissingAndTheFileWithItsHostSpellingStays) {
    TFileMachine m;
    // These two exist on the disk and really contain U+FFFD. High and HighFolder below have the
    // same spelling except for a lone surrogate in that place, which the host would turn into
    // U+FFFD.
    const QString Kept = QStringLiteral("C:\\Data\\u") + QChar(0xFFFD);
    const QString KeptFolder = QStringLiteral("C:\\Data\\d") + QChar(0xFFFD);
    m.Fixture().File(Kept, "kept").File(KeptFolder + QStringLiteral("\\inner.txt"), "inner");
    m.Open();
    const QString High = QStringLiteral("C:\\Data\\u") + QChar(0xD800);
    const QString HighFolder = QStringLiteral("C:\\Data\\d") + QChar(0xD800);
    // Found tells whether a helper claims that the refused name is there. Calls without a result
    // return false; for them the test lies in the checks that follow the call.
    struct TCall {
        const char* What;
        std::function<bool()> Found;  // what the call says of the refused name
    };
    const std::vector<TCall> calls = {
        {"SafeFileExists", [&] { return SafeFileExists(High); }},
        {"SafeDirectoryExists", [&] { return SafeDirectoryExists(HighFolder); }},
        {"GetFileSize", [&] { return GetFileSize(High) >= 0; }},
        {"VerifyFileAccess", [&] { return VerifyFileAccess(High, true); }},
        {"ListFiles", [&] { return ListFiles(HighFolder, true, QString(), true, 1, 0)->Count() > 0; }},
        {"ListFiles by name",
         [&] {
             return ListFiles(QStringLiteral("C:\\Data"), false, QStringLiteral("u") + QChar(0xD800), false,
                              0, 0)
                        ->Count() > 0;
         }},
        {"IsEmptyDir", [&] { return IsEmptyDir(HighFolder); }},
        {"SafeDeleteFile",
         [&] {
             SafeDeleteFile(High, true);
             return false;
         }},
        {"SafeDeleteDir",
         [&] {
             SafeDeleteDir(HighFolder, true);
             return false;
         }},
        {"FlushDirectory",
         [&] {
             FlushDirectory(HighFolder, true, true);
             return false;
         }},
    };
    // The checks are repeated after each call, so a file lost or hidden by one helper is reported
    // under the name of that helper.
    for (const TCall& c : calls) {
        EXPECT_FALSE(c.Found()) << c.What;
        EXPECT_TRUE(SafeFileExists(Kept)) << c.What;
        // Asks in another case, so the name has to be found by comparison and not just by its
        // exact host spelling.
        EXPECT_TRUE(SafeFileExists(QStringLiteral("c:\\DATA\\U") + QChar(0xFFFD))) << c.What;
        EXPECT_TRUE(SafeDirectoryExists(KeptFolder)) << c.What;
        EXPECT_EQ(ListFiles(QStringLiteral("C:\\Data"), true, QString(), true, 1, 0)->ToStringList(),
                  (QStringList{KeptFolder + QStringLiteral("\\inner.txt"), Kept}))
            << c.What;
    }
    EXPECT_EQ(m.Fixture().ReadHost(Kept), QByteArray("kept"));
    EXPECT_EQ(m.Fixture().ReadHost(KeptFolder + QStringLiteral("\\inner.txt")), QByteArray("inner"));
}

TEST(GetFileSize, MissingEmptyAndBig) {
    TFileMachine m;
    m.Fixture().File("C:\\Data\\empty.bin").File("C:\\Data\\big.bin");
    m.Open();
    QFile big(m.Fixture().HostPath("C:\\Data\\big.bin"));
    ASSERT_TRUE(big.resize(qint64(5) << 30));  // sparse
    // -1 means missing and 0 means empty; callers can rely on the difference.
    EXPECT_EQ(GetFileSize(QStringLiteral("C:\\Data\\missing.bin")), -1);
    EXPECT_EQ(GetFileSize(QStringLiteral("C:\\Data\\empty.bin")), 0);
    // 5 GiB is 5,368,709,120 bytes, more than 32 bits hold, so a size cut to its low half would
    // show as 1 GiB.
    EXPECT_EQ(GetFileSize(QStringLiteral("C:\\Data\\big.bin")), qint64(5) << 30);
}

TEST(GetDirSize, SumsBeyondTwoGibibytes) {
    TFileMachine m;
    m.Fixture().File("C:\\App\\a.bin").File("C:\\App\\sub\\b.bin").File("C:\\App\\c.txt", "1234");
    m.Open();
    for (const char* path : {"C:\\App\\a.bin", "C:\\App\\sub\\b.bin"}) {
        QFile f(m.Fixture().HostPath(path));
        ASSERT_TRUE(f.resize(qint64(3) << 29));  // 1.5 GiB each
    }
    // Two files of 1,610,612,736 bytes and one of 4 make 3,221,225,476, which would be negative in
    // a signed 32-bit sum.
    EXPECT_EQ(GetDirSize("C:\\App", true, 5), (qint64(3) << 30) + 4);
    // Without subfolders only a.bin and c.txt count, and the backslash at the end changes nothing.
    EXPECT_EQ(GetDirSize("C:\\App\\", false, 0), (qint64(3) << 29) + 4);
    EXPECT_EQ(GetDirSize("C:\\Nowhere", true, 0), 0);
}

struct TParserCase {
    const char* name;
    const char* mask;
    bool expected;
};
// Items are separated by ";" and an item after "-" excludes. readme.txt fits *.txt but also
// -read*, so the answer is false; notes.txt fits *.txt alone, so it is true. A set in brackets
// stands for one character, and "!" turns the set around.
constexpr TParserCase kParserCases[] = {
    {"readme.txt", "*.txt;*.log -read*", false},  // the exclusion wins
    {"notes.txt", "*.txt;*.log -read*", true},
    {"notes.txt", "txt;log", true},  // items without wildcards test contained text
    {"notes.doc", "txt;log", false},
    {"README", "*.*", true},  // no dot, still every name
    {"README", "*", true},
    {"Setup.EXE", "*.exe", true},       // case ignored
    {"app.lnk", "*.lnk; *.exe", true},  // the blank after ";" does not matter
    {"app.exe", "*.lnk; *.exe", true},
    {"app.dll", "*.lnk; *.exe", false},
    {"file1.txt", "file?.txt", true},
    {"file12.txt", "file?.txt", false},
    {"b.txt", "[abc].txt", true},
    {"d.txt", "[abc].txt", false},
    {"d.txt", "[!abc].txt", true},
    {"C:\\Dir\\x.ini", "x.ini", true},       // the bare name of a path
    {"C:\\Dir\\x.ini", "c:\\dir\\*", true},  // the folder part of a path
    {"a.txt", "*;  ; -b*", true},            // empty items skipped
    {"b.txt", "*.* ; -b*", false},
};

TEST(FilenameParser, MaskTable) {
    for (int round = 0; round < 2; ++round)  // the second round answers from the cache
        for (const auto& c : kParserCases)
            EXPECT_EQ(FilenameParser(c.name, c.mask), c.expected) << c.name << " / " << c.mask;
}

TEST(FilenameParser, SharedByThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // There are 600 names, and threads whose numbers differ by two use the same ones.
                // The threads therefore keep asking the same questions at the same time, both new
                // ones and ones already answered.
                const QString name = QStringLiteral("f%1_%2.exe").arg(i % 300).arg(t % 2);
                // Mistakes are counted in an atomic number and checked once after the joins.
                if (!FilenameParser(name, QStringLiteral("*.lnk; *.exe"))) ++wrong;
                if (FilenameParser(name, QStringLiteral("*.dll;*.sys"))) ++wrong;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ListFiles, MaskFullNamesAndDepth) {
    TFileMachine m;
    m.Fixture()
        .File("C:\\Menu\\a.lnk")
        .File("C:\\Menu\\b.txt")
        .File("C:\\Menu\\one\\c.EXE")
        .File("C:\\Menu\\one\\two\\d.lnk")
        .Folder("C:\\Target")
        .File("C:\\Target\\e.lnk")
        .Link("C:\\Menu\\linked", "C:\\Target");
    m.Open();
    // The depth of 10 reaches both subfolders. C:\Target\e.lnk fits the mask but is absent,
    // because the walk does not enter the link.
    const auto deep = ListFiles("C:\\Menu", true, "*.lnk; *.exe", true, 10, 2);
    EXPECT_EQ(Lines(*deep),
              QStringList({"C:\\Menu\\a.lnk", "C:\\Menu\\one\\c.EXE", "C:\\Menu\\one\\two\\d.lnk"}));
    // A depth of 1 takes in folder "one" but not "two" below it. With full names switched off the
    // list holds bare names.
    const auto shallow = ListFiles("C:\\Menu\\", true, "*.lnk; *.exe", false, 1, 0);
    EXPECT_EQ(Lines(*shallow), QStringList({"a.lnk", "c.EXE"}));
    const auto top = ListFiles("C:\\Menu", false, QString(), false, 10, 0);
    EXPECT_EQ(Lines(*top), QStringList({"a.lnk", "b.txt"}));
    EXPECT_EQ(ListFiles("C:\\Nowhere", true, QString(), true, 10, 0)->Count(), 0);
    // Counts the four files below C:\Menu, again without the one behind the link. With depth 0 on
    // the next line only a.lnk and b.txt remain.
    EXPECT_EQ(CountFiles("C:\\Menu", 10, "*.*", 0), 4);
    EXPECT_EQ(CountFiles("C:\\Menu", 0, QString(), 0), 2);
    EXPECT_EQ(CountFiles("C:\\Nowhere", 10, QString(), 0), 0);
}

// Walks on several threads share the listing caches while another thread
// adds and removes files: every walk sees exactly the files that never
// change, and never more files than were ever made.
TEST(ListFiles, WalksOnThreadsWhileTheTreeChanges) {
    TFileMachine m;
    // Eight folders of twenty files give the 160 files that never change.
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 20; ++f)
            m.Fixture().File(QStringLiteral("C:\\Tree\\d%1\\keep%2.txt").arg(d).arg(f));
    m.Open();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("C:\\Tree\\d%1\\temp%2.tmp").arg(i % 8).arg(i);
            // Share mode 0 keeps the new file closed to others for a moment, so the readers also
            // meet entries that are locked. It has to be closed before DeleteFileW can remove it.
            const HANDLE h =
                CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            // Only the files with odd numbers are deleted, so 100 of the 200 remain at the end.
            if (i % 2) DeleteFileW(name);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            // The loop tests done at its end, so each reader walks at least once even if the
            // writer has already finished.
            do {
                const auto kept = ListFiles("C:\\Tree", true, "keep*.txt", true, 10, 0);
                if (kept->Count() != 160) ++wrong;
                const auto all = ListFiles("C:\\Tree", true, QString(), true, 10, 0);
                // This walk may see some of the temporary files or none, so only the limits 160
                // and 360 can be checked.
                if (all->Count() < 160 || all->Count() > 160 + 200) ++wrong;
            } while (!done);
        });
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // With the threads finished the answer must be exact: a listing left over from a moment before
    // the last changes would give another number.
    EXPECT_EQ(ListFiles("C:\\Tree", true, "*.tmp", false, 10, 0)->Count(), 100);
}

TEST(ListFiles, ExactNameMode) {
    TFileMachine m;
    m.Fixture()
        .File("C:\\P\\SETUP.EXE")
        .File("C:\\P\\x\\setup.exe")
        .File("C:\\P\\setup.exe.bak")
        .File("C:\\P\\a.exe");
    m.Open();
    // A mask without wildcards is compared with the whole name, ignoring case, so setup.exe.bak
    // does not fit. FilenameParser treats such an item differently and looks for it inside the
    // name.
    const auto found = ListFiles("C:\\P", true, "setup.exe", true, 10, 0);
    EXPECT_EQ(Lines(*found), QStringList({"C:\\P\\SETUP.EXE", "C:\\P\\x\\setup.exe"}));
    // Two names joined by ";" are still one exact name.
    EXPECT_EQ(ListFiles("C:\\P", true, "setup.exe;a.exe", true, 10, 0)->Count(), 0);
}

TEST(ListFiles, OneDeadlineForTheWholeWalk) {
    TFileMachine m;
    for (int i = 0; i < 5; ++i) m.Fixture().File(QStringLiteral("C:\\W\\a%1.txt").arg(i));
    for (int i = 0; i < 200; ++i)
        m.Fixture().File(QStringLiteral("C:\\W\\sub\\deeper\\f%1.txt").arg(i, 3, 10, QChar('0')));
    m.Open();
    // At 50 ms a reading, a limit of one second is used up after 20 readings. The upper bound of
    // 40 leaves room for that, and it is far below the 205 files.
    TSteppingClock clock(50);
    TClockSwap swap(clock);
    // Every entry reads the clock at least once, so one second ends the walk well before its end.
    const int bounded = ListFiles("C:\\W", true, QString(), true, 10, 1)->Count();
    EXPECT_GT(bounded, 0);
    EXPECT_LT(bounded, 40);
    // A limit of zero, like the negative one on the next line, means that the walk has no
    // deadline.
    EXPECT_EQ(ListFiles("C:\\W", true, QString(), true, 10, 0)->Count(), 205);
    EXPECT_EQ(ListFiles("C:\\W", true, QString(), true, 10, -1)->Count(), 205);
}

TEST(ListDirs, SortedParentsFirstNoJunctions) {
    TFileMachine m;
    m.Fixture()
        .Folder("C:\\D\\b\\inner")
        .Folder("C:\\D\\A")
        .Folder("C:\\T\\hidden")
        .Link("C:\\D\\j", "C:\\T");
    m.Open();
    // Sorted without regard to case, so A comes before b, and a parent stands before its child.
    // Full names end in a backslash. The link j is not listed.
    EXPECT_EQ(Lines(*ListDirs("C:\\D", true, true)),
              QStringList({"C:\\D\\A\\", "C:\\D\\b\\", "C:\\D\\b\\inner\\"}));
    // Bare names have no backslash at the end, and without subfolders "inner" is left out.
    EXPECT_EQ(Lines(*ListDirs("C:\\D\\", false, false)), QStringList({"A", "b"}));
    EXPECT_EQ(ListDirs("C:\\Nowhere", true, true)->Count(), 0);
    // The second argument limits the number of results: with 1 only the first folder in sorted
    // order is given. With 10 there are two, so this helper stays on the first level.
    EXPECT_EQ(Lines(*ListDirsEx("C:\\D", 1)), QStringList({"C:\\D\\A\\"}));
    EXPECT_EQ(ListDirsEx("C:\\D", 10)->Count(), 2);
}

TEST(IsEmptyDir, EmptySubFoldersAllowed) {
    TFileMachine m;
    m.Fixture()
        .Folder("C:\\E\\x\\y")
        .File("C:\\F\\x\\y\\file.txt")
        .File("C:\\T\\t.txt")
        .Folder("C:\\G")
        .Link("C:\\G\\j", "C:\\T");
    m.Open();
    // Folders inside folders do not count as content as long as no file lies in them.
    EXPECT_TRUE(IsEmptyDir("C:\\E"));
    EXPECT_FALSE(IsEmptyDir("C:\\F\\"));
    // False for a missing folder as well, so a false answer does not prove that there are files.
    EXPECT_FALSE(IsEmptyDir("C:\\Missing"));
    EXPECT_TRUE(IsEmptyDir("C:\\G"));  // the link is not entered
}

TEST(Attributes, HasAndClear) {
    TFileMachine m;
    m.Fixture().File("C:\\A\\f.txt", "x", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    m.Open();
    EXPECT_TRUE(HasAttrib("C:\\A\\f.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_FALSE(HasAttrib("C:\\A\\f.txt", FILE_ATTRIBUTE_SYSTEM));
    // A missing file reads as INVALID_FILE_ATTRIBUTES, which has every bit set. It has to be told
    // apart before the bit is tested, or the file would seem to be hidden.
    EXPECT_FALSE(HasAttrib("C:\\A\\none.txt", FILE_ATTRIBUTE_HIDDEN));
    ClearAttrib("C:\\A\\f.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(HasAttrib("C:\\A\\f.txt", FILE_ATTRIBUTE_READONLY));
    // Only the named bit is cleared; the hidden bit set at the start is still there.
    EXPECT_TRUE(HasAttrib("C:\\A\\f.txt", FILE_ATTRIBUTE_HIDDEN));
    ClearAttrib("C:\\A\\none.txt", FILE_ATTRIBUTE_HIDDEN);  // nothing happens
}

TEST(GetFileDates, DosStepsAndMissingFile) {
    TFileMachine m;
    m.Fixture()
        .File("C:\\A\\f.txt", "x")
        .Times("C:\\A\\f.txt", QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC),
               QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5), Qt::UTC));
    m.Open();
    QDateTime accessed, modified, created;
    GetFileDates("C:\\A\\f.txt", accessed, modified, created);
    // DOS times count in steps of two seconds and are cut down, so 9 seconds become 8 and, in the
    // next check, 5 become 4.
    EXPECT_EQ(modified.toUTC(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 8), Qt::UTC));
    EXPECT_EQ(created.toUTC(), QDateTime(QDate(2019, 1, 2), QTime(3, 4, 4), Qt::UTC));
    // The three variables still hold the dates of f.txt, so this shows that a missing file resets
    // them and does not leave old values behind.
    GetFileDates("C:\\A\\none.txt", accessed, modified, created);
    EXPECT_FALSE(accessed.isValid() || modified.isValid() || created.isValid());
}

TEST(FindFile, EveryFolderThatHoldsIt) {
    TFileMachine m;
    m.Fixture().File("C:\\One\\tool.exe").File("C:\\Two\\TOOL.EXE").Folder("C:\\Three");
    m.Open();
    TStringList dirs;
    // C:\One is given twice, with and without its backslash, and C:\Two comes first. The result
    // holds each folder once and in sorted order.
    dirs.AddStrings(QStringList({"C:\\Two", "C:\\Three\\", "C:\\One\\", "C:\\One"}));
    // The name in the result is the one asked for, so C:\Two gives tool.exe although the disk has
    // TOOL.EXE.
    EXPECT_EQ(Lines(*FindFile("tool.exe", &dirs)), QStringList({"C:\\One\\tool.exe", "C:\\Two\\tool.exe"}));
    EXPECT_EQ(FindFile("tool.exe", nullptr)->Count(), 0);
}

TEST(IniFiles, ReadAndFind) {
    TFileMachine m;
    m.Fixture()
        .File("C:\\Ini\\a.ini", "[Info]\r\nName=Other\r\n\r\n")
        .File("C:\\Ini\\sub\\b.ini", "[Info]\r\nName=Wanted App\r\n\r\n")
        .File("C:\\Ini\\c.txt", "not an ini");
    m.Open();
    EXPECT_EQ(ReadIniFile("C:\\Ini\\a.ini", "Info", "Name"), "Other");
    // A missing key and, on the next line, a missing file both give an empty string; the caller
    // cannot tell them apart.
    EXPECT_EQ(ReadIniFile("C:\\Ini\\a.ini", "Info", "Missing"), "");
    EXPECT_EQ(ReadIniFile("C:\\Ini\\none.ini", "Info", "Name"), "");
    // The wanted value is compared without regard to case, and the file lies one folder down. The
    // next call does not search subfolders and so finds nothing.
    EXPECT_EQ(FindIniFile("C:\\Ini", true, "Info", "Name", "wanted app"), "C:\\Ini\\sub\\b.ini");
    EXPECT_EQ(FindIniFile("C:\\Ini", false, "Info", "Name", "wanted app"), "");
}

TEST(RawReadFile, WholeBytesThroughTheAnsiCodePage) {
    TFileMachine m;
    QByteArray content(5000, 'a');
    content[4094] = char(0x80);  // the euro sign, at the end of the first block
    content[4095] = char(0xE9);
    m.Fixture().File("C:\\R\\f.bin", content);
    m.Open();
    // -1 asks for the whole file, while 0 below asks for no bytes and 4096 for that many.
    const QString all = RawReadFile("C:\\R\\f.bin", -1);
    // The code page has one byte for each character, so 5000 bytes give 5000 characters. An
    // ASSERT, because the next checks index into the text.
    ASSERT_EQ(all.size(), 5000);
    EXPECT_EQ(all[4094], QChar(0x20AC));
    EXPECT_EQ(all[4095], QChar(0xE9));
    EXPECT_EQ(RawReadFile("C:\\R\\f.bin", 0), "");
    EXPECT_EQ(RawReadFile("C:\\R\\f.bin", 4096).size(), 4096);
    EXPECT_EQ(RawReadFile("C:\\R\\none.bin", -1), "");
}

TEST(VerifyFileAccess, RetriesThroughTheVirtualClock) {
    TFileMachine m;
    m.Fixture().File("C:\\V\\ok.txt", "x", FILE_ATTRIBUTE_READONLY).LinkOutside("C:\\Out", "out");
    m.Fixture().WriteOutside("out/locked.txt", "outside");
    m.Open();
    const qint64 before = TestClock().Elapsed();
    EXPECT_TRUE(VerifyFileAccess("C:\\V\\ok.txt", true));  // read-only cleared first
    EXPECT_FALSE(HasAttrib("C:\\V\\ok.txt", FILE_ATTRIBUTE_READONLY));
    // Reading through the link is allowed; only writing outside the machine is refused.
    EXPECT_TRUE(VerifyFileAccess("C:\\Out\\locked.txt", false));
    // An attempt that succeeds at once must not wait, so the virtual clock has not moved.
    EXPECT_EQ(TestClock().Elapsed(), before);
    // Outside the machine nothing may be written: ten attempts, 100 ms apart.
    EXPECT_FALSE(VerifyFileAccess("C:\\Out\\locked.txt", true));
    // Ten attempts have nine pauses of 100 ms between them, which makes 900 and not 1,000.
    EXPECT_EQ(TestClock().Elapsed() - before, 900);
    EXPECT_FALSE(VerifyFileAccess("C:\\V\\none.txt", false));
    // Ten attempts to open the file for writing must not have changed its content.
    EXPECT_EQ(m.Fixture().ReadOutside("out/locked.txt"), "outside");
}

TEST(WaitForFile, StopsAfterMaxTime) {
    TFileMachine m;
    m.Fixture().LinkOutside("C:\\Out", "out");
    m.Fixture().WriteOutside("out/locked.txt", "outside");
    m.Open();
    const qint64 before = TestClock().Elapsed();
    // There is nothing to wait for when the file does not exist, so the call returns without
    // spending any time.
    WaitForFile("C:\\V\\none.txt", 500, true);
    EXPECT_EQ(TestClock().Elapsed(), before);
    // The limit is looked at only between two rounds: after the first the clock shows 910 ms and
    // the wait goes on, after the second 1,820 ms and it ends. The call can thus take longer than
    // the limit given.
    WaitForFile("C:\\Out\\locked.txt", 1500, true);
    // Each failing check costs 900 ms and the wait 10 ms: the second failure passes 1,500 ms.
    EXPECT_EQ(TestClock().Elapsed() - before, 2 * 910);
}

TEST(GetFileVersion, FixedVersionOfTheResource) {
    TFileMachine m;
    m.Fixture()
        .File("C:\\App\\app.exe", version_image::PeImage(version_image::VersionBlock()))
        .File("C:\\App\\plain.exe", version_image::PeImage({}))
        .File("C:\\App\\text.exe", "not a program");
    m.Open();
    EXPECT_EQ(GetFileVersion("C:\\App\\app.exe"), "1.2.3.10");
    // A program without a version resource, a file that is no program and a missing file all give
    // an empty string.
    EXPECT_EQ(GetFileVersion("C:\\App\\plain.exe"), "");
    EXPECT_EQ(GetFileVersion("C:\\App\\text.exe"), "");
    EXPECT_EQ(GetFileVersion("C:\\App\\missing.exe"), "");
}

TEST(GetFileVersion, TheResourceInTheUsersLanguage) {
    using namespace version_image;
    // The version in each block ends in the number of its language, so the result shows which of
    // the three was chosen: 0x0407 is 1031 and 0x0409 is 1033.
    const QByteArray image = PeImageOfLanguages({{0x0401, LanguageBlock(0x0401, "ar")},
                                                 {0x0407, LanguageBlock(0x0407, "de")},
                                                 {0x0409, LanguageBlock(0x0409, "en")}});
    const struct {
        const char* Locale;
        // German is in the image and is taken. Japanese is not, and the answer is then the English
        // block, not simply the first one, which is Arabic.
        const char* Expected;  // the last part is the language's number
    } cases[] = {{"de-DE", "1.0.0.1031"}, {"ja-JP", "1.0.0.1033"}};
    for (const auto& c : cases) {
        // A new machine for each case, because the locale belongs to the facts that are set before
        // it is opened.
        TFileMachine m;
        m.Fixture().File("C:\\App\\multi.dll", image).Facts([&](TMachineFacts& Facts) {
            Facts.Locale = QString::fromLatin1(c.Locale);
        });
        m.Open();
        EXPECT_EQ(GetFileVersion("C:\\App\\multi.dll"), c.Expected) << c.Locale;
    }
}

TEST(SafeFileExists, AFileHeldOpenWithoutSharingExists) {
    TFileMachine m;
    m.Fixture().File("C:\\L\\held.dat", "x");
    m.Open();
    const HANDLE held =
        CreateFileW("C:\\L\\held.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The existence and the size can be told although the file cannot be opened; only the calls
    // that need to open it fail below.
    EXPECT_TRUE(SafeFileExists("C:\\L\\held.dat"));
    EXPECT_EQ(GetFileSize(QStringLiteral("C:\\L\\held.dat")), 1);
    const qint64 before = TestClock().Elapsed();
    EXPECT_FALSE(VerifyFileAccess("C:\\L\\held.dat", false));  // sharing violation on every attempt
    EXPECT_EQ(TestClock().Elapsed() - before, 900);
    // A locked file gives the same empty text as an empty or missing one.
    EXPECT_EQ(RawReadFile("C:\\L\\held.dat", -1), "");
    CloseHandle(held);
    // The same file can be opened again as soon as the handle is closed, so the failures above
    // came from the share mode alone.
    EXPECT_TRUE(VerifyFileAccess("C:\\L\\held.dat", true));
    EXPECT_EQ(RawReadFile("C:\\L\\held.dat", -1), "x");
}

TEST(MachineTimeZone, OneAnswerFromTheMachinesKeyName) {
    struct TCase {
        const char* Label;
        const char* KeyName;
        const char* Expected;  // an IANA id; "UTC" for QTimeZone::utc()
    };
    // An empty name and an unknown one both fall back to UTC and do not give an invalid time zone.
    constexpr TCase kCases[] = {
        {"UTC", "UTC", "UTC"},
        {"no name", "", "UTC"},
        {"Berlin", "W. Europe Standard Time", "Europe/Berlin"},
        {"Tokyo", "Tokyo Standard Time", "Asia/Tokyo"},
        {"a name the database does not know", "Nowhere Standard Time", "UTC"},
    };
    for (const TCase& c : kCases) {
        // Made anew for each case and destroyed at the end of the round, so no machine is open
        // when the last check asks again.
        TMachineFixture m;
        m.Facts([&](TMachineFacts& f) { f.TimeZone = QLatin1String(c.KeyName); });
        ASSERT_TRUE(m.Open()) << c.Label;
        const QTimeZone expected =
            QByteArray(c.Expected) == "UTC" ? QTimeZone::utc() : QTimeZone(QByteArray(c.Expected));
        EXPECT_EQ(MachineTimeZone(), expected) << c.Label;
    }
    EXPECT_EQ(MachineTimeZone(), QTimeZone::utc()) << "without a machine";
}
