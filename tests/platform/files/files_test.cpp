/*
 * Checks the Win32 file calls on a machine folder laid out on the host: how paths resolve, which
 * error code a failure leaves, and how attributes, times, searches, drives and System32
 * redirection behave. A test describes its files on a TMachineFixture, opens the machine, makes
 * the calls and then often looks at the host itself, so that the calls are not judged by their own
 * answers alone. Failures run mostly through tables of TErrorCase, whose loops clear the last
 * error before each call. Some tests close and reopen the machine to show that state was kept on
 * disk. The last tests compare searches with path calls and folder walks with searches, entry by
 * entry.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <barrier>
#include <thread>

#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/files.h"
#include "platform/files_find.h"
#include "platform/files_machine_internal.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/registry_api.h"
#include "support/machine_fixture.h"

namespace {

// Any failure counts as not there, whatever its error code, so use it where a plain yes or no is
// enough.
bool Exists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// Lists the names a pattern finds, in the order of the search. A failed first call gives an empty
// list, so no match and a bad folder look the same here.
QStringList FindAll(const QString& Pattern) {
    QStringList names;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so it is taken before FindNextFileW is
    // asked.
    do names << data.cFileName;
    while (FindNextFileW(search, &data));
    // Checked before FindClose, which might set the error anew: the search must have ended for
    // lack of entries and not for another reason.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    FindClose(search);
    return names;
}

// Reads the attribute from the host and not through the calls under test. An absent attribute, and
// one longer than 64 bytes, both give an empty array, which the tests compare with to show that
// nothing was written.
QByteArray HostXattr(const QString& Path, const char* Name) {
    char buffer[64];
    const ssize_t size = ::getxattr(QFile::encodeName(Path).constData(), Name, buffer, sizeof(buffer));
    return size < 0 ? QByteArray() : QByteArray(buffer, int(size));
}

QString Text(const char* S) {
    return QString::fromUtf8(S);
}

}  // namespace

TEST(Files, ResolvesEachComponentWithoutRegardToCase) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Program Files\\Vendor App\\App.EXE"), "MZ");
    ASSERT_TRUE(m.Open());
    const char* const kSpellings[] = {
        "C:\\Program Files\\Vendor App\\App.EXE",
        "c:\\PROGRAM FILES\\vendor app\\app.exe",
        "C:/program files/VENDOR APP/App.exe",
        "\\\\?\\C:\\Program Files\\Vendor App\\App.EXE",
        "C:\\Program Files\\.\\Vendor App\\..\\Vendor App\\app.exe",
        "C:\\Program Files\\\\Vendor App\\app.exe",
        "C:\\Program Files\\Vendor App\\app.exe. ",
        "C:\\..\\..\\Program Files\\Vendor App\\app.exe",
    };
    for (const char* path : kSpellings)
        EXPECT_EQ(GetFileAttributesW(Text(path)), FILE_ATTRIBUTE_ARCHIVE) << path;
    // The host path carries the names as they are stored, App.EXE and not the caller's APP.exe,
    // because the host tells the two apart.
    EXPECT_EQ(HostPathOfWindowsPath(QStringLiteral("c:\\program files\\vendor app\\APP.exe")),
              m.Folder() + QStringLiteral("/drive_c/Program Files/Vendor App/App.EXE"));
    EXPECT_EQ(WindowsPathOfHostPath(m.Folder() + QStringLiteral("/drive_c/Program Files")),
              QStringLiteral("C:\\Program Files"));
}

TEST(Files, ANewFileKeepsTheCallersSpelling) {
    TMachineFixture m;
    m.Folder(QStringLiteral("C:\\Vendor"));
    ASSERT_TRUE(m.Open());
    // The folder is found as Vendor although the caller writes VENDOR, while the new file takes
    // the caller's spelling, NewFile.Txt. The host check below tests both at once.
    const HANDLE file =
        CreateFileW(QStringLiteral("c:\\VENDOR\\NewFile.Txt"), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_TRUE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/Vendor/NewFile.Txt")).isFile());
    ASSERT_TRUE(CreateDirectoryW(QStringLiteral("C:\\vendor\\Sub Folder"), nullptr));
    EXPECT_TRUE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/Vendor/Sub Folder")).isDir());
    // A folder listed before a change is read again after it.
    EXPECT_TRUE(Exists(QStringLiteral("C:\\VENDOR\\SUB FOLDER")));
}

// One call that must fail. Call returns what the Win32 function returned, with 0 for failure, and
// Error is the code it must leave as the last error. What names the case in a failure message.
struct TErrorCase {
    const char* What;
    std::function<BOOL()> Call;
    DWORD Error;
};

TEST(Files, CommonFailuresGiveWin32Codes) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Data\\file.txt"), "data")
        .File(QStringLiteral("C:\\Data\\locked.txt"), "ro", FILE_ATTRIBUTE_READONLY)
        .File(QStringLiteral("C:\\Data\\Full\\inner.txt"), "x")
        .File(QStringLiteral("C:\\Data\\other.txt"), "other")
        .Folder(QStringLiteral("C:\\Data\\Empty"));
    ASSERT_TRUE(m.Open());
    // The path is captured as a pointer, so it has to be a string literal or something else that
    // outlives the table.
    const auto attributes = [](const char* Path) {
        return [=]() -> BOOL { return GetFileAttributesW(Text(Path)) != INVALID_FILE_ATTRIBUTES; };
    };
    // Closes the handle on success alone; after a failure nothing comes between CreateFileW and
    // the loop's reading of the last error.
    const auto opens = [](const char* Path, DWORD Access, DWORD Disposition) {
        return [=]() -> BOOL {
            const HANDLE h = CreateFileW(Text(Path), Access, 0, nullptr, Disposition, 0, 0);
            if (h == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(h);
            return 1;
        };
    };
    // A last part that is not there gives ERROR_FILE_NOT_FOUND, a folder not there on the way
    // ERROR_PATH_NOT_FOUND: compare C:\Data\missing.txt with C:\Nowhere\file.txt. A target that
    // exists gives different codes by call: ERROR_ALREADY_EXISTS for a move or a new folder,
    // ERROR_FILE_EXISTS for a copy or CREATE_NEW.
    const std::vector<TErrorCase> cases = {
        {"missing file", attributes("C:\\Data\\missing.txt"), ERROR_FILE_NOT_FOUND},
        {"missing folder on the way", attributes("C:\\Nowhere\\file.txt"), ERROR_PATH_NOT_FOUND},
        {"a file as a folder", attributes("C:\\Data\\file.txt\\x"), ERROR_PATH_NOT_FOUND},
        {"invalid name", attributes("C:\\Data\\a<b"), ERROR_INVALID_NAME},
        {"wildcard in a name", attributes("C:\\Data\\*.txt"), ERROR_INVALID_NAME},
        {"missing drive", attributes("Q:\\file.txt"), ERROR_PATH_NOT_FOUND},
        {"network path", attributes("\\\\server\\share\\x"), ERROR_BAD_NETPATH},
        {"empty path", attributes(""), ERROR_PATH_NOT_FOUND},
        {"delete read-only", [] { return DeleteFileW(Text("C:\\Data\\locked.txt")); }, ERROR_ACCESS_DENIED},
        {"delete a folder", [] { return DeleteFileW(Text("C:\\Data\\Empty")); }, ERROR_ACCESS_DENIED},
        {"delete missing", [] { return DeleteFileW(Text("C:\\Data\\missing.txt")); }, ERROR_FILE_NOT_FOUND},
        {"delete in missing folder", [] { return DeleteFileW(Text("C:\\No\\missing.txt")); },
         ERROR_PATH_NOT_FOUND},
        {"remove a full folder", [] { return RemoveDirectoryW(Text("C:\\Data\\Full")); },
         ERROR_DIR_NOT_EMPTY},
        {"remove a file as folder", [] { return RemoveDirectoryW(Text("C:\\Data\\file.txt")); },
         ERROR_DIRECTORY},
        {"remove a missing folder", [] { return RemoveDirectoryW(Text("C:\\Data\\Gone")); },
         ERROR_FILE_NOT_FOUND},
        {"remove a drive root", [] { return RemoveDirectoryW(Text("C:\\")); }, ERROR_ACCESS_DENIED},
        {"create an existing folder", [] { return CreateDirectoryW(Text("C:\\data\\empty"), nullptr); },
         ERROR_ALREADY_EXISTS},
        {"create over a file", [] { return CreateDirectoryW(Text("C:\\Data\\file.txt"), nullptr); },
         ERROR_ALREADY_EXISTS},
        {"create in a missing folder", [] { return CreateDirectoryW(Text("C:\\No\\New"), nullptr); },
         ERROR_PATH_NOT_FOUND},
        {"move onto a file",
         [] { return MoveFileExW(Text("C:\\Data\\file.txt"), Text("C:\\Data\\other.txt"), 0); },
         ERROR_ALREADY_EXISTS},
        {"move over a read-only file",
         [] {
             // Replacing is allowed here, so what refuses the move is the target's read-only
             // attribute and not its existence.
             return MoveFileExW(Text("C:\\Data\\file.txt"), Text("C:\\Data\\locked.txt"),
                                MOVEFILE_REPLACE_EXISTING);
         },
         ERROR_ACCESS_DENIED},
        {"move over a folder",
         [] {
             // The target folder is empty, and still a file may not take its place.
             return MoveFileExW(Text("C:\\Data\\file.txt"), Text("C:\\Data\\Empty"),
                                MOVEFILE_REPLACE_EXISTING);
         },
         ERROR_ACCESS_DENIED},
        {"move a missing file",
         [] { return MoveFileExW(Text("C:\\Data\\gone.txt"), Text("C:\\Data\\x.txt"), 0); },
         ERROR_FILE_NOT_FOUND},
        {"move into a missing folder",
         [] { return MoveFileExW(Text("C:\\Data\\file.txt"), Text("C:\\No\\x.txt"), 0); },
         ERROR_PATH_NOT_FOUND},
        {"copy onto a file",
         [] { return CopyFileW(Text("C:\\Data\\file.txt"), Text("C:\\Data\\other.txt"), 1); },
         ERROR_FILE_EXISTS},
        {"copy over a read-only file",
         [] { return CopyFileW(Text("C:\\Data\\file.txt"), Text("C:\\Data\\locked.txt"), 0); },
         ERROR_ACCESS_DENIED},
        {"copy a missing file",
         [] { return CopyFileW(Text("C:\\Data\\gone.txt"), Text("C:\\Data\\x.txt"), 0); },
         ERROR_FILE_NOT_FOUND},
        {"open missing", opens("C:\\Data\\missing.txt", GENERIC_READ, OPEN_EXISTING), ERROR_FILE_NOT_FOUND},
        {"open missing folder", opens("C:\\No\\missing.txt", GENERIC_READ, OPEN_EXISTING),
         ERROR_PATH_NOT_FOUND},
        {"create new over a file", opens("C:\\Data\\file.txt", GENERIC_WRITE, CREATE_NEW), ERROR_FILE_EXISTS},
        {"write a read-only file", opens("C:\\Data\\locked.txt", GENERIC_WRITE, OPEN_EXISTING),
         ERROR_ACCESS_DENIED},
        {"open a folder as a file", opens("C:\\Data\\Empty", GENERIC_READ, OPEN_EXISTING),
         ERROR_ACCESS_DENIED},
        {"bad disposition", opens("C:\\Data\\file.txt", GENERIC_READ, 9), ERROR_INVALID_PARAMETER},
        {"find in a missing folder",
         [] { return BOOL(FindFirstFileW(Text("C:\\No\\*"), nullptr) != INVALID_HANDLE_VALUE); },
         ERROR_PATH_NOT_FOUND},
        {"find nothing",
         [] { return BOOL(FindFirstFileW(Text("C:\\Data\\*.none"), nullptr) != INVALID_HANDLE_VALUE); },
         ERROR_FILE_NOT_FOUND},
        {"find below a file",
         [] { return BOOL(FindFirstFileW(Text("C:\\Data\\file.txt\\*"), nullptr) != INVALID_HANDLE_VALUE); },
         ERROR_DIRECTORY},
        {"close a bad handle", [] { return CloseHandle(0x12345); }, ERROR_INVALID_HANDLE},
        {"close a search with CloseHandle",
         [] {
             // A search handle belongs to FindClose. The error of CloseHandle is saved and set
             // again afterwards, because the FindClose that really ends the search could overwrite
             // it.
             const HANDLE search = FindFirstFileW(Text("C:\\Data\\*"), nullptr);
             const BOOL closed = CloseHandle(search);
             const DWORD error = GetLastError();
             FindClose(search);
             SetLastError(error);
             return closed;
         },
         ERROR_INVALID_HANDLE},
    };
    for (const TErrorCase& c : cases) {
        // Without this a case could pass on the code that the case before it left behind.
        SetLastError(0);
        EXPECT_FALSE(c.Call()) << c.What;
        EXPECT_EQ(GetLastError(), c.Error) << c.What;
    }
    // Nothing of the failures changed the files.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\file.txt")), QByteArray("data"));
    // other.txt and locked.txt were targets of refused moves and copies, so their old contents
    // show that nothing was written before the refusal.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\other.txt")), QByteArray("other"));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\locked.txt")), QByteArray("ro"));
}

// A name with half of a surrogate pair has no host name of its own: on the host
// it would be the name with U+FFFD in its place. Every call refuses it, and the
// file that does have that name stays where it is and is found, in the caller's
// spelling and in another case, by path and in the folder's listing.
TEST(Files, ANameWithALoneSurrogateIsRefusedAndTheFolderStaysAsItWas) {
    // Kept really has U+FFFD in its name. High and Low end in half a surrogate pair instead, and a
    // careless conversion to a host name would turn both into the name of Kept.
    TMachineFixture m;
    const QString Kept = QStringLiteral("C:\\Data\\u") + QChar(0xFFFD);
    // The same file as Kept, spelled in upper case.
    const QString Other = QStringLiteral("C:\\DATA\\U") + QChar(0xFFFD);
    m.File(Kept, "kept").File(QStringLiteral("C:\\Data\\plain.txt"), "plain");
    ASSERT_TRUE(m.Open());
    // Makes C:\Data the current folder, so that Relative, a bare name, would lead to the same
    // place as High.
    ASSERT_TRUE(SetCurrentDirectoryW(QStringLiteral("C:\\Data")));
    const QString High = QStringLiteral("C:\\Data\\u") + QChar(0xD800);
    const QString Low = QStringLiteral("C:\\Data\\u") + QChar(0xDC00);
    const QString Relative = QStringLiteral("u") + QChar(0xD800);
    const auto opens = [](const QString& Path, DWORD Disposition) {
        return [=]() -> BOOL {
            const HANDLE h = CreateFileW(Path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, Disposition, 0, 0);
            if (h == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(h);
            return 1;
        };
    };
    // Opening, creating and deleting must fail on the name before the host is asked. Otherwise
    // CREATE_ALWAYS would empty the kept file, and DeleteFileW would remove it.
    const std::vector<TErrorCase> cases = {
        {"delete", [&] { return DeleteFileW(High); }, ERROR_INVALID_NAME},
        {"delete, low half", [&] { return DeleteFileW(Low); }, ERROR_INVALID_NAME},
        {"delete, relative", [&] { return DeleteFileW(Relative); }, ERROR_INVALID_NAME},
        {"attributes", [&] { return BOOL(GetFileAttributesW(High) != INVALID_FILE_ATTRIBUTES); },
         ERROR_INVALID_NAME},
        {"open", opens(High, OPEN_EXISTING), ERROR_INVALID_NAME},
        {"create", opens(High, CREATE_ALWAYS), ERROR_INVALID_NAME},
        {"create a folder", [&] { return CreateDirectoryW(High, nullptr); }, ERROR_INVALID_NAME},
        {"remove a folder", [&] { return RemoveDirectoryW(High); }, ERROR_INVALID_NAME},
        {"move away", [&] { return MoveFileExW(High, QStringLiteral("C:\\Data\\moved"), 0); },
         ERROR_INVALID_NAME},
        {"move onto",
         [&] { return MoveFileExW(QStringLiteral("C:\\Data\\plain.txt"), High, MOVEFILE_REPLACE_EXISTING); },
         ERROR_INVALID_NAME},
        {"a folder on the way",
         [&] { return BOOL(GetFileAttributesW(High + QStringLiteral("\\x")) != INVALID_FILE_ATTRIBUTES); },
         ERROR_INVALID_NAME},
    };
    for (const TErrorCase& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.Call()) << c.What;
        EXPECT_EQ(GetLastError(), c.Error) << c.What;
        // Looked up again after each refusal, in both spellings and through a listing, so that the
        // case that did harm is the one reported.
        EXPECT_TRUE(Exists(Kept)) << c.What;
        EXPECT_TRUE(Exists(Other)) << c.What;
        EXPECT_EQ(FindAll(QStringLiteral("C:\\Data\\u*")), QStringList{QStringLiteral("u") + QChar(0xFFFD)})
            << c.What;
    }
    // The names surviving is not enough: a call that had opened the file for writing could have
    // left it empty.
    EXPECT_EQ(m.ReadHost(Kept), QByteArray("kept"));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Data\\plain.txt")), QByteArray("plain"));
}

// The same refusals once the folder's listing is kept, in the process's cache
// and in a thread's own copy of it: each call leaves that listing in place, and
// the file is found through it on both threads.
TEST(Files, ANameWithALoneSurrogateLeavesTheKeptListingOfItsFolder) {
    // Turns the setting on for this test and puts the old value back at its end, also when an
    // ASSERT leaves early. Was is initialised before the constructor's body runs, so it holds the
    // value from before.
    struct TKeep {
        bool Was = KeepListingsAtOnce();
        TKeep() { SetKeepListingsAtOnce(true); }
        ~TKeep() { SetKeepListingsAtOnce(Was); }
    } keep;
    TMachineFixture m;
    const QString Kept = QStringLiteral("C:\\Data\\u") + QChar(0xFFFD);
    const QString Other = QStringLiteral("c:\\data\\U") + QChar(0xFFFD);
    const QString KeptFolder = QStringLiteral("C:\\Data\\d") + QChar(0xFFFD);
    m.File(Kept, "kept").File(QStringLiteral("C:\\Data\\plain.txt"), "plain").Folder(KeptFolder);
    ASSERT_TRUE(m.Open());
    TMachineFiles& files = CurrentMachine()->Files();
    const QByteArray host = QFile::encodeName(m.HostPath(QStringLiteral("C:\\Data")));
    // Asks for the folder's listing with the folder's state at this moment. The tests below
    // compare the pointers and not the contents, so a listing that was dropped and read again
    // would show even if it had the same names.
    const auto listing = [&] {
        struct stat st {};
        return ::stat(host.constData(), &st) == 0 ? files.Listing(host, st) : nullptr;
    };
    const std::shared_ptr<const TDirListing> kept = listing();
    ASSERT_TRUE(kept);
    // Asking twice must give the same object; otherwise the later comparisons with kept would say
    // nothing about the calls in between.
    ASSERT_EQ(listing(), kept);
    const QString High = QStringLiteral("C:\\Data\\u") + QChar(0xD800);
    const QString HighFolder = QStringLiteral("C:\\Data\\d") + QChar(0xD800);
    // These calls include writing a whole file, copying and walking a folder, beside the ones of
    // the test before. Two use HighFolder, which would turn into the name of KeptFolder.
    const std::vector<TErrorCase> cases = {
        {"delete", [&] { return DeleteFileW(High); }, ERROR_INVALID_NAME},
        {"delete, low half", [&] { return DeleteFileW(QStringLiteral("C:\\DATA\\U") + QChar(0xDC00)); },
         ERROR_INVALID_NAME},
        {"attributes", [&] { return BOOL(GetFileAttributesW(High) != INVALID_FILE_ATTRIBUTES); },
         ERROR_INVALID_NAME},
        {"open",
         [&] {
             const HANDLE h = CreateFileW(High, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, 0);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return BOOL(h != INVALID_HANDLE_VALUE);
         },
         ERROR_INVALID_NAME},
        {"write whole", [&] { return BOOL(WriteWholeFileAtomic(High, "new")); }, ERROR_INVALID_NAME},
        {"move onto",
         [&] { return MoveFileExW(QStringLiteral("C:\\Data\\plain.txt"), High, MOVEFILE_REPLACE_EXISTING); },
         ERROR_INVALID_NAME},
        {"copy onto", [&] { return CopyFileW(QStringLiteral("C:\\Data\\plain.txt"), High, 0); },
         ERROR_INVALID_NAME},
        {"remove a folder", [&] { return RemoveDirectoryW(HighFolder); }, ERROR_INVALID_NAME},
        {"walk a folder",
         [&] {
             // The walk reaches folders without FindFirstFileW, so it has to refuse the name by
             // itself.
             TFolderWalk walk;
             return BOOL(walk.Open(HighFolder + u'\\'));
         },
         ERROR_INVALID_NAME},
    };
    // A second thread keeps its own copy of the listing from before the calls.
    std::barrier sync(2);
    std::atomic<bool> found{false};
    std::thread other([&] {
        // This first lookup lets the thread take its own copy of the listing before any of the
        // refused calls is made.
        found = Exists(Kept);
        sync.arrive_and_wait();
        // Both threads must go through the same number of cases. The main loop therefore uses
        // EXPECT and not ASSERT: leaving it early would keep this thread waiting at the barrier
        // and destroy a std::thread that was not joined.
        for (size_t i = 0; i < cases.size(); ++i) {
            sync.arrive_and_wait();
            // Run between the two meetings, while the main thread waits, so the lookups do not
            // overlap with the next case.
            found = Exists(Kept) && Exists(Other) && Exists(KeptFolder) && listing() == kept;
            sync.arrive_and_wait();
        }
    });
    sync.arrive_and_wait();
    EXPECT_TRUE(found);
    for (const TErrorCase& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.Call()) << c.What;
        EXPECT_EQ(GetLastError(), c.Error) << c.What;
        EXPECT_EQ(listing(), kept) << c.What;
        EXPECT_TRUE(Exists(Kept)) << c.What;
        EXPECT_TRUE(Exists(Other)) << c.What;
        EXPECT_TRUE(Exists(KeptFolder)) << c.What;
        // Reset before the other thread is released, so that a true from the case before cannot
        // count for this one.
        found = false;
        // The first meeting lets the other thread look; the second returns once its result is
        // stored, and found may be read.
        sync.arrive_and_wait();
        sync.arrive_and_wait();
        EXPECT_TRUE(found) << c.What << ", on the other thread";
    }
    other.join();
    // The two names with U+FFFD are still there and no new entry has joined them.
    EXPECT_EQ(FindAll(QStringLiteral("C:\\Data\\*")),
              (QStringList{QStringLiteral("."), QStringLiteral(".."), QStringLiteral("d") + QChar(0xFFFD),
                           QStringLiteral("plain.txt"), QStringLiteral("u") + QChar(0xFFFD)}));
    EXPECT_EQ(m.ReadHost(Kept), QByteArray("kept"));
}

TEST(Files, AttributesAreKeptWhereWineKeepsThem) {
    TMachineFixture m;
    // Three kinds of plain entry: a file reads as archive, a folder as directory alone, and a name
    // that begins with a dot as hidden without any attribute being set.
    m.File(QStringLiteral("C:\\a.txt"), "a")
        .Folder(QStringLiteral("C:\\Folder"))
        .File(QStringLiteral("C:\\.hidden"));
    m.Link(QStringLiteral("C:\\Folder Link"), QStringLiteral("C:\\Folder"));
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\a.txt")), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Folder")), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\.hidden")),
              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Folder Link")),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

    const QString host = m.HostPath(QStringLiteral("C:\\a.txt"));
    // Set through another spelling of the name, read back through the stored one.
    ASSERT_TRUE(
        SetFileAttributesW(QStringLiteral("C:\\A.TXT"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\a.txt")), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Hidden is 2 and system is 4, so both give 6, written as text in hex.
    EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), QByteArray("0x6"));

    // Read-only has no place in the extended attribute; it takes the write permissions from the
    // host file, for owner, group and others alike.
    ASSERT_TRUE(
        SetFileAttributesW(QStringLiteral("C:\\a.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\a.txt")),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(QFileInfo(host).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), QByteArray());  // archive alone is a file's plain state

    // Gives the owner the write permission back. The file now reads as normal, while a file whose
    // attributes were never set reads as archive, so the cleared archive bit has to be remembered.
    ASSERT_TRUE(SetFileAttributesW(QStringLiteral("C:\\a.txt"), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\a.txt")), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(QFileInfo(host).permissions() & QFile::WriteOwner);

    // The caller does not pass the directory bit, yet it stays, since it follows from what the
    // entry is.
    ASSERT_TRUE(
        SetFileAttributesW(QStringLiteral("C:\\Folder"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Folder")),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    // The folder is empty, so it is the read-only attribute that refuses its removal.
    EXPECT_FALSE(RemoveDirectoryW(QStringLiteral("C:\\Folder")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// What Wine leaves in user.DOSATTRIB, and the attributes Wine reads from it.
struct TWineAttributeCase {
    // DosAttrib is the text put into user.DOSATTRIB, and Expected is what both GetFileAttributesW
    // and a search must report for it.
    const char* What;
    bool Folder;
    const char* DosAttrib;
    DWORD Expected;
};

// A file gains the archive bit whatever the text says, and a folder does not show it. So "0x6" on
// a file reads as hidden, system and archive, 0x26, while "0x20" on a folder leaves the directory
// bit alone.
const TWineAttributeCase kWineAttributeCases[] = {
    {"a file Wine marked system", false, "0x4", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
    {"a file Wine marked hidden", false, "0x2", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
    {"a file Wine marked hidden and system", false, "0x6",
     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
    {"a folder Wine marked hidden", true, "0x2", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
    {"a file with Samba's archive bit", false, "0x20", FILE_ATTRIBUTE_ARCHIVE},
    {"a folder with Samba's archive bit, which Wine does not show", true, "0x20", FILE_ATTRIBUTE_DIRECTORY},
    {"read-only, which Wine takes from the permissions", false, "0x1", FILE_ATTRIBUTE_ARCHIVE},
};

TEST(Files, AttributesWineWroteReadAsWineReadsThem) {
    TMachineFixture m;
    // The entries are numbered by table row, entry0 being the first, and start without attributes.
    // The loop below finds them again by the same number.
    for (size_t i = 0; i < std::size(kWineAttributeCases); ++i) {
        const QString path = QStringLiteral("C:\\Wine\\entry%1").arg(i);
        if (kWineAttributeCases[i].Folder)
            m.Folder(path);
        else
            m.File(path, "x");
    }
    ASSERT_TRUE(m.Open());
    for (size_t i = 0; i < std::size(kWineAttributeCases); ++i) {
        const TWineAttributeCase& c = kWineAttributeCases[i];
        const QString path = QStringLiteral("C:\\Wine\\entry%1").arg(i);
        const QByteArray host = QFile::encodeName(m.HostPath(path));
        // Written on the host while the machine is open, as another program would do it. The flag
        // 0 lets setxattr create the attribute or replace it.
        ASSERT_EQ(::setxattr(host.constData(), "user.DOSATTRIB", c.DosAttrib, strlen(c.DosAttrib), 0), 0)
            << c.What;
        EXPECT_EQ(GetFileAttributesW(path), c.Expected) << c.What;
        WIN32_FIND_DATAW data;
        // A pattern without a wildcard finds the entry itself, so the search can be compared with
        // the path call for the same name.
        const HANDLE search = FindFirstFileW(path, &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.What;
        EXPECT_EQ(data.dwFileAttributes, c.Expected) << c.What;
        FindClose(search);
    }
    // What Wine can say is written as Wine writes it, and nothing else beside it.
    ASSERT_TRUE(SetFileAttributesW(QStringLiteral("C:\\Wine\\entry0"),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // entry0 carried "0x4" from the table, and the new value replaces it. The archive bit is not
    // written, since reading "0x2" on a file adds it again, and so no second attribute is needed.
    const QString host = m.HostPath(QStringLiteral("C:\\Wine\\entry0"));
    EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), QByteArray("0x2"));
    EXPECT_EQ(HostXattr(host, "user.Vexlo.Attributes"), QByteArray());
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Wine\\entry0")),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

// "." in a listing is the folder itself, also where the folder is a link.
struct TDotCase {
    // Folder is given without a backslash at its end; the test adds the mask.
    const char* What;
    const char* Folder;
};

// Two of the folders are links, one leading out of the machine and one staying inside.
const TDotCase kDotCases[] = {
    {"a plain folder", "C:\\Plain"},
    {"a profile folder linked to the host's home", "C:\\users\\user\\Desktop"},
    {"a folder linked inside the machine", "C:\\Folder Link"},
};

TEST(Files, TheDotOfAFolderIsTheFolderItself) {
    TMachineFixture m;
    m.Folder(QStringLiteral("C:\\Plain")).Folder(QStringLiteral("C:\\Target"));
    m.Link(QStringLiteral("C:\\Folder Link"), QStringLiteral("C:\\Target"));
    m.LinkOutside(QStringLiteral("C:\\users\\user\\Desktop"));
    ASSERT_TRUE(m.Open());
    for (const TDotCase& c : kDotCases) {
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileW(QString::fromLatin1(c.Folder) + QStringLiteral("\\*"), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.What;
        // The search must deliver "." first, before the entries of the folder.
        EXPECT_EQ(data.cFileName, QStringLiteral(".")) << c.What;
        // The link itself would show the reparse bit and its tag in dwReserved0. "." stands for
        // the folder behind the link, so it has neither.
        EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY)) << c.What;
        EXPECT_EQ(data.dwReserved0, 0u) << c.What;
        FindClose(search);
    }
}

TEST(Files, AttributesCanLiveInTheMachinesOwnFile) {
    TMachineFixture m;
    // From here on the attributes are held in file_attributes.json in the machine folder, not in
    // extended attributes of the files.
    m.AttributesInFile().File(QStringLiteral("C:\\Dir\\a.txt"), "a", FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Dir\\a.txt")), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(HostXattr(m.HostPath(QStringLiteral("C:\\Dir\\a.txt")), "user.DOSATTRIB"), QByteArray());
    // The folder is renamed, and the attributes of the file inside must follow it to the new path,
    // although that file was not named in the call.
    ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\Dir"), QStringLiteral("C:\\Moved"), 0));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Moved\\a.txt")), FILE_ATTRIBUTE_HIDDEN);
    // Closing and opening again shows that the renamed path was saved and is read back, not just
    // held in memory.
    m.Close();
    ASSERT_TRUE(m.Open());
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Moved\\a.txt")), FILE_ATTRIBUTE_HIDDEN);
    // Deleting the file must take its record out of the store, which then holds an empty object. A
    // record left behind would make the next file of that name hidden.
    ASSERT_TRUE(DeleteFileW(QStringLiteral("C:\\Moved\\a.txt")));
    QFile store(m.Folder() + QStringLiteral("/file_attributes.json"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(store.readAll()).object().isEmpty());
    // A new file of that name starts plain.
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\Moved\\a.txt"), "new"));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Moved\\a.txt")), FILE_ATTRIBUTE_ARCHIVE);
}

// A file moved over another takes its own attributes along, wherever they are kept.
TEST(Files, AMoveOverAFileLeavesNoneOfTheReplacedFilesAttributes) {
    // The same steps with both ways of keeping attributes: extended attributes belong to the host
    // file, while records in the machine's file have to be moved by name.
    for (const bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "attributes in the machine's file" : "attributes in extended attributes");
        TMachineFixture m;
        m.AttributesInFile(inFile)
            .File(QStringLiteral("C:\\plain.txt"), "p")
            .File(QStringLiteral("C:\\hidden.txt"), "h", FILE_ATTRIBUTE_HIDDEN)
            .File(QStringLiteral("C:\\system.txt"), "s", FILE_ATTRIBUTE_SYSTEM);
        ASSERT_TRUE(m.Open());
        // plain.txt has no special attributes to bring along, so the hidden attribute of the
        // replaced file has to be removed and not merely overwritten.
        ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\plain.txt"), QStringLiteral("C:\\hidden.txt"),
                                MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\hidden.txt")), FILE_ATTRIBUTE_ARCHIVE);
        // Here the moved file has an attribute of its own, and it must arrive under the new name.
        ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\system.txt"), QStringLiteral("C:\\hidden.txt"),
                                MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\hidden.txt")), FILE_ATTRIBUTE_SYSTEM);
        // A change of letter case alone keeps them.
        ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\hidden.txt"), QStringLiteral("C:\\HIDDEN.txt"), 0));
        EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\HIDDEN.txt")), FILE_ATTRIBUTE_SYSTEM);
        // The result must also hold after reopening, when the attributes are read from where they
        // are kept.
        m.Close();
        ASSERT_TRUE(m.Open());
        EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\hidden.txt")), FILE_ATTRIBUTE_SYSTEM);
    }
}

TEST(Files, TimesRoundTripAsFileTime) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\t.bin"), "12345");
    ASSERT_TRUE(m.Open());
    // FILE_WRITE_ATTRIBUTES is what SetFileTime needs; the content is not opened for writing.
    const HANDLE file = CreateFileW(QStringLiteral("C:\\t.bin"), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME created, accessed, written;
    // The three times differ in both halves, so times that were swapped, or halves that were mixed
    // up, would show.
    created.dwHighDateTime = 0x01C00000;
    created.dwLowDateTime = 0x12345670;
    accessed.dwHighDateTime = 0x01D00000;
    accessed.dwLowDateTime = 0x00000100;
    written.dwHighDateTime = 0x01CF0000;
    written.dwLowDateTime = 0x00ABCDE0;
    ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 5);
    FILETIME c2, a2, w2;
    ASSERT_TRUE(GetFileTime(file, &c2, &a2, &w2));
    CloseHandle(file);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Asked by path, in another case and after the handle is closed, so the times have to be kept
    // with the file and not with the handle.
    ASSERT_TRUE(GetFileAttributesExW(QStringLiteral("C:\\T.BIN"), GetFileExInfoStandard, &data));
    // The created and written times are compared as read through the handle and through the path,
    // to the last unit of 100 nanoseconds.
    for (const auto& [got, want] : {std::pair{data.ftCreationTime, created},
                                    {data.ftLastAccessTime, accessed},
                                    {data.ftLastWriteTime, written},
                                    {c2, created},
                                    {w2, written}}) {
        EXPECT_EQ(got.dwHighDateTime, want.dwHighDateTime);
        EXPECT_EQ(got.dwLowDateTime, want.dwLowDateTime);
    }
    EXPECT_EQ(data.nFileSizeLow, 5u);
}

TEST(Files, ReadsWritesAndSeeks) {
    TMachineFixture m;
    ASSERT_TRUE(m.Open());
    HANDLE file = CreateFileW(QStringLiteral("C:\\rw.dat"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS made a new file, so the last error is cleared. When OPEN_ALWAYS finds an
    // existing file further down, it succeeds and still leaves ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    LARGE_INTEGER to;
    // Offset 6 is just past "hello ", so a read of up to 16 bytes gives the 5 bytes of "world" and
    // stops at the end of the file.
    to.QuadPart = 6;
    ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &done, nullptr));
    EXPECT_EQ(QByteArray(buffer, int(done)), QByteArray("world"));
    ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &done, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(done, 0u);
    // The pointer stands at 11, the end, so going back 20 would lead to -9, which is refused.
    to.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(file, to, nullptr, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    // SetEndOfFile cuts at the pointer: at 5, "hello world" becomes "hello", as the host shows at
    // the end.
    to.QuadPart = 5;
    ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 5u);
    CloseHandle(file);
    file =
        CreateFileW(QStringLiteral("C:\\rw.dat"), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The handle was opened for reading alone, so the write is refused although the file itself is
    // writable.
    EXPECT_FALSE(WriteFile(file, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(file);
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\rw.dat")), QByteArray("hello"));
    // The file is there for as long as its handle is open, and closing the handle removes it.
    file = CreateFileW(QStringLiteral("C:\\temp.dat"), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_FLAG_DELETE_ON_CLOSE, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists(QStringLiteral("C:\\temp.dat")));
    CloseHandle(file);
    EXPECT_FALSE(m.HostExists(QStringLiteral("C:\\temp.dat")));
}

TEST(Files, WholeFileHelpers) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Settings\\app.ini"), "[old]", FILE_ATTRIBUTE_HIDDEN)
        .File(QStringLiteral("C:\\Settings\\ro.ini"), "ro", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(m.Open());
    // Starts with a value that is not a result, so the check below shows that success sets it too.
    DWORD error = 99;
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile(QStringLiteral("c:\\settings\\APP.INI"), data, &error));
    EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(data, QByteArray("[old]"));
    // The file is replaced as a whole, yet it keeps its stored name and its hidden attribute,
    // which a plain exchange for a new file would lose.
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\SETTINGS\\app.ini"), "[new]\r\n", &error));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Settings\\app.ini")), QByteArray("[new]\r\n"));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Settings\\app.ini")), FILE_ATTRIBUTE_HIDDEN);
    // Empty data is no error: it gives an empty file.
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("C:\\Settings\\New.ini"), QByteArray(), &error));
    EXPECT_TRUE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/Settings/New.ini")).isFile());
    // The read-only attribute belongs to the file and must stop the write, although replacing a
    // file on the host needs no write permission on it.
    EXPECT_FALSE(WriteWholeFileAtomic(QStringLiteral("C:\\Settings\\ro.ini"), "x", &error));
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(WriteWholeFileAtomic(QStringLiteral("C:\\Missing\\a.ini"), "x", &error));
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(ReadWholeFile(QStringLiteral("C:\\Settings\\none.ini"), data, &error));
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    // A folder is there but cannot be read as a file, so the code is access denied and not file
    // not found.
    EXPECT_FALSE(ReadWholeFile(QStringLiteral("C:\\Settings"), data, &error));
    EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
    // No temporary file stays behind.
    EXPECT_EQ(QDir(m.HostPath(QStringLiteral("C:\\Settings"))).entryList(QDir::Files | QDir::Hidden).size(),
              3);
}

TEST(Files, MovesCopiesAndRenames) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Src\\a.txt"), "a", FILE_ATTRIBUTE_READONLY)
        .File(QStringLiteral("C:\\Src\\b.txt"), "b");
    ASSERT_TRUE(m.Open());
    // The last argument, 1, makes the copy fail if the target exists. The copy takes the read-only
    // attribute along, not just the content.
    ASSERT_TRUE(CopyFileW(QStringLiteral("C:\\Src\\a.txt"), QStringLiteral("C:\\Src\\copy.txt"), 1));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Src\\copy.txt")), QByteArray("a"));
    EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\Src\\copy.txt")),
              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // A read-only file may be renamed; a change of letter case is a rename too.
    ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\Src\\a.txt"), QStringLiteral("C:\\src\\A.TXT"), 0));
    // The host tells the two spellings apart, so a true rename leaves A.TXT and no a.txt.
    EXPECT_TRUE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/Src/A.TXT")).isFile());
    EXPECT_FALSE(QFileInfo(m.Folder() + QStringLiteral("/drive_c/Src/a.txt")).exists());
    ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\Src\\b.txt"), QStringLiteral("C:\\Src\\copy2.txt"), 0));
    // Makes a target with the same content, so that the replacing move below has a file to
    // replace; afterwards copy2.txt is gone and b2.txt remains.
    ASSERT_TRUE(CopyFileW(QStringLiteral("C:\\Src\\copy2.txt"), QStringLiteral("C:\\Src\\b2.txt"), 0));
    ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\Src\\copy2.txt"), QStringLiteral("C:\\Src\\b2.txt"),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\Src\\b2.txt")), QByteArray("b"));
    // Moves a whole folder, which still holds read-only files, and the files inside are then found
    // under the new path.
    ASSERT_TRUE(MoveFileW(QStringLiteral("C:\\Src"), QStringLiteral("C:\\Dest")));
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Dest\\b2.txt")));
    EXPECT_FALSE(Exists(QStringLiteral("C:\\Src")));
}

TEST(Files, DelayedMovesGoToPendingFileRenameOperations) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\App\\locked.dll"), "x").File(QStringLiteral("C:\\App\\new.dll"), "y");
    ASSERT_TRUE(m.Open());
    // An empty target means deletion at the next start.
    ASSERT_TRUE(MoveFileExW(QStringLiteral("C:\\App\\locked.dll"), QString(), MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExW(QStringLiteral("c:\\app\\new.dll"), QStringLiteral("C:\\App\\locked.dll"),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager"), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    BYTE data[1024];
    DWORD size = sizeof(data), type = 0;
    ASSERT_EQ(
        RegQueryValueExW(key, QStringLiteral("PendingFileRenameOperations"), nullptr, &type, data, &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    // The size is in bytes and a UTF-16 unit takes two, so half of it is the number of units, with
    // the zeros included.
    const QString units = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), int(size / 2));
    // The entries come in pairs of source and target, in the order of the calls. The first pair
    // has an empty target, which deletes the file; the "!" in the second stands for
    // MOVEFILE_REPLACE_EXISTING. One more zero ends the list. The paths keep the caller's spelling
    // except for the drive letter, so c:\app\new.dll is written as C:\app\new.dll.
    const QString expected = QStringLiteral("\\??\\C:\\App\\locked.dll") + QChar(0) + QChar(0) +
                             QStringLiteral("\\??\\C:\\app\\new.dll") + QChar(0) +
                             QStringLiteral("!\\??\\C:\\App\\locked.dll") + QChar(0) + QChar(0);
    EXPECT_EQ(units, expected);
    // Nothing moves now.
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\App\\locked.dll")), QByteArray("x"));
    EXPECT_EQ(m.ReadHost(QStringLiteral("C:\\App\\new.dll")), QByteArray("y"));
    // A copy cannot be put off until the restart, so the two flags together are refused.
    EXPECT_FALSE(MoveFileExW(QStringLiteral("C:\\App\\new.dll"), QString(),
                             MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Files, DelayedMovesNeedAnAdministrator) {
    TMachineFixture m;
    m.Administrator(false).File(QStringLiteral("C:\\a.txt"));
    ASSERT_TRUE(m.Open());
    // The list of delayed moves lies in the machine's part of the registry, as the test above
    // reads it, and a user without administrator rights may not add to it.
    EXPECT_FALSE(MoveFileExW(QStringLiteral("C:\\a.txt"), QString(), MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// Files the system holds open answer a sharing violation, as on Windows;
// the others around them answer as usual.
TEST(Files, FilesTheSystemHoldsOpenAnswerASharingViolation) {
    // Three files are held open: the page file and the SOFTWARE hive by what they are, and
    // own.lock because the machine's facts name it.
    TMachineFixture m;
    m.Win64(false)  // System32 as named, without redirection
        .Windows7()
        .File(QStringLiteral("C:\\pagefile.sys"), "p")
        .File(QStringLiteral("C:\\windows\\System32\\config\\SOFTWARE"), "hive")
        .File(QStringLiteral("C:\\windows\\System32\\config\\SOFTWARE.LOG"), "log")
        .File(QStringLiteral("C:\\Data\\own.lock"), "o")
        .Facts([](TMachineFacts& f) { f.LockedFiles << QStringLiteral("C:\\Data\\own.lock"); });
    ASSERT_TRUE(m.Open());
    const auto attributes = [](const char* Path) {
        return [=]() -> BOOL { return GetFileAttributesW(Text(Path)) != INVALID_FILE_ATTRIBUTES; };
    };
    // The call that fetches size and times as well must answer like the plain attribute call.
    const auto attributesEx = [](const char* Path) {
        return [=]() -> BOOL {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            return GetFileAttributesExW(Text(Path), GetFileExInfoStandard, &data);
        };
    };
    // Shares reading and asks for nothing more, and the held files refuse even that.
    const auto opens = [](const char* Path) {
        return [=]() -> BOOL {
            const HANDLE h =
                CreateFileW(Text(Path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
            if (h == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(h);
            return 1;
        };
    };
    // hiberfil.sys is not laid out here: a name the system would hold answers as not found when
    // there is no such file.
    const std::vector<TErrorCase> cases = {
        {"attributes of the page file", attributes("C:\\pagefile.sys"), ERROR_SHARING_VIOLATION},
        {"attributes of the page file in another case", attributes("c:\\PAGEFILE.SYS"),
         ERROR_SHARING_VIOLATION},
        {"attribute data of a hive", attributesEx("C:\\windows\\system32\\config\\software"),
         ERROR_SHARING_VIOLATION},
        {"opening a hive", opens("C:\\windows\\System32\\config\\SOFTWARE"), ERROR_SHARING_VIOLATION},
        {"deleting the page file", [] { return DeleteFileW(Text("C:\\pagefile.sys")); },
         ERROR_SHARING_VIOLATION},
        {"a locked file the machine names", attributes("C:\\Data\\own.lock"), ERROR_SHARING_VIOLATION},
        {"an absent locked file is not found", attributes("C:\\hiberfil.sys"), ERROR_FILE_NOT_FOUND},
    };
    for (const TErrorCase& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.Call()) << c.What;
        EXPECT_EQ(GetLastError(), c.Error) << c.What;
    }
    // SOFTWARE.LOG lies beside the hive and begins with the same name, yet it is not held.
    EXPECT_NE(GetFileAttributesW(Text("C:\\windows\\System32\\config\\SOFTWARE.LOG")),
              INVALID_FILE_ATTRIBUTES);
    // The refused deletion must have left the page file on the host.
    EXPECT_TRUE(m.HostExists(QStringLiteral("C:\\pagefile.sys")));
}

// A standard user makes nothing new in the Windows and Program Files folders
// and changes no machine-wide key; the user's own files and keys stay open.
TEST(Files, AStandardUserCreatesNothingInTheSystemsFolders) {
    // The fact StandardUser governs what may be created; the folder of an existing program is laid
    // out so that making a file deep inside it can be tried.
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Program Files (x86)\\App")).Facts([](TMachineFacts& f) {
        f.StandardUser = true;
    });
    ASSERT_TRUE(m.Open());
    const auto makesFolder = [](const char* Path) {
        return [=] { return CreateDirectoryW(Text(Path), nullptr); };
    };
    const auto makesFile = [](const char* Path) {
        return [=]() -> BOOL {
            const HANDLE h = CreateFileW(Text(Path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
            if (h == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(h);
            return 1;
        };
    };
    // Registry functions return their error and need not set the last error. The closure sets it
    // from the return value, so that the table's loop can check keys and files alike.
    const auto createsKey = [](HKEY Root, const char* Path) {
        return [=]() -> BOOL {
            HKEY key = 0;
            SetLastError(
                RegCreateKeyExW(Root, Text(Path), 0, QString(), 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
            if (key) RegCloseKey(key);
            return key != 0;
        };
    };
    // Folders, files and keys in places that belong to all users. .DEFAULT counts among them,
    // although it lies under HKEY_USERS.
    const std::vector<TErrorCase> refused = {
        {"a folder in the Windows folder", makesFolder("C:\\windows\\new"), ERROR_ACCESS_DENIED},
        {"a file deep in the Windows folder", makesFile("C:\\windows\\system32\\new.dll"),
         ERROR_ACCESS_DENIED},
        {"a folder in Program Files", makesFolder("C:\\Program Files\\New"), ERROR_ACCESS_DENIED},
        {"a file in a program's folder", makesFile("C:\\Program Files (x86)\\App\\a.txt"),
         ERROR_ACCESS_DENIED},
        {"a key of the machine", createsKey(HKEY_LOCAL_MACHINE, "Software\\New"), ERROR_ACCESS_DENIED},
        {"a key of the default user", createsKey(HKEY_USERS, ".DEFAULT\\Software\\New"), ERROR_ACCESS_DENIED},
    };
    for (const TErrorCase& c : refused) {
        SetLastError(0);
        EXPECT_FALSE(c.Call()) << c.What;
        EXPECT_EQ(GetLastError(), c.Error) << c.What;
    }
    // The user's own places stay open, which shows that the refusals above come from the place and
    // not from the kind of call.
    EXPECT_TRUE(makesFolder("C:\\users\\user\\New")());
    // The name begins like C:\windows but lies beside that folder, so a comparison of the
    // beginning alone would refuse it.
    EXPECT_TRUE(makesFile("C:\\windowsless.txt")());
    EXPECT_TRUE(createsKey(HKEY_CURRENT_USER, "Software\\New")());
    HKEY key = 0;
    // Opening the key with full access succeeds here; the refusal comes with the first change made
    // through it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Text("Software\\Microsoft\\Windows NT\\CurrentVersion"), 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, Text("v"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    // A value that exists is refused deletion in the same way as a new one is refused creation.
    EXPECT_EQ(RegDeleteValueW(key, Text("SystemRoot")), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

// Matches says whether Mask is to find Name.
struct TMaskCase {
    const char* Name;
    const char* Mask;
    bool Matches;
};

TEST(Files, MasksMatchAsWindowsMatchesThem) {
    constexpr TMaskCase kCases[] = {
        {"readme.txt", "*", true},
        {"readme", "*.*", true},
        {"readme.txt", "*.*", true},
        {"readme", "*.", true},
        {"readme.txt", "*.", false},
        {"readme.txt", "*.txt", true},
        {"README.TXT", "*.txt", true},
        {"a.b.txt", "*.txt", true},
        {"x.txt.bak", "*.txt", false},
        {"test.txt", "test?.txt", true},
        {"test1.txt", "test?.txt", true},
        {"test12.txt", "test?.txt", false},
        {"ab", "a?", true},
        {"a", "a?", true},
        {"abc", "a?", false},
        {"abc", "abc.*", true},
        {"abc.def", "abc.*", true},
        {"abcd", "abc.*", false},
        {"setup.exe", "SETUP.EXE", true},
        {"setup.exe", "setup", false},
        {"notes.txt", "*s.t?t", true},
        {"file.lnk", "*.lnk", true},
        {"file.lnk.exe", "*.lnk", false},
        {"a.b", "????????.???", true},
        {"ab.cdef", "????????.???", false},
        {"x", "*x*", true},
        {"Äpfel.txt", "äPFEL.*", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MatchesSearchMask(QString::fromUtf8(c.Name), QString::fromUtf8(c.Mask)), c.Matches)
            << c.Name << " ~ " << c.Mask;
}

TEST(Files, FindListsInAStableOrder) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\List\\b.txt"), "bb")
        .File(QStringLiteral("C:\\List\\A.txt"), "a")
        .File(QStringLiteral("C:\\List\\c.log"))
        .File(QStringLiteral("C:\\List\\noext"))
        .Folder(QStringLiteral("C:\\List\\Sub"));
    ASSERT_TRUE(m.Open());
    // The dot entries come first, then the names in alphabetical order without regard to case.
    // Folders are not set apart: Sub comes last because of its letter.
    EXPECT_EQ(FindAll(QStringLiteral("C:\\List\\*")),
              (QStringList{".", "..", "A.txt", "b.txt", "c.log", "noext", "Sub"}));
    EXPECT_EQ(FindAll(QStringLiteral("C:\\list\\*.*")), FindAll(QStringLiteral("C:\\List\\*")));
    EXPECT_EQ(FindAll(QStringLiteral("c:/list/*.TXT")), (QStringList{"A.txt", "b.txt"}));
    // Without a wildcard the search finds the one entry and gives its stored spelling, b.txt, not
    // the caller's.
    EXPECT_EQ(FindAll(QStringLiteral("C:\\List\\B.TXT")), (QStringList{"b.txt"}));
    // A folder named without a mask is found as an entry itself; its contents are not listed.
    EXPECT_EQ(FindAll(QStringLiteral("C:\\List")), (QStringList{"List"}));
    EXPECT_FALSE(
        FindAll(QStringLiteral("C:\\*")).contains(QStringLiteral(".")));  // a root has no dot entries
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(QStringLiteral("C:\\List\\b*"), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, QStringLiteral("b.txt"));
    EXPECT_EQ(data.nFileSizeLow, 2u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    // No short 8.3 name is given.
    EXPECT_TRUE(data.cAlternateFileName.isEmpty());
    // The mask b* has one match, so the first step onward ends the search.
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    // A search can be closed once; after that its handle is no longer valid.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    ASSERT_TRUE(FindFirstFileW(QStringLiteral("C:\\List\\Sub"), &data) != INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Files, RedirectionIsPerThread) {
    TMachineFixture m;
    // native.dll lies in the native System32 alone and wow.dll in SysWOW64 alone, so which of the
    // two is found tells where a path has led.
    m.File(QStringLiteral("C:\\windows\\system32\\native.dll"))
        .File(QStringLiteral("C:\\windows\\syswow64\\wow.dll"))
        .File(QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts"))
        .File(QStringLiteral("C:\\windows\\system32\\catroot\\cat.cat"))
        .File(QStringLiteral("C:\\windows\\system32\\spool\\drivers\\x.dll"));
    ASSERT_TRUE(m.Open());
    // The first meeting comes after one thread has switched redirection off, and the second keeps
    // it off until both have looked. So the two threads look while their states differ.
    std::barrier meet(2);
    // Each flag starts as the opposite of what is expected, so a lookup that did not run could not
    // pass.
    bool onSeesWow = false, onSeesNative = true, onSysnative = false, offSeesWow = true,
         offSeesNative = false;
    std::thread on([&] {
        meet.arrive_and_wait();  // the other thread has switched redirection off by now
        onSeesWow = Exists(QStringLiteral("C:\\Windows\\System32\\wow.dll"));
        onSeesNative = Exists(QStringLiteral("C:\\Windows\\System32\\native.dll"));
        // Sysnative is the name by which a redirected thread still reaches the native System32.
        onSysnative = Exists(QStringLiteral("C:\\Windows\\Sysnative\\native.dll"));
        meet.arrive_and_wait();
    });
    std::thread off([&] {
        void* old = nullptr;
        EXPECT_TRUE(Wow64DisableWow64FsRedirection(&old));
        meet.arrive_and_wait();
        offSeesWow = Exists(QStringLiteral("C:\\Windows\\System32\\wow.dll"));
        offSeesNative = Exists(QStringLiteral("C:\\Windows\\System32\\native.dll"));
        meet.arrive_and_wait();
        EXPECT_TRUE(Wow64RevertWow64FsRedirection(old));
    });
    on.join();
    off.join();
    EXPECT_TRUE(onSeesWow);
    EXPECT_FALSE(onSeesNative);
    EXPECT_TRUE(onSysnative);
    EXPECT_FALSE(offSeesWow);
    EXPECT_TRUE(offSeesNative);
    // The folders Windows 7 leaves alone.
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\hosts")));
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Windows\\System32\\catroot\\cat.cat")));
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Windows\\System32\\spool\\drivers\\x.dll")));
    // Nested switching restores each caller's own state.
    void* outer = nullptr;
    // The first switch finds redirection on and the second finds it off. Going back with inner
    // therefore leaves it off, and native.dll is still found; going back with outer turns it on
    // again. The values have to be given back in the reverse order.
    void* inner = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&outer));
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&inner));
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(inner));
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Windows\\System32\\native.dll")));
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(outer));
    EXPECT_FALSE(Exists(QStringLiteral("C:\\Windows\\System32\\native.dll")));
    // Sysnative leads to the native folder, where wow.dll does not lie.
    EXPECT_FALSE(Exists(QStringLiteral("C:\\Windows\\Sysnative\\wow.dll")));
}

TEST(Files, TheNativePathIsTheNameA64BitProcessGivesTheSameFile) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\windows\\system32\\msiexec.exe"));
    ASSERT_TRUE(m.Open());
    TMachineFiles& files = CurrentMachine()->Files();
    // Sysnative becomes System32, and System32 becomes SysWOW64, because that is where a
    // redirected thread's files lie. The drivers\etc folder is exempt and stays. "." and ".." are
    // resolved first, and text that is no valid path comes back as it was.
    const struct {
        const char* Path;
        const char* Native;
    } cases[] = {
        {"C:\\windows\\Sysnative\\MsiExec.exe", "C:\\windows\\System32\\MsiExec.exe"},
        {"C:\\Windows\\system32\\MsiExec.exe", "C:\\Windows\\SysWOW64\\MsiExec.exe"},
        {"c:\\windows\\system32\\drivers\\etc\\hosts", "c:\\windows\\system32\\drivers\\etc\\hosts"},
        {"C:\\Program Files\\A\\a.exe", "C:\\Program Files\\A\\a.exe"},
        {"C:\\windows\\.\\Sysnative\\x\\..\\y.exe", "C:\\windows\\System32\\y.exe"},
        {"not a path|", "not a path|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(files.NativePath(QString::fromLatin1(c.Path))
                      .compare(QString::fromLatin1(c.Native), Qt::CaseInsensitive),
                  0)
            << c.Path << " gave " << files.NativePath(QString::fromLatin1(c.Path)).toStdString();
    // With redirection off the thread's system32 is the native one already.
    void* old = nullptr;
    ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
    // The answer depends on the calling thread's state: the same kind of path that became SysWOW64
    // above now stays as it is.
    EXPECT_EQ(files.NativePath(QStringLiteral("C:\\windows\\system32\\a.exe")),
              QStringLiteral("C:\\windows\\system32\\a.exe"));
    ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
}

TEST(Files, A32BitMachineHasNoRedirection) {
    TMachineFixture m;
    m.Win64(false).File(QStringLiteral("C:\\windows\\system32\\native.dll"));
    ASSERT_TRUE(m.Open());
    // System32 is the folder itself, and native.dll is found in it without switching anything off.
    EXPECT_TRUE(Exists(QStringLiteral("C:\\Windows\\System32\\native.dll")));
    void* old = nullptr;
    // There is no redirection to switch off, so the call fails and nothing needs to be restored.
    EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
}

TEST(Files, DrivesComeFromDosdevicesAndFacts) {
    TMachineFixture m;
    // The sizes are the total and the free bytes, and a shift by 30 gives GiB: C: has 100 with 40
    // free. The false at the end of D: stands for a drive without a disk in it, which gives
    // ERROR_NOT_READY below.
    m.Drive(u'C', DRIVE_FIXED, QStringLiteral("System"), 0x1234ABCD, 100LL << 30, 40LL << 30)
        .Drive(u'D', DRIVE_CDROM, QStringLiteral("DVD"), 1, 0, 0, false)
        .Drive(u'E', DRIVE_REMOVABLE, QStringLiteral("STICK"), 2, 8LL << 30, 1LL << 30)
        .DriveOutside(u'Z');
    ASSERT_TRUE(m.Open());
    // Each letter has a bit, counted from A as 0, so C, D, E and Z are bits 2, 3, 4 and 25.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25));
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("C:\\")), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("d:\\")), DRIVE_CDROM);
    // The root is also recognised without its backslash.
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("E:")), DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("Z:\\")), DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("Q:\\")), DRIVE_NO_ROOT_DIR);
    // The call wants the root of a drive; a folder below it gives the same answer as a drive that
    // is not there.
    EXPECT_EQ(GetDriveTypeW(QStringLiteral("C:\\Windows")), DRIVE_NO_ROOT_DIR);
    QString label, fileSystem;
    DWORD serial = 0, maxLength = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformationW(QStringLiteral("C:\\"), &label, MAX_PATH, &serial, &maxLength, &flags,
                                      &fileSystem, MAX_PATH));
    EXPECT_EQ(label, QStringLiteral("System"));
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(fileSystem, QStringLiteral("NTFS"));
    EXPECT_EQ(maxLength, 255u);
    // The drive exists but is not ready, while Q: does not exist at all, so the two failures have
    // different codes.
    EXPECT_FALSE(GetVolumeInformationW(QStringLiteral("D:\\"), &label, MAX_PATH, &serial, nullptr, nullptr,
                                       nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_FALSE(GetVolumeInformationW(QStringLiteral("Q:\\"), &label, MAX_PATH, nullptr, nullptr, nullptr,
                                       nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    ULARGE_INTEGER available, total, free;
    // 1 << 30 free of 8 << 30 in total, as the drive was described above.
    ASSERT_TRUE(GetDiskFreeSpaceExW(QStringLiteral("E:\\"), &available, &total, &free));
    EXPECT_EQ(total.QuadPart, 8ULL << 30);
    EXPECT_EQ(available.QuadPart, 1ULL << 30);
    ASSERT_TRUE(WriteWholeFileAtomic(QStringLiteral("E:\\on stick.txt"), "e"));
    EXPECT_EQ(m.ReadHost(QStringLiteral("E:\\on stick.txt")), QByteArray("e"));
}

TEST(Files, RelativePathsUseTheCurrentFolder) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\Work\\here.txt"), "h");
    ASSERT_TRUE(m.Open());
    QString current;
    // On success the result is the length without the ending zero: "C:\" has 3 characters. A
    // machine that has just been opened starts at the root of C:.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, &current), 3u);
    EXPECT_EQ(current, QStringLiteral("C:\\"));
    ASSERT_TRUE(SetCurrentDirectoryW(QStringLiteral("c:\\work")));
    EXPECT_TRUE(Exists(QStringLiteral("here.txt")));
    EXPECT_TRUE(Exists(QStringLiteral("..\\Work\\here.txt")));
    QString full;
    // The ".." takes sub away without asking whether such a folder exists. "C:\work\x.txt" has 13
    // characters, and work is spelled as it was given to SetCurrentDirectoryW.
    EXPECT_EQ(GetFullPathNameW(QStringLiteral("sub\\..\\x.txt"), MAX_PATH, &full), 13u);
    EXPECT_EQ(full, QStringLiteral("C:\\work\\x.txt"));
    // With room for 4 the result is the size needed, which counts the ending zero, so 14 where the
    // success above gave 13.
    EXPECT_EQ(GetFullPathNameW(QStringLiteral("x.txt"), 4, &full), 14u);  // the room needed
    // The path exists but is a file, so the error says that it is not a folder.
    EXPECT_FALSE(SetCurrentDirectoryW(QStringLiteral("C:\\Work\\here.txt")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

namespace {

// Every entry of a search of Folder against GetFileAttributesExW of its own path.
void ExpectSearchAgreesWithPathCalls(const QString& Folder, int Expected) {
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Folder + QStringLiteral("\\*"), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Counted and compared with Expected at the end, since a search that left entries out would
    // otherwise agree with everything it did list.
    int compared = 0;
    do {
        if (data.cFileName == QLatin1String(".") || data.cFileName == QLatin1String("..")) continue;
        const QString path = Folder + u'\\' + data.cFileName;
        WIN32_FILE_ATTRIBUTE_DATA want;
        // A search entry that its own path cannot reach ends the comparison here, since there
        // would be nothing to compare it with.
        ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &want)) << path.toStdString();
        EXPECT_EQ(data.dwFileAttributes, want.dwFileAttributes) << path.toStdString();
        EXPECT_EQ(data.nFileSizeHigh, want.nFileSizeHigh) << path.toStdString();
        EXPECT_EQ(data.nFileSizeLow, want.nFileSizeLow) << path.toStdString();
        for (const auto& [got, expected] : {std::pair{data.ftCreationTime, want.ftCreationTime},
                                            {data.ftLastAccessTime, want.ftLastAccessTime},
                                            {data.ftLastWriteTime, want.ftLastWriteTime}})
            EXPECT_EQ(FileTimeToInt(got), FileTimeToInt(expected)) << path.toStdString();
        // For an entry with the reparse bit this field holds the reparse tag, and for the others
        // it must be 0.
        EXPECT_EQ(data.dwReserved0,
                  (want.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? IO_REPARSE_TAG_SYMLINK : 0u)
            << path.toStdString();
        ++compared;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    EXPECT_EQ(compared, Expected);
}

// Sets the creation time alone; the two null pointers leave the other times as they are.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, needed here for C:\S\Marked.
void SetCreated(const QString& Path, qint64 Created) {
    const HANDLE file = CreateFileW(Path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Path.toStdString();
    const FILETIME created = FileTimeFromInt(Created);
    EXPECT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
}

}  // namespace

TEST(Files, SearchEntriesAgreeWithThePathCalls) {
    // The switch belongs to the whole process, so its value is kept and put back by restore at the
    // end, whichever way the test ends.
    const bool relative = RelativeXattrCalls();
    struct TRestore {
        bool On;
        ~TRestore() { SetRelativeXattrCalls(On); }
    } restore{relative};
    for (const int mode : {0, 1, 2}) {
        const bool inFile = mode == 1;
        // Mode 2 forces the reading through paths. The other modes leave the switch as it was
        // found, so the relative calls are not turned on where they were off before.
        SetRelativeXattrCalls(relative && mode != 2);
        SCOPED_TRACE(mode == 1   ? "attributes in the machine's file"
                     : mode == 0 ? "attributes in extended attributes"
                                 : "extended attributes read through each entry's path");
        TMachineFixture m;
        m.AttributesInFile(inFile)
            .File(QStringLiteral("C:\\S\\plain.txt"), "12345")
            .File(QStringLiteral("C:\\S\\hidden.sys"), "h", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)
            .File(QStringLiteral("C:\\S\\readonly.txt"), "r", FILE_ATTRIBUTE_READONLY)
            .File(QStringLiteral("C:\\S\\.dotfile"))
            .File(QStringLiteral("C:\\S\\Dup"), "upper")
            .File(QStringLiteral("C:\\S\\Äpfel und Birnen.txt"), "ä")
            .File(QStringLiteral("C:\\S\\created.bin"), "c")
            .File(QStringLiteral("C:\\Target\\t.txt"), "target")
            .Folder(QStringLiteral("C:\\S\\Folder"))
            .Folder(QStringLiteral("C:\\S\\Marked"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)
            .Link(QStringLiteral("C:\\S\\Folder Link"), QStringLiteral("C:\\Target"))
            .Link(QStringLiteral("C:\\S\\file link.txt"), QStringLiteral("C:\\Target\\t.txt"));
        ASSERT_TRUE(m.Open());
        const QString folder = m.HostPath(QStringLiteral("C:\\S"));
        // What Wine and other tools leave behind: a second name differing in case, a link to
        // nothing, a file past 4 GiB, an extended attribute of another kind.
        QFile(folder + QStringLiteral("/dUP")).open(QIODevice::WriteOnly);
        // The link is made on the host, because its target does not exist in the machine.
        ASSERT_EQ(::symlink("nowhere", QFile::encodeName(folder + QStringLiteral("/dangling")).constData()),
                  0);
        QFile big(folder + QStringLiteral("/big.img"));
        // The size is 2^32 + 7, so the high half must read 1 and the low half 7, as checked below.
        // The file is only stretched; its 4 GiB are not written.
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 32) + 7));
        big.close();
        ::setxattr(QFile::encodeName(folder + QStringLiteral("/plain.txt")).constData(), "user.other", "x", 1,
                   0);
        // Creation times on a file, on a folder and on the target of the links, so that the search
        // has to fetch them for each of these kinds.
        SetCreated(QStringLiteral("C:\\S\\created.bin"), 0x01C0000012345670LL);
        SetCreated(QStringLiteral("C:\\S\\Marked"), 0x01C0000012345678LL);
        SetCreated(QStringLiteral("C:\\Target\\t.txt"), 0x01D0000000000100LL);
        // A link's first reading sets its access time; from then on it stays.
        FindAll(QStringLiteral("C:\\S\\*"));
        // 11 entries come from the fixture, and dUP, dangling and big.img were added on the host,
        // which makes 14. Dup has 5 bytes and dUP none, so a path call that took one for the other
        // would give a size that disagrees.
        ExpectSearchAgreesWithPathCalls(QStringLiteral("C:\\S"), 14);
        // Through the link the folder holds t.txt alone; the path is written in lower case to find
        // the link as well.
        ExpectSearchAgreesWithPathCalls(QStringLiteral("c:\\s\\folder link"), 1);
        // The values themselves, so that both sides cannot be wrong alike.
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(QStringLiteral("C:\\S\\created.bin"), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(FileTimeToInt(data.ftCreationTime), 0x01C0000012345670LL);
        FindClose(search);
        search = FindFirstFileW(QStringLiteral("C:\\S\\big.img"), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(data.nFileSizeHigh, 1u);
        EXPECT_EQ(data.nFileSizeLow, 7u);
        FindClose(search);
        search = FindFirstFileW(QStringLiteral("C:\\S\\dangling"), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        // With no target there is neither a directory bit nor an archive bit to report, just that
        // it is a link.
        EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
        EXPECT_EQ(data.nFileSizeLow, 0u);  // a link to nothing has no size of its own
        FindClose(search);
        EXPECT_EQ(GetFileAttributesW(QStringLiteral("C:\\S\\hidden.sys")),
                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    }
}

namespace {

// The directory bit is 0x10 and the reparse bit 0x400, so a link to a folder shows as 410 in the
// lists below.
constexpr DWORD kKindBits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// Writes an entry as its name and its kind bits in hex, as in "Dup:10". The dot entries get no
// bits, so their attributes do not take part in the comparison.
QString Kind(const QString& Name, DWORD Attributes) {
    const bool dots = Name == QLatin1String(".") || Name == QLatin1String("..");
    return Name + u':' + (dots ? QString() : QString::number(Attributes & kKindBits, 16));
}

// Folder must end in a backslash, since the mask is joined to it directly. A folder that cannot be
// searched gives an empty list, while one below a root gives at least its dot entries.
QStringList SearchKinds(const QString& Folder) {
    QStringList kinds;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(Folder + QStringLiteral("*.*"), &data);
    if (search == INVALID_HANDLE_VALUE) return kinds;
    do kinds << Kind(data.cFileName, data.dwFileAttributes);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return kinds;
}

// Writes the walk's entries in the same form and in their own order, so that comparing the lists
// also compares the order.
QStringList WalkKinds(const TFolderWalk& Walk) {
    QStringList kinds;
    for (const TWalkEntry& entry : Walk.Entries()) kinds << Kind(entry.Name, entry.Attributes);
    return kinds;
}

// A walk of the tree below Folder against searches of the same folders; the number of folders compared.
int ExpectWalkAgreesWithSearches(const TFolderWalk& Walk, const QString& Folder) {
    // Folder must be the path of the folder that Walk has open, with its backslash: the search
    // goes by this text, while the walk goes by what it opened.
    EXPECT_EQ(WalkKinds(Walk), SearchKinds(Folder)) << Folder.toStdString();
    int folders = 1;
    for (size_t i = 0; i < Walk.Entries().size(); ++i) {
        const TWalkEntry& entry = Walk.Entries()[i];
        // Leaves out "." and "..", which would lead round for ever, and with them any folder whose
        // name begins with a dot.
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) || entry.Name.startsWith(u'.')) continue;
        const QString sub = Folder + entry.Name + u'\\';
        TFolderWalk inner;
        // The subfolder is opened by its position in the walk's entries and not by a path, which
        // is the way in that this comparison tests.
        const bool opened = inner.OpenSub(Walk, int(i));
        // An empty search means the path could not be searched, and then the walk must refuse to
        // open the folder as well.
        EXPECT_EQ(opened, !SearchKinds(sub).isEmpty()) << sub.toStdString();
        // The count covers this folder and those opened below it, so the caller can check that the
        // walk did not stop early.
        if (opened) folders += ExpectWalkAgreesWithSearches(inner, sub);
    }
    return folders;
}

}  // namespace

TEST(Files, WalksSeeWhatSearchesSee) {
    TMachineFixture m;
    m.File(QStringLiteral("C:\\windows\\system32\\native.dll"))
        .File(QStringLiteral("C:\\windows\\system32\\catroot\\cat.cat"))
        .File(QStringLiteral("C:\\windows\\syswow64\\wow.dll"))
        .File(QStringLiteral("C:\\windows\\syswow64\\catroot\\wowcat.cat"))
        .File(QStringLiteral("C:\\T\\Dup\\upper.txt"))
        .File(QStringLiteral("C:\\T\\odd\\plain.txt"))
        .File(QStringLiteral("C:\\T\\Target\\t.txt"))
        .File(QStringLiteral("C:\\T\\f.txt"))
        .Link(QStringLiteral("C:\\T\\Folder Link"), QStringLiteral("C:\\T\\Target"))
        .Link(QStringLiteral("C:\\T\\file link"), QStringLiteral("C:\\T\\f.txt"));
    ASSERT_TRUE(m.Open());
    // Host names that a Windows path cannot spell as they stand: a second folder differing
    // in case only, a trailing dot (Windows drops it), a link to nothing.
    const QString t = m.HostPath(QStringLiteral("C:\\T"));
    // Dup and dUP hold files of different names, and so do odd and "odd.", so a walk that entered
    // a different folder from the search would show in the names.
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/dUP")));
    QFile(t + QStringLiteral("/dUP/lower.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/odd.")));
    QFile(t + QStringLiteral("/odd./dotted.txt")).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(t + QStringLiteral("/dangling")).constData()), 0);

    TFolderWalk walk;
    ASSERT_TRUE(walk.Open(QStringLiteral("C:\\T")));
    // C:\T itself and six below it: Dup, dUP, Folder Link, odd, "odd." and Target.
    EXPECT_EQ(ExpectWalkAgreesWithSearches(walk, QStringLiteral("C:\\T\\")), 7);
    // The link to a file shows no reparse bit, the link to a folder shows both bits, and the link
    // to nothing shows the reparse bit alone.
    EXPECT_EQ(WalkKinds(walk),
              (QStringList{".:", "..:", "dangling:400", "Dup:10", "dUP:10", "f.txt:0", "file link:0",
                           "Folder Link:410", "odd:10", "odd.:10", "Target:10"}));
    ASSERT_TRUE(walk.Open(QStringLiteral("c:\\")));
    // The root, the 7 of C:\T and 5 for Windows: the folder itself, System32, SysWOW64 and a
    // catroot in each of the two.
    EXPECT_EQ(ExpectWalkAgreesWithSearches(walk, QStringLiteral("c:\\")), 13);
    // Redirection leads System32 to SysWOW64, but not its catroot.
    ASSERT_TRUE(walk.Open(QStringLiteral("C:\\Windows\\")));
    ExpectWalkAgreesWithSearches(walk, QStringLiteral("C:\\Windows\\"));
    ASSERT_TRUE(walk.Open(QStringLiteral("C:\\Windows\\System32\\")));
    // The path says System32, but the walk lists SysWOW64 and its wow.dll; native.dll is not
    // there.
    EXPECT_EQ(WalkKinds(walk), (QStringList{".:", "..:", "catroot:10", "wow.dll:0"}));
    TFolderWalk catroot;
    // Position 2 is catroot, after the two dot entries. It was listed in SysWOW64, yet opening it
    // must lead to the native catroot with cat.cat and not to the one with wowcat.cat, as the path
    // would.
    ASSERT_TRUE(catroot.OpenSub(walk, 2));
    EXPECT_EQ(WalkKinds(catroot), (QStringList{".:", "..:", "cat.cat:0"}));
    // Failures as searches fail.
    EXPECT_FALSE(walk.Open(QStringLiteral("C:\\T\\f.txt\\")));
    // A file in the place of the folder and a folder that does not exist have different codes, the
    // same as for FindFirstFileW in the table of common failures.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_FALSE(walk.Open(QStringLiteral("C:\\Nowhere\\")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    // The walk still held the entries of System32 before these calls, so a failed Open has to
    // clear them.
    EXPECT_TRUE(walk.Entries().empty());
}
