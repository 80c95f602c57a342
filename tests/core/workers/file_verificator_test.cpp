// The folder verifier on fixture machines: what it makes, what it leaves, the
// read-only flags it clears, its owner's states, and its owner freed while
// the worker walks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/file_verificator.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "support/machine_fixture.h"

namespace {

// Looks at the host folder behind the fixture's drive, so the check does not rest on what the
// verifier itself reports. A missing path gives false.
bool IsFolder(TMachineFixture& M, const QString& Path) {
    return QFileInfo(M.HostPath(Path)).isDir();
}

// The isFile test has to come with the size test, because QFileInfo also gives size 0 for a file
// that does not exist.
bool IsEmptyFile(TMachineFixture& M, const QString& Path) {
    const QFileInfo info(M.HostPath(Path));
    return info.isFile() && info.size() == 0;
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first comparison a missing path would
// pass for read-only. With it, a missing path gives false.
bool ReadOnly(const QString& Path) {
    const DWORD attributes = GetFileAttributesW(Path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Runs one verifier on the two lists to its end; the OnFinished calls.
int Verify(const QStringList& MustExist, const QStringList& ClearReadOnly) {
    TThreadedFileVerificator verifier;
    int finished = 0;
    // The counter is a plain int because the completion is delivered on the main thread, while
    // WaitFor below is serving it. The verifier already counts as idle inside the handler, which
    // is what lets a handler call ProcessFiles again.
    verifier.OnFinished = [&](TThreadedFileVerificator* Sender) {
        EXPECT_EQ(Sender, &verifier);
        EXPECT_FALSE(Sender->IsProcessing());
        ++finished;
    };
    verifier.ProcessFiles(MustExist, ClearReadOnly);
    verifier.WaitFor();
    EXPECT_FALSE(verifier.IsProcessing());
    return finished;
}

TEST(FileVerificator, MakesWhatIsMissingOnFixedDrivesOnly) {
    TMachineFixture m;
    m.Windows7()
        .Drive(u'E', DRIVE_REMOVABLE)
        .Drive(u'N', DRIVE_REMOTE)
        .Folder("C:\\Denied")
        .File("C:\\Kept\\Present.dat", "keep")
        .Facts([](TMachineFacts& f) { f.DeniedPaths << QStringLiteral("C:\\Denied"); });
    m.Open();
    // 7 characters plus 15998 times 2 make 32003, while each part is a single letter, so the whole
    // length is the only thing that can rule this path out.
    const QString deep = QStringLiteral("C:\\Long") + QString(QStringLiteral("\\a")).repeated(15998);
    const QStringList mustExist = {
        "C:\\App\\Settings\\Preferences",  // before its parent: the list is sorted first
        "C:\\App\\Settings\\",
        "C:\\App\\MainSettings.dat",
        "  C:\\App\\Cache\\  ",
        "E:\\Removable\\",
        "N:\\Network\\",
        "",
        "   ",
        "Relative\\Folder\\",
        "\\\\server\\share\\Folder\\",
        "C:\\App\\..\\..\\Up\\Made\\",
        "C:/Slashes/Made",
        "C:\\Denied\\Inner\\",
        "C:\\Kept\\Present.dat",
        "C:\\Dotted.dir\\file.txt",
        deep,
    };
    // One OnFinished for the whole list of sixteen entries, not one per entry, and the entries
    // that are passed over do not cost the call.
    EXPECT_EQ(Verify(mustExist, {}), 1);

    // A row checks only what is set to true in Folder and EmptyFile, and only a false in Exists.
    // The opposite values assert nothing.
    struct TCase {
        const char* What;
        QString Path;
        bool Folder, EmptyFile, Exists;
    };
    // The paths are written as they should end up on the drive. For example
    // "C:\App\..\..\Up\Made\" goes up from App to the root, the second ".." stays at the root, and
    // C:\Up\Made remains. In "Dotted.dir\file.txt" only the last part decides between file and
    // folder, so the full stop in the first does not make it a file.
    const TCase cases[] = {
        {"the missing folders, parent first", "C:\\App\\Settings", true, false, true},
        {"a last part without extension is a folder", "C:\\App\\Settings\\Preferences", true, false, true},
        {"a file", "C:\\App\\MainSettings.dat", false, true, true},
        {"an entry with blanks around it", "C:\\App\\Cache", true, false, true},
        {"a folder with a full stop, then a file", "C:\\Dotted.dir\\file.txt", false, true, true},
        {"the resolved path", "C:\\Up\\Made", true, false, true},
        {"forward slashes", "C:\\Slashes\\Made", true, false, true},
        {"a removable drive", "E:\\Removable", false, false, false},
        {"a network drive", "N:\\Network", false, false, false},
        {"below a path the user may not look into", "C:\\Denied\\Inner", false, false, false},
        {"a relative path", "C:\\Relative", false, false, false},
    };
    for (const TCase& c : cases) {
        if (c.Folder) {
            EXPECT_TRUE(IsFolder(m, c.Path)) << c.What;
        }
        if (c.EmptyFile) {
            EXPECT_TRUE(IsEmptyFile(m, c.Path)) << c.What;
        }
        if (!c.Exists) {
            EXPECT_FALSE(m.HostExists(c.Path)) << c.What;
        }
    }
    EXPECT_EQ(m.ReadHost("C:\\Kept\\Present.dat"), QByteArray("keep")) << "an existing file is left alone";
    // Nothing but the resolved paths below the drive root: no "..", no stepping stones.
    const QStringList made = QDir(m.HostPath("C:\\")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const char* name : {"..", "App\\..", "Relative"})
        EXPECT_FALSE(made.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(m.HostExists("C:\\Long")) << "a path longer than Windows takes makes nothing";
}

TEST(FileVerificator, ClearsReadOnlyFlagsBelowAFolderAndOfOneFile) {
    TMachineFixture m;
    m.Windows7()
        .File("C:\\App\\Settings\\a.dat", "a", FILE_ATTRIBUTE_READONLY)
        .File("C:\\App\\Settings\\Deep\\More\\b.dat", "b", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)
        .File("C:\\App\\Settings\\.hidden\\c.dat", "c", FILE_ATTRIBUTE_READONLY)
        .Folder("C:\\App\\Settings\\Deep", FILE_ATTRIBUTE_READONLY)
        .File("C:\\App\\MainSettings.dat", "m", FILE_ATTRIBUTE_READONLY)
        .File("C:\\App\\Other.dat", "o", FILE_ATTRIBUTE_READONLY)
        .File("C:\\Elsewhere\\theirs.dat", "t", FILE_ATTRIBUTE_READONLY)
        .Link("C:\\App\\Settings\\Linked", "C:\\Elsewhere");
    m.Open();
    // The entry for a missing file must neither fail the run nor keep the entries around it from
    // being handled.
    EXPECT_EQ(
        Verify({}, {"C:\\App\\Settings\\", "C:\\App\\MainSettings.dat", "C:\\App\\Missing.dat", "D:\\X\\"}),
        1);
    struct TCase {
        const char* What;
        QString Path;
        bool ReadOnly;
    };
    const TCase cases[] = {
        {"a file of the folder", "C:\\App\\Settings\\a.dat", false},
        {"a file two levels below", "C:\\App\\Settings\\Deep\\More\\b.dat", false},
        {"below a folder named with a full stop", "C:\\App\\Settings\\.hidden\\c.dat", false},
        {"the one file named", "C:\\App\\MainSettings.dat", false},
        {"a file beside it", "C:\\App\\Other.dat", true},
        {"a file behind a link in the folder", "C:\\Elsewhere\\theirs.dat", true},
    };
    // The rows expecting true guard against clearing too much: a sibling that was not listed, and
    // a file that the walk could reach only by following the link out of the folder.
    for (const TCase& c : cases) EXPECT_EQ(ReadOnly(c.Path), c.ReadOnly) << c.What;
    const DWORD deep = GetFileAttributesW("C:\\App\\Settings\\Deep");
    EXPECT_TRUE(deep & FILE_ATTRIBUTE_READONLY) << "folders keep their attributes";
    EXPECT_TRUE(GetFileAttributesW("C:\\App\\Settings\\Deep\\More\\b.dat") & FILE_ATTRIBUTE_HIDDEN)
        << "only the read-only flag goes";
}

TEST(FileVerificator, EmptyListsStartNothingAndASecondCallWhileWorkingChangesNothing) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    TThreadedFileVerificator verifier;
    int finished = 0;
    verifier.OnFinished = [&](TThreadedFileVerificator*) { ++finished; };
    // Null lists and empty lists are both accepted as no work: no thread is started, and
    // OnFinished stays uncalled, as the count of 1 further down confirms.
    verifier.ProcessFiles(nullptr, nullptr);
    verifier.ProcessFiles(QStringList(), QStringList());
    EXPECT_FALSE(verifier.IsProcessing());
    EXPECT_EQ(RunningThreadCount(), 0);

    verifier.ProcessFiles(QStringList{"C:\\First\\"}, QStringList());
    EXPECT_TRUE(verifier.IsProcessing());
    // Its completion waits for the main thread: the worker cannot have reported yet.
    verifier.ProcessFiles(QStringList{"C:\\Second\\"}, QStringList{"C:\\Second\\"});
    // The lists still hold the first call's entries, so the second call has not replaced them
    // under the working thread.
    EXPECT_EQ(verifier.VerifyExtList().ToStringList(), QStringList{"C:\\First\\"});
    EXPECT_TRUE(verifier.VerifyAttribList().IsEmpty());
    verifier.WaitFor();
    // The call made while working is dropped, not queued: one completion arrives, and C:\Second is
    // made only by the later call.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(m.HostExists("C:\\First"));
    EXPECT_FALSE(m.HostExists("C:\\Second"));
    // Idle again: a new call works.
    verifier.ProcessFiles(QStringList{"C:\\Second\\"}, QStringList());
    verifier.WaitFor();
    EXPECT_EQ(finished, 2);
    EXPECT_TRUE(m.HostExists("C:\\Second"));
}

TEST(FileVerificator, VerifiablePaths) {
    TMachineFixture m;
    m.Windows7().Drive(u'E', DRIVE_CDROM);
    m.Open();
    // An empty Expected means that the entry is refused.
    struct TCase {
        const char* Entry;
        const char* Expected;
    };
    // In "c:\app\.\x\..\y" the drive letter becomes upper case, "." vanishes and "x\.." cancels
    // out, which leaves "C:\app\y" with the case of the folder names untouched. A closing
    // backslash is kept when there is one and not added when there is none.
    const TCase cases[] = {
        {"C:\\App\\", "C:\\App\\"},
        {" C:\\App\\Sub ", "C:\\App\\Sub"},
        {"c:\\app\\.\\x\\..\\y", "C:\\app\\y"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:/a/b/", "C:\\a\\b\\"},
        {"C:", ""},
        {"C:App", ""},
        {"\\App", ""},
        {"\\\\?\\C:\\App", ""},
        {"\\\\server\\share", ""},
        {"E:\\Disc\\", ""},
        {"Z:\\NoDrive\\", ""},
        {"1:\\x", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VerifiablePath(QString::fromLatin1(c.Entry)), QString::fromLatin1(c.Expected)) << c.Entry;
    // 3 + 128 + 1 + 127 = 259 characters, which is MAX_PATH without its closing null. One more
    // letter makes 260 and is refused. Both names stay well below the 255 characters a single name
    // may have, so the total length alone decides.
    const QString longest = QStringLiteral("C:\\") + QString(128, u'a') + u'\\' + QString(127, u'b');
    EXPECT_EQ(VerifiablePath(longest), longest);
    EXPECT_EQ(VerifiablePath(longest + u'b'), QString()) << "longer than Windows takes";
}

// Run under the tsan preset too: the owner freed while its worker clears
// flags, and while its completion waits for the main thread.
TEST(FileVerificator, FreedMidWalkStopsAndWaitsForItsWorker) {
    TMachineFixture m;
    m.Windows7();
    // Spreads the files over D0 to D19, twenty in each; i = 45 becomes D5\f45.dat. The walk
    // therefore has many folders and files left when it is cut short.
    for (int i = 0; i < 400; ++i)
        m.File(QStringLiteral("C:\\App\\Settings\\D%1\\f%2.dat").arg(i % 20).arg(i), "x",
               FILE_ATTRIBUTE_READONLY);
    m.Open();
    // The rounds free the owner after 40, 100 and 160 visits, to catch the worker at different
    // places. They share one machine, so later rounds can meet flags that are already cleared.
    for (int round = 0; round < 3; ++round) {
        // The lock, the condition and the counters are declared before the verifier and so outlive
        // it. If the ASSERT below returns early, the verifier is destroyed first, while the
        // worker's handler can still use them.
        std::mutex lock;
        std::condition_variable reached;
        int visited = 0;
        bool finished = false;
        auto verifier = std::make_unique<TThreadedFileVerificator>();
        verifier->OnFinished = [&](TThreadedFileVerificator*) { finished = true; };
        // Runs on the worker's thread, hence the lock around the counter.
        verifier->OnVisiting = [&](const QString&) {
            std::lock_guard<std::mutex> guard(lock);
            if (++visited == 40 + 60 * round) reached.notify_all();
        };
        verifier->ProcessFiles(QStringList(), QStringList{"C:\\App\\Settings\\"});
        {
            std::unique_lock<std::mutex> wait(lock);
            // The handler notifies once, at the exact count, but the worker walks on before this
            // thread wakes, so the condition has to accept a higher count too.
            ASSERT_TRUE(
                reached.wait_for(wait, std::chrono::seconds(60), [&] { return visited >= 40 + 60 * round; }));
        }
        // The inner block has released the lock by now. Holding it here would deadlock: the
        // destructor waits for the worker, which may itself be waiting for the lock in OnVisiting.
        verifier.reset();
        EXPECT_FALSE(finished) << "no OnFinished once the owner goes";
        EXPECT_EQ(RunningThreadCount(), 0);
        std::lock_guard<std::mutex> guard(lock);
        // Even the last round, woken at 160, leaves 240 files of room for visits made before the
        // worker notices the stop.
        EXPECT_LT(visited, 400) << "it stopped on the way";
    }
}

TEST(FileVerificator, OnFinishedMayFreeTheVerifierOrStartItAgain) {
    TMachineFixture m;
    m.Windows7();
    m.Open();
    auto verifier = std::make_unique<TThreadedFileVerificator>();
    int rounds = 0;
    // The first completion starts a second run from inside the handler, the second frees the
    // verifier. The reset destroys the object whose OnFinished is still running, so nothing may
    // follow it here that uses the verifier or the captures.
    verifier->OnFinished = [&](TThreadedFileVerificator* Sender) {
        if (++rounds == 1)
            Sender->ProcessFiles(QStringList{"C:\\Again\\"}, QStringList());
        else
            verifier.reset();
    };
    verifier->ProcessFiles(QStringList{"C:\\Once\\"}, QStringList());
    // Serves the completions until both workers have ended.
    WaitForRunningThreads();
    // The wait above is the one for all threads, not the verifier's own WaitFor, because the
    // object is gone before that wait ends.
    EXPECT_EQ(verifier, nullptr);
    EXPECT_EQ(rounds, 2);
    EXPECT_TRUE(m.HostExists("C:\\Once"));
    EXPECT_TRUE(m.HostExists("C:\\Again"));
}

}  // namespace
