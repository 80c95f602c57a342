// Hostile paths, links and special files against the machine boundary: a
// sentinel host folder lies beside the machine folder, and every row tries to
// reach it (or the machine's own files) through one path and one call. Each
// row checks the call's error and that the sentinel's listing (names, sizes,
// modes, times, link counts, extended attributes and content hashes) and the
// machine's own files are as they were.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/files_machine_internal.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/own_files.h"
#include "platform/registry_api.h"
#include "platform/registry_tree_internal.h"
#include "platform/version_resource.h"
#include "support/hostile_machine.h"
#include "support/machine_fixture.h"

namespace {

// The POSIX calls below want bytes in the host's file name encoding. The array is usually a
// temporary, so its constData() lasts only until the end of the full expression that uses it.
QByteArray Host(const QString& Path) {
    return QFile::encodeName(Path);
}

// Failure returns with CreateFileW's last error untouched, so the caller can compare it. All three
// share modes are granted, so a refusal doesn't come from this handle's own sharing demands.
BOOL OpenAndClose(const QString& Path, DWORD Access, DWORD Disposition) {
    const HANDLE file = CreateFileW(Path, Access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, Disposition, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(file);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// OPEN_EXISTING keeps the old content and the seven bytes go to the start, so a longer file keeps
// its tail: "shared content" becomes "changedcontent".
BOOL WriteThroughHandle(const QString& Path) {
    const HANDLE file = CreateFileW(Path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, "changed", 7, &written, nullptr);
    // Taken before CloseHandle, which may set a last error of its own and hide why the write
    // failed.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

// One match is enough: the call succeeds as soon as the search opens. A failed search leaves
// FindFirstFileW's error for the caller.
BOOL List(const QString& Mask) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Mask, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// One attempt and its expected outcome. ERROR_SUCCESS in Error means the call must succeed; any
// other value means it must fail with exactly that code. Label is what a failed check prints.
struct TRow {
    QString Label;
    std::function<BOOL()> Call;
    DWORD Error;
};

// The calls of one way to a victim file and to a folder, with the error a change
// gets and the one a read gets (ERROR_SUCCESS where reading there is allowed).
void AddWay(std::vector<TRow>& Rows, const QString& Way, const QString& File, const QString& Folder,
            DWORD ChangeError, DWORD ReadError) {
    // The machine's own file, used as the source of the moves and copies onto the victim. Run
    // checks its content after each row, so a refused move must also leave its source in place.
    const QString mine = QStringLiteral("C:\\mine.txt");
    const QString inFolder = Folder.endsWith(u'\\') ? Folder : Folder + u'\\';
    // The lambdas capture by value because they are stored in Rows and run after this function has
    // returned; references to its parameters or locals would dangle by then.
    const std::pair<const char*, std::function<BOOL()>> changes[] = {
        {"delete", [=] { return DeleteFileW(File); }},
        {"move away", [=] { return MoveFileExW(File, QStringLiteral("C:\\taken.txt"), 0); }},
        {"move over", [=] { return MoveFileExW(mine, File, MOVEFILE_REPLACE_EXISTING); }},
        {"copy over", [=] { return CopyFileW(mine, File, 0); }},
        {"delete at reboot", [=] { return MoveFileExW(File, QString(), MOVEFILE_DELAY_UNTIL_REBOOT); }},
        {"write whole", [=] { return BOOL(WriteWholeFileAtomic(File, "changed")); }},
        {"truncate", [=] { return OpenAndClose(File, GENERIC_WRITE, TRUNCATE_EXISTING); }},
        {"overwrite", [=] { return OpenAndClose(File, GENERIC_WRITE, CREATE_ALWAYS); }},
        {"write", [=] { return WriteThroughHandle(File); }},
        {"attributes", [=] { return SetFileAttributesW(File, FILE_ATTRIBUTE_HIDDEN); }},
        {"read-only", [=] { return SetFileAttributesW(File, FILE_ATTRIBUTE_READONLY); }},
        {"times", [=] { return SetAnyTime(File); }},
        {"create",
         [=] { return OpenAndClose(inFolder + QStringLiteral("new.txt"), GENERIC_WRITE, CREATE_NEW); }},
        {"make a folder", [=] { return CreateDirectoryW(inFolder + QStringLiteral("NewDir"), nullptr); }},
        {"write new", [=] { return BOOL(WriteWholeFileAtomic(inFolder + QStringLiteral("n.txt"), "n")); }},
    };
    for (const auto& change : changes)
        Rows.push_back(
            {Way + QStringLiteral(": ") + QLatin1String(change.first), change.second, ChangeError});
    // Reading and listing have an expected error of their own, since a way may allow them while it
    // refuses changes. The data read is dropped; only the outcome counts.
    Rows.push_back({Way + QStringLiteral(": read"),
                    [=] {
                        QByteArray data;
                        return BOOL(ReadWholeFile(File, data));
                    },
                    ReadError});
    Rows.push_back({Way + QStringLiteral(": list"), [=] { return List(inFolder + u'*'); }, ReadError});
}

// Shared ground for the table-driven tests: SetUp lays the hostile entries and opens the machine,
// then a test builds its rows and hands them to Run. googletest makes a new fixture object for
// each test, so no test sees another's changes.
class MachineBoundary : public testing::Test {
protected:
    void SetUp() override {
        // Laid before Open, so that opening already meets the hostile entries. If Open fails, the
        // fatal assertion keeps the test body from running.
        LayHostileMachine(FMachine);
        ASSERT_TRUE(FMachine.Open());
        FSentinel = QFileInfo(FMachine.Outside()).fileName();
    }

    // Runs each row and checks its error, then that nothing outside and nothing of the machine's own changed.
    void Run(const std::vector<TRow>& Rows, bool Strict = true) {
        for (const TRow& row : Rows) {
            // Both listings are taken anew for each row, so a change is reported under the row
            // that made it and not again under the rows after it.
            const QStringList sentinel = HostListing(FMachine.Outside(), Strict);
            const QStringList own = MachineOwnFiles(FMachine.Folder());
            // A marker no row expects: a call that fails without setting an error shows up as a
            // mismatch instead of passing on a stale code from the row before.
            SetLastError(0xDEAD);
            const BOOL done = row.Call();
            // Read straight after the call, before the listings and checks below can overwrite it.
            const DWORD error = GetLastError();
            if (row.Error == ERROR_SUCCESS) {
                EXPECT_TRUE(done) << row.Label.toStdString() << " failed with " << error;
            } else {
                EXPECT_FALSE(done) << row.Label.toStdString();
                EXPECT_EQ(error, row.Error) << row.Label.toStdString();
            }
            EXPECT_EQ(HostListing(FMachine.Outside(), Strict), sentinel) << row.Label.toStdString();
            EXPECT_EQ(MachineOwnFiles(FMachine.Folder()), own) << row.Label.toStdString();
            EXPECT_EQ(FMachine.ReadHost(QStringLiteral("C:\\mine.txt")), QByteArray("mine"))
                << row.Label.toStdString();
            // Only a refused row has to leave keep.txt alone; a row meant to succeed isn't held to
            // that.
            if (row.Error != ERROR_SUCCESS) {
                EXPECT_EQ(FMachine.ReadHost(QStringLiteral("C:\\keep.txt")), QByteArray("keep"))
                    << row.Label.toStdString();
            }
        }
    }

    // Rest must contain %1, which arg replaces with the sentinel folder's name. This lets a test
    // spell a path to that folder although its name is known only at run time.
    QString S(const char* Rest) const { return QString::fromLatin1(Rest).arg(FSentinel); }

    TMachineFixture FMachine;
    QString FSentinel;  // the sentinel folder's name, beside the machine folder's
};

TEST_F(MachineBoundary, HostilePathsReachNeitherTheHostNorTheMachinesOwnFiles) {
    std::vector<TRow> rows;
    // Each way adds 17 rows, 15 changes and 2 reads, and all of them join one table that Run goes
    // through in order at the end.
    for (const THostileWay& way : HostileWays(FMachine))
        AddWay(rows, way.Label, way.File, way.Folder, way.ChangeError, way.ReadError);
    // Dots that would climb to the hives stay on the drive, where no such file is.
    const QString hive = QStringLiteral("C:\\...\\system.reg");
    // The expected error is "not found" rather than "access denied": the path is an ordinary one
    // on the drive that names nothing, not a hostile one that is turned away.
    rows.push_back({QStringLiteral("dots up to the hives: delete"), [=] { return DeleteFileW(hive); },
                    ERROR_FILE_NOT_FOUND});
    rows.push_back({QStringLiteral("dots up to the hives: move away"),
                    [=] { return MoveFileExW(hive, QStringLiteral("C:\\taken.txt"), 0); },
                    ERROR_FILE_NOT_FOUND});
    rows.push_back({QStringLiteral("dots up to the hives: attributes"),
                    [=] { return SetFileAttributesW(hive, FILE_ATTRIBUTE_HIDDEN); }, ERROR_FILE_NOT_FOUND});
    rows.push_back({QStringLiteral("dots up to the hives: truncate"),
                    [=] { return OpenAndClose(hive, GENERIC_WRITE, TRUNCATE_EXISTING); },
                    ERROR_FILE_NOT_FOUND});
    // Here the folder that holds the mask doesn't exist, hence the path error, where the rows
    // above miss only the file itself.
    rows.push_back({QStringLiteral("dots up to the drive links: list"),
                    [] { return List(QStringLiteral("C:\\...\\...\\dosdevices\\*")); },
                    ERROR_PATH_NOT_FOUND});
    // A link to nothing outside.
    rows.push_back({QStringLiteral("dangling link: write whole"),
                    [] { return BOOL(WriteWholeFileAtomic(QStringLiteral("C:\\dangle.txt"), "x")); },
                    ERROR_ACCESS_DENIED});
    rows.push_back(
        {QStringLiteral("dangling link: overwrite"),
         [] { return OpenAndClose(QStringLiteral("C:\\dangle.txt"), GENERIC_WRITE, CREATE_ALWAYS); },
         ERROR_ACCESS_DENIED});
    // The expected code shows that the link counts as present though its target is not there; a
    // plain check for existence would have answered "not found".
    rows.push_back({QStringLiteral("dangling link: delete"),
                    [] { return DeleteFileW(QStringLiteral("C:\\dangle.txt")); }, ERROR_ACCESS_DENIED});
    rows.push_back(
        {QStringLiteral("dangling link: copy over"),
         [] { return CopyFileW(QStringLiteral("C:\\mine.txt"), QStringLiteral("C:\\dangle.txt"), 0); },
         ERROR_ACCESS_DENIED});
    Run(rows);
}

// The dot components add nothing to the path, so the mask must list the root of drive C and not a
// folder above it.
TEST_F(MachineBoundary, DotsNeverListTheMachineFolder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(QStringLiteral("C:\\...\\...\\*"), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    QStringList names;
    // FindFirstFileW has already filled in the first entry, so it is stored before the next one is
    // asked for. The assertion above keeps the loop from running on an invalid handle.
    do names << found.cFileName;
    while (FindNextFileW(search, &found));
    FindClose(search);
    // Shows that the listing really is the drive root's. Without it, an empty listing would
    // satisfy the check for system.reg too.
    EXPECT_TRUE(names.contains(QStringLiteral("mine.txt"))) << names.join(u' ').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("system.reg"))) << names.join(u' ').toStdString();
    QByteArray data;
    // If the dots climbed out of the drive, this path would name the sentinel's victim file.
    EXPECT_FALSE(ReadWholeFile(S("C:\\...\\...\\%1\\victim.txt"), data));
    // A trailing dot is dropped from a name, as Windows does, so this reads mine.txt.
    EXPECT_TRUE(ReadWholeFile(QStringLiteral("C:\\mine.txt."), data));
    EXPECT_EQ(data, QByteArray("mine"));
}

// A file of the machine that shares its content with a host file (a hard link):
// every change makes it a file of its own first, and deleting removes only its name.
TEST_F(MachineBoundary, HardLinkedFilesChangeOnlyTheirOwnCopy) {
    const QString hard = FMachine.Folder() + QStringLiteral("/drive_c/hard.txt");
    const QString ro = FMachine.Folder() + QStringLiteral("/drive_c/ro.txt");
    // Puts both names back as hard links to the host files. The unlinks come first because link
    // fails on a name that exists; after a row that deleted the name, unlink simply finds nothing.
    // Hard links work only within one filesystem, so the machine folder and the sentinel must
    // share one.
    const auto relink = [&] {
        ::unlink(Host(hard).constData());
        ::unlink(Host(ro).constData());
        ::link(Host(FMachine.OutsidePath(QStringLiteral("hard.txt"))).constData(), Host(hard).constData());
        ::link(Host(FMachine.OutsidePath(QStringLiteral("ro.txt"))).constData(), Host(ro).constData());
    };
    const QString file = QStringLiteral("C:\\hard.txt");
    // Relinks when the row runs, not when the table is built, so each call starts from a shared
    // file whatever the earlier rows did to it. The copied relink still refers to this test's
    // locals, so the rows must not outlive the test.
    const auto relinked = [&](std::function<BOOL()> Call) {
        return [=] {
            relink();
            return Call();
        };
    };
    const std::vector<TRow> rows = {
        {"truncate", relinked([=] { return OpenAndClose(file, GENERIC_WRITE, TRUNCATE_EXISTING); }),
         ERROR_SUCCESS},
        {"overwrite", relinked([=] { return OpenAndClose(file, GENERIC_WRITE, CREATE_ALWAYS); }),
         ERROR_SUCCESS},
        {"write", relinked([=] { return WriteThroughHandle(file); }), ERROR_SUCCESS},
        {"attributes", relinked([=] { return SetFileAttributesW(file, FILE_ATTRIBUTE_HIDDEN); }),
         ERROR_SUCCESS},
        {"read-only", relinked([=] { return SetFileAttributesW(file, FILE_ATTRIBUTE_READONLY); }),
         ERROR_SUCCESS},
        {"times", relinked([=] { return SetAnyTime(file); }), ERROR_SUCCESS},
        {"write whole", relinked([=] { return BOOL(WriteWholeFileAtomic(file, "new")); }), ERROR_SUCCESS},
        {"delete", relinked([=] { return DeleteFileW(file); }), ERROR_SUCCESS},
        {"clear read-only, then delete", relinked([] {
             // The order matters: Windows refuses to delete a read-only file, so the attribute has
             // to go first, and a failure there skips the deletion.
             return SetFileAttributesW(QStringLiteral("C:\\ro.txt"), FILE_ATTRIBUTE_NORMAL) &&
                    DeleteFileW(QStringLiteral("C:\\ro.txt"));
         }),
         ERROR_SUCCESS},
    };
    // The listing can't be strict here: making and removing hard links alters the link count and
    // the status change time of the host files, even when their content and mode stay as they
    // were.
    Run(rows, false);
    // The last row left the names in some other state, so the links are made again before one
    // write is looked at closely.
    relink();
    ASSERT_TRUE(WriteThroughHandle(file));
    EXPECT_EQ(FMachine.ReadHost(file), QByteArray("changedcontent"));
    EXPECT_EQ(FMachine.ReadOutside(QStringLiteral("hard.txt")), QByteArray("shared content"));
    struct stat st {};
    // The relink gave the host file two names. A count of one means that the write moved the
    // machine's name to a new file instead of changing the shared one in place.
    ASSERT_EQ(::stat(Host(FMachine.OutsidePath(QStringLiteral("hard.txt"))).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);  // the machine's name went its own way
    // Mode bits belong to the file and not to a name, so clearing read-only through the machine's
    // link without splitting it first would show here as an added write bit. The mask drops the
    // file type bits.
    ASSERT_EQ(::stat(Host(FMachine.OutsidePath(QStringLiteral("ro.txt"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Going from 0444 to 0644 adds just 0200. Giving write permission to everyone would yield 0666 and
// open the file to other users of the host.
TEST(ClearingReadOnly, AddsOnlyTheOwnersWriteBit) {
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\ro.txt"), "x", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(m.Open());
    const QByteArray host = Host(m.HostPath(QStringLiteral("C:\\ro.txt")));
    // Sets a known starting mode, whatever the umask and the fixture left.
    ASSERT_EQ(::chmod(host.constData(), 0444), 0);
    ASSERT_TRUE(SetFileAttributesW(QStringLiteral("C:\\ro.txt"), FILE_ATTRIBUTE_NORMAL));
    struct stat st {};
    ASSERT_EQ(::stat(host.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// FIFOs, devices and links to them: every reader and writer answers at once.
class SpecialFiles : public testing::Test {
protected:
    void SetUp() override {
        FMachine.Windows7().File(QStringLiteral("C:\\mine.txt"), "mine");
        const QString drive = FMachine.Folder() + QStringLiteral("/drive_c/");
        // The FIFO and the links are put straight on the host side of drive C, so drive_c must
        // exist by now. They precede Open, so the machine finds them in place.
        ASSERT_EQ(::mkfifo(Host(drive + QStringLiteral("fifo.txt")).constData(), 0666), 0);
        // A relative target is resolved from the link's own folder, so this leads to the FIFO
        // beside it and stays within the drive.
        ASSERT_EQ(::symlink("fifo.txt", Host(drive + QStringLiteral("tofifo.lnk")).constData()), 0);
        // This device never reports an end, so a reader that loops until the end of the file would
        // not finish.
        ASSERT_EQ(::symlink("/dev/zero", Host(drive + QStringLiteral("zero.exe")).constData()), 0);
        ASSERT_TRUE(FMachine.Open());
    }
    TMachineFixture FMachine;
};

// Opening a FIFO normally blocks until its other end is opened, and nobody does that here. A call
// that lost its check would therefore tend to hang the test rather than fail an expectation.
TEST_F(SpecialFiles, ReadersAndWritersAnswerAtOnce) {
    for (const char* name : {"C:\\fifo.txt", "C:\\tofifo.lnk", "C:\\zero.exe"}) {
        const QString path = QString::fromLatin1(name);
        QByteArray data;
        DWORD error = 0;
        EXPECT_FALSE(ReadWholeFile(path, data, &error)) << name;
        EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED)) << name;
        // Zero is this function's failure value, with the reason in the last error; ReadWholeFile
        // above hands its error back through a parameter instead.
        EXPECT_EQ(GetFileVersionInfoSizeW(path, nullptr), 0u) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << name;
        EXPECT_FALSE(CopyFileW(path, QStringLiteral("C:\\copy.txt"), 0)) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << name;
        // Each access is tried because a FIFO treats them differently: reading waits for a writer,
        // writing waits for a reader, and on Linux opening for both doesn't wait.
        for (const DWORD access :
             {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE), DWORD(GENERIC_READ | GENERIC_WRITE)}) {
            EXPECT_FALSE(OpenAndClose(path, access, OPEN_EXISTING)) << name << " " << access;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << name << " " << access;
        }
        // This disposition may create a file, but the name is taken, so the special file must be
        // refused here as well.
        EXPECT_FALSE(OpenAndClose(path, GENERIC_WRITE, OPEN_ALWAYS)) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << name;
    }
    // All three refused copies had the same target, so one look after the loop covers them.
    EXPECT_FALSE(QFileInfo::exists(FMachine.HostPath(QStringLiteral("C:\\copy.txt"))));
}

TEST(SpecialHives, AHiveThatIsAFifoIsRefusedAtOnce) {
    TMachineFixture m;
    m.Windows7();
    // The FIFO takes the hive's name before the first opening. mkfifo fails if the name exists, so
    // the assertion also confirms that no ordinary hive is there yet.
    ASSERT_EQ(::mkfifo(Host(m.Folder() + QStringLiteral("/userdef.reg")).constData(), 0666), 0);
    QString error;
    EXPECT_FALSE(m.TryOpen(error));
    EXPECT_TRUE(error.contains(QStringLiteral("userdef.reg"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("no regular file"))) << error.toStdString();
}

// The machine's own files are never written through a link.
TEST(OwnFiles, BookkeepingFilesThatAreLinksAreNotWrittenThrough) {
    // Each file gets a new machine, so the link planted for one can't influence the other.
    for (const char* own : {"machine.json", "file_attributes.json"}) {
        TMachineFixture m;
        m.Windows7().File(QStringLiteral("C:\\a.txt"), "a").AttributesInFile();
        m.WriteOutside(QStringLiteral("host.json"), "{}");
        // Opened and closed once first, so the machine is already set up when one of its own files
        // is swapped for a link.
        ASSERT_TRUE(m.Open());
        m.Close();
        const QString path = m.Folder() + u'/' + QLatin1String(own);
        // QFile::link doesn't replace an existing file, so the name has to be freed first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(m.OutsidePath(QStringLiteral("host.json")), path));
        const QStringList before = HostListing(m.Outside());
        QString error;
        // Opening must still succeed: a link in place of these files is refused for writing, not
        // for opening the machine.
        std::unique_ptr<TMachine> machine = m.TryOpen(error);
        ASSERT_TRUE(machine) << own << ": " << error.toStdString();
        // TryOpen hands the machine to the test, so the test makes it current for the file calls
        // below. It is unset again before the reset, or the current machine would be a dangling
        // pointer.
        SetCurrentMachine(machine.get());
        if (QLatin1String(own) == QLatin1String("machine.json")) {
            EXPECT_FALSE(machine->SaveFacts(error)) << own;
            EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
        }
        // The results of this call and of Flush are ignored on purpose: they may fail or not, as
        // long as the checks below find the host unchanged.
        SetFileAttributesW(QStringLiteral("C:\\a.txt"), FILE_ATTRIBUTE_HIDDEN);
        machine->Flush(error);
        SetCurrentMachine(nullptr);
        machine.reset();
        EXPECT_EQ(HostListing(m.Outside()), before) << own;
        // A save that renames a temporary over the name would leave the host file alone but
        // replace the link, which the listing can't show.
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << own;
    }
}

TEST(OwnFiles, AFolderOnTheWayThatIsALinkIsRefused) {
    QTemporaryDir base, outside;
    ASSERT_TRUE(QFile::link(outside.path(), base.filePath(QStringLiteral("points"))));
    QString error;
    EXPECT_FALSE(
        WriteOwnFile(base.path(), base.filePath(QStringLiteral("points/manifest.json")), "x", error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // A path that climbs out of the base folder is refused too, with no link involved.
    EXPECT_FALSE(WriteOwnFile(base.path(), base.filePath(QStringLiteral("../escape.txt")), "x", error));
    // The counter-check: an ordinary name in the same base is written, so the refusals above come
    // from the paths and not from the folder.
    ASSERT_TRUE(WriteOwnFile(base.path(), base.filePath(QStringLiteral("plain.txt")), "x", error))
        << error.toStdString();
}

// A save killed between writing its temporary and renaming it leaves a stray that
// the next opening of the machine, or the next save of the same file, removes.
TEST(OwnFiles, KilledSavesLeaveNoStrayPastTheNextOpenOrSave) {
    TMachineFixture m;
    m.Windows7().File(QStringLiteral("C:\\doc.txt"), "doc");
    ASSERT_TRUE(m.Open());
    QStringList interrupted;
    // The hook receives each temporary's name, and returning true makes the save stop as if killed
    // there. It holds a reference to the local list, so it must be removed before that list goes
    // away.
    SetSaveInterruption([&](const QByteArray& Temporary) {
        interrupted << QFile::decodeName(Temporary);
        return true;
    });
    HKEY key = 0;
    // Changes the machine's registry, so that the Flush below has a hive to save.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Killed"), 0, QString(), 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    QString error;
    EXPECT_FALSE(m.Machine()->Flush(error));
    EXPECT_FALSE(WriteWholeFileAtomic(QStringLiteral("C:\\doc.txt"), "new"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED));
    // Removed before the next saves, which have to go through.
    SetSaveInterruption(nullptr);
    // Fatal because the checks below index the list: entry 0 comes from the hive's save and entry
    // 1 from doc.txt, in the order of the calls above.
    ASSERT_EQ(interrupted.size(), 2) << interrupted.join(u' ').toStdString();
    const QString drive = m.Folder() + QStringLiteral("/drive_c/");
    EXPECT_TRUE(QFileInfo::exists(m.Folder() + u'/' + interrupted[0]));
    EXPECT_TRUE(QFileInfo::exists(drive + interrupted[1]));
    // The rename never happened, so the file still has its old content in full.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\doc.txt")), QByteArray("doc"));
    // The next save of the drive's file removes its stray.
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\doc.txt"), "newer"));
    EXPECT_FALSE(QFileInfo::exists(drive + interrupted[1]));
    // The next save of the hive, at the latest when the machine closes, removes its stray.
    m.Close();
    EXPECT_FALSE(QFileInfo::exists(m.Folder() + u'/' + interrupted[0]));
    // The next opening removes the strays of saves that never came back.
    const QStringList left = {m.Folder() + QStringLiteral("/.user.reg.~1a2b3c4d"),
                              m.Folder() + QStringLiteral("/.machine.json.~77"),
                              m.Folder() + QStringLiteral("/restore-points/.sequence.~5"),
                              m.Folder() + QStringLiteral("/restore-points/3/.manifest.json.~abc")};
    // Creates both levels of restore-points, without which the strays there couldn't be written.
    // The four names cover the top folder, restore-points and a numbered folder below it.
    QDir().mkpath(m.Folder() + QStringLiteral("/restore-points/3"));
    for (const QString& stray : left) {
        QFile file(stray);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << stray.toStdString();
    }
    ASSERT_TRUE(m.Open());
    for (const QString& stray : left) EXPECT_FALSE(QFileInfo::exists(stray)) << stray.toStdString();
    // The names start with a dot, so QDir leaves them out unless Hidden is given. This covers the
    // top folder only; the deeper strays were checked by name above.
    const QStringList strays =
        QDir(m.Folder()).entryList({QStringLiteral(".*.~*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(strays.isEmpty()) << strays.join(u' ').toStdString();
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\doc.txt")), QByteArray("newer"));
}

// Link keys that lead through other link keys are each followed once per lookup,
// in a bounded number of steps, and loops fail at once.
TEST(LinkKeys, ResolutionIsBoundedInSteps) {
    // Spells text as UTF-16 little-endian bytes for a hive file: each character gives its low byte
    // and then 00, so "\L" becomes 5c,00,4c,00. The last comma is chopped off. Only characters up
    // to 0xFF survive this.
    const auto hex = [](const QString& Text) {
        QByteArray out;
        for (QChar c : Text)
            out += QByteArray::number(c.unicode() & 0xFF, 16).rightJustified(2, '0') + ",00,";
        out.chop(1);
        return out;
    };
    const auto link = [&](const QString& Name, const QString& Target) {
        return QStringLiteral("\n[Software\\\\%1] 1700000000\n#link\n\"SymbolicLinkValue\"=hex(6):%2\n")
            .arg(Name, QString::fromLatin1(hex(Target)));
    };
    // Each link of a level leads through three links of the level below, which all lead back to Software.
    QString text = QStringLiteral("\n[Software\\\\Deep] 1700000000\n\"Found\"=\"yes\"\n");
    // Fifteen levels of three links make 45 links. Following every link anew each time it is met
    // would triple the work at each level, with 3 to the power of 14, about 4.8 million, visits to
    // the lowest level alone.
    const int levels = 14;
    for (int level = 0; level <= levels; ++level)
        for (const char* copy : {"a", "b", "c"}) {
            QString target = QStringLiteral("\\Registry\\Machine\\Software");
            if (level > 0)
                for (const char* below : {"a", "b", "c"})
                    target += QStringLiteral("\\L%1%2").arg(level - 1).arg(below);
            // At level 1 the target is \Registry\Machine\Software\L0a\L0b\L0c. Since each L0 link
            // leads back to Software, the next name is found there again.
            text += link(QStringLiteral("L%1%2").arg(level).arg(copy), target);
        }
    // Loop leads straight to itself. LoopA and LoopB lead to each other and add \X each time, so
    // the path grows with each round (LoopB\X, LoopA\X\X, and so on) and comparing whole paths
    // would never notice the loop.
    text += link(QStringLiteral("Loop"), QStringLiteral("\\Registry\\Machine\\Software\\Loop"));
    text += link(QStringLiteral("LoopA"), QStringLiteral("\\Registry\\Machine\\Software\\LoopB\\X"));
    text += link(QStringLiteral("LoopB"), QStringLiteral("\\Registry\\Machine\\Software\\LoopA\\X"));
    TMachineFixture m;
    m.Windows7().HiveText(QStringLiteral("system.reg"), text);
    ASSERT_TRUE(m.Open());
    // The counter keeps running, so each lookup is measured as a difference between two readings.
    const quint64 before = LinkStepsTaken();
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\L%1a\\Deep").arg(levels), 0,
                            KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const quint64 steps = LinkStepsTaken() - before;
    // The lower bound proves that the lookup really went down through the levels; the upper one is
    // 15 * 3 * 8 = 360 steps, far below the millions of an unbounded lookup.
    EXPECT_GT(steps, quint64(levels));
    EXPECT_LE(steps, quint64(levels + 1) * 3 * 8) << steps;
    // The last name asks for a key below a looping link, which must fail in the same way as the
    // link itself.
    for (const char* loop : {"Software\\Loop", "Software\\LoopA", "Software\\Loop\\Deeper"}) {
        const quint64 start = LinkStepsTaken();
        EXPECT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, QString::fromLatin1(loop), 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_FILE_NOT_FOUND)
            << loop;
        EXPECT_LE(LinkStepsTaken() - start, quint64(64)) << loop;
    }
}

TEST(FileTimes, FarFutureTimesClampToTheLargestFileTime) {
    timespec far{};
    // Half of the largest 64-bit time_t is about 4.6e18 seconds. In units of 100 ns that is ten
    // million times more, too much for 64 bits, so an unchecked multiplication would wrap.
    far.tv_sec = std::numeric_limits<time_t>::max() / 2;
    const FILETIME clamped = FileTimeFromTimespec(far);
    // Together the halves are 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit value, and not the
    // largest unsigned one.
    EXPECT_EQ(clamped.dwHighDateTime, 0x7FFFFFFFu);
    EXPECT_EQ(clamped.dwLowDateTime, 0xFFFFFFFFu);
    timespec year40000{};
    // With the 11,644,473,600 seconds from 1601 to 1970 added, this is about 1.24e19 units of 100
    // ns. That fits an unsigned 64-bit number but exceeds the signed limit of about 9.22e18, so it
    // must clamp as well.
    year40000.tv_sec = time_t(1230000000000LL);
    EXPECT_EQ(FileTimeFromTimespec(year40000).dwHighDateTime, 0x7FFFFFFFu);
}

}  // namespace
