/*
 * Runs the folder detector on made-up Windows machines and checks its lists of temporary, program
 * and search folders as well as the cache files it leaves. A worker thread scans the machine and
 * hands its results to the main thread through the event queue. Until that hand-over is processed
 * the getters answer from the cache files of an earlier run; afterwards they give the new results,
 * which have also been written to the cache. Most tests therefore open the machine, create a
 * detector and call Finish before they look at the lists.
 */
#include "foundation/system_dir_detector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "platform/files.h"
#include "support/detected_machine.h"
#include "support/machine_fixture.h"

namespace {

// Ends in a backslash because the tests append file names to it directly.
const QString kCache = QStringLiteral("C:\\users\\user\\AppData\\Local\\Detector\\");
const QByteArray kBom("\xEF\xBB\xBF");

// The lines in the order of the detector's own lists, which is also the order of its cache files.
QStringList Sorted(const QStringList& Lines) {
    TFastStringList sorted(false, true, false);
    sorted.AddStrings(Lines);
    return sorted.ToStringList();
}

const QStringList kWindows7TempDirs = Sorted({
    QStringLiteral("C:\\users\\user\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\"),
    QStringLiteral("C:\\users\\user\\AppData\\Local\\Temp\\"),
    QStringLiteral("C:\\windows\\Temp\\"),
});
const QStringList kWindows7ProgramDirs = Sorted({
    QStringLiteral("C:\\Program Files\\"),
    QStringLiteral("C:\\Program Files (x86)\\"),
    QStringLiteral("C:\\ProgramData\\"),
});
// Search folders are the temporary folders and these together, which is why the expectations below
// add the two lists.
const QStringList kWindows7ShellDirs = Sorted({
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\"),
    QStringLiteral("C:\\users\\user\\Desktop\\"),
    QStringLiteral("C:\\users\\user\\Documents\\"),
    QStringLiteral("C:\\windows\\"),
    QStringLiteral("C:\\windows\\system32\\"),
});

// Puts a getter's answer into the same order as the expected lists. Tests in which the order
// itself matters compare ToStringList directly.
QStringList Lines(const std::unique_ptr<TFastStringList>& List) {
    return Sorted(List->ToStringList());
}

std::unique_ptr<TFastStringList> Words(const QStringList& Items) {
    auto list = std::make_unique<TFastStringList>();
    list->AddStrings(Items);
    return list;
}

// The bytes a cache file holds for these lines.
QByteArray CacheBytes(const QStringList& Lines) {
    // One mark at the start, then each line closed by CR LF, the last one included. The lines are
    // not sorted here, so the caller passes them in the order expected in the file.
    QByteArray bytes = kBom;
    for (const QString& line : Lines) bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Waits for the worker's thread, then lets the main thread take its hand-over.
void Finish(TSystemDirDetector& Detector) {
    Detector.WaitFor();
    // The end of the thread is not enough: ThreadRunning stays true until the main thread has
    // processed the hand-over. The limit of 100 rounds turns a lost hand-over into a failure
    // instead of an endless loop.
    for (int round = 0; round < 100 && Detector.ThreadRunning(); ++round) QCoreApplication::processEvents();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(Detector.ThreadRunning()) << "the worker's end never reached the main thread";
}

// Gives a hand-over that outlived its detector the chance to run, so that its effects would show
// before the test looks. There is no state to wait for, hence a fixed number of rounds.
void PumpEvents() {
    for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}

// A Windows 7 machine made current. The detector of a test is declared after
// it, so that its worker has ended before the machine goes.
using TDetectorMachine = TDetectedMachine;

struct TDetected {
    QStringList Temp, Program, Search;
};

// Performs one complete detection. The detector is gone on return, but its cache files stay on the
// machine, and the tests of a second start build on them.
TDetected Detect(const TStringList* IgnoreWords = nullptr) {
    TSystemDirDetector detector(nullptr, kCache, IgnoreWords);
    Finish(detector);
    return {Lines(detector.GetTempDirs(nullptr)), Lines(detector.GetProgramDirs(nullptr)),
            Lines(detector.GetSearchDirs(nullptr))};
}

}  // namespace

TEST(SystemDirDetector, FindsTheFoldersOfAWindows7Machine) {
    TDetectorMachine m;
    m.Open();
    TSystemDirDetector detector(nullptr, kCache, nullptr);
    Finish(detector);
    EXPECT_EQ(Lines(detector.GetTempDirs(nullptr)), kWindows7TempDirs);
    EXPECT_EQ(Lines(detector.GetProgramDirs(nullptr)), kWindows7ProgramDirs);
    EXPECT_EQ(Lines(detector.GetSearchDirs(nullptr)), Sorted(kWindows7TempDirs + kWindows7ShellDirs));
}

// Holds the path as a char16_t literal so that the table can be constexpr; the QString is made in
// the loop.
struct TProgramDirCase {
    const char16_t* Dir;
    bool Expected;
};
// Case does not matter, and a root folder beginning with "Program" settles the answer for all
// below it. So "C:\Program Files\Tools\" fails although "Tools" is a program name elsewhere, while
// "D:\Portable\Program Files\" passes because its root folder is "Portable".
constexpr TProgramDirCase kProgramDirCases[] = {
    {u"C:\\Program Files\\", true},
    {u"C:\\program files (x86)\\", true},
    {u"D:\\Programme\\", true},  // any root folder whose name begins with "Program"
    {u"C:\\Program Files\\Vendor\\", false},
    {u"C:\\Program Files\\Tools\\", false},  // the root rule decides alone
    {u"C:\\Apps\\", true},
    {u"C:\\APPZ\\", true},
    {u"E:\\Games\\Software\\", true},
    {u"C:\\Data\\Applications\\", true},
    {u"D:\\Portable\\Program Files\\", true},
    {u"C:\\Data\\", false},
    {u"C:\\Temp\\Apps\\", false},
    {u"C:\\Tools\\Templates\\", false},  // "\temp" ends it, whatever else the path holds
    {u"C:\\Windows\\Microsoft.NET\\", false},
    {u"C:\\Tools\\Installation Package\\", false},
};

TEST(SystemDirDetector, LooksLikeProgramInstallationDir) {
    for (const TProgramDirCase& c : kProgramDirCases) {
        const QString dir = QString::fromUtf16(c.Dir);
        EXPECT_EQ(TAsyncWorker::LooksLikeProgramInstallationDir(dir), c.Expected) << dir.toStdString();
    }
}

TEST(SystemDirDetector, ProgramFoldersOnEveryFixedDriveTwoLevelsDeep) {
    TDetectorMachine m;
    m.Fixture()
        .Drive('D', DRIVE_REMOVABLE)
        .Drive('E', DRIVE_FIXED)
        .Drive('F', DRIVE_CDROM)
        .Folder("C:\\Program Files\\Vendor\\App")
        .Folder("C:\\Apps\\Editor")
        .Folder("C:\\Apps\\Tools")
        .Folder("C:\\Games\\Software")
        .Folder("C:\\Data\\Deep\\Apps")  // three levels below the root
        .Folder("D:\\Apps")
        .Folder("E:\\Tools")
        .Folder("F:\\Software");
    m.Open();
    // D and F are not fixed drives and add nothing. On C, "Apps" is listed without its subfolders
    // "Editor" and "Tools", "Games\Software" is found on the second level, and "Data\Deep\Apps"
    // lies too deep.
    EXPECT_EQ(Detect().Program,
              Sorted(kWindows7ProgramDirs + QStringList{QStringLiteral("C:\\Apps\\"),
                                                        QStringLiteral("C:\\Games\\Software\\"),
                                                        QStringLiteral("E:\\Tools\\")}));
}

TEST(SystemDirDetector, TemporaryFoldersFromTheDriveScan) {
    TDetectorMachine m;
    m.Fixture()
        .Drive('D', DRIVE_FIXED)
        .Folder("C:\\Temp\\Tmp")        // below a listed folder: left out
        .Folder("C:\\Temp_Old")         // "\Temp_"
        .Folder("C:\\Temporary Data")   // "\Tempora"
        .Folder("C:\\MyTemp")           // a temp name, but not a temporary folder
        .Folder("C:\\TempStuff\\Temp")  // entered through a temp name
        .Folder("C:\\Data\\Temp")       // "Data" is not entered
        .Folder("C:\\TMP.Build")        // "\Temp." does not cover "\TMP."
        .Folder("D:\\tmp");
    m.Open();
    // Being entered and being listed are separate questions: "C:\TempStuff" is not listed itself,
    // yet its name gets it searched and its "Temp" found, whereas the same subfolder below
    // "C:\Data" is missed.
    EXPECT_EQ(Detect().Temp,
              Sorted(kWindows7TempDirs +
                     QStringList{QStringLiteral("C:\\Temp\\"), QStringLiteral("C:\\Temp_Old\\"),
                                 QStringLiteral("C:\\Temporary Data\\"),
                                 QStringLiteral("C:\\TempStuff\\Temp\\"), QStringLiteral("D:\\tmp\\")}));
}

TEST(SystemDirDetector, TemporaryFoldersOfEveryProfileAndOfWindows) {
    TDetectorMachine m;
    m.Fixture()
        .Folder("C:\\users\\Guest\\AppData\\Local\\Temp")
        .Folder("C:\\users\\Old\\Local Settings\\Temporary Internet Files")
        .Folder("C:\\users\\Old\\Temp")
        .Folder("C:\\users\\user\\Local Settings\\Temporary Internet Files")
        .Folder("C:\\windows\\Temporary Internet Files");
    m.Open();
    EXPECT_EQ(
        Detect().Temp,
        Sorted(kWindows7TempDirs +
               QStringList{QStringLiteral("C:\\users\\Guest\\AppData\\Local\\Temp\\"),
                           QStringLiteral("C:\\users\\Old\\Local Settings\\Temporary Internet Files\\"),
                           QStringLiteral("C:\\users\\Old\\Temp\\"),
                           QStringLiteral("C:\\users\\user\\Local Settings\\Temporary Internet Files\\"),
                           QStringLiteral("C:\\windows\\Temporary Internet Files\\")}));
}

TEST(SystemDirDetector, NeverEntersRecycleBinsSystemFoldersOrLinks) {
    TDetectorMachine m;
    // Each forbidden folder holds a child with a program or temp name, so entering it would add a
    // line to one of the lists. Some carry a temp name themselves, which otherwise is a reason to
    // enter a folder. The two links have such names too, but point to an ordinary folder.
    m.Fixture()
        .Folder("C:\\$Recycle.Bin\\Apps")
        .Folder("C:\\RECYCLER\\Tools")
        .Folder("C:\\Recycled\\Software")
        .Folder("C:\\System Volume Information\\Apps")
        .Folder("C:\\ServicePackFiles\\Tools")
        .Folder("C:\\$Tmp\\Tmp")
        .Folder("C:\\Recycle Temp\\Temp")
        .Folder("C:\\System Volume Information Tmp\\Tmp")
        .Folder("C:\\Target\\Inner")
        .Link("C:\\Tools Link", "C:\\Target")
        .Link("C:\\Temp Link", "C:\\Target");
    m.Open();
    const TDetected found = Detect();
    EXPECT_EQ(found.Program, kWindows7ProgramDirs);
    EXPECT_EQ(found.Temp, kWindows7TempDirs);
}

TEST(SystemDirDetector, SearchFoldersFallBackToTheMachinesShellFolders) {
    const QString shellFolders =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    TDetectedMachine m(true, false);
    m.Fixture()
        .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\windows", fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "C:\\windows", fv32)
        .Value("HKLM\\" + shellFolders, "Desktop", "C:\\Common Desk", fv32)
        .Value("HKLM\\" + shellFolders, "Personal", "C:\\Common Docs", fv32)
        .Value("HKCU\\" + shellFolders, "Personal", "C:\\My Docs")
        .Value("HKCU\\" + shellFolders, "Start Menu", "")  // an empty value counts as none
        .Folder("C:\\windows\\system32");
    m.Open();
    TSystemDirDetector detector(nullptr, kCache, nullptr);
    Finish(detector);
    // The user's value goes before the machine's: "Personal" gives "C:\My Docs" and not "C:\Common
    // Docs". "Desktop" has no user value, so the machine's "C:\Common Desk" is taken.
    EXPECT_EQ(Lines(detector.GetSearchDirs(nullptr)),
              Sorted({QStringLiteral("C:\\Common Desk\\"), QStringLiteral("C:\\My Docs\\"),
                      QStringLiteral("C:\\windows\\"), QStringLiteral("C:\\windows\\system32\\")}));
}

TEST(SystemDirDetector, IgnoreWordsOfCreationAndOfTheGetters) {
    TDetectorMachine m;
    m.Fixture().Folder("C:\\Games\\Apps").Folder("C:\\Apps");
    m.Open();
    // Words match anywhere in a path and in any case: "X86" removes "C:\Program Files (x86)\",
    // "local\temp\" the user's Temp folder and "games" removes "C:\Games\Apps\".
    const auto atCreation =
        Words({QStringLiteral("X86"), QStringLiteral("local\\temp\\"), QStringLiteral("games")});
    TSystemDirDetector detector(nullptr, kCache, atCreation.get());
    Finish(detector);
    const QStringList program = {QStringLiteral("C:\\Apps\\"), QStringLiteral("C:\\Program Files\\"),
                                 QStringLiteral("C:\\ProgramData\\")};
    // Index 1 is the user's "Local\Temp" in sorted order, the one folder the words take away. The
    // search list contains the temporary folders and loses it as well.
    const QStringList temp = {kWindows7TempDirs[0], kWindows7TempDirs[2]};
    EXPECT_EQ(Lines(detector.GetProgramDirs(nullptr)), program);
    EXPECT_EQ(Lines(detector.GetTempDirs(nullptr)), temp);
    EXPECT_EQ(Lines(detector.GetSearchDirs(nullptr)), Sorted(temp + kWindows7ShellDirs));

    // A list without words filters no more than a null one does.
    const auto none = Words({});
    EXPECT_EQ(Lines(detector.GetProgramDirs(none.get())), program);
    // Words given to a getter work on top of those from creation: "C:\ProgramData\" goes now, and
    // the x86 folder stays away.
    const auto atCall = Words({QStringLiteral("programdata"), QStringLiteral("")});
    EXPECT_EQ(Lines(detector.GetProgramDirs(atCall.get())),
              Sorted({QStringLiteral("C:\\Apps\\"), QStringLiteral("C:\\Program Files\\")}));
    // Each search folder of this machine contains "c:\", so nothing is left; the getter still
    // returns a list, not null.
    const auto drives = Words({QStringLiteral("c:\\")});
    EXPECT_TRUE(detector.GetSearchDirs(drives.get())->IsEmpty());
    // The cache files hold the lists without the creation's words, whatever a getter leaves out.
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "ProgramDirs.dat"), CacheBytes(program));
}

TEST(SystemDirDetector, ApplyIgnoreWords) {
    auto list = Words({QStringLiteral("C:\\Apps\\"), QStringLiteral("D:\\Games\\"), QStringLiteral("")});
    // A null word list leaves the lines as they are.
    TSystemDirDetector::ApplyIgnoreWords(nullptr, *list);
    EXPECT_EQ(list->Count(), 3);
    const auto words = Words({QStringLiteral("d:\\"), QStringLiteral("APPS")});
    // Works on the caller's list in place: "d:\" removes the Games line and "APPS" the Apps line.
    TSystemDirDetector::ApplyIgnoreWords(words.get(), *list);
    EXPECT_EQ(list->ToStringList(), QStringList{QString()});
}

TEST(SystemDirDetector, FirstRunGivesEmptyListsUntilTheWorkerEnds) {
    TDetectorMachine m;
    m.Open();
    // The last argument holds the worker back, which gives the test a stable time before any
    // result. ThreadRunning is already true then, and with no cache files the lists are empty.
    TSystemDirDetector detector(nullptr, kCache, nullptr, true);
    EXPECT_TRUE(detector.ThreadRunning());
    EXPECT_TRUE(detector.GetTempDirs(nullptr)->IsEmpty());
    EXPECT_TRUE(detector.GetProgramDirs(nullptr)->IsEmpty());
    EXPECT_TRUE(detector.GetSearchDirs(nullptr)->IsEmpty());
    EXPECT_FALSE(m.Fixture().HostExists(kCache));
    // The WaitFor inside also lets a held-back worker run. Only after the hand-over do the lists
    // fill and the three files appear.
    Finish(detector);
    EXPECT_EQ(Lines(detector.GetTempDirs(nullptr)), kWindows7TempDirs);
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "TempDirs.dat"), CacheBytes(kWindows7TempDirs));
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "ProgramDirs.dat"), CacheBytes(kWindows7ProgramDirs));
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "SearchDirs.dat"),
              CacheBytes(Sorted(kWindows7TempDirs + kWindows7ShellDirs)));
}

TEST(SystemDirDetector, SecondStartAnswersFromTheFirstStartsFilesUntilItsWorkerEnds) {
    TDetectorMachine m;
    m.Open();
    const TDetected first = Detect();
    // Added after the first detection, so the cached answers and those of the new scan differ and
    // can be told apart.
    m.Fixture().Folder("C:\\Tools").Folder("C:\\Tmp");

    TSystemDirDetector second(nullptr, kCache, nullptr, true);
    EXPECT_EQ(Lines(second.GetTempDirs(nullptr)), first.Temp);
    EXPECT_EQ(Lines(second.GetProgramDirs(nullptr)), first.Program);
    EXPECT_EQ(Lines(second.GetSearchDirs(nullptr)), first.Search);
    // A getter's words apply to cached lines just as they do to fresh ones.
    const auto ignore = Words({QStringLiteral("x86")});
    EXPECT_EQ(Lines(second.GetProgramDirs(ignore.get())),
              Sorted({QStringLiteral("C:\\Program Files\\"), QStringLiteral("C:\\ProgramData\\")}));

    Finish(second);
    const QStringList program = Sorted(kWindows7ProgramDirs + QStringList{QStringLiteral("C:\\Tools\\")});
    const QStringList temp = Sorted(kWindows7TempDirs + QStringList{QStringLiteral("C:\\Tmp\\")});
    EXPECT_EQ(Lines(second.GetProgramDirs(nullptr)), program);
    EXPECT_EQ(Lines(second.GetTempDirs(nullptr)), temp);
    // The second run has replaced the first run's files, so a third start would answer with the
    // new folders.
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "ProgramDirs.dat"), CacheBytes(program));
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "TempDirs.dat"), CacheBytes(temp));
}

TEST(SystemDirDetector, NonAnsiFolderNamesSurviveTheCacheFiles) {
    const QString apps = QString::fromUtf8("C:\\Apps \xCE\xA9mega\\");
    const QString temp = QString::fromUtf8("C:\\Temp_\xE6\x97\xA5\xE6\x9C\xAC\\");
    const QString accented = QString::fromUtf8("C:\\Caf\xC3\xA9 Tools\\");  // in the ANSI code page too
    TDetectorMachine m;
    m.Fixture().Folder(apps).Folder(temp).Folder(accented);
    m.Open();
    const TDetected first = Detect();
    // Without these checks the comparison below could succeed with the names missing from both
    // runs.
    ASSERT_TRUE(first.Program.contains(apps));
    ASSERT_TRUE(first.Program.contains(accented));
    ASSERT_TRUE(first.Temp.contains(temp));
    EXPECT_TRUE(m.Fixture().ReadHost(kCache + "ProgramDirs.dat").contains(apps.toUtf8()));

    // Held back, so the lists compared below come from the files and not from a new scan.
    TSystemDirDetector second(nullptr, kCache, nullptr, true);
    EXPECT_EQ(Lines(second.GetProgramDirs(nullptr)), first.Program);
    EXPECT_EQ(Lines(second.GetTempDirs(nullptr)), first.Temp);
    EXPECT_EQ(Lines(second.GetSearchDirs(nullptr)), first.Search);
}

struct TCacheFileCase {
    const char* Name;
    QByteArray Bytes;
    QStringList Expected;
};

TEST(SystemDirDetector, CacheFilesWithAndWithoutByteOrderMark) {
    const QString omega = QString::fromUtf8("C:\\\xCE\xA9\\");
    const QString cafe = QString::fromUtf8("C:\\Caf\xC3\xA9\\");
    const QString euro = QString::fromUtf8("C:\\\xE2\x82\xAC\\");
    // Builds the bytes by hand, so the result does not depend on the byte order of the host:
    // U+00E9 becomes E9 00 in little-endian and 00 E9 in big-endian form, after the matching mark.
    const auto utf16 = [](const QString& Text, bool BigEndian) {
        QByteArray bytes = BigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : Text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes.append(BigEndian ? high : low).append(BigEndian ? low : high);
        }
        return bytes;
    };
    // Bytes without a mark are read in the ANSI code page, where E9 is the accented e and 80 the
    // euro sign. Bare line feeds end a line too, empty lines are skipped, and the last line needs
    // no ending.
    const TCacheFileCase cases[] = {
        {"UTF-8", CacheBytes({omega, cafe}), {omega, cafe}},
        {"UTF-16 LE", utf16(omega + "\r\n" + cafe + "\r\n", false), {omega, cafe}},
        {"UTF-16 BE", utf16(omega + "\r\n" + cafe + "\r\n", true), {omega, cafe}},
        {"ANSI", QByteArray("C:\\Caf\xE9\\\r\nC:\\\x80\\\r\n"), {cafe, euro}},
        {"bare line feeds, empty lines", QByteArray("C:\\A\\\n\n\r\nC:\\B\\"), {"C:\\A\\", "C:\\B\\"}},
        {"empty", QByteArray(), {}},
    };
    TDetectorMachine m;
    m.Open();
    // While the worker is held back, each getter call reads the file anew, so one detector serves
    // all cases although the file changes in between.
    TSystemDirDetector detector(nullptr, kCache, nullptr, true);
    for (const TCacheFileCase& c : cases) {
        m.Fixture().File(kCache + "SearchDirs.dat", c.Bytes);
        EXPECT_EQ(detector.GetSearchDirs(nullptr)->ToStringList(), c.Expected) << c.Name;
    }
}

TEST(SystemDirDetector, SaveToCacheDropsEmptyLines) {
    TDetectorMachine m;
    m.Open();
    // The folder does not exist yet and is given without a closing backslash; the detector adds
    // the backslash and creates both levels.
    TSystemDirDetector detector(nullptr, kCache + "New\\Deeper", nullptr);
    Finish(detector);
    EXPECT_EQ(detector.CacheDir(), kCache + "New\\Deeper\\");
    auto data = Words({QStringLiteral("C:\\B\\"), QString(), QStringLiteral("C:\\A\\"), QString()});
    detector.SaveToCache(*data, "Other.dat");
    // The empty lines are removed from the caller's own list, not just from the file. The order
    // stays as given, unsorted.
    EXPECT_EQ(data->ToStringList(), (QStringList{"C:\\B\\", "C:\\A\\"}));
    EXPECT_EQ(m.Fixture().ReadHost(kCache + "New\\Deeper\\Other.dat"), CacheBytes({"C:\\B\\", "C:\\A\\"}));
}

TEST(SystemDirDetector, CacheFilesGiveBackWhatWasSaved) {
    // The same character serves as the byte order mark of the file. Loading may strip only the one
    // that saving put in front; a second one belongs to the first name and has to come back with
    // it.
    const QChar bom(0xFEFF);
    const struct {
        const char* Name;
        QStringList Lines;
    } cases[] = {
        {"plain", {"C:\\A\\", "C:\\B\\"}},
        {"first name begins with U+FEFF", {QString(bom) + "C:\\A\\", "C:\\B\\"}},
        {"later name begins with U+FEFF", {"C:\\A\\", QString(bom) + "C:\\B\\"}},
        {"only U+FEFF", {QString(bom)}},
        {"two U+FEFF", {QString(bom) + bom + "C:\\A\\"}},
        {"U+FEFF inside", {QString("C:\\A") + bom + "\\"}},
        {"outside the code page", {QString::fromUtf8("C:\\\xCE\xA9\\")}},
    };
    TDetectorMachine m;
    m.Open();
    TSystemDirDetector detector(nullptr, kCache, nullptr, true);
    for (const auto& c : cases) {
        auto data = Words(c.Lines);
        detector.SaveToCache(*data, "RoundTrip.dat");
        TStringList loaded;
        detector.LoadFromCache(loaded, "RoundTrip.dat");
        EXPECT_EQ(loaded.ToStringList(), c.Lines) << c.Name;
    }
}

TEST(SystemDirDetector, CacheFolderOutsideTheMachineIsNeverWritten) {
    TDetectorMachine m;
    m.Fixture().LinkOutside("C:\\Linked", "cache");
    m.Open();
    // The cache folder would lie behind a link that leads out of the machine's folder. The lists
    // must still be found, but nothing may be created at the link's target.
    TSystemDirDetector detector(nullptr, "C:\\Linked\\Cache", nullptr);
    Finish(detector);
    EXPECT_EQ(Lines(detector.GetTempDirs(nullptr)), kWindows7TempDirs);
    EXPECT_TRUE(QDir(m.Fixture().OutsidePath("cache")).isEmpty());
}

TEST(SystemDirDetector, StartsItsWorkerOnce) {
    TDetectorMachine m;
    m.Open();
    TSystemDirDetector detector(nullptr, kCache, nullptr);
    // The constructor has already started the worker, so this call changes nothing, and neither
    // does the one after the worker's end: "C:\Apps" is added in between and would turn up if a
    // second scan ran.
    detector.StartThread();
    Finish(detector);
    m.Fixture().Folder("C:\\Apps");
    detector.StartThread();
    EXPECT_FALSE(detector.ThreadRunning());
    EXPECT_EQ(Lines(detector.GetProgramDirs(nullptr)), kWindows7ProgramDirs);
}

TEST(SystemDirDetector, DestroyingAHeldBackWorkerStopsAndJoinsIt) {
    TDetectorMachine m;
    m.Open();
    { TSystemDirDetector detector(nullptr, kCache, nullptr, true); }
    // A hand-over left in the queue would run here and create the cache folder, whose absence is
    // checked next.
    PumpEvents();
    EXPECT_FALSE(m.Fixture().HostExists(kCache));
}

TEST(SystemDirDetector, DestroyingARunningWorkerJoinsItAndDropsItsResults) {
    TDetectorMachine m;
    m.Fixture().Folder("C:\\Apps\\A\\B").Folder("C:\\Tools\\C\\D");
    m.Open();
    // How far the worker has got when its detector is destroyed depends on thread timing, so
    // repeated runs can meet it at different points. None of them may leave a cache folder behind.
    for (int run = 0; run < 20; ++run) {
        { TSystemDirDetector detector(nullptr, kCache, nullptr); }
        PumpEvents();
    }
    EXPECT_FALSE(m.Fixture().HostExists(kCache));
}

TEST(SystemDirDetector, AHandOverStillQueuedAtDestructionIsDropped) {
    TDetectorMachine m;
    m.Open();
    {
        TSystemDirDetector detector(nullptr, kCache, nullptr, true);
        detector.WaitFor();  // the worker has ended; its hand-over waits in the event queue
        EXPECT_TRUE(detector.ThreadRunning());
    }
    // The detector no longer exists, so processing the queue must neither reach it nor write its
    // files.
    PumpEvents();
    EXPECT_FALSE(m.Fixture().HostExists(kCache));
}
