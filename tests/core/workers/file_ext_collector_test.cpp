// The file-extension collector on fixture drives: the counting rules by
// file and folder, the published limits, the signs char by char, a walk
// ended by Kill or by the time limit at a chosen folder, link loops, two
// collectors at once, and the owner freed while it walks.
#include <gtest/gtest.h>

#include <QSet>
#include <condition_variable>
#include <mutex>

#include "core/file_ext_collector.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "support/machine_fixture.h"

namespace {

std::string S(const QString& Text) {
    return Text.toStdString();
}

// Plain copies of the four published lists, which stay usable after the collector that made them
// is gone.
struct TCollected {
    QStringList Common, Special, Files, Dirs;
    int Finished = 0;
};

// One walk of Root to its end.
TCollected Collect(const QString& Root, TCollectorTicks Ticks = nullptr) {
    TThreadedFileExtCollector collector;
    TCollected c;
    // Set before ProcessDirectory, because the walk begins there on its own thread and asks this
    // function for the time. Null leaves the collector without a test clock.
    collector.Ticks = std::move(Ticks);
    collector.OnFinished = [&](TThreadedFileExtCollector* Sender) {
        EXPECT_EQ(Sender, &collector);
        ++c.Finished;
    };
    collector.ProcessDirectory(Root);
    EXPECT_TRUE(collector.IsProcessing());
    EXPECT_EQ(collector.RootDir(), Root);
    // The lists are read only after this returns, when the walk is over and OnFinished has run.
    collector.WaitFor();
    EXPECT_FALSE(collector.IsProcessing());
    c.Common = collector.CommonExts().ToStringList();
    c.Special = collector.SpecialExts().ToStringList();
    c.Files = collector.FilenameList().ToStringList();
    c.Dirs = collector.DirnameList().ToStringList();
    return c;
}

TEST(FileExtCollector, CountsExtensionsAndNoteworthyNamesByTheRules) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_FIXED);
    for (const char* file :
         {"readme.txt", "UPPER.TXT", "data.backup1", "my_data.backup1", "setup (2).exe", "read-me",
          "archive.tar.backup1", "app.manifest", "page.xhtml", "odd.ext!", "two..dots", "blank .sp ace"})
        m.File(QStringLiteral("D:\\Files\\") + QLatin1String(file), "x");
    // Each folder holds one file whose extension is "z" and the length of the folder's name, so
    // the common extensions tell which folders were entered: RECYCLER would give .z8, and "..x"
    // gives .z3.
    for (const char* folder : {"$Recycle.Bin", "RECYCLER", "Temporary Internet Files", "ServicePackFiles",
                               "..x", "My_Folder", "Windows", "plain.dir.backup2"})
        m.File(QStringLiteral("D:\\%1\\in.z%2").arg(QLatin1String(folder)).arg(qstrlen(folder)), "x");
    m.Open();
    const TCollected c = Collect(QStringLiteral("D:\\"));
    EXPECT_EQ(c.Finished, 1);
    struct TCase {
        const char* What;
        // Refers to a list inside c, which lives longer than the table.
        const QStringList& List;
        const char* Text;
        bool Listed;
    };
    const TCase cases[] = {
        {"readme.txt: a common extension", c.Common, ".txt", true},
        {"readme.txt: not special (three letters)", c.Special, ".txt", false},
        {"readme.txt: its name is not noteworthy", c.Files, "readme.txt", false},
        {"UPPER.TXT is counted lower-cased", c.Files, "upper.txt", false},
        {"data.backup1: common", c.Common, ".backup1", true},
        {"data.backup1: special (a digit)", c.Special, ".backup1", true},
        {"data.backup1: one full stop, no name sign", c.Files, "data.backup1", false},
        {"my_data.backup1: the underscore", c.Files, "my_data.backup1", true},
        {"setup (2).exe: exe is not special", c.Files, "setup (2).exe", false},
        {"setup (2).exe: common", c.Common, ".exe", true},
        {"read-me: no extension, a name sign", c.Files, "read-me", true},
        {"archive.tar.backup1: two full stops", c.Files, "archive.tar.backup1", true},
        {"app.manifest: common", c.Common, ".manifest", true},
        {"app.manifest: never special", c.Special, ".manifest", false},
        {"page.xhtml: common", c.Common, ".xhtml", true},
        {"page.xhtml: five letters, no sign", c.Special, ".xhtml", false},
        {"odd.ext!: four letters and a sign", c.Special, ".ext!", false},
        {"two..dots: an extension of four letters", c.Files, "two..dots", false},
        {"blank .sp ace: an extension with a blank", c.Special, ".sp ace", true},
        {"blank .sp ace: a blank is no name sign", c.Files, "blank .sp ace", false},
        {"$Recycle.Bin is not entered", c.Common, ".z12", false},
        {"RECYCLER is not entered", c.Common, ".z8", false},
        {"Temporary Internet Files is not entered", c.Common, ".z24", false},
        {"ServicePackFiles is not entered", c.Common, ".z16", false},
        {"..x is entered", c.Common, ".z3", true},
        {"a folder name with a name sign", c.Dirs, "my_folder", true},
        {"Windows is no noteworthy folder name", c.Dirs, "windows", false},
        {"a folder name of two full stops and a special extension", c.Dirs, "plain.dir.backup2", true},
        {"the drive root has no name", c.Dirs, "", false},
    };
    for (const TCase& t : cases) EXPECT_EQ(t.List.contains(QLatin1String(t.Text)), t.Listed) << t.What;
    // Each published list must be in alphabetical order regardless of case and free of repeats,
    // which is checked against a sorted copy and against the size of a set.
    for (const QStringList* list : {&c.Common, &c.Special, &c.Files, &c.Dirs}) {
        QStringList sorted = *list;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(*list, sorted) << "alphabetical, without counts";
        EXPECT_EQ(QSet<QString>(list->begin(), list->end()).size(), list->size()) << "no repeats";
    }
}

TEST(FileExtCollector, PublishesTheMostFrequentAlphabetically) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_FIXED);
    // 500 extensions: the 400 with an even number twice, the rest once.
    for (int i = 0; i < 500; ++i) {
        // Padding to three digits makes alphabetical order the same as numeric order, so entry i
        // can be compared directly with number i.
        const QString ext = QStringLiteral("e%1").arg(i, 3, 10, QLatin1Char('0'));
        m.File(QStringLiteral("D:\\One\\f.") + ext, "x");
        // Numbers 0 to 399 get a second file in another folder and so a count of 2; 400 to 499
        // keep a count of 1.
        if (i < 400) m.File(QStringLiteral("D:\\Two\\f.") + ext, "x");
    }
    m.Open();
    const TCollected c = Collect(QStringLiteral("D:\\"));
    // The 500 extensions are cut to the limit. This is an assertion that stops the test, because
    // the loop below reads 400 entries by index. They come first since .e399 sorts before .e400.
    ASSERT_EQ(c.Common.size(), TFileExtCollectorThread::kCommonExtsLimit);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(c.Common[i], QStringLiteral(".e%1").arg(i, 3, 10, QLatin1Char('0'))) << i;
}

// Checks that the choice goes by count while the result is in alphabetical order. The three
// frequent names are added 5, 6 and 7 times, yet often_0, the rarest of them, is listed first.
TEST(FileExtCollector, CountedTextsTakeTheTopOf200000DistinctNames) {
    TCountedTexts texts;
    for (int i = 0; i < 200000; ++i) texts.Add(QStringLiteral("name_%1.backup1").arg(i));
    // A few that come often.
    for (int i = 0; i < 3; ++i)
        for (int n = 0; n < 5 + i; ++n) texts.Add(QStringLiteral("often_%1").arg(i));
    // The 200,000 single names and the 3 frequent ones; repeated additions raise a count and not
    // the number of texts.
    EXPECT_EQ(texts.Count(), 200003);
    EXPECT_EQ(texts.CountOf(QStringLiteral("often_2")), 7);
    TFastStringList top;
    texts.TakeTop(3, top);
    EXPECT_EQ(top.ToStringList(), (QStringList{"often_0", "often_1", "often_2"}));
    // Taken a second time from the same counts into the same list: exactly 2000 entries shows that
    // the list is refilled and not added to, and the frequent names are still there to be chosen.
    texts.TakeTop(2000, top);
    EXPECT_EQ(top.Count(), 2000);
    for (const char* often : {"often_0", "often_1", "often_2"})
        EXPECT_GE(top.IndexOf(QLatin1String(often)), 0);
}

// The two sets differ by 48 - 35 = 13 characters: the blank, the full stop, the colon and the ten
// digits are signs in an extension but not in a name.
TEST(FileExtCollector, SignsCharByChar) {
    const QString extensionSigns = QString::fromUtf16(
        u" !\"#$%&'()*+,-.0123456789:;<=>?@[]^_`{|}~\u00A3\u00A4\u00A7\u00A8\u00B4\u00BD\u20AC");
    const QString nameSigns =
        QString::fromUtf16(u"!\"#$%&'()*+,-;<=>?@[]^_`{|}~\u00A3\u00A4\u00A7\u00A8\u00B4\u00BD\u20AC");
    ASSERT_EQ(extensionSigns.size(), 48);
    ASSERT_EQ(nameSigns.size(), 35);
    // Covers all 65,536 UTF-16 code units, so a sign too many is found as well as one missing. The
    // counter is an int because a 16-bit one could not pass 0xFFFF and the loop would not end.
    for (int code = 0; code <= 0xFFFF; ++code) {
        const QChar c = QChar(char16_t(code));
        EXPECT_EQ(IsExtensionSign(c), extensionSigns.contains(c)) << std::hex << code;
        EXPECT_EQ(IsNameSign(c), nameSigns.contains(c)) << std::hex << code;
    }
    EXPECT_FALSE(IsExtensionSign(u'\\'));
    EXPECT_FALSE(IsNameSign(u'/'));
}

// Puts the same text to all three rules. "manifest" is exempt in any letter case, but "man1fest"
// is special for its digit; "ab!" is too short to be special, yet its sign makes it noteworthy.
// Two full stops count only with a special last part, so "a.b.cdef1" is noteworthy and "a.b.cdefg"
// is not. The excluded folders match by whole name: a 2 at the end of "Temporary Internet Files"
// is enough to have it entered.
TEST(FileExtCollector, SpecialExtensionsNoteworthyNamesAndEnteredFolders) {
    struct TCase {
        const char16_t* Text;
        bool Special, Noteworthy, Entered;
    };
    const TCase cases[] = {
        {u"txt", false, false, true},
        {u"backup1", true, false, true},
        {u"manifest", false, false, true},
        {u"MANIFEST", false, false, true},
        {u"man1fest", true, false, true},
        {u"abcd!", true, true, true},
        {u"ab!", false, true, true},
        {u"xhtml", false, false, true},
        {u"\u20ACuros", true, true, true},
        {u"a.b.c", true, false, true},
        {u"a.b.cdefg", true, false, true},
        {u"a.b.cdef1", true, true, true},
        {u"..", false, false, false},
        {u".", false, false, false},
        {u"...", false, false, false},
        {u"..x", false, false, true},
        {u"$Recycle.Bin", true, false, false},
        {u"recycler", false, false, false},
        {u"SERVICEPACKFILES", false, false, false},
        {u"temporary internet files", true, false, false},
        {u"Temporary Internet Files2", true, false, true},
        {u"\u00A3", false, true, true},
    };
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(IsSpecialExtension(text), c.Special) << S(text);
        EXPECT_EQ(IsNoteworthyName(text), c.Noteworthy) << S(text);
        EXPECT_EQ(IsCollectedFolder(text), c.Entered) << S(text);
    }
}

// Files on D: in folders A to E, each with its own extension; the folder
// names sort as they are walked.
void LayOutFolders(TMachineFixture& M) {
    M.Windows7().Drive(u'D', DRIVE_FIXED);
    // Folder C gets f0.Cx, f1.Cx and f2.Cx, which are counted as .cx, so the common extensions
    // name the folders that were walked.
    for (const char* folder : {"A", "B", "C", "D", "E"})
        for (int i = 0; i < 3; ++i)
            M.File(QStringLiteral("D:\\%1\\f%2.%1x").arg(QLatin1String(folder)).arg(i), "x");
}

// The time limit through the tick source: from the chosen folder on the ticks
// read ElapsedMs after the start.
TEST(FileExtCollector, TheTimeLimitEndsTheWalkAtTheChosenFolder) {
    TMachineFixture m;
    LayOutFolders(m);
    m.Open();
    struct TCase {
        const char* What;
        DWORD ElapsedMs;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"200,999 ms is not more than 200 s", 200999, {".ax", ".bx", ".cx", ".dx", ".ex"}},
        {"201,000 ms is", 201000, {".ax", ".bx"}},
        {"the counter wrapped round on the way", 0xFFFFFFFFu, {".ax", ".bx"}},
    };
    for (const TCase& c : cases) {
        // Set from the walk's thread and never cleared within a case, so the folders after C also
        // read the late time.
        std::atomic<bool> late{false};
        // Only 65,536 ms remain before the counter wraps. With 201,000 ms elapsed it reads
        // 135,464, and only an unsigned subtraction from the start gives 201,000 again.
        const DWORD start = 0xFFFF0000u;  // near the wrap, so that the difference is taken unsigned
        const TCollected r = Collect(QStringLiteral("D:\\"), [&](const QString& Dir) {
            // Holds for folder C and anything beneath it; the closing backslash keeps out other
            // names that begin with C.
            if (Dir.startsWith(QLatin1String("D:\\C\\"), Qt::CaseInsensitive)) late = true;
            // The largest value serves as a marker and not as an elapsed time: this case reads
            // 300,000 ms after the start, well past the limit.
            if (c.ElapsedMs == 0xFFFFFFFFu) return late ? DWORD(start + 300000) : start;
            return late ? DWORD(start + c.ElapsedMs) : start;
        });
        EXPECT_EQ(r.Common, c.Expected) << c.What;
        EXPECT_EQ(r.Finished, 1) << c.What;
    }
}

// Kill while the walk stands at the chosen folder: it ends after the folder's
// next entry (its "." entry: none of its files is counted); the lists are
// published and OnFinished runs once.
TEST(FileExtCollector, KillEndsTheWalkAtTheNextEntry) {
    TMachineFixture m;
    LayOutFolders(m);
    m.Open();
    // The lock, the condition and the flags are declared before the collector, so they are
    // destroyed after it and outlive the walk that uses them.
    std::mutex lock;
    std::condition_variable changed;
    bool atC = false, killed = false;
    TThreadedFileExtCollector collector;
    int finished = 0;
    collector.OnFinished = [&](TThreadedFileExtCollector*) { ++finished; };
    collector.Ticks = [&](const QString& Dir) {
        // Holds the walk's thread inside its request for the time until the test has called Kill,
        // which fixes the place where the walk is stopped.
        if (Dir.compare(QLatin1String("D:\\C\\"), Qt::CaseInsensitive) == 0) {
            std::unique_lock<std::mutex> wait(lock);
            // Only the first request for this folder waits; a later one passes straight through.
            if (!atC) {
                atC = true;
                changed.notify_all();
                // Waiting releases the lock, which lets the test's thread take it. The condition
                // guards against waking too early.
                changed.wait(wait, [&] { return killed; });
            }
        }
        // A time that stands still keeps the time limit out of this test.
        return DWORD(1000);
    };
    collector.ProcessDirectory(QStringLiteral("D:\\"));
    {
        // Kill is called while the walk is still held. The block must end before WaitFor, because
        // the walk needs the lock back to leave its wait; keeping it would block both threads for
        // good.
        std::unique_lock<std::mutex> wait(lock);
        ASSERT_TRUE(changed.wait_for(wait, std::chrono::seconds(60), [&] { return atC; }));
        collector.Kill();
        killed = true;
        changed.notify_all();
    }
    collector.WaitFor();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(collector.IsProcessing());
    EXPECT_EQ(collector.CommonExts().ToStringList(), (QStringList{".ax", ".bx"}));
}

// The link points back to its own parent, so each round adds another "\again" to the path. Without
// a test clock the walk must still come to an end by itself, and the file met again and again
// yields one extension.
TEST(FileExtCollector, ALinkLoopEndsWhereItsPathGrowsTooLongOrByTheTimeLimit) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_FIXED).File("D:\\Loop\\in.loop1", "x").Link("D:\\Loop\\again", "D:\\Loop");
    m.Open();
    const TCollected whole = Collect(QStringLiteral("D:\\"));
    EXPECT_EQ(whole.Finished, 1);
    EXPECT_EQ(whole.Common, QStringList{".loop1"});
    // Ended by the time limit once the walk is twenty levels deep.
    std::atomic<int> deepest{0};
    const TCollected timed = Collect(QStringLiteral("D:\\"), [&](const QString& Dir) {
        // The number of times "again" occurs in the path is the depth of the walk.
        const int depth = int(Dir.count(QLatin1String("again")));
        if (depth > deepest) deepest = depth;
        // At twenty levels the time jumps from 0 to 300,000 ms, past the limit. That deepest stays
        // at 20 shows that the walk went no further down.
        return depth >= 20 ? DWORD(300000) : DWORD(0);
    });
    EXPECT_EQ(timed.Finished, 1);
    EXPECT_EQ(deepest.load(), 20);
}

TEST(FileExtCollector, TwoCollectorsAtOnce) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_FIXED);
    // Each drive gets 200 files in ten folders with an extension of its own, so anything mixed up
    // between the two collectors would show in the lists.
    for (int i = 0; i < 200; ++i) {
        m.File(QStringLiteral("C:\\Data\\S%1\\c%2.onc").arg(i % 10).arg(i), "x");
        m.File(QStringLiteral("D:\\Data\\S%1\\d%2.ond").arg(i % 10).arg(i), "x");
    }
    m.Open();
    TThreadedFileExtCollector first, second;
    int finished = 0;
    // Both collectors get a copy of the same handler and raise one counter, so 2 means that each
    // finished once.
    first.OnFinished = second.OnFinished = [&](TThreadedFileExtCollector*) { ++finished; };
    first.ProcessDirectory(QStringLiteral("C:\\Data\\"));
    second.ProcessDirectory(QStringLiteral("D:\\Data\\"));
    first.WaitFor();
    second.WaitFor();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(first.CommonExts().ToStringList(), QStringList{".onc"});
    EXPECT_EQ(second.CommonExts().ToStringList(), QStringList{".ond"});
}

// Run under the tsan preset too: the owner killed and freed while it walks,
// and killed, waited for and read.
TEST(FileExtCollector, KilledAndFreedWhileItWalks) {
    TMachineFixture m;
    m.Windows7().Drive(u'D', DRIVE_FIXED);
    // 30 and 7 share no factor, so the 600 files spread over 30 x 7 = 210 different subfolders.
    // The walk therefore still has many ahead of it when it is killed after the 50th request for
    // the time.
    for (int i = 0; i < 600; ++i)
        m.File(QStringLiteral("D:\\T%1\\U%2\\f%3.e%1").arg(i % 30).arg(i % 7).arg(i), "x");
    m.Open();
    // The first round frees the owner straight after Kill; the second waits for the end and reads
    // the result first.
    for (bool waitFirst : {false, true}) {
        std::mutex lock;
        std::condition_variable reached;
        int folders = 0;
        int finished = 0;
        auto collector = std::make_unique<TThreadedFileExtCollector>();
        collector->OnFinished = [&](TThreadedFileExtCollector*) { ++finished; };
        collector->Ticks = [&](const QString&) {
            std::lock_guard<std::mutex> guard(lock);
            // Notifies once, at exactly 50. The waiting side tests for 50 or more, because the
            // walk does not stop and may have counted on by then.
            if (++folders == 50) reached.notify_all();
            return DWORD(0);
        };
        collector->ProcessDirectory(QStringLiteral("D:\\"));
        {
            std::unique_lock<std::mutex> wait(lock);
            ASSERT_TRUE(reached.wait_for(wait, std::chrono::seconds(60), [&] { return folders >= 50; }));
        }
        collector->Kill();
        if (waitFirst) {
            collector->WaitFor();
            EXPECT_EQ(finished, 1);
            EXPECT_FALSE(collector->CommonExts().IsEmpty()) << "what it counted is published";
        }
        // Destroying the owner must also end its thread, since that thread uses the lock and the
        // counter of this round, which go out of scope next. The count of running threads below
        // confirms it.
        collector.reset();
        // A finish already reported in the second round is not reported again, and in the first
        // round the handler is not called at all.
        EXPECT_EQ(finished, waitFirst ? 1 : 0) << "no OnFinished once the owner goes";
        EXPECT_EQ(RunningThreadCount(), 0);
    }
}

}  // namespace
